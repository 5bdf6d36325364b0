// Cost of the error system's handler stack against a bare setjmp/longjmp pair, in one run.
// The ratios are printed as counters: handler push + cancel, and raise-to-handler.
#include "bench/kv_bench_ratio.h"

#include <csetjmp>

#include <torvo/error.h>
#include <torvo/sys.h>

#include "foundation/error_internal.h"

namespace {

// Shared by the benchmarks below; each setjmp overwrites it, so a jump lands in the latest
// iteration.
jmp_buf where;

// Kept out of line so that the jump leaves a real call frame, while the frame that called setjmp
// is still live.
[[gnu::noinline]] void bare_jump() { longjmp(where, 1); }

void BM_BareSetjmpLongjmp(benchmark::State &state)
{
    for (auto _ : state) {
        if (setjmp(where) == 0)
            bare_jump();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareSetjmpLongjmp);

// The save half alone, which shows how much of the pair's cost is the jump.
void BM_BareSetjmp(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(setjmp(where));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareSetjmp);

void BM_HandlerPushCancel(benchmark::State &state)
{
    SYS_init_basics();
    for (auto _ : state) {
        // The buffer must be filled before the handler that refers to it is pushed.
        if (setjmp(where) == 0) {
            int level = ERROR_set_handler(ERROR__default_handler, where);
            benchmark::ClobberMemory();
            ERROR_cancel_handler(level);
        }
    }
}
BENCHMARK(BM_HandlerPushCancel);

void BM_RaiseToHandler(benchmark::State &state)
{
    SYS_init_basics();
    ERROR_set_traceback(0);
    ERROR_set_error_suppressor([](int) -> kv_logical { return 1; }); // quiet: no log writes
    for (auto _ : state) {
        // Returns 0 at first and nonzero when the raise jumps back, which skips the body and ends
        // the iteration.
        if (setjmp(where) == 0) {
            ERROR_set_handler(ERROR__default_handler, where);
            ERROR_raise("bench", 1, 1500, "x");
        }
    }
}
BENCHMARK(BM_RaiseToHandler);

void BM_GuardNoError(benchmark::State &state)
{
    SYS_init_basics();
    // The body raises nothing, so this times only entering and leaving the guard.
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::catch_errors([] { benchmark::ClobberMemory(); }));
}
BENCHMARK(BM_GuardNoError);

} // namespace

KV_BENCH_RATIO_MAIN("BM_BareSetjmpLongjmp")
