/*
 * Knot vectors and B-curve operations, of the numbered family: interior knot multiplicity, span
 * search, a span in Bezier form, subdivision of Bezier and non-uniform segments, sub-ranges,
 * recursive halving, knot insertion, clamping of a normalised curve, splitting a curve at a
 * parameter, degree elevation, nearest samples and a 2D line through two points.
 *
 * Calling form: Fortran-callable, every argument by address (REAL*8 double, INTEGER int), except
 * em0154, em0156, em0925_a and em0925_c, which take integers and scalars by value. em0928_,
 * em0929_ and em0925_c return their results as function values.
 *
 * A pole is 4 doubles (x w, y w, z w, w), treated alike unless a dimension argument says
 * otherwise (em0922_: d doubles a pole). A knot vector T(1..N) is non-decreasing with N = pole
 * count + order; a 1-based span index i names the knot T(i) ending the span T(i - 1) < t <=
 * T(i) (left-continuous). A normalised vector has the parameter range [0, 1]; clamped means 0
 * and 1 each appear order times at the ends. A periodic curve (em0922_) is normalised: its
 * valid range is [T(k), T(n + 1)] = [0, 1] with T(k) the last knot 0, and with D the number of
 * knots in (0, 1] its knots satisfy T(i + D) = T(i) + 1 and its poles P(i + D) = P(i) (the last
 * n - D poles repeat the first; for the library's own periodic curves n - D = em0928_(n, k, T)).
 *
 * Work areas: em0911_ (and so em0914_, em0912_ and em0926_) holds 24 poles (degree 23), em0923_
 * and em0925_c de Boor's 25 (degree 24). A degree outside them is an internal error at checking
 * level 1 and writes nothing at level 0; em0925_c returns -1 instead. Zero-length spans handed to e0925_ or em0923_ divide by
 * zero and are outside the contract.
 */
#ifndef KVMATH_ECURVE_H
#define KVMATH_ECURVE_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* The largest multiplicity of an interior knot: runs of neighbours within 1e-10 count when a
   different knot ends them and their value is not within 1e-10 of 0 or 1 (the final run never
   counts); at least 1. */
KV_API void e0924_(const int *N, const double *knots, int *multiplicity);
/* The 1-based, left-continuous span of t in the order-k vector of N knots (tolerance TOL(1)),
   between k + 1 and N - k + 1, never an empty span when a non-empty one is there to take. */
KV_API void e4322_(const int *k, const int *N, const double *knots, const double *t, int *span);
/* The Bezier poles of the span [knots[k], knots[k + 1]] from the k + 1 B-spline poles of that
   span (both span ends raised to full multiplicity); in and out may be the same array. */
KV_API void e0925_(const int *k, const double *knots, const double *poles_in, double *poles_out);
/* De Casteljau subdivision of a Bezier segment of degree k <= 23 at the local parameter u: left
   runs from the first pole to the split point, right from the split point to the last pole
   (k + 1 poles each). */
KV_API void em0911_(const int *k, const double *poles, const double *u, double *left,
                    double *right);
/* em0911_ at u = 0.5. */
KV_API void em0914_(const int *k, const double *poles, double *left, double *right);
/* Subdivision of a non-uniform segment of degree k <= 24 (knots[1..2k]) at t by de Boor's
   weights; left and right as em0911_. */
KV_API void em0923_(const int *k, const double *knots, const double *poles, const double *t,
                    double *left, double *right);
/* The Bezier segment of degree k <= 23 on span (a, b) restricted to range (t0, t1): Q = P when
   the range is the span (TOL(1)); otherwise the segment is split at t0 and, by the class of t0
   against the span (below, at a or inside, at b, above), at t1. */
KV_API void em0912_(const int *k, const double span[2], const double *poles, const double range[2],
                    double *out);
/* 2^levels Bezier segments of k poles each (k <= 24), in parameter order, by repeated halving
   (em0914_); the halves still to be split are kept on the value stack. levels 0 copies the
   segment; negative levels or more than 30 write nothing. */
KV_API void em0926_(const int *k, const double *poles, const int *levels, double *segments);
/* Inserts the knot t once into the curve of n poles (d doubles each), order k and N = n + k
   knots: n + 1 poles and N + 1 knots out (poles_out and knots_out may be the inputs when they
   have room for one more). A periodic curve (flag 1) stays periodic: t is inserted with its
   images t + q (q whole) so that the result is the same curve in the same form; a curve that
   has no whole period of knots (none in (0, 1], or more than n) is treated as open. */
KV_API void em0922_(const int *n, const int *k, const int *d, const double *poles,
                    const double *knots, const double *t, const int *periodic, double *poles_out,
                    double *knots_out);
/* The periodic extension count: k minus the number of knots exactly 0.0 met before the first
   positive knot among the first a + k. */
KV_API int em0928_(const int *a, const int *k, const double *knots);
/* Clamps a normalised curve of n poles and order k in place: each of the first k knots that is
   not 0.0 is answered by an insertion of 0.0 and the first knot and pole are dropped; then each
   of the last k knots that is not 1.0 by an insertion of 1.0, the last knot and pole dropped.
   Returns 0. Work space from the storage manager, freed before returning. */
KV_API int em0929_(const int *n, const int *k, double *knots, double *poles);
/* The split of a curve (order k, n poles) at t: span = the number of knots below t (beyond
   1e-10), the first part's pole count; count = the second part's, k + n - (knots within 1e-10
   of t) - span. */
KV_API void em0925_a(int k, int n, const double *knots, double t, int *span, int *count);
/* Splits the curve at t into a first part of n1 poles (knots: those below t, then t k times)
   and a second of n2 poles (knots: t k times, then those above t), n1 and n2 as em0925_a gives
   them; with normalise set each part's knots are normalised to [0, 1] and the part clamped
   (em0929_). Returns 0; -1 when n1 and n2 do not fit the curve or the order exceeds 25 (nothing
   written). Clamping never fails, so it never gives -1. */
KV_API int em0925_c(int k, int n, const double *knots, const double *poles, double t, int n1,
                    double *knots1, double *poles1, int n2, double *knots2, double *poles2,
                    int normalise);
/* The (u, v) of the record (u, v, x, y, z) nearest to the point (the first of equal ones;
   nothing when none is nearer than 1e19). */
KV_API void em0154(const double point[3], int n, const double *records, double uv[2]);
/* The t of the record (t, x, y, z) nearest to the point, refined toward the neighbour on the
   point's side by the point's projection on the chord. Nothing when n < 1. */
KV_API void em0156(const double point[3], int n, const double *records, double *t);
/* The 2D line a x + b y + c = 0 through p and q. */
KV_API void em0200_(const double p[2], const double q[2], double *a, double *b, double *c);
/* Degree elevation by one of the curve of order k with the knots T (M values, the i-th of the nb
   distinct knots occurring multiplicities[i] times) and M - k poles: the knots each one more
   time (nb + M knots) and nb + M - k - 1 poles of degree k. Nothing is written for counts
   outside the contract. */
KV_API void em0916_(const double *knots, const int *multiplicities, const int *nb,
                    const double *poles, const int *k, double *knots_out, double *poles_out);

KV_END_DECLS

#endif
