/*
 * B-spline segment evaluation, knot normalisation, spans and single basis functions of the
 * numbered family.
 *
 * How it works.
 *  - A segment of degree k is a Bezier segment on [a, b] = [knots[k], knots[k + 1]]: its point
 *    at t is the Bernstein combination of its k + 1 poles at u = (t - a)/(b - a). Degrees 2 and 3
 *    use the closed forms, the others de Casteljau's triangle of convex combinations (1 - u) A +
 *    u B. The first derivative comes from the level before the last, (Q0, Q1): k (Q1 - Q0)/(b - a),
 *    written as k (Q1 - P)/(b - t) or k (P - Q0)/(t - a), whichever divides by the longer part.
 *    Higher derivatives (h0909_) are the end derivatives of the longer part of the segment split
 *    at t, whose poles are the first (or last) points of the triangle's levels: r passes of
 *    differences of neighbouring poles, each scaled by its degree over the part's length.
 *  - A non-uniform segment (h0901_) is evaluated by de Boor's triangle: with left(j) = t -
 *    knots[j] and right(j) = knots[k + j] - t, each level replaces neighbouring points Q, R by
 *    (right Q + left R)/(left + right). When t lies nearer b the triangle runs over the mirrored
 *    segment (poles reversed, knots negated), which forms the points near b first.
 *  - Work areas bound the degrees: 26 poles for de Casteljau (degree 25), 25 for de Boor (24).
 *    A degree outside them is refused on entry (an internal error at checking level 1, nothing
 *    written at level 0) so that no work area is ever overrun.
 *  - Spans (h0917) are right-continuous: the span of t is the non-empty [knots[i], knots[i + 1])
 *    holding it, the last non-empty span for t at the end. h0918 clamps t into the valid range of
 *    an order-k vector first, then looks its span up, so that the ends of the range are found
 *    whether the vector is clamped or not.
 *  - A single basis function (h0916) is the Cox-de Boor triangle of the k order-1 indicators
 *    under it; the d-th derivative replaces the last d levels by the derivative form
 *    (o - 1) (N(i, o - 1)/dl - N(i + 1, o - 1)/dr). Differences of 1e-10 or less give a zero term.
 *
 * No state. Every result is computed into locals before it is written, so outputs may alias
 * inputs.
 */
#include "math/hspline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <kvmath/ecurve.h>
#include <kvmath/hbase.h>
#include <torvo/error.h>
#include <torvo/mach.h>

#include "foundation/error_internal.h"
#include "math/hbase.h"
#include "math/vecops.h"

namespace {

constexpr int kPole = 4;

using Pole = double[kPole];

void copy_poles(const double *from, int count, double *to)
{
    std::memmove(to, from, sizeof(double) * kPole * count);
}

/* out = (1 - u) a + u b over the four coordinates. */
inline void blend(const double *a, const double *b, double u, double *out)
{
    const double v = 1.0 - u;
    for (int c = 0; c < kPole; ++c)
        out[c] = v * a[c] + u * b[c];
}

/* The point of the k + 1 poles at u by de Casteljau (k <= 25). */
void casteljau_point(int k, const double *poles, double u, double *point)
{
    double w[kvm::kCasteljauPoles * kPole];
    copy_poles(poles, k + 1, w);
    for (int level = 1; level <= k; ++level)
        for (int i = 0; i <= k - level; ++i)
            blend(w + kPole * i, w + kPole * (i + 1), u, w + kPole * i);
    std::memcpy(point, w, sizeof(Pole));
}

/* De Casteljau at u (k >= 1), keeping the level before the last: q0, q1 and the point. */
void casteljau_last_levels(int k, const double *poles, double u, double *q0, double *q1,
                           double *point)
{
    double w[kvm::kCasteljauPoles * kPole];
    copy_poles(poles, k + 1, w);
    for (int level = 1; level < k; ++level)
        for (int i = 0; i <= k - level; ++i)
            blend(w + kPole * i, w + kPole * (i + 1), u, w + kPole * i);
    std::memcpy(q0, w, sizeof(Pole));
    std::memcpy(q1, w + kPole, sizeof(Pole));
    blend(q0, q1, u, point);
}

/* Point and first derivative of a Bezier segment of degree q (1..25) on [a, b], the triangle
   run from the a end, the derivative divided by the longer part (t - a < b - t chooses b - t). */
void segment_derivative(int q, double a, double b, const double *poles, double t, double *point,
                        double *derivative)
{
    const double u = (t - a) / (b - a);
    Pole q0, q1, p, d;
    casteljau_last_levels(q, poles, u, q0, q1, p);
    if (t - a < b - t) {
        const double f = q / (b - t);
        for (int c = 0; c < kPole; ++c)
            d[c] = (q1[c] - p[c]) * f;
    } else {
        const double f = q / (t - a);
        for (int c = 0; c < kPole; ++c)
            d[c] = (p[c] - q0[c]) * f;
    }
    std::memcpy(point, p, sizeof p);
    std::memcpy(derivative, d, sizeof d);
}

/* De Casteljau's triangle over the k + 1 poles (reversed when asked) at u: the first and the
   last point of each level, in the forward order of the segment (left from the first pole to the
   split point, right from the split point to the last pole). Outputs may be null or alias the
   poles. */
void casteljau_triangle(int k, const double *poles, bool reversed, double u, double *left,
                        double *right)
{
    if (k < 0 || k >= kvm::kCasteljauPoles)
        return;
    double w[kvm::kCasteljauPoles * kPole], first[kvm::kCasteljauPoles * kPole],
        last[kvm::kCasteljauPoles * kPole];
    for (int i = 0; i <= k; ++i)
        std::memcpy(w + kPole * i, poles + kPole * (reversed ? k - i : i), sizeof(Pole));
    std::memcpy(first, w, sizeof(Pole));
    std::memcpy(last + kPole * k, w + kPole * k, sizeof(Pole));
    for (int level = 1; level <= k; ++level) {
        for (int i = 0; i <= k - level; ++i)
            blend(w + kPole * i, w + kPole * (i + 1), u, w + kPole * i);
        std::memcpy(first + kPole * level, w, sizeof(Pole));
        std::memcpy(last + kPole * (k - level), w + kPole * (k - level), sizeof(Pole));
    }
    /* Over reversed poles the first points run from the last pole to the split point: they are
       the forward right part read backward, and the last points the forward left part. */
    double *l = reversed ? last : first, *r = reversed ? first : last;
    if (reversed) {
        std::reverse(reinterpret_cast<Pole *>(first), reinterpret_cast<Pole *>(first) + k + 1);
        std::reverse(reinterpret_cast<Pole *>(last), reinterpret_cast<Pole *>(last) + k + 1);
    }
    if (left)
        copy_poles(l, k + 1, left);
    if (right)
        copy_poles(r, k + 1, right);
}

/* De Boor's point of the segment (k <= 24), over the mirrored segment when asked. */
void deboor_point(int k, const double *knots, const double *poles, double t, bool mirrored,
                  double *point)
{
    double d[kvm::kDeBoorPoles * kPole];
    for (int j = 0; j <= k; ++j)
        std::memcpy(d + kPole * j, poles + kPole * (mirrored ? k - j : j), sizeof(Pole));
    for (int r = 1; r <= k; ++r)
        for (int j = k; j >= r; --j) {
            double left, right;
            if (mirrored) {
                left = knots[2 * k + 1 - j] - t;
                right = t - knots[k + r - j];
            } else {
                left = t - knots[j];
                right = knots[j + k + 1 - r] - t;
            }
            const double sum = left + right;
            double *dj = d + kPole * j;
            const double *dp = d + kPole * (j - 1);
            for (int c = 0; c < kPole; ++c)
                dj[c] = (right * dp[c] + left * dj[c]) / sum;
        }
    std::memcpy(point, d + kPole * k, sizeof(Pole));
}

/* The basis function N(j, o) of order o... built up to order k at t: value form for the orders
   up to k - deriv, derivative form for the last deriv orders. tind is the parameter of the
   order-1 indicators. */
double single_basis(const double *knots, int j, int k, double t, double tind, int deriv)
{
    constexpr double kZeroDifference = 1e-10;
    if (deriv >= k)
        return 0.0;
    double v[kvm::kBasisMaxOrder];
    for (int i = 0; i < k; ++i)
        v[i] = knots[j + i] <= tind && tind < knots[j + i + 1] ? 1.0 : 0.0;
    for (int o = 2; o <= k; ++o) {
        const bool derivative_level = o > k - deriv;
        for (int i = 0; i <= k - o; ++i) {
            const double *kn = knots + j + i;
            const double dl = kn[o - 1] - kn[0], dr = kn[o] - kn[1];
            double a = 0.0, b = 0.0;
            if (dl > kZeroDifference)
                a = (derivative_level ? (o - 1) / dl : (t - kn[0]) / dl) * v[i];
            if (dr > kZeroDifference)
                b = (derivative_level ? (o - 1) / dr : (kn[o] - t) / dr) * v[i + 1];
            v[i] = derivative_level ? a - b : a + b;
        }
    }
    return v[0];
}

} // namespace

namespace kvm {

bool degree_fits(int degree, int poles, const char *routine)
{
    const bool fits = degree >= 0 && degree < poles;
    if (!fits && MACH__checking_level >= 1) {
        char text[96];
        std::snprintf(text, sizeof text, "%s: degree %d outside 0..%d", routine, degree, poles - 1);
        ERROR_internal(__FILE_NAME__, __LINE__, "Assertion failed: %s", text);
    }
    return fits;
}

void casteljau_split(int k, const double *poles, double u, double *left, double *right)
{
    casteljau_triangle(k, poles, false, u, left, right);
}

void casteljau_split_from_b(int k, const double *poles, double v, double *left, double *right)
{
    casteljau_triangle(k, poles, true, v, left, right);
}

void deboor_split(int k, const double *knots, const double *poles, double t, double *left,
                  double *right)
{
    double d[kDeBoorPoles * kPole], l[kDeBoorPoles * kPole], r[kDeBoorPoles * kPole];
    copy_poles(poles, k + 1, d);
    std::memcpy(l, d, sizeof(Pole));
    std::memcpy(r + kPole * k, d + kPole * k, sizeof(Pole));
    for (int level = 1; level <= k; ++level) {
        for (int j = k; j >= level; --j) {
            const double lf = t - knots[j], rt = knots[j + k + 1 - level] - t;
            const double sum = lf + rt;
            double *dj = d + kPole * j;
            const double *dp = d + kPole * (j - 1);
            for (int c = 0; c < kPole; ++c)
                dj[c] = (rt * dp[c] + lf * dj[c]) / sum;
        }
        std::memcpy(l + kPole * level, d + kPole * level, sizeof(Pole));
        std::memcpy(r + kPole * (k - level), d + kPole * k, sizeof(Pole));
    }
    if (left)
        copy_poles(l, k + 1, left);
    if (right)
        copy_poles(r, k + 1, right);
}

} // namespace kvm

/* ---- evaluation ------------------------------------------------------------------------------ */

KV_API void h0900_(const int *k, const double *knots, const double *poles, const double *t,
                   double point[4])
{
    const int deg = *k;
    if (!kvm::degree_fits(deg, kvm::kCasteljauPoles, "h0900_"))
        return;
    Pole p;
    if (deg == 4 || deg == 5) {
        const double span[2] = {knots[deg], knots[deg + 1]};
        Pole d;
        (deg == 4 ? h0904_ : h0905_)(span, poles, t, p, d);
    } else {
        const double a = knots[deg], b = knots[deg + 1];
        const double u = (*t - a) / (b - a);
        if (deg == 2) {
            const double *P0 = poles, *P1 = poles + 4, *P2 = poles + 8;
            for (int c = 0; c < kPole; ++c)
                p[c] = P0[c] + 2.0 * u * (P1[c] - P0[c]) + u * u * (P2[c] - 2.0 * P1[c] + P0[c]);
        } else if (deg == 3) {
            const double v = 1.0 - u;
            const double b0 = v * v * v, b1 = 3.0 * u * v * v, b2 = 3.0 * u * u * v, b3 = u * u * u;
            for (int c = 0; c < kPole; ++c)
                p[c] = b0 * poles[c] + b1 * poles[4 + c] + b2 * poles[8 + c] + b3 * poles[12 + c];
        } else {
            casteljau_point(deg, poles, u, p);
        }
    }
    std::memcpy(point, p, sizeof p);
}

KV_API void h0901_(const int *k, const double *knots, const double *poles, const double *t,
                   double point[4])
{
    const int deg = *k;
    if (!kvm::degree_fits(deg, kvm::kDeBoorPoles, "h0901_"))
        return;
    if (deg == 0) {
        std::memmove(point, poles, sizeof(Pole));
        return;
    }
    const double a = knots[deg], b = knots[deg + 1];
    Pole p;
    deboor_point(deg, knots, poles, *t, *t - a > b - *t, p);
    std::memcpy(point, p, sizeof p);
}

KV_API void h0902_(const double span[2], const double poles[12], const double *t,
                   double point[4], double derivative[4])
{
    segment_derivative(2, span[0], span[1], poles, *t, point, derivative);
}

KV_API void h0903_(const double span[2], const double poles[16], const double *t,
                   double point[4], double derivative[4])
{
    segment_derivative(3, span[0], span[1], poles, *t, point, derivative);
}

KV_API void h0904_(const double span[2], const double poles[20], const double *t,
                   double point[4], double derivative[4])
{
    segment_derivative(4, span[0], span[1], poles, *t, point, derivative);
}

KV_API void h0905_(const double span[2], const double poles[24], const double *t,
                   double point[4], double derivative[4])
{
    segment_derivative(5, span[0], span[1], poles, *t, point, derivative);
}

KV_API void h0908_(const int *k, const double *knots, const double *poles, const double *t,
                   double point[4], double derivative[4])
{
    const int deg = *k;
    if (!kvm::degree_fits(deg, kvm::kCasteljauPoles, "h0908_"))
        return;
    const double a = knots[deg], b = knots[deg + 1], tt = *t;
    if (deg >= 2 && deg <= 5) {
        const double span[2] = {a, b};
        static void (*const by_degree[4])(const double *, const double *, const double *, double *,
                                          double *) = {h0902_, h0903_, h0904_, h0905_};
        by_degree[deg - 2](span, poles, t, point, derivative);
        return;
    }
    Pole p, d;
    if (deg == 0) {
        std::memcpy(p, poles, sizeof p);
        std::fill(d, d + kPole, 0.0);
    } else if (b - tt <= tt - a) {
        /* From the b end: the reversed triangle's level before the last is (Q1, Q0). */
        double reversed[kvm::kCasteljauPoles * kPole];
        for (int i = 0; i <= deg; ++i)
            std::memcpy(reversed + kPole * i, poles + kPole * (deg - i), sizeof(Pole));
        Pole r0, r1;
        casteljau_last_levels(deg, reversed, (b - tt) / (b - a), r0, r1, p);
        const double f = deg / (tt - a);
        for (int c = 0; c < kPole; ++c)
            d[c] = (p[c] - r1[c]) * f;
    } else {
        Pole q0, q1;
        casteljau_last_levels(deg, poles, (tt - a) / (b - a), q0, q1, p);
        const double f = deg / (b - tt);
        for (int c = 0; c < kPole; ++c)
            d[c] = (q1[c] - p[c]) * f;
    }
    std::memcpy(point, p, sizeof p);
    std::memcpy(derivative, d, sizeof d);
}

KV_API void h0909_(const int *k, const double *knots, const double *poles, const double *t,
                   const int *r, double *out)
{
    const int deg = *k, order = *r;
    if (order < 0 || order > deg || !kvm::degree_fits(deg, kvm::kCasteljauPoles, "h0909_"))
        return;
    const double a = knots[deg], b = knots[deg + 1], tt = *t;
    double part[kvm::kCasteljauPoles * kPole], result[kvm::kCasteljauPoles * kPole];
    const bool from_b = b - tt <= tt - a;
    if (from_b) {
        /* The part [a, t]: its derivatives at its end, by backward differences. */
        kvm::casteljau_split_from_b(deg, poles, (b - tt) / (b - a), part, nullptr);
        std::memcpy(result, part + kPole * deg, sizeof(Pole));
        for (int j = 1; j <= order; ++j) {
            const double f = (deg - j + 1) / (tt - a);
            for (int i = 0; i <= deg - j; ++i)
                for (int c = 0; c < kPole; ++c)
                    part[kPole * i + c] = (part[kPole * (i + 1) + c] - part[kPole * i + c]) * f;
            std::memcpy(result + kPole * j, part + kPole * (deg - j), sizeof(Pole));
        }
    } else {
        /* The part [t, b]: its derivatives at its start, by forward differences. */
        kvm::casteljau_split(deg, poles, (tt - a) / (b - a), nullptr, part);
        std::memcpy(result, part, sizeof(Pole));
        for (int j = 1; j <= order; ++j) {
            const double f = (deg - j + 1) / (b - tt);
            for (int i = 0; i <= deg - j; ++i)
                for (int c = 0; c < kPole; ++c)
                    part[kPole * i + c] = (part[kPole * (i + 1) + c] - part[kPole * i + c]) * f;
            std::memcpy(result + kPole * j, part, sizeof(Pole));
        }
    }
    copy_poles(result, order + 1, out);
}

/* ---- small helpers --------------------------------------------------------------------------- */

KV_API void h090_(const double a[3], const double b[3], int *status)
{
    double c[3];
    kvm::cross(a, b, c);
    const double length = kvm::len(c), zero = 0.0;
    const int index = 1;
    int eq;
    h805_(&length, &zero, &index, &eq);
    *status = eq ? 1 : 2;
}

KV_API void h091_(const double a[3], const double b[3], int *flag)
{
    const double d = kvm::dot(a, b), square = d * d, zero = 0.0;
    const int kind = 0;
    *flag = eqz_(&square, &zero, &kind) ? 1 : 0;
}

KV_API void h0910_(const int *k, const int *N, const double *knots, double *out)
{
    const int order = *k, count = *N;
    KV_ASSERT_TEXT(order >= 1 && count >= order, "k >= 1 && N >= k");
    if (order < 1 || count < order)
        return;
    const double lo = knots[order - 1], hi = knots[count - order];
    const double range = hi - lo;
    const bool empty = std::fabs(range) <= kvm::tolerance_at(0);
    for (int i = 0; i < count; ++i)
        out[i] = empty ? 0.0 : (knots[i] - lo) / range;
}

KV_API void h0911_(const int * /*unused*/, const int *n, const double *values, const double range[2],
                   double *out)
{
    const double lo = range[0], width = range[1] - range[0];
    for (int i = 0; i < *n; ++i)
        out[i] = (values[i] - lo) / width;
}

KV_API void h0910c_(const int *a, const int *k, int *N, double *knots, int *p)
{
    const int count = *N;
    const double tol = kvm::tolerance_at(0);
    *p = 0;
    if (count < 2 || std::fabs(knots[count - 1] - knots[0]) <= tol)
        return;
    const double range[2] = {knots[0], knots[count - 1]};
    const int unused = 0;
    h0911_(&unused, &count, knots, range, knots);
    int zeros = 0, ones = 0;
    for (int i = 0; i < count; ++i) {
        if (std::fabs(knots[i]) <= tol)
            knots[i] = 0.0;
        else if (std::fabs(knots[i] - 1.0) <= tol)
            knots[i] = 1.0;
    }
    while (zeros < count && knots[zeros] == 0.0)
        ++zeros;
    while (ones < count - zeros && knots[count - 1 - ones] == 1.0)
        ++ones;
    int len = count;
    if (zeros < ones) {
        std::memmove(knots + (ones - zeros), knots, sizeof(double) * len);
        std::fill(knots, knots + (ones - zeros), 0.0);
        len += ones - zeros;
        zeros = ones;
    } else if (ones < zeros) {
        std::fill(knots + len, knots + len + (zeros - ones), 1.0);
        len += zeros - ones;
    }
    const int ext = std::max(0, em0928_(a, k, knots));
    /* One period is the knots before the closing run of ones; outside it the knots repeat
       shifted by whole periods. */
    std::memmove(knots + ext, knots, sizeof(double) * len);
    const double *base = knots + ext;
    const long period = len - zeros;
    auto periodic_knot = [&](long i) {
        long q = i / period, r = i % period;
        if (r < 0)
            r += period, q -= 1;
        return base[r] + double(q);
    };
    for (int i = 0; i < ext; ++i)
        knots[ext + len + i] = periodic_knot(long(len) + i);
    for (int i = 0; i < ext; ++i)
        knots[i] = periodic_knot(long(i) - ext);
    *N = len + 2 * ext;
    *p = ext;
}

KV_API void h0915_(const int desc[7], const double *points, double *params)
{
    const int n = desc[0], periodic = desc[2], d = desc[3];
    if (n < 1)
        return;
    const int count = periodic ? n + 1 : n;
    auto distance = [&](int i, int j) {
        double s = 0.0;
        for (int c = 0; c < d; ++c) {
            const double e = points[long(d) * i + c] - points[long(d) * j + c];
            s += e * e;
        }
        return std::sqrt(s);
    };
    params[0] = 0.0;
    for (int i = 1; i < n; ++i)
        params[i] = params[i - 1] + distance(i - 1, i);
    if (periodic)
        params[n] = params[n - 1] + distance(n - 1, 0);
    const double total = params[count - 1];
    if (total >= 1e-10) {
        for (int i = 1; i < count; ++i)
            params[i] /= total;
        params[count - 1] = 1.0;
    } else {
        for (int i = 0; i < count; ++i)
            params[i] = count > 1 ? double(i) / double(count - 1) : 0.0;
    }
}

/* ---- spans and basis ------------------------------------------------------------------------- */

KV_API int h0917(double t, const double *knots, int N, double tol)
{
    if (N < 2 || t < knots[0] - tol || t > knots[N - 1] + tol || std::isnan(t))
        return -1;
    if (t <= knots[0]) {
        for (int i = 0; i + 1 < N; ++i)
            if (knots[i] < knots[i + 1])
                return i;
        return -1;
    }
    if (t >= knots[N - 1]) {
        for (int i = N - 2; i >= 0; --i)
            if (knots[i] < knots[i + 1])
                return i;
        return -1;
    }
    for (int i = 0; i + 1 < N; ++i)
        if (knots[i] != knots[i + 1] && knots[i] <= t && t < knots[i + 1])
            return i;
    return -1;
}

KV_API int h0918(double *t, const double *knots, int N, int k)
{
    constexpr double kReach = 1e-12, kInside = 5e-13;
    if (k < 1 || N - k < k - 1 || N - k >= N)
        return -1;
    const double start = knots[k - 1], end = knots[N - k];
    double v = *t;
    if (!(v >= start - kReach && v <= end + kReach))
        return -1;
    if (v <= start)
        v = start;
    else if (v >= end)
        v = end - kInside;
    *t = v;
    const int span = h0917(v, knots, N, kReach);
    return span >= k - 1 && span <= N - k - 1 ? span : -1;
}

KV_API int h0916(int N, const double *knots, int j, int k, double t, int r, double *values)
{
    constexpr double kEnd = 1e-10;
    const bool valid = k >= 1 && k <= kvm::kBasisMaxOrder;
    if (!valid || j < 0 || long(j) + k > long(N) - 1)
        return -1;
    const double last = knots[N - 1];
    const double tind = std::fabs(t - last) <= kEnd ? last - kEnd : t;
    for (int d = 0; d <= r; ++d)
        values[d] = single_basis(knots, j, k, t, tind, d);
    return 0;
}
