// Stubs and stub references on the booted object manager: the world's list of inter-file stubs
// and a root's list of local stubs with their order rules, references made, found, moved and
// deleted (with the automatic deletion of unreferenced stubs and of TAG files left empty), the
// stub steps of the pointer and tag stores, deletion and arrays, the state of a reference
// against a small model of save histories, replacement with the reference handlers, the
// iterator, the checker and the tag data manager's deleted function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/bpm.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/om_tag.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_stub_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;

// The code that raised() reports for an internal error. The tests expect it where an internal rule
// is broken, such as a second history for one file, and 580101 where a call is refused, such as
// one naming a reference that does not exist.
constexpr int kInternalError = 65;

// One save in the life of a root's file. A list of them runs oldest first with rising max_id, so
// an object's id tells which save first held it: with max_id 10, 20 and 30, id 25 belongs to the
// third.
struct Save {
    int time;
    // Identifies the save when histories are compared. Two saves that both have cookie 0 are told
    // apart by their times instead.
    int cookie;
    // The highest object id of this save. model_state scans for the first entry whose max_id
    // reaches the target's id, so the values must not fall along the list.
    uint32_t max_id;
    int version;
};

/* A schema on the booted world: thing (tagged) with p pointer, t tag, p2 two-way pointer, t2
   two-way tag, ps pointer array (variable), ts tag array (variable); vthing (versioned). Root
   a references objects of root b's file. */
class Stubs : public ::testing::Test {
protected:
    int thing = 0, vthing = 0;
    // Attribute ids of class thing only; att() and offset() look them up through that class. The
    // value 0 is kept free, because ref_pointer and ref_tag read it as "use the default slot".
    int p = 0, t = 0, p2 = 0, t2 = 0, ps = 0, ts = 0;
    TAG_file_t *file_a = nullptr, *file_b = nullptr;
    OM_root_object_s *a = nullptr, *b = nullptr;

    void SetUp() override
    {
        // The steps build on one another: classes need the schema, attributes the class id, and
        // roots the tag files, which in turn need the data manager of the booted object manager.
        SYS_init_basics();
        OM_init_module();
        auto *schema = OM_create_schema("stubtest", 1);
        thing = OM_create_class(schema, OM_tagged_object_c, "thing");
        vthing = OM_create_class(schema, OM_versioned_object_c, "vthing");
        // A dimension of -1 makes ps and ts variable in length. Their elements then live in an
        // array object of their own, which the slot of the thing points to.
        const int variable[] = {-1};
        p = omtest::simple_attribute(thing, "p", OM_type_pointer);
        t = omtest::simple_attribute(thing, "t", OM_type_tag);
        p2 = omtest::simple_attribute(thing, "p2", OM_type_pointer, OM_prop_two_way);
        t2 = omtest::simple_attribute(thing, "t2", OM_type_tag, OM_prop_two_way);
        ps = OM_create_attribute(thing, "ps", OM_type_pointer, 1, variable, 0, -1);
        ts = OM_create_attribute(thing, "ts", OM_type_tag, 1, variable, 0, -1);
        const int dm = OM_ask_tag_data_manager_id();
        file_a = TAG_create_file(TAG_dm_index_t(dm), "referencing file");
        file_b = TAG_create_file(TAG_dm_index_t(dm), "target file");
        a = OM_create_root_object(nullptr, file_a);
        b = OM_create_root_object(nullptr, file_b);
    }

    // The handlers are installed for the object manager as a whole and not for one root, so a test
    // that sets them must not leave them to the next.
    void TearDown() override { OM_set_ref_handlers(nullptr); }

    // Makes an object in the given root. Class 0 stands for thing; vthing gets the versioned
    // initialisation and any other class the tagged one, so a further versioned class would need
    // its own case here.
    void *make(OM_root_object_s *root, int cls = 0)
    {
        void *o = OM_create_object(cls ? cls : thing);
        if (cls == vthing)
            OM_init_versioned_object(o, root);
        else
            OM_init_tagged_object(o, root);
        return o;
    }

    /* An object of the root with the given object id (the root's next id set first). */
    void *make_with_id(OM_root_object_s *root, int cls, uint32_t id)
    {
        // next_object_id is written directly and not through an access function, so the root is
        // logged first, as unload does before it changes an object's flags.
        OM__log(root);
        root->next_object_id = int32_t(id);
        void *o = make(root, cls);
        // The evaluation tests depend on the exact id, since it places the object in a save: with
        // saves ending at 20 and 30, id 25 was made in the save that ends at 30.
        EXPECT_EQ(OM_ask_object_id_of_object(o), id);
        return o;
    }

    // Looks the attribute up in thing, as offset() does, so neither helper fits an object of
    // another class.
    OM_attribute_s *att(int id) { return OM_ask_attribute_p(thing, id); }
    int offset(int id) { return OM_ask_attribute_offset(thing, id); }
    // Reads the bytes of the slot itself, so a test sees what is stored there without going
    // through the access functions. The copy by memcpy needs no typed pointer into the object.
    void *pointer_at(const void *o, int off)
    {
        void *v;
        std::memcpy(&v, static_cast<const char *>(o) + off, sizeof v);
        return v;
    }
    TAG_t tag_at(const void *o, int off)
    {
        TAG_t v;
        std::memcpy(&v, static_cast<const char *>(o) + off, sizeof v);
        return v;
    }

    /* An inter-file stub for a new tag of the file, the tag pointing at it (as unloading does). */
    OM_stub_s *stub_in(TAG_file_t *file, uint32_t sub_file_id, uint32_t version = 1)
    {
        // The tag is made with a null pointer because the stub is created from the tag; the
        // pointer can be filled in only once the stub exists. The sub file id plays the part of an
        // object id, which is how a transfer finds the matching object in another file.
        const TAG_t tag = TAG_create_tag_for_pointer(file, sub_file_id, version, nullptr);
        OM_stub_s *s = OM__create_inter_file_stub(tag);
        TAG_set_tag_pointer(tag, s);
        return s;
    }

    /* An object of b whose tag is handed over to a new stub, as when its file is unloaded. */
    OM_stub_s *unload(void *object)
    {
        const TAG_t tag = OM_ask_object_tag(object);
        auto *h = static_cast<OM_object_t *>(object);
        // The object is logged before its flags are written directly, so this must stay ahead of
        // the next statement.
        OM__log(object);
        // The object gives up ownership of its tag and is marked as one whose tag names a stub.
        // The object itself stays alive, so a test can hand it back to
        // OM__replace_stub_with_object as if it had been loaded again.
        h->om_flags = uint16_t((h->om_flags & ~OM_tag_flag) | OM_tag_to_stub_flag);
        OM_stub_s *s = OM__create_inter_file_stub(tag);
        TAG_set_tag_pointer(tag, s);
        return s;
    }

    // Records a reference from a slot of o to the stub and fills the slot. The offset and the
    // attribute are both taken from thing, so o must be one; id 0 means slot p, and without a
    // history only the version is recorded.
    OM_stub_reference_s *ref_pointer(void *o, OM_stub_s *s, int id = 0, int version = 1, OM_file_history_s *h = nullptr)
    {
        id = id ? id : p;
        return OM__create_stub_reference(o, offset(id), s, version, att(id), h);
    }
    // Differs from ref_pointer only in its default slot, t. Whether the slot receives the stub's
    // address or its tag follows from the attribute passed, so either helper works with any id of
    // thing.
    OM_stub_reference_s *ref_tag(void *o, OM_stub_s *s, int id = 0, int version = 1, OM_file_history_s *h = nullptr)
    {
        id = id ? id : t;
        return OM__create_stub_reference(o, offset(id), s, version, att(id), h);
    }

    /* The world's inter-file stubs by their next links; every prev link and the first stub's
       prev (the last) are checked on the way. */
    static std::vector<OM_stub_s *> world_list()
    {
        std::vector<OM_stub_s *> v;
        // The next links end in null, while the prev link of the first stub leads to the last one.
        // A walk must therefore go by next; going backwards from the front would start again at
        // the end.
        OM_stub_s *first = OM_world->inter_file_stubs;
        for (OM_stub_s *s = first; s; s = s->next) {
            if (!v.empty()) {
                EXPECT_EQ(s->prev, v.back());
            }
            v.push_back(s);
        }
        // An empty list has no first stub whose prev could be checked, and v.back() would be
        // undefined on an empty vector.
        if (first) {
            EXPECT_EQ(first->prev, v.back());
        }
        return v;
    }

    /* The root's save history: entries made and listed oldest first. */
    void set_saves(OM_root_object_s *root, const std::vector<Save> &saves)
    {
        // Collects the entries in the order given. The evaluation relies on oldest first, so
        // callers must list their saves that way.
        std::vector<void *> entries;
        for (const Save &s : saves) {
            void *e = OM_create_object(OM_save_audit_trail_entry_c);
            OM_set_int(e, ATT_save_time, s.time);
            OM_set_int(e, ATT_magic_cookie, s.cookie);
            OM_set_int(e, ATT_max_object_id, int(s.max_id));
            OM_set_int(e, ATT_version, s.version);
            entries.push_back(e);
        }
        // The array is emptied before it is filled from index 0; otherwise entries of a longer
        // earlier history would stay behind the new ones.
        OM_set_array_length(root, ATT_sorted_entries, 0, 0, nullptr);
        if (!entries.empty())
            OM_set_pointers(root, ATT_sorted_entries, 0, int(entries.size()), entries.data());
    }

    /* A file history of (time, cookie) pairs. */
    static OM_file_history_s *history(TAG_file_t *file, const std::vector<std::pair<int, int>> &pairs)
    {
        // Builds a history that belongs to no root yet; OM__copy_file_history is what enters one
        // into a root's set. Save times and cookies go into two parallel arrays, where index k
        // describes version k + 1: the pair at index 2 is what version 3 is compared with.
        auto *h = static_cast<OM_file_history_s *>(OM_create_object(OM_file_history_c));
        std::vector<int> times, cookies;
        for (const auto &[time, cookie] : pairs) {
            times.push_back(time);
            cookies.push_back(cookie);
        }
        // Without pairs both arrays stay unset, and the history counts as having no saves.
        if (!pairs.empty()) {
            OM_set_ints(h, ATT_save_time, 0, int(times.size()), times.data());
            OM_set_ints(h, ATT_magic_cookie, 0, int(cookies.size()), cookies.data());
        }
        OM_set_pointer(h, ATT_file_id, file);
        return h;
    }

    // Runs the stub checker with a sink that prints into memory and returns the text, so a test
    // can compare the report as well as the status. An empty string means that nothing was
    // reported.
    static std::string check(OM_stub_s *s, OM_check_status_t *status)
    {
        char *text = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&text, &size);
        const OM_check_sink_t sink = {f, fprintf, vfprintf};
        *status = OM__check_stub(s, &sink, nullptr);
        // The stream must be closed before the text is used: open_memstream guarantees the buffer
        // and its size only after a flush or a close. The buffer then belongs to the caller, hence
        // the free below.
        std::fclose(f);
        std::string out(text, size);
        std::free(text);
        return out;
    }
};

/* ---- lists ----------------------------------------------------------------------------------- */

TEST_F(Stubs, InterFileListKeepsUnreferencedStubsInFront)
{
    OM_stub_s *s1 = stub_in(file_b, 11), *s2 = stub_in(file_b, 12), *s3 = stub_in(file_b, 13);
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{s3, s2, s1})) << "new stubs go to the front";
    for (OM_stub_s *s : {s1, s2, s3}) {
        EXPECT_TRUE(OM_is_stub(s));
        EXPECT_TRUE(OM__is_inter_file_stub(s));
        // A stub does not know the class of the object it stands for, so the answer is -1.
        EXPECT_EQ(OM_ask_stub_object_class(s), -1);
        // Stubs are kept locked. Tests that write to a stub's fields directly unlock it first and
        // lock it again afterwards.
        EXPECT_TRUE(OM_is_object_locked(s));
        // A tag that names a stub counts as deleted although it is still allocated; the two
        // questions have different answers here.
        EXPECT_TRUE(OM_is_tag_deleted(s->tag));
    }

    void *o = make(a);
    ref_pointer(o, s2);
    // From s3, s2, s1 the middle stub goes to the end, which gives s3, s1, s2. Referenced stubs
    // gather at the back, so the unreferenced ones can be found from the front.
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{s3, s1, s2})) << "a first reference moves it to the back";
    ref_tag(o, s2);
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{s3, s1, s2})) << "a second one changes nothing";
    ref_tag(make(a), s3);
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{s1, s2, s3}));
    for (OM_stub_s *s : {s1, s2, s3}) {
        OM_check_status_t status;
        EXPECT_EQ(check(s, &status), "");
        EXPECT_EQ(status, OM_check_ok);
    }

    /* Losing one of two references keeps the stub; losing the last deletes it. */
    OM_delete_stub_reference_from(s2, o, offset(p));
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{s1, s2, s3}));
    // The tag is copied now because the stub is gone after the next deletion and s2 may no longer
    // be read.
    const TAG_t gone = s2->tag;
    OM_delete_stub_reference_from(s2, o, offset(t));
    // s1 has no reference either, yet it stays. A stub is deleted when it loses its last
    // reference, not for lacking one, so a new stub survives until something refers to it.
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{s1, s3}));
    EXPECT_EQ(tag_at(o, offset(t)), 0u);
    EXPECT_FALSE(TAG_allocated_tag(gone));
    EXPECT_TRUE(TAG_ask_file_id_of_filename_tol(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "target file"))
        << "the file still has tags";
}

TEST_F(Stubs, LastStubOfAFileTakesTheFileWithIt)
{
    const TAG_dm_index_t dm = TAG_dm_index_t(OM_ask_tag_data_manager_id());
    // This file gets one tag only, that of the stub below, so losing the stub leaves the file
    // empty.
    TAG_file_t *lonely = TAG_create_file(dm, "lonely file");
    OM_stub_s *s = stub_in(lonely, 5);
    void *o = make(a);
    ref_pointer(o, s);
    // One store sets off the whole chain: the overwritten slot drops its reference, the stub loses
    // its last one and is deleted, its tag is freed, and the file without tags is removed. The
    // file is then looked up by name, since its pointer can no longer be used.
    OM_set_pointer(o, p, nullptr);
    EXPECT_TRUE(world_list().empty());
    EXPECT_EQ(TAG_ask_file_id_of_filename_tol(dm, "lonely file"), nullptr);
    EXPECT_EQ(pointer_at(o, offset(p)), nullptr);
}

TEST_F(Stubs, LocalStubsHangFromTheirRootNewestFirst)
{
    OM_stub_s *l1 = OM__create_local_file_stub(b, 101);
    OM_stub_s *l2 = OM__create_local_file_stub(b, 102);
    OM_stub_s *l3 = OM__create_local_file_stub(b, 103);
    EXPECT_EQ(b->local_file_stubs, l3);
    // Unlike the world's list, a root's list ends in null in both directions; the first stub's
    // prev does not lead to the last.
    EXPECT_EQ(l3->prev, nullptr);
    EXPECT_EQ(l3->next, l2);
    EXPECT_EQ(l2->next, l1);
    EXPECT_EQ(l1->prev, l2);
    EXPECT_EQ(l2->save_label, 102);
    // A local stub has no tag and is known by its save label within its root, so only pointer
    // slots are made to refer to one here.
    EXPECT_EQ(l2->tag, 0u);
    EXPECT_FALSE(OM__is_inter_file_stub(l2));
    EXPECT_TRUE(world_list().empty()) << "local stubs are not in the world's list";

    /* A local stub leaves its list with its references. */
    void *o = make(b);
    ref_pointer(o, l2);
    OM__delete_local_file_stub(l2);
    EXPECT_EQ(l3->next, l1);
    EXPECT_EQ(l1->prev, l3);
    EXPECT_EQ(l2->referencers, nullptr);
    // Taking away the first stub must also move the root's own pointer and clear prev in the stub
    // that becomes first; the deletion of l2 above covered the middle of the list.
    OM__delete_local_file_stub(l3);
    EXPECT_EQ(b->local_file_stubs, l1);
    EXPECT_EQ(l1->prev, nullptr);
}

/* ---- references ------------------------------------------------------------------------------ */

TEST_F(Stubs, ReferencesFillSlotsAndAreFoundAndMoved)
{
    OM_stub_s *s = stub_in(file_b, 7);
    void *o = make(a), *o2 = make(a);
    OM_file_history_s *h = history(file_b, {{100, 1}, {200, 2}, {300, 3}});
    // Version 2 lies within the three saves and so has time 200. The tag reference below is
    // recorded at version 9, which no entry of the history covers, so its time is 0.
    ref_pointer(o, s, p, 2, h);
    ref_tag(o, s, t, 9, h);
    EXPECT_EQ(pointer_at(o, offset(p)), s);
    EXPECT_EQ(tag_at(o, offset(t)), s->tag);
    // The two flags tell that an object has slots holding a stub or the tag of one, one flag for
    // each kind of slot.
    EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags & (OM_stub_pointer_flag | OM_stub_tag_flag),
              OM_stub_pointer_flag | OM_stub_tag_flag);
    EXPECT_EQ(s->referencers->offset, offset(t)) << "new references go to the front";
    // A reference is identified by its stub, its object and the offset of the slot together, so
    // one object can refer to the same stub from several slots.
    EXPECT_EQ(OM__find_stub_reference(s, o, offset(p))->version, 2);
    EXPECT_EQ(OM__find_stub_reference(s, o, offset(p2)), nullptr);

    /* Version and the history's save time of that version (0 past the history). */
    const struct {
        int off;
        int version, time;
    } rows[] = {{offset(p), 2, 200}, {offset(t), 9, 0}};
    for (const auto &r : rows) {
        EXPECT_EQ(OM_ask_stub_reference_version(s, o, r.off), r.version);
        // Both start at -1, so an output the call left untouched would differ from every expected
        // value, including the time 0.
        int version = -1, time = -1;
        OM_ask_stub_ref_vers_and_time(s, o, r.off, &version, &time);
        EXPECT_EQ(version, r.version);
        EXPECT_EQ(time, r.time);
    }

    const struct {
        const char *what;
        void *stub;
        const void *object;
        std::string message;
    } errors[] = {
        {"not a stub", o, o, "is not a stub"},
        {"no reference", s, o2, "There is no stub reference from"},
    };
    for (const auto &e : errors) {
        const kvtest::Raised r = raised([&] { OM_ask_stub_reference_version(e.stub, e.object, offset(p)); });
        EXPECT_EQ(r.code, 580101) << e.what;
        EXPECT_NE(r.message.find(e.message), std::string::npos) << e.what << ": " << r.message;
    }

    /* A fix-up moves the reference and marks its new object; a missing one is 580101. */
    OM_fixup_stub_reference(s, o, offset(p), o2, offset(ps));
    // The record has left its old key completely: the next two calls, which name it by o and
    // offset(p), must fail with 580101.
    EXPECT_EQ(OM__find_stub_reference(s, o, offset(p)), nullptr);
    EXPECT_NE(OM__find_stub_reference(s, o2, offset(ps)), nullptr);
    EXPECT_TRUE(static_cast<OM_object_t *>(o2)->om_flags & OM_stub_pointer_flag);
    EXPECT_EQ(raised([&] { OM_fixup_stub_reference(s, o, offset(p), o2, offset(p)); }).code, 580101);
    EXPECT_EQ(raised([&] { OM_delete_stub_reference_from(s, o, offset(p)); }).code, 580101);
}

TEST_F(Stubs, NoReferenceToAStubBeingReplacedAtCheckingLevelOne)
{
    OM_stub_s *s = stub_in(file_b, 7);
    OM_unlock_object(s);
    // This flag marks a stub whose replacement is under way. It is set by hand here, between
    // unlock and lock, to put the stub in that state without a replacement running.
    s->om_flags |= OM_pow2_flag;
    OM_lock_object(s);
    void *o = make(a);
    const kvtest::Raised r = raised([&] { ref_pointer(o, s); });
    // The refusal is a consistency check made only from checking level 1 on; at level 0 the
    // reference is created without an error.
    if (MACH__checking_level >= 1) {
        EXPECT_EQ(r.code, kInternalError);
        EXPECT_NE(r.message.find("while it is being replaced"), std::string::npos) << r.message;
    } else {
        EXPECT_EQ(r.code, 0);
    }
}

/* ---- the stub steps of stores, deletion and arrays ------------------------------------------- */

TEST_F(Stubs, StoresDeletionAndArraysReleaseStubReferences)
{
    // Without a stub that stays referenced, deleting s1 would empty file b and remove it, and the
    // later stub_in calls on file_b would use a file that is gone.
    OM_stub_s *keep = stub_in(file_b, 1); /* keeps file b alive */
    ref_tag(make(a), keep);

    /* Overwriting a pointer slot and a tag slot. */
    OM_stub_s *s1 = stub_in(file_b, 2);
    void *o = make(a), *x = make(a);
    ref_pointer(o, s1);
    ref_tag(o, s1);
    OM_set_pointer(o, p, x);
    EXPECT_EQ(OM__find_stub_reference(s1, o, offset(p)), nullptr);
    // The store released the reference of its own slot only. The stub lives on through slot t
    // until that one is overwritten as well.
    EXPECT_EQ(s1->referencers->offset, offset(t));
    OM_set_tag(o, t, OM_ask_object_tag(x));
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{keep})) << "s1 lost its last reference";

    /* Deleting the referencing object. */
    OM_stub_s *s2 = stub_in(file_b, 3);
    void *d = make(a);
    ref_tag(d, s2);
    ref_pointer(d, s2);
    // Deleting the object must release both of its references; a record left behind would name an
    // object that no longer exists.
    OM_delete_object(d);
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{keep}));

    /* Array elements: a reorder moves the references, a replace drops them. */
    OM_stub_s *s3 = stub_in(file_b, 4);
    void *arr = make(a);
    void *values[] = {x, nullptr, x};
    OM_set_pointers(arr, ps, 0, 3, values);
    void *vla = pointer_at(arr, offset(ps));
    // The byte offset of element 1 in the array object: its elements start right after the fixed
    // part, whose length is the class size, and a pointer takes 8 bytes. With a class size of 32,
    // for example, element 1 would lie at 40.
    const int element = int(OM_ask_class_of_class_id(static_cast<OM_object_t *>(vla)->isa)->size) + 8;
    // The object of this reference is the array object and not arr, since that is where the slot
    // lies.
    OM__create_stub_reference(vla, element, s3, 1, att(ps), nullptr);
    OM_reorder_elems(arr, ps, 1, 1, 0, 0, nullptr);
    // The slot is read again so that the check uses the array object arr has after the reorder,
    // whether or not it is the same one.
    vla = pointer_at(arr, offset(ps));
    const int first = element - 8;
    const int zero[] = {0};
    EXPECT_EQ(OM_ask_pointer_elem(arr, ps, 1, zero), static_cast<void *>(s3));
    EXPECT_NE(OM__find_stub_reference(s3, vla, first), nullptr) << "the reference followed its element";
    // Removes element 0, which holds the stub after the reorder, and puts nothing in its place.
    // That was the last reference to s3, so the stub goes too.
    OM_replace_pointer_elems(arr, ps, 0, 1, 0, nullptr, 0, nullptr);
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{keep}));
}

TEST_F(Stubs, UnloadedTagStoreRecordsOneReference)
{
    OM_stub_s *s = stub_in(file_b, 8);
    OM_stub_s *other = stub_in(file_b, 9);
    // Gives the second stub a reference of its own, so it survives when the slot of o lets go of
    // it below.
    ref_tag(make(a), other);
    void *o = make(a);
    EXPECT_EQ(OM_set_unloaded_tag(o, t2, s->tag, 4), s->tag);
    ASSERT_NE(s->referencers, nullptr);
    // Storing the tag of a stub records the reference by itself; there must be exactly one, with
    // no second record for the same slot.
    EXPECT_EQ(s->referencers->next, nullptr);
    EXPECT_EQ(OM_ask_stub_reference_version(s, o, offset(t2)), 4);
    EXPECT_EQ(OM_ask_tag(o, t2), s->tag);

    /* Another stub's tag moves the slot's reference; 0 drops it (and the unreferenced stub). */
    OM_set_unloaded_tag(o, t2, other->tag, 5);
    // The slot now refers to the other stub at version 5. The first one lost its only reference by
    // this and was deleted, so it is absent from the list checked below.
    EXPECT_EQ(OM__find_stub_reference(other, o, offset(t2))->version, 5);
    OM_set_unloaded_tag(o, t2, 0, 0);
    EXPECT_EQ(OM__find_stub_reference(other, o, offset(t2)), nullptr);
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{other}));

    /* A loaded object is an internal error; a tag that names nothing is refused. */
    void *real = make(b);
    EXPECT_EQ(raised([&] { OM_set_unloaded_tag(o, t, OM_ask_object_tag(real), 1); }).code, kInternalError);
    // This tag is allocated but points to nothing, neither an object nor a stub, which is a
    // different failure from the tag of a loaded object above.
    const TAG_t empty = TAG_create_tag_for_pointer(file_b, 77, 1, nullptr);
    EXPECT_EQ(raised([&] { OM_set_unloaded_tag(o, t, empty, 1); }).code, 580101);
    EXPECT_EQ(OM_ask_tag(o, t), 0u) << "a refused store leaves the slot";
}

/* ---- evaluation ------------------------------------------------------------------------------ */

/* The state of a reference, written from its definition with plain scans: the target's saves E
   (oldest first), its object id s, same = (its version = v), the history H (null: none). */
int model_state(const std::vector<Save> &e, uint32_t s, bool same, int v, const std::vector<std::pair<int, int>> *h,
                bool one_group)
{
    // The results mean: 0, not the object that was referenced; 1, the same object but in another
    // version or one that cannot be confirmed; 2, as recorded. A reference recorded at version 0
    // counts as recorded whatever the saves say.
    if (v == 0)
        return 2;
    // With no history to compare, as with a target that has no saves (below), only the version can
    // decide, so the answer is never 0.
    if (!h || h->empty())
        return same ? 2 : 1;
    if (e.empty())
        return same ? 2 : 1;
    // The object is younger than the last save. This test also guarantees that the scan below
    // stops within the list.
    if (s > e.back().max_id)
        return 0;
    // Finds the save that created the object. For id 25 and max ids 10, 20, 30 the scan passes 10
    // and 20 and stops at index 2.
    size_t i = 0;
    while (e[i].max_id < s)
        ++i;
    bool missing = false;
    // Compares the creating save and up to four before it. The test back <= i keeps i - back from
    // wrapping around below zero, as both are unsigned.
    for (size_t back = 0; back < 5 && back <= i; ++back) {
        const size_t k = i - back;
        // A history too short to hold the save proves nothing against the object, so the scan goes
        // on: an older save that differs still gives 0, and otherwise the result is 1.
        if (k >= h->size()) {
            missing = true;
            continue;
        }
        const auto [time, cookie] = (*h)[k];
        // Cookies decide, and times count only when both cookies are 0. Against a save of time
        // 3000 with cookie 0, the pair (3001, 0) differs; with equal cookies other than 0,
        // differing times would not matter.
        if (cookie != e[k].cookie || (cookie == 0 && time != e[k].time))
            return 0;
    }
    if (!same || missing)
        return 1;
    // Files of one group are taken as recorded from here on, but only after the checks above, so
    // another version or a missing save still gives 1. The comparison loop passes false; the group
    // case is checked by hand at its end.
    if (one_group)
        return 2;
    // A version older than the save that created the object has no later save to be compared with.
    if (v < e[i].version)
        return 2;
    if (v > e.back().version)
        return 1;
    for (size_t j = i; j < e.size(); ++j) {
        // Looks for the save that made version v and compares its cookie. For the history forked
        // after version 3, v = 4 finds index 3, where 66 stands against 14, so the result is 1; a
        // history of three entries gives 1 for v = 5 because index 4 lies beyond it.
        if (e[j].version == v)
            return j >= h->size() ? 1 : ((*h)[j].second == e[j].cookie ? 2 : 1);
    }
    return 2;
}

TEST_F(Stubs, EvaluationAgreesWithTheModel)
{
    /* Five saves of b; the target was made in save 2 (ids 21..30) and is now at version 5. */
    const std::vector<Save> saves = {
        {1000, 11, 10, 1}, {2000, 12, 20, 2}, {3000, 0, 30, 3}, {4000, 14, 40, 4}, {5000, 15, 50, 5}};
    set_saves(b, saves);
    void *target = make_with_id(b, vthing, 25);
    // The root's version must be set before the target's major version is, because the target
    // takes its version from the root; the assertion below makes sure that it became 5.
    OM_set_root_object_version(b, 5);
    OM_set_major_version(target);
    ASSERT_EQ(OM_ask_major_version(target), 5);
    void *holder = make(a);

    using H = std::vector<std::pair<int, int>>;
    const H full = {{1000, 11}, {2000, 12}, {3000, 0}, {4000, 14}, {5000, 15}};
    const struct {
        const char *what;
        H pairs;
    } histories[] = {
        {"the same saves", full},
        {"up to version 3", {{1000, 11}, {2000, 12}, {3000, 0}}},
        {"too short for the creating save", {{1000, 11}, {2000, 12}}},
        {"creating save's cookie differs", {{1000, 11}, {2000, 12}, {3000, 99}, {4000, 14}}},
        {"zero cookie, other time", {{1000, 11}, {2000, 12}, {3001, 0}, {4000, 14}}},
        {"an earlier save differs", {{1000, 77}, {2000, 12}, {3000, 0}, {4000, 14}, {5000, 15}}},
        {"a later save forked", {{1000, 11}, {2000, 12}, {3000, 0}, {4000, 66}, {5000, 67}}},
    };
    void *plain = make_with_id(b, thing, 26); /* tagged, not versioned: always the same */
    for (const auto &hist : histories) {
        OM_file_history_s *h = history(file_b, hist.pairs);
        // Runs from the special version 0 through the five saved ones to 6, which is past the last
        // save.
        for (int v = 0; v <= 6; ++v) {
            // The target is at version 5, so only v == 5 counts as the same version. For a tagged
            // target, which has no version of its own, the model is given true throughout.
            EXPECT_EQ(OM__evaluate_ref_state(holder, h, v, target),
                      model_state(saves, 25, v == 5, v, &hist.pairs, false))
                << hist.what << ", version " << v;
            EXPECT_EQ(OM__evaluate_ref_state(holder, h, v, plain), model_state(saves, 26, true, v, &hist.pairs, false))
                << hist.what << ", version " << v << ", tagged target";
        }
    }

    /* Anchors for the model, derived by hand. */
    OM_file_history_s *at3 = history(file_b, {{1000, 11}, {2000, 12}, {3000, 0}, {4000, 14}, {5000, 15}});
    EXPECT_EQ(OM__evaluate_ref_state(holder, at3, 3, target), 1) << "recorded at 3, target at 5";
    EXPECT_EQ(OM__evaluate_ref_state(holder, at3, 5, target), 2);
    // The target was made in the third save and the history ends after two. Both entries it has
    // agree, so the answer is 1 and not 0.
    EXPECT_EQ(OM__evaluate_ref_state(holder, history(file_b, {{1000, 11}, {2000, 12}}), 5, target), 1)
        << "a history without the creating save";
    // Here the creating save is present but its cookie is 1 where the file has 0, so this is
    // another object.
    EXPECT_EQ(OM__evaluate_ref_state(holder, history(file_b, {{1000, 11}, {2000, 12}, {3000, 1}}), 5, target), 0);
    EXPECT_EQ(OM__evaluate_ref_state(holder, nullptr, 5, target), 2);
    EXPECT_EQ(OM__evaluate_ref_state(holder, nullptr, 4, target), 1);
    // No target at all counts as not the object referenced, while a target that is itself a stub,
    // below, counts as recorded.
    EXPECT_EQ(OM__evaluate_ref_state(holder, at3, 3, nullptr), 0);
    OM_stub_s *s = stub_in(file_b, 3);
    EXPECT_EQ(OM__evaluate_ref_state(holder, at3, 3, s), 2);

    /* An object id beyond the last save: not the object referenced. */
    void *young = make_with_id(b, vthing, 51);
    EXPECT_EQ(OM__evaluate_ref_state(holder, at3, 5, young), 0);

    /* One TAG file group for both files: a tagged target whose recorded save differs from the
       file's (state 1 otherwise) is taken as recorded; a versioned one in another version stays 1. */
    OM_file_history_s *forked = history(file_b, {{1000, 11}, {2000, 12}, {3000, 0}, {4000, 66}, {5000, 67}});
    EXPECT_EQ(OM__evaluate_ref_state(holder, forked, 4, plain), 1);
    EXPECT_EQ(OM__evaluate_ref_state(holder, forked, 6, plain), 1) << "a version past the last save";
    TAG_group_t *group = TAG_establish_group("one group");
    TAG_set_group_of_file(file_a, group);
    TAG_set_group_of_file(file_b, group);
    // Version 4 compares cookie 66 with 14 and version 6 lies past the last save. Each gave 1
    // before the files were grouped, and the group overrides both.
    EXPECT_EQ(OM__evaluate_ref_state(holder, forked, 4, plain), 2);
    EXPECT_EQ(OM__evaluate_ref_state(holder, forked, 6, plain), 2);
    EXPECT_EQ(OM__evaluate_ref_state(holder, at3, 3, target), 1);
}

TEST_F(Stubs, HistoryTimesAndForkVersions)
{
    set_saves(b, {{1000, 11, 10, 1}, {2000, 12, 20, 2}, {3000, 0, 30, 3}, {4000, 14, 40, 4}});
    OM_set_root_object_version(b, 4);
    void *target = make(b, vthing);
    OM_file_history_s *h = history(file_b, {{1000, 11}, {2000, 12}, {3000, 0}});
    const struct {
        // Versions count from 1, so version 3 reads the third entry. Version 0, a negative one and
        // one past the end all have time 0.
        int version, time;
    } times[] = {{0, 0}, {1, 1000}, {3, 3000}, {4, 0}, {-1, 0}};
    for (const auto &r : times)
        EXPECT_EQ(OM_ask_refd_time_from_history(h, r.version), r.time) << r.version;
    EXPECT_EQ(OM_ask_refd_time_from_history(nullptr, 1), 0);

    const struct {
        std::vector<std::pair<int, int>> pairs;
        // The number of leading saves in which history and file agree before the first difference:
        // 11, 99 against 11, 12 gives 1. The result 0 has two meanings, no fork at all and a
        // difference in the very first save.
        int fork;
    } forks[] = {
        {{{1000, 11}, {2000, 12}, {3000, 0}, {4000, 14}}, 0},
        {{{1000, 11}, {2000, 99}, {3000, 0}, {4000, 14}}, 1},
        {{{1000, 11}, {2000, 12}, {3001, 0}, {4000, 14}}, 2},
        {{{1000, 42}}, 0},
    };
    for (const auto &f : forks)
        EXPECT_EQ(OM_ask_fork_vers_from_history(target, history(file_b, f.pairs)), f.fork);
}

/* ---- replacement ----------------------------------------------------------------------------- */

TEST_F(Stubs, ReplacementWithoutEvaluationSetsEverySlot)
{
    /* Two-way slots keep their back-pointers to the tag while it names the stub. */
    void *target = make(b);
    const TAG_t tag = OM_ask_object_tag(target);
    void *o1 = make(a), *o2 = make(a);
    // The two-way slots are set while the target is loaded, so that their back-pointers exist
    // before its tag passes to the stub.
    OM_set_pointer(o2, p2, target);
    OM_set_tag(o2, t2, tag);
    OM_stub_s *s = unload(target);
    ref_pointer(o1, s);
    ref_tag(o2, s, t2);
    ref_pointer(o2, s, p2);
    // The last argument 0 turns the evaluation off: each slot gets the object, whatever version or
    // history its reference carries.
    OM__replace_stub_with_object(s, target, 0);
    EXPECT_EQ(OM_ask_pointer(o1, p), target);
    EXPECT_EQ(OM_ask_pointer(o2, p2), target);
    EXPECT_EQ(OM_ask_tag(o2, t2), tag);
    // Two is one for each two-way slot of o2. A replacement that released and stored the slots in
    // the ordinary way on one side only would lose a back-pointer or count it twice.
    EXPECT_EQ(BPM_count_references_p(o2, tag), 2) << "the back-pointers of the two-way slots stay";
    EXPECT_EQ(OM_ask_object_tag(target), tag) << "the object keeps its tag";
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag), target);
    EXPECT_FALSE(OM_is_tag_deleted(tag));
    EXPECT_TRUE(world_list().empty());
}

// The handlers are plain function pointers without a context argument, so a test passes the wanted
// action in, and gets the reported states out, through these globals.
int g_action = 0;
std::vector<int> g_resolved;
int deleted_handler(void *, int, kv_logical, TAG_t) { return g_action; }
void resolved_handler(void *, int, kv_logical, int state, int, OM_file_history_s *) { g_resolved.push_back(state); }

TEST_F(Stubs, ReplacementAsksTheHandlersWhereTheTargetDiffers)
{
    set_saves(b, {{1000, 11, 10, 1}, {2000, 12, 20, 2}});
    OM_set_root_object_version(b, 2);
    OM_file_history_s *good = history(file_b, {{1000, 11}, {2000, 12}});
    // The second cookie is 13 where the file has 12. The targets below have id 15 and so belong to
    // that save, which makes their references state 0.
    OM_file_history_s *bad = history(file_b, {{1000, 11}, {2000, 13}});

    /* action -1: no handler. */
    const struct {
        int action;
        bool tombstone, object;
    } rows[] = {{-1, false, false}, {OM_ref_action_null, false, false}, {OM_ref_action_tombstone, true, false},
                {OM_ref_action_leave, false, true}};
    for (const auto &r : rows) {
        g_action = r.action;
        // The states add up across calls, so they are cleared in each round.
        g_resolved.clear();
        const OM_ref_handlers_t handlers = {deleted_handler, resolved_handler};
        OM_set_ref_handlers(r.action < 0 ? nullptr : &handlers);
        void *target = make_with_id(b, vthing, 15);
        // Brings the target to the root's version 2, the version its references are recorded at,
        // so that the histories alone make the difference between them.
        OM_set_major_version(target);
        const TAG_t tag = OM_ask_object_tag(target);
        OM_stub_s *s = unload(target);
        void *differs = make(a), *matches = make(a);
        ref_pointer(differs, s, p, 2, bad);
        ref_tag(differs, s, t, 2, bad);
        // This reference agrees with the file, so it must get the object in every round, whatever
        // the handler answers for the other two.
        ref_pointer(matches, s, p, 2, good);
        OM__replace_stub_with_object(s, target, 1);
        void *want = r.tombstone ? static_cast<void *>(OM_ask_tombstone()) : r.object ? target : nullptr;
        const TAG_t want_tag = r.tombstone ? OM_ask_tombstone_tag() : r.object ? tag : 0;
        EXPECT_EQ(OM_ask_pointer(differs, p), want) << r.action;
        EXPECT_EQ(OM_ask_tag(differs, t), want_tag) << r.action;
        EXPECT_EQ(OM_ask_pointer(matches, p), target) << r.action;
        // The resolved handler hears of the one matching reference, with state 2. The two
        // differing slots are not reported to it, not even when the action leaves the object in
        // them.
        EXPECT_EQ(g_resolved, r.action < 0 ? std::vector<int>{} : std::vector<int>{2}) << r.action;
    }
}

TEST_F(Stubs, ReplacementByNothingDeletesTheStubAndItsFile)
{
    const TAG_dm_index_t dm = TAG_dm_index_t(OM_ask_tag_data_manager_id());
    TAG_file_t *gone = TAG_create_file(dm, "gone file");
    OM_stub_s *s = stub_in(gone, 4);
    void *o = make(a);
    ref_pointer(o, s);
    ref_tag(o, s);
    // A null object means that the target no longer exists. Both slots are cleared, and the stub,
    // its tag and the file left without tags go with them.
    OM__replace_stub_with_object(s, nullptr, 0);
    EXPECT_EQ(OM_ask_pointer(o, p), nullptr);
    EXPECT_EQ(OM_ask_tag(o, t), 0u);
    EXPECT_TRUE(world_list().empty());
    EXPECT_EQ(TAG_ask_file_id_of_filename_tol(dm, "gone file"), nullptr);
}

// The stub that the handler in the next test refers to. That handler is a lambda without captures,
// as it must convert to a function pointer, so it can only reach globals and statics.
OM_stub_s *g_stub = nullptr;

TEST_F(Stubs, HandlersThatKeepAddingReferencesAreStopped)
{
    set_saves(b, {{1000, 11, 10, 1}});
    OM_file_history_s *bad = history(file_b, {{1000, 12}});
    void *target = make_with_id(b, thing, 5);
    OM_stub_s *s = unload(target);
    static OM_attribute_s *pointer_att;
    // Assigned apart from the declaration, because the initialiser of a static runs only the first
    // time; a repeated run of the test would otherwise keep pointers into an earlier world.
    pointer_att = att(p);
    static int pointer_offset;
    pointer_offset = offset(p);
    static OM_file_history_s *differing;
    differing = bad;
    ref_pointer(make(a), s, p, 1, bad);
    static OM_root_object_s *root;
    root = a;
    static int cls;
    cls = thing;
    const OM_ref_handlers_t handlers = {
        [](void *, int, kv_logical, TAG_t) -> int {
            void *holder = OM_create_object(cls);
            OM_init_tagged_object(holder, root);
            // Each call adds another reference whose history differs (cookie 12 against 11), which
            // would call the handler again; without a stop the replacement would never run out of
            // references.
            OM__create_stub_reference(holder, pointer_offset, g_stub, 1, pointer_att, differing);
            return OM_ref_action_null;
        },
        nullptr};
    g_stub = s;
    OM_set_ref_handlers(&handlers);
    const kvtest::Raised r = raised([&] { OM__replace_stub_with_object(s, target, 1); });
    EXPECT_EQ(r.code, kInternalError);
    // From checking level 1 on, the handler's new reference is refused at once because the stub is
    // marked as being replaced. At level 0 it is accepted, and the replacement itself has to
    // notice that the references keep changing.
    const char *why = MACH__checking_level >= 1 ? "while it is being replaced" : "keep changing the references";
    EXPECT_NE(r.message.find(why), std::string::npos) << r.message;
}

/* ---- unloading, histories and import --------------------------------------------------------- */

TEST_F(Stubs, UnloadingMakesReferencesThatReloadingResolves)
{
    set_saves(b, {{1000, 11, 10, 1}, {2000, 12, 20, 2}});
    OM_set_root_object_version(b, 2);
    void *target = make_with_id(b, thing, 15);
    const TAG_t tag = OM_ask_object_tag(target);
    void *r1 = make(a), *r2 = make(a);
    void *values[] = {nullptr, target};
    OM_set_pointer(r1, p, target);
    OM_set_tag(r1, t, tag);
    OM_set_pointers(r1, ps, 0, 2, values);
    OM_set_tag(r2, t2, tag);
    // r2 is listed twice on purpose: a referencer named more than once must still give one
    // reference for each slot, as the count of 4 below shows.
    const TAG_t referencers[] = {OM_ask_object_tag(r2), OM_ask_object_tag(r1), OM_ask_object_tag(r2)};
    OM_create_stubs_for_referencers(tag, target, b, 3, referencers);

    auto *stub = static_cast<OM_stub_s *>(TAG_ask_pointer_of_tag(tag));
    ASSERT_TRUE(OM__is_inter_file_stub(stub));
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{stub}));
    EXPECT_EQ(static_cast<OM_object_t *>(target)->om_flags & (OM_tag_flag | OM_tag_to_stub_flag), OM_tag_to_stub_flag);
    int n = 0;
    for (OM_stub_reference_s *r = stub->referencers; r; r = r->next, ++n) {
        // The version is the one the tag carried when the object was unloaded; it is what the
        // evaluation compares when the object comes back.
        EXPECT_EQ(r->version, int(TAG_ask_version_of_tag(tag)));
        ASSERT_NE(r->file_ref_history, nullptr);
        EXPECT_EQ(r->file_ref_history, stub->referencers->file_ref_history) << "one history per file";
    }
    EXPECT_EQ(n, 4) << "p, t and the array element of r1, t2 of r2";
    OM_file_history_s *h = stub->referencers->file_ref_history;
    EXPECT_EQ(h->file_id, file_b);
    // The history was built from the saves of root b: its second save has version 2 and time 2000.
    EXPECT_EQ(OM_ask_refd_time_from_history(h, 2), 2000);
    EXPECT_EQ(pointer_at(r1, offset(p)), stub);
    EXPECT_EQ(OM_ask_tag(r2, t2), tag);
    const int one[] = {1};
    EXPECT_EQ(OM_ask_pointer_elem(r1, ps, 1, one), static_cast<void *>(stub));

    /* The object comes back: every slot points to it again, and it owns its tag. */
    g_resolved.clear();
    const OM_ref_handlers_t handlers = {nullptr, resolved_handler};
    OM_set_ref_handlers(&handlers);
    OM__replace_stub_with_object(stub, target, 1);
    EXPECT_EQ(OM_ask_pointer(r1, p), target);
    EXPECT_EQ(OM_ask_tag(r1, t), tag);
    EXPECT_EQ(OM_ask_pointer_elem(r1, ps, 1, one), target);
    EXPECT_EQ(OM_ask_tag(r2, t2), tag);
    // One call for each of the four slots, each with state 2: id 15 lies in the second save, the
    // copied cookies 11 and 12 agree, and the version has not changed.
    EXPECT_EQ(g_resolved, (std::vector<int>{2, 2, 2, 2}));
    EXPECT_EQ(OM_ask_object_tag(target), tag);
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag), target);
    EXPECT_TRUE(world_list().empty());
}

TEST_F(Stubs, HistoriesAreKeptOnePerFileAndImported)
{
    // Copies the history into the root's set, where it is found by its file. The copy is what
    // references of that root should share.
    OM_file_history_s *h1 = OM__copy_file_history(a, history(file_b, {{1, 5}, {2, 6}}), file_b);
    EXPECT_EQ(h1->file_id, file_b);
    EXPECT_EQ(OM_ask_refd_time_from_history(h1, 2), 2);
    EXPECT_EQ(OM_lookup_in_2hash_set(a->referenced_save_histories, file_b), static_cast<void *>(h1));
    // A root holds one history for each file, so a second one for file b is an internal error and
    // does not replace the first.
    const kvtest::Raised twice = raised([&] { OM__copy_file_history(a, h1, file_b); });
    EXPECT_EQ(twice.code, kInternalError);
    EXPECT_NE(twice.message.find("couldn't insert into set"), std::string::npos) << twice.message;

    /* Root c knows file b (its own history, used by a reference) and another file. */
    TAG_file_t *file_c = omtest::om_file("importing file");
    TAG_file_t *file_d = omtest::om_file("third file");
    OM_root_object_s *c = OM_create_root_object(nullptr, file_c);
    OM_file_history_s *h2 = OM__copy_file_history(c, h1, file_b);
    OM_file_history_s *h3 = OM__copy_file_history(c, h1, file_d);
    OM_stub_s *s = stub_in(file_b, 3);
    void *holder = make(c);
    // The reference uses the history of its own root c. This is the pointer that the import has to
    // redirect, since a already has a history for file b.
    ref_pointer(holder, s, p, 1, h2);

    OM__import_stubs(a, c);
    EXPECT_EQ(OM__find_stub_reference(s, holder, offset(p))->file_ref_history, h1) << "a's own history is used";
    // Root a knew nothing of this file, so the history object itself moved over and was not
    // copied. The set of c is left empty, because each entry was either moved or dropped in favour
    // of one that a already had.
    EXPECT_EQ(OM_lookup_in_2hash_set(a->referenced_save_histories, file_d), static_cast<void *>(h3));
    EXPECT_EQ(OM_lookup_in_2hash_set(a->referenced_save_histories, file_b), static_cast<void *>(h1));
    EXPECT_EQ(OM_sizeof_set(c->referenced_save_histories), 0);
}

// A transfer filter: a true result lets the slot move to the new file, a false one keeps its
// reference as it is.
kv_logical only_pointer_slots(void *, void *, int, kv_logical is_tag, void *) { return !is_tag; }

TEST_F(Stubs, TransferMovesARootsReferencesToAnotherFile)
{
    const TAG_dm_index_t dm = TAG_dm_index_t(OM_ask_tag_data_manager_id());
    TAG_file_t *file_n = TAG_create_file(dm, "new target file");
    OM_root_object_s *n = OM_create_root_object(nullptr, file_n);
    set_saves(n, {{1, 5, 10, 1}, {2, 6, 20, 2}});
    OM_set_root_object_version(n, 2);
    // Id 7 equals the sub file id of the first stub of the old file. That equality is the only
    // link between the two; there is no object with id 8.
    void *x = make_with_id(n, thing, 7);
    const TAG_t x_tag = OM_ask_object_tag(x);

    /* The old file is unloaded: all its tags name stubs. */
    TAG_file_t *file_o = TAG_create_file(dm, "old target file");
    // Its cookies 5 and 6 equal those of the new file's saves, so the references still evaluate to
    // state 2 after the move.
    OM_file_history_s *h = OM__copy_file_history(a, history(file_o, {{1, 5}, {2, 6}}), file_o);
    OM_stub_s *s7 = stub_in(file_o, 7), *s8 = stub_in(file_o, 8);
    void *o = make(a);
    ref_pointer(o, s7, p, 2, h);
    ref_tag(o, s7, t, 2, h);
    ref_pointer(o, s8, p2, 2, h);
    TAG_file_t *file_c = TAG_create_file(dm, "bystander file");
    OM_root_object_s *c = OM_create_root_object(nullptr, file_c);
    void *elsewhere = make(c);
    ref_pointer(elsewhere, s7, p, 2, h);

    g_resolved.clear();
    const OM_ref_handlers_t handlers = {nullptr, resolved_handler};
    OM_set_ref_handlers(&handlers);
    OM_transfer_stubs(a, file_o, file_n, only_pointer_slots, nullptr);

    EXPECT_EQ(OM_ask_pointer(o, p), x) << "sub file id 7 exists in the new file";
    EXPECT_EQ(OM_ask_pointer(o, p2), nullptr) << "sub file id 8 does not: no handler gives null";
    EXPECT_EQ(OM_ask_tag(o, t), s7->tag) << "the filter kept the tag slot";
    EXPECT_EQ(g_resolved, std::vector<int>{2});
    // The reference held in root c is untouched, because a transfer concerns the references of the
    // one root it is given.
    EXPECT_EQ(OM__find_stub_reference(s7, elsewhere, offset(p))->file_ref_history, h) << "another root's reference";
    OM_file_history_s *moved = static_cast<OM_file_history_s *>(OM_lookup_in_2hash_set(a->referenced_save_histories, file_n));
    ASSERT_NE(moved, nullptr) << "the new file's history is a copy of the old";
    EXPECT_EQ(OM_ask_refd_time_from_history(moved, 2), 2);
    // s7 survives through the tag slot that the filter kept and through the object of root c; s8
    // had the single slot p2.
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{s7})) << "s8 lost its last reference";

    /* Without a filter the tag slot moves too. */
    OM_transfer_stubs(a, file_o, file_n, nullptr, nullptr);
    EXPECT_EQ(OM_ask_tag(o, t), x_tag);
}

/* ---- unreferenced stubs, the iterator, the checker ------------------------------------------- */

TEST_F(Stubs, UnreferencedStubsAreSweptAndTheIteratorSteps)
{
    OM_stub_s *s1 = stub_in(file_b, 1), *s2 = stub_in(file_b, 2), *s3 = stub_in(file_b, 3);
    OM_stub_s *held = stub_in(file_b, 4);
    ref_pointer(make(a), held);
    // A stub is locked, so it has to be unlocked for the direct write of its flags and locked
    // again afterwards.
    OM_unlock_object(s2);
    s2->om_flags |= OM_pow2_flag; /* being replaced: spared */
    OM_lock_object(s2);
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{s3, s2, s1, held}));

    /* The iterator walks the list; deleting its current stub steps it back. */
    EXPECT_EQ(OM__init_stub_iterator(), s3);
    EXPECT_EQ(OM__next_stub_iterator(), s2);
    EXPECT_EQ(OM__next_stub_iterator(), s1);
    // s1 is the current stub at this point. The iterator goes back to s2, so the next step reaches
    // the stub that followed s1 and skips nothing.
    OM__delete_inter_file_stub(s1);
    EXPECT_EQ(OM__next_stub_iterator(), held);
    OM__reset_stub_iterator();
    EXPECT_EQ(OM__next_stub_iterator(), s3) << "with none current the next is the first";
    OM__reset_stub_iterator();

    // Of the three stubs left, s3 has no reference and is deleted, s2 has none either but is
    // marked as being replaced, and held is referenced.
    OM__delete_unref_if_stubs();
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{s2, held}));
}

TEST_F(Stubs, CheckerReportsBrokenListsAndSlots)
{
    OM_stub_s *s1 = stub_in(file_b, 1), *s2 = stub_in(file_b, 2);
    void *o = make(a);
    ref_pointer(o, s2);
    ref_tag(o, s2);
    ASSERT_EQ(world_list(), (std::vector<OM_stub_s *>{s1, s2}));

    /* Slots that no longer hold the stub. */
    void *null = nullptr;
    TAG_t zero = 0;
    // The slots are overwritten by memcpy below because an ordinary store would release the
    // references as well, and list and slots would agree again.
    OM__log(o);
    std::memcpy(static_cast<char *>(o) + offset(p), &null, sizeof null);
    std::memcpy(static_cast<char *>(o) + offset(t), &zero, sizeof zero);
    OM_check_status_t status;
    const std::string out = check(s2, &status);
    EXPECT_EQ(status, OM_check_failed);
    EXPECT_NE(out.find("thinks that"), std::string::npos);
    EXPECT_NE(out.find("references it by tag but it doesn't"), std::string::npos) << out;
    EXPECT_NE(out.find("references it by pointer but it doesn't"), std::string::npos) << out;
    EXPECT_FALSE(OM_is_tag_deleted(s2->tag)) << "a stub failing its check";

    /* A referenced stub ahead of an unreferenced one. */
    OM_unlock_object(s1);
    OM_unlock_object(s2);
    OM_stub_reference_s *r = s2->referencers;
    // The reference record moves by hand from s2 to s1 without reordering the list, so a
    // referenced stub now stands in front of an unreferenced one.
    s2->referencers = nullptr;
    s1->referencers = r;
    const std::string order = check(s1, &status);
    EXPECT_EQ(status, OM_check_failed);
    EXPECT_NE(order.find("has referencers but next stub does"), std::string::npos) << order;
    // The record is given back before the next fault is set up, so that each report comes from one
    // broken rule.
    s1->referencers = nullptr;
    s2->referencers = r;
    s1->next = s1;
    const std::string self = check(s1, &status);
    EXPECT_NE(self.find("has next of itself"), std::string::npos) << self;
    // The link is repaired and both stubs are locked again, so that the list is whole when the
    // test ends.
    s1->next = s2;
    OM_lock_object(s1);
    OM_lock_object(s2);
}

} // namespace
// This test stands after the unnamed namespace but can still use its fixture and helpers, since
// their names are visible in the rest of the same source file.
TEST_F(Stubs, DeletingAStubTakesItOffItsListWithItsReferences)
{
    OM_stub_s *l1 = OM__create_local_file_stub(b, 1), *l2 = OM__create_local_file_stub(b, 2);
    // The second stub keeps file b in use, so deleting s does not remove the file as well.
    OM_stub_s *keep = stub_in(file_b, 8), *s = stub_in(file_b, 9);
    void *o = make(a);
    ref_pointer(o, l2);
    ref_pointer(o, s, p2);
    const TAG_t tag = s->tag;
    OM_statistics_t before, after;
    OM_ask_statistics(&before);
    OM_delete_object(l2);
    OM_delete_object(s);
    OM_ask_statistics(&after);
    // Two stubs and one reference for each make 4 frees. The counts are compared as a difference,
    // since earlier steps have freed objects too.
    EXPECT_EQ(after.n_frees - before.n_frees, 4u) << "two stubs and their references";
    EXPECT_EQ(b->local_file_stubs, l1);
    EXPECT_EQ(l1->prev, nullptr);
    EXPECT_EQ(world_list(), (std::vector<OM_stub_s *>{keep}));
    EXPECT_FALSE(TAG_allocated_tag(tag));

    /* A root's destroy deletes its local stubs. */
    OM_ask_statistics(&before);
    // l1 is still on the list of root b at this point, so the destroy has a local stub to delete,
    // and it must do so without raising an error.
    EXPECT_EQ(raised([&] { OM_delete_object(b); }).code, 0);
    OM_ask_statistics(&after);
    EXPECT_GE(after.n_frees - before.n_frees, 1u);
}
