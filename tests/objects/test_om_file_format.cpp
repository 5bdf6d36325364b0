// Object file format codec: the compact encodings against the format's own examples and the
// vectors of the independent Python model (tests/objects/om_file_oracle.py), shortest forms and
// round trips over the range boundaries, every int16 and 10^6 random doubles, the first bytes
// that decoders refuse, inputs cut short (read through a source that hands out one byte at a
// time, so that no read can go past the end unseen), the header as this machine writes it and
// the reader's header checks, handles, external file records, the filing callbacks, and the
// model's golden object files decoded field by field and rebuilt byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/om.h>
#include <torvo/sys.h>

#include "objects/core/om_error_internal.h"
#include "objects/persistence/om_file_format_internal.h"
#include "tools/kv_test_support.h"

namespace {

using namespace omff;
using Bytes = std::vector<uint8_t>;

// Reads pairs of hex digits, so "807F" gives the two bytes 0x80 and 0x7F. The data files separate
// their fields by blanks and cannot show an empty one, so "-" stands for no bytes at all. Text
// that is not hex makes std::stoul throw, which fails the test.
Bytes hex(const std::string &text)
{
    Bytes b;
    if (text == "-")
        return b;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        b.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    return b;
}

// Strings in the .fields files are spelled as hex too, so that a name holding a blank or no
// characters still reads as one word. "-" comes out as the empty string.
std::string text_of(const std::string &hex_text)
{
    Bytes b = hex(hex_text);
    return std::string(b.begin(), b.end());
}

/* Hands out its bytes one at a time: every form longer than one byte is gathered across
   refills, and the end of the input is met exactly where the bytes end. */
class TrickleSource : public Source {
public:
    // Only a reference to the bytes is kept, so the vector has to outlive the source and must not
    // be resized while a decoder reads from it.
    explicit TrickleSource(const Bytes &bytes) : bytes_(bytes) {}
    bool refill() override
    {
        if (at_ == bytes_.size())
            return false;
        // The window handed to the decoder is exactly one byte wide. A four-byte form therefore
        // needs four refills, and a decoder that looked past end would step out of the window it
        // was given.
        next = &bytes_[at_++];
        end = next + 1;
        return true;
    }
    bool exhausted() const { return at_ == bytes_.size() && next == end; }

private:
    const Bytes &bytes_;
    size_t at_ = 0;
};

/* An exact-size heap copy, so that a read past its end is an AddressSanitizer report. */
struct Exact {
    // size stays 0 for an empty vector although one byte is allocated, so sources built on it
    // still see an empty input.
    explicit Exact(const Bytes &b) : data(new uint8_t[b.size() ? b.size() : 1]), size(b.size())
    {
        // data() of an empty vector may be null, and memcpy must not be given a null pointer even
        // for a length of 0.
        if (!b.empty())
            std::memcpy(data.get(), b.data(), b.size());
    }
    std::unique_ptr<uint8_t[]> data;
    size_t size;
};

// put writes the form into the buffer and returns its length. The call is an argument of the Bytes
// constructor, so it has finished before the range is copied. The function pointer fixes the value
// type to int32_t, which is why the int16, reference and double helpers below repeat the two
// lines.
Bytes encoded(int (*put)(uint8_t *, int32_t), int32_t v)
{
    uint8_t b[kMaxCompactBytes];
    return Bytes(b, b + put(b, v));
}
Bytes enc32(int32_t v) { return encoded(put_compact_int32, v); }
Bytes enc16(int16_t v)
{
    uint8_t b[kMaxCompactBytes];
    return Bytes(b, b + put_compact_int16(b, v));
}
Bytes encref(Reference r, int64_t c)
{
    uint8_t b[kMaxCompactBytes];
    return Bytes(b, b + put_compact_reference(b, r, c));
}
// Takes the bit pattern and not a double, so that NaN payloads and the sign of zero can be named
// exactly and compared as integers.
Bytes encdbl(uint64_t bits)
{
    uint8_t b[kMaxCompactBytes];
    return Bytes(b, b + put_compact_double(b, bits_double(bits)));
}

// Tests deriving from this fixture can raise errors and compare their texts, which needs the
// basics set up first and the object manager's range of texts registered.
class OmFileFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        // gtest calls SetUp before each test, but a static local is initialized once in a process,
        // so the table is registered a single time however many tests run.
        static bool texts = (OM__init_error_table(), true);
        (void)texts;
    }
};

// ---- the format's own examples ----------------------------------------------------------------

TEST_F(OmFileFormat, ExamplesOfTheFormat)
{
    struct Int {
        int32_t v;
        Bytes b;
    };
    // One byte holds v + 1, so -1 is 0x00 and 126 is 0x7F. The two-byte form is 0x8000 plus the
    // low 13 bits: 127 gives 0x807F, and -2, whose low 13 bits are 0x1FFE, gives 0x9FFE. 4096 no
    // longer fits 13 signed bits and moves to three bytes. INT32_MIN needs the marker 0xFF and the
    // whole word.
    for (const Int &c : std::vector<Int>{{-1, {0x00}},
                                         {126, {0x7F}},
                                         {127, {0x80, 0x7F}},
                                         {-2, {0x9F, 0xFE}},
                                         {4096, {0xA0, 0x10, 0x00}},
                                         {INT32_MIN, {0xFF, 0x80, 0x00, 0x00, 0x00}}}) {
        EXPECT_EQ(enc32(c.v), c.b) << c.v;
        EXPECT_EQ(compact_int32_value(c.b.data()), c.v);
    }
    // The int16 form has its own ranges: two bytes carry 14 signed bits, up to 8191 (0x1FFF,
    // written 0x9FFF), where the int32 form stops at 4095. In three bytes the sign fills the low
    // bits of the first byte: -8193 is 0xDFFF and becomes FF DF FF, while 8192 becomes C0 20 00.
    for (const Int &c : std::vector<Int>{{8191, {0x9F, 0xFF}}, {8192, {0xC0, 0x20, 0x00}}, {-8193, {0xFF, 0xDF, 0xFF}}}) {
        EXPECT_EQ(enc16(int16_t(c.v)), c.b) << c.v;
        EXPECT_EQ(compact_int16_value(c.b.data()), c.v);
    }
    // References from the object with label 100.
    struct Ref {
        Reference r;
        Bytes b;
    };
    // A near label is stored as its distance from the current one plus 64: 36 - 100 + 64 is 0 and
    // 163 - 100 + 64 is 127, the two ends of the window. 164 is one too far and is written as the
    // absolute label, 0x8000 + 0xA4.
    for (const Ref &c : std::vector<Ref>{{{RefKind::label, 36}, {0x00}},
                                         {{RefKind::label, 163}, {0x7F}},
                                         {{RefKind::label, 164}, {0x80, 0xA4}},
                                         {{RefKind::label, 0}, {0x80, 0x00}},
                                         {{RefKind::null, 0}, {0xFF}}}) {
        EXPECT_EQ(encref(c.r, 100), c.b) << c.r.value;
        EXPECT_EQ(compact_reference_value(c.b.data(), 100), c.r);
    }
    struct Dbl {
        double v;
        Bytes b;
    };
    // 0.1 is 0x3FB999999999999A. Its five middle bytes are all 0x99, so one of them is kept, with
    // the last byte 0x9A behind it; the leading 0x3FB9 is written as 0x4FD9, which is 0x1020 more.
    // 3.0 and -3.5 follow the same rule from 0x4008 and 0xC00C. 1.0 and -0.25 are constants of one
    // byte, with 0x80 added for the sign.
    for (const Dbl &c : std::vector<Dbl>{{1.0, {0x01}},
                                         {-0.25, {0x84}},
                                         {3.0, {0x50, 0x28, 0x00, 0x00}},
                                         {-3.5, {0xD0, 0x2C, 0x00, 0x00}},
                                         {0.1, {0x4F, 0xD9, 0x99, 0x9A}}}) {
        EXPECT_EQ(encdbl(double_bits(c.v)), c.b) << c.v;
        EXPECT_EQ(double_bits(compact_double_value(c.b.data())), double_bits(c.v));
    }
    Bytes big = encdbl(double_bits(1e300)); // exponent above 0x4FD
    ASSERT_EQ(big.size(), 9u);
    EXPECT_EQ(big[0], 0x60);
    EXPECT_EQ(big[1], 0x7E);
}

// ---- the model's vectors ----------------------------------------------------------------------

struct Vectors {
    // int16 values are held as int32_t as well, so that both lists share one type; they are
    // narrowed again where they are encoded.
    std::vector<std::pair<int32_t, Bytes>> int32s, int16s;
    struct Ref {
        int64_t current;
        Reference r;
        Bytes b;
    };
    std::vector<Ref> refs;
    std::vector<std::pair<uint64_t, Bytes>> doubles;
    std::map<std::string, Bytes> first; // 256-bit maps
};

// The file is parsed on the first call and kept for the tests that follow. A file that cannot be
// opened leaves the lists empty, which the size checks of TheModelsVectorsEncodeAndDecodeAlike
// report.
const Vectors &vectors()
{
    static Vectors v = [] {
        Vectors v;
        std::ifstream in(KV_TEST_DATA_DIR "/om_compact_vectors.txt");
        std::string line;
        while (std::getline(in, line)) {
            // Each line starts with the name of its form, and the rest is read according to that.
            // Lines that begin with another word are passed over.
            std::istringstream s(line);
            std::string form;
            s >> form;
            if (form == "int32" || form == "int16") {
                int64_t value;
                std::string b;
                s >> value >> b;
                (form == "int32" ? v.int32s : v.int16s).emplace_back(int32_t(value), hex(b));
            } else if (form == "ref") {
                int64_t c, value;
                std::string kind, b;
                s >> c >> kind >> value >> b;
                // The model spells kinds as "label", "ext" and "null"; whatever else stands there
                // is taken as a tombstone.
                RefKind k = kind == "label" ? RefKind::label : kind == "ext" ? RefKind::external
                            : kind == "null"  ? RefKind::null
                                              : RefKind::tombstone;
                v.refs.push_back({c, {k, value}, hex(b)});
            } else if (form == "double") {
                std::string bits, b;
                s >> bits >> b;
                // The double is given as its 64 bits in hex, since a decimal text could not carry
                // a NaN payload.
                v.doubles.emplace_back(std::stoull(bits, nullptr, 16), hex(b));
            } else if (form == "first") {
                std::string which, map;
                s >> which >> map;
                v.first[which] = hex(map);
            }
        }
        return v;
    }();
    return v;
}

TEST_F(OmFileFormat, TheModelsVectorsEncodeAndDecodeAlike)
{
    const Vectors &v = vectors();
    // The lower bounds keep the loops below from passing on an empty or shortened vector file.
    ASSERT_GT(v.int32s.size(), 1000u);
    ASSERT_GT(v.int16s.size(), 300u);
    ASSERT_GT(v.refs.size(), 100u);
    ASSERT_GT(v.doubles.size(), 800u);
    for (const auto &[value, b] : v.int32s) {
        EXPECT_EQ(enc32(value), b) << value;
        // The length is told from the first byte alone, which is how a reader knows how much to
        // gather before it decodes. A wrong length ends the test here, before the value is decoded
        // from those bytes.
        ASSERT_EQ(compact_int32_size(b[0]), int(b.size())) << value;
        EXPECT_EQ(compact_int32_value(b.data()), value);
        for (uint8_t after : {0x00, 0xA5, 0xFF}) { // the wide read takes whatever follows
            Bytes padded = b;
            // The eight extra bytes belong to the vector, so a load wider than the form stays
            // inside its memory. Three different fillers show that none of those bits reach the
            // value.
            padded.resize(b.size() + 8, after);
            EXPECT_EQ(compact_int32_value_wide(padded.data()), value) << int(after);
        }
    }
    for (const auto &[value, b] : v.int16s) {
        EXPECT_EQ(enc16(int16_t(value)), b) << value;
        ASSERT_EQ(compact_int16_size(b[0]), int(b.size())) << value;
        EXPECT_EQ(compact_int16_value(b.data()), value);
    }
    for (const auto &c : v.refs) {
        // A reference can only be encoded or decoded together with the label of the object it is
        // written from, so each vector carries its own current label.
        EXPECT_EQ(encref(c.r, c.current), c.b) << c.current << " " << c.r.value;
        ASSERT_EQ(compact_reference_size(c.b[0]), int(c.b.size()));
        EXPECT_EQ(compact_reference_value(c.b.data(), c.current), c.r) << c.current << " " << c.r.value;
    }
    for (const auto &[bits, b] : v.doubles) {
        EXPECT_EQ(encdbl(bits), b) << std::hex << bits;
        ASSERT_EQ(compact_double_size(b[0]), int(b.size())) << std::hex << bits;
        EXPECT_EQ(double_bits(compact_double_value(b.data())), bits) << std::hex << bits;
    }
}

TEST_F(OmFileFormat, DecodersRefuseEveryFirstByteTheWriterNeverProduces)
{
    const Vectors &v = vectors();
    // The size functions share one signature and one convention, 0 for a byte that starts no form,
    // so a single loop can hold all four against the model's maps.
    const std::pair<const char *, int (*)(uint8_t)> forms[] = {
        {"int32", compact_int32_size},
        {"int16", compact_int16_size},
        {"ref", compact_reference_size},
        {"double", compact_double_size}};
    for (const auto &[name, size_of] : forms) {
        const Bytes &map = v.first.at(name);
        ASSERT_EQ(map.size(), 32u);
        int refused = 0;
        for (int b = 0; b < 256; ++b) {
            // Bit b % 8 of byte b / 8, counted from the lowest bit. For 0xE5, which is 229, that
            // is bit 5 of byte 28.
            bool produced = (map[b / 8] >> (b % 8)) & 1;
            EXPECT_EQ(size_of(uint8_t(b)) != 0, produced) << name << " first byte " << b;
            refused += !produced;
        }
        // A map with all bits set would make the comparison above pass without a single refusal
        // being tried.
        EXPECT_GT(refused, 0) << name;
    }
    // Through a Decoder: a refused byte is a failure of its own, with nothing read beyond it.
    const Bytes refused_int{0xE5, 1, 2, 3, 4, 5, 6, 7, 8};
    SpanSource s(refused_int.data(), refused_int.size());
    // The three values of the form switch on compact numbers, compact doubles and big-endian
    // order. The same byte 0xE5 would be plain data to a decoder of raw numbers.
    Decoder d(s, Form{true, true, false});
    int32_t i;
    EXPECT_FALSE(d.get_int(i));
    EXPECT_EQ(d.failure, Decoder::Failure::bad_byte);
    EXPECT_EQ(s.position(), 0u); // the refused byte is left unread
    const Bytes refused_double{0x07};
    TrickleSource t(refused_double);
    Decoder dd(t, Form{true, true, false});
    double x;
    EXPECT_FALSE(dd.get_double(x));
    EXPECT_EQ(dd.failure, Decoder::Failure::bad_byte);
    // The failure does not stop the decoder for good, and the refused byte was not consumed, so
    // the next read still gets 0x07. The trickle shows that this holds on the gathering path as
    // well.
    uint8_t again = 0;
    EXPECT_TRUE(dd.get_u8(again));
    EXPECT_EQ(again, 0x07);
}

// ---- shortest forms and round trips -----------------------------------------------------------

/* The length of the shortest form that holds v, from the ranges of the format. */
int shortest_int32(int64_t v)
{
    // One byte stores v + 1 in seven bits, which gives the lopsided range from -1 to 126.
    if (v >= -1 && v <= 126)
        return 1;
    // A form of n bytes has 8n - 3 bits for the value, so it reaches from -2^(8n-4) up to 2^(8n-4)
    // - 1. For n = 2 half is 4096: 4095 takes two bytes and 4096 takes three.
    for (int n = 2; n <= 4; ++n) {
        int64_t half = int64_t(1) << (8 * n - 4); // fields of 13, 21 and 29 bits
        if (v >= -half && v < half)
            return n;
    }
    return 5;
}

TEST_F(OmFileFormat, Int32RoundTripsAroundEveryRangeBoundaryInTheShortestForm)
{
    const int64_t edges[] = {-1, 127, -4096, 4096, -1048576, 1048576, -268435456, 268435456, INT32_MIN, INT32_MAX, 0};
    // The values are counted in 64 bits because the loop runs 300 beyond INT32_MIN and INT32_MAX;
    // with int32_t the counter would overflow before the range check could skip them.
    for (int64_t edge : edges)
        for (int64_t v = edge - 300; v <= edge + 300; ++v) {
            if (v < INT32_MIN || v > INT32_MAX)
                continue;
            Bytes b = enc32(int32_t(v));
            ASSERT_EQ(int(b.size()), shortest_int32(v)) << v;
            ASSERT_EQ(compact_int32_size(b[0]), int(b.size())) << v;
            ASSERT_EQ(compact_int32_value(b.data()), v);
            // The wide read may load more than the form itself, so the vector is lengthened before
            // it is called.
            b.resize(b.size() + 8, 0xEE);
            ASSERT_EQ(compact_int32_value_wide(b.data()), v);
        }
}

TEST_F(OmFileFormat, EveryInt16RoundTripsInTheShortestForm)
{
    for (int v = -32768; v <= 32767; ++v) {
        Bytes b = enc16(int16_t(v));
        // Two bytes hold 14 signed bits here, hence -8192 to 8191. Any other int16 fits the
        // three-byte form, so there is no fourth case.
        int expect = (v >= -1 && v <= 126) ? 1 : (v >= -8192 && v <= 8191) ? 2 : 3;
        ASSERT_EQ(int(b.size()), expect) << v;
        ASSERT_EQ(compact_int16_size(b[0]), expect) << v;
        ASSERT_EQ(compact_int16_value(b.data()), v);
    }
}

TEST_F(OmFileFormat, ReferencesTakeTheRelativeFormWithinTheWindowElseTheShortestAbsolute)
{
    // The current labels include ones so low or so high that part of the relative window lies
    // outside the valid labels, as well as ones next to the limits of the absolute forms.
    const int64_t currents[] = {0, 1, 64, 100, 5000, 0xFFFFF, 0x7FFFFFFF};
    const int64_t labels[] = {0, 1, 0xFFF, 0x1000, 0xFFFFF, 0x100000, 0xFFFFFFF, 0x10000000, 0x7FFFFFFF};
    for (int64_t c : currents) {
        std::vector<int64_t> all(std::begin(labels), std::end(labels));
        for (int64_t d = -70; d <= 70; ++d)
            all.push_back(c + d);
        for (int64_t label : all) {
            // c + d leaves the range of labels at both ends: 0 - 70 is negative, and 0x7FFFFFFF +
            // 70 no longer fits 31 bits.
            if (label < 0 || label > 0x7FFFFFFF)
                continue;
            Bytes b = encref({RefKind::label, label}, c);
            // The window is not symmetric, 64 down but 63 up, because the distance plus 64 has to
            // fit in seven bits. From label 5000 that covers 4936 to 5063. Outside it the absolute
            // forms hold 12, 20 and 28 bits of label, and the five-byte form takes the rest.
            const bool relative = label >= c - 64 && label <= c + 63;
            const int expect = relative ? 1 : label < 0x1000 ? 2 : label < 0x100000 ? 3 : label < 0x10000000 ? 4 : 5;
            ASSERT_EQ(int(b.size()), expect) << c << " " << label;
            // The top bit of the first byte alone separates the relative form from the absolute
            // ones.
            ASSERT_EQ(b[0] < 0x80, relative);
            ASSERT_EQ(compact_reference_value(b.data(), c), (Reference{RefKind::label, label}));
        }
    }
    // External numbers have no relative form. A leading byte is followed by as many bytes as the
    // number needs, so 0xFF takes two bytes in all and 0x100 takes three. The current label 7 is
    // passed but has no influence.
    for (int64_t x : {0LL, 0xFFLL, 0x100LL, 0xFFFFLL, 0x10000LL, 0xFFFFFFLL, 0x1000000LL, 0xFFFFFFFFLL}) {
        Bytes b = encref({RefKind::external, x}, 7);
        ASSERT_EQ(int(b.size()), x < 0x100 ? 2 : x < 0x10000 ? 3 : x < 0x1000000 ? 4 : 5);
        ASSERT_EQ(compact_reference_value(b.data(), 7), (Reference{RefKind::external, x}));
    }
    EXPECT_EQ(encref({RefKind::tombstone, 0}, 7), Bytes{0xFE});
    // A relative form near label 0 can name a label below 0; the decoder says so as it is.
    EXPECT_EQ(compact_reference_value(Bytes{0x00}.data(), 10), (Reference{RefKind::label, -54}));
}

TEST_F(OmFileFormat, AMillionRandomDoublesAndTheSpecialOnesComeBackBitForBit)
{
    std::vector<uint64_t> special = {
        0, uint64_t(1) << 63,                                        // +-0
        0x7FF0000000000000, 0xFFF0000000000000,                      // infinities
        0x7FF8000000000000, 0x7FF0000000000001, 0xFFFFFFFFFFFFFFFF,  // NaNs with payloads
        1, 0x000FFFFFFFFFFFFF, 0x800FFFFFFFFFFFFF,                   // denormals
        0x0010000000000000, 0x7FEFFFFFFFFFFFFF,                      // extreme normals
        0x2FD5555555555555, 0x2FE5555555555555, 0x4FD5555555555555, 0x4FE5555555555555};
    // A fixed seed gives the same million patterns on each run, so a failing value can be met
    // again.
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 1000000; ++i) {
        uint64_t bits = rng();
        // Keeps the sign and the fraction and sets an exponent from 0x2FE to 0x4FD, the span of
        // the short forms. Left to chance, only a quarter of the random exponents would fall
        // there.
        if (i % 4 == 1) // a middle exponent, so that the 4 and 8-byte forms are well covered
            bits = (bits & 0x800FFFFFFFFFFFFF) | (uint64_t(0x2FE + (bits >> 20) % 0x200) << 52);
        // The byte at bits 8 to 15 is multiplied into five copies, so 0x99 becomes 0x9999999999 in
        // bits 8 to 47. The two leading bytes stay as they are, and i % 8 == 1 implies i % 4 == 1,
        // so the exponent set above survives and these 125000 values suit the four-byte form.
        if (i % 8 == 1) // and five equal middle bytes
            bits = (bits & 0xFFFF0000000000FF) | (((bits >> 8) & 0xFF) * 0x0101010101ull) << 8;
        special.push_back(bits);
    }
    // Indexed by the length of the encoding, of which nine bytes is the longest.
    int forms[10] = {};
    for (uint64_t bits : special) {
        Bytes b = encdbl(bits);
        const uint64_t magnitude = bits & 0x7FFFFFFFFFFFFFFF;
        const uint64_t e = magnitude >> 52;
        // The sign is masked off first, so 0, 1, 2, 0.5 and 0.25 take one byte with either sign,
        // -0 included.
        const bool constant = magnitude == 0 || magnitude == 0x3FF0000000000000 ||
                              magnitude == 0x4000000000000000 || magnitude == 0x3FE0000000000000 ||
                              magnitude == 0x3FD0000000000000;
        const uint64_t middle = (bits >> 8) & 0xFFFFFFFFFF;
        const bool repeated = middle == (middle & 0xFF) * 0x0101010101ull;
        // The order of the questions matters. Zero has exponent 0 and would count as nine bytes if
        // the constants were not asked first. Infinity has five equal middle bytes, yet its
        // exponent 0x7FF is outside the window, so it takes nine bytes and not four.
        const int expect = constant ? 1 : (e < 0x2FE || e > 0x4FD) ? 9 : repeated ? 4 : 8;
        ASSERT_EQ(int(b.size()), expect) << std::hex << bits;
        ASSERT_EQ(compact_double_size(b[0]), expect) << std::hex << bits;
        ASSERT_EQ(double_bits(compact_double_value(b.data())), bits) << std::hex << bits;
        ++forms[b.size()];
    }
    // The counts prove that each length was really met. Random bits hardly ever hit one of the
    // constants, but the two zeros at the head of the list secure the first check.
    EXPECT_GT(forms[1], 0);
    EXPECT_GT(forms[4], 100000);
    EXPECT_GT(forms[8], 100000);
    EXPECT_GT(forms[9], 100000);
}

// ---- cut short --------------------------------------------------------------------------------

TEST_F(OmFileFormat, InputCutShortIsTheEndNeverAReadBeyondIt)
{
    // Every vector, decoded through a Decoder from each of its proper prefixes: an exact-size
    // buffer (the window path) and a trickle (the gathering path).
    const Vectors &v = vectors();
    // The decode callback returns true only if it got the expected value, so success at the full
    // length also checks the result. An ASSERT in here leaves the lambda and not the whole test,
    // so the remaining vectors are still tried.
    auto check = [](const Bytes &b, auto decode) {
        // The run includes the full length, which must succeed, and the cut at 0, where even the
        // first byte is missing.
        for (size_t cut = 0; cut <= b.size(); ++cut) {
            Bytes part(b.begin(), b.begin() + long(cut));
            Exact exact(part);
            SpanSource s(exact.data.get(), exact.size);
            TrickleSource t(part);
            for (Source *src : {static_cast<Source *>(&s), static_cast<Source *>(&t)}) {
                Decoder d(*src, Form{true, true, false});
                // Has to be the label the references below are encoded from; other forms do not
                // depend on it.
                d.current_label = 1000;
                bool ok = decode(d);
                ASSERT_EQ(ok, cut == b.size()) << cut;
                if (!ok) {
                    // Bytes that run out are told apart from bytes that are wrong: a first byte
                    // whose form is incomplete must not be reported as bad_byte.
                    ASSERT_EQ(d.failure, Decoder::Failure::end);
                }
                // Holds after failure too: the bytes of an incomplete form are used up and not
                // left for a later read.
                ASSERT_EQ(src->available(), 0u);
            }
        }
    };
    // Only one vector in seven is taken, since each is decoded once per cut and per source.
    for (size_t i = 0; i < v.int32s.size(); i += 7) {
        const auto &[value, b] = v.int32s[i];
        check(b, [&](Decoder &d) { int32_t x; return d.get_int(x) && x == value; });
    }
    for (const auto &[value, b] : v.int16s)
        check(b, [&](Decoder &d) { int16_t x; return d.get_short(x) && x == value; });
    for (const auto &c : v.refs) {
        // The model's bytes belong to many current labels, so the reference is encoded anew from
        // label 1000, the one the decoder is given in check.
        Bytes b = encref(c.r, 1000);
        check(b, [&](Decoder &d) { Reference r; return d.get_reference(r) && r == c.r; });
    }
    for (size_t i = 0; i < v.doubles.size(); i += 5) {
        const auto &[bits, b] = v.doubles[i];
        check(b, [&](Decoder &d) { double x; return d.get_double(x) && double_bits(x) == bits; });
    }
}

// ---- raw forms, counts, strings ---------------------------------------------------------------

TEST_F(OmFileFormat, RawNumbersFollowTheFilesByteOrder)
{
    for (bool big : {false, true}) {
        VectorSink sink;
        Encoder e(sink, Form{false, false, big});
        // A raw reference is a single int32 in which labels lie below the number of objects and
        // external references start at it. With 10 objects, external 3 is written as 13. Encoder
        // and decoder therefore need the same count before the first reference passes through.
        e.n_objects = 10;
        e.put_short(-2);
        e.put_int(0x01020304);
        e.put_double(1.0);
        e.put_raw_f32(1.5f);
        e.put_reference({RefKind::external, 3});
        e.put_reference({RefKind::tombstone, 0});
        // Only the year is a number with a byte order; these five bytes are written as they stand
        // in both files.
        const uint8_t date[5] = {0, 31, 23, 59, 58};
        e.put_date(2024, date);
        Bytes want = big ? Bytes{0xFF, 0xFE, 1, 2, 3, 4, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x3F, 0xC0, 0, 0,
                                 0, 0, 0, 13, 0xFF, 0xFF, 0xFF, 0xFE, 0x07, 0xE8, 0, 31, 23, 59, 58}
                         : Bytes{0xFE, 0xFF, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0xC0, 0x3F,
                                 13, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xE8, 0x07, 0, 31, 23, 59, 58};
        EXPECT_EQ(sink.bytes, want) << big;
        EXPECT_EQ(e.written(), want.size());

        SpanSource s(want.data(), want.size());
        Decoder d(s, Form{false, false, big});
        d.n_objects = 10;
        int16_t h;
        int32_t i;
        double x;
        float f;
        Reference r1, r2;
        int16_t year;
        uint8_t rest[5];
        ASSERT_TRUE(d.get_short(h) && d.get_int(i) && d.get_double(x) && d.get_raw_f32(f) &&
                    d.get_reference(r1) && d.get_reference(r2) && d.get_date(year, rest));
        EXPECT_EQ(h, -2);
        EXPECT_EQ(i, 0x01020304);
        EXPECT_EQ(x, 1.0);
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(r1, (Reference{RefKind::external, 3}));
        EXPECT_EQ(r2, (Reference{RefKind::tombstone, 0}));
        EXPECT_EQ(year, 2024);
        EXPECT_EQ(std::memcmp(rest, date, 5), 0);
    }
    // Raw reference values: -1, -2, labels below N, N + x; other negatives are labels below 0.
    const struct {
        int32_t raw;
        Reference r;
    } raw[] = {{-1, {RefKind::null, 0}}, {-2, {RefKind::tombstone, 0}}, {0, {RefKind::label, 0}},
               {9, {RefKind::label, 9}}, {10, {RefKind::external, 0}}, {-7, {RefKind::label, -7}}};
    for (const auto &c : raw) {
        Bytes b{uint8_t(c.raw), uint8_t(c.raw >> 8), uint8_t(c.raw >> 16), uint8_t(c.raw >> 24)};
        SpanSource s(b.data(), b.size());
        Decoder d(s, Form{});
        // With ten objects 9 is the last label and 10 is external reference 0, so the table tests
        // both sides of the border.
        d.n_objects = 10;
        Reference r;
        ASSERT_TRUE(d.get_reference(r));
        EXPECT_EQ(r, c.r) << c.raw;
    }
}

TEST_F(OmFileFormat, CompactDoublesOnlyWithIeeeDoubles)
{
    // The second argument is 0 for IEEE doubles. With 1 the numbers are still compact but doubles
    // are not, because the compact double is built on the IEEE bit layout.
    EXPECT_TRUE(Form::of(OM_write_compact, 0, false).compact_doubles);
    EXPECT_FALSE(Form::of(OM_write_compact, 1, false).compact_doubles);
    EXPECT_TRUE(Form::of(OM_write_compact, 1, false).compact);
    EXPECT_FALSE(Form::of(0x1 | 0x20, 0, false).compact);
    VectorSink sink;
    Encoder e(sink, Form::of(OM_write_compact, 1, false));
    e.put_double(1.0);
    e.put_int(5);
    // 1.0 stands in its eight raw bytes, lowest first, while 5 is compact and takes the single
    // byte 5 + 1.
    EXPECT_EQ(sink.bytes, (Bytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 6}));
}

TEST_F(OmFileFormat, CountsAndNamesAreCheckedBeforeUse)
{
    // A negative count, a function name of negative length.
    for (bool compact : {false, true}) {
        VectorSink sink;
        Encoder e(sink, Form{compact, compact, false});
        // The two negative numbers stand where the decoder below reads a count and then the length
        // of a function name.
        e.put_int(-5);
        e.put_short(-3);
        SpanSource s(sink.bytes.data(), sink.bytes.size());
        Decoder d(s, Form{compact, compact, false});
        int32_t n;
        EXPECT_FALSE(d.get_count(n));
        EXPECT_EQ(d.failure, Decoder::Failure::bad_length);
        std::string name;
        EXPECT_FALSE(d.get_function_name(name));
        EXPECT_EQ(d.failure, Decoder::Failure::bad_length);
    }
    // A string longer than the input: nothing beyond what the input holds is kept.
    Bytes b(70000, 'x');
    Exact exact(b);
    SpanSource s(exact.data.get(), exact.size);
    Decoder d(s, Form{});
    std::string text;
    // The length is an int64_t, so 2^31 reaches the decoder as a positive number. The call must
    // fail at the end of the input without keeping more than the 70000 bytes that are there.
    EXPECT_FALSE(d.get_string(text, int64_t(1) << 31));
    EXPECT_EQ(d.failure, Decoder::Failure::end);
    EXPECT_LE(text.size(), b.size());
    SpanSource again(exact.data.get(), exact.size);
    Decoder d2(again, Form{});
    ASSERT_TRUE(d2.get_string(text, 70000));
    EXPECT_EQ(text, std::string(70000, 'x'));
    // A function value round trip, compact and raw.
    for (bool compact : {false, true}) {
        VectorSink sink;
        Encoder e(sink, Form{compact, false, false});
        e.put_function_name("OM_hash_identity");
        e.put_function_name(nullptr);
        // Each name is preceded by a short length, one byte if compact and two if raw, and
        // "OM_hash_identity" has 16 characters. A null name is written as its length alone.
        EXPECT_EQ(sink.bytes.size(), (compact ? 1u : 2u) * 2 + 16);
        SpanSource src(sink.bytes.data(), sink.bytes.size());
        Decoder dd(src, Form{compact, false, false});
        // none starts with content, so the check for an empty result also shows that the decoder
        // clears the string.
        std::string a, none = "x";
        ASSERT_TRUE(dd.get_function_name(a) && dd.get_function_name(none));
        EXPECT_EQ(a, "OM_hash_identity");
        EXPECT_EQ(none, "");
    }
}

// ---- the header -------------------------------------------------------------------------------

Bytes le32(int32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

TEST_F(OmFileFormat, TheHeaderAsThisMachineWritesIt)
{
    struct Case {
        int32_t flags, version, written_flags;
    };
    // Flag 0x10 goes with format version 6, the case without it with version 7. Flag 0x40 brings
    // 0x10 along, so 0x40 is written as 0x50 and 0x41 as 0x51, both under version 6.
    for (const Case &c : {Case{0x5, 7, 0x5}, Case{0x10, 6, 0x10}, Case{0x40, 6, 0x50}, Case{0x41, 6, 0x51}}) {
        FileHeader h = local_header(c.flags, 1234567, "a.om", 9, 4, 3);
        VectorSink sink;
        // The encoder is deliberately a compact one: the expected bytes below are plain four-byte
        // words, so the header must not follow the compact setting.
        Encoder e(sink, Form{true, true, false});
        put_header(e, h);
        // These four words come right behind the header and still hold -1 here. They are separate
        // from put_header so that they can be written again once their values are known.
        put_patched_words(e, h);
        Bytes want{'O', 'M', 0x01, 1, 0, 0, 0};
        auto add = [&want](const Bytes &b) { want.insert(want.end(), b.begin(), b.end()); };
        add(le32(c.version));
        add(le32(c.written_flags));
        add(le32(1234567));
        add(le32(20));
        for (char ch : std::string("Intel x86/Windows NT"))
            want.push_back(uint8_t(ch));
        add(le32(4));
        add({'a', '.', 'o', 'm'});
        // Objects, saved label, root label and classes, then the four patched words. The root
        // label is not an argument of local_header; it is 0.
        for (int32_t v : {9, 4, 0, 3, -1, -1, -1, -1})
            add(le32(v));
        EXPECT_EQ(sink.bytes, want) << c.flags;
        ASSERT_EQ(want.size(), size_t(kHeaderMachineLengthOffset + 4 + 20 + 4 + 4 + 8 * 4));

        FileHeader back;
        SpanSource s(sink.bytes.data(), sink.bytes.size());
        // The patched words carry no mark of their own. They are read from where get_header
        // stopped, with the byte order it put into back, so the two calls must come in this order.
        ASSERT_EQ(get_header(s, back), HeaderStatus::ok);
        ASSERT_EQ(get_patched_words(s, back), HeaderStatus::ok);
        EXPECT_EQ(back.version, c.version);
        EXPECT_EQ(back.flags, c.written_flags);
        EXPECT_EQ(back.machine, "Intel x86/Windows NT");
        EXPECT_EQ(back.file_name, "a.om");
        EXPECT_EQ(back.n_objects, 9);
        EXPECT_EQ(back.saved_label, 4);
        EXPECT_EQ(back.n_classes, 3);
        EXPECT_EQ(back.trailer_offset, -1);
        EXPECT_FALSE(back.big_endian());
    }
}

TEST_F(OmFileFormat, TheReadersHeaderChecks)
{
    FileHeader good = local_header(0x1, 77, "f.om", 2, 1, 1);
    VectorSink sink;
    Encoder e(sink, Form{});
    put_header(e, good);
    // The patched words are left out, so the header ends with the class count. That is why the
    // cases below can count their offsets back from the end.
    const Bytes valid = sink.bytes;
    /* After the machine name, "Intel x86/Windows NT". */
    const size_t kFileNameLength = kHeaderMachineLengthOffset + 4 + 20;
    // Makes sure that the offset really points at the length of "f.om" before the cases overwrite
    // it; a machine name of another length would shift it.
    ASSERT_EQ(Bytes(valid.begin() + long(kFileNameLength), valid.begin() + long(kFileNameLength) + 4), le32(4));

    struct Case {
        const char *what;
        size_t at;
        Bytes replace;
        HeaderStatus status;
        int code;
        const char *message;
    };
    // The last four words are object count, saved label, root label and class count, at 16, 12, 8
    // and 4 bytes from the end. Behind the file name's length only 4 + 16 bytes remain, so a
    // length of 21 is within its limit but runs past the input and is truncated, not a bad length.
    // Lengths beyond the limits are refused before any name is read.
    const Case cases[] = {
        {"not OM", 0, {'O', 'N'}, HeaderStatus::not_object_file, 580062, "File f.om is not saved by the object manager"},
        {"third byte", 2, {0}, HeaderStatus::old_format, 580037, "Can not cope with old file formats"},
        {"version 1", kHeaderVersionOffset, le32(1), HeaderStatus::bad_version, 580037, "Can not cope with file format 1"},
        {"version 8", kHeaderVersionOffset, le32(8), HeaderStatus::bad_version, 580037, "Can not cope with file format 8"},
        {"root label", valid.size() - 8, le32(5), HeaderStatus::bad_root_label, 65, "root object label wasn't 0 but 5"},
        {"negative machine name length", kHeaderMachineLengthOffset, le32(-1), HeaderStatus::bad_machine_name_length,
         580044, "bad machine name length -1"},
        {"machine name of 256 characters", kHeaderMachineLengthOffset, le32(kMaxMachineNameLength + 1),
         HeaderStatus::bad_machine_name_length, 580044, "bad machine name length 256"},
        {"negative file name length", kFileNameLength, le32(-7), HeaderStatus::bad_file_name_length, 580044,
         "bad file name length -7"},
        {"file name of 32768 characters", kFileNameLength, le32(kMaxFileNameLength + 1),
         HeaderStatus::bad_file_name_length, 580044, "bad file name length 32768"},
        {"file name length 2^31 - 1", kFileNameLength, le32(INT32_MAX), HeaderStatus::bad_file_name_length, 580044,
         "bad file name length 2147483647"},
        {"file name longer than the header", kFileNameLength, le32(4 + 16 + 1), HeaderStatus::truncated, 580066,
         "Unexpected end of file whilst reading"},
        {"negative object count", valid.size() - 16, le32(-3), HeaderStatus::bad_object_count, 580044,
         "bad object count -3"},
        {"no objects", valid.size() - 16, le32(0), HeaderStatus::bad_object_count, 580044, "bad object count 0"},
        {"no classes", valid.size() - 4, le32(0), HeaderStatus::bad_class_count, 580044, "bad class count 0"},
        {"32768 classes", valid.size() - 4, le32(kMaxClassCount + 1), HeaderStatus::bad_class_count, 580044,
         "bad class count 32768"},
    };
    for (const Case &c : cases) {
        Bytes b = valid;
        // The bytes are replaced in place and the size stays the same, so one field at a time is
        // wrong and the rest of the header is still good.
        std::copy(c.replace.begin(), c.replace.end(), b.begin() + long(c.at));
        Exact exact(b);
        SpanSource s(exact.data.get(), exact.size);
        FileHeader h;
        HeaderStatus status = get_header(s, h);
        EXPECT_EQ(status, c.status) << c.what;
        // get_header only returns a status; turning it into an error is a second step. That step
        // takes the header as far as it was read, because messages such as "bad object count -3"
        // quote the offending value from it.
        kvtest::Raised r = kvtest::raised([&] { raise_header_error(status, "f.om", h); });
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.what << ": " << r.message;
    }
    // Cut anywhere, the header is truncated (580066 for the reader), never read beyond.
    for (size_t cut = 0; cut < valid.size(); ++cut) {
        Bytes part(valid.begin(), valid.begin() + long(cut));
        Exact exact(part);
        SpanSource s(exact.data.get(), exact.size);
        FileHeader h;
        HeaderStatus status = get_header(s, h);
        // A cut inside "OM" or before the third byte stays truncated too.
        ASSERT_EQ(status, HeaderStatus::truncated) << cut;
    }
    kvtest::Raised r = kvtest::raised([&] { raise_header_error(HeaderStatus::truncated, "f.om", good); });
    EXPECT_EQ(r.code, 580066);
    EXPECT_NE(r.message.find("Unexpected end of file whilst reading"), std::string::npos);
    // A big-endian header names its byte order and is read in it.
    FileHeader be = good;
    // The first representation byte gives the order of the numbers, 0 for big-endian. put_header
    // goes by this byte and not by the form of the encoder, which is little-endian here.
    be.representation[0] = 0;
    VectorSink bs;
    Encoder be_out(bs, Form{});
    put_header(be_out, be);
    // The version 7 is written as 00 00 00 07, so it is the last of its four bytes that holds the
    // 7.
    EXPECT_EQ(bs.bytes[kHeaderVersionOffset + 3], 7);
    SpanSource s(bs.bytes.data(), bs.bytes.size());
    FileHeader back;
    ASSERT_EQ(get_header(s, back), HeaderStatus::ok);
    EXPECT_EQ(back.save_time, 77);
    EXPECT_TRUE(back.big_endian());
}

// ---- handles and external file records --------------------------------------------------------

TEST_F(OmFileFormat, HandlesAndExternalFileRecordsRoundTripAndRefuseWhatNoWriterWrites)
{
    // One handle of each kind that get_handle accepts. The old class and old attribute handles
    // have a sub-file id of 0.
    std::vector<FileHandle> handles(5);
    handles[0] = {kHandleClass, "TEST", 3, "test_root", "", 101, 0, 0};
    handles[1] = {kHandleAttribute, "TEST", 3, "test_node", "value", 11, 0, 0};
    handles[2] = {kHandleOldAttribute, "TEST", 3, "test_node", "value", 0, 0, 0};
    // 5000 is past 4095, so it needs three bytes when compact, where the file index 1 and the
    // version 4 take one each.
    handles[3] = {kHandleObject, "", 0, "", "", 5000, 1, 4};
    handles[4] = {kHandleOldClass, "S", 1, "c", "", 0, 0, 0};
    for (bool compact : {false, true}) {
        VectorSink sink;
        Encoder e(sink, Form{compact, compact, false});
        for (const FileHandle &h : handles)
            put_handle(e, h);
        // Kind 5: the three numbers are compact under flag 0x4 (1 + 1 + 3 + 1 bytes).
        SpanSource s(sink.bytes.data(), sink.bytes.size());
        Decoder d(s, Form{compact, compact, false});
        for (const FileHandle &h : handles) {
            FileHandle back;
            ASSERT_TRUE(get_handle(d, back)) << int(h.kind);
            EXPECT_EQ(back.kind, h.kind);
            EXPECT_EQ(back.schema, h.schema);
            EXPECT_EQ(back.schema_version, h.schema_version);
            EXPECT_EQ(back.class_name, h.class_name);
            EXPECT_EQ(back.attribute, h.attribute);
            EXPECT_EQ(back.sub_file_id, h.sub_file_id);
            EXPECT_EQ(back.file_index, h.file_index);
            EXPECT_EQ(back.version, h.version);
        }
        EXPECT_EQ(s.available(), 0u);
        // Every cut of the whole run fails as the end, at the handle it falls in.
        for (size_t cut = 0; cut < sink.bytes.size(); ++cut) {
            Bytes part(sink.bytes.begin(), sink.bytes.begin() + long(cut));
            TrickleSource t(part);
            Decoder dt(t, Form{compact, compact, false});
            FileHandle back;
            bool all = true;
            // Stops at the first handle that fails, so dt.failure below belongs to the handle in
            // which the cut falls. Handles before it must still be read whole.
            for (size_t i = 0; i < handles.size() && all; ++i)
                all = get_handle(dt, back);
            ASSERT_FALSE(all) << cut;
            ASSERT_EQ(dt.failure, Decoder::Failure::end) << cut;
        }
    }
    for (uint8_t kind : {0, 1, 4, 8, 255}) {
        Bytes b{kind, 0, 0, 0, 0};
        SpanSource s(b.data(), b.size());
        Decoder d(s, Form{});
        FileHandle h;
        EXPECT_FALSE(get_handle(d, h));
        EXPECT_EQ(d.failure, Decoder::Failure::bad_kind);
        // The refused kind is stored before the failure is reported, so that a caller can name it.
        EXPECT_EQ(h.kind, kind);
    }
    // Where only a class may stand (the class table), kinds 2 and 6 read as anywhere else and
    // every other kind is refused at its byte, with nothing after it read.
    for (const FileHandle &h : handles) {
        VectorSink sink;
        Encoder e(sink, Form{});
        put_handle(e, h);
        SpanSource s(sink.bytes.data(), sink.bytes.size());
        Decoder d(s, Form{});
        FileHandle back;
        const bool is_class = h.kind == kHandleClass || h.kind == kHandleOldClass;
        EXPECT_EQ(get_handle(d, back, kClassHandles), is_class) << int(h.kind);
        EXPECT_EQ(back.kind, h.kind);
        if (is_class) {
            EXPECT_EQ(back.class_name, h.class_name);
            EXPECT_EQ(s.available(), 0u);
        } else {
            EXPECT_EQ(d.failure, Decoder::Failure::bad_kind) << int(h.kind);
            // Only the byte of the kind is gone; the body of the refused handle is still waiting
            // in the source.
            EXPECT_EQ(s.available(), sink.bytes.size() - 1) << int(h.kind);
        }
    }
    // Kind 6 followed by a raw name length of -1.
    Bytes negative{6, 0xFF, 0xFF};
    SpanSource ns(negative.data(), negative.size());
    Decoder nd(ns, Form{});
    FileHandle h;
    EXPECT_FALSE(get_handle(nd, h));
    EXPECT_EQ(nd.failure, Decoder::Failure::bad_length);

    // A record with two history entries, so that each of its parts is present and can be spoiled
    // in turn further down.
    ExternalFile f;
    f.data_manager[0] = 'O';
    f.data_manager[1] = 'M';
    f.name = "/parts/other.om";
    f.user = "u";
    f.history = {{1690000000, 0x12345678}, {1690000100, -5}};
    VectorSink sink;
    Encoder e(sink, Form{true, true, false});
    put_external_file(e, f);
    // L = name + 3, '2', the data manager, the name, U, the user string, H, H pairs: all raw.
    ASSERT_EQ(sink.bytes.size(), 4u + 1 + 2 + 15 + 4 + 1 + 4 + 16);
    // The first word counts the version digit, the two letters of the data manager and the 15
    // characters of the name, 18 in all. It does not cover the user string or the history.
    EXPECT_EQ(Bytes(sink.bytes.begin(), sink.bytes.begin() + 5), (Bytes{18, 0, 0, 0, '2'}));
    SpanSource s(sink.bytes.data(), sink.bytes.size());
    Decoder d(s, Form{true, true, false});
    ExternalFile back;
    ASSERT_TRUE(get_external_file(d, back));
    EXPECT_EQ(back.name, f.name);
    EXPECT_EQ(back.user, "u");
    EXPECT_EQ(back.history, f.history);
    EXPECT_EQ(std::string(back.data_manager, 2), "OM");

    // Each length is refused where it is read, outside its range (noting which and the value),
    // and a length in range that runs past the input ends at its end.
    using Length = ExternalFile::Length;
    struct Bad {
        size_t at;
        Bytes replace;
        Decoder::Failure failure;
        Length which;
        int32_t length;
    };
    // Offsets into the 47 bytes written above: the record length is at 0 and the version digit at
    // 4; the name ends at 21, so the user length is at 22, and behind the one-character user
    // string the history count is at 27. Each limit appears twice: the largest permitted value
    // runs into the end of the input, and one more is refused as a length.
    const Bad bad[] = {
        {0, le32(2), Decoder::Failure::bad_length, Length::record, 2},
        {0, le32(3), Decoder::Failure::bad_length, Length::record, 3}, /* a version and no name */
        {0, le32(-5), Decoder::Failure::bad_length, Length::record, -5},
        {0, le32(kMaxFileNameLength + 4), Decoder::Failure::bad_length, Length::record, kMaxFileNameLength + 4},
        {0, le32(kMaxFileNameLength + 3), Decoder::Failure::end, Length::none, 0},
        {4, {'3'}, Decoder::Failure::bad_kind, Length::none, 0},
        {22, le32(-1), Decoder::Failure::bad_length, Length::user, -1},
        {22, le32(kMaxUserStringLength + 1), Decoder::Failure::bad_length, Length::user, kMaxUserStringLength + 1},
        {22, le32(kMaxUserStringLength), Decoder::Failure::end, Length::none, 0},
        {27, le32(-1), Decoder::Failure::bad_length, Length::history, -1},
        {27, le32(1 << 30), Decoder::Failure::bad_length, Length::history, 1 << 30},
        {27, le32(kMaxHistoryLength), Decoder::Failure::end, Length::none, 0},
    };
    for (const Bad &c : bad) {
        Bytes b = sink.bytes;
        std::copy(c.replace.begin(), c.replace.end(), b.begin() + long(c.at));
        Exact exact(b);
        SpanSource bs(exact.data.get(), exact.size);
        Decoder bd(bs, Form{});
        ExternalFile x;
        EXPECT_FALSE(get_external_file(bd, x)) << c.at;
        EXPECT_EQ(bd.failure, c.failure) << c.at;
        // bad and bad_length are set only when a length is refused. If the input ends or the
        // version digit is wrong they keep none and 0.
        EXPECT_EQ(x.bad, c.which) << c.at;
        EXPECT_EQ(x.bad_length, c.length) << c.at;
    }
    // The oldest form (no version digit): a name of one character at least.
    Bytes oldest = le32(3);
    for (char ch : std::string("OMx"))
        oldest.push_back(uint8_t(ch));
    SpanSource os(oldest.data(), oldest.size());
    Decoder od(os, Form{});
    ExternalFile o;
    ASSERT_TRUE(get_external_file(od, o));
    EXPECT_EQ(o.version, 0);
    EXPECT_EQ(o.name, "x");
}

// ---- filing callbacks -------------------------------------------------------------------------

TEST_F(OmFileFormat, FilingCallbacksWriteAndReadInt16AndInt32)
{
    for (bool compact : {false, true}) {
        VectorSink sink;
        Encoder e(sink, Form{compact, compact, false});
        // -8193 is just below the two-byte range of a compact int16, and 300000 needs the
        // three-byte form of an int32, so both take three bytes when compact. Raw they take two
        // and four.
        const int16_t h = -8193;
        const int32_t i = 300000;
        EXPECT_EQ(write_filed_value(&e, OM_type_short, &h), 0);
        EXPECT_EQ(write_filed_value(&e, OM_type_int, &i), 0);
        EXPECT_EQ(sink.bytes.size(), compact ? 3u + 3u : 2u + 4u);
        SpanSource s(sink.bytes.data(), sink.bytes.size());
        Decoder d(s, Form{compact, compact, false});
        int16_t h2 = 0;
        int32_t i2 = 0;
        EXPECT_EQ(read_filed_value(&d, OM_type_short, &h2), 0);
        EXPECT_EQ(read_filed_value(&d, OM_type_int, &i2), 0);
        EXPECT_EQ(h2, h);
        EXPECT_EQ(i2, i);
        // Both values have been consumed, so this read meets the end. Where a Decoder returns
        // false and notes the failure, the callback raises an error.
        kvtest::Raised end = kvtest::raised([&] { read_filed_value(&d, OM_type_int, &i2); });
        EXPECT_EQ(end.code, 580066);
        EXPECT_NE(end.message.find("Unexpected end of file whilst reading"), std::string::npos);
        // Only short and int can be filed through the callbacks. Another type is an error in both
        // directions, and the message names its number.
        kvtest::Raised bad_type = kvtest::raised([&] { write_filed_value(&e, OM_type_double, &i); });
        EXPECT_EQ(bad_type.code, 65);
        EXPECT_NE(bad_type.message.find("type 6 not supported"), std::string::npos);
        bad_type = kvtest::raised([&] { read_filed_value(&d, OM_type_char, &i2); });
        EXPECT_NE(bad_type.message.find("type 1 not supported"), std::string::npos);
    }
    // 0xF0 starts no compact int32. The callback reports it with code 65 as bad data, distinct
    // from the 580066 raised when the input ends.
    Bytes refused{0xF0, 0, 0, 0, 0};
    SpanSource s(refused.data(), refused.size());
    Decoder d(s, Form{true, true, false});
    int32_t v;
    kvtest::Raised r = kvtest::raised([&] { read_filed_value(&d, OM_type_int, &v); });
    EXPECT_EQ(r.code, 65);
    EXPECT_NE(r.message.find("bad compacted data"), std::string::npos);
}

// ---- the model's golden object files ----------------------------------------------------------

struct Field {
    size_t offset;
    std::string op;
    std::vector<std::string> args;
};
// A larger unit from a line "S offset end what key=value ...", covering the bytes from offset up
// to but not including end. It describes bytes that the fields describe as well, on a higher
// level.
struct Structure {
    size_t offset, end;
    std::string what;
    std::map<std::string, std::string> values;
};

// Appends to both lists in the order of the file, which the test relies on for the fields, as it
// reads them from front to back. If the file is missing both lists stay empty, and the test's
// check for more than 300 fields fails.
void load_fields(const std::string &name, std::vector<Field> &fields, std::vector<Structure> &structures)
{
    std::ifstream in(std::string(KV_TEST_DATA_DIR) + "/om_golden_" + name + ".fields");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag, word;
        s >> tag;
        if (tag == "P") {
            Field f;
            s >> f.offset >> f.op;
            while (s >> word)
                f.args.push_back(word);
            fields.push_back(f);
        } else if (tag == "S") {
            Structure st;
            s >> st.offset >> st.end >> st.what;
            while (s >> word) {
                // Splits at the first '=', so a value may itself contain one.
                size_t eq = word.find('=');
                st.values[word.substr(0, eq)] = word.substr(eq + 1);
            }
            structures.push_back(st);
        }
    }
}

// Takes the setup of OmFileFormat and adds the name of a golden file as parameter.
class GoldenFile : public OmFileFormat, public ::testing::WithParamInterface<const char *> {};

TEST_P(GoldenFile, EveryFieldDecodesAndTheWholeFileIsRebuiltByteForByte)
{
    const std::string name = GetParam();
    const std::string file = kvtest::read_file(std::string(KV_TEST_DATA_DIR) + "/om_golden_" + name + ".om");
    const Bytes bytes(file.begin(), file.end());
    std::vector<Field> fields;
    std::vector<Structure> structures;
    load_fields(name, fields, structures);
    ASSERT_GT(fields.size(), 300u);
    ASSERT_FALSE(bytes.empty());

    Exact exact(bytes);
    SpanSource src(exact.data.get(), exact.size);
    FileHeader header;
    // The header is read once ahead of the rest to learn the byte order. After that the source
    // goes back to 0, because the list of fields covers the header too.
    ASSERT_EQ(get_header(src, header), HeaderStatus::ok);
    const bool big = header.big_endian();
    src.seek(0);
    Decoder in(src, Form{false, false, big});
    VectorSink sink;
    Encoder out(sink, Form{false, false, big});
    for (const Field &f : fields) {
        // Each field must begin where the one before ended, so neither a gap nor an overlap in the
        // list goes unnoticed. Together with the check for remaining bytes after the loop, the
        // fields cover the whole file.
        ASSERT_EQ(src.position(), f.offset) << f.op;
        const std::string &a = f.args.at(0);
        if (f.op == "u8") {
            uint8_t v;
            ASSERT_TRUE(in.get_u8(v));
            EXPECT_EQ(v, std::stoi(a));
            // The output is made from the listed value and not from the one just decoded, so an
            // error in the decoder cannot cancel out an equal one in the encoder.
            out.put_u8(uint8_t(std::stoi(a)));
        } else if (f.op == "i16") {
            int16_t v;
            ASSERT_TRUE(in.get_raw_i16(v));
            EXPECT_EQ(v, std::stoi(a));
            out.put_raw_i16(int16_t(std::stoi(a)));
        } else if (f.op == "i32") {
            int32_t v;
            ASSERT_TRUE(in.get_raw_i32(v));
            EXPECT_EQ(v, std::stol(a));
            out.put_raw_i32(int32_t(std::stol(a)));
        } else if (f.op == "f32") {
            float v;
            ASSERT_TRUE(in.get_raw_f32(v));
            uint32_t bits = uint32_t(std::stoul(a, nullptr, 16)), got;
            // Compared as bits, since a comparison as floats would miss the sign of zero and fail
            // on equal NaNs.
            std::memcpy(&got, &v, 4);
            EXPECT_EQ(got, bits);
            out.put_raw_f32(v);
        } else if (f.op == "f64") {
            double v;
            ASSERT_TRUE(in.get_raw_f64(v));
            EXPECT_EQ(double_bits(v), std::stoull(a, nullptr, 16));
            out.put_raw_f64(bits_double(std::stoull(a, nullptr, 16)));
        } else if (f.op == "bytes") {
            Bytes want = hex(a), got(want.size());
            ASSERT_TRUE(in.get_bytes(got.data(), got.size()));
            EXPECT_EQ(got, want);
            out.put_bytes(want.data(), want.size());
        } else {
            // Compact forms, read and written by the form-dependent operations.
            Decoder cin(src, Form{true, true, big});
            // This pair works on the same source and sink as in and out, so raw and compact fields
            // can alternate while position and output simply carry on.
            Encoder cout(sink, Form{true, true, big});
            if (f.op == "ci16") {
                int16_t v;
                ASSERT_TRUE(cin.get_short(v));
                EXPECT_EQ(v, std::stoi(a));
                cout.put_short(int16_t(std::stoi(a)));
            } else if (f.op == "ci32") {
                int32_t v;
                ASSERT_TRUE(cin.get_int(v));
                EXPECT_EQ(v, std::stol(a));
                cout.put_int(int32_t(std::stol(a)));
            } else if (f.op == "cdbl") {
                double v;
                ASSERT_TRUE(cin.get_double(v));
                EXPECT_EQ(double_bits(v), std::stoull(a, nullptr, 16));
                cout.put_double(bits_double(std::stoull(a, nullptr, 16)));
            } else if (f.op == "cref") {
                // The first argument is the label of the object holding the reference; kind and
                // value follow. Both sides need it before the call, because the relative form is a
                // distance from it.
                cin.current_label = cout.current_label = std::stoll(a);
                const std::string &kind = f.args.at(1);
                Reference want{kind == "label" ? RefKind::label : kind == "ext" ? RefKind::external
                               : kind == "null"  ? RefKind::null
                                                 : RefKind::tombstone,
                               std::stoll(f.args.at(2))};
                Reference got;
                ASSERT_TRUE(cin.get_reference(got));
                EXPECT_EQ(got, want) << f.offset;
                cout.put_reference(want);
            } else {
                FAIL() << "unknown field " << f.op;
            }
        }
    }
    EXPECT_EQ(src.available(), 0u);
    EXPECT_EQ(sink.bytes, bytes) << "rebuilt from the fields";

    // The structures, each decoded where it lies and rebuilt over exactly its bytes.
    int handles = 0, files = 0;
    for (const Structure &st : structures) {
        src.seek(st.offset);
        // The structures are read in the form the header's flags ask for, unlike the fields, where
        // op says for each one whether it is compact.
        const Form form = header.form();
        Decoder d(src, form);
        VectorSink again;
        Encoder e(again, form);
        const auto &v = st.values;
        auto text = [&v](const char *key) { return text_of(v.at(key)); };
        auto number = [&v](const char *key) { return std::stoll(v.at(key)); };
        if (st.what == "header") {
            FileHeader h;
            ASSERT_EQ(get_header(src, h), HeaderStatus::ok);
            EXPECT_EQ(h.version, number("version"));
            EXPECT_EQ(h.flags, number("flags"));
            EXPECT_EQ(h.save_time, number("time"));
            EXPECT_EQ(h.machine, text("machine"));
            EXPECT_EQ(h.file_name, text("file"));
            EXPECT_EQ(h.n_objects, number("N"));
            EXPECT_EQ(h.saved_label, number("saved"));
            EXPECT_EQ(h.n_classes, number("C"));
            EXPECT_EQ(Bytes(h.representation, h.representation + 4), hex(v.at("rep")));
            put_header(e, h);
        } else if (st.what == "patch") {
            // Starts from a copy of the real header, because the four words do not say in which
            // byte order they are written and get_patched_words has only the header to learn it
            // from.
            FileHeader h = header;
            ASSERT_EQ(get_patched_words(src, h), HeaderStatus::ok);
            EXPECT_EQ(h.n_external_references, number("R"));
            EXPECT_EQ(h.n_external_files, number("E"));
            EXPECT_EQ(h.external_file_table_offset, number("xoff"));
            EXPECT_EQ(h.trailer_offset, number("toff"));
            put_patched_words(e, h);
        } else if (st.what == "handle") {
            FileHandle h;
            ASSERT_TRUE(get_handle(d, h));
            EXPECT_EQ(h.kind, number("kind"));
            if (h.kind == kHandleObject) {
                EXPECT_EQ(h.file_index, number("file"));
                EXPECT_EQ(h.version, number("version"));
            } else {
                EXPECT_EQ(h.schema, text("schema"));
                EXPECT_EQ(h.schema_version, number("schema_version"));
                EXPECT_EQ(h.class_name, text("cls"));
                // The model lists an attribute only for handles that have one, and the sub-file id
                // below is likewise checked only where it is listed.
                if (v.count("attribute")) {
                    EXPECT_EQ(h.attribute, text("attribute"));
                }
            }
            if (v.count("sub")) {
                EXPECT_EQ(h.sub_file_id, number("sub"));
            }
            put_handle(e, h);
            ++handles;
        } else if (st.what == "xfile") {
            ExternalFile f;
            ASSERT_TRUE(get_external_file(d, f));
            EXPECT_EQ(std::string(f.data_manager, 2), text("dm"));
            EXPECT_EQ(f.name, text("name"));
            EXPECT_EQ(f.user, text("user"));
            std::string history;
            // Builds the notation of the model, "time:number" pairs joined by commas, for example
            // "1690000000:5,1690000100:7". No history at all is written as "-".
            for (const auto &[t, c] : f.history)
                history += (history.empty() ? "" : ",") + std::to_string(t) + ":" + std::to_string(c);
            EXPECT_EQ(history.empty() ? "-" : history, v.at("history"));
            put_external_file(e, f);
            ++files;
        }
        // Reading must stop exactly at the listed end, and the rebuilt bytes must equal that
        // stretch of the file. A structure of unknown name reads and writes nothing, so it fails
        // here and is not passed over.
        EXPECT_EQ(src.position(), st.end) << st.what << " at " << st.offset;
        EXPECT_EQ(again.bytes, Bytes(bytes.begin() + long(st.offset), bytes.begin() + long(st.end)))
            << st.what << " at " << st.offset;
    }
    // Guards against a list without structures, for which the loop above would check nothing. Each
    // golden file has to contain exactly two external file records.
    EXPECT_GE(handles, 8);
    EXPECT_EQ(files, 2);
}

// Each name selects a pair of data files, om_golden_<name>.om and om_golden_<name>.fields, and
// runs as a test of its own. A further golden file needs both of them and its name here.
INSTANTIATE_TEST_SUITE_P(Model, GoldenFile, ::testing::Values("plain", "compact", "be6"));

} // namespace
