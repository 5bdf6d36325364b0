/*
 * Storage manager (SM): areas, blocks and marks.
 *
 * The allocator of every subsystem. It hands out 8-aligned blocks from areas; each area draws
 * its memory as chunks from one pool of the basic storage manager (bsm.cpp) and carves them
 * itself. Area 0 is the transient area: every live transient block is linked into one chain,
 * newest first, so that a mark can free everything allocated since it. Area 1 is the persistent
 * area; areas 2 and up are created by subsystems and can be emptied or dropped at once.
 *
 * How it works (layout in sm_internal.h)
 *  - Free blocks sit on circular doubly linked lists, 34 heads per area: list i (2 to 32) holds
 *    payloads of exactly 8 i bytes, list 33 (the large list) every payload of 264 or more. A
 *    small request pops its exact list in constant time (a bit mask tells which exact lists are
 *    not empty); otherwise a larger exact list is split, then the large list is searched (first
 *    up to 25 blocks for an exact fit, then first fit), then the area grows by a chunk.
 *  - Freeing merges with free neighbours found from the boundary words alone; a chunk that
 *    becomes wholly free goes back to the basic storage manager at once, except the last chunk
 *    of the transient area and the chunks of backable pools, which are kept as one free block.
 *  - A block's trailer names its area, so SM_free needs no table search.
 *  - The area of a new block in the large list: the head is the smaller of the new block and the
 *    old head (the old head stays first when it is smaller).
 *  - SM_alloc and SM_free (and the walk of SM_free_to_mark) first try the common cases inline,
 *    without calls, while no check option is on and the area is not tracked: popping an exact
 *    list, splitting the first block of the large list where the rest stays first, pushing onto
 *    an exact list, merging into the first block of the large list. These are decided before
 *    anything changes; every other case goes to the general path and comes out the same.
 *  - Marks are 16-byte transient blocks {id; spare; older mark}, kept newest first.
 *  - The manager starts by itself (without an error handler) when something allocates before
 *    SM_init; the first SM_init then adopts that start instead of counting a second one.
 *
 * Invariants between calls
 *  - No two free blocks are neighbours; every free block is on exactly one list, the one its
 *    payload selects; bit i of an area's mask is set exactly when its exact list i is not empty.
 *  - The transient chain holds every live transient block, newest first; state.newest is its
 *    head; the mark list holds every live mark, newest first, each mark's record in the chain.
 *  - Area field 3 is the sum of requested sizes (extra bytes excluded) of live blocks, mark
 *    records excluded; field 4 the sum of their footprints.
 *
 * Options, checks, statistics, the module start and the string helpers are in sm_check.cpp.
 */
#include <torvo/bsm.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sm.h>
#include <torvo/stkdbg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/bsm_internal.h"
#include "foundation/error_internal.h"
#include "foundation/rsrctrk_internal.h"
#include "foundation/sm_internal.h"

namespace sm {

constinit State state;

namespace {

constexpr int kProbeExact = 25;
constexpr int64_t kSlabBytes = 16384;
constexpr const char *kTransientName = "SM system transient area";
constexpr const char *kPersistentName = "SM system persistent area";
constexpr const char *kManagementName = "SM management area";

inline char *head_node(Area &a, int i) { return reinterpret_cast<char *>(&a.heads[i]); }

inline int32_t trailer_code(const Area &a) { return kTrailerBase - a.index; }

/* Area named by an in-use block's trailer, or null. */
inline Area *area_of_trailer(int32_t trailer) { return area_at(kTrailerBase - trailer); }

inline int64_t footprint_of_used(const char *p) { return footprint(-int64_t(header(p))); }

void empty_heads(Area &a)
{
    for (int i = 0; i < kLists; ++i) {
        a.heads[i].next = head_node(a, i);
        a.heads[i].prev = head_node(a, i);
    }
    a.nonempty = 0;
    std::memset(a.large_sizes, 0, sizeof a.large_sizes);
}

/* ---- free lists ---------------------------------------------------------------------------- */

void push_front(Area &a, int list, char *p)
{
    char *h = head_node(a, list);
    char *first = next_of(h);
    set_next(p, first);
    set_prev(p, h);
    set_prev(first, p);
    set_next(h, p);
}

/* Puts the free block p first on the large list; the block that was first is counted now. */
void push_large_first(Area &a, char *p)
{
    char *first = next_of(head_node(a, kLargeList));
    if (first != head_node(a, kLargeList))
        count_large(a, header(first));
    push_front(a, kLargeList, p);
}

/* Puts a free block of payload n (header and trailer already written) on its list. With the
   large-list rule a block goes second when the current head is smaller. */
void insert_free(Area &a, char *p, int64_t n, bool large_rule)
{
    poison(p, n);
    if (n <= kMaxExactPayload) {
        int list = int(n / 8);
        push_front(a, list, p);
        a.nonempty |= uint64_t(1) << list;
        return;
    }
    char *h = head_node(a, kLargeList);
    char *first = next_of(h);
    if (!large_rule || first == h || header(first) >= n) {
        push_large_first(a, p);
        return;
    }
    count_large(a, n);
    char *second = next_of(first);
    set_next(p, second);
    set_prev(p, first);
    set_prev(second, p);
    set_next(first, p);
}

void unlink_free(Area &a, char *p)
{
    char *n = next_of(p);
    char *pr = prev_of(p);
    set_next(pr, n);
    set_prev(n, pr);
    int64_t payload = header(p);
    if (payload > kMaxExactPayload) {
        char *h = head_node(a, kLargeList);
        if (pr != h)
            uncount_large(a, payload);
        else if (n != h)
            uncount_large(a, header(n)); /* n is first now */
    } else if (n == pr) {
        int list = int(payload / 8);
        if (n == head_node(a, list))
            a.nonempty &= ~(uint64_t(1) << list);
    }
}

/* The free block p, first on the large list, is replaced there by the free block q of payload n
   (header and trailer written), when the large-list rule would put q first anyway after p left
   the list. Saves an unlink and an insertion on the hot paths; the first block is not counted,
   so the counts stay as they are. */
inline bool replace_large_head(Area &a, char *p, char *q, int64_t n)
{
    char *h = head_node(a, kLargeList);
    if (prev_of(p) != h)
        return false;
    char *second = next_of(p);
    if (second != h && header(second) < n)
        return false;
    poison(q, n);
    set_next(q, second);
    set_prev(q, h);
    set_prev(second, q);
    set_next(h, q);
    return true;
}

/* Writes header and trailer of a free block of payload n at p. */
inline void mark_free(char *p, int64_t n)
{
    set_header(p, int32_t(n));
    set_word(p + n, int32_t(n));
}

/* First block of the large list that fits a payload of need bytes, or null. */
char *search_large(Area &a, int64_t need, bool probe)
{
    char *h = head_node(a, kLargeList);
    if (probe && need > kMaxExactPayload) {
        char *first = next_of(h);
        if (first != h && header(first) == need)
            return first;
        if (first != h && large_size_slot(a, need) != 0) {
            int k = 1;
            for (char *n = next_of(first); n != h && k < kProbeExact; n = next_of(n), ++k)
                if (header(n) == need)
                    return n;
        }
    }
    for (char *n = next_of(h); n != h; n = next_of(n)) {
        int64_t payload = header(n);
        if (payload == need || payload >= need + kMinFreeFootprint)
            return n;
    }
    return nullptr;
}

/* ---- chunks -------------------------------------------------------------------------------- */

/* Adds one chunk that can hold a block of footprint l to the area; false when the basic storage
   manager refuses. */
bool grow_area(Area &a, int64_t l)
{
    if (!running()) {
        report(state.init_failed ? SM_ERR_INIT_FAILED : SM_ERR_NOT_INITIALISED, nullptr, 0);
        return false;
    }
    int64_t needed = l + 32;
    int status = 0;
    char *base = nullptr;
    int64_t size = 0;
    if (a.chunk == 0) {
        size_t actual = 0;
        base = static_cast<char *>(BSM_pool_alloc_block(a.pool, size_t(needed), &actual, &status));
        size = int64_t(actual);
    } else {
        if (a.chunk < kMB && BSM__pool_n_bytes(a.pool) > uint64_t(16) * uint64_t(a.chunk))
            a.chunk = int(std::min<int64_t>(int64_t(a.chunk) * 2, kMB));
        size = (needed + a.chunk - 1) / a.chunk * a.chunk;
        size = std::min(size, kMaxChunk);
        base = static_cast<char *>(BSM_pool_alloc(a.pool, size_t(size), &status));
    }
    if (!base)
        return false;
    int64_t payload = (size - 16) & ~int64_t(7);
    poison(base, size);
    set_word(base, kGuard);
    char *p = base + 8;
    mark_free(p, payload);
    set_word(p + payload + 4, kGuard);
    push_large_first(a, p);
    return true;
}

/* ---- transient chain ----------------------------------------------------------------------- */

inline void chain_push(char *p, int64_t l)
{
    char *old = state.newest;
    set_newer(p, l, nullptr);
    set_older(p, l, old);
    if (old)
        set_newer(old, footprint_of_used(old), p);
    state.newest = p;
}

inline void chain_unlink(char *p, int64_t l)
{
    char *n = newer_of(p, l);
    char *o = older_of(p, l);
    if (n)
        set_older(n, footprint_of_used(n), o);
    else
        state.newest = o;
    if (o)
        set_newer(o, footprint_of_used(o), n);
}

/* Puts p into the chain just newer than q (q stays in place). */
void chain_insert_newer_than(char *p, int64_t l, char *q)
{
    int64_t lq = footprint_of_used(q);
    char *n = newer_of(q, lq);
    set_older(p, l, q);
    set_newer(p, l, n);
    set_newer(q, lq, p);
    if (n)
        set_older(n, footprint_of_used(n), p);
    else
        state.newest = p;
}

/* Puts p into the chain just older than q. */
void chain_insert_older_than(char *p, int64_t l, char *q)
{
    int64_t lq = footprint_of_used(q);
    char *o = older_of(q, lq);
    set_newer(p, l, q);
    set_older(p, l, o);
    set_older(q, lq, p);
    if (o)
        set_newer(o, footprint_of_used(o), p);
}

/* ---- allocation core ------------------------------------------------------------------------- */

/* Takes the free block p (already unlinked) for a block of footprint l, splitting off the rest. */
void take_block(Area &a, char *p, int64_t l)
{
    int64_t payload = header(p);
    if (payload != l - 8) {
        char *rest = p + l;
        int64_t rest_payload = payload - l;
        mark_free(rest, rest_payload);
        if (state.options[SM_OPTION_CHECK] == 0 || check_and_report(rest, 1))
            insert_free(a, rest, rest_payload, true);
    }
}

/* Marks p in use with a requested size (extra included) and footprint l, fills, pads, counts.
   With plain set the caller knows that the check option is off, and with it pad and fill. */
template <bool plain = false>
[[gnu::always_inline]] inline void set_in_use(Area &a, char *p, int64_t requested, int64_t l,
                                              bool count_requested)
{
    set_header(p, int32_t(-requested));
    set_word(p + l - 8, trailer_code(a));
    int64_t user = requested - a.extra;
    unpoison(p, user);
    if (!plain && state.options[SM_OPTION_FILL])
        std::memset(p, 0xF5, size_t(user));
    if (!plain && state.options[SM_OPTION_PAD])
        pad_block(p, l, user, a.transient);
    poison_block(p, l, user, a.transient);
    ++a.n_allocs;
    a.with_overhead += uint64_t(l);
    if (count_requested) {
        a.requested += uint64_t(user);
        if (a.requested > a.peak_requested)
            a.peak_requested = a.requested;
    }
}

/* The first free block that can hold a footprint of l without growing the area, or null: the
   exact list, a split of an exact list two or more classes larger, then the large list. */
[[gnu::always_inline]] inline char *find_free(Area &a, int64_t l)
{
    int64_t need = l - 8;
    if (need <= kMaxExactPayload) {
        int c = int(need / 8);
        uint64_t wanted = a.nonempty & ((uint64_t(1) << c) | ~((uint64_t(1) << (c + 3)) - 1));
        if (wanted)
            return next_of(head_node(a, __builtin_ctzll(wanted)));
    }
    return search_large(a, need, true);
}

/* Takes the free block p for a footprint of l while the check option is off: unlinks it and
   splits off the rest. A rest that stays first on the large list replaces p there in place. */
[[gnu::always_inline]] inline void take_plain(Area &a, char *p, int64_t l)
{
    int64_t payload = header(p);
    int64_t rest_payload = payload - l;
    if (rest_payload > kMaxExactPayload && payload > kMaxExactPayload) {
        char *rest = p + l;
        mark_free(rest, rest_payload);
        if (!replace_large_head(a, p, rest, rest_payload)) {
            unlink_free(a, p);
            insert_free(a, rest, rest_payload, true);
        }
    } else {
        unlink_free(a, p);
        take_block(a, p, l);
    }
}

/* The end of every allocation from the lists: marks p in use, chains a transient block and
   lets a tracked area record it. */
template <bool plain = false>
[[gnu::always_inline]] inline char *finish_alloc(Area &a, char *p, int64_t requested, int64_t l,
                                                 bool count_requested)
{
    set_in_use<plain>(a, p, requested, l, count_requested);
    if (a.transient)
        chain_push(p, l);
    if (a.tracking && a.tracking_allowed)
        RSRCTRK_alloc_resource(a.tracking, p);
    return p;
}

/* The allocation core for every area: a block of the requested size (extra bytes included), or
   null after a report. The caller checked that the size is positive. */
[[gnu::noinline]] char *alloc_block(Area &a, int64_t requested, bool count_requested = true)
{
    if (requested > kMaxRequest) {
        report(SM_ERR_BAD_SIZE, nullptr, long(requested - a.extra));
        return nullptr;
    }
    int64_t l = footprint(requested);
    char *p = find_free(a, l);
    if (!p) {
        if (!grow_area(a, l) || !(p = search_large(a, l - 8, false))) {
            report(SM_ERR_NO_MEMORY, nullptr, long(requested - a.extra));
            return nullptr;
        }
    }
    if (state.options[SM_OPTION_CHECK]) {
        if (!check_and_report(p, 1))
            return nullptr;
        unlink_free(a, p);
        take_block(a, p, l);
    } else {
        take_plain(a, p, l);
    }
    return finish_alloc(a, p, requested, l, count_requested);
}

/* The common cases of a transient allocation, while the manager runs with the check option
   off (and so pad and fill) and the transient area is not tracked: the first block of the exact
   list, or the first block of the large list split where what is left of it stays first. They
   are decided before anything changes, so that every other case (null) can start over in
   alloc_block with the same result. No call on this path: SM_alloc stays a leaf. */
[[gnu::always_inline]] inline char *alloc_transient_quick(Area &a, int64_t requested)
{
    int64_t l = footprint(requested);
    int64_t need = l - 8;
    if (need > kMaxExactPayload)
        return nullptr;
    int c = int(need / 8);
    char *p;
    if (a.nonempty & (uint64_t(1) << c)) {
        char *h = head_node(a, c);
        p = next_of(h);
        char *n = next_of(p);
        set_next(h, n);
        set_prev(n, h);
        if (n == h)
            a.nonempty &= ~(uint64_t(1) << c);
    } else {
        if (a.nonempty & ~((uint64_t(1) << (c + 3)) - 1))
            return nullptr; /* a larger exact list is split first */
        char *h = head_node(a, kLargeList);
        p = next_of(h);
        if (p == h)
            return nullptr;
        int64_t rest_payload = header(p) - l;
        if (rest_payload <= kMaxExactPayload)
            return nullptr;
        char *second = next_of(p);
        if (second != h && header(second) < rest_payload)
            return nullptr;
        char *rest = p + l;
        mark_free(rest, rest_payload);
        poison(rest, rest_payload);
        set_next(rest, second);
        set_prev(rest, h);
        set_prev(second, rest);
        set_next(h, rest);
    }
    set_in_use<true>(a, p, requested, l, true);
    chain_push(p, l);
    return p;
}

/* ---- freeing ----------------------------------------------------------------------------------- */

/* A free block that reaches the guards on both sides is a whole chunk: it goes back to the
   basic storage manager (true), except in a backable pool and as the last chunk of the transient
   area, where it stays and is counted. */
[[gnu::noinline]] bool release_whole_chunk(Area &a, char *start)
{
    if (!BSM_is_pool_backable(a.pool) && !(a.transient && BSM__pool_n_blocks(a.pool) == 1)) {
        BSM_free(start - 8);
        return true;
    }
    ++a.whole_chunks_kept;
    return false;
}

/* Frees the block p in use of area a, of a requested size (extra included) and footprint l,
   once the checks passed: leaves the chain, counts, merges with free neighbours and lists the
   merged block. */
[[gnu::always_inline]] inline void release_block(Area &a, char *p, int64_t requested, int64_t l)
{
    if (a.transient)
        chain_unlink(p, l);
    ++a.n_frees;
    a.requested -= uint64_t(requested - a.extra);
    a.with_overhead -= uint64_t(l);
    if (a.tracking)
        RSRCTRK_free_resource(a.tracking, p);

    int64_t payload = l - 8;
    unpoison(p, payload);
    if (state.options[SM_OPTION_FILL])
        std::memset(p, 0xF9, size_t(payload));
    char *start = p;
    int32_t before = word(p - 8);
    if (before > 0) {
        char *q = p - before - 8;
        unlink_free(a, q);
        start = q;
        payload += before + 8;
    }
    int32_t after = word(p + l - 4);
    char *next = nullptr; /* the free block after p, absorbed but not unlinked yet */
    if (after > 0) {
        next = p + l;
        payload += after + 8;
    }
    if (word(start - 8) == kGuard && word(start + payload + 4) == kGuard) [[unlikely]] {
        if (next)
            unlink_free(a, next);
        if (release_whole_chunk(a, start))
            return;
        next = nullptr;
    }
    mark_free(start, payload);
    if (next) {
        if (after > kMaxExactPayload && replace_large_head(a, next, start, payload))
            return;
        unlink_free(a, next);
    }
    insert_free(a, start, payload, true);
}

[[gnu::noinline]] void free_block(int area, char *p)
{
    if (state.check_on_free)
        SM_validate_all();
    if (!p)
        return;
    if (state.options[SM_OPTION_CHECK] && !check_and_report(p, 7))
        return;
    int32_t h = header(p);
    if (h > 0) {
        report(SM_ERR_ALREADY_FREE, p, 0);
        return;
    }
    if (h == 0) {
        report(SM_ERR_ZERO_SIZE, p, 0);
        return;
    }
    int64_t requested = -int64_t(h);
    int64_t l = footprint(requested);
    int32_t t = word(p + l - 8);
    Area *ap = area_of_trailer(t);
    if (!ap) {
        report(SM_ERR_BAD_TRAILER, p, t);
        return;
    }
    Area &a = *ap;
    if (area == SM_ANY_AREA) {
        if (!a.general_free) {
            report(SM_ERR_FREE_DISABLED, p, a.index);
            return;
        }
    } else if (area != a.index) {
        report(SM_ERR_INCONSISTENT_AREA, p, area);
        return;
    }
    release_block(a, p, requested, l);
}

/* release_block out of line, for free_quick: true. */
[[gnu::noinline]] bool release_general(Area &a, char *p, int64_t requested, int64_t l)
{
    release_block(a, p, requested, l);
    return true;
}

/* The common cases of SM_free(p), p not null, while the check option and check-on-free are off
   (and so fill): a block in use of an untracked area that allows general free, whose previous
   neighbour is not free, and that either joins its exact list or merges with a free next block
   that is first on the large list and stays first. They are decided before anything changes.
   A sound block of another case is released by release_general (the checks of free_block
   would pass); false leaves everything else, failures included, to free_block. No call on the
   common path. */
[[gnu::always_inline]] inline bool free_quick(char *p)
{
    if ((state.options[SM_OPTION_CHECK] | int(state.check_on_free)) != 0)
        return false;
    int32_t h = header(p);
    if (h >= 0)
        return false;
    int64_t requested = -int64_t(h);
    int64_t l = footprint(requested);
    Area *ap = area_of_trailer(word(p + l - 8));
    if (!ap || !ap->general_free || ap->tracking)
        return false;
    Area &a = *ap;
    int32_t before = word(p - 8);
    if (before > 0)
        return release_general(a, p, requested, l);
    int32_t after = word(p + l - 4);
    int64_t payload = l - 8;
    char *large = head_node(a, kLargeList);
    char *second = nullptr; /* the block after the merged one on the large list */
    if (after > 0) {
        char *next = p + l;
        if (after <= kMaxExactPayload || prev_of(next) != large)
            return release_general(a, p, requested, l);
        payload += int64_t(after) + 8;
        second = next_of(next);
        if (second != large && header(second) < payload)
            return release_general(a, p, requested, l);
        if (before == kGuard && word(p + payload + 4) == kGuard)
            return release_general(a, p, requested, l); /* a whole chunk */
    } else if (payload > kMaxExactPayload || (before == kGuard && after == kGuard)) {
        return release_general(a, p, requested, l);
    }
    if (a.transient)
        chain_unlink(p, l);
    ++a.n_frees;
    a.requested -= uint64_t(requested - a.extra);
    a.with_overhead -= uint64_t(l);
    unpoison(p, l - 8);
    mark_free(p, payload);
    poison(p, payload);
    if (second) {
        set_next(p, second);
        set_prev(p, large);
        set_prev(second, p);
        set_next(large, p);
    } else {
        int list = int(payload / 8);
        push_front(a, list, p);
        a.nonempty |= uint64_t(1) << list;
    }
    return true;
}

/* ---- resizing ---------------------------------------------------------------------------------- */

/* 1 done, 0 cannot (a new block is needed), 2 error (reported). */
int resize_in_place(char *p, int64_t new_requested, int area)
{
    if (new_requested < 0) {
        report(SM_ERR_BAD_SIZE, nullptr, long(new_requested));
        return 2;
    }
    if (state.options[SM_OPTION_CHECK] && !check_and_report(p, 7))
        return 2;
    int32_t h = header(p);
    if (h > 0) {
        report(SM_ERR_FREE_BLOCK, p, 0);
        return 2;
    }
    int64_t old_requested = -int64_t(h);
    int64_t l0 = footprint(old_requested);
    int32_t t = word(p + l0 - 8);
    Area *ap = area_of_trailer(t);
    if (!ap || ap->index != area) {
        Area *named = area_at(area);
        report(SM_ERR_WRONG_AREA, p, named ? named->index : area);
        return 2;
    }
    Area &a = *ap;
    if (new_requested > kMaxRequest) {
        report(SM_ERR_BAD_SIZE, nullptr, long(new_requested - a.extra));
        return 2;
    }
    int64_t l1 = footprint(new_requested);
    char *links[2] = {nullptr, nullptr};
    if (a.transient) {
        links[0] = newer_of(p, l0);
        links[1] = older_of(p, l0);
    }
    if (l1 != l0) {
        int32_t next = word(p + l0 - 4);
        if (next <= 0) { /* a block in use or the guard */
            if (l0 - l1 < kMinFreeFootprint)
                return 0;
            char *tail = p + l1;
            int64_t tail_payload = l0 - l1 - 8;
            unpoison(tail, tail_payload);
            mark_free(tail, tail_payload);
            if (state.options[SM_OPTION_FILL])
                std::memset(tail, 0xF9, size_t(tail_payload));
            insert_free(a, tail, tail_payload, true);
        } else {
            int64_t total = l0 + next + 8;
            if (total != l1 && total < l1 + kMinFreeFootprint)
                return 0;
            unlink_free(a, p + l0);
            if (total != l1) {
                char *tail = p + l1;
                int64_t tail_payload = total - l1 - 8;
                unpoison(tail, tail_payload);
                mark_free(tail, tail_payload);
                insert_free(a, tail, tail_payload, true);
            }
        }
    }
    int64_t old_user = old_requested - a.extra;
    int64_t new_user = new_requested - a.extra;
    set_header(p, int32_t(-new_requested));
    set_word(p + l1 - 8, trailer_code(a));
    if (a.transient) {
        set_newer(p, l1, links[0]);
        set_older(p, l1, links[1]);
    }
    unpoison(p, new_user);
    if (state.options[SM_OPTION_FILL] && new_user > old_user)
        std::memset(p + old_user, 0xF5, size_t(new_user - old_user));
    if (state.options[SM_OPTION_PAD])
        pad_block(p, l1, new_user, a.transient);
    poison_block(p, l1, new_user, a.transient);
    a.requested = a.requested - uint64_t(old_user) + uint64_t(new_user);
    if (a.requested > a.peak_requested)
        a.peak_requested = a.requested;
    a.with_overhead = a.with_overhead - uint64_t(l0) + uint64_t(l1);
    if (a.tracking) {
        RSRCTRK_free_resource(a.tracking, p);
        if (a.tracking_allowed)
            RSRCTRK_alloc_resource(a.tracking, p);
    }
    return 1;
}

void *allocate_like(int area, int size)
{
    if (area == SM_TRANSIENT_AREA)
        return SM_alloc(size);
    if (area == SM_PERSISTENT_AREA)
        return SM_alloc_persistent(size);
    return SM_alloc_in_area(area, size);
}

/* The realloc operations: p is not null and size is not 0. */
void *reallocate(int area, void *vp, int size)
{
    char *p = static_cast<char *>(vp);
    int extra = area == SM_TRANSIENT_AREA ? kTransientExtra : 0;
    int r = resize_in_place(p, int64_t(size) + extra, area);
    if (r == 1)
        return p;
    if (r == 2)
        return nullptr;
    int old_size = SM_length(p);
    auto *q = static_cast<char *>(allocate_like(area, size));
    if (!q)
        return nullptr;
    std::memcpy(q, p, size_t(std::min(old_size, size)));
    if (area == SM_TRANSIENT_AREA)
        SM_attach_to_same_mark(q, p);
    free_block(area, p);
    return q;
}

/* ---- areas ------------------------------------------------------------------------------------- */

ListHead *take_heads()
{
    if (state.slab_remaining == 0) {
        size_t g = BSM__granularity();
        size_t bytes = (size_t(kSlabBytes) + g - 1) / g * g;
        int status = 0;
        auto *slab = static_cast<char *>(BSM_pool_alloc(state.management_pool, bytes, &status));
        if (!slab)
            return nullptr;
        state.slab = slab;
        state.slab_remaining = int(bytes / sizeof(ListHead[kLists]));
    }
    auto *heads = reinterpret_cast<ListHead *>(state.slab);
    state.slab += sizeof(ListHead[kLists]);
    --state.slab_remaining;
    return heads;
}

bool grow_area_table()
{
    size_t g = BSM__granularity();
    size_t bytes = (2 * size_t(state.area_capacity) * sizeof(Area) + g - 1) / g * g;
    int status = 0;
    auto *table = static_cast<Area *>(BSM_pool_alloc(state.management_pool, bytes, &status));
    if (!table)
        return false;
    int capacity = int(bytes / sizeof(Area));
    std::memcpy(table, state.areas, size_t(state.area_capacity) * sizeof(Area));
    for (int i = state.area_capacity; i < capacity; ++i)
        table[i] = Area{};
    /* Areas 0 and 1 keep their static heads; nothing points into the old records. */
    if (state.areas != state.static_areas)
        BSM_free(state.areas);
    state.areas = table;
    state.area_capacity = capacity;
    return true;
}

void setup_system_area(int index, int pool)
{
    Area &a = state.areas[index];
    a = Area{};
    a.heads = state.static_heads[index];
    empty_heads(a);
    a.pool = pool;
    a.extra = index == SM_TRANSIENT_AREA ? kTransientExtra : 0;
    a.index = index;
    a.in_use = 1;
    a.transient = index == SM_TRANSIENT_AREA;
    a.general_free = 1;
    a.tracking_allowed = 1;
}

/* Common checks of the operations on created areas: 920 invalid, 921 system area. */
Area *created_area(int area)
{
    Area *a = area_at(area);
    if (!a) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return nullptr;
    }
    if (area < 2) {
        report(SM_ERR_SYSTEM_AREA, nullptr, area);
        return nullptr;
    }
    return a;
}

void lazy_start()
{
    if (SM_init(nullptr))
        state.implicit_start = true;
}

inline bool ensure_started()
{
    if (__builtin_expect(state.init_count == 0, 0))
        lazy_start();
    return running();
}

Mark *find_mark(int id, int *passed)
{
    int k = 0;
    for (Mark *m = state.newest_mark; m; m = m->older) {
        ++k;
        if (m->id == id) {
            if (passed)
                *passed = k;
            return m;
        }
    }
    return nullptr;
}

/* Checks a block given to the chain operations: 908 free, 910 not transient. */
bool transient_block_ok(const char *p)
{
    if (state.options[SM_OPTION_CHECK] && !check_and_report(p, 6))
        return false;
    int32_t h = header(p);
    if (h > 0) {
        report(SM_ERR_FREE_BLOCK, p, 0);
        return false;
    }
    if (word(p + footprint(-int64_t(h)) - 8) != kTrailerBase) {
        report(SM_ERR_NOT_TRANSIENT, p, 0);
        return false;
    }
    return true;
}

void move_in_chain(char *p, char *q, bool newer)
{
    if (p == q)
        return;
    int64_t l = footprint_of_used(p);
    chain_unlink(p, l);
    if (newer)
        chain_insert_newer_than(p, l, q);
    else
        chain_insert_older_than(p, l, q);
}

} // namespace

Area *area_of_address(const void *address)
{
    int index = -1;
    int pool = BSM_pool_locate(address, &index);
    if (pool < 0)
        return nullptr;
    for (int i = 0; i < state.area_capacity; ++i)
        if (state.areas[i].in_use && state.areas[i].pool == pool)
            return &state.areas[i];
    return nullptr;
}

} // namespace sm

using namespace sm;

/* The area of a block in use, with its header word; null (the failure reported: a free block
   or a trailer that names no area) otherwise. */
Area *live_block_area(const void *vp, int32_t *h_out)
{
    const char *p = static_cast<const char *>(vp);
    int32_t h = header(p);
    if (h > 0) {
        report(SM_ERR_FREE_BLOCK, vp, 0);
        return nullptr;
    }
    int32_t t = word(p + footprint(-int64_t(h)) - 8);
    Area *a = area_of_trailer(t);
    if (!a) {
        report(SM_ERR_BAD_TRAILER, vp, t);
        return nullptr;
    }
    *h_out = h;
    return a;
}

/* The resets handed down by the modules above (SM__register_exit_reset); they live outside the
   manager's state, which SM_exit clears. */
namespace {
struct ExitResets {
    SM_exit_reset_fn fns[SM__kMaxExitResets];
    int count;
};
constinit ExitResets exit_resets{};
} // namespace

void SM__register_exit_reset(SM_exit_reset_fn reset)
{
    for (int i = 0; i < exit_resets.count; ++i)
        if (exit_resets.fns[i] == reset)
            return;
    if (exit_resets.count >= SM__kMaxExitResets)
        ERROR_internal(__FILE_NAME__, __LINE__, "too many storage manager exit resets");
    exit_resets.fns[exit_resets.count++] = reset;
}

extern "C" {

/* ---- start and stop -------------------------------------------------------------------------- */

/* Starts the manager: true on the call that really starts it (or adopts a start made by a first
   allocation), false when it was running or the start failed. */
KV_API kv_logical SM_init(SM_error_handler_fn_t handler)
{
    if (state.init_count > 0) {
        if (state.implicit_start) {
            state.implicit_start = false;
            state.handler = handler;
            return 1;
        }
        ++state.init_count;
        return 0;
    }
    state.areas = state.static_areas;
    state.area_capacity = 2;
    state.check_on_free = false;
    state.slab = nullptr;
    state.slab_remaining = 0;
    state.handler = handler;
    MACH_init_module();
    BSM_init_module();
    STKDBG_init_module();
    int alignment = MACH_ask_max_alignment();
    if (alignment > 0 && 8 % alignment != 0) {
        std::fprintf(stderr, "ERROR: storage manager compiled with max alignment %d needs %d\n", 8, alignment);
        std::exit(1);
    }
    state.management_pool = BSM_create_pool(kManagementName);
    int transient_pool = BSM_create_pool(kTransientName);
    int persistent_pool = BSM_create_pool(kPersistentName);
    setup_system_area(SM_TRANSIENT_AREA, transient_pool);
    setup_system_area(SM_PERSISTENT_AREA, persistent_pool);
    state.newest = nullptr;
    state.newest_mark = nullptr;
    state.mark_counter = 0;
    if (state.management_pool < 0 || transient_pool < 0 || persistent_pool < 0) {
        state.init_failed = true;
        state.areas[0].in_use = state.areas[1].in_use = 0;
        BSM_exit_module();
        report(SM_ERR_INIT_FAILED, nullptr, 0);
        return 0;
    }
    state.init_failed = false;
    state.init_count = 1;
    read_options();
    return 1;
}

/* Stops the manager on the call that brings the count back to 0: every area's memory goes back
   to the system and every module that keeps tables in storage-manager memory forgets them. */
KV_API kv_logical SM_exit(void)
{
    if (state.init_count <= 0)
        return 0;
    if (--state.init_count > 0)
        return 0;
    RSRCTRK__reset_module();
    for (int i = 0; i < exit_resets.count; ++i)
        exit_resets.fns[i]();
    for (int i = 0; i < state.area_capacity; ++i) {
        Area &a = state.areas[i];
        if (a.in_use) {
            BSM_free_pool(a.pool, 1);
            a.in_use = 0;
            a.tracking = nullptr;
        }
    }
    BSM_free_pool(state.management_pool, 1);
    state.management_pool = -1;
    state.areas = state.static_areas;
    state.area_capacity = 2;
    state.static_areas[0].in_use = state.static_areas[1].in_use = 0;
    state.newest = nullptr;
    state.newest_mark = nullptr;
    state.slab = nullptr;
    state.slab_remaining = 0;
    state.init_failed = false;
    state.implicit_start = false;
    state.module_count = 0;
    state.out_of_memory_printed = false;
    BSM_exit_module();
    ERROR_reset_all_decoder_fns();
    return 1;
}

/* ---- transient blocks and marks -------------------------------------------------------------- */

KV_API void *SM_alloc(int size)
{
    if (size <= 0) {
        if (size < 0)
            report(SM_ERR_BAD_SIZE, nullptr, size);
        return nullptr;
    }
    if (state.init_count > 0 && state.options[SM_OPTION_CHECK] == 0 &&
        size <= kMaxRequest - kTransientExtra) [[likely]] {
        Area &a = state.areas[SM_TRANSIENT_AREA];
        if (!a.tracking) [[likely]] {
            if (char *p = alloc_transient_quick(a, int64_t(size) + kTransientExtra)) [[likely]]
                return p;
        }
        return alloc_block(a, int64_t(size) + kTransientExtra);
    }
    if (!ensure_started())
        return nullptr;
    return alloc_block(state.areas[SM_TRANSIENT_AREA], int64_t(size) + kTransientExtra);
}

KV_API void *SM_realloc(void *p, int size)
{
    if (!p)
        return SM_alloc(size);
    if (size == 0) {
        SM_free(p);
        return nullptr;
    }
    return reallocate(SM_TRANSIENT_AREA, p, size);
}

KV_API int SM_set_mark(void)
{
    if (!ensure_started())
        return -1;
    auto *m = reinterpret_cast<Mark *>(
        alloc_block(state.areas[SM_TRANSIENT_AREA], kMarkRecordSize + kTransientExtra, false));
    if (!m)
        return -1;
    m->id = ++state.mark_counter;
    m->spare = 0;
    m->older = state.newest_mark;
    state.newest_mark = m;
    return m->id;
}

KV_API void SM_free_to_mark(int id)
{
    int passed = 0;
    Mark *m = find_mark(id, &passed);
    if (!m) {
        report(SM_ERR_BAD_MARK, nullptr, id);
        return;
    }
    state.newest_mark = m->older;
    state.areas[SM_TRANSIENT_AREA].requested += uint64_t(kMarkRecordSize) * uint64_t(passed);
    char *record = reinterpret_cast<char *>(m);
    for (;;) {
        char *head = state.newest;
        if (!head)
            break;
        /* Blocks allocated one after the other lie one after the other, the older ones below:
           fetching ahead downward overlaps the walk of the chain with its memory reads (a
           prefetch never faults). */
        __builtin_prefetch(head - 1024, 1);
        if (!free_quick(head))
            free_block(SM_ANY_AREA, head);
        if (state.newest == head) {
            report(SM_ERR_CORRUPTED, nullptr, 4086);
            return;
        }
        if (head == record)
            break;
    }
}

KV_API void SM_free_all_transient(void)
{
    report_top_transient_users(5);
    int marks = 0;
    for (Mark *m = state.newest_mark; m; m = m->older)
        ++marks;
    while (char *head = state.newest) {
        free_block(SM_ANY_AREA, head);
        if (state.newest == head) {
            report(SM_ERR_CORRUPTED, nullptr, 4121);
            return;
        }
    }
    state.areas[SM_TRANSIENT_AREA].requested += uint64_t(kMarkRecordSize) * uint64_t(marks);
    state.newest_mark = nullptr;
}

KV_API void SM_attach_to_same_mark(void *p, void *q)
{
    if (!p || !transient_block_ok(static_cast<char *>(p)) || !q || !transient_block_ok(static_cast<char *>(q)))
        return;
    move_in_chain(static_cast<char *>(p), static_cast<char *>(q), true);
}

KV_API void SM_attach_to_mark(void *p, int id)
{
    Mark *m = find_mark(id, nullptr);
    if (!m) {
        report(SM_ERR_BAD_MARK, nullptr, id);
        return;
    }
    SM_attach_to_same_mark(p, m);
}

KV_API void SM_attach_to_previous_mark(void *p, int id)
{
    Mark *m = find_mark(id, nullptr);
    if (!m) {
        report(SM_ERR_BAD_MARK, nullptr, id);
        return;
    }
    if (!p || !transient_block_ok(static_cast<char *>(p)))
        return;
    move_in_chain(static_cast<char *>(p), reinterpret_cast<char *>(m), false);
}

/* ---- persistent blocks and created areas ----------------------------------------------------- */

KV_API void *SM_alloc_persistent(int size)
{
    if (size <= 0) {
        if (size < 0)
            report(SM_ERR_BAD_SIZE, nullptr, size);
        return nullptr;
    }
    if (!ensure_started())
        return nullptr;
    return alloc_block(state.areas[SM_PERSISTENT_AREA], size);
}

KV_API void *SM_realloc_persistent(void *p, int size)
{
    if (!p)
        return SM_alloc_persistent(size);
    if (size == 0) {
        SM_free(p);
        return nullptr;
    }
    return reallocate(SM_PERSISTENT_AREA, p, size);
}

KV_API int SM_create_area(const char *name, int chunk_size)
{
    if (!ensure_started()) {
        report(SM_ERR_NO_MEMORY, nullptr, 0);
        return -1;
    }
    int index = 2;
    while (index < state.area_capacity && state.areas[index].in_use)
        ++index;
    if (index == state.area_capacity && !grow_area_table()) {
        report(SM_ERR_NO_MEMORY, nullptr, 0);
        return -1;
    }
    Area &a = state.areas[index];
    if (!a.heads && !(a.heads = take_heads())) {
        report(SM_ERR_NO_MEMORY, nullptr, 0);
        return -1;
    }
    int pool = BSM_create_pool(name);
    if (pool < 0) {
        report(SM_ERR_NO_MEMORY, nullptr, 0);
        return -1;
    }
    int64_t chunk = 0;
    if (chunk_size > 0) {
        int64_t g = int64_t(BSM__granularity());
        chunk = std::min((int64_t(chunk_size) + g - 1) / g * g, kMaxChunk);
    }
    ListHead *heads = a.heads;
    a = Area{};
    a.heads = heads;
    empty_heads(a);
    a.pool = pool;
    a.index = index;
    a.initial_chunk = a.chunk = int(chunk);
    a.in_use = 1;
    a.general_free = 1;
    a.tracking_allowed = 1;
    return index;
}

KV_API void *SM_alloc_in_area(int area, int size)
{
    if (!ensure_started())
        return nullptr;
    Area *a = area_at(area);
    if (!a) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return nullptr;
    }
    if (area == SM_TRANSIENT_AREA) {
        report(SM_ERR_SYSTEM_AREA, nullptr, area);
        return nullptr;
    }
    if (size <= 0) {
        if (size < 0)
            report(SM_ERR_BAD_SIZE, nullptr, size);
        return nullptr;
    }
    return alloc_block(*a, size);
}

KV_API void *SM_realloc_in_area(int area, void *p, int size)
{
    if (!created_area(area))
        return nullptr;
    if (!p)
        return SM_alloc_in_area(area, size);
    if (size == 0) {
        SM_free_in_area(area, p);
        return nullptr;
    }
    return reallocate(area, p, size);
}

KV_API void *SM_memalign(int area, int alignment, int size)
{
    Area *ap = created_area(area);
    if (!ap)
        return nullptr;
    if (size <= 0) {
        if (size < 0)
            report(SM_ERR_BAD_SIZE, nullptr, size);
        return nullptr;
    }
    if (alignment <= 0 || (alignment & (alignment - 1)) != 0 || size > kMaxRequest) {
        report(SM_ERR_BAD_SIZE, nullptr, size);
        return nullptr;
    }
    Area &a = *ap;
    int64_t l = footprint(size);
    int64_t align = alignment < 8 ? 8 : alignment;
    /* Gap in front of an aligned block inside the free block p, or -1 when it does not fit. */
    auto gap_for = [&](char *p) -> int64_t {
        int64_t payload = header(p);
        int64_t rem = int64_t(reinterpret_cast<uintptr_t>(p) % uintptr_t(align));
        int64_t g = 0;
        if (rem != 0) {
            g = align - rem;
            while (g < kMinFreeFootprint)
                g += align;
        }
        int64_t need = g + l - 8;
        return (payload == need || payload >= need + kMinFreeFootprint) ? g : -1;
    };
    char *h = head_node(a, kLargeList);
    char *p = nullptr;
    int64_t g = -1;
    for (char *n = next_of(h); n != h; n = next_of(n))
        if ((g = gap_for(n)) >= 0) {
            p = n;
            break;
        }
    if (!p) {
        int64_t twice = align;
        while (twice < kMinFreeFootprint)
            twice *= 2;
        if (grow_area(a, l + 2 * twice)) {
            char *first = next_of(h);
            if (first != h && (g = gap_for(first)) >= 0)
                p = first;
        }
        if (!p) {
            report(SM_ERR_NO_MEMORY, nullptr, size);
            return nullptr;
        }
    }
    if (state.options[SM_OPTION_CHECK] && !check_and_report(p, 1))
        return nullptr;
    unlink_free(a, p);
    int64_t payload = header(p);
    if (g > 0) {
        mark_free(p, g - 8);
        insert_free(a, p, g - 8, false);
        p += g;
        payload -= g;
    }
    if (payload != l - 8) {
        char *rest = p + l;
        int64_t rest_payload = payload - l;
        mark_free(rest, rest_payload);
        insert_free(a, rest, rest_payload, false);
    }
    set_header(p, int32_t(-int64_t(size)));
    set_word(p + l - 8, trailer_code(a));
    unpoison(p, size);
    if (state.options[SM_OPTION_PAD])
        pad_block(p, l, size, false);
    poison_block(p, l, size, false);
    ++a.n_allocs;
    a.with_overhead += uint64_t(l);
    a.requested += uint64_t(size);
    if (a.requested > a.peak_requested)
        a.peak_requested = a.requested;
    return p;
}

KV_API void SM_free_all_in_area(int area)
{
    Area *ap = created_area(area);
    if (!ap)
        return;
    Area &a = *ap;
    SM_zero_area_allocators(area);
    empty_heads(a);
    a.chunk = a.initial_chunk;
    a.n_frees = a.n_allocs;
    a.requested = 0;
    a.with_overhead = 0;
    a.whole_chunks_kept = 0;
    if (!BSM_is_pool_backable(a.pool)) {
        BSM_free_pool(a.pool, 0);
        return;
    }
    BSM_pool_iterator_t it;
    BSM_pool_init_iterator(a.pool, &it);
    while (BSM_pool_next_iterator(&it)) {
        char *p = it.start + 8;
        int64_t payload = (int64_t(it.size) - 16) & ~int64_t(7);
        poison(it.start, int64_t(it.size));
        set_word(it.start, kGuard);
        mark_free(p, payload);
        set_word(p + payload + 4, kGuard);
        insert_free(a, p, payload, false);
        ++a.whole_chunks_kept;
    }
}

KV_API int SM_free_area(int area)
{
    Area *ap = created_area(area);
    if (!ap)
        return BSM_STATUS_BAD_POOL;
    if (ap->tracking)
        SM_stop_resource_tracking(area);
    int status = BSM_free_pool(ap->pool, 1);
    ap->in_use = 0;
    return status;
}

KV_API void SM_enable_general_free(int area, kv_logical flag)
{
    if (Area *a = created_area(area))
        a->general_free = flag ? 1 : 0;
}

KV_API const char *SM_ask_area_name(int area)
{
    Area *a = area_at(area);
    if (!a) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return nullptr;
    }
    return BSM_ask_pool_name(a->pool);
}

KV_API int SM_ask_bsm_pool(int area)
{
    Area *a = area_at(area);
    if (!a) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return -1;
    }
    return a->pool;
}

KV_API int SM_next_area(int area)
{
    for (int i = area < 0 ? 0 : area + 1; i < state.area_capacity; ++i)
        if (state.areas[i].in_use)
            return i;
    return -2;
}

KV_API void *SM__ask_area_internal_data(int area, int *record_size, void **heads, int *heads_size)
{
    Area *a = area_at(area);
    if (!a) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return nullptr;
    }
    *record_size = int(sizeof(Area));
    *heads = a->heads;
    *heads_size = int(sizeof(ListHead[kLists]));
    return a;
}

/* ---- any block ------------------------------------------------------------------------------- */

KV_API void SM_free(void *p)
{
    if (p && free_quick(static_cast<char *>(p))) [[likely]]
        return;
    free_block(SM_ANY_AREA, static_cast<char *>(p));
}

KV_API void SM_free_in_area(int area, void *p) { free_block(area, static_cast<char *>(p)); }

KV_API int SM_length(const void *vp)
{
    if (!vp)
        return 0;
    int32_t h = 0;
    Area *a = live_block_area(vp, &h);
    return a ? -h - a->extra : -1;
}

KV_API int SM_ask_type(const void *vp)
{
    if (!vp)
        return 3;
    int area = SM_ask_area(vp);
    if (area < 0)
        return 0;
    return area == SM_TRANSIENT_AREA ? 2 : 1;
}

KV_API int SM_ask_area(const void *vp)
{
    if (!vp)
        return -2;
    int32_t h = 0;
    Area *a = live_block_area(vp, &h);
    if (!a)
        return -1;
    return a->index;
}

KV_API kv_logical SM_is_transient(const void *p)
{
    if (!p || !running())
        return 0;
    int index = -1;
    return BSM_pool_locate(static_cast<const char *>(p) - 8, &index) == state.areas[SM_TRANSIENT_AREA].pool;
}

/* ---- resource tracking of areas ------------------------------------------------------------- */

KV_API void SM_start_resource_tracking(int area)
{
    Area *a = area_at(area);
    if (!a || !a->tracking_allowed) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return;
    }
    if (a->tracking)
        return;
    /* Creating the pool creates an area, which may move the area table. */
    RSRCTRK_pool *pool = RSRCTRK_create_pool(BSM_ask_pool_name(a->pool), 0, 10);
    area_at(area)->tracking = pool;
}

KV_API void SM_stop_resource_tracking(int area)
{
    Area *a = area_at(area);
    if (!a) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return;
    }
    if (RSRCTRK_pool *pool = a->tracking) {
        a->tracking = nullptr;
        RSRCTRK_delete_pool(pool);
    }
}

KV_API kv_logical SM_ask_resource_tracking(int area)
{
    Area *a = area_at(area);
    if (!a) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return 0;
    }
    return a->tracking != nullptr;
}

KV_API kv_logical SM_ask_tracking_allowed(int area)
{
    Area *a = area_at(area);
    if (!a) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return 0;
    }
    return a->tracking_allowed;
}

KV_API void SM_area_forbid_tracking(int area)
{
    Area *a = area_at(area);
    if (!a) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return;
    }
    a->tracking_allowed = 0;
}

KV_API void SM_zero_allocators(int kind)
{
    if (kind != 1 && kind != 2 && kind != 4)
        return;
    for (int i = 0; i < state.area_capacity; ++i) {
        Area &a = state.areas[i];
        if (!a.in_use || !a.tracking)
            continue;
        if (kind == 4 || (kind == 2) == bool(a.transient))
            RSRCTRK_empty_pool(a.tracking);
    }
}

KV_API void SM_zero_area_allocators(int area)
{
    Area *a = area_at(area);
    if (!a) {
        report(SM_ERR_INVALID_AREA, nullptr, area);
        return;
    }
    if (a->tracking)
        RSRCTRK_empty_pool(a->tracking);
}

} // extern "C"
