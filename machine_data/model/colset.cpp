/*
 * Listing column layout (colset_).
 *
 * The fixed listing values are set first; the address lengths are raised to the alternative
 * addresses in use (mxaddr_); then the output list is walked in order and every valid register
 * and every run of codes that share a column gets its listing column and its heading in C(7).
 * A run of codes starts at a valid code and takes the following codes while they are not valid
 * (passed over) or belong to the same functional group, or are G codes (M codes) of
 * the same type when I(137) (I(7900)) asks G (M) codes to share a column; a register or any other
 * code ends it.
 *
 * Register 25 is the S code's: its column is as wide as the RPM, SFM and SMM codes in use need,
 * and its address is the RPM code's (C(110)). On a wire EDM it is the flush pressure, a register
 * of its own like any other: neither widened nor given the spindle's address.
 *
 * For a lathe, registers 1 and 2 and registers 4 and 5 exchange their positions while the list is
 * rebuilt, so that the listing shows the lathe's axes in their order; the positions are restored
 * afterwards and the list keeps the rebuilt order.
 */
#include "machine_data/model/colset.h"

#include <cstdint>
#include <utility>

#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/mdnum.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/outseq.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using md::C;
using md::I;
using md::Lt;

void exchange_lathe_axes()
{
    std::swap(I(kSeqPosition + 1), I(kSeqPosition + 2));
    std::swap(I(kSeqPosition + 4), I(kSeqPosition + 5));
}

/* Raises width to a digit count written under format k with its address, trailing characters
   and decimal point. */
void raise_to(int32_t &width, int k, int32_t digits)
{
    long long w = static_cast<long long>(digits) + I(kFmtAddressLength + k) +
                  md::count_nonblank(C(kFmtTrail + k).view()) + (Lt(kFmtPoint + k) ? 1 : 0);
    if (w > width)
        width = w > INT32_MAX ? INT32_MAX : static_cast<int32_t>(w);
}

bool code_valid(int n) { return md::code_item_valid(n); }

/* The register part of the walk: the column of a valid register k. */
void register_column(int k, int32_t &column, char *line)
{
    int32_t width = 0;
    const int32_t kk = k;
    switch (k) {
    case 19:
        filset_(&kk, &column, &width);
        if (I(kFmtValid + 19) == 1) {
            I(kFmtListColumn + 19) = column;
            if (I(kDecrWord) == 1 || I(kIncrWord) == 1)
                raise_to(width, 19, I(kLeadModDigits));
            if (I(kFineWord) == 1)
                raise_to(width, 19, I(kFinishDigits));
            if (I(742) == 1)
                raise_to(width, 19, I(kLeadDigits));
        }
        break;
    case 24:
        filset_(&kk, &column, &width);
        if (I(kFmtValid + 24) == 1) {
            I(kFmtListColumn + 24) = column;
            if (I(kCodeValid + 103) == 1)
                raise_to(width, 24, I(kIpmDigits));
            if (I(kCodeValid + 104) == 1)
                raise_to(width, 24, I(kIprDigits));
            if (I(kCodeValid + 105) == 1)
                raise_to(width, 24, I(kFrnDigits));
            C(kFmtAddress + 24).set(C(kIpmAddress).view());
        }
        break;
    case 30:
        filset_(&kk, &column, &width);
        if (I(kFmtValid + 30) == 1) {
            I(kFmtListColumn + 30) = column;
            const int32_t mode = I(kDwellMode);
            if (mode == 1 || mode == 3)
                raise_to(width, 30, I(kDwellSecDigits));
            if (mode == 2 || mode == 3)
                raise_to(width, 30, I(1024));
            if (mode == 4)
                raise_to(width, 30, I(1163));
        }
        break;
    case 25:
        filset_(&kk, &column, &width);
        /* A wire EDM's format 25 is its flush pressure, with an address of its own. */
        if (I(kFmtValid + 25) == 1 && !is_wire_edm()) {
            I(kFmtListColumn + 25) = column;
            if (I(kRpmWord) == 1)
                raise_to(width, 25, I(699));
            if (I(kSfmValid) == 1)
                raise_to(width, 25, I(700));
            if (I(kSmmValid) == 1)
                raise_to(width, 25, I(701));
            C(kFmtAddress + 25).set(C(kRpmAddress).view());
        }
        break;
    default:
        if (k >= 33 && k <= 41)
            return; /* these registers take no column */
        filset_(&kk, &column, &width);
        break;
    }
    hedset_(&kk, &column, &width, line, MD_HEAD_LINE);
}

} // namespace

extern "C" void colset_(void)
{
    /* 1. Fixed listing values. */
    I(601) = 6;
    I(602) = I(603) = I(604) = I(kFmtDigits + 1);
    I(605) = I(606) = I(607) = I(kFmtDigits + 17);
    I(608) = I(kIpmDigits);
    I(609) = Lt(kSpindleTable) ? 5 : I(699);
    I(612) = I(613) = I(614) = I(kLengthDecimals);
    I(615) = I(616) = I(617) = I(kFmtDecimals + 17);
    I(618) = I(kIpmDecimals);
    I(592) = I(593) = I(594) = md::wrap_add(I(kFmtDigits + 1), 2);
    I(595) = I(596) = I(597) = md::wrap_add(I(kFmtDigits + 17), 2);
    I(598) = md::wrap_add(I(kIpmDigits), 1);
    I(599) = md::wrap_add(I(609), 1);
    I(610) = 4;
    I(611) = 0;
    I(619) = 0;
    I(620) = 2;
    I(591) = 7;
    I(600) = 5;

    /* 2. Address lengths. */
    mxaddr_();

    /* 3. The heading line and the list. */
    md::Field head = C(kHeadingLine2);
    head.set("");
    const bool lathe = is_lathe();
    if (lathe)
        exchange_lathe_axes();
    colsor_();

    /* 4. The running column. */
    int32_t column = 1;
    if (I(788) == 1) {
        head.p[0] = '/';
        column = 2;
    }

    /* 5. The walk. */
    const int count = md::seq_count();
    int p = 1;
    while (p <= count) {
        const int32_t j = I(kSeqItem + p);
        ++p;
        if (j >= 1 && j <= kFormatCount) {
            if (I(kFmtValid + j) != 1)
                continue;
            register_column(j, column, head.p);
            I(986) = 0;
            continue;
        }
        const int32_t n = j - kFormatCount;
        if (n < 1 || n > MD_NCODES || !code_valid(n))
            continue;
        I(kCodeListColumn + n) = column;
        int32_t width = md::sat_add(I(kCodeLength + n), I(kListingSpaces));
        const int32_t type = I(kCodeType + n);
        const bool shared_type =
            (type == 1 && I(kGCodesPerBlock) == 1) || (type == 2 && I(kMCodesPerBlock) == 1);
        while (p <= count) {
            const int32_t jj = I(kSeqItem + p);
            const int32_t m = jj - kFormatCount;
            if (m < 1 || m > MD_NCODES)
                break; /* a register ends the column */
            if (code_valid(m)) {
                const bool same = I(kCodeGroup + m) == I(kCodeGroup + n) || (shared_type && I(kCodeType + m) == type);
                if (!same)
                    break;
                I(kCodeListColumn + m) = column;
                const int32_t w = md::sat_add(I(kCodeLength + m), I(kListingSpaces));
                if (w > width)
                    width = w;
            }
            ++p;
        }
        fhdset_(&n, &column, &width, head.p, MD_HEAD_LINE);
        I(986) = 0;
    }

    /* 6. The positions come back; the list keeps its order. */
    if (lathe)
        exchange_lathe_axes();
}
