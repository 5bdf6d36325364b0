/* Points, lines and planes in space. Crossings of lines, segments and planes, closest points and
   segment-line distances are checked against the exact rational table data/hspace_cases.txt
   (made by data/gen_hspace.py); the rest against values derived from the inputs. */
#include <cmath>
#include <string>
#include <vector>

#include <kvmath/acom.h>
#include <kvmath/hspace.h>

#include "math_test_util.h"

namespace {

class HspaceTest : public mt::ZarvTest {};

using mt::describe;
using Row = std::vector<double>;

std::vector<Row> table_rows(const std::string &tag) { return mt::table_rows("hspace_cases.txt", tag); }

void expect_vec(const double *got, const double *want, const std::string &what, double tol = 1e-10)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tol * (1 + std::fabs(want[i]))) << what << " [" << i << "]";
}

void expect_vec(const double *got, double x, double y, double z, const std::string &what)
{
    const double want[3] = {x, y, z};
    expect_vec(got, want, what);
}

void unit_of(const double *v, double *u)
{
    const double l = std::sqrt(mt::dot3(v, v));
    for (int i = 0; i < 3; ++i)
        u[i] = v[i] / l;
}

/* ---- the rational table ---------------------------------------------------------------------- */

TEST_F(HspaceTest, TwoLinesAndTwoSegments)
{
    for (const Row &r : table_rows("lines")) {
        ASSERT_EQ(r.size(), 20u);
        const std::string what = describe(r, 12);
        const double *a = &r[0], *b = &r[3], *c = &r[6], *d = &r[9];
        const int k = int(r[12]);
        double point[3] = {99, 99, 99};
        int status = -1;
        h630_(a, b, c, d, &status, point);
        EXPECT_EQ(status, k) << "h630_ " << what;
        if (k >= 3)
            expect_vec(point, &r[13], "h630_ " + what);
        else
            expect_vec(point, 99, 99, 99, "h630_ point not written " + what);

        /* h632_ on its own copies of the directions, scaled: the answer does not change. */
        double u[3], v[3];
        for (int i = 0; i < 3; ++i)
            u[i] = 3 * (b[i] - a[i]), v[i] = -0.5 * (d[i] - c[i]);
        double p2[3] = {99, 99, 99};
        h632_(a, u, c, v, &status, p2);
        EXPECT_EQ(status, k) << "h632_ " << what;
        if (k >= 3)
            expect_vec(p2, &r[13], "h632_ " + what);

        h631_(a, b, c, d, &status, point);
        EXPECT_EQ(status, int(r[16])) << "h631_ " << what;
        if (status != 0 || k >= 3)
            expect_vec(point, &r[17], "h631_ " + what);
    }
}

TEST_F(HspaceTest, LineAgainstPlane)
{
    for (const Row &r : table_rows("lineplane")) {
        ASSERT_EQ(r.size(), 17u);
        const std::string what = describe(r, 12);
        const double *a = &r[0], *b = &r[3], *q = &r[6], *n = &r[9];
        const int kind = int(r[12]);
        double point[3] = {99, 99, 99}, t = 99;
        int status = -1;
        h633_(a, b, q, n, &status, point, &t);
        EXPECT_EQ(status, kind) << "h633_ " << what;
        if (kind == 1) {
            expect_vec(point, &r[13], "h633_ " + what);
            EXPECT_NEAR(t, r[16], 1e-10 * (1 + std::fabs(r[16]))) << what;
        } else if (kind == 2) {
            expect_vec(point, a, "h633_ in the plane " + what);
            EXPECT_EQ(t, 0.0);
        } else {
            EXPECT_EQ(t, 99) << "h633_ parallel: t not written " << what;
        }

        /* h635_ (through h636_ and h637_): the same crossing, status 2; 3 in the plane; 1
           parallel; the point is a itself unless they cross. */
        double dir[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double x[3] = {99, 99, 99};
        h635_(a, dir, q, n, &status, x);
        EXPECT_EQ(status, kind == 1 ? 2 : kind == 2 ? 3 : 1) << "h635_ " << what;
        expect_vec(x, kind == 1 ? &r[13] : a, "h635_ " + what);

        double U[3], N[3], plane[4];
        unit_of(dir, U);
        unit_of(n, N);
        h637_(q, N, plane);
        EXPECT_EQ(plane[3], N[0] * q[0] + N[1] * q[1] + N[2] * q[2]);
        h636_(a, U, plane, &status, x);
        EXPECT_EQ(status, kind == 1 ? 2 : kind == 2 ? 3 : 1) << "h636_ " << what;
        expect_vec(x, kind == 1 ? &r[13] : a, "h636_ " + what);
    }
}

TEST_F(HspaceTest, TwoAndThreePlanes)
{
    for (const Row &r : table_rows("planes2")) {
        ASSERT_EQ(r.size(), 19u);
        const std::string what = describe(r, 12);
        double point[3] = {99, 99, 99}, dir[3] = {99, 99, 99};
        int status = -1;
        h634_(&r[0], &r[3], &r[6], &r[9], &status, point, dir);
        EXPECT_EQ(status, int(r[12])) << "h634_ " << what;
        if (status == 2) {
            expect_vec(point, &r[13], "h634_ " + what);
            double u[3];
            unit_of(&r[16], u);
            expect_vec(dir, u, "h634_ direction " + what);
        } else {
            expect_vec(dir, 0, 0, 0, "h634_ parallel: zero direction " + what);
        }
    }
    int seen[4] = {0, 0, 0, 0};
    for (const Row &r : table_rows("planes3")) {
        ASSERT_EQ(r.size(), 25u);
        const std::string what = describe(r, 18);
        double out[6] = {99, 99, 99, 99, 99, 99};
        int status = -1;
        h6343_(&r[0], &r[3], &r[6], &r[9], &r[12], &r[15], &status, out);
        const int want = int(r[18]);
        ++seen[want];
        EXPECT_EQ(status, want) << "h6343_ " << what;
        if (want == 1 || want == 2)
            expect_vec(out, &r[19], "h6343_ " + what);
        if (want == 2) {
            if (r[22] == 0 && r[23] == 0 && r[24] == 0) {
                expect_vec(out + 3, 99, 99, 99, "h6343_ three coinciding: no direction " + what);
            } else {
                double u[3];
                unit_of(&r[22], u);
                expect_vec(out + 3, u, "h6343_ direction " + what);
            }
        }
    }
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[3], 0);
}

TEST_F(HspaceTest, ClosestPointsAndDistancesOfTwoLines)
{
    for (const Row &r : table_rows("closest")) {
        ASSERT_EQ(r.size(), 21u);
        const std::string what = describe(r, 12);
        const double *a = &r[0], *u = &r[3], *c = &r[6], *v = &r[9];
        double t1, t2, p1[3], p2[3];
        h316_(a, u, c, v, &t1, &t2, p1, p2);
        EXPECT_NEAR(t1, r[12], 1e-10 * (1 + std::fabs(r[12]))) << "h316_ " << what;
        EXPECT_NEAR(t2, r[13], 1e-10 * (1 + std::fabs(r[13]))) << "h316_ " << what;
        expect_vec(p1, &r[14], "h316_ " + what);
        expect_vec(p2, &r[17], "h316_ " + what);

        /* h602a_ works with unit directions: its parameters are lengths along them. */
        int flag = -1;
        double st[2], points[6];
        h602a_(a, u, c, v, &flag, st, points);
        EXPECT_EQ(flag, 0) << what;
        EXPECT_NEAR(st[0], r[12] * std::sqrt(mt::dot3(u, u)), 1e-9 * (1 + std::fabs(st[0]))) << what;
        EXPECT_NEAR(st[1], r[13] * std::sqrt(mt::dot3(v, v)), 1e-9 * (1 + std::fabs(st[1]))) << what;
        expect_vec(points, &r[14], "h602a_ " + what);
        expect_vec(points + 3, &r[17], "h602a_ " + what);

        double dist = -1;
        h315_(a, u, c, v, &dist);
        EXPECT_NEAR(dist, r[20], 1e-10 * (1 + r[20])) << "h315_ " << what;
        const double b[3] = {a[0] + u[0], a[1] + u[1], a[2] + u[2]};
        const double d[3] = {c[0] + v[0], c[1] + v[1], c[2] + v[2]};
        h313_(a, b, c, d, &dist);
        EXPECT_NEAR(dist, r[20], 1e-10 * (1 + r[20])) << "h313_ " << what;
    }
    /* Parallel lines: h602a_ says so and writes nothing else; h315_ gives their distance. */
    const double a[3] = {0, 0, 0}, u[3] = {2, 0, 0}, c[3] = {0, 3, 4}, v[3] = {-1, 0, 0};
    int flag = -1;
    double st[2] = {99, 99}, points[6] = {99, 99, 99, 99, 99, 99};
    h602a_(a, u, c, v, &flag, st, points);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(st[0], 99);
    EXPECT_EQ(points[0], 99);
    double dist;
    h315_(a, u, c, v, &dist);
    EXPECT_NEAR(dist, 5.0, 1e-14);
}

TEST_F(HspaceTest, SquaredDistanceOfASegmentFromALine)
{
    for (const Row &r : table_rows("segline")) {
        ASSERT_EQ(r.size(), 13u);
        const double d2 = h330_(&r[0], &r[3], &r[6], &r[9]);
        EXPECT_NEAR(d2, r[12], 1e-10 * (1 + r[12])) << describe(r, 12);
    }
}

/* ---- h632_'s in-place directions ------------------------------------------------------------- */

TEST_F(HspaceTest, CrossingOfTwoLinesNormalisesItsDirectionsInPlace)
{
    const double a[3] = {0, 0, 0}, c[3] = {1, -1, 0};
    double u[3] = {2, 0, 0}, v[3] = {0, 0.5, 0}, point[3] = {99, 99, 99};
    int status = -1;
    h632_(a, u, c, v, &status, point);
    EXPECT_EQ(status, 4);
    expect_vec(point, 1, 0, 0, "crossing");
    expect_vec(u, 1, 0, 0, "u made unit");
    expect_vec(v, 0, 1, 0, "v made unit");

    /* A direction within TOL(1) of zero length becomes the zero vector: the lines count as
       parallel (status 1 or 2 by where a lies). */
    double w[3] = {1e-11, 0, 0}, x[3] = {0, 1, 0};
    h632_(a, w, c, x, &status, point);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(w[0], 0.0);
    expect_vec(x, 0, 1, 0, "x made unit");

    /* h630_ and h631_ work on copies: their points are left alone. */
    const double b[3] = {4, 0, 0}, d[3] = {1, 3, 0};
    double b_copy[3] = {4, 0, 0}, d_copy[3] = {1, 3, 0};
    h630_(a, b, c, d, &status, point);
    EXPECT_EQ(status, 4);
    expect_vec(b, b_copy, "h630_ b");
    expect_vec(d, d_copy, "h630_ d");
}

/* ---- distances and coincidence ---------------------------------------------------------------- */

TEST_F(HspaceTest, DistancesAndCoincidenceTolerances)
{
    /* From the origin, so that the squared distance is dz * dz exactly as the table's
       TOL(3) = TOL(2) * TOL(2) is formed. */
    const double p[3] = {0, 0, 0};
    struct Case {
        double dz;
        int h302, h306;
    } cases[] = {
        {0.0, 1, 1},
        {1e-10, 1, 1},     /* squared: TOL(3) */
        {1.5e-10, 0, 1},   /* above TOL(3), far below TOL(8) = 1e-12 */
        {0.9e-6, 0, 1},    /* 8.1e-13 */
        {1.1e-6, 0, 0},    /* 1.21e-12 */
    };
    for (const Case &c : cases) {
        const double q[3] = {0, 0, c.dz};
        double d2;
        h300_(p, q, &d2);
        EXPECT_EQ(d2, c.dz * c.dz);
        int flag = -1;
        h302_(p, q, &flag);
        EXPECT_EQ(flag, c.h302) << c.dz;
        h306_(p, q, &flag);
        EXPECT_EQ(flag, c.h306) << c.dz;
        const double tol = -2e-6; /* the absolute value counts */
        h307_(p, q, &tol, &flag);
        EXPECT_EQ(flag, c.dz <= 2e-6 ? 1 : 0);
    }
    const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c1[3] = {1, 5, 0}, c2[3] = {3, -5, 0},
                 c3[3] = {2, 7, 7};
    int which = -1;
    h303_(a, b, c1, &which);
    EXPECT_EQ(which, 1);
    h303_(a, b, c2, &which);
    EXPECT_EQ(which, 2);
    h303_(a, b, c3, &which);
    EXPECT_EQ(which, 3);
}

TEST_F(HspaceTest, StretchingASegmentToCoverAPoint)
{
    struct Case {
        double p[3];
        int flag;
        double s[6];
    } cases[] = {
        {{-1, 0, 0}, 1, {-1, 0, 0, 2, 0, 0}},  /* before s0: s0 moves */
        {{5, 0, 0}, 1, {0, 0, 0, 5, 0, 0}},    /* beyond s1: s1 moves */
        {{1, 0, 0}, 0, {0, 0, 0, 2, 0, 0}},    /* inside: nothing */
        {{1, 3, 0}, 1, {1, 3, 0, 2, 0, 0}},    /* off to the side: equally far from both ends */
    };
    for (const Case &c : cases) {
        double s[6] = {0, 0, 0, 2, 0, 0};
        int flag = -1;
        h205_(c.p, s, &flag);
        EXPECT_EQ(flag, c.flag) << c.p[0] << " " << c.p[1];
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s[i], c.s[i]) << c.p[0] << " " << c.p[1] << " [" << i << "]";
    }
}

/* ---- lines: distances, feet, parameters --------------------------------------------------------- */

TEST_F(HspaceTest, PointAgainstLinesAndSegments)
{
    const double a[3] = {1, 1, 1}, b[3] = {3, 1, 1}, dir[3] = {-5, 0, 0};
    const double p[3] = {2, 4, 5};
    double d = -1;
    h310_(p, a, dir, &d);
    EXPECT_NEAR(d, 5.0, 1e-14);
    h311_(p, a, b, &d);
    EXPECT_NEAR(d, 5.0, 1e-14);

    double foot[3];
    h430_(a, b, p, foot);
    expect_vec(foot, 2, 1, 1, "h430_");
    h430_(a, a, p, foot);
    expect_vec(foot, a, "h430_ degenerate line: a");

    int status = -1;
    h431_(a, dir, p, &status, foot, &d);
    EXPECT_EQ(status, 1);
    expect_vec(foot, 2, 1, 1, "h431_");
    EXPECT_NEAR(d, 5.0, 1e-14);
    const double on[3] = {7, 1, 1};
    h431_(a, dir, on, &status, foot, &d);
    EXPECT_EQ(status, 2);
    expect_vec(foot, on, "h431_ on the line");
    EXPECT_EQ(d, 0.0);

    /* Parameters along a -> b, inside flags, and h319_ with its tolerances. */
    struct Case {
        double p[3];
        double t;
        int inside, on_segment, h434;
    } cases[] = {
        {{2, 1, 1}, 0.5, 1, 1, 2},
        {{3, 1, 1}, 1.0, 1, 1, 2},
        {{3 + 1e-11, 1, 1}, 1.0, 0, 1, 1},    /* beyond b within TOL(1): on for h319_ */
        {{4, 1, 1}, 1.5, 0, 0, 1},            /* c beyond b on the line */
        {{0, 1, 1}, -0.5, 0, 0, 1},           /* behind a */
        {{2, 1, 1 + 1e-9}, 0.5, 1, 0, 1},     /* off the line by more than TOL(2) */
    };
    for (const Case &c : cases) {
        int inside = -1, flag = -1;
        double t = -1;
        h318_(c.p, a, b, &inside, &t);
        EXPECT_NEAR(t, c.t, 1e-9) << c.p[0];
        EXPECT_EQ(inside, c.inside) << c.p[0];
        h319_(c.p, a, b, &flag);
        EXPECT_EQ(flag, c.on_segment) << c.p[0] << " " << c.p[2];
        h434_(a, b, c.p, &status);
        EXPECT_EQ(status, c.h434) << c.p[0] << " " << c.p[2];
    }
    /* A segment of zero length holds only its own point (no division by its length). */
    int flag = -1;
    h319_(a, a, a, &flag);
    EXPECT_EQ(flag, 1);
    h319_(p, a, a, &flag);
    EXPECT_EQ(flag, 0);

    /* h312_: parallel within TOL(1), either way round. */
    const double c[3] = {0, 5, 0}, d1[3] = {-4, 5, 0}, d2[3] = {-4, 5, 1e-3};
    h312_(a, b, c, d1, &flag);
    EXPECT_EQ(flag, 1);
    h312_(a, b, c, d2, &flag);
    EXPECT_EQ(flag, 0);
}

TEST_F(HspaceTest, ParameterFromTheDominantCoordinate)
{
    struct Case {
        double b[3], p[3];
        double t;
    } cases[] = {
        {{4, 1, 1}, {2, 100, 100}, 0.5},   /* x dominant: y and z of p are not read */
        {{1, 4, 1}, {100, 2, 100}, 0.5},   /* y dominant */
        {{1, 1, 4}, {100, 100, 3}, 0.75},  /* z dominant */
        {{2, 2, 1}, {100, 3, 100}, 1.5},   /* x = y: y wins when z is smaller */
        {{2, 2, 2}, {100, 100, 1}, 0.5},   /* all equal: z */
    };
    const double a[3] = {0, 0, 0};
    for (const Case &c : cases) {
        double t = -1;
        h616_(a, c.b, c.p, &t);
        EXPECT_EQ(t, c.t) << c.b[0] << " " << c.b[1] << " " << c.b[2];
    }
}

TEST_F(HspaceTest, NormalTowardTheSecondPoint)
{
    const double p1[3] = {0, 0, 0}, p2[3] = {1, 1, -3};
    double n[3] = {0, 0, 2};
    int status = -1;
    h1600_(p1, p2, n, &status);
    EXPECT_EQ(status, 1);
    expect_vec(n, 0, 0, -2, "negated");
    h1600_(p1, p2, n, &status);
    EXPECT_EQ(status, 1);
    expect_vec(n, 0, 0, -2, "already toward p2");
    double flat[3] = {1, -1, 0};
    h1600_(p1, p2, flat, &status);
    EXPECT_EQ(status, 0);
    expect_vec(flat, 1, -1, 0, "untouched");
}

/* ---- sides, offsets, records ------------------------------------------------------------------ */

TEST_F(HspaceTest, SidesOfAPlaneWithTheirTolerances)
{
    const double p0[3] = {0, 0, 1}, n[3] = {0, 0, 4};
    struct Case {
        double z;
        int side;
        double dist;
    } cases[] = {{3, 1, 2}, {-1, -1, 2}, {1, 0, 0}, {1 + 1e-11, 0, 0}};
    for (const Case &c : cases) {
        const double q[3] = {5, -7, c.z};
        int side = 9;
        double dist = -1;
        h638_(p0, n, q, &side, &dist);
        EXPECT_EQ(side, c.side) << c.z;
        EXPECT_NEAR(dist, c.dist, 1e-14) << c.z;
        h6381_(p0, n, q, &side, &dist);
        EXPECT_EQ(side, c.side) << c.z;
    }
    /* With a model scale of 1000 the length tolerance is 1e-7; h6381_ keeps 1e-10 on the
       unnormalised value n . (q - p0) = 4e-9. */
    acom_.MEC = 1000.0;
    sys21_();
    const double q[3] = {0, 0, 1 + 1e-9};
    int side = 9;
    double dist = -1;
    h638_(p0, n, q, &side, &dist);
    EXPECT_EQ(side, 0);
    EXPECT_EQ(dist, 0.0);
    h6381_(p0, n, q, &side, &dist);
    EXPECT_EQ(side, 1);
    EXPECT_NEAR(dist, 1e-9, 1e-15);
}

TEST_F(HspaceTest, OffsetsAndRanges)
{
    const double a[3] = {0, 0, 1}, b[3] = {2, 0, 1}, c[3] = {1, -5, 1}, d = 3;
    double a2[3], b2[3];
    h309_(a, b, c, &d, a2, b2);
    expect_vec(a2, 0, -3, 1, "h309_ a toward c");
    expect_vec(b2, 2, -3, 1, "h309_ b toward c");

    double p[3] = {1, 1, 1}, dir[3] = {0, 0, 2};
    const double range[2] = {-1, 3};
    h837_(p, dir, range);
    expect_vec(p, 1, 1, 0, "h837_ start");
    expect_vec(dir, 0, 0, 4, "h837_ spanning vector");
}

TEST_F(HspaceTest, SegmentComparisonReadsFirstCoordinatesOnly)
{
    const double s1[6] = {1, 0, 0, 1, 0, 5e-7};
    struct Case {
        double s2[6];
        double tol;
        int flag;
    } cases[] = {
        {{1, 9, 9, 1, -9, 3}, 1e-6, 1},          /* only x is compared */
        {{1 + 1e-9, 0, 0, 1, 0, 0}, 1e-6, 0},    /* first points differ in x beyond TOL(2) */
        {{1, 0, 0, 1 + 1e-9, 0, 0}, 1e-6, 0},    /* second points differ in x */
        {{1 + 5e-11, 0, 0, 1, 0, 0}, 1e-6, 1},   /* within TOL(2) */
        {{1, 0, 0, 1, 0, 0}, 1e-7, 0},           /* s1 longer than abs(tol) */
        {{1, 0, 0, 1, 0, 0}, -1e-6, 1},
    };
    for (const Case &c : cases) {
        int flag = -1;
        h850_(s1, c.s2, &c.tol, &flag);
        EXPECT_EQ(flag, c.flag) << c.s2[0] << " " << c.s2[3] << " " << c.tol;
    }
}

} // namespace
