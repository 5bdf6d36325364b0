/*
 * Library-internal side of the numerical toolbox: the eigen solvers in a form that reports
 * failure instead of raising, so that a caller frees its own work storage before the internal
 * error is raised (the least-squares fits).
 */
#ifndef MATH_NR_H
#define MATH_NR_H

#include <kvmath/nr.h>

namespace kvm {

/* Results of generalized_eigen. */
constexpr int kEigenOk = 0;
constexpr int kEigenSweepsRanOut = 1;
constexpr int kEigenSolveFailed = 2;

/* NR_ask_eigenvalues_jacobi; false (nothing raised) when the sweeps ran out. */
bool jacobi_eigen(double **A, int n, int max_sweeps, double *eigenvalues, double **V, int *rotations);
/* NR_generalized_eigenvalues_symm; kEigenOk (with the status of a non-positive-definite B), or
   the failure that the exported routine raises. Its own work storage is freed either way. */
int generalized_eigen(const double *A, const double *B, int n, int max_sweeps, double *eigenvalues,
                      double *eigenvectors, int *rotations, int *status);
/* The internal errors of those failures. */
[[noreturn]] void raise_jacobi_failed();
[[noreturn]] void raise_generalized_solve_failed();

} // namespace kvm

#endif
