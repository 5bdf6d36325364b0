/* Transformation arrays, matrices and frames. Products, inverses and transforms are checked
   against Eigen in the operand order each routine states; the orientation after a transform
   (h964_) by the properties of its answer and, at checking level 1, by the exact texts its checks
   write to the system log. */
#include <Eigen/Dense>
#include <Eigen/Geometry>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <kvmath/acom.h>
#include <kvmath/hbase.h>
#include <kvmath/hxform.h>
#include <kvmath/mtx.h>

#include "math/hxform.h"
#include "math_test_util.h"

namespace {

// Compares each routine's raw double arrays with the same quantity worked out in Eigen, mostly on
// random input. Matrices lie in memory row by row while Eigen's Matrix3d stores columns, so mat
// and put convert at every crossing. Frames keep their axes as rows: the transpose of A takes
// local coordinates to absolute ones, and B takes absolute ones into B. HxformTest serves the
// purely numerical tests; H964LogTest starts the program environment as well and compares what
// h964_ and its cross-check append to the log.
class HxformTest : public mt::ZarvTest {};

using Eigen::Matrix3d;
using Eigen::Vector3d;
using Eigen::Vector4d;
using R3 = Eigen::Matrix<double, 3, 3, Eigen::RowMajor>;
using R4 = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;

// The row-major map only views m, but returning a Matrix3d copies the nine values, so the result
// outlives the array and later writes to m do not reach it.
Matrix3d mat(const double *m) { return Eigen::Map<const R3>(m); }
Vector3d vec(const double *v) { return Vector3d(v[0], v[1], v[2]); }

void put(const Matrix3d &m, double *out)
{
    // Assigning through the map writes straight into out and changes the storage order on the way;
    // out must have room for nine doubles.
    Eigen::Map<R3> target(out);
    target = m;
}

Matrix3d random_rotation(mt::Random &rnd)
{
    Eigen::Quaterniond q(rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1),
                         rnd.uniform(-1, 1));
    // toRotationMatrix expects a unit quaternion; without the normalization the result would be
    // neither orthonormal nor a rotation. A unit quaternion cannot give a mirror, so the
    // determinant is +1.
    return q.normalized().toRotationMatrix();
}

// A general matrix, neither orthonormal nor of a fixed handedness. Routines that use a transpose
// where an inverse would agree only for rotations are told apart by it.
Matrix3d random_matrix(mt::Random &rnd)
{
    Matrix3d m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = rnd.uniform(-2, 2);
    return m;
}

// The allowance is absolute near zero and relative for large entries: with tol 1e-12, an expected
// 0 may be off by 1e-12 and an expected 99 by 1e-10.
void expect_matrix(const double *got, const Matrix3d &want, const std::string &what,
                   double tol = 1e-12)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(got[3 * i + j], want(i, j), tol * (1 + std::fabs(want(i, j))))
                << what << " (" << i << ", " << j << ")";
}

void expect_vec(const double *got, const Vector3d &want, const std::string &what, double tol = 1e-12)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want(i), tol * (1 + std::fabs(want(i)))) << what << " [" << i << "]";
}

/* A transform array {M, t, s}. */
struct Transform {
    // Elements 0 to 8 hold M by rows, 9 to 11 the translation, 12 the scale factor.
    double a[13];
    // The factor s is only stored, never multiplied into M. A test that wants a scaled transform
    // passes the scaled matrix and the factor, as in Transform(s * R, t, s).
    Transform(const Matrix3d &m, const Vector3d &t, double s)
    {
        put(m, a);
        a[9] = t(0), a[10] = t(1), a[11] = t(2);
        a[12] = s;
    }
};

// An orthonormal matrix has determinant +1 or -1, so the sign alone settles the handedness:
// diag(1, 1, -1) meets the first condition and fails the second.
bool right_handed_orthonormal(const Matrix3d &m)
{
    return (m * m.transpose() - Matrix3d::Identity()).norm() < 1e-12 && m.determinant() > 0;
}

/* ---- transform arrays ------------------------------------------------------------------------ */

TEST_F(HxformTest, PointsBetweenCoordinateSystems)
{
    mt::Random rnd(1);
    for (int k = 0; k < 50; ++k) {
        const Matrix3d A = random_rotation(rnd), B = random_rotation(rnd), M = random_matrix(rnd);
        const Vector3d t(rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5));
        const Vector3d p(rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5));
        // The scale is drawn independently of M, so a point routine that multiplied by it would
        // miss the expected value.
        Transform T(M, t, rnd.uniform(-3, 3));
        double a[9], b[9], out[3];
        put(A, a);
        put(B, b);
        h956_(p.data(), T.a, out);
        expect_vec(out, M * p + t, "h956_");
        // The point goes from A's coordinates to absolute ones, is transformed there, and is then
        // expressed in B. The translation is added before B is applied, so it is given in absolute
        // coordinates.
        h957_(p.data(), T.a, a, b, out);
        expect_vec(out, B * (M * (A.transpose() * p) + t), "h957_");

        /* The plane variants: the translation and the scale are not read. */
        const double p2[2] = {p(0), p(1)};
        double o2[2], o2b[2];
        // A plane point enters with a third coordinate of 0, and the third coordinate of the
        // result is dropped, even where M lifts the point out of the plane.
        h954_(p2, T.a, a, b, o2);
        const Vector3d ref = B * (M * (A.transpose() * Vector3d(p(0), p(1), 0)));
        EXPECT_NEAR(o2[0], ref(0), 1e-12 * (1 + std::fabs(ref(0))));
        EXPECT_NEAR(o2[1], ref(1), 1e-12 * (1 + std::fabs(ref(1))));
        h959_(p2, T.a, a, b, o2b);
        EXPECT_EQ(o2b[0], o2[0]);
        EXPECT_EQ(o2b[1], o2[1]);

        // The range goes past a full turn both ways (2 pi is about 6.28), so the answer has to be
        // brought back into one turn.
        const double angle = rnd.uniform(-7, 7);
        double out_angle, dir[2], out_angle2, dir2[2];
        // The direction comes back with the length M gives it, not as a unit vector; the angle is
        // that of its first two components.
        h955_(&angle, T.a, a, b, &out_angle, dir);
        const Vector3d d = B * (M * (A.transpose() * Vector3d(std::cos(angle), std::sin(angle), 0)));
        EXPECT_NEAR(dir[0], d(0), 1e-12);
        EXPECT_NEAR(dir[1], d(1), 1e-12);
        // atan2 answers between -pi and pi, the routine from 0 up to but not including 2 pi. A
        // direction along -Y gives -pi/2 here and becomes 3 pi/2.
        double want = std::atan2(d(1), d(0));
        if (want < 0)
            want += 2 * M_PI;
        EXPECT_NEAR(out_angle, want, 1e-11);
        EXPECT_GE(out_angle, 0.0);
        EXPECT_LT(out_angle, 2 * M_PI);
        h958_(&angle, T.a, a, b, &out_angle2, dir2);
        EXPECT_EQ(out_angle2, out_angle);

        double len;
        const double L = 2.5;
        // A length takes the magnitude of the stored factor and ignores M: a factor of -2 turns
        // 2.5 into 5. One product is involved, hence the exact comparison.
        h961_(&L, T.a, &len);
        EXPECT_EQ(len, std::fabs(T.a[12]) * 2.5);
        // Vectors, unlike points, are not translated; h962_ below makes the same product unit.
        h963_(p.data(), T.a, out);
        expect_vec(out, M * p, "h963_");
        h962_(p.data(), T.a, out);
        expect_vec(out, (M * p).normalized(), "h962_");
    }
    /* Identity systems and T = (I, t, 1) move a point by t. */
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Transform T(Matrix3d::Identity(), Vector3d(1, -2, 3), 1.0);
    const double p[3] = {4, 5, 6};
    double out[3];
    h957_(p, T.a, I, I, out);
    expect_vec(out, Vector3d(5, 3, 9), "h957_ by t");
    const double zero[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The array passed has only nine elements, so the call relies on h962_ reading no further than
    // M. A product of length zero has to come back as zeros instead of being divided by its
    // length.
    h962_(p, zero, out);
    expect_vec(out, Vector3d(0, 0, 0), "h962_ of a null result");
}

TEST_F(HxformTest, OrientationAfterATransform)
{
    mt::Random rnd(2);
    for (int k = 0; k < 50; ++k) {
        const Matrix3d A = random_rotation(rnd), R = random_rotation(rnd);
        double a[9], out[9];
        put(A, a);
        /* A rotation with a uniform scale (carried in M and s): the rotated axes. */
        const double s = rnd.uniform(0.2, 5);
        // Each row of A is an axis and moves to R times that axis; written as rows again this is A
        // times the transpose of R. The scale, present in both M and s, must drop out.
        Transform T(s * R, Vector3d(1, 2, 3), s);
        h964_(a, T.a, out);
        expect_matrix(out, A * R.transpose(), "rotated and scaled", 1e-11);

        /* A mirror: X and Y mirrored, Z = X x Y (right-handed), with either sign of s. */
        const Vector3d n = Vector3d(rnd.uniform(-1, 1), rnd.uniform(-1, 1), 1).normalized();
        // The reflection in the plane normal to n, with determinant -1. The third component of n
        // is 1 before normalization, so n cannot be null.
        const Matrix3d H = Matrix3d::Identity() - 2 * n * n.transpose();
        // M stays the same and only the stored factor changes sign, so both passes must give the
        // same axes.
        for (double sign : {1.0, -1.0}) {
            Transform Tm(H, Vector3d(0, 0, 0), sign);
            h964_(a, Tm.a, out);
            const Matrix3d O = mat(out);
            EXPECT_TRUE(right_handed_orthonormal(O)) << O;
            expect_vec(out, H * A.row(0).transpose(), "mirrored X", 1e-11);
            expect_vec(out + 3, H * A.row(1).transpose(), "mirrored Y", 1e-11);
            // Mirroring all three axes would give a left-handed frame. Taking Z from the mirrored
            // X and Y keeps it right-handed, which makes it the opposite of the mirrored Z.
            expect_vec(out + 6, O.row(0).cross(O.row(1)).transpose(), "Z = X x Y", 1e-11);
        }
    }
    /* The Part's own cases: a uniform scale of 2 leaves A; the mirror diag(1, 1, -1) gives a
       right-handed matrix whose Z is X x Y. */
    Matrix3d A = random_rotation(rnd);
    double a[9], out[9];
    put(A, a);
    // The temporary Transform lives until the end of the full expression, so the pointer to its
    // array is valid throughout the call.
    h964_(a, Transform(2 * Matrix3d::Identity(), Vector3d(0, 0, 0), 2.0).a, out);
    expect_matrix(out, A, "scale 2", 1e-12);
    const Matrix3d D = Eigen::Vector3d(1, 1, -1).asDiagonal();
    h964_(a, Transform(D, Vector3d(0, 0, 0), 1.0).a, out);
    EXPECT_TRUE(right_handed_orthonormal(mat(out)));
    expect_vec(out + 6, vec(out).cross(vec(out + 3)), "mirror: Z = X x Y");

    /* h981_ takes the point into the transformed system. */
    const Matrix3d R = random_rotation(rnd);
    Transform T(3 * R, Vector3d(1, -1, 2), 3.0);
    const Vector3d p(0.5, -2, 4);
    double B[9], q[3];
    h964_(a, T.a, B);
    // The frame h981_ uses for the result is the one h964_ returns. With B = A R^T the rotations
    // cancel and q is 3p + B t: the local coordinates are scaled by 3, then shifted by the
    // translation seen in B.
    h981_(p.data(), a, T.a, q);
    expect_vec(q, mat(B) * (3 * R * (A.transpose() * p) + Vector3d(1, -1, 2)), "h981_", 1e-11);
}

TEST_F(HxformTest, DependentMovedAxesAreRepaired)
{
    /* M maps Y to nothing: the moved X and Y cannot make a matrix; the answer is the repaired
       product, still a rotation. */
    const double A[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Transform T(Eigen::Vector3d(1, 0, 1).asDiagonal(), Vector3d(0, 0, 0), 1.0);
    double out[9];
    h964_(A, T.a, out);
    // X moves to (1, 0, 0) and Y to (0, 0, 0), so their cross product gives no Z. The test fixes
    // only that a rotation comes back, not which one.
    EXPECT_TRUE(right_handed_orthonormal(mat(out))) << mat(out);
}

TEST_F(HxformTest, ComposingTransformArrays)
{
    mt::Random rnd(3);
    for (int k = 0; k < 30; ++k) {
        const Matrix3d M1 = random_matrix(rnd), M2 = random_matrix(rnd);
        const Vector3d t1(rnd.uniform(-3, 3), 1, 2), t2(-1, rnd.uniform(-3, 3), 4);
        const double s2 = rnd.uniform(0.5, 4);
        Transform T1(M1, t1, 7.0), T2(M2, t2, s2);
        h965_(T1.a, T2.a);
        expect_matrix(T1.a, M2 * M1 / s2, "composed matrix");
        expect_vec(T1.a + 9, M2 * t1 + t2, "composed translation");
        // The first array keeps its own factor; 7 is unrelated to s2, so a product or quotient of
        // the two would show.
        EXPECT_EQ(T1.a[12], 7.0);
    }
}

/* ---- h964_'s checks in the system log --------------------------------------------------------- */

char program[] = "hxformtest";
// Shaped like the argv of main: one writable string followed by a null pointer, matching the count
// of 1 passed with it.
char *program_argv[] = {program, nullptr};

/* With the system log open, as a program has it. */
class H964LogTest : public mt::MathTest {
protected:
    void SetUp() override
    {
        SYS_init_cmain(1, program_argv);
        ERROR_set_traceback(0);
        mt::zarv_tolerances();
        // Taken last, so whatever the start and the tolerance setup write is left out of
        // written().
        start_ = log().size();
    }
    static std::string log()
    {
        // The log is read back through its file name, so text still in the stream's buffer would
        // be missed without the flush. A null stream is passed over.
        if (FILE *f = ERROR_ask_system_log_stream())
            std::fflush(f);
        return kvtest::read_file(ERROR_ask_system_log());
    }
    /* What the run wrote to the log since SetUp. */
    std::string written() const { return log().substr(start_); }

private:
    // Byte offset into the log at the end of SetUp.
    size_t start_ = 0;
};

// Builds the text a check is expected to log: the label on its own line, then one line for a
// vector or three for a matrix.
std::string rows(const char *label, const double *m, bool matrix)
{
    char line[200];
    std::string s = label;
    s += "\n";
    for (int k = 0; k < (matrix ? 3 : 1); ++k) {
        // A matrix is stored by rows but printed by columns: line k holds elements k, k + 3 and k
        // + 6. For k = 1 these are m[1], m[4] and m[7], the second components of X, Y and Z.
        const double *e = matrix ? m + k : m;
        const int step = matrix ? 3 : 1;
        // The blank flag keeps a place for the sign, so positive and negative numbers line up. A
        // number takes at most 20 characters, so the line stays far below the 200 of the buffer.
        std::snprintf(line, sizeof line, "       % 14.12e % 14.12e % 14.12e\n", e[0], e[step],
                      e[2 * step]);
        s += line;
    }
    return s;
}

// The reported line number is part of the compared text, so this constant must change together
// with the number h964_ reports.
const char kOldFailed[] = "*** NOTE:: in line 160 of .\\h964\n"
                          "+++ Old method of FTN(h964) () failed to produce a matrix\n";
const char kLeftHanded[] = "Old method of FTN(h964) () returning a left-handed matrix\n";

TEST_F(H964LogTest, MirrorWithoutANegativeScaleFactorIsNotedAtLevelOne)
{
    const double A[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    // The determinant is negative but the factor is +1, so the factor does not announce the
    // mirror. That is the case in which the old method reports a left-handed matrix.
    Transform T(Eigen::Vector3d(1, 1, -1).asDiagonal(), Vector3d(0, 0, 0), 1.0);
    double out[9];
    h964_(A, T.a, out);
    EXPECT_TRUE(right_handed_orthonormal(mat(out)));
    const std::string text = written();
    // The level changes only what is written; the frame checked above is the same either way. At
    // level 1 the order of the two texts counts too.
    if (checking())
        EXPECT_EQ(text, std::string(kLeftHanded) + kOldFailed);
    else
        EXPECT_EQ(text, "");

    /* The mirror carried by a negative scale factor: both methods agree, nothing is written. */
    Transform Tn(Eigen::Vector3d(1, 1, -1).asDiagonal(), Vector3d(0, 0, 0), -1.0);
    // Measured after the first call, so only text added by the second one would change the size.
    // This holds at either level.
    const size_t before = log().size();
    h964_(A, Tn.a, out);
    EXPECT_EQ(log().size(), before);
}

TEST_F(H964LogTest, DependentAxesArePrintedColumnByColumn)
{
    const double A[9] = {0.6, 0.8, 0, -0.8, 0.6, 0, 0, 0, 1};
    // X = (0.6, 0.8, 0) moves to (2.2, 4.4, 0) and Y = (-0.8, 0.6, 0) to (0.4, 0.8, 0), both along
    // (1, 2, 0).
    const double M[9] = {1, 2, 0, 2, 4, 0, 0, 0, 1}; /* rank 2: X and Y move onto one line */
    Transform T(mat(M), Vector3d(5, 5, 5), 1.0);
    double out[9];
    h964_(A, T.a, out);
    EXPECT_TRUE(right_handed_orthonormal(mat(out))) << mat(out);
    if (!checking()) {
        EXPECT_EQ(written(), "");
        return;
    }
    double moved[9];
    // Row i of A times the transpose of M is M applied to axis i. These are the moved axes before
    // any normalization, which is how the log shows them.
    put(mat(A) * mat(M).transpose(), moved);
    // Both notes come before the data, and the output printed last is the repaired matrix. The
    // translation (5, 5, 5) appears nowhere in the text.
    const std::string want = std::string(kOldFailed) +
                             "*** NOTE:: in line 209 of .\\h964\n"
                             "+++ First attempt in FTN(h964) () failed to produce a matrix\n" +
                             rows("transformation matrix", M, true) +
                             rows("orginal csys matrix", A, true) + rows("X axis", moved, false) +
                             rows("Y axis", moved + 3, false) + rows("h964 output", out, true);
    EXPECT_EQ(written(), want);
}

TEST_F(H964LogTest, DisagreeingMethodsEndWithTheInternalError)
{
    const double A[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double previous[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double current[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    // M is the identity while the factor is 2.5, so the logged factor must come from element 12
    // and not be derived from M.
    Transform T(Matrix3d::Identity(), Vector3d(0, 0, 0), 2.5);
    // The comparison is called directly with two given results, the identity and a quarter turn
    // about Z, both orthonormal but far apart.
    mt::Raised r = kvtest::raised([&] { kvm::h964_cross_check(A, T.a, previous, current); });
    if (!checking()) {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(written(), "");
        return;
    }
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "V14 version of FTN(h964) () produced different result than V15 version.");
    mt::expect_raised_at(".\\h964", 249);
    const std::string want = rows("transformation matrix", T.a, true) +
                             rows("orginal csys matrix", A, true) +
                             "transformation scale factor =  2.500000000000e+00\n" +
                             rows("V14 output result", previous, true) +
                             rows("V15 output result", current, true);
    // Only the beginning of the new text is compared, so anything logged after it is accepted. A
    // log shorter than the expected text fails.
    EXPECT_EQ(written().compare(0, want.size(), want), 0) << written();

    /* Orthonormal results within 1e-8 of each other pass. */
    const double c = std::cos(5e-9), sn = std::sin(5e-9);
    // A turn of 5e-9 about Z: the cosine rounds to 1 and the sines differ from 0 by 5e-9, half the
    // permitted difference.
    const double close[9] = {c, sn, 0, -sn, c, 0, 0, 0, 1};
    r = kvtest::raised([&] { kvm::h964_cross_check(A, T.a, previous, close); });
    EXPECT_EQ(r.code, 0);
}

TEST_F(H964LogTest, BothMethodsAgreeOnOrdinaryTransforms)
{
    mt::Random rnd(4);
    for (int k = 0; k < 40; ++k) {
        const Matrix3d A = random_rotation(rnd), R = random_rotation(rnd);
        // Odd k take a negative factor, so mirrors announced by the factor and plain rotations
        // alternate.
        const double s = (k % 2 ? -1 : 1) * rnd.uniform(0.1, 10);
        /* A negative factor carries a mirror: M = s R has determinant of the sign of s. */
        Transform T(s * R, Vector3d(1, 2, 3), s);
        double a[9], out[9];
        put(A, a);
        mt::Raised r = kvtest::raised([&] { h964_(a, T.a, out); });
        EXPECT_EQ(r.code, 0) << r.message;
    }
    // Read once after the loop: none of the forty calls may have written anything, at either
    // level.
    EXPECT_EQ(written(), "");
}

/* ---- 3x3 ------------------------------------------------------------------------------------- */

TEST_F(HxformTest, ThreeByThreeProductsInTheirOperandOrder)
{
    mt::Random rnd(5);
    for (int k = 0; k < 30; ++k) {
        const Matrix3d A = random_matrix(rnd), B = random_matrix(rnd);
        double a[9], b[9], out[9], out2[9];
        put(A, a);
        put(B, b);
        // In column-vector terms the first argument acts first: out v equals b (a v).
        h120_(a, b, out);
        expect_matrix(out, B * A, "h120_ = b a");
        h122_(a, b, out);
        expect_matrix(out, B * A.transpose(), "h122_ = b a^T");
        h150_(a, b, out2);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(out2[i], out[i]) << "h150_ equals h122_";
        /* Only h150_ may write over its first operand. */
        double a2[9];
        // The in-place call destroys its first operand, and a is still needed for the vector and
        // frame checks below.
        std::memcpy(a2, a, sizeof a2);
        h150_(a2, b, a2);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(a2[i], out[i]) << "h150_ in place";

        const Vector3d v(rnd.uniform(-2, 2), rnd.uniform(-2, 2), rnd.uniform(-2, 2));
        double w[3];
        h105_(v.data(), a, w);
        expect_vec(w, A.transpose() * v, "h105_");
        h106_(v.data(), a, b, w);
        expect_vec(w, B * (A.transpose() * v), "h106_");

        double C[12];
        put(A, C);
        C[9] = 1, C[10] = -2, C[11] = 3;
        // C holds three axes followed by an origin. The point is measured from the origin along
        // the axes and its third coordinate is set to 0, which projects it onto the frame's XY
        // plane.
        h102_(v.data(), C, w);
        Vector3d local = A * (v - Vector3d(1, -2, 3));
        local(2) = 0;
        expect_vec(w, local, "h102_");

        const Vector3d t(0.5, 1.5, -2.5);
        double m[9], point[3];
        // The matrix takes a vector into a, drops the third coordinate, applies b and returns
        // through the transpose. The point keeps its third coordinate and is shifted by t between
        // the two steps. A is not orthonormal here, so the way back must be the transpose, not an
        // inverse.
        h140_(a, v.data(), b, t.data(), m, point);
        Matrix3d Az = A;
        Az.row(2).setZero();
        expect_matrix(m, A.transpose() * (B * Az), "h140_ matrix");
        expect_vec(point, A.transpose() * (A * v + t), "h140_ point");
    }
}

TEST_F(HxformTest, ProductsOfTwoRotationsStayOrthonormal)
{
    mt::Random rnd(6);
    const Matrix3d R1 = random_rotation(rnd), R2 = random_rotation(rnd);
    double r1[9], r2[9], out[9], scaled[9];
    put(R1, r1);
    put(R2, r2);
    const double one = 1.0, near_one = 1.0000000001;
    h929_(r1, r2, &one, out);
    expect_matrix(out, R2.transpose() * R1, "h929_");
    EXPECT_TRUE(MTX3_is_ortho_normal(out));
    /* s exactly 1 skips the scaling product; any other value scales. */
    double direct[9], r2t[9];
    h110_(r2, r2t);
    // Repeats the product without a scaling step. Since h929_ must match it bit for bit, a factor
    // of exactly 1 may not alter even the last digit.
    MTX3_multiply(r1, r2t, direct);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(out[i], direct[i]);
    h929_(r1, r2, &near_one, scaled);
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(scaled[i], near_one * direct[i]);
    // Rows of squared length about 1 + 2e-10 are already too long for the orthonormality test, so
    // even this small a factor is noticed.
    EXPECT_FALSE(MTX3_is_ortho_normal(scaled));
}

TEST_F(HxformTest, InverseByCofactors)
{
    mt::Random rnd(7);
    for (int k = 0; k < 30; ++k) {
        const Matrix3d M = random_matrix(rnd);
        double m[9], inv[9];
        put(M, m);
        int status = -1;
        // Status 0 means success here and 1 failure, the reverse of h751_ and h960_ further down.
        h125_(m, inv, &status);
        ASSERT_EQ(status, 0);
        expect_matrix(inv, M.inverse(), "h125_", 1e-9);
    }
    /* Two equal rows, and a determinant within TOL(1): status 1, output untouched. */
    const double equal_rows[9] = {1, 2, 3, 1, 2, 3, 0, 1, 5};
    // Invertible on paper, with inverse 1e4 times the identity, yet refused: the decision rests on
    // the size of the determinant, not on how well the rows are separated.
    const double tiny[9] = {1e-4, 0, 0, 0, 1e-4, 0, 0, 0, 1e-4}; /* det 1e-12 */
    for (const double *m : {equal_rows, tiny}) {
        double inv[9];
        // A marker that neither an inverse nor a cleared matrix would contain throughout, so a
        // partial write before the refusal is noticed.
        for (double &e : inv)
            e = 42;
        int status = -1;
        h125_(m, inv, &status);
        EXPECT_EQ(status, 1);
        for (double e : inv)
            EXPECT_EQ(e, 42);
    }
}

TEST_F(HxformTest, IdentityScaleAndMirrorMatrices)
{
    double m[9];
    h160_(m);
    expect_matrix(m, Matrix3d::Identity(), "h160_");
    const double s = -2.5;
    h922_(&s, m);
    expect_matrix(m, -2.5 * Matrix3d::Identity(), "h922_");

    mt::Random rnd(8);
    for (int k = 0; k < 20; ++k) {
        const Vector3d n = Vector3d(rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1)).normalized();
        h924_(n.data(), m);
        expect_matrix(m, Matrix3d::Identity() - 2 * n * n.transpose(), "h924_");
        /* The 3x3 part of MTX4_mirror through any point is the same matrix (to the rounding of
           the normal, which MTX4_mirror makes unit again). */
        const double point[3] = {1, -2, 3};
        double m4[16];
        ASSERT_EQ(MTX4_mirror(point, n.data(), m4), 0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m4[4 * i + j], m[3 * i + j], 1e-15);
    }
    /* A normal that is unit exactly: the same doubles. */
    const double n[3] = {0.6, 0, -0.8}, origin[3] = {0, 0, 0};
    double m4[16];
    // For this normal the diagonal is 0.28, 1, -0.28 and the corner entries are 0.96, for example
    // 0 - 2 * 0.6 * (-0.8).
    h924_(n, m);
    ASSERT_EQ(MTX4_mirror(origin, n, m4), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(m4[4 * i + j], m[3 * i + j]);
}

TEST_F(HxformTest, UniformScaleAndOrthonormalRepair)
{
    int flag = -1;
    const double twice[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    h750_(twice, &flag);
    EXPECT_EQ(flag, 1);
    // X and Y are not perpendicular here; in the next matrix they are, but Y is twice as long as
    // the others. Either one rules out a uniform scale.
    const double shear[9] = {1, 0.5, 0, 0, 1, 0, 0, 0, 1};
    h750_(shear, &flag);
    EXPECT_EQ(flag, 0);
    const double stretched[9] = {1, 0, 0, 0, 2, 0, 0, 0, 1};
    h750_(stretched, &flag);
    EXPECT_EQ(flag, 0);

    mt::Random rnd(9);
    const Matrix3d R = random_rotation(rnd);
    double m[9];
    put(R, m);
    m[1] += 1e-4; /* X drifts */
    // Only the first component of Z is tripled, so Z is turned as well as lengthened.
    m[6] *= 3;    /* Z is not unit */
    int status = -1;
    // Works in place. Z keeps its new direction and only becomes unit, so X and Y have to be
    // brought square to it; status 1 reports success.
    h751_(m, &status);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(right_handed_orthonormal(mat(m)));
    /* Z is only made unit. */
    expect_vec(m + 6, (R.row(2).transpose() + Vector3d(2 * R(2, 0), 0, 0)).normalized(), "Z", 1e-12);

    double null_z[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    // A Z of length zero has no direction to build on, so status 0 is returned and X and Y stay as
    // they were.
    h751_(null_z, &status);
    EXPECT_EQ(status, 0);
    expect_vec(null_z, Vector3d(1, 0, 0), "X untouched");
    expect_vec(null_z + 3, Vector3d(0, 1, 0), "Y untouched");
}

/* ---- 4x4 and general ------------------------------------------------------------------------- */

TEST_F(HxformTest, FourByFourProductsAndHomogeneousPoints)
{
    mt::Random rnd(10);
    for (int k = 0; k < 20; ++k) {
        // Stored by rows, so data() can be passed to the routines without the conversion the 3x3
        // tests need.
        R4 A, B;
        for (int i = 0; i < 16; ++i)
            A.data()[i] = rnd.uniform(-2, 2), B.data()[i] = rnd.uniform(-2, 2);
        double out[16];
        h121_(A.data(), B.data(), out);
        const R4 BA = B * A;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(out[i], BA.data()[i], 1e-12) << "h121_ = b a";
        h111_(A.data(), out);
        const R4 At = A.transpose();
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out[i], At.data()[i]);

        const Matrix3d M = random_matrix(rnd);
        double m[9];
        put(M, m);
        h130_(m, out);
        R4 W = R4::Identity();
        W.topLeftCorner<3, 3>() = M;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out[i], W.data()[i]) << "h130_";
        // Equal to widening m with h130_ and multiplying by the 4x4 matrix afterwards: the 3x3
        // transform acts first.
        h123_(m, B.data(), out);
        const R4 BW = B * W;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(out[i], BW.data()[i], 1e-12) << "h123_";

        const Vector4d v4(rnd.uniform(-2, 2), rnd.uniform(-2, 2), rnd.uniform(-2, 2), 0.5);
        double o4[4];
        // All four components are returned without dividing by the last; the input weight of 0.5
        // differs from 1, so an assumed weight would show.
        h101_(v4.data(), A.data(), o4);
        const Vector4d Av = A * v4;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(o4[i], Av(i), 1e-12);

        /* A perspective transform: the last row is not (0, 0, 0, 1). */
        R4 P = A;
        // With coordinates of at most 1 in size the weight 0.1x - 0.2y + 0.05z + 3 lies between
        // 2.65 and 3.35, so the division cannot meet zero.
        P.row(3) << 0.1, -0.2, 0.05, 3.0;
        const Vector3d p(rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1));
        double o3[3];
        h104_(p.data(), P.data(), o3);
        const Vector3d hp = (P * p.homogeneous()).hnormalized();
        expect_vec(o3, hp, "h104_");
        // A vector is mapped as the difference of two images, that of its end point and that of
        // the origin, each divided by its own weight. Under perspective this is not the same as
        // merely leaving out the translation.
        h114_(p.data(), P.data(), o3);
        expect_vec(o3, hp - (P * Vector3d::Zero().homogeneous()).hnormalized(), "h114_");
    }
}

TEST_F(HxformTest, ScaledCopiesAndRowPointerProducts)
{
    const double a[4] = {1, -2, 3, 4};
    double out[4] = {9, 9, 9, 9};
    int n = 3;
    const double s = -0.5;
    h1006_(&n, &s, a, out);
    EXPECT_EQ(out[0], -0.5);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(out[2], -1.5);
    EXPECT_EQ(out[3], 9);
    n = 0;
    // A count of 0 must write nothing, so the marker 9 in the last element survives both calls.
    h1006_(&n, &s, a, out + 3);
    EXPECT_EQ(out[3], 9);

    /* out (n x m) = w (n x k) x (k x m), w given by row pointers. */
    mt::Random rnd(11);
    const int k = 4, rows = 3, m = 5;
    using Dyn = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    Dyn X(k, m), Wm(rows, k), O(rows, m);
    for (int i = 0; i < X.size(); ++i)
        X.data()[i] = rnd.uniform(-1, 1);
    for (int i = 0; i < Wm.size(); ++i)
        Wm.data()[i] = rnd.uniform(-1, 1);
    double *w[rows];
    // The pointers lead into Wm's own storage, where a row is contiguous because the matrix is
    // stored by rows; Wm must not be resized while they are in use.
    for (int r = 0; r < rows; ++r)
        w[r] = Wm.row(r).data();
    // Filled beforehand so that a routine adding to its output instead of setting it would be off
    // by 99.
    O.setConstant(99);
    h127y(k, rows, m, X.data(), w, O.data());
    const Dyn ref = Wm * X;
    for (int i = 0; i < O.size(); ++i)
        EXPECT_NEAR(O.data()[i], ref.data()[i], 1e-14);
}

/* ---- frames ---------------------------------------------------------------------------------- */

TEST_F(HxformTest, RotationAboutAFrameAxis)
{
    mt::Random rnd(12);
    for (int k = 0; k < 20; ++k) {
        const Matrix3d R = random_rotation(rnd);
        const Vector3d c(1, 2, 3), p(rnd.uniform(-3, 3), rnd.uniform(-3, 3), rnd.uniform(-3, 3));
        const double angle = rnd.uniform(-4, 4);
        double r[9], out[3];
        put(R, r);
        // The axis is the third row of the frame and passes through c. The point is moved by -c,
        // turned by the right-hand rule and moved back, all in absolute coordinates.
        h275_(p.data(), r, c.data(), &angle, out);
        const Vector3d axis = R.row(2).transpose();
        expect_vec(out, Eigen::AngleAxisd(angle, axis) * (p - c) + c, "h275_");
    }
}

TEST_F(HxformTest, FramesFromPointsAndSigns)
{
    /* h551_: Z along the signed square roots, X horizontal, Y completing a right-handed frame. */
    const double x = 0.9, y = 0.7;
    const int plus = 1, minus = -1;
    double m[9];
    h551_(&x, &y, &plus, &minus, &plus, m);
    // The roots are taken of 0.68, 1.32 and 0.30, and the signs are applied to them one by one.
    // The squares add up to 1 + x^2 + y^2 = 2.3, so the vector still has to be made unit.
    const Vector3d v(std::sqrt(1 + y * y - x * x), -std::sqrt(1 + x * x - y * y),
                     std::sqrt(x * x + y * y - 1));
    expect_vec(m + 6, v.normalized(), "h551_ Z");
    expect_vec(m, Vector3d(-m[7], m[6], 0).normalized(), "h551_ X");
    EXPECT_TRUE(right_handed_orthonormal(mat(m))) << mat(m);

    /* h881_: X from B toward A, Z normal to X and c - B; Y = Z x X. */
    const double P[6] = {4, 0, 0, 1, 0, 0}, c[3] = {1, 5, 0};
    h881_(P, c, m);
    expect_matrix(m, Matrix3d::Identity(), "h881_");

    /* h960_: X along p0 -> p1, Y toward p2, status 1; collinear points: status 0. */
    const double p0[3] = {1, 1, 1}, p1[3] = {1, 3, 1}, p2[3] = {0, 9, 1}, p3[3] = {1, 9, 1};
    int status = -1;
    h960_(p0, p1, p2, m, &status);
    EXPECT_EQ(status, 1);
    Matrix3d want;
    // p0 to p1 is (0, 2, 0), so X is (0, 1, 0). p2 - p0 = (-1, 8, 0) without its part along X
    // leaves (-1, 0, 0) for Y, and X x Y is (0, 0, 1).
    want << 0, 1, 0, -1, 0, 0, 0, 0, 1;
    expect_matrix(m, want, "h960_");
    h960_(p0, p1, p3, m, &status);
    EXPECT_EQ(status, 0);
    expect_vec(m + 6, Vector3d(0, 0, 0), "h960_ collinear: no Z");
}

} // namespace
