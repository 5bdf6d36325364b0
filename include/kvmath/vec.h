/*
 * 2D and 3D vector routines with caller-given tolerances.
 *
 * VEC2 is 2 doubles (x, y), VEC3 3 doubles (x, y, z), passed by address. Tolerances are passed
 * by value; these routines never read the tolerance table. Logical answers are 1 or 0. With the
 * checking level at 1 or more, every component handed to the unitize, parallel, perpendicular
 * and ask-perpendicular routines must be below 1e19 in magnitude (an internal error otherwise).
 */
#ifndef KVMATH_VEC_H
#define KVMATH_VEC_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* 1 with length = |v| and unit = v / |v| when |v|^2 > tol^2; else 0 with length and unit 0.
   A vector whose squared length is not finite (NaN or overflow) fails as well. unit may be v. */
KV_API int VEC3_unitize(const double v[3], double tol, double *length, double unit[3]);
KV_API int VEC2_unitize(const double v[2], double tol, double *length, double unit[2]);

/* Null vectors (|v|^2 <= tol^2) count as parallel and perpendicular to anything. Otherwise
   parallel when |a x b| / (|a| |b|) <= tol, perpendicular when |a . b| / (|a| |b|) <= tol. */
KV_API kv_logical VEC3_is_parallel(const double a[3], const double b[3], double tol);
KV_API kv_logical VEC3_is_perpendicular(const double a[3], const double b[3], double tol);
KV_API kv_logical VEC2_is_parallel(const double a[2], const double b[2], double tol);
KV_API kv_logical VEC2_is_perpendicular(const double a[2], const double b[2], double tol);

/* A vector perpendicular to v, not normalised: 1, or 0 with w = 0 when |v|^2 <= 1e-20. */
KV_API int VEC3_ask_perpendicular(const double v[3], double w[3]);
KV_API int VEC2_ask_perpendicular(const double v[2], double w[2]);

/* v = s a + t b: 1 when |det(a, b)| > tol; else 0 with s = t = HUGE_VAL. */
KV_API int VEC2_components(const double a[2], const double b[2], const double v[2], double tol,
                           double *s, double *t);
/* The 0-based index of the shortest of n VEC2 (2n doubles); the first of equal lengths wins.
   n must be at least 1. */
KV_API int VEC2_ask_shortest_vector(int n, const double *vectors);

/* The angle in [0, 2 pi) from a to b, counter-clockwise about the reference direction; 0 when
   a or b is null (|v| <= 1e-10). */
KV_API double VEC3_angle_between(const double a[3], const double b[3], const double reference[3]);
/* p = v - (v . n) n, q = n x p, for a unit n. */
KV_API void VEC3_make_trihedral(const double v[3], const double n[3], double p[3], double q[3]);

KV_END_DECLS

#endif
