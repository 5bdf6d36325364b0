/*
 * Output sequence and listing column layout.
 *
 * The sequence is kept twice, as the position of every item and as the item at every place.
 * crdsub_ and colsor_ rebuild one form from the other, preferring valid items: a valid item takes
 * its first place (a place its first valid item), an invalid one its last, and an item or place
 * that nothing names keeps its old value. Each is one linear pass with a small table per place. vldmap_ ranks the formats by their listing
 * order keys, gives every G code the rank of the G format (32) and every M code that of the M
 * format (31), and numbers the items rank by rank from the highest item number down.
 *
 * Robustness: the item count is limited to 0..675, group numbers outside 1..100 make a code item
 * invalid, columns are written only inside the line, and addeob_ never writes past its text.
 */
#include "machine_data/model/mdnames.h"
#include "machine_data/model/outseq.h"

#include <cstring>

#include "machine_data/model/mdnum.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/wafmt.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

using md::I;

namespace {

inline int32_t &position(int j) { return I(kSeqPosition + j); }
inline int32_t &item_at(int i) { return I(kSeqItem + i); }

// Writes columns col..last (1-based, last inclusive) of line from src (len characters, blank
// padded), skipping columns outside 1..line_width.
void put_columns(char *line, int line_width, long long col, long long last, const char *src,
                 long long len)
{
    const long long from = col < 1 ? 1 : col;
    const long long to = last > line_width ? line_width : last;
    for (long long c = from; c <= to; ++c) {
        long long i = c - col;
        line[c - 1] = i < len ? src[i] : ' ';
    }
}

// The address characters of format f, 12 of them.
const char *address_of(int f) { return md::C(kFmtAddress + f).p; }

void raise_address(int f, int count)
{
    if (f >= 1 && f <= MD_NFORMATS && count > I(kFmtAddressLength + f))
        I(kFmtAddressLength + f) = count;
}

int count_of(long long entry) { return md::count_nonblank(md::C(entry).view()); }

int longer(long long a, long long b)
{
    int x = count_of(a), y = count_of(b);
    return x > y ? x : y;
}

} // namespace

namespace md {

int seq_count()
{
    int32_t n = I(kSeqCount);
    return n < 0 ? 0 : (n > MD_NSEQ ? MD_NSEQ : n);
}

bool seq_item_valid(long long j)
{
    if (j >= 1 && j <= MD_NFORMATS)
        return I(kFmtValid + j) == 1;
    if (j > MD_NFORMATS && j <= MD_NSEQ)
        return code_item_valid(j - MD_NFORMATS);
    return false;
}

} // namespace md

extern "C" {

// Both run in one pass over the other form: the position and item arrays do not overlap, so the
// scans of the plain double loop (first valid match wins, else the last match) come out the same.
void crdsub_(void)
{
    const int n = md::seq_count();
    int first[MD_NSEQ + 1] = {};
    int last[MD_NSEQ + 1] = {};
    for (int i = 1; i <= n; ++i) {
        const int32_t j = item_at(i);
        if (j >= 1 && j <= n) {
            if (first[j] == 0)
                first[j] = i;
            last[j] = i;
        }
    }
    for (int j = 1; j <= n; ++j)
        if (first[j] != 0)
            position(j) = md::seq_item_valid(j) ? first[j] : last[j];
}

void colsor_(void)
{
    const int n = md::seq_count();
    int chosen[MD_NSEQ + 1] = {};
    bool settled[MD_NSEQ + 1] = {};
    for (int j = 1; j <= n; ++j) {
        const int32_t i = position(j);
        if (i < 1 || i > n || settled[i])
            continue;
        chosen[i] = j;
        settled[i] = md::seq_item_valid(j);
    }
    for (int i = 1; i <= n; ++i)
        if (chosen[i] != 0)
            item_at(i) = chosen[i];
}

void vldmap_(void)
{
    const int n = md::seq_count();
    int format_rank[MD_NFORMATS + 1] = {};
    int counter = 1;
    for (int v = 1; v <= 36; ++v)
        for (int f = 1; f <= MD_NFORMATS; ++f)
            if (I(kFmtOrderKey + f) == v)
                format_rank[f] = counter++;
    auto rank = [&](int j) {
        if (j <= MD_NFORMATS)
            return format_rank[j];
        int32_t type = I(kCodeType + (j - MD_NFORMATS));
        return type == 1 ? format_rank[MD_FORMAT_G] : (type == 2 ? format_rank[MD_FORMAT_M] : 0);
    };
    bool placed[MD_NSEQ + 1] = {};
    int p = 1;
    for (int r = 1; r <= MD_NFORMATS; ++r) {
        if (r == format_rank[MD_FORMAT_G]) {
            for (int j = n; j >= 1; --j) {
                // The entry tested is I(2173+j) with the item number itself.
                if (rank(j) == r && j > MD_NFORMATS && I(kCodeGroup + j) != 1) {
                    position(j) = p++;
                    placed[j] = true;
                }
            }
        }
        for (int j = n; j >= 1; --j) {
            if (!placed[j] && rank(j) == r) {
                position(j) = p++;
                placed[j] = true;
            }
        }
    }
    colsor_();
}

void crd100_(const char *text, const int32_t *len_arg, int32_t *start, int32_t *end, char *line,
             md_ftnlen text_width, md_ftnlen line_width)
{
    const int tw = text_width < 0 ? 0 : text_width;
    const int lw = line_width < 0 ? 0 : (line_width > 12 ? 12 : line_width);
    const int32_t len = *len_arg;
    if (*end > 12)
        *end = 12;
    if (*start > 12)
        return;
    auto text_char = [&](long long i) { return i < tw ? text[i] : ' '; };
    auto line_char = [&](long long i) { return i < lw ? line[i] : ' '; };
    if (len <= 11) {
        const int l = len < 0 ? 0 : len;
        for (int i = 1; i <= 12 - l; ++i) {
            bool same = true;
            for (int t = 0; t <= l && same; ++t)
                same = text_char(t) == line_char(i - 1 + t);
            if (same) {
                if (*start == 1 && *end == 1) {
                    *start = 3;
                    *end = l + 2;
                }
                return;
            }
        }
    }
    const long long s = *start, e = *end;
    char cell[12];
    const long long l = len < 0 ? 0 : len;
    for (int i = 0; i < 12; ++i)
        cell[i] = i < l ? text_char(i) : ' ';
    put_columns(line, lw, s, e, cell, l < 12 ? l : 12);
    *start = md::sat_add(static_cast<int32_t>(e), 2);
    *end = md::sat_add(md::sat_add(static_cast<int32_t>(e), 1), len);
}

void hedset_(const int32_t *k_arg, int32_t *column, int32_t *width, char *line,
             md_ftnlen line_width)
{
    const int32_t k = *k_arg, w = *width;
    if (w < 1 || k < 1 || k > MD_NFORMATS)
        return;
    if (I(kFmtAddressLength + k) < 1)
        I(kFmtAddressLength + k) = 1;
    const int32_t alen = I(kFmtAddressLength + k);
    const long long m = w < alen ? w : alen;
    const int lw = line_width < 0 ? 0 : (line_width > MD_HEAD_LINE ? MD_HEAD_LINE : line_width);
    const long long c = *column;
    if (c <= MD_HEAD_LINE) {
        long long last = c + w - 1;
        if (last > MD_HEAD_LINE)
            last = MD_HEAD_LINE;
        put_columns(line, lw, c, last, address_of(k), m < 12 ? m : 12);
    }
    *column = md::sat_add(*column, w);
    *width = 0;
}

void fhdset_(const int32_t *n_arg, int32_t *column, int32_t *width, char *line,
             md_ftnlen line_width)
{
    const int32_t n = *n_arg, w = *width;
    if (w < 1 || n < 1 || n > MD_NCODES)
        return;
    const int32_t type = I(kCodeType + n);
    if (type == 1 || type == 2) {
        const int f = type == 1 ? MD_FORMAT_G : MD_FORMAT_M;
        const int32_t alen = I(kFmtAddressLength + f);
        long long m = w < alen ? w : alen;
        if (m < 0)
            m = 0;
        const int lw =
            line_width < 0 ? 0 : (line_width > MD_HEAD_LINE ? MD_HEAD_LINE : line_width);
        const long long c = *column;
        if (c <= MD_HEAD_LINE) {
            long long last = c + w - 1;
            if (last > MD_HEAD_LINE)
                last = MD_HEAD_LINE;
            put_columns(line, lw, c, last, address_of(f), m < 12 ? m : 12);
        }
    }
    *column = md::sat_add(*column, w);
    *width = 0;
}

void filset_(const int32_t *k_arg, const int32_t *column, int32_t *widest)
{
    const int32_t k = *k_arg;
    if (k < 1 || k > MD_NFORMATS || I(kFmtValid + k) != 1)
        return;
    int t;
    if (I(kAbsIncrMode) == 5) {
        md::Field f = md::C(kIncrTrail).blank() ? md::C(kAbsTrail) : md::C(kIncrTrail);
        t = md::count_nonblank(f.view().substr(0, 5));
    } else {
        t = md::count_nonblank(md::C(kFmtTrail + k).view());
    }
    long long width = static_cast<long long>(I(kFmtAddressLength + k)) + I(kFmtDigits + k) + I(kListingSpaces) + t;
    if (I(kFmtSign + k) != 2)
        ++width;
    if (md::Lt(kFmtPoint + k))
        ++width;
    I(kFmtListColumn + k) = *column;
    if (width > *widest)
        *widest = width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
}

void mxaddr_(void)
{
    static constexpr int kCentreFormats[8] = {1, 2, 3, 4, 5, 6, 17, 25};
    if (I(kCentreFlag) == 1)
        for (int i = 1; i <= 8; ++i)
            raise_address(kCentreFormats[i - 1], longer(266 + i, 274 + i));
    for (int j = 1; j <= 3; ++j) {
        if (I(kCycleAxisValid + j) != 1)
            continue;
        raise_address(10, count_of(310 + j));
        raise_address(11, count_of(307 + j));
        raise_address(12, count_of(313 + j));
        raise_address(13, count_of(341 + j));
        raise_address(14, count_of(344 + j));
    }
    if (I(kThreadValid) == 1) {
        raise_address(19, count_of(92));
        raise_address(19, count_of(94));
        raise_address(22, count_of(93));
        if (I(kMergingControl) == 2)
            raise_address(22, count_of(266));
    }
    for (int c = 0; c < 3; ++c) {
        if (I(3576 + c) != 1)
            continue;
        raise_address(24, count_of(105 + c));
        if (I(kMergingControl) == 2)
            raise_address(24, count_of(263 + c));
    }
    if (md::Lt(kCycleFeedAddress) && I(kCycleValid) == 1)
        raise_address(24, count_of(400));
    if (I(kSfmValid) == 1 || I(kSmmValid) == 1)
        raise_address(25, longer(109, 110));
    if (I(kUsercmValid) == 1)
        for (int s = 1; s <= 25; ++s)
            raise_address(I(kUserWordFormat + s), count_of(282 + s));
    if (I(kFmtValid + 57) == 1) {
        I(kFmtAddressLength + 57) = 1;
        if (md::Lt(kRapidWord))
            I(kFmtAddressLength + 57) = I(1643);
        if (md::Lt(kSmallRapidWord) && I(1644) > I(kFmtAddressLength + 57))
            I(kFmtAddressLength + 57) = I(1644);
    }
}

void addeob_(char *text, int32_t *position, md_ftnlen text_width)
{
    const long long w = text_width < 0 ? 0 : text_width;
    long long p = *position < 0 ? 0 : *position;
    auto write = [&](const char *src, long long n) {
        for (long long i = 0; i < n && p < w; ++i)
            text[p++] = src[i];
    };
    auto write_blanks = [&](long long n) {
        for (long long i = 0; i < n && p < w; ++i)
            text[p++] = ' ';
    };
    if (I(kPunchSpaces) > 0)
        write_blanks(I(kPunchSpaces));
    if (md::Lt(kEventCodes) && !md::Lt(kEventNoEob))
        write("$", 1);
    bool eob_string = false;
    if (md::Lt(kParityAscii)) {
        // nothing more
    } else if (!md::Lt(kParityEia)) {
        if (md::Lt(kIsoEobCr)) {
            write(md::cr_text().p, 4);
            if (md::Lt(kIsoEobLf))
                write(md::lf_text().p, 4);
        } else if (md::Lt(kIsoEobLf)) {
            write(md::lf_text().p, 4);
        } else {
            eob_string = true;
        }
    } else if (!md::Lt(kEobEia) && !md::Lt(kEobDollar) && !md::Lt(kEobAsterisk) && !md::Lt(kEobUser)) {
        write(md::eob_text().p, 5);
    } else {
        eob_string = true;
    }
    if (eob_string) {
        int32_t n = I(kEobLength);
        if (n > 0) {
            md::Field f = md::C(kEobText);
            write(f.p, n < f.w ? n : f.w);
        }
    }
    *position = static_cast<int32_t>(p);
}

} // extern "C"
