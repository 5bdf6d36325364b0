// Basic storage manager: blocks, pools, the release cache, the pseudo-VM limit, statistics,
// iteration, the monitor and the undo hooks.
//
// 64-bit figures: a block entry is 64 bytes and a pool record 128 bytes, so a growth step of
// either table is one allocation granularity (G/64 entries, G/128 records; G is the page size
// here), a pool's overhead is 128 plus 64 per live block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/bsm.h>
#include <torvo/error.h>
#include <torvo/mach.h>

#include "foundation/bsm_internal.h"
#include "foundation/error_internal.h"

namespace {

constexpr size_t kMB = 0x100000;

// SetUp starts MACH and then BSM, and TearDown closes BSM, so a test can count on the two built-in
// pools, a first new pool id of 2 and statistics that begin at zero. The release cache is the
// exception: it outlives BSM_exit_module, so regions freed earlier in the same process can still
// be in it.
class Bsm : public ::testing::Test {
protected:
    void SetUp() override
    {
        MACH_init_module();
        MACH_set_checking_from_env("KVII_CHECKING_LEVEL");
        BSM_init_module();
    }
    void TearDown() override { BSM_exit_module(); }
};

TEST_F(Bsm, BlockSizesRoundToMegabytes)
{
    struct Case {
        size_t asked, actual;
    } cases[] = {{0, kMB}, {1, kMB}, {kMB, kMB}, {kMB + 1, 2 * kMB}, {5 * kMB - 1, 5 * kMB}};
    for (const Case &c : cases) {
        size_t actual = 0;
        // Starting at -1 makes the check for 0 below prove that the call wrote the status.
        int status = -1;
        void *p = BSM_pool_alloc_block(0, c.asked, &actual, &status);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(actual, c.actual) << c.asked;
        int index = -1;
        // The last byte of the rounded size must belong to the block: for a request of 1 byte that
        // is offset 1048575, far beyond what was asked.
        EXPECT_EQ(BSM_pool_locate(static_cast<char *>(p) + actual - 1, &index), 0);
        EXPECT_EQ(BSM_free(p), 0);
    }
    EXPECT_EQ(BSM_ask_block_size(), kMB);
}

TEST_F(Bsm, LocateFindsInteriorAddressesButFreeWantsTheStart)
{
    int status = 0;
    std::vector<char *> blocks;
    // With a 4096-byte granularity a step holds 4096 / 64 = 64 entries, so 300 blocks take five
    // steps.
    for (int i = 0; i < 300; ++i) /* several growth steps of the block table */
        blocks.push_back(static_cast<char *>(BSM_alloc(8192, &status)));
    for (char *b : blocks) {
        int index = -1;
        ASSERT_EQ(BSM_pool_locate(b + 100, &index), 0);
        EXPECT_EQ(BSM_ask_block_user_ptr(nullptr, index), nullptr);
        EXPECT_EQ(BSM__pool_locate_block_p(b + 8191)->start, b);
        EXPECT_TRUE(BSM_valid_address(b));
    }
    char *b = blocks[7];
    int index = -1;
    EXPECT_EQ(BSM_free(b + 100), BSM_STATUS_BAD_ADDRESS);
    // The refused free must have left the block in the table. This lookup proves it, and it also
    // sets index to the entry of blocks[7] for the user pointer calls that follow.
    EXPECT_EQ(BSM_pool_locate(b + 100, &index), 0);
    BSM_set_block_user_ptr(nullptr, index, b);
    EXPECT_EQ(BSM_ask_block_user_ptr(nullptr, index), b);
    /* The end of a block is not in it (unless another block starts there). */
    BSM_block_t *e = BSM__pool_locate_block_p(b);
    BSM_block_t *at_end = BSM__pool_locate_block_p(e->end);
    EXPECT_TRUE(at_end == nullptr || at_end->start == e->end);
    int dummy = 0;
    EXPECT_EQ(BSM_pool_locate(reinterpret_cast<char *>(&dummy), &index), -1);
    EXPECT_EQ(index, -1);
    int count = 0;
    // The walk returns the number of blocks visited while the callback counts them through the
    // untyped data pointer; both have to reach 300.
    EXPECT_EQ(BSM__for_all_blocks([](BSM_block_t *, void *d) { ++*static_cast<int *>(d); }, &count), 300);
    EXPECT_EQ(count, 300);
    for (char *p : blocks)
        EXPECT_EQ(BSM_free(p), 0);
    EXPECT_FALSE(BSM_valid_address(b));
}

TEST_F(Bsm, ReleaseCacheServesTheSameSize)
{
    int status = 0;
    void *a = BSM_alloc(64 * 1024, &status);
    ASSERT_EQ(BSM_free(a), 0);
    // The counts run 1 after a is freed, 0 when b takes that region back, 1 after b is freed,
    // still 1 with c in use, 2 once c is freed, and 0 after both sizes are allocated again. They
    // are absolute counts, not differences, so a region cached earlier in the same process would
    // show in them.
    EXPECT_EQ(BSM__cached_regions(), 1);
    void *b = BSM_alloc(64 * 1024, &status);
    EXPECT_EQ(b, a);
    EXPECT_EQ(BSM__cached_regions(), 0);
    ASSERT_EQ(BSM_free(b), 0);
    void *c = BSM_alloc(128 * 1024, &status); /* another size: a region of its own */
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, a);
    EXPECT_EQ(BSM__cached_regions(), 1);
    ASSERT_EQ(BSM_free(c), 0);
    EXPECT_EQ(BSM_alloc(64 * 1024, &status), a);
    EXPECT_EQ(BSM_alloc(128 * 1024, &status), c);
    /* Regions above 1 MB are given back at once. */
    void *d = BSM_alloc(2 * kMB, &status);
    ASSERT_EQ(BSM_free(d), 0);
    EXPECT_EQ(BSM__cached_regions(), 0);
    /* The cache is bounded: the oldest regions go back to the system. */
    std::vector<void *> many;
    for (int i = 0; i < 1100; ++i)
        many.push_back(BSM_alloc(4096, &status));
    // The blocks are freed in the order of allocation, so many.back() becomes the newest cached
    // region and is the first to be handed out. With 1100 frees and 1024 places, 76 regions are
    // dropped from the old end.
    for (void *p : many)
        BSM_free(p);
    EXPECT_EQ(BSM__cached_regions(), 1024);
    EXPECT_EQ(BSM_alloc(4096, &status), many.back()); /* newest first */
}

// This test does without the fixture because the variable has to be in the environment before
// BSM_init_module runs; each case sets it, starts BSM and closes it again.
TEST(BsmLimit, PseudoVmLimitCountsTableGrowth)
{
    // A limit of 1 MB is too small for a 1 MB block because the block table's first step counts as
    // well. The octal text is 4 * 8^6 + 1 * 8^4 = 1048576 + 4096 = 1052672, the block plus one
    // step of 4096 bytes.
    struct Case {
        const char *limit;
        bool first_block_fits;
    } cases[] = {{"0x100000", false}, {"1048576", false}, {"04010000", true}}; /* octal: 1 MB + 4 KB */
    MACH_init_module();
    size_t g = size_t(MACH_ask_allocation_size());
    for (const Case &c : cases) {
        setenv("BSM_PSEUDO_VM_LIMIT", c.limit, 1);
        BSM_init_module();
        size_t actual = 0;
        int status = 0;
        void *p = BSM_pool_alloc_block(0, kMB, &actual, &status);
        EXPECT_EQ(p != nullptr, c.first_block_fits) << c.limit;
        EXPECT_EQ(status, c.first_block_fits ? 0 : BSM_STATUS_NO_MEMORY);
        if (p)
            BSM_free(p);
        BSM_exit_module();
    }
    /* A total exactly at the limit is allowed: the first table step (one granularity) plus the
       block. */
    std::string exact = std::to_string(kMB + g);
    setenv("BSM_PSEUDO_VM_LIMIT", exact.c_str(), 1);
    BSM_init_module();
    int status = 0;
    void *p = BSM_alloc(kMB, &status);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(BSM_alloc(8, &status), nullptr);
    EXPECT_EQ(status, BSM_STATUS_NO_MEMORY);
    BSM_free(p);
    BSM_exit_module();
    // The environment outlives the test, so a later BSM start in this process would otherwise meet
    // the limit.
    unsetenv("BSM_PSEUDO_VM_LIMIT");
}

TEST_F(Bsm, PoolsAndTheirIds)
{
    // -2 is both the starting value and the end mark of a walk over the pools: -2, 0, 1, -2.
    EXPECT_EQ(BSM_next_pool(-2), 0);
    EXPECT_EQ(BSM_next_pool(0), 1);
    EXPECT_EQ(BSM_next_pool(1), -2);
    EXPECT_STREQ(BSM_ask_pool_name(0), "BSM default pool");
    EXPECT_STREQ(BSM_ask_pool_name(1), "BSM undo pool");
    EXPECT_EQ(BSM_free_pool(0, 1), BSM_STATUS_BAD_POOL);
    EXPECT_EQ(BSM_free_pool(1, 0), BSM_STATUS_BAD_POOL);
    EXPECT_EQ(BSM_free_pool(77, 0), BSM_STATUS_BAD_POOL);
    EXPECT_EQ(BSM_ask_pool_name(2), nullptr);

    int a = BSM_create_pool("a pool name that is longer than thirty-one characters");
    int b = BSM_create_pool(nullptr);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
    EXPECT_STREQ(BSM_ask_pool_name(a), "a pool name that is longer than");
    EXPECT_STREQ(BSM_ask_pool_name(b), "");
    int status = 0;
    EXPECT_NE(BSM_pool_alloc(a, 4096, &status), nullptr);
    EXPECT_NE(BSM_pool_alloc(a, 4096, &status), nullptr);
    EXPECT_EQ(BSM_pool_alloc(99, 4096, &status), nullptr);
    EXPECT_EQ(status, BSM_STATUS_BAD_POOL);
    // With 0 the pool itself stays and its name can still be asked; with 1 the pool is given up,
    // and its id is refused until a new pool receives it.
    EXPECT_EQ(BSM_free_pool(a, 0), 0);
    EXPECT_STREQ(BSM_ask_pool_name(a), "a pool name that is longer than");
    EXPECT_EQ(BSM_free_pool(a, 1), 0);
    EXPECT_EQ(BSM_ask_pool_name(a), nullptr);
    EXPECT_EQ(BSM_free_pool(a, 1), BSM_STATUS_BAD_POOL);
    EXPECT_EQ(BSM_next_pool(1), b);
    EXPECT_EQ(BSM_create_pool("again"), a); /* the freed id comes back */

    /* Many pools move the table into memory of its own; ids stay valid. */
    std::vector<int> ids;
    // With pools 0 to 3 in place these bring the table to 104 records, 104 * 128 = 13312 bytes, or
    // four steps of 4096. The names are read back in a second loop, after the last possible move
    // of the table.
    for (int i = 0; i < 100; ++i)
        ids.push_back(BSM_create_pool(std::to_string(i).c_str()));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(BSM_ask_pool_name(ids[size_t(i)]), std::to_string(i));
}

TEST_F(Bsm, StatisticsPerPoolAndInTotal)
{
    size_t g = size_t(MACH_ask_allocation_size());
    int pool = BSM_create_pool("stats");
    BSM_pool_statistics_t ps;
    ASSERT_EQ(BSM_ask_pool_statistics(pool, &ps), 0);
    EXPECT_EQ(ps.overhead, 128u);
    int status = 0;
    // The two blocks make 12288 + 20480 = 32768 bytes with 128 + 2 * 64 = 256 bytes of overhead.
    // Freeing b leaves 12288 bytes in use, while the maxima stay at 32768 bytes and two blocks.
    void *a = BSM_pool_alloc(pool, 3 * 4096, &status);
    void *b = BSM_pool_alloc(pool, 5 * 4096, &status);
    ASSERT_EQ(BSM_ask_pool_statistics(pool, &ps), 0);
    EXPECT_EQ(ps.n_allocs, 2u);
    EXPECT_EQ(ps.n_bytes, 8u * 4096);
    EXPECT_EQ(ps.n_blocks, 2u);
    EXPECT_EQ(ps.overhead, 128u + 2 * 64);
    BSM_free(b);
    ASSERT_EQ(BSM_ask_pool_statistics(pool, &ps), 0);
    EXPECT_EQ(ps.n_frees, 1u);
    EXPECT_EQ(ps.n_bytes, 3u * 4096);
    EXPECT_EQ(ps.max_n_bytes, 8u * 4096);
    EXPECT_EQ(ps.max_n_blocks, 2u);
    BSM_statistics_t s;
    BSM_ask_statistics(&s);
    EXPECT_EQ(s.n_allocs, 2u);
    EXPECT_EQ(s.n_frees, 1u);
    EXPECT_EQ(s.bytes_in_use, 3u * 4096);
    EXPECT_EQ(s.max_bytes_in_use, 8u * 4096);
    EXPECT_EQ(s.overhead, 2 * g); /* one step of each table */
    // The call returns the old peak and lowers the watermark to the current use, 12288. The
    // maximum printed further down is still 32768, so the recorded maxima are separate from the
    // watermark.
    EXPECT_EQ(BSM_reset_watermark(), 8u * 4096);
    BSM_ask_statistics(&s);
    EXPECT_EQ(s.watermark, 3u * 4096);
    EXPECT_EQ(BSM_ask_pool_statistics(55, &ps), BSM_STATUS_BAD_POOL);
    BSM_free(a);

    char *text = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&text, &size);
    BSM_custom_print_statistics(f, fprintf);
    // The stream is closed before text and size are read because open_memstream brings them up to
    // date on a flush or close. The buffer is then the caller's to free.
    std::fclose(f);
    std::string out(text, size);
    std::free(text);
    EXPECT_EQ(out.rfind("Basic Storage Manager statistics\n================================\n"
                        "bytes in use: 0 (max 32768), n_allocs: 2, n_frees: 2, overhead: ",
                        0),
              0u)
        << out;
    EXPECT_NE(out.find("Pool stats, id 2\n============================\nn_allocs: 2, n_frees: 2, "
                       "n_bytes: 0 (max 32768), n_blocks: 0 (max 2), overhead: 128\n\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Pool BSM default pool, id 0\n"), std::string::npos);
}

TEST_F(Bsm, IteratorWalksOnePoolInAddressOrderAndFreesTheRest)
{
    int pool = BSM_create_pool("walk");
    int other = BSM_create_pool("other");
    int status = 0;
    std::vector<char *> mine;
    // Blocks of the other pool are allocated in between, so a walk that failed to filter by pool
    // would pick them up.
    for (int i = 0; i < 6; ++i) {
        mine.push_back(static_cast<char *>(BSM_pool_alloc(pool, 4096 * size_t(i + 1), &status)));
        BSM_pool_alloc(other, 4096, &status);
    }
    // Allocation need not return rising addresses, so the list is sorted into the order that the
    // iterator has to follow.
    std::sort(mine.begin(), mine.end());
    BSM_pool_iterator_t it;
    EXPECT_EQ(BSM_pool_init_iterator(pool, &it), 0);
    std::vector<char *> seen;
    while (BSM_pool_next_iterator(&it))
        seen.push_back(it.start);
    EXPECT_EQ(seen, mine);

    BSM_pool_init_iterator(pool, &it);
    BSM_pool_next_iterator(&it);
    BSM_pool_next_iterator(&it);
    // After two steps the second of six blocks is the current one, so blocks two to six go and one
    // stays.
    BSM_pool_free_rest(&it); /* the current block and every later one */
    BSM_pool_statistics_t ps;
    BSM_ask_pool_statistics(pool, &ps);
    EXPECT_EQ(ps.n_blocks, 1u);
    BSM_ask_pool_statistics(other, &ps);
    EXPECT_EQ(ps.n_blocks, 6u);
    BSM_pool_init_iterator(other, &it);
    // Without a step after the init, the whole pool counts as the rest and all six blocks go.
    BSM_pool_free_rest(&it);
    BSM_ask_pool_statistics(other, &ps);
    EXPECT_EQ(ps.n_blocks, 0u);
}

// This lives at namespace scope because the monitor receives nothing but a pool id, and a lambda
// without captures cannot reach a local vector.
std::vector<int> monitored;

TEST_F(Bsm, MonitorSeesEveryAllocationAndRelease)
{
    monitored.clear();
    BSM_monitor_fn_t old = BSM_register_monitor([](int pool) { monitored.push_back(pool); });
    EXPECT_EQ(old, nullptr);
    int pool = BSM_create_pool("m");
    int status = 0;
    void *p = BSM_pool_alloc(pool, 4096, &status);
    BSM_free(p);
    EXPECT_EQ(monitored, (std::vector<int>{pool, pool}));
    BSM_register_monitor(nullptr);
}

TEST_F(Bsm, BackablePoolsNeedUndoHooks)
{
    int pool = BSM_create_pool("plain");
    // This pool differs from the plain one in its name alone, and that turns the answer from
    // BSM_STATUS_NO_UNDO into BSM_STATUS_BAD_POOL.
    int persistent = BSM_create_pool("SM system persistent area");
    EXPECT_EQ(BSM_set_pool_backable(pool), BSM_STATUS_NO_UNDO);
    EXPECT_EQ(BSM_set_pool_backable(persistent), BSM_STATUS_BAD_POOL);
    EXPECT_EQ(BSM_set_pool_backable(0), BSM_STATUS_BAD_POOL);
    EXPECT_EQ(BSM_set_pool_backable(1), BSM_STATUS_BAD_POOL);
    EXPECT_FALSE(BSM_is_pool_backable(pool));
    EXPECT_FALSE(BSM_is_pool_backable(0));
    BSM_undo_init();
    ERROR_init_module_no_log_file();
    char message[ERROR_MESSAGE_SIZE];
    EXPECT_EQ(kv::catch_errors([] { BSM_set_markpoint(); }), ERROR_INTERNAL);
    ERROR_ask_last_error(nullptr, nullptr, message);
    EXPECT_STREQ(message, "Undo of BSM pools not supported on this machine");
}

/* Hooks of a pretend undo layer: each accepted block gets a mask block of its own. */
struct UndoLog {
    // The register hook refuses once registered reaches refuse_after; the default of 1000 is more
    // than the blocks this test makes.
    int registered = 0, unregistered = 0, refuse_after = 1000;
    std::vector<int> flags;
} undo_log;

TEST_F(Bsm, UndoHooksReceiveBlocksOfBackablePools)
{
    undo_log = UndoLog{};
    BSM__register_undo_functions(
        [](BSM_block_t *e, int new_block) -> kv_logical {
            if (undo_log.registered >= undo_log.refuse_after)
                return 0;
            ++undo_log.registered;
            undo_log.flags.push_back(new_block);
            int status = 0;
            // What is written through e after this allocation still has to end up in the block's
            // entry; the test looks the entry up afresh and checks undo_mask and spare[0].
            e->undo_mask = BSM_pool_alloc(1, 4096, &status); /* moves table entries */
            e->spare[0] = e->start;
            return 1;
        },
        [](BSM_block_t *) { ++undo_log.unregistered; }, nullptr);
    int pool = BSM_create_pool("backable");
    int status = 0;
    // This block exists before the pool becomes backable, so the hook gets it from
    // BSM_set_pool_backable with 0, while new_block arrives from its own allocation with 1.
    char *old_block = static_cast<char *>(BSM_pool_alloc(pool, 8192, &status));
    EXPECT_EQ(BSM_set_pool_backable(pool), 0);
    EXPECT_TRUE(BSM_is_pool_backable(pool));
    char *new_block = static_cast<char *>(BSM_pool_alloc(pool, 8192, &status));
    ASSERT_NE(new_block, nullptr);
    EXPECT_EQ(undo_log.flags, (std::vector<int>{0, 1}));
    BSM_block_t *e = BSM__pool_locate_block_p(new_block);
    ASSERT_NE(e->undo_mask, nullptr);
    EXPECT_EQ(e->spare[0], new_block);
    BSM_pool_statistics_t undo_pool;
    BSM_ask_pool_statistics(1, &undo_pool);
    EXPECT_EQ(undo_pool.n_blocks, 2u);

    /* A refusal takes the block back: 101, and the pool's blocks are unchanged. */
    undo_log.refuse_after = undo_log.registered;
    EXPECT_EQ(BSM_pool_alloc(pool, 8192, &status), nullptr);
    EXPECT_EQ(status, BSM_STATUS_NO_MEMORY);
    BSM_pool_statistics_t ps;
    BSM_ask_pool_statistics(pool, &ps);
    EXPECT_EQ(ps.n_blocks, 2u);

    /* Releasing a block unregisters it and releases its mask block too. */
    EXPECT_EQ(BSM_free(old_block), 0);
    EXPECT_EQ(undo_log.unregistered, 1);
    BSM_ask_pool_statistics(1, &undo_pool);
    EXPECT_EQ(undo_pool.n_blocks, 1u);
    BSM_free(new_block);
    BSM__register_undo_functions(nullptr, nullptr, nullptr);
}

TEST_F(Bsm, ExitGivesEverythingBackAndRestartsClean)
{
    int pool = BSM_create_pool("gone");
    int status = 0;
    BSM_pool_alloc(pool, 4096, &status);
    BSM_alloc(kMB, &status);
    BSM_exit_module();
    BSM_statistics_t s;
    // The statistics can be asked while BSM is closed, and they read zero although two blocks were
    // never freed.
    BSM_ask_statistics(&s);
    EXPECT_EQ(s.n_allocs, 0u);
    EXPECT_EQ(s.bytes_in_use, 0u);
    EXPECT_EQ(BSM_next_pool(1), -2);
    EXPECT_GE(BSM__cached_regions(), 1); /* the cache serves the next start */
    // The second start gives the exit in TearDown something to close; id 2 for the next pool shows
    // that the earlier one is forgotten.
    BSM_init_module();
    EXPECT_EQ(BSM_create_pool("fresh"), 2);
}

} // namespace
