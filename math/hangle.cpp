/*
 * Angles between directions, reduction of angles into arcs and projections onto lines and
 * planes spanned by vectors, of the numbered family.
 *
 * How it works.
 *  - Direction angles come from atan(y/x) moved into the right quadrant (h053_), with the axes
 *    (a component within TOL(1) of 0) answered exactly; arccos (h055_) is pi/2 - atan(c/sqrt(1 -
 *    c^2)). Oriented angles (h060_) take the sine from the length of u x v, signed by the side of
 *    the reference direction, and the cosine from u . v, both of unit vectors.
 *  - h058_ in 2D computes 90 degrees minus the direction angle of (c, sqrt(1 - c^2)) and reduces
 *    it by the period 180, which maps opposite directions onto 0.
 *  - h040_ searches whole turns with h006_: first into the arc, then into the half turns on
 *    either side of the arc's middle.
 *  - h019_ solves the 2x2 Gram system of u and v for the projection of w; a singular system
 *    falls back to the projection on whichever vector is not null.
 *
 * No state. Results are computed before they are written, so outputs may alias inputs.
 */
#include <kvmath/hangle.h>

#include <cmath>

#include <kvmath/hbase.h>
#include <kvmath/vcsys.h>

#include "math/hbase.h"
#include "math/vecops.h"

namespace {

constexpr double kRadiansToDegrees = 57.29577951308235;

double number_tolerance() { return kvm::tolerance_at(0); }

/* c^2 above 1 or within TOL(1) of 1 counts as 1. */
double clamped_square(double c)
{
    double c2 = c * c;
    return c2 > 1.0 || kvm::within(c2, 1.0, number_tolerance()) ? 1.0 : c2;
}

} // namespace

extern "C" {

/* ---- angles ---------------------------------------------------------------------------------- */

KV_API void h053_(const double *y, const double *x, double *angle)
{
    double yv = *y, xv = *x, tol = number_tolerance(), a;
    if (kvm::within(yv, 0.0, tol)) {
        a = xv < 0 ? kvm::kPi : 0.0;
    } else if (kvm::within(xv, 0.0, tol)) {
        a = yv < 0 ? kvm::kThreeHalfPi : kvm::kHalfPi;
    } else {
        a = std::atan(yv / xv);
        if (xv > 0 && yv < 0)
            a += kvm::kTwoPi;
        else if (xv < 0)
            a += kvm::kPi;
    }
    *angle = a;
}

KV_API void h053a_(const double *y, const double *x, double *angle)
{
    const int kind = 0;
    const double zero = 0.0;
    double yv = *y, xv = *x;
    if (eqz_(&yv, &zero, &kind))
        *angle = 0.0;
    else if (eqz_(&xv, &zero, &kind))
        *angle = yv < 0 ? -kvm::kHalfPi : kvm::kHalfPi;
    else
        *angle = std::atan(yv / xv);
}

KV_API void h055_(const double *c, double *angle)
{
    double cv = *c;
    if (cv >= 1.0)
        *angle = 0.0;
    else if (cv <= -1.0)
        *angle = kvm::kPi;
    else
        *angle = kvm::kHalfPi - std::atan(cv / std::sqrt(1.0 - cv * cv));
}

KV_API void h058_(const double u[3], const double v[3], const int *flag, double *degrees)
{
    double angle;
    if (*flag == 1) {
        double uu[3], vv[3];
        int status;
        vunt3_(u, &status, uu);
        vunt3_(v, &status, vv);
        double c = kvm::dot(uu, vv);
        double s = std::sqrt(1.0 - clamped_square(c));
        h053_(&s, &c, &angle);
        *degrees = angle * kRadiansToDegrees;
        return;
    }
    double product = std::hypot(u[0], u[1]) * std::hypot(v[0], v[1]);
    double c = 1.0;
    if (!kvm::within(product, 0.0, number_tolerance()))
        c = (u[0] * v[0] + u[1] * v[1]) / product;
    double s = std::sqrt(1.0 - clamped_square(c));
    h053_(&c, &s, &angle);
    double result = 90.0 - angle * kRadiansToDegrees;
    const double half_turn = 180.0;
    h002_(&result, &half_turn);
    *degrees = result;
}

KV_API void h059_(double *x, double *y, const double *s, const double *c)
{
    double xv = *x, yv = *y, sv = *s, cv = *c;
    *x = xv * cv + yv * sv;
    *y = yv * cv - xv * sv;
}

KV_API void h060_(const double u[3], const double v[3], const double reference[3], double *angle)
{
    double uu[3], vv[3], w[3];
    int su, sv;
    vunt3_(u, &su, uu);
    vunt3_(v, &sv, vv);
    if (!su || !sv) {
        *angle = 0.0;
        return;
    }
    kvm::cross(uu, vv, w);
    double s = kvm::len(w);
    if (kvm::dot(reference, w) < 0)
        s = -s;
    double c = kvm::dot(uu, vv);
    h053_(&s, &c, angle);
}

KV_API void h0602_(const double u[2], const double v[2], double *angle)
{
    const double u3[3] = {u[0], u[1], 0.0}, v3[3] = {v[0], v[1], 0.0};
    const double reference[3] = {0.0, 0.0, -1.0};
    h060_(u3, v3, reference, angle);
}

KV_API void h061_(const double u[3], const double v[3], double *angle)
{
    double n[3];
    int status;
    vcru3_(u, v, &status, n);
    if (status == 1)
        h060_(u, v, n, angle);
    else
        *angle = kvm::dot(u, v) < 0 ? kvm::kPi : 0.0;
}

KV_API void h040_(const double arc[2], double *angle)
{
    const int one = 1;
    const double turn = kvm::kTwoPi;
    double a = *angle, start = arc[0], end = arc[1];
    int found = 0, n = 0;
    h006_(&a, &start, &end, &one, &turn, &found, &n);
    if (!found) {
        double middle = (start + end) / 2.0, after = middle + kvm::kPi;
        h006_(&a, &middle, &after, &one, &turn, &found, &n);
        if (!found) {
            double before = middle - kvm::kPi;
            h006_(&a, &before, &middle, &one, &turn, &found, &n);
        }
    }
    *angle = a + n * kvm::kTwoPi;
}

KV_API int h041_(const double v[3])
{
    const int kind = 0;
    const double zero = 0.0;
    for (int i = 0; i < 3; ++i)
        if (!eqz_(&v[i], &zero, &kind))
            return 0;
    return 1;
}

/* ---- projections ----------------------------------------------------------------------------- */

KV_API void h01901_(const double u[3], const double v[3], double *s)
{
    double uu = kvm::len2(u);
    *s = kvm::within(uu, 0.0, number_tolerance()) ? 0.0 : kvm::dot(u, v) / uu;
}

KV_API void h01905_(const double u[3], const double v[3], double w[3])
{
    double e[3], r[3];
    int status;
    vunt3_(u, &status, e);
    double ve = kvm::dot(v, e);
    for (int i = 0; i < 3; ++i)
        r[i] = v[i] - ve * e[i];
    kvm::copy(r, w);
}

KV_API void h019_(const double u[3], const double v[3], const double w[3], double st[2])
{
    const double tol = kvm::tolerance_at(1);
    double s = 0.0, t = 0.0;
    if (!kvm::within(kvm::len(w), 0.0, tol)) {
        double uu = kvm::dot(u, u), uv = kvm::dot(u, v), vv = kvm::dot(v, v);
        double uw = kvm::dot(u, w), vw = kvm::dot(v, w);
        double g = uu * vv - uv * uv;
        if (!kvm::within(g, 0.0, tol)) {
            s = (uw * vv - vw * uv) / g;
            t = (vw * uu - uw * uv) / g;
        } else if (!kvm::within(uu, 0.0, tol)) {
            s = uw / uu;
        } else if (!kvm::within(vv, 0.0, tol)) {
            t = vw / vv;
        }
    }
    st[0] = s;
    st[1] = t;
}

KV_API void h022_(const int *n, double *a, double *b)
{
    for (int i = 0; i < *n; ++i) {
        double x = a[i];
        a[i] = b[i];
        b[i] = x;
    }
}

} // extern "C"
