/*
 * Differential geometry of curves and surfaces from their derivatives.
 *
 * Curve derivatives d1, d2, d3 and surface derivatives Su, Sv, Suu, Suv, Svv are VEC3. The
 * curve property record is 11 doubles: unit tangent T, unit binormal B, unit normal N,
 * curvature, torsion. The surface curvature record is 7 doubles: Gaussian curvature K, the
 * value H = -(mean curvature) for the normal Su x Sv, then (when asked) the principal values
 * H - r and H + r, their mean magnitude, and the values -L/E and -N/G along the coordinate
 * directions.
 */
#ifndef KVMATH_DGEOM_H
#define KVMATH_DGEOM_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Curvature vector K = (|d1|^2 d2 - (d1 . d2) d1) / |d1|^4; returns |K|. 0 for |d1| < 1e-10. */
KV_API double DGEOM_crv_curvature(const double d1[3], const double d2[3], double k[3]);
/* Torsion tau = d1 . (d2 x d3) / |d1 x d2|^2, returned; v = tau (T x B), the change of the
   binormal. 0 when |d1 x d2| < 1e-10. */
KV_API double DGEOM_crv_torsion(const double d1[3], const double d2[3], const double d3[3], double v[3]);
KV_API void DGEOM_crv_diff_property(const double d1[3], const double d2[3], const double d3[3],
                                    int want_torsion, double record[11]);
/* The derivative of the curvature vector with respect to arc length:
   d3 / L^3 - (3p / L^5) d2 + (4p^2 / L^7 - (|d2|^2 + d1 . d3) / L^5) d1, L = |d1|, p = d1 . d2;
   zero for L < 1e-10. */
KV_API void DGEOM_crv_curvature_variation(const double d1[3], const double d2[3],
                                          const double d3[3], double v[3]);
/* out = v / |v|^2 (v must not be null). */
KV_API void DGEOM_convert_crvatr_to_radius(const double k[3], double out[3]);
KV_API void DGEOM_convert_radius_to_crvatr(const double r[3], double out[3]);
/* out = |d1|^2 K. */
KV_API void DGEOM_convert_crvatr_to_deriv2(const double d1[3], const double k[3], double out[3]);
/* 1 (nothing written) when EG - F^2 < 1e-10, else 0 with the record filled. */
KV_API int DGEOM_srf_curvatures(const double su[3], const double sv[3], const double suu[3],
                                const double suv[3], const double svv[3], int want_principal,
                                double record[7]);
/* The normal curvature along the direction, for the given surface normal; returns 0. */
KV_API int DGEOM_srf_normal_curvature(const double su[3], const double sv[3], const double suu[3],
                                      const double suv[3], const double svv[3],
                                      const double normal[3], const double direction[3],
                                      double *value);

KV_END_DECLS

#endif
