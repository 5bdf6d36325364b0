// Tag module: reading a tag's pointer (TAG_ask_pointer_of_tag) against a raw pointer
// dereference and std::unordered_map<uint32_t, void *>::find on the same tags; creating and
// deleting tags against emplacing and erasing the same keys in an unordered_map. Each benchmark
// times the tag module and its references in the same iteration (the order rotating) and
// reports nanoseconds per operation for each and their ratios (tag / reference; below 1 means
// the tag module is faster).
//
//   lookup:  N tags of one file (their values distinct addresses), read in a shuffled order;
//            the raw reference reads the same values through pointers to them, the map
//            reference finds the same tags in a map that holds them all. Checking level 0.
//   create:  N tags created in one file and then deleted, newest first (the first round takes
//            fresh pages, later rounds reuse them); with a markpoint (journalled) or without.
//            The reference emplaces and erases the same tag numbers in an unordered_map.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "bench/kv_bench_time.h"

namespace {

using kv_bench::cpu_seconds;

TAG_dm_index_t start()
{
    static TAG_dm_index_t dm = [] {
        SYS_init_basics();
        TAG_init_module();
        return TAG_register_data_manager("BM", TAG_LOCATION_FILE_BASED, TAG_ID_POINTER);
    }();
    return dm;
}

TAG_file_t *new_file()
{
    static int n = 0;
    char name[32];
    std::snprintf(name, sizeof name, "bench%d", n++);
    return TAG_create_file(start(), name);
}

void BM_Lookup(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int kReads = 1 << 20;
    TAG_file_t *f = new_file();
    std::vector<long> values(static_cast<size_t>(n));
    std::vector<TAG_t> tags;
    std::unordered_map<uint32_t, void *> map;
    map.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        TAG_t t = TAG_create_tag_for_pointer(f, uint32_t(i), 0, &values[size_t(i)]);
        tags.push_back(t);
        map.emplace(t, &values[size_t(i)]);
    }
    // The same shuffled order for all three: tags, and pointers to the same values.
    std::mt19937 rng(5);
    std::vector<TAG_t> probe;
    std::vector<void *const *> raw;
    std::vector<void *> slots(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        slots[size_t(i)] = &values[size_t(i)];
    for (int k = 0; k < kReads; ++k) {
        size_t i = std::uniform_int_distribution<size_t>(0, size_t(n) - 1)(rng);
        probe.push_back(tags[i]);
        raw.push_back(&slots[i]);
    }

    uintptr_t sum_tag = 0, sum_raw = 0, sum_map = 0;
    auto tag = [&] {
        for (TAG_t t : probe)
            sum_tag += reinterpret_cast<uintptr_t>(TAG_ask_pointer_of_tag(t));
    };
    auto direct = [&] {
        for (void *const *p : raw)
            sum_raw += reinterpret_cast<uintptr_t>(*p);
    };
    auto find = [&] {
        for (TAG_t t : probe)
            sum_map += reinterpret_cast<uintptr_t>(map.find(t)->second);
    };
    double t_tag = 0, t_raw = 0, t_map = 0;
    int round = 0;
    for (auto _ : state) {
        switch (round++ % 3) {
        case 0:
            t_tag += cpu_seconds(tag), t_raw += cpu_seconds(direct), t_map += cpu_seconds(find);
            break;
        case 1:
            t_raw += cpu_seconds(direct), t_map += cpu_seconds(find), t_tag += cpu_seconds(tag);
            break;
        default:
            t_map += cpu_seconds(find), t_tag += cpu_seconds(tag), t_raw += cpu_seconds(direct);
        }
    }
    if (sum_tag != sum_map || sum_tag != sum_raw)
        state.SkipWithError("the three readers disagree");
    double ops = double(kReads) * double(state.iterations());
    state.counters["tag_ns"] = 1e9 * t_tag / ops;
    state.counters["raw_ns"] = 1e9 * t_raw / ops;
    state.counters["map_ns"] = 1e9 * t_map / ops;
    state.counters["tag/raw"] = t_tag / t_raw;
    state.counters["tag/map"] = t_tag / t_map;
    for (TAG_t t : tags)
        TAG_delete_tag(t);
    TAG_delete_file(f);
}

void BM_CreateDelete(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool marked = state.range(1) != 0;
    TAG_dm_index_t dm = start();
    TAG_file_t *f = new_file();
    std::vector<TAG_t> tags(static_cast<size_t>(n));
    std::unordered_map<uint32_t, void *> map;
    static long value;
    double t_create = 0, t_delete = 0, t_insert = 0, t_erase = 0;
    auto tag_round = [&] {
        int m = marked ? TAG_place_undo_mark(dm) : 0;
        t_create += cpu_seconds([&] {
            for (int i = 0; i < n; ++i)
                tags[size_t(i)] = TAG_create_tag_for_pointer(f, uint32_t(i), 0, &value);
        });
        t_delete += cpu_seconds([&] {
            for (int i = n - 1; i >= 0; --i)
                TAG_delete_tag(tags[size_t(i)]);
        });
        if (marked)
            UNDO_forget_markpoint(m);
    };
    auto map_round = [&] {
        t_insert += cpu_seconds([&] {
            for (int i = 0; i < n; ++i)
                map.emplace(tags[size_t(i)], &value);
        });
        t_erase += cpu_seconds([&] {
            for (int i = n - 1; i >= 0; --i)
                map.erase(tags[size_t(i)]);
        });
    };
    bool tags_first = true;
    for (auto _ : state) {
        if (tags_first) {
            tag_round();
            map_round();
        } else {
            map_round();
            tag_round();
        }
        tags_first = !tags_first;
    }
    TAG_delete_file(f);
    double ops = double(n) * double(state.iterations());
    state.counters["create_ns"] = 1e9 * t_create / ops;
    state.counters["delete_ns"] = 1e9 * t_delete / ops;
    state.counters["insert_ns"] = 1e9 * t_insert / ops;
    state.counters["erase_ns"] = 1e9 * t_erase / ops;
    state.counters["create/insert"] = t_create / t_insert;
    state.counters["delete/erase"] = t_delete / t_erase;
}

BENCHMARK(BM_Lookup)->ArgName("tags")->Arg(4096)->Arg(1 << 20)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateDelete)->ArgNames({"tags", "marked"})->Args({4096, 0})->Args({4096, 1})->Args({1 << 18, 0})
    ->Args({1 << 18, 1})->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
