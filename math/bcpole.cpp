/*
 * Weighted poles of rational B-curves and the bounding box of a rational B-curve.
 *
 * How it works.
 *  - A pole (X, Y, Z, W) stands for the point (X/W, Y/W, Z/W); every comparison, distance and
 *    projection works on that point and a result pole takes the weight of the pole it came
 *    from.
 *  - All poles one point: a quick test of two far-apart poles, then every point against the
 *    mean with the squared tolerance ((n - 1) 1e-10/n)^2, the most a point may stray when the
 *    others sit exactly on the mean.
 *  - The box: each span of the range in Bezier form (e0925_), cut to the range at the first and
 *    last span (em0912_), halved three levels deep into 8 pieces (em0926_); the points of all
 *    their poles bound the curve, since for positive weights each rational Bezier piece lies in
 *    the convex hull of its poles' points. The subdivision brings the hull close to the curve
 *    where the control polygon stands far off it. A periodic curve's range is first split at
 *    the period boundary (k71433_).
 *
 * No state. The box routine keeps its Bezier pieces on the stack (order up to 24, the limit of
 * the subdivision routines).
 */
#include <kvmath/bcpole.h>

#include <cmath>
#include <limits>

#include <kvmath/ecurve.h>
#include <kvmath/hspace.h>
#include <kvmath/knotseq.h>

#include "foundation/error_internal.h"
#include "math/hbase.h"
#include "math/vecops.h"

namespace {

constexpr int kPole = 4;
constexpr double kWeightEqual = 1e-10;
constexpr double kIdenticalStep = 1e-10;
/* The largest order whose Bezier pieces em0912_ and em0926_ handle. */
constexpr int kMaxOrder = 24;
constexpr int kLevels = 3;
constexpr int kPieces = 1 << kLevels;

void point_of(const double *pole, double *p)
{
    const double w = pole[3];
    p[0] = pole[0] / w, p[1] = pole[1] / w, p[2] = pole[2] / w;
}

/* The running box of the curve's points. */
struct Box {
    double lo[3], hi[3];
    bool any = false;

    void add(const double *pole)
    {
        double p[3];
        point_of(pole, p);
        for (int i = 0; i < 3; ++i) {
            if (!any || p[i] < lo[i])
                lo[i] = p[i];
            if (!any || p[i] > hi[i])
                hi[i] = p[i];
        }
        any = true;
    }
};

/* Adds the Bezier pieces of the curve over [t0, t1] (one range inside the knot range) to the
   box. */
void box_range(const BC_curve_t &c, double t0, double t1, Box &box)
{
    const int k = c.order, degree = k - 1, N = c.n_poles + k;
    const double tol = kvm::tolerance_at(0);
    int first, last;
    e4322_(&k, &N, c.knots, &t0, &first);
    e4322_(&k, &N, c.knots, &t1, &last);
    double bezier[kPole * kMaxOrder], cut[kPole * kMaxOrder];
    double pieces[kPole * kMaxOrder * kPieces];
    for (int span = first; span <= last; ++span) {
        /* 1-based span `span` is [T(span - 1), T(span)]; its poles and the knots e0925_ reads
           start at 0-based offset span - 1 - k. */
        const double a = c.knots[span - 2], b = c.knots[span - 1];
        if (!(b - a > tol))
            continue;
        const int offset = span - 1 - k;
        e0925_(&degree, c.knots + offset, c.poles + kPole * offset, bezier);
        const double *segment = bezier;
        if (span == first || span == last) {
            const double range[2] = {span == first ? t0 : a, span == last ? t1 : b};
            if (kvm::within(range[0], range[1], tol))
                continue;
            const double ends[2] = {a, b};
            em0912_(&degree, ends, bezier, range, cut);
            segment = cut;
        }
        const int levels = kLevels;
        em0926_(&k, segment, &levels, pieces);
        for (int i = 0; i < k * kPieces; ++i)
            box.add(pieces + kPole * i);
    }
}

} // namespace

extern "C" {

KV_API kv_logical bc_POLE_equal_in_3d(const double a[4], const double b[4])
{
    double p[3], q[3];
    point_of(a, p);
    point_of(b, q);
    return kvm::dist2(p, q) <= kvm::tolerance_at(2);
}

KV_API kv_logical bc_POLE_equal_in_4d(const double a[4], const double b[4])
{
    return std::fabs(a[3] - b[3]) <= kWeightEqual && bc_POLE_equal_in_3d(a, b);
}

KV_API double bc_POLE_3d_distance(const double a[4], const double b[4], double difference[3])
{
    double p[3], q[3], d[3];
    point_of(a, p);
    point_of(b, q);
    kvm::sub(p, q, d);
    kvm::copy(d, difference);
    return kvm::len(d);
}

KV_API void bc_POLE_translate_pole(const double pole[4], const double offset[3], double out[4])
{
    const double w = pole[3];
    double p[3];
    point_of(pole, p);
    kvm::add(p, offset, p);
    out[0] = w * p[0], out[1] = w * p[1], out[2] = w * p[2], out[3] = w;
}

KV_API void bc_POLE_project_to_line(const double pole[4], const double line1[4],
                                    const double line2[4], double out[4])
{
    const double w = pole[3];
    double p[3], a[3], b[3], foot[3];
    point_of(pole, p);
    point_of(line1, a);
    point_of(line2, b);
    h430_(a, b, p, foot);
    out[0] = w * foot[0], out[1] = w * foot[1], out[2] = w * foot[2], out[3] = w;
}

KV_API void bc_POLE_average_in_3d(const double *poles, int n, double point[3])
{
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        double p[3];
        point_of(poles + kPole * i, p);
        kvm::add(sum, p, sum);
    }
    kvm::scale(1.0 / n, sum, point);
}

KV_API kv_logical bc_POLE_identical_poles_in_3d(const double *poles, int n)
{
    if (n < 1)
        return 1;
    /* Pole ceil(n/2); a single pole is compared with itself. */
    const int far = n == 1 ? 0 : (n + 1) / 2;
    if (!bc_POLE_equal_in_3d(poles, poles + kPole * far))
        return 0;
    double mean[3];
    bc_POLE_average_in_3d(poles, n, mean);
    const double step = double(n - 1) * kIdenticalStep / n, t = step * step;
    for (int i = 0; i < n; ++i) {
        double p[3];
        point_of(poles + kPole * i, p);
        if (kvm::dist2(p, mean) > t)
            return 0;
    }
    return 1;
}

KV_API void bc_xyz_box(const BC_curve_t *curve, const double range[2], double box[6])
{
    const BC_curve_t &c = *curve;
    KV_ASSERT_TEXT(c.order >= 1 && c.order <= kMaxOrder && c.n_poles >= c.order,
                   "1 <= order <= 24 && n_poles >= order");
    Box b;
    if (c.order >= 1 && c.order <= kMaxOrder && c.n_poles >= c.order) {
        if (c.periodic == 1) {
            double ranges[4];
            int n;
            k71433_(range, ranges, &n);
            for (int i = 0; i < n; ++i)
                box_range(c, ranges[2 * i], ranges[2 * i + 1], b);
        } else {
            box_range(c, range[0], range[1], b);
        }
    }
    if (!b.any) {
        const double inf = std::numeric_limits<double>::infinity();
        for (int i = 0; i < 3; ++i)
            b.lo[i] = inf, b.hi[i] = -inf;
    }
    for (int i = 0; i < 3; ++i)
        box[i] = b.lo[i], box[3 + i] = b.hi[i];
}

} // extern "C"
