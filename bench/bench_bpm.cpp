// The back-pointer manager's add and remove against a std::unordered_multimap from referencee
// tag to {referencer, attribute}, both timed inside one iteration on the same references (checks
// off: run without KVII_CHECKING_LEVEL or at 0):
//   16384 references from 4 referencers to 4096 tagged objects are added, then removed in a
//   shuffled order; each removal names its referencer, as the reference stores do.
// The counters add_ratio and remove_ratio are the manager's CPU time over the multimap's,
// summed over the iterations. Goal: at most 2x for both.
//   build-bench/bench/bench_bpm --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include <torvo/bpm.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "bench/kv_bench_time.h"

namespace {

constexpr int kReferencees = 4096;
constexpr int kReferencers = 4;

struct World {
    std::vector<void *> referencers;
    std::vector<TAG_t> tags;
    std::vector<std::pair<int, int>> references; /* (referencer, referencee) in adding order */
    std::vector<std::pair<int, int>> removal;     /* the same, shuffled */

    World()
    {
        SYS_init_basics();
        OM_init_module();
        const int cls = OM_create_class(nullptr, OM_tagged_object_c, "bench_node");
        TAG_file_t *file = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "bench bpm");
        OM_root_object_s *root = OM_create_root_object(nullptr, file);
        auto make = [&] {
            void *o = OM_create_object(cls);
            OM_init_tagged_object(o, root);
            return o;
        };
        for (int i = 0; i < kReferencers; ++i)
            referencers.push_back(make());
        for (int i = 0; i < kReferencees; ++i)
            tags.push_back(OM_ask_object_tag(make()));
        for (int r = 0; r < kReferencers; ++r)
            for (int k = 0; k < kReferencees; ++k)
                references.emplace_back(r, k);
        std::shuffle(references.begin(), references.end(), std::mt19937(7));
        removal = references;
        std::shuffle(removal.begin(), removal.end(), std::mt19937(11));
    }
};

World &world()
{
    static World w;
    return w;
}

struct Record {
    void *referencer;
    void *attribute;
};

void BM_BpmAgainstMultimap(benchmark::State &state)
{
    World &w = world();
    double bpm_add = 0, bpm_remove = 0, map_add = 0, map_remove = 0;
    for (auto _ : state) {
        bpm_add += kv_bench::cpu_seconds([&] {
            for (auto [r, k] : w.references)
                BPM_add_reference_p(w.referencers[size_t(r)], w.tags[size_t(k)], nullptr);
        });
        bpm_remove += kv_bench::cpu_seconds([&] {
            for (auto [r, k] : w.removal)
                BPM_remove_reference_p(w.referencers[size_t(r)], w.tags[size_t(k)], nullptr);
        });
        std::unordered_multimap<TAG_t, Record> map;
        map_add += kv_bench::cpu_seconds([&] {
            for (auto [r, k] : w.references)
                map.emplace(w.tags[size_t(k)], Record{w.referencers[size_t(r)], nullptr});
        });
        map_remove += kv_bench::cpu_seconds([&] {
            for (auto [r, k] : w.removal) {
                auto [lo, hi] = map.equal_range(w.tags[size_t(k)]);
                for (auto it = lo; it != hi; ++it)
                    if (it->second.referencer == w.referencers[size_t(r)]) {
                        map.erase(it);
                        break;
                    }
            }
        });
        benchmark::DoNotOptimize(map);
    }
    state.counters["add_ratio"] = bpm_add / map_add;
    state.counters["remove_ratio"] = bpm_remove / map_remove;
    state.counters["bpm_add_ns"] = 1e9 * bpm_add / double(state.iterations() * w.references.size());
    state.counters["map_add_ns"] = 1e9 * map_add / double(state.iterations() * w.references.size());
}

BENCHMARK(BM_BpmAgainstMultimap)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
