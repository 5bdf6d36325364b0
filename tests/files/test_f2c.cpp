// Tests of the Fortran run-time support: results against a table written by gfortran
// (data/f2c_reference.f90), the defined results on edge operands (with floating-point traps
// enabled), the CHARACTER routines and CMSG conversions at their edges, and the error bindings.
#include <gtest/gtest.h>

#include <torvo/error.h>
#include <torvo/f2c.h>
#include <torvo/sys.h>

#include "foundation/error_internal.h"
#include "tools/kv_test_support.h"

#include <cfenv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kvtest::cm;

/* Every test runs after the library's start-up, with its floating-point traps in force. */
const testing::Environment *const started = testing::AddGlobalTestEnvironment(new kvtest::BasicsStarted);

// Reduces a comparison result to -1, 0 or 1, because F2C_s_cmp returns a byte difference while the
// table is matched on the sign alone.
int sign_of(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

/* Splits a '|'-delimited reference line: tag|a|b|result. */
std::vector<std::string> split_bars(const std::string &line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty fields are kept: "cmp|AB||1" gives "cmp", "AB", "" and "1". The text after the last
    // bar is added once the loop ends.
    for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(line.substr(start, bar - start));
    parts.push_back(line.substr(start));
    return parts;
}

TEST(F2cReference, MatchesGfortranTable)
{
    ASSERT_NE(fegetexcept() & FE_INVALID, 0) << "the table runs with the start-up's traps";
    std::ifstream in(KV_TEST_DATA_DIR "/f2c_reference.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        // The CHARACTER rows are split at the bars before any stream parsing, because operator>>
        // would skip blanks and empty operands that are part of the test.
        if (line.rfind("cmp|", 0) == 0 || line.rfind("indx|", 0) == 0) {
            auto p = split_bars(line);
            ASSERT_EQ(p.size(), 4u);
            // The lengths come from the fields themselves, so trailing blanks in an operand count
            // towards its declared length.
            auto la = F2C_ftnlen(p[1].size()), lb = F2C_ftnlen(p[2].size());
            int expected = std::stoi(p[3]);
            if (p[0] == "cmp")
                EXPECT_EQ(sign_of(F2C_s_cmp(p[1].c_str(), p[2].c_str(), la, lb)), expected);
            else
                EXPECT_EQ(F2C_i_indx(p[1].c_str(), p[2].c_str(), la, lb), expected);
            ++checked;
            continue;
        }
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "pow_ii") {
            int32_t x, n, r;
            fields >> x >> n >> r;
            EXPECT_EQ(F2C_pow_ii(&x, &n), r);
        } else if (tag == "pow_di") {
            double x, r;
            int32_t n;
            fields >> x >> n >> r;
            double got = F2C_pow_di(&x, &n);
            if (n >= 0)
                EXPECT_EQ(got, r);
            else // gfortran forms 1/x^n, the run-time (1/x)^n: the last bits may differ
                EXPECT_NEAR(got, r, std::fabs(r) * 4e-15);
        } else if (tag == "pow_dd") {
            double x, y, r;
            fields >> x >> y >> r;
            EXPECT_EQ(F2C_pow_dd(&x, &y), r);
        } else if (tag == "dmod") {
            double x, y, r;
            fields >> x >> y >> r;
            EXPECT_EQ(F2C_dmod(&x, &y), r);
        } else if (tag == "dsign") {
            double a, b, r;
            fields >> a >> b >> r;
            EXPECT_EQ(F2Cdsign(&a, &b), r);
        } else if (tag == "idnnt") {
            double x;
            int32_t r;
            fields >> x >> r;
            EXPECT_EQ(F2Cidnnt(&x), r);
        } else if (tag == "aint") {
            double x, r;
            fields >> x >> r;
            EXPECT_EQ(aintr_(&x), r);
        } else if (tag == "idiv1") {
            int32_t a, b, q, r, gq, gr;
            fields >> a >> b >> q >> r;
            idiv1_(&a, &b, &gq, &gr);
            EXPECT_EQ(gq, q);
            EXPECT_EQ(gr, r);
        } else if (tag == "shift") {
            int32_t a, b, r;
            fields >> a >> b >> r;
            EXPECT_EQ(F2C_lbit_shift(a, b), r);
        } else if (tag == "pow_zz") {
            F2C_doublecomplex a, b, r, got;
            fields >> a.r >> a.i >> b.r >> b.i >> r.r >> r.i;
            F2C_pow_zz(&got, &a, &b);
            // The tolerance is scaled by the modulus of the expected result, so a component that
            // nearly cancels to zero is not held to its own tiny size. An expected result of 0
            // must be met exactly.
            double scale = std::hypot(r.r, r.i);
            EXPECT_NEAR(got.r, r.r, scale * 1e-14);
            EXPECT_NEAR(got.i, r.i, scale * 1e-14);
        } else {
            ADD_FAILURE() << "unknown tag";
            continue;
        }
        ++checked;
    }
    // Guards against a truncated table that would otherwise pass. The number must change whenever
    // rows are added or removed.
    EXPECT_EQ(checked, 236);
}

TEST(F2cArithmetic, DocumentedResults)
{
    // The routines take their operands by address, so the lambda gives literals a place to live.
    auto pow_ii = [](int32_t x, int32_t n) { return F2C_pow_ii(&x, &n); };
    EXPECT_EQ(pow_ii(2, 31), INT32_MIN);
    EXPECT_EQ(pow_ii(2, 32), 0);
    // Products wrap modulo 2^32: 10460353203 - 2 * 4294967296 = 1870418611, which fits in a
    // positive int32_t.
    EXPECT_EQ(pow_ii(3, 21), int32_t(uint32_t(10460353203ULL)));
    EXPECT_EQ(pow_ii(-1, -3), -1);
    // A negative exponent means 1 / x^n cut to an integer, which is 0 unless the base is 1 or -1.
    // INT32_MIN has no positive counterpart in 32 bits, but it is even, so -1 gives 1.
    EXPECT_EQ(pow_ii(-1, INT32_MIN), 1);
    EXPECT_EQ(pow_ii(3, -2), 0);
    EXPECT_EQ(pow_ii(1, -5), 1);

    double x = 2, y = -2;
    int32_t n = -2;
    EXPECT_EQ(F2C_pow_di(&x, &n), 0.25);
    double a = -7, b = 2;
    // The remainder takes the sign of the dividend: -7 / 2 is cut to -3, and -7 + 6 = -1. In the
    // float case below, 7.5 / -2 is cut to -3, and 7.5 - 6 = 1.5.
    EXPECT_EQ(F2C_dmod(&a, &b), -1.0);
    float fa = 7.5f, fb = -2.0f;
    EXPECT_EQ(F2C_r_mod(&fa, &fb), 1.5);
    // The quotient is truncated in double and the product subtracted: DMOD(1, 0.1) is 0, where
    // the exact remainder would be 0.09999999999999995.
    a = 1.0;
    b = 0.1;
    EXPECT_EQ(F2C_dmod(&a, &b), 0.0);

    double negative_zero = -0.0;
    a = -3.0;
    // A sign operand of -0.0 counts as positive here, unlike in C's copysign, which would give
    // -3.0.
    EXPECT_EQ(F2Cdsign(&a, &negative_zero), 3.0);
    fa = -3.0f;
    float fz = -0.0f, fm = -1.0f;
    EXPECT_EQ(F2C_r_sign(&fa, &fz), 3.0);
    EXPECT_EQ(F2C_r_sign(&fa, &fm), -3.0);

    x = 2.5;
    // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3. aintr_ rounds in the same
    // way but returns a floating-point value.
    EXPECT_EQ(F2Cidnnt(&x), 3);
    x = -2.5;
    EXPECT_EQ(F2Cidnnt(&x), -3);
    x = -0.5;
    EXPECT_EQ(aintr_(&x), -1.0);
    x = 0.49999999999999994; // x + 0.5 rounds to 1 in double: the formula gives 1
    EXPECT_EQ(F2Cidnnt(&x), 1);

    EXPECT_EQ(F2C_lbit_shift(1, -1), 0);
    // A negative count shifts right and fills with zeros, so the sign bit of INT32_MIN arrives as
    // 1 and not as -1.
    EXPECT_EQ(F2C_lbit_shift(INT32_MIN, -31), 1);
    // Only the count modulo 32 matters: 33 shifts by 1, while 32 and INT32_MIN leave the value as
    // it is.
    EXPECT_EQ(F2C_lbit_shift(1, 33), 2);
    EXPECT_EQ(F2C_lbit_shift(1, 32), 1);
    EXPECT_EQ(F2C_lbit_shift(2, INT32_MIN), 2);

    F2C_doublecomplex z{1.5, -2.25};
    EXPECT_EQ(F2Cdimag(&z), -2.25);
    (void)y;
}

TEST(F2cArithmetic, IntegerDivisionAndArrays)
{
    // q0 and r0 are the results expected of idiv0_, which divides the operands as unsigned
    // numbers; q1 and r1 are those of the signed idiv1_.
    struct Case {
        int32_t a, b, q0, r0, q1, r1;
    };
    // INT32_MIN / -1 needs care: the signed quotient 2147483648 does not fit and wraps to
    // INT32_MIN, where a plain C division would be undefined. Unsigned, it is 2147483648 /
    // 4294967295, so the quotient is 0 and the remainder is the dividend.
    const Case cases[] = {
        {7, 2, 3, 1, 3, 1},
        {-7, 2, 2147483644, 1, -3, -1},    // unsigned: 4294967289 / 2
        {-1, -1, 1, 0, 1, 0},
        {INT32_MIN, -1, 0, INT32_MIN, INT32_MIN, 0},
        {5, 0, 0, 5, 0, 5},                // a zero divisor: quotient 0, remainder a
        {INT32_MIN, 0, 0, INT32_MIN, 0, INT32_MIN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        int32_t q, r;
        idiv0_(&c.a, &c.b, &q, &r);
        EXPECT_EQ(q, c.q0);
        EXPECT_EQ(r, c.r0);
        idiv1_(&c.a, &c.b, &q, &r);
        EXPECT_EQ(q, c.q1);
        EXPECT_EQ(r, c.r1);
    }

    int32_t dims[3] = {3, 4, 5}, subs[3] = {2, 3, 4}, out = -1;
    int32_t two = 2, three = 3, zero = 0;
    // a228_ turns subscripts that start at 1 into an offset that starts at 0, with the last
    // subscript varying fastest: (2 - 1) * 4 + (3 - 1) = 6. The result is both returned and
    // stored.
    EXPECT_EQ(a228_(&two, dims, subs, &out), 6);
    EXPECT_EQ(out, 6);
    EXPECT_EQ(a228_(&three, dims, subs, &out), (1 * 4 + 2) * 5 + 3);
    EXPECT_EQ(a228_(&zero, dims, subs, &out), 0);
    // a227_ multiplies the extents, 3 * 4 * 5 = 60, and gives the empty product 1 for no
    // dimensions.
    EXPECT_EQ(a227_(&three, dims, &out), 60);
    EXPECT_EQ(out, 60);
    EXPECT_EQ(a227_(&zero, dims, &out), 1);
    int32_t big[2] = {65536, 65536};
    EXPECT_EQ(a227_(&two, big, &out), 0); // wraps in 32 bits
}

/* Edge operands have defined results and raise no floating-point exception: run with
   division by zero, invalid operation and overflow trapping. */
TEST(F2cArithmetic, EdgeOperandsDoNotTrap)
{
    // Exception flags are sticky. They are cleared first because on some hardware a flag left by
    // earlier work can fire as soon as its trap is enabled.
    std::feclearexcept(FE_ALL_EXCEPT);
    ASSERT_NE(feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), -1);
    double zero = 0.0, one = 1.0, inf = HUGE_VAL, nan = std::nan(""), big = 1e300, tiny = 1e-300;
    int32_t minus_one = -1, minus_two = -2;

    // Results are only collected while the traps are on and are checked after they go off, so a
    // floating-point signal in between points at the run-time calls and not at the checks.
    double r1 = F2C_dmod(&one, &zero);
    double r2 = F2C_dmod(&inf, &one);
    double r3 = F2C_dmod(&one, &inf);
    // The quotient 1e600 overflows a double, so truncating it and subtracting cannot work here.
    // The expected value is the exact remainder from fmod.
    double r4 = F2C_dmod(&big, &tiny);
    double r5 = F2C_pow_di(&zero, &minus_one);
    double negative_zero = -0.0;
    // An odd power keeps the sign of the zero, so (-0.0)^-1 is negative infinity. The even power
    // -2 gives positive infinity.
    double r6 = F2C_pow_di(&negative_zero, &minus_one);
    double r7 = F2C_pow_di(&zero, &minus_two);
    // Values outside the integer range go to the nearest limit and NaN goes to 0. The last entry
    // lies just above the edge: 2147483647.6 would round to 2147483648, one more than INT32_MAX.
    double huge[4] = {1e20, -1e20, nan, 2147483647.6};
    int32_t i1 = F2Cidnnt(&huge[0]), i2 = F2Cidnnt(&huge[1]), i3 = F2Cidnnt(&huge[2]),
            i4 = F2Cidnnt(&huge[3]);
    double a1 = aintr_(&huge[0]), a2 = aintr_(&huge[2]), a3 = aintr_(&huge[3]);
    double s1 = F2Cdsign(&one, &nan);
    F2C_doublecomplex z0{0, 0}, e_pos{2, 0}, e_zero{0, 0}, e_neg{-1, 0}, zr;
    // The powers of a complex zero: 0^2 is 0, 0^0 is 1 and 0^-1 has an infinite real part. Each
    // result is copied because the next call overwrites zr.
    F2C_pow_zz(&zr, &z0, &e_pos);
    F2C_doublecomplex zr1 = zr;
    F2C_pow_zz(&zr, &z0, &e_zero);
    F2C_doublecomplex zr2 = zr;
    F2C_pow_zz(&zr, &z0, &e_neg);
    F2C_doublecomplex zr3 = zr;
    fedisableexcept(FE_ALL_EXCEPT);

    EXPECT_TRUE(std::isnan(r1));
    EXPECT_TRUE(std::isnan(r2));
    EXPECT_EQ(r3, 1.0);
    EXPECT_EQ(r4, std::fmod(big, tiny));
    EXPECT_EQ(r5, HUGE_VAL);
    EXPECT_EQ(r6, -HUGE_VAL);
    EXPECT_EQ(r7, HUGE_VAL);
    EXPECT_EQ(i1, INT32_MAX);
    EXPECT_EQ(i2, INT32_MIN);
    EXPECT_EQ(i3, 0);
    EXPECT_EQ(i4, INT32_MAX);
    EXPECT_EQ(a1, 1e20);
    EXPECT_TRUE(std::isnan(a2));
    EXPECT_EQ(a3, 2147483648.0);
    // A NaN as the sign operand counts as negative.
    EXPECT_EQ(s1, -1.0);
    EXPECT_EQ(zr1.r, 0.0);
    EXPECT_EQ(zr1.i, 0.0);
    EXPECT_EQ(zr2.r, 1.0);
    EXPECT_EQ(zr3.r, HUGE_VAL);

    int32_t zero_i = 0;
    // Zero to a negative integer power gives 0 where a literal 1 / 0 would trap.
    EXPECT_EQ(F2C_pow_ii(&zero_i, &minus_one), 0);
}

/* ---- CHARACTER routines ------------------------------------------------------------------------ */

TEST(F2cCharacter, Copy)
{
    // The buffer is filled with x before each copy, so bytes the routine did not touch can be told
    // from the NUL and blanks it writes.
    char d[8];
    std::memset(d, 'x', sizeof d);
    // The last byte of the destination is kept for a NUL, so a length of 4 takes only three
    // characters.
    F2C_s_copy(d, "ABCDEF", 4, 6);
    EXPECT_EQ(std::string(d, 5), std::string("ABC\0x", 5));

    std::memset(d, 'x', sizeof d);
    F2C_s_copy(d, "AB", 5, 2);
    EXPECT_EQ(std::string(d, 6), std::string("AB\0  x", 6));

    std::memset(d, 'x', sizeof d);
    // With lb = 3, bytes 1 and 2 become NUL, byte 3 is the terminator, and blanks fill bytes 4 and
    // 5.
    F2C_s_copy(d, "A\0C", 6, 3); // the source ends early at its NUL: NULs up to lb
    EXPECT_EQ(std::string(d, 7), std::string("A\0\0\0  x", 7));

    std::memset(d, 'x', sizeof d);
    // A zero or negative destination length writes nothing, not even the NUL.
    F2C_s_copy(d, "AB", 0, 2);
    F2C_s_copy(d, "AB", -3, 2);
    EXPECT_EQ(std::string(d, 8), "xxxxxxxx");

    char buffer[10] = "ABCD";
    F2C_s_copy(buffer, buffer, 8, 4); // overlapping: the source is read before the blank fill
    EXPECT_EQ(std::string(buffer, 8), std::string("ABCD\0   ", 8));
    char shifted[10] = "ABCDEFG";
    // The destination starts one byte into the source. A simple forward copy would spread the
    // first A over the whole field. Five characters and the NUL fill the length of 6.
    F2C_s_copy(shifted + 1, shifted, 6, 6);
    EXPECT_EQ(std::string(shifted, 7), std::string("AABCDE\0", 7));
}

TEST(F2cCharacter, Concatenation)
{
    const char *sources[] = {"ABC", "DE", "F\0G", "HIJ"};
    int32_t lengths[] = {3, 2, 3, 3};
    char d[12];
    // Returns all 12 bytes and not just the C string, so a write past the given length would show
    // up as a missing x.
    auto cat = [&](int32_t count, F2C_ftnlen length) {
        std::memset(d, 'x', sizeof d);
        F2C_s_cat(d, sources, lengths, &count, length);
        return std::string(d, sizeof d);
    };
    EXPECT_EQ(cat(2, 4), std::string("ABC\0xxxxxxxx", 12));
    EXPECT_EQ(cat(2, 10), std::string("ABCDE\0xxxxxx", 12));
    // "F\0G" is declared with length 3 but adds only F, as a source ends at its NUL. Nine
    // characters and the NUL exactly fill 10 bytes; with 9 the J is cut. Unlike the copy, the rest
    // is not filled with blanks.
    EXPECT_EQ(cat(4, 10), std::string("ABCDEFHIJ\0xx", 12));
    EXPECT_EQ(cat(4, 9), std::string("ABCDEFHI\0xxx", 12));
    EXPECT_EQ(cat(0, 10), std::string("\0xxxxxxxxxxx", 12));
    EXPECT_EQ(cat(2, 0), std::string("xxxxxxxxxxxx", 12));

    // A = A // B: the destination is one of the sources.
    char a[12] = "XY";
    const char *self[] = {a, "Z"};
    int32_t self_lengths[] = {2, 1}, two = 2;
    F2C_s_cat(a, self, self_lengths, &two, 12);
    EXPECT_STREQ(a, "XYZ");
}

TEST(F2cCharacter, CompareIndexLength)
{
    // An operand ends at its NUL, and the shorter one is compared as if it were filled with
    // blanks, so the xx after the NUL plays no part.
    EXPECT_EQ(F2C_s_cmp("AB\0xx", "AB   ", 5, 5), 0);
    // The result is the difference of the first unequal bytes: the blank that stands in for the
    // missing character is 32 and C is 67.
    EXPECT_EQ(F2C_s_cmp("AB", "ABC", 2, 3), 32 - 67);
    EXPECT_EQ(F2C_s_cmp("ABC", "AB", 3, 2), 67 - 32);
    EXPECT_EQ(F2C_s_cmp("AB\tx", "AB", 4, 2), 9 - 32);
    EXPECT_EQ(F2C_s_cmp("\xC8", "A", 1, 1), -56 - 65); // bytes are signed
    EXPECT_EQ(F2C_s_cmp("ABCD", "ABCE", 3, 3), 0);     // only the declared lengths
    EXPECT_EQ(F2C_s_cmp("", "", -1, 0), 0);

    // Positions start at 1 and 0 means not found. An empty pattern matches at 1.
    EXPECT_EQ(F2C_i_indx("ABCABC", "CA", 6, 2), 3);
    EXPECT_EQ(F2C_i_indx("AB", "", 2, 0), 1);
    EXPECT_EQ(F2C_i_indx("AB\0CA", "CA", 5, 2), 0); // a ends at its NUL
    EXPECT_EQ(F2C_i_indx("ABCA", "CA\0", 4, 3), 3);
    EXPECT_EQ(F2C_i_indx("AB", "ABC", 2, 3), 0);

    // The length runs to the first NUL or the declared length, whichever comes first; a negative
    // length counts as 0.
    EXPECT_EQ(F2C_i_len("ABC\0EF", 6), 3);
    EXPECT_EQ(F2C_i_len("ABCDEF", 4), 4);
    EXPECT_EQ(F2C_i_len("ABC", -2), 0);
}

/* ---- CMSG conversions ---------------------------------------------------------------------- */

TEST(F2cCmsg, CharacterToCmsg)
{
    // chars lists the leading bytes expected in the record and can be longer than count: "AB\0"
    // followed by blanks keeps its NUL in the text but counts only 2.
    struct Case {
        std::string text;
        int32_t capacity;
        uint32_t count;
        std::string chars;
    };
    const Case cases[] = {
        {"NAME    ", 132, 4, "NAME"},
        {"        ", 132, 0, ""},
        {std::string("AB\0     ", 8), 132, 2, std::string("AB\0", 3)},
        {"ABCDEFGH", 5, 5, "ABCDE"},     // capacity cuts
        {"ABC   XY", 5, 3, "ABC"},       // the cut part ends in blanks
        {std::string("AB\0\0", 4), 132, 3, std::string("AB\0\0", 4)}, // one final NUL dropped
        {"ABC", 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        CMSG out;
        std::memset(&out, 'x', sizeof out);
        F2C_cmsg_convert_char_to_cmsg(c.text.data(), &c.capacity, &out,
                                      F2C_ftnlen(c.text.size()));
        EXPECT_EQ(out.count, c.count);
        EXPECT_EQ(std::string(out.text, c.chars.size()), c.chars);
        int n = c.capacity > 132 ? 132 : c.capacity;
        // Between the expected bytes and the capacity the record must hold blanks, even where they
        // lie beyond count.
        for (int k = int(c.chars.size()); k < n; ++k)
            ASSERT_EQ(out.text[k], ' ') << k;
        EXPECT_EQ(out.text[n], 'x'); // nothing beyond the capacity
    }
    // A capacity above 132 never writes past the record.
    CMSG out;
    std::memset(&out, 'x', sizeof out);
    int32_t huge = 5000;
    std::string long_text(300, 'Q');
    // The trailing 300 is the length of the CHARACTER argument, passed by value after the others.
    // Capacity 5000 and length 300 are both cut to 132.
    cmsg_ftn_convert_char_to_cmsg_(long_text.data(), &huge, &out, 300);
    EXPECT_EQ(out.count, 132u);
    EXPECT_EQ(out.text[132], 'x');
}

TEST(F2cCmsg, CmsgToCharacterAndWords)
{
    CMSG in;
    std::memset(&in, 0, sizeof in);
    in.count = 5;
    std::memcpy(in.text, "AB\0DE", 5);
    char text[9];
    std::memset(text, 'x', sizeof text);
    F2C_cmsg_convert_cmsg_to_char(&in, text, 8);
    // Copying stops at the embedded NUL, so D and E are lost. The rest of the five counted bytes
    // becomes NUL, and blanks fill the field up to 8.
    EXPECT_EQ(std::string(text, 9), std::string("AB\0\0\0   x", 9));

    std::memset(text, 'x', sizeof text);
    cmsg_ftn_convert_cmsg_to_char_(&in, text, 3);
    EXPECT_EQ(std::string(text, 4), std::string("AB\0x", 4));

    in.count = 1000; // a corrupt count is taken as 132
    std::memset(in.text, 'C', sizeof in.text);
    std::vector<char> wide(300, 'x');
    F2C_cmsg_convert_cmsg_to_char(&in, wide.data(), 200);
    // The window covers bytes 130 to 133: two last characters of the record, then blank fill from
    // byte 132 on.
    EXPECT_EQ(std::string(wide.data() + 130, 4), "CC  ");
    EXPECT_EQ(wide[199], ' ');
    EXPECT_EQ(wide[200], 'x');

    int32_t words[3];
    std::memset(words, 'x', sizeof words);
    int32_t n = 8;
    // n counts bytes, not words: 8 bytes fill two of the three integers with ABC and blanks, and
    // the third keeps its x pattern.
    F2C_cmsg_convert_char_to_int(&n, "ABC", words, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(words), 12), "ABC     xxxx");
    char back[6];
    std::memset(back, 'x', sizeof back);
    int32_t four = 4;
    // Takes four bytes, "ABC ", out of the words and fills the fifth with a blank. No NUL is
    // added, so the result is compared by length.
    F2C_cmsg_convert_int_to_char(&four, words, back, 5);
    EXPECT_EQ(std::string(back, 6), "ABC  x");
}

/* ---- error bindings ------------------------------------------------------------------------ */

TEST(F2cErrors, BindingsRaiseAndNote)
{
    SYS_init_basics();
    char source[ERROR_SOURCE_NAME_SIZE], message[ERROR_MESSAGE_SIZE];
    int line;

    CMSG text = cm("disk on fire");
    int32_t number = 1040003;
    // catch_errors returns the code that was raised. The source and message are read from the last
    // error afterwards, and the error is then acknowledged before the next one is raised.
    int code = kv::catch_errors([&] { error_ftn_raise_(&number, &text); });
    EXPECT_EQ(code, 1040003);
    ERROR_ask_last_error(source, &line, message);
    EXPECT_STREQ(source, "error_ftn");
    EXPECT_STREQ(message, "disk on fire");
    ERROR_acknowledge_handled();

    // Used as a printf format, "% s" would be taken as a conversion and read an argument that was
    // never passed.
    CMSG odd = cm("100% sure");
    code = kv::catch_errors([&] { error_ftn_internal_(&odd); });
    EXPECT_EQ(code, ERROR_INTERNAL);
    ERROR_ask_last_error(source, &line, message);
    EXPECT_STREQ(message, "100% sure"); // the text is data, never a format
    ERROR_acknowledge_handled();

    int notes_before, notes_after, errors, internals;
    // The counters run on across tests, so the note is checked as a difference and not as an
    // absolute number. A note does not raise, so no catch_errors is needed around it.
    ERROR_ask_statistics(&notes_before, &errors, &internals);
    CMSG note = cm("just so you know");
    error_ftn_note_(&note);
    ERROR_ask_statistics(&notes_after, &errors, &internals);
    EXPECT_EQ(notes_after, notes_before + 1);
}

} // namespace
