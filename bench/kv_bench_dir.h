// Scratch directories of benchmarks that write files: made private (mkdtemp) under $TMPDIR or
// /tmp, and removed with the files the benchmark left in them.
#ifndef BENCH_KV_BENCH_DIR_H
#define BENCH_KV_BENCH_DIR_H

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace kv_bench {

/* A new directory named after stem; a benchmark without one cannot run, so failure aborts. */
inline std::string make_scratch_dir(const char *stem)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + ".XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

/* Removes the named files (leaves starting with '/') and then the directory. */
inline void remove_scratch_dir(const std::string &dir, std::initializer_list<const char *> leaves)
{
    for (const char *leaf : leaves)
        std::remove((dir + leaf).c_str());
    rmdir(dir.c_str());
}

} // namespace kv_bench

#endif
