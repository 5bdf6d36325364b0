/*
 * Library-internal side of the least-squares fits: the sphere fit (a library routine that is
 * not exported) and the geometric fallbacks of the line and plane fits, which take over when
 * the scatter matrix has no eigenvalue below 1e19.
 */
#ifndef MATH_LSFIT_H
#define MATH_LSFIT_H

#include <kvmath/lsfit.h>

extern "C" {
/* The algebraic sphere fit (constraint B^2 + C^2 + E^2 - 4AD = 1), as LSFIT_circle_to_points_2d
   in three dimensions. */
void LSFIT_sphere_to_points_3d(const double *points, int n, double center[3], double *radius, int *status,
                               double statistics[3]);
}

namespace kvm {

/* The normal of a line through n >= 1 centred 2D points x: the farthest point's direction (the
   first of equal distances) turned by 90 degrees, 0; 1 when every point lies within 0.001 of
   the centroid (normal untouched). */
int lsfit_line_fallback(const double *x, int n, double normal[2]);
/* The normal of a plane through n centred 3D points: u x q made unit, u the farthest point's
   direction and q the point farthest from the line along u, 0; 1 for fewer than 3 points, or
   all within 0.001 of the centroid or of that line. */
int lsfit_plane_fallback(const double *x, int n, double normal[3]);

} // namespace kvm

#endif
