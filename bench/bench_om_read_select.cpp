// Reading one tagged object by its tag from an object file of 10^5 tagged objects
// (OM_selective_read_objects) against reading the whole file (OM_read_file), both timed on this
// thread's CPU clock inside one iteration, so that the ratio holds on a shared machine. The file
// holds a head object with an array of pointers to the 10^5 objects (an int each), saved plain
// or compact. The read by tag needs a file loaded in part: a first step reads the root object
// alone (a read by a class the file has no objects of), timed apart. Every read goes into a
// fresh file id, unloaded after the iteration (not timed).
// Counters: ratio = read by tag / whole read (goal: at most 0.2); steps_ratio = (first step +
// read by tag) / whole read; whole_ms, tag_ms, first_ms.
#include <benchmark/benchmark.h>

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
#include <torvo/om_pointer.h>
#include <torvo/om_unload.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "bench/kv_bench_dir.h"
#include "bench/kv_bench_time.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"

namespace {

constexpr int kCount = 100000;

struct World {
    int tiny = 0, k = 0, holder = 0, items = 0, unused = 0;
    int dm = 0;
    OM_root_object_s *root = nullptr;
    std::vector<void *> objects;
    std::string dir;

    World()
    {
        SYS_init_basics();
        OM_init_module();
        auto *schema = OM_create_schema("sbench", 1);
        tiny = OM_create_class(schema, OM_tagged_object_c, "tiny");
        k = OM_create_attribute(tiny, "k", OM_type_int, 0, nullptr, 0, -1);
        holder = OM_create_class(schema, OM_tagged_object_c, "holder");
        const int variable[] = {-1};
        items = OM_create_attribute(holder, "items", OM_type_pointer, 1, variable, 0, -1);
        unused = OM_create_class(schema, OM_storable_object_c, "unused");
        dm = OM_ask_tag_data_manager_id();
        root = OM_create_root_object(nullptr, TAG_create_file(TAG_dm_index_t(dm), "bench"));
        void *h = OM_create_object(holder);
        OM_init_tagged_object(h, root);
        OM_set_file_head(root, h);
        OM_set_array_length(h, items, kCount, 0, nullptr);
        objects.resize(kCount);
        for (int i = 0; i < kCount; ++i) {
            void *o = OM_create_object(tiny);
            OM_init_tagged_object(o, root);
            const int32_t v = 3 * i + 1;
            std::memcpy(static_cast<char *>(o) + OM_ask_attribute_offset(tiny, k), &v, sizeof v);
            objects[size_t(i)] = o;
        }
        OM_set_pointers(h, items, 0, kCount, objects.data());
        dir = kv_bench::make_scratch_dir("bench_om_read_select");
    }
    ~World()
    {
        kv_bench::remove_scratch_dir(dir, {"/plain.om", "/compact.om"});
    }

    TAG_file_t *fresh(const std::string &path)
    {
        TAG_file_t *f = TAG_create_file(TAG_dm_index_t(dm), path.c_str());
        TAG_set_load_state_of_file_id(f, 2);
        return f;
    }

    static OM_root_object_s *root_of(TAG_file_t *f)
    {
        for (OM_root_object_s *r = OM_world->root_objects; r; r = r->world_next)
            if (OM_ask_root_object_file_id(r) == f)
                return r;
        std::abort();
    }

    static void unload(OM_root_object_s *r)
    {
        OM_unload_files(1, &r);
    }
};

World &world()
{
    static World w;
    return w;
}

void BM_ReadOneTag(benchmark::State &state)
{
    World &w = world();
    const int flags = int(state.range(0));
    const std::string path = w.dir + (flags & OM_write_compact ? "/compact.om" : "/plain.om");
    if (OM_write_file(w.root, path.c_str(), flags) != 0)
        std::abort();
    const uint32_t pick = OM_ask_object_id_of_object(w.objects[kCount * 3 / 4]);
    double whole = 0, first = 0, tag = 0;
    for (auto _ : state) {
        TAG_file_t *f = w.fresh(path);
        whole += kv_bench::cpu_seconds([&] {
            if (!OM_read_file(f, path.c_str()))
                std::abort();
        });
        state.PauseTiming();
        World::unload(World::root_of(f));
        f = w.fresh(path);
        state.ResumeTiming();
        const int selection[] = {w.unused};
        first += kv_bench::cpu_seconds([&] { OM_selective_read_file(nullptr, f, path.c_str(), 1, selection, 0); });
        OM_root_object_s *r = World::root_of(f);
        const TAG_t t = TAG_create_tag_for_pointer(f, pick, 0, nullptr);
        tag += kv_bench::cpu_seconds([&] { OM_selective_read_objects(r, f, 1, &t); });
        void *o = TAG_ask_pointer_of_tag(t);
        int32_t v = 0;
        std::memcpy(&v, static_cast<char *>(o) + OM_ask_attribute_offset(w.tiny, w.k), sizeof v);
        if (v != 3 * (kCount * 3 / 4) + 1)
            std::abort();
        state.PauseTiming();
        World::unload(r);
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["ratio"] = tag / whole;
    state.counters["steps_ratio"] = (first + tag) / whole;
    state.counters["whole_ms"] = 1e3 * whole / iterations;
    state.counters["first_ms"] = 1e3 * first / iterations;
    state.counters["tag_ms"] = 1e3 * tag / iterations;
}

BENCHMARK(BM_ReadOneTag)->ArgNames({"flags"})->Arg(OM_write_class_handles)->Arg(OM_write_class_handles | OM_write_compact)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
