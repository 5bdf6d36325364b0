/*
 * Object manager, library-internal: the records of objects and meta classes as this 64-bit
 * machine lays them out, object memory's block format and pool record, the pages and entries of
 * the undo marks, and the operations that the object manager's modules share.
 *
 * Layout rule. Objects are laid out by the class layout rule: each attribute at the running byte
 * position rounded up to its alignment, pointer-like slots (pointer, string, u_pointer,
 * utf8_string, relation, descriptor and every owned array) one machine pointer wide, the object
 * size rounded up to the class alignment. The records below are written out flat (never by C++
 * inheritance, which would round a base to its size before the next field) so that the C++
 * layout is exactly the rule's; the static_asserts pin it. Where the original machine kept 4-byte
 * pointers the figures differ; every such figure is derived here from the real layout:
 *
 *   figure                                  4-byte pointers   this machine
 *   smallest block (free block + trailer)        24                32
 *   stub (OM_stub, OM_stub_reference)            36                64
 *   stubs per 128 KB stub chunk                3640              2048
 *   allocation and log entries                   16                32
 *   entries per allocation or log page          511               255
 *   statistics record                            44                72
 *
 * Everything written to files or exported as fixed records elsewhere keeps its own layout; the
 * records here exist only in memory.
 *
 * Under AddressSanitizer object memory is poisoned except the bytes of live objects, the 4-byte
 * header of free blocks and free stubs (so that freeing twice or writing a free object still
 * meets its checks) and the chunk sentinels; the allocator reaches its own words (free sizes,
 * chain links, trailers) through the accessors below, which open one 8-byte granule for the
 * moment of the access.
 */
#ifndef OBJECTS_CORE_OM_INTERNAL_H
#define OBJECTS_CORE_OM_INTERNAL_H

#include <torvo/bsm.h>
#include <torvo/error.h>
#include <torvo/om.h>
#include <torvo/om_print.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/asan_internal.h"
#include "foundation/error_internal.h"

/* ---- meta records ---------------------------------------------------------------------------- */

struct OM_root_object_s;
struct OM_set_s;
struct OM_2hash_set_s;
struct OM_tombstone_s;
struct OM_file_history_s;
struct OM_value_s;

/* A shared string: the variable object header, its reference count, then its characters. */
struct OM_string_s {
    int16_t isa;
    uint16_t om_flags;
    int32_t number_of_elements;
    int32_t reference_count;
    char *chars() { return reinterpret_cast<char *>(this + 1); }
};
using OM_string_t = OM_string_s;

/* Typed arrays: a variable object header {isa, om_flags, number_of_elements}, the owner for
   reference arrays, then the elements from the class size on. */
struct OM_int_vla_s {
    int16_t isa;
    uint16_t om_flags;
    int32_t number_of_elements;
    int32_t *values() { return reinterpret_cast<int32_t *>(this + 1); }
};
using OM_int_vla_t = OM_int_vla_s;

struct OM_pointer_vla_s {
    int16_t isa;
    uint16_t om_flags;
    int32_t number_of_elements;
    OM_object_t *reference_vla_owner;
    void **values() { return reinterpret_cast<void **>(this + 1); }
};
using OM_pointer_vla_t = OM_pointer_vla_s;

struct OM_attribute_s;
struct alignas(8) OM_attribute_data_s {
    int16_t isa;
    uint16_t om_flags;
    int32_t number_of_elements;
    int32_t first_index;
    OM_attribute_s **values() { return reinterpret_cast<OM_attribute_s **>(this + 1); }
};
using OM_attribute_data_t = OM_attribute_data_s;

struct OM_attribute_level_index_s {
    int16_t isa;
    uint16_t om_flags;
    int32_t number_of_elements;
    OM_attribute_data_t **values() { return reinterpret_cast<OM_attribute_data_t **>(this + 1); }
};
using OM_attribute_level_index_t = OM_attribute_level_index_s;

/* The words every storable object starts with; a tagged object adds its tag. */
#define OM_STORABLE_OBJECT_FIELDS                                                                \
    int16_t isa;                                                                                 \
    uint16_t om_flags;                                                                           \
    void *om_method_descriptor;                                                                  \
    OM_root_object_s *root_object;                                                               \
    int32_t save_label;
#define OM_TAGGED_OBJECT_FIELDS                                                                  \
    OM_STORABLE_OBJECT_FIELDS                                                                    \
    uint32_t tag;

struct OM_class_link_s;
struct OM_class_s {
    OM_TAGGED_OBJECT_FIELDS
    OM_class_s *next_class_in_schema;
    OM_class_s *vla_class;
    OM_class_link_s *superclass_links;
    OM_class_link_s *subclass_links;
    OM_attribute_s *attributes;
    OM_attribute_s *variable_attribute;
    OM_string_t *name;
    OM_pointer_vla_t *flat_attributes;
    OM_int_vla_t *pointer_offsets;
    OM_int_vla_t *pointer_properties;
    void *class_descriptor;
    void *units_ranges;
    int32_t size;
    int32_t state;
    int32_t id;
    int32_t level;
    int32_t index;
    int32_t properties;
    int32_t alignment;
};
using OM_class_t = OM_class_s;

struct OM_class_link_s {
    OM_STORABLE_OBJECT_FIELDS
    OM_class_link_s *next_superclass_link;
    OM_class_link_s *next_subclass_link;
    OM_class_t *superclass;
    OM_class_t *subclass;
};
using OM_class_link_t = OM_class_link_s;

struct OM_attribute_s {
    OM_TAGGED_OBJECT_FIELDS
    OM_string_t *name;
    OM_attribute_s *next_attribute;
    OM_class_t *defining_class;
    OM_pointer_vla_t *pointer_classes;
    OM_int_vla_t *dims;
    OM_int_vla_t *strides;
    int32_t size;
    int32_t length;
    int32_t type;
    int32_t id;
    int32_t properties;
    int32_t offset;
};
using OM_attribute_t = OM_attribute_s;

struct OM_constrained_attribute_s {
    OM_TAGGED_OBJECT_FIELDS
    OM_string_t *name;
    OM_attribute_s *next_attribute;
    OM_class_t *defining_class;
    OM_pointer_vla_t *pointer_classes;
    OM_int_vla_t *dims;
    OM_int_vla_t *strides;
    int32_t size;
    int32_t length;
    int32_t type;
    int32_t id;
    int32_t properties;
    int32_t offset;
    OM_value_s *initial_value;
    OM_value_s *lower_bound;
    OM_value_s *upper_bound;
};
using OM_constrained_attribute_t = OM_constrained_attribute_s;

struct OM_schema_s {
    OM_TAGGED_OBJECT_FIELDS
    OM_class_t *first_class;
    OM_string_t *name;
    OM_schema_s *next;
    int32_t version;
    uint8_t doing_schema_evolution;
};
using OM_schema_t = OM_schema_s;

struct OM_stub_s;
struct OM_world_s {
    int16_t isa;
    uint16_t om_flags;
    OM_pointer_vla_t *level_index;
    OM_pointer_vla_t *class_index;
    OM_2hash_set_s *class_table;
    OM_pointer_vla_t *attribute_index;
    OM_2hash_set_s *attribute_table;
    OM_set_s *schema_table;
    OM_root_object_s *root_objects;
    OM_stub_s *inter_file_stubs;
    OM_2hash_set_s *string_table;
    OM_int_vla_t *max_indices;
    OM_int_vla_t *object_counts;
    OM_tombstone_s *tombstone;
    OM_set_s *root_object_group_set;
    int32_t number_of_classes;
    int32_t number_of_attribute_ids;
    int32_t n_levels;
    int32_t state;
    uint32_t tombstone_tag;
};
using OM_world_t = OM_world_s;

struct OM_stub_reference_s;
struct OM_stub_s {
    OM_TAGGED_OBJECT_FIELDS
    OM_stub_s *next;
    OM_stub_s *prev;
    OM_stub_reference_s *referencers;
    int32_t object_class;
};
using OM_stub_t = OM_stub_s;

struct OM_stub_reference_s {
    int16_t isa;
    uint16_t om_flags;
    OM_stub_reference_s *next;
    OM_stub_reference_s *prev;
    OM_object_t *object;
    OM_file_history_s *file_ref_history;
    OM_attribute_t *attribute;
    int32_t offset;
    int32_t version;
};
using OM_stub_reference_t = OM_stub_reference_s;

/* The layout rule's results on this machine. */
static_assert(sizeof(OM_object_t) == 4);
static_assert(offsetof(OM_class_t, tag) == 28 && offsetof(OM_class_t, next_class_in_schema) == 32);
static_assert(sizeof(OM_class_t) == 160 && offsetof(OM_class_t, size) == 128);
static_assert(sizeof(OM_class_link_t) == 64 && offsetof(OM_class_link_t, next_superclass_link) == 32);
static_assert(sizeof(OM_attribute_t) == 104 && offsetof(OM_attribute_t, offset) == 100);
static_assert(sizeof(OM_constrained_attribute_t) == 128);
static_assert(sizeof(OM_schema_t) == 64 && offsetof(OM_schema_t, doing_schema_evolution) == 60);
static_assert(sizeof(OM_world_t) == 136 && offsetof(OM_world_t, number_of_classes) == 112);
static_assert(sizeof(OM_stub_t) == 64 && offsetof(OM_stub_t, object_class) == 56);
static_assert(sizeof(OM_stub_reference_t) == 56);
static_assert(sizeof(OM_string_t) == 12 && sizeof(OM_int_vla_t) == 8);
static_assert(sizeof(OM_pointer_vla_t) == 16 && sizeof(OM_attribute_data_t) == 16);
static_assert(sizeof(OM_attribute_level_index_t) == 8);

/* Class state bits. */
enum {
    OM_class_state_initialised = 0x1,
    OM_class_state_initial_values = 0x4,
    OM_class_state_copied = 0x10,
    OM_class_state_methodic = 0x20,
    OM_class_state_compared = 0x40,
    OM_class_state_tracked = 0x80
};

/* ---- object model (om_model.cpp) ------------------------------------------------------------- */

/* The class record of a class id: the class index entry for 0 <= id < OM_number_of_classes, a
   conversion-time class for a negative id (through the hook below), else null. */
OM_class_t *OM__class_record(int class_id);
/* Hands negative (conversion-time) class ids to the conversion module; null until it exists. */
extern OM_class_t *(*OM__conversion_class_hook)(int class_id);
/* The class's name text ("" for a class without name). */
const char *OM__class_name(const OM_class_t *cls);
/* True when the class is the class of class_id or derives from it through superclass links. */
bool OM__derives_from(const OM_class_t *cls, int class_id);
/* The attribute record of (class, attribute id) through the level index, or null. */
OM_attribute_t *OM__lookup_attribute(const OM_class_t *cls, int attribute_id);
/* Reloads OM_class_index, OM_level_indices and OM_number_of_classes from the world. */
void OM__reload_class_indices();

/* An object's byte size (its allocated length for arrays in power-of-two or chunked mode), and
   the same with the element count in use; a stub's size is OM__stub_size. */
int OM__sizeof_object(const void *object);
int OM__sizeof_object_in_use(const void *object);
/* An array's allocated element count by its mode bits. */
int OM__vla_allocated_length(const void *vla);

/* The diagnostic printers: what 0 prints an object in full, what 1 the object manager
   statistics, both to the system log (OM__print_diagnostics, the object printers' module, unless
   the hook is replaced). Callers write OM__print(OM_print_object_in_full, object) for the first:
   the printer's name selects what 0. */
enum { OM__print_full_object = 0, OM_print_statistics_record = 1 };
using OM__print_hook_t = void (*)(int what, const void *object);
extern OM__print_hook_t OM__print_hook;
void OM__print(int what, const void *object);
inline void OM__print(void (*)(const void *), const void *object) { OM__print(OM__print_full_object, object); }
void OM__print_diagnostics(int what, const void *object);

/* ---- object memory (om_memory.cpp) ----------------------------------------------------------- */

namespace om {

constexpr int32_t kPoolId = OM_DEFAULT_POOL_ID; /* the trailer of every live block */
constexpr int kTrailerBytes = 4;
constexpr int kChunkAlignment = 8;

/* A free block of object memory; its trailer (the last word of the block) repeats free_size. */
struct FreeBlock {
    int16_t isa;       /* OM_not_in_use */
    uint16_t om_flags; /* OM_lock_flag (and OM_stub_flag for a free stub) */
    int32_t free_size; /* block length - 4 */
    FreeBlock *next;   /* next block of the chain, or null */
    FreeBlock *prev;   /* previous block, or the chain's head record */
};
static_assert(sizeof(FreeBlock) == 24);

constexpr int64_t round8(int64_t n) { return (n + 7) & ~int64_t(7); }

/* The smallest block holds a free block and its trailer: 24 with 4-byte pointers, 32 here. */
constexpr int kMinBlock = int(round8(int64_t(sizeof(FreeBlock)) + kTrailerBytes));
static_assert(kMinBlock == 32);

/* Block length of an object of s bytes: (s + 11) rounded down to a multiple of 8, at least the
   smallest block. */
constexpr int64_t block_length(int64_t s)
{
    int64_t n = (s + kTrailerBytes + 7) & ~int64_t(7);
    return n < kMinBlock ? kMinBlock : n;
}

constexpr int kChains = 35;
constexpr int kExactChains = 33;            /* chains 0..32: block length 8 (k + 1) */
constexpr int kMidChain = 33;               /* free sizes up to 65536 */
constexpr int kBigChain = 34;               /* the rest */
constexpr int32_t kMidChainMaxFree = 65536;
constexpr int32_t kMaxExactFree = 8 * kExactChains - kTrailerBytes; /* 260: block length 264 */
/* A split must leave at least a smallest block: taking from chain k + kSplitChainStep on (3 with
   24-byte smallest blocks, 4 here), and from a big chain when f >= n + kBigFitSlack. */
constexpr int kSplitChainStep = kMinBlock / 8;
constexpr int kBigFitSlack = kMinBlock - kTrailerBytes;

constexpr int chain_of_free_size(int64_t f)
{
    return f <= kMaxExactFree ? int(f / 8) : f <= kMidChainMaxFree ? kMidChain : kBigChain;
}

/* Chunks: 8 bytes at the start (the second word the start sentinel), one free block, an 8-byte
   end header with isa OM_end_of_chunk. A chunk for block length n has
   (floor((n + kChunkExtra) / B) + 1) x B bytes, B the basic storage block size; kChunkExtra
   (35 with 24-byte smallest blocks, 43 here) leaves room for the block and a remainder. */
constexpr int32_t kStartSentinel = -765432;
constexpr int kChunkHead = 8;
constexpr int kChunkTail = 8;
constexpr int kChunkExtra = kChunkHead + kChunkTail + kBigFitSlack - 1;
static_assert(kChunkExtra == 43);
/* Chunk sizes stay below 2^31 so that every free size fits its 32-bit word. */
constexpr int64_t kMaxChunkBytes = 0x7FF00000;

/* Stubs: slots of the larger of OM_stub and OM_stub_reference in 128 KB stub chunks. */
constexpr int kStubSize = int(sizeof(OM_stub_t) > sizeof(OM_stub_reference_t) ? sizeof(OM_stub_t)
                                                                                : sizeof(OM_stub_reference_t));
constexpr int kStubChunkBytes = 131072;
constexpr int kStubsPerChunk = kStubChunkBytes / kStubSize;
static_assert(kStubSize == 64 && kStubsPerChunk == 2048);

/* An address-sorted table of chunks. */
struct Span {
    char *start;
    size_t size;
};
struct SpanTable {
    Span *entries = nullptr;
    int count = 0;
    int capacity = 0;
    size_t total = 0;
};

/* ---- undo marks' pages and entries (used by om_mark.cpp) ---- */

constexpr int kPageBytes = 8192;
/* Keys are addresses XOR this pattern (the 32-bit 0xAAAAAAAA widened); a free entry's key is the
   pattern itself. */
constexpr uintptr_t kKeyPattern = uintptr_t(0xAAAAAAAAAAAAAAAAull);
constexpr int kAllocBuckets = 256; /* (address >> 7) & 255 */
constexpr int kLogBuckets = 128;   /* (address >> 7) & 127 */

struct AllocPage;
/* An entry of an allocation record: an AVL node whose last word holds its page with the balance
   factor (+1) in the two low bits. */
struct AllocEntry {
    AllocEntry *left;
    AllocEntry *right;
    uintptr_t key;
    uintptr_t page_and_balance;
};
struct AllocPageHead {
    AllocPage *next;
    int32_t live;
    int32_t used;
};
constexpr int kAllocEntriesPerPage = int((kPageBytes - sizeof(AllocPageHead)) / sizeof(AllocEntry));
struct AllocPage {
    AllocPageHead head;
    AllocEntry entries[kAllocEntriesPerPage];
};

/* A log entry: key and word = saved size << 2 | 2 for a stub | 1 for freed; in a log tree while
   not freed. */
struct LogEntry {
    LogEntry *left;
    LogEntry *right;
    uintptr_t key;
    uint64_t word;
};
constexpr uint64_t kLogFreed = 1;
constexpr uint64_t kLogStub = 2;
struct LogPage;
struct LogPageHead {
    LogPage *next;
    int32_t used;
};
constexpr int kLogEntriesPerPage = int((kPageBytes - sizeof(LogPageHead)) / sizeof(LogEntry));
struct LogPage {
    LogPageHead head;
    LogEntry entries[kLogEntriesPerPage];
};

struct BackupPage;
struct BackupPageHead {
    BackupPage *next;
    int64_t used;
};
constexpr int kBackupBytesPerPage = int(kPageBytes - sizeof(BackupPageHead));
struct BackupPage {
    BackupPageHead head;
    unsigned char data[kBackupBytesPerPage];
};

struct LogBucket {
    LogEntry *root;
    int32_t count;
    int32_t depth;
};

/* The objects created since a mark: 256 AVL trees, their pages and the free-entry list. Entries
   made at checking level 0 are first only listed as unsorted (linked through left) and enter the
   trees when something looks one up, takes one out or undoes the mark. */
struct AllocRecord {
    AllocEntry *roots[kAllocBuckets];
    AllocPage *pages; /* newest first: entries are taken from the first */
    AllocEntry *free_entries;
    int n_pages;
    int n_created;
    AllocEntry *unsorted;
};

struct Mark;
struct MarkHead {
    Mark *newer;
    Mark *older;
    int id;
    int droppable;
    int in_step;
    int n_created_flagged;
    int n_modified;
    int n_deleted;
    int n_pages; /* the record, allocation, log and backup pages */
    int n_log_entries;
    AllocRecord alloc;
    LogPage *log_first;
    LogPage *log_last;
    int n_log_pages;
    int n_backup_pages;
    BackupPage *backup_first;
    BackupPage *backup_last;
    /* The undo journal's newest record when the mark was placed (UNDO__ask_last_serial). */
    uint64_t journal_serial;
    /* A tagged object that was there before the mark was deleted while the journal kept no
       markpoint: its tag is gone for good, so object memory alone cannot bring it back. */
    int journal_lost;
    LogBucket log_buckets[kLogBuckets];
};
/* The first log entries live in the mark record itself (371 with 4-byte pointers). */
constexpr int kMarkLogEntries = int((kPageBytes - sizeof(MarkHead)) / sizeof(LogEntry));
struct Mark : MarkHead {
    LogEntry entries[kMarkLogEntries];
};

static_assert(sizeof(AllocEntry) == 32 && sizeof(LogEntry) == 32);
static_assert(kAllocEntriesPerPage == 255 && kLogEntriesPerPage == 255);
static_assert(sizeof(AllocPage) <= kPageBytes && sizeof(LogPage) <= kPageBytes);
static_assert(sizeof(BackupPage) == kPageBytes && sizeof(Mark) <= kPageBytes);

/* A reserved block of the rollback pool, from which pages are cut at its end. */
struct ReservedBlock {
    int64_t size;
    ReservedBlock *next;
};
struct FreePage {
    FreePage *next;
};

/* The pool record: one, for the default pool. */
struct Pool {
    int32_t pool_id = 0; /* kPoolId once set up */
    int model_bsm = -1;
    int rollback_bsm = -1;
    FreeBlock chains[kChains] = {};
    uint64_t exact_chains_used = 0; /* bit k set while exact chain k holds a block */
    FreeBlock *tree = nullptr; /* free blocks by address while rolling back */
    FreeBlock free_stubs = {}; /* head of the free-stub list */
    SpanTable stub_chunks;
    SpanTable model_chunks;
    uint64_t bytes_requested = 0;
    uint64_t block_bytes = 0;
    uint64_t n_allocs = 0;
    uint64_t n_frees = 0;
    uint64_t n_stub_allocs = 0;
    uint64_t n_stub_frees = 0;
    int marks_placed = 0;
    int marks_undone = 0;
    /* undo marks */
    Mark *current = nullptr;
    Mark *oldest = nullptr;
    int n_marks = 0;
    int64_t pages_reserved = 0;
    int64_t pages_in_use = 0;
    ReservedBlock *reserved = nullptr;
    FreePage *free_pages = nullptr;
    bool merging = false;
    int last_mark_id = 0;
    int chunk_alignment = 0;
    /* A cap on the rollback pages that may be reserved (0: none), standing for a basic storage
       manager that runs out; set only by tests. */
    int64_t rollback_page_cap = 0;
};
extern Pool pool;

/* ---- AddressSanitizer ---- */

using kv::is_poisoned;
using kv::poison;
using kv::unpoison;

inline int32_t word(const void *a)
{
    KV_GRANULE(a);
    int32_t v;
    std::memcpy(&v, a, sizeof v);
    return v;
}
inline void set_word(void *a, int32_t v)
{
    KV_GRANULE(a);
    std::memcpy(a, &v, sizeof v);
}
inline int16_t half(const void *a)
{
    KV_GRANULE(a);
    int16_t v;
    std::memcpy(&v, a, sizeof v);
    return v;
}
inline FreeBlock *load_link(FreeBlock *const *a)
{
    KV_GRANULE(a);
    return *a;
}
inline void set_link(FreeBlock **a, FreeBlock *v)
{
    KV_GRANULE(a);
    *a = v;
}

inline int32_t free_size(const FreeBlock *b) { return word(&b->free_size); }
inline FreeBlock *next_of(FreeBlock *b) { return load_link(&b->next); }
inline FreeBlock *prev_of(FreeBlock *b) { return load_link(&b->prev); }
inline void set_next(FreeBlock *b, FreeBlock *v) { set_link(&b->next, v); }
inline void set_prev(FreeBlock *b, FreeBlock *v) { set_link(&b->prev, v); }
/* The last word of a block of length n. */
inline int32_t trailer(const void *block, int64_t n) { return word(static_cast<const char *>(block) + n - kTrailerBytes); }
inline void set_trailer(void *block, int64_t n, int32_t v) { set_word(static_cast<char *>(block) + n - kTrailerBytes, v); }

/* Live blocks: the object's bytes (at least its header) open, the slack and the trailer
   poisoned. */
inline void open_object(void *block, int64_t size, int64_t n)
{
    int64_t open = size < int64_t(sizeof(OM_object_t)) ? int64_t(sizeof(OM_object_t)) : size;
    unpoison(block, open);
    poison(static_cast<char *>(block) + open, n - open);
}

} // namespace om

/* Sets up the pools once. */
void OM__init_storage();
/* A block of size bytes from the default pool (contents undefined, om_flags 0, or
   OM_logged_flag | OM_allocated_flag while an undo mark is current). */
void *OM__alloc(int size);
void *OM__alloc_pool(int size, int pool_id);
/* Returns a block; rolling back frees without refusals and without reporting to the marks. */
void OM__free(void *object, int size, bool rolling_back);
/* The object in a block fit for the new size: the same block when the block length stays. */
void *OM__realloc(void *object, int old_size, int new_size);
/* A zeroed stub of the class (OM_stub_c or OM_stub_reference_c). */
void *OM__alloc_stub_object(int class_id);
bool OM__is_stub_address(const void *address);
bool OM__is_model_address(const void *address);
int OM__free_space_size(const void *free_block);
/* Checks the block at an address (checking level above 0, and the consistency checks). */
void OM__check_block(const void *address);

/* The walk over object memory: mode 0 live objects, 1 free blocks, 2 both. */
struct OM_object_iterator_t {
    int model_pool;
    BSM_pool_iterator_t bsm;
    char *current;
    int mode;
    int pool_id;
};
void OM__init_object_iterator(OM_object_iterator_t *iterator, int ignored, int mode);
void *OM__next_object_iterator(OM_object_iterator_t *iterator);

/* Writes the statistics of a failed allocation to the system log. */
void OM__print_out_of_space_statistics();

/* Rolling back (om_mark.cpp calls these in this order): every free block into the address tree;
   blocks cut back out of it at their old addresses; the tree back to the chains. */
void OM__free_chains_to_tree();
void OM__force_alloc(void *address, int size);
void OM__take_free_stub(void *address);
void OM__tree_to_chains();
/* Returns every chunk that is one free block, and the stub chunks when no stub lives. */
void OM__give_back_memory();
/* Bytes of the model and rollback pools. */
uint64_t OM__model_pool_bytes();
uint64_t OM__rollback_pool_bytes();

/* ---- undo marks (om_mark.cpp) ---------------------------------------------------------------- */

/* Enters a new object in the current mark's allocation record; false when no page can be had. */
bool OM__mark_record_creation(void *object);
/* Reports the free of an object of that size to the current mark. */
void OM__mark_record_free(void *object, int size);
/* Brings an object's flags up to date when the current mark's flags are out of step. */
void OM__mark_fixup_flags(OM_object_t *object);
/* Enters an object in the current mark's log without the write checks (unlocking). */
void OM__mark_log_unchecked(OM_object_t *object);
/* Writes the current mark's summary to the system log under a title. */
void OM__print_mark_summary(const char *title);
/* Reserves rollback space in proportion to the model pool (after it grew). */
void OM__keep_rollback_reserve();

/* Lists a walk over objects (a traversal, a set or map walk) for as long as it runs: going back
   to a mark placed before it started raises -580046 and leaves object memory as it is, since
   the walk may stand on objects that going back would free or rewrite. */
class OM__WalkScope {
  public:
    OM__WalkScope();
    ~OM__WalkScope();
    OM__WalkScope(const OM__WalkScope &) = delete;
    OM__WalkScope &operator=(const OM__WalkScope &) = delete;
};

/* An iterator's watch on going back, listed from its start until it is deleted: the mark that
   was current at its last step (-1 for none), and whether object memory has since gone back to
   that mark or an older one (what it holds may then be freed or rewritten). */
struct OM__undo_watch {
    OM__undo_watch *prev;
    OM__undo_watch *next;
    int mark;
    int gone_back;
};
void OM__watch_going_back(OM__undo_watch *watch);
void OM__unwatch_going_back(OM__undo_watch *watch);
/* A step: the watch now speaks of the current mark. */
void OM__watch_step(OM__undo_watch *watch);

/* Runs work under an undo mark: on an error it undoes to the mark and raises the error again;
   otherwise the mark is removed and the changes stand. The guard is kv::catch_errors, never
   setjmp. */
template <class F>
void OM__undoable(F &&work)
{
    int mark = OM_place_undo_mark();
    int code = kv::catch_errors(std::forward<F>(work));
    if (code != 0) {
        OM_undo(mark);
        ERROR_reraise();
    }
    if (OM_is_valid_undo_mark(mark))
        OM_remove_undo_mark(mark);
}

#endif
