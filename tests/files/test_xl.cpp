// Tests of the counted-string conversions of numbers and text: each routine at its edges
// (trailing blanks, a final NUL, capacity, field widths), with guard bytes around every field
// so that a write outside it is seen.
#include <gtest/gtest.h>

#include <torvo/sys.h>
#include <torvo/xl.h>

#include "tools/kv_test_support.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kvtest::cm;

/* Every test runs after the library's start-up, with its floating-point traps in force. */
const testing::Environment *const started = testing::AddGlobalTestEnvironment(new kvtest::BasicsStarted);

/* A field of the given width between guard bytes. */
struct Field {
    // Allocates width + 8 bytes, all set to fill: four guards, the field, four more guards. The
    // field itself starts as fill too, so a position that a routine leaves alone shows up in
    // text().
    explicit Field(int width, char fill = '#') : width(width), bytes(size_t(width) + 8, fill) {}
    char *data() { return bytes.data() + 4; }
    std::string text() const { return std::string(bytes.data() + 4, size_t(width)); }
    // The fill must be the one given to the constructor; a field built with '.' has to be checked
    // with '.'.
    bool guards_intact(char fill = '#') const
    {
        for (int k = 0; k < 4; ++k)
            if (bytes[size_t(k)] != fill || bytes[size_t(width + 4 + k)] != fill)
                return false;
        return true;
    }
    int width;
    std::vector<char> bytes;
};

/* The day number of a civil date: days since Monday 29 December 1969. */
int32_t day_number(int y, unsigned m, unsigned d)
{
    using namespace std::chrono;
    // Shifts the Unix day count so that day 0 is the Monday: 1 January 1970 gives 0 + 3 = 3, the
    // same value as the literal 3 in the date table.
    return int32_t((sys_days(year{y} / month{m} / day{d}) - sys_days(year{1970} / 1 / 1)).count() +
                   3);
}

TEST(XlText, CharacterAndBytes)
{
    Field out(8);
    int32_t n = 8;
    // The last argument is the length of the character argument, passed by value as Fortran does;
    // the other sizes go by address. Five characters in an eight-byte field leave three bytes,
    // which are filled with NULs, not blanks.
    xlcs_("ABCDE", &n, out.data(), 5);
    EXPECT_EQ(out.text(), std::string("ABCDE\0\0\0", 8));
    EXPECT_TRUE(out.guards_intact());

    Field cut(3);
    n = 3;
    xlcs_("ABCDE", &n, cut.data(), 5);
    EXPECT_EQ(cut.text(), "ABC");
    EXPECT_TRUE(cut.guards_intact());

    Field text(5);
    n = 3;
    // In this direction the padding is blanks. Only three bytes are taken, so 'W' must not appear,
    // and "XYZ" is padded to the five characters of the destination.
    xlsc_(&n, "XYZW", text.data(), 5);
    EXPECT_EQ(text.text(), "XYZ  ");
    n = 10;
    xlsc_(&n, "0123456789", text.data(), 5);
    EXPECT_EQ(text.text(), "01234");
    EXPECT_TRUE(text.guards_intact());

    CMSG hello = cm("HELLO");
    Field exact(8);
    int32_t eight = 8, three = 3;
    // A counted string is also padded with blanks, or cut when the field is shorter than its
    // count; no terminator is added in either case.
    xlct_(&hello, &eight, exact.data());
    EXPECT_EQ(exact.text(), "HELLO   ");
    Field short_field(3);
    xlct_(&hello, &three, short_field.data());
    EXPECT_EQ(short_field.text(), "HEL");
    EXPECT_TRUE(short_field.guards_intact());

    CMSG to;
    int32_t seven = 7;
    // The text ends at the first blank, so "ABC DEF" gives a count of 3 although seven bytes are
    // offered. A NUL ends it in the same way in the next call, where "DEF" lies behind it and is
    // ignored.
    xltc_("ABC DEF", &seven, &to);
    EXPECT_EQ(to.count, 3u);
    EXPECT_EQ(std::string(to.text, 3), "ABC");
    xltc_("AB\0DEF", &seven, &to);
    EXPECT_EQ(to.count, 2u);
    std::string long_text(300, 'x');
    int32_t many = 300;
    // The guard follows the record directly, so copying more than its text can hold would change
    // it. The 300 characters offered must stop at a count of 132.
    struct {
        CMSG c;
        char guard[8];
    } guarded;
    std::memset(guarded.guard, '#', sizeof guarded.guard);
    xltc_(long_text.data(), &many, &guarded.c);
    EXPECT_EQ(guarded.c.count, 132u);
    EXPECT_EQ(std::string(guarded.guard, 8), "########");

    CMSG trim = cm("  AB  ");
    xltrim_(&trim);
    EXPECT_EQ(trim.count, 2u);
    EXPECT_EQ(std::string(trim.text, 2), "AB");
    // Text of blanks alone is the edge case: trimming from both ends must stop at an empty string
    // with count 0.
    CMSG blanks = cm("    ");
    xltrim_(&blanks);
    EXPECT_EQ(blanks.count, 0u);

    // The result is 1 for equal and 0 for different, the reverse of strcmp's zero for equality. A
    // different length alone makes two strings unequal, and two empty strings are equal.
    EXPECT_EQ(xlcmp_("abc", &three, "abc", &three), 1);
    EXPECT_EQ(xlcmp_("abc", &three, "abd", &three), 0);
    int32_t four = 4, zero = 0;
    EXPECT_EQ(xlcmp_("abc", &three, "abcd", &four), 0);
    EXPECT_EQ(xlcmp_("", &zero, "", &zero), 1);

    char words[9] = "abcdefgh";
    int32_t word = 1, status = -1;
    // The start is given in four-byte words counted from zero: word 1 is byte 4, so three
    // characters from there change, "efg" to "EFG", and 'h' stays as it was.
    xlsup_(&three, words, &word, &status);
    EXPECT_STREQ(words, "abcdEFGh");
    EXPECT_EQ(status, 0);
}

TEST(XlIntegers, FixedFields)
{
    struct Case {
        int32_t value;
        const char *six, *eight, *ten;
    };
    // The six- and eight-character fields are right-justified, the ten-character one
    // left-justified. In six characters a value above 999999 becomes stars, but one below -32767
    // becomes "-32768", so -40000 and -9999999 look alike. Eight characters hold -9999999 to
    // 99999999 and give stars outside that. The ten-character form leaves the field blank for
    // negative values.
    const Case cases[] = {
        {0, "     0", "       0", "0         "},
        {-5, "    -5", "      -5", "          "},
        {123456, "123456", "  123456", "123456    "},
        {-32767, "-32767", "  -32767", "          "},
        {-40000, "-32768", "  -40000", "          "},
        {INT32_MIN, "-32768", "********", "          "},
        {1000000, "******", " 1000000", "1000000   "},
        {99999999, "******", "99999999", "99999999  "},
        {123456789, "******", "********", "123456789 "},
        {-9999999, "-32768", "-9999999", "          "},
        {-10000000, "-32768", "********", "          "},
        {INT32_MAX, "******", "********", "2147483647"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        Field six(6), eight(8), ten(10);
        xlic_(&c.value, six.data());
        xlis_(&c.value, eight.data());
        xljsl_(&c.value, ten.data());
        EXPECT_EQ(six.text(), c.six);
        EXPECT_EQ(eight.text(), c.eight);
        EXPECT_EQ(ten.text(), c.ten);
        EXPECT_TRUE(six.guards_intact() && eight.guards_intact() && ten.guards_intact());
    }
}

TEST(XlIntegers, PositionedFields)
{
    Field f(8, '.');
    int32_t last = 5, value = 123, first = 0, overflow = -1;
    // The position given is that of the last digit, counted from zero, and digits are laid down
    // leftwards from it: 123 ending at 5 fills 3 to 5. The returned position is the one before the
    // leftmost digit, here 2.
    xlis1_(&last, &value, f.data(), &first, &overflow);
    EXPECT_EQ(f.text(), "...123..");
    EXPECT_EQ(first, 2);
    EXPECT_EQ(overflow, 0);
    value = 1234567;
    // Seven digits ending at position 5 have only six places. The leading 1 is lost, the returned
    // position becomes -1 and the overflow flag is set, but the low digits are still written.
    xlis1_(&last, &value, f.data(), &first, &overflow);
    EXPECT_EQ(f.text(), "234567..");
    EXPECT_EQ(first, -1);
    EXPECT_EQ(overflow, 1);
    value = 0;
    last = 0;
    xlis1_(&last, &value, f.data(), &first, &overflow);
    EXPECT_EQ(f.text()[0], '0');
    EXPECT_TRUE(f.guards_intact('.'));

    Field g(8, '.');
    int32_t width = 5, start = 2, count = -1;
    value = -42;
    // Left-justified from the start position: "-42" takes places 2 to 4, and the unused rest of
    // the width keeps its old contents instead of being blanked.
    xlisl_(&value, &width, &start, g.data(), &count, &overflow);
    EXPECT_EQ(g.text(), "..-42...");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(overflow, 0);
    value = 123456;
    xlisl_(&value, &width, &start, g.data(), &count, &overflow);
    EXPECT_EQ(g.text(), "..-42..."); // does not fit: nothing written
    EXPECT_EQ(count, 0);
    EXPECT_EQ(overflow, 1);

    Field h(8, '.');
    value = -42;
    width = 6;
    start = 1;
    // Right-justified in places 1 to 6, with blanks in front. The count covers the three
    // characters of the number and not the padding.
    xlisr_(&value, &width, &start, h.data(), &count, &overflow);
    EXPECT_EQ(h.text(), ".   -42.");
    EXPECT_EQ(count, 3);
    // The smallest integer has no positive counterpart in 32 bits, so its digits can't come from a
    // plain negation. It needs exactly 11 characters; a width of 10 must report overflow.
    value = INT32_MIN;
    width = 11;
    start = 0;
    Field wide(11);
    xlisr_(&value, &width, &start, wide.data(), &count, &overflow);
    EXPECT_EQ(wide.text(), "-2147483648");
    EXPECT_EQ(overflow, 0);
    width = 10;
    xlisr_(&value, &width, &start, wide.data(), &count, &overflow);
    EXPECT_EQ(overflow, 1);
    EXPECT_TRUE(h.guards_intact('.') && wide.guards_intact());

    struct Ls {
        int32_t value, width;
        const char *text;
    };
    // This routine has no overflow flag. When the width has no room for the sign, only the digit
    // remains: -7 in one character gives "7".
    const Ls ls[] = {{123, 6, "   123"}, {-45, 4, " -45"}, {0, 3, "  0"},
                     {INT32_MAX, 12, "  2147483647"}, {-7, 1, "7"}};
    for (const Ls &c : ls) {
        Field x(c.width);
        xlls_(&c.value, &c.width, x.data());
        EXPECT_EQ(x.text(), c.text);
        EXPECT_TRUE(x.guards_intact());
    }
}

TEST(XlReals, RightJustifiedAndEdited)
{
    struct Case {
        double value;
        int32_t decimals, width;
        const char *text;
    };
    // When the rounded number is wider than the field, it is filled with nines, behind a minus
    // sign if negative. 12345.678 with one decimal is "12345.7", seven characters, so width 6
    // gives "999999". Huge and infinite values end the same way.
    const Case cases[] = {
        {3.14159, 2, 8, "    3.14"},
        {-0.004, 2, 6, "  0.00"},  // rounds to zero: no sign
        {-0.005, 2, 6, " -0.01"},
        {9.996, 2, 6, " 10.00"},   // the carry adds a digit
        {2.675, 2, 5, " 2.68"},    // 2.67499999... + 1e-10 guard
        {0.5, 0, 3, "  1"},
        {123.0, 0, 5, "  123"},    // no point without decimals
        {12345.678, 1, 6, "999999"},
        {-12345.678, 1, 6, "-99999"},
        {1e300, 2, 6, "999999"},
        {-HUGE_VAL, 0, 3, "-99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        Field f(c.width);
        xlrst_(&c.value, &c.decimals, &c.width, f.data());
        EXPECT_EQ(f.text(), c.text);
        EXPECT_TRUE(f.guards_intact());
    }

    struct Edit {
        double value;
        int32_t decimals;
        const char *text;
    };
    // The field is fixed at eight characters and text that is too long loses its right end, with
    // no nines put in: 9999999.0 with one decimal would be "9999999.0" and appears as "9999999.".
    const Edit edits[] = {
        {3.14159, 2, "    3.14"},
        {12.7, 0, "      13"},
        {-12.5, 0, "     -13"},
        {12345678.9, 3, "12345678"}, // one decimal, cut to 8 characters
        {-1234567.0, 2, "-1234567"},
        {9999999.0, 1, "9999999."},
        {0.05, 1, "     0.0"},      // the edit's weak rounding
    };
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.value);
        Field f(8);
        xlrs_(&e.value, &e.decimals, f.data());
        EXPECT_EQ(f.text(), e.text);
        EXPECT_TRUE(f.guards_intact());
    }
}

TEST(XlReals, PositionedFields)
{
    struct Case {
        double value;
        int32_t decimals, width, start;
        bool right;
        const char *text;
        int32_t characters, point, flag;
    };
    // The point is a position in the whole buffer: in ".-3.14" it is 3. It is counted even without
    // decimals, so 123.456 gives 4 characters. Flag 1 means decimals were dropped to fit the
    // width, flag 2 that nothing could be written. For 1234.5 in four right-justified places the
    // point is reported at 4, just past the field.
    const Case cases[] = {
        {-3.14159, 2, 10, 1, false, ".-3.14......", 5, 3, 0},
        {0.25, 1, 10, 0, false, "0.3.........", 3, 1, 0},
        {123.456, 0, 10, 0, false, "123.........", 4, 3, 0},
        {123.456, 2, 4, 0, false, "123.........", 4, 3, 1},
        {-5.0, 1, 0, 0, false, "............", 0, 2, 2},
        {-3.14159, 2, 8, 2, true, "..   -3.14..", 5, 7, 0},
        {0.5, 1, 5, 0, true, "  0.5.......", 3, 3, 0},
        {1234.5, 1, 4, 0, true, "1234........", 4, 4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Field f(12, '.');
        int32_t characters = -1, point = -1, flag = -1;
        if (c.right)
            xlrsr_(&c.value, &c.decimals, &c.width, &c.start, f.data(), &characters, &point,
                   &flag);
        else
            xlrsl_(&c.value, &c.decimals, &c.width, &c.start, f.data(), &characters, &point,
                   &flag);
        EXPECT_EQ(f.text(), c.text);
        EXPECT_EQ(characters, c.characters);
        EXPECT_EQ(point, c.point);
        EXPECT_EQ(flag, c.flag);
        EXPECT_TRUE(f.guards_intact('.'));
    }

    Field f(10, '.');
    double huge = 1e80, small = 1.5;
    int32_t decimals = 2, width = 10, characters, point, flag;
    // A value too large for this form fills the whole width with nines and sets flag 2. The nines
    // are left in place so that the next, shorter number shows what it overwrites.
    xlfs2_(&huge, &decimals, &width, f.data(), &characters, &point, &flag);
    EXPECT_EQ(f.text(), "9999999999");
    EXPECT_EQ(characters, 10);
    EXPECT_EQ(flag, 2);
    decimals = 1;
    xlfs2_(&small, &decimals, &width, f.data(), &characters, &point, &flag);
    EXPECT_EQ(f.text(), "1.59999999"); // writes only its own characters
    EXPECT_EQ(characters, 3);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(f.guards_intact('.'));
}

TEST(XlReals, PackedList)
{
    const double values[] = {1.5, -2.25, 1e80};
    int32_t count = 3, decimals = 1, width = 6, room = 40, length = 0, status = -1;
    Field text(40, '.');
    // Numbers are packed with commas and no padding. 1e80 does not fit six characters and becomes
    // six stars with status 1, while the other values are kept: 3 + 1 + 4 + 1 + 6 = 15 characters.
    xlsfs_(values, &count, &decimals, &width, &room, &length, text.data(), &status);
    EXPECT_EQ(std::string(text.data(), size_t(length)), "1.5,-2.3,******");
    EXPECT_EQ(status, 1);

    Field small(8, '.');
    room = 8;
    length = 0;
    // The first two numbers and their comma take exactly the eight bytes of room. The list stops
    // there with status 3, and the length tells how much is valid.
    xlsfs_(values, &count, &decimals, &width, &room, &length, small.data(), &status);
    EXPECT_EQ(small.text(), "1.5,-2.3");
    EXPECT_EQ(length, 8);
    EXPECT_EQ(status, 3);
    EXPECT_TRUE(small.guards_intact('.'));

    // One width too small and one too large: both are refused with status 2 and leave the length
    // at 0. A count of zero, below, gets the same status.
    for (int32_t bad_width : {2, 16}) {
        length = 0;
        room = 40;
        xlsfs_(values, &count, &decimals, &bad_width, &room, &length, text.data(), &status);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(length, 0);
    }
    int32_t none = 0;
    xlsfs_(values, &none, &decimals, &width, &room, &length, text.data(), &status);
    EXPECT_EQ(status, 2);
}

TEST(XlDates, DateAndTimeFields)
{
    struct Date {
        int32_t day;
        const char *text;
    };
    // The month is padded with a blank, the day and year with a zero. Only two digits of the year
    // are kept, so 1900 and 2000 both print "00". March 1900 has a negative day number and must
    // still convert.
    const Date dates[] = {
        {day_number(2001, 3, 7), " 3/07/01"},
        {day_number(1999, 12, 15), "12/15/99"},
        {day_number(2000, 2, 29), " 2/29/00"},
        {day_number(1970, 1, 1), " 1/01/70"},
        {3, " 1/01/70"},
        {day_number(1972, 2, 29), " 2/29/72"},
        {day_number(1900, 3, 1), " 3/01/00"},
        {20000000, " 1/01/00"}, // out of range: the missing date
    };
    for (const Date &d : dates) {
        SCOPED_TRACE(d.day);
        Field f(8);
        xlds_(&d.day, f.data());
        EXPECT_EQ(f.text(), d.text);
        EXPECT_TRUE(f.guards_intact());
    }

    struct Time {
        int32_t time;
        const char *text;
    };
    // The time is in tenths of a minute since midnight, cut to the minute: 7549 is 754.9 minutes,
    // or 12 hours and 34 minutes. A negative time prints as midnight.
    const Time times[] = {{7549, "12:34"}, {5450, " 9:05"}, {0, " 0:00"}, {-1, " 0:00"},
                          {14399, "23:59"}};
    for (const Time &t : times) {
        Field f(5);
        xlts_(&t.time, f.data());
        EXPECT_EQ(f.text(), t.text);
        EXPECT_TRUE(f.guards_intact());
    }
}

TEST(XlReaders, Reals)
{
    struct Case {
        std::string text;
        int32_t n;
        double value;
    };
    // Results are compared exactly, so the expected constants include the rounding of the
    // routine's own arithmetic. Magnitudes are limited: 1E40 comes back as about 1e37, and
    // 0.001E-36, which is 1e-39, as about 1e-38. Blanks inside a number are skipped, a minus may
    // follow the digits, and text without digits gives zero.
    const Case cases[] = {
        {"-1.5E-3", 7, -0.0015},
        {"12.30", 5, 12.3},
        {"1E40", 4, 9.999999999999991e36},
        {"-1E40", 5, -9.999999999999991e36},
        {"0.001E-36", 9, 1.0000000000000041e-38},
        {"ABC", 3, 0.0},
        {"1.5E2X9", 5, 150.0}, // only the n characters
        {"  +3.25", 7, 3.25},
        {"5-", 2, -5.0},
        {"12 E 3", 6, 12000.0},
        {"1E99999999999999999", 19, 9.999999999999991e36}, // the exponent saturates
        {"000123", 6, 123.0},
        {"", 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -99, so a routine that failed to store its result would be noticed.
        double value = -99;
        xlsrt_(c.text.data(), &c.n, &value);
        EXPECT_EQ(value, c.value);
    }
    std::string digits(1000, '9'); // the mantissa stops growing instead of overflowing
    int32_t n = 1000;
    double value = 0;
    // A thousand nines is far above the largest double, about 1.8e308, so plain accumulation would
    // reach infinity.
    xlsrt_(digits.data(), &n, &value);
    EXPECT_TRUE(std::isfinite(value));

    // The 8-character reader forms m x 10^f: 3 x 0.1 is 0.30000000000000004, where 3 / 10 is 0.3.
    double product = 0, quotient = 0;
    int32_t eight = 8;
    xlsr_("     0.3", &product);
    xlsrt_("     0.3", &eight, &quotient);
    EXPECT_EQ(product, 0.30000000000000004);
    EXPECT_EQ(quotient, 0.3);
    xlsr_("  -2.5  ", &product);
    EXPECT_EQ(product, -2.5);
}

TEST(XlReaders, Integers)
{
    int32_t value = 0;
    // Blanks between digits are skipped, not read as zeros or as an end: the eight characters give
    // -123.
    xlsi_("  -1 2 3", &value);
    EXPECT_EQ(value, -123);
    xlsi_("12345678", &value);
    EXPECT_EQ(value, 12345678);

    struct Case {
        std::string text;
        int32_t n, start, value, next, flag;
    };
    // The next position is where reading stopped, after trailing blanks: in "  -42  x" it is 7,
    // the 'x'. Flag 1 means no digit was found. Eleven nines keep their low 32 bits: 99999999999 -
    // 23 x 4294967296 = 1215752191.
    const Case cases[] = {
        {"  -42  x", 8, 0, -42, 7, 0},
        {"abc 17 ", 4, 3, 17, 7, 0},
        {"   +   ", 7, 0, 0, 7, 1},
        {"+9x", 3, 0, 9, 2, 0},
        {"99999999999", 11, 0, int32_t(uint32_t(99999999999ULL)), 11, 0}, // wraps in 32 bits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int32_t v = -1, next = -1, flag = -1;
        xlsin_(&c.n, c.text.data(), &c.start, &v, &next, &flag);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(flag, c.flag);
    }
}

TEST(XlReaders, FieldReals)
{
    struct Case {
        std::string text;
        int32_t n, start;
        double value;
        int32_t next, flag;
    };
    // Here n is one less than the number of characters in the field: n = 6 from position 0 covers
    // 0 to 6, and a field read to its end returns 7. In " 12.5 x" the number stops at the blank in
    // position 5, so 5 is returned with flag 1.
    const Case cases[] = {
        {" -1.5E2", 6, 0, -150.0, 7, 0},
        {" 12.5 x", 6, 0, 12.5, 5, 1},  // a blank ends the number before the field does
        {"xxE5", 1, 2, 0.0, 4, 1},      // no digit before 'E'
        {"  7.25", 5, 0, 7.25, 6, 0},
        {"ab3.5E-2", 5, 2, 0.035, 8, 0},
        {"1E50", 3, 0, 9.999999999999991e36, 4, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        double v = -1;
        int32_t next = -1, flag = -1;
        xlsrl_(&c.n, c.text.data(), &c.start, &v, &next, &flag);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(flag, c.flag);
    }

    struct Simple {
        std::string text;
        double value;
        int32_t flag, decimals;
    };
    // This reader accepts a number only as a whole. Bad text sets the flag and leaves the value
    // and the decimals at their preset 99; blank text counts as zero. Decimals are the digits
    // written after the point, so "-12.50" has 2.
    const Simple simple[] = {
        {" -12.50", -12.5, 0, 2}, {"3.125", 3.125, 0, 3}, {"1.2.3", 99.0, 1, 99},
        {"12a", 99.0, 1, 99},     {"--1", 99.0, 1, 99},   {"7", 7.0, 0, 0},
        {"  ", 0.0, 0, 0},
    };
    for (const Simple &c : simple) {
        SCOPED_TRACE(c.text);
        double v = 99.0;
        int32_t flag = -1, decimals = 99, n = int32_t(c.text.size());
        xlsr1d_(c.text.data(), &n, &v, &flag, &decimals);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(decimals, c.decimals);
        // The variant without a decimal count must give the same value, and must also leave the
        // preset alone when the text is bad.
        double w = 99.0;
        xlsr1_(c.text.data(), &n, &w, &flag);
        EXPECT_EQ(w, c.value);
    }
}

} // namespace
