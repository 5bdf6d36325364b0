// Copying a set of 10^5 small tagged objects that refer to each other (OM_copy_objects) against
// making the same objects afresh and setting their attributes by typed access, in one run, no
// undo mark placed by the caller (checks off: run without KVII_CHECKING_LEVEL or at 0). Each
// object ("node" of a file with tags) has an int, a double, a pointer to the next node and the
// tag of a node further on; the copies' references lead to the copies. Run with
// --benchmark_repetitions=5: the ratio uses the best repetition of each. Repetitions run
// interleaved in random order (unless --benchmark_enable_random_interleaving is given), so that a
// change of load on a shared machine does not fall on one subject's repetitions alone.
//   copy/afresh:          OM_create_object, OM_init_tagged_object, OM_set_int, OM_set_real, then
//                         OM_set_pointer and OM_set_tag once every node exists
//   copy/OM_copy_objects: one call on the set of the originals, no map asked for
//   copy/OM_copy_objects_map: the same, the object map handed back to the caller
// Deleting the objects made is outside the timing. Goal: OM_copy_objects at most 1.0x.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_set>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_copy.h>
#include <torvo/om_map.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_set.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "bench/kv_bench_ratio.h"
#include "objects/core/om_internal.h"

namespace {

constexpr int kNodes = 100000;
constexpr int kTagStride = 7;

struct Nodes {
    int node = 0, n = 0, x = 0, next = 0, other = 0;
    OM_root_object_s *root = nullptr;
    std::vector<void *> originals;
    void *set = nullptr;

    Nodes()
    {
        SYS_init_basics();
        OM_init_module();
        auto *schema = OM_create_schema("copy_bench", 1);
        node = OM_create_class(schema, OM_tagged_object_c, "node");
        n = OM_create_attribute(node, "n", OM_type_int, 0, nullptr, 0, -1);
        x = OM_create_attribute(node, "x", OM_type_double, 0, nullptr, 0, -1);
        next = OM_create_attribute(node, "next", OM_type_pointer, 0, nullptr, 0, -1);
        other = OM_create_attribute(node, "other", OM_type_tag, 0, nullptr, 0, -1);
        OM_initialise_class(node);
        TAG_file_t *file = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "copy bench");
        root = OM_create_root_object(nullptr, file);
        originals = make();
        set = OM_create_set(nullptr);
        for (void *o : originals)
            OM_insert_into_set(set, o);
    }

    /* kNodes new nodes of the root, their attributes set by typed access. */
    std::vector<void *> make() const
    {
        std::vector<void *> v(kNodes);
        for (int i = 0; i < kNodes; ++i) {
            void *o = OM_create_object(node);
            OM_init_tagged_object(o, root);
            OM_set_int(o, n, i);
            OM_set_real(o, x, 0.5 * i);
            v[size_t(i)] = o;
        }
        for (int i = 0; i < kNodes; ++i) {
            OM_set_pointer(v[size_t(i)], next, v[size_t((i + 1) % kNodes)]);
            OM_set_tag(v[size_t(i)], other, OM_ask_object_tag(v[size_t((i + kTagStride) % kNodes)]));
        }
        return v;
    }
};

Nodes &nodes()
{
    static Nodes s;
    return s;
}

/* Deletes every node of object memory that is not one of the originals (the copies). */
void delete_copies()
{
    const std::unordered_set<void *> originals(nodes().originals.begin(), nodes().originals.end());
    std::vector<void *> copies;
    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, 0);
    while (void *o = OM__next_object_iterator(&it))
        if (static_cast<OM_object_t *>(o)->isa == nodes().node && !originals.count(o))
            copies.push_back(o);
    for (void *o : copies)
        OM_delete_object(o);
}

void afresh(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<void *> made = nodes().make();
        state.PauseTiming();
        for (void *o : made)
            OM_delete_object(o);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

template <bool HandBackMap>
void copy_objects(benchmark::State &state)
{
    for (auto _ : state) {
        void *object_map = nullptr;
        OM_copy_objects(nodes().set, nullptr, HandBackMap ? &object_map : nullptr, nullptr, nullptr);
        state.PauseTiming();
        if (object_map)
            OM_delete_object(object_map);
        delete_copies();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

BENCHMARK(afresh)->Name("copy/afresh")->Unit(benchmark::kMillisecond);
BENCHMARK(copy_objects<false>)->Name("copy/OM_copy_objects")->Unit(benchmark::kMillisecond);
BENCHMARK(copy_objects<true>)->Name("copy/OM_copy_objects_map")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    nodes();
    kv_bench::initialize_interleaved(argc, argv);
    kv_bench::PatternRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintPatternRatios("Ratios to making the objects afresh (CPU time, best repetition):", {"afresh"}, 30);
    benchmark::Shutdown();
    return 0;
}
