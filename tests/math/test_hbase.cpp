/* Base helpers of the numbered routines: tolerance comparisons (with the table as the console
   program fills it and as loaded), interval classes with snapping, reduction by whole periods,
   arcs, quadratic and cubic roots (checked against Eigen's polynomial solver), Cramer's rule,
   complex products and roots, frames, rotations and distinct values. */
#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include <kvmath/acom.h>
#include <kvmath/hbase.h>
#include <torvo/sm.h>

#include "eigen_reference.h"
#include "math_test_util.h"

namespace {

/* The literal constants of the numbered routines. */
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalfPi = 4.71238898038469;
constexpr double kTol = 1e-10; /* TOL(1) = TOL(2) with the console program's table */

class HbaseTest : public mt::MathTest {};

/* The table as the console program leaves it. */
class HbaseZarvTest : public mt::ZarvTest {};

int h805(double a, double b, int k)
{
    int eq = -1;
    h805_(&a, &b, &k, &eq);
    return eq;
}

int h806(double a, double b, double tol)
{
    int eq = -1;
    h806_(&a, &b, &tol, &eq);
    return eq;
}

int eqz(double a, double b, int kind) { return eqz_(&a, &b, &kind); }

/* ---- comparisons ----------------------------------------------------------------------------- */

TEST_F(HbaseZarvTest, ComparisonsAreInclusiveAndUseTheIndexedEntry)
{
    struct Case {
        double a, b;
        int k, eq;
    } cases[] = {
        {1e-10, 0.0, 0, 1},     /* exactly TOL(1) apart */
        {2e-10, 0.0, 0, 0},
        {0.0, -1e-10, 1, 1},    /* TOL(2) */
        {1e-20, 0.0, 2, 1},     /* TOL(3) */
        {2e-20, 0.0, 2, 0},
        {1e-12, 0.0, 7, 1},     /* TOL(8) = 1e-12 */
        {1.1e-12, 0.0, 7, 0},
        {0.0, 0.0, 3, 1},       /* TOL(4) untouched by sys21_: 0 */
        {1e-300, 0.0, 3, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(h805(c.a, c.b, c.k), c.eq) << c.a << " " << c.b << " k " << c.k;
    /* A negative entry acts as its absolute value. */
    acom_.TOL[3] = -0.5;
    EXPECT_EQ(h805(0.5, 0.0, 3), 1);
    EXPECT_EQ(h805(0.0, 0.6, 3), 0);
    EXPECT_EQ(h806(1.0, 1.25, -0.25), 1);
    EXPECT_EQ(h806(1.0, 1.5, 0.25), 0);
}

TEST_F(HbaseZarvTest, EqzTakesTheToleranceOfItsKind)
{
    /* Distinct entries (powers of two, so that the square is exact) show which one each kind
       reads. */
    acom_.TOL[0] = 0x1p-10, acom_.TOL[1] = 0x1p-8, acom_.TOL[2] = 0x1p-6;
    EXPECT_EQ(eqz(0.0, 0x1p-10, 0), 1);
    EXPECT_EQ(eqz(0.0, 0x1p-9, 0), 0);
    EXPECT_EQ(eqz(0.0, 0x1p-8, 1), 1);
    EXPECT_EQ(eqz(0.0, 0x1p-7, 1), 0);
    EXPECT_EQ(eqz(0.0, 0x1p-6, 2), 1);
    EXPECT_EQ(eqz(0.0, 0x1p-5, 2), 0);
    for (int other : {3, -1, 99}) { /* TOL(1)^2 */
        EXPECT_EQ(eqz(5.0, 5.0 + 0x1p-20, other), 1) << other;
        EXPECT_EQ(eqz(5.0, 5.0 + 0x1p-19, other), 0) << other;
    }
}

TEST_F(HbaseZarvTest, H000KeepsADivisorOffZeroWithItsSign)
{
    struct Case {
        double x, expected;
    } cases[] = {{0.0, kTol}, {5e-11, kTol}, {-5e-11, -kTol}, {kTol, kTol}, {-kTol, -kTol},
                 {2e-10, 2e-10}, {-3.0, -3.0}};
    for (const Case &c : cases) {
        double x = c.x;
        h000_(&x);
        EXPECT_EQ(x, c.expected) << c.x;
    }
}

TEST_F(HbaseZarvTest, H804ClassifiesAndSnapsInPlace)
{
    const double interval[2] = {1.0, 2.0};
    struct Case {
        double x;
        int cls;
        double after;
    } cases[] = {
        {1.0 + 5e-11, 2, 1.0}, /* within tol of lo: snapped */
        {1.0 - 5e-11, 2, 1.0},
        {1.0 - 2e-10, 1, 1.0 - 2e-10}, /* below: left */
        {0.0, 1, 0.0},
        {1.5, 3, 1.5},
        {2.0 - 5e-11, 4, 2.0},
        {2.0 + 5e-11, 4, 2.0},
        {2.0 + 2e-10, 5, 2.0 + 2e-10},
    };
    const int k = 0;
    for (const Case &c : cases) {
        double x = c.x;
        int cls = 0;
        h804_(&x, interval, &k, &cls);
        EXPECT_EQ(cls, c.cls) << c.x;
        EXPECT_EQ(x, c.after) << c.x;
    }
    /* Ends within tolerance of each other: the low end wins. */
    const double narrow[2] = {1.0, 1.0 + 5e-11};
    double x = 1.0 + 5e-11;
    int cls = 0;
    h804_(&x, narrow, &k, &cls);
    EXPECT_EQ(cls, 2);
    EXPECT_EQ(x, 1.0);
}

TEST_F(HbaseZarvTest, H809SnapsOnlyWhatLiesOutside)
{
    const double interval[2] = {1.0, 2.0};
    struct Case {
        double x;
        int inside;
        double after;
    } cases[] = {
        {1.0 + 5e-11, 1, 1.0 + 5e-11}, /* inside exactly: never moved */
        {1.5, 1, 1.5},
        {1.0 - 5e-11, 1, 1.0},
        {2.0 + 5e-11, 1, 2.0},
        {2.0 + 2e-10, 0, 2.0 + 2e-10},
        {1.0 - 2e-10, 0, 1.0 - 2e-10},
    };
    const int k = 0;
    for (const Case &c : cases) {
        double x = c.x;
        int inside = -1;
        h809_(&x, interval, &k, &inside);
        EXPECT_EQ(inside, c.inside) << c.x;
        EXPECT_EQ(x, c.after) << c.x;
    }
}

/* Every TOL zero, as at load: the comparisons are exact and inclusive. */
TEST_F(HbaseTest, AtLoadComparisonsAreExactAndInclusive)
{
    for (double t : acom_.TOL)
        ASSERT_EQ(t, 0.0);
    const double above = std::nextafter(1.0, 2.0);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(h805(1.0, 1.0, k), 1);
        EXPECT_EQ(h805(1.0, above, k), 0);
    }
    EXPECT_EQ(h806(1.0, 1.0, 0.0), 1);
    EXPECT_EQ(h806(1.0, above, 0.0), 0);
    for (int kind : {0, 1, 2, 3}) {
        EXPECT_EQ(eqz(2.0, 2.0, kind), 1);
        EXPECT_EQ(eqz(2.0, std::nextafter(2.0, 3.0), kind), 0);
    }
    double x = 0.0;
    h000_(&x); /* +TOL(1) = 0 */
    EXPECT_EQ(x, 0.0);
    x = -1e-300;
    h000_(&x);
    EXPECT_EQ(x, -1e-300);

    const double interval[2] = {1.0, 2.0};
    const int k = 0;
    struct Case {
        double x;
        int cls, inside;
    } cases[] = {{1.0, 2, 1}, {above, 3, 1}, {2.0, 4, 1}, {std::nextafter(1.0, 0.0), 1, 0},
                 {std::nextafter(2.0, 3.0), 5, 0}};
    for (const Case &c : cases) {
        double x1 = c.x, x2 = c.x;
        int cls = 0, inside = -1;
        h804_(&x1, interval, &k, &cls);
        h809_(&x2, interval, &k, &inside);
        EXPECT_EQ(cls, c.cls) << c.x;
        EXPECT_EQ(inside, c.inside) << c.x;
        EXPECT_EQ(x1, c.x); /* nothing to snap at a zero tolerance */
        EXPECT_EQ(x2, c.x);
    }
}

/* An index outside 0..7: an internal error with checking on; with checking off the double at
   that position of acom_, or 0 beyond the block. */
TEST_F(HbaseTest, ToleranceIndexOutsideTheTable)
{
    acom_.unset_1184[0] = 0.25; /* the double after TOL(8) */
    int eq = -1;
    mt::Raised r = kvtest::raised([&] { eq = h805(0.0, 0.2, 8); });
    if (checking()) {
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        return;
    }
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(eq, 1);
    EXPECT_EQ(h805(0.0, 0.3, 8), 0);
    /* Positions before and after the block read nothing: tolerance 0. */
    for (int k : {-141, 517, INT_MAX, INT_MIN}) {
        EXPECT_EQ(h805(1.0, 1.0, k), 1) << k;
        EXPECT_EQ(h805(1.0, 1.0 + 1e-15, k), 0) << k;
    }
}

/* ---- periods --------------------------------------------------------------------------------- */

TEST_F(HbaseZarvTest, H002ReducesIntoThePeriod)
{
    struct Case {
        double angle, period, expected;
    } cases[] = {
        {-kHalfPi, kTwoPi, kThreeHalfPi},
        {kTwoPi - 5e-11, kTwoPi, 0.0},
        {2 * kTwoPi, kTwoPi, 0.0},
        {kTwoPi + 5e-11, kTwoPi, 0.0},
        {-kTwoPi, kTwoPi, 0.0},
        {-5e-11, kTwoPi, 0.0},       /* remainder 5e-11 is 0 */
        {-3e-10, kTwoPi, kTwoPi - 3e-10},
        {7.0, kTwoPi, 7.0 - kTwoPi},
        {0.0, kTwoPi, 0.0},
        {1.0, kTwoPi, 1.0},
        {-90.0, 180.0, 90.0},
        {540.0, 180.0, 0.0},
        {-200.0, 180.0, 160.0},
        {2.5, -1.0, 2.5},            /* negative period: untouched */
        {2.5, 5e-11, 2.5},           /* period within TOL(1) of 0: untouched */
    };
    for (const Case &c : cases) {
        double a = c.angle;
        h002_(&a, &c.period);
        EXPECT_NEAR(a, c.expected, 1e-15) << c.angle << " by " << c.period;
    }
    double a = -kHalfPi;
    h002_(&a, &kTwoPi);
    EXPECT_EQ(a, kThreeHalfPi); /* the literal, to the last bit */
}

TEST_F(HbaseTest, H002AtLoadLeavesAZeroPeriod)
{
    double a = 3.0;
    const double zero = 0.0;
    h002_(&a, &zero);
    EXPECT_EQ(a, 3.0);
    a = -kHalfPi;
    h002_(&a, &kTwoPi);
    EXPECT_EQ(a, kThreeHalfPi);
}

TEST_F(HbaseZarvTest, H006FindsTheWholePeriods)
{
    struct Case {
        double x, a, b;
        int flag;
        double step;
        int found, n;
    } cases[] = {
        {0.5, 0, 1, 0, 0, 1, 0},          /* inside */
        {1.0 + 5e-11, 0, 1, 0, 0, 1, 0},  /* within TOL(1) of an end */
        {-5, 0, 1, 0, 0, 1, 6},           /* p = width 1; lands on hi */
        {-5.5, 0, 1, 0, 0, 1, 6},
        {7.25, 0, 1, 0, 0, 1, -7},        /* above */
        {-0.5, 1, 0, 0, 0, 1, 1},         /* ends given high first */
        {0.5, 2, 3, 1, 10, 0, 0},         /* no whole step fits */
        {-9, 2, 3, 1, 10, 0, 1},          /* n is written although none fits */
        {-7.5, 2, 3, 1, 10, 1, 1},
        {0, kTwoPi, kTwoPi, 1, kTwoPi, 1, 1}, /* zero-width interval with a step */
        {-1 - 5e-11, 0, 0.5, 1, 1, 1, 1}, /* m within TOL(1) of tl */
        {10.25, 0, 1, 1, 3, 0, -3},       /* above, no whole step fits */
        {10.5, 0, 1, 1, 3.25, 1, -3},
    };
    for (const Case &c : cases) {
        int found = -1, n = -99;
        h006_(&c.x, &c.a, &c.b, &c.flag, &c.step, &found, &n);
        EXPECT_EQ(found, c.found) << c.x << " in [" << c.a << ", " << c.b << "]";
        EXPECT_EQ(n, c.n) << c.x << " in [" << c.a << ", " << c.b << "]";
    }
}

/* Ratios beyond the INTEGER range saturate instead of converting out of range. */
TEST_F(HbaseZarvTest, H006SaturatesHugeRatios)
{
    struct Case {
        double x, step;
        int n;
    } cases[] = {{-1e300, 1.0, INT_MAX}, {1e300, 1.0, -INT_MAX}, {-1.0, 1e-300, INT_MAX},
                 {-3e9, 1.0, INT_MAX}, {3e9, 1.0, -INT_MAX}};
    const double lo = 0.0, hi = 1.0;
    const int flag = 1;
    for (const Case &c : cases) {
        int found = -1, n = 0;
        h006_(&c.x, &lo, &hi, &flag, &c.step, &found, &n);
        EXPECT_EQ(n, c.n) << c.x;
        EXPECT_EQ(found, 0) << c.x;
    }
    /* The same through the callers that add n periods. */
    double y = 0.0;
    int n = 0;
    const double x = 1e300, a = 0.0, step = 1.0;
    h0005_(&x, &a, &step, &y, &n);
    EXPECT_EQ(n, -INT_MAX);
}

TEST_F(HbaseZarvTest, PeriodHelpersBringValuesIntoRange)
{
    double d = 0.0;
    const double a1 = kThreeHalfPi, b1 = kHalfPi;
    h0065_(&a1, &b1, &kTwoPi, &d);
    EXPECT_NEAR(d, kPi, 1e-15);
    h0065_(&b1, &a1, &kTwoPi, &d);
    EXPECT_NEAR(d, kPi, 1e-15);
    const double one = 1.0, full = 1.0 + kTwoPi, below = -0.5, zero = 0.0;
    h0065_(&one, &one, &kTwoPi, &d);
    EXPECT_EQ(d, 0.0);
    h0065_(&one, &full, &kTwoPi, &d); /* a whole turn is no sweep */
    EXPECT_EQ(d, 0.0);
    h0065_(&zero, &below, &kTwoPi, &d);
    EXPECT_NEAR(d, kTwoPi - 0.5, 1e-15);

    double y = 0.0;
    int n = 99;
    const int on = 1, off = 0;
    const double seven = 7.0, minus_one = -1.0;
    h0062_(&seven, &on, &kTwoPi, &y, &n);
    EXPECT_NEAR(y, 7.0 - kTwoPi, 1e-15);
    EXPECT_EQ(n, -1);
    h0062_(&seven, &off, &kTwoPi, &y, &n);
    EXPECT_EQ(y, 7.0);
    EXPECT_EQ(n, 0);
    h0062_(&kTwoPi, &on, &kTwoPi, &y, &n); /* the period itself becomes 0 */
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(n, -1);
    h0062_(&minus_one, &on, &kTwoPi, &y, &n);
    EXPECT_NEAR(y, kTwoPi - 1.0, 1e-15);
    EXPECT_EQ(n, 1);

    const double ten = 10.0;
    h0005_(&ten, &zero, &kTwoPi, &y, &n);
    EXPECT_NEAR(y, 10.0 - kTwoPi, 1e-15);
    EXPECT_EQ(n, -1);

    int found = -1;
    const double four_pi = 2 * kTwoPi;
    h0063_(&four_pi, &zero, &kTwoPi, &on, &kTwoPi, &found, &n, &y);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(n, -2);
    EXPECT_EQ(y, 0.0);
    /* Landing on b with a step of the interval's width moves to a. */
    h0063_(&kTwoPi, &zero, &kTwoPi, &on, &kTwoPi, &found, &n, &y);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(y, 0.0);
    const double two = 2.0, five = 5.0;
    h0063_(&two, &one, &two, &on, &five, &found, &n, &y); /* step is not the width */
    EXPECT_EQ(n, 0);
    EXPECT_EQ(y, 2.0);
    h0063_(&ten, &one, &two, &off, &five, &found, &n, &y);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(y, 10.0);
}

/* ---- arcs ------------------------------------------------------------------------------------ */

TEST_F(HbaseZarvTest, H010OverlapsWithoutWrapAround)
{
    struct Case {
        double arc1[2], arc2[2];
        int status;
        double out[2];
    } cases[] = {
        {{1, 2}, {1.5, 3}, 2, {1.5, 2}},
        {{1.5, 3}, {1, 2}, 2, {1.5, 2}},
        {{1, 4}, {2, 3}, 2, {2, 3}},
        {{2, 3}, {1, 4}, 2, {2, 3}},
        {{1, 2}, {3, 4}, 1, {3, 4}},   /* none: out holds arc2 */
        {{1, 2}, {2, 3}, 1, {2, 2}},   /* touching: degenerate */
        {{5, 7}, {6, 6.5}, 2, {6, 6.5}},
        {{5, 7}, {6, 7}, 2, {6, 7}},   /* end reduced past 2 pi, then raised again */
        {{5, 7}, {0.5, 1}, 1, {0.5, 1}},
    };
    for (const Case &c : cases) {
        double a1[2] = {c.arc1[0], c.arc1[1]}, a2[2] = {c.arc2[0], c.arc2[1]}, out[2] = {-1, -1};
        int status = 0;
        h010_(a1, a2, &status, out);
        EXPECT_EQ(status, c.status) << c.arc1[0] << ".." << c.arc1[1];
        EXPECT_NEAR(out[0], c.out[0], 1e-15) << c.arc1[0] << ".." << c.arc1[1];
        EXPECT_NEAR(out[1], c.out[1], 1e-15) << c.arc1[0] << ".." << c.arc1[1];
    }
    /* An end just outside the other arc is snapped onto it, in the caller's array. */
    double a1[2] = {1.0 - 5e-11, 2.0}, a2[2] = {1.0, 3.0}, out[2];
    int status = 0;
    h010_(a1, a2, &status, out);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(a1[0], 1.0);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 2.0);
}

TEST_F(HbaseZarvTest, H009FindsTheCommonPartsAcrossZero)
{
    struct Case {
        double arc1[2], arc2[2];
        int count;
        double arcs[4];
    } cases[] = {
        {{0, kTwoPi}, {1, 2}, 2, {1, 2}},             /* a full arc gives the other */
        {{1, 2}, {3, 3 + kTwoPi}, 2, {1, 2}},
        {{1, 3}, {2, 4}, 2, {2, 3}},
        {{1, 2}, {3, 4}, 1, {}},
        {{5, 7}, {0.5, 1}, 2, {0.5, 7 - kTwoPi}},     /* across 2 pi */
        {{5, 7}, {0.5, 5.5}, 3, {5, 5.5, 0.5, 7 - kTwoPi}}, /* meeting at both ends */
        {{0.5, 5.5}, {5, 7}, 3, {5, 5.5, 0.5, 7 - kTwoPi}},
    };
    for (const Case &c : cases) {
        double a1[2] = {c.arc1[0], c.arc1[1]}, a2[2] = {c.arc2[0], c.arc2[1]};
        double arcs[4] = {-1, -1, -1, -1};
        int count = 0;
        h009_(a1, a2, &count, arcs);
        ASSERT_EQ(count, c.count) << c.arc1[0] << ".." << c.arc1[1] << " & " << c.arc2[0];
        for (int i = 0; i < 2 * (count - 1); ++i)
            EXPECT_NEAR(arcs[i], c.arcs[i], 1e-15) << c.arc1[0] << ".." << c.arc1[1] << " #" << i;
    }
    /* The full arc's partner comes back unchanged, to the bit. */
    double a1[2] = {0.0, kTwoPi}, a2[2] = {0.1, 0.3}, arcs[4];
    int count = 0;
    h009_(a1, a2, &count, arcs);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(0, std::memcmp(arcs, a2, sizeof a2));
}

TEST_F(HbaseZarvTest, H012TellsWhichArcHoldsTheAngle)
{
    struct Case {
        double a, b, x;
        int which;
        double a_after, b_after;
    } cases[] = {
        {1, 2, 1.5, 1, 1, 2},
        {1, 2, 3, 2, 2, 1 + kTwoPi},     /* the other way round; ends exchanged */
        {5, 1, 6, 1, 5, 1 + kTwoPi},     /* the end raised by a turn */
        {5, 1, 0.5, 1, 5, 1 + kTwoPi},   /* x + 2 pi lies in the arc */
        {1, 2, 2 + 5e-11, 1, 1, 2},      /* within TOL(1) of an end */
        {1, 1, 3, 3, 1, 1},              /* neither */
    };
    for (const Case &c : cases) {
        double a = c.a, b = c.b;
        int which = 0;
        h012_(&a, &b, &c.x, &which);
        EXPECT_EQ(which, c.which) << c.a << " " << c.b << " " << c.x;
        EXPECT_NEAR(a, c.a_after, 1e-15);
        EXPECT_NEAR(b, c.b_after, 1e-15);
    }
}

/* ---- small geometry ------------------------------------------------------------------------- */

TEST_F(HbaseZarvTest, DeterminantsDistancesAndCircle)
{
    mt::Random rnd(31);
    for (int i = 0; i < 50; ++i) {
        double a[3], b[3], c[3], d;
        rnd.vec(a, 3, -5, 5), rnd.vec(b, 3, -5, 5), rnd.vec(c, 3, -5, 5);
        h004_(a, b, c, &d);
        Eigen::Matrix3d m;
        m << a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2];
        EXPECT_NEAR(d, m.determinant(), 1e-11);
        double z;
        h003_(a, b, &z);
        Eigen::Vector3d a2(a[0], a[1], 0), b2(b[0], b[1], 0);
        EXPECT_NEAR(z, a2.cross(b2).z(), 1e-12);
        double d2, d3;
        h200_(a, b, &d2);
        EXPECT_NEAR(d2, (a2 - b2).squaredNorm(), 1e-12);
        h301_(a, b, &d3);
        EXPECT_NEAR(d3, (Eigen::Vector3d(a) - Eigen::Vector3d(b)).norm(), 1e-12);
    }
    const double centre[3] = {1, 2, 3}, radius = 2.0, angle = kHalfPi;
    double p[3];
    h013_(centre, &radius, &angle, p);
    EXPECT_NEAR(p[0], 1.0, 1e-15);
    EXPECT_EQ(p[1], 4.0);
    EXPECT_EQ(p[2], 3.0);

    /* h206_: the tolerance is a squared one, inclusive. */
    const double o[2] = {0, 0}, q[2] = {3, 4};
    const double inside = 25.0, outside = 24.0, negative = -25.0;
    int eq = -1;
    h206_(o, q, &inside, &eq);
    EXPECT_EQ(eq, 1);
    h206_(o, q, &negative, &eq);
    EXPECT_EQ(eq, 1);
    h206_(o, q, &outside, &eq);
    EXPECT_EQ(eq, 0);
}

TEST_F(HbaseZarvTest, CramerSolveAgainstEigen)
{
    mt::Random rnd(7);
    for (int i = 0; i < 100; ++i) {
        double a[3], b[3], c[3], d[3], x[3];
        rnd.vec(a, 3), rnd.vec(b, 3), rnd.vec(c, 3), rnd.vec(d, 3, -10, 10);
        Eigen::Matrix3d m;
        m.col(0) = Eigen::Vector3d(a), m.col(1) = Eigen::Vector3d(b), m.col(2) = Eigen::Vector3d(c);
        if (std::fabs(m.determinant()) < 1e-3)
            continue;
        int status = 0;
        h015_(a, b, c, d, x, &status);
        ASSERT_EQ(status, 1);
        Eigen::Vector3d ref = eref::partial_piv_lu_solve(m, Eigen::Vector3d(d));
        EXPECT_TRUE(Eigen::Vector3d(x).isApprox(ref, 1e-9)) << i;
        h015a_(a, b, c, d, d, &status); /* the solution over the right-hand side */
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(Eigen::Vector3d(d).isApprox(ref, 1e-9)) << i;
    }
    /* Singular: status 2, x untouched. */
    const double a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, c[3] = {1, 1, 0}, d[3] = {1, 2, 3};
    double x[3] = {7, 7, 7};
    int status = 0;
    h015_(a, b, c, d, x, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(x[0], 7.0);
    h015a_(a, b, c, d, x, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(x[2], 7.0);
    /* Short columns: the determinant 1e-18 is below TOL(1), the scaled system is not. */
    const double sa[3] = {1e-6, 0, 0}, sb[3] = {0, 2e-6, 0}, sc[3] = {0, 0, 4e-6};
    h015_(sa, sb, sc, d, x, &status);
    EXPECT_EQ(status, 2);
    h015a_(sa, sb, sc, d, x, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(x[0], 1.0 / 1e-6, 1e-3);
    EXPECT_NEAR(x[1], 2.0 / 2e-6, 1e-3);
    EXPECT_NEAR(x[2], 3.0 / 4e-6, 1e-3);
}

TEST_F(HbaseZarvTest, MatricesFramesAndRotations)
{
    mt::Random rnd(11);
    for (int i = 0; i < 50; ++i) {
        double m[9], v[3], w[3];
        rnd.vec(m, 9), rnd.vec(v, 3);
        Eigen::Matrix<double, 3, 3, Eigen::RowMajor> em(m);
        Eigen::Vector3d ref = em * Eigen::Vector3d(v);
        h100_(v, m, w);
        EXPECT_TRUE(Eigen::Vector3d(w).isApprox(ref, 1e-14));
        h100_(v, m, v); /* in place */
        EXPECT_TRUE(Eigen::Vector3d(v).isApprox(ref, 1e-14));
        double t[9];
        h110_(m, t);
        h110_(m, m); /* in place */
        EXPECT_EQ(0, std::memcmp(t, m, sizeof t));
        Eigen::Matrix<double, 3, 3, Eigen::RowMajor> et(t);
        EXPECT_TRUE(et == em.transpose());

        double axis[3], angle = rnd.uniform(-4, 4), r[9];
        rnd.vec(axis, 3);
        Eigen::Vector3d unit = Eigen::Vector3d(axis).normalized();
        h923_(unit.data(), &angle, r);
        Eigen::Matrix<double, 3, 3, Eigen::RowMajor> er(r);
        EXPECT_TRUE(er.isApprox(Eigen::AngleAxisd(angle, unit).toRotationMatrix(), 1e-13)) << i;
    }
}

TEST_F(HbaseZarvTest, H099KeepsTheNormalAsGiven)
{
    struct Case {
        double n[3];
    } cases[] = {{{0, 0, 3}}, {{0, 2, 0}}, {{1, 0.5, -2}}, {{0.1, -5, 0.2}}, {{4, 0, 0}}};
    for (const Case &c : cases) {
        double frame[9];
        h099_(c.n, frame);
        Eigen::Vector3d x(frame), y(frame + 3), z(frame + 6), n(c.n);
        EXPECT_TRUE(z == n);                 /* Z = N, not made unit */
        EXPECT_NEAR(x.norm(), 1.0, 1e-15);
        EXPECT_NEAR(x.dot(n), 0.0, 1e-15);
        EXPECT_TRUE(y.isApprox(n.cross(x), 1e-15));
    }
    const double n[3] = {0, 2, 0};
    double frame[9];
    h099_(n, frame); /* abs(N.y) > 0.9: X from (0, N.z, -N.y) */
    EXPECT_EQ(frame[0], 0.0);
    EXPECT_EQ(frame[1], 0.0);
    EXPECT_EQ(frame[2], -1.0);
}

/* ---- roots and complex numbers ------------------------------------------------------------ */

TEST_F(HbaseZarvTest, ComplexProductAndPrincipalRoot)
{
    mt::Random rnd(5);
    for (int i = 0; i < 100; ++i) {
        double z1[2], z2[2], w[2];
        rnd.vec(z1, 2, -3, 3), rnd.vec(z2, 2, -3, 3);
        std::complex<double> ref =
            std::complex<double>(z1[0], z1[1]) * std::complex<double>(z2[0], z2[1]);
        h017_(z1, z2, w);
        EXPECT_NEAR(w[0], ref.real(), 1e-14);
        EXPECT_NEAR(w[1], ref.imag(), 1e-14);
        h017_(z1, z2, z1); /* in place */
        EXPECT_EQ(z1[0], w[0]);
        EXPECT_EQ(z1[1], w[1]);

        /* The argument of z is taken in [0, 2 pi): the root's argument lies in [0, 2 pi / n). */
        const int n = 1 + i % 5;
        std::complex<double> z(rnd.uniform(-3, 3), rnd.uniform(-3, 3));
        const double zz[2] = {z.real(), z.imag()};
        h018_(zz, &n, w);
        std::complex<double> root(w[0], w[1]);
        EXPECT_LT(std::abs(std::pow(root, n) - z), 1e-12 * std::max(1.0, std::abs(z)));
        double arg = std::atan2(w[1], w[0]);
        if (arg < 0)
            arg += kTwoPi;
        EXPECT_LT(arg, kTwoPi / n + 1e-12);
        if (z.imag() > 0) { /* upper half plane: the usual principal root */
            EXPECT_LT(std::abs(root - std::pow(z, 1.0 / n)), 1e-12);
        }
    }
    /* On the axes. */
    struct Case {
        double z[2];
        int n;
        double w[2];
    } cases[] = {{{-8, 0}, 3, {1, std::sqrt(3.0)}}, {{0, -4}, 2, {-std::sqrt(2.0), std::sqrt(2.0)}},
                 {{9, 0}, 2, {3, 0}}, {{0, 0}, 4, {0, 0}},
                 {{0, 27}, 3, {1.5 * std::sqrt(3.0), 1.5}}};
    for (const Case &c : cases) {
        double w[2];
        h018_(c.z, &c.n, w);
        EXPECT_NEAR(w[0], c.w[0], 1e-14) << c.z[0] << " " << c.z[1];
        EXPECT_NEAR(w[1], c.w[1], 1e-14) << c.z[0] << " " << c.z[1];
    }
}

/* Each computed root matches a distinct reference root. */
void expect_same_roots(std::vector<std::complex<double>> got, std::vector<std::complex<double>> ref,
                       double tol)
{
    ASSERT_EQ(got.size(), ref.size());
    for (const auto &g : got) {
        auto best = std::min_element(ref.begin(), ref.end(), [&](auto &p, auto &q) {
            return std::abs(p - g) < std::abs(q - g);
        });
        EXPECT_LT(std::abs(*best - g), tol) << g;
        ref.erase(best);
    }
}

TEST_F(HbaseZarvTest, H014QuadraticKindsAndRoots)
{
    struct Case {
        double c[3];
        int kind, degree, nreal;
        double re[2], im[2];
    } cases[] = {
        {{1, -2, 1}, 3, 2, 2, {1, 1}, {0, 0}},
        {{1, 0, 1}, 2, 2, 0, {0, 0}, {1, -1}},
        {{0, 0, 0}, 4, 0, 0, {0, 0}, {0, 0}},
        {{5, 0, 0}, 1, 0, 0, {0, 0}, {0, 0}},
        {{6, -5, 1}, 3, 2, 2, {3, 2}, {0, 0}},   /* (q - B)/2A first */
        {{-4, 2, 0}, 3, 1, 1, {2, 0}, {0, 0}},
        {{5, -4, 1}, 2, 2, 0, {2, 2}, {1, -1}},
        {{2, 0, -2}, 3, 2, 2, {-1, 1}, {0, 0}},  /* negative leading coefficient */
    };
    for (const Case &c : cases) {
        double re[2] = {9, 9}, im[2] = {9, 9};
        int kind = 0, degree = -1, nreal = -1;
        h014_(c.c, re, im, &kind, &degree, &nreal);
        EXPECT_EQ(kind, c.kind) << c.c[0] << " " << c.c[1] << " " << c.c[2];
        EXPECT_EQ(degree, c.degree) << c.c[0];
        EXPECT_EQ(nreal, c.nreal) << c.c[0];
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(re[i], c.re[i], 1e-7) << c.c[0] << " re " << i;
            EXPECT_NEAR(im[i], c.im[i], 1e-12) << c.c[0] << " im " << i;
        }
    }
    /* Against Eigen. */
    mt::Random rnd(3);
    for (int i = 0; i < 200; ++i) {
        std::vector<double> c = {rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5)};
        double re[2], im[2];
        int kind, degree, nreal;
        h014_(c.data(), re, im, &kind, &degree, &nreal);
        ASSERT_EQ(degree, 2);
        std::vector<std::complex<double>> got = {{re[0], im[0]}, {re[1], im[1]}};
        expect_same_roots(got, eref::polynomial_roots(c), 1e-6);
        EXPECT_EQ(kind, nreal == 2 ? 3 : 2);
    }
}

TEST_F(HbaseZarvTest, H016CubicOrderAndBranches)
{
    struct Case {
        double c[4];
        int kind, degree, nreal;
        double re[3], im[3];
    } cases[] = {
        {{-6, 11, -6, 1}, 3, 3, 3, {3, 1, 2}, {0, 0, 0}},
        {{-1, 0, 0, 1}, 3, 3, 1, {1, -0.5, -0.5}, {0, -0.8660254037844386, 0.8660254037844386}},
        {{0, 1, 0, 1}, 3, 3, 1, {0, 0, 0}, {0, 1, -1}},        /* x^3 + x: the c = 0 branch */
        {{0, -1, 0, 1}, 3, 3, 3, {0, 1, -1}, {0, 0, 0}},       /* x^3 - x */
        {{2, -3, 0, 1}, 3, 3, 3, {1, -2, 1}, {0, 0, 0}},       /* double root */
        {{6, -5, 1, 0}, 3, 2, 2, {}, {}},                       /* really a quadratic */
        {{0, 0, 0, 0}, 4, 0, 0, {0, 0, 0}, {0, 0, 0}},
        {{7, 0, 0, 0}, 1, 0, 0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        double re[3] = {9, 9, 9}, im[3] = {9, 9, 9};
        int kind = 0, degree = -1, nreal = -1;
        h016_(c.c, re, im, &kind, &degree, &nreal);
        EXPECT_EQ(kind, c.kind) << c.c[0] << " " << c.c[1];
        EXPECT_EQ(degree, c.degree) << c.c[0] << " " << c.c[1];
        EXPECT_EQ(nreal, c.nreal) << c.c[0] << " " << c.c[1];
        if (c.degree == 2) {
            std::vector<std::complex<double>> got = {{re[0], im[0]}, {re[1], im[1]}};
            expect_same_roots(got, eref::polynomial_roots({6, -5, 1}), 1e-9);
            EXPECT_EQ(re[2], 0.0);
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(re[i], c.re[i], 1e-7) << c.c[0] << " " << c.c[1] << " re " << i;
            EXPECT_NEAR(im[i], c.im[i], 1e-12) << c.c[0] << " " << c.c[1] << " im " << i;
        }
    }
    /* A double root at any size, k (x - t)^2 (x - r) with t and r scaled by s: three real roots,
       never a complex pair. Its discriminant is a few roundings off 0, which a snap set by the
       magnitudes of p and q alone misses for (x - 1)^2 (x - 3) and most of these. Normalised and
       made monic, the coefficients hold the double root to their rounding: the cubic they hold
       can have two roots some 1e-8 t apart, and those may be returned in its place. Above
       s = 100 the normalised c3 of these cubics falls within TOL(1): they are solved as
       quadratics. */
    struct DoubleRoot {
        double twice, simple, k;
    } const doubles[] = {{1, 3, 1},      {1, 5, 1},        {0.7, -3.9, 1},
                         {-4.2, 1.3, 1}, {2.5, 0.3, 0.05}, {-0.6, -2.2, 1e6}};
    for (const DoubleRoot &d : doubles)
        for (double scale : {1e-3, 1e-1, 1.0, 1e1, 1e2}) {
            const double t = d.twice * scale, r = d.simple * scale;
            const double c[4] = {-d.k * t * t * r, d.k * (t * t + 2 * t * r), -d.k * (2 * t + r), d.k};
            double re[3] = {9, 9, 9}, im[3] = {9, 9, 9};
            int kind = 0, degree = -1, nreal = -1;
            h016_(c, re, im, &kind, &degree, &nreal);
            const std::string what = "(x - " + std::to_string(t) + ")^2 (x - " + std::to_string(r) + ")";
            EXPECT_EQ(kind, 3) << what;
            EXPECT_EQ(degree, 3) << what;
            EXPECT_EQ(nreal, 3) << what;
            std::vector<double> got(re, re + 3), want = {t, t, r};
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            for (int i = 0; i < 3; ++i) {
                const double tol = want[size_t(i)] == t ? 1e-7 * std::fabs(t) : 1e-12 * scale;
                EXPECT_NEAR(got[size_t(i)], want[size_t(i)], tol) << what << " re " << i;
                EXPECT_EQ(im[i], 0.0) << what << " im " << i;
            }
        }
    /* Roots well apart at a small scale are not merged by a discriminant test meant for
       coefficients of unit size: 0.00165, 0.00799 and 0.00849 (gave 0.00823 twice), as Eigen's
       roots; nor two close roots by a test within the rounding of the coefficients:
       (x - 1)(x - 1 - 1e-7)(x - 2) as its decimal coefficients (gave 1.00000005 twice). Each
       root lies within a quarter of the distance to its nearest neighbour. */
    struct Apart {
        std::vector<double> c, roots;
    } const apart[] = {
        {{-6.575889698110099e-07, 0.0005580756922236853, -0.10645202335420163, 5.870581563715779},
         {}},
        {{-2.0000002, 5.0000003, -4.0000001, 1}, {1, 1 + 1e-7, 2}},
    };
    for (const Apart &a : apart) {
        double re[3], im[3];
        int kind = 0, degree = -1, nreal = -1;
        h016_(a.c.data(), re, im, &kind, &degree, &nreal);
        EXPECT_EQ(kind, 3) << a.c[0];
        EXPECT_EQ(nreal, 3) << a.c[0];
        std::vector<std::complex<double>> got = {{re[0], im[0]}, {re[1], im[1]}, {re[2], im[2]}};
        std::vector<std::complex<double>> ref = eref::polynomial_roots(a.c);
        if (!a.roots.empty())
            ref.assign(a.roots.begin(), a.roots.end());
        double nearest = INFINITY;
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = i + 1; j < 3; ++j)
                nearest = std::fmin(nearest, std::abs(ref[i] - ref[j]));
        expect_same_roots(got, ref, nearest / 4);
    }
    /* Close pairs the coefficients hold apart, as accurate as they allow. Against the roots of
       the coefficients as stored (mpmath's polyroots at 60 digits on the doubles), each within 4
       times what rounding the coefficients alone moves it by (8 units of sum |c_i| |r|^i over
       |p'(r)|): (x - 1)(x - 1.00001)(x - 1000) as decimals (had the pair 9.1e-8 off); and
       binary fractions the coefficients hold exactly, (x - 1)(x - 1 - 2^-17)(x - 1024) (had
       1.0000038146974362 twice) and 0.5 (x + 5)(x + 5 - 2^-20)(x + 1929) (had -4.999999523163069
       twice). */
    struct Held {
        std::vector<double> c, roots;
    } const held[] = {
        {{-1000.0100000000001, 2001.01001, -1002.00001, 1},
         {1.0000000000113801, 1.0000099999886199, 999.99999999999997}},
        {{-1024.0078125, 2049.0078201293945, -1026.0000076293945, 1}, {1, 1 + 0x1p-17, 1024}},
        {{24112.49540090561, 9657.499077796936, 969.4999995231628, 0.5}, {-5, -5 + 0x1p-20, -1929}},
    };
    for (const Held &h : held) {
        double re[3], im[3];
        int kind = 0, degree = -1, nreal = -1;
        h016_(h.c.data(), re, im, &kind, &degree, &nreal);
        ASSERT_EQ(nreal, 3) << h.c[0];
        std::vector<double> got(re, re + 3);
        std::sort(got.begin(), got.end());
        std::vector<double> want = h.roots;
        std::sort(want.begin(), want.end());
        for (size_t j = 0; j < 3; ++j) {
            double slope = h.c[3], size = 0.0;
            for (size_t i = 0; i < 3; ++i)
                if (i != j)
                    slope *= want[j] - want[i];
            for (size_t i = 0; i < 4; ++i)
                size += std::fabs(h.c[i]) * std::pow(std::fabs(want[j]), double(i));
            EXPECT_NEAR(got[j], want[j], 4 * 8 * DBL_EPSILON * size / std::fabs(slope))
                << h.c[0] << " root " << j;
            EXPECT_EQ(im[j], 0.0);
        }
    }

    /* Against Eigen: as sets, one real root first when there is a complex pair. */
    mt::Random rnd(13);
    for (int i = 0; i < 300; ++i) {
        std::vector<double> c = {rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5),
                                 rnd.uniform(0.5, 3) * (i % 2 ? 1 : -1)};
        double re[3], im[3];
        int kind, degree, nreal;
        h016_(c.data(), re, im, &kind, &degree, &nreal);
        ASSERT_EQ(kind, 3);
        ASSERT_EQ(degree, 3);
        std::vector<std::complex<double>> got;
        for (int k = 0; k < 3; ++k)
            got.emplace_back(re[k], im[k]);
        std::vector<std::complex<double>> ref = eref::polynomial_roots(c);
        expect_same_roots(got, ref, 1e-6);
        int real_ref = int(std::count_if(ref.begin(), ref.end(),
                                         [](auto &z) { return std::fabs(z.imag()) < 1e-6; }));
        EXPECT_EQ(nreal, real_ref) << i;
        if (nreal == 1) {
            EXPECT_EQ(im[0], 0.0);
        }
    }
}

/* ---- distinct values ------------------------------------------------------------------------- */

TEST_F(HbaseTest, GetUniqueRealsDropsConsecutiveNearDuplicates)
{
    struct Case {
        std::vector<double> in, out;
    } cases[] = {
        {{0, 1e-11, 2e-11, 3e-11}, {0}},
        {{0, 0.5, 0.5, 1}, {0, 0.5, 1}},
        {{0, 0.6e-10, 1.2e-10, 1.8e-10}, {0}}, /* compared with the preceding input */
        {{1, 2, 1, 2}, {1, 2, 1, 2}},          /* only neighbours count */
        {{3}, {3}},
        {{0, 1.5e-10, 3e-10}, {0, 1.5e-10, 3e-10}},
    };
    for (const Case &c : cases) {
        double *array = nullptr;
        int count = -1;
        get_unique_reals(c.in.data(), int(c.in.size()), &array, &count);
        ASSERT_NE(array, nullptr);
        ASSERT_EQ(count, int(c.out.size()));
        EXPECT_TRUE(std::equal(c.out.begin(), c.out.end(), array));
        EXPECT_GE(SM_length(array), int(c.in.size() * sizeof(double)));
        SM_free(array);
    }
    /* No values: the output pointer is set to null, never left for the caller to free. */
    double *array = reinterpret_cast<double *>(&array);
    int count = -1;
    get_unique_reals(nullptr, 0, &array, &count);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
}

} // namespace
