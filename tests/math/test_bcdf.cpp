/* B-curve defining data and its calculations: creation, copies and the persistent move, the
   edits of points, slopes, curvatures, parameters, weights, order, periodicity and least-squares
   mode, the look-ups and counts, the validation codes, the errors by checking level, and the
   automatic derivatives against exact quadratic fits (data/bcdf_derivatives.txt, made by
   data/gen_bcdf.py). Slope lengths are checked against values worked out by hand from the
   chord geometry of each case. */
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <kvmath/acom.h>
#include <kvmath/bcdf.h>
#include <torvo/sm.h>

#include "math_test_util.h"

namespace {

using P3 = std::array<double, 3>;

class BcdfTest : public mt::ZarvTest {
protected:
    void SetUp() override
    {
        mt::ZarvTest::SetUp();
        srfc1_.ls_tolerance = 0.025;
    }
};

double *sm_copy(const std::vector<double> &v)
{
    auto *p = static_cast<double *>(SM_alloc(int(v.size() * sizeof(double))));
    std::memcpy(p, v.data(), v.size() * sizeof(double));
    return p;
}

PNTLST *list_of(const std::vector<double> &v, int dimension)
{
    return PNTLST_create_from_list_of_pts(sm_copy(v), int(v.size()) / dimension, dimension);
}

std::vector<double> flat(const std::vector<P3> &pts)
{
    std::vector<double> v;
    for (const P3 &p : pts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

/* An open (or periodic) record of order 4 with the given parameters (chord length when none). */
BCDF *record(const std::vector<P3> &pts, const std::vector<double> &t = {}, int periodic = 0, int order = 4)
{
    return BCDF_create_from_pntlst(periodic, order, 0, list_of(flat(pts), 3), t.empty() ? nullptr : list_of(t, 1),
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::vector<double> values(const PNTLST *l)
{
    if (!l)
        return {};
    return std::vector<double>(l->points, l->points + size_t(l->count) * size_t(l->dimension));
}

std::vector<int> types(const int *t, int n) { return t ? std::vector<int>(t, t + n) : std::vector<int>{}; }

P3 slope(const BCDF *df, int k)
{
    P3 s;
    int type;
    BCDF_copy_single_3d_slope(df, k, s.data(), &type);
    return s;
}

P3 curvature(const BCDF *df, int k)
{
    P3 c;
    int type;
    BCDF_copy_single_3d_crvatr(df, k, c.data(), &type);
    return c;
}

void expect_near(const P3 &got, const P3 &want, double tol, const std::string &what = "")
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], tol) << what << " component " << k;
}

double len(const P3 &v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

/* ---- creation, copies, persistence ------------------------------------------------------------ */

TEST_F(BcdfTest, CreateFromPointsTakesChordLengthParametersAndLeastSquaresFields)
{
    BCDF *df = BCDF_create_df_from_pts(sm_copy({0, 0, 0, 3, 4, 0, 3, 4, 12}), 3, 3, 0);
    EXPECT_EQ(BCDF_return_order(df), 4);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 5, 17}));
    EXPECT_EQ(df->weights, nullptr);
    EXPECT_FALSE(BCDF_is_least_squares(df));
    BCDF_free_structure(df);

    df = BCDF_create_df_from_pts(sm_copy({0, 0, 0, 3, 4, 0, 3, 4, 12}), 3, 3, 1);
    EXPECT_TRUE(BCDF_is_least_squares(df));
    EXPECT_EQ(values(df->weights), (std::vector<double>{2.5, 8.5, 6.0})); /* half spans of 0, 5, 17 */
    EXPECT_EQ(BCDF_return_ls_tolerance(df), 0.025);
    EXPECT_EQ(BCDF_return_ls_num_of_segments(df), 0);
    BCDF_free_structure(df);

    /* From lists: the given weights are dropped for an interpolating record, kept for a fit. */
    df = BCDF_create_from_pntlst(0, 3, 0, list_of({0, 0, 0, 1, 0, 0}, 3), list_of({0, 2}, 1), list_of({7, 7}, 1),
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(df->weights, nullptr);
    EXPECT_EQ(BCDF_return_order(df), 3);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 2}));
    BCDF_free_structure(df);
    df = BCDF_create_from_pntlst(0, 3, 1, list_of({0, 0, 0, 1, 0, 0}, 3), nullptr, list_of({7, 7}, 1), nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(values(df->weights), (std::vector<double>{7, 7}));
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 1}));
    EXPECT_EQ(df->ls_tolerance, 0.025);
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, CreationRefusesListsItCannotPlace)
{
    /* Slopes without slope parameters, or slopes without point parameters: refused (null). */
    PNTLST *pts = list_of({0, 0, 0, 1, 0, 0}, 3), *s = list_of({1, 0, 0}, 3), *sp = list_of({0}, 1);
    int *st = static_cast<int *>(SM_calloc(1, sizeof(int)));
    mt::Raised r = kvtest::raised([&] {
        EXPECT_EQ(BCDF_create_from_pntlst(0, 4, 0, pts, nullptr, nullptr, s, nullptr, st, nullptr, nullptr,
                                          nullptr),
                  nullptr);
    });
    if (checking()) {
        EXPECT_EQ(r.code, 1005306);
        EXPECT_EQ(r.message, "Slope Position Array Is NULL");
    } else {
        EXPECT_EQ(r.code, 0);
    }
    r = kvtest::raised([&] {
        EXPECT_EQ(BCDF_create_from_pntlst(0, 4, 0, pts, nullptr, nullptr, s, sp, st, nullptr, nullptr, nullptr),
                  nullptr);
    });
    if (checking()) {
        EXPECT_EQ(r.code, 1005303);
        EXPECT_EQ(r.message, "Parameter Array Is NULL");
    } else {
        EXPECT_EQ(r.code, 0);
    }
    r = kvtest::raised([&] {
        BCDF *df = BCDF_create_from_pntlst(0, 4, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr);
        EXPECT_EQ(BCDF_return_num_of_points(df), 0);
        BCDF_free_structure(df);
    });
    if (checking()) {
        EXPECT_EQ(r.code, 1005304);
        EXPECT_EQ(r.message, "The Point List Is NULL");
    } else {
        EXPECT_EQ(r.code, 0);
    }
    /* Given with their parameters, the record takes them over. */
    BCDF *df = BCDF_create_from_pntlst(0, 4, 0, pts, list_of({0, 1}, 1), nullptr, s, sp, st, nullptr, nullptr,
                                       nullptr);
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(df->slopes, s);
    int k;
    EXPECT_TRUE(BCDF_slope_at_point(df, 0, &k));
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, CopyAndPersistentCopy)
{
    BCDF *df = record({{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}}, {0, 1, 2, 3});
    const double s[3] = {1, 0, 0}, k[3] = {0, 0.5, 0};
    BCDF_replace_slope(df, s, 1, 3);
    BCDF_replace_curvature(df, k, 1, 0);
    df->ls_num_of_segments = 3;
    double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    BCDF_attach_knot_sequence(df, 8, knots);

    BCDF *c = BCDF_copy_structure(df);
    EXPECT_EQ(values(c->points), values(df->points));
    EXPECT_NE(c->points->points, df->points->points);
    EXPECT_EQ(values(c->slopes), values(df->slopes));
    EXPECT_EQ(values(c->curvature_params), (std::vector<double>{1}));
    EXPECT_EQ(types(c->slope_types, 1), (std::vector<int>{3}));
    EXPECT_NE(c->slope_types, df->slope_types);
    EXPECT_EQ(c->ls_num_of_segments, 3);
    EXPECT_EQ(c->order, 4);
    EXPECT_EQ(c->knots, nullptr); /* the copy has no knots */
    EXPECT_EQ(c->num_of_knots, 0);
    BCDF_free_structure(c);
    EXPECT_EQ(BCDF_copy_structure(nullptr), nullptr);

    const std::vector<double> points = values(df->points), slopes = values(df->slopes);
    BCDF *p = BCDF_make_bcdf_data_persistent(df);
    ASSERT_NE(p, nullptr);
    for (const void *block : {(const void *)p, (const void *)p->points, (const void *)p->points->points,
                              (const void *)p->params->points, (const void *)p->slopes->points,
                              (const void *)p->slope_types, (const void *)p->curvature_types,
                              (const void *)p->curvatures->points})
        EXPECT_EQ(SM_ask_area(block), SM_PERSISTENT_AREA);
    EXPECT_EQ(values(p->points), points);
    EXPECT_EQ(values(p->slopes), slopes);
    EXPECT_EQ(p->knots, knots); /* the knot pointer is copied as it is */
    EXPECT_EQ(p->num_of_knots, 8);
    EXPECT_EQ(BCDF_check_defining_data(p), 0);
    BCDF_free_structure(p);
    EXPECT_EQ(BCDF_make_bcdf_data_persistent(nullptr), nullptr);

    /* Freeing all but the points leaves their array in place. */
    df = record({{0, 0, 0}, {1, 0, 0}});
    double *array = df->points->points;
    BCDF_free_all_but_points(df);
    EXPECT_EQ(array[3], 1.0);
    EXPECT_GT(SM_length(array), 0);
    SM_free(array);
}

/* ---- editing ---------------------------------------------------------------------------------- */

TEST_F(BcdfTest, ReplaceDefiningPointConvertsBetweenWeightedAndPlain)
{
    BCDF *df = BCDF_create_df_from_pts(sm_copy({2, 4, 6, 2, 1, 1, 1, 1, 9, 9, 9, 3}), 3, 4, 0);
    P3 p;
    BCDF_copy_single_3d_point(df, 0, p.data());
    EXPECT_EQ(p, (P3{1, 2, 3}));
    const double q3[3] = {5, 6, 7};
    BCDF_replace_defining_point(df, q3, 0, 3); /* keeps the weight 2 */
    EXPECT_EQ(std::vector<double>(df->points->points, df->points->points + 4), (std::vector<double>{10, 12, 14, 2}));
    BCDF_free_structure(df);

    df = record({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, {}, 1);
    const double q4[4] = {4, 8, 12, 4};
    BCDF_replace_defining_point(df, q4, 3, 4); /* divided by its weight; both ends of the period */
    BCDF_copy_single_3d_point(df, 0, p.data());
    EXPECT_EQ(p, (P3{1, 2, 3}));
    BCDF_copy_single_3d_point(df, 3, p.data());
    EXPECT_EQ(p, (P3{1, 2, 3}));
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, RemoveDefiningPoints)
{
    /* Removing the first point: its slope goes, the parameters are recomputed and the needed end
       slopes come back. */
    BCDF *df = record({{0, 0, 0}, {3, 4, 0}, {6, 0, 0}, {9, 4, 0}, {12, 0, 0}});
    const double s[3] = {1, 1, 0};
    BCDF_change_slope(df, 1, s, 0);
    BCDF_change_slope(df, 1, s, 2);
    BCDF_remove_defining_points(df, 0, 1);
    EXPECT_EQ(BCDF_return_num_of_points(df), 4);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 5, 10, 15}));
    int k;
    EXPECT_TRUE(BCDF_slope_at_point(df, 0, &k));
    EXPECT_TRUE(BCDF_slope_at_point(df, 1, &k)); /* the slope of old point 2 moved with it */
    EXPECT_TRUE(BCDF_slope_at_point(df, 3, &k));
    EXPECT_EQ(types(df->slope_types, 3), (std::vector<int>{0, 1, 0}));
    BCDF_free_structure(df);

    /* Removing the last point leaves the parameters and slopes as they were (kept as written):
       the record has no end slope at its new last point. */
    df = record({{0, 0, 0}, {3, 4, 0}, {6, 0, 0}, {9, 4, 0}});
    BCDF_add_needed_slopes(df);
    EXPECT_EQ(BCDF_return_num_of_slopes(df), 2);
    BCDF_remove_defining_points(df, 3, 1);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 5, 10}));
    EXPECT_EQ(BCDF_return_num_of_slopes(df), 1);
    EXPECT_FALSE(BCDF_slope_at_point(df, 2, &k));
    /* Removing up to the point before the last recomputes, and the missing end slope mirrors
       the first about the chord. */
    BCDF_remove_defining_points(df, 1, 1);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 6}));
    EXPECT_TRUE(BCDF_slope_at_point(df, 1, &k));
    BCDF_free_structure(df);

    /* Periodic: removing the first point closes the curve on the new first point. */
    df = record({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}, {0, 0, 0}}, {}, 1);
    BCDF_remove_defining_points(df, 0, 1);
    P3 first, last;
    BCDF_copy_single_3d_point(df, 0, first.data());
    BCDF_copy_single_3d_point(df, 3, last.data());
    EXPECT_EQ(first, (P3{4, 0, 0}));
    EXPECT_EQ(last, first);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 3, 7, 12}));
    BCDF_free_structure(df);

    df = record({{0, 0, 0}, {1, 0, 0}});
    mt::Raised r = kvtest::raised([&] { BCDF_remove_defining_points(df, 1, 2); });
    if (checking()) {
        EXPECT_EQ(r.code, 1005316);
        EXPECT_EQ(r.message, "Error While Removing Points");
    }
    EXPECT_EQ(BCDF_return_num_of_points(df), 2);
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, SlopesAreKeptInParameterOrderWithTheirTypes)
{
    BCDF *df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {0, 1, 2, 3, 4});
    const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6}, c[3] = {7, 8, 9};
    BCDF_replace_slope(df, a, 3, 1);
    BCDF_replace_slope(df, b, 0, 3);
    BCDF_replace_slope(df, c, 1, 1);
    EXPECT_EQ(values(df->slope_params), (std::vector<double>{0, 1, 3}));
    EXPECT_EQ(values(df->slopes), (std::vector<double>{4, 5, 6, 7, 8, 9, 1, 2, 3}));
    EXPECT_EQ(types(df->slope_types, 3), (std::vector<int>{3, 1, 1}));
    int k;
    EXPECT_FALSE(BCDF_slope_at_point(df, 2, &k)); /* between two slopes: the later one's index */
    EXPECT_EQ(k, 2);
    EXPECT_FALSE(BCDF_slope_at_point(df, 4, &k));
    EXPECT_EQ(k, 3);
    EXPECT_EQ(BCDF_point_at_slope(df, 2), 3);
    int n = 0;
    int *pos = BCDF_create_slope_pos_array(df, &n);
    EXPECT_EQ(types(pos, n), (std::vector<int>{1, 2, 4}));
    SM_free(pos);
    /* Replacing keeps the position; change_slope of type 0 stores the automatic slope. */
    BCDF_change_slope(df, 0, nullptr, 1);
    EXPECT_EQ(slope(df, 1), (P3{1, 0, 0}));
    EXPECT_EQ(types(df->slope_types, 3), (std::vector<int>{3, 0, 1}));
    /* A type outside 0..5 does nothing. */
    BCDF_change_slope(df, 6, a, 2);
    EXPECT_EQ(BCDF_return_num_of_slopes(df), 3);

    /* Removing slopes takes their curvatures along; removing all frees the lists. */
    const double K[3] = {0, 1, 0};
    BCDF_replace_curvature(df, K, 1, 0);
    BCDF_replace_curvature(df, K, 3, 0);
    BCDF_remove_slopes(df, 1, 1);
    EXPECT_EQ(values(df->slope_params), (std::vector<double>{0, 3}));
    EXPECT_EQ(types(df->slope_types, 2), (std::vector<int>{3, 1}));
    EXPECT_EQ(values(df->curvature_params), (std::vector<double>{3}));
    BCDF_remove_slopes(df, 0, 2);
    EXPECT_EQ(df->slopes, nullptr);
    EXPECT_EQ(df->slope_params, nullptr);
    EXPECT_EQ(df->slope_types, nullptr);
    EXPECT_EQ(df->curvatures, nullptr);
    BCDF_remove_slopes(df, 0, 0);
    BCDF_free_structure(df);
}

/* A record with one slope o and one curvature K at point 1, then the slope replaced by S: the
   curvature turns within the plane of o and K onto the direction perpendicular to S. */
TEST_F(BcdfTest, ReplacingASlopeTurnsItsCurvature)
{
    struct Case {
        P3 o, K, S, want;
    } cases[] = {
        /* Out of the XY plane: the turn about Z would leave K = (0, 0, 1), rejected as not
           perpendicular to S (1005319); turned in the plane of o and K it is (-0.8, 0, 0.6). */
        {{1, 0, 0}, {0, 0, 1}, {0.6, 0, 0.8}, {-0.8, 0, 0.6}},
        /* In the XY plane: K turns with the slope by the same angle, either side. */
        {{2, 0, 0}, {0, 0.5, 0}, {3 * std::cos(0.3), 3 * std::sin(0.3), 0}, {-0.5 * std::sin(0.3), 0.5 * std::cos(0.3), 0}},
        {{1, 0, 0}, {0, -2, 0}, {std::cos(0.7), std::sin(0.7), 0}, {2 * std::sin(0.7), -2 * std::cos(0.7), 0}},
        /* A new slope already perpendicular to K leaves it. */
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        BCDF *df = record({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, {0, 1, 2});
        BCDF_replace_slope(df, c.o.data(), 1, 1);
        BCDF_replace_curvature(df, c.K.data(), 1, 0);
        EXPECT_EQ(BCDF_check_defining_data(df), 0);
        BCDF_replace_slope(df, c.S.data(), 1, 1);
        expect_near(curvature(df, 0), c.want, 1e-14);
        EXPECT_EQ(BCDF_check_defining_data(df), 0);
        BCDF_free_structure(df);
    }
}

TEST_F(BcdfTest, CurvaturesByRadiusAndTheirUpdate)
{
    /* Points on the unit circle with uniform parameters: the automatic curvature lies in the
       circle's plane, perpendicular to the slope; type 1 gives it the length 1 / radius. */
    std::vector<P3> pts;
    for (int i = 0; i < 5; ++i)
        pts.push_back({std::cos(0.4 * i), std::sin(0.4 * i), 0});
    BCDF *df = record(pts, {0, 1, 2, 3, 4});
    const double s[3] = {-std::sin(0.8), std::cos(0.8), 0};
    BCDF_change_slope(df, 1, s, 2);
    BCDF_change_curvature(df, 1, nullptr, 2, 4.0);
    P3 k = curvature(df, 0);
    EXPECT_NEAR(len(k), 0.25, 1e-15);
    expect_near(k, {-0.25 * std::cos(0.8), -0.25 * std::sin(0.8), 0}, 1e-12, "towards the centre");
    EXPECT_EQ(BCDF_check_defining_data(df), 0);
    /* After the points move, the update keeps the radius and follows the new direction. */
    const double moved[3] = {std::cos(0.8), std::sin(0.8), 1.0};
    BCDF_replace_defining_point(df, moved, 2, 3);
    BCDF_update_curvatures(df);
    EXPECT_NEAR(len(curvature(df, 0)), 0.25, 1e-15);
    BCDF_free_structure(df);

    /* Collinear points have no automatic curvature direction: a perpendicular of the slope. */
    df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2});
    mt::Raised r = kvtest::raised([&] { BCDF_change_curvature(df, 1, nullptr, 1, 2.0); });
    if (checking()) {
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        EXPECT_EQ(r.message, "Point With Assigned Curvature Has No Slope");
    }
    EXPECT_EQ(BCDF_return_num_of_crvatrs(df), 0);
    const double x[3] = {2, 0, 0};
    BCDF_change_slope(df, 1, x, 1);
    BCDF_change_curvature(df, 1, nullptr, 1, 2.0);
    k = curvature(df, 0);
    EXPECT_NEAR(len(k), 0.5, 1e-15);
    EXPECT_NEAR(k[0], 0.0, 1e-15);
    const double given[3] = {0, 0, 3};
    BCDF_change_curvature(df, 0, given, 1, 0.0); /* type 0: the vector as given */
    EXPECT_EQ(curvature(df, 0), (P3{0, 0, 3}));
    int type;
    BCDF_copy_single_3d_crvatr(df, 0, k.data(), &type);
    EXPECT_EQ(type, 0);
    BCDF_remove_curvatures(df, 0, 1);
    EXPECT_EQ(df->curvatures, nullptr);
    EXPECT_EQ(df->curvature_types, nullptr);
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, UpdateSlopesRederivesByType)
{
    BCDF *df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {0, 1, 2, 3, 4});
    const double up[3] = {0, 5, 0};
    BCDF_change_slope(df, 0, nullptr, 0);
    BCDF_change_slope(df, 3, up, 2); /* type 3: 3 |S| / T = 3 x 5 / 2 */
    BCDF_change_slope(df, 1, up, 4); /* type 1: as given */
    EXPECT_EQ(slope(df, 0), (P3{1, 0, 0}));
    EXPECT_EQ(slope(df, 1), (P3{0, 7.5, 0}));
    /* Stretch the points by 2 along x: the automatic slope doubles, the others stay. */
    for (int i = 0; i < 5; ++i) {
        const double p[3] = {2.0 * i, 0, 0};
        BCDF_replace_defining_point(df, p, i, 3);
    }
    BCDF_update_slopes(df);
    EXPECT_EQ(slope(df, 0), (P3{2, 0, 0}));
    EXPECT_EQ(slope(df, 1), (P3{0, 7.5, 0}));
    EXPECT_EQ(slope(df, 2), (P3{0, 5, 0}));
    BCDF_free_structure(df);

    /* A type-4 slope against the automatic direction is turned round and given its length:
       L = T = 2 and both chords along it, so length 1. */
    df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2});
    const double back[3] = {-3, 0, 0};
    BCDF_replace_slope(df, back, 1, 4);
    BCDF_update_slopes(df);
    EXPECT_EQ(slope(df, 0), (P3{1, 0, 0}));
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, NeededSlopes)
{
    /* Two points and no slope: 4 constraints are needed; automatic slopes at both ends. */
    BCDF *df = record({{0, 0, 0}, {4, 0, 0}}, {0, 2});
    EXPECT_EQ(BCDF_check_defining_data(df), 1005311);
    BCDF_add_needed_slopes(df);
    EXPECT_EQ(BCDF_return_num_of_constraints(df), 4);
    EXPECT_EQ(BCDF_check_defining_data(df), 0);
    EXPECT_EQ(slope(df, 0), (P3{2, 0, 0})); /* the chord over its parameter span */
    EXPECT_EQ(slope(df, 1), (P3{2, 0, 0}));
    EXPECT_TRUE(BCDF_is_kv_spline(df));
    BCDF_free_structure(df);

    /* Two points with only the last slope: the first mirrors it about the chord, same type. */
    df = record({{0, 0, 0}, {2, 0, 0}}, {0, 1});
    const double s[3] = {1, 1, 0};
    BCDF_replace_slope(df, s, 1, 3);
    BCDF_add_needed_slopes(df);
    EXPECT_EQ(slope(df, 0), (P3{1, -1, 0}));
    EXPECT_EQ(types(df->slope_types, 2), (std::vector<int>{3, 3}));
    BCDF_free_structure(df);

    /* A least-squares record gets the missing end only when the other end has one. */
    df = BCDF_create_df_from_pts(sm_copy({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0}), 4, 3, 1);
    BCDF_add_needed_slopes(df);
    EXPECT_EQ(BCDF_return_num_of_slopes(df), 0);
    BCDF_replace_slope(df, s, 3, 1);
    BCDF_add_needed_slopes(df);
    EXPECT_EQ(values(df->slope_params), (std::vector<double>{0, 3}));
    EXPECT_EQ(types(df->slope_types, 2), (std::vector<int>{0, 1}));
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, ParametersCarrySlopesAndCurvatures)
{
    BCDF *df = record({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, {0, 1, 2});
    const double s[3] = {4, 0, 0}, k[3] = {0, 1, 0};
    BCDF_replace_slope(df, s, 1, 1);
    BCDF_replace_curvature(df, k, 1, 0);
    const double t[3] = {0, 2, 8};
    BCDF_add_params(df, t);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 2, 8}));
    EXPECT_EQ(values(df->slope_params), (std::vector<double>{2}));
    EXPECT_EQ(values(df->curvature_params), (std::vector<double>{2}));
    EXPECT_EQ(slope(df, 0), (P3{1, 0, 0})); /* times old last / new last = 2 / 8 */

    /* Normalising: by the last parameter, the slope parameters too, the curvature parameters
       only in the _parameters form. */
    BCDF_normalize(df);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 0.25, 1}));
    EXPECT_EQ(values(df->slope_params), (std::vector<double>{0.25}));
    EXPECT_EQ(values(df->curvature_params), (std::vector<double>{2}));
    BCDF_unnormalize(df, 8.0);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 2, 8}));
    EXPECT_EQ(values(df->slope_params), (std::vector<double>{2}));
    BCDF_normalize_parameters(df);
    EXPECT_EQ(values(df->curvature_params), (std::vector<double>{0.25}));
    BCDF_unnormalize_parameters(df, 4.0);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 1, 4}));
    EXPECT_EQ(values(df->curvature_params), (std::vector<double>{1}));
    BCDF_free_structure(df);

    /* Kept as written: a first parameter other than 0 becomes 0, the others are divided by the
       last without shifting. */
    df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {1, 2, 4});
    BCDF_normalize(df);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 0.5, 1}));
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, OrderPeriodicityAndLeastSquares)
{
    BCDF *df = record({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    BCDF_change_order(df, 6);
    EXPECT_EQ(BCDF_return_order(df), 6);
    for (int order : {1, 26}) {
        mt::Raised r = kvtest::raised([&] { BCDF_change_order(df, order); });
        if (checking()) {
            EXPECT_EQ(r.code, ERROR_INTERNAL);
            EXPECT_EQ(r.message, order == 1 ? "Order Must Be Greater Than 1" : "Maximum Order For Spline Exceeded");
            EXPECT_EQ(BCDF_return_order(df), 6);
        } else {
            EXPECT_EQ(BCDF_return_order(df), order);
        }
    }
    BCDF_change_order(df, 4);

    /* Toggling twice restores the points and recomputes the same parameters. */
    const std::vector<double> points = values(df->points), params = values(df->params);
    BCDF_toggle_periodicity(df);
    EXPECT_EQ(BCDF_return_periodicity(df), 1);
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 3, 7, 12}));
    EXPECT_EQ(BCDF_return_num_of_constraints(df), 3);
    BCDF_toggle_periodicity(df);
    EXPECT_EQ(BCDF_return_periodicity(df), 0);
    EXPECT_EQ(values(df->points), points);
    EXPECT_EQ(values(df->params), params);

    /* A segment count converts to least squares. */
    BCDF_change_number_of_segments(df, 2);
    EXPECT_TRUE(BCDF_is_least_squares(df));
    EXPECT_EQ(df->ls_num_of_segments, 2);
    EXPECT_EQ(df->ls_tolerance, 0.0);
    BCDF_change_tolerance(df, 0.5);
    EXPECT_EQ(df->ls_num_of_segments, 0);
    EXPECT_EQ(df->ls_tolerance, 0.5);
    /* An open least-squares record may not become periodic. */
    mt::Raised r = kvtest::raised([&] { BCDF_toggle_periodicity(df); });
    if (checking()) {
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        EXPECT_EQ(r.message, "Periodic Least Squares Curves Are Not Allowed");
    }
    EXPECT_EQ(BCDF_return_periodicity(df), 0);
    EXPECT_EQ(BCDF_return_num_of_points(df), 3);
    BCDF_free_structure(df);

    df = record({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}, {0, 0, 0}}, {}, 1);
    r = kvtest::raised([&] { BCDF_add_weights(df); });
    if (checking()) {
        EXPECT_EQ(r.code, 1005312);
        EXPECT_EQ(r.message, "Periodic Least Squares Splines Are Not Allowed");
    }
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, ConversionToLeastSquares)
{
    /* Weighted points become plain, the slopes shrink to unit end slopes, curvatures go. */
    BCDF *df = BCDF_create_df_from_pts(
        sm_copy({0, 0, 0, 1, 2, 0, 0, 2, 8, 0, 0, 4, 12, 0, 0, 4, 16, 0, 0, 1}), 5, 4, 0);
    const double a[4] = {0, 3, 0, 0}, b[4] = {1, 1, 0, 0}, c[4] = {2, 0, 0, 0}, d[4] = {0, 0, 4, 0};
    BCDF_replace_slope(df, a, 0, 1);
    BCDF_replace_slope(df, b, 1, 1);
    BCDF_replace_slope(df, c, 2, 1);
    BCDF_replace_slope(df, d, 4, 1);
    const double k[3] = {0, 0, 1};
    BCDF_replace_curvature(df, k, 2, 0);
    BCDF_convert_to_least_squares(df);
    EXPECT_EQ(BCDF_return_dimension(df), 3);
    EXPECT_EQ(values(df->points), (std::vector<double>{0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 16, 0, 0}));
    EXPECT_EQ(values(df->params), (std::vector<double>{0, 1, 2, 3, 16}));
    EXPECT_EQ(df->slopes->dimension, 3);
    EXPECT_EQ(values(df->slopes), (std::vector<double>{0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(values(df->slope_params), (std::vector<double>{0, 16}));
    EXPECT_EQ(BCDF_return_num_of_crvatrs(df), 0);
    EXPECT_EQ(values(df->weights), (std::vector<double>{0.5, 1, 1, 7, 6.5}));
    EXPECT_EQ(df->ls_tolerance, 0.025);
    EXPECT_EQ(BCDF_ask_max_npoles_for_fit(df), 5);
    EXPECT_EQ(BCDF_check_defining_data(df), 0);
    BCDF_free_structure(df);

    /* Slopes at the first point, two interior ones and the last: the ends stay, unit. */
    df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    const double s[3] = {0, 2, 0};
    for (int i = 0; i < 4; ++i)
        BCDF_replace_slope(df, s, i, 1);
    BCDF_make_least_squares_slopes(df);
    EXPECT_EQ(values(df->slopes), (std::vector<double>{0, 1, 0, 0, 1, 0}));
    EXPECT_EQ(values(df->slope_params), (std::vector<double>{0, 3}));
    /* Only interior slopes: all go. */
    BCDF_remove_slopes(df, 0, 2);
    BCDF_replace_slope(df, s, 1, 1);
    BCDF_make_least_squares_slopes(df);
    EXPECT_EQ(df->slopes, nullptr);
    BCDF_free_structure(df);
}

/* ---- queries and counts ------------------------------------------------------------------------ */

TEST_F(BcdfTest, CountsAndDerivedAnswers)
{
    BCDF *df = record({{0, 0, 0}, {3, 4, 0}, {3, 4, 12}, {0, 0, 0}}, {}, 1);
    EXPECT_EQ(BCDF_return_num_of_points(df), 4);
    EXPECT_EQ(BCDF_calc_df_polygon_length(df), 5.0 + 12.0 + 13.0);
    const double s[3] = {1, 0, 0};
    BCDF_replace_slope(df, s, 0, 1);
    BCDF_replace_slope(df, s, 3, 1);
    EXPECT_EQ(BCDF_return_num_of_constraints(df), 4 + 2 - 1);
    EXPECT_EQ(BCDF_num_of_knots_needed(df, 1), 4 + 5 + 2);  /* periodic: + min(k + 1, order - 1) */
    EXPECT_EQ(BCDF_num_of_knots_needed(df, 7), 4 + 5 + 3);
    EXPECT_TRUE(BCDF_is_kv_spline(df));
    EXPECT_EQ(BCDF_ask_continuity(df), 1); /* periodic with a slope on the first parameter */
    EXPECT_EQ(BCDF_CALC_denormalize_param(df, 0.25), 0.25 * 30.0);
    BCDF_free_structure(df);

    df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    BCDF_add_needed_slopes(df);
    EXPECT_EQ(BCDF_ask_continuity(df), 2);
    BCDF_replace_slope(df, s, 2, 1);
    EXPECT_EQ(BCDF_ask_continuity(df), 1); /* an interior slope */
    EXPECT_EQ(BCDF_ask_max_npoles_for_fit(df), 0);
    BCDF_change_order(df, 5);
    EXPECT_FALSE(BCDF_is_kv_spline(df));
    EXPECT_EQ(BCDF_ask_continuity(df), 3);
    int n, d;
    EXPECT_EQ(BCDF_return_slope_array(df, &n, &d), df->slopes->points);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(BCDF_return_crvatr_array(df, &n, &d), nullptr);
    EXPECT_EQ(n, 0);
    double *copy = BCDF_copy_slope_pars(df, &n);
    EXPECT_EQ(std::vector<double>(copy, copy + n), (std::vector<double>{0, 2, 3}));
    SM_free(copy);
    int *t = BCDF_copy_slope_type_array(df);
    EXPECT_EQ(types(t, 3), (std::vector<int>{0, 1, 0}));
    SM_free(t);
    int k;
    EXPECT_TRUE(BCDF_parameter_in_list(df, 2.0 + 5e-11, &k));
    EXPECT_EQ(k, 2);
    EXPECT_FALSE(BCDF_parameter_in_list(df, 2.5, &k));
    EXPECT_EQ(k, 3);
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, OverlapChecksUseTheLengthTolerance)
{
    BCDF *df = record({{0, 0, 0}, {1, 0, 0}, {1, 0, 5e-11}, {2, 0, 0}});
    EXPECT_EQ(BCDF_check_consecutive_dup_pts(df), 1);
    const double near1[3] = {1, 0, 0.5e-10}, far[3] = {1.5, 0, 0};
    EXPECT_EQ(BCDF_check_overlap_points(df, 1, 0, near1), 1); /* next to point 1 */
    EXPECT_EQ(BCDF_check_overlap_points(df, 1, 3, far), 0);
    EXPECT_EQ(BCDF_check_overlap_points(df, 2, 2, far), 0);  /* points 1 and 3 are 1 apart */
    EXPECT_EQ(BCDF_check_overlap_points(df, 2, 0, far), 0);  /* no point -1 */
    EXPECT_EQ(BCDF_check_overlap_points(df, 3, 0, far), 1);
    EXPECT_EQ(BCDF_check_overlap_points(df, 4, 0, far), 0);
    const double moved[3] = {1, 0, 2e-10}; /* beyond the tolerance */
    BCDF_replace_defining_point(df, moved, 2, 3);
    EXPECT_EQ(BCDF_check_consecutive_dup_pts(df), 0);
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, ValidationCodes)
{
    struct Case {
        const char *what;
        int code;
        std::function<BCDF *()> make;
    } cases[] = {
        {"one open point", 1005321, [] { return record({{0, 0, 0}}); }},
        {"two periodic points", 1005321, [] { return record({{0, 0, 0}, {0, 0, 0}}, {0, 1}, 1); }},
        {"fewer constraints than the order", 1005311, [] { return record({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}); }},
        {"parameters not increasing", 1005322,
         [] { return record({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 0, 0}}, {0, 1, 1, 2}); }},
        {"slopes below order 3", 1005320,
         [] {
             BCDF *df = record({{0, 0, 0}, {1, 0, 0}}, {}, 0, 2);
             const double s[3] = {1, 0, 0};
             BCDF_replace_slope(df, s, 0, 1);
             return df;
         }},
        {"curvatures below order 4", 1005320,
         [] {
             BCDF *df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {}, 0, 3);
             const double s[3] = {1, 0, 0}, k[3] = {0, 1, 0};
             BCDF_replace_slope(df, s, 1, 1);
             BCDF_replace_curvature(df, k, 1, 0);
             return df;
         }},
        {"a curvature without a slope", 1005318,
         [] {
             BCDF *df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
             const double k[3] = {0, 1, 0};
             BCDF_replace_curvature(df, k, 1, 0);
             return df;
         }},
        {"a curvature not perpendicular to its slope", 1005319,
         [] {
             BCDF *df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
             const double s[3] = {1, 0, 0}, k[3] = {2e-7, 1, 0};
             BCDF_replace_slope(df, s, 1, 1);
             BCDF_replace_curvature(df, k, 1, 0);
             return df;
         }},
        {"a curvature perpendicular within 1e-7", 0,
         [] {
             BCDF *df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
             const double s[3] = {1, 0, 0}, k[3] = {0.5e-7, 1, 0};
             BCDF_replace_slope(df, s, 1, 1);
             BCDF_replace_curvature(df, k, 1, 0);
             return df;
         }},
        {"too few points for the fit", 1005321,
         [] {
             BCDF *df = BCDF_create_df_from_pts(sm_copy({0, 0, 0, 1, 0, 0, 2, 0, 0}), 3, 3, 1);
             const double s[3] = {1, 0, 0};
             BCDF_replace_slope(df, s, 0, 1);
             BCDF_replace_slope(df, s, 2, 1);
             return df;
         }},
        {"a negative tolerance", 1005006,
         [] {
             BCDF *df = BCDF_create_df_from_pts(sm_copy({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}), 5, 3, 1);
             BCDF_change_tolerance(df, -1.0);
             return df;
         }},
        {"more segments than poles allow", 1005005,
         [] {
             BCDF *df = BCDF_create_df_from_pts(sm_copy({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}), 5, 3, 1);
             BCDF_change_number_of_segments(df, 3);
             return df;
         }},
        {"as many segments as poles allow", 0,
         [] {
             BCDF *df = BCDF_create_df_from_pts(sm_copy({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}), 5, 3, 1);
             BCDF_change_number_of_segments(df, 2);
             return df;
         }},
        {"a negative segment count", 1005005,
         [] {
             BCDF *df = BCDF_create_df_from_pts(sm_copy({0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0}), 5, 3, 1);
             BCDF_change_number_of_segments(df, -1);
             return df;
         }},
    };
    for (const Case &c : cases) {
        BCDF *df = c.make();
        EXPECT_EQ(BCDF_check_defining_data(df), c.code) << c.what;
        BCDF_free_structure(df);
    }
    EXPECT_EQ(BCDF_check_defining_data(nullptr), 1005321);
}

/* Every raised error with its number and text above level 0; at level 0 the same calls answer
   0 or null and change nothing. */
TEST_F(BcdfTest, ErrorsByCheckingLevel)
{
    BCDF *df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    BCDF *bare = static_cast<BCDF *>(SM_calloc(1, sizeof(BCDF)));
    BCDF *odd = BCDF_create_df_from_pts(sm_copy({1, 2, 3, 4, 5, 6}), 3, 2, 0);
    double v[6] = {7, 7, 7, 7, 7, 7};
    int n = 5, type = 9;
    struct Case {
        int code;
        const char *text;
        std::function<void()> call;
    } cases[] = {
        {1005304, "No Points Allocated In Defining Data Structure.", [&] { BCDF_copy_single_3d_point(bare, 0, v); }},
        {1005302, "Point Position Too Large For Point Array.", [&] { BCDF_copy_single_3d_point(df, 3, v); }},
        {1005313, "Point Dimension Is Not 3 Or 4.", [&] { BCDF_copy_single_3d_point(odd, 0, v); }},
        {1005305, "No Slope Allocated In Defining Data Structure.", [&] { BCDF_copy_single_3d_slope(df, 0, v, &type); }},
        {1005315, "An Invalid Curvature Position Was Given By Calling Routine",
         [&] { BCDF_copy_single_3d_crvatr(df, 0, v, &type); }},
        {1005303, "Parameter Array Is NULL", [&] { EXPECT_EQ(BCDF_copy_parameters(bare, &n), nullptr); }},
        {1005304, "Point Array Is NULL", [&] { EXPECT_EQ(BCDF_copy_points(bare, &n, &n), nullptr); }},
        {1005315, "An Invalid Point Position Was Given By Calling Routine",
         [&] { BCDF_CALC_auto_derivatives(df, 3, 2, v); }},
        {1005315, "The Point Position Is Not Valid For The Array Of Points",
         [&] { BCDF_CALC_normalized_slope(df, 2, -1, v); }},
        {ERROR_INTERNAL, "Defining Data Structure Is NULL", [&] { EXPECT_EQ(BCDF_return_order(nullptr), 0); }},
        {ERROR_INTERNAL, "Defining Data Structure Is NULL",
         [&] { EXPECT_EQ(BCDF_return_ls_tolerance(nullptr), 0.0); }},
        {ERROR_INTERNAL, "Weights List Has A NULL Value", [&] { BCDF_return_ls_num_of_segments(df); }},
        {ERROR_INTERNAL, "Defining Data Structure Is NULL",
         [&] { EXPECT_EQ(BCDF_return_knot_sequence(nullptr, &n), nullptr); }},
        {ERROR_INTERNAL, "Defining Data Structure Is NULL", [&] { EXPECT_FALSE(BCDF_is_least_squares(nullptr)); }},
        {ERROR_INTERNAL, "The Parameter List Has A NULL Value", [&] { BCDF_parameter_in_list(bare, 0.0, &n); }},
        {ERROR_INTERNAL, "The Parameter Array Is NULL", [&] { BCDF_normalize(bare); }},
        {ERROR_INTERNAL, "The Parameter Array Is NULL", [&] { BCDF_unnormalize_parameters(bare, 2.0); }},
        {ERROR_INTERNAL, "Bcurve Defining Data Structure Corrupt", [&] { EXPECT_EQ(BCDF_point_at_slope(df, 0), -1); }},
        {ERROR_INTERNAL, "Point With Assigned Curvature Has No Slope",
         [&] { EXPECT_FALSE(BCDF_slope_at_curvature(df, 0, &n, v)); }},
        {ERROR_INTERNAL, "Not Enough Parameters", [&] { EXPECT_EQ(BCDF_CALC_single_weight(1, v, 0), 0.0); }},
    };
    for (const Case &c : cases) {
        mt::Raised r = kvtest::raised(c.call);
        if (checking()) {
            EXPECT_EQ(r.code, c.code) << c.text;
            EXPECT_EQ(r.message, c.text);
        } else {
            EXPECT_EQ(r.code, 0) << c.text;
        }
    }
    if (checking()) {
        /* Reported under the routine's source and line. */
        kvtest::raised([&] { BCDF_CALC_auto_derivatives(df, -1, 1, v); });
        mt::expect_raised_at("bcdf_calc", 133);
        kvtest::raised([&] { BCDF_return_ls_tolerance(df); });
        mt::expect_raised_at("bcdf", 152);
    }
    BCDF_free_structure(df);
    BCDF_free_structure(odd);
    SM_free(bare);
}

TEST_F(BcdfTest, NullRecordsAreNeverReadAtLevelZero)
{
    if (checking())
        GTEST_SKIP() << "above level 0 these raise (ErrorsByCheckingLevel)";
    int n = 3, d = 3;
    double v[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(BCDF_return_num_of_points(nullptr), 0);
    EXPECT_EQ(BCDF_return_num_of_constraints(nullptr), 0);
    EXPECT_EQ(BCDF_return_df_point_array(nullptr, &n, &d), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(BCDF_copy_slopes(nullptr, &n, &d), nullptr);
    EXPECT_EQ(BCDF_create_slope_pos_array(nullptr, &n), nullptr);
    EXPECT_EQ(BCDF_num_of_knots_needed(nullptr, 3), 0);
    EXPECT_EQ(BCDF_calc_df_polygon_length(nullptr), 0.0);
    EXPECT_FALSE(BCDF_is_kv_spline(nullptr));
    BCDF_copy_single_3d_point(nullptr, 0, v);
    EXPECT_EQ(v[0], 0.0);
    BCDF_CALC_auto_derivatives(nullptr, 0, 2, v);
    EXPECT_EQ(v[3], 0.0);
    /* Edits of a null record do nothing. */
    BCDF_change_slope(nullptr, 0, v, 0);
    BCDF_replace_curvature(nullptr, v, 0, 0);
    BCDF_remove_defining_points(nullptr, 0, 1);
    BCDF_toggle_periodicity(nullptr);
    BCDF_convert_to_least_squares(nullptr);
    BCDF_update_slopes(nullptr);
    BCDF_add_params(nullptr, nullptr);
    BCDF_normalize(nullptr);
    BCDF_free_structure(nullptr);
}

/* ---- calculations ------------------------------------------------------------------------------ */

TEST_F(BcdfTest, AutomaticDerivativesMatchExactQuadraticFits)
{
    int checked = 0;
    for (const std::vector<double> &row : mt::table_rows("bcdf_derivatives.txt", "auto")) {
        size_t at = 0;
        const int periodic = int(row[at++]), n = int(row[at++]);
        std::vector<double> pts, t;
        for (int i = 0; i < n; ++i) {
            pts.insert(pts.end(), row.begin() + long(at), row.begin() + long(at) + 3);
            t.push_back(row[at + 3]);
            at += 4;
        }
        BCDF *df = BCDF_create_from_pntlst(periodic, 4, 0, list_of(pts, 3), list_of(t, 1), nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr);
        const int slopes = int(row[at++]);
        for (int s = 0; s < slopes; ++s, at += 5)
            BCDF_replace_slope(df, &row[at + 2], int(row[at]), int(row[at + 1]));
        const int index = int(row[at++]);
        double d[6];
        BCDF_CALC_auto_derivatives(df, index, 2, d);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(d[k], row[at + k], 1e-11 * (1.0 + std::fabs(row[at + k])))
                << mt::describe(row, 2) << "point " << index << " value " << k;
        /* One derivative asked: the first only. */
        double one[3];
        BCDF_CALC_auto_slope(df, index, one);
        EXPECT_EQ(std::vector<double>(one, one + 3), std::vector<double>(d, d + 3));
        BCDF_free_structure(df);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

TEST_F(BcdfTest, QuadraticFitMatchesExactTable)
{
    for (const std::vector<double> &r : mt::table_rows("bcdf_derivatives.txt", "quad")) {
        const int mode = int(r[0]);
        double out[9];
        ASSERT_EQ(BCDF_CALC_quadratic_apprx(&r[4], &r[7], &r[10], &r[1], mode, r[13], 2, out), 0);
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(out[k], r[14 + k], 1e-11 * (1.0 + std::fabs(r[14 + k]))) << mt::describe(r, 4) << k;
        /* n = 0 writes the value only. */
        double value[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
        BCDF_CALC_quadratic_apprx(&r[4], &r[7], &r[10], &r[1], mode, r[13], 0, value);
        EXPECT_EQ(value[3], 5.0);
    }
    /* Two value conditions at one parameter: singular, nothing written. */
    const double A[3] = {1, 2, 3}, t[3] = {0, 0, 1};
    double out[9] = {4, 4, 4, 4, 4, 4, 4, 4, 4};
    EXPECT_NE(BCDF_CALC_quadratic_apprx(A, A, A, t, 0, 0.5, 2, out), 0);
    EXPECT_EQ(out[0], 4.0);
    EXPECT_EQ(out[8], 4.0);
}

TEST_F(BcdfTest, ChordLengthParametersAndWeights)
{
    const double pts[9] = {0, 0, 0, 3, 4, 0, 3, 4, 12};
    double t[4];
    BCDF_CALC_parameters(3, 3, pts, 1.0, t);
    EXPECT_EQ(std::vector<double>(t, t + 3), (std::vector<double>{0, 5, 17}));
    BCDF_CALC_parameters(3, 3, pts, 0.5, t); /* centripetal */
    EXPECT_EQ(t[1], std::sqrt(5.0));
    EXPECT_EQ(t[2], std::sqrt(5.0) + std::sqrt(12.0));
    /* Coincident points: uniform in steps of n - 1. */
    const double same[12] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    BCDF_CALC_parameters(3, 3, same, 1.0, t);
    EXPECT_EQ(std::vector<double>(t, t + 3), (std::vector<double>{0, 2, 4}));
    BCDF_CALC_parameters(4, 3, same, 1.0, t);
    EXPECT_EQ(std::vector<double>(t, t + 4), (std::vector<double>{0, 3, 6, 9}));
    /* Weighted points count with all four coordinates. */
    const double w4[8] = {0, 0, 0, 1, 0, 0, 0, 2};
    BCDF_CALC_parameters(2, 4, w4, 1.0, t);
    EXPECT_EQ(t[1], 1.0);

    const double params[3] = {0, 1, 3};
    double w[3];
    BCDF_CALC_weights(3, params, w);
    EXPECT_EQ(std::vector<double>(w, w + 3), (std::vector<double>{0.5, 1.5, 1.0}));
    EXPECT_EQ(BCDF_CALC_single_weight(3, params, 1), 1.5);
}

TEST_F(BcdfTest, SlopeLengthsByType)
{
    /* Three collinear points at unit chord and parameter steps: the automatic slope is (1,0,0),
       L = T = 1 at the first point. */
    auto line = [](int order) { return record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}, 0, order); };
    struct Case {
        const char *what;
        int type, order;
        bool curvature;
        P3 in, want;
    } cases[] = {
        /* Perpendicular to the chord (c = 0): length f(0) |C| / dt, 2.0 for a plain cubic, 1.6
           with curvatures or order 5 or 6. */
        {"c = 0, plain", 5, 4, false, {0, 3, 0}, {0, 2, 0}},
        {"c = 0, type 2 as 5", 2, 4, false, {0, 3, 0}, {0, 2, 0}},
        {"c = 0, with curvatures", 5, 4, true, {0, 3, 0}, {0, 1.6, 0}},
        {"c = 0, order 5", 4, 5, false, {0, 3, 0}, {0, 1.6, 0}},
        /* Along the chord (c = 1): f = 1. */
        {"c = 1", 5, 4, false, {7, 0, 0}, {1, 0, 0}},
        /* Against the automatic direction: rule 4 turns it round, rule 5 keeps a length of 3
           (m = 2 - d = 3), which the chord leaves alone (c < 0). */
        {"rule 4 backwards", 4, 4, false, {-2, 0, 0}, {1, 0, 0}},
        {"rule 5 backwards", 5, 4, false, {-2, 0, 0}, {-3, 0, 0}},
        /* Type 3: 3 |S| / T. */
        {"type 3", 3, 4, false, {0, 0, 2}, {0, 0, 6}},
        {"type 1 unchanged", 1, 4, false, {0, 0, 2}, {0, 0, 2}},
    };
    for (const Case &c : cases) {
        BCDF *df = line(c.order);
        if (c.curvature) {
            const double s[3] = {1, 0, 0}, k[3] = {0, 1, 0};
            BCDF_replace_slope(df, s, 2, 1);
            BCDF_replace_curvature(df, k, 2, 0);
        }
        P3 v = c.in;
        BCDF_CALC_normalized_slope(df, c.type, 0, v.data());
        expect_near(v, c.want, 1e-15, c.what);
        BCDF_free_structure(df);
    }

    /* Inside the list the two chords blend: the vertex of (-1,-1), (0,0), (1,-1) at parameters
       0, 1, 2 with a slope along x. L = 2 sqrt 2, T = 2, so rule 5 gives sqrt 2 first; each
       chord is at 45 degrees (c = 1 / sqrt 2) and asks 2 / (1 + c) sqrt 2 = 4 (sqrt 2 - 1). */
    BCDF *df = record({{-1, -1, 0}, {0, 0, 0}, {1, -1, 0}}, {0, 1, 2});
    P3 v = {5, 0, 0};
    BCDF_CALC_normalized_slope(df, 5, 1, v.data());
    expect_near(v, {4 * (std::sqrt(2.0) - 1), 0, 0}, 1e-14, "blended");
    /* A slope at the far end of the chord decides the cosine: along the chord, f = 1. */
    BCDF_free_structure(df);
    df = record({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2});
    const double along[3] = {1, 0, 0};
    BCDF_replace_slope(df, along, 1, 1);
    v = {0, 3, 0};
    BCDF_CALC_normalized_slope(df, 5, 0, v.data());
    expect_near(v, {0, 1, 0}, 1e-15, "far-end slope");
    /* change_slope stores the normalised vector with its type. */
    BCDF_change_slope(df, 3, v.data(), 2);
    EXPECT_EQ(slope(df, 1), (P3{0, 3, 0}));
    BCDF_free_structure(df);
}

TEST_F(BcdfTest, MirrorUnitizeAndCurvatureFromSlope)
{
    const double S[3] = {1, 1, 0}, A[3] = {0, 0, 0}, B[3] = {2, 0, 0};
    double out[3];
    BCDF_CALC_mirror_slope(S, A, B, out);
    EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{1, -1, 0}));

    const double v[3] = {0, 3, 4};
    BCDF_CALC_unitize_slope(v, out);
    expect_near({out[0], out[1], out[2]}, {0, 0.6, 0.8}, 1e-15);
    const double tiny[3] = {1e-11, 0, 0};
    mt::Raised r = kvtest::raised([&] { BCDF_CALC_unitize_slope(tiny, out); });
    EXPECT_EQ(r.code, 1005314); /* at every checking level */
    EXPECT_EQ(r.message, "The Input Slope Has Zero Length");

    /* The automatic curvature uses the point's own slope: points on the unit circle at
       parameter = angle, the slope at the middle point twice the tangent. */
    BCDF *df = record({{1, 0, 0}, {std::cos(0.1), std::sin(0.1), 0}, {std::cos(0.2), std::sin(0.2), 0}},
                      {0, 0.1, 0.2});
    double k[3];
    BCDF_CALC_auto_curvature(df, 1, k);
    const double auto_len = std::sqrt(k[0] * k[0] + k[1] * k[1]);
    EXPECT_NEAR(auto_len, 1.0, 1e-2); /* a circle of radius 1, to the fit's accuracy */
    const double t2[3] = {-2 * std::sin(0.1), 2 * std::cos(0.1), 0};
    BCDF_replace_slope(df, t2, 1, 1);
    BCDF_CALC_auto_curvature(df, 1, k);
    /* With |d1| = 2 and the same d2, |K| = |d2 perpendicular| / 4. */
    EXPECT_NEAR(std::sqrt(k[0] * k[0] + k[1] * k[1]), 0.25, 1e-2);
    EXPECT_NEAR(k[0] * t2[0] + k[1] * t2[1], 0.0, 1e-14);
    BCDF_free_structure(df);
}

} // namespace
