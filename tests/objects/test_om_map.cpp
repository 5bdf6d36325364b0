// Map hash indexes: the index algorithm run on plain vectors for each key kind (int keys with
// packed statuses, object keys with a tombstone object, tag keys with a tombstone tag), checked
// against std::unordered_map over random inserts, replaces, look-ups and deletes with rebuilds
// in between (as after loading), plus the growth and shrink points, cell reuse, the status word
// layout and the checks made on an index read from a file. Then the "OM_maps" schema made on the
// real world: its classes and attributes at their fixed object ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <cstdint>
#include <cstdio>
#include <random>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_map.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_class_internal.h"
#include "objects/core/om_hash_internal.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_map_internal.h"
#include "tools/kv_test_support.h"

namespace {

using om_hash::Cell;

/* What the three hosts share: the counts and a value array of int64 cells. */
struct HostBase {
    using Saved = std::vector<int64_t>;
    // The index keeps its counts here. size_ is the number of live cells, and count_ is the number
    // of used cells, live and deleted together. A delete therefore lowers size_ and leaves count_
    // alone.
    int space_ = 16, count_ = 0, size_ = 0;
    // Starts with 16 cells to match space_. The vector length and space_ must agree, which
    // expect_sound checks.
    std::vector<int64_t> values = std::vector<int64_t>(16, 0);

    int space() const { return space_; }
    int count() const { return count_; }
    int size() const { return size_; }
    void set_counts(int space, int count, int size)
    {
        space_ = space;
        count_ = count;
        size_ = size;
    }
    Saved copy_values() const { return values; }
    // Drops the old values as well as changing the length, so a rebuild has to take copy_values()
    // first and bring each value over with move_value.
    void value_length(int n) { values.assign(size_t(n), 0); }
    // Reads from the saved copy, because old_cell refers to the layout before the rebuild and
    // values has been zeroed since.
    void move_value(int cell, const Saved &saved, int old_cell) { values[size_t(cell)] = saved[size_t(old_cell)]; }
};

// The status alone tells whether a cell is live, so every int32 value can be a key, with none set
// aside to mean empty or deleted.
struct IntHost : HostBase {
    using Key = int32_t;
    std::vector<int32_t> ints = std::vector<int32_t>(16, 0);
    // One word is enough for the first 16 cells at two bits each. It starts with every cell marked
    // empty, since a zero word would hold no valid status.
    std::vector<int32_t> statuses = std::vector<int32_t>(1, int32_t(om_map::kEmptyWord));

    uint32_t hash(Key k) const { return OM_hash_int(k); }
    Cell state(int i) const { return om_map::cell_of_status(om_map::status_at(statuses.data(), i)); }
    Key key(int i) const { return ints[size_t(i)]; }
    void make_live(int i, Key k)
    {
        om_map::set_status(statuses.data(), i, om_map::kAlive);
        ints[size_t(i)] = k;
    }
    // The old key stays in ints. It does no harm, because state() looks at the status word and not
    // at the key.
    void make_deleted(int i) { om_map::set_status(statuses.data(), i, om_map::kDeleted); }
    void check_key(Key) const {}
    void clear_keys() { std::fill(ints.begin(), ints.end(), 0); }
    // Both arrays are remade together. 32 cells need 32 keys but only 32 / 16 = 2 status words.
    void new_keys(int space)
    {
        ints.assign(size_t(space), 0);
        statuses.assign(size_t(space / om_map::kCellsPerWord), int32_t(om_map::kEmptyWord));
    }
};

/* Object and tag keys: an empty cell holds the null key, a deleted one the tombstone. */
template <class K>
struct MarkedHost : HostBase {
    using Key = K;
    // Must never be passed as a key, and neither must K{}. state() would read such a cell as
    // deleted or empty, and the key would be lost.
    K tombstone;
    std::vector<K> keys = std::vector<K>(16, K{});

    explicit MarkedHost(K t) : tombstone(t) {}
    // Pointers hash by address, and tags go through the same integer hash as int keys, so the two
    // kinds share this host and differ only here.
    uint32_t hash(K k) const
    {
        if constexpr (std::is_pointer_v<K>)
            return OM_hash_identity(k);
        else
            return OM_hash_int(int(k));
    }
    // The key array is the only record of a cell's state: null means empty, the tombstone means
    // deleted, and anything else is live.
    Cell state(int i) const
    {
        const K k = keys[size_t(i)];
        return k == K{} ? Cell::Empty : k == tombstone ? Cell::Deleted : Cell::Live;
    }
    K key(int i) const { return keys[size_t(i)]; }
    void make_live(int i, K k) { keys[size_t(i)] = k; }
    void make_deleted(int i) { keys[size_t(i)] = tombstone; }
    void check_key(K) const {}
    void clear_keys() { std::fill(keys.begin(), keys.end(), K{}); }
    void new_keys(int space) { keys.assign(size_t(space), K{}); }
};

// The index holds no state of its own: every call takes the host and works through its methods.
// find returns a cell number, or -1 when a look-up or remove meets an absent key. With kInsert it
// makes the key live if needed and reports that through the last argument, which may be null.
template <class Host>
using Ix = om_map::Index<Host>;

/* The invariants of an index: size and count match the cells, an empty cell remains, no key is
   live twice, and each live key is found at its own cell. */
template <class Host>
void expect_sound(Host &t)
{
    // The cells are counted afresh from their states, so the host's own size and count can be
    // checked against them.
    int live = 0, deleted = 0, empty = 0;
    std::vector<typename Host::Key> seen;
    for (int i = 0; i < t.space(); ++i) {
        switch (t.state(i)) {
        case Cell::Live:
            ++live;
            seen.push_back(t.key(i));
            // The look-up has to arrive at this very cell. If the key were live twice, or cut off
            // from the path its hash starts, find would give another cell or -1.
            EXPECT_EQ(Ix<Host>::find(t, t.key(i), om_map::kLookup, nullptr), i);
            break;
        case Cell::Deleted: ++deleted; break;
        case Cell::Empty: ++empty; break;
        }
    }
    // Sorting puts equal keys side by side, so adjacent_find reports a duplicate if there is one.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(live, t.size());
    EXPECT_EQ(live + deleted, t.count());
    // A table with every cell used is not allowed. The checks on loaded indexes further down
    // refuse a count of 16 in 16 cells for the same reason.
    EXPECT_GT(empty, 0);
    EXPECT_EQ(int(t.values.size()), t.space());
}

/* Map operations as the common maps run them on the index: insert keeps a present value. */
template <class Host>
struct MapOps {
    // find makes the key live but knows nothing of values, so the value is stored here, and only
    // for a new key. For a present key the old value stays and the result is false.
    static bool insert(Host &t, typename Host::Key k, int64_t v)
    {
        bool inserted = false;
        const int cell = Ix<Host>::find(t, k, om_map::kInsert, &inserted);
        if (inserted)
            t.values[size_t(cell)] = v;
        return inserted;
    }
    // The value is written whether the key was new or not, so no inserted flag is asked for.
    static void replace(Host &t, typename Host::Key k, int64_t v)
    {
        t.values[size_t(Ix<Host>::find(t, k, om_map::kInsert, nullptr))] = v;
    }
    // Returns 0 for an absent key. A caller that must tell absent from present has to store values
    // other than 0.
    static int64_t lookup(Host &t, typename Host::Key k)
    {
        const int cell = Ix<Host>::find(t, k, om_map::kLookup, nullptr);
        return cell < 0 ? 0 : t.values[size_t(cell)];
    }
    // The cell number returned is valid after any shrinking that find did first, so it can be used
    // at once to clear the value.
    static bool remove(Host &t, typename Host::Key k)
    {
        const int cell = Ix<Host>::find(t, k, om_map::kRemove, nullptr);
        if (cell >= 0)
            t.values[size_t(cell)] = 0;
        return cell >= 0;
    }
};

/* Random operations against std::unordered_map; every few thousand steps the table is rebuilt
   with a wanted size of its size, as after loading, and checked whole. */
template <class Host, class MakeKey>
void run_against_reference(Host &t, MakeKey &&make_key, uint32_t seed)
{
    // The seed is fixed by each test and mt19937 gives the same sequence everywhere, so a failing
    // step can be reproduced.
    std::mt19937 rng(seed);
    std::unordered_map<typename Host::Key, int64_t> ref;
    using Ops = MapOps<Host>;
    int max_space = 0;
    for (int step = 0; step < 100000; ++step) {
        // Phases that favour inserts, then deletes, so the table both grows and shrinks.
        const bool growing = (step / 20000) % 2 == 0;
        const auto k = make_key(rng);
        // Runs from 1 to 1000 and is never 0, so a 0 from lookup can only mean that the key is
        // absent.
        const int64_t v = int64_t(rng() % 1000) + 1;
        const unsigned op = rng() % 10;
        // In a growing phase the ten values of op split into four inserts, two replaces, two
        // look-ups and two deletes. In the other phases the split is two, one, five and two.
        if (op < (growing ? 4u : 2u)) {
            // Taken before the insert, since emplace changes ref. emplace also keeps a present
            // value, which is the same rule as Ops::insert, while ref[k] = v below overwrites as
            // replace does.
            const bool fresh = ref.find(k) == ref.end();
            ASSERT_EQ(Ops::insert(t, k, v), fresh);
            ref.emplace(k, v);
        } else if (op < (growing ? 6u : 3u)) {
            Ops::replace(t, k, v);
            ref[k] = v;
        } else if (op < 8u) {
            const auto it = ref.find(k);
            ASSERT_EQ(Ops::lookup(t, k), it == ref.end() ? 0 : it->second);
        } else {
            // Both sides are changed inside the comparison, and the results must agree on whether
            // the key was there. Deleting an absent key is a normal case here.
            ASSERT_EQ(Ops::remove(t, k), ref.erase(k) == 1);
        }
        ASSERT_EQ(t.size(), int(ref.size()));
        max_space = std::max(max_space, t.space());
        // True at steps 4999, 9999 and so on up to 99999, so the last step is followed by a full
        // check too.
        if (step % 5000 == 4999) {
            Ix<Host>::rebuild(t, t.size());
            // A rebuild carries over live keys only, so no deleted cell is left and the used count
            // falls to the size.
            ASSERT_EQ(t.count(), t.size());
            expect_sound(t);
            // expect_sound does not compare values, so each one is compared here to show that it
            // moved along with its key.
            for (const auto &[key, value] : ref)
                ASSERT_EQ(Ops::lookup(t, key), value);
        }
    }
    EXPECT_GE(max_space, 1024); // the run did grow the table well beyond its first size
}

TEST(OmMapIndex, IntKeysAgreeWithUnorderedMap)
{
    IntHost t;
    // Keys run from -2500 to 2500, zero included. The cast to int32_t comes before the
    // subtraction, because the generator's result is unsigned and would wrap instead of going
    // negative.
    run_against_reference(t, [](std::mt19937 &rng) { return int32_t(rng() % 5001) - 2500; }, 11);
}

TEST(OmMapIndex, ObjectKeysAgreeWithUnorderedMap)
{
    // Only the addresses matter. The last element serves as the tombstone and keys are drawn from
    // the first 5000, so a key is never null and never the tombstone.
    static char pool[5001];
    MarkedHost<void *> t(&pool[5000]);
    run_against_reference(t, [](std::mt19937 &rng) { return static_cast<void *>(&pool[rng() % 5000]); }, 12);
}

TEST(OmMapIndex, TagKeysAgreeWithUnorderedMap)
{
    MarkedHost<uint32_t> t(0xFFFFFFF0u);
    // Adding 1 keeps tag 0 out, since that marks an empty cell. The keys end at 5000, far below
    // the tombstone.
    run_against_reference(t, [](std::mt19937 &rng) { return uint32_t(rng() % 5000) + 1; }, 13);
}

TEST(OmMapIndex, StatusWordsPackSixteenCells)
{
    IntHost t;
    // Status 1 (binary 01) means empty, and sixteen of them side by side read 0x55555555.
    EXPECT_EQ(uint32_t(t.statuses[0]), 0x55555555u);
    for (int32_t k : {1, 2, 3})
        MapOps<IntHost>::insert(t, k, k * 10);
    // OM_hash_int multiplies by 0x9E3779B7: keys 1, 2, 3 start at cells 7, 14 and 5, so cell
    // order visits 3, 1, 2 and those three cells read status 2 (binary 10) in the word.
    std::vector<int32_t> order;
    // The starting cells match the low four bits of the products: the multiplier ends in hex 7,
    // twice it ends in E and three times it ends in 5. None of the three keys meets another.
    for (int i = 0; i < t.space(); ++i)
        if (t.state(i) == Cell::Live)
            order.push_back(t.key(i));
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 2}));
    // Cell c takes bits 2c and 2c + 1. Cells 5 and 7 are the upper halves of hex digits 2 and 3,
    // so 0101 becomes 1001 (9) in both. Cell 14 is the lower half of digit 7, which becomes 0110
    // (6).
    EXPECT_EQ(uint32_t(t.statuses[0]), 0x65559955u);
    MapOps<IntHost>::remove(t, 1);
    EXPECT_EQ(om_map::status_at(t.statuses.data(), 7), om_map::kDeleted);
    // Cell 7 goes from status 2 to status 3 (binary 11), so hex digit 3 changes from 1001 to 1101,
    // which is D. The other cells keep their bits.
    EXPECT_EQ(uint32_t(t.statuses[0]), 0x6555D955u);
}

// Zero is also what an unused slot of ints holds, so this shows that only the statuses decide
// whether a key is present.
TEST(OmMapIndex, ZeroAndMinusOneAreOrdinaryIntKeys)
{
    IntHost t;
    MapOps<IntHost>::insert(t, 0, 5);
    MapOps<IntHost>::insert(t, -1, 6);
    EXPECT_EQ(MapOps<IntHost>::lookup(t, 0), 5);
    EXPECT_EQ(MapOps<IntHost>::lookup(t, -1), 6);
    EXPECT_EQ(t.size(), 2);
    EXPECT_TRUE(MapOps<IntHost>::remove(t, 0));
    EXPECT_EQ(MapOps<IntHost>::lookup(t, -1), 6);
    // The removed cell still has 0 in ints, and so do the empty ones, yet none of them may count
    // as a match.
    EXPECT_EQ(Ix<IntHost>::find(t, 0, om_map::kLookup, nullptr), -1);
}

TEST(OmMapIndex, ThirteenthKeyGrowsTheTableTo32Cells)
{
    IntHost t;
    for (int32_t k = 0; k < 12; ++k)
        MapOps<IntHost>::insert(t, k * 7, k);
    EXPECT_EQ(t.space(), 16); // (11 + 1) * 100 / 16 = 75: the 12th key fits
    MapOps<IntHost>::insert(t, 1000, 99);
    EXPECT_EQ(t.space(), 32); // (12 + 1) * 100 / 16 = 81, rebuilt for 23 keys
    // The statuses have to grow along with the keys: 32 cells at 16 to a word make two words.
    EXPECT_EQ(t.statuses.size(), 2u);
    EXPECT_EQ(t.size(), 13);
    // The growth moved keys to new cells, so every earlier value is read again to show that it
    // followed its key.
    for (int32_t k = 0; k < 12; ++k)
        EXPECT_EQ(MapOps<IntHost>::lookup(t, k * 7), k);
    expect_sound(t);
}

TEST(OmMapIndex, ReinsertReusesTheDeletedCellAndCountStays)
{
    MarkedHost<uint32_t> t(0xFFFFFFF0u);
    for (uint32_t k = 1; k <= 8; ++k)
        MapOps<MarkedHost<uint32_t>>::insert(t, k, k);
    // The cell is noted down so that the steps below can show that delete and re-insert both stay
    // on it.
    const int cell = Ix<MarkedHost<uint32_t>>::find(t, 5, om_map::kLookup, nullptr);
    EXPECT_EQ(Ix<MarkedHost<uint32_t>>::find(t, 5, om_map::kRemove, nullptr), cell);
    // The deleted cell still counts as used, so only size goes down.
    EXPECT_EQ(t.count(), 8);
    EXPECT_EQ(t.size(), 7);
    bool inserted = false;
    // The key returns to the cell it left. It is reported as new although no empty cell was used
    // up, so size rises to 8 and count stays at 8.
    EXPECT_EQ(Ix<MarkedHost<uint32_t>>::find(t, 5, om_map::kInsert, &inserted), cell);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(t.count(), 8);
    EXPECT_EQ(t.size(), 8);
    // An absent key: nothing deleted, size unchanged; a present key inserted again is not new.
    EXPECT_EQ(Ix<MarkedHost<uint32_t>>::find(t, 77, om_map::kRemove, nullptr), -1);
    EXPECT_EQ(t.size(), 8);
    // inserted is still true from the call above, so this also shows that find sets it to false
    // for a present key.
    EXPECT_EQ(Ix<MarkedHost<uint32_t>>::find(t, 5, om_map::kInsert, &inserted), cell);
    EXPECT_FALSE(inserted);
    // Replacing a value never moves its key.
    MapOps<MarkedHost<uint32_t>>::replace(t, 5, 500);
    EXPECT_EQ(Ix<MarkedHost<uint32_t>>::find(t, 5, om_map::kLookup, nullptr), cell);
    EXPECT_EQ(t.values[size_t(cell)], 500);
}

TEST(OmMapIndex, DeleteInASparseTableShrinksItFirst)
{
    // 64 cells, 10 live keys and 15 deleted cells (25 used): deleted cells outnumber twice the
    // live keys, so the next delete first rebuilds for 2 * 10 - 1 = 19 keys, i.e. 32 cells.
    static char pool[64];
    MarkedHost<void *> t(&pool[63]);
    // Sets up a 64-cell table by hand. Keys, values and counts must all be given the same space,
    // since each of the three calls changes only its own part.
    t.new_keys(64);
    t.value_length(64);
    t.set_counts(64, 0, 0);
    for (int k = 0; k < 10; ++k)
        MapOps<MarkedHost<void *>>::insert(t, &pool[k], 100 + k);
    // Marks cells as deleted behind the index's back. Turning an empty cell into a deleted one
    // hides no live key, but the host's counts do not notice, so they are set by hand afterwards.
    int marked = 0;
    for (int i = 0; i < 64 && marked < 15; ++i)
        if (t.state(i) == Cell::Empty) {
            t.make_deleted(i);
            ++marked;
        }
    // Ten live cells and fifteen deleted ones make 25 used.
    t.set_counts(64, 25, 10);
    EXPECT_TRUE(MapOps<MarkedHost<void *>>::remove(t, &pool[0]));
    EXPECT_EQ(t.space(), 32);
    EXPECT_EQ(t.size(), 9);
    EXPECT_EQ(t.count(), 10); // the rebuild left no deleted cell; the delete made one
    // The nine keys left must have come through the shrink with their values, although all of them
    // were placed for 64 cells.
    for (int k = 1; k < 10; ++k)
        EXPECT_EQ(MapOps<MarkedHost<void *>>::lookup(t, &pool[k]), 100 + k);
    expect_sound(t);
}

TEST(OmMapIndex, RebuildKeepsEveryValueWithItsKeyWhenRefillingGrows)
{
    // A rebuild for a wanted size of size: 13 keys give 16 cells, and re-inserting the 13th
    // key grows the table again while the refill is under way.
    MarkedHost<uint32_t> t(0xFFFFFFF0u);
    // Thirteen keys are one more than 16 cells take, so the table is already at 32 before the
    // rebuild under test.
    for (uint32_t k = 1; k <= 13; ++k)
        MapOps<MarkedHost<uint32_t>>::insert(t, k * 1000, k);
    ASSERT_EQ(t.space(), 32);
    Ix<MarkedHost<uint32_t>>::rebuild(t, t.size());
    EXPECT_EQ(t.space(), 32);
    // Every key has a value of its own, so a value left behind or moved to the wrong cell during
    // either round of moving would show up here.
    for (uint32_t k = 1; k <= 13; ++k)
        EXPECT_EQ(MapOps<MarkedHost<uint32_t>>::lookup(t, k * 1000), k);
    expect_sound(t);
}

TEST(OmMapIndex, IndexReadFromAFileIsChecked)
{
    // The numbers as a file would give them: cells, length of the key array, number of status
    // words, and the two counts. has_statuses is true only for int keys.
    struct Case {
        int64_t space, keys, statuses;
        bool has_statuses;
        int64_t size, count;
        bool sound;
    };
    // Sound rows have a power of two of at least 16 cells, as many keys, one status word per 16
    // cells and at least one unused cell, so 31 of 32 used is still fine. The last row shows that
    // the word count is ignored when there are no statuses. Among the refused rows, 32 cells come
    // with one word instead of two, size 5 exceeds count 4, and count 16 fills all 16 cells.
    const Case cases[] = {
        {16, 16, 1, true, 0, 0, true},     {64, 64, 4, true, 10, 25, true}, {32, 32, 0, false, 5, 31, true},
        {8, 8, 0, false, 0, 0, false},     {48, 48, 3, true, 1, 1, false},  {0, 0, 0, false, 0, 0, false},
        {32, 16, 2, true, 1, 1, false},    {32, 32, 1, true, 1, 1, false},  {16, 16, 1, true, -1, 0, false},
        {16, 16, 1, true, 5, 4, false},    {16, 16, 1, true, 5, 16, false}, {16, 16, 7, false, 5, 15, true},
    };
    for (const Case &c : cases) {
        // A null result means that the index is sound; otherwise the result is a text saying what
        // is wrong.
        const char *fault = om_map::loaded_index_fault(c.space, c.keys, c.statuses, c.has_statuses, c.size, c.count);
        EXPECT_EQ(fault == nullptr, c.sound) << "space " << c.space << " keys " << c.keys << " statuses "
                                             << c.statuses << " size " << c.size << " count " << c.count;
    }
}

TEST(OmMapIndex, IntStatusesReadFromAFileAreChecked)
{
    // Statuses cell by cell ('.' empty, 'L' live, 'D' deleted, '0' no valid status) over 32 cells,
    // with the counts that came with them.
    struct Case {
        const char *cells;
        int size, count;
        bool sound;
    };
    // The second row has live cells 0 and 16 and deleted cells 3 and 31, so size is 2 and count is
    // 4. It reaches into both status words and up to the very last cell. In the row with status 0
    // the counts fit the one live cell, so the bad status alone must cause the refusal.
    const Case cases[] = {
        {"................................", 0, 0, true},
        {"L..D............L..............D", 2, 4, true},
        {"L..D............L..............D", 3, 4, false}, // one live cell too many counted
        {"L..D............L..............D", 2, 3, false}, // a used cell not counted
        {"L..0............................", 1, 1, false},  // status 0 is none of the three
        {"LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", 31, 31, false},
    };
    for (const Case &c : cases) {
        // Starts from zero and not from the empty word, because statuses are or-ed in: 01 or-ed
        // with 10 would give 11 and turn a live cell into a deleted one.
        std::vector<int32_t> words(2, 0);
        for (int cell = 0; cell < 32; ++cell) {
            const char k = c.cells[cell];
            const uint32_t status = k == '.' ? 1u : k == 'L' ? 2u : k == 'D' ? 3u : 0u;
            // Cell 31 lands in word 1, shifted by 2 * 15 = 30 bits. The work is done unsigned
            // because status 3 shifted that far does not fit a signed int.
            words[size_t(cell / 16)] = int32_t(uint32_t(words[size_t(cell / 16)]) | status << (2 * (cell % 16)));
        }
        EXPECT_EQ(om_map::loaded_statuses_fault(words.data(), 32, c.size, c.count) == nullptr, c.sound)
            << c.cells << " size " << c.size << " count " << c.count;
    }
}

} // namespace

// ---- the "OM_maps" schema on the real world -------------------------------------------------

namespace {

// SetUp runs before each test in the same process, so both start-up calls are made repeatedly and
// have to stand that.
class MapsSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
    }
};

TEST_F(MapsSchema, ClassesAndAttributesCarryTheirFixedObjectIds)
{
    OM_schema_t *schema = OM_maps_init_schema();
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema->version, 7);
    EXPECT_EQ(OM_lookup_schema("OM_maps", 7), schema);
    struct Row {
        const char *name;
        uint32_t object_id;
        const char *superclass;
        bool uninstantiable;
    };
    // The four index classes only hold what their maps share and cannot be instantiated; the rest
    // can. The object ids are fixed numbers, so a changed id fails here even when the names still
    // match.
    const Row classes[] = {
        {"OM_index_for_map", 100, "OM_tagged_object", true},
        {"OM_index_for_tag_map", 200, "OM_index_for_map", true},
        {"OM_index_for_int_map", 700, "OM_index_for_map", true},
        {"OM_index_for_object_map", 400, "OM_index_for_map", true},
        {"OM_object_map", 500, "OM_index_for_object_map", false},
        {"OM_int_map", 800, "OM_index_for_int_map", false},
        {"OM_int_object_map", 1200, "OM_index_for_int_map", false},
        {"OM_tag_map", 300, "OM_index_for_tag_map", false},
        {"OM_tag_int_map", 310, "OM_index_for_tag_map", false},
        {"OM_tag_object_map", 1100, "OM_index_for_tag_map", false},
        {"OM_object_bimap", 600, "OM_object_map", false},
        {"OM_one2many_object_map", 900, "OM_object_map", false},
        {"OM_one2many_tag_map", 1000, "OM_tag_map", false},
        {"OM_one2many_tag_object_map", 1500, "OM_tag_object_map", false},
        {"OM_string_object_map", 1300, "OM_storable_object", false},
        {"OM_string_object_bimap", 1400, "OM_string_object_map", false},
    };
    for (const Row &r : classes) {
        const int id = OM_lookup_class(r.name);
        // Stops the test here for an unknown class, because the id is used as an array index on
        // the next line.
        ASSERT_GT(id, 0) << r.name;
        EXPECT_EQ(OM_ask_object_id_of_object(OM_class_index[id]), r.object_id) << r.name;
        EXPECT_TRUE(OM_is_subclass(id, OM_lookup_class(r.superclass))) << r.name;
        EXPECT_EQ(bool(OM_has_class_property(id, OM_class_prop_uninstantiable)), r.uninstantiable) << r.name;
    }
    // The global class variables must hold the same ids that a look-up by name gives.
    EXPECT_EQ(OM_object_map_c, OM_lookup_class("OM_object_map"));
    EXPECT_EQ(OM_index_for_int_map_c, OM_lookup_class("OM_index_for_int_map"));

    struct Attr {
        const char *cls, *name;
        uint32_t object_id;
    };
    const Attr attributes[] = {
        {"OM_index_for_map", "size", 101},          {"OM_index_for_map", "space", 102},
        {"OM_index_for_map", "count", 103},         {"OM_index_for_tag_map", "objects", 201},
        {"OM_index_for_object_map", "objects", 401}, {"OM_index_for_int_map", "ints", 701},
        {"OM_index_for_int_map", "statuses", 702},  {"OM_object_map", "associated_objects", 501},
        {"OM_object_bimap", "backward_map", 601},   {"OM_tag_map", "associated_objects", 301},
        {"OM_tag_int_map", "associated_values", 311}, {"OM_int_map", "associated_values", 801},
        {"OM_tag_object_map", "associated_objects", 1101}, {"OM_int_object_map", "associated_values", 1201},
        {"OM_string_object_map", "map", 1301},
    };
    // The class is needed as well as the name, since one name stands for several attributes:
    // "objects" is 201 in the tag index and 401 in the object index.
    for (const Attr &a : attributes)
        EXPECT_EQ(OM_ask_object_id_of_attribute(OM_lookup_class(a.cls), OM_lookup_attribute(a.name)), a.object_id)
            << a.cls << "." << a.name;
    // A subclass holds its index class's attributes: an int map has the keys and statuses.
    EXPECT_EQ(OM_ask_object_id_of_attribute(OM_int_map_c, OM_lookup_attribute("ints")), 701u);
}

TEST_F(MapsSchema, MadeOncePerProcess)
{
    OM_schema_t *first = OM_maps_init_schema();
    // Taken after the first call, so any class added by a repeated init or boot would show as a
    // higher number.
    const int classes = OM_number_of_classes;
    EXPECT_EQ(OM_maps_init_schema(), first);
    EXPECT_EQ(OM_maps_boot_schema(), first);
    EXPECT_EQ(OM_number_of_classes, classes);
    const int id = OM_tag_map_c;
    // Setting the class variables again must give them the same ids, since maps already made carry
    // those ids in their heads.
    OM_maps_init_ids();
    EXPECT_EQ(OM_tag_map_c, id);
}

} // namespace

// ---- maps as objects -------------------------------------------------------------------------

namespace {

// Reads an int attribute straight out of the object: isa gives the class, and the class gives the
// attribute's offset. The name must be an int attribute of that class. memcpy copies the bytes
// without treating the address as an int.
int field(void *map, const char *name)
{
    const int isa = static_cast<OM_storable_head_t *>(map)->isa;
    int v;
    std::memcpy(&v, static_cast<char *>(map) + OM_ask_attribute_p(isa, OM_lookup_attribute(name))->offset, sizeof v);
    return v;
}

// The general map calls take keys and values as void *, so ints and tags are passed as
// pointer-sized words. Nothing may be read through such a pointer.
void *word(intptr_t v) { return reinterpret_cast<void *>(v); }

class Maps : public MapsSchema {
protected:
    // The base SetUp has to come first, as the schema can only be made once the OM module is
    // running.
    void SetUp() override
    {
        MapsSchema::SetUp();
        OM_maps_init_schema();
    }
};

TEST_F(Maps, EachCreatorGivesAnEmptyMapOf16CellsOfItsClass)
{
    struct Row {
        void *(*create)();
        const char *cls;
    };
    // OM_create_map is a second way to get an OM_object_map, so two rows expect the same class.
    const Row rows[] = {
        {OM_create_int_map, "OM_int_map"},         {OM_create_int_object_map, "OM_int_object_map"},
        {OM_create_object_map, "OM_object_map"},   {OM_create_map, "OM_object_map"},
        {OM_create_tag_int_map, "OM_tag_int_map"}, {OM_create_tag_map, "OM_tag_map"},
        {OM_create_tag_object_map, "OM_tag_object_map"},
    };
    for (const Row &r : rows) {
        void *map = r.create();
        ASSERT_NE(map, nullptr) << r.cls;
        EXPECT_STREQ(OM_ask_class_name(static_cast<OM_storable_head_t *>(map)->isa), r.cls);
        EXPECT_EQ(field(map, "space"), 16) << r.cls;
        EXPECT_EQ(field(map, "size"), 0) << r.cls;
        EXPECT_EQ(field(map, "count"), 0) << r.cls;
        EXPECT_EQ(OM_map_size(map), 0) << r.cls;
        // The same word 7 serves as an int, a tag and an object key, and an empty map must answer
        // null for each of them.
        EXPECT_EQ(OM_lookup_in_map(map, word(7)), nullptr) << r.cls;
    }
    void *ints = OM_create_int_map();
    // The attribute holds a pointer to the array, so the address at its offset is a pointer to a
    // pointer.
    auto *statuses = static_cast<OM_int_vla_t **>(static_cast<void *>(
        static_cast<char *>(ints) + OM_ask_attribute_p(OM_int_map_c, OM_lookup_attribute("statuses"))->offset));
    ASSERT_EQ((*statuses)->number_of_elements, 1);
    EXPECT_EQ(uint32_t((*statuses)->values()[0]), 0x55555555u);
}

TEST_F(Maps, SecondValueUnderAKeyRaisesWithTheClassTextAndKeepsTheFirst)
{
    static char a, b, c;
    struct Row {
        void *(*create)();
        intptr_t key, first, second;
        std::string text;
    };
    // The expected texts are printed with the same %p as on this platform, so the test does not
    // depend on how addresses look. The buffers must be filled before rows is built, because its
    // strings copy them.
    char buf[3][128];
    std::snprintf(buf[0], sizeof buf[0], "attempt to associate 5 with &%p as well as &%p", word(intptr_t(&c)), word(intptr_t(&b)));
    std::snprintf(buf[1], sizeof buf[1], "attempt to associate &%p with &%p as well as &%p", word(intptr_t(&a)),
                  word(intptr_t(&c)), word(intptr_t(&b)));
    std::snprintf(buf[2], sizeof buf[2], "attempt to associate 9 with &%p as well as &%p", word(intptr_t(&c)), word(intptr_t(&b)));
    // The text gives the refused value first and the kept one second. 4000000000 does not fit a
    // signed int, so tag values must print unsigned, while the -1 of the tag-to-int map must print
    // signed.
    const Row rows[] = {
        {OM_create_int_map, -4, 10, 11, "attempt to associate -4 with 11 as well as 10"},
        {OM_create_int_object_map, 5, intptr_t(&b), intptr_t(&c), buf[0]},
        {OM_create_object_map, intptr_t(&a), intptr_t(&b), intptr_t(&c), buf[1]},
        {OM_create_tag_int_map, 9, -1, 3, "attempt to associate 9 with 3 as well as -1"},
        {OM_create_tag_map, 9, 4000000000, 12, "attempt to associate 9 with 12 as well as 4000000000"},
        {OM_create_tag_object_map, 9, intptr_t(&b), intptr_t(&c), buf[2]},
    };
    for (const Row &r : rows) {
        void *map = r.create();
        OM_insert_into_map(map, word(r.key), word(r.first));
        // Inserting the same value again is not a conflict and must raise nothing.
        EXPECT_EQ(kvtest::raised_text([&] { OM_insert_into_map(map, word(r.key), word(r.first)); }), "no error");
        EXPECT_EQ(kvtest::raised_text([&] { OM_insert_into_map(map, word(r.key), word(r.second)); }),
                  "580100: " + r.text);
        EXPECT_EQ(OM_map_size(map), 1);
        const void *kept = OM_lookup_in_map(map, word(r.key));
        // Int and tag values come back as 32-bit words.
        EXPECT_EQ(uint32_t(reinterpret_cast<uintptr_t>(kept)), uint32_t(r.first)) << r.text;
        // Replace takes the second value; replace of an absent key inserts it.
        OM_replace_in_map(map, word(r.key), word(r.second));
        EXPECT_EQ(uint32_t(reinterpret_cast<uintptr_t>(OM_lookup_in_map(map, word(r.key)))), uint32_t(r.second));
    }
}

TEST_F(Maps, ObjectAndTagMapsAgreeWithUnorderedMapAcrossLoadAndCopyRebuilds)
{
    static char pool[3000];
    void *objects = OM_create_object_map();
    void *tags = OM_create_tag_map();
    void *ints = OM_create_int_map();
    // One reference per map, for object, tag and int keys in that order.
    std::unordered_map<intptr_t, intptr_t> ro, rt, ri;
    std::mt19937 rng(5);
    for (int step = 0; step < 20000; ++step) {
        // One n gives a key for each of the three maps, so all of them go through the same
        // sequence of operations and only the key kind differs.
        const int n = int(rng() % 3000);
        // Never 0, so a look-up result of 0 means absent in all three maps.
        const intptr_t v = intptr_t(rng() % 5000) + 1;
        const bool grow = (step / 4000) % 2 == 0;
        const unsigned op = rng() % 10;
        const intptr_t ok = intptr_t(&pool[n]);
        const TAG_t tk = TAG_t(n + 1000000); // far from the tags the world itself holds (the tombstone tag)
        const intptr_t ik = n - 1500;
        // Replaces take six of ten steps while growing and two of ten otherwise. Deletes take two
        // of ten throughout, and look-ups take the rest.
        if (op < (grow ? 6u : 2u)) {
            OM_replace_in_map(objects, word(ok), word(intptr_t(&pool[v % 3000])));
            ro[ok] = intptr_t(&pool[v % 3000]);
            OM_replace_in_tag_map(tags, tk, TAG_t(v));
            rt[tk] = v;
            OM_replace_in_map(ints, word(ik), word(v));
            ri[ik] = v;
        } else if (op < 8u) {
            // count is asked first because ro[ok] on an absent key would add an entry and upset
            // the size comparison below.
            ASSERT_EQ(intptr_t(OM_lookup_in_map(objects, word(ok))), ro.count(ok) ? ro[ok] : 0);
            ASSERT_EQ(intptr_t(OM_lookup_in_tag_map(tags, tk)), rt.count(tk) ? rt[tk] : 0);
            ASSERT_EQ(intptr_t(OM_lookup_in_map(ints, word(ik))), ri.count(ik) ? ri[ik] : 0);
        } else {
            // The key may well be absent. The size checks at the end of the step show that such a
            // delete changes nothing.
            OM_delete_from_map(objects, word(ok));
            ro.erase(ok);
            OM_delete_from_tag_map(tags, tk);
            rt.erase(tk);
            OM_delete_from_map(ints, word(ik));
            ri.erase(ik);
        }
        if (step % 2500 == 2499) {
            // As after loading and copying: object and tag indexes are rebuilt, int ones are not.
            const int int_count = field(ints, "count");
            // The tag map goes through post_copy and the other two through post_load, so both ways
            // into a rebuild are covered.
            OM__invoke_post_load_method(objects);
            OM__invoke_post_copy_method(tags);
            OM__invoke_post_load_method(ints);
            EXPECT_EQ(field(objects, "count"), field(objects, "size"));
            EXPECT_EQ(field(tags, "count"), field(tags, "size"));
            // An int key hashes from its own value, which stays the same, so its cell still fits.
            // The unchanged count shows that the deleted cells were left in place too.
            EXPECT_EQ(field(ints, "count"), int_count);
            for (const auto &[k, val] : ro)
                ASSERT_EQ(intptr_t(OM_lookup_in_map(objects, word(k))), val);
            for (const auto &[k, val] : rt)
                ASSERT_EQ(intptr_t(OM_lookup_in_tag_map(tags, TAG_t(k))), val);
        }
        ASSERT_EQ(OM_map_size(objects), int(ro.size()));
        ASSERT_EQ(OM_map_size(tags), int(rt.size()));
        ASSERT_EQ(OM_map_size(ints), int(ri.size()));
    }
}

TEST_F(Maps, WalkVisitsCellOrderAndStopsOnTrue)
{
    void *map = OM_create_int_map();
    for (intptr_t k : {1, 2, 3})
        OM_insert_into_map(map, word(k), word(k * 100));
    struct Seen {
        std::vector<std::pair<intptr_t, intptr_t>> pairs;
        // Larger than the number of keys, so the first walk is never stopped.
        size_t stop_after = 99;
    } seen;
    // Captures nothing, so it can be passed as a plain function pointer. Its state comes in
    // through data instead.
    auto fn = [](void *k, void *v, void *data) -> kv_logical {
        auto *s = static_cast<Seen *>(data);
        s->pairs.emplace_back(intptr_t(k), intptr_t(v));
        return s->pairs.size() >= s->stop_after;
    };
    EXPECT_FALSE(OM_for_all_in_map(map, fn, &seen));
    // Keys 1, 2, 3 lie in cells 7, 14 and 5 (OM_hash_int multiplies by 0x9E3779B7).
    EXPECT_EQ(seen.pairs, (std::vector<std::pair<intptr_t, intptr_t>>{{3, 300}, {1, 100}, {2, 200}}));
    // Empties pairs as well as setting the limit; otherwise the three pairs of the first walk
    // would stop this one at once.
    seen = Seen{{}, 2};
    EXPECT_TRUE(OM_for_all_in_map(map, fn, &seen));
    EXPECT_EQ(seen.pairs.size(), 2u);
}

TEST_F(Maps, FlattenTagMapGivesKeysAndValuesInCellOrder)
{
    void *map = OM_create_tag_map();
    // Twenty keys are more than 16 cells can take, so the map has also grown before it is
    // flattened.
    for (TAG_t k = 1; k <= 20; ++k)
        OM_insert_into_tag_map(map, k + 1000000, k + 1000);
    OM_delete_from_tag_map(map, 1000007);
    // Starts at a value no map can have, so the check below shows that the call really wrote it.
    int count = -1;
    // With null for both arrays the call only counts. The deleted key is left out, so 20 becomes
    // 19.
    EXPECT_EQ(OM_flatten_tag_map(map, &count, nullptr, nullptr), 19);
    EXPECT_EQ(count, 19);
    TAG_t *keys = nullptr, *values = nullptr;
    ASSERT_EQ(OM_flatten_tag_map(map, &count, &keys, &values), 19);
    std::vector<TAG_t> got(keys, keys + 19);
    // The two arrays run in parallel: key 1000001 must stand beside value 1001.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(values[i], keys[i] - 1000000 + 1000);
    // The keys come out in an order set by their hashes, so they are sorted before being compared
    // with the ascending list.
    std::sort(got.begin(), got.end());
    std::vector<TAG_t> want;
    for (TAG_t k = 1; k <= 20; ++k)
        if (k != 7)
            want.push_back(k + 1000000);
    EXPECT_EQ(got, want);
    // Both arrays were allocated by the call and belong to the caller, who frees them with
    // SM_free.
    SM_free(keys);
    SM_free(values);
}

} // namespace

namespace {

std::string invalid_object_text(const void *p)
{
    char text[96];
    std::snprintf(text, sizeof text, "&%p is not a valid OM object", p);
    return text;
}

// Like field, but gives a reference into the object itself, so a test can put a wrong number there
// and later restore it.
int &field_ref(void *map, const char *name)
{
    const int isa = static_cast<OM_storable_head_t *>(map)->isa;
    return *reinterpret_cast<int *>(static_cast<char *>(map) +
                                    OM_ask_attribute_p(isa, OM_lookup_attribute(name))->offset);
}

TEST_F(Maps, IntMapReadFromAFileIsRefusedWhenItsIndexIsBroken)
{
    // A sound int map passes its post_load and stays usable as it stands.
    void *map = OM_create_int_map();
    for (int k = 1; k <= 5; ++k)
        OM_insert_into_map(map, word(k), word(10 * k));
    // Leaves 4 live cells and 5 used ones. The cases below rely on size and count being different.
    OM_delete_from_map(map, word(3));
    EXPECT_EQ(kvtest::raised([&] { OM__invoke_post_load_method(map); }).code, 0);
    EXPECT_EQ(intptr_t(OM_lookup_in_map(map, word(4))), 40);
    EXPECT_EQ(OM_map_size(map), 4);

    // What a file could bring: each broken field is refused with what is wrong, then put back.
    struct Case {
        const char *field;
        int value;
        const char *fault;
    };
    // Each row breaks one field of a map with space 16, size 4 and count 5. Space 32 is a fine
    // power of two, but the key array has 16 cells. Size 3 and count 6 are within their ranges, so
    // only counting the cells by status can reveal them.
    const Case cases[] = {
        {"space", 24, "space is not a power of two of at least 16"},
        {"space", 32, "the key array does not have space cells"},
        {"size", 6, "size is not between 0 and count"},
        {"size", -1, "size is not between 0 and count"},
        {"count", 16, "the table has no empty cell"},
        {"size", 3, "size is not the number of live cells"},
        {"count", 6, "count is not the number of used cells"},
    };
    for (const Case &c : cases) {
        int &f = field_ref(map, c.field);
        const int kept = f;
        f = c.value;
        const kvtest::Raised r = kvtest::raised([&] { OM__invoke_post_load_method(map); });
        // Put back before anything is checked, so the next case again starts from a sound map with
        // a single broken field.
        f = kept;
        EXPECT_NE(r.code, 0) << c.field << " " << c.value;
        EXPECT_NE(r.message.find(std::string("read from a file is not sound: ") + c.fault), std::string::npos)
            << r.message;
    }
    // With every field restored the map must pass again, which shows that the refusals changed
    // nothing in it.
    EXPECT_EQ(kvtest::raised([&] { OM__invoke_post_load_method(map); }).code, 0);
    EXPECT_EQ(intptr_t(OM_lookup_in_map(map, word(5))), 50);
}

TEST_F(Maps, TagObjectMapChecksItsValuesAndContainersWhenChecking)
{
    if (MACH__checking_level == 0)
        GTEST_SKIP() << "class checks run at checking level above 0";
    // Readable memory that holds no object, so its address can be tested as a wrong value.
    static char not_an_object[64];
    void *map = OM_create_one2many_tag_object_map();
    // a is itself a set and b is not, since a map that stores many values under a key has to keep
    // the two cases apart.
    void *a = OM_create_set(nullptr), *b = OM_create_object_map();
    const TAG_t key = 1000001, other = 1000002;

    // A bad value must be refused when it is given, before it gets into the map.
    const kvtest::Raised given = kvtest::raised([&] { OM_insert_into_map(map, word(key), not_an_object); });
    EXPECT_EQ(given.code, 580014);
    EXPECT_EQ(given.message, invalid_object_text(not_an_object));

    // Plain objects and sets go in as before (a set given first is wrapped in a container).
    OM_insert_into_map(map, word(key), b);
    OM_insert_into_map(map, word(other), a);
    void *found = OM_lookup_in_map(map, word(other));
    // a is empty, so a size of 1 with a as the member proves that the result is a container around
    // a and not a itself.
    EXPECT_EQ(OM_sizeof_set(found), 1);
    EXPECT_TRUE(OM_is_member_of_set(found, a));
    // The set returned by the look-up is the caller's to delete; a lives on.
    OM_delete_object(found);

    // A stored value that is not an object is refused when the map next uses it.
    const TAG_t broken = 1000003;
    // Takes the insert function from the descriptor of the parent class OM_tag_object_map. Calling
    // it directly stores the value without the check just seen, which is how the map gets a bad
    // stored value.
    auto common_insert = reinterpret_cast<void (*)(void *, intptr_t, intptr_t)>(
        OM_ask_class_descriptor(OM_tag_object_map_c)[44]);
    common_insert(map, intptr_t(broken), intptr_t(not_an_object));
    // The new value b is a proper object, so the error must be about the value already stored, and
    // the message names that one.
    const kvtest::Raised stored = kvtest::raised([&] { OM_insert_into_map(map, word(broken), b); });
    EXPECT_EQ(stored.code, 580014);
    EXPECT_EQ(stored.message, invalid_object_text(not_an_object));
}

} // namespace
