/*
 * Families of cubics and quartics built from their roots, the roots of each as stored computed in
 * extended precision, and the judgement of a solver's real roots against them.
 *
 * Generator. Each family fixes how the roots lie (random; a double, triple or quadruple root; a
 * close pair 2^-10 to 2^-30 apart, relatively; a complex pair about a simple or a double root;
 * a double root centred between two simple ones; ...), and each is drawn in three forms: rounded
 * (random doubles at a scale of 1e-6 to 1e6; the coefficients of the product, formed in
 * __float128, rounded once to double), dyadic (small integers times a power of two from 2^-20 to
 * 2^20, with a leading coefficient of that kind) and integer (small integers). The dyadic and
 * integer forms are held exactly by their double coefficients, multiple roots included. The
 * random numbers come from splitmix64, so the tables are the same on every machine and compiler.
 *
 * Reference. The roots of the polynomial whose coefficients are the stored doubles, found in
 * __float128 complex arithmetic by Aberth's simultaneous iteration (started beside the roots the
 * polynomial was built from, or on a circle that holds all roots), then each simple root polished
 * by Newton's steps on the stored coefficients. A multiple root held exactly by the coefficients
 * comes out of any iteration spread by the m-th root of the working precision; a cluster whose
 * centre (Newton's steps on p^(m-1) from its mean) is an m-fold root to the rounding of
 * __float128 (p and its first m - 1 derivatives there within a thousand units of that rounding of
 * their terms) counts as that m-fold real root, at that centre.
 *
 * Judgement. The rounding of the coefficients (k units of eps in S(x) = sum |c_i| |x|^i) can move
 * a cluster of m roots about its mean g by rho = (k eps S(|g|) / (|c_n| prod |g - r|))^(1/m),
 * the product over the roots r outside it. Of the sets of two or more roots that lie within
 * their rho, with no other root within twice their spread, the largest are taken first (the
 * tightest among equals), disjoint; every other root is a group of its own. A group of two or
 * more is one the rounding cannot separate: a solver may return it as its real members or as an
 * m-fold root, m values within rho (or an eighth beyond its spread) of its centre. A real root
 * of its own must be returned once, within 16 units of its condition (eps S(|r|) / |p'(r)|) plus
 * 4 units of |r|; a complex root of its own, not at all. A returned value that lies near no group
 * that stands for real roots, or a group returned a number of times it does not allow, makes the
 * input wrong.
 */
#ifndef TESTS_MATH_ROOT_FAMILIES_H
#define TESTS_MATH_ROOT_FAMILIES_H

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace rf {

using quad = __float128;

/* ---- random numbers ------------------------------------------------------------------------ */

/* splitmix64: the same sequence everywhere. */
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /* Uniform in [0, 1), 53 bits. */
    double unit() { return double(next() >> 11) * 0x1p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    /* Uniform integer in [lo, hi]. */
    int between(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }
    bool coin() { return (next() >> 63) != 0; }

private:
    uint64_t state_;
};

/* ---- complex numbers in __float128 --------------------------------------------------------- */

struct Cq {
    quad re, im;
};
inline Cq operator+(Cq a, Cq b) { return {a.re + b.re, a.im + b.im}; }
inline Cq operator-(Cq a, Cq b) { return {a.re - b.re, a.im - b.im}; }
inline Cq operator*(Cq a, Cq b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
inline Cq operator/(Cq a, Cq b)
{
    const quad d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}
inline quad norm2(Cq a) { return a.re * a.re + a.im * a.im; }
inline double modulus(Cq a) { return std::sqrt(double(norm2(a))); }

/* ---- families ------------------------------------------------------------------------------ */

enum class Form { kRounded, kDyadic, kInteger };
inline const char *form_name(Form f)
{
    return f == Form::kRounded ? "rounded" : f == Form::kDyadic ? "dyadic" : "integer";
}

/* A polynomial as built: its leading coefficient, real roots (repeated as often as they are) and
   complex pairs re +- i im. */
struct Design {
    double lead = 1.0;
    std::vector<double> real;
    std::vector<std::pair<double, double>> complex;
};

/* A family: its name, degree and the drawing of one design in a form. */
struct Family {
    const char *name;
    int degree;
    Design (*draw)(Rng &, Form);
};

namespace detail {

/* The scale of one design: 10^U(-6, 6) rounded, 2^e (e in -20..20) dyadic, 1 integer. */
struct Scale {
    Form form;
    double size;
    int bits; /* dyadic and integer: the bits of the integers drawn */
};

inline Scale scale_of(Rng &rng, Form form, int bits)
{
    if (form == Form::kRounded)
        return {form, std::pow(10.0, rng.uniform(-6, 6)), 0};
    if (form == Form::kDyadic)
        return {form, std::ldexp(1.0, rng.between(-20, 20)), bits};
    return {form, 1.0, bits};
}

/* A value of the design's size, not 0: uniform in +-[0.05, 1] times the size rounded; an integer
   of up to the given bits times the size dyadic; an integer integer. */
inline double value(Rng &rng, const Scale &s)
{
    if (s.form == Form::kRounded) {
        const double v = rng.uniform(0.05, 1.0) * s.size;
        return rng.coin() ? v : -v;
    }
    const int top = (1 << s.bits) - 1;
    int m = rng.between(1, top);
    if (rng.coin())
        m = -m;
    return s.form == Form::kDyadic ? std::ldexp(double(m), std::ilogb(s.size) - s.bits) : double(m);
}

/* A value as value() draws it that is none of the real roots of d yet nor the centre of one of
   its complex pairs (drawn again until it is): a family's simple roots stay simple. */
inline double other(Rng &rng, const Scale &s, const std::vector<double> &real,
                    const std::vector<std::pair<double, double>> &complex = {})
{
    double v = value(rng, s);
    for (int attempt = 0; attempt < 64; ++attempt) {
        bool taken = false;
        for (double r : real)
            taken = taken || r == v;
        for (auto [a, b] : complex)
            taken = taken || a == v;
        if (!taken)
            break;
        v = value(rng, s);
    }
    return v;
}

/* A positive distance of the design's size. */
inline double distance(Rng &rng, const Scale &s) { return std::fabs(value(rng, s)); }

inline double lead_of(Rng &rng, Form form)
{
    double k;
    if (form == Form::kRounded)
        k = rng.uniform(0.25, 4.0);
    else if (form == Form::kDyadic)
        k = std::ldexp(double(rng.between(1, 7)), -rng.between(0, 2));
    else
        k = rng.between(1, 3);
    return rng.coin() ? k : -k;
}

/* t (1 + 2^-j) for j in 10..30: rounded, the double nearest; dyadic, t an integer of 3 bits so
   the product stays exact; integer, t of 10 to 12 bits and t + 1. */
inline double close_to(Rng &rng, const Scale &s, double t)
{
    if (s.form == Form::kInteger)
        return t + 1.0;
    const int j = rng.between(10, 30);
    return t + std::ldexp(std::fabs(t), -j) * (rng.coin() ? 1 : -1);
}

} // namespace detail

/* ---- the families -------------------------------------------------------------------------- */

namespace draw {

using detail::Scale;

/* Random real roots and complex pairs: of the quartics a third with four real roots, a third
   with two and a pair, a third with two pairs; of the cubics half with three real roots. */
inline Design random_quartic(Rng &rng, Form f)
{
    const Scale s = detail::scale_of(rng, f, f == Form::kInteger ? 6 : 10);
    Design d;
    d.lead = detail::lead_of(rng, f);
    const int pairs = rng.between(0, 2);
    for (int i = 0; i < 4 - 2 * pairs; ++i)
        d.real.push_back(detail::other(rng, s, d.real));
    for (int i = 0; i < pairs; ++i)
        d.complex.push_back({detail::value(rng, s), detail::distance(rng, s)});
    return d;
}
inline Design random_cubic(Rng &rng, Form f)
{
    const Scale s = detail::scale_of(rng, f, f == Form::kInteger ? 8 : 12);
    Design d;
    d.lead = detail::lead_of(rng, f);
    d.real.push_back(detail::value(rng, s));
    if (rng.coin()) {
        d.real.push_back(detail::other(rng, s, d.real));
        d.real.push_back(detail::other(rng, s, d.real));
    } else {
        d.complex.push_back({detail::value(rng, s), detail::distance(rng, s)});
    }
    return d;
}

/* A root of multiplicity m and simple real roots up to the degree. */
template <int Degree, int M>
Design multiple(Rng &rng, Form f)
{
    const Scale s = detail::scale_of(rng, f, f == Form::kInteger ? 6 : 10);
    Design d;
    d.lead = detail::lead_of(rng, f);
    const double r = detail::value(rng, s);
    for (int i = 0; i < M; ++i)
        d.real.push_back(r);
    for (int i = M; i < Degree; ++i)
        d.real.push_back(detail::other(rng, s, d.real));
    return d;
}

/* Two doubles. */
inline Design two_doubles(Rng &rng, Form f)
{
    const Scale s = detail::scale_of(rng, f, f == Form::kInteger ? 6 : 10);
    Design d;
    d.lead = detail::lead_of(rng, f);
    const double r = detail::value(rng, s), t = detail::other(rng, s, {r});
    d.real = {r, r, t, t};
    return d;
}

/* A close pair t, t (1 + 2^-j) and simple real roots up to the degree. The dyadic form keeps
   every integer to 3 bits, so that the product holds the pair exactly. */
template <int Degree>
Design close_pair(Rng &rng, Form f)
{
    Scale s = detail::scale_of(rng, f, 3);
    Design d;
    d.lead = detail::lead_of(rng, f);
    double t;
    if (f == Form::kInteger) {
        t = rng.between(1 << 10, (1 << 12) - 1) * (rng.coin() ? 1.0 : -1.0);
        s.bits = 3;
    } else {
        t = detail::value(rng, s);
    }
    d.real = {t, detail::close_to(rng, s, t)};
    for (int i = 2; i < Degree; ++i)
        d.real.push_back(detail::other(rng, s, d.real));
    return d;
}

/* A complex pair m +- i e about a simple root m (with another simple root for the quartic). */
template <int Degree>
Design complex_on_root(Rng &rng, Form f)
{
    const Scale s = detail::scale_of(rng, f, f == Form::kInteger ? 6 : 10);
    Design d;
    d.lead = detail::lead_of(rng, f);
    const double m = detail::value(rng, s);
    d.real.push_back(m);
    if (Degree == 4)
        d.real.push_back(detail::other(rng, s, d.real));
    d.complex.push_back({m, detail::distance(rng, s)});
    return d;
}

/* A complex pair about a double root: (x - m)^2 ((x - m)^2 + e^2). */
inline Design complex_on_double(Rng &rng, Form f)
{
    const Scale s = detail::scale_of(rng, f, f == Form::kInteger ? 6 : 10);
    Design d;
    d.lead = detail::lead_of(rng, f);
    const double m = detail::value(rng, s);
    d.real = {m, m};
    d.complex.push_back({m, detail::distance(rng, s)});
    return d;
}

/* A double root centred between two simple ones: (x - m)^2 (x - m - e)(x - m + e). */
inline Design double_between(Rng &rng, Form f)
{
    const Scale s = detail::scale_of(rng, f, f == Form::kInteger ? 6 : 10);
    Design d;
    d.lead = detail::lead_of(rng, f);
    const double m = detail::value(rng, s), e = detail::distance(rng, s);
    d.real = {m, m, m - e, m + e};
    return d;
}

} // namespace draw

inline const std::vector<Family> &quartic_families()
{
    static const std::vector<Family> families = {
        {"random", 4, draw::random_quartic},
        {"double", 4, draw::multiple<4, 2>},
        {"triple", 4, draw::multiple<4, 3>},
        {"quadruple", 4, draw::multiple<4, 4>},
        {"two doubles", 4, draw::two_doubles},
        {"close pair", 4, draw::close_pair<4>},
        {"complex pair about a root", 4, draw::complex_on_root<4>},
        {"complex pair about a double root", 4, draw::complex_on_double},
        {"double root between two", 4, draw::double_between},
    };
    return families;
}

inline const std::vector<Family> &cubic_families()
{
    static const std::vector<Family> families = {
        {"random", 3, draw::random_cubic},
        {"double", 3, draw::multiple<3, 2>},
        {"triple", 3, draw::multiple<3, 3>},
        {"close pair", 3, draw::close_pair<3>},
        {"complex pair about a root", 3, draw::complex_on_root<3>},
    };
    return families;
}

/* The product lead prod (x - r) prod ((x - a)^2 + b^2) in __float128, ascending. */
inline std::vector<quad> expand(const Design &d)
{
    std::vector<quad> p = {quad(d.lead)};
    auto times = [&](quad c0, quad c1, quad c2) {
        std::vector<quad> q(p.size() + 2, quad(0));
        for (size_t i = 0; i < p.size(); ++i) {
            q[i] += c0 * p[i];
            q[i + 1] += c1 * p[i];
            q[i + 2] += c2 * p[i];
        }
        while (q.size() > 1 && q.back() == 0)
            q.pop_back();
        p = q;
    };
    for (double r : d.real)
        times(-quad(r), 1, 0);
    for (auto [a, b] : d.complex)
        times(quad(a) * a + quad(b) * b, -2 * quad(a), 1);
    return p;
}

/* The stored coefficients: the product rounded to double. */
inline std::vector<double> coefficients(const Design &d)
{
    std::vector<double> c;
    for (quad q : expand(d))
        c.push_back(double(q));
    return c;
}

/* Whether the double coefficients hold the product exactly. */
inline bool exact(const Design &d)
{
    for (quad q : expand(d))
        if (quad(double(q)) != q)
            return false;
    return true;
}

/* ---- reference roots ----------------------------------------------------------------------- */

/* p(z) and p'(z) of the polynomial with double coefficients c (ascending), in __float128. */
inline void evaluate(const std::vector<double> &c, Cq z, Cq *p, Cq *dp)
{
    const int n = int(c.size()) - 1;
    Cq v = {quad(c[n]), 0}, d = {0, 0};
    for (int i = n - 1; i >= 0; --i) {
        d = d * z + v;
        v = v * z + Cq{quad(c[i]), 0};
    }
    *p = v;
    *dp = d;
}

/* sum_i C(i, j) |c_i| |x|^(i - j), the size of the terms of p^(j)(x) / j!. */
inline double term_size(const std::vector<double> &c, double x, int j = 0)
{
    double s = 0.0;
    for (int i = j; i < int(c.size()); ++i) {
        double binomial = 1.0;
        for (int t = 0; t < j; ++t)
            binomial = binomial * (i - t) / (t + 1);
        s += binomial * std::fabs(c[i]) * std::pow(std::fabs(x), double(i - j));
    }
    return s;
}

/* p^(j)(x) / j! in __float128 at a real x. */
inline quad taylor(const std::vector<double> &c, quad x, int j)
{
    const int n = int(c.size()) - 1;
    quad v = 0;
    for (int i = n; i >= j; --i) {
        quad binomial = 1;
        for (int t = 0; t < j; ++t)
            binomial = binomial * (i - t) / (t + 1);
        v = v * x + binomial * quad(c[i]);
    }
    return v;
}

/* The n complex roots of the stored polynomial c (c[n] != 0) from the n distinct starting
   points z, by Aberth's iteration and Newton's steps. */
inline std::vector<Cq> aberth(const std::vector<double> &c, std::vector<Cq> z)
{
    const int n = int(c.size()) - 1;
    /* Aberth: z_i -= N / (1 - N sum_j 1 / (z_i - z_j)), N = p / p'. Near a multiple root the
       steps stop shrinking at the m-th root of the working precision: the iteration ends when
       they are below the precision or have not shrunk for a few rounds. */
    quad smallest = -1;
    int stalled = 0;
    for (int iteration = 0; iteration < 200 && stalled < 4; ++iteration) {
        quad largest = 0;
        for (int i = 0; i < n; ++i) {
            Cq p, dp;
            evaluate(c, z[i], &p, &dp);
            if (norm2(p) == 0 || norm2(dp) == 0)
                continue;
            Cq sum = {0, 0};
            for (int j = 0; j < n; ++j)
                if (j != i && norm2(z[i] - z[j]) != 0)
                    sum = sum + Cq{1, 0} / (z[i] - z[j]);
            const Cq N = p / dp, denominator = Cq{1, 0} - N * sum;
            if (norm2(denominator) == 0)
                continue;
            const Cq w = N / denominator;
            z[i] = z[i] - w;
            const quad size2 = norm2(z[i]);
            if (size2 > 0)
                largest = std::max(largest, norm2(w) / size2);
        }
        if (largest < quad(1e-62))
            break;
        if (smallest < 0 || largest < smallest / 4)
            smallest = largest, stalled = 0;
        else if (largest < quad(1e-14))
            ++stalled;
    }
    /* Newton's steps on each root, kept where they lower |p| and stay well inside the distance
       to the nearest other root. */
    for (int i = 0; i < n; ++i) {
        quad nearest = -1;
        for (int j = 0; j < n; ++j)
            if (j != i && (nearest < 0 || norm2(z[i] - z[j]) < nearest))
                nearest = norm2(z[i] - z[j]);
        for (int step = 0; step < 3; ++step) {
            Cq p, dp;
            evaluate(c, z[i], &p, &dp);
            if (norm2(dp) == 0)
                break;
            const Cq w = p / dp;
            if (nearest >= 0 && norm2(w) * 16 > nearest)
                break;
            Cq next = z[i] - w, p2, dp2;
            evaluate(c, next, &p2, &dp2);
            if (!(norm2(p2) < norm2(p)))
                break;
            z[i] = next;
        }
    }
    return z;
}

/* The roots of the stored polynomial c, started beside the roots d was built from (a little apart,
   each on its own side: the iteration needs distinct points). */
inline std::vector<Cq> reference_roots(const std::vector<double> &c, const Design &d)
{
    const int n = int(c.size()) - 1;
    std::vector<Cq> z;
    for (double r : d.real)
        z.push_back({quad(r), 0});
    for (auto [a, b] : d.complex) {
        z.push_back({quad(a), quad(b)});
        z.push_back({quad(a), -quad(b)});
    }
    double size = 0.0;
    for (const Cq &r : z)
        size = std::max(size, modulus(r));
    for (int i = 0; i < n; ++i) {
        const double angle = 0.7 + 6.283185307179586 * i / n;
        const double step = 0x1p-12 * std::max(modulus(z[i]), 1e-3 * size);
        z[i] = z[i] + Cq{quad(step * std::cos(angle)), quad(step * std::sin(angle))};
    }
    return aberth(c, z);
}

/* The roots of the stored polynomial c, started on a circle about the mean of the roots that
   holds them all (the largest (n |c_i / c_n|)^(1/(n - i)) of the polynomial shifted there). */
inline std::vector<Cq> reference_roots(const std::vector<double> &c)
{
    const int n = int(c.size()) - 1;
    const quad centre = -quad(c[n - 1]) / (quad(n) * c[n]);
    double radius = 0.0;
    for (int i = 0; i < n; ++i) {
        const double shifted = double(taylor(c, centre, i) / quad(c[n]));
        radius = std::max(radius, std::pow(n * std::fabs(shifted), 1.0 / (n - i)));
    }
    std::vector<Cq> z;
    for (int i = 0; i < n; ++i) {
        const double angle = 0.4 + 6.283185307179586 * i / n;
        z.push_back({centre + quad(radius * std::cos(angle)), quad(radius * std::sin(angle))});
    }
    return aberth(c, z);
}

/* ---- judgement ----------------------------------------------------------------------------- */

/* A group of reference roots: its centre (the mean of its members), its size m, how many of its
   members are real, how far they lie from the centre, its radius (rho for m >= 2; for one root
   16 units of its condition plus 4 of |r|) and whether its members lie within it (the rounding
   cannot separate them). */
struct Group {
    quad centre = 0;
    double centre_im = 0.0;
    int size = 0;
    int real = 0;
    double spread = 0.0;
    double radius = 0.0;
    bool inseparable = false;
    /* Whether it stands for real roots: a real member, or a cluster about the axis. */
    bool on_axis() const
    {
        const double level = spread + 1e-18 * std::fabs(double(centre));
        return real > 0 || (inseparable && std::fabs(centre_im) <= level);
    }
};

/* A reference root counts as real when its imaginary part is below what the working precision
   leaves on the real roots of a cluster (far below any split a double's rounding makes). */
inline bool real_root(const Cq &z) { return std::fabs(double(z.im)) <= 1e-18 * modulus(z); }

/* The group of the members of z, rho with k units of eps. */
inline Group measure_group(const std::vector<double> &c, const std::vector<Cq> &z,
                           const std::vector<int> &members, double k)
{
    const int n = int(z.size());
    Group g;
    g.size = int(members.size());
    Cq sum = {0, 0};
    for (int i : members)
        sum = sum + z[i];
    const Cq centre = {sum.re / g.size, sum.im / g.size};
    g.centre = centre.re;
    g.centre_im = double(centre.im);
    for (int i : members) {
        g.spread = std::max(g.spread, modulus(z[i] - centre));
        g.real += real_root(z[i]) ? 1 : 0;
    }
    /* The factor of p that the roots outside the group make, at its centre; a group with another
       root within twice its spread is no cluster. */
    double outside = std::fabs(c.back()), nearest = INFINITY;
    for (int j = 0; j < n; ++j)
        if (std::find(members.begin(), members.end(), j) == members.end()) {
            const double d = modulus(centre - z[j]);
            outside *= d;
            nearest = std::min(nearest, d);
        }
    const double size = term_size(c, modulus(centre));
    if (!(outside > 0)) {
        /* another root on the centre: no radius */
    } else if (g.size == 1) {
        g.radius = 16 * DBL_EPSILON * size / outside + 4 * DBL_EPSILON * modulus(centre);
    } else if (nearest > 2 * g.spread) {
        g.radius = std::pow(k * DBL_EPSILON * size / outside, 1.0 / g.size);
        g.inseparable = g.spread <= g.radius;
    }
    /* An exact multiple root of the stored coefficients, whose members the working precision
       spreads (by its m-th root at most, far below 1e-6) with no other root among them: the
       place of an m-fold root is a simple root of p^(m-1), found by Newton's steps from the
       mean, where p and its first m - 1 derivatives vanish to that precision. */
    if (g.size >= 2 && g.spread <= 1e-6 * modulus(centre) && nearest > 2 * g.spread) {
        quad x = g.centre;
        for (int step = 0; step < 4; ++step) {
            const quad slope = g.size * taylor(c, x, g.size);
            if (slope == 0)
                break;
            x -= taylor(c, x, g.size - 1) / slope;
        }
        bool multiple = true;
        for (int j = 0; j < g.size && multiple; ++j)
            multiple = std::fabs(double(taylor(c, x, j))) <=
                       1e3 * 0x1p-112 * term_size(c, double(x), j);
        if (multiple) {
            g.centre = x;
            g.centre_im = 0.0;
            g.real = g.size;
            g.inseparable = true;
        }
    }
    return g;
}

/* The groups of the reference roots z of the stored polynomial c, rho with k units of eps: of
   the sets of two or more roots that lie within their radius, the largest first (the tightest
   among equals), each disjoint from those taken; the other roots on their own. */
inline std::vector<Group> group_roots(const std::vector<double> &c, const std::vector<Cq> &z,
                                      double k)
{
    const int n = int(z.size());
    struct Candidate {
        unsigned mask;
        int size;
        double ratio;
    };
    std::vector<Candidate> candidates;
    auto members_of = [&](unsigned mask) {
        std::vector<int> members;
        for (int i = 0; i < n; ++i)
            if (mask & (1u << i))
                members.push_back(i);
        return members;
    };
    for (unsigned mask = 1; mask < (1u << n); ++mask) {
        const std::vector<int> members = members_of(mask);
        if (members.size() < 2)
            continue;
        const Group g = measure_group(c, z, members, k);
        if (g.inseparable)
            candidates.push_back({mask, g.size, g.radius > 0.0 ? g.spread / g.radius : 0.0});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.size != b.size ? a.size > b.size : a.ratio < b.ratio;
    });
    unsigned taken = 0;
    std::vector<Group> out;
    for (const Candidate &cand : candidates)
        if ((cand.mask & taken) == 0) {
            taken |= cand.mask;
            out.push_back(measure_group(c, z, members_of(cand.mask), k));
        }
    for (int i = 0; i < n; ++i)
        if (!(taken & (1u << i)))
            out.push_back(measure_group(c, z, {i}, k));
    return out;
}

/* Whether the real roots got (a solver's output) are right for the groups. */
inline bool judge(const std::vector<Group> &groups, const std::vector<double> &got,
                  std::string *why = nullptr)
{
    std::vector<int> count(groups.size(), 0);
    for (double x : got) {
        int best = -1;
        double ratio = INFINITY;
        for (size_t g = 0; g < groups.size(); ++g) {
            const Group &G = groups[g];
            if (!G.on_axis())
                continue; /* complex roots the rounding keeps off the axis */
            const double reach = G.size == 1 ? G.radius : std::max(G.radius, 1.125 * G.spread);
            const double off = std::fabs(double(quad(x) - G.centre));
            const double r = off == 0.0 ? 0.0 : reach > 0.0 ? off / reach : INFINITY;
            if (r < ratio)
                ratio = r, best = int(g);
        }
        if (best < 0 || !(ratio <= 1.0)) {
            if (why)
                *why = "a value near no root: " + std::to_string(x);
            return false;
        }
        ++count[best];
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group &G = groups[g];
        const bool ok = count[g] == G.real || (G.inseparable && count[g] == G.size);
        if (!ok) {
            if (why)
                *why = "a group of " + std::to_string(G.size) + " (" + std::to_string(G.real) +
                       " real) at " + std::to_string(double(G.centre)) + " returned " +
                       std::to_string(count[g]) + " times";
            return false;
        }
    }
    return true;
}

/* |p(x)| / sum |c_i| |x|^i in __float128, over eps: the residual of a returned root in units of
   the coefficients' rounding. */
inline double residual_units(const std::vector<double> &c, double x)
{
    const double size = term_size(c, x);
    if (size == 0.0)
        return 0.0;
    return std::fabs(double(taylor(c, quad(x), 0))) / (DBL_EPSILON * size);
}

} // namespace rf

#endif
