// Int maps (OM_int_map, through the exported map operations) against std::unordered_map<int, int>
// over the same 10^6 distinct random keys, no markpoint set (checks off: run without
// KVII_CHECKING_LEVEL or at 0). Run with --benchmark_repetitions=3: the ratios use the best
// repetition of each.
//   a: inserting every key, in a random order, into a new empty map (the map grows as it goes)
//   b: looking every key up, in another random order, in the full map
//   c: deleting every key, in a third random order, from the full map
// Making, filling and deleting maps between rounds are outside the timing. Goal: within 2x of
// std::unordered_map on each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_map.h>
#include <torvo/om_object.h>
#include <torvo/sys.h>

#include "bench/kv_bench_ratio.h"

namespace {

constexpr int kKeys = 1000000;

struct Keys {
    std::vector<int> insert_order, lookup_order, erase_order;

    Keys()
    {
        SYS_init_basics();
        OM_init_module();
        OM_maps_init_schema();
        std::mt19937 random(23);
        std::vector<int> keys;
        keys.reserve(kKeys);
        // Distinct keys spread over the whole int range, negative ones included.
        std::uniform_int_distribution<int> any;
        std::unordered_map<int, bool> seen;
        while (int(keys.size()) < kKeys) {
            const int k = any(random);
            if (seen.emplace(k, true).second)
                keys.push_back(k);
        }
        for (std::vector<int> *order : {&insert_order, &lookup_order, &erase_order}) {
            *order = keys;
            std::shuffle(order->begin(), order->end(), random);
        }
    }
};

Keys &keys()
{
    static Keys k;
    return k;
}

void *word(intptr_t v) { return reinterpret_cast<void *>(v); }

/* The two subjects behind one interface. */
struct Om {
    void *map = OM_create_int_map();
    ~Om() { OM_delete_object(map); }
    Om() = default;
    Om(const Om &) = delete;
    Om &operator=(const Om &) = delete;
    void insert(int k) { OM_insert_into_map(map, word(k), word(k ^ 0x5a5a)); }
    int find(int k) { return int(reinterpret_cast<intptr_t>(OM_lookup_in_map(map, word(k)))); }
    void erase(int k) { OM_delete_from_map(map, word(k)); }
};
struct Std {
    std::unordered_map<int, int> map;
    void insert(int k) { map.emplace(k, k ^ 0x5a5a); }
    int find(int k)
    {
        auto it = map.find(k);
        return it == map.end() ? 0 : it->second;
    }
    void erase(int k) { map.erase(k); }
};

template <class S>
void fill(S &s)
{
    for (int k : keys().insert_order)
        s.insert(k);
}

template <class S>
void insert(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto *s = new S;
        state.ResumeTiming();
        fill(*s);
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class S>
void lookup(benchmark::State &state)
{
    S s;
    fill(s);
    for (auto _ : state)
        for (int k : keys().lookup_order)
            benchmark::DoNotOptimize(s.find(k));
    state.SetItemsProcessed(state.iterations() * kKeys);
}

template <class S>
void erase(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto *s = new S;
        fill(*s);
        state.ResumeTiming();
        for (int k : keys().erase_order)
            s->erase(k);
        state.PauseTiming();
        delete s;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

BENCHMARK(insert<Std>)->Name("a_insert/std_unordered_map")->Unit(benchmark::kMillisecond);
BENCHMARK(insert<Om>)->Name("a_insert/OM_int_map")->Unit(benchmark::kMillisecond);
BENCHMARK(lookup<Std>)->Name("b_lookup/std_unordered_map")->Unit(benchmark::kMillisecond);
BENCHMARK(lookup<Om>)->Name("b_lookup/OM_int_map")->Unit(benchmark::kMillisecond);
BENCHMARK(erase<Std>)->Name("c_delete/std_unordered_map")->Unit(benchmark::kMillisecond);
BENCHMARK(erase<Om>)->Name("c_delete/OM_int_map")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    keys();
    benchmark::Initialize(&argc, argv);
    kv_bench::PatternRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPatternRatios("Ratios to std::unordered_map<int, int> in the same pattern (CPU time, best repetition):",
                                {"std_unordered_map"}, 30);
    benchmark::Shutdown();
    return 0;
}
