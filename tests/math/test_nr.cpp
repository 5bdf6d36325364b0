/* The numerical toolbox: matrix utilities, Jacobi and generalized eigensystems, power iteration
   and Cholesky against Eigen (SelfAdjointEigenSolver, GeneralizedSelfAdjointEigenSolver, LLT);
   the Runge-Kutta integrator, Simpson integration and the simplex against closed forms. */
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <kvmath/nr.h>
#include <torvo/sm.h>

#include "eigen_reference.h"
#include "math_test_util.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

class NrTest : public mt::MathTest {};

/* A 2d matrix (row pointers) over its own block. */
struct Rows {
    std::vector<double> data;
    std::vector<double *> rows;
    explicit Rows(const MatrixXd &a) : data(size_t(a.rows() * a.cols())), rows(size_t(a.rows()))
    {
        for (int i = 0; i < a.rows(); ++i) {
            rows[i] = data.data() + size_t(i * a.cols());
            for (int j = 0; j < a.cols(); ++j)
                rows[i][j] = a(i, j);
        }
    }
    double **p() { return rows.data(); }
    MatrixXd matrix(int n, int m) const
    {
        MatrixXd a(n, m);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < m; ++j)
                a(i, j) = rows[i][j];
        return a;
    }
};

std::vector<double> flat(const MatrixXd &a)
{
    std::vector<double> v;
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j)
            v.push_back(a(i, j));
    return v;
}

MatrixXd from_flat(const double *v, int n, int m)
{
    MatrixXd a(n, m);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j)
            a(i, j) = v[i * m + j];
    return a;
}

MatrixXd random_symmetric(mt::Random &rnd, int n)
{
    MatrixXd a(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j)
            a(i, j) = a(j, i) = rnd.uniform(-5, 5);
    return a;
}

MatrixXd random_spd(mt::Random &rnd, int n)
{
    MatrixXd g(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            g(i, j) = rnd.uniform(-1, 1);
    return g * g.transpose() + MatrixXd::Identity(n, n) * 0.5;
}

uint32_t transient_in_use()
{
    SM_statistics_t s;
    SM_ask_statistics(&s);
    return s.transient_bytes_in_use;
}

/* ---- matrix utilities --------------------------------------------------------------------------- */

TEST_F(NrTest, MatrixUtilitiesInBothForms)
{
    mt::Random rnd(11);
    MatrixXd A = MatrixXd::Random(3, 4), B = MatrixXd::Random(4, 2);
    double *block = nullptr;
    double **a = NR_2d_matrix_allo(3, 4, &block);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(a[1], block + 4);
    const std::vector<double> fa = flat(A), fb = flat(B);
    NR_matrix_copy_1d_to_2d(fa.data(), 3, 4, a);
    EXPECT_EQ(a[2][3], A(2, 3));
    std::vector<double> back(12);
    NR_matrix_copy_2d_to_1d(a, 3, 4, back.data());
    EXPECT_EQ(back, fa);
    /* A caller's block is used as it is. */
    std::vector<double> mine(8);
    double *given = mine.data();
    double **b = NR_2d_matrix_allo(4, 2, &given);
    EXPECT_EQ(given, mine.data());
    NR_matrix_copy_1d_to_2d(fb.data(), 4, 2, b);
    double *cblock = nullptr;
    double **c = NR_2d_matrix_allo(3, 2, &cblock);
    NR_2d_matrix_product_of_2(a, b, 3, 4, 2, c);
    std::vector<double> c1(6);
    NR_matrix_2d_as_1d_product_of_2(fa.data(), fb.data(), 3, 4, 2, c1.data());
    const MatrixXd want = A * B;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_NEAR(c[i][j], want(i, j), 1e-15);
            EXPECT_EQ(c1[size_t(i * 2 + j)], c[i][j]);
        }
    EXPECT_EQ(NR_2d_matrix_allo(0, 3, &cblock), nullptr);
    SM_free(a), SM_free(block), SM_free(b), SM_free(c), SM_free(cblock);

    /* Identity, zero, triangles and transposes. */
    MatrixXd S = MatrixXd::Random(4, 4);
    std::vector<double> m = flat(S);
    NR_matrix_2d_as_1d_init_zero_ut(m.data(), 4);
    EXPECT_EQ(from_flat(m.data(), 4, 4), MatrixXd(S.triangularView<Eigen::Lower>()));
    m = flat(S);
    NR_matrix_2d_as_1d_init_zero_lt(m.data(), 4);
    EXPECT_EQ(from_flat(m.data(), 4, 4), MatrixXd(S.triangularView<Eigen::Upper>()));
    m = flat(S);
    NR_matrix_2d_as_1d_nxn_transp(m.data(), 4);
    EXPECT_EQ(from_flat(m.data(), 4, 4), MatrixXd(S.transpose()));
    Rows r(S);
    NR_2d_matrix_nxn_transp(r.p(), 4);
    EXPECT_EQ(r.matrix(4, 4), MatrixXd(S.transpose()));
    NR_2d_matrix_identity(r.p(), 4);
    EXPECT_EQ(r.matrix(4, 4), MatrixXd::Identity(4, 4));
    NR_2d_matrix_init_zero(r.p(), 2, 3);
    EXPECT_EQ(r.matrix(2, 4).leftCols(3), MatrixXd::Zero(2, 3));
    EXPECT_EQ(r.rows[0][3], 0.0); /* identity's (0, 3), outside the zeroed 2 x 3 */
    EXPECT_EQ(r.rows[3][3], 1.0);
    NR_matrix_2d_as_1d_identity(m.data(), 4);
    EXPECT_EQ(from_flat(m.data(), 4, 4), MatrixXd::Identity(4, 4));
    NR_matrix_2d_as_1d_init_zero(m.data(), 4, 4);
    EXPECT_EQ(from_flat(m.data(), 4, 4), MatrixXd::Zero(4, 4));
}

/* ---- eigensystems ------------------------------------------------------------------------------- */

TEST_F(NrTest, JacobiAgreesWithEigen)
{
    mt::Random rnd(7);
    for (int n = 1; n <= 8; ++n) {
        for (int trial = 0; trial < 4; ++trial) {
            const MatrixXd A = random_symmetric(rnd, n);
            Rows a(A), v(MatrixXd::Zero(n, n));
            std::vector<double> d(n);
            int rotations = -1;
            NR_ask_eigenvalues_jacobi(a.p(), n, 50, d.data(), v.p(), &rotations);
            const eref::Eigensystem ref = eref::self_adjoint_eigen(A);
            std::vector<double> sorted = d;
            std::sort(sorted.begin(), sorted.end());
            for (int k = 0; k < n; ++k)
                EXPECT_NEAR(sorted[k], ref.values(k), 1e-11) << "n " << n;
            const MatrixXd V = v.matrix(n, n);
            EXPECT_LT((V.transpose() * V - MatrixXd::Identity(n, n)).norm(), 1e-13);
            for (int k = 0; k < n; ++k)
                EXPECT_LT((A * V.col(k) - d[k] * V.col(k)).norm(), 1e-10);
            /* Only the elements above the diagonal were worked on. */
            const MatrixXd after = a.matrix(n, n);
            EXPECT_EQ(MatrixXd(after.triangularView<Eigen::Lower>()), MatrixXd(A.triangularView<Eigen::Lower>()));
            EXPECT_GE(rotations, n > 1 ? 1 : 0);
        }
    }
    /* A diagonal matrix returns at once: its diagonal, V = I, no rotation. */
    MatrixXd D = MatrixXd::Zero(3, 3);
    D.diagonal() << 3, -1, 2;
    Rows a(D), v(MatrixXd::Zero(3, 3));
    double d[3];
    int rotations = -1;
    NR_ask_eigenvalues_jacobi(a.p(), 3, 2, d, v.p(), &rotations);
    EXPECT_EQ(std::vector<double>(d, d + 3), (std::vector<double>{3, -1, 2}));
    EXPECT_EQ(v.matrix(3, 3), MatrixXd::Identity(3, 3));
    EXPECT_EQ(rotations, 0);
}

TEST_F(NrTest, JacobiRunsAtMostMaximumLessOneSweeps)
{
    /* With the maximum 2 only one sweep runs: even a 2 x 2 matrix, solved by its one rotation,
       is not seen to converge (kept as written). Work storage is freed before the raise. */
    MatrixXd A(2, 2);
    A << 2, 1, 1, 2;
    for (int max : {2, 1}) {
        Rows a(A), v(MatrixXd::Zero(2, 2));
        double d[2];
        int rotations;
        const uint32_t before = transient_in_use();
        mt::Raised r = kvtest::raised([&] { NR_ask_eigenvalues_jacobi(a.p(), 2, max, d, v.p(), &rotations); });
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        EXPECT_EQ(r.message, "Too many iterations in routine NR_ask_eigenvalues_jacobi.");
        mt::expect_raised_at("nr_eigensystems", 237);
        EXPECT_EQ(transient_in_use(), before);
    }
    Rows a(A), v(MatrixXd::Zero(2, 2));
    double d[2];
    int rotations;
    NR_ask_eigenvalues_jacobi(a.p(), 2, 3, d, v.p(), &rotations);
    EXPECT_EQ(rotations, 1);
    EXPECT_NEAR(std::min(d[0], d[1]), 1.0, 1e-15);
    EXPECT_NEAR(std::max(d[0], d[1]), 3.0, 1e-15);
}

TEST_F(NrTest, GeneralizedEigenproblemAgreesWithEigen)
{
    mt::Random rnd(5);
    for (int n = 1; n <= 6; ++n) {
        const MatrixXd A = random_symmetric(rnd, n), B = random_spd(rnd, n);
        const std::vector<double> fa = flat(A), fb = flat(B);
        std::vector<double> values(n), vectors(size_t(n * n));
        int rotations, status = -1;
        NR_generalized_eigenvalues_symm(fa.data(), fb.data(), n, 60, values.data(), vectors.data(), &rotations,
                                        &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(fa, flat(A)); /* the inputs are not changed */
        EXPECT_EQ(fb, flat(B));
        const eref::Eigensystem ref = eref::generalized_self_adjoint_eigen(A, B);
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(sorted[k], ref.values(k), 1e-10 * (1 + std::fabs(sorted[k])));
        const MatrixXd X = from_flat(vectors.data(), n, n);
        for (int k = 0; k < n; ++k) {
            EXPECT_LT((A * X.col(k) - values[k] * B * X.col(k)).norm(), 1e-10 * (1 + std::fabs(values[k])));
            EXPECT_NEAR(X.col(k).dot(B * X.col(k)), 1.0, 1e-12); /* B-normalised, as Eigen's */
        }
    }
    /* B not positive definite: status 1, the eigenvalues hold the partial diagonal. */
    const double A2[4] = {1, 0, 0, 1}, B2[4] = {1, 2, 2, 1};
    double values[2] = {9, 9}, vectors[4] = {7, 7, 7, 7};
    int rotations, status = -1;
    NR_generalized_eigenvalues_symm(A2, B2, 2, 60, values, vectors, &rotations, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(vectors[0], 7.0);
    /* Running out of sweeps inside: the internal error, with the work storage freed. */
    const MatrixXd A = random_symmetric(rnd, 4), B = random_spd(rnd, 4);
    const std::vector<double> fa = flat(A), fb = flat(B);
    std::vector<double> v4(4), x4(16);
    const uint32_t before = transient_in_use();
    mt::Raised r = kvtest::raised(
        [&] { NR_generalized_eigenvalues_symm(fa.data(), fb.data(), 4, 2, v4.data(), x4.data(), &rotations, &status); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "Too many iterations in routine NR_ask_eigenvalues_jacobi.");
    EXPECT_EQ(transient_in_use(), before);
}

TEST_F(NrTest, PowerIteration)
{
    MatrixXd A(2, 2);
    A << 2, 0, 0, 1;
    Rows a(A);
    const double start[2] = {1, 1};
    double lambda, x[2];
    int status = -1;
    NR_ask_max_eigen_val_vec(2, a.p(), 100, start, &lambda, x, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lambda, 2.0);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_LT(x[1], 1e-5); /* halves each iteration until the step is below 1e-5 */

    mt::Random rnd(3);
    for (int trial = 0; trial < 5; ++trial) {
        const MatrixXd S = random_spd(rnd, 5);
        Rows s(S);
        std::vector<double> st(5, 1.0), v(5);
        NR_ask_max_eigen_val_vec(5, s.p(), 1000, st.data(), &lambda, v.data(), &status);
        EXPECT_EQ(status, 0);
        const eref::Eigensystem ref = eref::self_adjoint_eigen(S);
        EXPECT_NEAR(lambda, ref.values(4), 1e-4 * lambda);
        const VectorXd e = ref.vectors.col(4);
        const VectorXd got = Eigen::Map<VectorXd>(v.data(), 5);
        EXPECT_NEAR(std::fabs(got.normalized().dot(e)), 1.0, 1e-6);
        EXPECT_EQ(got.cwiseAbs().maxCoeff(), 1.0);
    }

    /* A x = 0: status 1, eigenvalue 0 and the vector as it was. */
    MatrixXd N(2, 2);
    N << 0, 1, 0, 0;
    Rows nil(N);
    const double e1[2] = {1, 0};
    NR_ask_max_eigen_val_vec(2, nil.p(), 10, e1, &lambda, x, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lambda, 0.0);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(x[1], 0.0);
    /* Two dominant eigenvalues of opposite sign never settle: status 1 after the maximum. */
    MatrixXd F(2, 2);
    F << 1, 0, 0, -1;
    Rows f(F);
    NR_ask_max_eigen_val_vec(2, f.p(), 7, start, &lambda, x, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::fabs(lambda), 1.0);
}

/* ---- Cholesky ---------------------------------------------------------------------------------- */

TEST_F(NrTest, CholeskyAgreesWithEigen)
{
    double a[4] = {4, 2, 2, 3}, diag[2];
    int status = -1;
    NR_cholesky_decomp(2, a, diag, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(diag[0], 2.0);
    EXPECT_EQ(diag[1], std::sqrt(2.0));
    EXPECT_EQ(a[2], 1.0);
    const double b[2] = {2, 1};
    double x[2];
    NR_cholesky_solver(a, 2, diag, b, x);
    EXPECT_EQ(x[0], 0.5); /* row 0 goes through the backward pass too */
    EXPECT_EQ(x[1], 0.0);
    double bad[4] = {1, 2, 2, 1};
    NR_cholesky_decomp(2, bad, diag, &status);
    EXPECT_EQ(status, 1);

    mt::Random rnd(9);
    for (int n = 1; n <= 7; ++n) {
        const MatrixXd S = random_spd(rnd, n);
        std::vector<double> m = flat(S), d(n);
        NR_cholesky_decomp(n, m.data(), d.data(), &status);
        ASSERT_EQ(status, 0);
        const MatrixXd L = eref::llt_lower(S);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(d[i], L(i, i), 1e-14);
            for (int j = 0; j < i; ++j)
                EXPECT_NEAR(m[size_t(i * n + j)], L(i, j), 1e-14);
            for (int j = i; j < n; ++j)
                EXPECT_EQ(m[size_t(i * n + j)], S(i, j)); /* the upper triangle is the input */
        }
        VectorXd rhs(n);
        for (int i = 0; i < n; ++i)
            rhs(i) = rnd.uniform(-3, 3);
        std::vector<double> sol(n);
        NR_cholesky_solver(m.data(), n, d.data(), rhs.data(), sol.data());
        const VectorXd want = eref::llt_solve(S, rhs);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(sol[i], want(i), 1e-12 * (1 + std::fabs(want(i))));
        NR_cholesky_inverse(n, d.data(), m.data());
        const MatrixXd Li = eref::inverse(L);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j)
                EXPECT_NEAR(m[size_t(i * n + j)], Li(i, j), 1e-12 * (1 + std::fabs(Li(i, j))));
    }
}

/* ---- integration --------------------------------------------------------------------------------- */

struct Deriv {
    int calls = 0;
    int fail_at_call = 0; /* 0: never */
    int code = 1;
    double (*f)(double x, double y) = nullptr;
};

void derivative(void *data, const double *x, const double *y, double *dydx, int *status)
{
    auto *d = static_cast<Deriv *>(data);
    EXPECT_EQ(*status, 0); /* reset before every call */
    ++d->calls;
    if (d->calls == d->fail_at_call) {
        *status = d->code;
        return;
    }
    *dydx = d->f(*x, *y);
}

double grow(double, double y) { return y; }
double wave(double x, double) { return std::cos(x); }
double decay(double, double y) { return -y; }

TEST_F(NrTest, RungeKuttaStatuses)
{
    Deriv d;
    d.f = grow;
    double y = 1.0;
    int status = -9;
    NR_odeint(&y, 0.0, 1.0, 1e-10, 0.1, 0.0, &d, derivative, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(y, std::exp(1.0), 1e-9);
    /* Backwards. */
    y = std::exp(1.0);
    NR_odeint(&y, 1.0, 0.0, 1e-10, 0.1, 0.0, &d, derivative, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(y, 1.0, 1e-9);

    /* One step of h = 1 (accepted: error 0.0045 of the scale 2 at eps 0.01): the two half steps
       of the classical fourth-order rule give (1 + 1/2 + 1/8 + 1/48 + 1/384)^2, the whole step
       1 + 1 + 1/2 + 1/6 + 1/24; their difference enters with the factor 0.06666666, not 1/15. */
    y = 1.0;
    d.calls = 0;
    NR_odeint(&y, 0.0, 1.0, 0.01, 1.0, 0.0, &d, derivative, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(d.calls, 11); /* one at the start, 10 in the step (3 + 1 + 3 for the halves, 3) */
    const long double half = 1.0L + 0.5L + 0.125L + 1.0L / 48 + 1.0L / 384, two = half * half;
    const long double whole = 2.5L + 1.0L / 6 + 1.0L / 24;
    const double want = double(two + (two - whole) * 0.06666666L);
    EXPECT_NEAR(y, want, 1e-14);
    EXPECT_GT(std::fabs(double(two + (two - whole) / 15.0L) - y), 1e-12);

    /* x2 = x1: a step of size 0 underflows at once. */
    y = 3.0;
    NR_odeint(&y, 2.0, 2.0, 1e-6, 0.1, 0.0, &d, derivative, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(y, 3.0);
    /* A next step not above hmin: status 2, y not written back. */
    d.f = decay;
    y = 1.0;
    NR_odeint(&y, 0.0, 100.0, 1e-8, 0.1, 10.0, &d, derivative, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(y, 1.0);
    /* More than 9999 steps. */
    d.f = wave;
    y = 0.0;
    d.calls = 0;
    NR_odeint(&y, 0.0, 1e6, 1e-12, 0.01, 0.0, &d, derivative, &status);
    EXPECT_EQ(status, 3);
    EXPECT_GE(d.calls, 10000 * 11);
    /* The derivative failing at an accepted point ends the run with its code + 3. */
    d.f = grow;
    d.calls = 0;
    d.fail_at_call = 1;
    d.code = 2;
    y = 1.0;
    NR_odeint(&y, 0.0, 1.0, 1e-10, 0.1, 0.0, &d, derivative, &status);
    EXPECT_EQ(status, 5);
    /* Failing inside a step: the step is retried from the same point with half the size. */
    d.calls = 0;
    d.fail_at_call = 5;
    d.code = 1;
    y = 1.0;
    NR_odeint(&y, 0.0, 1.0, 1e-10, 0.1, 0.0, &d, derivative, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(y, std::exp(1.0), 1e-9);
}

struct Integrands {
    int n = 1;
    int calls = 0;
    bool nested = false;
};

void integrand(void *data, const double *x, double *values, int *)
{
    auto *in = static_cast<Integrands *>(data);
    ++in->calls;
    const double t = *x;
    values[0] = t * t;
    if (in->n > 1) {
        values[1] = 1.0;
        values[2] = t * t * t;
        values[3] = std::sin(t);
    }
    if (in->nested) {
        /* An integration inside the integrand: the stage counts do not interfere. */
        Integrands inner;
        double r[1];
        int status;
        NR_qsimp(&inner, integrand, 1, 0.0, t, 1e-12, 20, r, &status);
        EXPECT_EQ(status, 0);
        values[0] = r[0]; /* t^3 / 3 */
    }
}

TEST_F(NrTest, SimpsonIntegration)
{
    Integrands one;
    double r[9] = {};
    int status = -1;
    NR_qsimp(&one, integrand, 1, 0.0, 1.0, 1e-10, 20, r, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(r[0], 1.0 / 3.0, 1e-15);
    EXPECT_EQ(one.calls, 5); /* exact for a quadratic: stages 1..3, 2 + 1 + 2 points */

    Integrands four;
    four.n = 4;
    NR_qsimp(&four, integrand, 4, 0.0, 2.0, 1e-12, 25, r, &status);
    EXPECT_EQ(status, 0);
    const double want[4] = {8.0 / 3.0, 2.0, 4.0, 1.0 - std::cos(2.0)};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(r[k], want[k], 1e-11);

    /* Too few stages: status 1. More than 8 integrands: status 2 and nothing done. */
    NR_qsimp(&four, integrand, 4, 0.0, 2.0, 1e-12, 3, r, &status);
    EXPECT_EQ(status, 1);
    Integrands nine;
    r[0] = 42.0;
    NR_qsimp(&nine, integrand, 9, 0.0, 1.0, 1e-10, 20, r, &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(nine.calls, 0);
    EXPECT_EQ(r[0], 42.0);

    Integrands nested;
    nested.nested = true;
    NR_qsimp(&nested, integrand, 1, 0.0, 1.0, 1e-10, 20, r, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(r[0], 1.0 / 12.0, 1e-12);
}

/* ---- downhill simplex ------------------------------------------------------------------------------ */

struct Bowl {
    int calls = 0;
};

double bowl(const double *x, void *data)
{
    ++static_cast<Bowl *>(data)->calls;
    return (x[0] - 1) * (x[0] - 1) + 2 * (x[1] + 2) * (x[1] + 2) + 3;
}

TEST_F(NrTest, DownhillSimplex)
{
    Bowl b;
    double p[6] = {0, 0, 1, 0, 0, 1}, y[3];
    for (int i = 0; i < 3; ++i)
        y[i] = bowl(p + 2 * i, &b);
    b.calls = 0;
    int evaluations = -1;
    EXPECT_EQ(NR_amoeba(p, y, 2, 1e-6, 5000, bowl, &b, &evaluations), 0);
    EXPECT_EQ(evaluations, b.calls);
    const int best = int(std::min_element(y, y + 3) - y);
    EXPECT_NEAR(p[2 * best], 1.0, 1e-5);
    EXPECT_NEAR(p[2 * best + 1], -2.0, 1e-5);
    EXPECT_NEAR(y[best], 3.0, 1e-9);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(y[i], bowl(p + 2 * i, &b)); /* the values are those of the vertices */
    /* The stopping test: spread below ftol times the distance of the worst and best vertex. */
    const int worst = int(std::max_element(y, y + 3) - y);
    const double dist = std::hypot(p[2 * worst] - p[2 * best], p[2 * worst + 1] - p[2 * best + 1]);
    EXPECT_LT(y[worst] - y[best], 1e-6 * dist);

    /* No evaluations allowed: -1 before any step. */
    double q[6] = {0, 0, 1, 0, 0, 1}, z[3] = {bowl(q, &b), bowl(q + 2, &b), bowl(q + 4, &b)};
    b.calls = 0;
    EXPECT_EQ(NR_amoeba(q, z, 2, 1e-6, 0, bowl, &b, &evaluations), -1);
    EXPECT_EQ(evaluations, 0);
    EXPECT_EQ(b.calls, 0);
    EXPECT_EQ(q[2], 1.0);
    /* A budget spent mid-way: -1 with the count at the maximum or just past it (a step's
       trials and shrink). */
    EXPECT_EQ(NR_amoeba(q, z, 2, 1e-12, 10, bowl, &b, &evaluations), -1);
    EXPECT_GE(evaluations, 10);
    EXPECT_LE(evaluations, 10 + 1 + 2);
}

} // namespace
