/*
 * The visit of an editor (visit.h): a copy of the five working arrays taken when it begins, and
 * the comparison of named entries with the data now.
 *
 * A set of entries expands as the engine addresses them: a format's fields are its addresses,
 * trailing characters, digits, decimals, suppressions, address length, validity, listing column
 * and order key, decimal point, address-only and trailing flags; an output code's are its text,
 * functional group, modality, validity, text length, type and listing column; a functional
 * group's is its validity. Reals compare by their bits, so that a value written again unchanged
 * is no change, and logicals by truth.
 */
#include "machine_data/editors/visit.h"

#include <cstring>

#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

struct ed::Visit::Arrays {
    md_icomon_t i;
    md_rcomon_t r;
    md_mcomon_t m;
    md_lcomon_t l;
    md_ccomon_t c;
};

namespace {

/* The entries of one format or output code field family: {array, base}; the entry of format
   (code) k is base + k. */
struct Field {
    char array;
    int32_t base;
};
constexpr Field kFormatFields[] = {
    {'C', kFmtAddress},      {'C', kFmtAddress2},  {'C', kFmtTrail},         {'I', kFmtDigits},
    {'I', kFmtDecimals},     {'I', kFmtZero},      {'I', kFmtSign},          {'I', kFmtListColumn},
    {'I', kFmtAddressLength}, {'I', kFmtValid},    {'I', kFmtOrderKey},      {'L', kFmtPoint},
    {'L', kFmtAddressOnly},  {'L', kFmtTrailRequired},
};
constexpr Field kCodeFields[] = {
    {'C', kCodeText},   {'I', kCodeGroup}, {'I', kCodeModality},    {'I', kCodeValid},
    {'I', kCodeLength}, {'I', kCodeType},  {'I', kCodeListColumn},
};

/* Whether entry n of the array differs between the copy and the working data. */
bool differs(const ed::Visit::Arrays &a, char array, int32_t n)
{
    switch (array) {
    case 'I': return n >= 1 && n <= MD_NI && a.i.i[n - 1] != icomon_.i[n - 1];
    case 'R': return n >= 1 && n <= MD_NR && std::memcmp(&a.r.r[n - 1], &rcomon_.r[n - 1], sizeof(double)) != 0;
    case 'M': return n >= 1 && n <= MD_NM && std::memcmp(&a.m.m[n - 1], &mcomon_.m[n - 1], sizeof(double)) != 0;
    case 'L': return n >= 1 && n <= MD_NL && (a.l.l[n - 1] != 0) != (lcomon_.l[n - 1] != 0);
    case 'C': {
        if (n < 1 || n > MD_NC)
            return false;
        const int start = md::c_start(n) - 1;
        return std::memcmp(a.c.c + start, ccomon_.c + start, static_cast<size_t>(md::c_width(n))) != 0;
    }
    default: return false;
    }
}

bool any_differs(const ed::Visit::Arrays &a, const ed::Entries &e)
{
    for (int32_t k = e.first; k <= e.last; ++k)
        switch (e.kind) {
        case 'F':
            for (const Field &f : kFormatFields)
                if (differs(a, f.array, f.base + k))
                    return true;
            break;
        case 'K':
            for (const Field &f : kCodeFields)
                if (differs(a, f.array, f.base + k))
                    return true;
            break;
        case 'G':
            if (differs(a, 'I', kGroupValid + k))
                return true;
            break;
        default:
            if (differs(a, e.kind, k))
                return true;
        }
    return false;
}

/* Appends the value entry n of the array holds now. */
void append_value(char array, int32_t n, std::string &out)
{
    switch (array) {
    case 'I':
        if (md::valid_i(n))
            out.append(reinterpret_cast<const char *>(&icomon_.i[n - 1]), sizeof(int32_t));
        break;
    case 'R':
        if (md::valid_r(n))
            out.append(reinterpret_cast<const char *>(&rcomon_.r[n - 1]), sizeof(double));
        break;
    case 'M':
        if (md::valid_m(n))
            out.append(reinterpret_cast<const char *>(&mcomon_.m[n - 1]), sizeof(double));
        break;
    case 'L':
        if (md::valid_l(n))
            out.push_back(lcomon_.l[n - 1] != 0 ? 'T' : 'F');
        break;
    case 'C':
        if (md::valid_c(n))
            out.append(ccomon_.c + md::c_start(n) - 1, static_cast<size_t>(md::c_width(n)));
        break;
    default: break;
    }
}

} // namespace

void ed::append_values(const Entries &e, std::string &out)
{
    for (int32_t k = e.first; k <= e.last; ++k)
        switch (e.kind) {
        case 'F':
            for (const Field &f : kFormatFields)
                append_value(f.array, f.base + k, out);
            break;
        case 'K':
            for (const Field &f : kCodeFields)
                append_value(f.array, f.base + k, out);
            break;
        case 'G': append_value('I', kGroupValid + k, out); break;
        default: append_value(e.kind, k, out);
        }
}

ed::Visit::Visit()
{
    auto a = std::make_unique<Arrays>();
    std::memcpy(&a->i, &icomon_, sizeof a->i);
    std::memcpy(&a->r, &rcomon_, sizeof a->r);
    std::memcpy(&a->m, &mcomon_, sizeof a->m);
    std::memcpy(&a->l, &lcomon_, sizeof a->l);
    std::memcpy(&a->c, &ccomon_, sizeof a->c);
    start_ = std::move(a);
}

ed::Visit::~Visit() = default;

bool ed::Visit::changed(std::span<const Entries> entries) const
{
    for (const Entries &e : entries)
        if (any_differs(*start_, e))
            return true;
    return false;
}

bool ed::Visit::changed(std::initializer_list<Entries> entries) const
{
    return changed(std::span<const Entries>(entries.begin(), entries.size()));
}

bool ed::Visit::turned(int32_t validity) const { return (was(validity) == 1) != (md::I(validity) == 1); }

int32_t ed::Visit::was(int32_t n) const { return n >= 1 && n <= MD_NI ? start_->i.i[n - 1] : 0; }
