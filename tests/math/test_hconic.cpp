/* Conics in the plane. Equations, points, parameters, tangent points, points with a tangent
   direction and lines in the conic's frame are checked against the exact rational table
   data/hconic_cases.txt (made by data/gen_hconic.py); the nearest point against brute-force
   sampling of the curve, on a grid of points and at random points of random conics; the normal
   feet against the foot condition derived from the input. */
#include <algorithm>
#include <iterator>
#include <cmath>
#include <string>
#include <vector>

#include <kvmath/acom.h>
#include <kvmath/hconic.h>

#include "math_test_util.h"

namespace {

class HconicTest : public mt::ZarvTest {};

using Row = std::vector<double>;
using mt::describe;

std::vector<Row> rows(const std::string &tag) { return mt::table_rows("hconic_cases.txt", tag); }

void expect2(const double *got, const double *want, const std::string &what, double tol = 1e-12)
{
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(got[i], want[i], tol * (1 + std::fabs(want[i]))) << what << " [" << i << "]";
}

/* A placed conic and its curve, written out here from the definitions. */
struct Conic {
    int type;
    double c[2], a, b, cs, sn;

    void local(const double *p, double *q) const
    {
        const double dx = p[0] - c[0], dy = p[1] - c[1];
        q[0] = dx * cs + dy * sn, q[1] = dy * cs - dx * sn;
    }
    void plane(const double *q, double *p) const
    {
        p[0] = c[0] + q[0] * cs - q[1] * sn, p[1] = c[1] + q[0] * sn + q[1] * cs;
    }
    /* The local point at a sampling parameter: the angle (ellipse) or the local y. */
    void at(double s, double *q) const
    {
        if (type < 3)
            q[0] = a * std::cos(s), q[1] = b * std::sin(s);
        else if (type == 3)
            q[0] = s * s / a, q[1] = s;
        else
            q[0] = a * std::sqrt(1 + s * s / (b * b)), q[1] = s;
    }
    /* The distance from the local point q to the curve (the branch x > 0 of a hyperbola), by
       sampling and a golden-section refinement. */
    double distance(const double *q) const
    {
        double lo, hi;
        if (type < 3)
            lo = 0, hi = 2 * M_PI;
        else
            hi = 3 * (std::fabs(q[1]) + std::sqrt(std::fabs(q[0] * a)) + std::fabs(a) + std::fabs(b) + 1),
            lo = -hi;
        auto d2 = [&](double s) {
            double p[2];
            at(s, p);
            return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]);
        };
        const int n = 2000;
        double best = 1e300, bs = lo;
        for (int i = 0; i <= n; ++i) {
            const double s = lo + (hi - lo) * i / n;
            if (d2(s) < best)
                best = d2(s), bs = s;
        }
        double l = bs - (hi - lo) / n, h = bs + (hi - lo) / n;
        for (int i = 0; i < 100; ++i) {
            const double m1 = l + 0.382 * (h - l), m2 = l + 0.618 * (h - l);
            if (d2(m1) < d2(m2))
                h = m2;
            else
                l = m1;
        }
        return std::sqrt(std::min(best, d2((l + h) / 2)));
    }
    /* The foot condition at a local point of the curve: (q - C) perpendicular to the tangent. */
    double foot_residual(const double *C, const double *q) const
    {
        double t[2];
        if (type < 3)
            t[0] = -C[1] * a / b, t[1] = C[0] * b / a;
        else if (type == 3)
            t[0] = 2 * C[1] / a, t[1] = 1;
        else
            t[0] = C[1] * a * a / (b * b * C[0]), t[1] = 1;
        const double l = std::hypot(t[0], t[1]);
        return ((q[0] - C[0]) * t[0] + (q[1] - C[1]) * t[1]) / l;
    }
    /* The local implicit value (0 on the curve). */
    double value(const double *q) const
    {
        if (type < 3)
            return q[0] * q[0] / (a * a) + q[1] * q[1] / (b * b) - 1;
        if (type == 3)
            return q[1] * q[1] / a - q[0];
        return q[0] * q[0] / (a * a) - q[1] * q[1] / (b * b) - 1;
    }
};

/* ---- frames, equations and parameters -------------------------------------------------------- */

TEST_F(HconicTest, LocalFrames)
{
    const double c[2] = {1, -2}, cs = 0.6, sn = 0.8, p[2] = {4, 2};
    double q[2], back[2];
    h270_(p, c, &cs, &sn, q);
    /* (3, 4) from the centre, rotated by -theta: (3 .6 + 4 .8, 4 .6 - 3 .8) = (5, 0). */
    EXPECT_NEAR(q[0], 5.0, 1e-15);
    EXPECT_NEAR(q[1], 0.0, 1e-15);
    /* h271_ rotates about c by theta; (5, 0) from c goes to (3, 4) from c. */
    const double r5[2] = {c[0] + 5, c[1]};
    h271_(r5, c, &cs, &sn, back);
    EXPECT_NEAR(back[0], p[0], 1e-15);
    EXPECT_NEAR(back[1], p[1], 1e-15);
}

TEST_F(HconicTest, ImplicitEquations)
{
    for (const Row &r : rows("implicit")) {
        ASSERT_EQ(r.size(), 13u);
        const int type = int(r[0]);
        double co[6];
        h260_(&type, &r[1], &r[3], &r[4], &r[5], &r[6], co);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(co[i], r[7 + i], 1e-12 * (1 + std::fabs(r[7 + i]))) << describe(r, 7) << " [" << i << "]";
    }
}

TEST_F(HconicTest, PointsAndParameters)
{
    for (const Row &r : rows("point")) {
        ASSERT_EQ(r.size(), 12u);
        const std::string what = describe(r, 9);
        const int type = int(r[0]);
        double p[2];
        h262_(&type, &r[3], &r[4], &r[7], &r[8], &r[1], &r[5], &r[6], p);
        expect2(p, &r[9], "h262_ " + what);
        /* The parameter back from the point; h264_ takes (sin, cos). */
        const double sc[2] = {r[6], r[5]};
        double t = 99;
        h264_(&type, &r[1], &r[3], &r[4], sc, &r[9], &t);
        EXPECT_NEAR(t, r[11], 1e-12) << "h264_ " << what;
    }
    /* Type 1 leaves t as it was. */
    const int one = 1;
    const double c[2] = {0, 0}, a = 1, sc[2] = {0, 1}, p[2] = {0, 1};
    double t = 42;
    h264_(&one, c, &a, &a, sc, p, &t);
    EXPECT_EQ(t, 42.0);
    /* h614a_: the hyperbola's local y at two parameters. */
    const double ts[2] = {0.3, -1.1}, b = 2.5;
    double y[2];
    h614a_(ts, &b, y);
    EXPECT_DOUBLE_EQ(y[0], b * std::tan(0.3));
    EXPECT_DOUBLE_EQ(y[1], b * std::tan(-1.1));
}

/* ---- tangents -------------------------------------------------------------------------------- */

TEST_F(HconicTest, TangentPointsFromAPoint)
{
    for (const Row &r : rows("tangent")) {
        ASSERT_EQ(r.size(), 14u);
        const std::string what = describe(r, 9);
        const int type = int(r[0]), want = int(r[9]);
        int status = -1;
        double t1[2] = {99, 99}, t2[2] = {99, 99};
        h502_(&type, &r[1], &r[3], &r[4], &r[5], &r[6], &r[7], &status, t1, t2);
        EXPECT_EQ(status, want) << what;
        if (status != want)
            continue;
        if (want >= 2)
            expect2(t1, &r[10], "t1 " + what, 1e-10);
        if (want == 3)
            expect2(t2, &r[12], "t2 " + what, 1e-10);
    }
    /* The unit circle from (2, 0): (0.5, +-0.866...). */
    const int circle = 1;
    const double c[2] = {0, 0}, one = 1, cs = 1, sn = 0, p[2] = {2, 0};
    int status = 0;
    double t1[2], t2[2];
    h502_(&circle, c, &one, &one, &cs, &sn, p, &status, t1, t2);
    EXPECT_EQ(status, 3);
    EXPECT_NEAR(t1[0], 0.5, 1e-15);
    EXPECT_NEAR(std::fabs(t1[1]), std::sqrt(0.75), 1e-15);
    EXPECT_NEAR(t2[1], -t1[1], 1e-15);
}

TEST_F(HconicTest, PointsWithATangentDirection)
{
    for (const Row &r : rows("direction")) {
        ASSERT_EQ(r.size(), 14u);
        const std::string what = describe(r, 9);
        const int type = int(r[0]), want = int(r[9]);
        int status = -1;
        double p1[2] = {99, 99}, p2[2] = {99, 99};
        h503_(&type, &r[1], &r[3], &r[4], &r[5], &r[6], &r[7], &status, p1, p2);
        EXPECT_EQ(status, want) << what;
        if (status != want)
            continue;
        if (want >= 2)
            expect2(p1, &r[10], "p1 " + what, 1e-10);
        if (want == 3)
            expect2(p2, &r[12], "p2 " + what, 1e-10);
        if (want == 1) {
            EXPECT_EQ(p1[0], 99.0) << what;
        }
    }
}

/* ---- lines ----------------------------------------------------------------------------------- */

TEST_F(HconicTest, LinesInTheConicsFrame)
{
    for (const Row &r : rows("line")) {
        const std::string what = describe(r, 7);
        const int type = int(r[0]), want = int(r[7]);
        ASSERT_EQ(r.size(), 8u + 2u * size_t(want));
        int n = -1;
        double s[2] = {99, 99}, t[2] = {99, 99};
        h615_(&r[3], &r[5], &type, &r[1], &n, s, t);
        EXPECT_EQ(n, want) << what;
        if (n != want)
            continue;
        if (n == 2 && s[0] > s[1])
            std::swap(s[0], s[1]), std::swap(t[0], t[1]);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(s[i], r[8 + 2 * i], 1e-9 * (1 + std::fabs(r[8 + 2 * i]))) << what;
            EXPECT_NEAR(t[i], r[9 + 2 * i], 1e-9 * (1 + std::fabs(r[9 + 2 * i]))) << what;
        }
    }
}

/* ---- nearest point and normal feet ----------------------------------------------------------- */

TEST_F(HconicTest, NearestPointOnTheCurve)
{
    const int circle = 1;
    const double c[2] = {0, 0}, one = 1, cs = 1, sn = 0;
    /* p on the circle (implicit value within TOL(1)): p itself, without a search. */
    const double on[2] = {0.6, 0.8};
    double point[2];
    h404_(&circle, c, &one, &one, &cs, &sn, on, point);
    EXPECT_EQ(point[0], 0.6);
    EXPECT_EQ(point[1], 0.8);
    const double p[2] = {2, 0};
    h404_(&circle, c, &one, &one, &cs, &sn, p, point);
    EXPECT_NEAR(point[0], 1.0, 1e-10);
    EXPECT_NEAR(point[1], 0.0, 1e-10);
    /* A point on the conjugate axis of x^2 - y^2 = 1 (local x = 0, between the branches): the
       squared distance 1 + y^2 + (y - 0.5)^2 from (0, 0.5) is least at y = 0.25, and the
       search never divides by the zero x. */
    const int hyperbola = 4;
    const double axis[2] = {0, 0.5};
    int n = 0;
    double feet[10];
    h404_(&hyperbola, c, &one, &one, &cs, &sn, axis, point);
    EXPECT_NEAR(point[0], std::sqrt(1.0625), 1e-9);
    EXPECT_NEAR(point[1], 0.25, 1e-9);
    h405_(&hyperbola, c, &one, &one, &cs, &sn, axis, &n, feet);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(feet[0], std::sqrt(1.0625), 1e-9);
    EXPECT_NEAR(feet[1], 0.25, 1e-9);
}

/* h404_ against the distance to the curve by sampling: over a grid of points in each conic's
   frame (once with coordinates on the axes, once off them), among them the points on the major
   axis of an ellipse inside its evolute (|x| < (a^2 - b^2)/a), where the vertex is a foot but
   the two nearer feet lie off the axis, both in one of the five intervals or behind the vertex
   found at an interval's start; at the cusps of the evolutes and the centres, where the
   intervals' choice is kept only when the distance of the vertex or of the pair of feet beyond
   the cusp shows that no foot is nearer; then at random points of random conics, the first an
   ellipse whose two nearest feet share an interval without a sign change of the foot
   condition. */
TEST_F(HconicTest, NearestPointAgainstSampling)
{
    const Conic shapes[] = {{2, {0, 0}, 2, 1, 1, 0},          {2, {1, -2}, 5, 1, 0.6, 0.8},
                            {3, {-1, 0.5}, 2, 0, 0.6, -0.8},  {3, {0, 0}, 0.5, 0, 1, 0},
                            {4, {0, 0}, 1, 1.5, 1, 0},        {4, {0.5, 1}, 2, 0.5, -0.8, 0.6},
                            {1, {0, 0}, 1.5, 1.5, 1, 0}};
    struct Case {
        Conic k;
        double q[2];
    };
    std::vector<Case> cases;
    const double offsets[2][2] = {{0, 0}, {0.05, 0.03}};
    for (const Conic &k : shapes)
        for (const auto &off : offsets)
            for (int i = -9; i <= 9; ++i)
                for (int j = -9; j <= 9; ++j)
                    cases.push_back({k, {0.45 * i + off[0], 0.45 * j + off[1]}});
    /* The cusps of the evolutes, where three feet merge into one (the ellipse's on both axes,
       the parabola's at a/2, the hyperbola's at (a^2 + b^2)/a), and the centres: exactly on the
       axes of the unturned conics, a rounding off them on the turned ones. */
    for (const Conic &k : shapes) {
        const double a = k.a, b = k.b;
        if (k.type < 3)
            for (double side : {1.0, -1.0})
                cases.insert(cases.end(),
                             {{k, {side * (a * a - b * b) / a, 0}}, {k, {0, side * (b * b - a * a) / b}}});
        else
            cases.push_back({k, {k.type == 3 ? a / 2 : (a * a + b * b) / a, 0}});
        cases.push_back({k, {0, 0}});
    }
    /* The ellipse and point in the plane: p = (-14.0953, -1.3413), 0.325 from the curve. */
    const double angle = 5.80319;
    const Conic two_feet = {2, {1.6871, 12.8169}, 8.9298, 32.9571, std::cos(angle), std::sin(angle)};
    const double p_two_feet[2] = {-14.0953, -1.3413};
    Case first = {two_feet, {0, 0}};
    two_feet.local(p_two_feet, first.q);
    cases.push_back(first);
    mt::Random rnd(404);
    for (int i = 0; i < 400; ++i) {
        const double theta = rnd.uniform(0, 2 * M_PI);
        const double cx = rnd.uniform(-20, 20), cy = rnd.uniform(-20, 20), a = rnd.uniform(0.2, 20),
                     b = rnd.uniform(0.2, 20);
        const Conic k = {2 + i % 3, {cx, cy}, a, b, std::cos(theta), std::sin(theta)};
        const double reach = 2 * std::max(k.a, k.b);
        cases.push_back({k, {rnd.uniform(-reach, reach), rnd.uniform(-reach, reach)}});
    }
    for (const Case &c : cases) {
        const Conic &k = c.k;
        double p[2], point[2], lp[2];
        k.plane(c.q, p);
        h404_(&k.type, k.c, &k.a, &k.b, &k.cs, &k.sn, p, point);
        k.local(point, lp);
        EXPECT_NEAR(k.value(lp), 0.0, 1e-9) << k.type;
        const double got = std::hypot(lp[0] - c.q[0], lp[1] - c.q[1]), want = k.distance(c.q);
        EXPECT_NEAR(got, want, 1e-7 * (1 + want))
            << "type " << k.type << " a " << k.a << " b " << k.b << " q " << c.q[0] << " " << c.q[1];
    }
    double point[2];
    h404_(&two_feet.type, two_feet.c, &two_feet.a, &two_feet.b, &two_feet.cs, &two_feet.sn, p_two_feet, point);
    EXPECT_NEAR(std::hypot(point[0] - p_two_feet[0], point[1] - p_two_feet[1]), 0.3252, 1e-4);
}

/* Every foot h405_ returns is a point of the conic whose normal passes through p. */
TEST_F(HconicTest, NormalFeet)
{
    /* The ellipse a = 2, b = 1 and p = (3, 0): (2, 0), (-2, 0), and (2, 0) again, found at the
       start of the first interval and at the end of the fifth; the duplicate test looks only at
       the last stored foot. */
    const int ellipse = 2;
    const double c[2] = {0, 0}, a = 2, b = 1, cs = 1, sn = 0, p[2] = {3, 0};
    int n = 0;
    double feet[10];
    h405_(&ellipse, c, &a, &b, &cs, &sn, p, &n, feet);
    ASSERT_EQ(n, 3);
    const double want[6] = {2, 0, -2, 0, 2, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(feet[i], want[i], 1e-9) << i;

    const Conic shapes[] = {{2, {1, -2}, 3, 1.5, 0.6, 0.8}, {3, {-1, 0.5}, 2, 0, 0.6, -0.8},
                            {4, {0.5, 1}, 1, 1.5, -0.8, 0.6}};
    mt::Random rnd(9);
    for (const Conic &k : shapes)
        for (int i = 0; i < 40; ++i) {
            double q[2], pp[2];
            rnd.vec(q, 2, -4, 4);
            k.plane(q, pp);
            h405_(&k.type, k.c, &k.a, &k.b, &k.cs, &k.sn, pp, &n, feet);
            EXPECT_GE(n, 1) << k.type << ' ' << q[0] << ' ' << q[1];
            EXPECT_LE(n, 5);
            for (int f = 0; f < n; ++f) {
                double C[2];
                k.local(feet + 2 * f, C);
                EXPECT_NEAR(k.value(C), 0.0, 1e-9) << k.type;
                EXPECT_NEAR(k.foot_residual(C, q), 0.0, 1e-6) << k.type << ' ' << q[0] << ' ' << q[1];
            }
        }
}

TEST_F(HconicTest, NormalFootNearestAReference)
{
    const int ellipse = 2;
    const double c[2] = {0, 0}, a = 2, b = 1, cs = 1, sn = 0;
    /* p = (3, 0, 7): feet (2, 0) and (-2, 0); the one nearer q. */
    const double p[3] = {3, 0, 7}, q_left[2] = {-5, 1}, q_right[2] = {5, 1};
    int status = 0;
    double point[3];
    h512_(&ellipse, c, &a, &b, &cs, &sn, p, q_left, &status, point);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(point[0], -2.0, 1e-9);
    EXPECT_EQ(point[2], 7.0);
    h512_(&ellipse, c, &a, &b, &cs, &sn, p, q_right, &status, point);
    EXPECT_EQ(status, 1);
    EXPECT_NEAR(point[0], 2.0, 1e-9);
    /* p on the conic, q near it: the nearest foot is p, status 3 and p itself (z kept). */
    const double on[3] = {0, 1, -1}, q_near[2] = {0.1, 1.5};
    h512_(&ellipse, c, &a, &b, &cs, &sn, on, q_near, &status, point);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(point[0], 0.0);
    EXPECT_EQ(point[1], 1.0);
    EXPECT_EQ(point[2], -1.0);
    /* No foot found: a point that is not a number gives up every interval (never a loop). */
    const double nan[3] = {std::nan(""), 0, 0};
    h512_(&ellipse, c, &a, &b, &cs, &sn, nan, q_right, &status, point);
    EXPECT_EQ(status, 2);
}

} // namespace
