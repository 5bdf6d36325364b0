/* Least-squares fits: lines and planes against the SVD of the centred points (Eigen), circles
   and spheres against the algebraic fit solved by Eigen's generalized eigensolver and against
   exact circles, the degenerate fallbacks at their thresholds, the 3D circle with its frame,
   the statistics, and the internal error for no points. */
#include <Eigen/Dense>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <kvmath/lsfit.h>
#include <kvmath/mtx.h>
#include <torvo/sm.h>

#include "eigen_reference.h"
#include "math/lsfit.h"
#include "math_test_util.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

class LsfitTest : public mt::MathTest {};

/* The points as rows of a matrix (d columns). */
MatrixXd rows_of(const std::vector<double> &p, int d)
{
    const int n = int(p.size()) / d;
    MatrixXd m(n, d);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < d; ++k)
            m(i, k) = p[size_t(i * d + k)];
    return m;
}

/* The reference line or plane: the centroid and the right singular vector of the smallest
   singular value of the centred points, with the statistics it implies. */
struct FlatReference {
    VectorXd centroid, normal;
    double stats[3];
};

FlatReference flat_reference(const std::vector<double> &p, int d)
{
    const MatrixXd m = rows_of(p, d);
    FlatReference r;
    r.centroid = m.colwise().mean().transpose();
    const MatrixXd c = m.rowwise() - r.centroid.transpose();
    const eref::SingularValues svd = eref::jacobi_svd_full_v(c);
    r.normal = svd.v.col(d - 1);
    const VectorXd dev = (c * r.normal).cwiseAbs();
    r.stats[0] = dev.maxCoeff();
    r.stats[2] = dev.mean();
    const double smallest = svd.values.size() == d ? svd.values(d - 1) : 0.0;
    r.stats[1] = smallest / std::sqrt(double(m.rows()));
    return r;
}

/* The reference algebraic circle or sphere: C v = lambda M v solved by Eigen, the largest
   lambda's v giving centre and radius. */
struct RoundReference {
    VectorXd center;
    double radius = 0, lambda = 0;
};

RoundReference round_reference(const std::vector<double> &p, int d)
{
    const MatrixXd m = rows_of(p, d);
    const VectorXd centroid = m.colwise().mean().transpose();
    const int k = d + 2;
    MatrixXd M = MatrixXd::Zero(k, k), C = MatrixXd::Identity(k, k);
    for (int i = 0; i < m.rows(); ++i) {
        const VectorXd x = m.row(i).transpose() - centroid;
        VectorXd z(k);
        z(0) = 1;
        z.segment(1, d) = x;
        z(k - 1) = x.squaredNorm();
        M += z * z.transpose();
    }
    C(0, 0) = C(k - 1, k - 1) = 0;
    C(0, k - 1) = C(k - 1, 0) = -2;
    const eref::Eigensystem es = eref::generalized_self_adjoint_eigen(C, M);
    RoundReference r;
    r.lambda = es.values(k - 1);
    const VectorXd v = es.vectors.col(k - 1);
    const double D = v(k - 1);
    const VectorXd c = -v.segment(1, d) / (2 * D);
    r.radius = std::sqrt(std::fabs(c.squaredNorm() - v(0) / D));
    r.center = c + centroid;
    return r;
}

std::vector<double> on_circle(double cx, double cy, double r, int n, double start, double noise, mt::Random *rnd)
{
    std::vector<double> p;
    for (int i = 0; i < n; ++i) {
        const double a = start + 2 * M_PI * i / n;
        const double e = rnd ? rnd->uniform(-noise, noise) : 0.0;
        p.push_back(cx + (r + e) * std::cos(a));
        p.push_back(cy + (r + e) * std::sin(a));
    }
    return p;
}

/* ---- lines and planes ------------------------------------------------------------------------- */

TEST_F(LsfitTest, LineAndPlaneAgainstSvd)
{
    /* On y = 2x + 1: normal along (2, -1), through the centroid, no deviation. */
    const double line[6] = {0, 1, 1, 3, 3, 7};
    double point[3], normal[3], stats[3];
    int status = -1;
    LSFIT_line_to_points_2d(line, 3, point, normal, &status, stats);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(std::fabs(normal[0] * 2 - normal[1]) / std::sqrt(5.0), 1.0, 1e-14);
    EXPECT_NEAR(point[0], 4.0 / 3.0, 1e-15);
    EXPECT_NEAR(point[1], 11.0 / 3.0, 1e-15);
    for (double s : stats)
        EXPECT_NEAR(s, 0.0, 1e-14);
    /* On z = 3. */
    const double plane[12] = {0, 0, 3, 4, 0, 3, 4, 2, 3, -1, 5, 3};
    LSFIT_plane_to_points(plane, 4, point, normal, &status, stats);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(std::fabs(normal[2]), 1.0, 1e-15);
    EXPECT_EQ(point[2], 3.0);
    EXPECT_NEAR(point[0], 1.75, 1e-15);
    /* One point: the first eigenvector of the zero scatter matrix, through the point. */
    const double single[2] = {5, -2};
    LSFIT_line_to_points_2d(single, 1, point, normal, &status, stats);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(point[0], 5.0);
    EXPECT_EQ(point[1], -2.0);
    EXPECT_EQ(normal[0], 1.0);
    EXPECT_EQ(normal[1], 0.0);
    EXPECT_EQ(stats[0], 0.0);

    mt::Random rnd(17);
    for (int d : {2, 3}) {
        for (int trial = 0; trial < 6; ++trial) {
            const int n = 5 + trial * 3;
            std::vector<double> p;
            for (int i = 0; i < n; ++i) {
                const double s = rnd.uniform(-10, 10), t = rnd.uniform(-10, 10), e = rnd.uniform(-0.3, 0.3);
                if (d == 2)
                    p.insert(p.end(), {3 + s, -1 + 0.5 * s + e});
                else
                    p.insert(p.end(), {s + e, t, 2 + 0.2 * s - 0.3 * t + e});
            }
            if (d == 2)
                LSFIT_line_to_points_2d(p.data(), n, point, normal, &status, stats);
            else
                LSFIT_plane_to_points(p.data(), n, point, normal, &status, stats);
            ASSERT_EQ(status, 0);
            const FlatReference ref = flat_reference(p, d);
            const VectorXd got = Eigen::Map<VectorXd>(normal, d);
            EXPECT_NEAR(std::fabs(got.dot(ref.normal)), 1.0, 1e-12);
            EXPECT_NEAR(got.norm(), 1.0, 1e-15);
            for (int k = 0; k < d; ++k)
                EXPECT_NEAR(point[k], ref.centroid(k), 1e-13);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(stats[k], ref.stats[k], 1e-10) << "statistic " << k;
        }
    }
}

/* The same points in any unit give the same line or plane: three points on the line
   5x + 3y = 0, the plane through three integer points (a thousand times larger, the zero
   eigenvalue of their scatter matrix rounds to -6.8e-9; a millionth as large, every eigenvalue
   is below 1e-10), four points on z = 3, and noisy points along a line and a plane, each
   against the SVD of the centred points at scales from 1e-6 to 1e6. */
TEST_F(LsfitTest, LineAndPlaneInAnyUnit)
{
    mt::Random rnd(41);
    std::vector<double> noisy_line, noisy_plane;
    for (int i = 0; i < 9; ++i) {
        const double s = rnd.uniform(-4, 4), t = rnd.uniform(-4, 4);
        noisy_line.insert(noisy_line.end(), {1 + s, 2 - 0.7 * s + rnd.uniform(-0.05, 0.05)});
        noisy_plane.insert(noisy_plane.end(), {s, t, 0.5 * s + 0.25 * t + rnd.uniform(-0.05, 0.05)});
    }
    const struct Case {
        int d;
        std::vector<double> p;
    } cases[] = {
        {2, {0, 0, 3, -5, 6, -10}},
        {3, {-5, 9, -7, -1, -6, 6, 5, 6, 3}},
        {3, {0, 0, 3, 4, 0, 3, 4, 2, 3, -1, 5, 3}},
        {2, noisy_line},
        {3, noisy_plane},
    };
    for (const Case &c : cases) {
        const int n = int(c.p.size()) / c.d;
        for (double s : {1e-6, 1e-4, 1e-2, 1.0, 1e2, 1e3, 1e4, 1e6}) {
            std::vector<double> p;
            for (double v : c.p)
                p.push_back(v * s);
            double point[3], normal[3], stats[3];
            int status = -1;
            if (c.d == 2)
                LSFIT_line_to_points_2d(p.data(), n, point, normal, &status, stats);
            else
                LSFIT_plane_to_points(p.data(), n, point, normal, &status, stats);
            const std::string what = std::to_string(n) + " points, dimension " + std::to_string(c.d) +
                                     ", scale " + std::to_string(s);
            ASSERT_EQ(status, 0) << what;
            const FlatReference ref = flat_reference(p, c.d);
            const VectorXd got = Eigen::Map<VectorXd>(normal, c.d);
            EXPECT_NEAR(std::fabs(got.dot(ref.normal)), 1.0, 1e-12) << what;
            const double size = 10 * s; /* the points' extent */
            for (int k = 0; k < c.d; ++k)
                EXPECT_NEAR(point[k], ref.centroid(k), 1e-14 * size) << what;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(stats[k], ref.stats[k], 1e-12 * size) << what << ", statistic " << k;
        }
    }
}

/* Statistic [1], the root-mean-square distance of the points from the line or plane, for points
   visibly off a long line or a large plane: not 0 (the scatter matrix's rounding, which decides
   whether the points lie on a line or plane, is far above their distances), but the distance to
   full relative precision at any scale (to the rounding of the coordinates), against the
   smallest singular value of the centred points (Eigen's SVD; numpy's gives 0.003369 and
   6.77e-6 for the first two at scale 1). */
TEST_F(LsfitTest, StatisticOffALongLineOrPlane)
{
    const struct Case {
        int d;
        std::vector<double> p;
    } cases[] = {
        {2, {0, 0, 1e6, 0, 1, 0.005, 2, -0.005, 3, 0.003}},
        {3, {0, 0, 0, 1000, 0, 0, 0, 1000, 0, 1, 1, 1e-5, 2, 3, -1e-5, 5, 2, 1e-5}},
        {2, {-3e4, 4e4, 3e4, -4e4, 3, 4.25, 6, 8.5, 9.5, 12.5}}, /* turned off the axes */
        {3, {1e5, 0, 0, 0, 1e5, 0, 0, 0, 1e5, 1, 2, 99997 + 1e-4, 3, 3, 99994 - 1e-4}},
    };
    for (const Case &c : cases) {
        const int n = int(c.p.size()) / c.d;
        for (double s : {1e-3, 1.0, 1e3}) {
            std::vector<double> p;
            for (double v : c.p)
                p.push_back(v * s);
            double point[3], normal[3], stats[3];
            int status = -1;
            if (c.d == 2)
                LSFIT_line_to_points_2d(p.data(), n, point, normal, &status, stats);
            else
                LSFIT_plane_to_points(p.data(), n, point, normal, &status, stats);
            const std::string what = std::to_string(n) + " points, dimension " + std::to_string(c.d) +
                                     ", scale " + std::to_string(s);
            ASSERT_EQ(status, 0) << what;
            const FlatReference ref = flat_reference(p, c.d);
            ASSERT_GT(ref.stats[1], 0.0) << what;
            /* The distances are known to the rounding of the coordinates. */
            double extent = 0.0;
            for (double v : p)
                extent = std::fmax(extent, std::fabs(v));
            EXPECT_NEAR(stats[1], ref.stats[1], 1e-9 * ref.stats[1] + 16 * DBL_EPSILON * extent)
                << what;
            EXPECT_LE(stats[2], stats[1]) << what;
            EXPECT_LE(stats[1], stats[0]) << what;
        }
    }
}

/* The plane of three integer points from -9 to 9 and the circle through them, a hundred to
   ten thousand times larger, against the normal (b - a) x (c - a) and the circumcircle. */
TEST_F(LsfitTest, PlanesAndCirclesThroughPointTriples)
{
    mt::Random rnd(43);
    int tried = 0;
    for (int trial = 0; trial < 300; ++trial) {
        Eigen::Vector3d q[3];
        for (Eigen::Vector3d &v : q)
            for (int k = 0; k < 3; ++k)
                v(k) = std::floor(rnd.uniform(-9, 10));
        if (trial == 0) /* the triple that first showed the fault */
            q[0] = {-5, 9, -7}, q[1] = {-1, -6, 6}, q[2] = {5, 6, 3};
        const Eigen::Vector3d u = q[1] - q[0], v = q[2] - q[0], w = u.cross(v);
        if (w.norm() < 1) /* collinear */
            continue;
        ++tried;
        /* The circumcentre a + (|u|^2 v x w + |v|^2 w x u) / (2 |w|^2), radius its distance. */
        const Eigen::Vector3d centre = q[0] + (u.squaredNorm() * v.cross(w) + v.squaredNorm() * w.cross(u)) /
                                                  (2 * w.squaredNorm());
        const double r = (centre - q[0]).norm();
        for (double s : {1e2, 1e3, 1e4}) {
            double p[9];
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
                    p[3 * i + k] = q[i](k) * s;
            std::string what = "points";
            for (const Eigen::Vector3d &e : q)
                what += " (" + std::to_string(e(0)) + ", " + std::to_string(e(1)) + ", " + std::to_string(e(2)) + ")";
            what += " at scale " + std::to_string(s);
            double point[3], normal[3], stats[3];
            int status = -1;
            LSFIT_plane_to_points(p, 3, point, normal, &status, stats);
            ASSERT_EQ(status, 0) << what;
            EXPECT_NEAR(std::fabs(Eigen::Map<Eigen::Vector3d>(normal).dot(w.normalized())), 1.0, 1e-12) << what;
            EXPECT_LT(stats[0], 1e-12 * 20 * s) << what;
            /* The root-mean-square distance of points on the plane: the rounding of their
               distances, as [0]. */
            EXPECT_LE(stats[1], stats[0]) << what;
            double pp[3], pn[3] = {0, 0, 0}, center[3], radius, csys[12];
            LSFIT_circle_to_points_3d(p, 3, pp, pn, center, &radius, &status, stats, csys);
            ASSERT_EQ(status, 0) << what;
            EXPECT_NEAR(radius, r * s, 1e-9 * r * s) << what;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(center[k], centre(k) * s, 1e-9 * r * s) << what;
            EXPECT_LT(stats[0], 1e-9 * r * s) << what;
        }
    }
    EXPECT_GT(tried, 280);
}

TEST_F(LsfitTest, DegenerateFallbacksAtTheirThresholds)
{
    /* Line: every point within 0.001 of the centroid is degenerate. */
    double normal[3] = {9, 9, 9};
    const double close[4] = {0.000999, 0, -0.0005, 0.0005};
    EXPECT_EQ(kvm::lsfit_line_fallback(close, 2, normal), 1);
    EXPECT_EQ(normal[0], 9.0);
    const double apart[4] = {0.0005, 0.0005, 0.001, 0};
    EXPECT_EQ(kvm::lsfit_line_fallback(apart, 2, normal), 0); /* the farthest, (0.001, 0), turned */
    EXPECT_EQ(normal[0], 0.0);
    EXPECT_EQ(normal[1], 1.0);
    /* Plane: fewer than 3 points, all near the centroid, or all near the line through the
       farthest point. */
    const double two[6] = {1, 0, 0, -1, 0, 0};
    EXPECT_EQ(kvm::lsfit_plane_fallback(two, 2, normal), 1);
    const double tiny[9] = {0.0009, 0, 0, 0, 0.0009, 0, 0, 0, 0.0009};
    EXPECT_EQ(kvm::lsfit_plane_fallback(tiny, 3, normal), 1);
    const double thin[9] = {2.1, 0, 0, -2, 0.000999, 0, 0, 0, -0.0009};
    EXPECT_EQ(kvm::lsfit_plane_fallback(thin, 3, normal), 1);
    const double wide[9] = {2.1, 0, 0, -2, 0.0011, 0, 0, 0, -0.0009};
    EXPECT_EQ(kvm::lsfit_plane_fallback(wide, 3, normal), 0);
    EXPECT_EQ(normal[2], 1.0); /* (1,0,0) x (-2, 0.0011, 0) made unit */

    /* Through the routines: points spread 4e9 every way leave no eigenvalue below 1e19. */
    const double huge2[8] = {4e9, 0, -4e9, 0, 0, 4e9, 0, -4e9};
    double point[3], stats[3];
    int status = -1;
    LSFIT_line_to_points_2d(huge2, 4, point, normal, &status, stats);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::fabs(normal[0]), 0.0);
    EXPECT_EQ(normal[1], 1.0);
    EXPECT_EQ(stats[1], std::sqrt(1e19 / 4)); /* the search's starting value */
    const double huge3[18] = {4e9, 0, 0, -4e9, 0, 0, 0, 4e9, 0, 0, -4e9, 0, 0, 0, 4e9, 0, 0, -4e9};
    LSFIT_plane_to_points(huge3, 6, point, normal, &status, stats);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(normal[2], 1.0); /* (1,0,0) x (0,1,0) */
}

/* ---- circles and spheres ---------------------------------------------------------------------- */

TEST_F(LsfitTest, CirclesThroughTheirPointsAreExact)
{
    struct Case {
        std::vector<double> p;
        double cx, cy, r;
    } cases[] = {
        {{0, 0, 2, 0, 0, 2}, 1, 1, std::sqrt(2.0)},
        {on_circle(1, 2, 5, 12, 0.3, 0, nullptr), 1, 2, 5},
        {on_circle(-40, 7, 0.5, 5, 1.0, 0, nullptr), -40, 7, 0.5},
        {on_circle(3, 3, 100, 4, 0.1, 0, nullptr), 3, 3, 100},
    };
    for (const Case &c : cases) {
        double center[2], radius, stats[3];
        int status = -1;
        const int n = int(c.p.size()) / 2;
        LSFIT_circle_to_points_2d(c.p.data(), n, center, &radius, &status, stats);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(center[0], c.cx, 1e-9 * c.r);
        EXPECT_NEAR(center[1], c.cy, 1e-9 * c.r);
        EXPECT_NEAR(radius, c.r, 1e-9 * c.r);
        EXPECT_LT(stats[0], 1e-8 * c.r);
        EXPECT_LT(stats[1], 1e-12 * c.r); /* exactly on the circle: M's null vector, its residual rounding */

        /* The same points in the plane z = 0 with the normal given. */
        std::vector<double> p3;
        for (int i = 0; i < n; ++i)
            p3.insert(p3.end(), {c.p[size_t(2 * i)], c.p[size_t(2 * i + 1)], 0.0});
        double pp[3] = {9, 9, 9}, pn[3] = {0, 0, 1}, c3[3], csys[12];
        LSFIT_circle_to_points_3d(p3.data(), n, pp, pn, c3, &radius, &status, stats, csys);
        EXPECT_EQ(status, 0);
        EXPECT_NEAR(c3[0], c.cx, 1e-9 * c.r);
        EXPECT_NEAR(c3[1], c.cy, 1e-9 * c.r);
        EXPECT_EQ(c3[2], 0.0);
        EXPECT_NEAR(radius, c.r, 1e-9 * c.r);
        EXPECT_EQ(pp[2], 0.0); /* the plane point is the centroid */
        double R[9];
        ASSERT_TRUE(MTX3_init_z(pn, R));
        EXPECT_EQ(std::vector<double>(csys, csys + 3), std::vector<double>(pp, pp + 3));
        EXPECT_EQ(std::vector<double>(csys + 3, csys + 12), std::vector<double>(R, R + 9));
    }
    /* Collinear points: degenerate. */
    const double line[6] = {0, 0, 1, 1, 3, 3};
    double center[2], radius, stats[3];
    int status = -1;
    LSFIT_circle_to_points_2d(line, 3, center, &radius, &status, stats);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(radius, 1e19);
}

TEST_F(LsfitTest, NoisyCirclesAndSpheresAgainstTheAlgebraicReference)
{
    mt::Random rnd(23);
    for (int trial = 0; trial < 6; ++trial) {
        const double r = rnd.uniform(0.5, 50);
        const std::vector<double> p =
            on_circle(rnd.uniform(-20, 20), rnd.uniform(-20, 20), r, 8 + trial, rnd.uniform(0, 1), 0.05 * r, &rnd);
        const int n = int(p.size()) / 2;
        double center[2], radius, stats[3];
        int status = -1;
        LSFIT_circle_to_points_2d(p.data(), n, center, &radius, &status, stats);
        ASSERT_EQ(status, 0);
        const RoundReference ref = round_reference(p, 2);
        EXPECT_NEAR(center[0], ref.center(0), 1e-9 * r);
        EXPECT_NEAR(center[1], ref.center(1), 1e-9 * r);
        EXPECT_NEAR(radius, ref.radius, 1e-9 * r);
        EXPECT_NEAR(stats[1], std::sqrt(n / ref.lambda), 1e-8 * (1 + stats[1]));
        double largest = 0, sum = 0;
        for (int i = 0; i < n; ++i) {
            const double e = std::fabs(std::hypot(p[size_t(2 * i)] - center[0], p[size_t(2 * i + 1)] - center[1]) - radius);
            largest = std::max(largest, e);
            sum += e;
        }
        EXPECT_NEAR(stats[0], largest, 1e-12 * r);
        EXPECT_NEAR(stats[2], sum / n, 1e-12 * r);
    }
    for (int trial = 0; trial < 4; ++trial) {
        const double r = rnd.uniform(1, 10);
        std::vector<double> p;
        const double c[3] = {rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5)};
        const bool exact = trial == 0;
        for (int i = 0; i < 14; ++i) {
            const double th = rnd.uniform(0, M_PI), ph = rnd.uniform(0, 2 * M_PI);
            const double rr = exact ? r : r * (1 + rnd.uniform(-0.02, 0.02));
            p.insert(p.end(), {c[0] + rr * std::sin(th) * std::cos(ph), c[1] + rr * std::sin(th) * std::sin(ph),
                               c[2] + rr * std::cos(th)});
        }
        double center[3], radius, stats[3];
        int status = -1;
        LSFIT_sphere_to_points_3d(p.data(), 14, center, &radius, &status, stats);
        ASSERT_EQ(status, 0);
        if (exact) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(center[k], c[k], 1e-9 * r);
            EXPECT_NEAR(radius, r, 1e-9 * r);
            EXPECT_LT(stats[1], 1e-12 * r);
            continue;
        }
        const RoundReference ref = round_reference(p, 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(center[k], ref.center(k), 1e-9 * r);
        EXPECT_NEAR(radius, ref.radius, 1e-9 * r);
    }
    /* Four coplanar points on a sphere's great circle: degenerate for a sphere. */
    const double flat4[12] = {1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0};
    double center[3], radius, stats[3];
    int status = -1;
    LSFIT_sphere_to_points_3d(flat4, 4, center, &radius, &status, stats);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(radius, 1e19);
}

/* The same points in any unit give the same circle in that unit, with the statistics of that
   circle: six noisy points of an arc (the algebraic circle of radius 1.071074 in their own unit;
   below about 0.05 the decomposition of M once failed at its absolute limit and gave another
   circle, claimed exact), nine noisy points all round a circle, five points exactly on a
   100-degree arc of the circle of radius 2 about (3, 4), four points on an arc of a circle of
   radius 50000 three units long, 2e-5 high (a thousand times larger, the decomposition once took
   them for a line and gave the centroid and a deviation of 618 as a circle), the same turned, and
   three points on a line, which no circle fits. */
TEST_F(LsfitTest, CircleInAnyUnit)
{
    std::vector<double> exact;
    for (int i = 0; i < 5; ++i) {
        const double a = 0.3 + i * 25 * M_PI / 180;
        exact.insert(exact.end(), {3 + 2 * std::cos(a), 4 + 2 * std::sin(a)});
    }
    /* The circle through (0, 0), (1, h) and (3, 0), and (2, h) by symmetry: centre (1.5, yc) at
       equal distances from (0, 0) and (1, h), 2.25 + yc^2 = 0.25 + (yc - h)^2, yc = h/2 - 1/h. */
    const double h = 2e-5, yc = h / 2 - 1 / h;
    const std::vector<double> flat_arc = {0, 0, 1, h, 2, h, 3, 0};
    /* The same turned by the angle of (3, -5). */
    const double cs = 3 / std::sqrt(34.0), sn = -5 / std::sqrt(34.0);
    std::vector<double> turned_arc;
    for (size_t i = 0; i < flat_arc.size(); i += 2)
        turned_arc.insert(turned_arc.end(), {cs * flat_arc[i] - sn * flat_arc[i + 1], sn * flat_arc[i] + cs * flat_arc[i + 1]});
    mt::Random rnd(5);
    const struct Case {
        std::vector<double> p;
        enum { fit, on_circle, on_line } kind;
        Eigen::Vector2d centre;
        double radius;
    } cases[] = {
        {{1, 0, .95, .35, .8, .55, .52, .86, .3, .93, 0, 1.02}, Case::fit, {}, 0},
        {on_circle(-7, 2, 30, 9, 0.2, 1.5, &rnd), Case::fit, {}, 0},
        {exact, Case::on_circle, {3, 4}, 2},
        {flat_arc, Case::on_circle, {1.5, yc}, std::hypot(1.5, yc)},
        {turned_arc, Case::on_circle, {cs * 1.5 - sn * yc, sn * 1.5 + cs * yc}, std::hypot(1.5, yc)},
        {{0, 0, 3, -5, 6, -10}, Case::on_line, {}, 0},
    };
    for (const Case &c : cases) {
        const int n = int(c.p.size()) / 2;
        RoundReference unit;
        if (c.kind == Case::fit) {
            unit = round_reference(c.p, 2);
        } else {
            unit.center = c.centre;
            unit.radius = c.radius;
        }
        for (double s : {1e-3, 1e-2, 1e-1, 1.0, 1e1, 1e2, 1e3}) {
            std::vector<double> p;
            for (double v : c.p)
                p.push_back(v * s);
            double center[2], radius, stats[3];
            int status = -1;
            LSFIT_circle_to_points_2d(p.data(), n, center, &radius, &status, stats);
            const std::string what = std::to_string(n) + " points, radius " + std::to_string(unit.radius) +
                                     " at scale " + std::to_string(s);
            if (c.kind == Case::on_line) {
                EXPECT_EQ(status, 1) << what;
                EXPECT_EQ(radius, 1e19) << what;
                continue;
            }
            ASSERT_EQ(status, 0) << what;
            const double r = unit.radius * s;
            EXPECT_NEAR(center[0], unit.center(0) * s, 1e-9 * r) << what;
            EXPECT_NEAR(center[1], unit.center(1) * s, 1e-9 * r) << what;
            EXPECT_NEAR(radius, r, 1e-9 * r) << what;
            double largest = 0, sum = 0;
            for (int i = 0; i < n; ++i) {
                const double dx = p[size_t(2 * i)] - center[0], dy = p[size_t(2 * i + 1)] - center[1];
                const double e = std::fabs(std::hypot(dx, dy) - radius);
                largest = std::max(largest, e);
                sum += e;
            }
            EXPECT_NEAR(stats[0], largest, 1e-12 * r) << what;
            EXPECT_NEAR(stats[2], sum / n, 1e-12 * r) << what;
            if (c.kind == Case::on_circle) {
                EXPECT_LT(stats[0], 1e-12 * r) << what;
                EXPECT_LT(stats[1], 1e-12 * r) << what;
            } else {
                const double rms = s * std::sqrt(n / unit.lambda);
                EXPECT_NEAR(stats[1], rms, 1e-8 * rms) << what;
            }
        }
    }
}

TEST_F(LsfitTest, CentroidFallbackForPointsNoCircleFits)
{
    /* Points scattered over a wide box: no eigenvalue reaches 1e-10 (the best algebraic
       residual is too large), and the points do not lie on a line: the centroid and the
       root-mean-square distance from it. */
    mt::Random rnd(31);
    std::vector<double> p;
    for (int i = 0; i < 40; ++i)
        p.insert(p.end(), {rnd.uniform(-2e5, 2e5), rnd.uniform(-2e5, 2e5)});
    const RoundReference ref = round_reference(p, 2);
    ASSERT_LT(ref.lambda, 1e-10);
    double center[2], radius, stats[3];
    int status = -1;
    LSFIT_circle_to_points_2d(p.data(), 40, center, &radius, &status, stats);
    EXPECT_EQ(status, 0);
    const MatrixXd m = rows_of(p, 2);
    const VectorXd c = m.colwise().mean().transpose();
    EXPECT_NEAR(center[0], c(0), 1e-9 * 2e5);
    EXPECT_NEAR(center[1], c(1), 1e-9 * 2e5);
    EXPECT_NEAR(radius, std::sqrt((m.rowwise() - c.transpose()).rowwise().squaredNorm().mean()), 1e-9 * 2e5);
    EXPECT_EQ(stats[1], 0.0);
}

TEST_F(LsfitTest, CircleInAFittedPlane)
{
    /* A circle of radius 3 about (1, -2, 4) in a tilted plane. */
    const Eigen::Vector3d c(1, -2, 4), u = Eigen::Vector3d(1, 1, 0).normalized(),
                          v = Eigen::Vector3d(-1, 1, 2).normalized();
    std::vector<double> p;
    for (int i = 0; i < 7; ++i) {
        const double a = 0.4 + 0.9 * i;
        const Eigen::Vector3d q = c + 3 * (std::cos(a) * u + std::sin(a) * v);
        p.insert(p.end(), {q(0), q(1), q(2)});
    }
    double pp[3], pn[3] = {0, 0, 0}, center[3], radius, stats[3], csys[12];
    int status = -1;
    LSFIT_circle_to_points_3d(p.data(), 7, pp, pn, center, &radius, &status, stats, csys);
    ASSERT_EQ(status, 0);
    const Eigen::Vector3d n = u.cross(v);
    EXPECT_NEAR(std::fabs(Eigen::Map<Eigen::Vector3d>(pn).dot(n)), 1.0, 1e-12);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(center[k], c(k), 1e-10);
    EXPECT_NEAR(radius, 3.0, 1e-10);
    /* The frame: origin at the plane point, orthonormal rows, Z the plane normal. */
    const Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>> R(csys + 3);
    EXPECT_LT((R * R.transpose() - Eigen::Matrix3d::Identity()).norm(), 1e-14);
    EXPECT_NEAR(std::fabs(R.row(2).dot(n)), 1.0, 1e-12);
    EXPECT_EQ(std::vector<double>(csys, csys + 3), std::vector<double>(pp, pp + 3));

    /* Collinear points in space: some plane through the line, and no circle in it. */
    const double line[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    double none[3] = {0, 0, 0};
    LSFIT_circle_to_points_3d(line, 3, pp, none, center, &radius, &status, stats, csys);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(radius, 1e19);
    EXPECT_NEAR(none[0] + none[1] + none[2], 0.0, 1e-15); /* the fitted normal is across the line */
}

TEST_F(LsfitTest, NoInputPointsIsAnInternalError)
{
    double a[3], b[3], c[3], r, stats[3], csys[12];
    int status;
    struct Case {
        int line;
        std::function<void()> call;
    } cases[] = {
        {188, [&] { LSFIT_line_to_points_2d(a, 0, b, c, &status, stats); }},
        {253, [&] { LSFIT_plane_to_points(a, 0, b, c, &status, stats); }},
        {321, [&] { LSFIT_circle_to_points_2d(a, 0, b, &r, &status, stats); }},
        {381, [&] { LSFIT_sphere_to_points_3d(a, 0, b, &r, &status, stats); }},
        {253, [&] {
             double n0[3] = {0, 0, 0};
             LSFIT_circle_to_points_3d(a, 0, b, n0, c, &r, &status, stats, csys);
         }},
        {321, [&] {
             double n1[3] = {0, 0, 1};
             LSFIT_circle_to_points_3d(a, 0, b, n1, c, &r, &status, stats, csys);
         }},
    };
    SM_statistics_t before, after;
    for (const Case &k : cases) {
        SM_ask_statistics(&before);
        mt::Raised e = kvtest::raised(k.call);
        SM_ask_statistics(&after);
        EXPECT_EQ(e.code, ERROR_INTERNAL);
        EXPECT_EQ(e.message, "There are no input points.");
        mt::expect_raised_at("lsfit", k.line);
        EXPECT_EQ(after.transient_bytes_in_use, before.transient_bytes_in_use);
    }
}

} // namespace
