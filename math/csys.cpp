/*
 * Coordinate systems: expressing one system in another (CSYS_map_csys).
 *
 * How it works. With B's matrix MB (rows are B's axes in the parent) and origin oB, a parent
 * point p has B coordinates MB (p - oB) and a parent vector v has MB v. A's origin and axes are
 * mapped that way, and the mapped axes are rebuilt into a right-handed orthonormal matrix. No
 * state; the result is computed before it is written.
 */
#include <kvmath/csys.h>

#include <cstring>

#include <kvmath/mtx.h>

#include "math/vecops.h"

namespace {

void apply(const double m[9], const double v[3], double out[3])
{
    double r[3] = {kvm::dot(m, v), kvm::dot(m + 3, v), kvm::dot(m + 6, v)};
    kvm::copy(r, out);
}

} // namespace

extern "C" {

KV_API void CSYS_map_csys(const double a[12], const double b[12], double out[12])
{
    const double *mb = b + 3;
    double origin[3], x[3], y[3], z[3], d[3];
    kvm::sub(a, b, d);
    apply(mb, d, origin);
    apply(mb, a + 3, x);
    apply(mb, a + 6, y);
    apply(mb, a + 9, z);
    double m[9];
    bool built = MTX3_init_x_y_z(x, y, z, m) == 1;
    kvm::copy(origin, out);
    if (built)
        std::memcpy(out + 3, m, sizeof m);
}

} // extern "C"
