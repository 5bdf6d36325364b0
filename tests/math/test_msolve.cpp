/* The error register, the linear and banded solvers, the LU decomposition, the n x n inverse and
   the small solvers and knot sequences of the B-spline code. Solutions (not factors) are checked
   against Eigen, and the band solutions also against LAPACK's dgbsv_. */
#include <Eigen/Dense>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <kvmath/hbase.h>
#include <kvmath/hxform.h>
#include <kvmath/knotseq.h>
#include <kvmath/ludcmp.h>
#include <kvmath/merror.h>
#include <kvmath/solve.h>
#include <torvo/sm.h>

#include "eigen_reference.h"
#include "math_test_util.h"

extern "C" void dgbsv_(const int *n, const int *kl, const int *ku, const int *nrhs, double *ab,
                       const int *ldab, int *ipiv, double *b, const int *ldb, int *info);

namespace {

class SolveTest : public mt::ZarvTest {};

using Eigen::MatrixXd;
using Eigen::VectorXd;

/* A dense matrix as the row pointers the solvers take, over a copy of an Eigen matrix. */
struct Rows {
    std::vector<double> data;
    std::vector<double *> rows;
    int n = 0, m = 0;
    Rows(int n_, int m_) : data(size_t(n_) * m_), rows(n_), n(n_), m(m_)
    {
        for (int i = 0; i < n; ++i)
            rows[i] = data.data() + size_t(i) * m;
    }
    explicit Rows(const MatrixXd &a) : Rows(int(a.rows()), int(a.cols()))
    {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m; ++j)
                rows[i][j] = a(i, j);
    }
    double **p() { return rows.data(); }
};

MatrixXd random_matrix(mt::Random &rnd, int n, int m)
{
    MatrixXd a(n, m);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j)
            a(i, j) = rnd.uniform(-1, 1);
    return a;
}

void expect_close(double got, double want, double tol, const std::string &what)
{
    EXPECT_NEAR(got, want, tol * (1 + std::fabs(want))) << what;
}

/* ---- error register -------------------------------------------------------------------------- */

TEST_F(SolveTest, RegisterHoldsOneEntry)
{
    /* Each test runs in its own process: the register is as loaded. */
    EXPECT_EQ(merrornum(), 0);
    EXPECT_EQ(merrorlevel(), 0);
    merrorpush("", 280, 4);
    merrorpush("caller text not kept", 7235, 3);
    EXPECT_EQ(merrornum(), 7235);
    EXPECT_EQ(merrorlevel(), 3);
    merrorpush(nullptr, 951, 4);
    EXPECT_EQ(merrornum(), 951);
    merrorflush();
    EXPECT_EQ(merrornum(), 0);
    EXPECT_EQ(merrorlevel(), 0);
}

/* ---- band matrices --------------------------------------------------------------------------- */

/* A band system: the band set-up filled from a dense Eigen matrix's band. */
struct Band {
    double **rows = nullptr;
    double *rhs = nullptr;
    int n, w;
    Band(int n_, int w_) : n(n_), w(w_) { msetup_banded(n, w, &rows, &rhs); }
    ~Band() { mdispose_banded(&rows, &rhs); }
    void fill(const MatrixXd &a, const VectorXd &b)
    {
        for (int i = 0; i < n; ++i) {
            for (int j = std::max(0, i - w); j <= std::min(n - 1, i + w); ++j)
                rows[i][j] = a(i, j);
            rhs[i] = b(i);
        }
    }
};

/* A diagonally dominant band matrix (no pivoting needed) with half bandwidth w. */
MatrixXd random_band(mt::Random &rnd, int n, int w)
{
    MatrixXd a = MatrixXd::Zero(n, n);
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (int j = std::max(0, i - w); j <= std::min(n - 1, i + w); ++j)
            if (j != i) {
                a(i, j) = rnd.uniform(-1, 1);
                sum += std::fabs(a(i, j));
            }
        a(i, i) = (rnd.uniform(0, 1) < 0.5 ? -1 : 1) * (sum + rnd.uniform(0.5, 2));
    }
    return a;
}

TEST_F(SolveTest, BandLayout)
{
    struct Case {
        int n, w;
        int elements;
    };
    const Case cases[] = {{1, 0, 1}, {5, 1, 2 + 3 + 3 + 3 + 2}, {4, 3, 16}, {6, 2, 3 + 4 + 5 + 5 + 4 + 3}};
    for (const Case &c : cases) {
        merrorflush();
        double **rows = nullptr, *rhs = nullptr;
        msetup_banded(c.n, c.w, &rows, &rhs);
        ASSERT_EQ(merrorlevel(), 0);
        ASSERT_NE(rows, nullptr);
        ASSERT_NE(rhs, nullptr);
        const double *block = rows[-1];
        EXPECT_EQ(SM_length(block), c.elements * int(sizeof(double))) << c.n << " " << c.w;
        EXPECT_GE(SM_length(rhs), c.n * int(sizeof(double)));
        /* The rows lie one after another in the block, every element zero. */
        int offset = 0;
        for (int i = 0; i < c.n; ++i) {
            const int lo = std::max(0, i - c.w), hi = std::min(c.n - 1, i + c.w);
            EXPECT_EQ(&rows[i][lo], block + offset) << "row " << i;
            for (int j = lo; j <= hi; ++j)
                EXPECT_EQ(rows[i][j], 0.0);
            offset += hi - lo + 1;
        }
        EXPECT_EQ(offset, c.elements);
        mdispose_banded(&rows, &rhs);
        EXPECT_EQ(rows, nullptr);
        EXPECT_EQ(rhs, nullptr);
        /* A second dispose finds nothing to free. */
        mdispose_banded(&rows, &rhs);
        EXPECT_EQ(rows, nullptr);
    }
}

TEST_F(SolveTest, BandSetUpFailures)
{
    const int bad[][2] = {{0, 1}, {-3, 1}, {4, -1}};
    for (const auto &b : bad) {
        merrorflush();
        double **rows = reinterpret_cast<double **>(&rows), *rhs = reinterpret_cast<double *>(&rhs);
        msetup_banded(b[0], b[1], &rows, &rhs);
        EXPECT_EQ(merrornum(), 280);
        EXPECT_EQ(merrorlevel(), 4);
        EXPECT_EQ(rows, nullptr);
        EXPECT_EQ(rhs, nullptr);
    }
    /* A level left by an earlier error discards a good set-up (the caller must flush first). */
    merrorflush();
    merrorpush("", 7235, 4);
    double **rows = nullptr, *rhs = nullptr;
    msetup_banded(5, 1, &rows, &rhs);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(rhs, nullptr);
    EXPECT_EQ(merrornum(), 7235);
    /* Too large to address: no storage. */
    merrorflush();
    msetup_banded(1 << 28, 8, &rows, &rhs);
    EXPECT_EQ(merrornum(), 950);
    EXPECT_EQ(rows, nullptr);
}

TEST_F(SolveTest, TridiagonalExample)
{
    merrorflush();
    Band band(3, 1);
    MatrixXd a(3, 3);
    a << 4, 1, 0, 1, 4, 1, 0, 1, 4;
    band.fill(a, Eigen::Vector3d(5, 6, 5));
    mdecompose_banded(band.rows, 3, 1);
    msolve_banded(band.rows, 3, 1, band.rhs);
    EXPECT_EQ(merrorlevel(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(band.rhs[i], 1.0, 1e-15);
}

TEST_F(SolveTest, BandSolutionsAgreeWithEigenAndLapack)
{
    mt::Random rnd(7);
    for (int w = 0; w <= 4; ++w)
        for (int n : {1, 2, 5, 17, 60}) {
            merrorflush();
            const MatrixXd a = random_band(rnd, n, w);
            VectorXd b(n);
            for (int i = 0; i < n; ++i)
                b(i) = rnd.uniform(-5, 5);
            Band band(n, w);
            band.fill(a, b);
            mdecompose_banded(band.rows, n, w);
            msolve_banded(band.rows, n, w, band.rhs);
            ASSERT_EQ(merrorlevel(), 0);
            const VectorXd x = eref::partial_piv_lu_solve(a, b);
            /* LAPACK's band solver with partial pivoting: AB holds kl extra rows for fill-in. */
            const int kl = w, ku = w, ldab = 2 * kl + ku + 1, nrhs = 1;
            std::vector<double> ab(size_t(ldab) * n, 0.0);
            for (int j = 0; j < n; ++j)
                for (int i = std::max(0, j - ku); i <= std::min(n - 1, j + kl); ++i)
                    ab[size_t(j) * ldab + kl + ku + i - j] = a(i, j);
            std::vector<double> lb(b.data(), b.data() + n);
            std::vector<int> ipiv(n);
            int info = -1;
            dgbsv_(&n, &kl, &ku, &nrhs, ab.data(), &ldab, ipiv.data(), lb.data(), &n, &info);
            ASSERT_EQ(info, 0);
            for (int i = 0; i < n; ++i) {
                expect_close(band.rhs[i], x(i), 1e-12, "eigen");
                expect_close(band.rhs[i], lb[i], 1e-12, "dgbsv_");
            }
        }
}

TEST_F(SolveTest, SmallPivots)
{
    /* A zero first diagonal element stops the decomposition at the first row. */
    {
        merrorflush();
        Band band(3, 1);
        MatrixXd a(3, 3);
        a << 0, 1, 0, 2, 4, 1, 0, 1, 4;
        band.fill(a, Eigen::Vector3d(1, 2, 3));
        mdecompose_banded(band.rows, 3, 1);
        EXPECT_EQ(merrornum(), 7235);
        EXPECT_EQ(merrorlevel(), 4);
        EXPECT_EQ(band.rows[1][0], 2.0); /* no multiplier was stored */
    }
    /* A pivot below 1e-15 in the middle. */
    {
        merrorflush();
        Band band(3, 1);
        MatrixXd a(3, 3);
        a << 1, 1, 0, 1, 1 + 1e-16, 1, 0, 1, 4;
        band.fill(a, Eigen::Vector3d(1, 2, 3));
        mdecompose_banded(band.rows, 3, 1);
        EXPECT_EQ(merrornum(), 7235);
        EXPECT_EQ(band.rows[1][0], 1.0);      /* row 1 eliminated */
        EXPECT_EQ(band.rows[2][1], 1.0);      /* row 2 untouched */
    }
    /* A zero last pivot is met only by the solve: the decomposition checks the pivots it divides
       by (rows 0 to n - 2); the back substitution stops at once, the forward pass done. */
    {
        merrorflush();
        Band band(3, 1);
        MatrixXd a(3, 3);
        a << 2, 1, 0, 4, 3, 1, 0, 1, 1; /* U(2, 2) = 1 - 1/1 = 0 */
        band.fill(a, Eigen::Vector3d(1, 2, 3));
        mdecompose_banded(band.rows, 3, 1);
        EXPECT_EQ(merrorlevel(), 0);
        msolve_banded(band.rows, 3, 1, band.rhs);
        EXPECT_EQ(merrornum(), 7235);
        /* Forward: y0 = 1, y1 = 2 - 2*1 = 0, y2 = 3 - 1*0 = 3; back: stops at row 2. */
        EXPECT_EQ(band.rhs[0], 1.0);
        EXPECT_EQ(band.rhs[1], 0.0);
        EXPECT_EQ(band.rhs[2], 3.0);
    }
    /* Half bandwidth 0: nothing to decompose, the solve divides by the diagonal. */
    {
        merrorflush();
        Band band(3, 0);
        band.fill(Eigen::Vector3d(2, 0, 4).asDiagonal().toDenseMatrix(), Eigen::Vector3d(4, 1, 8));
        mdecompose_banded(band.rows, 3, 0);
        EXPECT_EQ(merrorlevel(), 0);
        msolve_banded(band.rows, 3, 0, band.rhs);
        EXPECT_EQ(merrornum(), 7235);
        EXPECT_EQ(band.rhs[2], 2.0); /* solved below the zero diagonal */
        EXPECT_EQ(band.rhs[1], 1.0); /* left as it was */
    }
}

TEST_F(SolveTest, BandPrint)
{
    merrorflush();
    Band band(3, 1);
    MatrixXd a(3, 3);
    a << 4, 1.5, 0, -1, 4, 1, 0, 1, 12.25;
    band.fill(a, Eigen::Vector3d(5, -6.125, 5));
    testing::internal::CaptureStdout();
    mdump_banded(band.rows, band.rhs, 3, 1);
    mdump_banded(band.rows, nullptr, 2, 1);
    mdump_banded(nullptr, band.rhs, 3, 1);
    mdump_banded(nullptr, nullptr, 2, 0);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string expected =
        "   4.00000     1.50000       0         5.00000\n"
        "  -1.00000     4.00000     1.00000    -6.12500\n"
        "     0         1.00000    12.25000     5.00000\n"
        "   4.00000     1.50000  \n"
        "  -1.00000     4.00000  \n"
        "   5.00000\n"
        "  -6.12500\n"
        "   5.00000\n"
        "\n"
        "\n";
    EXPECT_EQ(out, expected);
}

/* ---- dense solvers --------------------------------------------------------------------------- */

TEST_F(SolveTest, ThreeEquations)
{
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, b[3] = {1, 2, 3};
    double x[3] = {9, 9, 9};
    EXPECT_EQ(SOLVE_solve_3equations(identity, b, x), 0);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 2.0);
    EXPECT_EQ(x[2], 3.0);

    const double equal_rows[9] = {1, 2, 3, 1, 2, 3, 0, 1, 5};
    double untouched[3] = {7, 7, 7};
    EXPECT_EQ(SOLVE_solve_3equations(equal_rows, b, untouched), 1);
    EXPECT_EQ(untouched[0], 7.0);

    /* The zero test is exact: a nearly singular system is solved, with large values. */
    const double nearly[9] = {1, 2, 3, 1, 2, 3 + 1e-13, 0, 1, 5};
    EXPECT_EQ(SOLVE_solve_3equations(nearly, b, x), 0);
    EXPECT_GT(std::fabs(x[0]), 1e10);

    mt::Random rnd(3);
    for (int k = 0; k < 50; ++k) {
        const MatrixXd a = random_matrix(rnd, 3, 3);
        const Eigen::Vector3d rhs(rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1));
        double A[9];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                A[3 * i + j] = a(i, j);
        ASSERT_EQ(SOLVE_solve_3equations(A, rhs.data(), x), 0);
        const Eigen::Vector3d want = eref::full_piv_lu_solve(a, VectorXd(rhs));
        for (int i = 0; i < 3; ++i)
            expect_close(x[i], want(i), 1e-10, "cramer");
    }
}

TEST_F(SolveTest, LuPivotChoice)
{
    /* Equal scaled candidates: the later row becomes the pivot. */
    {
        Rows a(MatrixXd{{1, 0, 0}, {1, 0.5, 0}, {-1, 0, 1}});
        int index[3];
        double d = 0;
        ASSERT_EQ(ludcmp_a(a.p(), 3, index, &d), 0);
        EXPECT_EQ(index[0], 2);
        EXPECT_EQ(d, -1.0);
    }
    /* The scale decides, not the magnitude: row 1's 2 is small against its 100. */
    {
        Rows a(MatrixXd{{1, 1}, {2, 100}});
        int index[2];
        double d = 0;
        ASSERT_EQ(ludcmp_a(a.p(), 2, index, &d), 0);
        EXPECT_EQ(index[0], 0);
        EXPECT_EQ(d, 1.0);
    }
    /* An exactly singular matrix: the zero pivot becomes 1e-20 and the result is still 0. */
    {
        Rows a(MatrixXd{{1, 2}, {2, 4}});
        int index[2];
        double d = 0;
        ASSERT_EQ(ludcmp_a(a.p(), 2, index, &d), 0);
        EXPECT_EQ(index[0], 1);
        EXPECT_EQ(a.rows[1][1], 1e-20);
    }
    /* A column of zeros: every candidate is 0, the last row wins. */
    {
        Rows a(MatrixXd{{0, 1, 0}, {0, 2, 1}, {0, 0, 3}});
        int index[3];
        double d = 0;
        ASSERT_EQ(ludcmp_a(a.p(), 3, index, &d), 0);
        EXPECT_EQ(index[0], 2);
        EXPECT_EQ(a.rows[0][0], 1e-20);
    }
    /* A zero row: result 1, the matrix untouched. */
    {
        const MatrixXd m{{1, 2, 3}, {0, 0, 0}, {4, 5, 6}};
        Rows a(m);
        int index[3] = {-1, -1, -1};
        double d = 5;
        EXPECT_EQ(ludcmp_a(a.p(), 3, index, &d), 1);
        EXPECT_EQ(d, 5.0);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(a.rows[i][j], m(i, j));
    }
}

TEST_F(SolveTest, LuSolutionsAndDeterminantsAgreeWithEigen)
{
    mt::Random rnd(11);
    /* Sizes below, at and across the panels of the decomposition. */
    for (int n : {1, 2, 3, 7, 31, 32, 33, 64, 100}) {
        const MatrixXd m = random_matrix(rnd, n, n);
        Rows a(m);
        std::vector<int> index(n);
        double d = 0;
        ASSERT_EQ(ludcmp_a(a.p(), n, index.data(), &d), 0);
        /* det = d times the product of U's diagonal. */
        double det = d;
        for (int i = 0; i < n; ++i)
            det *= a.rows[i][i];
        const double want_det = eref::partial_piv_lu_determinant(m);
        EXPECT_NEAR(det, want_det, 1e-9 * std::fabs(want_det)) << n;
        /* Right-hand sides with leading zeros exercise the forward pass's skip. */
        for (int first : {0, n / 2, n - 1}) {
            VectorXd b = VectorXd::Zero(n);
            for (int i = first; i < n; ++i)
                b(i) = rnd.uniform(-1, 1);
            std::vector<double> x(b.data(), b.data() + n);
            lubksb_a(a.p(), n, index.data(), x.data());
            const VectorXd want = eref::partial_piv_lu_solve(m, b);
            for (int i = 0; i < n; ++i)
                expect_close(x[i], want(i), 1e-9, "lubksb_a n=" + std::to_string(n));
        }
    }
}

TEST_F(SolveTest, LuSolverWithSeveralRightHandSides)
{
    mt::Random rnd(5);
    for (int n : {1, 4, 40}) {
        for (int m : {1, 3}) {
            const MatrixXd a = random_matrix(rnd, n, n), b = random_matrix(rnd, n, m);
            Rows A(a), B(b);
            ASSERT_EQ(SOLVE_lu_solver(A.p(), B.p(), n, m), 0);
            const MatrixXd want = eref::partial_piv_lu_solve(a, b);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < m; ++c)
                    expect_close(B.rows[i][c], want(i, c), 1e-9, "solver");
        }
    }
    /* m below 1 only decomposes. */
    {
        const MatrixXd a = random_matrix(rnd, 3, 3);
        Rows A(a);
        EXPECT_EQ(SOLVE_lu_solver(A.p(), nullptr, 3, 0), 0);
        /* A holds the factors: the largest scaled element of column 0 is the first pivot. */
        Eigen::Index pivot;
        (a.col(0).array().abs() / a.rowwise().lpNorm<Eigen::Infinity>().array()).maxCoeff(&pivot);
        EXPECT_EQ(A.rows[0][0], a(pivot, 0));
    }
    /* Singular matrices leave B untouched: a zero row, and a matrix whose decomposition needed
       the substitute pivot. A nearly singular one is solved. */
    const MatrixXd singular[] = {MatrixXd{{1, 2}, {0, 0}}, MatrixXd{{1, 2}, {2, 4}},
                                 MatrixXd{{0, 1, 0}, {0, 2, 1}, {0, 0, 3}}};
    for (const MatrixXd &s : singular) {
        const int n = int(s.rows());
        Rows A(s), B(MatrixXd::Constant(n, 2, 3.5));
        EXPECT_EQ(SOLVE_lu_solver(A.p(), B.p(), n, 2), 1);
        for (double v : B.data)
            EXPECT_EQ(v, 3.5);
    }
    Rows A(MatrixXd{{1, 1}, {1, 1 + 1e-12}}), B(MatrixXd{{2}, {2 + 1e-12}});
    EXPECT_EQ(SOLVE_lu_solver(A.p(), B.p(), 2, 1), 0);
    EXPECT_NEAR(B.rows[0][0], 1.0, 1e-3);
    EXPECT_NEAR(B.rows[1][0], 1.0, 1e-3);
}

TEST_F(SolveTest, InverseOfAnNByNMatrix)
{
    {
        Rows a(MatrixXd{{4}}), y(1, 1);
        EXPECT_EQ(h126a(a.p(), 1, y.p()), 0);
        EXPECT_EQ(y.rows[0][0], 0.25);
    }
    mt::Random rnd(13);
    for (int n : {2, 5, 37}) {
        const MatrixXd m = random_matrix(rnd, n, n);
        Rows a(m), y(n, n);
        ASSERT_EQ(h126a(a.p(), n, y.p()), 0);
        const MatrixXd want = eref::inverse(m);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                expect_close(y.rows[i][j], want(i, j), 1e-8, "inverse");
    }
    for (const MatrixXd &s : {MatrixXd{{1, 2}, {0, 0}}, MatrixXd{{1, 2}, {2, 4}}}) {
        Rows a(s), y(MatrixXd::Constant(2, 2, -1.0));
        EXPECT_EQ(h126a(a.p(), 2, y.p()), 1);
        for (double v : y.data)
            EXPECT_EQ(v, -1.0);
    }
}

TEST_F(SolveTest, WorkSpaceIsReturned)
{
    SM_statistics_t before, after;
    SM_ask_statistics(&before);
    mt::Random rnd(17);
    const MatrixXd m = random_matrix(rnd, 6, 6);
    Rows a(m), y(6, 6), b(random_matrix(rnd, 6, 2));
    ASSERT_EQ(h126a(a.p(), 6, y.p()), 0);
    Rows a2(m);
    ASSERT_EQ(SOLVE_lu_solver(a2.p(), b.p(), 6, 2), 0);
    Rows z(MatrixXd{{1, 0}, {0, 0}}), y2(2, 2);
    ASSERT_EQ(h126a(z.p(), 2, y2.p()), 1);
    SM_ask_statistics(&after);
    EXPECT_EQ(after.transient_bytes_in_use, before.transient_bytes_in_use);
    EXPECT_EQ(after.transient_allocs - before.transient_allocs,
              after.transient_frees - before.transient_frees);
}

/* ---- knot sequences and small solvers -------------------------------------------------------- */

TEST_F(SolveTest, KnotSequenceOfAnOrderFourSpline)
{
    const double params[4] = {0, 0.3, 0.6, 1};
    {
        const int setup[6] = {4, 4, 0, 3, 1, 1};
        const double extra[2] = {0, 1};
        double knots[12];
        int count = 0;
        EXPECT_EQ(knot_seq_order_4(setup, params, extra, &count, knots), 0);
        ASSERT_EQ(count, 10);
        const double want[10] = {0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(knots[i], want[i]) << i;
    }
    /* An interior condition at 0.3 (counted among the start ones) doubles that knot. */
    {
        const int setup[6] = {4, 4, 0, 3, 2, 1};
        const double extra[3] = {0, 0.3, 1};
        double knots[12];
        int count = 0;
        knot_seq_order_4(setup, params, extra, &count, knots);
        ASSERT_EQ(count, 11);
        const double want[11] = {0, 0, 0, 0, 0.3, 0.3, 0.6, 1, 1, 1, 1};
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(knots[i], want[i]) << i;
    }
    /* Periodic: three more knots, and the knot differences continue across both ends. */
    {
        const int setup[6] = {4, 4, 1, 3, 1, 1};
        const double extra[2] = {0, 1};
        double knots[16] = {};
        int count = 0;
        knot_seq_order_4(setup, params, extra, &count, knots);
        ASSERT_EQ(count, 13);
        /* The inner knots (indices 3 .. N - 4) are 0, 0.3, 0.6, 1 and the written tail; the
           first three differences repeat the last inner ones, the last three the first. */
        const int N = count;
        EXPECT_DOUBLE_EQ(knots[3] - knots[2], knots[N - 4] - knots[N - 5]);
        EXPECT_DOUBLE_EQ(knots[2] - knots[1], knots[N - 5] - knots[N - 6]);
        EXPECT_DOUBLE_EQ(knots[1] - knots[0], knots[N - 6] - knots[N - 7]);
        EXPECT_DOUBLE_EQ(knots[N - 3] - 1.0, knots[4] - knots[3]);
        EXPECT_DOUBLE_EQ(knots[N - 2] - knots[N - 3], knots[5] - knots[4]);
        EXPECT_DOUBLE_EQ(knots[N - 1] - knots[N - 2], knots[6] - knots[5]);
    }
}

TEST_F(SolveTest, PeriodicRanges)
{
    struct Case {
        double t0, t1;
        int n;
        double r[4];
    };
    const Case cases[] = {
        {0.8, 1.3, 2, {0.8, 1, 0, 0.3}},  {0.25, 0.75, 1, {0.25, 0.75}},
        {-0.5, 0.25, 2, {0.5, 1, 0, 0.25}}, {0.0, 1.0, 1, {0, 1}},
        {0.2, 1.5, 1, {0, 1}},              {1.25, 1.5, 1, {0.25, 0.5}},
        {0.75, 0.25, 2, {0.75, 1, 0, 0.25}}, {0.5, 0.5, 1, {0.5, 0.5}},
    };
    for (const Case &c : cases) {
        const double range[2] = {c.t0, c.t1};
        double out[4] = {-9, -9, -9, -9};
        int n = 0;
        k71433_(range, out, &n);
        EXPECT_EQ(n, c.n) << c.t0 << " " << c.t1;
        for (int i = 0; i < 2 * c.n; ++i)
            EXPECT_NEAR(out[i], c.r[i], 1e-15) << c.t0 << " " << c.t1 << " [" << i << "]";
        if (c.n == 1) {
            EXPECT_EQ(out[2], -9.0);
        }
    }
}

/* Weighted poles of a net whose rows are circles (rational quadratic, 9 poles, closed). */
std::vector<double> circle_row(double radius, double z, double shift)
{
    const double s = std::sqrt(0.5);
    const double pts[9][3] = {{1, 0, 1}, {1, 1, s}, {0, 1, 1}, {-1, 1, s}, {-1, 0, 1},
                              {-1, -1, s}, {0, -1, 1}, {1, -1, s}, {1, 0, 1}};
    std::vector<double> row;
    for (const auto &p : pts) {
        const double w = p[2];
        row.insert(row.end(), {(radius * p[0] + shift) * w, radius * p[1] * w, z * w, w});
    }
    return row;
}

TEST_F(SolveTest, NetClosureAndCollapse)
{
    std::vector<std::vector<double>> net = {circle_row(1, 0, 0), circle_row(2, 1, 0),
                                            circle_row(3, 2, 0)};
    std::vector<double *> rows;
    for (auto &r : net)
        rows.push_back(r.data());
    int cu = -1, cv = -1;
    k4306c(9, 3, rows.data(), 0, 0, &cu, &cv);
    EXPECT_EQ(cu, 1);
    EXPECT_EQ(cv, 0);
    /* Open a row: its last pole moves by more than the length tolerance. */
    net[1][4 * 8 + 1] += 1e-6;
    k4306c(9, 3, rows.data(), 0, 0, &cu, &cv);
    EXPECT_EQ(cu, 0);
    k4306c(9, 3, rows.data(), 1, 1, &cu, &cv);
    EXPECT_EQ(cu, 1);
    EXPECT_EQ(cv, 1);
    /* The same point with another weight is the same pole; within TOL(2) counts as equal. */
    std::vector<std::vector<double>> closed = {circle_row(1, 0, 0), circle_row(2, 0, 0),
                                               circle_row(1, 0, 0)};
    for (double &v : closed[2])
        v *= 3.0;
    closed[2][0] += 3.0 * 5e-11;
    std::vector<double *> crows;
    for (auto &r : closed)
        crows.push_back(r.data());
    k4306c(9, 3, crows.data(), 0, 0, &cu, &cv);
    EXPECT_EQ(cv, 1);

    /* A cone: every row's first pole at the apex, the first row collapsed to it. */
    std::vector<std::vector<double>> cone(3, std::vector<double>(4 * 4));
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) {
            const double w = 1.0 + 0.5 * i;
            const double p[3] = {j == 0 || i == 0 ? 0.0 : double(i), j == 0 || i == 0 ? 0.0 : double(j), 1.0};
            cone[j][4 * i + 0] = p[0] * w, cone[j][4 * i + 1] = p[1] * w, cone[j][4 * i + 2] = p[2] * w;
            cone[j][4 * i + 3] = w;
        }
    std::vector<double *> conerows;
    for (auto &r : cone)
        conerows.push_back(r.data());
    int d1, d2, d3, d4;
    k4307c(4, 3, conerows.data(), &d1, &d2, &d3, &d4);
    EXPECT_EQ(d1, 1);
    EXPECT_EQ(d2, 0);
    EXPECT_EQ(d3, 1);
    EXPECT_EQ(d4, 0);
}

TEST_F(SolveTest, DyadicParameter)
{
    EXPECT_EQ(h128(0.3, 0.4), 0.375);
    EXPECT_EQ(h128(0.25, 0.5), 0.375);
    EXPECT_EQ(h128(0.0, 1.0), 0.5);
    EXPECT_EQ(h128(0.1, 0.2), 0.125);
    EXPECT_EQ(h128(0.5, 1.0), 0.75);
    /* The midpoint stops moving between two adjacent doubles: the plain midpoint instead of a
       loop without end (here the two values themselves, as nothing lies between them). */
    const double x = 0.3, y = std::nextafter(0.3, 1.0);
    const double m = h128(x, y);
    EXPECT_TRUE(m == x || m == y);
    /* Outside the requirement (reversed, beyond [0, 1], NaN): the plain midpoint. */
    EXPECT_EQ(h128(0.5, 0.25), 0.375);
    EXPECT_EQ(h128(0.5, 1.5), 1.0);
    EXPECT_EQ(h128(-1.0, 0.5), -0.25);
    /* (At checking level 1 a NaN traps as an invalid operation before h128 sees it.) */
    if (!checking()) {
        EXPECT_TRUE(std::isnan(h128(NAN, 0.5)));
    }
}

TEST_F(SolveTest, CramerRowsWithStatus)
{
    mt::Random rnd(19);
    for (int k = 0; k < 30; ++k) {
        const MatrixXd a = random_matrix(rnd, 3, 4);
        double r[3][4];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                r[i][j] = a(i, j);
        int status = 0;
        double x[3];
        h701_(r[0], r[1], r[2], &status, x);
        EXPECT_EQ(status, 1);
        const VectorXd want = eref::full_piv_lu_solve(MatrixXd(a.leftCols(3)), VectorXd(a.col(3)));
        for (int i = 0; i < 3; ++i)
            expect_close(x[i], want(i), 1e-9, "h701_");
    }
    /* Singular: the determinant becomes TOL(1) and the large solution is still written: with
       rows (1, 0, 0, 1), (0, 1, 0, 1), (1, 1, 0, 2) the numerators of x and y are 0 and that of z
       is det [[1, 0, 1], [0, 1, 1], [1, 1, 2]] = 0 as well; with d = (1, 1, 3) z's numerator is
       1, so z = 1/TOL(1). */
    const double r1[4] = {1, 0, 0, 1}, r2[4] = {0, 1, 0, 1}, r3[4] = {1, 1, 0, 3};
    int status = 0;
    double x[3];
    h701_(r1, r2, r3, &status, x);
    EXPECT_EQ(status, 2);
    EXPECT_NEAR(x[2], 1.0 / acom_.TOL[0], 1e-6 / acom_.TOL[0]);
}

TEST_F(SolveTest, QuadraticFromAMatrixProduct)
{
    struct Case {
        double M[9], v[3];
        int kind;
        double r1, r2;
    };
    /* Rows dotted with v = (1, 1, 1) give (c0, c1, c2). */
    const Case cases[] = {
        {{2, 0, 0, -3, 0, 0, 1, 0, 0}, {1, 1, 1}, 2, 2, 1},   /* x^2 - 3x + 2 */
        {{1, 0, 0, 0, 0, 0, 1, 0, 0}, {1, 1, 1}, 4, 0, 0},    /* x^2 + 1: no real root */
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1}, 3, 0, 0},    /* zero */
        {{-2, 0, 0, 1, 0, 0, 0, 0, 0}, {1, 1, 1}, 1, 2, 0},   /* x - 2 */
        {{4, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1}, 4, 0, 0},    /* constant */
    };
    for (const Case &c : cases) {
        int kind = -1;
        double r1 = -9, r2 = -9;
        h821_(c.M, c.v, &kind, &r1, &r2);
        EXPECT_EQ(kind, c.kind);
        if (c.kind == 1) {
            EXPECT_NEAR(r1, c.r1, 1e-12);
        } else if (c.kind == 2) {
            EXPECT_NEAR(std::max(r1, r2), c.r1, 1e-12);
            EXPECT_NEAR(std::min(r1, r2), c.r2, 1e-12);
        } else if (c.kind == 4 && c.M[6] == 1) {
            EXPECT_NEAR(r1, 0.0, 1e-12); /* the complex pair's real part */
        }
    }
}

} // namespace
