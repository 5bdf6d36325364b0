// Bimaps, one-to-many maps and string maps on the real world: both directions of a bimap and
// what an insert or a delete does to each, the containers of the one-to-many maps and the sets
// their look-ups hand out, and the shared-string references held by the string maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_map.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_vla_internal.h"
#include "objects/core/om_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

// Each test gets its own class and root object through SetUp, and its own tagged objects through
// objects(), so the maps in one test share no keys or values with those in another.
class DerivedMaps : public ::testing::Test {
protected:
    // The class and the root come last because objects() depends on both: node_ says what to
    // create, and root_ is what each new object is attached to.
    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        OM_maps_init_schema();
        node_ = OM_create_class(OM_create_schema("bimap_test", 1), OM_tagged_object_c, "node");
        root_ = OM_create_root_object(nullptr, omtest::om_file("derived maps"));
    }
    // Distinct tagged objects of a file, to map (never sets).
    std::vector<void *> objects(int n)
    {
        std::vector<void *> v;
        for (int i = 0; i < n; ++i) {
            v.push_back(OM_create_object(node_));
            // Attaching the object to the root makes it a tagged object, which key_of() and the
            // tag map test rely on when they ask for its tag.
            OM_init_tagged_object(v.back(), root_);
        }
        return v;
    }
    int node_ = 0;
    void *root_ = nullptr;
};

// Spells a pointer the way the bimap's error texts do, an ampersand followed by the %p form, so
// that a whole message can be compared and not just its number.
std::string ptr(const void *p)
{
    char text[64];
    std::snprintf(text, sizeof text, "&%p", p);
    return text;
}

// Reads the class from the storable header at the start of the object, so it works for a map, a
// bimap's backward map or a string map's inner map alike, but only for objects that begin with
// that header.
const char *class_of(void *object)
{
    return OM_ask_class_name(static_cast<OM_storable_head_t *>(object)->isa);
}

// The members of a set, in no particular order.
std::set<void *> members(void *set)
{
    std::set<void *> out;
    // The callback captures nothing, so that it can be passed as a plain function pointer; the
    // result set travels through the data argument instead. Returning 0 lets the walk go on to the
    // next member.
    OM_for_all_in_set(
        set,
        [](void *m, void *data) -> kv_logical {
            static_cast<std::set<void *> *>(data)->insert(m);
            return 0;
        },
        &out);
    return out;
}

TEST_F(DerivedMaps, EachCreatorGivesAnEmptyMapOfItsClass)
{
    // Two creators share one class: OM_create_bimap and OM_create_object_bimap both have to give
    // an OM_object_bimap.
    const std::pair<void *(*)(), const char *> rows[] = {
        {OM_create_object_bimap, "OM_object_bimap"},
        {OM_create_bimap, "OM_object_bimap"},
        {OM_create_one2many_object_map, "OM_one2many_object_map"},
        {OM_create_one2many_tag_map, "OM_one2many_tag_map"},
        {OM_create_one2many_tag_object_map, "OM_one2many_tag_object_map"},
    };
    const int space = OM_lookup_attribute("space");
    for (const auto &[create, cls] : rows) {
        void *map = create();
        EXPECT_STREQ(class_of(map), cls);
        EXPECT_EQ(OM_ask_int(map, space), 16) << cls;
        EXPECT_EQ(OM_map_size(map), 0) << cls;
    }
    void *bimap = OM_create_bimap();
    void *backward = OM_ask_pointer(bimap, OM_lookup_attribute("backward_map"));
    ASSERT_NE(backward, nullptr);
    EXPECT_STREQ(class_of(backward), "OM_object_map");
    // A string map is a wrapper whose entries live in an inner map, found under its "map"
    // attribute. The inner class decides whether values can be looked up backwards, so it is
    // checked as well as the wrapper.
    const std::pair<void *(*)(), const char *> strings[] = {
        {OM_create_string_object_map, "OM_object_map"},
        {OM_create_string_object_bimap, "OM_object_bimap"},
    };
    for (const auto &[create, inner_class] : strings) {
        void *map = create();
        void *inner = OM_ask_pointer(map, OM_lookup_attribute("map"));
        ASSERT_NE(inner, nullptr);
        EXPECT_STREQ(class_of(inner), inner_class);
        EXPECT_EQ(OM_map_size(inner), 0);
    }
}

// ---- bimaps ---------------------------------------------------------------------------------

TEST_F(DerivedMaps, BimapRefusesASecondKeyForAValueAndChangesNothing)
{
    const std::vector<void *> o = objects(4);
    void *k1 = o[0], *k2 = o[1], *v = o[2], *w = o[3];
    void *bimap = OM_create_bimap();
    OM_insert_into_map(bimap, k1, v);
    // Repeating a pair that is already there is no conflict in either direction and raises
    // nothing.
    EXPECT_EQ(kvtest::raised_text([&] { OM_insert_into_map(bimap, k1, v); }), "no error");
    // A value already held by another key: the backward direction refuses it.
    EXPECT_EQ(kvtest::raised_text([&] { OM_insert_into_map(bimap, k2, v); }),
              "580100: attempt to associate " + ptr(v) + " with " + ptr(k2) + " as well as " + ptr(k1));
    // The refused insert must leave no trace: k2 has no forward entry, and v still leads back to
    // k1.
    EXPECT_EQ(OM_lookup_in_map(bimap, k2), nullptr);
    EXPECT_EQ(OM_lookup_in_bimap_backwards(bimap, v), k1);
    // A key already holding another value: the forward direction refuses it, before w is
    // entered backwards.
    EXPECT_EQ(kvtest::raised_text([&] { OM_insert_into_map(bimap, k1, w); }),
              "580100: attempt to associate " + ptr(k1) + " with " + ptr(w) + " as well as " + ptr(v));
    EXPECT_EQ(OM_lookup_in_bimap_backwards(bimap, w), nullptr);
    EXPECT_EQ(OM_lookup_in_map(bimap, k1), v);
    EXPECT_EQ(OM_map_size(bimap), 1);
}

TEST_F(DerivedMaps, BimapReplaceKeepsTheOldBackwardEntryButDeleteBackwardsSparesThePresentOne)
{
    const std::vector<void *> o = objects(3);
    void *k = o[0], *v = o[1], *w = o[2];
    void *bimap = OM_create_bimap();
    // Asks the bimap through method 51 of its class whether it holds a value. Here the method
    // takes the value alone, whereas on the one-to-many maps the same number takes a key and a
    // value.
    auto value_present = [&](void *value) {
        return reinterpret_cast<kv_logical (*)(void *, void *)>(OM_ask_class_descriptor(OM_object_bimap_c)[51])(bimap,
                                                                                                               value);
    };
    // After the replace the forward direction holds only k to w, while the backward direction
    // holds both w to k and v to k. The value test therefore still answers true for v, although no
    // key leads to it any more.
    OM_insert_into_map(bimap, k, v);
    OM_replace_in_map(bimap, k, w);
    EXPECT_EQ(OM_lookup_in_map(bimap, k), w);
    EXPECT_EQ(OM_lookup_in_bimap_backwards(bimap, w), k);
    EXPECT_EQ(OM_lookup_in_bimap_backwards(bimap, v), k);
    EXPECT_TRUE(value_present(v));

    // v's stale backward entry goes; k keeps w.
    OM_delete_from_bimap_backwards(bimap, v);
    EXPECT_EQ(OM_lookup_in_bimap_backwards(bimap, v), nullptr);
    EXPECT_FALSE(value_present(v));
    EXPECT_EQ(OM_lookup_in_map(bimap, k), w);

    // w is the value k holds now, so this backward delete also takes the forward entry and empties
    // the bimap. The one for v could not, since k had already moved on to w.
    OM_delete_from_bimap_backwards(bimap, w);
    EXPECT_EQ(OM_lookup_in_map(bimap, k), nullptr);
    EXPECT_EQ(OM_map_size(bimap), 0);

    // Deleting forwards removes both directions; an absent key changes nothing.
    OM_insert_into_map(bimap, v, k);
    OM_delete_from_map(bimap, w);
    OM_delete_from_map(bimap, v);
    EXPECT_EQ(OM_lookup_in_bimap_backwards(bimap, k), nullptr);
    EXPECT_FALSE(value_present(k));
    // The backward map is deleted with the bimap.
    void *backward = OM_ask_pointer(bimap, OM_lookup_attribute("backward_map"));
    // The backward map's pointer has to be fetched before this call, as the bimap can no longer be
    // asked for it afterwards.
    OM_delete_object(bimap);
    EXPECT_FALSE(OM_valid_pointer(backward));
}

// ---- one-to-many maps -----------------------------------------------------------------------

// The one-to-many maps whose values are objects, each with its key form.
struct ObjectValued {
    const char *cls;
    void *(*create)();
    bool tag_keys;
    // Held as an address so that the class number is read when stored() runs, not when the table
    // below is initialised.
    int *plain_class; // the common map beneath, which sees the stored value itself
};
const ObjectValued kObjectValued[] = {
    {"OM_one2many_object_map", OM_create_one2many_object_map, false, &OM_object_map_c},
    {"OM_one2many_tag_object_map", OM_create_one2many_tag_object_map, true, &OM_tag_object_map_c},
};

// The value the map beneath keeps under a key: the single value or the container.
void *stored(const ObjectValued &c, void *map, void *key)
{
    // Calls the look-up of the plain map class directly on a one-to-many map, going round the
    // map's own look-up, which would hand out a new set. This is how the tests tell a bare value
    // from a container and get hold of the container itself.
    return reinterpret_cast<void *(*)(void *, void *)>(OM_ask_class_descriptor(*c.plain_class)[46])(map, key);
}

void *key_of(const ObjectValued &c, void *object)
{
    // A tag is widened to pointer size and passed as a pointer, so that one test body can serve
    // maps keyed by object and maps keyed by tag.
    return c.tag_keys ? reinterpret_cast<void *>(uintptr_t(OM_ask_object_tag(object))) : object;
}

// Calls method n of the map's own class. The parameter types are deduced from the arguments, so
// each argument must already have the exact type the method expects, hence the casts at the call
// sites; a wrong one still compiles. The numbers mean different things per class: 49 flattens a
// one-to-many map but looks up backwards in a string bimap.
template <class R, class... A>
R slot(void *map, int n, A... args)
{
    return reinterpret_cast<R (*)(void *, A...)>(OM_ask_class_descriptor(
        static_cast<OM_storable_head_t *>(map)->isa)[n])(map, args...);
}

TEST_F(DerivedMaps, OneToManyMapsGatherValuesAndHandOutNewSets)
{
    for (const ObjectValued &c : kObjectValued) {
        SCOPED_TRACE(c.cls);
        const std::vector<void *> o = objects(4);
        void *k = key_of(c, o[0]), *a = o[1], *b = o[2], *absent = key_of(c, o[3]);
        void *map = c.create();
        OM_insert_into_map(map, k, a);
        // A first value is kept bare, without a container, yet the look-up still answers with a
        // set of one.
        EXPECT_EQ(stored(c, map, k), a);
        void *single = OM_lookup_in_map(map, k);
        EXPECT_EQ(members(single), (std::set<void *>{a}));
        // The same value again: a container with the one member.
        OM_insert_into_map(map, k, a);
        ASSERT_NE(stored(c, map, k), a);
        EXPECT_EQ(members(stored(c, map, k)), (std::set<void *>{a}));
        OM_insert_into_map(map, k, b);
        OM_insert_into_map(map, k, b); // a duplicate changes nothing
        void *both = OM_lookup_in_map(map, k);
        EXPECT_EQ(members(both), (std::set<void *>{a, b}));
        // The result is the caller's own: emptying it leaves the map as it was.
        OM_delete_all_from_set(both);
        EXPECT_EQ(members(OM_lookup_in_map(map, k)), (std::set<void *>{a, b}));
        EXPECT_TRUE(members(OM_lookup_in_map(map, absent)).empty());
        // Method 51 asks about a pair, not just a key: k is present in both calls, but only a is
        // among its values.
        EXPECT_TRUE(slot<kv_logical>(map, 51, k, a));
        EXPECT_FALSE(slot<kv_logical>(map, 51, k, o[3]));

        // Deleting the pairs one by one: the last one takes the key and its container.
        void *container = stored(c, map, k);
        ASSERT_NE(container, both);
        EXPECT_EQ(members(container), (std::set<void *>{a, b}));
        // Method 50 removes a single pair. The values of k go from {a, b} to {b}, and the second
        // call leaves none, at which point the key and the container go too, while b itself lives
        // on.
        slot<void>(map, 50, k, a);
        EXPECT_EQ(members(OM_lookup_in_map(map, k)), (std::set<void *>{b}));
        EXPECT_FALSE(slot<kv_logical>(map, 51, k, a));
        slot<void>(map, 50, k, b);
        EXPECT_EQ(OM_map_size(map), 0);
        EXPECT_FALSE(OM_valid_pointer(container));
        EXPECT_TRUE(OM_valid_pointer(b));

        // Replace puts one value in place of all.
        OM_insert_into_map(map, k, a);
        OM_insert_into_map(map, k, b);
        OM_replace_in_map(map, k, o[3]);
        EXPECT_EQ(members(OM_lookup_in_map(map, k)), (std::set<void *>{o[3]}));
        OM_delete_from_map(map, k);
        EXPECT_EQ(OM_map_size(map), 0);
        EXPECT_TRUE(OM_valid_pointer(o[3])); // values outlive their key
    }
}

// A bare set under a key could not be told from a container of values, so a set is put in a
// container even when it is the only value. The look-up then gives the set as one member and not
// the set's own members.
TEST_F(DerivedMaps, ASetGivenAsAValueIsWrappedAndTheContainerIsDeletedWithItsKey)
{
    for (const ObjectValued &c : kObjectValued) {
        SCOPED_TRACE(c.cls);
        const std::vector<void *> o = objects(2);
        void *k = key_of(c, o[0]);
        void *set = OM_create_set(nullptr);
        OM_insert_into_set(set, o[1]);
        void *map = c.create();
        OM_insert_into_map(map, k, set);
        EXPECT_EQ(members(OM_lookup_in_map(map, k)), (std::set<void *>{set}));
        void *container = stored(c, map, k);
        EXPECT_NE(container, set);
        EXPECT_EQ(members(container), (std::set<void *>{set}));
        OM_delete_from_map(map, k);
        EXPECT_FALSE(OM_valid_pointer(container));
        EXPECT_TRUE(OM_valid_pointer(set));
        EXPECT_EQ(members(set), (std::set<void *>{o[1]}));
    }
}

TEST_F(DerivedMaps, OneToManyWalkPassesEveryPairAndFlattenGivesOnlyKeys)
{
    const std::vector<void *> o = objects(5);
    void *map = OM_create_one2many_object_map();
    // Four pairs over two keys: o[0] has three values and so a container, o[1] has a single bare
    // one, and o[2] is a value of both. The walk has to cope with each form.
    const std::set<std::pair<void *, void *>> pairs = {{o[0], o[2]}, {o[0], o[3]}, {o[0], o[4]}, {o[1], o[2]}};
    for (const auto &[k, v] : pairs)
        OM_insert_into_map(map, k, v);
    std::set<std::pair<void *, void *>> seen;
    EXPECT_FALSE(OM_for_all_in_map(
        map,
        [](void *k, void *v, void *data) -> kv_logical {
            static_cast<std::set<std::pair<void *, void *>> *>(data)->insert({k, v});
            return 0;
        },
        &seen));
    EXPECT_EQ(seen, pairs);
    int calls = 0;
    // A callback that returns true ends the walk, and the walk returns true as well. Here that
    // happens at the second of four pairs; the full walk above returned false.
    EXPECT_TRUE(OM_for_all_in_map(
        map, [](void *, void *, void *data) -> kv_logical { return ++*static_cast<int *>(data) == 2; }, &calls));
    EXPECT_EQ(calls, 2);

    intptr_t *keys = nullptr;
    // Flattening counts keys, not pairs, so four pairs give 2. The null pointer is cast because
    // slot() would otherwise deduce nullptr_t for that parameter. The array handed out is the
    // caller's to free.
    ASSERT_EQ(slot<int>(map, 49, &keys, static_cast<intptr_t **>(nullptr)), 2);
    EXPECT_EQ((std::set<void *>{reinterpret_cast<void *>(keys[0]), reinterpret_cast<void *>(keys[1])}),
              (std::set<void *>{o[0], o[1]}));
    SM_free(keys);
    intptr_t *values = nullptr;
    // Asking for the values as well is refused with an error, as is flattening this map as a tag
    // map.
    const std::string nyi = kvtest::raised_text([&] { slot<int>(map, 49, &keys, &values); });
    EXPECT_NE(nyi.find("NYI"), std::string::npos) << nyi;
    EXPECT_NE(kvtest::raised_text([&] { OM_flatten_tag_map(map, nullptr, nullptr, nullptr); }).find("NYI"),
              std::string::npos);

    // Deleting the map deletes its containers, never the values.
    void *container = stored(kObjectValued[0], map, o[0]);
    ASSERT_TRUE(OM_valid_pointer(container));
    OM_delete_object(map);
    EXPECT_FALSE(OM_valid_pointer(container));
    for (void *v : o)
        EXPECT_TRUE(OM_valid_pointer(v));
}

TEST_F(DerivedMaps, OneToManyTagMapKeepsTagsInATagSet)
{
    const std::vector<void *> o = objects(3);
    TAG_t k = OM_ask_object_tag(o[0]), a = OM_ask_object_tag(o[1]), b = OM_ask_object_tag(o[2]);
    void *map = OM_create_one2many_tag_map();
    OM_insert_into_tag_map(map, k, a);
    // a has been entered only as a value, so looking it up as a key gives an empty set. This map
    // hands out its sets as tags, which must be turned into pointers before use.
    EXPECT_EQ(OM_sizeof_set(TAG_ask_pointer_of_tag(OM_lookup_in_tag_map(map, a))), 0);
    OM_insert_into_tag_map(map, k, b);
    void *result = TAG_ask_pointer_of_tag(OM_lookup_in_tag_map(map, k));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(OM_is_member_of_tag_set(result, a));
    EXPECT_TRUE(OM_is_member_of_tag_set(result, b));
    EXPECT_EQ(OM_sizeof_set(result), 2);
    std::set<std::pair<TAG_t, TAG_t>> seen;
    OM_for_all_in_tag_map(
        map,
        [](TAG_t key, TAG_t value, void *data) -> kv_logical {
            static_cast<std::set<std::pair<TAG_t, TAG_t>> *>(data)->insert({key, value});
            return 0;
        },
        &seen);
    EXPECT_EQ(seen, (std::set<std::pair<TAG_t, TAG_t>>{{k, a}, {k, b}}));
    // Tags are widened to intptr_t because slot() passes them in the form the method takes them.
    // Only the pair with a goes; b stays until the whole key is deleted.
    slot<void>(map, 50, intptr_t(k), intptr_t(a));
    EXPECT_FALSE(slot<kv_logical>(map, 51, intptr_t(k), intptr_t(a)));
    EXPECT_TRUE(slot<kv_logical>(map, 51, intptr_t(k), intptr_t(b)));
    OM_delete_from_tag_map(map, k);
    EXPECT_EQ(OM_map_size(map), 0);
}

// ---- string maps ----------------------------------------------------------------------------

// The reference count of the shared string of a text, without keeping a reference to it; -1 when
// the text has no shared string.
int references(const char *text)
{
    // Looking the string up adds no reference, so the count is read first, then one is added and
    // given back. A text held by one map key goes 1, 2, 1 and gives 1; a text nobody holds goes 0,
    // 1, 0, gives 0 and leaves the table again.
    OM_string_t *s = OM__create_unique_string(text);
    const int count = s->reference_count;
    s->reference_count += 1;
    OM__free_string(s);
    return count;
}

TEST_F(DerivedMaps, StringMapHoldsOneReferencePerKeyAndReleasesIt)
{
    const std::vector<void *> o = objects(2);
    void *map = OM_create_string_object_map();
    // Two separate buffers with equal text, so a map that compared addresses would miss the second
    // one.
    char first[] = "gearbox", second[] = "gearbox";
    slot<void>(map, 42, static_cast<const char *>(first), o[0]);
    EXPECT_EQ(references("gearbox"), 1);
    // The same text in another buffer is the same key.
    EXPECT_EQ(slot<void *>(map, 44, static_cast<const char *>(second)), o[0]);
    // Replacing the value of a key already present must not take a second reference on its string.
    slot<void>(map, 43, static_cast<const char *>(second), o[1]);
    EXPECT_EQ(references("gearbox"), 1);
    EXPECT_EQ(slot<void *>(map, 44, static_cast<const char *>(first)), o[1]);
    EXPECT_TRUE(slot<kv_logical>(map, 48, static_cast<const char *>("gearbox")));
    slot<void>(map, 43, static_cast<const char *>("axle"), o[0]); // replace of an absent key inserts it
    EXPECT_EQ(references("axle"), 1);

    std::set<std::pair<std::string, void *>> seen;
    slot<kv_logical>(
        map, 46,
        +[](const char *key, void *value, void *data) -> kv_logical {
            static_cast<std::set<std::pair<std::string, void *>> *>(data)->insert({key, value});
            return 0;
        },
        static_cast<void *>(&seen));
    EXPECT_EQ(seen, (std::set<std::pair<std::string, void *>>{{"gearbox", o[1]}, {"axle", o[0]}}));

    char **keys = nullptr;
    void **values = nullptr;
    ASSERT_EQ(slot<int>(map, 47, &keys, &values), 2);
    // The two arrays run in parallel, keys[i] belonging to values[i]. The texts are copied into
    // std::string here, before the arrays are freed.
    std::set<std::pair<std::string, void *>> flat = {{keys[0], values[0]}, {keys[1], values[1]}};
    EXPECT_EQ(flat, seen);
    SM_free(keys);
    SM_free(values);

    slot<void>(map, 45, static_cast<const char *>("gearbox"));
    EXPECT_EQ(references("gearbox"), 0); // no one refers to it: it left the table
    EXPECT_FALSE(slot<kv_logical>(map, 48, static_cast<const char *>("gearbox")));
    slot<void>(map, 45, static_cast<const char *>("gearbox")); // absent: nothing
    // Deleting the map drops its reference on every key.
    OM_delete_object(map);
    EXPECT_EQ(references("axle"), 0);
}

TEST_F(DerivedMaps, StringBimapLooksUpAndDeletesBackwards)
{
    const std::vector<void *> o = objects(2);
    void *map = OM_create_string_object_bimap();
    slot<void>(map, 42, static_cast<const char *>("spindle"), o[0]);
    // On this class method 49 goes from a value to its key text, and gives null for o[1], which
    // was never entered.
    EXPECT_STREQ(slot<const char *>(map, 49, o[0]), "spindle");
    EXPECT_EQ(slot<const char *>(map, 49, o[1]), nullptr);
    EXPECT_TRUE(slot<kv_logical>(map, 50, o[0]));
    // o[0] already belongs to "spindle", so the inner bimap refuses a second key. Only the first
    // seven characters, the error number and its colon, are compared.
    EXPECT_EQ(kvtest::raised_text([&] { slot<void>(map, 42, static_cast<const char *>("chuck"), o[0]); })
                  .substr(0, 7),
              "580100:");
    // The refused insert must not leave a reference on the new key's string.
    EXPECT_EQ(references("chuck"), 0);
    // Deleting by value takes the forward entry too, and with it the map's reference on "spindle".
    slot<void>(map, 51, o[0]);
    EXPECT_FALSE(slot<kv_logical>(map, 50, o[0]));
    EXPECT_EQ(slot<void *>(map, 44, static_cast<const char *>("spindle")), nullptr);
    EXPECT_EQ(references("spindle"), 0);
}

} // namespace
