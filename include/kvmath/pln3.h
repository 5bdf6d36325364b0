/*
 * Plane and point predicates.
 *
 * PLN3 is 6 doubles: a point on the plane, then its normal (of any non-zero length). Tolerances
 * are passed by value; answers are 1 or 0.
 */
#ifndef KVMATH_PLN3_H
#define KVMATH_PLN3_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* |signed distance of the point from the plane| <= tol. */
KV_API kv_logical PLN3_is_point_on_plane(const double plane[6], const double point[3], double tol);
/* Parallel normals (angle tolerance) and plane2's point on plane1 (distance tolerance). */
KV_API kv_logical PLN3_is_coincident(const double plane1[6], const double plane2[6],
                                     double distance_tol, double angle_tol);
/* With d1, d2 the signed distances of p and q: |d1 d2| <= tol (tol in squared length) or
   d1 d2 <= 0. */
KV_API kv_logical PLN3_is_segment_intersecting(const double plane[6], const double p[3],
                                               const double q[3], double tol);
/* True when two of the points are closer than sqrt(tol), or when the squared sine of the turn
   at p2 is below tol. */
KV_API kv_logical PNT3_is_colinear(const double p1[3], const double p2[3], const double p3[3],
                                   double tol);

KV_END_DECLS

#endif
