/*
 * Angles between directions, reduction of angles into arcs and projections onto lines and
 * planes spanned by vectors, of the numbered family.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 is double, INTEGER is int),
 * results through the last arguments; h041_ returns a LOGICAL (int 1 or 0) as function value.
 * Arguments a routine writes although they are inputs are non-const. Angles are in radians unless
 * a routine says degrees; 2 pi is the double 6.283185307179586. Vectors are VEC3 unless said.
 */
#ifndef KVMATH_HANGLE_H
#define KVMATH_HANGLE_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- angles ---------------------------------------------------------------------------------- */

/* The direction angle of (x, y) in [0, 2 pi); y within TOL(1) of 0 gives 0 (pi for x < 0), x
   within TOL(1) of 0 gives pi/2 (3 pi/2 for y < 0). */
KV_API void h053_(const double *y, const double *x, double *angle);
/* atan(y/x) in [-pi/2, pi/2]; y within TOL(1) of 0 gives 0, x within TOL(1) of 0 gives pi/2 (-pi/2
   for y < 0). */
KV_API void h053a_(const double *y, const double *x, double *angle);
/* arccos in [0, pi]; c >= 1 gives 0, c <= -1 gives pi. */
KV_API void h055_(const double *c, double *angle);
/* The angle between two directions in degrees: flag 1 in 3D, in [0, 180]; any other flag in 2D
   (x and y of each vector read), reduced into [0, 180), so opposite directions give 0. */
KV_API void h058_(const double u[3], const double v[3], const int *flag, double *degrees);
/* Rotates the pair in place: x' = x c + y s, y' = y c - x s. */
KV_API void h059_(double *x, double *y, const double *s, const double *c);
/* The angle from u to v in [0, 2 pi), counter-clockwise about the reference direction; 0 when
   either cannot be made unit. */
KV_API void h060_(const double u[3], const double v[3], const double reference[3], double *angle);
/* h060_ of two VEC2 about the reference direction (0, 0, -1). */
KV_API void h0602_(const double u[2], const double v[2], double *angle);
/* The angle between u and v in [0, pi]; parallel vectors give 0, or pi when opposite. */
KV_API void h061_(const double u[3], const double v[3], double *angle);
/* Moves the angle by whole turns into the arc (start, end); when no turn count brings it there,
   into the half turn after the arc's middle m, then into the one before it (m - pi, m). The
   angle moves by the turn count of the last search, also when that search found none. */
KV_API void h040_(const double arc[2], double *angle);
/* True when all three components are within TOL(1) of 0. */
KV_API int h041_(const double v[3]);

/* ---- projections ----------------------------------------------------------------------------- */

/* s = (u . v)/abs(u)^2; 0 when abs(u)^2 is within TOL(1) of 0. */
KV_API void h01901_(const double u[3], const double v[3], double *s);
/* w = the part of v perpendicular to u (v itself when u cannot be made unit). */
KV_API void h01905_(const double u[3], const double v[3], double w[3]);
/* (s, t) with s u + t v the projection of w on the plane of u and v; degenerate cases fall back
   to one vector, or (0, 0). */
KV_API void h019_(const double u[3], const double v[3], const double w[3], double st[2]);
/* Exchanges the n doubles of a and b. */
KV_API void h022_(const int *n, double *a, double *b);

KV_END_DECLS

#endif
