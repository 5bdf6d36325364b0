// Typed attribute access and double-hash set look-up on the booted object manager, each against
// its plain C++ peer measured in the same run (checks off: run without KVII_CHECKING_LEVEL or at
// 0). Run with --benchmark_repetitions=5: the ratios use the best repetition of each.
//   access: reading (OM_ask_int) and writing (OM_set_int) one int attribute of 4096 objects,
//           against a struct field and a std::unordered_map<int,int> keyed by object number;
//           the writes happen after the objects are logged, as in a loop after the first write
//   sets:   looking up 4096 members of a double-hash set of identity semantics, against a
//           std::unordered_set<void *> of the same objects
// Goals: typed access at most 1.0x the unordered_map, set look-up at most 2x the unordered_set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/sys.h>

#include "bench/kv_bench_ratio.h"

namespace {

constexpr int kObjects = 4096;

struct Plain {
    double x;
    int n;
};

struct World {
    int cls = 0;
    int att = 0;
    std::vector<void *> objects;
    std::vector<int> order; /* a shuffled visiting order */
    void *set = nullptr;

    World()
    {
        SYS_init_basics();
        OM_init_module();
        cls = OM_create_class(nullptr, OM_storable_object_c, "bench_thing");
        OM_create_attribute(cls, "x", OM_type_double, 0, nullptr, 0, -1);
        att = OM_create_attribute(cls, "n", OM_type_int, 0, nullptr, 0, -1);
        set = OM_create_set(nullptr);
        for (int i = 0; i < kObjects; ++i) {
            objects.push_back(OM_create_object(cls));
            OM_set_int(objects.back(), att, i);
            OM_insert_into_set(set, objects.back());
            order.push_back(i);
        }
        std::shuffle(order.begin(), order.end(), std::mt19937(5));
    }
};

World &world()
{
    static World w;
    return w;
}

void BM_StructField(benchmark::State &state)
{
    std::vector<Plain> plain(kObjects);
    const std::vector<int> &order = world().order;
    for (auto _ : state) {
        int sum = 0;
        for (int i : order) {
            plain[size_t(i)].n = plain[size_t(i)].n + i;
            sum += plain[size_t(i)].n;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_UnorderedMap(benchmark::State &state)
{
    std::unordered_map<int, int> map;
    for (int i = 0; i < kObjects; ++i)
        map[i] = i;
    const std::vector<int> &order = world().order;
    for (auto _ : state) {
        int sum = 0;
        for (int i : order) {
            map[i] = map[i] + i;
            sum += map.find(i)->second;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_OmAskSetInt(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        int sum = 0;
        for (int i : w.order) {
            void *o = w.objects[size_t(i)];
            OM_set_int(o, w.att, OM_ask_int(o, w.att) + i);
            sum += OM_ask_int(o, w.att);
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_UnorderedSetLookup(benchmark::State &state)
{
    World &w = world();
    std::unordered_set<void *> set(w.objects.begin(), w.objects.end());
    for (auto _ : state) {
        int found = 0;
        for (int i : w.order)
            found += int(set.count(w.objects[size_t(i)]));
        benchmark::DoNotOptimize(found);
    }
}

void BM_2HashSetLookup(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        int found = 0;
        for (int i : w.order)
            found += int(OM_is_member_of_set(w.set, w.objects[size_t(i)]));
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_StructField);
BENCHMARK(BM_UnorderedMap);
BENCHMARK(BM_OmAskSetInt);
BENCHMARK(BM_UnorderedSetLookup);
BENCHMARK(BM_2HashSetLookup);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    kv_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("BM_UnorderedMap");
    reporter.PrintRatios("BM_UnorderedSetLookup");
    benchmark::Shutdown();
    return 0;
}
