// The nearest point of a conic (h404_) against the search it refines: the five intervals and
// their choice as they stood before the refinement (compiled here as the reference, under another
// name), in one run, on sets of conics and points:
//   ellipse, parabola, hyperbola: random conics (a, b from 0.2 to 20, turned, off the origin) and
//                     random points within twice the larger semi-axis of the centre or vertex;
//   cusp:             the cusps of the evolute on the axes of random conics (unturned, so that the
//                     point's local y is exactly 0), where three feet merge into one;
//   cusp_turned:      the same on turned conics (the local y a rounding off the axis);
//   axis:             random points on the axes of random unturned conics (for the parabola and
//                     the hyperbola the axis through the vertex), inside and outside the evolute;
//   axis_turned:      the same on turned conics;
//   centre:           the centres of random ellipses and hyperbolas.
// Two figures per set. The benchmarks time one pass over the whole set (CPU time; the ratio uses
// the median repetition, with the least and the largest ratio of the repetitions paired in
// order; repetitions run interleaved in random order unless --benchmark_enable_random_interleaving
// is given). After them each input is timed alone (the best of three rounds of 64 calls for each
// subject, the rounds alternating) and the ratio of each input is taken: the median, the 90th
// percentile and the largest of them per set are printed. Goal: per-input median at most 1.5x on
// the ellipses, parabolas and hyperbolas, at most 10x on the cusps, axes and centres.
//
//   ninja -C build bench_math_conic &&
//   taskset -c 2 build/bench/bench_math_conic --benchmark_repetitions=7
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <kvmath/acom.h>
#include <kvmath/hconic.h>
#include <torvo/sys.h>

#include "bench/kv_bench_ratio.h"
#include "math/hbase.h"

namespace {


/* ---- the reference: the nearest point by the five intervals alone ---------------------------- */

namespace before {

using kvm::within;

constexpr double kFifthTurn = 1.2566370614359172;
constexpr double kSmallF = 0.0001;
constexpr int kIntervals = 5;
constexpr int kMaxCandidates = 5;
constexpr int kMaxSteps = 2200;

enum class Kind { ellipse, parabola, hyperbola };

struct Conic : kvm::PlaneFrame {
    Kind kind;
    double a, b;

    Conic(int type, const double *c, double a_, double b_, double cs_, double sn_)
        : PlaneFrame{c[0], c[1], cs_, sn_},
          kind(type < 3 ? Kind::ellipse : type == 3 ? Kind::parabola : Kind::hyperbola), a(a_), b(b_)
    {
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

bool interval_root(const Conic &k, const double *q, double t, double h, double *found)
{
    const double tol = kvm::tolerance_at(1);
    bool have_sign = false, bisecting = false;
    double s0 = 0.0;
    for (int step = 0; step < kMaxSteps; ++step) {
        double C[2], D[2];
        k.at(t, C);
        if (within(h, 0.0, tol)) {
            found[0] = C[0], found[1] = C[1];
            return true;
        }
        k.derivative(t, D);
        const double ex = q[0] - C[0], ey = q[1] - C[1];
        const double f = ex * D[0] + ey * D[1];
        if (!std::isfinite(f) || !std::isfinite(h))
            return false;
        if (std::fabs(f) <= kSmallF) {
            const double dist = std::hypot(ex, ey);
            if (within(dist, 0.0, tol) || within(std::fabs(f) / (std::hypot(D[0], D[1]) * dist), 0.0, tol)) {
                found[0] = C[0], found[1] = C[1];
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

int search(const Conic &k, const double *q, double t0, double h, double (*out)[2])
{
    const double tol3 = kvm::tolerance_at(2);
    int n = 0;
    for (int i = 1; i <= kIntervals && n < kMaxCandidates; ++i) {
        double C[2];
        if (!interval_root(k, q, t0 + (i - 1) * h, h, C))
            continue;
        if (n > 0) {
            const double dx = C[0] - out[n - 1][0], dy = C[1] - out[n - 1][1];
            if (within(dx * dx + dy * dy, 0.0, tol3))
                continue;
        }
        out[n][0] = C[0], out[n][1] = C[1];
        ++n;
    }
    return n;
}

/* h404_ as it stood before the refinement. */
void nearest(const int *type, const double c[2], const double *a, const double *b, const double *cs,
             const double *sn, const double p[2], double point[2])
{
    const Conic k(*type, c, *a, *b, *cs, *sn);
    double q[2];
    k.to_frame(p, q);
    const double v = k.value(q);
    if (within(v, 0.0, kvm::tolerance_at(0))) {
        point[0] = p[0], point[1] = p[1];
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
    double cand[kMaxCandidates][2];
    const int n = search(k, q, t0, h, cand);
    double result[2] = {p[0], p[1]};
    if (n > 0) {
        int best = 0;
        double best_d2 = 0.0;
        for (int i = 0; i < n && i < 4; ++i) {
            const double dx = cand[i][0] - q[0], dy = cand[i][1] - q[1], d2 = dx * dx + dy * dy;
            if (i == 0 || d2 < best_d2)
                best = i, best_d2 = d2;
        }
        k.from_frame(cand[best], result);
    }
    point[0] = result[0], point[1] = result[1];
}

} // namespace before

/* ---- the sets ------------------------------------------------------------------------------- */

struct Case {
    int type;
    double c[2], a, b, cs, sn, p[2];
};

using Nearest = void (*)(const int *, const double *, const double *, const double *, const double *,
                         const double *, const double *, double *);

const char *const kSets[] = {"ellipse", "parabola", "hyperbola", "cusp", "cusp_turned", "axis", "axis_turned",
                             "centre"};
constexpr int kPerSet = 600;

/* A random conic of the type; turned or not. */
Case conic(std::mt19937_64 &rng, int type, bool turned)
{
    std::uniform_real_distribution<double> u(0, 1);
    Case k;
    k.type = type;
    k.c[0] = -20 + 40 * u(rng), k.c[1] = -20 + 40 * u(rng);
    k.a = 0.2 + 19.8 * u(rng), k.b = 0.2 + 19.8 * u(rng);
    const double theta = turned ? 2 * M_PI * u(rng) : 0.0;
    k.cs = std::cos(theta), k.sn = std::sin(theta);
    return k;
}

/* The plane point of the local point (x, y). */
void place(Case &k, double x, double y)
{
    k.p[0] = k.c[0] + (x * k.cs - y * k.sn);
    k.p[1] = k.c[1] + (x * k.sn + y * k.cs);
}

std::vector<Case> make_set(const std::string &name)
{
    std::mt19937_64 rng(std::hash<std::string>{}(name) % 1000003);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Case> set;
    for (int i = 0; i < kPerSet; ++i) {
        const int type = name == "ellipse" ? 2 : name == "parabola" ? 3 : name == "hyperbola" ? 4 : 2 + i % 3;
        const bool turned = name.find("turned") != std::string::npos || name == "ellipse" ||
                            name == "parabola" || name == "hyperbola" || name == "centre";
        Case k = conic(rng, name == "centre" ? (i % 2 ? 2 : 4) : type, turned);
        const double side = u(rng) < 0.5 ? -1.0 : 1.0, reach = 2 * std::max(k.a, k.b);
        if (name == "ellipse" || name == "parabola" || name == "hyperbola") {
            place(k, reach * (2 * u(rng) - 1), reach * (2 * u(rng) - 1));
        } else if (name == "centre") {
            place(k, 0, 0);
        } else if (name.rfind("cusp", 0) == 0) {
            if (k.type == 2)
                k.a > k.b ? place(k, side * (k.a * k.a - k.b * k.b) / k.a, 0)
                          : place(k, 0, side * (k.b * k.b - k.a * k.a) / k.b);
            else if (k.type == 3)
                place(k, k.a / 2, 0);
            else
                place(k, (k.a * k.a + k.b * k.b) / k.a, 0);
        } else if (k.type == 2 && u(rng) < 0.5) {
            place(k, 0, side * reach * u(rng));
        } else {
            place(k, (k.type == 2 ? side : 1.0) * reach * u(rng), 0);
        }
        set.push_back(k);
    }
    return set;
}

const std::vector<Case> &cases(const std::string &name)
{
    static std::map<std::string, std::vector<Case>> sets;
    auto it = sets.find(name);
    if (it == sets.end())
        it = sets.emplace(name, make_set(name)).first;
    return it->second;
}

inline void call(Nearest f, const Case &k, double *out)
{
    f(&k.type, k.c, &k.a, &k.b, &k.cs, &k.sn, k.p, out);
}

void pass(benchmark::State &state, const std::string &set, Nearest f)
{
    const std::vector<Case> &ks = cases(set);
    double out[2];
    for (auto _ : state) {
        for (const Case &k : ks) {
            call(f, k, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ks.size()));
}

/* Every repetition's CPU time per benchmark; the ratio of the median repetitions, and the least
   and largest of the repetitions' ratios paired in order. */
class SpreadReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                times_[r.benchmark_name()].push_back(r.GetAdjustedCPUTime());
        ConsoleReporter::ReportRuns(runs);
    }
    void print() const
    {
        std::printf("\nOne pass over each set, h404_ / before (CPU time over %d inputs):\n", kPerSet);
        std::printf("  %-12s %10s %10s %8s %8s %8s\n", "set", "before us", "h404_ us", "median", "least",
                    "largest");
        for (const char *set : kSets) {
            auto b = times_.find(std::string(set) + "/before"), n = times_.find(std::string(set) + "/h404_");
            if (b == times_.end() || n == times_.end() || b->second.empty() || b->second.size() != n->second.size())
                continue;
            std::vector<double> ratios;
            for (size_t i = 0; i < b->second.size(); ++i)
                ratios.push_back(n->second[i] / b->second[i]);
            std::sort(ratios.begin(), ratios.end());
            std::printf("  %-12s %10.1f %10.1f %7.2fx %7.2fx %7.2fx\n", set, median(b->second) / 1e3,
                        median(n->second) / 1e3, median(n->second) / median(b->second), ratios.front(),
                        ratios.back());
        }
    }

private:
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    }
    std::map<std::string, std::vector<double>> times_;
};

/* The time of 64 calls of f on k, in ns per call. */
double timed(Nearest f, const Case &k)
{
    double out[2];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 64; ++i) {
        call(f, k, out);
        benchmark::DoNotOptimize(out);
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / 64;
}

void per_input()
{
    std::printf("\nEach input alone, h404_ / before (best of 3 rounds of 64 calls each):\n");
    std::printf("  %-12s %10s %10s %8s %8s %8s\n", "set", "before ns", "h404_ ns", "median", "90%", "largest");
    for (const char *set : kSets) {
        std::vector<double> ratios, old_ns, new_ns;
        for (const Case &k : cases(set)) {
            double b = 1e300, n = 1e300;
            for (int round = 0; round < 3; ++round) {
                b = std::min(b, timed(before::nearest, k));
                n = std::min(n, timed(h404_, k));
            }
            ratios.push_back(n / b);
            old_ns.push_back(b);
            new_ns.push_back(n);
        }
        auto at = [](std::vector<double> v, double q) {
            std::sort(v.begin(), v.end());
            return v[size_t(q * double(v.size() - 1))];
        };
        std::printf("  %-12s %10.1f %10.1f %7.2fx %7.2fx %7.2fx\n", set, at(old_ns, 0.5), at(new_ns, 0.5),
                    at(ratios, 0.5), at(ratios, 0.9), at(ratios, 1.0));
    }
}

} // namespace

int main(int argc, char **argv)
{
    SYS_init_basics();
    /* The tolerance table as the console program fills it (TOL(1) = TOL(2) = 1e-10). */
    acom_.GCA[31 - 1] = 1;
    acom_.MEC = 1.0;
    sys21_();
    for (const char *set : kSets) {
        cases(set);
        benchmark::RegisterBenchmark((std::string(set) + "/before").c_str(),
                                     [set](benchmark::State &s) { pass(s, set, before::nearest); });
        benchmark::RegisterBenchmark((std::string(set) + "/h404_").c_str(),
                                     [set](benchmark::State &s) { pass(s, set, h404_); });
    }
    kv_bench::initialize_interleaved(argc, argv);
    SpreadReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print();
    per_input();
    benchmark::Shutdown();
    return 0;
}
