// The object file writer on the booted object manager: files saved from a small model are decoded
// by the independent Python model of the format (om_file_oracle.py, mode "check"), which compares
// them with what the test built; the write flags one by one; external references and their
// files; the errors, and the state the writer leaves after one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_codeset.h>
#include <torvo/om_file.h>
#include <torvo/om_function.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_stub.h>
#include <torvo/om_tag.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/core/om_stub_internal.h"
#include "objects/om_scene.h"
#include "tools/kv_fs_support.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using omscene::put;

std::string oracle() { return kvtest::staged(std::string(KV_TEST_DATA_DIR) + "/../om_file_oracle.py"); }

std::string hex(const std::string &bytes)
{
    static const char *digits = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

std::string bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return std::to_string(u);
}

std::string label(int l) { return "[\"label\", " + std::to_string(l) + "]"; }
std::string ext(int x) { return "[\"ext\", " + std::to_string(x) + "]"; }

/* Layout of a meta class as the oracle needs it, read from the class record: the written
   attributes in flat order (the header attributes, the Transient and Classvar ones, a variable
   class's count and a tagged object's own tag left out). Used only for the classes the model
   does not define itself (the root object and what it holds). */
std::string type_word(OM_attribute_s *a, bool in_array)
{
    if (a->type == OM_type_pointer && (a->properties & OM_prop_subobject))
        return "\"subobject\"";
    if ((a->properties & OM_prop_deref) && !in_array) {
        std::string inner = a->type == OM_type_string || a->type == OM_type_utf8_string ? "\"char\"" : type_word(a, true);
        return "\"deref\", 1, [" + inner + "]";
    }
    switch (a->type) {
    case OM_type_logical: return "\"logical\"";
    case OM_type_char: return "\"char\"";
    case OM_type_byte: return "\"byte\"";
    case OM_type_short: return "\"short\"";
    case OM_type_int: return "\"int\"";
    case OM_type_float: return "\"float\"";
    case OM_type_double: return "\"double\"";
    case OM_type_date: return "\"date\"";
    case OM_type_pointer: return "\"pointer\"";
    case OM_type_tag: return "\"tag\"";
    case OM_type_function: return "\"function\"";
    case OM_type_string:
    case OM_type_utf8_string: return "\"deref\", 1, [\"char\"]";
    default: return "\"filed\"";
    }
}

std::string meta_layout(int cid)
{
    OM_class_s *c = OM_class_index[cid];
    std::string s = "[";
    const int n = c->flat_attributes ? c->flat_attributes->number_of_elements : 0;
    bool first = true;
    const bool tagged = OM_is_subclass(cid, OM_tagged_object_c);
    for (int k = c->variable_attribute ? 3 : 2; k < n; ++k) {
        auto *a = static_cast<OM_attribute_s *>(c->flat_attributes->values()[k]);
        if (a->properties & (OM_prop_transient | OM_prop_classvar))
            continue;
        if (tagged && a->offset == 28)
            continue;
        std::string w = type_word(a, false);
        std::string entry;
        if (w.rfind("\"deref\"", 0) == 0)
            entry = "[\"" + std::string(a->name->chars()) + "\", \"deref\", " + std::to_string(a->length) + ", " +
                    w.substr(w.find('['));
        else
            entry = "[\"" + std::string(a->name->chars()) + "\", " + w + ", " + std::to_string(a->length) + ", null";
        s += std::string(first ? "" : ", ") + entry + "]";
        first = false;
    }
    return s + "]";
}

void write_text(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

/* The model: schema "wtest" version 3.
   node (tagged): value int, weight double, next pointer, mark tag, small short[3], flag logical,
     code char[4], raw byte[2], ratio float, when date, name string, list int array (variable),
     part subobject (part), fn function, texts string array (variable).
   part (subobject): x double, n int, link pointer.
   plain (storable): code short, owner pointer. */
class Writer : public ::testing::Test {
protected:
    int node = 0, part = 0, plain = 0;
    int value = 0, weight = 0, next = 0, mark = 0, small = 0, flag = 0, code = 0, raw = 0, ratio = 0,
        when = 0, name = 0, list = 0, sub = 0, fn = 0, texts = 0;
    int px = 0, pn = 0, plink = 0, pcode = 0, powner = 0;
    TAG_file_t *file_a = nullptr, *file_b = nullptr;
    OM_root_object_s *a = nullptr, *b = nullptr;
    std::string dir;

    /* The written attributes in flat order (the layout rule's: doubles, then pointer-sized
       slots, then ints and floats, then shorts, then bytes). */
    static const char *node_layout()
    {
        return "[[\"weight\", \"double\", 1, null], [\"fn\", \"function\", 1, null],"
               " [\"name\", \"deref\", 1, [\"char\"]], [\"list\", \"deref\", 1, [\"int\"]],"
               " [\"sub\", \"subobject\", 1, null], [\"next\", \"pointer\", 1, null],"
               " [\"texts\", \"deref\", 1, [\"deref\", [\"char\"]]], [\"ratio\", \"float\", 1, null],"
               " [\"value\", \"int\", 1, null], [\"mark\", \"tag\", 1, null], [\"when\", \"date\", 1, null],"
               " [\"small\", \"short\", 3, null], [\"raw\", \"byte\", 2, null], [\"code\", \"char\", 4, null],"
               " [\"flag\", \"logical\", 1, null]]";
    }

    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        dir = kvtest::tmp_dir();
        auto *schema = OM_create_schema("wtest", 3);
        node = OM_create_class(schema, OM_tagged_object_c, "node");
        part = OM_create_class(schema, OM_subobject_c, "part");
        plain = OM_create_class(schema, OM_storable_object_c, "plain");
        const int variable[] = {-1};
        const int three[] = {3}, four[] = {4}, two[] = {2};
        value = OM_create_attribute(node, "value", OM_type_int, 0, nullptr, 0, -1);
        weight = OM_create_attribute(node, "weight", OM_type_double, 0, nullptr, 0, -1);
        next = OM_create_attribute(node, "next", OM_type_pointer, 0, nullptr, 0, -1);
        mark = OM_create_attribute(node, "mark", OM_type_tag, 0, nullptr, 0, -1);
        small = OM_create_attribute(node, "small", OM_type_short, 1, three, 0, -1);
        flag = OM_create_attribute(node, "flag", OM_type_logical, 0, nullptr, 0, -1);
        code = OM_create_attribute(node, "code", OM_type_char, 1, four, 0, -1);
        raw = OM_create_attribute(node, "raw", OM_type_byte, 1, two, 0, -1);
        ratio = OM_create_attribute(node, "ratio", OM_type_float, 0, nullptr, 0, -1);
        when = OM_create_attribute(node, "when", OM_type_date, 0, nullptr, 0, -1);
        name = OM_create_attribute(node, "name", OM_type_string, 0, nullptr, 0, -1);
        list = OM_create_attribute(node, "list", OM_type_int, 1, variable, 0, -1);
        sub = OM_create_attribute(node, "sub", OM_type_pointer, 0, nullptr, OM_prop_subobject, part);
        fn = OM_create_attribute(node, "fn", OM_type_function, 0, nullptr, 0, -1);
        texts = OM_create_attribute(node, "texts", OM_type_string, 1, variable, 0, -1);
        px = OM_create_attribute(part, "x", OM_type_double, 0, nullptr, 0, -1);
        pn = OM_create_attribute(part, "n", OM_type_int, 0, nullptr, 0, -1);
        plink = OM_create_attribute(part, "link", OM_type_pointer, 0, nullptr, 0, -1);
        pcode = OM_create_attribute(plain, "code", OM_type_short, 0, nullptr, 0, -1);
        powner = OM_create_attribute(plain, "owner", OM_type_pointer, 0, nullptr, 0, -1);
        const int dm = OM_ask_tag_data_manager_id();
        file_a = TAG_create_file(TAG_dm_index_t(dm), "saved file");
        file_b = TAG_create_file(TAG_dm_index_t(dm), "other file");
        a = OM_create_root_object(nullptr, file_a);
        b = OM_create_root_object(nullptr, file_b);
    }

    void *make_node(OM_root_object_s *root) { return omscene::make_tagged(node, root); }
    void *make_plain(OM_root_object_s *root)
    {
        void *o = OM_create_object(plain);
        OM_init_storable_object(o, root);
        return o;
    }

    std::string layouts(const std::vector<int> &meta_classes)
    {
        std::string s = "{\"node\": " + std::string(node_layout()) +
                        ", \"part\": [[\"x\", \"double\", 1, null], [\"link\", \"pointer\", 1, null], [\"n\", \"int\", 1, null]]"
                        ", \"plain\": [[\"owner\", \"pointer\", 1, null], [\"code\", \"short\", 1, null]]";
        for (int cid : meta_classes)
            s += ", \"" + std::string(OM_ask_class_name(cid)) + "\": " + meta_layout(cid);
        return s + "}";
    }

    /* Runs the oracle's check of the file against the expected scene; its report on failure. */
    ::testing::AssertionResult check(const std::string &file, const std::string &expected,
                                     const std::string &class_names = "", const std::string &extra = "")
    {
        std::vector<int> meta;
        for (int cid = 1; cid < OM_number_of_classes; ++cid)
            if (cid != node && cid != part && cid != plain && OM_class_index[cid])
                meta.push_back(cid);
        write_text(dir + "/layouts.json", layouts(meta));
        write_text(dir + "/expected.json",
                   "{" + (class_names.empty() ? "" : "\"class_names\": " + class_names + ", ") + "\"scene\": " + expected + extra + "}");
        int status = 0;
        const std::string report = kvtest::run_program(
            {"/usr/bin/python3", oracle(), "check", file, dir + "/layouts.json", dir + "/expected.json"}, &status);
        if (status == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << report;
    }


    /* The model saved by most tests: root a with head n0; n0 -> n1 by pointer, n1 -> n0 by tag;
       n0 holds a subobject whose link reaches the plain object p; n1 and p point to x of root
       b (one external reference, met twice). n0 has a value in every kind of attribute. */
    void *n0 = nullptr, *n1 = nullptr, *p = nullptr, *x = nullptr;
    void build(const char *text = "Hello")
    {
        n0 = make_node(a);
        OM_set_file_head(a, n0);
        n1 = make_node(a);
        p = make_plain(a);
        x = make_node(b);
        omscene::fill_head_values(n0, {node, value, weight, small, flag, code, raw, ratio, when, name, list}, 12, text);
        put<void *>(n0, node, next, n1);
        void *sp = OM_create_object(part);
        put<double>(sp, part, px, -2.5);
        put<int32_t>(sp, part, pn, 42);
        put<void *>(sp, part, plink, p);
        put<void *>(n0, node, sub, sp);
        put<void *>(n1, node, next, x);
        put<TAG_t>(n1, node, mark, OM_ask_object_tag(n0));
        put<int32_t>(n1, node, value, 5);
        put<int16_t>(p, plain, pcode, 9);
        put<void *>(p, plain, powner, x);
    }

    /* Labels by class: the root 0, the nodes n0 1 and n1 2, the plain object 3 (the audit
       trail's objects are subobjects and get none). */
    static constexpr int L0 = 1, L1 = 2, LP = 3;

    /* What the decoded file holds of the model built by build(), the 8-bit name as written. */
    std::string model_json(const std::string &written_name)
    {
        return "\"objects\": [{\"class\": \"@class:OM_root_object\"}, {\"class\": \"@class:node\", \"values\": [[" +
               bits(0.1) + "], [null], [[\"string\", \"" + hex(written_name) + "\"]], [[\"array\", [1, -2, 300000]]],"
               " [[\"@class:part\", [[" + bits(-2.5) + "], [" + label(LP) + "], [42]]]], [" + label(L1) +
               "], [null], [1069547520], [-77], [[\"null\"]], [[2024, 12, 15, 4, 5, 6]], [8191, -8193, -1], [0, 255],"
               " [119, 120, 121, 122], [1]]},"
               " {\"class\": \"@class:node\", \"values\": [[" + bits(0.0) + "], [null], [null], [null], [null], [" + ext(0) +
               "], [null], [0], [5], [" + label(L0) + "], [[0, 0, 0, 0, 0, 0]], [0, 0, 0], [0, 0], [0, 0, 0, 0], [0]]},"
               " {\"class\": \"@class:plain\", \"values\": [[" + ext(0) + "], [9]]}]"
               ", \"sub_file_ids\": [" + std::to_string(OM_ask_object_id_of_object(a)) + ", " +
               std::to_string(OM_ask_object_id_of_object(n0)) + ", " + std::to_string(OM_ask_object_id_of_object(n1)) + "]"
               ", \"trailer\": [{\"kind\": 5, \"file\": 0, \"sub\": " + std::to_string(OM_ask_object_id_of_object(x)) +
               "}], \"external_files\": [{\"dm\": \"" + hex("OM") + "\", \"name\": \"" + hex("other file") + "\"}]";
    }

    /* The root class of all classes: the ancestor of node without a superclass. */
    int superclass_root()
    {
        int c = node;
        for (OM_class_s *k = OM_class_index[c]; k->superclass_links && k->superclass_links->superclass;
             k = k->superclass_links->superclass)
            c = k->superclass_links->superclass->id;
        return c;
    }

    static std::string pointer_text(const void *p)
    {
        char b[64];
        std::snprintf(b, sizeof b, "%p", p);
        return b;
    }

    /* The state every save leaves, also after an error: objects back on their root, no mark, no
       file id user data other than -1, no file left beside the target. */
    void expect_clean()
    {
        EXPECT_EQ(OM__number_of_traversal_marks, 0);
        for (void *o : {n0, n1, p})
            EXPECT_EQ(OM_ask_root_object(o), a);
        EXPECT_EQ(OM_ask_root_object(x), b);
        EXPECT_EQ(TAG_ask_iuser_data_of_file_id(file_a), -1);
        EXPECT_EQ(TAG_ask_iuser_data_of_file_id(file_b), -1);
        int count = 0;
        const std::string listing = kvtest::run_program({"/bin/ls", dir}, &count);
        EXPECT_EQ(listing.find(".om."), std::string::npos) << listing;
    }

    std::string path(const char *leaf) { return dir + "/" + leaf; }
};

TEST_F(Writer, PlainSaveIsDecodedWithEveryValue)
{
    build();
    const int version = OM_ask_root_object_version(a);
    ASSERT_EQ(OM_write_file(n1, path("plain.om").c_str(), OM_write_class_handles), 0);
    EXPECT_EQ(OM_ask_root_object_version(a), version + 1);
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
    EXPECT_EQ(OM_ask_root_object(n0), a);
    EXPECT_EQ(OM_ask_root_object(p), a);
    EXPECT_EQ(TAG_ask_iuser_data_of_file_id(file_b), -1);
    /* The saved object's label is n1's; the class table completed with the ancestors of node
       and plain below the root class. */
    const std::string expected = "{\"flags\": 1, \"version\": 7, \"saved_label\": " + std::to_string(L1) +
                                 ", \"file_name\": \"" + hex(path("plain.om")) + "\", " + model_json(std::string("Hello", 6)) + "}";
    EXPECT_TRUE(check(path("plain.om"), expected));
    /* Classes by name: handles of kind 6 naming their schema, the table completed with the
       ancestors below the root class of all classes (which never enters it). */
    const std::string classes =
        ", \"class_supers\": {\"node\": \"OM_tagged_object\", \"plain\": \"OM_storable_object\","
        " \"part\": \"OM_subobject\", \"OM_tagged_object\": \"OM_storable_object\"}, \"handles\": {\"node\": {\"kind\": 6,"
        " \"schema\": \"" + hex("wtest") + "\", \"schema_version\": 3}, \"OM_root_object\": {\"kind\": 6, \"schema\": \"" +
        hex("OM") + "\"}}, \"classes_absent\": [\"" + std::string(OM_ask_class_name(superclass_root())) + "\"]";
    EXPECT_TRUE(check(path("plain.om"), "{}", "", classes));
}

TEST_F(Writer, EveryWriteFlagGivesAFileTheModelDecodes)
{
    const auto made = raised([&] { build("H\xA2"); }); /* code page 1253: capital alpha with tonos */
    ASSERT_EQ(made.code, 0) << made.message;
    const std::string cp1253("H\xA2", 3);
    const std::string iso8859_7("H\xB6", 3); /* the same letter in ISO 8859-7 */
    struct Case {
        int flags;
        int recorded;
        int version;
        bool converted;
    };
    const Case cases[] = {
        {0x1, 0x1, 7, false},  {0x5, 0x5, 7, false},   {0x11, 0x11, 6, false},
        {0x41, 0x51, 6, false}, {0x25, 0x25, 7, true},
    };
    OM_set_session_codeset(19);
    OM_set_file_codeset(20);
    int version = OM_ask_root_object_version(a);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        const std::string file = path(("f" + std::to_string(c.flags) + ".om").c_str());
        const auto r = raised([&] { OM_write_file(n0, file.c_str(), c.flags); });
        ASSERT_EQ(r.code, 0) << r.message;
        EXPECT_EQ(OM_ask_root_object_version(a), ++version);
        const std::string expected = "{\"flags\": " + std::to_string(c.recorded) + ", \"version\": " + std::to_string(c.version) +
                                     ", \"saved_label\": " + std::to_string(L0) + ", " +
                                     model_json(c.converted ? iso8859_7 : cp1253) + "}";
        std::string extra;
        if (c.flags & 0x10)
            extra = ", \"classes_absent\": [\"OM_storable_object\", \"OM_tagged_object\"]";
        EXPECT_TRUE(check(file, expected, "", extra));
    }
}

TEST_F(Writer, WithoutAuditTheSingleEntryIsDeletedAndTwoEntriesAreRefused)
{
    build();
    ASSERT_EQ(OM_write_file(n0, path("a.om").c_str(), 0x3), 0);
    EXPECT_TRUE(check(path("a.om"), "{\"flags\": 3, " + model_json(std::string("Hello", 6)) + "}", "",
                      ", \"classes_absent\": [\"OM_save_audit_trail\", \"OM_save_audit_trail_entry\"]"));
    /* A save with the trail leaves a trail of two entries (the refreshed one and the next). */
    ASSERT_EQ(OM_write_file(n0, path("b.om").c_str(), 0x1), 0);
    const std::string before = kvtest::read_file(path("b.om"));
    const int version = OM_ask_root_object_version(a);
    const auto r = raised([&] { OM_write_file(n1, path("b.om").c_str(), 0x3); });
    EXPECT_EQ(r.message, "Audit trail of root object &" + pointer_text(a) + " has more than one entry");
    EXPECT_EQ(OM_ask_root_object_version(a), version);
    EXPECT_EQ(kvtest::read_file(path("b.om")), before) << "the old file stays as it was";
    expect_clean();
}

void some_function() {}

TEST_F(Writer, WithoutClassHandleFlagClassesAreKindFiveAndFunctionsByName)
{
    build();
    const char *registered = OM_declare_function("wtest_some_function", reinterpret_cast<OM_fn_t>(&some_function));
    put<OM_function_t>(n0, node, fn, OM_function_t{registered, reinterpret_cast<OM_fn_t>(&some_function)});
    ASSERT_EQ(OM_write_file(n0, path("names.om").c_str(), 0x1), 0);
    const auto r = raised([&] { OM_write_file(n0, path("k5.om").c_str(), 0x4); });
    ASSERT_EQ(r.code, 0) << r.message;
    /* The same objects, compact; every class handle of kind 5 (the class object named by its
       file, sub file id and version); the function written by its registered name. */
    const std::string fn_name = "\"" + hex("wtest_some_function") + "\"";
    std::string model = model_json(std::string("Hello", 6));
    model.replace(model.find("[null]"), 6, "[" + fn_name + "]");
    EXPECT_TRUE(check(path("k5.om"), "{\"flags\": 4, " + model + "}",
                      "", ", \"class_names_from\": \"" + path("names.om") + "\", \"handles\": {\"node\": {\"kind\": 5},"
                      " \"plain\": {\"kind\": 5}, \"OM_root_object\": {\"kind\": 5}, \"OM_tagged_object\": {\"kind\": 5}}"));
    expect_clean();
}

/* Each error leaves the model as it was and no file beside the target; the old target file
   stays, and the root's version does not rise. */
TEST_F(Writer, ErrorsAreRaisedAgainAfterRecovery)
{
    build();
    OM_set_root_object_name(a, "model");
    ASSERT_EQ(OM_write_file(n0, path("keep.om").c_str(), 0x1), 0);
    const std::string kept = kvtest::read_file(path("keep.om"));
    void *const loose = OM_create_object(part); /* a subobject, not storable */
    void *const lone = OM_create_object(plain);  /* storable, in no file */
    void *subobject;
    std::memcpy(&subobject, static_cast<char *>(n0) + OM_ask_attribute_offset(node, sub), sizeof subobject);
    struct Case {
        const char *what;
        std::function<void *()> arrange; /* makes the fault; answers the object to save */
        std::function<void()> undo;
        std::string message;
        int code;
    };
    const std::vector<Case> cases = {
        {"unnamed function", [&] { put<OM_function_t>(n1, node, fn, OM_function_t{nullptr, reinterpret_cast<OM_fn_t>(&some_function)}); return n0; },
         [&] { put<OM_function_t>(n1, node, fn, OM_function_t{nullptr, nullptr}); }, "Can not save non-NULL unnamed functions", 580074},
        {"unknown function", [&] { put<OM_function_t>(n1, node, fn, OM_function_t{"wtest_nowhere", nullptr}); return n0; },
         [&] { put<OM_function_t>(n1, node, fn, OM_function_t{nullptr, nullptr}); }, "function name \"wtest_nowhere\" resolves to NULL", 580144},
        {"storable as subobject", [&] { put<void *>(n0, node, sub, p); return n0; }, [&] { put<void *>(n0, node, sub, subobject); },
         "Attempt to save reference to bad sub-object pointer &" + pointer_text(p), 580134},
        {"not storable", [&] { return loose; }, [] {},
         "Attempt to save object &" + pointer_text(loose) + " which is not a subclass of OM_storable_object", 580060},
        {"no root", [&] { return lone; }, [] {}, "Attempt to save object &" + pointer_text(lone) + " with NULL root object", 580025},
        {"untagged external", [&] { put<void *>(p, plain, powner, make_plain(b)); return n0; }, [&] { put<void *>(p, plain, powner, x); },
         "", 580134},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        void *object = c.arrange();
        const int version = OM_ask_root_object_version(a);
        const auto r = raised([&] { OM_write_file(object, path("keep.om").c_str(), 0x1); });
        if (!c.message.empty())
            EXPECT_EQ(r.message, c.message);
        else
            EXPECT_NE(r.message.find("isn't tagged from plain"), std::string::npos) << r.message;
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(OM_ask_root_object_version(a), version);
        EXPECT_EQ(kvtest::read_file(path("keep.om")), kept);
        expect_clean();
        c.undo();
    }
    /* A target that cannot be created: the directory does not exist. */
    const auto r = raised([&] { OM_write_file(n0, path("none/x.om").c_str(), 0x1); });
    EXPECT_EQ(r.message, "OM_write_file failed to open " + path("none/x.om") + " (errno 2)");
    expect_clean();
    /* After the errors the model saves as before. */
    ASSERT_EQ(OM_write_file(n0, path("again.om").c_str(), 0x1), 0);
    EXPECT_TRUE(check(path("again.om"), "{" + model_json(std::string("Hello", 6)) + "}"));
}

struct TaggedHead {
    OM_TAGGED_OBJECT_FIELDS
};
TaggedHead *tagged(void *o) { return static_cast<TaggedHead *>(o); }

/* Faults met inside the object graph, each with the exact text raised. Marks a case sets
   itself (as a caller's own walk would, saved under flag 0x8) are the only ones left after
   the error; once the fault is undone the model is as before the save and saves again. */
TEST_F(Writer, FaultsInTheGraphAreNamedAndLeaveNoTrace)
{
    build();
    ASSERT_EQ(OM_write_file(n0, path("keep.om").c_str(), 0x1), 0);
    const std::string kept = kvtest::read_file(path("keep.om"));
    void *subobject;
    std::memcpy(&subobject, static_cast<char *>(n0) + OM_ask_attribute_offset(node, sub), sizeof subobject);
    void *text;
    std::memcpy(&text, static_cast<char *>(n0) + OM_ask_attribute_offset(node, name), sizeof text);
    void *const z = make_node(b);
    void *const deleted = make_plain(a);
    const TAG_t x_tag = OM_ask_object_tag(x);
    OM_ask_object_tag(n1);
    const TaggedHead n1_head = *tagged(n1);
    const TAG_t zero_tag = TAG_create_tag_for_pointer(file_a, 0, 1, n1);
    const auto mark = [](void *o) {
        tagged(o)->om_flags |= OM_visit_flag;
        ++OM__number_of_traversal_marks;
    };
    const auto unmark = [](void *o) {
        tagged(o)->om_flags &= uint16_t(~OM_visit_flag);
        --OM__number_of_traversal_marks;
    };
    const bool checks = MACH__checking_level > 0;
    struct Case {
        const char *what;
        int flags;
        std::function<void()> arrange, undo;
        std::string message;
        int marks_left;
    };
    const std::vector<Case> cases = {
        {"bad variable pointer", 0x1, [&] { put<void *>(n0, node, name, p); }, [&] { put<void *>(n0, node, name, text); },
         "Attempt to save reference to bad variable pointer plain &" + pointer_text(p), 0},
        {"zero sub file id", 0x1,
         [&] {
             tagged(n1)->tag = zero_tag;
             tagged(n1)->om_flags |= OM_tag_flag;
         },
         [&] { *tagged(n1) = n1_head; },
         "Attempt to save object with zero sub file id &" + pointer_text(n1) + ", (tag " + std::to_string(zero_tag) + ")", 0},
        {"bad tag", 0x1, [&] { TAG_set_tag_pointer(x_tag, z); }, [&] { TAG_set_tag_pointer(x_tag, x); },
         "Appear to have inter-file reference to node &" + pointer_text(x) + " from node &" + pointer_text(n1) +
             " which is a bad tag " + std::to_string(x_tag) + " (&" + pointer_text(z) + ")",
         0},
        /* z claims a label of this save it was never given: first node label + 1000. */
        {"bad label", 0x9,
         [&] {
             put<void *>(n1, node, next, z);
             mark(z);
             tagged(z)->root_object = static_cast<OM_root_object_s *>(n0);
             tagged(z)->save_label = 1000;
         },
         [&] {
             put<void *>(n1, node, next, x);
             unmark(z);
             tagged(z)->root_object = b;
         },
         "Attempt to save reference to bad pointer &" + pointer_text(z) + ", label " + std::to_string(L0 + 1000) +
             ", object_count 4",
         1},
        {"marked with another root", 0x9,
         [&] {
             put<void *>(n1, node, next, z);
             mark(z);
         },
         [&] {
             put<void *>(n1, node, next, x);
             unmark(z);
         },
         "Met object &" + pointer_text(z) + " with traversal bit set but incorrect root object &" + pointer_text(b) +
             ", &" + pointer_text(a),
         1},
        /* A deleted object is caught by the walk itself when checking. */
        {"deleted object", 0x1,
         [&] {
             put<void *>(p, plain, powner, deleted);
             static_cast<OM_object_t *>(deleted)->isa = 0;
         },
         [&] {
             static_cast<OM_object_t *>(deleted)->isa = uint16_t(plain);
             put<void *>(p, plain, powner, x);
         },
         checks ? "Bad pointer &" + pointer_text(deleted) + " found in object &" + pointer_text(p) + " during traversal"
                : "Attempt to number a bad or deleted object &" + pointer_text(deleted) + " during save",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const int version = OM_ask_root_object_version(a);
        const auto r = raised([&] { OM_write_file(n0, path("keep.om").c_str(), c.flags); });
        EXPECT_EQ(r.message, c.message);
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(OM__number_of_traversal_marks, c.marks_left);
        EXPECT_EQ(OM_ask_root_object_version(a), version);
        EXPECT_EQ(kvtest::read_file(path("keep.om")), kept);
        c.undo();
        expect_clean();
    }
    ASSERT_EQ(OM_write_file(n0, path("again.om").c_str(), 0x1), 0);
    EXPECT_TRUE(check(path("again.om"), "{" + model_json(std::string("Hello", 6)) + "}"));
}

/* References to attributes of another file: by schema, class and name, as kind 7, or kind 3
   (no sub file id) in the old layout. */
TEST_F(Writer, AttributeReferencesAreWrittenByName)
{
    build();
    void *attribute = OM_ask_attribute_p(node, next);
    const TAG_t attribute_tag = OM_ask_object_tag(attribute);
    put<void *>(n1, node, next, attribute);
    const std::string named = "{\"kind\": K, \"schema\": \"" + hex("wtest") + "\", \"schema_version\": 3, \"class\": \"" +
                              hex("node") + "\", \"attribute\": \"" + hex("next") + "\"";
    for (const auto &[flags, kind] : {std::pair{0x1, 7}, std::pair{0x41, 3}}) {
        SCOPED_TRACE(flags);
        const std::string file = path(("attr" + std::to_string(flags) + ".om").c_str());
        const auto r = raised([&] { OM_write_file(n0, file.c_str(), flags); });
        ASSERT_EQ(r.code, 0) << r.message;
        std::string handle = named;
        handle.replace(handle.find('K'), 1, std::to_string(kind));
        if (kind == 7)
            handle += ", \"sub\": " + std::to_string(TAG_ask_sub_file_id_of_tag(attribute_tag));
        EXPECT_TRUE(check(file, "{\"trailer\": [" + handle + "}, {\"kind\": 5}]}"));
        expect_clean();
    }
}

/* Two other files: b saved before (its record carries its save history), c never saved. x of b
   is reached by a pointer of n1, a tag of n1 and a pointer of p: one number. */
TEST_F(Writer, ExternalReferencesAreNumberedOnceWithOneRecordPerFile)
{
    build();
    const int dm = OM_ask_tag_data_manager_id();
    TAG_file_t *file_c = TAG_create_file(TAG_dm_index_t(dm), "third file");
    OM_root_object_s *c = OM_create_root_object(nullptr, file_c);
    void *y = make_node(c);
    TAG_set_user_string_of_file_id(file_b, "user-7");
    OM_set_file_head(b, x);
    ASSERT_EQ(OM_write_file(x, path("b.om").c_str(), 0x1), 0);
    /* b's first save: the header's time is taken when the write begins and the audit entry's a
       moment later, so a slow run may see the second turn between them. */
    const std::string b_file = kvtest::read_file(path("b.om"));
    int32_t b_header_time;
    std::memcpy(&b_header_time, b_file.data() + 15, 4);
    ASSERT_GE(OM__count_saves(b), 1);
    const int32_t b_saved = OM__ask_nth_save(b, 0).save_time;
    ASSERT_TRUE(b_saved == b_header_time || b_saved == b_header_time + 1) << b_saved << " " << b_header_time;

    put<TAG_t>(n1, node, mark, OM_ask_object_tag(x));
    put<void *>(p, plain, powner, y);
    ASSERT_EQ(OM_write_file(n0, path("a.om").c_str(), 0x5), 0);
    const auto id = [](void *o) { return std::to_string(OM_ask_object_id_of_object(o)); };
    const std::string x_version = std::to_string(TAG_ask_version_of_tag(OM_ask_object_tag(x)));
    const std::string y_version = std::to_string(TAG_ask_version_of_tag(OM_ask_object_tag(y)));
    EXPECT_TRUE(check(path("a.om"),
                      "{\"trailer\": [{\"kind\": 5, \"file\": 0, \"sub\": " + id(x) + ", \"version\": " + x_version +
                          "}, {\"kind\": 5, \"file\": 1, \"sub\": " + id(y) + ", \"version\": " + y_version +
                          "}], \"objects\": [{}, {}, {\"values\": [[0], [null], [null], [null], [null], [" + ext(0) +
                          "], [null], [0], [5], [" + ext(0) + "], [[0, 0, 0, 0, 0, 0]], [0, 0, 0], [0, 0], [0, 0, 0, 0], [0]]},"
                          " {\"values\": [[" + ext(1) + "], [9]]}], \"external_files\": [{\"dm\": \"" + hex("OM") + "\", \"name\": \"" +
                          hex("other file") + "\", \"user\": \"" + hex("user-7") + "\"}, {\"name\": \"" + hex("third file") +
                          "\", \"user\": \"\"}]}",
                      "", ", \"first_saves\": [" + std::to_string(b_saved) + "]"));
    expect_clean();
    EXPECT_EQ(TAG_ask_iuser_data_of_file_id(file_c), -1);
}

/* An untyped pointer attribute is refused by name. */
TEST_F(Writer, UntypedPointerAttributesAreRefused)
{
    auto *schema = OM_create_schema("wodd", 1);
    const int odd = OM_create_class(schema, OM_storable_object_c, "odd");
    OM_create_attribute(odd, "anything", OM_type_u_pointer, 0, nullptr, 0, -1);
    build();
    void *o = OM_create_object(odd);
    OM_init_storable_object(o, a);
    put<void *>(p, plain, powner, o);
    const auto r = raised([&] { OM_write_file(n0, path("u.om").c_str(), 0x1); });
    EXPECT_EQ(r.message, "Can not save an untyped pointer attribute 'anything' in class 'odd'");
    EXPECT_FALSE(kvtest::exists(path("u.om")));
    expect_clean();
    EXPECT_EQ(OM_ask_root_object(o), a);
}

/* A stub of file b met first through a stub reference: its handle takes the reference's
   version, and b's record the reference's history; x of b met later shares the record. */
TEST_F(Writer, AStubTakesItsReferencesVersionAndHistory)
{
    build();
    const TAG_t tag = TAG_create_tag_for_pointer(file_b, 7, 1, nullptr);
    OM_stub_s *stub = OM__create_inter_file_stub(tag);
    TAG_set_tag_pointer(tag, stub);
    auto *h = static_cast<OM_file_history_s *>(OM_create_object(OM_file_history_c));
    const int times[] = {100, 200}, cookies[] = {-5, 0x12345678};
    OM_set_ints(h, ATT_save_time, 0, 2, times);
    OM_set_ints(h, ATT_magic_cookie, 0, 2, cookies);
    OM_set_pointer(h, ATT_file_id, file_b);
    OM__create_stub_reference(n1, OM_ask_attribute_offset(node, next), stub, 4, OM_ask_attribute_p(node, next), h);
    ASSERT_EQ(OM_write_file(n0, path("s.om").c_str(), 0x1), 0);
    const std::string x_version = std::to_string(TAG_ask_version_of_tag(OM_ask_object_tag(x)));
    EXPECT_TRUE(check(path("s.om"),
                      "{\"trailer\": [{\"kind\": 5, \"file\": 0, \"sub\": 7, \"version\": 4}, {\"kind\": 5, \"file\": 0, \"sub\": " +
                          std::to_string(OM_ask_object_id_of_object(x)) + ", \"version\": " + x_version +
                          "}], \"external_files\": [{\"name\": \"" + hex("other file") +
                          "\", \"history\": [[100, -5], [200, 305419896]]}], \"objects\": [{}, {}, {\"values\": [[0], [null], [null],"
                          " [null], [null], [" + ext(0) + "], [null], [0], [5], [" + label(L0) +
                          "], [[0, 0, 0, 0, 0, 0]], [0, 0, 0], [0, 0], [0, 0, 0, 0], [0]]}, {\"values\": [[" + ext(1) + "], [9]]}]}"));
    expect_clean();
}

/* A client's file functions: the file is written through them, in place. */
struct ClientIo {
    static inline int opened = 0, seeks = 0, writes = 0, closed = 0;
    static int open_fn(const char *path, int option)
    {
        ++opened;
        return option == 1 ? ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
    }
    static int read_fn(int, void *, unsigned int) { return -1; }
    static int write_fn(int d, const void *b, unsigned int n)
    {
        ++writes;
        return int(::write(d, b, n));
    }
    static int close_fn(int d)
    {
        ++closed;
        return ::close(d);
    }
    static int seek_fn(int d, int offset, int origin)
    {
        ++seeks;
        return int(::lseek(d, offset, origin == 0 ? SEEK_SET : SEEK_CUR));
    }
};

TEST_F(Writer, ClientFileFunctionsWriteTheFile)
{
    build();
    OM_set_io_functions(ClientIo::open_fn, ClientIo::read_fn, ClientIo::write_fn, ClientIo::close_fn, ClientIo::seek_fn);
    ASSERT_EQ(OM_write_file(n0, path("client.om").c_str(), 0x5), 0);
    OM_set_default_io_functions();
    EXPECT_EQ(ClientIo::opened, 1);
    EXPECT_EQ(ClientIo::closed, 1);
    /* Four streams, each flushed once (all fit in a buffer): the file position asked once, and
       a seek for each stream but the first. */
    EXPECT_EQ(ClientIo::writes, 4);
    EXPECT_EQ(ClientIo::seeks, 4);
    EXPECT_TRUE(check(path("client.om"), "{\"flags\": 5, " + model_json(std::string("Hello", 6)) + "}"));
    expect_clean();
}

/* A model larger than the streams' buffers: 3000 plain objects in a chain after p, each
   pointing to the next (near and, compact, relative references; raw, labels past 4096). */
TEST_F(Writer, ModelsLargerThanTheBuffersAreWrittenWhole)
{
    build();
    constexpr int kChain = 3000;
    std::vector<void *> chain{p};
    for (int i = 0; i < kChain; ++i) {
        void *o = make_plain(a);
        put<int16_t>(o, plain, pcode, int16_t(i));
        put<void *>(chain.back(), plain, powner, o);
        chain.push_back(o);
    }
    std::string objects = "{}, {}, {}, {\"values\": [[" + label(LP + 1) + "], [9]]}";
    for (int i = 0; i < kChain; ++i)
        objects += ", {\"values\": [[" + (i + 1 < kChain ? label(LP + 2 + i) : std::string("[\"null\"]")) + "], [" +
                   std::to_string(i) + "]]}";
    for (int flags : {0x1, 0x5}) {
        SCOPED_TRACE(flags);
        const std::string file = path(("big" + std::to_string(flags) + ".om").c_str());
        ASSERT_EQ(OM_write_file(chain.back(), file.c_str(), flags), 0);
        EXPECT_TRUE(check(file, "{\"saved_label\": " + std::to_string(LP + kChain) + ", \"objects\": [" + objects + "]}"));
        expect_clean();
    }
}

/* Client file functions whose write fails: the error names the failure by errno. */
struct FailingIo {
    static inline int fail_errno = 0;
    static int write_fn(int, const void *, unsigned int)
    {
        errno = fail_errno;
        return -1;
    }
};

TEST_F(Writer, FailedWritesAreReportedByCause)
{
    build();
    const struct {
        int error;
        const char *message;
    } cases[] = {
        {ENOSPC, "write: disk full"},
        {EACCES, "write: access denied"},
        {EIO, "write: io failure (errno 5)"},
    };
    OM_set_io_functions(ClientIo::open_fn, ClientIo::read_fn, FailingIo::write_fn, ClientIo::close_fn, ClientIo::seek_fn);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        FailingIo::fail_errno = c.error;
        const int version = OM_ask_root_object_version(a);
        const int closed = ClientIo::closed;
        const auto r = raised([&] { OM_write_file(n0, path("fail.om").c_str(), 0x1); });
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(OM_ask_root_object_version(a), version);
        EXPECT_EQ(ClientIo::closed, closed + 1) << "the file is closed after the failure";
        expect_clean();
    }
    OM_set_default_io_functions();
}

/* Subobjects nested without bound: a storable holder whose subobject holds a subobject, and so
   on. A short nesting is decoded by the model; a chain of 10^5 is written whole (deeper than
   the C stack would allow a recursive writer): each level adds its class index (a short) and
   its int to the data, nothing else. */
TEST_F(Writer, DeeplyNestedSubobjectsAreWrittenInOrder)
{
    auto *schema = OM_create_schema("wdeep", 1);
    const int ring = OM_create_class(schema, OM_subobject_c, "ring");
    const int holder = OM_create_class(schema, OM_storable_object_c, "holder");
    const int inner = OM_create_attribute(ring, "inner", OM_type_pointer, 0, nullptr, OM_prop_subobject, ring);
    const int depth_of = OM_create_attribute(ring, "depth", OM_type_int, 0, nullptr, 0, -1);
    const int top = OM_create_attribute(holder, "top", OM_type_pointer, 0, nullptr, OM_prop_subobject, ring);
    void *h = OM_create_object(holder);
    OM_init_storable_object(h, a);
    OM_set_file_head(a, h);
    /* Rings 1..depth, ring i holding ring i + 1; the holder holds ring 1. */
    std::vector<void *> rings;
    const auto grow = [&](int depth) {
        while (int(rings.size()) < depth) {
            void *r = OM_create_object(ring);
            put<int32_t>(r, ring, depth_of, int32_t(rings.size() + 1));
            put<void *>(rings.empty() ? h : rings.back(), rings.empty() ? holder : ring, rings.empty() ? top : inner, r);
            rings.push_back(r);
        }
    };
    constexpr int kShort = 40, kDeep = 100000;
    grow(kShort);
    ASSERT_EQ(OM_write_file(h, path("d1.om").c_str(), 0x3), 0);
    std::string nest = "[null]";
    for (int i = kShort; i >= 1; --i)
        nest = "[[\"@class:ring\", [" + nest + ", [" + std::to_string(i) + "]]]]";
    EXPECT_TRUE(check(path("d1.om"), "{\"objects\": [{}, {\"class\": \"@class:holder\", \"values\": [" + nest + "]}]}"));

    grow(kDeep);
    ASSERT_EQ(OM_write_file(h, path("d2.om").c_str(), 0x3), 0);
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
    EXPECT_EQ(OM_ask_root_object(h), a);
    const std::string shallow = kvtest::read_file(path("d1.om"));
    const std::string deep = kvtest::read_file(path("d2.om"));
    ASSERT_EQ(deep.size(), shallow.size() + size_t(kDeep - kShort) * (2 + 4));
    /* Both files end alike: the innermost levels' ints, written last as the nesting unwinds
       (..., 2, 1), and the empty tables after the data. */
    const size_t tail = 64;
    EXPECT_EQ(deep.substr(deep.size() - tail), shallow.substr(shallow.size() - tail));
}

/* Marks left by a caller's own walk: kept under flag 0x8, cleared otherwise. */
TEST_F(Writer, OutstandingMarksAreKeptOnlyUnderFlag8)
{
    build();
    void *walked = make_node(b);
    auto *h = static_cast<OM_object_t *>(walked);
    h->om_flags |= OM_visit_flag;
    ++OM__number_of_traversal_marks;
    ASSERT_EQ(OM_write_file(n0, path("k.om").c_str(), 0x9), 0);
    EXPECT_EQ(OM__number_of_traversal_marks, 1);
    EXPECT_TRUE(h->om_flags & OM_visit_flag);
    EXPECT_TRUE(check(path("k.om"), "{\"flags\": 9, " + model_json(std::string("Hello", 6)) + "}"));
    ASSERT_EQ(OM_write_file(n0, path("k.om").c_str(), 0x1), 0);
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
    EXPECT_FALSE(h->om_flags & OM_visit_flag);
}

} // namespace
