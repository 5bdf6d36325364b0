/*
 * Circles and arcs of the numbered family: the circle through three points (in the plane and in
 * space), points, angles and arc lengths, the nearest point of an arc, tangent points from a
 * point, a circle against a line and against another circle, the arc of a bulge value and an
 * angle selection.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 is double, INTEGER is int),
 * results through the last arguments, no function values. Circles lie in the XY plane: points
 * and directions are VEC2 (x, y) unless a routine says VEC3 (of a VEC3 handed to a plane
 * routine only x and y are read). A circle is a centre c and a radius r. Angles are radians,
 * counter-clockwise from the X axis, in [0, 2 pi) as h053_ gives them.
 *
 * Bulge arc record (h525_, 7 doubles): start x, y; centre x, y; radius; end x, y.
 * Tolerances: TOL(1) number, TOL(2) length, TOL(3) squared length of the tolerance table; MEC
 * the model scale of acom_.
 * A circle of radius 0 is outside the contract of h510_, which divides by r^2.
 */
#ifndef KVMATH_HCIRCLE_H
#define KVMATH_HCIRCLE_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- points, angles and lengths --------------------------------------------------------------- */

/* p = c + r (cos a, sin a). */
KV_API void h220_(const double c[2], const double *r, const double *angle, double p[2]);
/* The angles of p1 - c and p2 - c. */
KV_API void h224_(const double p1[2], const double p2[2], const double c[2], double angles[2]);
/* h224_ in degrees. */
KV_API void h221_(const double p1[2], const double p2[2], const double c[2], double angles[2]);
/* Arc length about c from p1 to p2 counter-clockwise (dir = 1) or from p2 to p1 (any other
   dir); ends within TOL(1) in angle give the full circle. */
KV_API void h222_(const int *dir, const double *r, const double c[2], const double p1[2],
                  const double p2[2], double *length);
/* Circle through three points: r2 = the squared radius and the centre; r2 = -1 (centre not
   written) for collinear points. */
KV_API void h223_(const double a[2], const double b[2], const double c[2], double *r2,
                  double centre[2]);
/* Circle through three points in space (VEC3): frame M (X toward p1, Z the normal oriented so
   that the arc p1 -> p2 -> p3 runs counter-clockwise about it, Y = Z x X), the sweep from p1 to
   p3 in [0, 2 pi), centre and radius; status 0. status 1, 2, 3 (nothing else written) when
   p2 = p1, p3 = p1 or the points are collinear, within TOL(1). With p1 and p3 at the ends of a
   diameter the Y and Z rows are zero vectors (status 0). */
KV_API void h1000_(const double p1[3], const double p2[3], const double p3[3], double M[9],
                   double *sweep, double centre[3], double *r, int *status);
/* Nearest point of the arc a1 -> a2 (counter-clockwise) to p: status 2 with the foot on the arc,
   status 1 with the nearer end; and its distance. */
KV_API void h435_(const double c[2], const double *r, const double *a1, const double *a2,
                  const double p[2], int *status, double point[2], double *dist);
/* Angle selection by half planes: pi when a1 is in the upper half and a2 in the lower, 0 the
   other way round; both upper: a2 when a1 is nearer pi/2 than a2, else a1; both lower likewise
   about 3 pi/2. The a1, a2 given are returned, not reduced. */
KV_API void h629_(const double *a1, const double *a2, double *angle);

/* ---- tangents ------------------------------------------------------------------------------- */

/* Tangent points from p: status 2 with t1 = p when p lies within 1e-5 of the circle; 1 when p is
   inside; else 3 with t1 at the angle phi + alpha and t2 at phi - alpha. */
KV_API void h500_(const double c[2], const double *r, const double p[2], int *status,
                  double t1[2], double t2[2]);
/* The same for VEC3 points (x and y of p and c used, both results at c's z): status 1 with t1 at
   phi - alpha and t2 at phi + alpha; status 0 (nothing else written) when p is not outside. */
KV_API void h507_(const double p[3], const double c[3], const double *r, double t1[3],
                  double t2[3], int *status);
/* The two points where the tangent is parallel to dir. */
KV_API void h501_(const double c[2], const double *r, const double dir[2], double p1[2],
                  double p2[2]);
/* The point of the circle toward p (c, p, q VEC3; distances in 3D; point VEC2): status 2 (point
   not written) when p lies on the circle; else status 1, with q in place of p when p is at the
   centre, and the opposite point when that one is nearer q. */
KV_API void h510_(const double c[3], const double *r, const double p[3], const double q[3],
                  int *status, double point[2]);

/* ---- lines and circles ---------------------------------------------------------------------- */

/* The line p + t dir against the circle of radius r about the origin: n = 2 with both
   parameters (a double root counts twice) and the angles of the meeting points, else n = 0. */
KV_API void h520_(const double p[2], const double dir[2], const double *r, int *n, double t[2],
                  double angles[2]);
/* The line (a, dir) against the circle as angles: status 2 with the touching point's angle;
   3 with two angles, angle 2 raised by 2 pi when below angle 1; 1 when they do not meet. */
KV_API void h603_(const double a[2], const double dir[2], const double c[2], const double *r,
                  int *status, double angles[2]);
/* The line ab against the circle: status 2 with p1 the touching point; 3 with both points; 1
   when they do not meet or a and b coincide within TOL(3). */
KV_API void h605_(const double a[2], const double b[2], const double c[2], const double *r,
                  int *status, double p1[2], double p2[2]);
/* The arc from a to b with the bulge a[2] (f = tan of a quarter of the swept angle, negative
   clockwise): record = {a, centre, radius, b}; status 1 when f < 0, else 3. A bulge within TOL(2)
   of 0 gives the centre a and radius 0. */
KV_API void h525_(const double a[3], const double b[2], double record[7], int *status);

/* ---- two circles ---------------------------------------------------------------------------- */

/* Two circles: status 3 with two crossing points (p1 left of the centre line c1 -> c2); 2 when
   they touch (p1 = p2); 1 when they do not meet; 4 when they coincide. Tolerances TOL(2) and
   TOL(3). */
KV_API void h610_(const double c1[2], const double *r1, const double c2[2], const double *r2,
                  int *status, double p1[2], double p2[2]);
/* The same with one tolerance 1e-10 MEC for every test, compared strictly. */
KV_API void h609_(const double c1[2], const double *r1, const double c2[2], const double *r2,
                  int *status, double p1[2], double p2[2]);

KV_END_DECLS

#endif
