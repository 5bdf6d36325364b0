/*
 * Library-internal side of the numbered routines' base helpers: the tolerance index, the
 * constants the routines share, a double-to-INTEGER conversion that saturates, the rounding
 * bound of a cubic's discriminant and the residual test that decides a double root within it,
 * the rounding test of a polynomial's roots and multiple roots (within_rounding) that the cubic
 * and quartic solvers decide by, the pair of close roots as the polynomial holds it, the
 * transpose of a square matrix, and a turned frame of the plane.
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

/* |c[0] + c[1] x + ... + c[n] x^n| by Horner's scheme with the rounding error of every step
   carried along exactly and added at the end (compensated Horner): as accurate as a plain
   evaluation in twice the working precision, so that it still tells residuals apart where they
   lie far below the rounding of a plain evaluation (at a double or close pair of roots). */
double polynomial_residual(const double *c, int n, double x);
/* c[0] + c[1] x + ... + c[n] x^n with its sign, by the same compensated evaluation. */
double polynomial_value(const double *c, int n, double x);

/* Whether the two values twice, taken for a double root of the polynomial c of the given degree
   (ascending coefficients), fit it no worse than the two close roots of pair they would stand
   for: the larger |p| at twice at most the larger |p| at pair, by polynomial_residual. True when
   a residual is not finite. */
bool double_root_fits(const double *c, int degree, const double twice[2], const double pair[2]);

/* Of two sets of three real roots of the cubic c, merged with a double root where apart has a
   close pair: double_root_fits for the two entries of merged nearest each other and the two
   roots of apart nearest them. A discriminant within its rounding of 0 stands for a double root
   or for two close roots; the residuals tell which the cubic holds. */
bool merged_pair_fits(const double c[4], const double merged[3], const double apart[3]);

/* p, p' and p'' / 2 of the polynomial c of degree n (at most 4) at x by Horner's scheme, and the
   size of p's terms, sum |c_i| |x|^i, on which the rounding of all three depends (a plain
   evaluation is off by at most 2n units of eps of it). */
struct Local {
    double p, d1, half_d2, size;
};
Local local_at(const double *c, int n, double x);

/* Newton's steps on the polynomial c of degree n (at most 4) from x, by plain evaluations, each
   kept only where it lowers |p| and moves by less than limit; at most four. The last evaluation
   (at the value returned) into last, where given. */
double newton_polish(const double *c, int n, double x, double limit, Local *last = nullptr);

/* The rounding test of the roots of a polynomial given by its coefficients: the Taylor
   coefficient p^(j)(x) / j! lies within kRoundingUnits units of eps of the size of its terms,
   sum_i C(i, j) |c_i| |x|^(i - j). With j = 0 it is the residual test of a root: p(x) is what
   rounding the coefficients by that much can make of 0. p and its first m - 1 derivatives
   within it at x make x an m-fold root to the rounding of the coefficients: rounding them can
   bring m roots together there. 64 units: the coefficients of the callers' polynomials come out
   of a few dozen operations on their data, each with its rounding. */
constexpr double kRoundingUnits = 64.0;

/* The test for p^(j) / j! of the polynomial c of degree n (at most 4, ascending coefficients) at
   x: by a plain evaluation where its rounding cannot change the answer, else a compensated
   one. */
bool within_rounding(const double *c, int n, double x, int j);

/* What the polynomial as given holds near a pair of its roots, as the quadratic model of it at
   the pair's centre tells: two real roots apart, a double root (two real roots closer than the
   rounding of the evaluation resolves, or a complex pair within the rounding of the
   coefficients of one), or a complex pair; undecided where the model has no curvature (a triple
   root or worse). */
enum class PairKind { kUndecided, kComplex, kTwice, kApart };
struct PairRoots {
    PairKind kind;
    double x[2]; /* the two roots, ascending (twice the same for kTwice) */
};

/* The pair of roots of the polynomial c of the given degree (2 to 4, ascending coefficients)
   whose centre lies near centre, no other root lying within 8 reach of it: the centre is moved
   by Newton steps on p' (each at most reach) toward the point between the two where p' = 0
   while that lies farther than a quarter of reach; p's Taylor form there, at the extremum of its
   quadratic part, decides the kind (a complex pair within the rounding test of a double root is
   that double root), and two roots apart are taken from that quadratic and made roots of the
   whole form by steps on it. p there is evaluated plainly where that rounding cannot change the
   answer and compensated (polynomial_value) elsewhere, so two roots the coefficients hold apart
   are found apart however close. */
PairRoots polish_pair(const double *c, int degree, double centre, double reach);

/* Of three real roots x of the cubic c, the two nearest each other, where their half distance is
   at most an eighth of their centre's distance from the third root: polish_pair's kind for them,
   and with kApart those two entries of x replaced by its roots (in their order); a pair more
   than a 64th of that distance apart is two roots beyond doubt, each polished by Newton's steps
   from where it is. kUndecided where the two are not that close, or all three are one. With
   apart, x holds three roots a formula found apart (its discriminant beyond its rounding):
   kApart, and the pair is left as it is where both have a plain residual within 2 units of eps
   of the size of the terms (then within 8 units over |p'| of the cubic's own roots). */
PairKind polish_close_pair(const double c[4], double x[3], bool apart = false);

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
