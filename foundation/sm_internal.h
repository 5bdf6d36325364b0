/*
 * Library-internal side of the storage manager: the block layout, the area records and the
 * module state shared by sm.cpp (areas, blocks, marks) and sm_check.cpp (options, checks,
 * statistics, module start), and the block walk used by the reports.
 *
 * Block layout (p is the address handed to the caller, a multiple of 8; sizes in bytes):
 *   p - 4          header, signed 32-bit: minus the requested size while in use, the payload
 *                  P = L - 8 while free (never 0 in a sound area)
 *   p .. p+L-8     payload; a free block keeps its list links {next, previous} in its first 16
 *                  bytes, a transient block in use its chain links {newer, older} in the 16 bytes
 *                  before the trailer
 *   p + L - 8      trailer: -345678 minus the area index in use, P while free
 *   p + L - 4      header of the next block
 * with the footprint L = max(round8(requested + 7) + 8, 24). On this 64-bit machine the links
 * are 8 bytes each, so a free block needs a payload of at least 16 (footprint 24) and a
 * transient block asks for 16 extra bytes.
 *
 * A chunk (one BSM block of the area's pool, C bytes) starts with the guard -234567, holds
 * blocks from chunk + 8 on and ends with the guard in its last word; a guard where a neighbour's
 * trailer or header would be means no neighbour.
 *
 * Under AddressSanitizer every word of bookkeeping, the free payloads and the slack behind each
 * caller's bytes are poisoned; the accessors below open an 8-byte granule only for the moment of
 * the access.
 */
#ifndef FOUNDATION_SM_INTERNAL_H
#define FOUNDATION_SM_INTERNAL_H

#include <torvo/rsrctrk.h>
#include <torvo/sm.h>

#include <cstddef>
#include <cstdint>

#include "foundation/asan_internal.h"

namespace sm {

constexpr int32_t kGuard = -234567;
constexpr int32_t kTrailerBase = -345678;
constexpr int kLists = 34;          /* list heads per area: 0 unused, 1..32 exact, 33 large */
constexpr int kLargeList = 33;
constexpr int kMaxExactPayload = 256;
constexpr int64_t kLinkBytes = 8;    /* one pointer */
constexpr int64_t kMinFreeFootprint = 24;
constexpr int kTransientExtra = 16;  /* the chain links of a transient block */
constexpr int kMarkRecordSize = 16;  /* {id; spare; older mark} */
constexpr int64_t kMB = 0x100000;
constexpr int64_t kMaxChunk = 0x7FF00000;           /* payloads stay below 2^31 */
constexpr int64_t kMaxRequest = kMaxChunk - 64 - 64; /* requested size, extra bytes included */

/* Footprint of a block of a requested size (extra bytes included). */
inline int64_t footprint(int64_t requested)
{
    int64_t l = (requested + 15) & ~int64_t(7);
    return l < kMinFreeFootprint ? kMinFreeFootprint : l;
}

/* ---- bookkeeping words, with AddressSanitizer poisoning ------------------------------------- */

using kv::poison;
using kv::unpoison;

inline int32_t word(const char *a)
{
    KV_GRANULE(a);
    return *reinterpret_cast<const int32_t *>(a);
}
inline void set_word(char *a, int32_t v)
{
    KV_GRANULE(a);
    *reinterpret_cast<int32_t *>(a) = v;
}
inline char *link(const char *a)
{
    KV_GRANULE(a);
    return *reinterpret_cast<char *const *>(a);
}
inline void set_link(char *a, char *v)
{
    KV_GRANULE(a);
    *reinterpret_cast<char **>(a) = v;
}

inline int32_t header(const char *p) { return word(p - 4); }
inline void set_header(char *p, int32_t v) { set_word(p - 4, v); }

/* A free-list node (a free block's payload or a list head): next at +0, previous at +8. */
inline char *next_of(const char *node) { return link(node); }
inline char *prev_of(const char *node) { return link(node + 8); }
inline void set_next(char *node, char *v) { set_link(node, v); }
inline void set_prev(char *node, char *v) { set_link(node + 8, v); }

/* Chain links of a transient block in use, footprint l. */
inline char *newer_of(const char *p, int64_t l) { return link(p + l - 24); }
inline char *older_of(const char *p, int64_t l) { return link(p + l - 16); }
inline void set_newer(char *p, int64_t l, char *v) { set_link(p + l - 24, v); }
inline void set_older(char *p, int64_t l, char *v) { set_link(p + l - 16, v); }

/* ---- areas and module state ------------------------------------------------------------------- */

struct ListHead {
    char *next;
    char *prev;
};

/* One area; fields 1 to 15 in the order of their numbers, then what the implementation adds. */
struct Area {
    ListHead *heads;                /* 1: kLists list heads */
    uint64_t peak_requested;        /* 2 */
    uint64_t requested;             /* 3: requested bytes in use, extra bytes excluded */
    uint64_t with_overhead;         /* 4: footprints of live blocks */
    uint64_t n_allocs;              /* 5 */
    uint64_t n_frees;               /* 6 */
    int pool;                       /* 7: BSM pool */
    int extra;                      /* 8: per-block extra bytes */
    int index;                      /* 9 */
    int initial_chunk;              /* 10 */
    int chunk;                      /* 11 */
    uint64_t whole_chunks_kept;     /* 12 */
    unsigned char in_use;           /* 13 */
    unsigned char transient;
    unsigned char general_free;
    RSRCTRK_pool *tracking;         /* 14 */
    unsigned char tracking_allowed; /* 15 */
    uint64_t nonempty;              /* bit i set when exact list i is not empty */
    /* Blocks of the large list after its first one, counted by payload / 8 modulo
       kLargeSizeSlots (exact below 32 KB): a zero count means that no block but perhaps the
       first has that payload, so the exact-fit probe stops at the first. A count that reaches
       255 stays there (the answer is then only "maybe"). The first block is left out so that
       the hot paths, which replace the first block by what is left of it, count nothing. */
    uint8_t large_sizes[4096];
};
constexpr int kLargeSizeSlots = 4096;
inline uint8_t &large_size_slot(Area &a, int64_t payload)
{
    return a.large_sizes[(payload >> 3) & (kLargeSizeSlots - 1)];
}
inline void count_large(Area &a, int64_t payload)
{
    uint8_t &c = large_size_slot(a, payload);
    if (c != 255)
        ++c;
}
inline void uncount_large(Area &a, int64_t payload)
{
    uint8_t &c = large_size_slot(a, payload);
    if (c != 255)
        --c;
}

struct Mark {
    int id;
    int spare;
    Mark *older;
};
static_assert(sizeof(Mark) == kMarkRecordSize);

struct State {
    int init_count = 0;
    bool init_failed = false;
    bool implicit_start = false; /* started by a first allocation, before any SM_init */
    Area static_areas[2] = {};
    ListHead static_heads[2][kLists] = {};
    Area *areas = static_areas;
    int area_capacity = 2;
    int management_pool = -1;
    char *slab = nullptr;        /* head arrays still to hand out */
    int slab_remaining = 0;
    char *newest = nullptr;      /* head of the transient chain */
    Mark *newest_mark = nullptr;
    int mark_counter = 0;
    SM_error_handler_fn_t handler = nullptr;
    int options[3] = {0, 0, 0};
    bool check_on_free = false;
    bool set_area_backable_done = false;
    bool out_of_memory_printed = false;
    int module_count = 0;        /* SM_init_module / SM_exit_module */
};

extern State state;

inline bool running() { return state.init_count > 0; }

/* The area of a valid index in use, else null. */
inline Area *area_at(int index)
{
    return (index >= 0 && index < state.area_capacity && state.areas[index].in_use) ? &state.areas[index]
                                                                                    : nullptr;
}

/* Reports a failure through the error handler (silent without one). */
void report(int number, const void *block, long extra);

/* Block check: 0 or the error number found (not reported); extra receives the value that goes
   with it. Mode bits: 1 a free block is acceptable, 2 a block in use is acceptable, 4 a pointer
   outside the storage counts as a bad address. */
int check_block(const void *p, int mode, long *extra);
/* Checks and reports; true when sound. */
bool check_and_report(const void *p, int mode);

/* Pad and fill of a block in use (options pad and fill). */
void pad_block(char *p, int64_t l, int64_t user_size, bool transient);
/* Poisons the slack and the bookkeeping behind the caller's bytes (nothing without the
   sanitizer); inline, as it sits on every allocation. */
inline void poison_block(char *p, int64_t l, int64_t user_size, bool)
{
    poison(p + user_size, l - user_size);
}

/* The area whose pool owns the BSM block containing the address, or null. */
Area *area_of_address(const void *address);

/* The report of the top transient users (SM_free_all_transient). */
void report_top_transient_users(int n);

/* Reads SM_OPTIONS and the checking level into the options (at start). */
void read_options();

/* Block walk over the chunks of areas (kind 1 areas 1 and up, 2 the transient area, 4 all or the
   given area; which 1 in use, 2 free, 3 both). */
struct Walk {
    char *current;
    int area;
    int kind;
    int which;
    int pool_index; /* BSM pool iterator: table index */
    int pool_id;
    char *chunk_end;
    bool single_area;
};
bool walk_init(Walk &w, int kind, int which, int area);
/* The next block (p) or null at the end. */
char *walk_next(Walk &w);

} // namespace sm

/* The walk under its module-private names, for the reports. */
bool SM__walk_init(sm::Walk *walk, int kind, int which, int area);
void *SM__walk_next(sm::Walk *walk);

/* A routine that forgets a module's tables held in storage-manager memory without running
   anything, since that memory goes with the manager. A module above the storage manager (the
   undo journal) hands its reset down when it starts, so that the manager needs nothing of the
   layers above it. The SM_exit that stops the manager runs every registered reset after resource
   tracking's, in the order they were registered; registrations outlive SM_exit. Registering a
   routine again changes nothing; at most SM__kMaxExitResets routines (more is an internal
   error). */
using SM_exit_reset_fn = void (*)();
constexpr int SM__kMaxExitResets = 4;
void SM__register_exit_reset(SM_exit_reset_fn reset);

#endif
