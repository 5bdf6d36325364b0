/*
 * Base helpers of the numbered geometry routines: tolerance comparisons, interval classification
 * with snapping, reduction of angles by whole periods, arcs of a circle, roots of quadratics and
 * cubics with their complex pairs, a 3x3 solve by Cramer's rule, complex products and roots,
 * frames and rotation matrices, plain distances, and the distinct values of an array.
 *
 * Calling form: every routine but get_unique_reals is Fortran-callable, each argument passed by
 * address (REAL*8 is double, INTEGER is int); results come back through the last arguments.
 * eqz_ returns a LOGICAL (int 1 or 0) as its function value. Arguments a routine writes although
 * they are inputs (snapping, in-place reduction) are non-const pointers.
 *
 * Tolerance index: an INTEGER k, 0-based, compares against abs(TOL(k+1)) of the tolerance table
 * in acom_ (k = 0 the number tolerance, 1 the length tolerance, 2 the squared length tolerance;
 * 0..7 valid). An index outside 0..7 is an internal error at checking level 1; at level 0 it
 * reads the double at that position of acom_, or 0 when the position lies outside the block.
 *
 * Value forms: an interval is (lo, hi) with lo <= hi (not checked); an arc is (start, end) in
 * radians; a complex number is (re, im); polynomial coefficients ascend (c0 + c1 x + ...); VEC2,
 * VEC3 and MTX3 (row-major, rows X, Y, Z) as elsewhere in the library. 2 pi is the double
 * 6.283185307179586.
 */
#ifndef KVMATH_HBASE_H
#define KVMATH_HBASE_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- comparisons ----------------------------------------------------------------------------- */

/* eq = 1 when abs(a - b) <= abs(TOL(k+1)), else 0 (inclusive). */
KV_API void h805_(const double *a, const double *b, const int *k, int *eq);
/* eq = 1 when abs(a - b) <= abs(tol), else 0. */
KV_API void h806_(const double *a, const double *b, const double *tol, int *eq);
/* Classifies x against the interval with tol = abs(TOL(k+1)), in this order: within tol of lo:
   2 and x = lo; x <= lo: 1; within tol of hi: 4 and x = hi; x > hi: 5; otherwise 3. */
KV_API void h804_(double *x, const double interval[2], const int *k, int *cls);
/* inside = 1, x unchanged, when lo <= x <= hi; else within TOL(k+1) of lo: x = lo, inside = 1;
   else within TOL(k+1) of hi: x = hi, inside = 1; else 0. */
KV_API void h809_(double *x, const double interval[2], const int *k, int *inside);
/* abs(a - b) <= the tolerance of the kind: 0 TOL(1), 1 TOL(2), 2 TOL(3), any other TOL(1)^2. */
KV_API int eqz_(const double *a, const double *b, const int *kind);
/* A divisor kept off zero: abs(x) <= TOL(1) makes x = +TOL(1) when x >= 0, else -TOL(1). */
KV_API void h000_(double *x);

/* ---- periods and arcs ------------------------------------------------------------------------ */

/* Reduces the angle into [0, period); a negative period or one within TOL(1) of 0 leaves it. */
KV_API void h002_(double *angle, const double *period);
/* The whole number n of periods with x + n p in [min(a, b), max(a, b)], p = step when flag = 1,
   else the interval's width; found = 1 when it exists. n is written also when found is 0 and
   saturates at the INTEGER range. A zero period is outside the contract. */
KV_API void h006_(const double *x, const double *a, const double *b, const int *flag,
                  const double *step, int *found, int *n);
/* h006_ over [a, a + step]; y = x + n step. */
KV_API void h0005_(const double *x, const double *a, const double *step, double *y, int *n);
/* With flag = 1, y = x reduced into [0, period) by whole periods (n of them); else y = x, n = 0. */
KV_API void h0062_(const double *x, const int *flag, const double *period, double *y, int *n);
/* With flag = 1, y = x + n step in [a, b] (h006_); y at b with step the width of [a, b] becomes
   a. Else found = 0, n = 0, y = x. */
KV_API void h0063_(const double *x, const double *a, const double *b, const int *flag,
                   const double *step, int *found, int *n, double *y);
/* The sweep from a to b reduced by whole periods into [0, period). */
KV_API void h0065_(const double *a, const double *b, const double *period, double *d);
/* Common part of two arcs: count 1 none, 2 one arc (arcs[0..1]), 3 two arcs (arcs[0..3]). An arc
   spanning 2 pi gives the other arc. The ends of both arcs may be snapped in place. */
KV_API void h009_(double arc1[2], double arc2[2], int *count, double arcs[4]);
/* Overlap of two arcs without wrap-around: status 2 with the overlap in arc (ends reduced into
   [0, 2 pi), end raised by 2 pi when below the start); status 1 when none or degenerate. The
   ends of both arcs may be snapped in place. */
KV_API void h010_(double arc1[2], double arc2[2], int *status, double arc[2]);
/* which = 1 when the arc a -> b holds x, 2 when b -> a does, 3 when neither (TOL(1)). a and b
   are left holding the last candidate arc (start, end raised by 2 pi when below the start). */
KV_API void h012_(double *a, double *b, const double *x, int *which);

/* ---- small geometry ------------------------------------------------------------------------- */

/* (cx + r cos t, cy + r sin t, cz). */
KV_API void h013_(const double centre[3], const double *radius, const double *angle,
                  double point[3]);
/* z = u.x v.y - u.y v.x. */
KV_API void h003_(const double u[2], const double v[2], double *z);
/* d = a . (b x c). */
KV_API void h004_(const double a[3], const double b[3], const double c[3], double *d);
/* Solves x1 a + x2 b + x3 c = d by Cramer's rule: status 1, or 2 when abs(det) <= TOL(1) (x
   untouched). */
KV_API void h015_(const double a[3], const double b[3], const double c[3], const double d[3],
                  double x[3], int *status);
/* h015_, retried with the columns scaled to unit length when it reports 2. */
KV_API void h015a_(const double a[3], const double b[3], const double c[3], const double d[3],
                   double x[3], int *status);
/* Each row of m dotted with v; w may be v. */
KV_API void h100_(const double v[3], const double m[9], double w[3]);
/* t = transpose of m; t may be m. */
KV_API void h110_(const double m[9], double t[9]);
/* Frame whose Z row is the normal as given (not made unit); X row unit, Y = Z x X. */
KV_API void h099_(const double normal[3], double frame[9]);
/* Rotation by the angle about the unit axis (right-hand rule, column vectors). */
KV_API void h923_(const double axis[3], const double *angle, double m[9]);
/* Squared 2D distance. */
KV_API void h200_(const double p[2], const double q[2], double *d2);
/* eq = 1 when the squared 2D distance <= abs(tol) (tol is a squared tolerance). */
KV_API void h206_(const double p[2], const double q[2], const double *tol, int *eq);
/* 3D distance. */
KV_API void h301_(const double p[3], const double q[3], double *d);

/* ---- roots and complex numbers ------------------------------------------------------------ */

/* Roots of c0 + c1 x + c2 x^2 (coefficients normalised first). kind 1 no root (non-zero
   constant), 2 complex pair (re1 = re2, im1 = -im2), 3 real roots, 4 zero polynomial; degree
   the degree solved; nreal the number of real roots. */
KV_API void h014_(const double c[3], double re[2], double im[2], int *kind, int *degree,
                  int *nreal);
/* Roots of c0 + c1 x + c2 x^2 + c3 x^3: kind and degree as h014_; with degree 3, nreal is 3 (three
   real roots) or 1 (one real root first, then a complex pair). Every output is cleared first. */
KV_API void h016_(const double c[4], double re[3], double im[3], int *kind, int *degree,
                  int *nreal);
/* w = z1 z2; w may be z1 or z2. */
KV_API void h017_(const double z1[2], const double z2[2], double w[2]);
/* The principal n-th root of z, the argument of z taken in [0, 2 pi). n = 0 is outside the
   contract. */
KV_API void h018_(const double z[2], const int *n, double w[2]);

/* ---- distinct values ------------------------------------------------------------------------- */

/* The values without consecutive near-duplicates (abs difference with the preceding input
   <= 1e-10 is dropped) in a new transient storage-manager array of n doubles that the caller
   frees with SM_free. n <= 0 gives array = NULL and count = 0. */
KV_API void get_unique_reals(const double *values, int n, double **array, int *count);

KV_END_DECLS

#endif
