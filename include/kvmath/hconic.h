/*
 * Conics in the plane, of the numbered family: ellipses, parabolas and hyperbolas placed anywhere
 * in the XY plane. The implicit equation of a placed conic, the point at a parameter and the
 * parameter of a point, the nearest point, every foot of the normals from a point, tangent
 * points from a point, points whose tangent has a given direction, and a line against a conic in
 * the conic's own frame.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 is double, INTEGER is int),
 * results through the last arguments, no function values, no state, no errors.
 *
 * A placed conic: type (below 3 an ellipse, a circle when a = b; 3 a parabola; above 3 a
 * hyperbola), c (VEC2: the centre, or the vertex of a parabola), a and b, and the rotation of the
 * conic's own axes by theta given as cs = cos theta, sn = sin theta (h264_ alone takes the pair
 * (sin theta, cos theta)). Local coordinates of p: ((p - c).x cs + (p - c).y sn,
 * (p - c).y cs - (p - c).x sn). In local coordinates the curves and their parameter t are
 *   ellipse   (a cos t, b sin t)
 *   parabola  (t^2/a, t)             the parabola y^2 = a x, opening along +X
 *   hyperbola (a/cos t, b sin t/cos t) the branch x > 0 for cos t > 0.
 * a or b = 0 is outside the contract (the routines divide by them).
 * Tolerances: TOL(1) number, TOL(2) length, TOL(3) squared length of the tolerance table.
 */
#ifndef KVMATH_HCONIC_H
#define KVMATH_HCONIC_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- frames, equations and parameters -------------------------------------------------------- */

/* q = the local coordinates of p. */
KV_API void h270_(const double p[2], const double c[2], const double *cs, const double *sn,
                  double q[2]);
/* r = p rotated about c by theta. */
KV_API void h271_(const double p[2], const double c[2], const double *cs, const double *sn,
                  double r[2]);
/* The implicit equation A x^2 + B x y + C y^2 + D x + E y + F = 0 of the placed conic: the local
   equation x^2/a^2 + y^2/b^2 = 1, y^2 = a x or x^2/a^2 - y^2/b^2 = 1 in plane coordinates. */
KV_API void h260_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, double coefficients[6]);
/* The point at a parameter, in the plane: ellipse (a u1, b u2) with u1 = cos t, u2 = sin t;
   parabola (u1^2/a, u1) with u1 = t; hyperbola (a/u1, b u2/u1) with u1 = cos t, u2 = sin t. */
KV_API void h262_(const int *type, const double *a, const double *b, const double *u1,
                  const double *u2, const double c[2], const double *cs, const double *sn,
                  double point[2]);
/* The parameter of p from its local (x, y): type 1 leaves t unwritten; type 3 t = y; type 4
   t = h053_(y k/b, abs(k)) with k = a/x; any other type t = h053_(y/b, x/a). The rotation comes
   as the pair sc = (sin theta, cos theta). */
KV_API void h264_(const int *type, const double c[2], const double *a, const double *b,
                  const double sc[2], const double p[2], double *t);

/* ---- nearest point and normal feet ----------------------------------------------------------- */

/* The point of the conic nearest to p: p itself when its local implicit value is within TOL(1)
   of 0; else the foot-point condition (q - C(t)) . C'(t) = 0 is searched in five consecutive
   intervals of a fixed range (a sign change in each, then bisection down to TOL(2)) and the
   nearest of the first four distinct candidates is taken; p when none is found. */
KV_API void h404_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, const double p[2], double point[2]);
/* Every normal foot the same five-interval search finds over a range symmetric about 0, without
   the on-curve test: n (0..5) points (VEC2, plane coordinates). A candidate within TOL(3)
   (squared) of the previously stored one is dropped. */
KV_API void h405_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, const double p[2], int *n,
                  double points[10]);
/* The normal foot of p (VEC3, x and y used) nearest the reference point q (VEC2): status 2 when
   h405_ finds none; status 3 and point = p when that foot lies within a squared distance of 1e-6
   of p; else status 1 and point = (foot, p.z). */
KV_API void h512_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, const double p[3], const double q[2],
                  int *status, double point[3]);

/* ---- tangents -------------------------------------------------------------------------------- */

/* Tangent points from p: status 4 with t1 = p when p lies on the conic (TOL(2)); 1 when no
   tangent passes through p (inside); 3 with the two points t1 and t2; a hyperbola gives 2 with
   t1 alone when only one tangent point lies on the branch x > 0. */
KV_API void h502_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, const double p[2], int *status,
                  double t1[2], double t2[2]);
/* The points whose tangent is parallel to dir: ellipse status 3 with p1 and its mirror p2 about
   c; parabola and hyperbola status 2 with p1, or 1 when no such point exists (a direction along
   the parabola's axis, or outside the hyperbola's asymptotes). */
KV_API void h503_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, const double dir[2], int *status,
                  double p1[2], double p2[2]);

/* ---- lines ----------------------------------------------------------------------------------- */

/* y_i = b tan t_i, i = 1, 2: the hyperbola's local y at two parameters. */
KV_API void h614a_(const double t[2], const double *b, double y[2]);
/* The line p0 + s dir against the conic in its own frame (centre or vertex at the origin,
   unrotated), ab = (a, b): types 1 and 2 the ellipse, every real root kept, t the ellipse
   parameter (h053_); type 3 the parabola y^2 = a x and type 4 the hyperbola, a root kept when
   its x >= 0, t its y. n = the number kept, s and t hold the first two; other types give
   n = 0. */
KV_API void h615_(const double p0[2], const double dir[2], const int *type, const double ab[2],
                  int *n, double s[2], double t[2]);

KV_END_DECLS

#endif
