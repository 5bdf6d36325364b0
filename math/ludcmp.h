/*
 * Library-internal side of the LU decomposition: the decomposition with a report of a pivot
 * that the substitute value replaced, for the callers that refuse an exactly singular matrix,
 * and the column-by-column solve that those callers share.
 */
#ifndef MATH_LUDCMP_H
#define MATH_LUDCMP_H

#include <climits>

#include <kvmath/ludcmp.h>
#include <torvo/sm.h>

namespace kvm {

/* ludcmp_a; *tiny_pivot is set when some pivot was exactly zero and replaced by 1e-20. */
int lu_decompose(double **a, int n, int *indx, double *d, bool *tiny_pivot);

/* Factors a (n x n, in place) and solves a x = b for m right-hand sides, each in a scratch
   column: load(c, column) writes the c-th right-hand side into it, store(c, column) takes the
   solution. Returns 1, with nothing loaded or stored, when n is too large for the storage
   manager's sizes or it has no room, when a row holds only zeros, or when a pivot was exactly
   zero (an exactly singular matrix is refused rather than solved with huge values); else 0.
   The index and scratch column are storage-manager blocks freed before it returns. */
template <class Load, class Store>
int lu_solve_columns(double **a, int n, int m, Load load, Store store)
{
    if (n > INT_MAX / int(sizeof(double)))
        return 1;
    const int size = n > 0 ? n : 0;
    auto *index = static_cast<int *>(SM_alloc(size * int(sizeof(int))));
    auto *column = static_cast<double *>(SM_alloc(size * int(sizeof(double))));
    double d;
    bool tiny = false;
    int code = n > 0 && (!index || !column) ? 1 : lu_decompose(a, n, index, &d, &tiny);
    if (code == 0 && tiny)
        code = 1;
    if (code == 0) {
        for (int c = 0; c < m; ++c) {
            load(c, column);
            lubksb_a(a, n, index, column);
            store(c, column);
        }
    }
    SM_free(column);
    SM_free(index);
    return code;
}

} // namespace kvm

#endif
