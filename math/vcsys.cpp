/*
 * Vector wrappers and coordinate-system routines of the numbered family: unit vectors and unit
 * cross products against the length tolerance, systems built from angles, points, lines or a
 * normal, the WCS origin and work plane value, the matrix from a system to the WCS, common
 * tangents of two circles, tangent lines from a point to a cylinder or cone, and the crossing of
 * two lines in a frame.
 *
 * How it works.
 *  - vunt3_, vunt2_ and vcru3_ are VEC3_unitize and VEC2_unitize at TOL(2).
 *  - v6037a_ rotates the rows of the matrix about one of its own (current) rows at a time, so the
 *    three angles act as intrinsic X, Y', Z'' rotations.
 *  - Tangents (v6049_, v6057_): with w the unit in-plane direction from the centre (or axis)
 *    toward the other circle (or the point) and u the unit direction perpendicular to it in the
 *    plane, a tangency point's radial direction is sigma w +- kappa u, where sigma is the cosine
 *    of its angle to w: (r1 - r2)/D for outer tangents, (r1 + r2)/D for inner ones, r/dist for a
 *    tangent from a point; kappa = sqrt(1 - sigma^2). sigma within TOL(2) of +-1 gives the single
 *    touching tangent (kappa = 0), abs(sigma) > 1 none.
 *
 * No state except the WCS fields of acom_ written by v6054_. Results are built in locals and
 * written at the end, so outputs may alias inputs.
 */
#include <kvmath/vcsys.h>

#include <cmath>
#include <cstring>

#include <kvmath/acom.h>
#include <kvmath/hbase.h>
#include <kvmath/hplane.h>
#include <kvmath/hspace.h>
#include <kvmath/hxform.h>
#include <kvmath/mtx.h>
#include <kvmath/vec.h>

#include "math/hbase.h"
#include "math/vecops.h"

namespace {

constexpr double kDegreesToRadians = 0.01745329251994328;
constexpr double kFrameTolerance = 1e-10;

double length_tolerance() { return kvm::tolerance_at(1); }

bool unit3(const double *v, double tol, double *u)
{
    double length;
    return VEC3_unitize(v, tol, &length, u) == 1;
}

/* The edges p1 - p0 and p2 - p0 of the plane through three points: false when they are
   parallel (the points do not span a plane). */
bool plane_edges(const double *p0, const double *p1, const double *p2, double *e1, double *e2)
{
    kvm::sub(p1, p0, e1);
    kvm::sub(p2, p0, e2);
    return !VEC3_is_parallel(e1, e2, kFrameTolerance);
}

/* Writes a frame built from three points, with p0 as its origin, and status 1; status 2 alone
   when it could not be built. p0 is read before m is written, which may be it. */
void put_frame(bool built, const double *frame, const double *p0, double *m, double *origin,
               int *status)
{
    if (!built) {
        *status = 2;
        return;
    }
    double o[3];
    kvm::copy(p0, o);
    std::memcpy(m, frame, 9 * sizeof(double));
    kvm::copy(o, origin);
    *status = 1;
}

/* The unit directions u = axis x d and w = u x axis (vcru3_) of the plane across the axis, w
   toward d: false when d is along the axis. */
bool plane_directions(const double *axis, const double *d, double *u, double *w)
{
    int ok;
    vcru3_(axis, d, &ok, u);
    if (!ok)
        return false;
    vcru3_(u, axis, &ok, w);
    return true;
}

/* The (sigma, kappa) pairs of one family of tangents: none, one (kappa = 0) or two. Returns the
   number of pairs, written to kappa[0..1] with the common sigma. */
int tangent_family(double sigma, double kappa[2], double tol)
{
    double s = std::fabs(sigma);
    if (kvm::within(s, 1.0, tol)) {
        kappa[0] = 0.0;
        return 1;
    }
    if (s > 1.0)
        return 0;
    double k = std::sqrt(1.0 - sigma * sigma);
    kappa[0] = k;
    kappa[1] = -k;
    return kvm::within(k, 0.0, tol) ? 1 : 2;
}

/* direction = sigma w + kappa u. */
void radial(double sigma, const double *w, double kappa, const double *u, double *direction)
{
    for (int i = 0; i < 3; ++i)
        direction[i] = sigma * w[i] + kappa * u[i];
}

} // namespace

extern "C" {

/* ---- wrappers -------------------------------------------------------------------------------- */

KV_API void vunt3_(const double v[3], int *status, double u[3])
{
    double length;
    *status = VEC3_unitize(v, EQ_ask_length_tolerance(), &length, u);
}

KV_API void vunt2_(const double v[2], int *status, double u[2])
{
    double length;
    *status = VEC2_unitize(v, EQ_ask_length_tolerance(), &length, u);
}

KV_API void vcru3_(const double a[3], const double b[3], int *status, double c[3])
{
    double axb[3];
    kvm::cross(a, b, axb);
    vunt3_(axb, status, c);
}

/* ---- coordinate systems ---------------------------------------------------------------------- */

KV_API void v6037a_(const double m[9], double angles[3], double out[9])
{
    for (int k = 0; k < 3; ++k)
        angles[k] *= kDegreesToRadians;
    double r[9];
    std::memcpy(r, m, sizeof r);
    for (int k = 0; k < 3; ++k) {
        double axis[3], rotation[9];
        kvm::copy(r + 3 * k, axis);
        h923_(axis, &angles[k], rotation);
        for (int row = 0; row < 3; ++row)
            h100_(r + 3 * row, rotation, r + 3 * row);
    }
    std::memcpy(out, r, sizeof r);
}

KV_API void v6042_(const double p1[3], const double p2[3], const double q1[3], const double q2[3],
                   double m[9], double x[3], int *status)
{
    double r[9], d[3];
    int has_x, has_z, has_y;
    kvm::sub(p1, p2, d);
    vunt3_(d, &has_x, r);
    kvm::sub(q1, q2, d);
    /* A null X (p1 = p2) makes Z, and with it Y, the zero vector. */
    vcru3_(r, d, &has_z, r + 6);
    vcru3_(r + 6, r, &has_y, r + 3);
    /* Coplanar lines: q1 and p1 at the same height along Z. */
    const bool coplanar = std::fabs(kvm::dot(r + 6, q1) - kvm::dot(r + 6, p1)) <= kFrameTolerance;
    std::memcpy(m, r, sizeof r);
    if (has_z && has_y && coplanar) {
        int crossing;
        h630_(p1, p2, q1, q2, &crossing, x);
        *status = 1;
        return;
    }
    *status = 2;
}

KV_API void v6043_(const double p0[3], const double p1[3], const double p2[3], double m[9],
                   double origin[3], int *status)
{
    double e1[3], e2[3];
    if (!plane_edges(p0, p1, p2, e1, e2)) {
        *status = 2;
        return;
    }
    double x[3], u2[3], xu[3], z[3], zx[3], y[3], frame[9];
    bool ok = unit3(e1, kFrameTolerance, x) && unit3(e2, kFrameTolerance, u2);
    if (ok) {
        kvm::cross(x, u2, xu);
        ok = unit3(xu, kFrameTolerance, z);
    }
    if (ok) {
        kvm::cross(z, x, zx);
        ok = unit3(zx, kFrameTolerance, y) && MTX3_init(x, y, frame) == 1;
    }
    put_frame(ok, frame, p0, m, origin, status);
}

KV_API void v6043_normal(const double p0[3], const double p1[3], const double p2[3],
                         const double n[3], double m[9], double origin[3], int *status)
{
    double e1[3], e2[3];
    if (!plane_edges(p0, p1, p2, e1, e2)) {
        *status = 2;
        return;
    }
    double z[3], x[3], zx[3], y[3], frame[9];
    bool ok = unit3(n, kFrameTolerance, z) && unit3(e1, kFrameTolerance, x);
    if (ok) {
        kvm::cross(z, x, zx);
        ok = unit3(zx, kFrameTolerance, y);
    }
    if (ok) {
        kvm::cross(y, z, x);
        ok = MTX3_init_x_y_z(x, y, z, frame) == 1;
    }
    put_frame(ok, frame, p0, m, origin, status);
}

KV_API void v6045_(const double a[3], const double b[3], const double p[3], double m[9],
                   double foot[3], int *status)
{
    double f[3], d[3], x[3], line[3], y[3];
    int ok;
    h430_(a, b, p, f);
    kvm::copy(f, foot);
    kvm::sub(p, f, d);
    vunt3_(d, &ok, x);
    if (!ok) {
        *status = 2;
        return;
    }
    kvm::sub(a, b, d);
    vunt3_(d, &ok, line);
    kvm::cross(line, x, y);
    *status = MTX3_init_y_z(y, line, m) == 1 ? 1 : 2;
}

KV_API void v6049_(const double a[7], const int *mode, const double *b, int *n, double points[12],
                   double directions[12], int *status)
{
    *n = 0;
    const double tol = length_tolerance();
    const double *axis = a + 3;
    double centre[3], d[3], r1, r2;
    if (*mode == 1) {
        if (!kvm::within(std::fabs(kvm::dot(axis, b + 3)), 1.0, tol)) {
            *status = 2;
            return;
        }
        kvm::copy(a, centre);
        r1 = a[6];
        r2 = b[6];
        kvm::sub(b, a, d);
    } else {
        kvm::copy(b, centre);
        r1 = b[3];
        r2 = a[6];
        kvm::sub(a, b, d);
    }
    double u[3], w[3];
    if (!plane_directions(axis, d, u, w)) {
        *status = 3;
        return;
    }
    const double D = kvm::dot(w, d);

    double found_points[12], found_directions[12];
    int count = 0;
    auto add_family = [&](double sigma, int pairs, const double kappa[2]) {
        for (int i = 0; i < pairs; ++i) {
            double *dir = found_directions + 3 * count, *pt = found_points + 3 * count;
            radial(sigma, w, kappa[i], u, dir);
            for (int j = 0; j < 3; ++j)
                pt[j] = centre[j] + r1 * dir[j];
            ++count;
        }
    };
    double kappa[2];
    if (kvm::within(r1, r2, tol)) {
        const double k[2] = {1.0, -1.0};
        add_family(0.0, 2, k);
    } else {
        double sigma = (r1 - r2) / D;
        add_family(sigma, tangent_family(sigma, kappa, tol), kappa);
    }
    double sigma = (r1 + r2) / D;
    add_family(sigma, tangent_family(sigma, kappa, tol), kappa);

    std::memcpy(points, found_points, sizeof(double) * 3 * count);
    std::memcpy(directions, found_directions, sizeof(double) * 3 * count);
    *n = count;
    *status = count > 0 ? 1 : 3;
}

KV_API void v6054_(const double p[3], const double m[9])
{
    double value = kvm::dot(m + 6, p);
    kvm::copy(p, acom_.wcs_origin);
    acom_.work_plane_value = value;
}

KV_API void v6057_(const double p[3], const int *mode, const double surface[8], int *n,
                   double points[6], double normals[6], int *status)
{
    *n = 0;
    const double tol = length_tolerance();
    const double *C = surface, *A = surface + 3;
    const double r = surface[6], alpha = surface[7];
    double w[3];
    kvm::sub(p, C, w);
    const bool cylinder = *mode == 1;

    /* Circle of tangency at p's height (the cylinder's circle through C). */
    double F[3], Q[3], R = r;
    if (cylinder) {
        kvm::copy(C, F);
    } else {
        double h = kvm::dot(A, w);
        for (int i = 0; i < 3; ++i)
            F[i] = C[i] + h * A[i];
        if (kvm::within(r, 0.0, tol)) {
            kvm::copy(C, Q);
            R = std::fabs(h) * std::tan(alpha);
        } else {
            double t = r * std::cos(alpha) / std::sin(alpha);
            for (int i = 0; i < 3; ++i)
                Q[i] = C[i] + t * A[i];
            R = (t - h) * r / t;
        }
    }
    double u[3], v[3];
    if (!plane_directions(A, w, u, v)) {
        *status = 2;
        return;
    }
    const double sigma = R / kvm::dot(v, w);
    double kappa[2];
    const int pairs = tangent_family(sigma, kappa, tol);

    double found_points[6], found_normals[6];
    int count = 0;
    for (int i = 0; i < pairs; ++i) {
        double direction[3], point[3];
        radial(sigma, v, kappa[i], u, direction);
        for (int j = 0; j < 3; ++j)
            point[j] = F[j] + R * direction[j];
        double normal[3];
        if (cylinder) {
            kvm::copy(direction, normal);
        } else {
            /* The part of the direction perpendicular to the generator through the apex. */
            double e[3], raw[3];
            kvm::sub(Q, point, e);
            double ee = kvm::len2(e), ed = kvm::dot(e, direction);
            for (int j = 0; j < 3; ++j)
                raw[j] = ee * direction[j] - ed * e[j];
            int ok;
            vunt3_(raw, &ok, normal);
            if (!ok)
                continue;
        }
        kvm::copy(point, found_points + 3 * count);
        kvm::copy(normal, found_normals + 3 * count);
        ++count;
    }
    std::memcpy(points, found_points, sizeof(double) * 3 * count);
    std::memcpy(normals, found_normals, sizeof(double) * 3 * count);
    *n = count;
    *status = count > 0 ? 1 : 2;
}

KV_API void v6060_(const double m[9], double w[9])
{
    double t[9];
    h110_(m, t);
    h120_(t, acom_.wcs_matrix, w);
}

KV_API void v6066_(double m[9], double origin[3])
{
    static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(m, identity, sizeof identity);
    origin[0] = origin[1] = origin[2] = 0.0;
}

KV_API void v6067_(const double a[3], const double b[3], const double c[3], const double d[3],
                   double m[9], double x[3], int *status)
{
    double ab[3], cd[3], frame[9];
    int ok;
    kvm::sub(a, b, ab);
    kvm::sub(c, d, cd);
    vunt3_(ab, &ok, frame);
    if (ok)
        vcru3_(frame, cd, &ok, frame + 6);
    if (!ok) {
        *status = 2;
        return;
    }
    kvm::cross(frame + 6, frame, frame + 3);
    /* The four points in the frame; the lines cross in its XY plane. */
    double fa[3], fb[3], fc[3], fd[3], crossing[2];
    h100_(a, frame, fa);
    h100_(b, frame, fb);
    h100_(c, frame, fc);
    h100_(d, frame, fd);
    int crossed;
    h600_(fa, fb, fc, fd, &crossed, crossing);
    std::memcpy(m, frame, sizeof frame);
    if (crossed != 2) {
        /* Parallel within TOL(1) in the frame's plane: no crossing point to give. */
        *status = 2;
        return;
    }
    const double local[3] = {crossing[0], crossing[1], fa[2]};
    double t[9];
    h110_(frame, t);
    h100_(local, t, x);
    *status = 1;
}

} // extern "C"
