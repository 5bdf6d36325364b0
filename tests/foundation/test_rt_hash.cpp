// Tests of the run-time hash tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "tools/kv_test_support.h"
#include "foundation/error_internal.h"
#include "foundation/rdebug.h"
#include "foundation/rt_hash.h"

namespace {

using kvtest::Raised;
using kvtest::raised;

// Returns what the statistics print sends to standard output. Capture has to start before the call
// and be collected after it. The return code is checked on the way, so each test that reads
// statistics also checks that the table was accepted as valid.
std::string stats_of(RT_HASH_table_p_t t, int detail)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(RT_HASH_print_statistics(t, 0, detail), RT_HASH_VALID_TABLE);
    return testing::internal::GetCapturedStdout();
}

/* The integer value of a "Name = %d" line of the statistics print. */
long long stat(RT_HASH_table_p_t t, const std::string &name)
{
    // Detail 0 leaves out the slot lines, so the name is looked for in the header alone. The first
    // match counts: for "Number of slots = 26" the name and the 3 characters of " = " are skipped,
    // and atoll reads 26 and stops at the line end.
    std::string text = stats_of(t, 0);
    size_t at = text.find(name + " = ");
    EXPECT_NE(at, std::string::npos) << name;
    return std::atoll(text.c_str() + at + name.size() + 3);
}

// Builds keys such as "key12". The result is a temporary at most call sites, so its c_str() holds
// only for the full expression that contains the call.
std::string numbered(const char *prefix, int i)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%d", prefix, i);
    return text;
}

// Formats one pointer with the same conversion the library's messages are expected to use. The
// expected text then follows the platform's own form of %p, including its form for a null pointer
// and any prefix it adds after the literal 0x. The format must take exactly one pointer.
std::string fmt(const char *format, const void *p)
{
    char line[256];
    std::snprintf(line, sizeof line, format, p);
    return line;
}

// Gives each test initialized modules: the basics come first, because the hash tables are built on
// them, and then the hash module itself. Tests that need another start, such as a table created
// too early or debugging switched on beforehand, don't use this fixture.
class RtHash : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        RT_HASH_init_module();
    }
};

// Stays outside the fixture because it needs the state before RT_HASH_init_module has run. A call
// to that function earlier in the same process would make the expected error disappear.
TEST(RtHashStart, CreateBeforeStartRaises)
{
    // the modules below the hash tables only
    MACH_init_module();
    MACH_set_checking_from_env("KVII_CHECKING_LEVEL");
    ERROR_init_module_no_log_file();
    SM_init_module();
    Raised r = raised([] { RT_HASH_create_table(1, 0, nullptr, nullptr, nullptr, 10, 1); });
    EXPECT_EQ(r.code, RT_HASH_NOT_INITIALIZED);
    EXPECT_EQ(r.message, "RT_HASH has not been initialized. Need to call RT_HASH_init_module");
    // From here on the module is started, and its error codes must decode to their own texts.
    RT_HASH_init_module();
    EXPECT_STREQ(ERROR_decode(RT_HASH_NOT_3DVEC), "RT_HASH table does not have 3DVEC keys");
    EXPECT_STREQ(ERROR_decode(RT_HASH_EXISTING_KEY), "RT_HASH asked to add an existing key");
}

TEST_F(RtHash, SlotsFromEstimateAndBadArguments)
{
    // The slot count is the estimated number of keys divided by the desired comparisons, plus one:
    // 100 / 4 + 1 = 26. The added one means that even a tiny estimate yields a slot.
    RT_HASH_table_p_t t = RT_HASH_create_table(1, 0, nullptr, nullptr, nullptr, 100, 4);
    EXPECT_EQ(stat(t, "Number of slots"), 26);
    EXPECT_EQ(RT_HASH_ask_key_type(t), 1);
    EXPECT_EQ(RT_HASH_ask_data_type(t), 0);

    // Types 7 and 5 are refused with the same message at each checking level. Key type 9, further
    // down, is caught by an earlier argument check when checking is on, which is why its wording
    // differs.
    Raised r = raised([] { RT_HASH_create_table(7, 0, nullptr, nullptr, nullptr, 1, 1); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "Bad key type 7");
    r = raised([] { RT_HASH_create_table(1, 5, nullptr, nullptr, nullptr, 1, 1); });
    EXPECT_EQ(r.message, "Bad data type 5");
    // Zero desired comparisons would be the divisor in the slot formula. With checking on the
    // argument is refused; without it the table has to be created all the same.
    r = raised([] { RT_HASH_create_table(1, 0, nullptr, nullptr, nullptr, 10, 0); });
    if (MACH__checking_level >= 1) {
        EXPECT_EQ(r.message, "Invalid number of comp: 0 ");
        r = raised([] { RT_HASH_create_table(9, 0, nullptr, nullptr, nullptr, 1, 1); });
        EXPECT_EQ(r.message, "Invalid key type: 9 ");
    } else {
        EXPECT_EQ(r.code, 0); // taken as one comparison, no division by zero
    }
}

/* One key of each type: its bytes, another key, and the key's text in error messages. */
struct KeyCase {
    int type;
    // Both keys are held as raw bytes, so that one test body can pass keys of different types
    // through the same const void pointer.
    std::vector<unsigned char> key, other;
    std::string text; /* how messages print it */
};

// Copies the object representation, so T must be trivially copyable. Because v is a reference, an
// array argument keeps its type: for float[3] sizeof v is 12, not the size of a pointer.
template <class T>
std::vector<unsigned char> bytes(const T &v)
{
    std::vector<unsigned char> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
// The end pointer is one past the terminating zero, so the bytes can be handed over as a C string:
// "beta" gives 5 bytes.
std::vector<unsigned char> str_bytes(const char *s) { return {s, s + std::strlen(s) + 1}; }

// The second key of each triple and quadruple differs from the first in its last component only,
// so a comparison that stopped early would take the two for the same key. The texts start with a
// space because the messages end in "key" and the text is appended directly.
std::vector<KeyCase> key_cases()
{
    int i7 = 7, i8 = -8;
    float f3[3] = {1, 2, 3}, g3[3] = {1, 2, 4};
    double d3[3] = {1.5, 2, 3}, e3[3] = {1.5, 2, 3.5};
    // These addresses are used as values and are not dereferenced. For key type 4 the table is
    // given the address of a variable that holds the pointer, hence bytes(p).
    void *p = reinterpret_cast<void *>(uintptr_t(0x1234560));
    void *q = reinterpret_cast<void *>(uintptr_t(0x1234568));
    // 4000000000 doesn't fit a signed 32-bit integer. Printed as signed it would come out as
    // -294967296, so the expected text shows that tags are printed unsigned.
    uint32_t tag = 4000000000u, tag2 = 5;
    uint32_t t4[4] = {1, 2, 3, 4000000000u}, u4[4] = {1, 2, 3, 5};
    return {
        {0, str_bytes("alpha"), str_bytes("beta"), " alpha"},
        {1, bytes(i7), bytes(i8), " 7"},
        {2, bytes(f3), bytes(g3), " (1.000000,2.000000,3.000000)"},
        {3, bytes(d3), bytes(e3), " (1.5,2,3)"},
        {4, bytes(p), bytes(q), fmt(" 0x%p", p)},
        {5, bytes(tag), bytes(tag2), " 4000000000"},
        {6, bytes(t4), bytes(u4), " (1,2,3,4000000000)"},
    };
}

// Runs the same life cycle for key types 0 to 6: add, find, refuse a duplicate, overwrite, change,
// delete, and refuse work on a missing key. The second key stays in the table throughout, to show
// that operations on the first leave it alone.
TEST_F(RtHash, EveryKeyTypeAddFindChangeDelete)
{
    for (const KeyCase &c : key_cases()) {
        SCOPED_TRACE("key type " + std::to_string(c.type));
        RT_HASH_table_p_t t = RT_HASH_create_table(c.type, 0, nullptr, nullptr, nullptr, 10, 2);
        const void *k = c.key.data(), *o = c.other.data();
        int one = 1, two = 2, out = 0;
        RT_HASH_add_key(t, k, &one);
        RT_HASH_add_key(t, o, &two);
        EXPECT_EQ(RT_HASH_ask_number_of_keys(t), 2);
        EXPECT_TRUE(RT_HASH_find_key(t, k, &out));
        EXPECT_EQ(out, 1);
        EXPECT_TRUE(RT_HASH_find_key(t, o, &out));
        EXPECT_EQ(out, 2);

        // The plain add refuses a key that is present, and the message names the key in the form
        // for its type.
        Raised r = raised([&] { RT_HASH_add_key(t, k, &two); });
        EXPECT_EQ(r.code, RT_HASH_EXISTING_KEY);
        EXPECT_EQ(r.message, "Asked to add key for existing key" + c.text);

        // The quiet add doesn't raise for a present key but replaces its data, here 1 by 2. No
        // second entry may arise, which the count at the end of the loop confirms.
        RT_HASH_add_key_quietly(t, k, &two);
        EXPECT_TRUE(RT_HASH_find_key(t, k, &out));
        EXPECT_EQ(out, 2);
        RT_HASH_change_data(t, k, &one);
        EXPECT_TRUE(RT_HASH_find_key(t, k, &out));
        EXPECT_EQ(out, 1);

        RT_HASH_delete_key(t, k);
        EXPECT_FALSE(RT_HASH_is_key_present(t, k));
        EXPECT_TRUE(RT_HASH_is_key_present(t, o));
        // The key is gone by now, so the plain deletion and the change both raise, while the quiet
        // deletion further down does nothing.
        r = raised([&] { RT_HASH_delete_key(t, k); });
        EXPECT_EQ(r.code, RT_HASH_MISSING_KEY);
        EXPECT_EQ(r.message, "Asked to delete key for missing key" + c.text);
        r = raised([&] { RT_HASH_change_data(t, k, &one); });
        EXPECT_EQ(r.message, "Asked to change data for missing key" + c.text);
        EXPECT_EQ(raised([&] { RT_HASH_delete_key_quietly(t, k); }).code, 0);
        // One key is left out of two. A count changed by the quiet add, the refused deletion or
        // the quiet deletion would show here.
        EXPECT_EQ(RT_HASH_ask_number_of_keys(t), 1);
        RT_HASH_delete_table(t);
    }
}

TEST_F(RtHash, PointerKeysKeepTheirFullWidth)
{
    // Keys and data are both pointers. The expected size of 8 holds for a 64-bit build.
    RT_HASH_table_p_t t = RT_HASH_create_table(4, 4, nullptr, nullptr, nullptr, 100, 1);
    EXPECT_THAT(stats_of(t, 0), testing::HasSubstr("Key type = 4, key size = 8\n"));
    EXPECT_THAT(stats_of(t, 0), testing::HasSubstr("Data type = 4, data size = 8\n"));
    // keys and data that differ only above the low 32 bits
    std::vector<void *> keys;
    for (uintptr_t high = 1; high <= 40; ++high)
        keys.push_back(reinterpret_cast<void *>((high << 32) | 0x10));
    // k is a reference, so &k is the address of the vector's element, and the table reads the
    // pointer value from there, once as key and once as data.
    for (void *&k : keys)
        RT_HASH_add_key(t, &k, &k);
    EXPECT_EQ(RT_HASH_ask_number_of_keys(t), 40);
    for (void *&k : keys) {
        void *data = nullptr;
        ASSERT_TRUE(RT_HASH_find_key(t, &k, &data));
        EXPECT_EQ(data, k);
    }
    // This value shares its low 32 bits with the 40 stored keys. If keys were cut to 32 bits it
    // would be found.
    void *low_only = reinterpret_cast<void *>(uintptr_t(0x10));
    EXPECT_FALSE(RT_HASH_is_key_present(t, &low_only));
}

// A string key occupies 256 bytes with its terminator, so 255 characters are the longest that fit.
// The tests take one key on each side of that limit.
TEST_F(RtHash, StringKeyLength)
{
    RT_HASH_table_p_t t = RT_HASH_create_table(0, 1, nullptr, nullptr, nullptr, 10, 1);
    std::string k255(255, 'k'), k256(256, 'k');
    unsigned data = 3;
    RT_HASH_add_key(t, k255.c_str(), &data);
    EXPECT_TRUE(RT_HASH_is_key_present(t, k255.c_str()));
    Raised r = raised([&] { RT_HASH_add_key(t, k256.c_str(), &data); });
    EXPECT_EQ(r.code, RT_HASH_KEY_TOO_LONG);
    EXPECT_EQ(r.message, "Key " + k256 + " too long");
    // A lookup checks the length only when checking is on. Without checking it may search for the
    // long key, but must not raise.
    r = raised([&] { RT_HASH_is_key_present(t, k256.c_str()); });
    if (MACH__checking_level >= 1)
        EXPECT_EQ(r.code, RT_HASH_KEY_TOO_LONG);
    else
        EXPECT_EQ(r.code, 0); // looked up, never stored
    // the stored 255-character key comes back whole
    char key[256];
    // The rewind puts the step walk at the start. The walk then copies the key into the caller's
    // buffer, which needs room for 255 characters and the terminator.
    RT_HASH_rewind_table(t);
    int done = -1;
    RT_HASH_get_next(t, key, &data, &done);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(std::string(key), k255);
}

TEST_F(RtHash, NearlyEqualDoubleTriplesWithoutComparator)
{
    // a single slot: every key is compared with every other
    RT_HASH_table_p_t t = RT_HASH_create_table(3, 0, nullptr, nullptr, nullptr, 1, 4);
    // 1 / 4 + 1 = 1 slot. With more slots, two nearly equal triples could hash to different chains
    // and would then never be compared.
    EXPECT_EQ(stat(t, "Number of slots"), 1);
    // Without a comparator, doubles are compared by distance: a gap of 1e-11 still counts as the
    // same key and a gap of 1e-9 doesn't, so the tolerance lies between the two.
    double k[3] = {1, 2, 3}, near[3] = {1, 2, 3 + 1e-11}, apart[3] = {1, 2, 3 + 1e-9};
    int d = 0;
    RT_HASH_add_key(t, k, &d);
    EXPECT_TRUE(RT_HASH_is_key_present(t, near));
    EXPECT_FALSE(RT_HASH_is_key_present(t, apart));
    // nextafter gives the closest float above 3, about 2.4e-7 away. Even that neighbour is a
    // different key.
    float f[3] = {1, 2, 3}, fnear[3] = {1, 2, std::nextafter(3.0f, 4.0f)};
    RT_HASH_table_p_t ft = RT_HASH_create_table(2, 0, nullptr, nullptr, nullptr, 1, 4);
    RT_HASH_add_key(ft, f, &d);
    EXPECT_FALSE(RT_HASH_is_key_present(ft, fnear)); // squared distance as floats: 5.7e-14
}

// Compares two triples by their third component alone and calls them equal when they are less than
// 0.5 apart. This isn't transitive (3.0, 3.4 and 3.8), so it serves to test a pair for equality
// and not to sort. The values are copied out, so nothing is assumed about the alignment of the
// arguments.
int by_last_double(const void *a, const void *b)
{
    double x[3], y[3];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    return std::fabs(x[2] - y[2]) < 0.5 ? 0 : (x[2] < y[2] ? -1 : 1);
}

TEST_F(RtHash, ComparatorDecidesTripleEquality)
{
    // One slot again, because the comparator is consulted only within a chain. The first two
    // components differ widely, but 3 and 3.2 are 0.2 apart, so the comparator makes the keys
    // equal.
    RT_HASH_table_p_t t = RT_HASH_create_table(3, 0, by_last_double, nullptr, nullptr, 1, 4);
    double k[3] = {1, 2, 3}, other[3] = {9, 9, 3.2};
    int d = 0;
    RT_HASH_add_key(t, k, &d);
    EXPECT_TRUE(RT_HASH_is_key_present(t, other));
}

/* The growth rule: in one chain the k-th add examines k - 1 nodes, so after n adds the
   average is (n - 1) / 2; with 4 desired comparisons it first exceeds 8 at n = 19, and the
   eighth excess (n = 26) doubles the table. */
TEST_F(RtHash, GrowsOnlyAfterEightExpensiveChecks)
{
    RT_HASH_table_p_t t = RT_HASH_create_table(1, 0, nullptr, nullptr, nullptr, 1, 4);
    // 18 adds examine 18 * 17 / 2 = 153 nodes, an average of 8.5. The average is taken in whole
    // numbers, so it counts as 8 and doesn't exceed the limit yet.
    for (int i = 0; i < 18; ++i)
        RT_HASH_add_key(t, &i, &i);
    EXPECT_EQ(stat(t, "Number of times variance exceeded"), 0);
    // Adds 19 to 25 each find the average above 8, which makes seven excesses, one short of what
    // triggers growth.
    for (int i = 18; i < 25; ++i)
        RT_HASH_add_key(t, &i, &i);
    EXPECT_EQ(stat(t, "Number of times variance exceeded"), 7);
    EXPECT_EQ(stat(t, "Number of slots"), 1);
    // 25 adds into a single chain examine 0 + 1 + ... + 24 = 300 nodes, and 300 / 25 gives the
    // average of 12.
    EXPECT_EQ(stat(t, "Total comparisons"), 25 * 24 / 2);
    EXPECT_EQ(stat(t, "Average comparisons"), 12);
    int k = 25;
    // The 26th add brings the eighth excess. The table goes from one slot to two, and the
    // comparison and access counts start again from zero, so lookups afterwards can be counted on
    // their own.
    RT_HASH_add_key(t, &k, &k);
    EXPECT_EQ(stat(t, "Number of slots"), 2);
    EXPECT_EQ(stat(t, "Times rehashed"), 1);
    EXPECT_EQ(stat(t, "Total comparisons"), 0);
    EXPECT_EQ(stat(t, "Total accesses"), 0);
    EXPECT_EQ(RT_HASH_ask_number_of_keys(t), 26);
    for (int i = 0; i < 26; ++i) {
        int out = -1;
        ASSERT_TRUE(RT_HASH_find_key(t, &i, &out));
        EXPECT_EQ(out, i);
    }
    int missing = 1000;
    EXPECT_FALSE(RT_HASH_is_key_present(t, &missing));
    // every lookup counted: finding the keys of a chain of length L examines L(L+1)/2 nodes,
    // the missing key a whole chain
    EXPECT_EQ(stat(t, "Total accesses"), 27);
    std::string detail = stats_of(t, 1);
    long long found_cost = 0, longest = 0;
    // Reads the chain lengths back from the detailed print. The search is case-sensitive, so
    // "Number of slots" and "Last slot" don't match. A chain of 3 adds 1 + 2 + 3 = 6 to the cost
    // of finding its keys.
    for (size_t at = detail.find("Slot "); at != std::string::npos; at = detail.find("Slot ", at + 1)) {
        int slot, length;
        ASSERT_EQ(std::sscanf(detail.c_str() + at, "Slot %d has %d keys", &slot, &length), 2);
        found_cost += length * (length + 1) / 2;
        longest = std::max<long long>(longest, length);
    }
    long long comparisons = stat(t, "Total comparisons");
    // The chain that the missing key falls into isn't known here. It costs nothing if that chain
    // is empty and at most the longest chain otherwise, hence a range instead of one number.
    EXPECT_GE(comparisons, found_cost);
    EXPECT_LE(comparisons, found_cost + longest);
}

/* Lookups answer from the head of a chain without reading its node: the head's key and data
   must follow every change of the head (new head, changed data, deleted head, growth). One
   slot puts every key in one chain. */
TEST_F(RtHash, LookupsFollowEveryChangeOfAChainHead)
{
    // 1 / 100 + 1 = 1 slot, and with 100 desired comparisons the few keys here don't make the
    // table grow, so the single chain lasts for the whole test.
    RT_HASH_table_p_t t = RT_HASH_create_table(1, 0, nullptr, nullptr, nullptr, 1, 100);
    ASSERT_EQ(stat(t, "Number of slots"), 1);
    std::map<int, int> want;
    // Compares the table with the map for the keys in use and for one on each side of them. The
    // value -7 shows that a failed lookup leaves the caller's data untouched. want[key] is
    // evaluated only for a present key, so the map gains no entries from the check.
    auto check = [&](const char *step) {
        for (int key = -1; key <= 6; ++key) {
            int out = -7;
            bool present = want.count(key) != 0;
            EXPECT_EQ(RT_HASH_find_key(t, &key, &out) != 0, present) << step << " key " << key;
            EXPECT_EQ(out, present ? want[key] : -7) << step << " key " << key;
            EXPECT_EQ(RT_HASH_is_key_present(t, &key) != 0, present) << step << " key " << key;
        }
    };
    check("empty table: key 0 matches no zeroed slot");
    // A new key goes to the head, so the chain becomes 5 4 3 2 1 0.
    for (int key = 0; key <= 5; ++key) {
        int data = 100 + key;
        RT_HASH_add_key(t, &key, &data);
        want[key] = data;
    }
    check("added");
    int key = 5, data = 205; // the head
    RT_HASH_change_data(t, &key, &data);
    want[5] = 205;
    check("head data changed");
    RT_HASH_delete_key(t, &key);
    want.erase(5);
    check("head deleted");
    key = 4, data = 304; // the new head
    // Key 4 is already present, so this replaces the data at the head, on the quiet path, and adds
    // nothing.
    RT_HASH_add_key_quietly(t, &key, &data);
    want[4] = 304;
    key = 1, data = 301; // inside the chain
    RT_HASH_change_data(t, &key, &data);
    want[1] = 301;
    check("data changed quietly and inside the chain");
    key = 2;
    RT_HASH_delete_key(t, &key);
    want.erase(2);
    check("inner node deleted");
    // The chain is 4 3 1 0 at this point. Keys 0, 1 and 3 are each the last node when deleted, and
    // key 4 goes last, as the head and sole node.
    for (int k : {0, 1, 3, 4})
        RT_HASH_delete_key(t, &k);
    want.clear();
    check("emptied");
    // growth relinks every node at the head of its new chain
    RT_HASH_table_p_t g = RT_HASH_create_table(1, 0, nullptr, nullptr, nullptr, 1, 1);
    for (int k = 0; k < 200; ++k) {
        int d = 1000 + k;
        RT_HASH_add_key(g, &k, &d);
    }
    EXPECT_GE(stat(g, "Times rehashed"), 3);
    for (int k = 0; k < 200; ++k) {
        int out = -1;
        ASSERT_TRUE(RT_HASH_find_key(g, &k, &out));
        EXPECT_EQ(out, 1000 + k);
    }
}

/* The walk order is the slot order, each chain newest first, whatever the data kind (integer
   keys with 4-byte data keep other slot records than those with wider data): a model of the
   chains, with slots from the golden-ratio formula, predicts every step walk and the chain
   lengths of the statistics print, through additions and deletions at the head, inside and at
   the end of chains. */
TEST_F(RtHash, WalkOrderFollowsSlotsAndChainsForEveryDataKind)
{
    constexpr int slots = 7; // 13 keys / 2 comparisons + 1
    // The slot is the fractional part of key * 0.6180339887, scaled to the number of slots. For
    // key 3 the product is 1.854, and 0.854 * 7 = 5.98 gives slot 5. The fraction is below 1, so
    // the result stays within 0 to 6.
    auto slot_of = [](uint32_t key) {
        double x = double(key) * 0.6180339887;
        return int(slots * (x - std::floor(x)));
    };
    for (int data_type : {0, 1, 2, 3, 4}) {
        RT_HASH_table_p_t t = RT_HASH_create_table(1, data_type, nullptr, nullptr, nullptr, 13, 2);
        ASSERT_EQ(stat(t, "Number of slots"), slots);
        std::vector<std::vector<int>> chains(slots); // newest first
        auto add = [&](int key) {
            // 24 bytes hold the widest data kind, three doubles. The key fills the first 4 bytes
            // and the rest is zero, so a walk can match data to key whatever the kind.
            unsigned char data[24] = {};
            std::memcpy(data, &key, sizeof key);
            RT_HASH_add_key(t, &key, data);
            // The model inserts at the front, as the table links a new node at the head of its
            // chain.
            auto &c = chains[size_t(slot_of(uint32_t(key)))];
            c.insert(c.begin(), key);
        };
        // The key is taken by value because callers pass an element of the very chain that is
        // about to be changed. It must be present, since the result of find goes straight to the
        // vector's erase.
        auto erase = [&](int key) {
            RT_HASH_delete_key(t, &key);
            auto &c = chains[size_t(slot_of(uint32_t(key)))];
            c.erase(std::find(c.begin(), c.end(), key));
        };
        auto check = [&](const char *step) {
            std::vector<int> want, walked;
            std::string lines;
            for (int s = 0; s < slots; ++s) {
                want.insert(want.end(), chains[size_t(s)].begin(), chains[size_t(s)].end());
                // Empty slots get no line in the detailed print. The expected lines are searched
                // for as one block, so a line for an empty slot between two filled ones would
                // break the match.
                if (!chains[size_t(s)].empty())
                    lines += "Slot " + std::to_string(s) + " has " +
                             std::to_string(chains[size_t(s)].size()) + " keys\n";
            }
            RT_HASH_rewind_table(t);
            int key, done;
            unsigned char data[24];
            // The first step comes before the loop because done is known only after a call, and
            // key and data hold an entry only while it is 0.
            RT_HASH_get_next(t, &key, data, &done);
            for (; !done; RT_HASH_get_next(t, &key, data, &done)) {
                walked.push_back(key);
                EXPECT_EQ(std::memcmp(data, &key, sizeof key), 0) << step << " key " << key;
            }
            EXPECT_EQ(walked, want) << step << ", data type " << data_type;
            EXPECT_THAT(stats_of(t, 1), testing::HasSubstr(lines)) << step;
        };
        for (int key = 0; key < 40; key += 3)
            add(key);
        check("added");
        // By the slot formula, slot 0 holds 39 18 0 and slot 3 holds 30 9, so the two deletions
        // take keys 39 and 9.
        erase(chains[0].front()); // a head
        erase(chains[3].back());  // a chain's end
        for (auto &c : chains)
            if (c.size() >= 3) {
                erase(c[1]); // inside a chain
                break;
            }
        check("deleted");
        add(100);
        add(101);
        check("added again");
    }
}

/* String lookups at checking level 0 take a path of their own, which starts fetching a chain's
   second node with its head: lookups stay right through every change of the head and of its
   next node. One slot puts every key in one chain, newest first. */
TEST_F(RtHash, StringLookupsFollowEveryChangeOfAChainsFirstTwoNodes)
{
    // As in the integer test, 1 / 100 + 1 gives one slot, and the high number of desired
    // comparisons keeps it at one.
    RT_HASH_table_p_t t = RT_HASH_create_table(0, 0, nullptr, nullptr, nullptr, 1, 100);
    ASSERT_EQ(stat(t, "Number of slots"), 1);
    std::map<std::string, int> want;
    // Runs through key_0 to key_7, present or not, after each change, and compares both lookup
    // calls with the map. A failed find must leave -7 in place.
    auto check = [&](const char *step) {
        for (int i = 0; i < 8; ++i) {
            std::string key = numbered("key_", i);
            int out = -7;
            bool present = want.count(key) != 0;
            EXPECT_EQ(RT_HASH_find_key(t, key.c_str(), &out) != 0, present) << step << " " << key;
            EXPECT_EQ(out, present ? want[key] : -7) << step << " " << key;
            EXPECT_EQ(RT_HASH_is_key_present(t, key.c_str()) != 0, present) << step << " " << key;
        }
    };
    auto add = [&](int i) {
        int data = 100 + i;
        RT_HASH_add_key(t, numbered("key_", i).c_str(), &data);
        want[numbered("key_", i)] = data;
    };
    auto erase = [&](int i) {
        RT_HASH_delete_key(t, numbered("key_", i).c_str());
        want.erase(numbered("key_", i));
    };
    check("empty");
    add(0);
    check("one key");
    for (int i = 1; i <= 6; ++i)
        add(i); // chain 6 5 4 3 2 1 0
    check("added");
    // The chain goes from 6 5 4 3 2 1 0 to 6 4 3 2 1 0 here, then to 4 3 2 1 0 and to 4 3 1, so
    // the head's successor changes along with the head.
    erase(5); // the second node
    check("second node deleted");
    erase(6); // the head: 4 comes second
    check("head deleted");
    erase(0); // the chain's end
    erase(2); // inside
    check("end and inside deleted");
    add(7); // a new head: the old head comes second
    check("head added");
    // The chain is 7 4 3 1, so each of these is the head when it is deleted and its successor
    // takes its place.
    for (int i : {7, 4, 3})
        erase(i);
    check("one key left");
    erase(1);
    check("emptied");
}

TEST_F(RtHash, GrowthKeepsEveryEntry)
{
    // 4 / 1 + 1 = 5 slots at the start, far too few for 5000 keys.
    RT_HASH_table_p_t t = RT_HASH_create_table(0, 0, nullptr, nullptr, nullptr, 4, 1);
    for (int i = 0; i < 5000; ++i)
        RT_HASH_add_key(t, numbered("key", i).c_str(), &i);
    EXPECT_GE(stat(t, "Times rehashed"), 5);
    long long slots = stat(t, "Number of slots");
    EXPECT_EQ(slots % 5, 0);                    // 5 slots, doubled
    // A power of two has a single bit set, so n & (n - 1) is zero: 160 slots would give 32, and 32
    // & 31 = 0.
    EXPECT_EQ((slots / 5) & (slots / 5 - 1), 0); // ... a power of two times
    EXPECT_EQ(RT_HASH_ask_number_of_keys(t), 5000);
    // The sample takes each seventh key. Data is compared too, so an entry that kept its key but
    // lost its value in a move between slots would be noticed.
    for (int i = 0; i < 5000; i += 7) {
        int out = -1;
        ASSERT_TRUE(RT_HASH_find_key(t, numbered("key", i).c_str(), &out));
        EXPECT_EQ(out, i);
    }
}

// Carries the record and the instructions for visit below, passed through the walk's user pointer.
// With the defaults a walk runs to its end and deletes nothing: stop_after is -1, which no count
// of visited keys equals.
struct Visits {
    std::vector<std::string> keys;
    int stop_after = -1;
    RT_HASH_table_p_t erase_from = nullptr;
    bool erase_all = false;
};

int visit(RT_HASH_table_p_t t, const void *key, const void *, void *user)
{
    auto *v = static_cast<Visits *>(user);
    // The key is copied into the record before any deletion, so the record doesn't depend on the
    // entry still being there.
    v->keys.emplace_back(static_cast<const char *>(key));
    if (v->erase_from)
        RT_HASH_delete_key(t, key);
    if (v->erase_all) { // deletes entries the walk has not reached yet
        // The quiet form is needed because later visits repeat the list, when these keys are
        // already gone.
        for (const char *k : {"b", "c", "d", "e"})
            RT_HASH_delete_key_quietly(t, k);
    }
    // A result of 0 ends the walk and 1 continues it. With stop_after = 3 the third visit still
    // records its key and then stops.
    return int(v->keys.size()) == v->stop_after ? 0 : 1;
}

int by_string(const void *a, const void *b)
{
    return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

// The comparator given at creation also sets the order of the sorted walk, so a table without one
// can't be walked this way and raises.
TEST_F(RtHash, SortedWalk)
{
    RT_HASH_table_p_t t = RT_HASH_create_table(0, 0, by_string, nullptr, nullptr, 2, 1);
    const char *keys[] = {"pear", "apple", "zebra", "mango", "kiwi", "banana"};
    for (int i = 0; i < 6; ++i)
        RT_HASH_add_key(t, keys[i], &i);
    Visits v;
    RT_HASH_iterate_sorted_table(t, visit, &v);
    EXPECT_THAT(v.keys, testing::ElementsAre("apple", "banana", "kiwi", "mango", "pear", "zebra"));
    Visits three;
    three.stop_after = 3;
    RT_HASH_iterate_sorted_table(t, visit, &three);
    EXPECT_THAT(three.keys, testing::ElementsAre("apple", "banana", "kiwi"));
    Visits erase;
    // Each visit deletes its own entry, yet all six keys must still be visited and the table must
    // end up empty.
    erase.erase_from = t;
    RT_HASH_iterate_sorted_table(t, visit, &erase);
    EXPECT_EQ(erase.keys.size(), 6u);
    EXPECT_EQ(RT_HASH_ask_number_of_keys(t), 0);

    RT_HASH_table_p_t plain = RT_HASH_create_table(0, 0, nullptr, nullptr, nullptr, 2, 1);
    Raised r = raised([&] { RT_HASH_iterate_sorted_table(plain, visit, &v); });
    EXPECT_EQ(r.code, RT_HASH_NO_COMPARATOR);
    EXPECT_EQ(r.message, "Asked to sort and iterate with no comparator present.");
}

TEST_F(RtHash, WalksInSlotOrderAndSurviveDeletion)
{
    // 40 / 1 + 1 = 41 slots for 30 keys, so the walks have to pass over empty slots.
    RT_HASH_table_p_t t = RT_HASH_create_table(0, 0, nullptr, nullptr, nullptr, 40, 1);
    std::vector<std::string> added;
    for (int i = 0; i < 30; ++i) {
        added.push_back(numbered("k", i));
        RT_HASH_add_key(t, added.back().c_str(), &i);
    }
    // the step walk and the callback walk agree, and see every key once
    std::vector<std::string> stepped;
    RT_HASH_rewind_table(t);
    char key[256];
    int data, done;
    for (RT_HASH_get_next(t, key, &data, &done); !done; RT_HASH_get_next(t, key, &data, &done))
        stepped.emplace_back(key);
    RT_HASH_get_next(t, key, &data, &done);
    EXPECT_EQ(done, 1); // stays at the end
    Visits all;
    RT_HASH_iterate_table(t, visit, &all);
    // Compares the order as well as the set of keys; the check against the added keys that follows
    // ignores order.
    EXPECT_EQ(all.keys, stepped);
    EXPECT_THAT(stepped, testing::UnorderedElementsAreArray(added));

    Visits some;
    some.stop_after = 4;
    RT_HASH_iterate_table(t, visit, &some);
    EXPECT_EQ(some.keys.size(), 4u);

    // adding ends a step walk
    RT_HASH_rewind_table(t);
    // One step puts the walk in the middle of the table. The add then invalidates that position,
    // and the next step must report the end instead of going on from it.
    RT_HASH_get_next(t, key, &data, &done);
    int extra = 99;
    RT_HASH_add_key(t, "extra", &extra);
    RT_HASH_get_next(t, key, &data, &done);
    EXPECT_EQ(done, 1);

    // the callback may delete the entry it was given
    Visits erase;
    erase.erase_from = t;
    RT_HASH_iterate_table(t, visit, &erase);
    // The 30 numbered keys and "extra" make 31, each visited once although it is deleted during
    // its own visit.
    EXPECT_EQ(erase.keys.size(), 31u);
    EXPECT_EQ(RT_HASH_ask_number_of_keys(t), 0);
    RT_HASH_rewind_table(t);
    RT_HASH_get_next(t, key, &data, &done);
    EXPECT_EQ(done, 1);
}

TEST_F(RtHash, EntriesDeletedAheadOfAWalkAreNotVisited)
{
    // one slot, one chain: "e" is the head, the walk meets it first and deletes the rest
    RT_HASH_table_p_t t = RT_HASH_create_table(0, 0, nullptr, nullptr, nullptr, 1, 9);
    for (const char *k : {"a", "b", "c", "d", "e"}) {
        int d = 0;
        RT_HASH_add_key(t, k, &d);
    }
    Visits v;
    v.erase_all = true;
    RT_HASH_iterate_table(t, visit, &v);
    // The chain is e d c b a. The visit to "e" deletes b, c, d and "e" itself, so the walk must go
    // on to "a", the one key that isn't on the list, and not to a node it noted earlier.
    EXPECT_THAT(v.keys, testing::ElementsAre("e", "a"));
    EXPECT_EQ(RT_HASH_ask_number_of_keys(t), 1);
}

struct Deleted {
    std::map<int, int> seen;
};
// Copies 4 bytes each of key and data into the map, so it suits only tables with 4-byte keys and
// data.
void on_delete(RT_HASH_table_p_t, const void *key, const void *data, void *user)
{
    int k, d;
    std::memcpy(&k, key, 4);
    std::memcpy(&d, data, 4);
    static_cast<Deleted *>(user)->seen[k] = d;
}

TEST_F(RtHash, DeleteCallbackGetsEveryEntry)
{
    Deleted deleted;
    // The address of the record is given at creation and used at each deletion, so the record has
    // to outlive the table.
    RT_HASH_table_p_t t = RT_HASH_create_table(1, 0, nullptr, on_delete, &deleted, 10, 1);
    for (int i = 0; i < 10; ++i) {
        int d = i * 10;
        RT_HASH_add_key(t, &i, &d);
    }
    int three = 3;
    // Deleting a single key calls back with its data, 30 for key 3. Deleting the table then calls
    // back for the nine that remain, which brings the record to ten.
    RT_HASH_delete_key(t, &three);
    EXPECT_EQ(deleted.seen, (std::map<int, int>{{3, 30}}));
    RT_HASH_delete_table(t);
    EXPECT_EQ(deleted.seen.size(), 10u);
    EXPECT_EQ(deleted.seen[9], 90);
    // The pointer no longer names a valid table, and a second deletion must raise an error of its
    // own.
    Raised r = raised([&] { RT_HASH_delete_table(t); });
    EXPECT_EQ(r.code, RT_HASH_CANT_DELETE);
}

TEST_F(RtHash, Ball)
{
    RT_HASH_table_p_t ints = RT_HASH_create_table(1, 0, nullptr, nullptr, nullptr, 10, 1);
    double centre[3] = {0, 0, 0};
    int count = -1;
    // Starts as a non-null value that is not dereferenced, so a null result shows that the call
    // wrote it.
    double *points = reinterpret_cast<double *>(1);
    RT_HASH_ask_3d_ball(ints, 1.0, centre, &count, &points); // empty: no type check
    EXPECT_EQ(count, 0);
    EXPECT_EQ(points, nullptr);
    int k = 1;
    RT_HASH_add_key(ints, &k, &k);
    Raised r = raised([&] { RT_HASH_ask_3d_ball(ints, 1.0, centre, &count, &points); });
    EXPECT_EQ(r.code, RT_HASH_NOT_3DVEC);
    EXPECT_EQ(r.message, "RT_HASH_ask_3d_ball called on invalid table type: 1");

    RT_HASH_table_p_t t = RT_HASH_create_table(3, 0, nullptr, nullptr, nullptr, 10, 1);
    int inside = 0;
    for (int i = -5; i <= 5; ++i) {
        // The points lie on a line at distance |i| * 0.559 from the centre: 1.118 for 2 and 1.677
        // for 3. A radius of 1.5 therefore takes in the five points from -2 to 2.
        double p[3] = {i * 0.5, 0.0, i * 0.25};
        if (std::sqrt(p[0] * p[0] + p[2] * p[2]) <= 1.5)
            ++inside;
        RT_HASH_add_key(t, p, &i);
    }
    RT_HASH_ask_3d_ball(t, 1.5, centre, &count, &points);
    EXPECT_EQ(count, inside);
    ASSERT_NE(points, nullptr);
    // Coordinates come back packed, three doubles to a point, so point i starts at index 3 * i. No
    // order is assumed. The caller owns the array and releases it with SM_free.
    for (int i = 0; i < count; ++i)
        EXPECT_LE(std::hypot(points[3 * i], points[3 * i + 1], points[3 * i + 2]), 1.5);
    SM_free(points);
}

TEST_F(RtHash, StatisticsPrint)
{
    RT_HASH_table_p_t t = RT_HASH_create_table(0, 0, nullptr, nullptr, nullptr, 3, 4);
    int one = 1, out;
    RT_HASH_add_key(t, "one", &one);
    // The add examined no node and this lookup examines one, so the print shows 1 comparison over
    // 2 accesses, an average of 0 in whole numbers.
    RT_HASH_find_key(t, "one", &out);
    // The rewind makes the position of the step walk definite for the print: slot -1 and a null
    // node.
    RT_HASH_rewind_table(t);
    std::string expected = fmt("Table resides at 0x%p\n", t) +
                           "Key type = 0, key size = 256\n"
                           "Data type = 0, data size = 4\n"
                           "Desired comparisons = 4\n"
                           "Total comparisons = 1\n"
                           "Total accesses = 2\n"
                           "Average comparisons = 0\n"
                           "Number of times variance exceeded = 0\n"
                           "Number of slots = 1\n"
                           "Number of active keys = 1\n"
                           "Rehashing ? 0\n"
                           "Times rehashed = 0\n"
                           "Last slot returned in 'get_next' = -1\n" +
                           fmt("Last slot node in 'get_next' = 0x%p\n", nullptr);
    EXPECT_EQ(stats_of(t, 0), expected);
    std::string slots = "Slot 0 has 1 keys\n"
                        "Number of slots = 1, Number of active slots = 1\n"
                        "Longest chain = 1, Average chain over active slots = 1\n";
    // Each detail level repeats the text of the level below and appends to it: level 1 the chain
    // summary, level 2 the entries.
    EXPECT_EQ(stats_of(t, 1), expected + slots);
    EXPECT_EQ(stats_of(t, 2), expected + slots + "Key = one,  Data = 1\n");

    Raised r = raised([&] { RT_HASH_print_statistics(t, 2, 0); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "RT_HASH_print_statistics passed bad where 2");
}

TEST_F(RtHash, StatisticsPrintOfEachDataType)
{
    struct Case {
        int key_type, data_type;
        std::vector<unsigned char> key, data;
        std::string line;
    };
    int seven = 7;
    unsigned big = 4000000000u;
    float f3[3] = {1, 2, 3};
    double d3[3] = {0.5, 2, 3};
    void *p = reinterpret_cast<void *>(uintptr_t(0xabc0));
    int32_t t4[4] = {1, 2, 3, 4};
    // Type 5 takes its key from an int, which has the same 4 bytes. The expected gap before "Data"
    // follows the data type: two spaces for types 0 and 1, one for 2, 3 and 4.
    std::vector<Case> cases = {
        {1, 1, bytes(seven), bytes(big), "Key = 7,  Data = 4000000000\n"},
        {2, 2, bytes(f3), bytes(f3), "Key = (1.000000,2.000000,3.000000), Data = (1.000000,2.000000,3.000000)\n"},
        {3, 3, bytes(d3), bytes(d3), "Key = (0.5,2,3), Data = (0.5,2,3)\n"},
        {4, 4, bytes(p), bytes(p), fmt("Key = 0x%p, ", p) + fmt("Data = 0x%p\n", p)},
        {5, 0, bytes(seven), bytes(seven), "Key = 7,  Data = 7\n"},
        {6, 0, bytes(t4), bytes(seven), "Key = (1,2,3,4),  Data = 7\n"},
    };
    for (const Case &c : cases) {
        RT_HASH_table_p_t t = RT_HASH_create_table(c.key_type, c.data_type, nullptr, nullptr,
                                                   nullptr, 1, 1);
        RT_HASH_add_key(t, c.key.data(), c.data.data());
        std::string text = stats_of(t, 2);
        // With one key in the table its line is the last of the print, so only the end of the text
        // is compared.
        EXPECT_EQ(text.substr(text.size() - c.line.size()), c.line) << c.key_type;
    }
}

// Table numbers follow the list from newest to oldest, so the second table is number 1. The count
// at the end also relies on no table from another test being listed.
TEST_F(RtHash, AllTablesPrintNewestFirst)
{
    RT_HASH_table_p_t first = RT_HASH_create_table(1, 0, nullptr, nullptr, nullptr, 1, 1);
    RT_HASH_table_p_t second = RT_HASH_create_table(5, 0, nullptr, nullptr, nullptr, 1, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RT_HASH_print_all_statistics(0, 0), RT_HASH_VALID_TABLE);
    std::string text = testing::internal::GetCapturedStdout();
    std::string head = "\n\n-------------------RT_HASH--------------------------\n"
                       "RT_HASH statistics for all currently defined tables.\n"
                       "-------------------RT_HASH--------------------------\n"
                       "\nRT_HASH Storage Manager usage: Maximum bytes in use: ";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // the module's area holds the two tables: bytes in use, never more than the peak
    long peak = -1, current = -1;
    ASSERT_EQ(std::sscanf(text.c_str() + head.size(), "%ld, Current bytes in use: %ld", &peak, &current), 2);
    // The lower bound is deliberately loose, so it holds whatever the size of a table record.
    EXPECT_GE(current, long(2 * sizeof(void *)));
    EXPECT_LE(current, peak);
    // The number and the address line are searched for as one string, which ties each number to
    // its table.
    size_t one = text.find("\n\nTable number: 1.\n" + fmt("Table resides at 0x%p\n", second));
    size_t two = text.find("\n\nTable number: 2.\n" + fmt("Table resides at 0x%p\n", first));
    EXPECT_NE(one, std::string::npos);
    EXPECT_NE(two, std::string::npos);
    EXPECT_LT(one, two);
    // at checking level 1 the debug tokens keep their own table, the oldest
    EXPECT_EQ(text.find("Table number: 3.") != std::string::npos, MACH__checking_level >= 1);
    EXPECT_EQ(text.find("Table number: 4."), std::string::npos);
    Raised r = raised([] { RT_HASH_print_all_statistics(-1, 0); });
    EXPECT_EQ(r.message, "RT_HASH_print_all_statistics passed bad where -1");
}

TEST(RtHashDebug, DebugLinesWhenHashDebuggingIsOn)
{
    // The variable has to be set before the basics are initialized, and the fixture would
    // initialize them too early for that.
    setenv("KVII_DEBUG", "arch_env,RT_HASH", 1);
    SYS_init_basics();
    RT_HASH_table_p_t t = RT_HASH_create_table(0, 0, nullptr, nullptr, nullptr, 1, 1);
    int d = 0;
    testing::internal::CaptureStderr();
    // The effective key weights the characters by rising powers of 91, the first by 1, so "ab"
    // gives 0 + 1 * 91 = 91 and the second key 77 + 7098 + 737009 = 744184.
    RT_HASH_add_key(t, "ab", &d);           // "a" adds 0, "b" adds 1 x 91
    RT_HASH_add_key(t, "`{/", &d);          // 77 + 78 x 91 + 89 x 91^2
    // Nothing is raised for this missing key; the debug line is the one trace of it, and only with
    // checking on.
    RT_HASH_delete_key_quietly(t, "zz");
    std::string log = testing::internal::GetCapturedStderr();
    if (MACH__checking_level >= 1) {
        EXPECT_THAT(log, testing::HasSubstr("RT_HASH: String Key: ab yields effective key: 91\n"));
        EXPECT_THAT(log, testing::HasSubstr("RT_HASH: String Key: `{/ yields effective key: " +
                                            std::to_string(77 + 78 * 91 + 89 * 91 * 91) + "\n"));
        EXPECT_THAT(log, testing::HasSubstr("RT_HASH: Effective key: 91 results in scale of "));
        EXPECT_THAT(log, testing::HasSubstr("RT_HASH asked to quietly delete a missing key.\n"));
    } else {
        EXPECT_EQ(log.find("RT_HASH:"), std::string::npos);
    }
}

} // namespace
