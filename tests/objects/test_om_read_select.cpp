// Selective and stepwise loading: files saved by OM_write_file read in steps into fresh file ids
// (the saved objects stay loaded under their own file, so every expectation comes from them):
// by classes (with and without subclasses, lazily past a schema version the system lacks), by
// tags (one tag of 10^5 objects with a handful of read calls, counted by file functions of the
// test's own), then the remaining objects; stubs for the objects left out and their
// replacement; load states; refusal of a file changed between steps and of a foreign root; the
// argument errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_file.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_stub.h>
#include <torvo/om_tag.h>
#include <torvo/om_unload.h>
#include <torvo/om_verify.h>
#include <torvo/mach.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"
#include "om_scene.h"
#include "tools/kv_test_support.h"
#include "tools/om_read_world.h"

namespace {

using kvtest::raised;
using omscene::get;
using omscene::put;

/* File functions that count the calls and pass them on to the ones in force before. */
struct IoCounts {
    int open = 0, read = 0, seek = 0, close = 0;
};
IoCounts io_counts;
OM_open_fn_t base_open;
OM_read_fn_t base_read;
OM_write_fn_t base_write;
OM_close_fn_t base_close;
OM_seek_fn_t base_seek;

int count_open(const char *path, int option) { return ++io_counts.open, base_open(path, option); }
int count_read(int d, void *b, unsigned n) { return ++io_counts.read, base_read(d, b, n); }
int count_close(int d) { return ++io_counts.close, base_close(d); }
int count_seek(int d, int offset, int origin) { return ++io_counts.seek, base_seek(d, offset, origin); }

/* The model of the reader's tests plus classes of this test's own schema "stest" 1: plain (an
   untagged storable object with a pointer p and an int k), leaf (a subclass of node), tiny (a
   tagged object with an int k) and holder (tagged, with an array of pointers items). */
/* Of the reader tests' world it uses the first file only (file_b stays unmade). */
class Select : public ::testing::Test, protected omread::World {
protected:
    int plain = 0, plain_p = 0, plain_k = 0, leaf = 0, tiny = 0, tiny_k = 0, holder = 0, items = 0;
    /* The scene: n0 (head) -> n1 -> l0 (leaf) -> n0 by next; n0.ghost = u0, u0.p = n1; n1.ghost =
       u1, u1.p = u0 (plain objects); n0.pal = l0 (two-way). */
    void *n0 = nullptr, *n1 = nullptr, *l0 = nullptr, *u0 = nullptr, *u1 = nullptr;

    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        dir = kvtest::tmp_dir();
        static_cast<omread::Model &>(*this) = omread::make_model();
        auto *schema = OM_create_schema("stest", 1);
        plain = OM_create_class(schema, OM_storable_object_c, "plain");
        plain_p = OM_create_attribute(plain, "p", OM_type_pointer, 0, nullptr, 0, -1);
        plain_k = OM_create_attribute(plain, "k", OM_type_int, 0, nullptr, 0, -1);
        leaf = OM_create_class(schema, node, "leaf");
        tiny = OM_create_class(schema, OM_tagged_object_c, "tiny");
        tiny_k = OM_create_attribute(tiny, "k", OM_type_int, 0, nullptr, 0, -1);
        holder = OM_create_class(schema, OM_tagged_object_c, "holder");
        const int variable[] = {-1};
        items = OM_create_attribute(holder, "items", OM_type_pointer, 1, variable, 0, -1);
        dm = OM_ask_tag_data_manager_id();
        file_a = TAG_create_file(TAG_dm_index_t(dm), "saved file");
        a = OM_create_root_object(nullptr, file_a);
        OM_ask_io_functions(&base_open, &base_read, &base_write, &base_close, &base_seek);
    }

    void TearDown() override { OM_set_default_io_functions(); }

    void count_io()
    {
        io_counts = IoCounts{};
        OM_set_io_functions(count_open, count_read, base_write, count_close, count_seek);
    }

    void *make_plain(int k)
    {
        void *o = OM_create_object(plain);
        OM_init_storable_object(o, a);
        put<int32_t>(o, plain, plain_k, k);
        return o;
    }

    void build()
    {
        n0 = omscene::make_tagged(node, a);
        OM_set_file_head(a, n0);
        n1 = omscene::make_tagged(node, a);
        l0 = omscene::make_tagged(leaf, a);
        u0 = make_plain(10);
        u1 = make_plain(11);
        put<void *>(n0, node, next, n1);
        put<void *>(n1, node, next, l0);
        put<void *>(l0, node, next, n0);
        put<int32_t>(n0, node, value, 100);
        put<int32_t>(n1, node, value, 101);
        put<int32_t>(l0, node, value, 102);
        put<void *>(n0, node, ghost, u0);
        put<void *>(u0, plain, plain_p, n1);
        put<void *>(n1, node, ghost, u1);
        put<void *>(u1, plain, plain_p, u0);
        OM_set_pointer(n0, pal, l0);
    }

    std::string save(const std::string &leaf_name, int flags = 0x5)
    {
        const std::string path = dir + "/" + leaf_name;
        const auto w = raised([&] { OM_write_file(n0, path.c_str(), flags); });
        EXPECT_EQ(w.code, 0) << w.message;
        return path;
    }

    /* The object of a fresh file that stands for a saved object: the pointer of the file's tag
       with the saved object's sub file id (null when there is no such tag). */
    static void *copy_of(TAG_file_t *f, const void *saved)
    {
        const TAG_t t = TAG_ask_tag_of_handle_info_tol(f, OM_ask_object_id_of_object(saved));
        return t ? TAG_ask_pointer_of_tag(t) : nullptr;
    }

    static int isa(const void *o) { return static_cast<const OM_object_t *>(o)->isa; }

    /* The inter-file stubs whose tag lies in a file. */
    static int stubs_of(TAG_file_t *f)
    {
        int n = 0;
        for (OM_stub_s *s = OM__init_stub_iterator(); s; s = OM__next_stub_iterator())
            n += TAG_ask_file_id_of_tag(OM_ask_object_tag(s)) == f;
        OM__reset_stub_iterator();
        return n;
    }

    static void expect_world_clean()
    {
        const auto check = raised([] { OM_check_world(); });
        EXPECT_EQ(check.code, 0) << check.message;
        const auto verify = raised([] { OM_verify_world(); });
        EXPECT_EQ(verify.code, 0) << verify.message;
    }
};

/* A read by classes takes the root, its save audit and the plain objects; the objects left out
   are stubs with the class of the object they stand for; the remaining read replaces them and
   reads nothing twice; then the file is fully loaded and nothing opens it again. */
TEST_F(Select, ByClassesThenRemainingObjects)
{
    build();
    for (int flags : {0x1, 0x5}) {
        SCOPED_TRACE(flags);
        const std::string path = save("classes" + std::to_string(flags) + ".om", flags);
        TAG_file_t *f = fresh_file(path);
        const int wanted[] = {plain};
        void *result = nullptr;
        const auto r = raised([&] { result = OM_selective_read_file(nullptr, f, path.c_str(), 1, wanted, 0); });
        ASSERT_EQ(r.code, 0) << r.message;
        EXPECT_EQ(TAG_ask_load_state_of_file_id(f), 1);
        /* The saved object n0 is not read: the result is the root's file head, a stub of n0. */
        ASSERT_NE(result, nullptr);
        ASSERT_TRUE(OM_is_stub(result));
        EXPECT_EQ(TAG_ask_sub_file_id_of_tag(OM_ask_object_tag(result)), OM_ask_object_id_of_object(n0));
        EXPECT_EQ(static_cast<OM_stub_s *>(result)->object_class, node);
        auto *root = static_cast<OM_root_object_s *>(copy_of(f, a));
        ASSERT_NE(root, nullptr);
        EXPECT_NE(root, a);
        EXPECT_EQ(OM_ask_file_head(root), result);
        /* The plain objects, found through the root's untagged objects array. */
        ASSERT_NE(root->untagged_objects, nullptr);
        ASSERT_EQ(root->untagged_objects->number_of_elements, 2);
        void *r0 = root->untagged_objects->values()[0], *r1 = root->untagged_objects->values()[1];
        ASSERT_NE(r0, nullptr);
        ASSERT_NE(r1, nullptr);
        if (get<int32_t>(r0, plain, plain_k) == 11)
            std::swap(r0, r1);
        EXPECT_EQ(get<int32_t>(r0, plain, plain_k), 10);
        EXPECT_EQ(get<int32_t>(r1, plain, plain_k), 11);
        EXPECT_EQ(get<void *>(r1, plain, plain_p), r0) << "a reference inside the selection";
        void *n1_stub = get<void *>(r0, plain, plain_p);
        ASSERT_TRUE(OM_is_stub(n1_stub));
        EXPECT_EQ(static_cast<OM_stub_s *>(n1_stub)->object_class, node);
        EXPECT_EQ(TAG_ask_sub_file_id_of_tag(OM_ask_object_tag(n1_stub)), OM_ask_object_id_of_object(n1));
        EXPECT_EQ(stubs_of(f), 2);

        void *rest = nullptr;
        count_io();
        const auto rr = raised([&] { rest = OM_read_remaining_objects(root, f); });
        OM_set_default_io_functions();
        ASSERT_EQ(rr.code, 0) << rr.message;
        EXPECT_EQ(io_counts.open, 1);
        EXPECT_EQ(io_counts.close, 1);
        EXPECT_EQ(TAG_ask_load_state_of_file_id(f), 0);
        void *c0 = copy_of(f, n0), *c1 = copy_of(f, n1), *cl = copy_of(f, l0);
        ASSERT_NE(c0, nullptr);
        ASSERT_FALSE(OM_is_stub(c0));
        EXPECT_EQ(rest, c0);
        EXPECT_EQ(OM_ask_file_head(root), c0) << "the file head's stub replaced";
        EXPECT_EQ(get<void *>(c0, node, ghost), r0) << "the plain object read by classes is not read twice";
        EXPECT_EQ(get<void *>(c1, node, ghost), r1);
        EXPECT_EQ(get<void *>(r0, plain, plain_p), c1) << "the stub of n1 replaced";
        EXPECT_EQ(get<void *>(c0, node, next), c1);
        EXPECT_EQ(get<void *>(c1, node, next), cl);
        EXPECT_EQ(get<void *>(cl, node, next), c0);
        EXPECT_EQ(get<void *>(c0, node, pal), cl);
        EXPECT_EQ(isa(cl), leaf);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(get<int32_t>(std::vector<void *>{c0, c1, cl}[size_t(i)], node, value), 100 + i);
        EXPECT_EQ(root->untagged_objects, nullptr);
        EXPECT_EQ(stubs_of(f), 0);
        expect_world_clean();

        /* Fully loaded: every entry point answers NULL without opening the file. */
        count_io();
        const TAG_t t = OM_ask_object_tag(c1);
        EXPECT_EQ(OM_read_remaining_objects(root, f), nullptr);
        EXPECT_EQ(OM_selective_read_objects(root, f, 1, &t), nullptr);
        EXPECT_EQ(OM_selective_read_file(root, f, path.c_str(), 1, wanted, 0), nullptr);
        EXPECT_EQ(OM_read_file(f, path.c_str()), nullptr);
        OM_set_default_io_functions();
        EXPECT_EQ(io_counts.open, 0);
    }
}

/* A class with its subclasses, or alone; the class left out stays a stub. */
TEST_F(Select, ByClassWithAndWithoutSubclasses)
{
    build();
    for (bool with : {true, false}) {
        SCOPED_TRACE(with);
        const std::string path = save(with ? "with.om" : "without.om");
        TAG_file_t *f = fresh_file(path);
        const int wanted[] = {node};
        void *result = nullptr;
        const auto r = raised([&] { result = OM_selective_read_file(nullptr, f, path.c_str(), 1, wanted, with); });
        ASSERT_EQ(r.code, 0) << r.message;
        void *c0 = copy_of(f, n0), *c1 = copy_of(f, n1), *cl = copy_of(f, l0);
        EXPECT_EQ(result, c0);
        ASSERT_FALSE(OM_is_stub(c0));
        ASSERT_FALSE(OM_is_stub(c1));
        EXPECT_EQ(get<void *>(c0, node, next), c1);
        ASSERT_NE(cl, nullptr);
        EXPECT_EQ(OM_is_stub(cl), !with);
        EXPECT_EQ(get<void *>(c1, node, next), cl);
        EXPECT_EQ(get<void *>(c0, node, pal), cl);
        if (!with) {
            EXPECT_EQ(static_cast<OM_stub_s *>(cl)->object_class, leaf);
        } else {
            EXPECT_EQ(get<void *>(cl, node, next), c0);
        }
        /* The plain objects are left out: local file stubs in the untagged objects array. */
        void *g = get<void *>(c0, node, ghost);
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(OM_is_stub(g));
        auto *root = OM_ask_root_object(c0);
        ASSERT_NE(root->untagged_objects, nullptr);
        const auto *vals = root->untagged_objects->values();
        EXPECT_NE(std::find(vals, vals + root->untagged_objects->number_of_elements, g),
                  vals + root->untagged_objects->number_of_elements);
        const auto rr = raised([&] { OM_read_remaining_objects(root, f); });
        ASSERT_EQ(rr.code, 0) << rr.message;
        void *u = get<void *>(c0, node, ghost);
        ASSERT_FALSE(OM_is_stub(u));
        EXPECT_EQ(get<int32_t>(u, plain, plain_k), 10);
        EXPECT_EQ(get<void *>(u, plain, plain_p), c1);
        EXPECT_EQ(get<void *>(get<void *>(c1, node, ghost), plain, plain_p), u);
        EXPECT_FALSE(OM_is_stub(copy_of(f, l0)));
        EXPECT_EQ(stubs_of(f), 0);
    }
    expect_world_clean();
}

/* A lazy read passes over a class whose schema version the system lacks; a read that is not lazy
   cannot. The file's handle of class "tiny" is made to name version 9 of "stest". */
TEST_F(Select, LazyReadLeavesClassesOfMissingSchemaVersionsUnresolved)
{
    build();
    void *t = omscene::make_tagged(tiny, a);
    put<int32_t>(t, tiny, tiny_k, 5);
    put<void *>(n1, node, other, t);
    const std::string path = save("lazy.om", 0x1);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    /* A kind-6 handle: schema name length 5 "stest", version 1, class name length 4 "tiny". */
    const std::string handle = std::string("\x05\x00stest\x01\x00\x00\x00\x04\x00tiny", 17);
    const size_t at = bytes.find(handle);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 7] = 9;
    const std::string changed = dir + "/lazy9.om";
    std::ofstream(changed, std::ios::binary) << bytes;

    const int wanted[] = {node};
    TAG_file_t *strict = fresh_file("strict");
    const auto s = raised([&] { OM_selective_read_file(nullptr, strict, changed.c_str(), 1, wanted, 1); });
    EXPECT_NE(s.code, 0);

    TAG_file_t *f = fresh_file(changed);
    void *result = nullptr;
    const auto r = raised([&] { result = OM_selective_read_file(nullptr, f, changed.c_str(), -1, wanted, 1); });
    ASSERT_EQ(r.code, 0) << r.message;
    EXPECT_EQ(OM_lookup_schema("stest", 9), nullptr) << "no schema version was loaded";
    void *c1 = copy_of(f, n1);
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(result, copy_of(f, n0));
    void *other_stub = get<void *>(c1, node, other);
    ASSERT_NE(other_stub, nullptr);
    ASSERT_TRUE(OM_is_stub(other_stub));
    EXPECT_EQ(static_cast<OM_stub_s *>(other_stub)->object_class, -1) << "its class is unknown";
    EXPECT_EQ(TAG_ask_sub_file_id_of_tag(OM_ask_object_tag(other_stub)), OM_ask_object_id_of_object(t));
}

/* One tag of a file of 10^5 objects: a handful of read calls against well over a hundred for the
   whole file; the object read is the one of the tag, with its value. */
TEST_F(Select, OneTagOfAHundredThousandObjectsTakesFewReadCalls)
{
    constexpr int kCount = 100000;
    void *h = omscene::make_tagged(holder, a);
    OM_set_file_head(a, h);
    OM_set_array_length(h, items, kCount, 0, nullptr);
    std::vector<void *> made(kCount);
    for (int i = 0; i < kCount; ++i) {
        made[size_t(i)] = omscene::make_tagged(tiny, a);
        put<int32_t>(made[size_t(i)], tiny, tiny_k, 7 * i + 3);
    }
    OM_set_pointers(h, items, 0, kCount, made.data());
    const std::string path = dir + "/many.om";
    ASSERT_EQ(OM_write_file(h, path.c_str(), 0x5), 0);

    TAG_file_t *whole = fresh_file("whole");
    count_io();
    ASSERT_NE(OM_read_file(whole, path.c_str()), nullptr);
    const int whole_reads = io_counts.read;

    /* A first step that reads the root alone (no object of class plain in the file). */
    TAG_file_t *f = fresh_file(path);
    const int wanted[] = {plain};
    ASSERT_EQ(raised([&] { OM_selective_read_file(nullptr, f, path.c_str(), 1, wanted, 0); }).code, 0);
    auto *root = static_cast<OM_root_object_s *>(copy_of(f, a));
    ASSERT_NE(root, nullptr);
    const int pick = 76543;
    const TAG_t tag = TAG_create_tag_for_pointer(f, OM_ask_object_id_of_object(made[pick]), 0, nullptr);
    count_io();
    const auto r = raised([&] { OM_selective_read_objects(root, f, 1, &tag); });
    OM_set_default_io_functions();
    ASSERT_EQ(r.code, 0) << r.message;
    void *got = TAG_ask_pointer_of_tag(tag);
    ASSERT_NE(got, nullptr);
    ASSERT_FALSE(OM_is_stub(got));
    EXPECT_EQ(isa(got), tiny);
    EXPECT_EQ(get<int32_t>(got, tiny, tiny_k), 7 * pick + 3);
    EXPECT_EQ(OM_ask_root_object(got), root);
    EXPECT_EQ(TAG_ask_load_state_of_file_id(f), 1);
    /* Header, the two tables, the root's bytes before and after, the object, the trailer. */
    EXPECT_LE(io_counts.read, 8);
    EXPECT_GT(whole_reads, 10 * io_counts.read) << whole_reads << " against " << io_counts.read;
    EXPECT_EQ(io_counts.open, 1);
    EXPECT_EQ(io_counts.close, 1);
}

/* A read by tags that meets references to objects left out makes stubs, which a later read by
   tags of those objects replaces. */
TEST_F(Select, ByTagsStubsForReferencesReplacedByLaterSteps)
{
    build();
    const std::string path = save("tags.om");
    TAG_file_t *f = fresh_file(path);
    const int wanted[] = {plain};
    ASSERT_EQ(raised([&] { OM_selective_read_file(nullptr, f, path.c_str(), 1, wanted, 0); }).code, 0);
    auto *root = static_cast<OM_root_object_s *>(copy_of(f, a));
    ASSERT_NE(root, nullptr);
    const TAG_t t1 = OM_ask_object_tag(copy_of(f, n1)); /* the stub's tag */
    ASSERT_EQ(raised([&] { OM_selective_read_objects(root, f, 1, &t1); }).code, 0);
    void *c1 = copy_of(f, n1);
    ASSERT_FALSE(OM_is_stub(c1));
    EXPECT_EQ(get<int32_t>(c1, node, value), 101);
    void *l_stub = get<void *>(c1, node, next);
    ASSERT_TRUE(OM_is_stub(l_stub));
    EXPECT_EQ(static_cast<OM_stub_s *>(l_stub)->object_class, leaf);
    /* n1's ghost, u1, was read by the first step. */
    void *g = get<void *>(c1, node, ghost);
    ASSERT_FALSE(OM_is_stub(g));
    EXPECT_EQ(get<int32_t>(g, plain, plain_k), 11);
    const TAG_t tl = OM_ask_object_tag(l_stub);
    ASSERT_EQ(raised([&] { OM_selective_read_objects(root, f, 1, &tl); }).code, 0);
    void *cl = copy_of(f, l0);
    ASSERT_FALSE(OM_is_stub(cl));
    EXPECT_EQ(get<void *>(c1, node, next), cl) << "the earlier step's stub replaced";
    EXPECT_EQ(TAG_ask_load_state_of_file_id(f), 1);
    ASSERT_EQ(raised([&] { OM_read_remaining_objects(root, f); }).code, 0);
    EXPECT_EQ(get<void *>(cl, node, next), copy_of(f, n0));
    EXPECT_EQ(copy_of(f, n1), c1) << "not read twice";
    EXPECT_EQ(stubs_of(f), 0);
    expect_world_clean();
}

/* A later step refuses a file saved again since the first step (same object count, or another),
   and a root that is not the file's; the load state stays 1. */
TEST_F(Select, LaterStepRefusesAChangedFileAndAForeignRoot)
{
    build();
    struct Case {
        const char *name;
        bool add_object;
    };
    const Case cases[] = {{"saved again", false}, {"object added", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = save(std::string(c.name) + ".om");
        TAG_file_t *f = fresh_file(path);
        const int wanted[] = {plain};
        ASSERT_EQ(raised([&] { OM_selective_read_file(nullptr, f, path.c_str(), 1, wanted, 0); }).code, 0);
        auto *root = static_cast<OM_root_object_s *>(copy_of(f, a));
        ASSERT_NE(root, nullptr);
        if (c.add_object)
            put<void *>(u1, plain, plain_p, make_plain(12));
        save(std::string(c.name) + ".om");
        const auto r = raised([&] { OM_read_remaining_objects(root, f); });
        EXPECT_EQ(r.code, 580105) << r.message;
        EXPECT_EQ(TAG_ask_load_state_of_file_id(f), 1);
        EXPECT_TRUE(OM_is_stub(OM_ask_file_head(root)));
    }
    /* The saved file unchanged, but the root given is the saved root of another file. */
    const std::string path = save("foreign.om");
    TAG_file_t *f = fresh_file(path);
    const int wanted[] = {plain};
    ASSERT_EQ(raised([&] { OM_selective_read_file(nullptr, f, path.c_str(), 1, wanted, 0); }).code, 0);
    const auto r = raised([&] { OM_read_remaining_objects(a, f); });
    EXPECT_EQ(r.code, 580106) << r.message;
    auto *root = static_cast<OM_root_object_s *>(copy_of(f, a));
    ASSERT_EQ(raised([&] { OM_read_remaining_objects(root, f); }).code, 0);
    EXPECT_EQ(TAG_ask_load_state_of_file_id(f), 0);
}

/* Unloading a file loaded in part leaves a clean world: its untagged objects array holding
   objects read (by class plain) or local file stubs (by class node), its head a stub or not. */
TEST_F(Select, FileLoadedInPartUnloads)
{
    build();
    for (int which : {plain, node}) {
        SCOPED_TRACE(which);
        const std::string path = save("unload" + std::to_string(which) + ".om");
        TAG_file_t *f = fresh_file(path);
        const int wanted[] = {which};
        ASSERT_EQ(raised([&] { OM_selective_read_file(nullptr, f, path.c_str(), 1, wanted, 1); }).code, 0);
        auto *root = static_cast<OM_root_object_s *>(copy_of(f, a));
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->untagged_objects, nullptr);
        const auto u = raised([&] { OM_unload_files(1, &root); });
        ASSERT_EQ(u.code, 0) << u.message;
        expect_world_clean();
    }
}

TEST_F(Select, BadArguments)
{
    build();
    const std::string path = save("args.om");
    TAG_file_t *f = fresh_file(path);
    const int wanted[] = {node};
    struct Case {
        const char *what;
        std::function<void()> call;
        int code;
        const char *text;
    };
    const TAG_t none = 0;
    const Case cases[] = {
        {"no classes", [&] { OM_selective_read_file(nullptr, f, path.c_str(), 0, wanted, 0); }, ERROR_INTERNAL,
         "no classes specified for OM_selective_read_file"},
        {"no tags", [&] { OM_selective_read_objects(a, f, 0, &none); }, 580107,
         "bad n_objects (0) for OM_selective_read_objects"},
        {"no root", [&] { OM_read_remaining_objects(nullptr, f); }, 580106, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = raised(c.call);
        EXPECT_EQ(r.code, c.code) << r.message;
        if (c.text) {
            EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
        }
        EXPECT_EQ(TAG_ask_load_state_of_file_id(f), 2);
    }
}

} // namespace

/* ---- reader hooks ------------------------------------------------------------------------------ */

namespace {

std::string hook_prefix;
std::vector<std::string> hook_names;
TAG_t hook_tag = 0;
int hook_state = 2;

char *to_tagged_text(OM_root_object_s *, const char *text) { return SM_string_copy((std::string("8bit:") + text).c_str()); }
/* Text from no storage-manager block: inside a zeroed buffer, so that the check can read the
   words around it. */
char *static_text(OM_root_object_s *, const char *)
{
    static char area[256];
    std::strcpy(area + 128, "not from the storage manager");
    return area + 128;
}
char *upper_text(const char *utf8)
{
    std::string s(utf8);
    for (char &c : s)
        c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    return SM_string_copy(s.c_str());
}
void rename_files(const char *prefix, char **name, char **user)
{
    hook_prefix = prefix;
    hook_names.push_back(*name);
    *name = SM_string_copy((std::string("renamed ") + *name).c_str());
    *user = SM_string_copy("hook user");
}
TAG_t give_tag(TAG_file_t *, uint32_t, int, int *state)
{
    *state = hook_state;
    return hook_tag;
}

/* The model with a UTF-8 text u on plain objects; the saved head's u0 holds "Grüße". */
class Hooks : public Select {
protected:
    int utext = 0;
    void SetUp() override
    {
        Select::SetUp();
        utext = OM_create_attribute(plain, "utext", OM_type_string, 0, nullptr, OM_prop_utf8, -1);
        OM_set_string_conversion_fn(nullptr);
        OM_set_korean_conversion_fn(nullptr);
        OM_register_tag_file_post_read(nullptr);
        OM_remove_resolve_ref_callback();
    }
    void TearDown() override
    {
        OM_set_string_conversion_fn(nullptr);
        OM_set_korean_conversion_fn(nullptr);
        OM_register_tag_file_post_read(nullptr);
        OM_remove_resolve_ref_callback();
        Select::TearDown();
    }
    static std::string utf8_of(const void *o, int cls, int att)
    {
        const void *s = get<void *>(o, cls, att);
        return s ? std::string(static_cast<const char *>(s) + 10) : std::string("(null)");
    }
    /* The saved file, and a copy whose UTF-8 string is stored as an 8-bit one (flag 3). */
    std::string save_texts(std::string *as_8bit)
    {
        build();
        put<void *>(u0, plain, utext, OM_create_utf8_string("Gr\xc3\xbc\xc3\x9f"
                                                            "e"));
        const std::string path = save("texts.om", 0x1);
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string stored = std::string("\x08\x00\x00\x00Gr\xc3\xbc\xc3\x9f"
                                               "e\x00",
                                               12);
        const size_t at = bytes.find(stored);
        if (at == std::string::npos || at == 0) {
            ADD_FAILURE() << "the stored string is not in the file";
            return path;
        }
        EXPECT_EQ(bytes[at - 1], 4) << "a UTF-8 string is stored with flag 4";
        bytes[at - 1] = 3;
        *as_8bit = dir + "/texts8.om";
        std::ofstream(*as_8bit, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(Hooks, StringConversionTurnsEightBitTextIntoUtf8)
{
    std::string eight;
    save_texts(&eight);
    const auto none = raised([&] { OM_read_file(fresh_file("no hook"), eight.c_str()); });
    EXPECT_EQ(none.code, ERROR_INTERNAL);
    EXPECT_NE(none.message.find("no text conversion function registered"), std::string::npos) << none.message;
    OM_set_string_conversion_fn(to_tagged_text);
    TAG_file_t *f = fresh_file("hooked");
    ASSERT_EQ(raised([&] { OM_read_file(f, eight.c_str()); }).code, 0);
    EXPECT_EQ(utf8_of(get<void *>(copy_of(f, n0), node, ghost), plain, utext), "8bit:Gr\xc3\xbc\xc3\x9f"
                                                                                "e");
    if (MACH__checking_level > 0) {
        OM_set_string_conversion_fn(static_text);
        const auto bad = raised([&] { OM_read_file(fresh_file("static"), eight.c_str()); });
        EXPECT_EQ(bad.code, ERROR_INTERNAL);
        EXPECT_NE(bad.message.find("is not storage-manager memory"), std::string::npos) << bad.message;
    }
}

TEST_F(Hooks, KoreanConversionRewritesEveryUtf8String)
{
    std::string eight;
    const std::string path = save_texts(&eight);
    OM_set_korean_conversion_fn(upper_text);
    TAG_file_t *f = fresh_file("korean");
    ASSERT_EQ(raised([&] { OM_read_file(f, path.c_str()); }).code, 0);
    EXPECT_EQ(utf8_of(get<void *>(copy_of(f, n0), node, ghost), plain, utext), "GR\xc3\xbc\xc3\x9f"
                                                                                "E");
    expect_world_clean();
}

/* The file refers to an object of "other file": the hook sees its name and the prefix of the
   name the file is read under, and renames it; the stub lands in the renamed file. */
TEST_F(Hooks, TagFilePostReadRenamesReferencedFiles)
{
    build();
    TAG_file_t *other_file = TAG_create_file(TAG_dm_index_t(dm), "other file");
    OM_root_object_s *b = OM_create_root_object(nullptr, other_file);
    void *x = omscene::make_tagged(node, b);
    OM_set_file_head(b, x);
    put<void *>(n1, node, other, x);
    const std::string path = save("refers.om", 0x1);
    hook_names.clear();
    OM_register_tag_file_post_read(rename_files);
    TAG_file_t *f = fresh_file(path + " version 2");
    ASSERT_EQ(raised([&] { OM_read_file(f, path.c_str()); }).code, 0);
    EXPECT_EQ(hook_prefix, path);
    ASSERT_EQ(hook_names.size(), 1u);
    EXPECT_EQ(hook_names[0], "other file");
    void *target = get<void *>(copy_of(f, n1), node, other);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(OM_is_stub(target));
    TAG_file_t *renamed = TAG_ask_file_id_of_tag(OM_ask_object_tag(target));
    EXPECT_STREQ(TAG_ask_filename_of_file_id(renamed), "renamed other file");
    EXPECT_STREQ(TAG_ask_user_string_of_file_id(renamed), "hook user");
}

/* The resolve-reference hook answers the tag of another object of the other file, with a
   reference state: the slot gets that object; 0 leaves the lookup to the reader. */
TEST_F(Hooks, ResolveReferenceHookChoosesTheTarget)
{
    build();
    TAG_file_t *other_file = TAG_create_file(TAG_dm_index_t(dm), "other file");
    OM_root_object_s *b = OM_create_root_object(nullptr, other_file);
    void *x = omscene::make_tagged(node, b), *y = omscene::make_tagged(node, b);
    OM_set_file_head(b, x);
    put<void *>(n1, node, other, x);
    const std::string path = save("resolve.om", 0x1);
    OM_add_resolve_ref_callback(give_tag);
    hook_tag = 0;
    TAG_file_t *f = fresh_file("resolve lookup");
    ASSERT_EQ(raised([&] { OM_read_file(f, path.c_str()); }).code, 0);
    EXPECT_EQ(get<void *>(copy_of(f, n1), node, other), x);
    hook_tag = OM_ask_object_tag(y);
    hook_state = 2;
    TAG_file_t *g = fresh_file("resolve hooked");
    ASSERT_EQ(raised([&] { OM_read_file(g, path.c_str()); }).code, 0);
    EXPECT_EQ(get<void *>(copy_of(g, n1), node, other), y);
    /* State 0: the target is not the object referenced; the default handler stores NULL. */
    hook_state = 0;
    TAG_file_t *h = fresh_file("resolve deleted");
    ASSERT_EQ(raised([&] { OM_read_file(h, path.c_str()); }).code, 0);
    EXPECT_EQ(get<void *>(copy_of(h, n1), node, other), nullptr);
    OM_remove_resolve_ref_callback();
    TAG_file_t *i = fresh_file("resolve removed");
    ASSERT_EQ(raised([&] { OM_read_file(i, path.c_str()); }).code, 0);
    EXPECT_EQ(get<void *>(copy_of(i, n1), node, other), x);
}

} // namespace

namespace {

/* Reads by classes need the object counts of format 4 and later. */
TEST_F(Select, ByClassesRefusesFormatsBeforeFour)
{
    build();
    const std::string path = save("format.om", 0x1);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        bytes[7] = char(version); /* the format version, little-endian at offset 7 */
        const std::string old = dir + "/format" + std::to_string(version) + ".om";
        std::ofstream(old, std::ios::binary) << bytes;
        TAG_file_t *f = fresh_file(old);
        const int wanted[] = {node};
        const auto r = raised([&] { OM_selective_read_file(nullptr, f, old.c_str(), 1, wanted, 0); });
        EXPECT_EQ(r.code, 580037);
        EXPECT_NE(r.message.find("Can not do selective load from file format " + std::to_string(version)),
                  std::string::npos)
            << r.message;
        EXPECT_EQ(TAG_ask_load_state_of_file_id(f), 2);
    }
}

} // namespace
