/*
 * The independent reference of the B-curve tests: Eigen's splines over poles of four doubles
 * (x, y, z and the weight, or the weighted form of a rational curve).
 */
#ifndef TESTS_MATH_SPLINE_REFERENCE_H
#define TESTS_MATH_SPLINE_REFERENCE_H

#include <Eigen/Dense>
#include <unsupported/Eigen/Splines>

#include <vector>

namespace mt {

using Spline4 = Eigen::Spline<double, 4>;

/* Eigen's spline of the knots and the poles, four doubles each (poles.size() / 4 of them). */
inline Spline4 eigen_spline(const std::vector<double> &knots, const std::vector<double> &poles)
{
    const int n = int(poles.size() / 4);
    Spline4::KnotVectorType kv(knots.size());
    for (size_t i = 0; i < knots.size(); ++i)
        kv(i) = knots[i];
    Spline4::ControlPointVectorType cp(4, n);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            cp(c, i) = poles[4 * i + c];
    return Spline4(kv, cp);
}

} // namespace mt

#endif
