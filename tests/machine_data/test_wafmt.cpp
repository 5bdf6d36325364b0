// Word-address formats: numbers to code text and back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "machine_data/model/defaults.h"
#include "machine_data/model/wafmt.h"

namespace {

using md::C;
using md::I;

struct Result {
    std::string text;
    double value;
    int32_t digits;
    int32_t overflow;
};

// The arguments are by-value copies, so whatever xlrcs_ writes back into value and digits lands in
// the returned Result and not in the caller's variables. The overflow flag starts at -1, which
// matches neither expected result if the call leaves it unset.
Result format(double value, int32_t digits, int32_t decimals, int32_t zs, bool dp, int width = 24)
{
    // The text area sits between two runs of eight '#' bytes, so a write just before or just past
    // the given width fails the checks below.
    std::vector<char> buf(width + 16, '#');
    int32_t dpi = dp ? 1 : 0, ov = -1;
    xlrcs_(&value, &digits, &decimals, &zs, &dpi, buf.data() + 8, &ov, width);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(buf[i], '#');
        EXPECT_EQ(buf[8 + width + i], '#');
    }
    std::string t(buf.data() + 8, static_cast<size_t>(width));
    // Trailing blanks are padding, so expected texts can be written without them; a width of 0
    // leaves an empty string.
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return {t, value, digits, ov};
}

class Formats : public ::testing::Test {
protected:
    void SetUp() override
    {
        int32_t mode = 0;
        intdat_(&mode);
    }
    // Defines format k.
    static void define(int k, const char *address, int digits, int decimals, int zs, bool dp)
    {
        // A format is one row spread over parallel tables, all indexed by k. The address length is
        // stored apart from the address, and a test may change one without the other.
        C(8 + k).set(address);
        I(513 + k) = static_cast<int32_t>(std::strlen(address));
        I(138 + k) = digits;
        I(213 + k) = decimals;
        I(288 + k) = zs;
        md::set_L(11 + k, dp);
    }
    static void set_code(int n, const char *text)
    {
        C(493 + n).set(text);
        // The length comes from the trimmed field, so "" gives 0 while the inner blank of "G 1"
        // still counts, giving 3.
        I(4073 + n) = static_cast<int32_t>(C(493 + n).trimmed().size());
    }
    static std::string code_text(int n) { return std::string(C(493 + n).view()); }
    // The prefix length goes in twice, as p and as the trailing string length. The value starts at
    // -99.0 so that a call which never stores a result cannot pass for a 0.0.
    static double unformat(int n, const char *prefix, int digits, int zs, int32_t *status)
    {
        int32_t p = static_cast<int32_t>(std::strlen(prefix)), d = digits, z = zs;
        double v = -99.0;
        unfrmt_(&n, &p, &d, &z, prefix, &v, status, p);
        return v;
    }
};

class Xlrcs : public Formats {};

TEST_F(Xlrcs, WorkedExamples)
{
    // With 7 digits and 4 decimals, 12.345 is 0123450 in units of 0.0001. Suppression 0 keeps it
    // whole, 1 drops trailing zeros, 2 leading zeros, and 3 both with a point but neither without
    // one. On overflow the leading digits stay: 1234.5 in 4/1 needs 12345, so the text is 123.4.
    // Rounding comes first, so 99.6 in two digits becomes 100 and gives 10 with the flag set.
    struct Case {
        double value;
        int digits, decimals, zs;
        bool dp;
        const char *text;
        int overflow;
    } cases[] = {
        {12.345, 7, 4, 0, true, "012.3450", 0},  {12.345, 7, 4, 1, true, "012.345", 0},
        {12.345, 7, 4, 2, true, "12.3450", 0},   {12.345, 7, 4, 3, true, "12.345", 0},
        {12.345, 7, 4, 0, false, "0123450", 0},  {12.345, 7, 4, 1, false, "012345", 0},
        {12.345, 7, 4, 2, false, "123450", 0},   {12.345, 7, 4, 3, false, "0123450", 0},
        {0.5, 7, 4, 3, true, ".5", 0},           {0.0, 7, 4, 3, true, "0.", 0},
        {0.0, 7, 4, 1, true, "000.", 0},         {0.0, 7, 4, 2, true, ".0000", 0},
        {0.0, 7, 4, 2, false, "0", 0},           {0.0, 4, 0, 2, true, "0.", 0},
        {0.05, 4, 2, 3, true, ".05", 0},         {100.0, 5, 2, 1, true, "100.", 0},
        {0.25, 2, 2, 0, true, ".25", 0},         {0.0, 2, 2, 3, true, ".0", 0},
        {1.23456, 4, 3, 0, true, "1.235", 0},    {0.00005, 7, 4, 0, true, "000.0001", 0},
        {0.0000049, 7, 4, 0, true, "000.0000", 0}, {9.96, 3, 1, 0, true, "10.0", 0},
        {1234.5, 4, 1, 0, true, "123.4", 1},     {-3.0, 2, 0, 2, false, "3", 0},
        {30.0, 2, 0, 1, false, "3", 0},          {2.5, 3, 0, 0, false, "003", 0},
        {123.0, 2, 0, 0, false, "12", 1},        {99.6, 2, 0, 0, false, "10", 1},
        {0.001, 7, 4, 2, false, "10", 0},        {7.0, 0, 0, 0, true, ".", 0},
    };
    for (const Case &c : cases) {
        Result r = format(c.value, c.digits, c.decimals, c.zs, c.dp);
        EXPECT_EQ(r.text, c.text) << c.value << " " << c.digits << "/" << c.decimals << " zs "
                                  << c.zs << (c.dp ? " point" : "");
        EXPECT_EQ(r.overflow, c.overflow) << c.value;
    }
}

TEST_F(Xlrcs, ArgumentsChangedInPlace)
{
    // The value becomes its magnitude, or 0.0 below half a unit of the last place.
    EXPECT_EQ(format(-3.0, 2, 0, 2, false).value, 3.0);
    EXPECT_EQ(format(0.0000049, 7, 4, 0, true).value, 0.0);
    // The digits are cut to the text; with a point they become the text's length.
    EXPECT_EQ(format(1.0, 7, 4, 0, true).digits, 8);
    EXPECT_EQ(format(1.0, 7, 4, 0, false).digits, 7);
    // The digit count is cut to the width before formatting: 123456 then overflows five digits and
    // keeps 12345. Cutting the finished eight-digit text would have given 00123.
    Result cut = format(123456.0, 8, 0, 0, false, 5);
    EXPECT_EQ(cut.digits, 5);
    EXPECT_EQ(cut.text, "12345");
    EXPECT_EQ(cut.overflow, 1);
    // The point takes one of the five places, leaving four digits: three before it and one after.
    Result cut_point = format(1.5, 9, 1, 0, true, 5);
    EXPECT_EQ(cut_point.digits, 5);
    EXPECT_EQ(cut_point.text, "001.5");
}

TEST_F(Xlrcs, DecimalPointCharacter)
{
    // This entry holds the character code of the decimal point; a value that is no character code
    // falls back to '.'.
    I(8014) = ',';
    EXPECT_EQ(format(12.5, 5, 2, 0, true).text, "012,50");
    I(8014) = 999; // not a character code
    EXPECT_EQ(format(12.5, 5, 2, 0, true).text, "012.50");
}

TEST_F(Xlrcs, HostileArgumentsEndAndStayInside)
{
    const double inf = std::numeric_limits<double>::infinity();
    Result r = format(inf, 5, 0, 0, false);
    EXPECT_EQ(r.overflow, 1);
    EXPECT_EQ(r.text.size(), 5u);
    r = format(std::nan(""), 5, 2, 0, true);
    EXPECT_EQ(r.overflow, 1);
    r = format(1e308, 24, 0, 0, false);
    EXPECT_EQ(r.overflow, 1);
    // Decimals become 3, so 5.0 is 5000 thousandths, one digit too many; the first three remain.
    r = format(5.0, 3, 7, 0, true); // decimals above digits count as the digits
    EXPECT_EQ(r.text, ".500");
    EXPECT_EQ(r.overflow, 1);
    r = format(5.0, -4, -2, 0, false);
    EXPECT_EQ(r.text, "");
    r = format(5.0, INT32_MAX, INT32_MAX, 3, true, 30);
    EXPECT_EQ(r.digits, 30);
    // With no width the two guard runs touch, so even a single written character is caught.
    r = format(5.0, 3, 0, 0, true, 0);
    EXPECT_EQ(r.text, "");

    std::mt19937_64 rng(99);
    for (int round = 0; round < 5000; ++round) {
        // Raw random bits reach infinities, NaNs and denormals as well as ordinary numbers; odd
        // rounds use thousandths between -1000 and 999.999 instead.
        uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (round % 2)
            v = static_cast<double>(static_cast<int64_t>(rng() % 2000000) - 1000000) / 1000.0;
        int width = static_cast<int>(rng() % 30);
        // The result is dropped because the '#' checks inside format are the test. Digits run from
        // -5 to 34, decimals from -3 to 12 and suppression from -1 to 5.
        format(v, static_cast<int32_t>(rng() % 40) - 5, static_cast<int32_t>(rng() % 16) - 3,
               static_cast<int32_t>(rng() % 7) - 1, rng() % 2, width);
    }
}

TEST_F(Formats, CodeTextFromValue)
{
    const int32_t k = 31, n = 154;
    double v = 8.0;
    ut530_(&k, &v, &n);
    // The text is followed by a NUL and then blanks up to 24 characters, hence the explicit length
    // 4; the stored length 3 leaves the NUL out.
    EXPECT_EQ(code_text(n), std::string("M08\0", 4) + std::string(20, ' '));
    EXPECT_EQ(I(4073 + n), 3);
    EXPECT_EQ(v, 8.0); // the caller's value is kept

    // Address characters up to the address length, blanks squeezed out.
    define(60, "TL", 3, 1, 3, true);
    const int32_t k60 = 60, n300 = 300;
    double w = -12.5;
    ut530_(&k60, &w, &n300);
    EXPECT_EQ(std::string(C(493 + 300).view()).substr(0, 6), std::string("TL12.5", 6));
    EXPECT_EQ(I(4073 + 300), 6);
    I(513 + 60) = 4; // two blanks of the address field are squeezed out
    ut530_(&k60, &w, &n300);
    EXPECT_EQ(I(4073 + 300), 6);
    EXPECT_EQ(w, -12.5);

    // Validity, type, modality and group are untouched; bad numbers change nothing.
    const int32_t before = I(3473 + n);
    // Each bad number is paired with a good partner, so a call that ignored only one of them would
    // still be noticed.
    int32_t bad_k = 76, bad_n = 601;
    ut530_(&bad_k, &v, &n);
    ut530_(&k, &v, &bad_n);
    EXPECT_EQ(I(3473 + n), before);
    EXPECT_EQ(I(4073 + n), 3);
}

TEST_F(Formats, NumberFromCodeText)
{
    int32_t status = -1;
    set_code(1, "G01");
    EXPECT_EQ(unformat(1, "G", 2, 0, &status), 1.0);
    EXPECT_EQ(status, 0);
    set_code(2, "M3");
    // Suppression 1 means trailing zeros were dropped, so the single digit is padded on the right
    // to two: 3 reads as 30.
    EXPECT_EQ(unformat(2, "M", 2, 1, &status), 30.0);
    EXPECT_EQ(status, 0);
    // A point in the text settles the value, whatever the digit count says.
    set_code(3, "G1.5");
    EXPECT_EQ(unformat(3, "G", 2, 0, &status), 1.5);
    EXPECT_EQ(status, 0);
    // Non-digit, no digits, wrong prefix, inner blank and empty text all give status 1 and a value
    // of 0.0.
    for (const char *text : {"GX1", "G", "M01", "G 1", ""}) {
        set_code(4, text);
        EXPECT_EQ(unformat(4, "G", 2, 0, &status), 0.0) << text;
        EXPECT_EQ(status, 1) << text;
    }
    // Hostile numbers.
    int32_t n = 0, p = 1, d = 2, z = 0;
    double v = 5.0;
    unfrmt_(&n, &p, &d, &z, "G", &v, &status, 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(v, 0.0);
    set_code(5, "G01");
    n = 5;
    // The claimed prefix length exceeds the one character actually passed, and must be refused.
    p = 30;
    unfrmt_(&n, &p, &d, &z, "G", &v, &status, 1);
    EXPECT_EQ(status, 1);
    p = 1;
    I(4073 + 5) = 1000; // a text length beyond the field is cut to it
    unfrmt_(&n, &p, &d, &z, "G", &v, &status, 1);
    EXPECT_EQ(status, 1); // the blanks after G01 are not digits
    I(4073 + 5) = INT32_MIN;
    unfrmt_(&n, &p, &d, &z, "G", &v, &status, 1);
    EXPECT_EQ(status, 1);
}

TEST(Xlcr, ReadsLikeTheLibraryReader)
{
    // Values are compared exactly, down to the last bits. 1E40 comes out near 1e37 and 0.001E-36,
    // which is 1e-39, near 1e-38. Blanks are skipped, a sign may trail, and text without a number
    // reads as 0.0.
    struct Case {
        const char *text;
        double value;
    } cases[] = {
        {"-1.5E-3", -0.0015},
        {"12.30", 12.3},
        {"1E40", 9.999999999999991e36},
        {"0.001E-36", 1.0000000000000041e-38},
        {"ABC", 0.0},
        {"+7", 7.0},
        {" 4 2 ", 42.0},
        {"5-", -5.0},
        {"0.00", 0.0},
        {"000000000000000000015", 1.0}, // the first 20 characters only
    };
    for (const Case &c : cases) {
        double v = -1.0;
        xlcr_(c.text, &v, static_cast<int>(std::strlen(c.text)));
        EXPECT_EQ(v, c.value) << c.text;
    }
    double v = -1.0;
    // The length argument ends the text, so only the 1 is read.
    xlcr_("12", &v, 1);
    EXPECT_EQ(v, 1.0);
}

// Every value the format can hold comes back from its code text: numbers written by ut530_ and
// read by unfrmt_ with the same prefix, digits and suppression.
TEST_F(Formats, RoundTripThroughCodeText)
{
    struct Shape {
        const char *address;
        int digits, decimals, zs;
        bool dp;
    };
    // Shapes without a point have no decimals, since unfrmt_ is not told how many there are. The
    // last two use suppression -1 and 4, outside the usual 0 to 3.
    std::vector<Shape> shapes;
    for (int digits = 1; digits <= 5; ++digits)
        for (int zs = 0; zs <= 3; ++zs)
            shapes.push_back({"G", digits, 0, zs, false});
    for (int digits = 1; digits <= 6; ++digits)
        for (int dec = 0; dec <= digits; ++dec)
            for (int zs : {0, 2, 3})
                shapes.push_back({dec % 2 ? "TL" : "X", digits, dec, zs, true});
    shapes.push_back({"M", 2, 0, -1, false});
    shapes.push_back({"N", 4, 0, 4, false});

    std::mt19937 rng(7);
    long checked = 0;
    for (const Shape &s : shapes) {
        define(60, s.address, s.digits, s.decimals, s.zs, s.dp);
        const int32_t k = 60, n = 500;
        long top = 1;
        for (int i = 0; i < s.digits; ++i)
            top *= 10;
        // Values are counts of the last place: up to three digits each one is tried, above that
        // 1500 random ones, and the largest is added in both cases.
        std::vector<long> ms;
        if (top <= 1000)
            for (long m = 0; m < top; ++m)
                ms.push_back(m);
        else
            for (int i = 0; i < 1500; ++i)
                ms.push_back(static_cast<long>(rng() % top));
        ms.push_back(top - 1);
        const double scale = std::pow(10.0, s.decimals);
        for (long m : ms) {
            const double v = static_cast<double>(m) / scale;
            // The same code is rewritten on each pass, so remains of a longer earlier text must
            // not affect the reading.
            ut530_(&k, &v, &n);
            int32_t status = -1;
            const double back = unformat(n, s.address, s.digits, s.zs, &status);
            ASSERT_EQ(status, 0) << code_text(n);
            // Equality is exact: 12345 with three decimals must come back as the very double that
            // 12345 / 1000 gives.
            ASSERT_EQ(back, v) << s.address << " " << s.digits << "/" << s.decimals << " zs "
                               << s.zs << " text " << code_text(n);
            ++checked;
        }
    }
    // The shapes add up to 112103 checks, so this bound fails if the loops are cut down to almost
    // nothing.
    EXPECT_GT(checked, 20000);
}

TEST_F(Formats, DefaultFormatTableShape)
{
    // A few formats of fixed role.
    EXPECT_EQ(C(8 + 31).trimmed(), "M");
    EXPECT_EQ(C(8 + 32).trimmed(), "G");
    EXPECT_EQ(C(8 + 46).trimmed(), "N");
    EXPECT_EQ(I(1213 + 46), 1);
    // Each default format has a one-character address and no more decimals than digits.
    for (int k = 1; k <= 75; ++k) {
        EXPECT_EQ(I(513 + k), 1) << k;
        EXPECT_LE(I(213 + k), I(138 + k)) << k;
        EXPECT_TRUE(C(112 + k).blank()) << k;
        EXPECT_EQ(I(438 + k), 0) << k;
    }
    EXPECT_EQ(I(288 + 59), 4);
    EXPECT_EQ(I(363 + 59), 3);
}

} // namespace
