// Run-time hash tables against std::unordered_map: insert, look-up and erase of one million
// integer and string keys. Each benchmark times both containers in the same iteration and
// reports nanoseconds per operation for each and their ratio (rt_hash / unordered_map; below 1
// means the run-time hash table is faster). Both are sized for the million keys up front.
// Inserts and erases: each container is built, measured and freed on its own, the order
// alternating. Look-ups: both containers are built first, then looked up in turns of 50,000
// keys on this thread's CPU time (see time_lookups).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <torvo/rt_hash.h>
#include <torvo/sys.h>

#include "bench/kv_bench_time.h"

namespace {

constexpr int N = 1000000;

struct Keys {
    std::vector<int> ints;             // distinct, in insertion order
    std::vector<int> int_probe;        // the same keys, shuffled
    std::vector<std::string> strings;  // distinct
    std::vector<int> string_probe;     // indexes, shuffled
};

const Keys &keys()
{
    static const Keys k = [] {
        Keys k;
        std::mt19937 random(12345);
        k.ints.resize(N);
        for (int i = 0; i < N; ++i)
            k.ints[size_t(i)] = int(uint32_t(i) * 2654435761u); // a bijection: distinct keys
        k.int_probe = k.ints;
        std::shuffle(k.int_probe.begin(), k.int_probe.end(), random);
        k.strings.reserve(N);
        char text[32];
        for (int i = 0; i < N; ++i) {
            std::snprintf(text, sizeof text, "part_%08x_%d", unsigned(random()), i);
            k.strings.emplace_back(text);
        }
        k.string_probe.resize(N);
        for (int i = 0; i < N; ++i)
            k.string_probe[size_t(i)] = i;
        std::shuffle(k.string_probe.begin(), k.string_probe.end(), random);
        return k;
    }();
    return k;
}

void start()
{
    static bool started = [] {
        SYS_init_basics();
        RT_HASH_init_module();
        return true;
    }();
    (void)started;
}

using kv_bench::cpu_seconds;
using kv_bench::wall_seconds;

enum Phase { INSERT, LOOKUP, ERASE };

void report(benchmark::State &state, double rt, double ref)
{
    double ops = double(N) * double(state.iterations());
    state.counters["rt_hash_ns"] = 1e9 * rt / ops;
    state.counters["unordered_map_ns"] = 1e9 * ref / ops;
    state.counters["ratio"] = rt / ref;
}

/* Times one phase of one container. Each container is built, measured and freed on its own,
   so that neither finds the other's memory in the caches. */
template <class Ops>
double time_phase(Phase phase)
{
    Ops c;
    double fill = wall_seconds([&] { c.insert_all(); });
    double t = fill;
    if (phase == ERASE)
        t = wall_seconds([&] { c.erase_all(); });
    benchmark::DoNotOptimize(c.found);
    return t;
}

constexpr int LOOKUP_TURN = 50000;

/* Times the look-ups of both containers, adding each one's seconds. Both are built before
   either is timed (the first built alternating with rt_first); then they look up the same
   keys in the same order in turns of LOOKUP_TURN keys, the first of each pair of turns
   alternating, so that neither finds the caches warmer from its own work than the other and
   both run under the same conditions of a shared machine; CPU time leaves out the time the
   thread is descheduled. */
template <class Rt, class Std>
void time_lookups(bool rt_first, double &rt, double &ref)
{
    std::optional<Rt> a;
    std::optional<Std> b;
    if (rt_first) {
        a.emplace().insert_all();
        b.emplace().insert_all();
    } else {
        b.emplace().insert_all();
        a.emplace().insert_all();
    }
    bool a_first = rt_first;
    for (int from = 0; from < N; from += LOOKUP_TURN, a_first = !a_first) {
        int to = std::min(N, from + LOOKUP_TURN);
        if (a_first) {
            rt += cpu_seconds([&] { a->lookup(from, to); });
            ref += cpu_seconds([&] { b->lookup(from, to); });
        } else {
            ref += cpu_seconds([&] { b->lookup(from, to); });
            rt += cpu_seconds([&] { a->lookup(from, to); });
        }
    }
    benchmark::DoNotOptimize(a->found);
    benchmark::DoNotOptimize(b->found);
}

struct RtInts {
    const Keys &k = keys();
    RT_HASH_table_p_t t = RT_HASH_create_table(RT_HASH_KEY_INT, RT_HASH_DATA_INT, nullptr,
                                               nullptr, nullptr, N, 1);
    long long found = 0;
    ~RtInts() { RT_HASH_delete_table(t); }
    void insert_all()
    {
        for (int i = 0; i < N; ++i)
            RT_HASH_add_key(t, &k.ints[size_t(i)], &i);
    }
    void lookup(int from, int to)
    {
        int out;
        for (int i = from; i < to; ++i)
            found += RT_HASH_find_key(t, &k.int_probe[size_t(i)], &out) ? out : 0;
    }
    void erase_all()
    {
        for (int key : k.int_probe)
            RT_HASH_delete_key(t, &key);
    }
};

struct StdInts {
    const Keys &k = keys();
    std::unordered_map<int, int> m;
    long long found = 0;
    StdInts() { m.reserve(N); }
    void insert_all()
    {
        for (int i = 0; i < N; ++i)
            m.emplace(k.ints[size_t(i)], i);
    }
    void lookup(int from, int to)
    {
        for (int i = from; i < to; ++i) {
            auto it = m.find(k.int_probe[size_t(i)]);
            found += it != m.end() ? it->second : 0;
        }
    }
    void erase_all()
    {
        for (int key : k.int_probe)
            m.erase(key);
    }
};

struct RtStrings {
    const Keys &k = keys();
    RT_HASH_table_p_t t = RT_HASH_create_table(RT_HASH_KEY_STRING, RT_HASH_DATA_INT, nullptr,
                                               nullptr, nullptr, N, 1);
    long long found = 0;
    ~RtStrings() { RT_HASH_delete_table(t); }
    void insert_all()
    {
        for (int i = 0; i < N; ++i)
            RT_HASH_add_key(t, k.strings[size_t(i)].c_str(), &i);
    }
    void lookup(int from, int to)
    {
        int out;
        for (int j = from; j < to; ++j) {
            const std::string &key = k.strings[size_t(k.string_probe[size_t(j)])];
            found += RT_HASH_find_key(t, key.c_str(), &out) ? out : 0;
        }
    }
    void erase_all()
    {
        for (int i : k.string_probe)
            RT_HASH_delete_key(t, k.strings[size_t(i)].c_str());
    }
};

struct StdStrings {
    const Keys &k = keys();
    std::unordered_map<std::string, int> m;
    long long found = 0;
    StdStrings() { m.reserve(N); }
    void insert_all()
    {
        for (int i = 0; i < N; ++i)
            m.emplace(k.strings[size_t(i)], i);
    }
    void lookup(int from, int to)
    {
        for (int j = from; j < to; ++j) {
            auto it = m.find(k.strings[size_t(k.string_probe[size_t(j)])]);
            found += it != m.end() ? it->second : 0;
        }
    }
    void erase_all()
    {
        for (int i : k.string_probe)
            m.erase(k.strings[size_t(i)]);
    }
};

template <class Rt, class Std>
void compare(benchmark::State &state)
{
    start();
    keys();
    Phase phase = Phase(state.range(0));
    double rt = 0, ref = 0;
    bool rt_first = true;
    for (auto _ : state) {
        if (phase == LOOKUP) {
            time_lookups<Rt, Std>(rt_first, rt, ref);
        } else if (rt_first) {
            rt += time_phase<Rt>(phase);
            ref += time_phase<Std>(phase);
        } else {
            ref += time_phase<Std>(phase);
            rt += time_phase<Rt>(phase);
        }
        rt_first = !rt_first;
    }
    report(state, rt, ref);
}

void BM_IntKeys(benchmark::State &state) { compare<RtInts, StdInts>(state); }
void BM_StringKeys(benchmark::State &state) { compare<RtStrings, StdStrings>(state); }

BENCHMARK(BM_IntKeys)->ArgName("insert0_lookup1_erase2")->DenseRange(0, 2)->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringKeys)->ArgName("insert0_lookup1_erase2")->DenseRange(0, 2)->Iterations(4)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
