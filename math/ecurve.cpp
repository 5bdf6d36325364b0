/*
 * Knot vectors and B-curve operations of the numbered family.
 *
 * How it works.
 *  - Span search (e4322_) is 1-based and left-continuous: span i means T(i - 1) < t <= T(i). The
 *    first guess trunc(N t) + 1 assumes a normalised vector; it is clamped in double to the
 *    valid spans k + 1 .. N - k + 1 before it becomes an INTEGER (a huge or NaN t never converts
 *    out of range), moved below the knots within TOL(1) of t and then walked to the pair that
 *    brackets t. Empty spans (ends within TOL(1)) are left for the nearest non-empty one below.
 *  - Subdivision: de Casteljau's triangle at a local parameter (em0911_) or de Boor's at a
 *    parameter (em0923_); the first points of the levels are the poles of the part before the
 *    split, the last points (read back from the split point) those of the part after it.
 *  - A span in Bezier form (e0925_): Bezier pole i is the blossom of the span's polynomial at
 *    (a repeated k - i times, b repeated i times), each blossom evaluated by de Boor's triangle
 *    with one argument per level, which is knot insertion of a and b to full multiplicity.
 *  - Knot insertion (em0922_) is Boehm's rule. For a periodic curve the rule is applied to the
 *    curve continued over whole periods on both sides (knots shifted by the period 1, poles
 *    repeating every D, the number of knots in one period (T(k), T(k) + 1]), with t and every
 *    image t + q inserted; the window of n + 1 poles and N + 1 knots that starts where the
 *    original did (T(k), tracked through the insertions) is the same periodic curve again. At
 *    the seam (t = 0 or 1) the seam knot gains a multiplicity and the window's last span is
 *    empty.
 *  - Degree elevation (em0916_): each new pole is the blossom of the elevated curve at its k
 *    new knots, that is the mean of the k blossom values of the given curve that omit one of
 *    them, evaluated on a span of the given curve inside the new pole's support.
 *  - Halving (em0926_) works depth-first: the second half of each split waits on the value stack
 *    with its depth kept beside it, so the segments come out in parameter order.
 *
 * No state. Storage-manager blocks are used where a size is not bounded (knot insertion of a
 * periodic curve, clamping, degree elevation, long Bezier spans) and freed before returning.
 */
#include <kvmath/ecurve.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <kvmath/hbase.h>
#include <kvmath/hspline.h>
#include <kvmath/vec.h>
#include <torvo/sm.h>
#include <torvo/vstack.h>

#include "foundation/error_internal.h"
#include "math/hbase.h"
#include "math/hspline.h"
#include "math/vecops.h"

namespace {

constexpr int kPole = 4;
constexpr double kKnotEqual = 1e-10;
constexpr int kMaxHalvingLevels = 30;

using Pole = double[kPole];

void copy_poles(const double *from, int count, double *to)
{
    std::memmove(to, from, sizeof(double) * kPole * size_t(count));
}

/* A block of the storage manager for count doubles (null when count < 1). */
double *doubles(long count)
{
    if (count < 1 || count > INT_MAX / long(sizeof(double)))
        return nullptr;
    return static_cast<double *>(SM_alloc(int(count * long(sizeof(double)))));
}

/* Scratch poles: the stack buffer when they fit, else a storage-manager block. */
constexpr int kScratchPoles = 26;

/* The span search of e4322_ in native form. */
int span_of(int k, int N, const double *knots, double t)
{
    const double tol = kvm::tolerance_at(0);
    const int lo = k + 1, hi = N - k + 1;
    KV_ASSERT_TEXT(k >= 1 && hi >= lo, "k >= 1 && N >= 2k");
    if (k < 1 || hi < lo)
        return std::max(1, std::min(lo, N));
    auto T = [&](int i) { return knots[i - 1]; };
    auto empty = [&](int i) { return std::fabs(T(i) - T(i - 1)) <= tol; };
    int s;
    if (t <= T(lo)) {
        s = lo;
        if (empty(s))
            for (int i = lo + 1; i <= hi; ++i)
                if (!empty(i)) {
                    s = i;
                    break;
                }
    } else if (t > T(hi)) {
        s = hi;
        if (empty(s))
            for (int i = hi - 1; i >= lo; --i)
                if (!empty(i)) {
                    s = i;
                    break;
                }
    } else {
        double guess = std::trunc(double(N) * t) + 1.0;
        if (!(guess >= lo))
            guess = lo;
        if (guess > hi)
            guess = hi;
        int i = int(guess);
        while (i > lo && std::fabs(t - T(i)) <= tol)
            --i;
        if (t > T(i)) {
            while (i < hi && t > T(i))
                ++i;
        } else {
            while (i > lo && t <= T(i - 1))
                --i;
        }
        s = i;
    }
    while (s > lo && empty(s))
        --s;
    return s;
}

/* Boehm's insertion of t at the 1-based span s into n poles of d doubles: writes n + 1 poles and
   N + 1 knots, from the end down so that out may be the input with room for one more. */
void insert_at_span(int n, int k, int d, const double *poles, const double *knots, double t, int s,
                    double *poles_out, double *knots_out)
{
    const int N = n + k;
    /* Poles first: they read the old knots, which may be the array being rewritten. */
    auto P = [&](int i) { return poles + long(d) * (i - 1); };
    auto Q = [&](int i) { return poles_out + long(d) * (i - 1); };
    for (int i = n + 1; i >= s; --i)
        std::memmove(Q(i), P(i - 1), sizeof(double) * size_t(d));
    for (int i = s - 1; i >= s - k + 1 && i >= 2; --i) {
        const double ti = knots[i - 1];
        const double alpha = (t - ti) / (knots[i + k - 2] - ti);
        for (int c = 0; c < d; ++c)
            Q(i)[c] = P(i - 1)[c] + alpha * (P(i)[c] - P(i - 1)[c]);
    }
    if (poles_out != poles)
        for (int i = std::min(s - k, n); i >= 1; --i)
            std::memmove(Q(i), P(i), sizeof(double) * size_t(d));
    for (int i = N; i >= s; --i) /* 1-based: T'(i + 1) = T(i) for i >= s */
        knots_out[i] = knots[i - 1];
    knots_out[s - 1] = t;
    if (knots_out != knots)
        for (int i = s - 1; i >= 1; --i)
            knots_out[i - 1] = knots[i - 1];
}

/* Insertion into the periodic curve (see the module comment). Returns false when the curve does
   not have the periodic form (then nothing is written). */
bool insert_periodic(int n, int k, int d, const double *poles, const double *knots, double t,
                     double *poles_out, double *knots_out)
{
    const int N = n + k;
    /* Knots in one period: those in (T(k), T(k) + 1]. */
    const double first = knots[k - 1];
    int D = 0;
    for (int i = 0; i < N; ++i)
        if (knots[i] > first && knots[i] <= first + 1.0)
            ++D;
    if (D < 1 || D > n)
        return false;
    /* The curve continued M poles beyond each end, with room for the inserted images. */
    const long M = long(k) + D + 1;
    const long images_max = (long(n) + 2 * M) / D + 3;
    const long nf_cap = n + 2 * M + images_max, Nf_cap = N + 2 * M + images_max;
    double *fp = doubles(nf_cap * d), *fk = doubles(Nf_cap);
    if (!fp || !fk) {
        SM_free(fk);
        SM_free(fp);
        return false;
    }
    long nf = n + 2 * M, Nf = N + 2 * M;
    for (long i = -M; i < n + M; ++i) {
        const double *src = i >= 0 && i < n ? poles + long(d) * i
                                              : poles + long(d) * (((i % D) + D) % D);
        std::memcpy(fp + long(d) * (i + M), src, sizeof(double) * size_t(d));
    }
    for (long i = 0; i < N; ++i)
        fk[i + M] = knots[i];
    for (long i = M - 1; i >= 0; --i)
        fk[i] = fk[i + D] - 1.0;
    for (long i = N + M; i < Nf; ++i)
        fk[i] = fk[i - D] + 1.0;
    long anchor = M + k - 1;
    for (long q = -(images_max / 2 + 1); q <= images_max / 2 + 1; ++q) {
        const double x = t + double(q);
        if (!(x > fk[k - 1] && x < fk[nf]) || nf + 1 > nf_cap)
            continue;
        /* The 0-based span with fk[j] < x <= fk[j + 1]; the knot goes at j + 1. */
        long j = k - 1;
        while (j + 1 < nf && !(x <= fk[j + 1]))
            ++j;
        const int s = int(j + 2);
        insert_at_span(int(nf), k, d, fp, fk, x, s, fp, fk);
        if (j + 1 <= anchor)
            ++anchor;
        ++nf;
        ++Nf;
    }
    const long start = anchor - (k - 1);
    std::memcpy(poles_out, fp + long(d) * start, sizeof(double) * size_t(d) * size_t(n + 1));
    std::memcpy(knots_out, fk + start, sizeof(double) * size_t(N + 1));
    SM_free(fk);
    SM_free(fp);
    return true;
}

/* Blossom of the degree-p piece on the 0-based span r (knots[r] < knots[r + 1]) of a curve with
   4-double poles, at the p arguments x: de Boor's triangle with argument x[l - 1] at level l. */
void blossom(int p, int r, const double *knots, const double *poles, const double *x, double *work,
             double *out)
{
    copy_poles(poles + kPole * (r - p), p + 1, work);
    for (int l = 1; l <= p; ++l)
        for (int j = p; j >= l; --j) {
            const int i = r - p + j;
            const double alpha = (x[l - 1] - knots[i]) / (knots[i + p + 1 - l] - knots[i]);
            double *dj = work + kPole * j;
            const double *dp = work + kPole * (j - 1);
            for (int c = 0; c < kPole; ++c)
                dj[c] = (1.0 - alpha) * dp[c] + alpha * dj[c];
        }
    std::memcpy(out, work + kPole * p, sizeof(Pole));
}

} // namespace

/* ---- knots and spans ------------------------------------------------------------------------- */

KV_API void e0924_(const int *N, const double *knots, int *multiplicity)
{
    int best = 1, run = 1;
    for (int i = 1; i < *N; ++i) {
        if (std::fabs(knots[i] - knots[i - 1]) <= kKnotEqual) {
            ++run;
            continue;
        }
        const double v = knots[i - 1];
        if (!(std::fabs(v) <= kKnotEqual || std::fabs(v - 1.0) <= kKnotEqual))
            best = std::max(best, run);
        run = 1;
    }
    *multiplicity = best;
}

KV_API void e4322_(const int *k, const int *N, const double *knots, const double *t, int *span)
{
    *span = span_of(*k, *N, knots, *t);
}

KV_API void e0925_(const int *k, const double *knots, const double *poles_in, double *poles_out)
{
    const int p = *k;
    KV_ASSERT_TEXT(p >= 0, "k >= 0");
    if (p < 0)
        return;
    const double a = knots[p], b = knots[p + 1];
    double stack_work[kScratchPoles * kPole], stack_out[kScratchPoles * kPole];
    double *work = stack_work, *out = stack_out, *block = nullptr;
    if (p + 1 > kScratchPoles) {
        block = doubles(2L * kPole * (p + 1));
        if (!block)
            return;
        work = block;
        out = block + kPole * (p + 1);
    }
    double x[kScratchPoles];
    double *args = p <= kScratchPoles ? x : nullptr;
    double *arg_block = nullptr;
    if (!args) {
        arg_block = doubles(p);
        args = arg_block;
    }
    for (int i = 0; i <= p; ++i) {
        for (int l = 0; l < p; ++l)
            args[l] = l < p - i ? a : b;
        blossom(p, p, knots, poles_in, args, work, out + kPole * i);
    }
    copy_poles(out, p + 1, poles_out);
    SM_free(arg_block);
    SM_free(block);
}

KV_API int em0928_(const int *a, const int *k, const double *knots)
{
    int zeros = 0;
    for (int i = 0; i < *a + *k; ++i) {
        if (knots[i] > 0.0)
            break;
        if (knots[i] == 0.0)
            ++zeros;
    }
    return *k - zeros;
}

/* ---- subdivision ----------------------------------------------------------------------------- */

KV_API void em0911_(const int *k, const double *poles, const double *u, double *left,
                    double *right)
{
    if (!kvm::degree_fits(*k, kvm::kSplitPoles, "em0911_"))
        return;
    kvm::casteljau_split(*k, poles, *u, left, right);
}

KV_API void em0914_(const int *k, const double *poles, double *left, double *right)
{
    const double half = 0.5;
    em0911_(k, poles, &half, left, right);
}

KV_API void em0923_(const int *k, const double *knots, const double *poles, const double *t,
                    double *left, double *right)
{
    if (!kvm::degree_fits(*k, kvm::kDeBoorPoles, "em0923_"))
        return;
    kvm::deboor_split(*k, knots, poles, *t, left, right);
}

KV_API void em0912_(const int *k, const double span[2], const double *poles, const double range[2],
                    double *out)
{
    const int deg = *k;
    if (!kvm::degree_fits(deg, kvm::kSplitPoles, "em0912_"))
        return;
    const double tol = kvm::tolerance_at(0);
    const double a = span[0], b = span[1], t0 = range[0], t1 = range[1];
    if (std::fabs(t0 - a) <= tol && std::fabs(t1 - b) <= tol) {
        copy_poles(poles, deg + 1, out);
        return;
    }
    double L[kvm::kSplitPoles * kPole], R[kvm::kSplitPoles * kPole], Q[kvm::kSplitPoles * kPole];
    if (std::fabs(t0 - a) <= tol) {
        copy_poles(poles, deg + 1, R);
    } else if (std::fabs(t0 - b) <= tol) {
        copy_poles(poles, deg + 1, L);
    } else {
        const double u0 = (t0 - a) / (b - a);
        kvm::casteljau_split(deg, poles, u0, L, R);
    }
    double x = t0;
    const int index = 0;
    int cls;
    h804_(&x, span, &index, &cls);
    auto first_part_of_R = [&]() {
        if (std::fabs(t1 - b) <= tol) {
            copy_poles(R, deg + 1, Q);
        } else {
            const double u1 = (t1 - t0) / (b - t0);
            kvm::casteljau_split(deg, R, u1, Q, nullptr);
        }
    };
    switch (cls) {
    case 1:
        if (std::fabs(t1 - a) <= tol)
            copy_poles(L, deg + 1, Q);
        else
            first_part_of_R();
        break;
    case 2:
    case 3:
        first_part_of_R();
        break;
    case 4:
        kvm::casteljau_split(deg, poles, 1.0 + (t1 - b) / (b - a), nullptr, Q);
        break;
    default:
        kvm::casteljau_split(deg, L, 1.0 + (t1 - t0) / (t0 - a), nullptr, Q);
        break;
    }
    copy_poles(Q, deg + 1, out);
}

KV_API void em0926_(const int *k, const double *poles, const int *levels, double *segments)
{
    const int count = *k, depth_wanted = *levels;
    if (!kvm::degree_fits(count - 1, kvm::kSplitPoles, "em0926_"))
        return;
    KV_ASSERT_TEXT(depth_wanted >= 0 && depth_wanted <= kMaxHalvingLevels, "levels within 0..30");
    if (depth_wanted < 0 || depth_wanted > kMaxHalvingLevels)
        return;
    const int degree = count - 1;
    const long segment = long(kPole) * count;
    if (depth_wanted == 0) {
        copy_poles(poles, count, segments);
        return;
    }
    if (depth_wanted == 1) {
        double left[kvm::kSplitPoles * kPole], right[kvm::kSplitPoles * kPole];
        em0914_(&degree, poles, left, right);
        copy_poles(left, count, segments);
        copy_poles(right, count, segments + segment);
        return;
    }
    const int32_t words = int32_t(segment);
    int pending_depth[kMaxHalvingLevels + 1];
    int pending = 0;
    double current[kvm::kSplitPoles * kPole], right[kvm::kSplitPoles * kPole];
    copy_poles(poles, count, current);
    int depth = 0;
    long written = 0;
    for (;;) {
        if (depth == depth_wanted) {
            copy_poles(current, count, segments + segment * written++);
            if (pending == 0)
                break;
            wf266_(&words, current);
            depth = pending_depth[--pending];
            continue;
        }
        em0914_(&degree, current, current, right);
        wf256_(&words, right);
        pending_depth[pending++] = ++depth;
    }
}

/* ---- knot insertion and clamping ------------------------------------------------------------- */

KV_API void em0922_(const int *n, const int *k, const int *d, const double *poles,
                    const double *knots, const double *t, const int *periodic, double *poles_out,
                    double *knots_out)
{
    const int count = *n, order = *k, dim = *d;
    const bool valid = count >= order && order >= 1 && dim >= 1;
    KV_ASSERT_TEXT(valid, "n >= k >= 1 && d >= 1");
    if (!valid)
        return;
    if (*periodic == 1 && insert_periodic(count, order, dim, poles, knots, *t, poles_out, knots_out))
        return;
    const int s = span_of(order, count + order, knots, *t);
    insert_at_span(count, order, dim, poles, knots, *t, s, poles_out, knots_out);
}

KV_API int em0929_(const int *n, const int *k, double *knots, double *poles)
{
    const int count = *n, order = *k, N = count + order;
    if (count < order || order < 1)
        return 0;
    double *p2 = doubles(long(kPole) * (count + 1)), *t2 = doubles(N + 1);
    if (!p2 || !t2) {
        SM_free(t2);
        SM_free(p2);
        return 0;
    }
    const int dim = kPole, open = 0;
    int front = 0;
    for (int i = 0; i < order; ++i)
        if (knots[i] != 0.0)
            ++front;
    for (int r = 0; r < front; ++r) {
        const double zero = 0.0;
        em0922_(&count, &order, &dim, poles, knots, &zero, &open, p2, t2);
        copy_poles(p2 + kPole, count, poles);
        std::memcpy(knots, t2 + 1, sizeof(double) * size_t(N));
    }
    int back = 0;
    for (int i = N - order; i < N; ++i)
        if (knots[i] != 1.0)
            ++back;
    for (int r = 0; r < back; ++r) {
        const double one = 1.0;
        em0922_(&count, &order, &dim, poles, knots, &one, &open, p2, t2);
        copy_poles(p2, count, poles);
        std::memcpy(knots, t2, sizeof(double) * size_t(N));
    }
    SM_free(t2);
    SM_free(p2);
    return 0;
}

/* ---- splitting at a parameter ---------------------------------------------------------------- */

KV_API void em0925_a(int k, int n, const double *knots, double t, int *span, int *count)
{
    const int N = n + k;
    int s = span_of(k, N, knots, t) - 1;
    while (s >= 1 && std::fabs(knots[s - 1] - t) <= kKnotEqual)
        --s;
    int equal = 0;
    for (int i = 0; i < N; ++i)
        if (std::fabs(knots[i] - t) <= kKnotEqual)
            ++equal;
    *span = s;
    *count = k + n - equal - s;
}

KV_API int em0925_c(int k, int n, const double *knots, const double *poles, double t, int n1,
                    double *knots1, double *poles1, int n2, double *knots2, double *poles2,
                    int normalise)
{
    const int deg = k - 1, N = n + k;
    if (deg < 0 || deg >= kvm::kDeBoorPoles)
        return -1;
    const int a = n1, e = N - n2 - a;
    /* n1 poles before t need a whole span's poles; the second part keeps the poles from a on. */
    if (a < k || a > n || e < 0 || e > k || n2 < 1)
        return -1;
    double L[kvm::kDeBoorPoles * kPole], R[kvm::kDeBoorPoles * kPole];
    kvm::deboor_split(deg, knots + (a - k), poles + kPole * (a - k), t, L, R);

    std::memcpy(knots1, knots, sizeof(double) * size_t(a));
    std::fill(knots1 + a, knots1 + a + k, t);
    copy_poles(poles, a - k, poles1);
    copy_poles(L, k, poles1 + kPole * (a - k));

    std::fill(knots2, knots2 + k, t);
    std::memcpy(knots2 + k, knots + a + e, sizeof(double) * size_t(N - a - e));
    /* Of the last points of de Boor's levels, the first e repeat the knot t that is already
       there e times; the rest begin the second part. */
    copy_poles(R + kPole * e, k - e, poles2);
    copy_poles(poles + kPole * a, n - a, poles2 + kPole * (k - e));

    if (normalise) {
        const int unused = 0, c1 = n1 + k, c2 = n2 + k;
        const double range1[2] = {knots1[k - 1], knots1[n1]};
        const double range2[2] = {knots2[k - 1], knots2[n2]};
        h0911_(&unused, &c1, knots1, range1, knots1);
        if (em0929_(&n1, &k, knots1, poles1) != 0)
            return -1;
        h0911_(&unused, &c2, knots2, range2, knots2);
        if (em0929_(&n2, &k, knots2, poles2) != 0)
            return -1;
    }
    return 0;
}

/* ---- nearest samples and lines --------------------------------------------------------------- */

KV_API void em0154(const double point[3], int n, const double *records, double uv[2])
{
    double best = 1e19;
    int found = -1;
    for (int i = 0; i < n; ++i) {
        const double dist = std::sqrt(kvm::dist2(point, records + 5L * i + 2));
        if (dist < best) {
            best = dist;
            found = i;
        }
    }
    if (found >= 0) {
        uv[0] = records[5L * found];
        uv[1] = records[5L * found + 1];
    }
}

KV_API void em0156(const double point[3], int n, const double *records, double *t)
{
    constexpr double kNear = 1e-4;
    if (n < 1)
        return;
    auto sample = [&](int i) { return records + 4L * i + 1; };
    int nearest = 0;
    double best = kvm::dist2(point, sample(0));
    for (int i = 1; i < n; ++i) {
        const double dist = kvm::dist2(point, sample(i));
        if (dist < best) {
            best = dist;
            nearest = i;
        }
    }
    double result = records[4L * nearest];
    double o[3];
    kvm::sub(point, sample(nearest), o);
    if (std::sqrt(best) > kNear && nearest > 0 && nearest < n - 1) {
        double chord[3], e[3], length;
        kvm::sub(sample(nearest + 1), sample(nearest - 1), chord);
        if (VEC3_unitize(chord, kvm::tolerance_at(1), &length, e) && length >= kNear) {
            const int neighbour = kvm::dot(o, e) <= kNear ? nearest - 1 : nearest + 1;
            double f[3], L;
            kvm::sub(sample(neighbour), sample(nearest), f);
            if (VEC3_unitize(f, kvm::tolerance_at(1), &L, f)) {
                const double dd = kvm::dot(o, f);
                if (dd > kNear && dd < L) {
                    const double tn = records[4L * neighbour];
                    result = neighbour < nearest ? result - dd / L * (result - tn)
                                                 : result + dd / L * (tn - result);
                }
            }
        }
    }
    *t = result;
}

KV_API void em0200_(const double p[2], const double q[2], double *a, double *b, double *c)
{
    const double A = p[1] - q[1], B = q[0] - p[0];
    *a = A;
    *b = B;
    *c = -(B * p[1] + A * p[0]);
}

/* ---- degree elevation ------------------------------------------------------------------------ */

KV_API void em0916_(const double *knots, const int *multiplicities, const int *nb,
                    const double *poles, const int *k, double *knots_out, double *poles_out)
{
    const int runs = *nb, order = *k;
    long M = 0;
    bool valid = runs >= 1 && order >= 1;
    for (int i = 0; valid && i < runs; ++i) {
        valid = multiplicities[i] >= 1;
        M += multiplicities[i];
    }
    valid = valid && M - order >= 1 && M + runs < INT_MAX / long(sizeof(double) * kPole);
    KV_ASSERT_TEXT(valid, "multiplicities >= 1 and M > k");
    if (!valid)
        return;
    const int n = int(M - order), p = order - 1;
    const int Mn = int(M) + runs, nn = Mn - order - 1;
    /* The new knots, and for each 0-based new knot index the 0-based index in the given vector
       of the last knot of the same value. */
    double *tn = doubles(Mn);
    int *last_of = static_cast<int *>(SM_alloc(int(sizeof(int)) * Mn));
    double *work = doubles(long(kPole) * (order + 1) + 2L * order);
    if (!tn || !last_of || !work) {
        SM_free(work);
        SM_free(last_of);
        SM_free(tn);
        return;
    }
    double *args = work + kPole * (order + 1), *all = args + order;
    {
        int w = 0, first = 0;
        for (int r = 0; r < runs; ++r) {
            const double value = knots[first];
            const int last = first + multiplicities[r] - 1;
            for (int c = 0; c <= multiplicities[r]; ++c) {
                tn[w] = value;
                last_of[w++] = last;
            }
            first = last + 1;
        }
    }
    const int new_degree = order;
    for (int j = 0; j < nn; ++j) {
        double q[kPole] = {0.0, 0.0, 0.0, 0.0};
        /* A span of the new vector inside the pole's support, non-empty and on a valid span of
           the given curve, the one nearest the middle of the support. */
        int best = -1, best_distance = INT_MAX, best_r = -1;
        const int lo = std::max(j, new_degree), hi = std::min(j + new_degree, nn - 1);
        for (int s = lo; s <= hi; ++s) {
            if (!(tn[s] < tn[s + 1]))
                continue;
            const int r = last_of[s];
            const int distance = std::abs(2 * s - (2 * j + new_degree));
            if (r >= p && r <= n - 1 && distance < best_distance) {
                best = s;
                best_distance = distance;
                best_r = r;
            }
        }
        if (best < 0) {
            /* No span of the given curve lies in the support (outside its valid range): the
               nearest valid span carries on its polynomial. */
            for (int s = lo; s <= hi && best < 0; ++s)
                if (tn[s] < tn[s + 1])
                    best = s;
            best_r = best < 0 ? p : std::clamp(last_of[best], p, n - 1);
        }
        for (int i = 0; i < order; ++i)
            all[i] = tn[j + 1 + i];
        for (int omit = 0; omit < order; ++omit) {
            int a = 0;
            for (int i = 0; i < order; ++i)
                if (i != omit)
                    args[a++] = all[i];
            Pole value;
            blossom(p, best_r, knots, poles, args, work, value);
            for (int c = 0; c < kPole; ++c)
                q[c] += value[c];
        }
        for (int c = 0; c < kPole; ++c)
            poles_out[long(kPole) * j + c] = q[c] / order;
    }
    std::memcpy(knots_out, tn, sizeof(double) * size_t(Mn));
    SM_free(work);
    SM_free(last_of);
    SM_free(tn);
}
