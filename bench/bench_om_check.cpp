// OM_check_world and OM_verify_world over a world of 10^5 objects against the same over 10^4, in
// one run: the world grows from the first size to the second between the two measurements. Every
// object is a tagged object of one file, reached through a chain of pointers from the file's
// head, with a double, a string and a tag of its predecessor, so that each check meets a pointer,
// a tag, a string and a real per object.
// Goal: at most 12x from 10^4 to 10^5 objects (linear growth).
//
//   ninja -C build bench_om_check && build/bench/bench_om_check
//
// The ratios printed at the end are wall time / reference wall time within the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_verify.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "bench/kv_bench_ratio.h"

namespace {

struct World {
    int item = 0, x = 0, name = 0, next = 0, link = 0;
    OM_root_object_s *root = nullptr;
    std::vector<void *> objects;

    World()
    {
        SYS_init_basics();
        OM_init_module();
        auto *schema = OM_create_schema("bench_check", 1);
        item = OM_create_class(schema, OM_tagged_object_c, "bench_item");
        x = OM_create_attribute(item, "x", OM_type_double, 0, nullptr, 0, -1);
        name = OM_create_attribute(item, "name", OM_type_string, 0, nullptr, 0, -1);
        next = OM_create_attribute(item, "next", OM_type_pointer, 0, nullptr, 0, -1);
        link = OM_create_attribute(item, "link", OM_type_tag, 0, nullptr, 0, -1);
        TAG_file_t *file = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "bench check");
        root = OM_create_root_object(nullptr, file);
    }

    /* Adds objects to the end of the chain until there are n. */
    void grow_to(size_t n)
    {
        while (objects.size() < n) {
            void *o = OM_create_object(item);
            OM_init_tagged_object(o, root);
            OM_set_real(o, x, double(objects.size()) * 0.5);
            OM_set_string(o, name, "item");
            if (objects.empty()) {
                OM_set_file_head(o, o);
            } else {
                OM_set_pointer(objects.back(), next, o);
                OM_set_tag(o, link, OM_ask_object_tag(objects.back()));
            }
            objects.push_back(o);
        }
    }
};

World &world()
{
    static World w;
    return w;
}

void BM_CheckWorld(benchmark::State &state)
{
    world().grow_to(size_t(state.range(0)));
    for (auto _ : state)
        OM_check_world();
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_VerifyWorld(benchmark::State &state)
{
    world().grow_to(size_t(state.range(0)));
    for (auto _ : state)
        OM_verify_world();
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    /* The smaller world is measured whole before it grows. */
    for (int n : {10000, 100000}) {
        benchmark::RegisterBenchmark("BM_CheckWorld", BM_CheckWorld)->Arg(n)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_VerifyWorld", BM_VerifyWorld)->Arg(n)->Unit(benchmark::kMillisecond);
    }
    kv_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("BM_CheckWorld/10000");
    reporter.PrintRatios("BM_VerifyWorld/10000");
    benchmark::Shutdown();
    return 0;
}
