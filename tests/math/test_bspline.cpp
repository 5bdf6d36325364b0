/* B-spline basis values, knot merging, spans, segment evaluation, interpolation and the B-curve
   operations. Basis values are checked against exact rational tables (data/gen_bspline.py);
   segments against the Bernstein form written out here; whole curves against Eigen's splines;
   and every operation that rewrites a curve (knot insertion, degree elevation, splits,
   sub-ranges, halving, clamping) by evaluating the curve before and after at many
   parameters. */
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <kvmath/ecurve.h>
#include <kvmath/hcubic.h>
#include <kvmath/hspline.h>
#include <kvmath/knotseq.h>
#include <kvmath/mbasis.h>
#include <kvmath/merror.h>
#include <kvmath/solve.h>
#include <torvo/sm.h>
#include <torvo/vstack.h>

#include "eigen_reference.h"
#include "math_test_util.h"
#include "spline_reference.h"

namespace {

class BsplineTest : public mt::ZarvTest {};

using Vec = std::vector<double>;

/* ---- independent references ------------------------------------------------------------------ */

double binomial(int n, int k)
{
    double r = 1;
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

/* The r-th derivative (r = 0: the point) of the Bezier segment of degree k on [a, b] at t, from
   the Bernstein form: k!/(k - r)! / (b - a)^r sum of the r-th forward differences of the poles
   times the Bernstein polynomials of degree k - r. */
Eigen::Vector4d bernstein(int k, const double *poles, double a, double b, double t, int r = 0)
{
    const double u = (t - a) / (b - a);
    std::vector<Eigen::Vector4d> diff(k + 1);
    for (int i = 0; i <= k; ++i)
        diff[i] = Eigen::Vector4d(poles + 4 * i);
    double factor = 1;
    for (int j = 1; j <= r; ++j) {
        for (int i = 0; i <= k - j; ++i)
            diff[i] = diff[i + 1] - diff[i];
        factor *= double(k - j + 1) / (b - a);
    }
    Eigen::Vector4d sum = Eigen::Vector4d::Zero();
    const int q = k - r;
    for (int i = 0; i <= q; ++i)
        sum += binomial(q, i) * std::pow(u, i) * std::pow(1 - u, q - i) * diff[i];
    return factor * sum;
}

/* A B-spline curve of order k with 4-double poles, evaluated by Eigen. */
struct Curve {
    int k = 0;
    Vec knots, poles;
    int n() const { return int(poles.size() / 4); }
    mt::Spline4 spline() const { return mt::eigen_spline(knots, poles); }
    Eigen::Vector4d at(double t) const { return spline()(t).matrix(); }
    Eigen::Vector4d derivative(double t, int r) const
    {
        return spline().derivatives(t, r).col(r).matrix();
    }
    double start() const { return knots[k - 1]; }
    double end() const { return knots[n()]; }
};

Vec random_poles(mt::Random &rnd, int count, bool weights = false)
{
    Vec p(4 * count);
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c)
            p[4 * i + c] = rnd.uniform(-2, 2);
        p[4 * i + 3] = weights ? rnd.uniform(0.5, 2) : 1.0;
    }
    return p;
}

/* A clamped normalised curve of order k with the given interior knots. */
Curve clamped_curve(mt::Random &rnd, int k, const Vec &interior)
{
    Curve c;
    c.k = k;
    c.knots.assign(k, 0.0);
    c.knots.insert(c.knots.end(), interior.begin(), interior.end());
    c.knots.insert(c.knots.end(), k, 1.0);
    c.poles = random_poles(rnd, int(interior.size()) + k, true);
    return c;
}

/* Interpolated curves meet their data within this: a parameter at the last knot is moved 5e-13
   inside before its span is found, which shifts the fit by about that times the slope. */
constexpr double kFit = 1e-9;

void expect_point(const double *got, const Eigen::Vector4d &want, double tol, const std::string &what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want(c), tol * (1 + std::fabs(want(c)))) << what << " [" << c << "]";
}

/* The largest difference between two curves over their common range, sampled. */
double curve_difference(const Curve &a, const Curve &b, double lo, double hi, int samples = 97)
{
    double worst = 0;
    for (int i = 0; i <= samples; ++i) {
        const double t = lo + (hi - lo) * i / samples;
        worst = std::max(worst, (a.at(t) - b.at(t)).cwiseAbs().maxCoeff());
    }
    return worst;
}

/* ---- basis values ---------------------------------------------------------------------------- */

TEST_F(BsplineTest, BasisValuesAgreeWithExactTable)
{
    for (const auto &row : mt::table_rows("bspline_basis.txt", "mbasis")) {
        const int p = int(row[0]), n = int(row[1]), m = n + 2 * p;
        const double *knots = &row[2];
        const double t = row[3 + m];
        const int want_first = int(row[4 + m]);
        std::vector<double> values(p + 1, -7.0);
        int first = -1;
        merrorflush();
        mbasiseval(p, n, knots, t, &first, values.data());
        EXPECT_EQ(merrorlevel(), 0);
        EXPECT_EQ(first, want_first) << mt::describe(row, 3 + m + 1);
        double sum = 0;
        for (int i = 0; i <= p; ++i) {
            EXPECT_NEAR(values[i], row[5 + m + i], 1e-14) << "t = " << t << " p = " << p << " [" << i << "]";
            sum += values[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-14);
    }
}

TEST_F(BsplineTest, BasisValuesOutsideTheKnots)
{
    const double knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    double values[4] = {-7, -7, -7, -7};
    int first = -5;
    for (double t : {-1e-9, 1 + 1e-9, 2.0, -1e300}) {
        merrorflush();
        mbasiseval(3, 1, knots, t, &first, values);
        EXPECT_EQ(merrornum(), 2900) << t;
        EXPECT_EQ(merrorlevel(), 4);
        EXPECT_EQ(first, -5);
        EXPECT_EQ(values[0], -7.0);
    }
    /* Within the absolute tolerance at either end: accepted, the end span used. */
    for (double t : {1 + 1e-12, -1e-12}) {
        merrorflush();
        mbasiseval(3, 1, knots, t, &first, values);
        EXPECT_EQ(merrorlevel(), 0);
        EXPECT_EQ(first, 0);
        EXPECT_NEAR(values[t > 0 ? 3 : 0], 1.0, 1e-10);
    }
    /* The relative tolerance: 5e-10 beyond a last knot of 1e6 is within 1e-15 of it. */
    const double wide[8] = {0, 0, 0, 0, 1e6, 1e6, 1e6, 1e6};
    merrorflush();
    mbasiseval(3, 1, wide, 1e6 + 5e-10, &first, values);
    EXPECT_EQ(merrorlevel(), 0);
    mbasiseval(3, 1, wide, 1e6 + 5e-9, &first, values);
    EXPECT_EQ(merrornum(), 2900);
    if (!checking()) {
        merrorflush();
        mbasiseval(3, 1, knots, NAN, &first, values);
        EXPECT_EQ(merrornum(), 2900);
    }
}

TEST_F(BsplineTest, SingleBasisFunctionsAgreeWithExactTable)
{
    for (const auto &row : mt::table_rows("bspline_basis.txt", "single")) {
        const int N = int(row[0]);
        const double *knots = &row[1];
        const int j = int(row[1 + N]), k = int(row[2 + N]);
        const double t = row[3 + N];
        const int r = int(row[4 + N]);
        std::vector<double> values(r + 1, -7.0);
        ASSERT_EQ(h0916(N, knots, j, k, t, r, values.data()), 0);
        for (int d = 0; d <= r; ++d)
            EXPECT_NEAR(values[d], row[5 + N + d], 1e-11 * (1 + std::fabs(row[5 + N + d])))
                << "N(" << j << ", " << k << ") at " << t << ", derivative " << d;
    }
    /* The order is checked against the work area (status -1, at any checking level), and so are
       the knots the function needs. */
    std::vector<double> knots(60);
    for (int i = 0; i < 60; ++i)
        knots[i] = i;
    double values[3] = {-7, -7, -7};
    EXPECT_EQ(h0916(60, knots.data(), 0, 26, 10.5, 2, values), -1);
    EXPECT_EQ(h0916(60, knots.data(), 0, 0, 10.5, 2, values), -1);
    EXPECT_EQ(h0916(60, knots.data(), 40, 25, 50.5, 0, values), -1);
    EXPECT_EQ(values[0], -7.0);
    EXPECT_EQ(h0916(60, knots.data(), 0, 25, 12.5, 0, values), 0);
}

TEST_F(BsplineTest, MergedKnotVectors)
{
    struct Case {
        Vec k1;
        int p1;
        Vec k2;
        int p2, p;
        Vec want;
    };
    const Case cases[] = {
        /* Identical clamped cubics: the same vector. */
        {{0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 3, 3,
         {0, 0, 0, 0, 0.5, 1, 1, 1, 1}},
        /* Continuity 1 (a double knot) against 2 at the same value: multiplicity p - 1. */
        {{0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}, 3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 3, 3,
         {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}},
        /* Different knots are united. */
        {{0, 0, 0, 0, 0.25, 1, 1, 1, 1}, 3, {0, 0, 0, 0, 0.75, 1, 1, 1, 1}, 3, 3,
         {0, 0, 0, 0, 0.25, 0.75, 1, 1, 1, 1}},
        /* A quadratic raised to degree 3 keeps its continuities: ends 4 times, the simple
           interior knot (continuity 1) twice. */
        {{0, 0, 0, 0.5, 1, 1, 1}, 2, {0, 0, 0, 0, 1, 1, 1, 1}, 3, 3,
         {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1}},
        /* Equal within the absolute tolerance: one knot, the second vector's value (of two
           equal records the second list's is taken first). */
        {{0, 0, 0.5, 1, 1}, 1, {0, 0, 0.5 + 1e-12, 1, 1}, 1, 1, {0, 0, 0.5 + 1e-12, 1, 1}},
        /* Equal within the relative tolerance only (5e-10 apart at 1e6). */
        {{1e6 + 5e-10, 1e6 + 5e-10, 2e6, 2e6}, 1, {1e6, 1e6, 1.5e6, 2e6, 2e6}, 1, 1,
         {1e6, 1e6, 1.5e6, 2e6, 2e6}},
    };
    for (const Case &c : cases) {
        const int n1 = int(c.k1.size()) - 2 * c.p1 - 1, n2 = int(c.k2.size()) - 2 * c.p2 - 1;
        double *knots = nullptr;
        int n = -1;
        merrorflush();
        merge_knots(c.k1.data(), c.p1, n1, c.k2.data(), c.p2, n2, c.p, &knots, &n);
        ASSERT_NE(knots, nullptr);
        EXPECT_EQ(merrorlevel(), 0);
        ASSERT_EQ(n + 2 * c.p + 1, int(c.want.size()));
        EXPECT_EQ(SM_length(knots), int(sizeof(double) * c.want.size()));
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(knots[i], c.want[i]) << i;
        SM_free(knots);
    }
    /* An empty result: 951, no array. */
    {
        const double k1[1] = {0};
        double *knots = reinterpret_cast<double *>(&knots);
        int n = 0;
        merrorflush();
        merge_knots(k1, 0, -1, k1, 0, -1, 0, &knots, &n);
        EXPECT_EQ(knots, nullptr);
        EXPECT_EQ(merrornum(), 951);
        EXPECT_EQ(merrorlevel(), 4);
    }
}

/* ---- spans ----------------------------------------------------------------------------------- */

TEST_F(BsplineTest, TwoSpanSearches)
{
    /* At an interior knot the 1-based search takes the span ending there, the 0-based one the
       span starting there. */
    const double knots[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    const int k = 4, N = 9;
    struct Case {
        double t;
        int e4322, h0917;
    };
    const Case cases[] = {{0.0, 5, 3}, {0.25, 5, 3}, {0.5, 5, 4}, {0.5 + 1e-9, 6, 4},
                          {0.75, 6, 4}, {1.0, 6, 4}, {-0.5, 5, -1}, {1.5, 6, -1}};
    for (const Case &c : cases) {
        int span = 0;
        e4322_(&k, &N, knots, &c.t, &span);
        EXPECT_EQ(span, c.e4322) << c.t;
        EXPECT_EQ(h0917(c.t, knots, N, 1e-5), c.h0917) << c.t;
    }
    /* A Bezier vector: span 5 everywhere, also for huge parameters (the guess is clamped in
       double before it becomes an INTEGER). */
    const double bezier[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const int N8 = 8;
    for (double t : {0.0, 1e-9, 0.3, 0.999, 1.0, 1e300, -1e300}) {
        int span = 0;
        e4322_(&k, &N8, bezier, &t, &span);
        EXPECT_EQ(span, 5) << t;
    }
    const double nan = NAN;
    if (!checking()) {
        int span = 0;
        e4322_(&k, &N8, bezier, &nan, &span);
        EXPECT_EQ(span, 5);
    }
    /* Empty spans are skipped: a double interior knot, t at it. */
    const double doubled[10] = {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1};
    const int N10 = 10;
    for (double t : {0.5, 0.5 - 1e-12, 0.25}) {
        int span = 0;
        e4322_(&k, &N10, doubled, &t, &span);
        EXPECT_EQ(span, 5) << t; /* T(4) = 0 < t <= T(5) = 0.5 */
    }
    /* h0917 at the ends: the first and last non-empty spans; no non-empty span gives -1. */
    const double flat[4] = {1, 1, 1, 1};
    EXPECT_EQ(h0917(1.0, flat, 4, 1e-5), -1);
    EXPECT_EQ(h0917(1.0, bezier, 8, 1e-5), 3);
    EXPECT_EQ(h0917(1.0 + 5e-6, bezier, 8, 1e-5), 3);
    EXPECT_EQ(h0917(1.1, bezier, 8, 1e-5), -1);
}

TEST_F(BsplineTest, ValidSpanWithClamping)
{
    const double knots[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    double t = 1.0 + 5e-13;
    EXPECT_EQ(h0918(&t, knots, 9, 4), 4);
    EXPECT_EQ(t, 1.0 - 5e-13);
    t = 1.0;
    EXPECT_EQ(h0918(&t, knots, 9, 4), 4);
    EXPECT_EQ(t, 1.0 - 5e-13);
    t = -5e-13;
    EXPECT_EQ(h0918(&t, knots, 9, 4), 3);
    EXPECT_EQ(t, 0.0);
    t = 0.75;
    EXPECT_EQ(h0918(&t, knots, 9, 4), 4);
    EXPECT_EQ(t, 0.75);
    t = 1.0 + 1e-11;
    EXPECT_EQ(h0918(&t, knots, 9, 4), -1);
    /* An unclamped vector: the ends of its valid range [knots[3], knots[6]] are found too. */
    const double uniform[10] = {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6};
    t = 3.0;
    EXPECT_EQ(h0918(&t, uniform, 10, 4), 5);
    t = -1e-13;
    EXPECT_EQ(h0918(&t, uniform, 10, 4), 3);
    t = -0.5;
    EXPECT_EQ(h0918(&t, uniform, 10, 4), -1);
}

/* ---- segment evaluation ---------------------------------------------------------------------- */

TEST_F(BsplineTest, SegmentsAgreeWithTheBernsteinForm)
{
    mt::Random rnd(21);
    for (int k = 0; k <= 25; ++k)
        for (int trial = 0; trial < 4; ++trial) {
            const Vec poles = random_poles(rnd, k + 1, true);
            Vec knots(2 * k + 2);
            const double a = rnd.uniform(-2, 1), b = a + rnd.uniform(0.5, 2);
            for (int i = 0; i < 2 * k + 2; ++i)
                knots[i] = i <= k ? a - (k - i) * 0.1 : b + (i - k - 1) * 0.1;
            for (double t : {a, b, a + 0.3 * (b - a), a + 0.8 * (b - a), a + rnd.uniform(0, 1) * (b - a)}) {
                double p[4], d[4];
                const std::string what = "degree " + std::to_string(k) + " t " + std::to_string(t);
                h0900_(&k, knots.data(), poles.data(), &t, p);
                expect_point(p, bernstein(k, poles.data(), a, b, t), 1e-12, "h0900_ " + what);
                if (k == 0)
                    continue;
                h0908_(&k, knots.data(), poles.data(), &t, p, d);
                expect_point(p, bernstein(k, poles.data(), a, b, t), 1e-12, "h0908_ " + what);
                expect_point(d, bernstein(k, poles.data(), a, b, t, 1), 1e-10, "h0908_' " + what);
                const int r = std::min(k, 4);
                Vec out(4 * (r + 1));
                h0909_(&k, knots.data(), poles.data(), &t, &r, out.data());
                for (int j = 0; j <= r; ++j)
                    expect_point(out.data() + 4 * j, bernstein(k, poles.data(), a, b, t, j),
                                 j == 0 ? 1e-12 : 1e-8, "h0909_ order " + std::to_string(j) + " " + what);
            }
        }
    /* The closed forms at the span ends give the end poles exactly. */
    const int three = 3;
    const Vec poles = random_poles(rnd, 4, true);
    const double knots[8] = {0, 0, 0, 2, 5, 7, 7, 7};
    double p[4];
    const double a = 2, b = 5;
    h0900_(&three, knots, poles.data(), &a, p);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(p[c], poles[c]);
    h0900_(&three, knots, poles.data(), &b, p);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(p[c], poles[12 + c]);
    /* r above the degree writes nothing. */
    double out[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
    const int r = 4;
    const double t = 3;
    h0909_(&three, knots, poles.data(), &t, &r, out);
    EXPECT_EQ(out[0], -7.0);
}

TEST_F(BsplineTest, FixedDegreeSegmentsWithDerivatives)
{
    mt::Random rnd(22);
    void (*const routine[4])(const double *, const double *, const double *, double *, double *) = {
        h0902_, h0903_, h0904_, h0905_};
    for (int q = 2; q <= 5; ++q) {
        const Vec poles = random_poles(rnd, q + 1, true);
        const double span[2] = {1.5, 4.0};
        for (double t : {1.5, 2.0, 2.75, 3.5, 4.0}) {
            double p[4], d[4];
            routine[q - 2](span, poles.data(), &t, p, d);
            expect_point(p, bernstein(q, poles.data(), 1.5, 4.0, t), 1e-12, "point");
            expect_point(d, bernstein(q, poles.data(), 1.5, 4.0, t, 1), 1e-11, "derivative");
        }
    }
}

TEST_F(BsplineTest, NonUniformSegmentsAgreeWithEigen)
{
    mt::Random rnd(23);
    for (int k = 1; k <= 24; ++k) {
        Curve c;
        c.k = k + 1;
        double x = rnd.uniform(-1, 0);
        for (int i = 0; i < 2 * k + 2; ++i) {
            c.knots.push_back(x);
            x += rnd.uniform(0.05, 0.4);
        }
        c.poles = random_poles(rnd, k + 1, true);
        const double a = c.knots[k], b = c.knots[k + 1];
        for (double f : {0.0, 0.2, 0.5, 0.7, 1.0}) {
            const double t = a + f * (b - a);
            double p[4];
            h0901_(&k, c.knots.data(), c.poles.data(), &t, p);
            expect_point(p, c.at(t), 1e-11, "h0901_ degree " + std::to_string(k));
            double left[25 * 4], right[25 * 4];
            em0923_(&k, c.knots.data(), c.poles.data(), &t, left, right);
            /* The parts are the curve with t inserted k times: the left poles over the knots up
               to the span's start followed by t, the right ones over t and the knots after. */
            Curve lc, rc;
            lc.k = rc.k = k + 1;
            lc.knots.assign(c.knots.begin(), c.knots.begin() + k + 1);
            lc.knots.insert(lc.knots.end(), k + 1, t);
            rc.knots.assign(k + 1, t);
            rc.knots.insert(rc.knots.end(), c.knots.begin() + k + 1, c.knots.end());
            lc.poles.assign(left, left + 4 * (k + 1));
            rc.poles.assign(right, right + 4 * (k + 1));
            for (double g : {0.3, 0.9}) {
                if (f > 0)
                    expect_point(lc.at(a + g * (t - a)).data(), c.at(a + g * (t - a)), 1e-9, "em0923_ left");
                if (f < 1)
                    expect_point(rc.at(t + g * (b - t)).data(), c.at(t + g * (b - t)), 1e-9, "em0923_ right");
            }
        }
    }
}

TEST_F(BsplineTest, DegreesBeyondTheWorkAreas)
{
    std::vector<double> knots(60), poles(4 * 30, 1.0), out(4 * 30, -7.0), out2(4 * 30, -7.0);
    for (int i = 0; i < 60; ++i)
        knots[i] = i;
    const double t = 26.5, u = 0.5;
    const int d26 = 26, d25 = 25, d24 = 24, d23 = 23, r = 1, levels = 1;
    const int patch[2] = {25, 1};
    const double uv[2] = {0.5, 0.5};
    struct Call {
        const char *name;
        std::function<void()> run;
    };
    const Call calls[] = {
        {"h0900_", [&] { h0900_(&d26, knots.data(), poles.data(), &t, out.data()); }},
        {"h0908_", [&] { h0908_(&d26, knots.data(), poles.data(), &t, out.data(), out2.data()); }},
        {"h0909_", [&] { h0909_(&d26, knots.data(), poles.data(), &t, &r, out.data()); }},
        {"h0901_", [&] { h0901_(&d25, knots.data(), poles.data(), &t, out.data()); }},
        {"em0923_", [&] { em0923_(&d25, knots.data(), poles.data(), &t, out.data(), out2.data()); }},
        {"em0911_", [&] { em0911_(&d24, poles.data(), &u, out.data(), out2.data()); }},
        {"em0912_", [&] { em0912_(&d24, uv, poles.data(), uv, out.data()); }},
        {"em0926_", [&] { em0926_(&d25, poles.data(), &levels, out.data()); }},
        {"h4301_", [&] { h4301_(patch, knots.data(), knots.data(), poles.data(), uv, out.data(),
                                out2.data(), out2.data()); }},
    };
    for (const Call &call : calls) {
        const mt::Raised raised = kvtest::raised(call.run);
        if (checking()) {
            EXPECT_NE(raised.code, 0) << call.name;
        } else {
            EXPECT_EQ(raised.code, 0) << call.name;
            EXPECT_EQ(out[0], -7.0) << call.name << " wrote";
        }
    }
    /* The largest degrees that fit run. */
    std::vector<double> big(4 * 26, 0.5);
    EXPECT_EQ(kvtest::raised([&] { h0900_(&d25, knots.data(), big.data(), &t, out.data()); }).code, 0);
    EXPECT_NEAR(out[0], 0.5, 1e-12);
    EXPECT_EQ(kvtest::raised([&] { em0911_(&d23, big.data(), &u, out.data(), out2.data()); }).code, 0);
    EXPECT_EQ(kvtest::raised([&] { h0901_(&d24, knots.data(), big.data(), &t, out.data()); }).code, 0);
}

TEST_F(BsplineTest, SmallVectorTests)
{
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, nearly_x[3] = {1, 5e-11, 0};
    int status = 0, flag = -1;
    h090_(x, nearly_x, &status);
    EXPECT_EQ(status, 1);
    h090_(x, y, &status);
    EXPECT_EQ(status, 2);
    h091_(x, y, &flag);
    EXPECT_EQ(flag, 1);
    const double slanted[3] = {5e-6, 1, 0}, more[3] = {1e-4, 1, 0};
    h091_(x, slanted, &flag); /* (5e-6)^2 within TOL(1) */
    EXPECT_EQ(flag, 1);
    h091_(x, more, &flag);
    EXPECT_EQ(flag, 0);
}

TEST_F(BsplineTest, KnotNormalisation)
{
    const double knots[10] = {-1, -1, 2, 2, 3, 4, 6, 6, 9, 9};
    const int k = 3, N = 10;
    double out[10];
    h0910_(&k, &N, knots, out);
    for (int i = 0; i < N; ++i)
        EXPECT_DOUBLE_EQ(out[i], (knots[i] - 2.0) / 4.0);
    const double flat[6] = {1, 1, 1, 1, 1, 1};
    const int N6 = 6;
    h0910_(&k, &N6, flat, out);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], 0.0);
    const double range[2] = {2, 6};
    const int n = 10, unused = 99;
    h0911_(&unused, &n, knots, range, out);
    EXPECT_DOUBLE_EQ(out[0], -0.75);
    EXPECT_DOUBLE_EQ(out[9], 1.75);
}

TEST_F(BsplineTest, PeriodicKnotVector)
{
    /* Knots over [2, 6] with a double start and a single end: normalised, the ends made equally
       long (one 1 added), then extended periodically by em0928_'s count. */
    double knots[32] = {2, 2, 3, 4.5, 5, 6};
    int N = 6, p = -1;
    const int a = 4, k = 4;
    h0910c_(&a, &k, &N, knots, &p);
    EXPECT_EQ(p, 2); /* 4 - two zeros */
    ASSERT_EQ(N, 7 + 2 * p);
    const double inner[7] = {0, 0, 0.25, 0.625, 0.75, 1, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(knots[p + i], inner[i]) << i;
    /* Period 1 in value, 5 knots in index. */
    for (int i = 0; i + 5 < N; ++i)
        EXPECT_DOUBLE_EQ(knots[i + 5] - knots[i], 1.0) << i;
    int extension = em0928_(&a, &k, knots);
    EXPECT_EQ(extension, 4 - 2) << "the extended vector's zeros";
}

TEST_F(BsplineTest, ChordLengthParameters)
{
    const int open[7] = {3, 4, 0, 3, 0, 0, 2};
    const double same[9] = {1, 2, 3, 1, 2, 3, 1, 2, 3};
    double params[4];
    h0915_(open, same, params);
    EXPECT_EQ(params[0], 0.0);
    EXPECT_EQ(params[1], 0.5);
    EXPECT_EQ(params[2], 1.0);
    const double pts[9] = {0, 0, 0, 3, 4, 0, 3, 4, 12};
    h0915_(open, pts, params);
    EXPECT_DOUBLE_EQ(params[1], 5.0 / 17.0);
    EXPECT_EQ(params[2], 1.0);
    const int closed[7] = {3, 4, 1, 3, 0, 0, 2};
    h0915_(closed, pts, params);
    EXPECT_DOUBLE_EQ(params[1], 5.0 / 30.0);
    EXPECT_DOUBLE_EQ(params[2], 17.0 / 30.0);
    EXPECT_EQ(params[3], 1.0);
}

/* ---- interpolation --------------------------------------------------------------------------- */

TEST_F(BsplineTest, KnotPlacementExamples)
{
    const int desc[7] = {5, 4, 0, 3, 0, 0, 0};
    double knots[16];
    int N = 0;
    const double even[5] = {0, 0.25, 0.5, 0.75, 1};
    EXPECT_EQ(h0914_(desc, even, nullptr, &N, knots), 0);
    ASSERT_EQ(N, 9);
    const double want_even[9] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(knots[i], want_even[i]) << i;
    /* The mean 1/3 is not a multiple of 1/2048: the window [0.25, 0.5] gives 0.375. */
    const double uneven[5] = {0, 0.1, 0.3, 0.6, 1};
    EXPECT_EQ(h0914_(desc, uneven, nullptr, &N, knots), 0);
    ASSERT_EQ(N, 9);
    EXPECT_EQ(knots[4], 0.375);
    /* The linear case: every parameter a knot, the ends doubled. */
    const int linear[7] = {4, 2, 0, 3, 0, 0, 0};
    const double u[4] = {0, 0.2, 0.7, 1};
    EXPECT_EQ(h0914_(linear, u, nullptr, &N, knots), 0);
    ASSERT_EQ(N, 6);
    const double want_linear[6] = {0, 0, 0.2, 0.7, 1, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(knots[i], want_linear[i]);
    /* Too few unknowns for the order. */
    const int few[7] = {3, 4, 0, 3, 0, 0, 0};
    EXPECT_EQ(h0914_(few, u, nullptr, &N, knots), -1);
}

/* Points on a space curve at parameters in [0, 1]. */
Vec sample_points(const Vec &params, int d, double phase = 0)
{
    Vec v;
    for (double t : params) {
        const double a = 6.0 * t + phase;
        const double p[4] = {std::cos(a) + t, std::sin(2 * a), t * t, 1.0};
        v.insert(v.end(), p, p + d);
    }
    return v;
}

Curve curve_of(int k, const double *knots, int N, const double *poles, int d)
{
    Curve c;
    c.k = k;
    c.knots.assign(knots, knots + N);
    const int n = N - k;
    c.poles.assign(4 * n, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < d && j < 4; ++j)
            c.poles[4 * i + j] = poles[d * i + j];
        if (d < 4)
            c.poles[4 * i + 3] = 1.0;
    }
    return c;
}

/* The curve with the knot t inserted once by em0922_ (4 doubles a pole; periodic as it takes
   it). */
Curve with_knot(const Curve &c, double t, int periodic)
{
    const int n = c.n(), d = 4;
    Curve out;
    out.k = c.k;
    out.poles.resize(4 * (n + 1));
    out.knots.resize(n + c.k + 1);
    em0922_(&n, &c.k, &d, c.poles.data(), c.knots.data(), &t, &periodic, out.poles.data(),
            out.knots.data());
    return out;
}

TEST_F(BsplineTest, FourPointsOpenCubic)
{
    const int desc[7] = {4, 4, 0, 3, 0, 0, 2};
    const Vec params = {0, 0.3, 0.7, 1};
    const Vec values = sample_points(params, 3);
    double knots[8], poles[12];
    int N = 0;
    ASSERT_EQ(h0913(desc, values.data(), params.data(), nullptr, nullptr, nullptr, &N, knots, poles), 0);
    ASSERT_EQ(N, 8);
    const Curve c = curve_of(4, knots, N, poles, 3);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(c.at(params[i])(j), values[3 * i + j], kFit);
}

/* The complete cubic spline (end slopes given) through (x_i, y_i), knots at the x_i, by the
   textbook tridiagonal system for the second derivatives. */
struct CompleteSpline {
    Vec x, y, m;
    CompleteSpline(Vec xs, Vec ys, double s0, double s1) : x(std::move(xs)), y(std::move(ys))
    {
        const int n = int(x.size());
        Eigen::MatrixXd A = Eigen::MatrixXd::Zero(n, n);
        Eigen::VectorXd r(n);
        const double h0 = x[1] - x[0], hn = x[n - 1] - x[n - 2];
        A(0, 0) = 2 * h0, A(0, 1) = h0;
        r(0) = 6 * ((y[1] - y[0]) / h0 - s0);
        for (int i = 1; i < n - 1; ++i) {
            const double ha = x[i] - x[i - 1], hb = x[i + 1] - x[i];
            A(i, i - 1) = ha, A(i, i) = 2 * (ha + hb), A(i, i + 1) = hb;
            r(i) = 6 * ((y[i + 1] - y[i]) / hb - (y[i] - y[i - 1]) / ha);
        }
        A(n - 1, n - 2) = hn, A(n - 1, n - 1) = 2 * hn;
        r(n - 1) = 6 * (s1 - (y[n - 1] - y[n - 2]) / hn);
        const Eigen::VectorXd sol = eref::partial_piv_lu_solve(A, r);
        m.assign(sol.data(), sol.data() + n);
    }
    double operator()(double t) const
    {
        int i = 0;
        while (i + 2 < int(x.size()) && t > x[i + 1])
            ++i;
        const double h = x[i + 1] - x[i], a = (x[i + 1] - t) / h, b = (t - x[i]) / h;
        return a * y[i] + b * y[i + 1] + ((a * a * a - a) * m[i] + (b * b * b - b) * m[i + 1]) * h * h / 6;
    }
};

TEST_F(BsplineTest, ClampedCubicEqualsTheCompleteSpline)
{
    const Vec params = {0, 0.15, 0.4, 0.55, 0.8, 1};
    const int n = 6, d = 3;
    const Vec values = sample_points(params, d);
    const Vec cparams = {0, 1};
    const int corders[2] = {1, 1};
    const Vec slopes = {1, -2, 0.5, -1, 3, 2};
    const int desc[7] = {n, 4, 0, d, 2, 0, 2};
    double knots[12], poles[8 * 3];
    int N = 0;
    ASSERT_EQ(h0913(desc, values.data(), params.data(), cparams.data(), corders, slopes.data(), &N,
                    knots, poles), 0);
    ASSERT_EQ(N, 12);
    const Curve c = curve_of(4, knots, N, poles, d);
    for (int j = 0; j < d; ++j) {
        Vec y;
        for (int i = 0; i < n; ++i)
            y.push_back(values[d * i + j]);
        const CompleteSpline ref(params, y, slopes[j], slopes[d + j]);
        for (int s = 0; s <= 200; ++s) {
            const double t = s / 200.0;
            EXPECT_NEAR(c.at(t)(j), ref(t), kFit) << "coordinate " << j << " t " << t;
        }
    }
    /* An interior slope condition besides the two at the ends keeps the order-4 knots (one
       more knot at its parameter) and is met. */
    const Vec cparams3 = {0, 0.4, 1};
    const int corders3[3] = {1, 1, 1};
    const Vec slopes3 = {1, -2, 0.5, 0, 0, 1, -1, 3, 2};
    const int desc3[7] = {n, 4, 0, d, 3, 0, 2};
    double knots3[13], poles3[9 * 3];
    ASSERT_EQ(h0913(desc3, values.data(), params.data(), cparams3.data(), corders3, slopes3.data(),
                    &N, knots3, poles3), 0);
    ASSERT_EQ(N, 13);
    EXPECT_EQ(std::count(knots3, knots3 + 13, 0.4), 2);
    const Curve c3 = curve_of(4, knots3, N, poles3, d);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < d; ++j)
            EXPECT_NEAR(c3.at(std::min(params[i], 1 - 1e-15))(j), values[d * i + j], kFit);
    for (int q = 0; q < 3; ++q)
        for (int j = 0; j < d; ++j)
            EXPECT_NEAR(c3.derivative(std::min(cparams3[q], 1 - 1e-15), 1)(j), slopes3[d * q + j], 1e-9);
}

TEST_F(BsplineTest, ConditionBetweenPointParameters)
{
    /* A slope condition at no point parameter takes its place among the breakpoints, so the
       placement still has m of them, and its row its place in the band. */
    const Vec params = {0, 0.2, 0.45, 0.7, 1};
    const int n = 5, d = 3, k = 4;
    const Vec values = sample_points(params, d);
    const Vec cparams = {0.6};
    const int corders[1] = {1};
    const Vec slope = {2, -1, 0.5};
    const int desc[7] = {n, k, 0, d, 1, 0, 2};
    const int m = n + 1;
    double knots[10];
    int N = 0;
    ASSERT_EQ(h0914_(desc, params.data(), cparams.data(), &N, knots), 0);
    ASSERT_EQ(N, k + m);
    /* Breakpoints 0, 0.2, 0.45, 0.6, 0.7, 1: two interior knots, the means of (0.2, 0.45, 0.6)
       and (0.45, 0.6, 0.7), rounded to dyadic fractions within their windows. */
    EXPECT_TRUE(knots[4] > 0.2 && knots[4] < 0.6) << knots[4];
    EXPECT_TRUE(knots[5] > 0.45 && knots[5] < 0.7) << knots[5];
    Vec poles(m * d);
    ASSERT_EQ(h0913(desc, values.data(), params.data(), cparams.data(), corders, slope.data(), &N,
                    knots, poles.data()), 0);
    const Curve c = curve_of(k, knots, N, poles.data(), d);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < d; ++j)
            EXPECT_NEAR(c.at(std::min(params[i], 1 - 1e-15))(j), values[d * i + j], kFit);
    for (int j = 0; j < d; ++j)
        EXPECT_NEAR(c.derivative(0.6, 1)(j), slope[j], 1e-8);
}

TEST_F(BsplineTest, BandAndDensePathsAgree)
{
    mt::Random rnd(29);
    const int n = 9, d = 4;
    Vec params(n);
    for (int i = 0; i < n; ++i)
        params[i] = i / double(n - 1) + (i > 0 && i < n - 1 ? rnd.uniform(-0.03, 0.03) : 0.0);
    Vec values = sample_points(params, d, 0.3);
    const Vec cparams = {0, 1};
    const int corders[2] = {1, 1};
    const Vec slopes = {1, 0, 0, 0, 0, 1, 0, 0};
    /* Conditions at the ends but not the order-4 knots: order 5 takes h0914_. */
    for (int k : {3, 4, 5}) {
        const int desc[7] = {n, k, 0, d, 2, 0, 2};
        const int m = n + 2;
        Vec knots(k + m), band(m * d), dense(m * d);
        int N = 0;
        ASSERT_EQ(h0913(desc, values.data(), params.data(), cparams.data(), corders, slopes.data(),
                        &N, knots.data(), band.data()), 0) << k;
        ASSERT_EQ(N, k + m);
        std::vector<Vec> inverse(m, Vec(m));
        std::vector<double *> rows;
        for (auto &r : inverse)
            rows.push_back(r.data());
        ASSERT_EQ(h0928(desc, knots.data(), params.data(), cparams.data(), corders, rows.data()), 0);
        ASSERT_EQ(h0929(desc, values.data(), slopes.data(), rows.data(), dense.data()), 0);
        for (int i = 0; i < m * d; ++i)
            EXPECT_NEAR(band[i], dense[i], 1e-10 * (1 + std::fabs(dense[i]))) << "order " << k;
        const Curve c = curve_of(k, knots.data(), N, band.data(), d);
        for (int i = 0; i < n; ++i)
            expect_point(c.at(std::min(params[i], 1 - 1e-15)).data(), Eigen::Vector4d(&values[d * i]),
                         1e-10, "point");
    }
}

TEST_F(BsplineTest, CurvatureConditionsTakeTheDenseSolve)
{
    const Vec params = {0, 0.2, 0.45, 0.7, 1};
    const int n = 5, d = 3, k = 4;
    const Vec values = sample_points(params, d);
    const Vec cparams = {0, 1, 0.45};
    const int corders[3] = {1, 1, 2};
    const Vec cvalues = {1, 1, 0, 0, -1, 2, 0.5, 0.5, 0.5};
    const int desc[7] = {n, k, 0, d, 2, 1, 2};
    const int m = n + 3;
    Vec knots(k + m), poles(m * d);
    int N = 0;
    ASSERT_EQ(h0913(desc, values.data(), params.data(), cparams.data(), corders, cvalues.data(), &N,
                    knots.data(), poles.data()), 0);
    const Curve c = curve_of(k, knots.data(), N, poles.data(), d);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < d; ++j)
            EXPECT_NEAR(c.at(std::min(params[i], 1 - 1e-15))(j), values[d * i + j], 1e-10);
    for (int q = 0; q < 3; ++q)
        for (int j = 0; j < d; ++j)
            EXPECT_NEAR(c.derivative(std::min(cparams[q], 1 - 1e-15), corders[q])(j),
                        cvalues[d * q + j], 1e-8) << "condition " << q;
}

/* A closed interpolation through points on a closed curve. */
struct PeriodicFit {
    int n, k, cont, d = 4;
    Vec params, values, knots, poles;
    int N = 0, code = -9;
    PeriodicFit(int n_, int k_, int cont_, double phase = 0) : n(n_), k(k_), cont(cont_)
    {
        for (int i = 0; i < n; ++i) {
            const double a = 2 * M_PI * i / n + phase + 0.2 * std::sin(3.0 * i);
            const double p[4] = {std::cos(a) * (1 + 0.3 * std::cos(2 * a)), std::sin(a), 0.2 * std::sin(3 * a), 1};
            values.insert(values.end(), p, p + 4);
        }
        const int desc[7] = {n, k, 1, d, 0, 0, cont};
        params.resize(n + 1);
        h0915_(desc, values.data(), params.data());
        const int w = std::min(cont + 1, k - 1), m = n + w;
        knots.resize(k + m);
        poles.resize(m * d);
        code = h0913(desc, values.data(), params.data(), nullptr, nullptr, nullptr, &N, knots.data(),
                     poles.data());
    }
};

TEST_F(BsplineTest, PeriodicInterpolation)
{
    for (int k : {3, 4, 5})
        for (int cont : {1, 2, 3}) {
            PeriodicFit f(11, k, cont);
            ASSERT_EQ(f.code, 0) << k << " " << cont;
            const int w = std::min(cont + 1, k - 1), m = f.n + w;
            ASSERT_EQ(f.N, k + m);
            /* The first w poles repeat at the end. */
            for (int r = 0; r < w; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(f.poles[4 * (m - w + r) + c], f.poles[4 * r + c], 1e-12);
            const Curve c = curve_of(k, f.knots.data(), f.N, f.poles.data(), 4);
            EXPECT_DOUBLE_EQ(c.start(), 0.0);
            EXPECT_DOUBLE_EQ(c.end(), 1.0);
            for (int i = 0; i < f.n; ++i)
                expect_point(c.at(f.params[i]).data(), Eigen::Vector4d(&f.values[4 * i]), kFit, "point");
            /* Closed, with continuous derivatives up to the seam's continuity. */
            for (int r = 0; r <= std::min(cont, k - 2); ++r)
                expect_point(c.derivative(1 - 1e-15, r).data(), c.derivative(0, r), 1e-6,
                             "seam derivative " + std::to_string(r));
        }
    /* Continuity value 0 above order 2: refused. Order 2: the closed polygon. */
    PeriodicFit zero(7, 4, 0);
    EXPECT_EQ(zero.code, -1);
    PeriodicFit polygon(7, 2, 0);
    ASSERT_EQ(polygon.code, 0);
    const Curve c = curve_of(2, polygon.knots.data(), polygon.N, polygon.poles.data(), 4);
    for (int i = 0; i < 7; ++i)
        expect_point(c.at(polygon.params[i]).data(), Eigen::Vector4d(&polygon.values[4 * i]), kFit, "vertex");
}

TEST_F(BsplineTest, InterpolationFailures)
{
    const Vec params = {0, 0.3, 0.7, 1};
    Vec values = sample_points(params, 4);
    values[4 * 2 + 3] = -1.0; /* a negative weight in the data */
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            values[4 * i + c] *= values[4 * i + 3];
    const int desc[7] = {4, 4, 0, 4, 0, 0, 2};
    double knots[8], poles[16];
    int N = 0;
    EXPECT_EQ(h0913(desc, values.data(), params.data(), nullptr, nullptr, nullptr, &N, knots, poles), 1);
    EXPECT_EQ(merrorlevel(), 0) << "flushed";
    /* Coinciding points: the band decomposition fails (1). */
    const Vec same = {0, 0.5, 0.5, 1};
    const Vec v3 = sample_points(params, 3);
    const int desc3[7] = {4, 4, 0, 3, 0, 0, 2};
    EXPECT_EQ(h0913(desc3, v3.data(), same.data(), nullptr, nullptr, nullptr, &N, knots, poles), 1);
    EXPECT_EQ(merrorlevel(), 0);
    /* Knots that do not suit the parameters: a row whose basis values would fall outside the
       band is not written (h0926a gives 2) and the solve fails (1). Order 2 has half bandwidth
       1. */
    {
        const int lin[7] = {6, 2, 0, 3, 0, 0, 0};
        const double lin_knots[8] = {0, 0, 0.2, 0.4, 0.6, 0.8, 1, 1};
        const Vec crowded = {0, 0.01, 0.02, 0.03, 0.04, 1};
        const Vec v6 = sample_points(crowded, 3);
        Vec p6(6 * 3, -7.0);
        EXPECT_EQ(h0913b(lin, v6.data(), crowded.data(), nullptr, nullptr, nullptr, lin_knots,
                         p6.data()), 1);
        double **rows = nullptr, *rhs = nullptr;
        merrorflush();
        msetup_banded(6, 1, &rows, &rhs);
        Vec gathered(6 * 3);
        EXPECT_EQ(h0926a(lin, lin_knots, crowded.data(), nullptr, v6.data(), nullptr, rows,
                         gathered.data()), 2);
        /* The fill stops at the first row that does not fit: the third point's span [0, 0.2]
           has columns 0 and 1, and column 0 lies left of row 2's band (1 to 3). */
        EXPECT_NE(rows[1][1], 0.0);
        for (int j = 1; j <= 3; ++j)
            EXPECT_EQ(rows[2][j], 0.0) << j;
        mdispose_banded(&rows, &rhs);
    }
    /* Descriptors outside the contract. */
    const int bad[][7] = {{0, 4, 0, 3, 0, 0, 2}, {4, 26, 0, 3, 0, 0, 2}, {4, 1, 0, 3, 0, 0, 2},
                          {4, 4, 0, 0, 0, 0, 2}, {4, 4, 0, 3, -1, 0, 2}, {3, 4, 0, 3, 0, 0, 2}};
    for (const auto &b : bad)
        EXPECT_EQ(h0913(b, v3.data(), params.data(), nullptr, nullptr, nullptr, &N, knots, poles), -1);
}

TEST_F(BsplineTest, ScalarCubicAndItsMonotonicity)
{
    const Vec params = {0, 0.2, 0.5, 0.6, 1};
    const Vec values = {0, 1, 2, 2.5, 4};
    int npoles = 0;
    double poles[7], knots[11];
    ASSERT_EQ(h0925(5, values.data(), params.data(), &npoles, poles, knots), 0);
    ASSERT_EQ(npoles, 7);
    const double want_knots[11] = {0, 0, 0, 0, 0.2, 0.5, 0.6, 1, 1, 1, 1};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(knots[i], want_knots[i]);
    const Curve s = curve_of(4, knots, 11, poles, 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(s.at(std::min(params[i], 1 - 1e-15))(0), values[i], kFit);
    /* End slopes: the three-point estimates 1.5 s1 - 0.5 m and 1.5 s2 - 0.5 m. */
    auto estimate = [](double t0, double t1, double t2, double v0, double v1, double v2, bool end) {
        const double s1 = (v1 - v0) / (t1 - t0), s2 = (v2 - v1) / (t2 - t1);
        const double mean = ((t2 - t1) * s1 + (t1 - t0) * s2) / (t2 - t0);
        return end ? 1.5 * s2 - 0.5 * mean : 1.5 * s1 - 0.5 * mean;
    };
    EXPECT_NEAR(s.derivative(0.0, 1)(0), estimate(0, 0.2, 0.5, 0, 1, 2, false), 1e-10);
    EXPECT_NEAR(s.derivative(1 - 1e-15, 1)(0), estimate(0.5, 0.6, 1, 2, 2.5, 4, true), 1e-8);
    EXPECT_EQ(h0925(2, values.data(), params.data(), &npoles, poles, knots), -1);

    /* Monotonic poles: 0. Poles that turn back: 1. Poles that are not monotonic but whose
       curve still is (a flat step, differences 0 at an end of a span): decided per span. */
    const double rising[7] = {0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(h0925_chk(7, knots, rising), 0);
    const double falling[7] = {6, 5, 4, 3, 2, 1, 0};
    EXPECT_EQ(h0925_chk(7, knots, falling), 0);
    const double turning[7] = {0, 1, 2, 3, 2, 3, 4};
    EXPECT_EQ(h0925_chk(7, knots, turning), 1);
    const double flat_start[7] = {0, 0, 1, 2, 3, 4, 5};
    EXPECT_EQ(h0925_chk(7, knots, flat_start), 1);
    SM_statistics_t before, after;
    SM_ask_statistics(&before);
    h0925_chk(7, knots, turning);
    SM_ask_statistics(&after);
    EXPECT_EQ(after.transient_bytes_in_use, before.transient_bytes_in_use);
}

/* ---- B-curve operations ---------------------------------------------------------------------- */

TEST_F(BsplineTest, InteriorMultiplicity)
{
    const double a[10] = {0, 0, 0, 0, 0.5, 0.5, 1, 1, 1, 1};
    const double b[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const double c[11] = {0, 0, 0, 0.25, 0.5, 0.5 + 1e-11, 0.5, 0.75, 1, 1, 1};
    int m = 0;
    const int n10 = 10, n8 = 8, n11 = 11;
    e0924_(&n10, a, &m);
    EXPECT_EQ(m, 2);
    e0924_(&n8, b, &m);
    EXPECT_EQ(m, 1);
    e0924_(&n11, c, &m);
    EXPECT_EQ(m, 3);
}

TEST_F(BsplineTest, SpansInBezierForm)
{
    mt::Random rnd(31);
    for (int k : {1, 2, 3, 5, 30}) {
        Vec interior;
        for (int i = 1; i <= 4; ++i)
            interior.push_back(i / 5.0 + rnd.uniform(-0.05, 0.05));
        const Curve c = clamped_curve(rnd, k + 1, interior);
        for (int span = k; span < c.n(); ++span) {
            Vec bez(4 * (k + 1));
            e0925_(&k, c.knots.data() + span - k, c.poles.data() + 4 * (span - k), bez.data());
            const double a = c.knots[span], b = c.knots[span + 1];
            for (double f : {0.0, 0.37, 1.0})
                expect_point(bernstein(k, bez.data(), a, b, a + f * (b - a)).data(), c.at(a + f * (b - a)),
                             1e-9, "span " + std::to_string(span) + " degree " + std::to_string(k));
            /* In place. */
            Vec same(c.poles.begin() + 4 * (span - k), c.poles.begin() + 4 * (span + 1));
            e0925_(&k, c.knots.data() + span - k, same.data(), same.data());
            for (size_t i = 0; i < same.size(); ++i)
                EXPECT_EQ(same[i], bez[i]);
        }
    }
}

TEST_F(BsplineTest, BezierSubdivision)
{
    mt::Random rnd(37);
    for (int k : {1, 3, 6, 23}) {
        const Vec poles = random_poles(rnd, k + 1, true);
        Vec left(4 * (k + 1)), right(4 * (k + 1)), l2(4 * (k + 1)), r2(4 * (k + 1));
        for (double u : {0.5, 0.2, 0.9, -0.25, 1.5}) {
            em0911_(&k, poles.data(), &u, left.data(), right.data());
            for (double s : {0.0, 0.3, 1.0}) {
                expect_point(bernstein(k, left.data(), 0, 1, s).data(), bernstein(k, poles.data(), 0, 1, u * s),
                             1e-9, "left");
                expect_point(bernstein(k, right.data(), 0, 1, s).data(),
                             bernstein(k, poles.data(), 0, 1, u + s * (1 - u)), 1e-9, "right");
            }
        }
        const double half = 0.5;
        em0911_(&k, poles.data(), &half, left.data(), right.data());
        em0914_(&k, poles.data(), l2.data(), r2.data());
        EXPECT_EQ(left, l2);
        EXPECT_EQ(right, r2);
    }
}

TEST_F(BsplineTest, SubRangesOfABezierSegment)
{
    mt::Random rnd(41);
    const int k = 3;
    const Vec P = random_poles(rnd, 4, true);
    const double span[2] = {2, 6};
    auto curve = [&](double t) { return bernstein(k, P.data(), 2, 6, t); };
    /* Each case: the range and the parameters at which Q's ends lie (s = 0 and s = 1). */
    struct Case {
        double t0, t1, at0, at1;
    };
    const Case cases[] = {
        {2, 6, 2, 6},       /* the whole span */
        {3, 5, 3, 5},       /* inside */
        {2, 4.5, 2, 4.5},   /* from a */
        {3.5, 6, 3.5, 6},   /* to b */
        {1, 5, 1, 5},       /* from below a (extrapolated) */
        {1, 2, 2, 1},       /* below a up to a: the part from a back to t0 */
        {6, 7, 7, 6},       /* at b, beyond: from t1 back to b */
        {7, 6.5, 6.5, 7},   /* above b: from t1 to t0 */
    };
    for (const Case &c : cases) {
        const double range[2] = {c.t0, c.t1};
        double Q[16];
        em0912_(&k, span, P.data(), range, Q);
        for (double s : {0.0, 0.25, 0.5, 1.0})
            expect_point(bernstein(k, Q, 0, 1, s).data(), curve(c.at0 + s * (c.at1 - c.at0)), 1e-10,
                         "range " + std::to_string(c.t0) + " " + std::to_string(c.t1));
    }
}

TEST_F(BsplineTest, RepeatedHalving)
{
    mt::Random rnd(43);
    const int k = 5; /* poles */
    const Vec P = random_poles(rnd, k, true);
    const double marker = 12345.5;
    const int one = 1;
    wf256_(&one, &marker);
    for (int levels : {0, 1, 2, 3}) {
        const int count = 1 << levels;
        Vec out(4 * k * count, -7.0);
        em0926_(&k, P.data(), &levels, out.data());
        for (int i = 0; i < count; ++i)
            for (double s : {0.0, 0.4, 1.0})
                expect_point(bernstein(k - 1, out.data() + 4 * k * i, 0, 1, s).data(),
                             bernstein(k - 1, P.data(), 0, 1, (i + s) / count), 1e-10,
                             "levels " + std::to_string(levels) + " piece " + std::to_string(i));
    }
    /* What was on the value stack before is still on top. */
    double back = 0;
    wf266_(&one, &back);
    EXPECT_EQ(back, marker);
}

TEST_F(BsplineTest, KnotInsertionKeepsTheCurve)
{
    mt::Random rnd(47);
    for (int k : {2, 3, 4, 6}) {
        const Curve c = clamped_curve(rnd, k, {0.2, 0.35, 0.35, 0.6, 0.9});
        /* (0 and 1 already have full multiplicity: one more makes an empty end span.) */
        for (double t : {0.1, 0.35, 0.5, 0.6, 0.95, 1e-3}) {
            const Curve out = with_knot(c, t, 0);
            EXPECT_TRUE(std::is_sorted(out.knots.begin(), out.knots.end()));
            EXPECT_EQ(std::count(out.knots.begin(), out.knots.end(), t),
                      std::count(c.knots.begin(), c.knots.end(), t) + 1);
            EXPECT_LT(curve_difference(c, out, 0, 1 - 1e-15), 1e-12) << "order " << k << " t " << t;
        }
    }
    /* Other dimensions: the poles are d doubles each. */
    {
        const int n = 4, k = 3, d = 2, periodic = 0;
        const double knots[7] = {0, 0, 0, 0.5, 1, 1, 1}, poles[8] = {0, 0, 1, 2, 3, 2, 4, 0};
        const double t = 0.25;
        double P2[10], T2[8];
        em0922_(&n, &k, &d, poles, knots, &t, &periodic, P2, T2);
        const double want_knots[8] = {0, 0, 0, 0.25, 0.5, 1, 1, 1};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(T2[i], want_knots[i]);
        /* Boehm: P'(1) = P0 + 0.5 (P1 - P0), P'(2) = P1 + 0.25 (P2 - P1). */
        EXPECT_EQ(P2[0], 0.0);
        EXPECT_EQ(P2[2], 0.5);
        EXPECT_EQ(P2[3], 1.0);
        EXPECT_EQ(P2[4], 1.5);
        EXPECT_EQ(P2[5], 2.0);
        EXPECT_EQ(P2[6], 3.0);
    }
}

TEST_F(BsplineTest, PeriodicKnotInsertionStaysPeriodic)
{
    for (int k : {3, 4})
        for (int cont : {1, 2}) {
            PeriodicFit f(9, k, cont, 0.1);
            ASSERT_EQ(f.code, 0);
            Curve c = curve_of(k, f.knots.data(), f.N, f.poles.data(), 4);
            const int w = std::min(cont + 1, k - 1);
            for (double t : {0.03, 0.5, 0.97, c.knots[k + 1], 0.0}) {
                const int n = c.n();
                const Curve out = with_knot(c, t, 1);
                const std::string what = "order " + std::to_string(k) + " cont " + std::to_string(cont) +
                                         " t " + std::to_string(t);
                EXPECT_DOUBLE_EQ(out.start(), 0.0) << what;
                EXPECT_DOUBLE_EQ(out.end(), 1.0) << what;
                /* (At the seam the last span of the result is empty: sampled up to just below
                   1, where the curve is evaluated on a span of its own.) */
                EXPECT_LT(curve_difference(c, out, 0, 1 - 1e-15), 1e-12) << what;
                /* Still periodic: one more knot in (0, 1], and the poles and knots repeat with
                   that period. */
                const int D = int(std::count_if(out.knots.begin(), out.knots.end(),
                                                [](double v) { return v > 0.0 && v <= 1.0; }));
                const int D0 = int(std::count_if(c.knots.begin(), c.knots.end(),
                                                 [](double v) { return v > 0.0 && v <= 1.0; }));
                EXPECT_EQ(D, D0 + 1) << what;
                EXPECT_EQ(n - D0, w) << what;
                const int n1 = n + 1;
                for (int i = 0; i + D < n1; ++i)
                    for (int q = 0; q < 4; ++q)
                        EXPECT_NEAR(out.poles[4 * (i + D) + q], out.poles[4 * i + q], 1e-12) << what;
                for (int i = 0; i + D < n1 + k; ++i)
                    EXPECT_NEAR(out.knots[i + D] - out.knots[i], 1.0, 1e-14) << what << " knot " << i;
                /* And the result takes a second insertion as well. */
                const Curve again = with_knot(out, 0.61, 1);
                EXPECT_LT(curve_difference(c, again, 0, 1 - 1e-15), 1e-12) << what << " again";
            }
        }
}

TEST_F(BsplineTest, ClampingANormalisedCurve)
{
    mt::Random rnd(53);
    for (int k : {2, 3, 4}) {
        /* An unclamped curve whose valid range is [0, 1]. */
        Curve c;
        c.k = k;
        const int n = 7;
        for (int i = 0; i < n + k; ++i)
            c.knots.push_back((i - (k - 1)) / double(n - k + 1) + (i == k + 1 ? 0.03 : 0.0));
        c.poles = random_poles(rnd, n, true);
        ASSERT_DOUBLE_EQ(c.start(), 0.0);
        ASSERT_DOUBLE_EQ(c.end(), 1.0);
        c.knots[k - 1] = 0.0;
        c.knots[n] = 1.0;
        Curve out = c;
        EXPECT_EQ(em0929_(&n, &k, out.knots.data(), out.poles.data()), 0);
        for (int i = 0; i < k; ++i) {
            EXPECT_EQ(out.knots[i], 0.0);
            EXPECT_EQ(out.knots[n + i], 1.0);
        }
        EXPECT_LT(curve_difference(c, out, 0, 1), 1e-12) << k;
        /* A clamped curve is left as it is. */
        Curve again = out;
        em0929_(&n, &k, again.knots.data(), again.poles.data());
        EXPECT_EQ(again.knots, out.knots);
        EXPECT_EQ(again.poles, out.poles);
    }
}

TEST_F(BsplineTest, SplittingAtAParameter)
{
    mt::Random rnd(59);
    for (int k : {2, 3, 4, 5}) {
        const Curve c = clamped_curve(rnd, k, {0.2, 0.4, 0.4, 0.7});
        for (double t : {0.3, 0.4, 0.55, 0.7, 0.4 + 1e-12, 0.05}) {
            /* (Order 2 jumps at the double knot 0.4; a split just beside it is not compared.) */
            if (k == 2 && t == 0.4 + 1e-12)
                continue;
            const int n = c.n();
            int n1 = 0, n2 = 0;
            em0925_a(k, n, c.knots.data(), t, &n1, &n2);
            for (int normalise : {0, 1}) {
                Curve a, b;
                a.k = b.k = k;
                a.knots.resize(n1 + k), a.poles.resize(4 * n1);
                b.knots.resize(n2 + k), b.poles.resize(4 * n2);
                ASSERT_EQ(em0925_c(k, n, c.knots.data(), c.poles.data(), t, n1, a.knots.data(),
                                   a.poles.data(), n2, b.knots.data(), b.poles.data(), normalise), 0);
                const std::string what = "order " + std::to_string(k) + " t " + std::to_string(t) +
                                         (normalise ? " normalised" : "");
                double worst = 0;
                for (int s = 0; s <= 50; ++s) {
                    const double f = s / 50.0;
                    const double ta = normalise ? f : f * t, tb = normalise ? std::min(f, 1 - 1e-15)
                                                                            : t + f * (1 - t);
                    /* (A knot of multiplicity k at t makes the curve jump there: the first
                       part ends at the left limit.) */
                    const double left_of_t = std::min(f * t, std::nextafter(t, 0.0));
                    worst = std::max(worst, (a.at(ta) - c.at(left_of_t)).cwiseAbs().maxCoeff());
                    worst = std::max(worst, (b.at(tb) - c.at(std::min(t + f * (1 - t), 1 - 1e-15)))
                                                .cwiseAbs().maxCoeff());
                }
                EXPECT_LT(worst, kFit) << what;
                EXPECT_EQ(a.knots[n1], normalise ? 1.0 : t) << what;
            }
        }
    }
    /* Counts that do not fit the curve: -1, nothing written. */
    const Curve c = clamped_curve(rnd, 4, {0.5});
    double knots[16] = {}, poles[64] = {};
    EXPECT_EQ(em0925_c(4, 5, c.knots.data(), c.poles.data(), 0.3, 2, knots, poles, 3, knots, poles, 0), -1);
    EXPECT_EQ(em0925_c(4, 5, c.knots.data(), c.poles.data(), 0.3, 4, knots, poles, 9, knots, poles, 0), -1);
    EXPECT_EQ(knots[0], 0.0);
    EXPECT_EQ(em0925_c(26, 30, c.knots.data(), c.poles.data(), 0.3, 26, knots, poles, 30, knots, poles, 0), -1);
}

TEST_F(BsplineTest, DegreeElevation)
{
    /* The straight line of order 2: the ends and their midpoint. */
    {
        const double knots[4] = {0, 0, 1, 1}, poles[8] = {1, 2, 3, 1, 5, 6, 7, 1};
        const int mult[2] = {2, 2}, nb = 2, k = 2;
        double out_knots[6], out_poles[12];
        em0916_(knots, mult, &nb, poles, &k, out_knots, out_poles);
        const double want_knots[6] = {0, 0, 0, 1, 1, 1};
        const double want_poles[12] = {1, 2, 3, 1, 3, 4, 5, 1, 5, 6, 7, 1};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(out_knots[i], want_knots[i]);
        for (int i = 0; i < 12; ++i)
            EXPECT_DOUBLE_EQ(out_poles[i], want_poles[i]);
    }
    mt::Random rnd(61);
    for (int k : {2, 3, 4, 6}) {
        const Curve c = clamped_curve(rnd, k, {0.25, 0.5, 0.5, 0.8});
        const int mult[5] = {k, 1, 2, 1, k}, nb = 5;
        const int M = int(c.knots.size());
        Curve out;
        out.k = k + 1;
        out.knots.resize(M + nb);
        out.poles.resize(4 * (M + nb - k - 1));
        em0916_(c.knots.data(), mult, &nb, c.poles.data(), &k, out.knots.data(), out.poles.data());
        EXPECT_LT(curve_difference(c, out, 0, 1 - 1e-15), 1e-12) << k;
    }
}

TEST_F(BsplineTest, NearestSamplesAndLines)
{
    const double records5[15] = {0.1, 0.2, 0, 0, 0, 0.3, 0.4, 1, 0, 0, 0.5, 0.6, 1, 0, 0};
    double uv[2] = {-1, -1};
    const double p[3] = {0.9, 0.1, 0};
    em0154(p, 3, records5, uv);
    EXPECT_EQ(uv[0], 0.3); /* the first of two equally near records */
    EXPECT_EQ(uv[1], 0.4);
    const double far[3] = {1e20, 0, 0};
    uv[0] = -1;
    em0154(far, 3, records5, uv);
    EXPECT_EQ(uv[0], -1.0);

    /* Samples of the line x = 10 t: the point's projection refines t. */
    double records4[4 * 5];
    for (int i = 0; i < 5; ++i) {
        records4[4 * i] = i * 0.25;
        records4[4 * i + 1] = 10 * i * 0.25, records4[4 * i + 2] = 0, records4[4 * i + 3] = 0;
    }
    double t = -1;
    const double q[3] = {6.0, 0.5, 0};
    em0156(q, 5, records4, &t);
    EXPECT_DOUBLE_EQ(t, 0.6);
    const double r[3] = {4.0, -0.5, 0};
    em0156(r, 5, records4, &t);
    EXPECT_DOUBLE_EQ(t, 0.4);
    const double at_end[3] = {10.5, 0, 0};
    em0156(at_end, 5, records4, &t);
    EXPECT_EQ(t, 1.0); /* the last sample: no refinement */

    double a, b, c;
    const double p0[2] = {0, 0}, p1[2] = {1, 1};
    em0200_(p0, p1, &a, &b, &c);
    EXPECT_EQ(a, -1.0);
    EXPECT_EQ(b, 1.0);
    EXPECT_EQ(c, 0.0);
    const double p2[2] = {2, 1}, p3[2] = {4, 5};
    em0200_(p2, p3, &a, &b, &c);
    EXPECT_EQ(a * 2 + b * 1 + c, 0.0);
    EXPECT_EQ(a * 4 + b * 5 + c, 0.0);
}

TEST_F(BsplineTest, SurfacePatchPointAndPartials)
{
    mt::Random rnd(67);
    const int deg[2] = {3, 2};
    std::vector<double> poles(4 * 25 * 3, 0.0);
    for (int j = 0; j <= deg[1]; ++j)
        for (int i = 0; i <= deg[0]; ++i)
            for (int c = 0; c < 4; ++c)
                poles[4 * (25 * j + i) + c] = c == 3 ? rnd.uniform(0.5, 2) : rnd.uniform(-2, 2);
    const double ku[8] = {0, 0, 0, 1, 3, 3, 3, 3}, kv[6] = {0, 0, 2, 4, 4, 4};
    const double uv[2] = {1.7, 3.1};
    double S[4], Su[4], Sv[4];
    h4301_(deg, ku, kv, poles.data(), uv, S, Su, Sv);
    /* Tensor-product Bernstein form: rows first, then the columns of row results. */
    Vec rows(4 * 3), drows(4 * 3);
    for (int j = 0; j <= deg[1]; ++j) {
        const Eigen::Vector4d p = bernstein(3, &poles[4 * 25 * j], 1, 3, uv[0]);
        const Eigen::Vector4d d = bernstein(3, &poles[4 * 25 * j], 1, 3, uv[0], 1);
        std::copy(p.data(), p.data() + 4, &rows[4 * j]);
        std::copy(d.data(), d.data() + 4, &drows[4 * j]);
    }
    expect_point(S, bernstein(2, rows.data(), 2, 4, uv[1]), 1e-12, "S");
    expect_point(Sv, bernstein(2, rows.data(), 2, 4, uv[1], 1), 1e-11, "Sv");
    expect_point(Su, bernstein(2, drows.data(), 2, 4, uv[1]), 1e-11, "Su");
}

} // namespace
