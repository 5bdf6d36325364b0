/*
 * Line and plane utilities of faceting: parametric lines through two points, line-plane and
 * plane-plane intersection, projections, distances and the closest points of two lines.
 *
 * How it works. A plane is n . x + d = 0 (n need not be unit unless a routine says so); a line
 * is point + t direction. Closest points of two lines solve the 2x2 normal equations
 * [a -b; b -c] (t1, t2) = (d1 . w, d2 . w) with w = p2 - p1, a = d1 . d1, b = d1 . d2,
 * c = d2 . d2; parallel lines fall back to the foot of one point on the other line. No state;
 * outputs are written after all inputs are read.
 */
#include <kvmath/facet.h>

#include <cmath>

#include <kvmath/vec.h>

#include "math/vecops.h"

extern "C" {

KV_API void FACET_points_to_param_line(const double p1[3], const double p2[3], int unit_flag,
                                       double point[3], double direction[3])
{
    double d[3], u[3], l;
    kvm::sub(p2, p1, d);
    if (unit_flag == 1 && VEC3_unitize(d, 1e-5, &l, u))
        kvm::copy(u, d);
    kvm::copy(p1, point);
    kvm::copy(d, direction);
}

KV_API void FACET_point_on_param_line(const double point[3], const double direction[3], double t,
                                      double out[3])
{
    double r[3] = {point[0] + t * direction[0], point[1] + t * direction[1], point[2] + t * direction[2]};
    kvm::copy(r, out);
}

KV_API int FACET_line_int_plane(const double p1[3], const double p2[3], const double n[3],
                                double d, double point[3], double *t)
{
    double dir[3];
    kvm::sub(p2, p1, dir);
    double den = kvm::dot(dir, n);
    if (!(std::fabs(den) >= 1e-10))
        return 1;
    double s = -(kvm::dot(p1, n) + d) / den;
    FACET_point_on_param_line(p1, dir, s, point);
    *t = s;
    return 0;
}

KV_API double FACET_point_plane_dist(const double p[3], const double n[3], double d)
{
    return kvm::dot(n, p) + d;
}

KV_API void FACET_point_plane_proj(const double p[3], const double n[3], double d, double out[3])
{
    double p0[3], p1[3], t;
    kvm::copy(p, p0);
    kvm::add(p0, n, p1);
    if (FACET_line_int_plane(p0, p1, n, d, out, &t) != 0)
        kvm::copy(p0, out);
}

KV_API void FACET_line_line_closest_point(const double p1[3], const double d1[3],
                                          const double p2[3], const double d2[3], double *t1,
                                          double *t2)
{
    double a = kvm::dot(d1, d1), b = kvm::dot(d1, d2), c = kvm::dot(d2, d2);
    double det = a * c - b * b;
    double w21[3], w12[3];
    kvm::sub(p2, p1, w21);
    kvm::sub(p1, p2, w12);
    double s1, s2;
    if (std::fabs(det) > 1e-10) {
        s1 = (c * kvm::dot(d1, w21) + b * kvm::dot(d2, w12)) / det;
        s2 = (a * kvm::dot(d2, w12) + b * kvm::dot(d1, w21)) / det;
    } else if (std::fabs(c) > 1e-6) {
        s1 = 0.0;
        s2 = kvm::dot(d2, w12) / c;
    } else if (std::fabs(a) > 1e-6) {
        s2 = 0.0;
        s1 = kvm::dot(d1, w21) / a;
    } else {
        s1 = s2 = 0.0;
    }
    *t1 = s1;
    *t2 = s2;
}

KV_API double FACET_line_point_dist(const double p1[3], const double p2[3], const double q[3])
{
    double u[3], w[3], c[3], l;
    kvm::sub(q, p1, w);
    kvm::sub(p2, p1, u);
    if (!VEC3_unitize(u, 1e-5, &l, u))
        return kvm::len(w);
    kvm::cross(u, w, c);
    return kvm::len(c);
}

KV_API double FACET_line_line_dist(const double p1[3], const double d1[3], const double p2[3],
                                   const double d2[3])
{
    double c[3];
    kvm::cross(d1, d2, c);
    double lc = kvm::len(c);
    if (lc < 1e-6) {
        double q[3];
        kvm::add(p2, d2, q);
        return FACET_line_point_dist(p2, q, p1);
    }
    double w[3];
    kvm::sub(p2, p1, w);
    return kvm::dot(w, c) / lc;
}

KV_API void FACET_point_line_proj(const double p[3], const double line_point[3],
                                  const double direction[3], int unit_flag, double point[3],
                                  double *t)
{
    double w[3];
    kvm::sub(p, line_point, w);
    double s = kvm::dot(w, direction);
    double l2 = kvm::len2(direction);
    if (unit_flag == 0 && l2 != 0.0)
        s /= l2;
    FACET_point_on_param_line(line_point, direction, s, point);
    *t = s;
}

KV_API double FACET_compute_undirected_angle(const double a[3], const double b[3])
{
    double c[3];
    kvm::cross(a, b, c);
    return std::atan2(kvm::len(c), kvm::dot(a, b));
}

KV_API void FACET_ask_point_on_plane(const double n[3], double d, double out[3])
{
    double u[3], l;
    VEC3_unitize(n, 1e-10, &l, u);
    kvm::scale(-d, u, out);
}

KV_API int FACET_plane_plane_int(const double n1[3], double d1, const double n2[3], double d2,
                                 double point[3], double direction[3])
{
    double dir[3], q1[3];
    kvm::cross(n1, n2, dir);
    FACET_ask_point_on_plane(n1, d1, q1);
    if (kvm::len2(dir) > 1.0000000000000002e-10) {
        /* From a point of the first plane along the line of that plane across the second. */
        double across[3], q1b[3], p[3], t;
        kvm::cross(dir, n1, across);
        kvm::add(q1, across, q1b);
        if (FACET_line_int_plane(q1, q1b, n2, d2, p, &t) != 0)
            kvm::copy(q1, p);
        kvm::copy(p, point);
        kvm::copy(dir, direction);
        return 2;
    }
    double q2[3], w[3];
    FACET_ask_point_on_plane(n2, d2, q2);
    kvm::sub(q1, q2, w);
    int result = std::fabs(kvm::dot(w, n1)) < 1e-10 ? 0 : 1;
    kvm::copy(dir, direction);
    return result;
}

} // extern "C"
