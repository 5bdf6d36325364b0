/* Circles and arcs: every answer is checked by the property it must have (on the circle, on the
   line, tangent, at the angle given) or against a circle built from known centre, radius and
   angles, and the statuses against the cases the inputs were made for. */
#include <cmath>
#include <initializer_list>
#include <string>

#include <kvmath/acom.h>
#include <kvmath/hcircle.h>

#include "math_test_util.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

class HcircleTest : public mt::ZarvTest {};

double angle_of(double x, double y)
{
    double a = std::atan2(y, x);
    return a < 0 ? a + kTwoPi : a;
}

/* The difference of two angles brought into (-pi, pi]. */
double angle_gap(double a, double b)
{
    double d = std::fmod(a - b, kTwoPi);
    if (d > kPi)
        d -= kTwoPi;
    if (d <= -kPi)
        d += kTwoPi;
    return d;
}

void expect_point(const double *got, double x, double y, const std::string &what, double tol = 1e-12)
{
    EXPECT_NEAR(got[0], x, tol * (1 + std::fabs(x))) << what;
    EXPECT_NEAR(got[1], y, tol * (1 + std::fabs(y))) << what;
}

double dist(const double *p, const double *q) { return std::hypot(p[0] - q[0], p[1] - q[1]); }

/* ---- points, angles, lengths ------------------------------------------------------------------ */

TEST_F(HcircleTest, PointsAnglesAndArcLengths)
{
    mt::Random rnd(1);
    const double c[2] = {1.5, -2};
    for (int k = 0; k < 30; ++k) {
        const double r = rnd.uniform(0.5, 4), a1 = rnd.uniform(0, kTwoPi), a2 = rnd.uniform(0, kTwoPi);
        double p1[2], p2[2];
        h220_(c, &r, &a1, p1);
        h220_(c, &r, &a2, p2);
        expect_point(p1, c[0] + r * std::cos(a1), c[1] + r * std::sin(a1), "h220_");
        double angles[2], degrees[2];
        h224_(p1, p2, c, angles);
        EXPECT_NEAR(angles[0], a1, 1e-10);
        EXPECT_NEAR(angles[1], a2, 1e-10);
        h221_(p1, p2, c, degrees);
        EXPECT_NEAR(degrees[0], a1 * 180 / kPi, 1e-8);
        EXPECT_NEAR(degrees[1], a2 * 180 / kPi, 1e-8);

        /* Counter-clockwise from p1 to p2 (dir 1) and from p2 to p1: together the full turn. */
        double forward, backward;
        const int ccw = 1, other = 2;
        h222_(&ccw, &r, c, p1, p2, &forward);
        h222_(&other, &r, c, p1, p2, &backward);
        double sweep = a2 - a1;
        if (sweep <= 0)
            sweep += kTwoPi;
        EXPECT_NEAR(forward, r * sweep, 1e-9);
        EXPECT_NEAR(forward + backward, kTwoPi * r, 1e-9);
        h222_(&ccw, &r, c, p1, p1, &forward);
        EXPECT_EQ(forward, kTwoPi * r) << "p1 = p2: the full circle";
    }
}

TEST_F(HcircleTest, CircleThroughThreePointsInThePlane)
{
    mt::Random rnd(2);
    for (int k = 0; k < 30; ++k) {
        const double c[2] = {rnd.uniform(-5, 5), rnd.uniform(-5, 5)}, r = rnd.uniform(0.5, 5);
        double p[3][2];
        for (auto &q : p) {
            const double a = rnd.uniform(0, kTwoPi);
            q[0] = c[0] + r * std::cos(a);
            q[1] = c[1] + r * std::sin(a);
        }
        if (dist(p[0], p[1]) < 0.1 || dist(p[0], p[2]) < 0.1 || dist(p[1], p[2]) < 0.1)
            continue;
        double r2 = 0, centre[2];
        h223_(p[0], p[1], p[2], &r2, centre);
        EXPECT_NEAR(r2, r * r, 1e-8 * r * r);
        expect_point(centre, c[0], c[1], "h223_ centre", 1e-8);
    }
    const double a[2] = {0, 0}, b[2] = {1, 1}, c[2] = {3, 3};
    double r2 = 0, centre[2] = {99, 99};
    h223_(a, b, c, &r2, centre);
    EXPECT_EQ(r2, -1.0);
    EXPECT_EQ(centre[0], 99);
}

/* A point of the circle {centre o, radius r, frame rows X, Y} at the angle. */
void circle_point(const double *o, double r, const double *X, const double *Y, double angle, double *p)
{
    for (int i = 0; i < 3; ++i)
        p[i] = o[i] + r * (std::cos(angle) * X[i] + std::sin(angle) * Y[i]);
}

TEST_F(HcircleTest, CircleThroughThreePointsInSpace)
{
    struct Case {
        double p1[3], p2[3], p3[3];
        double sweep, z;
    } cases[] = {
        {{1, 0, 0}, {0.6, 0.8, 0}, {0, 1, 0}, kPi / 2, 1},
        {{1, 0, 0}, {0.6, -0.8, 0}, {0, -1, 0}, kPi / 2, -1},
        /* p2 beyond p3 the short way: the long way round about -Z from the plane's view */
        {{1, 0, 0}, {-0.6, -0.8, 0}, {0, 1, 0}, 3 * kPi / 2, -1},
    };
    for (const Case &c : cases) {
        double M[9], sweep = -1, centre[3], r = -1;
        int status = -1;
        h1000_(c.p1, c.p2, c.p3, M, &sweep, centre, &r, &status);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(sweep, c.sweep, 1e-12);
        EXPECT_NEAR(r, 1.0, 1e-12);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(centre[i], 0.0, 1e-12);
        EXPECT_NEAR(M[0], 1, 1e-12);
        EXPECT_NEAR(M[8], c.z, 1e-12);
        EXPECT_NEAR(M[4], c.z, 1e-12) << "Y = Z x X";
    }

    /* Random circles in space: points at increasing angles a1 < a2 < a3 give the frame's normal
       and the sweep a3 - a1; taken in the order p1, p3 (as the middle point), p2 the long way. */
    mt::Random rnd(3);
    for (int k = 0; k < 30; ++k) {
        double X[3], Y[3], Z[3], o[3];
        mt::Random &g = rnd;
        double u[3] = {g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1)};
        double v[3] = {g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1)};
        const double lu = std::sqrt(mt::dot3(u, u));
        for (int i = 0; i < 3; ++i)
            X[i] = u[i] / lu;
        const double vx = mt::dot3(v, X);
        for (int i = 0; i < 3; ++i)
            v[i] -= vx * X[i];
        const double lv = std::sqrt(mt::dot3(v, v));
        for (int i = 0; i < 3; ++i)
            Y[i] = v[i] / lv;
        Z[0] = X[1] * Y[2] - X[2] * Y[1];
        Z[1] = X[2] * Y[0] - X[0] * Y[2];
        Z[2] = X[0] * Y[1] - X[1] * Y[0];
        g.vec(o, 3, -5, 5);
        const double r = g.uniform(0.5, 3);
        const double a1 = g.uniform(0, 1), a2 = a1 + g.uniform(0.3, 2), a3 = a2 + g.uniform(0.3, 2.5);
        double p1[3], p2[3], p3[3];
        circle_point(o, r, X, Y, a1, p1);
        circle_point(o, r, X, Y, a2, p2);
        circle_point(o, r, X, Y, a3, p3);
        double M[9], sweep, centre[3], radius;
        int status = -1;
        h1000_(p1, p2, p3, M, &sweep, centre, &radius, &status);
        ASSERT_EQ(status, 0);
        EXPECT_NEAR(radius, r, 1e-9);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(centre[i], o[i], 1e-9);
            EXPECT_NEAR(M[6 + i], Z[i], 1e-9) << "normal";
            EXPECT_NEAR(M[i], (p1[i] - o[i]) / r, 1e-9) << "X toward p1";
        }
        EXPECT_NEAR(sweep, a3 - a1, 1e-9);
        h1000_(p1, p3, p2, M, &sweep, centre, &radius, &status);
        EXPECT_NEAR(sweep, kTwoPi - (a2 - a1), 1e-9) << "through p3 first: the long way";
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(M[6 + i], -Z[i], 1e-9) << "reversed normal";
    }
}

TEST_F(HcircleTest, CircleThroughThreePointsInSpaceDegenerate)
{
    const double p1[3] = {1, 0, 0}, p3[3] = {-1, 0, 0}, top[3] = {0, 1, 0}, p4[3] = {3, 0, 0};
    double M[9], sweep = -1, centre[3] = {9, 9, 9}, r = -1;
    int status = -1;
    /* p1 and p3 at the ends of a diameter: the frame has zero Y and Z rows, status 0. */
    h1000_(p1, top, p3, M, &sweep, centre, &r, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(r, 1.0, 1e-12);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(centre[i], 0.0, 1e-12);
    EXPECT_NEAR(M[0], 1.0, 1e-12);
    for (int i = 3; i < 9; ++i)
        EXPECT_EQ(M[i], 0.0) << i;

    struct Case {
        const double *a, *b, *c;
        int status;
    } cases[] = {{p1, p1, p3, 1}, {p1, p3, p1, 2}, {p1, p3, p4, 3}};
    for (const Case &c : cases) {
        double m[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7}, s = 7, o[3] = {7, 7, 7}, rr = 7;
        h1000_(c.a, c.b, c.c, m, &s, o, &rr, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(m[0], 7);
        EXPECT_EQ(s, 7);
        EXPECT_EQ(o[0], 7);
        EXPECT_EQ(rr, 7);
    }
}

TEST_F(HcircleTest, NearestPointOfAnArc)
{
    const double c[2] = {1, 1}, r = 2;
    struct Case {
        double a1, a2, theta;
        int status;
        double at; /* the angle of the answer */
    } cases[] = {
        {kPi / 4, 3 * kPi / 4, kPi / 2, 2, kPi / 2},
        {kPi / 4, 3 * kPi / 4, 0.1, 1, kPi / 4},
        {kPi / 4, 3 * kPi / 4, 3.0, 1, 3 * kPi / 4},
        {5.5, 0.5, 0.1, 2, 0.1},             /* an arc across angle 0 */
        {5.5 - kTwoPi, 0.5 + kTwoPi, 6.0, 2, 6.0}, /* ends reduced first */
        {kPi, 0.0, 4.5, 2, 4.5},             /* an end at 0 means 2 pi: the lower half */
        {kPi, 0.0, 1.0, 1, 0.0},
    };
    for (const Case &k : cases) {
        const double p[2] = {c[0] + 5 * std::cos(k.theta), c[1] + 5 * std::sin(k.theta)};
        double point[2], d = -1;
        int status = -1;
        h435_(c, &r, &k.a1, &k.a2, p, &status, point, &d);
        EXPECT_EQ(status, k.status) << k.a1 << " " << k.a2 << " " << k.theta;
        expect_point(point, c[0] + r * std::cos(k.at), c[1] + r * std::sin(k.at), "h435_", 1e-10);
        EXPECT_NEAR(d, dist(p, point), 1e-12);
    }
}

TEST_F(HcircleTest, AngleSelectionByHalfPlanes)
{
    struct Case {
        double a1, a2, angle;
    } cases[] = {
        {1.0, 4.0, kPi},             /* upper, lower */
        {4.0, 1.0, 0.0},             /* lower, upper */
        {1.5, 0.5, 0.5},             /* both upper, a1 nearer pi/2: a2 */
        {0.5, 1.5, 0.5},             /* both upper, a2 nearer: a1 */
        {4.7, 3.5, 3.5},             /* both lower, a1 nearer 3 pi/2: a2 */
        {1.0 + kTwoPi, 4.0, kPi},    /* reduced for the test */
        {0.5 - kTwoPi, 1.5, 0.5 - kTwoPi}, /* returned as given */
    };
    for (const Case &c : cases) {
        double angle = -99;
        h629_(&c.a1, &c.a2, &angle);
        EXPECT_EQ(angle, c.angle) << c.a1 << " " << c.a2;
    }
}

/* ---- tangents ------------------------------------------------------------------------------- */

TEST_F(HcircleTest, TangentPointsFromAPoint)
{
    mt::Random rnd(4);
    for (int k = 0; k < 30; ++k) {
        const double c[3] = {rnd.uniform(-3, 3), rnd.uniform(-3, 3), rnd.uniform(-3, 3)};
        const double r = rnd.uniform(0.5, 3), D = r * rnd.uniform(1.1, 5), phi = rnd.uniform(0, kTwoPi);
        const double p[3] = {c[0] + D * std::cos(phi), c[1] + D * std::sin(phi), 42};
        double t1[3], t2[3];
        int status = -1;
        h500_(c, &r, p, &status, t1, t2);
        ASSERT_EQ(status, 3);
        for (const double *t : {t1, t2}) {
            EXPECT_NEAR(dist(t, c), r, 1e-10);
            /* tangent: the radius is perpendicular to the line from p */
            EXPECT_NEAR((t[0] - c[0]) * (t[0] - p[0]) + (t[1] - c[1]) * (t[1] - p[1]), 0, 1e-9);
        }
        /* t1 at phi + alpha: counter-clockwise of the direction toward p. */
        const double alpha = std::acos(r / D);
        EXPECT_NEAR(angle_gap(angle_of(t1[0] - c[0], t1[1] - c[1]), phi), alpha, 1e-9);
        EXPECT_NEAR(angle_gap(angle_of(t2[0] - c[0], t2[1] - c[1]), phi), -alpha, 1e-9);

        double u1[3], u2[3];
        h507_(p, c, &r, u1, u2, &status);
        ASSERT_EQ(status, 1);
        expect_point(u1, t2[0], t2[1], "h507_ t1 at phi - alpha", 1e-10);
        expect_point(u2, t1[0], t1[1], "h507_ t2 at phi + alpha", 1e-10);
        EXPECT_EQ(u1[2], c[2]);
        EXPECT_EQ(u2[2], c[2]);
    }
    const double c[2] = {0, 0}, r = 2;
    const double on[2] = {0, 2 + 5e-6}, inside[3] = {0.5, 0.5, 0};
    double t1[3] = {9, 9, 9}, t2[3] = {9, 9, 9};
    int status = -1;
    h500_(c, &r, on, &status, t1, t2);
    EXPECT_EQ(status, 2);
    expect_point(t1, on[0], on[1], "on the circle: t1 = p");
    h500_(c, &r, inside, &status, t1, t2);
    EXPECT_EQ(status, 1);
    const double c3[3] = {0, 0, 0};
    t1[0] = 9;
    h507_(inside, c3, &r, t1, t2, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(t1[0], 9);
}

TEST_F(HcircleTest, PointsWithATangentParallelToADirection)
{
    const double c[2] = {1, 2}, r = 3, dir[2] = {1, 1};
    double p1[2], p2[2];
    h501_(c, &r, dir, p1, p2);
    const double s = 3 / std::sqrt(2.0);
    expect_point(p1, 1 - s, 2 + s, "h501_ p1 left of dir");
    expect_point(p2, 1 + s, 2 - s, "h501_ p2");
}

TEST_F(HcircleTest, PointOfTheCircleTowardAPoint)
{
    const double c[3] = {1, 1, 0}, r = 2;
    double point[2] = {99, 99};
    int status = -1;
    const double p[3] = {5, 1, 0}, q_near[3] = {4, 2, 0}, q_far[3] = {-4, 2, 0};
    h510_(c, &r, p, q_near, &status, point);
    EXPECT_EQ(status, 1);
    expect_point(point, 3, 1, "toward p");
    h510_(c, &r, p, q_far, &status, point);
    EXPECT_EQ(status, 1);
    expect_point(point, -1, 1, "the opposite point, nearer q");

    const double on[3] = {1, 3, 0};
    point[0] = point[1] = 99;
    h510_(c, &r, on, q_near, &status, point);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(point[0], 99);

    /* p at the centre: q gives the direction. */
    const double q[3] = {1, 5, 0};
    h510_(c, &r, c, q, &status, point);
    EXPECT_EQ(status, 1);
    expect_point(point, 1, 3, "toward q");
}

/* ---- lines and circles ---------------------------------------------------------------------- */

TEST_F(HcircleTest, LinesAgainstCircles)
{
    mt::Random rnd(5);
    for (int k = 0; k < 40; ++k) {
        const double r = rnd.uniform(0.5, 3);
        const double a[2] = {rnd.uniform(-4, 4), rnd.uniform(-4, 4)};
        const double dir[2] = {rnd.uniform(-1, 1), rnd.uniform(-1, 1)};
        const double len = std::hypot(dir[0], dir[1]);
        if (len < 0.1)
            continue;
        /* distance of the origin from the line */
        const double d = std::fabs(a[0] * dir[1] - a[1] * dir[0]) / len;
        if (std::fabs(d - r) < 1e-3)
            continue;
        const bool meet = d < r;

        int n = -1;
        double t[2], angles[2];
        h520_(a, dir, &r, &n, t, angles);
        EXPECT_EQ(n, meet ? 2 : 0);
        if (meet) {
            for (int i = 0; i < 2; ++i) {
                const double x = a[0] + t[i] * dir[0], y = a[1] + t[i] * dir[1];
                EXPECT_NEAR(std::hypot(x, y), r, 1e-10);
                EXPECT_NEAR(angles[i], angle_of(x, y), 1e-9);
            }
        }

        const double c[2] = {0, 0};
        int status = -1;
        h603_(a, dir, c, &r, &status, angles);
        EXPECT_EQ(status, meet ? 3 : 1);
        if (meet) {
            EXPECT_LE(angles[0], angles[1]);
            EXPECT_LT(angles[1] - angles[0], kTwoPi);
            for (int i = 0; i < 2; ++i) {
                const double x = r * std::cos(angles[i]), y = r * std::sin(angles[i]);
                /* on the line */
                EXPECT_NEAR(((x - a[0]) * dir[1] - (y - a[1]) * dir[0]) / len, 0, 1e-9);
            }
        }

        const double b[2] = {a[0] + dir[0], a[1] + dir[1]};
        double p1[2], p2[2];
        h605_(a, b, c, &r, &status, p1, p2);
        EXPECT_EQ(status, meet ? 3 : 1);
        if (meet) {
            for (const double *p : {p1, p2}) {
                EXPECT_NEAR(std::hypot(p[0], p[1]), r, 1e-10);
                EXPECT_NEAR(((p[0] - a[0]) * dir[1] - (p[1] - a[1]) * dir[0]) / len, 0, 1e-10);
            }
            /* p1 ahead along a -> b */
            EXPECT_GT((p1[0] - p2[0]) * dir[0] + (p1[1] - p2[1]) * dir[1], 0);
        }
    }
}

TEST_F(HcircleTest, TangentLinesAndDegenerateSegments)
{
    const double c[2] = {1, 1}, r = 2;
    /* The line y = 3 touches the circle at (1, 3). Running in +x the circle lies on its right
       and the touching point opposite the line's right-hand normal; running in -x the circle
       lies on its left. Either way the angle is the touching point's, pi/2. */
    const double a[2] = {-5, 3}, dir[2] = {1, 0};
    int status = -1;
    double angles[2] = {-1, -1};
    h603_(a, dir, c, &r, &status, angles);
    EXPECT_EQ(status, 2);
    EXPECT_NEAR(angles[0], kPi / 2, 1e-12);
    /* Running the other way: the same touching point, through the other branch. */
    const double back[2] = {-1, 0};
    h603_(a, back, c, &r, &status, angles);
    EXPECT_EQ(status, 2);
    EXPECT_NEAR(angles[0], kPi / 2, 1e-12);
    /* Touching below: 3 pi / 2. */
    const double below[2] = {-5, -1};
    h603_(below, dir, c, &r, &status, angles);
    EXPECT_EQ(status, 2);
    EXPECT_NEAR(angles[0], 3 * kPi / 2, 1e-12);

    double p1[2] = {9, 9}, p2[2] = {9, 9};
    const double b[2] = {7, 3};
    h605_(a, b, c, &r, &status, p1, p2);
    EXPECT_EQ(status, 2);
    expect_point(p1, 1, 3, "h605_ touching point");
    EXPECT_EQ(p2[0], 9);
    h605_(a, a, c, &r, &status, p1, p2);
    EXPECT_EQ(status, 1);

    /* h520_: a tangent line gives a double root, counted twice. */
    const double r1 = 1, p[2] = {-3, 1}, d[2] = {2, 0};
    int n = -1;
    double t[2], ang[2];
    h520_(p, d, &r1, &n, t, ang);
    EXPECT_EQ(n, 2);
    EXPECT_NEAR(t[0], 1.5, 1e-7);
    EXPECT_NEAR(t[1], 1.5, 1e-7);
}

TEST_F(HcircleTest, BulgeArcs)
{
    mt::Random rnd(6);
    const double a[3] = {1, 2, 0}, b[2] = {5, 2};
    for (int k = 0; k < 20; ++k) {
        /* f = tan(theta / 4) for a swept angle theta; negative: clockwise. */
        const double theta = rnd.uniform(0.2, 6.0) * (k % 2 ? -1 : 1);
        const double f = std::tan(theta / 4);
        const double af[3] = {a[0], a[1], f};
        double rec[7];
        int status = -1;
        h525_(af, b, rec, &status);
        EXPECT_EQ(status, f < 0 ? 1 : 3);
        EXPECT_EQ(rec[0], a[0]);
        EXPECT_EQ(rec[1], a[1]);
        EXPECT_EQ(rec[5], b[0]);
        EXPECT_EQ(rec[6], b[1]);
        const double *centre = rec + 2, radius = rec[4];
        EXPECT_NEAR(radius, 2 / std::sin(std::fabs(theta) / 2), 1e-10);
        EXPECT_NEAR(dist(centre, a), radius, 1e-10);
        EXPECT_NEAR(dist(centre, b), radius, 1e-10);
        /* The sweep from a to b about the centre, in the bulge's direction, is theta. */
        double sweep = angle_of(b[0] - centre[0], b[1] - centre[1]) - angle_of(a[0] - centre[0], a[1] - centre[1]);
        if (theta > 0 && sweep < 0)
            sweep += kTwoPi;
        if (theta < 0 && sweep > 0)
            sweep -= kTwoPi;
        EXPECT_NEAR(sweep, theta, 1e-9);
    }
    /* f = 1: a half circle about the chord's midpoint. */
    const double half[3] = {1, 2, 1};
    double rec[7];
    int status;
    h525_(half, b, rec, &status);
    EXPECT_EQ(status, 3);
    expect_point(rec + 2, 3, 2, "centre");
    EXPECT_EQ(rec[4], 2.0);
    /* No bulge: the centre is a, radius 0. */
    const double flat[3] = {1, 2, 5e-11};
    h525_(flat, b, rec, &status);
    EXPECT_EQ(status, 3);
    expect_point(rec + 2, 1, 2, "centre a");
    EXPECT_EQ(rec[4], 0.0);
}

/* ---- two circles ---------------------------------------------------------------------------- */

TEST_F(HcircleTest, TwoCircles)
{
    const double c1[2] = {1, 1};
    struct Case {
        double c2[2], r1, r2;
        int status;
    } cases[] = {
        {{3, 1}, 1, 1, 2},      /* touching from outside at (2, 1) */
        {{4, 1}, 1, 1, 1},      /* apart */
        {{1, 1}, 1, 1, 4},      /* the same circle */
        {{1, 1}, 1, 2, 1},      /* concentric */
        {{2, 1}, 2, 1, 2},      /* touching from inside at (3, 1) */
        {{1.5, 1}, 3, 1, 1},    /* one inside the other */
    };
    for (const Case &c : cases) {
        for (auto routine : {h610_, h609_}) {
            double p1[2] = {9, 9}, p2[2] = {9, 9};
            int status = -1;
            routine(c1, &c.r1, c.c2, &c.r2, &status, p1, p2);
            EXPECT_EQ(status, c.status) << c.c2[0] << " " << c.r1 << " " << c.r2;
            if (status == 2) {
                const double x = c1[0] + c.r1 * (c.c2[0] > c1[0] ? 1 : -1);
                expect_point(p1, x, 1, "touching");
                expect_point(p2, x, 1, "touching");
            } else if (status != 3) {
                EXPECT_EQ(p1[0], 9);
            }
        }
    }

    /* Clear crossings: both routines give the same two points, p1 left of c1 -> c2. */
    mt::Random rnd(7);
    for (int k = 0; k < 30; ++k) {
        const double r1 = rnd.uniform(0.5, 3), r2 = rnd.uniform(0.5, 3);
        const double D = rnd.uniform(std::fabs(r1 - r2) + 0.05, r1 + r2 - 0.05), phi = rnd.uniform(0, kTwoPi);
        const double c2[2] = {c1[0] + D * std::cos(phi), c1[1] + D * std::sin(phi)};
        double p1[2], p2[2], q1[2], q2[2];
        int s1 = -1, s2 = -1;
        h610_(c1, &r1, c2, &r2, &s1, p1, p2);
        h609_(c1, &r1, c2, &r2, &s2, q1, q2);
        ASSERT_EQ(s1, 3);
        ASSERT_EQ(s2, 3);
        for (const double *p : {p1, p2}) {
            EXPECT_NEAR(dist(p, c1), r1, 1e-9);
            EXPECT_NEAR(dist(p, c2), r2, 1e-9);
        }
        expect_point(q1, p1[0], p1[1], "h609_ = h610_", 1e-9);
        expect_point(q2, p2[0], p2[1], "h609_ = h610_", 1e-9);
        const double left = (c2[0] - c1[0]) * (p1[1] - c1[1]) - (c2[1] - c1[1]) * (p1[0] - c1[0]);
        EXPECT_GT(left, 0);
    }
}

TEST_F(HcircleTest, NearTangencyTheTwoToleranceRulesDiffer)
{
    /* Without the precision flag TOL(1) = 1e-4, so TOL(2) = 1e-4, while h609_ keeps
       1e-10 x MEC = 1e-10. */
    acom_.GCA[31 - 1] = 0;
    acom_.MEC = 1.0;
    sys21_();
    const double c1[2] = {0, 0}, c2[2] = {2 - 1e-6, 0}, r = 1;
    double p1[2], p2[2];
    int status = -1;
    h610_(c1, &r, c2, &r, &status, p1, p2);
    EXPECT_EQ(status, 2);
    expect_point(p1, (2 - 1e-6) / 2, 0, "h610_ touching", 1e-12);
    h609_(c1, &r, c2, &r, &status, p1, p2);
    EXPECT_EQ(status, 3);
    EXPECT_NEAR(p1[1], std::sqrt(1 - (1 - 5e-7) * (1 - 5e-7)), 1e-9);
    EXPECT_GT(p1[1], 0);
}

} // namespace
