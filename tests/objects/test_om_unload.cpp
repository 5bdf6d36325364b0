// Unloading files on the booted object manager: two files built in memory that refer to each
// other (pointers, tags, two-way attributes with back-pointers, tag arrays, a subobject, a plain
// object, an object no longer reachable from its root); one is unloaded and every survivor is
// checked, together with a census of live objects by class before and after. Also: inter-file
// stubs of the unloaded file, a kept root, outstanding marks, a failed marking, and two files
// unloaded together leaving nothing behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <torvo/bpm.h>
#include <torvo/callback.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_map.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_check.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/om_tag.h>
#include <torvo/om_unload.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_stub_internal.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using Census = std::map<int, int>;

bool marked(const void *o) { return (static_cast<const OM_object_t *>(o)->om_flags & OM_visit_flag) != 0; }

/* Live objects of object memory by class id, counted by walking object memory itself. */
Census census()
{
    Census c;
    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, 0);
    while (void *o = OM__next_object_iterator(&it))
        if (!BPM_is_bpm_object(o))
            ++c[static_cast<OM_object_t *>(o)->isa];
    return c;
}

/* after - before per class, classes with no change left out. */
Census difference(const Census &before, const Census &after)
{
    Census d;
    for (const auto &[cls, n] : after)
        d[cls] += n;
    for (const auto &[cls, n] : before)
        d[cls] -= n;
    for (auto it = d.begin(); it != d.end();)
        it = it->second == 0 ? d.erase(it) : std::next(it);
    return d;
}

std::vector<OM_stub_s *> inter_file_stubs()
{
    std::vector<OM_stub_s *> v;
    for (OM_stub_s *s = OM_world->inter_file_stubs; s; s = s->next)
        v.push_back(s);
    return v;
}

int reference_count(const OM_stub_s *s)
{
    int n = 0;
    for (const OM_stub_reference_s *r = s->referencers; r; r = r->next)
        ++n;
    return n;
}

int on_delete_root_keep(int, void *call_data, void *)
{
    static_cast<OM_delete_root_object_data_t *>(call_data)->keep = 1;
    return 0;
}

/* A schema on the booted world: thing (tagged) with p pointer, t tag, p2 two-way pointer, t2
   two-way tag, ts tag array, part subobject pointer, xf pointer into other files; part (subobject) with v int and link
   pointer; plain (neither storable
   nor subobject). Two files, a and b, each with a root object. */
class Unload : public ::testing::Test {
protected:
    int thing = 0, part = 0, plain = 0;
    int p = 0, t = 0, p2 = 0, t2 = 0, ts = 0, sub = 0, v = 0, link = 0, xf = 0;
    TAG_file_t *file_a = nullptr, *file_b = nullptr;
    OM_root_object_s *ra = nullptr, *rb = nullptr;
    Census before_roots; /* the world before the two roots were made */

    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        auto *schema = OM_create_schema("unloadtest", 1);
        thing = OM_create_class(schema, OM_tagged_object_c, "thing");
        part = OM_create_class(schema, OM_subobject_c, "part");
        plain = OM_create_class(schema, OM_methodic_object_c, "plain");
        const int variable[] = {-1};
        p = OM_create_attribute(thing, "p", OM_type_pointer, 0, nullptr, 0, -1);
        t = OM_create_attribute(thing, "t", OM_type_tag, 0, nullptr, 0, -1);
        p2 = OM_create_attribute(thing, "p2", OM_type_pointer, 0, nullptr, OM_prop_two_way, -1);
        t2 = OM_create_attribute(thing, "t2", OM_type_tag, 0, nullptr, OM_prop_two_way, -1);
        ts = OM_create_attribute(thing, "ts", OM_type_tag, 1, variable, 0, -1);
        sub = OM_create_attribute(thing, "sub", OM_type_pointer, 0, nullptr, OM_prop_subobject, -1);
        xf = OM_create_attribute(thing, "xf", OM_type_pointer, 0, nullptr, OM_prop_inter_file, -1);
        v = OM_create_attribute(part, "v", OM_type_int, 0, nullptr, 0, -1);
        link = OM_create_attribute(part, "link", OM_type_pointer, 0, nullptr, 0, -1);
        OM_create_attribute(plain, "n", OM_type_int, 0, nullptr, 0, -1);
        /* Each class laid out (its first instance does that) before the census. */
        for (int cls : {thing, part, plain})
            OM_delete_object(OM_create_object(cls));
        before_roots = census();
        const int dm = OM_ask_tag_data_manager_id();
        file_a = TAG_create_file(TAG_dm_index_t(dm), "file a");
        file_b = TAG_create_file(TAG_dm_index_t(dm), "file b");
        ra = OM_create_root_object(nullptr, file_a);
        rb = OM_create_root_object(nullptr, file_b);
    }

    void *make(OM_root_object_s *root)
    {
        void *o = OM_create_object(thing);
        OM_init_tagged_object(o, root);
        return o;
    }

    int offset(int id) { return OM_ask_attribute_offset(thing, id); }
    OM_attribute_s *att(int id) { return OM_ask_attribute_p(thing, id); }

    /* A subobject part owned by the object. */
    void *give_part(void *owner, int value)
    {
        void *k = OM_create_object(part);
        OM__log_for_write(k);
        void *o = owner;
        std::memcpy(static_cast<char *>(k) + OM_ask_attribute_offset(part, ATT_subobject_owner), &o, sizeof o);
        OM_set_int(k, v, value);
        OM_set_pointer(owner, sub, k);
        return k;
    }

    /* An inter-file stub for a new tag of the file, the tag pointing at it. */
    OM_stub_s *stub_in(TAG_file_t *file, uint32_t sub_file_id)
    {
        const TAG_t tag = TAG_create_tag_for_pointer(file, sub_file_id, 1, nullptr);
        OM_stub_s *s = OM__create_inter_file_stub(tag);
        TAG_set_tag_pointer(tag, s);
        return s;
    }

    void expect_no_marks(const std::vector<void *> &objects)
    {
        EXPECT_TRUE(OM_validate_traversal()) << OM__number_of_traversal_marks;
        for (void *o : objects)
            EXPECT_FALSE(marked(o));
    }

    /* Unloads file b under undo marks placed first (om_mark, tag_mark) and answers the stubs that
       stand for the given objects of b afterwards. */
    std::vector<OM_stub_s *> unload_b_to_stubs(const std::vector<void *> &objects, int &om_mark, int &tag_mark)
    {
        std::vector<TAG_t> tags;
        for (void *o : objects)
            tags.push_back(OM_ask_object_tag(o));
        om_mark = OM_place_undo_mark();
        tag_mark = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
        OM_root_object_s *roots[] = {rb};
        OM_unload_files(1, roots);
        std::vector<OM_stub_s *> stubs;
        for (TAG_t tag : tags) {
            stubs.push_back(static_cast<OM_stub_s *>(TAG_ask_pointer_of_tag(tag)));
            EXPECT_TRUE(OM_is_stub(stubs.back()));
        }
        return stubs;
    }
};

TEST_F(Unload, TakesTheWholeFileAndLeavesReferencesFromTheOtherFileOnStubs)
{
    /* File a: a1 (head) -> a2 -> a3 -> plain; a1 owns a part; a2 names a3 by a plain tag, a3
       names a1 and b1 in a tag array; a1 names b1 by a two-way tag; a4 is of the file but
       unreachable from its root and names a2 by a two-way tag. */
    void *a1 = make(ra), *a2 = make(ra), *a3 = make(ra), *a4 = make(ra);
    OM_set_file_head(ra, a1);
    void *pl = OM_create_object(plain);
    OM_set_pointer(a1, p, a2);
    OM_set_pointer(a2, p, a3);
    OM_set_pointer(a3, p, pl);
    give_part(a1, 7);
    OM_set_tag(a2, t, OM_ask_object_tag(a3));

    /* File b: b1 (head) -> b2; b1 names a1 by a two-way tag and points at a2 by a two-way
       pointer. */
    void *b1 = make(rb), *b2 = make(rb);
    OM_set_file_head(rb, b1);
    OM_set_pointer(b1, p, b2);
    const TAG_t tag_a1 = OM_ask_object_tag(a1), tag_a2 = OM_ask_object_tag(a2), tag_b1 = OM_ask_object_tag(b1);
    const TAG_t tag_a3 = OM_ask_object_tag(a3), tag_a4 = OM_ask_object_tag(a4);
    OM_set_tag(b1, t2, tag_a1);
    OM_set_pointer(b1, p2, a2);
    OM_set_tag(a1, t2, tag_b1);
    OM_set_tag(a4, t2, tag_a2);
    const TAG_t in_array[] = {tag_a1, tag_b1};
    OM_set_array_length(a3, ts, 2, 0, nullptr);
    OM_set_tags(a3, ts, 0, 2, in_array);
    ASSERT_EQ(BPM_count_all_backreferences(tag_b1), 1);
    ASSERT_EQ(BPM_count_all_backreferences(tag_a1), 1);
    ASSERT_EQ(BPM_count_all_backreferences(tag_a2), 2);
    ASSERT_TRUE(inter_file_stubs().empty());

    const Census before = census();
    OM_root_object_s *roots[] = {ra};
    OM_unload_files(1, roots);
    const Census after = census();

    /* Gone: four things (a4 by the sweep), the part, the plain object and the root. (Freed
       addresses are not probed: the stubs' records may have taken them.) */
    const Census gone = difference(before, after);
    EXPECT_EQ(gone.count(thing) ? gone.at(thing) : 0, -4);
    EXPECT_EQ(gone.count(part) ? gone.at(part) : 0, -1);
    EXPECT_EQ(gone.count(plain) ? gone.at(plain) : 0, -1);
    EXPECT_EQ(gone.count(OM_root_object_c) ? gone.at(OM_root_object_c) : 0, -1);

    /* b survives with its references to a1 and a2 on inter-file stubs holding their tags. */
    for (void *o : {static_cast<void *>(rb), b1, b2})
        ASSERT_TRUE(OM_valid_pointer(o));
    EXPECT_EQ(OM_ask_pointer(b1, p), b2);
    EXPECT_EQ(OM_ask_file_head(rb), b1);
    EXPECT_EQ(OM_ask_tag(b1, t2), tag_a1);
    auto *s1 = static_cast<OM_stub_s *>(TAG_ask_pointer_of_tag(tag_a1));
    auto *s2 = static_cast<OM_stub_s *>(OM_ask_pointer(b1, p2));
    ASSERT_TRUE(OM_is_stub(s1));
    ASSERT_TRUE(OM_is_stub(s2));
    EXPECT_EQ(s2->tag, tag_a2);
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag_a2), static_cast<void *>(s2));
    const std::vector<OM_stub_s *> stubs = inter_file_stubs();
    EXPECT_EQ(std::set<OM_stub_s *>(stubs.begin(), stubs.end()), (std::set<OM_stub_s *>{s1, s2}));
    for (OM_stub_s *s : {s1, s2}) {
        EXPECT_TRUE(OM__is_inter_file_stub(s));
        EXPECT_EQ(s->root_object, nullptr);
        EXPECT_FALSE(marked(s));
        EXPECT_EQ(TAG_ask_file_id_of_tag(s->tag), file_a);
        EXPECT_EQ(reference_count(s), 1);
    }
    EXPECT_NE(OM__find_stub_reference(s1, b1, offset(t2)), nullptr);
    EXPECT_NE(OM__find_stub_reference(s2, b1, offset(p2)), nullptr);
    /* Tags that no other file named went with their objects. */
    EXPECT_FALSE(TAG_allocated_tag(tag_a3));
    EXPECT_FALSE(TAG_allocated_tag(tag_a4));

    /* No back-pointer from the unloaded file is left; b's own into the stubs' tags stay. */
    EXPECT_EQ(BPM_count_all_backreferences(tag_b1), 0);
    EXPECT_EQ(BPM_count_all_backreferences(tag_a1), 1);
    EXPECT_EQ(BPM_count_all_backreferences(tag_a2), 1);
    expect_no_marks({rb, b1, b2, s1, s2});

    /* Unloading b as well leaves nothing of either file: its stubs go with their last
       references. */
    OM_root_object_s *roots_b[] = {rb};
    OM_unload_files(1, roots_b);
    EXPECT_TRUE(inter_file_stubs().empty());
    EXPECT_EQ(difference(before_roots, census()), Census{});
    EXPECT_TRUE(OM_validate_traversal());
}

TEST_F(Unload, TagSlotsBetweenUnloadedObjectsAreClearedInMemoryOnly)
{
    /* Seen by a predeletion hook: what each object's tag slots hold when it is deleted. */
    struct Seen {
        int thing, t, ts;
        std::map<void *, std::vector<TAG_t>> slots;
    } seen{thing, t, ts, {}};
    void *a1 = make(ra), *a2 = make(ra);
    void *b1 = make(rb);
    OM_set_file_head(ra, a1);
    OM_set_pointer(a1, p, a2);
    const TAG_t tag_a1 = OM_ask_object_tag(a1), tag_a2 = OM_ask_object_tag(a2), tag_b1 = OM_ask_object_tag(b1);
    OM_set_tag(a1, t, tag_a2);
    OM_set_tag(a2, t, tag_b1);
    const TAG_t in_array[] = {tag_a1, tag_b1, OM_ask_tombstone_tag(), tag_a2};
    OM_set_array_length(a2, ts, 4, 0, nullptr);
    OM_set_tags(a2, ts, 0, 4, in_array);

    OM_set_predeletion_fn(
        [](void *object, void *data) {
            auto *s = static_cast<Seen *>(data);
            if (static_cast<OM_object_t *>(object)->isa != s->thing)
                return;
            std::vector<TAG_t> v{OM_ask_tag(object, s->t)};
            const int n = OM_ask_array_length(object, s->ts, 0, nullptr);
            std::vector<TAG_t> a(size_t(n > 0 ? n : 0));
            if (n > 0)
                OM_ask_tags(object, s->ts, 0, n, a.data());
            v.insert(v.end(), a.begin(), a.end());
            s->slots[object] = v;
        },
        &seen);
    OM_root_object_s *roots[] = {ra};
    OM_unload_files(1, roots);
    OM_set_predeletion_fn(nullptr, nullptr);

    /* Tags of objects of the file (and the tombstone's) are cleared; tags into file b stay. */
    EXPECT_EQ(seen.slots[a1], (std::vector<TAG_t>{0}));
    EXPECT_EQ(seen.slots[a2], (std::vector<TAG_t>{tag_b1, 0, tag_b1, 0, 0}));
    EXPECT_TRUE(OM_valid_pointer(b1));
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag_b1), b1);
    EXPECT_TRUE(inter_file_stubs().empty()) << "nothing outside referred to file a";
}

TEST_F(Unload, NoObjectIsDeletedWhileItStillPointsAtOneFreedBeforeIt)
{
    /* Pointers between objects of the file, forward and backward in the order of deletion, from
       inside subobjects: a1 (head) -> a2 -> a3 -> a1; a1's part links to a3, a3's part to a1.
       b1 points at a2 (two-way) and keeps it on a stub. Seen by a predeletion hook: every object
       deleted so far, and every pointer a thing or part still held into one of them when it was
       deleted. */
    struct Seen {
        int thing, part, p, link;
        std::set<void *> deleted;
        std::vector<std::pair<void *, void *>> dangling;
    } seen{thing, part, p, link, {}, {}};
    void *a1 = make(ra), *a2 = make(ra), *a3 = make(ra);
    void *b1 = make(rb);
    OM_set_file_head(ra, a1);
    OM_set_file_head(rb, b1);
    OM_set_pointer(a1, p, a2);
    OM_set_pointer(a3, p, a1);
    void *k1 = give_part(a1, 1), *k3 = give_part(a3, 3);
    OM_set_pointer(k1, link, a3);
    OM_set_pointer(k3, link, a1);
    OM_set_pointer(a2, p, a3);
    OM_set_pointer(b1, p2, a2);
    const TAG_t tag_a2 = OM_ask_object_tag(a2);
    const Census before = census();

    OM_set_predeletion_fn(
        [](void *object, void *data) {
            auto *s = static_cast<Seen *>(data);
            const int isa = static_cast<OM_object_t *>(object)->isa;
            if (isa == s->thing || isa == s->part) {
                void *q = OM_ask_pointer(object, isa == s->thing ? s->p : s->link);
                if (q && s->deleted.count(q))
                    s->dangling.emplace_back(object, q);
            }
            s->deleted.insert(object);
        },
        &seen);
    OM_root_object_s *roots[] = {ra};
    const auto u = raised([&] { OM_unload_files(1, roots); });
    OM_set_predeletion_fn(nullptr, nullptr);
    ASSERT_EQ(u.code, 0) << u.message;

    EXPECT_TRUE(seen.dangling.empty()) << seen.dangling.size() << " pointers into freed objects, first from &"
                                       << seen.dangling.front().first << " to &" << seen.dangling.front().second;
    for (void *o : {a1, a2, a3, k1, k3})
        EXPECT_EQ(seen.deleted.count(o), 1u) << o;
    const Census gone = difference(before, census());
    EXPECT_EQ(gone.count(thing) ? gone.at(thing) : 0, -3);
    EXPECT_EQ(gone.count(part) ? gone.at(part) : 0, -2);
    /* b1 keeps naming a2, now through a stub holding a2's tag. */
    auto *s2 = static_cast<OM_stub_s *>(OM_ask_pointer(b1, p2));
    ASSERT_TRUE(OM_is_stub(s2));
    EXPECT_EQ(s2->tag, tag_a2);
    EXPECT_NE(OM__find_stub_reference(s2, b1, offset(p2)), nullptr);
    expect_no_marks({rb, b1, s2});
}

TEST_F(Unload, UndoBringsTheFileBack)
{
    void *a1 = make(ra), *a2 = make(ra), *b1 = make(rb);
    OM_set_file_head(ra, a1);
    OM_set_file_head(rb, b1);
    OM_set_pointer(a1, p, a2);
    const TAG_t tag_a1 = OM_ask_object_tag(a1), tag_a2 = OM_ask_object_tag(a2);
    OM_set_tag(a1, t, tag_a2);
    OM_set_tag(b1, t2, tag_a1);
    const Census before = census();

    const int om_mark = OM_place_undo_mark();
    const int tag_mark = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    OM_root_object_s *roots[] = {ra};
    OM_unload_files(1, roots);
    ASSERT_EQ(inter_file_stubs().size(), 1u);
    TAG_undo(0, tag_mark);
    OM_undo(om_mark);

    EXPECT_EQ(census(), before);
    EXPECT_TRUE(inter_file_stubs().empty());
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag_a1), a1);
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag_a2), a2);
    EXPECT_EQ(OM_ask_file_head(ra), a1);
    EXPECT_EQ(OM_ask_pointer(a1, p), a2);
    EXPECT_EQ(OM_ask_tag(a1, t), tag_a2) << "the cleared tag slot comes back";
    for (void *o : {a1, a2}) {
        EXPECT_EQ(OM_ask_root_object(o), ra);
        EXPECT_FALSE(static_cast<OM_object_t *>(o)->om_flags & (OM_disconnected_flag | OM_tag_to_stub_flag));
    }
    EXPECT_EQ(ra->storable_object_list, nullptr);
    EXPECT_EQ(BPM_count_all_backreferences(tag_a1), 1);
    expect_no_marks({ra, a1, a2, b1});
}

TEST_F(Unload, ATagNamingNothingIsReportedAndUnloadingGoesOn)
{
    void *a1 = make(ra), *a2 = make(ra);
    OM_set_file_head(ra, a1);
    OM_set_pointer(a1, p, a2);
    const TAG_t nowhere = TAG_create_tag_for_pointer(file_b, 77, 1, nullptr);
    OM__log_for_write(a1);
    std::memcpy(static_cast<char *>(a1) + offset(t), &nowhere, sizeof nowhere);
    const Census before = census();

    OM_root_object_s *roots[] = {ra};
    EXPECT_EQ(kvtest::raised_text([&] { OM_unload_files(1, roots); }), "no error");
    char text[64];
    std::snprintf(text, sizeof text, "Deleting object &%p during close which has a bad tag", a1);
    EXPECT_NE(kvtest::system_log().find(text), std::string::npos);
    EXPECT_EQ(difference(before, census())[thing], -2);
    EXPECT_TRUE(OM_validate_traversal());
}

TEST_F(Unload, InterFileStubsOfTheFileSurviveWhileOthersReferToThem)
{
    /* Stubs standing for absent objects of file a: s_shared is referred to from a and b, s_own
       only from a. */
    OM_stub_s *s_shared = stub_in(file_a, 41), *s_own = stub_in(file_a, 42);
    void *a1 = make(ra), *b1 = make(rb);
    OM_set_file_head(ra, a1);
    OM__create_stub_reference(a1, offset(p), s_shared, 1, att(p), nullptr);
    OM__create_stub_reference(a1, offset(p2), s_own, 1, att(p2), nullptr);
    OM__create_stub_reference(b1, offset(p), s_shared, 1, att(p), nullptr);
    const TAG_t own_tag = s_own->tag;

    OM_root_object_s *roots[] = {ra};
    OM_unload_files(1, roots);

    ASSERT_TRUE(OM_valid_pointer(b1));
    EXPECT_EQ(inter_file_stubs(), (std::vector<OM_stub_s *>{s_shared}));
    EXPECT_EQ(s_shared->root_object, nullptr);
    EXPECT_FALSE(marked(s_shared));
    EXPECT_EQ(reference_count(s_shared), 1);
    EXPECT_NE(OM__find_stub_reference(s_shared, b1, offset(p)), nullptr);
    EXPECT_EQ(OM_ask_pointer(b1, p), static_cast<void *>(s_shared));
    EXPECT_FALSE(TAG_allocated_tag(own_tag)) << "a stub only the unloaded file referred to goes";
    EXPECT_TRUE(OM_validate_traversal());
}

TEST_F(Unload, AKeptRootStaysUnmarkedWithoutItsObjects)
{
    void *a1 = make(ra), *a2 = make(ra);
    OM_set_file_head(ra, a1);
    OM_set_pointer(a1, p, a2);
    give_part(a2, 3);
    const Census before = census();

    CALLBACK_entry *keep = CALLBACK_add_function(OM_delete_root_obj_reason, on_delete_root_keep, nullptr);
    OM_root_object_s *roots[] = {ra};
    OM_unload_files(1, roots);
    CALLBACK_remove_function(keep);

    ASSERT_TRUE(OM_valid_pointer(ra));
    EXPECT_FALSE(marked(ra));
    EXPECT_FALSE(ra->om_flags & OM_disconnected_flag);
    EXPECT_EQ(ra->root_object, ra);
    EXPECT_EQ(ra->storable_object_list, nullptr);
    EXPECT_EQ(OM_ask_file_head(ra), nullptr);
    EXPECT_TRUE(OM_validate_traversal());
    const Census expected{{thing, -2}, {part, -1}};
    EXPECT_EQ(difference(before, census()), expected);

    /* The kept root takes new objects and unloads again. */
    void *a3 = make(ra);
    OM_set_file_head(ra, a3);
    OM_unload_files(1, roots);
    EXPECT_FALSE(OM_valid_pointer(a3));
    EXPECT_FALSE(OM_valid_pointer(ra));
}

TEST_F(Unload, OutstandingMarksAreClearedFirst)
{
    void *a1 = make(ra), *b1 = make(rb);
    OM_set_file_head(ra, a1);
    for (void *o : {a1, b1}) {
        static_cast<OM_object_t *>(o)->om_flags |= OM_visit_flag;
        ++OM__number_of_traversal_marks;
    }
    const Census before = census();
    OM_root_object_s *roots[] = {ra};
    OM_unload_files(1, roots);
    EXPECT_EQ(difference(before, census())[thing], -1) << "a stale mark must not make the walk pass a1 by";
    ASSERT_TRUE(OM_valid_pointer(b1));
    expect_no_marks({b1});
}

TEST_F(Unload, AFailedMarkingLeavesTheFileAsItWas)
{
    if (MACH__checking_level == 0)
        GTEST_SKIP() << "bad pointers are only refused with checking on";
    void *a1 = make(ra), *a2 = make(ra), *a3 = make(ra);
    OM_set_file_head(ra, a1);
    OM_set_pointer(a1, p, a2);
    OM_set_pointer(a1, sub, give_part(a1, 1));
    /* a3 hides a pointer into the middle of a2 behind a2: the walk meets it after marking. */
    OM_set_pointer(a2, p, a3);
    void *bad = static_cast<char *>(a2) + 8;
    OM__log_for_write(a3);
    std::memcpy(static_cast<char *>(a3) + offset(p), &bad, sizeof bad);
    const Census before = census();

    OM_root_object_s *roots[] = {ra};
    const kvtest::Raised e = raised([&] { OM_unload_files(1, roots); });
    EXPECT_NE(e.code, 0);
    EXPECT_NE(e.message.find("Bad pointer"), std::string::npos) << e.message;

    EXPECT_EQ(census(), before);
    for (void *o : {a1, a2, a3}) {
        EXPECT_EQ(OM_ask_root_object(o), ra);
        EXPECT_FALSE(static_cast<OM_object_t *>(o)->om_flags & OM_disconnected_flag);
    }
    EXPECT_EQ(ra->root_object, ra);
    EXPECT_EQ(ra->storable_object_list, nullptr);
    expect_no_marks({ra, a1, a2, a3});

    /* Mended, the file unloads. */
    OM_set_pointer(a3, p, nullptr);
    OM_unload_files(1, roots);
    EXPECT_FALSE(OM_valid_pointer(a1));
}

TEST_F(Unload, FilesReferringToEachOtherUnloadTogetherLeavingNothing)
{
    void *a1 = make(ra), *a2 = make(ra), *b1 = make(rb), *b2 = make(rb);
    OM_set_file_head(ra, a1);
    OM_set_file_head(rb, b1);
    OM_set_pointer(a1, p, a2);
    OM_set_pointer(b1, p, b2);
    OM_set_tag(a1, t2, OM_ask_object_tag(b2));
    OM_set_tag(b1, t2, OM_ask_object_tag(a2));
    OM_set_pointer(a2, p2, b1);
    OM_set_pointer(b2, p2, a1);
    /* a2 points at b1 directly: the walk from a must stop there, b's objects are b's. */
    OM_root_object_s *roots[] = {ra, rb};
    OM_unload_files(2, roots);
    EXPECT_TRUE(inter_file_stubs().empty());
    EXPECT_EQ(difference(before_roots, census()), Census{});
    EXPECT_TRUE(OM_validate_traversal());
}

/* Slots of a that know b's objects only by pointer (no back-pointer): a1's xf, the cells of a's
   set, a1's part's link to b's plain object. Unloading b alone leaves a's pointers to b's
   tagged objects on stubs of their tags with stub references, the set finding its members
   under the stubs, and the pointer to the untagged object NULL; undo brings everything back. */
TEST_F(Unload, PlainPointersIntoTheUnloadedFileAreLeftOnStubs)
{
    void *a1 = make(ra), *a2 = make(ra), *b1 = make(rb), *b2 = make(rb);
    void *pl = OM_create_object(plain);
    OM_set_file_head(ra, a1);
    OM_set_file_head(rb, b1);
    OM_set_pointer(b1, p, b2);
    OM_set_pointer(b2, p, pl);
    OM_set_pointer(a1, xf, b2);
    void *k = give_part(a1, 3);
    OM_set_pointer(k, link, pl);
    void *set = OM_create_set(a1);
    for (void *m : {a2, b1, b2})
        OM_insert_into_set(set, m);
    const TAG_t tag_b1 = OM_ask_object_tag(b1), tag_b2 = OM_ask_object_tag(b2);
    const Census before = census();
    ASSERT_EQ(raised([] { OM_check_world(); }).code, 0) << kvtest::system_log();

    const int om_mark = OM_place_undo_mark();
    const int tag_mark = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    OM_root_object_s *roots[] = {rb};
    OM_unload_files(1, roots);

    auto *s1 = static_cast<OM_stub_s *>(TAG_ask_pointer_of_tag(tag_b1));
    auto *s2 = static_cast<OM_stub_s *>(TAG_ask_pointer_of_tag(tag_b2));
    ASSERT_TRUE(OM_is_stub(s1));
    ASSERT_TRUE(OM_is_stub(s2));
    EXPECT_EQ(OM_ask_pointer(a1, xf), static_cast<void *>(s2));
    const OM_stub_reference_s *r = OM__find_stub_reference(s2, a1, offset(xf));
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->file_ref_history, nullptr) << "a1 is of a file: the reference carries b's history";
    EXPECT_EQ(r->file_ref_history->file_id, file_b);
    EXPECT_EQ(OM_ask_pointer(k, link), nullptr) << "b's untagged object has no stub";
    /* One reference from the set's cell each, and a1's xf. */
    EXPECT_EQ(reference_count(s1), 1);
    EXPECT_EQ(reference_count(s2), 2);
    EXPECT_EQ(OM_sizeof_set(set), 3);
    for (void *m : {a2, static_cast<void *>(s1), static_cast<void *>(s2)})
        EXPECT_TRUE(OM_is_member_of_set(set, m));
    EXPECT_EQ(raised([] { OM_check_world(); }).code, 0) << kvtest::system_log();
    expect_no_marks({ra, a1, a2, s1, s2});

    TAG_undo(0, tag_mark);
    OM_undo(om_mark);
    EXPECT_EQ(census(), before);
    EXPECT_TRUE(inter_file_stubs().empty());
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag_b1), b1);
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag_b2), b2);
    EXPECT_EQ(OM_ask_pointer(a1, xf), b2);
    EXPECT_EQ(OM_ask_pointer(k, link), pl);
    EXPECT_EQ(OM_sizeof_set(set), 3);
    for (void *m : {a2, b1, b2})
        EXPECT_TRUE(OM_is_member_of_set(set, m));
    EXPECT_EQ(raised([] { OM_check_world(); }).code, 0) << kvtest::system_log();

    /* Unloading a as well takes the set's and a1's references with it: no stub is left. */
    OM_unload_files(1, roots);
    OM_root_object_s *roots_a[] = {ra};
    OM_unload_files(1, roots_a);
    EXPECT_TRUE(inter_file_stubs().empty());
    EXPECT_EQ(difference(before_roots, census()), Census{});
}

/* Every stub reference of a stub names a cell that holds the stub. */
void expect_references_hold(OM_stub_s *s)
{
    for (const OM_stub_reference_s *r = s->referencers; r; r = r->next) {
        void *held = nullptr;
        std::memcpy(&held, reinterpret_cast<const char *>(r->object) + r->offset, sizeof held);
        EXPECT_EQ(held, static_cast<void *>(s)) << "a reference of stub " << static_cast<void *>(s)
                                                << " names a cell that no longer holds it";
    }
}

TEST_F(Unload, ObjectMapKeysOfTheUnloadedFileMoveUnderTheirStubsAndBack)
{
    /* Keys of b (several, so that a key left under its old hash cannot be found by chance), one
       with a value of b as well, and a key of a whose value is of b. */
    void *a1 = make(ra), *a2 = make(ra);
    OM_set_file_head(ra, a1);
    std::vector<void *> bs;
    for (int i = 0; i < 5; ++i)
        bs.push_back(make(rb));
    OM_set_file_head(rb, bs[0]);
    for (size_t i = 1; i < bs.size(); ++i)
        OM_set_pointer(bs[i - 1], p, bs[i]);
    void *map = OM_create_object_map();
    /* key -> value: b_i -> a2 (i < 4), b4 -> b0, a1 -> b1. */
    for (int i = 0; i < 4; ++i)
        OM_insert_into_map(map, bs[size_t(i)], a2);
    OM_insert_into_map(map, bs[4], bs[0]);
    OM_insert_into_map(map, a1, bs[1]);
    ASSERT_EQ(raised([] { OM_check_world(); }).code, 0) << kvtest::system_log();

    int om_mark = 0, tag_mark = 0;
    const std::vector<OM_stub_s *> stubs = unload_b_to_stubs(bs, om_mark, tag_mark);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(OM_map_size(map), 6);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(OM_lookup_in_map(map, stubs[size_t(i)]), a2) << "key " << i;
    EXPECT_EQ(OM_lookup_in_map(map, stubs[4]), static_cast<void *>(stubs[0]));
    EXPECT_EQ(OM_lookup_in_map(map, a1), static_cast<void *>(stubs[1]));
    /* Key cells, plus the values of b4 and a1. */
    const int refs[] = {2, 2, 1, 1, 1};
    for (size_t i = 0; i < stubs.size(); ++i) {
        EXPECT_EQ(reference_count(stubs[i]), refs[i]) << "stub " << i;
        expect_references_hold(stubs[i]);
    }
    EXPECT_EQ(raised([] { OM_check_world(); }).code, 0) << kvtest::system_log();

    /* b0 comes back as a new object: its entry goes under the object's hash, and b4's value,
       the stub, becomes the object in its cell. */
    void *n0 = make(ra);
    OM__replace_stub_with_object(stubs[0], n0, 0);
    EXPECT_EQ(OM_map_size(map), 6);
    EXPECT_EQ(OM_lookup_in_map(map, n0), a2);
    EXPECT_EQ(OM_lookup_in_map(map, stubs[4]), n0);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(OM_lookup_in_map(map, stubs[size_t(i)]), a2) << "key " << i;
    for (size_t i = 1; i < stubs.size(); ++i)
        expect_references_hold(stubs[i]);

    TAG_undo(0, tag_mark);
    OM_undo(om_mark);
    EXPECT_EQ(OM_map_size(map), 6);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(OM_lookup_in_map(map, bs[size_t(i)]), a2) << "key " << i;
    EXPECT_EQ(OM_lookup_in_map(map, bs[4]), bs[0]);
    EXPECT_EQ(OM_lookup_in_map(map, a1), bs[1]);
    EXPECT_TRUE(inter_file_stubs().empty());
    EXPECT_EQ(raised([] { OM_check_world(); }).code, 0) << kvtest::system_log();
}

TEST_F(Unload, ObjectMapStubKeysAndValuesKeepTheirReferencesThroughGrowingAndShrinking)
{
    /* b_i -> b_(5-i) for six objects of b: after b is unloaded every key and every value is a
       stub, each named by one reference from its key cell and one from its value cell. */
    constexpr int kB = 6, kFill = 24;
    std::vector<void *> bs;
    for (int i = 0; i < kB; ++i)
        bs.push_back(make(rb));
    OM_set_file_head(rb, bs[0]);
    for (int i = 1; i < kB; ++i)
        OM_set_pointer(bs[size_t(i - 1)], p, bs[size_t(i)]);
    void *a1 = make(ra);
    OM_set_file_head(ra, a1);
    void *map = OM_create_object_map();
    for (int i = 0; i < kB; ++i)
        OM_insert_into_map(map, bs[size_t(i)], bs[size_t(kB - 1 - i)]);

    int om_mark = 0, tag_mark = 0;
    const std::vector<OM_stub_s *> stubs = unload_b_to_stubs(bs, om_mark, tag_mark);
    ASSERT_FALSE(HasFailure());
    auto expect_stub_entries = [&](const char *when, int size) {
        EXPECT_EQ(OM_map_size(map), size) << when;
        for (int i = 0; i < kB; ++i) {
            EXPECT_EQ(OM_lookup_in_map(map, stubs[size_t(i)]), static_cast<void *>(stubs[size_t(kB - 1 - i)]))
                << when << ", key " << i;
            EXPECT_EQ(reference_count(stubs[size_t(i)]), 2) << when << ", stub " << i;
            expect_references_hold(stubs[size_t(i)]);
        }
        EXPECT_EQ(raised([] { OM_check_world(); }).code, 0) << when << kvtest::system_log();
    };
    expect_stub_entries("after the unload", kB);

    /* Enough keys of a to grow the table twice, then all of them gone again: it shrinks. */
    std::vector<void *> fill;
    for (int i = 0; i < kFill; ++i) {
        fill.push_back(make(ra));
        OM_insert_into_map(map, fill.back(), a1);
    }
    expect_stub_entries("after growing", kB + kFill);
    for (void *f : fill)
        OM_delete_from_map(map, f);
    expect_stub_entries("after shrinking", kB);

    /* The objects come back: each stub key and stub value becomes its object in its cell. */
    std::vector<void *> ns;
    for (int i = 0; i < kB; ++i) {
        ns.push_back(make(ra));
        OM__replace_stub_with_object(stubs[size_t(i)], ns.back(), 0);
    }
    EXPECT_EQ(OM_map_size(map), kB);
    for (int i = 0; i < kB; ++i)
        EXPECT_EQ(OM_lookup_in_map(map, ns[size_t(i)]), ns[size_t(kB - 1 - i)]) << "key " << i;
    EXPECT_TRUE(inter_file_stubs().empty());
    EXPECT_EQ(raised([] { OM_check_world(); }).code, 0) << kvtest::system_log();

    TAG_undo(0, tag_mark);
    OM_undo(om_mark);
    EXPECT_EQ(OM_map_size(map), kB);
    for (int i = 0; i < kB; ++i)
        EXPECT_EQ(OM_lookup_in_map(map, bs[size_t(i)]), bs[size_t(kB - 1 - i)]) << "key " << i;
    EXPECT_TRUE(inter_file_stubs().empty());
    EXPECT_EQ(raised([] { OM_check_world(); }).code, 0) << kvtest::system_log();
}

} // namespace
