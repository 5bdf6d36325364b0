/* 2x2 and 3x3 matrices: building frames, rotations, angles, products and repair, checked
   against Eigen; the repair ends on every input. */
#include <Eigen/Dense>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <kvmath/mtx.h>

#include "math/mtx3.h"
#include "math_test_util.h"

namespace {

class Mtx3Test : public mt::MathTest {};

using Eigen::Matrix3d;
using Eigen::Vector3d;

// The literal is the double nearest to pi and halving a double is exact, so the pitch test can
// compare with kPi / 2 by equality.
constexpr double kPi = 3.141592653589793;
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Rows 0, 1 and 2 of the array are the X, Y and Z axes. Copying by (i, j) keeps that layout
// whatever storage order Eigen uses internally.
Matrix3d em(const double *m)
{
    Matrix3d r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = m[3 * i + j];
    return r;
}

void from_eigen(const Matrix3d &r, double *m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[3 * i + j] = r(i, j);
}

// Normalising four random components gives a proper rotation, determinant +1. C++ leaves the order
// in which the four arguments are evaluated open, so the same seed may give other rotations with
// another compiler.
Matrix3d random_rotation(mt::Random &rnd)
{
    Eigen::Quaterniond q(rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1));
    return q.normalized().toRotationMatrix();
}

// The tolerance is absolute and applies to each element, which suits matrices whose elements are
// of size 1 or so.
void expect_near(const double *a, const Matrix3d &b, double tol)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a[3 * i + j], b(i, j), tol) << "element " << 3 * i + j;
}

TEST_F(Mtx3Test, InitFamilyEdgeCases)
{
    double out[9];
    const double x2[3] = {2, 0, 0}, y3[3] = {0, 3, 0}, x1[3] = {1, 0, 0}, y11[3] = {1, 1, 0};
    // Lengths 2 and 3 show that the axes are normalised; the third row is their cross product, (0,
    // 0, 1).
    EXPECT_EQ(MTX3_init(x2, y3, out), 1);
    EXPECT_EQ(0, std::memcmp(out, kIdentity, sizeof out));
    double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    // The dot product of (1, 0, 0) and (1, 1, 0) is 1, so the axes are not perpendicular: the
    // result is 0 and the output is not written. The same array goes through the refusals that
    // follow, so the later checks for 7 cover those calls too.
    EXPECT_EQ(MTX3_init(x1, y11, untouched), 0);
    EXPECT_EQ(untouched[0], 7.0);
    const double nul[3] = {0, 0, 0}, nan3[3] = {kNan, 0, 0};
    EXPECT_EQ(MTX3_init(nul, y3, untouched), 0);
    EXPECT_EQ(MTX3_init_x(nul, untouched), 0);
    EXPECT_EQ(MTX3_init_z(nul, untouched), 0);
    EXPECT_EQ(MTX3_init_y_z(y3, nul, untouched), 0);
    EXPECT_EQ(untouched[8], 7.0);
    if (!checking()) { /* at level 1 a NaN component is an assertion */
        EXPECT_EQ(MTX3_init(nan3, y3, untouched), 0);
        EXPECT_EQ(untouched[0], 7.0);
    }

    const double z_down[3] = {0, 0, -1}, y1[3] = {0, 1, 0};
    EXPECT_EQ(MTX3_init_x_y_z(x1, y1, z_down, out), 1); /* left-handed triple: Z = X x Y */
    EXPECT_EQ(0, std::memcmp(out, kIdentity, sizeof out));
    // Y . Z is 0.1 here. A reversed Z is accepted above, but one that is not perpendicular to Y is
    // refused.
    const double z_tilt[3] = {0, 0.1, 1};
    EXPECT_EQ(MTX3_init_x_y_z(x1, y1, z_tilt, untouched), 0);

    // With only Z given, many X and Y would do, so this pins the particular choice: X = (0, 0, -1)
    // and Y = (-1, 0, 0), whose cross product is (0, 1, 0), the Z passed in.
    EXPECT_EQ(MTX3_init_z(y1, out), 1);
    const double expected[9] = {0, 0, -1, -1, 0, 0, 0, 1, 0};
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof out));

    const double z3[3] = {0, 0, 3};
    EXPECT_EQ(MTX3_init_y_z(y3, z3, out), 1);
    EXPECT_EQ(0, std::memcmp(out, kIdentity, sizeof out));
}

TEST_F(Mtx3Test, InitFamilyMatchesEigenFrames)
{
    mt::Random rnd(1);
    for (int i = 0; i < 200; ++i) {
        Matrix3d r = random_rotation(rnd);
        // The rows of a known rotation are stretched by factors from 0.1 to 10, so each builder
        // must undo the lengths to get r back.
        Vector3d x = r.row(0).transpose() * rnd.uniform(0.1, 10), y = r.row(1).transpose() * rnd.uniform(0.1, 10);
        Vector3d z = r.row(2).transpose() * rnd.uniform(0.1, 10);
        double xv[3] = {x[0], x[1], x[2]}, yv[3] = {y[0], y[1], y[2]}, zv[3] = {z[0], z[1], z[2]};
        double out[9];
        ASSERT_EQ(MTX3_init(xv, yv, out), 1);
        expect_near(out, r, 1e-14);
        ASSERT_EQ(MTX3_init_y_z(yv, zv, out), 1);
        expect_near(out, r, 1e-14);
        ASSERT_EQ(MTX3_init_x_y_z(xv, yv, zv, out), 1);
        expect_near(out, r, 1e-14);
        // One axis leaves the frame free to turn about it, so the result can't be compared with r.
        // Checked instead are orthonormality, a dot product of +1 (same direction, not the
        // opposite) and determinant +1 (right-handed).
        ASSERT_EQ(MTX3_init_x(xv, out), 1);
        EXPECT_TRUE(MTX3_is_ortho_normal(out));
        EXPECT_NEAR(Vector3d(out[0], out[1], out[2]).dot(r.row(0)), 1.0, 1e-14);
        EXPECT_NEAR(em(out).determinant(), 1.0, 1e-14);
        ASSERT_EQ(MTX3_init_z(zv, out), 1);
        EXPECT_TRUE(MTX3_is_ortho_normal(out));
        EXPECT_NEAR(Vector3d(out[6], out[7], out[8]).dot(r.row(2)), 1.0, 1e-14);
        EXPECT_NEAR(em(out).determinant(), 1.0, 1e-14);
    }
}

TEST_F(Mtx3Test, RotationAboutAxisMatchesEigen)
{
    mt::Random rnd(2);
    for (int i = 0; i < 200; ++i) {
        double axis[3];
        rnd.vec(axis, 3);
        // The range goes beyond a full turn both ways, and the axis is passed at its raw length
        // while the Eigen reference normalises it.
        double angle = rnd.uniform(-10, 10);
        double out[9];
        MTX3_rot_about_axis(angle, axis, out);
        Matrix3d ref = Eigen::AngleAxisd(angle, Vector3d(axis[0], axis[1], axis[2]).normalized()).toRotationMatrix();
        expect_near(out, ref, 1e-14);
    }
    const double nul[3] = {0, 0, 0};
    double out[9];
    // A zero axis has no direction to turn about, so the result is the identity whatever the
    // angle.
    MTX3_rot_about_axis(1.0, nul, out);
    EXPECT_EQ(0, std::memcmp(out, kIdentity, sizeof out));
}

TEST_F(Mtx3Test, RollPitchYawRecoversTheAngles)
{
    double r, p, y;
    MTX3_ask_roll_pitch_yaw(kIdentity, &r, &p, &y);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(p, 0.0);
    EXPECT_EQ(y, 0.0);
    /* Pitch +90 degrees: m6 = -1. */
    const double up[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    // At this pitch roll and yaw turn about the same line and only their difference shows in the
    // matrix. The yaw is pinned to 0; the roll is not checked.
    MTX3_ask_roll_pitch_yaw(up, &r, &p, &y);
    EXPECT_EQ(p, kPi / 2);
    EXPECT_EQ(y, 0.0);
    mt::Random rnd(3);
    for (int i = 0; i < 300; ++i) {
        // Roll and yaw stay inside +-pi and pitch inside +-pi/2, where the three angles are
        // unique, so they can be compared directly with those put in.
        double roll = rnd.uniform(-3.1, 3.1), pitch = rnd.uniform(-1.5, 1.5), yaw = rnd.uniform(-3.1, 3.1);
        // The matrix acts on column vectors, so roll about X comes first, then pitch about Y, then
        // yaw about Z.
        Matrix3d m = (Eigen::AngleAxisd(yaw, Vector3d::UnitZ()) * Eigen::AngleAxisd(pitch, Vector3d::UnitY()) *
                      Eigen::AngleAxisd(roll, Vector3d::UnitX()))
                         .toRotationMatrix();
        double mv[9];
        from_eigen(m, mv);
        MTX3_ask_roll_pitch_yaw(mv, &r, &p, &y);
        EXPECT_NEAR(r, roll, 1e-12);
        EXPECT_NEAR(p, pitch, 1e-12);
        EXPECT_NEAR(y, yaw, 1e-12);
    }
}

TEST_F(Mtx3Test, OrthoNormalTestIsInclusiveAt1e14)
{
    double m[9];
    std::memcpy(m, kIdentity, sizeof m);
    EXPECT_TRUE(MTX3_is_ortho_normal(m));
    m[1] = 1e-14; /* X.Y = 1e-14, |X|^2 - 1 = 1e-28 */
    EXPECT_TRUE(MTX3_is_ortho_normal(m));
    m[1] = 2e-14;
    EXPECT_FALSE(MTX3_is_ortho_normal(m));
    m[1] = kNan;
    mt::Raised r = kvtest::raised([&] { EXPECT_FALSE(MTX3_is_ortho_normal(m)); });
    /* Invalid operations trap at checking level 1; at level 0 the comparison is unordered. */
    EXPECT_EQ(r.code, checking() ? ERROR_FLOATING_POINT : 0);
}

TEST_F(Mtx3Test, RepairLeavesOrthonormalAloneAndMendsDrift)
{
    mt::Random rnd(4);
    for (int i = 0; i < 400; ++i) {
        Matrix3d r = random_rotation(rnd);
        double m[9], copy[9];
        from_eigen(r, m);
        // Rounding in the conversion can already exceed the tolerance; only a matrix that passes
        // can show result 0 and unchanged bits.
        if (!MTX3_is_ortho_normal(m))
            continue;
        std::memcpy(copy, m, sizeof m);
        EXPECT_EQ(MTX3_ortho_normalize(m), 0);
        EXPECT_EQ(0, std::memcmp(copy, m, sizeof m));
        /* Rounding drift, as products leave it: X and Z stay usable, Y is recomputed. */
        const double drift = i % 2 ? 1e-15 : 1e-8;
        for (int k = 0; k < 9; ++k)
            m[k] += rnd.uniform(-drift, drift);
        // A drift of 1e-15 may stay within the 1e-14 tolerance, where the repair would rightly
        // return 0 instead of 1.
        if (MTX3_is_ortho_normal(m))
            continue;
        EXPECT_EQ(MTX3_ortho_normalize(m), 1);
        EXPECT_TRUE(MTX3_is_ortho_normal(m));
        EXPECT_NEAR(em(m).determinant(), 1.0, 1e-14);
        /* A skew beyond 1e-14 is rebuilt from the angles, whose (cos, sin) pairs are
           renormalised by recomputing the smaller member from the larger: that costs up to the
           square root of the drift, divided by cos(pitch) for roll and yaw. */
        double cos_pitch = std::sqrt(r(0, 0) * r(0, 0) + r(1, 0) * r(1, 0));
        // cos(pitch) is the length of (m0, m3) in the first column. With a drift of 1e-8 and pitch
        // 0 the bound is 3 * 1e-4 = 3e-4, and it widens as the pitch nears 90 degrees.
        expect_near(m, r, 3 * std::sqrt(drift) / cos_pitch);
        if (drift < 1e-14) {
            expect_near(m, r, 1e-14); /* rounding drift: Y recomputed, nothing lost */
        }
    }
}

TEST_F(Mtx3Test, RepairAlwaysEnds)
{
    struct Case {
        const char *name;
        double m[9];
        // 1 means rebuilt and now orthonormal, 0 already orthonormal, -1 refused because an
        // element is not finite. With 0 and -1 the matrix must keep its bits.
        int result;
    } cases[] = {
        {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"rank one", {1, 2, 3, 2, 4, 6, 3, 6, 9}, 1},
        {"X too short for a Y", {3e-14, 0, 0, 0, 0, 0, 0, 0, 1}, 1},
        {"huge", {1e300, 0, 0, 0, 1e300, 0, 0, 0, 1e300}, 1},
        {"tiny", {1e-200, 0, 0, 0, 1e-200, 0, 0, 0, 1e-200}, 1},
        {"NaN", {kNan, 0, 0, 0, 1, 0, 0, 0, 1}, -1},
        {"infinite", {HUGE_VAL, 0, 0, 0, 1, 0, 0, 0, 1}, -1},
        {"left-handed is orthonormal", {-1, 0, 0, 0, 1, 0, 0, 0, 1}, 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        double m[9];
        std::memcpy(m, c.m, sizeof m);
        // 99 is no valid result, so a call that ends before returning is noticed.
        int result = 99;
        // No error may be raised at either checking level, even for NaN and infinity, whereas the
        // orthonormality test does raise on NaN at level 1.
        mt::Raised r = kvtest::raised([&] { result = MTX3_ortho_normalize(m); });
        EXPECT_EQ(r.code, 0) << r.message;
        EXPECT_EQ(result, c.result);
        if (result == 1)
            EXPECT_TRUE(MTX3_is_ortho_normal(m));
        else
            EXPECT_EQ(0, std::memcmp(m, c.m, sizeof m)); /* untouched: orthonormal or refused */
    }
    /* Random garbage over many scales. */
    mt::Random rnd(5);
    for (int i = 0; i < 2000; ++i) {
        double m[9];
        double scale = std::pow(10.0, rnd.uniform(-30, 30));
        rnd.vec(m, 9, -scale, scale);
        // Zeroing about one element in five brings in zero rows and singular matrices, which plain
        // random values would hardly ever give.
        for (int k = 0; k < 9; ++k)
            if (rnd.uniform(0, 1) < 0.2)
                m[k] = 0.0;
        int result = MTX3_ortho_normalize(m);
        // All input here is finite, so -1 is not acceptable.
        ASSERT_TRUE(result == 1 || result == 0) << i;
        ASSERT_TRUE(MTX3_is_ortho_normal(m)) << i;
    }
}

TEST_F(Mtx3Test, MultiplyIsBTimesA)
{
    mt::Random rnd(6);
    for (int i = 0; i < 100; ++i) {
        double a[9], b[9], out[9];
        rnd.vec(a, 9, -2, 2);
        rnd.vec(b, 9, -2, 2);
        MTX3_multiply(a, b, out);
        expect_near(out, em(b) * em(a), 1e-14);
        MTX3_multiply_t(a, b, out);
        expect_near(out, em(b) * em(a).transpose(), 1e-14);
        double bb[9];
        std::memcpy(bb, b, sizeof b);
        // The output may be the second operand itself. The copy keeps b intact for the expected
        // product.
        MTX3_multiply(a, bb, bb); /* out = b */
        expect_near(bb, em(b) * em(a), 1e-14);
    }
    /* A rotation about X then one about Z: the product applies a first. */
    double a[9], b[9], out[9];
    const double x[3] = {1, 0, 0}, z[3] = {0, 0, 1};
    MTX3_rot_about_axis(kPi / 2, x, a);
    MTX3_rot_about_axis(kPi / 2, z, b);
    // The order matters for the vector below: a first gives (0, 0, 1), while b first would turn
    // (0, 1, 0) into (-1, 0, 0), which the X rotation keeps, so w[2] would be 0.
    MTX3_multiply(a, b, out);
    const double v[3] = {0, 1, 0}; /* X-rotation gives (0, 0, 1), Z-rotation keeps it */
    Vector3d w = em(out) * Vector3d(v[0], v[1], v[2]);
    EXPECT_NEAR(w[2], 1.0, 1e-15);
    EXPECT_NEAR(w[0], 0.0, 1e-15);
}

TEST_F(Mtx3Test, ProductsOfRotationsStayOrthonormal)
{
    mt::Random rnd(7);
    double acc[9];
    std::memcpy(acc, kIdentity, sizeof acc);
    Matrix3d ref = Matrix3d::Identity();
    for (int i = 0; i < 5000; ++i) {
        double axis[3], r[9];
        rnd.vec(axis, 3);
        double angle = rnd.uniform(-3, 3);
        MTX3_rot_about_axis(angle, axis, r);
        // The output is also the first operand. The product must be orthonormal to 1e-14 after
        // every step, so rounding may not pile up over the 5000 products.
        MTX3_multiply(acc, r, acc);
        ref = em(r) * ref;
        ASSERT_TRUE(MTX3_is_ortho_normal(acc)) << i;
    }
    // The reference is multiplied without any repair and gathers its own rounding, hence the much
    // looser bound.
    expect_near(acc, ref, 1e-9);
}

TEST_F(Mtx3Test, EqualityNeedsBothOrNeitherOrthonormal)
{
    double a[9], b[9];
    std::memcpy(a, kIdentity, sizeof a);
    std::memcpy(b, kIdentity, sizeof b);
    // This makes |X|^2 - 1 about 2e-9, far beyond the 1e-14 of the orthonormality test. The
    // matrices then count as different although their elements agree within 1e-8.
    b[0] = 1 + 1e-9;
    EXPECT_FALSE(MTX3_is_equal(a, b, 1e-8)); /* b is not orthonormal */
    EXPECT_FALSE(MTX3_is_identity(b, 1e-8));
    a[0] = 1 - 1e-9;
    // The first elements differ by 2e-9, which lies between the two tolerances tried.
    EXPECT_TRUE(MTX3_is_equal(a, b, 2.1e-9)); /* neither is */
    EXPECT_FALSE(MTX3_is_equal(a, b, 1.9e-9));
    // A tolerance of 0 still accepts exact equality, so the comparison is inclusive.
    EXPECT_TRUE(MTX3_is_identity(kIdentity, 0.0));
    b[4] = kNan;
    // A matrix holding a NaN does not even equal itself, however wide the tolerance.
    mt::Raised r = kvtest::raised([&] { EXPECT_FALSE(MTX3_is_equal(b, b, 1.0)); });
    EXPECT_EQ(r.code, checking() ? ERROR_FLOATING_POINT : 0);
}

// This refers to the one list the note handler fills, so it is cleared before each step whose
// notes are counted.
std::vector<std::string> &notes = kvtest::notes();

TEST_F(Mtx3Test, FixupSnapsAndReportsMovedElements)
{
    notes.clear();
    ERROR_set_note_handler(kvtest::note_into_notes);
    // X snaps to (1, 0, 0), Y shrinks from length 2 to 1, and the third row is replaced by (0, 0,
    // 1) whatever it held. Only element 4, counted from 0, is reported: neither the 1e-11 changes
    // nor the new third row give a note.
    double m[9] = {1 + 1e-11, 1e-11, 0, 0, 2, 0, 5, 5, 5};
    EXPECT_EQ(MTX3_fixup(m), 1);
    EXPECT_EQ(0, std::memcmp(m, kIdentity, sizeof m));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "Element 4 of matrix modified from         2.000000000000000 to         1.000000000000000");

    notes.clear();
    // The 1e-11 is snapped away like the one above, which leaves X with no length. The result is 0
    // at both checking levels, but the note appears only when checking is on.
    double z[9] = {0, 1e-11, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(MTX3_fixup(z), 0);
    if (checking()) {
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0], "X vector of matrix is zero");
    } else {
        EXPECT_TRUE(notes.empty());
    }
    notes.clear();
    double y[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(MTX3_fixup(y), 0);
    EXPECT_EQ(notes.size(), checking() ? 1u : 0u);
    ERROR_cancel_note_handler();
}

TEST_F(Mtx3Test, Mtx2Init)
{
    const double x[2] = {3, 0}, y[2] = {0, -2}, bad[2] = {1, 1}, nul[2] = {0, 0};
    double out[4] = {9, 9, 9, 9};
    // Y keeps its own direction, so the result may have determinant -1. The 3x3 builders differ:
    // they derive the third axis and give a right-handed frame.
    EXPECT_EQ(MTX2_init(x, y, out), 1);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_EQ(out[3], -1.0);
    double untouched[4] = {9, 9, 9, 9};
    // Here x . bad = 3, so the pair is refused for not being perpendicular; the next call is
    // refused for its zero X.
    EXPECT_EQ(MTX2_init(x, bad, untouched), 0);
    EXPECT_EQ(MTX2_init(nul, y, untouched), 0);
    EXPECT_EQ(untouched[0], 9.0);
}

} // namespace
