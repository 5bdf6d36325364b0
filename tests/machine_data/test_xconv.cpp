// Fixed-length text and number conversions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "machine_data/model/xconv.h"

namespace {

// A field of the given width between guard bytes, so that writes past the width are seen.
struct Guarded {
    // The buffer is eight '#' bytes, the field, then eight more '#', so p() points eight bytes in.
    // A negative width counts as zero, which leaves an empty field between two guards that can
    // still be checked.
    explicit Guarded(int width, char fill = ' ') : w(width < 0 ? 0 : width), buf(w + 16, '#')
    {
        std::fill(buf.begin() + 8, buf.begin() + 8 + w, fill);
    }
    char *p() { return buf.data() + 8; }
    std::string text() const { return std::string(buf.data() + 8, static_cast<size_t>(w)); }
    // Sees a stray write up to eight bytes on either side of the field.
    bool guards_intact() const
    {
        for (int i = 0; i < 8; ++i)
            if (buf[i] != '#' || buf[8 + w + i] != '#')
                return false;
        return true;
    }
    // Must stay declared before buf: members are initialised in declaration order, and the size of
    // buf is computed from w.
    int w;
    std::vector<char> buf;
};

// The text must not be longer than w, because the unsigned subtraction would wrap round to a huge
// count.
std::string pad(std::string s, size_t w) { return s.append(w - s.size(), ' '); }

std::string xintc(int32_t v, int w)
{
    // Filling with 'x' makes a byte that the conversion leaves unwritten show up in the text; a
    // blank fill would pass for padding.
    Guarded g(w, 'x');
    xintc_(&v, g.p(), w);
    EXPECT_TRUE(g.guards_intact());
    return g.text();
}

std::string xrealc(double v, int32_t d, int w)
{
    Guarded g(w, 'x');
    xrealc_(&v, &d, g.p(), w);
    EXPECT_TRUE(g.guards_intact());
    return g.text();
}

std::string trim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

TEST(Xconv, CopyCompareJoinSearch)
{
    // The targets hold exactly the field and no NUL, so the strings compared are built with
    // explicit lengths.
    char d5[5];
    POST_s_copy(d5, "AB", 5, 2);
    EXPECT_EQ(std::string(d5, 5), "AB   ");
    char d3[3];
    POST_s_copy(d3, "ABCDEF", 3, 6);
    EXPECT_EQ(std::string(d3, 3), "ABC");

    EXPECT_EQ(POST_s_cmp("AB", "AB  ", 2, 4), 0);
    EXPECT_LT(POST_s_cmp("AB", "ABC", 2, 3), 0);
    // The shorter text compares as if padded with blanks, so the third position sets ' ' (32)
    // against 'C' (67) and the result is -35.
    EXPECT_EQ(POST_s_cmp("AB", "ABC", 2, 3), ' ' - 'C');
    EXPECT_GT(POST_s_cmp("\xe9", "A", 1, 1), 0); // bytes compare unsigned

    const char *parts[] = {"ABCD", "EFGHIJKLM", "NOPQRSTUVWXYZ12"};
    const int widths[] = {4, 9, 15};
    char joined[20];
    // The parts total 28 characters for a field of 20: the first two give 13, and the third is cut
    // after seven, at T.
    POST_s_cat(joined, parts, widths, 3, 20);
    EXPECT_EQ(std::string(joined, 20), "ABCDEFGHIJKLMNOPQRST");
    char short_join[10];
    POST_s_cat(short_join, parts, widths, 1, 10);
    EXPECT_EQ(std::string(short_join, 10), "ABCD      ");
    // Joining no parts must still blank the whole field, here wiping the ABCD left by the call
    // before.
    POST_s_cat(short_join, parts, widths, 0, 10);
    EXPECT_EQ(std::string(short_join, 10), std::string(10, ' '));

    // The length is the declared one, trailing blanks included.
    EXPECT_EQ(POST_i_len("ABC  ", 5), 5);
    // Positions count from 1, which leaves 0 to mean not found; a pattern longer than the text
    // also gives 0.
    EXPECT_EQ(POST_i_indx("MILL.MDFA", ".", 9, 1), 5);
    EXPECT_EQ(POST_i_indx("MILL.MDFA", "X", 9, 1), 0);
    EXPECT_EQ(POST_i_indx("MDF", "MDFA", 3, 4), 0);
    EXPECT_EQ(POST_i_indx("MILL.MDFA", "MDFA", 9, 4), 6);
}

TEST(Xconv, StripSqueezesBlanksAndMarksTheEnd)
{
    // The scan stops at a NUL and at n; what lies after the squeezed text is blanked, with a
    // NUL right after it when there is room.
    struct Case {
        std::string in;
        int n;
        std::string out;
        int n_out;
    } cases[] = {
        {" 1 6.0 ", 7, std::string("16.0\0  ", 7), 4},
        {"16.0.3", 6, "16.0.3", 6},
        {std::string("A B\0CD E", 8), 8, std::string("AB\0     ", 8), 2},
        {"A BCD EF", 3, std::string("AB\0     ", 8), 2},
    };
    for (Case &c : cases) {
        // The text is edited in place, while n goes in as the number of characters to scan and
        // comes back as the number kept. In the last case the scan covers "A B", keeps two, and
        // blanks the unscanned "CD EF" as well.
        std::string t = c.in;
        int32_t n = c.n;
        strip_(t.data(), &n, static_cast<int>(t.size()));
        EXPECT_EQ(n, c.n_out) << c.in;
        EXPECT_EQ(t, c.out) << c.in;
    }
}

// Leading blanks go entirely, and each later run is cut to at most m. A trailing run counts in the
// returned length: with m = 1, "A B" plus one blank gives 4, and with m = 2, "A  B" plus two gives
// 6.
TEST(Xconv, StrspcCutsRunsOfBlanks)
{
    struct Case {
        const char *in;
        int n, m;
        const char *out;
        int n_out;
    } cases[] = {
        {"  A   B  ", 9, 1, "A B      ", 4},
        {"  A   B  ", 9, 2, "A  B     ", 6},
        {"  A   B  ", 9, 0, "AB       ", 2},
        {"     ", 5, 1, "     ", 1},
        {"AB", 2, 3, "AB", 2},
        {"A  B", 2, 1, "A   ", 2}, // only the first n characters count
    };
    for (const Case &c : cases) {
        std::string s = c.in;
        int32_t n = c.n, m = c.m;
        strspc_(s.data(), &n, &m, static_cast<int>(s.size()));
        EXPECT_EQ(s, c.out) << c.in;
        EXPECT_EQ(n, c.n_out) << c.in;
    }
}

// The sign takes a column: INT32_MIN needs 11, so a width of 12 leaves one blank, while -12 does
// not fit in 2.
TEST(Xconv, IntegerText)
{
    // Left-justified in the field; a field too narrow is marked, nothing is written outside it.
    struct Case {
        int32_t value;
        int width;
        std::string text;
    } cases[] = {
        {-12, 5, "-12  "},   {0, 5, "0    "},          {1603, 24, pad("1603", 24)},
        {INT32_MIN, 12, "-2147483648 "}, {INT32_MAX, 10, "2147483647"},
        {-12, 2, "**"},      {12345, 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(xintc(c.value, c.width), c.text) << c.value << " in " << c.width;
}

// A magnitude below one is written without a zero before the point, but zero itself keeps it.
// Rounding may add a digit, as 9.9999 with two decimals becomes 10.00. 1234.5 with two decimals
// needs seven columns, so a width of 5 is filled with stars.
TEST(Xconv, RealText)
{
    // value, decimals, width, text (blank-padded to the width): the worked examples, then
    // values the field cannot hold (marked with '*') and decimals outside their range
    struct Case {
        double value;
        int32_t decimals;
        int width;
        std::string text;
    } cases[] = {
        {5.0, 2, 10, "5.00"},
        {0.25, 3, 10, ".250"},
        {-0.5, 2, 10, "-.50"},
        {0.0, 2, 10, "0.00"},
        {0.0, 0, 10, "0"},
        {123.4, 0, 10, "123"},
        {9.9999, 2, 10, "10.00"},
        {5.0, 2, 6, "5.00"},
        {1234.5, 2, 5, "*****"},
        {1e300, 2, 40, std::string(40, '*')},
        {std::numeric_limits<double>::infinity(), 2, 8, "********"},
        {std::nan(""), 2, 8, "********"},
        {2.5, -3, 8, "3"}, // negative decimals count as 0
        {1.0, INT32_MAX, 8, "********"},
        {1.0, 2, 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(xrealc(c.value, c.decimals, c.width), pad(c.text, static_cast<size_t>(c.width)))
            << c.value << " d=" << c.decimals << " w=" << c.width;
}

TEST(Xconv, RealTextFollowsTheDigitLoopExactly)
{
    struct Ref {
        double value;
        int32_t d;
        const char *text;
    };
    static const Ref refs[] = {
#include "data/xrealc_reference.inc"
    };
    // An empty or cut-down table would let the loop below pass while checking little or nothing.
    ASSERT_GT(sizeof refs / sizeof refs[0], 200u);
    for (const Ref &r : refs)
        EXPECT_EQ(trim(xrealc(r.value, r.d, 64)), r.text) << r.value << " d=" << r.d;
}

TEST(Xconv, CharactersLogicalsAndAnswers)
{
    // a character code to a one-character text: blank outside 0..255
    for (const auto &[code, text] : std::vector<std::pair<int32_t, std::string>>{
             {65, "A  "}, {300, "   "}, {-1, "   "}}) {
        char t[3];
        int32_t c = code;
        xlchr_(&c, t, 3);
        EXPECT_EQ(std::string(t, 3), text) << code;
    }

    // Starts at a value no character code can have, so an output left unset would show.
    int32_t got = -5;
    xlichr_("\xff", &got, 1);
    EXPECT_EQ(got, 255);
    xlichr_("", &got, 0);
    EXPECT_EQ(got, 0);

    // a logical to a YES/NO answer (1 true, 2 false, any other word keeps the answer) and
    // back (1 true, 2 false, any other answer keeps the logical)
    for (const auto &[logical, answer] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {0, 2}, {7, 9}}) {
        // The answer starts at 9, so the pair {7, 9} proves that it was left alone.
        int32_t l = logical, a = 9;
        xlint_(&l, &a);
        EXPECT_EQ(a, answer) << logical;
    }
    // Answer 3 is tried from both 1 and 0, since one starting value could not tell a kept logical
    // from one set to a constant.
    struct Back {
        int32_t answer, before, after;
    } back[] = {{1, 0, 1}, {2, 1, 0}, {3, 1, 1}, {3, 0, 0}};
    for (const Back &b : back) {
        int32_t a = b.answer, l = b.before;
        xintl_(&a, &l);
        EXPECT_EQ(l, b.after) << b.answer << " from " << b.before;
    }
}

// Single-digit values show that hour, minute and day are zero-filled, and 2001 that the year is
// cut to two digits.
void fixed_clock(int32_t *h, int32_t *mi, int32_t *s, int32_t *mo, int32_t *d, int32_t *y)
{
    *h = 7;
    *mi = 5;
    *s = 59;
    *mo = 3;
    *d = 7;
    *y = 2001;
}

void odd_clock(int32_t *h, int32_t *mi, int32_t *s, int32_t *mo, int32_t *d, int32_t *y)
{
    *h = 123456;
    *mi = -1;
    *s = 0;
    *mo = 13;
    *d = 31;
    *y = -5;
}

TEST(Xconv, DateAndTimeFromTheClock)
{
    xconv_set_clock(fixed_clock);
    char date[9], time[5];
    dtetme_(date, time, 9, 5);
    EXPECT_EQ(std::string(date, 9), "07 MAR 01");
    EXPECT_EQ(std::string(time, 5), "07:05");

    // Whatever the clock says, the texts stay inside their fields.
    xconv_set_clock(odd_clock);
    Guarded d(9), t(5);
    dtetme_(d.p(), t.p(), 9, 5);
    EXPECT_TRUE(d.guards_intact());
    EXPECT_TRUE(t.guards_intact());
    EXPECT_EQ(d.text(), "31 ??? 95");

    // The system clock gives a well-formed text.
    xconv_set_clock(nullptr);
    // Only the separators can be checked, because the rest depends on the moment of the run.
    dtetme_(date, time, 9, 5);
    std::string ds(date, 9), ts(time, 5);
    EXPECT_TRUE(ds[2] == ' ' && ds[6] == ' ') << ds;
    EXPECT_EQ(ts[2], ':') << ts;
}

TEST(Xconv, RandomInputsStayInsideTheirFields)
{
    // The fixed seed repeats the same inputs on every run with a given standard library, so the
    // round number in a failure is enough to find its case again.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> width(0, 40);
    std::uniform_int_distribution<int32_t> any_int(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int> ch(0, 255);
    for (int round = 0; round < 3000; ++round) {
        int w = width(rng);
        Guarded g(w);
        // About a quarter of the bytes are forced to blank so that runs of blanks occur; the
        // others may take any value, NUL included.
        for (int i = 0; i < w; ++i)
            g.p()[i] = static_cast<char>(rng() % 4 == 0 ? ' ' : ch(rng));
        // The remainder keeps its sign, so n runs from -63 to 63 and m from -4 to 4, covering
        // negative counts and counts beyond the field.
        int32_t n = any_int(rng) % 64, m = any_int(rng) % 5;
        switch (round % 5) {
        case 0:
            strip_(g.p(), &n, w);
            EXPECT_GE(n, 0);
            EXPECT_LE(n, w);
            break;
        case 1:
            strspc_(g.p(), &n, &m, w);
            // The count must be at least 1 even for a field of width zero or a negative n.
            EXPECT_GE(n, 1);
            break;
        case 2: {
            int32_t v = any_int(rng);
            xintc_(&v, g.p(), w);
            break;
        }
        case 3: {
            // Random bit patterns reach NaNs, infinities and extreme exponents, which a uniform
            // range of values would hardly give.
            uint64_t bits = (static_cast<uint64_t>(rng()) << 32) | rng();
            double v;
            std::memcpy(&v, &bits, sizeof v);
            int32_t d = any_int(rng) % 30;
            xrealc_(&v, &d, g.p(), w);
            break;
        }
        case 4: {
            int32_t code = any_int(rng) % 400;
            xlchr_(&code, g.p(), w);
            break;
        }
        }
        ASSERT_TRUE(g.guards_intact()) << "round " << round;
    }
}

TEST(Xconv, CountNonblankStopsAtNul)
{
    EXPECT_EQ(md::count_nonblank("A B C"), 3);
    // The explicit length carries the NUL into the view, so C and D lie inside it and still must
    // not be counted.
    EXPECT_EQ(md::count_nonblank(std::string_view("AB\0CD", 5)), 2);
    EXPECT_EQ(md::count_nonblank("     "), 0);
}

} // namespace
