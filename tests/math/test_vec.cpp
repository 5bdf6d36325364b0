/* 2D and 3D vectors, plane and point predicates. */
#include <cmath>
#include <limits>

#include <kvmath/pln3.h>
#include <kvmath/vec.h>

#include "math_test_util.h"

namespace {

// Checks vector, plane and point routines against small cases worked by hand. VecTest adds nothing
// to its base, and each test sets up its own inputs. Many cases come in pairs with tolerances just
// above and just below the true value, which pins down both the measure and the direction of the
// comparison. Results are compared exactly where the arithmetic is exact, otherwise with a
// rounding allowance. Where the outcome depends on argument checks, the test asks checking() which
// behaviour to expect.
class VecTest : public mt::MathTest {};

constexpr double kPi = 3.141592653589793;

TEST_F(VecTest, UnitizeTestsSquaredLengthInclusively)
{
    // The starting values -1 and 9 can't be results here, so the zeros expected below prove that a
    // failing call still writes its outputs.
    double len = -1, u[3] = {9, 9, 9};
    const double v[3] = {3, 0, 4};
    EXPECT_EQ(VEC3_unitize(v, 5.0, &len, u), 0); /* length exactly tol fails */
    EXPECT_EQ(len, 0.0);
    EXPECT_EQ(u[0], 0.0);
    EXPECT_EQ(u[2], 0.0);
    EXPECT_EQ(VEC3_unitize(v, 4.999, &len, u), 1);
    EXPECT_EQ(len, 5.0);
    EXPECT_DOUBLE_EQ(u[0], 0.6);
    EXPECT_DOUBLE_EQ(u[2], 0.8);
    // With w as both input and output, the length 2 must be taken before any component is
    // overwritten.
    double w[3] = {0, -2, 0};
    EXPECT_EQ(VEC3_unitize(w, 1e-10, &len, w), 1); /* in place */
    EXPECT_EQ(w[1], -1.0);
    const double v2[2] = {0, 1e-11};
    double u2[2];
    EXPECT_EQ(VEC2_unitize(v2, 1e-10, &len, u2), 0);
    const double v3[2] = {-3, 4};
    EXPECT_EQ(VEC2_unitize(v3, 1e-10, &len, u2), 1);
    EXPECT_DOUBLE_EQ(u2[0], -0.6);
}

TEST_F(VecTest, UnitizeOfNotANumberFails)
{
    if (checking())
        GTEST_SKIP() << "components are asserted finite at checking level 1";
    // Ordered comparisons with NaN are false, so a NaN length must end in the failing branch and
    // give a zero vector.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double v[3] = {nan, 1, 0};
    double len, u[3];
    EXPECT_EQ(VEC3_unitize(v, 1e-10, &len, u), 0);
    EXPECT_EQ(u[1], 0.0);
}

TEST_F(VecTest, HugeComponentsAreAssertedWithCheckingOn)
{
    // The square, 4e38, is still finite in a double, so an error here comes from the argument
    // check and not from overflow.
    const double v[3] = {2e19, 0, 0};
    double len, u[3];
    mt::Raised r = kvtest::raised([&] { VEC3_unitize(v, 1e-10, &len, u); });
    EXPECT_EQ(r.code, checking() ? ERROR_INTERNAL : 0);
}

TEST_F(VecTest, ParallelAndPerpendicular)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 2, 0}, nul[3] = {0, 0, 0};
    // near_x is about 1e-6 radians off x, between the two tolerances used for it below.
    const double near_x[3] = {1, 1e-6, 0}, diag[3] = {1, 1, 0};
    EXPECT_TRUE(VEC3_is_parallel(nul, y, 1e-10)); /* a null vector is parallel to anything */
    EXPECT_TRUE(VEC3_is_perpendicular(nul, y, 1e-10));
    EXPECT_TRUE(VEC3_is_parallel(x, near_x, 1.1e-6));
    EXPECT_FALSE(VEC3_is_parallel(x, near_x, 0.9e-6));
    EXPECT_TRUE(VEC3_is_perpendicular(x, y, 1e-12));
    EXPECT_FALSE(VEC3_is_perpendicular(x, diag, 0.7));
    EXPECT_TRUE(VEC3_is_perpendicular(x, diag, 0.71)); /* cos 45 = 0.7071 */
    // b2 points away from a2: opposite directions count as parallel, and their cosine of about -1
    // must be compared by magnitude, or it would pass as perpendicular.
    const double a2[2] = {2, 0}, b2[2] = {-5, 1e-7}, c2[2] = {0, 3};
    EXPECT_TRUE(VEC2_is_parallel(a2, b2, 1e-7));
    EXPECT_FALSE(VEC2_is_parallel(a2, c2, 0.5));
    EXPECT_TRUE(VEC2_is_perpendicular(a2, c2, 0.0));
    EXPECT_FALSE(VEC2_is_perpendicular(a2, b2, 0.5));
}

TEST_F(VecTest, AskPerpendicularTable)
{
    // In each row the smallest component becomes 0 and the other two swap places, the smaller one
    // negated: {1, 2, 3} gives {0, 3, -2}.
    struct Case {
        double v[3], w[3];
    } cases[] = {
        {{1, 2, 3}, {0, 3, -2}}, {{3, 2, 1}, {-2, 3, 0}}, {{1, 1, 1}, {1, -1, 0}},
        {{1, 3, 2}, {0, -2, 3}}, {{2, 1, 3}, {3, 0, -2}}, {{3, 1, 2}, {-2, 0, 3}},
        {{0, 0, 5}, {5, 0, 0}},
    };
    for (const Case &c : cases) {
        double w[3];
        EXPECT_EQ(VEC3_ask_perpendicular(c.v, w), 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(w[k], c.w[k]) << c.v[0] << c.v[1] << c.v[2];
        EXPECT_EQ(mt::dot3(w, c.v), 0.0);
    }
    const double tiny[3] = {1e-11, 0, 0};
    double w[3] = {7, 7, 7};
    EXPECT_EQ(VEC3_ask_perpendicular(tiny, w), 0);
    EXPECT_EQ(w[0], 0.0);
    double w2[2];
    // In 2D it is the larger component that comes out negated, the 2 in both cases.
    const double a[2] = {1, 2}, b[2] = {2, 1};
    EXPECT_EQ(VEC2_ask_perpendicular(a, w2), 1);
    EXPECT_EQ(w2[0], -2.0);
    EXPECT_EQ(w2[1], 1.0);
    EXPECT_EQ(VEC2_ask_perpendicular(b, w2), 1);
    EXPECT_EQ(w2[0], 1.0);
    EXPECT_EQ(w2[1], -2.0);
}

TEST_F(VecTest, ComponentsIn2dBasis)
{
    // v is built as 3a + 2b = (1, 7), so the expected components are 3 and 2.
    const double a[2] = {1, 1}, b[2] = {-1, 2}, v[2] = {3 * 1 + 2 * -1, 3 * 1 + 2 * 2};
    double s, t;
    EXPECT_EQ(VEC2_components(a, b, v, 1e-10, &s, &t), 1);
    EXPECT_DOUBLE_EQ(s, 3.0);
    EXPECT_DOUBLE_EQ(t, 2.0);
    // c is twice a, so the two span no basis and both outputs become HUGE_VAL.
    const double c[2] = {2, 2};
    EXPECT_EQ(VEC2_components(a, c, v, 1e-10, &s, &t), 0);
    EXPECT_EQ(s, HUGE_VAL);
    EXPECT_EQ(t, HUGE_VAL);
}

TEST_F(VecTest, ShortestVectorFirstOfEqualsWins)
{
    // The count is in vectors, not doubles: squared lengths are 9, 1, 1, 1 and 50, and index 1 is
    // the first of the three equal shortest.
    const double v[] = {3, 0, 0, 1, 1, 0, 0, -1, 5, 5};
    EXPECT_EQ(VEC2_ask_shortest_vector(5, v), 1);
    EXPECT_EQ(VEC2_ask_shortest_vector(1, v), 0);
    mt::Raised r = kvtest::raised([&] { VEC2_ask_shortest_vector(0, v); });
    EXPECT_EQ(r.code, checking() ? ERROR_INTERNAL : 0);
}

TEST_F(VecTest, AngleBetweenAboutAReference)
{
    // Angles run counterclockwise as seen from the tip of the reference, so reversing z turns a
    // quarter turn into three quarters.
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, mz[3] = {0, 0, -1};
    const double mx[3] = {-2, 0, 0}, nul[3] = {0, 0, 0};
    EXPECT_DOUBLE_EQ(VEC3_angle_between(x, y, z), kPi / 2);
    EXPECT_DOUBLE_EQ(VEC3_angle_between(x, y, mz), 3 * kPi / 2);
    EXPECT_EQ(VEC3_angle_between(x, x, z), 0.0);
    EXPECT_DOUBLE_EQ(VEC3_angle_between(x, mx, z), kPi);
    EXPECT_EQ(VEC3_angle_between(nul, x, z), 0.0);
    mt::Random rnd(3);
    for (int i = 0; i < 100; ++i) {
        // The range stops short of 0 and 2 pi, where rounding could make the result jump by a
        // whole turn.
        double th = rnd.uniform(0.01, 6.27);
        const double b[3] = {2 * std::cos(th), 2 * std::sin(th), 0.0};
        double got = VEC3_angle_between(x, b, z);
        EXPECT_NEAR(got, th, 1e-12);
        EXPECT_GE(got, 0.0);
        EXPECT_LT(got, 2 * kPi);
    }
}

TEST_F(VecTest, TrihedralSplitsAlongTheNormal)
{
    // p is v less its part along n, and q is n x p = (-2, 1, 0); neither is scaled to unit length.
    const double v[3] = {1, 2, 3}, n[3] = {0, 0, 1};
    double p[3], q[3];
    VEC3_make_trihedral(v, n, p, q);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[1], 2.0);
    EXPECT_EQ(p[2], 0.0);
    EXPECT_EQ(q[0], -2.0);
    EXPECT_EQ(q[1], 1.0);
    EXPECT_EQ(q[2], 0.0);
}

TEST_F(VecTest, PlanePredicates)
{
    // The first three numbers are a point and the last three the normal. The point "on" lies
    // 0.0005 from the plane, between the two tolerances.
    const double plane[6] = {0, 0, 5, 0, 0, 2}; /* z = 5, normal of length 2 */
    const double on[3] = {7, -3, 5.0005}, off[3] = {0, 0, 6};
    EXPECT_TRUE(PLN3_is_point_on_plane(plane, on, 1e-3));
    EXPECT_FALSE(PLN3_is_point_on_plane(plane, on, 1e-4));
    EXPECT_FALSE(PLN3_is_point_on_plane(plane, off, 0.5));
    // "same" has another base point and a reversed, longer normal yet is the same plane; "tilted"
    // shares the base point but leans by 45 degrees.
    const double same[6] = {1, 1, 5, 0, 0, -7}, shifted[6] = {1, 1, 6, 0, 0, 1};
    const double tilted[6] = {0, 0, 5, 0, 1, 1};
    EXPECT_TRUE(PLN3_is_coincident(plane, same, 1e-9, 1e-9));
    EXPECT_FALSE(PLN3_is_coincident(plane, shifted, 1e-9, 1e-9));
    EXPECT_FALSE(PLN3_is_coincident(plane, tilted, 1e-9, 1e-9));
    // Signed distances are -1, 2, 3 and 0. They must be measured with the unit normal: with the
    // raw length 2, the last product would be 24 and exceed 6.
    const double a[3] = {0, 0, 4}, b[3] = {0, 0, 7}, c[3] = {1, 1, 8}, e[3] = {0, 0, 5};
    EXPECT_TRUE(PLN3_is_segment_intersecting(plane, a, b, 0.0));  /* opposite sides */
    EXPECT_FALSE(PLN3_is_segment_intersecting(plane, b, c, 1e-9)); /* same side */
    EXPECT_TRUE(PLN3_is_segment_intersecting(plane, e, c, 0.0));  /* an end on the plane */
    EXPECT_TRUE(PLN3_is_segment_intersecting(plane, b, c, 6.0));  /* d1 d2 = 2 x 3 <= tol */
}

TEST_F(VecTest, Colinearity)
{
    const double p1[3] = {0, 0, 0}, p2[3] = {1, 1, 1}, p3[3] = {3, 3, 3}, bent[3] = {3, 3, 3.1};
    EXPECT_TRUE(PNT3_is_colinear(p1, p2, p3, 1e-12));
    EXPECT_FALSE(PNT3_is_colinear(p1, p2, bent, 1e-6));
    EXPECT_TRUE(PNT3_is_colinear(p1, p1, bent, 1e-300)); /* two coincident points */
    EXPECT_FALSE(PNT3_is_colinear(p1, p2, bent, 0.0));   /* strict */
}

} // namespace
