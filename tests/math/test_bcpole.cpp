/* Weighted poles and the bounding box of rational B-curves. Poles are checked against values
   derived from their points; boxes against points of the curve evaluated by Eigen's splines (in
   the weighted form, then divided by the weight) and against the box of the poles. */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <kvmath/acom.h>
#include <kvmath/bcpole.h>

#include "math_test_util.h"
#include "spline_reference.h"

namespace {

class BcpoleTest : public mt::ZarvTest {};

using Vec = std::vector<double>;

/* ---- poles ----------------------------------------------------------------------------------- */

TEST_F(BcpoleTest, EqualPolesAndDistances)
{
    const double a[4] = {1, 2, 3, 1}, b[4] = {2, 4, 6, 2};
    EXPECT_TRUE(bc_POLE_equal_in_3d(a, b));
    EXPECT_FALSE(bc_POLE_equal_in_4d(a, b));
    /* The squared distance against TOL(3) = 1e-20, the weight against 1e-10. */
    const double o[4] = {0, 0, 0, 2}, at_tol[4] = {2e-10, 0, 0, 2}, beyond[4] = {4e-10, 0, 0, 2};
    EXPECT_TRUE(bc_POLE_equal_in_3d(o, at_tol));
    EXPECT_FALSE(bc_POLE_equal_in_3d(o, beyond));
    const double w_near[4] = {0, 0, 0, 2 + 5e-11}, w_far[4] = {0, 0, 0, 2 + 2e-10};
    EXPECT_TRUE(bc_POLE_equal_in_4d(o, w_near));
    EXPECT_FALSE(bc_POLE_equal_in_4d(o, w_far));

    const double c[4] = {2, 4, 6, 2}, d[4] = {3, -3, 0, 3}; /* points (1, 2, 3), (1, -1, 0) */
    double diff[3] = {99, 99, 99};
    EXPECT_DOUBLE_EQ(bc_POLE_3d_distance(c, d, diff), std::sqrt(18.0));
    EXPECT_DOUBLE_EQ(diff[0], 0.0);
    EXPECT_DOUBLE_EQ(diff[1], 3.0);
    EXPECT_DOUBLE_EQ(diff[2], 3.0);
}

TEST_F(BcpoleTest, MovedProjectedAndAveragedPoles)
{
    const double p[4] = {2, 4, 6, 2}, offset[3] = {1, 0, 0};
    double out[4];
    bc_POLE_translate_pole(p, offset, out);
    const double moved[4] = {4, 4, 6, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(out[i], moved[i]) << i;

    /* The point (1, 3, 5) onto the X axis through (0, 0, 0) and (2, 0, 0): (1, 0, 0), weight 4. */
    const double q[4] = {4, 12, 20, 4}, l1[4] = {0, 0, 0, 1}, l2[4] = {6, 0, 0, 3};
    bc_POLE_project_to_line(q, l1, l2, out);
    const double foot[4] = {4, 0, 0, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(out[i], foot[i], 1e-14) << i;

    const double poles[12] = {2, 0, 0, 2, 0, 3, 0, 3, 0, 0, 0.5, 0.5}; /* (1,0,0) (0,1,0) (0,0,1) */
    double mean[3];
    bc_POLE_average_in_3d(poles, 3, mean);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(mean[i], 1.0 / 3) << i;
}

TEST_F(BcpoleTest, PolesOfOnePoint)
{
    /* One point with different weights. */
    const double same[12] = {1, 2, 3, 1, 2, 4, 6, 2, 0.5, 1, 1.5, 0.5};
    EXPECT_TRUE(bc_POLE_identical_poles_in_3d(same, 3));
    /* The middle pole off by 1e-9: the ends agree, the mean test fails. */
    const double off[12] = {1, 2, 3, 1, 1 + 1e-9, 2, 3, 1, 1, 2, 3, 1};
    EXPECT_FALSE(bc_POLE_identical_poles_in_3d(off, 3));
    /* The far pole (ceil(n/2)) differs. */
    const double far[8] = {1, 2, 3, 1, 1, 2, 4, 1};
    EXPECT_FALSE(bc_POLE_identical_poles_in_3d(far, 2));
    /* A single pole is one point; no pole reads nothing. */
    const std::vector<double> one = {1, 2, 3, 1};
    EXPECT_TRUE(bc_POLE_identical_poles_in_3d(one.data(), 1));
    EXPECT_TRUE(bc_POLE_identical_poles_in_3d(nullptr, 0));
    EXPECT_TRUE(bc_POLE_identical_poles_in_3d(nullptr, -1));
}

/* ---- boxes ----------------------------------------------------------------------------------- */

struct Curve {
    int k = 0;
    bool periodic = false;
    Vec knots, poles;
    int n() const { return int(poles.size() / 4); }
    BC_curve_t record()
    {
        return BC_curve_t{poles.data(), knots.data(), n(), k, 0, periodic ? 1 : 0};
    }
    /* The 3D point at t, by Eigen in the weighted form. */
    Eigen::Vector3d at(double t) const
    {
        const Eigen::Vector4d h = mt::eigen_spline(knots, poles)(t).matrix();
        return h.head<3>() / h(3);
    }
};

Vec random_poles(mt::Random &rnd, int count)
{
    Vec p(4 * count);
    for (int i = 0; i < count; ++i) {
        const double w = rnd.uniform(0.5, 2);
        for (int c = 0; c < 3; ++c)
            p[4 * i + c] = w * rnd.uniform(-2, 2);
        p[4 * i + 3] = w;
    }
    return p;
}

/* A clamped curve of order k on [0, 1] with the interior knots given. */
Curve open_curve(mt::Random &rnd, int k, const Vec &interior)
{
    Curve c;
    c.k = k;
    c.knots.assign(size_t(k), 0.0);
    c.knots.insert(c.knots.end(), interior.begin(), interior.end());
    c.knots.insert(c.knots.end(), size_t(k), 1.0);
    c.poles = random_poles(rnd, int(c.knots.size()) - k);
    return c;
}

/* A periodic curve of order k with the D knots interior (in (0, 1), then 1) of one period: knots
   continued by the period 1 at both ends, the last k - 1 poles repeating the first. */
Curve periodic_curve(mt::Random &rnd, int k, const Vec &period)
{
    Curve c;
    c.k = k;
    c.periodic = true;
    const int D = int(period.size()), n = D + k - 1;
    auto T = [&](int i) -> double { /* 1-based, T(k) = 0, T(k + j) = period[j - 1] */
        int j = i - k, q = 0;
        while (j <= 0)
            j += D, --q;
        while (j > D)
            j -= D, ++q;
        return period[size_t(j - 1)] + q;
    };
    for (int i = 1; i <= n + k; ++i)
        c.knots.push_back(i == k ? 0.0 : T(i));
    const Vec first = random_poles(rnd, D);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 4; ++j)
            c.poles.push_back(first[size_t(4 * (i % D) + j)]);
    return c;
}

void pole_box(const Curve &c, double *lo, double *hi)
{
    for (int j = 0; j < 3; ++j)
        lo[j] = 1e300, hi[j] = -1e300;
    for (int i = 0; i < c.n(); ++i)
        for (int j = 0; j < 3; ++j) {
            lo[j] = std::min(lo[j], c.poles[size_t(4 * i + j)] / c.poles[size_t(4 * i + 3)]);
            hi[j] = std::max(hi[j], c.poles[size_t(4 * i + j)] / c.poles[size_t(4 * i + 3)]);
        }
}

/* The box holds the curve's points over the pieces (each a plain range in [0, 1]), lies inside
   the box of the poles, and comes near the points on every side. */
void expect_box(Curve &c, const double *range, const std::vector<std::pair<double, double>> &pieces,
                const std::string &what)
{
    BC_curve_t rec = c.record();
    double box[6];
    bc_xyz_box(&rec, range, box);
    double lo[3], hi[3], plo[3], phi[3];
    for (int j = 0; j < 3; ++j)
        lo[j] = 1e300, hi[j] = -1e300;
    for (const auto &[a, b] : pieces)
        for (int i = 0; i <= 400; ++i) {
            const Eigen::Vector3d p = c.at(a + (b - a) * i / 400.0);
            for (int j = 0; j < 3; ++j) {
                EXPECT_GE(p(j), box[j] - 1e-12) << what << " t " << a + (b - a) * i / 400.0;
                EXPECT_LE(p(j), box[3 + j] + 1e-12) << what << " t " << a + (b - a) * i / 400.0;
                lo[j] = std::min(lo[j], p(j));
                hi[j] = std::max(hi[j], p(j));
            }
        }
    pole_box(c, plo, phi);
    for (int j = 0; j < 3; ++j) {
        EXPECT_GE(box[j], plo[j] - 1e-12) << what;
        EXPECT_LE(box[3 + j], phi[j] + 1e-12) << what;
        /* Eight pieces a span: their hulls stay within a few per cent of the pole box. */
        const double extent = phi[j] - plo[j];
        EXPECT_LE(lo[j] - box[j], 0.03 * extent) << what << " axis " << j;
        EXPECT_LE(box[3 + j] - hi[j], 0.03 * extent) << what << " axis " << j;
    }
}

TEST_F(BcpoleTest, ExactBoxes)
{
    /* A straight segment from (0, 0, 0) to (1, 1, 0), weighted. */
    Curve line{2, false, {0, 0, 1, 1}, {0, 0, 0, 2, 3, 3, 0, 3}};
    BC_curve_t rec = line.record();
    const double whole[2] = {0, 1};
    double box[6];
    bc_xyz_box(&rec, whole, box);
    const double want_line[6] = {0, 0, 0, 1, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(box[i], want_line[i]) << i;
    /* A parabola arc whose control polygon rises to 2 while the curve peaks at 1: the
       subdivision reaches the curve's maximum exactly. */
    Curve arc{3, false, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1}};
    rec = arc.record();
    bc_xyz_box(&rec, whole, box);
    const double want_arc[6] = {0, 0, 0, 2, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box[i], want_arc[i]) << i;
    /* Half of it: x in [0, 1], y up to 1 at the end. */
    const double half[2] = {0, 0.5};
    bc_xyz_box(&rec, half, box);
    const double want_half[6] = {0, 0, 0, 1, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(box[i], want_half[i], 1e-15) << i;
}

TEST_F(BcpoleTest, BoxesOfOpenCurves)
{
    mt::Random rnd(21);
    const Vec interior = {0.2, 0.45, 0.45, 0.7};
    for (int k : {2, 3, 4, 6}) {
        Curve c = open_curve(rnd, k, interior);
        const std::string what = "order " + std::to_string(k);
        const std::pair<double, double> ranges[] = {{0, 1}, {0.3, 0.4}, {0.1, 0.85}, {0.45, 1}};
        for (const auto &[a, b] : ranges) {
            const double range[2] = {a, b};
            expect_box(c, range, {{a, b}}, what + " range " + std::to_string(a) + " " + std::to_string(b));
        }
    }
}

TEST_F(BcpoleTest, BoxesOfPeriodicCurves)
{
    mt::Random rnd(23);
    for (int k : {3, 4}) {
        Curve c = periodic_curve(rnd, k, {0.15, 0.4, 0.55, 0.8, 1.0});
        const std::string what = "periodic order " + std::to_string(k);
        struct Case {
            double a, b;
            std::vector<std::pair<double, double>> pieces;
        } cases[] = {
            {0.8, 1.3, {{0.8, 1.0}, {0.0, 0.3}}},  /* across the period boundary */
            {-0.3, 0.2, {{0.7, 1.0}, {0.0, 0.2}}}, /* reduced by a period first */
            {0.2, 0.6, {{0.2, 0.6}}},
            {0.1, 1.5, {{0.0, 1.0}}}, /* more than a period: the whole curve */
        };
        for (const Case &cs : cases) {
            const double range[2] = {cs.a, cs.b};
            expect_box(c, range, cs.pieces, what + " range " + std::to_string(cs.a) + " " + std::to_string(cs.b));
        }
    }
}

TEST_F(BcpoleTest, EmptyBoxWithoutASpan)
{
    mt::Random rnd(3);
    Curve c = open_curve(rnd, 3, {0.5});
    BC_curve_t rec = c.record();
    const double range[2] = {0.25, 0.25};
    double box[6];
    bc_xyz_box(&rec, range, box);
    const double inf = std::numeric_limits<double>::infinity();
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(box[j], inf);
        EXPECT_EQ(box[3 + j], -inf);
    }
}

} // namespace
