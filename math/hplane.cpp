/*
 * Points, lines and segments in the XY plane, of the numbered family: distances, feet of
 * perpendiculars, offsets, line equations, intersections of lines and segments with the
 * location of the crossing on each, clipping a segment end into a box, overlap of two triangles,
 * angular tests between directions and scalar comparisons.
 *
 * How it works.
 *  - Two lines a + t (b - a) and c + s (d - c) cross at t = ((c - a) x (d - c)) / ((b - a) x
 *    (d - c)), with x the 2D cross product. h600_ calls them parallel when that denominator is
 *    within TOL(1) of 0; h600a_ first refuses segments shorter than the length tolerance, then
 *    tests the squared sine of the angle between them against TOL(1)^2 and tells collinear
 *    lines (c on line ab) from merely parallel ones.
 *  - The location code of a point on a segment (m4029_) tests the ends first (squared distance
 *    within TOL(3)), then the sign of (p - b) . (p - a), then which end is nearer.
 *  - Triangle overlap (h670_) is the separating-edge test: an edge line of one triangle that has
 *    the opposite vertex on one side and all three vertices of the other triangle strictly on
 *    the other separates them; touching counts as overlap.
 *  - Clipping (h702_, h703_) moves the end p along pq onto the violated bound, x first, then y
 *    from the point the x pass left.
 *
 * No state; every routine reads all its inputs before it writes a result, except the in/out
 * arguments documented in the header.
 */
#include <kvmath/hplane.h>

#include <cmath>

#include <kvmath/hbase.h>
#include <kvmath/vcsys.h>

#include "math/hbase.h"
#include "math/vecops.h"

namespace {

double dot2(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1]; }
double cross2(const double *a, const double *b) { return a[0] * b[1] - a[1] * b[0]; }
void sub2(const double *a, const double *b, double *out)
{
    double x = a[0] - b[0], y = a[1] - b[1];
    out[0] = x, out[1] = y;
}

/* eqz_(v, 0, kind). */
bool near_zero(double v, int kind)
{
    const double zero = 0.0;
    return eqz_(&v, &zero, &kind) != 0;
}

/* h805_(v, w, k). */
bool near_index(double v, double w, int k) { return kvm::within(v, w, kvm::tolerance_at(k)); }

/* Foot of p on the line through a along dir, t = 0 for a direction whose squared length is
   within TOL(k+1) of 0. */
void foot_on_line(const double *a, const double *dir, const double *p, int k, double *foot,
                  double *t)
{
    double l2 = dot2(dir, dir);
    double ax = a[0], ay = a[1];
    if (near_index(l2, 0.0, k)) {
        foot[0] = ax, foot[1] = ay;
        *t = 0.0;
        return;
    }
    double ap[2] = {p[0] - ax, p[1] - ay};
    double tv = dot2(ap, dir) / l2;
    double fx = ax + tv * dir[0], fy = ay + tv * dir[1];
    foot[0] = fx, foot[1] = fy;
    *t = tv;
}

/* An edge line of triangle t (the one opposite vertex k) with the vertex on its non-negative
   side and every vertex of the other triangle strictly on its negative side. */
bool edge_separates(const double *t, int k, const double *other)
{
    int i = (k + 1) % 3, j = (k + 2) % 3;
    double xi = t[2 * i], yi = t[2 * i + 1], xj = t[2 * j], yj = t[2 * j + 1];
    double A = yi - yj, B = xj - xi, C = A * xi + B * yi;
    double sign = A * t[2 * k] + B * t[2 * k + 1] - C < 0 ? -1.0 : 1.0;
    for (int m = 0; m < 3; ++m)
        if (!(sign * (A * other[2 * m] + B * other[2 * m + 1] - C) < 0))
            return false;
    return true;
}

/* The squared distance and location of m4029_. */
int location(const double *p, const double *a, const double *b)
{
    double pa[2], pb[2];
    sub2(p, a, pa);
    sub2(p, b, pb);
    double d1 = dot2(pa, pa), d2 = dot2(pb, pb);
    if (near_zero(d1, 2))
        return 2;
    if (near_zero(d2, 2))
        return 4;
    if (dot2(pb, pa) <= 0)
        return 3;
    return d1 <= d2 ? 1 : 5;
}

/* The point a + t ba where the line through a along ba meets the line through c along dc, from
   ca = c - a and the cross product den of the directions (not zero). */
void crossing(const double *a, const double *ba, const double *dc, const double *ca, double den,
              double *point)
{
    double t = (ca[0] * dc[1] - ca[1] * dc[0]) / den;
    double x = a[0] + t * ba[0], y = a[1] + t * ba[1];
    point[0] = x, point[1] = y;
}

} // namespace

extern "C" {

/* ---- distances and feet ---------------------------------------------------------------------- */

KV_API void h201_(const double p[2], const double q[2], double *d)
{
    double d2;
    h200_(p, q, &d2);
    *d = std::sqrt(d2);
}

KV_API void h202_(const double p[2], const double q[2], int *flag)
{
    double d2;
    h200_(p, q, &d2);
    *flag = near_index(d2, 0.0, 2) ? 1 : 0;
}

KV_API void h203_(const double a[2], const double b[2], const double c[2], int *which)
{
    double da, db;
    h200_(a, c, &da);
    h200_(b, c, &db);
    *which = da < db ? 1 : (db < da ? 2 : 3);
}

KV_API void h204_(const double p[2], const double q[2], const double *r, int *flag)
{
    double d2, r2 = *r * *r;
    h200_(p, q, &d2);
    *flag = kvm::within(d2, 0.0, r2) ? 1 : 0;
}

KV_API void h314_(const double a[2], const double b[2], const double p[2], double foot[2],
                  double *t)
{
    double ba[2];
    sub2(b, a, ba);
    foot_on_line(a, ba, p, 0, foot, t);
}

KV_API void h401_(const double a[2], const double dir[2], const double p[2], double foot[2])
{
    double d[2] = {dir[0], dir[1]}, t;
    foot_on_line(a, d, p, 2, foot, &t);
}

KV_API void h400_(const double a[2], const double b[2], const double p[2], double foot[2])
{
    double ba[2];
    sub2(b, a, ba);
    h401_(a, ba, p, foot);
}

KV_API void h403_(const double p[2], const double a[2], const double b[2], double foot[2],
                  double *t)
{
    double ba[2];
    sub2(b, a, ba);
    foot_on_line(a, ba, p, 2, foot, t);
}

KV_API void h402_(const double a[2], const double *d, const double b[2], double point[2])
{
    double ba[2];
    sub2(b, a, ba);
    double L = std::sqrt(dot2(ba, ba)), dv = *d, ax = a[0], ay = a[1];
    if (L > 0) {
        point[0] = ax + (dv / L) * ba[0];
        point[1] = ay + (dv / L) * ba[1];
    } else {
        point[0] = ax + dv;
        point[1] = ay;
    }
}

KV_API void h210_(const int *side, const double a[2], const double b[2], const double *d,
                  double a_out[2], double b_out[2])
{
    double ax = a[0], ay = a[1], bx = b[0], by = b[1];
    double dv = *side == 1 ? -*d : *d;
    double L = std::hypot(bx - ax, by - ay);
    if (near_index(L, 0.0, 1)) {
        a_out[0] = ax, a_out[1] = ay;
        b_out[0] = bx, b_out[1] = by;
        return;
    }
    double nx = (ay - by) / L, ny = (bx - ax) / L;
    a_out[0] = ax + dv * nx, a_out[1] = ay + dv * ny;
    b_out[0] = bx + dv * nx, b_out[1] = by + dv * ny;
}

KV_API void h217_(const double u[3], const double v[3], double n[2])
{
    double vu[3], w[3], unit[2];
    int status;
    kvm::cross(v, u, vu);
    kvm::cross(u, vu, w);
    vunt2_(w, &status, unit);
    n[0] = -unit[0];
    n[1] = -unit[1];
}

/* ---- line equations -------------------------------------------------------------------------- */

KV_API void h230_(const double a[2], const double b[2], int *status, double *A, double *B,
                  double *C)
{
    double Av = b[1] - a[1], Bv = -(b[0] - a[0]), Cv = b[0] * a[1] - b[1] * a[0];
    if (near_zero(Av * Av + Bv * Bv, 0)) {
        *status = 2;
        return;
    }
    double n = std::sqrt(Av * Av + Bv * Bv + Cv * Cv);
    *A = Av / n;
    *B = Bv / n;
    *C = Cv / n;
    *status = 1;
}

KV_API void h272a_(const double a[2], const double b[2], double dir[2], double *k)
{
    double d[2];
    sub2(b, a, d);
    double kv = d[1] * a[0] - a[1] * d[0];
    dir[0] = d[0], dir[1] = d[1];
    *k = kv;
}

KV_API void h272b_(const double p[2], const double *k, const double dir[2], const int *mode,
                   int *flag)
{
    double eps = *mode == 1 ? 1e-6 : 0.0;
    *flag = std::fabs(dir[1] * p[0] - p[1] * dir[0] + *k) < eps ? 1 : 0;
}

/* ---- intersections --------------------------------------------------------------------------- */

KV_API void h600_(const double a[2], const double b[2], const double c[2], const double d[2],
                  int *status, double point[2])
{
    double ba[2], dc[2], ca[2];
    sub2(b, a, ba);
    sub2(d, c, dc);
    sub2(c, a, ca);
    double den = dc[1] * ba[0] - dc[0] * ba[1];
    if (near_zero(den, 0)) {
        *status = 1;
        return;
    }
    crossing(a, ba, dc, ca, den, point);
    *status = 2;
}

KV_API void h600a_(const double a[2], const double b[2], const double c[2], const double d[2],
                   int *status, double point[2])
{
    double ba[2], dc[2], ca[2];
    sub2(b, a, ba);
    sub2(d, c, dc);
    sub2(c, a, ca);
    double l1 = dot2(ba, ba), l2 = dot2(dc, dc);
    if (near_zero(l1, 2) || near_zero(l2, 2)) {
        *status = 1;
        return;
    }
    double cr = dc[1] * ba[0] - dc[0] * ba[1];
    double sine2 = cr * cr / (l1 * l2);
    if (!near_zero(sine2, 3)) {
        crossing(a, ba, dc, ca, cr, point);
        *status = 2;
        return;
    }
    double e = ca[1] * ba[0] - ca[0] * ba[1];
    *status = near_zero(e * e / l1, 2) ? 4 : 1;
}

KV_API void h601_(const double line1[3], const double line2[3], int *status, double point[2])
{
    double A1 = line1[0], B1 = line1[1], C1 = line1[2];
    double A2 = line2[0], B2 = line2[1], C2 = line2[2];
    double det = A1 * B2 - B1 * A2;
    if (std::fabs(det) <= kvm::tolerance_at(0)) {
        *status = 1;
        return;
    }
    point[0] = (B2 * C1 - B1 * C2) / det;
    point[1] = (A1 * C2 - C1 * A2) / det;
    *status = 2;
}

KV_API void h607_(const double a[2], const double b[2], const double c[2], const double d[2],
                  int *status, double *t1, double *t2, double point[2])
{
    double ba[2], cd[2], ca[2];
    sub2(b, a, ba);
    sub2(c, d, cd);
    sub2(c, a, ca);
    double den = cross2(ba, cd);
    if (std::fabs(den) <= kvm::tolerance_at(0)) {
        *status = 0;
        return;
    }
    double s = cross2(ca, cd) / den, t = cross2(ba, ca) / den;
    double x = a[0] + s * ba[0], y = a[1] + s * ba[1];
    *t1 = s;
    *t2 = t;
    point[0] = x, point[1] = y;
    *status = 1;
}

KV_API void m4029_(const double p[2], const double a[2], const double b[2], int *code)
{
    *code = location(p, a, b);
}

KV_API void m4045_(const double s1[6], const double s2[6], int *status, double point[2],
                   int *code1, int *code2)
{
    int st;
    double x[2];
    h600a_(s1, s1 + 3, s2, s2 + 3, &st, x);
    if (st == 2) {
        *code1 = location(x, s1, s1 + 3);
        *code2 = location(x, s2, s2 + 3);
        point[0] = x[0], point[1] = x[1];
    }
    *status = st == 2 ? 2 : 1;
}

/* ---- clipping and overlap -------------------------------------------------------------------- */

KV_API void h702_(double p[2], const double q[2], const double box[4], int *status)
{
    *status = 1;
    for (int k = 0; k < 2; ++k) {
        double lo = box[k], hi = box[k + 2], pk = p[k];
        if (!(pk < lo || pk > hi))
            continue;
        *status = 2;
        int o = 1 - k;
        double dk = q[k] - p[k], dother = q[o] - p[o];
        h000_(&dk);
        double bound = pk < lo ? lo : hi;
        double delta = bound - pk;
        p[k] = bound;
        p[o] += delta * dother / dk;
    }
}

KV_API void h703_(double p[2], const double q[2], const double box[4], int *status)
{
    *status = 1;
    const int index = 0;
    for (int k = 0; k < 2; ++k) {
        const double interval[2] = {box[2 * k], box[2 * k + 1]};
        int cls;
        h804_(&p[k], interval, &index, &cls);
        if (cls == 1 || cls == 5) {
            *status = 3;
            int o = 1 - k;
            double dk = q[k] - p[k], dother = q[o] - p[o];
            double bound = cls == 1 ? interval[0] : interval[1];
            double delta = bound - p[k];
            p[k] = bound;
            if (!near_zero(dk, 0))
                p[o] += delta * dother / dk;
        } else if (cls == 2 || cls == 4) {
            if (*status != 3)
                *status = 2;
        }
    }
}

KV_API int h670_(const double t1[6], const double t2[6])
{
    for (int k = 0; k < 3; ++k) {
        if (edge_separates(t1, k, t2))
            return 0;
        if (edge_separates(t2, k, t1))
            return 0;
    }
    return 1;
}

/* ---- directions ------------------------------------------------------------------------------ */

KV_API void h704_(const double p[3], const double u[3], const double v[3], double *s, double *t)
{
    double A = kvm::dot(u, u), B = kvm::dot(u, v), C = kvm::dot(v, v);
    double det = A * C - B * B;
    h000_(&det);
    double pu = kvm::dot(p, u), pv = kvm::dot(p, v);
    double sv = (pu * C - pv * B) / det, tv = (pv * A - pu * B) / det;
    *s = sv;
    *t = tv;
}

KV_API void h706_(const double u1[2], const double u2[2], const double u3[2], int *flag)
{
    const double a[3] = {u1[0], u1[1], 0.0}, b[3] = {u2[0], u2[1], 0.0}, c[3] = {u3[0], u3[1], 0.0};
    double cr = a[0] * b[1] - b[0] * a[1], s, t;
    h704_(c, a, b, &s, &t);
    if (cr <= 0)
        *flag = s > 0 && t > 0 ? 1 : 0;
    else
        *flag = s < 0 || t < 0 ? 1 : 0;
}

KV_API void h274_(const double *a1, const double *a2, const double *a3, int *flag)
{
    const double u1[2] = {std::cos(*a1), std::sin(*a1)};
    const double u2[2] = {std::cos(*a2), std::sin(*a2)};
    const double u3[2] = {std::cos(*a3), std::sin(*a3)};
    h706_(u1, u2, u3, flag);
}

KV_API void h273_(const double *a1, const double *a2, const double *a, int *which)
{
    double d1 = std::fabs(*a - *a1), d2 = std::fabs(*a - *a2);
    if (d1 > kvm::kPi)
        d1 = kvm::kTwoPi - d1;
    if (d2 > kvm::kPi)
        d2 = kvm::kTwoPi - d2;
    *which = d1 < d2 ? 1 : (d2 < d1 ? 2 : 3);
}

KV_API void h705_(const int *flag, const double a[2], const double b[2], const double c[2],
                  const double d[2], double point[2])
{
    double ba[2], dc[2];
    sub2(b, a, ba);
    sub2(d, c, dc);
    double l2 = dot2(ba, ba);
    h000_(&l2);
    double t = dot2(dc, ba) / l2;
    double x, y;
    if (near_index(t, 1.0, 1)) {
        x = d[0], y = d[1];
    } else {
        double k = t / (t - 1.0);
        x = k * b[0] + (1.0 - k) * d[0];
        y = k * b[1] + (1.0 - k) * d[1];
    }
    if (*flag != 0) {
        x = 0.2 * x + 0.8 * b[0];
        y = 0.2 * y + 0.8 * b[1];
    }
    point[0] = x, point[1] = y;
}

/* ---- scalar comparisons ---------------------------------------------------------------------- */

KV_API void h807_(const double *a, const double *b, const int *dir, const int *k, int *which)
{
    double tol = kvm::tolerance_at(*k);
    if (*dir == 1)
        *which = *a < *b - tol ? 1 : 2;
    else
        *which = *a > *b + tol ? 1 : 2;
}

KV_API void h808_(const double *a, const double *b, const double *tol, const int *dir, int *which)
{
    if (*dir == 2)
        *which = *a > *b + *tol ? 1 : 2;
    else
        *which = *a < *b - *tol ? 1 : 2;
}

KV_API void h809a_(const double *x, const double interval[2], const int *mode, int *inside)
{
    double v = *x, lo = interval[0], hi = interval[1];
    double tol = *mode == 1 ? 0.005 : 1e-5;
    *inside = (lo <= v && v <= hi) || kvm::within(v, lo, tol) || kvm::within(v, hi, tol) ? 1 : 0;
}

KV_API void h816_(double *x, const double interval[2], const double *tol, int *cls)
{
    double lo = interval[0], hi = interval[1], t = std::fabs(*tol), v = *x;
    if (std::fabs(v - lo) <= t) {
        *x = lo;
        *cls = 2;
    } else if (v <= lo) {
        *cls = 1;
    } else if (std::fabs(v - hi) <= t) {
        *x = hi;
        *cls = 4;
    } else {
        *cls = v > hi ? 5 : 3;
    }
}

KV_API void h649y_(const double *a, const double *b, double *c)
{
    double av = *a, bv = *b, cv = 0.0;
    if (av > 0)
        cv = av;
    if (bv < 0)
        cv = bv;
    *c = cv;
}

KV_API void h900_(const int i[2], int j[2])
{
    /* Two's complement wrap-around, as the INTEGER arithmetic of the callers. */
    int a = int(1u - unsigned(i[0])), b = int(1u - unsigned(i[1]));
    j[0] = a;
    j[1] = b;
}

KV_API int h5500t_(const double a[6], const double b[6], const double *tol)
{
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(a[i] - b[i]) <= *tol))
            return 0;
    return 1;
}

} // extern "C"
