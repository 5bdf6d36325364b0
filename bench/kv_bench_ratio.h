// A main() for benchmark programs that report each figure as a ratio to a reference benchmark
// measured in the same run: KV_BENCH_RATIO_MAIN("BM_Reference").
#ifndef BENCH_KV_BENCH_RATIO_H
#define BENCH_KV_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kv_bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (!r.error_occurred)
                times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios(const std::string &reference) const
    {
        auto ref = times_.find(reference);
        if (ref == times_.end() || ref->second <= 0)
            return;
        std::printf("\nRatios to %s (%.2f ns):\n", reference.c_str(), ref->second);
        for (const auto &[name, time] : times_)
            std::printf("  %-50s %8.2fx\n", name.c_str(), time / ref->second);
    }

private:
    std::map<std::string, double> times_;
};

inline int run_with_ratios(int argc, char **argv, const char *reference)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(reference);
    benchmark::Shutdown();
    return 0;
}

} // namespace kv_bench

#define KV_BENCH_RATIO_MAIN(reference)                                                          \
    int main(int argc, char **argv) { return kv_bench::run_with_ratios(argc, argv, reference); }

#endif
