/*
 * The numerical toolbox (NR_): small dense-matrix utilities, the downhill simplex minimiser, the
 * Jacobi eigenvalue method, the generalized symmetric eigenproblem, power iteration, Cholesky
 * decomposition, an adaptive Runge-Kutta integrator of one ordinary differential equation and
 * Simpson integration of up to 8 integrands.
 *
 * Matrix forms: a "2d" matrix is an array of row pointers into one contiguous block of doubles;
 * a "1d" matrix (a 2d matrix stored as 1d) is the block itself, row-major. Indexes are 0-based.
 * Work storage comes from the storage manager and is freed before return, also when an error is
 * raised.
 *
 * Failures are statuses and results, except two internal errors that do not return: Jacobi
 * running out of sweeps ("Too many iterations in routine NR_ask_eigenvalues_jacobi.") and the
 * failed triangular solve of the generalized eigenproblem.
 */
#ifndef KVMATH_NR_H
#define KVMATH_NR_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* The function minimised by NR_amoeba: f(x (n values), user data). */
typedef double (*NR_amoeba_fn_t)(const double *x, void *user_data);
/* dy/dx at (x, y) for NR_odeint; sets *status to 0 on success, to a nonzero code on failure. */
typedef void (*NR_derivative_fn_t)(void *user_data, const double *x, const double *y, double *dydx,
                                   int *status);
/* The n integrands of NR_qsimp at x, written to values; the scratch value is ignored. */
typedef void (*NR_integrand_fn_t)(void *user_data, const double *x, double *values, int *scratch);

/* ---- matrix utilities ----------------------------------------------------------------------- */

/* Row pointers over a block of rows x cols doubles; the block is allocated first when *block is
   null. The caller frees both (SM_free). Null for sizes below 1 or too large. */
KV_API double **NR_2d_matrix_allo(int rows, int cols, double **block);
KV_API void NR_matrix_copy_1d_to_2d(const double *source, int rows, int cols, double **destination);
KV_API void NR_matrix_copy_2d_to_1d(double *const *source, int rows, int cols, double *destination);
KV_API void NR_2d_matrix_identity(double **m, int n);
KV_API void NR_matrix_2d_as_1d_identity(double *m, int n);
KV_API void NR_2d_matrix_init_zero(double **m, int rows, int cols);
KV_API void NR_matrix_2d_as_1d_init_zero(double *m, int rows, int cols);
/* Zeroes the elements above (ut) or below (lt) the diagonal of an n x n matrix. */
KV_API void NR_matrix_2d_as_1d_init_zero_ut(double *m, int n);
KV_API void NR_matrix_2d_as_1d_init_zero_lt(double *m, int n);
/* C = A B for A m x k and B k x n; C must not be A or B. */
KV_API void NR_2d_matrix_product_of_2(double *const *A, double *const *B, int m, int k, int n, double **C);
KV_API void NR_matrix_2d_as_1d_product_of_2(const double *A, const double *B, int m, int k, int n,
                                            double *C);
/* Transposes an n x n matrix in place. */
KV_API void NR_2d_matrix_nxn_transp(double **m, int n);
KV_API void NR_matrix_2d_as_1d_nxn_transp(double *m, int n);

/* ---- algorithms --------------------------------------------------------------------------------- */

/* Downhill simplex: the (n + 1) x n simplex (1d) and its n + 1 values are updated in place; the
   best vertex is the one with the lowest value. Returns 0 when converged (the spread of the
   values below ftol times the distance between the highest and lowest vertices), -1 when the
   evaluation count reached the maximum before a step. */
KV_API int NR_amoeba(double *simplex, double *values, int n, double ftol, int max_evaluations,
                     NR_amoeba_fn_t f, void *user_data, int *evaluations);
/* Jacobi rotations of a symmetric n x n matrix A (2d; its elements above the diagonal are
   destroyed): unsorted eigenvalues, eigenvectors as the columns of V (2d), the rotation count.
   At most max_sweeps - 1 sweeps; running out is an internal error. */
KV_API void NR_ask_eigenvalues_jacobi(double **A, int n, int max_sweeps, double *eigenvalues,
                                      double **V, int *rotations);
/* A x = lambda B x for symmetric A and symmetric positive-definite B (1d each, not changed):
   eigenvalues and eigenvectors (1d, columns, x^T B x = 1), status 0. Status 1 when B is not
   positive definite: eigenvalues then hold the partial Cholesky diagonal, nothing else is
   written. */
KV_API void NR_generalized_eigenvalues_symm(const double *A, const double *B, int n, int max_sweeps,
                                            double *eigenvalues, double *eigenvectors, int *rotations,
                                            int *status);
/* Power iteration from the start vector: the dominant eigenvalue and its eigenvector scaled to a
   largest component of 1; status 0 converged, 1 not (also when A x = 0: eigenvalue 0, the
   vector as it was). */
KV_API void NR_ask_max_eigen_val_vec(int n, double *const *A, int max_iterations, const double *start,
                                     double *eigenvalue, double *eigenvector, int *status);
/* A = L L^T from A's upper triangle (1d): L below the diagonal of A, its diagonal in diagonal;
   status 1 when a diagonal sum falls below 1e-10 (not positive definite), else 0. */
KV_API void NR_cholesky_decomp(int n, double *A, double *diagonal, int *status);
/* Solves A x = b with the decomposition. */
KV_API void NR_cholesky_solver(const double *A, int n, const double *diagonal, const double *b, double *x);
/* The lower triangle (with the diagonal) of the decomposed A becomes L^-1. */
KV_API void NR_cholesky_inverse(int n, const double *diagonal, double *A);
/* Integrates dy/dx from x1 to x2 with adaptive fourth-order Runge-Kutta steps (relative error
   eps, first step h1, smallest step hmin); y is written back when x2 is reached. Status: 0
   reached, 1 step size underflow, 2 step below hmin, 3 too many steps, k + 3 the derivative
   routine failed with code k at an accepted point. */
KV_API void NR_odeint(double *y, double x1, double x2, double eps, double h1, double hmin,
                      void *user_data, NR_derivative_fn_t derivative, int *status);
/* Simpson integration of n (at most 8) integrands over a..b to the relative accuracy eps in at
   most max_stages trapezoid refinements: status 0 converged, 1 not (the last estimates are
   written), 2 for n above 8 (nothing done). */
KV_API void NR_qsimp(void *user_data, NR_integrand_fn_t f, int n, double a, double b, double eps,
                     int max_stages, double *results, int *status);

KV_END_DECLS

#endif
