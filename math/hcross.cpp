/*
 * Lines and planes against curves, surfaces and boxes, of the numbered family.
 *
 * How it works.
 *  - Plane curves lie in the XY plane of a coordinate system M (rows = axes): the line or plane
 *    is taken into that frame (M p), met with the curve there and the points are returned
 *    through M^T. The ellipse is handled as the unit circle of the affine map
 *    x' = (x cos + y sin)/a, y' = (y cos - x sin)/b (points), whose normals map by
 *    (a (n.x cos + n.y sin), b (n.y cos - n.x sin), n.z).
 *  - A line that is not in the curve's plane meets the curve only where it pierces that plane:
 *    the piercing point is tested against the curve (a fixed 1e-4 for the circle, 1e-5 for the
 *    parabola, TOL(2) for the hyperbola). A line in the plane gives a quadratic: in the local y
 *    for the parabola, and for the hyperbola (a/c, b s/c) the line B c - A s = dy a in the
 *    (cos t, sin t) plane met with the unit circle.
 *  - Rays against quadrics: the ray p + t u put into the surface's equation gives a quadratic
 *    in t (|p + t u - C|^2 = r^2; the squared distance from the axis; the squared cosine of the
 *    angle from the cone's axis); the roots come smaller magnitude first.
 *  - Boxes by slabs: each pair of opposite faces bounds the parameter along p -> q to an
 *    interval; the box's range is the intersection of the three, empty when two are disjoint.
 *
 * No state; results are computed into locals before they are written.
 */
#include <kvmath/hcross.h>

#include <algorithm>
#include <cmath>

#include <kvmath/hangle.h>
#include <kvmath/hbase.h>
#include <kvmath/hcircle.h>
#include <kvmath/hroots.h>
#include <kvmath/hspace.h>
#include <kvmath/hxform.h>
#include <kvmath/vcsys.h>

#include "math/hbase.h"
#include "math/vecops.h"

namespace {

using kvm::within;

/* The fixed tolerance of the line and the circle, and of the parabola's piercing test. */
constexpr double kCircleTolerance = 1e-4;
constexpr double kParabolaTolerance = 1e-5;

double number_tolerance() { return kvm::tolerance_at(0); }
double length_tolerance() { return kvm::tolerance_at(1); }

/* M p: local coordinates of a world point. */
void to_local(const double *M, const double *p, double *q) { h100_(p, M, q); }

/* M^T q: world coordinates of a local point. */
void to_world(const double *M, const double *q, double *p)
{
    const double x = M[0] * q[0] + M[3] * q[1] + M[6] * q[2];
    const double y = M[1] * q[0] + M[4] * q[1] + M[7] * q[2];
    const double z = M[2] * q[0] + M[5] * q[1] + M[8] * q[2];
    p[0] = x, p[1] = y, p[2] = z;
}

void unit3(const double *v, int *status, double *u) { vunt3_(v, status, u); }

/* The conic's frame inside the local XY plane (centre or vertex, rotation), its level and axes.
   to_frame gives a local point's coordinates in the conic's own frame. */
struct ConicFrame : kvm::PlaneFrame {
    double z, a, b;

    explicit ConicFrame(const double *rec)
        : PlaneFrame{rec[7], rec[8], rec[12], rec[11]}, z(rec[2]), a(rec[9]), b(rec[10])
    {
    }
    /* The conic's own point back in local coordinates at the level. */
    void local(const double *o, double *q) const
    {
        from_frame(o, q);
        q[2] = z;
    }
};

/* The affine map that takes an ellipse (axes a, b, turned by the angle of cosine cs and sine
   sn) to a unit circle: a local point turned back about the origin and divided by the axes, z
   kept; o may be q. */
struct Squeeze {
    double a, b, cs, sn;

    void operator()(const double *q, double *o) const
    {
        const double x = q[0], y = q[1];
        o[0] = (x * cs + y * sn) / a;
        o[1] = (y * cs - x * sn) / b;
        o[2] = q[2];
    }
};

/* The point p + t u of a ray. */
void ray_point(const double *p, const double *u, double t, double *x)
{
    for (int j = 0; j < 3; ++j)
        x[j] = p[j] + t * u[j];
}

/* Records the i-th hit of a ray: its parameter, its point x, and the unit normal along v (left
   as it is when v is within the length tolerance of null). */
void record_hit(int i, double t, const double *x, const double *v, double *ts, double *points,
                double *normals)
{
    const double l = kvm::len(v);
    if (l > length_tolerance())
        kvm::scale(1.0 / l, v, normals + 3 * i);
    kvm::copy(x, points + 3 * i);
    ts[i] = t;
}

/* Orders two roots by magnitude: the smaller first, the second first on a tie. */
void order_by_magnitude(int n, double *t)
{
    if (n == 2 && !(std::fabs(t[0]) < std::fabs(t[1])))
        std::swap(t[0], t[1]);
}

/* The slab between the face planes through f1 (normal N) and f2 (normal -N), for h6357b_ and
   hp6358_. */
void slab(const double *p, const double *q, const double *f1, const double *f2, const double *N,
          int unit, int *state, double *range)
{
    int st = 0;
    double point[3], t = 0.0;
    h633_(p, q, f1, N, &st, point, &t);
    if (st == 1) {
        double r0 = t, r1 = t;
        if (unit == 1) {
            const double minus[3] = {-N[0], -N[1], -N[2]};
            int st2 = 0;
            double t2 = 0.0;
            h633_(p, q, f2, minus, &st2, point, &t2);
            if (st2 == 1) {
                if (t2 < r0)
                    r0 = t2;
                else
                    r1 = t2;
            }
        }
        range[0] = r0, range[1] = r1;
        *state = 2;
    } else if (st == 2) {
        *state = 1;
    } else {
        double d1[3], d2[3];
        kvm::sub(f1, p, d1);
        kvm::sub(f2, p, d2);
        *state = (kvm::dot(N, d1) < 0.0 || -kvm::dot(N, d2) < 0.0) ? 0 : 1;
    }
}

/* Combines a slab's state and range into the box's: false when the line misses the box. */
bool combine(int state, const double *next, bool *have, double *range)
{
    if (state == 0)
        return false;
    if (state != 2)
        return true;
    if (!*have) {
        range[0] = next[0], range[1] = next[1];
        *have = true;
        return true;
    }
    if (range[1] < next[0] || next[1] < range[0])
        return false;
    range[0] = std::max(range[0], next[0]);
    range[1] = std::min(range[1], next[1]);
    return true;
}

/* The local points of the parabola's or hyperbola's line that lies in the plane, or false
   when the line is not in the conic's plane. */
bool in_plane(const ConicFrame &f, const double *q0, const double *q1, double *o0, double *o1)
{
    if (std::fabs(q0[2] - f.z) > length_tolerance())
        return false;
    f.to_frame(q0, o0);
    f.to_frame(q1, o1);
    return true;
}

/* The point X where the line q0 -> q1 pierces the conic's level (its z set to the level), and
   its coordinates o in the conic's own frame. */
void piercing(const ConicFrame &f, const double *q0, const double *q1, double *X, double *o)
{
    const double s = (f.z - q0[2]) / (q1[2] - q0[2]);
    for (int i = 0; i < 3; ++i)
        X[i] = q0[i] + s * (q1[i] - q0[i]);
    X[2] = f.z;
    f.to_frame(X, o);
}

} // namespace

extern "C" {

/* ---- lines against plane curves -------------------------------------------------------------- */

KV_API void h611_(const double P[6], const double circle[6], const double M[9], int *status,
                  double angles[2], double points[6])
{
    *status = 1;
    const double cx = circle[2], cy = circle[3], z = circle[4], r = circle[5];
    const double eps = kCircleTolerance;
    double q0[3], q1[3], d[3], u[3];
    to_local(M, P, q0);
    to_local(M, P + 3, q1);
    kvm::sub(q1, q0, d);
    int ok;
    unit3(d, &ok, u);
    double found[2][3];
    int st = 1;
    if (std::fabs(u[2]) <= eps) {
        if (std::fabs(q0[2] - z) > eps)
            return;
        const double c[2] = {cx, cy};
        double p1[2], p2[2];
        h605_(q0, q1, c, &r, &st, p1, p2);
        if (st == 1)
            return;
        found[0][0] = p1[0], found[0][1] = p1[1];
        found[1][0] = p2[0], found[1][1] = p2[1];
    } else {
        const double s = (z - q0[2]) / u[2];
        const double X[2] = {q0[0] + s * u[0], q0[1] + s * u[1]};
        if (std::fabs(std::hypot(X[0] - cx, X[1] - cy) - r) > eps)
            return;
        found[0][0] = X[0], found[0][1] = X[1];
        st = 2;
    }
    for (int i = 0; i < st - 1; ++i) {
        const double dy = found[i][1] - cy, dx = found[i][0] - cx;
        h053_(&dy, &dx, &angles[i]);
        found[i][2] = z;
        to_world(M, found[i], points + 3 * i);
    }
    *status = st;
}

KV_API void h612_(const double P[6], const double conic[13], const double M[9], int *status,
                  double angles[2], double points[6])
{
    const ConicFrame f(conic);
    const Squeeze squeeze{f.a, f.b, f.cs, f.sn};
    double line[6];
    to_local(M, P, line);
    to_local(M, P + 3, line + 3);
    squeeze(line, line);
    squeeze(line + 3, line + 3);
    const double centre[3] = {f.cx, f.cy, f.z};
    double c[3];
    squeeze(centre, c);
    const double circle[6] = {conic[0], conic[1], c[0], c[1], f.z, 1.0};
    double identity[9];
    const double one = 1.0;
    h922_(&one, identity);
    int st = 1;
    double a2[2], pts[6];
    h611_(line, circle, identity, &st, a2, pts);
    for (int i = 0; i < st - 1; ++i) {
        const double x = f.a * pts[3 * i], y = f.b * pts[3 * i + 1];
        const double q[3] = {x * f.cs - y * f.sn, x * f.sn + y * f.cs, f.z};
        angles[i] = a2[i];
        to_world(M, q, points + 3 * i);
    }
    *status = st;
}

KV_API void h613_(const double P[6], const double conic[13], const double M[9], int *status,
                  double t[2], double points[6])
{
    *status = 1;
    const ConicFrame f(conic);
    double q0[3], q1[3];
    to_local(M, P, q0);
    to_local(M, P + 3, q1);
    const double dz = q1[2] - q0[2];
    if (std::fabs(dz) > length_tolerance()) {
        double X[3], o[2];
        piercing(f, q0, q1, X, o);
        if (o[0] < 0.0)
            return;
        /* y' = 0 exactly (the vertex) takes the sign +1. */
        const double sign = o[1] >= 0.0 ? 1.0 : -1.0;
        const double on[2] = {o[1] * o[1] / f.a, sign * std::sqrt(f.a * o[0])};
        if (!(std::hypot(o[0] - on[0], o[1] - on[1]) <= kParabolaTolerance))
            return;
        t[0] = o[1];
        to_world(M, X, points);
        *status = 2;
        return;
    }
    double o0[2], o1[2];
    if (!in_plane(f, q0, q1, o0, o1))
        return;
    const double dx = o1[0] - o0[0], dy = o1[1] - o0[1];
    const double c[3] = {dy * o0[0] - o0[1] * dx, dx, -dy / f.a};
    double re[2], im[2];
    int kind, degree, nreal;
    h014_(c, re, im, &kind, &degree, &nreal);
    if (kind != 3)
        return;
    int st = nreal + 1;
    if (nreal == 2 && within(re[0], re[1], number_tolerance()))
        st = 2;
    for (int i = 0; i < st - 1; ++i) {
        const double y = re[i], own[2] = {y * y / f.a, y};
        double q[3];
        f.local(own, q);
        t[i] = y;
        to_world(M, q, points + 3 * i);
    }
    *status = st;
}

KV_API void h614_(const double P[6], const double conic[13], const double M[9], int *status,
                  double points[6], double t[2])
{
    *status = 1;
    const ConicFrame f(conic);
    const double tol = length_tolerance();
    double q0[3], q1[3];
    to_local(M, P, q0);
    to_local(M, P + 3, q1);
    const double dz = q1[2] - q0[2];
    if (std::fabs(dz) > tol) {
        double X[3], o[2];
        piercing(f, q0, q1, X, o);
        if (o[0] < 0.0 || within(o[0], 0.0, tol))
            return;
        const double c = f.a / o[0], s = o[1] * c / f.b;
        if (!within(std::hypot(c, s), 1.0, tol))
            return;
        t[0] = o[1];
        to_world(M, X, points);
        *status = 2;
        return;
    }
    double o0[2], o1[2];
    if (!in_plane(f, q0, q1, o0, o1))
        return;
    const double dx = o1[0] - o0[0], dy = o1[1] - o0[1];
    const double A = -dx * f.b, B = dy * o0[0] - o0[1] * dx;
    if (within(std::hypot(A, B), 0.0, tol))
        return;
    double base[2];
    if (std::fabs(B) <= std::fabs(A))
        base[0] = 0.0, base[1] = -dy * f.a / A;
    else
        base[0] = dy * f.a / B, base[1] = 0.0;
    const double ahead[2] = {base[0] + A, base[1] + B}, origin[2] = {0.0, 0.0}, one = 1.0;
    int st = 1;
    double cs[2][2];
    h605_(base, ahead, origin, &one, &st, cs[0], cs[1]);
    int kept = 0;
    double keep[2][2];
    for (int i = 0; i < st - 1; ++i)
        if (cs[i][0] > 0.0) {
            keep[kept][0] = cs[i][0], keep[kept][1] = cs[i][1];
            ++kept;
        }
    for (int i = 0; i < kept; ++i) {
        const double c = keep[i][0], s = keep[i][1];
        const double own[2] = {f.a / c, f.b * s / c};
        double q[3];
        f.local(own, q);
        t[i] = own[1];
        to_world(M, q, points + 3 * i);
    }
    *status = kept + 1;
}

/* ---- planes against circles ------------------------------------------------------------------ */

KV_API void h641_(const double P1[3], const double N1[3], const double M[9],
                  const double centre[3], const double *r, int *side, int *status,
                  double angles[2])
{
    *side = 0;
    *status = 4;
    double q1[3], n[3];
    to_local(M, P1, q1);
    to_local(M, N1, n);
    const double ez[3] = {0.0, 0.0, 1.0};
    int st = 0;
    double point[3], dir[3];
    h634_(centre, ez, q1, n, &st, point, dir);
    if (st == 3)
        return;
    int result = 1;
    if (st == 2) {
        h603_(point, dir, centre, r, &result, angles);
        if (result == 3) {
            *side = -1;
            *status = 3;
            return;
        }
    }
    double d[3];
    kvm::sub(q1, centre, d);
    *side = kvm::dot(n, d) < 0.0 ? 1 : -1;
    *status = result;
}

KV_API void h642_(const double P1[3], const double N1[3], const double M[9],
                  const double centre[3], const double *a, const double *b, const double *cs,
                  const double *sn, int *side, int *status, double angles[2])
{
    const double av = *a, bv = *b, c = *cs, s = *sn;
    const Squeeze squeeze{av, bv, c, s};
    double q1[3], n[3], m[3], centre1[3];
    to_local(M, P1, q1);
    squeeze(q1, q1);
    to_local(M, N1, n);
    const double mapped[3] = {av * (n[0] * c + n[1] * s), bv * (n[1] * c - n[0] * s), n[2]};
    int ok;
    unit3(mapped, &ok, m);
    squeeze(centre, centre1);
    double identity[9];
    const double one = 1.0;
    h922_(&one, identity);
    h641_(q1, m, identity, centre1, &one, side, status, angles);
}

KV_API void h651_(const double P1[3], const double N1[3], const double M[9],
                  const double centre[3], const double *r, int *status, double record[8])
{
    int side = 0, st = 4;
    double a[2] = {0.0, 0.0};
    h641_(P1, N1, M, centre, r, &side, &st, a);
    record[0] = a[0];
    record[4] = a[1];
    const int points = st == 3 ? 2 : st == 2 ? 1 : 0;
    for (int i = 0; i < points; ++i) {
        double *p = record + 4 * i + 1;
        p[0] = centre[0] + *r * std::cos(a[i]);
        p[1] = centre[1] + *r * std::sin(a[i]);
        p[2] = centre[2];
    }
    *status = st;
}

KV_API void h652_(const double P[3], const double M[9], const double c[2], const double *r,
                  double circle[6])
{
    double q[3];
    to_local(M, P, q);
    circle[0] = 0.0;
    circle[1] = kvm::kTwoPi;
    circle[2] = c[0];
    circle[3] = c[1];
    circle[4] = q[2];
    circle[5] = *r;
}

/* ---- rays against surfaces ------------------------------------------------------------------- */

KV_API void h6354_(const double p[3], const double u[3], const double sphere[4], int *n,
                   double t[2], double points[6], double normals[6])
{
    double w[3];
    kvm::sub(p, sphere, w);
    const double r = sphere[3];
    const double c[3] = {kvm::len2(w) - r * r, 2.0 * kvm::dot(w, u), 1.0};
    double re[2], im[2];
    int kind, degree, nreal;
    h014_(c, re, im, &kind, &degree, &nreal);
    const int count = kind == 3 ? nreal : 0;
    order_by_magnitude(count, re);
    for (int i = 0; i < count; ++i) {
        double x[3], v[3];
        ray_point(p, u, re[i], x);
        kvm::sub(x, sphere, v);
        record_hit(i, re[i], x, v, t, points, normals);
    }
    *n = count;
}

KV_API void h6352_(const double p[3], const double u[3], const double cylinder[8], int *n,
                   double t[2], double points[6], double normals[6])
{
    const double *C = cylinder, *A = cylinder + 3;
    double w[3];
    kvm::sub(p, C, w);
    const double wa = kvm::dot(w, A), ua = kvm::dot(u, A);
    const double c[3] = {kvm::len2(w) - wa * wa - cylinder[7], 2.0 * (kvm::dot(w, u) - wa * ua),
                         1.0 - ua * ua};
    int count = 0;
    double roots[2];
    h032_(c, &count, roots);
    order_by_magnitude(count, roots);
    for (int i = 0; i < count; ++i) {
        double x[3], v[3], axial[3];
        ray_point(p, u, roots[i], x);
        kvm::sub(x, C, v);
        kvm::scale(kvm::dot(v, A), A, axial);
        kvm::sub(v, axial, v);
        record_hit(i, roots[i], x, v, t, points, normals);
    }
    *n = count;
}

KV_API void h6353_(const double p[3], const double u[3], const double cone[7], int *n,
                   double t[2], double points[6], double normals[6])
{
    const double *C = cone, *A = cone + 3;
    const double ca = std::cos(cone[6]), sa = std::sin(cone[6]), c2 = ca * ca;
    double w[3];
    kvm::sub(p, C, w);
    const double wa = kvm::dot(w, A), ua = kvm::dot(u, A);
    const double c[3] = {wa * wa - kvm::len2(w) * c2, 2.0 * (wa * ua - kvm::dot(w, u) * c2),
                         ua * ua - c2};
    int count = 0;
    double roots[2];
    h032_(c, &count, roots);
    order_by_magnitude(count, roots);
    int kept = 0;
    double kt[2], kp[2][3], kn[2][3];
    for (int i = 0; i < count; ++i) {
        double x[3], v[3];
        ray_point(p, u, roots[i], x);
        kvm::sub(x, C, v);
        const double l = kvm::len(v);
        if (l <= length_tolerance())
            continue;
        kvm::scale(1.0 / l, v, v);
        if (kvm::dot(v, A) <= 0.0)
            continue;
        for (int j = 0; j < 3; ++j)
            kn[kept][j] = (ca * v[j] - A[j]) / sa;
        kvm::copy(x, kp[kept]);
        kt[kept] = roots[i];
        ++kept;
    }
    for (int i = 0; i < kept; ++i) {
        t[i] = kt[i];
        kvm::copy(kp[i], points + 3 * i);
        kvm::copy(kn[i], normals + 3 * i);
    }
    *n = kept;
}

/* ---- lines against boxes --------------------------------------------------------------------- */

KV_API void h6355_(double a[3], double b[3], const double box[12], int *ok)
{
    const double *C = box, *A1 = box + 3, *A2 = box + 6, *A3 = box + 9;
    double d[3], U[3];
    kvm::sub(b, a, d);
    int unit = 0;
    unit3(d, &unit, U);
    *ok = unit;
    if (unit == 0)
        return;
    double m[3], r[3], R[3];
    h430_(a, b, C, m);
    kvm::sub(m, C, r);
    int r_unit = 0;
    unit3(r, &r_unit, R);
    if (r_unit == 1) {
        const double e = std::fabs(kvm::dot(A1, R)) + std::fabs(kvm::dot(A2, R)) +
                         std::fabs(kvm::dot(A3, R));
        if (e < kvm::len(r)) {
            *ok = 0;
            return;
        }
    }
    const double h = std::fabs(kvm::dot(A1, U)) + std::fabs(kvm::dot(A2, U)) +
                     std::fabs(kvm::dot(A3, U));
    for (int i = 0; i < 3; ++i) {
        b[i] = m[i] + h * U[i];
        a[i] = m[i] - h * U[i];
    }
    *ok = 1;
}

KV_API void h6357b_(const double p[3], const double q[3], const double C[3], const double A[3],
                    int *state, int *unit, double range[2])
{
    *state = 0;
    double N[3], f1[3], f2[3];
    int u = 0;
    unit3(A, &u, N);
    *unit = u;
    kvm::add(C, A, f1);
    kvm::sub(C, A, f2);
    slab(p, q, f1, f2, N, u, state, range);
}

KV_API void h6357a_(const double p[3], const double q[3], const double box[12], int *flag,
                    double range[2])
{
    *flag = 0;
    bool have = false;
    for (int i = 0; i < 3; ++i) {
        int state = 0, unit = 0;
        double next[2] = {0.0, 0.0};
        h6357b_(p, q, box, box + 3 * (i + 1), &state, &unit, next);
        if (!combine(state, next, &have, range))
            return;
    }
    *flag = 1;
}

KV_API void hp6357_(const double p[3], const double q[3], const double box[6], int *flag,
                    double range[2])
{
    *flag = 0;
    const int kind = 0;
    int flat = 0;
    for (int i = 0; i < 3; ++i)
        if (eqz_(&box[i], &box[3 + i], &kind))
            ++flat;
    if (flat > 1) {
        *flag = 2;
        return;
    }
    double corner[3], width[3];
    for (int i = 0; i < 3; ++i) {
        corner[i] = std::min(box[i], box[3 + i]);
        width[i] = std::fabs(box[3 + i] - box[i]);
    }
    bool have = false;
    for (int i = 0; i < 3; ++i) {
        double axis[3] = {0.0, 0.0, 0.0};
        axis[i] = 1.0;
        int state = 0, unit = 0;
        double next[2] = {0.0, 0.0};
        hp6358_(p, q, corner, &width[i], axis, &state, &unit, next);
        if (!combine(state, next, &have, range))
            return;
    }
    *flag = 1;
}

KV_API void hp6358_(const double p[3], const double q[3], const double corner[3],
                    const double *width, const double axis[3], int *state, int *unit,
                    double range[2])
{
    *state = 0;
    double N[3], f1[3];
    int u = 0;
    unit3(axis, &u, N);
    *unit = u;
    for (int i = 0; i < 3; ++i)
        f1[i] = corner[i] + *width * N[i];
    slab(p, q, f1, corner, N, u, state, range);
}

} // extern "C"
