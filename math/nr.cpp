/*
 * The numerical toolbox (NR_): dense-matrix utilities and the classical small algorithms that
 * the fits and other callers need.
 *
 * How it works.
 *  - Downhill simplex (Nelder and Mead): the worst vertex is reflected through the centroid of
 *    the others; a reflection better than the best is stretched to twice the distance, one that
 *    stays the worst is pulled halfway back, and when that fails too the whole simplex shrinks
 *    halfway towards the best vertex. A trial point at factor f is
 *    centroid-of-others (1 - f) + worst f, kept when it beats the worst. The run stops when the
 *    spread of the values is below ftol times the distance between the worst and best vertices,
 *    or when the evaluation budget is spent.
 *  - Jacobi eigenvalues: plane rotations, each chosen to zero one off-diagonal element, swept
 *    cyclically over the upper triangle. The first three sweeps skip elements below a threshold
 *    of a fifth of the mean off-diagonal magnitude; after the fourth, elements too small to
 *    change the diagonal are set to zero without a rotation. The diagonal changes are
 *    accumulated separately and folded in after each sweep (less rounding). Sweeps are counted
 *    from 1 while below the maximum, so at most maximum - 1 of them run; a sweep that finds the
 *    off-diagonal sum at most 1e-10 ends the routine.
 *  - Generalized eigenproblem A x = lambda B x: B = L L^T (Cholesky), then the ordinary problem
 *    C y = lambda y for C = L^-1 A L^-T, then x = L^-T y by solving L^T x = y.
 *  - Power iteration: x <- A x scaled by its largest component until x stops moving.
 *  - Cholesky: the row-oriented decomposition that reads A's upper triangle and writes L below
 *    the diagonal, the diagonal apart; forward and back substitution; L^-1 column by column.
 *  - Runge-Kutta: classical fourth-order steps; each step is taken once whole and once as two
 *    halves, their difference estimates the error (step doubling), the step is accepted when
 *    the error is within eps of the scale |y| + |h y'|, and the two results are combined
 *    (Richardson) into a fifth-order value. The next step grows or shrinks with the error.
 *  - Simpson integration: trapezoid sums with doubled point counts; two successive ones combine
 *    into Simpson's rule, until successive Simpson values agree.
 *
 * No state between calls: the trapezoid stage count lives in the call. Work storage comes from
 * the storage manager and is freed on every return, also before an internal error is raised.
 * A raise may leave these frames by longjmp, so they hold nothing with a destructor.
 */
#include <kvmath/nr.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <kvmath/solve.h>
#include <torvo/error.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"
#include "math/nr.h"

namespace {

constexpr const char *kSourceEigen = "nr_eigensystems";
constexpr int kLineJacobiSweeps = 237;
constexpr int kLineGeneralizedSolve = 435;

constexpr double kJacobiConverged = 1e-10;
constexpr double kCholeskyPivot = 1e-10;
constexpr double kPowerConverged = 1e-10;
constexpr int kOdeMaxSteps = 10000;
constexpr int kQsimpMaxIntegrands = 8;

/* Storage-manager work blocks of one call. Released explicitly before every return and before
   an error is raised: a raise may leave these frames by longjmp, so they hold nothing with a
   destructor. */
struct Work {
    void *blocks[16];
    int used = 0;

    /* n doubles, zeroed. */
    double *doubles(int64_t n) { return static_cast<double *>(bytes(n, sizeof(double))); }

    /* Row pointers over a block of rows x cols doubles. */
    double **rows(double *block, int rows, int cols)
    {
        auto **r = static_cast<double **>(bytes(rows, sizeof(double *)));
        for (int i = 0; i < rows; ++i)
            r[i] = block + size_t(i) * size_t(cols);
        return r;
    }

    void release()
    {
        while (used > 0)
            SM_free(blocks[--used]);
    }

private:
    void *bytes(int64_t n, size_t size)
    {
        const int64_t total = std::max<int64_t>(n, 1) * int64_t(size);
        if (n < 0 || total > INT_MAX || used == int(sizeof blocks / sizeof blocks[0])) {
            release();
            KV_INTERNAL("Work storage of %lld elements is too large", (long long)n);
        }
        void *p = SM_calloc(1, int(total));
        blocks[used++] = p;
        return p;
    }
};

/* The Jacobi rotation of a pair of elements. */
inline void rotate(double &g, double &h, double s, double tau)
{
    const double a = g, b = h;
    g = a - s * (b + a * tau);
    h = b + s * (a - b * tau);
}

} // namespace

namespace kvm {

bool jacobi_eigen(double **a, int n, int max_sweeps, double *d, double **v, int *rotations)
{
    Work work;
    double *b = work.doubles(n), *z = work.doubles(n);
    for (int p = 0; p < n; ++p) {
        for (int q = 0; q < n; ++q)
            v[p][q] = p == q ? 1.0 : 0.0;
        b[p] = d[p] = a[p][p];
        z[p] = 0.0;
    }
    *rotations = 0;
    for (int sweep = 1; sweep < max_sweeps; ++sweep) {
        double sm = 0.0;
        for (int p = 0; p < n - 1; ++p)
            for (int q = p + 1; q < n; ++q)
                sm += std::fabs(a[p][q]);
        if (sm <= kJacobiConverged) {
            work.release();
            return true;
        }
        const double threshold = sweep < 4 ? 0.2 * sm / (double(n) * double(n)) : 0.0;
        for (int p = 0; p < n - 1; ++p) {
            for (int q = p + 1; q < n; ++q) {
                const double apq = a[p][q];
                const double g = 100.0 * std::fabs(apq);
                const double dp = std::fabs(d[p]), dq = std::fabs(d[q]);
                if (sweep > 4 && (dp + g) - dp <= kJacobiConverged && (dq + g) - dq <= kJacobiConverged) {
                    a[p][q] = 0.0;
                    continue;
                }
                if (!(std::fabs(apq) > threshold))
                    continue;
                double h = d[q] - d[p], t;
                const double ah = std::fabs(h);
                if (h != 0.0 && (ah + g) - ah <= kJacobiConverged) {
                    t = apq / h;
                } else {
                    /* tan of the angle that zeroes a(p,q): the smaller root of
                       t^2 + 2 theta t - 1 = 0. */
                    const double theta = 0.5 * h / apq;
                    t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                    if (theta < 0.0)
                        t = -t;
                }
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c, tau = s / (1.0 + c);
                h = t * apq;
                z[p] -= h;
                z[q] += h;
                d[p] -= h;
                d[q] += h;
                a[p][q] = 0.0;
                for (int j = 0; j < p; ++j)
                    rotate(a[j][p], a[j][q], s, tau);
                for (int j = p + 1; j < q; ++j)
                    rotate(a[p][j], a[j][q], s, tau);
                for (int j = q + 1; j < n; ++j)
                    rotate(a[p][j], a[q][j], s, tau);
                for (int j = 0; j < n; ++j)
                    rotate(v[j][p], v[j][q], s, tau);
                ++*rotations;
            }
        }
        for (int p = 0; p < n; ++p) {
            b[p] += z[p];
            d[p] = b[p];
            z[p] = 0.0;
        }
    }
    work.release();
    return false;
}

void raise_jacobi_failed()
{
    ERROR_internal(kSourceEigen, kLineJacobiSweeps, "%s",
                   "Too many iterations in routine NR_ask_eigenvalues_jacobi.");
}

void raise_generalized_solve_failed()
{
    ERROR_internal(kSourceEigen, kLineGeneralizedSolve, "%s", "The third call of SOLVE_lu_solver failed.");
}

int generalized_eigen(const double *A, const double *B, int n, int max_sweeps, double *eigenvalues,
                      double *eigenvectors, int *rotations, int *status)
{
    const int64_t nn = int64_t(n) * n;
    Work work;
    double *decomposed = work.doubles(nn);
    std::memcpy(decomposed, B, size_t(std::max<int64_t>(nn, 0)) * sizeof(double));
    /* B = L L^T; the diagonal lands in the eigenvalue array until it is needed. */
    NR_cholesky_decomp(n, decomposed, eigenvalues, status);
    if (*status != 0) {
        work.release();
        return kEigenOk;
    }
    double *diagonal = work.doubles(n);
    std::memcpy(diagonal, eigenvalues, size_t(n) * sizeof(double));
    double *L = work.doubles(nn), *inverse = work.doubles(nn);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            L[size_t(i) * n + j] = j < i ? decomposed[size_t(i) * n + j] : j == i ? diagonal[i] : 0.0;
    std::memcpy(inverse, decomposed, size_t(nn) * sizeof(double));
    NR_cholesky_inverse(n, diagonal, inverse);
    NR_matrix_2d_as_1d_init_zero_ut(inverse, n);
    /* C = L^-1 A L^-T. */
    double *LA = work.doubles(nn), *C = work.doubles(nn);
    NR_matrix_2d_as_1d_product_of_2(inverse, A, n, n, n, LA);
    NR_matrix_2d_as_1d_nxn_transp(inverse, n);
    NR_matrix_2d_as_1d_product_of_2(LA, inverse, n, n, n, C);
    double *Y = work.doubles(nn);
    double **c_rows = work.rows(C, n, n), **y_rows = work.rows(Y, n, n);
    if (!jacobi_eigen(c_rows, n, max_sweeps, eigenvalues, y_rows, rotations)) {
        work.release();
        return kEigenSweepsRanOut;
    }
    /* L^T X = Y. */
    NR_matrix_2d_as_1d_nxn_transp(L, n);
    if (SOLVE_lu_solver(work.rows(L, n, n), y_rows, n, n) != 0) {
        work.release();
        return kEigenSolveFailed;
    }
    std::memcpy(eigenvectors, Y, size_t(nn) * sizeof(double));
    *status = 0;
    work.release();
    return kEigenOk;
}

} // namespace kvm

namespace {

/* ---- Runge-Kutta --------------------------------------------------------------------------- */

struct Ode {
    void *data;
    NR_derivative_fn_t derivative;

    /* dy/dx at (x, y); the derivative routine's failure code, 0 on success. */
    int slope(double x, double y, double *dydx) const
    {
        int code = 0;
        derivative(data, &x, &y, dydx, &code);
        return code;
    }

    /* One fourth-order step of size h from (x, y) with k1 = dydx; 0 or the failure code. */
    int rk4(double y, double dydx, double x, double h, double *out) const
    {
        const double hh = h * 0.5, xh = x + hh;
        double k2, k3, k4;
        int code = slope(xh, y + hh * dydx, &k2);
        if (code == 0)
            code = slope(xh, y + hh * k2, &k3);
        if (code == 0)
            code = slope(x + h, y + h * k3, &k4);
        if (code != 0)
            return code;
        *out = y + (h * 0.16666666666666666) * (dydx + 2.0 * (k2 + k3) + k4);
        return 0;
    }

    /* The quality-controlled step from (x, y): 0 accepted (x, y advanced, hnext set), 1 step
       size underflow or k + 3 for a derivative failure (x and y as they were). */
    int step(double *x, double *y, double dydx, double h, double eps, double yscal, double *hnext) const
    {
        const double xsav = *x, ysav = *y;
        for (;;) {
            const double hh = h * 0.5;
            double ymid, dmid, ytwo, yone;
            int code = rk4(ysav, dydx, xsav, hh, &ymid);
            if (code == 0)
                code = slope(xsav + hh, ymid, &dmid);
            if (code == 0)
                code = rk4(ymid, dmid, xsav + hh, hh, &ytwo);
            if (code != 0) {
                *x = xsav, *y = ysav;
                return code + 3;
            }
            const double xnew = xsav + h;
            if (xnew == xsav) {
                *x = xsav, *y = ysav;
                return 1;
            }
            code = rk4(ysav, dydx, xsav, h, &yone);
            if (code != 0) {
                *x = xsav, *y = ysav;
                return code + 3;
            }
            const double difference = ytwo - yone;
            const double errmax = std::fabs(difference) / yscal / eps;
            if (errmax <= 1.0) {
                *hnext = errmax <= 0.0006 ? 4.0 * h : 0.9 * h * std::pow(errmax, -0.2);
                *x = xnew;
                *y = ytwo + difference * 0.06666666;
                return 0;
            }
            h = 0.9 * h * std::pow(errmax, -0.25);
        }
    }
};

} // namespace

extern "C" {

/* ---- matrix utilities ----------------------------------------------------------------------- */

KV_API double **NR_2d_matrix_allo(int rows, int cols, double **block)
{
    if (rows < 1 || cols < 1 || int64_t(rows) * cols > INT_MAX / int(sizeof(double)) ||
        int64_t(rows) * int64_t(sizeof(double *)) > INT_MAX)
        return nullptr;
    if (!*block)
        *block = static_cast<double *>(SM_alloc(rows * cols * int(sizeof(double))));
    if (!*block)
        return nullptr;
    auto **r = static_cast<double **>(SM_alloc(rows * int(sizeof(double *))));
    if (!r)
        return nullptr;
    for (int i = 0; i < rows; ++i)
        r[i] = *block + size_t(i) * size_t(cols);
    return r;
}

KV_API void NR_matrix_copy_1d_to_2d(const double *source, int rows, int cols, double **destination)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            destination[i][j] = source[size_t(i) * size_t(cols) + size_t(j)];
}

KV_API void NR_matrix_copy_2d_to_1d(double *const *source, int rows, int cols, double *destination)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            destination[size_t(i) * size_t(cols) + size_t(j)] = source[i][j];
}

KV_API void NR_2d_matrix_identity(double **m, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m[i][j] = i == j ? 1.0 : 0.0;
}

KV_API void NR_matrix_2d_as_1d_identity(double *m, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m[size_t(i) * size_t(n) + size_t(j)] = i == j ? 1.0 : 0.0;
}

KV_API void NR_2d_matrix_init_zero(double **m, int rows, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            m[i][j] = 0.0;
}

KV_API void NR_matrix_2d_as_1d_init_zero(double *m, int rows, int cols)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            m[size_t(i) * size_t(cols) + size_t(j)] = 0.0;
}

KV_API void NR_matrix_2d_as_1d_init_zero_ut(double *m, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            m[size_t(i) * size_t(n) + size_t(j)] = 0.0;
}

KV_API void NR_matrix_2d_as_1d_init_zero_lt(double *m, int n)
{
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            m[size_t(i) * size_t(n) + size_t(j)] = 0.0;
}

KV_API void NR_2d_matrix_product_of_2(double *const *A, double *const *B, int m, int k, int n, double **C)
{
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int l = 0; l < k; ++l)
                s += A[i][l] * B[l][j];
            C[i][j] = s;
        }
}

KV_API void NR_matrix_2d_as_1d_product_of_2(const double *A, const double *B, int m, int k, int n,
                                            double *C)
{
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int l = 0; l < k; ++l)
                s += A[size_t(i) * size_t(k) + size_t(l)] * B[size_t(l) * size_t(n) + size_t(j)];
            C[size_t(i) * size_t(n) + size_t(j)] = s;
        }
}

KV_API void NR_2d_matrix_nxn_transp(double **m, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            std::swap(m[i][j], m[j][i]);
}

KV_API void NR_matrix_2d_as_1d_nxn_transp(double *m, int n)
{
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            std::swap(m[size_t(i) * size_t(n) + size_t(j)], m[size_t(j) * size_t(n) + size_t(i)]);
}

/* ---- downhill simplex -------------------------------------------------------------------------- */

KV_API int NR_amoeba(double *simplex, double *values, int n, double ftol, int max_evaluations,
                     NR_amoeba_fn_t f, void *user_data, int *evaluations)
{
    *evaluations = 0;
    if (n < 1)
        return 0;
    Work work;
    double *psum = work.doubles(n), *ptry = work.doubles(n);
    auto vertex = [&](int i) { return simplex + size_t(i) * size_t(n); };
    auto sums = [&] {
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int i = 0; i <= n; ++i)
                s += vertex(i)[j];
            psum[j] = s;
        }
    };
    /* Evaluates the point at factor f on the line through the worst vertex and the centroid of
       the others; replaces the worst vertex when better. */
    auto trial = [&](int ihi, double factor) {
        const double f1 = (1.0 - factor) / n, f2 = f1 - factor;
        double *worst = vertex(ihi);
        for (int j = 0; j < n; ++j)
            ptry[j] = psum[j] * f1 - worst[j] * f2;
        const double ytry = f(ptry, user_data);
        ++*evaluations;
        if (ytry < values[ihi]) {
            values[ihi] = ytry;
            for (int j = 0; j < n; ++j) {
                psum[j] += ptry[j] - worst[j];
                worst[j] = ptry[j];
            }
        }
        return ytry;
    };
    sums();
    for (;;) {
        int ilo = 0, ihi, inhi;
        if (values[0] > values[1])
            ihi = 0, inhi = 1;
        else
            ihi = 1, inhi = 0;
        for (int i = 0; i <= n; ++i) {
            if (values[i] < values[ilo])
                ilo = i;
            if (values[i] > values[ihi]) {
                inhi = ihi;
                ihi = i;
            } else if (values[i] > values[inhi] && i != ihi) {
                inhi = i;
            }
        }
        double dist2 = 0.0;
        for (int j = 0; j < n; ++j) {
            const double d = vertex(ihi)[j] - vertex(ilo)[j];
            dist2 += d * d;
        }
        if (ihi == ilo || values[ihi] - values[ilo] < ftol * std::sqrt(dist2)) {
            work.release();
            return 0;
        }
        if (*evaluations >= max_evaluations) {
            work.release();
            return -1;
        }
        const double ytry = trial(ihi, -1.0);
        if (ytry <= values[ilo]) {
            trial(ihi, 2.0);
        } else if (ytry >= values[inhi]) {
            const double ysave = values[ihi];
            if (trial(ihi, 0.5) >= ysave) {
                const double *best = vertex(ilo);
                for (int i = 0; i <= n; ++i) {
                    if (i == ilo)
                        continue;
                    double *p = vertex(i);
                    for (int j = 0; j < n; ++j)
                        p[j] = 0.5 * (p[j] + best[j]);
                    values[i] = f(p, user_data);
                }
                *evaluations += n;
                sums();
            }
        }
    }
}

/* ---- eigensystems ------------------------------------------------------------------------------ */

KV_API void NR_ask_eigenvalues_jacobi(double **A, int n, int max_sweeps, double *eigenvalues, double **V,
                                      int *rotations)
{
    if (!kvm::jacobi_eigen(A, n, max_sweeps, eigenvalues, V, rotations))
        kvm::raise_jacobi_failed();
}

KV_API void NR_generalized_eigenvalues_symm(const double *A, const double *B, int n, int max_sweeps,
                                            double *eigenvalues, double *eigenvectors, int *rotations,
                                            int *status)
{
    const int failure = kvm::generalized_eigen(A, B, n, max_sweeps, eigenvalues, eigenvectors, rotations, status);
    if (failure == kvm::kEigenSweepsRanOut)
        kvm::raise_jacobi_failed();
    if (failure == kvm::kEigenSolveFailed)
        kvm::raise_generalized_solve_failed();
}

KV_API void NR_ask_max_eigen_val_vec(int n, double *const *A, int max_iterations, const double *start,
                                     double *eigenvalue, double *eigenvector, int *status)
{
    Work work;
    double *x = work.doubles(n), *y = work.doubles(n), *previous = work.doubles(n);
    std::memcpy(x, start, size_t(std::max(n, 0)) * sizeof(double));
    double lambda = 0.0;
    *status = 1;
    for (int iteration = 1; iteration <= max_iterations; ++iteration) {
        int k = 0;
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
                s += A[i][j] * x[j];
            y[i] = s;
            if (std::fabs(s) > std::fabs(y[k]))
                k = i;
        }
        if (n < 1 || y[k] == 0.0) {
            /* A x = 0: no direction to follow. */
            lambda = 0.0;
            break;
        }
        lambda = y[k];
        double moved = 0.0, size = 0.0;
        for (int i = 0; i < n; ++i) {
            previous[i] = x[i];
            x[i] = y[i] / lambda;
            moved += (x[i] - previous[i]) * (x[i] - previous[i]);
            size += previous[i] * previous[i];
        }
        if (iteration >= 2 && moved <= kPowerConverged * size) {
            *status = 0;
            break;
        }
    }
    *eigenvalue = lambda;
    std::memcpy(eigenvector, x, size_t(std::max(n, 0)) * sizeof(double));
    work.release();
}

/* ---- Cholesky ---------------------------------------------------------------------------------- */

KV_API void NR_cholesky_decomp(int n, double *A, double *diagonal, int *status)
{
    auto a = [&](int i, int j) -> double & { return A[size_t(i) * size_t(n) + size_t(j)]; };
    *status = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            double sum = a(i, j);
            for (int k = 0; k < i; ++k)
                sum -= a(i, k) * a(j, k);
            if (i == j) {
                if (sum < kCholeskyPivot) {
                    *status = 1;
                    return;
                }
                diagonal[i] = std::sqrt(sum);
            } else {
                a(j, i) = sum / diagonal[i];
            }
        }
    }
}

KV_API void NR_cholesky_solver(const double *A, int n, const double *diagonal, const double *b, double *x)
{
    auto a = [&](int i, int j) { return A[size_t(i) * size_t(n) + size_t(j)]; };
    for (int i = 0; i < n; ++i) {
        double sum = b[i];
        for (int k = 0; k < i; ++k)
            sum -= a(i, k) * x[k];
        x[i] = sum / diagonal[i];
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = x[i];
        for (int k = i + 1; k < n; ++k)
            sum -= a(k, i) * x[k];
        x[i] = sum / diagonal[i];
    }
}

KV_API void NR_cholesky_inverse(int n, const double *diagonal, double *A)
{
    auto a = [&](int i, int j) -> double & { return A[size_t(i) * size_t(n) + size_t(j)]; };
    /* Column i of L^-1, top down: row j needs L's row j right of column i (still in place) and
       the rows of L^-1 above it. */
    for (int i = 0; i < n; ++i) {
        a(i, i) = 1.0 / diagonal[i];
        for (int j = i + 1; j < n; ++j) {
            double sum = 0.0;
            for (int k = i; k < j; ++k)
                sum -= a(j, k) * a(k, i);
            a(j, i) = sum / diagonal[j];
        }
    }
}

/* ---- integration ------------------------------------------------------------------------------- */

KV_API void NR_odeint(double *y, double x1, double x2, double eps, double h1, double hmin,
                      void *user_data, NR_derivative_fn_t derivative, int *status)
{
    const Ode ode{user_data, derivative};
    double h = x2 > x1 ? std::fabs(h1) : -std::fabs(h1);
    double x = x1, yy = *y;
    int state = -2;
    for (int steps = 0; steps < kOdeMaxSteps; ++steps) {
        double dydx;
        const int code = ode.slope(x, yy, &dydx);
        if (code != 0) {
            *status = code + 3;
            return;
        }
        if ((x + h - x2) * (x + h - x1) > 0.0)
            h = x2 - x;
        const double yscal = std::fabs(yy) + std::fabs(dydx * h) + 1e-30;
        double hnext = h;
        state = ode.step(&x, &yy, dydx, h, eps, yscal, &hnext);
        if (state == 1) {
            *status = 1;
            return;
        }
        if (state >= 4) {
            /* A failure inside the step: retry from the same point with half the step. */
            state = -1;
            h *= 0.5;
            continue;
        }
        h = hnext;
        if ((x - x2) * (x2 - x1) >= 0.0) {
            *y = yy;
            *status = 0;
            return;
        }
        if (std::fabs(hnext) <= hmin) {
            *status = 2;
            return;
        }
    }
    *status = 3;
}

KV_API void NR_qsimp(void *user_data, NR_integrand_fn_t f, int n, double a, double b, double eps,
                     int max_stages, double *results, int *status)
{
    if (n > kQsimpMaxIntegrands) {
        *status = 2;
        return;
    }
    const int m = std::max(n, 0);
    double st[kQsimpMaxIntegrands] = {}, ost[kQsimpMaxIntegrands], s[kQsimpMaxIntegrands],
           os[kQsimpMaxIntegrands];
    for (int k = 0; k < m; ++k)
        ost[k] = os[k] = -1e30;
    double values[kQsimpMaxIntegrands], sum[kQsimpMaxIntegrands];
    int scratch = 0;
    const double width = b - a;
    for (int stage = 1; stage <= max_stages; ++stage) {
        /* The trapezoid sum of this stage (the point count lives in this call). */
        if (stage == 1) {
            double fa[kQsimpMaxIntegrands], fb[kQsimpMaxIntegrands];
            double x = a;
            f(user_data, &x, fa, &scratch);
            x = b;
            f(user_data, &x, fb, &scratch);
            for (int k = 0; k < m; ++k)
                st[k] = 0.5 * width * (fa[k] + fb[k]);
        } else {
            if (stage - 2 >= 62)
                break;
            const int64_t it = int64_t(1) << (stage - 2);
            const double del = width / double(it);
            for (int k = 0; k < m; ++k)
                sum[k] = 0.0;
            for (int64_t j = 1; j <= it; ++j) {
                double x = a + (double(j) - 0.5) * del;
                f(user_data, &x, values, &scratch);
                for (int k = 0; k < m; ++k)
                    sum[k] += values[k];
            }
            for (int k = 0; k < m; ++k)
                st[k] = 0.5 * (st[k] + width * sum[k] / double(it));
        }
        double largest = 0.0, change = 0.0;
        for (int k = 0; k < m; ++k) {
            s[k] = (4.0 * st[k] - ost[k]) * 0.3333333333333333;
            largest = std::max(largest, std::fabs(os[k]));
            change = std::max(change, std::fabs(s[k] - os[k]));
        }
        const double tolerance = std::max(eps * largest, eps * 0.5);
        if (change < tolerance) {
            std::memcpy(results, s, size_t(m) * sizeof(double));
            *status = 0;
            return;
        }
        for (int k = 0; k < m; ++k) {
            ost[k] = st[k];
            os[k] = s[k];
        }
    }
    if (max_stages >= 1)
        std::memcpy(results, os, size_t(m) * sizeof(double));
    *status = 1;
}

} // extern "C"
