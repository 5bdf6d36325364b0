/*
 * B-curve defining data: the calculations behind it - automatic first and second derivatives
 * at a defining point, slope lengths by type, chord-length parameters, least-squares weights,
 * mirroring a slope about a chord.
 *
 * How it works.
 *  - Automatic derivatives come from a quadratic q(t) = a t^2 + b t + c fitted to three
 *    conditions near the point, each a value q(t) = P or a derivative q'(t) = S. A value
 *    condition is the row (t^2, t, 1), a derivative condition the row (2t, 1, 0); the 3x3
 *    system is solved once per coordinate, and q, q' = 2ta + b and q'' = 2a are read at the
 *    point. Inside the point list the fit passes through the point and its two neighbours; at
 *    the ends it uses the next two points, or the neighbour's slope when that one has a
 *    measured slope (types 1, 3 - a derivative condition) or a shaped one (types 2, 4, 5 -
 *    the neighbour's slope mirrored about the chord, bent towards the chord). A periodic record
 *    takes the point before the closing point one period back. A singular system leaves the
 *    derivatives zero.
 *  - Slope lengths: a user's direction u gets the length that a cubic through the chord would
 *    have there. Type 3: 3 |S| / T (T the parameter span about the point); types 2, 4, 5: from
 *    the chord length L over T, shortened as u turns away from the automatic direction; then
 *    per chord C (over the parameter step dt) the length f(c) |C| / dt for the cosine c between
 *    C and the slope, f(c) = 2 / (1 + c) for a plain cubic, or the length that keeps a
 *    curvature-continuous curve round, (5 s - sqrt((1 - c)(25 - 7c))) / (2 s c) with
 *    s = sqrt(1 - c^2). Inside the list the forward and backward results are blended by how
 *    far each chord end lies from the tangent line.
 *  - Parameters: cumulative chord lengths raised to an exponent (1: chord length); coincident
 *    points get uniform parameters. Weights: half the parameter span about each point.
 *
 * No state. Points are read divided by their weight. Errors 1005314 (a null slope made unit,
 * at every checking level) and 1005315 (a point position outside the list, above level 0
 * only), source "bcdf_calc".
 */
#include <kvmath/bcdf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <kvmath/dgeom.h>
#include <kvmath/solve.h>
#include <torvo/error.h>

#include "math/bcdf.h"
#include "math/vecops.h"

namespace {

using namespace kvm::bcdf;

constexpr int kLineAutoPosition = 133;
constexpr int kLineNotEnoughParameters = 717;
constexpr int kLineSlopePosition = 787;
constexpr int kLineZeroSlope = 1166;

constexpr double kShort = 1e-10;

/* The record's points and parameters as the calculations read them. */
struct Curve {
    const BCDF *df;
    int n;
    void P(int i, double out[3]) const { point3(df, i, out); }
    double t(int i) const { return value(df->params, i); }
};

/* A record whose points i may be read with their parameters. */
bool readable(const BCDF *df, int min_points)
{
    const int n = point_count(df);
    return n >= min_points && df->params && count(df->params) >= n;
}

double dist(const double a[3], const double b[3]) { return std::sqrt(kvm::dist2(a, b)); }

/* u = v / |v|, or 0 for a vector not longer than kShort. */
void unit_or_zero(const double v[3], double u[3])
{
    const double l = kvm::len(v);
    if (l > kShort)
        kvm::scale(1.0 / l, v, u);
    else
        u[0] = u[1] = u[2] = 0.0;
}

/* Fits the quadratic and reads its first and second derivative at s into d (6 values); d is
   left as it is when the system is singular. */
void fit(const double A[3], const double B[3], const double C[3], double t0, double t1, double t2,
         int mode, double s, double d[6])
{
    const double t[3] = {t0, t1, t2};
    double out[9];
    if (BCDF_CALC_quadratic_apprx(A, B, C, t, mode, s, 2, out) == 0)
        std::memcpy(d, out + 3, 6 * sizeof(double));
}

/* The derivatives of an end whose neighbour has a shaped slope S: M, S mirrored about the chord
   D, and the second derivative M x (D x M) made unit. */
void shaped_end(const double S[3], const double from[3], const double to[3], const double D[3],
                double d[6])
{
    double M[3], w[3];
    BCDF_CALC_mirror_slope(S, from, to, M);
    kvm::copy(M, d);
    kvm::cross(D, M, w);
    const double l = kvm::len(w);
    if (l >= kShort) {
        kvm::scale(1.0 / l, w, w);
        kvm::cross(M, w, d + 3);
    }
}

bool shaped(int type) { return type == 2 || type == 4 || type == 5; }

/* The automatic first and second derivative at point i of a readable record (n >= 2). */
void derivatives(const Curve &c, int i, double d[6])
{
    const BCDF *df = c.df;
    const int n = c.n;
    double P0[3], P1[3], P2[3];
    if (i == 0 && df->periodicity) {
        c.P(n - 2, P0);
        c.P(0, P1);
        c.P(1, P2);
        fit(P0, P1, P2, c.t(n - 2) - c.t(n - 1), c.t(0), c.t(1), 0, c.t(0), d);
        return;
    }
    if (i != 0 && i != n - 1) {
        c.P(i - 1, P0);
        c.P(i, P1);
        c.P(i + 1, P2);
        fit(P0, P1, P2, c.t(i - 1), c.t(i), c.t(i + 1), 0, c.t(i), d);
        return;
    }
    if (n == 2) {
        c.P(0, P0);
        c.P(1, P1);
        const double dt = c.t(1) - c.t(0);
        if (dt != 0.0)
            for (int k = 0; k < 3; ++k)
                d[k] = (P1[k] - P0[k]) / dt;
        return;
    }
    /* An end: the neighbour inside decides. */
    const int near = i == 0 ? 1 : n - 2;
    double S[3];
    int k = slope_index_at_point(df, near);
    if (k >= 0)
        vector3(df->slopes, k, S);
    const int type = k >= 0 && df->slope_types ? df->slope_types[k] : 0;
    if (i == 0) {
        c.P(0, P0);
        c.P(1, P1);
        if (k < 0) {
            c.P(2, P2);
            fit(P0, P1, P2, c.t(0), c.t(1), c.t(2), 0, c.t(0), d);
        } else if (shaped(type)) {
            double D[3];
            kvm::sub(P1, P0, D);
            shaped_end(S, P0, P1, D, d);
        } else {
            fit(P0, P1, S, c.t(0), c.t(1), c.t(1), 1, c.t(0), d);
        }
        return;
    }
    c.P(n - 2, P1);
    c.P(n - 1, P2);
    if (k < 0) {
        c.P(n - 3, P0);
        fit(P0, P1, P2, c.t(n - 3), c.t(n - 2), c.t(n - 1), 0, c.t(n - 1), d);
    } else if (shaped(type)) {
        double D[3];
        kvm::sub(P1, P2, D);
        shaped_end(S, P1, P2, D, d);
    } else {
        fit(P1, S, P2, c.t(n - 2), c.t(n - 2), c.t(n - 1), 2, c.t(n - 1), d);
    }
}

/* The cosine between two vectors with the snapping of the slope rules. */
double cosine(const double a[3], const double b[3])
{
    const double la = kvm::len(a), lb = kvm::len(b);
    if (la < kShort || lb < kShort)
        return 1.0;
    const double c = kvm::dot(a, b) / (la * lb);
    if (std::fabs(c) <= kShort)
        return 0.0;
    if (c >= 1.0 - kShort)
        return 1.0;
    if (c < -1.0)
        return -1.0;
    return c;
}

/* The length factor f(c) of a slope over a chord. */
double length_factor(const BCDF *df, double c)
{
    if (count(df->curvatures) == 0 && df->order != 5 && df->order != 6)
        return 2.0 / (c + 1.0);
    if (std::fabs(c) <= kShort)
        return 1.6;
    if (std::fabs(c - 1.0) <= kShort)
        return 1.0;
    const double s = std::sqrt(1.0 - c * c);
    return (5.0 * s - std::sqrt((1.0 - c) * (25.0 - 7.0 * c))) / (2.0 * s * c);
}

/* The slope over one chord from P(from) to P(to) (direction C, parameter step dt): scaled to
   f(c) |C| / dt when it does not point away from the chord. h receives the chord end's distance
   from the tangent line. */
void over_chord(const Curve &c, const double slope[3], const double C[3], double dt, int far,
                double out[3], double *h)
{
    kvm::copy(slope, out);
    *h = 0.0;
    const double l = kvm::len(slope);
    if (l < kShort)
        return;
    double cs = cosine(C, slope);
    *h = std::sqrt(std::max(0.0, 1.0 - cs * cs)) * kvm::len(C);
    double S[3];
    const int k = slope_index_at_point(c.df, far);
    if (k >= 0) {
        vector3(c.df->slopes, k, S);
        cs = cosine(C, S);
    }
    if (cs >= 0.0)
        kvm::scale(length_factor(c.df, cs) * kvm::len(C) / dt / l, slope, out);
}

void forward(const Curve &c, int i, const double slope[3], double out[3], double *h)
{
    double a[3], b[3], C[3];
    c.P(i, a);
    c.P(i + 1, b);
    kvm::sub(b, a, C);
    over_chord(c, slope, C, c.t(i + 1) - c.t(i), i + 1, out, h);
}

void backward(const Curve &c, int i, const double slope[3], double out[3], double *h)
{
    double a[3], b[3], C[3];
    const int from = i == 0 ? c.n - 2 : i - 1;
    const double dt = i == 0 ? c.t(c.n - 1) - c.t(c.n - 2) : c.t(i) - c.t(i - 1);
    c.P(from, a);
    c.P(i, b);
    kvm::sub(b, a, C);
    over_chord(c, slope, C, dt, from, out, h);
}

} // namespace

extern "C" {

KV_API void BCDF_CALC_auto_derivatives(const BCDF *df, int index, int n, double *out)
{
    if (n < 1)
        return;
    std::memset(out, 0, size_t(n) * 3 * sizeof(double));
    const int points = point_count(df);
    if (index < 0 || index >= points) {
        if (checking())
            raise(kSourceCalc, kLineAutoPosition, BCDF_ERR_INVALID_POSITION,
                  "An Invalid Point Position Was Given By Calling Routine");
        return;
    }
    if (!readable(df, 2))
        return;
    double d[6] = {0, 0, 0, 0, 0, 0};
    derivatives(Curve{df, points}, index, d);
    std::memcpy(out, d, size_t(std::min(n, 2)) * 3 * sizeof(double));
}

KV_API void BCDF_CALC_auto_slope(const BCDF *df, int index, double slope[3])
{
    BCDF_CALC_auto_derivatives(df, index, 1, slope);
}

KV_API void BCDF_CALC_auto_curvature(const BCDF *df, int index, double curvature[3])
{
    double d[6];
    BCDF_CALC_auto_derivatives(df, index, 2, d);
    const int k = slope_index_at_point(df, index);
    if (k >= 0)
        vector3(df->slopes, k, d);
    DGEOM_crv_curvature(d, d + 3, curvature);
}

KV_API int BCDF_CALC_quadratic_apprx(const double A[3], const double B[3], const double C[3],
                                     const double t[3], int mode, double s, int n, double *out)
{
    /* One row per condition: value (t^2, t, 1) or derivative (2t, 1, 0). */
    const bool derivative[3] = {false, mode == 2, mode == 1};
    double M[9];
    for (int r = 0; r < 3; ++r) {
        const double x = t[r];
        if (derivative[r])
            M[3 * r] = 2.0 * x, M[3 * r + 1] = 1.0, M[3 * r + 2] = 0.0;
        else
            M[3 * r] = x * x, M[3 * r + 1] = x, M[3 * r + 2] = 1.0;
    }
    double abc[3][3]; /* per coordinate: a, b, c */
    for (int k = 0; k < 3; ++k) {
        const double rhs[3] = {A[k], B[k], C[k]};
        const int code = SOLVE_solve_3equations(M, rhs, abc[k]);
        if (code != 0)
            return code;
    }
    for (int k = 0; k < 3; ++k) {
        const double a = abc[k][0], b = abc[k][1], c = abc[k][2];
        out[k] = (s * a + b) * s + c;
        if (n > 0)
            out[3 + k] = 2.0 * s * a + b;
        if (n > 1)
            out[6 + k] = 2.0 * a;
    }
    return 0;
}

KV_API void BCDF_CALC_parameters(int n, int dimension, const double *points, double exponent,
                                 double *params)
{
    if (n < 1)
        return;
    params[0] = 0.0;
    for (int i = 1; i < n; ++i) {
        const double *a = points + size_t(i - 1) * size_t(dimension), *b = a + dimension;
        double s = 0.0;
        for (int k = 0; k < dimension; ++k)
            s += (b[k] - a[k]) * (b[k] - a[k]);
        params[i] = params[i - 1] + std::pow(std::sqrt(s), exponent);
    }
    if (std::fabs(params[n - 1]) <= 1e-10) {
        /* All points coincide: uniform parameters, in steps of n - 1. */
        for (int i = 0; i < n; ++i)
            params[i] = double(i) * double(n - 1);
    }
}

KV_API void BCDF_CALC_weights(int n, const double *params, double *weights)
{
    for (int i = 0; i < n; ++i)
        weights[i] = n < 2 ? 0.0 : BCDF_CALC_single_weight(n, params, i);
}

KV_API double BCDF_CALC_single_weight(int n, const double *params, int index)
{
    if (n < 2) {
        if (checking())
            internal(kSourceCalc, kLineNotEnoughParameters, "Not Enough Parameters");
        return 0.0;
    }
    if (index < 0 || index >= n)
        return 0.0;
    if (index == 0)
        return (params[1] - params[0]) * 0.5;
    if (index == n - 1)
        return (params[n - 1] - params[n - 2]) * 0.5;
    return (params[index + 1] - params[index - 1]) * 0.5;
}

KV_API void BCDF_CALC_normalized_slope(const BCDF *df, int type, int index, double *slope)
{
    if (type < 2 || type > 5)
        return;
    const int n = point_count(df);
    if (index < 0 || index >= n) {
        if (checking())
            raise(kSourceCalc, kLineSlopePosition, BCDF_ERR_INVALID_POSITION,
                  "The Point Position Is Not Valid For The Array Of Points");
        return;
    }
    if (!readable(df, 2))
        return;
    const Curve c{df, n};
    const bool periodic = df->periodicity != 0;
    const int i = index;
    double a[3], b[3], L, T;
    /* 1. The chord length and parameter span about the point. */
    if (i == 0 && !periodic) {
        c.P(0, a), c.P(1, b);
        L = dist(a, b);
        T = c.t(1) - c.t(0);
    } else if (i == 0) {
        double e[3], f[3];
        c.P(n - 2, a), c.P(n - 1, b), c.P(0, e), c.P(1, f);
        L = dist(a, b) + dist(e, f);
        T = (c.t(1) - c.t(0)) + (c.t(n - 1) - c.t(n - 2));
    } else if (i == n - 1) {
        c.P(n - 2, a), c.P(n - 1, b);
        L = dist(a, b);
        T = c.t(n - 1) - c.t(n - 2);
    } else {
        double m[3];
        c.P(i - 1, a), c.P(i, m), c.P(i + 1, b);
        L = dist(a, m) + dist(m, b);
        T = c.t(i + 1) - c.t(i - 1);
    }
    /* 2. The rule: type 2 follows rule 5. */
    const int code = type == 2 ? 5 : type;
    /* 3. The length about the point. */
    double S[3] = {slope[0], slope[1], slope[2]}, u[3];
    unit_or_zero(S, u);
    double length;
    if (code == 3) {
        length = 3.0 * kvm::len(S) / T;
    } else {
        double A[3], ua[3];
        BCDF_CALC_auto_slope(df, i, A);
        unit_or_zero(A, ua);
        const double d = kvm::dot(u, ua);
        double m = 2.0 - d;
        if (code == 4 && d < 0.0)
            m = -2.0 - d;
        length = m * L / T;
    }
    double out[3];
    kvm::scale(length, u, out);
    /* 4. Rules 4 and 5 then take the length over the chords. */
    if (code != 3) {
        double F[3], B[3], hF, hB;
        if (i == 0 && !periodic) {
            forward(c, i, out, F, &hF);
            kvm::copy(F, out);
        } else if (i == n - 1) {
            backward(c, i, out, B, &hB);
            kvm::copy(B, out);
        } else {
            forward(c, i, out, F, &hF);
            backward(c, i, out, B, &hB);
            const double sum = hF + hB;
            const double w = std::fabs(sum) <= kShort ? 0.5 : hF / sum;
            for (int k = 0; k < 3; ++k)
                out[k] = w * F[k] + (1.0 - w) * B[k];
        }
    }
    slope[0] = out[0], slope[1] = out[1], slope[2] = out[2];
}

KV_API void BCDF_CALC_mirror_slope(const double S[3], const double A[3], const double B[3], double out[3])
{
    double d[3], u[3];
    kvm::sub(B, A, d);
    unit_or_zero(d, u);
    const double p = 2.0 * kvm::dot(S, u);
    double r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = p * u[k] - S[k];
    kvm::copy(r, out);
}

KV_API double BCDF_CALC_denormalize_param(const BCDF *df, double s)
{
    const int n = df ? count(df->params) : 0;
    if (n < 1)
        return 0.0;
    return (1.0 - s) * value(df->params, 0) + s * value(df->params, n - 1);
}

KV_API void BCDF_CALC_unitize_slope(const double in[3], double out[3])
{
    const double l = kvm::len(in);
    if (!(l > kShort))
        raise(kSourceCalc, kLineZeroSlope, BCDF_ERR_ZERO_SLOPE, "The Input Slope Has Zero Length");
    kvm::scale(1.0 / l, in, out);
}

} // extern "C"
