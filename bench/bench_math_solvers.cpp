// The band LU of spline interpolation against LAPACK's dgbsv_, the dense LU (ludcmp_a +
// lubksb_a) against Eigen's PartialPivLU, and the cubic basis values of mbasiseval against
// Eigen's Spline::BasisFunctions, each pair measured in the same run and reported as a ratio to
// the peer (CPU time, best repetition).
//
//   ninja -C build bench_math_solvers && build/bench/bench_math_solvers --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <unsupported/Eigen/Splines>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <kvmath/ludcmp.h>
#include <kvmath/mbasis.h>
#include <kvmath/merror.h>
#include <kvmath/solve.h>
#include <torvo/sys.h>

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

BENCHMARK(band_dgbsv)->Name("a_band_n100000_w3/dgbsv")->Unit(benchmark::kMillisecond);
BENCHMARK(band_kv)->Name("a_band_n100000_w3/kv")->Unit(benchmark::kMillisecond);
BENCHMARK(lu_eigen)->Name("b_lu_n200/eigen")->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(lu_kv)->Name("b_lu_n200/kv")->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(lu_eigen)->Name("c_lu_n500/eigen")->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(lu_kv)->Name("c_lu_n500/kv")->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(basis_eigen)->Name("d_basis_cubic/eigen")->Unit(benchmark::kMillisecond);
BENCHMARK(basis_kv)->Name("d_basis_cubic/kv")->Unit(benchmark::kMillisecond);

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
    void print() const
    {
        std::printf("\nRatios of kv to its peer in the same pattern (CPU time, best repetition):\n");
        for (const auto &[name, time] : times_) {
            if (role(name) != "kv")
                continue;
            for (const auto &[peer, peer_time] : times_)
                if (peer != name && pattern(peer) == pattern(name) && peer_time > 0)
                    std::printf("  %-24s %6.2fx %s\n", pattern(name).c_str(), time / peer_time,
                                role(peer).c_str());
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
