// Object model and object memory: the 64-bit layout figures, block lengths and free chains,
// merging, stubs, the pointer and block checks, lock and watch, statistics, the object iterator
// against a model of live blocks, the property operations and the slot iterator.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <torvo/bsm.h>
#include <torvo/mach.h>

#include "objects/om_fixture.h"

namespace {

using namespace omtest;
using kvtest::raised;

/* ---- layout figures -------------------------------------------------------------------------- */

/* A record laid out by the layout rule: fields in order, each at the running position rounded up
   to its alignment, the size rounded up to the largest alignment. */
struct Field {
    int size, align;
};
// For the fields 2, 2, 4, 8 and 8 bytes wide, the position runs 2, 4, 8, 16, 24 and the size is
// 24.
int layout_size(std::initializer_list<Field> fields)
{
    // Starting the alignment at 1 keeps the final rounding from dividing by zero for an empty
    // list, which then has size 0.
    int pos = 0, largest = 1;
    for (Field f : fields) {
        // Adding the alignment less one before the integer division rounds up: at position 4 with
        // alignment 8, 11 / 8 * 8 gives 8, and the field then ends at 8 plus its size.
        pos = (pos + f.align - 1) / f.align * f.align + f.size;
        largest = std::max(largest, f.align);
    }
    return (pos + largest - 1) / largest * largest;
}

// The two rows of constants in the test below fill this struct by position, so a field that is
// added or moved here must be added or moved in both of them.
struct Figures {
    int smallest_block, stub, stubs_per_chunk, alloc_entry, log_entry, alloc_per_page, log_per_page,
        statistics, om_class, om_attribute, om_schema, om_class_link, om_world;
};

/* The figures for pointers (and longs) of p bytes; the log entry's word is a pointer-sized word
   on this machine and an int on the original. */
Figures figures(int p)
{
    const Field ptr{p, p}, i32{4, 4}, i16{2, 2}, u8{1, 1};
    Figures f{};
    // A free block's head plus a 4-byte trailer, rounded up to 8: with 8-byte pointers 24 + 4
    // gives 32, with 4-byte pointers 16 + 4 gives 24.
    f.smallest_block = (layout_size({i16, i16, i32, ptr, ptr}) + 4 + 7) / 8 * 8;
    int stub = layout_size({i16, i16, ptr, ptr, i32, i32, ptr, ptr, ptr, i32});
    int stub_reference = layout_size({i16, i16, ptr, ptr, ptr, ptr, ptr, i32, i32});
    // Both kinds of stub object share one slot size, so the larger record decides it: 64 against
    // 56 bytes with 8-byte pointers, 36 against 32 with 4-byte ones.
    f.stub = std::max(stub, stub_reference);
    // The integer division drops the tail of a chunk that cannot hold a whole stub: 131072 / 36
    // gives 3640, while 131072 / 64 is exactly 2048.
    f.stubs_per_chunk = 131072 / f.stub;
    f.alloc_entry = layout_size({ptr, ptr, ptr, ptr});
    f.log_entry = layout_size({ptr, ptr, ptr, p == 4 ? i32 : ptr});
    // The page's own head comes off first: with 8-byte pointers it takes 16 bytes, and 8176 / 32
    // leaves 255 whole entries.
    f.alloc_per_page = (8192 - layout_size({ptr, i32, i32})) / f.alloc_entry;
    f.log_per_page = (8192 - layout_size({ptr, i32})) / f.log_entry;
    f.statistics = layout_size({ptr, ptr, ptr, ptr, ptr, ptr, ptr, i32, i32, i32, i32});
    f.om_class = layout_size({i16, i16, ptr, ptr, i32, i32, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr,
                              ptr, ptr, ptr, ptr, i32, i32, i32, i32, i32, i32, i32});
    f.om_attribute = layout_size({i16, i16, ptr, ptr, i32, i32, ptr, ptr, ptr, ptr, ptr, ptr, i32,
                                  i32, i32, i32, i32, i32});
    f.om_schema = layout_size({i16, i16, ptr, ptr, i32, i32, ptr, ptr, ptr, i32, u8});
    /* A class link follows a storable object's words at the running position (28 here). */
    f.om_class_link = layout_size({i16, i16, ptr, ptr, i32, ptr, ptr, ptr, ptr});
    f.om_world = layout_size({i16, i16, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr, ptr,
                              ptr, i32, i32, i32, i32, i32});
    return f;
}

/* The figures the 4-byte-pointer description quotes, beside this machine's. */
TEST(OmFigures, SixtyFourBitFiguresBesideTheQuotedOnes)
{
    const Figures quoted{24, 36, 3640, 16, 16, 511, 511, 44, 96, 68, 40, 32, 76};
    const Figures ours{32, 64, 2048, 32, 32, 255, 255, 72, 160, 104, 64, 64, 136};
    const Figures four = figures(4), eight = figures(8);
    const struct {
        const char *what;
        int quoted, four, ours, eight, header;
    } rows[] = {
        {"smallest block", quoted.smallest_block, four.smallest_block, ours.smallest_block, eight.smallest_block, om::kMinBlock},
        {"stub", quoted.stub, four.stub, ours.stub, eight.stub, om::kStubSize},
        {"stubs per 128 KB chunk", quoted.stubs_per_chunk, four.stubs_per_chunk, ours.stubs_per_chunk, eight.stubs_per_chunk, om::kStubsPerChunk},
        {"allocation entry", quoted.alloc_entry, four.alloc_entry, ours.alloc_entry, eight.alloc_entry, int(sizeof(om::AllocEntry))},
        {"log entry", quoted.log_entry, four.log_entry, ours.log_entry, eight.log_entry, int(sizeof(om::LogEntry))},
        {"allocation entries per page", quoted.alloc_per_page, four.alloc_per_page, ours.alloc_per_page, eight.alloc_per_page, om::kAllocEntriesPerPage},
        {"log entries per page", quoted.log_per_page, four.log_per_page, ours.log_per_page, eight.log_per_page, om::kLogEntriesPerPage},
        {"statistics record", quoted.statistics, four.statistics, ours.statistics, eight.statistics, int(sizeof(OM_statistics_t))},
        {"OM_class", quoted.om_class, four.om_class, ours.om_class, eight.om_class, int(sizeof(OM_class_t))},
        {"OM_attribute", quoted.om_attribute, four.om_attribute, ours.om_attribute, eight.om_attribute, int(sizeof(OM_attribute_t))},
        {"OM_schema", quoted.om_schema, four.om_schema, ours.om_schema, eight.om_schema, int(sizeof(OM_schema_t))},
        {"OM_class_link", quoted.om_class_link, four.om_class_link, ours.om_class_link, eight.om_class_link, int(sizeof(OM_class_link_t))},
        {"OM_world", quoted.om_world, four.om_world, ours.om_world, eight.om_world, int(sizeof(OM_world_t))},
    };
    // The three checks build on each other. The rule must first reproduce the quoted figures at 4
    // bytes, which justifies using it at 8 bytes, and the header must then agree with that result.
    // A failure in the first column therefore points at the field lists in figures, one in the
    // last column at the header.
    for (const auto &r : rows) {
        EXPECT_EQ(r.four, r.quoted) << r.what << ": the layout rule with 4-byte pointers";
        EXPECT_EQ(r.eight, r.ours) << r.what << ": the layout rule with 8-byte pointers";
        EXPECT_EQ(r.header, r.ours) << r.what << ": the header's figure";
    }
    /* The mark record keeps 371 log entries with 4-byte pointers; here what its page leaves. */
    EXPECT_EQ(om::kMarkLogEntries, int((8192 - sizeof(om::MarkHead)) / 32));
    // A lower bound of its own, so that a mark head that grows too far fails here even though the
    // formula above would still hold.
    EXPECT_GE(om::kMarkLogEntries, 100);
}

/* ---- a model of object memory ---------------------------------------------------------------- */

/* Block length by the rule: (s + 11) rounded down to 8, at least the smallest block (32). */
int64_t expected_length(int64_t s) { return std::max<int64_t>(32, (s + 11) / 8 * 8); }

/* The chain a free size belongs to: exact lengths up to 264, then up to 64 KB, then the rest. */
int expected_chain(int64_t f) { return f + 4 <= 264 ? int((f + 4) / 8 - 1) : f <= 65536 ? 33 : 34; }

// Mode 0 yields the live blocks, mode 1 the free ones and mode 2 both, as check_heap uses them.
// Collecting into a set loses the order but exposes a block returned twice.
std::set<void *> iterate(int mode)
{
    std::set<void *> found;
    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, mode);
    while (void *o = OM__next_object_iterator(&it)) {
        EXPECT_TRUE(found.insert(o).second) << "block met twice: " << o;
    }
    return found;
}

// Tests that call check_heap must keep the live map in step with each allocation and free they
// make, because the heap walk takes the block lengths from it and reports a block found in neither
// map nor baseline as unknown.
class OmMemory : public OmTest {
protected:
    std::set<void *> baseline; /* the world's own objects */
    // The size is that of the object, not of its block; expected_length turns it into the distance
    // to the next block.
    std::map<void *, int> live;  /* test objects: address -> size */

    void SetUp() override
    {
        OmTest::SetUp();
        // Taken after the base fixture has built its world and before the test body allocates, so
        // whatever appears later belongs to the test.
        baseline = iterate(0);
    }

    /* Walks every model chunk by the block lengths the model expects and checks the free blocks:
       trailers, no free neighbours, the right chain; the iterator agrees. */
    void check_heap()
    {
        // Filled from the chains first, then emptied during the walk through the chunks. What is
        // left at the end is chained but lies in no chunk. A failing ASSERT leaves only this
        // function, so the calling test goes on.
        std::map<void *, int> chain_of;
        for (int k = 0; k < om::kChains; ++k)
            for (om::FreeBlock *b = om::pool.chains[k].next; b; b = om::next_of(b))
                ASSERT_TRUE(chain_of.emplace(b, k).second) << "on two chains: " << b;
        std::set<void *> walked_live, walked_free;
        const om::SpanTable &t = om::pool.model_chunks;
        for (int i = 0; i < t.count; ++i) {
            char *c = t.entries[i].start;
            // The last 8 bytes of a chunk hold an object head of class OM_end_of_chunk, and the
            // first block starts 8 bytes in, so blocks fill exactly the range from c + 8 to end.
            char *end = c + t.entries[i].size - 8;
            // This word lies just before the first block, where the trailer of a preceding block
            // would be, so the first block of a chunk never finds a free neighbour in front of it.
            ASSERT_EQ(om::word(c + 4), -765432);
            ASSERT_EQ(reinterpret_cast<OM_object_t *>(end)->isa, OM_end_of_chunk);
            // Reset for each chunk, since blocks in different chunks are not neighbours and may
            // both be free.
            bool previous_free = false;
            for (char *p = c + 8; p < end;) {
                auto *o = reinterpret_cast<OM_object_t *>(p);
                int64_t n;
                if (o->isa == OM_not_in_use) {
                    // The recorded free size leaves out the 4-byte trailer: a block of length 32
                    // has size 28, repeats 28 in its trailer and belongs to chain 32 / 8 - 1 = 3.
                    int32_t f = OM__free_space_size(p);
                    n = f + 4;
                    EXPECT_EQ(om::trailer(p, n), f) << "free block " << static_cast<void *>(p);
                    // Freeing merges at once with free neighbours, so two free blocks in a row
                    // mean that a merge was missed.
                    EXPECT_FALSE(previous_free) << "two free neighbours at " << static_cast<void *>(p);
                    EXPECT_EQ(o->om_flags, OM_lock_flag);
                    auto found = chain_of.find(p);
                    EXPECT_TRUE(found != chain_of.end() && found->second == expected_chain(f))
                        << "free block of size " << f << " on the wrong chain";
                    chain_of.erase(p);
                    walked_free.insert(p);
                    previous_free = true;
                } else {
                    auto l = live.find(p);
                    ASSERT_TRUE(l != live.end() || baseline.count(p)) << "unknown block " << static_cast<void *>(p);
                    // For test objects the step comes from the model and not from the object, so
                    // an object whose head was overwritten cannot lead the walk astray. The
                    // world's own objects have no entry and are asked for their size.
                    n = expected_length(l != live.end() ? l->second : OM__sizeof_object(p));
                    // The trailer of a live block holds the pool id where a free block has its
                    // size.
                    EXPECT_EQ(om::trailer(p, n), OM_DEFAULT_POOL_ID);
                    walked_live.insert(p);
                    previous_free = false;
                }
                p += n;
                // Landing exactly on end is right, as the end sentinel sits there; anything beyond
                // means a length was wrong, and going on would read outside the chunk.
                ASSERT_LE(p, end);
            }
        }
        EXPECT_TRUE(chain_of.empty()) << chain_of.size() << " chained blocks outside the chunks";
        std::set<void *> expected_live = baseline;
        for (auto &[p, s] : live)
            expected_live.insert(p);
        EXPECT_EQ(walked_live, expected_live);
        std::set<void *> it_live = iterate(0), it_free = iterate(1), it_all = iterate(2);
        // The walk covers model chunks only, while the iterator also returns live and free stubs.
        // The function therefore suits only tests in which no stub chunk exists.
        EXPECT_EQ(it_live, walked_live);
        EXPECT_EQ(it_free, walked_free);
        // Comparing sizes is enough here: iterate has already refused duplicates, and the two
        // separate modes were compared block by block.
        EXPECT_EQ(it_all.size(), walked_live.size() + walked_free.size());
    }
};

/* Consecutive allocations from a fresh remainder lie one block length apart. */
TEST_F(OmMemory, BlockLengthsFollowTheRule)
{
    // The sizes sit on both sides of each step of the rule: 28 + 11 = 39 rounds down to 32, while
    // 29 + 11 = 40 stays 40.
    const struct {
        int size, length;
    } cases[] = {{1, 32}, {13, 32}, {14, 32}, {21, 32}, {22, 32}, {28, 32}, {29, 40},
                 {30, 40}, {253, 264}, {254, 264}, {261, 272}, {1000, 1008}};
    for (const auto &c : cases) {
        void *a = OM__alloc(c.size);
        // The second block is there only to mark where the first one ends. The distance is a block
        // length only while both are cut one after the other from the same free remainder.
        void *b = OM__alloc(1);
        EXPECT_EQ(static_cast<char *>(b) - static_cast<char *>(a), c.length) << "size " << c.size;
    }
}

TEST_F(OmMemory, ExactChainsEndAtLength264)
{
    /* A free block of length 264 (between a live neighbour and the next) serves a request of that
       length whole; one of 272 lies on chain 33. */
    void *a = World::bytes(253 - 8);
    // World::bytes(n) makes an object of 8 + n bytes, hence the subtracted 8 in these calls. The
    // guards stay live so that a and b merge neither with each other nor with the remainder behind
    // them.
    void *guard = World::bytes(0);
    void *b = World::bytes(261 - 8);
    void *guard2 = World::bytes(0);
    (void)guard;
    (void)guard2;
    World::free_bytes(a);
    World::free_bytes(b);
    // Length 264 gives chain 264 / 8 - 1 = 32, the last exact one; the 272 bytes of b are one step
    // too long for it.
    EXPECT_EQ(om::pool.chains[32].next, a);
    EXPECT_EQ(om::pool.chains[33].next, b);
    EXPECT_EQ(World::bytes(257 - 8), a) << "a request of block length 264 takes chain 32's block";
    EXPECT_EQ(om::pool.chains[32].next, nullptr);
    EXPECT_EQ(World::bytes(261 - 8), b) << "chain 33 first fit, exactly";
}

/* A request of length 40 (chain 4) is not served from chain 7 (a split would leave 24 bytes,
   less than a block) but from chain 8, leaving 32; in a big chain a new block goes first unless
   the first block is smaller. */
TEST_F(OmMemory, SplitsLeaveAWholeBlockAndBigChainsKeepTheSmallestFirst)
{
    // The names give the block lengths: 53 + 11 = 64, 61 + 11 = 72, and in the same way 1000, 2000
    // and 504. The empty objects between them keep the freed blocks apart.
    void *f64 = World::bytes(53 - 8);
    World::bytes(0);
    void *f72 = World::bytes(61 - 8);
    World::bytes(0);
    void *b1000 = World::bytes(989 - 8);
    World::bytes(0);
    void *b2000 = World::bytes(1989 - 8);
    World::bytes(0);
    void *b504 = World::bytes(493 - 8);
    World::bytes(0);
    // The order of freeing matters for chain 33. 1000 comes first, 2000 goes behind it because the
    // first block is smaller, and 504 goes to the front because 1000 is not smaller.
    for (void *o : {f64, f72, b1000, b2000, b504})
        World::free_bytes(o);
    EXPECT_EQ(om::pool.chains[7].next, f64);
    EXPECT_EQ(om::pool.chains[8].next, f72);
    om::FreeBlock *first = om::pool.chains[33].next;
    ASSERT_NE(first, nullptr);
    om::FreeBlock *second = om::next_of(first);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first, b504);
    EXPECT_EQ(second, b1000);
    EXPECT_EQ(om::next_of(second), b2000);

    // 64 - 40 would leave 24 bytes, too few for a block, while 72 - 40 leaves 32, which becomes a
    // free block on chain 3 at f72 + 40.
    EXPECT_EQ(World::bytes(29 - 8), f72) << "block length 40 from chain 8";
    EXPECT_EQ(om::pool.chains[7].next, f64) << "chain 7 left alone";
    EXPECT_EQ(om::pool.chains[3].next, static_cast<void *>(static_cast<char *>(f72) + 40)) << "a 32-byte rest";
    EXPECT_EQ(om::pool.chains[8].next, nullptr);
}

/* A request whose exact chain is empty takes the first block of the first exact chain from
   four higher on, found by a bit per exact chain: the bits follow the chains through allocation,
   freeing, undo and the memory given back when no mark is left. */
TEST_F(OmMemory, ExactChainBitsFollowTheChains)
{
    // Bit k must be set exactly when chain k has a first block. A stale set bit would send a
    // request to an empty chain, and a missing one would hide a usable block.
    const auto check_bits = [](const char *when) {
        for (int k = 0; k < om::kExactChains; ++k)
            ASSERT_EQ((om::pool.exact_chains_used >> k & 1) != 0, om::pool.chains[k].next != nullptr)
                << "chain " << k << " " << when;
    };
    // The generator's sequence for a given seed is fixed by the C++ standard, so a failing step
    // can be repeated.
    std::mt19937 rng(49);
    std::vector<void *> held;
    int served = 0;
    for (int round = 0; round < 3; ++round) {
        const int mark = OM_place_undo_mark();
        for (int step = 0; step < 1500; ++step) {
            if (held.empty() || rng() % 100 < 60) {
                // Object sizes run from 8 to 257 bytes, so block lengths stay between 32 and 264
                // and each request has an exact chain, from 3 to 32.
                const int count = int(rng() % 250);
                const int k = int(expected_length(8 + count) / 8 - 1);
                /* What the chains, walked here, say the request takes. */
                void *expected = om::pool.chains[k].next;
                // Chains k + 1 to k + 3 are passed over because the rest would be 8, 16 or 24
                // bytes. The prediction has to be made before the allocation, which changes the
                // chains.
                for (int j = k + 4; !expected && j < om::kExactChains; ++j)
                    expected = om::pool.chains[j].next;
                void *o = World::bytes(count);
                // With no prediction the block comes from a big chain or from a new chunk, and its
                // address is left unchecked.
                if (expected) {
                    EXPECT_EQ(o, expected) << "count " << count;
                    ++served;
                }
                held.push_back(o);
                live.emplace(o, 8 + count);
            } else {
                const size_t i = rng() % held.size();
                // The entry leaves the model while held[i] still names the object; the last
                // element then fills the gap, which keeps removal cheap as order does not matter.
                live.erase(held[i]);
                World::free_bytes(held[i]);
                held[i] = held.back();
                held.pop_back();
            }
            check_bits("after a step");
        }
        if (round < 2) {
            /* Undo frees what the round made and takes the mark with it; with no mark left the
               whole free chunks go back. */
            ASSERT_TRUE(OM_undo(mark));
            check_bits("after undo");
            // The objects still held were all made after this round's mark, since the list was
            // emptied after the round before, so undo has freed every one of them.
            for (void *o : held)
                live.erase(o);
            held.clear();
        } else {
            // The last round keeps its objects, so the closing check_heap runs over a heap that
            // holds both live and free blocks.
            OM_remove_undo_mark(mark);
            check_bits("after the mark went");
        }
    }
    // Guards against a test that passes without testing much: if few requests found a block on an
    // exact chain, the address comparison above would hardly have run.
    EXPECT_GT(served, 1000) << "most requests were served from the exact chains";
    check_heap();
}

/* Rolling back cuts a block out of a free block at its old address; a rest smaller than a
   block, or an address in no free block, is refused. */
TEST_F(OmMemory, ForcedAllocationLeavesNoSlivers)
{
    void *a = World::bytes(100 - 8);
    // Keeps the freed block from merging with the remainder, so it is exactly 104 bytes long: 100
    // + 11 rounded down to 8.
    live[World::bytes(0)] = 8;
    World::free_bytes(a);
    int local = 0;
    // Forced allocation finds its free block in the tree, so the calls below stand between this
    // conversion and the one back. check_heap reads the chains and has to wait until they are
    // rebuilt.
    OM__free_chains_to_tree();
    // Starting 8 bytes into the free block would leave 8 bytes in front, less than the smallest
    // block of 32.
    kvtest::Raised front = raised([&] { OM__force_alloc(static_cast<char *>(a) + 8, 8); });
    EXPECT_EQ(front.code, 580501);
    EXPECT_EQ(front.message, "Force alloc trying to leave block too small (3)");
    // An object of 86 bytes needs a block of 96, which would leave 8 of the 104 bytes behind it.
    kvtest::Raised back = raised([&] { OM__force_alloc(a, 86); });
    EXPECT_EQ(back.code, 580501);
    EXPECT_EQ(back.message, "Force alloc trying to leave block too small (2)");
    EXPECT_EQ(raised([&] { OM__force_alloc(&local, 8); }).code, 580502);
    // This also shows that the refused calls changed nothing, since the free block must still be
    // there in full.
    OM__force_alloc(a, 100); /* the whole block: the node leaves the tree */
    auto *o = static_cast<OM_int_vla_t *>(a);
    // Forced allocation hands out a block without making an object in it, so the test writes the
    // head itself. 92 elements plus the 8-byte head give the 100 bytes entered in the model.
    o->isa = kBytesClass;
    o->om_flags = 0;
    o->number_of_elements = 92;
    OM__tree_to_chains();
    live[a] = 100;
    check_heap();
}

// Objects of 48 bytes take blocks of 56. Freeing b merges it backwards into a, so the joint block
// starts at a and has the free size 2 * 56 - 4 = 108.
TEST_F(OmMemory, FreeingMergesNeighboursButNotSentinels)
{
    void *a = World::bytes(40);
    void *b = World::bytes(40);
    void *c = World::bytes(40);
    live = {{c, 48}};
    World::free_bytes(a);
    World::free_bytes(b);
    ASSERT_EQ(iterate(1).count(a), 1u);
    EXPECT_EQ(OM__free_space_size(a), 2 * expected_length(48) - 4) << "a and b are one free block";
    EXPECT_EQ(om::trailer(a, OM__free_space_size(a) + 4), OM__free_space_size(a));
    check_heap();

    /* A block larger than what is left takes a new chunk: its block starts behind the sentinel,
       and freeing it merges forward only. */
    void *big = World::bytes(3 << 20);
    // The object counts as the first in its chunk when it lies 8 bytes behind the chunk's start,
    // right after the word that check_heap reads.
    char *chunk = nullptr;
    for (int i = 0; i < om::pool.model_chunks.count; ++i)
        if (static_cast<char *>(big) == om::pool.model_chunks.entries[i].start + 8)
            chunk = om::pool.model_chunks.entries[i].start;
    ASSERT_NE(chunk, nullptr) << "the big object opens a chunk";
    World::free_bytes(big);
    // The block still starts at its old address, because the sentinel in front of it stopped a
    // merge backwards.
    EXPECT_EQ(static_cast<OM_object_t *>(big)->isa, OM_not_in_use);
    EXPECT_EQ(om::word(chunk + 4), -765432);
    check_heap();
}

// The model predicts lengths and contents but not addresses, so placement may change without
// breaking this test as long as the heap rules hold.
TEST_F(OmMemory, RandomAllocationAndFreeingAgainstAModel)
{
    std::mt19937 rng(36);
    std::vector<void *> order;
    for (int step = 0; step < 4000; ++step) {
        bool allocate = live.empty() || rng() % 100 < 55;
        if (allocate) {
            // About one request in fifty is larger than 64 KB and so exercises the last chain,
            // while the others stay at 256 elements or fewer.
            int count = rng() % 50 == 0 ? 65536 + int(rng() % 70000) : int(rng() % 257);
            void *o = World::bytes(count, static_cast<unsigned char>(step));
            ASSERT_TRUE(live.emplace(o, 8 + count).second);
            order.push_back(o);
        } else {
            size_t k = rng() % order.size();
            void *o = order[k];
            order[k] = order.back();
            order.pop_back();
            // The element count in the head must still match the model; a neighbour that wrote
            // past its end would show up here before the object is freed.
            ASSERT_EQ(static_cast<OM_int_vla_t *>(o)->number_of_elements + 8, live[o]) << "object overwritten";
            OM__free(o, live[o], false);
            live.erase(o);
        }
        if (step % 500 == 499)
            check_heap();
    }
    check_heap();
    OM_statistics_t s;
    OM_ask_statistics(&s);
    // The world's own objects count too, as the statistics cover the whole of object memory and
    // not only what the test made.
    EXPECT_EQ(s.n_allocs - s.n_frees, baseline.size() + live.size());
    EXPECT_EQ(s.last_word, 1);
    EXPECT_EQ(s.n_rollbacks_possible, 0);
    EXPECT_EQ(s.nbytes_from_os % BSM_ask_block_size(), 0u);
    // The statistic adds up object sizes, not block lengths: an object of 24 bytes counts as 24
    // although its block takes 32.
    unsigned long in_use = 0;
    for (void *o : baseline)
        in_use += unsigned(OM__sizeof_object(o));
    for (auto &[o, size] : live)
        in_use += unsigned(size);
    EXPECT_EQ(s.nbytes_in_use, in_use);
}

TEST_F(OmMemory, AllocationErrors)
{
    EXPECT_EQ(raised([] { OM__alloc(0); }).code, 580504);
    kvtest::Raised r = raised([] { OM__alloc_pool(16, 7); });
    EXPECT_EQ(r.code, 580084);
    EXPECT_EQ(r.message, "Bad pool id in OM__alloc_pool");
    EXPECT_NE(OM__alloc_pool(16, OM_DEFAULT_POOL_ID), nullptr);
}

// The third argument of OM__free tells it that a rollback is running; only then may a locked
// object be freed. Objects of 8 + 16 bytes explain the 24 passed as size.
TEST_F(OmMemory, FreeingTwiceOrLockedIsRefusedUnlessRollingBack)
{
    void *a = World::bytes(16);
    void *b = World::bytes(16);
    World::free_bytes(a);
    kvtest::Raised twice = raised([&] { OM__free(a, 24, false); });
    EXPECT_EQ(twice.code, 580129);
    EXPECT_EQ(twice.message, "Attempt object " + pointer_text(a) + " is already free");

    OM_lock_object(b);
    EXPECT_EQ(OM_is_object_locked(b), 1);
    kvtest::Raised locked = raised([&] { OM__free(b, 24, false); });
    EXPECT_EQ(locked.code, 580126);
    EXPECT_EQ(locked.message, "Attempt to free locked object " + pointer_text(b));
    EXPECT_EQ(raised([&] { OM__log(b); }).code, 580125) << "writing a locked object";
    EXPECT_EQ(raised([&] { OM__log(a); }).code, 580128) << "writing a free object";
    OM__free(b, 24, true);
    // At least, and not exactly, because the free remainder behind b may have joined the same
    // block.
    EXPECT_GE(OM__free_space_size(a) + 4, static_cast<char *>(b) - static_cast<char *>(a) + 32)
        << "b freed and merged into a's free block";

    void *c = World::bytes(16);
    // The caller's size decides where the trailer is looked for. 400 bytes imply a block of 408
    // and so a word far behind the real 32-byte block.
    kvtest::Raised bad = raised([&] { OM__free(c, 400, false); });
    EXPECT_EQ(bad.code, 580084) << "a size that does not fit the block finds no pool id";
}

TEST_F(OmMemory, ReallocKeepsTheBlockOrMovesWithTheObjectsFlags)
{
    auto *a = static_cast<OM_int_vla_t *>(World::bytes(10, 'a'));
    // 18 + 11 and 20 + 11 both round down to 24 and are raised to the smallest block of 32, so the
    // object can stay where it is.
    EXPECT_EQ(OM__realloc(a, 18, 20), a) << "18 and 20 bytes take the same block";
    a->number_of_elements = 12;
    a->om_flags |= OM_tag_flag | OM_stub_pointer_flag | OM_pow2_flag;
    OM_lock_object(a);
    OM_watch_object(a);
    // 200 bytes need a block of 208, so the object has to move. The new size is given as the third
    // argument and the old one, 8 + 12, as the second.
    auto *b = static_cast<OM_int_vla_t *>(OM__realloc(a, 20, 200));
    ASSERT_NE(b, a);
    EXPECT_EQ(b->isa, kBytesClass);
    EXPECT_EQ(b->number_of_elements, 12);
    // Only the first ten bytes were ever filled; the two elements added by raising the count have
    // no defined value to compare.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b->values()), 10), std::string(10, 'a'));
    EXPECT_EQ(b->om_flags, OM_tag_flag | OM_stub_pointer_flag | OM_lock_flag | OM_watch_flag)
        << "lock, watch, tag and stub flags follow the object; the array mode is the caller's";
    EXPECT_EQ(a->isa, OM_not_in_use) << "the old block is free";
}

TEST_F(OmMemory, StubsLiveInStubChunks)
{
    auto *s = static_cast<OM_stub_t *>(OM__alloc_stub_object(OM_stub_c));
    auto *r = static_cast<OM_object_t *>(OM__alloc_stub_object(OM_stub_reference_c));
    EXPECT_EQ(s->isa, OM_stub_c);
    EXPECT_EQ(s->om_flags, OM_stub_flag);
    EXPECT_EQ(s->next, nullptr);
    EXPECT_EQ(s->object_class, 0);
    // Two stubs taken in a row from the same chunk are neighbours, which also makes the slot at r
    // + 64 the next free one, as checked below.
    EXPECT_EQ(reinterpret_cast<char *>(r) - reinterpret_cast<char *>(s), 64) << "one stub slot apart";
    EXPECT_TRUE(OM__is_stub_address(s));
    EXPECT_FALSE(OM__is_model_address(s));
    EXPECT_EQ(OM__sizeof_object(s), 64);
    EXPECT_TRUE(OM_valid_pointer(s));
    EXPECT_TRUE(OM_valid_pointer(r));

    std::set<void *> all_live = iterate(0);
    EXPECT_TRUE(all_live.count(s) && all_live.count(r));
    std::set<void *> free_blocks = iterate(1);
    EXPECT_FALSE(free_blocks.count(s) || free_blocks.count(r)) << "mode 1 never returns a live stub";
    EXPECT_EQ(free_blocks.count(reinterpret_cast<char *>(r) + 64), 1u) << "the free stub behind it";

    OM__free(s, 64, false);
    EXPECT_EQ(reinterpret_cast<OM_object_t *>(s)->isa, OM_not_in_use);
    // A free stub keeps its stub flag beside the lock flag that free blocks carry, so the two
    // kinds of free memory can still be told apart.
    EXPECT_EQ(reinterpret_cast<OM_object_t *>(s)->om_flags, OM_lock_flag | OM_stub_flag);
    EXPECT_FALSE(OM_valid_pointer(s)) << "a free stub";
    EXPECT_EQ(raised([&] { OM__free(s, 64, false); }).code, 580129);
    EXPECT_EQ(OM__alloc_stub_object(OM_stub_c), s) << "the free stub is reused first";
    OM_statistics_t st;
    OM_ask_statistics(&st);
    // Both s, taken again, and r are live at this point. Taking away the bytes held in model
    // blocks leaves the stubs at 64 bytes each.
    EXPECT_EQ(st.nbytes_with_overhead - om::pool.block_bytes, 2u * 64u) << "two live stubs";
}

TEST_F(OmMemory, ValidPointer)
{
    void *a = World::bytes(8);
    void *ghost = OM__alloc(16);
    // A raw block is no object until its class is set. This one gets a class that allows no
    // instances, so address and alignment are fine and only the class can make the check fail.
    static_cast<OM_object_t *>(ghost)->isa = kGhostClass;
    int local = 0;
    EXPECT_TRUE(OM_valid_pointer(a));
    EXPECT_FALSE(OM_valid_pointer(nullptr));
    EXPECT_FALSE(OM_valid_pointer(ghost)) << "uninstantiable class";
    EXPECT_FALSE(OM_valid_pointer(static_cast<char *>(a) + 4)) << "misaligned";
    EXPECT_FALSE(OM_valid_pointer(&local)) << "outside object memory";
    World::free_bytes(a);
    EXPECT_FALSE(OM_valid_pointer(a)) << "a free block";
}

TEST_F(OmMemory, BlockCheckFindsTrampledBlocks)
{
    auto *a = static_cast<OM_int_vla_t *>(World::bytes(8));
    OM__check_block(a);
    // 108 bytes imply a block of 112 while the real one is 32 long, so no matching trailer is
    // found at the implied end.
    a->number_of_elements = 100; /* the object now claims more than its block */
    EXPECT_EQ(raised([&] { OM__check_block(a); }).code, 580011);
    a->number_of_elements = 8;
    void *b = World::bytes(8);
    World::free_bytes(b);
    // Free blocks pass the check as well, so it can be applied to any block and not only to live
    // ones.
    OM__check_block(b);
    int local = 0;
    kvtest::Raised r = raised([&] { OM__check_block(&local); });
    EXPECT_EQ(r.code, 580015);
    EXPECT_EQ(r.message, "check given bad pointer " + pointer_text(&local));
}

TEST_F(OmMemory, WatchedObjectsReachTheSystemLog)
{
    void *a = World::bytes(8);
    OM_watch_object(a);
    OM_watch_object(a);
    EXPECT_EQ(OM_is_object_watched(a), 1);
    OM__log(a);
    OM_unwatch_object(a);
    EXPECT_EQ(OM_is_object_watched(a), 0);
    OM_watch_object(a);
    World::free_bytes(a);
    std::string log = system_log();
    const std::string p = pointer_text(a);
    const char *lines[] = {"OM_WATCH: Watching object ", "OM_WATCH: Writing to watched object ",
                           "OM_WATCH: Unwatching object ", "OM_WATCH: Freeing watched object "};
    size_t at = 0;
    // Each search starts where the last line was found, which checks the order too. Once a line is
    // missing the position is npos and the later searches fail with it.
    for (const char *l : lines) {
        at = log.find(l + p, at);
        EXPECT_NE(at, std::string::npos) << "missing in order: " << l;
    }
    size_t first = log.find("OM_WATCH: Watching object " + p);
    // The second match must also be the last, so there are exactly two such lines: one for the
    // first two calls together and one for watching again after the unwatch.
    EXPECT_EQ(log.find("OM_WATCH: Watching object " + p, first + 1), log.rfind("OM_WATCH: Watching object " + p))
        << "watching a watched object writes nothing";
}

TEST_F(OmMemory, ClassAndAttributePropertiesAndTypeNames)
{
    OM_set_class_property(kPointClass, OM_class_prop_private);
    EXPECT_TRUE(OM_has_class_property(kPointClass, OM_class_prop_private | OM_class_prop_vesk));
    OM_clear_class_property(kPointClass, OM_class_prop_private);
    EXPECT_FALSE(OM_has_class_property(kPointClass, OM_class_prop_private));
    EXPECT_TRUE(OM_has_class_property(kGhostClass, OM_class_prop_uninstantiable));
    EXPECT_EQ(raised([] { OM_has_class_property(kClassCount + 3, 1); }).code, 580039);

    OM_set_attribute_property(kPointClass, world.point.n, OM_prop_unique);
    EXPECT_TRUE(OM_has_attribute_property(kPointClass, world.point.n, OM_prop_unique));
    EXPECT_FALSE(OM_has_attribute_property(kPointClass, world.point.x, OM_prop_unique));
    OM_clear_attribute_property(kPointClass, world.point.n, OM_prop_unique);
    EXPECT_FALSE(OM_has_attribute_property(kPointClass, world.point.n, OM_prop_unique));
    // An attribute that exists but belongs to another class is reported by name, while the unknown
    // attribute number below raises a different code.
    kvtest::Raised missing = raised([&] { OM_has_attribute_property(kBytesClass, world.point.n, 1); });
    EXPECT_EQ(missing.code, 580001);
    EXPECT_EQ(missing.message, "Attribute \"n\" not in class \"test_bytes\"\n");
    EXPECT_EQ(raised([&] { OM_has_attribute_property(kPointClass, 31, 1); }).code, 580058);
    EXPECT_EQ(raised([&] { OM_set_attribute_property(kClassCount + 1, world.point.n, 1); }).code, 580039);

    // The position in this table is the type number, so the order is part of the check; numbers on
    // either side of the table give the bad type text.
    const char *names[] = {"logical", "char", "short", "int", "pointer", "float", "double",
                           "byte", "date", "tag", "dummy", "dummy", "class", "string", "function",
                           "u_pointer", "utf8_string", "qn_tag", "relation", "descriptor"};
    for (int t = 0; t < 20; ++t)
        EXPECT_STREQ(OM_ask_type_string(t), names[t]);
    EXPECT_STREQ(OM_ask_type_string(20), "<bad type>");
    EXPECT_STREQ(OM_ask_type_string(-1), "<bad type>");
}

/* Collects (attribute id, offset or array element index, type) of a slot walk. */
struct Slot {
    int attribute;
    // The byte distance from the start of the walked object, also for the elements of an owned
    // array, which lie in another object; adding it to the object's address gives the slot back.
    long where;
    int type;
    int size;
    bool operator==(const Slot &) const = default;
};

// With OM_all_types the type list may be null. The skip argument is a mask of attribute properties
// whose attributes are left out.
std::vector<Slot> walk(void *object, int n_types, const int *types, int skip)
{
    std::vector<Slot> slots;
    OM_att_slot_iterator_t it;
    for (void *s = OM_iter_first_att_slot(object, n_types, types, skip, &it); s; s = OM_iter_next_att_slot(&it)) {
        EXPECT_EQ(s, it.slot);
        slots.push_back({it.attribute_id, static_cast<char *>(s) - static_cast<char *>(object), it.type, it.element_size});
    }
    return slots;
}

TEST_F(OmMemory, SlotIteratorVisitsValueSlotsAndOwnedArrays)
{
    void *pt = World::new_point();
    const PointAttributes &a = world.point;
    /* Every type: x, p, name, n, the three flags; arr is null and yields nothing. */
    std::vector<Slot> all = walk(pt, OM_all_types, nullptr, 0);
    // The vectors are compared in order, so this also fixes the sequence of the visit; an
    // attribute with three values yields one slot for each, 4 bytes apart.
    std::vector<Slot> expected = {{a.x, kPointX, OM_type_double, 8},    {a.p, kPointP, OM_type_pointer, 8},
                                  {a.name, kPointName, OM_type_string, 8}, {a.n, kPointN, OM_type_int, 4},
                                  {a.flags, kPointFlags, OM_type_int, 4},  {a.flags, kPointFlags + 4, OM_type_int, 4},
                                  {a.flags, kPointFlags + 8, OM_type_int, 4}};
    EXPECT_EQ(all, expected);

    /* An owned int array of three: its elements, inside the array object. */
    OM_int_vla_t *arr = world.int_array(3);
    // Copies the pointer itself into the object at its byte offset, so the point now refers to the
    // array.
    std::memcpy(static_cast<char *>(pt) + kPointArr, &arr, sizeof arr);
    const int ints[] = {OM_type_int};
    std::vector<Slot> int_slots = walk(pt, 1, ints, 0);
    // Three elements of the array, then n, then the three flags. The array stands before n in the
    // visit, so its elements come first.
    ASSERT_EQ(int_slots.size(), 7u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(int_slots[i].attribute, a.arr);
        EXPECT_EQ(static_cast<char *>(pt) + int_slots[i].where, reinterpret_cast<char *>(arr->values() + i));
    }
    EXPECT_EQ(int_slots[3], (Slot{a.n, kPointN, OM_type_int, 4}));

    /* An empty array yields nothing; the skip mask leaves out the Deref attributes. */
    arr->number_of_elements = 0;
    EXPECT_EQ(walk(pt, 1, ints, 0).size(), 4u);
    arr->number_of_elements = 3;
    std::vector<Slot> no_deref = walk(pt, OM_all_types, nullptr, OM_prop_deref);
    EXPECT_EQ(no_deref.size(), 6u) << "arr and name skipped";
    const int doubles[] = {OM_type_double};
    EXPECT_EQ(walk(pt, 1, doubles, 0), (std::vector<Slot>{{a.x, kPointX, OM_type_double, 8}}));

    /* A class with only isa and om_flags has no slots; an array is refused. */
    OM_class_t *bytes_class = world.class_record(kBytesClass);
    OM_pointer_vla_t *two = static_cast<OM_pointer_vla_t *>(
        world.class_record(kPointClass)->flat_attributes);
    // Cutting the class's flattened attribute list to its first two entries stands in for a class
    // without further attributes. The list is shared by the whole class, so the count must be put
    // back before the class is used again.
    int saved = two->number_of_elements;
    two->number_of_elements = 2;
    OM_att_slot_iterator_t it;
    EXPECT_EQ(OM_iter_first_att_slot(pt, OM_all_types, nullptr, 0, &it), nullptr);
    two->number_of_elements = saved;
    (void)bytes_class;
    EXPECT_EQ(raised([&] { OM_iter_first_att_slot(arr, OM_all_types, nullptr, 0, &it); }).code, ERROR_INTERNAL);
}

TEST_F(OmMemory, SizesOfObjects)
{
    auto *v = static_cast<OM_int_vla_t *>(world.int_array(5));
    EXPECT_EQ(OM__sizeof_object(v), 8 + 20);
    v->om_flags |= OM_pow2_flag;
    // Five elements round up to the next power of two, 8, so the object takes 8 + 8 * 4 bytes
    // although only 8 + 5 * 4 are in use.
    EXPECT_EQ(OM__vla_allocated_length(v), 8);
    EXPECT_EQ(OM__sizeof_object(v), 8 + 32) << "power-of-two mode counts the allocated length";
    EXPECT_EQ(OM__sizeof_object_in_use(v), 8 + 20);
    // The assignment drops the power-of-two flag as well, so the two modes are measured
    // separately: chunked mode gives 64 for five elements.
    v->om_flags = OM_chunked_flag;
    EXPECT_EQ(OM__vla_allocated_length(v), 64);
    v->number_of_elements = 0;
    EXPECT_EQ(OM__vla_allocated_length(v), 0);
    v->om_flags = OM_pow2_flag;
    // The modes differ for an empty array: chunked allocates nothing, power-of-two still has room
    // for one element.
    EXPECT_EQ(OM__vla_allocated_length(v), 1);
    void *p = World::new_point();
    EXPECT_EQ(OM__sizeof_object(p), kPointSize);
    // The size is looked up through the class number, so a number outside the class table has to
    // raise an error and not return a size.
    static_cast<OM_object_t *>(p)->isa = kClassCount + 2;
    EXPECT_EQ(raised([&] { OM__sizeof_object(p); }).code, 580039);
}

#if defined(KV_SANITIZE)
/* Free memory and slack are poisoned: writing a freed object or past an object's end stops the
   program at once. */
TEST_F(OmMemory, WritesIntoFreeOrSlackMemoryAreCaught)
{
    // The threadsafe style runs the test program anew for each death test, so the crash and the
    // damaged heap stay in the child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            void *a = World::bytes(40);
            World::free_bytes(a);
            static_cast<volatile char *>(a)[16] = 1;
        },
        "use-after-poison");
    // Offset 17 is the first byte behind the object yet still inside its block, so it is the
    // poisoned slack that catches the write and not the end of the block.
    EXPECT_DEATH(
        {
            void *a = World::bytes(9); /* 17 bytes in a 32-byte block */
            static_cast<volatile char *>(a)[17] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            void *s = OM__alloc_stub_object(OM_stub_c);
            OM__free(s, 64, false);
            static_cast<volatile char *>(s)[40] = 1;
        },
        "use-after-poison");
}
#endif

} // namespace
