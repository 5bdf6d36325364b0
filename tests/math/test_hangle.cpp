/* Angles between directions, angles into arcs, projections, and the real roots of polynomials up
   to degree four: known cases in the order each method gives its roots, and values as sets
   against Eigen's polynomial solver. */
#include <Eigen/Dense>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include <kvmath/hangle.h>
#include <kvmath/hbase.h>
#include <kvmath/hroots.h>
#include <torvo/kvfpe.h>

#include "eigen_reference.h"
#include "math_test_util.h"

namespace {

/* The literal constants of the numbered routines. */
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalfPi = 4.71238898038469;
constexpr double kDegrees = 57.29577951308235;

class HangleTest : public mt::ZarvTest {};

class HangleAtLoadTest : public mt::MathTest {};

using Eigen::Vector3d;

double angle_of(double y, double x)
{
    double a;
    h053_(&y, &x, &a);
    return a;
}

/* ---- angles ---------------------------------------------------------------------------------- */

TEST_F(HangleTest, DirectionAngles)
{
    struct Case {
        double y, x, angle;
    } cases[] = {
        {0, 1, 0}, {0, -1, kPi}, {1, 0, kHalfPi}, {-1, 0, kThreeHalfPi},
        {5e-11, -1, kPi},     /* y within TOL(1) of 0 */
        {2, 5e-11, kHalfPi},  /* x within TOL(1) of 0 */
        {0, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(angle_of(c.y, c.x), c.angle) << c.y << " " << c.x;
    mt::Random rnd(2);
    for (int i = 0; i < 100; ++i) {
        double y = rnd.uniform(-3, 3), x = rnd.uniform(-3, 3);
        double ref = std::atan2(y, x);
        if (ref < 0)
            ref += kTwoPi;
        EXPECT_NEAR(angle_of(y, x), ref, 1e-14) << y << " " << x;
    }
    /* h053a_: the half-plane form. */
    struct Half {
        double y, x, angle;
    } halves[] = {{0, -1, 0}, {1, 0, kHalfPi}, {-1, 0, -kHalfPi}, {1, -1, -std::atan(1.0)},
                  {-2, -2, std::atan(1.0)}, {5e-11, -3, 0}};
    for (const Half &h : halves) {
        double a;
        h053a_(&h.y, &h.x, &a);
        EXPECT_EQ(a, h.angle) << h.y << " " << h.x;
    }
    /* h055_: arccos, the ends given. */
    struct Cos {
        double c, angle;
    } cosines[] = {{1.5, 0}, {1, 0}, {0, kHalfPi}, {-1, kPi}, {-7, kPi}};
    for (const Cos &c : cosines) {
        double a;
        h055_(&c.c, &a);
        EXPECT_EQ(a, c.angle) << c.c;
    }
    for (int i = 0; i < 100; ++i) {
        double c = rnd.uniform(-0.999, 0.999), a;
        h055_(&c, &a);
        EXPECT_NEAR(a, std::acos(c), 1e-14) << c;
    }
}

TEST_F(HangleTest, AngleBetweenDirectionsInDegrees)
{
    const int three_d = 1, two_d = 2;
    struct Case {
        double u[3], v[3];
        double d3, d2;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 90, 90},
        {{1, 0, 0}, {2, 0, 0}, 0, 0},
        {{1, 0, 0}, {-1, 0, 0}, 180, 0},   /* 2D reduces into [0, 180): opposite gives 0 */
        {{1, 0, 0}, {1, 1, 0}, 45, 45},
        {{1, 0, 0}, {-1, 1, 0}, 135, 135},
        {{0, 3, 0}, {0, -2, 0}, 180, 0},
        {{0, 0, 0}, {1, 0, 0}, 90, 0},      /* null vector: unit 0 in 3D, c = 1 in 2D */
    };
    for (const Case &c : cases) {
        double d;
        h058_(c.u, c.v, &three_d, &d);
        EXPECT_NEAR(d, c.d3, 1e-12) << c.u[0] << " " << c.u[1] << " / " << c.v[0] << " " << c.v[1];
        h058_(c.u, c.v, &two_d, &d);
        EXPECT_NEAR(d, c.d2, 1e-12) << c.u[0] << " " << c.u[1] << " / " << c.v[0] << " " << c.v[1];
    }
    /* The 2D form reads x and y only. */
    const double u[3] = {1, 0, 5}, v[3] = {0, 1, -5};
    double d;
    h058_(u, v, &two_d, &d);
    EXPECT_NEAR(d, 90.0, 1e-12);
    mt::Random rnd(4);
    for (int i = 0; i < 100; ++i) {
        double a[3], b[3];
        rnd.vec(a, 3), rnd.vec(b, 3);
        h058_(a, b, &three_d, &d);
        Vector3d ea(a), eb(b);
        double cosine = std::clamp(ea.normalized().dot(eb.normalized()), -1.0, 1.0);
        double ref = std::acos(cosine) * kDegrees;
        EXPECT_NEAR(d, ref, 1e-9) << i;
        h058_(a, b, &two_d, &d);
        double c2 = (a[0] * b[0] + a[1] * b[1]) / (std::hypot(a[0], a[1]) * std::hypot(b[0], b[1]));
        double ref2 = std::acos(std::clamp(c2, -1.0, 1.0)) * kDegrees;
        EXPECT_NEAR(d, ref2 >= 180.0 - 1e-9 ? 0.0 : ref2, 1e-9) << i;
    }
}

TEST_F(HangleTest, OrientedAnglesAndRotation)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 2, 0}, z[3] = {0, 0, 1}, minus_z[3] = {0, 0, -1};
    const double null[3] = {0, 0, 0};
    double a;
    h060_(x, y, z, &a);
    EXPECT_NEAR(a, kHalfPi, 1e-15);
    h060_(x, y, minus_z, &a);
    EXPECT_NEAR(a, kThreeHalfPi, 1e-15);
    h060_(null, y, z, &a);
    EXPECT_EQ(a, 0.0);
    /* 2D vectors are measured about (0, 0, -1): counter-clockwise seen from below. */
    const double x2[2] = {1, 0}, y2[2] = {0, 1};
    h0602_(x2, y2, &a);
    EXPECT_NEAR(a, kThreeHalfPi, 1e-15);
    h0602_(y2, x2, &a);
    EXPECT_NEAR(a, kHalfPi, 1e-15);

    const double minus_x[3] = {-3, 0, 0};
    h061_(x, y, &a);
    EXPECT_NEAR(a, kHalfPi, 1e-15);
    h061_(x, x, &a);
    EXPECT_EQ(a, 0.0);
    h061_(x, minus_x, &a);
    EXPECT_EQ(a, kPi);
    mt::Random rnd(8);
    for (int i = 0; i < 100; ++i) {
        double u[3], v[3], r[3];
        rnd.vec(u, 3), rnd.vec(v, 3), rnd.vec(r, 3);
        Vector3d eu(u), ev(v), er(r);
        double between = std::acos(std::clamp(eu.normalized().dot(ev.normalized()), -1.0, 1.0));
        h061_(u, v, &a);
        EXPECT_NEAR(a, between, 1e-9) << i;
        h060_(u, v, r, &a);
        double ref = eu.cross(ev).dot(er) >= 0 ? between : kTwoPi - between;
        EXPECT_NEAR(a, ref, 1e-9) << i;
    }

    /* h059_ rotates the pair in place. */
    double px = 1.0, py = 0.0;
    const double s = 0.5, c = 0.8660254037844386;
    h059_(&px, &py, &s, &c);
    EXPECT_EQ(px, c);
    EXPECT_EQ(py, -s);
}

TEST_F(HangleTest, AngleIntoArc)
{
    const double arc[2] = {0.0, kHalfPi};
    struct Case {
        double angle, expected;
    } cases[] = {
        {kTwoPi + 0.5, 0.5},
        {-kTwoPi + 0.5, 0.5},
        {0.25, 0.25},
        {kPi, kPi},                 /* outside the arc, in the half turn after its middle */
        {3 * kPi, kPi},             /* found in the second window */
        {-kHalfPi, -kHalfPi},       /* in the half turn before the middle */
        {-10.0, -10.0 + 2 * kTwoPi},
    };
    for (const Case &c : cases) {
        double a = c.angle;
        h040_(arc, &a);
        EXPECT_NEAR(a, c.expected, 1e-14) << c.angle;
    }
}

TEST_F(HangleTest, NullVectorTestAndProjections)
{
    const double small[3] = {0, 5e-11, -5e-11}, big[3] = {0, 0, 2e-10};
    EXPECT_EQ(h041_(small), 1);
    EXPECT_EQ(h041_(big), 0);

    mt::Random rnd(6);
    for (int i = 0; i < 100; ++i) {
        double u[3], v[3], w[3], s, st[2];
        rnd.vec(u, 3), rnd.vec(v, 3), rnd.vec(w, 3);
        Vector3d eu(u), ev(v), ew(w);
        h01901_(u, v, &s);
        EXPECT_NEAR(s, eu.dot(ev) / eu.squaredNorm(), 1e-12);
        double perp[3];
        h01905_(u, v, perp);
        Vector3d ref = ev - ev.dot(eu.normalized()) * eu.normalized();
        EXPECT_TRUE(Vector3d(perp).isApprox(ref, 1e-12));
        h019_(u, v, w, st);
        Eigen::Matrix<double, 3, 2> m;
        m.col(0) = eu, m.col(1) = ev;
        Eigen::Vector2d ls = eref::col_piv_qr_solve(m, ew);
        EXPECT_NEAR(st[0], ls[0], 1e-9) << i;
        EXPECT_NEAR(st[1], ls[1], 1e-9) << i;
    }
    const double null[3] = {0, 0, 0}, u[3] = {2, 0, 0}, u2[3] = {4, 0, 0}, v[3] = {0, 0, 3};
    const double w[3] = {6, 1, 9};
    double s = 7.0, st[2] = {7, 7};
    h01901_(null, v, &s);
    EXPECT_EQ(s, 0.0);
    double perp[3];
    h01905_(null, w, perp); /* no direction: v itself */
    EXPECT_EQ(perp[0], 6.0);
    EXPECT_EQ(perp[2], 9.0);
    h019_(u, u2, w, st); /* parallel: the projection on u alone */
    EXPECT_EQ(st[0], 3.0);
    EXPECT_EQ(st[1], 0.0);
    h019_(null, v, w, st); /* u null: on v alone */
    EXPECT_EQ(st[0], 0.0);
    EXPECT_EQ(st[1], 3.0);
    h019_(null, null, w, st);
    EXPECT_EQ(st[0], 0.0);
    EXPECT_EQ(st[1], 0.0);
    h019_(u, v, null, st);
    EXPECT_EQ(st[0], 0.0);
    EXPECT_EQ(st[1], 0.0);

    double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    const int two = 2, none = 0;
    h022_(&two, a, b);
    EXPECT_EQ(a[0], 4.0);
    EXPECT_EQ(a[1], 5.0);
    EXPECT_EQ(a[2], 3.0);
    EXPECT_EQ(b[0], 1.0);
    EXPECT_EQ(b[2], 6.0);
    h022_(&none, a, b);
    EXPECT_EQ(a[0], 4.0);
}

TEST_F(HangleAtLoadTest, NullVectorTestIsExactAtLoad)
{
    const double zero[3] = {0, 0, 0}, tiny[3] = {0, 0, 1e-300};
    EXPECT_EQ(h041_(zero), 1);
    EXPECT_EQ(h041_(tiny), 0);
    EXPECT_EQ(angle_of(-1, 0), kThreeHalfPi);
    EXPECT_EQ(angle_of(0, -1), kPi);
}

/* ---- roots ----------------------------------------------------------------------------------- */

std::vector<double> roots_of(void (*solve)(const double *, int *, double *), std::vector<double> c)
{
    double r[4] = {99, 99, 99, 99};
    int n = -1;
    solve(c.data(), &n, r);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, int(c.size()) - 1);
    return std::vector<double>(r, r + std::max(n, 0));
}

/* Eigen's real roots of the polynomial (coefficients ascending). */
std::vector<double> eigen_real_roots(const std::vector<double> &c)
{
    return eref::polynomial_real_roots(c, 1e-6);
}

void expect_roots(const std::vector<double> &got, const std::vector<double> &expected, double tol,
                  const char *what)
{
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], tol) << what << " root " << i;
}

/* The polynomial k (x - r1) (x - r2) ... with ascending coefficients, computed in double: exact
   where the roots and k are binary fractions of few enough digits. */
std::vector<double> from_roots(double k, const std::vector<double> &roots)
{
    std::vector<double> p = {k};
    for (double x : roots) { /* p *= (x_ - x) */
        std::vector<double> q(p.size() + 1, 0.0);
        for (size_t i = 0; i < p.size(); ++i)
            q[i] -= x * p[i], q[i + 1] += p[i];
        p = q;
    }
    return p;
}

/* got, as a set, against the roots of k prod (x - r) whose coefficients are c: each simple root
   within what the rounding of the coefficients alone moves it by (8 units of sum |c_i| |r|^i over
   |p'(r)|, p'(r) = k prod (r - other roots)) or 4 units of r, a repeated root (coefficients that
   hold it exactly) within 1e-12 |r|. */
void expect_designed_roots(std::vector<double> got, std::vector<double> roots, double k,
                           const std::vector<double> &c, const std::string &what)
{
    std::sort(got.begin(), got.end());
    std::sort(roots.begin(), roots.end());
    ASSERT_EQ(got.size(), roots.size()) << what;
    for (size_t j = 0; j < roots.size(); ++j) {
        const double r = roots[j];
        double slope = k, size = 0.0;
        for (size_t i = 0; i < roots.size(); ++i)
            if (i != j)
                slope *= r - roots[i];
        for (size_t i = 0; i < c.size(); ++i)
            size += std::fabs(c[i]) * std::pow(std::fabs(r), double(i));
        const double tol = slope == 0.0 ? 1e-12 * std::max(1.0, std::fabs(r))
                                        : std::max(8 * DBL_EPSILON * size / std::fabs(slope),
                                                   4 * DBL_EPSILON * std::fabs(r));
        EXPECT_NEAR(got[j], r, tol) << what << ", root " << r;
    }
}

void expect_same_set(std::vector<double> got, std::vector<double> ref, double tol, int i)
{
    std::sort(got.begin(), got.end());
    std::sort(ref.begin(), ref.end());
    ASSERT_EQ(got.size(), ref.size()) << "case " << i;
    for (size_t k = 0; k < got.size(); ++k)
        EXPECT_NEAR(got[k], ref[k], tol * std::max(1.0, std::fabs(ref[k]))) << "case " << i;
}

TEST_F(HangleTest, QuadraticsInTheirOrder)
{
    struct Case {
        double a, b, c;
        int n;
        double r1, r2;
    } cases[] = {
        {1, -3, 2, 2, 2, 1},  /* b < 0: (sqrt(D) - b)/2a, then 2c/(sqrt(D) - b) */
        {1, 3, 2, 2, -1, -2}, /* b >= 0: -2c/(sqrt(D) + b), then -(sqrt(D) + b)/2a */
        {1, 2, 1, 2, -1, -1},
        {1, 0, 1, 0, 0, 0},
        {0, 2, -4, 1, 2, 0},
        {0, 0, 5, 0, 0, 0},
        {5e-11, 2, -4, 1, 2, 0}, /* a within TOL(1) of 0 */
    };
    for (const Case &c : cases) {
        double r1 = 99, r2 = 99;
        int n = -1;
        h020_(&c.a, &c.b, &c.c, &r1, &r2, &n);
        EXPECT_EQ(n, c.n) << c.a << " " << c.b << " " << c.c;
        if (n >= 1) {
            EXPECT_NEAR(r1, c.r1, 1e-14);
        }
        if (n == 2) {
            EXPECT_NEAR(r2, c.r2, 1e-14);
        }
    }
    expect_roots(roots_of(h032_, {2, -3, 1}), {2, 1}, 1e-14, "h032_ 2 - 3x + x^2");
    /* b >= 0: -q/2 first. */
    expect_roots(roots_of(h032_, {2, 3, 1}), {-2, -1}, 1e-14, "h032_ 2 + 3x + x^2");
    expect_roots(roots_of(h032_, {1, 2, 1}), {-1, -1}, 1e-14, "h032_ (1 + x)^2");
    expect_roots(roots_of(h032_, {1, 0, 1}), {}, 0, "h032_ 1 + x^2");
    expect_roots(roots_of(h032_, {-4, 2, 0}), {2}, 1e-14, "h032_ linear");
    expect_roots(roots_of(h032_, {3, 0, 0}), {}, 0, "h032_ constant");
}

TEST_F(HangleTest, CubicsInTheirOrder)
{
    expect_roots(roots_of(h033a_, {-6, 11, -6, 1}), {3, 1, 2}, 1e-12, "h033a_ (x-1)(x-2)(x-3)");
    expect_roots(roots_of(h033a_, {4, 6, 3, 1}), {-1}, 1e-12, "h033a_ x^3 + 3x^2 + 6x + 4");
    /* D = 0 exactly: 2u - s, then the double root twice. */
    expect_roots(roots_of(h033a_, {2, -3, 0, 1}), {-2, 1, 1}, 1e-12, "h033a_ (x-1)^2 (x+2)");
    expect_roots(roots_of(h033a_, {-8, 12, -6, 1}), {2, 2, 2}, 1e-12, "h033a_ (x-2)^3");
    expect_roots(roots_of(h033a_, {-2, 0, 0, 2}), {1}, 1e-12, "h033a_ 2x^3 - 2");
    /* A double root moved by 1e-12 either way is far beyond the rounding of the coefficients:
       one real root (D > 0) or three (D < 0), never the double root. */
    std::vector<double> one = roots_of(h033a_, {2 + 1e-12, -3, 0, 1});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], -2.0, 1e-9);
    std::vector<double> three = roots_of(h033a_, {2 - 1e-12, -3, 0, 1});
    ASSERT_EQ(three.size(), 3u);
    EXPECT_NEAR(three[0], 1.0, 1e-5); /* 2 Re w - s first, w near the cube root of -1 */
    EXPECT_NEAR(three[1], -2.0, 1e-9);
    EXPECT_NEAR(three[2], 1.0, 1e-5);
    EXPECT_NE(three[0], three[2]);
    /* h033_: the lower-degree and zero-root branches. */
    expect_roots(roots_of(h033_, {2, -3, 1, 5e-11}), {2, 1}, 1e-9, "h033_ quadratic");
    expect_roots(roots_of(h033_, {0, -1, 0, 1}), {-1, 1, 0}, 1e-14, "h033_ x^3 - x");
    expect_roots(roots_of(h033_, {0, 1, 0, 1}), {0}, 0, "h033_ x^3 + x");
    expect_roots(roots_of(h033_, {-6, 11, -6, 1}), {3, 1, 2}, 1e-12, "h033_ Cardano");

    /* A double root at any size: k (x - t)^2 (x - r) with t and r scaled by s. Its discriminant
       comes out a few roundings off 0 either way, and it is never lost: n = 3 at every scale.
       Where the coefficients hold the double root exactly (whole t, r and k), the roots are those
       of (x - 1)^2 (x - 3): the simple root, then the double root twice. Where they are rounded,
       the cubic they hold has two roots some 1e-8 t apart or a complex pair that close, and the
       pair is returned within what that rounding can move a double root (sqrt of a few
       roundings of sum |c_i| |t|^i over |c3 (t - r)|), as one double root or two roots. */
    struct DoubleRoot {
        double twice, simple, k;
    } const doubles[] = {
        {1, 5, 1},     /* (x - 1)^2 (x - 5): D just above 0 lost the double root */
        {1, 3, 1},     /* D just below 0 split the double root 3e-8 wide */
        {0.7, -3.9, 1}, {-4.2, 1.3, 1}, {2.5, 0.3, 1}, {-0.6, -2.2, 1},
        {1, 5, 0.05},  {-4.2, 1.3, 1e6}, /* k c0 stays above TOL(1), which would make 0 a root */
    };
    for (const DoubleRoot &d : doubles)
        for (double scale : {1e-3, 1e-1, 1.0, 1e1, 1e3}) {
            const double t = d.twice * scale, r = d.simple * scale;
            const std::vector<double> c = {-d.k * t * t * r, d.k * (t * t + 2 * t * r), -d.k * (2 * t + r),
                                           d.k};
            const std::vector<double> got = roots_of(h033_, c);
            const std::string what = "(x - " + std::to_string(t) + ")^2 (x - " + std::to_string(r) + ")";
            EXPECT_EQ(got.size(), 3u) << what;
            if (got.size() != 3u)
                continue;
            if (t == std::round(t) && r == std::round(r) && d.k == std::round(d.k)) {
                EXPECT_NEAR(got[0], r, 1e-12 * scale) << what;
                EXPECT_NEAR(got[1], t, 1e-12 * scale) << what;
                EXPECT_EQ(got[1], got[2]) << what;
                continue;
            }
            double size = 0.0;
            for (size_t i = 0; i < 4; ++i)
                size += std::fabs(c[i]) * std::pow(std::fabs(t), double(i));
            const double moved = std::sqrt(8 * DBL_EPSILON * size / std::fabs(c[3] * (t - r)));
            std::vector<double> sorted = got;
            std::sort(sorted.begin(), sorted.end(),
                      [&](double x, double y) { return std::fabs(x - t) < std::fabs(y - t); });
            EXPECT_NEAR(sorted[0], t, moved) << what;
            EXPECT_NEAR(sorted[1], t, moved) << what;
            EXPECT_NEAR(sorted[2], r, 1e-12 * scale) << what;
        }

    /* Two distinct roots closer than a discriminant's rounding can tell, but resolved by the
       formula, stay apart: (x - 1)(x - 1 - 1e-7)(x - 2) as its decimal coefficients, and
       (x - 1)(x - 1.00001)(x - 1000). Merged they come out at their midpoint, half their
       distance off each; kept apart each lies within a quarter of it. */
    struct ClosePair {
        std::vector<double> c;
        double low, high, other;
        const char *what;
    } const pairs[] = {
        {{-2.0000002, 5.0000003, -4.0000001, 1}, 1, 1 + 1e-7, 2, "(x - 1)(x - 1 - 1e-7)(x - 2)"},
        {{-1000.01, 2001.01001, -1002.00001, 1}, 1, 1.00001, 1000,
         "(x - 1)(x - 1.00001)(x - 1000)"},
    };
    for (const ClosePair &p : pairs) {
        std::vector<double> got = roots_of(h033a_, p.c);
        ASSERT_EQ(got.size(), 3u) << p.what;
        std::sort(got.begin(), got.end());
        const double quarter = (p.high - p.low) / 4;
        EXPECT_NEAR(got[0], p.low, quarter) << p.what;
        EXPECT_NEAR(got[1], p.high, quarter) << p.what;
        EXPECT_NEAR(got[2], p.other, 1e-12 * p.other) << p.what;
    }
    /* ... and as accurate as the coefficients as stored allow: (x - 1)(x - 1.00001)(x - 1000) as
       its decimal coefficients has the roots 1.0000000000113801, 1.0000099999886199 and
       999.99999999999997 (mpmath's polyroots at 60 digits on the stored doubles); rounding the
       coefficients alone moves the pair by 8.9e-11 (sum |c_i| eps / |p'(1)|). The formula had them
       2.1e-7 off, 2,300 times that. */
    for (auto solve : {h033_, h033a_}) {
        std::vector<double> got =
            roots_of(solve, {-1000.0100000000001, 2001.01001, -1002.00001, 1});
        ASSERT_EQ(got.size(), 3u);
        std::sort(got.begin(), got.end());
        EXPECT_NEAR(got[0], 1.0000000000113801, 4 * 8.9e-11);
        EXPECT_NEAR(got[1], 1.0000099999886199, 4 * 8.9e-11);
        EXPECT_NEAR(got[2], 999.99999999999997, 1e-12 * 1000);
    }
    /* Close pairs beside a far root whose coefficients hold them exactly (binary fractions), as
       k (x - t)(x - t - 2^-j)(x - far): neither merged nor moved farther than the rounding of the
       coefficients moves them. (-5, -5 + 2^-20, -1929) with k = 0.5 was merged at
       -4.999999523163069. */
    struct Beside {
        double k, t;
        int j;
        double far;
    } const besides[] = {
        {0.5, -5, 20, -1929}, {1, 1, 17, 1024}, {1, 3, 12, -640}, {2, -11, 15, 1500},
        {1, 0.5, 10, 100},    {1, 7, 20, 2000}, {0.5, -20, 18, 777},
    };
    for (const Beside &b : besides) {
        const std::vector<double> roots = {b.t, b.t + std::ldexp(1.0, -b.j), b.far};
        const std::vector<double> c = from_roots(b.k, roots);
        const std::string what = "(x - " + std::to_string(b.t) + ")(x - " + std::to_string(b.t) +
                                 " - 2^-" + std::to_string(b.j) + ")(x - " +
                                 std::to_string(b.far) + ")";
        expect_designed_roots(roots_of(h033a_, c), roots, b.k, c, what + " h033a_");
        expect_designed_roots(roots_of(h033_, c), roots, b.k, c, what + " h033_");
    }

    mt::Random rnd(21);
    for (int i = 0; i < 300; ++i) {
        std::vector<double> c = {rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5),
                                 rnd.uniform(0.5, 3) * (i % 2 ? 1 : -1)};
        expect_same_set(roots_of(h033_, c), eigen_real_roots(c), 1e-7, i);
    }
    /* Cubics with three real roots, built from them. */
    for (int i = 0; i < 200; ++i) {
        double r[3] = {rnd.uniform(-4, -1.5), rnd.uniform(-1, 1), rnd.uniform(1.5, 4)};
        double k = rnd.uniform(0.5, 2);
        std::vector<double> c = {-k * r[0] * r[1] * r[2],
                                 k * (r[0] * r[1] + r[0] * r[2] + r[1] * r[2]),
                                 -k * (r[0] + r[1] + r[2]), k};
        expect_same_set(roots_of(h033_, c), {r[0], r[1], r[2]}, 1e-9, i);
    }
}

/* The two rules for a cubic's discriminant near 0, held against each other: a double root is
   kept (returned twice where the coefficients hold it exactly) and two close roots are kept
   apart where the formula resolves them (each within a quarter of their distance, where their
   midpoint would be half of it off), by h033_ and h016_ alike. (x - t)(x - t - d)(x - r) with
   t and r binary fractions scaled by powers of two, d = 0 or a relative 1e-7 to 1e-5. With r 20
   times t a pair 1e-7 t apart is below what the rounding of the coefficients resolves. */
TEST_F(HangleTest, DoubleRootsAndClosePairsTogether)
{
    struct Row {
        double t, r;
        std::vector<double> apart;
    } const rows[] = {
        {1, 3, {1e-7, 1e-6, 1e-5}},       {-0.625, -2.25, {1e-7, 1e-6, 1e-5}},
        {4.25, 1.25, {1e-7, 1e-6, 1e-5}}, {0.375, -1.5, {1e-7, 1e-6, 1e-5}},
        {1, 20, {1e-6, 1e-5}},
    };
    for (const Row &row : rows)
        for (double scale : {0x1p-10, 1.0, 0x1p6}) {
            std::vector<double> distances = row.apart;
            distances.insert(distances.begin(), 0.0);
            for (double relative : distances) {
                const double t = row.t * scale, u = t + relative * t, r = row.r * scale;
                const double c[4] = {-t * u * r, t * u + (t + u) * r, -(t + u + r), 1};
                const std::string what = "(x - " + std::to_string(t) + ")(x - " +
                                         std::to_string(t) + " (1 + " + std::to_string(relative) +
                                         "))(x - " + std::to_string(r) + ")";
                double x[3];
                int n = 0;
                h033_(c, &n, x);
                double re[3], im[3];
                int kind = 0, degree = 0, nreal = 0;
                h016_(c, re, im, &kind, &degree, &nreal);
                ASSERT_EQ(degree, 3) << what;
                auto check = [&](const char *who, int count, const double *got) {
                    ASSERT_EQ(count, 3) << what << who;
                    std::vector<double> near(got, got + 3);
                    std::sort(near.begin(), near.end(), [&](double a, double b) {
                        return std::fabs(a - t) < std::fabs(b - t);
                    });
                    EXPECT_NEAR(near[2], r, 1e-12 * std::fabs(r)) << what << who;
                    const double low = std::fmin(near[0], near[1]);
                    const double high = std::fmax(near[0], near[1]);
                    if (relative == 0.0) {
                        EXPECT_NEAR(low, t, 1e-7 * std::fabs(t)) << what << who;
                        EXPECT_NEAR(high, t, 1e-7 * std::fabs(t)) << what << who;
                    } else {
                        const double quarter = std::fabs(u - t) / 4;
                        EXPECT_NEAR(low, std::fmin(t, u), quarter) << what << who;
                        EXPECT_NEAR(high, std::fmax(t, u), quarter) << what << who;
                    }
                };
                check(" h033_", n, x);
                check(" h016_", nreal, re);
                if (relative == 0.0) {
                    /* The coefficients hold the double root exactly: Cardano's form of it. */
                    EXPECT_NEAR(x[0], r, 1e-12 * std::fabs(r)) << what;
                    EXPECT_NEAR(x[1], t, 1e-12 * std::fabs(t)) << what;
                    EXPECT_EQ(x[1], x[2]) << what;
                }
            }
        }
}

TEST_F(HangleTest, QuarticsInTheirOrder)
{
    expect_roots(roots_of(h034_, {4, 0, -5, 0, 1}), {-2, 2, -1, 1}, 1e-14, "h034_ x^4 - 5x^2 + 4");
    expect_roots(roots_of(h034_, {1, 0, 0, 0, 1}), {}, 0, "h034_ x^4 + 1");
    expect_roots(roots_of(h034_, {-1, 0, 0, 0, 1}), {-1, 1}, 1e-14, "h034_ x^4 - 1");
    expect_roots(roots_of(h034_, {0, -6, 11, -6, 1}), {3, 1, 2, 0}, 1e-12, "h034_ root 0 appended");
    expect_roots(roots_of(h034_, {-6, 11, -6, 1, 0}), {3, 1, 2}, 1e-12, "h034_ a cubic");

    /* Double roots and a close pair, against the roots each quartic is built from. A double
       root leaves a radicand at 0 with the error of the resolvent's root on it: no complex pair
       (none found) and no split (two roots 1e-5 apart); two roots 1e-6 apart stay apart. Where
       the resolvent has a near double root, its error must neither split a double root into a
       real pair (the last row: 7e-9 off its double root -0.0603 beside a simple root 0.0088
       away) nor move it ((x - 0.37)^2 (x - 0.38)^2: 4.9e-8 off).
       (x - 1.89)^2 (x - 1.71)^2 as its decimal coefficients holds two real pairs instead,
       1.71 -+ 5.2e-7 and 1.89 -+ 5.8e-7 (mpmath's polyroots at 60 digits on the stored doubles),
       which its roots are checked against. */
    struct Built {
        std::vector<double> c, roots;
        bool pair; /* a close pair: within a quarter of its distance; else within 1e-7 */
        const char *what;
    } const built[] = {
        {{10.445177609999998, -23.269679999999997, 19.423799999999996, -7.2, 1},
         {1.7099994767514695, 1.7100005232519227, 1.8899994157553513, 1.8900005842412567}, false,
         "(x - 1.89)^2 (x - 1.71)^2 as decimals"},
        {from_roots(0.7, {6.75, 6.75, 8.1, 8.1}), {6.75, 6.75, 8.1, 8.1}, false,
         "0.7 (x - 6.75)^2 (x - 8.1)^2"},
        {from_roots(1, {18.9, 18.9, 17.1, 17.1}), {17.1, 17.1, 18.9, 18.9}, false,
         "(x - 18.9)^2 (x - 17.1)^2"},
        {from_roots(1, {10.25, 10.25, 10.5, 10.5}), {10.25, 10.25, 10.5, 10.5}, false,
         "(x - 10.25)^2 (x - 10.5)^2"},
        {from_roots(1, {1.5, 1.500001, 0.75, 2.25}), {0.75, 1.5, 1.500001, 2.25}, true,
         "a pair 1e-6 apart"},
        {from_roots(1, {0.37, 0.37, 0.38, 0.38}), {0.37, 0.37, 0.38, 0.38}, false,
         "(x - 0.37)^2 (x - 0.38)^2"},
        {{-0.000235207394043394, -0.012933125947553008, -0.24590993634228825, -1.7766545502776279,
          -3.0293893188443852},
         {-0.41433309851087047, -0.060312465055969378, -0.060312465055969378, -0.051514809062960583},
         false, "a double root at -0.0603 beside simple roots at -0.0515 and -0.414"},
    };
    for (const Built &b : built) {
        std::vector<double> got = roots_of(h034_, b.c);
        EXPECT_EQ(got.size(), 4u) << b.what;
        if (got.size() != 4u)
            continue;
        std::sort(got.begin(), got.end());
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], b.roots[i], b.pair ? 1e-6 / 4 : 1e-7 * std::fabs(b.roots[i]))
                << b.what;
    }

    /* The quartics, built exactly from their roots, by h034_ and h034a_ alike: a double
       root at the centre of two others (a pair whose centre is a root is not a double root
       there), a complex pair whose real part is a root (not real), a pair 2^-12 apart beside far
       roots (the coefficients hold it apart: not merged at 608.0001220703125). */
    struct Exact {
        double k;
        std::vector<double> real;      /* the real roots */
        double centre, imaginary;      /* a complex pair centre -+ i imaginary, where not 0 */
        const char *what;
    } const exact[] = {
        {2, {8.5, 8.5, 7.5, 9.5}, 0, 0, "2 (x - 8.5)^2 (x - 7.5)(x - 9.5)"},
        {2, {-3, -3}, -3, 4, "2 (x + 3)^2 ((x + 3)^2 + 16)"},
        {1, {17, -2}, -2, 2, "(x - 17)(x + 2)((x + 2)^2 + 4)"},
        {7, {608, 608 + 0x1p-12, 11936, 43136}, 0, 0,
         "7 (x - 608)(x - 608 - 2^-12)(x - 11936)(x - 43136)"},
    };
    for (const Exact &e : exact) {
        std::vector<double> c = from_roots(e.k, e.real);
        if (e.imaginary != 0.0) { /* times (x - centre)^2 + imaginary^2 */
            const double q[3] = {e.centre * e.centre + e.imaginary * e.imaginary, -2 * e.centre, 1};
            std::vector<double> p(c.size() + 2, 0.0);
            for (size_t i = 0; i < c.size(); ++i)
                for (int j = 0; j < 3; ++j)
                    p[i + j] += q[j] * c[i];
            c = p;
        }
        ASSERT_EQ(c.size(), 5u);
        /* The complex pair's factor has no real root: its value at each real root is its slope's
           share, so p'(r) is checked through the real roots alone where it is absent. */
        if (e.imaginary == 0.0) {
            const std::string what = e.what;
            expect_designed_roots(roots_of(h034_, c), e.real, e.k, c, what + " h034_");
            expect_designed_roots(roots_of(h034a_, c), e.real, e.k, c, what + " h034a_");
        } else {
            expect_same_set(roots_of(h034_, c), e.real, 1e-12, 0);
            expect_same_set(roots_of(h034a_, c), e.real, 1e-12, 0);
        }
    }
    /* The coefficients as the issue gives them are these products, digit for digit. */
    EXPECT_EQ(from_roots(2, {8.5, 8.5, 7.5, 9.5}),
              std::vector<double>({10295.625, -4879, 865, -68, 2}));
    EXPECT_EQ(from_roots(7, {608, 608 + 0x1p-12, 11936, 43136}),
              std::vector<double>({1332306214335264.0, -4525092359338.25, 4075459679.15625,
                                   -394016.0017089844, 7}));

    /* -3 (x + 8192)^2 (x + 8192 + 2^-6)(x + 8192 - 2^-10), four roots within 0.016 at 8192
       (the coefficients, this product digit for digit): the local model of the quartic
       at a root (p' and p'' both 0 there to their rounding) divided by zero. With faults made to
       raise, none is raised; the roots lie in the cluster, within 1e-6 of the nearest (the
       coefficients' rounding alone would move such a cluster by far more). */
    {
        const std::vector<double> roots = {-8192, -8192, -8192 - 0x1p-6, -8192 + 0x1p-10};
        const std::vector<double> c = from_roots(-3, roots);
        EXPECT_EQ(c, std::vector<double>({-1.3510823041299456e16, -6597078614015.25,
                                          -1207960631.9999542, -98304.0439453125, -3}));
        const int mode = KVFPE_force_note_flag(KVFPE_RAISE);
        double x[4] = {0, 0, 0, 0};
        int n = -1;
        const mt::Raised r = kvtest::raised([&] { h034a_(c.data(), &n, x); });
        KVFPE_force_note_flag(mode);
        EXPECT_EQ(r.code, 0) << r.message;
        EXPECT_EQ(n, 4);
        for (int i = 0; i < std::max(n, 0); ++i) {
            double nearest = INFINITY;
            for (double root : roots)
                nearest = std::fmin(nearest, std::fabs(x[i] - root));
            EXPECT_LE(nearest, 1e-6 * 8192) << x[i];
        }
    }

    mt::Random rnd(34);
    /* General quartics against Eigen. */
    for (int i = 0; i < 300; ++i) {
        std::vector<double> c = {rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5),
                                 rnd.uniform(-5, 5), rnd.uniform(0.5, 3) * (i % 2 ? 1 : -1)};
        expect_same_set(roots_of(h034_, c), eigen_real_roots(c), 1e-6, i);
    }
    /* Four separated real roots, and two real roots with a complex pair, built from them. */
    for (int i = 0; i < 200; ++i) {
        double r[4] = {rnd.uniform(-4, -2.5), rnd.uniform(-2, -0.5), rnd.uniform(0.5, 2),
                       rnd.uniform(2.5, 4)};
        Eigen::VectorXd p(1);
        p << 1.0;
        std::vector<double> expected;
        auto times = [&](double c0, double c1, double c2) { /* p *= c0 + c1 x + c2 x^2 */
            Eigen::VectorXd q = Eigen::VectorXd::Zero(p.size() + 2);
            for (Eigen::Index k = 0; k < p.size(); ++k)
                q[k] += c0 * p[k], q[k + 1] += c1 * p[k], q[k + 2] += c2 * p[k];
            p = q;
        };
        if (i % 2) {
            for (double x : r)
                times(-x, 1, 0), expected.push_back(x);
        } else {
            times(-r[0], 1, 0), times(-r[3], 1, 0);
            expected = {r[0], r[3]};
            double re = rnd.uniform(-2, 2), im = rnd.uniform(0.5, 2);
            times(re * re + im * im, -2 * re, 1);
        }
        std::vector<double> c;
        for (Eigen::Index k = 0; k < 5; ++k)
            c.push_back(p[k]);
        expect_same_set(roots_of(h034_, c), expected, 1e-8, i);
        expect_same_set(roots_of(h034a_, c), expected, 1e-8, i);
    }
}

/* Quartics with a double root at the centre of two other roots, or beside a complex pair about
   it, for several centres m and distances d, built exactly (m and d binary fractions):
   2 (x - m)^2 (x - m + d)(x - m - d) has the roots m - d, m, m, m + d; 2 (x - m)^2 ((x - m)^2 +
   d^2) only m twice; (x - m - 19)(x - m)((x - m)^2 + d^2) only m + 19 and m. The double root's
   centre fits the quartic exactly, which must make neither the pair about it a double root nor
   the complex pair real. */
TEST_F(HangleTest, CentredDoubleRootsAndPairs)
{
    auto times_pair = [](std::vector<double> c, double centre, double imaginary) {
        const double q[3] = {centre * centre + imaginary * imaginary, -2 * centre, 1};
        std::vector<double> p(c.size() + 2, 0.0);
        for (size_t i = 0; i < c.size(); ++i)
            for (int j = 0; j < 3; ++j)
                p[i + j] += q[j] * c[i];
        return p;
    };
    for (double m : {-9.5, -3.0, -0.5, 0.25, 1.0, 4.5, 8.5, 13.0})
        for (double d : {0.5, 1.0, 2.0, 4.0, 7.0}) {
            const std::string at = " m = " + std::to_string(m) + ", d = " + std::to_string(d);
            const std::vector<double> real = from_roots(2, {m, m, m - d, m + d});
            const std::vector<double> complex = times_pair(from_roots(2, {m, m}), m, d);
            const std::vector<double> simple = times_pair(from_roots(1, {m + 19, m}), m, d);
            for (auto solve : {h034_, h034a_}) {
                const std::string who = solve == h034_ ? " h034_" : " h034a_";
                expect_designed_roots(roots_of(solve, real), {m, m, m - d, m + d}, 2, real,
                                      "2 (x - m)^2 (x - m + d)(x - m - d)" + at + who);
                expect_same_set(roots_of(solve, complex), {m, m}, 1e-12, 0);
                expect_same_set(roots_of(solve, simple), {m, m + 19}, 1e-12, 0);
            }
        }
}

/* h034a_ decides its roots by tests relative to the size of the quartic's terms, with no absolute
   tolerance: the quartic whose roots are those of another times 2^k (coefficients c_i 2^(k(4-i)),
   exactly) has exactly those roots times 2^k, in the same order, from 2^-40 to 2^40. Random
   quartics of four real roots, two and a complex pair, a double root beside two, a triple root,
   and a close pair. */
TEST_F(HangleTest, QuarticRootsScaleWithTheirCoefficients)
{
    mt::Random rnd(4096);
    for (int i = 0; i < 200; ++i) {
        const double r1 = rnd.uniform(-4, 4), r2 = rnd.uniform(-4, 4), r3 = rnd.uniform(-4, 4);
        const double k = rnd.uniform(0.5, 3) * (i % 2 ? 1 : -1);
        std::vector<double> roots;
        switch (i % 5) {
        case 0: roots = {r1, r2, r3, rnd.uniform(-4, 4)}; break;
        case 1: roots = {r1, r2}; break;
        case 2: roots = {r1, r1, r2, r3}; break;
        case 3: roots = {r1, r1, r1, r2}; break;
        default: roots = {r1, r1 + 1e-6 * r1, r2, r3}; break;
        }
        std::vector<double> c = from_roots(k, roots);
        if (roots.size() == 2) { /* times (x - r3)^2 + 1 */
            const double q[3] = {r3 * r3 + 1.0, -2.0 * r3, 1.0};
            std::vector<double> p(5, 0.0);
            for (size_t a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    p[a + b] += q[b] * c[a];
            c = p;
        }
        const std::vector<double> base = roots_of(h034a_, c);
        for (int e : {-40, -17, -3, 5, 22, 40}) {
            std::vector<double> scaled(5);
            for (int j = 0; j < 5; ++j)
                scaled[j] = std::ldexp(c[j], e * (4 - j));
            const std::vector<double> got = roots_of(h034a_, scaled);
            ASSERT_EQ(got.size(), base.size()) << "case " << i << ", 2^" << e;
            for (size_t j = 0; j < got.size(); ++j)
                EXPECT_EQ(got[j], std::ldexp(base[j], e)) << "case " << i << ", 2^" << e;
        }
    }
}

/* Ferrari's complex divisions are Smith's; under checking a divisor with both parts within
   TOL(1) of 0 is an internal error. With TOL(1) = 4 even the halving by 2 is one. */
TEST_F(HangleTest, SmithDivisionRefusesANullDivisorUnderChecking)
{
    acom_.TOL[0] = 4.0;
    const double c[5] = {-24, 50, -35, 10, 1};
    double roots[4];
    int n = -1;
    mt::Raised r = kvtest::raised([&] { h034a_(c, &n, roots); });
    if (checking()) {
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        EXPECT_NE(r.message.find("Assertion failed"), std::string::npos) << r.message;
    } else {
        EXPECT_EQ(r.code, 0);
        EXPECT_GE(n, 0);
    }
}

} // namespace
