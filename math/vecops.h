/*
 * Small inline operations on 3-vectors stored as double[3], shared by the modules of libkvmath.
 * They read all inputs before writing, so an output may be one of the inputs.
 */
#ifndef MATH_VECOPS_H
#define MATH_VECOPS_H

#include <cmath>

namespace kvm {

inline double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double len2(const double *a) { return dot(a, a); }
inline double len(const double *a) { return std::sqrt(len2(a)); }

inline void copy(const double *a, double *out)
{
    double x = a[0], y = a[1], z = a[2];
    out[0] = x, out[1] = y, out[2] = z;
}

inline void sub(const double *a, const double *b, double *out)
{
    double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    out[0] = x, out[1] = y, out[2] = z;
}

inline void add(const double *a, const double *b, double *out)
{
    double x = a[0] + b[0], y = a[1] + b[1], z = a[2] + b[2];
    out[0] = x, out[1] = y, out[2] = z;
}

inline void scale(double s, const double *a, double *out)
{
    double x = s * a[0], y = s * a[1], z = s * a[2];
    out[0] = x, out[1] = y, out[2] = z;
}

inline void cross(const double *a, const double *b, double *out)
{
    double x = a[1] * b[2] - a[2] * b[1];
    double y = a[2] * b[0] - a[0] * b[2];
    double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x, out[1] = y, out[2] = z;
}

inline double dist2(const double *a, const double *b)
{
    double d[3];
    sub(a, b, d);
    return len2(d);
}

inline bool all_finite(const double *a, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(a[i]))
            return false;
    return true;
}

} // namespace kvm

#endif
