/*
 * Library-internal side of the numbered routines' base helpers: the tolerance index, the
 * constants the routines share, and a double-to-INTEGER conversion that saturates.
 */
#ifndef MATH_HBASE_H
#define MATH_HBASE_H

#include <cmath>

#include <kvmath/hbase.h>

namespace kvm {

/* The literal constants of the numbered routines (never derived from M_PI). */
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kThreeHalfPi = 4.71238898038469;
constexpr double kSinSixty = 0.8660254037844386;

/* abs(TOL(k+1)) for a 0-based tolerance index; see the public header for an index outside
   0..7. */
double tolerance_at(int k);

/* trunc(v) as an INTEGER: saturates at the INTEGER range, 0 for a NaN. */
int saturating_int(double v);

/* Absolute difference within a tolerance, inclusive (the test of h806_). */
inline bool within(double a, double b, double tol) { return std::fabs(a - b) <= std::fabs(tol); }

} // namespace kvm

#endif
