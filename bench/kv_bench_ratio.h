// A main() for benchmark programs that report each figure as a ratio to a reference benchmark
// measured in the same run: KV_BENCH_RATIO_MAIN("BM_Reference"); and a reporter for programs
// that time several patterns ("pattern/subject"), each against its own reference subject.
#ifndef BENCH_KV_BENCH_RATIO_H
#define BENCH_KV_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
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

/* Keeps each benchmark's best CPU time over its repetitions (the machine may be shared) and
   prints, per pattern (the part of a name before '/'), each figure as a ratio to the pattern's
   reference: the first of the reference subjects that ran. */
class PatternRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            double t = r.GetAdjustedCPUTime();
            auto [it, fresh] = times_.emplace(r.benchmark_name(), t);
            if (!fresh && t < it->second)
                it->second = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    /* The title line, then a line per benchmark whose pattern has a reference, its name padded
       to name_width. */
    void PrintPatternRatios(const char *title, std::initializer_list<const char *> references,
                            int name_width) const
    {
        std::printf("\n%s\n", title);
        for (const auto &[name, time] : times_) {
            const std::string pattern = name.substr(0, name.find('/'));
            auto ref = times_.end();
            for (const char *subject : references)
                if ((ref = times_.find(pattern + "/" + subject)) != times_.end())
                    break;
            if (ref != times_.end() && ref->second > 0)
                std::printf("  %-*s %6.2fx\n", name_width, name.c_str(), time / ref->second);
        }
    }
    /* The best CPU time of each benchmark, by name. */
    const std::map<std::string, double> &times() const { return times_; }

private:
    std::map<std::string, double> times_;
};

/* benchmark::Initialize with the runs of the benchmarks interleaved at random unless the command
   line says otherwise: a program that pairs each subject with its reference in one run keeps a
   drift of the machine's speed from falling on one side of the ratio. */
inline void initialize_interleaved(int argc, char **argv)
{
    constexpr const char *kInterleaving = "--benchmark_enable_random_interleaving";
    std::vector<char *> args(argv, argv + argc);
    bool given = false;
    for (char *a : args)
        given = given || std::strncmp(a, kInterleaving, std::strlen(kInterleaving)) == 0;
    std::string interleave = std::string(kInterleaving) + "=true";
    if (!given)
        args.insert(args.begin() + 1, interleave.data());
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
}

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
