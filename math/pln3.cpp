/*
 * Plane and point predicates: a point on a plane, coincident planes, a segment crossing a
 * plane, and three points on a line.
 *
 * How it works. A plane is a point and a normal of any non-zero length; the signed distance of
 * a point x is (x - plane point) . normal / |normal|. Tolerances are the caller's; the routines
 * keep no state.
 */
#include <kvmath/pln3.h>

#include <algorithm>
#include <cmath>

#include <kvmath/vec.h>

#include "math/vecops.h"

namespace {

double signed_distance(const double plane[6], const double point[3])
{
    double d[3];
    kvm::sub(point, plane, d);
    return kvm::dot(d, plane + 3) / kvm::len(plane + 3);
}

} // namespace

extern "C" {

KV_API kv_logical PLN3_is_point_on_plane(const double plane[6], const double point[3], double tol)
{
    return std::fabs(signed_distance(plane, point)) <= tol;
}

KV_API kv_logical PLN3_is_coincident(const double plane1[6], const double plane2[6],
                                     double distance_tol, double angle_tol)
{
    return VEC3_is_parallel(plane1 + 3, plane2 + 3, angle_tol) &&
           PLN3_is_point_on_plane(plane1, plane2, distance_tol);
}

KV_API kv_logical PLN3_is_segment_intersecting(const double plane[6], const double p[3],
                                               const double q[3], double tol)
{
    double d = signed_distance(plane, p) * signed_distance(plane, q);
    return std::fabs(d) <= tol || d <= 0.0;
}

KV_API kv_logical PNT3_is_colinear(const double p1[3], const double p2[3], const double p3[3],
                                   double tol)
{
    double d12 = kvm::dist2(p1, p2), d23 = kvm::dist2(p2, p3), d13 = kvm::dist2(p1, p3);
    if (std::min({d12, d23, d13}) < tol)
        return 1;
    double u[3], v[3];
    kvm::sub(p3, p2, u);
    kvm::sub(p2, p1, v);
    double c = kvm::dot(u, v);
    double sine2 = 1.0 - (c * c) / (kvm::len2(u) * kvm::len2(v));
    return sine2 < tol;
}

} // extern "C"
