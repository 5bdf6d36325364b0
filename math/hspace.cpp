/*
 * Points, lines, segments and planes in space, of the numbered family.
 *
 * How it works.
 *  - Two lines a + s u, c + t v (h632_): with unit u and v, n = unit(u x v) fails only for
 *    parallel lines, which coincide when a lies on the second line. Otherwise the lines meet when
 *    the volume (c - a) . (u x v) vanishes; in either case the answer is the point of the second
 *    line on the plane through a spanned by u and n (normal u x n), which is the crossing when
 *    they meet and the foot of the common perpendicular on the second line when they are skew.
 *  - A line against a plane (h636_) solves N . (p + s U) = d for s; the record form (N, d) lets
 *    the two-plane and three-plane routines reuse it: the common line of two planes passes
 *    through the crossing of the line (p1, n1 x dir), which lies in plane 1, with plane 2.
 *  - Closest points of two lines (h602a_) solve the 2x2 normal equations of
 *    min abs(w + s U - t V)^2 with w = a - c by Cramer's rule.
 *  - A segment against a line (h330_) takes the closest points of the two lines, and falls back
 *    to an end of the segment when the segment's parameter leaves [0, 1] or the two are parallel.
 *
 * Tolerances are read from acom_ at each call (kvm::tolerance_at). No state; every result is
 * computed into locals before it is written, so outputs may alias inputs (except where an input
 * is rewritten in place by contract).
 */
#include <kvmath/hspace.h>

#include <cmath>
#include <initializer_list>

#include <kvmath/hangle.h>
#include <kvmath/hbase.h>
#include <kvmath/vcsys.h>

#include "math/hbase.h"
#include "math/vecops.h"

namespace {

using kvm::within;

double number_tolerance() { return kvm::tolerance_at(0); }
double length_tolerance() { return kvm::tolerance_at(1); }

/* a + s d. */
void along(const double *a, double s, const double *d, double *out)
{
    double x = a[0] + s * d[0], y = a[1] + s * d[1], z = a[2] + s * d[2];
    out[0] = x, out[1] = y, out[2] = z;
}

/* unit(v) as vunt3_ gives it (the zero vector for a null one). */
void unit(const double *v, double *u)
{
    int status;
    vunt3_(v, &status, u);
}

/* The line (p, U) against the plane N . x = d; the body of h636_. */
int line_plane(const double *p, const double *U, const double *N, double d, double *point)
{
    const double tol = number_tolerance();
    const double s = d - kvm::dot(p, N), c = kvm::dot(U, N);
    double x[3];
    kvm::copy(p, x);
    int status;
    if (std::fabs(c) > tol) {
        status = 2;
        along(p, s / c, U, x);
    } else {
        status = std::fabs(s) <= tol ? 3 : 1;
    }
    kvm::copy(x, point);
    return status;
}

/* Side of q against the plane (p0, n) with the given tolerance on n . (q - p0). */
void side_of(const double *p0, const double *n, const double *q, double tol, int *side,
             double *dist)
{
    double w[3];
    kvm::sub(q, p0, w);
    const double s = kvm::dot(n, w);
    if (std::fabs(s) <= tol) {
        *side = 0;
        *dist = 0.0;
        return;
    }
    *dist = std::fabs(s) / kvm::len(n);
    *side = s > 0 ? 1 : -1;
}

/* The squared distance of the point e from the line through p with unit direction u. */
double end_distance2(const double *e, const double *p, const double *u)
{
    double g[3], r[3];
    kvm::sub(e, p, g);
    const double gu = kvm::dot(g, u);
    for (int i = 0; i < 3; ++i)
        r[i] = gu * u[i] - g[i];
    return kvm::len2(r);
}

/* A point x of the common line of the planes (p1, n1) and (p2, n2), whose direction e = n1 x n2
   is not null: the line of plane 1 through p1 across e, met with plane 2 (h635_). */
void common_line_point(const double *p1, const double *n1, const double *e, const double *p2,
                       const double *n2, double *x)
{
    double m[3];
    int status;
    kvm::cross(n1, e, m);
    h635_(p1, m, p2, n2, &status, x);
}

} // namespace

extern "C" {

/* ---- distances and coincidence ---------------------------------------------------------------- */

KV_API void h300_(const double p[3], const double q[3], double *d2) { *d2 = kvm::dist2(p, q); }

KV_API void h302_(const double p[3], const double q[3], int *flag)
{
    *flag = within(kvm::dist2(p, q), 0.0, kvm::tolerance_at(2)) ? 1 : 0;
}

KV_API void h303_(const double a[3], const double b[3], const double c[3], int *which)
{
    const double da = kvm::dist2(a, c), db = kvm::dist2(b, c);
    *which = da < db ? 1 : db < da ? 2 : 3;
}

KV_API void h306_(const double p[3], const double q[3], int *flag)
{
    *flag = within(kvm::dist2(p, q), 0.0, kvm::tolerance_at(7)) ? 1 : 0;
}

KV_API void h307_(const double p[3], const double q[3], const double *tol, int *flag)
{
    *flag = within(std::sqrt(kvm::dist2(p, q)), 0.0, *tol) ? 1 : 0;
}

KV_API void h205_(const double p[3], double s[6], int *flag)
{
    double pp[3];
    kvm::copy(p, pp);
    const double d0 = std::sqrt(kvm::dist2(pp, s)), ds = std::sqrt(kvm::dist2(s + 3, s));
    const double d1 = std::sqrt(kvm::dist2(pp, s + 3));
    if (d0 <= d1 && ds <= d1) {
        kvm::copy(pp, s);
        *flag = 1;
    } else if (ds <= d0 && d1 <= d0) {
        kvm::copy(pp, s + 3);
        *flag = 1;
    } else {
        *flag = 0;
    }
}

/* ---- lines ---------------------------------------------------------------------------------- */

KV_API void h310_(const double p[3], const double a[3], const double dir[3], double *d)
{
    double u[3], w[3], c[3];
    unit(dir, u);
    kvm::sub(p, a, w);
    kvm::cross(u, w, c);
    *d = kvm::len(c);
}

KV_API void h311_(const double p[3], const double a[3], const double b[3], double *d)
{
    double dir[3];
    kvm::sub(b, a, dir);
    h310_(p, a, dir, d);
}

KV_API void h312_(const double a[3], const double b[3], const double c[3], const double d[3],
                  int *flag)
{
    double u[3], v[3];
    kvm::sub(b, a, u);
    kvm::sub(d, c, v);
    unit(u, u);
    unit(v, v);
    *flag = within(std::fabs(kvm::dot(u, v)), 1.0, number_tolerance()) ? 1 : 0;
}

KV_API void h313_(const double a[3], const double b[3], const double c[3], const double d[3],
                  double *dist)
{
    double u[3], v[3];
    kvm::sub(b, a, u);
    kvm::sub(d, c, v);
    h315_(a, u, c, v, dist);
}

KV_API void h315_(const double a[3], const double u[3], const double c[3], const double v[3],
                  double *dist)
{
    double n[3], w[3];
    int ok;
    vcru3_(u, v, &ok, n);
    if (ok) {
        kvm::sub(a, c, w);
        *dist = std::fabs(kvm::dot(n, w));
    } else {
        h310_(a, c, v, dist);
    }
}

KV_API void h316_(const double a[3], const double u[3], const double c[3], const double v[3],
                  double *t1, double *t2, double p1[3], double p2[3])
{
    double mv[3], w[3], st[2];
    kvm::scale(-1.0, v, mv);
    kvm::sub(c, a, w);
    h019_(u, mv, w, st);
    double x1[3], x2[3];
    along(a, st[0], u, x1);
    along(c, st[1], v, x2);
    *t1 = st[0];
    *t2 = st[1];
    kvm::copy(x1, p1);
    kvm::copy(x2, p2);
}

KV_API void h602a_(const double a[3], const double u[3], const double c[3], const double v[3],
                   int *flag, double st[2], double points[6])
{
    double U[3], V[3];
    unit(u, U);
    unit(v, V);
    const double A = kvm::dot(U, U), B = kvm::dot(U, V), C = kvm::dot(V, V);
    const double D = A * C - B * B;
    if (std::fabs(D) <= number_tolerance()) {
        *flag = 1;
        return;
    }
    double w[3];
    kvm::sub(a, c, w);
    const double e = -kvm::dot(w, U), f = -kvm::dot(w, V);
    const double s = (e * C - f * B) / D, t = (e * B - f * A) / D;
    double x1[3], x2[3];
    along(a, s, U, x1);
    along(c, t, V, x2);
    *flag = 0;
    st[0] = s;
    st[1] = t;
    kvm::copy(x1, points);
    kvm::copy(x2, points + 3);
}

KV_API void h318_(const double p[3], const double a[3], const double b[3], int *inside, double *t)
{
    double w[3], d[3];
    kvm::sub(p, a, w);
    kvm::sub(b, a, d);
    const double tt = kvm::dot(w, d) / kvm::len2(d);
    *inside = tt >= 0.0 && tt <= 1.0 ? 1 : 0;
    *t = tt;
}

KV_API void h319_(const double p[3], const double a[3], const double b[3], int *flag)
{
    double dist;
    h311_(p, a, b, &dist);
    int on = 0;
    if (within(dist, 0.0, length_tolerance())) {
        /* On the line; a degenerate segment (a = b) has no parameter and holds only its point. */
        double w[3], d[3];
        kvm::sub(p, a, w);
        kvm::sub(b, a, d);
        const double dd = kvm::len2(d);
        if (dd > 0.0) {
            double t = kvm::dot(w, d) / dd;
            const double unit_interval[2] = {0.0, 1.0};
            const int index = 0;
            h809_(&t, unit_interval, &index, &on);
        } else {
            on = within(kvm::len(w), 0.0, length_tolerance()) ? 1 : 0;
        }
    }
    *flag = on;
}

KV_API void h430_(const double a[3], const double b[3], const double p[3], double foot[3])
{
    double d[3], w[3], f[3];
    kvm::sub(b, a, d);
    const double dd = kvm::len2(d);
    if (within(dd, 0.0, number_tolerance())) {
        kvm::copy(a, f);
    } else {
        kvm::sub(p, a, w);
        along(a, kvm::dot(w, d) / dd, d, f);
    }
    kvm::copy(f, foot);
}

KV_API void h431_(const double a[3], const double u[3], const double p[3], int *status,
                  double foot[3], double *dist)
{
    const double tol = length_tolerance();
    double n[3], w[3];
    unit(u, n);
    kvm::sub(p, a, w);
    const double h = kvm::dot(n, w), L = kvm::len(w);
    double f[3];
    if (within(std::fabs(h), L, tol)) {
        kvm::copy(p, foot);
        *dist = 0.0;
        *status = 2;
        return;
    }
    along(a, h, n, f);
    /* L^2 - h^2 >= 0 to rounding: abs(h) <= L by Cauchy-Schwarz. */
    *dist = within(L, h, tol) ? 0.0 : std::sqrt(std::fmax(L * L - h * h, 0.0));
    kvm::copy(f, foot);
    *status = 1;
}

KV_API void h434_(const double a[3], const double b[3], const double c[3], int *status)
{
    double ab[3], ac[3], x[3];
    kvm::sub(b, a, ab);
    kvm::sub(c, a, ac);
    kvm::cross(ab, ac, x);
    const bool on = kvm::len(x) <= number_tolerance() && kvm::dot(ac, ab) >= 0.0 &&
                    kvm::len(ab) >= kvm::len(ac);
    *status = on ? 2 : 1;
}

KV_API void h1600_(const double p1[3], const double p2[3], double n[3], int *status)
{
    double w[3];
    kvm::sub(p2, p1, w);
    const double e = kvm::dot(n, w);
    if (within(e, 0.0, number_tolerance())) {
        *status = 0;
        return;
    }
    if (e < 0)
        kvm::scale(-1.0, n, n);
    *status = 1;
}

KV_API void h616_(const double a[3], const double b[3], const double p[3], double *t)
{
    double d[3];
    kvm::sub(b, a, d);
    const double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    int k;
    if (ax <= ay)
        k = az < ay ? 1 : 2;
    else
        k = az < ax ? 0 : 2;
    *t = (p[k] - a[k]) / d[k];
}

/* ---- crossings ------------------------------------------------------------------------------ */

KV_API void h632_(const double a[3], double u[3], const double c[3], double v[3], int *status,
                  double point[3])
{
    const double tol1 = number_tolerance();
    /* Both directions made unit in place; a null one becomes the zero vector. */
    for (double *dir : {u, v}) {
        const double l = kvm::len(dir);
        if (within(l, 0.0, tol1))
            dir[0] = dir[1] = dir[2] = 0.0;
        else
            kvm::scale(1.0 / l, dir, dir);
    }
    double n[3];
    int ok;
    vcru3_(u, v, &ok, n);
    if (!ok) {
        double d;
        h310_(a, c, v, &d);
        *status = within(d, 0.0, length_tolerance()) ? 2 : 1;
        return;
    }
    double ca[3], e;
    kvm::sub(c, a, ca);
    h004_(ca, u, v, &e);
    const int st = std::fabs(e) <= tol1 ? 4 : 3;
    /* The second line against the plane through a that holds u and n. */
    double m[3], x[3];
    int plane_status;
    vcru3_(u, n, &ok, m);
    h635_(c, v, a, m, &plane_status, x);
    kvm::copy(x, point);
    *status = st;
}

KV_API void h630_(const double a[3], const double b[3], const double c[3], const double d[3],
                  int *status, double point[3])
{
    double u[3], v[3];
    kvm::sub(b, a, u);
    kvm::sub(d, c, v);
    h632_(a, u, c, v, status, point);
}

KV_API void h631_(const double a[3], const double b[3], const double c[3], const double d[3],
                  int *status, double point[3])
{
    int k;
    double x[3] = {0.0, 0.0, 0.0};
    h630_(a, b, c, d, &k, x);
    double p[3], q[3];
    auto dot_of_differences = [&](const double *e, const double *f, const double *o) {
        kvm::sub(e, o, p);
        kvm::sub(f, o, q);
        return kvm::dot(p, q);
    };
    if (k < 3) {
        double cb[3], ca[3];
        kvm::sub(c, b, cb);
        kvm::sub(c, a, ca);
        const double *at = nullptr;
        if (dot_of_differences(d, c, a) <= 0)
            at = a;
        else if (dot_of_differences(d, c, b) <= 0)
            at = b;
        else if (kvm::dot(cb, ca) <= 0)
            at = c;
        if (at) {
            kvm::copy(at, point);
            *status = 2;
        } else {
            *status = 0;
        }
        return;
    }
    const bool inside = dot_of_differences(b, a, x) <= 0 && dot_of_differences(d, c, x) <= 0;
    kvm::copy(x, point);
    *status = inside ? 1 : 0;
}

KV_API void h633_(const double a[3], const double b[3], const double q[3], const double n[3],
                  int *status, double point[3], double *t)
{
    const double tol = length_tolerance();
    double d[3], w[3];
    kvm::sub(b, a, d);
    kvm::sub(q, a, w);
    const double den = kvm::dot(n, d), num = kvm::dot(n, w);
    if (std::fabs(den) <= tol) {
        if (std::fabs(num) <= tol) {
            kvm::copy(a, point);
            *t = 0.0;
            *status = 2;
        } else {
            *status = 3;
        }
        return;
    }
    const double tt = num / den;
    double x[3];
    along(a, tt, d, x);
    kvm::copy(x, point);
    *t = tt;
    *status = 1;
}

KV_API void h635_(const double p[3], const double u[3], const double q[3], const double n[3],
                  int *status, double point[3])
{
    double U[3], plane[4];
    unit(u, U);
    unit(n, plane);
    plane[3] = kvm::dot(q, plane);
    h636_(p, U, plane, status, point);
}

KV_API void h636_(const double p[3], const double U[3], const double plane[4], int *status,
                  double point[3])
{
    *status = line_plane(p, U, plane, plane[3], point);
}

KV_API void h637_(const double p[3], const double n[3], double plane[4])
{
    const double d = kvm::dot(p, n);
    kvm::copy(n, plane);
    plane[3] = d;
}

KV_API void h634_(const double p1[3], const double n1[3], const double p2[3], const double n2[3],
                  int *status, double point[3], double dir[3])
{
    double e[3];
    int ok;
    vcru3_(n1, n2, &ok, e);
    if (ok) {
        double x[3];
        common_line_point(p1, n1, e, p2, n2, x);
        kvm::copy(x, point);
        kvm::copy(e, dir);
        *status = 2;
        return;
    }
    kvm::copy(e, dir);
    double w[3];
    kvm::sub(p2, p1, w);
    *status = std::fabs(kvm::dot(n1, w)) <= number_tolerance() ? 3 : 1;
}

KV_API void h6343_(const double p1[3], const double n1[3], const double p2[3], const double n2[3],
                   const double p3[3], const double n3[3], int *status, double out[6])
{
    const double tol = number_tolerance();
    double d[3];
    int ok;
    vcru3_(n1, n2, &ok, d);
    if (ok) {
        /* X: a point of the common line of planes 1 and 2; then that line against plane 3. */
        double X[3], Y[3];
        int st;
        common_line_point(p1, n1, d, p2, n2, X);
        h635_(X, d, p3, n3, &st, Y);
        if (st == 2) {
            kvm::copy(Y, out);
            *status = 1;
        } else if (st == 3) {
            kvm::copy(X, out);
            kvm::copy(d, out + 3);
            *status = 2;
        } else {
            *status = 3;
        }
        return;
    }
    double w[3];
    kvm::sub(p2, p1, w);
    if (!within(kvm::dot(n1, w), 0.0, tol)) {
        *status = 3;
        return;
    }
    /* Planes 1 and 2 coincide: their common part with plane 3. */
    double e[3];
    vcru3_(n1, n3, &ok, e);
    if (ok) {
        double X[3];
        common_line_point(p1, n1, e, p3, n3, X);
        kvm::copy(X, out);
        kvm::copy(e, out + 3);
        *status = 2;
        return;
    }
    kvm::sub(p3, p1, w);
    if (within(kvm::dot(n1, w), 0.0, tol)) {
        kvm::copy(p1, out);
        *status = 2;
    } else {
        *status = 3;
    }
}

/* ---- sides, offsets, records ------------------------------------------------------------------ */

KV_API void h638_(const double p0[3], const double n[3], const double q[3], int *side,
                  double *dist)
{
    side_of(p0, n, q, length_tolerance(), side, dist);
}

KV_API void h6381_(const double p0[3], const double n[3], const double q[3], int *side,
                   double *dist)
{
    side_of(p0, n, q, 1e-10, side, dist);
}

KV_API void h309_(const double a[3], const double b[3], const double c[3], const double *d,
                  double a_out[3], double b_out[3])
{
    double ab[3], ac[3], n[3], in_plane[3], e[3];
    kvm::sub(b, a, ab);
    kvm::sub(c, a, ac);
    kvm::cross(ab, ac, n);
    kvm::cross(n, ab, in_plane);
    unit(in_plane, e);
    const double dd = *d;
    double x[3], y[3];
    along(a, dd, e, x);
    along(b, dd, e, y);
    kvm::copy(x, a_out);
    kvm::copy(y, b_out);
}

KV_API void h837_(double p[3], double dir[3], const double range[2])
{
    const double r0 = range[0], r1 = range[1];
    unit(dir, dir);
    along(p, r0, dir, p);
    kvm::scale(r1 - r0, dir, dir);
}

KV_API void h850_(const double s1[6], const double s2[6], const double *tol, int *flag)
{
    int f = 0;
    if (std::sqrt(kvm::dist2(s1 + 3, s1)) <= std::fabs(*tol)) {
        const int index = 1;
        h805_(&s1[0], &s2[0], &index, &f);
        if (f == 1)
            h805_(&s1[3], &s2[3], &index, &f);
    }
    *flag = f;
}

KV_API double h330_(const double a[3], const double b[3], const double p[3], const double u[3])
{
    double d[3], w[3];
    kvm::sub(b, a, d);
    kvm::sub(p, a, w);
    const double du = kvm::dot(d, u), dd = kvm::len2(d), dw = kvm::dot(d, w),
                 wu = kvm::dot(w, u);
    const double D = du * du - dd;
    if (std::fabs(D) > 1e-10) {
        const double s = (dw - du * wu) / (dd - du * du);
        if (s < 0)
            return end_distance2(a, p, u);
        if (s <= 1) {
            const double t = (dd * wu - du * dw) / (du * du - dd);
            double r[3];
            for (int i = 0; i < 3; ++i)
                r[i] = w[i] - s * d[i] + t * u[i];
            return kvm::len2(r);
        }
    }
    return end_distance2(b, p, u);
}

} // extern "C"
