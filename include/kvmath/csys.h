/*
 * Coordinate systems: a csys is 12 doubles, the origin (VEC3) then the 3x3 matrix whose rows
 * are the X, Y and Z axes, all in the parent system.
 */
#ifndef KVMATH_CSYS_H
#define KVMATH_CSYS_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Expresses system A in system B: origin MB (oA - oB), axes MB times each axis of A, the matrix
   rebuilt right-handed with MTX3_init_x_y_z. When A's axes are not perpendicular the matrix of
   out is left as it was. out may be A or B. */
KV_API void CSYS_map_csys(const double a[12], const double b[12], double out[12]);

KV_END_DECLS

#endif
