/*
 * B-spline basis values and knot merging, in the C convention (sizes, parameters and tolerances
 * by value, arrays and outputs by pointer).
 *
 * A knot vector of degree p with n holds the n + 2p + 1 knots 0 .. n + 2p, ascending; a spline
 * on it has n + p poles. Failures go to the error register (kvmath/merror.h), level 4.
 */
#ifndef KVMATH_MBASIS_H
#define KVMATH_MBASIS_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* The p + 1 basis functions of degree p that are non-zero at t: values[i] is the value of
   function first + i. t must lie in [knots[0], knots[m]] (m = n + 2p) within 1e-10 absolute or
   1e-15 relative; otherwise 2900 is pushed and nothing is written. At the last knot the last
   span is used; the span is the largest one whose start is at or below t, kept between p and
   m - p - 1 so that no knot outside the vector is read. p < 0 or n < 1 is outside the contract
   (an internal error at checking level 1; 2900 and nothing written at level 0). */
KV_API void mbasiseval(int p, int n, const double *knots, double t, int *first, double *values);

/* The union of two knot vectors (k1 of degree p1 with n1, k2 of degree p2 with n2) for splines
   raised to the common degree p (p >= p1, p2): every distinct knot keeps the lower of its
   continuities (degree - multiplicity) and gets the multiplicity p - continuity. knots receives
   a new storage-manager array of n + 2p + 1 doubles that the caller frees with SM_free. When
   that array would be empty, 951 is pushed and knots is null (950 when it would be too large to
   allocate). */
KV_API void merge_knots(const double *k1, int p1, int n1, const double *k2, int p2, int n2, int p,
                        double **knots, int *n);

KV_END_DECLS

#endif
