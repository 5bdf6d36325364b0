/*
 * 4x4 transforms: composition, inversion, comparison, repair of the linear part, and the
 * construction of scalings, rotations, mirrors and the motion between two coordinate systems.
 *
 * How it works. An MTX4 is row-major; a point p maps to M (p, 1). MTX4_multiply(a, b) is b a,
 * so a is applied first. Constructions about a point c are built as T(c) L T(-c) with two
 * multiplications, L being the linear map with zero translation.
 *
 * Inversion first equilibrates M (rows, then columns, scaled by powers of two so that each has
 * a largest magnitude near 1; a transform's translation column and linear part then weigh
 * alike), then solves A X = I by LU decomposition with partial pivoting. A matrix is reported
 * singular when it holds a value that is not finite, has a zero row or column or a zero pivot,
 * or when the reciprocal condition number 1 / (|A|_1 |A^-1|_1) of the equilibrated matrix is
 * below 1e-14, i.e. when it is singular to working precision. A singular matrix is never
 * reported as inverted.
 *
 * No state; every routine computes into temporaries, so out may be an input.
 */
#include <kvmath/mtx.h>

#include <cmath>
#include <cstring>

#include <kvmath/hxform.h>
#include <kvmath/vec.h>

#include "math/mtx3.h"
#include "math/vecops.h"

namespace {

constexpr double kNullSquared = 1e-20;
constexpr double kMinRcond = 1e-14;
/* With partial pivoting |L^-1|_1 <= 2^3, so an equilibrated matrix (|A|_1 >= 0.5) with a pivot
   below kMinRcond / 16 has a reciprocal condition number below kMinRcond: refusing it early
   keeps the substitutions far from overflow. */
constexpr double kMinPivot = kMinRcond / 16;
constexpr double kDegreesToRadians = 0.01745329251994328;

void identity(double m[16])
{
    std::memset(m, 0, 16 * sizeof(double));
    m[0] = m[5] = m[10] = m[15] = 1.0;
}

void translation(const double v[3], double sign, double m[16])
{
    identity(m);
    m[3] = sign * v[0];
    m[7] = sign * v[1];
    m[11] = sign * v[2];
}

void get_3x3(const double m[16], double r[9])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = m[4 * i + j];
}

void put_3x3(const double r[9], double m[16])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[4 * i + j] = r[3 * i + j];
}

/* The linear map r widened to 4x4, with zero translation and row 3 (0, 0, 0, 1). */
void widen(const double r[9], double m[16])
{
    identity(m);
    put_3x3(r, m);
}

/* out = T(center) L T(-center) for the 3x3 linear map l. */
void about_point(const double center[3], const double l[9], double out[16])
{
    double to_origin[16], linear[16], back[16], tmp[16];
    translation(center, -1.0, to_origin);
    widen(l, linear);
    translation(center, 1.0, back);
    MTX4_multiply(to_origin, linear, tmp);
    MTX4_multiply(tmp, back, out);
}

/* The exponent e with 2^(e-1) <= s < 2^e: scaling by 2^-e is exact and brings s into [0.5, 1). */
int scale_exponent(double s)
{
    int e;
    std::frexp(s, &e);
    return e;
}

/* LU decomposition with partial pivoting of the 4x4 matrix a in place, rows permuted as perm
   records. false on a pivot below kMinPivot. */
bool lu_decompose(double a[4][4], int perm[4])
{
    for (int r = 0; r < 4; ++r)
        perm[r] = r;
    for (int k = 0; k < 4; ++k) {
        int p = k;
        for (int r = k + 1; r < 4; ++r)
            if (std::fabs(a[r][k]) > std::fabs(a[p][k]))
                p = r;
        if (!(std::fabs(a[p][k]) >= kMinPivot))
            return false;
        if (p != k) {
            for (int c = 0; c < 4; ++c) {
                double t = a[k][c];
                a[k][c] = a[p][c];
                a[p][c] = t;
            }
            int i = perm[k];
            perm[k] = perm[p];
            perm[p] = i;
        }
        for (int r = k + 1; r < 4; ++r) {
            double f = a[r][k] / a[k][k];
            a[r][k] = f;
            for (int c = k + 1; c < 4; ++c)
                a[r][c] -= f * a[k][c];
        }
    }
    return true;
}

/* Solves L U x = P b for the factors of lu_decompose. */
void lu_solve(const double a[4][4], const int perm[4], const double b[4], double x[4])
{
    double y[4];
    for (int r = 0; r < 4; ++r) {
        double s = b[perm[r]];
        for (int c = 0; c < r; ++c)
            s -= a[r][c] * y[c];
        y[r] = s;
    }
    for (int r = 3; r >= 0; --r) {
        double s = y[r];
        for (int c = r + 1; c < 4; ++c)
            s -= a[r][c] * x[c];
        x[r] = s / a[r][r];
    }
}

/* The 1-norm (largest column sum of magnitudes) of a 4x4 matrix. */
double norm1(const double a[4][4])
{
    double best = 0.0;
    for (int c = 0; c < 4; ++c) {
        double s = 0.0;
        for (int r = 0; r < 4; ++r)
            s += std::fabs(a[r][c]);
        best = std::fmax(best, s);
    }
    return best;
}

/* The inverse of m, or false when m is singular to working precision. */
bool invert(const double m[16], double out[16])
{
    /* Equilibrate: A = Dr M Dc with rows, then columns, scaled to a largest magnitude in
       [0.5, 1). The linear part and the translation column then weigh alike, whatever units
       the transform carries, and M^-1 = Dc A^-1 Dr. */
    double a[4][4];
    int row_exp[4], col_exp[4];
    for (int r = 0; r < 4; ++r) {
        double big = 0.0;
        for (int c = 0; c < 4; ++c)
            big = std::fmax(big, std::fabs(m[4 * r + c]));
        if (!(big > 0.0))
            return false; /* a zero row */
        row_exp[r] = scale_exponent(big);
        for (int c = 0; c < 4; ++c)
            a[r][c] = std::ldexp(m[4 * r + c], -row_exp[r]);
    }
    for (int c = 0; c < 4; ++c) {
        double big = 0.0;
        for (int r = 0; r < 4; ++r)
            big = std::fmax(big, std::fabs(a[r][c]));
        if (!(big > 0.0))
            return false; /* a zero column */
        col_exp[c] = scale_exponent(big);
        for (int r = 0; r < 4; ++r)
            a[r][c] = std::ldexp(a[r][c], -col_exp[c]);
    }
    const double norm_a = norm1(a);
    double lu[4][4];
    std::memcpy(lu, a, sizeof a);
    int perm[4];
    if (!lu_decompose(lu, perm))
        return false;
    double inv[4][4];
    for (int j = 0; j < 4; ++j) {
        double e[4] = {0.0, 0.0, 0.0, 0.0}, x[4];
        e[j] = 1.0;
        lu_solve(lu, perm, e, x);
        for (int r = 0; r < 4; ++r)
            inv[r][j] = x[r];
    }
    /* Singular to working precision: the reciprocal condition number of the equilibrated
       matrix is below kMinRcond (rank-deficient matrices land near 1e-16 there). */
    double rcond = 1.0 / (norm_a * norm1(inv));
    if (!(rcond >= kMinRcond))
        return false;
    /* Undo the scaling, refusing an inverse too large to represent (never overflowing). */
    double result[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double v = inv[r][c];
            int shift = -col_exp[r] - row_exp[c];
            if (v != 0.0 && std::ilogb(v) + shift > 1020)
                return false;
            result[4 * r + c] = std::ldexp(v, shift);
        }
    std::memcpy(out, result, sizeof result);
    return true;
}

bool is_null(const double v[3]) { return !(kvm::len2(v) > kNullSquared); }

} // namespace

extern "C" {

KV_API void MTX4_multiply(const double a[16], const double b[16], double out[16])
{
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += b[4 * i + k] * a[4 * k + j];
            r[4 * i + j] = s;
        }
    std::memcpy(out, r, sizeof r);
}

KV_API void MTX4_multiply_t(const double a[16], const double b[16], double out[16])
{
    double r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += b[4 * i + k] * a[4 * j + k];
            r[4 * i + j] = s;
        }
    std::memcpy(out, r, sizeof r);
}

KV_API void MTX4_fixup(double m[16])
{
    double r[9];
    get_3x3(m, r);
    MTX3_fixup(r);
    put_3x3(r, m);
}

KV_API kv_logical MTX4_is_ortho_normal(const double m[16])
{
    double r[9];
    get_3x3(m, r);
    return MTX3_is_ortho_normal(r);
}

KV_API int MTX4_ortho_normalize(double m[16])
{
    double r[9];
    get_3x3(m, r);
    int result = MTX3_ortho_normalize(r);
    if (result == 1)
        put_3x3(r, m);
    return result;
}

KV_API int MTX4_invert(const double m[16], double out[16])
{
    if (!kvm::all_finite(m, 16))
        return 1;
    return invert(m, out) ? 0 : 1;
}

KV_API kv_logical MTX4_is_equal(const double a[16], const double b[16], double tol)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tol))
            return 0;
    return MTX4_is_ortho_normal(a) == MTX4_is_ortho_normal(b);
}

KV_API kv_logical MTX4_is_equal_transform(const double a[16], const double b[16],
                                          double rotation_tol, double distance_tol,
                                          double scale_tol)
{
    if (!(std::fabs(a[15] - b[15]) <= scale_tol))
        return 0;
    double ta[3] = {a[3], a[7], a[11]}, tb[3] = {b[3], b[7], b[11]};
    if (!(kvm::dist2(ta, tb) <= distance_tol * distance_tol))
        return 0;
    double ra[9], rb[9];
    get_3x3(a, ra);
    get_3x3(b, rb);
    return MTX3_is_equal(ra, rb, rotation_tol);
}

KV_API kv_logical MTX4_is_identity(const double m[16], double tol)
{
    double id[16];
    identity(id);
    return MTX4_is_equal(m, id, tol);
}

KV_API void MTX4_scaling(const double center[3], const double factors[3], double out[16])
{
    double s[9] = {factors[0], 0.0, 0.0, 0.0, factors[1], 0.0, 0.0, 0.0, factors[2]};
    about_point(center, s, out);
}

KV_API int MTX4_rotation(const double center[3], const double axis[3], double angle,
                         double out[16])
{
    if (is_null(axis))
        return 1;
    double u[3], l;
    if (!VEC3_unitize(axis, 1e-10, &l, u))
        return 1;
    if (angle < 0.0) {
        kvm::scale(-1.0, u, u);
        angle = -angle;
    }
    double r[9];
    MTX3_rot_about_axis(angle * kDegreesToRadians, u, r);
    about_point(center, r, out);
    return 0;
}

KV_API int MTX4_mirror(const double point[3], const double normal[3], double out[16])
{
    if (is_null(normal))
        return 1;
    double n[3], l;
    if (!VEC3_unitize(normal, 1e-10, &l, n))
        return 1;
    double r[9];
    h924_(n, r);
    about_point(point, r, out);
    return 0;
}

KV_API int MTX4_csys_to_csys(const double origin_a[3], const double x_a[3], const double y_a[3],
                             const double origin_b[3], const double x_b[3], const double y_b[3],
                             double out[16])
{
    if (is_null(x_a) || is_null(y_a) || is_null(x_b) || is_null(y_b))
        return 1;
    double ma[9], mb[9];
    if (!MTX3_init(x_a, y_a, ma) || !MTX3_init(x_b, y_b, mb))
        return 1;
    double ma4[16], mb4[16], mb_inverse[16];
    widen(ma, ma4);
    widen(mb, mb4);
    if (MTX4_invert(mb4, mb_inverse) != 0)
        return 1;
    double to_origin[16], back[16], t1[16], t2[16];
    translation(origin_a, -1.0, to_origin);
    translation(origin_b, 1.0, back);
    MTX4_multiply(to_origin, ma4, t1);
    MTX4_multiply(t1, mb_inverse, t2);
    MTX4_multiply(t2, back, out);
    return 0;
}

} // extern "C"
