/*
 * Base helpers of the numbered geometry routines: tolerance comparisons against the tolerance
 * table of acom_, interval classification with snapping, angle reduction by whole periods, arcs
 * of a circle, roots of quadratics and cubics, Cramer's rule, complex products and roots, frames,
 * rotation matrices, distances and the distinct values of an array.
 *
 * How it works.
 *  - Tolerance index k (0-based) reads abs(TOL(k+1)) at each call; nothing is cached, so a
 *    change of the table is seen at once. An index outside 0..7 is an internal error at checking
 *    level 1; at level 0 it reads the double at that byte position of acom_ (the neighbouring
 *    members of the block), and gives 0 when that position lies outside the block.
 *  - Whole-period search (h006_): with p the period, tl = (lo - x)/p and th = (hi - x)/p, a point
 *    below the interval takes n = trunc(th) periods, one above it n = -trunc(-tl); n is accepted
 *    when it reaches the other bound too (within TOL(1)). The truncations saturate at the
 *    INTEGER range, so a huge ratio or a NaN never converts out of range.
 *  - Arcs: h010_ overlaps two arcs as plain intervals (each end tested inside the other arc with
 *    snapping), then reduces the result into [0, 2 pi); h009_ adds the wrap-around by running
 *    h010_ again with the arc that ends first moved up by one turn, which finds the second piece
 *    of two arcs that meet at both ends.
 *  - Quadratic (h014_): coefficients are scaled by their Euclidean norm, then the discriminant
 *    decides between two real roots and a complex pair. Cubic (h016_): normalised, made monic,
 *    a zero constant term splits off the root 0; otherwise the depressed cubic t^3 + p t + q
 *    with discriminant D = -4p^3 - 27q^2, near 0 on a scale set by the magnitudes of p and q (or
 *    by the size of the roots where p and q are not small) or within the rounding of the
 *    coefficients. Near 0, a D below 0 counts as 0, which keeps a double root at any size of the
 *    coefficients; a D above 0 counts as 0 only where the cubic as given holds a double root there
 *    (polish_close_pair) or, where that cannot tell, where the double root fits the cubic no worse
 *    than the two close roots it would replace; and two close real roots, however found, are
 *    polished on the cubic as given, so that roots the coefficients hold apart stay apart and
 *    as accurate as the coefficients allow.
 *    D >= 0 takes the three real roots from one complex cube root rotated by the cube roots of
 *    unity; D < 0 takes Cardano's real cube roots, with the smaller one recomputed from
 *    u v = -3p to avoid cancellation. The literal 0.8660254037844386 stands for sin 60 degrees.
 *  - A pair of close roots (polish_pair): Newton's steps on p' find the point m between the two
 *    where p' = 0; the quadratic model p + p' e + p'' e^2 / 2 there, by compensated evaluations,
 *    tells two real roots (its own, then Newton's steps on p, each kept where it lowers |p|),
 *    a double root (real roots closer than the rounding of that evaluation, or a complex pair
 *    within the coefficients' rounding of one) or a complex pair.
 *  - h018_ takes the argument of z in [0, 2 pi), so the principal n-th root has its argument in
 *    [0, 2 pi / n).
 *
 * No state; no routine reports errors except the index assertion and get_unique_reals' size
 * check. Every result is computed into locals before it is written, so outputs may alias inputs.
 */
#include "math/hbase.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <kvmath/acom.h>
#include <kvmath/vec.h>
#include <torvo/f2c.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"
#include "math/vecops.h"

namespace kvm {

double tolerance_at(int k)
{
    KV_ASSERT(k >= 0 && k < 8);
    if (k >= 0 && k < 8)
        return std::fabs(acom_.TOL[k]);
    const long position = long(offsetof(ACOM_block_t, TOL)) + 8L * long(k);
    if (position < 0 || position + 8 > long(sizeof acom_))
        return 0.0;
    double value;
    std::memcpy(&value, reinterpret_cast<const unsigned char *>(&acom_) + position, sizeof value);
    return std::fabs(value);
}

double cubic_discriminant_rounding(double a, double b, double c)
{
    /* A few units of rounding in every term of P and R: one from the coefficient itself, one from
       the division that made it monic, and the operations that combine the terms. */
    constexpr double kUnits = 8.0 * DBL_EPSILON;
    const double P = (b - a * a / 3.0) / 3.0;
    const double R = -(27.0 * c + (2.0 * a * a - 9.0 * b) * a) / 54.0;
    const double dP = kUnits * (std::fabs(b) + a * a / 3.0) / 3.0;
    const double dR = kUnits * (27.0 * std::fabs(c) + (2.0 * a * a + 9.0 * std::fabs(b)) * std::fabs(a)) / 54.0;
    const double r = std::fabs(R), p = std::fabs(P);
    /* R and P within dR and dP of their exact values move R^2 by at most (r + dR)^2 - r^2 and P^3
       by at most (p + dP)^3 - p^3; the sum itself adds its own rounding. */
    const double r_moved = r + dR, p_moved = p + dP;
    return (r_moved * r_moved - r * r) + (p_moved * p_moved * p_moved - p * p * p) +
           kUnits * (r * r + p * p * p);
}

double polynomial_value(const double *c, int n, double x)
{
    double s = c[n], carried = 0.0;
    for (int i = n - 1; i >= 0; --i) {
        /* s x = product + product_error and product + c[i] = sum + sum_error, both exactly. */
        const double product = s * x;
        const double product_error = std::fma(s, x, -product);
        const double sum = product + c[i];
        const double back = sum - product;
        const double sum_error = (product - (sum - back)) + (c[i] - back);
        s = sum;
        carried = carried * x + (product_error + sum_error);
    }
    return s + carried;
}

double polynomial_residual(const double *c, int n, double x)
{
    return std::fabs(polynomial_value(c, n, x));
}

bool double_root_fits(const double *c, int degree, const double twice[2], const double pair[2])
{
    double merged = 0.0, apart = 0.0;
    for (int k = 0; k < 2; ++k) {
        const double m = polynomial_residual(c, degree, twice[k]);
        const double a = polynomial_residual(c, degree, pair[k]);
        if (!std::isfinite(m) || !std::isfinite(a))
            return true;
        merged = std::max(merged, m);
        apart = std::max(apart, a);
    }
    return merged <= apart;
}

bool merged_pair_fits(const double c[4], const double merged[3], const double apart[3])
{
    /* The double root: the two entries of merged nearest each other. */
    int i = 0, j = 1;
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            if (std::fabs(merged[a] - merged[b]) < std::fabs(merged[i] - merged[j]))
                i = a, j = b;
    /* The pair it stands for: the two roots of apart nearest it. */
    int far = 0;
    for (int a = 1; a < 3; ++a)
        if (std::fabs(apart[a] - merged[i]) > std::fabs(apart[far] - merged[i]))
            far = a;
    const double twice[2] = {merged[i], merged[j]};
    const double pair[2] = {apart[far == 0 ? 1 : 0], apart[far == 2 ? 1 : 2]};
    return double_root_fits(c, 3, twice, pair);
}

Local local_at(const double *c, int n, double x)
{
    const double ax = std::fabs(x);
    double p = c[n], d1 = 0.0, h2 = 0.0, size = std::fabs(c[n]);
    for (int i = n - 1; i >= 0; --i) {
        h2 = h2 * x + d1;
        d1 = d1 * x + p;
        p = p * x + c[i];
        size = size * ax + std::fabs(c[i]);
    }
    return {p, d1, h2, size};
}

double newton_polish(const double *c, int n, double x, double limit, Local *last)
{
    Local at = local_at(c, n, x);
    for (int step = 0; step < 4 && at.p != 0.0; ++step) {
        if (!(std::fabs(at.p) < limit * std::fabs(at.d1)))
            break;
        const double next = x - at.p / at.d1;
        const Local there = local_at(c, n, next);
        if (!(std::fabs(there.p) < std::fabs(at.p)))
            break;
        const bool converged = std::fabs(next - x) <= DBL_EPSILON * std::fabs(next);
        x = next;
        at = there;
        if (converged)
            break;
    }
    if (last != nullptr)
        *last = at;
    return x;
}

namespace {

/* The coefficients of p^(j) / j! (binomial C(i, j) times c_i), n - j + 1 of them (n at most 4). */
void taylor_coefficients(const double *c, int n, int j, double *t)
{
    static constexpr double kBinomial[5][5] = {
        {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 2, 1, 0, 0}, {1, 3, 3, 1, 0}, {1, 4, 6, 4, 1}};
    for (int i = j; i <= n; ++i)
        t[i - j] = kBinomial[i][j] * c[i];
}

} // namespace

bool within_rounding(const double *c, int n, double x, int j)
{
    double t[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    taylor_coefficients(c, n, j, t);
    const int m = n - j;
    double value = t[m], size = std::fabs(t[m]);
    const double ax = std::fabs(x);
    for (int i = m - 1; i >= 0; --i) {
        value = value * x + t[i];
        size = size * ax + std::fabs(t[i]);
    }
    const double bound = kRoundingUnits * DBL_EPSILON * size;
    /* Horner's rounding (2m units of eps of the size, one more for the binomials): where the
       plain value lies within it of the bound, the compensated one decides. */
    const double error = (2.0 * m + 2.0) * DBL_EPSILON * size;
    if (std::fabs(value) + error <= bound)
        return true;
    if (!(std::fabs(value) - error <= bound))
        return false;
    return std::fabs(polynomial_value(t, m, x)) <= bound;
}

PairRoots polish_pair(const double *c, int degree, double centre, double reach)
{
    PairRoots out{PairKind::kUndecided, {centre, centre}};
    /* Between two close roots p' has one root, where p has its extremum. The polynomial about a
       point m is its Taylor form p + d1 e + q e^2 + t3 e^3 + t4 e^4 (t3 = p'''(m) / 6, t4 =
       c4), whose quadratic part has its extremum at e0 = -d1 / 2q. m moves there by Newton's
       steps on p' only while e0 is farther than a quarter of reach: nearer, the whole form
       about m serves as well, and plain evaluations of d1 and q are enough (an error of the
       place changes p there by its square times q only). */
    double m = centre;
    Local at = local_at(c, degree, m);
    for (int step = 0; step < 4; ++step) {
        if (at.half_d2 == 0.0 || !(std::fabs(at.d1) <= reach * 2.0 * std::fabs(at.half_d2)))
            break;
        const double move = -at.d1 / (2.0 * at.half_d2);
        if (std::fabs(move) <= reach / 4.0)
            break;
        m += move;
        at = local_at(c, degree, m);
    }
    double p = at.p;
    const double d1 = at.d1, q = at.half_d2, size = at.size;
    if (!(q != 0.0) || !std::isfinite(p) || !std::isfinite(size) ||
        !(std::fabs(d1) <= reach * 2.0 * std::fabs(q)))
        return out;
    const double t3 = degree == 4 ? c[3] + 4.0 * c[4] * m : degree == 3 ? c[3] : 0.0;
    const double t4 = degree == 4 ? c[4] : 0.0;
    const double e0 = -d1 / (2.0 * q);
    /* The value of the form at e0, v, decides; the roots lie about e0 +- sqrt(-v / q). Where v
       is not well beyond the rounding of a plain evaluation of p (2 degree units of eps of the
       size), the compensated value of p gives it. */
    auto form_at_e0 = [&] { return p + e0 * (d1 + e0 * (q + e0 * (t3 + e0 * t4))); };
    const double plain = 2.0 * degree * DBL_EPSILON * size;
    double v = form_at_e0();
    bool compensated = false;
    if (!(std::fabs(v) > 4.0 * plain)) {
        p = polynomial_value(c, degree, m);
        v = form_at_e0();
        compensated = true;
    }
    const double middle = m + e0;
    out.x[0] = out.x[1] = middle;
    /* A complex pair within the rounding of the coefficients of a double root is that double
       root, never lost. Two real roots are the coefficients' own, however close: they are merged
       only where the rounding of the evaluation, or of the extremum's place, is all that sets
       them apart. */
    if (v != 0.0 && (v > 0.0) == (q > 0.0)) {
        out.kind = std::fabs(v) <= kRoundingUnits * DBL_EPSILON * size ? PairKind::kTwice
                                                                        : PairKind::kComplex;
        return out;
    }
    /* The two roots lie within twice reach of the centre, or the model is not theirs. */
    if (!(std::fabs(v) <= 4.0 * reach * reach * std::fabs(q)))
        return out;
    const double half2 = -v / q;
    const double evaluation =
        compensated ? 64.0 * DBL_EPSILON * DBL_EPSILON * size + 4.0 * DBL_EPSILON * std::fabs(p)
                    : plain;
    const double place = 4.0 * DBL_EPSILON * std::fmax(std::fabs(middle), std::fabs(m));
    /* half > sqrt(evaluation / |q|) and half > place, squared. */
    if (!(std::fabs(v) > evaluation) || !(half2 > place * place)) {
        out.kind = PairKind::kTwice;
        return out;
    }
    const double half = std::sqrt(half2);
    /* The two roots: steps on the form about m, both roots together, from the quadratic's roots
       moved by the first order of the cubic term (-T h^2 / 2q, T the third Taylor coefficient at
       e0), each by the form's value over its slope at that start (which the steps change by a
       part in 64 at most). The form's large terms have cancelled in p and d1 already, so a step
       costs a few operations and is as accurate as p there is; each shrinks the error by the
       relative change of the slope, and they end when a step is below a unit of the root. */
    const double shift = -(t3 + 4.0 * t4 * e0) * half2 / (2.0 * q);
    double e[2] = {e0 + shift - half, e0 + shift + half}, inverse[2];
    auto form = [&](double y) { return (((t4 * y + t3) * y + q) * y + d1) * y + p; };
    auto slope = [&](double y) { return ((4.0 * t4 * y + 3.0 * t3) * y + 2.0 * q) * y + d1; };
    for (int k = 0; k < 2; ++k) {
        const double s = slope(e[k]);
        inverse[k] = std::fabs(s) > 0.5 * half * std::fabs(q) ? 1.0 / s : 0.0;
    }
    for (int step = 0; step < 4; ++step) {
        bool moved = false;
        for (int k = 0; k < 2; ++k) {
            const double move = form(e[k]) * inverse[k];
            const double unit = DBL_EPSILON * std::fabs(m + e[k]);
            if (std::fabs(move) < half / 4.0 && std::fabs(move) > unit) {
                e[k] -= move;
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    const double x[2] = {m + e[0], m + e[1]};
    out.kind = PairKind::kApart;
    out.x[0] = std::fmin(x[0], x[1]);
    out.x[1] = std::fmax(x[0], x[1]);
    return out;
}

PairKind polish_close_pair(const double c[4], double x[3], bool apart)
{
    /* The two nearest each other (selections, not branches: which pair it is is data). */
    const double d01 = std::fabs(x[0] - x[1]), d02 = std::fabs(x[0] - x[2]);
    const double d12 = std::fabs(x[1] - x[2]);
    const bool first = d02 < d01;
    const double nearest = first ? d02 : d01;
    const bool second = d12 < nearest;
    const int i = second ? 1 : 0, j = second || first ? 2 : 1;
    const int k = 3 - i - j;
    const double centre = (x[i] + x[j]) / 2.0, half = std::fabs(x[i] - x[j]) / 2.0;
    const double distance = std::fabs(x[k] - centre);
    if (!(half <= distance / 8.0) || distance == 0.0)
        return PairKind::kUndecided;
    /* Three roots the formula found apart need only be accurate: where both of the pair have a
       plain residual within 2 units of eps of the size of the terms, they lie within 8 units of
       it over |p'| of the cubic's own roots (the plain evaluation adds 6) and are kept. */
    if (apart) {
        const Local at_i = local_at(c, 3, x[i]), at_j = local_at(c, 3, x[j]);
        if (std::fabs(at_i.p) <= 2.0 * DBL_EPSILON * at_i.size &&
            std::fabs(at_j.p) <= 2.0 * DBL_EPSILON * at_j.size)
            return PairKind::kApart;
    }
    /* A pair farther apart than a 64th of that distance is two real roots beyond doubt; the
       formula's roots are polished as they are. */
    if (half > distance / 64.0) {
        x[i] = newton_polish(c, 3, x[i], half);
        x[j] = newton_polish(c, 3, x[j], half);
        return PairKind::kApart;
    }
    const PairRoots pair = polish_pair(c, 3, centre, distance / 8.0);
    if (pair.kind == PairKind::kApart) {
        const bool ascending = x[i] <= x[j];
        x[i] = ascending ? pair.x[0] : pair.x[1];
        x[j] = ascending ? pair.x[1] : pair.x[0];
    }
    return pair.kind;
}

int saturating_int(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return int(v);
}

} // namespace kvm

namespace {

using kvm::within;

double number_tolerance() { return kvm::tolerance_at(0); }

/* n - 1 without leaving the INTEGER range. */
int decrement(int n) { return n > INT_MIN ? n - 1 : n; }

/* h804_ with an explicit (non-negative) tolerance. */
int classify(double *x, double lo, double hi, double tol)
{
    double v = *x;
    if (std::fabs(v - lo) <= tol) {
        *x = lo;
        return 2;
    }
    if (v <= lo)
        return 1;
    if (std::fabs(v - hi) <= tol) {
        *x = hi;
        return 4;
    }
    return v > hi ? 5 : 3;
}

bool closed_class(int cls) { return cls >= 2 && cls <= 4; }

/* Euclidean norm of n values, scaled by the largest so that no square overflows. */
double norm(const double *c, int n)
{
    double big = 0.0;
    for (int i = 0; i < n; ++i)
        big = std::fmax(big, std::fabs(c[i]));
    if (!(big > 0.0) || !std::isfinite(big))
        return big;
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        double v = c[i] / big;
        s += v * v;
    }
    return big * std::sqrt(s);
}

/* How many times v can be multiplied by 10 without exceeding 10, at most 100. */
int decades_below_ten(double v)
{
    int k = 0;
    while (k < 100 && v * 10.0 <= 10.0) {
        v *= 10.0;
        ++k;
    }
    return k;
}

void copy2(const double *a, double *out)
{
    double x = a[0], y = a[1];
    out[0] = x, out[1] = y;
}

} // namespace

extern "C" {

/* ---- comparisons ----------------------------------------------------------------------------- */

KV_API void h805_(const double *a, const double *b, const int *k, int *eq)
{
    double tol = kvm::tolerance_at(*k);
    *eq = std::fabs(*a - *b) <= tol ? 1 : 0;
}

KV_API void h806_(const double *a, const double *b, const double *tol, int *eq)
{
    *eq = within(*a, *b, *tol) ? 1 : 0;
}

KV_API void h804_(double *x, const double interval[2], const int *k, int *cls)
{
    double lo = interval[0], hi = interval[1];
    *cls = classify(x, lo, hi, kvm::tolerance_at(*k));
}

KV_API void h809_(double *x, const double interval[2], const int *k, int *inside)
{
    double lo = interval[0], hi = interval[1], tol = kvm::tolerance_at(*k), v = *x;
    if (lo <= v && v <= hi) {
        *inside = 1;
    } else if (std::fabs(v - lo) <= tol) {
        *x = lo;
        *inside = 1;
    } else if (std::fabs(v - hi) <= tol) {
        *x = hi;
        *inside = 1;
    } else {
        *inside = 0;
    }
}

KV_API int eqz_(const double *a, const double *b, const int *kind)
{
    double tol;
    switch (*kind) {
    case 0: tol = EQ_ask_number_tolerance(); break;
    case 1: tol = EQ_ask_length_tolerance(); break;
    case 2: tol = EQ_ask_length_squared_tolerance(); break;
    default: {
        double t = EQ_ask_number_tolerance();
        tol = t * t;
        break;
    }
    }
    return std::fabs(*a - *b) <= tol ? 1 : 0;
}

KV_API void h000_(double *x)
{
    double t = EQ_ask_number_tolerance();
    if (std::fabs(*x) <= t)
        *x = *x >= 0 ? t : -t;
}

/* ---- periods and arcs ------------------------------------------------------------------------ */

KV_API void h002_(double *angle, const double *period)
{
    double a = *angle, p = *period, tol = number_tolerance();
    if (p < 0)
        return;
    if (within(a, p, tol)) {
        *angle = 0.0;
        return;
    }
    if (within(p, 0.0, tol))
        return;
    if (a > 0) {
        double r = F2C_dmod(&a, &p);
        *angle = within(r, 0.0, tol) ? 0.0 : r;
        return;
    }
    double m = std::fabs(a);
    double r = F2C_dmod(&m, &p);
    if (within(r, 0.0, tol)) {
        *angle = 0.0;
        return;
    }
    double v = p - r;
    *angle = within(v, 0.0, tol) ? 0.0 : v;
}

KV_API void h006_(const double *x, const double *a, const double *b, const int *flag,
                  const double *step, int *found, int *n)
{
    double xv = *x, av = *a, bv = *b;
    double lo = av < bv ? av : bv, hi = av < bv ? bv : av;
    *found = 0;
    double copy = xv;
    if (closed_class(classify(&copy, lo, hi, number_tolerance()))) {
        *found = 1;
        *n = 0;
        return;
    }
    double p = *flag == 1 ? *step : hi - lo;
    double tl = (lo - xv) / p, th = (hi - xv) / p;
    double tol = number_tolerance();
    if (th > 0) {
        int m = kvm::saturating_int(th);
        *n = m;
        *found = within(m, tl, tol) || m > tl ? 1 : 0;
    } else if (tl < 0) {
        int m = -kvm::saturating_int(-tl);
        *n = m;
        *found = within(m, th, tol) || m < th ? 1 : 0;
    } else {
        *found = 0;
        *n = 0;
    }
}

KV_API void h0005_(const double *x, const double *a, const double *step, double *y, int *n)
{
    double xv = *x, s = *step, b = *a + s;
    int one = 1, found = 0, nv = 0;
    h006_(&xv, a, &b, &one, &s, &found, &nv);
    *n = nv;
    *y = xv + nv * s;
}

KV_API void h0062_(const double *x, const int *flag, const double *period, double *y, int *n)
{
    double xv = *x, p = *period, yv = xv;
    int nv = 0;
    if (*flag == 1) {
        double zero = 0.0;
        int one = 1, found = 0;
        h006_(&xv, &zero, &p, &one, &p, &found, &nv);
        if (found) {
            yv = xv + nv * p;
            if (within(yv, p, number_tolerance())) {
                yv = 0.0;
                nv = decrement(nv);
            }
        }
    }
    *y = yv;
    *n = nv;
}

KV_API void h0063_(const double *x, const double *a, const double *b, const int *flag,
                   const double *step, int *found, int *n, double *y)
{
    double xv = *x, av = *a, bv = *b, s = *step, yv = xv;
    int f = 0, nv = 0;
    if (*flag == 1) {
        int one = 1;
        h006_(&xv, &av, &bv, &one, &s, &f, &nv);
        yv = xv + nv * s;
        double tol = number_tolerance();
        if (within(yv, bv, tol) && within(s, bv - av, tol)) {
            yv = av;
            nv = decrement(nv);
        }
    }
    *found = f;
    *n = nv;
    *y = yv;
}

KV_API void h0065_(const double *a, const double *b, const double *period, double *d)
{
    double av = *a, bv = *b, p = *period, hi = av + p;
    int one = 1, found = 0, nv = 0;
    h006_(&bv, &av, &hi, &one, &p, &found, &nv);
    double dv = bv + nv * p - av;
    if (within(dv, p, number_tolerance()))
        dv = 0.0;
    *d = dv;
}

KV_API void h010_(double arc1[2], double arc2[2], int *status, double arc[2])
{
    const int k = 0;
    int inside = 0;
    double out[2] = {arc2[0], arc2[1]};
    h809_(&arc1[0], arc2, &k, &inside);
    if (inside) {
        out[0] = arc1[0];
        h809_(&arc1[1], arc2, &k, &inside);
        out[1] = inside ? arc1[1] : arc2[1];
    } else {
        h809_(&arc1[1], arc2, &k, &inside);
        if (inside) {
            out[0] = arc2[0];
            out[1] = arc1[1];
        } else {
            h809_(&arc2[0], arc1, &k, &inside);
            if (!inside) {
                *status = 1;
                copy2(out, arc);
                return;
            }
            out[0] = arc2[0];
            out[1] = arc2[1];
        }
    }
    double turn = kvm::kTwoPi;
    h002_(&out[0], &turn);
    h002_(&out[1], &turn);
    if (within(out[0], out[1], number_tolerance())) {
        *status = 1;
    } else {
        *status = 2;
        if (out[1] < out[0])
            out[1] += kvm::kTwoPi;
    }
    copy2(out, arc);
}

KV_API void h009_(double arc1[2], double arc2[2], int *count, double arcs[4])
{
    double tol = number_tolerance();
    if (within(arc1[1] - arc1[0], kvm::kTwoPi, tol)) {
        *count = 2;
        copy2(arc2, arcs);
        return;
    }
    if (within(arc2[1] - arc2[0], kvm::kTwoPi, tol)) {
        *count = 2;
        copy2(arc1, arcs);
        return;
    }
    double first[2];
    int n = 1;
    h010_(arc1, arc2, &n, first);
    copy2(first, arcs);

    double shifted[2], second[2];
    int status = 1;
    if (arc1[1] <= arc2[1]) {
        shifted[0] = arc1[0] + kvm::kTwoPi;
        shifted[1] = arc1[1] + kvm::kTwoPi;
        h010_(shifted, arc2, &status, second);
    } else {
        shifted[0] = arc2[0] + kvm::kTwoPi;
        shifted[1] = arc2[1] + kvm::kTwoPi;
        h010_(arc1, shifted, &status, second);
    }
    if (status == 2) {
        if (n == 2) {
            copy2(second, arcs + 2);
            n = 3;
        } else {
            copy2(second, arcs);
            n = 2;
        }
    }
    *count = n;
}

KV_API void h012_(double *a, double *b, const double *x, int *which)
{
    const double start[2] = {*a, *b}, end[2] = {*b, *a};
    double xv = *x, tol = number_tolerance();
    for (int pass = 0; pass < 2; ++pass) {
        double s = start[pass], e = end[pass];
        if (e < s)
            e += kvm::kTwoPi;
        *a = s;
        *b = e;
        for (double candidate : {xv, xv + kvm::kTwoPi}) {
            if (closed_class(classify(&candidate, s, e, tol))) {
                *which = pass + 1;
                return;
            }
        }
    }
    *which = 3;
}

/* ---- small geometry ------------------------------------------------------------------------- */

KV_API void h013_(const double centre[3], const double *radius, const double *angle,
                  double point[3])
{
    double r = *radius, t = *angle;
    double p[3] = {centre[0] + r * std::cos(t), centre[1] + r * std::sin(t), centre[2]};
    kvm::copy(p, point);
}

KV_API void h003_(const double u[2], const double v[2], double *z)
{
    *z = u[0] * v[1] - u[1] * v[0];
}

KV_API void h004_(const double a[3], const double b[3], const double c[3], double *d)
{
    double bc[3];
    kvm::cross(b, c, bc);
    *d = kvm::dot(a, bc);
}

KV_API void h015_(const double a[3], const double b[3], const double c[3], const double d[3],
                  double x[3], int *status)
{
    double bc[3], dc[3], bd[3];
    kvm::cross(b, c, bc);
    double det = kvm::dot(a, bc);
    if (std::fabs(det) <= number_tolerance()) {
        *status = 2;
        return;
    }
    kvm::cross(d, c, dc);
    kvm::cross(b, d, bd);
    double r[3] = {kvm::dot(d, bc) / det, kvm::dot(a, dc) / det, kvm::dot(a, bd) / det};
    kvm::copy(r, x);
    *status = 1;
}

KV_API void h015a_(const double a[3], const double b[3], const double c[3], const double d[3],
                   double x[3], int *status)
{
    double dv[3];
    kvm::copy(d, dv); /* x may be d */
    h015_(a, b, c, dv, x, status);
    if (*status != 2)
        return;
    double t = number_tolerance(), t2 = t * t;
    double la = kvm::len2(a), lb = kvm::len2(b), lc = kvm::len2(c);
    if (!(la > t2 && lb > t2 && lc > t2))
        return;
    double na = std::sqrt(la), nb = std::sqrt(lb), nc = std::sqrt(lc);
    double ua[3], ub[3], uc[3], r[3];
    kvm::scale(1.0 / na, a, ua);
    kvm::scale(1.0 / nb, b, ub);
    kvm::scale(1.0 / nc, c, uc);
    h015_(ua, ub, uc, dv, r, status);
    if (*status == 1) {
        r[0] *= 1.0 / na;
        r[1] *= 1.0 / nb;
        r[2] *= 1.0 / nc;
        kvm::copy(r, x);
    }
}

KV_API void h100_(const double v[3], const double m[9], double w[3])
{
    double r[3] = {kvm::dot(m, v), kvm::dot(m + 3, v), kvm::dot(m + 6, v)};
    kvm::copy(r, w);
}

KV_API void h110_(const double m[9], double t[9]) { kvm::transpose<3>(m, t); }

KV_API void h099_(const double normal[3], double frame[9])
{
    double n[3], x[3], y[3], length;
    kvm::copy(normal, n);
    if (std::fabs(n[1]) <= 0.9) {
        x[0] = n[2], x[1] = 0.0, x[2] = -n[0];
    } else {
        x[0] = 0.0, x[1] = n[2], x[2] = -n[1];
    }
    /* A null X (a null normal) stays null: its status is not looked at. */
    (void)VEC3_unitize(x, EQ_ask_length_tolerance(), &length, x);
    kvm::cross(n, x, y);
    kvm::copy(x, frame);
    kvm::copy(y, frame + 3);
    kvm::copy(n, frame + 6);
}

KV_API void h923_(const double axis[3], const double *angle, double m[9])
{
    double x = axis[0], y = axis[1], z = axis[2];
    double c = std::cos(*angle), s = std::sin(*angle), C = 1.0 - c;
    m[0] = x * x * C + c, m[1] = x * y * C - z * s, m[2] = x * z * C + y * s;
    m[3] = x * y * C + z * s, m[4] = y * y * C + c, m[5] = y * z * C - x * s;
    m[6] = x * z * C - y * s, m[7] = y * z * C + x * s, m[8] = z * z * C + c;
}

KV_API void h200_(const double p[2], const double q[2], double *d2)
{
    double dx = p[0] - q[0], dy = p[1] - q[1];
    *d2 = dx * dx + dy * dy;
}

KV_API void h206_(const double p[2], const double q[2], const double *tol, int *eq)
{
    double d2, zero = 0.0;
    h200_(p, q, &d2);
    h806_(&d2, &zero, tol, eq);
}

KV_API void h301_(const double p[3], const double q[3], double *d)
{
    *d = std::sqrt(kvm::dist2(p, q));
}

/* ---- roots and complex numbers ------------------------------------------------------------ */

KV_API void h014_(const double c[3], double re[2], double im[2], int *kind, int *degree,
                  int *nreal)
{
    double t = number_tolerance();
    double r[2] = {0.0, 0.0}, i[2] = {0.0, 0.0};
    int k = 1, deg = 0, nr = 0;
    double s = norm(c, 3);
    if (s <= t) {
        k = 4;
    } else {
        double C = c[0] / s, B = c[1] / s, A = c[2] / s;
        if (std::fabs(A) > t) {
            deg = 2;
            double D = std::fabs(B) > t ? B * B - 4.0 * A * C : -4.0 * A * C;
            double q = std::fabs(D) > t ? std::sqrt(std::fabs(D)) : 0.0;
            if (D > -t) {
                k = 3;
                nr = 2;
                r[0] = (q - B) / (2.0 * A);
                r[1] = (-B - q) / (2.0 * A);
            } else {
                k = 2;
                r[0] = r[1] = -B / (2.0 * A);
                i[0] = q / (2.0 * A);
                i[1] = -i[0];
            }
        } else if (std::fabs(B) > t) {
            k = 3;
            deg = 1;
            nr = 1;
            r[0] = -C / B;
        }
    }
    copy2(r, re);
    copy2(i, im);
    *kind = k;
    *degree = deg;
    *nreal = nr;
}

KV_API void h017_(const double z1[2], const double z2[2], double w[2])
{
    double a = z1[0], b = z1[1], c = z2[0], d = z2[1];
    w[0] = a * c - b * d;
    w[1] = a * d + b * c;
}

KV_API void h018_(const double z[2], const int *n, double w[2])
{
    double x = z[0], y = z[1], theta;
    if (x == 0.0)
        theta = y > 0 ? kvm::kHalfPi : (y < 0 ? kvm::kThreeHalfPi : 0.0);
    else
        theta = std::atan(y / x);
    if (y == 0.0)
        theta = x >= 0 ? 0.0 : kvm::kPi;
    else if (x > 0 && y < 0)
        theta += kvm::kTwoPi;
    else if (x < 0)
        theta += kvm::kPi;
    double order = *n;
    double r = std::pow(std::hypot(x, y), 1.0 / order);
    w[0] = r * std::cos(theta / order);
    w[1] = r * std::sin(theta / order);
}

KV_API void h016_(const double c[4], double re[3], double im[3], int *kind, int *degree,
                  int *nreal)
{
    double r[3] = {0.0, 0.0, 0.0}, i[3] = {0.0, 0.0, 0.0};
    int k = 1, deg = 0, nr = 0;
    double t = number_tolerance();
    double s = norm(c, 4);
    auto finish = [&] {
        for (int j = 0; j < 3; ++j)
            re[j] = r[j], im[j] = i[j];
        *kind = k;
        *degree = deg;
        *nreal = nr;
    };
    if (std::sqrt(std::sqrt(s)) <= t) {
        k = 4;
        finish();
        return;
    }
    double cc[4] = {c[0] / s, c[1] / s, c[2] / s, c[3] / s};
    if (std::fabs(cc[3]) <= t) {
        h014_(cc, r, i, &k, &deg, &nr);
        finish();
        return;
    }
    deg = 3;
    k = 3;
    double a = cc[2] / cc[3], b = cc[1] / cc[3], cm = cc[0] / cc[3];
    if (std::fabs(cm) <= t) {
        /* x (x^2 + a x + b): the root 0, then the quadratic. */
        double quad[3] = {b, a, 1.0};
        int qk, qd, qn;
        h014_(quad, r + 1, i + 1, &qk, &qd, &qn);
        nr = qn + 1;
        finish();
        return;
    }
    double p = b - a * a / 3.0;
    double q = (2.0 / 27.0) * (a * a * a) + cm - a * b / 3.0;
    if (std::fabs(p) < 1e-25)
        p = 0.0;
    if (std::fabs(q) < 1e-37)
        q = 0.0;
    double delta = -4.0 * p * p * p - 27.0 * q * q;
    /* The scale of the discriminant test. Where p and q are not small, 1e-15 is meant for roots
       of unit size; delta is of the sixth degree in the size m of the roots (m = abs(r) for the
       triple root r), so for smaller roots the bound shrinks with m^6. For larger ones it stays
       1e-15, already below the rounding of delta, which the test further down covers. */
    const double m = std::fmin(1.0, std::fmax(std::fabs(a) / 3.0,
                                              std::fmax(std::sqrt(std::fabs(b) / 3.0),
                                                        std::cbrt(std::fabs(cm)))));
    const double m3 = m * m * m;
    int kp = decades_below_ten(std::fabs(p)), kq = decades_below_ten(std::fabs(q));
    kp = kp < kq - 3 ? kp : kq - 3;
    bool near_zero;
    if (kp < 6) {
        near_zero = std::fabs(delta) < 1e-15 * m3 * m3;
    } else {
        double ten = 10.0;
        int power = 6 * (kp / 2);
        near_zero = std::fabs(F2C_pow_di(&ten, &power) * delta) < 1e-15;
    }
    /* delta = -108 (R^2 + P^3) in Cardano's terms: within the rounding it is near 0 too. */
    if (std::fabs(delta) <= 108.0 * kvm::cubic_discriminant_rounding(a, b, cm))
        near_zero = true;
    /* Three real roots from one cube root and its rotations by the cube roots of unity. */
    auto three_roots = [&](double d, double x[3]) {
        const double z[2] = {-13.5 * q, 1.5 * std::sqrt(3.0 * d)};
        const double omega[2] = {-0.5, kvm::kSinSixty}, omega_bar[2] = {-0.5, -kvm::kSinSixty};
        const int three = 3;
        double w[2], w1[2], w2[2];
        h018_(z, &three, w);
        h017_(omega, w, w1);
        h017_(omega_bar, w, w2);
        x[0] = (2.0 / 3.0) * w[0] - a / 3.0;
        x[1] = (2.0 / 3.0) * w1[0] - a / 3.0;
        x[2] = (2.0 / 3.0) * w2[0] - a / 3.0;
    };
    /* Near 0, a negative delta is 0, so that a double root stays a real pair rather than a
       complex one; a positive delta is 0 only where the double root fits the cubic no worse than
       the two close roots it would replace. */
    bool settled = false; /* r holds the roots as the close pair's decision left them */
    if (near_zero && delta != 0.0) {
        if (delta < 0.0) {
            delta = 0.0;
        } else {
            /* The close pair as the cubic itself holds it, at the double root's place (the roots
               as delta = 0 gives them): a double root, or two roots apart that replace it in its
               places; where its model cannot tell, by the residuals of the formula's three roots
               against the double root's. */
            three_roots(0.0, r);
            const kvm::PairKind pair = kvm::polish_close_pair(c, r);
            settled = true;
            if (pair == kvm::PairKind::kTwice) {
                delta = 0.0;
            } else if (pair == kvm::PairKind::kApart) {
                /* The simple root as delta = 0 gives it is off by as much as delta is: Newton's
                   steps on it (the root farthest from the other two). */
                int k = 0;
                for (int j = 1; j < 3; ++j)
                    if (std::fabs(r[j] - r[(j + 1) % 3]) + std::fabs(r[j] - r[(j + 2) % 3]) >
                        std::fabs(r[k] - r[(k + 1) % 3]) + std::fabs(r[k] - r[(k + 2) % 3]))
                        k = j;
                r[k] = kvm::newton_polish(c, 3, r[k], std::fabs(r[k] - r[(k + 1) % 3]) / 2.0);
            } else {
                const double merged[3] = {r[0], r[1], r[2]};
                three_roots(delta, r);
                if (kvm::merged_pair_fits(c, merged, r)) {
                    delta = 0.0;
                    for (int j = 0; j < 3; ++j)
                        r[j] = merged[j];
                }
            }
        }
    }
    if (settled) {
        nr = 3;
    } else if (delta >= 0) {
        three_roots(delta, r);
        /* Two close roots are polished on the cubic as given (the formula's rounding moves them
           the more, the closer they are), and a delta taken for 0 that stands for two real roots
           closer than its rounding is told from a double root by the cubic itself. */
        kvm::polish_close_pair(c, r, delta > 0.0);
        nr = 3;
    } else {
        double root = std::sqrt(-3.0 * delta);
        double U = -13.5 * q + 1.5 * root, V = -13.5 * q - 1.5 * root;
        double third = 1.0 / 3.0, au = std::fabs(U), av = std::fabs(V);
        double cu = F2C_pow_dd(&au, &third), cv = F2C_pow_dd(&av, &third);
        double u = F2Cdsign(&cu, &U), v = F2Cdsign(&cv, &V);
        /* u v = -3p: the root of smaller magnitude comes from the other one. */
        if (q > 0 && v != 0)
            u = -3.0 * p / v;
        else if (q < 0 && u != 0)
            v = -3.0 * p / u;
        r[0] = (u + v) / 3.0 - a / 3.0;
        r[1] = r[2] = -(u + v) / 6.0 - a / 3.0;
        i[1] = (kvm::kSinSixty * v - kvm::kSinSixty * u) / 3.0;
        i[2] = -i[1];
        nr = 1;
    }
    finish();
}

/* ---- distinct values ------------------------------------------------------------------------- */

KV_API void get_unique_reals(const double *values, int n, double **array, int *count)
{
    if (n <= 0) {
        *array = nullptr;
        *count = 0;
        return;
    }
    if (n > INT_MAX / int(sizeof(double)))
        KV_INTERNAL("get_unique_reals: %d values do not fit one storage block", n);
    auto *out = static_cast<double *>(SM_alloc(n * int(sizeof(double))));
    out[0] = values[0];
    int kept = 1;
    for (int i = 1; i < n; ++i)
        if (std::fabs(values[i] - values[i - 1]) > 1e-10)
            out[kept++] = values[i];
    *array = out;
    *count = kept;
}

} // extern "C"
