/*
 * Vector wrappers and coordinate-system routines of the numbered family.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 is double, INTEGER is int),
 * results through the last arguments, no function values. MTX3 is 9 doubles, row-major, rows the
 * X, Y and Z axes of a coordinate system in absolute coordinates. Statuses: 1 success, 2 (or 3
 * where said) failure; the wrappers answer 1 or 0.
 *
 * The wrappers compare against the length tolerance TOL(2) of the tolerance table.
 */
#ifndef KVMATH_VCSYS_H
#define KVMATH_VCSYS_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- wrappers -------------------------------------------------------------------------------- */

/* status 1 and u = v / abs(v) when abs(v)^2 > TOL(2)^2; else status 0 and u = 0. u may be v. */
KV_API void vunt3_(const double v[3], int *status, double u[3]);
KV_API void vunt2_(const double v[2], int *status, double u[2]);
/* c = unit(a x b) as vunt3_; status 0 and c = 0 for parallel or null vectors. */
KV_API void vcru3_(const double a[3], const double b[3], int *status, double c[3]);

/* ---- coordinate systems ---------------------------------------------------------------------- */

/* Converts the angles (degrees) to radians in place, then rotates m about its own X row by
   angle 1, about the rotated Y row by angle 2 and about the rotated Z row by angle 3 (intrinsic
   X, Y', Z''). out may be m. */
KV_API void v6037a_(const double m[9], double angles[3], double out[9]);
/* System with origin p0, X toward p1 and p2 in its XY plane (Y side). status 1; status 2 when
   the three points are collinear or a step fails (nothing written then). */
KV_API void v6043_(const double p0[3], const double p1[3], const double p2[3], double m[9],
                   double origin[3], int *status);
/* Frame of two lines: X row = unit(p1 - p2), Z row = unit(X x (q1 - q2)), Y row = unit(Z x X)
   (m written always, a failed row as the zero vector). status 1 with x = the crossing of the
   lines (h630_) when the rows exist and the lines are coplanar (q1 and p1 at heights within
   1e-10 in the frame); else status 2 with x not written. */
KV_API void v6042_(const double p1[3], const double p2[3], const double q1[3], const double q2[3],
                   double m[9], double x[3], int *status);
/* As v6043_ with Z along the normal n and X toward p1 (made perpendicular to Z). */
KV_API void v6043_normal(const double p0[3], const double p1[3], const double p2[3],
                         const double n[3], double m[9], double origin[3], int *status);
/* Frame of a line and a point: foot = the foot of p on the line ab (always written); Z along
   a - b, X toward p. status 1 with m; status 2 (m not written) when p lies on the line or the
   frame cannot be formed. */
KV_API void v6045_(const double a[3], const double b[3], const double p[3], double m[9],
                   double foot[3], int *status);
/* Points of tangency on one circle of the lines tangent to two coplanar circles: the outer
   tangents first, then the inner ones (up to 4 points and unit radial directions). Mode 1: a
   and b are circle records {centre, axis, radius} and the tangency points lie on a; any other
   mode: b is {centre, radius}, the axis is a's and the points lie on b. status 1 with n > 0; 2
   for axes that are not parallel (mode 1); 3 when no tangent exists or the centres coincide
   along the axis. */
KV_API void v6049_(const double a[7], const int *mode, const double *b, int *n, double points[12],
                   double directions[12], int *status);
/* The WCS origin of acom_ becomes p and the work plane value (m p).z. */
KV_API void v6054_(const double p[3], const double m[9]);
/* Tangent lines from p to a cylinder (mode 1) or a cone (any other mode) given as {axis point,
   unit axis, radius at the axis point, half angle (cone)}: up to 2 points of tangency at p's
   height with the unit surface normals there. status 1 with n > 0, else 2. */
KV_API void v6057_(const double p[3], const int *mode, const double surface[8], int *n,
                   double points[6], double normals[6], int *status);
/* w = the WCS matrix of acom_ times m^T: the matrix from system m's coordinates to WCS
   coordinates. */
KV_API void v6060_(const double m[9], double w[9]);
/* The identity matrix and the zero origin. */
KV_API void v6066_(double m[9], double origin[3]);
/* Frame with X along a - b and Z normal to X and c - d; x is the crossing of the lines ab and cd
   taken in the frame's XY plane (at a's height), in absolute coordinates. status 1; status 2
   when X or Z cannot be formed (nothing written) or when the lines are parallel in the frame's
   plane (m written, x not). */
KV_API void v6067_(const double a[3], const double b[3], const double c[3], const double d[3],
                   double m[9], double x[3], int *status);

KV_END_DECLS

#endif
