// Tests of the word, byte and bit moves: overlap behaviour of the copies, byte access and
// comparisons, bit fields at widths 0 and 32 and at word edges, and the Fortran face of the
// machine-representation table.
#include <gtest/gtest.h>

#include <torvo/mach.h>
#include <torvo/mov.h>
#include <torvo/sys.h>

#include "tools/kv_test_support.h"

#include <cstring>
#include <string>

namespace {

using kvtest::cm;

/* Every test runs after the library's start-up, with its floating-point traps in force. */
const testing::Environment *const started = testing::AddGlobalTestEnvironment(new kvtest::BasicsStarted);

// Counts and offsets go to these routines by address, so each case keeps them in named variables
// and rewrites those between calls.
TEST(MovCopies, ForwardOverlapRepeatsLeadingUnits)
{
    char bytes[] = "ABCD";
    int32_t n = 3, from = 0, to = 1;
    movch_(&n, bytes, &from, bytes, &to);
    EXPECT_STREQ(bytes, "AAAA");

    // With the target below the source, each byte is read before it is overwritten, so B, C and D
    // move down intact and the old last D stays.
    char back[] = "ABCD";
    from = 1;
    to = 0;
    movch_(&n, back, &from, back, &to);
    EXPECT_STREQ(back, "BCDD");

    // Words 0 to 3 go to 1 to 4 in ascending order, so the leading 1 spreads over all four and the
    // 6 at index 5 lies outside the copy.
    int32_t words[6] = {1, 2, 3, 4, 5, 6};
    int32_t four = 4;
    movi_(&four, words, words + 1);
    EXPECT_EQ(std::vector<int32_t>(words, words + 6), (std::vector<int32_t>{1, 1, 1, 1, 1, 6}));

    // movf_ moves doubles as pairs of words: an overlap by one word repeats the first word.
    int32_t pairs[6] = {10, 20, 30, 40, 50, 60};
    int32_t two = 2;
    movf_(&two, pairs, pairs + 1);
    // Two doubles are four words, hence 10 in words 1 to 4. Copying whole doubles would instead
    // give 10, 10, 20, 20, 40, 60.
    EXPECT_EQ(std::vector<int32_t>(pairs, pairs + 6),
              (std::vector<int32_t>{10, 10, 10, 10, 10, 60}));

    double a[3] = {1.5, -2.5, 3.25}, b[3] = {0, 0, 0};
    // A count of zero or below must copy nothing. The target b + 1 is shifted on purpose, so that
    // a stray copy would break the equality with a.
    int32_t three = 3, zero = 0, negative = -4;
    movf_(&three, a, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    movf_(&zero, a, b + 1);
    movi_(&negative, a, b);
    movch_(&negative, a, &zero, b, &zero);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

TEST(MovCopies, FillsAppendsAndPacks)
{
    char field[8] = "abcdefg";
    int32_t n = 3;
    movbl_(&n, field + 2);
    EXPECT_STREQ(field, "ab   fg");

    // The target starts out longer than the source, so a count left over from the old text would
    // show.
    CMSG s = cm("HELLO"), d = cm("previous text");
    movkvs_(&s, &d);
    EXPECT_EQ(d.count, 5u);
    EXPECT_EQ(std::string(d.text, 5), "HELLO");

    // The length is read and updated by each call: 2 + 4 bytes copied with their blanks = 6, + CDE
    // without blanks = 9, + FG = 11. mpack_ takes its count first, mpak_ its text first.
    char out[16] = {};
    int32_t length = 2;
    std::memcpy(out, "XY", 2);
    int32_t four = 4;
    mcat_(&four, "A B ", out, &length);
    EXPECT_EQ(length, 6);
    int32_t six = 6;
    mpack_(&six, " C D E", out, &length);
    EXPECT_EQ(length, 9);
    mpak_("F G", &n, out, &length);
    EXPECT_EQ(length, 11);
    EXPECT_EQ(std::string(out, 11), "XYA B CDEFG");
}

TEST(MovBytes, AccessAndSearch)
{
    // 0xE9 has its top bit set, so it must load as 233 and not as a negative number.
    unsigned char bytes[8] = {'a', 'B', 0xE9, 'z', 'A', 'B', 'C', 'D'};
    int32_t offset = 2, value = 0;
    xlsa_(bytes, &offset, &value);
    EXPECT_EQ(value, 0xE9);
    bytld_(bytes, &offset, &value);
    EXPECT_EQ(value, 0xE9);
    offset = 0;
    xlsau_(bytes, &offset, &value);
    EXPECT_EQ(value, 'A');
    offset = 2;
    xlsau_(bytes, &offset, &value);
    EXPECT_EQ(value, 0xE9); // only a..z are folded

    // Just the low byte of the word is stored: 0x1234 leaves 0x34, and -1 leaves 0xFF.
    int32_t stored = 0x1234;
    offset = 3;
    xlas_(bytes, &offset, &stored);
    EXPECT_EQ(bytes[3], 0x34);
    stored = -1;
    bytst_(bytes, &offset, &stored);
    EXPECT_EQ(bytes[3], 0xFF);

    // The result counts from the start offset: "4" stands at offset 4 and the start is 2, which
    // gives 2. A miss gives -1, and so does a negative start or a count of 0.
    const char text[] = "0123456789";
    int32_t n = 4, start = 2;
    EXPECT_EQ(locchr_(&n, "5", text, &start), -1); // looks at offsets 2..4 only
    EXPECT_EQ(locchr_(&n, "4", text, &start), 2);
    EXPECT_EQ(locchr_(&n, "2", text, &start), 0);
    int32_t negative = -1, zero = 0;
    EXPECT_EQ(locchr_(&n, "4", text, &negative), -1);
    EXPECT_EQ(locchr_(&zero, "2", text, &start), -1);

    // The result is the offset of the first blank. Without one the scan stops at 131, although 140
    // characters are there.
    std::string no_blank(140, 'x');
    int32_t length = -1;
    l9143_(no_blank.c_str(), &length);
    EXPECT_EQ(length, 131);
    l9143_(" abc", &length);
    EXPECT_EQ(length, 0);
    l9143_("abc def", &length);
    EXPECT_EQ(length, 3);
    // Here the end is a zero byte or the given limit, whichever comes first: 3 with limit 10, 5
    // with limit 5.
    int32_t ten = 10;
    l9144_("abc\0def", &ten, &length);
    EXPECT_EQ(length, 3);
    int32_t five = 5;
    l9144_("abcdefgh", &five, &length);
    EXPECT_EQ(length, 5);
}

TEST(MovBytes, Comparisons)
{
    const char *a = "xxAbCd", *b = "abcD";
    // cmbyt_ and its relatives count offsets from 1, so 3 and 1 select "AbCd" and "abcD"; mcbyt_
    // below reaches the same bytes with 2 and 0. The result is the difference of the first unequal
    // bytes, 65 - 97 = -32.
    int32_t four = 4, three = 3, offset_a = 3, offset_b = 1;
    EXPECT_EQ(cmbyt_(&four, a, &offset_a, b, &offset_b), 'A' - 'a');
    EXPECT_EQ(cmbytu_(&four, a, &offset_a, b, &offset_b), 0);
    int32_t zero_a = 2, zero_b = 0;
    EXPECT_EQ(mcbyt_(&four, a, &zero_a, b, &zero_b), 'A' - 'a');
    int32_t zero = 0;
    EXPECT_EQ(cmbyt_(&zero, a, &offset_a, b, &offset_b), 0);
    const unsigned char high[] = {0xF0}, low[] = {0x10};
    int32_t one = 1;
    EXPECT_EQ(cmbyt_(&one, high, &one, low, &one), 0xF0 - 0x10); // bytes are unsigned

    // This one answers 1 for equal and 0 for unequal, the reverse sense of the difference
    // functions above. Unequal lengths settle the answer, so the null text is not touched.
    EXPECT_EQ(xlcmpu_(&four, a, &offset_a, &four, b, &offset_b), 1);
    EXPECT_EQ(xlcmpu_(&three, a, &offset_a, &four, nullptr, &offset_b), 0); // not compared

    // Case and trailing blanks do not count in the comparison, and each unequal pair is tried both
    // ways round to pin the sign.
    CMSG s1 = cm("ab"), s2 = cm("AB "), s3 = cm("ABC"), s4 = cm("b");
    EXPECT_EQ(mcstr_(&s1, &s2), 0);
    EXPECT_EQ(mcstr_(&s2, &s1), 0);
    EXPECT_EQ(mcstr_(&s1, &s3), -1);
    EXPECT_EQ(mcstr_(&s3, &s1), 1);
    EXPECT_EQ(mcstr_(&s3, &s4), -1);
    EXPECT_EQ(mcstr_(&s4, &s3), 1);
    CMSG corrupt = cm("ab");
    corrupt.count = 4000;
    // The blanks are needed because a count taken as 132 compares far beyond the two letters, and
    // trailing blanks compare as equal.
    std::memset(corrupt.text + 2, ' ', sizeof corrupt.text - 2);
    EXPECT_EQ(mcstr_(&corrupt, &s1), 0); // the count is taken as 132
}

TEST(MovBits, ArraysAndFields)
{
    // Bit n lies in word n / 32 at n % 32 from the low end: 95 is bit 31 of word 2.
    uint32_t bits[3] = {0, 0, 0};
    for (int32_t n : {0, 31, 32, 95})
        mbtst_(bits, &n);
    EXPECT_EQ(bits[0], 0x80000001u);
    EXPECT_EQ(bits[1], 1u);
    EXPECT_EQ(bits[2], 0x80000000u);
    int32_t n = 31;
    EXPECT_EQ(mbtts_(bits, &n), 1);
    mbtcl_(bits, &n);
    EXPECT_EQ(mbtts_(bits, &n), 0);
    int32_t negative = -1;
    mbtst_(bits, &negative);
    EXPECT_EQ(mbtts_(bits, &negative), 0);

    struct Insert {
        int32_t position, width, value;
        uint32_t word0, word1;
    };
    // In the last row position 40 is bit 8 of word 1. The field ends with that word, so 24 bits
    // remain of the 99 asked for, and the value 1 lands as 0x100.
    const Insert inserts[] = {
        {30, 4, 0xF, 0xC0000000u, 0},         // only bits 30 and 31 of word 0
        {4, 4, 0xFF, 0xF0u, 0},
        {0, 32, -1, 0xFFFFFFFFu, 0},          // width 32
        {0, 0, -1, 0, 0},                     // width 0
        {32, 32, 0x12345678, 0, 0x12345678u}, // the next word
        {40, 99, 1, 0, 0x100u},               // a width above 32 is cut
    };
    for (const Insert &c : inserts) {
        SCOPED_TRACE(testing::Message() << c.position << "/" << c.width);
        uint32_t words[2] = {0, 0};
        mbtin_(words, &c.position, &c.width, &c.value);
        EXPECT_EQ(words[0], c.word0);
        EXPECT_EQ(words[1], c.word1);
        int32_t back = mbtex_(words, &c.position, &c.width);
        // The test works out the cut itself: position 30 with width 4 leaves 32 - 30 = 2 bits,
        // mask 3, so 0xF reads back as 3.
        int32_t width = c.width > 32 - c.position % 32 ? 32 - c.position % 32 : c.width;
        // Shifting a 32-bit value by 32 is undefined in C++, so the full width needs its own mask.
        uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
        EXPECT_EQ(uint32_t(back), uint32_t(c.value) & mask);
    }

    // The start counts from 1 here, unlike the positions above. The ones in dest[1] reveal a write
    // beyond the single word that eight bits need.
    uint32_t source[2] = {0xF0F0F0F0u, 0x0000000Fu}, dest[2] = {0, 0xFFFFFFFFu};
    int32_t start = 29, count = 8; // bits 28..35 of the source, across the word boundary
    mbtexl_(source, &start, &count, dest);
    EXPECT_EQ(dest[0], 0xFFu);
    start = 5; // bits 4..11: 1111 then 0000
    mbtexl_(source, &start, &count, dest);
    EXPECT_EQ(dest[0], 0x0Fu);
    EXPECT_EQ(dest[1], 0xFFFFFFFFu);
}

TEST(MovBits, WordFunctions)
{
    // The wrappers let literals be passed where the functions want addresses. Their arguments run
    // word, position, width and, for the insert, value.
    auto ibin = [](int32_t w, int32_t p, int32_t n, int32_t v) { return ibin_(&w, &p, &n, &v); };
    auto ibex = [](int32_t w, int32_t p, int32_t n) { return ibex_(&w, &p, &n); };
    auto ibex42 = [](int32_t w, int32_t p, int32_t n) { return ibex42_(&w, &p, &n); };
    EXPECT_EQ(ibin(0, 4, 4, 0xff), 0xf0);
    EXPECT_EQ(ibin(0, 0, 32, -1), -1);
    EXPECT_EQ(ibin(-1, 8, 0, 0), -1);
    EXPECT_EQ(ibin(0, 40, 4, 0xf), INT32_MIN); // the position is cut to 31, the width to 1
    EXPECT_EQ(ibex(0xf0, 4, 4), 15);
    EXPECT_EQ(ibex(0xf0, 32, 4), 0);
    EXPECT_EQ(ibex(-1, 0, 32), -1);
    EXPECT_EQ(ibex(-1, 28, 32), 0xF);   // the width is cut to 32 - position
    EXPECT_EQ(ibex(-1, 4, 0), 0);
    EXPECT_EQ(ibex(-1, 4, -3), 0);
    EXPECT_EQ(ibex42(-1, 0, 40), -1);
    int32_t a = 0x0F0F, b = 0x00FF;
    EXPECT_EQ(lor_(&a, &b), 0x0FFF);
    EXPECT_EQ(land_(&a, &b), 0x000F);
}

TEST(MovFolding, AsciiOnly)
{
    // The folds work in place, so they need arrays. The bytes 0xE9 and 0xC9 would turn into each
    // other under a Latin-1 fold and must stay.
    char up[] = "abc-XYZ-\xe9";
    foldup_(up);
    EXPECT_STREQ(up, "ABC-XYZ-\xe9");
    char down[] = "ABC-xyz-\xc9";
    foldwn_(down);
    EXPECT_STREQ(down, "abc-xyz-\xc9");
}

TEST(MovMachine, FortranFace)
{
    SYS_init_basics();
    EXPECT_EQ(mach_ftn_dg_fmt_(), 9);
    EXPECT_EQ(mach_ftn_dec_fmt_(), 2);
    EXPECT_EQ(mach_ftn_ibm_fmt_(), 10);
    EXPECT_EQ(mach_ftn_big_ieee_fmt_(), 4);
    EXPECT_EQ(mach_ftn_little_ieee_fmt_(), 7);
    EXPECT_EQ(mach_ftn_ascii_(), 0);
    EXPECT_EQ(mach_ftn_local_(), 15);

    struct Row {
        int32_t row, big, little;
    };
    // Rows -3 and 16 lie outside the table and row 0 has no byte order, so both answers are 0. Row
    // 15 is the local machine, so the test expects a little-endian one.
    const Row rows[] = {{0, 0, 0}, {-3, 0, 0}, {1, 1, 0}, {2, 0, 1},
                        {7, 0, 1}, {10, 1, 0}, {15, 0, 1}, {16, 0, 0}};
    for (const Row &r : rows) {
        EXPECT_EQ(mach_ftn_is_big_endian_(&r.row), r.big) << r.row;
        EXPECT_EQ(mach_ftn_is_little_endian_(&r.row), r.little) << r.row;
    }

    EXPECT_EQ(mach_ftn_get_source_(), 0);
    EXPECT_EQ(mach_ftn_get_dest_(), 0);
    EXPECT_EQ(mach_ftn_set_conversion_(), 0);
    // Source and destination are kept between calls. Setting them converts nothing until
    // mach_ftn_set_conversion_ accepts the pair and answers 1.
    int32_t local = 15, ibm = 10, revision = 42;
    mach_ftn_set_source_(&local);
    mach_ftn_set_dest_(&ibm);
    mach_ftn_set_revision_(&revision);
    EXPECT_EQ(mach_ftn_get_source_(), 15);
    EXPECT_EQ(mach_ftn_get_dest_(), 10);
    EXPECT_EQ(mach_ftn_get_revision_(), 42);
    EXPECT_EQ(mach_ftn_set_conversion_(), 1);
    int32_t code = 'A';
    mach_ftn_convert_char_(&code);
    EXPECT_EQ(code, 0xC1); // ASCII to EBCDIC
    code = '|';
    mach_ftn_convert_char_(&code);
    EXPECT_EQ(code, 0x6A);

    int32_t bad = 99;
    mach_ftn_set_dest_(&bad);
    EXPECT_EQ(mach_ftn_set_conversion_(), 0); // a row outside the table changes nothing
    code = 'A';
    mach_ftn_convert_char_(&code);
    EXPECT_EQ(code, 0xC1);
    // Equal source and destination need no conversion, which is also answered with 0.
    mach_ftn_set_dest_(&local);
    EXPECT_EQ(mach_ftn_set_conversion_(), 0);
    msgout_();
}

} // namespace
