/*
 * Lines and planes against curves, surfaces and boxes, of the numbered family: a line (two
 * points) or a plane against a circle, an ellipse, a parabola or a hyperbola lying in the XY
 * plane of a coordinate system; a ray against a sphere, a cylinder and a cone; a line against an
 * oriented or an axis-aligned box by slabs, and a segment stretched to span a box.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 is double, INTEGER is int),
 * results through the last arguments, no function values, no state, no errors.
 *
 * M is an MTX3 (row-major) whose rows are the axes of the curve's coordinate system: a world
 * point p has the local coordinates M p, a local point q the world coordinates M^T q. Results
 * are in world coordinates unless a routine says otherwise.
 * Records (doubles, counted from 0):
 *   circle   6: start angle, end angle, centre x, centre y, level z, radius (the routines read
 *               the centre, level and radius; h652_ writes a whole record);
 *   conic   13: 0-1 the parameter range, 2 the level z, 3-6 not read, 7-8 the centre (vertex of
 *               a parabola), 9 a, 10 b, 11 sin theta, 12 cos theta (the conic's axes rotated by
 *               theta in the local XY plane); the curves of kvmath/hconic.h: ellipse
 *               (a cos t, b sin t), parabola y^2 = a x with t its local y, hyperbola
 *               (a/cos t, b tan t) with t its local y, branch x > 0;
 *   sphere   4: centre, radius;
 *   cylinder 8: axis point C, unit axis A, one value not read, squared radius;
 *   cone     7: apex C, unit axis A, half angle;
 *   oriented box 12: centre C, half-axes A1, A2, A3 (C + x A1 + y A2 + z A3, x, y, z in
 *               [-1, 1]); axis-aligned box 6: two opposite corners.
 * Statuses, unless a routine says otherwise: 1 no meeting point, 2 one, 3 two. Line parameters
 * of the box routines count along p -> q (0 at p, 1 at q), as h633_ gives them.
 */
#ifndef KVMATH_HCROSS_H
#define KVMATH_HCROSS_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- lines against plane curves -------------------------------------------------------------- */

/* The line P (P0 then P1) against the circle record in the XY plane of M, with the fixed
   tolerance 1e-4: a line in the circle's plane (direction and level within 1e-4) crosses it as
   in the plane (h605_); any other line meets it where it pierces the plane, when that point lies
   within 1e-4 of the circle. angles: h053_ of each point about the centre. */
KV_API void h611_(const double P[6], const double circle[6], const double M[9], int *status,
                  double angles[2], double points[6]);
/* The line against the ellipse of the conic record: the ellipse mapped to a unit circle, h611_,
   and the points mapped back; angles are the ellipse parameters. */
KV_API void h612_(const double P[6], const double conic[13], const double M[9], int *status,
                  double angles[2], double points[6]);
/* The line against the parabola of the conic record: a piercing line within 1e-5 of the curve,
   or a line in its plane (TOL(2)) by the quadratic in the local y; t the local y values. A
   piercing point whose local y is exactly 0 takes the sign +1. */
KV_API void h613_(const double P[6], const double conic[13], const double M[9], int *status,
                  double t[2], double points[6]);
/* The line against the branch x > 0 of the hyperbola of the conic record (TOL(2)); t the local
   y values. */
KV_API void h614_(const double P[6], const double conic[13], const double M[9], int *status,
                  double points[6], double t[2]);

/* ---- planes against circles ------------------------------------------------------------------ */

/* The plane (P1, N1) against the circle of radius r about centre in the local XY plane of M.
   status 4, side 0: the planes coincide; 1: they do not meet (parallel, or the common line
   misses the circle); 2 one angle (touching); 3 two angles. For statuses 1 and 2 side = 1 when
   the circle's centre lies on the side the plane's normal points to, else -1; for 3 side = -1. */
KV_API void h641_(const double P1[3], const double N1[3], const double M[9],
                  const double centre[3], const double *r, int *side, int *status,
                  double angles[2]);
/* The plane against the ellipse (a, b, rotated by theta about centre): h641_ on the ellipse
   mapped to a unit circle; angles are the ellipse parameters. */
KV_API void h642_(const double P1[3], const double N1[3], const double M[9],
                  const double centre[3], const double *a, const double *b, const double *cs,
                  const double *sn, int *side, int *status, double angles[2]);
/* h641_ as a record (angle 1, point 1, angle 2, point 2), each point centre + r (cos, sin) at the
   centre's z in local coordinates: both points for status 3, the first for 2; statuses 1 and 4
   write the angles alone (0 where h641_ found none). */
KV_API void h651_(const double P1[3], const double N1[3], const double M[9],
                  const double centre[3], const double *r, int *status, double record[8]);
/* The full circle record (0, 2 pi, c.x, c.y, (M P).z, r). */
KV_API void h652_(const double P[3], const double M[9], const double c[2], const double *r,
                  double circle[6]);

/* ---- rays against surfaces ------------------------------------------------------------------- */

/* The line p + t u (u unit) against the sphere: n real roots (a double root counts twice), the
   one of smaller absolute value first; points p + t u and outward unit normals (a normal is not
   written when the point lies within TOL(2) of the centre). */
KV_API void h6354_(const double p[3], const double u[3], const double sphere[4], int *n,
                   double t[2], double points[6], double normals[6]);
/* The same against the cylinder: normals the unit radial vectors from the axis. */
KV_API void h6352_(const double p[3], const double u[3], const double cylinder[8], int *n,
                   double t[2], double points[6], double normals[6]);
/* The same against the nappe of the cone that opens along A: roots at the apex (TOL(2)) or on
   the other nappe are dropped (n lowered, a kept second root moved to the first slot); normals
   (cos a v - A)/sin a with v the unit vector from the apex. */
KV_API void h6353_(const double p[3], const double u[3], const double cone[7], int *n,
                   double t[2], double points[6], double normals[6]);

/* ---- lines against boxes --------------------------------------------------------------------- */

/* Replaces the segment ab by the segment on its line that spans the oriented box: the foot m of
   the centre on the line plus and minus the box's extent along the line. ok = 0 (a and b
   unchanged) when a = b or the line misses the box's extent toward it, else 1. */
KV_API void h6355_(double a[3], double b[3], const double box[12], int *ok);
/* The line p -> q against the slab of the half-axis A about C (faces C + A with the normal
   N = unit(A) and C - A with -N): state 2 with range, the parameters of the two faces in
   ascending order; 1 when the line lies in the face plane C + A or runs parallel between the
   faces; 0 when it runs parallel outside. unit = vunt3_'s status for N. */
KV_API void h6357b_(const double p[3], const double q[3], const double C[3], const double A[3],
                    int *state, int *unit, double range[2]);
/* The line p -> q against the oriented box: flag 1 with the parameter range inside the box, 0
   when it misses. When all three slabs give state 1 the range is not written. */
KV_API void h6357a_(const double p[3], const double q[3], const double box[12], int *flag,
                    double range[2]);
/* h6357a_ for the axis-aligned box of two corners; flag 2 (nothing else) when the box is flat
   (corners within TOL(1)) in more than one axis. */
KV_API void hp6357_(const double p[3], const double q[3], const double box[6], int *flag,
                    double range[2]);
/* h6357b_ for the slab between the planes through corner + width N (normal N = unit(axis)) and
   through corner (normal -N). */
KV_API void hp6358_(const double p[3], const double q[3], const double corner[3],
                    const double *width, const double axis[3], int *state, int *unit,
                    double range[2]);

KV_END_DECLS

#endif
