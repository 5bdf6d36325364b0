// Map objects on the fast path: each map operation takes its class's offsets from a small cache
// and the map's array pointers once. These tests look for what such caching can get wrong:
//  - classes that share a cache entry (class ids 32 apart) or a class made anew at a class id
//    after going back over the journal, with other key kinds and so other offsets;
//  - array pointers kept past a rebuild or past going back over the journal;
//  - a look-up that writes (logs) anything, and changes that going back does not undo;
//  - a walk whose callback grows and shrinks the map under it.
// Every expected value comes from a std::unordered_map kept beside the map.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_map.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/sys.h>

#include "objects/core/om_class_internal.h"
#include "objects/core/om_internal.h"

namespace {

void *word(intptr_t v) { return reinterpret_cast<void *>(v); }
intptr_t as_int(const void *p) { return intptr_t(int32_t(reinterpret_cast<intptr_t>(p))); }

int isa_of(const void *object) { return static_cast<const OM_storable_head_t *>(object)->isa; }

char *slot(void *map, const char *attribute)
{
    return static_cast<char *>(map) + OM_ask_attribute_p(isa_of(map), OM_lookup_attribute(attribute))->offset;
}
int count_field(void *map, const char *name)
{
    int v;
    std::memcpy(&v, slot(map, name), sizeof v);
    return v;
}
OM_object_t *array_of(void *map, const char *name)
{
    OM_object_t *a;
    std::memcpy(&a, slot(map, name), sizeof a);
    return a;
}

class MapHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        schema_ = OM_maps_init_schema();
    }

    /* A new subclass of a map class, with own int attributes, made ready for use. */
    int subclass(int superclass, const std::string &name, int extra_ints = 1)
    {
        const int cls = OM_create_class(schema_, superclass, name.c_str());
        for (int i = 0; i < extra_ints; ++i)
            OM_create_attribute(cls, ("extra_" + std::to_string(i) + "_" + name).c_str(), OM_type_int, 0, nullptr, 0,
                                -1);
        OM_initialise_class(cls);
        return cls;
    }
    static int class_size(int cls) { return OM_class_index[cls]->size; }
    /* Classes that only take class ids, until the next class made gets id wanted (mod 32). */
    void fill_ids_until(int wanted)
    {
        while ((OM_number_of_classes - wanted) % 32 != 0)
            OM_initialise_class(OM_create_class(schema_, OM_storable_object_c,
                                                ("filler_" + std::to_string(OM_number_of_classes)).c_str()));
    }
    /* A map of a class made here: made and initialised as its class's own creator does. */
    static void *make_map(int cls)
    {
        void *map = OM_create_object(cls);
        auto *table = OM_ask_class_descriptor(cls);
        EXPECT_NE(table, nullptr);
        reinterpret_cast<void (*)(void *)>(static_cast<OM_descriptor_word_t *>(table[6])[2])(map);
        return map;
    }

    OM_schema_t *schema_ = nullptr;
};

/* A map beside its reference: int keys or object keys (addresses in a pool), int or object
   values; keys and values chosen by number. */
struct Checked {
    void *map;
    bool object_keys;
    std::unordered_map<intptr_t, intptr_t> ref;
    static inline char pool[4096];

    intptr_t key(int n) const { return object_keys ? intptr_t(&pool[n % 4096]) : intptr_t(n - 2048); }
    void replace(int n, intptr_t v)
    {
        OM_replace_in_map(map, word(key(n)), word(v));
        ref[key(n)] = v;
    }
    void erase(int n)
    {
        OM_delete_from_map(map, word(key(n)));
        ref.erase(key(n));
    }
    ::testing::AssertionResult agrees(int n) const
    {
        const auto it = ref.find(key(n));
        const intptr_t want = it == ref.end() ? 0 : it->second;
        const void *got = OM_lookup_in_map(map, word(key(n)));
        const intptr_t g = object_keys ? intptr_t(got) : as_int(got);
        if (g != want)
            return ::testing::AssertionFailure() << "key #" << n << ": " << g << " instead of " << want;
        if (OM_map_size(map) != int(ref.size()))
            return ::testing::AssertionFailure() << "size " << OM_map_size(map) << " instead of " << ref.size();
        return ::testing::AssertionSuccess();
    }
};

/* Random replaces, look-ups and deletes spread over several maps in turn, with phases of growth
   and of shrinking, each map checked against its reference. */
void churn(std::vector<Checked *> maps, int steps, unsigned seed)
{
    std::mt19937 rng(seed);
    for (int step = 0; step < steps; ++step) {
        Checked &m = *maps[size_t(step) % maps.size()];
        const int n = int(rng() % 3000);
        const bool grow = (step / 3000) % 2 == 0;
        const unsigned op = rng() % 10;
        if (op < (grow ? 6u : 2u))
            m.replace(n, intptr_t(rng() % 100000) + 1);
        else if (op >= 8u)
            m.erase(n);
        ASSERT_TRUE(m.agrees(n)) << "step " << step;
    }
    for (Checked *m : maps)
        for (int n = 0; n < 3000; n += 7)
            ASSERT_TRUE(m->agrees(n));
}

TEST_F(MapHost, ClassesSharingACacheEntryKeepTheirOwnLayouts)
{
    // An object-keyed subclass whose class id is 32 above the int map's, and an int-keyed one 64
    // above it: all three share one entry of a 32-entry cache, and their key arrays, status
    // array and value arrays are different attributes at different offsets.
    fill_ids_until(OM_int_map_c);
    const int objects_class = subclass(OM_object_map_c, "colliding_objects");
    ASSERT_EQ((objects_class - OM_int_map_c) % 32, 0);
    fill_ids_until(OM_int_map_c);
    const int ints_class = subclass(OM_int_object_map_c, "colliding_ints");
    ASSERT_EQ((ints_class - OM_int_map_c) % 32, 0);

    Checked ints{OM_create_int_map(), false, {}};
    Checked objects{make_map(objects_class), true, {}};
    Checked int_objects{make_map(ints_class), false, {}};
    ASSERT_EQ(isa_of(objects.map), objects_class);
    ASSERT_EQ(isa_of(int_objects.map), ints_class);
    churn({&ints, &objects, &int_objects}, 12000, 3);
}

TEST_F(MapHost, AClassMadeAnewAtTheSameIdAfterGoingBackIsReadWithItsOwnLayout)
{
    // The int-keyed class is used (and its layout kept), then forgotten by going back over the
    // journal; a tag-keyed class of the same size is then made under the same class id, its
    // class object where the first one's was.
    const int mark = OM_place_undo_mark();
    const int first = subclass(OM_int_map_c, "first_made", 2);
    const int first_size = class_size(first);
    const OM_class_t *first_object = OM_class_index[first];
    {
        Checked ints{make_map(first), false, {}};
        churn({&ints}, 3000, 4);
    }
    ASSERT_TRUE(OM_undo(mark));
    const int again = subclass(OM_tag_object_map_c, "made_again", 3);
    ASSERT_EQ(again, first) << "the class id is given again";
    EXPECT_EQ(static_cast<const void *>(OM_class_index[again]), static_cast<const void *>(first_object));
    EXPECT_EQ(class_size(again), first_size);
    // Tag keys: an int-keyed reading would look at a status array the class does not have.
    void *map = make_map(again);
    std::unordered_map<TAG_t, intptr_t> ref;
    static char pool[64];
    for (TAG_t k = 1; k <= 200; ++k) {
        OM_insert_into_tag_map(map, k + 5000000, TAG_t(0));
        OM_replace_in_map(map, word(intptr_t(k + 5000000)), &pool[k % 64]);
        ref[k + 5000000] = intptr_t(&pool[k % 64]);
    }
    for (TAG_t k = 1; k <= 200; k += 3) {
        OM_delete_from_tag_map(map, k + 5000000);
        ref.erase(k + 5000000);
    }
    EXPECT_EQ(OM_map_size(map), int(ref.size()));
    for (TAG_t k = 1; k <= 200; ++k)
        EXPECT_EQ(intptr_t(OM_lookup_in_map(map, word(intptr_t(k + 5000000)))),
                  ref.count(k + 5000000) ? ref[k + 5000000] : 0)
            << k;
}

TEST_F(MapHost, LookUpsWriteNothingAndGoingBackUndoesGrowthAndShrinking)
{
    Checked m{OM_create_int_map(), false, {}};
    for (int n = 0; n < 3000; n += 3)
        m.replace(n, n * 11 + 1);
    const std::unordered_map<intptr_t, intptr_t> before = m.ref;
    const int space = count_field(m.map, "space"), count = count_field(m.map, "count");
    OM_object_t *const arrays[] = {array_of(m.map, "ints"), array_of(m.map, "statuses"),
                                   array_of(m.map, "associated_values")};

    const int mark = OM_place_undo_mark();
    auto logged = [&] {
        std::string which;
        if (static_cast<OM_object_t *>(m.map)->om_flags & OM_logged_flag)
            which += " map";
        for (OM_object_t *a : arrays)
            if (a->om_flags & OM_logged_flag)
                which += " array";
        return which;
    };
    for (int n = 0; n < 3000; ++n)
        ASSERT_TRUE(m.agrees(n));
    EXPECT_EQ(logged(), "") << "look-ups of present and absent keys log nothing";

    // Growth (the arrays are replaced), then deletes down to a shrinking rebuild.
    for (int n = 1; n < 3000; n += 3)
        m.replace(n, n);
    ASSERT_GT(count_field(m.map, "space"), space);
    for (int n = 0; n < 3000; ++n)
        if (n % 9 != 0)
            m.erase(n);
    ASSERT_LT(count_field(m.map, "space"), 2 * space);
    for (int n = 0; n < 3000; ++n)
        ASSERT_TRUE(m.agrees(n));

    ASSERT_TRUE(OM_undo(mark));
    m.ref = before;
    EXPECT_EQ(count_field(m.map, "space"), space);
    EXPECT_EQ(count_field(m.map, "count"), count);
    EXPECT_EQ(array_of(m.map, "ints"), arrays[0]);
    for (int n = 0; n < 3000; ++n)
        ASSERT_TRUE(m.agrees(n)) << "after going back";
    // The map goes on from its old arrays.
    churn({&m}, 6000, 5);
}

TEST_F(MapHost, WalkWhoseCallbackGrowsAndShrinksTheMapSeesOnlyCurrentEntries)
{
    struct Walk {
        Checked m{OM_create_int_map(), false, {}};
        int calls = 0;
        bool stale = false;
    } w;
    for (int n = 0; n < 40; ++n)
        w.m.replace(n, n + 1000);
    auto fn = [](void *k, void *v, void *data) -> kv_logical {
        auto *w = static_cast<Walk *>(data);
        const int n = int(as_int(k)) + 2048;
        const auto it = w->m.ref.find(as_int(k));
        if (it == w->m.ref.end() || it->second != as_int(v))
            w->stale = true;
        ++w->calls;
        // Early calls grow the table well past its size; later ones delete most of it, so that
        // the next delete rebuilds it smaller.
        if (w->calls <= 10)
            for (int j = 0; j < 100; ++j)
                w->m.replace(100 + w->calls * 100 + j, j);
        else
            w->m.erase(n);
        return 0;
    };
    EXPECT_FALSE(OM_for_all_in_map(w.m.map, fn, &w));
    EXPECT_FALSE(w.stale) << "a pair the map no longer held was passed";
    EXPECT_GT(w.calls, 10);
    for (int n = 0; n < 1200; ++n)
        ASSERT_TRUE(w.m.agrees(n));
}

} // namespace
