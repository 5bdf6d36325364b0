/*
 * Cubic Hermite segments and curve fitting of the numbered family.
 *
 * How it works.
 *  - Every evaluation is a combination c0 P0 + c1 D0 + c2 P1 + c3 D1 (h116_) with the cubic
 *    Hermite basis or its derivatives at u = (s - s0)/h; the tangent terms carry a factor h because
 *    the tangents are derivatives with respect to s, not u.
 *  - Inflections (h830_): for the power basis a0 + a1 u + a2 u^2 + a3 u^3 in the XY plane of M,
 *    x' y'' - y' x'' = 2 (a1 x a2) + 6 (a1 x a3) u + 6 (a2 x a3) u^2 (2D cross products), a
 *    quadratic in u.
 *  - Plane crossings (h835_) and the near-point test (h840_) solve cubics in u through h016_: the
 *    plane's equation on the power basis, and (a(u) - Q) . T = 0, whose roots are the points of the
 *    segment where Q lies in the normal plane of T.
 *  - Derivative estimates from three points: h550_ differentiates the interpolating quadratic
 *    (Newton's divided differences); h55030_ solves the C2 condition of a cubic spline at the
 *    middle point for whichever tangent is missing.
 *  - Bezier fit (h7092_): with Q0 = P0, Q3 = P8 fixed and Q1, Q2 along the given end directions,
 *    the fit is linear in the two tangent lengths. Its normal equations at the parameters i/8,
 *    scaled to whole numbers by 8^6 and common factors, have the Bernstein sums
 *    sum B1^2 = sum B2^2 (44901/65536) and sum B1 B2 (33723/65536) as coefficients; the integer
 *    weights of U and V are the sums of B1 (or B2) times the residual's weight on each point.
 *
 * No state, no errors; results are computed into locals before they are written.
 */
#include <kvmath/hcubic.h>

#include <cmath>

#include <kvmath/hbase.h>
#include <kvmath/hroots.h>
#include <kvmath/vcsys.h>

#include "math/hbase.h"
#include "math/vecops.h"

namespace {

using kvm::within;

double number_tolerance() { return kvm::tolerance_at(0); }

void unit(const double *v, double *u)
{
    int status;
    vunt3_(v, &status, u);
}

void zero3(double *v) { v[0] = v[1] = v[2] = 0.0; }

/* a0..a3 of the power basis with h = max(s1 - s0, 0). */
void power_basis(double s0, double s1, const double *P0, const double *P1, const double *D0,
                 const double *D1, double a[12])
{
    const double h = std::fmax(s1 - s0, 0.0);
    for (int i = 0; i < 3; ++i) {
        const double chord = P1[i] - P0[i];
        a[i] = P0[i];
        a[3 + i] = h * D0[i];
        a[6 + i] = 3 * chord - h * (D1[i] + 2 * D0[i]);
        a[9 + i] = -2 * chord + h * (D0[i] + D1[i]);
    }
}

/* Real roots in u of (a(u) - Q) . T = 0 (empty unless h016_ finds real roots). */
int roots_along(const double a[12], const double *Q, const double *T, double re[3])
{
    const double c[4] = {kvm::dot(a, T) - kvm::dot(Q, T), kvm::dot(a + 3, T), kvm::dot(a + 6, T),
                         kvm::dot(a + 9, T)};
    double im[3];
    int kind, degree, nreal;
    h016_(c, re, im, &kind, &degree, &nreal);
    return kind == 3 ? nreal : 0;
}

/* Whether u lies in [0, 1], snapped to an end within TOL(1) (h804_ classes 2 to 4). */
bool in_unit_interval(double &u)
{
    static const double interval[2] = {0.0, 1.0};
    const int index = 0;
    int cls;
    h804_(&u, interval, &index, &cls);
    return cls >= 2 && cls <= 4;
}

/* The start of the segment [0, L] of h800_ to h802_ (h800_ and h802_ are h810_ and h812_ on it). */
constexpr double kZero = 0.0;

/* The Hermite combination of the two end records of h800_ to h802_. */
void combine_ends(const double c[4], const double *end0, const double *end1, double *out)
{
    h116_(c, end0, end0 + 3, end1, end1 + 3, out);
}

} // namespace

extern "C" {

/* ---- points and derivatives ----------------------------------------------------------------- */

KV_API void h815_(const double *s0, const double *s1, const double *s, double c[4])
{
    const double h = *s1 - *s0, u = (*s - *s0) / h, u2 = u * u, u3 = u2 * u;
    c[0] = 1.0 - (3 * u2 - 2 * u3);
    c[1] = h * (u - 2 * u2 + u3);
    c[2] = 3 * u2 - 2 * u3;
    c[3] = h * (u3 - u2);
}

KV_API void h116_(const double c[4], const double P0[3], const double D0[3], const double P1[3],
                  const double D1[3], double v[3])
{
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = c[0] * P0[i] + c[1] * D0[i] + c[2] * P1[i] + c[3] * D1[i];
    kvm::copy(r, v);
}

KV_API void h810_(const double *s0, const double P0[3], const double D0[3], const double *s1,
                  const double P1[3], const double D1[3], const double *s, double point[3])
{
    double c[4];
    h815_(s0, s1, s, c);
    h116_(c, P0, D0, P1, D1, point);
}

KV_API void h811_(const double *s0, const double P0[3], const double D0[3], const double *s1,
                  const double P1[3], const double D1[3], const double *s, double derivative[3])
{
    const double h = *s1 - *s0, u = (*s - *s0) / h, u2 = u * u;
    const double c[4] = {-6 * (u - u2) / h, 3 * u2 - 4 * u + 1, 6 * (u - u2) / h, 3 * u2 - 2 * u};
    h116_(c, P0, D0, P1, D1, derivative);
}

KV_API void h812_(const double *s0, const double P0[3], const double D0[3], const double *s1,
                  const double P1[3], const double D1[3], const double *s, double second[3])
{
    const double h = *s1 - *s0, u = (*s - *s0) / h;
    const double c[4] = {-(6 - 12 * u) / (h * h), (6 * u - 4) / h, (6 - 12 * u) / (h * h),
                         (6 * u - 2) / h};
    h116_(c, P0, D0, P1, D1, second);
}

KV_API void h800_(const double *s, const double *L, const double end0[6], const double end1[6],
                  double point[3])
{
    h810_(&kZero, end0, end0 + 3, L, end1, end1 + 3, s, point);
}

KV_API void h801_(const double *s, const double *L, const double end0[6], const double end1[6],
                  double derivative[3])
{
    const double l = *L;
    if (l <= 0) {
        zero3(derivative);
        return;
    }
    /* Not h811_ on [0, L]: the weight of D0 is summed in another order, which can differ from
       it in the last bit. */
    const double u = *s / l, u2 = u * u;
    const double c[4] = {-6 * (u - u2) / l, 1 - 4 * u + 3 * u2, 6 * (u - u2) / l, 3 * u2 - 2 * u};
    combine_ends(c, end0, end1, derivative);
}

KV_API void h802_(const double *s, const double *L, const double end0[6], const double end1[6],
                  double second[3])
{
    const double l = *L;
    if (l <= 0) {
        zero3(second);
        return;
    }
    h812_(&kZero, end0, end0 + 3, L, end1, end1 + 3, s, second);
}

/* ---- power basis ---------------------------------------------------------------------------- */

KV_API void h823_(const double *s0, const double *s1, const double P0[3], const double P1[3],
                  const double D0[3], const double D1[3], double coefficients[12])
{
    double a[12];
    power_basis(*s0, *s1, P0, P1, D0, D1, a);
    for (int i = 0; i < 12; ++i)
        coefficients[i] = a[i];
}

KV_API void h822_(const double *s0, const double *s1, const double P0[3], const double P1[3],
                  const double D0[3], const double D1[3], double coefficients[12],
                  double first[9], double second[6])
{
    double a[12];
    power_basis(*s0, *s1, P0, P1, D0, D1, a);
    const double h = std::fmax(*s1 - *s0, 0.0);
    const double inv = h <= 0 ? 0.0 : 1.0 / h;
    double f[9], g[6];
    for (int i = 0; i < 3; ++i) {
        f[i] = D0[i];
        f[3 + i] = 2 * a[6 + i] * inv;
        f[6 + i] = 3 * a[9 + i] * inv;
        g[i] = 2 * a[6 + i] * inv * inv;
        g[3 + i] = 6 * a[9 + i] * inv * inv;
    }
    for (int i = 0; i < 12; ++i)
        coefficients[i] = a[i];
    for (int i = 0; i < 9; ++i)
        first[i] = f[i];
    for (int i = 0; i < 6; ++i)
        second[i] = g[i];
}

/* ---- inflections, planes, nearness ---------------------------------------------------------- */

KV_API void h830_(const double segment[16], const double M[9], double s[2], int *n)
{
    const double s0 = segment[2], s1 = segment[9], h = s1 - s0;
    double P0[3], D0[3], P1[3], D1[3];
    h100_(segment + 3, M, P0);
    h100_(segment + 6, M, D0);
    h100_(segment + 10, M, P1);
    h100_(segment + 13, M, D1);
    /* x-y parts of a1, a2, a3 of the power basis. */
    double p[2], q[2], r[2];
    for (int i = 0; i < 2; ++i) {
        p[i] = h * D0[i];
        q[i] = 3 * (P1[i] - P0[i]) - h * (2 * D0[i] + D1[i]);
        r[i] = 2 * (P0[i] - P1[i]) + h * (D0[i] + D1[i]);
    }
    auto cross2 = [](const double *x, const double *y) { return x[0] * y[1] - x[1] * y[0]; };
    const double A = 3 * cross2(q, r), B = 3 * cross2(p, r), C = cross2(p, q);
    double roots[2] = {0.0, 0.0};
    int found;
    h020_(&A, &B, &C, &roots[0], &roots[1], &found);
    const double tol = number_tolerance();
    double kept[2];
    int count = 0;
    for (int i = 0; i < found; ++i) {
        const double u = roots[i];
        if (u > 0 && u < 1 && !within(u, 0.0, tol) && !within(u, 1.0, tol))
            kept[count++] = s0 + u * h;
    }
    for (int i = 0; i < count; ++i)
        s[i] = kept[i];
    *n = count;
}

KV_API void h835_(const double *s0, const double *s1, const double P0[3], const double P1[3],
                  const double D0[3], const double D1[3], const double Q[3], const double N[3],
                  int *n, double s[3])
{
    double a[12];
    power_basis(*s0, *s1, P0, P1, D0, D1, a);
    const double c[4] = {kvm::dot(N, a) - kvm::dot(N, Q), kvm::dot(N, a + 3), kvm::dot(N, a + 6),
                         kvm::dot(N, a + 9)};
    double re[3], im[3];
    int kind, degree, nreal;
    h016_(c, re, im, &kind, &degree, &nreal);
    if (kind == 4) {
        *n = 999;
        return;
    }
    if (kind != 3) {
        *n = 0;
        return;
    }
    const double span = *s1 - *s0;
    for (int i = 0; i < nreal; ++i)
        s[i] = *s0 + re[i] * span;
    *n = nreal;
}

KV_API void h840_(const double *s0, const double *s1, const double P0[3], const double P1[3],
                  const double D0[3], const double D1[3], const double Q[3], const double *r,
                  int *status)
{
    double a[12];
    power_basis(*s0, *s1, P0, P1, D0, D1, a);
    const double span = *s1 - *s0;
    const double d0 = kvm::dist2(Q, P0), d1 = kvm::dist2(Q, P1);
    double best = d1 < d0 ? *s1 : *s0, best_d2 = d1 < d0 ? d1 : d0;

    double re[3];
    int nreal = roots_along(a, Q, D0, re);
    if (nreal == 0) {
        *status = 2;
        return;
    }
    for (int i = 0; i < nreal; ++i) {
        double u = re[i];
        if (!in_unit_interval(u))
            continue;
        const double s = *s0 + u * span;
        double X[3];
        h810_(s0, P0, D0, s1, P1, D1, &s, X);
        const double d2 = kvm::dist2(Q, X);
        if (d2 < best_d2)
            best = s, best_d2 = d2;
    }
    double T[3];
    h811_(s0, P0, D0, s1, P1, D1, &best, T);
    nreal = roots_along(a, Q, T, re);
    const double r2 = *r * *r;
    for (int i = 0; i < nreal; ++i) {
        double u = re[i];
        if (!in_unit_interval(u))
            continue;
        const double s = *s0 + u * span;
        double X[3];
        h810_(s0, P0, D0, s1, P1, D1, &s, X);
        if (kvm::dist2(Q, X) <= r2) {
            *status = 1;
            return;
        }
    }
    *status = 2;
}

/* ---- tangent magnitudes --------------------------------------------------------------------- */

KV_API void h814_(const double a[3], const double b[3], const double c[3], const double *s,
                  double *v)
{
    double L = kvm::len(a), k;
    const double ab = kvm::dot(a, b), ac = kvm::dot(a, c), aa = kvm::len2(a), bb = kvm::len2(b);
    if (L <= kvm::tolerance_at(1)) {
        L = 1.0;
        k = 1.0;
    } else {
        k = 3 * ab / L;
    }
    const double L4 = L * L * L * L;
    double w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = (L * (b[i] * ab - a[i] * bb + c[i] * aa - a[i] * ac) - k * (b[i] * aa - a[i] * ab)) / L4;
    *v = std::sqrt(bb) + *s * kvm::len(w);
}

KV_API void h813_(const int *k, const double *a, const double *b, const double T1[3],
                  double T2[3])
{
    const int order = *k;
    if (order <= 2)
        return;
    const double r = *b / *a;
    double u2[3];
    unit(T2, u2);
    double f;
    if (order == 3) {
        f = (3 * kvm::len(T2) / *b) * r;
    } else {
        double u1[3];
        unit(T1, u1);
        const double d = kvm::dot(u1, u2);
        double m = 2 - d;
        if (order == 4 && d < 0)
            m -= 4;
        f = m * r;
    }
    kvm::scale(f, u2, T2);
}

KV_API void h81304_(const double P0[3], const double P1[3], const double *t0, const double *t1,
                    double T[3])
{
    const double dt = std::fabs(*t0 - *t1);
    if (!(dt > number_tolerance()))
        return;
    double chord[3], c[3], u[3];
    kvm::sub(P1, P0, chord);
    unit(chord, c);
    const double g = kvm::len(chord) / dt;
    unit(T, u);
    const double d = kvm::dot(u, c);
    double m = 2 - d;
    if (d < 0)
        m -= 4;
    kvm::scale(m * g, u, T);
}

/* ---- derivative estimates ------------------------------------------------------------------- */

KV_API void h550_(const double P0[3], const double P1[3], const double P2[3], const double *t0,
                  const double *t1, const double *t2, const int *which, double d[3])
{
    const double a = *t0, b = *t1, c = *t2, zero = 0.0;
    const double d01 = a - b, d21 = c - b, d20 = c - a;
    const int kind = 0;
    if (eqz_(&d01, &zero, &kind) || eqz_(&d21, &zero, &kind) || eqz_(&d20, &zero, &kind)) {
        zero3(d);
        return;
    }
    double r[3];
    for (int i = 0; i < 3; ++i) {
        if (*which == 2)
            r[i] = (P0[i] - P1[i]) / (a - b) + (P2[i] - P1[i]) / (c - b) - (P2[i] - P0[i]) / (c - a);
        else if (*which == 3)
            r[i] = (P0[i] - P2[i]) / (a - c) + (P1[i] - P2[i]) / (b - c) - (P1[i] - P0[i]) / (b - a);
        else
            r[i] = (P1[i] - P0[i]) / (b - a) + (P2[i] - P0[i]) / (c - a) - (P2[i] - P1[i]) / (c - b);
    }
    kvm::copy(r, d);
}

KV_API void h553_(const double P0[3], const double P1[3], const double P2[3], const double *t0,
                  const double *t1, const double *t2, const int *which, double d[3])
{
    const double a = *t0, b = *t1, c = *t2;
    double r[3];
    for (int i = 0; i < 3; ++i) {
        const double s1 = (P1[i] - P0[i]) / (b - a), s2 = (P2[i] - P1[i]) / (c - b);
        const double m = ((c - b) * s1 + (b - a) * s2) / (c - a);
        if (*which == 2)
            r[i] = m;
        else if (*which == 3)
            r[i] = 1.5 * s2 - 0.5 * m;
        else
            r[i] = 1.5 * s1 - 0.5 * m;
    }
    kvm::copy(r, d);
}

KV_API void h55030_(const double P0[3], const double P1[3], const double P2[3], const double *t0,
                    const double *t1, const double *t2, const double dA[3], const double dB[3],
                    const int *which, double d[3])
{
    const int w = *which;
    if (w < 1 || w > 3)
        return;
    const double h1 = std::fabs(*t1 - *t0), h2 = std::fabs(*t2 - *t1);
    const double i1 = 1.0 / h1, i2 = 1.0 / h2, middle = 2 * (i1 + i2);
    double r[3];
    for (int i = 0; i < 3; ++i) {
        const double rhs = 3 * (P1[i] - P0[i]) / (h1 * h1) + 3 * (P2[i] - P1[i]) / (h2 * h2);
        if (w == 1)
            r[i] = (rhs - middle * dA[i] - i2 * dB[i]) / i1;
        else if (w == 2)
            r[i] = (rhs - i1 * dA[i] - i2 * dB[i]) / middle;
        else
            r[i] = (rhs - i1 * dA[i] - middle * dB[i]) / i2;
    }
    kvm::copy(r, d);
}

/* ---- fitting -------------------------------------------------------------------------------- */

KV_API void h7092_(const double P[27], const double T0[3], const double T1[3], double Q0[3],
                   double Q1[3], double Q2[3], double Q3[3])
{
    double al[9], be[9];
    for (int i = 0; i < 9; ++i) {
        al[i] = kvm::dot(P + 3 * i, T0);
        be[i] = kvm::dot(P + 3 * i, T1);
    }
    const double A = kvm::dot(T0, T0), B = kvm::dot(T0, T1), C = kvm::dot(T1, T1);
    const double D = 8296707.0 * A * C - 4680003.0 * B * B;
    const double U = 3136 * al[1] + 4608 * al[2] + 4800 * al[3] + 4096 * al[4] + 2880 * al[5] +
                     1536 * al[6] + 448 * al[7] - 13389 * al[0] - 8115 * al[8];
    const double V = 8115 * be[0] + 13389 * be[8] -
                     (448 * be[1] + 1536 * be[2] + 2880 * be[3] + 4096 * be[4] + 4800 * be[5] +
                      4608 * be[6] + 3136 * be[7]);
    double lambda = 0.0, mu = 0.0;
    if (std::fabs(D) > 1e-10) {
        lambda = (3326 * U * C + 2498 * V * B) / D;
        mu = (2498 * U * B + 3326 * V * A) / D;
    }
    double q0[3], q1[3], q2[3], q3[3];
    kvm::copy(P, q0);
    kvm::copy(P + 24, q3);
    for (int i = 0; i < 3; ++i) {
        q1[i] = q0[i] + lambda / 3 * T0[i];
        q2[i] = q3[i] - mu / 3 * T1[i];
    }
    kvm::copy(q0, Q0);
    kvm::copy(q1, Q1);
    kvm::copy(q2, Q2);
    kvm::copy(q3, Q3);
}

} // extern "C"
