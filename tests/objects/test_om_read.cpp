// The object file reader on the booted object manager: files saved by OM_write_file from a small
// model read back whole under every write flag that keeps the current layout, into a fresh file
// id and after unloading the saved file; references forward, backward, to the object itself,
// NULL, the tombstone, tags, two-way references and objects of another file; and a table of
// damaged files, each ending in its error with the world as it was; a string definition whose
// UTF-8 string array holds an array is kept with what was read before the damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <torvo/bpm.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_file.h>
#include <torvo/om_function.h>
#include <torvo/om_meta.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_stub.h>
#include <torvo/om_typed.h>
#include <torvo/om_tag.h>
#include <torvo/om_unload.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/core/om_stub_internal.h"
#include "objects/persistence/om_audit_internal.h"
#include "objects/access/om_checks_internal.h"
#include "om_fixture.h"
#include "om_scene.h"
#include "tools/kv_test_support.h"
#include "tools/om_read_world.h"

namespace {

using kvtest::raised;
using omscene::get;
using omscene::put;

/* The model of tests/tools/om_read_model.h, with two root objects of two files. */
class Reader : public ::testing::Test, protected omread::World {
protected:
    void *n0 = nullptr, *n1 = nullptr, *n2 = nullptr, *x = nullptr;

    void SetUp() override { start_world(); }

    void *make_node(OM_root_object_s *root) { return omscene::make_tagged(node, root); }

    /* Root a with head n0. n0 -> n1 forward, n1 -> n0 backward, n2 -> n2 itself; n0's ghost is the
       tombstone; n1 marks n0 by tag; n1's pal (two-way) is n2; n2's other is x of root b; n0 holds
       a subobject whose link reaches n2 (forward, from inside a subobject). */
    void build()
    {
        n0 = make_node(a);
        OM_set_file_head(a, n0);
        n1 = make_node(a);
        n2 = make_node(a);
        x = make_node(b);
        OM_set_file_head(b, x);
        omscene::fill_head_values(n0, {node, value, weight, small, flag, code, raw, ratio, when, name, list}, 11, "Hello");
        put<void *>(n0, node, next, n1);
        put<void *>(n0, node, ghost, OM_world->tombstone);
        const char *words[] = {"alpha", "", "gamma"};
        OM_set_array_length(n0, texts, 3, 0, nullptr);
        OM_set_strings(n0, texts, 0, 3, words);
        put<OM_function_t>(n0, node, fn, OM_lookup_function_t("marker_function"));
        put<int32_t>(n0, node, scratch, 99);
        void *sp = OM_create_object(part);
        put<double>(sp, part, px, -2.5);
        put<int32_t>(sp, part, pn, 42);
        put<void *>(sp, part, plink, n2);
        put<void *>(sp, part, ATT_subobject_owner, n0);
        put<void *>(n0, node, sub, sp);
        put<void *>(n1, node, next, n0);
        put<TAG_t>(n1, node, mark, OM_ask_object_tag(n0));
        put<int32_t>(n1, node, value, 5);
        OM_set_pointer(n1, pal, n2);
        put<void *>(n2, node, next, n2);
        put<void *>(n2, node, other, x);
        put<double>(n2, node, weight, 1e300);
    }

    std::string path(const std::string &leaf) { return dir + "/" + leaf; }

    /* Checks the objects read from a file of the model built by build(): r0 is n0's copy; the
       other file's x is reached as target (x itself or a stub of its tag). */
    void expect_model(void *r0, TAG_file_t *file, bool other_loaded)
    {
        ASSERT_NE(r0, nullptr);
        ASSERT_EQ(static_cast<OM_object_t *>(r0)->isa, node);
        auto *root = OM_ask_root_object(r0);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(OM_ask_root_object_file_id(root), file);
        EXPECT_EQ(OM_ask_file_head(root), r0);
        /* The root's post_load method ran: it hangs off the world. */
        bool in_world = false;
        for (OM_root_object_s *w = OM_world->root_objects; w && !in_world; w = w->world_next)
            in_world = w == root;
        EXPECT_TRUE(in_world);
        void *r1 = get<void *>(r0, node, next);
        ASSERT_NE(r1, nullptr);
        EXPECT_EQ(get<void *>(r1, node, next), r0) << "backward reference";
        void *sp = get<void *>(r0, node, sub);
        ASSERT_NE(sp, nullptr);
        EXPECT_EQ(static_cast<OM_object_t *>(sp)->isa, part);
        EXPECT_EQ(static_cast<OM_subobject_head_t *>(sp)->subobject_owner, r0);
        EXPECT_EQ(get<double>(sp, part, px), -2.5);
        EXPECT_EQ(get<int32_t>(sp, part, pn), 42);
        void *r2 = get<void *>(sp, part, plink);
        ASSERT_NE(r2, nullptr);
        EXPECT_EQ(get<void *>(r2, node, next), r2) << "self reference";
        EXPECT_EQ(get<void *>(r1, node, pal), r2);
        for (void *o : {r0, r1, r2}) {
            EXPECT_EQ(OM_ask_root_object(o), root);
            EXPECT_EQ(get<int32_t>(o, node, scratch), 0) << "transient attributes are not read";
            ASSERT_TRUE(static_cast<OM_object_t *>(o)->om_flags & OM_tag_flag);
            EXPECT_EQ(TAG_ask_file_id_of_tag(OM_ask_object_tag(o)), file);
            EXPECT_EQ(TAG_ask_pointer_of_tag(OM_ask_object_tag(o)), o);
        }
        EXPECT_EQ(TAG_ask_sub_file_id_of_tag(OM_ask_object_tag(r0)), uint32_t(OM_ask_object_id_of_object(n0)));
        EXPECT_EQ(get<void *>(r0, node, ghost), OM_world->tombstone);
        EXPECT_EQ(get<void *>(r1, node, ghost), nullptr);
        EXPECT_EQ(get<TAG_t>(r1, node, mark), OM_ask_object_tag(r0));
        EXPECT_EQ(get<int32_t>(r0, node, value), -77);
        EXPECT_EQ(get<int32_t>(r1, node, value), 5);
        EXPECT_EQ(get<double>(r0, node, weight), 0.1);
        EXPECT_EQ(get<double>(r2, node, weight), 1e300);
        EXPECT_EQ(get<int16_t>(r0, node, small, 0), 8191);
        EXPECT_EQ(get<int16_t>(r0, node, small, 1), -8193);
        EXPECT_EQ(get<int16_t>(r0, node, small, 2), -1);
        EXPECT_EQ(get<uint8_t>(r0, node, flag), 1);
        EXPECT_EQ(std::string(static_cast<char *>(r0) + OM_ask_attribute_offset(node, code), 4), "wxyz");
        EXPECT_EQ(get<uint8_t>(r0, node, raw, 1), 255);
        EXPECT_EQ(get<float>(r0, node, ratio), 1.5f);
        const uint8_t date[7] = {0xE8, 0x07, 11, 15, 4, 5, 6};
        EXPECT_EQ(std::memcmp(static_cast<char *>(r0) + OM_ask_attribute_offset(node, when), date, 7), 0);
        EXPECT_STREQ(OM_ask_string(r0, name), "Hello");
        EXPECT_EQ(get<void *>(r1, node, name), nullptr);
        ASSERT_EQ(OM_ask_array_length(r0, list, 0, nullptr), 3);
        int numbers[3] = {};
        OM_ask_ints(r0, list, 0, 3, numbers);
        EXPECT_EQ(numbers[0], 1);
        EXPECT_EQ(numbers[1], -2);
        EXPECT_EQ(numbers[2], 300000);
        ASSERT_EQ(OM_ask_array_length(r0, texts, 0, nullptr), 3);
        const int one[] = {0}, second[] = {1}, third[] = {2};
        EXPECT_STREQ(OM_ask_string_elem(r0, texts, 1, one), "alpha");
        EXPECT_STREQ(OM_ask_string_elem(r0, texts, 1, second), "");
        EXPECT_STREQ(OM_ask_string_elem(r0, texts, 1, third), "gamma");
        const auto f = get<OM_function_t>(r0, node, fn);
        ASSERT_NE(f.name, nullptr);
        EXPECT_STREQ(f.name, "marker_function");
        EXPECT_EQ(get<OM_function_t>(r1, node, fn).name, nullptr);
        /* Two-way: r1's pal gave r2's tag a back-pointer. */
        EXPECT_EQ(BPM_count_all_backreferences(OM_ask_object_tag(r2)), 1);
        void *target = get<void *>(r2, node, other);
        ASSERT_NE(target, nullptr);
        if (other_loaded) {
            EXPECT_EQ(target, x);
        } else {
            EXPECT_TRUE(OM_is_stub(target));
            EXPECT_EQ(TAG_ask_file_id_of_tag(OM_ask_object_tag(target)), file_b);
            EXPECT_NE(OM__find_stub_reference(static_cast<OM_stub_s *>(target), r2,
                                              OM_ask_attribute_offset(node, other)),
                      nullptr);
        }
        EXPECT_EQ(OM__number_of_traversal_marks, 0);
        EXPECT_EQ(TAG_ask_load_state_of_file_id(file), 0);
        /* The objects read pass the object checks, and so does the world holding them. */
        for (void *o : {r0, r1, r2}) {
            omtest::CheckSink sink;
            EXPECT_EQ(OM__check_object(o, &sink.sink, nullptr), OM_check_ok) << sink.text();
        }
        const std::string log_before = kvtest::system_log();
        const auto world = raised([] { OM_check_world(); });
        EXPECT_EQ(world.code, 0) << world.message << "\n" << kvtest::system_log().substr(log_before.size());
    }
};

TEST_F(Reader, EveryWriteFlagReadsBackIntoAFreshFile)
{
    build();
    const int flags[] = {0x1, 0x5, 0x11, 0x15};
    for (int fl : flags) {
        SCOPED_TRACE(fl);
        const std::string file = path("f" + std::to_string(fl) + ".om");
        const auto w = raised([&] { OM_write_file(n0, file.c_str(), fl); });
        ASSERT_EQ(w.code, 0) << w.message;
        TAG_file_t *copy = fresh_file("copy " + std::to_string(fl));
        void *r0 = nullptr;
        const auto r = raised([&] { r0 = OM_read_file(copy, file.c_str()); });
        ASSERT_EQ(r.code, 0) << r.message;
        ASSERT_NE(r0, n0);
        expect_model(r0, copy, true);
        /* The version the file holds, one more by the read: that of the saved root after its
           save. */
        EXPECT_EQ(OM_ask_root_object_version(OM_ask_root_object(r0)), OM_ask_root_object_version(a));
        /* Read again: the file is fully loaded, nothing is read. */
        EXPECT_EQ(OM_read_file(copy, file.c_str()), nullptr);
    }
}

/* An object file that holds no schema, read as a schema file, fails with the assertion and leaves
   the file in its load state, so that it is not taken as read: another try reads it again and
   fails the same way; the caller's undo marks take what the read made back. */
TEST_F(Reader, AnObjectFileReadAsASchemaFileFailsAndLeavesTheFileUnread)
{
    build();
    const std::string file = path("plain.om");
    ASSERT_EQ(OM_write_file(n0, file.c_str(), 0x1), 0);
    TAG_file_t *copy = fresh_file("not a schema");
    const int state = TAG_ask_load_state_of_file_id(copy);
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const int objects = OM_world->object_counts->values()[node];
        const UNDO_markpoint markpoint = UNDO_set_markpoint();
        const int mark = OM_place_undo_mark();
        const auto r = raised([&] { OM_read_schema_file(copy, file.c_str(), 1, 0, nullptr); });
        EXPECT_EQ(r.code, 65); /* an internal error */
        EXPECT_NE(r.message.find("Assertion failed: OM_is_subclass(OM_ask_object_class(schema), OM_schema_c)"),
                  std::string::npos)
            << r.message;
        EXPECT_EQ(TAG_ask_load_state_of_file_id(copy), state);
        EXPECT_GT(OM_world->object_counts->values()[node], objects);
        EXPECT_TRUE(OM_undo(mark));
        EXPECT_EQ(UNDO_to_markpoint(markpoint, nullptr, nullptr), 0);
        EXPECT_EQ(OM_world->object_counts->values()[node], objects);
    }
}

/* A schema file whose class record names, as its variable attribute, an object that is no
   attribute fails as corrupt data before the class is laid out, and leaves the file unread. */
TEST_F(Reader, AClassRecordLinkedToObjectsOfOtherClassesFailsAsCorruptData)
{
    const std::string bad = kvtest::data_file("om_damaged_schema_class_record.om");
    TAG_file_t *file = fresh_file("damaged class record");
    const UNDO_markpoint markpoint = UNDO_set_markpoint();
    const int mark = OM_place_undo_mark();
    const auto r = raised([&] { OM_read_schema_file(file, bad.c_str(), 1, 0, nullptr); });
    EXPECT_EQ(r.code, 580044) << r.message;
    EXPECT_NE(r.message.find("Corrupt data found when loading an OM file"), std::string::npos) << r.message;
    EXPECT_EQ(TAG_ask_load_state_of_file_id(file), 2);
    EXPECT_TRUE(OM_undo(mark));
    EXPECT_EQ(UNDO_to_markpoint(markpoint, nullptr, nullptr), 0);
}

TEST_F(Reader, UnloadedFileReadsBackWithStubsForAnUnloadedOtherFile)
{
    build();
    const std::string file = path("round.om");
    const int b_saves = OM__count_saves(b);
    ASSERT_GT(b_saves, 0);
    ASSERT_EQ(OM_write_file(n1, file.c_str(), 0x5), 0);
    const std::string other_path = path("other.om");
    ASSERT_EQ(OM_write_file(x, other_path.c_str(), 0x1), 0);
    const uint32_t n0_id = uint32_t(OM_ask_object_id_of_object(n0));
    for (OM_root_object_s *root : {a, b}) {
        const auto u = raised([&] { OM_unload_files(1, &root); });
        ASSERT_EQ(u.code, 0) << u.message;
    }
    n0 = n1 = n2 = x = nullptr;
    /* Unloading may have deleted the files' TAG files: established again by name. */
    file_a = TAG_establish_file(TAG_dm_index_t(dm), "saved file");
    TAG_set_load_state_of_file_id(file_a, 2);
    void *r1 = nullptr;
    const auto r = raised([&] { r1 = OM_read_file(file_a, file.c_str()); });
    ASSERT_EQ(r.code, 0) << r.message;
    ASSERT_NE(r1, nullptr);
    /* The saved object is n1; its next is n0. */
    void *r0 = get<void *>(r1, node, next);
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(TAG_ask_sub_file_id_of_tag(OM_ask_object_tag(r0)), n0_id);
    n0 = r0;
    expect_model(r0, file_a, false);
    /* The stub reference keeps the other file's save history from the external file record:
       every save of root b up to the save of the first file (one entry per save of b's trail,
       which x's save had not made yet). */
    OM_root_object_s *read_root = OM_ask_root_object(r0);
    ASSERT_NE(read_root->referenced_save_histories, nullptr);
    void *x_stub = get<void *>(get<void *>(get<void *>(r0, node, sub), part, plink), node, other);
    OM_stub_reference_s *ref = OM__find_stub_reference(
        static_cast<OM_stub_s *>(x_stub), get<void *>(get<void *>(r0, node, sub), part, plink),
        OM_ask_attribute_offset(node, other));
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(ref->file_ref_history, nullptr);
    EXPECT_EQ(ref->file_ref_history->file_id, TAG_ask_file_id_of_tag(OM_ask_object_tag(x_stub)));
    EXPECT_EQ(OM__history_length(ref->file_ref_history), b_saves);
    /* Reading the other file replaces the stub by its object. */
    void *stub = get<void *>(get<void *>(get<void *>(r0, node, sub), part, plink), node, other);
    void *rx = nullptr;
    file_b = TAG_establish_file(TAG_dm_index_t(dm), "other file");
    const auto rb = raised([&] { rx = OM_read_file(file_b, other_path.c_str()); });
    ASSERT_EQ(rb.code, 0) << rb.message;
    ASSERT_NE(rx, nullptr);
    void *r2 = get<void *>(get<void *>(r0, node, sub), part, plink);
    EXPECT_EQ(get<void *>(r2, node, other), rx);
    EXPECT_NE(rx, stub);
}

/* ---- damaged files ----------------------------------------------------------------------------- */

struct Layout {
    size_t n_objects = 0, n_classes = 0, n_refs = 0, trailer = 0, first_super = 0, first_handle = 0,
           first_count = 0, first_offset = 0, tagged_count = 0, first_sfid = 0, objects = 0;
    int32_t N = 0, C = 0, T = 0;
};

int32_t i32(const std::string &s, size_t at)
{
    int32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
void set_i32(std::string &s, size_t at, int32_t v) { std::memcpy(s.data() + at, &v, 4); }
int16_t i16(const std::string &s, size_t at)
{
    int16_t v;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

/* Where the fields of a little-endian format 7 file with kind-6 class handles lie, found by
   walking the file as the format lays it out. */
Layout layout_of(const std::string &s)
{
    Layout l;
    size_t at = 19;
    at += 4 + size_t(i32(s, at));
    at += 4 + size_t(i32(s, at));
    l.n_objects = at;
    l.N = i32(s, at);
    l.n_classes = at + 12;
    l.C = i32(s, at + 12);
    l.n_refs = at + 16;
    l.trailer = at + 28;
    at += 32;
    l.first_super = at;
    at += 2 * size_t(l.C);
    l.first_handle = at;
    for (int k = 0; k < l.C; ++k) {
        at += 1;
        at += 2 + size_t(i16(s, at));
        at += 4;
        at += 2 + size_t(i16(s, at));
        at += 4;
    }
    l.first_count = at;
    at += 4 * size_t(l.C);
    l.first_offset = at;
    at += 4 * size_t(l.N);
    l.tagged_count = at;
    l.T = i32(s, at);
    l.first_sfid = at + 4;
    at += 4 + 4 * size_t(l.T);
    l.objects = at;
    return l;
}

TEST_F(Reader, DamagedFilesEndInTheirErrorAndLeaveTheWorldAsItWas)
{
    build();
    const std::string file = path("good.om");
    ASSERT_EQ(OM_write_file(n0, file.c_str(), 0x1), 0);
    const std::string good = kvtest::read_file(file);
    const Layout l = layout_of(good);
    ASSERT_EQ(l.N, 4); /* the root and three nodes */
    ASSERT_EQ(l.objects, size_t(i32(good, l.first_offset)));
    ASSERT_LT(size_t(i32(good, l.trailer)), good.size()); /* the trailer holds x's handle */

    struct Case {
        const char *what;
        std::function<void(std::string &)> damage;
        int code;
        std::string text = {}; /* when not empty, the message raised */
    };
    const std::vector<Case> cases = {
        {"not an object file", [](std::string &s) { s[0] = 'X'; }, 580062},
        {"old file format", [](std::string &s) { s[2] = 2; }, 580037},
        {"format 8", [](std::string &s) { set_i32(s, 7, 8); }, 580037},
        {"object count beyond the file", [&](std::string &s) { set_i32(s, l.n_objects, 0x7FFFFFFF); }, 580044},
        {"no classes", [&](std::string &s) { set_i32(s, l.n_classes, 0); }, 580044},
        {"too many classes", [&](std::string &s) { set_i32(s, l.n_classes, 40000); }, 580044},
        {"unpatched reference count", [&](std::string &s) { set_i32(s, l.n_refs, -1); }, 580044},
        {"superclass outside the table",
         [&](std::string &s) {
             const int16_t c = int16_t(l.C);
             std::memcpy(s.data() + l.first_super, &c, 2);
         },
         580044},
        {"class handle of kind 5", [&](std::string &s) { s[l.first_handle] = 5; }, 580504,
         "Unknown type for external reference 5 to class"},
        /* Attribute handle kinds, valid in the trailer, are refused at the kind byte: their
           fields are never read over the class handle's. */
        {"class handle of kind 3", [&](std::string &s) { s[l.first_handle] = 3; }, 580504,
         "Unknown type for external reference 3 to class"},
        {"class handle of kind 7", [&](std::string &s) { s[l.first_handle] = 7; }, 580504,
         "Unknown type for external reference 7 to class"},
        {"schema name of 19 characters",
         [&](std::string &s) {
             const int16_t n = 19;
             std::memcpy(s.data() + l.first_handle + 1, &n, 2);
         },
         580044},
        {"class counts not summing to N",
         [&](std::string &s) { set_i32(s, l.first_count, i32(s, l.first_count) + 1); }, 580044},
        {"tagged count", [&](std::string &s) { set_i32(s, l.tagged_count, l.T + 1); }, 580044},
        {"object offset off by one",
         [&](std::string &s) { set_i32(s, l.first_offset + 4, i32(s, l.first_offset + 4) + 1); }, 580044},
        {"sub file id claimed twice",
         [&](std::string &s) { set_i32(s, l.first_sfid + 8, i32(s, l.first_sfid + 4)); }, 580044},
        {"external reference number beyond the trailer", [&](std::string &s) { set_i32(s, l.n_refs, 0); }, 580115},
        {"trailer offset elsewhere", [&](std::string &s) { set_i32(s, l.trailer, i32(s, l.trailer) - 1); }, 580044},
        {"truncated inside the objects", [&](std::string &s) { s.resize(l.objects + 20); }, 580066},
        {"truncated inside the tables", [&](std::string &s) { s.resize(l.first_offset + 2); }, 580066},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        c.damage(bad);
        const std::string bad_path = path("bad.om");
        kvtest::write_file(bad_path, bad);
        TAG_file_t *copy = fresh_file(std::string("copy ") + c.what);
        const UNDO_markpoint mark = UNDO_set_markpoint();
        const auto r = raised([&] { OM_read_file(copy, bad_path.c_str()); });
        EXPECT_EQ(r.code, c.code) << r.message;
        if (!c.text.empty()) {
            EXPECT_EQ(r.message, c.text);
        }
        EXPECT_EQ(TAG_ask_load_state_of_file_id(copy), 2) << "the previous load state comes back";
        EXPECT_EQ(OM__number_of_traversal_marks, 0);
        EXPECT_EQ(UNDO_to_markpoint(mark, nullptr, nullptr), 0);
    }
    TAG_file_t *copy = fresh_file("copy after");
    void *r0 = nullptr;
    const auto r = raised([&] { r0 = OM_read_file(copy, file.c_str()); });
    ASSERT_EQ(r.code, 0) << r.message;
    expect_model(r0, copy, true);
}

} // namespace

/* The schema version adjuster sees every class table entry's schema before the class is looked
   up: passing versions through reads the file, moving "rtest" to a version that is not loaded
   fails the read, and the file reads once the adjuster is taken away again. */
struct AdjusterLog {
    static inline std::vector<std::pair<std::string, int>> seen;
    static inline int rtest_version = -1; // -1: pass through
    static int adjust(const char *schema, int version)
    {
        seen.emplace_back(schema, version);
        return std::strcmp(schema, "rtest") == 0 && rtest_version >= 0 ? rtest_version : version;
    }
};

TEST_F(Reader, SchemaVersionAdjusterDecidesTheVersionClassesResolveAgainst)
{
    build();
    const std::string file = path("adjusted.om");
    const auto w = raised([&] { OM_write_file(n0, file.c_str(), 0x1); });
    ASSERT_EQ(w.code, 0) << w.message;
    EXPECT_EQ(OM_register_schema_version_adjuster(AdjusterLog::adjust), nullptr);

    AdjusterLog::seen.clear();
    AdjusterLog::rtest_version = 3;
    TAG_file_t *bad = fresh_file("adjusted away");
    const auto r1 = raised([&] { OM_read_file(bad, file.c_str()); });
    /* A version that is not loaded is read from its transmit file, and there is no directory. */
    EXPECT_EQ(r1.code, 780012);
    EXPECT_EQ(r1.message, "schema directory is not found - is $KVII_SCHEMA defined?");
    EXPECT_EQ(TAG_ask_load_state_of_file_id(bad), 2);
    /* The file names its "rtest" classes with the version they were written under. */
    const auto rtest = std::find_if(AdjusterLog::seen.begin(), AdjusterLog::seen.end(),
                                    [](const auto &e) { return e.first == "rtest"; });
    ASSERT_NE(rtest, AdjusterLog::seen.end());
    EXPECT_EQ(rtest->second, 2);

    AdjusterLog::seen.clear();
    AdjusterLog::rtest_version = -1;
    TAG_file_t *good = fresh_file("adjusted through");
    void *r0 = nullptr;
    const auto r2 = raised([&] { r0 = OM_read_file(good, file.c_str()); });
    ASSERT_EQ(r2.code, 0) << r2.message;
    expect_model(r0, good, true);
    EXPECT_FALSE(AdjusterLog::seen.empty());

    /* Taking it away hands back the adjuster in force; the next read no longer calls it. */
    EXPECT_EQ(OM_register_schema_version_adjuster(nullptr), &AdjusterLog::adjust);
    AdjusterLog::seen.clear();
    TAG_file_t *plain = fresh_file("not adjusted");
    const auto r3 = raised([&] { OM_read_file(plain, file.c_str()); });
    EXPECT_EQ(r3.code, 0) << r3.message;
    EXPECT_TRUE(AdjusterLog::seen.empty());
}

/* The reader keeps its per-label tables between reads. A read started from inside another one
   (here by the schema version adjuster, while the outer read is on its class table) reads its own
   file, and so does the outer read; reads that follow, of a smaller file, of a file that fails
   part way and of the larger one again, each find only their own objects. */
struct NestedRead {
    static inline std::string file;
    static inline TAG_file_t *into = nullptr;
    static inline void *result = nullptr;
    static inline int reads = 0;
    static int adjust(const char *, int version)
    {
        if (into && reads == 0) {
            ++reads;
            result = OM_read_file(into, file.c_str());
        }
        return version;
    }
};

TEST_F(Reader, ReadsInsideAndAfterOtherReadsFindOnlyTheirOwnObjects)
{
    build();
    const std::string large = path("large.om"), small = path("small.om"), broken = path("broken.om");
    ASSERT_EQ(raised([&] { OM_write_file(n0, large.c_str(), 0x1); }).code, 0);
    ASSERT_EQ(raised([&] { OM_write_file(x, small.c_str(), 0x1); }).code, 0);
    std::string bytes = kvtest::read_file(large);
    kvtest::write_file(broken, bytes.substr(0, bytes.size() * 3 / 4));

    /* The small file holds x alone, with b's values: a node whose next is NULL. */
    auto expect_small = [&](void *r, TAG_file_t *f) {
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r, x);
        EXPECT_EQ(static_cast<OM_object_t *>(r)->isa, node);
        EXPECT_EQ(OM_ask_root_object_file_id(OM_ask_root_object(r)), f);
        EXPECT_EQ(get<void *>(r, node, next), nullptr);
        EXPECT_EQ(TAG_ask_pointer_of_tag(OM_ask_object_tag(r)), r);
    };

    NestedRead::file = small;
    NestedRead::into = fresh_file("inner");
    NestedRead::result = nullptr;
    NestedRead::reads = 0;
    OM_register_schema_version_adjuster(NestedRead::adjust);
    TAG_file_t *outer = fresh_file("outer");
    void *r0 = nullptr;
    const auto r = raised([&] { r0 = OM_read_file(outer, large.c_str()); });
    OM_register_schema_version_adjuster(nullptr);
    ASSERT_EQ(r.code, 0) << r.message;
    ASSERT_EQ(NestedRead::reads, 1);
    expect_small(NestedRead::result, NestedRead::into);
    expect_model(r0, outer, true);
    /* The objects of the reads before are gone when the next read starts. */
    OM_root_object_s *gone[] = {OM_ask_root_object(r0), OM_ask_root_object(NestedRead::result)};
    ASSERT_EQ(raised([&] { OM_unload_files(2, gone); }).code, 0);

    TAG_file_t *after = fresh_file("small after");
    void *s0 = nullptr;
    ASSERT_EQ(raised([&] { s0 = OM_read_file(after, small.c_str()); }).code, 0);
    expect_small(s0, after);
    OM_root_object_s *small_root = OM_ask_root_object(s0);
    ASSERT_EQ(raised([&] { OM_unload_files(1, &small_root); }).code, 0);

    TAG_file_t *failing = fresh_file("broken");
    EXPECT_NE(raised([&] { OM_read_file(failing, broken.c_str()); }).code, 0);
    EXPECT_EQ(OM__number_of_traversal_marks, 0);

    TAG_file_t *again = fresh_file("large again");
    void *g0 = nullptr;
    ASSERT_EQ(raised([&] { g0 = OM_read_file(again, large.c_str()); }).code, 0);
    expect_model(g0, again, true);
}

/* A stub under a tag of the file being read whose object the whole file does not hold stands
   for an object that is gone: after the read its referencing slot is NULL, while the objects the
   file holds are in place. */
TEST_F(Reader, StubsOfObjectsTheWholeFileLacksBecomeNull)
{
    build();
    const std::string file = path("lacking.om");
    ASSERT_EQ(OM_write_file(n0, file.c_str(), 0x1), 0);
    TAG_file_t *copy = fresh_file("lacking copy");
    const TAG_t missing = TAG_create_tag_for_pointer(copy, 999999u, 0, nullptr);
    OM_stub_s *stub = OM__create_inter_file_stub(missing);
    void *y = make_node(b);
    const int offset = OM_ask_attribute_offset(node, other);
    put<void *>(y, node, other, stub);
    ASSERT_NE(OM__create_stub_reference(y, offset, stub, 0, OM_ask_attribute_p(node, other), nullptr), nullptr);

    void *r0 = nullptr;
    const auto r = raised([&] { r0 = OM_read_file(copy, file.c_str()); });
    ASSERT_EQ(r.code, 0) << r.message;
    expect_model(r0, copy, true);
    EXPECT_EQ(get<void *>(y, node, other), nullptr);
}

/* A file saved together with the one read is named after the name that one was saved under
   (its leaf, a blank, and more): read under another name, the file is named after that name. */
TEST_F(Reader, FilesNamedAfterTheSavedNameFollowTheNameTheFileIsReadUnder)
{
    build();
    TAG_file_t *sibling_file = TAG_create_file(TAG_dm_index_t(dm), "round.om second");
    TAG_file_t *stranger_file = TAG_create_file(TAG_dm_index_t(dm), "round.omx second");
    OM_root_object_s *sibling = OM_create_root_object(nullptr, sibling_file);
    OM_root_object_s *stranger = OM_create_root_object(nullptr, stranger_file);
    void *y = make_node(sibling);
    void *z = make_node(stranger);
    OM_set_file_head(sibling, y);
    OM_set_file_head(stranger, z);
    put<void *>(n2, node, other, y);
    put<void *>(n0, node, other, z);
    const std::string saved = path("round.om");
    ASSERT_EQ(OM_write_file(n1, saved.c_str(), 0x1), 0);
    const std::string moved = path("moved.om");
    ASSERT_EQ(std::rename(saved.c_str(), moved.c_str()), 0);
    for (OM_root_object_s *root : {a, sibling, stranger}) {
        const auto u = raised([&] { OM_unload_files(1, &root); });
        ASSERT_EQ(u.code, 0) << u.message;
    }
    TAG_file_t *read_as = fresh_file("read as");
    void *r1 = nullptr;
    const auto r = raised([&] { r1 = OM_read_file(read_as, moved.c_str()); });
    ASSERT_EQ(r.code, 0) << r.message;
    ASSERT_NE(r1, nullptr);
    void *r0 = get<void *>(r1, node, next);
    void *r2 = get<void *>(get<void *>(get<void *>(r0, node, sub), part, plink), node, next);
    auto file_of = [](void *target) {
        return TAG_ask_filename_of_file_id(TAG_ask_file_id_of_tag(OM_ask_object_tag(target)));
    };
    /* The name the file is read under, then the sibling's own last blank and what follows. */
    EXPECT_STREQ(file_of(get<void *>(r2, node, other)), (moved + " second").c_str());
    /* A name whose part before the blank is not the saved leaf keeps its name. */
    EXPECT_STREQ(file_of(get<void *>(r0, node, other)), "round.omx second");
}

/* ---- damaged UTF-8 string arrays ------------------------------------------------------------- */

namespace {

std::string lower_hex(const std::string &s, size_t from, size_t to)
{
    std::string h;
    char b[4];
    for (size_t i = from; i < to; ++i) {
        std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(s[i]));
        h += b;
    }
    return h;
}

} // namespace

TEST_F(Reader, DamagedUtf8StringArrayOfAStringDefinitionIsRecovered)
{
    OM_schema_t *schema = OM_lookup_current_schema("rtest");
    ASSERT_NE(schema, nullptr);
    const int variable[] = {-1};
    struct Def {
        int cls, texts, tail, next, ghost;
    };
    auto define = [&](const char *name) {
        Def d{};
        d.cls = OM_create_class(schema, OM_tagged_object_c, name);
        d.texts = OM_create_attribute(d.cls, "texts", OM_type_utf8_string, 1, variable, OM_prop_utf8, -1);
        d.tail = OM_create_attribute(d.cls, "tail", OM_type_utf8_string, 0, nullptr, OM_prop_utf8, -1);
        d.next = OM_create_attribute(d.cls, "next", OM_type_pointer, 0, nullptr, 0, -1);
        d.ghost = OM_create_attribute(d.cls, "ghost", OM_type_pointer, 0, nullptr, 0, -1);
        return d;
    };
    const Def recoverable = define("Attr_String_Definition"); /* compared without case */
    const Def plain = define("string_table");
    const char *marker = "QZUTF8MARK";

    for (const Def *d : {&recoverable, &plain}) {
        SCOPED_TRACE(OM_ask_class_name(d->cls));
        OM_root_object_s *root = OM_create_root_object(nullptr, fresh_file(std::string("texts saved ") + OM_ask_class_name(d->cls)));
        void *d1 = omscene::make_tagged(d->cls, root);
        void *d2 = omscene::make_tagged(d->cls, root);
        void *m = make_node(root);
        OM_set_file_head(root, d1);
        const char *words[] = {"first", marker, "third"};
        OM_set_array_length(d1, d->texts, 3, 0, nullptr);
        OM_set_texts(d1, d->texts, 0, 3, words);
        OM_set_text(d1, d->tail, "tail text");
        put<void *>(d1, d->cls, d->next, d2);
        put<void *>(d1, d->cls, d->ghost, m);
        const char *fine[] = {"fine"};
        OM_set_array_length(d2, d->texts, 1, 0, nullptr);
        OM_set_texts(d2, d->texts, 0, 1, fine);
        OM_set_text(d2, d->tail, "second tail");
        put<int32_t>(m, node, value, 5);
        const std::string file = path(std::string(OM_ask_class_name(d->cls)) + ".om");
        ASSERT_EQ(OM_write_file(d1, file.c_str(), 0x1), 0);
        std::string bytes = kvtest::read_file(file);
        const size_t text_at = bytes.find(marker);
        ASSERT_NE(text_at, std::string::npos);
        const size_t flag_at = text_at - 5;
        ASSERT_EQ(bytes[flag_at], 4) << "a UTF-8 string";
        bytes[flag_at] = 1; /* an array */
        const std::string bad = path("damaged texts.om");
        kvtest::write_file(bad, bytes);

        TAG_file_t *copy = fresh_file(std::string("copy of ") + OM_ask_class_name(d->cls));
        void *r1 = nullptr;
        testing::internal::CaptureStdout();
        const UNDO_markpoint mark = UNDO_set_markpoint();
        const auto r = raised([&] { r1 = OM_read_file(copy, bad.c_str()); });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(OM__number_of_traversal_marks, 0);
        if (d == &plain) {
            EXPECT_NE(r.code, 0);
            /* The message names the array being filled: masked. */
            const std::string prefix = "UTF8 string VLA &";
            ASSERT_EQ(r.message.rfind(prefix, 0), 0u) << r.message;
            EXPECT_NE(r.message.find(" contains a VLA", prefix.size()), std::string::npos) << r.message;
            EXPECT_EQ(TAG_ask_load_state_of_file_id(copy), 2);
            EXPECT_EQ(UNDO_to_markpoint(mark, nullptr, nullptr), 0);
            continue;
        }
        ASSERT_EQ(r.code, 0) << r.message;
        ASSERT_NE(r1, nullptr);
        /* The object keeps what was read before the damage; the rest of it is zero. */
        ASSERT_EQ(OM_ask_array_length(r1, d->texts, 0, nullptr), 3);
        const char *got[3] = {};
        OM_ask_texts(r1, d->texts, 0, 3, got);
        EXPECT_STREQ(got[0], "first");
        EXPECT_STREQ(got[1], "");
        EXPECT_STREQ(got[2], "");
        EXPECT_EQ(get<void *>(r1, d->cls, d->tail), nullptr);
        EXPECT_TRUE(static_cast<OM_object_t *>(r1)->om_flags & OM_tag_flag);
        EXPECT_EQ(TAG_ask_pointer_of_tag(OM_ask_object_tag(r1)), r1);
        /* The objects after it read right: found through the file's tags. */
        const TAG_t t2 = TAG_ask_tag_of_handle_info_tol(copy, uint32_t(OM_ask_object_id_of_object(d2)));
        const TAG_t tm = TAG_ask_tag_of_handle_info_tol(copy, uint32_t(OM_ask_object_id_of_object(m)));
        ASSERT_NE(t2, TAG_t(0));
        ASSERT_NE(tm, TAG_t(0));
        void *r2 = TAG_ask_pointer_of_tag(t2);
        void *rm = TAG_ask_pointer_of_tag(tm);
        ASSERT_NE(r2, nullptr);
        ASSERT_NE(rm, nullptr);
        const char *got2[1] = {};
        ASSERT_EQ(OM_ask_array_length(r2, d->texts, 0, nullptr), 1);
        OM_ask_texts(r2, d->texts, 0, 1, got2);
        EXPECT_STREQ(got2[0], "fine");
        EXPECT_STREQ(OM_ask_text(r2, d->tail), "second tail");
        EXPECT_EQ(get<int32_t>(rm, node, value), 5);
        /* The printout: the array being filled inside the object, where the stream stood (just
           past the flag byte; the whole file in one buffer) and the label's data. */
        const size_t p = flag_at + 1;
        char where[64];
        std::snprintf(where, sizeof where, "%zu (0x%zx)", p, p);
        const std::string expected = std::string(">>>>> attempting to recover from UTF8 string corruption\n"
                                                 "OM_read_file: error occurred whilst reading\n"
                                                 "for which the top object being read is\n"
                                                 "OM_read_file: main buffer currently at ") +
                                     where + " relative to start of OM data\n..." + lower_hex(bytes, p - 32, p) +
                                     " * " + lower_hex(bytes, p, p + 32) +
                                     "...\n"
                                     "OM_read_file: Cannot print diagnostics for offset buffer\n"
                                     "OM_read_file: Cannot print diagnostics for sub file id buffer\n"
                                     "This object started at ";
        EXPECT_EQ(out.substr(0, expected.size()), expected);
        const auto world = raised([] { OM_check_world(); });
        EXPECT_EQ(world.code, 0) << world.message;
    }
}

/* Objects of a class whose values hold nothing nested (a short and a pointer): after the first,
   each is read by the plan its class was given. A file cut inside the last of them fails there,
   and the printout still names that object as the one being filled (on the system log). */
TEST_F(Reader, AFailedReadNamesTheObjectItWasFillingByPlan)
{
    auto *schema = OM_create_schema("flat cells", 1);
    const int cell = OM_create_class(schema, OM_storable_object_c, "flat cell");
    const int code = OM_create_attribute(cell, "code", OM_type_short, 0, nullptr, 0, -1);
    const int next = OM_create_attribute(cell, "next", OM_type_pointer, 0, nullptr, 0, -1);
    OM_root_object_s *root = OM_create_root_object(nullptr, fresh_file("flat cells"));
    void *previous = nullptr;
    for (int i = 0; i < 4; ++i) {
        void *o = OM_create_object(cell);
        OM_init_storable_object(o, root);
        put<int16_t>(o, cell, code, int16_t(100 + i));
        if (previous)
            put<void *>(previous, cell, next, o);
        else
            OM_set_file_head(root, o);
        previous = o;
    }
    const std::string file = path("flat cells.om");
    ASSERT_EQ(OM_write_file(root, file.c_str(), 0x1), 0);
    const std::string good = kvtest::read_file(file);
    const Layout l = layout_of(good);
    ASSERT_EQ(l.N, 5); /* the root and four cells */

    /* Whole, the chain reads back. */
    TAG_file_t *copy = fresh_file("flat cells copy");
    void *read = nullptr;
    const auto whole = raised([&] { read = OM_read_file(copy, file.c_str()); });
    ASSERT_EQ(whole.code, 0) << whole.message;
    ASSERT_NE(read, nullptr);
    std::vector<int16_t> codes;
    for (void *o = OM_ask_file_head(read); o && codes.size() < 5; o = get<void *>(o, cell, next))
        codes.push_back(get<int16_t>(o, cell, code));
    EXPECT_EQ(codes, (std::vector<int16_t>{100, 101, 102, 103}));

    /* Cut one byte into the last cell's short. */
    const size_t last = size_t(i32(good, l.first_offset + 4 * size_t(l.N - 1)));
    const std::string cut_path = path("flat cells cut.om");
    kvtest::write_file(cut_path, good.substr(0, last + 1));
    TAG_file_t *cut = fresh_file("flat cells cut");
    const std::string log_before = kvtest::system_log();
    testing::internal::CaptureStdout();
    const UNDO_markpoint mark = UNDO_set_markpoint();
    const auto r = raised([&] { OM_read_file(cut, cut_path.c_str()); });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string log = kvtest::system_log().substr(log_before.size());
    EXPECT_EQ(r.code, 580066) << r.message;
    EXPECT_EQ(out.rfind("OM_read_file: error occurred whilst reading\nOM_read_file: main buffer currently at ", 0),
              0u)
        << out;
    EXPECT_NE(log.find("is an instance of flat cell"), std::string::npos) << log;
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
    EXPECT_EQ(UNDO_to_markpoint(mark, nullptr, nullptr), 0);
}

/* A file whose sub file id table gives a tagged object 0: a first step by class reads the object
   without a tag, and a read by tags of what it was given refuses it. */
TEST_F(Reader, ReadByTagsRefusesASubFileIdOfZero)
{
    build();
    const std::string file = path("zero sfid.om");
    ASSERT_EQ(OM_write_file(n0, file.c_str(), 0x1), 0);
    std::string bytes = kvtest::read_file(file);
    const Layout l = layout_of(bytes);
    const uint32_t id2 = uint32_t(OM_ask_object_id_of_object(n2));
    size_t at = 0;
    for (int32_t k = 0; k < l.T && !at; ++k)
        if (uint32_t(i32(bytes, l.first_sfid + 4 * size_t(k))) == id2)
            at = l.first_sfid + 4 * size_t(k);
    ASSERT_NE(at, 0u) << "n2's sub file id is in the table";
    set_i32(bytes, at, 0);
    const std::string bad = path("zero sfid bad.om");
    kvtest::write_file(bad, bytes);
    TAG_file_t *copy = fresh_file("zero sfid copy");
    const int wanted[] = {node};
    testing::internal::CaptureStdout();
    const auto first = raised([&] { OM_selective_read_file(nullptr, copy, bad.c_str(), 1, wanted, 0); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(first.code, 0) << first.message << out;
    auto *root = OM_ask_root_object(TAG_ask_pointer_of_tag(TAG_ask_tag_of_handle_info_tol(copy, uint32_t(OM_ask_object_id_of_object(n0)))));
    ASSERT_NE(root, nullptr);
    void *r0 = OM_ask_file_head(root);
    void *r1 = get<void *>(r0, node, next);
    void *r2 = get<void *>(r1, node, pal);
    ASSERT_NE(r2, nullptr);
    EXPECT_FALSE(static_cast<OM_object_t *>(r2)->om_flags & OM_tag_flag);
    const TAG_t t2 = OM_ask_object_tag(r2);
    const auto r = raised([&] { OM_selective_read_objects(root, copy, 1, &t2); });
    EXPECT_EQ(r.code, 580108) << r.message;
    EXPECT_NE(r.message.find("has a sub file id equal to 0"), std::string::npos) << r.message;
    EXPECT_EQ(TAG_ask_load_state_of_file_id(copy), 1);
}

namespace {

/* The post_load method of the class "loud": notes its object, whether the object still carries
   a traversal mark and how many marks are left, and fails at the call numbered fail_at. */
struct LoudPostLoad {
    struct Call {
        void *object;
        bool marked;
        int marks;
    };
    static inline std::vector<Call> calls;
    static inline size_t fail_at = 0;
    static void run(void *object)
    {
        calls.push_back({object, (static_cast<OM_object_t *>(object)->om_flags & OM_visit_flag) != 0,
                         OM__number_of_traversal_marks});
        if (calls.size() == fail_at)
            ERROR_raise("test_om_read", __LINE__, 4242, "loud post_load failed");
    }
    OM_descriptor_word_t pub[OM_PUBLIC_DESCRIPTOR_WORDS] = {};
    OM_descriptor_word_t prot[OM_PROTECTED_DESCRIPTOR_WORDS] = {};
    OM_descriptor_word_t priv[OM_PRIVATE_DESCRIPTOR_WORDS] = {};
    OM_descriptor_word_t init[OM_INITIALISER_DESCRIPTOR_WORDS] = {};
};

} // namespace

/* After the objects are read, each loses its traversal mark and then its post_load runs, in
   label order: a post_load meets its own object unmarked and the objects after it still marked.
   A post_load that fails ends the read with its error and leaves no mark behind. */
TEST_F(Reader, PostLoadMethodsRunInLabelOrderEachOnAnUnmarkedObject)
{
    static LoudPostLoad tables;
    const int loud = OM_create_class(OM_lookup_schema("rtest", 2), OM_storable_object_c, "loud");
    const int link = omtest::simple_attribute(loud, "link", OM_type_pointer);
    OM_init_class_descriptor(loud, OM_storable_object_c, int(sizeof tables.pub), tables.pub, int(sizeof tables.prot),
                             tables.prot, int(sizeof tables.priv), tables.priv, int(sizeof tables.init), tables.init,
                             0, nullptr);
    tables.priv[2] = reinterpret_cast<OM_descriptor_word_t>(LoudPostLoad::run);
    void *chain[3] = {};
    for (void *&o : chain) {
        o = OM_create_object(loud);
        OM_init_storable_object(o, a);
    }
    OM_set_file_head(a, chain[0]);
    put<void *>(chain[0], loud, link, chain[1]);
    put<void *>(chain[1], loud, link, chain[2]);
    const std::string file = path("loud.om");
    ASSERT_EQ(raised([&] { OM_write_file(chain[0], file.c_str(), 0x1); }).code, 0);

    LoudPostLoad::calls.clear();
    LoudPostLoad::fail_at = 0;
    void *r0 = nullptr;
    const auto r = raised([&] { r0 = OM_read_file(fresh_file("loud copy"), file.c_str()); });
    ASSERT_EQ(r.code, 0) << r.message;
    ASSERT_NE(r0, nullptr);
    void *r1 = get<void *>(r0, loud, link);
    ASSERT_NE(r1, nullptr);
    void *const read[3] = {r0, r1, get<void *>(r1, loud, link)};
    ASSERT_EQ(LoudPostLoad::calls.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(LoudPostLoad::calls[k].object, read[k]);
        EXPECT_FALSE(LoudPostLoad::calls[k].marked);
        EXPECT_EQ(LoudPostLoad::calls[k].marks, int(2 - k)) << "the objects after it keep their marks";
    }
    EXPECT_EQ(OM__number_of_traversal_marks, 0);

    /* The second post_load fails: the third never runs, and its object's mark is gone. */
    LoudPostLoad::calls.clear();
    LoudPostLoad::fail_at = 2;
    testing::internal::CaptureStdout();
    const auto f = raised([&] { OM_read_file(fresh_file("loud failing"), file.c_str()); });
    testing::internal::GetCapturedStdout();
    LoudPostLoad::fail_at = 0;
    EXPECT_EQ(f.code, 4242) << f.message;
    EXPECT_EQ(LoudPostLoad::calls.size(), 2u);
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
}
