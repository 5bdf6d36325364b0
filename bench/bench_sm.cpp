// Storage manager against glibc malloc and mimalloc, each figure also as a ratio to glibc for the
// same pattern, measured in the same run (checks off: run without KVII_CHECKING_LEVEL or at 0).
// Run with --benchmark_repetitions=5: the ratios use the best repetition of each.
//   a: one million 32-byte blocks, freed newest first (LIFO)
//   b: 100000 blocks of random sizes 16 to 4096 bytes, freed in random order
//   c: one million 32-byte transient blocks released at once: SM_free_to_mark against malloc and
//      free of each block
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <torvo/sm.h>
#include <torvo/sys.h>

#include "bench/kv_bench_ratio.h"

namespace {

constexpr int kSmall = 32;
constexpr int kFixedCount = 1000000;
constexpr int kRandomCount = 100000;

struct Glibc {
    static void *alloc(int n) { return std::malloc(size_t(n)); }
    static void free(void *p) { std::free(p); }
};
/* mimalloc is loaded privately (RTLD_LOCAL) so that it does not replace malloc for the glibc
   figures; its own entry points are called. */
struct Mimalloc {
    using alloc_fn = void *(*)(size_t);
    using free_fn = void (*)(void *);
    static inline alloc_fn mi_alloc = nullptr;
    static inline free_fn mi_release = nullptr;
    static bool load()
    {
        void *h = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            return false;
        mi_alloc = reinterpret_cast<alloc_fn>(dlsym(h, "mi_malloc"));
        mi_release = reinterpret_cast<free_fn>(dlsym(h, "mi_free"));
        return mi_alloc && mi_release;
    }
    static void *alloc(int n) { return mi_alloc(size_t(n)); }
    static void free(void *p) { mi_release(p); }
};
struct Sm {
    static void *alloc(int n) { return SM_alloc(n); }
    static void free(void *p) { SM_free(p); }
};

std::vector<void *> &slots(size_t n)
{
    static std::vector<void *> v;
    v.resize(n);
    return v;
}

template <class A>
bool available(benchmark::State &state)
{
    if constexpr (std::is_same_v<A, Mimalloc>) {
        if (!Mimalloc::mi_alloc) {
            state.SkipWithError("libmimalloc.so.2 not found (package libmimalloc-dev)");
            return false;
        }
    }
    return true;
}

template <class A>
void lifo(benchmark::State &state)
{
    if (!available<A>(state))
        return;
    std::vector<void *> &p = slots(kFixedCount);
    for (auto _ : state) {
        for (int i = 0; i < kFixedCount; ++i) {
            p[size_t(i)] = A::alloc(kSmall);
            static_cast<char *>(p[size_t(i)])[0] = char(i);
        }
        for (int i = kFixedCount - 1; i >= 0; --i)
            A::free(p[size_t(i)]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFixedCount);
}

struct RandomPlan {
    std::vector<int> sizes;
    std::vector<int> order;
    RandomPlan()
    {
        std::mt19937 rng(12345);
        std::uniform_int_distribution<int> size(16, 4096);
        for (int i = 0; i < kRandomCount; ++i) {
            sizes.push_back(size(rng));
            order.push_back(i);
        }
        std::shuffle(order.begin(), order.end(), rng);
    }
};

template <class A>
void random_order(benchmark::State &state)
{
    if (!available<A>(state))
        return;
    static RandomPlan plan;
    std::vector<void *> &p = slots(kRandomCount);
    for (auto _ : state) {
        for (int i = 0; i < kRandomCount; ++i) {
            p[size_t(i)] = A::alloc(plan.sizes[size_t(i)]);
            static_cast<char *>(p[size_t(i)])[0] = char(i);
        }
        for (int i : plan.order)
            A::free(p[size_t(i)]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRandomCount);
}

template <class A>
void free_each(benchmark::State &state)
{
    lifo<A>(state);
}

void sm_free_to_mark(benchmark::State &state)
{
    for (auto _ : state) {
        int mark = SM_set_mark();
        for (int i = 0; i < kFixedCount; ++i)
            static_cast<char *>(SM_alloc(kSmall))[0] = char(i);
        SM_free_to_mark(mark);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFixedCount);
}

BENCHMARK(lifo<Glibc>)->Name("a_lifo/glibc")->Unit(benchmark::kMillisecond);
BENCHMARK(lifo<Mimalloc>)->Name("a_lifo/mimalloc")->Unit(benchmark::kMillisecond);
BENCHMARK(lifo<Sm>)->Name("a_lifo/SM")->Unit(benchmark::kMillisecond);
BENCHMARK(random_order<Glibc>)->Name("b_random/glibc")->Unit(benchmark::kMillisecond);
BENCHMARK(random_order<Mimalloc>)->Name("b_random/mimalloc")->Unit(benchmark::kMillisecond);
BENCHMARK(random_order<Sm>)->Name("b_random/SM")->Unit(benchmark::kMillisecond);
BENCHMARK(free_each<Glibc>)->Name("c_mark/glibc")->Unit(benchmark::kMillisecond);
BENCHMARK(free_each<Mimalloc>)->Name("c_mark/mimalloc")->Unit(benchmark::kMillisecond);
BENCHMARK(sm_free_to_mark)->Name("c_mark/SM")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    SYS_init_basics();
    Mimalloc::load();
    benchmark::Initialize(&argc, argv);
    kv_bench::PatternRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    /* each allocator's time as a ratio to glibc's */
    reporter.PrintPatternRatios("Ratios to glibc malloc/free of the same pattern (CPU time, best repetition):",
                                {"glibc"}, 20);
    benchmark::Shutdown();
    return 0;
}
