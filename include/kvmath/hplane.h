/*
 * Points, lines and segments in the XY plane, of the numbered family: distances and nearest-of-
 * two tests, feet of perpendiculars, offsets, line equations, intersections of lines and
 * segments with the location of the crossing, clipping of a segment end to a box, overlap of two
 * triangles, angular tests between directions, and scalar comparisons.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 is double, INTEGER is int),
 * results through the last arguments. h670_ and h5500t_ return an INTEGER as function value.
 * Points and directions are VEC2 (x, y); where a VEC3 is handed in only x and y are read, unless
 * a routine says otherwise. Arguments a routine writes although they are inputs are non-const.
 *
 * Location code of a point on a segment a -> b (m4029_): 1 before a, 2 at a, 3 strictly between,
 * 4 at b, 5 beyond b.
 *
 * Tolerances come from the tolerance table (TOL(1) number, TOL(2) length, TOL(3) squared
 * length), through the comparisons of kvmath/hbase.h.
 */
#ifndef KVMATH_HPLANE_H
#define KVMATH_HPLANE_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- distances and feet ---------------------------------------------------------------------- */

/* 2D distance. */
KV_API void h201_(const double p[2], const double q[2], double *d);
/* 1 when the squared distance is within TOL(3) of 0. */
KV_API void h202_(const double p[2], const double q[2], int *flag);
/* Which of a, b is nearer c: 1 a, 2 b, 3 equal squared distances. */
KV_API void h203_(const double a[2], const double b[2], const double c[2], int *which);
/* 1 when the squared distance is within r^2 of 0. */
KV_API void h204_(const double p[2], const double q[2], const double *r, int *flag);
/* Foot of p on line ab with its parameter t (foot = a + t (b - a)); a segment shorter than
   TOL(1) in squared length gives t = 0 and foot = a. */
KV_API void h314_(const double a[2], const double b[2], const double p[2], double foot[2],
                  double *t);
/* Foot of p on the line through a along dir; a direction within TOL(3) in squared length gives
   a. */
KV_API void h401_(const double a[2], const double dir[2], const double p[2], double foot[2]);
/* h401_ with dir = b - a. */
KV_API void h400_(const double a[2], const double b[2], const double p[2], double foot[2]);
/* As h314_ with TOL(3) and the point first. */
KV_API void h403_(const double p[2], const double a[2], const double b[2], double foot[2],
                  double *t);
/* The point at distance d from a toward b; (a.x + d, a.y) when a = b. */
KV_API void h402_(const double a[2], const double *d, const double b[2], double point[2]);
/* Segment ab offset by d to its left (side 1: to its right); a segment within TOL(2) of zero
   length is copied. */
KV_API void h210_(const int *side, const double a[2], const double b[2], const double *d,
                  double a_out[2], double b_out[2]);
/* n = -unit(xy of u x (v x u)) (VEC3 inputs). */
KV_API void h217_(const double u[3], const double v[3], double n[2]);

/* ---- line equations -------------------------------------------------------------------------- */

/* The line A x + B y + C = 0 through a and b scaled by 1/sqrt(A^2 + B^2 + C^2): status 1; status
   2 (A, B, C not written) when a and b coincide within TOL(1). */
KV_API void h230_(const double a[2], const double b[2], int *status, double *A, double *B,
                  double *C);
/* dir = b - a; k = dir.y a.x - a.y dir.x. */
KV_API void h272a_(const double a[2], const double b[2], double dir[2], double *k);
/* flag = 1 when abs(dir.y p.x - p.y dir.x + k) < 1e-6 with mode 1; any other mode compares with
   0.0 and so always answers 0. */
KV_API void h272b_(const double p[2], const double *k, const double dir[2], const int *mode,
                   int *flag);

/* ---- intersections --------------------------------------------------------------------------- */

/* Line ab against line cd: status 2 with the crossing point, 1 when parallel (TOL(1)). */
KV_API void h600_(const double a[2], const double b[2], const double c[2], const double d[2],
                  int *status, double point[2]);
/* As h600_ with length guards: status 1 for a segment within TOL(3) of zero length or parallel
   lines, 4 for collinear lines, 2 with the crossing point. */
KV_API void h600a_(const double a[2], const double b[2], const double c[2], const double d[2],
                   int *status, double point[2]);
/* Lines A x + B y = C: status 2 with the crossing point, 1 when abs(det) <= TOL(1). */
KV_API void h601_(const double line1[3], const double line2[3], int *status, double point[2]);
/* a + t1 (b - a) = c + t2 (d - c) = point: status 1; status 0 when parallel (outputs
   untouched). */
KV_API void h607_(const double a[2], const double b[2], const double c[2], const double d[2],
                  int *status, double *t1, double *t2, double point[2]);
/* Location code of p on segment a -> b. */
KV_API void m4029_(const double p[2], const double a[2], const double b[2], int *code);
/* Crossing of two segments, each two VEC3 back to back (x, y read): status 2 with the point and
   the location codes on each segment; status 1 (codes not written) when parallel, collinear or
   degenerate. */
KV_API void m4045_(const double s1[6], const double s2[6], int *status, double point[2],
                   int *code1, int *code2);

/* ---- clipping and overlap -------------------------------------------------------------------- */

/* Clips the end p of segment pq into the box {xlo, ylo, xhi, yhi}, x first: status 1 inside, 2
   clipped. */
KV_API void h702_(double p[2], const double q[2], const double box[4], int *status);
/* The same for the box {xlo, xhi, ylo, yhi}, with snapping within TOL(1): status 1 inside, 2
   snapped to a bound, 3 clipped. */
KV_API void h703_(double p[2], const double q[2], const double box[4], int *status);
/* 1 when the triangles (3 VEC2 each) overlap or touch, 0 when an edge separates them. */
KV_API int h670_(const double t1[6], const double t2[6]);

/* ---- directions ------------------------------------------------------------------------------ */

/* p ~ s u + t v by the Gram system (VEC3 inputs); the determinant is kept off zero, so
   degenerate input gives huge values. */
KV_API void h704_(const double p[3], const double u[3], const double v[3], double *s, double *t);
/* 0 when direction u3 lies on the counter-clockwise sweep from u1 to u2, else 1. */
KV_API void h706_(const double u1[2], const double u2[2], const double u3[2], int *flag);
/* h706_ of the directions (cos a, sin a) of three angles. */
KV_API void h274_(const double *a1, const double *a2, const double *a3, int *flag);
/* Which of the angles a1, a2 is nearer a (around the circle): 1, 2, or 3 when equal. */
KV_API void h273_(const double *a1, const double *a2, const double *a, int *which);
/* With t = (d - c).(b - a)/abs(b - a)^2: point = d when t is within TOL(2) of 1, else
   k b + (1 - k) d with k = t/(t - 1); a non-zero flag then moves it to 0.2 point + 0.8 b. The
   squared length is kept off zero, so degenerate input gives huge values. */
KV_API void h705_(const int *flag, const double a[2], const double b[2], const double c[2],
                  const double d[2], double point[2]);

/* ---- scalar comparisons ---------------------------------------------------------------------- */

/* dir 1: which = 1 when a < b - tol, else 2; any other dir: 1 when a > b + tol, else 2;
   tol = abs(TOL(k+1)). */
KV_API void h807_(const double *a, const double *b, const int *dir, const int *k, int *which);
/* dir 2: which = 1 when a > b + tol; any other dir: 1 when a < b - tol; otherwise 2. */
KV_API void h808_(const double *a, const double *b, const double *tol, const int *dir, int *which);
/* inside = 1 when lo <= x <= hi or x is within tol of lo or hi (x not moved); tol = 0.005 with
   mode 1, else 1e-5. */
KV_API void h809a_(const double *x, const double interval[2], const int *mode, int *inside);
/* h804_ with an explicit tolerance: classes 1 to 5, x snapped to lo (2) or hi (4). */
KV_API void h816_(double *x, const double interval[2], const double *tol, int *cls);
/* c = 0; a > 0 gives c = a; then b < 0 gives c = b. */
KV_API void h649y_(const double *a, const double *b, double *c);
/* j = 1 - i element by element (2 INTEGERs). */
KV_API void h900_(const int i[2], int j[2]);
/* 1 when abs(a_i - b_i) <= tol for all six values, else 0. */
KV_API int h5500t_(const double a[6], const double b[6], const double *tol);

KV_END_DECLS

#endif
