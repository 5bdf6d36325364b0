/*
 * Knot sequences, pole nets and small solvers of the B-spline code.
 *
 * How it works.
 *  - knot_seq_order_4 writes the clamped order-4 sequence 0, 0, 0, params, 1, 1, 1 (the first
 *    and last parameters are the fourth end knots) and inserts each interior condition
 *    parameter in order; its count is n + order + the condition counts, which equals the knots
 *    written when exactly two conditions lie at the ends. The periodic variant continues the
 *    knot differences outward at both ends.
 *  - k71433_ splits a periodic range at the period boundary after reducing both ends by whole
 *    periods (h002_).
 *  - k4306c/k4307c compare poles as points after dividing by the weight; a zero weight gives no
 *    finite point and compares as "not different".
 *  - h128 bisects [0, 1] until a midpoint falls strictly between x and y. It stops when the
 *    midpoint no longer moves (x and y closer than the doubles allow) and then answers the plain
 *    midpoint of x and y, as it does for arguments outside its requirement.
 *  - h4301_ evaluates the rows of the patch along u (point and u-derivative, h0908_) and the
 *    resulting curves along v: S and Sv from the row points (h0908_), Su from the row
 *    derivatives (h0900_). Its work rows hold 25 poles.
 *  - h701_ is Cramer's rule with the determinant kept off zero (h000_) and the status saying so.
 *  - h821_ maps the quadratic solver's kinds (h014_) to its own.
 *
 * No state, no storage.
 */
#include <kvmath/knotseq.h>

#include <cmath>
#include <cstring>

#include <kvmath/hbase.h>
#include <kvmath/hspline.h>

#include "foundation/error_internal.h"
#include "math/hbase.h"
#include "math/vecops.h"

namespace {

constexpr double kEndTolerance = 1e-10;
/* Poles of a row of the patch pole array, and the largest degree the work rows hold. */
constexpr int kPatchRowPoles = 25;
constexpr int kPatchMaxDegree = 24;

/* A pole's point (x/w, y/w, z/w). */
void pole_point(const double *pole, double *p)
{
    const double w = pole[3];
    p[0] = pole[0] / w, p[1] = pole[1] / w, p[2] = pole[2] / w;
}

/* Whether two poles' points are more than TOL(2) apart. */
bool poles_differ(const double *a, const double *b)
{
    double p[3], q[3];
    pole_point(a, p);
    pole_point(b, q);
    const double tol = kvm::tolerance_at(1);
    return kvm::dist2(p, q) > tol * tol;
}

/* Cramer's determinant of the rows' first three columns, by cofactors of the first column. */
double det_rows(const double *r1, const double *r2, const double *r3, int col0, int col1, int col2)
{
    return r1[col0] * (r2[col1] * r3[col2] - r3[col1] * r2[col2]) -
           r2[col0] * (r1[col1] * r3[col2] - r3[col1] * r1[col2]) +
           r3[col0] * (r1[col1] * r2[col2] - r2[col1] * r1[col2]);
}

} // namespace

KV_API int knot_seq_order_4(const int *setup, const double *params, const double *extra,
                            int *count, double *knots)
{
    const int n = setup[0], order = setup[1], periodic = setup[2];
    const int at_start = setup[4], at_end = setup[5];
    int total = n + order + at_start + at_end;
    int len = 0;
    for (int i = 0; i < 3; ++i)
        knots[len++] = 0.0;
    for (int i = 0; i < n; ++i)
        knots[len++] = params[i];
    for (int i = 0; i < 3; ++i)
        knots[len++] = 1.0;
    for (int c = 0; c < at_start + at_end; ++c) {
        const double e = extra[c];
        if (!(std::fabs(e) > kEndTolerance && std::fabs(e - 1.0) > kEndTolerance))
            continue;
        int at = 0;
        while (at < len && knots[at] < e)
            ++at;
        std::memmove(knots + at + 1, knots + at, sizeof(double) * (len - at));
        knots[at] = e;
        ++len;
    }
    if (periodic) {
        total += 3;
        const int N = total;
        if (N >= 7) {
            knots[2] = knots[N - 5] - knots[N - 4];
            knots[1] = knots[N - 6] - knots[N - 5] + knots[2];
            knots[0] = knots[N - 7] - knots[N - 6] + knots[1];
            knots[N - 3] = knots[4] - knots[3] + 1.0;
            knots[N - 2] = knots[5] - knots[4] + knots[N - 3];
            knots[N - 1] = knots[6] - knots[5] + knots[N - 2];
        }
    }
    *count = total;
    return 0;
}

KV_API void k71433_(const double range[2], double ranges[4], int *n)
{
    const double t0 = range[0], t1 = range[1];
    if (t1 - t0 > 1.0 - kvm::tolerance_at(0)) {
        ranges[0] = 0.0, ranges[1] = 1.0;
        *n = 1;
        return;
    }
    const double period = 1.0;
    double a = t0, b = t1;
    h002_(&a, &period);
    h002_(&b, &period);
    if (b < a)
        b += 1.0;
    if (b > 1.0) {
        ranges[0] = a, ranges[1] = 1.0, ranges[2] = 0.0, ranges[3] = b - 1.0;
        *n = 2;
    } else {
        ranges[0] = a, ranges[1] = b;
        *n = 1;
    }
}

KV_API void k4306c(int nu, int nv, double *const *rows, int skip_u, int skip_v, int *closed_u,
                   int *closed_v)
{
    int cu = 1, cv = 1;
    if (skip_u == 0 && nu >= 1)
        for (int j = 0; j < nv && cu; ++j)
            if (poles_differ(rows[j], rows[j] + 4 * (nu - 1)))
                cu = 0;
    if (skip_v == 0 && nv >= 1)
        for (int i = 0; i < nu && cv; ++i)
            if (poles_differ(rows[0] + 4 * i, rows[nv - 1] + 4 * i))
                cv = 0;
    *closed_u = cu;
    *closed_v = cv;
}

KV_API void k4307c(int nu, int nv, double *const *rows, int *d1, int *d2, int *d3, int *d4)
{
    int first_col = 1, last_col = 1, first_row = 1, last_row = 1;
    if (nu >= 1 && nv >= 1) {
        for (int j = 1; j < nv; ++j) {
            if (poles_differ(rows[0], rows[j]))
                first_col = 0;
            if (poles_differ(rows[0] + 4 * (nu - 1), rows[j] + 4 * (nu - 1)))
                last_col = 0;
        }
        for (int i = 1; i < nu; ++i) {
            if (poles_differ(rows[0], rows[0] + 4 * i))
                first_row = 0;
            if (poles_differ(rows[nv - 1], rows[nv - 1] + 4 * i))
                last_row = 0;
        }
    }
    *d1 = first_col, *d2 = last_col, *d3 = first_row, *d4 = last_row;
}

KV_API double h128(double x, double y)
{
    const double plain = (x + y) / 2.0;
    if (!(0.0 <= x && x < y && y <= 1.0))
        return plain;
    double lo = 0.0, hi = 1.0;
    for (;;) {
        const double m = (lo + hi) / 2.0;
        if (!(lo < m && m < hi))
            return plain;
        if (x >= m)
            lo = m;
        else if (m < y)
            return m;
        else
            hi = m;
    }
}

KV_API void h4301_(const int degrees[2], const double *knots_u, const double *knots_v,
                   const double *poles, const double uv[2], double S[4], double Su[4],
                   double Sv[4])
{
    const int m = degrees[0], n = degrees[1];
    const bool valid = m >= 0 && m <= kPatchMaxDegree && n >= 0 && n <= kPatchMaxDegree;
    KV_ASSERT_TEXT(valid, "degrees within 0..24");
    if (!valid)
        return;
    double points[kPatchRowPoles * 4], derivatives[kPatchRowPoles * 4];
    for (int j = 0; j <= n; ++j)
        h0908_(&m, knots_u, poles + 4 * kPatchRowPoles * j, &uv[0], points + 4 * j,
               derivatives + 4 * j);
    double s[4], sv[4], su[4];
    h0908_(&n, knots_v, points, &uv[1], s, sv);
    h0900_(&n, knots_v, derivatives, &uv[1], su);
    std::memcpy(S, s, sizeof s);
    std::memcpy(Su, su, sizeof su);
    std::memcpy(Sv, sv, sizeof sv);
}

KV_API void h701_(const double r1[4], const double r2[4], const double r3[4], int *status,
                  double x[3])
{
    double det = det_rows(r1, r2, r3, 0, 1, 2);
    int st = 1;
    if (std::fabs(det) <= kvm::tolerance_at(0)) {
        st = 2;
        h000_(&det);
    }
    const double x0 = det_rows(r1, r2, r3, 3, 1, 2) / det;
    const double x1 = det_rows(r1, r2, r3, 0, 3, 2) / det;
    const double x2 = det_rows(r1, r2, r3, 0, 1, 3) / det;
    x[0] = x0, x[1] = x1, x[2] = x2;
    *status = st;
}

KV_API void h821_(const double M[9], const double v[3], int *kind, double *r1, double *r2)
{
    const double c[3] = {kvm::dot(M, v), kvm::dot(M + 3, v), kvm::dot(M + 6, v)};
    double re[2], im[2];
    int k, degree, nreal;
    h014_(c, re, im, &k, &degree, &nreal);
    *kind = k == 3 ? nreal : (k == 4 ? 3 : 4);
    *r1 = re[0];
    *r2 = re[1];
}
