/*
 * B-spline evaluation and interpolation, of the numbered family: points and derivatives of
 * rational B-spline segments, knot spans, single basis functions, knot placement and poles that
 * interpolate points with optional derivative conditions.
 *
 * Calling form. The evaluation routines and h0910_, h0910c_, h0911_, h0914_, h0915_, h0926_ and
 * h0927_ are Fortran-callable: every argument by address (REAL*8 double, INTEGER int). The span,
 * basis and interpolation routines without a trailing underscore take integers and pointers by
 * value, h0917 its parameter and tolerance too.
 *
 * Pole: 4 doubles (x w, y w, z w, w), the weighted form; the segment routines treat the four
 * coordinates alike. A segment of degree k is k + 1 consecutive poles with a knot array whose
 * elements k and k + 1 (0-based) bound its span [a, b]; its local parameter is
 * u = (t - a)/(b - a). Work areas: de Casteljau's holds 26 poles (degree 25), de Boor's 25
 * (degree 24); a degree outside them (or negative) is an internal error at checking level 1 and
 * writes nothing at level 0. A segment of zero length divides by zero (outside the contract).
 *
 * Interpolation descriptor, seven INTEGERs: point count n, order k (degree k - 1), periodic flag
 * (0 open), dimension d (doubles per point and pole), slope-condition count s, curvature-condition
 * count c, continuity value (the seam count is w = min(value + 1, k - 1)). Interpolation data:
 * point parameters (n, or n + 1 for a periodic curve, the last closing the loop), point values
 * (n x d), condition parameters (s + c, slopes first), condition derivative orders (s + c),
 * condition values ((s + c) x d). Unknowns m = n + s + c, plus w for a periodic curve; the knot
 * vector has k + m knots; the poles m x d doubles.
 */
#ifndef KVMATH_HSPLINE_H
#define KVMATH_HSPLINE_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- evaluation ------------------------------------------------------------------------------ */

/* The point of the Bezier segment at t: degrees 2 and 3 in closed form, 4 and 5 through h0904_
   and h0905_, any other degree (0 to 25) by de Casteljau's algorithm. */
KV_API void h0900_(const int *k, const double *knots, const double *poles, const double *t,
                   double point[4]);
/* The point of the non-uniform segment at t by de Boor's algorithm over knots[1..2k] (degree 0 to
   24), run from the end of the span nearer to t. */
KV_API void h0901_(const int *k, const double *knots, const double *poles, const double *t,
                   double point[4]);
/* Point and first derivative of a quadratic (3 poles), cubic (4), quartic (5) and quintic (6)
   segment on the span (a, b): de Casteljau at u; with Q0 and Q1 the points of the level before the
   last, the derivative is q (Q1 - P)/(b - t) when t - a < b - t, else q (P - Q0)/(t - a), q the
   degree. */
KV_API void h0902_(const double span[2], const double poles[12], const double *t,
                   double point[4], double derivative[4]);
KV_API void h0903_(const double span[2], const double poles[16], const double *t,
                   double point[4], double derivative[4]);
KV_API void h0904_(const double span[2], const double poles[20], const double *t,
                   double point[4], double derivative[4]);
KV_API void h0905_(const double span[2], const double poles[24], const double *t,
                   double point[4], double derivative[4]);
/* Point and first derivative of the segment: degrees 2 to 5 through h0902_..h0905_, others (0 to
   25) by de Casteljau run from the b end when b - t <= t - a (derivative k (P - Q0)/(t - a)),
   else from the a end (derivative k (Q1 - P)/(b - t)). Degree 0 has the derivative 0. */
KV_API void h0908_(const int *k, const double *knots, const double *poles, const double *t,
                   double point[4], double derivative[4]);
/* Point and derivatives 0..r into out (4 doubles each), by the Bezier poles of the longer part
   of the segment split at t; nothing when r < 0 or r > k. */
KV_API void h0909_(const int *k, const double *knots, const double *poles, const double *t,
                   const int *r, double *out);

/* ---- small helpers --------------------------------------------------------------------------- */

/* status 1 when abs(a x b) is within TOL(2) of 0, else 2. */
KV_API void h090_(const double a[3], const double b[3], int *status);
/* flag 1 when (a . b)^2 is within TOL(1) of 0, else 0. */
KV_API void h091_(const double a[3], const double b[3], int *flag);
/* The N knots normalised by the valid range: (knots[i] - knots[k - 1])/(knots[N - k] -
   knots[k - 1]); all 0 when that range is within TOL(1) of 0. out may be knots. */
KV_API void h0910_(const int *k, const int *N, const double *knots, double *out);
/* (values[i] - range[0])/(range[1] - range[0]) for i < n; the first argument is not read. */
KV_API void h0911_(const int *unused, const int *n, const double *values, const double range[2],
                   double *out);
/* The periodic knot vector of a vector of N knots: normalised to [0, 1] by its first and last
   knots (knots within TOL(1) of 0 or 1 become exactly that), the runs at 0 and 1 made equally
   long by inserting knots at the front or the end, then p = em0928_(a, k, knots) knots added at
   each end, continuing the knots periodically (period 1). N grows by the inserted and the 2p
   knots; the array must hold them. A vector whose first and last knots are within TOL(1) of each
   other is left unchanged with p = 0. */
KV_API void h0910c_(const int *a, const int *k, int *N, double *knots, int *p);
/* Chord-length parameters of the descriptor's points (n + 1 for a periodic curve, closing the
   loop), normalised to [0, 1] with the last exactly 1; uniform when the total length is below
   1e-10. */
KV_API void h0915_(const int desc[7], const double *points, double *params);

/* ---- spans and basis ------------------------------------------------------------------------- */

/* The 0-based span i with knots[i] < knots[i + 1] and knots[i] <= t < knots[i + 1]; t at or below
   the first knot (within tol) takes the first non-empty span, at or above the last the last one;
   -1 when t lies outside [knots[0] - tol, knots[N - 1] + tol] or there is no non-empty span. */
KV_API int h0917(double t, const double *knots, int N, double tol);
/* The span of t within the valid range of an order-k vector: t within 1e-12 of [knots[k - 1],
   knots[N - k]] is clamped into [knots[k - 1], knots[N - k] - 5e-13] (t at or below the start
   becomes the start, at or above the end the end - 5e-13), then the span of the clamped t must
   lie in k - 1..N - k - 1. Returns it, or -1 (t still written when clamped). */
KV_API int h0918(double *t, const double *knots, int N, int k);
/* values[0..r] = the basis function N(j, k) of order k (1 to 25) and its derivatives at t, by the
   Cox-de Boor recursion (knot differences of 1e-10 or less count as zero; t within 1e-10 of the
   last knot belongs to the last span). Returns 0; -1 with nothing written for an order outside
   1..25 or knots j..j + k outside the N knots. */
KV_API int h0916(int N, const double *knots, int j, int k, double t, int r, double *values);

/* ---- interpolation --------------------------------------------------------------------------- */

/* Interpolating poles and their knots: 0 success; -1 knot generation or band set-up failed (also
   for a descriptor outside the contract: n < 1, order outside 2..25, d < 1, negative counts or
   continuity, too few unknowns for the order, and a periodic curve with continuity value 0 and
   order above 2); 1 band decomposition or solve failed, or a negative weight; otherwise the dense
   solver's code. The knots come from knot_seq_order_4 for an open order-4 curve whose first and
   last slope conditions lie at the first and last point parameters, the points running from 0 to
   1, when exactly two conditions sit at 0 or 1 (then its count is the knots it writes); else
   from h0914_. *nknots = k + m. */
KV_API int h0913(const int desc[7], const double *values, const double *params,
                 const double *cparams, const int *corders, const double *cvalues, int *nknots,
                 double *knots, double *poles);
/* The band solve of an open curve with the knots given: 0; 1 when the band matrix cannot hold the
   system (a basis value outside the band, a parameter outside the knots), its decomposition or
   solve fails, or a 4-dimensional pole has a negative weight; -1 when the band matrix cannot be
   set up. Condition rows hold first derivatives (the orders are not read). */
KV_API int h0913a(const int desc[7], const double *values, const double *params,
                  const double *cparams, const int *corders, const double *cvalues,
                  const double *knots, double *poles);
/* h0913 with the knots given: open curves without curvature conditions through h0913a, every
   other case through the dense collocation system and SOLVE_lu_solver (its code). */
KV_API int h0913b(const int desc[7], const double *values, const double *params,
                  const double *cparams, const int *corders, const double *cvalues,
                  const double *knots, double *poles);
/* Knot placement for the descriptor: *N = k + m knots (n + 2, plus 1 periodic, in the linear case
   of order 2 with continuity value 0) averaged from the parameters, rounded to simple dyadic
   fractions, clamped at the ends of an open curve and continued periodically for a periodic one.
   Returns 0; -1 with nothing written for a descriptor outside the contract. */
KV_API int h0914_(const int desc[7], const double *params, const double *cparams, int *N,
                  double *knots);
/* The dense m x m collocation matrix (row-major, cleared first): the n point rows, the s + c
   condition rows with each condition's derivative order, the w seam rows (9.0 in column r,
   -9.0 in column m - w + r). Returns 0, or 2 at the first basis failure (rows from there on stay
   zero). */
KV_API int h0926_(const int desc[7], const double *knots, const double *params,
                  const double *cparams, const int *corders, double *matrix);
/* The band collocation matrix (from msetup_banded(m, k - 1)) in parameter order, a condition at a
   point's parameter (within 1e-12) just before that point's row, with the right-hand sides
   gathered into rhs (m x d) in the same order. Seam rows keep only their elements inside the
   band. Returns 0, or 2 at the first basis failure or basis value outside the band. */
KV_API int h0926a(const int desc[7], const double *knots, const double *params,
                  const double *cparams, const double *values, const double *cvalues,
                  double **rows, double *rhs);
/* The right-hand sides in the dense order: points, conditions, then w zero rows. */
KV_API void h0927_(const int desc[7], const double *values, const double *cvalues, double *rhs);
/* The inverse of the dense collocation matrix into the m row pointers of inverse (h126a): 0, 2 at
   a basis failure, or the inverse's code. */
KV_API int h0928(const int desc[7], const double *knots, const double *params,
                 const double *cparams, const int *corders, double **inverse);
/* poles = inverse times the right-hand sides of h0927_ (h127y). Returns 0. */
KV_API int h0929(const int desc[7], const double *values, const double *cvalues,
                 double *const *inverse, double *poles);
/* Cubic interpolation of n >= 3 scalar values at parameters from 0 to 1 with the knots 0, 0, 0,
   the parameters, 1, 1, 1 and end slopes estimated from three values (h553_): n + 2 poles, solved
   by h0913b (its code; -1 when n < 3). */
KV_API int h0925(int n, const double *values, const double *params, int *npoles, double *poles,
                 double *knots);
/* 0 when the n values are strictly monotonic; else 1 when the degree-2 curve of their doubled
   differences over knots[1..] changes sign within one of its spans (Bezier coefficients
   b0 b2 <= 0, or b0 b1 < 0 with b1^2 >= b0 b2), else 0. Empty spans are skipped. */
KV_API int h0925_chk(int n, const double *knots, const double *values);

KV_END_DECLS

#endif
