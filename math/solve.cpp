/*
 * Linear and banded solvers.
 *
 * How it works.
 *  - SOLVE_solve_3equations: Cramer's rule. Each determinant is expanded along its first
 *    column; the system's determinant is compared with exactly 0.
 *  - SOLVE_lu_solver: the LU decomposition of the dense matrix (ludcmp.cpp), then for each
 *    right-hand side its column is gathered into a scratch vector, solved in place and
 *    scattered back. A matrix that the decomposition could only factor by replacing an exactly
 *    zero pivot is refused as singular, as a zero row is, before any right-hand side is touched.
 *  - Band LU: Doolittle's form without pivoting. Row i (i >= 1) is eliminated with the rows
 *    k = lo(i) .. i - 1 above it: the multiplier A(i, k)/A(k, k) replaces A(i, k) and row k's
 *    band right of k is subtracted from row i. Since no rows are exchanged, fill-in never leaves
 *    the band. The substitution runs forward with the unit lower triangle and backward with
 *    the upper one. Pivots below 1e-15 in magnitude are reported through the error register.
 *  - Band storage: one zeroed block holds the rows' band elements one after another; the row
 *    pointer of row i is the address of its first element less lo(i), so that rows[i][j] is
 *    element (i, j) for every j in the band. Every row holds at least one element, so the
 *    offset of row i in the block is at least i >= lo(i): each biased pointer lies inside the
 *    block. Sizes are counted in 64 bits; a band too large to address is reported as no
 *    storage (950).
 *
 * No state (the error register is merror.cpp's). Storage comes from the storage manager.
 */
#include <kvmath/solve.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <kvmath/ludcmp.h>
#include <torvo/sm.h>

#include "math/ludcmp.h"
#include "math/merror.h"

namespace {

constexpr double kSmallPivot = 1e-15;

/* Determinant of the 3x3 matrix with columns c0, c1, c2 (3 values each), expanded along the
   first column. */
double det_columns(const double *c0, const double *c1, const double *c2)
{
    return c0[0] * (c1[1] * c2[2] - c2[1] * c1[2]) - c0[1] * (c1[0] * c2[2] - c2[0] * c1[2]) +
           c0[2] * (c1[0] * c2[1] - c2[0] * c1[1]);
}

void push_band_error(int number) { merrorpush("", number, kvm::kMerrLevel); }

} // namespace

KV_API int SOLVE_solve_3equations(const double A[9], const double b[3], double x[3])
{
    const double c0[3] = {A[0], A[3], A[6]}, c1[3] = {A[1], A[4], A[7]}, c2[3] = {A[2], A[5], A[8]};
    const double det = det_columns(c0, c1, c2);
    if (det == 0.0)
        return 1;
    const double x0 = det_columns(b, c1, c2) / det;
    const double x1 = det_columns(c0, b, c2) / det;
    const double x2 = det_columns(c0, c1, b) / det;
    x[0] = x0, x[1] = x1, x[2] = x2;
    return 0;
}

KV_API int SOLVE_lu_solver(double **A, double **B, int n, int m)
{
    return kvm::lu_solve_columns(
        A, n, m,
        [&](int c, double *column) {
            for (int i = 0; i < n; ++i)
                column[i] = B[i][c];
        },
        [&](int c, const double *column) {
            for (int i = 0; i < n; ++i)
                B[i][c] = column[i];
        });
}

KV_API void msetup_banded(int n, int w, double ***rows, double **rhs)
{
    *rows = nullptr;
    *rhs = nullptr;
    if (n < 1 || w < 0) {
        push_band_error(kvm::kMerrBadBandSize);
    } else {
        /* Band elements: every row 2w + 1 wide, less the triangles cut off at both ends
           (w (w + 1)/2 each); all n columns of every row when the band is wider. */
        const int64_t nn = n, ww = w;
        const int64_t total = ww >= nn ? nn * nn : nn * (2 * ww + 1) - ww * (ww + 1);
        const bool addressable = total <= INT_MAX / int64_t(sizeof(double)) &&
                                 int64_t(n) + 1 <= INT_MAX / int64_t(sizeof(double *));
        double *block = nullptr, *right = nullptr;
        double **table = nullptr;
        if (addressable) {
            block = static_cast<double *>(SM_calloc(int(total), int(sizeof(double))));
            table = static_cast<double **>(SM_calloc(n + 1, int(sizeof(double *))));
            right = static_cast<double *>(SM_alloc(n * int(sizeof(double))));
        }
        if (!block || !table || !right) {
            SM_free(right);
            SM_free(table);
            SM_free(block);
            push_band_error(kvm::kMerrNoBandStorage);
        } else {
            table[0] = block;
            int64_t offset = 0;
            for (int i = 0; i < n; ++i) {
                const int64_t lo = std::max<int64_t>(0, int64_t(i) - w);
                const int64_t hi = std::min<int64_t>(n - 1, int64_t(i) + w);
                table[i + 1] = block + (offset - lo);
                offset += hi - lo + 1;
            }
            *rows = table + 1;
            *rhs = right;
        }
    }
    if (merrorlevel() != 0)
        mdispose_banded(rows, rhs);
}

KV_API void mdecompose_banded(double **rows, int n, int w)
{
    if (w < 1 || n < 2)
        return;
    for (int i = 1; i < n; ++i) {
        double *ri = rows[i];
        for (int k = std::max(0, i - w); k < i; ++k) {
            const double *rk = rows[k];
            const double pivot = rk[k];
            if (std::fabs(pivot) < kSmallPivot) {
                push_band_error(kvm::kMerrSmallPivot);
                return;
            }
            const double l = ri[k] / pivot;
            ri[k] = l;
            const int jend = std::min(k + w, n - 1);
            for (int j = k + 1; j <= jend; ++j)
                ri[j] -= l * rk[j];
        }
    }
}

KV_API void msolve_banded(double **rows, int n, int w, double *b)
{
    for (int i = 1; i < n; ++i) {
        const double *ri = rows[i];
        double s = b[i];
        for (int k = std::max(0, i - w); k < i; ++k)
            s -= b[k] * ri[k];
        b[i] = s;
    }
    for (int i = n - 1; i >= 0; --i) {
        const double *ri = rows[i];
        double s = b[i];
        const int jend = std::min(i + w, n - 1);
        for (int j = i + 1; j <= jend; ++j)
            s -= ri[j] * b[j];
        b[i] = s;
        if (std::fabs(ri[i]) < kSmallPivot) {
            push_band_error(kvm::kMerrSmallPivot);
            return;
        }
        b[i] = s / ri[i];
    }
}

KV_API void mdispose_banded(double ***rows, double **rhs)
{
    if (*rows) {
        double **table = *rows - 1;
        SM_free(table[0]);
        SM_free(table);
        *rows = nullptr;
    }
    if (*rhs) {
        SM_free(*rhs);
        *rhs = nullptr;
    }
}

KV_API void mdump_banded(double **rows, double *rhs, int n, int w)
{
    for (int i = 0; i < n; ++i) {
        if (rows) {
            for (int j = 0; j < n; ++j) {
                if (int64_t(i) - w <= j && j <= int64_t(i) + w)
                    std::printf("%10.5f  ", rows[i][j]);
                else
                    std::printf("     0      ");
            }
        }
        if (rhs)
            std::printf("%10.5f\n", rhs[i]);
        else
            std::printf("\n");
    }
}
