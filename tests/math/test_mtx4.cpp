/* 4x4 transforms: composition order, inversion (singular matrices refused), comparison and the
   constructions, checked against Eigen. */
#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>
#include <cstring>
#include <limits>

#include <kvmath/mc.h>
#include <kvmath/mtx.h>

#include "eigen_reference.h"
#include "math_test_util.h"

namespace {

// Checks 4x4 transforms held as 16 doubles in row order, with points treated as columns, so the
// translation sits in elements 3, 7 and 11. The helpers carry matrices between this layout and
// Eigen's, build a plain translation, and push a point through the library's own transform call.
// The tests then pair hand-worked cases, often compared exactly, with random ones measured against
// an Eigen reference within a tolerance. Refused input is checked through the status returned and
// through output buffers filled beforehand, which must keep their values.
class Mtx4Test : public mt::MathTest {};

using Eigen::Matrix4d;
using Eigen::Vector3d;

const double kNan = std::numeric_limits<double>::quiet_NaN();

// Copies by index because Matrix4d stores its elements by column by default; mapping the 16
// doubles directly would give the transpose.
Matrix4d em(const double *m)
{
    Matrix4d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r(i, j) = m[4 * i + j];
    return r;
}

void from_eigen(const Matrix4d &r, double *m)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[4 * i + j] = r(i, j);
}

// The tolerance is absolute and applies to each element, so callers with large entries have to
// scale it themselves.
void expect_near(const double *a, const Matrix4d &b, double tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a[4 * i + j], b(i, j), tol) << "element " << 4 * i + j;
}

// Overwrites all 16 elements of m, so the caller need not initialise it.
void translation(double x, double y, double z, double *m)
{
    const double t[16] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
    // The size is taken from t, the array; m is only a pointer here, and sizeof m would copy too
    // little.
    std::memcpy(m, t, sizeof t);
}

Vector3d apply(const double *m, const Vector3d &p)
{
    double in[3] = {p[0], p[1], p[2]}, out[3];
    MC_apply_transform_to_point(m, in, out);
    return Vector3d(out[0], out[1], out[2]);
}

TEST_F(Mtx4Test, MultiplyAppliesTheFirstArgumentFirst)
{
    double a[16], b[16], out[16];
    translation(1, 0, 0, a);
    translation(0, 2, 0, b);
    MTX4_multiply(a, b, out);
    double expected[16];
    translation(1, 2, 0, expected);
    // A comparison of bytes is stricter than ==: it would also tell -0.0 from 0.0.
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof out));

    /* Rotation of 90 degrees about Z, and a translation by (1, 0, 0). */
    double r[16];
    const double o[3] = {0, 0, 0}, z[3] = {0, 0, 1};
    ASSERT_EQ(MTX4_rotation(o, z, 90.0, r), 0);
    double rt[16], tr[16];
    MTX4_multiply(r, a, rt); /* rotate, then translate */
    MTX4_multiply(a, r, tr); /* translate, then rotate */
    // With rt, (1, 0, 0) turns to (0, 1, 0) and then moves to (1, 1, 0). With tr it moves to (2,
    // 0, 0) first and then turns to (0, 2, 0).
    Vector3d p = apply(rt, Vector3d(1, 0, 0)), q = apply(tr, Vector3d(1, 0, 0));
    EXPECT_NEAR(p[0], 1.0, 1e-14);
    EXPECT_NEAR(p[1], 1.0, 1e-14);
    EXPECT_NEAR(q[0], 0.0, 1e-14);
    EXPECT_NEAR(q[1], 2.0, 1e-14);

    mt::Random rnd(1);
    for (int i = 0; i < 100; ++i) {
        double x[16], y[16];
        rnd.vec(x, 16, -3, 3);
        rnd.vec(y, 16, -3, 3);
        MTX4_multiply(x, y, out);
        // Points are columns, so the matrix applied first stands on the right: multiply(x, y)
        // corresponds to y * x in Eigen.
        expect_near(out, em(y) * em(x), 1e-13);
        MTX4_multiply_t(x, y, out);
        // Only the first argument is transposed.
        expect_near(out, em(y) * em(x).transpose(), 1e-13);
        // The copy must be taken before the next call, which overwrites x with the product.
        Matrix4d before = em(x);
        MTX4_multiply(x, y, x); /* out = a */
        expect_near(x, em(y) * before, 1e-13);
    }
}

TEST_F(Mtx4Test, InverseMatchesEigen)
{
    mt::Random rnd(2);
    int inverted = 0;
    for (int i = 0; i < 500; ++i) {
        double m[16], inv[16];
        rnd.vec(m, 16, -5, 5);
        /* Rows of very different sizes, as transforms with large translations have. */
        double s = std::pow(10.0, rnd.uniform(-4, 4));
        // The scaled row moves with i, so each of the four rows takes its turn at being far larger
        // or smaller than the others.
        for (int k = 0; k < 4; ++k)
            m[4 * (i % 4) + k] *= s;
        Matrix4d e = em(m);
        const double rcond = eref::full_piv_lu_rcond(e);
        // Close to singular, the reference inverse is itself inaccurate and a refusal would be
        // legitimate, so such draws are skipped.
        if (rcond < 1e-8)
            continue;
        ASSERT_EQ(MTX4_invert(m, inv), 0) << i;
        Matrix4d ref = e.inverse();
        double scale = ref.cwiseAbs().maxCoeff();
        // For example, a largest inverse element of 2 and an rcond of 1e-3 allow an error of 2e-11
        // per element.
        expect_near(inv, ref, 1e-14 * scale / rcond); /* forward error of order eps x cond */
        Matrix4d id = em(inv) * e;
        EXPECT_TRUE(id.isApprox(Matrix4d::Identity(), 1e-8)) << id;
        ++inverted;
    }
    // Guards the skip above: without a minimum count the test could pass having compared almost
    // nothing.
    EXPECT_GT(inverted, 400);
}

TEST_F(Mtx4Test, InverseOfRigidMotionsAndScalings)
{
    mt::Random rnd(3);
    for (int i = 0; i < 100; ++i) {
        double axis[3], center[3], factors[3], r[16], s[16], m[16], inv[16];
        rnd.vec(axis, 3);
        rnd.vec(center, 3, -1000, 1000);
        for (double &f : factors)
            f = std::pow(10.0, rnd.uniform(-6, 6));
        ASSERT_EQ(MTX4_rotation(center, axis, rnd.uniform(-360, 360), r), 0);
        MTX4_scaling(center, factors, s);
        // The rotation acts first and the scaling second, both about the same centre.
        MTX4_multiply(r, s, m);
        ASSERT_EQ(MTX4_invert(m, inv), 0);
        Matrix4d ref = em(m).inverse();
        // The tolerance is relative for elements above 1 and absolute below: 5000 allows 5e-6,
        // while 0.001 still allows 1e-9.
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(inv[k], ref(k / 4, k % 4), 1e-9 * std::fmax(1.0, std::fabs(ref(k / 4, k % 4))));
    }
}

TEST_F(Mtx4Test, ExtremeScalesInvertWithoutOverflow)
{
    double m[16], inv[16];
    // The determinant is about 1 although the entries lie 400 decades apart, so its size says
    // nothing about the range of the elements.
    const double wide[16] = {1e-200, 0, 0, 0, 0, 1e200, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(MTX4_invert(wide, inv), 0);
    // The expected value is written as the same division, which makes an exact comparison possible
    // even where the reciprocal is rounded.
    EXPECT_EQ(inv[0], 1 / 1e-200);
    EXPECT_EQ(inv[5], 1 / 1e200);
    /* Scaling about a far centre: the translation column is much larger than the linear part. */
    translation(1e8, -1e8, 3e7, m);
    // The inverse has 1e7 on the diagonal and a translation of about (-1e15, 1e15, -3e14).
    m[0] = m[5] = m[10] = 1e-7;
    ASSERT_EQ(MTX4_invert(m, inv), 0);
    Matrix4d id = em(inv) * em(m);
    EXPECT_TRUE(id.isApprox(Matrix4d::Identity(), 1e-12)) << id;
    /* An inverse too large to represent is refused, at every checking level, without a
       floating-point fault. */
    const double tiny[16] = {1e-310, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    mt::Raised r = kvtest::raised([&] { EXPECT_EQ(MTX4_invert(tiny, inv), 1); });
    EXPECT_EQ(r.code, 0) << r.message;
}

TEST_F(Mtx4Test, SingularMatricesAreNeverReportedInverted)
{
    double out[16];
    const double sentinel = 12345.0;
    // One buffer serves all the fixed cases below, so a single check after them shows that none of
    // them wrote to it.
    for (double &v : out)
        v = sentinel;
    /* A zero row. */
    double zero_row[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 1};
    EXPECT_EQ(MTX4_invert(zero_row, out), 1);
    /* Equal rows, dependent rows, rank 3 and rank 2 products: no zero pivot appears exactly. */
    double equal_rows[16] = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 1};
    EXPECT_EQ(MTX4_invert(equal_rows, out), 1);
    double dependent[16] = {0.1, 0.2, 0.3, 0.7, 0.4, 0.5, 0.6, 0.1, 0.7, 0.8, 0.9, 1.1, 0, 0, 0, 1};
    // Replaces the third row given above by a combination of the first two, for example 0.3 * 0.1
    // + 0.7 * 0.4 = 0.31. Rounding can leave the rows not quite dependent, and the matrix must
    // still be refused.
    for (int k = 0; k < 4; ++k)
        dependent[8 + k] = 0.3 * dependent[k] + 0.7 * dependent[4 + k];
    EXPECT_EQ(MTX4_invert(dependent, out), 1);
    double flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}; /* projection */
    EXPECT_EQ(MTX4_invert(flat, out), 1);
    // Apart from its first element this is the identity, so only the non-finite value can cause
    // the refusal.
    double not_finite[16] = {kNan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(MTX4_invert(not_finite, out), 1);
    not_finite[0] = HUGE_VAL;
    EXPECT_EQ(MTX4_invert(not_finite, out), 1);
    for (double v : out)
        EXPECT_EQ(v, sentinel); /* untouched */

    mt::Random rnd(4);
    for (int i = 0; i < 2000; ++i) {
        int rank = 1 + i % 3;
        // A 4 x rank matrix times a rank x 4 matrix has at most that rank, up to rounding; the
        // ranks run through 1, 2 and 3.
        Eigen::MatrixXd u(4, rank), v(rank, 4);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < rank; ++c)
                u(r, c) = rnd.uniform(-1, 1), v(c, r) = rnd.uniform(-1, 1);
        // The overall scale varies over ten decades, so singularity has to be judged relative to
        // the size of the elements, not by a fixed threshold.
        Matrix4d e = u * v * std::pow(10.0, rnd.uniform(-5, 5));
        double m[16];
        from_eigen(e, m);
        ASSERT_EQ(MTX4_invert(m, out), 1) << "rank " << rank << "\n" << e;
    }
}

TEST_F(Mtx4Test, RotationAboutAnAxisThroughAPoint)
{
    const double center[3] = {1, 0, 0}, z[3] = {0, 0, 1}, mz[3] = {0, 0, -1}, nul[3] = {0, 0, 0};
    double a[16], b[16];
    ASSERT_EQ(MTX4_rotation(center, z, 90.0, a), 0);
    // Relative to the centre the point is (1, 0, 0); it turns to (0, 1, 0), which is (1, 1, 0)
    // after adding the centre back.
    Vector3d p = apply(a, Vector3d(2, 0, 0));
    EXPECT_NEAR(p[0], 1.0, 1e-14);
    EXPECT_NEAR(p[1], 1.0, 1e-14);
    EXPECT_NEAR(p[2], 0.0, 1e-14);
    // Reversing both the axis and the angle describes the same rotation, and the result is
    // required to match bit for bit.
    ASSERT_EQ(MTX4_rotation(center, mz, -90.0, b), 0);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
    double untouched[16] = {7};
    EXPECT_EQ(MTX4_rotation(center, nul, 90.0, untouched), 1);
    EXPECT_EQ(untouched[0], 7.0);

    mt::Random rnd(5);
    for (int i = 0; i < 100; ++i) {
        double c[3], axis[3], m[16];
        rnd.vec(c, 3, -10, 10);
        rnd.vec(axis, 3);
        double deg = rnd.uniform(-720, 720);
        ASSERT_EQ(MTX4_rotation(c, axis, deg, m), 0);
        // Read from the right: move the centre to the origin, rotate, move back. AngleAxisd
        // requires a unit axis, hence the normalisation, and an angle in radians.
        Eigen::Affine3d ref = Eigen::Translation3d(c[0], c[1], c[2]) *
                              Eigen::AngleAxisd(deg * 0.01745329251994328, Vector3d(axis[0], axis[1], axis[2]).normalized()) *
                              Eigen::Translation3d(-c[0], -c[1], -c[2]);
        expect_near(m, ref.matrix(), 1e-13);
    }
}

TEST_F(Mtx4Test, MirrorAndScaling)
{
    // The normal has length 2 on purpose: the result must not depend on its length. The point at z
    // = 3 lies 2 below the plane z = 5 and lands at 7.
    const double point[3] = {0, 0, 5}, normal[3] = {0, 0, 2}, nul[3] = {0, 0, 0};
    double m[16];
    ASSERT_EQ(MTX4_mirror(point, normal, m), 0);
    Vector3d p = apply(m, Vector3d(1, 2, 3));
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[1], 2.0);
    EXPECT_EQ(p[2], 7.0);
    double untouched[16] = {7};
    EXPECT_EQ(MTX4_mirror(point, nul, untouched), 1);
    EXPECT_EQ(untouched[0], 7.0);
    mt::Random rnd(6);
    for (int i = 0; i < 50; ++i) {
        double q[3], n[3];
        rnd.vec(q, 3, -5, 5);
        rnd.vec(n, 3);
        ASSERT_EQ(MTX4_mirror(q, n, m), 0);
        Vector3d un = Vector3d(n[0], n[1], n[2]).normalized();
        Eigen::Hyperplane<double, 3> plane(un, Vector3d(q[0], q[1], q[2]));
        Vector3d x(rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5));
        // Going back by twice the signed distance along the unit normal carries the point to the
        // other side of the plane.
        Vector3d ref = x - 2 * plane.signedDistance(x) * un;
        EXPECT_TRUE(apply(m, x).isApprox(ref, 1e-13));
        // A reflection reverses orientation and keeps volume, so its determinant is -1.
        EXPECT_NEAR(em(m).determinant(), -1.0, 1e-13);
    }
    const double c[3] = {1, 1, 1}, f[3] = {2, 2, 2};
    MTX4_scaling(c, f, m);
    EXPECT_EQ(apply(m, Vector3d(1, 1, 1)), Vector3d(1, 1, 1));
    // Only the offset from the centre is scaled: 1 + 2 * (2 - 1) = 3 in x, while y and z have no
    // offset.
    EXPECT_EQ(apply(m, Vector3d(2, 1, 1)), Vector3d(3, 1, 1));
    // Even a uniform factor goes into the linear part and leaves the last element at 1.
    EXPECT_EQ(m[15], 1.0);
}

TEST_F(Mtx4Test, CsysToCsysAgreesWithTheMcMotion)
{
    mt::Random rnd(7);
    for (int i = 0; i < 50; ++i) {
        double oa[3], ob[3], a[12], b[12];
        rnd.vec(oa, 3, -10, 10);
        rnd.vec(ob, 3, -10, 10);
        double xa[3], ya[3], xb[3], yb[3], tmp[3];
        rnd.vec(xa, 3), rnd.vec(tmp, 3);
        // The cross product makes Y perpendicular to X, which the call below demands; neither
        // vector needs unit length.
        MC_AxB(xa, tmp, ya);
        rnd.vec(xb, 3), rnd.vec(tmp, 3);
        MC_AxB(xb, tmp, yb);
        double out[16], ref[16];
        ASSERT_EQ(MTX4_csys_to_csys(oa, xa, ya, ob, xb, yb, out), 0);
        // The 24 bytes are three doubles: the origin fills elements 0 to 2 and the axes follow
        // from element 3.
        std::memcpy(a, oa, 24);
        std::memcpy(b, ob, 24);
        // MTX3_init reports success as 1, whereas the MTX4 constructions return 0.
        ASSERT_EQ(MTX3_init(xa, ya, a + 3), 1);
        ASSERT_EQ(MTX3_init(xb, yb, b + 3), 1);
        MC_calc_csys_to_csys_transform(a, b, ref);
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(out[k], ref[k], 1e-12);
        /* The origin of A lands on the origin of B, A's X direction on B's. */
        Vector3d o = apply(out, Vector3d(oa[0], oa[1], oa[2]));
        EXPECT_TRUE(o.isApprox(Vector3d(ob[0], ob[1], ob[2]), 1e-12));
    }
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, skew[3] = {1, 1, 0}, nul[3] = {0, 0, 0};
    double untouched[16] = {7};
    EXPECT_EQ(MTX4_csys_to_csys(o, x, nul, o, x, y, untouched), 1);
    EXPECT_EQ(MTX4_csys_to_csys(o, x, y, o, x, skew, untouched), 1); /* not perpendicular */
    EXPECT_EQ(untouched[0], 7.0);
}

TEST_F(Mtx4Test, ComparisonsAndRepair)
{
    double a[16], b[16];
    translation(1, 2, 3, a);
    std::memcpy(b, a, sizeof a);
    b[12] = 0.5; /* elements 12..14 are not compared as a transform */
    EXPECT_TRUE(MTX4_is_equal_transform(a, b, 1e-9, 1e-9, 1e-9));
    EXPECT_FALSE(MTX4_is_equal(a, b, 1e-9));
    b[12] = 0;
    // The last elements differ by 0.1, which lies between the two tolerances tried, 0.05 and 0.2.
    b[15] = 1.1;
    EXPECT_FALSE(MTX4_is_equal_transform(a, b, 1e-9, 1e-9, 0.05));
    EXPECT_TRUE(MTX4_is_equal_transform(a, b, 1e-9, 1e-9, 0.2));
    b[15] = 1;
    b[3] += 0.3;
    // The distance is sqrt(0.09 + 0.16) = 0.5. Comparing x and y separately would see at most 0.4
    // and wrongly pass at 0.49.
    b[7] += 0.4; /* translation 0.5 away */
    EXPECT_FALSE(MTX4_is_equal_transform(a, b, 1e-9, 0.49, 1e-9));
    EXPECT_TRUE(MTX4_is_equal_transform(a, b, 1e-9, 0.51, 1e-9));
    double id[16];
    translation(0, 0, 0, id);
    // With a tolerance of zero an exact identity must still pass, so the limit itself is included.
    EXPECT_TRUE(MTX4_is_identity(id, 0.0));
    EXPECT_FALSE(MTX4_is_identity(a, 0.5));

    double r[16];
    const double o[3] = {4, 5, 6}, axis[3] = {1, 2, 3};
    ASSERT_EQ(MTX4_rotation(o, axis, 33.0, r), 0);
    double drift[16];
    std::memcpy(drift, r, sizeof r);
    drift[0] += 1e-12;
    drift[5] -= 1e-12;
    EXPECT_FALSE(MTX4_is_ortho_normal(drift));
    // The result is 1 when the matrix was repaired, 0 when it needed nothing, as the second call
    // shows, and -1 when it cannot be repaired.
    EXPECT_EQ(MTX4_ortho_normalize(drift), 1);
    EXPECT_TRUE(MTX4_is_ortho_normal(drift));
    EXPECT_EQ(drift[3], r[3]); /* translation untouched */
    expect_near(drift, em(r), 1e-11);
    EXPECT_EQ(MTX4_ortho_normalize(drift), 0);
    double bad[16];
    std::memcpy(bad, r, sizeof r);
    bad[1] = kNan;
    mt::Raised raised = kvtest::raised([&] { EXPECT_EQ(MTX4_ortho_normalize(bad), -1); });
    EXPECT_EQ(raised.code, 0) << raised.message;
    // NaN compares unequal even to itself, so an equality check could not show that the element
    // was left alone.
    EXPECT_TRUE(std::isnan(bad[1]));

    double f[16];
    translation(7, 8, 9, f);
    f[0] = 1 + 1e-11;
    // Next to the tiny drift in f[0] this is a gross scale error; both must come back as exactly
    // 1, with the translation kept.
    f[5] = 3;
    MTX4_fixup(f);
    EXPECT_EQ(f[0], 1.0);
    EXPECT_EQ(f[5], 1.0);
    EXPECT_EQ(f[10], 1.0);
    EXPECT_EQ(f[3], 7.0);
    EXPECT_EQ(f[15], 1.0);
}

} // namespace
