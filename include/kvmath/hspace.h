/*
 * Points, lines, segments and planes in space, of the numbered family: distances and coincidence
 * tests, feet of perpendiculars, distances between lines and their closest points, crossings of
 * two lines or segments, of a line with a plane, of two and of three planes, signed sides,
 * offsets and plane records.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 is double, INTEGER is int),
 * results through the last arguments; h330_ returns a REAL*8 as its function value. Points and
 * vectors are VEC3. A line is a point and a direction (any length unless said) or two points; a
 * segment is two points, back to back (6 doubles) where a routine says so. The plane record is
 * {unit normal N, d} with the plane N . x = d.
 *
 * Arguments a routine writes although they are inputs are non-const and say so: h632_ makes its
 * two directions unit in place (and so, through it, h1000_ and v6042_ work on copies), h205_
 * moves a segment end, h837_ rewrites its point and direction, h1600_ may negate its normal.
 *
 * Tolerances come from the tolerance table of acom_ (TOL(1) number, TOL(2) length, TOL(3)
 * squared length, TOL(8) the coarse squared tolerance); unit vectors and unit cross products are
 * those of vunt3_ and vcru3_ (kvmath/vcsys.h), which give the zero vector for a null one.
 * h318_ and h616_ divide by the segment's length and by a coordinate difference unguarded: a
 * zero-length segment is outside their contract.
 */
#ifndef KVMATH_HSPACE_H
#define KVMATH_HSPACE_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- distances and coincidence ---------------------------------------------------------------- */

/* Squared distance. */
KV_API void h300_(const double p[3], const double q[3], double *d2);
/* 1 when the squared distance is within TOL(3) of 0, else 0. */
KV_API void h302_(const double p[3], const double q[3], int *flag);
/* Which of a, b is nearer c: 1 a strictly, 2 b strictly, 3 equal squared distances. */
KV_API void h303_(const double a[3], const double b[3], const double c[3], int *which);
/* 1 when the squared distance is within TOL(8) of 0, else 0. */
KV_API void h306_(const double p[3], const double q[3], int *flag);
/* 1 when the distance is within abs(tol) of 0, else 0. */
KV_API void h307_(const double p[3], const double q[3], const double *tol, int *flag);
/* Stretches the segment s (two points, rewritten) to cover p: with d0 = abs(p - s0),
   ds = abs(s1 - s0), d1 = abs(p - s1), d0 <= d1 and ds <= d1 moves s0 to p; else ds <= d0 and
   d1 <= d0 moves s1 to p. flag 1 when an end moved, else 0. */
KV_API void h205_(const double p[3], double s[6], int *flag);

/* ---- lines ---------------------------------------------------------------------------------- */

/* Distance of p from the line (a, dir): abs(unit(dir) x (p - a)); a null dir gives 0. */
KV_API void h310_(const double p[3], const double a[3], const double dir[3], double *d);
/* h310_ of the line through a and b. */
KV_API void h311_(const double p[3], const double a[3], const double b[3], double *d);
/* 1 when the lines ab and cd are parallel: abs(unit(b - a) . unit(d - c)) within TOL(1) of 1. */
KV_API void h312_(const double a[3], const double b[3], const double c[3], const double d[3],
                  int *flag);
/* Distance between the lines ab and cd (h315_). */
KV_API void h313_(const double a[3], const double b[3], const double c[3], const double d[3],
                  double *dist);
/* Distance between the lines (a, u) and (c, v): abs(unit(u x v) . (a - c)); parallel lines give
   the distance of a from the second line. */
KV_API void h315_(const double a[3], const double u[3], const double c[3], const double v[3],
                  double *dist);
/* Closest points of the lines (a, u) and (c, v): (t1, t2) are the least-squares coordinates of
   c - a on u and -v (h019_, which falls back to one vector, or (0, 0), for degenerate input);
   p1 = a + t1 u, p2 = c + t2 v. */
KV_API void h316_(const double a[3], const double u[3], const double c[3], const double v[3],
                  double *t1, double *t2, double p1[3], double p2[3]);
/* Closest points with the directions made unit: flag 1 (nothing else written) when the lines
   are parallel within TOL(1); else flag 0, st = (s, t) and points = {a + s U, c + t V}. */
KV_API void h602a_(const double a[3], const double u[3], const double c[3], const double v[3],
                   int *flag, double st[2], double points[6]);
/* t = (p - a) . (b - a) / abs(b - a)^2; inside = 1 when 0 <= t <= 1. a = b is outside the
   contract. */
KV_API void h318_(const double p[3], const double a[3], const double b[3], int *inside, double *t);
/* 1 when p lies on the segment ab: within TOL(2) of its line and its parameter in [0, 1] or
   within TOL(1) of an end; else 0. */
KV_API void h319_(const double p[3], const double a[3], const double b[3], int *flag);
/* Foot of p on the line ab; a when abs(b - a)^2 is within TOL(1) of 0. */
KV_API void h430_(const double a[3], const double b[3], const double p[3], double foot[3]);
/* Foot of p on the line (a, u): status 2, foot = p, dist = 0 when p lies on the line (its
   projection within TOL(2) of its distance from a); else status 1, the foot and the distance. */
KV_API void h431_(const double a[3], const double u[3], const double p[3], int *status,
                  double foot[3], double *dist);
/* status 2 when c lies on the segment ab (abs((b - a) x (c - a)) <= TOL(1), on a's side toward
   b and not beyond b), else 1. */
KV_API void h434_(const double a[3], const double b[3], const double c[3], int *status);
/* e = n . (p2 - p1): status 0 when e is within TOL(1) of 0; else status 1, and n (rewritten) is
   negated when e < 0, so that it points from p1 toward p2's side. */
KV_API void h1600_(const double p1[3], const double p2[3], double n[3], int *status);
/* Parameter of p along a -> b from the dominant coordinate of b - a. That coordinate's
   difference being 0 is outside the contract. */
KV_API void h616_(const double a[3], const double b[3], const double p[3], double *t);

/* ---- crossings ------------------------------------------------------------------------------ */

/* Two lines a + s u and c + t v. u and v are made unit in place (a direction within TOL(1) of
   zero length becomes the zero vector). status 1: parallel lines (point not written); 2: the
   lines coincide (point not written); 3: skew lines, point = the point of the second line
   nearest the first; 4: the lines meet, point = the crossing. */
KV_API void h632_(const double a[3], double u[3], const double c[3], double v[3], int *status,
                  double point[3]);
/* h632_ of the lines ab and cd (on copies of b - a and d - c). */
KV_API void h630_(const double a[3], const double b[3], const double c[3], const double d[3],
                  int *status, double point[3]);
/* Segments ab and cd. Parallel lines (h630_ status 1 or 2): status 2 with point = a, b or c, the
   first whose projection lies between the ends of the other segment ((d - a).(c - a) <= 0, then
   (d - b).(c - b) <= 0, then (c - b).(c - a) <= 0; distinct parallel lines are not told apart),
   else 0 with the point not written. Lines that meet or are skew: status 1 when h630_'s point
   lies within both segments, else 0; the point is h630_'s. */
KV_API void h631_(const double a[3], const double b[3], const double c[3], const double d[3],
                  int *status, double point[3]);
/* The line ab against the plane through q with normal n: status 1, t and point = a + t (b - a);
   status 2 with point = a, t = 0 when the line lies in the plane; status 3 (nothing written)
   when it is parallel to it. */
KV_API void h633_(const double a[3], const double b[3], const double q[3], const double n[3],
                  int *status, double point[3], double *t);
/* The line (p, u) against the plane (q, n): h636_ with both directions made unit. */
KV_API void h635_(const double p[3], const double u[3], const double q[3], const double n[3],
                  int *status, double point[3]);
/* The line (p, U) against the plane record: point = p first; status 2 with the crossing; else
   (parallel within TOL(1)) status 1, or 3 when the line lies in the plane. */
KV_API void h636_(const double p[3], const double U[3], const double plane[4], int *status,
                  double point[3]);
/* Plane record (n, p . n); n is copied as given. */
KV_API void h637_(const double p[3], const double n[3], double plane[4]);
/* Two planes (p1, n1) and (p2, n2): dir = unit(n1 x n2) (zero when parallel); status 2 with a
   point of the common line; parallel: status 3 when the planes coincide, else 1. */
KV_API void h634_(const double p1[3], const double n1[3], const double p2[3], const double n2[3],
                  int *status, double point[3], double dir[3]);
/* Three planes: status 1 with out's point the common point; 2 with out = {point, dir} of a common
   line (only the point when all three planes coincide); 3 when there is no common point. */
KV_API void h6343_(const double p1[3], const double n1[3], const double p2[3], const double n2[3],
                   const double p3[3], const double n3[3], int *status, double out[6]);

/* ---- sides, offsets, records ------------------------------------------------------------------ */

/* s = n . (q - p0): side 0 and dist 0 when abs(s) <= TOL(2); else dist = abs(s)/abs(n) and side
   1 (s > 0) or -1. */
KV_API void h638_(const double p0[3], const double n[3], const double q[3], int *side,
                  double *dist);
/* h638_ with the fixed tolerance 1e-10. */
KV_API void h6381_(const double p0[3], const double n[3], const double q[3], int *side,
                   double *dist);
/* Offsets the segment ab by d within the plane of a, b, c, toward c. */
KV_API void h309_(const double a[3], const double b[3], const double c[3], const double *d,
                  double a_out[3], double b_out[3]);
/* Turns a parameter range of a line into a start point and a spanning vector, in place: dir is
   made unit, p += range[0] dir, dir = (range[1] - range[0]) dir. */
KV_API void h837_(double p[3], double dir[3], const double range[2]);
/* Compares two segments (two points each) by their first coordinates only: flag 0 when s1 is
   longer than abs(tol); else 1 when the first coordinates of the first points and then those
   of the second points agree within TOL(2), 0 at the first that does not. */
KV_API void h850_(const double s1[6], const double s2[6], const double *tol, int *flag);
/* Squared distance between the segment ab and the line through p with unit direction u. */
KV_API double h330_(const double a[3], const double b[3], const double p[3], const double u[3]);

KV_END_DECLS

#endif
