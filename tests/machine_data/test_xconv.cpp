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
    explicit Guarded(int width, char fill = ' ') : w(width < 0 ? 0 : width), buf(w + 16, '#')
    {
        std::fill(buf.begin() + 8, buf.begin() + 8 + w, fill);
    }
    char *p() { return buf.data() + 8; }
    std::string text() const { return std::string(buf.data() + 8, static_cast<size_t>(w)); }
    bool guards_intact() const
    {
        for (int i = 0; i < 8; ++i)
            if (buf[i] != '#' || buf[8 + w + i] != '#')
                return false;
        return true;
    }
    int w;
    std::vector<char> buf;
};

std::string pad(std::string s, size_t w) { return s.append(w - s.size(), ' '); }

std::string xintc(int32_t v, int w)
{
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
    char d5[5];
    POST_s_copy(d5, "AB", 5, 2);
    EXPECT_EQ(std::string(d5, 5), "AB   ");
    char d3[3];
    POST_s_copy(d3, "ABCDEF", 3, 6);
    EXPECT_EQ(std::string(d3, 3), "ABC");

    EXPECT_EQ(POST_s_cmp("AB", "AB  ", 2, 4), 0);
    EXPECT_LT(POST_s_cmp("AB", "ABC", 2, 3), 0);
    EXPECT_EQ(POST_s_cmp("AB", "ABC", 2, 3), ' ' - 'C');
    EXPECT_GT(POST_s_cmp("\xe9", "A", 1, 1), 0); // bytes compare unsigned

    const char *parts[] = {"ABCD", "EFGHIJKLM", "NOPQRSTUVWXYZ12"};
    const int widths[] = {4, 9, 15};
    char joined[20];
    POST_s_cat(joined, parts, widths, 3, 20);
    EXPECT_EQ(std::string(joined, 20), "ABCDEFGHIJKLMNOPQRST");
    char short_join[10];
    POST_s_cat(short_join, parts, widths, 1, 10);
    EXPECT_EQ(std::string(short_join, 10), "ABCD      ");
    POST_s_cat(short_join, parts, widths, 0, 10);
    EXPECT_EQ(std::string(short_join, 10), std::string(10, ' '));

    EXPECT_EQ(POST_i_len("ABC  ", 5), 5);
    EXPECT_EQ(POST_i_indx("MILL.MDFA", ".", 9, 1), 5);
    EXPECT_EQ(POST_i_indx("MILL.MDFA", "X", 9, 1), 0);
    EXPECT_EQ(POST_i_indx("MDF", "MDFA", 3, 4), 0);
    EXPECT_EQ(POST_i_indx("MILL.MDFA", "MDFA", 9, 4), 6);
}

TEST(Xconv, StripSqueezesBlanksAndMarksTheEnd)
{
    char t[7];
    std::memcpy(t, " 1 6.0 ", 7);
    int32_t n = 7;
    strip_(t, &n, 7);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::string(t, 7), std::string("16.0\0  ", 7));

    char v[6];
    std::memcpy(v, "16.0.3", 6);
    n = 6;
    strip_(v, &n, 6);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(std::string(v, 6), "16.0.3");

    // The scan stops at a NUL and at n; what lies after is blanked.
    char w[8];
    std::memcpy(w, "A B\0CD E", 8);
    n = 8;
    strip_(w, &n, 8);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(w, 8), std::string("AB\0     ", 8));
    std::memcpy(w, "A BCD EF", 8);
    n = 3;
    strip_(w, &n, 8);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(w, 8), std::string("AB\0     ", 8));
}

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

TEST(Xconv, IntegerText)
{
    EXPECT_EQ(xintc(-12, 5), "-12  ");
    EXPECT_EQ(xintc(0, 5), "0    ");
    EXPECT_EQ(xintc(1603, 24), pad("1603", 24));
    EXPECT_EQ(xintc(INT32_MIN, 12), "-2147483648 ");
    EXPECT_EQ(xintc(INT32_MAX, 10), "2147483647");
    // Too narrow: the field is marked, nothing is written outside it.
    EXPECT_EQ(xintc(-12, 2), "**");
    EXPECT_EQ(xintc(12345, 0), "");
}

TEST(Xconv, RealTextExamples)
{
    EXPECT_EQ(trim(xrealc(5.0, 2, 10)), "5.00");
    EXPECT_EQ(trim(xrealc(0.25, 3, 10)), ".250");
    EXPECT_EQ(trim(xrealc(-0.5, 2, 10)), "-.50");
    EXPECT_EQ(trim(xrealc(0.0, 2, 10)), "0.00");
    EXPECT_EQ(trim(xrealc(0.0, 0, 10)), "0");
    EXPECT_EQ(trim(xrealc(123.4, 0, 10)), "123");
    EXPECT_EQ(trim(xrealc(9.9999, 2, 10)), "10.00");
    EXPECT_EQ(xrealc(5.0, 2, 6), "5.00  ");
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
    ASSERT_GT(sizeof refs / sizeof refs[0], 200u);
    for (const Ref &r : refs)
        EXPECT_EQ(trim(xrealc(r.value, r.d, 64)), r.text) << r.value << " d=" << r.d;
}

TEST(Xconv, RealTextOutOfRangeInputs)
{
    EXPECT_EQ(xrealc(1234.5, 2, 5), "*****");
    EXPECT_EQ(xrealc(1e300, 2, 40), std::string(40, '*'));
    EXPECT_EQ(xrealc(std::numeric_limits<double>::infinity(), 2, 8), "********");
    EXPECT_EQ(xrealc(std::nan(""), 2, 8), "********");
    EXPECT_EQ(trim(xrealc(2.5, -3, 8)), "3"); // negative decimals count as 0
    EXPECT_EQ(xrealc(1.0, INT32_MAX, 8), "********");
    EXPECT_EQ(xrealc(1.0, 2, 0), "");
}

TEST(Xconv, CharactersLogicalsAndAnswers)
{
    char t[3];
    int32_t code = 65;
    xlchr_(&code, t, 3);
    EXPECT_EQ(std::string(t, 3), "A  ");
    code = 300;
    xlchr_(&code, t, 3);
    EXPECT_EQ(std::string(t, 3), "   ");
    code = -1;
    xlchr_(&code, t, 3);
    EXPECT_EQ(std::string(t, 3), "   ");

    int32_t got = -5;
    xlichr_("\xff", &got, 1);
    EXPECT_EQ(got, 255);
    xlichr_("", &got, 0);
    EXPECT_EQ(got, 0);

    int32_t answer = 9, logical = 1;
    xlint_(&logical, &answer);
    EXPECT_EQ(answer, 1);
    logical = 0;
    xlint_(&logical, &answer);
    EXPECT_EQ(answer, 2);
    logical = 7;
    xlint_(&logical, &answer);
    EXPECT_EQ(answer, 2);

    answer = 1;
    logical = 0;
    xintl_(&answer, &logical);
    EXPECT_EQ(logical, 1);
    answer = 2;
    xintl_(&answer, &logical);
    EXPECT_EQ(logical, 0);
    answer = 3;
    logical = 1;
    xintl_(&answer, &logical);
    EXPECT_EQ(logical, 1);
}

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
    dtetme_(date, time, 9, 5);
    std::string ds(date, 9), ts(time, 5);
    EXPECT_TRUE(ds[2] == ' ' && ds[6] == ' ') << ds;
    EXPECT_EQ(ts[2], ':') << ts;
}

TEST(Xconv, RandomInputsStayInsideTheirFields)
{
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> width(0, 40);
    std::uniform_int_distribution<int32_t> any_int(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int> ch(0, 255);
    for (int round = 0; round < 3000; ++round) {
        int w = width(rng);
        Guarded g(w);
        for (int i = 0; i < w; ++i)
            g.p()[i] = static_cast<char>(rng() % 4 == 0 ? ' ' : ch(rng));
        int32_t n = any_int(rng) % 64, m = any_int(rng) % 5;
        switch (round % 5) {
        case 0:
            strip_(g.p(), &n, w);
            EXPECT_GE(n, 0);
            EXPECT_LE(n, w);
            break;
        case 1:
            strspc_(g.p(), &n, &m, w);
            EXPECT_GE(n, 1);
            break;
        case 2: {
            int32_t v = any_int(rng);
            xintc_(&v, g.p(), w);
            break;
        }
        case 3: {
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
    EXPECT_EQ(md::count_nonblank(std::string_view("AB\0CD", 5)), 2);
    EXPECT_EQ(md::count_nonblank("     "), 0);
}

} // namespace
