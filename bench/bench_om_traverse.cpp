// OM_traverse over a graph of 10^6 objects against a depth-first walk of the same graph with a
// std::vector stack (checks off: run without KVII_CHECKING_LEVEL or at 0). Every object has two
// pointers, one to the next object (a chain through all) and one to a random object; both walks
// set and count the visit mark and clear the marks afterwards in the same way.
// Goal: OM_traverse at most 2x the vector walk.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/sys.h>

#include "bench/kv_bench_ratio.h"

namespace {

constexpr int kObjects = 1000000;

struct World {
    int cls = 0;
    int off_a = 0, off_b = 0;
    std::vector<void *> objects;

    World()
    {
        SYS_init_basics();
        OM_init_module();
        cls = OM_create_class(nullptr, OM_object_c, "bench_node");
        const int a = OM_create_attribute(cls, "a", OM_type_pointer, 0, nullptr, 0, -1);
        const int b = OM_create_attribute(cls, "b", OM_type_pointer, 0, nullptr, 0, -1);
        for (int i = 0; i < kObjects; ++i)
            objects.push_back(OM_create_object(cls));
        /* Offsets are known once the class is laid out, at its first object. */
        off_a = OM_ask_attribute_offset(cls, a);
        off_b = OM_ask_attribute_offset(cls, b);
        std::mt19937 random(7);
        for (int i = 0; i < kObjects; ++i) {
            void *next = objects[size_t((i + 1) % kObjects)];
            void *any = objects[random() % kObjects];
            std::memcpy(static_cast<char *>(objects[size_t(i)]) + off_a, &next, sizeof next);
            std::memcpy(static_cast<char *>(objects[size_t(i)]) + off_b, &any, sizeof any);
        }
    }
};

World &world()
{
    static World w;
    return w;
}

OM_object_t *head(void *o) { return static_cast<OM_object_t *>(o); }

kv_logical visit(void *object, void *)
{
    if (head(object)->om_flags & OM_visit_flag)
        return true;
    head(object)->om_flags |= OM_visit_flag;
    ++OM__number_of_traversal_marks;
    return false;
}

void clear_marks(World &w)
{
    for (void *o : w.objects)
        head(o)->om_flags &= uint16_t(~OM_visit_flag);
    OM__number_of_traversal_marks = 0;
}

void BM_VectorWalk(benchmark::State &state)
{
    World &w = world();
    std::vector<void *> stack;
    for (auto _ : state) {
        visit(w.objects[0], nullptr);
        stack.push_back(w.objects[0]);
        while (!stack.empty()) {
            char *o = static_cast<char *>(stack.back());
            stack.pop_back();
            for (int off : {w.off_a, w.off_b}) {
                void *p;
                std::memcpy(&p, o + off, sizeof p);
                if (p && !visit(p, nullptr))
                    stack.push_back(p);
            }
        }
        benchmark::DoNotOptimize(OM__number_of_traversal_marks);
        clear_marks(w);
    }
}

void BM_OmTraverse(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        OM_traverse(w.objects[0], visit, 0, nullptr);
        benchmark::DoNotOptimize(OM__number_of_traversal_marks);
        clear_marks(w);
    }
}

BENCHMARK(BM_VectorWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OmTraverse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    kv_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios("BM_VectorWalk");
    benchmark::Shutdown();
    return 0;
}
