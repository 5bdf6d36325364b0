/*
 * Linear and banded solvers: a closed-form 3x3 solve, a dense solve through the LU
 * decomposition for several right-hand sides, and a band LU decomposition without pivoting for
 * the band matrices of spline interpolation.
 *
 * Native calling form: sizes and scalars by value, results as function values. Dense matrices
 * are arrays of n row pointers to n doubles; right-hand sides of the dense solver are n row
 * pointers to m doubles (column c is the c-th right-hand side), overwritten by the solutions.
 *
 * Band matrix (half bandwidth w >= 0, order n >= 1): row i holds the columns lo(i) = max(0,
 * i - w) .. hi(i) = min(n - 1, i + w), addressed directly as rows[i][j] for j in that range. The
 * rows lie one after another in one zeroed block; the row table has n + 1 entries, the first
 * holding the block's address and the caller's rows starting at the second. The right-hand side
 * is a separate array of n doubles, not cleared.
 *
 * The band routines return nothing and report through the error register (kvmath/merror.h):
 * 280 bad size, 950 no storage, 7235 a pivot below 1e-15 in magnitude. A caller flushes the
 * register before it starts and tests merrorlevel() after each step; msetup_banded discards
 * what it made whenever a level is set, also one left by an earlier error.
 */
#ifndef KVMATH_SOLVE_H
#define KVMATH_SOLVE_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Solves A x = b (A row-major) by Cramer's rule, the determinant expanded along the first
   column. Returns 1 with x untouched when the determinant is exactly 0 (no tolerance: a nearly
   singular system gives large values), else 0. */
KV_API int SOLVE_solve_3equations(const double A[9], const double b[3], double x[3]);

/* Decomposes A (ludcmp_a) and solves for each of the m right-hand sides of B in place. A zero
   row (the decomposition's code 1) or an exactly singular matrix (a pivot that was exactly zero)
   returns 1 with B untouched; else 0 with A holding its LU factors. m below 1 only decomposes. */
KV_API int SOLVE_lu_solver(double **A, double **B, int n, int m);

/* A zeroed band matrix of order n and half bandwidth w, and an uncleared right-hand side of n
   doubles. On failure (280, 950, or any level already set) both outputs are null. */
KV_API void msetup_banded(int n, int w, double ***rows, double **rhs);

/* LU decomposition in place, without pivoting (unit lower triangle). Nothing happens when
   w < 1 or n < 2. A pivot below 1e-15 in magnitude pushes 7235 and stops at once, leaving the
   matrix part-decomposed. */
KV_API void mdecompose_banded(double **rows, int n, int w);

/* Forward and back substitution in place in b with the decomposed rows. A diagonal element
   below 1e-15 in magnitude pushes 7235 and stops (the elements below it are solved). */
KV_API void msolve_banded(double **rows, int n, int w, double *b);

/* Frees the block, the row table and the right-hand side, and nulls each pointer it freed; null
   pointers are skipped, so a second call does nothing. */
KV_API void mdispose_banded(double ***rows, double **rhs);

/* Prints the matrix on standard output row by row: each column with "%10.5f  " inside the band
   and "     0      " outside (when rows is given), then the right-hand side element with
   "%10.5f\n", or "\n" when rhs is null. */
KV_API void mdump_banded(double **rows, double *rhs, int n, int w);

KV_END_DECLS

#endif
