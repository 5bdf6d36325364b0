/*
 * Native routines of 3-vectors, lines, planes and small linear systems (the MC_ family).
 *
 * How it works. Plain component arithmetic on double[3]; 3x3 systems are solved by Cramer's
 * rule (each unknown is the determinant of the matrix with its column replaced by the
 * right-hand side, divided by the determinant of the matrix). A line meets a plane by solving
 * the plane's equation together with two planes that contain the line, chosen by the line's
 * largest direction component so that they are well conditioned. The rigid motion between two
 * coordinate systems with orthonormal axis matrices MA, MB and origins oA, oB is
 * p -> MB^T MA (p - oA) + oB.
 *
 * Failures: a vector shorter than 1e-4 cannot be made unit and a system whose determinant is
 * below 1e-8 in magnitude cannot be solved; both raise error 17, which does not return. A
 * value that is not a number fails these tests as well. No state, no allocation; outputs are
 * written after all inputs are read, so they may alias inputs.
 */
#include <kvmath/mc.h>

#include <cmath>

#include "foundation/error_internal.h"
#include "math/vecops.h"

namespace {

double det3(const double s[12])
{
    return s[0] * (s[5] * s[10] - s[6] * s[9]) - s[1] * (s[4] * s[10] - s[6] * s[8]) +
           s[2] * (s[4] * s[9] - s[5] * s[8]);
}

} // namespace

extern "C" {

KV_API void MC_v_copy(const double a[3], double out[3]) { kvm::copy(a, out); }
KV_API void MC_AmB(const double a[3], const double b[3], double out[3]) { kvm::sub(a, b, out); }
KV_API void MC_ApB(const double a[3], const double b[3], double out[3]) { kvm::add(a, b, out); }
KV_API void MC_aA(double s, const double a[3], double out[3]) { kvm::scale(s, a, out); }

KV_API void MC_aApB(double s, const double a[3], const double b[3], double out[3])
{
    double x = s * a[0] + b[0], y = s * a[1] + b[1], z = s * a[2] + b[2];
    out[0] = x, out[1] = y, out[2] = z;
}

KV_API void MC_AxB(const double a[3], const double b[3], double out[3]) { kvm::cross(a, b, out); }
KV_API double MC_A_dot_B(const double a[3], const double b[3]) { return kvm::dot(a, b); }
KV_API double MC_length(const double a[3]) { return kvm::len(a); }
KV_API double MC_length2(const double a[3]) { return kvm::len2(a); }
KV_API double MC_dist(const double a[3], const double b[3]) { return std::sqrt(kvm::dist2(a, b)); }
KV_API double MC_dist2(const double a[3], const double b[3]) { return kvm::dist2(a, b); }

KV_API void MC_v_unit(double a[3])
{
    double l = kvm::len(a);
    if (!(l >= 1e-4))
        KV_RAISE(MC_ERROR_NUMBER, "tried to unitize null vector");
    a[0] /= l;
    a[1] /= l;
    a[2] /= l;
}

KV_API kv_logical MC_q_parallel(const double a[3], const double b[3])
{
    double c[3];
    kvm::cross(a, b, c);
    return kvm::len2(c) < 1.7453292519943296e-5;
}

KV_API kv_logical MC_q_perp(const double a[3], const double b[3])
{
    return std::fabs(kvm::dot(a, b)) < 1e-4;
}

KV_API double MC_get_angle(const double a[3], const double b[3])
{
    double c = kvm::dot(a, b);
    if (c > 0.9999999)
        return 0.0;
    if (c < -0.9999999)
        return 3.141592653589793;
    return std::acos(c);
}

KV_API double MC_determinant(const double system[12]) { return det3(system); }

KV_API void MC_solve_3(double system[12], double x[3])
{
    double d = det3(system);
    if (!(std::fabs(d) >= 1e-8))
        KV_RAISE(MC_ERROR_NUMBER, "zero determinant in linear system");
    double result[3];
    for (int i = 0; i < 3; ++i) {
        double swapped[12];
        for (int k = 0; k < 12; ++k)
            swapped[k] = system[k];
        for (int r = 0; r < 3; ++r) {
            swapped[4 * r + i] = system[4 * r + 3];
            swapped[4 * r + 3] = system[4 * r + i];
        }
        result[i] = det3(swapped) / d;
    }
    kvm::copy(result, x);
}

KV_API double MC_dist_lines(const double dir1[3], const double pt1[3], const double dir2[3],
                            const double pt2[3])
{
    double c[3], w[3];
    kvm::cross(dir1, dir2, c);
    kvm::sub(pt1, pt2, w);
    if (kvm::len2(c) >= 1e-8) {
        MC_v_unit(c);
        return std::fabs(kvm::dot(c, w));
    }
    /* Parallel lines: the distance of pt2's offset across the first line. */
    if (kvm::len2(w) < 1e-8)
        return 0.0;
    double u[3], q[3];
    kvm::cross(w, dir1, u);
    if (kvm::len2(u) < 1e-8)
        return 0.0;
    kvm::cross(dir1, u, q);
    MC_v_unit(q);
    return std::fabs(kvm::dot(w, q));
}

KV_API double MC_signed_dist_planes(const double na[3], double da, const double nb[3], double db)
{
    if (!MC_q_parallel(na, nb))
        return 0.0;
    return kvm::dot(na, nb) > 0.0 ? db - da : -db - da;
}

KV_API double MC_signed_dist_plane_axis(const double n[3], double d, const double axis_dir[3],
                                        const double axis_pt[3])
{
    if (!MC_q_perp(n, axis_dir))
        return 0.0;
    return kvm::dot(n, axis_pt) - d;
}

KV_API void MC_axis_plane_x(const double axis_dir[3], const double axis_pt[3], const double n[3],
                            double d, double out[3])
{
    const double a0 = axis_dir[0], a1 = axis_dir[1], a2 = axis_dir[2];
    const double b0 = axis_pt[0], b1 = axis_pt[1], b2 = axis_pt[2];
    /* Two planes through the line: (0, a2, -a1), (-a2, 0, a0) and (a1, -a0, 0) dotted with x
       equal the same products with the line's point. */
    const double px[4] = {0.0, a2, -a1, a2 * b1 - a1 * b2};
    const double py[4] = {-a2, 0.0, a0, a0 * b2 - a2 * b0};
    const double pz[4] = {a1, -a0, 0.0, a1 * b0 - a0 * b1};
    const double *r1, *r2;
    double m01 = std::fmax(std::fabs(a0), std::fabs(a1));
    if (std::fabs(a2) > m01)
        r1 = px, r2 = py;
    else if (std::fabs(a0) >= std::fabs(a1))
        r1 = py, r2 = pz;
    else
        r1 = px, r2 = pz;
    double system[12] = {n[0], n[1], n[2], d, r1[0], r1[1], r1[2], r1[3], r2[0], r2[1], r2[2], r2[3]};
    MC_solve_3(system, out);
}

KV_API void MC_perp_vec(const double a[3], double out[3])
{
    const double a0 = a[0], a1 = a[1], a2 = a[2];
    double w[3];
    if (std::fabs(a0) > 0.5)
        w[0] = -a1 / a0, w[1] = 1.0, w[2] = 0.0;
    else if (std::fabs(a1) > 0.5)
        w[0] = 1.0, w[1] = -a0 / a1, w[2] = 0.0;
    else if (a2 != 0.0)
        w[0] = 1.0, w[1] = 0.0, w[2] = -a0 / a2;
    /* A short vector in the XY plane: the same forms with a non-zero divisor. */
    else if (a0 != 0.0)
        w[0] = -a1 / a0, w[1] = 1.0, w[2] = 0.0;
    else if (a1 != 0.0)
        w[0] = 1.0, w[1] = -a0 / a1, w[2] = 0.0;
    else
        KV_RAISE(MC_ERROR_NUMBER, "tried to unitize null vector");
    MC_v_unit(w);
    kvm::copy(w, out);
}

KV_API void MC_apply_transform_to_vector(const double m[16], const double v[3], double out[3])
{
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[4 * i] * v[0] + m[4 * i + 1] * v[1] + m[4 * i + 2] * v[2];
    kvm::copy(r, out);
}

KV_API void MC_apply_transform_to_point(const double m[16], const double p[3], double out[3])
{
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[4 * i + 3];
    kvm::copy(r, out);
}

KV_API int MC_calc_csys_to_csys_transform(const double a[12], const double b[12], double out[16])
{
    const double *oa = a, *ma = a + 3, *ob = b, *mb = b + 3;
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = mb[i] * ma[j] + mb[3 + i] * ma[3 + j] + mb[6 + i] * ma[6 + j];
    double t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = ob[i] - (r[3 * i] * oa[0] + r[3 * i + 1] * oa[1] + r[3 * i + 2] * oa[2]);
    for (int i = 0; i < 3; ++i) {
        out[4 * i] = r[3 * i];
        out[4 * i + 1] = r[3 * i + 1];
        out[4 * i + 2] = r[3 * i + 2];
        out[4 * i + 3] = t[i];
    }
    out[12] = out[13] = out[14] = 0.0;
    out[15] = 1.0;
    return 0;
}

KV_API double MC_triple_product(const double a[3], const double b[3], const double c[3])
{
    double x[3];
    kvm::cross(a, b, x);
    return kvm::dot(x, c);
}

KV_API void MC_proj_point_onto_line(const double p[3], const double dir[3], const double q[3],
                                    double out[3])
{
    double s = kvm::dot(p, dir) - kvm::dot(q, dir);
    MC_aApB(s, dir, q, out);
}

KV_API void MC_perp_from_line_to_point(const double p[3], const double dir[3], const double q[3],
                                       double out[3])
{
    double foot[3], w[3];
    MC_proj_point_onto_line(p, dir, q, foot);
    kvm::sub(p, foot, w);
    MC_v_unit(w);
    kvm::copy(w, out);
}

KV_API kv_logical MC_q_point_on_line(const double p[3], const double dir[3], const double q[3])
{
    double foot[3];
    MC_proj_point_onto_line(p, dir, q, foot);
    return kvm::dist2(p, foot) <= 1e-8;
}

KV_API void MC_proj_point_onto_plane(const double p[3], const double n[3], double d, double out[3])
{
    double s = kvm::dot(p, n) - d;
    double r[3] = {p[0] - s * n[0], p[1] - s * n[1], p[2] - s * n[2]};
    kvm::copy(r, out);
}

} // extern "C"
