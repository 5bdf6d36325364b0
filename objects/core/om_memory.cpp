/*
 * Object memory: the memory every object lives in, carved by the object manager itself from two
 * block pools of the basic storage manager, "OM model data" (the objects) and "OM rollback
 * data" (what undo marks save, om_mark.cpp).
 *
 * How it works (layout and figures in om_internal.h)
 *  - Model memory grows in chunks of whole basic-storage blocks. A chunk holds blocks between a
 *    start sentinel and an end header; an object of s bytes takes a block of length
 *    n = max(round8(s + 4), smallest block) whose last word, the trailer, holds the pool id. A
 *    free block keeps {isa -2, flags 0x0800, free size f = n - 4, next, previous} and f again in
 *    its trailer, so the word in front of any block tells whether its neighbour is free.
 *  - 35 free chains: chains 0..32 hold the exact block lengths 8 (k + 1); chain 33 free sizes up
 *    to 64 KB, chain 34 the rest. A request takes its exact chain's first block; else the first
 *    block of the chains from kSplitChainStep higher (so that a split leaves a whole block; a bit
 *    per exact chain, set while it holds a block, finds that chain at once); else
 *    first fit in a big chain; else the pool grows by a chunk. Freeing merges with free
 *    neighbours on both sides (sentinels never merge). In a big chain a block goes first unless
 *    the first block is smaller, then second.
 *  - Stubs live apart, in 128 KB chunks of equal slots without trailers, on a doubly linked
 *    free-stub list.
 *  - Both chunk kinds are kept in address-sorted tables, so that a pointer's chunk is found by
 *    binary search (OM_valid_pointer, the block check).
 *  - While an undo mark is current every allocation and free is reported to it; when the last
 *    mark goes, whole free chunks and (with no live stub) the stub chunks go back.
 *  - Rolling back moves all free blocks into one tree by address, cuts freed objects back out
 *    of it at their old addresses, and returns the tree to the chains.
 *
 * Invariants between calls: every free block of a model chunk is on exactly the chain its free
 * size selects, no two free blocks are neighbours, and its trailer equals its free size; the
 * counters cover exactly the live blocks and stubs, and the bits of the exact chains are set
 * exactly for the chains that hold a block.
 *
 * Under AddressSanitizer free memory, slack and trailers are poisoned (see om_internal.h).
 */
#include "objects/core/om_internal.h"

#include <torvo/mach.h>
#include <torvo/sm.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdlib>

#include "foundation/bsm_internal.h"

namespace om {
constinit Pool pool;
}

using namespace om;

static_assert(sizeof(OM_statistics_t) == 72 && offsetof(OM_statistics_t, last_word) == 68);

namespace {

/* ---- chunk tables ---------------------------------------------------------------------------- */

/* Index of the entry whose chunk contains the address, or -1. */
int span_find(const SpanTable &t, const void *address)
{
    const char *a = static_cast<const char *>(address);
    int lo = 0, hi = t.count;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (a < t.entries[mid].start)
            hi = mid;
        else if (a >= t.entries[mid].start + t.entries[mid].size)
            lo = mid + 1;
        else
            return mid;
    }
    return -1;
}

void span_insert(SpanTable &t, char *start, size_t size)
{
    if (t.count == t.capacity) {
        int capacity = t.capacity ? 2 * t.capacity : 32;
        void *grown = SM_realloc_persistent(t.entries, int(size_t(capacity) * sizeof(Span)));
        if (!grown)
            KV_RAISE(-580012, "OM out of space trying to allocate %lu", (unsigned long)(capacity * sizeof(Span)));
        t.entries = static_cast<Span *>(grown);
        t.capacity = capacity;
    }
    int i = t.count;
    while (i > 0 && t.entries[i - 1].start > start) {
        t.entries[i] = t.entries[i - 1];
        --i;
    }
    t.entries[i] = Span{start, size};
    ++t.count;
    t.total += size;
}

void span_remove(SpanTable &t, int index)
{
    t.total -= t.entries[index].size;
    std::memmove(t.entries + index, t.entries + index + 1, size_t(t.count - index - 1) * sizeof(Span));
    --t.count;
}

/* ---- chains ---------------------------------------------------------------------------------- */

FreeBlock *head(int k) { return &pool.chains[k]; }

/* The exact chain whose head record h is, or -1 (a big chain, the free stubs, a block). */
int exact_chain_of_head(const FreeBlock *h)
{
    const uintptr_t d = reinterpret_cast<uintptr_t>(h) - reinterpret_cast<uintptr_t>(pool.chains);
    return d < sizeof(FreeBlock) * kExactChains ? int(d / sizeof(FreeBlock)) : -1;
}

void push_front(FreeBlock *h, FreeBlock *b)
{
    FreeBlock *first = h->next;
    if (!first) {
        const int k = exact_chain_of_head(h);
        if (k >= 0)
            pool.exact_chains_used |= uint64_t(1) << k;
    }
    set_next(b, first);
    set_prev(b, h);
    if (first)
        set_prev(first, b);
    h->next = b;
}

void unlink_block(FreeBlock *b)
{
    FreeBlock *p = prev_of(b);
    FreeBlock *n = next_of(b);
    set_next(p, n);
    if (n) {
        set_prev(n, p);
    } else {
        const int k = exact_chain_of_head(p);
        if (k >= 0)
            pool.exact_chains_used &= ~(uint64_t(1) << k);
    }
}

/* Puts a free block on the chain of its free size: at the front of an exact chain; in a big
   chain at the front unless the first block is smaller, then second. */
void insert_free(FreeBlock *b, int32_t f)
{
    int k = chain_of_free_size(f);
    FreeBlock *h = head(k);
    FreeBlock *first = h->next;
    if (k < kExactChains || !first || free_size(first) >= f) {
        push_front(h, b);
        return;
    }
    FreeBlock *second = next_of(first);
    set_next(b, second);
    set_prev(b, first);
    if (second)
        set_prev(second, b);
    set_next(first, b);
}

/* Writes a free block of length n at p (links left to the caller) and poisons all but its
   header. */
void make_free(char *p, int64_t n)
{
    unpoison(p, 4);
    auto *b = reinterpret_cast<FreeBlock *>(p);
    b->isa = OM_not_in_use;
    b->om_flags = OM_lock_flag;
    set_word(&b->free_size, int32_t(n - kTrailerBytes));
    set_trailer(p, n, int32_t(n - kTrailerBytes));
    poison(p + 4, n - 4);
}

/* First block of chain k that a block of length n fits: exactly, or leaving a whole block. */
FreeBlock *first_fit(int k, int64_t n)
{
    for (FreeBlock *b = head(k)->next; b; b = next_of(b)) {
        int64_t f = free_size(b);
        if (f >= n + kBigFitSlack || f == n - kTrailerBytes)
            return b;
    }
    return nullptr;
}

FreeBlock *search_big_chains(int64_t n)
{
    int k = (n - kTrailerBytes == kMidChainMaxFree || n + kBigFitSlack <= kMidChainMaxFree) ? kMidChain : kBigChain;
    FreeBlock *b = first_fit(k, n);
    if (!b && k == kMidChain)
        b = first_fit(kBigChain, n);
    return b;
}

/* ---- printing -------------------------------------------------------------------------------- */

int log_print(FILE *, const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ERROR_lprintf("%s", text);
    return n;
}

[[noreturn]] void out_of_model_space(uint64_t bytes)
{
    OM__print_out_of_space_statistics();
    if (!OM_world)
        KV_RAISE(-580012, "no memory available to initialise OM");
    KV_RAISE(-580012, "OM out of space trying to allocate %lu", (unsigned long)bytes);
}

/* ---- growth ---------------------------------------------------------------------------------- */

/* Adds a chunk with room for a block of length n. */
void grow(int64_t n)
{
    if (pool.pool_id != kPoolId)
        KV_RAISE(580076, "The OM is not correctly initialised");
    int64_t unit = int64_t(BSM_ask_block_size());
    int64_t bytes = ((n + kChunkExtra) / unit + 1) * unit;
    if (bytes > kMaxChunkBytes)
        out_of_model_space(uint64_t(bytes));
    int status = 0;
    auto *c = static_cast<char *>(BSM_pool_alloc(pool.model_bsm, size_t(bytes), &status));
    if (!c)
        out_of_model_space(uint64_t(bytes));
    set_word(c + 4, kStartSentinel);
    auto *end = reinterpret_cast<OM_object_t *>(c + bytes - kChunkTail);
    end->isa = OM_end_of_chunk;
    end->om_flags = 0;
    char *p = c + kChunkHead;
    int64_t len = bytes - kChunkHead - kChunkTail;
    make_free(p, len);
    push_front(head(kBigChain), reinterpret_cast<FreeBlock *>(p));
    span_insert(pool.model_chunks, c, size_t(bytes));
    OM__keep_rollback_reserve();
}

/* Cuts a new stub chunk into free stubs, the first stub at the front of the list. */
void new_stub_chunk()
{
    if (pool.pool_id != kPoolId)
        KV_RAISE(580076, "The OM is not correctly initialised");
    int status = 0;
    auto *c = static_cast<char *>(BSM_pool_alloc(pool.model_bsm, size_t(kStubChunkBytes), &status));
    if (!c)
        out_of_model_space(uint64_t(kStubChunkBytes));
    for (int i = kStubsPerChunk - 1; i >= 0; --i) {
        auto *s = reinterpret_cast<FreeBlock *>(c + int64_t(i) * kStubSize);
        s->isa = OM_not_in_use;
        s->om_flags = OM_lock_flag | OM_stub_flag;
        push_front(&pool.free_stubs, s);
        poison(reinterpret_cast<char *>(s) + 4, kStubSize - 4);
    }
    span_insert(pool.stub_chunks, c, size_t(kStubChunkBytes));
    OM__keep_rollback_reserve();
}

/* ---- allocation and freeing ------------------------------------------------------------------ */

void *alloc_block(int size)
{
    if (size < 1)
        KV_RAISE(-580504, "Internal error: non-positive arg to OM__alloc - %d", size);
    int64_t n = block_length(size);
    int k = int((n - kTrailerBytes) / 8);
    FreeBlock *b = nullptr;
    if (k < kExactChains && head(k)->next) {
        b = head(k)->next;
    } else {
        /* The first exact chain from k + kSplitChainStep on that holds a block. */
        const int from = k + kSplitChainStep;
        if (from < kExactChains) {
            const uint64_t used = pool.exact_chains_used >> from;
            if (used)
                b = head(from + std::countr_zero(used))->next;
        }
        if (!b)
            b = search_big_chains(n);
        if (!b) {
            grow(n);
            b = first_fit(kBigChain, n);
            if (!b)
                KV_RAISE(-580504, "OM out of space trying to allocate %d", size);
        }
    }
    if (MACH__checking_level > 0)
        OM__check_block(b);
    unlink_block(b);
    int64_t f = free_size(b);
    char *p = reinterpret_cast<char *>(b);
    if (f != n - kTrailerBytes) {
        int64_t rest = f + kTrailerBytes - n;
        make_free(p + n, rest);
        insert_free(reinterpret_cast<FreeBlock *>(p + n), int32_t(rest - kTrailerBytes));
    }
    set_trailer(p, n, kPoolId);
    open_object(p, size, n);
    auto *o = reinterpret_cast<OM_object_t *>(p);
    o->isa = 0;
    o->om_flags = 0;
    pool.bytes_requested += uint64_t(size);
    pool.block_bytes += uint64_t(n);
    ++pool.n_allocs;
    return p;
}

/* Enters a new object or stub in the current mark; when the mark cannot take it, the object is
   freed again and the failure raised. */
void record_creation(void *object, int size)
{
    if (!pool.current)
        return;
    auto *o = static_cast<OM_object_t *>(object);
    if (!OM__mark_record_creation(object)) {
        OM__free(object, size, true);
        OM__print_out_of_space_statistics();
        KV_RAISE(-580077, "Can not guarantee space for one rollback");
    }
    o->om_flags |= OM_logged_flag | OM_allocated_flag;
}

void clear_visit_mark(OM_object_t *o)
{
    if (o->om_flags & OM_visit_flag) {
        o->om_flags &= ~uint16_t(OM_visit_flag);
        --OM__number_of_traversal_marks;
    }
}

void free_block(void *object, int size, bool rolling_back, bool allow_locked)
{
    auto *o = static_cast<OM_object_t *>(object);
    if (!rolling_back && (o->om_flags & OM_lock_flag) && !(allow_locked && o->isa != OM_not_in_use)) {
        if (o->isa == OM_not_in_use)
            KV_RAISE(580129, "Attempt object &%p is already free", object);
        KV_RAISE(580126, "Attempt to free locked object &%p", object);
    }
    /* A watched object is noted; it loses the bit when it becomes a free block, after the mark
       has saved it (so that undo brings it back watched). */
    if (o->om_flags & OM_watch_flag) {
        if (rolling_back)
            KV_NOTE("OM_WATCH: Rolling back and freeing watched object &%p", object);
        else
            KV_NOTE("OM_WATCH: Freeing watched object &%p", object);
    }
    if (o->om_flags & OM_stub_flag) {
        clear_visit_mark(o);
        if (!rolling_back && pool.current)
            OM__mark_record_free(object, kStubSize);
        o->isa = OM_not_in_use;
        o->om_flags = OM_lock_flag | OM_stub_flag;
        push_front(&pool.free_stubs, reinterpret_cast<FreeBlock *>(o));
        poison(reinterpret_cast<char *>(o) + 4, kStubSize - 4);
        ++pool.n_stub_frees;
        return;
    }
    int64_t n = block_length(size);
    int32_t t = trailer(object, n);
    if (t != kPoolId || pool.pool_id != kPoolId)
        KV_RAISE(-580084, "OM__free passed invalid object %s &%p, pool_id %d (0x%x)",
                 OM__class_name(OM__class_record(o->isa)), object, t, unsigned(t));
    clear_visit_mark(o);
    if (!rolling_back && pool.current)
        OM__mark_record_free(object, size);
    ++pool.n_frees;
    pool.bytes_requested -= uint64_t(size);
    pool.block_bytes -= uint64_t(n);
    char *start = static_cast<char *>(object);
    if (MACH__checking_level > 0) {
        unpoison(start, n);
        std::memset(start, 0xFB, size_t(n - kTrailerBytes));
    }
    int64_t len = n;
    int32_t before = word(start - 4);
    if (before > 0) {
        auto *pb = reinterpret_cast<FreeBlock *>(start - (int64_t(before) + kTrailerBytes));
        if (MACH__checking_level > 0)
            OM__check_block(pb);
        unlink_block(pb);
        start = reinterpret_cast<char *>(pb);
        len += int64_t(before) + kTrailerBytes;
    }
    auto *after = reinterpret_cast<FreeBlock *>(static_cast<char *>(object) + n);
    if (after->isa == OM_not_in_use) {
        if (MACH__checking_level > 0)
            OM__check_block(after);
        int64_t af = free_size(after);
        unlink_block(after);
        len += af + kTrailerBytes;
    }
    make_free(start, len);
    insert_free(reinterpret_cast<FreeBlock *>(start), int32_t(len - kTrailerBytes));
}

/* ---- lock and watch -------------------------------------------------------------------------- */

void set_flag_bit(void *object, uint16_t bit)
{
    auto *o = static_cast<OM_object_t *>(object);
    if (o->om_flags & bit)
        return;
    if (!pool.current) {
        o->om_flags |= bit;
        return;
    }
    OM__mark_fixup_flags(o);
    if ((o->om_flags & OM_alt_logged_flag) && !(o->om_flags & (OM_watch_flag | OM_lock_flag)))
        KV_INTERNAL("Object &%p has alternative logged flag unexpectedly set", object);
    if (!(o->om_flags & (OM_logged_flag | OM_alt_logged_flag)))
        OM__log(o);
    if (o->om_flags & OM_logged_flag)
        o->om_flags = uint16_t((o->om_flags & ~OM_logged_flag) | OM_alt_logged_flag);
    o->om_flags |= bit;
}

void clear_flag_bit(void *object, uint16_t bit)
{
    auto *o = static_cast<OM_object_t *>(object);
    if (!(o->om_flags & bit))
        return;
    if (!pool.current) {
        o->om_flags &= uint16_t(~bit);
        return;
    }
    OM__mark_fixup_flags(o);
    if (o->om_flags & OM_logged_flag)
        KV_INTERNAL("Object &%p shouldnt have its logged flag set", object);
    if (!(o->om_flags & OM_alt_logged_flag))
        OM__mark_log_unchecked(o);
    if (!(o->om_flags & (OM_watch_flag | OM_lock_flag) & ~bit))
        o->om_flags = uint16_t((o->om_flags & ~OM_alt_logged_flag) | OM_logged_flag);
    o->om_flags &= uint16_t(~bit);
}

/* ---- the rollback tree ----------------------------------------------------------------------- */

/* In the tree a free block's next link is its left child, its previous link its right child. */
FreeBlock *left_of(FreeBlock *b) { return next_of(b); }
FreeBlock *right_of(FreeBlock *b) { return prev_of(b); }
void set_left(FreeBlock *b, FreeBlock *v) { set_next(b, v); }
void set_right(FreeBlock *b, FreeBlock *v) { set_prev(b, v); }

FreeBlock *build_balanced(FreeBlock **sorted, int64_t lo, int64_t hi)
{
    if (lo >= hi)
        return nullptr;
    int64_t mid = (lo + hi) / 2;
    FreeBlock *b = sorted[mid];
    set_left(b, build_balanced(sorted, lo, mid));
    set_right(b, build_balanced(sorted, mid + 1, hi));
    return b;
}

int64_t block_end(FreeBlock *b) { return int64_t(free_size(b)) + kTrailerBytes; }

} // namespace

/* ---- internal interface ---------------------------------------------------------------------- */

void OM__init_storage()
{
    if (pool.pool_id == kPoolId)
        return;
    if (kChunkAlignment % MACH_max_alignment != 0) {
        std::fprintf(stderr, "ERROR: object manager compiled with max alignment %d needs %d\n",
                     kChunkAlignment, MACH_max_alignment);
        std::exit(1);
    }
    pool.pool_id = kPoolId;
    pool.chunk_alignment = kChunkAlignment;
    pool.model_bsm = BSM_create_pool("OM model data");
    if (pool.model_bsm < 0)
        KV_RAISE(580076, "Failed to allocate BSM pool for main area");
    pool.rollback_bsm = BSM_create_pool("OM rollback data");
    if (pool.rollback_bsm < 0)
        KV_RAISE(580076, "Failed to allocate BSM pool for rollback area");
}

void *OM__alloc(int size)
{
    void *p = alloc_block(size);
    record_creation(p, size);
    return p;
}

void *OM__alloc_pool(int size, int pool_id)
{
    if (pool_id != kPoolId)
        KV_RAISE(-580084, "Bad pool id in OM__alloc_pool");
    return OM__alloc(size);
}

void OM__free(void *object, int size, bool rolling_back) { free_block(object, size, rolling_back, false); }

void *OM__realloc(void *object, int old_size, int new_size)
{
    auto *o = static_cast<OM_object_t *>(object);
    if (MACH__checking_level > 0 && (o->om_flags & OM_stub_flag))
        KV_INTERNAL("Assertion failed: (old_object->om_flags & OM_stub_flag) == 0");
    int64_t n0 = block_length(old_size);
    int64_t n1 = block_length(new_size);
    if (n0 == n1) {
        open_object(object, new_size, n1);
        pool.bytes_requested = pool.bytes_requested - uint64_t(old_size) + uint64_t(new_size);
        return object;
    }
    auto *fresh = static_cast<OM_object_t *>(OM__alloc_pool(new_size, trailer(object, n0)));
    uint16_t flags = fresh->om_flags;
    std::memcpy(fresh, object, size_t(std::min(old_size, new_size)));
    /* The new block keeps its own allocation flags and takes over what belongs to the object:
       its lock, watch, tag and stub-reference flags. */
    constexpr uint16_t kCarried = OM_lock_flag | OM_watch_flag | OM_tag_flag | OM_tag_to_stub_flag |
                                  OM_stub_pointer_flag | OM_stub_tag_flag;
    uint16_t carried = o->om_flags & kCarried;
    flags |= carried;
    if ((carried & (OM_lock_flag | OM_watch_flag)) && (flags & OM_logged_flag))
        flags = uint16_t((flags & ~OM_logged_flag) | OM_alt_logged_flag);
    fresh->om_flags = flags;
    free_block(object, old_size, false, true);
    return fresh;
}

void *OM__alloc_stub_object(int class_id)
{
    if (!pool.free_stubs.next)
        new_stub_chunk();
    FreeBlock *s = pool.free_stubs.next;
    unlink_block(s);
    unpoison(s, kStubSize);
    std::memset(static_cast<void *>(s), 0, size_t(kStubSize));
    auto *o = reinterpret_cast<OM_object_t *>(s);
    o->isa = int16_t(class_id);
    o->om_flags = OM_stub_flag;
    OM_class_t *cls = OM__class_record(class_id);
    if (cls && (cls->state & OM_class_state_methodic))
        reinterpret_cast<OM_stub_t *>(s)->om_method_descriptor = cls->class_descriptor;
    OM_int_vla_t *counts = OM_world ? OM_world->object_counts : nullptr;
    bool counted = counts && class_id >= 0 && class_id < counts->number_of_elements;
    if (counted)
        ++counts->values()[class_id];
    ++pool.n_stub_allocs;
    if (pool.current && !OM__mark_record_creation(s)) {
        if (counted)
            --counts->values()[class_id];
        OM__free(s, kStubSize, true);
        OM__print_out_of_space_statistics();
        KV_RAISE(-580077, "Can not guarantee space for one rollback");
    }
    if (pool.current)
        o->om_flags |= OM_logged_flag | OM_allocated_flag;
    return s;
}

bool OM__is_stub_address(const void *address) { return span_find(pool.stub_chunks, address) >= 0; }
bool OM__is_model_address(const void *address) { return span_find(pool.model_chunks, address) >= 0; }

int OM__free_space_size(const void *free_block) { return free_size(static_cast<const FreeBlock *>(free_block)); }

void OM__check_block(const void *address)
{
    int i = span_find(pool.model_chunks, address);
    if (i >= 0) {
        const Span &c = pool.model_chunks.entries[i];
        const char *p = static_cast<const char *>(address);
        int64_t room = (c.start + c.size - kChunkTail) - p; /* bytes up to the end header */
        int isa = half(p);
        if (isa == OM_not_in_use) {
            int32_t f = free_size(reinterpret_cast<const FreeBlock *>(p));
            int32_t t = (f >= kMinBlock - kTrailerBytes && f + kTrailerBytes <= room) ? trailer(p, f + kTrailerBytes) : ~f;
            if (t != f)
                KV_RAISE(580011, "OM free space trampled at &%p length %d trailer %d", address, f, t);
            return;
        }
        if (isa < 0)
            KV_RAISE(580011, "OM object trampled at &%p isa %d", address, isa);
        if (!OM__class_record(isa))
            KV_RAISE(580011, "OM object trampled at &%p isa %d, class is invalid", address, isa);
        int64_t n = block_length(OM__sizeof_object(address));
        int32_t t = n <= room ? trailer(p, n) : 0;
        if (t != kPoolId)
            KV_RAISE(580011, "OM object trampled at &%p length %d trailer %d", address, int(n), t);
        return;
    }
    if (OM__is_stub_address(address)) {
        const auto *o = static_cast<const OM_object_t *>(address);
        int flags = uint16_t(half(&o->om_flags));
        int isa = half(&o->isa);
        if (!(flags & OM_stub_flag))
            KV_RAISE(580011, "Address and flags (%d) disagree for OM object &%p", flags, address);
        if (isa != OM_not_in_use && !(isa > 0 && (isa == OM_stub_c || isa == OM_stub_reference_c)))
            KV_RAISE(580011, "Object &%p is a stub object by address but its class %d says otherwise",
                     address, isa);
        return;
    }
    KV_RAISE(-580015, "check given bad pointer &%p", address);
}

void OM__init_object_iterator(OM_object_iterator_t *it, int, int mode)
{
    *it = OM_object_iterator_t{};
    it->model_pool = pool.model_bsm;
    BSM_pool_init_iterator(pool.model_bsm, &it->bsm);
    it->current = nullptr;
    it->mode = mode;
    it->pool_id = pool.pool_id;
}

void *OM__next_object_iterator(OM_object_iterator_t *it)
{
    for (;;) {
        bool stubs = it->current && OM__is_stub_address(it->bsm.start);
        if (!it->current) {
            if (it->model_pool < 0 || !BSM_pool_next_iterator(&it->bsm))
                return nullptr;
            stubs = OM__is_stub_address(it->bsm.start);
            it->current = it->bsm.start + (stubs ? 0 : kChunkHead);
        } else if (stubs) {
            it->current += kStubSize;
            if (it->current + kStubSize > it->bsm.start + it->bsm.size) {
                it->current = nullptr;
                continue;
            }
        } else {
            auto *o = reinterpret_cast<OM_object_t *>(it->current);
            int64_t len = o->isa == OM_not_in_use
                              ? int64_t(free_size(reinterpret_cast<FreeBlock *>(o))) + kTrailerBytes
                              : block_length(OM__sizeof_object(o));
            it->current += len;
        }
        auto *o = reinterpret_cast<OM_object_t *>(it->current);
        if (!stubs && o->isa == OM_end_of_chunk) {
            it->current = nullptr;
            continue;
        }
        bool free_block_here = o->isa == OM_not_in_use;
        if ((it->mode == 0 && !free_block_here) || (it->mode == 1 && free_block_here) || it->mode == 2)
            return o;
    }
}

void OM__print_out_of_space_statistics()
{
    BSM_custom_print_statistics(ERROR_ask_system_log_stream(), log_print);
    OM__print(OM_print_statistics_record, nullptr);
    ERROR_lprintf("Pool %d\n", pool.pool_id);
    for (int k = 0; k < kChains; ++k) {
        int length = 0;
        int64_t sum = 0;
        int32_t smallest = 2147483647, largest = 0;
        for (FreeBlock *b = head(k)->next; b; b = next_of(b)) {
            int32_t f = free_size(b);
            ++length;
            sum += f;
            smallest = std::min(smallest, f);
            largest = std::max(largest, f);
        }
        ERROR_lprintf("Chain %d: length %d size %d min %d max %d\n", k, length, int(sum), smallest, largest);
    }
    OM__print_mark_summary("Current");
}

void OM__free_chains_to_tree()
{
    int64_t count = 0;
    for (int k = 0; k < kChains; ++k)
        for (FreeBlock *b = head(k)->next; b; b = next_of(b))
            ++count;
    pool.tree = nullptr;
    if (count == 0)
        return;
    auto *sorted = static_cast<FreeBlock **>(SM_alloc(int(count * int64_t(sizeof(FreeBlock *)))));
    if (!sorted)
        KV_RAISE(-580012, "OM out of space trying to allocate %lu", (unsigned long)(count * sizeof(FreeBlock *)));
    int64_t i = 0;
    for (int k = 0; k < kChains; ++k) {
        for (FreeBlock *b = head(k)->next; b; b = next_of(b))
            sorted[i++] = b;
        head(k)->next = nullptr;
    }
    pool.exact_chains_used = 0;
    std::sort(sorted, sorted + count);
    pool.tree = build_balanced(sorted, 0, count);
    SM_free(sorted);
}

void OM__force_alloc(void *address, int size)
{
    char *a = static_cast<char *>(address);
    int64_t n = block_length(size);
    FreeBlock **link = &pool.tree;
    FreeBlock *b = pool.tree;
    FreeBlock *last = nullptr;
    while (b) {
        last = b;
        char *start = reinterpret_cast<char *>(b);
        if (a < start) {
            link = &b->next;
            b = left_of(b);
        } else if (a >= start + block_end(b)) {
            link = &b->prev;
            b = right_of(b);
        } else {
            break;
        }
    }
    char *start = reinterpret_cast<char *>(b);
    if (!b || a + n > start + block_end(b))
        KV_RAISE(580502, "Force alloc could not find block &%p (size %d) fp &%p\n", address, size,
                 static_cast<void *>(last));
    int64_t before = a - start;
    int64_t after = start + block_end(b) - (a + n);
    if (before > 0 && before < kMinBlock)
        KV_RAISE(580501, after > 0 ? "Force alloc trying to leave block too small (3)"
                                   : "Force alloc trying to leave block too small");
    if (after > 0 && after < kMinBlock)
        KV_RAISE(580501, before > 0 ? "Force alloc trying to leave block too small (4)"
                                    : "Force alloc trying to leave block too small (2)");
    FreeBlock *l = left_of(b);
    FreeBlock *r = right_of(b);
    FreeBlock *rest = nullptr;
    if (after > 0) {
        make_free(a + n, after);
        rest = reinterpret_cast<FreeBlock *>(a + n);
        set_left(rest, nullptr);
        set_right(rest, nullptr);
    }
    if (before > 0) {
        /* b keeps its place with its smaller size; the rest is its successor. */
        make_free(start, before);
        set_left(b, l);
        if (!rest) {
            set_right(b, r);
        } else if (!r) {
            set_right(b, rest);
        } else {
            set_right(b, r);
            FreeBlock *s = r;
            while (left_of(s))
                s = left_of(s);
            set_left(s, rest);
        }
    } else if (rest) {
        /* The rest takes b's place. */
        set_left(rest, l);
        set_right(rest, r);
        set_link(link, rest);
    } else if (!l || !r) {
        set_link(link, l ? l : r);
    } else {
        /* Both children: the smallest block of the right subtree takes b's place. */
        FreeBlock **slink = &b->prev;
        FreeBlock *s = r;
        while (left_of(s)) {
            slink = &s->next;
            s = left_of(s);
        }
        set_link(slink, right_of(s));
        set_left(s, l);
        set_right(s, s == r ? right_of(s) : right_of(b));
        set_link(link, s);
    }
    set_trailer(a, n, kPoolId);
    open_object(a, size, n);
    pool.bytes_requested += uint64_t(size);
    pool.block_bytes += uint64_t(n);
    ++pool.n_allocs;
}

void OM__take_free_stub(void *address)
{
    auto *s = static_cast<FreeBlock *>(address);
    if (MACH__checking_level > 0 && s->isa != OM_not_in_use)
        KV_INTERNAL("Assertion failed: fb->isa == OM_not_in_use");
    unlink_block(s);
    unpoison(s, kStubSize);
    ++pool.n_stub_allocs;
}

void OM__tree_to_chains()
{
    /* In order, by rotating left children up (no stack). */
    FreeBlock *b = pool.tree;
    while (b) {
        FreeBlock *l = left_of(b);
        if (l) {
            set_left(b, right_of(l));
            set_right(l, b);
            b = l;
            continue;
        }
        FreeBlock *r = right_of(b);
        push_front(head(chain_of_free_size(free_size(b))), b);
        b = r;
    }
    pool.tree = nullptr;
}

void OM__give_back_memory()
{
    SpanTable &t = pool.model_chunks;
    for (int i = t.count - 1; i >= 0; --i) {
        char *c = t.entries[i].start;
        auto *b = reinterpret_cast<FreeBlock *>(c + kChunkHead);
        if (b->isa == OM_not_in_use && int64_t(free_size(b)) + kTrailerBytes ==
                                           int64_t(t.entries[i].size) - kChunkHead - kChunkTail) {
            unlink_block(b);
            span_remove(t, i);
            BSM_free(c);
        }
    }
    if (pool.n_stub_allocs == pool.n_stub_frees) {
        SpanTable &s = pool.stub_chunks;
        for (int i = s.count - 1; i >= 0; --i) {
            char *c = s.entries[i].start;
            span_remove(s, i);
            BSM_free(c);
        }
        pool.free_stubs.next = nullptr;
    }
}

uint64_t OM__model_pool_bytes() { return pool.model_bsm >= 0 ? BSM__pool_n_bytes(pool.model_bsm) : 0; }
uint64_t OM__rollback_pool_bytes() { return pool.rollback_bsm >= 0 ? BSM__pool_n_bytes(pool.rollback_bsm) : 0; }

extern "C" {

KV_API kv_logical OM_valid_pointer(const void *pointer)
{
    if (!pointer)
        return 0;
    const auto *o = static_cast<const OM_object_t *>(pointer);
    if (OM__is_model_address(pointer)) {
        if (reinterpret_cast<uintptr_t>(pointer) % uintptr_t(MACH_max_alignment) != 0 || is_poisoned(pointer, 2))
            return 0;
        OM_class_t *cls = o->isa >= 0 ? OM__class_record(o->isa) : nullptr;
        return cls && !(cls->properties & OM_class_prop_uninstantiable);
    }
    if (OM__is_stub_address(pointer)) {
        if (reinterpret_cast<uintptr_t>(pointer) % alignof(void *) != 0 || is_poisoned(pointer, 2))
            return 0;
        return o->isa > 0 && (o->isa == OM_stub_c || o->isa == OM_stub_reference_c);
    }
    return 0;
}

KV_API void OM_lock_object(void *object) { set_flag_bit(object, OM_lock_flag); }
KV_API void OM_unlock_object(void *object) { clear_flag_bit(object, OM_lock_flag); }
KV_API int OM_is_object_locked(const void *object)
{
    return (static_cast<const OM_object_t *>(object)->om_flags & OM_lock_flag) ? 1 : 0;
}

KV_API void OM_watch_object(void *object)
{
    if (static_cast<OM_object_t *>(object)->om_flags & OM_watch_flag)
        return;
    ERROR_lprintf("OM_WATCH: Watching object &%p\n", object);
    set_flag_bit(object, OM_watch_flag);
}

KV_API void OM_unwatch_object(void *object)
{
    if (!(static_cast<OM_object_t *>(object)->om_flags & OM_watch_flag))
        return;
    ERROR_lprintf("OM_WATCH: Unwatching object &%p\n", object);
    clear_flag_bit(object, OM_watch_flag);
}

KV_API int OM_is_object_watched(const void *object)
{
    return (static_cast<const OM_object_t *>(object)->om_flags & OM_watch_flag) ? 1 : 0;
}

KV_API void OM_ask_statistics(OM_statistics_t *s)
{
    uint64_t live_stubs = pool.n_stub_allocs - pool.n_stub_frees;
    s->nbytes_in_use = (unsigned long)(pool.bytes_requested + live_stubs * kStubSize);
    s->nbytes_with_overhead = (unsigned long)(pool.block_bytes + live_stubs * kStubSize);
    s->nbytes_from_os = (unsigned long)OM__model_pool_bytes();
    s->n_allocs = (unsigned long)(pool.n_allocs + pool.n_stub_allocs);
    s->n_frees = (unsigned long)(pool.n_frees + pool.n_stub_frees);
    s->object_counts = OM_world && OM_world->object_counts ? OM_world->object_counts->values() : nullptr;
    s->nbytes_from_os_for_rollback = (unsigned long)OM__rollback_pool_bytes();
    s->n_rollmarks_set = pool.marks_placed;
    s->n_rollbacks_done = pool.marks_undone;
    s->n_rollbacks_possible = pool.n_marks;
    s->last_word = 1;
}

} // extern "C"
