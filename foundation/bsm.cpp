/*
 * Basic storage manager (BSM): the lowest memory layer of the library.
 *
 * It takes regions straight from the operating system (mmap), keeps every block it handed out
 * in one table sorted by start address, groups the blocks into named pools and keeps statistics
 * per pool and in total. It never carves a block into smaller pieces: the storage manager builds
 * its areas on one pool each and carves its chunks itself.
 *
 * How it works
 *  - The block table is one array of 64-byte entries sorted by ascending start, grown by one
 *    allocation granularity G at a time (G/64 entries a step), in memory of its own taken from
 *    the system. Lookup of an address is a binary search with a quick reject above the highest
 *    end.
 *  - The pool table starts as a static table of the two pools that always exist, pool 0
 *    "BSM default pool" and pool 1 "BSM undo pool"; the first third pool moves it into a region
 *    of one granularity (G/128 records), and each growth adds as many.
 *  - Release cache: regions of at most 1 MB are kept instead of being given back, so that a
 *    region released and taken again at the same size costs no system round trip and no page
 *    faults (a busy storage manager frees and takes whole chunks all the time). A request takes
 *    the newest cached region of exactly its size. The cache holds up to 1024 regions and no
 *    more bytes than the peak of bytes in use (at most 1 GB), so a program keeps at most what
 *    it once used; beyond that the oldest regions go back to the system.
 *  - Overhead: the global overhead grows by the bytes of every growth step of either table; a
 *    pool's overhead is its record plus one block entry per live block.
 *
 * Invariants between calls
 *  - blocks[0 .. n_blocks) is sorted by start; highest_end is the end of the last entry.
 *  - bytes_in_use is the sum of the sizes of live blocks; each pool's n_bytes likewise.
 *  - Pools 0 and 1 are always in use.
 *
 * Every operation reports failure by a status and never raises, except the release-path
 * assertion at checking level 1 or more and BSM_set_markpoint.
 *
 * Under AddressSanitizer the storage manager poisons parts of the regions handed out here; a
 * region is unpoisoned before it goes to the cache or back to the system.
 */
#include <torvo/bsm.h>
#include <torvo/mach.h>

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/bsm_internal.h"
#include "foundation/error_internal.h"

#if defined(KV_SANITIZE)
#include <sanitizer/asan_interface.h>
#define BSM_UNPOISON(a, n) ASAN_UNPOISON_MEMORY_REGION((a), (n))
#else
#define BSM_UNPOISON(a, n) ((void)(a), (void)(n))
#endif

namespace {

constexpr size_t kMB = 0x100000;
constexpr size_t kCacheLimit = 0x100000; /* regions up to this size go to the release cache */
constexpr int kCacheSlots = 1024;
constexpr uint64_t kCacheMaxBytes = 1024 * kMB;
constexpr const char *kPersistentAreaName = "SM system persistent area";

/* A pool record: name, flags and statistics. Padded to 128 bytes so that a growth step of one
   granularity holds a whole number of records. */
struct Pool {
    char name[32];
    unsigned char in_use;
    unsigned char backable;
    uint64_t n_allocs;
    uint64_t n_frees;
    uint64_t n_bytes;
    uint64_t max_n_bytes;
    uint64_t n_blocks;
    uint64_t max_n_blocks;
    uint64_t overhead;
    char pad[128 - 40 - 7 * 8];
};
static_assert(sizeof(Pool) == 128);
static_assert(sizeof(BSM_block_t) == 64);
static_assert(sizeof(BSM_statistics_t) == 6 * sizeof(uint32_t));
static_assert(sizeof(BSM_pool_statistics_t) == 7 * sizeof(uint32_t));

template <size_t N>
constexpr Pool make_static_pool(const char (&name)[N])
{
    static_assert(N <= sizeof(Pool::name));
    Pool p{};
    for (size_t i = 0; i < N; ++i)
        p.name[i] = name[i];
    p.in_use = 1;
    return p;
}

struct CachedRegion {
    void *address;
    size_t size;
};

struct ReleaseCache {
    int count = 0;        /* regions[0] is the oldest */
    size_t bytes = 0;
    CachedRegion regions[kCacheSlots] = {};
};

struct BsmState {
    int init_count = 0;
    size_t pseudo_vm_limit = 0; /* 0: none */
    size_t page_size = 4096;
    size_t granularity = 65536;

    BSM_block_t *blocks = nullptr;
    int capacity = 0;
    int count = 0;
    char *highest_end = nullptr;

    Pool static_pools[2] = {make_static_pool("BSM default pool"),
                            make_static_pool("BSM undo pool")};
    Pool *pools = static_pools;
    int pool_capacity = 2;

    uint64_t n_allocs = 0;
    uint64_t n_frees = 0;
    uint64_t bytes_in_use = 0;
    uint64_t overhead = 0;
    uint64_t max_bytes_in_use = 0;
    uint64_t watermark = 0;

    ReleaseCache cache;
    BSM_monitor_fn_t monitor = nullptr;
    BSM_undo_register_fn_t undo_register = nullptr;
    BSM_undo_unregister_fn_t undo_unregister = nullptr;
    BSM_undo_exit_fn_t undo_exit = nullptr;
};
constinit BsmState bsm;

uint32_t clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

size_t round_up(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

bool pool_ok(int id) { return id >= 0 && id < bsm.pool_capacity && bsm.pools[id].in_use; }

/* ---- operating system ---------------------------------------------------------------------- */

/* Regions up to 1 MB (the storage manager's chunks) are populated in the same request, one
   system call instead of a fault per page, once the process holds a megabyte: a program that
   grows past its first chunk fills its chunks at once, while most of a small program's first
   chunk is never touched and would only be cleared and given back. */
void *system_map(size_t size)
{
    const bool populate = size <= kCacheLimit && bsm.bytes_in_use >= kMB;
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0);
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

int system_unmap(void *address, size_t size)
{
    BSM_UNPOISON(address, size);
    return munmap(address, size) == 0 ? BSM_STATUS_OK : BSM_STATUS_RELEASE;
}

/* Takes the newest cached region of exactly size bytes, or null. */
void *take_cached(size_t size)
{
    ReleaseCache &c = bsm.cache;
    for (int i = c.count - 1; i >= 0; --i)
        if (c.regions[i].size == size) {
            void *p = c.regions[i].address;
            std::memmove(c.regions + i, c.regions + i + 1, size_t(c.count - i - 1) * sizeof(CachedRegion));
            --c.count;
            c.bytes -= size;
            return p;
        }
    return nullptr;
}

/* Keeps a region of at most 1 MB. The cache holds at most kCacheSlots regions and no more bytes
   than the peak of bytes in use (at most 1 GB): the oldest regions go back to the system first.
   The status of a refused release, else 0. */
int cache_region(void *address, size_t size)
{
    ReleaseCache &c = bsm.cache;
    int status = BSM_STATUS_OK;
    uint64_t budget = std::min<uint64_t>(std::max<uint64_t>(bsm.max_bytes_in_use, kCacheLimit), kCacheMaxBytes);
    while (c.count > 0 && (c.count == kCacheSlots || c.bytes + size > budget)) {
        if (system_unmap(c.regions[0].address, c.regions[0].size) != BSM_STATUS_OK)
            status = BSM_STATUS_RELEASE;
        c.bytes -= c.regions[0].size;
        std::memmove(c.regions, c.regions + 1, size_t(c.count - 1) * sizeof(CachedRegion));
        --c.count;
    }
    BSM_UNPOISON(address, size);
    c.regions[c.count++] = CachedRegion{address, size};
    c.bytes += size;
    return status;
}

/* ---- block table --------------------------------------------------------------------------- */

/* Index of the first entry whose start is not below the address. */
int lower_index(const char *address)
{
    const BSM_block_t *b = bsm.blocks;
    const BSM_block_t *it = std::lower_bound(
        b, b + bsm.count, address, [](const BSM_block_t &e, const char *a) { return e.start < a; });
    return int(it - b);
}

int locate(const void *address)
{
    const char *a = static_cast<const char *>(address);
    if (bsm.count == 0 || a >= bsm.highest_end)
        return -1;
    int lo = 0;
    if (bsm.count > 1) {
        int hi = bsm.count;
        while (hi > lo + 1) {
            int mid = (lo + hi) / 2;
            if (a < bsm.blocks[mid].start)
                hi = mid;
            else
                lo = mid;
        }
    }
    const BSM_block_t &e = bsm.blocks[lo];
    return (e.start <= a && a < e.end) ? lo : -1;
}

void refresh_highest_end() { bsm.highest_end = bsm.count > 0 ? bsm.blocks[bsm.count - 1].end : nullptr; }

int grow_block_table()
{
    size_t step = bsm.granularity / sizeof(BSM_block_t);
    size_t new_capacity = size_t(bsm.capacity) + step;
    int status = BSM_STATUS_OK;
    auto *table = static_cast<BSM_block_t *>(BSM_os_alloc(new_capacity * sizeof(BSM_block_t), &status));
    if (!table)
        return status;
    if (bsm.count > 0)
        std::memcpy(table, bsm.blocks, size_t(bsm.count) * sizeof(BSM_block_t));
    if (bsm.blocks)
        BSM_os_free(bsm.blocks, size_t(bsm.capacity) * sizeof(BSM_block_t));
    bsm.blocks = table;
    bsm.capacity = int(new_capacity);
    bsm.overhead += step * sizeof(BSM_block_t);
    return BSM_STATUS_OK;
}

int grow_pool_table()
{
    size_t step = bsm.granularity / sizeof(Pool);
    size_t new_capacity = (bsm.pools == bsm.static_pools ? 0 : size_t(bsm.pool_capacity)) + step;
    if (new_capacity < size_t(bsm.pool_capacity) + 1)
        new_capacity = size_t(bsm.pool_capacity) + step;
    int status = BSM_STATUS_OK;
    auto *table = static_cast<Pool *>(BSM_os_alloc(new_capacity * sizeof(Pool), &status));
    if (!table)
        return status;
    std::memcpy(table, bsm.pools, size_t(bsm.pool_capacity) * sizeof(Pool));
    for (size_t i = size_t(bsm.pool_capacity); i < new_capacity; ++i)
        table[i] = Pool{};
    if (bsm.pools != bsm.static_pools)
        BSM_os_free(bsm.pools, size_t(bsm.pool_capacity) * sizeof(Pool));
    bsm.pools = table;
    bsm.pool_capacity = int(new_capacity);
    bsm.overhead += step * sizeof(Pool);
    return BSM_STATUS_OK;
}

/* Offers the entry at index to the undo layer; on acceptance writes back what it filled in. */
bool register_block_undo(int index, int new_block)
{
    BSM_block_t copy = bsm.blocks[index];
    if (!bsm.undo_register(&copy, new_block))
        return false;
    int i = std::max(index, 0);
    while (i < bsm.count && bsm.blocks[i].start != copy.start)
        ++i;
    if (i == bsm.count)
        i = lower_index(copy.start);
    if (i < bsm.count && bsm.blocks[i].start == copy.start)
        bsm.blocks[i] = copy;
    return true;
}

int free_block(int index, bool taking_back = false);

void *alloc_in_pool(int pool_id, size_t size, int *status)
{
    *status = BSM_STATUS_OK;
    if (!pool_ok(pool_id)) {
        *status = BSM_STATUS_BAD_POOL;
        return nullptr;
    }
    if (bsm.count == bsm.capacity) {
        int s = grow_block_table();
        if (s != BSM_STATUS_OK) {
            *status = s;
            return nullptr;
        }
    }
    int s = BSM_STATUS_OK;
    auto *start = static_cast<char *>(BSM_os_alloc(size, &s));
    if (!start) {
        *status = s;
        return nullptr;
    }
    int index = lower_index(start);
    std::memmove(bsm.blocks + index + 1, bsm.blocks + index,
                 size_t(bsm.count - index) * sizeof(BSM_block_t));
    BSM_block_t &e = bsm.blocks[index];
    e = BSM_block_t{};
    e.start = start;
    e.end = start + size;
    e.size = size;
    e.pool_id = pool_id;
    ++bsm.count;
    refresh_highest_end();

    ++bsm.n_allocs;
    bsm.bytes_in_use += size;
    bsm.max_bytes_in_use = std::max(bsm.max_bytes_in_use, bsm.bytes_in_use);
    bsm.watermark = std::max(bsm.watermark, bsm.bytes_in_use);
    Pool &p = bsm.pools[pool_id];
    ++p.n_allocs;
    ++p.n_blocks;
    p.max_n_blocks = std::max(p.max_n_blocks, p.n_blocks);
    p.n_bytes += size;
    p.max_n_bytes = std::max(p.max_n_bytes, p.n_bytes);
    p.overhead += sizeof(BSM_block_t);

    if (p.backable && !register_block_undo(index, 1)) {
        int i = lower_index(start);
        if (i < bsm.count && bsm.blocks[i].start == start)
            free_block(i, true);
        *status = BSM_STATUS_NO_MEMORY;
        if (bsm.monitor)
            bsm.monitor(pool_id);
        return nullptr;
    }
    if (bsm.monitor)
        bsm.monitor(pool_id);
    return start;
}

/* Releases the block at a table index (statistics first, then the region, then the entry).
   A block taken back because the undo layer refused it has no undo mask in a backable pool:
   the consistency assertion does not apply to it. */
int free_block(int index, bool taking_back)
{
    BSM_block_t e = bsm.blocks[index];
    Pool &p = bsm.pools[e.pool_id];
    ++bsm.n_frees;
    bsm.bytes_in_use -= e.size;
    ++p.n_frees;
    --p.n_blocks;
    p.n_bytes -= e.size;
    p.overhead -= sizeof(BSM_block_t);
    if (MACH__checking_level >= 1 && !taking_back && bool(p.backable) != (e.undo_mask != nullptr))
        ERROR_internal("bsm.cpp", __LINE__, "Assertion failed: %s",
                       "pools[pool_id].backable == (blocks[block_id].undo_mask != NULL)");
    if (e.undo_mask && bsm.undo_unregister)
        bsm.undo_unregister(&bsm.blocks[index]);
    int status = BSM_os_free(e.start, e.size);
    if (status != BSM_STATUS_OK)
        return status;
    /* The unregister hook may have changed the table: find the entry again by its start. */
    int i = lower_index(e.start);
    if (i < bsm.count && bsm.blocks[i].start == e.start) {
        std::memmove(bsm.blocks + i, bsm.blocks + i + 1, size_t(bsm.count - i - 1) * sizeof(BSM_block_t));
        --bsm.count;
        if (bsm.count > 0)
            refresh_highest_end();
    }
    if (e.undo_mask)
        BSM_free(e.undo_mask);
    if (bsm.monitor)
        bsm.monitor(e.pool_id);
    return status;
}

void shut_down()
{
    if (bsm.undo_unregister)
        for (int i = 0; i < bsm.count; ++i)
            if (bsm.blocks[i].undo_mask)
                bsm.undo_unregister(&bsm.blocks[i]);
    if (bsm.undo_exit)
        bsm.undo_exit();
    for (int i = 0; i < bsm.count; ++i)
        BSM_os_free(bsm.blocks[i].start, bsm.blocks[i].size);
    if (bsm.blocks)
        BSM_os_free(bsm.blocks, size_t(bsm.capacity) * sizeof(BSM_block_t));
    if (bsm.pools != bsm.static_pools)
        BSM_os_free(bsm.pools, size_t(bsm.pool_capacity) * sizeof(Pool));
    bsm.static_pools[0] = make_static_pool("BSM default pool");
    bsm.static_pools[1] = make_static_pool("BSM undo pool");
    bsm.pools = bsm.static_pools;
    bsm.pool_capacity = 2;
    bsm.blocks = nullptr;
    bsm.capacity = 0;
    bsm.count = 0;
    bsm.highest_end = nullptr;
    bsm.n_allocs = bsm.n_frees = bsm.bytes_in_use = bsm.overhead = 0;
    bsm.max_bytes_in_use = bsm.watermark = 0;
}

} // namespace

/* ---- internal interface for the storage manager ------------------------------------------------ */

uint64_t BSM__pool_n_bytes(int pool_id) { return pool_ok(pool_id) ? bsm.pools[pool_id].n_bytes : 0; }
uint64_t BSM__pool_n_blocks(int pool_id) { return pool_ok(pool_id) ? bsm.pools[pool_id].n_blocks : 0; }
uint64_t BSM__pool_max_n_bytes(int pool_id) { return pool_ok(pool_id) ? bsm.pools[pool_id].max_n_bytes : 0; }
size_t BSM__granularity() { return bsm.granularity; }
int BSM__cached_regions() { return bsm.cache.count; }

extern "C" {

/* ---- module ---------------------------------------------------------------------------------- */

KV_API void BSM_init_module(void)
{
    if (++bsm.init_count != 1)
        return;
    const char *limit = std::getenv("BSM_PSEUDO_VM_LIMIT");
    bsm.pseudo_vm_limit = limit ? size_t(std::strtoul(limit, nullptr, 0)) : 0;
    int page = MACH_ask_page_size();
    int granularity = MACH_ask_allocation_size();
    bsm.page_size = page > 0 ? size_t(page) : 4096;
    bsm.granularity = granularity >= int(sizeof(Pool)) ? size_t(granularity) : 65536;
}

KV_API void BSM_exit_module(void)
{
    --bsm.init_count;
    if (bsm.init_count <= 0 || (bsm.init_count <= 1 && bsm.undo_exit)) {
        if (bsm.init_count < 0)
            bsm.init_count = 0;
        shut_down();
    }
}

/* ---- operating-system layer ------------------------------------------------------------------ */

/* A committed, readable and writable region of size bytes, or null with status 101. */
KV_API void *BSM_os_alloc(size_t size, int *status)
{
    *status = BSM_STATUS_OK;
    if (bsm.pseudo_vm_limit != 0 &&
        (size > bsm.pseudo_vm_limit || bsm.bytes_in_use + bsm.overhead > bsm.pseudo_vm_limit - size)) {
        *status = BSM_STATUS_NO_MEMORY;
        return nullptr;
    }
    if (void *p = take_cached(size))
        return p;
    void *p = size > 0 ? system_map(size) : nullptr;
    if (!p)
        *status = BSM_STATUS_NO_MEMORY;
    return p;
}

/* Gives a region back; size must be the one it was taken with. 0 or 102. */
KV_API int BSM_os_free(void *address, size_t size)
{
    if (size <= kCacheLimit)
        return cache_region(address, size);
    return system_unmap(address, size);
}

/* ---- blocks ---------------------------------------------------------------------------------- */

KV_API void *BSM_pool_alloc(int pool_id, size_t size, int *status)
{
    return alloc_in_pool(pool_id, size, status);
}

KV_API void *BSM_pool_alloc_block(int pool_id, size_t size, size_t *actual_size, int *status)
{
    size_t rounded = size == 0 ? kMB : round_up(size, kMB);
    if (rounded < size) { /* wrapped */
        *actual_size = size;
        *status = BSM_STATUS_NO_MEMORY;
        return nullptr;
    }
    *actual_size = rounded;
    return alloc_in_pool(pool_id, rounded, status);
}

KV_API void *BSM_alloc(size_t size, int *status) { return alloc_in_pool(0, size, status); }

KV_API void *BSM_alloc_block(size_t size, size_t *actual_size, int *status)
{
    return BSM_pool_alloc_block(0, size, actual_size, status);
}

KV_API int BSM_free(void *address)
{
    int i = lower_index(static_cast<char *>(address));
    if (i >= bsm.count || bsm.blocks[i].start != address)
        return BSM_STATUS_BAD_ADDRESS;
    return free_block(i);
}

KV_API size_t BSM_ask_block_size(void) { return kMB; }

KV_API int BSM_pool_locate(const void *address, int *block_index)
{
    int i = locate(address);
    *block_index = i;
    return i < 0 ? -1 : bsm.blocks[i].pool_id;
}

KV_API kv_logical BSM_valid_address(const void *address) { return locate(address) >= 0; }

KV_API BSM_block_t *BSM__pool_locate_block_p(const void *address)
{
    int i = locate(address);
    return i < 0 ? nullptr : &bsm.blocks[i];
}

/* The first argument is not consulted and the index is not checked. */
KV_API void *BSM_ask_block_user_ptr(void *, int block_index) { return bsm.blocks[block_index].user_ptr; }

KV_API void BSM_set_block_user_ptr(void *, int block_index, void *value)
{
    bsm.blocks[block_index].user_ptr = value;
}

KV_API int BSM__for_all_blocks(BSM_block_fn_t fn, void *data)
{
    for (int i = 0; i < bsm.count; ++i)
        fn(&bsm.blocks[i], data);
    return bsm.count;
}

/* ---- pools ----------------------------------------------------------------------------------- */

KV_API int BSM_create_pool(const char *name)
{
    int id = 0;
    while (id < bsm.pool_capacity && bsm.pools[id].in_use)
        ++id;
    if (id == bsm.pool_capacity && grow_pool_table() != BSM_STATUS_OK)
        return -1;
    Pool &p = bsm.pools[id];
    p = Pool{};
    if (name)
        std::strncpy(p.name, name, sizeof p.name - 1);
    p.in_use = 1;
    p.overhead = sizeof(Pool);
    return id;
}

KV_API int BSM_free_pool(int pool_id, kv_logical delete_pool)
{
    if (pool_id < 2 || !pool_ok(pool_id))
        return BSM_STATUS_BAD_POOL;
    for (int i = bsm.count - 1; i >= 0; --i)
        if (i < bsm.count && bsm.blocks[i].pool_id == pool_id)
            free_block(i);
    if (delete_pool)
        bsm.pools[pool_id].in_use = 0;
    return BSM_STATUS_OK;
}

KV_API void BSM_pool_free_rest(BSM_pool_iterator_t *iterator)
{
    int first = std::max(iterator->index, 0);
    for (int i = bsm.count - 1; i >= first; --i)
        if (i < bsm.count && bsm.blocks[i].pool_id == iterator->pool_id)
            free_block(i);
}

KV_API const char *BSM_ask_pool_name(int pool_id) { return pool_ok(pool_id) ? bsm.pools[pool_id].name : nullptr; }

KV_API int BSM_next_pool(int pool_id)
{
    for (int id = pool_id < 0 ? 0 : pool_id + 1; id < bsm.pool_capacity; ++id)
        if (bsm.pools[id].in_use)
            return id;
    return -2;
}

KV_API int BSM_ask_pool_statistics(int pool_id, BSM_pool_statistics_t *out)
{
    if (!pool_ok(pool_id))
        return BSM_STATUS_BAD_POOL;
    const Pool &p = bsm.pools[pool_id];
    *out = BSM_pool_statistics_t{clamp32(p.n_allocs),    clamp32(p.n_frees),      clamp32(p.n_bytes),
                                 clamp32(p.max_n_bytes), clamp32(p.n_blocks),     clamp32(p.max_n_blocks),
                                 clamp32(p.overhead)};
    return BSM_STATUS_OK;
}

KV_API void BSM_ask_statistics(BSM_statistics_t *out)
{
    *out = BSM_statistics_t{clamp32(bsm.n_allocs),         clamp32(bsm.n_frees),
                            clamp32(bsm.bytes_in_use),     clamp32(bsm.overhead),
                            clamp32(bsm.max_bytes_in_use), clamp32(bsm.watermark)};
}

KV_API uint32_t BSM_reset_watermark(void)
{
    uint64_t old = bsm.watermark;
    bsm.watermark = bsm.bytes_in_use;
    return clamp32(old);
}

KV_API int BSM_pool_init_iterator(int pool_id, BSM_pool_iterator_t *iterator)
{
    *iterator = BSM_pool_iterator_t{pool_id, -1, nullptr, 0};
    return 0;
}

KV_API kv_logical BSM_pool_next_iterator(BSM_pool_iterator_t *iterator)
{
    for (int i = iterator->index + 1; i < bsm.count; ++i) {
        if (bsm.blocks[i].pool_id == iterator->pool_id) {
            iterator->index = i;
            iterator->start = bsm.blocks[i].start;
            iterator->size = bsm.blocks[i].size;
            return 1;
        }
    }
    iterator->index = bsm.count;
    return 0;
}

/* ---- monitor and undo ------------------------------------------------------------------------ */

KV_API BSM_monitor_fn_t BSM_register_monitor(BSM_monitor_fn_t fn)
{
    BSM_monitor_fn_t old = bsm.monitor;
    bsm.monitor = fn;
    return old;
}

KV_API void BSM__register_undo_functions(BSM_undo_register_fn_t reg, BSM_undo_unregister_fn_t unreg,
                                         BSM_undo_exit_fn_t exit_fn)
{
    bsm.undo_register = reg;
    bsm.undo_unregister = unreg;
    bsm.undo_exit = exit_fn;
}

KV_API int BSM_set_pool_backable(int pool_id)
{
    if (pool_id < 2 || !pool_ok(pool_id))
        return BSM_STATUS_BAD_POOL;
    Pool &p = bsm.pools[pool_id];
    if (std::strcmp(p.name, kPersistentAreaName) == 0)
        return BSM_STATUS_BAD_POOL;
    if (!bsm.undo_register)
        return BSM_STATUS_NO_UNDO;
    if (p.backable)
        return BSM_STATUS_OK;
    for (int i = 0; i < bsm.count; ++i)
        if (bsm.blocks[i].pool_id == pool_id && !bsm.blocks[i].undo_mask && !register_block_undo(i, 0))
            return BSM_STATUS_NO_MEMORY;
    p.backable = 1;
    return BSM_STATUS_OK;
}

KV_API kv_logical BSM_is_pool_backable(int pool_id)
{
    return pool_id >= 2 && pool_ok(pool_id) && bsm.pools[pool_id].backable;
}

/* Preparation of the undo support: nothing to prepare while no undo layer exists. */
KV_API void BSM_undo_init(void) {}

KV_API void BSM_set_markpoint(void)
{
    ERROR_internal("bsm.cpp", __LINE__, "Undo of BSM pools not supported on this machine");
}

/* ---- printing -------------------------------------------------------------------------------- */

KV_API void BSM_custom_print_statistics(FILE *stream, BSM_print_fn_t print)
{
    using UL = unsigned long;
    print(stream, "Basic Storage Manager statistics\n");
    print(stream, "================================\n");
    print(stream, "bytes in use: %lu (max %lu), ", UL(bsm.bytes_in_use), UL(bsm.max_bytes_in_use));
    print(stream, "n_allocs: %lu, ", UL(bsm.n_allocs));
    print(stream, "n_frees: %lu, ", UL(bsm.n_frees));
    print(stream, "overhead: %lu\n\n", UL(bsm.overhead));
    for (int id = 0; id < bsm.pool_capacity; ++id) {
        const Pool &p = bsm.pools[id];
        if (!p.in_use)
            continue;
        print(stream, "Pool %s, id %d\n", p.name, id);
        print(stream, "============================\n");
        print(stream, "n_allocs: %lu, ", UL(p.n_allocs));
        print(stream, "n_frees: %lu, ", UL(p.n_frees));
        print(stream, "n_bytes: %lu (max %lu), ", UL(p.n_bytes), UL(p.max_n_bytes));
        print(stream, "n_blocks: %lu (max %lu), ", UL(p.n_blocks), UL(p.max_n_blocks));
        print(stream, "overhead: %lu\n\n", UL(p.overhead));
    }
}

KV_API void BSM_print_statistics(void) { BSM_custom_print_statistics(stdout, fprintf); }

} // extern "C"
