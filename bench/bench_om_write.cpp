// OM_write_file saving a chain of 10^5 or 10^6 small storable objects (a short and a pointer to
// the next object each), plain and compact, against write() of as many bytes to a new file in
// the same directory, synced and renamed into place as the writer does with the default file
// functions. Both are timed in one iteration on the wall clock (the disk is part of the work).
// Counters: ratio = writer time / write() time (goal: at most 10), and allocs_per_object = the
// allocations made during one save (operator new and the storage manager's, both counted) over
// the number of objects (goal: 0 per object, a constant few per save).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_file.h>
#include <torvo/om_object.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "bench/kv_bench_dir.h"
#include "bench/kv_bench_time.h"

namespace {
std::atomic<long> g_news{0};
}

/* Every operator new of the program is counted (the writer's C++ allocations). */
void *operator new(size_t n)
{
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
/* The pair is malloc and free; the compiler cannot see that through the replacement. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

struct World {
    int cell = 0, code = 0, next = 0;
    OM_root_object_s *root = nullptr;
    std::vector<void *> chain;
    std::string dir;

    World()
    {
        SYS_init_basics();
        OM_init_module();
        auto *schema = OM_create_schema("wbench", 1);
        cell = OM_create_class(schema, OM_storable_object_c, "cell");
        code = OM_create_attribute(cell, "code", OM_type_short, 0, nullptr, 0, -1);
        next = OM_create_attribute(cell, "next", OM_type_pointer, 0, nullptr, 0, -1);
        root = OM_create_root_object(nullptr, TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "bench"));
        dir = kv_bench::make_scratch_dir("bench_om_write");
    }
    ~World()
    {
        kv_bench::remove_scratch_dir(dir, {"/objects.om", "/bytes"});
    }

    /* Grows the chain from the root's head to n objects. */
    void grow(size_t n)
    {
        while (chain.size() < n) {
            void *o = OM_create_object(cell);
            OM_init_storable_object(o, root);
            const int16_t v = int16_t(chain.size() & 0x3fff);
            std::memcpy(static_cast<char *>(o) + OM_ask_attribute_offset(cell, code), &v, sizeof v);
            if (chain.empty())
                OM_set_file_head(root, o);
            else
                std::memcpy(static_cast<char *>(chain.back()) + OM_ask_attribute_offset(cell, next), &o, sizeof o);
            chain.push_back(o);
        }
    }
};

World &world()
{
    static World w;
    return w;
}

long sm_allocations()
{
    SM_statistics_t s;
    SM_ask_statistics(&s);
    return long(s.persistent_allocs) + long(s.transient_allocs);
}

/* The floor: as many bytes written by write() in 64 KiB calls to a new file, synced, renamed. */
void write_bytes(const std::string &dir, const std::vector<char> &bytes)
{
    const std::string temporary = dir + "/bytes.new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = bytes.size() - at < 65536 ? bytes.size() - at : 65536;
        if (write(fd, bytes.data() + at, n) != ssize_t(n))
            std::abort();
        at += n;
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temporary.c_str(), (dir + "/bytes").c_str()) != 0)
        std::abort();
}

void BM_WriteFile(benchmark::State &state)
{
    World &w = world();
    const size_t n = size_t(state.range(0));
    const int flags = int(state.range(1));
    w.grow(n);
    OM_set_file_head(w.root, w.chain[0]);
    /* Only the first n objects are reachable from the root. */
    void *const cut = w.chain.size() > n ? w.chain[n] : nullptr;
    void *const null = nullptr;
    char *const last = static_cast<char *>(w.chain[n - 1]) + OM_ask_attribute_offset(w.cell, w.next);
    std::memcpy(last, &null, sizeof null);

    const std::string file = w.dir + "/objects.om";
    double writer = 0, floor = 0;
    long new_allocs = 0, sm_allocs = 0;
    off_t size = 0;
    for (auto _ : state) {
        const long news = g_news.load(), sm = sm_allocations();
        writer += kv_bench::wall_seconds([&] { OM_write_file(w.root, file.c_str(), flags); });
        new_allocs += g_news.load() - news;
        sm_allocs += sm_allocations() - sm;
        struct stat st;
        if (stat(file.c_str(), &st) != 0)
            std::abort();
        size = st.st_size;
        const std::vector<char> bytes(size_t(size), 'x');
        floor += kv_bench::wall_seconds([&] { write_bytes(w.dir, bytes); });
    }
    std::memcpy(last, &cut, sizeof cut);
    const double iterations = double(state.iterations());
    state.counters["ratio"] = writer / floor;
    state.counters["writer_ms"] = 1e3 * writer / iterations;
    state.counters["write_ms"] = 1e3 * floor / iterations;
    state.counters["bytes"] = double(size);
    state.counters["news_per_save"] = double(new_allocs) / iterations;
    state.counters["sm_allocs_per_save"] = double(sm_allocs) / iterations;
    state.counters["allocs_per_object"] = double(new_allocs + sm_allocs) / iterations / double(n);
}

BENCHMARK(BM_WriteFile)
    ->ArgNames({"objects", "flags"})
    ->Args({100000, 0})
    ->Args({100000, OM_write_compact})
    ->Args({1000000, 0})
    ->Args({1000000, OM_write_compact})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
