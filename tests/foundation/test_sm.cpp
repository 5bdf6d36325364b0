// Storage manager: areas, blocks, marks, options, checks, statistics, strings and the storage
// errors.
//
// 64-bit figures (links are 8 bytes): a free block needs a payload of 16, so the smallest
// footprint is 24 (16 on a 32-bit machine); a transient block carries 16 bytes of chain links
// (8); a mark record is 16 bytes (12); a block splits in place when it shrinks by at least 24
// bytes of footprint (16).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <torvo/bsm.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/rsrctrk.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "foundation/bsm_internal.h"
#include "foundation/error_internal.h"
#include "tools/kv_test_support.h"
#include "foundation/sm_internal.h"

namespace {

using kvtest::raised_code;


// Returns the record by value, so a test can keep a copy from before some work and subtract it
// from a later one. An area number that is not in use raises an error instead of returning, which
// StatisticsRecords relies on.
SM_statistics_t stats(int area)
{
    SM_statistics_t s;
    SM_ask_area_statistics(area, &s);
    return s;
}

/* Footprints in use of an area (field 4). */
uint32_t with_overhead(int area)
{
    // Area 0 is counted in the transient fields. The system persistent area and the created areas
    // are both counted in the persistent ones, so a single test on the area number picks the right
    // field.
    SM_statistics_t s = stats(area);
    return area == SM_TRANSIENT_AREA ? s.transient_bytes_with_overhead : s.persistent_bytes_with_overhead;
}

/* Free blocks of one area as {address, payload}, in address order. */
std::vector<std::pair<char *, int>> free_blocks(int area)
{
    std::vector<std::pair<char *, int>> out;
    sm::Walk w;
    // The walk is limited to one area and hands out payload addresses. For a free block the header
    // word holds its payload size, without the 8 bookkeeping bytes.
    SM__walk_init(&w, 4, 2, area);
    while (void *p = SM__walk_next(&w))
        out.emplace_back(static_cast<char *>(p), sm::header(static_cast<char *>(p)));
    return out;
}

// Counts the chunks the area currently holds from the basic storage manager, not the blocks handed
// out to callers.
uint64_t pool_blocks(int area) { return BSM__pool_n_blocks(SM_ask_bsm_pool(area)); }

// Starts the manager before each test body. There is no matching shutdown, so the fixture does not
// undo blocks, areas or options that a test leaves behind. Tests that set environment variables or
// check the start itself use plain TEST, because they must act before SYS_init_basics runs.
class Sm : public ::testing::Test {
protected:
    void SetUp() override { SYS_init_basics(); }
};

// Measures each footprint as the change in the area's overhead counter around one allocation.
// Transient: 9 bytes round up to 16, plus 16 link bytes and 8 bookkeeping, giving 40. Persistent:
// 17 round up to 24, plus 8, giving 32, while sizes 1 to 16 share the minimum payload of 16 and so
// take 24.
TEST_F(Sm, FootprintsOfSmallBlocks)
{
    struct Case {
        int area;
        int size;
        uint32_t footprint;
    } cases[] = {
        {SM_TRANSIENT_AREA, 1, 32},  /* 1 byte, 7 slack, 16 link bytes, 8 bookkeeping */
        {SM_TRANSIENT_AREA, 8, 32},  {SM_TRANSIENT_AREA, 9, 40},
        {SM_PERSISTENT_AREA, 1, 24}, /* payload 16: room for the free-list links */
        {SM_PERSISTENT_AREA, 8, 24}, {SM_PERSISTENT_AREA, 9, 24},  {SM_PERSISTENT_AREA, 16, 24},
        {SM_PERSISTENT_AREA, 17, 32}, {SM_PERSISTENT_AREA, 1000, 1008},
    };
    for (const Case &c : cases) {
        // Read again for each case, so the difference covers this one block, whatever else is live
        // in the area.
        uint32_t before = with_overhead(c.area);
        void *p = c.area == SM_TRANSIENT_AREA ? SM_alloc(c.size) : SM_alloc_persistent(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(with_overhead(c.area) - before, c.footprint) << c.area << " " << c.size;
        // The length is the size asked for, not the rounded payload: a 9-byte block answers 9.
        EXPECT_EQ(SM_length(p), c.size);
        // Writes every byte the caller owns. The validation after it shows that none of them
        // overlaps the links or the trailer.
        std::memset(p, 0x5A, size_t(c.size));
        EXPECT_EQ(SM_validate(p), 0);
        SM_free(p);
        EXPECT_EQ(with_overhead(c.area), before);
    }
}

TEST_F(Sm, LengthTypeAndAreaOfEveryKindOfBlock)
{
    int area = SM_create_area("kinds", 0);
    void *t = SM_alloc(10);
    void *p = SM_alloc_persistent(10);
    void *c = SM_alloc_in_area(area, 10);
    SM_alloc_in_area(area, 10); /* keeps the chunk when c is freed */
    // Type 2 is a transient block and 1 a persistent one, and blocks of created areas also answer
    // 1. A null pointer is accepted by all four queries and gives length 0, type 3 and area -2.
    struct Case {
        const void *p;
        int length, type, area;
        bool transient;
    } cases[] = {{t, 10, 2, 0, true}, {p, 10, 1, 1, false}, {c, 10, 1, area, false}, {nullptr, 0, 3, -2, false}};
    for (const Case &k : cases) {
        EXPECT_EQ(SM_length(k.p), k.length);
        EXPECT_EQ(SM_ask_type(k.p), k.type);
        EXPECT_EQ(SM_ask_area(k.p), k.area);
        EXPECT_EQ(bool(SM_is_transient(k.p)), k.transient);
    }
    EXPECT_STREQ(SM_ask_area_name(0), "SM system transient area");
    EXPECT_STREQ(SM_ask_area_name(1), "SM system persistent area");
    EXPECT_STREQ(SM_ask_area_name(area), "kinds");
    // The value -2 both starts and ends the walk over areas: passing it in gives the first area,
    // and getting it back means there are no more.
    EXPECT_EQ(SM_next_area(-2), 0);
    EXPECT_EQ(SM_next_area(0), 1);
    std::vector<int> walked;
    for (int i = SM_next_area(1); i != -2; i = SM_next_area(i))
        walked.push_back(i);
    ASSERT_FALSE(walked.empty());
    EXPECT_EQ(walked.back(), area); /* the newest area; other modules' areas come before */
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
    /* A freed block answers 908. */
    SM_free(c);
    std::string message;
    // Reading c after the free works only because the second block from the same area keeps the
    // chunk from going back.
    EXPECT_EQ(raised_code([&] { SM_length(c); }, &message), SM_ERR_FREE_BLOCK);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Operation attempted on free block (&%p)", c);
    // The wording is compared only with checking off; with checking on, only the error code is
    // required.
    if (!SM_ask_option(SM_OPTION_CHECK)) {
        EXPECT_EQ(message, expected);
    }
}

TEST_F(Sm, NeighboursMergeAndWholeChunksGoBack)
{
    int area = SM_create_area("merge", 0);
    char *a = static_cast<char *>(SM_alloc_in_area(area, 40));
    char *b = static_cast<char *>(SM_alloc_in_area(area, 40));
    char *c = static_cast<char *>(SM_alloc_in_area(area, 40));
    // Each 40-byte block has a footprint of 48, and a fresh chunk is cut from low to high
    // addresses, so the three payloads lie exactly 48 apart. The merge sizes below depend on this
    // layout.
    ASSERT_EQ(b, a + 48);
    ASSERT_EQ(c, b + 48);
    EXPECT_EQ(free_blocks(area).size(), 1u); /* the rest of the chunk */
    SM_free(a);
    SM_free(b);
    auto blocks = free_blocks(area);
    // The live block c separates the merged a and b from the free tail of the chunk, which is why
    // two free blocks remain and not one.
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].first, a);
    // Two footprints of 48 make 96. The merged block needs only one set of bookkeeping, so 8 is
    // taken off once, leaving a payload of 88.
    EXPECT_EQ(blocks[0].second, 48 + 48 - 8); /* one merged block */
    EXPECT_EQ(SM_validate_all(), 0);
    EXPECT_EQ(pool_blocks(area), 1u);
    SM_free(c); /* the chunk is wholly free: back to the basic storage manager */
    EXPECT_EQ(pool_blocks(area), 0u);
    EXPECT_EQ(SM_validate_all(), 0);

    /* The transient area keeps its last chunk. */
    uint64_t transient_chunks = pool_blocks(SM_TRANSIENT_AREA);
    void *t = SM_alloc(100);
    SM_free(t);
    // If the area had no chunk, the allocation made one and it stays, hence the minimum of 1.
    // Otherwise the count is what it was before.
    EXPECT_EQ(pool_blocks(SM_TRANSIENT_AREA), std::max<uint64_t>(transient_chunks, 1));
}

TEST_F(Sm, FreeToMarkFreesNewestFirstAndForgetsNewerMarks)
{
    SM_statistics_t before = stats(SM_TRANSIENT_AREA);
    int m1 = SM_set_mark();
    std::vector<void *> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.push_back(SM_alloc(24));
    int m2 = SM_set_mark();
    EXPECT_EQ(m2, m1 + 1);
    for (int i = 0; i < 2; ++i)
        blocks.push_back(SM_alloc(24));
    // Only the five blocks of 24 count, 120 bytes in all. The records of the two marks are
    // allocations, as the counters below show, but add nothing to the bytes in use.
    EXPECT_EQ(stats(SM_TRANSIENT_AREA).transient_bytes_in_use - before.transient_bytes_in_use, 5u * 24);
    SM_free_to_mark(m1);
    SM_statistics_t after = stats(SM_TRANSIENT_AREA);
    EXPECT_EQ(after.transient_bytes_in_use, before.transient_bytes_in_use);
    // The figure with overhead must return as well, which proves that the mark records and the
    // chain links were released along with the blocks.
    EXPECT_EQ(after.transient_bytes_with_overhead, before.transient_bytes_with_overhead);
    EXPECT_EQ(after.transient_allocs - before.transient_allocs, 7u); /* five blocks, two marks */
    EXPECT_EQ(after.transient_frees - before.transient_frees, 7u);
    std::string message;
    // m2 was set after m1, so freeing to m1 removed it too, and using it now is an error, not a
    // request that does nothing.
    EXPECT_EQ(raised_code([&] { SM_free_to_mark(m2); }, &message), SM_ERR_BAD_MARK);
    EXPECT_EQ(message, "Invalid mark identifier (" + std::to_string(m2) + ") specified");
    EXPECT_EQ(SM_set_mark(), m2 + 1); /* ids are never reused */
    EXPECT_EQ(SM_validate_all(), 0);
}

// Moves blocks across a mark in both directions, then frees to that mark. Of the five allocations
// (two mark records, early, kept, late), freeing to m2 releases early, late and the record of m2.
// The absolute counts need a transient area with no live blocks at the start.
TEST_F(Sm, AttachingMovesBlocksBetweenMarks)
{
    int m1 = SM_set_mark();
    void *early = SM_alloc(16);
    int m2 = SM_set_mark();
    void *kept = SM_alloc(16);
    void *late = SM_alloc(16);
    SM_attach_to_previous_mark(kept, m2); /* survives freeing to m2, goes with m1 */
    SM_attach_to_mark(early, m2);         /* now goes with m2 */
    SM_free_to_mark(m2);
    EXPECT_EQ(SM_ask_type(kept), 2);
    EXPECT_EQ(SM_validate(kept), 0);
    EXPECT_EQ(SM_validate_all(), 0);
    (void)late;
    SM_statistics_t s = stats(SM_TRANSIENT_AREA);
    EXPECT_EQ(s.transient_allocs - s.transient_frees, 2u); /* kept and the record of m1 */
    // Freeing to m1 releases kept as well, because attaching it to the mark before m2 put it under
    // m1.
    SM_free_to_mark(m1);
    s = stats(SM_TRANSIENT_AREA);
    EXPECT_EQ(s.transient_allocs, s.transient_frees);

    void *p = SM_alloc_persistent(8);
    void *t = SM_alloc(8);
    // Only transient blocks are chained under marks, so a persistent block cannot be attached.
    EXPECT_EQ(raised_code([&] { SM_attach_to_same_mark(p, t); }), SM_ERR_NOT_TRANSIENT);
    SM_free(t);
    // t is already free here, yet the unknown mark is what gets reported: the mark is checked
    // before the block.
    EXPECT_EQ(raised_code([&] { SM_attach_to_mark(t, 99); }), SM_ERR_BAD_MARK);
    if (!SM_ask_option(SM_OPTION_CHECK)) {
        EXPECT_EQ(raised_code([&] { SM_attach_to_same_mark(t, t); }), SM_ERR_FREE_BLOCK);
    }
    // A null block is accepted and ignored, even though the second argument is persistent and
    // would be refused otherwise.
    SM_attach_to_same_mark(nullptr, p); /* nothing */
}

// Covers the ways a resize can go: refused for the wrong area, moved, split in place, grown in
// place, and the edge cases of null, zero and negative arguments.
TEST_F(Sm, ReallocResizesInPlaceOrMovesAndKeepsContents)
{
    std::string message;
    void *p = SM_alloc_persistent(40);
    // SM_realloc serves the transient area only. A persistent block has to go through
    // SM_realloc_persistent or SM_realloc_in_area.
    EXPECT_EQ(raised_code([&] { SM_realloc(p, 80); }, &message), SM_ERR_WRONG_AREA);
    char expected[128];
    std::snprintf(expected, sizeof expected, "Memory block &%p is not in area SM system transient area 0", p);
    EXPECT_EQ(message, expected);

    /* Next to a live block: shrinking by 8 bytes of footprint moves, by 24 splits in place. */
    auto *a = static_cast<char *>(SM_alloc_persistent(64));
    // Keeps the space after a occupied, so a cannot be resized by trading bytes with a free
    // neighbour.
    void *guard = SM_alloc_persistent(8);
    for (int i = 0; i < 64; ++i)
        a[i] = char(i);
    // 64 bytes have a footprint of 72 and 56 have 64. The 8 bytes left over are less than the
    // smallest free block of 24, so the block cannot be split and is moved.
    auto *moved = static_cast<char *>(SM_realloc_persistent(a, 56));
    EXPECT_NE(moved, a);
    EXPECT_EQ(std::memcmp(moved, "\0\1\2\3\4\5\6\7", 8), 0);
    EXPECT_EQ(moved[55], 55);
    auto *b = static_cast<char *>(SM_alloc_persistent(64));
    void *guard2 = SM_alloc_persistent(8);
    // The footprint falls from 72 to 48. The 24 bytes given up are just enough for a free block,
    // so the address does not change.
    EXPECT_EQ(SM_realloc_persistent(b, 40), b);
    EXPECT_EQ(SM_length(b), 40);
    EXPECT_EQ(SM_validate_all(), 0);
    /* Growing into a free neighbour stays in place. */
    auto *c = static_cast<char *>(SM_alloc_in_area(SM_create_area("grow", 0), 32));
    // 31 characters and the terminator fill the 32 bytes exactly.
    std::memcpy(c, "abcdefghijklmnopqrstuvwxyz01234", 32);
    auto *c2 = static_cast<char *>(SM_realloc_in_area(SM_ask_area(c), c, 4000));
    EXPECT_EQ(c2, c);
    EXPECT_STREQ(c2, "abcdefghijklmnopqrstuvwxyz01234");
    EXPECT_EQ(SM_length(c2), 4000);

    /* A transient block that moves keeps its place in the chain: its mark frees it. */
    int m = SM_set_mark();
    auto *t = static_cast<char *>(SM_alloc(8));
    // Occupies the space after t, so growing from 8 to 500 bytes cannot be done in place.
    void *blocker = SM_alloc(8);
    std::strcpy(t, "seven!!");
    auto *t2 = static_cast<char *>(SM_realloc(t, 500));
    EXPECT_STREQ(t2, "seven!!");
    EXPECT_EQ(SM_ask_type(t2), 2);
    (void)blocker;
    SM_free_to_mark(m);
    SM_statistics_t s = stats(SM_TRANSIENT_AREA);
    // The counters match only if the moved block was released with its mark and no other transient
    // block is live.
    EXPECT_EQ(s.transient_allocs, s.transient_frees);

    EXPECT_EQ(SM_realloc(nullptr, 0), nullptr);
    // With a null block the call acts as a plain transient allocation, and with size 0 it returns
    // null. Callers must not keep using the old pointer after a resize to 0.
    void *z = SM_realloc(nullptr, 12);
    EXPECT_EQ(SM_ask_type(z), 2);
    EXPECT_EQ(SM_realloc(z, 0), nullptr);
    // The size is refused before the block is touched, so b keeps its length of 40 and stays
    // usable.
    EXPECT_EQ(raised_code([&] { SM_realloc_persistent(b, -1); }), SM_ERR_BAD_SIZE);
    EXPECT_EQ(SM_length(b), 40);
    (void)guard;
    (void)guard2;
}

TEST_F(Sm, GeneralFreeAndAreaChecks)
{
    int area = SM_create_area("no general free", 0);
    int other = SM_create_area("other", 0);
    void *p = SM_alloc_in_area(area, 16);
    SM_alloc_in_area(area, 16); /* keeps the chunk when p is freed */
    // Turns off SM_free for this area only. SM_free_in_area still works, because its caller names
    // the area.
    SM_enable_general_free(area, 0);
    std::string message;
    EXPECT_EQ(raised_code([&] { SM_free(p); }, &message), SM_ERR_FREE_DISABLED);
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "Attempt to use SM_free on &%p in area no general free %d for which it is disabled", p, area);
    EXPECT_EQ(message, expected);
    // The message names the area that was passed in, not the one that p belongs to.
    EXPECT_EQ(raised_code([&] { SM_free_in_area(other, p); }, &message), SM_ERR_INCONSISTENT_AREA);
    std::snprintf(expected, sizeof expected, "SM_free_in_area called for &%p which is not in area other %d", p,
                  other);
    EXPECT_EQ(message, expected);
    SM_free_in_area(area, p);
    // The neighbour still holds the chunk, so the header of p can be read and the second free is
    // recognised.
    EXPECT_EQ(raised_code([&] { SM_free_in_area(area, p); }, &message), SM_ERR_ALREADY_FREE);
    if (!SM_ask_option(SM_OPTION_CHECK)) {
        std::snprintf(expected, sizeof expected, "Attempt to free already free block at &%p", p);
        EXPECT_EQ(message, expected);
    }

    // The limits on system areas differ by call: SM_alloc_in_area refuses the transient area but
    // accepts the persistent one, while SM_free_all_in_area and SM_free_area refuse the persistent
    // area too.
    EXPECT_EQ(raised_code([&] { SM_alloc_in_area(0, 8); }, &message), SM_ERR_SYSTEM_AREA);
    EXPECT_EQ(message, "Can not perform operation on system area (SM system transient area 0)");
    EXPECT_EQ(raised_code([&] { SM_free_all_in_area(1); }), SM_ERR_SYSTEM_AREA);
    EXPECT_EQ(raised_code([&] { SM_alloc_in_area(77, 8); }, &message), SM_ERR_INVALID_AREA);
    EXPECT_EQ(message, "Invalid area identifier 77");
    EXPECT_NE(SM_alloc_in_area(1, 8), nullptr); /* the persistent area is allowed */
    EXPECT_EQ(raised_code([&] { SM_free_area(1); }), SM_ERR_SYSTEM_AREA);

    /* A freed area's index comes back; emptying keeps the area. */
    EXPECT_EQ(SM_free_area(other), 0);
    EXPECT_EQ(raised_code([&] { SM_ask_area_name(other); }), SM_ERR_INVALID_AREA);
    // The lowest free index is not promised here, only that the one just released is taken again.
    // An old area number can therefore come to mean a new area, unlike mark ids, which are not
    // reused.
    EXPECT_EQ(SM_create_area("again", 0), other);
    for (int i = 0; i < 100; ++i)
        SM_alloc_in_area(other, 1000);
    // Releases the 100 blocks in one call and still counts each as freed, so allocations and frees
    // agree. All chunks go back, but the area itself can be used again at once.
    SM_free_all_in_area(other);
    EXPECT_EQ(pool_blocks(other), 0u);
    SM_statistics_t s = stats(other);
    EXPECT_EQ(s.persistent_allocs, s.persistent_frees);
    EXPECT_EQ(s.persistent_bytes_in_use, 0u);
    EXPECT_NE(SM_alloc_in_area(other, 8), nullptr);
    EXPECT_EQ(SM_validate_all(), 0);
}

// Fills two areas alike and compares the chunks they took. An area created with 1 starts with
// chunks of the machine's allocation granularity; one created with 0 takes multiples of 0x100000
// bytes, which is 1 MiB.
TEST_F(Sm, ChunkSizesOfCreatedAreas)
{
    size_t g = size_t(MACH_ask_allocation_size());
    int small = SM_create_area("small chunks", 1);
    int big = SM_create_area("megabyte chunks", 0);
    std::set<size_t> small_sizes, big_sizes;
    // Each 200-byte block has a footprint of 208. With a granularity of 4096, a chunk holds at
    // most 19 of them, so 17 chunks hold at most 323 and the 400 blocks force larger chunks to
    // appear.
    for (int i = 0; i < 400; ++i) {
        SM_alloc_in_area(small, 200);
        SM_alloc_in_area(big, 200);
    }
    auto sizes = [](int area) {
        std::vector<size_t> out;
        BSM_pool_iterator_t it;
        BSM_pool_init_iterator(SM_ask_bsm_pool(area), &it);
        while (BSM_pool_next_iterator(&it))
            out.push_back(it.size);
        return out;
    };
    std::vector<size_t> s = sizes(small);
    ASSERT_GT(s.size(), 17u);
    size_t at_granularity = 0, doubled = 0;
    // Each comparison adds 0 or 1, so these are counts of chunks of exactly one and exactly two
    // granules.
    for (size_t z : s) {
        at_granularity += z == g;
        doubled += z == 2 * g;
    }
    // The 17th chunk is still requested while the pool holds 16, which is not more than 16. The
    // 18th is the first to be doubled.
    EXPECT_EQ(at_granularity, 17u); /* doubling starts once the pool holds more than 16 chunks */
    EXPECT_GE(doubled, 1u);
    for (size_t z : sizes(big))
        EXPECT_EQ(z % 0x100000, 0u);
    EXPECT_EQ(SM_validate_all(), 0);
}

// Aligning a block can leave free space in front of it. The test checks the alignment itself, then
// that such a gap returns to the free list and serves a small request.
TEST_F(Sm, MemalignGivesAlignedBlocksAndReusesTheGap)
{
    int area = SM_create_area("aligned", 0);
    SM_alloc_in_area(area, 8); /* makes the chunk's free block unaligned */
    for (int alignment : {8, 16, 64, 256, 4096}) {
        void *p = SM_memalign(area, alignment, 100);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % uintptr_t(alignment), 0u) << alignment;
        EXPECT_EQ(SM_length(p), 100);
        std::memset(p, 1, 100);
        EXPECT_EQ(SM_validate(p), 0);
    }
    char *q = static_cast<char *>(SM_memalign(area, 64, 100));
    auto gaps = free_blocks(area);
    ASSERT_FALSE(gaps.empty());
    // Keeps the last match in address order, so it ends on the small free block nearest below q.
    // There may be none, depending on where the addresses fall, and then the reuse check is
    // skipped.
    char *gap = nullptr;
    for (auto &f : gaps)
        if (f.first < q && f.second <= 64)
            gap = f.first;
    if (gap) {
        // A free block has a payload of at least 16, so 8 bytes fit into the gap, and the result
        // must lie below q.
        void *small = SM_alloc_in_area(area, 8);
        EXPECT_LT(static_cast<char *>(small), q);
    }
    EXPECT_EQ(SM_validate_all(), 0);
    // SM_memalign refuses the persistent area, which SM_alloc_in_area accepts.
    EXPECT_EQ(raised_code([&] { SM_memalign(1, 64, 10); }), SM_ERR_SYSTEM_AREA);
    EXPECT_EQ(raised_code([&] { SM_memalign(area, 64, -5); }), SM_ERR_BAD_SIZE);
    EXPECT_EQ(SM_memalign(area, 64, 0), nullptr);
}

// Sizes are ints, so a product or an added overhead can wrap to a small value and yield a block
// shorter than asked for. Each case must raise the bad size error before any block is returned.
TEST_F(Sm, SizesNearTheLimitAreRefusedNeverShort)
{
    // Traces of the sums: 65536 * 65536 and (1 << 20) * (1 << 12) are both 2^32, which is 0 in 32
    // bits; 0x10000 * 0x8001 is 2147549184, above INT_MAX; INT_MAX - 10 fits, but not once 16 link
    // bytes are added; the string copy needs one more byte than INT_MAX for its terminator.
    struct Case {
        const char *what;
        void *(*call)();
    } cases[] = {
        {"calloc overflow", [] { return SM_calloc(65536, 65536); }},
        {"calloc negative", [] { return SM_calloc(-1, 4); }},
        {"calloc persistent", [] { return SM_calloc_persistent(0x10000, 0x8001); }},
        {"transient INT_MAX", [] { return SM_alloc(INT_MAX); }},
        {"transient links overflow", [] { return SM_alloc(INT_MAX - 10); }},
        {"persistent INT_MAX", [] { return SM_alloc_persistent(INT_MAX); }},
        {"persistent past chunk limit", [] { return SM_alloc_persistent(0x7FF00000); }},
        {"negative", [] { return SM_alloc(-1); }},
        {"ncopy", [] { return static_cast<void *>(SM_string_ncopy("x", INT_MAX)); }},
        {"crealloc", [] { return SM_crealloc(nullptr, 1 << 20, 1 << 12); }},
    };
    for (const Case &c : cases) {
        // A marker that no allocation returns. If it is still there afterwards, the call was left
        // by the error and did not return, not even null.
        void *result = reinterpret_cast<void *>(1);
        EXPECT_EQ(raised_code([&] { result = c.call(); }), SM_ERR_BAD_SIZE) << c.what;
        EXPECT_EQ(result, reinterpret_cast<void *>(1)) << c.what; /* raised, nothing returned */
    }
    std::string message;
    raised_code([] { SM_alloc(-7); }, &message);
    EXPECT_EQ(message, "Bad size (-7) for allocation request");
    // A size of zero is not an error: the answer is null, and callers must tell it apart from a
    // failure, which raises.
    EXPECT_EQ(SM_alloc(0), nullptr);
    EXPECT_EQ(SM_calloc(0, 100), nullptr);
}

TEST(SmLimit, OutOfMemoryIsReportedOnceWithStatistics)
{
    // Must be set before the start. 0x800000 is 8 MiB, half of the 16 << 20 = 16777216 bytes
    // requested below.
    setenv("BSM_PSEUDO_VM_LIMIT", "0x800000", 1);
    SYS_init_basics();
    std::string message;
    EXPECT_EQ(raised_code([] { SM_alloc_persistent(16 << 20); }, &message), SM_ERR_NO_MEMORY);
    EXPECT_EQ(message, "Run out of space whilst trying to allocate block of 16777216 bytes");
    // A refused request leaves the manager working: a small block still fits, and the structures
    // validate.
    EXPECT_NE(SM_alloc_persistent(1000), nullptr);
    EXPECT_EQ(SM_validate_all(), 0);
}

TEST_F(Sm, ErrorTextsOfTheStorageManager)
{
    // The texts are compared character for character, so a change of spelling in the message table
    // has to be made here too. A null entry means the number must have no text; 927 checks that
    // the range ends at 926.
    const std::pair<int, const char *> texts[] = {
        {901, "Invalid address found in Storage Manager"},
        {902, "Bad size for allocation request in Storage Manager"},
        {903, "Out of memory in Storage Manager"},
        {904, "Attempt to free already free memory in Storage Manager"},
        {905, "Invalid Storage Manager mark identifier specified"},
        {906, "Invalid trailer found in Storage Manager block"},
        {907, "Storage Manager overwritten"},
        {908, "Storage Manager operation attempted on free block"},
        {909, "Bad type passed to Storage Manager"},
        {910, "Operation attempted on persistant Storage Manager block"},
        {911, "Operation attempted on transient Storage Manager block"},
        {912, "Bad state passed to Storage Manager"},
        {913, "Unexpected zero size Storage Manager block found"},
        {914, "Storage Manager corrupted"},
        {915, nullptr},
        {916, nullptr},
        {917, "Found more transient Storage Manager blocks than expected"},
        {918, "Found more persistent Storage Manager blocks than expected"},
        {919, "Storage Manager free chain corrupt"},
        {920, "Invalid storage area identifier"},
        {921, "Operation invalid on system storage area"},
        {922, "Memory block not allocated in correct area"},
        {923, "Invalid Storage Manager option specified"},
        {924, "Internal Storage Manager assertion failure"},
        {925, "SM_free disabled on this area"},
        {926, "SM_free_in_area called with inconsistent arguments"},
        {927, nullptr},
    };
    for (auto &[number, text] : texts) {
        const char *decoded = ERROR_decode(number);
        if (text)
            EXPECT_STREQ(decoded, text) << number;
        else
            EXPECT_EQ(decoded, nullptr) << number;
    }
    std::string message;
    EXPECT_EQ(raised_code([] { SM_set_option(3, 1); }, &message), SM_ERR_BAD_OPTION);
    EXPECT_EQ(message, "Bad SM option 3 specified");
    // SM_set_markpoint reports the missing support by raising, whereas SM_set_area_backable
    // returns a status, and gives a different one for the persistent area than for a created area.
    EXPECT_EQ(raised_code([] { SM_set_markpoint(); }, &message), ERROR_INTERNAL);
    EXPECT_EQ(message, "Undo of BSM pools not supported on this machine");
    EXPECT_EQ(SM_set_area_backable(1), BSM_STATUS_BAD_POOL);
    EXPECT_EQ(SM_set_area_backable(SM_create_area("b", 0)), BSM_STATUS_NO_UNDO);
}

// The checking level gives the defaults and SM_OPTIONS then changes them letter by letter, in
// either case. A minus turns the following letter off, and unknown characters are skipped: at
// level 1, "x+-p?" ends with only pad off. Without check, pad and fill stay off, so "PF" at level
// 0 gives nothing and "-C" at level 2 clears all three.
TEST(SmOptions, OptionsFollowTheCheckingLevelAndSmOptions)
{
    struct Case {
        int level;
        const char *value; /* null: unset */
        int check, pad, fill;
    } cases[] = {
        {0, nullptr, 0, 0, 0}, {1, nullptr, 1, 1, 1}, {2, "-C", 0, 0, 0}, {0, "PF", 0, 0, 0},
        {0, "CPF", 1, 1, 1},   {0, "cp", 1, 1, 0},    {1, "-F", 1, 1, 0}, {1, "x+-p?", 1, 0, 1},
    };
    // The modules below the manager are started by hand, so that each case can run its own SM_init
    // and SM_exit.
    MACH_init_module();
    ERROR_init_module_no_log_file();
    for (const Case &c : cases) {
        // Level and variable are both set before SM_init, and SM_exit closes the case, so the next
        // one starts from its own settings.
        MACH__checking_level = c.level;
        if (c.value)
            setenv("SM_OPTIONS", c.value, 1);
        else
            unsetenv("SM_OPTIONS");
        ASSERT_TRUE(SM_init(nullptr));
        EXPECT_EQ(SM_ask_option(SM_OPTION_CHECK), c.check) << c.level << " " << (c.value ? c.value : "");
        EXPECT_EQ(SM_ask_option(SM_OPTION_PAD), c.pad) << c.level << " " << (c.value ? c.value : "");
        EXPECT_EQ(SM_ask_option(SM_OPTION_FILL), c.fill) << c.level << " " << (c.value ? c.value : "");
        ASSERT_TRUE(SM_exit());
    }
    /* Pad and fill only with check. */
    unsetenv("SM_OPTIONS");
    // The loop ended at level 1, which would turn the options on by default.
    MACH__checking_level = 0;
    SM_init(nullptr);
    // Without check the request is ignored without an error, and the option still reads 0.
    SM_set_option(SM_OPTION_PAD, 1);
    EXPECT_EQ(SM_ask_option(SM_OPTION_PAD), 0);
    SM_set_option(SM_OPTION_CHECK, 1);
    SM_set_option(SM_OPTION_PAD, 1);
    EXPECT_EQ(SM_ask_option(SM_OPTION_PAD), 1);
    // Switching check off takes pad with it, so the pair can never be left as pad without check.
    SM_set_option(SM_OPTION_CHECK, 0);
    EXPECT_EQ(SM_ask_option(SM_OPTION_PAD), 0);
    EXPECT_TRUE(SM_set_check_on_free(1));
    EXPECT_TRUE(SM_ask_check_on_free());
    SM_exit();
}

TEST_F(Sm, PadCatchesAnOverrunAndTheWholeCheckAnOverwrittenTrailer)
{
    // Check has to come first, since pad is ignored while check is off.
    SM_set_option(SM_OPTION_CHECK, 1);
    void *before = SM_alloc_persistent(5); /* made before pad is on: padded when it comes on */
    SM_set_option(SM_OPTION_PAD, 1);
    EXPECT_EQ(SM_validate(before), 0);
    auto *p = static_cast<char *>(SM_alloc_persistent(5));
    auto *t = static_cast<char *>(SM_alloc(5));
    EXPECT_EQ(SM_validate(p), 0);
    EXPECT_EQ(SM_validate_all(), 0);
#if !defined(KV_SANITIZE) /* the sanitizer build stops at the overrun itself (see below) */
    // A 5-byte block has a payload of 16, so bytes 5 to 15 are slack. This writes the first byte
    // past the caller's size, which is a pad byte.
    p[5] = 'x';
    EXPECT_EQ(SM_validate(p), SM_ERR_OVERWRITTEN);
    EXPECT_EQ(SM_validate_all(), SM_ERR_OVERWRITTEN);
    std::string message;
    // The free is refused and p stays allocated, so the block can be repaired and checked again
    // below.
    EXPECT_EQ(raised_code([&] { SM_free(p); }, &message), SM_ERR_OVERWRITTEN);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Block (&%p) overwritten", static_cast<void *>(p));
    EXPECT_EQ(message, expected);
    // Puts the pad byte back, after which the block validates.
    p[5] = 'U';
    EXPECT_EQ(SM_validate(p), 0);
    /* An overwritten trailer. */
    int32_t saved;
    // The trailer starts right after the 16-byte payload, at p + 16. It is saved so that the
    // damage can be undone.
    std::memcpy(&saved, p + 16, 4);
    std::memcpy(p + 16, "\1\2\3\4", 4);
    EXPECT_EQ(SM_validate(p), SM_ERR_BAD_TRAILER);
    EXPECT_EQ(SM_validate_all(), SM_ERR_BAD_TRAILER);
    std::memcpy(p + 16, &saved, 4);
    /* A broken free-list link. */
    void *q = SM_alloc_persistent(64);
    // A live block after q, so that q does not merge with free space behind it when freed.
    SM_alloc_persistent(8);
    SM_free(q);
    void *saved_link;
    // Once q is free, the first 8 bytes of its payload hold a free-list link. Clearing them breaks
    // the chain, and they must be restored before the last validation and before any further
    // allocation.
    std::memcpy(&saved_link, q, 8);
    std::memset(q, 0, 8);
    EXPECT_EQ(SM_validate_all(), SM_ERR_FREE_CHAIN);
    std::memcpy(q, &saved_link, 8);
#endif
    EXPECT_EQ(SM_validate_all(), 0);
    SM_free(t);
}

#if defined(KV_SANITIZE)
/* The sanitizer build poisons slack, bookkeeping and free memory: an overrun inside a storage
   manager block stops the program at once. */
TEST(SmSanitizer, OverrunInsideABlockIsCaught)
{
    // In this style the child process runs the test binary again, so each case starts the manager
    // in a new process and the parent never starts it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each case writes one byte next to or inside a block where the caller owns nothing. The
    // volatile pointers keep the compiler from dropping stores whose result is never read.
    struct Case {
        const char *what;
        void (*run)();
    } cases[] = {
        {"slack of a persistent block", [] { static_cast<volatile char *>(SM_alloc_persistent(5))[5] = 1; }},
        {"trailer of a persistent block", [] { static_cast<volatile char *>(SM_alloc_persistent(16))[16] = 1; }},
        {"chain links of a transient block", [] { static_cast<volatile char *>(SM_alloc(8))[8] = 1; }},
        {"freed block", [] {
             // The 8-byte block keeps the chunk when p is freed. Byte 20 lies beyond the 16 bytes
             // used for free-list links, inside the unused part of the free block.
             auto *p = static_cast<volatile char *>(SM_alloc_persistent(40));
             SM_alloc_persistent(8);
             SM_free(const_cast<char *>(p));
             p[20] = 1;
         }},
        {"header", [] { static_cast<volatile char *>(SM_alloc_persistent(8))[-2] = 1; }},
    };
    for (const Case &c : cases)
        EXPECT_DEATH(
            {
                SYS_init_basics();
                c.run();
            },
            "AddressSanitizer") << c.what;
}
#endif

// Takes the totals before and after a few calls and compares the differences, then checks that a
// single area's record counts only that area.
TEST_F(Sm, StatisticsRecords)
{
    SM_statistics_t before;
    SM_ask_statistics(&before);
    int area = SM_create_area("counted", 0);
    void *a = SM_alloc_in_area(area, 100);
    void *b = SM_alloc_persistent(50);
    void *t = SM_alloc(30);
    SM_free(a);
    SM_statistics_t s;
    SM_ask_statistics(&s);
    // Of the two persistent blocks only b is still live, giving 50 bytes, although both count as
    // allocations.
    EXPECT_EQ(s.persistent_bytes_in_use - before.persistent_bytes_in_use, 50u);
    EXPECT_EQ(s.persistent_allocs - before.persistent_allocs, 2u);
    EXPECT_EQ(s.persistent_frees - before.persistent_frees, 1u);
    // The peak was reached while a and b were both live, 100 + 50 bytes above the start, and
    // freeing a does not lower it.
    EXPECT_GE(s.persistent_max_bytes_in_use, before.persistent_bytes_in_use + 150u);
    EXPECT_EQ(s.transient_bytes_in_use - before.transient_bytes_in_use, 30u);
    // 30 bytes round up to 32, plus 16 link bytes and 8 bookkeeping, giving 56.
    EXPECT_EQ(s.transient_bytes_with_overhead - before.transient_bytes_with_overhead, 56u);
    EXPECT_GT(s.transient_bytes_from_bsm, 0u);
    SM_statistics_t one = stats(area);
    EXPECT_EQ(one.persistent_allocs, 1u);
    EXPECT_EQ(one.persistent_frees, 1u);
    EXPECT_EQ(one.persistent_max_bytes_in_use, 100u);
    EXPECT_EQ(one.transient_allocs, 0u);
    SM_statistics_t tr = stats(SM_TRANSIENT_AREA);
    EXPECT_EQ(tr.persistent_allocs, 0u);
    EXPECT_EQ(raised_code([] { stats(99); }), SM_ERR_INVALID_AREA);
    SM_free(b);
    SM_free(t);
}

TEST_F(Sm, ZeroingAndStrings)
{
    auto *z = static_cast<unsigned char *>(SM_calloc(10, 7));
    ASSERT_EQ(SM_length(z), 70);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(z[i], 0);
    // A nonzero pattern in the old 70 bytes shows where clearing begins: byte 69 must survive the
    // growth to 140, and byte 70 must be 0.
    std::memset(z, 0xAB, 70);
    z = static_cast<unsigned char *>(SM_crealloc(z, 20, 7));
    EXPECT_EQ(z[69], 0xAB);
    for (int i = 70; i < 140; ++i)
        EXPECT_EQ(z[i], 0) << i;
    int area = SM_create_area("strings", 0);
    auto *y = static_cast<int *>(SM_calloc_in_area(area, 3, 4));
    EXPECT_EQ(y[0] | y[1] | y[2], 0);
    // The block grows from 3 to 5 elements, so elements 3 and 4 are the new part that must be
    // cleared.
    y = static_cast<int *>(SM_crealloc_in_area(area, y, 5, 4));
    EXPECT_EQ(y[3] | y[4], 0);
    EXPECT_EQ(SM_ask_type(SM_crealloc_persistent(nullptr, 2, 2)), 1);

    // The block has room for the count plus a terminator, 5 bytes here, and what the shorter
    // source does not fill is set to zero.
    char *n = SM_string_ncopy("ab", 4);
    EXPECT_EQ(SM_length(n), 5);
    EXPECT_EQ(std::memcmp(n, "ab\0\0\0", 5), 0);
    char *c = SM_string_copy("hello");
    EXPECT_STREQ(c, "hello");
    EXPECT_EQ(SM_ask_type(c), 2);
    char *pc = SM_string_copy_persistent("hello");
    char *ac = SM_string_copy_in_area(area, "area text");
    EXPECT_EQ(SM_ask_area(ac), area);
    // Appending may move the string, so the returned pointer replaces the old one. The result
    // stays in the area of the original block.
    pc = SM_string_append(pc, " world");
    EXPECT_STREQ(pc, "hello world");
    EXPECT_EQ(SM_ask_type(pc), 1);
    // At most 6 characters are taken, " there", and a terminator is added.
    c = SM_string_nappend(c, " there and back", 6);
    EXPECT_STREQ(c, "hello there");
    EXPECT_EQ(SM_ask_type(c), 2);
    ac = SM_string_append(ac, "!"); /* a created area's string stays in its area */
    EXPECT_STREQ(ac, "area text!");
    EXPECT_EQ(SM_ask_area(ac), area);
    char *pn = SM_string_ncopy_persistent("abcdef", 3);
    EXPECT_STREQ(pn, "abc");
    EXPECT_EQ(SM_ask_type(pn), 1);
}

TEST_F(Sm, ResourceTrackingOfAreas)
{
    int area = SM_create_area("tracked", 0);
    EXPECT_FALSE(SM_ask_resource_tracking(area));
    EXPECT_TRUE(SM_ask_tracking_allowed(area));
    SM_start_resource_tracking(area);
    EXPECT_TRUE(SM_ask_resource_tracking(area));
    void *a = SM_alloc_in_area(area, 10);
    void *b = SM_alloc_in_area(area, 10);
    // Reaches into the internal area record, because the tracker must be asked directly whether it
    // holds a given address.
    sm::Area *rec = sm::area_at(area);
    EXPECT_TRUE(RSRCTRK_active_resource(rec->tracking, a));
    SM_free(a);
    EXPECT_FALSE(RSRCTRK_active_resource(rec->tracking, a));
    // After a resize the tracker must know the address that was returned, whether or not the block
    // moved.
    b = SM_realloc_in_area(area, b, 2000);
    EXPECT_TRUE(RSRCTRK_active_resource(rec->tracking, b));
    // Empties the tracker's list without freeing anything: b is no longer listed but is still
    // allocated, and is freed at the end.
    SM_zero_area_allocators(area);
    EXPECT_FALSE(RSRCTRK_active_resource(rec->tracking, b));
    // Blocks allocated from here on are not recorded, and starting tracking again is refused with
    // the invalid area error, although the area exists.
    SM_area_forbid_tracking(area);
    void *c = SM_alloc_in_area(area, 10);
    EXPECT_FALSE(RSRCTRK_active_resource(rec->tracking, c));
    SM_stop_resource_tracking(area);
    EXPECT_FALSE(SM_ask_resource_tracking(area));
    EXPECT_EQ(raised_code([&] { SM_start_resource_tracking(area); }), SM_ERR_INVALID_AREA); /* forbidden */
    EXPECT_EQ(raised_code([] { SM_ask_resource_tracking(99); }), SM_ERR_INVALID_AREA);
    SM_free(b);
    SM_free(c);
    EXPECT_EQ(SM_validate_all(), 0);
}

TEST(SmTracking, SmOptionsTTracksTransientBlocks)
{
    // Set before the start, so that tracking is already on when the first transient block of the
    // test is made.
    setenv("SM_OPTIONS", "T", 1);
    SYS_init_basics();
    EXPECT_TRUE(SM_ask_resource_tracking(SM_TRANSIENT_AREA));
    void *p = SM_alloc(20);
    // The answer is a string in a storage manager block that belongs to the caller, hence the
    // SM_free below.
    char *site = nullptr;
    RSRCTRK_ask_creation_site(sm::area_at(0)->tracking, p, &site);
    ASSERT_NE(site, nullptr);
    EXPECT_NE(std::strchr(site, '\n'), nullptr);
    SM_free(site);
    SM_free(p);
}

TEST(SmStart, AllocationBeforeStartStartsTheManagerAndTerminationRestartsIt)
{
    /* An allocation before any start works (the error system registers its ranges early). */
    void *early = SM_alloc_persistent(100);
    ASSERT_NE(early, nullptr);
    std::strcpy(static_cast<char *>(early), "early");
    SYS_init_basics(); /* adopts the running manager with the standard handler */
    EXPECT_STREQ(static_cast<char *>(early), "early");
    EXPECT_EQ(SM_ask_type(early), 1);
    EXPECT_EQ(raised_code([] { SM_alloc(-1); }), SM_ERR_BAD_SIZE);
    EXPECT_STREQ(ERROR_decode(902), "Bad size for allocation request in Storage Manager");
    SYS_terminate();
    // After termination the call returns an error code without raising, and early must not be used
    // any more.
    EXPECT_EQ(SM_validate(early), SM_ERR_NOT_INITIALISED);
    SYS_init_basics();
    // The message texts must be registered again by the second start, not only by the first.
    EXPECT_STREQ(ERROR_decode(902), "Bad size for allocation request in Storage Manager");
    EXPECT_EQ(raised_code([] { SM_alloc(-1); }), SM_ERR_BAD_SIZE);
    void *p = SM_alloc(10);
    EXPECT_EQ(SM_validate(p), 0);
    EXPECT_EQ(SM_validate_all(), 0);
}

TEST(SmStart, ConflictingHandlersAreRefused)
{
    MACH_init_module();
    ERROR_init_module_no_log_file();
    // Installs a handler of its own, so the start through SM_init_module meets one that differs.
    // The refusal ends the process with status 1, which EXPECT_EXIT observes in a child process.
    SM_init([](int, void *, long) {});
    EXPECT_EXIT(SM_init_module(), ::testing::ExitedWithCode(1),
                "Attempt to set up conflicting error handlers for the SM");
}

TEST_F(Sm, FreeAllTransientEmptiesTheChainAndTheMarks)
{
    SM_set_mark();
    // Sizes 1 to 50 cover many roundings. With the two mark records this makes 52 allocations, all
    // of which the single call below must release.
    for (int i = 0; i < 50; ++i)
        SM_alloc(i + 1);
    SM_set_mark();
    SM_free_all_transient();
    SM_statistics_t s = stats(SM_TRANSIENT_AREA);
    EXPECT_EQ(s.transient_allocs, s.transient_frees);
    EXPECT_EQ(s.transient_bytes_in_use, 0u);
    // The marks are gone together with the blocks, so an id from before the call is refused.
    EXPECT_EQ(raised_code([] { SM_free_to_mark(1); }), SM_ERR_BAD_MARK);
    EXPECT_EQ(SM_validate_all(), 0);
}

} // namespace
