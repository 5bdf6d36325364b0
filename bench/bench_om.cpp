// Object memory against glibc malloc/free, and the cost of undo logging; every figure is also
// given as a ratio to its glibc reference measured in the same run (checks off: run without
// KVII_CHECKING_LEVEL or at 0). Run with --benchmark_repetitions=5: the ratios use the best
// repetition of each.
//   a: 50000 objects of mixed sizes (8 to 264 bytes, one in 200 of 65537 to 100000 bytes),
//      allocated, then freed in random order
//   b: a working set of 20000 such objects: 200000 steps of freeing a random one and allocating
//      a new one
//   c: a write loop over 20000 objects of 64 bytes (four writes each, the writer's test of the
//      logged flag before each), without and with a current undo mark; the difference per object
//      is the cost of logging (one copy into the mark). Placing and undoing the mark are outside
//      the timing. Its reference is the loop without a mark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <torvo/om.h>
#include <torvo/sys.h>

#include "bench/kv_bench_ratio.h"
#include "objects/core/om_internal.h"

namespace {

constexpr int kMixedCount = 50000;
constexpr int kWorkingSet = 20000;
constexpr int kSteps = 200000;
constexpr int kWriteObjects = 20000;
constexpr int kObjectSize = 64;
constexpr int kClass = 1;

/* One class of 64-byte objects, enough for logging to size its objects. */
OM_class_t test_class;
OM_class_t *class_index[2] = {nullptr, &test_class};

void start_object_manager()
{
    SYS_init_basics();
    OM__init_storage();
    test_class.id = kClass;
    test_class.size = kObjectSize;
    OM_class_index = class_index;
    OM_number_of_classes = 2;
}

struct Glibc {
    static void *alloc(int n) { return std::malloc(size_t(n)); }
    static void free(void *p, int) { std::free(p); }
};
struct Om {
    static void *alloc(int n) { return OM__alloc(n); }
    static void free(void *p, int n) { OM__free(p, n, false); }
};

int mixed_size(std::mt19937 &rng)
{
    if (rng() % 200 == 0)
        return 65537 + int(rng() % (100000 - 65537));
    return 8 + int(rng() % 257);
}

struct MixedPlan {
    std::vector<int> sizes;
    std::vector<int> order;
    MixedPlan()
    {
        std::mt19937 rng(36);
        for (int i = 0; i < kMixedCount; ++i) {
            sizes.push_back(mixed_size(rng));
            order.push_back(i);
        }
        std::shuffle(order.begin(), order.end(), rng);
    }
};

template <class A>
void mixed(benchmark::State &state)
{
    static MixedPlan plan;
    std::vector<void *> p(kMixedCount);
    for (auto _ : state) {
        for (int i = 0; i < kMixedCount; ++i) {
            p[size_t(i)] = A::alloc(plan.sizes[size_t(i)]);
            static_cast<char *>(p[size_t(i)])[0] = char(i);
        }
        for (int i : plan.order)
            A::free(p[size_t(i)], plan.sizes[size_t(i)]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMixedCount);
}

struct ChurnPlan {
    std::vector<int> first;  /* sizes of the working set */
    std::vector<int> victim; /* slot freed at each step */
    std::vector<int> size;   /* size allocated at each step */
    ChurnPlan()
    {
        std::mt19937 rng(103);
        for (int i = 0; i < kWorkingSet; ++i)
            first.push_back(mixed_size(rng));
        for (int s = 0; s < kSteps; ++s) {
            victim.push_back(int(rng() % kWorkingSet));
            size.push_back(mixed_size(rng));
        }
    }
};

template <class A>
void churn(benchmark::State &state)
{
    static ChurnPlan plan;
    std::vector<void *> p(kWorkingSet);
    std::vector<int> sizes = plan.first;
    for (auto _ : state) {
        state.PauseTiming();
        sizes = plan.first;
        for (int i = 0; i < kWorkingSet; ++i)
            p[size_t(i)] = A::alloc(sizes[size_t(i)]);
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) {
            int v = plan.victim[size_t(s)];
            A::free(p[size_t(v)], sizes[size_t(v)]);
            sizes[size_t(v)] = plan.size[size_t(s)];
            p[size_t(v)] = A::alloc(sizes[size_t(v)]);
            static_cast<char *>(p[size_t(v)])[0] = char(s);
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (int i = 0; i < kWorkingSet; ++i)
            A::free(p[size_t(i)], sizes[size_t(i)]);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

std::vector<void *> &write_objects()
{
    static std::vector<void *> objects = [] {
        std::vector<void *> v;
        for (int i = 0; i < kWriteObjects; ++i) {
            auto *o = static_cast<OM_object_t *>(OM__alloc(kObjectSize));
            std::memset(o, 0, kObjectSize);
            o->isa = kClass;
            v.push_back(o);
        }
        return v;
    }();
    return objects;
}

/* The writer's pattern: log unless already logged, then store. */
inline void write_int(void *object, int offset, int value)
{
    if (!(static_cast<OM_object_t *>(object)->om_flags & OM_logged_flag))
        OM__log(object);
    std::memcpy(static_cast<char *>(object) + offset, &value, sizeof value);
}

void write_loop(benchmark::State &state, bool with_mark)
{
    std::vector<void *> &objects = write_objects();
    int round = 0;
    for (auto _ : state) {
        int mark = 0;
        if (with_mark) {
            state.PauseTiming();
            mark = OM_place_undo_mark();
            state.ResumeTiming();
        }
        for (void *o : objects)
            for (int k = 0; k < 4; ++k)
                write_int(o, 8 + 4 * k, round + k);
        benchmark::ClobberMemory();
        if (with_mark) {
            state.PauseTiming();
            OM_undo(mark);
            state.ResumeTiming();
        }
        ++round;
    }
    state.SetItemsProcessed(state.iterations() * kWriteObjects);
}

void writes_without_mark(benchmark::State &state) { write_loop(state, false); }
void writes_with_mark(benchmark::State &state) { write_loop(state, true); }

BENCHMARK(mixed<Glibc>)->Name("a_mixed/glibc")->Unit(benchmark::kMillisecond);
BENCHMARK(mixed<Om>)->Name("a_mixed/OM")->Unit(benchmark::kMillisecond);
BENCHMARK(churn<Glibc>)->Name("b_churn/glibc")->Unit(benchmark::kMillisecond);
BENCHMARK(churn<Om>)->Name("b_churn/OM")->Unit(benchmark::kMillisecond);
BENCHMARK(writes_without_mark)->Name("c_write/no_mark")->Unit(benchmark::kMicrosecond);
BENCHMARK(writes_with_mark)->Name("c_write/OM_with_mark")->Unit(benchmark::kMicrosecond);

/* Prints, per pattern, each figure as a ratio to the pattern's reference (glibc; for the write
   loop, the loop without a mark), and the logging cost per object. */
void print_ratios(const kv_bench::PatternRatioReporter &reporter)
{
    reporter.PrintPatternRatios("Ratios to the reference of the same pattern (CPU time, best repetition):",
                                {"glibc", "no_mark"}, 22);
    const auto &times = reporter.times();
    auto plain = times.find("c_write/no_mark");
    auto marked = times.find("c_write/OM_with_mark");
    if (plain != times.end() && marked != times.end())
        std::printf("Logging cost per %d-byte object: %.1f ns (write loop of 4 writes: %.1f ns "
                    "without a mark)\n",
                    kObjectSize, (marked->second - plain->second) * 1000.0 / kWriteObjects,
                    plain->second * 1000.0 / kWriteObjects);
}

} // namespace

int main(int argc, char **argv)
{
    start_object_manager();
    benchmark::Initialize(&argc, argv);
    kv_bench::PatternRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(reporter);
    benchmark::Shutdown();
    return 0;
}
