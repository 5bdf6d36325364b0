/*
 * 2D and 3D vector routines with caller-given tolerances: unit vectors, parallel and
 * perpendicular tests, perpendiculars, components in a 2D basis, the oriented angle between two
 * vectors and the trihedral of a vector about a normal.
 *
 * How it works. Every test compares squared lengths against squared tolerances where it can, so
 * no square root is taken for a null vector. The routines keep no state and never allocate.
 * Inputs are read completely before any output is written, so outputs may alias inputs.
 *
 * Contract: with the checking level at 1 or more each component of an input vector must be
 * below 1e19 in magnitude (so that its square cannot overflow); this is asserted.
 */
#include <kvmath/vec.h>

#include <cmath>

#include "foundation/error_internal.h"
#include "math/vecops.h"

namespace {

constexpr double kHuge = 1e19;
constexpr double kTwoPi = 6.283185307179586;

void assert_components(const double *v, int n)
{
    if (MACH__checking_level >= 1) {
        for (int i = 0; i < n; ++i)
            KV_ASSERT(std::fabs(v[i]) < kHuge);
    }
}

/* Unit vector of n components; shared by the 2D and 3D forms. */
int unitize(const double *v, int n, double tol, double *length, double *unit)
{
    assert_components(v, n);
    double l2 = 0.0;
    for (int i = 0; i < n; ++i)
        l2 += v[i] * v[i];
    /* The inverted test also rejects a NaN; an infinite square has no usable unit vector. */
    if (!(l2 > tol * tol) || !std::isfinite(l2)) {
        *length = 0.0;
        for (int i = 0; i < n; ++i)
            unit[i] = 0.0;
        return 0;
    }
    double l = std::sqrt(l2);
    double inv = 1.0 / l;
    *length = l;
    for (int i = 0; i < n; ++i)
        unit[i] = v[i] * inv;
    return 1;
}

double len2_n(const double *v, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += v[i] * v[i];
    return s;
}

} // namespace

extern "C" {

KV_API int VEC3_unitize(const double v[3], double tol, double *length, double unit[3])
{
    return unitize(v, 3, tol, length, unit);
}

KV_API int VEC2_unitize(const double v[2], double tol, double *length, double unit[2])
{
    return unitize(v, 2, tol, length, unit);
}

KV_API kv_logical VEC3_is_parallel(const double a[3], const double b[3], double tol)
{
    assert_components(a, 3);
    assert_components(b, 3);
    double la = kvm::len2(a), lb = kvm::len2(b);
    if (la <= tol * tol || lb <= tol * tol)
        return 1;
    double c[3];
    kvm::cross(a, b, c);
    return kvm::len(c) / (std::sqrt(la) * std::sqrt(lb)) <= tol;
}

KV_API kv_logical VEC3_is_perpendicular(const double a[3], const double b[3], double tol)
{
    assert_components(a, 3);
    assert_components(b, 3);
    double la = kvm::len2(a), lb = kvm::len2(b);
    if (la <= tol * tol || lb <= tol * tol)
        return 1;
    return std::fabs(kvm::dot(a, b)) / (std::sqrt(la) * std::sqrt(lb)) <= tol;
}

KV_API kv_logical VEC2_is_parallel(const double a[2], const double b[2], double tol)
{
    assert_components(a, 2);
    assert_components(b, 2);
    double la = len2_n(a, 2), lb = len2_n(b, 2);
    if (la <= tol * tol || lb <= tol * tol)
        return 1;
    double c = a[0] * b[1] - a[1] * b[0];
    return std::fabs(c) / (std::sqrt(la) * std::sqrt(lb)) <= tol;
}

KV_API kv_logical VEC2_is_perpendicular(const double a[2], const double b[2], double tol)
{
    assert_components(a, 2);
    assert_components(b, 2);
    double la = len2_n(a, 2), lb = len2_n(b, 2);
    if (la <= tol * tol || lb <= tol * tol)
        return 1;
    return std::fabs(a[0] * b[0] + a[1] * b[1]) / (std::sqrt(la) * std::sqrt(lb)) <= tol;
}

/* The smallest component (by magnitude) is zeroed and the other two exchanged, the one that
   came from the smaller of them negated. */
KV_API int VEC3_ask_perpendicular(const double v[3], double w[3])
{
    assert_components(v, 3);
    double x = v[0], y = v[1], z = v[2];
    if (kvm::len2(v) <= 1e-20) {
        w[0] = w[1] = w[2] = 0.0;
        return 0;
    }
    double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (ax < ay && ax < az) {
        if (ay >= az)
            w[0] = 0.0, w[1] = -z, w[2] = y;
        else
            w[0] = 0.0, w[1] = z, w[2] = -y;
    } else if (ay < az) {
        if (ax >= az)
            w[0] = -z, w[1] = 0.0, w[2] = x;
        else
            w[0] = z, w[1] = 0.0, w[2] = -x;
    } else {
        if (ay >= ax)
            w[0] = y, w[1] = -x, w[2] = 0.0;
        else
            w[0] = -y, w[1] = x, w[2] = 0.0;
    }
    return 1;
}

KV_API int VEC2_ask_perpendicular(const double v[2], double w[2])
{
    assert_components(v, 2);
    double x = v[0], y = v[1];
    if (x * x + y * y <= 1e-20) {
        w[0] = w[1] = 0.0;
        return 0;
    }
    if (std::fabs(x) < std::fabs(y))
        w[0] = -y, w[1] = x;
    else
        w[0] = y, w[1] = -x;
    return 1;
}

KV_API int VEC2_components(const double a[2], const double b[2], const double v[2], double tol,
                           double *s, double *t)
{
    double det = a[0] * b[1] - a[1] * b[0];
    if (std::fabs(det) > tol) {
        double ss = (b[1] * v[0] - v[1] * b[0]) / det;
        double tt = (v[1] * a[0] - a[1] * v[0]) / det;
        *s = ss;
        *t = tt;
        return 1;
    }
    *s = HUGE_VAL;
    *t = HUGE_VAL;
    return 0;
}

KV_API int VEC2_ask_shortest_vector(int n, const double *vectors)
{
    KV_ASSERT(n >= 1);
    int best = 0;
    double best_len = n >= 1 ? len2_n(vectors, 2) : 0.0;
    for (int i = 1; i < n; ++i) {
        double l = len2_n(vectors + 2 * i, 2);
        if (l < best_len) {
            best_len = l;
            best = i;
        }
    }
    return best;
}

KV_API double VEC3_angle_between(const double a[3], const double b[3], const double reference[3])
{
    double ua[3], ub[3], la, lb;
    if (!VEC3_unitize(a, 1e-10, &la, ua) || !VEC3_unitize(b, 1e-10, &lb, ub))
        return 0.0;
    double c[3];
    kvm::cross(ua, ub, c);
    double s = kvm::len(c);
    if (kvm::dot(reference, c) < 0.0)
        s = -s;
    double theta = std::atan2(s, kvm::dot(ua, ub));
    if (std::fabs(theta) <= 1e-10)
        return 0.0;
    if (theta < 0.0)
        theta += kTwoPi;
    return theta;
}

KV_API void VEC3_make_trihedral(const double v[3], const double n[3], double p[3], double q[3])
{
    double nn[3], pp[3];
    kvm::copy(n, nn);
    double vn = kvm::dot(v, nn);
    pp[0] = v[0] - vn * nn[0];
    pp[1] = v[1] - vn * nn[1];
    pp[2] = v[2] - vn * nn[2];
    kvm::cross(nn, pp, q);
    kvm::copy(pp, p);
}

} // extern "C"
