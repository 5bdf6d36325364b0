/*
 * Quadratic 2D arcs and their intersection, of the numbered family.
 *
 * How it works.
 *  - The arc is the quadratic through P0 (u = 0), P1 (u = 1/2) and P2 (u = 1) in Lagrange form.
 *    Its nearest point to q is a root of the cubic (C(u) - q) . C'(u)/2, compared with the two
 *    ends: the ends must compete, since on a convex arc the only stationary point in [0, 1] can
 *    be the farthest point.
 *  - A quadratic arc lies in the trapezoid of its chord and the tangent at its middle point
 *    (parallel to the chord), which h0739_ builds; two arcs cannot meet when an edge of one
 *    trapezoid separates them (h0731_), or when their boxes are apart (h07315_).
 *  - Intersection (h0738_): A(s) = B(t) is two equations in s and t, each a conic in the
 *    (s, t) plane without the s t term. When both arcs are curved, the pencil
 *    x-equation + lambda y-equation has a member that splits into two lines where
 *    4 A B E - A D^2 - B C^2 = 0 (a cubic in lambda). Completing the squares, that member is
 *    B (t - c')^2 = -A (s + C/(2A))^2 with c' = -D/(2B), so its lines are
 *    t = c' +- k (s + C/(2A)) with k^2 = -A/B; written through s - 1 they are
 *    t = k (s - 1) + c' + r and t = -k (s - 1) + c' - r, where r^2 = D^2/(4B^2) - (A + C + E)/B
 *    and k r = -(2A + C)/(2B). Every common point lies on one of the two lines and on the
 *    x-equation, which the line turns into a quadratic in one unknown. A member whose B or r is
 *    within TOL(1) of 0 gives no lines by this form (it would divide by zero): it is passed
 *    over, and when nothing else is usable the configuration is unsolvable (n = -1). When an
 *    arc is straight its line meets the other arc's parametric form in a quadratic; two
 *    straight arcs are two segments.
 *  - Periodic shifting moves an arc's constant terms, its three points and its quadrilateral by
 *    whole periods; counts of periods are computed in double and saturate at the INTEGER range.
 *
 * State: the work block spint_ (kvmath/acom.h), which the caller fills and these routines read
 * and change in place; nothing else.
 */
#include <kvmath/hquad.h>

#include <algorithm>
#include <cmath>

#include <kvmath/acom.h>
#include <kvmath/ecurve.h>
#include <kvmath/hbase.h>
#include <kvmath/hplane.h>
#include <kvmath/hroots.h>
#include <kvmath/hspline.h>
#include <kvmath/vcsys.h>

#include "math/hbase.h"

namespace {

using kvm::within;

double number_tolerance() { return kvm::tolerance_at(0); }

/* Element e (1-based) of spint_. */
double &S(int e) { return spint_.work[e - 1]; }

/* Positions in spint_ (1-based) of the equations and the two arcs. */
constexpr int kEquations = 1;
constexpr int kArcA = 11, kArcB = 17;
constexpr int kPointsA = 27, kPointsB = 33;

void put2(double x, double y, double *out) { out[0] = x, out[1] = y; }

void weights(double u, double *w)
{
    const double a = 2.0 * u * u - 3.0 * u + 1.0, b = 4.0 * u - 4.0 * u * u, c = 2.0 * u * u - u;
    w[0] = a, w[1] = b, w[2] = c;
}

void arc_at(const double *P0, const double *P1, const double *P2, double u, double *point)
{
    double w[3];
    weights(u, w);
    h0720_(w, P0, P1, P2, point);
}

double d2(const double *p, const double *q)
{
    double d;
    h200_(p, q, &d);
    return d;
}

double dist(const double *p, const double *q)
{
    double d;
    h201_(p, q, &d);
    return d;
}

/* The real roots of the cubic (h016_ puts them first). */
int real_cubic_roots(const double *c, double *roots)
{
    double re[3], im[3];
    int kind, degree, nreal;
    h016_(c, re, im, &kind, &degree, &nreal);
    if (kind == 4 || kind == 1)
        return 0;
    for (int i = 0; i < nreal; ++i)
        roots[i] = re[i];
    return nreal;
}

/* The nearest to q of the arc's points at the real roots u of its foot-point cubic (h0741_),
   the roots outside [0, 1] passed over when `inside`: false when there is none, else true with
   its u, squared distance and point (the first of equally near ones). */
bool nearest_foot(const double *P0, const double *P1, const double *P2, const double *q,
                  bool inside, double *best_u, double *best_d, double *best)
{
    double c[4], roots[3];
    h0741_(P0, P1, P2, q, c);
    const int n = real_cubic_roots(c, roots);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        const double u = roots[i];
        if (inside && !(u >= 0.0 && u <= 1.0))
            continue;
        double p[2];
        arc_at(P0, P1, P2, u, p);
        const double d = d2(p, q);
        if (!found || d < *best_d) {
            found = true;
            *best_u = u, *best_d = d;
            put2(p[0], p[1], best);
        }
    }
    return found;
}

/* The point of an arc in spint_'s parametric form at its parameter. */
void param_point(const double *arc, double p, double *out)
{
    out[0] = arc[0] * p * p + arc[2] * p + arc[4];
    out[1] = arc[1] * p * p + arc[3] * p + arc[5];
}

/* The discriminant 4 c(s^2) c(t^2) c(1) - (c(t)^2 c(s^2) + c(s)^2 c(t^2)) of equation 0 (x) or 1
   (y). */
double equation_discriminant(int which)
{
    const double A = S(1 + which), B = S(3 + which), C = S(5 + which), D = S(7 + which),
                 E = S(9 + which);
    return 4.0 * A * B * E - (D * D * A + C * C * B);
}

/* The parameter of a point on a straight arc: its distance from the start over the chord's
   length, negative when the point lies before the start. */
double chord_parameter(const double *start, const double *end, const double *point)
{
    const double length = dist(start, end), from_end = dist(point, end);
    double t = dist(start, point) / length;
    const int beyond = 2, length_index = 1;
    int which = 2;
    h807_(&from_end, &length, &beyond, &length_index, &which);
    if (which == 1)
        t = -t;
    return t;
}

/* One straight arc: the curved arc's parameter p from the straight arc's line, the straight
   arc's from the chord. a_straight tells which arc is straight. */
int one_straight(bool a_straight, double *pairs)
{
    const int straight_points = a_straight ? kPointsA : kPointsB;
    const double *start = &S(straight_points), *end = &S(straight_points + 4);
    const double *curved = &S(a_straight ? kArcB : kArcA);
    double line[3];
    em0200_(start, end, &line[0], &line[1], &line[2]);
    int n = 0;
    double roots[2];
    h0732_(line, curved, &n, roots);
    for (int i = 0; i < n; ++i) {
        double point[2];
        param_point(curved, roots[i], point);
        const double other = chord_parameter(start, end, point);
        pairs[2 * i] = a_straight ? other : roots[i];
        pairs[2 * i + 1] = a_straight ? roots[i] : other;
    }
    return n;
}

/* The parameter of a crossing on a chord from its location code. */
double crossing_parameter(int code, const double *start, const double *end, const double *x)
{
    if (code == 2)
        return 0.0;
    if (code == 4)
        return 1.0;
    return dist(start, x) / dist(start, end);
}

int both_straight(double *pairs)
{
    const double *a0 = &S(kPointsA), *a2 = &S(kPointsA + 4);
    const double *b0 = &S(kPointsB), *b2 = &S(kPointsB + 4);
    const double sa[6] = {a0[0], a0[1], 0.0, a2[0], a2[1], 0.0};
    const double sb[6] = {b0[0], b0[1], 0.0, b2[0], b2[1], 0.0};
    int status = 1, ca = 0, cb = 0;
    double x[2];
    m4045_(sa, sb, &status, x, &ca, &cb);
    if (status == 2) {
        if (ca == 1 || ca == 5 || cb == 1 || cb == 5)
            return 0;
        pairs[0] = crossing_parameter(ca, a0, a2, x);
        pairs[1] = crossing_parameter(cb, b0, b2, x);
        return 1;
    }
    /* Parallel chords: apart, or on one line before or after A's chord, or overlapping. */
    double a, b, c, value;
    em0200_(a0, a2, &a, &b, &c);
    h0747_(&a, &b, &c, b0, &value);
    const double norm = std::hypot(a, b);
    if (norm > number_tolerance())
        value /= norm;
    if (std::fabs(value) > number_tolerance())
        return 0;
    int c0 = 0, c1 = 0;
    m4029_(b0, a0, a2, &c0);
    m4029_(b2, a0, a2, &c1);
    if ((c0 == 1 && c1 == 1) || (c0 == 5 && c1 == 5))
        return 0;
    return -1;
}

int both_curved(double *pairs)
{
    const double tol = number_tolerance();
    if (within(equation_discriminant(0), 0.0, tol) || within(equation_discriminant(1), 0.0, tol))
        return -1;
    int nroots = 0, status = 0;
    double roots[3], lines[6];
    h0734_(&nroots, roots);
    h0735_(&nroots, roots, &status, lines);
    if (status != 1)
        return status;
    int n = 0;
    for (int i = 0; i < 2; ++i) {
        int k = 0;
        double found[4];
        h0737_(lines + 3 * i, &k, found);
        for (int j = 0; j < k; ++j, ++n)
            pairs[2 * n] = found[2 * j], pairs[2 * n + 1] = found[2 * j + 1];
    }
    return n;
}

/* Shifts one arc of spint_ and its quadrilateral. */
void shift_arc(int arc, int points, double dx, double dy, double *quad)
{
    S(arc + 4) += dx;
    S(arc + 5) += dy;
    for (int i = 0; i < 3; ++i) {
        S(points + 2 * i) += dx;
        S(points + 2 * i + 1) += dy;
    }
    for (int i = 0; i < 4; ++i) {
        quad[2 * i] += dx;
        quad[2 * i + 1] += dy;
    }
}

bool usable_period(double p) { return std::isfinite(p) && p > number_tolerance(); }

/* The whole number of periods that moves x into [lo, lo + period), by h006_. */
int periods_into(double x, double lo, double period)
{
    const double hi = lo + period;
    const int one = 1;
    int found = 0, n = 0;
    h006_(&x, &lo, &hi, &one, &period, &found, &n);
    if (within(x + n * period, hi, number_tolerance()) && n > -2147483647)
        --n;
    return n;
}

/* Moves arc A (arc_b false) or B so that its box minimum lies in [lo, lo + period) in the
   direction (0 x, 1 y). */
void align(bool arc_b, int direction, double lo, double period, double *quad)
{
    double box[4];
    h0736_(quad, box);
    const int n = periods_into(box[2 * direction], lo, period);
    if (n == 0)
        return;
    const double shift = n * period;
    shift_arc(arc_b ? kArcB : kArcA, arc_b ? kPointsB : kPointsA, direction == 0 ? shift : 0.0,
              direction == 1 ? shift : 0.0, quad);
}

int sign_class(double v) { return v < 0.0 ? -1 : 1; }

double cross2(const double *a, const double *b) { return a[0] * b[1] - a[1] * b[0]; }

} // namespace

extern "C" {

/* ---- the arc ------------------------------------------------------------------------------- */

KV_API void h0710_(const double *t0, const double *t2, const double *t, double w[3])
{
    weights((*t - *t0) / (*t2 - *t0), w);
}

KV_API void h0711_(const double *t0, const double *t2, const double *t, double w[3])
{
    const double u = (*t - *t0) / (*t2 - *t0);
    w[0] = 4.0 * u - 3.0, w[1] = 4.0 - 8.0 * u, w[2] = 4.0 * u - 1.0;
}

KV_API void h0720_(const double w[3], const double a[2], const double b[2], const double c[2],
                   double point[2])
{
    put2(w[0] * a[0] + w[1] * b[0] + w[2] * c[0], w[0] * a[1] + w[1] * b[1] + w[2] * c[1], point);
}

KV_API void h0700_(const double *t0, const double P0[2], const double P1[2], const double *t2,
                   const double P2[2], const double *t, double point[2])
{
    double w[3];
    h0710_(t0, t2, t, w);
    h0720_(w, P0, P1, P2, point);
}

KV_API void h0701_(const double *t0, const double P0[2], const double P1[2], const double *t2,
                   const double P2[2], const double *t, double derivative[2])
{
    double w[3];
    h0711_(t0, t2, t, w);
    h0720_(w, P0, P1, P2, derivative);
}

KV_API void h0721_(const double p[2], const double q[2], const double *s, double out[2])
{
    put2(p[0] + *s * (q[0] - p[0]), p[1] + *s * (q[1] - p[1]), out);
}

KV_API void h0722_(const double p[2], const double d[2], const double q[2], const double e[2],
                   int *status, double point[2])
{
    const double det = e[0] * d[1] - e[1] * d[0];
    if (within(det, 0.0, number_tolerance())) {
        *status = 1;
        return;
    }
    const double s = ((q[1] - p[1]) * e[0] - (q[0] - p[0]) * e[1]) / det;
    put2(p[0] + s * d[0], p[1] + s * d[1], point);
    *status = 2;
}

KV_API void h07600_(const double P0[2], const double d0[2], const double P2[2], const double d2[2],
                    double point[2])
{
    const double m[2] = {(P0[0] + P2[0]) / 2.0, (P0[1] + P2[1]) / 2.0};
    int status = 1;
    double X[2];
    h0722_(P0, d0, P2, d2, &status, X);
    if (status == 2)
        put2((m[0] + X[0]) / 2.0, (m[1] + X[1]) / 2.0, point);
    else
        put2(m[0], m[1], point);
}

KV_API void h07601_(const double frame[8], const double p[2], double *length)
{
    const double du = p[0] - frame[0], dv = p[1] - frame[1];
    const double *Su = frame + 2, *Sv = frame + 5;
    const double x = du * Su[0] + dv * Sv[0], y = du * Su[1] + dv * Sv[1],
                 z = du * Su[2] + dv * Sv[2];
    *length = std::sqrt(x * x + y * y + z * z);
}

/* ---- nearest point ------------------------------------------------------------------------- */

KV_API void h0741_(const double P0[2], const double P1[2], const double P2[2], const double q[2],
                   double c[4])
{
    const double a[2] = {P0[0] - P1[0], P0[1] - P1[1]}, b[2] = {P2[0] - P1[0], P2[1] - P1[1]},
                 cq[2] = {P0[0] - q[0], P0[1] - q[1]};
    const double d00 = a[0] * a[0] + a[1] * a[1], d01 = a[0] * b[0] + a[1] * b[1],
                 d11 = b[0] * b[0] + b[1] * b[1];
    const double A = cq[0] * a[0] + cq[1] * a[1], B = cq[0] * b[0] + cq[1] * b[1];
    c[0] = -(3.0 * A + B);
    c[1] = 9.0 * d00 + 6.0 * d01 + 4.0 * (A + B) + d11;
    c[2] = -6.0 * (3.0 * d00 + 4.0 * d01 + d11);
    c[3] = 8.0 * (d00 + 2.0 * d01 + d11);
}

KV_API void h0740_(const double *t0, const double P0[2], const double P1[2], const double *t2,
                   const double P2[2], const double q[2], double *t, double point[2])
{
    double best_u = 0.0, best_d = 0.0, best[2] = {0.0, 0.0};
    const bool found = nearest_foot(P0, P1, P2, q, true, &best_u, &best_d, best);
    const double d0 = d2(P0, q), dz = d2(P2, q);
    const bool end2 = dz <= d0;
    const double end_d = end2 ? dz : d0;
    if (!found || end_d < best_d) {
        const double *e = end2 ? P2 : P0;
        *t = end2 ? *t2 : *t0;
        put2(e[0], e[1], point);
        return;
    }
    *t = *t0 + (*t2 - *t0) * best_u;
    put2(best[0], best[1], point);
}

KV_API void h0750_(const double *t0, const double P0[2], const double P1[2], const double *t2,
                   const double P2[2], const double q[2], double *t, double point[2])
{
    double best_u = 0.0, best_d = 0.0, best[2] = {0.0, 0.0};
    if (!nearest_foot(P0, P1, P2, q, false, &best_u, &best_d, best))
        return;
    *t = *t0 + (*t2 - *t0) * best_u;
    put2(best[0], best[1], point);
}

/* ---- boxes and quadrilaterals -------------------------------------------------------------- */

KV_API void h070_(const double p[2], double box[4])
{
    box[0] = std::min(box[0], p[0]);
    box[1] = std::min(box[1], p[1]);
    box[2] = std::max(box[2], p[0]);
    box[3] = std::max(box[3], p[1]);
}

KV_API void h071_(const double p[3], double box[6])
{
    for (int i = 0; i < 3; ++i) {
        box[2 * i] = std::min(box[2 * i], p[i]);
        box[2 * i + 1] = std::max(box[2 * i + 1], p[i]);
    }
}

KV_API void h0736_(const double quad[8], double box[4])
{
    double b[4] = {quad[0], quad[0], quad[1], quad[1]};
    for (int i = 1; i < 4; ++i) {
        b[0] = std::min(b[0], quad[2 * i]);
        b[1] = std::max(b[1], quad[2 * i]);
        b[2] = std::min(b[2], quad[2 * i + 1]);
        b[3] = std::max(b[3], quad[2 * i + 1]);
    }
    for (int i = 0; i < 4; ++i)
        box[i] = b[i];
}

KV_API void h07362_(const double box[4], const double other[4], double out[4])
{
    const double b[4] = {std::min(box[0], other[0]), std::max(box[1], other[1]),
                         std::min(box[2], other[2]), std::max(box[3], other[3])};
    for (int i = 0; i < 4; ++i)
        out[i] = b[i];
}

KV_API void h0747_(const double *a, const double *b, const double *c, const double p[2],
                   double *value)
{
    *value = *a * p[0] + *b * p[1] + *c;
}

KV_API void h0739_(const int *which, double quad[8])
{
    const double *P = &S(*which == 2 ? kPointsB : kPointsA);
    const double sx = P[0], sy = P[1], mx = P[2], my = P[3], ex = P[4], ey = P[5];
    const double qx = (ex - sx) / 4.0, qy = (ey - sy) / 4.0;
    const double q[8] = {sx, sy, ex, ey, mx + qx, my + qy, mx - qx, my - qy};
    for (int i = 0; i < 8; ++i)
        quad[i] = q[i];
}

KV_API void h0731_(const double Q[8], const double R[8], int *result)
{
    const double tol = number_tolerance();
    for (int i = 0; i < 4; ++i) {
        const double *p = Q + 2 * i, *q = Q + 2 * ((i + 1) % 4), *next = Q + 2 * ((i + 2) % 4);
        double a, b, c, ref;
        em0200_(p, q, &a, &b, &c);
        h0747_(&a, &b, &c, next, &ref);
        const int side = sign_class(ref);
        bool separates = true;
        for (int j = 0; j < 4; ++j) {
            double v;
            h0747_(&a, &b, &c, R + 2 * j, &v);
            if (within(v, 0.0, tol)) {
                *result = 1;
                return;
            }
            if (sign_class(v) == side)
                separates = false;
        }
        if (separates) {
            *result = 0;
            return;
        }
    }
    *result = 1;
}

KV_API void h07315_(const double A[8], const double B[8], int *overlap)
{
    double ba[4], bb[4];
    h0736_(A, ba);
    h0736_(B, bb);
    const int index = 0;
    for (int k = 0; k < 2; ++k) {
        const double ia[2] = {ba[2 * k], ba[2 * k + 1]}, ib[2] = {bb[2 * k], bb[2 * k + 1]};
        double x = ib[0];
        int cls = 0;
        h804_(&x, ia, &index, &cls);
        if (cls != 1 && cls != 5)
            continue;
        x = ia[0];
        h804_(&x, ib, &index, &cls);
        if (cls == 1 || cls == 5) {
            *overlap = 0;
            return;
        }
    }
    *overlap = 1;
}

/* ---- periodic shifting --------------------------------------------------------------------- */

KV_API void h07363_(const int *flag_u, const int *flag_v, const double *period_u,
                    const double *period_v, const double box[4], int *nu, int *nv)
{
    auto count = [](int flag, double period, double lo, double hi) {
        if (flag != 1 || !usable_period(period))
            return 1;
        return kvm::saturating_int((hi - lo) / period + 1.0);
    };
    const int u = count(*flag_u, *period_u, box[0], box[1]);
    const int v = count(*flag_v, *period_v, box[2], box[3]);
    *nu = u;
    *nv = v;
}

KV_API void h07313_(const int *nu, const int *nv, const double *period_u, const double *period_v,
                    double quad[8])
{
    shift_arc(kArcA, kPointsA, *nu * *period_u, *nv * *period_v, quad);
}

KV_API void h07314_(const int *nu, const int *nv, const double *period_u, const double *period_v,
                    double quad[8])
{
    shift_arc(kArcB, kPointsB, *nu * *period_u, *nv * *period_v, quad);
}

KV_API void h07312_(const int *flag_u, const int *flag_v, const double *period_u,
                    const double *period_v, double quad_a[8], double quad_b[8])
{
    const int flags[2] = {*flag_u, *flag_v};
    const double periods[2] = {*period_u, *period_v};
    for (int arc = 0; arc < 2; ++arc)
        for (int d = 0; d < 2; ++d)
            if (flags[d] == 1 && usable_period(periods[d]))
                align(arc == 1, d, 0.0, periods[d], arc == 1 ? quad_b : quad_a);
}

KV_API void h07366_(const int *flag, const double *period, const double *start, double quad_a[8],
                    double quad_b[8])
{
    if (*flag != 1 || !usable_period(*period))
        return;
    align(false, 1, *start, *period, quad_a);
    align(true, 1, *start, *period, quad_b);
}

KV_API void h07318_(const int *flag_u, const int *flag_v, const double *period_u,
                    const double *period_v, double quad_a[8], double quad_b[8], int *side_u,
                    int *side_v)
{
    const int flags[2] = {*flag_u, *flag_v};
    const double periods[2] = {*period_u, *period_v};
    int sides[2] = {0, 0};
    const double tol = number_tolerance();
    for (int d = 0; d < 2; ++d) {
        if (flags[d] != 1)
            continue;
        double ba[4], bb[4];
        h0736_(quad_a, ba);
        h0736_(quad_b, bb);
        const double lo_a = ba[2 * d], hi_a = ba[2 * d + 1], lo_b = bb[2 * d], hi_b = bb[2 * d + 1];
        const double back = -periods[d];
        if (hi_b - lo_b <= hi_a - lo_a) {
            sides[d] = 2;
            if (hi_b >= hi_a + tol)
                shift_arc(kArcB, kPointsB, d == 0 ? back : 0.0, d == 1 ? back : 0.0, quad_b);
        } else {
            sides[d] = 1;
            if (hi_a >= hi_b + tol)
                shift_arc(kArcA, kPointsA, d == 0 ? back : 0.0, d == 1 ? back : 0.0, quad_a);
        }
    }
    *side_u = sides[0];
    *side_v = sides[1];
}

/* ---- intersection of two arcs -------------------------------------------------------------- */

KV_API void h0733_(void)
{
    const double tol = number_tolerance();
    for (int which = 0; which < 2; ++which) {
        /* x (which 0) or y (1): A's coefficient minus B's, the constants subtracted. */
        double e[5] = {S(kArcA + which), -S(kArcB + which), S(kArcA + 2 + which),
                       -S(kArcB + 2 + which), S(kArcA + 4 + which) - S(kArcB + 4 + which)};
        double norm = 0.0;
        for (double v : e)
            norm += v * v;
        norm = std::sqrt(norm);
        if (!within(norm, 0.0, tol))
            for (double &v : e)
                v /= norm;
        for (int i = 0; i < 5; ++i)
            S(kEquations + 2 * i + which) = e[i];
    }
}

KV_API void h0734_(int *n, double roots[3])
{
    /* Each coefficient of the member is x + lambda y: (x, y) pairs. */
    const double a0 = S(1), a1 = S(2), b0 = S(3), b1 = S(4), c0 = S(5), c1 = S(6), d0 = S(7),
                 d1 = S(8), e0 = S(9), e1 = S(10);
    /* 4 A B E */
    const double abe[4] = {4.0 * a0 * b0 * e0, 4.0 * (a1 * b0 * e0 + a0 * b1 * e0 + a0 * b0 * e1),
                           4.0 * (a1 * b1 * e0 + a1 * b0 * e1 + a0 * b1 * e1), 4.0 * a1 * b1 * e1};
    /* A D^2 and B C^2 */
    auto square_times = [](double p0, double p1, double q0, double q1, double *out) {
        out[0] = p0 * q0 * q0;
        out[1] = p1 * q0 * q0 + 2.0 * p0 * q0 * q1;
        out[2] = 2.0 * p1 * q0 * q1 + p0 * q1 * q1;
        out[3] = p1 * q1 * q1;
    };
    double ad[4], bc[4], c[4];
    square_times(a0, a1, d0, d1, ad);
    square_times(b0, b1, c0, c1, bc);
    for (int i = 0; i < 4; ++i)
        c[i] = abe[i] - ad[i] - bc[i];
    *n = real_cubic_roots(c, roots);
}

KV_API void h0735_(const int *n, const double roots[3], int *status, double lines[6])
{
    const double tol = number_tolerance();
    bool passed_over = false;
    for (int i = 0; i < *n; ++i) {
        const double l = roots[i];
        const double A = S(1) + l * S(2), B = S(3) + l * S(4), C = S(5) + l * S(6),
                     D = S(7) + l * S(8), E = S(9) + l * S(10);
        if (within(B, 0.0, tol)) {
            passed_over = true;
            continue;
        }
        const double disc = D * D / (B * B) - 4.0 * (A + C + E) / B;
        if (disc < 0.0)
            continue;
        const double r = std::sqrt(disc) / 2.0;
        if (within(r, 0.0, tol)) {
            passed_over = true;
            continue;
        }
        const double cc = -D / (2.0 * B), k = -(2.0 * A + C) / (2.0 * B * r);
        const double out[6] = {-k, 1.0, -(cc + r - k), k, 1.0, -(cc - r + k)};
        for (int j = 0; j < 6; ++j)
            lines[j] = out[j];
        *status = 1;
        return;
    }
    *status = passed_over ? -1 : 0;
}

KV_API void h0737_(const double line[3], int *n, double pairs[4])
{
    const double A = S(1), B = S(3), C = S(5), D = S(7), E = S(9);
    const double a = line[0], b = line[1], c = line[2];
    double r[2] = {0.0, 0.0};
    int k = 0;
    if (within(a, 0.0, number_tolerance())) {
        const double t = -c / b, constant = B * t * t + D * t + E;
        h020_(&A, &C, &constant, &r[0], &r[1], &k);
        for (int i = 0; i < k; ++i)
            pairs[2 * i] = r[i], pairs[2 * i + 1] = t;
    } else {
        const double ba = b / a, ca = c / a;
        const double q2 = A * ba * ba + B, q1 = 2.0 * A * ba * ca - C * ba + D,
                     q0 = A * ca * ca - C * ca + E;
        h020_(&q2, &q1, &q0, &r[0], &r[1], &k);
        for (int i = 0; i < k; ++i)
            pairs[2 * i] = -(b * r[i] + c) / a, pairs[2 * i + 1] = r[i];
    }
    *n = k;
}

KV_API void h0745_(const double P0[2], const double P1[2], const double P2[2], int *straight)
{
    const double chord[2] = {P2[0] - P0[0], P2[1] - P0[1]}, mid[2] = {P1[0] - P0[0], P1[1] - P0[1]};
    double u[3] = {0.0, 0.0, 0.0}, v[3] = {0.0, 0.0, 0.0};
    int ok;
    vunt2_(chord, &ok, u);
    vunt2_(mid, &ok, v);
    int status = 2;
    h090_(u, v, &status);
    *straight = status == 1 ? 1 : 0;
}

KV_API void h0742_(int *cls)
{
    int a = 0, b = 0;
    h0745_(&S(kPointsA), &S(kPointsA + 2), &S(kPointsA + 4), &a);
    h0745_(&S(kPointsB), &S(kPointsB + 2), &S(kPointsB + 4), &b);
    *cls = a && b ? 3 : b ? 1 : a ? 2 : 4;
}

KV_API void h0732_(const double line[3], const double arc[6], int *n, double roots[2])
{
    const double tol = number_tolerance();
    const double a = line[0], b = line[1], c = line[2];
    double q[3];
    if (std::fabs(a) > tol) {
        const double f = b / a;
        q[2] = arc[0] + f * arc[1];
        q[1] = arc[2] + f * arc[3];
        q[0] = arc[4] + f * arc[5] + c / a;
    } else if (std::fabs(b) > tol) {
        q[2] = arc[1];
        q[1] = arc[3];
        q[0] = arc[5] + c / b;
    } else {
        *n = -1;
        return;
    }
    double re[2], im[2];
    int kind, degree, nreal;
    h014_(q, re, im, &kind, &degree, &nreal);
    if (kind == 4) {
        *n = -1;
        return;
    }
    const int count = kind == 3 ? nreal : 0;
    for (int i = 0; i < count; ++i)
        roots[i] = re[i];
    *n = count;
}

KV_API void h0738_(int *n, double pairs[8])
{
    h0733_();
    int cls = 4;
    h0742_(&cls);
    double found[8];
    int count;
    switch (cls) {
    case 1:
        count = one_straight(false, found);
        break;
    case 2:
        count = one_straight(true, found);
        break;
    case 3:
        count = both_straight(found);
        break;
    default:
        count = both_curved(found);
        break;
    }
    for (int i = 0; i < 2 * count; ++i)
        pairs[i] = found[i];
    *n = count;
}

/* ---- orientation codes --------------------------------------------------------------------- */

KV_API void h081_(const double a[2], const double b[2], const double c[2], int *code)
{
    const int s1 = sign_class(cross2(a, b)), s2 = sign_class(cross2(b, c)),
              s3 = sign_class(cross2(c, a));
    if (s1 == s2)
        *code = s3 == s1 ? 3 : 2;
    else
        *code = s3 == s2 ? 1 : 4;
}

KV_API void h083_(const double u[2], const double v[2], int *code)
{
    const double d = u[0] * v[0] + u[1] * v[1], tol = number_tolerance();
    *code = within(d, 1.0, tol) ? 2 : within(d, -1.0, tol) ? 3 : 1;
}

KV_API void h082_(const double p[2], const double d1[2], const double q[2], const double d2[2],
                  int *code)
{
    const double chord[2] = {q[0] - p[0], q[1] - p[1]};
    double e[2], u1[2], u2[2];
    int ok;
    vunt2_(chord, &ok, e);
    if (!ok) {
        *code = 6;
        return;
    }
    vunt2_(d1, &ok, u1);
    if (!ok) {
        *code = 7;
        return;
    }
    vunt2_(d2, &ok, u2);
    if (!ok) {
        *code = 8;
        return;
    }
    int c = 1;
    h083_(e, u1, &c);
    if (c == 2) {
        h083_(e, u2, &c);
        *code = c == 2 ? 2 : c == 3 ? 3 : 5;
        return;
    }
    if (c == 3) {
        *code = 3;
        return;
    }
    h083_(u1, u2, &c);
    if (c != 1) {
        *code = c == 2 ? 5 : 3;
        return;
    }
    h083_(u2, e, &c);
    if (c != 1) {
        *code = c == 2 ? 5 : 3;
        return;
    }
    h081_(e, u1, u2, &c);
    static constexpr int kFromOrientation[5] = {0, 5, 4, 3, 1};
    *code = kFromOrientation[c];
}

} // extern "C"
