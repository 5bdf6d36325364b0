// Memory record files: formats, opening modes, append, overwrite and rewrite, positions as two
// words, the index, sorting on signed, unsigned, descending, text and real keys, search, and
// records at the 1024-word limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <torvo/cfi.h>
#include <torvo/cmsg.h>
#include <torvo/fm_mem.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

namespace {

// Each test starts with an empty file table: TearDown drops whatever is left through fm2002_,
// which matters because ids are slot numbers and some tests expect exact ones.
class FmMem : public ::testing::Test {
protected:
    void SetUp() override { SYS_init_basics(); }
    void TearDown() override { fm2002_(); }

    /* Opens the file of key {k, 0, 0}; the id or the failure. */
    static int open(int k, const char *format, int mode = 0)
    {
        // Only the first of the three key words varies here; OpeningModesAndDeletion builds its
        // own keys to cover the third.
        const int32_t key[3] = {k, 0, 0};
        CMSG f{};
        CMSG_convert_c_to_cmsg(format, &f);
        // 99 is none of the results these tests expect, so a call that forgets to set its output
        // fails the check.
        int id = 99;
        fm2000_(key, &mode, &f, &id);
        return id;
    }
};

// For calls that report through a pointer: the lambda places that pointer wherever the routine
// wants it, which is second for fm2010_, fm2020_ and fm2021_ and last for the others.
int status_of(const std::function<void(int *)> &call)
{
    int status = 99;
    call(&status);
    return status;
}

/* One-field files of signed integers: write and read a single word. */
int write1(int id, int32_t v)
{
    int status = 99;
    fm2020_(&id, &status, &v);
    return status;
}
int read1(int id, int32_t *v)
{
    int status = 99;
    fm2010_(&id, &status, v);
    return status;
}

// Rewinds first, so the result doesn't depend on the current position. Any nonzero status ends the
// loop, so a read error shows up as a short list and not as an error. The position is left behind
// the last record read.
std::vector<int32_t> read_all1(int id)
{
    std::vector<int32_t> out;
    int status = 0;
    fm2032_(&id, &status);
    int32_t v;
    while (read1(id, &v) == 0)
        out.push_back(v);
    return out;
}

TEST_F(FmMem, FormatsGiveTheirRecordSizes)
{
    // Sizes are counted in 4-byte words with one extra for the length word, up to 1024. 511R gives
    // 2 * 511 + 1 = 1023 and passes, 512R gives 1025 and fails; 4092A gives 1023 + 1 = 1024, and
    // one more character needs another word. Too many words is reported at the first write, while
    // a bad character or a 17th field already fails the open.
    struct Case {
        const char *format;
        bool at_open; /* the status is the open's, else writing a record's */
        int status;
    } cases[] = {
        {"2I3R10A1012I", false, 0},     /* 2 + 6 + 3 + 1012 field words: 1024 with the length word */
        {"2I3R10A1013I", false, -143},  /* one word more */
        {"2i3r10a1012j", false, 0},     /* letters of either case */
        {"2I R", true, -121},           /* a blank is no format character */
        {"2I,R", true, -121},
        {"IIIIIIIIIIIIIIII", false, 0}, /* 16 fields */
        {"IIIIIIIIIIIIIIIII", true, -143},
        {"1023I7", false, 0},           /* a count at the end is dropped */
        {"1023U", false, 0},
        {"1024E", false, -143},
        {"511R", false, 0},
        {"512R", false, -143},
        {"4092A", false, 0},
        {"4093A", false, -143},
        {"4088C", false, 0},            /* a count word and 4088 characters: 1023 words */
        {"4089C", false, -143},
    };
    for (const Case &c : cases) {
        int id = open(1, c.format);
        // A failed open returns its status in place of an id, so there is nothing to write or
        // close.
        if (c.at_open) {
            EXPECT_EQ(id, c.status) << c.format;
            continue;
        }
        ASSERT_GE(id, 0) << c.format;
        // The zeros also serve as the count word of the C formats. 4089C is refused although its
        // text is empty, so the limit goes by the declared size and not by the characters in use.
        std::vector<int32_t> zeros(2048, 0);
        std::vector<const int32_t *> buffers(16, zeros.data());
        int status = 99;
        // One buffer per field is expected; passing sixteen covers the longest format, and shorter
        // formats leave the rest unused.
        fm2020_(&id, &status, buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5], buffers[6],
                buffers[7], buffers[8], buffers[9], buffers[10], buffers[11], buffers[12], buffers[13], buffers[14],
                buffers[15]);
        EXPECT_EQ(status, c.status) << c.format;
        // Closing frees key 1 for the next format.
        fm2050_(&id, &status);
    }
}

TEST_F(FmMem, FieldsAfterAVariableFieldHaveNoFixedPlace)
{
    // C without a count takes as many characters as its count word says, so the 2I behind it
    // starts at a different word in each record.
    int id = open(2, "IC2I");
    ASSERT_GE(id, 0);
    struct Record {
        int32_t i;
        std::string text;
        int32_t tail[2];
    } records[] = {{1, "alpha", {10, 11}}, {2, "", {20, 21}}, {3, "a much longer text here", {30, 31}}};
    for (const Record &r : records) {
        // Layout of a counted string: the byte count in the first word, the characters from the
        // second on. 16 words hold 60 characters, and the longest text here has 23.
        int32_t c[16] = {int32_t(r.text.size())};
        std::memcpy(c + 1, r.text.data(), r.text.size());
        int status = 99;
        fm2020_(&id, &status, &r.i, c, r.tail);
        ASSERT_EQ(status, 0);
    }
    int status = 0;
    fm2032_(&id, &status);
    for (const Record &r : records) {
        int32_t i = 0, c[16] = {}, tail[2] = {};
        fm2010_(&id, &status, &i, c, tail);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(i, r.i);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(c + 1), size_t(c[0])), r.text);
        EXPECT_EQ(tail[0], r.tail[0]);
        EXPECT_EQ(tail[1], r.tail[1]);
    }
    /* the last field has no fixed place: no sort on it; the counted string has one */
    const int32_t on_tail[] = {1, 3}, on_text[] = {1, -2};
    // A key list is the number of keys, then field numbers counted from 1, with a minus sign for
    // descending order. {1, 3} is one key on field 3, {1, -2} one key on field 2, greatest first.
    fm2040_(&id, on_tail, &status);
    EXPECT_EQ(status, -121);
    fm2040_(&id, on_text, &status);
    EXPECT_EQ(status, 0);
    int32_t i = 0, c[16] = {}, tail[2] = {};
    fm2010_(&id, &status, &i, c, tail);
    EXPECT_EQ(i, 1); /* "alpha" is the greatest text ('l' after ' ') */
    fm2010_(&id, &status, &i, c, tail);
    EXPECT_EQ(i, 3);
    fm2010_(&id, &status, &i, c, tail);
    EXPECT_EQ(i, 2); /* the empty text is the least */

    /* a search on the last field finds it behind each record's own text */
    const int32_t image[] = {0, 0, 0, 20, 21}; /* {length, I, C count 0, I I} */
    // The field number to compare. In the image the count is 0, so field 3 starts at word 3, while
    // in the stored records it starts further back when there is text.
    const int three = 3;
    int found = 99;
    // The reads above left the position at the end, yet the search still finds the record, so it
    // also covers records before the position.
    fm2041_(&id, &three, image, &found);
    EXPECT_EQ(found, 1);
    fm2010_(&id, &status, &i, c, tail);
    EXPECT_EQ(i, 2);
}

TEST_F(FmMem, OpeningModesAndDeletion)
{
    EXPECT_EQ(open(3, "I", FM_MEM_OPEN_ONLY), CFI_FILE_NOT_FOUND);
    int id = open(3, "I");
    ASSERT_GE(id, 0);
    for (int v : {5, 6, 7})
        write1(id, v);
    int32_t v = 0;
    // The format argument has no effect on a file that exists: the one-word reads below still
    // work.
    EXPECT_EQ(open(3, "ignored", FM_MEM_OPEN_ONLY), id); /* rewinds the old file */
    EXPECT_EQ(read1(id, &v), 0);
    EXPECT_EQ(v, 5);

    /* any other mode replaces it: same slot, empty */
    EXPECT_EQ(open(3, "2I", 1), id);
    EXPECT_EQ(read1(id, &v), CFI_END_OF_FILE);

    /* a kept file survives fm2050_ and fm2051_, not fm2001_ */
    int kept = open(4, "I", FM_MEM_KEEP);
    write1(kept, 44);
    // The close reports success for a kept file too, although its records stay readable.
    EXPECT_EQ(status_of([&](int *s) { fm2050_(&kept, s); }), 0);
    fm2051_();
    EXPECT_EQ(read_all1(kept), std::vector<int32_t>{44});
    EXPECT_EQ(status_of([&](int *s) { fm2050_(&id, s); }), CFI_FILE_NOT_OPEN); /* gone with fm2051_ */
    const int32_t key4[3] = {4, 0, 0}, key9[3] = {9, 0, 0};
    // Deletion goes by key, not by id. It removes even a kept file, so the second call finds
    // nothing.
    EXPECT_EQ(status_of([&](int *s) { fm2001_(key4, s); }), 0);
    EXPECT_EQ(status_of([&](int *s) { fm2001_(key4, s); }), CFI_FILE_NOT_FOUND);
    EXPECT_EQ(status_of([&](int *s) { fm2001_(key9, s); }), CFI_FILE_NOT_FOUND);

    /* keys are three words */
    const int32_t a[3] = {1, 2, 3}, b[3] = {1, 2, 4};
    CMSG f{};
    CMSG_convert_c_to_cmsg("I", &f);
    int mode = 0, ida = -1, idb = -1;
    // The two keys differ in the third word alone, which must be enough to give two files.
    fm2000_(a, &mode, &f, &ida);
    fm2000_(b, &mode, &f, &idb);
    EXPECT_NE(ida, idb);

    /* 32 files at most */
    fm2002_();
    // With the table just emptied, slots are handed out from 0 upwards, so k is also the expected
    // id.
    for (int k = 0; k < FM_MEM_N_FILES; ++k)
        EXPECT_EQ(open(100 + k, "I"), k);
    // The table is full, and the open fails with -22 and does not push out an older file.
    EXPECT_EQ(open(200, "I"), -22);
    fm2002_();
    EXPECT_EQ(open(200, "I"), 0);
}

TEST_F(FmMem, BadIdsAreNotOpen)
{
    int32_t v = 0, position[2] = {0, 0};
    const int32_t keys[] = {1, 1};
    // 5 is a valid slot with no file in it; -1 and 32 lie just outside the range 0 to 31.
    int empty = 5, negative = -1, big = 32;
    for (int *id : {&empty, &negative, &big}) {
        SCOPED_TRACE(*id);
        EXPECT_EQ(status_of([&](int *s) { fm2010_(id, s, &v); }), CFI_FILE_NOT_OPEN);
        EXPECT_EQ(status_of([&](int *s) { fm2020_(id, s, &v); }), CFI_FILE_NOT_OPEN);
        EXPECT_EQ(status_of([&](int *s) { fm2021_(id, s, &v); }), CFI_FILE_NOT_OPEN);
        EXPECT_EQ(status_of([&](int *s) { fm2030_(id, position, s); }), CFI_FILE_NOT_OPEN);
        EXPECT_EQ(status_of([&](int *s) { fm2031_(id, position, s); }), CFI_FILE_NOT_OPEN);
        EXPECT_EQ(status_of([&](int *s) { fm2032_(id, s); }), CFI_FILE_NOT_OPEN);
        EXPECT_EQ(status_of([&](int *s) { fm2033_(id, s); }), CFI_FILE_NOT_OPEN);
        EXPECT_EQ(status_of([&](int *s) { fm2040_(id, keys, s); }), CFI_FILE_NOT_OPEN);
        EXPECT_EQ(status_of([&](int *s) { fm2042_(id, s); }), CFI_FILE_NOT_OPEN);
        EXPECT_EQ(status_of([&](int *s) { fm2050_(id, s); }), CFI_FILE_NOT_OPEN);
        const int one = 1;
        // fm2041_ has no separate status: its last argument carries 1 or 0 for found or not found,
        // and a negative code on failure.
        EXPECT_EQ(status_of([&](int *s) { fm2041_(id, &one, &v, s); }), CFI_FILE_NOT_OPEN);
    }
}

TEST_F(FmMem, OverwriteAndRewrite)
{
    int id = open(5, "IV");
    ASSERT_GE(id, 0);
    // Puts the element count in front, as a V field expects: {7} is passed as {1, 7}.
    auto write = [&](int32_t i, std::vector<int32_t> v) {
        std::vector<int32_t> counted = {int32_t(v.size())};
        counted.insert(counted.end(), v.begin(), v.end());
        return status_of([&](int *s) { fm2020_(&id, s, &i, counted.data()); });
    };
    auto read = [&](int32_t *i, std::vector<int32_t> *v) {
        int32_t buffer[64] = {};
        int status = status_of([&](int *s) { fm2010_(&id, s, i, buffer); });
        if (status == 0)
            v->assign(buffer + 1, buffer + 1 + buffer[0]);
        return status;
    };
    // Records get 1, 2, 1, 2, 1 elements: {0}, {1, 1}, {2}, {3, 3}, {4}. The different lengths
    // matter because a record in the middle can only be replaced by one of the same length.
    for (int r = 0; r < 5; ++r)
        ASSERT_EQ(write(r, std::vector<int32_t>(size_t(r % 2 + 1), r)), 0);
    // A position is the number of records in front of it, so {0, 2} stands before the third
    // record, the one numbered 2.
    const int32_t second[2] = {0, 2};
    int status = 0;
    fm2031_(&id, second, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(write(20, {7}), 0); /* record 2 had one element too */
    // The refused write leaves the position at record 3, which the next successful read relies on.
    EXPECT_EQ(write(30, {7}), -121); /* record 3 has two */
    EXPECT_EQ(status_of([&](int *s) {
                  int32_t i = 0;
                  int32_t b[4];
                  fm2021_(&id, s, &i, b);
              }),
              CFI_INVALID_REQUEST); /* nothing read since */

    int32_t i = 0;
    std::vector<int32_t> v;
    EXPECT_EQ(read(&i, &v), 0); /* record 3 */
    EXPECT_EQ(i, 3);
    int32_t counted[3] = {2, 8, 9};
    int32_t new_i = 33;
    // fm2021_ replaces the record that was read last, so record 3 and not the one at the current
    // position. {2, 8, 9} has the same length as {3, 3} and fits.
    fm2021_(&id, &status, &new_i, counted);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read(&i, &v), 0); /* the rewrite moved on to record 4 */
    EXPECT_EQ(i, 4);
    fm2021_(&id, &status, &new_i, counted);
    EXPECT_EQ(status, -121); /* record 4 has one element, not two */

    // Reads everything back to show that the refused writes changed nothing: record 4 is still {4,
    // {4}}.
    fm2032_(&id, &status);
    std::vector<std::pair<int32_t, std::vector<int32_t>>> all;
    while (read(&i, &v) == 0)
        all.emplace_back(i, v);
    std::vector<std::pair<int32_t, std::vector<int32_t>>> expected = {
        {0, {0}}, {1, {1, 1}}, {20, {7}}, {33, {8, 9}}, {4, {4}}};
    EXPECT_EQ(all, expected);
    EXPECT_EQ(read(&i, &v), CFI_END_OF_FILE);

    /* after the end, a write appends */
    fm2033_(&id, &status);
    // An empty vector is valid and stores just its count word. It becomes the sixth record, hence
    // position 6 below.
    EXPECT_EQ(write(5, {}), 0);
    int32_t position[2];
    fm2030_(&id, position, &status);
    EXPECT_EQ(position[1], 6);
    int32_t bad[2] = {-1, 0};
    fm2031_(&id, bad, &status);
    EXPECT_EQ(status, -121);
    int32_t too_big = -1;
    EXPECT_EQ(write(too_big, std::vector<int32_t>(1023, 0)), -143); /* 1 + 1 + 1 + 1023 words */
    // A negative count is refused as a bad argument, with -121 and not the -143 of a record that
    // is too long.
    int32_t negative_count[1] = {-3};
    EXPECT_EQ(status_of([&](int *s) { fm2020_(&id, s, &too_big, negative_count); }), -121);
}

TEST_F(FmMem, PositionsAreTwoWords)
{
    int id = open(6, "I");
    // More than 65536 records, so that the high word of the position is needed: 70000 is {1,
    // 4464}.
    for (int32_t r = 0; r < 70000; ++r)
        ASSERT_EQ(write1(id, r), 0);
    int32_t position[2] = {-1, -1};
    int status = 0;
    fm2030_(&id, position, &status);
    EXPECT_EQ(position[0], 70000 / 65536);
    EXPECT_EQ(position[1], 70000 % 65536);
    // The same moves are made without an index and with one, and must give the same results.
    for (bool with_index : {false, true}) {
        if (with_index) {
            fm2042_(&id, &status);
            ASSERT_EQ(status, 0);
        }
        // Jumps back and forth around the word boundary: 65535 is {0, 65535} and 65536 is {1, 0}.
        for (int32_t r : {65536, 0, 69999, 65535, 12345}) {
            const int32_t at[2] = {r / 65536, r % 65536};
            fm2031_(&id, at, &status);
            ASSERT_EQ(status, 0);
            int32_t v = -1;
            EXPECT_EQ(read1(id, &v), 0);
            EXPECT_EQ(v, r);
            fm2030_(&id, position, &status);
            EXPECT_EQ(position[0] * 65536 + position[1], r + 1);
        }
        // Standing right behind the last record is allowed and only the read fails; one record
        // further, the move itself fails.
        const int32_t end[2] = {1, 70000 - 65536};
        fm2031_(&id, end, &status);
        EXPECT_EQ(status, 0);
        int32_t v;
        EXPECT_EQ(read1(id, &v), CFI_END_OF_FILE);
        const int32_t beyond[2] = {1, 70001 - 65536};
        fm2031_(&id, beyond, &status);
        EXPECT_EQ(status, CFI_END_OF_FILE);
    }
}

TEST_F(FmMem, IndexPartsGrowAndJoin)
{
    SM_statistics_t before, after;
    // Taken before the open, so that the comparison at the end covers all memory the file and its
    // index used.
    SM_ask_statistics(&before);
    int id = open(7, "I");
    int status = 0;
    fm2042_(&id, &status); /* an index from the start: later records go into its parts */
    ASSERT_EQ(status, 0);
    std::vector<int32_t> expected;
    for (int32_t r = 0; r < 3000; ++r) {
        ASSERT_EQ(write1(id, r * 3), 0);
        expected.push_back(r * 3);
    }
    EXPECT_EQ(read_all1(id), expected);
    // A fixed seed gives the same sequence of positions in each run.
    std::mt19937 random(3);
    for (int n = 0; n < 200; ++n) {
        int32_t r = int32_t(random() % 3000);
        const int32_t at[2] = {0, r};
        fm2031_(&id, at, &status);
        int32_t v;
        ASSERT_EQ(read1(id, &v), 0);
        ASSERT_EQ(v, r * 3);
    }
    fm2050_(&id, &status);
    SM_ask_statistics(&after);
    // Closing must give back as many blocks as were allocated since the start, and the bytes in
    // use must return to their old value.
    EXPECT_EQ(after.persistent_allocs - before.persistent_allocs, after.persistent_frees - before.persistent_frees);
    EXPECT_EQ(after.persistent_bytes_in_use, before.persistent_bytes_in_use);
}

TEST_F(FmMem, SortOnSignedUnsignedTextAndRealKeys)
{
    /* fields: I, U, 4A, R */
    int id = open(8, "IU4AR");
    ASSERT_GE(id, 0);
    struct Row {
        int32_t i;
        uint32_t u;
        char a[4];
        double r;
    };
    std::vector<Row> rows;
    std::mt19937 random(9);
    const char letters[] = {'a', 'b', char(0x80), char(0xFF), 'A'};
    // The values come from small ranges so that many rows tie on one key and the second key
    // decides.
    for (int n = 0; n < 500; ++n) {
        Row row{};
        row.i = int32_t(random() % 7) - 3;
        if (n % 50 == 0)
            row.i = n % 100 == 0 ? INT32_MIN : INT32_MAX;
        // A third of the rows lie just below 2^32. Compared as signed words they would be negative
        // and sort before 0 to 4.
        row.u = n % 3 == 0 ? 0xFFFFFFF0u + uint32_t(random() % 16) : uint32_t(random() % 5);
        for (char &c : row.a)
            c = letters[random() % 5];
        // Quarters from -1.0 to 1.0 are exact in binary, so the equality tests on r below are
        // reliable.
        row.r = double(int(random() % 9) - 4) / 4.0;
        rows.push_back(row);
        int32_t a[1];
        std::memcpy(a, row.a, 4);
        int32_t r[2];
        std::memcpy(r, &row.r, 8);
        int status = 99;
        fm2020_(&id, &status, &row.i, &row.u, a, r);
        ASSERT_EQ(status, 0);
    }
    auto read_rows = [&] {
        // Starts at the current position and relies on the caller having sorted, and so rewound,
        // the file.
        std::vector<Row> out;
        for (;;) {
            Row row{};
            int32_t a[1], r[2];
            int status = 99;
            fm2010_(&id, &status, &row.i, &row.u, a, r);
            if (status != 0)
                break;
            std::memcpy(row.a, a, 4);
            std::memcpy(&row.r, r, 8);
            out.push_back(row);
        }
        return out;
    };
    /* A fields compare as signed bytes; reals and unsigned words by value */
    auto text_less = [](const Row &x, const Row &y) {
        for (int k = 0; k < 4; ++k)
            if (static_cast<signed char>(x.a[k]) != static_cast<signed char>(y.a[k]))
                return static_cast<signed char>(x.a[k]) < static_cast<signed char>(y.a[k]);
        return false;
    };
    struct Case {
        std::vector<int32_t> keys;
        std::function<bool(const Row &, const Row &)> less; /* strict order of the keys */
    } cases[] = {
        {{1, -1}, [](const Row &x, const Row &y) { return x.i > y.i; }},
        {{1, 2}, [](const Row &x, const Row &y) { return x.u < y.u; }},
        {{2, 1, -2},
         [](const Row &x, const Row &y) { return x.i != y.i ? x.i < y.i : x.u > y.u; }},
        {{1, 3}, text_less},
        {{2, -4, 3}, [&](const Row &x, const Row &y) { return x.r != y.r ? x.r > y.r : text_less(x, y); }},
    };
    for (const Case &c : cases) {
        int status = 99;
        // Each sort starts from the order the previous one left, not from the order of writing.
        fm2040_(&id, c.keys.data(), &status);
        ASSERT_EQ(status, 0);
        std::vector<Row> sorted = read_rows(); /* sorting rewinds */
        ASSERT_EQ(sorted.size(), rows.size());
        // Checks neighbours only: no record may be strictly less than the one before it. Rows with
        // equal keys may come in any order.
        for (size_t n = 1; n < sorted.size(); ++n)
            ASSERT_FALSE(c.less(sorted[n], sorted[n - 1])) << "keys " << c.keys[1] << " at " << n;
        /* the same records, only reordered */
        auto key = [](const Row &x) { return std::tuple(x.i, x.u, std::string(x.a, 4), x.r); };
        std::vector<std::tuple<int32_t, uint32_t, std::string, double>> got, want;
        for (const Row &x : sorted)
            got.push_back(key(x));
        for (const Row &x : rows)
            want.push_back(key(x));
        // Sorting both lists by all four fields makes the comparison independent of file order but
        // still sensitive to lost or doubled rows.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        ASSERT_EQ(got, want);
    }
    // Field 0, a field beyond the fourth in either direction, and a negative number of keys.
    const int32_t bad[][3] = {{1, 0}, {1, 5}, {1, -5}, {-1}};
    for (const auto &keys : bad) {
        int status = 99;
        fm2040_(&id, keys, &status);
        EXPECT_EQ(status, -121);
    }
}

TEST_F(FmMem, SearchMakesTheRecordCurrent)
{
    int id = open(9, "2I6C");
    for (int32_t r = 0; r < 40; ++r) {
        int32_t i[2] = {r, r * r};
        int32_t c[3] = {4, 0, 0};
        // Writes four characters and the terminating zero, 5 of the 8 bytes in the two text words;
        // the count of 4 leaves the zero out.
        std::snprintf(reinterpret_cast<char *>(c + 1), 8, "k%03d", r);
        int status = 99;
        fm2020_(&id, &status, i, c);
        ASSERT_EQ(status, 0);
    }
    // Laid out like a stored record: length word, two integers, count word, two text words. The
    // integers stay 0 here, which matches no k017 record, so only the field searched on counts.
    int32_t image[6] = {};
    image[3] = 4;
    std::memcpy(image + 4, "k017", 4);
    const int two = 2, one = 1, zero = 0, three = 3;
    int found = 99;
    fm2041_(&id, &two, image, &found);
    EXPECT_EQ(found, 1);
    int32_t i[2], c[3];
    int status = 99;
    fm2010_(&id, &status, i, c);
    EXPECT_EQ(i[0], 17);
    int32_t position[2];
    fm2030_(&id, position, &status);
    // The search put the position before record 17, and the read moved it on to 18.
    EXPECT_EQ(position[1], 18);

    // The first integers run from 0 to 39, so {99, 5} is in no record.
    image[1] = 99;
    image[2] = 5;
    fm2041_(&id, &one, image, &found);
    EXPECT_EQ(found, 0);
    fm2030_(&id, position, &status);
    EXPECT_EQ(position[1], 18); /* not found: the position stays */
    // The format has two fields, so 0 and 3 are both out of range.
    fm2041_(&id, &zero, image, &found);
    EXPECT_EQ(found, -121);
    fm2041_(&id, &three, image, &found);
    EXPECT_EQ(found, -121);
}

TEST_F(FmMem, RecordsAtTheWordLimitRoundTrip)
{
    int id = open(10, "V");
    // Total record lengths in words, around the limit of 1024, with a tiny record between two full
    // ones.
    const int sizes[] = {1022, 1023, 1024, 3, 1024, 1022};
    for (int words : sizes) {
        std::vector<int32_t> v(size_t(words - 1));
        v[0] = words - 2; /* record: length word, count word, words - 2 elements */
        // The value names both the record length and the place, so a shifted or mixed-up word is
        // noticed: place 5 of a 1024-word record holds 10240005.
        for (int k = 1; k < words - 1; ++k)
            v[size_t(k)] = words * 10000 + k;
        int status = 99;
        fm2020_(&id, &status, v.data());
        ASSERT_EQ(status, 0) << words;
    }
    std::vector<int32_t> over(1024, 0);
    // 1023 elements with the count and length words make 1025, one word too many.
    over[0] = 1023;
    EXPECT_EQ(status_of([&](int *s) { fm2020_(&id, s, over.data()); }), -143);
    int status = 0;
    fm2032_(&id, &status);
    for (int words : sizes) {
        // The -1 filling makes elements that the read failed to deliver differ from the expected
        // values.
        std::vector<int32_t> v(1024, -1);
        fm2010_(&id, &status, v.data());
        ASSERT_EQ(status, 0);
        ASSERT_EQ(v[0], words - 2);
        for (int k = 1; k < words - 1; ++k)
            ASSERT_EQ(v[size_t(k)], words * 10000 + k) << words;
    }
    // The end comes right after the six records, so the refused one was not stored.
    EXPECT_EQ(read1(id, &over[0]), CFI_END_OF_FILE);
}

} // namespace
