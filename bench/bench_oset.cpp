// Ordered sets (OM_b2tree_set, through the generic set operations) against std::set over the
// same 100000 keyed objects, both ordered by the int key read from the object (checks off: run
// without KVII_CHECKING_LEVEL or at 0). Run with --benchmark_repetitions=5: the ratios use the
// best repetition of each.
//   a: inserting every object, in a random order, into an empty set
//   b: looking every key up (by key, in another random order) in the full set
//   c: erasing every object, in a third random order, from the full set
// Emptying and refilling between rounds are outside the timing. Goal: look-up at most 2x
// std::set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_b2tree.h>
#include <torvo/om_class.h>
#include <torvo/om_function.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/sys.h>

#include "bench/kv_bench_ratio.h"

namespace {

constexpr int kObjects = 100000;

int key_offset = 0;

inline int key_of(const void *object)
{
    int k;
    std::memcpy(&k, static_cast<const char *>(object) + key_offset, sizeof k);
    return k;
}

int compare_objects(const void *a, const void *b)
{
    const int x = key_of(a), y = key_of(b);
    return x < y ? -1 : x > y ? 1 : 0;
}
int compare_key(const void *key, const void *member)
{
    const int x = *static_cast<const int *>(key), y = key_of(member);
    return x < y ? -1 : x > y ? 1 : 0;
}

/* std::set's order: the same key read from the object; look-ups by key. */
struct KeyLess {
    using is_transparent = void;
    bool operator()(const void *a, const void *b) const { return key_of(a) < key_of(b); }
    bool operator()(int a, const void *b) const { return a < key_of(b); }
    bool operator()(const void *a, int b) const { return key_of(a) < b; }
};
using StdSet = std::set<void *, KeyLess>;

struct World {
    std::vector<void *> objects;
    std::vector<int> insert_order, lookup_order, erase_order;

    World()
    {
        SYS_init_basics();
        OM_init_module();
        const int cls = OM_create_class(nullptr, OM_object_c, "bench_keyed");
        const int k = OM_create_attribute(cls, "k", OM_type_int, 0, nullptr, 0, -1);
        for (int i = 0; i < kObjects; ++i) {
            void *o = OM_create_object(cls);
            OM_set_int(o, k, i);
            objects.push_back(o);
        }
        key_offset = OM_ask_attribute_offset(cls, k);
        OM_declare_function("bench_compare_objects", reinterpret_cast<OM_fn_t>(compare_objects));
        OM_declare_function("bench_compare_key", reinterpret_cast<OM_fn_t>(compare_key));
        std::mt19937 random(17);
        for (std::vector<int> *order : {&insert_order, &lookup_order, &erase_order}) {
            for (int i = 0; i < kObjects; ++i)
                order->push_back(i);
            std::shuffle(order->begin(), order->end(), random);
        }
    }
};

World &world()
{
    static World w;
    return w;
}

/* The two subjects behind one interface. */
struct Om {
    void *set = OM_create_b2tree_set(nullptr, OM_lookup_function_t("bench_compare_key"),
                                     OM_lookup_function_t("bench_compare_objects"));
    void insert(void *o) { OM_insert_into_set(set, o); }
    void *find(int key) { return OM_lookup_in_set(set, &key); }
    void erase(void *o) { OM_delete_from_set(set, o); }
    void clear() { OM_delete_all_from_set(set); }
};
struct Std {
    StdSet set;
    void insert(void *o) { set.insert(o); }
    void *find(int key)
    {
        auto it = set.find(key);
        return it == set.end() ? nullptr : *it;
    }
    void erase(void *o) { set.erase(o); }
    void clear() { set.clear(); }
};

template <class S>
void fill(S &s)
{
    for (int i : world().insert_order)
        s.insert(world().objects[size_t(i)]);
}

template <class S>
void insert(benchmark::State &state)
{
    S s;
    for (auto _ : state) {
        fill(s);
        state.PauseTiming();
        s.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

template <class S>
void lookup(benchmark::State &state)
{
    World &w = world();
    S s;
    fill(s);
    for (auto _ : state) {
        for (int k : w.lookup_order)
            benchmark::DoNotOptimize(s.find(k));
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

template <class S>
void erase(benchmark::State &state)
{
    World &w = world();
    S s;
    for (auto _ : state) {
        state.PauseTiming();
        fill(s);
        state.ResumeTiming();
        for (int i : w.erase_order)
            s.erase(w.objects[size_t(i)]);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(insert<Std>)->Name("a_insert/std_set")->Unit(benchmark::kMillisecond);
BENCHMARK(insert<Om>)->Name("a_insert/OM_b2tree_set")->Unit(benchmark::kMillisecond);
BENCHMARK(lookup<Std>)->Name("b_lookup/std_set")->Unit(benchmark::kMillisecond);
BENCHMARK(lookup<Om>)->Name("b_lookup/OM_b2tree_set")->Unit(benchmark::kMillisecond);
BENCHMARK(erase<Std>)->Name("c_erase/std_set")->Unit(benchmark::kMillisecond);
BENCHMARK(erase<Om>)->Name("c_erase/OM_b2tree_set")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    world();
    benchmark::Initialize(&argc, argv);
    kv_bench::PatternRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPatternRatios("Ratios to std::set in the same pattern (CPU time, best repetition):", {"std_set"},
                                24);
    benchmark::Shutdown();
    return 0;
}
