/*
 * Cubic Hermite segments and curve fitting, of the numbered family: basis coefficients, points
 * and first and second derivatives, power-basis coefficients, inflection points, crossings with a
 * plane, a near-point test, derivative estimates from three points, end-tangent magnitudes, and
 * the least-squares cubic Bezier segment through nine points.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 is double, INTEGER is int),
 * results through the last arguments, no function values.
 *
 * A Hermite segment: parameters s0 < s1 (h = s1 - s0), end points P0, P1 and end tangents D0, D1
 * (VEC3, derivatives with respect to s). With u = (s - s0)/h the point is
 *   H0(u) P0 + h H1(u) D0 + H2(u) P1 + h H3(u) D1,
 *   H0 = 1 - 3u^2 + 2u^3, H1 = u - 2u^2 + u^3, H2 = 3u^2 - 2u^3, H3 = u^3 - u^2.
 * h800_ to h802_ take (s, L), s measured from the segment start (u = s/L), and each end as a
 * record {point, tangent} of 6 doubles. The segment record of h830_ is 16 doubles: two values not
 * read, s0, P0, D0, s1, P1, D1.
 * Power basis (12 doubles, a0..a3): a0 = P0, a1 = h D0, a2 = 3(P1 - P0) - h (D1 + 2 D0),
 * a3 = -2(P1 - P0) + h (D0 + D1), with h = max(s1 - s0, 0); the point is a0 + a1 u + a2 u^2 +
 * a3 u^3 for u in [0, 1].
 *
 * Unguarded divisions, outside the contract: h = 0 in h811_, h812_ and h815_ (and so h810_),
 * L = 0 in h800_, a = 0 (and b = 0 with k = 3) in h813_, equal parameters in h553_ and h55030_;
 * h550_ guards only its parameter differences.
 * Written inputs: h813_ and h81304_ rewrite their tangent T2 or T in place.
 */
#ifndef KVMATH_HCUBIC_H
#define KVMATH_HCUBIC_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- points and derivatives ----------------------------------------------------------------- */

/* The position coefficients (H0, h H1, H2, h H3) at s. */
KV_API void h815_(const double *s0, const double *s1, const double *s, double c[4]);
/* v = c0 P0 + c1 D0 + c2 P1 + c3 D1. */
KV_API void h116_(const double c[4], const double P0[3], const double D0[3], const double P1[3],
                  const double D1[3], double v[3]);
/* The point at s. */
KV_API void h810_(const double *s0, const double P0[3], const double D0[3], const double *s1,
                  const double P1[3], const double D1[3], const double *s, double point[3]);
/* The first derivative at s. */
KV_API void h811_(const double *s0, const double P0[3], const double D0[3], const double *s1,
                  const double P1[3], const double D1[3], const double *s, double derivative[3]);
/* The second derivative at s. */
KV_API void h812_(const double *s0, const double P0[3], const double D0[3], const double *s1,
                  const double P1[3], const double D1[3], const double *s, double second[3]);
/* The point at s of the segment of length L given by two end records. */
KV_API void h800_(const double *s, const double *L, const double end0[6], const double end1[6],
                  double point[3]);
/* Its first derivative; the zero vector when L <= 0. */
KV_API void h801_(const double *s, const double *L, const double end0[6], const double end1[6],
                  double derivative[3]);
/* Its second derivative; the zero vector when L <= 0. */
KV_API void h802_(const double *s, const double *L, const double end0[6], const double end1[6],
                  double second[3]);

/* ---- power basis ---------------------------------------------------------------------------- */

/* The power-basis coefficients a0..a3. */
KV_API void h823_(const double *s0, const double *s1, const double P0[3], const double P1[3],
                  const double D0[3], const double D1[3], double coefficients[12]);
/* h823_'s coefficients, with the derivative coefficients with respect to s: first = (D0,
   2 a2/h, 3 a3/h), second = (2 a2/h^2, 6 a3/h^2); 1/h is taken as 0 when h <= 0. */
KV_API void h822_(const double *s0, const double *s1, const double P0[3], const double P1[3],
                  const double D0[3], const double D1[3], double coefficients[12],
                  double first[9], double second[6]);

/* ---- inflections, planes, nearness ---------------------------------------------------------- */

/* Inflection points of the segment mapped by M, in the XY plane of M: n = 0, 1 or 2 parameters
   s strictly inside the segment (u within TOL(1) of 0 or 1 not counted), in the order found. */
KV_API void h830_(const double segment[16], const double M[9], double s[2], int *n);
/* Crossings with the plane through Q with normal N: n real roots mapped to s0 + u (s1 - s0) (roots
   outside [0, 1] are kept), at most 3. A segment lying in the plane gives n = 999 and writes no
   parameter: callers must not loop to n. */
KV_API void h835_(const double *s0, const double *s1, const double P0[3], const double P1[3],
                  const double D0[3], const double D1[3], const double Q[3], const double N[3],
                  int *n, double s[3]);
/* status 1 when the segment comes within r of Q (tested at the feet of Q found along the
   tangents D0 and then at the nearest of those), else 2. */
KV_API void h840_(const double *s0, const double *s1, const double P0[3], const double P1[3],
                  const double D0[3], const double D1[3], const double Q[3], const double *r,
                  int *status);

/* ---- tangent magnitudes --------------------------------------------------------------------- */

/* With L = abs(a) and k = 3 (a . b)/L (L = k = 1 when abs(a) <= TOL(2)):
   w = (L (b (a.b) - a abs(b)^2 + c abs(a)^2 - a (a.c)) - k (b abs(a)^2 - a (a.b)))/L^4 and
   v = abs(b) + s abs(w). */
KV_API void h814_(const double a[3], const double b[3], const double c[3], const double *s,
                  double *v);
/* End-slope magnitude of T2 for the order k, in place: nothing for k <= 2; r = b/a; k = 3:
   T2 = (3 abs(T2)/b) r unit(T2); k >= 4: T2 = m r unit(T2) with d = unit(T1) . unit(T2),
   m = 2 - d, less 4 when k = 4 and d < 0. */
KV_API void h813_(const int *k, const double *a, const double *b, const double T1[3],
                  double T2[3]);
/* When abs(t0 - t1) > TOL(1): T = m g unit(T) in place, with g = abs(P1 - P0)/abs(t1 - t0),
   d = unit(T) . unit(P1 - P0), m = 2 - d, less 4 when d < 0. */
KV_API void h81304_(const double P0[3], const double P1[3], const double *t0, const double *t1,
                    double T[3]);

/* ---- derivative estimates ------------------------------------------------------------------- */

/* The derivative at P_which (which = 2 or 3; any other value P0) of the quadratic through the
   three points at t0, t1, t2: exact for quadratics. d = 0 when two parameters are within TOL(1). */
KV_API void h550_(const double P0[3], const double P1[3], const double P2[3], const double *t0,
                  const double *t1, const double *t2, const int *which, double d[3]);
/* A derivative estimate from the chord slopes s1, s2 and their weighted mean m: which = 2 gives
   m, 3 gives 1.5 s2 - 0.5 m, any other value 1.5 s1 - 0.5 m. */
KV_API void h553_(const double P0[3], const double P1[3], const double P2[3], const double *t0,
                  const double *t1, const double *t2, const int *which, double d[3]);
/* The missing tangent of the C2 continuity condition of a cubic spline at P1,
   D0/h1 + 2 (1/h1 + 1/h2) D1 + D2/h2 = 3 (P1 - P0)/h1^2 + 3 (P2 - P1)/h2^2 with h1 = abs(t1 - t0),
   h2 = abs(t2 - t1): which = 1 gives D0 from D1 = dA, D2 = dB; 2 gives D1 from D0 = dA,
   D2 = dB; 3 gives D2 from D0 = dA, D1 = dB. Any other which writes nothing. */
KV_API void h55030_(const double P0[3], const double P1[3], const double P2[3], const double *t0,
                    const double *t1, const double *t2, const double dA[3], const double dB[3],
                    const int *which, double d[3]);

/* ---- fitting -------------------------------------------------------------------------------- */

/* The cubic Bezier segment Q0..Q3 with Q0 = P0, Q3 = P8, Q1 = P0 + (lambda/3) T0 and
   Q2 = P8 - (mu/3) T1 that fits the nine points P (27 doubles) at the parameters i/8 best in
   least squares; lambda = mu = 0 when the normal equations are singular (abs(D) <= 1e-10). */
KV_API void h7092_(const double P[27], const double T0[3], const double T1[3], double Q0[3],
                   double Q1[3], double Q2[3], double Q3[3]);

KV_END_DECLS

#endif
