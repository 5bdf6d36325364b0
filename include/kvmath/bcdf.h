/*
 * B-curve defining data (BCDF): the points, parameters, least-squares weights, slopes and
 * curvatures from which a B-curve is later built, with the order, the periodicity, the
 * least-squares tolerance or segment count and an attached knot sequence; and the calculations
 * behind it (BCDF_CALC_): automatic derivatives from local quadratic fits, slope lengths,
 * chord-length parameters, weights.
 *
 * The record and its lists come from the storage manager and belong to the caller
 * (BCDF_free_structure). A slope or curvature belongs to the point whose parameter equals its
 * own within 1e-10; positions are found through the parameters, never stored. Point, slope and
 * curvature indexes are 0-based.
 *
 * Slope types: 0 automatic; 1 the given vector unchanged; 2, 3, 4, 5 a given vector given its
 * length by BCDF_CALC_normalized_slope. Curvature types: 0 the given vector unchanged;
 * 1 automatic direction with a given radius.
 *
 * Vectors handed to the slope routines have the dimension of the slope list (the dimension of
 * the points: 3, or 4 for weighted points); the calculations read and write their first three
 * components. Curvatures are 3-vectors.
 *
 * Errors. The consistency checks raise (errors 1005302 to 1005316, and internal errors) only
 * when the checking level is above 0; at level 0 a null record or list is never dereferenced:
 * queries answer 0 or null and edits do nothing. BCDF_CALC_unitize_slope raises 1005314 at
 * every level. BCDF_check_defining_data returns its codes (1005005, 1005006, 1005311,
 * 1005317 to 1005322) and raises nothing.
 */
#ifndef KVMATH_BCDF_H
#define KVMATH_BCDF_H

#include <kvmath/pntlst.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef struct BCDF_s {
    PNTLST *points;           /* dimension 3, or 4 for weighted points (xw, yw, zw, w) */
    PNTLST *weights;          /* dimension 1, one per point; non-null exactly for least squares */
    PNTLST *params;           /* dimension 1, one per point, strictly increasing */
    PNTLST *slopes;           /* or null */
    PNTLST *slope_params;     /* dimension 1, increasing; or null */
    PNTLST *curvatures;       /* or null */
    PNTLST *curvature_params; /* dimension 1; or null */
    int *slope_types;         /* one per slope (storage-manager block) */
    int *curvature_types;     /* one per curvature */
    double ls_tolerance;
    int ls_num_of_segments; /* 0 when the tolerance is used instead */
    int order;              /* 2..25 */
    int periodicity;        /* 0 open, 1 periodic (the last point repeats the first) */
    int num_of_knots;
    double *knots; /* attached knot sequence, not owned */
} BCDF;

/* Error numbers: raised (1005302 to 1005316) and returned by the validation. */
enum {
    BCDF_ERR_LS_SEGMENTS = 1005005,
    BCDF_ERR_LS_TOLERANCE = 1005006,
    BCDF_ERR_POINT_POSITION = 1005302,
    BCDF_ERR_PARAMETERS_NULL = 1005303,
    BCDF_ERR_POINTS_NULL = 1005304,
    BCDF_ERR_NO_SLOPE = 1005305,
    BCDF_ERR_SLOPE_POSITIONS_NULL = 1005306,
    BCDF_ERR_TOO_FEW_CONSTRAINTS = 1005311,
    BCDF_ERR_PERIODIC_LS = 1005312,
    BCDF_ERR_DIMENSION = 1005313,
    BCDF_ERR_ZERO_SLOPE = 1005314,
    BCDF_ERR_INVALID_POSITION = 1005315,
    BCDF_ERR_REMOVING_POINTS = 1005316,
    BCDF_ERR_TOO_MANY_CONSTRAINTS = 1005317,
    BCDF_ERR_CURVATURE_WITHOUT_SLOPE = 1005318,
    BCDF_ERR_CURVATURE_NOT_NORMAL = 1005319,
    BCDF_ERR_ORDER_TOO_LOW = 1005320,
    BCDF_ERR_TOO_FEW_POINTS = 1005321,
    BCDF_ERR_PARAMETER_ORDER = 1005322
};

/* ---- creation and release ------------------------------------------------------------------ */

/* A new record taking over the given lists and type arrays (null ones stay null). Null
   parameters are computed (chord length); with least_squares 1, null weights are computed and
   the tolerance comes from srfc1_. Slopes or curvatures need their parameter lists and the
   point parameters: without them the record is refused (null, the caller keeps the lists;
   errors 1005304 for null points, 1005306 for slopes without slope parameters and 1005303 for
   slopes or curvatures without point parameters, raised above checking level 0). */
KV_API BCDF *BCDF_create_from_pntlst(int periodicity, int order, int least_squares,
                                     PNTLST *points, PNTLST *params, PNTLST *weights,
                                     PNTLST *slopes, PNTLST *slope_params, int *slope_types,
                                     PNTLST *curvatures, PNTLST *curvature_params,
                                     int *curvature_types);
/* A record of order 4 around a new list that takes over the array of count points. */
KV_API BCDF *BCDF_create_df_from_pts(double *points, int count, int dimension, int least_squares);
/* Frees the lists, the type arrays and the record (not the knots); null is ignored. */
KV_API void BCDF_free_structure(BCDF *df);
/* The same, but the points' coordinate array survives. */
KV_API void BCDF_free_all_but_points(BCDF *df);
/* A new record with copies of the lists and type arrays; no knots attached. Null gives null. */
KV_API BCDF *BCDF_copy_structure(const BCDF *df);
/* Moves the record into persistent storage: the transient record is freed and the persistent
   copy returned (the knot pointer is copied unchanged). Null gives null. */
KV_API BCDF *BCDF_make_bcdf_data_persistent(BCDF *df);

/* ---- editing ------------------------------------------------------------------------------- */

KV_API void BCDF_replace_defining_point(BCDF *df, const double *point, int index, int dimension);
KV_API void BCDF_remove_defining_points(BCDF *df, int first, int count);
KV_API void BCDF_change_slope(BCDF *df, int type, const double *vector, int index);
KV_API void BCDF_replace_slope(BCDF *df, const double *vector, int index, int type);
KV_API void BCDF_remove_slopes(BCDF *df, int first, int count);
KV_API void BCDF_change_curvature(BCDF *df, int type, const double vector[3], int index,
                                  double radius);
KV_API void BCDF_replace_curvature(BCDF *df, const double vector[3], int index, int type);
KV_API void BCDF_remove_curvatures(BCDF *df, int first, int count);
KV_API void BCDF_update_slopes(BCDF *df);
KV_API void BCDF_update_end_slopes(BCDF *df);
KV_API void BCDF_update_curvatures(BCDF *df);
KV_API void BCDF_add_needed_slopes(BCDF *df);
/* Sets the parameters (copied from params, or chord length for null). */
KV_API void BCDF_add_params(BCDF *df, const double *params);
KV_API void BCDF_add_weights(BCDF *df);
KV_API void BCDF_replace_weight(BCDF *df, int index, double weight);
KV_API void BCDF_change_order(BCDF *df, int order);
KV_API void BCDF_toggle_periodicity(BCDF *df);
KV_API void BCDF_change_tolerance(BCDF *df, double tolerance);
KV_API void BCDF_change_number_of_segments(BCDF *df, int count);
KV_API void BCDF_convert_to_least_squares(BCDF *df);
KV_API void BCDF_convert_4d_to_3d(BCDF *df);
KV_API void BCDF_make_least_squares_slopes(BCDF *df);
KV_API void BCDF_unitize_slopes(BCDF *df);
KV_API void BCDF_scale_slopes(BCDF *df, double factor);
KV_API void BCDF_normalize(BCDF *df);
KV_API void BCDF_normalize_parameters(BCDF *df);
KV_API void BCDF_unnormalize(BCDF *df, double scale);
KV_API void BCDF_unnormalize_parameters(BCDF *df, double scale);
KV_API void BCDF_attach_knot_sequence(BCDF *df, int count, double *knots);
KV_API void BCDF_detach_knot_sequence(BCDF *df);

/* ---- queries ------------------------------------------------------------------------------- */

KV_API int BCDF_return_num_of_points(const BCDF *df);
KV_API int BCDF_return_dimension(const BCDF *df);
KV_API int BCDF_return_num_of_slopes(const BCDF *df);
KV_API int BCDF_return_num_of_crvatrs(const BCDF *df);
/* points + slopes + curvatures, minus 1 when periodic. */
KV_API int BCDF_return_num_of_constraints(const BCDF *df);
KV_API double BCDF_return_ls_tolerance(const BCDF *df);
KV_API int BCDF_return_ls_num_of_segments(const BCDF *df);
KV_API int BCDF_return_order(const BCDF *df);
KV_API int BCDF_return_periodicity(const BCDF *df);
/* The lists' own arrays (not copies); null with count 0 for a null list. */
KV_API double *BCDF_return_df_point_array(const BCDF *df, int *count, int *dimension);
KV_API double *BCDF_return_param_array(const BCDF *df, int *count);
KV_API double *BCDF_return_slope_array(const BCDF *df, int *count, int *dimension);
KV_API double *BCDF_return_slope_pars_array(const BCDF *df, int *count);
KV_API double *BCDF_return_crvatr_array(const BCDF *df, int *count, int *dimension);
KV_API double *BCDF_return_crvatr_pars_array(const BCDF *df, int *count);
KV_API double *BCDF_return_weight_array(const BCDF *df, int *count);
KV_API int *BCDF_return_slope_type_array(const BCDF *df);
KV_API int *BCDF_return_crvatr_type_array(const BCDF *df);
KV_API double *BCDF_return_knot_sequence(const BCDF *df, int *count);
/* Point index as (x, y, z); a weighted point is divided by its weight. */
KV_API void BCDF_copy_single_3d_point(const BCDF *df, int index, double point[3]);
KV_API void BCDF_copy_single_3d_slope(const BCDF *df, int index, double slope[3], int *type);
KV_API void BCDF_copy_single_3d_crvatr(const BCDF *df, int index, double curvature[3], int *type);
/* New copies (SM_alloc; the caller frees them), or null with count 0. */
KV_API double *BCDF_copy_parameters(const BCDF *df, int *count);
KV_API double *BCDF_copy_points(const BCDF *df, int *count, int *dimension);
KV_API double *BCDF_copy_slopes(const BCDF *df, int *count, int *dimension);
KV_API double *BCDF_copy_slope_pars(const BCDF *df, int *count);
KV_API int *BCDF_copy_slope_type_array(const BCDF *df);
KV_API int *BCDF_copy_crvatr_type_array(const BCDF *df);

/* Look-ups by parameter (within 1e-10): 1 and the index when found, else 0 and the insertion
   position (the first entry with a greater parameter, or the count). */
KV_API kv_logical BCDF_slope_at_point(const BCDF *df, int point, int *slope);
KV_API kv_logical BCDF_curvature_at_point(const BCDF *df, int point, int *curvature);
KV_API kv_logical BCDF_curvature_at_slope(const BCDF *df, int slope, int *curvature);
KV_API kv_logical BCDF_parameter_in_list(const BCDF *df, double parameter, int *index);
/* The point index of a slope or curvature (-1 when none matches, at checking level 0). */
KV_API int BCDF_point_at_slope(const BCDF *df, int slope);
KV_API int BCDF_point_at_curvature(const BCDF *df, int curvature);
/* 1 with the slope index and its first three components, or 0. */
KV_API kv_logical BCDF_slope_at_curvature(const BCDF *df, int curvature, int *slope,
                                          double vector[3]);
/* New arrays of the 1-based point positions of the slopes or curvatures; null when none. */
KV_API int *BCDF_create_slope_pos_array(const BCDF *df, int *count);
KV_API int *BCDF_create_crvatr_pos_array(const BCDF *df, int *count);

KV_API kv_logical BCDF_is_kv_spline(const BCDF *df);
KV_API kv_logical BCDF_is_least_squares(const BCDF *df);
KV_API int BCDF_ask_continuity(const BCDF *df);
KV_API int BCDF_ask_max_npoles_for_fit(const BCDF *df);
KV_API int BCDF_num_of_knots_needed(const BCDF *df, int k);
KV_API double BCDF_calc_df_polygon_length(const BCDF *df);
KV_API int BCDF_check_overlap_points(const BCDF *df, int mode, int index, const double point[3]);
KV_API int BCDF_check_consecutive_dup_pts(const BCDF *df);
/* 0 when the record is valid, else the first failing code. */
KV_API int BCDF_check_defining_data(const BCDF *df);

/* ---- calculations -------------------------------------------------------------------------- */

/* The automatic first (and, for n = 2, second) derivative at a point, n VEC3 written. */
KV_API void BCDF_CALC_auto_derivatives(const BCDF *df, int index, int n, double *out);
KV_API void BCDF_CALC_auto_slope(const BCDF *df, int index, double slope[3]);
KV_API void BCDF_CALC_auto_curvature(const BCDF *df, int index, double curvature[3]);
/* Fits q(t) = a t^2 + b t + c to A, B, C (mode 0: values at t[0], t[1], t[2]; mode 1: C is the
   derivative at t[2]; mode 2: B is the derivative at t[1]) and writes at s the value, then the
   first (n > 0) and second (n > 1) derivative. Returns 0, or the solver's nonzero code for a
   singular system (nothing written). */
KV_API int BCDF_CALC_quadratic_apprx(const double A[3], const double B[3], const double C[3],
                                     const double t[3], int mode, double s, int n, double *out);
/* Cumulative chord lengths raised to the exponent; uniform (steps of n - 1) for coincident
   points. */
KV_API void BCDF_CALC_parameters(int n, int dimension, const double *points, double exponent,
                                 double *params);
KV_API void BCDF_CALC_weights(int n, const double *params, double *weights);
KV_API double BCDF_CALC_single_weight(int n, const double *params, int index);
KV_API void BCDF_CALC_normalized_slope(const BCDF *df, int type, int index, double *slope);
/* out = 2 (S . u) u - S, u the unit vector from A to B. */
KV_API void BCDF_CALC_mirror_slope(const double S[3], const double A[3], const double B[3],
                                   double out[3]);
KV_API double BCDF_CALC_denormalize_param(const BCDF *df, double s);
/* out = in / |in|; a length of at most 1e-10 raises 1005314 at every checking level. */
KV_API void BCDF_CALC_unitize_slope(const double in[3], double out[3]);

KV_END_DECLS

#endif
