// The object file reader's checks where a length is read, and its calls of a client's file
// functions: a table of bad lengths patched into a small saved file (the header's names and
// counts, names of class handles in the class table and in the trailer, a function name, a
// string count, the lengths of an external file record), each ending in its own error; and
// file functions of the test's own that implement exactly the seek origins of the file
// function table (0, 1, 99) and refuse any other, under which whole, selective (by class, by
// tag) and stepwise reads read the saved objects, and damaged counts end at the end of the
// file without allocating what they claim.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_file.h>
#include <torvo/om_function.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_stub.h>
#include <torvo/om_tag.h>
#include <torvo/om_typed.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/core/om_internal.h"
#include "om_scene.h"
#include "tools/kv_test_support.h"
#include "tools/om_read_world.h"

namespace {

using kvtest::raised;
using omscene::get;
using omscene::put;

/* Client file functions over a descriptor: seek takes origins 0 and 1, answers 0 for 99 (the
   positions are those of the object data) and fails with EINVAL on any other origin, counting
   the refusals; or, when other_as_start is set, takes any other origin as 0, as a client that
   knows only the table's origins may. */
struct ClientCalls {
    int refused_seeks = 0, seeks = 0, reads = 0;
    bool other_as_start = false;
};
ClientCalls calls;

int client_open(const char *path, int option)
{
    return ::open(path, option == 0 ? O_RDONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}
int client_read(int fd, void *buffer, unsigned count)
{
    ++calls.reads;
    return int(::read(fd, buffer, count));
}
int client_write(int fd, const void *buffer, unsigned count) { return int(::write(fd, buffer, count)); }
int client_close(int fd) { return ::close(fd); }
int client_seek(int fd, int offset, int origin)
{
    ++calls.seeks;
    if (origin == 99)
        return 0;
    if (origin != 0 && origin != 1) {
        ++calls.refused_seeks;
        if (calls.other_as_start)
            return int(::lseek(fd, off_t(offset), SEEK_SET));
        errno = EINVAL;
        return -1;
    }
    return int(::lseek(fd, off_t(offset), origin == 0 ? SEEK_SET : SEEK_CUR));
}

class ReadChecks : public ::testing::Test, protected omread::World {
protected:
    static constexpr int kListLength = 5000; /* n0's list: more than one buffer of the reader */
    void *n0 = nullptr, *n1 = nullptr, *n2 = nullptr, *x = nullptr;

    void SetUp() override
    {
        start_world();
        calls = ClientCalls{};
    }
    void TearDown() override { OM_set_default_io_functions(); }

    /* n0 (head) -> n1 -> n2 by next; n0 holds a function, a name and a list of kListLength ints;
       n1's ghost is the class record of node and n2's the attribute record of node's value (both
       written as trailer handles); n2's other is x of root b. */
    void build()
    {
        n0 = omscene::make_tagged(node, a);
        OM_set_file_head(a, n0);
        n1 = omscene::make_tagged(node, a);
        n2 = omscene::make_tagged(node, a);
        x = omscene::make_tagged(node, b);
        OM_set_file_head(b, x);
        put<void *>(n0, node, next, n1);
        put<void *>(n1, node, next, n2);
        put<int32_t>(n0, node, value, 10);
        put<int32_t>(n1, node, value, 11);
        put<int32_t>(n2, node, value, 12);
        put<OM_function_t>(n0, node, fn, OM_lookup_function_t("marker_function"));
        OM_set_string(n0, name, "Hello");
        std::vector<int> list(kListLength);
        for (int i = 0; i < kListLength; ++i)
            list[size_t(i)] = 3 * i + 1;
        OM_set_array_length(n0, this->list, kListLength, 0, nullptr);
        OM_set_ints(n0, this->list, 0, kListLength, list.data());
        put<void *>(n1, node, ghost, OM_class_index[node]);
        put<void *>(n2, node, ghost, OM_ask_attribute_p(node, value));
        put<void *>(n2, node, other, x);
    }

    /* Reads a copy of a saved file whole, by class, and in steps (the root, a tag, the remaining
       objects) under the client file functions, checking the objects read. */
    void read_every_way(const std::string &saved, const std::string &tag);

    std::string save(const std::string &leaf)
    {
        const std::string path = dir + "/" + leaf;
        const auto w = raised([&] { OM_write_file(n0, path.c_str(), 0x1); });
        EXPECT_EQ(w.code, 0) << w.message;
        return path;
    }

    /* The object of a file id read from the saved file that stands for a saved object. */
    static void *copy_of(TAG_file_t *f, const void *saved)
    {
        const TAG_t t = TAG_ask_tag_of_handle_info_tol(f, OM_ask_object_id_of_object(saved));
        return t ? TAG_ask_pointer_of_tag(t) : nullptr;
    }

    /* A copy read in full: the values, references and trailer handles of its saved object. */
    void expect_copy(TAG_file_t *f, void *saved)
    {
        void *c = copy_of(f, saved);
        ASSERT_NE(c, nullptr);
        ASSERT_FALSE(OM_is_stub(c));
        EXPECT_EQ(get<int32_t>(c, node, value), get<int32_t>(saved, node, value));
        EXPECT_EQ(get<void *>(c, node, ghost), get<void *>(saved, node, ghost));
        void *next_saved = get<void *>(saved, node, next);
        if (next_saved) {
            void *next_copy = get<void *>(c, node, next);
            ASSERT_NE(next_copy, nullptr);
            EXPECT_EQ(TAG_ask_sub_file_id_of_tag(OM_ask_object_tag(next_copy)),
                      uint32_t(OM_ask_object_id_of_object(next_saved)));
        }
        if (saved == n0) {
            ASSERT_EQ(OM_ask_array_length(c, list, 0, nullptr), kListLength);
            std::vector<int> back(kListLength);
            OM_ask_ints(c, list, 0, kListLength, back.data());
            std::vector<int> want(kListLength);
            OM_ask_ints(n0, list, 0, kListLength, want.data());
            EXPECT_EQ(back, want);
            EXPECT_EQ(get<OM_function_t>(c, node, fn).name, get<OM_function_t>(n0, node, fn).name);
        }
    }
};

/* Where a pattern of bytes lies in a file (first or last of its places); fails the test when
   it is missing. */
size_t find(const std::string &s, const std::string &pattern, bool last = false)
{
    const size_t at = last ? s.rfind(pattern) : s.find(pattern);
    EXPECT_NE(at, std::string::npos) << "pattern missing";
    return at == std::string::npos ? 0 : at;
}
std::string i16(int16_t v) { return std::string(reinterpret_cast<const char *>(&v), 2); }
std::string i32(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

/* Each length read from the file lies in its range before what it sizes is read: the header's
   name lengths and counts, a name length of a class handle (class table or trailer), of a
   function name, a string count and the lengths of an external file record outside theirs end
   in 580044 with their own text and the value read, however the bytes after it look; the file
   is left in its load state. */
TEST_F(ReadChecks, LengthsOutsideTheirRangesEndInTheirOwnErrorWhereTheyAreRead)
{
    build();
    const std::string path = save("lengths.om");
    const std::string good = kvtest::read_file(path);
    /* Class handles (kind 6) of schema "rtest" version 2: the class table's first one, and the
       trailer's (the last) for the class record n1 refers to; the trailer's attribute handle
       (kind 7) for the attribute record n2 refers to. */
    const std::string rtest = i16(5) + "rtest" + i32(2);
    const size_t table_handle = find(good, std::string(1, '\6') + rtest) + 1;
    const size_t trailer_class = find(good, std::string(1, '\6') + rtest + i16(4) + "node", true) + 1;
    ASSERT_GT(trailer_class, table_handle + 20) << "the trailer's class handle is not the class table's";
    const size_t trailer_attribute = find(good, std::string(1, '\7') + rtest + i16(4) + "node") + 1;
    const size_t attribute_name = trailer_attribute + 2 + 5 + 4 + 2 + 4;
    const size_t function_name = find(good, i16(15) + "marker_function");
    const size_t string_count = find(good, i32(6) + std::string("Hello\0", 6));
    /* The class name of the class table's first rtest handle. */
    const size_t table_class = table_handle + 2 + 5 + 4;
    /* The header's name lengths. */
    const std::string machine = MACH_ask_machine_name();
    const size_t machine_length = find(good, i32(int32_t(machine.size())) + machine);
    const size_t file_name_length = find(good, i32(int32_t(path.size())) + path);
    /* After the file name: N, the saved label, the root label, C, then the external reference
       and external file counts. */
    const size_t object_count = file_name_length + 4 + path.size();
    const size_t class_count = object_count + 12;
    const size_t reference_count = class_count + 4, file_count = class_count + 8;
    /* The external file record of the other file (n2's other): its length (the name's plus 3),
       version '2' and data manager, the name, the user string's length, the user string, the
       history's length. */
    const std::string other = TAG_ask_filename_of_file_id(file_b);
    const size_t record = find(good, i32(int32_t(other.size()) + 3) + "2");
    ASSERT_EQ(good.compare(record + 7, other.size(), other), 0) << "no record of the other file";
    const size_t user_length = record + 7 + other.size();
    int32_t user = 0;
    std::memcpy(&user, good.data() + user_length, 4);
    ASSERT_GE(user, 0);
    const size_t history_length = user_length + 4 + size_t(user);

    struct Case {
        const char *what;
        size_t at;
        std::string bytes;
        const char *text;
    };
    const std::vector<Case> cases = {
        {"schema name of 19 characters", table_handle, i16(19), "bad schema name length 19"},
        {"empty schema name", table_handle, i16(0), "bad schema name length 0"},
        {"negative schema name length", table_handle, i16(-1), "bad schema name length -1"},
        {"class name of 28 characters", table_class, i16(28), "bad class name length 28"},
        {"class name length 32767", table_class, i16(32767), "bad class name length 32767"},
        {"negative class name length", table_class, i16(-32768), "bad class name length -32768"},
        {"trailer: schema name of 19 characters", trailer_class, i16(19), "bad schema name length 19"},
        {"trailer: class name length 32767", trailer_class + 2 + 5 + 4, i16(32767), "bad class name length 32767"},
        {"trailer: attribute name of 28 characters", attribute_name, i16(28), "bad attribute name length 28"},
        {"trailer: negative attribute name length", attribute_name, i16(-2), "bad attribute name length -2"},
        {"function name of 32 characters", function_name, i16(32), "bad function name length 32"},
        {"negative function name length", function_name, i16(-1), "bad function name length -1"},
        {"string without its end", string_count, i32(0), "bad string length 0"},
        {"machine name of 256 characters", machine_length, i32(256), "bad machine name length 256"},
        {"negative machine name length", machine_length, i32(-1), "bad machine name length -1"},
        {"file name length 2^31 - 1", file_name_length, i32(INT32_MAX), "bad file name length 2147483647"},
        {"negative file name length", file_name_length, i32(-2), "bad file name length -2"},
        {"no objects", object_count, i32(0), "bad object count 0"},
        {"32768 classes", class_count, i32(32768), "bad class count 32768"},
        {"negative external reference count", reference_count, i32(-1), "bad external reference count -1"},
        {"negative external file count", file_count, i32(-4), "bad external file count -4"},
        {"external file record without a name", record, i32(3), "bad external file record length 3"},
        {"external file record too short for a data manager", record, i32(2), "bad external file record length 2"},
        {"external file record length 2^31 - 1", record, i32(INT32_MAX), "bad external file record length 2147483647"},
        {"negative user string length", user_length, i32(-1), "bad user string length -1"},
        {"user string of 32768 bytes", user_length, i32(32768), "bad user string length 32768"},
        {"negative history length", history_length, i32(-3), "bad file history length -3"},
        {"history length 2^31 - 1", history_length, i32(INT32_MAX), "bad file history length 2147483647"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bad = good;
        ASSERT_LE(c.at + c.bytes.size(), bad.size());
        bad.replace(c.at, c.bytes.size(), c.bytes);
        const std::string bad_path = dir + "/bad.om";
        kvtest::write_file(bad_path, bad);
        TAG_file_t *copy = fresh_file(std::string("copy ") + c.what);
        const UNDO_markpoint mark = UNDO_set_markpoint();
        const int undo_mark = OM_place_undo_mark();
        const auto r = raised([&] { OM_read_file(copy, bad_path.c_str()); });
        EXPECT_EQ(r.code, 580044) << r.message;
        EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
        EXPECT_EQ(TAG_ask_load_state_of_file_id(copy), 2);
        EXPECT_TRUE(OM_undo(undo_mark));
        EXPECT_EQ(UNDO_to_markpoint(mark, nullptr, nullptr), 0);
    }
    /* The lengths as written read back. */
    TAG_file_t *copy = fresh_file("copy of the good file");
    ASSERT_EQ(raised([&] { OM_read_file(copy, path.c_str()); }).code, 0);
    for (void *saved : {n0, n1, n2})
        expect_copy(copy, saved);
}

/* Under client file functions that take only the seek origins of the table (refusing any other
   or taking it as the start), every kind of read reads the saved objects and asks no other
   origin. */
TEST_F(ReadChecks, ClientFileFunctionsAreAskedOnlyTheOriginsOfTheTable)
{
    build();
    const std::string saved = save("client.om");
    for (bool other_as_start : {false, true}) {
        SCOPED_TRACE(other_as_start ? "other origins taken as the start" : "other origins refused");
        calls = ClientCalls{};
        calls.other_as_start = other_as_start;
        read_every_way(saved, other_as_start ? "lenient" : "strict");
        EXPECT_GT(calls.seeks, 0);
        EXPECT_EQ(calls.refused_seeks, 0);
    }
}

void ReadChecks::read_every_way(const std::string &saved, const std::string &tag)
{
    const std::string path = dir + "/" + tag + ".om";
    kvtest::write_file(path, kvtest::read_file(saved));
    OM_set_io_functions(client_open, client_read, client_write, client_close, client_seek);

    /* Whole. */
    TAG_file_t *whole = fresh_file("whole " + tag);
    void *result = nullptr;
    const auto rw = raised([&] { result = OM_read_file(whole, path.c_str()); });
    ASSERT_EQ(rw.code, 0) << rw.message;
    EXPECT_EQ(result, copy_of(whole, n0));
    for (void *object : {n0, n1, n2})
        expect_copy(whole, object);

    /* Selective by class: the nodes. */
    TAG_file_t *by_class = fresh_file(path);
    const int nodes[] = {node};
    const auto rc = raised([&] { result = OM_selective_read_file(nullptr, by_class, path.c_str(), 1, nodes, 0); });
    ASSERT_EQ(rc.code, 0) << rc.message;
    EXPECT_EQ(TAG_ask_load_state_of_file_id(by_class), 1);
    for (void *object : {n0, n1, n2})
        expect_copy(by_class, object);

    /* Stepwise: the root alone, then n1 by its tag, then the remaining objects. */
    const std::string stepped_path = dir + "/stepped " + tag + ".om";
    kvtest::write_file(stepped_path, kvtest::read_file(path));
    TAG_file_t *stepped = fresh_file(stepped_path);
    const int roots[] = {OM_root_object_c};
    ASSERT_EQ(raised([&] { OM_selective_read_file(nullptr, stepped, stepped_path.c_str(), 1, roots, 0); }).code, 0);
    auto *root = static_cast<OM_root_object_s *>(copy_of(stepped, a));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(OM_is_stub(OM_ask_file_head(root)));
    const TAG_t t1 = TAG_create_tag_for_pointer(stepped, OM_ask_object_id_of_object(n1), 0, nullptr);
    const auto rt = raised([&] { OM_selective_read_objects(root, stepped, 1, &t1); });
    ASSERT_EQ(rt.code, 0) << rt.message;
    expect_copy(stepped, n1);
    EXPECT_TRUE(OM_is_stub(OM_ask_file_head(root))) << "n0 is not read by the step of n1";
    const auto rr = raised([&] { OM_read_remaining_objects(root, stepped); });
    ASSERT_EQ(rr.code, 0) << rr.message;
    EXPECT_EQ(TAG_ask_load_state_of_file_id(stepped), 0);
    for (void *object : {n0, n1, n2})
        expect_copy(stepped, object);
    OM_set_default_io_functions();
}

/* Under client file functions a count that the file cannot hold ends at the end of the file,
   found by reading, not by asking the file's size; a file cut short anywhere fails the same
   way; the default functions find the same from the file's size. */
TEST_F(ReadChecks, CountsBeyondTheFileEndAtItsEndUnderEitherFileFunctions)
{
    build();
    const std::string path = save("counts.om");
    const std::string good = kvtest::read_file(path);
    /* n0's list: its count, then kListLength raw ints. */
    std::string first_three;
    for (int i = 0; i < 3; ++i)
        first_three += i32(3 * i + 1);
    const size_t list_count = find(good, i32(kListLength) + first_three);
    struct Case {
        const char *what;
        std::string bytes;
    };
    std::string huge = good;
    huge.replace(list_count, 4, i32(0x7FFFFFF0));
    std::string longer = good;
    longer.replace(list_count, 4, i32(kListLength + int32_t(good.size())));
    const std::vector<Case> cases = {
        {"list count of 2^31 - 16", huge},
        {"list count beyond the file", longer},
        {"cut inside the list", good.substr(0, list_count + 4 + 4 * (kListLength / 2))},
        {"cut before the trailer", good.substr(0, good.size() - 3)},
    };
    for (bool client : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (client ? " (client)" : " (default)"));
            const std::string bad_path = dir + "/bad.om";
            kvtest::write_file(bad_path, c.bytes);
            if (client)
                OM_set_io_functions(client_open, client_read, client_write, client_close, client_seek);
            TAG_file_t *copy = fresh_file(std::string("copy ") + c.what + (client ? " c" : " d"));
            const UNDO_markpoint mark = UNDO_set_markpoint();
            const int undo_mark = OM_place_undo_mark();
            const auto r = raised([&] { OM_read_file(copy, bad_path.c_str()); });
            OM_set_default_io_functions();
            EXPECT_EQ(r.code, 580066) << r.message;
            EXPECT_EQ(TAG_ask_load_state_of_file_id(copy), 2);
            EXPECT_TRUE(OM_undo(undo_mark));
            EXPECT_EQ(UNDO_to_markpoint(mark, nullptr, nullptr), 0);
        }
    }
    EXPECT_EQ(calls.refused_seeks, 0);
}

} // namespace
