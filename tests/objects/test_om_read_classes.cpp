// Classes read from schema files: their attributes' layout fields must agree with each other and
// stay within the bounds of a class read from a file, else the read fails with the reader's error
// before anything is laid out or allocated for them.
//
// A child process, which has no schema "probe", saves version 1 of it with our writer (ints
// written raw, so that the fields of the attribute records can be found by their values). This
// process reads the file, or a copy with one field changed, under an undo mark of its own and
// goes back to the mark afterwards. Each attribute carries dimensions that occur nowhere else in
// the file; a record's int fields are written in the order size, length, type, properties.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_file.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/core/om_internal.h"
#include "om_fixture.h"
#include "tools/kv_test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_ASAN 1
#endif
#endif

namespace {

using kvtest::raised;

/* "grid": int[kRows][kCols]; "refs": pointer[kRefs]; "big" and "more": double arrays; "note": a
   string. The properties of grid mark it among the attributes. */
constexpr int kRows = 211, kCols = 97, kGridLength = kRows * kCols;
constexpr int kGridProperties = OM_prop_notify | OM_prop_transfer;
constexpr int kRefs = 131;
constexpr int kBig = 40009, kMore = 30011;
constexpr int kNoteProperties = OM_prop_notify | OM_prop_allow | OM_prop_deref;
/* The pointer array of the issue: length and dimension 2^28 - 16. */
constexpr int kHuge = (1 << 28) - 16;

void put_i32(std::string &s, size_t at, int32_t v) { std::memcpy(s.data() + at, &v, 4); }

/* Every place where the int32 values occur in a row. */
std::vector<size_t> find_all(const std::string &s, std::initializer_list<int32_t> values)
{
    std::string pattern;
    for (int32_t v : values)
        pattern.append(reinterpret_cast<const char *>(&v), 4);
    std::vector<size_t> at;
    for (size_t p = s.find(pattern); p != std::string::npos; p = s.find(pattern, p + 1))
        at.push_back(p);
    return at;
}

/* The place of the values, which must occur once. */
size_t find_once(const std::string &s, std::initializer_list<int32_t> values)
{
    const std::vector<size_t> at = find_all(s, values);
    EXPECT_EQ(at.size(), 1u);
    return at.empty() ? 0 : at.front();
}

class LoadedClasses : public ::testing::Test {
protected:
    std::string path;
    std::string bytes;
    /* Where the fields of grid's record and of its arrays lie in bytes. */
    size_t grid_length = 0, grid_dims = 0;

    void SetUp() override
    {
        SYS_init_basics();
        path = kvtest::tmp("probe_1.om_sch");
        save_schema(path);
        bytes = kvtest::read_file(path);
        ASSERT_FALSE(bytes.empty());
        const auto r = raised([] { OM_init_module(); });
        ASSERT_EQ(r.code, 0) << r.message;
        /* grid's record: its length, then its type and properties. */
        grid_length = find_once(bytes, {kGridLength, OM_type_int, kGridProperties});
        grid_dims = find_once(bytes, {kRows, kCols});
    }

    static void save_schema(const std::string &to)
    {
        omtest::in_child([&] {
            OM_schema_t *schema = OM_create_schema("probe", 1);
            const int probe = OM_create_class(schema, OM_tagged_object_c, "probe");
            const int grid[] = {kRows, kCols}, refs[] = {kRefs}, big[] = {kBig}, more[] = {kMore};
            OM_create_attribute(probe, "grid", OM_type_int, 2, grid, kGridProperties, -1);
            OM_create_attribute(probe, "refs", OM_type_pointer, 1, refs, 0, -1);
            OM_create_attribute(probe, "big", OM_type_double, 1, big, 0, -1);
            OM_create_attribute(probe, "more", OM_type_double, 1, more, 0, -1);
            OM_create_attribute(probe, "note", OM_type_string, 0, nullptr, kNoteProperties, -1);
            OM_initialise_class(probe);
            if (OM_write_file(schema, to.c_str(), OM_write_class_handles) != 0)
                KV_RAISE(1, "schema not saved");
        });
    }

    /* Reads the schema file of these bytes with class initialisation under a mark of its own, runs
       then on the outcome, and goes back to the mark. */
    static kvtest::Raised read_schema(const std::string &file_bytes, const std::function<void()> &then = {})
    {
        static int n = 0;
        const std::string name = kvtest::tmp("read_" + std::to_string(++n) + ".om_sch");
        kvtest::write_file(name, file_bytes);
        const UNDO_markpoint markpoint = UNDO_set_markpoint();
        const int mark = OM_place_undo_mark();
        TAG_file_t *file = omtest::om_file(name.c_str());
        TAG_set_load_state_of_file_id(file, 2);
        const auto r = raised([&] { OM_read_schema_file(file, name.c_str(), 1, 0, nullptr); });
        if (then)
            then();
        EXPECT_TRUE(OM_undo(mark));
        EXPECT_EQ(UNDO_to_markpoint(markpoint, nullptr, nullptr), 0);
        return r;
    }
};

/* The file as saved reads, and its class is laid out as its attributes say: every element of
   grid can be set and read back, the last one included. */
TEST_F(LoadedClasses, ARealSchemaFileStillReads)
{
    const auto r = read_schema(bytes, [] {
        const int probe = OM_lookup_class("probe");
        ASSERT_GT(probe, 0);
        const int grid = OM_lookup_attribute("grid"), big = OM_lookup_attribute("big");
        void *o = OM_create_object(probe);
        const auto set = raised([&] {
            const int last[] = {kRows - 1, kCols - 1};
            OM_set_int_elem(o, grid, 4242, 2, last);
            EXPECT_EQ(OM_ask_int_elem(o, grid, 2, last), 4242);
            const int end[] = {kBig - 1};
            OM_set_real_elem(o, big, 0.5, 1, end);
            EXPECT_EQ(OM_ask_real_elem(o, big, 1, end), 0.5);
        });
        EXPECT_EQ(set.code, 0) << set.message;
        /* The fixed part holds every element of the arrays. */
        const OM_class_t *cls = OM_class_index[probe];
        EXPECT_GE(int64_t(cls->size), int64_t(kGridLength) * 4 + int64_t(kRefs) * 8 + int64_t(kBig + kMore) * 8);
    });
    EXPECT_EQ(r.code, 0) << r.message;
}

/* The bounds of a class read from a file leave the object manager's own classes far inside them:
   each class of the booted world, laid out, has a fixed part of at most 160 bytes, at most 14
   reference slots and no fixed array (no attribute of more than one element), against bounds of
   1 MB and 65536 elements. */
TEST_F(LoadedClasses, TheObjectManagersOwnClassesLieFarInsideTheBounds)
{
    int largest = 0, most_slots = 0, longest = 0;
    for (int id = 1; id < OM_number_of_classes; ++id) {
        OM_class_t *cls = OM_class_index[id];
        if (!cls)
            continue;
        ASSERT_EQ(raised([&] { OM_initialise_class(id); }).code, 0);
        largest = std::max(largest, cls->size);
        most_slots = std::max(most_slots, cls->pointer_offsets ? cls->pointer_offsets->number_of_elements : 0);
        for (const OM_attribute_t *a = cls->attributes; a; a = a->next_attribute)
            longest = std::max(longest, a->length);
    }
    EXPECT_LE(largest, 160);
    EXPECT_LE(most_slots, 14);
    EXPECT_LE(longest, 1);
}

/* One field of a class read from the file changed: the read fails with the reader's error and the
   text naming the field and the value met, and nothing of the class stays. */
TEST_F(LoadedClasses, AnAttributeWhoseLayoutDisagreesIsRefused)
{
    const size_t refs_places = find_all(bytes, {kRefs}).size();
    ASSERT_EQ(refs_places, 2u); /* its length and its dimension */
    const size_t note = find_once(bytes, {OM_type_string, kNoteProperties});
    struct Case {
        const char *what;
        std::function<void(std::string &)> patch;
        std::string message;
    };
    const Case cases[] = {
        {"a length that is not the product of the dimensions",
         [&](std::string &s) { put_i32(s, grid_length, 1); }, "bad attribute length 1"},
        {"a dimension that the length does not follow",
         [&](std::string &s) { put_i32(s, grid_dims, kRows + 1); }, "bad attribute length " + std::to_string(kGridLength)},
        {"a dimension beyond the bound",
         [&](std::string &s) { put_i32(s, grid_dims, 70000); }, "bad attribute dimension 70000"},
        {"a negative length of an attribute that is not the variable one",
         [&](std::string &s) { put_i32(s, grid_length, -1); }, "bad attribute length -1"},
        {"a type without a layout",
         [&](std::string &s) { put_i32(s, grid_length + 4, OM_type_class); }, "bad attribute type 12"},
        {"a type beyond the known ones",
         [&](std::string &s) { put_i32(s, grid_length + 4, 77); }, "bad attribute type 77"},
        {"a subobject property on an int",
         [&](std::string &s) { put_i32(s, grid_length + 8, kGridProperties | OM_prop_subobject); },
         "bad attribute properties " + std::to_string(kGridProperties | OM_prop_subobject)},
        {"a string without its owned-data property",
         [&](std::string &s) { put_i32(s, note + 4, kNoteProperties & ~OM_prop_deref); },
         "bad attribute properties " + std::to_string(kNoteProperties & ~OM_prop_deref)},
        {"a pointer array of 2^28 - 16 elements",
         [&](std::string &s) {
             for (size_t at : find_all(s, {kRefs}))
                 put_i32(s, at, kHuge);
         },
         "bad attribute dimension " + std::to_string(kHuge)},
        {"arrays within their bounds that make an object of more than a megabyte",
         [&](std::string &s) {
             for (size_t at : find_all(s, {kBig}))
                 put_i32(s, at, 65536);
             for (size_t at : find_all(s, {kMore}))
                 put_i32(s, at, 65536);
         },
         "bad object size "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string patched = bytes;
        c.patch(patched);
        ASSERT_NE(patched, bytes);
        const auto r = read_schema(patched);
        EXPECT_EQ(r.code, 580044) << r.message;
        EXPECT_EQ(r.message.substr(0, c.message.size()), c.message);
        EXPECT_EQ(OM_lookup_class("probe"), -1);
    }
}

/* The pointer array of 2^28 - 16 elements: the read ends in the reader's error at once and within
   a small address space. The child reads under a limit of 512 MB of address space (not under
   AddressSanitizer, whose shadow memory needs far more) and reports the error code. */
TEST_F(LoadedClasses, AHugePointerArrayFailsFastInLittleMemory)
{
    std::string patched = bytes;
    for (size_t at : find_all(patched, {kRefs}))
        put_i32(patched, at, kHuge);
    const std::string name = kvtest::tmp("huge.om_sch");
    kvtest::write_file(name, patched);
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
#ifndef KV_TEST_ASAN
        const rlimit limit{rlim_t(512) << 20, rlim_t(512) << 20};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(2);
#endif
        TAG_file_t *file = omtest::om_file(name.c_str());
        TAG_set_load_state_of_file_id(file, 2);
        const auto r = raised([&] { OM_read_schema_file(file, name.c_str(), 1, 0, nullptr); });
        std::fflush(nullptr);
        _exit(r.code == 580044 && r.message == "bad attribute dimension " + std::to_string(kHuge) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(WIFEXITED(status)) << "the read ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the read did not end in the reader's error";
    EXPECT_LT(seconds, 2.0);
}

} // namespace
