/*
 * B-curve defining data: creation, release, copies, the move into persistent storage, editing
 * (points, slopes, curvatures, parameters, weights, order, periodicity, least-squares mode,
 * normalisation, knots), the position look-ups, the derived counts and the validation.
 *
 * How it works. A record (kvmath/bcdf.h) keeps its points, parameters and weights as parallel
 * point lists, and its slopes and curvatures as lists sorted by parameter with parallel
 * parameter lists and type arrays. A slope or curvature belongs to the point whose parameter
 * equals its own within 1e-10, so every edit that changes the parameters (BCDF_add_params)
 * moves the slope and curvature parameters along with their points. Slope and curvature lists
 * are created on first use and freed when their last entry goes. Automatic slopes, slope
 * lengths and curvature directions come from bcdf_calc.cpp.
 *
 * Turning a curvature to a new slope. A curvature K stays perpendicular to its slope: when a
 * point's slope is replaced by S, K is turned within the plane of the old unit slope o and the
 * unit curvature k by the angle that takes o to the part v of S in that plane (v made unit,
 * c = v . o, s = v . k): the new unit curvature is c k - s o, perpendicular to v and to the
 * plane's normal b = o x k, hence to S; its length stays |K|. For curves in the XY plane this is
 * the turn of K's X and Y components about Z.
 *
 * Invariants between calls: params, weights and points have one entry per point; slope and
 * curvature parameters are increasing and each equals a point's parameter; a type array has one
 * entry per slope or curvature; the knot sequence is never owned.
 *
 * Checks. The errors and internal errors of source "bcdf_gen" are raised above checking level 0
 * only; at level 0 an edit of a null record, a missing list or a position outside a list does
 * nothing, and a query answers 0.
 */
#include <kvmath/bcdf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <kvmath/acom.h>
#include <kvmath/vec.h>
#include <torvo/error.h>
#include <torvo/sm.h>

#include "math/bcdf.h"
#include "math/vecops.h"

namespace {

using namespace kvm::bcdf;

/* Lines of the reports of this module. */
constexpr int kLineNoSlopeForCurvature = 1043;
constexpr int kLineTurnWithoutSlope = 1254;
constexpr int kLineOrderTooHigh = 2049, kLineOrderTooLow = 2052;
constexpr int kLinePeriodicLs = 2076;
constexpr int kLineParameterList = 2351;
constexpr int kLineSlopeCorrupt = 2406, kLineCurvatureCorrupt = 2614;
constexpr int kLineCurvatureSlope = 2672;
constexpr int kLinePersistent = 2772;
constexpr int kLineLsRecord = 2871;
constexpr int kLineDimension = 3018;
constexpr int kLineNormalize = 3149, kLineUnnormalize = 3188;
constexpr int kLineNormalizeAll = 3229, kLineUnnormalizeAll = 3271;

constexpr int kMaxOrder = 25;
constexpr long long kMaxConstraints = 2147483600LL;
// The bound is on the raw dot product of curvature and slope, not on their cosine, so vector
// lengths count. With |K| = 10, |S| = 10 and a cosine of 1e-8 the product is 1e-6, and
// BCDF_check_defining_data refuses the pair.
constexpr double kCurvatureNormal = 1e-7;
constexpr double kShort = 1e-10;

constexpr const char *kNoSlope = "Point With Assigned Curvature Has No Slope";
constexpr const char *kInvalidSlope = "An Invalid Slope Position Was Given By Calling Routine";
constexpr const char *kInvalidCurvature = "An Invalid Curvature Position Was Given By Calling Routine";
constexpr const char *kInvalidPoint = "An Invalid Point Position Was Given By Calling Routine";
constexpr const char *kParameterNull = "The Parameter Array Is NULL";

/* ---- small helpers ------------------------------------------------------------------------- */

BCDF *new_record()
{
    auto *df = static_cast<BCDF *>(SM_alloc(int(sizeof(BCDF))));
    // The zero fill is what makes a fresh record usable: null lists count as empty, no weights
    // means no least-squares mode, periodicity is 0 and no knots are attached. The creators
    // therefore set only the fields they have.
    if (df)
        std::memset(df, 0, sizeof(BCDF));
    return df;
}

int points_of(const BCDF *df) { return point_count(df); }

/* A valid point index of a record with parameters; otherwise reports (above level 0) and
   answers false. */
bool valid_point(const BCDF *df, int index)
{
    // Both counts are tested because the callers go on to read the parameter at this index, and
    // the parameter list is not assumed to be as long as the point list.
    if (df && df->params && index >= 0 && index < points_of(df) && index < count(df->params))
        return true;
    if (checking())
        raise(kSourceGen, __LINE__, BCDF_ERR_INVALID_POSITION, kInvalidPoint);
    // Reached at checking level 0 only, since raise does not return. Callers must leave the record
    // untouched on false.
    return false;
}

/* The dimension of slope vectors of the record: the slope list's, or the points'. */
int slope_dimension(const BCDF *df)
{
    // An existing slope list decides, because every entry inserted into it must have its stride.
    // Before the first slope the points decide, so weighted points of dimension 4 get slopes of
    // dimension 4. Without points the answer is 3.
    if (df->slopes)
        return df->slopes->dimension;
    return df->points ? std::max(df->points->dimension, 1) : 3;
}

/* Slope and curvature vectors have 3 components, or 4 beside weighted points: one of them fits
   a buffer of kMaxVector doubles. A record with wider vectors is refused by the editors (error
   1005313 above level 0). Buffers live on the stack: a raise may leave these frames by
   longjmp, so they hold nothing with a destructor. */
constexpr int kMaxVector = 4;

bool fits(int dimension)
{
    if (dimension <= kMaxVector)
        return true;
    if (checking())
        raise(kSourceGen, __LINE__, BCDF_ERR_DIMENSION, "Point Dimension Is Not 3 Or 4.");
    return false;
}

/* A zeroed buffer for one slope. */
struct Vector {
    double v[kMaxVector] = {0.0, 0.0, 0.0, 0.0};
};

/* Inserts value into a type array of n entries at position k (grown with SM_realloc). */
void insert_type(int **types, int n, int k, int value)
{
    // n is the number of entries before the insertion and k may be 0 to n. With n = 3 and k = 1
    // the old entries 1 and 2 move to 2 and 3, and entry 1 takes the value. The caller must make
    // the same insertion at k in the parallel point lists.
    auto *t = static_cast<int *>(SM_realloc(*types, (n + 1) * int(sizeof(int))));
    std::memmove(t + k + 1, t + k, size_t(n - k) * sizeof(int));
    t[k] = value;
    *types = t;
}

void remove_types(int *types, int n, int first, int count)
{
    // Closes the gap without shrinking the array. With n = 5, first = 1 and count = 2 the last two
    // entries move from 3 and 4 to 1 and 2. n is the count before the removal, so callers take it
    // before they shorten the lists.
    if (types)
        std::memmove(types + first, types + first + count, size_t(n - first - count) * sizeof(int));
}

void free_list(PNTLST **list)
{
    // The pointer is cleared because the editors test it for null to decide whether a list must be
    // created again.
    PNTLST_free_structure(*list);
    *list = nullptr;
}

void free_types(int **types)
{
    SM_free(*types);
    *types = nullptr;
}

/* Sets list entry i of a list of dimension 1. */
void set_value(PNTLST *list, int i, double v) { list->points[i] = v; }

/* Makes a list of dimension 1 hold exactly the n values. */
void set_values(PNTLST **list, int n, const double *values)
{
    if (!*list)
        *list = PNTLST_allocate_struct(1, std::max(n, 1));
    // An allocated count of 0 marks an array that the list does not own, so storage is requested
    // instead of writing the values into somebody else's array, even when that array would be long
    // enough.
    if ((*list)->allocated < n || (*list)->allocated == 0)
        PNTLST_allocate_points(*list, std::max(n, 1));
    if (n > 0)
        std::memcpy((*list)->points, values, size_t(n) * sizeof(double));
    (*list)->count = n;
}

/* The slope of point i's first three components, when it has one. */
bool slope_at(const BCDF *df, int i, double out[3], int *k = nullptr)
{
    // k is written only when the point has a slope, and out is left as it was when it has none.
    int s = slope_index_at_point(df, i);
    if (s < 0)
        return false;
    vector3(df->slopes, s, out);
    if (k)
        *k = s;
    return true;
}

// Answers false and leaves out alone when v is too short to have a direction. The negated
// comparison also turns away a length that is not a number. v and out may be the same array, as
// turn_curvature uses it.
bool unit3(const double v[3], double out[3])
{
    double l = kvm::len(v);
    if (!(l > kShort))
        return false;
    kvm::scale(1.0 / l, v, out);
    return true;
}

/* ---- curvature turning --------------------------------------------------------------------- */

/* Turns curvature c so that it stays perpendicular to the new slope S of its point, whose old
   slope is o_raw (see the module comment). */
void turn_curvature(BCDF *df, int c, const double o_raw[3], const double S[3])
{
    double K[3], k[3], o[3];
    vector3(df->curvatures, c, K);
    const double length = kvm::len(K);
    // A curvature or an old slope without a direction defines no plane to turn in, so the
    // curvature keeps its present value.
    if (length < kShort || !unit3(K, k) || !unit3(o_raw, o))
        return;
    // Already perpendicular to the new slope: this is the case when a slope only changes its
    // length, or turns about the curvature direction. Nothing has to be moved then.
    if (std::fabs(kvm::dot(k, S)) < kShort)
        return;
    // For example, with o = (1,0,0), K = (0,0.5,0) and S = (0,2,0): k = (0,1,0), b = (0,0,1), v =
    // (0,1,0), hence cs = 0 and sn = 1. The turned direction is -o, and K becomes (-0.5,0,0), a
    // quarter turn that follows the slope's own.
    double b[3], v[3];
    kvm::cross(o, k, b);
    const double bs = kvm::dot(b, S);
    for (int i = 0; i < 3; ++i)
        v[i] = S[i] - bs * b[i];
    if (!unit3(v, v))
        return;
    const double cs = kvm::dot(v, o);
    double sn = kvm::dot(v, k);
    double turned[3];
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 3; ++i)
            turned[i] = cs * k[i] - sn * o[i];
        if (std::fabs(kvm::dot(turned, S)) <= kShort)
            break;
        sn = -sn;
    }
    double *at = df->curvatures->points + size_t(c) * size_t(df->curvatures->dimension);
    for (int i = 0; i < 3 && i < df->curvatures->dimension; ++i)
        at[i] = turned[i] * length;
}

/* ---- slope re-derivation ------------------------------------------------------------------- */

/* Re-derives slope k by its type: 1 and 3 stay, 0 becomes the automatic slope again, 2, 4
   and 5 pass again through BCDF_change_slope with their present vector. */
void rederive_slope(BCDF *df, int k)
{
    // Type 3 must not pass through BCDF_CALC_normalized_slope again: its length is 3 |S| / T, so
    // for T = 1 a slope of length 1 would grow to 3, then to 9. Types 2, 4 and 5 take only the
    // direction of the vector and compute the length afresh, so they can be repeated. A missing
    // type array reads as type 0.
    const int type = df->slope_types ? df->slope_types[k] : 0;
    const int i = BCDF_point_at_slope(df, k);
    if (i < 0)
        return;
    if (type == 0) {
        BCDF_change_slope(df, 0, nullptr, i);
    } else if (type == 2 || type == 4 || type == 5) {
        const int d = df->slopes->dimension;
        Vector v;
        if (!fits(d))
            return;
        // The entry is copied to the stack because BCDF_change_slope ends by writing the same
        // entry of the list. The slope exists already, so it is replaced in place and the index k
        // stays valid for the caller's loop.
        std::memcpy(v.v, df->slopes->points + size_t(k) * size_t(d), size_t(d) * sizeof(double));
        BCDF_change_slope(df, type, v.v, i);
    }
}

/* Reverses a type-4 slope that points against the automatic slope at its point. */
void orient_type4(BCDF *df, int k)
{
    if (!df->slope_types || df->slope_types[k] != 4)
        return;
    const int i = BCDF_point_at_slope(df, k);
    if (i < 0)
        return;
    double s[3], a[3];
    vector3(df->slopes, k, s);
    // The comparison needs the automatic slope as it is now. At the first or last point of an open
    // record that value may depend on the neighbour's slope, which is why BCDF_update_slopes calls
    // this for the inner slopes before the end ones.
    BCDF_CALC_auto_slope(df, i, a);
    if (kvm::dot(s, a) < 0.0) {
        const int d = df->slopes->dimension;
        double *at = df->slopes->points + size_t(k) * size_t(d);
        for (int j = 0; j < d; ++j)
            at[j] = -at[j];
    }
}

/* ---- persistent copies ----------------------------------------------------------------------- */

/* The blocks made by one persistent copy, released again when the copy fails (a record, seven
   lists with their arrays and two type arrays at most). */
struct PersistentCopy {
    // The most that one record needs is 1 record + 7 lists x 2 blocks + 2 type arrays = 17 blocks,
    // so the table has room for all of them. It must grow when the record gets another list.
    void *made[18];
    int used = 0;
    bool failed = false;

    void *copy_exact(const void *block, int bytes)
    {
        if (failed || used == int(sizeof made / sizeof made[0]))
            return nullptr;
        void *p = SM_calloc_persistent(1, bytes);
        if (!p) {
            failed = true;
            // The blocks are released before the report, because the report may leave this frame
            // by longjmp and nothing would free them afterwards.
            release();
            if (checking())
                ERROR_internal(kSourceGen, kLinePersistent,
                               "Failed to allocate permanent memory for transient conversion of %d bytes",
                               bytes);
            return nullptr;
        }
        std::memcpy(p, block, size_t(bytes));
        made[used++] = p;
        return p;
    }

    /* A persistent copy of a block: its storage-manager length, or `needed` bytes when that is
       more (an array the record does not own has no length of its own). */
    void *copy(const void *block, int needed)
    {
        if (failed || !block)
            return nullptr;
        const int length = std::max(SM_length(block), needed);
        return length > 0 ? copy_exact(block, length) : nullptr;
    }

    PNTLST *list(const PNTLST *l)
    {
        if (!l)
            return nullptr;
        auto *out = static_cast<PNTLST *>(copy(l, int(sizeof(PNTLST))));
        if (!out)
            return nullptr;
        // The header was copied byte for byte, so out->points still refers to the transient array.
        // Both branches below replace it; otherwise the persistent list would point into storage
        // that goes with the old record.
        const int bytes = l->count * l->dimension * int(sizeof(double));
        if (l->allocated == 0) {
            /* The record does not own that array: the persistent copy owns its own. */
            out->points = l->points && bytes > 0 ? static_cast<double *>(copy_exact(l->points, bytes)) : nullptr;
            out->allocated = out->points ? l->count : 0;
        } else {
            out->points = static_cast<double *>(copy(l->points, bytes));
        }
        return out;
    }

    void release()
    {
        // Counts used down to 0, so a second call frees nothing twice. That matters because a
        // failed copy releases here at once and BCDF_make_bcdf_data_persistent calls this again.
        while (used > 0)
            SM_free(made[--used]);
    }
};

} // namespace

extern "C" {

/* ---- creation and release ------------------------------------------------------------------ */

KV_API BCDF *BCDF_create_from_pntlst(int periodicity, int order, int least_squares, PNTLST *points,
                                     PNTLST *params, PNTLST *weights, PNTLST *slopes,
                                     PNTLST *slope_params, int *slope_types, PNTLST *curvatures,
                                     PNTLST *curvature_params, int *curvature_types)
{
    // The record takes over the lists and type arrays themselves, without copying, and
    // BCDF_free_structure later frees them. When one of the refusals below answers null, nothing
    // has been taken or freed and they remain the caller's.
    if (!points && checking())
        raise(kSourceGen, __LINE__, BCDF_ERR_POINTS_NULL, "The Point List Is NULL");
    if (slopes && !slope_params) {
        if (checking())
            raise(kSourceGen, __LINE__, BCDF_ERR_SLOPE_POSITIONS_NULL, "Slope Position Array Is NULL");
        return nullptr;
    }
    if (curvatures && !curvature_params)
        return nullptr;
    /* Slopes and curvatures are located through the point parameters: without them they would
       have no defined positions. */
    if ((slopes || curvatures) && !params) {
        if (checking())
            raise(kSourceGen, __LINE__, BCDF_ERR_PARAMETERS_NULL, "Parameter Array Is NULL");
        return nullptr;
    }
    BCDF *df = new_record();
    df->points = points;
    df->params = params;
    df->slopes = slopes;
    df->slope_params = slope_params;
    df->slope_types = slope_types;
    df->curvatures = curvatures;
    df->curvature_params = curvature_params;
    df->curvature_types = curvature_types;
    df->order = order;
    df->periodicity = periodicity;
    // Missing parameters are computed from the chord lengths. This has to come before the weights,
    // which BCDF_add_weights derives from the parameters.
    if (!params)
        BCDF_add_params(df, nullptr);
    if (least_squares == 1) {
        df->weights = weights;
        if (!weights)
            BCDF_add_weights(df);
        df->ls_tolerance = srfc1_.ls_tolerance;
    } else {
        // A weight list marks a record as least squares (see BCDF_is_least_squares), so it may not
        // stay in any other record. It is freed here, and the caller must not use it after the
        // call.
        PNTLST_free_structure(weights);
    }
    return df;
}

KV_API BCDF *BCDF_create_df_from_pts(double *points, int count, int dimension, int least_squares)
{
    // Makes an open record of order 4 with chord-length parameters and no slopes or curvatures. A
    // least-squares record also gets weights and starts with the tolerance in force, as a segment
    // count of 0 means that no number of segments is prescribed.
    BCDF *df = new_record();
    df->points = PNTLST_create_from_list_of_pts(points, count, dimension);
    df->order = 4;
    BCDF_add_params(df, nullptr);
    if (least_squares == 1) {
        BCDF_add_weights(df);
        df->ls_tolerance = srfc1_.ls_tolerance;
        df->ls_num_of_segments = 0;
    }
    return df;
}

// Accepts a null record. With keep_point_array only the point list's own structure goes, and the
// coordinates remain for whoever still holds that array. An attached knot array is left alone in
// both cases.
static void free_record(BCDF *df, bool keep_point_array)
{
    if (!df)
        return;
    if (keep_point_array)
        PNTLST_free_all_but_points(df->points);
    else
        PNTLST_free_structure(df->points);
    PNTLST_free_structure(df->weights);
    PNTLST_free_structure(df->params);
    PNTLST_free_structure(df->slopes);
    PNTLST_free_structure(df->slope_params);
    PNTLST_free_structure(df->curvatures);
    PNTLST_free_structure(df->curvature_params);
    SM_free(df->slope_types);
    SM_free(df->curvature_types);
    SM_free(df);
}

KV_API void BCDF_free_structure(BCDF *df) { free_record(df, false); }

KV_API void BCDF_free_all_but_points(BCDF *df) { free_record(df, true); }

KV_API BCDF *BCDF_copy_structure(const BCDF *df)
{
    if (!df)
        return nullptr;
    BCDF *c = new_record();
    c->points = PNTLST_copy_structure(df->points);
    c->weights = PNTLST_copy_structure(df->weights);
    c->params = PNTLST_copy_structure(df->params);
    c->slopes = PNTLST_copy_structure(df->slopes);
    c->slope_params = PNTLST_copy_structure(df->slope_params);
    c->curvatures = PNTLST_copy_structure(df->curvatures);
    c->curvature_params = PNTLST_copy_structure(df->curvature_params);
    c->slope_types = BCDF_copy_slope_type_array(df);
    c->curvature_types = BCDF_copy_crvatr_type_array(df);
    // The knots are not carried over: the zero fill leaves the copy without a sequence, so a
    // caller who needs one there must attach it to the copy.
    c->ls_tolerance = df->ls_tolerance;
    c->ls_num_of_segments = df->ls_num_of_segments;
    c->order = df->order;
    c->periodicity = df->periodicity;
    return c;
}

KV_API BCDF *BCDF_make_bcdf_data_persistent(BCDF *df)
{
    if (!df)
        return nullptr;
    PersistentCopy pc;
    // The byte copy brings over the plain values, including the pointer to the attached knots,
    // which both records would then share. The list and type pointers in it still refer to the
    // transient record until the assignments below replace them one by one.
    auto *p = static_cast<BCDF *>(pc.copy(df, int(sizeof(BCDF))));
    if (p) {
        p->points = pc.list(df->points);
        p->weights = pc.list(df->weights);
        p->params = pc.list(df->params);
        p->slopes = pc.list(df->slopes);
        p->slope_params = pc.list(df->slope_params);
        p->curvatures = pc.list(df->curvatures);
        p->curvature_params = pc.list(df->curvature_params);
        p->slope_types = static_cast<int *>(pc.copy(df->slope_types, count(df->slopes) * int(sizeof(int))));
        p->curvature_types =
            static_cast<int *>(pc.copy(df->curvature_types, count(df->curvatures) * int(sizeof(int))));
    }
    if (!p || pc.failed) {
        /* Only reached at checking level 0: the transient record stays as it was. */
        pc.release();
        return nullptr;
    }
    // The old record goes only after the whole copy has succeeded. From here on df is invalid and
    // the caller must use the returned pointer; after a null answer df is still the caller's and
    // still usable.
    BCDF_free_structure(df);
    return p;
}

/* ---- editing: points ----------------------------------------------------------------------- */

KV_API void BCDF_replace_defining_point(BCDF *df, const double *point, int index, int dimension)
{
    // Only the coordinates change here. Parameters, weights, slopes and curvatures keep their
    // values, so a caller who wants them to follow the moved point must call BCDF_add_params and
    // the update functions afterwards.
    const int n = points_of(df);
    if (index < 0 || index >= n || !point) {
        if (checking())
            raise(kSourceGen, __LINE__, BCDF_ERR_POINT_POSITION, "Point Position Too Large For Point Array.");
        return;
    }
    PNTLST *p = df->points;
    const int d = p->dimension;
    double *at = p->points + size_t(index) * size_t(d);
    if (dimension == 3 && d == 4) {
        // Weighted points are stored multiplied by their weight, and the present weight is kept.
        // With weight 2 the point (1,2,3) is stored as (2,4,6,2).
        const double w = at[3];
        at[0] = point[0] * w, at[1] = point[1] * w, at[2] = point[2] * w;
    } else if (dimension == 4 && d == 3) {
        // The reverse case: a weighted point is divided before it goes into a plain list, so
        // (2,4,6,2) is stored as (1,2,3). The weight given must not be 0.
        const double w = point[3];
        at[0] = point[0] / w, at[1] = point[1] / w, at[2] = point[2] / w;
    } else {
        // Copies no more components than both sides have; components of the stored point beyond
        // those given keep their old values. The source may overlap the list, hence memmove.
        std::memmove(at, point, size_t(std::min(d, std::max(dimension, 0))) * sizeof(double));
    }
    // The first and last entry of a periodic record are the same position, so changing one of them
    // changes the other too and the curve stays closed.
    if (df->periodicity && n > 1 && (index == 0 || index == n - 1)) {
        double *other = p->points + size_t(index == 0 ? n - 1 : 0) * size_t(d);
        std::memmove(other, at, size_t(d) * sizeof(double));
    }
}

KV_API void BCDF_remove_defining_points(BCDF *df, int first, int count)
{
    const int n = points_of(df);
    // The sum is formed in long long so that a huge count cannot overflow and pass the test.
    if (!df || first < 0 || count < 0 || (long long)first + count > n) {
        if (checking())
            raise(kSourceGen, __LINE__, BCDF_ERR_REMOVING_POINTS, "Error While Removing Points");
        return;
    }
    if (count == 0)
        return;
    /* Slopes (with their curvatures) and stray curvatures of the removed points go first,
       while the parameters still locate them. */
    for (int i = first + count - 1; i >= first; --i) {
        int k;
        if (BCDF_slope_at_point(df, i, &k))
            BCDF_remove_slopes(df, k, 1);
        if (BCDF_curvature_at_point(df, i, &k))
            BCDF_remove_curvatures(df, k, 1);
    }
    PNTLST_remove_points(df->points, first, count);
    // Parameters and weights are shortened only when they ran parallel to the points before the
    // removal. n still holds the old count, as the point list has just lost its entries.
    if (df->params && df->params->count == n)
        PNTLST_remove_points(df->params, first, count);
    if (df->weights && df->weights->count == n)
        PNTLST_remove_points(df->weights, first, count);
    const int left = n - count;
    PNTLST *p = df->points;
    const size_t d = size_t(p->dimension);
    if (first == 0 || first + count == n - 1) {
        // The closing point is renewed before the parameters, because the chord lengths are taken
        // from the coordinates. Removing the first point of A B C D A leaves B C D A, and the copy
        // makes it B C D B.
        if (df->periodicity && left > 1)
            std::memmove(p->points + size_t(left - 1) * d, p->points, d * sizeof(double));
        BCDF_add_params(df, nullptr);
        BCDF_add_needed_slopes(df);
    } else if (df->periodicity && first == n - 1 && left > 1) {
        std::memmove(p->points, p->points + size_t(left - 1) * d, d * sizeof(double));
    }
}

/* ---- editing: slopes ----------------------------------------------------------------------- */

KV_API void BCDF_change_slope(BCDF *df, int type, const double *vector, int index)
{
    if (!df || type < 0 || type > 5)
        return;
    // A measured slope is stored as given, with no length rule applied. A null vector is ignored,
    // and the index is checked by BCDF_replace_slope.
    if (type == 1) {
        if (vector)
            BCDF_replace_slope(df, vector, index, 1);
        return;
    }
    // The dimension is tested before anything is written, because the vector is copied into a
    // buffer of kMaxVector doubles on the stack.
    if (!valid_point(df, index) || !fits(slope_dimension(df)))
        return;
    Vector v;
    if (type == 0) {
        // Writes three components; for slopes of dimension 4 the zero fill of v supplies the
        // fourth.
        BCDF_CALC_auto_slope(df, index, v.v);
    } else {
        if (!vector)
            return;
        // The caller's vector must have as many components as the record's slopes: four when they
        // stand beside weighted points, otherwise three. The length rule then changes only the
        // first three.
        std::memcpy(v.v, vector, size_t(slope_dimension(df)) * sizeof(double));
        BCDF_CALC_normalized_slope(df, type, index, v.v);
    }
    BCDF_replace_slope(df, v.v, index, type);
}

KV_API void BCDF_replace_slope(BCDF *df, const double *vector, int index, int type)
{
    if (!vector || !valid_point(df, index) || !fits(slope_dimension(df)))
        return;
    const double t = value(df->params, index);
    const int d = slope_dimension(df);
    /* The vector may lie in the slope list itself: stage it. */
    Vector v;
    std::memcpy(v.v, vector, size_t(d) * sizeof(double));
    int k, c;
    if (find_parameter(df->slope_params, t, &k)) {
        // The curvature is turned while the old slope is still in the list, since turn_curvature
        // needs both directions. Replacing the slope first would lose the angle between them.
        if (find_parameter(df->curvature_params, t, &c)) {
            double o[3];
            vector3(df->slopes, k, o);
            turn_curvature(df, c, o, v.v);
        }
        PNTLST_replace_points(df->slopes, 1, k, v.v);
        if (df->slope_types)
            df->slope_types[k] = type;
        return;
    }
    // A curvature without a slope gives no old direction to turn from. Above level 0 this is
    // reported and the call ends; at level 0 the slope is added and the curvature keeps its value.
    if (find_parameter(df->curvature_params, t, &c) && checking())
        internal(kSourceGen, kLineTurnWithoutSlope, kNoSlope);
    // n is read before the insertions because insert_type needs the old count. k comes from the
    // failed search and is the index of the first greater parameter, which keeps the lists sorted:
    // with slopes at 0, 2 and 5 a new one at 3 gets k = 2.
    const int n = count(df->slopes);
    if (!df->slopes)
        df->slopes = PNTLST_allocate_struct(d, 1);
    if (!df->slope_params)
        df->slope_params = PNTLST_allocate_struct(1, 1);
    PNTLST_insert_points(df->slopes, 1, k, v.v);
    PNTLST_insert_points(df->slope_params, 1, k, &t);
    insert_type(&df->slope_types, n, k, type);
}

KV_API void BCDF_remove_slopes(BCDF *df, int first, int count)
{
    // The parameter count hides the helper of the same name in this function, hence the qualified
    // calls.
    const int n = df ? kvm::bcdf::count(df->slopes) : 0;
    if (count == 0 || n == 0)
        return;
    if (first < 0 || count < 0 || (long long)first + count > n) {
        if (checking())
            raise(kSourceGen, __LINE__, BCDF_ERR_INVALID_POSITION, kInvalidSlope);
        return;
    }
    // When no slope is left the lists are freed instead of being kept empty, and all curvatures go
    // as well, because a curvature may not stay at a point without a slope.
    if (count == n) {
        free_list(&df->slopes);
        free_list(&df->slope_params);
        free_types(&df->slope_types);
        BCDF_remove_curvatures(df, 0, kvm::bcdf::count(df->curvatures));
        return;
    }
    // The curvatures go first, as they are found through the slope parameters that the calls below
    // remove.
    for (int k = first + count - 1; k >= first; --k) {
        int c;
        if (BCDF_curvature_at_slope(df, k, &c))
            BCDF_remove_curvatures(df, c, 1);
    }
    PNTLST_remove_points(df->slopes, first, count);
    PNTLST_remove_points(df->slope_params, first, count);
    remove_types(df->slope_types, n, first, count);
}

/* ---- editing: curvatures ------------------------------------------------------------------- */

KV_API void BCDF_change_curvature(BCDF *df, int type, const double vector[3], int index, double radius)
{
    if (!df)
        return;
    // Type 0 stores the vector as given. Type 1 ignores the vector: it takes the direction from
    // the automatic curvature and the length from the radius. Other types do nothing.
    if (type == 0) {
        if (vector)
            BCDF_replace_curvature(df, vector, index, 0);
        return;
    }
    /* A radius of 0 has no finite curvature. */
    if (type != 1 || radius == 0.0 || !valid_point(df, index))
        return;
    double dir[3];
    BCDF_CALC_auto_curvature(df, index, dir);
    // The automatic curvature vanishes where the points run straight, so it gives no direction.
    // Any direction perpendicular to the slope serves then, which is why the point must have a
    // slope in this case.
    if (kvm::len(dir) < kShort) {
        double s[3], u[3];
        if (!slope_at(df, index, s)) {
            if (checking())
                internal(kSourceGen, kLineNoSlopeForCurvature, kNoSlope);
            return;
        }
        if (!unit3(s, u))
            return;
        VEC3_ask_perpendicular(u, dir);
    }
    double k[3];
    if (!unit3(dir, k))
        return;
    // The curvature's length is the reciprocal of the radius: a radius of 4 gives length 0.25. A
    // negative radius turns the vector to the opposite side.
    kvm::scale(1.0 / radius, k, k);
    BCDF_replace_curvature(df, k, index, 1);
}

KV_API void BCDF_replace_curvature(BCDF *df, const double vector[3], int index, int type)
{
    if (!vector || !valid_point(df, index))
        return;
    const double t = value(df->params, index);
    // The vector is copied first because it may lie in the curvature list, whose storage can
    // change during the insertion below.
    double v[3] = {vector[0], vector[1], vector[2]};
    int k;
    if (find_parameter(df->curvature_params, t, &k)) {
        double *at = df->curvatures->points + size_t(k) * size_t(df->curvatures->dimension);
        for (int i = 0; i < 3 && i < df->curvatures->dimension; ++i)
            at[i] = v[i];
        if (df->curvature_types)
            df->curvature_types[k] = type;
        return;
    }
    const int n = count(df->curvatures);
    if (!df->curvatures)
        df->curvatures = PNTLST_allocate_struct(3, 1);
    if (!df->curvature_params)
        df->curvature_params = PNTLST_allocate_struct(1, 1);
    // The insertion reads as many values as the list's dimension. The zero-filled buffer supplies
    // a fourth component of 0 when the list has dimension 4.
    Vector entry;
    std::memcpy(entry.v, v, sizeof v);
    PNTLST_insert_points(df->curvatures, 1, k, entry.v);
    PNTLST_insert_points(df->curvature_params, 1, k, &t);
    insert_type(&df->curvature_types, n, k, type);
}

KV_API void BCDF_remove_curvatures(BCDF *df, int first, int count)
{
    const int n = df ? kvm::bcdf::count(df->curvatures) : 0;
    if (count == 0 || n == 0)
        return;
    if (first < 0 || count < 0 || (long long)first + count > n) {
        if (checking())
            raise(kSourceGen, __LINE__, BCDF_ERR_INVALID_POSITION, kInvalidCurvature);
        return;
    }
    // The slopes stay: a slope may stand without a curvature, though not the reverse. Freed lists
    // are set to null, and BCDF_replace_curvature creates them again when needed.
    if (count == n) {
        free_list(&df->curvatures);
        free_list(&df->curvature_params);
        free_types(&df->curvature_types);
        return;
    }
    PNTLST_remove_points(df->curvatures, first, count);
    PNTLST_remove_points(df->curvature_params, first, count);
    remove_types(df->curvature_types, n, first, count);
}

/* ---- editing: re-derivation ---------------------------------------------------------------- */

KV_API void BCDF_update_slopes(BCDF *df)
{
    const int N = df ? count(df->slopes) : 0;
    if (N > 0) {
        const int last = points_of(df) - 1;
        int first_slope = -1, last_slope = -1;
        for (int k = 0; k < N; ++k) {
            const int i = BCDF_point_at_slope(df, k);
            if (i == 0)
                first_slope = k;
            else if (i == last)
                last_slope = k;
            else
                orient_type4(df, k);
        }
        // The end slopes are oriented last, because the automatic slope at an end may be built
        // from the neighbour's slope, which has to point the right way already.
        if (first_slope >= 0)
            orient_type4(df, first_slope);
        if (last_slope >= 0)
            orient_type4(df, last_slope);
        // Replacing a slope in place does not change the list, so the index walks over each slope
        // once, in order of parameter.
        for (int k = 0; k < N && k < count(df->slopes); ++k)
            rederive_slope(df, k);
    }
    // The ends of an open record are derived once more. Slope 0 was renewed in the loop before its
    // neighbour was, and its automatic direction may depend on that neighbour's new slope.
    BCDF_update_end_slopes(df);
}

KV_API void BCDF_update_end_slopes(BCDF *df)
{
    if (!df || df->periodicity || !df->slopes)
        return;
    const int n = points_of(df);
    int k;
    if (n > 0 && BCDF_slope_at_point(df, 0, &k))
        rederive_slope(df, k);
    if (n > 0 && BCDF_slope_at_point(df, n - 1, &k))
        rederive_slope(df, k);
}

KV_API void BCDF_update_curvatures(BCDF *df)
{
    const int N = df ? count(df->curvatures) : 0;
    for (int c = 0; c < N; ++c) {
        // Only curvatures given by a radius are renewed; a vector given directly stays. The
        // direction is computed from the slope at the point, so slopes should be brought up to
        // date with BCDF_update_slopes before this call.
        if (!df->curvature_types || df->curvature_types[c] != 1)
            continue;
        double K[3];
        vector3(df->curvatures, c, K);
        const double l = kvm::len(K);
        const int i = BCDF_point_at_curvature(df, c);
        // Passing the reciprocal of the present length as the radius keeps the length and renews
        // only the direction: |K| = 0.25 gives radius 4, and that gives 0.25 again. A zero
        // curvature has no finite radius and is skipped.
        if (l > 0.0 && i >= 0)
            BCDF_change_curvature(df, 1, K, i, 1.0 / l);
    }
}

KV_API void BCDF_add_needed_slopes(BCDF *df)
{
    const int n = points_of(df);
    if (n < 1 || !df->params)
        return;
    int k0, k1;
    const bool first = BCDF_slope_at_point(df, 0, &k0);
    const bool last = BCDF_slope_at_point(df, n - 1, &k1);
    // A least-squares record has a slope at both ends or at neither, so a single one is completed
    // by an automatic slope at the other end.
    if (df->weights) {
        if (first && !last)
            BCDF_change_slope(df, 0, nullptr, n - 1);
        else if (last && !first)
            BCDF_change_slope(df, 0, nullptr, 0);
        return;
    }
    // The rest applies to open records of order 4 without weights, which are to have a slope at
    // each end, as BCDF_is_kv_spline demands.
    if (df->periodicity || df->order != 4 || n < 2)
        return;
    if (n == 2 && first != last) {
        /* The missing end slope mirrors the other one about the chord. */
        const int from = first ? k0 : k1;
        double s[3], a[3], b[3], m[3];
        vector3(df->slopes, from, s);
        point3(df, 0, a);
        point3(df, 1, b);
        // With the chord along X, a slope (1,1,0) at one end becomes (1,-1,0) at the other, which
        // makes a symmetric arch. The new slope also takes the type of the one it comes from.
        BCDF_CALC_mirror_slope(s, a, b, m);
        Vector v;
        std::memcpy(v.v, m, sizeof m);
        const int type = df->slope_types ? df->slope_types[from] : 0;
        BCDF_replace_slope(df, v.v, first ? 1 : 0, type);
        return;
    }
    if (!first)
        BCDF_change_slope(df, 0, nullptr, 0);
    if (!last)
        BCDF_change_slope(df, 0, nullptr, n - 1);
}

/* ---- editing: parameters and weights ------------------------------------------------------- */

KV_API void BCDF_add_params(BCDF *df, const double *params)
{
    const int n = points_of(df);
    if (!df || !df->points)
        return;
    // The new values are built in a buffer of their own, because the old parameters are still
    // needed below to find which point each slope and curvature belongs to. An array passed in
    // must hold one value per point.
    auto *fresh = static_cast<double *>(SM_calloc(std::max(n, 1), int(sizeof(double))));
    if (params)
        std::memcpy(fresh, params, size_t(n) * sizeof(double));
    else
        BCDF_CALC_parameters(n, df->points->dimension, df->points->points, 1.0, fresh);
    PNTLST *old = df->params;
    const int m = count(old);
    if (m > 0 && n > 0) {
        /* Slopes and curvatures follow their points to the new parameters. */
        const double old_last = value(old, m - 1), new_last = fresh[size_t(n - 1)];
        // A slope is a derivative by the parameter, so it grows as the range shrinks: going from 0
        // .. 10 to 0 .. 5 multiplies it by 10 / 5 = 2. Curvature vectors do not depend on the
        // parameter and keep their values. A new range ending at 0 leaves the slopes unscaled.
        if (df->slopes && new_last != 0.0)
            BCDF_scale_slopes(df, old_last / new_last);
        PNTLST *lists[2] = {df->slope_params, df->curvature_params};
        for (PNTLST *list : lists) {
            for (int k = 0; k < count(list); ++k) {
                int i;
                // The search runs in the old list, which is not yet overwritten, so changing one
                // entry cannot mislead the next search. With old parameters 0, 1, 3 and new ones
                // 0, 2, 4 a slope at 3 is found at point 2 and moves to 4. The test against n
                // covers an old list longer than the points.
                if (find_parameter(old, value(list, k), &i) && i < n)
                    set_value(list, k, fresh[size_t(i)]);
            }
        }
    }
    // Must stay after the loop above: once the old parameters are gone, no slope or curvature
    // could be matched to its point.
    set_values(&df->params, n, fresh);
    SM_free(fresh);
}

KV_API void BCDF_add_weights(BCDF *df)
{
    if (!df)
        return;
    if (df->periodicity && checking())
        raise(kSourceGen, __LINE__, BCDF_ERR_PERIODIC_LS, "Periodic Least Squares Splines Are Not Allowed");
    const int n = count(df->params);
    if (n < 1)
        return;
    auto *w = static_cast<double *>(SM_calloc(n, int(sizeof(double))));
    // Parameters 0, 1, 3 give the weights 0.5, 1.5 and 1, which add up to the whole span of 3. A
    // single parameter gives the weight 0. Storing the list also puts the record into
    // least-squares mode.
    BCDF_CALC_weights(n, df->params->points, w);
    set_values(&df->weights, n, w);
    SM_free(w);
}

KV_API void BCDF_replace_weight(BCDF *df, int index, double weight)
{
    if (df && df->weights && index >= 0 && index < df->weights->count)
        set_value(df->weights, index, weight);
    else if (checking())
        raise(kSourceGen, __LINE__, BCDF_ERR_POINT_POSITION, "Point Position Too Large For Point Array.");
}

/* ---- editing: order, periodicity, least squares -------------------------------------------- */

KV_API void BCDF_change_order(BCDF *df, int order)
{
    if (!df)
        return;
    if (checking()) {
        if (order > kMaxOrder)
            internal(kSourceGen, kLineOrderTooHigh, "Maximum Order For Spline Exceeded");
        if (order < 2)
            internal(kSourceGen, kLineOrderTooLow, "Order Must Be Greater Than 1");
    }
    // Only the number is stored. Slopes and curvatures are not adapted: BCDF_add_needed_slopes
    // supplies end slopes for order 4, and BCDF_check_defining_data refuses an order too low for
    // what is assigned.
    df->order = order;
}

KV_API void BCDF_toggle_periodicity(BCDF *df)
{
    const int n = points_of(df);
    if (n < 1)
        return;
    if (!df->periodicity) {
        /* A least-squares record cannot be periodic: refused (an internal error above level 0). */
        if (df->weights) {
            if (checking())
                internal(kSourceGen, kLinePeriodicLs, "Periodic Least Squares Curves Are Not Allowed");
            return;
        }
        PNTLST_concat_one_point(df->points, df->points->points);
        // The points A B C have become A B C A. New parameters are computed so that the closing
        // point gets one too and the lists are parallel again.
        BCDF_add_params(df, nullptr);
        df->periodicity = 1;
        return;
    }
    /* The closing point goes, with whatever was assigned to it. */
    df->periodicity = 0;
    // The periodic flag has to be cleared before this call. With it set, removing the last entry
    // of A B C A would make BCDF_remove_defining_points copy C over the first A to close the curve
    // again.
    BCDF_remove_defining_points(df, n - 1, 1);
    BCDF_add_params(df, nullptr);
}

KV_API void BCDF_change_tolerance(BCDF *df, double tolerance)
{
    if (!df)
        return;
    // The conversion comes first because it resets both the tolerance and the segment count. It
    // does nothing for a record that already has weights.
    BCDF_convert_to_least_squares(df);
    df->ls_tolerance = tolerance;
    df->ls_num_of_segments = 0;
}

KV_API void BCDF_change_number_of_segments(BCDF *df, int count)
{
    if (!df)
        return;
    BCDF_convert_to_least_squares(df);
    // A fit is controlled either by a number of segments or by a tolerance, so setting one clears
    // the other; BCDF_change_tolerance does the reverse.
    df->ls_num_of_segments = count;
    df->ls_tolerance = 0.0;
}

KV_API void BCDF_convert_to_least_squares(BCDF *df)
{
    if (!df || df->weights || !df->points)
        return;
    const int d = df->points->dimension;
    if (d == 4) {
        // Dividing by the weights moves the coordinates, so the chord-length parameters are
        // computed again before the weights are derived from them.
        BCDF_convert_4d_to_3d(df);
        BCDF_add_params(df, nullptr);
    } else if (d != 3 && checking()) {
        internal(kSourceGen, kLineDimension, "Points Are An Invalid Dimension");
    }
    BCDF_add_weights(df);
    BCDF_make_least_squares_slopes(df);
    // The slope step has removed the inner slopes together with their curvatures; this takes away
    // those still standing at the end points.
    BCDF_remove_curvatures(df, 0, count(df->curvatures));
    df->ls_num_of_segments = 0;
    df->ls_tolerance = srfc1_.ls_tolerance;
    // Matters at checking level 0 only, since above it BCDF_add_weights has already refused a
    // periodic record. The closing point stays in the list and becomes an ordinary last point.
    df->periodicity = 0;
}

KV_API void BCDF_convert_4d_to_3d(BCDF *df)
{
    if (!df)
        return;
    if (df->points && df->points->dimension == 4)
        PNTLST_convert_4d_to_3d(df->points);
    PNTLST *s = df->slopes;
    if (s && s->dimension == 4) {
        // Packs the vectors in place: entry 1 moves from offset 4 to 3, entry 2 from 8 to 6. A
        // target never lies behind its source, so ascending order overwrites nothing still to be
        // read, and memmove handles the overlap. The fourth component is dropped without a
        // division, as these are vectors and not points.
        for (int k = 0; k < s->count; ++k)
            std::memmove(s->points + 3 * size_t(k), s->points + 4 * size_t(k), 3 * sizeof(double));
        s->dimension = 3;
    }
}

KV_API void BCDF_make_least_squares_slopes(BCDF *df)
{
    const int n = points_of(df);
    if (!df || !df->slopes || n < 1)
        return;
    int k;
    const bool first = BCDF_slope_at_point(df, 0, &k);
    const bool last = BCDF_slope_at_point(df, n - 1, &k);
    // Without an end slope the inner ones are dropped altogether. With one end slope the other is
    // completed below by an automatic one, so that the record ends with two slopes or none.
    if (!first && !last) {
        BCDF_remove_slopes(df, 0, count(df->slopes));
        return;
    }
    if (!first)
        BCDF_change_slope(df, 0, nullptr, 0);
    if (!last)
        BCDF_change_slope(df, 0, nullptr, n - 1);
    const int N = count(df->slopes);
    // The list is sorted by parameter, so after the completion above the end slopes are the
    // entries 0 and N - 1. With N = 5 the three entries from index 1 on are removed.
    if (N > 2)
        BCDF_remove_slopes(df, 1, N - 2);
    BCDF_unitize_slopes(df);
}

KV_API void BCDF_unitize_slopes(BCDF *df)
{
    const int N = df ? count(df->slopes) : 0;
    for (int k = 0; k < N; ++k) {
        double s[3];
        vector3(df->slopes, k, s);
        // Only the direction is kept. A slope not longer than 1e-10 has none and is reported from
        // there at every checking level, so the entries before it are already unit when the call
        // ends early.
        BCDF_CALC_unitize_slope(s, s);
        double *at = df->slopes->points + size_t(k) * size_t(df->slopes->dimension);
        for (int i = 0; i < 3 && i < df->slopes->dimension; ++i)
            at[i] = s[i];
    }
}

KV_API void BCDF_scale_slopes(BCDF *df, double factor)
{
    if (!df || !df->slopes)
        return;
    const size_t n = size_t(df->slopes->count) * size_t(df->slopes->dimension);
    for (size_t i = 0; i < n; ++i)
        df->slopes->points[i] *= factor;
}

/* ---- editing: normalisation ---------------------------------------------------------------- */

static bool has_parameters(const BCDF *df, int line)
{
    if (df && df->params)
        return true;
    if (checking())
        internal(kSourceGen, line, kParameterNull);
    return false;
}

static void scale_list(PNTLST *list, double factor)
{
    for (int k = 0; k < count(list); ++k)
        set_value(list, k, value(list, k) * factor);
}

/* Parameters to 0 .. 1 by the last one: the first becomes 0, the others are divided by it. */
static void normalize(BCDF *df, int line, bool curvatures)
{
    if (!has_parameters(df, line))
        return;
    PNTLST *t = df->params;
    const int n = t->count;
    if (n < 1)
        return;
    // The last parameter is the divisor: 0, 2, 8 becomes 0, 0.25, 1, and a slope at 2 moves to
    // 0.25 with its point. The list is expected to start at 0. A last value of 0 leaves the record
    // unchanged.
    const double L = value(t, n - 1);
    if (L == 0.0)
        return;
    set_value(t, 0, 0.0);
    for (int i = 0; i < n - 1; ++i)
        set_value(t, i, value(t, i) / L);
    set_value(t, n - 1, 1.0);
    // Only the positions of the slopes are scaled, not their vectors. A caller who needs
    // derivatives over the range 0 .. 1 multiplies them by L with BCDF_scale_slopes.
    scale_list(df->slope_params, 1.0 / L);
    if (curvatures)
        scale_list(df->curvature_params, 1.0 / L);
}

static void unnormalize(BCDF *df, double scale, int line, bool curvatures)
{
    if (!has_parameters(df, line))
        return;
    if (df->params->count > 0)
        set_value(df->params, 0, 0.0);
    // Given the former last parameter as scale this reverses normalize: 0, 0.25, 1 times 8 is 0,
    // 2, 8 again. Slope positions get the same factor so that they still match their points.
    scale_list(df->params, scale);
    scale_list(df->slope_params, scale);
    if (curvatures)
        scale_list(df->curvature_params, scale);
}

// Leaves the curvature parameters alone. For a record with curvatures BCDF_normalize_parameters is
// the form that keeps each curvature at its point; BCDF_unnormalize and
// BCDF_unnormalize_parameters differ in the same way.
KV_API void BCDF_normalize(BCDF *df) { normalize(df, kLineNormalize, false); }

KV_API void BCDF_normalize_parameters(BCDF *df) { normalize(df, kLineNormalizeAll, true); }

KV_API void BCDF_unnormalize(BCDF *df, double scale) { unnormalize(df, scale, kLineUnnormalize, false); }

KV_API void BCDF_unnormalize_parameters(BCDF *df, double scale)
{
    unnormalize(df, scale, kLineUnnormalizeAll, true);
}

KV_API void BCDF_attach_knot_sequence(BCDF *df, int count, double *knots)
{
    if (!df)
        return;
    // The array is borrowed, neither copied nor freed here. The caller must keep it alive while it
    // is attached and detach it before releasing it.
    df->num_of_knots = count;
    df->knots = knots;
}

KV_API void BCDF_detach_knot_sequence(BCDF *df)
{
    if (!df)
        return;
    df->num_of_knots = 0;
    df->knots = nullptr;
}

/* ---- position look-ups --------------------------------------------------------------------- */

KV_API kv_logical BCDF_slope_at_point(const BCDF *df, int point, int *slope)
{
    *slope = 0;
    // On a false answer the output is not the index of a slope: it is 0, or the place where a
    // slope at this point would be inserted.
    if (!df || !df->params || point < 0 || point >= count(df->params))
        return 0;
    return find_parameter(df->slope_params, value(df->params, point), slope);
}

KV_API kv_logical BCDF_curvature_at_point(const BCDF *df, int point, int *curvature)
{
    *curvature = 0;
    if (!df || !df->params || point < 0 || point >= count(df->params))
        return 0;
    return find_parameter(df->curvature_params, value(df->params, point), curvature);
}

KV_API kv_logical BCDF_curvature_at_slope(const BCDF *df, int slope, int *curvature)
{
    *curvature = 0;
    if (!df || slope < 0 || slope >= count(df->slope_params))
        return 0;
    return find_parameter(df->curvature_params, value(df->slope_params, slope), curvature);
}

KV_API kv_logical BCDF_parameter_in_list(const BCDF *df, double parameter, int *index)
{
    *index = 0;
    if (!df || !df->params) {
        if (checking())
            internal(kSourceGen, kLineParameterList, "The Parameter List Has A NULL Value");
        return 0;
    }
    return find_parameter(df->params, parameter, index);
}

static int point_of(const BCDF *df, const PNTLST *params, int k, int line)
{
    int i;
    // The parameter is looked up among the points' parameters. Finding no match means that the
    // record's rule, each slope or curvature sitting at a point, is broken. This is reported under
    // the caller's line, or answered with -1 at level 0, which callers must test before using the
    // index.
    if (df && k >= 0 && k < count(params) && find_parameter(df->params, value(params, k), &i))
        return i;
    if (checking())
        internal(kSourceGen, line, "Bcurve Defining Data Structure Corrupt");
    return -1;
}

KV_API int BCDF_point_at_slope(const BCDF *df, int slope)
{
    return point_of(df, df ? df->slope_params : nullptr, slope, kLineSlopeCorrupt);
}

KV_API int BCDF_point_at_curvature(const BCDF *df, int curvature)
{
    return point_of(df, df ? df->curvature_params : nullptr, curvature, kLineCurvatureCorrupt);
}

KV_API kv_logical BCDF_slope_at_curvature(const BCDF *df, int curvature, int *slope, double vector[3])
{
    *slope = 0;
    if (df && curvature >= 0 && curvature < count(df->curvature_params) &&
        find_parameter(df->slope_params, value(df->curvature_params, curvature), slope)) {
        vector3(df->slopes, *slope, vector);
        return 1;
    }
    // Reached when the index is outside the list or no slope shares the curvature's parameter. The
    // vector is left unwritten in that case.
    if (checking())
        internal(kSourceGen, kLineCurvatureSlope, kNoSlope);
    return 0;
}

static int *positions(const BCDF *df, const PNTLST *params, int *n)
{
    *n = 0;
    const int m = df ? count(params) : 0;
    if (m == 0)
        return nullptr;
    auto *out = static_cast<int *>(SM_alloc(m * int(sizeof(int))));
    for (int k = 0; k < m; ++k) {
        int i = 0;
        find_parameter(df->params, value(params, k), &i);
        // These positions count from 1, unlike the indices of the other functions: slopes at the
        // first and fourth point give 1 and 4. The array is allocated here and belongs to the
        // caller; a record without entries gives null and a count of 0.
        out[k] = i + 1;
    }
    *n = m;
    return out;
}

KV_API int *BCDF_create_slope_pos_array(const BCDF *df, int *count)
{
    return positions(df, df ? df->slope_params : nullptr, count);
}

KV_API int *BCDF_create_crvatr_pos_array(const BCDF *df, int *count)
{
    return positions(df, df ? df->curvature_params : nullptr, count);
}

/* ---- derived answers ----------------------------------------------------------------------- */

KV_API kv_logical BCDF_is_kv_spline(const BCDF *df)
{
    const int n = points_of(df);
    // The test of n comes first and also covers a null record, for which it is 0, so the record is
    // not read in that case.
    if (n < 1 || df->order != 4 || count(df->curvatures) > 0 || count(df->slopes) < 2)
        return 0;
    int k;
    return BCDF_slope_at_point(df, 0, &k) && BCDF_slope_at_point(df, n - 1, &k);
}

KV_API kv_logical BCDF_is_least_squares(const BCDF *df)
{
    if (!df) {
        if (checking())
            internal(kSourceGen, kLineLsRecord, "Defining Data Structure Is NULL");
        return 0;
    }
    return df->weights != nullptr;
}

KV_API int BCDF_ask_continuity(const BCDF *df)
{
    if (!df)
        return 0;
    if (BCDF_is_kv_spline(df)) {
        const int n = points_of(df);
        if (!df->periodicity) {
            for (int k = 0; k < count(df->slopes); ++k) {
                int i;
                // A slope assigned at an inner point lowers the continuity to 1; slopes at the two
                // ends do not. An open record of order 4 with end slopes only therefore answers 4
                // - 2 = 2.
                if (find_parameter(df->params, value(df->slope_params, k), &i) && i != 0 && i != n - 1)
                    return 1;
            }
        } else {
            int k;
            if (BCDF_slope_at_point(df, 0, &k))
                return 1;
        }
    }
    return df->order - 2;
}

KV_API int BCDF_ask_max_npoles_for_fit(const BCDF *df)
{
    if (!df || !df->weights)
        return 0;
    // The closing point of a periodic record repeats the first one and adds no pole of its own.
    return points_of(df) - (df->periodicity ? 1 : 0);
}

KV_API int BCDF_num_of_knots_needed(const BCDF *df, int k)
{
    if (!df)
        return 0;
    int n = df->order + BCDF_return_num_of_constraints(df);
    // The periodic extra grows with k but is limited by the order: for order 4, k = 1 adds 2 and k
    // = 5 adds 3.
    if (df->periodicity)
        n += std::min(k + 1, df->order - 1);
    return n;
}

KV_API double BCDF_calc_df_polygon_length(const BCDF *df)
{
    const int n = points_of(df);
    double total = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        double a[3], b[3];
        point3(df, i, a);
        point3(df, i + 1, b);
        // Lengths are measured between points divided by their weight. The closing chord of a
        // periodic record is included because its closing point is in the list. Fewer than two
        // points give 0.
        total += std::sqrt(kvm::dist2(a, b));
    }
    return total;
}

static bool closer(const double a[3], const double b[3], double tolerance)
{
    // The comparison is strict, so points exactly one tolerance apart count as distinct.
    return std::sqrt(kvm::dist2(a, b)) < tolerance;
}

KV_API int BCDF_check_overlap_points(const BCDF *df, int mode, int index, const double point[3])
{
    const int n = points_of(df);
    const double tol = EQ_ask_length_tolerance();
    double a[3], b[3];
    switch (mode) {
    case 1:
        // Mode 1 asks whether the given point would fall on a neighbour of position index. The
        // index may equal the number of points, for a point to be appended: with 4 points, index 4
        // is compared with point 3 only. The entry at index itself is not compared.
        if (index > 0 && index - 1 < n) {
            point3(df, index - 1, a);
            if (closer(point, a, tol))
                return 1;
        }
        if (index >= 0 && index < n - 1) {
            point3(df, index + 1, b);
            if (closer(point, b, tol))
                return 1;
        }
        return 0;
    case 2:
        // Mode 2 asks whether the two neighbours of index coincide, which is what would meet if
        // that point were removed. An end point has only one neighbour in the list, so the answer
        // is 0.
        if (index - 1 < 0 || index + 1 > n - 1)
            return 0;
        point3(df, index - 1, a);
        point3(df, index + 1, b);
        return closer(a, b, tol) ? 1 : 0;
    case 3:
        return BCDF_check_consecutive_dup_pts(df);
    default:
        return 0;
    }
}

KV_API int BCDF_check_consecutive_dup_pts(const BCDF *df)
{
    const int n = points_of(df);
    const double tol = EQ_ask_length_tolerance();
    // Only adjacent entries are compared, so the closing point of a periodic record is not
    // reported for repeating the first one.
    for (int i = 0; i + 1 < n; ++i) {
        double a[3], b[3];
        point3(df, i, a);
        point3(df, i + 1, b);
        if (closer(a, b, tol))
            return 1;
    }
    return 0;
}

KV_API int BCDF_check_defining_data(const BCDF *df)
{
    const int n = points_of(df);
    const bool periodic = df && df->periodicity;
    // The closing point is counted in n, so a periodic record needs three entries for two
    // different points. A null record has n = 0 and leaves here, before it is read below.
    if ((!periodic && n < 2) || (periodic && n < 3))
        return BCDF_ERR_TOO_FEW_POINTS;
    // Each point, slope and curvature is one condition, and the closing point adds none. Two
    // points with two end slopes give 4, just enough for order 4, while two points alone do not.
    // The sum is formed in long long so that it cannot overflow before the upper limit is tested.
    const long long constraints =
        (long long)n + count(df->slopes) + count(df->curvatures) - (periodic ? 1 : 0);
    if (constraints < df->order)
        return BCDF_ERR_TOO_FEW_CONSTRAINTS;
    if (constraints >= kMaxConstraints)
        return BCDF_ERR_TOO_MANY_CONSTRAINTS;
    // Parameters must increase strictly. Two coincident neighbours get equal chord-length
    // parameters and so fail here. The negated comparison also refuses a value that is not a
    // number.
    for (int i = 1; i < count(df->params); ++i)
        if (!(value(df->params, i) > value(df->params, i - 1)))
            return BCDF_ERR_PARAMETER_ORDER;
    if (count(df->slopes) > 0 && df->order < 3)
        return BCDF_ERR_ORDER_TOO_LOW;
    if (count(df->curvatures) > 0) {
        if (df->order < 4)
            return BCDF_ERR_ORDER_TOO_LOW;
        for (int c = 0; c < count(df->curvatures); ++c) {
            int k;
            // A curvature needs a slope at the same parameter, because it is defined as
            // perpendicular to it. The search is by parameter, so the slope and curvature lists
            // may have different lengths.
            if (!find_parameter(df->slope_params, value(df->curvature_params, c), &k))
                return BCDF_ERR_CURVATURE_WITHOUT_SLOPE;
            double K[3], S[3];
            vector3(df->curvatures, c, K);
            vector3(df->slopes, k, S);
            if (std::fabs(kvm::dot(K, S)) > kCurvatureNormal)
                return BCDF_ERR_CURVATURE_NOT_NORMAL;
        }
    }
    if (df->weights) {
        // m is the largest number of segments the points allow: 10 points at order 4 give 10 + 1 -
        // 4 = 7. Below 1 there are fewer points than a single segment of that order needs.
        const int m = BCDF_ask_max_npoles_for_fit(df) + 1 - df->order;
        if (m < 1)
            return BCDF_ERR_TOO_FEW_POINTS;
        // The tolerance is tested only when no number of segments is prescribed, as it is not in
        // force otherwise.
        if (df->ls_num_of_segments == 0 && df->ls_tolerance < 0.0)
            return BCDF_ERR_LS_TOLERANCE;
        if (df->ls_num_of_segments < 0 || df->ls_num_of_segments > m)
            return BCDF_ERR_LS_SEGMENTS;
    }
    return 0;
}

} // extern "C"
