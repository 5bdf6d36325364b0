/* Expressing one coordinate system in another, checked against Eigen. */
#include <Eigen/Dense>

#include <cstring>

#include <kvmath/csys.h>
#include <kvmath/mtx.h>

#include "math_test_util.h"

namespace {

class CsysTest : public mt::MathTest {};

using Eigen::Matrix3d;
using Eigen::Vector3d;

Matrix3d random_rotation(mt::Random &rnd)
{
    Eigen::Quaterniond q(rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1));
    return q.normalized().toRotationMatrix();
}

void put(const Vector3d &o, const Matrix3d &m, double *csys)
{
    for (int k = 0; k < 3; ++k)
        csys[k] = o[k];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            csys[3 + 3 * r + c] = m(r, c);
}

TEST_F(CsysTest, MappedSystemGivesTheSameCoordinates)
{
    mt::Random rnd(1);
    for (int i = 0; i < 100; ++i) {
        Matrix3d ma = random_rotation(rnd), mb = random_rotation(rnd);
        Vector3d oa(rnd.uniform(-9, 9), rnd.uniform(-9, 9), rnd.uniform(-9, 9));
        Vector3d ob(rnd.uniform(-9, 9), rnd.uniform(-9, 9), rnd.uniform(-9, 9));
        double a[12], b[12], out[12];
        put(oa, ma, a);
        put(ob, mb, b);
        CSYS_map_csys(a, b, out);
        Vector3d o(out[0], out[1], out[2]);
        Matrix3d m;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m(r, c) = out[3 + 3 * r + c];
        EXPECT_TRUE(o.isApprox(mb * (oa - ob), 1e-12));
        EXPECT_TRUE(m.isApprox(ma * mb.transpose(), 1e-12));
        EXPECT_TRUE(MTX3_is_ortho_normal(out + 3));
        /* The point with coordinates u in A: its B coordinates from the parent and from out. */
        Vector3d u(rnd.uniform(-5, 5), rnd.uniform(-5, 5), rnd.uniform(-5, 5));
        Vector3d parent = oa + ma.transpose() * u;
        Vector3d in_b = mb * (parent - ob);
        EXPECT_TRUE((o + m.transpose() * u).isApprox(in_b, 1e-12));
        CSYS_map_csys(a, b, a); /* out = A */
        EXPECT_EQ(0, std::memcmp(a, out, sizeof out));
    }
}

TEST_F(CsysTest, NonPerpendicularAxesLeaveTheMatrix)
{
    double a[12] = {1, 2, 3, 1, 0, 0, 1, 1, 0, 0, 0, 1};
    const double b[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    double out[12];
    for (double &v : out)
        v = 5.0;
    CSYS_map_csys(a, b, out);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[2], 3.0);
    for (int k = 3; k < 12; ++k)
        EXPECT_EQ(out[k], 5.0);
}

} // namespace
