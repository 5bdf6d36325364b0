/*
 * Word, byte and bit moves for Fortran-callable code: word and double copies, byte fetch and
 * store by offset, byte moves, blank fills, byte comparisons, bit fields in words and in bit
 * arrays, packing of non-blank characters, case folding of NUL-terminated strings, and the
 * Fortran face of the machine-representation table.
 *
 * How it works: plain loops over bytes, 32-bit words and bits. Copies run first to last, one
 * unit at a time, so that an overlapping forward move repeats the leading units (a documented
 * property that callers use to replicate a pattern). Bit widths use the masks 2^k - 1 for
 * k = 0..32 from a table, so no shift ever reaches 32.
 *
 * Invariants: counts below 1 move nothing; negative bit numbers and positions touch nothing;
 * CMSG counts above 132 are taken as 132. Case folding is ASCII only (a..z, A..Z), independent
 * of the locale. The only state is the source and destination rows and the revision number kept
 * for the Fortran conversion interface, all 0 at load.
 */
#include <torvo/mov.h>

#include <torvo/mach.h>

#include <cstring>

namespace {

struct MovState {
    int32_t source_row;
    int32_t dest_row;
    int32_t revision;
};
MovState mov{};

constexpr uint32_t kMasks[33] = {
    0x0u,        0x1u,        0x3u,        0x7u,        0xFu,        0x1Fu,       0x3Fu,
    0x7Fu,       0xFFu,       0x1FFu,      0x3FFu,      0x7FFu,      0xFFFu,      0x1FFFu,
    0x3FFFu,     0x7FFFu,     0xFFFFu,     0x1FFFFu,    0x3FFFFu,    0x7FFFFu,    0xFFFFFu,
    0x1FFFFFu,   0x3FFFFFu,   0x7FFFFFu,   0xFFFFFFu,   0x1FFFFFFu,  0x3FFFFFFu,  0x7FFFFFFu,
    0xFFFFFFFu,  0x1FFFFFFFu, 0x3FFFFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu};

inline unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
inline unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

int safe_count(const CMSG *s) { return s->count > CMSG_L_SPEC ? CMSG_L_SPEC : int(s->count); }

/* Copies n 4-byte words first to last, one word at a time. */
void copy_words(long long n, const void *source, void *destination)
{
    auto *s = static_cast<const unsigned char *>(source);
    auto *d = static_cast<unsigned char *>(destination);
    for (long long k = 0; k < n; ++k) {
        uint32_t w;
        std::memcpy(&w, s + 4 * k, 4);
        std::memcpy(d + 4 * k, &w, 4);
    }
}

/* Byte comparison of n bytes: the difference of the first unequal bytes (unsigned), 0 when
   equal or n < 1; folded to upper case when asked. */
int32_t compare_bytes(int32_t n, const unsigned char *a, const unsigned char *b, bool fold)
{
    for (int32_t k = 0; k < n; ++k) {
        unsigned char x = fold ? upper(a[k]) : a[k];
        unsigned char y = fold ? upper(b[k]) : b[k];
        if (x != y)
            return int32_t(x) - int32_t(y);
    }
    return 0;
}

/* Appends the non-blank bytes among the first n of the source at the destination's offset
   length. */
void pack_nonblank(int32_t n, const void *source, void *destination, int32_t *length)
{
    auto *s = static_cast<const unsigned char *>(source);
    auto *d = static_cast<unsigned char *>(destination);
    for (int32_t k = 0; k < n; ++k)
        if (s[k] != ' ')
            d[(*length)++] = s[k];
}

int32_t clamp_width(int32_t width)
{
    return width < 0 ? 0 : (width > 32 ? 32 : width);
}

/* The bits of a word from a position (0..31) and a width already cut to fit. */
int32_t extract(uint32_t word, int32_t position, int32_t width)
{
    return int32_t((word >> position) & kMasks[width]);
}

const MACH_representation_t *row_representation(int32_t row)
{
    return row < 1 ? nullptr : MACH_ask_machine_representation(row);
}

} // namespace

extern "C" {

/* ---- copies and fills ------------------------------------------------------------------------ */

KV_API void movi_(const int32_t *n, const void *source, void *destination)
{
    copy_words(*n, source, destination);
}

KV_API void movf_(const int32_t *n, const void *source, void *destination)
{
    copy_words(2LL * *n, source, destination);
}

KV_API void movch_(const int32_t *n, const void *source, const int32_t *source_offset,
                   void *destination, const int32_t *destination_offset)
{
    auto *s = static_cast<const unsigned char *>(source) + *source_offset;
    auto *d = static_cast<unsigned char *>(destination) + *destination_offset;
    for (int32_t k = 0; k < *n; ++k)
        d[k] = s[k];
}

KV_API void movbl_(const int32_t *n, void *destination)
{
    if (*n > 0)
        std::memset(destination, ' ', size_t(*n));
}

KV_API void movkvs_(const CMSG *source, CMSG *destination)
{
    int count = safe_count(source);
    std::memmove(destination->text, source->text, size_t(count));
    destination->count = uint32_t(count);
}

KV_API void mcat_(const int32_t *n, const void *source, void *destination, int32_t *length)
{
    if (*n < 1)
        return;
    std::memmove(static_cast<char *>(destination) + *length, source, size_t(*n));
    *length += *n;
}

KV_API void mpack_(const int32_t *n, const void *source, void *destination, int32_t *length)
{
    pack_nonblank(*n, source, destination, length);
}

KV_API void mpak_(const void *source, const int32_t *n, void *destination, int32_t *length)
{
    pack_nonblank(*n, source, destination, length);
}

/* ---- byte access ----------------------------------------------------------------------------- */

KV_API void xlas_(void *bytes, const int32_t *offset, const int32_t *value)
{
    static_cast<unsigned char *>(bytes)[*offset] = static_cast<unsigned char>(*value & 0xFF);
}

KV_API void bytst_(void *bytes, const int32_t *offset, const int32_t *value)
{
    xlas_(bytes, offset, value);
}

KV_API void xlsa_(const void *bytes, const int32_t *offset, int32_t *value)
{
    *value = static_cast<const unsigned char *>(bytes)[*offset];
}

KV_API void bytld_(const void *bytes, const int32_t *offset, int32_t *value)
{
    xlsa_(bytes, offset, value);
}

KV_API void xlsau_(const void *bytes, const int32_t *offset, int32_t *value)
{
    *value = upper(static_cast<const unsigned char *>(bytes)[*offset]);
}

/* The distance from start of the first byte equal to the character among the n - 1 bytes
   start .. start + n - 2; -1 when none, n < 1 or start < 0. */
KV_API int32_t locchr_(const int32_t *n, const char *character, const void *bytes,
                       const int32_t *start)
{
    if (*n < 1 || *start < 0)
        return -1;
    auto *b = static_cast<const unsigned char *>(bytes) + *start;
    auto c = static_cast<unsigned char>(*character);
    for (int32_t k = 0; k < *n - 1; ++k)
        if (b[k] == c)
            return k;
    return -1;
}

/* The offset of the first blank among the first 131 characters; 131 when none. */
KV_API void l9143_(const char *text, int32_t *length)
{
    int32_t k = 0;
    while (k < 131 && text[k] != ' ')
        ++k;
    *length = k;
}

/* The offset of the first blank or NUL among the first n characters; n when none. */
KV_API void l9144_(const char *text, const int32_t *n, int32_t *length)
{
    int32_t k = 0;
    while (k < *n && text[k] != ' ' && text[k] != '\0')
        ++k;
    *length = k;
}

/* ---- comparisons ----------------------------------------------------------------------------- */

KV_API int32_t cmbyt_(const int32_t *n, const void *a, const int32_t *offset_a, const void *b,
                      const int32_t *offset_b)
{
    return compare_bytes(*n, static_cast<const unsigned char *>(a) + *offset_a - 1,
                         static_cast<const unsigned char *>(b) + *offset_b - 1, false);
}

KV_API int32_t cmbytu_(const int32_t *n, const void *a, const int32_t *offset_a, const void *b,
                       const int32_t *offset_b)
{
    return compare_bytes(*n, static_cast<const unsigned char *>(a) + *offset_a - 1,
                         static_cast<const unsigned char *>(b) + *offset_b - 1, true);
}

KV_API int32_t mcbyt_(const int32_t *n, const void *a, const int32_t *offset_a, const void *b,
                      const int32_t *offset_b)
{
    return compare_bytes(*n, static_cast<const unsigned char *>(a) + *offset_a,
                         static_cast<const unsigned char *>(b) + *offset_b, false);
}

/* Logical: 1 when na = nb and the bytes are equal ignoring case; the bytes are not looked at
   when the lengths differ. */
KV_API int32_t xlcmpu_(const int32_t *na, const void *a, const int32_t *offset_a,
                       const int32_t *nb, const void *b, const int32_t *offset_b)
{
    if (*na != *nb)
        return 0;
    return cmbytu_(na, a, offset_a, b, offset_b) == 0 ? 1 : 0;
}

/* Case-insensitive comparison of two CMSG strings, blank padded: -1, 0 or 1. */
KV_API int32_t mcstr_(const CMSG *s1, const CMSG *s2)
{
    int n1 = safe_count(s1), n2 = safe_count(s2);
    int common = n1 < n2 ? n1 : n2;
    for (int k = 0; k < common; ++k) {
        unsigned char x = upper(static_cast<unsigned char>(s1->text[k]));
        unsigned char y = upper(static_cast<unsigned char>(s2->text[k]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    for (int k = common; k < n1; ++k)
        if (s1->text[k] != ' ')
            return 1;
    for (int k = common; k < n2; ++k)
        if (s2->text[k] != ' ')
            return -1;
    return 0;
}

/* ---- bits ------------------------------------------------------------------------------------ */

KV_API void mbtst_(uint32_t *bits, const int32_t *n)
{
    if (*n >= 0)
        bits[*n / 32] |= 1u << (*n % 32);
}

KV_API void mbtcl_(uint32_t *bits, const int32_t *n)
{
    if (*n >= 0)
        bits[*n / 32] &= ~(1u << (*n % 32));
}

KV_API int32_t mbtts_(const uint32_t *bits, const int32_t *n)
{
    if (*n < 0)
        return 0;
    return int32_t((bits[*n / 32] >> (*n % 32)) & 1u);
}

/* Puts the low width bits of the value at the bit position, within the one word that holds
   it: the width is cut to 32 - (position modulo 32). */
KV_API void mbtin_(uint32_t *bits, const int32_t *position, const int32_t *width,
                   const int32_t *value)
{
    if (*position < 0)
        return;
    int32_t shift = *position % 32;
    int32_t w = clamp_width(*width);
    if (w > 32 - shift)
        w = 32 - shift;
    uint32_t mask = kMasks[w] << shift;
    uint32_t &word = bits[*position / 32];
    word = (word & ~mask) | ((uint32_t(*value) << shift) & mask);
}

KV_API int32_t mbtex_(const uint32_t *bits, const int32_t *position, const int32_t *width)
{
    if (*position < 0)
        return 0;
    int32_t shift = *position % 32;
    int32_t w = clamp_width(*width);
    if (w > 32 - shift)
        w = 32 - shift;
    return extract(bits[*position / 32], shift, w);
}

/* Copies n bits from bit start - 1 of the source to bits 0..n - 1 of the destination, one by
   one. */
KV_API void mbtexl_(const uint32_t *source, const int32_t *start, const int32_t *n,
                    uint32_t *destination)
{
    if (*start < 1)
        return;
    for (int32_t k = 0; k < *n; ++k) {
        int32_t from = *start - 1 + k;
        if (mbtts_(source, &from))
            mbtst_(destination, &k);
        else
            mbtcl_(destination, &k);
    }
}

/* The word with width bits at the position replaced by the low bits of the value; the
   position is cut to 0..31 and the width to 32 - position. */
KV_API int32_t ibin_(const int32_t *word, const int32_t *position, const int32_t *width,
                     const int32_t *value)
{
    int32_t p = *position < 0 ? 0 : (*position > 31 ? 31 : *position);
    int32_t w = clamp_width(*width);
    if (w > 32 - p)
        w = 32 - p;
    uint32_t mask = kMasks[w] << p;
    return int32_t((uint32_t(*word) & ~mask) | ((uint32_t(*value) << p) & mask));
}

/* The width bits of the word from the position; 0 for a position outside 0..31 or a negative
   width; the width is cut to 32 - position. */
KV_API int32_t ibex_(const int32_t *word, const int32_t *position, const int32_t *width)
{
    int32_t p = *position;
    if (p < 0 || p >= 32 || *width < 0)
        return 0;
    int32_t w = *width > 32 - p ? 32 - p : *width;
    return extract(uint32_t(*word), p, w);
}

KV_API int32_t ibex42_(const int32_t *word, const int32_t *position, const int32_t *width)
{
    int32_t w = *width > 32 ? 32 : *width;
    return ibex_(word, position, &w);
}

KV_API int32_t lor_(const int32_t *a, const int32_t *b) { return *a | *b; }
KV_API int32_t land_(const int32_t *a, const int32_t *b) { return *a & *b; }

/* ---- case folding ---------------------------------------------------------------------------- */

KV_API void foldup_(char *text)
{
    for (; *text; ++text)
        *text = char(upper(static_cast<unsigned char>(*text)));
}

KV_API void foldwn_(char *text)
{
    for (; *text; ++text)
        *text = char(lower(static_cast<unsigned char>(*text)));
}

/* ---- machine representation ------------------------------------------------------------------ */

KV_API int32_t mach_ftn_is_big_endian_(const int32_t *row)
{
    const MACH_representation_t *r = row_representation(*row);
    return r && r->byte_order == 0 ? 1 : 0;
}

KV_API int32_t mach_ftn_is_little_endian_(const int32_t *row)
{
    const MACH_representation_t *r = row_representation(*row);
    return r && r->byte_order == 1 ? 1 : 0;
}

KV_API int32_t mach_ftn_dg_fmt_(void) { return 9; }
KV_API int32_t mach_ftn_dec_fmt_(void) { return 2; }
KV_API int32_t mach_ftn_ibm_fmt_(void) { return 10; }
KV_API int32_t mach_ftn_big_ieee_fmt_(void) { return 4; }
KV_API int32_t mach_ftn_little_ieee_fmt_(void) { return 7; }
KV_API int32_t mach_ftn_ascii_(void) { return 0; }
KV_API int32_t mach_ftn_local_(void) { return MACH_ask_local_machine(); }

KV_API void mach_ftn_set_source_(const int32_t *row) { mov.source_row = *row; }
KV_API int32_t mach_ftn_get_source_(void) { return mov.source_row; }
KV_API void mach_ftn_set_dest_(const int32_t *row) { mov.dest_row = *row; }
KV_API int32_t mach_ftn_get_dest_(void) { return mov.dest_row; }
KV_API void mach_ftn_set_revision_(const int32_t *value) { mov.revision = *value; }
KV_API int32_t mach_ftn_get_revision_(void) { return mov.revision; }

/* Sets the conversion from the source row's representation to the destination row's; 1 when
   anything must be converted. A row outside the table changes nothing and gives 0. */
KV_API int32_t mach_ftn_set_conversion_(void)
{
    const MACH_representation_t *from = MACH_ask_machine_representation(mov.source_row);
    const MACH_representation_t *to = MACH_ask_machine_representation(mov.dest_row);
    if (!from || !to)
        return 0;
    return MACH_set_conversion(from, to) ? 1 : 0;
}

KV_API void mach_ftn_convert_char_(int32_t *code)
{
    char c = static_cast<char>(*code & 0xFF);
    MACH_convert_char(&c);
    *code = static_cast<unsigned char>(c);
}

KV_API void msgout_(void) {}

} // extern "C"
