/*
 * Machine travel limits section of the summary, with its axis routine dsaxis_ (two lines per
 * present axis: minimum and maximum of its limit pair) and the vocabulary word of a code, which
 * the travel limit and turret sections show for the heads of a lathe.
 *
 * Always printed. A merging lathe (I(1166) non-zero) lists the axes of each head under the head's
 * word; a machine with lathe and mill modes (I(1300) non-zero) lists each mode's axes with its own
 * letters and flags. The second linear axes U, V, W are those of formats 7 to 9, a wire EDM's
 * secondary axes those of formats 21 and 22. Reads the machine data only.
 */
#include <algorithm>
#include <string>
#include <string_view>

#include "machine_data/listing/dsmach.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::R;

constexpr std::string_view kTitle = "***** MACHINE TRAVEL LIMITS *****";
constexpr int kColumn = 30;
constexpr size_t kLabel = 24;
constexpr size_t kHeadLine = 30;
constexpr size_t kLongValue = 30;

void axis(md::Field address, int32_t pair) { dsaxis_(address.p, &pair, address.w); }

void head_line(int32_t code)
{
    ds::Line().add(vocab::word6(code) + " HEAD TRAVEL LIMITS", kHeadLine).write();
    ds::blank();
}

void rotary(std::string_view label, double v, int d)
{
    ds::value(label, kColumn, ds::piece(ds::real(v, d), kLongValue));
}

} // namespace

extern "C" void dsaxis_(const char *address, const int32_t *k, md_ftnlen width)
{
    const std::string letter(1, width > 0 ? address[0] : ' ');
    const int32_t d = I(kLengthDecimals);
    /* The pair number comes from our callers (1..6); any other reads the scratch entries. */
    const long long pair = *k;
    ds::value(ds::piece(letter + "AXIS MINIMUM", kLabel), kColumn,
              ds::real(md::M(kAxisLimitMin + 2 * pair), d));
    ds::value(ds::piece(letter + "AXIS MAXIMUM", kLabel), kColumn,
              ds::real(md::M(kAxisLimitMax + 2 * pair), d));
}

extern "C" void dslimt_(void)
{
    ds::begin(kTitle);

    if (I(kCentreFlag) == 0) {
        const bool heads = I(kMergingControl) != 0;
        if (heads)
            head_line(I(kHeadName1));
        for (int k = 1; k <= 3; ++k)
            if (I(kFmtValid + k) == 1)
                axis(md::C(kFmtAddress + k), k);
        if (heads) {
            head_line(I(kHeadName2));
            for (int k = 1; k <= 3; ++k)
                if (I(kFmtValid + k) == 1)
                    axis(md::C(kFmtAddress2 + k), 3 + k);
        }
    } else {
        for (int m = 1; m <= 2; ++m) {
            ds::line(m == 1 ? "LATHE MODE LIMITS" : "MILL MODE LIMITS");
            for (int j = 1; j <= 3; ++j)
                if (I(1295 + 7 * m + j) == 1)
                    axis(md::C(258 + 8 * m + j), j);
            ds::blank();
        }
    }

    /* The axes U, V, W of formats 7 to 9 (pairs 4 to 6); a wire EDM with its secondary plane has
       U and V (Q and R) by formats 21 and 22 and no W, as CHECK sets their limits. */
    const bool edm_plane = I(kEdmAxes) == 2;
    for (int k = 4; k <= 6; ++k) {
        const int f = edm_plane ? 17 + k : 3 + k;
        if ((!edm_plane || k <= 5) && I(kFmtValid + f) == 1)
            axis(md::C(kFmtAddress + f), k);
    }

    if (I(kFmtValid + 17) == 1) {
        ds::blank();
        rotary("FOURTH AXIS MINIMUM", R(kRotaryMin4), I(kFmtDecimals + 17));
        rotary("FOURTH AXIS MAXIMUM", R(kRotaryMax4), I(kFmtDecimals + 17));
    }
    if (I(kFmtValid + 18) == 1) {
        rotary("FIFTH AXIS MINIMUM", R(kRotaryMin5), I(kFmtDecimals + 18));
        rotary("FIFTH AXIS MAXIMUM", R(kRotaryMax5), I(kFmtDecimals + 18));
    }
}
