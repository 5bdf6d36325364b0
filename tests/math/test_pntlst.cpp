/* Point lists: growth, insertion, removal, copies, conversion and the position checks. */
#include <cstring>
#include <functional>
#include <vector>

#include <kvmath/pntlst.h>
#include <torvo/sm.h>

#include "math_test_util.h"

namespace {

// Exercises a growable list of points whose coordinates lie in one flat array of doubles, with
// count points in use and allocated points of capacity. Tests build a list from literal values,
// change it through the PNTLST calls, then compare the used part of the array and often the
// capacity too. The capacity also tells ownership: a list with allocated 0 only borrows its array,
// so growing or emptying it must leave the caller's memory alone. Calls with bad arguments run
// inside a wrapper that hands back the raised code and message for comparison.
class PntlstTest : public mt::MathTest {};

// Reads count * dimension values, not the allocated size, so spare capacity never enters a
// comparison.
std::vector<double> contents(const PNTLST *l)
{
    return std::vector<double>(l->points, l->points + size_t(l->count) * size_t(l->dimension));
}

// The values are copied into storage manager memory because the list takes the array over and may
// later resize or free it. The number of values must be a multiple of dimension, since the
// division drops a remainder: 6 values with dimension 3 give 2 points.
PNTLST *list_of(std::vector<double> values, int dimension)
{
    auto *pts = static_cast<double *>(SM_alloc(int(values.size() * sizeof(double))));
    std::memcpy(pts, values.data(), values.size() * sizeof(double));
    return PNTLST_create_from_list_of_pts(pts, int(values.size()) / dimension, dimension);
}

TEST_F(PntlstTest, AllocateStruct)
{
    EXPECT_EQ(PNTLST_allocate_struct(3, 0), nullptr);
    EXPECT_EQ(PNTLST_allocate_struct(3, -2), nullptr);
    PNTLST *l = PNTLST_allocate_struct(3, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(l->allocated, 1);
    EXPECT_EQ(l->dimension, 3);
    EXPECT_NE(l->points, nullptr);
    PNTLST_free_structure(l);
    PNTLST_free_structure(nullptr);
}

TEST_F(PntlstTest, InsertGrowsToCountPlusNPlusTwiceAllocated)
{
    PNTLST *l = list_of({1, 1, 1, 2, 2, 2}, 3); /* allocated 2 */
    ASSERT_EQ(l->allocated, 2);
    const double x[3] = {0, 0, 0};
    // The arguments are the number of points, then the position. The list is full at 2 points, so
    // this insertion has to grow it.
    PNTLST_insert_points(l, 1, 0, x);
    EXPECT_EQ(l->allocated, 1 + 2 + 4);
    EXPECT_EQ(l->count, 3);
    EXPECT_EQ(contents(l), (std::vector<double>{0, 0, 0, 1, 1, 1, 2, 2, 2}));
    PNTLST_free_structure(l);

    l = list_of({1, 2, 3}, 1); /* A, B, C as 1-dimensional values */
    const double xy[2] = {8, 9};
    PNTLST_insert_points(l, 2, 1, xy);
    EXPECT_EQ(contents(l), (std::vector<double>{1, 8, 9, 2, 3}));
    PNTLST_insert_points(l, 1, 5, xy); /* position = count appends */
    EXPECT_EQ(contents(l), (std::vector<double>{1, 8, 9, 2, 3, 8}));
    // A zero count leaves the list unchanged, although a valid source pointer is passed.
    PNTLST_insert_points(l, 0, 2, xy);
    EXPECT_EQ(l->count, 6);
    PNTLST_free_structure(l);
}

TEST_F(PntlstTest, InsertFromTheListItselfSurvivesGrowth)
{
    PNTLST *l = list_of({1, 2, 3}, 1);
    // The source is the list's own array, which is full at 3 points. The values must still be
    // readable after the move to a larger array, otherwise the second half would come from
    // released memory.
    PNTLST_insert_points(l, 3, 0, l->points); /* the array is reallocated meanwhile */
    EXPECT_EQ(contents(l), (std::vector<double>{1, 2, 3, 1, 2, 3}));
    PNTLST_concat_one_point(l, l->points + 2);
    EXPECT_EQ(contents(l), (std::vector<double>{1, 2, 3, 1, 2, 3, 3}));
    PNTLST_free_structure(l);
}

TEST_F(PntlstTest, ConcatGrowsByExactlyOne)
{
    PNTLST *l = PNTLST_allocate_struct(2, 1);
    const double p[2] = {1, 2}, q[2] = {3, 4};
    PNTLST_concat_one_point(l, p);
    EXPECT_EQ(l->allocated, 1);
    PNTLST_concat_one_point(l, q);
    EXPECT_EQ(l->allocated, 2);
    PNTLST_concat_one_point(l, p);
    EXPECT_EQ(l->allocated, 3);
    EXPECT_EQ(contents(l), (std::vector<double>{1, 2, 3, 4, 1, 2}));
    PNTLST_free_structure(l);
}

TEST_F(PntlstTest, BorrowedArrayIsCopiedNotResized)
{
    double borrowed[3] = {5, 6, 7};
    // With a count of 0 the capacity is 0 as well, which marks the array as not owned. It lives on
    // the stack here, so passing it to the storage manager for resizing or freeing would be
    // invalid.
    PNTLST *l = PNTLST_create_from_list_of_pts(borrowed, 0, 3); /* owns nothing */
    EXPECT_EQ(l->allocated, 0);
    const double p[3] = {1, 2, 3};
    PNTLST_insert_points(l, 1, 0, p);
    EXPECT_NE(l->points, borrowed);
    EXPECT_EQ(contents(l), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(borrowed[0], 5.0);
    PNTLST_free_structure(l);
}

TEST_F(PntlstTest, RemoveAndReplace)
{
    PNTLST *l = list_of({1, 2, 3}, 1);
    // Removal takes the position first and the number second, the reverse of insertion: this drops
    // one point at position 0.
    PNTLST_remove_points(l, 0, 1);
    EXPECT_EQ(contents(l), (std::vector<double>{2, 3}));
    EXPECT_EQ(l->allocated, 3); /* never shrinks */
    const double r[1] = {9};
    PNTLST_replace_points(l, 1, 1, r);
    EXPECT_EQ(contents(l), (std::vector<double>{2, 9}));
    PNTLST_remove_points(l, 7, 2); /* n = count empties whatever the position */
    EXPECT_EQ(l->count, 0);
    PNTLST_remove_points(nullptr, 0, 1);
    PNTLST_free_structure(l);

    l = list_of({1, 2, 3}, 1);
    PNTLST_remove_points(l, 0, 3);
    EXPECT_EQ(l->count, 0);
    PNTLST_free_structure(l);
}

TEST_F(PntlstTest, OutOfRangePositionsNeverTouchMemory)
{
    PNTLST *l = list_of({1, 2, 3}, 1);
    const double v[4] = {0, 0, 0, 0};
    double out[1];
    // The calls are stored as lambdas so that each one runs only inside the raising wrapper. With
    // 3 points, removing 2 from position 2 would reach 4. Position 3 is already invalid for a
    // copy, whereas an insertion accepts it as an append and fails first at 4.
    struct Case {
        const char *text;
        std::function<void()> call;
    } cases[] = {
        {"Too Many Points To Remove", [&] { PNTLST_remove_points(l, 2, 2); }},
        {"Too Many Points To Remove", [&] { PNTLST_remove_points(l, -1, 1); }},
        {"Too Many Points To Replace", [&] { PNTLST_replace_points(l, 2, 2, v); }},
        {"Invalid Point Position Given", [&] { PNTLST_copy_single_point(l, 3, out); }},
        {"Invalid Point Position Given", [&] { PNTLST_copy_single_point(l, -1, out); }},
        {"Invalid Point Position Given", [&] { PNTLST_insert_points(l, 1, 4, v); }},
    };
    for (const Case &c : cases) {
        mt::Raised r = kvtest::raised(c.call);
        EXPECT_EQ(r.code, ERROR_INTERNAL) << c.text;
        EXPECT_EQ(r.message, c.text);
    }
    // Kept out of the table because the distance check raises its own code instead of
    // ERROR_INTERNAL.
    mt::Raised r = kvtest::raised([&] { PNTLST_calc_point_distance(l, 0, 3); });
    EXPECT_EQ(r.code, 1005337);
    EXPECT_EQ(r.message, "Invalid Point Position Given");
    EXPECT_EQ(contents(l), (std::vector<double>{1, 2, 3}));
    PNTLST_free_structure(l);
}

TEST_F(PntlstTest, CopiesAndDistance)
{
    PNTLST *l = list_of({0, 0, 0, 3, 4, 12}, 3);
    int count = 0, dim = 0;
    // The copy is a separate array that the caller must release with SM_free.
    double *pts = PNTLST_copy_points(l, &count, &dim);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(dim, 3);
    EXPECT_NE(pts, l->points);
    EXPECT_EQ(pts[5], 12.0);
    SM_free(pts);
    PNTLST *c = PNTLST_copy_structure(l);
    EXPECT_EQ(contents(c), contents(l));
    EXPECT_EQ(c->allocated, 2);
    EXPECT_EQ(PNTLST_copy_structure(nullptr), nullptr);
    double p[3];
    PNTLST_copy_single_point(c, 1, p);
    EXPECT_EQ(p[1], 4.0);
    // The difference is (3, 4, 12), and the root of 9 + 16 + 144 = 169 is exactly 13.
    EXPECT_EQ(PNTLST_calc_point_distance(l, 0, 1), 13.0);
    PNTLST_free_structure(c);
    PNTLST_free_all_but_points(l);
}

TEST_F(PntlstTest, Convert4dTo3d)
{
    // The fourth coordinate is a divisor: (2, 4, 6, 2) becomes (1, 2, 3), and (1, 1, 1, 0.5)
    // becomes (2, 2, 2).
    PNTLST *l = list_of({2, 4, 6, 2, 1, 1, 1, 0.5}, 4);
    PNTLST_convert_4d_to_3d(l);
    EXPECT_EQ(l->dimension, 3);
    EXPECT_EQ(contents(l), (std::vector<double>{1, 2, 3, 2, 2, 2}));
    PNTLST_convert_4d_to_3d(l); /* dimension 3 stays */
    EXPECT_EQ(contents(l), (std::vector<double>{1, 2, 3, 2, 2, 2}));
    PNTLST_free_structure(l);
    l = list_of({1, 2}, 2);
    mt::Raised r = kvtest::raised([&] { PNTLST_convert_4d_to_3d(l); });
    // The dimension error is raised only while checking is on; otherwise the call returns quietly
    // and the list keeps dimension 2.
    if (checking()) {
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        EXPECT_EQ(r.message, "Dimension Of The Input Points Is Not Valid");
    } else {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(l->dimension, 2);
    }
    PNTLST_free_structure(l);
}

// Callback that writes n points (i, i * i) as consecutive pairs, so it fits only lists of
// dimension 2.
void fill_squares(int n, double *points)
{
    for (int i = 0; i < n; ++i)
        points[2 * i] = i, points[2 * i + 1] = i * i;
}

TEST_F(PntlstTest, GetFromFunctionAndResize)
{
    PNTLST *l = PNTLST_get_from_func(4, 2, fill_squares);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count, 4);
    EXPECT_EQ(contents(l), (std::vector<double>{0, 0, 1, 1, 2, 4, 3, 9}));
    EXPECT_EQ(PNTLST_get_from_func(0, 2, fill_squares), nullptr);
    double *a = PNTLST_allocate_points(l, 10);
    EXPECT_EQ(a, l->points);
    EXPECT_EQ(l->allocated, 10);
    EXPECT_EQ(contents(l), (std::vector<double>{0, 0, 1, 1, 2, 4, 3, 9}));
    // A capacity below the current count cuts the list: of 4 points, the first 2 remain counted.
    PNTLST_allocate_points(l, 2);
    EXPECT_EQ(l->count, 2);
    PNTLST_free_structure(l);
}

TEST_F(PntlstTest, EmptyListsAndZeroCounts)
{
    PNTLST *l = PNTLST_create_from_list_of_pts(nullptr, 0, 3);
    // Zero counts must pass the position checks even on an empty list, with a null source.
    PNTLST_replace_points(l, 0, 0, nullptr);
    PNTLST_remove_points(l, 0, 0);
    PNTLST_insert_points(l, 0, 0, nullptr);
    // Starting at -1 shows that both outputs are written even when there is nothing to copy.
    int count = -1, dimension = -1;
    SM_free(PNTLST_copy_points(l, &count, &dimension));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(dimension, 3);
    PNTLST *copy = PNTLST_copy_structure(l);
    EXPECT_EQ(copy->count, 0);
    EXPECT_EQ(copy->allocated, 0);
    PNTLST_free_structure(copy);
    const double p[3] = {1, 2, 3};
    PNTLST_concat_one_point(l, p);
    EXPECT_EQ(l->allocated, 1);
    EXPECT_EQ(contents(l), (std::vector<double>{1, 2, 3}));
    PNTLST_free_structure(l);
    double borrowed[6] = {1, 2, 3, 4, 5, 6};
    l = PNTLST_create_from_list_of_pts(borrowed, 2, 3);
    // Clearing the capacity by hand turns the list into a borrower, so emptying it below must not
    // release the stack array.
    l->allocated = 0; /* a view of the caller's points */
    PNTLST_allocate_points(l, 0);
    EXPECT_EQ(l->count, 0);
    EXPECT_EQ(borrowed[5], 6.0);
    PNTLST_free_structure(l);
}

TEST_F(PntlstTest, SizesBeyondTheStorageManagerAreRefused)
{
    // 100000000 points of 4 doubles need 3200000000 bytes, more than a 32-bit signed size can
    // hold, so the request must be refused rather than wrap to a wrong size.
    mt::Raised r = kvtest::raised([] { PNTLST_allocate_struct(4, 100000000); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
}

} // namespace
