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
 *    as given: the formula's rounding moves them by far more than the coefficients' does.
 *  - Quartics (h034a_, Ferrari): with a real root y of the resolvent cubic the monic quartic
 *    splits into two quadratics; with R = sqrt(a3^2/4 - a2 + y), possibly imaginary, the roots
 *    are -a3/4 +- R/2 +- D/2 or E/2, where D and E are complex square roots. The arithmetic is
 *    complex throughout (Smith's division, a principal square root computed without overflow).
 *    A double root of the quartic leaves a radicand at 0 and the error of y on it, which no
 *    absolute test of its size tells from two close roots or a complex pair at every scale.
 *    A pair about a real centre that lies far closer to it than the other two roots do is
 *    decided by the quartic as given (kvm::polish_pair: its quadratic model at the point
 *    between the two where p' = 0): two real roots apart, polished on it; a double root; or a
 *    complex pair. Otherwise (the other pair as close: three or four roots together), a real
 *    pair within what the rounding of the coefficients can split a double root by, whose
 *    centre fits the quartic no worse than the pair, is that double root, and a candidate
 *    counts as real when its imaginary part is within TOL(1) of 0, or when its real part is a
 *    root of the quartic to the rounding of its coefficients and its imaginary part within
 *    what that rounding can make of a double root there. So a pair whose centre is a double
 *    root of the quartic, or a complex pair about one, keeps its own roots. Where the resolvent
 *    has a double root within its rounding, its first root may be one of the two, known only to
 *    the square root of the rounding; the split from its simple root is taken instead when it
 *    finds more real roots, or as many no farther from the quartic's own (by p, p' and p'').
 *
 * No state. Roots are computed before they are written; only the first n entries are written.
 */
#include <kvmath/hroots.h>

#include <cfloat>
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
    if (decide_near_zero && D != 0.0 &&
        std::fabs(D) <= kvm::cubic_discriminant_rounding(a, b, cc)) {
        if (D > 0.0) {
            D = 0.0;
        } else {
            double merged[3], apart[3];
            double_root(merged);
            three_roots(apart);
            /* The close pair as the cubic itself holds it: a double root, or two roots apart;
               where its model cannot tell, by the residuals of the formula's roots. */
            const kvm::PairKind kind = kvm::polish_close_pair(c, apart);
            if (kind == kvm::PairKind::kTwice ||
                (kind != kvm::PairKind::kApart && kvm::merged_pair_fits(c, merged, apart)))
                D = 0.0;
        }
    }
    double x[3];
    if (D == 0.0) {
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
            kvm::polish_close_pair(c, x);
        *n = 3;
    }
    for (int i = 0; i < *n; ++i)
        roots[i] = x[i];
}

/* Whether x is a root of the polynomial c of the given degree to the rounding of its
   coefficients: |p(x)| within a few dozen roundings of sum |c_i| |x|^i. */
bool fits_as_root(const double *c, int degree, double x)
{
    constexpr double kRoundings = 64.0;
    double size = 0.0, power = 1.0;
    for (int i = 0; i <= degree; ++i, power *= std::fabs(x))
        size += std::fabs(c[i]) * power;
    return kvm::polynomial_residual(c, degree, x) <= kRoundings * DBL_EPSILON * size;
}

/* Whether two roots x +- e (e real, or imaginary of that size) of the quartic c lie within what
   the rounding of its coefficients can make of a double root at x: e^2 |p''(x)| / 2 within the
   rounding fits_as_root allows p(x). With p''(x) = 0 (a triple root or worse) any e is. */
bool within_double_root_rounding(const double c[5], double x, double e)
{
    constexpr double kRoundings = 64.0;
    double size = 0.0, power = 1.0;
    for (int i = 0; i <= 4; ++i, power *= std::fabs(x))
        size += std::fabs(c[i]) * power;
    double d2 = 12.0 * c[4];
    d2 = d2 * x + 6.0 * c[3];
    d2 = d2 * x + 2.0 * c[2];
    return e * e * std::fabs(d2) / 2.0 <= kRoundings * DBL_EPSILON * size;
}

/* How far x lies from the nearest root of the quartic c, as far as p, p' and p'' at x tell: the
   modulus of the nearest root e of p + p' e + p'' e^2 / 2, real or complex. At a simple root it
   is the Newton step; near a double root it is the distance to the pair, real or complex, that
   the quadratic model holds, where p' alone would say 0. */
double root_distance(const double c[5], double x)
{
    const double p = kvm::polynomial_value(c, 4, x);
    if (p == 0.0)
        return 0.0;
    double d1 = 4.0 * c[4], d2 = 12.0 * c[4];
    d1 = d1 * x + 3.0 * c[3];
    d1 = d1 * x + 2.0 * c[2];
    d1 = d1 * x + c[1];
    d2 = d2 * x + 6.0 * c[3];
    d2 = d2 * x + 2.0 * c[2];
    const double disc = d1 * d1 - 2.0 * p * d2;
    if (disc < 0.0)
        return std::sqrt(std::fabs(2.0 * p / d2));
    const double denominator = std::fabs(d1) + std::sqrt(disc);
    if (denominator > 0.0)
        return 2.0 * std::fabs(p) / denominator;
    /* p' and p'' both 0 (x at a triple root's place, to their rounding): the nearest root of
       p + p''' e^3 / 6, or of p + c4 e^4 where p''' is 0 too. */
    const double d3 = 24.0 * c[4] * x + 6.0 * c[3];
    if (d3 != 0.0)
        return std::cbrt(std::fabs(6.0 * p / d3));
    return std::sqrt(std::sqrt(std::fabs(p / c[4])));
}

/* The largest root_distance of n roots of the quartic c. */
double farthest(const double c[5], const double *x, int n)
{
    double far = 0.0;
    for (int i = 0; i < n; ++i)
        far = std::fmax(far, root_distance(c, x[i]));
    return far;
}

/* The real roots that Ferrari's method gives the quartic c (ascending coefficients; the monic
   form x^4 + a3 x^3 + a2 x^2 + a1 x + a0) from the root y of its resolvent cubic; their count. */
int ferrari_roots(const double c[5], double a3, double a2, double a1, double a0, double y,
                  double roots[4])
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
       not merged by a test on its absolute size. The pair rule below decides whether they are
       a double root. Other radicands are snapped and rooted as the complex ones always were. */
    auto root = [](Complex z) {
        return z.im == 0.0 && z.re > 0.0 ? Complex{std::sqrt(z.re), 0.0} : square_root(snapped(z));
    };
    const Complex D = root(D2), E = root(E2);

    const Complex two = {2.0, 0.0}, shift = {-a3 / 4.0, 0.0};
    const Complex halfR = divide(R, two), halfD = divide(D, two), halfE = divide(E, two);
    /* Two pairs, each a centre plus and minus half a radicand's root. */
    const Complex centres[2] = {shift + halfR, shift - halfR}, halves[2] = {halfD, halfE};
    int n = 0;
    for (int k = 0; k < 2; ++k) {
        Complex pair[2] = {centres[k] + halves[k], centres[k] - halves[k]};
        const Complex &centre = centres[k];
        const double half = std::hypot(halves[k].re, halves[k].im);
        /* A pair about a real centre, far closer to it than the other two roots are: what the
           quartic as given holds there decides, two roots apart (polished on it), a double root
           or a complex pair, whatever the error of y did to the pair. */
        if (centre.im == 0.0 && (halves[k].re == 0.0 || halves[k].im == 0.0)) {
            const Complex *others = k == 0 ? &centres[1] : &centres[0];
            const Complex &other_half = k == 0 ? halves[1] : halves[0];
            const Complex far[2] = {*others + other_half, *others - other_half};
            const double distance = std::fmin(std::hypot(far[0].re - centre.re, far[0].im),
                                              std::hypot(far[1].re - centre.re, far[1].im));
            if (half <= distance / 8.0) {
                const kvm::PairRoots near = kvm::polish_pair(c, 4, centre.re, distance / 8.0);
                if (near.kind == kvm::PairKind::kApart || near.kind == kvm::PairKind::kTwice) {
                    const bool real = halves[k].im == 0.0;
                    const double before =
                        real ? std::fmax(kvm::polynomial_residual(c, 4, pair[0].re),
                                         kvm::polynomial_residual(c, 4, pair[1].re))
                             : INFINITY;
                    const double after = std::fmax(kvm::polynomial_residual(c, 4, near.x[0]),
                                                   kvm::polynomial_residual(c, 4, near.x[1]));
                    if (near.kind == kvm::PairKind::kTwice || after <= before) {
                        roots[n++] = near.x[0];
                        roots[n++] = near.x[1];
                    } else {
                        roots[n++] = pair[0].re;
                        roots[n++] = pair[1].re;
                    }
                    continue;
                }
                if (near.kind == kvm::PairKind::kComplex)
                    continue;
            }
        }
        /* Otherwise (the other pair as close, or no curvature: a triple or quadruple root), a
           pair within what the rounding of the coefficients can split a double root by, whose
           centre is a root of the quartic and fits it no worse than the pair, is that double
           root. */
        if (centre.im == 0.0 && halves[k].im == 0.0 && halves[k].re != 0.0 &&
            within_double_root_rounding(c, centre.re, half) && fits_as_root(c, 4, centre.re)) {
            const double twice[2] = {centre.re, centre.re};
            const double apart[2] = {pair[0].re, pair[1].re};
            if (kvm::double_root_fits(c, 4, twice, apart))
                pair[0] = pair[1] = centre;
        }
        /* A root counts as real when its imaginary part is within TOL(1) of 0, or when its real
           part is a root of the quartic to the rounding of its coefficients and the imaginary
           part within what that rounding can make of a double root: that imaginary part is the
           error of y, not the sign of a complex pair. */
        for (const Complex &x : pair)
            if (kvm::within(x.im, 0.0, tol) ||
                (within_double_root_rounding(c, x.re, std::fabs(x.im)) && fits_as_root(c, 4, x.re)))
                roots[n++] = x.re;
    }
    return n;
}

/* Whether the monic cubic x^3 + a x^2 + b x + c has a double root within the rounding of its
   coefficients: Cardano's discriminant within cubic_discriminant_rounding. */
bool near_double_root(double a, double b, double c)
{
    const double P = (b - a * a / 3.0) / 3.0;
    const double R = -(27.0 * c + (2.0 * a * a - 9.0 * b) * a) / 54.0;
    return std::fabs(R * R + P * P * P) <= kvm::cubic_discriminant_rounding(a, b, c);
}

/* The simple root of a cubic with a near double root, as accurate as its coefficients: of three
   real roots the one farthest from the other two, else the one real root. */
double simple_root(const double c[4])
{
    double x[3];
    int n = 0;
    cardano(c, &n, x, false);
    if (n == 1)
        return x[0];
    int far = 0;
    double spread = -1.0;
    for (int i = 0; i < 3; ++i) {
        const double d = std::fabs((x[i] - x[(i + 1) % 3]) * (x[i] - x[(i + 2) % 3]));
        if (d > spread)
            spread = d, far = i;
    }
    return x[far];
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
    const double a3 = c[3] / c[4], a2 = c[2] / c[4], a1 = c[1] / c[4], a0 = c[0] / c[4];
    const double resolvent[4] = {4.0 * a2 * a0 - a1 * a1 - a0 * a3 * a3, a1 * a3 - 4.0 * a0,
                                 -a2, 1.0};
    double ys[3] = {0.0, 0.0, 0.0};
    int ny = 0;
    h033_(resolvent, &ny, ys);
    double found[4];
    int k = ferrari_roots(c, a3, a2, a1, a0, ys[0], found);
    /* Where the resolvent has a double root within its rounding, its first root may be one of
       the two, known only to about the square root of the rounding; the split it gives can turn
       a double root of the quartic into two roots some 1e-7 apart or a complex pair. The simple
       root is as accurate as the resolvent's coefficients; its split is taken when it finds more
       real roots, or as many lying no farther from the quartic's own. */
    if (ny == 3 && near_double_root(resolvent[2], resolvent[1], resolvent[0])) {
        double other[4];
        const int m = ferrari_roots(c, a3, a2, a1, a0, simple_root(resolvent), other);
        if (m > k || (m == k && farthest(c, other, m) <= farthest(c, found, k))) {
            k = m;
            for (int i = 0; i < m; ++i)
                found[i] = other[i];
        }
    }
    for (int i = 0; i < k; ++i)
        roots[i] = found[i];
    *n = k;
}

} // extern "C"
