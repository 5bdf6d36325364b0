/*
 * 2x2 and 3x3 orientation matrices: building orthonormal matrices from axes, rotations about an
 * axis, roll-pitch-yaw angles, products, comparison, and the repair of matrices that have
 * drifted from orthonormality.
 *
 * How it works. An MTX3 holds the X, Y and Z axes of a system as its rows. The init family
 * makes each given axis unit (at 1e-10), tests perpendicularity (at 1e-10) and completes a
 * right-handed frame with cross products (Z = X x Y, then Y = Z x X so that all three are
 * mutually perpendicular to rounding).
 *
 * Roll-pitch-yaw: the matrix R = Rz(yaw) Ry(pitch) Rx(roll) has first column (cp cy, cp sy,
 * -sp) and last row (-sp, sr cp, cr cp), so pitch follows from element 6 and the first column,
 * roll from the last row, yaw from the first column; at pitch +-90 degrees (cp = 0) yaw is taken
 * as 0 and roll from elements 1 and 4. Each (cos, sin) pair is snapped to exact values near the
 * axes and renormalised before the angles are taken.
 *
 * Repair (MTX3_ortho_normalize): when X and Z are usable and nearly perpendicular, Y is
 * recomputed as Z x X and the frame rebuilt from Y and Z; otherwise (or when that rebuild
 * fails) the matrix is rebuilt from its roll-pitch-yaw angles, which always gives a rotation.
 * The repair runs a bounded number of passes, refuses matrices with elements that are not
 * finite and scales huge ones down first, so it always ends and never overflows (overflow and
 * invalid operations trap in this system).
 *
 * No state; outputs are computed into temporaries, so they may alias inputs.
 */
#include <kvmath/mtx.h>

#include <cmath>
#include <cstring>

#include <kvmath/vec.h>

#include "foundation/error_internal.h"
#include "math/mtx3.h"
#include "math/vecops.h"

namespace {

constexpr double kUnitTol = 1e-10;
constexpr double kOrthoTol = 1e-14;
constexpr int kMaxRepairPasses = 8;

void set_rows(double out[9], const double x[3], const double y[3], const double z[3])
{
    double m[9] = {x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]};
    std::memcpy(out, m, sizeof m);
}

/* Completes the frame from unit, perpendicular x and y: z = unit(x x y), y = z x x. */
int frame_from_x_y(const double x[3], const double y[3], double out[9])
{
    double z[3], l, yy[3];
    kvm::cross(x, y, z);
    if (!VEC3_unitize(z, kUnitTol, &l, z))
        return 0;
    kvm::cross(z, x, yy);
    set_rows(out, x, yy, z);
    return 1;
}

/* Snaps one (cos, sin) pair to exact values near the axes and renormalises it otherwise. */
void snap_pair(double &c, double &s)
{
    if (std::fabs(c) > 0.9999999999 || std::fabs(s) <= 1e-10) {
        s = 0.0;
        c = c > 0.0 ? 1.0 : -1.0;
    } else if (std::fabs(s) <= 0.9999999999 && std::fabs(c) > 1e-10) {
        if (std::fabs(c * c + s * s - 1.0) > 1e-20) {
            if (std::fabs(c) <= std::fabs(s))
                c = (c <= 0.0 ? -1.0 : 1.0) * std::sqrt(1.0 - s * s);
            else
                s = (s <= 0.0 ? -1.0 : 1.0) * std::sqrt(1.0 - c * c);
        }
    } else {
        c = 0.0;
        s = s > 0.0 ? 1.0 : -1.0;
    }
}

struct Angles {
    double cr, sr, cp, sp, cy, sy;
};

Angles angle_pairs(const double m[9])
{
    Angles a;
    double q = m[0] * m[0] + m[3] * m[3];
    if (std::fabs(q) > 1e-20) {
        a.cp = std::sqrt(q);
        a.sp = -m[6];
        a.cr = m[8] / a.cp;
        a.sr = m[7] / a.cp;
        a.cy = m[0] / a.cp;
        a.sy = m[3] / a.cp;
        snap_pair(a.cr, a.sr);
        snap_pair(a.cp, a.sp);
        snap_pair(a.cy, a.sy);
    } else {
        /* Pitch at plus or minus 90 degrees: yaw is taken as 0. */
        a.cp = 0.0;
        a.cy = 1.0;
        a.sy = 0.0;
        a.cr = m[4];
        if (m[6] < 0.0) {
            a.sp = 1.0;
            a.sr = m[1];
        } else {
            a.sp = -1.0;
            a.sr = -m[1];
        }
        snap_pair(a.cr, a.sr);
    }
    return a;
}

void matrix_of_angles(const Angles &a, double out[9])
{
    const double cr = a.cr, sr = a.sr, cp = a.cp, sp = a.sp, cy = a.cy, sy = a.sy;
    double m[9] = {cp * cy, sr * sp * cy - cr * sy, sr * sy + sp * cr * cy,
                   cp * sy, cr * cy + sr * sp * sy, sp * cr * sy - sr * cy,
                   -sp,     sr * cp,                cr * cp};
    std::memcpy(out, m, sizeof m);
}

/* Element snap of the repair: near 0 becomes 0; near plus or minus 1 becomes exact and clears
   the rest of its row. */
void snap_rows(double m[9])
{
    for (int r = 0; r < 3; ++r) {
        double *row = m + 3 * r;
        for (int j = 0; j < 3; ++j) {
            double e = row[j];
            if (std::fabs(e) <= 1e-10) {
                row[j] = 0.0;
            } else if (std::fabs(e - 1.0) <= 1e-10 || std::fabs(e + 1.0) <= 1e-10) {
                for (int k = 0; k < 3; ++k)
                    row[k] = 0.0;
                row[j] = e > 0.0 ? 1.0 : -1.0;
                break;
            }
        }
    }
}

void rebuild_from_angles(double m[9], bool first_pass)
{
    if (first_pass)
        snap_rows(m);
    matrix_of_angles(angle_pairs(m), m);
    KV_ASSERT(MTX3_is_ortho_normal(m));
    if (first_pass)
        snap_rows(m);
}

void product(const double a[9], const double b[9], bool transpose_a, double out[9])
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += b[3 * i + k] * (transpose_a ? a[3 * j + k] : a[3 * k + j]);
            r[3 * i + j] = s;
        }
    std::memcpy(out, r, sizeof r);
}

void snap_element(double &e)
{
    if (std::fabs(e) <= 1e-10)
        e = 0.0;
    else if (std::fabs(e - 1.0) <= 1e-10)
        e = 1.0;
    else if (std::fabs(e + 1.0) <= 1e-10)
        e = -1.0;
}

} // namespace

int MTX3_fixup(double m[9])
{
    double before[6];
    std::memcpy(before, m, sizeof before);
    for (int i = 0; i < 6; ++i)
        snap_element(m[i]);
    int result = 0;
    double l;
    if (!VEC3_unitize(m, kUnitTol, &l, m)) {
        if (MACH__checking_level >= 1)
            KV_NOTE("X vector of matrix is zero");
    } else if (!VEC3_unitize(m + 3, kUnitTol, &l, m + 3)) {
        if (MACH__checking_level >= 1)
            KV_NOTE("Y vector of matrix is zero");
    } else {
        double z[3];
        kvm::cross(m, m + 3, z);
        if (VEC3_unitize(z, kUnitTol, &l, z)) {
            kvm::copy(z, m + 6);
            kvm::cross(m + 6, m, m + 3);
            result = 1;
        }
    }
    for (int i = 0; i < 6; ++i) {
        if (std::fabs(m[i] - before[i]) > 1e-10)
            KV_NOTE("Element %d of matrix modified from %25.15f to %25.15f", i, before[i], m[i]);
    }
    return result;
}

extern "C" {

KV_API int MTX2_init(const double x[2], const double y[2], double out[4])
{
    double ux[2], uy[2], lx, ly;
    if (!VEC2_unitize(x, kUnitTol, &lx, ux) || !VEC2_unitize(y, kUnitTol, &ly, uy))
        return 0;
    if (std::fabs(ux[0] * uy[0] + ux[1] * uy[1]) > kUnitTol)
        return 0;
    out[0] = ux[0], out[1] = ux[1], out[2] = uy[0], out[3] = uy[1];
    return 1;
}

KV_API int MTX3_init(const double x[3], const double y[3], double out[9])
{
    double ux[3], uy[3], l;
    if (!VEC3_unitize(x, kUnitTol, &l, ux) || !VEC3_unitize(y, kUnitTol, &l, uy))
        return 0;
    if (std::fabs(kvm::dot(ux, uy)) > kUnitTol)
        return 0;
    double m[9];
    if (!frame_from_x_y(ux, uy, m))
        return 0;
    KV_ASSERT(MTX3_is_ortho_normal(m));
    std::memcpy(out, m, sizeof m);
    return 1;
}

KV_API int MTX3_init_y_z(const double y[3], const double z[3], double out[9])
{
    double uy[3], uz[3], x[3], l;
    if (!VEC3_unitize(y, kUnitTol, &l, uy) || !VEC3_unitize(z, kUnitTol, &l, uz))
        return 0;
    if (std::fabs(kvm::dot(uy, uz)) > kUnitTol)
        return 0;
    kvm::cross(uy, uz, x);
    if (!VEC3_unitize(x, kUnitTol, &l, x))
        return 0;
    kvm::cross(uz, x, uy);
    double m[9];
    set_rows(m, x, uy, uz);
    KV_ASSERT(MTX3_is_ortho_normal(m));
    std::memcpy(out, m, sizeof m);
    return 1;
}

KV_API int MTX3_init_x_y_z(const double x[3], const double y[3], const double z[3], double out[9])
{
    double ux[3], uy[3], uz[3], l;
    if (!VEC3_unitize(x, kUnitTol, &l, ux) || !VEC3_unitize(y, kUnitTol, &l, uy) ||
        !VEC3_unitize(z, kUnitTol, &l, uz))
        return 0;
    if (std::fabs(kvm::dot(ux, uy)) > kUnitTol || std::fabs(kvm::dot(ux, uz)) > kUnitTol ||
        std::fabs(kvm::dot(uy, uz)) > kUnitTol)
        return 0;
    double m[9];
    if (!frame_from_x_y(ux, uy, m))
        return 0;
    KV_ASSERT(MTX3_is_ortho_normal(m));
    std::memcpy(out, m, sizeof m);
    return 1;
}

KV_API int MTX3_init_x(const double x[3], double out[9])
{
    double ux[3], y[3], z[3], l;
    if (!VEC3_unitize(x, kUnitTol, &l, ux))
        return 0;
    VEC3_ask_perpendicular(ux, y);
    if (!VEC3_unitize(y, kUnitTol, &l, y))
        return 0;
    kvm::cross(ux, y, z);
    double m[9];
    set_rows(m, ux, y, z);
    KV_ASSERT(MTX3_is_ortho_normal(m));
    std::memcpy(out, m, sizeof m);
    return 1;
}

KV_API int MTX3_init_z(const double z[3], double out[9])
{
    double uz[3], h[3], x[3], y[3], l;
    if (!VEC3_unitize(z, kUnitTol, &l, uz))
        return 0;
    if (std::fabs(uz[1]) <= 0.9)
        h[0] = uz[2], h[1] = 0.0, h[2] = -uz[0];
    else
        h[0] = 0.0, h[1] = uz[2], h[2] = -uz[1];
    if (!VEC3_unitize(h, kUnitTol, &l, x))
        return 0;
    kvm::cross(uz, x, y);
    double m[9];
    set_rows(m, x, y, uz);
    KV_ASSERT(MTX3_is_ortho_normal(m));
    std::memcpy(out, m, sizeof m);
    return 1;
}

KV_API void MTX3_init_no_check(const double x[3], const double y[3], double out[9])
{
    double z[3];
    kvm::cross(x, y, z);
    set_rows(out, x, y, z);
}

KV_API void MTX3_rot_about_axis(double angle, const double axis[3], double out[9])
{
    double u[3], l, s = 0.0, c = 1.0;
    if (VEC3_unitize(axis, kUnitTol, &l, u)) {
        s = std::sin(angle);
        c = std::cos(angle);
    }
    const double x = u[0], y = u[1], z = u[2], t = 1.0 - c;
    double m[9] = {t * x * x + c,     t * x * y - z * s, t * x * z + y * s,
                   t * x * y + z * s, t * y * y + c,     t * y * z - x * s,
                   t * x * z - y * s, t * y * z + x * s, t * z * z + c};
    KV_ASSERT(MTX3_is_ortho_normal(m));
    std::memcpy(out, m, sizeof m);
}

KV_API void MTX3_ask_roll_pitch_yaw(const double m[9], double *roll, double *pitch, double *yaw)
{
    Angles a = angle_pairs(m);
    *roll = std::atan2(a.sr, a.cr);
    *pitch = std::atan2(a.sp, a.cp);
    *yaw = std::atan2(a.sy, a.cy);
}

KV_API kv_logical MTX3_is_ortho_normal(const double m[9])
{
    const double *x = m, *y = m + 3, *z = m + 6;
    /* Written so that a NaN anywhere fails every test. */
    return std::fabs(kvm::len2(x) - 1.0) <= kOrthoTol && std::fabs(kvm::len2(y) - 1.0) <= kOrthoTol &&
           std::fabs(kvm::len2(z) - 1.0) <= kOrthoTol && std::fabs(kvm::dot(x, y)) <= kOrthoTol &&
           std::fabs(kvm::dot(y, z)) <= kOrthoTol && std::fabs(kvm::dot(z, x)) <= kOrthoTol;
}

KV_API int MTX3_ortho_normalize(double m[9])
{
    /* Finite and moderate values first, so that no test below overflows or meets a NaN. */
    if (!kvm::all_finite(m, 9))
        return -1;
    double biggest = 0.0;
    for (int i = 0; i < 9; ++i)
        biggest = std::fmax(biggest, std::fabs(m[i]));
    if (biggest <= 1e6 && MTX3_is_ortho_normal(m))
        return 0;
    double saved[9];
    std::memcpy(saved, m, sizeof saved);
    /* Axes are only directions here: bring huge ones (whose squares and cross products could
       overflow) back to unit size. */
    if (biggest > 1e6)
        for (int i = 0; i < 9; ++i)
            m[i] /= biggest;
    for (int pass = 0; pass < kMaxRepairPasses; ++pass) {
        const bool first = pass == 0;
        const double *x = m, *z = m + 6;
        if (kvm::len2(x) <= 1e-28 || kvm::len2(z) <= 1e-28 || std::fabs(kvm::dot(x, z)) > kOrthoTol) {
            rebuild_from_angles(m, first);
        } else {
            double y[3], zz[3];
            kvm::cross(z, x, y);
            kvm::copy(z, zz);
            /* A Y too short to be made unit cannot be repaired this way: use the angles. */
            if (!MTX3_init_y_z(y, zz, m))
                rebuild_from_angles(m, first);
        }
        if (MTX3_is_ortho_normal(m))
            return 1;
    }
    std::memcpy(m, saved, sizeof saved);
    return -1;
}

KV_API kv_logical MTX3_is_equal(const double a[9], const double b[9], double tol)
{
    for (int i = 0; i < 9; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tol))
            return 0;
    return MTX3_is_ortho_normal(a) == MTX3_is_ortho_normal(b);
}

KV_API kv_logical MTX3_is_identity(const double m[9], double tol)
{
    static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return MTX3_is_equal(m, identity, tol);
}

KV_API void MTX3_multiply(const double a[9], const double b[9], double out[9])
{
    bool ortho = MTX3_is_ortho_normal(a) && MTX3_is_ortho_normal(b);
    double r[9];
    product(a, b, false, r);
    if (ortho)
        MTX3_ortho_normalize(r);
    std::memcpy(out, r, sizeof r);
}

KV_API void MTX3_multiply_t(const double a[9], const double b[9], double out[9])
{
    bool ortho = MTX3_is_ortho_normal(a) && MTX3_is_ortho_normal(b);
    double r[9];
    product(a, b, true, r);
    if (ortho)
        MTX3_ortho_normalize(r);
    std::memcpy(out, r, sizeof r);
}

} // extern "C"
