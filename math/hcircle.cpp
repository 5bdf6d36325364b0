/*
 * Circles and arcs of the numbered family.
 *
 * How it works.
 *  - Circle through three points in the plane (h223_): the centre is the crossing of two
 *    perpendicular bisectors, each written as the line (b - a) . x = (b - a) . (a + b)/2. In space
 *    (h1000_) the bisectors are taken in the plane of the points, each along unit(chord) x
 *    unit(normal), and crossed with h632_; the radius is the circumradius
 *    abs(a - b) abs(b) abs(a) / (2 abs(a x b)) of the triangle with edges a = p2 - p1, b = p3 - p1.
 *    The frame's Z is chosen so that p2 lies on the counter-clockwise sweep from p1 to p3.
 *  - Tangent points from p (h500_, h507_): with D the distance of p from the centre, the
 *    tangency points lie at the angles phi +- alpha about the centre, phi the direction of p and
 *    cos alpha = r/D, taken as atan2(sqrt(D^2 - r^2), r) (which needs no division by r).
 *  - A line against a circle (h603_, h605_): the foot f of the centre on the line at distance d;
 *    the meeting points lie at f +- sqrt(r^2 - d^2) along the line, and their angles at phi0 +-
 *    beta about the line's right-hand normal direction phi0, beta the angle of (d, h) with d
 *    signed by the side of the line the centre lies on.
 *  - Two circles (h610_, h609_): with D the distance of the centres, the common chord lies at
 *    m = (D^2 + r1^2 - r2^2)/(2D) from c1 along the centre line and has half-length
 *    h = sqrt(r1^2 - m^2); h609_ takes h from Heron's form of the triangle c1, c2, p.
 *  - Bulge arcs (h525_): f = tan(theta/4) of the swept angle theta; the radius is
 *    chord (f + 1/f)/4 and the centre lies on the chord's normal through its midpoint.
 *
 * Tolerances are read from acom_ at each call. No state; results are computed into locals before
 * they are written.
 */
#include <kvmath/hcircle.h>

#include <cmath>

#include <kvmath/acom.h>
#include <kvmath/hangle.h>
#include <kvmath/hbase.h>
#include <kvmath/hplane.h>
#include <kvmath/hspace.h>
#include <kvmath/vcsys.h>

#include "math/hbase.h"
#include "math/vecops.h"

namespace {

using kvm::kHalfPi;
using kvm::kPi;
using kvm::kThreeHalfPi;
using kvm::kTwoPi;
using kvm::within;

constexpr double kRadiansToDegrees = 57.29577951308235;

double number_tolerance() { return kvm::tolerance_at(0); }
double length_tolerance() { return kvm::tolerance_at(1); }

/* The direction angle of (x, y) in [0, 2 pi) (h053_). */
double angle_of(double x, double y)
{
    double a;
    h053_(&y, &x, &a);
    return a;
}

/* The angle reduced into [0, 2 pi) (h002_). */
double reduced(double a)
{
    h002_(&a, &kTwoPi);
    return a;
}

double dist2d(const double *p, const double *q) { return std::hypot(p[0] - q[0], p[1] - q[1]); }

void on_circle(const double *c, double r, double angle, double *p)
{
    const double x = c[0] + r * std::cos(angle), y = c[1] + r * std::sin(angle);
    p[0] = x;
    p[1] = y;
}

void unit(const double *v, double *u)
{
    int status;
    vunt3_(v, &status, u);
}

/* How two circles of radii ra, rb with centres D apart meet: 1 apart or one inside the other,
   2 touching (near(D, ra + rb) or near(D, abs(ra - rb)), tested first), 3 crossing. */
template <class Near>
int circles_meet(double D, double ra, double rb, Near near)
{
    const double sum = ra + rb, diff = std::fabs(ra - rb);
    if (near(D, sum))
        return 2;
    if (D > sum)
        return 1;
    if (near(D, diff))
        return 2;
    if (D < diff)
        return 1;
    return 3;
}

/* The crossing points of two circles from m, h and the centre line (dx, dy) of length D. */
void chord_points(const double *c1, double m, double h, double dx, double dy, double D,
                  double *p1, double *p2)
{
    const double x1 = c1[0] + (m * dx - h * dy) / D, y1 = c1[1] + (h * dx + m * dy) / D;
    const double x2 = c1[0] + (m * dx + h * dy) / D, y2 = c1[1] + (m * dy - h * dx) / D;
    p1[0] = x1, p1[1] = y1;
    p2[0] = x2, p2[1] = y2;
}

} // namespace

extern "C" {

/* ---- points, angles and lengths --------------------------------------------------------------- */

KV_API void h220_(const double c[2], const double *r, const double *angle, double p[2])
{
    on_circle(c, *r, *angle, p);
}

KV_API void h224_(const double p1[2], const double p2[2], const double c[2], double angles[2])
{
    const double a1 = angle_of(p1[0] - c[0], p1[1] - c[1]);
    const double a2 = angle_of(p2[0] - c[0], p2[1] - c[1]);
    angles[0] = a1;
    angles[1] = a2;
}

KV_API void h221_(const double p1[2], const double p2[2], const double c[2], double angles[2])
{
    double a[2];
    h224_(p1, p2, c, a);
    angles[0] = a[0] * kRadiansToDegrees;
    angles[1] = a[1] * kRadiansToDegrees;
}

KV_API void h222_(const int *dir, const double *r, const double c[2], const double p1[2],
                  const double p2[2], double *length)
{
    double a[2];
    h224_(p1, p2, c, a);
    double a1 = a[0], a2 = a[1];
    if (*dir != 1)
        a1 = a[1], a2 = a[0];
    if (within(a1, a2, number_tolerance())) {
        *length = kTwoPi * *r;
        return;
    }
    if (a2 <= a1)
        a2 += kTwoPi;
    *length = *r * (a2 - a1);
}

KV_API void h223_(const double a[2], const double b[2], const double c[2], double *r2,
                  double centre[2])
{
    *r2 = -1.0;
    const double ab[2] = {b[0] - a[0], b[1] - a[1]}, ac[2] = {c[0] - a[0], c[1] - a[1]};
    const double line1[3] = {ab[0], ab[1], (ab[0] * (a[0] + b[0]) + ab[1] * (a[1] + b[1])) / 2};
    const double line2[3] = {ac[0], ac[1], (ac[0] * (a[0] + c[0]) + ac[1] * (a[1] + c[1])) / 2};
    int status;
    double x[2];
    h601_(line1, line2, &status, x);
    if (status != 2)
        return;
    const double dx = c[0] - x[0], dy = c[1] - x[1];
    centre[0] = x[0];
    centre[1] = x[1];
    *r2 = dx * dx + dy * dy;
}

KV_API void h1000_(const double p1[3], const double p2[3], const double p3[3], double M[9],
                   double *sweep, double centre[3], double *r, int *status)
{
    double a[3], b[3], n[3];
    kvm::sub(p2, p1, a);
    kvm::sub(p3, p1, b);
    kvm::cross(a, b, n);
    const double zero = 0.0, la = kvm::len(a), lb = kvm::len(b), ln = kvm::len(n);
    const int index = 0;
    int eq;
    h805_(&la, &zero, &index, &eq);
    if (eq) {
        *status = 1;
        return;
    }
    h805_(&lb, &zero, &index, &eq);
    if (eq) {
        *status = 2;
        return;
    }
    h805_(&ln, &zero, &index, &eq);
    if (eq) {
        *status = 3;
        return;
    }
    /* The perpendicular bisectors of p1p2 and p1p3 in the plane of the points. */
    double ua[3], ub[3], un[3], d1[3], d2[3], m1[3], m2[3];
    int ok;
    unit(a, ua);
    unit(b, ub);
    unit(n, un);
    vcru3_(ua, un, &ok, d1);
    vcru3_(ub, un, &ok, d2);
    for (int i = 0; i < 3; ++i) {
        m1[i] = (p1[i] + p2[i]) / 2;
        m2[i] = (p1[i] + p3[i]) / 2;
    }
    double o[3];
    kvm::copy(m1, o);
    int crossing;
    h632_(m1, d1, m2, d2, &crossing, o);

    double ab[3];
    kvm::sub(a, b, ab);
    const double radius = kvm::len(ab) * lb * la / (2 * ln);

    /* Frame: X toward p1, Z the normal, Y = Z x X. */
    double m[9], to1[3], to2[3], to3[3], u3[3];
    kvm::sub(p1, o, to1);
    kvm::sub(p2, o, to2);
    kvm::sub(p3, o, to3);
    unit(to1, m);
    unit(to3, u3);
    vcru3_(m, u3, &ok, m + 6);
    vcru3_(m + 6, m, &ok, m + 3);
    double s, a2;
    h060_(m, to3, m + 6, &s);
    h060_(m, to2, m + 6, &a2);
    if (s < a2) {
        /* p2 is not passed on the way from p1 to p3: the other way round the normal. */
        s = kTwoPi - s;
        for (int i = 3; i < 9; ++i)
            m[i] = -m[i];
    }
    for (int i = 0; i < 9; ++i)
        M[i] = m[i];
    *sweep = s;
    kvm::copy(o, centre);
    *r = radius;
    *status = 0;
}

KV_API void h435_(const double c[2], const double *r, const double *a1, const double *a2,
                  const double p[2], int *status, double point[2], double *dist)
{
    const double b1 = reduced(*a1);
    double b2 = reduced(*a2);
    if (b2 < b1 || within(b2, 0.0, number_tolerance()))
        b2 += kTwoPi;
    const double theta = angle_of(p[0] - c[0], p[1] - c[1]);
    double x[2];
    if ((b1 <= theta && theta <= b2) || (b1 <= theta + kTwoPi && theta + kTwoPi <= b2)) {
        on_circle(c, *r, theta, x);
        *status = 2;
    } else {
        double e1[2], e2[2];
        on_circle(c, *r, b1, e1);
        on_circle(c, *r, b2, e2);
        const bool first = dist2d(e1, p) < dist2d(e2, p);
        x[0] = first ? e1[0] : e2[0];
        x[1] = first ? e1[1] : e2[1];
        *status = 1;
    }
    *dist = dist2d(p, x);
    point[0] = x[0];
    point[1] = x[1];
}

KV_API void h629_(const double *a1, const double *a2, double *angle)
{
    const double n1 = reduced(*a1), n2 = reduced(*a2);
    const bool upper1 = n1 < kPi, upper2 = n2 < kPi;
    double a;
    if (upper1 && !upper2)
        a = kPi;
    else if (!upper1 && upper2)
        a = 0.0;
    else {
        const double middle = upper1 ? kHalfPi : kThreeHalfPi;
        a = std::fabs(n1 - middle) < std::fabs(n2 - middle) ? *a2 : *a1;
    }
    *angle = a;
}

/* ---- tangents ------------------------------------------------------------------------------- */

KV_API void h500_(const double c[2], const double *r, const double p[2], int *status,
                  double t1[2], double t2[2])
{
    const double rr = *r, D = dist2d(p, c), e = D - rr;
    if (std::fabs(e) <= 1e-5) {
        const double x = p[0], y = p[1];
        t1[0] = x, t1[1] = y;
        *status = 2;
        return;
    }
    if (e < 0) {
        *status = 1;
        return;
    }
    const double phi = angle_of(p[0] - c[0], p[1] - c[1]);
    const double alpha = std::atan2(std::sqrt(D * D - rr * rr), rr);
    double x1[2], x2[2];
    on_circle(c, rr, phi + alpha, x1);
    on_circle(c, rr, phi - alpha, x2);
    t1[0] = x1[0], t1[1] = x1[1];
    t2[0] = x2[0], t2[1] = x2[1];
    *status = 3;
}

KV_API void h507_(const double p[3], const double c[3], const double *r, double t1[3],
                  double t2[3], int *status)
{
    const double rr = *r, D = dist2d(p, c);
    if (D <= rr) {
        *status = 0;
        return;
    }
    const double phi = angle_of(p[0] - c[0], p[1] - c[1]);
    const double alpha = std::atan2(std::sqrt(D * D - rr * rr), rr);
    double x1[2], x2[2];
    const double z = c[2];
    on_circle(c, rr, phi - alpha, x1);
    on_circle(c, rr, phi + alpha, x2);
    t1[0] = x1[0], t1[1] = x1[1], t1[2] = z;
    t2[0] = x2[0], t2[1] = x2[1], t2[2] = z;
    *status = 1;
}

KV_API void h501_(const double c[2], const double *r, const double dir[2], double p1[2],
                  double p2[2])
{
    const double phi = angle_of(dir[0], dir[1]) + kHalfPi;
    const double dx = *r * std::cos(phi), dy = *r * std::sin(phi);
    const double cx = c[0], cy = c[1];
    p1[0] = cx + dx, p1[1] = cy + dy;
    p2[0] = cx - dx, p2[1] = cy - dy;
}

KV_API void h510_(const double c[3], const double *r, const double p[3], const double q[3],
                  int *status, double point[2])
{
    const double d2 = kvm::dist2(p, c);
    const double ratio = d2 / (*r * *r), one = 1.0, zero = 0.0;
    const int number = 0, length = 1;
    if (eqz_(&ratio, &one, &number)) {
        *status = 2;
        return;
    }
    const double *toward = eqz_(&d2, &zero, &length) ? q : p;
    double x[2];
    h402_(c, r, toward, x);
    const double opposite[2] = {2 * c[0] - x[0], 2 * c[1] - x[1]};
    int which;
    h203_(x, opposite, q, &which);
    if (which == 2)
        x[0] = opposite[0], x[1] = opposite[1];
    point[0] = x[0];
    point[1] = x[1];
    *status = 1;
}

/* ---- lines and circles ---------------------------------------------------------------------- */

KV_API void h520_(const double p[2], const double dir[2], const double *r, int *n, double t[2],
                  double angles[2])
{
    const double coefficients[3] = {p[0] * p[0] + p[1] * p[1] - *r * *r,
                                    2 * (p[0] * dir[0] + p[1] * dir[1]),
                                    dir[0] * dir[0] + dir[1] * dir[1]};
    double re[2], im[2];
    int kind, degree, nreal;
    h014_(coefficients, re, im, &kind, &degree, &nreal);
    if (kind != 3 || nreal != 2) {
        *n = 0;
        return;
    }
    double a[2];
    for (int i = 0; i < 2; ++i)
        a[i] = angle_of(p[0] + re[i] * dir[0], p[1] + re[i] * dir[1]);
    t[0] = re[0], t[1] = re[1];
    angles[0] = a[0], angles[1] = a[1];
    *n = 2;
}

KV_API void h603_(const double a[2], const double dir[2], const double c[2], const double *r,
                  int *status, double angles[2])
{
    const double tol = length_tolerance(), rr = *r;
    const double phi0 = angle_of(dir[1], -dir[0]);
    double f[2];
    h401_(a, dir, c, f);
    const double fc[2] = {f[0] - c[0], f[1] - c[1]};
    double d = std::hypot(fc[0], fc[1]);
    const double side = fc[0] * dir[1] - fc[1] * dir[0];
    if (within(d, rr, tol)) {
        angles[0] = side >= 0 ? phi0 : reduced(phi0 + kPi);
        *status = 2;
        return;
    }
    if (d > rr) {
        *status = 1;
        return;
    }
    const double h = std::sqrt(rr * rr - d * d);
    if (!within(d, 0.0, tol) && side < 0)
        d = -d;
    const double beta = angle_of(d, h);
    const double x1 = reduced(phi0 + beta);
    double x2 = reduced(phi0 - beta);
    if (x1 > x2)
        x2 += kTwoPi;
    angles[0] = x1;
    angles[1] = x2;
    *status = 3;
}

KV_API void h605_(const double a[2], const double b[2], const double c[2], const double *r,
                  int *status, double p1[2], double p2[2])
{
    const double ab[2] = {b[0] - a[0], b[1] - a[1]};
    const double ab2 = ab[0] * ab[0] + ab[1] * ab[1], zero = 0.0;
    const int squared = 2;
    if (eqz_(&ab2, &zero, &squared)) {
        *status = 1;
        return;
    }
    double f[2];
    h400_(a, b, c, f);
    const double d = dist2d(c, f), rr = *r;
    if (within(d, rr, length_tolerance())) {
        p1[0] = f[0], p1[1] = f[1];
        *status = 2;
        return;
    }
    if (d >= rr) {
        *status = 1;
        return;
    }
    const double h = std::sqrt(rr * rr - d * d);
    double u[2];
    int ok;
    vunt2_(ab, &ok, u);
    p1[0] = f[0] + h * u[0], p1[1] = f[1] + h * u[1];
    p2[0] = f[0] - h * u[0], p2[1] = f[1] - h * u[1];
    *status = 3;
}

KV_API void h525_(const double a[3], const double b[2], double record[7], int *status)
{
    const double ax = a[0], ay = a[1], f = a[2], bx = b[0], by = b[1];
    double hx = -(by - ay) / 2, hy = (bx - ax) / 2;
    if (f < 0)
        hx = -hx, hy = -hy;
    const double af = std::fabs(f);
    double cx = ax, cy = ay, radius = 0.0;
    if (!within(af, 0.0, length_tolerance())) {
        const double k = (af - 1.0 / af) / 2;
        cx = (ax + bx) / 2 - k * hx;
        cy = (ay + by) / 2 - k * hy;
        radius = (1.0 / af + af) * std::hypot(bx - ax, by - ay) / 4;
    }
    const double r[7] = {ax, ay, cx, cy, radius, bx, by};
    for (int i = 0; i < 7; ++i)
        record[i] = r[i];
    *status = f < 0 ? 1 : 3;
}

/* ---- two circles ---------------------------------------------------------------------------- */

KV_API void h610_(const double c1[2], const double *r1, const double c2[2], const double *r2,
                  int *status, double p1[2], double p2[2])
{
    const double ra = *r1, rb = *r2, tol = length_tolerance();
    const double dx = c2[0] - c1[0], dy = c2[1] - c1[1];
    const double D2 = dx * dx + dy * dy, D = std::sqrt(D2);
    if (within(D2, 0.0, kvm::tolerance_at(2))) {
        *status = within(ra, rb, tol) ? 4 : 1;
        return;
    }
    const int st =
        circles_meet(D, ra, rb, [tol](double x, double y) { return within(x, y, tol); });
    if (st == 1) {
        *status = 1;
        return;
    }
    const double m = ((ra + rb) * (ra - rb) + D2) / (2 * D);
    const double product = (m + ra) * (ra - m);
    const double h = st == 2 || product < 0 ? 0.0 : std::sqrt(product);
    chord_points(c1, m, h, dx, dy, D, p1, p2);
    *status = st;
}

KV_API void h609_(const double c1[2], const double *r1, const double c2[2], const double *r2,
                  int *status, double p1[2], double p2[2])
{
    const double ra = *r1, rb = *r2, eps = 1e-10 * acom_.MEC;
    const double dx = c2[0] - c1[0], dy = c2[1] - c1[1];
    const double D = std::sqrt(dx * dx + dy * dy);
    if (D < eps) {
        *status = std::fabs(ra - rb) < eps ? 4 : 1;
        return;
    }
    const int st =
        circles_meet(D, ra, rb, [eps](double x, double y) { return std::fabs(y - x) < eps; });
    if (st == 1) {
        *status = 1;
        return;
    }
    const double sum = ra + rb;
    const double m = ((ra - rb) * (ra + rb) / D + D) / 2;
    const double product = (sum + D) * (sum - D) * (D + rb - ra) * (D + ra - rb);
    const double h = product < 0 ? 0.0 : std::sqrt(product) / (2 * D);
    chord_points(c1, m, h, dx, dy, D, p1, p2);
    *status = st;
}

} // extern "C"
