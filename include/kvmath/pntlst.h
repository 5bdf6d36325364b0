/*
 * Point lists: a growable array of points of 1 or more doubles each.
 *
 * The record and its array come from the storage manager. The record owns its array when
 * allocated is non-zero (PNTLST_free_structure frees both); a record with allocated 0 owns no
 * array. Pointers into the array do not survive an insertion or a concatenation. Positions and
 * indexes are 0-based; a position or count outside the list is an internal error.
 */
#ifndef KVMATH_PNTLST_H
#define KVMATH_PNTLST_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef struct PNTLST_s {
    double *points; /* point i begins at points[i * dimension] */
    int count;      /* points in use */
    int allocated;  /* capacity in points; 0: the array is not owned */
    int dimension;  /* doubles per point: 3 points, 4 weighted poles (xw, yw, zw, w), 1 values */
} PNTLST;

typedef void (*PNTLST_fill_fn_t)(int n, double *points);

/* A new record with count 0 and room for n points; null when n or dimension is below 1. */
KV_API PNTLST *PNTLST_allocate_struct(int dimension, int n);
/* Re-sizes the array to n points (allocated = n) and returns it. */
KV_API double *PNTLST_allocate_points(PNTLST *list, int n);
/* A new record that takes over the caller's array of count points (allocated = count). */
KV_API PNTLST *PNTLST_create_from_list_of_pts(double *points, int count, int dimension);
/* Inserts n points before the point at position (position = count appends). A full array grows
   to count + n + 2 x allocated points. */
KV_API void PNTLST_insert_points(PNTLST *list, int n, int position, const double *points);
/* Removes n points from position on; n equal to count empties the list. Null is ignored. */
KV_API void PNTLST_remove_points(PNTLST *list, int position, int n);
/* Overwrites n points from position on. */
KV_API void PNTLST_replace_points(PNTLST *list, int n, int position, const double *points);
/* Appends one point; a full array grows by exactly one point. */
KV_API void PNTLST_concat_one_point(PNTLST *list, const double *point);
/* A new array (SM_alloc) holding a copy of the points; count and dimension written. */
KV_API double *PNTLST_copy_points(const PNTLST *list, int *count, int *dimension);
/* A new record with copied points (allocated = count); null for null. */
KV_API PNTLST *PNTLST_copy_structure(const PNTLST *list);
KV_API void PNTLST_copy_single_point(const PNTLST *list, int index, double *point);
/* The Euclidean distance between points i and j over all coordinates. */
KV_API double PNTLST_calc_point_distance(const PNTLST *list, int i, int j);
/* Dimension 4 (xw, yw, zw, w) becomes dimension 3 (x, y, z) in place; dimension 3 is kept. */
KV_API void PNTLST_convert_4d_to_3d(PNTLST *list);
/* A record of n points written by fill(n, points); null when n is below 1. */
KV_API PNTLST *PNTLST_get_from_func(int n, int dimension, PNTLST_fill_fn_t fill);
KV_API void PNTLST_free_structure(PNTLST *list);
KV_API void PNTLST_free_all_but_points(PNTLST *list);

KV_END_DECLS

#endif
