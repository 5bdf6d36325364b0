/*
 * Library-internal side of the error register: the comparisons with an absolute and a relative
 * tolerance that the basis and knot modules share, and the register's error numbers.
 */
#ifndef MATH_MERROR_H
#define MATH_MERROR_H

#include <kvmath/merror.h>

namespace kvm {

/* Error numbers of the register (level 4 each). */
constexpr int kMerrBadBandSize = 280;
constexpr int kMerrNoBandStorage = 950;
constexpr int kMerrEmptyKnots = 951;
constexpr int kMerrOutsideKnots = 2900;
constexpr int kMerrSmallPivot = 7235;
constexpr int kMerrLevel = 4;

/* The tolerances the basis and knot modules compare with. */
constexpr double kMxAbs = 1e-10;
constexpr double kMxRel = 1e-15;

/* abs(x - y) <= abs, or abs(x - y) <= max(abs(x), abs(y)) rel. */
bool mx_eq_y(double x, double y, double abs, double rel);
/* x < y, and abs(x - y) beyond both tolerances. */
bool mx_lt_y(double x, double y, double abs, double rel);
/* x > y, and abs(x - y) beyond both tolerances. */
bool mx_gt_y(double x, double y, double abs, double rel);
/* lo <= x <= hi, or x equal to lo or to hi (mx_eq_y). */
bool mx_in_closed_interval(double x, double lo, double hi, double abs, double rel);

} // namespace kvm

#endif
