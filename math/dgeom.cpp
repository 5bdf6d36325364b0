/*
 * Differential geometry of curves and surfaces from parametric derivatives.
 *
 * How it works (classical formulas). For a curve c(t) with derivatives d1, d2, d3:
 *   curvature vector K = (|d1|^2 d2 - (d1 . d2) d1) / |d1|^4, |K| = |d1 x d2| / |d1|^3;
 *   torsion tau = d1 . (d2 x d3) / |d1 x d2|^2;
 *   Frenet frame T = d1 / |d1|, B = (d1 x d2) / |d1 x d2|, N = B x T.
 * For a surface S(u, v) with first fundamental form E, F, G and second fundamental form L, M, N
 * (for the unit normal of Su x Sv): K = (LN - M^2) / (EG - F^2) and
 * H = (2MF - NE - LG) / (2 (EG - F^2)), which is minus the usual mean curvature; the principal
 * values are H -+ sqrt(H^2 - K). The normal curvature along a tangent direction (lambda, mu)
 * in the basis Su, Sv is II(lambda, mu) / I(lambda, mu).
 *
 * Degenerate input (a null first derivative, parallel surface tangents) gives zero results as
 * described per routine. No state; outputs are written after all inputs are read.
 */
#include <kvmath/dgeom.h>

#include <cmath>
#include <cstring>

#include "math/vecops.h"

extern "C" {

KV_API double DGEOM_crv_curvature(const double d1[3], const double d2[3], double k[3])
{
    double l2 = kvm::len2(d1);
    if (std::sqrt(l2) < 1e-10) {
        k[0] = k[1] = k[2] = 0.0;
        return 0.0;
    }
    double p = kvm::dot(d1, d2), l4 = l2 * l2;
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = (l2 * d2[i] - p * d1[i]) / l4;
    kvm::copy(r, k);
    return kvm::len(k);
}

KV_API double DGEOM_crv_torsion(const double d1[3], const double d2[3], const double d3[3], double v[3])
{
    double c[3];
    kvm::cross(d1, d2, c);
    double lc = kvm::len(c);
    if (lc < 1e-10) {
        v[0] = v[1] = v[2] = 0.0;
        return 0.0;
    }
    double e[3];
    kvm::cross(d2, d3, e);
    double tau = kvm::dot(d1, e) / (lc * lc);
    double t[3], b[3], tb[3];
    kvm::scale(1.0 / kvm::len(d1), d1, t);
    kvm::scale(1.0 / lc, c, b);
    kvm::cross(t, b, tb);
    kvm::scale(tau, tb, v);
    return tau;
}

KV_API void DGEOM_crv_diff_property(const double d1[3], const double d2[3], const double d3[3],
                                    int want_torsion, double record[11])
{
    double r[11] = {0};
    double l = kvm::len(d1);
    if (l >= 1e-10) {
        kvm::scale(1.0 / l, d1, r);
        double c[3];
        kvm::cross(d1, d2, c);
        double lc = kvm::len(c);
        if (lc >= 1e-10) {
            double curvature = lc / (l * l * l);
            if (curvature < 1e-10) {
                r[9] = 0.0;
            } else {
                r[9] = curvature;
                kvm::scale(1.0 / lc, c, r + 3);
                kvm::cross(r + 3, r, r + 6);
                if (want_torsion == 1) {
                    double e[3];
                    kvm::cross(d2, d3, e);
                    r[10] = kvm::dot(d1, e) / (lc * lc);
                }
            }
        }
    }
    std::memcpy(record, r, sizeof r);
}

KV_API void DGEOM_crv_curvature_variation(const double d1[3], const double d2[3],
                                          const double d3[3], double v[3])
{
    double l = kvm::len(d1);
    if (l < 1e-10) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    double p = kvm::dot(d1, d2);
    double l3 = l * l * l, l5 = l3 * l * l, l7 = l5 * l * l;
    double a = 1.0 / l3, b = -3.0 * p / l5, c = 4.0 * p * p / l7 - (kvm::len2(d2) + kvm::dot(d1, d3)) / l5;
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = a * d3[i] + b * d2[i] + c * d1[i];
    kvm::copy(r, v);
}

KV_API void DGEOM_convert_crvatr_to_radius(const double k[3], double out[3])
{
    kvm::scale(1.0 / kvm::len2(k), k, out);
}

KV_API void DGEOM_convert_radius_to_crvatr(const double r[3], double out[3])
{
    kvm::scale(1.0 / kvm::len2(r), r, out);
}

KV_API void DGEOM_convert_crvatr_to_deriv2(const double d1[3], const double k[3], double out[3])
{
    kvm::scale(kvm::len2(d1), k, out);
}

KV_API int DGEOM_srf_curvatures(const double su[3], const double sv[3], const double suu[3],
                                const double suv[3], const double svv[3], int want_principal,
                                double record[7])
{
    double e = kvm::dot(su, su), f = kvm::dot(su, sv), g = kvm::dot(sv, sv);
    double w = e * g - f * f;
    if (w < 1e-10)
        return 1;
    double n[3];
    kvm::cross(su, sv, n);
    kvm::scale(1.0 / kvm::len(n), n, n);
    double l = kvm::dot(n, suu), m = kvm::dot(n, suv), nn = kvm::dot(n, svv);
    double k = (l * nn - m * m) / w;
    double h = (2.0 * m * f - nn * e - l * g) / (2.0 * w);
    record[0] = k;
    record[1] = h;
    if (want_principal) {
        double disc = h * h - k;
        /* H^2 - K is never negative for a surface; rounding can make it slightly so. */
        double r = disc > 1e-10 ? std::sqrt(disc) : 0.0;
        record[2] = h - r;
        record[3] = h + r;
        record[4] = (std::fabs(h - r) + std::fabs(h + r)) / 2.0;
        record[5] = -l / e;
        record[6] = -nn / g;
    }
    return 0;
}

KV_API int DGEOM_srf_normal_curvature(const double su[3], const double sv[3], const double suu[3],
                                      const double suv[3], const double svv[3],
                                      const double normal[3], const double direction[3],
                                      double *value)
{
    double result = 0.0;
    double e = kvm::dot(su, su), f = kvm::dot(su, sv), g = kvm::dot(sv, sv);
    double w = e * g - f * f;
    double c[3];
    kvm::cross(normal, direction, c);
    if (w >= 1e-10 && (c[0] != 0.0 || c[1] != 0.0 || c[2] != 0.0)) {
        double a = kvm::dot(direction, su), b = kvm::dot(direction, sv);
        double lambda = (a * g - b * f) / w, mu = (b * e - a * f) / w;
        double q = lambda * lambda * e + 2.0 * lambda * mu * f + mu * mu * g;
        if (q != 0.0)
            result = (lambda * lambda * kvm::dot(suu, normal) + 2.0 * lambda * mu * kvm::dot(suv, normal) +
                      mu * mu * kvm::dot(svv, normal)) /
                     q;
    }
    *value = result;
    return 0;
}

} // extern "C"
