// The band LU of spline interpolation against LAPACK's dgbsv_, the dense LU (ludcmp_a +
// lubksb_a) against Eigen's PartialPivLU, the cubic basis values of mbasiseval against Eigen's
// Spline::BasisFunctions, and the roots of cubics and quartics (h016_, h033_, h033a_, h034_,
// h034a_) over the families of the root tests (tests/math/root_families.h: random roots,
// multiple roots, close pairs, complex pairs about real roots, at scales from 1e-6 to 1e6)
// against Eigen's PolynomialSolver on the same inputs; each figure is reported as a ratio to the
// peer of its pattern (CPU time, best repetition). A solver's ratio in one build against its
// ratio in another, both from the same program, compares the two builds on this machine.
//
//   ninja -C build bench_math_solvers && build/bench/bench_math_solvers --benchmark_repetitions=5
//   (--benchmark_filter=roots for the root solvers alone)
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <unsupported/Eigen/Polynomials>
#include <unsupported/Eigen/Splines>

#include <algorithm>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <kvmath/acom.h>
#include <kvmath/hbase.h>
#include <kvmath/hroots.h>
#include <kvmath/ludcmp.h>
#include <kvmath/mbasis.h>
#include <kvmath/merror.h>
#include <kvmath/solve.h>
#include <torvo/sys.h>

#include "tests/math/root_families.h"

extern "C" void dgbsv_(const int *n, const int *kl, const int *ku, const int *nrhs, double *ab,
                       const int *ldab, int *ipiv, double *b, const int *ldb, int *info);

namespace {

/* ---- band: n = 100,000, half bandwidth 3 ----------------------------------------------------- */

constexpr int kBandN = 100000, kBandW = 3;

/* A diagonally dominant band matrix (as a dense-band function) and a right-hand side. */
struct BandProblem {
    std::vector<double> values; /* row i, column i - w + c at 2w+1 per row */
    std::vector<double> rhs;
    BandProblem()
    {
        std::mt19937_64 rng(1);
        std::uniform_real_distribution<double> u(-1, 1);
        values.assign(size_t(kBandN) * (2 * kBandW + 1), 0.0);
        rhs.resize(kBandN);
        for (int i = 0; i < kBandN; ++i) {
            double sum = 0;
            for (int c = 0; c <= 2 * kBandW; ++c) {
                const int j = i - kBandW + c;
                if (j < 0 || j >= kBandN || j == i)
                    continue;
                const double v = u(rng);
                at(i, j) = v;
                sum += std::abs(v);
            }
            at(i, i) = sum + 1.0 + std::abs(u(rng));
            rhs[i] = u(rng);
        }
    }
    double &at(int i, int j) { return values[size_t(i) * (2 * kBandW + 1) + (j - i + kBandW)]; }
    double get(int i, int j) const { return values[size_t(i) * (2 * kBandW + 1) + (j - i + kBandW)]; }
};

const BandProblem &band_problem()
{
    static const BandProblem problem;
    return problem;
}

void band_dgbsv(benchmark::State &state)
{
    const BandProblem &p = band_problem();
    const int n = kBandN, kl = kBandW, ku = kBandW, ldab = 2 * kl + ku + 1, nrhs = 1;
    std::vector<double> ab0(size_t(ldab) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = std::max(0, j - ku); i <= std::min(n - 1, j + kl); ++i)
            ab0[size_t(j) * ldab + kl + ku + i - j] = p.get(i, j);
    std::vector<double> ab(ab0.size()), b(n);
    std::vector<int> ipiv(n);
    for (auto _ : state) {
        std::memcpy(ab.data(), ab0.data(), sizeof(double) * ab.size());
        std::memcpy(b.data(), p.rhs.data(), sizeof(double) * n);
        int info = 0;
        dgbsv_(&n, &kl, &ku, &nrhs, ab.data(), &ldab, ipiv.data(), b.data(), &n, &info);
        benchmark::DoNotOptimize(b.data());
    }
}

void band_kv(benchmark::State &state)
{
    const BandProblem &p = band_problem();
    const int n = kBandN, w = kBandW;
    merrorflush();
    double **rows = nullptr, *rhs = nullptr;
    msetup_banded(n, w, &rows, &rhs);
    /* The filled block, kept to be copied in each round as dgbsv_'s AB is. */
    double *block = rows[-1];
    long elements = 0;
    for (int i = 0; i < n; ++i)
        elements += std::min(n - 1, i + w) - std::max(0, i - w) + 1;
    for (int i = 0; i < n; ++i)
        for (int j = std::max(0, i - w); j <= std::min(n - 1, i + w); ++j)
            rows[i][j] = p.get(i, j);
    std::vector<double> filled(block, block + elements);
    for (auto _ : state) {
        std::memcpy(block, filled.data(), sizeof(double) * size_t(elements));
        std::memcpy(rhs, p.rhs.data(), sizeof(double) * n);
        mdecompose_banded(rows, n, w);
        msolve_banded(rows, n, w, rhs);
        benchmark::DoNotOptimize(rhs);
    }
    if (merrorlevel() != 0)
        state.SkipWithError("band solve failed");
    mdispose_banded(&rows, &rhs);
}

/* ---- dense LU -------------------------------------------------------------------------------- */

Eigen::MatrixXd dense_problem(int n)
{
    std::mt19937_64 rng(n);
    std::uniform_real_distribution<double> u(-1, 1);
    Eigen::MatrixXd a(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a(i, j) = u(rng);
    return a;
}

void lu_eigen(benchmark::State &state)
{
    const int n = int(state.range(0));
    const Eigen::MatrixXd a = dense_problem(n);
    const Eigen::VectorXd b = Eigen::VectorXd::Ones(n);
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(n);
    Eigen::VectorXd x(n);
    for (auto _ : state) {
        lu.compute(a);
        x = lu.solve(b);
        benchmark::DoNotOptimize(x.data());
    }
}

void lu_kv(benchmark::State &state)
{
    const int n = int(state.range(0));
    const Eigen::MatrixXd a = dense_problem(n);
    /* Row-major copy of the matrix and the row storage the routines work in. */
    std::vector<double> source(size_t(n) * n), work(size_t(n) * n), x(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            source[size_t(i) * n + j] = a(i, j);
    std::vector<double *> rows(n);
    for (int i = 0; i < n; ++i)
        rows[i] = work.data() + size_t(i) * n;
    std::vector<int> index(n);
    for (auto _ : state) {
        std::memcpy(work.data(), source.data(), sizeof(double) * work.size());
        double d;
        ludcmp_a(rows.data(), n, index.data(), &d);
        std::fill(x.begin(), x.end(), 1.0);
        lubksb_a(rows.data(), n, index.data(), x.data());
        benchmark::DoNotOptimize(x.data());
    }
}

/* ---- cubic basis over a million parameters --------------------------------------------------- */

constexpr int kParameters = 1000000, kSpans = 100;

struct BasisProblem {
    std::vector<double> knots, params;
    BasisProblem()
    {
        std::mt19937_64 rng(3);
        std::uniform_real_distribution<double> u(0, 1);
        knots.assign(3, 0.0);
        for (int i = 0; i <= kSpans; ++i)
            knots.push_back(double(i) / kSpans);
        knots.insert(knots.end(), 3, 1.0);
        params.resize(kParameters);
        for (double &t : params)
            t = u(rng);
    }
};

const BasisProblem &basis_problem()
{
    static const BasisProblem problem;
    return problem;
}

void basis_eigen(benchmark::State &state)
{
    using Spline = Eigen::Spline<double, 1, 3>;
    const BasisProblem &p = basis_problem();
    Spline::KnotVectorType knots(p.knots.size());
    for (size_t i = 0; i < p.knots.size(); ++i)
        knots(i) = p.knots[i];
    for (auto _ : state) {
        double sum = 0;
        for (double t : p.params) {
            const Spline::BasisVectorType v = Spline::BasisFunctions(t, 3, knots);
            sum += v(0) + v(3);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kParameters);
}

void basis_kv(benchmark::State &state)
{
    const BasisProblem &p = basis_problem();
    const int n = int(p.knots.size()) - 2 * 3 - 1;
    for (auto _ : state) {
        double sum = 0;
        for (double t : p.params) {
            double v[4];
            int first;
            mbasiseval(3, n, p.knots.data(), t, &first, v);
            sum += v[0] + v[3];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kParameters);
}

/* ---- roots of cubics and quartics over the families ----------------------------------------- */

/* The coefficients of every family of the degree, in all three forms, 64 of each, shuffled so
   that no branch predictor learns one family's path. */
std::vector<double> family_inputs(int degree)
{
    const std::vector<rf::Family> &families =
        degree == 4 ? rf::quartic_families() : rf::cubic_families();
    std::vector<std::vector<double>> rows;
    for (size_t f = 0; f < families.size(); ++f)
        for (rf::Form form : {rf::Form::kRounded, rf::Form::kDyadic, rf::Form::kInteger}) {
            rf::Rng rng(977u * (degree * 100 + f) + 13u * unsigned(form));
            for (int i = 0; i < 64; ++i)
                rows.push_back(rf::coefficients(families[f].draw(rng, form)));
        }
    std::vector<double> flat;
    std::mt19937_64 shuffle(degree);
    std::shuffle(rows.begin(), rows.end(), shuffle);
    for (const auto &row : rows)
        flat.insert(flat.end(), row.begin(), row.end());
    return flat;
}

const std::vector<double> &inputs_of(int degree)
{
    static const std::vector<double> cubics = family_inputs(3), quartics = family_inputs(4);
    return degree == 4 ? quartics : cubics;
}

/* The tolerance table as the console program fills it (TOL(1) = 1e-10). */
void fill_tolerances()
{
    acom_.GCA[31 - 1] = 1;
    acom_.MEC = 1.0;
    sys21_();
}

template <int Degree>
void roots_eigen(benchmark::State &state)
{
    const std::vector<double> &in = inputs_of(Degree);
    Eigen::PolynomialSolver<double, Degree> solver;
    Eigen::Matrix<double, Degree + 1, 1> c;
    for (auto _ : state) {
        double sum = 0;
        for (size_t i = 0; i < in.size(); i += Degree + 1) {
            for (int k = 0; k <= Degree; ++k)
                c[k] = in[i + k];
            solver.compute(c);
            sum += solver.roots()[0].real();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size() / (Degree + 1)));
}

/* The floating-point traps that SYS_init_basics sets are masked while a root solver runs: a
   division by zero in one build would otherwise cost a signal that the other does not pay. */
class TrapsMasked {
public:
    TrapsMasked() : masked_(fedisableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW)) {}
    ~TrapsMasked()
    {
        std::feclearexcept(FE_ALL_EXCEPT);
        if (masked_ > 0)
            feenableexcept(masked_);
    }

private:
    int masked_;
};

template <int Degree, void (*Solve)(const double *, int *, double *)>
void roots_kv(benchmark::State &state)
{
    fill_tolerances();
    const TrapsMasked masked;
    const std::vector<double> &in = inputs_of(Degree);
    for (auto _ : state) {
        double sum = 0;
        for (size_t i = 0; i < in.size(); i += Degree + 1) {
            double r[4];
            int n = 0;
            Solve(&in[i], &n, r);
            sum += n > 0 ? r[0] : 0.0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size() / (Degree + 1)));
}

void cubic_h016(const double *c, int *n, double *r)
{
    double im[3];
    int kind, degree;
    h016_(c, r, im, &kind, &degree, n);
}

BENCHMARK(band_dgbsv)->Name("a_band_n100000_w3/dgbsv")->Unit(benchmark::kMillisecond);
BENCHMARK(band_kv)->Name("a_band_n100000_w3/kv")->Unit(benchmark::kMillisecond);
BENCHMARK(lu_eigen)->Name("b_lu_n200/eigen")->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(lu_kv)->Name("b_lu_n200/kv")->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(lu_eigen)->Name("c_lu_n500/eigen")->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(lu_kv)->Name("c_lu_n500/kv")->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(basis_eigen)->Name("d_basis_cubic/eigen")->Unit(benchmark::kMillisecond);
BENCHMARK(basis_kv)->Name("d_basis_cubic/kv")->Unit(benchmark::kMillisecond);
BENCHMARK(roots_eigen<3>)->Name("e_roots_cubic/eigen")->Unit(benchmark::kMicrosecond);
BENCHMARK(roots_kv<3, cubic_h016>)->Name("e_roots_cubic/h016_")->Unit(benchmark::kMicrosecond);
BENCHMARK(roots_kv<3, h033_>)->Name("e_roots_cubic/h033_")->Unit(benchmark::kMicrosecond);
BENCHMARK(roots_kv<3, h033a_>)->Name("e_roots_cubic/h033a_")->Unit(benchmark::kMicrosecond);
BENCHMARK(roots_eigen<4>)->Name("f_roots_quartic/eigen")->Unit(benchmark::kMicrosecond);
BENCHMARK(roots_kv<4, h034_>)->Name("f_roots_quartic/h034_")->Unit(benchmark::kMicrosecond);
BENCHMARK(roots_kv<4, h034a_>)->Name("f_roots_quartic/h034a_")->Unit(benchmark::kMicrosecond);

/* Prints each pattern's kv figure as a ratio to its peer (the pattern's other entry). */
class PairRatios : public benchmark::ConsoleReporter {
    /* A name is pattern/role, with "/argument" after it for the sized ones. */
    static std::string pattern(const std::string &name) { return name.substr(0, name.find('/')); }
    static std::string role(const std::string &name)
    {
        const size_t a = name.find('/') + 1;
        return name.substr(a, name.find('/', a) - a);
    }

public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            /* The best of the repetitions: the machine may be shared. */
            const double t = r.GetAdjustedCPUTime();
            auto [it, fresh] = times_.emplace(r.benchmark_name(), t);
            if (!fresh && t < it->second)
                it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    /* The peer of a pattern is LAPACK's or Eigen's entry; every other entry is ours. */
    static bool is_peer(const std::string &name)
    {
        return role(name) == "dgbsv" || role(name) == "eigen";
    }
    void print() const
    {
        std::printf("\nRatios to the peer in the same pattern (CPU time, best repetition):\n");
        for (const auto &[name, time] : times_) {
            if (is_peer(name))
                continue;
            for (const auto &[peer, peer_time] : times_)
                if (is_peer(peer) && pattern(peer) == pattern(name) && peer_time > 0)
                    std::printf("  %-24s %-8s %7.4fx %s\n", pattern(name).c_str(),
                                role(name).c_str(), time / peer_time, role(peer).c_str());
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char **argv)
{
    SYS_init_basics();
    benchmark::Initialize(&argc, argv);
    PairRatios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print();
    benchmark::Shutdown();
    return 0;
}
