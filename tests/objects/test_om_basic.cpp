// The built-in schema "OM_BASIC" and root object groups on the real world: the schema's classes
// and attributes at their fixed object ids; groups made through their public slots, each tied
// to a TAG file group so that the objects of its files answer it; counted references between
// groups (counts, refs made and dropped, the referencing sets), merging, and destroying a group
// with its callbacks and the refs in both directions. Auto sets following the tags of their
// members, and going back over their making and deleting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <torvo/callback.h>
#include <torvo/mach.h>
#include <torvo/om_autoset.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_file.h>
#include <torvo/om_map.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_rog.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/om_typed.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/core/om_class_internal.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"
#include "om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using Word = OM_descriptor_word_t;

Word slot(void *object, int n) { return static_cast<Word *>(static_cast<OM_storable_head_t *>(object)->om_method_descriptor)[n]; }

template <class R, class... A>
R call(void *object, int n, A... args)
{
    return reinterpret_cast<R (*)(void *, A...)>(slot(object, n))(object, args...);
}

std::vector<void *> members(void *set)
{
    std::vector<void *> out;
    OM_for_all_in_set(
        set,
        [](void *m, void *d) -> kv_logical {
            static_cast<std::vector<void *> *>(d)->push_back(m);
            return 0;
        },
        &out);
    return out;
}

class Basic : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
    }

    /* A group made through its initialiser (public slot 42) for a new TAG file group, which
       answers it as its user data; then one file of that group with its root object. */
    struct Group {
        void *group;
        TAG_file_t *file;
        OM_root_object_s *root;
    };
    Group make_group(const std::string &name)
    {
        TAG_group_t *tag_group = TAG_establish_group(name.c_str());
        void *group = OM_create_object(OM_root_object_group_c);
        call<void>(group, 42, static_cast<void *>(tag_group));
        TAG_set_group_user_data(tag_group, reinterpret_cast<intptr_t>(group));
        TAG_file_t *file = omtest::om_file((name + " file").c_str());
        TAG_set_group_of_file(file, tag_group);
        OM_root_object_s *root = OM_create_root_object(nullptr, file);
        return {group, file, root};
    }
    /* A storable object in the group's file. */
    static void *object_in(const Group &g) { return OM_create_set(g.root); }

    static int count(void *ref, const char *attribute) { return OM_ask_int(ref, OM_lookup_attribute(attribute)); }
};

TEST_F(Basic, SchemaClassesAndAttributesCarryTheirFixedObjectIds)
{
    OM_schema_t *schema = OM_BASIC_init_schema();
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema->version, 2);
    EXPECT_EQ(OM_lookup_schema("OM_BASIC", 2), schema);
    EXPECT_EQ(OM_BASIC_init_schema(), schema); // made once
    struct Row {
        const char *name;
        uint32_t object_id;
        const char *superclass;
        const int *global;
    };
    const Row classes[] = {
        {"OM_auto_set", 200, "OM_tagged_object", &OM_auto_set_c},
        {"OM_root_object_group_ref", 0x80000000u, "OM_object", &OM_root_object_group_ref_c},
        {"OM_root_object_group", 100, "OM_storable_object", &OM_root_object_group_c},
    };
    for (const Row &r : classes) {
        const int id = OM_lookup_class(r.name);
        ASSERT_GT(id, 0) << r.name;
        EXPECT_EQ(id, *r.global) << r.name;
        EXPECT_EQ(OM_ask_class_schema(id), static_cast<void *>(schema)) << r.name;
        EXPECT_EQ(OM_ask_object_id_of_object(OM_class_index[id]), r.object_id) << r.name;
        EXPECT_TRUE(OM_is_subclass(id, OM_lookup_class(r.superclass))) << r.name;
    }
    EXPECT_TRUE(OM_has_class_property(OM_root_object_group_ref_c, 0x1000));
    struct Attr {
        const char *cls, *name;
        uint32_t object_id;
        bool transient;
    };
    const Attr attributes[] = {
        {"OM_auto_set", "tag_set", 201, false},
        {"OM_auto_set", "replace_pending", 0x8000000Cu, true},
        {"OM_auto_set", "undo_set_data", 0x8000000Du, true},
        {"OM_root_object_group_ref", "rog", 0x80000008u, true},
        {"OM_root_object_group_ref", "reference_count", 0x80000009u, true},
        {"OM_root_object_group_ref", "check_reference_count", 0x8000000Au, true},
        {"OM_root_object_group", "named_objects", 101, false},
        {"OM_root_object_group", "waiting_objects", 102, false},
        {"OM_root_object_group", "object_names", 103, false},
        {"OM_root_object_group", "root_objects", 104, false},
        {"OM_root_object_group", "root_object_group_refs", 0x80000005u, true},
        {"OM_root_object_group", "tag_file_group", 0x80000006u, true},
        {"OM_root_object_group", "referencing_rogs", 0x80000007u, true},
    };
    for (const Attr &a : attributes) {
        const int cls = OM_lookup_class(a.cls);
        const int att = OM_lookup_attribute(a.name);
        EXPECT_EQ(OM_ask_object_id_of_attribute(cls, att), a.object_id) << a.cls << "." << a.name;
        EXPECT_EQ(bool(OM_has_attribute_property(cls, att, OM_prop_transient)), a.transient) << a.name;
    }
    EXPECT_TRUE(OM_has_attribute_property(OM_root_object_group_c, OM_lookup_attribute("waiting_objects"), 0x2000000));
}

TEST_F(Basic, GroupSlotsHoldItsRootsAndFilesAndJoinTheWorldsSet)
{
    Group g = make_group("g");
    void *world_set = OM_ask_world()->root_object_group_set;
    ASSERT_NE(world_set, nullptr);
    EXPECT_TRUE(OM_is_member_of_set(world_set, g.group));
    // The world's set is the file head of a root of its own, to which groups belong.
    EXPECT_EQ(OM_ask_file_head(world_set), world_set);
    EXPECT_EQ(OM_ask_root_object(g.group), OM_ask_root_object(world_set));

    // The root made in the group's file entered the group (slot 49), and any object of that file
    // finds the group's roots.
    void *roots = call<void *>(g.group, 51);
    ASSERT_NE(roots, nullptr);
    EXPECT_EQ(members(roots), std::vector<void *>{g.root});
    void *o = object_in(g);
    EXPECT_EQ(OM_ask_root_object_group_set(o), roots);
    EXPECT_EQ(OM_ask_root_object_group_set(g.root), roots);

    // Slot 53 lists the files of its TAG file group; slot 55 answers nothing.
    int n = 0;
    TAG_file_t **files = nullptr;
    call<void>(g.group, 53, &n, &files);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(files[0], g.file);
    EXPECT_EQ(call<void *>(g.group, 55), nullptr);

    // Deleting the root takes it out of the group (slot 50).
    OM_delete_object(o);
    OM_delete_object(g.root);
    EXPECT_EQ(OM_sizeof_set(roots), 0);
}

TEST_F(Basic, CountedReferencesBetweenGroups)
{
    Group a = make_group("a"), b = make_group("b");
    void *oa = object_in(a), *ob = object_in(b), *oa2 = object_in(a);

    // Within one group nothing is counted.
    OM_add_rog_ref(oa, oa2, 0);
    EXPECT_EQ(OM_sizeof_set(call<void *>(a.group, 52)), 0);

    OM_add_rog_ref(oa, ob, 0);
    OM_add_rog_ref(oa2, ob, 0);
    void *r = OM_lookup_in_set(call<void *>(a.group, 52), b.group);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(OM_ask_pointer(r, OM_lookup_attribute("rog")), b.group);
    EXPECT_EQ(count(r, "reference_count"), 2);
    EXPECT_EQ(members(OM_rog_ask_referencing_rogs(b.group)), std::vector<void *>{a.group});
    EXPECT_EQ(OM_sizeof_set(OM_rog_ask_referencing_rogs(a.group)), 0); // one direction only

    // A check reference counts apart.
    OM_add_rog_check_ref(oa, ob, 0);
    EXPECT_EQ(count(r, "check_reference_count"), 1);
    EXPECT_EQ(count(r, "reference_count"), 2);

    void *referenced = OM_ask_referenced_rogs(a.group);
    EXPECT_EQ(members(referenced), std::vector<void *>{b.group});
    OM_delete_object(referenced);

    OM_remove_rog_ref(oa, ob);
    EXPECT_EQ(OM_lookup_in_set(call<void *>(a.group, 52), b.group), r);
    EXPECT_EQ(count(r, "reference_count"), 1);
    OM_remove_rog_ref(oa2, ob);
    EXPECT_EQ(OM_lookup_in_set(call<void *>(a.group, 52), b.group), nullptr);
    EXPECT_EQ(OM_sizeof_set(OM_rog_ask_referencing_rogs(b.group)), 0);

    // Removing what was never counted is an internal error at every level; a check reference
    // never makes a ref (checked at level 1).
    const kvtest::Raised never = kvtest::raised([&] { OM_remove_rog_ref(ob, oa); });
    EXPECT_NE(never.code, 0);
    EXPECT_NE(never.message.find("Trying to remove an interpart reference from"), std::string::npos) << never.message;
    if (MACH__checking_level > 0) {
        const kvtest::Raised check = kvtest::raised([&] { OM_add_rog_check_ref(ob, oa, 0); });
        EXPECT_NE(check.message.find("Assertion failed: ref_count_att_id == ATT_reference_count"), std::string::npos)
            << check.message;
    }
    EXPECT_EQ(OM_sizeof_set(call<void *>(b.group, 52)), 0);
}

TEST_F(Basic, MergeAddsReferenceCountsToTheSecondGroupsRefs)
{
    Group a = make_group("a"), b = make_group("b"), c = make_group("c");
    void *oa = object_in(a), *ob = object_in(b), *oc = object_in(c);
    OM_add_rog_ref(oa, oc, 0);
    OM_add_rog_ref(oa, oc, 0);
    OM_add_rog_ref(oa, ob, 0);       // a ref to the group merged into: left out
    OM_add_rog_ref(ob, oc, 0);
    OM_add_rog_check_ref(oa, oc, 0); // check counts are not merged
    OM_merge_rogs(a.group, b.group);

    void *b_refs = call<void *>(b.group, 52);
    EXPECT_EQ(OM_sizeof_set(b_refs), 1);
    void *to_c = OM_lookup_in_set(b_refs, c.group);
    ASSERT_NE(to_c, nullptr);
    EXPECT_EQ(count(to_c, "reference_count"), 3);
    EXPECT_EQ(count(to_c, "check_reference_count"), 0);
    EXPECT_EQ(OM_lookup_in_set(b_refs, b.group), nullptr);

    // Into a group without a ref to c: the ref is made with a's count.
    Group d = make_group("d");
    OM_merge_rogs(a.group, d.group);
    void *d_to_c = OM_lookup_in_set(call<void *>(d.group, 52), c.group);
    ASSERT_NE(d_to_c, nullptr);
    EXPECT_EQ(count(d_to_c, "reference_count"), 2);
}

int record_deleted(int, void *call_data, void *user_data)
{
    static_cast<std::vector<void *> *>(user_data)->push_back(call_data);
    return 0;
}

TEST_F(Basic, DestroyingAGroupCallsItsCallbacksAndDropsRefsBothWays)
{
    std::vector<void *> deleted;
    CALLBACK_entry *entry = OM_register_delete_rog_fn(record_deleted, &deleted);
    ASSERT_NE(entry, nullptr);
    Group a = make_group("a"), b = make_group("b"), c = make_group("c");
    void *oa = object_in(a), *ob = object_in(b), *oc = object_in(c);
    OM_add_rog_ref(oa, ob, 0); // a -> b
    OM_add_rog_ref(ob, oc, 0); // b -> c
    OM_add_rog_ref(oa, oc, 0); // a -> c

    void *world_set = OM_ask_world()->root_object_group_set;
    OM_delete_object(b.group);
    EXPECT_EQ(deleted, std::vector<void *>{b.group});
    EXPECT_FALSE(OM_is_member_of_set(world_set, b.group));
    // a's ref to b is gone, a's ref to c stays; c no longer counts b as referencing it.
    EXPECT_EQ(OM_lookup_in_set(call<void *>(a.group, 52), b.group), nullptr);
    EXPECT_NE(OM_lookup_in_set(call<void *>(a.group, 52), c.group), nullptr);
    EXPECT_EQ(members(OM_rog_ask_referencing_rogs(c.group)), std::vector<void *>{a.group});
    CALLBACK_remove_function(entry);
}

TEST_F(Basic, ADestroyedGroupIsFoundNoMoreFromItsRootsAndComesBackWithUndo)
{
    Group g = make_group("g");
    void *o = object_in(g);
    TAG_group_t *tag_group = TAG_ask_group_of_file(g.file);
    void *roots = call<void *>(g.group, 51);
    // Asking from the root caches the group in it.
    ASSERT_EQ(OM_ask_root_object_group_set(g.root), roots);
    ASSERT_EQ(static_cast<OM_root_object_t *>(g.root)->root_object_group, g.group);

    const UNDO_markpoint journal = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    const int mark = OM_place_undo_mark();
    OM_delete_object(g.group);
    // Neither the root's cache nor the TAG file group points at the freed group: asking from
    // the root or from an object of its file finds no group, and a new root of the group's file
    // is made without one.
    EXPECT_EQ(static_cast<OM_root_object_t *>(g.root)->root_object_group, nullptr);
    EXPECT_EQ(TAG_ask_group_user_data(tag_group), 0);
    EXPECT_EQ(OM_ask_root_object_group_set(g.root), nullptr);
    EXPECT_EQ(OM_ask_root_object_group_set(o), nullptr);
    TAG_file_t *second = omtest::om_file("g second file");
    TAG_set_group_of_file(second, tag_group);
    OM_root_object_s *late = OM_create_root_object(nullptr, second);
    EXPECT_EQ(OM_ask_root_object_group_set(late), nullptr);

    // Going back over the destroy restores both pointers.
    ASSERT_TRUE(OM_undo(mark));
    ASSERT_EQ(UNDO_to_markpoint(journal, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(TAG_ask_group_user_data(tag_group), reinterpret_cast<intptr_t>(g.group));
    EXPECT_EQ(static_cast<OM_root_object_t *>(g.root)->root_object_group, g.group);
    EXPECT_EQ(OM_ask_root_object_group_set(g.root), roots);
    EXPECT_EQ(OM_ask_root_object_group_set(o), roots);
    EXPECT_EQ(members(roots), std::vector<void *>{g.root});
}

/* A group class of a client: its public slot 55 gives the file that references are resolved in. */
TAG_file_t *client_group_file = nullptr;
TAG_file_t *client_file(void *) { return client_group_file; }
Word client_pub[56], client_prot[14], client_priv[27], client_init[2];

TEST_F(Basic, ReplaceReferenceResolvesThroughTheGroupsFile)
{
    auto *schema = OM_create_schema("rogtest", 1);
    const int thing = OM_create_class(schema, OM_tagged_object_c, "thing");
    const int p = omtest::simple_attribute(thing, "p", OM_type_pointer);
    const int t = omtest::simple_attribute(thing, "t", OM_type_tag);
    const int client = OM_create_class(schema, OM_root_object_group_c, "client_rog");
    OM_initialise_class(thing);
    OM_initialise_class(client);
    constexpr int w = int(sizeof(Word));
    OM_init_class_descriptor(client, OM_root_object_group_c, 56 * w, client_pub, 14 * w, client_prot, 27 * w,
                             client_priv, 2 * w, client_init, 0, nullptr);
    client_pub[55] = reinterpret_cast<Word>(client_file);

    // The same object id (7) in the old and the new file.
    auto make = [&](TAG_file_t *file, uint32_t id) {
        OM_root_object_s *root = OM_create_root_object(nullptr, file);
        OM__log(root);
        root->next_object_id = int32_t(id);
        void *o = OM_create_object(thing);
        OM_init_tagged_object(o, root);
        return o;
    };
    void *old_target = make(omtest::om_file("old part"), 7);
    client_group_file = omtest::om_file("new part");
    void *new_target = make(client_group_file, 7);
    ASSERT_EQ(OM_ask_object_id_of_object(new_target), OM_ask_object_id_of_object(old_target));
    void *holder = make(omtest::om_file("holder part"), 1);
    const TAG_t old_tag = OM_ask_object_tag(old_target);
    OM_set_pointer(holder, p, old_target);
    OM_set_tag(holder, t, old_tag);

    // A plain group answers no file (its slot 55): nothing changes.
    Group plain = make_group("plain");
    OM_replace_reference(holder, p, old_tag, 0, nullptr, plain.group);
    EXPECT_EQ(OM_ask_pointer(holder, p), old_target);

    void *group = OM_create_object(client);
    call<void>(group, 42, static_cast<void *>(nullptr));
    OM_replace_reference(holder, p, old_tag, 0, nullptr, group);
    OM_replace_reference(holder, t, old_tag, 0, nullptr, group);
    EXPECT_EQ(OM_ask_pointer(holder, p), new_target);
    EXPECT_EQ(OM_ask_tag(holder, t), OM_ask_object_tag(new_target));
}

/* ---- names ---------------------------------------------------------------------------------- */

/* A client class whose objects name themselves (public slot 16 answers self_name) and record
   every wake-up they get (public slot 19: name, named object). */
struct WakeUp {
    void *waiter;
    std::string name;
    void *named;
};
std::vector<WakeUp> wake_ups;
const char *self_name = nullptr;
const char *own_name(void *) { return self_name; }
void woken(void *waiter, const char *name, void *named) { wake_ups.push_back({waiter, name, named}); }
Word named_pub[OM_PUBLIC_DESCRIPTOR_WORDS], named_prot[14], named_priv[OM_PRIVATE_DESCRIPTOR_WORDS], named_init[2];

class Names : public Basic {
protected:
    void SetUp() override
    {
        Basic::SetUp();
        wake_ups.clear();
        self_name = nullptr;
        auto *schema = OM_create_schema("nametest", 1);
        client = OM_create_class(schema, OM_tagged_object_c, "named_thing");
        OM_initialise_class(client);
        constexpr int w = int(sizeof(Word));
        OM_init_class_descriptor(client, OM_tagged_object_c, int(sizeof named_pub), named_pub, 14 * w, named_prot,
                                 int(sizeof named_priv), named_priv, 2 * w, named_init, 0, nullptr);
        named_pub[16] = reinterpret_cast<Word>(own_name);
        named_pub[19] = reinterpret_cast<Word>(woken);
        g = make_group("g");
    }
    /* An object of the client class in the group's file. */
    void *thing()
    {
        void *o = OM_create_object(client);
        OM_init_tagged_object(o, g.root);
        return o;
    }
    /* The objects of a name (group slot 43), the set handed back deleted. */
    std::vector<void *> named(const char *name)
    {
        void *set = call<void *>(g.group, 43, name);
        EXPECT_NE(set, nullptr);
        std::vector<void *> out = members(set);
        OM_delete_object(set);
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<void *> sorted(std::vector<void *> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    /* References on the shared string of a text; 0 when the string table has none. */
    static int references(const char *text)
    {
        void *s = OM_lookup_in_2hash_set(OM_ask_world()->string_table, text);
        return s ? static_cast<OM_string_t *>(s)->reference_count : 0;
    }
    const char *name_it(void *object, const char *name) { return call<const char *>(g.group, 47, object, name); }
    enum class How { remove, unload, plain };
    struct Way {
        const char *what;
        OM_root_object_s *root;
        How how;
    };
    /* Every way an object can go: deleted or unloaded in the group's file, in a file of no group
       (loose) or of no file, and deleted without methods. */
    std::vector<Way> ways_to_go(OM_root_object_s *loose) const
    {
        return {
            {"deleted, of the group's file", g.root, How::remove},
            {"deleted, of a file in no group", loose, How::remove},
            {"deleted, of no file", nullptr, How::remove},
            {"unloaded, of the group's file", g.root, How::unload},
            {"unloaded, of a file in no group", loose, How::unload},
            {"unloaded, of no file", nullptr, How::unload},
            {"deleted without methods", g.root, How::plain},
        };
    }
    static void go(void *object, How how)
    {
        if (how == How::unload)
            OM_unload_object(object);
        else if (how == How::remove)
            OM_delete_object(object);
        else
            OM__delete(object);
    }
    int client = 0;
    Group g{};
};

TEST_F(Names, NamingLookUpRenamingAndRemoval)
{
    void *a = thing(), *b = thing(), *c = thing();
    EXPECT_EQ(named("alpha"), std::vector<void *>{});

    // Each named object holds two references on its name's string: one per name map.
    EXPECT_STREQ(name_it(a, "alpha"), "alpha");
    name_it(b, "alpha");
    EXPECT_EQ(named("alpha"), sorted({a, b}));
    EXPECT_EQ(references("alpha"), 4);

    // An object's own public slot 17 names it through its root object and group; renaming
    // moves it from the old name to the new one.
    EXPECT_STREQ(call<const char *>(b, 17, "beta"), "beta");
    EXPECT_EQ(named("alpha"), std::vector<void *>{a});
    EXPECT_EQ(named("beta"), std::vector<void *>{b});
    EXPECT_EQ(references("alpha"), 2);
    EXPECT_EQ(references("beta"), 2);

    // Renaming to the same name, given as the text of the name itself, keeps it.
    void *alpha_string = OM_lookup_in_2hash_set(OM_ask_world()->string_table, "alpha");
    name_it(a, static_cast<OM_string_t *>(alpha_string)->chars());
    EXPECT_EQ(named("alpha"), std::vector<void *>{a});
    EXPECT_EQ(references("alpha"), 2);

    // Slot 48 takes the name away; the last reference takes the string out of the table.
    call<void>(g.group, 48, a);
    EXPECT_EQ(named("alpha"), std::vector<void *>{});
    EXPECT_EQ(references("alpha"), 0);

    // Deleting a named object takes its name away (its destroy tells the group).
    name_it(c, "beta");
    OM_delete_object(b);
    EXPECT_EQ(named("beta"), std::vector<void *>{c});
    EXPECT_EQ(references("beta"), 2);

    // Going back to a mark forgets a naming, its strings included.
    const int mark = OM_place_undo_mark();
    name_it(c, "gamma");
    name_it(a, "delta");
    ASSERT_TRUE(OM_undo(mark));
    EXPECT_EQ(named("gamma"), std::vector<void *>{});
    EXPECT_EQ(named("beta"), std::vector<void *>{c});
    EXPECT_EQ(references("gamma"), 0);
    EXPECT_EQ(references("delta"), 0);
    EXPECT_EQ(references("beta"), 2);
}

TEST_F(Names, NamingWakesTheObjectsWaitingForTheName)
{
    void *w1 = thing(), *w2 = thing(), *w3 = thing(), *o = thing(), *later = thing();
    call<void>(g.group, 44, "gamma", w1);
    call<void>(g.group, 44, "gamma", w1); // waiting twice under one name is waiting once
    call<void>(g.group, 44, "gamma", w2);
    call<void>(g.group, 44, "delta", w3);
    EXPECT_EQ(references("gamma"), 2); // one per waiting pair
    call<void>(g.group, 45, "gamma", w2);
    call<void>(g.group, 45, "gamma", w3); // not waiting for that name: nothing happens
    call<void>(g.group, 45, "epsilon", w3);
    EXPECT_EQ(references("gamma"), 1);
    EXPECT_EQ(references("epsilon"), 0);

    name_it(o, "gamma");
    ASSERT_EQ(wake_ups.size(), 1u);
    EXPECT_EQ(wake_ups[0].waiter, w1);
    EXPECT_EQ(wake_ups[0].name, "gamma");
    EXPECT_EQ(wake_ups[0].named, o);
    EXPECT_EQ(references("gamma"), 2); // the waiting pair's reference went with it

    // Nobody waits under the name any more; the other name's waiter still waits.
    name_it(later, "gamma");
    EXPECT_EQ(wake_ups.size(), 1u);
    name_it(later, "delta");
    ASSERT_EQ(wake_ups.size(), 2u);
    EXPECT_EQ(wake_ups[1].waiter, w3);
    EXPECT_EQ(wake_ups[1].named, later);
    EXPECT_EQ(references("delta"), 2);
}

TEST_F(Names, LoadedObjectsNameThemselvesAndAGroupsDestroyReleasesItsNames)
{
    // After loading, an object that gives itself a name (public slot 16) is named by it: its
    // post_load announces it to its root object, which passes it to the group (slot 46).
    void *quiet = thing(), *loud = thing(), *waiter = thing();
    OM__invoke_post_load_method(quiet);
    self_name = "zeta";
    OM__invoke_post_load_method(loud);
    EXPECT_EQ(named("zeta"), std::vector<void *>{loud});
    EXPECT_EQ(references("zeta"), 2);

    call<void>(g.group, 44, "eta", waiter);
    EXPECT_EQ(references("eta"), 1);
    OM_delete_object(g.group);
    EXPECT_EQ(references("zeta"), 0);
    EXPECT_EQ(references("eta"), 0);
    EXPECT_TRUE(wake_ups.empty());
}

TEST_F(Names, ADeletedWaiterStopsWaitingAndGoingBackOverItsDeletionBringsItsWaitsBack)
{
    // A waiter waits in its own group and in another one; a second waiter shares one name.
    Group h = make_group("h");
    auto thing_in_h = [&] {
        void *o = OM_create_object(client);
        OM_init_tagged_object(o, h.root);
        return o;
    };
    void *gone = thing(), *stays = thing(), *o = thing(), *p = thing_in_h();
    call<void>(g.group, 44, "theta", gone);
    call<void>(g.group, 44, "theta", stays);
    call<void>(h.group, 44, "iota", gone);
    ASSERT_EQ(references("theta"), 2);
    ASSERT_EQ(references("iota"), 1);

    const UNDO_markpoint journal = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    const int mark = OM_place_undo_mark();
    OM_delete_object(gone);
    // Its waiting pairs went with it, each with its string reference.
    EXPECT_EQ(references("theta"), 1);
    EXPECT_EQ(references("iota"), 0);
    // Naming wakes only the live waiter; nothing is called on the deleted one.
    name_it(o, "theta");
    call<const char *>(h.group, 47, p, "iota");
    ASSERT_EQ(wake_ups.size(), 1u);
    EXPECT_EQ(wake_ups[0].waiter, stays);
    EXPECT_EQ(wake_ups[0].named, o);

    // Going back over the deletion (and the namings) brings both waits back.
    ASSERT_TRUE(OM_undo(mark));
    ASSERT_EQ(UNDO_to_markpoint(journal, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(references("theta"), 2);
    EXPECT_EQ(references("iota"), 1);
    wake_ups.clear();
    name_it(o, "theta");
    call<const char *>(h.group, 47, p, "iota");
    std::vector<std::pair<void *, std::string>> got;
    for (const WakeUp &w : wake_ups)
        got.emplace_back(w.waiter, w.name);
    std::sort(got.begin(), got.end());
    std::vector<std::pair<void *, std::string>> want{{gone, "theta"}, {stays, "theta"}, {gone, "iota"}};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    // Taking a live object's name away (slot 47 with no name) leaves its waits alone.
    call<void>(g.group, 44, "kappa", stays);
    name_it(stays, "lambda");
    EXPECT_EQ(name_it(stays, nullptr), nullptr);
    EXPECT_EQ(references("lambda"), 0);
    EXPECT_EQ(references("kappa"), 1);
}

TEST_F(Names, AnUnloadedOrGrouplessWaiterLeavesEveryGroupsNamesAndWaits)
{
    // Each way an object goes (deleted, unloaded, deleted without methods), for an object of the
    // group's file, of a file in no group and of no file at all: whatever names it and waits for
    // it in either group ends with it, so that naming later calls nothing on freed memory.
    Group h = make_group("h");
    OM_root_object_s *loose_root = OM_create_root_object(nullptr, omtest::om_file("loose file"));
    for (const Way &c : ways_to_go(loose_root)) {
        SCOPED_TRACE(c.what);
        wake_ups.clear();
        void *goes = OM_create_object(client);
        OM_init_tagged_object(goes, c.root);
        void *stays = thing(), *o = thing(), *p = OM_create_object(client);
        OM_init_tagged_object(p, h.root);
        call<void>(g.group, 44, "mu", goes);
        call<void>(g.group, 44, "mu", stays);
        call<void>(h.group, 44, "nu", goes);
        if (c.root == g.root)
            name_it(goes, "xi");
        ASSERT_EQ(references("mu"), 2);
        ASSERT_EQ(references("nu"), 1);

        go(goes, c.how);
        EXPECT_EQ(references("mu"), 1);
        EXPECT_EQ(references("nu"), 0);
        EXPECT_EQ(references("xi"), 0);
        EXPECT_EQ(named("xi"), std::vector<void *>{});

        name_it(o, "mu");
        call<const char *>(h.group, 47, p, "nu");
        name_it(o, "xi");
        ASSERT_EQ(wake_ups.size(), 1u);
        EXPECT_EQ(wake_ups[0].waiter, stays);
        EXPECT_EQ(wake_ups[0].named, o);
        for (void *x : {stays, o, p})
            OM_delete_object(x);
        EXPECT_EQ(references("mu"), 0);
        EXPECT_EQ(references("nu"), 0);
        EXPECT_EQ(references("xi"), 0);
    }
}

/* Subobjects that wait and are named: a holder (a named_thing with an owned part) whose part owns a part of
   its own; parts record their wake-ups like named things (public slot 19). */
Word part_pub[OM_PUBLIC_DESCRIPTOR_WORDS], part_prot[OM_PROTECTED_DESCRIPTOR_WORDS],
    part_priv[OM_PRIVATE_DESCRIPTOR_WORDS], part_init[OM_INITIALISER_DESCRIPTOR_WORDS];

class WaitingParts : public Names {
protected:
    void SetUp() override
    {
        Names::SetUp();
        auto *schema = OM_create_schema("parttest", 1);
        part = OM_create_class(schema, OM_subobject_c, "waiting_part");
        inner = omtest::simple_attribute(part, "inner", OM_type_pointer, OM_prop_subobject);
        OM_initialise_class(part);
        OM_init_class_descriptor(part, OM_subobject_c, int(sizeof part_pub), part_pub, int(sizeof part_prot),
                                 part_prot, int(sizeof part_priv), part_priv, int(sizeof part_init), part_init, 0,
                                 nullptr);
        part_pub[19] = reinterpret_cast<Word>(woken);
        holder = OM_create_class(schema, client, "part_holder");
        outer = omtest::simple_attribute(holder, "outer", OM_type_pointer, OM_prop_subobject);
        OM_initialise_class(holder);
        h = make_group("h");
    }
    /* A holder of the root's file whose part (outer) holds a part (inner); the parts answered. */
    void *holder_with_parts(OM_root_object_s *root, void **outer_part, void **inner_part)
    {
        void *o = OM_create_object(holder);
        OM_init_tagged_object(o, root);
        *outer_part = OM_create_object(part);
        *inner_part = OM_create_object(part);
        OM_set_pointer(*outer_part, inner, *inner_part);
        OM_set_pointer(o, outer, *outer_part);
        return o;
    }
    void *thing_in_h()
    {
        void *o = OM_create_object(client);
        OM_init_tagged_object(o, h.root);
        return o;
    }
    int part = 0, inner = 0, holder = 0, outer = 0;
    Group h{};
};

TEST_F(WaitingParts, PartsFreedWithTheirOwnerLeaveWaitsAndNamesAndComeBackWithUndo)
{
    // However the owner goes (deleted through its group, deleted or unloaded outside any group,
    // unloaded from the group's file, deleted without methods), the waits and names of the parts
    // it owns end with them, so that naming later calls nothing on freed memory and no look-up
    // answers a freed part.
    OM_root_object_s *loose_root = OM_create_root_object(nullptr, omtest::om_file("loose file"));
    for (const Way &c : ways_to_go(loose_root)) {
        SCOPED_TRACE(c.what);
        wake_ups.clear();
        void *outer_part = nullptr, *inner_part = nullptr;
        void *goes = holder_with_parts(c.root, &outer_part, &inner_part);
        void *stays = thing(), *o = thing(), *p = thing_in_h();
        call<void>(g.group, 44, "mu", outer_part);
        call<void>(g.group, 44, "mu", stays);
        call<void>(h.group, 44, "nu", inner_part);
        call<void>(g.group, 44, "xi", inner_part);
        name_it(outer_part, "rho");
        call<const char *>(h.group, 47, inner_part, "sigma");
        ASSERT_EQ(references("mu"), 2);
        ASSERT_EQ(references("nu"), 1);
        ASSERT_EQ(references("xi"), 1);
        ASSERT_EQ(named("rho"), std::vector<void *>{outer_part});

        go(goes, c.how);
        // Each part's waiting pairs and names went with it, each with its string references.
        EXPECT_EQ(references("mu"), 1);
        EXPECT_EQ(references("nu"), 0);
        EXPECT_EQ(references("xi"), 0);
        EXPECT_EQ(named("rho"), std::vector<void *>{});
        EXPECT_EQ(references("rho"), 0);
        EXPECT_EQ(references("sigma"), 0);

        // New parts take the freed parts' memory: none of them waited for anything.
        void *newcomer = holder_with_parts(nullptr, &outer_part, &inner_part);
        name_it(o, "mu");
        call<const char *>(h.group, 47, p, "nu");
        name_it(o, "xi");
        ASSERT_EQ(wake_ups.size(), 1u);
        EXPECT_EQ(wake_ups[0].waiter, stays);
        for (void *x : {stays, o, p, newcomer})
            OM_delete_object(x);
        EXPECT_EQ(references("mu"), 0);
    }

    // Going back over the owner's deletion in both undo mechanisms brings the parts and their
    // waits back: naming wakes them again.
    wake_ups.clear();
    void *outer_part = nullptr, *inner_part = nullptr;
    void *goes = holder_with_parts(g.root, &outer_part, &inner_part);
    void *o = thing(), *p = thing_in_h();
    call<void>(g.group, 44, "omicron", outer_part);
    call<void>(h.group, 44, "pi", inner_part);
    name_it(outer_part, "tau");
    const UNDO_markpoint journal = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    const int mark = OM_place_undo_mark();
    OM_delete_object(goes);
    EXPECT_EQ(references("omicron"), 0);
    EXPECT_EQ(references("pi"), 0);
    EXPECT_EQ(references("tau"), 0);
    ASSERT_TRUE(OM_undo(mark));
    ASSERT_EQ(UNDO_to_markpoint(journal, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(references("omicron"), 1);
    EXPECT_EQ(references("pi"), 1);
    EXPECT_EQ(named("tau"), std::vector<void *>{outer_part});
    EXPECT_EQ(references("tau"), 2);
    EXPECT_EQ(OM_ask_pointer(goes, outer), outer_part);
    EXPECT_EQ(OM_ask_pointer(outer_part, inner), inner_part);
    name_it(o, "omicron");
    call<const char *>(h.group, 47, p, "pi");
    ASSERT_EQ(wake_ups.size(), 2u);
    EXPECT_EQ(wake_ups[0].waiter, outer_part);
    EXPECT_EQ(wake_ups[0].named, o);
    EXPECT_EQ(wake_ups[1].waiter, inner_part);
    EXPECT_EQ(wake_ups[1].named, p);
}

/* An object's name in a group's object_names (the object as key), or null when it has none. */
const char *name_in(void *group, void *object)
{
    void *names = OM_ask_pointer(group, OM_lookup_attribute("object_names"));
    auto *s = names ? static_cast<OM_string_t *>(OM_lookup_in_map(names, object)) : nullptr;
    return s ? s->chars() : nullptr;
}
/* The objects a group's slot 43 answers for a name, sorted. */
std::vector<void *> named_in(void *group, const char *name)
{
    void *set = call<void *>(group, 43, name);
    std::vector<void *> out = set ? members(set) : std::vector<void *>{};
    OM_delete_object(set);
    std::sort(out.begin(), out.end());
    return out;
}
int names_held(void *group) { return OM_map_size(OM_ask_pointer(group, OM_lookup_attribute("object_names"))); }

TEST_F(WaitingParts, AnObjectNamedInAnotherGroupLosesThatNameWhenItGoes)
{
    // An object named in its own group (or in g while it belongs to no group) and in group h
    // through h's slot 47: however it goes, both names go with it and their strings with them,
    // so that no look-up in either group answers the freed object, and an object later made in
    // its memory has no name anywhere.
    OM_root_object_s *loose_root = OM_create_root_object(nullptr, omtest::om_file("loose file"));
    for (const Way &c : ways_to_go(loose_root)) {
        SCOPED_TRACE(c.what);
        void *goes = OM_create_object(client);
        OM_init_tagged_object(goes, c.root);
        void *kept = thing_in_h();
        EXPECT_STREQ(name_it(goes, "chi"), "chi");
        EXPECT_STREQ(call<const char *>(h.group, 47, goes, "phi"), "phi");
        call<const char *>(h.group, 47, kept, "phi");
        ASSERT_EQ(named_in(h.group, "phi"), sorted({goes, kept}));
        ASSERT_EQ(references("chi"), 2);
        ASSERT_EQ(references("phi"), 4);

        go(goes, c.how);
        EXPECT_EQ(named_in(g.group, "chi"), std::vector<void *>{});
        EXPECT_EQ(named_in(h.group, "phi"), std::vector<void *>{kept});
        EXPECT_EQ(references("chi"), 0);
        EXPECT_EQ(references("phi"), 2);
        EXPECT_EQ(names_held(g.group), 0);
        EXPECT_EQ(names_held(h.group), 1);

        // A newcomer in the freed memory is nobody's "chi" or "phi".
        void *newcomer = thing();
        EXPECT_EQ(name_in(g.group, newcomer), nullptr);
        EXPECT_EQ(name_in(h.group, newcomer), nullptr);
        for (void *x : {newcomer, kept})
            OM_delete_object(x);
        EXPECT_EQ(references("phi"), 0);
    }
}

TEST_F(WaitingParts, GoingBackOverTheDeletionOfAnObjectNamedInAnotherGroupBringsItsNamesBack)
{
    // Deleted through its own group, deleted outside any group, unloaded: going back in both
    // undo mechanisms gives the object both its names again, each with its two references.
    OM_root_object_s *loose_root = OM_create_root_object(nullptr, omtest::om_file("loose file"));
    const Way cases[] = {
        {"deleted through its own group", g.root, How::remove},
        {"deleted, of a file in no group", loose_root, How::remove},
        {"unloaded from its group's file", g.root, How::unload},
    };
    for (const Way &c : cases) {
        SCOPED_TRACE(c.what);
        void *goes = OM_create_object(client);
        OM_init_tagged_object(goes, c.root);
        name_it(goes, "chi");
        call<const char *>(h.group, 47, goes, "phi");
        const UNDO_markpoint journal = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
        const int mark = OM_place_undo_mark();
        go(goes, c.how);
        EXPECT_EQ(references("chi"), 0);
        EXPECT_EQ(references("phi"), 0);
        ASSERT_TRUE(OM_undo(mark));
        ASSERT_EQ(UNDO_to_markpoint(journal, nullptr, nullptr), UNDO_STATUS_OK);
        EXPECT_EQ(named_in(g.group, "chi"), std::vector<void *>{goes});
        EXPECT_EQ(named_in(h.group, "phi"), std::vector<void *>{goes});
        EXPECT_STREQ(name_in(g.group, goes), "chi");
        EXPECT_STREQ(name_in(h.group, goes), "phi");
        EXPECT_EQ(references("chi"), 2);
        EXPECT_EQ(references("phi"), 2);

        // It goes again for good, names and all.
        OM_delete_object(goes);
        EXPECT_EQ(references("chi"), 0);
        EXPECT_EQ(references("phi"), 0);
        EXPECT_EQ(names_held(g.group), 0);
        EXPECT_EQ(names_held(h.group), 0);
    }
}

TEST_F(WaitingParts, AnObjectNamedInTwoGroupsKeepsEachNameApart)
{
    // Naming, renaming and taking away a name in one group leaves the other group's name of the
    // same object as it was; waking follows each group's own waiters.
    void *both = thing(), *waiter = thing();
    call<void>(h.group, 44, "psi", waiter);
    name_it(both, "chi");
    call<const char *>(h.group, 47, both, "phi");
    EXPECT_STREQ(name_in(g.group, both), "chi");
    EXPECT_STREQ(name_in(h.group, both), "phi");

    call<const char *>(h.group, 47, both, "psi");
    EXPECT_STREQ(name_in(g.group, both), "chi");
    EXPECT_STREQ(name_in(h.group, both), "psi");
    EXPECT_EQ(named_in(h.group, "phi"), std::vector<void *>{});
    EXPECT_EQ(named_in(h.group, "psi"), std::vector<void *>{both});
    EXPECT_EQ(named_in(g.group, "psi"), std::vector<void *>{});
    ASSERT_EQ(wake_ups.size(), 1u);
    EXPECT_EQ(wake_ups[0].waiter, waiter);
    EXPECT_EQ(wake_ups[0].named, both);
    EXPECT_EQ(references("phi"), 0);
    EXPECT_EQ(references("psi"), 2);

    // The same name in both groups is two pairs, two references each.
    name_it(both, "psi");
    EXPECT_EQ(references("chi"), 0);
    EXPECT_EQ(references("psi"), 4);
    call<void>(g.group, 48, both);
    EXPECT_EQ(name_in(g.group, both), nullptr);
    EXPECT_STREQ(name_in(h.group, both), "psi");
    EXPECT_EQ(references("psi"), 2);
    EXPECT_EQ(names_held(g.group), 0);
    EXPECT_EQ(names_held(h.group), 1);
}

class AutoSets : public Basic {
protected:
    void SetUp() override
    {
        Basic::SetUp();
        root = OM_create_root_object(nullptr, omtest::om_file("auto set file"));
    }
    /* A tagged object of the file and its tag. */
    TAG_t tagged(void **object = nullptr)
    {
        void *o = OM_create_set(root);
        if (object)
            *object = o;
        return OM_ask_object_tag(o);
    }
    static bool pending(void *s) { return OM_ask_logical(s, OM_lookup_attribute("replace_pending")) != 0; }
    OM_root_object_s *root = nullptr;
};

TEST_F(AutoSets, FollowTagDeletionAndRepointing)
{
    void *s = OM_create_auto_set(root);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(static_cast<OM_object_t *>(s)->isa, OM_auto_set_c);
    EXPECT_EQ(OM_ask_file_head(s), OM_ask_file_head(root));
    void *x = nullptr, *z = nullptr;
    const TAG_t tx = tagged(&x), ty = tagged(), outsider = tagged();
    const TAG_t tz = tagged(&z);
    EXPECT_TRUE(OM_insert_into_auto_set(s, tx));
    EXPECT_TRUE(OM_insert_into_auto_set(s, ty));
    EXPECT_FALSE(OM_insert_into_auto_set(s, ty));
    EXPECT_EQ(OM_sizeof_auto_set(s), 2);

    // A deleted member leaves the set.
    OM_delete_object(x);
    EXPECT_FALSE(OM_is_member_of_auto_set(s, tx));
    EXPECT_EQ(OM_sizeof_auto_set(s), 1);

    // A re-pointed member is replaced by the object its tag now names.
    TAG_replace_tag_pointer(ty, z);
    EXPECT_EQ(OM_sizeof_auto_set(s), 1);
    EXPECT_TRUE(OM_is_member_of_auto_set(s, tz));
    EXPECT_FALSE(pending(s));

    // Re-pointing a tag that is not a member changes nothing.
    TAG_replace_tag_pointer(outsider, z);
    int n = 0;
    TAG_t *tags = nullptr;
    OM_flatten_auto_set(s, &n, &tags);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(TAG_ask_pointer_of_tag(tags[0]), z);
    SM_free(tags);
    TAG_set_tag_pointer(outsider, nullptr);
    TAG_set_tag_pointer(ty, nullptr);
}

TEST_F(AutoSets, GoingBackOverItsCreationStopsItReacting)
{
    void *x = nullptr;
    const TAG_t tx = tagged(&x);
    const UNDO_markpoint before_create = UNDO_set_markpoint();
    void *s = OM_create_auto_set(root);
    OM_insert_into_auto_set(s, tx);
    ASSERT_EQ(UNDO_to_markpoint(before_create, nullptr, nullptr), UNDO_STATUS_OK);
    // The journal alone went back: the set is still in object memory, but deleting the member
    // no longer reaches it, so its tag set keeps the member.
    ASSERT_TRUE(OM_valid_pointer(s));
    OM_delete_object(x);
    EXPECT_EQ(OM_sizeof_auto_set(s), 1);
}

TEST_F(AutoSets, GoingBackOverItsDeletionInBothUndoSystemsBringsItBackWorking)
{
    void *x = nullptr, *y = nullptr, *z = nullptr;
    const TAG_t tx = tagged(&x), ty = tagged(&y), tz = tagged(&z);
    void *s = OM_create_auto_set(root);
    OM_insert_into_auto_set(s, tx);
    OM_insert_into_auto_set(s, ty);

    // Both marks, as a client changing objects and tags together places them.
    const UNDO_markpoint journal = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    const int mark = OM_place_undo_mark();
    OM_delete_object(s);
    ASSERT_TRUE(OM_undo(mark));
    ASSERT_EQ(UNDO_to_markpoint(journal, nullptr, nullptr), UNDO_STATUS_OK);

    ASSERT_EQ(OM_sizeof_auto_set(s), 2);
    OM_delete_object(x);
    EXPECT_FALSE(OM_is_member_of_auto_set(s, tx));
    TAG_replace_tag_pointer(ty, z);
    EXPECT_TRUE(OM_is_member_of_auto_set(s, tz));
    EXPECT_EQ(OM_sizeof_auto_set(s), 1);
    EXPECT_FALSE(pending(s));
    TAG_set_tag_pointer(ty, nullptr);
    (void)y;
}

TEST_F(AutoSets, GoingBackOverItsDeletionInOneUndoSystemLeavesNothingOnFreedMemory)
{
    // In the journal alone: the set's memory is gone for good, and its watch must not come back
    // to life on it (the sanitizer build sees any read of it). Tag events keep reaching a live
    // auto set as before.
    void *x = nullptr, *y = nullptr;
    const TAG_t tx = tagged(&x), ty = tagged(&y);
    void *live = OM_create_auto_set(root);
    OM_insert_into_auto_set(live, ty);
    void *gone = OM_create_auto_set(root);
    OM_insert_into_auto_set(gone, tx);
    OM_insert_into_auto_set(gone, ty);
    const UNDO_markpoint journal = UNDO_set_markpoint();
    OM_delete_object(gone);
    ASSERT_EQ(UNDO_to_markpoint(journal, nullptr, nullptr), UNDO_STATUS_OK);
    OM_delete_object(x);
    OM_delete_object(y);
    EXPECT_EQ(OM_sizeof_auto_set(live), 0);

    // In object memory alone: the journal kept no markpoint, so the tags deleted with the set
    // are gone for good. Object memory refuses to bring it back without them (it would come
    // back deaf to its members' tags, with a dead tag of its own) and changes nothing.
    void *v = nullptr, *w = nullptr;
    const TAG_t tv = tagged(&v), tw = tagged(&w);
    void *back = OM_create_auto_set(root);
    OM_insert_into_auto_set(back, tv);
    OM_insert_into_auto_set(live, tw);
    const int mark = OM_place_undo_mark();
    OM_delete_object(back);
    const kvtest::Raised r = kvtest::raised([&] { OM_undo(mark); });
    EXPECT_EQ(r.code, 580046);
    EXPECT_NE(r.message.find("a tagged object was deleted after it while the undo journal had no markpoint"),
              std::string::npos)
        << r.message;
    EXPECT_EQ(OM_ask_latest_undo_mark(), mark);
    EXPECT_FALSE(OM_is_at_undo_mark()); // the mark still holds the deletion
    // Kept as it is, the deletion stands; the set's watch is gone and tag events still reach
    // the live one.
    OM_remove_undo_mark(mark);
    OM_delete_object(v);
    OM_delete_object(w);
    EXPECT_EQ(OM_sizeof_auto_set(live), 0);
}

TEST_F(AutoSets, AWatchWokenByTheJournalAloneNeverReadsItsFreedSet)
{
    // Both marks placed, but only the journal goes back and object memory keeps the deletion:
    // the watch is woken while its set stays freed. Tag events of its former members must not
    // reach the freed memory (the sanitizer build sees any read of it); a live set still follows.
    void *x = nullptr, *y = nullptr;
    const TAG_t tx = tagged(&x), ty = tagged(&y);
    void *live = OM_create_auto_set(root);
    OM_insert_into_auto_set(live, ty);
    void *gone = OM_create_auto_set(root);
    OM_insert_into_auto_set(gone, tx);
    OM_insert_into_auto_set(gone, ty);
    const UNDO_markpoint journal = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    const int mark = OM_place_undo_mark();
    OM_delete_object(gone);
    ASSERT_EQ(UNDO_to_markpoint(journal, nullptr, nullptr), UNDO_STATUS_OK);
    OM_remove_undo_mark(mark);
    EXPECT_FALSE(OM_valid_pointer(gone));
    OM_delete_object(x);
    OM_delete_object(y);
    EXPECT_EQ(OM_sizeof_auto_set(live), 0);
    (void)tx;
}

TEST_F(AutoSets, GoingBackOverItsDeletionJournalFirstBringsItBackWorking)
{
    // The other order of the two undo systems: the journal first (the set's watch wakes while
    // its memory is still freed, and the journal's own tag events must not reach it), then
    // object memory.
    void *x = nullptr, *y = nullptr, *z = nullptr;
    const TAG_t tx = tagged(&x), ty = tagged(&y), tz = tagged(&z);
    void *s = OM_create_auto_set(root);
    OM_insert_into_auto_set(s, tx);
    OM_insert_into_auto_set(s, ty);
    const UNDO_markpoint journal = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    const int mark = OM_place_undo_mark();
    OM_delete_object(s);
    ASSERT_EQ(UNDO_to_markpoint(journal, nullptr, nullptr), UNDO_STATUS_OK);
    ASSERT_TRUE(OM_undo(mark));

    ASSERT_EQ(OM_sizeof_auto_set(s), 2);
    OM_delete_object(x);
    EXPECT_FALSE(OM_is_member_of_auto_set(s, tx));
    TAG_replace_tag_pointer(ty, z);
    EXPECT_TRUE(OM_is_member_of_auto_set(s, tz));
    EXPECT_FALSE(pending(s));
    TAG_set_tag_pointer(ty, nullptr);
    // Whole again: it can be deleted once more.
    EXPECT_EQ(kvtest::raised([&] { OM_delete_object(s); }).code, 0);
    (void)y;
}

TEST_F(AutoSets, ALoadedAutoSetWatchesItsMembersAndIsWritten)
{
    // As the reader leaves it: an auto set object with its tag set, its transient slots empty;
    // its post_load gives it a watch of its own.
    void *x = nullptr, *y = nullptr, *z = nullptr;
    const TAG_t tx = tagged(&x), ty = tagged(&y), tz = tagged(&z);
    void *s = OM_create_object(OM_auto_set_c);
    OM_init_tagged_object(s, root);
    void *tags = OM_create_tag_set(root);
    OM_insert_into_tag_set(tags, tx);
    OM_insert_into_tag_set(tags, ty);
    OM_set_pointer(s, OM_lookup_attribute("tag_set"), tags);
    OM__invoke_post_load_method(s);
    EXPECT_NE(OM_ask_pointer(s, OM_lookup_attribute("undo_set_data")), nullptr);
    OM_delete_object(x);
    EXPECT_FALSE(OM_is_member_of_auto_set(s, tx));
    TAG_replace_tag_pointer(ty, z);
    EXPECT_TRUE(OM_is_member_of_auto_set(s, tz));
    EXPECT_FALSE(pending(s));
    TAG_set_tag_pointer(ty, nullptr);
    (void)y;

    // Written to a file with the root it belongs to: the writer takes the class and its tag set.
    OM_set_file_head(root, s);
    const std::string file = kvtest::tmp("autoset.om");
    ASSERT_EQ(OM_write_file(s, file.c_str(), 0x1), 0);
    const std::string bytes = kvtest::read_file(file);
    EXPECT_NE(bytes.find("OM_auto_set"), std::string::npos);
}

} // namespace
