/* Vector wrappers and coordinate-system routines: unit vectors at the length tolerance, frames
   from angles (against Eigen's intrinsic rotations), points, lines and normals, the WCS origin
   and the matrix to the WCS, common tangents of circles, tangent lines to cylinders and cones
   (checked by the tangency they must have) and the crossing of two lines in a frame. */
#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>
#include <cstring>

#include <kvmath/acom.h>
#include <kvmath/mtx.h>
#include <kvmath/vcsys.h>

#include "math_test_util.h"

namespace {

constexpr double kDegreesToRadians = 0.01745329251994328;

class VcsysTest : public mt::ZarvTest {};

class VcsysAtLoadTest : public mt::MathTest {};

using Eigen::AngleAxisd;
using Eigen::Matrix3d;
using Eigen::Vector3d;
using RowMatrix = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;

Vector3d random_unit(mt::Random &rnd)
{
    Vector3d v;
    do
        v = Vector3d(rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1));
    while (v.norm() < 0.2);
    return v.normalized();
}

Matrix3d random_rotation(mt::Random &rnd)
{
    Eigen::Quaterniond q(rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1),
                         rnd.uniform(-1, 1));
    return q.normalized().toRotationMatrix();
}

/* ---- wrappers -------------------------------------------------------------------------------- */

TEST_F(VcsysTest, UnitVectorsAtTheLengthTolerance)
{
    struct Case {
        double v[3];
        int status;
        double u[3];
    } cases[] = {
        {{0, 0, 0}, 0, {0, 0, 0}},
        {{3, 4, 0}, 1, {0.6, 0.8, 0}},
        {{1e-10, 0, 0}, 0, {0, 0, 0}}, /* abs(v)^2 = TOL(2)^2 is not above it */
        {{2e-10, 0, 0}, 1, {1, 0, 0}},
        {{0, 0, -7}, 1, {0, 0, -1}},
    };
    for (const Case &c : cases) {
        double u[3] = {9, 9, 9};
        int status = -1;
        vunt3_(c.v, &status, u);
        EXPECT_EQ(status, c.status) << c.v[0] << " " << c.v[1] << " " << c.v[2];
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(u[i], c.u[i], 1e-15);
        double u2[2] = {9, 9};
        vunt2_(c.v, &status, u2);
        EXPECT_EQ(status, c.v[2] == 0 ? c.status : (c.v[0] || c.v[1] ? 1 : 0));
        if (c.v[2] == 0) {
            EXPECT_NEAR(u2[0], c.u[0], 1e-15);
            EXPECT_NEAR(u2[1], c.u[1], 1e-15);
        }
    }
    double v[3] = {0, 5, 0};
    int status = 0;
    vunt3_(v, &status, v); /* in place */
    EXPECT_EQ(status, 1);
    EXPECT_EQ(v[1], 1.0);

    const double x[3] = {1, 0, 0}, y2[3] = {0, 2, 0}, x3[3] = {-3, 0, 0};
    double c[3] = {9, 9, 9};
    vcru3_(x, y2, &status, c);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(c[2], 1.0);
    vcru3_(x, x3, &status, c);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 0.0);
    EXPECT_EQ(c[2], 0.0);
}

TEST_F(VcsysAtLoadTest, UnitVectorsWithAZeroTolerance)
{
    const double tiny[3] = {1e-150, 0, 0}, underflow[3] = {1e-200, 0, 0};
    double u[3];
    int status = -1;
    vunt3_(tiny, &status, u);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(u[0], 1.0);
    vunt3_(underflow, &status, u); /* the square underflows to 0, which is not above 0 */
    EXPECT_EQ(status, 0);
    EXPECT_EQ(u[0], 0.0);
}

/* ---- frames ---------------------------------------------------------------------------------- */

TEST_F(VcsysTest, AnglesRotateIntrinsicallyAndBecomeRadians)
{
    mt::Random rnd(37);
    for (int i = 0; i < 100; ++i) {
        Matrix3d axes = random_rotation(rnd); /* columns: the frame's X, Y, Z */
        double m[9], out[9];
        Eigen::Map<RowMatrix> em(m);
        em = axes.transpose();
        const double degrees[3] = {rnd.uniform(-180, 180), rnd.uniform(-180, 180),
                                   rnd.uniform(-180, 180)};
        double angles[3] = {degrees[0], degrees[1], degrees[2]};
        v6037a_(m, angles, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(angles[k], degrees[k] * kDegreesToRadians);
        Matrix3d ref = axes * AngleAxisd(angles[0], Vector3d::UnitX()).toRotationMatrix() *
                       AngleAxisd(angles[1], Vector3d::UnitY()).toRotationMatrix() *
                       AngleAxisd(angles[2], Vector3d::UnitZ()).toRotationMatrix();
        EXPECT_TRUE(Eigen::Map<RowMatrix>(out).isApprox(ref.transpose(), 1e-12)) << i;
        v6037a_(m, angles, m); /* in place, now with radians converted once more */
        EXPECT_EQ(angles[0], degrees[0] * kDegreesToRadians * kDegreesToRadians);
    }
    /* A quarter turn about X turns the Y and Z rows; the angle array holds radians. */
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, out[9];
    double angles[3] = {90, 0, 0};
    v6037a_(m, angles, out);
    EXPECT_EQ(angles[0], 90 * kDegreesToRadians);
    EXPECT_NEAR(angles[0], 1.5707963267948966, 1e-14);
    const double expected[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(out[k], expected[k], 1e-14) << k;
}

TEST_F(VcsysTest, FramesFromThreePoints)
{
    mt::Random rnd(43);
    for (int i = 0; i < 100; ++i) {
        double p0[3], p1[3], p2[3], n[3], m[9], origin[3];
        rnd.vec(p0, 3, -5, 5), rnd.vec(p1, 3, -5, 5), rnd.vec(p2, 3, -5, 5), rnd.vec(n, 3);
        Vector3d e0(p0), e1 = Vector3d(p1) - e0, e2 = Vector3d(p2) - e0;
        int status = 0;
        v6043_(p0, p1, p2, m, origin, &status);
        ASSERT_EQ(status, 1);
        RowMatrix em = Eigen::Map<RowMatrix>(m);
        EXPECT_TRUE(MTX3_is_ortho_normal(m));
        EXPECT_TRUE(em.row(0).transpose().isApprox(e1.normalized(), 1e-12));
        EXPECT_TRUE(em.row(2).transpose().isApprox(e1.cross(e2).normalized(), 1e-12));
        EXPECT_GT(em.row(1).dot(e2), 0.0); /* p2 on the positive Y side */
        EXPECT_EQ(Vector3d(origin), e0);

        Vector3d en(n);
        v6043_normal(p0, p1, p2, n, m, origin, &status);
        ASSERT_EQ(status, 1);
        em = Eigen::Map<RowMatrix>(m);
        Vector3d projected = e1 - e1.dot(en.normalized()) * en.normalized();
        EXPECT_TRUE(MTX3_is_ortho_normal(m));
        EXPECT_TRUE(em.row(2).transpose().isApprox(en.normalized(), 1e-12));
        EXPECT_TRUE(em.row(0).transpose().isApprox(projected.normalized(), 1e-9));
        EXPECT_EQ(Vector3d(origin), e0);
    }
    /* Collinear or coincident points, a null normal, a normal along p1 - p0: status 2 with
       nothing written. */
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 1, 1}, p2[3] = {2, 2, 2}, p3[3] = {0, 1, 0};
    const double null[3] = {0, 0, 0};
    struct Case {
        const double *a, *b, *c, *n;
    } cases[] = {{p0, p1, p2, nullptr}, {p0, p0, p3, nullptr}, {p0, p1, p3, null}, {p0, p1, p3, p1},
                 {p0, p1, p2, p3}};
    for (const Case &c : cases) {
        double m[9], origin[3] = {7, 7, 7};
        for (double &v : m)
            v = 7;
        int status = 0;
        if (c.n)
            v6043_normal(c.a, c.b, c.c, c.n, m, origin, &status);
        else
            v6043_(c.a, c.b, c.c, m, origin, &status);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(origin[0], 7.0);
        EXPECT_EQ(m[0], 7.0);
        EXPECT_EQ(m[8], 7.0);
    }
}

TEST_F(VcsysTest, WcsOriginAndIdentity)
{
    const double p[3] = {1, 2, 3};
    const double m[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0}; /* Z row (1, 0, 0) */
    double saved[9];
    std::memcpy(saved, acom_.wcs_matrix, sizeof saved);
    v6054_(p, m);
    EXPECT_EQ(acom_.wcs_origin[0], 1.0);
    EXPECT_EQ(acom_.wcs_origin[1], 2.0);
    EXPECT_EQ(acom_.wcs_origin[2], 3.0);
    EXPECT_EQ(acom_.work_plane_value, 1.0);
    EXPECT_EQ(0, std::memcmp(saved, acom_.wcs_matrix, sizeof saved));

    double im[9], origin[3] = {5, 5, 5};
    for (double &v : im)
        v = 5;
    v6066_(im, origin);
    EXPECT_TRUE(MTX3_is_identity(im, 0.0));
    EXPECT_EQ(origin[0], 0.0);
    EXPECT_EQ(origin[2], 0.0);
}

/* ---- tangents -------------------------------------------------------------------------------- */

/* Checks the n tangency points of v6049_ on the first circle (centre c1, radius r1): each
   direction is unit and perpendicular to the axis, the point is on the circle, and the tangent
   line there is at distance r2 from c2 (the outer ones with c2 on the circle's side). */
void expect_common_tangents(int n, const double *points, const double *directions,
                            const Vector3d &c1, double r1, const Vector3d &c2, double r2,
                            const Vector3d &axis, int outer)
{
    for (int i = 0; i < n; ++i) {
        Vector3d dir(directions + 3 * i), pt(points + 3 * i);
        EXPECT_NEAR(dir.norm(), 1.0, 1e-12) << i;
        EXPECT_NEAR(dir.dot(axis), 0.0, 1e-12) << i;
        EXPECT_TRUE(pt.isApprox(c1 + r1 * dir, 1e-12)) << i;
        double side = (c2 - pt).dot(dir);
        EXPECT_NEAR(side, i < outer ? -r2 : r2, 1e-9) << "tangent " << i;
    }
}

TEST_F(VcsysTest, CommonTangentsOfTwoCircles)
{
    const int mode1 = 1, mode2 = 2;
    /* Two equal circles side by side: two outer tangents (sigma 0) and two inner ones. */
    const double a[7] = {0, 0, 0, 0, 0, 1, 2}, b[7] = {10, 0, 0, 0, 0, -1, 2};
    double points[12], directions[12];
    int n = -1, status = 0;
    v6049_(a, &mode1, b, &n, points, directions, &status);
    ASSERT_EQ(status, 1);
    ASSERT_EQ(n, 4);
    EXPECT_NEAR(points[1], 2.0, 1e-15);  /* (0, 2, 0) */
    EXPECT_NEAR(points[4], -2.0, 1e-15); /* (0, -2, 0) */
    EXPECT_NEAR(directions[6], 0.4, 1e-15);
    expect_common_tangents(n, points, directions, Vector3d(0, 0, 0), 2, Vector3d(10, 0, 0), 2,
                           Vector3d::UnitZ(), 2);

    struct Case {
        double d, r1, r2;
        int n, outer;
    } cases[] = {
        {10, 3, 1, 4, 2}, /* apart */
        {4, 3, 1, 3, 2},  /* touching from outside: one inner tangent */
        {3, 3, 1, 2, 2},  /* crossing */
        {2, 3, 1, 1, 1},  /* touching from inside: one outer tangent */
        {1, 3, 1, 0, 0},  /* one inside the other */
        {1, 1, 3, 0, 0},
        {2, 1, 3, 1, 1},
    };
    mt::Random rnd(49);
    for (const Case &c : cases) {
        for (int rep = 0; rep < 10; ++rep) {
            Vector3d axis = random_unit(rnd);
            Vector3d c1(rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5));
            Vector3d inplane = axis.cross(random_unit(rnd)).normalized();
            Vector3d c2 = c1 + c.d * inplane;
            double ra[7] = {c1[0], c1[1], c1[2], axis[0], axis[1], axis[2], c.r1};
            double rb[7] = {c2[0], c2[1], c2[2], -axis[0], -axis[1], -axis[2], c.r2};
            n = -1;
            v6049_(ra, &mode1, rb, &n, points, directions, &status);
            EXPECT_EQ(n, c.n) << c.d << " " << c.r1 << " " << c.r2;
            EXPECT_EQ(status, c.n > 0 ? 1 : 3);
            expect_common_tangents(n, points, directions, c1, c.r1, c2, c.r2, axis, c.outer);
            /* Mode 2: the second record is (centre, radius) and its circle comes first. */
            double rc[4] = {c1[0], c1[1], c1[2], c.r1};
            double rd[7] = {c2[0], c2[1], c2[2], axis[0], axis[1], axis[2], c.r2};
            v6049_(rd, &mode2, rc, &n, points, directions, &status);
            EXPECT_EQ(n, c.n) << "mode 2 " << c.d;
            expect_common_tangents(n, points, directions, c1, c.r1, c2, c.r2, axis, c.outer);
        }
    }
    /* Axes that are not parallel (mode 1), concentric circles. */
    const double tilted[7] = {10, 0, 0, 0, 1, 0, 2}, concentric[7] = {0, 0, 5, 0, 0, 1, 1};
    v6049_(a, &mode1, tilted, &n, points, directions, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(n, 0);
    v6049_(a, &mode1, concentric, &n, points, directions, &status);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(n, 0);
}

/* Tangency of v6057_'s results: the point at p's height, the line from p to it in the surface's
   tangent plane there (normal perpendicular to it and to the generator through the apex). */
void expect_tangent_points(int n, const double *points, const double *normals, const Vector3d &p,
                           const Vector3d &axis, const Vector3d &apex, bool cylinder)
{
    for (int i = 0; i < n; ++i) {
        Vector3d pt(points + 3 * i), nr(normals + 3 * i);
        EXPECT_NEAR(nr.norm(), 1.0, 1e-12) << i;
        EXPECT_NEAR(nr.dot(p - pt), 0.0, 1e-9) << i;
        if (cylinder) {
            EXPECT_NEAR(nr.dot(axis), 0.0, 1e-12) << i;
        } else {
            EXPECT_NEAR((pt - p).dot(axis), 0.0, 1e-9) << "at p's height " << i;
            EXPECT_NEAR(nr.dot(pt - apex), 0.0, 1e-9) << i;
        }
    }
}

TEST_F(VcsysTest, TangentLinesToCylinderAndCone)
{
    const int cylinder = 1, cone = 2;
    const double cyl[8] = {0, 0, 0, 0, 0, 1, 1, 0};
    double points[6], normals[6];
    int n = -1, status = 0;
    const double p[3] = {2, 0, 5};
    v6057_(p, &cylinder, cyl, &n, points, normals, &status);
    ASSERT_EQ(status, 1);
    ASSERT_EQ(n, 2);
    EXPECT_NEAR(points[0], 0.5, 1e-15);
    EXPECT_NEAR(std::fabs(points[1]), 0.8660254037844386, 1e-15);
    EXPECT_EQ(points[2], 0.0); /* on the circle through C */
    EXPECT_NEAR(points[4], -points[1], 1e-15);
    expect_tangent_points(n, points, normals, Vector3d(p), Vector3d::UnitZ(), Vector3d::Zero(),
                          true);

    const double on[3] = {0, 1, 3}, inside[3] = {0.5, 0, 1}, on_axis[3] = {0, 0, 4};
    v6057_(on, &cylinder, cyl, &n, points, normals, &status); /* one point, kappa 0 */
    EXPECT_EQ(status, 1);
    ASSERT_EQ(n, 1);
    EXPECT_NEAR(points[1], 1.0, 1e-15);
    v6057_(inside, &cylinder, cyl, &n, points, normals, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(n, 0);
    v6057_(on_axis, &cylinder, cyl, &n, points, normals, &status);
    EXPECT_EQ(status, 2);

    mt::Random rnd(57);
    for (int i = 0; i < 50; ++i) {
        Vector3d axis = random_unit(rnd);
        Vector3d c(rnd.uniform(-3, 3), rnd.uniform(-3, 3), rnd.uniform(-3, 3));
        Vector3d out = axis.cross(random_unit(rnd)).normalized();
        double r = rnd.uniform(0.5, 2), alpha = rnd.uniform(0.2, 1.2), h = rnd.uniform(-3, 3);
        double s[8] = {c[0], c[1], c[2], axis[0], axis[1], axis[2], r, alpha};
        /* Cylinder: p outside at any height. */
        Vector3d pc = c + h * axis + rnd.uniform(1.2, 3) * r * out;
        v6057_(pc.data(), &cylinder, s, &n, points, normals, &status);
        EXPECT_EQ(n, 2);
        expect_tangent_points(n, points, normals, pc, axis, Vector3d::Zero(), true);
        /* Cone narrowing along the axis to its apex at C + t A; p outside, below the apex. */
        double t = r * std::cos(alpha) / std::sin(alpha);
        double hp = rnd.uniform(-t, 0.8 * t), radius_there = (t - hp) * r / t;
        Vector3d pk = c + hp * axis + rnd.uniform(1.2, 3) * radius_there * out;
        v6057_(pk.data(), &cone, s, &n, points, normals, &status);
        EXPECT_EQ(n, 2);
        expect_tangent_points(n, points, normals, pk, axis, c + t * axis, false);
        /* Cone with its apex at C (radius 0 there). */
        s[6] = 0.0;
        Vector3d pa = c + h * axis + rnd.uniform(1.2, 3) * std::fabs(h) * std::tan(alpha) * out;
        v6057_(pa.data(), &cone, s, &n, points, normals, &status);
        EXPECT_EQ(n, 2);
        expect_tangent_points(n, points, normals, pa, axis, c, false);
    }
    /* p at the apex's height: every candidate is the apex, whose normal cannot be formed. */
    const double apex_cone[8] = {0, 0, 0, 0, 0, 1, 2, 0.7853981633974483};
    const double level[3] = {3, 0, 2};
    v6057_(level, &cone, apex_cone, &n, points, normals, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(n, 0);
}

/* ---- crossing of two lines in a frame -------------------------------------------------------- */

TEST_F(VcsysTest, CrossingOfTwoLinesInTheirFrame)
{
    const double a[3] = {0, 0, 0}, b[3] = {-1, 0, 0}, c[3] = {2, -1, 3}, d[3] = {2, 1, 3};
    double m[9], x[3];
    int status = 0;
    v6067_(a, b, c, d, m, x, &status);
    ASSERT_EQ(status, 1);
    const double expected[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(m[k], expected[k], 1e-15) << k;
    EXPECT_NEAR(x[0], 2.0, 1e-15);
    EXPECT_NEAR(x[1], 0.0, 1e-15);
    EXPECT_NEAR(x[2], 0.0, 1e-15);

    mt::Random rnd(67);
    for (int i = 0; i < 100; ++i) {
        Vector3d x0(rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5));
        Vector3d e1 = random_unit(rnd), e2 = random_unit(rnd);
        if (e1.cross(e2).norm() < 0.1)
            continue;
        Vector3d pa = x0 + rnd.uniform(-3, 3) * e1, pb = pa + rnd.uniform(0.5, 3) * e1;
        Vector3d pc = x0 + rnd.uniform(-3, 3) * e2, pd = pc - rnd.uniform(0.5, 3) * e2;
        v6067_(pa.data(), pb.data(), pc.data(), pd.data(), m, x, &status);
        ASSERT_EQ(status, 1);
        EXPECT_TRUE(MTX3_is_ortho_normal(m));
        EXPECT_TRUE(Vector3d(x).isApprox(x0, 1e-9)) << i;
        /* Skew lines: the foot of the common perpendicular on line ab. */
        Vector3d shift = 2.0 * e1.cross(e2).normalized();
        Vector3d qc = pc + shift, qd = pd + shift;
        v6067_(pa.data(), pb.data(), qc.data(), qd.data(), m, x, &status);
        ASSERT_EQ(status, 1);
        EXPECT_TRUE(Vector3d(x).isApprox(x0, 1e-9)) << i;
    }
    /* X or Z cannot be formed: status 2, nothing written. */
    const double e[3] = {5, 0, 0};
    struct Fail {
        const double *a, *b, *c, *d;
    } fails[] = {{a, a, c, d}, {a, b, a, e}};
    for (const Fail &f : fails) {
        double mm[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7}, xx[3] = {7, 7, 7};
        v6067_(f.a, f.b, f.c, f.d, mm, xx, &status);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(mm[0], 7.0);
        EXPECT_EQ(xx[0], 7.0);
    }
    /* Segments of 1e-6: the frame forms, but in its plane the lines cross at a determinant of
       1e-12, within TOL(1) of 0: status 2, the frame written, no crossing point taken. */
    const double ta[3] = {0, 0, 0}, tb[3] = {-1e-6, 0, 0}, tc[3] = {3, 0, 0}, td[3] = {3, 1e-6, 0};
    double mm[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7}, xx[3] = {7, 7, 7};
    v6067_(ta, tb, tc, td, mm, xx, &status);
    EXPECT_EQ(status, 2);
    EXPECT_NEAR(mm[0], 1.0, 1e-15);
    EXPECT_EQ(xx[0], 7.0);
    EXPECT_EQ(xx[1], 7.0);
}

/* ---- frames of two lines and of a line and a point; systems to the WCS ---------------------- */

TEST_F(VcsysTest, FrameOfTwoCoplanarLines)
{
    mt::Random rnd(42);
    for (int i = 0; i < 50; ++i) {
        Vector3d x0(rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5));
        Vector3d e1 = random_unit(rnd), e2 = random_unit(rnd);
        if (e1.cross(e2).norm() < 0.1)
            continue;
        Vector3d p1 = x0 + rnd.uniform(0.5, 3) * e1, p2 = x0 - rnd.uniform(0.5, 3) * e1;
        Vector3d q1 = x0 + rnd.uniform(-3, 3) * e2, q2 = q1 - rnd.uniform(0.5, 3) * e2;
        double m[9], x[3] = {99, 99, 99};
        int status = -1;
        v6042_(p1.data(), p2.data(), q1.data(), q2.data(), m, x, &status);
        ASSERT_EQ(status, 1);
        const Vector3d X = e1, Z = e1.cross(e2).normalized(), Y = Z.cross(X);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(m[k], X(k), 1e-12);
            EXPECT_NEAR(m[3 + k], Y(k), 1e-12);
            EXPECT_NEAR(m[6 + k], Z(k), 1e-12);
        }
        EXPECT_TRUE(Vector3d(x).isApprox(x0, 1e-9)) << i;

        /* Skew lines: the frame is written, the point is not, status 2. */
        const Vector3d shift = 1e-3 * Z;
        const Vector3d r1 = q1 + shift, r2 = q2 + shift;
        double xx[3] = {99, 99, 99};
        v6042_(p1.data(), p2.data(), r1.data(), r2.data(), m, xx, &status);
        EXPECT_EQ(status, 2);
        EXPECT_NEAR(m[6 + 0], Z(0), 1e-12);
        EXPECT_EQ(xx[0], 99);
    }
    /* Parallel lines: no Z, no Y (zero rows), status 2. */
    const double p1[3] = {0, 0, 0}, p2[3] = {1, 0, 0}, q1[3] = {0, 1, 0}, q2[3] = {2, 1, 0};
    double m[9], x[3] = {99, 99, 99};
    int status = -1;
    v6042_(p1, p2, q1, q2, m, x, &status);
    EXPECT_EQ(status, 2);
    EXPECT_NEAR(m[0], -1.0, 1e-15);
    for (int k = 3; k < 9; ++k)
        EXPECT_EQ(m[k], 0.0) << k;
    EXPECT_EQ(x[0], 99);
}

TEST_F(VcsysTest, FrameOfALineAndAPoint)
{
    mt::Random rnd(45);
    for (int i = 0; i < 50; ++i) {
        const Vector3d a(rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5));
        const Vector3d e = random_unit(rnd);
        const Vector3d b = a - rnd.uniform(0.5, 3) * e;
        Vector3d side = e.cross(random_unit(rnd));
        if (side.norm() < 0.1)
            continue;
        side.normalize();
        const Vector3d foot = a + rnd.uniform(-3, 3) * e, p = foot + rnd.uniform(0.5, 3) * side;
        double m[9], f[3];
        int status = -1;
        v6045_(a.data(), b.data(), p.data(), m, f, &status);
        ASSERT_EQ(status, 1);
        EXPECT_TRUE(Vector3d(f).isApprox(foot, 1e-10));
        /* Z along a - b, X toward p, right-handed. */
        const Vector3d Y = e.cross(side);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(m[k], side(k), 1e-10);
            EXPECT_NEAR(m[3 + k], Y(k), 1e-10);
            EXPECT_NEAR(m[6 + k], e(k), 1e-10);
        }
    }
    /* p on the line: status 2, the foot written, the matrix not. */
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, -2}, p[3] = {0, 0, 5};
    double m[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7}, f[3] = {9, 9, 9};
    int status = -1;
    v6045_(a, b, p, m, f, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(f[2], 5.0);
    EXPECT_EQ(m[0], 7.0);
}

TEST_F(VcsysTest, MatrixFromASystemToTheWcs)
{
    mt::Random rnd(60);
    for (int i = 0; i < 20; ++i) {
        const Matrix3d W = random_rotation(rnd), M = random_rotation(rnd);
        RowMatrix w = W, mm = M;
        WCS__set_matrix_values(w.data());
        double out[9];
        v6060_(mm.data(), out);
        /* Local coordinates q of system M: absolute M^T q, WCS W M^T q. */
        const RowMatrix want = W * M.transpose();
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(out[k], want.data()[k], 1e-12);
        EXPECT_TRUE(MTX3_is_ortho_normal(out));
    }
}

} // namespace
