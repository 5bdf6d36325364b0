/* Quadratic 2D arcs and their intersection. The intersection of two arcs is checked against the
   exact solutions of the polynomial systems in data/hquad_cases.txt (made by data/gen_hquad.py);
   the nearest point against brute-force sampling; the rest against values derived from the
   inputs. The work block spint_ is filled and read at its element numbers (1-based, as the
   callers count them). */
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include <kvmath/acom.h>
#include <kvmath/hquad.h>

#include "math_test_util.h"

namespace {

class HquadTest : public mt::ZarvTest {
protected:
    void SetUp() override
    {
        mt::ZarvTest::SetUp();
        for (double &v : spint_.work)
            v = 0.0;
    }
};

using Row = std::vector<double>;

/* Element e (1-based) of spint_. */
double &E(int e) { return spint_.work[e - 1]; }

/* The arc through p0 (u 0), p1 (u 1/2), p2 (u 1) in the form of spint_ (x2 y2 x1 y1 x0 y0). */
void form(const double *p0, const double *p1, const double *p2, double *c)
{
    for (int k = 0; k < 2; ++k) {
        c[k] = 2 * p0[k] - 4 * p1[k] + 2 * p2[k];
        c[2 + k] = -3 * p0[k] + 4 * p1[k] - p2[k];
        c[4 + k] = p0[k];
    }
}

/* Fills arc A (elements 11-16, 27-32) or B (17-22, 33-38) from three points. */
void set_arc(bool b, const double *p0, const double *p1, const double *p2)
{
    double c[6];
    form(p0, p1, p2, c);
    for (int i = 0; i < 6; ++i)
        E((b ? 17 : 11) + i) = c[i];
    const double *pts[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i) {
        E((b ? 33 : 27) + 2 * i) = pts[i][0];
        E((b ? 33 : 27) + 2 * i + 1) = pts[i][1];
    }
}

/* The quadratic through three points by its Lagrange weights, written out here. */
void lagrange(const double *p0, const double *p1, const double *p2, double u, double *out)
{
    const double l0 = (u - 0.5) * (u - 1) / 0.5, l1 = u * (u - 1) / -0.25, l2 = u * (u - 0.5) / 0.5;
    out[0] = l0 * p0[0] + l1 * p1[0] + l2 * p2[0];
    out[1] = l0 * p0[1] + l1 * p1[1] + l2 * p2[1];
}

double dist2(const double *a, const double *b)
{
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]);
}

/* ---- the arc ------------------------------------------------------------------------------- */

TEST_F(HquadTest, PointsWeightsAndDerivatives)
{
    const double P0[2] = {1, 2}, P1[2] = {3, -1}, P2[2] = {6, 4};
    const double t0 = 2, t2 = 6;
    for (double u : {0.0, 0.25, 0.5, 0.9, 1.0, 1.5, -0.5}) {
        const double t = t0 + u * (t2 - t0);
        double w[3], p[2], want[2];
        h0710_(&t0, &t2, &t, w);
        EXPECT_NEAR(w[0] + w[1] + w[2], 1.0, 1e-14);
        h0700_(&t0, P0, P1, &t2, P2, &t, p);
        lagrange(P0, P1, P2, u, want);
        EXPECT_NEAR(p[0], want[0], 1e-12) << u;
        EXPECT_NEAR(p[1], want[1], 1e-12) << u;
        /* The derivative with respect to u against a central difference of the Lagrange form. */
        double d[2], lo[2], hi[2];
        h0701_(&t0, P0, P1, &t2, P2, &t, d);
        lagrange(P0, P1, P2, u - 1e-6, lo);
        lagrange(P0, P1, P2, u + 1e-6, hi);
        EXPECT_NEAR(d[0], (hi[0] - lo[0]) / 2e-6, 1e-6) << u;
        EXPECT_NEAR(d[1], (hi[1] - lo[1]) / 2e-6, 1e-6) << u;
        h0711_(&t0, &t2, &t, w);
        EXPECT_NEAR(w[0] + w[1] + w[2], 0.0, 1e-14);
    }
    /* At t0, the middle parameter and t2 the arc gives its three points exactly. */
    const double ts[3] = {t0, (t0 + t2) / 2, t2};
    const double *want[3] = {P0, P1, P2};
    for (int i = 0; i < 3; ++i) {
        double p[2];
        h0700_(&t0, P0, P1, &t2, P2, &ts[i], p);
        EXPECT_EQ(p[0], want[i][0]);
        EXPECT_EQ(p[1], want[i][1]);
    }
    const double s = 0.25, q[2] = {5, -3};
    double out[2];
    h0721_(P0, q, &s, out);
    EXPECT_DOUBLE_EQ(out[0], 2.0);
    EXPECT_DOUBLE_EQ(out[1], 0.75);
}

TEST_F(HquadTest, LineCrossingsAndTheMiddlePoint)
{
    /* p + s d = q + r e at (3, 3): s = 3 along (1, 1), r = 1 along (0, 2) from (3, 1). */
    const double p[2] = {0, 0}, d[2] = {1, 1}, q[2] = {3, 1}, e[2] = {0, 2};
    double x[2] = {99, 99};
    int status = 0;
    h0722_(p, d, q, e, &status, x);
    EXPECT_EQ(status, 2);
    EXPECT_DOUBLE_EQ(x[0], 3.0);
    EXPECT_DOUBLE_EQ(x[1], 3.0);
    const double parallel[2] = {-2, -2};
    x[0] = x[1] = 99;
    h0722_(p, d, q, parallel, &status, x);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(x[0], 99.0);

    /* A quadratic arc's middle point (u = 1/2) from its ends and the end tangents. */
    const double P0[2] = {-1, 1}, P1[2] = {0.5, -0.25}, P2[2] = {2, 3};
    const double t0 = 0, t2 = 1, u0 = 0, u2 = 1;
    double d0[2], d2[2], m[2];
    h0701_(&t0, P0, P1, &t2, P2, &u0, d0);
    h0701_(&t0, P0, P1, &t2, P2, &u2, d2);
    h07600_(P0, d0, P2, d2, m);
    EXPECT_NEAR(m[0], P1[0], 1e-14);
    EXPECT_NEAR(m[1], P1[1], 1e-14);
    /* Parallel tangents: the chord's midpoint. */
    const double a[2] = {0, 0}, b[2] = {4, 2}, up[2] = {0, 1}, down[2] = {0, -3};
    h07600_(a, up, b, down, m);
    EXPECT_EQ(m[0], 2.0);
    EXPECT_EQ(m[1], 1.0);

    /* The 3D length of a parameter-plane step: (u - 1) Su + (v - 2) Sv. */
    const double frame[8] = {1, 2, 1, 2, 2, 0, 3, 4};
    const double uv[2] = {3, 1};
    double length = 0;
    h07601_(frame, uv, &length);
    const double x3[3] = {2 * 1 - 0, 2 * 2 - 3, 2 * 2 - 4};
    EXPECT_DOUBLE_EQ(length, std::sqrt(x3[0] * x3[0] + x3[1] * x3[1] + x3[2] * x3[2]));
}

/* ---- nearest point ------------------------------------------------------------------------- */

TEST_F(HquadTest, StationaryCubicIsHalfTheDistanceDerivative)
{
    mt::Random rnd(7);
    for (int i = 0; i < 20; ++i) {
        double P0[2], P1[2], P2[2], q[2], c[4];
        rnd.vec(P0, 2, -3, 3);
        rnd.vec(P1, 2, -3, 3);
        rnd.vec(P2, 2, -3, 3);
        rnd.vec(q, 2, -3, 3);
        h0741_(P0, P1, P2, q, c);
        for (double u : {-0.3, 0.2, 0.7, 1.4}) {
            double lo[2], hi[2];
            lagrange(P0, P1, P2, u - 1e-5, lo);
            lagrange(P0, P1, P2, u + 1e-5, hi);
            const double half_derivative = (dist2(hi, q) - dist2(lo, q)) / 2e-5 / 2;
            const double cubic = c[0] + u * (c[1] + u * (c[2] + u * c[3]));
            EXPECT_NEAR(cubic, half_derivative, 1e-5 * (1 + std::fabs(cubic)));
        }
    }
}

TEST_F(HquadTest, NearestPointAgainstSampling)
{
    mt::Random rnd(11);
    const double t0 = 1, t2 = 3;
    for (int i = 0; i < 300; ++i) {
        double P0[2], P1[2], P2[2], q[2];
        rnd.vec(P0, 2, -3, 3);
        rnd.vec(P1, 2, -3, 3);
        rnd.vec(P2, 2, -3, 3);
        rnd.vec(q, 2, -4, 4);
        /* The nearest of 4001 samples, refined by a golden-section search about it. */
        double best_u = 0, best = 1e300;
        for (int k = 0; k <= 4000; ++k) {
            double p[2];
            lagrange(P0, P1, P2, k / 4000.0, p);
            if (dist2(p, q) < best)
                best = dist2(p, q), best_u = k / 4000.0;
        }
        double lo = std::max(0.0, best_u - 1.0 / 4000), hi = std::min(1.0, best_u + 1.0 / 4000);
        for (int k = 0; k < 60; ++k) {
            const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
            double a[2], b[2];
            lagrange(P0, P1, P2, m1, a);
            lagrange(P0, P1, P2, m2, b);
            (dist2(a, q) < dist2(b, q) ? hi : lo) = dist2(a, q) < dist2(b, q) ? m2 : m1;
        }
        double ref[2];
        lagrange(P0, P1, P2, (lo + hi) / 2, ref);
        double t = 99, point[2];
        h0740_(&t0, P0, P1, &t2, P2, q, &t, point);
        EXPECT_NEAR(std::sqrt(dist2(point, q)), std::sqrt(dist2(ref, q)), 1e-9) << i;
        /* The point is the arc's point at t. */
        double at[2];
        h0700_(&t0, P0, P1, &t2, P2, &t, at);
        EXPECT_NEAR(at[0], point[0], 1e-9) << i;
        EXPECT_NEAR(at[1], point[1], 1e-9) << i;
        EXPECT_GE(t, t0);
        EXPECT_LE(t, t2);
    }
}

TEST_F(HquadTest, NearestPointEndsAndStationaryPoints)
{
    const double t0 = 0, t2 = 2;
    /* The only stationary point in [0, 1] is the farthest point: the ends (both at sqrt 2) win,
       P2 on the tie. */
    const double P0[2] = {-1, 1}, P1[2] = {0, 0}, P2[2] = {1, 1}, q[2] = {0, 2};
    double t = 99, point[2];
    h0740_(&t0, P0, P1, &t2, P2, q, &t, point);
    EXPECT_EQ(t, t2);
    EXPECT_EQ(point[0], 1.0);
    EXPECT_EQ(point[1], 1.0);
    /* h0750_ takes the nearest of all stationary points: x = +-sqrt(1.5) on y = x^2, beyond the
       arc (u = (1 + x)/2), at distance sqrt(1.75). */
    h0750_(&t0, P0, P1, &t2, P2, q, &t, point);
    EXPECT_NEAR(std::fabs(point[0]), std::sqrt(1.5), 1e-12);
    EXPECT_NEAR(point[1], 1.5, 1e-12);
    EXPECT_NEAR(t, 2 * (1 + point[0]) / 2, 1e-12);
    /* Nearer P0 than P2: P0 with t0. */
    const double q0[2] = {-1.5, 2};
    h0740_(&t0, P0, P1, &t2, P2, q0, &t, point);
    EXPECT_EQ(t, t0);
    EXPECT_EQ(point[0], -1.0);

    /* A straight arc and q beyond its end: the end and t2; h0750_ takes the foot on the line
       beyond it (u = 1.5). */
    const double A[2] = {0, 0}, M[2] = {1, 0}, B[2] = {2, 0}, far[2] = {3, 1};
    h0740_(&t0, A, M, &t2, B, far, &t, point);
    EXPECT_EQ(t, t2);
    EXPECT_EQ(point[0], 2.0);
    h0750_(&t0, A, M, &t2, B, far, &t, point);
    EXPECT_NEAR(t, 3.0, 1e-12);
    EXPECT_NEAR(point[0], 3.0, 1e-12);
    /* A stationary point inside wins over the ends. */
    const double inner[2] = {0.5, 1};
    h0740_(&t0, A, M, &t2, B, inner, &t, point);
    EXPECT_NEAR(t, 0.5, 1e-12);
    EXPECT_NEAR(point[0], 0.5, 1e-12);
}

/* ---- boxes and quadrilaterals -------------------------------------------------------------- */

TEST_F(HquadTest, Boxes)
{
    double box[4] = {0, 0, 1, 1};
    const double p[2] = {-2, 3};
    h070_(p, box);
    EXPECT_EQ(box[0], -2.0);
    EXPECT_EQ(box[1], 0.0);
    EXPECT_EQ(box[2], 1.0);
    EXPECT_EQ(box[3], 3.0);
    double box3[6] = {0, 1, 0, 1, 0, 1};
    const double p3[3] = {2, -1, 0.5};
    h071_(p3, box3);
    const double want3[6] = {0, 2, -1, 1, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box3[i], want3[i]) << i;

    const double quad[8] = {1, 5, -2, 0, 3, 1, 0, -4};
    double qb[4];
    h0736_(quad, qb);
    EXPECT_EQ(qb[0], -2.0);
    EXPECT_EQ(qb[1], 3.0);
    EXPECT_EQ(qb[2], -4.0);
    EXPECT_EQ(qb[3], 5.0);
    const double other[4] = {-1, 7, 2, 3};
    h07362_(qb, other, qb);
    EXPECT_EQ(qb[0], -2.0);
    EXPECT_EQ(qb[1], 7.0);
    EXPECT_EQ(qb[2], -4.0);
    EXPECT_EQ(qb[3], 5.0);

    const double a = 2, b = -1, c = 3, at[2] = {4, 5};
    double v = 0;
    h0747_(&a, &b, &c, at, &v);
    EXPECT_EQ(v, 6.0);
}

/* True when p lies inside or on the convex quadrilateral (corners in order). */
bool inside_convex(const double *quad, const double *p)
{
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const double *a = quad + 2 * i, *b = quad + 2 * ((i + 1) % 4);
        const double cr = (b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]);
        if (std::fabs(cr) < 1e-12)
            continue;
        const int s = cr > 0 ? 1 : -1;
        if (sign && s != sign)
            return false;
        sign = s;
    }
    return true;
}

TEST_F(HquadTest, TrapezoidsHoldTheirArcs)
{
    mt::Random rnd(5);
    for (int i = 0; i < 50; ++i) {
        double P0[2], P1[2], P2[2];
        rnd.vec(P0, 2, -3, 3);
        rnd.vec(P1, 2, -3, 3);
        rnd.vec(P2, 2, -3, 3);
        set_arc(i % 2 == 1, P0, P1, P2);
        const int which = i % 2 == 1 ? 2 : 1;
        double quad[8];
        h0739_(&which, quad);
        EXPECT_EQ(quad[0], P0[0]);
        EXPECT_EQ(quad[3], P2[1]);
        for (int k = 0; k <= 50; ++k) {
            double p[2];
            lagrange(P0, P1, P2, k / 50.0, p);
            EXPECT_TRUE(inside_convex(quad, p)) << i << " u " << k / 50.0;
        }
    }
}

TEST_F(HquadTest, SeparationAndOverlapOfQuadrilaterals)
{
    const double unit[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    struct Case {
        double r[8];
        int separated, overlap;
        const char *what;
    } cases[] = {
        {{2, 0.2, 3, 0.2, 3, 0.8, 2, 0.8}, 0, 0, "beside it"},
        /* A corner of R on the line of an edge answers 1 at once, although apart. */
        {{2, 0, 3, 0, 3, 1, 2, 1}, 1, 0, "beside it on the lines of two edges"},
        {{0.5, 0.5, 2, 0.5, 2, 2, 0.5, 2}, 1, 1, "overlapping"},
        {{1, 0.2, 2, 0.2, 2, 0.8, 1, 0.8}, 1, 1, "touching an edge"},
        {{0.2, 0.2, 0.8, 0.2, 0.8, 0.8, 0.2, 0.8}, 1, 1, "inside"},
        /* Separated along the diagonal: no edge of the unit square separates, nor its box. */
        {{1.2, 0.8, 2, 1.6, 1.6, 2, 0.8, 1.2}, 1, 1, "separated by a diagonal"},
        {{0.2, 3, 0.8, 3, 0.8, 4, 0.2, 4}, 0, 0, "above it"},
    };
    for (const Case &c : cases) {
        int result = -1, overlap = -1;
        h0731_(unit, c.r, &result);
        EXPECT_EQ(result, c.separated) << c.what;
        h07315_(unit, c.r, &overlap);
        EXPECT_EQ(overlap, c.overlap) << c.what;
    }
    /* Only Q's edges are tried: the diamond's edge separates the square's corner, not the
       square's edges. */
    const double diamond[8] = {2, 0.5, 3, 1.5, 2, 2.5, 1, 1.5};
    const double corner[8] = {0, 0, 1.2, 0, 1.2, 1.2, 0, 1.2};
    int r1 = -1, r2 = -1;
    h0731_(corner, diamond, &r1);
    h0731_(diamond, corner, &r2);
    EXPECT_EQ(r1, 1);
    EXPECT_EQ(r2, 0);
}

/* ---- orientation codes --------------------------------------------------------------------- */

TEST_F(HquadTest, OrientationCodes)
{
    const double e[2] = {1, 0}, n[2] = {0, 1}, w[2] = {-1, 0}, s[2] = {0, -1},
                 ne[2] = {M_SQRT1_2, M_SQRT1_2};
    struct Case {
        const double *a, *b, *c;
        int code;
    } cases[] = {
        {e, n, w, 3},  /* +, +, + (c x a = 0 counts as positive) */
        {e, n, s, 3},  /* +, +, + */
        {e, ne, n, 3}, /* +, +, - ... */
        {n, e, s, 4},  /* -, -, ... */
        {e, s, ne, 1}, /* -, +, ... */
        {e, n, ne, 2}, /* +, -, ... */
    };
    for (const Case &c : cases) {
        /* The reference code from the three signs as defined. */
        auto sg = [](const double *a, const double *b) { return a[0] * b[1] - a[1] * b[0] < 0 ? -1 : 1; };
        const int s1 = sg(c.a, c.b), s2 = sg(c.b, c.c), s3 = sg(c.c, c.a);
        const int want = s1 == s2 ? (s3 == s1 ? 3 : 2) : (s3 == s2 ? 1 : 4);
        int code = 0;
        h081_(c.a, c.b, c.c, &code);
        EXPECT_EQ(code, want);
    }
    int code = 0;
    h083_(e, e, &code);
    EXPECT_EQ(code, 2);
    h083_(e, w, &code);
    EXPECT_EQ(code, 3);
    h083_(e, ne, &code);
    EXPECT_EQ(code, 1);

    const double p[2] = {0, 0}, q[2] = {2, 0}, zero[2] = {0, 0};
    struct Chord {
        const double *q, *d1, *d2;
        int code;
    } chords[] = {
        {p, e, e, 6}, {q, zero, e, 7}, {q, e, zero, 8}, /* zero vectors */
        {q, e, e, 2}, {q, e, w, 3},    {q, e, n, 5},    /* e along d1 */
        {q, w, n, 3},                                   /* e opposite d1 */
        {q, n, n, 5}, {q, n, s, 3},                     /* d1 against d2 */
        {q, n, e, 5}, {q, n, w, 3},                     /* d2 against e */
    };
    for (const Chord &c : chords) {
        h082_(p, c.d1, c.q, c.d2, &code);
        EXPECT_EQ(code, c.code);
    }
    /* General directions: h081_(e, u1, u2) mapped 2 -> 4, 3 -> 3, 4 -> 1, 1 -> 5. */
    const double d1[2] = {1, 1}, d2a[2] = {-1, 1}, d2b[2] = {1, -1}, d2c[2] = {-1, -3}, d2d[2] = {2, 1};
    const double *d2s[4] = {d2a, d2b, d2c, d2d};
    for (const double *d2 : d2s) {
        double u1[2] = {M_SQRT1_2, M_SQRT1_2}, u2[2];
        const double l = std::hypot(d2[0], d2[1]);
        u2[0] = d2[0] / l, u2[1] = d2[1] / l;
        int o = 0;
        h081_(e, u1, u2, &o);
        const int want = o == 2 ? 4 : o == 3 ? 3 : o == 4 ? 1 : 5;
        h082_(p, d1, q, d2, &code);
        EXPECT_EQ(code, want) << d2[0] << ' ' << d2[1];
    }
}

/* ---- periodic shifting --------------------------------------------------------------------- */

TEST_F(HquadTest, PeriodCounts)
{
    const int on = 1, off = 0;
    const double period = 2.0, zero = 0.0, tiny = 1e-300;
    const double box[4] = {0, 5, 1, 1.5}; /* 2.5 periods wide in u */
    int nu = 0, nv = 0;
    h07363_(&on, &on, &period, &period, box, &nu, &nv);
    EXPECT_EQ(nu, 3);
    EXPECT_EQ(nv, 1);
    h07363_(&off, &on, &period, &period, box, &nu, &nv);
    EXPECT_EQ(nu, 1);
    /* A zero period counts one; a huge width saturates. */
    h07363_(&on, &on, &zero, &zero, box, &nu, &nv);
    EXPECT_EQ(nu, 1);
    EXPECT_EQ(nv, 1);
    const double huge[4] = {-1e300, 1e300, 0, 1};
    const double one_period = 1.0;
    h07363_(&on, &off, &one_period, &tiny, huge, &nu, &nv);
    EXPECT_EQ(nu, INT_MAX);
}

TEST_F(HquadTest, ShiftingArcsByPeriods)
{
    const double a0[2] = {0, 0}, a1[2] = {1, 1}, a2[2] = {2, 0};
    const double b0[2] = {5, 5}, b1[2] = {6, 7}, b2[2] = {7, 5};
    set_arc(false, a0, a1, a2);
    set_arc(true, b0, b1, b2);
    double quad[8] = {0, 0, 2, 0, 1.5, 1, 0.5, 1};
    const int nu = 2, nv = -1;
    const double pu = 10, pv = 3;
    h07313_(&nu, &nv, &pu, &pv, quad);
    /* Arc A's constant terms (15, 16) and points (27-32) move by (20, -3); B stays. */
    EXPECT_EQ(E(15), 20.0);
    EXPECT_EQ(E(16), -3.0);
    EXPECT_EQ(E(27), 20.0);
    EXPECT_EQ(E(30), -2.0);
    EXPECT_EQ(E(31), 22.0);
    EXPECT_EQ(E(11), 0.0); /* the x^2 coefficient is unchanged */
    EXPECT_EQ(E(21), 5.0);
    EXPECT_EQ(E(33), 5.0);
    EXPECT_EQ(quad[0], 20.0);
    EXPECT_EQ(quad[7], -2.0);
    h07314_(&nu, &nv, &pu, &pv, quad);
    EXPECT_EQ(E(21), 25.0);
    EXPECT_EQ(E(22), 2.0);
    EXPECT_EQ(E(37), 27.0);
    EXPECT_EQ(E(38), 2.0);
}

TEST_F(HquadTest, PeriodicAlignment)
{
    const int on = 1, off = 0;
    const double pu = 4, pv = 3;
    /* A at u in [9, 10.5], v in [-2, -1.5]; B at u in [-6, -5], v in [7, 8]. */
    const double a0[2] = {9, -2}, a1[2] = {9.75, -1.5}, a2[2] = {10.5, -2};
    const double b0[2] = {-6, 7}, b1[2] = {-5.5, 8}, b2[2] = {-5, 7};
    set_arc(false, a0, a1, a2);
    set_arc(true, b0, b1, b2);
    double qa[8] = {9, -2, 10.5, -2, 10, -1.5, 9.5, -1.5};
    double qb[8] = {-6, 7, -5, 7, -5.25, 8, -5.75, 8};
    h07312_(&on, &on, &pu, &pv, qa, qb);
    /* Minima into [0, period): A by (-8, 3), B by (8, -6). */
    EXPECT_EQ(E(27), 1.0);
    EXPECT_EQ(E(28), 1.0);
    EXPECT_EQ(qa[0], 1.0);
    EXPECT_EQ(E(33), 2.0);
    EXPECT_EQ(E(34), 1.0);
    EXPECT_EQ(qb[5], 2.0);
    /* A minimum that lands on the period goes one period lower: B's u minimum 2 -> with
       period 2, 0 (not 2). */
    const double two = 2;
    h07312_(&on, &off, &two, &pv, qa, qb);
    EXPECT_EQ(E(33), 0.0);
    EXPECT_EQ(E(27), 1.0);

    /* In v alone into [start, start + period). */
    const double start = 10;
    h07366_(&on, &pv, &start, qa, qb);
    EXPECT_EQ(E(28), 10.0);
    EXPECT_EQ(E(34), 10.0);
    EXPECT_EQ(E(33), 0.0);
    h07366_(&off, &pv, &start, qa, qb);
    EXPECT_EQ(E(28), 10.0);
}

TEST_F(HquadTest, WidthAlignment)
{
    const int on = 1, off = 0;
    const double pu = 10, pv = 10;
    /* A wide in u ([0, 6]), B narrow and beyond A's maximum ([7, 8]): B moves back one period;
       in v, B ([0, 5]) is wider than A ([1, 2]) and A's maximum is not beyond B's: A stays. */
    const double a0[2] = {0, 1}, a1[2] = {3, 2}, a2[2] = {6, 1};
    const double b0[2] = {7, 0}, b1[2] = {7.5, 5}, b2[2] = {8, 0};
    set_arc(false, a0, a1, a2);
    set_arc(true, b0, b1, b2);
    double qa[8] = {0, 1, 6, 1, 4.5, 2, 1.5, 2};
    double qb[8] = {7, 0, 8, 0, 7.75, 5, 7.25, 5};
    int su = -1, sv = -1;
    h07318_(&on, &on, &pu, &pv, qa, qb, &su, &sv);
    EXPECT_EQ(su, 2);
    EXPECT_EQ(sv, 1);
    EXPECT_EQ(E(33), -3.0);
    EXPECT_EQ(qb[0], -3.0);
    EXPECT_EQ(E(28), 1.0);
    /* A direction without the flag: side 0, nothing moves. */
    h07318_(&off, &off, &pu, &pv, qa, qb, &su, &sv);
    EXPECT_EQ(su, 0);
    EXPECT_EQ(sv, 0);
    EXPECT_EQ(E(33), -3.0);
}

/* ---- intersection of two arcs -------------------------------------------------------------- */

TEST_F(HquadTest, IntersectionAgainstExactSolutions)
{
    for (const Row &r : mt::table_rows("hquad_cases.txt", "arcs")) {
        ASSERT_GE(r.size(), 25u);
        const std::string what = mt::describe(r, 12);
        for (double &v : spint_.work)
            v = 0.0;
        for (int i = 0; i < 6; ++i) {
            E(27 + i) = r[i];
            E(33 + i) = r[6 + i];
            E(11 + i) = r[12 + i];
            E(17 + i) = r[18 + i];
        }
        const int want = int(r[24]);
        ASSERT_EQ(r.size(), 25u + 2u * size_t(std::max(want, 0)));
        int n = -9;
        double pairs[8];
        for (double &v : pairs)
            v = 99;
        h0738_(&n, pairs);
        EXPECT_EQ(n, want) << what;
        if (n != want || n <= 0)
            continue;
        /* Every exact solution is found once (the library's order is its own). */
        std::vector<bool> used(size_t(n), false);
        for (int k = 0; k < want; ++k) {
            const double s = r[25 + 2 * k], t = r[26 + 2 * k];
            int hit = -1;
            for (int j = 0; j < n; ++j)
                if (!used[size_t(j)] && std::fabs(pairs[2 * j] - s) < 1e-8 &&
                    std::fabs(pairs[2 * j + 1] - t) < 1e-8)
                    hit = j;
            EXPECT_GE(hit, 0) << what << " pair " << s << ' ' << t;
            if (hit >= 0)
                used[size_t(hit)] = true;
        }
        /* The equations of elements 1-10 are scaled to unit norm. */
        for (int which = 0; which < 2; ++which) {
            double norm = 0;
            for (int i = 0; i < 5; ++i)
                norm += E(1 + 2 * i + which) * E(1 + 2 * i + which);
            EXPECT_NEAR(norm, 1.0, 1e-12) << what;
        }
    }
}

TEST_F(HquadTest, ParabolaAndLineInOrder)
{
    /* A: x(s) = 2s - 1, y(s) = 4s^2 - 4s + 1; B straight at y = 0.25. */
    const double a0[2] = {-1, 1}, a1[2] = {0, 0}, a2[2] = {1, 1};
    const double b0[2] = {-1, 0.25}, b1[2] = {0, 0.25}, b2[2] = {1, 0.25};
    set_arc(false, a0, a1, a2);
    set_arc(true, b0, b1, b2);
    EXPECT_EQ(E(11), 0.0);
    EXPECT_EQ(E(12), 4.0);
    EXPECT_EQ(E(13), 2.0);
    EXPECT_EQ(E(14), -4.0);
    int n = 0;
    double pairs[8];
    h0738_(&n, pairs);
    ASSERT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(pairs[0], 0.75);
    EXPECT_DOUBLE_EQ(pairs[1], 0.75);
    EXPECT_DOUBLE_EQ(pairs[2], 0.25);
    EXPECT_DOUBLE_EQ(pairs[3], 0.25);
    /* A point before the straight arc's start gets a negative parameter: the line y = 1 meets
       the parabola at x = +-1, which lies 0.5 before the start of the arc from (-0.5, 1) to
       (0.5, 1) on one side and 0.5 beyond its end on the other. */
    const double c0[2] = {-0.5, 1}, c1[2] = {0, 1}, c2[2] = {0.5, 1};
    set_arc(true, c0, c1, c2);
    h0738_(&n, pairs);
    ASSERT_EQ(n, 2);
    for (int k = 0; k < 2; ++k) {
        const double s = pairs[2 * k], t = pairs[2 * k + 1];
        EXPECT_NEAR(t, s > 0.5 ? 1.5 : -0.5, 1e-12);
    }
}

TEST_F(HquadTest, PencilMembersWithoutUsableLines)
{
    /* The equations written directly into elements 1-10 (x at odd, y at even elements). */
    auto equations = [](const double x[5], const double y[5]) {
        for (int i = 0; i < 5; ++i)
            E(1 + 2 * i) = x[i], E(2 + 2 * i) = y[i];
    };
    /* No t^2 term in either equation: B = 0 for every member. */
    const double x1[5] = {1, 0, 0, 1, -1}, y1[5] = {0, 0, 1, 1, 0};
    equations(x1, y1);
    const int one = 1;
    const double lambda[3] = {0.5, 0, 0};
    int status = 9;
    double lines[6];
    h0735_(&one, lambda, &status, lines);
    EXPECT_EQ(status, -1);
    /* A member with D^2/B^2 = 4 (A + C + E)/B: r = 0. */
    const double x2[5] = {1, 1, 0, 0, -1}, y2[5] = {0, 0, 0, 0, 0};
    equations(x2, y2);
    const double zero_lambda[3] = {0, 0, 0};
    h0735_(&one, zero_lambda, &status, lines);
    EXPECT_EQ(status, -1);
    /* A negative discriminant everywhere: no lines, status 0. */
    const double x3[5] = {1, 1, 0, 0, 1}, y3[5] = {0, 0, 0, 0, 0};
    equations(x3, y3);
    h0735_(&one, zero_lambda, &status, lines);
    EXPECT_EQ(status, 0);
    /* A usable member: t^2 - s^2 + 4s - 4t = (t - s)(t + s - 4), the lines t = s and
       t = 4 - s. */
    const double x4[5] = {-1, 1, 4, -4, 0}, y4[5] = {0, 0, 0, 0, 0};
    equations(x4, y4);
    h0735_(&one, zero_lambda, &status, lines);
    ASSERT_EQ(status, 1);
    for (int k = 0; k < 2; ++k) {
        const double *l = lines + 3 * k;
        EXPECT_EQ(l[1], 1.0);
        for (double s : {-1.0, 0.5, 3.0}) {
            const double t = -(l[0] * s + l[2]);
            EXPECT_NEAR(t * t - s * s + 4 * s - 4 * t, 0.0, 1e-12) << k << ' ' << s;
        }
    }

    /* Two parabolas with parallel axes along (1, 1), one the other moved by (1, 0): they meet
       once, at (s, t) = (9/8, 7/8), but the only real member of the pencil (a double root)
       cancels the t^2 terms (B = 0). It is passed over and the configuration is unsolvable:
       n = -1, never pairs divided by zero. */
    const double a0[2] = {0, 2}, a1[2] = {0.5, 0.5}, a2[2] = {2, 0};
    const double b0[2] = {1, 2}, b1[2] = {1.5, 0.5}, b2[2] = {3, 0};
    set_arc(false, a0, a1, a2);
    set_arc(true, b0, b1, b2);
    int n = 9;
    double pairs[8];
    h0738_(&n, pairs);
    EXPECT_EQ(n, -1);
}

} // namespace
