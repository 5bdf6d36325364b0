// OM_read_file reading a chain of 10^5 or 10^6 small storable objects (a short and a pointer to
// the next object each), saved plain and compact, against read() of the same file in 64 KiB
// calls (the file is in the page cache for both). Both are timed in one iteration on this
// thread's CPU clock; the objects read are unloaded again outside the timing. A third reference
// shows what the objects alone cost: the same chain made in a new root without any file
// (OM_create_object, OM_init_storable_object and the two attributes stored), the work a read
// cannot do without.
// Counters: make_ratio = reader time / time to make the chain without a file (goal: at most 2),
// ratio = reader time / read() time, reader_ms, read_ms, make_ms, bytes, create_ratio = time to
// make the chain without a file / read() time, reader_faults and make_faults = minor page faults
// per pass of the reader and of the making (fresh memory the kernel must hand out),
// first_read_ms and first_faults = the read before the timing, which may map its tables afresh.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_file.h>
#include <torvo/om_object.h>
#include <torvo/om_unload.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "bench/kv_bench_dir.h"
#include "bench/kv_bench_time.h"

namespace {

struct World {
    int cell = 0, code = 0, next = 0;
    int dm = 0;
    int loads = 0;
    std::string dir;

    World()
    {
        SYS_init_basics();
        OM_init_module();
        auto *schema = OM_create_schema("rbench", 1);
        cell = OM_create_class(schema, OM_storable_object_c, "cell");
        code = OM_create_attribute(cell, "code", OM_type_short, 0, nullptr, 0, -1);
        next = OM_create_attribute(cell, "next", OM_type_pointer, 0, nullptr, 0, -1);
        dm = OM_ask_tag_data_manager_id();
        dir = kv_bench::make_scratch_dir("bench_om_read");
    }
    ~World()
    {
        kv_bench::remove_scratch_dir(dir, {"/plain.om", "/compact.om"});
    }

    /* Makes a chain of n objects in the root, as a file holding them would be read into it. */
    void make(size_t n, OM_root_object_s *root)
    {
        void *previous = nullptr;
        for (size_t i = 0; i < n; ++i) {
            void *o = OM_create_object(cell);
            OM_init_storable_object(o, root);
            const int16_t v = int16_t(i & 0x3fff);
            std::memcpy(static_cast<char *>(o) + OM_ask_attribute_offset(cell, code), &v, sizeof v);
            if (previous)
                std::memcpy(static_cast<char *>(previous) + OM_ask_attribute_offset(cell, next), &o, sizeof o);
            else
                OM_set_file_head(root, o);
            previous = o;
        }
    }

    /* Saves a chain of n objects under the flags into the file and unloads it again. */
    void save(size_t n, int flags, const std::string &file)
    {
        OM_root_object_s *root =
            OM_create_root_object(nullptr, TAG_create_file(TAG_dm_index_t(dm), ("saved " + file).c_str()));
        make(n, root);
        OM_write_file(root, file.c_str(), flags | OM_write_class_handles);
        OM_unload_files(1, &root);
    }
};

World &world()
{
    static World w;
    return w;
}

/* Minor page faults of this thread so far. */
double minor_faults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_minflt);
}

/* The floor: the file read by read() in 64 KiB calls. */
size_t read_bytes(const std::string &file, std::vector<char> &buffer)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    size_t total = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0)
            std::abort();
        if (n == 0)
            break;
        total += size_t(n);
    }
    close(fd);
    return total;
}

void BM_ReadFile(benchmark::State &state)
{
    World &w = world();
    const size_t n = size_t(state.range(0));
    const int flags = int(state.range(1));
    const std::string file = w.dir + (flags & OM_write_compact ? "/compact.om" : "/plain.om");
    w.save(n, flags, file);
    /* One read before the timing, as the making has had the save's: the first read of a file
       larger than the last maps its tables afresh, page by page (first_read_ms, first_faults),
       and Google Benchmark reports a single iteration when that one read outlasts its minimum
       time. Each timed read then measures the steady state, as each timed making does. */
    double first_read = 0, first_faults = minor_faults();
    {
        TAG_file_t *id = TAG_create_file(TAG_dm_index_t(w.dm), ("read " + std::to_string(++w.loads)).c_str());
        TAG_set_load_state_of_file_id(id, 2);
        void *head = nullptr;
        first_read = kv_bench::cpu_seconds([&] { head = OM_read_file(id, file.c_str()); });
        first_faults = minor_faults() - first_faults;
        if (!head)
            std::abort();
        OM_root_object_s *root = OM_ask_root_object(head);
        OM_unload_files(1, &root);
    }
    std::vector<char> buffer(65536);
    double reader = 0, floor = 0, making = 0, reader_faults = 0, make_faults = 0;
    size_t size = 0;
    for (auto _ : state) {
        TAG_file_t *id = TAG_create_file(TAG_dm_index_t(w.dm), ("read " + std::to_string(++w.loads)).c_str());
        TAG_set_load_state_of_file_id(id, 2);
        void *head = nullptr;
        double faults = minor_faults();
        reader += kv_bench::cpu_seconds([&] { head = OM_read_file(id, file.c_str()); });
        reader_faults += minor_faults() - faults;
        if (!head)
            std::abort();
        floor += kv_bench::cpu_seconds([&] { size = read_bytes(file, buffer); });
        OM_root_object_s *root = OM_ask_root_object(head);
        OM_unload_files(1, &root);
        TAG_file_t *cid = TAG_create_file(TAG_dm_index_t(w.dm), ("made " + std::to_string(++w.loads)).c_str());
        OM_root_object_s *made = OM_create_root_object(nullptr, cid);
        faults = minor_faults();
        making += kv_bench::cpu_seconds([&] { w.make(n, made); });
        make_faults += minor_faults() - faults;
        OM_unload_files(1, &made);
    }
    const double iterations = double(state.iterations());
    state.counters["make_ratio"] = reader / making;
    state.counters["ratio"] = reader / floor;
    state.counters["reader_ms"] = 1e3 * reader / iterations;
    state.counters["read_ms"] = 1e3 * floor / iterations;
    state.counters["make_ms"] = 1e3 * making / iterations;
    state.counters["bytes"] = double(size);
    state.counters["reader_faults"] = reader_faults / iterations;
    state.counters["make_faults"] = make_faults / iterations;
    state.counters["create_ratio"] = making / floor;
    state.counters["first_read_ms"] = 1e3 * first_read;
    state.counters["first_faults"] = first_faults;
}

BENCHMARK(BM_ReadFile)
    ->ArgNames({"objects", "flags"})
    ->Args({100000, 0})
    ->Args({100000, OM_write_compact})
    ->Args({1000000, 0})
    ->Args({1000000, OM_write_compact})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
