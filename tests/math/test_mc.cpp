/* The MC_ family of vectors, lines, planes and 3x3 systems, checked against Eigen. */
#include <Eigen/Dense>

#include <cmath>
#include <limits>

#include <kvmath/mc.h>

#include "eigen_reference.h"
#include "math_test_util.h"

namespace {

// Checks the MC_ geometry routines in two ways: small hand-made inputs whose results are known,
// and seeded random inputs compared with Eigen or with a formula written out in the test. The
// random loops over linear systems, line pairs and line-plane pairs skip nearly degenerate draws,
// where rounding would swamp the tolerances. Rejected input is run through kvtest::raised, whose
// result supplies the error code and message to compare. Vectors and systems are flat double
// arrays, so several tests first rebuild them as Eigen objects.
class McTest : public mt::MathTest {};

using Eigen::Matrix3d;
using Eigen::Vector3d;

// Reads just the first three doubles, so passing a 12-element coordinate system yields its origin.
Vector3d ev(const double *v) { return Vector3d(v[0], v[1], v[2]); }

TEST_F(McTest, VectorArithmeticAliasesSafely)
{
    double a[3] = {1, 2, 3}, b[3] = {-4, 0.5, 2}, out[3];
    MC_AxB(a, b, out);
    Vector3d c = ev(a).cross(ev(b));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(out[k], c[k]);
    // The output is also an input, so each component must be read before it is overwritten: 2*1-4
    // = -2, 2*2+0.5 = 4.5, 2*3+2 = 8.
    MC_aApB(2.0, a, b, b); /* out = b */
    EXPECT_EQ(b[0], -2.0);
    EXPECT_EQ(b[1], 4.5);
    EXPECT_EQ(b[2], 8.0);
    MC_AmB(a, a, a);
    EXPECT_EQ(MC_length2(a), 0.0);
    const double p[3] = {1, 2, 2}, q[3] = {0, 0, 0};
    EXPECT_EQ(MC_length(p), 3.0);
    EXPECT_EQ(MC_dist(p, q), 3.0);
    EXPECT_EQ(MC_dist2(p, q), 9.0);
    EXPECT_EQ(MC_A_dot_B(p, p), 9.0);
    const double c3[3] = {0, 0, 1};
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    EXPECT_EQ(MC_triple_product(x, y, c3), 1.0);
}

TEST_F(McTest, UnitVectorAndItsError)
{
    double a[3] = {0, 3, 4};
    MC_v_unit(a);
    EXPECT_DOUBLE_EQ(a[1], 0.6);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 5e-5 is not zero, yet it must be rejected too: the null test is a tolerance on length, not a
    // comparison with 0. NaN must not slip past that test either.
    for (double bad : {0.0, 5e-5, nan}) {
        double v[3] = {bad, 0, 0};
        mt::Raised r = kvtest::raised([&] { MC_v_unit(v); });
        if (std::isnan(bad) && checking()) {
            /* Invalid operations trap at checking level 1: the comparison itself raises. */
            EXPECT_EQ(r.code, ERROR_FLOATING_POINT);
            continue;
        }
        EXPECT_EQ(r.code, MC_ERROR_NUMBER) << bad;
        EXPECT_EQ(r.message, "tried to unitize null vector");
    }
}

TEST_F(McTest, ParallelPerpendicularAndAngle)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, mx[3] = {-1, 0, 0};
    const double tilt[3] = {std::cos(0.004), std::sin(0.004), 0}; /* |x x tilt|^2 = 1.6e-5 */
    // sin(0.0045)^2 is about 2.02e-5, so this pair and the one above bracket the limit on the
    // squared cross product between 1.6e-5 and 2.02e-5.
    const double more[3] = {std::cos(0.0045), std::sin(0.0045), 0};
    EXPECT_TRUE(MC_q_parallel(x, tilt));
    EXPECT_FALSE(MC_q_parallel(x, more));
    EXPECT_TRUE(MC_q_perp(x, y));
    // The dot product with x is 0.99e-4, small but not zero, which must still count as
    // perpendicular.
    const double almost[3] = {0.99e-4, 1, 0};
    EXPECT_TRUE(MC_q_perp(x, almost));
    EXPECT_EQ(MC_get_angle(x, x), 0.0);
    EXPECT_EQ(MC_get_angle(x, mx), 3.141592653589793);
    EXPECT_DOUBLE_EQ(MC_get_angle(x, y), std::acos(0.0));
}

TEST_F(McTest, CramerSolveMatchesEigenAndKeepsTheSystem)
{
    mt::Random rnd(11);
    for (int i = 0; i < 200; ++i) {
        // Three rows of four: coefficients in s[4*r] to s[4*r+2], right-hand side in s[4*r+3].
        // MC_determinant takes the same layout and must skip every fourth value.
        double s[12];
        rnd.vec(s, 12, -10, 10);
        Matrix3d a;
        Vector3d b;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                a(r, c) = s[4 * r + c];
            b[r] = s[4 * r + 3];
        }
        // The tolerance is relative for determinants above 1 in size and absolute below that.
        EXPECT_NEAR(MC_determinant(s), a.determinant(), 1e-10 * std::fmax(1.0, std::fabs(a.determinant())));
        if (std::fabs(a.determinant()) < 1e-2)
            continue;
        double copy[12], x[3];
        // Taken before the solve so that the memcmp can prove the caller's system is left
        // untouched, bit for bit.
        std::memcpy(copy, s, sizeof s);
        MC_solve_3(s, x);
        EXPECT_EQ(0, std::memcmp(copy, s, sizeof s));
        Vector3d ref = eref::partial_piv_lu_solve(a, b);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(x[k], ref[k], 1e-9 * std::fmax(1.0, ref.norm()));
    }
}

TEST_F(McTest, SingularSystemRaises)
{
    // Row two is twice row one, right-hand side included, and the determinant is exactly 0: -2 - 4
    // + 6.
    double s[12] = {1, 2, 3, 1, 2, 4, 6, 2, 0, 1, 1, 3};
    double x[3] = {7, 7, 7};
    mt::Raised r = kvtest::raised([&] { MC_solve_3(s, x); });
    EXPECT_EQ(r.code, MC_ERROR_NUMBER);
    EXPECT_EQ(r.message, "zero determinant in linear system");
    // The output keeps its initial 7, so the error has to be raised before x[0] is written.
    EXPECT_EQ(x[0], 7.0);
}

TEST_F(McTest, DistanceBetweenLines)
{
    mt::Random rnd(5);
    for (int i = 0; i < 100; ++i) {
        double d1[3], p1[3], d2[3], p2[3];
        rnd.vec(d1, 3), rnd.vec(p1, 3, -5, 5), rnd.vec(d2, 3), rnd.vec(p2, 3, -5, 5);
        Vector3d n = ev(d1).cross(ev(d2));
        if (n.squaredNorm() < 1e-4)
            continue;
        // The distance is the gap between any two points of the lines, projected on the unit
        // common normal.
        double ref = std::fabs(n.normalized().dot(ev(p1) - ev(p2)));
        EXPECT_NEAR(MC_dist_lines(d1, p1, d2, p2), ref, 1e-12);
    }
    /* Parallel lines 2 apart; a point on the first line gives 0. */
    const double d[3] = {1, 0, 0}, a[3] = {0, 0, 0}, b[3] = {5, 2, 0}, c[3] = {-3, 0, 0};
    EXPECT_NEAR(MC_dist_lines(d, a, d, b), 2.0, 1e-15);
    EXPECT_EQ(MC_dist_lines(d, a, d, c), 0.0);
    EXPECT_EQ(MC_dist_lines(d, a, d, a), 0.0);
}

TEST_F(McTest, SignedPlaneDistances)
{
    const double na[3] = {0, 0, 1}, nb[3] = {0, 0, -1}, nc[3] = {0, 1, 0};
    // The second plane, -z = 3, lies at z = -3, so measured along the first normal it is -3 - 1 =
    // -4.
    EXPECT_EQ(MC_signed_dist_planes(na, 1.0, nb, 3.0), -4.0);
    EXPECT_EQ(MC_signed_dist_planes(na, 1.0, na, 3.0), 2.0);
    // Planes that are not parallel intersect, and the expected distance is then 0.
    EXPECT_EQ(MC_signed_dist_planes(na, 1.0, nc, 3.0), 0.0);
    const double axis[3] = {1, 0, 0}, pt[3] = {0, 0, 7};
    // The axis runs parallel to the plane at height 7, giving 7 - 2 = 5; the next call's axis
    // pierces the plane, giving 0.
    EXPECT_EQ(MC_signed_dist_plane_axis(na, 2.0, axis, pt), 5.0);
    EXPECT_EQ(MC_signed_dist_plane_axis(na, 2.0, na, pt), 0.0);
}

TEST_F(McTest, LineMeetsPlane)
{
    mt::Random rnd(9);
    for (int i = 0; i < 200; ++i) {
        double dir[3], pt[3], n[3];
        rnd.vec(dir, 3), rnd.vec(pt, 3, -5, 5), rnd.vec(n, 3);
        double d = rnd.uniform(-3, 3);
        double den = mt::dot3(n, dir);
        if (std::fabs(den) < 0.1 || MC_length(dir) < 0.2)
            continue;
        double out[3];
        MC_axis_plane_x(dir, pt, n, d, out);
        // Solves n.(pt + t*dir) = d for t; den is the divisor, hence the skip when it is small.
        double t = (d - mt::dot3(n, pt)) / den;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], pt[k] + t * dir[k], 1e-9);
    }
    // The line stays at z = 1 and never reaches the plane z = 0, so there is no point to return.
    const double dir[3] = {1, 0, 0}, pt[3] = {0, 0, 1}, n[3] = {0, 0, 1};
    double out[3];
    mt::Raised r = kvtest::raised([&] { MC_axis_plane_x(dir, pt, n, 0.0, out); });
    EXPECT_EQ(r.code, MC_ERROR_NUMBER);
}

TEST_F(McTest, PerpendicularUnitVector)
{
    // Some inputs are not of unit length, down to 1e-3, but the result must be.
    const double cases[][3] = {{1, 0, 0},   {0, 1, 0},     {0, 0, 1},  {0.6, 0.8, 0},
                               {0.3, 0.3, 0.9}, {0.1, 0.2, 0}, {0, 1e-3, 0}};
    for (const auto &a : cases) {
        double out[3];
        MC_perp_vec(a, out);
        EXPECT_NEAR(MC_length(out), 1.0, 1e-15);
        EXPECT_NEAR(mt::dot3(a, out), 0.0, 1e-15);
    }
    const double nul[3] = {0, 0, 0};
    double out[3];
    mt::Raised r = kvtest::raised([&] { MC_perp_vec(nul, out); });
    EXPECT_EQ(r.code, MC_ERROR_NUMBER);
}

TEST_F(McTest, CsysToCsysMotionMatchesEigen)
{
    mt::Random rnd(21);
    for (int i = 0; i < 50; ++i) {
        double a[12], b[12];
        // Each system holds its origin in elements 0 to 2, then three orthonormal axes taken from
        // a normalized quaternion.
        for (double *s : {a, b}) {
            rnd.vec(s, 3, -10, 10);
            Eigen::Quaterniond q(rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1));
            Matrix3d m = q.normalized().toRotationMatrix();
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    s[3 + 3 * r + c] = m(r, c); /* rows are the axes */
        }
        double t[16];
        EXPECT_EQ(MC_calc_csys_to_csys_transform(a, b, t), 0);
        EXPECT_EQ(t[12], 0.0);
        EXPECT_EQ(t[15], 1.0);
        double u[3];
        rnd.vec(u, 3, -5, 5);
        /* The point with coordinates u in A ... */
        Matrix3d ma, mb;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ma(r, c) = a[3 + 3 * r + c], mb(r, c) = b[3 + 3 * r + c];
        // The axes are rows, so the transpose turns local coordinates into a sum of axes. The
        // motion must carry this point to the one with the same coordinates u in B.
        Vector3d pa = ev(a) + ma.transpose() * ev(u);
        Vector3d pb = ev(b) + mb.transpose() * ev(u);
        double p[3] = {pa[0], pa[1], pa[2]}, out[3];
        MC_apply_transform_to_point(t, p, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], pb[k], 1e-12);
        /* ... and a vector ignores the translation. */
        double v[3] = {u[0], u[1], u[2]};
        MC_apply_transform_to_vector(t, v, v);
        // ma takes the vector into A's coordinates and the transpose of mb rebuilds it on B's
        // axes. The call above works in place, so the reference uses u, not v.
        Vector3d vr = mb.transpose() * ma * ev(u);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v[k], vr[k], 1e-12);
    }
}

TEST_F(McTest, ProjectionsOntoLinesAndPlanes)
{
    const double dir[3] = {0, 0, 1}, q[3] = {1, 1, 0}, p[3] = {4, 5, 6};
    double out[3];
    MC_proj_point_onto_line(p, dir, q, out);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], 6.0);
    // The offset from the line to p is (3, 4, 0), of length 5; the result is that offset scaled to
    // unit length.
    MC_perp_from_line_to_point(p, dir, q, out);
    EXPECT_DOUBLE_EQ(out[0], 0.6);
    EXPECT_DOUBLE_EQ(out[1], 0.8);
    EXPECT_EQ(out[2], 0.0);
    /* On the line within a squared distance of 1e-8 (inclusive). */
    const double near[3] = {1 + 0.6e-4, 1 + 0.79e-4, 3}, far[3] = {1 + 0.6e-4, 1 + 0.81e-4, 3};
    EXPECT_TRUE(MC_q_point_on_line(near, dir, q));
    EXPECT_FALSE(MC_q_point_on_line(far, dir, q));
    const double n[3] = {0, 1, 0};
    MC_proj_point_onto_plane(p, n, 2.0, out);
    EXPECT_EQ(out[0], 4.0);
    EXPECT_EQ(out[1], 2.0);
    EXPECT_EQ(out[2], 6.0);
    // This point lies on the line itself, so the offset is null and has no direction to normalize.
    const double on[3] = {1, 1, 5};
    mt::Raised r = kvtest::raised([&] { MC_perp_from_line_to_point(on, dir, q, out); });
    EXPECT_EQ(r.code, MC_ERROR_NUMBER);
}

} // namespace
