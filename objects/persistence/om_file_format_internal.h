/*
 * Object file format: the codec that the object file writer and reader share.
 *
 * An object file is a header, the class table with its superclass and count tables, the object
 * offset and sub file id tables, the objects' data in label order, the external file table and
 * the trailer of external reference handles. Every multi-byte number written raw is in the
 * writer's byte order, which the header names (this machine writes little-endian); the compact
 * encodings of write flag 0x4 are defined byte by byte, most significant byte first, and do not
 * depend on the machine. There is no padding and no alignment anywhere.
 *
 * This module holds:
 *  - the compact encodings of int32, int16, references and IEEE doubles, as pure functions: an
 *    encoder that always picks the shortest form, the length of a form from its first byte (0
 *    for every first byte that the encoder never produces), and the value of a complete form;
 *  - Encoder and Decoder, which write and read the numbers of the file in the form the flags ask
 *    for (compact or raw, either byte order) through a byte sink or source. The writer's streams
 *    are sinks; the reader's buffered streams are sources that refill their window. A Decoder
 *    never reads past the end of its source: every method answers false when the input ends
 *    first or a first byte is refused, and says why in failure;
 *  - the header, the class and object handles and the external file records, with the checks
 *    of the reader that fix what a writer must produce;
 *  - the read and write callbacks that filing functions use.
 *
 * Names, strings and histories read from a file are taken in chunks as the input delivers
 * them, so that a length in a file can never make the decoder allocate more than the input
 * holds. A form whose first byte is valid but that is longer than needed (which no writer
 * produces) decodes to the value its bytes hold; a 5-byte int32 takes its value from its four
 * bytes whatever its prefix says of the sign.
 */
#ifndef OBJECTS_PERSISTENCE_OM_FILE_FORMAT_INTERNAL_H
#define OBJECTS_PERSISTENCE_OM_FILE_FORMAT_INTERNAL_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <torvo/mach.h>
#include <torvo/om_file.h>

namespace omff {

/* A value of type T in an object slot or a buffer, whatever its alignment. */
template <class T>
T load(const void *address)
{
    T v;
    std::memcpy(&v, address, sizeof v);
    return v;
}
template <class T>
void store(void *address, T v)
{
    std::memcpy(address, &v, sizeof v);
}

/* ---- constants of the format ---------------------------------------------------------------- */

constexpr int32_t kFormatVersion = 7;    /* written without write flag 0x10 */
constexpr int32_t kFormatVersionOld = 6; /* written with write flag 0x10 */
constexpr int32_t kOldestFormat = 2;     /* the reader accepts 2 to 7 */

/* The flag byte of a variable object (flag 2 is never written). */
enum VariableFlag : uint8_t {
    kVariableNull = 0,
    kVariableArray = 1,
    kVariableString = 3, /* 8-bit string: count, then count bytes */
    kVariableUtf8 = 4    /* UTF-8 string: count less one, then that many bytes */
};

/* The kind byte of a handle. */
enum HandleKind : uint8_t {
    kHandleOldClass = 2,     /* read in older files, never written */
    kHandleOldAttribute = 3, /* attribute, under write flag 0x40 */
    kHandleObject = 5,       /* any other object of another file; a class without flag 0x1 */
    kHandleClass = 6,        /* a class, under write flag 0x1 */
    kHandleAttribute = 7     /* an attribute, under write flag 0x1 */
};

constexpr int kMaxCompactBytes = 9; /* the longest compact form (a full double) */

/* ---- compact int32 --------------------------------------------------------------------------- */
/* -1..126: v + 1. 13, 21 and 29-bit two's complement fields after the prefixes 100, 101 and 110
   (the rest of the field in the following bytes); any other value 0xE0 (v >= 0) or 0xFF (v < 0)
   and the four bytes of v. */

inline int put_compact_int32(uint8_t *out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    if (v >= -1 && v <= 126) {
        out[0] = uint8_t(v + 1);
        return 1;
    }
    if (v >= -4096 && v <= 4095) {
        out[0] = uint8_t(0x80 | ((u >> 8) & 0x1F));
        out[1] = uint8_t(u);
        return 2;
    }
    if (v >= -1048576 && v <= 1048575) {
        out[0] = uint8_t(0xA0 | ((u >> 16) & 0x1F));
        out[1] = uint8_t(u >> 8);
        out[2] = uint8_t(u);
        return 3;
    }
    if (v >= -268435456 && v <= 268435455) {
        out[0] = uint8_t(0xC0 | ((u >> 24) & 0x1F));
        out[1] = uint8_t(u >> 16);
        out[2] = uint8_t(u >> 8);
        out[3] = uint8_t(u);
        return 4;
    }
    out[0] = v >= 0 ? 0xE0 : 0xFF;
    out[1] = uint8_t(u >> 24);
    out[2] = uint8_t(u >> 16);
    out[3] = uint8_t(u >> 8);
    out[4] = uint8_t(u);
    return 5;
}

namespace detail {
constexpr std::array<uint8_t, 256> int32_sizes()
{
    std::array<uint8_t, 256> t{};
    for (int f = 0; f < 256; ++f)
        t[size_t(f)] = uint8_t(f < 0x80 ? 1 : f < 0xE0 ? 2 + ((f - 0x80) >> 5) : (f == 0xE0 || f == 0xFF) ? 5 : 0);
    return t;
}
inline constexpr std::array<uint8_t, 256> kInt32Sizes = int32_sizes();
} // namespace detail

/* The length of the form that starts with this byte; 0 for a byte the encoder never writes. */
inline int compact_int32_size(uint8_t first) { return detail::kInt32Sizes[first]; }

/* The value of a complete form (compact_int32_size(b[0]) bytes, not 0). */
inline int32_t compact_int32_value(const uint8_t *b)
{
    const uint32_t f = b[0];
    if (f < 0x80)
        return int32_t(f) - 1;
    switch (f >> 5) {
    case 4: return int32_t(((f & 0x1F) << 8 | b[1]) << 19) >> 19;
    case 5: return int32_t(((f & 0x1F) << 16 | uint32_t(b[1]) << 8 | b[2]) << 11) >> 11;
    case 6: return int32_t(((f & 0x1F) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]) << 3) >> 3;
    default:
        return int32_t(uint32_t(b[1]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 8 | b[4]);
    }
}

/* The same value from p, which has at least 8 readable bytes (the form's and any after them),
   without a branch on the form's length: the first eight bytes as one big-endian word, the
   form's bytes shifted down, the prefix shifted out and the field sign-extended. */
inline int32_t compact_int32_value_wide(const uint8_t *p)
{
    static constexpr uint8_t kRight[6] = {0, 56, 48, 40, 32, 24}; /* by length: the form's bytes */
    static constexpr uint8_t kLeft[6] = {0, 24, 19, 11, 3, 0};    /* 32 less the field's width */
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::little)
        w = __builtin_bswap64(w);
    const int n = compact_int32_size(p[0]);
    const uint32_t x = uint32_t(w >> kRight[n]) << kLeft[n];
    return (int32_t(x) >> kLeft[n]) - int32_t(n == 1);
}

/* ---- compact int16 --------------------------------------------------------------------------- */
/* -1..126: v + 1; -8192..8191: a 14-bit field after the prefix 10; else 0xC0 (v >= 0) or 0xFF
   (v < 0) and both bytes of v. */

inline int put_compact_int16(uint8_t *out, int16_t v)
{
    const uint32_t u = uint16_t(v);
    if (v >= -1 && v <= 126) {
        out[0] = uint8_t(v + 1);
        return 1;
    }
    if (v >= -8192 && v <= 8191) {
        out[0] = uint8_t(0x80 | ((u >> 8) & 0x3F));
        out[1] = uint8_t(u);
        return 2;
    }
    out[0] = v >= 0 ? 0xC0 : 0xFF;
    out[1] = uint8_t(u >> 8);
    out[2] = uint8_t(u);
    return 3;
}

inline int compact_int16_size(uint8_t first)
{
    if (first < 0x80)
        return 1;
    if (first < 0xC0)
        return 2;
    return (first == 0xC0 || first == 0xFF) ? 3 : 0;
}

inline int16_t compact_int16_value(const uint8_t *b)
{
    const uint32_t f = b[0];
    if (f < 0x80)
        return int16_t(int32_t(f) - 1);
    if (f < 0xC0)
        return int16_t(int32_t(((f & 0x3F) << 8 | b[1]) << 18) >> 18);
    return int16_t(uint16_t(uint32_t(b[1]) << 8 | b[2]));
}

/* ---- references ------------------------------------------------------------------------------ */

/* What a pointer or tag value names in a file. A label is an object of this file; a label
   below 0 is never written (a relative form or a raw value can give one in a damaged file, and
   the reader refuses it). An external value is an external reference number. */
enum class RefKind : uint8_t { null, tombstone, label, external };
struct Reference {
    RefKind kind = RefKind::null;
    int64_t value = 0;
    friend bool operator==(const Reference &, const Reference &) = default;
};

/* The compact form from current label c: the relative form (one byte, label - c + 0x40) when
   c - 64 <= label <= c + 63, else the shortest absolute form; external numbers after 0xF0 to
   0xF3; 0xFE the world's tombstone; 0xFF NULL. Labels and external numbers are 0 to 2^32 - 1. */
inline int put_compact_reference(uint8_t *out, Reference r, int64_t c)
{
    const auto put_tail = [out](uint32_t v, int n) {
        for (int i = 1; i <= n; ++i)
            out[i] = uint8_t(v >> (8 * (n - i)));
        return n + 1;
    };
    switch (r.kind) {
    case RefKind::null: out[0] = 0xFF; return 1;
    case RefKind::tombstone: out[0] = 0xFE; return 1;
    case RefKind::label: {
        if (r.value >= c - 64 && r.value <= c + 63) {
            out[0] = uint8_t(r.value - c + 0x40);
            return 1;
        }
        const uint32_t v = uint32_t(r.value);
        if (v < 0x1000) {
            out[0] = uint8_t(0x80 | v >> 8);
            return put_tail(v, 1);
        }
        if (v < 0x100000) {
            out[0] = uint8_t(0x90 | v >> 16);
            return put_tail(v, 2);
        }
        if (v < 0x10000000) {
            out[0] = uint8_t(0xA0 | v >> 24);
            return put_tail(v, 3);
        }
        out[0] = 0xB0;
        return put_tail(v, 4);
    }
    case RefKind::external: {
        const uint32_t x = uint32_t(r.value);
        const int n = x < 0x100 ? 1 : x < 0x10000 ? 2 : x < 0x1000000 ? 3 : 4;
        out[0] = uint8_t(0xF0 + n - 1);
        return put_tail(x, n);
    }
    }
    return 0;
}

inline int compact_reference_size(uint8_t first)
{
    if (first < 0x80)
        return 1;
    if (first < 0xB0)
        return 2 + ((first - 0x80) >> 4);
    if (first == 0xB0)
        return 5;
    if (first >= 0xF0 && first <= 0xF3)
        return 2 + (first - 0xF0);
    return (first == 0xFE || first == 0xFF) ? 1 : 0;
}

inline Reference compact_reference_value(const uint8_t *b, int64_t c)
{
    const uint32_t f = b[0];
    const auto tail = [b](int n, uint32_t v) {
        for (int i = 1; i <= n; ++i)
            v = v << 8 | b[i];
        return int64_t(v);
    };
    if (f < 0x80)
        return {RefKind::label, c - 0x40 + int64_t(f)};
    if (f < 0xB0)
        return {RefKind::label, tail(1 + int((f - 0x80) >> 4), f & 0x0F)};
    if (f == 0xB0)
        return {RefKind::label, tail(4, 0)};
    if (f == 0xFE)
        return {RefKind::tombstone, 0};
    if (f == 0xFF)
        return {RefKind::null, 0};
    return {RefKind::external, tail(int(f - 0xF0) + 1, 0)};
}

/* ---- compact double -------------------------------------------------------------------------- */
/* One byte for +-0, +-1, +-2, +-0.5 and +-0.25 (sign in bit 7, index in the low bits); for a
   biased exponent e from 0x2FE to 0x4FD a 16-bit head {sign, e - 0x2FE in bits 4..12, the top
   four mantissa bits} marked 0x40 followed by b5 and b0 when b1..b5 are equal, else marked 0x20
   followed by b5..b0; any other value 0x60 and all eight bytes, most significant first. */

inline uint64_t double_bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}
inline double bits_double(uint64_t u)
{
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

inline int put_compact_double(uint8_t *out, double d)
{
    const uint64_t u = double_bits(d);
    const uint64_t magnitude = u & ~(uint64_t(1) << 63);
    const uint8_t sign = uint8_t(u >> 63 ? 0x80 : 0);
    /* The constants 0, 1, 2, 0.5, 0.25 in index order. */
    static constexpr uint64_t kConstants[5] = {0, 0x3FF0000000000000ull, 0x4000000000000000ull,
                                               0x3FE0000000000000ull, 0x3FD0000000000000ull};
    for (int i = 0; i < 5; ++i)
        if (magnitude == kConstants[i]) {
            out[0] = uint8_t(sign | i);
            return 1;
        }
    const uint32_t e = uint32_t(magnitude >> 52);
    if (e < 0x2FE || e > 0x4FD) {
        out[0] = 0x60;
        for (int i = 0; i < 8; ++i)
            out[1 + i] = uint8_t(u >> (56 - 8 * i));
        return 9;
    }
    const auto byte = [u](int k) { return uint8_t(u >> (8 * k)); }; /* b0 least significant */
    const uint32_t head = uint32_t(sign) << 8 | (e - 0x2FE) << 4 | (byte(6) & 0x0F);
    const bool repeated = byte(1) == byte(5) && byte(2) == byte(5) && byte(3) == byte(5) &&
                          byte(4) == byte(5);
    out[1] = uint8_t(head);
    out[2] = byte(5);
    if (repeated) {
        out[0] = uint8_t(head >> 8 | 0x40);
        out[3] = byte(0);
        return 4;
    }
    out[0] = uint8_t(head >> 8 | 0x20);
    for (int k = 4; k >= 0; --k)
        out[7 - k] = byte(k);
    return 8;
}

inline int compact_double_size(uint8_t first)
{
    if (first == 0x60)
        return 9;
    switch (first & 0x60) {
    case 0x40: return 4;
    case 0x20: return 8;
    case 0x00: return (first & 0x7F) <= 4 ? 1 : 0;
    default: return 0; /* both marks: only 0x60 itself is a form */
    }
}

inline double compact_double_value(const uint8_t *b)
{
    const uint32_t f = b[0];
    if (f == 0x60) {
        uint64_t u = 0;
        for (int i = 1; i <= 8; ++i)
            u = u << 8 | b[i];
        return bits_double(u);
    }
    if ((f & 0x60) == 0) {
        /* Indexes 5 to 7 are refused forms; they read as 0 should a caller pass one. */
        static constexpr uint64_t kConstants[8] = {0, 0x3FF0000000000000ull, 0x4000000000000000ull,
                                                   0x3FE0000000000000ull, 0x3FD0000000000000ull};
        return bits_double(uint64_t(f >> 7) << 63 | kConstants[f & 0x07]);
    }
    const uint32_t head = (f & 0x9F) << 8 | b[1];
    const uint64_t e = ((head >> 4) & 0x1FF) + 0x2FE;
    uint64_t u = uint64_t(head >> 15) << 63 | e << 52 | uint64_t(head & 0x0F) << 48;
    const uint64_t b5 = b[2];
    if (f & 0x40) {
        u |= b5 << 40 | b5 << 32 | b5 << 24 | b5 << 16 | b5 << 8 | b[3];
    } else {
        u |= b5 << 40 | uint64_t(b[3]) << 32 | uint64_t(b[4]) << 24 | uint64_t(b[5]) << 16 |
             uint64_t(b[6]) << 8 | b[7];
    }
    return bits_double(u);
}

/* ---- byte sinks and sources ------------------------------------------------------------------ */

/* Where an Encoder's bytes go. */
class Sink {
public:
    virtual ~Sink() = default;
    virtual void put(const uint8_t *bytes, size_t n) = 0;
};

/* A sink into memory. */
class VectorSink : public Sink {
public:
    std::vector<uint8_t> bytes;
    void put(const uint8_t *b, size_t n) override { bytes.insert(bytes.end(), b, b + n); }
};

/* Where a Decoder's bytes come from: a window [next, end) of bytes at hand, which refill()
   renews when it runs dry. */
class Source {
public:
    const uint8_t *next = nullptr;
    const uint8_t *end = nullptr;

    virtual ~Source() = default;
    /* Makes at least one more byte available; false at the end of the input. */
    virtual bool refill() { return false; }

    size_t available() const { return size_t(end - next); }
    /* Copies n bytes (to nowhere when dst is null); false when the input ends first, with the
       bytes that were there consumed. */
    bool read(void *dst, size_t n)
    {
        auto *d = static_cast<uint8_t *>(dst);
        while (n > 0) {
            if (next == end && !refill())
                return false;
            size_t k = available() < n ? available() : n;
            if (d) {
                std::memcpy(d, next, k);
                d += k;
            }
            next += k;
            n -= k;
        }
        return true;
    }
};

/* A source over bytes in memory. */
class SpanSource : public Source {
public:
    SpanSource(const uint8_t *bytes, size_t n) : begin_(bytes)
    {
        next = bytes;
        end = bytes + n;
    }
    size_t position() const { return size_t(next - begin_); }
    void seek(size_t position) { next = begin_ + position; }

private:
    const uint8_t *begin_;
};

/* ---- numbers in the form the flags ask for --------------------------------------------------- */

/* How the numbers of a file are written. */
struct Form {
    bool compact = false;         /* write flag 0x4: ints, shorts, references and counts */
    bool compact_doubles = false; /* write flag 0x4 and IEEE doubles (representation byte 5 0) */
    bool big_endian = false;      /* raw numbers most significant byte first */

    /* The form of a file with these write flags and this double format byte. */
    static Form of(int32_t flags, int double_format, bool big_endian)
    {
        const bool c = (flags & OM_write_compact) != 0;
        return {c, c && double_format == 0, big_endian};
    }
};

class Encoder {
public:
    Encoder(Sink &sink, Form form) : sink_(sink), form_(form) {}

    /* The label of the storable object being written (relative references count from it) and
       the object count N (a raw external reference x is written N + x). */
    int64_t current_label = 0;
    int64_t n_objects = 0;

    const Form &form() const { return form_; }
    /* Bytes put so far. */
    uint64_t written() const { return written_; }

    void put_bytes(const void *bytes, size_t n)
    {
        sink_.put(static_cast<const uint8_t *>(bytes), n);
        written_ += n;
    }
    void put_u8(uint8_t v) { put_bytes(&v, 1); }
    void put_raw_i16(int16_t v) { put_raw(uint64_t(uint16_t(v)), 2); }
    void put_raw_i32(int32_t v) { put_raw(uint64_t(uint32_t(v)), 4); }
    void put_raw_f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        put_raw(u, 4);
    }
    void put_raw_f64(double v) { put_raw(double_bits(v), 8); }

    /* Element forms of object data. */
    void put_short(int16_t v)
    {
        if (!form_.compact)
            return put_raw_i16(v);
        uint8_t b[kMaxCompactBytes];
        put_bytes(b, size_t(put_compact_int16(b, v)));
    }
    void put_int(int32_t v)
    {
        if (!form_.compact)
            return put_raw_i32(v);
        uint8_t b[kMaxCompactBytes];
        put_bytes(b, size_t(put_compact_int32(b, v)));
    }
    void put_count(int32_t n) { put_int(n); }
    void put_double(double v)
    {
        if (!form_.compact_doubles)
            return put_raw_f64(v);
        uint8_t b[kMaxCompactBytes];
        put_bytes(b, size_t(put_compact_double(b, v)));
    }
    /* A reference: compact, or int32 -1 NULL, -2 tombstone, the label, N + the external number. */
    void put_reference(Reference r);
    /* A date: its 16-bit year, then month, day, hour, minute and second (7 bytes). */
    void put_date(int16_t year, const uint8_t rest[5])
    {
        put_raw_i16(year);
        put_bytes(rest, 5);
    }
    /* A function value: the length of its registered name (0 for none), then the name. */
    void put_function_name(const char *name);

private:
    void put_raw(uint64_t v, int n)
    {
        uint8_t b[8];
        for (int i = 0; i < n; ++i)
            b[i] = uint8_t(v >> (8 * (form_.big_endian ? n - 1 - i : i)));
        put_bytes(b, size_t(n));
    }

    Sink &sink_;
    Form form_;
    uint64_t written_ = 0;
};

class Decoder {
public:
    enum class Failure : uint8_t {
        none,
        end,        /* the input ended inside a number or a field */
        bad_byte,   /* a compact form's first byte that no writer produces */
        bad_length, /* a negative length or count */
        bad_kind,   /* a handle kind or record version that no writer produces */
    };

    Decoder(Source &source, Form form) : source_(source), form_(form) {}

    int64_t current_label = 0;
    int64_t n_objects = 0;
    Failure failure = Failure::none;

    const Form &form() const { return form_; }
    Source &source() { return source_; }

    bool get_bytes(void *dst, size_t n) { return source_.read(dst, n) || fail(Failure::end); }
    bool get_u8(uint8_t &v)
    {
        if (source_.next != source_.end) {
            v = *source_.next++;
            return true;
        }
        return get_bytes(&v, 1);
    }
    bool get_raw_i16(int16_t &v)
    {
        uint64_t u;
        if (!get_raw(u, 2))
            return false;
        v = int16_t(uint16_t(u));
        return true;
    }
    bool get_raw_i32(int32_t &v)
    {
        uint64_t u;
        if (!get_raw(u, 4))
            return false;
        v = int32_t(uint32_t(u));
        return true;
    }
    bool get_raw_f32(float &v)
    {
        uint64_t u;
        if (!get_raw(u, 4))
            return false;
        const uint32_t w = uint32_t(u);
        std::memcpy(&v, &w, sizeof v);
        return true;
    }
    bool get_raw_f64(double &v)
    {
        uint64_t u;
        if (!get_raw(u, 8))
            return false;
        v = bits_double(u);
        return true;
    }

    bool get_short(int16_t &v)
    {
        if (!form_.compact)
            return get_raw_i16(v);
        const uint8_t *b = form_bytes(compact_int16_size, 3);
        if (!b)
            return false;
        v = compact_int16_value(b);
        return true;
    }
    bool get_int(int32_t &v)
    {
        if (!form_.compact)
            return get_raw_i32(v);
        if (source_.available() >= 8) {
            const int n = compact_int32_size(*source_.next);
            if (n == 0)
                return fail(Failure::bad_byte);
            v = compact_int32_value_wide(source_.next);
            source_.next += n;
            return true;
        }
        const uint8_t *b = form_bytes(compact_int32_size, 5);
        if (!b)
            return false;
        v = compact_int32_value(b);
        return true;
    }
    /* A count or length of a variable object (int32 or compact); a negative one is refused. */
    bool get_count(int32_t &n) { return get_int(n) && (n >= 0 || fail(Failure::bad_length)); }
    bool get_double(double &v)
    {
        if (!form_.compact_doubles)
            return get_raw_f64(v);
        const uint8_t *b = form_bytes(compact_double_size, 9);
        if (!b)
            return false;
        v = compact_double_value(b);
        return true;
    }
    /* A reference; the raw form -1 is NULL, -2 the tombstone, 0 to N-1 a label, N and above
       the external reference (value - N); other negative values come back as labels below 0. */
    bool get_reference(Reference &r)
    {
        if (form_.compact) {
            const uint8_t *b = form_bytes(compact_reference_size, 5);
            if (!b)
                return false;
            r = compact_reference_value(b, current_label);
            return true;
        }
        int32_t v;
        if (!get_raw_i32(v))
            return false;
        if (v == -1)
            r = {RefKind::null, 0};
        else if (v == -2)
            r = {RefKind::tombstone, 0};
        else if (v >= 0 && v >= n_objects)
            r = {RefKind::external, v - n_objects};
        else
            r = {RefKind::label, v};
        return true;
    }
    bool get_date(int16_t &year, uint8_t rest[5]) { return get_raw_i16(year) && get_bytes(rest, 5); }
    /* n bytes into a string, taken in chunks as the input delivers them. */
    bool get_string(std::string &s, int64_t n);
    /* A function value's name: its length (int16, compact under flag 0x4) and the name; "" for
       none. */
    bool get_function_name(std::string &name);

private:
    bool fail(Failure f)
    {
        failure = f;
        return false;
    }
    bool get_raw(uint64_t &v, int n)
    {
        uint8_t b[8];
        if (source_.available() >= size_t(n)) {
            std::memcpy(b, source_.next, size_t(n));
            source_.next += n;
        } else if (!get_bytes(b, size_t(n))) {
            return false;
        }
        uint64_t u = 0;
        if (std::endian::native == std::endian::little && !form_.big_endian) {
            std::memcpy(&u, b, size_t(n)); /* the file's order is the machine's */
            v = u;
            return true;
        }
        for (int i = 0; i < n; ++i)
            u = u << 8 | b[form_.big_endian ? i : n - 1 - i];
        v = u;
        return true;
    }
    /* The bytes of one compact form (in the window when it holds them, else gathered), or null
       with failure set; a refused first byte is left unread. */
    const uint8_t *form_bytes(int (*size_of)(uint8_t), int longest)
    {
        if (source_.available() >= size_t(longest)) {
            const uint8_t *b = source_.next;
            const int n = size_of(b[0]);
            if (n == 0) {
                fail(Failure::bad_byte);
                return nullptr;
            }
            source_.next += n;
            return b;
        }
        return gather(size_of);
    }
    const uint8_t *gather(int (*size_of)(uint8_t));

    Source &source_;
    Form form_;
    uint8_t scratch_[kMaxCompactBytes] = {};
};

/* ---- header ---------------------------------------------------------------------------------- */

struct FileHeader {
    uint8_t representation[4] = {}; /* byte order, float format, double format, character set */
    int32_t version = 0;
    int32_t flags = 0; /* the write flags, 0x10 added when 0x40 is set */
    int32_t save_time = 0;
    std::string machine;
    std::string file_name;
    int32_t n_objects = 0;
    int32_t saved_label = 0;
    int32_t root_label = 0;
    int32_t n_classes = 0;
    /* The four words written -1 and filled at the end (formats 4 and later). */
    int32_t n_external_references = -1;
    int32_t n_external_files = -1;
    int32_t external_file_table_offset = -1;
    int32_t trailer_offset = -1;
    int32_t bad_length = 0; /* after get_header refused a length or count: the value read */

    bool big_endian() const { return representation[0] != 1; }
    Form form() const { return Form::of(flags, representation[2], big_endian()); }
};

/* Byte offsets of the header's own fields. */
constexpr int kHeaderVersionOffset = 7;
constexpr int kHeaderFlagsOffset = 11;
constexpr int kHeaderMachineLengthOffset = 19;

/* The header as this machine writes it: the local representation, version 7 (6 under flag 0x10
   once flag 0x40 has added it), the flags, the machine name, root label 0 and the four words
   -1. */
FileHeader local_header(int32_t flags, int32_t save_time, const char *file_name, int32_t n_objects,
                        int32_t saved_label, int32_t n_classes);
/* Writes the header through the class count; then the four patched words. The header's own
   bytes are always written in the header's byte order, whatever the encoder's form. */
void put_header(Encoder &out, const FileHeader &h);
void put_patched_words(Encoder &out, const FileHeader &h);

/* The lengths the header's names may have. The machine name is one of the names of the
   representation table (this system's is 20 characters), so 255 leaves room for any machine;
   the file name is a path as given to the writer, and no system takes a longer one than 32767
   characters (Windows' extended-length paths; Linux stops at 4096). Either may be empty. */
constexpr int kMaxMachineNameLength = 255;
constexpr int kMaxFileNameLength = 32767;
/* Classes are numbered by int16 in the file (superclasses, subobjects), so a file holds at
   most 32767 (the writer refuses more). */
constexpr int kMaxClassCount = 32767;

enum class HeaderStatus : uint8_t {
    ok,
    not_object_file,         /* the first two bytes are not "OM" */
    old_format,              /* the third byte is not 1 */
    bad_version,             /* a version outside 2 to 7 */
    bad_root_label,          /* the root's label is not 0 */
    truncated,               /* the input ends inside the header */
    bad_machine_name_length, /* outside 0 to kMaxMachineNameLength, in h.bad_length */
    bad_file_name_length,    /* outside 0 to kMaxFileNameLength, in h.bad_length */
    bad_object_count,        /* below 1 (the root object), in h.bad_length */
    bad_class_count,         /* outside 1 to kMaxClassCount, in h.bad_length */
};
/* Reads a header through the class count, its numbers in the byte order it names. Each name
   length and count is checked against its range where it is read, before anything after it. */
HeaderStatus get_header(Source &in, FileHeader &h);
/* Reads the four patched words (the header names the byte order). */
HeaderStatus get_patched_words(Source &in, FileHeader &h);
/* Raises the reader's error for a header that get_header refused: 580062 "File %s is not saved
   by the object manager", 580037 "Can not cope with old file formats" or "Can not cope with file
   format %d", the internal error "root object label wasn't 0 but %d", 580066 "Unexpected end of
   file whilst reading", 580044 "bad machine name length %d", "bad file name length %d", "bad
   object count %d" or "bad class count %d". */
[[noreturn]] void raise_header_error(HeaderStatus status, const char *file_name, const FileHeader &h);

/* ---- handles --------------------------------------------------------------------------------- */

/* The lengths a handle's names may have: a schema name 1 to 18 characters, a class name (or
   an attribute's defining class) and an attribute name 1 to 27. */
constexpr int kMaxSchemaNameLength = 18;
constexpr int kMaxNameLength = 27;

struct FileHandle {
    /* Which name of a handle had a length outside its range. */
    enum class Name : uint8_t { none, schema, class_name, attribute };
    uint8_t kind = 0;
    std::string schema;         /* kinds 2, 3, 6, 7 */
    int32_t schema_version = 0; /* kinds 2, 3, 6, 7 */
    std::string class_name;     /* kinds 2, 3, 6, 7: the class, or the attribute's defining class */
    std::string attribute;      /* kinds 3, 7 */
    int32_t sub_file_id = 0;    /* kinds 5, 6, 7 */
    int32_t file_index = 0;     /* kind 5 */
    int32_t version = 0;        /* kind 5 */
    Name bad_name = Name::none; /* after get_handle refused a name length: the name, */
    int32_t bad_length = 0;     /* and the length read */
};
/* Names carry a raw int16 length; the fixed fields are raw int32, except in kind 5, whose three
   numbers are compact under flag 0x4. */
void put_handle(Encoder &out, const FileHandle &h);
/* The kinds a place of the file allows, one bit (1 << kind) each: any handle (the trailer), or a
   class only (the class table). */
using HandleKinds = uint32_t;
constexpr HandleKinds handle_kind_bit(uint8_t kind) { return kind < 32 ? HandleKinds(1) << kind : 0; }
constexpr HandleKinds kClassHandles = handle_kind_bit(kHandleOldClass) | handle_kind_bit(kHandleClass);
constexpr HandleKinds kAnyHandle = kClassHandles | handle_kind_bit(kHandleOldAttribute) |
                                   handle_kind_bit(kHandleObject) | handle_kind_bit(kHandleAttribute);
/* false with the decoder's failure set: end, bad_length (a name length outside its range, checked
   before the name is read; the name in h.bad_name and the length in h.bad_length) or bad_kind (a
   kind outside allowed, or other than 2, 3, 5, 6, 7; the kind is then in h.kind). The kind is
   checked as soon as its byte is read: a refused kind leaves every byte after it unread. */
bool get_handle(Decoder &in, FileHandle &h, HandleKinds allowed = kAnyHandle);

/* ---- external file records ------------------------------------------------------------------- */

/* The lengths of an external file record. Its file name (a TAG file's name, the name of an
   object file) is 1 to kMaxFileNameLength characters, so the record length L, the name's
   length plus 3 (plus 2 in the oldest form), is 3 to kMaxFileNameLength + 3. A user string is a
   client's note of a file, 0 to kMaxUserStringLength bytes. The history has one entry per save
   of the file: 0 to kMaxHistoryLength, more than a save a minute for two years. */
constexpr int kMaxUserStringLength = 32767;
constexpr int kMaxHistoryLength = 1 << 20;

struct ExternalFile {
    /* Which length of a record lay outside its range. */
    enum class Length : uint8_t { none, record, user, history };
    char data_manager[2] = {};
    std::string name;
    std::string user;
    std::vector<std::pair<int32_t, int32_t>> history; /* save time, magic cookie */
    char version = '2'; /* as read ('1', '2', or 0 for the oldest form); written '2' */
    Length bad = Length::none; /* after get_external_file refused a length: which, */
    int32_t bad_length = 0;    /* and the length read */
};
void put_external_file(Encoder &out, const ExternalFile &f);
/* Reads the three forms: version '2' (data manager, name, user string, history), '1' (no
   history) and the oldest, whose first character is no digit (data manager and name only).
   Each length is checked where it is read, before what it sizes: the record length against
   the range of both forms, then, once the first character tells the form, against its own.
   false with failure end, bad_length (a length outside its range; which one in f.bad and the
   length read in f.bad_length) or bad_kind (a digit other than '1' or '2', in f.version). */
bool get_external_file(Decoder &in, ExternalFile &f);

/* ---- representation conversion of a file being read ----------------------------------------- */

/* The foundation's conversion pair (MACH_set_conversion), set from a file's four representation
   bytes, each sign-extended, to the local representation for the time of one read; end() gives
   back the pair that was in force before. While the file's representation differs, raw reals
   go through MACH_convert_floats and MACH_convert_doubles (another byte order, VAX or IBM-style
   formats) and text through MACH_convert_chars (EBCDIC); numbers the Decoder reads need nothing
   more, as it reads them in the file's byte order. */
class RepresentationConversion {
public:
    /* Sets the pair; true when the file's representation differs from the local one. */
    bool begin(const uint8_t representation[4]);
    /* Gives back the saved pair (nothing when begin was not called). */
    void end();
    bool converting() const { return converting_; }
    /* n raw reals of size bytes (4 or 8), each slot bytes apart, converted in place. */
    void reals(void *first, int64_t n, int size, int slot) const;
    /* n bytes of text converted in place. */
    void chars(void *text, size_t n) const;

private:
    MACH_representation_t saved_from_{}, saved_to_{};
    bool saved_ = false;
    bool converting_ = false;
};

/* ---- filing function callbacks --------------------------------------------------------------- */

/* The write callback: the context is an Encoder; type 2 writes an int16 (compact under flag
   0x4), type 3 an int32; any other type is the internal error "type %d not supported". */
int write_filed_value(void *encoder, int type, const void *value);
/* The read callback: the context is a Decoder; the same types. Input that ends raises 580066
   "Unexpected end of file whilst reading"; a refused compact byte the internal error "bad
   compacted data". */
int read_filed_value(void *decoder, int type, void *destination);

} // namespace omff

#endif
