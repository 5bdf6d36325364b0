/*
 * Least-squares fits (LSFIT_): a line to 2D points, a plane to 3D points, a circle to 2D points
 * or to 3D points in a plane, each with how well it fits.
 *
 * Points are a flat array of n points (2 doubles each for the 2D routines, 3 for the 3D ones),
 * n >= 1; n below 1 is the internal error "There are no input points.". Status: 0 when a
 * result was produced, 1 when the points are degenerate for the fit (the outputs then stay
 * zero, and a radius stays 1e19). Statistics (3 doubles): [0] the largest deviation of a point
 * from the result, [1] a root-mean-square value from the fit's eigenvalue, [2] the mean
 * absolute deviation. Normals are unit; only their line is defined, not their sign.
 */
#ifndef KVMATH_LSFIT_H
#define KVMATH_LSFIT_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* The line through point with the unit normal; [1] = sqrt(smallest scatter eigenvalue / n), the
   root-mean-square distance of the points from the line, to full relative precision (for points
   on it, the rounding of their distances, as [0]). An eigenvalue within the rounding of the
   scatter matrix counts as 0 only in deciding that the points lie on a line. */
KV_API void LSFIT_line_to_points_2d(const double *points, int n, double point[2], double normal[2],
                                    int *status, double statistics[3]);
/* The plane through point with the unit normal; [1] as for the line. */
KV_API void LSFIT_plane_to_points(const double *points, int n, double point[3], double normal[3],
                                  int *status, double statistics[3]);
/* The algebraic circle fit (constraint B^2 + C^2 - 4AD = 1); [1] = sqrt(n / eigenvalue), in the
   points' unit. For points within about 1e-5 of their spread from a circle, [1] comes from the
   residual of the circle through them: for points exactly on a circle it is the residual of
   their rounding, about 1e-15 of the radius, not 0. Points on a line give status 1; points far
   from any circle (no usable eigenvalue) and not on a line get their centroid as centre, the
   root-mean-square distance from it as radius, and [1] = 0. */
KV_API void LSFIT_circle_to_points_2d(const double *points, int n, double center[2], double *radius,
                                      int *status, double statistics[3]);
/* A circle in a plane: a non-null plane normal given by the caller fixes the plane's
   orientation (the plane point becomes the centroid); a null one makes the routine fit the
   plane first (point and normal written). csys receives the plane frame: origin, then the
   rows X, Y, Z of MTX3_init_z(normal). */
KV_API void LSFIT_circle_to_points_3d(const double *points, int n, double plane_point[3],
                                      double plane_normal[3], double center[3], double *radius,
                                      int *status, double statistics[3], double csys[12]);

KV_END_DECLS

#endif
