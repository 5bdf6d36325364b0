/*
 * Real roots of polynomials up to degree four, of the numbered family.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 is double, INTEGER is int),
 * results through the last arguments. Coefficients ascend (c0 + c1 x + ... + cn x^n). Only real
 * roots are returned, as a count n and the first n entries of the roots array, in the order the
 * method produces them; the remaining entries are not written. Tests use TOL(1).
 */
#ifndef KVMATH_HROOTS_H
#define KVMATH_HROOTS_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Real roots of a x^2 + b x + c on the coefficients as given: n = 0, 1 or 2 (r1 = r2 for a
   double root). */
KV_API void h020_(const double *a, const double *b, const double *c, double *r1, double *r2,
                  int *n);
/* Real roots of c0 + c1 x + c2 x^2 (a linear equation when c2 is within TOL(1) of 0). */
KV_API void h032_(const double c[3], int *n, double roots[2]);
/* Real roots of a cubic: the quadratic when c3 is within TOL(1) of 0, the root 0 appended to the
   quadratic of c1..c3 when c0 is; otherwise h033a_. */
KV_API void h033_(const double c[4], int *n, double roots[3]);
/* Cardano's method (c3 not 0). A discriminant within the rounding of the coefficients counts as
   0 (n = 3, the simple root first and the double root twice) when above 0, and when below 0 only
   where the double root fits the cubic no worse than the two close roots it would replace. Two
   close roots are polished on the cubic where the formula's rounding has moved them. */
KV_API void h033a_(const double c[4], int *n, double roots[3]);
/* Real roots of a quartic: the cubic, the cubic and the root 0, the biquadratic (pairs -sqrt(z),
   +sqrt(z)), or h034a_. */
KV_API void h034_(const double c[5], int *n, double roots[4]);
/* Ferrari's method through the resolvent cubic (c4 not 0), whose values the quartic as given
   decides: a value is returned only where |p(x)| is within 64 units of eps of
   sum |c_i| |x|^i (a root to the rounding of the coefficients); m values are one m-fold root,
   returned m times, where p and its first m - 1 derivatives lie within that rounding at the
   zero of p^(m-1) among them; two real roots the quartic holds apart stay apart, however
   close. */
KV_API void h034a_(const double c[5], int *n, double roots[4]);

KV_END_DECLS

#endif
