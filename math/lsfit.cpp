/*
 * Least-squares fits of lines, planes, circles and spheres to points.
 *
 * How it works.
 *  - Line (2D) and plane (3D): the best fit passes through the centroid, and its normal is the
 *    direction in which the centred points spread least: the eigenvector of the smallest
 *    eigenvalue of their scatter matrix S = sum x x^T (Jacobi, at most 60 sweeps, on S scaled
 *    by a power of two to a trace near 2^32, where Jacobi's absolute limits lie below the
 *    rounding of S, so that the same points in any unit give the same normal, to the
 *    rounding). S is positive semidefinite: an
 *    eigenvalue below the rounding bound (n + 64) eps trace(S), negative ones included, is 0
 *    (a fixed limit such as 1e-10 would skip the zero eigenvalue of points on a line or plane
 *    a thousand units long, whose rounding is larger, and would take every eigenvalue of
 *    points a millionth of a unit apart for 0). The search for the smallest non-negative one
 *    starts from 1e19. When none is below that (points spread 1e9 and more in every
 *    direction) a geometric fallback takes over: for a line, the farthest point's direction
 *    turned by 90 degrees; for a plane, the farthest point's direction u crossed with the
 *    point farthest from the line along u. Points within 0.001 of the centroid (or of that
 *    line, or fewer than three for a plane) are degenerate: status 1.
 *  - Circle (2D) and sphere (3D): the algebraic fit. A circle is the zero set of
 *    A + B x + C y + D (x^2 + y^2) (plus E z for a sphere); with z the vector of those terms at
 *    a centred point, the fit minimises v^T M v, M = sum z z^T, subject to the normalisation
 *    v^T C v = B^2 + C^2 - 4 A D = 1 (which makes the residual a geometric distance to first
 *    order). Stationary points solve C v = lambda M v, a generalized symmetric eigenproblem with
 *    M in the positive-definite role; the largest lambda is the best fit, its residual
 *    v^T M v = 1 / lambda. Centre (-B, -C) / 2D, radius sqrt(|centre^2 - A / D|).
 *    Points on a line (on a plane, for a sphere) to the rounding of their scatter matrix (the
 *    zero eigenvalue of the line and plane fits) fit no circle: status 1.
 *    The fit works on the centred points turned to their principal axes (the eigenvectors of
 *    the scatter matrix) and divided by their spread s (a power of two near their
 *    root-mean-square distance from the centroid, so the division is exact), and takes the
 *    coefficients back to the points' axes and unit (A s, B, C, D / s); lambda in that unit
 *    is lambda / s^2, and the limits on it and on D hold there. So the same points in any unit
 *    give the same circle in that unit: M's entries, and the limits of the eigenproblem on
 *    them, no longer depend on the size of the coordinates. Each axis term of z is weighted by
 *    a power of two near the inverse of its root-mean-square size (the problem W C W v' =
 *    lambda W M W v', v = W v', has the same eigenvalues and circle): points spread far less
 *    across a line than along it, an arc of a circle thousands of times their length, would
 *    otherwise fall below the decomposition's absolute pivot limit in that term and be taken
 *    for a line, in any orientation.
 *    Points exactly on a circle (three non-collinear points, say) make M singular, so its
 *    Cholesky decomposition stops: when it stops only at the last pivot (the points are not on
 *    a line or plane), the circle through them is M's null vector, v = (-M11^-1 m, 1) from the
 *    leading block M11 and last column m, scaled to the constraint. The limit of that
 *    decomposition is absolute, so on the scaled points it is reached only by points within
 *    about 1e-5 of their spread from a circle; the residual of that circle, summed point by
 *    point, stands in for 1 / lambda (0 for points exactly on it), so that [1] tells how far
 *    they are from it. Other failures (no usable eigenvalue: points far from any circle) fall
 *    back to a line or plane fit: points within 0.005 of a line or plane are degenerate
 *    (status 1), others get the centroid and the root-mean-square distance from it.
 *  - Circle in 3D: in a given or fitted plane, the points are mapped to the plane frame of
 *    MTX3_init_z(normal) and fitted there.
 *
 * Statistics: the largest and the mean deviation of the points from the result, and a
 * root-mean-square value ([1]): for lines and planes sqrt(smallest eigenvalue / n), the
 * root-mean-square distance of the points, summed from their distances (the rounding bound that
 * takes the eigenvalue for 0 decides only whether the points lie on a line or plane; the
 * eigenvalue itself carries the rounding of the whole scatter matrix, far above the distances
 * of points near a long line), sqrt(n / lambda) in the points' unit for circles and spheres;
 * for the centroid fallback [1] is 0.
 *
 * Work storage comes from the storage manager and is freed before every return, also before an
 * internal error is raised (the fits use the eigen solvers' non-raising forms, math/nr.h). A
 * raise may leave these frames by longjmp, so they hold nothing with a destructor.
 */
#include <kvmath/lsfit.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <kvmath/mtx.h>
#include <kvmath/nr.h>
#include <kvmath/vec.h>
#include <torvo/error.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"
#include "math/lsfit.h"
#include "math/nr.h"
#include "math/vecops.h"

namespace {

constexpr const char *kSource = "lsfit";
constexpr int kLineLine = 188, kLinePlane = 253, kLineCircle = 321, kLineSphere = 381;

constexpr int kSweeps = 60;
constexpr double kUnset = 1e19;
constexpr double kUnsetMargin = 1e-10;
constexpr double kCoincident = 0.001;
constexpr double kNotFlat = 0.005;
constexpr double kEigenvalueFloor = 1e-19;
constexpr double kUsableEigenvalue = 1e-10;
constexpr double kZeroD = 1e-19;
constexpr double kNullNormal2 = 1e-20;

/* What a fit that failed must raise once its work storage is freed. */
enum Kind { kNone, kNoPoints, kSweepsRanOut, kSolveFailed };
struct Failure {
    Kind kind = kNone;
    int line = 0;
};

[[noreturn]] void raise(Failure f)
{
    if (f.kind == kSweepsRanOut)
        kvm::raise_jacobi_failed();
    if (f.kind == kSolveFailed)
        kvm::raise_generalized_solve_failed();
    ERROR_internal(kSource, f.line, "%s", "There are no input points.");
}

Failure eigen_failure(int code)
{
    Failure f;
    f.kind = code == kvm::kEigenSweepsRanOut ? kSweepsRanOut : kSolveFailed;
    return f;
}

/* Storage-manager work blocks of one fit (see the module comment on raising). */
struct Work {
    void *blocks[16];
    int used = 0;

    double *doubles(int64_t n)
    {
        const int64_t total = (n < 1 ? 1 : n) * int64_t(sizeof(double));
        if (total > INT_MAX || used == int(sizeof blocks / sizeof blocks[0])) {
            release();
            KV_INTERNAL("Work storage of %lld elements is too large", (long long)n);
        }
        auto *p = static_cast<double *>(SM_calloc(1, int(total)));
        blocks[used++] = p;
        return p;
    }

    void release()
    {
        while (used > 0)
            SM_free(blocks[--used]);
    }
};

/* The centroid of n points of dimension d and a centred copy of them. */
double *centre(Work &work, const double *points, int n, int d, double *c)
{
    for (int k = 0; k < d; ++k)
        c[k] = 0.0;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < d; ++k)
            c[k] += points[size_t(i) * d + k];
    for (int k = 0; k < d; ++k)
        c[k] /= n;
    double *x = work.doubles(int64_t(n) * d);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < d; ++k)
            x[size_t(i) * d + k] = points[size_t(i) * d + k] - c[k];
    return x;
}

double norm(const double *v, int d)
{
    double s = 0.0;
    for (int k = 0; k < d; ++k)
        s += v[k] * v[k];
    return std::sqrt(s);
}

/* Statistics [0] (largest) and [2] (mean) of n deviations given by dev(i). */
template <class F>
void deviations(int n, double statistics[3], F dev)
{
    double largest = 0.0, sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double e = dev(i);
        if (e > largest)
            largest = e;
        sum += e;
    }
    statistics[0] = largest;
    statistics[2] = sum / n;
}

/* ---- lines and planes ---------------------------------------------------------------------- */

/* The eigen decomposition of the scatter matrix S = sum x x^T of n centred points: eigenvalues
   (unsorted, as Jacobi leaves them) and eigenvectors V (columns). S goes to Jacobi scaled by a
   power of two to a trace between 2^31 and 2^32, where Jacobi's absolute limits (its 1e-10
   convergence and neglect tests) lie below the rounding of its elements: Jacobi then rotates
   until the off-diagonal elements are negligible beside the diagonal, at any scale (a trace
   below 1e-10 would end it before its first rotation); the scaling and the product back are
   exact. S is positive semidefinite, so an eigenvalue within the rounding of S and of the
   rotations of 0, (n + 64) eps trace(S), or below 0, is 0. False when Jacobi runs out of
   sweeps. */
bool scatter_axes(const double *x, int n, int d, double eigenvalues[3], double V[3][3])
{
    double S[3][3] = {};
    double *s_rows[3] = {S[0], S[1], S[2]}, *v_rows[3] = {V[0], V[1], V[2]};
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < d; ++a)
            for (int b = 0; b < d; ++b)
                S[a][b] += x[size_t(i) * d + a] * x[size_t(i) * d + b];
    double trace = 0.0;
    for (int a = 0; a < d; ++a)
        trace += S[a][a];
    double t = 1.0;
    if (trace > 0.0 && std::isfinite(trace)) {
        int exponent;
        std::frexp(trace, &exponent);
        t = std::ldexp(1.0, exponent - 32);
        for (int a = 0; a < d; ++a)
            for (int b = 0; b < d; ++b)
                S[a][b] /= t;
    }
    int rotations;
    if (!kvm::jacobi_eigen(s_rows, d, kSweeps, eigenvalues, v_rows, &rotations))
        return false;
    const double zero = (n + 64.0) * DBL_EPSILON * trace;
    for (int k = 0; k < d; ++k) {
        eigenvalues[k] *= t;
        if (eigenvalues[k] <= zero)
            eigenvalues[k] = 0.0;
    }
    return true;
}

Failure flat(Work &work, const double *points, int n, int d, double *point, double *normal, int *status,
             double statistics[3])
{
    for (int k = 0; k < d; ++k)
        point[k] = normal[k] = 0.0;
    statistics[0] = statistics[1] = statistics[2] = 0.0;
    *status = 0;
    if (n < 1)
        return Failure{kNoPoints, d == 2 ? kLineLine : kLinePlane};
    double c[3] = {0.0, 0.0, 0.0};
    const double *x = centre(work, points, n, d, c);
    double V[3][3], eigenvalues[3];
    if (!scatter_axes(x, n, d, eigenvalues, V))
        return Failure{kSweepsRanOut, 0};
    double smallest = kUnset;
    int found = -1;
    for (int k = 0; k < d; ++k) {
        if (eigenvalues[k] >= 0.0 && eigenvalues[k] < smallest) {
            smallest = eigenvalues[k];
            found = k;
        }
    }
    double n_out[3] = {0.0, 0.0, 0.0};
    if (found >= 0 && std::fabs(smallest - kUnset) > kUnsetMargin) {
        double column[3] = {V[0][found], V[1][found], d == 3 ? V[2][found] : 0.0}, length;
        if (d == 2)
            VEC2_unitize(column, 1e-10, &length, n_out);
        else
            VEC3_unitize(column, 1e-10, &length, n_out);
    } else if ((d == 2 ? kvm::lsfit_line_fallback(x, n, n_out) : kvm::lsfit_plane_fallback(x, n, n_out)) != 0) {
        *status = 1;
        return Failure{};
    }
    for (int k = 0; k < d; ++k) {
        point[k] = c[k];
        normal[k] = n_out[k];
    }
    double squares = 0.0;
    deviations(n, statistics, [&](int i) {
        double e = 0.0;
        for (int k = 0; k < d; ++k)
            e += x[size_t(i) * d + k] * n_out[k];
        squares += e * e;
        return std::fabs(e);
    });
    /* sqrt(smallest eigenvalue / n) is the root-mean-square distance of the points from the
       result, summed here from the distances themselves: the eigenvalue taken for 0 above
       decides only that the points lie on a line or plane, and even unrounded it carries the
       rounding of the whole scatter matrix, far above the distances of points close to a long
       line or plane. The fallback's normal has no eigenvalue: [1] stays sqrt(1e19 / n). */
    const bool eigenvector = found >= 0 && std::fabs(smallest - kUnset) > kUnsetMargin;
    statistics[1] = std::sqrt((eigenvector ? squares : smallest) / n);
    return Failure{};
}

/* ---- circles and spheres ------------------------------------------------------------------- */

/* Centre and radius from the algebraic coefficients v = (A, B, C, [E,] D) of the centred
   points; false when D is too small (the points lie on a line or plane). */
bool from_coefficients(const double *v, int d, const double *c, double *center, double *radius)
{
    const double A = v[0], D = v[d + 1];
    if (!(std::fabs(D) > kZeroD))
        return false;
    double q = 0.0;
    for (int k = 0; k < d; ++k) {
        const double ck = -v[1 + k] / (2.0 * D);
        q += ck * ck;
        center[k] = ck + c[k];
    }
    *radius = std::sqrt(std::fabs(q - A / D));
    return true;
}

/* A power of two near the root-mean-square distance of the n centred points from their
   centroid (1 when they coincide): the fit works on the points divided by it, which is exact. */
double spread(const double *x, int n, int d)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < d; ++k)
            sum += x[size_t(i) * d + k] * x[size_t(i) * d + k];
    const double rms = std::sqrt(sum / n);
    if (!(rms > 0.0) || !std::isfinite(rms))
        return 1.0;
    int exponent;
    std::frexp(rms, &exponent);
    return std::ldexp(1.0, exponent);
}

/* M's null vector when M is singular only in its last pivot: v = (-M11^-1 m, 1) scaled to
   v^T C v = 1. False when the leading block is itself singular or the constraint is not
   positive. */
bool null_vector(Work &work, const double *M, const double *C, int m, double *v)
{
    const int l = m - 1;
    double *M11 = work.doubles(int64_t(l) * l), *diagonal = work.doubles(l), *rhs = work.doubles(l);
    for (int i = 0; i < l; ++i) {
        for (int j = 0; j < l; ++j)
            M11[size_t(i) * l + j] = M[size_t(i) * m + j];
        rhs[i] = M[size_t(i) * m + l];
    }
    int status;
    NR_cholesky_decomp(l, M11, diagonal, &status);
    if (status != 0)
        return false;
    NR_cholesky_solver(M11, l, diagonal, rhs, v);
    for (int i = 0; i < l; ++i)
        v[i] = -v[i];
    v[l] = 1.0;
    double g = 0.0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            g += v[i] * C[size_t(i) * m + j] * v[j];
    if (!(g > 0.0))
        return false;
    const double s = 1.0 / std::sqrt(g);
    for (int i = 0; i < m; ++i)
        v[i] *= s;
    return true;
}

Failure round(Work &work, const double *points, int n, int d, double *center, double *radius, int *status,
              double statistics[3])
{
    const int m = d + 2;
    for (int k = 0; k < d; ++k)
        center[k] = 0.0;
    *radius = kUnset;
    *status = 0;
    statistics[0] = statistics[1] = statistics[2] = 0.0;
    if (n < 1)
        return Failure{kNoPoints, d == 2 ? kLineCircle : kLineSphere};
    double c[3] = {0.0, 0.0, 0.0};
    const double *x = centre(work, points, n, d, c);
    /* The principal axes of the points: on a line (a plane, for a sphere) to the rounding of
       their scatter matrix, the points fit no circle (sphere). */
    double axes[3][3], spreads[3];
    if (!scatter_axes(x, n, d, spreads, axes))
        return Failure{kSweepsRanOut, 0};
    for (int k = 0; k < d; ++k)
        if (spreads[k] == 0.0) {
            *status = 1;
            return Failure{};
        }
    /* The terms z of the centred points turned to their principal axes and divided by their
       spread s, so that M and the limits of its eigenproblem (the positive-definite test of its
       Cholesky decomposition among them) are the same for the same points in any unit and any
       orientation. Each axis term is then weighted by a power of two w near the inverse of its
       root-mean-square size, so that points spread far less across a line than along it (an
       arc of a large circle) do not look degenerate to that test; the weights make the problem
       W C W v' = lambda W M W v' with v = W v', the same eigenvalues and circle. */
    const double s = spread(x, n, d);
    double *y = work.doubles(int64_t(n) * d);
    double w[3];
    for (int k = 0; k < d; ++k) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            double e = 0.0;
            for (int a = 0; a < d; ++a)
                e += axes[a][k] * x[size_t(i) * d + a];
            y[size_t(i) * d + k] = e / s;
            sum += (e / s) * (e / s);
        }
        w[k] = 1.0;
        if (sum > 0.0 && std::isfinite(sum)) {
            int exponent;
            std::frexp(std::sqrt(n / sum), &exponent);
            w[k] = std::ldexp(1.0, exponent - 1);
        }
    }
    double *z = work.doubles(int64_t(n) * m);
    double *M = work.doubles(int64_t(m) * m), *C = work.doubles(int64_t(m) * m);
    for (int i = 0; i < n; ++i) {
        double *zi = z + size_t(i) * m;
        zi[0] = 1.0;
        double r2 = 0.0;
        for (int k = 0; k < d; ++k) {
            const double e = y[size_t(i) * d + k];
            zi[1 + k] = w[k] * e;
            r2 += e * e;
        }
        zi[m - 1] = r2;
        for (int a = 0; a < m; ++a)
            for (int b = 0; b < m; ++b)
                M[size_t(a) * m + b] += zi[a] * zi[b];
    }
    for (int k = 1; k < m - 1; ++k)
        C[size_t(k) * m + k] = w[k - 1] * w[k - 1];
    C[m - 1] = C[size_t(m - 1) * m] = -2.0;
    double *values = work.doubles(m), *vectors = work.doubles(int64_t(m) * m), *v = work.doubles(m);
    int rotations, solved;
    const int code = kvm::generalized_eigen(C, M, m, kSweeps, values, vectors, &rotations, &solved);
    if (code != kvm::kEigenOk)
        return eigen_failure(code);
    /* lambda is 1 / the residual v^T M v; in the points' own unit it is lambda / s^2, and the
       limits on it hold there. */
    bool have = false;
    double lambda = 0.0;
    const double unit = 1.0 / (s * s);
    if (solved == 0) {
        int best = -1;
        for (int k = 0; k < m; ++k)
            if (values[k] * unit > kEigenvalueFloor && (best < 0 || values[k] > values[best]))
                best = k;
        if (best >= 0 && values[best] * unit >= kUsableEigenvalue) {
            for (int k = 0; k < m; ++k)
                v[k] = vectors[size_t(k) * m + best];
            lambda = values[best] * unit;
            have = true;
        }
    } else if (null_vector(work, M, C, m, v)) {
        /* The points lie on a circle to the limit of the decomposition: its residual, summed
           point by point (0 for points exactly on it). */
        double residual = 0.0;
        for (int i = 0; i < n; ++i) {
            double e = 0.0;
            for (int k = 0; k < m; ++k)
                e += z[size_t(i) * m + k] * v[k];
            residual += e * e;
        }
        lambda = residual > 0.0 ? unit / residual : INFINITY;
        have = true;
    }
    if (have) {
        /* Back from the weighted principal axes to the centred points' axes (v = W v', then
           turned back), and from the scaled points to their unit: the circle A + B x + C y +
           D r^2 of the scaled points is s A + B x + C y + D / s r^2 in the points' unit, with
           the same constraint value. */
        double turned[3];
        for (int a = 0; a < d; ++a) {
            turned[a] = 0.0;
            for (int k = 0; k < d; ++k)
                turned[a] += axes[a][k] * w[k] * v[1 + k];
        }
        for (int a = 0; a < d; ++a)
            v[1 + a] = turned[a];
        v[0] *= s;
        v[m - 1] /= s;
        if (!from_coefficients(v, d, c, center, radius)) {
            *status = 1;
            return Failure{};
        }
        deviations(n, statistics, [&](int i) {
            double q = 0.0;
            for (int k = 0; k < d; ++k) {
                const double e = points[size_t(i) * d + k] - center[k];
                q += e * e;
            }
            return std::fabs(std::sqrt(q) - *radius);
        });
        statistics[1] = std::sqrt(n / lambda);
        return Failure{};
    }
    /* No usable eigenvector: points on a line or plane are degenerate, others get the centroid. */
    double p[3], nrm[3], flat_statistics[3];
    int flat_status;
    const Failure f = flat(work, points, n, d, p, nrm, &flat_status, flat_statistics);
    if (f.kind != kNone)
        return f;
    if (flat_status != 0 || flat_statistics[1] < kNotFlat) {
        *status = 1;
        return Failure{};
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += norm(x + size_t(i) * d, d) * norm(x + size_t(i) * d, d);
    *radius = std::sqrt(sum / n);
    for (int k = 0; k < d; ++k)
        center[k] = c[k];
    deviations(n, statistics, [&](int i) { return std::fabs(norm(x + size_t(i) * d, d) - *radius); });
    return Failure{};
}

Failure circle_3d(Work &work, const double *points, int n, double plane_point[3], double plane_normal[3],
                  double center[3], double *radius, int *status, double statistics[3], double csys[12])
{
    for (int k = 0; k < 3; ++k)
        center[k] = 0.0;
    for (int k = 0; k < 12; ++k)
        csys[k] = 0.0;
    statistics[0] = statistics[1] = statistics[2] = 0.0;
    *radius = kUnset;
    *status = 0;
    if (kvm::len2(plane_normal) > kNullNormal2) {
        if (n < 1)
            return Failure{kNoPoints, kLineCircle};
        double c[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < n; ++i)
            kvm::add(c, points + 3 * size_t(i), c);
        kvm::scale(1.0 / n, c, plane_point);
    } else {
        const Failure f = flat(work, points, n, 3, plane_point, plane_normal, status, statistics);
        if (f.kind != kNone || *status != 0)
            return f;
    }
    double R[9];
    if (!MTX3_init_z(plane_normal, R)) {
        *status = 1;
        return Failure{};
    }
    kvm::copy(plane_point, csys);
    std::memcpy(csys + 3, R, sizeof R);
    double *mapped = work.doubles(2 * int64_t(n));
    for (int i = 0; i < n; ++i) {
        double e[3];
        kvm::sub(points + 3 * size_t(i), plane_point, e);
        mapped[2 * size_t(i)] = kvm::dot(e, R);
        mapped[2 * size_t(i) + 1] = kvm::dot(e, R + 3);
    }
    double c2[2];
    const Failure f = round(work, mapped, n, 2, c2, radius, status, statistics);
    if (f.kind != kNone || *status != 0)
        return f;
    for (int k = 0; k < 3; ++k)
        center[k] = plane_point[k] + c2[0] * R[k] + c2[1] * R[3 + k];
    return Failure{};
}

/* Frees the work storage, then raises what failed. */
void finish(Work &work, Failure f)
{
    work.release();
    if (f.kind != kNone)
        raise(f);
}

} // namespace

namespace kvm {

int lsfit_line_fallback(const double *x, int n, double normal[2])
{
    int far = 0;
    double largest = -1.0;
    for (int i = 0; i < n; ++i) {
        const double l = norm(x + 2 * size_t(i), 2);
        if (l > largest)
            largest = l, far = i;
    }
    if (largest < kCoincident)
        return 1;
    const double *p = x + 2 * size_t(far);
    normal[0] = -p[1] / largest;
    normal[1] = p[0] / largest;
    return 0;
}

int lsfit_plane_fallback(const double *x, int n, double normal[3])
{
    if (n < 3)
        return 1;
    int far = 0;
    double largest = -1.0;
    for (int i = 0; i < n; ++i) {
        const double l = kvm::len(x + 3 * size_t(i));
        if (l > largest)
            largest = l, far = i;
    }
    if (largest < kCoincident)
        return 1;
    double u[3];
    kvm::scale(1.0 / largest, x + 3 * size_t(far), u);
    int off = 0;
    double farthest = -1.0;
    for (int i = 0; i < n; ++i) {
        const double *p = x + 3 * size_t(i);
        double along[3], e[3];
        kvm::scale(kvm::dot(p, u), u, along);
        kvm::sub(p, along, e);
        const double l = kvm::len(e);
        if (l > farthest)
            farthest = l, off = i;
    }
    if (farthest < kCoincident)
        return 1;
    double w[3], length;
    kvm::cross(u, x + 3 * size_t(off), w);
    VEC3_unitize(w, 1e-10, &length, normal);
    return 0;
}

} // namespace kvm

extern "C" {

KV_API void LSFIT_line_to_points_2d(const double *points, int n, double point[2], double normal[2],
                                    int *status, double statistics[3])
{
    Work work;
    finish(work, flat(work, points, n, 2, point, normal, status, statistics));
}

KV_API void LSFIT_plane_to_points(const double *points, int n, double point[3], double normal[3],
                                  int *status, double statistics[3])
{
    Work work;
    finish(work, flat(work, points, n, 3, point, normal, status, statistics));
}

KV_API void LSFIT_circle_to_points_2d(const double *points, int n, double center[2], double *radius,
                                      int *status, double statistics[3])
{
    Work work;
    finish(work, round(work, points, n, 2, center, radius, status, statistics));
}

KV_API void LSFIT_circle_to_points_3d(const double *points, int n, double plane_point[3],
                                      double plane_normal[3], double center[3], double *radius,
                                      int *status, double statistics[3], double csys[12])
{
    Work work;
    finish(work, circle_3d(work, points, n, plane_point, plane_normal, center, radius, status, statistics,
                           csys));
}

void LSFIT_sphere_to_points_3d(const double *points, int n, double center[3], double *radius, int *status,
                               double statistics[3])
{
    Work work;
    finish(work, round(work, points, n, 3, center, radius, status, statistics));
}

} // extern "C"
