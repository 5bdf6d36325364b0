/*
 * Quadratic 2D arcs and their intersection, of the numbered family: the quadratic through three
 * points, the nearest point of such an arc, the middle point from the end tangents, boxes and
 * quadrilaterals that hold arcs, orientation codes of 2D directions, line-line intersection,
 * the shifting of arcs by whole periods in a periodic parameter plane, and the intersection of
 * two quadratic arcs through the exported work block spint_.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 is double, INTEGER is int),
 * results through the last arguments, no function values.
 *
 * An arc runs from P0 at t0 through its middle point P1 (local parameter u = 1/2) to P2 at t2,
 * u = (t - t0)/(t2 - t0): the point is w1 P0 + w2 P1 + w3 P2 with w = (2u^2 - 3u + 1, 4u - 4u^2,
 * 2u^2 - u). Points and directions are VEC2. A line is (a, b, c) of a x + b y + c = 0
 * (em0200_ through two points). Boxes: (min x, max x, min y, max y) for the quadrilateral
 * routines; h070_ (min x, min y, max x, max y); h071_ (min x, max x, min y, max y, min z, max z).
 * A quadrilateral is 4 points (8 doubles) in order.
 *
 * spint_ (kvmath/acom.h), elements counted from 1 (work[e - 1]):
 *    1-10  the two equations of the intersection, interleaved: the x-equation's coefficients of
 *          s^2, t^2, s, t, 1 at 1, 3, 5, 7, 9, the y-equation's at 2, 4, 6, 8, 10 (h0733_);
 *   11-16  arc A: x(s) = e11 s^2 + e13 s + e15, y(s) = e12 s^2 + e14 s + e16;
 *   17-22  arc B in the same form, parameter t;
 *   23-26  not used here;
 *   27-32  arc A's start, middle and end points; 33-38 arc B's.
 * The caller fills 11-22 and 27-38 before h0738_; on a straight arc the parameter is the
 * distance ratio along the chord (0 at the start, 1 at the end). The shifting routines change
 * the arcs in place. One intersection at a time: the block is process-wide.
 * Tolerances: TOL(1) number, TOL(2) length of the tolerance table.
 */
#ifndef KVMATH_HQUAD_H
#define KVMATH_HQUAD_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- the arc ------------------------------------------------------------------------------- */

/* The weights (2u^2 - 3u + 1, 4u - 4u^2, 2u^2 - u) at u = (t - t0)/(t2 - t0). */
KV_API void h0710_(const double *t0, const double *t2, const double *t, double w[3]);
/* Their derivatives with respect to u: (4u - 3, 4 - 8u, 4u - 1). */
KV_API void h0711_(const double *t0, const double *t2, const double *t, double w[3]);
/* point = w1 a + w2 b + w3 c. */
KV_API void h0720_(const double w[3], const double a[2], const double b[2], const double c[2],
                   double point[2]);
/* The arc's point at t. */
KV_API void h0700_(const double *t0, const double P0[2], const double P1[2], const double *t2,
                   const double P2[2], const double *t, double point[2]);
/* The arc's derivative with respect to u at t. */
KV_API void h0701_(const double *t0, const double P0[2], const double P1[2], const double *t2,
                   const double P2[2], const double *t, double derivative[2]);
/* out = p + s (q - p). */
KV_API void h0721_(const double p[2], const double q[2], const double *s, double out[2]);
/* The lines p + s d and q + r e: status 1 when they are parallel (the determinant
   e.x d.y - e.y d.x within TOL(1) of 0; point not written); else status 2 and their point. */
KV_API void h0722_(const double p[2], const double d[2], const double q[2], const double e[2],
                   int *status, double point[2]);
/* The middle point of the quadratic arc from P0 to P2 with the end tangents d0 and d2:
   (m + X)/2 with m = (P0 + P2)/2 and X the tangents' crossing, or m when they are parallel. */
KV_API void h07600_(const double P0[2], const double d0[2], const double P2[2], const double d2[2],
                    double point[2]);
/* abs((p.u - ou) Su + (p.v - ov) Sv) with the frame (ou, ov, Su (3), Sv (3)): the 3D length of a
   parameter-plane step from the frame's origin. */
KV_API void h07601_(const double frame[8], const double p[2], double *length);

/* ---- nearest point ------------------------------------------------------------------------- */

/* c0 + c1 u + c2 u^2 + c3 u^3, half the derivative of the squared distance from q to the arc. */
KV_API void h0741_(const double P0[2], const double P1[2], const double P2[2], const double q[2],
                   double c[4]);
/* The nearest point of the arc to q: the nearest of the stationary points with u in [0, 1] and
   the two ends (an end replaces a stationary point only when strictly nearer; P2 wins a tie
   between the ends); t = t0 + (t2 - t0) u. */
KV_API void h0740_(const double *t0, const double P0[2], const double P1[2], const double *t2,
                   const double P2[2], const double q[2], double *t, double point[2]);
/* The nearest of all real stationary points, without the range test or the ends; nothing is
   written when the cubic has no real root. */
KV_API void h0750_(const double *t0, const double P0[2], const double P1[2], const double *t2,
                   const double P2[2], const double q[2], double *t, double point[2]);

/* ---- boxes and quadrilaterals -------------------------------------------------------------- */

/* Widens the box (min x, min y, max x, max y) to hold p. */
KV_API void h070_(const double p[2], double box[4]);
/* Widens the 3D box (min x, max x, min y, max y, min z, max z) to hold p. */
KV_API void h071_(const double p[3], double box[6]);
/* The box of the quadrilateral's 4 points. */
KV_API void h0736_(const double quad[8], double box[4]);
/* out = the union of the two boxes; out may be either. */
KV_API void h07362_(const double box[4], const double other[4], double out[4]);
/* value = a p.x + b p.y + c. */
KV_API void h0747_(const double *a, const double *b, const double *c, const double p[2],
                   double *value);
/* The trapezoid holding arc B of spint_ (which = 2) or arc A (any other value): start, end,
   M + (end - start)/4, M - (end - start)/4 with M the arc's middle point. */
KV_API void h0739_(const int *which, double quad[8]);
/* result 0 when an edge line of Q has all four corners of R strictly on the side away from Q's
   next corner but one; 1 otherwise, and at once when a corner of R lies within TOL(1) of an
   edge line. Only Q's edges are tried. */
KV_API void h0731_(const double Q[8], const double R[8], int *result);
/* overlap = 1 when the boxes of the two quadrilaterals overlap in x and in y (h804_, TOL(1)),
   else 0. */
KV_API void h07315_(const double A[8], const double B[8], int *overlap);

/* ---- periodic shifting --------------------------------------------------------------------- */

/* nu = trunc((max x - min x)/period u + 1) when flag u is 1, else 1; nv likewise. A period
   within TOL(1) of 0 or negative gives 1; a huge count saturates at the INTEGER range. */
KV_API void h07363_(const int *flag_u, const int *flag_v, const double *period_u,
                    const double *period_v, const double box[4], int *nu, int *nv);
/* Shifts arc A of spint_ (its constant terms and its three points) and the quadrilateral by
   (nu period u, nv period v). */
KV_API void h07313_(const int *nu, const int *nv, const double *period_u, const double *period_v,
                    double quad[8]);
/* The same for arc B. */
KV_API void h07314_(const int *nu, const int *nv, const double *period_u, const double *period_v,
                    double quad[8]);
/* In each periodic direction (flag 1, period positive) moves arc A, then arc B, by whole periods
   so that the minimum of its quadrilateral's box lies in [0, period) (h006_; a minimum that
   lands within TOL(1) of the period goes one period lower). */
KV_API void h07312_(const int *flag_u, const int *flag_v, const double *period_u,
                    const double *period_v, double quad_a[8], double quad_b[8]);
/* With the flag 1, the same in y alone into [start, start + period). */
KV_API void h07366_(const int *flag, const double *period, const double *start, double quad_a[8],
                    double quad_b[8]);
/* In each periodic direction: side 2 when B's box is no wider than A's (B shifted back one period
   when its maximum is at least A's + TOL(1)), else side 1 (A shifted back when its maximum is
   at least B's + TOL(1)). A direction without the flag gets side 0. */
KV_API void h07318_(const int *flag_u, const int *flag_v, const double *period_u,
                    const double *period_v, double quad_a[8], double quad_b[8], int *side_u,
                    int *side_v);

/* ---- intersection of two arcs -------------------------------------------------------------- */

/* The intersection of arcs A and B of spint_: n pairs (A's parameter, B's parameter), up to 4,
   not clipped to [0, 1]; n = 0 when they do not meet, -1 for an unsolvable configuration
   (overlapping collinear chords, a degenerate equation, or no usable pencil member). */
KV_API void h0738_(int *n, double pairs[8]);
/* Writes the two equations A(s) - B(t) = 0 into elements 1-10, each scaled to unit Euclidean
   norm of its five coefficients (unless that norm is within TOL(1) of 0). */
KV_API void h0733_(void);
/* The real roots lambda of the cubic 4 A B E - A D^2 - B C^2 = 0 of the pencil member
   (x-equation) + lambda (y-equation) with coefficients A (s^2), B (t^2), C (s), D (t), E (1). */
KV_API void h0734_(int *n, double roots[3]);
/* The pair of lines of the first usable pencil member among the n roots: status 1 with lines =
   (a, b, c) twice; 0 when every member has a negative discriminant; -1 when none is usable and
   some member was passed over because its B or its half-width r is within TOL(1) of 0. */
KV_API void h0735_(const int *n, const double roots[3], int *status, double lines[6]);
/* The line a s + b t + c = 0 against the x-equation: n (0..2) pairs (s, t). */
KV_API void h0737_(const double line[3], int *n, double pairs[4]);
/* The classes of arcs A and B: 4 both curved, 1 B straight, 2 A straight, 3 both straight. */
KV_API void h0742_(int *cls);
/* straight = 1 when the chord P0 -> P2 and the direction P0 -> P1 are parallel (unit vectors,
   h090_), else 0. */
KV_API void h0745_(const double P0[2], const double P1[2], const double P2[2], int *straight);
/* The line against an arc in its parametric form (coefficients in the order x^2, y^2, x^1, y^1,
   x^0, y^0, as in spint_): n real roots of the quadratic in the arc's parameter, or n = -1 when
   the quadratic vanishes identically or the line has no direction. */
KV_API void h0732_(const double line[3], const double arc[6], int *n, double roots[2]);

/* ---- orientation codes --------------------------------------------------------------------- */

/* From the signs of a x b, b x c, c x a (negative one sign, zero or positive the other): all equal
   3; the first two equal 2; otherwise 1 when the third equals the second, 4 when it equals the
   first. */
KV_API void h081_(const double a[2], const double b[2], const double c[2], int *code);
/* The chord p -> q against the directions d1 and d2: 6, 7 or 8 when q - p, d1 or d2 is the zero
   vector; otherwise a code from the same/opposite tests of h083_ and, when all directions are
   general, from h081_. */
KV_API void h082_(const double p[2], const double d1[2], const double q[2], const double d2[2],
                  int *code);
/* 2 when u . v is within TOL(1) of 1, 3 when within TOL(1) of -1, else 1 (unit vectors). */
KV_API void h083_(const double u[2], const double v[2], int *code);

KV_END_DECLS

#endif
