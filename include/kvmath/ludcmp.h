/*
 * LU decomposition with implicit partial pivoting, and its forward and back substitution.
 *
 * Matrices are arrays of n row pointers, each to n doubles, indices from 0. Sizes by value.
 */
#ifndef KVMATH_LUDCMP_H
#define KVMATH_LUDCMP_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Decomposes a in place into L (unit diagonal, not stored) below the diagonal and U on and
   above it, of the matrix with its rows exchanged: indx[j] is the row exchanged with row j at
   step j, d = +1 or -1 by the parity of the exchanges. The pivot of a column is the row with the
   largest magnitude scaled by its row's largest element; among equal candidates the later row
   wins. A pivot that is exactly zero is replaced by 1e-20 and the decomposition goes on.
   Returns 1 (a untouched, d not written) when a row holds only zeros, else 0. n <= 0 returns 0
   with d = 1. A scale vector comes from the storage manager and is freed before returning. */
KV_API int ludcmp_a(double **a, int n, int *indx, double *d);

/* Solves A x = b in place in b, with a and indx from ludcmp_a. */
KV_API void lubksb_a(double **a, int n, const int *indx, double *b);

KV_END_DECLS

#endif
