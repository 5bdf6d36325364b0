/*
 * Knot sequences, pole nets and small solvers that support the B-spline code: the knot
 * sequence of an interpolating cubic with end conditions, the splitting of a periodic parameter
 * range, closure and collapse tests of a net of rational poles, a dyadic parameter between two
 * values, the point and partial derivatives of a surface patch, a 3x3 solve by Cramer's rule and
 * a quadratic whose coefficients come from a matrix product. (The LU routines of this family are
 * in kvmath/ludcmp.h.)
 *
 * Calling form: knot_seq_order_4, k4306c, k4307c and h128 take sizes and scalars by value;
 * the others are Fortran-callable (every argument by address, REAL*8 double, INTEGER int).
 * A pole is 4 doubles (x w, y w, z w, w); a pole net is an array of row pointers, each row
 * holding nu poles. None keeps state; none allocates.
 */
#ifndef KVMATH_KNOTSEQ_H
#define KVMATH_KNOTSEQ_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* The knots of an order-4 interpolating spline with end conditions. setup holds (point count n,
   order, periodic flag, dimension, conditions at the start, conditions at the end); params the n
   parameters (from 0 to 1); extra the parameters of the conditions, start ones then end ones.
   count = n + order + start count + end count (+ 3 with the periodic flag). knots = 0, 0, 0, the
   n parameters, 1, 1, 1, with every extra parameter that is not within 1e-10 of 0 or 1 inserted
   before the first knot that is not smaller; a periodic sequence then has its three first and
   three last knots continued periodically from the inner ones. The array must hold count
   entries and at least n + 6 + (the number of interior extra parameters). Returns 0. */
KV_API int knot_seq_order_4(const int *setup, const double *params, const double *extra,
                            int *count, double *knots);

/* A parameter range (t0, t1) of a periodic curve in [0, 1]: n = 1 with ranges = (0, 1) when
   t1 - t0 > 1 - TOL(1); else both ends reduced into [0, 1) (b raised by 1 when below a):
   n = 2 with (a, 1), (0, b - 1) when b > 1, else n = 1 with (a, b). ranges[2..3] are written
   only when n = 2. */
KV_API void k71433_(const double range[2], double ranges[4], int *n);

/* Closure of a net of nv rows of nu poles: closed_u = 1 unless skip_u is 0 and some row's first
   and last poles differ; closed_v = 1 unless skip_v is 0 and the first and last rows differ in
   some pole. Poles differ when their points (x/w, y/w, z/w) are more than TOL(2) apart. */
KV_API void k4306c(int nu, int nv, double *const *rows, int skip_u, int skip_v, int *closed_u,
                   int *closed_v);

/* Collapse tests, each 1 unless some pole differs from the first of its set (as in k4306c):
   d1 the first poles of all rows, d2 the last poles of all rows, d3 the poles of the first row,
   d4 the poles of the last row. */
KV_API void k4307c(int nu, int nv, double *const *rows, int *d1, int *d2, int *d3, int *d4);

/* The first midpoint m of the bisection of [0, 1] with x < m < y. Requires 0 <= x < y <= 1;
   outside that, or when the midpoint stops moving (no double left between the bounds), the
   answer is (x + y)/2. */
KV_API double h128(double x, double y);

/* Point S and partial derivatives Su, Sv (homogeneous, 4 doubles each) of a rational Bezier-
   form patch of degrees (m, n) <= 24 at (u, v): poles in rows of 25 poles (100 doubles a row),
   row j = 0..n holding the m + 1 poles of that row; knots u and v as h0900_ reads them (elements
   m, m + 1 and n, n + 1 bound the spans). A degree outside 0..24 is an internal error at
   checking level 1 and writes nothing at level 0. */
KV_API void h4301_(const int degrees[2], const double *knots_u, const double *knots_v,
                   const double *poles, const double uv[2], double S[4], double Su[4],
                   double Sv[4]);

/* Solves a x + b y + c z = d for the rows r1, r2, r3 (a, b, c, d each) by Cramer's rule, the
   determinant by cofactors of the first column: status 1; or, when abs(det) <= TOL(1), status 2
   with det replaced by +-TOL(1) (h000_) and the (large) solution still written. */
KV_API void h701_(const double r1[4], const double r2[4], const double r3[4], int *status,
                  double x[3]);

/* The quadratic c0 + c1 x + c2 x^2 with (c0, c1, c2) = (row 0 . v, row 1 . v, row 2 . v) of the
   MTX3 M, solved by h014_: kind = the number of real roots (1 or 2), 3 when all coefficients are
   zero, 4 when no root is real; r1, r2 the real parts h014_ returns. */
KV_API void h821_(const double M[9], const double v[3], int *kind, double *r1, double *r2);

KV_END_DECLS

#endif
