/* Faceting line and plane utilities: edge cases and random cases against Eigen's lines and
   hyperplanes. */
#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>

#include <kvmath/facet.h>

#include "math_test_util.h"

namespace {

class FacetTest : public mt::MathTest {};

using Eigen::Vector3d;

Vector3d ev(const double *v) { return Vector3d(v[0], v[1], v[2]); }

TEST_F(FacetTest, ParamLines)
{
    const double p1[3] = {1, 1, 1}, p2[3] = {1, 1, 4}, p3[3] = {1, 1, 1.000001};
    double pt[3], dir[3];
    FACET_points_to_param_line(p1, p2, 1, pt, dir);
    EXPECT_EQ(ev(pt), ev(p1));
    EXPECT_EQ(ev(dir), Vector3d(0, 0, 1));
    FACET_points_to_param_line(p1, p2, 0, pt, dir);
    EXPECT_EQ(ev(dir), Vector3d(0, 0, 3));
    FACET_points_to_param_line(p1, p3, 1, pt, dir); /* too short to make unit: raw difference */
    EXPECT_NEAR(dir[2], 1e-6, 1e-15);
    EXPECT_EQ(dir[0], 0.0);
    double out[3];
    FACET_point_on_param_line(p1, p2, 2.0, out);
    EXPECT_EQ(ev(out), Vector3d(3, 3, 9));
}

TEST_F(FacetTest, LineMeetsPlane)
{
    const double a[3] = {0, 0, 0}, b[3] = {0, 0, 2}, n[3] = {0, 0, 1};
    double p[3], t = -1;
    EXPECT_EQ(FACET_line_int_plane(a, b, n, -1.0, p, &t), 0);
    EXPECT_EQ(t, 0.5);
    EXPECT_EQ(ev(p), Vector3d(0, 0, 1));
    const double c[3] = {5, 0, 0};
    double untouched[3] = {7, 7, 7};
    t = 9;
    EXPECT_EQ(FACET_line_int_plane(a, c, n, -1.0, untouched, &t), 1);
    EXPECT_EQ(untouched[0], 7.0);
    EXPECT_EQ(t, 9.0);

    mt::Random rnd(1);
    for (int i = 0; i < 100; ++i) {
        double p1[3], p2[3], nn[3];
        rnd.vec(p1, 3, -5, 5), rnd.vec(p2, 3, -5, 5), rnd.vec(nn, 3);
        double d = rnd.uniform(-2, 2);
        Eigen::Hyperplane<double, 3> plane(ev(nn), d);
        Eigen::ParametrizedLine<double, 3> line(ev(p1), ev(p2) - ev(p1));
        if (std::fabs(ev(nn).dot(ev(p2) - ev(p1))) < 1e-3)
            continue;
        ASSERT_EQ(FACET_line_int_plane(p1, p2, nn, d, p, &t), 0);
        EXPECT_NEAR(t, line.intersectionParameter(plane), 1e-9);
        EXPECT_TRUE(ev(p).isApprox(line.intersectionPoint(plane), 1e-9) || (ev(p) - line.intersectionPoint(plane)).norm() < 1e-9);
        EXPECT_NEAR(FACET_point_plane_dist(p1, nn, d), plane.signedDistance(ev(p1)), 1e-12);
        double q[3];
        FACET_point_plane_proj(p1, nn, d, q);
        Eigen::Hyperplane<double, 3> unit_plane(ev(nn).normalized(), d / ev(nn).norm());
        EXPECT_LT((ev(q) - unit_plane.projection(ev(p1))).norm(), 1e-12);
    }
}

TEST_F(FacetTest, ClosestPointsOfTwoLines)
{
    mt::Random rnd(2);
    for (int i = 0; i < 100; ++i) {
        double p1[3], d1[3], p2[3], d2[3], t1, t2;
        rnd.vec(p1, 3, -5, 5), rnd.vec(d1, 3), rnd.vec(p2, 3, -5, 5), rnd.vec(d2, 3);
        FACET_line_line_closest_point(p1, d1, p2, d2, &t1, &t2);
        /* The connecting segment is perpendicular to both lines. */
        Vector3d w = (ev(p1) + t1 * ev(d1)) - (ev(p2) + t2 * ev(d2));
        EXPECT_NEAR(w.dot(ev(d1)), 0.0, 1e-9);
        EXPECT_NEAR(w.dot(ev(d2)), 0.0, 1e-9);
        Vector3d c = ev(d1).cross(ev(d2));
        EXPECT_NEAR(std::fabs(FACET_line_line_dist(p1, d1, p2, d2)), std::fabs((ev(p2) - ev(p1)).dot(c.normalized())), 1e-12);
        EXPECT_NEAR(std::fabs(FACET_line_line_dist(p1, d1, p2, d2)), w.norm(), 1e-9);
    }
    /* Parallel lines with a null second direction: t2 = 0, t1 at the foot of p2. */
    const double p1[3] = {0, 0, 0}, d1[3] = {2, 0, 0}, p2[3] = {3, 1, 0}, nul[3] = {0, 0, 0};
    double t1 = -1, t2 = -1;
    FACET_line_line_closest_point(p1, d1, p2, nul, &t1, &t2);
    EXPECT_EQ(t2, 0.0);
    EXPECT_EQ(t1, 1.5);
    const double d2[3] = {-4, 0, 0};
    FACET_line_line_closest_point(p1, d1, p2, d2, &t1, &t2);
    EXPECT_EQ(t1, 0.0); /* the foot of p1 on the second line */
    EXPECT_EQ(t2, 0.75);
    FACET_line_line_closest_point(p1, nul, p2, nul, &t1, &t2);
    EXPECT_EQ(t1, 0.0);
    EXPECT_EQ(t2, 0.0);
    EXPECT_EQ(FACET_line_line_dist(p1, d1, p2, d2), 1.0);
}

TEST_F(FacetTest, PointLineDistanceAndProjection)
{
    const double p1[3] = {0, 0, 0}, p2[3] = {0, 0, 10}, q[3] = {3, 4, 7};
    EXPECT_EQ(FACET_line_point_dist(p1, p2, q), 5.0);
    EXPECT_NEAR(FACET_line_point_dist(p1, p1, q), std::sqrt(74.0), 1e-14);
    const double dir[3] = {0, 0, 2};
    double pt[3], t;
    FACET_point_line_proj(q, p1, dir, 0, pt, &t);
    EXPECT_EQ(t, 3.5);
    EXPECT_EQ(ev(pt), Vector3d(0, 0, 7));
    FACET_point_line_proj(q, p1, dir, 1, pt, &t); /* direction taken as unit */
    EXPECT_EQ(t, 14.0);
    EXPECT_EQ(ev(pt), Vector3d(0, 0, 28));
}

TEST_F(FacetTest, AnglesAndPlanePoints)
{
    const double x[3] = {1, 0, 0}, mx[3] = {-1, 0, 0}, y[3] = {0, 3, 0};
    EXPECT_EQ(FACET_compute_undirected_angle(x, mx), 3.141592653589793);
    EXPECT_DOUBLE_EQ(FACET_compute_undirected_angle(x, y), 3.141592653589793 / 2);
    const double n[3] = {0, 0, 2};
    double p[3];
    FACET_ask_point_on_plane(n, -3.0, p);
    EXPECT_EQ(ev(p), Vector3d(0, 0, 3));
}

TEST_F(FacetTest, PlanePlaneIntersection)
{
    const double z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    double p[3], d[3];
    EXPECT_EQ(FACET_plane_plane_int(z, 0.0, z, 0.0, p, d), 0);
    EXPECT_EQ(FACET_plane_plane_int(z, 0.0, z, -1.0, p, d), 1);
    EXPECT_EQ(FACET_plane_plane_int(z, -2.0, x, -5.0, p, d), 2);
    EXPECT_EQ(ev(d), Vector3d(0, 1, 0));
    EXPECT_NEAR(p[0], 5.0, 1e-15);
    EXPECT_NEAR(p[2], 2.0, 1e-15);
    mt::Random rnd(3);
    for (int i = 0; i < 100; ++i) {
        double n1[3], n2[3];
        rnd.vec(n1, 3), rnd.vec(n2, 3);
        Vector3d u1 = ev(n1).normalized(), u2 = ev(n2).normalized();
        double a[3] = {u1[0], u1[1], u1[2]}, b[3] = {u2[0], u2[1], u2[2]};
        double d1 = rnd.uniform(-3, 3), d2 = rnd.uniform(-3, 3);
        if (u1.cross(u2).norm() < 1e-2)
            continue;
        ASSERT_EQ(FACET_plane_plane_int(a, d1, b, d2, p, d), 2);
        /* The point lies on both planes, the direction in both. */
        EXPECT_NEAR(u1.dot(ev(p)) + d1, 0.0, 1e-9);
        EXPECT_NEAR(u2.dot(ev(p)) + d2, 0.0, 1e-9);
        EXPECT_NEAR(u1.dot(ev(d)), 0.0, 1e-12);
        EXPECT_NEAR(u2.dot(ev(d)), 0.0, 1e-12);
    }
}

} // namespace
