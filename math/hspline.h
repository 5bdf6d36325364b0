/*
 * Library-internal side of the B-spline segment routines: the work-area sizes that bound the
 * degrees, and the de Casteljau and de Boor triangles shared by the evaluation and the B-curve
 * operations.
 */
#ifndef MATH_HSPLINE_H
#define MATH_HSPLINE_H

#include <kvmath/hspline.h>

namespace kvm {

/* Poles of the general de Casteljau work area (degree 25), of the subdivision work area of
   em0911_ (degree 23), and of de Boor's (degree 24); the highest order of a single basis
   function. */
constexpr int kCasteljauPoles = 26;
constexpr int kSplitPoles = 24;
constexpr int kDeBoorPoles = 25;
constexpr int kBasisMaxOrder = 25;

/* Whether a degree fits a work area of the given poles; at checking level 1 a degree that does
   not is an internal error naming the routine. */
bool degree_fits(int degree, int poles, const char *routine);

/* De Casteljau subdivision of the k + 1 poles (4 doubles each) at u: left = the first point of
   each level, right = the last point of each level from the split point back to the last pole
   (each k + 1 poles; either may be null). k <= 25; outputs may alias the input. */
void casteljau_split(int k, const double *poles, double u, double *left, double *right);

/* The same from the b end: the triangle runs over the reversed poles at 1 - u (v given), so
   that the points near b are formed first; left and right as casteljau_split. */
void casteljau_split_from_b(int k, const double *poles, double v, double *left, double *right);

/* De Boor's subdivision of the non-uniform segment (k + 1 poles, knots[1..2k]) at t: left = the
   first point of each level, right = the last point of each level from the split point back to
   the last pole (k + 1 poles each; either may be null). k <= 24; outputs may alias the input. */
void deboor_split(int k, const double *knots, const double *poles, double t, double *left,
                  double *right);

} // namespace kvm

#endif
