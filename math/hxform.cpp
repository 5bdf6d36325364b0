/*
 * Transformation arrays, matrices and frames of the numbered family.
 *
 * How it works.
 *  - A transform array is {M (9), t (3), s}: points map to M p + t, lengths to abs(s) L. Moving a
 *    point between coordinate systems (h957_) goes through absolute coordinates: A^T p, then the
 *    transform, then B y.
 *  - The orientation after a transform (h964_): each axis of A is moved by M (the rows of
 *    A M^T), and MTX3_init makes a right-handed orthonormal matrix of the moved X and Y, which
 *    drops a uniform scale and a mirror (Z is always X x Y). Moved axes that are dependent are
 *    repaired with MTX3_ortho_normalize instead, so the routine always answers.
 *    At checking level 1 or more it also runs the method it replaced on copies (the moved axes
 *    divided by the scale factor, signed for Z, so that a mirror carried by a negative scale
 *    factor comes out right-handed, and refused when left-handed) and compares: a failure of
 *    either method is noted and printed, and a disagreement of two orthonormal answers by more
 *    than 1e-8 is printed and raised as the internal error. The texts, source name ".\h964" and
 *    line numbers are those the system log has always shown for these checks.
 *  - Products keep the operand order of MTX3_multiply: h120_(a, b) = b a, a applied first (h120_
 *    and h121_ are MTX3_multiply and MTX4_multiply). h122_ writes its product while it reads
 *    (out must be neither operand); h150_ copies its first operand before it writes.
 *  - The 3x3 inverse (h125_) is the adjugate over the determinant a . (b x c) of the rows: the
 *    columns of the inverse are b x c, c x a and a x b, divided by it.
 *  - The n x n inverse (h126a) solves the LU factors of ludcmp_a for each unit vector. A matrix
 *    that could only be factored by replacing an exactly zero pivot is refused as singular, as
 *    MTX4_invert refuses one, rather than answered with an inverse of huge values.
 *
 * No state; only h126a allocates (work space freed before it returns). Only h964_ writes to the
 * system log, and only at checking level 1 or more.
 */
#include <kvmath/hxform.h>

#include <cmath>
#include <cstring>

#include <kvmath/hangle.h>
#include <kvmath/hbase.h>
#include <kvmath/ludcmp.h>
#include <kvmath/mtx.h>
#include <kvmath/vcsys.h>
#include <torvo/error.h>
#include <torvo/mach.h>

#include "math/hbase.h"
#include "math/hxform.h"
#include "math/ludcmp.h"
#include "math/vecops.h"

namespace {

/* Where the system log places h964_'s notes, prints and internal error. */
constexpr const char *kH964Source = ".\\h964";
constexpr int kH964OldMethodLine = 160;
constexpr int kH964FirstAttemptLine = 209;
constexpr int kH964CrossCheckLine = 249;
constexpr double kH964Agreement = 1e-8;

bool checking() { return MACH__checking_level >= 1; }

void copy9(const double *m, double *out) { std::memmove(out, m, 9 * sizeof(double)); }

void scaled_identity(double s, double m[9])
{
    const double r[9] = {s, 0, 0, 0, s, 0, 0, 0, s};
    copy9(r, m);
}

/* out = M v, through temporaries (out may be v). */
void apply(const double *M, const double *v, double *out) { h100_(v, M, out); }

/* out = M^T v. */
void apply_t(const double *M, const double *v, double *out)
{
    double x = M[0] * v[0] + M[3] * v[1] + M[6] * v[2];
    double y = M[1] * v[0] + M[4] * v[1] + M[7] * v[2];
    double z = M[2] * v[0] + M[5] * v[1] + M[8] * v[2];
    out[0] = x, out[1] = y, out[2] = z;
}

/* out = b a^T, element by element straight into out. */
void product_bt(const double *a, const double *b, double *out)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[3 * i + j] = b[3 * i] * a[3 * j] + b[3 * i + 1] * a[3 * j + 1] + b[3 * i + 2] * a[3 * j + 2];
}

void unit(const double *v, double *u)
{
    int status;
    vunt3_(v, &status, u);
}

} // namespace

namespace kvm {

void h964_print_vector(const char *label, const double v[3])
{
    ERROR_lprintf("%s\n       % 14.12e % 14.12e % 14.12e\n", label, v[0], v[1], v[2]);
}

void h964_print_matrix(const char *label, const double m[9])
{
    ERROR_lprintf("%s\n", label);
    for (int k = 0; k < 3; ++k)
        ERROR_lprintf("       % 14.12e % 14.12e % 14.12e\n", m[k], m[k + 3], m[k + 6]);
}

int h964_v14_method(const double A[9], const double T[13], double out[9])
{
    if (!checking())
        return 1;
    double tmp[9];
    MTX3_multiply_t(T, A, tmp);
    const double s = T[12];
    if (std::fabs(s - 1.0) > 1e-10) {
        /* A zero scale factor leaves nothing to divide by: the method has no answer. */
        if (s == 0.0)
            return 0;
        for (int i = 0; i < 6; ++i)
            tmp[i] *= 1.0 / std::fabs(s);
        for (int i = 6; i < 9; ++i)
            tmp[i] *= 1.0 / s;
    }
    double result[9];
    if (!MTX3_init_x_y_z(tmp, tmp + 3, tmp + 6, result))
        return 0;
    double z[3];
    kvm::cross(tmp, tmp + 3, z);
    if (kvm::dot(z, tmp + 6) < 0) {
        ERROR_lprintf("Old method of FTN(h964) () returning a left-handed matrix\n");
        return 0;
    }
    copy9(result, out);
    return 1;
}

void h964_cross_check(const double A[9], const double T[13], const double previous[9],
                      const double current[9])
{
    if (!checking() || !MTX3_is_ortho_normal(A) || !MTX3_is_ortho_normal(previous) ||
        MTX3_is_equal(current, previous, kH964Agreement))
        return;
    h964_print_matrix("transformation matrix", T);
    h964_print_matrix("orginal csys matrix", A);
    ERROR_lprintf("transformation scale factor = % 14.12e\n", T[12]);
    h964_print_matrix("V14 output result", previous);
    h964_print_matrix("V15 output result", current);
    ERROR_internal(kH964Source, kH964CrossCheckLine, "%s",
                   "V14 version of FTN(h964) () produced different result than V15 version.");
}

} // namespace kvm

extern "C" {

/* ---- transform arrays ------------------------------------------------------------------------ */

KV_API void h956_(const double p[3], const double T[13], double out[3])
{
    double x[3];
    apply(T, p, x);
    kvm::add(x, T + 9, out);
}

KV_API void h957_(const double p[3], const double T[13], const double A[9], const double B[9],
                  double out[3])
{
    double x[3];
    apply_t(A, p, x);
    h956_(x, T, x);
    apply(B, x, out);
}

KV_API void h954_(const double p[2], const double R[9], const double A[9], const double B[9],
                  double out[2])
{
    double T[13];
    std::memcpy(T, R, 9 * sizeof(double));
    T[9] = T[10] = T[11] = 0.0;
    T[12] = 1.0; /* not read */
    const double q[3] = {p[0], p[1], 0.0};
    double x[3];
    h957_(q, T, A, B, x);
    out[0] = x[0];
    out[1] = x[1];
}

KV_API void h959_(const double p[2], const double R[9], const double A[9], const double B[9],
                  double out[2])
{
    h954_(p, R, A, B, out);
}

KV_API void h955_(const double *angle, const double R[9], const double A[9], const double B[9],
                  double *out_angle, double direction[2])
{
    const double d[2] = {std::cos(*angle), std::sin(*angle)};
    double moved[2];
    h954_(d, R, A, B, moved);
    double a;
    h053_(&moved[1], &moved[0], &a);
    direction[0] = moved[0];
    direction[1] = moved[1];
    *out_angle = a;
}

KV_API void h958_(const double *angle, const double R[9], const double A[9], const double B[9],
                  double *out_angle, double direction[2])
{
    h955_(angle, R, A, B, out_angle, direction);
}

KV_API void h961_(const double *d, const double T[13], double *out) { *out = std::fabs(T[12]) * *d; }

KV_API void h962_(const double v[3], const double M[9], double out[3])
{
    double x[3];
    apply(M, v, x);
    unit(x, out);
}

KV_API void h963_(const double v[3], const double M[9], double out[3]) { apply(M, v, out); }

KV_API void h964_(const double A[9], const double T[13], double out[9])
{
    const bool check = checking();
    double previous[9];
    int previous_ok = 0;
    if (check) {
        double a[9], t[13];
        copy9(A, a);
        std::memcpy(t, T, sizeof t);
        previous_ok = kvm::h964_v14_method(a, t, previous);
        if (!previous_ok)
            ERROR_note(kH964Source, kH964OldMethodLine, "%s",
                       "Old method of FTN(h964) () failed to produce a matrix");
    }
    /* Row i of tmp is axis i of A moved by M. */
    double tmp[9], result[9];
    MTX3_multiply_t(T, A, tmp);
    const int made = MTX3_init(tmp, tmp + 3, result);
    if (!made) {
        if (check) {
            ERROR_note(kH964Source, kH964FirstAttemptLine, "%s",
                       "First attempt in FTN(h964) () failed to produce a matrix");
            kvm::h964_print_matrix("transformation matrix", T);
            kvm::h964_print_matrix("orginal csys matrix", A);
            kvm::h964_print_vector("X axis", tmp);
            kvm::h964_print_vector("Y axis", tmp + 3);
        }
        MTX3_ortho_normalize(tmp);
        copy9(tmp, result);
        if (check)
            kvm::h964_print_matrix("h964 output", result);
    }
    if (check && previous_ok && made)
        kvm::h964_cross_check(A, T, previous, result);
    copy9(result, out);
}

KV_API void h965_(double T1[13], const double T2[13])
{
    double m[9], scale[9];
    h120_(T1, T2, m);
    scaled_identity(1.0 / T2[12], scale);
    h120_(m, scale, m);
    double t[3];
    apply(T2, T1 + 9, t);
    kvm::add(t, T2 + 9, t);
    copy9(m, T1);
    kvm::copy(t, T1 + 9);
}

KV_API void h981_(const double p[3], const double A[9], const double T[13], double out[3])
{
    double B[9];
    h964_(A, T, B);
    h957_(p, T, A, B, out);
}

/* ---- 3x3 ------------------------------------------------------------------------------------- */

KV_API void h929_(const double R1[9], const double R2[9], const double *s, double out[9])
{
    double r2t[9], m[9];
    h110_(R2, r2t);
    h120_(R1, r2t, m);
    if (*s != 1.0) {
        double scale[9];
        scaled_identity(*s, scale);
        h120_(m, scale, m);
    }
    copy9(m, out);
}

KV_API void h120_(const double a[9], const double b[9], double out[9]) { MTX3_multiply(a, b, out); }

KV_API void h122_(const double a[9], const double b[9], double out[9]) { product_bt(a, b, out); }

KV_API void h150_(const double a[9], const double b[9], double out[9])
{
    double first[9];
    copy9(a, first);
    product_bt(first, b, out);
}

KV_API void h105_(const double v[3], const double M[9], double out[3]) { apply_t(M, v, out); }

KV_API void h106_(const double v[3], const double M1[9], const double M2[9], double out[3])
{
    double x[3];
    apply_t(M1, v, x);
    apply(M2, x, out);
}

KV_API void h102_(const double p[3], const double C[12], double out[3])
{
    double w[3];
    kvm::sub(p, C + 9, w);
    apply(C, w, out);
    out[2] = 0.0;
}

KV_API void h140_(const double R[9], const double p[3], const double M[9], const double t[3],
                  double out_matrix[9], double out_point[3])
{
    double rz[9], rt[9], m[9], x[3];
    copy9(R, rz);
    rz[6] = rz[7] = rz[8] = 0.0;
    h110_(R, rt);
    h120_(rz, M, m);
    h120_(m, rt, m);
    apply(R, p, x);
    kvm::add(x, t, x);
    apply_t(R, x, x);
    copy9(m, out_matrix);
    kvm::copy(x, out_point);
}

KV_API void h125_(const double M[9], double inverse[9], int *status)
{
    double det;
    h004_(M, M + 3, M + 6, &det);
    if (std::fabs(det) <= kvm::tolerance_at(0)) {
        *status = 1;
        return;
    }
    double c0[3], c1[3], c2[3];
    kvm::cross(M + 3, M + 6, c0);
    kvm::cross(M + 6, M, c1);
    kvm::cross(M, M + 3, c2);
    const double r[9] = {c0[0] / det, c1[0] / det, c2[0] / det,
                         c0[1] / det, c1[1] / det, c2[1] / det,
                         c0[2] / det, c1[2] / det, c2[2] / det};
    copy9(r, inverse);
    *status = 0;
}

KV_API void h160_(double M[9]) { scaled_identity(1.0, M); }

KV_API void h922_(const double *s, double M[9]) { scaled_identity(*s, M); }

KV_API void h924_(const double n[3], double M[9])
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = (i == j ? 1.0 : 0.0) - 2.0 * n[i] * n[j];
    copy9(r, M);
}

KV_API void h750_(const double M[9], int *flag)
{
    const double l1 = kvm::len(M), l2 = kvm::len(M + 3), l3 = kvm::len(M + 6);
    const double dots[3] = {kvm::dot(M, M + 3), kvm::dot(M, M + 6), kvm::dot(M + 3, M + 6)};
    *flag = std::fabs(l1 - l2) + std::fabs(l2 - l3) <= 1e-9 * l1 && kvm::len(dots) <= 1e-9 ? 1 : 0;
}

KV_API void h751_(double M[9], int *status)
{
    int st;
    vunt3_(M + 6, &st, M + 6);
    if (st)
        vunt3_(M + 3, &st, M + 3);
    if (!st) {
        *status = 0;
        return;
    }
    vcru3_(M + 3, M + 6, &st, M);
    vcru3_(M + 6, M, &st, M + 3);
    *status = st;
}

/* ---- 4x4 and general ------------------------------------------------------------------------- */

KV_API void h130_(const double M[9], double out[16])
{
    const double r[16] = {M[0], M[1], M[2], 0.0, M[3], M[4], M[5], 0.0,
                          M[6], M[7], M[8], 0.0, 0.0,  0.0,  0.0,  1.0};
    std::memmove(out, r, sizeof r);
}

KV_API void h123_(const double R[9], const double B[16], double out[16])
{
    double r4[16];
    h130_(R, r4);
    h121_(r4, B, out);
}

KV_API void h121_(const double a[16], const double b[16], double out[16]) { MTX4_multiply(a, b, out); }

KV_API void h111_(const double M[16], double out[16]) { kvm::transpose<4>(M, out); }

KV_API void h101_(const double v[4], const double M[16], double out[4])
{
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = M[4 * i] * v[0] + M[4 * i + 1] * v[1] + M[4 * i + 2] * v[2] + M[4 * i + 3] * v[3];
    std::memmove(out, r, sizeof r);
}

KV_API void h104_(const double p[3], const double M[16], double out[3])
{
    const double v[4] = {p[0], p[1], p[2], 1.0};
    double r[4];
    h101_(v, M, r);
    const double w = r[3];
    out[0] = r[0] / w;
    out[1] = r[1] / w;
    out[2] = r[2] / w;
}

KV_API void h114_(const double v[3], const double M[16], double out[3])
{
    static const double origin[3] = {0.0, 0.0, 0.0};
    double a[3], b[3];
    h104_(v, M, a);
    h104_(origin, M, b);
    kvm::sub(a, b, out);
}

KV_API void h1006_(const int *n, const double *s, const double *a, double *out)
{
    const double f = *s;
    for (int i = 0; i < *n; ++i)
        out[i] = f * a[i];
}

KV_API int h126a(double **a, int n, double **y)
{
    return kvm::lu_solve_columns(
        a, n, n,
        [&](int j, double *column) {
            for (int i = 0; i < n; ++i)
                column[i] = i == j ? 1.0 : 0.0;
        },
        [&](int j, const double *column) {
            for (int i = 0; i < n; ++i)
                y[i][j] = column[i];
        });
}

KV_API void h127y(int k, int n, int m, const double *x, double *const *w, double *out)
{
    for (int r = 0; r < n; ++r) {
        double *row = out + static_cast<long>(r) * m;
        for (int j = 0; j < m; ++j)
            row[j] = 0.0;
        for (int i = 0; i < k; ++i) {
            const double f = w[r][i];
            const double *xi = x + static_cast<long>(i) * m;
            for (int j = 0; j < m; ++j)
                row[j] += f * xi[j];
        }
    }
}

/* ---- frames ---------------------------------------------------------------------------------- */

KV_API void h275_(const double p[3], const double R[9], const double c[3], const double *angle,
                  double out[3])
{
    double q[3];
    kvm::sub(p, c, q);
    apply(R, q, q);
    const double cs = std::cos(*angle), sn = std::sin(*angle);
    const double x = cs * q[0] - sn * q[1], y = cs * q[1] + sn * q[0];
    q[0] = x;
    q[1] = y;
    apply_t(R, q, q);
    kvm::add(q, c, out);
}

KV_API void h551_(const double *x, const double *y, const int *s1, const int *s2, const int *s3,
                  double M[9])
{
    const double xx = *x * *x, yy = *y * *y;
    const double v[3] = {*s1 * std::sqrt(1.0 + yy - xx), *s2 * std::sqrt(1.0 + xx - yy),
                         *s3 * std::sqrt(xx + yy - 1.0)};
    double r[9];
    unit(v, r + 6);
    const double xr[3] = {-r[7], r[6], 0.0};
    unit(xr, r);
    double vx[3];
    kvm::cross(v, r, vx);
    unit(vx, r + 3);
    copy9(r, M);
}

KV_API void h881_(const double P[6], const double c[3], double M[9])
{
    double r[9], ab[3], cb[3];
    kvm::sub(P, P + 3, ab);
    kvm::sub(c, P + 3, cb);
    unit(ab, r);
    int st;
    vcru3_(r, cb, &st, r + 6);
    kvm::cross(r + 6, r, r + 3);
    copy9(r, M);
}

KV_API void h960_(const double p0[3], const double p1[3], const double p2[3], double M[9],
                  int *status)
{
    double r[9], d[3];
    kvm::sub(p1, p0, d);
    unit(d, r);
    kvm::sub(p2, p1, d);
    unit(d, r + 3);
    int st;
    vcru3_(r, r + 3, &st, r + 6);
    if (st)
        kvm::cross(r + 6, r, r + 3);
    copy9(r, M);
    *status = st;
}

} // extern "C"
