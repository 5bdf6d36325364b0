// Timers for benchmarks that time their own code and a reference inside one iteration: the
// thread's CPU time (the machine may be shared, and time spent descheduled belongs to neither)
// and steady wall-clock time (for work that waits on the disk).
#ifndef BENCH_KV_BENCH_TIME_H
#define BENCH_KV_BENCH_TIME_H

#include <chrono>
#include <ctime>

namespace kv_bench {

/* This thread's CPU time in seconds. */
inline double cpu_now()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

/* The CPU seconds that f() takes on this thread. */
template <class F>
double cpu_seconds(F &&f)
{
    const double t0 = cpu_now();
    f();
    return cpu_now() - t0;
}

/* The steady clock in seconds. */
inline double wall_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/* The wall-clock seconds that f() takes. */
template <class F>
double wall_seconds(F &&f)
{
    const double t0 = wall_now();
    f();
    return wall_now() - t0;
}

} // namespace kv_bench

#endif
