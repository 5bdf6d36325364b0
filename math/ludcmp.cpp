/*
 * LU decomposition with implicit partial pivoting (Crout's method, with the scaled pivot
 * choice), and the substitutions that solve with its factors.
 *
 * How it works.
 *  - Each row is first scaled by the reciprocal of its largest magnitude (the implicit scaling):
 *    the pivot of column j is the row i >= j maximising scale(i) abs(a(i, j)) after the earlier
 *    columns are eliminated. The scan keeps the later of equal candidates (>=), so a column of
 *    zeros picks the last row, as the method's published form does. Rows are exchanged whole,
 *    with their scales; a pivot that is exactly zero becomes TINY = 1e-20.
 *  - The factors are those of the method, computed in the order that suits the memory: the
 *    columns are taken in panels of kPanel. Within a panel each column is pivoted, divided by
 *    its pivot and applied to the panel's remaining columns; the panel's rows of U to its right
 *    are then solved with the panel's unit lower triangle, and the trailing rows are updated by
 *    the panel's product, four columns of L at a time over contiguous row segments. Every
 *    element receives the same updates as in the column-by-column form, only grouped
 *    differently, so pivots and factors agree with it up to rounding.
 *  - Substitution (lubksb_a): forward with the row exchanges applied as it goes, starting its
 *    sums at the first non-zero entry of b; then backward with U.
 *
 * No state. The scale vector is a storage-manager block held only during the call.
 */
#include "math/ludcmp.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <torvo/sm.h>

#include "foundation/error_internal.h"

namespace {

constexpr double kTiny = 1e-20;
/* Columns per panel: the panel's rows of U (kPanel rows by the trailing width) stay in the
   second-level cache while every trailing row is updated from them. */
constexpr int kPanel = 32;

/* row[c0..c1) -= sum over p of l[p] u[p][c0..c1), for np rows of U. */
void subtract_products(double *__restrict row, const double *l, double *const *u, int np, int c0,
                       int c1)
{
    int p = 0;
    for (; p + 4 <= np; p += 4) {
        const double l0 = l[p], l1 = l[p + 1], l2 = l[p + 2], l3 = l[p + 3];
        const double *__restrict u0 = u[p];
        const double *__restrict u1 = u[p + 1];
        const double *__restrict u2 = u[p + 2];
        const double *__restrict u3 = u[p + 3];
        for (int c = c0; c < c1; ++c)
            row[c] -= (l0 * u0[c] + l1 * u1[c]) + (l2 * u2[c] + l3 * u3[c]);
    }
    for (; p < np; ++p) {
        const double lp = l[p];
        const double *__restrict up = u[p];
        for (int c = c0; c < c1; ++c)
            row[c] -= lp * up[c];
    }
}

/* Gathers the L entries of row r for the panel columns [k0, k0 + np) (a row's own storage is
   contiguous, so this is a pointer). */
inline const double *panel_l(double *const *a, int r, int k0) { return a[r] + k0; }

} // namespace

namespace kvm {

int lu_decompose(double **a, int n, int *indx, double *d, bool *tiny_pivot)
{
    KV_ASSERT(n >= 0);
    *tiny_pivot = false;
    if (n <= 0) {
        *d = 1.0;
        return 0;
    }
    if (n > INT_MAX / int(sizeof(double)))
        return 1;
    auto *scale = static_cast<double *>(SM_alloc(n * int(sizeof(double))));
    if (!scale)
        return 1;
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::fabs(a[i][j]));
        if (big == 0.0) {
            SM_free(scale);
            return 1;
        }
        scale[i] = 1.0 / big;
    }
    *d = 1.0;
    for (int k0 = 0; k0 < n; k0 += kPanel) {
        const int kend = std::min(n, k0 + kPanel);
        for (int j = k0; j < kend; ++j) {
            double big = 0.0;
            int imax = j;
            for (int i = j; i < n; ++i) {
                const double candidate = scale[i] * std::fabs(a[i][j]);
                if (candidate >= big) {
                    big = candidate;
                    imax = i;
                }
            }
            if (imax != j) {
                std::swap_ranges(a[imax], a[imax] + n, a[j]);
                *d = -*d;
                scale[imax] = scale[j];
            }
            indx[j] = imax;
            if (a[j][j] == 0.0) {
                a[j][j] = kTiny;
                *tiny_pivot = true;
            }
            const double *pivot_row = a[j];
            const double reciprocal = 1.0 / pivot_row[j];
            for (int i = j + 1; i < n; ++i) {
                double *row = a[i];
                const double l = row[j] * reciprocal;
                row[j] = l;
                for (int c = j + 1; c < kend; ++c)
                    row[c] -= l * pivot_row[c];
            }
        }
        if (kend == n)
            break;
        /* The panel's rows of U right of the panel: unit lower triangular solve. */
        for (int r = k0 + 1; r < kend; ++r)
            subtract_products(a[r], panel_l(a, r, k0), a + k0, r - k0, kend, n);
        /* The trailing rows. */
        for (int i = kend; i < n; ++i)
            subtract_products(a[i], panel_l(a, i, k0), a + k0, kend - k0, kend, n);
    }
    SM_free(scale);
    return 0;
}

} // namespace kvm

KV_API int ludcmp_a(double **a, int n, int *indx, double *d)
{
    bool tiny = false;
    return kvm::lu_decompose(a, n, indx, d, &tiny);
}

KV_API void lubksb_a(double **a, int n, const int *indx, double *b)
{
    int first = -1;
    for (int i = 0; i < n; ++i) {
        int ip = indx[i];
        KV_ASSERT_TEXT(ip >= i && ip < n, "indx[i] >= i && indx[i] < n");
        if (ip < 0 || ip >= n)
            ip = i;
        double sum = b[ip];
        b[ip] = b[i];
        if (first >= 0) {
            const double *row = a[i];
            for (int j = first; j < i; ++j)
                sum -= row[j] * b[j];
        } else if (sum != 0.0) {
            first = i;
        }
        b[i] = sum;
    }
    for (int i = n - 1; i >= 0; --i) {
        const double *row = a[i];
        double sum = b[i];
        for (int j = i + 1; j < n; ++j)
            sum -= row[j] * b[j];
        b[i] = sum / row[i];
    }
}
