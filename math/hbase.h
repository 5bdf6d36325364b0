/*
 * Library-internal side of the numbered routines' base helpers: the tolerance index, the
 * constants the routines share, a double-to-INTEGER conversion that saturates, the rounding
 * bound of a cubic's discriminant, the transpose of a square matrix, and a turned frame of the
 * plane.
 */
#ifndef MATH_HBASE_H
#define MATH_HBASE_H

#include <cmath>
#include <cstring>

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

/* How far rounding can move the discriminant R^2 + P^3 of the monic cubic x^3 + a x^2 + b x + c,
   P = (b - a^2/3)/3 and R = -(27c + (2a^2 - 9b) a)/54 as Cardano's method forms them: the
   rounding of the coefficients (a, b and c carry it from the cubic's own coefficients and from
   the division that made them monic) and of the arithmetic, carried through R^2 and P^3. A
   discriminant within it cannot be told from 0 (a double or triple root), whatever the size of
   the coefficients. */
double cubic_discriminant_rounding(double a, double b, double c);

/* Absolute difference within a tolerance, inclusive (the test of h806_). */
inline bool within(double a, double b, double tol) { return std::fabs(a - b) <= std::fabs(tol); }

/* t = the transpose of the row-major N x N matrix m, built in a temporary: t may be m. */
template <int N>
void transpose(const double *m, double *t)
{
    double r[N * N];
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            r[N * j + i] = m[N * i + j];
    std::memcpy(t, r, sizeof r);
}

/* A frame of the plane: origin (cx, cy), X axis at the angle whose cosine and sine are cs and
   sn. A point's frame coordinates are its offset from the origin turned back by that angle. */
struct PlaneFrame {
    double cx, cy, cs, sn;

    /* The frame coordinates q of the point p (x and y only); q may be p. */
    void to_frame(const double *p, double *q) const
    {
        const double dx = p[0] - cx, dy = p[1] - cy;
        q[0] = dx * cs + dy * sn;
        q[1] = dy * cs - dx * sn;
    }
    /* The point p of the frame coordinates q (x and y only); p may be q. */
    void from_frame(const double *q, double *p) const
    {
        const double x = q[0], y = q[1];
        p[0] = cx + (x * cs - y * sn);
        p[1] = cy + (x * sn + y * cs);
    }
};

} // namespace kvm

#endif
