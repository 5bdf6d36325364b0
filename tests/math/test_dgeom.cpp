/* Curvature, torsion, Frenet frame and surface curvatures against closed forms of a helix,
   a sphere, a cylinder and a torus, and curvature variation against finite differences. */
#include <cmath>

#include <kvmath/dgeom.h>

#include "math_test_util.h"

namespace {

class DgeomTest : public mt::MathTest {};

struct Helix {
    double r, c;
    void d(double t, double *d1, double *d2, double *d3) const
    {
        d1[0] = -r * std::sin(t), d1[1] = r * std::cos(t), d1[2] = c;
        d2[0] = -r * std::cos(t), d2[1] = -r * std::sin(t), d2[2] = 0;
        d3[0] = r * std::sin(t), d3[1] = -r * std::cos(t), d3[2] = 0;
    }
};

TEST_F(DgeomTest, CircleCurvatureVector)
{
    const double d1[3] = {2, 0, 0}, d2[3] = {0, 2, 0};
    double k[3];
    EXPECT_EQ(DGEOM_crv_curvature(d1, d2, k), 0.5);
    EXPECT_EQ(k[0], 0.0);
    EXPECT_EQ(k[1], 0.5);
    EXPECT_EQ(k[2], 0.0);
    const double tiny[3] = {1e-11, 0, 0};
    EXPECT_EQ(DGEOM_crv_curvature(tiny, d2, k), 0.0);
    EXPECT_EQ(k[1], 0.0);
}

TEST_F(DgeomTest, HelixMatchesClosedForms)
{
    const Helix helices[] = {{1, 0.5}, {3, 2}, {0.2, -1}};
    for (const Helix &h : helices) {
        const double kappa = h.r / (h.r * h.r + h.c * h.c), tau = h.c / (h.r * h.r + h.c * h.c);
        const double speed = std::sqrt(h.r * h.r + h.c * h.c);
        for (double t : {0.0, 0.7, 2.5, -4.0}) {
            double d1[3], d2[3], d3[3], k[3], v[3], rec[11];
            h.d(t, d1, d2, d3);
            EXPECT_NEAR(DGEOM_crv_curvature(d1, d2, k), kappa, 1e-14);
            /* The principal normal of a helix points at its axis. */
            EXPECT_NEAR(k[0], -kappa * std::cos(t), 1e-14);
            EXPECT_NEAR(k[1], -kappa * std::sin(t), 1e-14);
            EXPECT_NEAR(k[2], 0.0, 1e-14);
            EXPECT_NEAR(DGEOM_crv_torsion(d1, d2, d3, v), tau, 1e-14);
            /* dB/ds = -tau N. */
            EXPECT_NEAR(v[0], tau * std::cos(t), 1e-14);
            EXPECT_NEAR(v[1], tau * std::sin(t), 1e-14);
            DGEOM_crv_diff_property(d1, d2, d3, 1, rec);
            EXPECT_NEAR(rec[0], d1[0] / speed, 1e-14);
            EXPECT_NEAR(rec[2], h.c / speed, 1e-14);
            EXPECT_NEAR(rec[5], h.r / speed, 1e-14);   /* binormal z */
            EXPECT_NEAR(rec[6], -std::cos(t), 1e-14); /* normal */
            EXPECT_NEAR(rec[7], -std::sin(t), 1e-14);
            EXPECT_NEAR(rec[9], kappa, 1e-14);
            EXPECT_NEAR(rec[10], tau, 1e-14);
            DGEOM_crv_diff_property(d1, d2, d3, 0, rec);
            EXPECT_EQ(rec[10], 0.0);
        }
    }
}

TEST_F(DgeomTest, DiffPropertyOfAStraightLine)
{
    const double d1[3] = {0, 3, 0}, d2[3] = {0, 1, 0}, d3[3] = {1, 1, 1};
    double rec[11];
    for (double &v : rec)
        v = 9;
    DGEOM_crv_diff_property(d1, d2, d3, 1, rec);
    EXPECT_EQ(rec[1], 1.0);
    for (int k = 3; k < 11; ++k)
        EXPECT_EQ(rec[k], 0.0);
}

/* c(t) = (t, t^2, t^3 / 3): the curvature vector as a function of t, by the closed form. */
void twisted(double t, double *d1, double *d2, double *d3)
{
    d1[0] = 1, d1[1] = 2 * t, d1[2] = t * t;
    d2[0] = 0, d2[1] = 2, d2[2] = 2 * t;
    d3[0] = 0, d3[1] = 0, d3[2] = 2;
}

TEST_F(DgeomTest, CurvatureVariationIsTheArcLengthDerivative)
{
    for (double t : {-1.0, 0.0, 0.3, 1.7}) {
        double d1[3], d2[3], d3[3], v[3];
        twisted(t, d1, d2, d3);
        DGEOM_crv_curvature_variation(d1, d2, d3, v);
        const double h = 1e-5;
        double kp[3], km[3], a[3], b[3], c[3];
        twisted(t + h, a, b, c);
        DGEOM_crv_curvature(a, b, kp);
        twisted(t - h, a, b, c);
        DGEOM_crv_curvature(a, b, km);
        const double speed = std::sqrt(mt::dot3(d1, d1));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v[k], (kp[k] - km[k]) / (2 * h) / speed, 1e-8);
    }
    const double zero[3] = {0, 0, 0}, one[3] = {1, 1, 1};
    double v[3] = {5, 5, 5};
    DGEOM_crv_curvature_variation(zero, one, one, v);
    EXPECT_EQ(v[0], 0.0);
}

TEST_F(DgeomTest, Conversions)
{
    const double k[3] = {0, 0.5, 0};
    double r[3], back[3];
    DGEOM_convert_crvatr_to_radius(k, r);
    EXPECT_EQ(r[1], 2.0);
    DGEOM_convert_radius_to_crvatr(r, back);
    EXPECT_EQ(back[1], 0.5);
    const double d1[3] = {2, 0, 0};
    DGEOM_convert_crvatr_to_deriv2(d1, k, r);
    EXPECT_EQ(r[1], 2.0); /* the circle of radius 2 at speed 2 */
}

/* A sphere of radius R: S(u, v) = R (cos u cos v, sin u cos v, sin v); Su x Sv points inward. */
TEST_F(DgeomTest, SurfaceCurvaturesOfSphereCylinderPlane)
{
    const double R = 2.5, u = 0.4, v = 0.3;
    const double su[3] = {-R * std::sin(u) * std::cos(v), R * std::cos(u) * std::cos(v), 0};
    const double sv[3] = {-R * std::cos(u) * std::sin(v), -R * std::sin(u) * std::sin(v), R * std::cos(v)};
    const double suu[3] = {-R * std::cos(u) * std::cos(v), -R * std::sin(u) * std::cos(v), 0};
    const double suv[3] = {R * std::sin(u) * std::sin(v), -R * std::cos(u) * std::sin(v), 0};
    const double svv[3] = {-R * std::cos(u) * std::cos(v), -R * std::sin(u) * std::cos(v), -R * std::sin(v)};
    double rec[7];
    ASSERT_EQ(DGEOM_srf_curvatures(su, sv, suu, suv, svv, 1, rec), 0);
    EXPECT_NEAR(rec[0], 1 / (R * R), 1e-14);
    /* The normal Su x Sv is outward here: L = N-form = -R..., H = -(mean) = 1/R. */
    double n[3] = {su[1] * sv[2] - su[2] * sv[1], su[2] * sv[0] - su[0] * sv[2], su[0] * sv[1] - su[1] * sv[0]};
    double sphere_point[3] = {R * std::cos(u) * std::cos(v), R * std::sin(u) * std::cos(v), R * std::sin(v)};
    double outward = mt::dot3(n, sphere_point) > 0 ? 1.0 : -1.0;
    EXPECT_NEAR(rec[1], outward / R, 1e-14);
    EXPECT_NEAR(rec[2], outward / R, 1e-7); /* umbilic: r = 0 */
    EXPECT_NEAR(rec[3], outward / R, 1e-7);
    EXPECT_NEAR(rec[4], 1 / R, 1e-7);
    EXPECT_NEAR(rec[5], outward / R, 1e-14);
    EXPECT_NEAR(rec[6], outward / R, 1e-14);
    /* Normal curvature along any tangent direction, with the outward unit normal: -1/R. */
    double len = std::sqrt(mt::dot3(n, n));
    double un[3] = {outward * n[0] / len, outward * n[1] / len, outward * n[2] / len};
    const double dir[3] = {su[0] + 0.3 * sv[0], su[1] + 0.3 * sv[1], su[2] + 0.3 * sv[2]};
    double value = 0;
    EXPECT_EQ(DGEOM_srf_normal_curvature(su, sv, suu, suv, svv, un, dir, &value), 0);
    EXPECT_NEAR(value, -1 / R, 1e-14);
    EXPECT_EQ(DGEOM_srf_normal_curvature(su, sv, suu, suv, svv, un, un, &value), 0);
    EXPECT_EQ(value, 0.0); /* normal x direction = 0 */

    /* Cylinder of radius 2: S(u, v) = (2 cos u, 2 sin u, v). */
    const double cu[3] = {0, 2, 0}, cv[3] = {0, 0, 1}, cuu[3] = {-2, 0, 0}, zero[3] = {0, 0, 0};
    ASSERT_EQ(DGEOM_srf_curvatures(cu, cv, cuu, zero, zero, 1, rec), 0);
    EXPECT_EQ(rec[0], 0.0);
    EXPECT_NEAR(std::fabs(rec[2] - rec[3]), 0.5, 1e-15);
    EXPECT_NEAR(std::fmin(std::fabs(rec[2]), std::fabs(rec[3])), 0.0, 1e-15);
    EXPECT_NEAR(rec[4], 0.25, 1e-15);

    /* Plane. */
    const double px[3] = {1, 0, 0}, py[3] = {0, 1, 0};
    ASSERT_EQ(DGEOM_srf_curvatures(px, py, zero, zero, zero, 0, rec), 0);
    EXPECT_EQ(rec[0], 0.0);
    EXPECT_EQ(rec[1], 0.0);
    /* Parallel tangents. */
    EXPECT_EQ(DGEOM_srf_curvatures(px, px, zero, zero, zero, 1, rec), 1);
}

TEST_F(DgeomTest, TorusGaussianCurvature)
{
    /* Torus (R + r cos v) (cos u, sin u) , r sin v: K = cos v / (r (R + r cos v)). */
    const double R = 3, r = 1;
    for (double v : {0.0, 1.0, 2.0, 3.1}) {
        const double u = 0.5, w = R + r * std::cos(v);
        const double su[3] = {-w * std::sin(u), w * std::cos(u), 0};
        const double sv[3] = {-r * std::sin(v) * std::cos(u), -r * std::sin(v) * std::sin(u), r * std::cos(v)};
        const double suu[3] = {-w * std::cos(u), -w * std::sin(u), 0};
        const double suv[3] = {r * std::sin(v) * std::sin(u), -r * std::sin(v) * std::cos(u), 0};
        const double svv[3] = {-r * std::cos(v) * std::cos(u), -r * std::cos(v) * std::sin(u), -r * std::sin(v)};
        double rec[7];
        ASSERT_EQ(DGEOM_srf_curvatures(su, sv, suu, suv, svv, 1, rec), 0);
        EXPECT_NEAR(rec[0], std::cos(v) / (r * w), 1e-14);
        EXPECT_NEAR(rec[2] * rec[3], rec[0], 1e-12);
        EXPECT_NEAR((rec[2] + rec[3]) / 2, rec[1], 1e-14);
    }
}

} // namespace
