/* Cubic Hermite segments and curve fitting. The reference segment is the cubic in s that Eigen
   solves from the four Hermite conditions (points and tangents at both ends); inflections and
   plane crossings are found from it independently; the Bezier fit is compared with Eigen's
   least-squares solution of the same fitting problem. */
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <kvmath/hcubic.h>

#include "eigen_reference.h"
#include "math_test_util.h"

namespace {

class HcubicTest : public mt::ZarvTest {};

using Eigen::Matrix4d;
using Eigen::Vector3d;
using Eigen::Vector4d;

/* A Hermite segment and its reference cubic c0 + c1 s + c2 s^2 + c3 s^3 (each ci a VEC3). */
struct Segment {
    double s0, s1;
    Vector3d P0, D0, P1, D1;
    Eigen::Matrix<double, 4, 3> c;

    Segment(double a, double b, const Vector3d &p0, const Vector3d &d0, const Vector3d &p1,
            const Vector3d &d1)
        : s0(a), s1(b), P0(p0), D0(d0), P1(p1), D1(d1)
    {
        Matrix4d A;
        A << 1, a, a * a, a * a * a, 0, 1, 2 * a, 3 * a * a, 1, b, b * b, b * b * b, 0, 1, 2 * b, 3 * b * b;
        Eigen::Matrix<double, 4, 3> rhs;
        rhs.row(0) = p0.transpose();
        rhs.row(1) = d0.transpose();
        rhs.row(2) = p1.transpose();
        rhs.row(3) = d1.transpose();
        c = eref::full_piv_lu_solve(A, rhs);
    }
    Vector3d at(double s) const { return (Vector4d(1, s, s * s, s * s * s).transpose() * c).transpose(); }
    Vector3d d1(double s) const { return (Vector4d(0, 1, 2 * s, 3 * s * s).transpose() * c).transpose(); }
    Vector3d d2(double s) const { return (Vector4d(0, 0, 2, 6 * s).transpose() * c).transpose(); }
};

Vector3d rvec(mt::Random &rnd, double lo = -2, double hi = 2)
{
    return Vector3d(rnd.uniform(lo, hi), rnd.uniform(lo, hi), rnd.uniform(lo, hi));
}

Segment random_segment(mt::Random &rnd)
{
    const double s0 = rnd.uniform(-2, 2), s1 = s0 + rnd.uniform(0.5, 3);
    return Segment(s0, s1, rvec(rnd), rvec(rnd), rvec(rnd), rvec(rnd));
}

void expect_vec(const double *got, const Vector3d &want, const std::string &what, double tol = 1e-10)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want(i), tol * (1 + std::fabs(want(i)))) << what << " [" << i << "]";
}

/* ---- points and derivatives ----------------------------------------------------------------- */

TEST_F(HcubicTest, PointsAndDerivativesMatchTheHermiteCubic)
{
    mt::Random rnd(1);
    for (int k = 0; k < 40; ++k) {
        const Segment g = random_segment(rnd);
        const double s = rnd.uniform(g.s0 - 0.5, g.s1 + 0.5);
        double v[3], c[4];
        h810_(&g.s0, g.P0.data(), g.D0.data(), &g.s1, g.P1.data(), g.D1.data(), &s, v);
        expect_vec(v, g.at(s), "h810_");
        h811_(&g.s0, g.P0.data(), g.D0.data(), &g.s1, g.P1.data(), g.D1.data(), &s, v);
        expect_vec(v, g.d1(s), "h811_");
        h812_(&g.s0, g.P0.data(), g.D0.data(), &g.s1, g.P1.data(), g.D1.data(), &s, v);
        expect_vec(v, g.d2(s), "h812_", 1e-9);
        h815_(&g.s0, &g.s1, &s, c);
        h116_(c, g.P0.data(), g.D0.data(), g.P1.data(), g.D1.data(), v);
        expect_vec(v, g.at(s), "h815_ and h116_");

        /* The (s, L) form with end records {point, tangent}. */
        double e0[6], e1[6];
        for (int i = 0; i < 3; ++i)
            e0[i] = g.P0(i), e0[3 + i] = g.D0(i), e1[i] = g.P1(i), e1[3 + i] = g.D1(i);
        const double local = s - g.s0, L = g.s1 - g.s0;
        h800_(&local, &L, e0, e1, v);
        expect_vec(v, g.at(s), "h800_");
        h801_(&local, &L, e0, e1, v);
        expect_vec(v, g.d1(s), "h801_");
        h802_(&local, &L, e0, e1, v);
        expect_vec(v, g.d2(s), "h802_", 1e-9);
    }
    /* The ends: P0 and D0 at s0, P1 and D1 at s1. */
    const Segment g = random_segment(rnd);
    double v[3];
    h810_(&g.s0, g.P0.data(), g.D0.data(), &g.s1, g.P1.data(), g.D1.data(), &g.s0, v);
    expect_vec(v, g.P0, "at s0", 1e-14);
    h810_(&g.s0, g.P0.data(), g.D0.data(), &g.s1, g.P1.data(), g.D1.data(), &g.s1, v);
    expect_vec(v, g.P1, "at s1", 1e-14);
    h811_(&g.s0, g.P0.data(), g.D0.data(), &g.s1, g.P1.data(), g.D1.data(), &g.s0, v);
    expect_vec(v, g.D0, "tangent at s0", 1e-14);
    /* L = 0: the derivatives are the zero vector. */
    double e[6] = {1, 2, 3, 4, 5, 6};
    const double s = 0.5, zero = 0.0;
    h801_(&s, &zero, e, e, v);
    expect_vec(v, Vector3d::Zero(), "h801_ L = 0", 0);
    h802_(&s, &zero, e, e, v);
    expect_vec(v, Vector3d::Zero(), "h802_ L = 0", 0);
}

TEST_F(HcubicTest, PowerBasisAndItsDerivatives)
{
    mt::Random rnd(2);
    for (int k = 0; k < 30; ++k) {
        const Segment g = random_segment(rnd);
        double a[12], a2[12], first[9], second[6];
        h823_(&g.s0, &g.s1, g.P0.data(), g.P1.data(), g.D0.data(), g.D1.data(), a);
        h822_(&g.s0, &g.s1, g.P0.data(), g.P1.data(), g.D0.data(), g.D1.data(), a2, first, second);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(a2[i], a[i]);
        const double u = rnd.uniform(0, 1), s = g.s0 + u * (g.s1 - g.s0);
        Vector3d p, d1, d2;
        for (int i = 0; i < 3; ++i) {
            p(i) = a[i] + u * (a[3 + i] + u * (a[6 + i] + u * a[9 + i]));
            /* derivatives with respect to s, as polynomials in u */
            d1(i) = first[i] + u * (first[3 + i] + u * first[6 + i]);
            d2(i) = second[i] + u * second[3 + i];
        }
        EXPECT_LT((p - g.at(s)).norm(), 1e-10);
        EXPECT_LT((d1 - g.d1(s)).norm(), 1e-9);
        EXPECT_LT((d2 - g.d2(s)).norm(), 1e-9);
    }
    /* s1 < s0: h = 0, the tangent terms vanish and 1/h is taken as 0. */
    const double s0 = 2, s1 = 1;
    const Vector3d P0(1, 2, 3), P1(2, 2, 5), D0(7, 8, 9), D1(-1, -2, -3);
    double a[12], first[9], second[6];
    h822_(&s0, &s1, P0.data(), P1.data(), D0.data(), D1.data(), a, first, second);
    expect_vec(a, P0, "a0", 0);
    expect_vec(a + 3, Vector3d::Zero(), "a1", 0);
    expect_vec(a + 6, 3 * (P1 - P0), "a2", 0);
    expect_vec(a + 9, -2 * (P1 - P0), "a3", 0);
    expect_vec(first, D0, "first: D0", 0);
    for (int i = 3; i < 9; ++i)
        EXPECT_EQ(first[i], 0.0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(second[i], 0.0);
}

/* ---- inflections and plane crossings -------------------------------------------------------- */

/* Roots in (0, 1) of f, found by sign changes on a fine grid and bisection. */
template <class F>
std::vector<double> grid_roots(F f)
{
    std::vector<double> roots;
    const int n = 4000;
    double prev = f(0.0);
    for (int i = 1; i <= n; ++i) {
        double lo = double(i - 1) / n, hi = double(i) / n, fh = f(hi);
        if ((prev < 0) != (fh < 0)) {
            double flo = prev;
            for (int it = 0; it < 80; ++it) {
                const double m = 0.5 * (lo + hi), fm = f(m);
                if ((fm < 0) == (flo < 0))
                    lo = m, flo = fm;
                else
                    hi = m;
            }
            roots.push_back(0.5 * (lo + hi));
        }
        prev = fh;
    }
    return roots;
}

TEST_F(HcubicTest, InflectionsInTheXYPlaneOfAFrame)
{
    mt::Random rnd(3);
    /* M takes the segment's own plane (x, z) onto its XY plane. */
    const double M[9] = {1, 0, 0, 0, 0, 1, 0, 1, 0};
    int tested = 0;
    for (int k = 0; k < 200 && tested < 40; ++k) {
        const double s0 = rnd.uniform(-1, 1), s1 = s0 + rnd.uniform(0.5, 2);
        auto planar = [&] { return Vector3d(rnd.uniform(-2, 2), rnd.uniform(-5, 5), rnd.uniform(-2, 2)); };
        const Segment g(s0, s1, planar(), planar(), planar(), planar());
        auto w = [&](double u) {
            const double s = s0 + u * (s1 - s0);
            const Vector3d d1 = g.d1(s), d2 = g.d2(s);
            return d1(0) * d2(2) - d1(2) * d2(0);
        };
        const std::vector<double> want = grid_roots(w);
        /* Skip roots too close to an end or to each other for the grid to tell. */
        bool clear = true;
        for (double u : want)
            clear = clear && u > 1e-3 && u < 1 - 1e-3;
        if (want.size() == 2)
            clear = clear && want[1] - want[0] > 1e-3;
        if (!clear)
            continue;
        ++tested;
        double rec[16] = {99, 99, s0, g.P0(0), g.P0(1), g.P0(2), g.D0(0), g.D0(1), g.D0(2),
                          s1, g.P1(0), g.P1(1), g.P1(2), g.D1(0), g.D1(1), g.D1(2)};
        double s[2] = {-99, -99};
        int n = -1;
        h830_(rec, M, s, &n);
        ASSERT_EQ(size_t(n), want.size()) << k;
        std::vector<double> got(s, s + n);
        std::sort(got.begin(), got.end());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(got[i], s0 + want[i] * (s1 - s0), 1e-9);
    }
    EXPECT_GE(tested, 40);

    /* Collinear data: a straight segment has no inflection. */
    const double line[16] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 1, 0};
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double s[2];
    int n = -1;
    h830_(line, I, s, &n);
    EXPECT_EQ(n, 0);
}

TEST_F(HcubicTest, CrossingsWithAPlane)
{
    mt::Random rnd(4);
    int tested = 0, three = 0;
    for (int k = 0; k < 60; ++k) {
        const Segment g = random_segment(rnd);
        const Vector3d N = rvec(rnd).normalized();
        const Vector3d Q = g.at(rnd.uniform(g.s0, g.s1)) + 0.01 * rvec(rnd);
        /* The plane's equation along the segment, as a cubic in u with the discriminant that
           tells its number of real roots. */
        const double h = g.s1 - g.s0;
        auto f = [&](double u) { return N.dot(g.at(g.s0 + u * h) - Q); };
        Vector4d c; /* c0 + c1 u + c2 u^2 + c3 u^3 from four samples */
        Matrix4d V;
        Vector4d y;
        for (int i = 0; i < 4; ++i) {
            const double u = i / 3.0;
            V.row(i) << 1, u, u * u, u * u * u;
            y(i) = f(u);
        }
        c = eref::full_piv_lu_solve(V, y);
        const double a = c(3), b = c(2), cc = c(1), d = c(0);
        const double disc = 18 * a * b * cc * d - 4 * b * b * b * d + b * b * cc * cc -
                            4 * a * cc * cc * cc - 27 * a * a * d * d;
        if (std::fabs(disc) < 1e-6 || std::fabs(a) < 1e-6)
            continue;
        double s[3] = {-99, -99, -99};
        int n = -1;
        h835_(&g.s0, &g.s1, g.P0.data(), g.P1.data(), g.D0.data(), g.D1.data(), Q.data(),
              N.data(), &n, s);
        ASSERT_EQ(n, disc > 0 ? 3 : 1) << k;
        ++tested;
        three += n == 3;
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(N.dot(g.at(s[i]) - Q), 0.0, 1e-8 * (1 + std::fabs(s[i] * s[i] * s[i])));
    }
    EXPECT_GE(tested, 40);
    EXPECT_GT(three, 0);
    /* A segment lying in the plane: n = 999, no parameter written. */
    const double s0 = 0, s1 = 1;
    const Vector3d P0(0, 0, 2), P1(3, 1, 2), D0(1, 5, 0), D1(-1, 2, 0), Q(7, 7, 2), N(0, 0, 3);
    double s[3] = {-99, -99, -99};
    int n = -1;
    h835_(&s0, &s1, P0.data(), P1.data(), D0.data(), D1.data(), Q.data(), N.data(), &n, s);
    EXPECT_EQ(n, 999);
    EXPECT_EQ(s[0], -99);
}

TEST_F(HcubicTest, NearPointTest)
{
    /* A gently bent segment. */
    const Segment g(0, 2, Vector3d(0, 0, 0), Vector3d(1, 0.3, 0), Vector3d(2, 0, 0.5),
                    Vector3d(1, -0.3, 0.2));
    const double r = 0.1;
    mt::Random rnd(5);
    for (int k = 0; k < 30; ++k) {
        const double s = rnd.uniform(0.1, 1.9);
        const Vector3d t = g.d1(s).normalized();
        Vector3d side = t.cross(Vector3d(0, 0, 1));
        if (side.norm() < 0.1)
            side = t.cross(Vector3d(1, 0, 0));
        side.normalize();
        for (double offset : {0.5 * r, 3 * r}) {
            const Vector3d Q = g.at(s) + offset * side;
            /* The true distance from the segment, by dense sampling. */
            double best = 1e300;
            for (int i = 0; i <= 20000; ++i)
                best = std::fmin(best, (g.at(2.0 * i / 20000) - Q).norm());
            if (std::fabs(best - r) < 1e-3)
                continue;
            int status = -1;
            h840_(&g.s0, &g.s1, g.P0.data(), g.P1.data(), g.D0.data(), g.D1.data(), Q.data(), &r,
                  &status);
            EXPECT_EQ(status, best < r ? 1 : 2) << s << " " << offset;
        }
    }
    /* Far away beyond an end. */
    const Vector3d far(10, 10, 10);
    int status = -1;
    h840_(&g.s0, &g.s1, g.P0.data(), g.P1.data(), g.D0.data(), g.D1.data(), far.data(), &r, &status);
    EXPECT_EQ(status, 2);
}

/* ---- tangent magnitudes --------------------------------------------------------------------- */

/* The unit tangent of r(t) = (t, t^2, t^3) and of a helix, for finite differences. */
Vector3d twisted_tangent(double t) { return Vector3d(1, 2 * t, 3 * t * t).normalized(); }

TEST_F(HcubicTest, SecondDerivativeOfTheUnitTangent)
{
    /* h814_'s w is d2/dt2 of a/abs(a) for a curve with derivatives a, b, c. On the helix
       (cos t, sin t, t) that is c/sqrt(2), of length 1/sqrt(2). */
    for (double t : {0.0, 0.7, 2.0}) {
        const Vector3d a(-std::sin(t), std::cos(t), 1), b(-std::cos(t), -std::sin(t), 0),
            c(std::sin(t), -std::cos(t), 0);
        const double s = 2.5;
        double v = -1;
        h814_(a.data(), b.data(), c.data(), &s, &v);
        EXPECT_NEAR(v, 1 + s / std::sqrt(2.0), 1e-12);
    }
    /* On the twisted cubic, against central differences of the unit tangent. */
    for (double t : {-0.5, 0.3, 1.1}) {
        const Vector3d a(1, 2 * t, 3 * t * t), b(0, 2, 6 * t), c(0, 0, 6);
        const double e = 1e-4;
        const Vector3d w = (twisted_tangent(t + e) - 2 * twisted_tangent(t) + twisted_tangent(t - e)) / (e * e);
        const double s = -1.5;
        double v = -1;
        h814_(a.data(), b.data(), c.data(), &s, &v);
        EXPECT_NEAR(v, b.norm() + s * w.norm(), 1e-6);
    }
    /* A null first derivative: L = k = 1. */
    const Vector3d a(0, 0, 0), b(1, 0, 0), c(0, 2, 0);
    const double s = 1;
    double v = -1;
    h814_(a.data(), b.data(), c.data(), &s, &v);
    EXPECT_NEAR(v, 1.0, 1e-14); /* every term of w holds a: w = 0, v = abs(b) */
}

TEST_F(HcubicTest, EndSlopeMagnitudes)
{
    const double a = 2, b = 3;
    const Vector3d T1(1, 0, 0);
    struct Case {
        int k;
        Vector3d T2, want;
    } cases[] = {
        {2, Vector3d(0, 4, 0), Vector3d(0, 4, 0)},                 /* nothing for k <= 2 */
        {3, Vector3d(0, 4, 0), Vector3d(0, 3 * 4 / 2.0, 0)},       /* (3 abs(T2)/b)(b/a) = 3 abs(T2)/a */
        {4, Vector3d(0, 4, 0), Vector3d(0, 2 * 1.5, 0)},           /* d = 0: m = 2 */
        {4, Vector3d(-4, 0, 0), Vector3d(-(3 - 4) * 1.5, 0, 0)},   /* d = -1: m = 3 - 4 */
        {5, Vector3d(-4, 0, 0), Vector3d(-3 * 1.5, 0, 0)},         /* k = 5: no -4 */
        {4, Vector3d(2, 0, 0), Vector3d(1 * 1.5, 0, 0)},           /* d = 1: m = 1 */
    };
    for (const Case &c : cases) {
        Vector3d T2 = c.T2;
        h813_(&c.k, &a, &b, T1.data(), T2.data());
        expect_vec(T2.data(), c.want, "h813_ k = " + std::to_string(c.k), 1e-14);
    }

    const Vector3d P0(0, 0, 0), P1(3, 4, 0);
    const double t0 = 1, t1 = 3, same = 1;
    Vector3d T(0, 0, 7);
    h81304_(P0.data(), P1.data(), &t0, &t1, T.data());
    expect_vec(T.data(), Vector3d(0, 0, 2 * 2.5), "h81304_ perpendicular: m = 2, g = 5/2", 1e-14);
    T = Vector3d(-3, -4, 0);
    h81304_(P0.data(), P1.data(), &t0, &t1, T.data());
    expect_vec(T.data(), (3 - 4) * 2.5 * Vector3d(-0.6, -0.8, 0), "h81304_ backward: m = 3 - 4", 1e-14);
    T = Vector3d(1, 2, 3);
    h81304_(P0.data(), P1.data(), &t0, &same, T.data());
    expect_vec(T.data(), Vector3d(1, 2, 3), "h81304_ equal parameters: untouched", 0);
}

/* ---- derivative estimates ------------------------------------------------------------------- */

TEST_F(HcubicTest, DerivativesFromThreePoints)
{
    mt::Random rnd(6);
    for (int k = 0; k < 30; ++k) {
        const Vector3d A = rvec(rnd), B = rvec(rnd), C = rvec(rnd);
        auto P = [&](double t) { Vector3d v = A + t * B + t * t * C; return v; };
        auto dP = [&](double t) { Vector3d v = B + 2 * t * C; return v; };
        const double t0 = rnd.uniform(-2, 0), t1 = t0 + rnd.uniform(0.2, 2), t2 = t1 + rnd.uniform(0.2, 2);
        const Vector3d P0 = P(t0), P1 = P(t1), P2 = P(t2);
        double d[3];
        for (int which : {0, 1, 2, 3, 7}) {
            h550_(P0.data(), P1.data(), P2.data(), &t0, &t1, &t2, &which, d);
            const double at = which == 2 ? t1 : which == 3 ? t2 : t0;
            expect_vec(d, dP(at), "h550_ exact for quadratics, which " + std::to_string(which), 1e-9);
        }
        /* h553_: the weighted mean of the chord slopes is the quadratic's derivative at t1; the
           ends are extrapolated from it. */
        int which = 2;
        h553_(P0.data(), P1.data(), P2.data(), &t0, &t1, &t2, &which, d);
        expect_vec(d, dP(t1), "h553_ middle", 1e-9);
        which = 3;
        h553_(P0.data(), P1.data(), P2.data(), &t0, &t1, &t2, &which, d);
        expect_vec(d, B + C * (0.5 * t1 + 1.5 * t2), "h553_ end", 1e-9);
        which = 1;
        h553_(P0.data(), P1.data(), P2.data(), &t0, &t1, &t2, &which, d);
        expect_vec(d, B + C * (1.5 * t0 + 0.5 * t1), "h553_ start", 1e-9);
    }
    /* Three points on a line with equal spacing: the direction over the spacing, everywhere. */
    const Vector3d P0(1, 1, 1), P1(3, 2, 1), P2(5, 3, 1);
    const double t0 = 0, t1 = 0.5, t2 = 1;
    for (int which : {1, 2, 3}) {
        double d[3];
        h550_(P0.data(), P1.data(), P2.data(), &t0, &t1, &t2, &which, d);
        expect_vec(d, Vector3d(4, 2, 0), "h550_ line", 1e-14);
        h553_(P0.data(), P1.data(), P2.data(), &t0, &t1, &t2, &which, d);
        expect_vec(d, Vector3d(4, 2, 0), "h553_ line", 1e-14);
    }
    /* Two parameters within TOL(1): zero. */
    const double close = 1e-11;
    int which = 2;
    double d[3] = {9, 9, 9};
    h550_(P0.data(), P1.data(), P2.data(), &t0, &close, &t2, &which, d);
    expect_vec(d, Vector3d::Zero(), "h550_ guard", 0);
}

TEST_F(HcubicTest, MissingTangentOfACubicSpline)
{
    mt::Random rnd(7);
    for (int k = 0; k < 30; ++k) {
        /* One cubic through all three points is C2 at P1: its derivatives satisfy the
           condition, so any one of them is recovered from the other two. */
        const Vector3d A = rvec(rnd), B = rvec(rnd), C = rvec(rnd), E = rvec(rnd);
        auto P = [&](double t) { Vector3d v = A + t * (B + t * (C + t * E)); return v; };
        auto dP = [&](double t) { Vector3d v = B + t * (2 * C + 3 * t * E); return v; };
        const double t0 = rnd.uniform(-2, 0), t1 = t0 + rnd.uniform(0.3, 2), t2 = t1 + rnd.uniform(0.3, 2);
        const Vector3d P0 = P(t0), P1 = P(t1), P2 = P(t2), D0 = dP(t0), D1 = dP(t1), D2 = dP(t2);
        double d[3];
        int which = 1;
        h55030_(P0.data(), P1.data(), P2.data(), &t0, &t1, &t2, D1.data(), D2.data(), &which, d);
        expect_vec(d, D0, "D0", 1e-8);
        which = 2;
        h55030_(P0.data(), P1.data(), P2.data(), &t0, &t1, &t2, D0.data(), D2.data(), &which, d);
        expect_vec(d, D1, "D1", 1e-8);
        which = 3;
        h55030_(P0.data(), P1.data(), P2.data(), &t0, &t1, &t2, D0.data(), D1.data(), &which, d);
        expect_vec(d, D2, "D2", 1e-8);
        /* which outside 1..3 writes nothing */
        for (int other : {0, 4, -1}) {
            double untouched[3] = {9, 9, 9};
            h55030_(P0.data(), P1.data(), P2.data(), &t0, &t1, &t2, D0.data(), D1.data(), &other,
                    untouched);
            expect_vec(untouched, Vector3d(9, 9, 9), "which " + std::to_string(other), 0);
        }
    }
}

/* ---- Bezier fit ----------------------------------------------------------------------------- */

double bernstein(int i, double t)
{
    const double c[4] = {1, 3, 3, 1};
    return c[i] * std::pow(t, i) * std::pow(1 - t, 3 - i);
}

TEST_F(HcubicTest, BezierFitAgainstLeastSquares)
{
    mt::Random rnd(8);
    for (int k = 0; k < 30; ++k) {
        double P[27];
        rnd.vec(P, 27, -3, 3);
        const Vector3d T0 = rvec(rnd), T1 = rvec(rnd);
        double Q0[3], Q1[3], Q2[3], Q3[3];
        h7092_(P, T0.data(), T1.data(), Q0, Q1, Q2, Q3);
        /* Unknowns x = lambda/3, y = mu/3: B(t) = P0 (B0 + B1) + P8 (B2 + B3) + x B1 T0 - y B2 T1. */
        Eigen::Matrix<double, 27, 2> A;
        Eigen::Matrix<double, 27, 1> rhs;
        const Vector3d p0(P[0], P[1], P[2]), p8(P[24], P[25], P[26]);
        for (int i = 0; i < 9; ++i) {
            const double t = i / 8.0;
            const Vector3d base = p0 * (bernstein(0, t) + bernstein(1, t)) + p8 * (bernstein(2, t) + bernstein(3, t));
            for (int j = 0; j < 3; ++j) {
                A(3 * i + j, 0) = bernstein(1, t) * T0(j);
                A(3 * i + j, 1) = -bernstein(2, t) * T1(j);
                rhs(3 * i + j) = P[3 * i + j] - base(j);
            }
        }
        const Eigen::Vector2d xy = eref::col_piv_qr_solve(A, rhs);
        expect_vec(Q0, p0, "Q0", 0);
        expect_vec(Q3, p8, "Q3", 0);
        expect_vec(Q1, p0 + xy(0) * T0, "Q1", 1e-9);
        expect_vec(Q2, p8 - xy(1) * T1, "Q2", 1e-9);
    }
    /* Points sampled from a cubic Bezier with its end tangent directions: its inner control
       points come back. */
    for (int k = 0; k < 10; ++k) {
        const Vector3d B[4] = {rvec(rnd), rvec(rnd), rvec(rnd), rvec(rnd)};
        double P[27];
        for (int i = 0; i < 9; ++i) {
            const double t = i / 8.0;
            Vector3d x = Vector3d::Zero();
            for (int j = 0; j < 4; ++j)
                x += bernstein(j, t) * B[j];
            for (int j = 0; j < 3; ++j)
                P[3 * i + j] = x(j);
        }
        const Vector3d T0 = rnd.uniform(0.2, 3) * (B[1] - B[0]), T1 = rnd.uniform(0.2, 3) * (B[3] - B[2]);
        double Q0[3], Q1[3], Q2[3], Q3[3];
        h7092_(P, T0.data(), T1.data(), Q0, Q1, Q2, Q3);
        expect_vec(Q1, B[1], "inner control point 1", 1e-9);
        expect_vec(Q2, B[2], "inner control point 2", 1e-9);
    }
    /* Singular normal equations (a null tangent direction): the tangents have no length. */
    double P[27];
    rnd.vec(P, 27);
    const double zero[3] = {0, 0, 0}, T1[3] = {1, 0, 0};
    double Q0[3], Q1[3], Q2[3], Q3[3];
    h7092_(P, zero, T1, Q0, Q1, Q2, Q3);
    expect_vec(Q1, Vector3d(P[0], P[1], P[2]), "Q1 = P0", 0);
    expect_vec(Q2, Vector3d(P[24], P[25], P[26]), "Q2 = P8", 0);
}

} // namespace
