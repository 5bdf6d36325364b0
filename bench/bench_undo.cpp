// Undo journal: UNDO_save_bytes of a range already saved under the current markpoint, against
// one std::unordered_map look-up of the same address; and first saves of 16 to 4096 bytes,
// against memcpy of the same bytes. Each benchmark times the journal and its reference in the
// same iteration (the order alternating) and reports nanoseconds per operation for each and
// their ratio (journal / reference; below 1 means the journal is faster).
//
//   repeat: 64 or 1024 ranges of 8 bytes (up to one per bucket on average) saved once, then
//           saved again in a shuffled order; the reference finds the same addresses in a map
//           of them.
//   first:  256 new ranges of the given size saved under a fresh markpoint (the copy, its block
//           and its journal record); the reference copies the same ranges with memcpy. Setting
//           and forgetting the markpoint are outside the timed part.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/undo.h>

#include "bench/kv_bench_time.h"

namespace {

using kv_bench::cpu_seconds;

void start()
{
    static bool started = [] {
        SYS_init_basics();
        UNDO_init_module();
        return true;
    }();
    (void)started;
}

void report(benchmark::State &state, double undo, double ref, double ops)
{
    state.counters["undo_ns"] = 1e9 * undo / ops;
    state.counters["ref_ns"] = 1e9 * ref / ops;
    state.counters["ratio"] = undo / ref;
}

void BM_RepeatedSave(benchmark::State &state)
{
    start();
    const int kRanges = int(state.range(0));
    const int kPasses = 204800 / kRanges;
    constexpr int kSize = 8, kStride = 64;
    auto *memory = static_cast<unsigned char *>(SM_alloc_persistent(kRanges * kStride));
    std::vector<unsigned char *> probe;
    for (int i = 0; i < kRanges; ++i)
        probe.push_back(memory + i * kStride);
    std::shuffle(probe.begin(), probe.end(), std::mt19937(7));
    std::unordered_map<const void *, int> map;
    map.reserve(kRanges);
    for (int i = 0; i < kRanges; ++i)
        map.emplace(memory + i * kStride, i);

    UNDO_markpoint m = UNDO_set_markpoint();
    for (unsigned char *p : probe)
        UNDO_save_bytes(p, kSize);

    auto journal = [&] {
        for (int pass = 0; pass < kPasses; ++pass)
            for (unsigned char *p : probe)
                UNDO_save_bytes(p, kSize);
    };
    long long found = 0;
    auto reference = [&] {
        for (int pass = 0; pass < kPasses; ++pass)
            for (unsigned char *p : probe) {
                auto it = map.find(p);
                found += it != map.end() ? it->second : 0;
            }
    };
    double undo = 0, ref = 0;
    bool journal_first = true;
    for (auto _ : state) {
        if (journal_first) {
            undo += cpu_seconds(journal);
            ref += cpu_seconds(reference);
        } else {
            ref += cpu_seconds(reference);
            undo += cpu_seconds(journal);
        }
        journal_first = !journal_first;
    }
    benchmark::DoNotOptimize(found);
    report(state, undo, ref, double(kPasses) * kRanges * double(state.iterations()));
    UNDO_forget_markpoint(m);
    SM_free(memory);
}

void BM_FirstSave(benchmark::State &state)
{
    start();
    const int size = int(state.range(0));
    constexpr int kRanges = 256;
    auto *memory = static_cast<unsigned char *>(SM_alloc_persistent(kRanges * size));
    std::vector<unsigned char> copy(size_t(kRanges) * size_t(size));
    for (int i = 0; i < kRanges * size; ++i)
        memory[i] = static_cast<unsigned char>(i);
    std::vector<unsigned char *> probe;
    for (int i = 0; i < kRanges; ++i)
        probe.push_back(memory + i * size);
    std::shuffle(probe.begin(), probe.end(), std::mt19937(11));

    double undo = 0, ref = 0;
    auto journal = [&] {
        UNDO_markpoint m = UNDO_set_markpoint();
        undo += cpu_seconds([&] {
            for (unsigned char *p : probe)
                UNDO_save_bytes(p, size);
        });
        UNDO_forget_markpoint(m);
    };
    auto reference = [&] {
        ref += cpu_seconds([&] {
            for (unsigned char *p : probe)
                std::memcpy(copy.data() + (p - memory), p, size_t(size));
            benchmark::ClobberMemory();
        });
    };
    bool journal_first = true;
    for (auto _ : state) {
        if (journal_first) {
            journal();
            reference();
        } else {
            reference();
            journal();
        }
        journal_first = !journal_first;
    }
    benchmark::DoNotOptimize(copy.data());
    report(state, undo, ref, double(kRanges) * double(state.iterations()));
    SM_free(memory);
}

BENCHMARK(BM_RepeatedSave)->ArgName("ranges")->Arg(64)->Arg(1024)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSave)->ArgName("bytes")->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
