/* Points, lines and segments in the plane. Intersections, location codes, clipping and triangle
   overlap are checked against the exact rational table data/hplane_cases.txt (made by
   data/gen_hplane.py); the rest against Eigen or values derived from the inputs. */
#include <Eigen/Dense>

#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <kvmath/hplane.h>

#include "eigen_reference.h"
#include "math_test_util.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

class HplaneTest : public mt::ZarvTest {};

using Eigen::Vector2d;
using Eigen::Vector3d;

// Binds the data file name, so the tests pick their rows by tag alone. Every value comes back as a
// double, which is why integer columns such as statuses and codes are cast with int() before
// comparison.
std::vector<std::vector<double>> table_rows(const std::string &tag)
{
    return mt::table_rows("hplane_cases.txt", tag);
}

// The tolerance is absolute near zero and relative for large coordinates: an expected 0 allows
// 1e-12, an expected 1e6 allows about 1e-6.
void expect_point(const double *got, double x, double y, const std::string &what)
{
    EXPECT_NEAR(got[0], x, 1e-12 * (1 + std::fabs(x))) << what;
    EXPECT_NEAR(got[1], y, 1e-12 * (1 + std::fabs(y))) << what;
}

using mt::describe;

/* ---- the rational table ---------------------------------------------------------------------- */

TEST_F(HplaneTest, SegmentIntersectionsAndLocationCodes)
{
    // Columns 0-7 hold a, b, c, d. Then come the h600_ status (8) and crossing (9-10), the h600a_
    // status (11) and point (12-13), the m4045_ status (14) and codes (15-16), and the h607_
    // status (17) and parameters (18-19).
    for (const auto &r : table_rows("segments")) {
        // ASSERT rather than EXPECT: a short row has to end the test before the fixed indices
        // below read past its end.
        ASSERT_EQ(r.size(), 20u);
        const std::string what = describe(r, 8);
        const double a[2] = {r[0], r[1]}, b[2] = {r[2], r[3]};
        const double c[2] = {r[4], r[5]}, d[2] = {r[6], r[7]};
        double point[2] = {99, 99};
        int status = -1;
        h600_(a, b, c, d, &status, point);
        EXPECT_EQ(status, int(r[8])) << "h600_ " << what;
        // Status 2 means there is a point to compare; for the other statuses this test makes no
        // demand on what point holds.
        if (status == 2)
            expect_point(point, r[9], r[10], "h600_ " + what);

        h600a_(a, b, c, d, &status, point);
        EXPECT_EQ(status, int(r[11])) << "h600a_ " << what;
        if (status == 2)
            expect_point(point, r[12], r[13], "h600a_ " + what);

        /* Segment records are two VEC3 back to back; z is never read. */
        const double s1[6] = {r[0], r[1], 7.0, r[2], r[3], -7.0};
        // Squaring 1e300 overflows a double, so a z that slipped into the arithmetic would spoil
        // the result instead of hiding in rounding.
        const double s2[6] = {r[4], r[5], 1e300, r[6], r[7], -1e300};
        // No code in use is -1, so the else branch below can tell that m4045_ left both untouched.
        int code1 = -1, code2 = -1;
        h600a_(s1, s1 + 3, s2, s2 + 3, &status, point);
        EXPECT_EQ(status, int(r[11])) << "h600a_ VEC3 " << what;
        m4045_(s1, s2, &status, point, &code1, &code2);
        EXPECT_EQ(status, int(r[14])) << "m4045_ " << what;
        if (status == 2) {
            expect_point(point, r[9], r[10], "m4045_ " + what);
            EXPECT_EQ(code1, int(r[15])) << "m4045_ " << what;
            EXPECT_EQ(code2, int(r[16])) << "m4045_ " << what;
            /* The codes are m4029_ of the crossing on each segment. */
            const double x[2] = {r[9], r[10]};
            // The crossing comes from the table, not from m4045_, so m4029_ is judged
            // independently of the computed point.
            int code = -1;
            m4029_(x, a, b, &code);
            EXPECT_EQ(code, int(r[15])) << "m4029_ " << what;
            m4029_(x, c, d, &code);
            EXPECT_EQ(code, int(r[16])) << "m4029_ " << what;
        } else {
            EXPECT_EQ(code1, -1) << "codes not written " << what;
            EXPECT_EQ(code2, -1) << "codes not written " << what;
        }

        // h607_ reports a crossing with status 1, where the calls above use 2. The 99 is a
        // sentinel that must survive the other outcome, hence the exact comparison in the else
        // branch.
        double t1 = 99, t2 = 99;
        h607_(a, b, c, d, &status, &t1, &t2, point);
        EXPECT_EQ(status, int(r[17])) << "h607_ " << what;
        if (status == 1) {
            EXPECT_NEAR(t1, r[18], 1e-12 * (1 + std::fabs(r[18]))) << "h607_ " << what;
            EXPECT_NEAR(t2, r[19], 1e-12 * (1 + std::fabs(r[19]))) << "h607_ " << what;
            expect_point(point, r[9], r[10], "h607_ " + what);
        } else {
            EXPECT_EQ(t1, 99.0) << "h607_ parallel leaves t1 " << what;
        }
    }
}

TEST_F(HplaneTest, LineEquationCrossings)
{
    // Columns 0-2 and 3-5 are the coefficients of the two lines, 6 is the status and 7-8 the
    // crossing. Without a crossing, point must keep its sentinel 99.
    for (const auto &r : table_rows("lines")) {
        ASSERT_EQ(r.size(), 9u);
        const double l1[3] = {r[0], r[1], r[2]}, l2[3] = {r[3], r[4], r[5]};
        double point[2] = {99, 99};
        int status = -1;
        h601_(l1, l2, &status, point);
        EXPECT_EQ(status, int(r[6])) << describe(r, 6);
        if (status == 2)
            expect_point(point, r[7], r[8], "h601_ " + describe(r, 6));
        else
            EXPECT_EQ(point[0], 99.0);
    }
}

/* h702_ takes the box as (xlo, ylo, xhi, yhi), h703_ as (xlo, xhi, ylo, yhi). */
TEST_F(HplaneTest, ClippingAnEndIntoABox)
{
    // Both tags share one row layout, but columns 4-7 are passed on unchanged, so each tag's rows
    // must hold the box in the order its own function expects.
    for (const char *tag : {"clip702", "clip703"}) {
        for (const auto &r : table_rows(tag)) {
            ASSERT_EQ(r.size(), 11u);
            // Not const, because the end is clipped in place. The result is checked for every
            // status, so columns 9-10 must hold the expected p even where it stays as it was.
            double p[2] = {r[0], r[1]};
            const double q[2] = {r[2], r[3]}, box[4] = {r[4], r[5], r[6], r[7]};
            int status = -1;
            if (std::string(tag) == "clip702")
                h702_(p, q, box, &status);
            else
                h703_(p, q, box, &status);
            const std::string what = std::string(tag) + " " + describe(r, 8);
            EXPECT_EQ(status, int(r[8])) << what;
            expect_point(p, r[9], r[10], what);
        }
    }
}

TEST_F(HplaneTest, TriangleOverlap)
{
    for (const auto &r : table_rows("triangles")) {
        ASSERT_EQ(r.size(), 13u);
        // Each triangle is six consecutive doubles. The second call swaps the two, since the
        // answer may not depend on their order.
        EXPECT_EQ(h670_(r.data(), r.data() + 6), int(r[12])) << describe(r, 12);
        EXPECT_EQ(h670_(r.data() + 6, r.data()), int(r[12])) << describe(r, 12);
    }
}

/* ---- distances, feet and offsets ------------------------------------------------------------- */

TEST_F(HplaneTest, DistancesAndNearness)
{
    const double o[2] = {0, 0}, p[2] = {3, 4}, tiny[2] = {1e-10, 0}, small[2] = {2e-10, 0};
    double d = 0;
    h201_(o, p, &d);
    EXPECT_EQ(d, 5.0);
    int flag = -1;
    h202_(o, tiny, &flag); /* squared distance 1e-20 = TOL(3) */
    EXPECT_EQ(flag, 1);
    // 2e-10 apart gives a squared distance of 4e-20, four times the tolerance.
    h202_(o, small, &flag);
    EXPECT_EQ(flag, 0);
    const double five = 5.0, four = 4.0;
    // The distance is exactly 5, so a limit of 5 still counts as near: the bound is inclusive.
    h204_(o, p, &five, &flag);
    EXPECT_EQ(flag, 1);
    h204_(o, p, &four, &flag);
    EXPECT_EQ(flag, 0);

    // The answer is 1 or 2 for the nearer of a and b, 3 for a tie. Squared distances to a and b
    // are 26 and 34 for c1, 34 and 26 for c2, and 85 and 85 for c3.
    const double a[2] = {0, 0}, b[2] = {4, 0}, c1[2] = {1, 5}, c2[2] = {3, -5}, c3[2] = {2, 9};
    int which = 0;
    h203_(a, b, c1, &which);
    EXPECT_EQ(which, 1);
    h203_(a, b, c2, &which);
    EXPECT_EQ(which, 2);
    h203_(a, b, c3, &which);
    EXPECT_EQ(which, 3);
}

TEST_F(HplaneTest, FeetOfPerpendiculars)
{
    mt::Random rnd(62);
    for (int i = 0; i < 100; ++i) {
        double a[2], b[2], p[2], foot[2], t;
        rnd.vec(a, 2, -5, 5), rnd.vec(b, 2, -5, 5), rnd.vec(p, 2, -5, 5);
        Vector2d ea(a[0], a[1]), eb(b[0], b[1]), ep(p[0], p[1]);
        // The parameter is not clamped to 0..1, so the foot may lie beyond either end; the
        // functions are held to the same convention.
        double ref_t = (ep - ea).dot(eb - ea) / (eb - ea).squaredNorm();
        Vector2d ref = ea + ref_t * (eb - ea);
        // The four functions differ in signature: h314_ takes p last, h403_ takes it first, h400_
        // returns no parameter, and h401_ wants a direction in place of the second point.
        h314_(a, b, p, foot, &t);
        EXPECT_NEAR(t, ref_t, 1e-12);
        expect_point(foot, ref[0], ref[1], "h314_");
        h403_(p, a, b, foot, &t);
        EXPECT_NEAR(t, ref_t, 1e-12);
        expect_point(foot, ref[0], ref[1], "h403_");
        h400_(a, b, p, foot);
        expect_point(foot, ref[0], ref[1], "h400_");
        const double dir[2] = {b[0] - a[0], b[1] - a[1]};
        h401_(a, dir, p, foot);
        expect_point(foot, ref[0], ref[1], "h401_");
    }
    /* A segment of squared length 1e-12: degenerate for h314_ (TOL(1)), not for h403_ (TOL(3)). */
    const double a[2] = {1, 1}, b[2] = {1 + 1e-6, 1}, p[2] = {1 + 5e-7, 3};
    double foot[2], t = 9;
    // The degenerate answer is the start point with t = 0, overwriting the 9 set above.
    h314_(a, b, p, foot, &t);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(foot[0], 1.0);
    h403_(p, a, b, foot, &t);
    // The looser bound is needed because coordinates near 1 are rounded by about 1e-16, which over
    // a length of 1e-6 becomes an error of about 1e-10 in t.
    EXPECT_NEAR(t, 0.5, 1e-9);
    const double zero[2] = {0, 0};
    // With a zero direction the foot falls back to the start point, without a division by zero.
    h401_(a, zero, p, foot);
    EXPECT_EQ(foot[0], 1.0);
    EXPECT_EQ(foot[1], 1.0);
}

TEST_F(HplaneTest, PointsAlongAndOffsets)
{
    const double a[2] = {1, 1}, b[2] = {4, 5}, d = 2.5;
    double point[2];
    // From a to b is (3, 4), of length 5, so a distance of 2.5 goes half way: (1 + 1.5, 1 + 2).
    h402_(a, &d, b, point);
    expect_point(point, 2.5, 3.0, "h402_");
    h402_(a, &d, a, point); /* no direction: along x */
    EXPECT_EQ(point[0], 3.5);
    EXPECT_EQ(point[1], 1.0);

    const double s0[2] = {0, 0}, s1[2] = {2, 0}, one = 1.0;
    const int left = 0, right = 1;
    double a2[2], b2[2];
    // Left is taken looking from the first point to the second, so for a segment along +x it is
    // the +y side.
    h210_(&left, s0, s1, &one, a2, b2);
    expect_point(a2, 0, 1, "h210_ left");
    expect_point(b2, 2, 1, "h210_ left");
    h210_(&right, s0, s1, &one, a2, b2);
    expect_point(a2, 0, -1, "h210_ right");
    expect_point(b2, 2, -1, "h210_ right");
    const double short_end[2] = {5e-11, 0};
    h210_(&left, s0, short_end, &one, a2, b2); /* shorter than TOL(2): copied */
    EXPECT_EQ(a2[1], 0.0);
    EXPECT_EQ(b2[0], 5e-11);

    mt::Random rnd(9);
    for (int i = 0; i < 50; ++i) {
        double u[3], v[3], n[2];
        rnd.vec(u, 3), rnd.vec(v, 3);
        Vector3d eu(u), ev(v);
        // u x (v x u) is v(u.u) - u(u.v), the part of v perpendicular to u scaled by the square of
        // u's length. The reference drops z before normalizing, so n is a unit vector in the
        // plane, pointing against that part.
        Vector3d w = eu.cross(ev.cross(eu));
        Vector2d ref = -Vector2d(w[0], w[1]).normalized();
        h217_(u, v, n);
        expect_point(n, ref[0], ref[1], "h217_");
    }
}

/* ---- line equations -------------------------------------------------------------------------- */

TEST_F(HplaneTest, LineThroughTwoPoints)
{
    const double a[2] = {1, 2}, b[2] = {3, 5};
    double A = 0, B = 0, C = 0;
    int status = 0;
    h230_(a, b, &status, &A, &B, &C);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(A * a[0] + B * a[1] + C, 0.0, 1e-15);
    EXPECT_NEAR(A * b[0] + B * b[1] + C, 0.0, 1e-15);
    // All three coefficients are scaled together, not just the normal (A, B), so C is not the
    // distance from the origin. Here (A, B, C) is (3, -2, 1) / sqrt(14).
    EXPECT_NEAR(A * A + B * B + C * C, 1.0, 1e-15);
    EXPECT_GT(A, 0.0); /* A = b.y - a.y scaled */
    const double a2[2] = {1 + 5e-11, 2};
    // The points are 5e-11 apart, too close to define a line: status 2, and A must keep its 7.
    A = B = C = 7;
    h230_(a, a2, &status, &A, &B, &C);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(A, 7.0);

    double dir[2], k;
    // The direction is the plain difference b - a, not normalized, so the values are exact and can
    // be compared with EXPECT_EQ.
    h272a_(a, b, dir, &k);
    EXPECT_EQ(dir[0], 2.0);
    EXPECT_EQ(dir[1], 3.0);
    EXPECT_EQ(k, 3.0 * 1 - 2 * 2.0);
    /* h272b_ tests abs(dir.y p.x - p.y dir.x + k) < 1e-6 in mode 1; any other mode compares
       with 0.0 and so answers 0 even where the expression is exactly 0. With dir = (2, 3) the
       expression is 3 p.x - 2 p.y + k. */
    const double k2 = 2.0;
    // In mode 1 the point (2, 4) gives 6 - 8 + 2 = 0. Raising y by 1e-7 gives -2e-7, still within
    // 1e-6, while raising it by 1e-6 gives -2e-6 and fails.
    struct Case {
        double p[2];
        int mode, flag;
    } cases[] = {{{2, 4}, 1, 1}, {{2, 4 + 1e-7}, 1, 1}, {{2, 4 + 1e-6}, 1, 0}, {{2, 5}, 1, 0},
                 {{2, 4}, 2, 0}, {{0, 1}, 2, 0}, {{2, 4}, 0, 0}};
    for (const Case &c : cases) {
        int flag = -1;
        h272b_(c.p, &k2, dir, &c.mode, &flag);
        EXPECT_EQ(flag, c.flag) << c.p[0] << " " << c.p[1] << " mode " << c.mode;
    }
}

/* ---- directions ------------------------------------------------------------------------------ */

TEST_F(HplaneTest, GramComponentsAndSweeps)
{
    mt::Random rnd(17);
    for (int i = 0; i < 100; ++i) {
        double p[3], u[3], v[3], s, t;
        rnd.vec(p, 3), rnd.vec(u, 3), rnd.vec(v, 3);
        // s and t are the coefficients of p = s u + t v in the least squares sense: p generally
        // lies off the plane of u and v, and that remainder is ignored.
        Eigen::Matrix<double, 3, 2> m;
        m.col(0) = Vector3d(u), m.col(1) = Vector3d(v);
        Vector2d ls = eref::col_piv_qr_solve(m, Vector3d(p));
        h704_(p, u, v, &s, &t);
        EXPECT_NEAR(s, ls[0], 1e-9);
        EXPECT_NEAR(t, ls[1], 1e-9);
    }
    /* Nearly parallel: the determinant (1e-12) is kept at TOL(1), so the answer is huge but
       not the solution. */
    const double p[3] = {0, 1, 0}, u[3] = {1, 0, 0}, v[3] = {1, 1e-6, 0};
    double s, t;
    // Here p.u = 0, p.v = 1e-6 and u.v = 1. Dividing by 1e-10 in place of 1e-12 gives s = -1e4 and
    // t = 1e4, where the true solution is -1e6 and 1e6.
    h704_(p, u, v, &s, &t);
    EXPECT_NEAR(s, -1e-6 / 1e-10, 1e-6);
    EXPECT_NEAR(t, 1e-6 / 1e-10, 1e-6);

    // The sweep runs counterclockwise from u1 to u2, and flag 0 means that u3 lies inside it.
    // Swapping u1 and u2 therefore selects the complementary sweep. The vectors need not have unit
    // length.
    struct Case {
        double u1[2], u2[2], u3[2];
        int flag;
    } cases[] = {
        {{1, 0}, {0, 1}, {1, 1}, 0},    /* inside a quarter sweep */
        {{1, 0}, {0, 1}, {-1, 1}, 1},
        {{1, 0}, {0, 1}, {-1, -1}, 1},
        {{0, 1}, {1, 0}, {1, 1}, 1},    /* the three-quarter sweep leaves out the first quadrant */
        {{0, 1}, {1, 0}, {-1, -1}, 0},
        {{0, 1}, {1, 0}, {-1, 2}, 0},
    };
    for (const Case &c : cases) {
        int flag = -1;
        h706_(c.u1, c.u2, c.u3, &flag);
        EXPECT_EQ(flag, c.flag) << c.u1[0] << c.u1[1] << " " << c.u2[0] << c.u2[1] << " "
                                << c.u3[0] << c.u3[1];
    }
    const double zero = 0.0, quarter = kHalfPi, eighth = kHalfPi / 2, half = kPi;
    int flag = -1;
    // Same convention as h706_, but with angles: 0 for inside the sweep from the first to the
    // second, 1 for outside.
    h274_(&zero, &quarter, &eighth, &flag);
    EXPECT_EQ(flag, 0);
    h274_(&zero, &quarter, &half, &flag);
    EXPECT_EQ(flag, 1);

    // The answer is 1 or 2 for the nearer angle and 3 for a tie. In the last row 3.3 is 2.8 away
    // from 0.5 but 2.7 away from 6.0, so the second wins.
    struct Near {
        double a1, a2, a;
        int which;
    } nears[] = {{0.1, 3, 0.5, 1}, {0.1, 6.2, 0.05, 1}, {0.1, 6.2, 6.25, 2}, {1, 3, 2, 3},
                 {0.5, 6.0, 3.3, 2}};
    for (const Near &n : nears) {
        int which = 0;
        h273_(&n.a1, &n.a2, &n.a, &which);
        EXPECT_EQ(which, n.which) << n.a1 << " " << n.a2 << " " << n.a;
    }
}

TEST_F(HplaneTest, PointFromTwoSegments)
{
    const double a[2] = {0, 0}, b[2] = {2, 0}, c[2] = {0, 0}, d[2] = {1, 1}, d1[2] = {2, 5};
    const int plain = 0, pulled = 1;
    double point[2];
    // t is where d projects onto a-b, here 1*2/4. With k = t/(t - 1) the result is k b + (1 - k)
    // d.
    h705_(&plain, a, b, c, d, point); /* t = 1/2, k = -1: -b + 2d */
    expect_point(point, 0, 2, "h705_");
    // The flag blends the plain result with b, 0.2 to 0.8: (0, 2) becomes (1.6, 0.4).
    h705_(&pulled, a, b, c, d, point);
    expect_point(point, 0.2 * 0 + 0.8 * 2, 0.2 * 2, "h705_ flag");
    h705_(&plain, a, b, c, d1, point); /* t = 1: d */
    expect_point(point, 2, 5, "h705_ t = 1");
    h705_(&pulled, a, b, c, d1, point);
    expect_point(point, 0.2 * 2 + 0.8 * 2, 0.2 * 5, "h705_ t = 1 flag");
    /* t just outside TOL(2) of 1: k = t/(t - 1) is about 1e9, and so is the answer. */
    const double d2[2] = {2 + 2e-9, 5};
    h705_(&plain, a, b, c, d2, point);
    const double t = (2 + 2e-9) * 2 / 4, k = t / (t - 1);
    EXPECT_GT(std::fabs(point[1]), 1e9);
    // Computing t - 1 cancels all but about 1e-9, so rounding in t grows to roughly 2e-7 relative;
    // the bound has to be relative and this loose.
    EXPECT_NEAR(point[1], (1 - k) * 5, 1e-6 * std::fabs(point[1]));
}

/* ---- scalar comparisons ---------------------------------------------------------------------- */

TEST_F(HplaneTest, ScalarComparisons)
{
    // Direction 1 answers 1 when a is below b, direction 3 when a is above b. A gap of 5e-11
    // counts as equal with k = 0, but with k = 2 it is enough to count as above.
    struct C807 {
        double a, b;
        int dir, k, which;
    } c807[] = {{1, 2, 1, 0, 1}, {2 - 5e-11, 2, 1, 0, 2}, {3, 2, 3, 0, 1}, {2 + 5e-11, 2, 3, 0, 2},
                {2 + 5e-11, 2, 3, 2, 1}, {1, 2, 3, 0, 2}};
    for (const C807 &c : c807) {
        int which = 0;
        h807_(&c.a, &c.b, &c.dir, &c.k, &which);
        EXPECT_EQ(which, c.which) << c.a << " " << c.b << " dir " << c.dir << " k " << c.k;
    }
    // The directions do not mean the same as in h807_: 2 asks for a above b + tol, while 3 and 1
    // ask for a below b - tol. With b = 2 and tol = 0.5, 2.4 is not above 2.5 and 1.6 is not below
    // 1.5.
    struct C808 {
        double a, b, tol;
        int dir, which;
    } c808[] = {{3, 2, 0.5, 2, 1}, {2.4, 2, 0.5, 2, 2}, {1, 2, 0.5, 3, 1}, {1.6, 2, 0.5, 3, 2},
                {1, 2, 0.5, 1, 1}, {3, 2, 0.5, 1, 2}};
    for (const C808 &c : c808) {
        int which = 0;
        h808_(&c.a, &c.b, &c.tol, &c.dir, &which);
        EXPECT_EQ(which, c.which) << c.a << " " << c.b << " dir " << c.dir;
    }
    const double interval[2] = {1, 2};
    // The mode sets the slack around the interval [1, 2]. Mode 1 accepts a miss of 0.004 but not
    // 0.006; mode 2 accepts 5e-6 but not 2e-5.
    struct C809 {
        double x;
        int mode, inside;
    } c809[] = {{2.004, 1, 1}, {2.004, 2, 0}, {1 - 5e-6, 2, 1}, {1 - 2e-5, 2, 0}, {1.5, 2, 1},
                {0.994, 1, 0}};
    for (const C809 &c : c809) {
        int inside = -1;
        double x = c.x;
        h809a_(&x, interval, &c.mode, &inside);
        EXPECT_EQ(inside, c.inside) << c.x << " mode " << c.mode;
        EXPECT_EQ(x, c.x);
    }
    // Classes run in order along the line: 1 below the interval, 2 at its lower end, 3 inside, 4
    // at its upper end, 5 above. Classes 2 and 4 also snap x onto that end. The row with tol -0.1
    // shows that a negative tolerance works by its magnitude.
    struct C816 {
        double x, tol;
        int cls;
        double after;
    } c816[] = {{1.05, 0.1, 2, 1}, {0.95, -0.1, 2, 1}, {0.5, 0.1, 1, 0.5}, {1.5, 0.1, 3, 1.5},
                {1.95, 0.1, 4, 2}, {2.5, 0.1, 5, 2.5}};
    for (const C816 &c : c816) {
        int cls = 0;
        double x = c.x;
        h816_(&x, interval, &c.tol, &cls);
        EXPECT_EQ(cls, c.cls) << c.x;
        EXPECT_EQ(x, c.after) << c.x;
    }
    // The results match min(max(a, 0), b): a is first raised to zero, then capped by b, so a
    // negative b wins even over a negative a.
    struct C649 {
        double a, b, c;
    } c649[] = {{2, 3, 2}, {2, -1, -1}, {-2, 3, 0}, {-2, -1, -1}, {0, 0, 0}};
    for (const C649 &c : c649) {
        double r = 99;
        h649y_(&c.a, &c.b, &r);
        EXPECT_EQ(r, c.c) << c.a << " " << c.b;
    }
    // Each element maps to 1 - i, which swaps 0 and 1. For INT_MIN that is 2^31 + 1, which wraps
    // to -INT_MAX; for INT_MAX it still fits.
    const int i1[2] = {0, 1}, i2[2] = {5, -3}, i3[2] = {INT_MIN, INT_MAX};
    int j[2];
    h900_(i1, j);
    EXPECT_EQ(j[0], 1);
    EXPECT_EQ(j[1], 0);
    h900_(i2, j);
    EXPECT_EQ(j[0], -4);
    EXPECT_EQ(j[1], 4);
    h900_(i3, j); /* wraps as 32-bit INTEGERs */
    EXPECT_EQ(j[0], -INT_MAX);
    EXPECT_EQ(j[1], 1 - INT_MAX);

    const double a[6] = {1, 2, 3, 4, 5, 6};
    // The first and last components differ by exactly 0.5, so tol = 0.5 passes because the bound
    // is inclusive. Setting the last to 6.75 then makes that one component enough to fail.
    double b[6] = {1.5, 2, 3, 4, 5, 5.5};
    const double tol = 0.5, tight = 0.25;
    EXPECT_EQ(h5500t_(a, b, &tol), 1);
    EXPECT_EQ(h5500t_(a, b, &tight), 0);
    b[5] = 6.75;
    EXPECT_EQ(h5500t_(a, b, &tol), 0);
}

/* ---- edge cases ------------------------------------------------------------------------------ */

TEST_F(HplaneTest, EdgeCases)
{
    /* m4029_ on a segment shorter than the length tolerance: p at b is "at a" (tested first). */
    const double a[2] = {0, 0}, b[2] = {5e-11, 0};
    int code = 0;
    // Code 2 stands for the start and 4 for the end. Here b is within tolerance of both, so the
    // result shows which test comes first; the longer segment below reaches 4.
    m4029_(b, a, b, &code);
    EXPECT_EQ(code, 2);
    const double c[2] = {4, 0};
    m4029_(c, a, c, &code);
    EXPECT_EQ(code, 4);

    /* h702_ with p inside: status 1 and p unchanged. */
    const double box702[4] = {-2, -2, 2, 2};
    double p[2] = {1, 1.5};
    const double q[2] = {0, 0};
    int status = 0;
    h702_(p, q, box702, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[1], 1.5);

    /* h703_ with p.x within TOL(1) of xlo, inside or outside: snapped, status 2. */
    const double box703[4] = {-2, 2, -2, 2};
    // The two values lie 5e-11 either side of the edge, half of TOL(1). The snap changes x alone:
    // y must stay exactly 0.5 rather than slide along the line towards q.
    for (double x : {-2 + 5e-11, -2 - 5e-11}) {
        double r[2] = {x, 0.5};
        h703_(r, q, box703, &status);
        EXPECT_EQ(status, 2) << x;
        EXPECT_EQ(r[0], -2.0) << x;
        EXPECT_EQ(r[1], 0.5) << x;
    }
}

} // namespace
