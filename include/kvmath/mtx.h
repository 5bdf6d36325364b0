/*
 * 2x2, 3x3 and 4x4 matrices.
 *
 * MTX2: 4 doubles, rows X and Y of a 2D system. MTX3: 9 doubles, row-major; rows 0, 1, 2 are
 * the X, Y and Z axes of a coordinate system expressed in its parent. The MTX3_init family
 * makes right-handed orthonormal matrices (Z = X x Y) and answers 0, leaving its output
 * untouched, for null or non-perpendicular axes.
 *
 * MTX4: 16 doubles, row-major (element (r, c) at 4r + c): the 3x3 linear part in rows and
 * columns 0..2, the translation in column 3 of rows 0..2, row 3 (0, 0, 0, s) with s = 1 in
 * every transform built here. A point p maps to (row r) . (p, 1).
 *
 * Composition order: MTX3_multiply(a, b, out) and MTX4_multiply(a, b, out) give out = b a, the
 * transform that applies a first and then b. out may be a or b.
 *
 * Orthonormal (MTX3_is_ortho_normal): every row's squared length within 1e-14 of 1 and the
 * dot products X.Y, Y.Z, Z.X at most 1e-14 in magnitude.
 */
#ifndef KVMATH_MTX_H
#define KVMATH_MTX_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- 2x2 ------------------------------------------------------------------------------------ */

/* 1 with out = (unit x, unit y) when both are longer than 1e-10 and |x . y| <= 1e-10; else 0. */
KV_API int MTX2_init(const double x[2], const double y[2], double out[4]);

/* ---- 3x3 ------------------------------------------------------------------------------------ */

KV_API int MTX3_init(const double x[3], const double y[3], double out[9]);
KV_API int MTX3_init_y_z(const double y[3], const double z[3], double out[9]);
/* z only takes part in the perpendicularity test: the result is right-handed, Z = X x Y. */
KV_API int MTX3_init_x_y_z(const double x[3], const double y[3], const double z[3], double out[9]);
KV_API int MTX3_init_x(const double x[3], double out[9]);
KV_API int MTX3_init_z(const double z[3], double out[9]);
/* Rows x, y and x x y as given: no unitizing, no test. */
KV_API void MTX3_init_no_check(const double x[3], const double y[3], double out[9]);
/* The right-hand rotation of column vectors by angle (radians) about the axis; the identity
   for a null axis. */
KV_API void MTX3_rot_about_axis(double angle, const double axis[3], double out[9]);
KV_API void MTX3_ask_roll_pitch_yaw(const double m[9], double *roll, double *pitch, double *yaw);
KV_API kv_logical MTX3_is_ortho_normal(const double m[9]);
/* 0 when m is orthonormal already (untouched), 1 when it was repaired, -1 when it cannot be
   repaired (an element is not finite; m untouched). Always ends. */
KV_API int MTX3_ortho_normalize(double m[9]);
/* All nine elements within tol, and both or neither orthonormal. */
KV_API kv_logical MTX3_is_equal(const double a[9], const double b[9], double tol);
KV_API kv_logical MTX3_is_identity(const double m[9], double tol);
/* out = b a; the product of two orthonormal matrices is repaired to stay orthonormal. */
KV_API void MTX3_multiply(const double a[9], const double b[9], double out[9]);
/* out = b a-transposed, with the same repair. */
KV_API void MTX3_multiply_t(const double a[9], const double b[9], double out[9]);

/* ---- 4x4 ------------------------------------------------------------------------------------ */

KV_API void MTX4_multiply(const double a[16], const double b[16], double out[16]);
KV_API void MTX4_multiply_t(const double a[16], const double b[16], double out[16]);
/* Snaps and re-orthonormalises the 3x3 part; translation and row 3 untouched. */
KV_API void MTX4_fixup(double m[16]);
KV_API kv_logical MTX4_is_ortho_normal(const double m[16]);
/* MTX3_ortho_normalize of the 3x3 part: 1 when repaired (written back), 0 when it was
   orthonormal, -1 when it cannot be repaired (m untouched). */
KV_API int MTX4_ortho_normalize(double m[16]);
/* 0 with out = the inverse; 1 when m is singular or not finite (out untouched). */
KV_API int MTX4_invert(const double m[16], double out[16]);
KV_API kv_logical MTX4_is_equal(const double a[16], const double b[16], double tol);
/* Compares index 15 (scale tol), the translations (distance tol) and the 3x3 parts (rotation
   tol, as MTX3_is_equal); elements 12..14 are not compared. */
KV_API kv_logical MTX4_is_equal_transform(const double a[16], const double b[16],
                                          double rotation_tol, double distance_tol,
                                          double scale_tol);
KV_API kv_logical MTX4_is_identity(const double m[16], double tol);
/* Scaling by the factors about the center. */
KV_API void MTX4_scaling(const double center[3], const double factors[3], double out[16]);
/* Rotation by angle degrees about the axis through the center; 1 for a null axis (out
   untouched), else 0. */
KV_API int MTX4_rotation(const double center[3], const double axis[3], double angle,
                         double out[16]);
/* Reflection in the plane through the point; 1 for a null normal (out untouched), else 0. */
KV_API int MTX4_mirror(const double point[3], const double normal[3], double out[16]);
/* The motion taking system A onto system B (a point with coordinates u in A goes to the point
   with coordinates u in B). 1, out untouched, when an axis is null or an axis pair is not
   perpendicular; else 0. */
KV_API int MTX4_csys_to_csys(const double origin_a[3], const double x_a[3], const double y_a[3],
                             const double origin_b[3], const double x_b[3], const double y_b[3],
                             double out[16]);

KV_END_DECLS

#endif
