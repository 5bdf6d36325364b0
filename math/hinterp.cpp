/*
 * B-spline interpolation of the numbered family: knot placement, collocation matrices (dense
 * and band), right-hand sides, the interpolation drivers, and the scalar cubic with its
 * monotonicity check.
 *
 * How it works.
 *  - Collocation: the poles P solve sum_j N(j, k)(u_i) P_j = point i for each point parameter,
 *    sum_j N^(r)(j, k)(v_c) P_j = value c for each condition (derivative order r), and, for a
 *    periodic curve, 9 P_r - 9 P_(m - w + r) = 0 (the first w poles equal the last w). A row
 *    holds the k basis values of the parameter's span; point parameters are looked up with
 *    h0917 at 1e-5, condition parameters with h0918, each moved 5e-13 inside when it equals the
 *    last knot of the range, and the values come from h0916.
 *  - The band system of an open curve has half bandwidth k - 1 when its rows follow the
 *    parameter order (a condition at a point's parameter just before that point): it is solved
 *    by the band LU without pivoting, one coordinate at a time. A basis value that would fall
 *    outside the band (knots that do not suit the parameters) is not written: the fill stops
 *    there as at any basis failure, and the zero row that is left makes the solve fail.
 *  - Every other system (periodic, or with curvature conditions) is dense and solved by the LU
 *    solver with the d coordinates as right-hand sides.
 *  - Knot placement (h0914_) averages breakpoints: the point parameters, each followed by the
 *    condition parameters at it (a condition at no point parameter takes its place in order,
 *    so that the list always has m entries), padded at the seam of a periodic curve. The m - k
 *    interior knot slots are shared among the ceil((m - w)/(k - w)) - 1 interior values as
 *    evenly as possible; each value is the mean of the k - mult breakpoints above its slots.
 *    A value that is not a multiple of 1/2048 is replaced by the simplest dyadic fraction (h128)
 *    within a quarter of the distance to its neighbours, kept among the breakpoints it averages.
 *  - The driver (h0913) sizes the system with w = min(value + 1, k - 1) and refuses what its
 *    knot generator cannot size alike: a periodic curve with continuity value 0 above order 2
 *    (the generator would take k - 1 seam conditions), and any generator count other than
 *    k + m. The order-4 generator is used only when its count is the knots it writes.
 *
 * No state. The band solver reports through the error register, which these routines flush
 * before they start and after a failure. Matrices and work arrays are storage-manager blocks,
 * freed before returning.
 */
#include <kvmath/hspline.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <kvmath/ecurve.h>
#include <kvmath/hcubic.h>
#include <kvmath/hxform.h>
#include <kvmath/knotseq.h>
#include <kvmath/merror.h>
#include <kvmath/solve.h>
#include <torvo/sm.h>

#include "math/hspline.h"

namespace {

constexpr double kConditionAtPoint = 1e-10;
constexpr double kBandSameParameter = 1e-12;
constexpr double kPointReach = 1e-5;
constexpr double kInside = 5e-13;
constexpr double kDyadicStep = 1.0 / 2048.0;
constexpr double kDyadicReach = 1e-8;
constexpr double kSeam = 9.0;
/* The largest system solved densely: m x m doubles addressable by the storage manager. */
constexpr int kDenseMax = 16383;

/* The descriptor with its derived counts. */
struct Interp {
    int n, k, periodic, d, s, c, cont;
    int w; /* seam count min(value + 1, k - 1) */
    int m; /* unknowns */
};

bool read_descriptor(const int *desc, Interp &I)
{
    I = {desc[0], desc[1], desc[2], desc[3], desc[4], desc[5], desc[6], 0, 0};
    if (I.n < 1 || I.k < 2 || I.k > kvm::kBasisMaxOrder || I.d < 1 || I.s < 0 || I.c < 0 ||
        I.cont < 0)
        return false;
    I.w = std::min(I.cont, I.k - 2) + 1;
    const long m = long(I.n) + I.s + I.c + (I.periodic ? I.w : 0);
    if (m < I.k || m > INT_MAX / 64)
        return false;
    I.m = int(m);
    return true;
}

/* A parameter equal to the last knot of the range moved inside. */
double inside_range(double t, const double *knots, int m)
{
    return t == knots[m] ? t - kInside : t;
}

/* The k basis values (derivative order r) of the span of t: values[0..k-1] for the columns
   *first .. *first + k - 1. Points look their span up with h0917 at 1e-5, conditions with h0918.
   False at a basis failure (a parameter outside the knots, a span whose columns leave the m
   unknowns, a negative order). */
bool basis_row(const Interp &I, const double *knots, double t, bool condition, int r,
               double *values, int *first)
{
    const int N = I.k + I.m;
    if (r < 0)
        return false;
    t = inside_range(t, knots, I.m);
    const int span = condition ? h0918(&t, knots, N, I.k) : h0917(t, knots, N, kPointReach);
    if (span < I.k - 1 || span > I.m - 1)
        return false;
    *first = span - I.k + 1;
    double derivatives[kvm::kBasisMaxOrder];
    for (int i = 0; i < I.k; ++i) {
        if (r >= I.k) {
            values[i] = 0.0;
        } else {
            if (h0916(N, knots, *first + i, I.k, t, r, derivatives) != 0)
                return false;
            values[i] = derivatives[r];
        }
    }
    return true;
}

/* The dense system of h0913b solved by the LU solver; its code, or -1 when it cannot be set
   up. */
int dense_solve(const Interp &I, const int *desc, const double *values, const double *params,
                const double *cparams, const int *corders, const double *cvalues,
                const double *knots, double *poles)
{
    const int m = I.m;
    if (m > kDenseMax)
        return -1;
    auto *matrix = static_cast<double *>(SM_calloc(m * m, int(sizeof(double))));
    auto *rows_a = static_cast<double **>(SM_alloc(m * int(sizeof(double *))));
    auto *rows_b = static_cast<double **>(SM_alloc(m * int(sizeof(double *))));
    int code = -1;
    if (matrix && rows_a && rows_b) {
        /* A basis failure leaves zero rows, which the solver refuses as singular. */
        h0926_(desc, knots, params, cparams, corders, matrix);
        h0927_(desc, values, cvalues, poles);
        for (int i = 0; i < m; ++i) {
            rows_a[i] = matrix + long(m) * i;
            rows_b[i] = poles + long(I.d) * i;
        }
        code = SOLVE_lu_solver(rows_a, rows_b, m, I.d);
    }
    SM_free(rows_b);
    SM_free(rows_a);
    SM_free(matrix);
    return code;
}

} // namespace

/* ---- knot placement -------------------------------------------------------------------------- */

KV_API int h0914_(const int desc[7], const double *params, const double *cparams, int *N,
                  double *knots)
{
    const int n = desc[0], k = desc[1], periodic = desc[2], s = desc[4], c = desc[5],
              cont = desc[6];
    if (n < 1 || k < 2 || s < 0 || c < 0 || cont < 0)
        return -1;
    if (k == 2 && cont == 0) {
        /* The linear case: every parameter a knot, the ends doubled. */
        const int np = periodic ? n + 1 : n;
        knots[0] = params[0];
        for (int i = 0; i < np; ++i)
            knots[i + 1] = params[i];
        knots[np + 1] = params[n - 1];
        if (periodic) {
            knots[0] = knots[1] - (knots[np] - knots[np - 1]);
            knots[np + 1] = knots[np] + (knots[2] - knots[1]);
        }
        *N = np + 2;
        return 0;
    }
    const int w = cont != 0 ? std::min(cont + 1, k - 1) : k - 1;
    const long mm = long(n) + s + c + (periodic ? w : 0);
    if (mm < k || mm > INT_MAX / 16)
        return -1;
    const int m = int(mm), conditions = s + c;

    auto *breakpoints = static_cast<double *>(SM_alloc(m * int(sizeof(double))));
    auto *used = static_cast<unsigned char *>(SM_calloc(conditions > 0 ? conditions : 1, 1));
    auto *values = static_cast<double *>(SM_alloc(m * int(sizeof(double))));
    auto *mults = static_cast<int *>(SM_alloc(m * int(sizeof(int))));
    if (!breakpoints || !used || !values || !mults) {
        SM_free(mults);
        SM_free(values);
        SM_free(used);
        SM_free(breakpoints);
        return -1;
    }
    /* Breakpoints: each point parameter followed by the conditions at it; a condition at no
       point parameter in its place in order, before the first larger point parameter. used[j]:
       0 at a point and not yet placed, 1 placed, 2 at no point and not yet placed. */
    for (int j = 0; j < conditions; ++j) {
        bool at_a_point = false;
        for (int q = 0; q < n && !at_a_point; ++q)
            at_a_point = std::fabs(cparams[j] - params[q]) <= kConditionAtPoint;
        used[j] = at_a_point ? 0 : 2;
    }
    int len = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < conditions; ++j)
            if (used[j] == 2 && cparams[j] < params[i]) {
                used[j] = 1;
                breakpoints[len++] = cparams[j];
            }
        breakpoints[len++] = params[i];
        for (int j = 0; j < conditions; ++j)
            if (used[j] == 0 && std::fabs(cparams[j] - params[i]) <= kConditionAtPoint) {
                used[j] = 1;
                breakpoints[len++] = params[i];
            }
    }
    for (int j = 0; j < conditions; ++j)
        if (used[j] != 1)
            breakpoints[len++] = cparams[j];
    if (periodic) {
        /* The seam: u[0] repeated to count0 - h + w entries at the front, u[n] h times at the
           end, h = (count0 + w) / 2. */
        int count0 = 0;
        while (count0 < len && breakpoints[count0] == params[0])
            ++count0;
        const int h = (count0 + w) / 2;
        const int front = count0 - h + w;
        const int rest = len - count0;
        std::memmove(breakpoints + front, breakpoints + count0, sizeof(double) * size_t(rest));
        std::fill(breakpoints, breakpoints + front, params[0]);
        len = front + rest;
        for (int i = 0; i < h; ++i)
            breakpoints[len++] = params[n];
    }
    /* Interior values: G = ceil((m - w)/(k - w)) - 1 of them over the m - k slots. */
    const int slots = m - k, mu = k - w;
    const int groups = (m - w + mu - 1) / mu;
    const int G = groups > 1 ? groups - 1 : 0;
    int off = 0;
    for (int j = 0; j < G; ++j) {
        mults[j] = slots / G + (j < slots % G ? 1 : 0);
        double sum = 0.0;
        for (int i = off + mults[j]; i <= off + k - 1; ++i)
            sum += breakpoints[i];
        values[j] = sum / (k - mults[j]);
        off += mults[j];
    }
    off = 0;
    for (int j = 0; j < G; ++j) {
        const double v = values[j];
        if (std::fabs(v - std::nearbyint(v / kDyadicStep) * kDyadicStep) > kDyadicReach) {
            const double previous = j > 0 ? values[j - 1] : 0.0;
            const double next = j + 1 < G ? values[j + 1] : 1.0;
            double lo = v - (v - previous) / 4.0, hi = v + (next - v) / 4.0;
            const double clo = std::max(lo, breakpoints[off + mults[j]]);
            const double chi = std::min(hi, breakpoints[off + k - 1]);
            if (clo < chi)
                lo = clo, hi = chi;
            values[j] = h128(lo, hi);
        }
        off += mults[j];
    }
    /* Ends and interior. */
    const int total = k + m;
    const double start = params[0], end = periodic ? params[n] : params[n - 1];
    const int ext = periodic ? w : 0, seam = k - ext;
    int at = 0;
    for (int i = 0; i < ext; ++i)
        knots[at++] = 0.0; /* continued below */
    for (int i = 0; i < seam; ++i)
        knots[at++] = start;
    for (int j = 0; j < G; ++j)
        for (int r = 0; r < mults[j]; ++r)
            knots[at++] = values[j];
    for (int i = 0; i < seam; ++i)
        knots[at++] = end;
    for (int i = 0; i < ext; ++i)
        knots[at++] = 0.0;
    if (periodic) {
        const double period = end - start;
        const int D = m - w;
        for (int i = ext - 1; i >= 0; --i)
            knots[i] = knots[i + D] - period;
        for (int i = total - ext; i < total; ++i)
            knots[i] = knots[i - D] + period;
    }
    *N = total;
    SM_free(mults);
    SM_free(values);
    SM_free(used);
    SM_free(breakpoints);
    return 0;
}

/* ---- collocation ----------------------------------------------------------------------------- */

KV_API int h0926_(const int desc[7], const double *knots, const double *params,
                  const double *cparams, const int *corders, double *matrix)
{
    Interp I;
    if (!read_descriptor(desc, I))
        return 2;
    const int m = I.m;
    std::fill(matrix, matrix + long(m) * m, 0.0);
    double values[kvm::kBasisMaxOrder];
    int first;
    for (int i = 0; i < I.n; ++i) {
        if (!basis_row(I, knots, params[i], false, 0, values, &first))
            return 2;
        std::copy(values, values + I.k, matrix + long(m) * i + first);
    }
    for (int j = 0; j < I.s + I.c; ++j) {
        if (!basis_row(I, knots, cparams[j], true, corders[j], values, &first))
            return 2;
        std::copy(values, values + I.k, matrix + long(m) * (I.n + j) + first);
    }
    if (I.periodic)
        for (int r = 0; r < I.w; ++r) {
            double *row = matrix + long(m) * (I.n + I.s + I.c + r);
            row[r] = kSeam;
            row[m - I.w + r] = -kSeam;
        }
    return 0;
}

KV_API int h0926a(const int desc[7], const double *knots, const double *params,
                  const double *cparams, const double *values, const double *cvalues,
                  double **rows, double *rhs)
{
    Interp I;
    if (!read_descriptor(desc, I))
        return 2;
    const int conditions = I.s + I.c, half = I.k - 1, d = I.d;
    auto *used = static_cast<unsigned char *>(SM_calloc(conditions > 0 ? conditions : 1, 1));
    if (!used)
        return 2;
    int row = 0;
    double basis[kvm::kBasisMaxOrder];
    int first;
    /* One row: the basis values placed when all of them lie in the row's band. */
    auto emit = [&](double t, bool condition, const double *value) {
        if (!basis_row(I, knots, t, condition, condition ? 1 : 0, basis, &first))
            return false;
        if (first < row - half || first + I.k - 1 > row + half)
            return false;
        for (int i = 0; i < I.k; ++i)
            rows[row][first + i] = basis[i];
        std::memcpy(rhs + long(d) * row, value, sizeof(double) * size_t(d));
        ++row;
        return true;
    };
    bool ok = true;
    for (int i = 0; i < I.n && ok; ++i) {
        for (int j = 0; j < conditions && ok; ++j)
            if (!used[j] && cparams[j] <= params[i] + kBandSameParameter) {
                used[j] = 1;
                ok = emit(cparams[j], true, cvalues + long(d) * j);
            }
        if (ok)
            ok = emit(params[i], false, values + long(d) * i);
    }
    for (int j = 0; j < conditions && ok; ++j)
        if (!used[j])
            ok = emit(cparams[j], true, cvalues + long(d) * j);
    if (ok && I.periodic)
        for (int r = 0; r < I.w; ++r, ++row) {
            const int columns[2] = {r, I.m - I.w + r};
            const double entries[2] = {kSeam, -kSeam};
            for (int e = 0; e < 2; ++e)
                if (std::abs(columns[e] - row) <= half)
                    rows[row][columns[e]] = entries[e];
            std::fill(rhs + long(d) * row, rhs + long(d) * (row + 1), 0.0);
        }
    SM_free(used);
    return ok ? 0 : 2;
}

KV_API void h0927_(const int desc[7], const double *values, const double *cvalues, double *rhs)
{
    Interp I;
    if (!read_descriptor(desc, I))
        return;
    const long d = I.d;
    std::memmove(rhs, values, sizeof(double) * size_t(d * I.n));
    if (I.s + I.c > 0)
        std::memmove(rhs + d * I.n, cvalues, sizeof(double) * size_t(d * (I.s + I.c)));
    if (I.periodic)
        std::fill(rhs + d * (I.n + I.s + I.c), rhs + d * I.m, 0.0);
}

/* ---- solving --------------------------------------------------------------------------------- */

KV_API int h0913a(const int desc[7], const double *values, const double *params,
                  const double *cparams, const int * /*corders*/, const double *cvalues,
                  const double *knots, double *poles)
{
    Interp I;
    if (!read_descriptor(desc, I))
        return -1;
    const int m = I.m, half = I.k - 1, d = I.d;
    merrorflush();
    double **rows = nullptr, *rhs = nullptr;
    msetup_banded(m, half, &rows, &rhs);
    if (merrorlevel() != 0) {
        merrorflush();
        return -1;
    }
    int result = 0;
    if (h0926a(desc, knots, params, cparams, values, cvalues, rows, poles) != 0) {
        result = 1;
    } else {
        mdecompose_banded(rows, m, half);
        if (merrorlevel() != 0)
            result = 1;
        for (int c = 0; c < d && result == 0; ++c) {
            for (int i = 0; i < m; ++i)
                rhs[i] = poles[long(d) * i + c];
            msolve_banded(rows, m, half, rhs);
            if (merrorlevel() != 0)
                result = 1;
            else
                for (int i = 0; i < m; ++i)
                    poles[long(d) * i + c] = rhs[i];
        }
        if (result == 0 && d == 4)
            for (int i = 0; i < m; ++i)
                if (poles[4L * i + 3] < 0.0)
                    result = 1;
    }
    mdispose_banded(&rows, &rhs);
    merrorflush();
    return result;
}

KV_API int h0913b(const int desc[7], const double *values, const double *params,
                  const double *cparams, const int *corders, const double *cvalues,
                  const double *knots, double *poles)
{
    Interp I;
    if (!read_descriptor(desc, I))
        return -1;
    if (!I.periodic && I.c == 0)
        return h0913a(desc, values, params, cparams, corders, cvalues, knots, poles);
    return dense_solve(I, desc, values, params, cparams, corders, cvalues, knots, poles);
}

KV_API int h0913(const int desc[7], const double *values, const double *params,
                 const double *cparams, const int *corders, const double *cvalues, int *nknots,
                 double *knots, double *poles)
{
    Interp I;
    if (!read_descriptor(desc, I))
        return -1;
    /* The knot generator would size this one for k - 1 seam conditions, the system for one. */
    if (I.periodic && I.cont == 0 && I.k > 2)
        return -1;
    const int conditions = I.s + I.c;
    const bool clamped = I.s >= 1 &&
                         std::fabs(cparams[0] - params[0]) <= kConditionAtPoint &&
                         std::fabs(cparams[I.s - 1] - params[I.n - 1]) <= kConditionAtPoint;
    int at_ends = 0;
    for (int j = 0; j < conditions; ++j)
        if (!(std::fabs(cparams[j]) > kConditionAtPoint &&
              std::fabs(cparams[j] - 1.0) > kConditionAtPoint))
            ++at_ends;
    const bool unit_range = std::fabs(params[0]) <= kConditionAtPoint &&
                            std::fabs(params[I.n - 1] - 1.0) <= kConditionAtPoint;
    int N = 0;
    if (I.k == 4 && !I.periodic && clamped && at_ends == 2 && unit_range) {
        knot_seq_order_4(desc, params, cparams, &N, knots);
    } else if (h0914_(desc, params, cparams, &N, knots) != 0) {
        return -1;
    }
    if (N != I.k + I.m)
        return -1;
    *nknots = N;
    return h0913b(desc, values, params, cparams, corders, cvalues, knots, poles);
}

KV_API int h0928(const int desc[7], const double *knots, const double *params,
                 const double *cparams, const int *corders, double **inverse)
{
    Interp I;
    if (!read_descriptor(desc, I))
        return 2;
    const int m = I.m;
    if (m > kDenseMax)
        return 2;
    auto *matrix = static_cast<double *>(SM_calloc(m * m, int(sizeof(double))));
    auto *rows = static_cast<double **>(SM_alloc(m * int(sizeof(double *))));
    int code = 2;
    if (matrix && rows && h0926_(desc, knots, params, cparams, corders, matrix) == 0) {
        for (int i = 0; i < m; ++i)
            rows[i] = matrix + long(m) * i;
        code = h126a(rows, m, inverse);
    }
    SM_free(rows);
    SM_free(matrix);
    return code;
}

KV_API int h0929(const int desc[7], const double *values, const double *cvalues,
                 double *const *inverse, double *poles)
{
    Interp I;
    if (!read_descriptor(desc, I))
        return 0;
    auto *rhs = static_cast<double *>(SM_alloc(I.m * I.d * int(sizeof(double))));
    if (!rhs)
        return 0;
    h0927_(desc, values, cvalues, rhs);
    h127y(I.m, I.m, I.d, rhs, inverse, poles);
    SM_free(rhs);
    return 0;
}

/* ---- scalar cubic ---------------------------------------------------------------------------- */

KV_API int h0925(int n, const double *values, const double *params, int *npoles, double *poles,
                 double *knots)
{
    if (n < 3)
        return -1;
    const int desc[7] = {n, 4, 0, 1, 2, 0, 2};
    for (int i = 0; i < 3; ++i) {
        knots[i] = 0.0;
        knots[n + 3 + i] = 1.0;
    }
    std::memcpy(knots + 3, params, sizeof(double) * size_t(n));
    const double cparams[2] = {0.0, 1.0};
    const int corders[2] = {1, 1};
    double cvalues[2];
    const int at_start = 1, at_end = 3;
    for (int e = 0; e < 2; ++e) {
        const int i0 = e == 0 ? 0 : n - 3;
        const double P0[3] = {values[i0], 0, 0}, P1[3] = {values[i0 + 1], 0, 0},
                     P2[3] = {values[i0 + 2], 0, 0};
        double slope[3];
        h553_(P0, P1, P2, &params[i0], &params[i0 + 1], &params[i0 + 2],
              e == 0 ? &at_start : &at_end, slope);
        cvalues[e] = slope[0];
    }
    *npoles = n + 2;
    return h0913b(desc, values, params, cparams, corders, cvalues, knots, poles);
}

KV_API int h0925_chk(int n, const double *knots, const double *values)
{
    if (n < 2)
        return 0;
    const bool rising = values[1] > values[0], falling = values[1] < values[0];
    bool monotonic = rising || falling;
    for (int i = 1; monotonic && i + 1 < n; ++i)
        monotonic = rising ? values[i + 1] > values[i] : values[i + 1] < values[i];
    if (monotonic || n < 4)
        return 0;
    /* The doubled differences as 4-double poles of a degree-2 curve over knots[1..]. */
    auto *work = static_cast<double *>(SM_calloc(4 * (n - 1), int(sizeof(double))));
    if (!work)
        return 0;
    for (int i = 0; i + 1 < n; ++i)
        work[4 * i] = 2.0 * (values[i + 1] - values[i]);
    const double *kd = knots + 1;
    const int degree = 2;
    int result = 0;
    for (int j = 2; j <= n - 2 && result == 0; ++j) {
        if (!(kd[j] < kd[j + 1]))
            continue;
        double bezier[12];
        e0925_(&degree, kd + (j - 2), work + 4 * (j - 2), bezier);
        const double b0 = bezier[0], b1 = bezier[4], b2 = bezier[8];
        if (b0 * b2 <= 0.0 || (b0 * b1 < 0.0 && b1 * b1 >= b0 * b2))
            result = 1;
    }
    SM_free(work);
    return result;
}
