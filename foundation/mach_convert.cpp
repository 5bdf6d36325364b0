/*
 * Conversion of binary data written on other machines into the local form (and back).
 *
 * A conversion pair (from and to representation) is set from a file's header; every converter
 * then works in place. Integers swap bytes when the byte orders differ; text goes through the
 * ASCII/EBCDIC tables when the character sets differ; floating-point values of the same format
 * swap bytes, values of different formats are unpacked into sign, binary exponent e (value =
 * 1.m x 2^e) and a 64-bit significand with its leading 1, and packed into the target format with
 * truncation. Unrepresentable values become 0 with a note in the system log; nothing fails.
 *
 * Formats: IEEE single and double in the record's byte order; VAX F and D (exponent bias 129
 * for 1.f, 16-bit words most significant first, each word little-endian); IBM-style hexadecimal
 * (excess-64 exponent of 16, fraction without hidden bit, most significant byte first).
 */
#include "foundation/mach_internal.h"

#include <cstring>

#include "foundation/error_internal.h"

constexpr unsigned char MACH__ascii_to_ebcdic[256] = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x1C, 0x1D, 0x1E, 0x1F,
    0x40, 0x4F, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0x4A, 0xE0, 0x5A, 0x5F, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x6A, 0xD0, 0xA1, 0x07,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x15, 0x06, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x09, 0x0A, 0x1B,
    0x30, 0x31, 0x1A, 0x33, 0x34, 0x35, 0x36, 0x08, 0x38, 0x39, 0x3A, 0x3B, 0x04, 0x14, 0x3E, 0xE1,
    0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57,
    0x58, 0x59, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x80, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E,
    0x9F, 0xA0, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
    0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xDA, 0xDB,
    0xDC, 0xDD, 0xDE, 0xDF, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

namespace {

constexpr auto make_inverse()
{
    struct Table {
        unsigned char t[256];
    } inverse{};
    for (int i = 0; i < 256; ++i)
        inverse.t[MACH__ascii_to_ebcdic[i]] = static_cast<unsigned char>(i);
    return inverse;
}

} // namespace

const unsigned char MACH__ebcdic_to_ascii[256] = {
#define E(i) make_inverse().t[i]
#define R16(b) E(b), E(b + 1), E(b + 2), E(b + 3), E(b + 4), E(b + 5), E(b + 6), E(b + 7), \
    E(b + 8), E(b + 9), E(b + 10), E(b + 11), E(b + 12), E(b + 13), E(b + 14), E(b + 15)
    R16(0x00), R16(0x10), R16(0x20), R16(0x30), R16(0x40), R16(0x50), R16(0x60), R16(0x70),
    R16(0x80), R16(0x90), R16(0xA0), R16(0xB0), R16(0xC0), R16(0xD0), R16(0xE0), R16(0xF0),
#undef R16
#undef E
};

namespace {

enum Format { kIeee = 0, kVax = 1, kIbm = 2 };

struct ConversionState {
    MACH_representation_t from;
    MACH_representation_t to;
    int source;
    int dest;
};
ConversionState cs{{1, 0, 0, 0, nullptr}, {1, 0, 0, 0, nullptr}, MACH_LOCAL_MACHINE,
                   MACH_LOCAL_MACHINE};

/* A value taken apart: value = (-1)^negative x significand / 2^63 x 2^exponent. */
struct Unpacked {
    bool zero;
    bool negative;
    int exponent;
    uint64_t significand; /* leading 1 at bit 63 */
};

constexpr Unpacked kZero{true, false, 0, 0};

bool same_four(const MACH_representation_t &a, const MACH_representation_t &b)
{
    return a.byte_order == b.byte_order && a.float_format == b.float_format &&
           a.double_format == b.double_format && a.character_set == b.character_set;
}

int find_row(const MACH_representation_t &r, int previous)
{
    const MACH_representation_t *rows = MACH_ask_machine_representation(0);
    for (int i = 0; i < MACH_N_REPRESENTATIONS; ++i)
        if (same_four(rows[i], r))
            return i;
    return previous;
}

void reverse(unsigned char *p, int n)
{
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

/* Bytes <-> unsigned value, most significant byte first or last. */
uint64_t load(const unsigned char *p, int n, bool big_endian)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[big_endian ? i : n - 1 - i];
    return v;
}

void store(unsigned char *p, int n, bool big_endian, uint64_t v)
{
    for (int i = n - 1; i >= 0; --i) {
        p[big_endian ? i : n - 1 - i] = static_cast<unsigned char>(v & 0xff);
        v >>= 8;
    }
}

/* VAX: 16-bit words, most significant word first, each word little-endian. */
uint64_t load_vax(const unsigned char *p, int n)
{
    uint64_t v = 0;
    for (int w = 0; w < n / 2; ++w)
        v = (v << 16) | (uint64_t{p[2 * w]} | uint64_t{p[2 * w + 1]} << 8);
    return v;
}

void store_vax(unsigned char *p, int n, uint64_t v)
{
    for (int w = n / 2 - 1; w >= 0; --w) {
        p[2 * w] = static_cast<unsigned char>(v & 0xff);
        p[2 * w + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
        v >>= 16;
    }
}

int highest_bit(uint64_t v)
{
    return 63 - __builtin_clzll(v);
}

/* n is 4 (float) or 8 (double). */
Unpacked unpack(const unsigned char *p, int n, int format, int byte_order)
{
    const bool dbl = n == 8;
    switch (format) {
    case kIeee: {
        uint64_t v = load(p, n, byte_order == 0);
        const int exp_bits = dbl ? 11 : 8;
        const int frac_bits = dbl ? 52 : 23;
        const int bias = dbl ? 1023 : 127;
        const int all_ones = (1 << exp_bits) - 1;
        bool negative = (v >> (n * 8 - 1)) & 1;
        int exponent = static_cast<int>((v >> frac_bits) & static_cast<uint64_t>(all_ones));
        uint64_t fraction = v & ((uint64_t{1} << frac_bits) - 1);
        if (exponent == 0)
            return kZero;
        if (exponent == all_ones) {
            KV_NOTE("IEEE Infinity and NaN not supported");
            return kZero;
        }
        return {false, negative, exponent - bias,
                (uint64_t{1} << 63) | (fraction << (63 - frac_bits))};
    }
    case kVax: {
        uint64_t v = load_vax(p, n);
        const int frac_bits = dbl ? 55 : 23;
        bool negative = (v >> (n * 8 - 1)) & 1;
        int exponent = static_cast<int>((v >> frac_bits) & 0xff);
        uint64_t fraction = v & ((uint64_t{1} << frac_bits) - 1);
        if (exponent == 0) {
            if (negative && dbl)
                KV_NOTE("Invalid VAX D number - reserved operand");
            return kZero;
        }
        return {false, negative, exponent - 129,
                (uint64_t{1} << 63) | (fraction << (63 - frac_bits))};
    }
    case kIbm: {
        uint64_t v = load(p, n, true);
        const int frac_bits = dbl ? 56 : 24;
        bool negative = (v >> (n * 8 - 1)) & 1;
        int exponent = static_cast<int>((v >> frac_bits) & 0x7f);
        uint64_t fraction = v & ((uint64_t{1} << frac_bits) - 1);
        if (fraction == 0)
            return kZero;
        int top = highest_bit(fraction);
        return {false, negative, top - frac_bits + 4 * (exponent - 64), fraction << (63 - top)};
    }
    default:
        if (dbl)
            KV_NOTE("Unknown double representation %d", format);
        else
            KV_NOTE("Unknown float representation %d", format);
        return kZero;
    }
}

void pack(const Unpacked &u, unsigned char *p, int n, int format, int byte_order)
{
    const bool dbl = n == 8;
    const uint64_t sign = u.negative ? uint64_t{1} << (n * 8 - 1) : 0;
    switch (format) {
    case kIeee: {
        const int frac_bits = dbl ? 52 : 23;
        const int limit = dbl ? 1022 : 126;
        const int bias = dbl ? 1023 : 127;
        uint64_t v = 0;
        if (!u.zero) {
            if (u.exponent < -limit || u.exponent > limit) {
                KV_NOTE("Floating point conversion overflow - exponent %d\n", u.exponent);
            } else {
                uint64_t fraction = (u.significand >> (63 - frac_bits)) &
                                    ((uint64_t{1} << frac_bits) - 1);
                v = sign | (static_cast<uint64_t>(u.exponent + bias) << frac_bits) | fraction;
            }
        }
        store(p, n, byte_order == 0, v);
        return;
    }
    case kVax: {
        const int frac_bits = dbl ? 55 : 23;
        uint64_t v = 0;
        if (!u.zero) {
            int biased = u.exponent + 129;
            if (biased < 1 && dbl) {
                /* too small for a VAX D value: 0 without a note */
            } else if (biased < 1 || biased > 255) {
                KV_NOTE("Floating point conversion overflow - exponent %d\n", biased);
            } else {
                uint64_t fraction = (u.significand >> (63 - frac_bits)) &
                                    ((uint64_t{1} << frac_bits) - 1);
                v = sign | (static_cast<uint64_t>(biased) << frac_bits) | fraction;
            }
        }
        store_vax(p, n, v);
        return;
    }
    case kIbm: {
        const int frac_bits = dbl ? 56 : 24;
        uint64_t v = 0;
        if (!u.zero) {
            /* value = 0.F x 16^x with a non-zero first hexadecimal digit */
            int x = (u.exponent >= 0 ? u.exponent / 4 : -((-u.exponent + 3) / 4)) + 1;
            int shift = 4 * x - u.exponent - 1;
            int biased = x + 64;
            if (biased < 1 || biased > 127) {
                KV_NOTE("Floating point conversion overflow - exponent %d\n", biased);
            } else {
                uint64_t fraction = u.significand >> (64 - frac_bits + shift);
                v = sign | (static_cast<uint64_t>(biased) << frac_bits) | fraction;
            }
        }
        store(p, n, true, v);
        return;
    }
    default:
        if (dbl)
            KV_NOTE("Unknown output double representation %d", format);
        else
            KV_NOTE("Unknown output float representation %d", format);
        store(p, n, true, 0);
        return;
    }
}

void convert_real(unsigned char *p, int n)
{
    const bool dbl = n == 8;
    int from_format = dbl ? cs.from.double_format : cs.from.float_format;
    int to_format = dbl ? cs.to.double_format : cs.to.float_format;
    if (from_format == to_format) {
        if (cs.from.byte_order != cs.to.byte_order)
            reverse(p, n);
        return;
    }
    Unpacked u = unpack(p, n, from_format, cs.from.byte_order);
    pack(u, p, n, to_format, cs.to.byte_order);
}

void convert_one_char(char *c)
{
    if (cs.from.character_set == cs.to.character_set)
        return;
    auto b = static_cast<unsigned char>(*c);
    *c = static_cast<char>(cs.to.character_set == 1 ? MACH__ascii_to_ebcdic[b]
                                                    : MACH__ebcdic_to_ascii[b]);
}

} // namespace

int MACH__source() { return cs.source; }
int MACH__dest() { return cs.dest; }

extern "C" {

KV_API int MACH_set_conversion(const MACH_representation_t *from, const MACH_representation_t *to)
{
    cs.from = *from;
    cs.to = *to;
    cs.source = find_row(cs.from, cs.source);
    cs.dest = find_row(cs.to, cs.dest);
    return same_four(cs.from, cs.to) ? 0 : 1;
}

KV_API void MACH_get_conversion(MACH_representation_t *from, MACH_representation_t *to)
{
    if (from) {
        from->byte_order = cs.from.byte_order;
        from->float_format = cs.from.float_format;
        from->double_format = cs.from.double_format;
        from->character_set = cs.from.character_set;
    }
    if (to) {
        to->byte_order = cs.to.byte_order;
        to->float_format = cs.to.float_format;
        to->double_format = cs.to.double_format;
        to->character_set = cs.to.character_set;
    }
}

KV_API void MACH_convert_char(char *c) { convert_one_char(c); }

KV_API void MACH_convert_chars(int n, char *c)
{
    for (int i = 0; i < n; ++i)
        convert_one_char(c + i);
}

KV_API void MACH_convert_string(char *s)
{
    for (; *s; ++s)
        convert_one_char(s);
}

KV_API void MACH_convert_int(int *i)
{
    if (cs.from.byte_order != cs.to.byte_order)
        reverse(reinterpret_cast<unsigned char *>(i), 4);
}

KV_API void MACH_convert_ints(int n, int *i)
{
    for (int k = 0; k < n; ++k)
        MACH_convert_int(i + k);
}

KV_API void MACH_convert_short(short *s)
{
    if (cs.from.byte_order != cs.to.byte_order)
        reverse(reinterpret_cast<unsigned char *>(s), 2);
}

KV_API void MACH_convert_shorts(int n, short *s)
{
    for (int k = 0; k < n; ++k)
        MACH_convert_short(s + k);
}

KV_API void MACH_convert_float(float *f) { convert_real(reinterpret_cast<unsigned char *>(f), 4); }

KV_API void MACH_convert_floats(int n, float *f)
{
    for (int k = 0; k < n; ++k)
        MACH_convert_float(f + k);
}

KV_API void MACH_convert_double(double *d) { convert_real(reinterpret_cast<unsigned char *>(d), 8); }

KV_API void MACH_convert_doubles(int n, double *d)
{
    for (int k = 0; k < n; ++k)
        MACH_convert_double(d + k);
}

} // extern "C"
