// Object copy on the booted object manager: shallow copies (no tag, strings shared or duplicated,
// arrays copied at their exact length, subobjects shared and noted), deleting a shallow copy
// leaves the shared subobjects to their owner, deep copies (subobjects copied and owned), copies
// in storage-manager memory (flag, no count, writes and frees refused), stub references copied
// with their slots and histories, and OM_copy_objects: references between members re-linked
// through the maps, back-pointers for the copies, post_copy order, qn_tag values mapped, and all
// or nothing when any pass fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/bpm.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_copy.h>
#include <torvo/om_map.h>
#include <torvo/om_meta.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/om_typed.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_vla_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/core/om_stub_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using Word = OM_descriptor_word_t;

constexpr int kInternalError = 65;
constexpr int kClientError = 4242;

/* What the client post_copy methods saw, in order, and the object whose post_copy raises. */
std::vector<void *> post_copied;
int raising_class = 0;

void record_post_copy(void *object)
{
    post_copied.push_back(object);
    if (raising_class && static_cast<OM_object_t *>(object)->isa == raising_class)
        ERROR_raise("test_om_copy", __LINE__, kClientError, "client post_copy failed");
}

struct Tables {
    Word pub[OM_PUBLIC_DESCRIPTOR_WORDS] = {};
    Word prot[OM_PROTECTED_DESCRIPTOR_WORDS] = {};
    Word priv[OM_PRIVATE_DESCRIPTOR_WORDS] = {};
    Word init[OM_INITIALISER_DESCRIPTOR_WORDS] = {};
    void install(int class_id, int superclass_id)
    {
        OM_init_class_descriptor(class_id, superclass_id, int(sizeof pub), pub, int(sizeof prot), prot, int(sizeof priv),
                                 priv, int(sizeof init), init, 0, nullptr);
        priv[10] = reinterpret_cast<Word>(record_post_copy);
    }
};
Tables thing_tables, part_tables;

/* Schema of the tests:
     thing (tagged)   p pointer, p2 two-way pointer, t two-way tag, tf tag[3], sub subobject pointer,
                      subs subobject pointer array (variable), ints int array (variable),
                      name shared string, q qn_tag, n int, names shared string array
                      (variable), u8 UTF-8 string, u8s UTF-8 string array (variable)
     part (subobject) n int
   Both classes tell post_copy to record_post_copy. */
class Copy : public ::testing::Test {
protected:
    int thing = 0, part = 0;
    int p = 0, p2 = 0, t = 0, tf = 0, sub = 0, subs = 0, ints = 0, name = 0, q = 0, n = 0, part_n = 0;
    int names = 0, u8 = 0, u8s = 0;
    TAG_file_t *file = nullptr;
    OM_root_object_s *root = nullptr;

    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        post_copied.clear();
        raising_class = 0;
        auto *schema = OM_create_schema("copytest", 1);
        thing = OM_create_class(schema, OM_tagged_object_c, "thing");
        part = OM_create_class(schema, OM_subobject_c, "part");
        const int variable[] = {-1}, three[] = {3};
        p = omtest::simple_attribute(thing, "p", OM_type_pointer);
        p2 = omtest::simple_attribute(thing, "p2", OM_type_pointer, OM_prop_two_way);
        t = omtest::simple_attribute(thing, "t", OM_type_tag, OM_prop_two_way);
        tf = OM_create_attribute(thing, "tf", OM_type_tag, 1, three, 0, -1);
        sub = omtest::simple_attribute(thing, "sub", OM_type_pointer, OM_prop_subobject);
        subs = OM_create_attribute(thing, "subs", OM_type_pointer, 1, variable, OM_prop_subobject, -1);
        ints = OM_create_attribute(thing, "ints", OM_type_int, 1, variable, 0, -1);
        name = omtest::simple_attribute(thing, "name", OM_type_string, OM_prop_shared);
        q = omtest::simple_attribute(thing, "q", OM_type_qn_tag);
        n = omtest::simple_attribute(thing, "n", OM_type_int);
        names = OM_create_attribute(thing, "names", OM_type_string, 1, variable, OM_prop_shared, -1);
        u8 = omtest::simple_attribute(thing, "u8", OM_type_utf8_string);
        u8s = OM_create_attribute(thing, "u8s", OM_type_utf8_string, 1, variable, 0, -1);
        part_n = omtest::simple_attribute(part, "pn", OM_type_int);
        OM_initialise_class(thing);
        OM_initialise_class(part);
        thing_tables.install(thing, OM_tagged_object_c);
        part_tables.install(part, OM_subobject_c);
        file = omtest::om_file("copy tests");
        root = OM_create_root_object(nullptr, file);
    }

    void *make(OM_root_object_s *in)
    {
        void *o = OM_create_object(thing);
        OM_init_tagged_object(o, in);
        return o;
    }
    void *make() { return make(root); }
    void *make_part(int value)
    {
        void *o = OM_create_object(part);
        OM_set_int(o, part_n, value);
        return o;
    }

    int offset(int id) { return OM_ask_attribute_offset(thing, id); }
    OM_attribute_s *att(int id) { return OM_ask_attribute_p(thing, id); }
    template <class T>
    static T slot(const void *o, int off)
    {
        T v;
        std::memcpy(&v, static_cast<const char *>(o) + off, sizeof v);
        return v;
    }
    template <class T>
    static void put(void *o, int off, T v)
    {
        OM__log(o);
        std::memcpy(static_cast<char *>(o) + off, &v, sizeof v);
    }
    static OM_object_t *head(const void *o) { return static_cast<OM_object_t *>(const_cast<void *>(o)); }
    static void *owner(const void *subobject) { return OM_ask_subobject_owner(subobject); }
    static int count(int class_id) { return OM_world->object_counts->values()[class_id]; }

    /* A thing holding a part in sub and two parts in subs. */
    void *with_parts(std::vector<void *> *parts = nullptr)
    {
        void *o = make();
        void *a = make_part(1), *b = make_part(2), *c = make_part(3);
        OM_set_pointer(o, sub, a);
        void *const two[] = {b, c};
        OM_replace_pointer_elems(o, subs, 0, 0, 2, two, 0, nullptr);
        if (parts)
            *parts = {a, b, c};
        return o;
    }
    /* The members of a set in its own order. */
    static std::vector<void *> members_of(void *set)
    {
        std::vector<void *> v;
        OM_for_all_in_set(
            set,
            [](void *member, void *data) -> kv_logical {
                static_cast<std::vector<void *> *>(data)->push_back(member);
                return 0;
            },
            &v);
        return v;
    }
    std::vector<void *> subs_of(const void *o)
    {
        std::vector<void *> v(size_t(OM_ask_array_length(o, subs, 0, nullptr)));
        if (!v.empty())
            OM_ask_pointers(o, subs, 0, int(v.size()), v.data());
        return v;
    }
};

/* ---- shallow copies ---------------------------------------------------------------------------- */

TEST_F(Copy, ShallowCopyRepairsWhatTheBytesGetWrong)
{
    std::vector<void *> parts;
    void *o = with_parts(&parts);
    const TAG_t source_tag = OM_ask_object_tag(o);
    /* ints grown one at a time: its array takes power-of-two capacities (mode bit set). */
    for (int i = 0; i < 5; ++i) {
        const int v = 10 + i;
        OM_replace_int_elems(o, ints, i, 0, 1, &v, 0, nullptr);
    }
    void *source_ints = slot<void *>(o, offset(ints));
    ASSERT_TRUE(head(source_ints)->om_flags & (OM_pow2_flag | OM_chunked_flag));
    OM_set_string(o, name, "shared text");
    auto *shared = slot<OM_string_s *>(o, offset(name));
    const int references = shared->reference_count;
    OM_set_int(o, n, 77);
    const int things = count(thing), int_vlas = count(OM_int_vla_c);

    void *c = OM_copy_object(o);

    // Tag and identity: no tag, the tag flag clear; counted as a new thing and a new array.
    EXPECT_EQ(static_cast<OM_tagged_head_t *>(c)->tag, 0u);
    EXPECT_FALSE(head(c)->om_flags & OM_tag_flag);
    EXPECT_EQ(OM_ask_object_tag(o), source_tag);
    EXPECT_EQ(count(thing), things + 1);
    EXPECT_EQ(count(OM_int_vla_c), int_vlas + 1);
    EXPECT_EQ(OM_ask_int(c, n), 77);
    // The shared string is held once more; the array is the copy's own, exact, same elements.
    EXPECT_EQ(slot<OM_string_s *>(c, offset(name)), shared);
    EXPECT_EQ(shared->reference_count, references + 1);
    void *copy_ints = slot<void *>(c, offset(ints));
    ASSERT_NE(copy_ints, nullptr);
    EXPECT_NE(copy_ints, source_ints);
    EXPECT_FALSE(head(copy_ints)->om_flags & (OM_pow2_flag | OM_chunked_flag));
    EXPECT_EQ(OM__sizeof_object(copy_ints), OM__sizeof_object_in_use(source_ints));
    int values[5] = {};
    OM_ask_ints(c, ints, 0, 5, values);
    EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{10, 11, 12, 13, 14}));
    // Subobjects are shared, still owned by the source, and the sharing is noted.
    EXPECT_EQ(OM_ask_pointer(c, sub), parts[0]);
    EXPECT_EQ(subs_of(c), (std::vector<void *>{parts[1], parts[2]}));
    EXPECT_EQ(owner(parts[0]), o);
    EXPECT_NE(omtest::system_log().find("Attempt to make shallow copy of object thing " + omtest::pointer_text(o) +
                                        " which has subobjects"),
              std::string::npos);
    // The copy is told; the source is not.
    EXPECT_EQ(post_copied, (std::vector<void *>{c}));
}

TEST_F(Copy, PrivateStringIsDuplicated)
{
    void *o = make();
    OM_string_s *mine = OM_create_string("only mine");
    put(o, offset(name), mine);
    const int strings = count(OM_string_c);
    void *c = OM_copy_object(o);
    auto *copied = slot<OM_string_s *>(c, offset(name));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, mine);
    EXPECT_STREQ(copied->chars(), "only mine");
    EXPECT_EQ(copied->reference_count, 0x7fffffff);
    EXPECT_EQ(count(OM_string_c), strings + 1);
    // Each goes with its own holder.
    OM_delete_object(c);
    EXPECT_EQ(count(OM_string_c), strings);
    EXPECT_STREQ(OM_ask_string(o, name), "only mine");
}

/* String arrays: shared elements counted once more; UTF-8 strings (held directly or as elements)
   copied byte for byte into objects of their own. */
TEST_F(Copy, StringArraysAndUtf8StringsAreCopiedPerElement)
{
    void *o = make();
    const char *texts[] = {"alpha", "beta"};
    OM_replace_string_elems(o, names, 0, 0, 2, texts, 0, nullptr);
    const char *u8_texts[] = {"gr\xc3\xbc\xc3\x9f" "e", "x"};
    OM__set_vla_pointer(o, static_cast<char *>(o) + offset(u8s),
                        OM__replace_utf8_strings(att(u8s), nullptr, 0, 0, 2, u8_texts));
    void *single = OM_create_utf8_string("\xe2\x82\xac");
    put(o, offset(u8), single);
    void *array = slot<void *>(o, offset(names));
    void *u8_array = slot<void *>(o, offset(u8s));
    auto element = [](void *vla, int i) {
        const int fixed = OM_class_index[head(vla)->isa]->size;
        return slot<void *>(vla, fixed + i * int(sizeof(void *)));
    };
    auto *alpha = static_cast<OM_string_s *>(element(array, 0));
    const int references = alpha->reference_count;

    void *c = OM_copy_object(o);

    void *copy_array = slot<void *>(c, offset(names));
    EXPECT_NE(copy_array, array);
    EXPECT_EQ(element(copy_array, 0), alpha);
    EXPECT_EQ(alpha->reference_count, references + 1);
    void *copy_u8_array = slot<void *>(c, offset(u8s));
    ASSERT_NE(copy_u8_array, nullptr);
    EXPECT_NE(copy_u8_array, u8_array);
    for (int i = 0; i < 2; ++i) {
        void *from = element(u8_array, i), *to = element(copy_u8_array, i);
        EXPECT_NE(to, from);
        ASSERT_EQ(OM__sizeof_object_in_use(to), OM__sizeof_object_in_use(from));
        EXPECT_EQ(std::memcmp(static_cast<char *>(to) + 4, static_cast<char *>(from) + 4,
                              size_t(OM__sizeof_object_in_use(from) - 4)),
                  0);
    }
    void *copy_single = slot<void *>(c, offset(u8));
    EXPECT_NE(copy_single, single);
    ASSERT_EQ(OM__sizeof_object_in_use(copy_single), OM__sizeof_object_in_use(single));
    EXPECT_EQ(std::memcmp(static_cast<char *>(copy_single) + 4, static_cast<char *>(single) + 4,
                          size_t(OM__sizeof_object_in_use(single) - 4)),
              0);
    OM_delete_object(c);
    EXPECT_EQ(alpha->reference_count, references);
    EXPECT_EQ(head(element(u8_array, 0))->isa, OM_utf8_string_c);
}

/* Deleting a shallow copy leaves the subobjects it shares (fixed slot and array) to their owner;
   deleting the owner then deletes them. */
TEST_F(Copy, DeletingAShallowCopyLeavesTheSharedSubobjects)
{
    std::vector<void *> parts;
    void *o = with_parts(&parts);
    const int parts_before = count(part);
    void *c = OM_copy_object(o);
    OM_delete_object(c);
    EXPECT_EQ(count(part), parts_before);
    for (void *x : parts) {
        EXPECT_EQ(head(x)->isa, part);
        EXPECT_EQ(owner(x), x == parts[0] ? o : slot<void *>(o, offset(subs)));
    }
    EXPECT_EQ(OM_ask_int(parts[2], part_n), 3);
    // Dropping an element from a copy's subobject array leaves it too.
    void *c2 = OM_copy_object(o);
    OM_replace_pointer_elems(c2, subs, 0, 2, 0, nullptr, 0, nullptr);
    EXPECT_EQ(count(part), parts_before);
    EXPECT_EQ(OM_ask_int(parts[1], part_n), 2);
    OM_delete_object(c2);
    OM_delete_object(o);
    EXPECT_EQ(count(part), parts_before - 3);
}

/* ---- deep copies ------------------------------------------------------------------------------- */

TEST_F(Copy, DeepCopyOwnsCopiesOfItsSubobjects)
{
    std::vector<void *> parts;
    void *o = with_parts(&parts);
    OM_root_object_s *other = OM_create_root_object(nullptr, omtest::om_file("deep destination"));
    void *anchor = make(other);
    const int parts_before = count(part);
    post_copied.clear();

    void *c = OM_deep_copy_object(o, anchor);

    EXPECT_EQ(OM_ask_root_object(c), other);
    EXPECT_TRUE(head(c)->om_flags & OM_tag_flag) << "a copy in a file with tags gets a tag there";
    EXPECT_NE(OM_ask_object_tag(c), OM_ask_object_tag(o));
    EXPECT_EQ(count(part), parts_before + 3);
    void *a = OM_ask_pointer(c, sub);
    std::vector<void *> b = subs_of(c);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NE(a, parts[0]);
    EXPECT_EQ(owner(a), c);
    EXPECT_EQ(OM_ask_int(a, part_n), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(b[size_t(i)], parts[size_t(i) + 1]);
        EXPECT_EQ(owner(b[size_t(i)]), slot<void *>(c, offset(subs)));
        EXPECT_EQ(OM_ask_int(b[size_t(i)], part_n), i + 2);
    }
    EXPECT_EQ(post_copied, (std::vector<void *>{c}));
    // The copy goes with its own parts; the source keeps its own.
    OM_delete_object(c);
    EXPECT_EQ(count(part), parts_before);
    EXPECT_EQ(owner(parts[0]), o);
}

TEST_F(Copy, DeepCopyChecksItsDestination)
{
    if (MACH__checking_level == 0)
        GTEST_SKIP() << "the destination is checked at checking level 1 or more";
    void *o = make();
    const kvtest::Raised r = raised([&] { OM_deep_copy_object(o, nullptr); });
    EXPECT_EQ(r.code, kInternalError);
    EXPECT_NE(r.message.find("(OM_ask_root_object(object) != NULL) == (dest_root_object != NULL)"), std::string::npos)
        << r.message;
    void *loose = make_part(5);
    const kvtest::Raised r2 = raised([&] { OM_deep_copy_object(loose, nullptr); });
    EXPECT_NE(r2.message.find("|| dest_root_object != NULL"), std::string::npos) << r2.message;
}

/* ---- storage-manager copies -------------------------------------------------------------------- */

TEST_F(Copy, StorageManagerCopiesAreUncountedReadOnlySnapshots)
{
    struct Row {
        const char *what;
        void *(*copy)(void *);
    };
    const Row rows[] = {{"transient", OM_sm_copy_object}, {"persistent", OM_sm_persistent_copy_object}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        void *o = make();
        const int v[] = {4, 5, 6};
        OM_replace_int_elems(o, ints, 0, 0, 3, v, 0, nullptr);
        OM_set_int(o, n, 9);
        const TAG_t tag = OM_ask_object_tag(o);
        const int things = count(thing), int_vlas = count(OM_int_vla_c);

        void *c = row.copy(o);

        EXPECT_EQ(head(c)->om_flags, OM_sm_copy_flag);
        EXPECT_EQ(static_cast<OM_tagged_head_t *>(c)->tag, tag);
        EXPECT_EQ(count(thing), things);
        EXPECT_EQ(count(OM_int_vla_c), int_vlas);
        EXPECT_EQ(OM_ask_int(c, n), 9);
        void *array = slot<void *>(c, offset(ints));
        EXPECT_EQ(head(array)->om_flags, OM_sm_copy_flag);
        int got[3] = {};
        OM_ask_ints(c, ints, 0, 3, got);
        EXPECT_EQ(std::vector<int>(got, got + 3), std::vector<int>(v, v + 3));
        // Frees and (under an undo mark) writes are refused.
        kvtest::Raised r = raised([&] { OM_delete_object(c); });
        EXPECT_EQ(r.code, 580014);
        EXPECT_EQ(r.message, "Attempt to free SM copy of object at " + omtest::pointer_text(c));
        const int mark = OM_place_undo_mark();
        r = raised([&] { OM_set_int(c, n, 1); });
        EXPECT_EQ(r.code, 580014);
        EXPECT_EQ(r.message, "Attempt to write to an SM copy of an object - " + omtest::pointer_text(c));
        OM_remove_undo_mark(mark);
        EXPECT_EQ(OM_ask_int(c, n), 9);
        SM_free(array);
        SM_free(c);
    }
}

/* ---- stub references --------------------------------------------------------------------------- */

class CopyStubs : public Copy {
protected:
    TAG_file_t *target_file = nullptr;

    void SetUp() override
    {
        Copy::SetUp();
        target_file = omtest::om_file("target file");
    }
    OM_stub_s *stub_in(uint32_t sub_file_id, uint32_t version = 1)
    {
        const TAG_t tag = TAG_create_tag_for_pointer(target_file, sub_file_id, version, nullptr);
        OM_stub_s *s = OM__create_inter_file_stub(tag);
        TAG_set_tag_pointer(tag, s);
        return s;
    }
    static OM_file_history_s *history(TAG_file_t *of, std::vector<int> cookies)
    {
        auto *h = static_cast<OM_file_history_s *>(OM_create_object(OM_file_history_c));
        std::vector<int> times;
        for (size_t i = 0; i < cookies.size(); ++i)
            times.push_back(int(1000 * (i + 1)));
        OM_set_ints(h, ATT_save_time, 0, int(times.size()), times.data());
        OM_set_ints(h, ATT_magic_cookie, 0, int(cookies.size()), cookies.data());
        OM_set_pointer(h, ATT_file_id, of);
        return h;
    }
};

TEST_F(CopyStubs, FixedTagArrayElementsKeepTheirStubReferences)
{
    void *o = make();
    OM_stub_s *s0 = stub_in(11, 3), *s2 = stub_in(12, 4);
    const int e0 = offset(tf), e2 = offset(tf) + 2 * 4;
    OM__create_stub_reference(o, e0, s0, 3, att(tf), nullptr);
    OM__create_stub_reference(o, e2, s2, 4, att(tf), nullptr);
    void *c = OM_copy_object(o);
    OM_stub_reference_s *r0 = OM__find_stub_reference(s0, c, e0);
    OM_stub_reference_s *r2 = OM__find_stub_reference(s2, c, e2);
    ASSERT_NE(r0, nullptr);
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(OM_ask_stub_reference_version(s0, c, e0), 3);
    EXPECT_EQ(OM_ask_stub_reference_version(s2, c, e2), 4);
    EXPECT_EQ(OM__find_stub_reference(s0, c, offset(tf) + 4), nullptr);
    EXPECT_TRUE(head(c)->om_flags & OM_stub_tag_flag);
    // The source keeps its own; deleting the copy removes only the copy's.
    OM_delete_object(c);
    EXPECT_NE(OM__find_stub_reference(s0, o, e0), nullptr);
    EXPECT_NE(OM__find_stub_reference(s2, o, e2), nullptr);
}

/* A storage-manager snapshot reads the stub but takes no reference that SM_free would leave
   behind. */
TEST_F(CopyStubs, StorageManagerCopiesTakeNoStubReferences)
{
    void *o = make();
    OM_stub_s *s = stub_in(31);
    OM__create_stub_reference(o, offset(p), s, 1, att(p), nullptr);
    void *c = OM_sm_copy_object(o);
    EXPECT_EQ(OM_ask_pointer(c, p), static_cast<void *>(s));
    EXPECT_EQ(OM__find_stub_reference(s, c, offset(p)), nullptr);
    EXPECT_NE(OM__find_stub_reference(s, o, offset(p)), nullptr);
    EXPECT_EQ(head(c)->om_flags, OM_sm_copy_flag);
    SM_free(c);
}

TEST_F(CopyStubs, PointerStubsAndHistoriesFollowTheDestinationFile)
{
    void *o = make();
    OM_stub_s *s = stub_in(21);
    OM_file_history_s *h = history(target_file, {7, 8});
    OM__create_stub_reference(o, offset(p), s, 2, att(p), h);
    // Into the source's own file, the history is the reference's own.
    void *same = OM_deep_copy_object(o, root);
    OM_stub_reference_s *r = OM__find_stub_reference(s, same, offset(p));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->file_ref_history, h);
    EXPECT_EQ(OM_ask_pointer(same, p), static_cast<void *>(s));
    // Into another file, a copy of the history entered in that root's histories, once.
    OM_root_object_s *other = OM_create_root_object(nullptr, omtest::om_file("other file"));
    void *anchor = make(other);
    void *c1 = OM_deep_copy_object(o, anchor);
    void *c2 = OM_deep_copy_object(o, anchor);
    OM_stub_reference_s *r1 = OM__find_stub_reference(s, c1, offset(p));
    OM_stub_reference_s *r2 = OM__find_stub_reference(s, c2, offset(p));
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(r2, nullptr);
    EXPECT_NE(r1->file_ref_history, h);
    EXPECT_EQ(r1->file_ref_history, r2->file_ref_history);
    EXPECT_EQ(r1->file_ref_history->file_id, static_cast<void *>(target_file));
    EXPECT_EQ(OM__history_length(r1->file_ref_history), 2);
    EXPECT_EQ(OM__history_cookie(r1->file_ref_history, 1), 8);
    EXPECT_EQ(OM_lookup_in_2hash_set(other->referenced_save_histories, target_file), r1->file_ref_history);
    EXPECT_EQ(r1->version, 2);
}

/* ---- copying a set ----------------------------------------------------------------------------- */

TEST_F(Copy, CopyObjectsRelinksMembersThroughTheMaps)
{
    void *a = make(), *b = make(), *outside = make();
    void *pa = make_part(1), *pb = make_part(2);
    OM_set_pointer(a, sub, pa);
    OM_set_pointer(b, sub, pb);
    OM_set_pointer(a, p2, b);
    OM_set_pointer(b, p2, a);
    OM_set_tag(a, t, OM_ask_object_tag(b));
    OM_set_tag(b, t, OM_ask_object_tag(outside));
    OM_set_pointer(a, p, outside);
    void *set = OM_create_set(nullptr);
    OM_insert_into_set(set, a);
    OM_insert_into_set(set, b);
    const TAG_t ta = OM_ask_object_tag(a), tb = OM_ask_object_tag(b), to = OM_ask_object_tag(outside);
    post_copied.clear();

    void *object_map = nullptr, *tag_map = nullptr;
    OM_copy_objects(set, nullptr, &object_map, &tag_map, nullptr);

    ASSERT_NE(object_map, nullptr);
    ASSERT_NE(tag_map, nullptr);
    void *ca = OM_lookup_in_map(object_map, a), *cb = OM_lookup_in_map(object_map, b);
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    void *cpa = OM_ask_pointer(ca, sub), *cpb = OM_ask_pointer(cb, sub);
    // Every copied object and subobject is in the object map; both tag pairs in the tag map.
    EXPECT_EQ(OM_map_size(object_map), 4);
    EXPECT_EQ(OM_lookup_in_map(object_map, pa), cpa);
    EXPECT_EQ(OM_lookup_in_map(object_map, pb), cpb);
    EXPECT_EQ(OM_map_size(tag_map), 2);
    EXPECT_EQ(OM_lookup_in_tag_map(tag_map, ta), OM_ask_object_tag(ca));
    EXPECT_EQ(OM_lookup_in_tag_map(tag_map, tb), OM_ask_object_tag(cb));
    // Copies refer to each other; references outside the set stay.
    EXPECT_EQ(OM_ask_pointer(ca, p2), cb);
    EXPECT_EQ(OM_ask_pointer(cb, p2), ca);
    EXPECT_EQ(OM_ask_tag(ca, t), OM_ask_object_tag(cb));
    EXPECT_EQ(OM_ask_tag(cb, t), to);
    EXPECT_EQ(OM_ask_pointer(ca, p), outside);
    EXPECT_EQ(owner(cpa), ca);
    EXPECT_NE(cpa, pa);
    // Back-pointers of the two-way references exist for the copies.
    EXPECT_TRUE(BPM_has_reference_p(ca, OM_ask_object_tag(cb), att(p2)));
    EXPECT_TRUE(BPM_has_reference_p(cb, OM_ask_object_tag(ca), att(p2)));
    EXPECT_TRUE(BPM_has_reference_p(ca, OM_ask_object_tag(cb), att(t)));
    EXPECT_TRUE(BPM_has_reference_p(cb, to, att(t)));
    // post_copy: member by member in the set's order, each subobject copy before its owner.
    const bool a_first = members_of(set).front() == a;
    EXPECT_EQ(post_copied, a_first ? (std::vector<void *>{cpa, ca, cpb, cb}) : (std::vector<void *>{cpb, cb, cpa, ca}));
    // The sources are untouched.
    EXPECT_EQ(OM_ask_pointer(a, p2), b);
    EXPECT_EQ(OM_ask_pointer(a, sub), pa);
    EXPECT_EQ(owner(pa), a);

    // Without maps asked for, the call's own correspondences re-link the copies all the same.
    post_copied.clear();
    OM_copy_objects(set, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(post_copied.size(), 4u);
    void *da = post_copied[a_first ? 1 : 3], *db = post_copied[a_first ? 3 : 1];
    EXPECT_EQ(OM_ask_pointer(da, p2), db);
    EXPECT_EQ(OM_ask_pointer(db, p2), da);
    EXPECT_EQ(OM_ask_tag(da, t), OM_ask_object_tag(db));
    EXPECT_EQ(OM_ask_pointer(da, p), outside);

    // A map given is used and extended.
    void *c = make();
    void *set2 = OM_create_set(nullptr);
    OM_insert_into_set(set2, c);
    OM_copy_objects(set2, nullptr, &object_map, nullptr, nullptr);
    EXPECT_EQ(OM_map_size(object_map), 5);
    EXPECT_NE(OM_lookup_in_map(object_map, c), nullptr);
}

TEST_F(Copy, CopyObjectsMapsRootsAndQnTags)
{
    OM_root_object_s *target = OM_create_root_object(nullptr, omtest::om_file("copies file"));
    void *a = make();
    OM_set_qn_tag(a, q, 5);
    void *set = OM_create_set(nullptr);
    OM_insert_into_set(set, a);
    void *roots = OM_create_map();
    OM_insert_into_map(roots, root, target);
    void *qn = OM_create_int_map();
    OM_insert_into_map(qn, reinterpret_cast<void *>(intptr_t(5)), reinterpret_cast<void *>(intptr_t(50)));
    void *object_map = nullptr;
    OM_copy_objects(set, roots, &object_map, nullptr, qn);
    void *ca = OM_lookup_in_map(object_map, a);
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(OM_ask_root_object(ca), target);
    EXPECT_EQ(OM_ask_qn_tag(ca, q), 50);
    EXPECT_EQ(OM_ask_qn_tag(a, q), 5);

    // A qn_tag value the map lacks, and a root the root map lacks, are internal errors.
    OM_set_qn_tag(a, q, 6);
    void *empty_roots = OM_create_map();
    const omtest::ExpectedError cases[] = {
        {"qn_tag not mapped", [&] { OM_copy_objects(set, roots, nullptr, nullptr, qn); }, kInternalError,
         "qn_tag 6 is not in qn_tag_map " + omtest::pointer_text(qn)},
        {"root not mapped", [&] { OM_copy_objects(set, empty_roots, nullptr, nullptr, nullptr); }, kInternalError,
         "OM_copy_objects: object " + omtest::pointer_text(a) + " has root object " + omtest::pointer_text(root) +
             " that wasn't in the argument list"},
    };
    const int things = count(thing);
    omtest::expect_errors(cases);
    EXPECT_EQ(count(thing), things);
}

/* A member that is also a subobject of another member is copied once, with its owner: one copy in
   the map and in the counts, told once through post_copy (before its owner). A subobject whose
   owner is not in the set is copied on its own. */
TEST_F(Copy, CopyObjectsCopiesASubobjectMemberOnceWithItsOwner)
{
    void *a = make();
    void *pa = make_part(7), *loose = make_part(8);
    OM_set_pointer(a, sub, pa);
    void *set = OM_create_set(nullptr);
    OM_insert_into_set(set, pa);
    OM_insert_into_set(set, a);
    OM_insert_into_set(set, loose);
    const int parts = count(part), things = count(thing);
    post_copied.clear();
    void *object_map = nullptr;
    OM_copy_objects(set, nullptr, &object_map, nullptr, nullptr);
    ASSERT_NE(object_map, nullptr);
    void *ca = OM_lookup_in_map(object_map, a);
    void *cpa = OM_lookup_in_map(object_map, pa);
    void *cloose = OM_lookup_in_map(object_map, loose);
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cpa, nullptr);
    ASSERT_NE(cloose, nullptr);
    EXPECT_NE(cpa, pa);
    EXPECT_EQ(OM_ask_pointer(ca, sub), cpa);
    EXPECT_EQ(owner(cpa), ca);
    EXPECT_EQ(OM_ask_int(cpa, part_n), 7);
    EXPECT_EQ(OM_ask_int(cloose, part_n), 8);
    EXPECT_EQ(count(thing), things + 1);
    EXPECT_EQ(count(part), parts + 2);
    EXPECT_EQ(OM_map_size(object_map), 3);
    // post_copy: the loose part where it stands in the set, the owned one right before its owner.
    const std::vector<void *> order = members_of(set);
    const bool loose_first = std::find(order.begin(), order.end(), loose) < std::find(order.begin(), order.end(), a);
    EXPECT_EQ(post_copied, loose_first ? (std::vector<void *>{cloose, cpa, ca}) : (std::vector<void *>{cpa, ca, cloose}));
    // The sources keep their subobject.
    EXPECT_EQ(OM_ask_pointer(a, sub), pa);
    EXPECT_EQ(owner(pa), a);
}

/* Members of a class with nothing but plain, pointer and tag attributes are copied by their bytes;
   one holding a stub still gets stub references of its own, and a later call re-links only
   through its own copies (the working memory of the earlier call is kept, its pairs are not). */
TEST_F(CopyStubs, CopyObjectsOfAPlainClass)
{
    auto *schema = OM_create_schema("copyplain", 1);
    const int node = OM_create_class(schema, OM_tagged_object_c, "node");
    const int np = omtest::simple_attribute(node, "np", OM_type_pointer, OM_prop_two_way);
    const int nt = omtest::simple_attribute(node, "nt", OM_type_tag, OM_prop_two_way);
    const int nn = omtest::simple_attribute(node, "nn", OM_type_int);
    OM_initialise_class(node);
    auto make_node = [&](int value) {
        void *o = OM_create_object(node);
        OM_init_tagged_object(o, root);
        OM_set_int(o, nn, value);
        return o;
    };
    const int np_offset = OM_ask_attribute_offset(node, np), nt_offset = OM_ask_attribute_offset(node, nt);
    void *a = make_node(1), *b = make_node(2), *c = make_node(3);
    OM_set_pointer(a, np, b);
    OM_set_tag(a, nt, OM_ask_object_tag(b));
    OM_set_tag(b, nt, OM_ask_object_tag(a));
    OM_stub_s *sp = stub_in(41, 5);
    OM_stub_s *st = stub_in(42, 6);
    OM__create_stub_reference(b, np_offset, sp, 5, OM_ask_attribute_p(node, np), nullptr);
    OM__create_stub_reference(c, nt_offset, st, 6, OM_ask_attribute_p(node, nt), nullptr);

    void *set = OM_create_set(nullptr);
    for (void *o : {a, b, c})
        OM_insert_into_set(set, o);
    void *object_map = nullptr;
    OM_copy_objects(set, nullptr, &object_map, nullptr, nullptr);
    void *ca = OM_lookup_in_map(object_map, a), *cb = OM_lookup_in_map(object_map, b);
    void *cc = OM_lookup_in_map(object_map, c);
    ASSERT_TRUE(ca && cb && cc);
    EXPECT_EQ(OM_ask_int(ca, nn), 1);
    EXPECT_EQ(OM_ask_int(cc, nn), 3);
    EXPECT_EQ(OM_ask_pointer(ca, np), cb);
    EXPECT_EQ(OM_ask_tag(ca, nt), OM_ask_object_tag(cb));
    EXPECT_EQ(OM_ask_tag(cb, nt), OM_ask_object_tag(ca));
    EXPECT_TRUE(BPM_has_reference_p(ca, OM_ask_object_tag(cb), OM_ask_attribute_p(node, np)));
    EXPECT_TRUE(BPM_has_reference_p(cb, OM_ask_object_tag(ca), OM_ask_attribute_p(node, nt)));
    // The stubs are held by the copies through references of their own, with the sources' versions.
    EXPECT_EQ(slot<void *>(cb, np_offset), static_cast<void *>(sp));
    EXPECT_EQ(OM_ask_stub_reference_version(sp, cb, np_offset), 5);
    EXPECT_EQ(slot<TAG_t>(cc, nt_offset), st->tag);
    EXPECT_EQ(OM_ask_stub_reference_version(st, cc, nt_offset), 6);
    EXPECT_NE(OM__find_stub_reference(sp, b, np_offset), nullptr);

    // A second call: d refers to a and b, which this call does not copy.
    void *d = make_node(4);
    OM_set_pointer(d, np, a);
    OM_set_tag(d, nt, OM_ask_object_tag(b));
    void *set2 = OM_create_set(nullptr);
    OM_insert_into_set(set2, d);
    post_copied.clear();
    OM_copy_objects(set2, nullptr, nullptr, nullptr, nullptr);
    void *cd = nullptr;
    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, 0);
    while (void *o = OM__next_object_iterator(&it))
        if (head(o)->isa == node && OM_ask_int(o, nn) == 4 && o != d)
            cd = o;
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(OM_ask_pointer(cd, np), a);
    EXPECT_EQ(OM_ask_tag(cd, nt), OM_ask_object_tag(b));
    EXPECT_NE(OM_ask_object_tag(cd), OM_ask_object_tag(d));
}

/* Many members of a plain class, in two files, with members between them that need repairs or
   hold a stub: whether the copies are made in batches (checking level 0) or one by one, object ids
   and tags are given in the set's order, references lead to the copies and post_copy is told in
   the set's order. */
TEST_F(CopyStubs, CopyObjectsOfManyMembersKeepsTheSetsOrder)
{
    auto *schema = OM_create_schema("copymany", 1);
    const int node = OM_create_class(schema, OM_tagged_object_c, "node");
    const int np = omtest::simple_attribute(node, "np", OM_type_pointer);
    const int nt = omtest::simple_attribute(node, "nt", OM_type_tag);
    const int nn = omtest::simple_attribute(node, "nn", OM_type_int);
    OM_initialise_class(node);
    static Tables node_tables;
    node_tables.install(node, OM_tagged_object_c);
    TAG_file_t *file2 = omtest::om_file("copy tests 2");
    OM_root_object_s *root2 = OM_create_root_object(nullptr, file2);

    constexpr int kNodes = 700;
    std::vector<void *> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i) {
        nodes[size_t(i)] = OM_create_object(node);
        OM_init_tagged_object(nodes[size_t(i)], i % 5 == 4 ? root2 : root);
        OM_set_int(nodes[size_t(i)], nn, i);
    }
    for (int i = 0; i < kNodes; ++i) {
        OM_set_pointer(nodes[size_t(i)], np, nodes[size_t((i + 1) % kNodes)]);
        OM_set_tag(nodes[size_t(i)], nt, OM_ask_object_tag(nodes[size_t((i + 7) % kNodes)]));
    }
    OM_stub_s *stub = stub_in(43, 2);
    OM__create_stub_reference(nodes[300], OM_ask_attribute_offset(node, np), stub, 2, OM_ask_attribute_p(node, np),
                              nullptr);
    void *set = OM_create_set(nullptr);
    for (void *o : nodes)
        OM_insert_into_set(set, o);
    std::vector<void *> things;
    for (int i = 0; i < 5; ++i) {
        things.push_back(make());
        OM_set_int(things.back(), n, 1000 + i);
        OM_insert_into_set(set, things.back());
    }
    const std::vector<void *> members = members_of(set);
    const uint32_t first_id = uint32_t(root->next_object_id), first_id2 = uint32_t(root2->next_object_id);
    const int nodes_before = count(node);

    post_copied.clear();
    void *object_map = nullptr;
    OM_copy_objects(set, nullptr, &object_map, nullptr, nullptr);
    EXPECT_EQ(count(node), nodes_before + kNodes);
    std::vector<void *> copies;
    uint32_t next_id = first_id, next_id2 = first_id2;
    for (void *m : members) {
        void *c = OM_lookup_in_map(object_map, m);
        ASSERT_NE(c, nullptr);
        copies.push_back(c);
        const bool second = OM_ask_root_object(m) == root2;
        const uint32_t id = second ? next_id2++ : next_id++;
        EXPECT_EQ(OM_ask_object_id_of_object(c), id);
        EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(second ? file2 : file, id), OM_ask_object_tag(c));
        EXPECT_EQ(OM_ask_root_object(c), second ? root2 : root);
    }
    EXPECT_EQ(post_copied, copies);
    for (int i = 0; i < kNodes; ++i) {
        void *c = OM_lookup_in_map(object_map, nodes[size_t(i)]);
        EXPECT_EQ(OM_ask_int(c, nn), i);
        if (i != 300) {
            EXPECT_EQ(OM_ask_pointer(c, np), OM_lookup_in_map(object_map, nodes[size_t((i + 1) % kNodes)]));
        }
        EXPECT_EQ(OM_ask_tag(c, nt), OM_ask_object_tag(OM_lookup_in_map(object_map, nodes[size_t((i + 7) % kNodes)])));
    }
    void *c300 = OM_lookup_in_map(object_map, nodes[300]);
    EXPECT_EQ(slot<void *>(c300, OM_ask_attribute_offset(node, np)), static_cast<void *>(stub));
    EXPECT_EQ(OM_ask_stub_reference_version(stub, c300, OM_ask_attribute_offset(node, np)), 2);
    for (size_t i = 0; i < things.size(); ++i)
        EXPECT_EQ(OM_ask_int(OM_lookup_in_map(object_map, things[i]), n), 1000 + int(i));
}

/* Many small members lying next to one another, several to 64 bytes of object memory, refer to
   each other and to an object outside the set in no particular order: every reference to a
   member leads to its copy, by pointer and by tag, and the outside object stays referred to. */
TEST_F(Copy, CopyObjectsRelinksManySmallNeighbours)
{
    auto *schema = OM_create_schema("copysmall", 1);
    const int dot = OM_create_class(schema, OM_tagged_object_c, "dot");
    const int dp = omtest::simple_attribute(dot, "dp", OM_type_pointer);
    const int dt = omtest::simple_attribute(dot, "dt", OM_type_tag);
    OM_initialise_class(dot);
    constexpr int kDots = 400;
    std::vector<void *> dots(kDots);
    for (void *&d : dots) {
        d = OM_create_object(dot);
        OM_init_tagged_object(d, root);
    }
    void *outside = make();
    const TAG_t outside_tag = OM_ask_object_tag(outside);
    auto pointed = [](int i) { return (i * 37 + 1) % kDots; };
    auto tagged = [](int i) { return (i * 11 + 3) % kDots; };
    for (int i = 0; i < kDots; ++i) {
        void *d = dots[size_t(i)];
        OM_set_pointer(d, dp, i % 50 == 7 ? outside : dots[size_t(pointed(i))]);
        OM_set_tag(d, dt, i % 50 == 9 ? outside_tag : OM_ask_object_tag(dots[size_t(tagged(i))]));
    }
    // The fixture holds what it is about: members closer than 64 bytes to one another.
    std::vector<uintptr_t> at;
    for (void *d : dots)
        at.push_back(uintptr_t(d));
    std::sort(at.begin(), at.end());
    int close = 0;
    for (size_t i = 1; i < at.size(); ++i)
        close += at[i] - at[i - 1] < 64;
    ASSERT_GT(close, kDots / 2);

    void *set = OM_create_set(nullptr);
    for (void *d : dots)
        OM_insert_into_set(set, d);
    void *object_map = nullptr;
    OM_copy_objects(set, nullptr, &object_map, nullptr, nullptr);
    ASSERT_NE(object_map, nullptr);
    EXPECT_EQ(OM_map_size(object_map), kDots);
    EXPECT_EQ(OM_lookup_in_map(object_map, outside), nullptr);
    for (int i = 0; i < kDots; ++i) {
        void *c = OM_lookup_in_map(object_map, dots[size_t(i)]);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c, dots[size_t(i)]);
        void *to = OM_lookup_in_map(object_map, dots[size_t(pointed(i))]);
        EXPECT_EQ(OM_ask_pointer(c, dp), i % 50 == 7 ? outside : to) << i;
        const TAG_t tag_to = OM_ask_object_tag(OM_lookup_in_map(object_map, dots[size_t(tagged(i))]));
        EXPECT_EQ(OM_ask_tag(c, dt), i % 50 == 9 ? outside_tag : tag_to) << i;
        // The sources are left as they were.
        EXPECT_EQ(OM_ask_pointer(dots[size_t(i)], dp), i % 50 == 7 ? outside : dots[size_t(pointed(i))]);
    }
}

/* Members of a class that keeps the default post_copy (which calls nothing) mixed with members
   of a class without subobjects whose post_copy is a client's: every client one is told, in the
   set's order, and no other. */
TEST_F(Copy, CopyObjectsTellsClientPostCopyAmongDefaultOnes)
{
    auto *schema = OM_create_schema("copyquiet", 1);
    const int plain = OM_create_class(schema, OM_tagged_object_c, "plain");
    const int pp = omtest::simple_attribute(plain, "pp", OM_type_pointer);
    const int told = OM_create_class(schema, OM_tagged_object_c, "told");
    const int tn = omtest::simple_attribute(told, "tn", OM_type_int);
    OM_initialise_class(plain);
    OM_initialise_class(told);
    static Tables told_tables;
    told_tables.install(told, OM_tagged_object_c);
    void *set = OM_create_set(nullptr);
    void *last_told = nullptr;
    for (int i = 0; i < 300; ++i) {
        void *o = OM_create_object(i % 3 == 1 ? told : plain);
        OM_init_tagged_object(o, root);
        if (i % 3 == 1) {
            OM_set_int(o, tn, i);
            last_told = o;
        } else if (last_told) {
            OM_set_pointer(o, pp, last_told);
        }
        OM_insert_into_set(set, o);
    }
    void *object_map = nullptr;
    post_copied.clear();
    OM_copy_objects(set, nullptr, &object_map, nullptr, nullptr);
    std::vector<void *> told_in_order;
    for (void *m : members_of(set)) {
        void *c = OM_lookup_in_map(object_map, m);
        if (head(m)->isa == told) {
            told_in_order.push_back(c);
        } else if (void *to = OM_ask_pointer(m, pp)) {
            EXPECT_EQ(OM_ask_pointer(c, pp), OM_lookup_in_map(object_map, to));
        }
    }
    EXPECT_EQ(told_in_order.size(), size_t(100));
    EXPECT_EQ(post_copied, told_in_order);
}

/* Copies that would run past the large object ids stop at the first copy without an id, as they
   would one by one: the copies before it were made (and are undone), none after it. */
TEST_F(Copy, CopyObjectsStopsAtTheFirstCopyWithoutAnObjectId)
{
    auto *schema = OM_create_schema("copyids", 1);
    const int node = OM_create_class(schema, OM_tagged_object_c, "node");
    const int nn = omtest::simple_attribute(node, "nn", OM_type_int);
    OM_initialise_class(node);
    void *set = OM_create_set(nullptr);
    for (int i = 0; i < 10; ++i) {
        void *o = OM_create_object(node);
        OM_init_tagged_object(o, root);
        OM_set_int(o, nn, i);
        OM_insert_into_set(set, o);
    }
    constexpr uint32_t kLarge = 0xC0000000u;
    OM__log(root);
    root->next_object_id = int32_t(kLarge - 3); /* ids kLarge - 3 .. kLarge are left: four copies */
    const int nodes_before = count(node);
    OM_statistics_t before{}, after{};
    OM_ask_statistics(&before);
    const kvtest::Raised r = raised([&] { OM_copy_objects(set, nullptr, nullptr, nullptr, nullptr); });
    OM_ask_statistics(&after);
    EXPECT_EQ(r.code, 580145);
    EXPECT_NE(r.message.find("Trying to allocate large object_id 3221225473"), std::string::npos) << r.message;
    EXPECT_EQ(after.n_allocs - before.n_allocs, 5u) << "four copies with ids and the one without";
    EXPECT_EQ(after.n_frees - before.n_frees, 5u);
    EXPECT_EQ(count(node), nodes_before);
    EXPECT_EQ(uint32_t(root->next_object_id), kLarge - 3);
}

TEST_F(Copy, CopyObjectsOfAnEmptySetMakesNoMaps)
{
    void *set = OM_create_set(nullptr);
    const int maps = count(OM_object_map_c), tag_maps = count(OM_tag_map_c);
    void *object_map = nullptr, *tag_map = nullptr;
    OM_copy_objects(set, nullptr, &object_map, &tag_map, nullptr);
    EXPECT_EQ(object_map, nullptr);
    EXPECT_EQ(tag_map, nullptr);
    EXPECT_EQ(count(OM_object_map_c), maps);
    EXPECT_EQ(count(OM_tag_map_c), tag_maps);
    // Maps made for the call only are deleted at its end.
    OM_insert_into_set(set, make());
    OM_copy_objects(set, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(count(OM_object_map_c), maps);
    EXPECT_EQ(count(OM_tag_map_c), tag_maps);
    if (MACH__checking_level > 0) {
        const kvtest::Raised r = raised([] { OM_copy_objects(nullptr, nullptr, nullptr, nullptr, nullptr); });
        EXPECT_EQ(r.code, kInternalError);
        EXPECT_EQ(r.message, "object_set is NULL");
    }
}

/* A client post_copy that raises in pass 3 undoes everything: no copy, count, tag, map entry or
   back-pointer is left, the maps handed in are as they were, and the error reaches the caller. */
TEST_F(Copy, CopyObjectsIsAllOrNothing)
{
    void *a = make(), *b = make();
    OM_set_pointer(a, p2, b);
    OM_set_pointer(b, sub, make_part(1));
    OM_set_string(a, name, "kept count");
    auto *shared = slot<OM_string_s *>(a, offset(name));
    void *set = OM_create_set(nullptr);
    OM_insert_into_set(set, a);
    OM_insert_into_set(set, b);
    void *given = OM_create_map();
    void *unrelated = make();
    OM_insert_into_map(given, unrelated, unrelated);
    const int things = count(thing), parts = count(part), maps = count(OM_object_map_c),
              tag_maps = count(OM_tag_map_c);
    const int references = shared->reference_count;
    const int back_pointers = BPM_count_all_backreferences(OM_ask_object_tag(b));
    const uint32_t next_id = uint32_t(root->next_object_id);
    raising_class = thing;
    void *object_map = given, *tag_map = nullptr;
    const kvtest::Raised r = raised([&] { OM_copy_objects(set, nullptr, &object_map, &tag_map, nullptr); });
    raising_class = 0;
    EXPECT_EQ(r.code, kClientError);
    EXPECT_EQ(r.message, "client post_copy failed");
    EXPECT_FALSE(post_copied.empty()) << "the failure came from pass 3";
    EXPECT_EQ(object_map, given);
    EXPECT_EQ(tag_map, nullptr);
    EXPECT_EQ(OM_map_size(given), 1);
    EXPECT_EQ(OM_lookup_in_map(given, a), nullptr);
    EXPECT_EQ(count(thing), things);
    EXPECT_EQ(count(part), parts);
    EXPECT_EQ(count(OM_object_map_c), maps);
    EXPECT_EQ(count(OM_tag_map_c), tag_maps);
    EXPECT_EQ(shared->reference_count, references);
    EXPECT_EQ(BPM_count_all_backreferences(OM_ask_object_tag(b)), back_pointers);
    EXPECT_EQ(uint32_t(root->next_object_id), next_id);
    // The tags the copies had are free again: every allocated tag of the file names a live object.
    int live = 0;
    for (uint32_t id = 0; id < next_id + 8; ++id)
        if (TAG_t tag = TAG_ask_tag_of_handle_info_tol(file, id)) {
            void *x = TAG_ask_pointer_of_tag(tag);
            ASSERT_NE(x, nullptr);
            EXPECT_NE(head(x)->isa, OM_not_in_use);
            ++live;
        }
    EXPECT_GE(live, 3);
    // And the same copy succeeds afterwards.
    OM_copy_objects(set, nullptr, &object_map, nullptr, nullptr);
    EXPECT_EQ(count(thing), things + 2);
}

/* The same for many members of a plain class, whose copies take their object ids and tags many
   at once (checking level 0): after the failure the root's next object id, the file's tags and
   its sub-file-id table are as before, and the copy made afterwards takes the same ids. */
TEST_F(Copy, CopyObjectsOfManyPlainMembersIsAllOrNothing)
{
    auto *schema = OM_create_schema("copyundo", 1);
    const int node = OM_create_class(schema, OM_tagged_object_c, "node");
    const int np = omtest::simple_attribute(node, "np", OM_type_pointer);
    const int nt = omtest::simple_attribute(node, "nt", OM_type_tag);
    OM_initialise_class(node);
    static Tables node_tables;
    node_tables.install(node, OM_tagged_object_c);
    constexpr int kNodes = 600;
    std::vector<void *> nodes(kNodes);
    void *set = OM_create_set(nullptr);
    for (void *&o : nodes) {
        o = OM_create_object(node);
        OM_init_tagged_object(o, root);
        OM_insert_into_set(set, o);
    }
    for (int i = 0; i < kNodes; ++i) {
        OM_set_pointer(nodes[size_t(i)], np, nodes[size_t((i + 1) % kNodes)]);
        OM_set_tag(nodes[size_t(i)], nt, OM_ask_object_tag(nodes[size_t((i + 3) % kNodes)]));
    }
    const uint32_t next_id = uint32_t(root->next_object_id);
    const uint32_t tags_in_file = TAG_ask_num_tags_in_file(file);
    const int nodes_before = count(node);

    raising_class = node;
    const kvtest::Raised r = raised([&] { OM_copy_objects(set, nullptr, nullptr, nullptr, nullptr); });
    raising_class = 0;
    EXPECT_EQ(r.code, kClientError);
    EXPECT_EQ(count(node), nodes_before);
    EXPECT_EQ(uint32_t(root->next_object_id), next_id);
    EXPECT_EQ(TAG_ask_num_tags_in_file(file), tags_in_file);
    for (uint32_t id = next_id; id < next_id + kNodes; ++id)
        EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(file, id), NULL_TAG) << id;
    kvtest::Raised valid = raised([] { TAG_validate_world(0); });
    EXPECT_EQ(valid.code, 0) << valid.message;

    void *object_map = nullptr;
    OM_copy_objects(set, nullptr, &object_map, nullptr, nullptr);
    EXPECT_EQ(count(node), nodes_before + kNodes);
    EXPECT_EQ(uint32_t(root->next_object_id), next_id + kNodes);
    uint32_t id = next_id;
    for (void *m : members_of(set)) {
        void *c = OM_lookup_in_map(object_map, m);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(OM_ask_object_id_of_object(c), id);
        EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(file, id), OM_ask_object_tag(c));
        EXPECT_EQ(TAG_ask_pointer_of_tag(OM_ask_object_tag(c)), c);
        ++id;
    }
}

/* A one-to-many map's look-up hands back a copy of the container set, its own. */
TEST_F(Copy, OneToManyLookUpReturnsACopyOfItsContainer)
{
    void *map = OM_create_one2many_object_map();
    void *key = make(), *x = make(), *y = make();
    OM_insert_into_map(map, key, x);
    OM_insert_into_map(map, key, y);
    auto *found = static_cast<void *>(OM_lookup_in_map(map, key));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(OM_sizeof_set(found), 2);
    EXPECT_TRUE(OM_is_member_of_set(found, x));
    EXPECT_TRUE(OM_is_member_of_set(found, y));
    OM_delete_from_set(found, x);
    OM_delete_object(found);
    auto *again = static_cast<void *>(OM_lookup_in_map(map, key));
    EXPECT_EQ(OM_sizeof_set(again), 2);
    EXPECT_TRUE(OM_is_member_of_set(again, x));
}

} // namespace
