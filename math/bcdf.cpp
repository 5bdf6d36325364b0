/*
 * B-curve defining data: the queries (counts, fields, the lists' arrays, single points, slopes
 * and curvatures, copies).
 *
 * How it works. The record (kvmath/bcdf.h) holds its lists as point lists; a query reads a
 * field or a list, or hands out a new storage-manager copy. Nothing here changes a record.
 *
 * Checks. Above checking level 0 a null record, a missing list or a position outside a list is
 * reported (the errors and internal errors of source "bcdf"); at level 0 nothing null is ever
 * dereferenced: counts answer 0, arrays null, single points, slopes and curvatures 0.
 *
 * The internal helpers shared with bcdf_gen.cpp and bcdf_calc.cpp (math/bcdf.h) live here too.
 */
#include <kvmath/bcdf.h>

#include <cstring>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sm.h>

#include "math/bcdf.h"

namespace kvm::bcdf {

// The level is read again on each call, so a change of MACH__checking_level takes effect at the
// next query.
bool checking() { return MACH__checking_level >= 1; }

void raise(const char *source, int line, int number, const char *text)
{
    // The text is passed as an argument of "%s" and not as the format itself, so a percent sign in
    // it is printed as it stands.
    ERROR_raise(source, line, number, "%s", text);
}

void internal(const char *source, int line, const char *text) { ERROR_internal(source, line, "%s", text); }

// Reads point i as plain 3D coordinates. The list and the index are not checked here; the caller
// must have done that. A point of dimension 4 is taken as homogeneous and divided by its fourth
// value: (2, 4, 6, 2) gives (1, 2, 3). For a lower dimension the missing coordinates become 0: (5,
// 7) gives (5, 7, 0).
void point3(const BCDF *df, int i, double out[3])
{
    const PNTLST *p = df->points;
    // Both factors are widened before the multiplication, because the offset can pass the int
    // range: index 600000000 with dimension 4 is 2400000000.
    const double *at = p->points + size_t(i) * size_t(p->dimension);
    if (p->dimension == 4) {
        const double w = at[3];
        out[0] = at[0] / w, out[1] = at[1] / w, out[2] = at[2] / w;
        return;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = k < p->dimension ? at[k] : 0.0;
}

// Unlike point3, this never divides: a fourth component is ignored, so a slope or curvature comes
// out as its first three stored values. The index must already be in range.
void vector3(const PNTLST *list, int i, double out[3])
{
    const double *at = list->points + size_t(i) * size_t(list->dimension);
    for (int k = 0; k < 3; ++k)
        out[k] = k < list->dimension ? at[k] : 0.0;
}

// Linear search in an ascending list. True gives the position of the first entry within
// kSameParameter of t; false gives the position where t would have to be inserted. With entries 0,
// 0.5, 1 and a tolerance much smaller than their gaps, t = 0.5 gives 1 and true, t = 0.7 gives 2
// and false.
bool find_parameter(const PNTLST *list, double t, int *index)
{
    const int n = count(list);
    for (int i = 0; i < n; ++i) {
        const double v = value(list, i);
        // The tolerance test must stay ahead of the order test below; otherwise an entry a hair
        // above t would be taken for an insertion position instead of a match.
        if (v - t >= -kSameParameter && v - t <= kSameParameter) {
            *index = i;
            return true;
        }
        // The first larger entry ends the search, which is why the order matters: in an unsorted
        // list a match further on would be missed.
        if (v > t) {
            *index = i;
            return false;
        }
    }
    *index = n;
    // Here the index equals the count. It is the place to append, not an entry that can be read.
    return false;
}

// Slopes are tied to points by parameter value, not by position, since a record may hold slopes at
// some of its points only. With point parameters 0, 1, 2 and slope parameters 0, 2, point 2 has
// slope 1 and point 1 gives -1.
int slope_index_at_point(const BCDF *df, int i)
{
    int k;
    if (!df || !df->params || i < 0 || i >= count(df->params))
        return -1;
    // k is also set when nothing matches, as an insertion position, so only the returned flag
    // tells whether it names a slope.
    return find_parameter(df->slope_params, value(df->params, i), &k) ? k : -1;
}

} // namespace kvm::bcdf

namespace {

using namespace kvm::bcdf;

/* Lines of the reports of this module. */
constexpr int kLineToleranceNull = 149, kLineToleranceWeights = 152;
// These are fixed numbers handed to the reports, so moving code within the file does not change
// the line a report shows.
constexpr int kLineSegmentsNull = 173, kLineSegmentsWeights = 176;
constexpr int kLineOrderNull = 196;
constexpr int kLineKnotsNull = 437;
constexpr int kLineNoPoints = 466, kLinePointPosition = 470, kLinePointDimension = 477;
constexpr int kLineNoSlope = 523, kLineSlopePosition = 527;
constexpr int kLineCurvaturePosition = 571;
constexpr int kLineParametersNull = 664, kLinePointsNull = 690;

constexpr const char *kRecordNull = "Defining Data Structure Is NULL";
constexpr const char *kWeightsNull = "Weights List Has A NULL Value";

/* The field checks of the least-squares queries: true when the record may be read. */
bool ls_record(const BCDF *df, int null_line, int weights_line)
{
    if (!df) {
        if (checking())
            internal(kSourceQuery, null_line, kRecordNull);
        return false;
    }
    // Missing weights are reported but do not stop the query: the tolerance and the segment count
    // are fields of the record itself and can still be read.
    if (!df->weights && checking())
        internal(kSourceQuery, weights_line, kWeightsNull);
    return true;
}

// Hands out the list's own storage, so writing through the pointer changes the record. Either
// output may be null when the caller does not need it.
double *array_of(const PNTLST *list, int *count, int *dimension)
{
    // The parameter hides the helper function count() in this body, hence the direct read of
    // list->count with its own null test.
    if (count)
        *count = list ? list->count : 0;
    if (dimension)
        *dimension = list ? list->dimension : 0;
    return list ? list->points : nullptr;
}

double *copy_of(const PNTLST *list, int *count, int *dimension)
{
    // Locals take the results because the caller's pointers may be null; their zeros are the
    // answer for a missing list.
    int c = 0, d = 0;
    double *copy = list ? PNTLST_copy_points(list, &c, &d) : nullptr;
    if (count)
        *count = c;
    if (dimension)
        *dimension = d;
    return copy;
}

int *copy_types(const int *types, int n)
{
    if (!types || n < 1)
        return nullptr;
    auto *copy = static_cast<int *>(SM_alloc(n * int(sizeof(int))));
    // A failed allocation is passed on as null, and nothing is copied.
    if (copy)
        std::memcpy(copy, types, size_t(n) * sizeof(int));
    return copy;
}

void zero3(double v[3]) { v[0] = v[1] = v[2] = 0.0; }

} // namespace

extern "C" {

KV_API int BCDF_return_num_of_points(const BCDF *df) { return df ? count(df->points) : 0; }

KV_API int BCDF_return_dimension(const BCDF *df) { return df && df->points ? df->points->dimension : 0; }

KV_API int BCDF_return_num_of_slopes(const BCDF *df) { return df ? count(df->slopes) : 0; }

KV_API int BCDF_return_num_of_crvatrs(const BCDF *df) { return df ? count(df->curvatures) : 0; }

KV_API int BCDF_return_num_of_constraints(const BCDF *df)
{
    if (!df)
        return 0;
    // Each point, slope and curvature counts once, and a periodic record counts one less: 5
    // points, 2 slopes and 1 curvature give 8, or 7 when periodic. The sum is made in long long so
    // that it cannot overflow before the limit below is applied.
    const long long n = (long long)count(df->points) + count(df->slopes) + count(df->curvatures) -
                        (df->periodicity ? 1 : 0);
    return n > 2147483647LL ? 2147483647 : int(n);
}

KV_API double BCDF_return_ls_tolerance(const BCDF *df)
{
    return ls_record(df, kLineToleranceNull, kLineToleranceWeights) ? df->ls_tolerance : 0.0;
}

KV_API int BCDF_return_ls_num_of_segments(const BCDF *df)
{
    return ls_record(df, kLineSegmentsNull, kLineSegmentsWeights) ? df->ls_num_of_segments : 0;
}

KV_API int BCDF_return_order(const BCDF *df)
{
    if (!df) {
        if (checking())
            internal(kSourceQuery, kLineOrderNull, kRecordNull);
        return 0;
    }
    return df->order;
}

// A null record answers 0 without a report, unlike the order query above.
KV_API int BCDF_return_periodicity(const BCDF *df) { return df ? df->periodicity : 0; }

KV_API double *BCDF_return_df_point_array(const BCDF *df, int *count, int *dimension)
{
    return array_of(df ? df->points : nullptr, count, dimension);
}

KV_API double *BCDF_return_param_array(const BCDF *df, int *count)
{
    return array_of(df ? df->params : nullptr, count, nullptr);
}

KV_API double *BCDF_return_slope_array(const BCDF *df, int *count, int *dimension)
{
    return array_of(df ? df->slopes : nullptr, count, dimension);
}

KV_API double *BCDF_return_slope_pars_array(const BCDF *df, int *count)
{
    return array_of(df ? df->slope_params : nullptr, count, nullptr);
}

KV_API double *BCDF_return_crvatr_array(const BCDF *df, int *count, int *dimension)
{
    return array_of(df ? df->curvatures : nullptr, count, dimension);
}

KV_API double *BCDF_return_crvatr_pars_array(const BCDF *df, int *count)
{
    return array_of(df ? df->curvature_params : nullptr, count, nullptr);
}

KV_API double *BCDF_return_weight_array(const BCDF *df, int *count)
{
    return array_of(df ? df->weights : nullptr, count, nullptr);
}

// No count is returned with the types; they run parallel to the slopes, so their number is that of
// the slope list.
KV_API int *BCDF_return_slope_type_array(const BCDF *df) { return df ? df->slope_types : nullptr; }

KV_API int *BCDF_return_crvatr_type_array(const BCDF *df) { return df ? df->curvature_types : nullptr; }

KV_API double *BCDF_return_knot_sequence(const BCDF *df, int *count)
{
    if (!df) {
        if (checking())
            internal(kSourceQuery, kLineKnotsNull, kRecordNull);
        if (count)
            *count = 0;
        return nullptr;
    }
    // The knots are a bare array with its length in a separate field, not a point list, so
    // array_of cannot serve here. The pointer is again the record's own storage.
    if (count)
        *count = df->num_of_knots;
    return df->knots;
}

KV_API void BCDF_copy_single_3d_point(const BCDF *df, int index, double point[3])
{
    const int n = point_count(df);
    // The empty case is tested first so that it is reported as missing points and not as a bad
    // position.
    if (n == 0) {
        if (checking())
            raise(kSourceQuery, kLineNoPoints, BCDF_ERR_POINTS_NULL,
                  "No Points Allocated In Defining Data Structure.");
        zero3(point);
        return;
    }
    // With 4 points the positions 0 to 3 are accepted; -1 and 4 both end here with a zero point.
    if (index < 0 || index >= n) {
        if (checking())
            raise(kSourceQuery, kLinePointPosition, BCDF_ERR_POINT_POSITION,
                  "Point Position Too Large For Point Array.");
        zero3(point);
        return;
    }
    const int d = df->points->dimension;
    // Another dimension is only reported; if the report returns, point3 still fills the result,
    // with 0 for missing coordinates.
    if (d != 3 && d != 4 && checking())
        raise(kSourceQuery, kLinePointDimension, BCDF_ERR_DIMENSION, "Point Dimension Is Not 3 Or 4.");
    point3(df, index, point);
}

KV_API void BCDF_copy_single_3d_slope(const BCDF *df, int index, double slope[3], int *type)
{
    const int n = df ? count(df->slopes) : 0;
    if (n == 0 || index < 0 || index >= n) {
        if (checking()) {
            // For an empty list this report comes first; the position report follows if the first
            // one returns.
            if (n == 0)
                raise(kSourceQuery, kLineNoSlope, BCDF_ERR_NO_SLOPE,
                      "No Slope Allocated In Defining Data Structure.");
            raise(kSourceQuery, kLineSlopePosition, BCDF_ERR_INVALID_POSITION,
                  "An Invalid Slope Position Was Given By Calling Routine");
        }
        zero3(slope);
        if (type)
            *type = 0;
        return;
    }
    vector3(df->slopes, index, slope);
    // Type 0 also stands for a record without a type array, so it does not by itself mean that the
    // query failed.
    if (type)
        *type = df->slope_types ? df->slope_types[index] : 0;
}

KV_API void BCDF_copy_single_3d_crvatr(const BCDF *df, int index, double curvature[3], int *type)
{
    const int n = df ? count(df->curvatures) : 0;
    // An empty curvature list has no report of its own: with a count of 0 every index fails this
    // test and is reported as a bad position.
    if (index < 0 || index >= n) {
        if (checking())
            raise(kSourceQuery, kLineCurvaturePosition, BCDF_ERR_INVALID_POSITION,
                  "An Invalid Curvature Position Was Given By Calling Routine");
        zero3(curvature);
        if (type)
            *type = 0;
        return;
    }
    vector3(df->curvatures, index, curvature);
    if (type)
        *type = df->curvature_types ? df->curvature_types[index] : 0;
}

KV_API double *BCDF_copy_parameters(const BCDF *df, int *count)
{
    // After the report the call still runs through copy_of, which turns the missing list into a
    // null result with count 0.
    if ((!df || !df->params) && checking())
        raise(kSourceQuery, kLineParametersNull, BCDF_ERR_PARAMETERS_NULL, "Parameter Array Is NULL");
    return copy_of(df ? df->params : nullptr, count, nullptr);
}

KV_API double *BCDF_copy_points(const BCDF *df, int *count, int *dimension)
{
    if ((!df || !df->points) && checking())
        raise(kSourceQuery, kLinePointsNull, BCDF_ERR_POINTS_NULL, "Point Array Is NULL");
    return copy_of(df ? df->points : nullptr, count, dimension);
}

// A missing slope list is not reported, even with checking on; the caller sees only null and zero
// counts. The slope parameters below behave the same way.
KV_API double *BCDF_copy_slopes(const BCDF *df, int *count, int *dimension)
{
    return copy_of(df ? df->slopes : nullptr, count, dimension);
}

KV_API double *BCDF_copy_slope_pars(const BCDF *df, int *count)
{
    return copy_of(df ? df->slope_params : nullptr, count, nullptr);
}

KV_API int *BCDF_copy_slope_type_array(const BCDF *df)
{
    // The length comes from the slope list, so a record with types but no slopes gives null.
    return df ? copy_types(df->slope_types, count(df->slopes)) : nullptr;
}

KV_API int *BCDF_copy_crvatr_type_array(const BCDF *df)
{
    return df ? copy_types(df->curvature_types, count(df->curvatures)) : nullptr;
}

} // extern "C"
