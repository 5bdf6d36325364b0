/*
 * Conics in the plane, of the numbered family.
 *
 * How it works.
 *  - Every routine moves its point into the conic's own frame (centre or vertex at the origin,
 *    axes unrotated), works there on the local parametrisation C(t) and its derivative C'(t),
 *    and maps its answers back: c + (x cs - y sn, x sn + y cs).
 *  - Nearest point and normal feet (h404_, h405_): a foot of the normal from q is a root of
 *    f(t) = (q - C(t)) . C'(t). A fixed range [t0, t0 + 5h] is cut into five intervals; in each,
 *    f is evaluated at the two ends and a sign change is bisected until the step is within
 *    TOL(2), or until f is small (0.0001) and the angle between q - C and C' is within TOL(2) of
 *    a right angle. One root at most comes from each interval, so two roots in one interval
 *    (no sign change, or a root at the interval's start accepted before the other is reached)
 *    are missed: the search is a fast approximation, not a complete solver. A candidate equal
 *    to the last stored one (squared distance within TOL(3)) is dropped, which removes the
 *    same foot found at the end of one interval and the start of the next but not one found at
 *    both ends of a full turn. h405_ returns those candidates.
 *  - h404_ chooses among the first four candidates. The choice stands when a bound shows that
 *    no foot is nearer by more than the length tolerance: off the axes of symmetry exactly one
 *    foot lies on q's side of them (in q's quadrant for the ellipse, at t of the sign of q.y
 *    for the parabola and the hyperbola's branch), and it is the nearest point; f is positive
 *    at the start of that arc and negative at its end, so when f is certainly positive and
 *    certainly negative at two parameters about the choice, the nearest foot lies between
 *    them, and the bound on f' over them bounds how much nearer it can be. On an axis the
 *    nearest distance is known in closed form (the vertex, or the pair of feet beyond the
 *    evolute's cusp). This is the common case, and costs two evaluations of f and its
 *    derivatives at the choice.
 *  - Otherwise h404_ looks for the feet the intervals miss: each interval is halved until
 *    every piece holds at most one foot or none, told by f and its slope at the piece's middle
 *    and a bound on f'' over the piece (f'' at the middle and a bound on f''' over the piece,
 *    so that it tightens as the pieces shrink; abs(f') above the largest change of f' makes f
 *    monotone; abs(f) above the largest change of f leaves no root), and each piece that may
 *    hold a foot is searched as an interval. A foot nearer to q than the choice by more than
 *    the length tolerance replaces it, so the nearest point is found wherever the range holds
 *    it (the whole ellipse; for the parabola and the hyperbola's branch the stretch from the
 *    vertex towards q, on q's side of the axis), and the intervals' choice stands wherever it
 *    already is the nearest. Halving stops where f and f' vanish together (q on the evolute,
 *    two feet merging into one), at a depth and a count of pieces that bound the work.
 *  - Tangent points from p (h502_): the points whose tangent line passes through p, from the
 *    polar line of p: for the ellipse the closed form over D = a^2 b^2 and S = b^2 X^2 + a^2
 *    Y^2, for the parabola the quadratic y^2 - 2 Y y + a X = 0 in the tangent point's y, for the
 *    hyperbola the quadratic in the sine s of the point's parameter, with cos t = u from the
 *    tangent line x/a - y s/b = u through p.
 *  - Points with a tangent direction (h503_): the slope m of the direction in local axes gives
 *    the point where dy/dx = m in closed form.
 *  - A line against a conic in its own frame (h615_): the line put into the local equation gives
 *    a quadratic in the line parameter, normalised and solved by h014_.
 *
 * No state; results are computed into locals before they are written.
 */
#include <kvmath/hconic.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include <kvmath/hangle.h>
#include <kvmath/hbase.h>

#include "math/hbase.h"

namespace {

using kvm::within;

/* 2 pi / 5, the step of the ellipse's five intervals. */
constexpr double kFifthTurn = 1.2566370614359172;
constexpr double kSmallF = 0.0001;
constexpr double kOnConic = 1e-6;
constexpr int kIntervals = 5;
constexpr int kMaxCandidates = 5;
/* Enough halvings to take any finite step below any tolerance (down to 0). */
constexpr int kMaxSteps = 2200;
/* The refinement of h404_'s intervals: pieces down to 2^-40 of an interval, and a thousand in
   all (the feet of a point need a hundred at most unless it lies at a cusp of the evolute,
   where three feet merge into one). */
constexpr int kMaxDepth = 40;
constexpr int kMaxPieces = 1000;

double number_tolerance() { return kvm::tolerance_at(0); }
double length_tolerance() { return kvm::tolerance_at(1); }
double squared_length_tolerance() { return kvm::tolerance_at(2); }

enum class Kind { ellipse, parabola, hyperbola };

Kind kind_of(int type) { return type < 3 ? Kind::ellipse : type == 3 ? Kind::parabola : Kind::hyperbola; }

/* The placed conic; its frame (centre or vertex, turned axes) maps between the plane and the
   local coordinates. */
struct Conic : kvm::PlaneFrame {
    Kind kind;
    double a, b;

    Conic(int type, const double *c, double a_, double b_, double cs_, double sn_)
        : PlaneFrame{c[0], c[1], cs_, sn_}, kind(kind_of(type)), a(a_), b(b_)
    {
    }

    /* The mirror of the local point's plane image about c. */
    void mirror(const double *q, double *p) const
    {
        const double mq[2] = {-q[0], -q[1]};
        from_frame(mq, p);
    }

    void at(double t, double *C) const
    {
        if (kind == Kind::ellipse) {
            C[0] = a * std::cos(t), C[1] = b * std::sin(t);
        } else if (kind == Kind::parabola) {
            C[0] = t * t / a, C[1] = t;
        } else {
            const double c = std::cos(t);
            C[0] = a / c, C[1] = b * std::sin(t) / c;
        }
    }
    void derivative(double t, double *D) const
    {
        if (kind == Kind::ellipse) {
            D[0] = -a * std::sin(t), D[1] = b * std::cos(t);
        } else if (kind == Kind::parabola) {
            D[0] = 2.0 * t / a, D[1] = 1.0;
        } else {
            const double c = std::cos(t), c2 = c * c;
            D[0] = a * std::sin(t) / c2, D[1] = b / c2;
        }
    }
    /* The foot-point condition f(t) = (q - C(t)) . C'(t) at the local point q. */
    double foot(const double *q, double t) const
    {
        double C[2], D[2];
        at(t, C);
        derivative(t, D);
        return (q[0] - C[0]) * D[0] + (q[1] - C[1]) * D[1];
    }
    /* Its slope f'(t) = (q - C) . C'' - C' . C'. */
    double foot_slope(const double *q, double t) const
    {
        double C[2], D[2], E[2];
        at(t, C);
        derivative(t, D);
        if (kind == Kind::ellipse) {
            E[0] = -C[0], E[1] = -C[1];
        } else if (kind == Kind::parabola) {
            E[0] = 2.0 / a, E[1] = 0.0;
        } else {
            const double S = 1.0 / std::cos(t), T = std::tan(t);
            E[0] = a * S * (T * T + S * S), E[1] = 2.0 * b * S * S * T;
        }
        return (q[0] - C[0]) * E[0] + (q[1] - C[1]) * E[1] - (D[0] * D[0] + D[1] * D[1]);
    }
    /* Its second derivative f''(t) (x, y the coordinates of q; for the hyperbola S = sec t and
       T = tan t): ellipse x a sin t - y b cos t - 2 (a^2 - b^2) sin 2t; parabola -12 t / a^2;
       hyperbola x a S T (T^2 + 5 S^2) + 2 y b (2 S^2 T^2 + S^4) - (a^2 + b^2)(4 S^2 T^3 +
       8 S^4 T). */
    double foot_bend(const double *q, double t) const
    {
        if (kind == Kind::ellipse)
            return q[0] * a * std::sin(t) - q[1] * b * std::cos(t) - 2.0 * (a * a - b * b) * std::sin(2.0 * t);
        if (kind == Kind::parabola)
            return -12.0 * t / (a * a);
        const double S = 1.0 / std::cos(t), T = std::tan(t), S2 = S * S, T2 = T * T;
        return q[0] * a * S * T * (T2 + 5.0 * S2) + 2.0 * q[1] * b * (2.0 * S2 * T2 + S2 * S2) -
               (a * a + b * b) * (4.0 * S2 * T2 * T + 8.0 * S2 * S2 * T);
    }
    /* A bound on abs(f''') over [t0, t1] (for the hyperbola an interval of (-pi/2, pi/2)), from
       f''' = x a cos t + y b sin t - 4 (a^2 - b^2) cos 2t for the ellipse, -12 / a^2 for the
       parabola, and x a S (5 S^4 + 18 S^2 T^2 + T^4) + 8 y b S^2 T (2 S^2 + T^2) - (a^2 + b^2)
       S^2 (8 S^4 + 44 S^2 T^2 + 8 T^4) for the hyperbola, whose terms grow with abs(t). */
    double foot_bend_change(const double *q, double t0, double t1) const
    {
        const double xa = std::fabs(q[0] * a), yb = std::fabs(q[1] * b);
        if (kind == Kind::ellipse)
            return xa + yb + 4.0 * std::fabs(a * a - b * b);
        if (kind == Kind::parabola)
            return 12.0 / (a * a);
        const double far = std::fmax(std::fabs(t0), std::fabs(t1));
        const double S = 1.0 / std::cos(far), T = std::tan(far), S2 = S * S, T2 = T * T;
        return xa * S * (5.0 * S2 * S2 + 18.0 * S2 * T2 + T2 * T2) + 8.0 * yb * S2 * T * (2.0 * S2 + T2) +
               (a * a + b * b) * S2 * (8.0 * S2 * S2 + 44.0 * S2 * T2 + 8.0 * T2 * T2);
    }
    /* The local implicit value of h404_'s on-curve test. */
    double value(const double *q) const
    {
        switch (kind) {
        case Kind::ellipse:
            return q[1] * q[1] / (b * b) + q[0] * q[0] / (a * a) - 1.0;
        case Kind::parabola:
            return q[0] - q[1] * q[1] / a;
        case Kind::hyperbola:
            break;
        }
        return q[0] * q[0] / (a * a) - q[1] * q[1] / (b * b) - 1.0;
    }
};

/* The root of the foot-point condition in [t, t + h]: true with its local point (and, when
   asked, its parameter), or false when f has no sign change there. */
bool interval_root(const Conic &k, const double *q, double t, double h, double *found, double *at = nullptr)
{
    const double tol = length_tolerance();
    bool have_sign = false, bisecting = false;
    double s0 = 0.0;
    for (int step = 0; step < kMaxSteps; ++step) {
        double C[2], D[2];
        k.at(t, C);
        if (within(h, 0.0, tol)) {
            found[0] = C[0], found[1] = C[1];
            if (at)
                *at = t;
            return true;
        }
        k.derivative(t, D);
        const double ex = q[0] - C[0], ey = q[1] - C[1];
        const double f = ex * D[0] + ey * D[1];
        if (!std::isfinite(f) || !std::isfinite(h))
            return false;
        if (std::fabs(f) <= kSmallF) {
            const double dist = std::hypot(ex, ey);
            if (within(dist, 0.0, tol) ||
                within(std::fabs(f) / (std::hypot(D[0], D[1]) * dist), 0.0, tol)) {
                found[0] = C[0], found[1] = C[1];
                if (at)
                    *at = t;
                return true;
            }
        }
        if (!have_sign) {
            s0 = f >= 0.0 ? 1.0 : -1.0;
            have_sign = true;
            t += h;
            continue;
        }
        const double p = s0 * f;
        if (p == 0.0) {
            found[0] = C[0], found[1] = C[1];
            if (at)
                *at = t;
            return true;
        }
        if (!bisecting) {
            if (p > 0.0)
                return false;
            bisecting = true;
        }
        if (p < 0.0)
            t -= h;
        h *= 0.5;
        t += h;
    }
    return false;
}

/* The candidates of the five intervals from t0 with step h (local points, and their parameters
   when asked); returns the count. */
int search(const Conic &k, const double *q, double t0, double h, double (*out)[2], double *at = nullptr)
{
    const double tol3 = squared_length_tolerance();
    int n = 0;
    for (int i = 1; i <= kIntervals && n < kMaxCandidates; ++i) {
        double C[2], t = 0.0;
        if (!interval_root(k, q, t0 + (i - 1) * h, h, C, &t))
            continue;
        if (n > 0) {
            const double dx = C[0] - out[n - 1][0], dy = C[1] - out[n - 1][1];
            if (within(dx * dx + dy * dy, 0.0, tol3))
                continue;
        }
        out[n][0] = C[0], out[n][1] = C[1];
        if (at)
            at[n] = t;
        ++n;
    }
    return n;
}

void put2(const double *v, double *out) { out[0] = v[0], out[1] = v[1]; }

/* The nearest to q of the feet offered to it (local points). */
struct NearestFoot {
    const double *q;
    bool found = false;
    double point[2] = {0.0, 0.0}, d2 = 0.0;
    /* Pieces the refinement may still cut; what is left when they run out is searched whole. */
    int budget = kMaxPieces;

    void offer(const double *C)
    {
        const double dx = C[0] - q[0], dy = C[1] - q[1], e = dx * dx + dy * dy;
        if (!found || e < d2)
            found = true, point[0] = C[0], point[1] = C[1], d2 = e;
    }
};

/* Every foot in [t0, t1] offered to the nearest: the interval is halved until each piece holds
   at most one foot (abs(f') above its largest change over the piece, so f is monotone) or none
   (abs(f) at the middle above the largest change of f over half the piece), and each piece that
   may hold one is searched as an interval. Halving stops at a point where f and f' vanish
   together (q on the evolute, two feet merging), after kMaxDepth halvings or when the budget
   runs out. */
void feet_in(const Conic &k, const double *q, double t0, double t1, int depth, NearestFoot &nearest)
{
    const double w = t1 - t0, half = w / 2.0, m = t0 + half;
    const double f = k.foot(q, m), slope = k.foot_slope(q, m);
    /* The largest abs(f'') over the piece. */
    const double bend = std::fabs(k.foot_bend(q, m)) + k.foot_bend_change(q, t0, t1) * half;
    const bool known = std::isfinite(f) && std::isfinite(slope) && std::isfinite(bend);
    if (known && std::fabs(f) > (std::fabs(slope) + bend * half) * half)
        return;
    if (!known || std::fabs(slope) > bend * half || depth >= kMaxDepth || nearest.budget < 2) {
        double C[2];
        if (interval_root(k, q, t0, w, C))
            nearest.offer(C);
        return;
    }
    nearest.budget -= 2;
    feet_in(k, q, t0, m, depth + 1, nearest);
    feet_in(k, q, m, t1, depth + 1, nearest);
}

/* ---- whether the intervals' choice can be beaten ------------------------------------------ */

/* f(t) and a bound on the rounding of its evaluation: its sign is certain where abs(f) exceeds
   the bound. */
double foot_and_rounding(const Conic &k, const double *q, double t, double *rounding)
{
    double C[2], D[2];
    k.at(t, C);
    k.derivative(t, D);
    *rounding = 16.0 * DBL_EPSILON *
                ((std::fabs(q[0]) + std::fabs(C[0])) * std::fabs(D[0]) +
                 (std::fabs(q[1]) + std::fabs(C[1])) * std::fabs(D[1]));
    return (q[0] - C[0]) * D[0] + (q[1] - C[1]) * D[1];
}

/* The distance from q to the conic (the hyperbola's branch) when q lies on an axis of symmetry
   (local y = 0; for the ellipse also x = 0), or -1. There the feet are the vertex on q's side
   and, beyond the cusp of the evolute on that axis, a pair mirrored in the axis; when the pair
   exists the vertex is a local maximum of the distance and the pair is nearest, otherwise the
   vertex is. */
double axis_distance(const Conic &k, const double *q)
{
    const double x = q[0], y = q[1], a = k.a, b = k.b;
    if (k.kind == Kind::parabola) {
        if (y != 0.0 || !(a != 0.0))
            return -1.0;
        /* f = t (2x/a - 1 - 2t^2/a^2): the pair at t^2 = a (2x - a) / 2, at distance^2
           a x - a^2/4. */
        return 2.0 * x / a > 1.0 ? std::sqrt(a * x - 0.25 * a * a) : std::fabs(x);
    }
    if (!(a > 0.0) || !(b > 0.0))
        return -1.0;
    if (k.kind == Kind::hyperbola) {
        if (y != 0.0)
            return -1.0;
        /* f = sec t tan t (a x - (a^2 + b^2) sec t): the pair at sec t = a x / (a^2 + b^2). */
        const double e = a * a + b * b;
        if (a * x <= e)
            return std::fabs(x - a);
        const double sec = a * x / e, X = a * sec, Y2 = b * b * (sec * sec - 1.0);
        return std::sqrt((x - X) * (x - X) + Y2);
    }
    if (x != 0.0 && y != 0.0)
        return -1.0;
    if (x == 0.0 && y == 0.0)
        return std::fmin(a, b);
    /* On the axis of a (x = 0: swap the roles): f = sin t ((a^2 - b^2) cos t - a x), the pair at
       cos t = a x / (a^2 - b^2) when that lies in (0, 1). */
    const double u = x != 0.0 ? std::fabs(x) : std::fabs(y), p = x != 0.0 ? a : b, r = x != 0.0 ? b : a;
    const double e = p * p - r * r;
    if (!(p * u < e))
        return std::fabs(u - p);
    const double X = p * p * u / e, Y2 = r * r * (1.0 - (X / p) * (X / p));
    return std::sqrt((u - X) * (u - X) + std::fmax(Y2, 0.0));
}

/* True when the foot P = C(tp), at distance dP from q off the axes, is the nearest point of the
   conic (of the hyperbola's branch) to within the length tolerance. Off the axes exactly one
   foot lies on q's side of them, and it is the nearest point: on the ellipse's quadrant arc of
   q (the normal from a point X of the ellipse meets q where X = (a^2 x / (a^2 + s),
   b^2 y / (b^2 + s)), and on that arc s > -min(a^2, b^2), where the constraint
   a^2 x^2 / (a^2 + s)^2 + b^2 y^2 / (b^2 + s)^2 = 1 falls strictly), on the parabola's half
   t y > 0 (f = -2t^3/a^2 + (2x/a - 1) t + y is positive at 0, and on that half it falls, or
   rises and then falls, once), and on the hyperbola's half t y > 0 (as the ellipse, with
   b^2 - s in place of b^2 + s). On that arc f is positive at its start (where g = |q - C|^2
   falls) and negative at its end, so two parameters about tp where f is certainly positive
   and certainly negative hold the nearest foot t* between them. g(tp) - g(t*) is then at most
   F1 (tp - t*)^2, F1 a bound on abs(f') over the bracket (g' = -2f), from f' and f'' at tp and
   the bound on abs(f''') over it; the bracket is chosen so that this is at most dP times half
   the tolerance. */
bool nearest_foot(const Conic &k, const double *q, double tp, double dP)
{
    const double tol = std::fabs(length_tolerance()), x = q[0], y = q[1];
    if (!(dP > tol))
        return std::isfinite(dP);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(tp) || y == 0.0)
        return false;
    /* The arc [lo, hi] of q's side, f(lo) > 0 > f(hi) (an infinite end for the parabola). */
    double lo, hi, reach;
    if (k.kind == Kind::ellipse) {
        if (!(k.a > 0.0) || !(k.b > 0.0) || x == 0.0)
            return false;
        const double quarter = 0.5 * M_PI;
        lo = y > 0.0 ? (x > 0.0 ? 0.0 : quarter) : (x < 0.0 ? M_PI : 3.0 * quarter);
        hi = lo + quarter;
        const double mid = lo + 0.5 * quarter;
        while (tp - mid > M_PI)
            tp -= 2.0 * M_PI;
        while (tp - mid < -M_PI)
            tp += 2.0 * M_PI;
        reach = 0.5;
    } else if (k.kind == Kind::parabola) {
        if (!(k.a != 0.0))
            return false;
        lo = y > 0.0 ? 0.0 : -INFINITY;
        hi = y > 0.0 ? INFINITY : 0.0;
        reach = 1.0;
    } else {
        if (!(k.a > 0.0) || !(k.b > 0.0) || !(std::fabs(tp) < 0.5 * M_PI))
            return false;
        lo = y > 0.0 ? 0.0 : -0.5 * M_PI;
        hi = y > 0.0 ? 0.5 * M_PI : 0.0;
        reach = 0.5 * (0.5 * M_PI - std::fabs(tp));
    }
    const double target = 0.5 * tol * dP;
    const double f1 = std::fabs(k.foot_slope(q, tp)), f2 = std::fabs(k.foot_bend(q, tp)),
                 f3 = k.foot_bend_change(q, tp - reach, tp + reach);
    double delta = reach;
    if (f1 > 0.0)
        delta = std::fmin(delta, std::sqrt(target / (3.0 * f1)));
    if (f2 > 0.0)
        delta = std::fmin(delta, std::cbrt(target / (3.0 * f2)));
    if (f3 > 0.0)
        delta = std::fmin(delta, std::sqrt(std::sqrt(2.0 * target / (3.0 * f3))));
    if (!(delta > 0.0) || !((f1 + (f2 + 0.5 * f3 * delta) * delta) * delta * delta <= target))
        return false;
    /* The bracket is [tp - delta, tp + delta] within the arc (tp itself may lie just outside it,
       a foot found a rounding away on the other side of an axis): ends closer than this to the
       arc's ends, or beyond them, are taken at them, where the sign is known; the hyperbola's
       arc ends at an asymptote, where f'' has no bound. */
    const double margin = 1e-12;
    const double t_lo = tp - delta, t_hi = tp + delta;
    double rounding;
    if (!(t_hi > lo + margin && t_lo < hi - margin))
        return false;
    if (k.kind == Kind::hyperbola && !(t_lo > -0.5 * M_PI + margin && t_hi < 0.5 * M_PI - margin))
        return false;
    if (!(t_lo <= lo + margin) && !(foot_and_rounding(k, q, t_lo, &rounding) > rounding))
        return false;
    if (!(t_hi >= hi - margin) && !(foot_and_rounding(k, q, t_hi, &rounding) < -rounding))
        return false;
    return true;
}

/* The normal feet of h405_ in local coordinates; returns the count. */
int normal_feet(const Conic &k, const double *q, double (*feet)[2])
{
    double t0 = 0.0, h = kFifthTurn;
    const double v = k.value(q);
    if (k.kind == Kind::parabola) {
        if (v >= 0.0) {
            const double s = std::sqrt(q[0] * k.a);
            t0 = -s, h = 0.4 * s;
        } else {
            t0 = -std::fabs(q[1]), h = 0.4 * std::fabs(q[1]);
        }
    } else if (k.kind == Kind::hyperbola) {
        /* v > 0 puts q outside the branches (abs(q.x) >= a), so r is taken only then. */
        const double r = v > 0.0 ? k.a / q[0] : 0.0;
        if (v > 0.0 && r > 0.0) {
            const double tau = std::atan(std::sqrt(std::fabs(1.0 - r * r)) / r);
            t0 = -tau, h = 0.4 * tau;
        } else {
            const double tau = std::atan(q[1] / k.b);
            t0 = -std::fabs(tau), h = 0.4 * std::fabs(tau);
        }
    }
    return search(k, q, t0, h, feet);
}

} // namespace

extern "C" {

/* ---- frames, equations and parameters -------------------------------------------------------- */

KV_API void h270_(const double p[2], const double c[2], const double *cs, const double *sn,
                  double q[2])
{
    const int ellipse = 1;
    Conic(ellipse, c, 1.0, 1.0, *cs, *sn).to_frame(p, q);
}

KV_API void h271_(const double p[2], const double c[2], const double *cs, const double *sn,
                  double r[2])
{
    const int ellipse = 1;
    const Conic k(ellipse, c, 1.0, 1.0, *cs, *sn);
    const double d[2] = {p[0] - c[0], p[1] - c[1]};
    k.from_frame(d, r);
}

KV_API void h260_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, double coefficients[6])
{
    const double cx = c[0], cy = c[1], av = *a, bv = *b, C2 = *cs * *cs, S2 = *sn * *sn,
                 CS = *cs * *sn;
    double A, B, C, D, E, F;
    if (kind_of(*type) == Kind::parabola) {
        A = S2;
        B = -2.0 * CS;
        C = C2;
        D = -av * *cs - 2.0 * S2 * cx - B * cy;
        E = -av * *sn - cx * B - 2.0 * C2 * cy;
        F = cx * cx * S2 + (C2 * cy + cx * B) * cy + (cx * *cs + cy * *sn) * av;
    } else {
        const double ia = 1.0 / (av * av), ib = 1.0 / (bv * bv);
        if (kind_of(*type) == Kind::ellipse) {
            A = C2 * ia + S2 * ib;
            B = 2.0 * (ia - ib) * CS;
            C = S2 * ia + C2 * ib;
        } else {
            A = C2 * ia - S2 * ib;
            B = 2.0 * (ia + ib) * CS;
            C = S2 * ia - C2 * ib;
        }
        D = -2.0 * cx * A - B * cy;
        E = -cx * B - 2.0 * C * cy;
        F = cx * cx * A + (C * cy + cx * B) * cy - 1.0;
    }
    coefficients[0] = A, coefficients[1] = B, coefficients[2] = C;
    coefficients[3] = D, coefficients[4] = E, coefficients[5] = F;
}

KV_API void h262_(const int *type, const double *a, const double *b, const double *u1,
                  const double *u2, const double c[2], const double *cs, const double *sn,
                  double point[2])
{
    const Conic k(*type, c, *a, *b, *cs, *sn);
    double q[2];
    switch (k.kind) {
    case Kind::ellipse:
        q[0] = k.a * *u1, q[1] = k.b * *u2;
        break;
    case Kind::parabola:
        q[0] = *u1 * *u1 / k.a, q[1] = *u1;
        break;
    case Kind::hyperbola:
        q[0] = k.a / *u1, q[1] = k.b * *u2 / *u1;
        break;
    }
    k.from_frame(q, point);
}

KV_API void h264_(const int *type, const double c[2], const double *a, const double *b,
                  const double sc[2], const double p[2], double *t)
{
    const Conic k(*type, c, *a, *b, sc[1], sc[0]);
    double q[2];
    k.to_frame(p, q);
    const double x = q[0], y = q[1];
    switch (*type) {
    case 1:
        return;
    case 3:
        *t = y;
        return;
    case 4: {
        const double m = k.a / x, s = y * m / k.b, cabs = std::fabs(m);
        h053_(&s, &cabs, t);
        return;
    }
    default: {
        const double s = y / k.b, co = x / k.a;
        h053_(&s, &co, t);
        return;
    }
    }
}

/* ---- nearest point and normal feet ----------------------------------------------------------- */

KV_API void h404_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, const double p[2], double point[2])
{
    const Conic k(*type, c, *a, *b, *cs, *sn);
    double q[2];
    k.to_frame(p, q);
    const double v = k.value(q);
    if (within(v, 0.0, number_tolerance())) {
        put2(p, point);
        return;
    }
    double t0 = 0.0, h = kFifthTurn;
    if (k.kind == Kind::parabola) {
        if (v <= 0.0) {
            t0 = q[1] < 0.0 ? q[1] : 0.0;
            h = std::fabs(0.2 * q[1]);
        } else {
            const double s = std::sqrt(q[0] * k.a);
            t0 = q[1] < 0.0 ? -s : 0.0;
            h = 0.2 * s;
        }
    } else if (k.kind == Kind::hyperbola) {
        /* r is taken only for v >= 0, where abs(q.x) >= a: a point on the conjugate axis
           (q.x = 0) lies between the branches and never divides by zero. */
        const double r = v < 0.0 ? -1.0 : k.a / q[0];
        if (v < 0.0 || r < 0.0) {
            const double tau = std::atan(q[1] / k.b);
            t0 = tau < 0.0 ? tau : 0.0;
            h = std::fabs(0.2 * tau);
        } else {
            const double tau = std::atan(std::sqrt(std::fabs(1.0 - r * r)) / r);
            t0 = q[1] < 0.0 ? -tau : 0.0;
            h = 0.2 * tau;
        }
    }
    double cand[kMaxCandidates][2], at[kMaxCandidates];
    const int n = search(k, q, t0, h, cand, at);
    double result[2] = {p[0], p[1]};
    int best = 0;
    double best_d2 = 0.0;
    for (int i = 0; i < n && i < 4; ++i) {
        const double dx = cand[i][0] - q[0], dy = cand[i][1] - q[1], d2 = dx * dx + dy * dy;
        if (i == 0 || d2 < best_d2)
            best = i, best_d2 = d2;
    }
    /* The choice stands when no foot can be nearer by more than the length tolerance: shown by
       the one foot on q's side of the axes, or on an axis by the distance of the vertex or of
       the pair beyond the evolute's cusp. */
    if (n > 0) {
        const double d = std::sqrt(best_d2), on_axis = axis_distance(k, q);
        const double rounding =
            64.0 * DBL_EPSILON * (std::fabs(q[0]) + std::fabs(q[1]) + std::fabs(k.a) + std::fabs(k.b));
        if (on_axis >= 0.0 ? on_axis - rounding >= d - std::fabs(length_tolerance())
                           : nearest_foot(k, q, at[best], d)) {
            k.from_frame(cand[best], result);
            put2(result, point);
            return;
        }
    }
    /* The five intervals miss a foot that shares its interval with another, or lies behind one
       accepted at the interval's start: the same range, cut into pieces that hold at most one
       foot each, gives every foot, and one nearer by more than the length tolerance (or any,
       when the intervals found none) replaces the choice. */
    NearestFoot nearest{q};
    for (int i = 1; i <= kIntervals; ++i)
        feet_in(k, q, t0 + (i - 1) * h, t0 + i * h, 0, nearest);
    if (nearest.found && (n == 0 || std::sqrt(nearest.d2) + length_tolerance() < std::sqrt(best_d2)))
        k.from_frame(nearest.point, result);
    else if (n > 0)
        k.from_frame(cand[best], result);
    put2(result, point);
}

KV_API void h405_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, const double p[2], int *n,
                  double points[10])
{
    const Conic k(*type, c, *a, *b, *cs, *sn);
    double q[2], feet[kMaxCandidates][2];
    k.to_frame(p, q);
    const int count = normal_feet(k, q, feet);
    for (int i = 0; i < count; ++i)
        k.from_frame(feet[i], points + 2 * i);
    *n = count;
}

KV_API void h512_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, const double p[3], const double q[2],
                  int *status, double point[3])
{
    int n = 0;
    double feet[2 * kMaxCandidates];
    h405_(type, c, a, b, cs, sn, p, &n, feet);
    if (n <= 0 || n > kMaxCandidates) {
        *status = 2;
        return;
    }
    int best = 0;
    double best_d2 = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dx = feet[2 * i] - q[0], dy = feet[2 * i + 1] - q[1], d2 = dx * dx + dy * dy;
        if (i == 0 || d2 < best_d2)
            best = i, best_d2 = d2;
    }
    const double fx = feet[2 * best], fy = feet[2 * best + 1];
    const double dx = fx - p[0], dy = fy - p[1];
    if (dx * dx + dy * dy <= kOnConic) {
        const double x = p[0], y = p[1], z = p[2];
        point[0] = x, point[1] = y, point[2] = z;
        *status = 3;
    } else {
        const double z = p[2];
        point[0] = fx, point[1] = fy, point[2] = z;
        *status = 1;
    }
}

/* ---- tangents -------------------------------------------------------------------------------- */

KV_API void h502_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, const double p[2], int *status,
                  double t1[2], double t2[2])
{
    const Conic k(*type, c, *a, *b, *cs, *sn);
    const double tol = length_tolerance();
    double q[2];
    k.to_frame(p, q);
    const double X = q[0], Y = q[1], av = k.a, bv = k.b;
    switch (k.kind) {
    case Kind::ellipse: {
        const double a2 = av * av, b2 = bv * bv, D = a2 * b2, S = b2 * X * X + a2 * Y * Y,
                     E = S - D;
        if (std::fabs(E) <= tol || std::fabs(E / D) <= tol) {
            *status = 4;
            put2(p, t1);
        } else if (E < 0.0) {
            *status = 1;
        } else {
            const double r = std::sqrt(E);
            const double l1[2] = {(D * X + r * a2 * Y) / S, (D * Y - r * b2 * X) / S};
            const double l2[2] = {(D * X - r * a2 * Y) / S, (D * Y + r * b2 * X) / S};
            k.from_frame(l1, t1);
            k.from_frame(l2, t2);
            *status = 3;
        }
        return;
    }
    case Kind::parabola: {
        const double g = -2.0 * Y, E = g * g - 4.0 * X * av;
        if (std::fabs(E) <= tol) {
            *status = 4;
            put2(p, t1);
        } else if (E < 0.0) {
            *status = 1;
        } else {
            const double r = std::sqrt(E), y1 = (r - g) / 2.0, y2 = (-g - r) / 2.0;
            const double l1[2] = {y1 * y1 / av, y1}, l2[2] = {y2 * y2 / av, y2};
            k.from_frame(l1, t1);
            k.from_frame(l2, t2);
            *status = 3;
        }
        return;
    }
    case Kind::hyperbola:
        break;
    }
    const double a2 = av * av, b2 = bv * bv;
    const double E = Y * Y * a2 + (a2 * b2 - b2 * X * X);
    if (std::fabs(E) <= tol || std::fabs(E / (a2 * b2)) <= tol) {
        *status = 4;
        put2(p, t1);
        return;
    }
    if (E < 0.0) {
        *status = 1;
        return;
    }
    const double K = (Y * Y + b2) * av, M = Y * X, r = std::sqrt(E);
    int st = 1;
    for (double sign : {1.0, -1.0}) {
        const double s = (M + sign * r) * bv / K;
        const double u = (X * bv - s * Y * av) / (bv * av);
        if (!(u > 0.0 && u > tol))
            continue;
        const double l[2] = {av / u, s * bv / u};
        if (st == 1) {
            k.from_frame(l, t1);
            st = 2;
        } else {
            k.from_frame(l, t2);
            st = 3;
        }
    }
    *status = st;
}

KV_API void h503_(const int *type, const double c[2], const double *a, const double *b,
                  const double *cs, const double *sn, const double dir[2], int *status,
                  double p1[2], double p2[2])
{
    const Conic k(*type, c, *a, *b, *cs, *sn);
    const double tol = length_tolerance();
    const double u = k.cs * dir[0] + k.sn * dir[1], v = k.cs * dir[1] - k.sn * dir[0];
    const double av = k.a, bv = k.b;
    double l[2] = {0.0, 0.0};
    int st;
    if (std::fabs(u) > tol) {
        const double m = v / u;
        switch (k.kind) {
        case Kind::ellipse: {
            const double w = std::sqrt(m * m * av * av + bv * bv);
            l[0] = m * av * av / w, l[1] = -bv * bv / w;
            st = 3;
            break;
        }
        case Kind::parabola:
            if (within(v, 0.0, tol) || within(m, 0.0, tol)) {
                st = 1;
            } else {
                l[1] = av / (2.0 * m);
                l[0] = l[1] * l[1] / av;
                st = 2;
            }
            break;
        case Kind::hyperbola:
        default: {
            const double w = m * m * av * av - bv * bv;
            if (w <= 0.0 || within(w, 0.0, tol)) {
                st = 1;
            } else {
                const double r = std::sqrt(w);
                l[0] = std::copysign(std::fabs(m * av * av / r), av);
                l[1] = bv * bv / r;
                if (m * av < 0.0)
                    l[1] = -l[1];
                st = 2;
            }
            break;
        }
        }
    } else {
        switch (k.kind) {
        case Kind::ellipse:
            l[0] = av;
            st = 3;
            break;
        case Kind::parabola:
            put2(c, p1);
            *status = 2;
            return;
        case Kind::hyperbola:
        default:
            l[0] = av;
            st = 2;
            break;
        }
    }
    if (st >= 2)
        k.from_frame(l, p1);
    if (st == 3)
        k.mirror(l, p2);
    *status = st;
}

/* ---- lines ----------------------------------------------------------------------------------- */

KV_API void h614a_(const double t[2], const double *b, double y[2])
{
    const double y0 = *b * std::tan(t[0]), y1 = *b * std::tan(t[1]);
    y[0] = y0, y[1] = y1;
}

KV_API void h615_(const double p0[2], const double dir[2], const int *type, const double ab[2],
                  int *n, double s[2], double t[2])
{
    *n = 0;
    const double x0 = p0[0], y0 = p0[1], dx = dir[0], dy = dir[1], a = ab[0], b = ab[1];
    const double a2 = a * a, b2 = b * b;
    double q[3];
    switch (*type) {
    case 1:
    case 2:
        q[0] = y0 * y0 * a2 + x0 * x0 * b2 - a2 * b2;
        q[1] = 2.0 * (b2 * dx * x0 + a2 * dy * y0);
        q[2] = dy * dy * a2 + dx * dx * b2;
        break;
    case 3:
        q[0] = y0 * y0 - a * x0;
        q[1] = 2.0 * dy * y0 - a * dx;
        q[2] = dy * dy;
        break;
    case 4:
        q[0] = x0 * x0 * b2 - y0 * y0 * a2 - a2 * b2;
        q[1] = 2.0 * (b2 * dx * x0 - a2 * dy * y0);
        q[2] = dx * dx * b2 - dy * dy * a2;
        break;
    default:
        return;
    }
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    if (norm > 0.0)
        for (double &v : q)
            v /= norm;
    double re[2], im[2];
    int kind, degree, nreal;
    h014_(q, re, im, &kind, &degree, &nreal);
    if (kind != 3)
        return;
    int kept = 0;
    double ks[2], kt[2];
    for (int i = 0; i < nreal && kept < 2; ++i) {
        const double r = re[i], x = x0 + r * dx, y = y0 + r * dy;
        if (*type <= 2) {
            const double sy = y / b, cx = x / a;
            ks[kept] = r;
            h053_(&sy, &cx, &kt[kept]);
            ++kept;
        } else if (x >= 0.0) {
            ks[kept] = r, kt[kept] = y;
            ++kept;
        }
    }
    for (int i = 0; i < kept; ++i)
        s[i] = ks[i], t[i] = kt[i];
    *n = kept;
}

} // extern "C"
