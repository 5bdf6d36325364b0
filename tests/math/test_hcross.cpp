/* Lines and planes against curves, surfaces and boxes. Each case is built from its answer: the
   meeting points are chosen on the curve or surface (in the curve's frame, then taken to the
   world through M^T), and the line or plane is made through them, so that the expected points,
   angles, parameters and statuses come from the test's own input. */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <kvmath/acom.h>
#include <kvmath/hcross.h>

#include "math_test_util.h"

namespace {

class HcrossTest : public mt::ZarvTest {
protected:
    void SetUp() override
    {
        mt::ZarvTest::SetUp();
        /* Rows: the axes of a frame turned about (1, 2, 2)/3 by 0.9 radians. */
        const double k[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3}, c = std::cos(0.9), s = std::sin(0.9);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const double cross = i == j ? 0 : ((j == (i + 1) % 3) ? -1 : 1) * k[3 - i - j];
                M[3 * i + j] = (i == j ? c : 0) + (1 - c) * k[i] * k[j] + s * cross;
            }
    }
    /* World point of a local one: M^T q. */
    void world(const double *q, double *p) const
    {
        for (int j = 0; j < 3; ++j)
            p[j] = M[j] * q[0] + M[3 + j] * q[1] + M[6 + j] * q[2];
    }
    double M[9];
};

void expect3(const double *got, const double *want, const std::string &what, double tol = 1e-9)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tol * (1 + std::fabs(want[i]))) << what << " [" << i << "]";
}

/* The angle in [0, 2 pi). */
double turn(double a)
{
    a = std::fmod(a, 2 * M_PI);
    return a < 0 ? a + 2 * M_PI : a;
}

/* Two angles against two expected ones in either order (mod 2 pi). */
void expect_angles(const double *got, double a, double b, const std::string &what)
{
    const double g0 = turn(got[0]), g1 = turn(got[1]);
    const bool straight = std::fabs(g0 - turn(a)) < 1e-9 && std::fabs(g1 - turn(b)) < 1e-9;
    const bool crossed = std::fabs(g0 - turn(b)) < 1e-9 && std::fabs(g1 - turn(a)) < 1e-9;
    EXPECT_TRUE(straight || crossed) << what << ": " << got[0] << ' ' << got[1] << " want " << a << ' ' << b;
}

/* ---- lines against plane curves -------------------------------------------------------------- */

TEST_F(HcrossTest, LineAndCircle)
{
    const double circle[6] = {0, 6.28, 1, 2, 3, 2}; /* centre (1, 2), level 3, radius 2 */
    double P[6], angles[2], points[6];
    int status = 0;
    /* Along the local Z axis through the circle's point at 0.7. */
    const double on[3] = {1 + 2 * std::cos(0.7), 2 + 2 * std::sin(0.7), 3};
    const double below[3] = {on[0], on[1], -1}, above[3] = {on[0], on[1], 5};
    world(below, P);
    world(above, P + 3);
    h611_(P, circle, M, &status, angles, points);
    ASSERT_EQ(status, 2);
    EXPECT_NEAR(angles[0], 0.7, 1e-12);
    double w[3];
    world(on, w);
    expect3(points, w, "along Z");

    /* In the plane through the centre at 0.4: the points at 0.4 and 0.4 + pi. */
    const double a[3] = {1 - 5 * std::cos(0.4), 2 - 5 * std::sin(0.4), 3},
                 b[3] = {1 + 5 * std::cos(0.4), 2 + 5 * std::sin(0.4), 3};
    world(a, P);
    world(b, P + 3);
    h611_(P, circle, M, &status, angles, points);
    ASSERT_EQ(status, 3);
    expect_angles(angles, 0.4, 0.4 + M_PI, "through the centre");
    for (int i = 0; i < 2; ++i) {
        const double local[3] = {1 + 2 * std::cos(angles[i]), 2 + 2 * std::sin(angles[i]), 3};
        world(local, w);
        expect3(points + 3 * i, w, "through the centre");
    }

    /* Slanted lines piercing the plane at 2 + 5e-5 and 2 + 2e-4 from the centre: the fixed
       tolerance 1e-4 takes the first only. */
    for (double d : {5e-5, 2e-4}) {
        const double x[3] = {1 + (2 + d) * std::cos(2.0), 2 + (2 + d) * std::sin(2.0), 3};
        const double p0[3] = {x[0] - 1, x[1] + 0.5, 1}, p1[3] = {x[0] + 2, x[1] - 1, 7};
        world(p0, P);
        world(p1, P + 3);
        h611_(P, circle, M, &status, angles, points);
        EXPECT_EQ(status, d < 1e-4 ? 2 : 1) << d;
        if (status == 2) {
            EXPECT_NEAR(angles[0], 2.0, 1e-4);
        }
    }
    /* Parallel to the plane at another level, and in the plane but missing the circle. */
    const double h0[3] = {-5, 2, 3.5}, h1[3] = {5, 2, 3.5}, m0[3] = {-5, 5, 3}, m1[3] = {5, 5, 3};
    world(h0, P);
    world(h1, P + 3);
    h611_(P, circle, M, &status, angles, points);
    EXPECT_EQ(status, 1);
    world(m0, P);
    world(m1, P + 3);
    h611_(P, circle, M, &status, angles, points);
    EXPECT_EQ(status, 1);
}

/* The conic record: range, level, unused, centre, a, b, sin, cos. */
void conic_record(double z, double cx, double cy, double a, double b, double sn, double cs, double *r)
{
    const double v[13] = {0, 1, z, 0, 0, 0, 0, cx, cy, a, b, sn, cs};
    std::copy(v, v + 13, r);
}

/* A local point of the conic from its own coordinates (x, y). */
void conic_point(const double *r, double x, double y, double *q)
{
    q[0] = r[7] + x * r[12] - y * r[11];
    q[1] = r[8] + x * r[11] + y * r[12];
    q[2] = r[2];
}

TEST_F(HcrossTest, LineAndEllipse)
{
    double rec[13];
    conic_record(2, 1, -1, 3, 1, 0.6, 0.8, rec);
    double e1[3], e2[3], P[6], angles[2], points[6], w[3];
    int status = 0;
    /* The chord through the points at 0.5 and 2.5, produced beyond both. */
    conic_point(rec, 3 * std::cos(0.5), std::sin(0.5), e1);
    conic_point(rec, 3 * std::cos(2.5), std::sin(2.5), e2);
    double a[3], b[3];
    for (int i = 0; i < 3; ++i)
        a[i] = e1[i] + 0.5 * (e1[i] - e2[i]), b[i] = e2[i] + 0.5 * (e2[i] - e1[i]);
    world(a, P);
    world(b, P + 3);
    h612_(P, rec, M, &status, angles, points);
    ASSERT_EQ(status, 3);
    expect_angles(angles, 0.5, 2.5, "chord");
    for (int i = 0; i < 2; ++i) {
        double q[3];
        conic_point(rec, 3 * std::cos(angles[i]), std::sin(angles[i]), q);
        world(q, w);
        expect3(points + 3 * i, w, "chord");
    }
    /* Piercing the plane at the point at 4. */
    conic_point(rec, 3 * std::cos(4.0), std::sin(4.0), e1);
    const double up[3] = {e1[0] + 1, e1[1] - 2, e1[2] + 3};
    world(e1, P);
    world(up, P + 3);
    h612_(P, rec, M, &status, angles, points);
    ASSERT_EQ(status, 2);
    EXPECT_NEAR(angles[0], 4.0, 1e-9);
    world(e1, w);
    expect3(points, w, "piercing");
}

TEST_F(HcrossTest, LineAndParabola)
{
    double rec[13];
    conic_record(-1, 0.5, 1, 2, 0, 0.6, 0.8, rec); /* y^2 = 2 x about (0.5, 1) */
    double P[6], t[2], points[6], w[3];
    int status = 0;
    /* Piercing at local y = 1.5 (x = 1.125). */
    double x[3];
    conic_point(rec, 1.125, 1.5, x);
    const double top[3] = {x[0] + 0.3, x[1] + 0.2, x[2] + 1};
    world(x, P);
    world(top, P + 3);
    h613_(P, rec, M, &status, t, points);
    ASSERT_EQ(status, 2);
    EXPECT_NEAR(t[0], 1.5, 1e-9);
    world(x, w);
    expect3(points, w, "piercing");
    /* Piercing inside the parabola's opening, off the curve: no point. */
    conic_point(rec, 3, 0.5, x);
    const double top2[3] = {x[0], x[1], x[2] + 1};
    world(x, P);
    world(top2, P + 3);
    h613_(P, rec, M, &status, t, points);
    EXPECT_EQ(status, 1);

    /* In the plane: through the points at y = -1 and y = 2, produced. */
    double e1[3], e2[3];
    conic_point(rec, 0.5, -1, e1);
    conic_point(rec, 2, 2, e2);
    world(e1, P);
    double far[3];
    for (int i = 0; i < 3; ++i)
        far[i] = e1[i] + 3 * (e2[i] - e1[i]);
    world(far, P + 3);
    h613_(P, rec, M, &status, t, points);
    ASSERT_EQ(status, 3);
    EXPECT_NEAR(std::min(t[0], t[1]), -1.0, 1e-9);
    EXPECT_NEAR(std::max(t[0], t[1]), 2.0, 1e-9);
    for (int i = 0; i < 2; ++i) {
        double q[3];
        conic_point(rec, t[i] * t[i] / 2, t[i], q);
        world(q, w);
        expect3(points + 3 * i, w, "in the plane");
    }
    /* The tangent at y = 1 (x = 1/2, slope 1): a double root, status 2. */
    conic_point(rec, 0.5, 1, e1);
    conic_point(rec, 1.5, 2, e2);
    world(e1, P);
    world(e2, P + 3);
    h613_(P, rec, M, &status, t, points);
    EXPECT_EQ(status, 2);
    EXPECT_NEAR(t[0], 1.0, 1e-6);
    /* Parallel to the axis at y = 3: one root (x = 4.5). */
    conic_point(rec, -2, 3, e1);
    conic_point(rec, 7, 3, e2);
    world(e1, P);
    world(e2, P + 3);
    h613_(P, rec, M, &status, t, points);
    ASSERT_EQ(status, 2);
    EXPECT_NEAR(t[0], 3.0, 1e-9);
    /* Beside the parabola: no point; above the plane: no point. */
    conic_point(rec, -1, -5, e1);
    conic_point(rec, -1, 5, e2);
    world(e1, P);
    world(e2, P + 3);
    h613_(P, rec, M, &status, t, points);
    EXPECT_EQ(status, 1);
    conic_point(rec, 0.5, -1, e1);
    conic_point(rec, 2, 2, e2);
    e1[2] += 1, e2[2] += 1;
    world(e1, P);
    world(e2, P + 3);
    h613_(P, rec, M, &status, t, points);
    EXPECT_EQ(status, 1);

    /* Piercing exactly at the vertex (local y' = 0): the sign +1 is taken and the vertex is a
       point of the parabola. */
    double plain[13], identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    conic_record(0, 2, 3, 1, 0, 0, 1, plain);
    const double line[6] = {2, 3, -1, 2, 3, 4};
    h613_(line, plain, identity, &status, t, points);
    ASSERT_EQ(status, 2);
    EXPECT_EQ(t[0], 0.0);
    EXPECT_EQ(points[0], 2.0);
    EXPECT_EQ(points[1], 3.0);
    EXPECT_EQ(points[2], 0.0);
}

TEST_F(HcrossTest, LineAndHyperbola)
{
    double rec[13];
    conic_record(1.5, -1, 2, 1, 2, -0.8, 0.6, rec); /* x^2 - y^2/4 = 1 about (-1, 2) */
    double P[6], t[2], points[6], w[3];
    int status = 0;
    /* Piercing at the point of parameter 0.6: (1/cos, 2 tan). */
    double x[3];
    conic_point(rec, 1 / std::cos(0.6), 2 * std::tan(0.6), x);
    const double top[3] = {x[0] - 0.2, x[1] + 0.4, x[2] - 2};
    world(x, P);
    world(top, P + 3);
    h614_(P, rec, M, &status, points, t);
    ASSERT_EQ(status, 2);
    EXPECT_NEAR(t[0], 2 * std::tan(0.6), 1e-9);
    world(x, w);
    expect3(points, w, "piercing", 1e-8);

    /* In the plane: y = 1 meets the branch x > 0 once (x = sqrt(5)/2); the other branch is
       dropped. */
    double e1[3], e2[3];
    conic_point(rec, -3, 1, e1);
    conic_point(rec, 3, 1, e2);
    world(e1, P);
    world(e2, P + 3);
    h614_(P, rec, M, &status, points, t);
    ASSERT_EQ(status, 2);
    EXPECT_NEAR(t[0], 1.0, 1e-9);
    conic_point(rec, std::sqrt(5.0) / 2, 1, x);
    world(x, w);
    expect3(points, w, "one branch");
    /* x = 2: y = +-2 sqrt 3, both on the branch. */
    conic_point(rec, 2, -5, e1);
    conic_point(rec, 2, 5, e2);
    world(e1, P);
    world(e2, P + 3);
    h614_(P, rec, M, &status, points, t);
    ASSERT_EQ(status, 3);
    EXPECT_NEAR(std::fabs(t[0]), 2 * std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(t[0] + t[1], 0.0, 1e-9);
    for (int i = 0; i < 2; ++i) {
        conic_point(rec, 2, t[i], x);
        world(x, w);
        expect3(points + 3 * i, w, "x = 2");
    }
    /* x = 0.5, between the branches: none. */
    conic_point(rec, 0.5, -5, e1);
    conic_point(rec, 0.5, 5, e2);
    world(e1, P);
    world(e2, P + 3);
    h614_(P, rec, M, &status, points, t);
    EXPECT_EQ(status, 1);
}

/* ---- planes against circles ------------------------------------------------------------------ */

TEST_F(HcrossTest, PlaneAndCircle)
{
    const double centre[3] = {1, 2, 3}, r = 2;
    double P1[3], N1[3], angles[2] = {99, 99};
    int side = 9, status = 0;
    auto plane = [&](const double *q, const double *n) {
        world(q, P1);
        world(n, N1);
    };
    /* The plane x = 1 (through the centre, across the circle): angles pi/2 and 3 pi/2. */
    const double q1[3] = {1, 0, 0}, nx[3] = {1, 0, 0};
    plane(q1, nx);
    h641_(P1, N1, M, centre, &r, &side, &status, angles);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(side, -1);
    expect_angles(angles, M_PI / 2, 3 * M_PI / 2, "x = 1");
    /* x = 3 touches the circle at angle 0. */
    const double q2[3] = {3, 5, -4};
    plane(q2, nx);
    h641_(P1, N1, M, centre, &r, &side, &status, angles);
    EXPECT_EQ(status, 2);
    EXPECT_NEAR(turn(angles[0]), 0.0, 1e-7);
    /* Planes that miss: the side of the centre, against the normal (-1) or with it (1); the
       circle's own plane (status 4, no side). */
    const struct {
        const char *what;
        double q[3], n[3];
        int status, side;
    } misses[] = {
        {"x = 10", {10, 0, 0}, {1, 0, 0}, 1, -1},
        {"x = 10, normal -x", {10, 0, 0}, {-1, 0, 0}, 1, 1},
        {"parallel above", {0, 0, 5}, {0, 0, 1}, 1, -1},
        {"parallel below", {0, 0, 1}, {0, 0, 1}, 1, 1},
        {"the circle's plane", {7, -7, 3}, {0, 0, 1}, 4, 0},
    };
    for (const auto &c : misses) {
        plane(c.q, c.n);
        h641_(P1, N1, M, centre, &r, &side, &status, angles);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(side, c.side) << c.what;
    }

    /* h651_: the same as a record of angles and points at the centre's level. */
    plane(q1, nx);
    double rec[8];
    h651_(P1, N1, M, centre, &r, &status, rec);
    ASSERT_EQ(status, 3);
    for (int i = 0; i < 2; ++i) {
        const double a = rec[4 * i];
        const double want[3] = {1 + 2 * std::cos(a), 2 + 2 * std::sin(a), 3};
        expect3(rec + 4 * i + 1, want, "h651_");
        EXPECT_NEAR(want[0], 1.0, 1e-9);
    }
    /* A full circle record at the level of a point. */
    const double local[3] = {4, 5, 6}, c2[2] = {-1, 0.5}, r2 = 3;
    double world_p[3], circle[6];
    world(local, world_p);
    h652_(world_p, M, c2, &r2, circle);
    const double want[6] = {0, 6.283185307179586, -1, 0.5, 6, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(circle[i], want[i], 1e-12) << i;
}

TEST_F(HcrossTest, PlaneAndEllipse)
{
    const double centre[3] = {1, -1, 2}, a = 3, b = 1, cs = 0.8, sn = 0.6;
    auto point = [&](double t, double *q) {
        const double x = a * std::cos(t), y = b * std::sin(t);
        q[0] = centre[0] + x * cs - y * sn, q[1] = centre[1] + x * sn + y * cs, q[2] = centre[2];
    };
    /* The plane through the points at 1.0 and 4.0 and perpendicular to the ellipse's plane. */
    double e1[3], e2[3];
    point(1.0, e1);
    point(4.0, e2);
    const double n[3] = {-(e2[1] - e1[1]), e2[0] - e1[0], 0};
    double P1[3], N1[3], angles[2];
    world(e1, P1);
    world(n, N1);
    int side = 9, status = 0;
    h642_(P1, N1, M, centre, &a, &b, &cs, &sn, &side, &status, angles);
    ASSERT_EQ(status, 3);
    expect_angles(angles, 1.0, 4.0, "chord plane");
}

/* ---- rays against surfaces ------------------------------------------------------------------- */

TEST_F(HcrossTest, RayAndSphere)
{
    const double sphere[4] = {1, -2, 0.5, 2}, u[3] = {2.0 / 3, -1.0 / 3, 2.0 / 3};
    double p[3], t[2], points[6], normals[6];
    int n = 0;
    /* From 5 before the centre: t = 3 and 7, the nearer first, normals outward. */
    for (int i = 0; i < 3; ++i)
        p[i] = sphere[i] - 5 * u[i];
    h6354_(p, u, sphere, &n, t, points, normals);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(t[0], 3, 1e-12);
    EXPECT_NEAR(t[1], 7, 1e-12);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(normals[i], -u[i], 1e-12);
        EXPECT_NEAR(normals[3 + i], u[i], 1e-12);
        EXPECT_NEAR(points[i], sphere[i] - 2 * u[i], 1e-12);
    }
    /* From inside: 1.5 and -2.5, the smaller magnitude first. */
    for (int i = 0; i < 3; ++i)
        p[i] = sphere[i] + 0.5 * u[i];
    h6354_(p, u, sphere, &n, t, points, normals);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(t[0], 1.5, 1e-12);
    EXPECT_NEAR(t[1], -2.5, 1e-12);
    /* From the centre: a tie; the second root (-2) comes first. */
    h6354_(sphere, u, sphere, &n, t, points, normals);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(t[0], -2, 1e-12);
    EXPECT_NEAR(t[1], 2, 1e-12);
    /* Touching (a double root counts twice) and missing. */
    const double side[3] = {1 / std::sqrt(5.0), 2 / std::sqrt(5.0), 0}; /* unit, across u */
    for (int i = 0; i < 3; ++i)
        p[i] = sphere[i] + 2 * side[i] - 4 * u[i];
    h6354_(p, u, sphere, &n, t, points, normals);
    EXPECT_EQ(n, 2);
    EXPECT_NEAR(t[0], 4, 1e-6);
    EXPECT_NEAR(t[1], 4, 1e-6);
    for (int i = 0; i < 3; ++i)
        p[i] = sphere[i] + 3 * side[i] - 4 * u[i];
    h6354_(p, u, sphere, &n, t, points, normals);
    EXPECT_EQ(n, 0);
}

TEST_F(HcrossTest, RayAndCylinder)
{
    const double cyl[8] = {1, 1, 0, 0, 0.6, 0.8, 99, 4}; /* axis along (0, .6, .8), radius 2 */
    const double u[3] = {1, 0, 0};
    double t[2], points[6], normals[6];
    int n = 0;
    /* Across the axis from x = -4: t = 3 and 7 at x = -1 and 3. */
    const double p[3] = {-4, 1, 0};
    h6352_(p, u, cyl, &n, t, points, normals);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(t[0], 3, 1e-12);
    EXPECT_NEAR(t[1], 7, 1e-12);
    EXPECT_NEAR(normals[0], -1, 1e-12);
    EXPECT_NEAR(normals[3], 1, 1e-12);
    EXPECT_NEAR(points[0], -1, 1e-12);
    /* Off the axis by 1 along the cylinder: the same points moved, normals still radial. */
    const double q[3] = {-4, 1.6, 0.8};
    h6352_(q, u, cyl, &n, t, points, normals);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(points[1], 1.6, 1e-12);
    EXPECT_NEAR(normals[1], 0.0, 1e-12);
    /* Parallel to the axis: no root. */
    const double along[3] = {0, 0.6, 0.8};
    h6352_(p, along, cyl, &n, t, points, normals);
    EXPECT_EQ(n, 0);
}

TEST_F(HcrossTest, RayAndCone)
{
    const double alpha = M_PI / 6;
    const double cone[7] = {0, 0, 1, 0, 0, 1, alpha}; /* apex (0, 0, 1), opening along +Z */
    double t[2], points[6], normals[6];
    int n = 0;
    /* The horizontal line at z = 1 + sqrt 3 from x = -5: the nappe has radius 1 there. */
    const double h = std::sqrt(3.0), u[3] = {1, 0, 0};
    const double p[3] = {-5, 0, 1 + h};
    h6353_(p, u, cone, &n, t, points, normals);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(t[0], 4, 1e-12);
    EXPECT_NEAR(t[1], 6, 1e-12);
    for (int i = 0; i < 2; ++i) {
        const double *x = points + 3 * i, *m = normals + 3 * i;
        const double v[3] = {x[0], x[1], x[2] - 1};
        EXPECT_NEAR(mt::dot3(m, m), 1.0, 1e-12);
        EXPECT_NEAR(mt::dot3(m, v), 0.0, 1e-12);    /* along the surface's generator */
        EXPECT_GT(m[0] * x[0], 0.0);                 /* away from the axis */
    }
    /* A line through the apex meets the cone there alone: that root is dropped (twice). */
    const double cross[3] = {1, 0, 0.2};
    const double l = std::sqrt(mt::dot3(cross, cross));
    const double cu[3] = {cross[0] / l, cross[1] / l, cross[2] / l};
    const double apex_line[3] = {0 - 2 * cu[0], 0, 1 - 2 * cu[2]};
    h6353_(apex_line, cu, cone, &n, t, points, normals);
    EXPECT_EQ(n, 0);
    /* A line crossing both nappes: the lower root is dropped and the upper moves first. */
    const double steep[3] = {0.2, 0, 1};
    const double sl = std::sqrt(mt::dot3(steep, steep));
    const double su[3] = {steep[0] / sl, 0, steep[2] / sl};
    const double low[3] = {-0.5, 0, -3};
    h6353_(low, su, cone, &n, t, points, normals);
    ASSERT_EQ(n, 1);
    EXPECT_GT(points[2], 1.0);
    const double r = std::hypot(points[0], points[1]);
    EXPECT_NEAR(r, (points[2] - 1) * std::tan(alpha), 1e-9);
}

/* ---- lines against boxes --------------------------------------------------------------------- */

TEST_F(HcrossTest, SegmentSpanningABox)
{
    const double box[12] = {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0.5};
    double a[3] = {-10, 0.2, 0}, b[3] = {10, 0.2, 0};
    int ok = 0;
    h6355_(a, b, box, &ok);
    EXPECT_EQ(ok, 1);
    const double wa[3] = {-2, 0.2, 0}, wb[3] = {2, 0.2, 0};
    expect3(a, wa, "a");
    expect3(b, wb, "b");
    /* Diagonal: the extent along U = (1, 1, 0)/sqrt 2 is (2 + 1)/sqrt 2. */
    double c[3] = {0, 0, 0}, d[3] = {1, 1, 0};
    h6355_(c, d, box, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_NEAR(d[0], 1.5, 1e-12);
    EXPECT_NEAR(c[1], -1.5, 1e-12);
    /* Missing the box's extent, and a segment of no length: unchanged. */
    double e[3] = {-10, 5, 0}, f[3] = {10, 5, 0};
    h6355_(e, f, box, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(e[0], -10.0);
    double g[3] = {1, 1, 1}, h[3] = {1, 1, 1};
    h6355_(g, h, box, &ok);
    EXPECT_EQ(ok, 0);
}

/* The parameter range of the line p -> q inside the box {x : lo <= A(x - C) <= hi} by slabs,
   written out here; false when it misses. */
bool slabs(const double *p, const double *q, const double *C, const double axes[3][3], double *range)
{
    double lo = -1e300, hi = 1e300;
    for (int k = 0; k < 3; ++k) {
        const double *A = axes[k];
        const double a2 = mt::dot3(A, A);
        double w[3], d[3];
        for (int i = 0; i < 3; ++i)
            w[i] = p[i] - C[i], d[i] = q[i] - p[i];
        const double s0 = mt::dot3(w, A) / a2, ds = mt::dot3(d, A) / a2; /* x = s0 + t ds */
        if (ds == 0) {
            if (s0 < -1 || s0 > 1)
                return false;
            continue;
        }
        double t1 = (-1 - s0) / ds, t2 = (1 - s0) / ds;
        if (t1 > t2)
            std::swap(t1, t2);
        lo = std::max(lo, t1), hi = std::min(hi, t2);
        if (lo > hi)
            return false;
    }
    range[0] = lo, range[1] = hi;
    return true;
}

TEST_F(HcrossTest, LinesAgainstOrientedBoxes)
{
    /* A box turned by M: half-axes the rows of M scaled by 2, 1 and 0.5, centre (1, -1, 2). */
    double box[12] = {1, -1, 2};
    double axes[3][3];
    const double scale[3] = {2, 1, 0.5};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i)
            box[3 + 3 * k + i] = axes[k][i] = scale[k] * M[3 * k + i];
    mt::Random rnd(17);
    int hits = 0, misses = 0;
    for (int i = 0; i < 200; ++i) {
        double p[3], q[3];
        rnd.vec(p, 3, -4, 4);
        rnd.vec(q, 3, -4, 4);
        double want[2], range[2] = {99, 99};
        const bool hit = slabs(p, q, box, axes, want);
        int flag = -1;
        h6357a_(p, q, box, &flag, range);
        EXPECT_EQ(flag, hit ? 1 : 0) << i;
        if (hit && flag == 1) {
            ++hits;
            EXPECT_NEAR(range[0], want[0], 1e-9) << i;
            EXPECT_NEAR(range[1], want[1], 1e-9) << i;
        } else {
            ++misses;
        }
    }
    EXPECT_GT(hits, 20);
    EXPECT_GT(misses, 20);
    /* Parallel to a face and outside the box: state 0 of that slab, flag 0. */
    double p[3], q[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = box[i] + 1.5 * axes[2][i] - 5 * axes[0][i];
        q[i] = box[i] + 1.5 * axes[2][i] + 5 * axes[0][i];
    }
    int flag = -1, state = -1, unit = -1;
    double range[2] = {99, 99};
    h6357a_(p, q, box, &flag, range);
    EXPECT_EQ(flag, 0);
    h6357b_(p, q, box, axes[2], &state, &unit, range);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(unit, 1);
    /* The same line between the faces: state 1. */
    for (int i = 0; i < 3; ++i)
        p[i] -= axes[2][i], q[i] -= axes[2][i];
    h6357b_(p, q, box, axes[2], &state, &unit, range);
    EXPECT_EQ(state, 1);
    /* A line of no length inside the box: every slab gives state 1; flag 1 and the range is
       not written. */
    const double inside[3] = {box[0], box[1], box[2]};
    range[0] = range[1] = 42;
    h6357a_(inside, inside, box, &flag, range);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(range[0], 42.0);
    EXPECT_EQ(range[1], 42.0);
    /* A half-axis of no length: its unit test fails (status 0). */
    const double zero[3] = {0, 0, 0};
    h6357b_(p, q, box, zero, &state, &unit, range);
    EXPECT_EQ(unit, 0);
}

TEST_F(HcrossTest, LinesAgainstAxisAlignedBoxes)
{
    const double box[6] = {3, -1, 2, 1, 2, -2}; /* corners in any order: [1, 3] x [-1, 2] x [-2, 2] */
    const double C[3] = {2, 0.5, 0};
    const double axes[3][3] = {{1, 0, 0}, {0, 1.5, 0}, {0, 0, 2}};
    mt::Random rnd(19);
    for (int i = 0; i < 100; ++i) {
        double p[3], q[3], want[2], range[2] = {99, 99};
        rnd.vec(p, 3, -4, 6);
        rnd.vec(q, 3, -4, 6);
        const bool hit = slabs(p, q, C, axes, want);
        int flag = -1;
        hp6357_(p, q, box, &flag, range);
        EXPECT_EQ(flag, hit ? 1 : 0) << i;
        if (hit && flag == 1) {
            EXPECT_NEAR(range[0], want[0], 1e-9) << i;
            EXPECT_NEAR(range[1], want[1], 1e-9) << i;
        }
    }
    /* One slab by itself: x between 1 and 3 along p -> q from x = 0 to x = 4. */
    const double p[3] = {0, 0, 0}, q[3] = {4, 0, 0}, corner[3] = {1, 0, 0}, width = 2,
                 axis[3] = {5, 0, 0};
    int state = -1, unit = -1;
    double range[2];
    hp6358_(p, q, corner, &width, axis, &state, &unit, range);
    EXPECT_EQ(state, 2);
    EXPECT_EQ(unit, 1);
    EXPECT_DOUBLE_EQ(range[0], 0.25);
    EXPECT_DOUBLE_EQ(range[1], 0.75);
    /* A box flat in two axes: flag 2 and nothing else; flat in one: the range of its plane. */
    const double flat2[6] = {0, 1, 1, 4, 1, 1};
    int flag = -1;
    range[0] = 42;
    hp6357_(p, q, flat2, &flag, range);
    EXPECT_EQ(flag, 2);
    EXPECT_EQ(range[0], 42.0);
    const double flat1[6] = {2, -1, -1, 2, 1, 1};
    hp6357_(p, q, flat1, &flag, range);
    EXPECT_EQ(flag, 1);
    EXPECT_DOUBLE_EQ(range[0], 0.5);
    EXPECT_DOUBLE_EQ(range[1], 0.5);
}

} // namespace
