/*
 * Weighted poles of rational B-curves (bc_POLE_) and the bounding box of a rational B-curve over
 * a parameter range (bc_xyz_box).
 *
 * Calling form: native C; pointers and counts are passed by value and the answer comes back as
 * the function result (a logical or a distance) or through the last argument.
 *
 * A pole is 4 doubles (X, Y, Z, W) = (x w, y w, z w, w); its 3D point is (X/W, Y/W, Z/W). The
 * weight of a valid pole is never 0: the routines divide by it without a test. A box is 6
 * doubles: minimum x, y, z, then maximum x, y, z. TOL(k) is the tolerance table of acom_.
 */
#ifndef KVMATH_BCPOLE_H
#define KVMATH_BCPOLE_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* The curve record of the numbered routines as bc_xyz_box reads it: n poles and n + order
   knots. A periodic curve (flag 1) has the valid range [knots[order - 1], knots[n]] = [0, 1]. */
typedef struct BC_curve_s {
    double *poles;
    double *knots;
    int n_poles;
    int order;
    int unused; /* not read here */
    int periodic;
} BC_curve_t;

/* True when the squared distance of the two 3D points is at most TOL(3). */
KV_API kv_logical bc_POLE_equal_in_3d(const double a[4], const double b[4]);
/* True when abs(a.W - b.W) <= 1e-10 and the poles are equal in 3D. */
KV_API kv_logical bc_POLE_equal_in_4d(const double a[4], const double b[4]);
/* The distance of the 3D points; difference = point(a) - point(b). */
KV_API double bc_POLE_3d_distance(const double a[4], const double b[4], double difference[3]);
/* The pole's point moved by the offset, its weight kept; out may be pole. */
KV_API void bc_POLE_translate_pole(const double pole[4], const double offset[3], double out[4]);
/* The pole's point projected onto the line through the points of line1 and line2 (h430_), with
   the pole's own weight; out may be any of the inputs. */
KV_API void bc_POLE_project_to_line(const double pole[4], const double line1[4],
                                    const double line2[4], double out[4]);
/* The mean of the n 3D points (n >= 1). */
KV_API void bc_POLE_average_in_3d(const double *poles, int n, double point[3]);
/* True when all n poles stand for one point: pole 0 and pole ceil(n/2) (the last pole for n = 1)
   equal in 3D, and every point within a squared distance ((n - 1) 1e-10/n)^2 of the mean. n < 1
   answers true without reading the array. */
KV_API kv_logical bc_POLE_identical_poles_in_3d(const double *poles, int n);
/* The box of the curve's points over the range (t0, t1), from the poles of the curve's Bezier
   pieces over the range, each subdivided into 8; a periodic curve's range is split at the period
   boundary first (k71433_). A range with no span of positive length gives the empty box:
   minima +infinity, maxima -infinity. */
KV_API void bc_xyz_box(const BC_curve_t *curve, const double range[2], double box[6]);

KV_END_DECLS

#endif
