/*
 * Point lists (PNTLST): a record {points, count, allocated, dimension} around an array of
 * count x dimension doubles, both from the storage manager (transient area).
 *
 * How it works. Insertion grows a full array to count + n + 2 x allocated points, so a list that
 * keeps growing roughly triples each time; appending one point grows it by exactly one point.
 * Removal and replacement never shrink the array. A record with allocated 0 does not own its
 * array: growing it copies the points into a new array of its own and never frees or resizes
 * the borrowed one.
 *
 * Invariants: 0 <= count <= allocated whenever allocated > 0; every position, index and count
 * handed in is checked against the list before memory is touched (an internal error, or
 * error 1005337 for the distance, whatever the checking level), and every size is checked to
 * fit the storage manager's int sizes.
 */
#include <kvmath/pntlst.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <torvo/sm.h>

#include "foundation/error_internal.h"

namespace {

constexpr int kErrorInvalidPosition = 1005337;

/* Bytes of n points of the dimension; raises when that does not fit an int. */
int bytes_for(int dimension, int64_t n)
{
    int64_t bytes = int64_t(dimension) * n * int64_t(sizeof(double));
    if (dimension < 0 || n < 0 || bytes > INT_MAX)
        KV_INTERNAL("Point list of %lld points of dimension %d is too large", (long long)n, dimension);
    return int(bytes);
}

size_t point_bytes(const PNTLST *list, int n) { return size_t(n) * size_t(list->dimension) * sizeof(double); }

/* Gives the list room for at least `capacity` points; the caller has decided to grow. */
void grow_to(PNTLST *list, int64_t capacity)
{
    if (capacity > INT_MAX)
        KV_INTERNAL("Point list of %lld points of dimension %d is too large", (long long)capacity,
                    list->dimension);
    int bytes = bytes_for(list->dimension, capacity);
    if (list->allocated == 0 && list->points) {
        /* A borrowed array: copy the points into an array of our own. */
        auto *fresh = static_cast<double *>(SM_alloc(bytes));
        if (fresh && list->count > 0)
            std::memcpy(fresh, list->points, point_bytes(list, list->count));
        list->points = fresh;
    } else {
        list->points = static_cast<double *>(SM_realloc(list->points, bytes));
    }
    list->allocated = int(capacity);
}

PNTLST *new_record(double *points, int count, int allocated, int dimension)
{
    auto *list = static_cast<PNTLST *>(SM_alloc(int(sizeof(PNTLST))));
    list->points = points;
    list->count = count;
    list->allocated = allocated;
    list->dimension = dimension;
    return list;
}

bool overlaps(const PNTLST *list, const double *p)
{
    if (!list->points || !p)
        return false;
    auto begin = reinterpret_cast<uintptr_t>(list->points);
    auto end = begin + point_bytes(list, list->allocated > 0 ? list->allocated : list->count);
    auto at = reinterpret_cast<uintptr_t>(p);
    return at >= begin && at < end;
}

} // namespace

extern "C" {

KV_API PNTLST *PNTLST_allocate_struct(int dimension, int n)
{
    if (n < 1 || dimension < 1)
        return nullptr;
    auto *points = static_cast<double *>(SM_alloc(bytes_for(dimension, n)));
    return new_record(points, 0, n, dimension);
}

KV_API double *PNTLST_allocate_points(PNTLST *list, int n)
{
    if (n < 0)
        KV_INTERNAL("Point list of %d points of dimension %d is too large", n, list->dimension);
    if (list->count > n)
        list->count = n;
    grow_to(list, n);
    return list->points;
}

KV_API PNTLST *PNTLST_create_from_list_of_pts(double *points, int count, int dimension)
{
    if (count < 0 || dimension < 0)
        KV_INTERNAL("Invalid Point Position Given");
    return new_record(points, count, count, dimension);
}

KV_API void PNTLST_insert_points(PNTLST *list, int n, int position, const double *points)
{
    if (n < 0 || position < 0 || position > list->count)
        KV_INTERNAL("Invalid Point Position Given");
    if (n == 0)
        return;
    /* Points taken from the list itself would not survive the growth: stage them. */
    double *staged = nullptr;
    if (overlaps(list, points)) {
        staged = static_cast<double *>(SM_alloc(bytes_for(list->dimension, n)));
        std::memcpy(staged, points, point_bytes(list, n));
        points = staged;
    }
    if (list->allocated < int64_t(list->count) + n)
        grow_to(list, int64_t(list->count) + n + 2 * int64_t(list->allocated));
    const int d = list->dimension;
    double *at = list->points + size_t(position) * size_t(d);
    std::memmove(at + size_t(n) * size_t(d), at, point_bytes(list, list->count - position));
    std::memcpy(at, points, point_bytes(list, n));
    list->count += n;
    SM_free(staged);
}

KV_API void PNTLST_remove_points(PNTLST *list, int position, int n)
{
    if (!list)
        return;
    if (n == list->count) {
        list->count = 0;
        return;
    }
    if (n < 0 || position < 0 || int64_t(position) + n > list->count)
        KV_INTERNAL("Too Many Points To Remove");
    if (n == 0)
        return;
    const int d = list->dimension;
    double *at = list->points + size_t(position) * size_t(d);
    std::memmove(at, at + size_t(n) * size_t(d), point_bytes(list, list->count - position - n));
    list->count -= n;
}

KV_API void PNTLST_replace_points(PNTLST *list, int n, int position, const double *points)
{
    if (n < 0 || position < 0 || int64_t(position) + n > list->count)
        KV_INTERNAL("Too Many Points To Replace");
    if (n == 0)
        return;
    std::memmove(list->points + size_t(position) * size_t(list->dimension), points, point_bytes(list, n));
}

KV_API void PNTLST_concat_one_point(PNTLST *list, const double *point)
{
    double staged[16];
    double *heap = nullptr;
    if (overlaps(list, point)) {
        double *copy = staged;
        if (list->dimension > 16)
            copy = heap = static_cast<double *>(SM_alloc(bytes_for(list->dimension, 1)));
        std::memcpy(copy, point, point_bytes(list, 1));
        point = copy;
    }
    if (list->allocated <= list->count)
        grow_to(list, int64_t(list->count) + 1);
    std::memcpy(list->points + size_t(list->count) * size_t(list->dimension), point, point_bytes(list, 1));
    list->count += 1;
    SM_free(heap);
}

KV_API double *PNTLST_copy_points(const PNTLST *list, int *count, int *dimension)
{
    auto *copy = static_cast<double *>(SM_alloc(bytes_for(list->dimension, list->count)));
    if (copy)
        std::memcpy(copy, list->points, point_bytes(list, list->count));
    *count = list->count;
    *dimension = list->dimension;
    return copy;
}

KV_API PNTLST *PNTLST_copy_structure(const PNTLST *list)
{
    if (!list)
        return nullptr;
    int count, dimension;
    double *points = PNTLST_copy_points(list, &count, &dimension);
    return new_record(points, count, points ? count : 0, dimension);
}

KV_API void PNTLST_copy_single_point(const PNTLST *list, int index, double *point)
{
    if (index < 0 || index >= list->count)
        KV_INTERNAL("Invalid Point Position Given");
    std::memmove(point, list->points + size_t(index) * size_t(list->dimension), point_bytes(list, 1));
}

KV_API double PNTLST_calc_point_distance(const PNTLST *list, int i, int j)
{
    if (i < 0 || i >= list->count || j < 0 || j >= list->count)
        KV_RAISE(kErrorInvalidPosition, "Invalid Point Position Given");
    const int d = list->dimension;
    if (d < 1)
        return 0.0;
    const double *a = list->points + size_t(i) * size_t(d), *b = list->points + size_t(j) * size_t(d);
    double s = 0.0;
    for (int k = 0; k < d; ++k)
        s += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(s);
}

KV_API void PNTLST_convert_4d_to_3d(PNTLST *list)
{
    if (list->dimension != 3 && list->dimension != 4) {
        if (MACH__checking_level >= 1)
            KV_INTERNAL("Dimension Of The Input Points Is Not Valid");
        return;
    }
    if (list->dimension == 3)
        return;
    double *p = list->points;
    for (int i = 0; i < list->count; ++i) {
        const double *in = p + 4 * size_t(i);
        double w = in[3];
        double x = in[0] / w, y = in[1] / w, z = in[2] / w;
        double *out = p + 3 * size_t(i);
        out[0] = x, out[1] = y, out[2] = z;
    }
    list->dimension = 3;
}

KV_API PNTLST *PNTLST_get_from_func(int n, int dimension, PNTLST_fill_fn_t fill)
{
    PNTLST *list = PNTLST_allocate_struct(dimension, n);
    if (!list)
        return nullptr;
    list->count = n;
    fill(n, list->points);
    return list;
}

KV_API void PNTLST_free_structure(PNTLST *list)
{
    if (!list)
        return;
    if (list->allocated != 0)
        SM_free(list->points);
    SM_free(list);
}

KV_API void PNTLST_free_all_but_points(PNTLST *list) { SM_free(list); }

} // extern "C"
