/*
 * Real roots of polynomials up to degree four, of the numbered family.
 *
 * How it works.
 *  - Quadratics (h020_, h032_) take the root of larger magnitude from the formula whose terms
 *    add up (-b and -sqrt(D) with the same sign) and the other from the product of the roots,
 *    so neither cancels; a discriminant within TOL(1) of 0 gives the double root.
 *  - Cubics (h033a_, Cardano): the monic cubic is shifted by a/3 to t^3 + 3P t - 2R = 0 with
 *    discriminant D = R^2 + P^3. D = 0 has the roots 2u and -u twice, u the real cube root of
 *    R; D > 0 has one real root, the sum of the real cube roots of R +- sqrt(D) (the second from
 *    the product -P^3 to avoid cancellation); D < 0 has three, from the complex cube root w of
 *    R + i sqrt(-D): 2 Re w and -Re w -+ sqrt(3) Im w. The discriminant of a double root comes
 *    out of R^2 + P^3 a few roundings off 0, either way, on the scale of R^2 and P^3; so does
 *    that of two distinct roots close enough. Within the rounding of the coefficients and of the
 *    arithmetic, a D above 0 counts as 0, so that the double root is returned twice instead of
 *    being lost; a D below 0 counts as 0 only where the cubic as given holds a double root there
 *    (kvm::polish_close_pair), or, where that cannot tell, where the double root fits the cubic
 *    no worse than the two close roots it would replace (|p| by a compensated Horner
 *    evaluation), so that two roots the coefficients hold apart stay apart. Two close roots
 *    (half their distance at most an eighth of the third root's) are then polished on the cubic
 *    as given where their residuals show the formula's rounding, which grows as they draw
 *    together, has moved them by more than the coefficients' does.
 *  - Quartics (h034a_, Ferrari): with a real root y of the resolvent cubic the monic quartic
 *    splits into two quadratics; with R = sqrt(a3^2/4 - a2 + y), possibly imaginary, the roots
 *    are -a3/4 +- R/2 +- D/2 or E/2, where D and E are complex square roots. The arithmetic is
 *    complex throughout (Smith's division, a principal square root computed without overflow).
 *    The four values it gives are candidates only: what is returned is decided by the quartic as
 *    given, in one place (settle), by one test, the rounding test of kvm::within_rounding: a
 *    Taylor coefficient p^(j)(x)/j! within 64 units of eps of the size of its terms. A real
 *    value is returned only where p passes it (the residual test); m values are one m-fold root
 *    where p and its first m - 1 derivatives pass it at the zero of p^(m-1) among them, a point
 *    the rounding of the coefficients cannot tell from an m-fold root. Four together, or two, are
 *    tested at the mean of the roots (the zero of p'''), three at the real zeros of p'', two at
 *    the zero of p' between two candidates far closer to each other than to the others
 *    (kvm::polish_pair), which returns them apart instead where the quartic holds two real
 *    roots there that the evaluation resolves; every other real candidate is polished by
 *    Newton's steps on p and kept when it passes. The tests at the mean and at the zeros of p''
 *    ask the quartic alone, so a cluster whose candidates the resolvent's error has scattered
 *    (a double root at the centre of a complex pair or of two simple roots leaves no candidate
 *    near it) is found all the same. So no family of roots has a rule of its own, and no
 *    absolute tolerance decides whether a root is real. Two things keep the candidates good at
 *    every scale: Ferrari's steps run on the quartic with its roots scaled to unit size by a
 *    power of 2 (exactly), so that their tests against TOL(1) mean there what they mean for
 *    roots of unit size; and of two resolvent roots far closer to each other than to the third
 *    (a double root of the quartic makes them one, and rounding moves them by the square root
 *    of its size) the third is used.
 *
 * No state. Roots are computed before they are written; only the first n entries are written.
 */
#include <kvmath/hroots.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include <torvo/f2c.h>

#include "foundation/error_internal.h"
#include "math/hbase.h"

namespace {

constexpr double kSqrtThree = 1.7320508075688772;

double number_tolerance() { return kvm::tolerance_at(0); }

/* sign(v) abs(v)^(1/3). */
double real_cube_root(double v)
{
    double third = 1.0 / 3.0, magnitude = std::fabs(v);
    double root = F2C_pow_dd(&magnitude, &third);
    return F2Cdsign(&root, &v);
}

struct Complex {
    double re;
    double im;
};

Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
/* |a - b|^2 */
double distance2(Complex a, Complex b)
{
    const double x = a.re - b.re, y = a.im - b.im;
    return x * x + y * y;
}

/* Smith's division: the larger part of the divisor is factored out. */
Complex divide(Complex a, Complex b)
{
    const double tol = number_tolerance();
    KV_ASSERT(!(kvm::within(b.re, 0.0, tol) && kvm::within(b.im, 0.0, tol)));
    if (std::fabs(b.re) >= std::fabs(b.im)) {
        double r = b.im / b.re, den = b.re + b.im * r;
        return {(a.re + a.im * r) / den, (a.im - a.re * r) / den};
    }
    double r = b.re / b.im, den = b.re * r + b.im;
    return {(a.re * r + a.im) / den, (a.im * r - a.re) / den};
}

/* The principal square root; 0 when both parts are within TOL(1) of 0. */
Complex square_root(Complex z)
{
    const double tol = number_tolerance();
    if (kvm::within(z.re, 0.0, tol) && kvm::within(z.im, 0.0, tol))
        return {0.0, 0.0};
    double x = std::fabs(z.re), y = std::fabs(z.im);
    double big = std::fmax(x, y), small = std::fmin(x, y);
    double ratio = small / big;
    double modulus = big * std::sqrt(1.0 + ratio * ratio);
    double r = std::sqrt(x / 2.0 + modulus / 2.0);
    if (z.re >= 0)
        return {r, z.im / (2.0 * r)};
    return {y / (2.0 * r), F2Cdsign(&r, &z.im)};
}

/* A radicand whose squared modulus is within TOL(3) of 0 counts as 0. */
Complex snapped(Complex z)
{
    if (kvm::within(z.re * z.re + z.im * z.im, 0.0, kvm::tolerance_at(2)))
        return {0.0, 0.0};
    return z;
}

/* Cardano's roots of the cubic c (c[3] not 0): their count into n, the roots into roots. With
   decide_near_zero, a discriminant within its rounding of 0 is decided as h033a_ says;
   without, it is taken as computed. */
void cardano(const double c[4], int *n, double roots[3], bool decide_near_zero)
{
    const double a = c[2] / c[3], b = c[1] / c[3], cc = c[0] / c[3];
    const double s = a / 3.0;
    const double P = (b - a * a / 3.0) / 3.0;
    const double Q = P * P * P;
    const double R = -(27.0 * cc + (2.0 * a * a - 9.0 * b) * a) / 54.0;
    double D = R * R + Q;
    /* D = 0: 2u - s, then the double root -u - s twice. */
    auto double_root = [&](double x[3]) {
        const double u = real_cube_root(R);
        x[0] = 2.0 * u - s;
        x[1] = x[2] = -u - s;
    };
    /* D < 0: three roots from the complex cube root w of R + i sqrt(-D). */
    auto three_roots = [&](double x[3]) {
        F2C_doublecomplex z = {R, std::sqrt(-D)}, exponent = {1.0 / 3.0, 0.0}, w;
        F2C_pow_zz(&w, &z, &exponent);
        x[0] = 2.0 * w.r - s;
        x[1] = -(kSqrtThree * w.i + w.r) - s;
        x[2] = kSqrtThree * w.i - w.r - s;
    };
    /* A discriminant that rounding cannot tell from 0: above 0 it is 0, so that the double root
       is kept rather than lost; below 0 it is 0 only where the double root fits the cubic no
       worse than the two close roots it would replace. */
    double x[3];
    bool settled = false; /* x holds the roots as the close pair's decision left them */
    if (decide_near_zero && D != 0.0 &&
        std::fabs(D) <= kvm::cubic_discriminant_rounding(a, b, cc)) {
        if (D > 0.0) {
            D = 0.0;
        } else {
            /* The close pair as the cubic itself holds it, at the double root's place (the
               roots as D = 0 gives them): a double root, or two roots apart that replace it in
               its places; where its model cannot tell, by the residuals of the formula's three
               roots against the double root's. */
            double_root(x);
            const kvm::PairKind kind = kvm::polish_close_pair(c, x);
            settled = true;
            if (kind == kvm::PairKind::kTwice) {
                D = 0.0;
            } else if (kind == kvm::PairKind::kApart) {
                /* The simple root as D = 0 gives it is off by as much as D is: Newton's steps. */
                x[0] = kvm::newton_polish(c, 3, x[0], std::fabs(x[0] - x[1]) / 2.0);
            } else {
                const double merged[3] = {x[0], x[1], x[2]};
                three_roots(x);
                if (kvm::merged_pair_fits(c, merged, x)) {
                    D = 0.0;
                    for (int i = 0; i < 3; ++i)
                        x[i] = merged[i];
                }
            }
        }
    }
    if (settled) {
        *n = 3;
    } else if (D == 0.0) {
        double_root(x);
        /* A discriminant taken for 0 also stands for two real roots closer than its rounding:
           the cubic as given tells them from a double root. */
        if (decide_near_zero)
            kvm::polish_close_pair(c, x);
        *n = 3;
    } else if (D > 0) {
        if (R == 0.0) {
            x[0] = -s;
        } else {
            const double sq = std::sqrt(D);
            const double A = R >= 0 ? R + sq : R - sq;
            const double B = -Q / A;
            x[0] = real_cube_root(A) + real_cube_root(B) - s;
        }
        *n = 1;
    } else {
        three_roots(x);
        /* Two close roots come out of the formula as far off as its rounding moves them, which
           grows as they draw together: they are polished on the cubic as given. */
        if (decide_near_zero)
            kvm::polish_close_pair(c, x, true);
        *n = 3;
    }
    for (int i = 0; i < *n; ++i)
        roots[i] = x[i];
}

/* The roots of the resolvent cubic c as h033_ finds them (c[3] = 1), by Cardano's formulas
   without deciding a discriminant near 0: the quartic decides its roots itself, and a near
   double root of the resolvent is not one resolvent_root takes. */
void resolvent_roots(const double c[4], int *n, double ys[3])
{
    if (std::fabs(c[0]) <= number_tolerance()) {
        int m = 0;
        h032_(c + 1, &m, ys);
        ys[m] = 0.0;
        *n = m + 1;
        return;
    }
    cardano(c, n, ys, false);
}

/* The root of the resolvent cubic that Ferrari's method uses, of its n roots ys: the first,
   unless it is one of two roots far closer to each other than to the third (an eighth of
   that distance), which rounding moves by the square root of its size (a double root of the
   quartic makes them one): then the third, as accurate as the coefficients. */
double resolvent_root(const double ys[3], int n)
{
    if (n != 3)
        return ys[0];
    int i = 0, j = 1;
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            if (std::fabs(ys[a] - ys[b]) < std::fabs(ys[i] - ys[j]))
                i = a, j = b;
    const int k = 3 - i - j;
    const double half = std::fabs(ys[i] - ys[j]) / 2.0;
    const double distance = std::fabs(ys[k] - (ys[i] + ys[j]) / 2.0);
    return k != 0 && half <= distance / 8.0 ? ys[k] : ys[0];
}

/* The e for which 2^e is the size of the largest root of the monic quartic with the coefficients
   a[0] .. a[3] (ascending) to within a few factors of 2: the largest of floor(log2 |a_i| /
   (4 - i)); 0 when all are 0. Multiplying the coefficients by powers of 2^-e, one at a time,
   brings them toward unit size: no step overflows, and none rounds but into the subnormals. */
int unit_scale(const double a[4])
{
    int e = INT_MIN;
    for (int i = 0; i < 4; ++i) {
        if (!(a[i] != 0.0) || !std::isfinite(a[i]))
            continue;
        const int k = std::ilogb(a[i]), d = 4 - i;
        e = std::max(e, k >= 0 ? k / d : -((d - 1 - k) / d));
    }
    /* Sizes beyond 2^±480 are left as they are: 2^e and 2^-e stay doubles. */
    return e == INT_MIN ? 0 : std::clamp(e, -480, 480);
}

/* The four candidates of Ferrari's method for the monic quartic x^4 + a3 x^3 + a2 x^2 + a1 x + a0
   from the root y of its resolvent cubic, in their order: -a3/4 + R/2 +- D/2, then
   -a3/4 - R/2 +- E/2. */
void ferrari_candidates(double a3, double a2, double a1, double a0, double y, Complex z[4])
{
    const double tol = number_tolerance();
    double alpha = 0.75 * a3 * a3 - 2.0 * a2;
    if (kvm::within(alpha, 0.0, tol))
        alpha = 0.0;
    double R2 = a3 * a3 / 4.0 - a2 + y;

    Complex R, D2, E2;
    if (!kvm::within(R2, 0.0, tol)) {
        R = R2 > 0 ? Complex{std::sqrt(R2), 0.0} : Complex{0.0, std::sqrt(-R2)};
        double numerator = 4.0 * a2 * a3 - 8.0 * a1 - a3 * a3 * a3;
        if (kvm::within(numerator, 0.0, tol))
            numerator = 0.0;
        Complex beta = divide({numerator, 0.0}, {4.0 * R.re, 4.0 * R.im});
        Complex base = {alpha - R2, 0.0};
        D2 = base + beta;
        E2 = base - beta;
    } else {
        R = {0.0, 0.0};
        double G = y * y - 4.0 * a0;
        if (kvm::within(G, 0.0, tol))
            G = 0.0;
        double g = 2.0 * std::sqrt(std::fabs(G));
        if (G > 0) {
            D2 = {alpha + g, 0.0};
            E2 = {alpha - g, 0.0};
        } else {
            D2 = {alpha, g};
            E2 = {alpha, -g};
        }
    }
    /* A positive radicand keeps its own square root, however small: two close real roots are
       not merged by a test on its absolute size (the quartic decides them below). Other
       radicands are snapped and rooted as the complex ones always were. */
    auto root = [](Complex z) {
        return z.im == 0.0 && z.re > 0.0 ? Complex{std::sqrt(z.re), 0.0} : square_root(snapped(z));
    };
    const Complex D = root(D2), E = root(E2);

    const Complex two = {2.0, 0.0}, shift = {-a3 / 4.0, 0.0};
    const Complex halfR = divide(R, two), halfD = divide(D, two), halfE = divide(E, two);
    z[0] = shift + halfR + halfD;
    z[1] = shift + halfR - halfD;
    z[2] = shift - halfR + halfE;
    z[3] = shift - halfR - halfE;
}

/* Whether x passes the residual test on the quartic c, from its plain value p and the size of
   its terms at x; the compensated value decides where the plain one's rounding could. */
bool residual_within(const double c[5], double x, double p, double size)
{
    const double bound = kvm::kRoundingUnits * DBL_EPSILON * size;
    const double error = 8.0 * DBL_EPSILON * size;
    if (std::fabs(p) + error <= bound)
        return true;
    if (!(std::fabs(p) - error <= bound))
        return false;
    return kvm::within_rounding(c, 4, x, 0);
}

/* A simple real root of the quartic c from a candidate x: Newton's steps on p (moving less than
   limit each), written to root when it then passes the residual test. */
bool polish_simple(const double c[5], double x, double limit, double *root)
{
    kvm::Local at;
    x = kvm::newton_polish(c, 4, x, limit, &at);
    if (!std::isfinite(x) || !residual_within(c, x, at.p, at.size))
        return false;
    *root = x;
    return true;
}

/* The real zeros of p''(x) / 2 = 6 c4 x^2 + 3 c3 x + c2 of the quartic c (none, or two, the
   larger in magnitude from the formula whose terms add up); their count. */
int second_derivative_zeros(const double c[5], double u[2])
{
    const double a = 6.0 * c[4], b = 3.0 * c[3];
    const double disc = b * b - 4.0 * a * c[2];
    if (!(disc >= 0.0))
        return 0;
    const double q = -(b + std::copysign(std::sqrt(disc), b)) / 2.0;
    u[0] = q / a;
    u[1] = q != 0.0 ? c[2] / q : u[0];
    return 2;
}

/* The real roots of the quartic c from Ferrari's candidates z, decided by the quartic as given
   through the rounding test (kvm::within_rounding); their count. Written in the candidates'
   order, each cluster, pair or simple root in the place of its candidates.
    1. At the mean of the roots, -c3 / 4 c4, the zero of p''': p, p' and p''/2 within the
       rounding there make it a quadruple root, four times; p and p' alone a double root, twice,
       and the quartic about it is t^2 (c4 t^2 + p''/2), whose other two roots are polished.
    2. Three together: p and p' within it at a real zero u of p'': the triple root u three times
       (for the three candidates nearest u) and the fourth root, -c3/c4 - 3u polished.
    3. Two together: two candidates each other's nearest, their centre on the axis within their
       half distance, closer to each other than a 64th of their centre's distance to the others
       where both are real, an eighth where they are a complex pair (the error of the resolvent's
       root, which grows with its own near multiple roots, can move the two halves of a double
       root that far off the axis): kvm::polish_pair decides at the zero of p' between them, a
       double root (p within the rounding there), two real roots apart (as accurate as p there),
       or a complex pair. Any value it gives is returned only where it passes the residual test,
       after Newton's steps on p where it does not at once. Two real candidates not that close
       are two simple roots beyond doubt.
    4. Every other real candidate: polished by Newton's steps on p, returned when it passes the
       residual test; other complex candidates are no roots. */
int settle(const double c[5], const Complex z[4], double reach, double out[4])
{
    using kvm::within_rounding;
    const double mean = -c[3] / (4.0 * c[4]);
    if (within_rounding(c, 4, mean, 1) && within_rounding(c, 4, mean, 0)) {
        if (within_rounding(c, 4, mean, 2)) {
            for (int i = 0; i < 4; ++i)
                out[i] = mean;
            return 4;
        }
        /* A double root at the mean: about it the quartic is t^2 (c4 t^2 + p2), so the other
           two are mean +- sqrt(-p2 / c4) where that is real, polished. */
        int n = 0;
        out[n++] = mean;
        out[n++] = mean;
        const double p2 = (6.0 * c[4] * mean + 3.0 * c[3]) * mean + c[2];
        if (p2 != 0.0 && (p2 > 0.0) != (c[4] > 0.0)) {
            const double t = std::sqrt(-p2 / c[4]);
            for (double x : {mean - t, mean + t})
                if (polish_simple(c, x, reach, &out[n]))
                    ++n;
        }
        return n;
    }
    double u[2];
    const int nu = second_derivative_zeros(c, u);
    for (int k = 0; k < nu; ++k) {
        if (!within_rounding(c, 4, u[k], 1) || !within_rounding(c, 4, u[k], 0))
            continue;
        int far = 0;
        for (int i = 1; i < 4; ++i)
            if (distance2(z[i], {u[k], 0.0}) > distance2(z[far], {u[k], 0.0}))
                far = i;
        double fourth = 0.0;
        const bool simple = polish_simple(c, -c[3] / c[4] - 3.0 * u[k], reach, &fourth);
        int n = 0;
        for (int i = 0; i < 4; ++i) {
            if (i != far)
                out[n++] = u[k];
            else if (simple)
                out[n++] = fourth;
        }
        return n;
    }

    /* The values each candidate stands for: none, one, or (for the first of a pair) two. */
    double value[4][2];
    int count[4] = {-1, -1, -1, -1};
    int nearest[4];
    double apart2[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = i; j < 4; ++j)
            apart2[i][j] = apart2[j][i] = distance2(z[i], z[j]);
    for (int i = 0; i < 4; ++i) {
        nearest[i] = i == 0 ? 1 : 0;
        for (int j = 0; j < 4; ++j)
            if (j != i && apart2[i][j] < apart2[i][nearest[i]])
                nearest[i] = j;
    }
    for (int i = 0; i < 4; ++i) {
        const int j = nearest[i];
        if (j < i || nearest[j] != i)
            continue;
        const Complex centre = {(z[i].re + z[j].re) / 2.0, (z[i].im + z[j].im) / 2.0};
        const double half2 = apart2[i][j] / 4.0;
        if (!(centre.im * centre.im <= half2))
            continue;
        double distance2_others = INFINITY;
        for (int k = 0; k < 4; ++k)
            if (k != i && k != j)
                distance2_others = std::fmin(distance2_others, distance2(z[k], centre));
        /* A real pair a 64th of that distance apart, or a complex pair within an eighth of it of
           the axis (which the resolvent's error can make of a double root). */
        const double part = z[i].im == 0.0 && z[j].im == 0.0 ? 64.0 : 8.0;
        if (!(part * part * half2 <= distance2_others))
            continue;
        const kvm::PairRoots pair =
            kvm::polish_pair(c, 4, centre.re, std::sqrt(distance2_others) / part);
        if (pair.kind == kvm::PairKind::kUndecided)
            continue;
        count[j] = 0;
        count[i] = 0;
        if (pair.kind != kvm::PairKind::kComplex)
            for (double x : pair.x)
                if (within_rounding(c, 4, x, 0) || polish_simple(c, x, reach, &x))
                    value[i][count[i]++] = x;
    }
    for (int i = 0; i < 4; ++i)
        if (count[i] < 0)
            count[i] = z[i].im == 0.0 && polish_simple(c, z[i].re, reach, &value[i][0]) ? 1 : 0;
    int n = 0;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < count[i]; ++k)
            out[n++] = value[i][k];
    return n;
}

} // namespace

extern "C" {

KV_API void h020_(const double *a, const double *b, const double *c, double *r1, double *r2,
                  int *n)
{
    double av = *a, bv = *b, cv = *c, tol = number_tolerance();
    if (kvm::within(av, 0.0, tol)) {
        if (!kvm::within(bv, 0.0, tol)) {
            *r1 = -cv / bv;
            *n = 1;
        } else {
            *n = 0;
        }
        return;
    }
    double D = bv * bv - 4.0 * av * cv;
    if (kvm::within(D, 0.0, tol)) {
        double r = -bv / (2.0 * av);
        *r1 = r;
        *r2 = r;
        *n = 2;
    } else if (D > 0) {
        double sq = std::sqrt(D), x1, x2;
        if (bv < 0) {
            x1 = (sq - bv) / (2.0 * av);
            x2 = 2.0 * cv / (sq - bv);
        } else {
            x1 = -2.0 * cv / (sq + bv);
            x2 = -(sq + bv) / (2.0 * av);
        }
        *r1 = x1;
        *r2 = x2;
        *n = 2;
    } else {
        *n = 0;
    }
}

KV_API void h032_(const double c[3], int *n, double roots[2])
{
    double c0 = c[0], c1 = c[1], c2 = c[2], tol = number_tolerance();
    if (std::fabs(c2) <= tol) {
        if (std::fabs(c1) > tol) {
            roots[0] = -c0 / c1;
            *n = 1;
        } else {
            *n = 0;
        }
        return;
    }
    double b = c1 / c2, cc = c0 / c2;
    double D = b * b - 4.0 * cc;
    if (std::fabs(D) <= tol) {
        roots[0] = roots[1] = -b / 2.0;
        *n = 2;
    } else if (D > 0) {
        double q, x1, x2;
        if (b < 0) {
            q = std::sqrt(D) - b;
            x1 = q / 2.0;
            x2 = 2.0 * cc / q;
        } else {
            q = std::sqrt(D) + b;
            x1 = -q / 2.0;
            x2 = -2.0 * cc / q;
        }
        roots[0] = x1;
        roots[1] = x2;
        *n = 2;
    } else {
        *n = 0;
    }
}

KV_API void h033_(const double c[4], int *n, double roots[3])
{
    double tol = number_tolerance();
    if (std::fabs(c[3]) <= tol) {
        h032_(c, n, roots);
        return;
    }
    if (std::fabs(c[0]) <= tol) {
        int m = 0;
        h032_(c + 1, &m, roots);
        roots[m] = 0.0;
        *n = m + 1;
        return;
    }
    h033a_(c, n, roots);
}

KV_API void h033a_(const double c[4], int *n, double roots[3]) { cardano(c, n, roots, true); }

KV_API void h034_(const double c[5], int *n, double roots[4])
{
    double tol = number_tolerance();
    if (std::fabs(c[4]) <= tol) {
        h033_(c, n, roots);
        return;
    }
    if (std::fabs(c[0]) <= tol) {
        int m = 0;
        h033_(c + 1, &m, roots);
        roots[m] = 0.0;
        *n = m + 1;
        return;
    }
    if (std::fabs(c[1]) <= tol && std::fabs(c[3]) <= tol) {
        /* Biquadratic: a quadratic in z = x^2. */
        const double q[3] = {c[0], c[2], c[4]};
        double z[2];
        int nz = 0, k = 0;
        h032_(q, &nz, z);
        double found[4];
        for (int i = 0; i < nz; ++i) {
            if (z[i] > 0) {
                double r = std::sqrt(z[i]);
                found[k++] = -r;
                found[k++] = r;
            }
        }
        for (int i = 0; i < k; ++i)
            roots[i] = found[i];
        *n = k;
        return;
    }
    h034a_(c, n, roots);
}

KV_API void h034a_(const double c[5], int *n, double roots[4])
{
    /* The monic quartic with its roots scaled by 2^-e to unit size, exactly. */
    const double monic[4] = {c[0] / c[4], c[1] / c[4], c[2] / c[4], c[3] / c[4]};
    const int e = unit_scale(monic);
    const double down = std::ldexp(1.0, -e), up = std::ldexp(1.0, e);
    const double a3 = monic[3] * down, a2 = monic[2] * down * down;
    const double a1 = monic[1] * down * down * down, a0 = monic[0] * down * down * down * down;
    const double resolvent[4] = {4.0 * a2 * a0 - a1 * a1 - a0 * a3 * a3, a1 * a3 - 4.0 * a0,
                                 -a2, 1.0};
    double ys[3] = {0.0, 0.0, 0.0};
    int ny = 0;
    resolvent_roots(resolvent, &ny, ys);
    Complex z[4];
    ferrari_candidates(a3, a2, a1, a0, resolvent_root(ys, ny), z);
    for (Complex &x : z)
        x = {x.re * up, x.im * up};
    /* The roots lie within 2^(e+2) of 0 (twice the largest |a_i|^(1/(4-i))): no step of
       Newton's goes farther than that. */
    double found[4];
    const int k = settle(c, z, 4.0 * up, found);
    for (int i = 0; i < k; ++i)
        roots[i] = found[i];
    *n = k;
}

} // extern "C"
