/*
 * Line and plane utilities of faceting.
 *
 * A FACET plane is a normal n and a value d: the points x with n . x + d = 0. A FACET line is a
 * point and a direction: x = point + t direction.
 */
#ifndef KVMATH_FACET_H
#define KVMATH_FACET_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* point = p1, direction = p2 - p1, made unit (at 1e-5) when unit_flag is 1. */
KV_API void FACET_points_to_param_line(const double p1[3], const double p2[3], int unit_flag,
                                       double point[3], double direction[3]);
KV_API void FACET_point_on_param_line(const double point[3], const double direction[3], double t,
                                      double out[3]);
/* The line p1 + t (p2 - p1) against the plane: 1 when parallel (nothing written), else 0. */
KV_API int FACET_line_int_plane(const double p1[3], const double p2[3], const double n[3],
                                double d, double point[3], double *t);
/* n . p + d. */
KV_API double FACET_point_plane_dist(const double p[3], const double n[3], double d);
/* The point where the line from p along n meets the plane (p itself for a null n). */
KV_API void FACET_point_plane_proj(const double p[3], const double n[3], double d, double out[3]);
KV_API void FACET_line_line_closest_point(const double p1[3], const double d1[3],
                                          const double p2[3], const double d2[3], double *t1,
                                          double *t2);
KV_API double FACET_line_point_dist(const double p1[3], const double p2[3], const double q[3]);
KV_API double FACET_line_line_dist(const double p1[3], const double d1[3], const double p2[3],
                                   const double d2[3]);
KV_API void FACET_point_line_proj(const double p[3], const double line_point[3],
                                  const double direction[3], int unit_flag, double point[3],
                                  double *t);
/* atan2(|a x b|, a . b), in 0..pi. */
KV_API double FACET_compute_undirected_angle(const double a[3], const double b[3]);
/* -d times n made unit. */
KV_API void FACET_ask_point_on_plane(const double n[3], double d, double out[3]);
/* 2 with a point and direction n1 x n2 of the line of intersection; 0 for the same plane, 1 for
   parallel planes. */
KV_API int FACET_plane_plane_int(const double n1[3], double d1, const double n2[3], double d2,
                                 double point[3], double direction[3]);

KV_END_DECLS

#endif
