/*
 * Library-internal side of the LU decomposition: the decomposition with a report of a pivot
 * that the substitute value replaced, for the callers that refuse an exactly singular matrix.
 */
#ifndef MATH_LUDCMP_H
#define MATH_LUDCMP_H

#include <kvmath/ludcmp.h>

namespace kvm {

/* ludcmp_a; *tiny_pivot is set when some pivot was exactly zero and replaced by 1e-20. */
int lu_decompose(double **a, int n, int *indx, double *d, bool *tiny_pivot);

} // namespace kvm

#endif
