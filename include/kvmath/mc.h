/*
 * Native routines of 3-vectors, lines, planes and small linear systems.
 *
 * VEC3 is 3 doubles. A line is a direction and a point; the routines that project onto a line
 * take a unit direction. A plane here is a normal n and a value d: the points x with n . x = d.
 * The system of MC_solve_3 and MC_determinant is 3 rows of 4 doubles (a(r,0), a(r,1), a(r,2),
 * b(r)). An MTX4 is 16 doubles, rows of 4 with the translation in column 3; a csys is 12
 * doubles, the origin then the 3x3 matrix whose rows are the X, Y and Z axes.
 *
 * MC_v_unit of a vector shorter than 1e-4 and MC_solve_3 of a system whose determinant is below
 * 1e-8 in magnitude raise error 17; so do the routines that call them (MC_dist_lines,
 * MC_axis_plane_x, MC_perp_vec, MC_perp_from_line_to_point). An output may be an input unless
 * said otherwise.
 */
#ifndef KVMATH_MC_H
#define KVMATH_MC_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

enum { MC_ERROR_NUMBER = 17 };

KV_API void MC_v_copy(const double a[3], double out[3]);
KV_API void MC_AmB(const double a[3], const double b[3], double out[3]);
KV_API void MC_ApB(const double a[3], const double b[3], double out[3]);
KV_API void MC_aA(double s, const double a[3], double out[3]);
KV_API void MC_aApB(double s, const double a[3], const double b[3], double out[3]);
KV_API void MC_AxB(const double a[3], const double b[3], double out[3]);
KV_API double MC_A_dot_B(const double a[3], const double b[3]);
KV_API double MC_length(const double a[3]);
KV_API double MC_length2(const double a[3]);
KV_API double MC_dist(const double a[3], const double b[3]);
KV_API double MC_dist2(const double a[3], const double b[3]);
/* Divides a by its length; a length below 1e-4 (or not a number) raises error 17. */
KV_API void MC_v_unit(double a[3]);
/* |a x b|^2 < 1.7453292519943296e-5. */
KV_API kv_logical MC_q_parallel(const double a[3], const double b[3]);
/* |a . b| < 1e-4. */
KV_API kv_logical MC_q_perp(const double a[3], const double b[3]);
/* The angle between two unit vectors, exactly 0 or pi near the ends. */
KV_API double MC_get_angle(const double a[3], const double b[3]);
KV_API double MC_determinant(const double system[12]);
/* Solves the system by Cramer's rule; the system is left as it came in. */
KV_API void MC_solve_3(double system[12], double x[3]);
KV_API double MC_dist_lines(const double dir1[3], const double pt1[3], const double dir2[3],
                            const double pt2[3]);
KV_API double MC_signed_dist_planes(const double na[3], double da, const double nb[3], double db);
KV_API double MC_signed_dist_plane_axis(const double n[3], double d, const double axis_dir[3],
                                        const double axis_pt[3]);
/* The point where the line meets the plane n . x = d; a line parallel to the plane raises. */
KV_API void MC_axis_plane_x(const double axis_dir[3], const double axis_pt[3], const double n[3],
                            double d, double out[3]);
/* A unit vector perpendicular to a; a null a raises error 17. */
KV_API void MC_perp_vec(const double a[3], double out[3]);
KV_API void MC_apply_transform_to_vector(const double m[16], const double v[3], double out[3]);
KV_API void MC_apply_transform_to_point(const double m[16], const double p[3], double out[3]);
/* The rigid motion taking system A onto system B: a point with coordinates u in A goes to the
   point with the same coordinates u in B. Returns 0. */
KV_API int MC_calc_csys_to_csys_transform(const double a[12], const double b[12], double out[16]);
KV_API double MC_triple_product(const double a[3], const double b[3], const double c[3]);
KV_API void MC_proj_point_onto_line(const double p[3], const double dir[3], const double q[3],
                                    double out[3]);
KV_API void MC_perp_from_line_to_point(const double p[3], const double dir[3], const double q[3],
                                       double out[3]);
/* The squared distance from p to the line is at most 1e-8. */
KV_API kv_logical MC_q_point_on_line(const double p[3], const double dir[3], const double q[3]);
KV_API void MC_proj_point_onto_plane(const double p[3], const double n[3], double d, double out[3]);

KV_END_DECLS

#endif
