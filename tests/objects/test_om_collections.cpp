// Variable-length arrays, double-hash sets and tag sets, shared strings, and the char and string
// families of typed access.
//
// Standalone: the hash functions against a table computed independently
// (gen_om_hash_reference.py); the double-hash table on plain arrays against std::unordered_set,
// also with a hash that gives 0 or 1 for everything; the capacity policy as a function of the
// mode bits, the two arrays adjusted last and the length.
//
// The rest runs on the hand-built world of om_fixture.h, given the set, string and array classes
// at their meta schema ids and, as the world's name tables, two real double-hash sets (with name
// functions written here), so that classes made with OM_create_class take their names from the
// real string table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <torvo/mach.h>
#include <torvo/om_access.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_function.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/str.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/access/om_access_internal.h"
#include "objects/core/om_vla_internal.h"
#include "objects/core/om_hash_internal.h"
#include "objects/core/om_set_internal.h"
#include "objects/om_fixture.h"

namespace {

using namespace omtest;
using kvtest::raised;

/* ---- hash functions -------------------------------------------------------------------------- */

std::string unhex(const std::string &hex)
{
    // The table is read token by token with >>, which cannot yield an empty token, so "-" marks
    // the empty byte string.
    std::string bytes;
    if (hex == "-")
        return bytes;
    // Two hex digits make one byte, so "6162" becomes "ab" and "00" gives an embedded NUL. A
    // single digit left over at the end is ignored, because the loop needs i + 1 inside the text.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A kind letter at the start of each entry decides how many fields follow and of what type, so a
// branch must read exactly its own fields or the next kind is read from the wrong place. The loop
// ends when no further token can be read.
TEST(OmHash, FunctionsAgreeWithTheReferenceTable)
{
    STR_init_module();
    std::ifstream in(kvtest::data_file("om_hash_reference.txt"));
    ASSERT_TRUE(in) << "om_hash_reference.txt";
    std::map<std::string, int> cases;
    std::string kind;
    while (in >> kind) {
        if (kind == "s") {
            std::string hex;
            unsigned h = 0, hi = 0;
            in >> hex >> h >> hi;
            const std::string text = unhex(hex);
            EXPECT_EQ(OM_hash_string(text.c_str()), h) << hex;
            EXPECT_EQ(OM_hash_string_i(text.c_str()), hi) << hex;
        } else if (kind == "n") {
            std::string hex;
            int n = 0;
            unsigned h = 0;
            in >> hex >> n >> h;
            // The length is passed separately from the text, so this form can be given fewer bytes
            // than the text has. The temporary string from unhex lives until the end of the full
            // expression, long enough for the call to read it.
            EXPECT_EQ(OM_hash_string_n(unhex(hex).c_str(), n), h) << hex << " " << n;
        } else if (kind == "i") {
            long long v = 0;
            unsigned h = 0;
            in >> v >> h;
            EXPECT_EQ(OM_hash_int(int(v)), h) << v;
        } else if (kind == "d") {
            std::string hex;
            unsigned h = 0;
            in >> hex >> h;
            // Doubles are listed as the hex of their 64 bits, so no decimal rounding can come
            // between the table and the value hashed. The bits are copied with memcpy, which turns
            // them into a double without breaking the aliasing rules.
            const uint64_t bits = std::stoull(hex, nullptr, 16);
            double d;
            std::memcpy(&d, &bits, sizeof d);
            EXPECT_EQ(OM_hash_double(d), h) << hex;
        } else {
            FAIL() << "unknown line kind " << kind;
        }
        // Counting the entries by kind guards against a loop that stops early: a short or
        // malformed file would otherwise pass with fewer comparisons than intended. The totals
        // below add up to 38 cases, and they must be changed together with the reference file.
        ++cases[kind];
    }
    EXPECT_EQ(cases, (std::map<std::string, int>{{"d", 10}, {"i", 9}, {"n", 6}, {"s", 13}}));
    /* The figures that the hash functions are known by. */
    EXPECT_EQ(OM_hash_string("ab"), 2717u);
    // 2654435767 is 0x9E3779B7, the same number that the identity hash is multiplied by in the
    // next test.
    EXPECT_EQ(OM_hash_int(1), 2654435767u);
    // The bits of -0.0 are zero except for the sign, so its upper 32-bit word is 0x80000000 =
    // 2147483648 and its lower word is 0. The expected hash shows that the sign bit takes part.
    EXPECT_EQ(OM_hash_double(-0.0), 2147483648u);
}

TEST(OmHash, IdentityIsFullWidth)
{
    // The alignment to 8 fixes the low three address bits of the block at zero, the bits that the
    // identity hash shifts out.
    alignas(8) char block[16] = {};
    EXPECT_EQ(OM_set_compare_identity(block, block), 0);
    EXPECT_EQ(OM_set_compare_identity(block, block + 4), -1) << "4 bytes apart are different objects";
    EXPECT_EQ(OM_set_compare_identity(block + 4, block), 1);
    /* Addresses 4 GiB apart agree in their low 32 bits and are still different objects. */
    const auto *low = reinterpret_cast<const void *>(uintptr_t(0x100001000ull));
    const auto *high = reinterpret_cast<const void *>(uintptr_t(0x200001000ull));
    // A comparison cut to 32 bits would see 0x00001000 on both sides and answer 0, making two
    // different objects one member. The addresses are never dereferenced, so they need not exist.
    EXPECT_EQ(OM_set_compare_identity(low, high), -1);
    EXPECT_EQ(OM_set_lookup_identity(high, low), 1);
    const auto a = reinterpret_cast<uintptr_t>(block);
    // The expected value is formed in 64 bits and then cut to its low 32. The shift by 3 means
    // that addresses inside one 8-byte unit, such as block and block + 4, hash alike and are told
    // apart by the comparison alone.
    EXPECT_EQ(OM_hash_identity(block), unsigned(uint32_t((a >> 3) * 0x9E3779B7ull)));
}

/* ---- the double-hash table on plain arrays --------------------------------------------------- */

struct PlainTable {
    // One hash word per cell, in step with objects: 0 is an empty cell, 1 a deleted one, and a
    // larger value belongs to a live member. The hash of a live cell must therefore never be 0 or
    // 1.
    std::vector<uint32_t> hashes;
    std::vector<void *> objects;
    // count_ is the number of used cells, live and deleted together, while size_ counts live
    // members only; the growth and rebuild rules depend on the difference. rebuilds counts calls
    // of new_cells, also those that keep the number of cells.
    int count_ = 0, size_ = 0, rebuilds = 0;

    explicit PlainTable(int space) : hashes(size_t(space), 0), objects(size_t(space), nullptr) {}
    int space() const { return int(hashes.size()); }
    int count() const { return count_; }
    int size() const { return size_; }
    uint32_t hash(int i) const { return hashes[size_t(i)]; }
    void *object(int i) const { return objects[size_t(i)]; }
    // Writes the cell alone. The counts are set separately through set_counts, so whoever changes
    // a cell must also bring the counts up to date.
    void set_cell(int i, uint32_t h, void *o)
    {
        hashes[size_t(i)] = h;
        objects[size_t(i)] = o;
    }
    void set_counts(int c, int s)
    {
        count_ = c;
        size_ = s;
    }
    // Both arrays are overwritten with zeros, so members that are to survive must have been taken
    // out before the call. The counts keep their old values here.
    void new_cells(int n)
    {
        hashes.assign(size_t(n), 0);
        objects.assign(size_t(n), nullptr);
        ++rebuilds;
    }
};
using Plain = om_hash::DoubleHash<PlainTable>;

using HashFn = uint32_t (*)(const void *);
// Hash for the ordinary runs: it spreads the pool by address, so the probe paths of different
// members differ.
uint32_t address_hash(const void *p) { return MACH_hash_address_unbounded(p); }
// Worst case for the table. The pool holds 4-byte ints, so neighbouring addresses give 0 and 1 in
// turn; both are reserved cell marks, and once they are stored as 99 the members share one single
// probe path.
uint32_t zero_or_one(const void *p) { return uint32_t(reinterpret_cast<uintptr_t>(p) >> 2) & 1u; }

bool same(const void *a, const void *b) { return a == b; }

/* The invariants of a double-hash table; "" when they hold. */
std::string broken(const PlainTable &t, HashFn hash)
{
    // Returns the first breach as text, which an assertion against "" then prints. The checks use
    // the cells alone and recompute what the table has recorded, so a wrong counter and a wrong
    // cell are both noticed.
    const int n = t.space();
    if (n < 16 || (n & (n - 1)) != 0)
        return "space " + std::to_string(n);
    int live = 0, deleted = 0, empty = 0;
    std::set<void *> seen;
    for (int i = 0; i < n; ++i) {
        const uint32_t h = t.hash(i);
        if (h == 0 || h == 1) {
            (h == 0 ? empty : deleted)++;
            // A free cell must not keep the pointer of the member that left it; a stale pointer
            // would let a walk over the objects meet a deleted member.
            if (t.object(i))
                return "object in a free cell " + std::to_string(i);
            continue;
        }
        ++live;
        // The same object in two cells would mean that an insert stopped at a free cell without
        // looking further along the path for an equal member.
        if (!seen.insert(t.object(i)).second)
            return "object twice";
        // Raw hashes of 0 and 1 would read as empty and deleted, so the table stores 99 in their
        // place; the check applies the same replacement before it compares.
        const uint32_t expected = hash(t.object(i)) <= 1 ? 99 : hash(t.object(i));
        if (h != expected)
            return "hash of cell " + std::to_string(i);
    }
    // The recorded count must include the deleted cells. At least one cell has to stay empty,
    // since that is where the search for an absent object can end before it has visited the whole
    // table.
    if (live != t.size() || live + deleted != t.count() || empty == 0)
        return "counts " + std::to_string(live) + " " + std::to_string(deleted) + " " + std::to_string(empty);
    return "";
}

// Runs the same random inserts, deletes and look-ups on the table and on std::unordered_set and
// compares each answer. The generator is seeded with a constant, so a failing operation number can
// be reached again by running the test once more.
void random_operations(HashFn hash, int n_objects, int n_operations, unsigned seed)
{
    // Only the addresses of the elements are used, as stand-alone objects. The vector must not be
    // resized during the run, since that would move them and leave dangling members in both
    // containers.
    std::vector<int> pool(static_cast<size_t>(n_objects));
    std::unordered_set<void *> model;
    PlainTable t(16);
    std::mt19937 random(seed);
    for (int op = 0; op < n_operations; ++op) {
        void *o = &pool[random() % pool.size()];
        // The table functions expect the hash in its stored form, so the replacement of 0 and 1
        // has to be done before each call.
        const uint32_t h = om_hash::stored(hash(o));
        const bool member = model.count(o) > 0;
        switch (random() % 3) {
        case 0: {
            void *r = Plain::insert(t, o, h, same);
            // insert answers the equal member it found, or null when the object was new. The model
            // is asked before it is changed, so member describes the state before this operation.
            ASSERT_EQ(r, member ? o : nullptr) << "insert, operation " << op;
            model.insert(o);
            break;
        }
        case 1: {
            // The cell index is valid only until the table is changed, so it goes straight on to
            // remove_at. For an absent object the answer is negative and there is nothing to
            // remove.
            const int cell = Plain::cell_of(t, o, h, same, true);
            ASSERT_EQ(cell >= 0, member) << "delete, operation " << op;
            if (cell >= 0)
                Plain::remove_at(t, cell);
            model.erase(o);
            break;
        }
        default:
            ASSERT_EQ(Plain::find(t, h, [o](const void *m) { return m == o; }), member ? o : nullptr)
                << "look-up, operation " << op;
            ASSERT_EQ(Plain::cell_of(t, o, h, same, false) >= 0, member);
            break;
        }
        // The full check goes over all the cells, so it runs at every 97th operation only,
        // beginning with the first; a last one follows the loop.
        if (op % 97 == 0) {
            ASSERT_EQ(broken(t, hash), "") << "after operation " << op;
        }
    }
    ASSERT_EQ(broken(t, hash), "");
    // The answers during the walk cover only the objects that happened to be drawn. Collecting the
    // live cells at the end compares the whole membership, including members that no later
    // operation touched.
    std::unordered_set<void *> held;
    for (int i = 0; i < t.space(); ++i)
        if (t.hash(i) > 1)
            held.insert(t.object(i));
    EXPECT_EQ(held, model);
    // Guards the test itself: without several rebuilds, the moving of members to new cells would
    // not have been exercised.
    EXPECT_GT(t.rebuilds, 2) << "the walk grew and shrank the table";
}

TEST(OmHashTable, AgreesWithUnorderedSet)
{
    // Inserts and deletes are equally likely, so about half of the pool is in the table after a
    // while: near 1000 members in this run and near 20 in the next, where small tables are filled
    // and emptied many times over.
    random_operations(address_hash, 2000, 30000, 7);
    random_operations(address_hash, 40, 5000, 11);
}

TEST(OmHashTable, HashOfZeroOrOneIsStoredAs99)
{
    // With one probe path for everything, each search walks over the other members and deleted
    // cells, so the equality test alone tells objects apart. The pool is kept smaller because that
    // makes each operation slower.
    random_operations(zero_or_one, 300, 6000, 3);
    PlainTable t(16);
    int a = 0, b = 0;
    Plain::insert(t, &a, om_hash::stored(0), same);
    Plain::insert(t, &b, om_hash::stored(1), same);
    for (int i = 0; i < t.space(); ++i)
        if (t.object(i)) {
            EXPECT_EQ(t.hash(i), 99u);
        }
    // Both objects carry hash 99, so reaching b shows that a live cell with the right hash but the
    // wrong object does not end the search.
    EXPECT_EQ(Plain::find(t, 99, [&](const void *m) { return m == &b; }), &b);
}

TEST(OmHashTable, GrowthAndShrinkRules)
{
    std::vector<int> pool(64);
    PlainTable t(16);
    // Both lambdas capture the table by reference, so they work on whatever t holds at the time of
    // the call. The swap further down relies on this.
    auto insert = [&](int i) { return Plain::insert(t, &pool[size_t(i)], om_hash::stored(address_hash(&pool[size_t(i)])), same); };
    // A failed assertion inside a lambda leaves only the lambda, not the test, so the remaining
    // steps would still run after it.
    auto erase = [&](int i) {
        void *o = &pool[size_t(i)];
        const int cell = Plain::cell_of(t, o, om_hash::stored(address_hash(o)), same, true);
        ASSERT_GE(cell, 0);
        Plain::remove_at(t, cell);
    };
    /* 12 used cells of 16 stay (1100 / 16 = 68 and 1200 / 16 = 75); the insert while count is 12
       grows to 32 first (1300 / 16 = 81, wanted 2 * 12 - 1 = 23). */
    for (int i = 0; i < 12; ++i)
        insert(i);
    // The twelfth insert was tested as 12 * 100 / 16 = 75 and changed nothing. The thirteenth
    // would be 81, past the limit, and growth must happen before that insert takes its cell.
    EXPECT_EQ(t.space(), 16);
    EXPECT_EQ(t.count(), 12);
    EXPECT_EQ(insert(5), &pool[5]) << "an equal member is answered";
    EXPECT_EQ(t.space(), 32) << "the growth test comes before the search";
    EXPECT_EQ(t.size(), 12);
    insert(12);
    EXPECT_EQ(t.space(), 32);
    EXPECT_EQ(t.size(), 13);
    /* Up to 40 members: the 26th used cell of 32 grows to 64 ((25 + 1) * 100 / 32 = 81). */
    for (int i = 13; i < 40; ++i)
        insert(i);
    // The table of 64 has room to spare: the fortieth insert gives 40 * 100 / 64 = 62.
    EXPECT_EQ(t.space(), 64);
    /* Deleting keeps the deleted cells until they outnumber twice the members: the 21st delete
       leaves 19 members and 40 used cells and rebuilds to 64 (wanted 37) without deleted cells. */
    for (int i = 0; i < 20; ++i)
        erase(i);
    // After 20 deletes there are 20 members and 40 used cells. 40 is not more than 2 * 20, so the
    // deleted cells are still there and still counted.
    EXPECT_EQ(t.count(), 40);
    erase(20);
    EXPECT_EQ(t.size(), 19);
    EXPECT_EQ(t.count(), 19);
    // The wanted size is 2 * 19 - 1 = 37, which rounds up to 64: the rebuild has cleared out the
    // 21 deleted cells without changing the number of cells.
    EXPECT_EQ(t.space(), 64);
    /* Down to 9 members: 19 used cells > 18, rebuilt to 32 (wanted 17). */
    for (int i = 21; i < 31; ++i)
        erase(i);
    // At 10 members the 19 used cells were still within 2 * 10. The delete that leaves 9 is the
    // first to pass the limit.
    EXPECT_EQ(t.size(), 9);
    EXPECT_EQ(t.count(), 9);
    EXPECT_EQ(t.space(), 32);
    EXPECT_EQ(broken(t, address_hash), "");
    /* A table of 16 cells is never shrunk: its deleted cells stay. */
    PlainTable small(16);
    // Swaps the whole structure, including the rebuild counter, so t is now a fresh table and the
    // old one sits in small.
    std::swap(t, small);
    for (int i = 0; i < 6; ++i)
        insert(i);
    for (int i = 0; i < 5; ++i)
        erase(i);
    EXPECT_EQ(t.space(), 16);
    // One member and 6 used cells would be far past the rule of twice the members in a larger
    // table. Here the count stays at 6 and no rebuild is recorded.
    EXPECT_EQ(t.count(), 6);
    EXPECT_EQ(t.rebuilds, 0);
}

TEST(OmHashTable, ProbeSequence)
{
    /* h = 0x12345678 over 16 cells: first cell 8, step ((h / 16) & 15) | 1 = 7. */
    EXPECT_EQ(om_hash::first_cell(0x12345678u, 16), 8u);
    // The first cell comes from the lowest hex digit, 8, and the step from the next one, 7.
    // Objects that share a first cell can therefore still follow different paths.
    EXPECT_EQ(om_hash::step(0x12345678u, 16), 7u);
    EXPECT_EQ(om_hash::step(0x10u, 16), 1u) << "an even step is made odd";
    std::vector<int> visited;
    // The first callback tells the state of a cell and also records the visit; the second says
    // whether a live cell matches. With deleted cells everywhere except cell 5, the walk can end
    // only there. Each position is the one before plus 7, modulo 16: 8, 15, then 22 - 16 = 6.
    om_hash::Probe p = om_hash::probe(
        0x12345678u, 16, [&](int i) { visited.push_back(i); return i == 5 ? om_hash::Cell::Empty : om_hash::Cell::Deleted; },
        [](int, bool) { return false; });
    /* 8, 15, 6, 13, 4, 11, 2, 9, 0, 7, 14, 5: the first deleted cell is remembered. */
    EXPECT_EQ(visited, (std::vector<int>{8, 15, 6, 13, 4, 11, 2, 9, 0, 7, 14, 5}));
    EXPECT_EQ(p.found, -1);
    // An insert can reuse the first deleted cell on the path, but only after the search has gone
    // on to an empty cell and found no equal member beyond it.
    EXPECT_EQ(p.free, 8);
    /* Every cell is visited once when none is empty. */
    std::set<int> all;
    // An odd step has no factor in common with a power of two, so the path passes through all the
    // cells before it repeats. This is why the step is forced odd, and it also bounds the walk
    // when there is no empty cell.
    om_hash::probe(0xdeadbeefu, 64, [&](int i) { all.insert(i); return om_hash::Cell::Live; }, [](int, bool) { return false; });
    EXPECT_EQ(all.size(), 64u);
    // The new size is the larger of the two arguments rounded up to a power of two, and at least
    // 16. The -1 is what 2 * size - 1 gives for a table that has no members left; 17 goes to 32,
    // 40 to 64, and 1024 is kept as it is.
    EXPECT_EQ(om_hash::rebuilt_space(-1, 0), 16);
    EXPECT_EQ(om_hash::rebuilt_space(17, 3), 32);
    EXPECT_EQ(om_hash::rebuilt_space(5, 40), 64);
    EXPECT_EQ(om_hash::rebuilt_space(1024, 0), 1024);
}

/* ---- the capacity policy --------------------------------------------------------------------- */

TEST(OmVlaCapacity, ByModeRecentArraysAndLength)
{
    using M = OM__vla_mode;
    // last says that the array is the one adjusted most recently, previous that it is the one
    // before it. flags holds the mode bits the array already carries, and length is the number of
    // elements it must hold.
    struct Case {
        uint16_t flags;
        bool last, previous;
        int64_t length;
        M mode;
        int64_t capacity;
    };
    // The rows also fix the precedence. Being last gives powers of two, even over the chunked flag
    // or previous; next comes the power-of-two flag, also over previous; then the chunked flag or
    // previous gives chunks; anything else is exact. Chunks round up to a multiple of 64, so 65
    // takes 128 and 130 takes 192, while powers of two turn 5 into 8 and an empty array into 1.
    const Case cases[] = {
        {0, false, false, 5, M::exact, 5},
        {0, false, false, 1, M::exact, 1},
        {0, true, false, 0, M::power_of_two, 1},
        {0, true, false, 1, M::power_of_two, 1},
        {0, true, false, 3, M::power_of_two, 4},
        {0, true, false, 4, M::power_of_two, 4},
        {0, true, false, 5, M::power_of_two, 8},
        {OM_pow2_flag, false, false, 9, M::power_of_two, 16},
        {OM_pow2_flag, false, false, 8, M::power_of_two, 8},
        {OM_pow2_flag, false, true, 8, M::power_of_two, 8},
        {0, false, true, 1, M::chunked, 64},
        {0, false, true, 64, M::chunked, 64},
        {0, false, true, 65, M::chunked, 128},
        {OM_chunked_flag, false, false, 3, M::chunked, 64},
        {OM_chunked_flag, true, false, 3, M::power_of_two, 4},
        {OM_chunked_flag, false, true, 130, M::chunked, 192},
        {0, true, true, 3, M::power_of_two, 4},
    };
    for (const Case &c : cases) {
        OM__vla_capacity_t r = OM__vla_capacity(c.flags, c.last, c.previous, c.length);
        // The mode is compared as an int so that a failure prints a readable number.
        EXPECT_EQ(int(r.mode), int(c.mode)) << c.flags << " " << c.last << c.previous << " " << c.length;
        EXPECT_EQ(r.capacity, c.capacity) << c.flags << " " << c.last << c.previous << " " << c.length;
    }
    EXPECT_EQ(OM__next_power_of_two(0), 1);
    EXPECT_EQ(OM__next_power_of_two(1), 1);
    EXPECT_EQ(OM__next_power_of_two(3), 4);
    // 2^30 is the largest power of two that a signed 32-bit int can hold. It is answered
    // unchanged, and one more has no answer and raises.
    EXPECT_EQ(OM__next_power_of_two(1 << 30), 1 << 30);
    EXPECT_NE(raised([] { OM__next_power_of_two(-1); }).message.find("OM__next_power_of_two given negative value -1"),
              std::string::npos);
    EXPECT_NE(raised([] { OM__next_power_of_two((1 << 30) + 1); }).message.find("OM__next_power_of_two overflow for"),
              std::string::npos);
}

/* ---- the world ------------------------------------------------------------------------------- */

/* Objects of the test classes and of the set class. */
void *make_object(int class_id) { return OM__new_meta_object(class_id, OM_class_index[class_id]->size); }

// The hash and comparison functions of the name tables see records as plain pointers and go
// through these two accessors to reach the text.
const char *class_name(const void *r) { return static_cast<const OM_class_t *>(r)->name->chars(); }
const char *attribute_name(const void *r) { return static_cast<const OM_attribute_t *>(r)->name->chars(); }
// A look-up function takes a bare key first and the record second, while a compare function takes
// two records. Both must order names in the same way, ignoring case.
int class_lookup(const void *key, const void *r) { return STR_compare_i(static_cast<const char *>(key), class_name(r)); }
int class_compare(const void *a, const void *b) { return STR_compare_i(class_name(a), class_name(b)); }
// Names that compare equal must hash equal, so the hash ignores case as the comparison does. A
// case-sensitive hash would send "T_OBJECT" down another path than "t_object", and the duplicate
// would not be seen.
unsigned class_hash(const void *r) { return OM_hash_string_i(class_name(r)); }
int attribute_lookup(const void *key, const void *r) { return STR_compare_i(static_cast<const char *>(key), attribute_name(r)); }
int attribute_compare(const void *a, const void *b) { return STR_compare_i(attribute_name(a), attribute_name(b)); }
unsigned attribute_hash(const void *r) { return OM_hash_string_i(attribute_name(r)); }
// Hashes the key of a look-up by name. It must give the same number as class_hash and
// attribute_hash give for a record of that name, or the record is never found; one function serves
// both tables.
unsigned name_key_hash(const void *key) { return OM_hash_string_i(static_cast<const char *>(key)); }

// Builds a world whose class, attribute and string tables are real hash sets. The steps of SetUp
// depend on one another: ids and array classes first, then the creation service and the set
// functions, then the name tables, and the first class created by name last of all.
class Collections : public OmTest {
protected:
    int object_class = 0;

    void SetUp() override
    {
        OmTest::SetUp();
        STR_init_module();
        UNDO_init_module();
        /* The classes of sets, UTF-8 strings and arrays at their meta schema ids. */
        OM_set_c = 23;
        OM_2hash_set_c = 24;
        OM_utf8_string_c = 14;
        world.add_class(OM_set_c, "OM_set", int(sizeof(OM_set_t)), nullptr);
        world.add_class(OM_2hash_set_c, "OM_2hash_set", int(sizeof(OM_2hash_set_t)), nullptr, OM_set_c);
        world.add_class(OM_utf8_string_c, "OM_utf8_string", 10, world.values_attribute(OM_type_char, 1));
        // One row per array class. id points at the global that holds its class id, fixed is the
        // size of the part before the elements, and size is the width of one element.
        struct Array {
            int *id;
            int number;
            const char *name;
            int fixed, type, size, properties;
        };
        const Array arrays[] = {
            {&OM_double_vla_c, 32, "OM_double_vla", 8, OM_type_double, 8, 0},
            {&OM_logical_vla_c, 33, "OM_logical_vla", 8, OM_type_logical, 1, 0},
            {&OM_char_vla_c, 34, "OM_char_vla", 8, OM_type_char, 1, 0},
            {&OM_short_vla_c, 35, "OM_short_vla", 8, OM_type_short, 2, 0},
            {&OM_float_vla_c, 36, "OM_float_vla", 8, OM_type_float, 4, 0},
            {&OM_byte_vla_c, 37, "OM_byte_vla", 8, OM_type_byte, 1, 0},
            {&OM_date_vla_c, 38, "OM_date_vla", 8, OM_type_date, 8, 0},
            {&OM_tag_vla_c, 39, "OM_tag_vla", 16, OM_type_tag, 4, 0},
            {&OM_string_vla_c, 40, "OM_string_vla", 8, OM_type_string, 8, OM_prop_deref},
            {&OM_utf8_string_vla_c, 41, "OM_utf8_string_vla", 8, OM_type_utf8_string, 8, OM_prop_deref | OM_prop_utf8},
            {&OM_function_vla_c, 42, "OM_function_vla", 8, OM_type_function, 16, 0},
            {&OM_untyped_pointer_vla_c, 43, "OM_untyped_pointer_vla", 8, OM_type_u_pointer, 8, 0},
            {&OM_qn_tag_vla_c, 44, "OM_qn_tag_vla", 8, OM_type_qn_tag, 4, 0},
        };
        // Sets the global id and registers the class under the same number, so the two cannot
        // drift apart. The element type, width and properties go into the values attribute of the
        // class.
        for (const Array &a : arrays) {
            *a.id = a.number;
            world.add_class(a.number, a.name, a.fixed, world.values_attribute(a.type, a.size, a.properties), OM_vla_c);
        }
        // Called after the loop, once the class ids that the table from type to array class has to
        // answer are in place.
        OM__init_vla_tables();
        // The record of the two arrays adjusted last is kept outside the arrays. Without clearing
        // it, arrays of an earlier test could influence the capacities that this one expects.
        OM__forget_adjusted_vlas();

        // Sets and their arrays are objects too, so the creation service must be in place before
        // the first set is made below.
        OM__services.create_object = make_object;
        OM__register_object_set_fns();
        OM__register_tag_set_fns();
        // Each of the four functions is given with its name: look-up, compare, hash of a key and
        // hash of a record. The last number is the initial size, here 100.
        OM_world->class_table = static_cast<OM_2hash_set_t *>(OM_create_2hash_set(
            nullptr, "t_class_lookup", class_lookup, "t_class_compare", class_compare, "t_name_key_hash", name_key_hash,
            "t_class_hash", class_hash, 100));
        OM_world->attribute_table = static_cast<OM_2hash_set_t *>(OM_create_2hash_set(
            nullptr, "t_attribute_lookup", attribute_lookup, "t_attribute_compare", attribute_compare,
            "t_name_key_hash", name_key_hash, "t_attribute_hash", attribute_hash, 200));
        // Must precede the first OM_create_class, which takes the name of the new class from the
        // string table.
        OM__setup_string_table();

        object_class = OM_create_class(nullptr, -1, "t_object");
        // Declares the two shorts at the start of an object as attributes of the root class, so
        // that the attributes of the classes derived from it are laid out after them.
        OM_create_attribute(object_class, "isa", OM_type_short, 0, nullptr, OM_prop_transient, -1);
        OM_create_attribute(object_class, "om_flags", OM_type_short, 0, nullptr, OM_prop_transient, -1);
    }

    // An empty dims makes a scalar, a positive entry a fixed dimension and -1 a variable one: {-1,
    // 3} is a variable number of rows of three.
    int attr(int class_id, const char *name, int type, std::vector<int> dims = {}, int properties = 0)
    {
        return OM_create_attribute(class_id, name, type, int(dims.size()), dims.data(), properties, -1);
    }

    // The class is initialised first, because make_object takes the size of the object from the
    // class record. Attributes therefore have to be declared before the first object is made.
    void *make(int class_id)
    {
        OM_initialise_class(class_id);
        return make_object(class_id);
    }

    // Number of existing objects of the class. The tests take it before and after a change to see
    // that replaced arrays and strings are given back.
    int live(int class_id) { return OM_world->object_counts->values()[class_id]; }

    /* A new object of test_bytes with room for a tag word at offset 28. */
    static void *member() { return World::bytes(24); }
};

TEST_F(Collections, TypeTableHasTwentyEntries)
{
    /* Attribute type -> array class, with the meta schema's class ids. */
    const int expected[20] = {33, 34, 35, 17, 16, 36, 32, 37, 38, 39, -1, -1, -1, 40, 42, 43, 41, 44, -1, -1};
    for (int type = 0; type < 20; ++type) {
        // With checking on, asking for the array class of OM_type_class is an assertion, so the
        // table entry for that type can be compared only at checking level 0. Position 0 of the
        // text found means that the message begins with it.
        if (type == OM_type_class && MACH__checking_level > 0) {
            EXPECT_EQ(raised([] { OM_ask_vla_class_for_type(OM_type_class); }).message.find(
                          "Assertion failed: type != OM_type_class"),
                      0u);
            continue;
        }
        EXPECT_EQ(OM_ask_vla_class_for_type(type), expected[type]) << "type " << type;
    }
    // Type 20 is the first one past the end of the table and is answered like a type without an
    // array class.
    EXPECT_EQ(OM_ask_vla_class_for_type(20), -1);
    /* A string attribute with the UTF-8 bit takes the UTF-8 string arrays. */
    OM_attribute_t a{};
    a.type = OM_type_string;
    a.properties = OM_prop_utf8;
    // Without the bit the same type gives 40; the property alone changes the answer to 41.
    EXPECT_EQ(OM__class_for_vla(&a), 41);
}

TEST_F(Collections, NameTablesAreDoubleHashSets)
{
    auto *classes = OM_world->class_table;
    EXPECT_EQ(classes->space, 128) << "initial size 100";
    EXPECT_EQ(OM_world->attribute_table->space, 256) << "initial size 200";
    EXPECT_EQ(OM_world->string_table->space, 1024);
    std::vector<int> ids;
    // The classes are created in mixed case and looked up in upper case, so each look-up needs
    // both the hash and the comparison to ignore case, and it has to go on working after the table
    // has grown.
    for (int i = 0; i < 150; ++i)
        ids.push_back(OM_create_class(nullptr, object_class, ("t_Class_" + std::to_string(i)).c_str()));
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(OM_lookup_class(("T_CLASS_" + std::to_string(i)).c_str()), ids[size_t(i)]);
    EXPECT_EQ(OM_lookup_class("t_class_150"), -1);
    // With 128 cells the insert that makes 104 used cells is the first past the limit: 103 * 100 /
    // 128 = 80, but 104 * 100 / 128 = 81. The 151 classes made here pass that point, and 256 cells
    // are enough for them.
    EXPECT_EQ(classes->space, 256) << "grown past 80 % of 128";
    EXPECT_EQ(raised([&] { OM_create_class(nullptr, -1, "T_OBJECT"); }).code, 580016);
    CheckSink sink;
    EXPECT_EQ(OM__check_2hash_set(classes, &sink.sink, nullptr), OM_check_ok) << sink.text();
    EXPECT_EQ(OM__check_2hash_set(OM_world->string_table, &sink.sink, nullptr), OM_check_ok) << sink.text();
    /* Names are shared strings: each class name once in the string table. */
    auto *name = static_cast<OM_string_t *>(OM_lookup_in_2hash_set(OM_world->string_table, "t_Class_7"));
    ASSERT_NE(name, nullptr);
    // The addresses are compared, not the texts: the class points at the very string object in the
    // table.
    EXPECT_EQ(name, OM_class_index[ids[7]]->name);
    EXPECT_EQ(name->reference_count, 1);
}

TEST_F(Collections, SetsAgreeWithUnorderedSet)
{
    void *set = OM_create_set(nullptr);
    auto *s = static_cast<OM_2hash_set_t *>(set);
    EXPECT_EQ(s->space, 16);
    // A plain set is a double-hash set with the identity functions, so two objects with the same
    // contents are still two members.
    EXPECT_STREQ(s->object_hash.name, "OM_hash_identity");
    std::vector<void *> pool;
    for (int i = 0; i < 500; ++i)
        pool.push_back(World::bytes(8));
    std::unordered_set<void *> model;
    std::mt19937 random(5);
    for (int op = 0; op < 6000; ++op) {
        void *o = pool[random() % pool.size()];
        const bool member = model.count(o) > 0;
        switch (random() % 3) {
        case 0:
            // Insert answers the member already there or null, delete answers whether there was
            // something to remove, and look-up answers the object or null; each is held against
            // the model as it was before the operation.
            ASSERT_EQ(OM_insert_into_set(set, o), member ? o : nullptr);
            model.insert(o);
            break;
        case 1:
            ASSERT_EQ(bool(OM_delete_from_set(set, o)), member);
            model.erase(o);
            break;
        default:
            ASSERT_EQ(OM_lookup_in_set(set, o), member ? o : nullptr);
            ASSERT_EQ(bool(OM_is_member_of_set(set, o)), member);
            break;
        }
    }
    EXPECT_EQ(OM_sizeof_set(set), int(model.size()));
    int n = 0;
    void **members = nullptr;
    // The array of members is allocated by the call and belongs to the caller. It serves as the
    // reference order for the walks below and is released with SM_free after its last use.
    EXPECT_FALSE(OM_flatten_set(set, &n, &members));
    EXPECT_EQ(std::unordered_set<void *>(members, members + n), model);
    EXPECT_EQ(n, int(model.size()));
    /* The iterator and next member walk the same members in the same order. */
    OM_set_iterator_t *it = OM_create_set_iterator(set);
    // Null asks for the first member. Each answer is then the argument of the next call, so this
    // walk keeps no state outside the set, unlike the iterator.
    void *next = nullptr;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(OM_next_member_of_set(it), members[i]);
        next = OM_next_member_of_set_obj(set, next);
        EXPECT_EQ(next, members[i]);
    }
    EXPECT_EQ(OM_next_member_of_set(it), nullptr);
    EXPECT_EQ(OM_next_member_of_set_obj(set, next), nullptr);
    OM_delete_set_iterator(it);
    /* A second set with the same members in another order. */
    void *other = OM_create_set(nullptr);
    // Inserting in reverse order can put colliding members into different cells, so the comparison
    // has to go by membership and not by the position of the cells.
    for (int i = n - 1; i >= 0; --i)
        OM_insert_into_set(other, members[i]);
    EXPECT_TRUE(OM_are_sets_identical(set, other));
    OM_delete_from_set(other, members[0]);
    EXPECT_FALSE(OM_are_sets_identical(set, other));
    SM_free(members);
    CheckSink sink;
    EXPECT_EQ(OM__check_2hash_set(set, &sink.sink, nullptr), OM_check_ok) << sink.text();
    OM_delete_all_from_set(set);
    EXPECT_EQ(OM_sizeof_set(set), 0);
    // The used cells drop to 0 together with the members, so emptying the set leaves no deleted
    // cells behind.
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(OM_next_member_of_set_obj(set, nullptr), nullptr);
}

TEST_F(Collections, DoubleHashSetSizesAndGrowth)
{
    // Key and member are the same thing in an identity set, so one hash function fills both hash
    // places.
    auto make_set = [](int initial) {
        return static_cast<OM_2hash_set_t *>(OM_create_2hash_set(nullptr, "OM_set_lookup_identity", OM_set_lookup_identity,
                                                                 "OM_set_compare_identity", OM_set_compare_identity,
                                                                 "OM_hash_identity", OM_hash_identity, "OM_hash_identity",
                                                                 OM_hash_identity, initial));
    };
    // The initial size is rounded up to a power of two, at least 16: 17 becomes 32, while 16 and
    // 1024 are kept.
    EXPECT_EQ(make_set(17)->space, 32);
    EXPECT_EQ(make_set(16)->space, 16);
    EXPECT_EQ(make_set(0)->space, 16);
    EXPECT_EQ(make_set(1024)->space, 1024);
    OM_2hash_set_t *s = make_set(0);
    EXPECT_EQ(s->table_object->number_of_elements, 16);
    EXPECT_EQ(s->table_object->reference_vla_owner, reinterpret_cast<OM_object_t *>(s)) << "the set owns its cells";
    std::vector<void *> objects;
    for (int i = 0; i < 13; ++i)
        objects.push_back(World::bytes(8));
    for (int i = 0; i < 12; ++i)
        OM_insert_into_set(s, objects[size_t(i)]);
    // The same limit as for the plain table: twelve members fit into 16 cells, and the thirteenth
    // insert grows to 32 first.
    EXPECT_EQ(s->space, 16);
    EXPECT_EQ(OM_insert_into_set(s, objects[12]), nullptr);
    EXPECT_EQ(s->space, 32);
    EXPECT_EQ(s->size, 13);
    // Growth replaces the array of cells, so the owner has to be set on the new array as well.
    EXPECT_EQ(s->table_object->reference_vla_owner, reinterpret_cast<OM_object_t *>(s));
}

// Callback that changes the set while it is being walked. data is an array of two pointers, the
// set and then the object to insert.
kv_logical insert_one_more(void *, void *data)
{
    auto **args = static_cast<void **>(data);
    OM_insert_into_set(args[0], args[1]);
    return 0;
}

TEST_F(Collections, IteratorsAndWalksRefuseChangedSets)
{
    void *set = OM_create_set(nullptr);
    void *a = World::bytes(8), *b = World::bytes(8), *c = World::bytes(8);
    OM_insert_into_set(set, a);
    OM_insert_into_set(set, b);
    OM_set_iterator_t *it = OM_create_set_iterator(set);
    EXPECT_NE(OM_next_member_of_set(it), nullptr);
    // The iterator was made when the set had two members. The third makes the sizes differ, which
    // is what the next call notices.
    OM_insert_into_set(set, c);
    kvtest::Raised r = raised([&] { OM_next_member_of_set(it); });
    EXPECT_EQ(r.code, 580093);
    EXPECT_EQ(r.message, "An iterator has been used on a modified set\n");
    // Brings the size back to 2. The members are now others than at the start, but the iterator
    // compares sizes and goes on without an error.
    OM_delete_from_set(set, a);
    EXPECT_EQ(raised([&] { OM_next_member_of_set(it); }).code, 0) << "an insert and a delete leave the size";
    OM_delete_set_iterator(it);

    void *args[2] = {set, World::bytes(8)};
    // The set holds b and c here, so the callback takes it from 2 members to 3, the two numbers in
    // the message.
    r = raised([&] { OM_for_all_in_set(set, insert_one_more, args); });
    EXPECT_EQ(r.code, 65);
    EXPECT_NE(r.message.find("OM_2hash_set " + pointer_text(set) + " changed size from 2 to 3 inside a OM_for_all_in_2hash_set"),
              std::string::npos)
        << r.message;

    // a was deleted above, so the walk has no cell to continue from and raises instead of starting
    // again at the beginning.
    r = raised([&] { OM_next_member_of_set_obj(set, a); });
    EXPECT_EQ(r.code, 580135);
    EXPECT_EQ(r.message, "object " + pointer_text(a) + " which should be found in set " + pointer_text(set) + " is not");
}

int never_called(const void *, const void *) { return 0; }
// Gives 1, the mark of a deleted cell, so that storing it unchanged would lose the member at once.
unsigned constant_hash(const void *) { return 1; }

TEST_F(Collections, FunctionsAreFoundByNameOnFirstUse)
{
    /* As after reading a file: names, no pointers. A name never declared fails at its first use,
       not when the set is made. */
    void *unknown = OM_create_2hash_set(nullptr, "t_never_declared", nullptr, "t_never_declared", nullptr,
                                        "t_never_declared", nullptr, "t_never_declared", nullptr, 0);
    // The insert is the first operation that needs a function, so the unresolved name is reported
    // here and not at creation.
    kvtest::Raised r = raised([&] { OM_insert_into_set(unknown, World::bytes(8)); });
    EXPECT_EQ(r.code, 580082);
    EXPECT_EQ(r.message, "No function \"t_never_declared\" found to call");
    /* A declared name gets its pointer, stored back into the set, logged. */
    OM_declare_function("t_compare", reinterpret_cast<OM_fn_t>(never_called));
    OM_declare_function("t_constant_hash", reinterpret_cast<OM_fn_t>(constant_hash));
    auto *s = static_cast<OM_2hash_set_t *>(OM_create_2hash_set(nullptr, "t_compare", nullptr, "t_compare", nullptr,
                                                                "t_constant_hash", nullptr, "t_constant_hash", nullptr, 0));
    // Placed after the creation and before the first use, so the undo below takes back both the
    // insert and the function pointers it stored, while the set itself stays.
    const int mark = OM_place_undo_mark();
    void *o = World::bytes(8);
    EXPECT_EQ(OM_insert_into_set(s, o), nullptr);
    EXPECT_EQ(s->object_hash.function, reinterpret_cast<OM_fn_t>(constant_hash));
    // The first cell for hash 99 in a table of 16 is 99 & 15 = 3. Had the raw 1 been used for
    // placing, the member would be looked for at cell 1.
    EXPECT_EQ(s->table_hash->values()[99 & 15], 99) << "a hash of 1 is stored (and placed) as 99";
    OM_undo(mark);
    EXPECT_EQ(s->object_hash.function, nullptr);
    EXPECT_EQ(s->size, 0);
    /* The registry's copy of a name is kept, not the caller's text. */
    char name[] = "t_compare";
    auto *t = static_cast<OM_2hash_set_t *>(OM_create_2hash_set(nullptr, name, nullptr, name, nullptr, "t_constant_hash",
                                                                nullptr, "t_constant_hash", nullptr, 0));
    // The pointers are compared, not the texts. The caller's array is a local that ends with the
    // test, so a set that kept it would hold a dangling name.
    EXPECT_NE(t->lookup_compare.name, name);
    EXPECT_EQ(t->lookup_compare.name, OM_lookup_unique_function_name("t_compare"));
}

TEST_F(Collections, SetChangesAreUndone)
{
    void *set = OM_create_set(nullptr);
    std::vector<void *> objects;
    for (int i = 0; i < 60; ++i)
        objects.push_back(World::bytes(8));
    for (int i = 0; i < 5; ++i)
        OM_insert_into_set(set, objects[size_t(i)]);
    auto *s = static_cast<OM_2hash_set_t *>(set);
    // Keeps the address of the original array, to show that undo puts that very array back and not
    // a new one with equal contents.
    OM_int_vla_t *hashes = s->table_hash;
    const int mark = OM_place_undo_mark();
    for (int i = 5; i < 60; ++i)
        OM_insert_into_set(set, objects[size_t(i)]);
    for (int i = 0; i < 3; ++i)
        OM_delete_from_set(set, objects[size_t(i)]);
    // 60 members take the table from 16 cells to 32 at the 13th, to 64 at the 26th and to 128 at
    // the 52nd, where 52 * 100 / 64 = 81. The three deletes leave 57 members, far from a rebuild.
    EXPECT_EQ(s->space, 128);
    OM_undo(mark);
    EXPECT_EQ(s->space, 16);
    EXPECT_EQ(s->table_hash, hashes);
    EXPECT_EQ(OM_sizeof_set(set), 5);
    // The first five are members again, including the three deleted after the mark, and the 55
    // inserted after it are gone.
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(bool(OM_is_member_of_set(set, objects[size_t(i)])), i < 5) << i;
    CheckSink sink;
    EXPECT_EQ(OM__check_2hash_set(set, &sink.sink, nullptr), OM_check_ok) << sink.text();
    /* After a copy the identity hashes are stale: the post-load rebuild finds every member. */
    for (int i = 0; i < 16; ++i)
        s->table_hash->values()[i] = s->table_hash->values()[i] > 1 ? 12345 : s->table_hash->values()[i];
    // Each live hash was overwritten with the same wrong value above, and empty cells were left
    // alone, so the failure comes from the hashes and not from the counts.
    EXPECT_EQ(OM__check_2hash_set(set, &sink.sink, nullptr), OM_check_failed);
    EXPECT_NE(sink.text().find("has bad hash value 12345"), std::string::npos) << sink.text();
    OM__2hash_set_just_loaded(set);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(OM_is_member_of_set(set, objects[size_t(i)]));
    }
    // The earlier sink still holds the report of the failed check, so the clean result needs one
    // of its own.
    CheckSink clean;
    EXPECT_EQ(OM__check_2hash_set(set, &clean.sink, nullptr), OM_check_ok) << clean.text();
}

TEST_F(Collections, CheckerReportsBrokenSets)
{
    void *set = OM_create_set(nullptr);
    auto *s = static_cast<OM_2hash_set_t *>(set);
    void *a = World::bytes(8), *b = World::bytes(8);
    OM_insert_into_set(set, a);
    OM_insert_into_set(set, b);
    int ca = -1;
    // Cells are chosen by address and addresses differ from run to run, so the cell of a has to be
    // searched for.
    for (int i = 0; i < 16; ++i)
        if (s->table_object->values()[i] == a)
            ca = i;
    ASSERT_GE(ca, 0);
    // The set has two members, so of the two cells after that of a at most one is taken, by b. The
    // modulo wraps around when a sits in one of the last cells.
    const int empty = s->table_hash->values()[(ca + 1) % 16] == 0 ? (ca + 1) % 16 : (ca + 2) % 16;
    s->table_object->values()[empty] = b; /* an object in an empty cell */
    s->count = 7;
    CheckSink sink;
    EXPECT_EQ(OM__check_2hash_set(set, &sink.sink, nullptr), OM_check_failed);
    const std::string text = sink.text();
    EXPECT_NE(text.find("CHECK: "), std::string::npos);
    EXPECT_NE(text.find("hash set " + pointer_text(set) + " slot " + std::to_string(empty) + " is empty but object is " +
                        pointer_text(b)),
              std::string::npos)
        << text;
    // The three numbers are the live members, the deleted cells and the recorded count: 2 + 0
    // should have been 2 but 7 was written above.
    EXPECT_NE(text.find("hash set " + pointer_text(set) + " count is wrong 2 0 7"), std::string::npos) << text;
    /* Registered, the checker runs for every double-hash set in a check of the object. */
    OM__register_2hash_set_fns();
    ++OM__check_generation;
    CheckSink registered;
    // The broken set is left as it is, so the same complaint must now arrive through the class
    // checkers that were registered for double-hash sets.
    EXPECT_EQ(OM__run_class_checkers(set, &registered.sink, OM_class_index[OM_2hash_set_c]), OM_check_failed);
    EXPECT_NE(registered.text().find("count is wrong 2 0 7"), std::string::npos) << registered.text();
}

TEST_F(Collections, TagSets)
{
    TAG_init_module();
    TAG_dm_index_t dm = TAG_register_data_manager("XX", TAG_LOCATION_FILE_BASED, TAG_ID_POINTER);
    TAG_file_t *file = TAG_create_file(dm, "f");
    std::vector<void *> objects;
    std::vector<TAG_t> tags;
    for (int i = 0; i < 20; ++i) {
        void *o = member();
        const TAG_t t = TAG_create_tag_for_pointer(file, uint32_t(i + 1), 0, o);
        // The object has to carry its own tag, because a tag set stores objects and must get from
        // a member back to the tag. The copy goes through memcpy to a raw offset of the object.
        std::memcpy(static_cast<char *>(o) + 28, &t, sizeof t);
        objects.push_back(o);
        tags.push_back(t);
    }
    void *set = OM_create_tag_set(nullptr);
    EXPECT_EQ(static_cast<OM_2hash_set_t *>(set)->space, 16);
    EXPECT_TRUE(OM_insert_into_tag_set(set, tags[0]));
    EXPECT_FALSE(OM_insert_into_tag_set(set, tags[0]));
    for (int i = 1; i < 20; ++i)
        EXPECT_TRUE(OM_insert_into_tag_set(set, tags[size_t(i)]));
    EXPECT_TRUE(OM_is_member_of_tag_set(set, tags[7]));
    // The same set answers through the ordinary set functions, which shows that its members are
    // the objects the tags stand for.
    EXPECT_TRUE(OM_is_member_of_set(set, objects[7]));
    EXPECT_TRUE(OM_delete_from_tag_set(set, tags[7]));
    EXPECT_FALSE(OM_is_member_of_tag_set(set, tags[7]));
    EXPECT_FALSE(OM_delete_from_tag_set(set, tags[7]));
    int n = 0;
    TAG_t *flat = nullptr;
    OM_flatten_tag_set(set, &n, &flat);
    ASSERT_EQ(n, 19);
    /* Next member walks the tags in the order of the flattened set, 0 after the last. */
    TAG_t t = NULL_TAG;
    // NULL_TAG plays the part that null plays for object sets: it asks for the first tag and is
    // the answer after the last.
    for (int i = 0; i < n; ++i) {
        t = OM_next_member_of_tag_set(set, t);
        EXPECT_EQ(t, flat[i]);
    }
    EXPECT_EQ(OM_next_member_of_tag_set(set, t), NULL_TAG);
    std::set<TAG_t> walked;
    // The lambda captures nothing, so it converts to the plain function pointer needed; the set it
    // fills comes in through data.
    OM_for_all_in_tag_set(
        set, [](TAG_t tag, void *data) -> kv_logical { static_cast<std::set<TAG_t> *>(data)->insert(tag); return 0; }, &walked);
    EXPECT_EQ(walked, std::set<TAG_t>(flat, flat + n));
    EXPECT_EQ(walked.count(tags[7]), 0u);
    SM_free(flat);
    /* A tag that names no object is no member. */
    const TAG_t unused = TAG_create_tag_for_pointer(file, 99, 0, nullptr);
    // The tag was created with a null pointer, so there is no object to insert and the call
    // raises.
    EXPECT_EQ(raised([&] { OM_insert_into_tag_set(set, unused); }).code, 65);
    if (MACH__checking_level > 0) {
        kvtest::Raised r = raised([&] { OM_next_member_of_tag_set(set, unused); });
        EXPECT_NE(r.message.find("Tag " + std::to_string(unused) + " resolves to NULL"), std::string::npos) << r.message;
    }
}

/* ---- arrays ---------------------------------------------------------------------------------- */

std::vector<int> ints_of(const void *vla)
{
    // An absent array and an array without elements look the same to the tests: both give an empty
    // vector.
    if (!vla)
        return {};
    auto *v = static_cast<const OM_int_vla_t *>(vla);
    return std::vector<int>(const_cast<OM_int_vla_t *>(v)->values(), const_cast<OM_int_vla_t *>(v)->values() + v->number_of_elements);
}

/* Appends one element to an int array, the new element holding value. */
void *append(void *vla, int value)
{
    // Adjusts at the end of the array: start n, 0 elements deleted, 1 added, and n is 0 for a null
    // array. The result may be a different block, so callers must go on with the returned pointer
    // and treat the old one as gone.
    const int n = vla ? static_cast<OM_int_vla_t *>(vla)->number_of_elements : 0;
    void *v = OM__adjust_vla(nullptr, OM_int_vla_c, vla, n, 0, 1);
    static_cast<OM_int_vla_t *>(v)->values()[n] = value;
    return v;
}

TEST_F(Collections, CapacityOfOneArrayAppendedAlone)
{
    void *v = append(nullptr, 0);
    // length is the length to reach, moved whether the append that reached it gave a new block,
    // and mode and capacity are what the array then has.
    struct Step {
        int length;
        bool moved;
        uint16_t mode;
        int capacity;
    };
    /* 1 and 2 exact (both new); from 3 on power of two: 4 stays in place, 5 moves to 8. */
    const Step steps[] = {{2, true, 0, 2},
                          {3, true, OM_pow2_flag, 4},
                          {4, false, OM_pow2_flag, 4},
                          {5, true, OM_pow2_flag, 8},
                          {6, false, OM_pow2_flag, 8},
                          {8, false, OM_pow2_flag, 8},
                          {9, true, OM_pow2_flag, 16}};
    EXPECT_EQ(OM__vla_allocated_length(v), 1);
    int length = 1;
    for (const Step &s : steps) {
        void *before = nullptr;
        // before is renewed at each append, so moved is judged for the last one only: the step
        // from 6 to 8 makes two appends and tests the second.
        while (length < s.length) {
            before = v;
            v = append(v, length++);
        }
        EXPECT_EQ(v != before, s.moved) << "length " << s.length;
        EXPECT_EQ(static_cast<OM_object_t *>(v)->om_flags & (OM_pow2_flag | OM_chunked_flag), s.mode) << s.length;
        EXPECT_EQ(OM__vla_allocated_length(v), s.capacity) << s.length;
        // The size of the object follows from the capacity and not from the length: with 3
        // elements and capacity 4 it is 8 + 4 * 4 = 24 bytes.
        EXPECT_EQ(OM__sizeof_object(v), 8 + 4 * s.capacity);
    }
    std::vector<int> expected(9);
    for (int i = 0; i < 9; ++i)
        expected[size_t(i)] = i;
    EXPECT_EQ(ints_of(v), expected);
    /* Shrinking from 9 to 8 moves to capacity 8; truncating to 0 frees it. */
    void *shrunk = OM__adjust_vla(nullptr, OM_int_vla_c, v, 8, 1, 0);
    // Deletes the one element at index 8. Power-of-two mode wants exactly 8 for a length of 8, so
    // the block of 16 is given up.
    EXPECT_NE(shrunk, v);
    EXPECT_EQ(OM__vla_allocated_length(shrunk), 8);
    expected.pop_back();
    EXPECT_EQ(ints_of(shrunk), expected);
    EXPECT_EQ(OM__adjust_vla(nullptr, OM_int_vla_c, shrunk, 0, 8, 0), nullptr);
}

TEST_F(Collections, CapacityOfTwoArraysAppendedInTurn)
{
    void *a = append(nullptr, 0), *b = append(nullptr, 100);
    a = append(a, 1);
    b = append(b, 101);
    EXPECT_EQ(OM__vla_allocated_length(a), 2) << "each changed once: exact";
    a = append(a, 2);
    b = append(b, 102);
    // Two arrays growing in turn are each the one adjusted before the last, which selects chunks:
    // length 3 gets 64 places at once instead of 4.
    for (void *v : {a, b}) {
        EXPECT_EQ(static_cast<OM_object_t *>(v)->om_flags & OM_chunked_flag, OM_chunked_flag);
        EXPECT_EQ(OM__vla_allocated_length(v), 64);
    }
    void *a64 = a, *b64 = b;
    for (int i = 3; i < 64; ++i) {
        a = append(a, i);
        b = append(b, 100 + i);
    }
    EXPECT_EQ(a, a64) << "appends stay in place up to 64";
    EXPECT_EQ(b, b64);
    // The 65th element no longer fits into the chunk of 64, so the array moves and gets two
    // chunks.
    a = append(a, 64);
    EXPECT_NE(a, a64);
    EXPECT_EQ(OM__vla_allocated_length(a), 128);
    EXPECT_EQ(ints_of(a).size(), 65u);
    EXPECT_EQ(ints_of(b).back(), 163);
    /* Adjusted twice in a row, a chunked array turns power of two. */
    a = append(a, 65);
    // The array was also the last one adjusted when this append came, and that outranks its
    // chunked flag. The capacity does not show the change, since 66 elements need 128 places in
    // either mode.
    EXPECT_EQ(static_cast<OM_object_t *>(a)->om_flags & (OM_pow2_flag | OM_chunked_flag), OM_pow2_flag);
    EXPECT_EQ(OM__vla_allocated_length(a), 128);
}

TEST_F(Collections, AdjustmentArgumentsAndSizes)
{
    void *v = OM__create_simple_vla(OM_type_int, 4);
    EXPECT_EQ(ints_of(v), (std::vector<int>{0, 0, 0, 0}));
    // Two elements follow index 2, so deleting three would run past the length of 4. The arguments
    // are checked against the length and not against the capacity.
    kvtest::Raised r = raised([&] { OM__adjust_vla(nullptr, OM_int_vla_c, v, 2, 3, 0); });
    EXPECT_EQ(r.code, 580055);
    EXPECT_EQ(r.message, "Bad args to OM__adjust_vla: start 2 nadd 0 ndel 3 length 4");
    r = raised([&] { OM__adjust_vla(nullptr, OM_int_vla_c, nullptr, 1, 0, 2); });
    EXPECT_EQ(r.message, "Bad args to OM__adjust_vla: start 1 nadd 2 ndel 0 length 0");
    EXPECT_EQ(raised([] { OM__create_simple_vla(OM_type_double, 1); }).message, "Bad type 6 passed to OM__create_simple_vla");
    /* A count whose block cannot be had raises the storage error and allocates nothing. */
    const uint64_t allocs = om::pool.n_allocs;
    // 4 + 0x7fffffff does not fit into a 32-bit int, so the new length has to be tested before it
    // is used as a size.
    r = raised([&] { OM__adjust_vla(nullptr, OM_int_vla_c, v, 4, 0, 0x7fffffff); });
    EXPECT_EQ(r.code, 580012);
    r = raised([&] { OM__create_vla_no_zero(OM_pointer_vla_c, 0x10000000); });
    EXPECT_EQ(r.code, 580012) << "2^28 pointers pass 2^31 bytes";
    // Both failures must come before any block is taken, or the failed calls would leave storage
    // behind.
    EXPECT_EQ(om::pool.n_allocs, allocs);
    /* Fixed parts on this machine: 8 for plain arrays, 16 with the owner word. */
    void *p = OM__create_simple_vla(OM_type_pointer, 3);
    EXPECT_EQ(OM__sizeof_object(p), 16 + 3 * 8);
    EXPECT_EQ(static_cast<OM_pointer_vla_t *>(p)->reference_vla_owner, nullptr);
    void *f = OM__create_vla_no_zero(OM_function_vla_c, 2);
    EXPECT_EQ(OM__sizeof_object(f), 8 + 2 * 16);
}

// Adds one class with the four array layouts that matter to the length functions, and one object
// of it. Derived fixtures can point cls and o at a class of their own and keep using the helpers.
class Arrays : public Collections {
protected:
    int cls = 0, ints = 0, m = 0, fixed = 0, refs = 0;
    void *o = nullptr;

    void SetUp() override
    {
        Collections::SetUp();
        cls = OM_create_class(nullptr, object_class, "t_arrays");
        // In order: a variable array, a variable number of rows of three, a fixed array of four,
        // and two rows that are each a variable array of their own.
        ints = attr(cls, "ints", OM_type_int, {-1});
        m = attr(cls, "m", OM_type_int, {-1, 3});
        fixed = attr(cls, "fixed", OM_type_int, {4});
        refs = attr(cls, "refs", OM_type_pointer, {2, -1});
        o = make(cls);
    }
    std::vector<int> values(int attribute)
    {
        // Length and elements are both read through the public access functions. An absent array
        // has length 0, and then no elements are asked for.
        const int n = OM_ask_array_length(o, attribute, 0, nullptr);
        std::vector<int> v(static_cast<size_t>(n));
        if (n > 0)
            OM_ask_ints(o, attribute, 0, n, v.data());
        return v;
    }
    // Reads the array pointer straight from the slot in the object, null when there is no array.
    // For an attribute with several arrays this is the first one.
    void *array_of(int attribute)
    {
        void *v;
        std::memcpy(&v, static_cast<char *>(o) + OM_ask_attribute_offset(cls, attribute), sizeof v);
        return v;
    }
};

TEST_F(Arrays, LengthsAndRemoval)
{
    EXPECT_EQ(OM_ask_array_length(o, ints, 0, nullptr), 0) << "no array";
    OM_set_array_length(o, ints, 5, 0, nullptr);
    EXPECT_EQ(values(ints), (std::vector<int>{0, 0, 0, 0, 0}));
    const int six[] = {0, 1, 2, 3, 4, 5};
    // Six values go into an array of five: five are overwritten and the sixth is appended.
    OM_set_ints(o, ints, 0, 6, six);
    OM_remove_elems(o, ints, 1, 2, 0, nullptr);
    EXPECT_EQ(values(ints), (std::vector<int>{0, 3, 4, 5}));
    // Elements 3 and 4 are asked for but the last index is 3. The text names OM__adjust_vla
    // because the removal is carried out, and checked, there.
    EXPECT_EQ(raised([&] { OM_remove_elems(o, ints, 3, 2, 0, nullptr); }).message,
              "Bad args to OM__adjust_vla: start 3 nadd 0 ndel 2 length 4");
    OM_set_array_length(o, ints, 0, 0, nullptr);
    EXPECT_EQ(array_of(ints), nullptr) << "an empty array is freed";

    /* A variable first dimension with rows of 3: lengths count rows, the array basic elements. */
    OM_vset_array_length(o, m, 2, 0);
    EXPECT_EQ(OM_ask_array_length(o, m, 0, nullptr), 2);
    EXPECT_EQ(OM_vask_array_length(o, m, 1, 1), 3) << "the fixed dimension";
    EXPECT_EQ(static_cast<OM_int_vla_t *>(array_of(m))->number_of_elements, 6);
    // Row 1, column 2 is basic element 1 * 3 + 2 = 5, the last of the six. After row 0 is removed
    // it is element 2.
    OM_vset_int_elem(o, m, 7, 2, 1, 2);
    OM_vremove_elems(o, m, 0, 1, 0);
    EXPECT_EQ(ints_of(array_of(m)), (std::vector<int>{0, 0, 7}));
    EXPECT_EQ(OM_ask_array_length(o, fixed, 0, nullptr), 4);

    /* The dimension itself must be variable, and inside the attribute. */
    EXPECT_EQ(raised([&] { OM_set_array_length(o, fixed, 2, 0, nullptr); }).message,
              "Dimension 0 of attribute \"fixed\" is not variable length");
    EXPECT_EQ(raised([&] { OM_vremove_elems(o, m, 0, 1, 1, 0); }).message,
              "Dimension 1 of attribute \"m\" is not variable length");
    // Each call gives more subscripts than the dimensions of the attribute allow for that
    // operation, so the count is refused whatever the subscripts are.
    const std::vector<std::function<void()>> too_many = {
        [&] { OM_vask_array_length(o, ints, 1, 0); }, [&] { OM_vset_array_length(o, ints, 1, 1, 0); },
        [&] { OM_vremove_elems(o, fixed, 0, 1, 1, 0); }, [&] { OM_vreorder_elems(o, ints, 0, 0, 0, 1, 0); },
        [&] { OM_vask_array_length(o, m, 2, 0, 0); }};
    for (const auto &call : too_many)
        EXPECT_EQ(raised(call).code, 580056);
    EXPECT_EQ(raised([&] { OM_vask_array_length(o, m, 2, 0, 0); }).message, "Bad number of subscripts 2 for attribute \"m\"");
    // After the removal m has a single row, so 0 is its only valid first subscript.
    EXPECT_EQ(raised([&] { OM_vask_array_length(o, m, 1, 2); }).message,
              "2 out of range 0..0 for dimension 0 of attribute \"m\"");
    EXPECT_EQ(raised([&] { OM_vask_array_length(o, m, 33); }).message, "nsubscripts 33 is too big");
}

TEST_F(Arrays, Reorder)
{
    const int six[] = {0, 1, 2, 3, 4, 5};
    OM_set_ints(o, ints, 0, 6, six);
    OM_reorder_elems(o, ints, 1, 2, 3, 0, nullptr);
    // The arguments are the start, the length and the new start, and the new start counts in the
    // result: the block {1, 2} ends up at index 3, with 3 and 4 moved down in front of it.
    EXPECT_EQ(values(ints), (std::vector<int>{0, 3, 4, 1, 2, 5}));
    OM_set_ints(o, ints, 0, 6, six);
    OM_vreorder_elems(o, ints, 4, 2, 0, 0);
    EXPECT_EQ(values(ints), (std::vector<int>{4, 5, 0, 1, 2, 3}));
    const int mark = OM_place_undo_mark();
    OM_reorder_elems(o, ints, 0, 3, 3, 0, nullptr);
    EXPECT_EQ(values(ints), (std::vector<int>{1, 2, 3, 4, 5, 0}));
    OM_undo(mark);
    EXPECT_EQ(values(ints), (std::vector<int>{4, 5, 0, 1, 2, 3}));
    kvtest::Raised r = raised([&] { OM_reorder_elems(o, ints, 4, 3, 0, 0, nullptr); });
    // 4 + 3 = 7 passes the length of 6. A negative length is refused with the same code below.
    EXPECT_EQ(r.code, 580009);
    EXPECT_EQ(r.message, "Invalid args to OM_reorder_elems start 4 length 3 new_start 0 dim 6");
    EXPECT_EQ(raised([&] { OM_reorder_elems(o, ints, 2, -1, 0, 0, nullptr); }).code, 580009);
    /* Without an array only the empty reorder is accepted, and it changes nothing. */
    OM_set_array_length(o, ints, 0, 0, nullptr);
    EXPECT_EQ(raised([&] { OM_reorder_elems(o, ints, 0, 0, 0, 0, nullptr); }).code, 0);
    EXPECT_EQ(raised([&] { OM_reorder_elems(o, ints, 0, 1, 0, 0, nullptr); }).code, 580009);
    /* Rows of a variable first dimension move whole. */
    OM_set_array_length(o, m, 3, 0, nullptr);
    const int nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Fills the array directly, three rows of three, since only the movement of whole rows is of
    // interest here.
    std::memcpy(static_cast<OM_int_vla_t *>(array_of(m))->values(), nine, sizeof nine);
    OM_reorder_elems(o, m, 0, 1, 2, 0, nullptr);
    EXPECT_EQ(ints_of(array_of(m)), (std::vector<int>{4, 5, 6, 7, 8, 9, 1, 2, 3}));
}

TEST_F(Arrays, ReplaceFormsAndFamilies)
{
    const int three[] = {7, 8, 9};
    // The arguments after the attribute are the start, the number deleted, the number added and
    // the values. Nothing is deleted here, so this is a plain insert; the next call deletes one
    // and adds one at index 1.
    OM_replace_int_elems(o, ints, 0, 0, 3, three, 0, nullptr);
    const int one[] = {1};
    OM_vreplace_int_elems(o, ints, 1, 1, 1, one, 0);
    EXPECT_EQ(values(ints), (std::vector<int>{7, 1, 9}));
    const double d[] = {1.0};
    // The values for the array have to come from the family of its type; reals for an int array
    // are refused, not converted.
    EXPECT_EQ(raised([&] { OM_replace_real_elems(o, ints, 0, 0, 1, d, 0, nullptr); }).message,
              "Incorrect replace routine called for attribute \"ints\"");
    EXPECT_EQ(raised([&] { OM_replace_int_elems(o, fixed, 0, 0, 1, one, 0, nullptr); }).message,
              "Dimension 0 of attribute \"fixed\" is not variable length");
    // m has a dimension after the variable one, and no subscript was given for it.
    EXPECT_EQ(raised([&] { OM_replace_int_elems(o, m, 0, 0, 1, one, 0, nullptr); }).message,
              "Bad number of subscripts 0 for attribute \"m\"");
    /* Appending one at a time through the int family: the array goes power of two at 3. */
    OM_set_array_length(o, ints, 0, 0, nullptr);
    // The capacity expected at the end depends on which arrays were adjusted last, so the earlier
    // calls in this test must not count.
    OM__forget_adjusted_vlas();
    for (int i = 0; i < 5; ++i) {
        const int at[] = {i};
        void *before = array_of(ints);
        OM_set_int_elem(o, ints, 10 * i, 1, at);
        // At length 3 the array took capacity 4, so the fourth element finds room without a new
        // block. The fifth moves it to 8.
        if (i == 3) {
            EXPECT_EQ(array_of(ints), before) << "length 4 stays in place";
        }
    }
    EXPECT_EQ(values(ints), (std::vector<int>{0, 10, 20, 30, 40}));
    EXPECT_EQ(OM__vla_allocated_length(array_of(ints)), 8);
    /* Shorts, bytes and floats keep their own widths in their own array classes. */
    int sh = OM_create_class(nullptr, object_class, "t_small");
    int s = attr(sh, "s", OM_type_short, {-1}), b = attr(sh, "b", OM_type_byte, {-1}), f = attr(sh, "f", OM_type_float, {-1});
    void *x = make(sh);
    // Chosen to lose bits: 65543 keeps 7 in 16 or 8 bits; -2 survives in a signed short but reads
    // back as 254 from an unsigned byte; 300 fits a short and leaves 300 - 256 = 44 in a byte.
    const int wide[] = {65536 + 7, -2, 300};
    OM_set_ints(x, s, 0, 3, wide);
    OM_set_ints(x, b, 0, 3, wide);
    const double reals[] = {0.1, 2.5};
    OM_set_reals(x, f, 0, 2, reals);
    int back[3];
    OM_ask_ints(x, s, 0, 3, back);
    EXPECT_EQ(std::vector<int>(back, back + 3), (std::vector<int>{7, -2, 300}));
    OM_ask_ints(x, b, 0, 3, back);
    EXPECT_EQ(std::vector<int>(back, back + 3), (std::vector<int>{7, 254, 44}));
    double real_back[2];
    OM_ask_reals(x, f, 0, 2, real_back);
    // 0.1 was rounded to float when it was stored, so what comes back is the float value widened
    // to double and not the 0.1 that went in.
    EXPECT_EQ(real_back[0], double(0.1f));
    void *sv;
    std::memcpy(&sv, static_cast<char *>(x) + OM_ask_attribute_offset(sh, s), sizeof sv);
    EXPECT_EQ(static_cast<OM_object_t *>(sv)->isa, OM_short_vla_c);
    EXPECT_EQ(OM__sizeof_object(sv), 8 + 3 * 2);
}

TEST_F(Arrays, ChangesAreUndoneAndCounted)
{
    OM_set_array_length(o, ints, 3, 0, nullptr);
    void *before = array_of(ints);
    // The longer array below takes the place of the old one, so the number of int arrays must be
    // the same after the change and again after the undo.
    const int arrays = live(OM_int_vla_c);
    const int mark = OM_place_undo_mark();
    OM_set_array_length(o, ints, 40, 0, nullptr);
    OM_vset_array_length(o, refs, 5, 1, 1);
    EXPECT_EQ(live(OM_int_vla_c), arrays);
    EXPECT_EQ(live(OM_pointer_vla_c) > 0, true);
    void *pointers;
    // refs has two array pointers in the object, one per row. The length was set for row 1, whose
    // pointer lies 8 bytes after the first.
    std::memcpy(&pointers, static_cast<char *>(o) + OM_ask_attribute_offset(cls, refs) + 8, sizeof pointers);
    EXPECT_EQ(static_cast<OM_pointer_vla_t *>(pointers)->reference_vla_owner, o) << "the owner of a reference array";
    OM_undo(mark);
    // The same address again: undo brings back the old array itself, although it had been
    // replaced.
    EXPECT_EQ(array_of(ints), before);
    EXPECT_EQ(OM_ask_array_length(o, ints, 0, nullptr), 3);
    EXPECT_EQ(OM_vask_array_length(o, refs, 1, 1), 0);
    EXPECT_EQ(live(OM_int_vla_c), arrays);
}

/* What arrays ask of the modules of objects, back-pointers and stubs, as the hooks see it. */
std::vector<std::string> hook_calls;

std::string text_of_pointer(const void *p) { return pointer_text(p); }

// The hooks only write down the call. Nothing is deleted, so the tests can still read the objects
// afterwards.
void record_delete(void *object) { hook_calls.push_back("delete " + text_of_pointer(object)); }
// Takes the low 16 bits of the address as the tag, so a test can work out the tag it expects from
// the object alone.
TAG_t record_tag(const void *object) { return TAG_t(reinterpret_cast<uintptr_t>(object) & 0xffff); }
void record_back_reference(void *referencer, TAG_t tag, OM_attribute_t *att)
{
    hook_calls.push_back("unlink " + text_of_pointer(referencer) + " " + std::to_string(tag) + " " + att->name->chars());
}
void record_stub_delete(void *stub, void *object, int offset)
{
    hook_calls.push_back("drop " + text_of_pointer(stub) + " " + text_of_pointer(object) + " " + std::to_string(offset));
}
void record_stub_move(void *stub, void *old_object, int old_offset, void *new_object, int new_offset)
{
    hook_calls.push_back("move " + text_of_pointer(stub) + " " + text_of_pointer(old_object) + " " +
                         std::to_string(old_offset) + " " + text_of_pointer(new_object) + " " + std::to_string(new_offset));
}

// Replaces the services that arrays call for their elements by recorders and adds three pointer
// arrays that differ only in their property: subobjects, two-way references and plain references.
class References : public Arrays {
protected:
    int subs = 0, two = 0, plain = 0;
    void *r = nullptr;

    void SetUp() override
    {
        Arrays::SetUp();
        // The record is a global that outlives a test, so it is cleared before the first operation
        // of interest.
        hook_calls.clear();
        OM__services.delete_object = record_delete;
        OM__services.ask_object_tag = record_tag;
        OM__services.remove_back_reference = record_back_reference;
        OM__services.delete_stub_reference_from = record_stub_delete;
        OM__services.fixup_stub_reference = record_stub_move;
        int c = OM_create_class(nullptr, object_class, "t_refs");
        subs = attr(c, "subs", OM_type_pointer, {-1}, OM_prop_subobject);
        two = attr(c, "two", OM_type_pointer, {-1}, OM_prop_two_way);
        plain = attr(c, "plain", OM_type_pointer, {-1});
        r = make(c);
        // The inherited helper array_of works on cls and o, so both are pointed at the new class
        // and its object.
        cls = c;
        o = r;
    }
    /* Fills a pointer array with the given elements. */
    OM_pointer_vla_t *fill(int attribute, const std::vector<void *> &elements)
    {
        // The length is set first, because that can replace the array, and the elements are then
        // copied straight into the slots. No owner or back-pointer is set for them. The returned
        // pointer is good until the next change of length.
        OM_set_array_length(r, attribute, int(elements.size()), 0, nullptr);
        auto *v = static_cast<OM_pointer_vla_t *>(array_of(attribute));
        std::copy(elements.begin(), elements.end(), v->values());
        return v;
    }
    // Reads the owner word of a subobject at offset 16, where the array holding it is recorded.
    static void *owner_of(void *subobject)
    {
        void *owner;
        std::memcpy(&owner, static_cast<char *>(subobject) + 16, sizeof owner);
        return owner;
    }
};

TEST_F(References, SubobjectsFollowTheirArrayAndGoWithIt)
{
    void *s1 = World::bytes(16), *s2 = World::bytes(16), *s3 = World::bytes(16);
    fill(subs, {s1, s2, s3});
    // The elements were written without owners, so the growth to four is what has to set them, as
    // it moves the elements to their new array.
    OM_set_array_length(r, subs, 4, 0, nullptr);
    void *v = array_of(subs);
    for (void *s : {s1, s2, s3})
        EXPECT_EQ(owner_of(s), v) << "the owner is the array that holds it now";
    OM_remove_elems(r, subs, 0, 2, 0, nullptr);
    // Removed subobjects are deleted in the order of their slots, and the survivor is not
    // mentioned.
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"delete " + pointer_text(s1), "delete " + pointer_text(s2)}));
    EXPECT_EQ(owner_of(s3), array_of(subs));
}

TEST_F(References, TwoWayElementsLoseTheirBackPointers)
{
    void *a = World::bytes(8), *b = World::bytes(8);
    OM_pointer_vla_t *v = fill(two, {a, b});
    // For references the owner word of the array names the object that has the attribute, which is
    // how the removal below knows the referencer.
    EXPECT_EQ(v->reference_vla_owner, r);
    OM_remove_elems(r, two, 1, 1, 0, nullptr);
    // The back-pointer goes away in the name of the object r and not of the array, and the element
    // that stays is not touched.
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"unlink " + pointer_text(r) + " " + std::to_string(record_tag(b)) + " two"}));
}

TEST_F(References, StubReferencesFollowTheirSlots)
{
    void *stub1 = OM__alloc_stub_object(OM_stub_c), *stub2 = OM__alloc_stub_object(OM_stub_c), *x = World::bytes(8);
    OM_pointer_vla_t *v = fill(plain, {stub1, x, stub2});
    v->om_flags |= OM_stub_pointer_flag; /* as a stub reference made in a slot would set it */
    // Taken as text now, since the array will have been replaced when the later calls are
    // compared.
    const std::string vt = pointer_text(v);
    /* [stub1, x, stub2] -> [x, stub2, stub1]: slots at 16 + 8 i. */
    OM_reorder_elems(r, plain, 0, 1, 2, 0, nullptr);
    // Stub 1 goes from index 0 to 2, so from 16 to 32, and stub 2 from index 2 to 1, so from 32 to
    // 24. x moves as well but is no stub and needs no call.
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"move " + pointer_text(stub1) + " " + vt + " 16 " + vt + " 32",
                                                     "move " + pointer_text(stub2) + " " + vt + " 32 " + vt + " 24"}));
    hook_calls.clear();
    /* Removing x makes a new array: the stubs' references move to it one by one. */
    OM_remove_elems(r, plain, 0, 1, 0, nullptr);
    auto *w = static_cast<OM_pointer_vla_t *>(array_of(plain));
    ASSERT_NE(static_cast<void *>(w), static_cast<void *>(v));
    const std::string wt = pointer_text(w);
    // x was at index 0, so both stubs move down by one slot, 24 to 16 and 32 to 24, and at the
    // same time from the old array to the new one.
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"move " + pointer_text(stub2) + " " + vt + " 24 " + wt + " 16",
                                                     "move " + pointer_text(stub1) + " " + vt + " 32 " + wt + " 24"}));
    hook_calls.clear();
    // Set by hand once more, as the slots of this fixture are filled without the call that makes
    // stub references.
    w->om_flags |= OM_stub_pointer_flag;
    /* Removing stub1 drops its reference; stub2's moves to the new array of one. */
    OM_remove_elems(r, plain, 1, 1, 0, nullptr);
    const std::string last = pointer_text(array_of(plain));
    EXPECT_EQ(hook_calls, (std::vector<std::string>{"drop " + pointer_text(stub1) + " " + wt + " 24",
                                                     "move " + pointer_text(stub2) + " " + wt + " 16 " + last + " 16"}));
}

/* ---- strings --------------------------------------------------------------------------------- */

class Strings : public Collections {
protected:
    int cls = 0, c1 = 0, f4 = 0, f5 = 0, f6 = 0, vc = 0, grid = 0, rows = 0, s = 0, sh = 0, sa = 0, ssh = 0, sfix = 0;
    void *o = nullptr;

    void SetUp() override
    {
        Collections::SetUp();
        cls = OM_create_class(nullptr, object_class, "t_text");
        c1 = attr(cls, "c1", OM_type_char);
        f4 = attr(cls, "f4", OM_type_char, {4});
        f5 = attr(cls, "f5", OM_type_char, {5});
        f6 = attr(cls, "f6", OM_type_char, {6});
        vc = attr(cls, "vc", OM_type_char, {-1});
        grid = attr(cls, "grid", OM_type_char, {3, 4});
        rows = attr(cls, "rows", OM_type_char, {-1, -1});
        s = attr(cls, "s", OM_type_string);
        sh = attr(cls, "sh", OM_type_string, {}, OM_prop_shared);
        sa = attr(cls, "sa", OM_type_string, {-1});
        ssh = attr(cls, "ssh", OM_type_string, {-1}, OM_prop_shared);
        sfix = attr(cls, "sfix", OM_type_string, {3});
        o = make(cls);
    }
    // Gives the string object in the slot itself, so tests can compare identity and reference
    // counts, which the text functions do not show.
    OM_string_t *string_in(void *object, int attribute)
    {
        OM_string_t *p;
        std::memcpy(&p, static_cast<char *>(object) + OM_ask_attribute_offset(cls, attribute), sizeof p);
        return p;
    }
    // Looks a text up in the string table without adding a reference; null means that no shared
    // string with that text exists.
    OM_string_t *shared(const char *text)
    {
        return static_cast<OM_string_t *>(OM_lookup_in_2hash_set(OM_world->string_table, text));
    }
};

TEST_F(Strings, StringObjects)
{
    const int strings = live(OM_string_c);
    OM_string_t *p = OM_create_string("hello");
    EXPECT_EQ(p->number_of_elements, 6) << "the length counts the NUL";
    // A private string is not counted; the largest int stands in its count to set it apart from
    // shared strings, whose counts begin at 1.
    EXPECT_EQ(p->reference_count, 0x7fffffff);
    EXPECT_EQ(OM__sizeof_object(p), 5 + 13);
    EXPECT_STREQ(p->chars(), "hello");
    EXPECT_EQ(live(OM_string_c), strings + 1);
    EXPECT_EQ(OM_create_string(nullptr), nullptr);
    OM__free_string(p);
    EXPECT_EQ(live(OM_string_c), strings);

    // The text starts at byte 10, after the 4-byte length at offset 4 and two marker bytes, and
    // one more marker follows the NUL. For "ab" that makes 10 + 3 + 1 = 14 bytes.
    auto *u = static_cast<unsigned char *>(OM_create_utf8_string("ab"));
    int32_t length;
    std::memcpy(&length, u + 4, 4);
    EXPECT_EQ(length, 4) << "data bytes 'a', 'b', NUL, plus one";
    EXPECT_EQ(u[8], 4);
    EXPECT_EQ(u[9], 0xFC);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(u + 10)), "ab");
    EXPECT_EQ(u[12], 0);
    EXPECT_EQ(u[13], 0xFC);
    EXPECT_EQ(OM__sizeof_object(u), 3 + 11);
    EXPECT_EQ(live(OM_utf8_string_c), 1);
}

TEST_F(Strings, SharedStringsAreCountedAndReleased)
{
    void *a = o, *b = make(cls);
    const int strings = live(OM_string_c);
    OM_set_string(a, sh, "abc");
    OM_set_string(b, sh, "abc");
    OM_string_t *abc = string_in(a, sh);
    // The same text in two objects is one string object with two references, which is why the
    // number of strings rises by one only.
    EXPECT_EQ(string_in(b, sh), abc);
    EXPECT_EQ(abc->reference_count, 2);
    EXPECT_EQ(shared("abc"), abc);
    EXPECT_EQ(live(OM_string_c), strings + 1);
    OM_set_string(a, sh, "xyz");
    // The first object has left "abc", but the second still holds it, so the string must stay
    // alive.
    EXPECT_EQ(abc->reference_count, 1);
    OM_set_string(b, sh, "xyz");
    EXPECT_EQ(shared("abc"), nullptr) << "the last reference took it out of the table";
    EXPECT_EQ(string_in(a, sh), string_in(b, sh));
    EXPECT_EQ(string_in(a, sh)->reference_count, 2);
    EXPECT_EQ(live(OM_string_c), strings + 1);
    /* A slot set to the text it holds (read from it) keeps its string. */
    OM_set_string(b, sh, "own");
    OM_string_t *own = string_in(b, sh);
    // The text passed in lies inside the string that the slot is about to release. With a single
    // reference, releasing first would free it before it was read.
    OM_set_string(b, sh, OM_ask_string(b, sh));
    EXPECT_EQ(string_in(b, sh), own);
    EXPECT_EQ(own->reference_count, 1);
    /* A private string: a copy per slot; null is no string and reads as "". */
    OM_set_string(a, s, "private");
    EXPECT_EQ(string_in(a, s)->reference_count, 0x7fffffff);
    OM_set_string(a, s, OM_ask_string(a, s));
    EXPECT_STREQ(OM_ask_string(a, s), "private") << "its own text is read before its string goes";
    OM_set_string(a, s, nullptr);
    EXPECT_EQ(string_in(a, s), nullptr);
    EXPECT_STREQ(OM_ask_string(a, s), "");
    EXPECT_EQ(OM_ask_string_length(a, s), 0);
    /* Undo restores slots, counts and the table together. */
    const int mark = OM_place_undo_mark();
    // At this point "xyz" and "own" have one reference each, so both leave the table when the two
    // slots change. The undo has to bring back the strings, their counts and their table entries.
    OM_set_string(a, sh, "undone");
    OM_set_string(b, sh, "undone");
    EXPECT_EQ(shared("xyz"), nullptr);
    EXPECT_EQ(shared("own"), nullptr);
    OM_undo(mark);
    EXPECT_EQ(shared("undone"), nullptr);
    EXPECT_EQ(shared("own"), own);
    EXPECT_EQ(own->reference_count, 1);
    EXPECT_EQ(shared("xyz")->reference_count, 1);
    EXPECT_STREQ(OM_ask_string(a, sh), "xyz");
    CheckSink sink;
    EXPECT_EQ(OM__check_2hash_set(OM_world->string_table, &sink.sink, nullptr), OM_check_ok) << sink.text();
}

TEST_F(Strings, CharArrays)
{
    EXPECT_EQ(OM_set_char(o, c1, 'q'), 'q');
    EXPECT_EQ(OM_ask_char(o, c1), 'q');
    EXPECT_EQ(OM_ask_char_elem(o, c1, 0, nullptr), 'q');
    // Five letters need six places with the NUL, so an array of five refuses them instead of
    // dropping the NUL. The array of six takes the same text exactly.
    kvtest::Raised r = raised([&] { OM_set_string(o, f5, "abcde"); });
    EXPECT_EQ(r.code, 580050);
    EXPECT_EQ(r.message, "String too long for array of characters");
    OM_set_string(o, f6, "abcde");
    char six[6];
    OM_ask_chars(o, f6, 0, 6, six);
    // The string is built with an explicit length so that the NUL takes part in the comparison.
    EXPECT_EQ(std::string(six, 6), std::string("abcde\0", 6));
    EXPECT_EQ(OM_ask_string_length(o, f6), 5);
    /* Four letters and no NUL: no length, and the copy stops at the array's end. */
    OM_set_chars(o, f4, 0, 4, "wxyz");
    r = raised([&] { OM_ask_string_length(o, f4); });
    EXPECT_EQ(r.code, 580051);
    EXPECT_EQ(r.message, "OM_ask_string_length on char array with no NULL in it");
    // The copy is allocated one longer than the array can be and ended with a NUL, and the caller
    // has to release it with SM_free.
    char *copy = OM_ask_string_sm(o, f4);
    EXPECT_STREQ(copy, "wxyz");
    SM_free(copy);
    EXPECT_EQ(raised([&] { OM_set_chars(o, f4, 2, 3, "abc"); }).message,
              "Bad arguments to OM_set_chars start = 2 number = 3 length of attribute = 4");
    EXPECT_EQ(OM_vset_char_elem(o, f4, 'W', 1, 0), 'W');
    EXPECT_EQ(OM_vask_char_elem(o, f4, 1, 0), 'W');
    EXPECT_EQ(raised([&] { OM_vask_char_elem(o, f4, 1, 4); }).message,
              "4 out of range 0..3 for dimension 0 of attribute \"f4\"");

    /* A variable char array holds the text and its NUL; chars beyond append. */
    OM_set_string(o, vc, "hello");
    EXPECT_EQ(OM_ask_array_length(o, vc, 0, nullptr), 6);
    EXPECT_STREQ(OM_ask_string(o, vc), "hello");
    // The new text starts inside the array that is being replaced, so it must be read before the
    // old block goes.
    OM_set_string(o, vc, OM_ask_string(o, vc) + 1);
    EXPECT_STREQ(OM_ask_string(o, vc), "ello") << "a text from the array it replaces";
    // Overwrites the NUL at index 4 and appends two more chars, so the length goes from 5 to 7 and
    // the new NUL ends the text.
    OM_set_chars(o, vc, 4, 3, "!!\0");
    EXPECT_STREQ(OM_ask_string(o, vc), "ello!!");
    /* Chars taken from the array they extend (which moves to a bigger block). */
    OM_set_chars(o, vc, 7, 4, OM_ask_string(o, vc) + 3);
    char tail[4];
    OM_ask_chars(o, vc, 7, 4, tail);
    // Copied from index 3 on: "o!!" and its NUL. The source pointer refers to the old block, which
    // must still be readable while the new one is filled.
    EXPECT_EQ(std::string(tail, 4), std::string("o!!\0", 4));
    OM_set_array_length(o, vc, 7, 0, nullptr);
    EXPECT_EQ(OM_vset_char_elem(o, vc, '?', 1, 7), '?') << "the element at the length appends";
    EXPECT_EQ(OM_ask_array_length(o, vc, 0, nullptr), 8);
    OM_set_array_length(o, vc, 0, 0, nullptr);
    EXPECT_STREQ(OM_ask_string(o, vc), "");
    EXPECT_EQ(OM_ask_string_length(o, vc), 0);

    /* Two-dimensional: fixed rows and variable rows, each row a text. */
    const char *texts[] = {"ab", "cde", ""};
    // Each row holds four chars, three letters and the NUL, so "cde" just fits and "abcd" is
    // refused below.
    OM_set_strings(o, grid, 0, 3, texts);
    const char *back[3];
    OM_ask_strings(o, grid, 0, 3, back);
    EXPECT_STREQ(back[1], "cde");
    EXPECT_STREQ(OM_vask_string_elem(o, grid, 1, 0), "ab");
    const char *too_long[] = {"abcd"};
    EXPECT_EQ(raised([&] { OM_set_strings(o, grid, 0, 1, too_long); }).message, "String too long for array of characters");
    EXPECT_EQ(raised([&] { OM_vset_string_elem(o, grid, "abcd", 1, 2); }).message,
              "String too long for fixed char array \"grid\"");
    OM_vset_string_elem(o, grid, "xyz", 1, 2);
    EXPECT_STREQ(OM_vask_string_elem(o, grid, 1, 2), "xyz");
    const char *more[] = {"first row", "second", "3"};
    OM_set_strings(o, rows, 0, 3, more);
    EXPECT_EQ(OM_ask_array_length(o, rows, 0, nullptr), 3);
    OM_ask_strings(o, rows, 0, 3, back);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(back[i], more[i]);
    }
    // Each row is an array of its own and holds "second" with its NUL, 6 + 1 chars.
    EXPECT_EQ(OM_vask_array_length(o, rows, 1, 1), 7);
    EXPECT_EQ(raised([&] { OM_set_strings(o, rows, 5, 1, more); }).message, "Attempt to leave gap in variable attribute");
    /* Rows set from their own texts, swapped. */
    const char *swap[] = {back[1], back[0]};
    // The two pointers lead into the rows being overwritten. Setting row 0 first must not spoil
    // the text meant for row 1.
    OM_set_strings(o, rows, 0, 2, swap);
    EXPECT_STREQ(OM_vask_string_elem(o, rows, 1, 0), "second");
    EXPECT_STREQ(OM_vask_string_elem(o, rows, 1, 1), "first row");
}

TEST_F(Strings, StringAttributesAndArrays)
{
    OM_set_string(o, s, "abc");
    EXPECT_EQ(OM_vask_char_elem(o, s, 1, 2), 'c');
    // The valid subscripts of a string stop at the last letter; the NUL at index 3 cannot be
    // reached.
    kvtest::Raised r = raised([&] { OM_vask_char_elem(o, s, 1, 3); });
    EXPECT_EQ(r.code, 580009);
    EXPECT_EQ(r.message, "3 out of range 0..2 for dimension 0 of attribute \"s\"");
    EXPECT_EQ(OM_vset_char_elem(o, s, 'C', 1, 2), 'C');
    EXPECT_STREQ(OM_ask_string(o, s), "abC");
    OM_set_chars(o, s, 0, 2, "AB");
    EXPECT_STREQ(OM_ask_string(o, s), "ABC");
    char two[2];
    OM_ask_chars(o, s, 1, 2, two);
    EXPECT_EQ(std::string(two, 2), "BC");
    OM_set_string(o, sh, "shared");
    // Editing a shared string in place would change the text of each slot that refers to it and
    // would leave it in the table under the wrong hash.
    r = raised([&] { OM_vset_char_elem(o, sh, 'x', 0); });
    EXPECT_EQ(r.code, 580147) << "refused before the subscripts are counted";
    EXPECT_EQ(r.message, "Attribute \"sh\" in \"t_text\" is shared and can not be editted");
    EXPECT_EQ(raised([&] { OM_set_chars(o, sh, 0, 1, "x"); }).code, 580147);
    EXPECT_EQ(raised([&] { OM_ask_char(o, s); }).message, "Attribute \"s\" is not of character type");
    EXPECT_EQ(raised([&] { OM_ask_chars(o, sa, 0, 0, two); }).message, "OM_ask_chars passed array of strings");
    EXPECT_EQ(raised([&] { OM_ask_string(o, sa); }).message, "Attribute \"sa\" is not a simple string");
    EXPECT_EQ(raised([&] { OM_set_int(o, s, 1); }).code, 580003);

    /* An array of strings: a start beyond the length leaves a gap; at the length it extends. */
    const char *two_texts[] = {"zero", "one"};
    OM_set_strings(o, sa, 0, 2, two_texts);
    // The array has two elements, so index 2 would extend it, while starting at 3 would leave
    // element 2 undefined.
    r = raised([&] { OM_set_strings(o, sa, 3, 1, two_texts); });
    EXPECT_EQ(r.code, 580009);
    EXPECT_EQ(r.message, "Attempt to leave gap in variable attribute");
    const char *next[] = {"two", "three"};
    OM_set_strings(o, sa, 2, 2, next);
    EXPECT_EQ(OM_ask_array_length(o, sa, 0, nullptr), 4);
    const char *back[4];
    OM_ask_strings(o, sa, 0, 4, back);
    EXPECT_STREQ(back[0], "zero");
    EXPECT_STREQ(back[3], "three");
    EXPECT_EQ(raised([&] { OM_ask_strings(o, sa, 3, 2, back); }).message,
              "Bad arguments to OM_ask_strings start = 3 number = 2 length of attribute = 4");
    /* Swapped from their own texts. */
    const char *swap[] = {back[1], back[0]};
    // The new texts come from the strings in the same two slots, so both have to be read before
    // either string is released.
    OM_set_strings(o, sa, 0, 2, swap);
    EXPECT_STREQ(OM_vask_string_elem(o, sa, 1, 0), "one");
    EXPECT_STREQ(OM_vask_string_elem(o, sa, 1, 1), "zero");
    OM_vset_string_elem(o, sa, "four", 1, 4);
    EXPECT_EQ(OM_ask_array_length(o, sa, 0, nullptr), 5) << "the element at the length appends";
    const int strings = live(OM_string_c);
    OM_remove_elems(o, sa, 0, 5, 0, nullptr);
    // The strings are private, one per element, so removing five elements must free five string
    // objects.
    EXPECT_EQ(live(OM_string_c), strings - 5) << "removed elements release their strings";
    OM_vset_string_elem(o, sfix, "fixed", 1, 2);
    EXPECT_STREQ(OM_vask_string_elem(o, sfix, 1, 2), "fixed");
    // The slot was never set. A null string reads as the empty text, in an array just as in a
    // single attribute.
    EXPECT_STREQ(OM_vask_string_elem(o, sfix, 1, 0), "");

    /* Shared strings in an array: one reference per element. */
    const char *same[] = {"x", "x", "y"};
    OM_replace_string_elems(o, ssh, 0, 0, 3, same, 0, nullptr);
    OM_string_t *x = shared("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->reference_count, 2);
    // Removes the first of two equal elements. The array is now {"x", "y"}, and the string of the
    // removed one lives on through the other.
    OM_vremove_elems(o, ssh, 0, 1, 0);
    EXPECT_EQ(x->reference_count, 1);
    const char *again[] = {"y"};
    // Replaces the remaining "x" by "y": the last reference to the one goes and the other gains
    // its second.
    OM_vreplace_string_elems(o, ssh, 0, 1, 1, again, 0);
    EXPECT_EQ(shared("x"), nullptr);
    EXPECT_EQ(shared("y")->reference_count, 2);
    const int one[] = {1};
    EXPECT_EQ(raised([&] { OM_replace_int_elems(o, ssh, 0, 0, 1, one, 0, nullptr); }).message,
              "Incorrect replace routine called for attribute \"ssh\"");
}

} // namespace
