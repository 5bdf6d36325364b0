/*
 * Run-time hash tables (RT_HASH_).
 *
 * A table is a chained hash table: an array of slots, each the head of a singly linked chain
 * of nodes; a new node goes to the head of its chain. Every key is first reduced to a 32-bit
 * effective key (a weighted sum of the characters of a string over a 90-character alphabet in
 * base 91, the value of an integer, tag or pointer, a weighted sum of the bytes of a float or
 * double triple, a golden-ratio mix of four tags); the slot is then found by multiplicative
 * hashing, slots x frac(k x 0.6180339887), which spreads effective keys over any slot count.
 *
 * Each table counts the accesses (lookups) and key comparisons since its last rehash. After
 * every operation that looks a key up, an average above twice the desired comparisons counts
 * once against the table; the eighth such count doubles the slot array and relinks every node
 * in slot and chain order, so that single bad lookups never grow the table. The test
 * "comparisons / accesses > 2 x desired" is taken as comparisons >= (2 x desired + 1) x
 * accesses; a table keeps the bound below which it cannot hold (growth_mark), so that most
 * operations end with one comparison and the exact test runs rarely, with the same decisions.
 *
 * Lookups: at checking level 0 (no checks, no debug lines) integer and tag keys with 4-byte
 * data take a short inline path and string keys a path of their own; everything else, and
 * every lookup at checking level 1 or more, the general one. A slot record holds, besides the
 * chain head, copies of the head's effective key and first data word, so that an integer key
 * found at the head of its chain (most of them) costs one read of the slot array and none of
 * a node; in the tables of other lookups it holds instead the second node of the chain, which
 * a string lookup fetches together with the head, so that a key behind the head does not wait
 * for the head's node first. The lookups are kept short so that the independent lookups of a
 * caller's loop overlap in the processor while each waits for memory. The debug line of each
 * hash is only written at checking level 1 or more, so the fast paths never owe one.
 *
 * Memory: tables, slot arrays and nodes live in the storage area "RT_HASH_AREA". A node holds
 * its data (padded so that the key is aligned for its kind), then its key (a string with its
 * own length + 1); it also caches
 * the key's effective key and, for a string, its length, so that a chain walk compares bytes
 * only for a probable match and a rehash never hashes a key again. Nodes are carved from
 * chunks that each table takes from the area (growing from 1 KB to 512 KB), in sizes rounded
 * up to 8 bytes; a freed node goes to its table's free list of that size, and the chunks go
 * back to the area with the table. Compact nodes keep large tables within fewer cache lines
 * and pages. Under AddressSanitizer free node memory is poisoned.
 *
 * Invariants between calls:
 *  - keys equals the number of nodes linked in the slot array;
 *  - a slot with a head holds the head's effective key and first data word (integer and tag
 *    keys with 4-byte data) or else the head's next node;
 *  - a node lies in the chain of slot_index(table, node->ekey);
 *  - no two nodes hold keys that compare equal, except three-float or three-double keys that
 *    are equal within the tolerance but fell into different slots;
 *  - while a walk with callbacks runs (walking > 0) the table is never rehashed and a deleted
 *    node is unlinked at once but freed only when the walk ends, so the walk's saved place
 *    stays valid.
 */
#include <torvo/rt_hash.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/rdebug.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"
#include "foundation/rt_hash.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KV_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define KV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define KV_POISON(p, n) ((void)(p), (void)(n))
#define KV_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr double GOLDEN_FRACTION = 0.6180339887;
constexpr int STRING_KEY_FIELD = RT_HASH_MAX_STRING_KEY + 1;
constexpr int DATA_FIELD = 24;
constexpr int GROWTH_CHECKS = 7; /* the table grows when the variance count exceeds this */

/* Stored sizes by key type and data type; a pointer keeps its full width. */
constexpr int KEY_SIZES[] = {STRING_KEY_FIELD, 4, 12, 24, int(sizeof(void *)), 4, 16};
constexpr int DATA_SIZES[] = {4, 4, 12, 24, int(sizeof(void *))};
constexpr int N_KEY_TYPES = int(sizeof(KEY_SIZES) / sizeof(KEY_SIZES[0]));
constexpr int N_DATA_TYPES = int(sizeof(DATA_SIZES) / sizeof(DATA_SIZES[0]));

/* Index of each byte in the alphabet of string keys (0 for a byte not in it). */
constexpr char STRING_ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                   "!@#$%^&*()-_+=~`{}[]:;,.<>?/";
static_assert(sizeof(STRING_ALPHABET) - 1 == 90);

struct AlphabetIndex {
    uint32_t index[256];
};
constexpr AlphabetIndex make_alphabet_index()
{
    AlphabetIndex t{};
    for (int i = 0; i < 90; ++i)
        t.index[static_cast<unsigned char>(STRING_ALPHABET[i])] = uint32_t(i);
    return t;
}
constexpr AlphabetIndex ALPHABET_INDEX = make_alphabet_index();
constexpr uint32_t POWERS_OF_91[5] = {1u, 91u, 91u * 91u, 91u * 91u * 91u, 91u * 91u * 91u * 91u};

constexpr ERROR_text_table_t RT_HASH_ERROR_TEXTS[] = {
    {RT_HASH_CANT_CREATE, "RT_HASH can not create hash table"},
    {RT_HASH_CANT_DELETE, "RT_HASH can not delete hash table"},
    {RT_HASH_EXISTING_KEY, "RT_HASH asked to add an existing key"},
    {RT_HASH_MISSING_KEY, "RT_HASH asked about missing key"},
    {RT_HASH_CORRUPT_TABLE, "RT_HASH has a corrupt table"},
    {RT_HASH_VALID_TABLE, "RT_HASH has a valid table"},
    {RT_HASH_KEY_TOO_LONG, "RT_HASH string key is too long"},
    {RT_HASH_NO_COMPARATOR, "RT_HASH table missing comparator"},
    {RT_HASH_NOT_INITIALIZED, "RT_HASH module not initialized"},
    {RT_HASH_NOT_3DVEC, "RT_HASH table does not have 3DVEC keys"},
    {0, nullptr}};

struct Node {
    Node *next;
    uint32_t ekey;   /* effective key */
    uint32_t keylen; /* string keys: length with the NUL; DEAD_NODE once unlinked in a walk */
    /* data (stride bytes), then the key */
};
static_assert(sizeof(Node) == 16);
static_assert(offsetof(Node, keylen) == offsetof(Node, ekey) + 4);
constexpr uint32_t DEAD_NODE = 0x80000000u;

/* A slot: the head of its chain, with copies of the head's effective key and first data word
   (every data kind is at least 4 bytes), so that a lookup of an integer key with 4-byte data
   that finds its key at the head reads the slot array only. In every other table the last 8
   bytes hold the head's next node instead (see second_of). Slot records are 16 bytes, 16-byte
   aligned: one never straddles two cache lines. */
struct Slot {
    Node *head;
    uint32_t head_ekey;
    uint32_t head_data;
};
static_assert(sizeof(Slot) == 16);
static_assert(offsetof(Slot, head_data) == offsetof(Slot, head_ekey) + 4);
/* The most slots an array may have (its bytes, with room for the alignment, fit an int). */
constexpr long long MAX_SLOTS = (INT_MAX - 16) / (long long)sizeof(Slot);

/* Paths of a lookup at checking level 0, by key type and data size. */
enum { LOOKUP_GENERAL, LOOKUP_WORD32_DATA4, LOOKUP_WORD32, LOOKUP_STRING };

/* Node sizes are multiples of NODE_GRAIN, at most MAX_NODE_BYTES. */
constexpr int NODE_GRAIN = 8;
constexpr int MAX_NODE_BYTES = (int(sizeof(Node)) + DATA_FIELD + STRING_KEY_FIELD + NODE_GRAIN - 1) /
                               NODE_GRAIN * NODE_GRAIN;
constexpr int N_NODE_CLASSES = MAX_NODE_BYTES / NODE_GRAIN;
constexpr int FIRST_CHUNK_BYTES = 1024;
constexpr int LAST_CHUNK_BYTES = 512 * 1024;

/* A piece of the area from which a table carves its nodes. */
struct Chunk {
    Chunk *next;
    long pad;
};
static_assert(sizeof(Chunk) % NODE_GRAIN == 0);
static_assert(FIRST_CHUNK_BYTES - int(sizeof(Chunk)) >= MAX_NODE_BYTES);

} // namespace

struct RT_HASH_table_s {
    int key_type;
    int key_size;
    int data_type;
    int data_size;
    RT_HASH_compare_fn_t comparator;
    RT_HASH_delete_fn_t delete_callback;
    void *callback_user_data;
    int desired_comparisons;
    long long comparisons; /* since the last rehash */
    long long accesses;    /* since the last rehash */
    int variance_exceeded; /* since the last rehash */
    int slots;
    int keys;
    Slot *slot_array;         /* 16-byte aligned, inside slot_block */
    Node *walk_node; /* last node given by RT_HASH_get_next */
    int walk_slot;   /* its slot; -1 after a rewind */
    int rehashing;
    int times_rehashed;
    /* bookkeeping of this implementation */
    void *slot_block;         /* the storage of slot_array */
    double slot_scale;        /* slots as a double, for the slot formula */
    int64_t growth_step;      /* 2 x desired comparisons + 1 */
    long long growth_mark;    /* comparisons below which the growth test fails (see rehash_check) */
    int lookup_kind;          /* the lookup's path at checking level 0 (LOOKUP_...) */
    int data_stride;          /* data size padded to the key's alignment */
    int walking;              /* walks with callbacks in progress */
    Node **pending;           /* nodes deleted during such walks, freed when they end */
    int n_pending;
    int pending_capacity;
    Chunk *chunks;            /* node memory, newest first */
    char *bump;               /* unused end of the newest chunk */
    char *bump_end;
    int next_chunk_bytes;
    Node *free_nodes[N_NODE_CLASSES]; /* by size / NODE_GRAIN - 1 */
    RT_HASH_table_s *next_table; /* the module's list of tables, newest first */
};

namespace {

struct RtHashState {
    bool initialized;
    int area;
    RT_HASH_table_s *tables; /* newest first */
};
RtHashState rt_hash;

/* ---- nodes -------------------------------------------------------------------------------- */

inline unsigned char *node_data(Node *n) { return reinterpret_cast<unsigned char *>(n + 1); }
inline unsigned char *node_key(const RT_HASH_table_s *t, Node *n)
{
    return node_data(n) + t->data_stride;
}

/* ---- node memory ------------------------------------------------------------------------ */

int node_bytes(const RT_HASH_table_s *t, uint32_t keylen)
{
    size_t key = t->key_type == RT_HASH_KEY_STRING ? size_t(keylen & ~DEAD_NODE) : size_t(t->key_size);
    size_t bytes = sizeof(Node) + size_t(t->data_stride) + key;
    return int((bytes + NODE_GRAIN - 1) / NODE_GRAIN * NODE_GRAIN);
}

Node *alloc_node(RT_HASH_table_s *t, int bytes)
{
    Node *&free_list = t->free_nodes[bytes / NODE_GRAIN - 1];
    if (free_list) {
        Node *n = free_list;
        KV_UNPOISON(n, size_t(bytes));
        free_list = n->next;
        return n;
    }
    if (t->bump_end - t->bump < bytes) {
        int chunk_bytes = t->next_chunk_bytes ? t->next_chunk_bytes : FIRST_CHUNK_BYTES;
        t->next_chunk_bytes = std::min(2 * chunk_bytes, LAST_CHUNK_BYTES);
        auto *c = static_cast<Chunk *>(SM_alloc_in_area(rt_hash.area, chunk_bytes));
        c->next = t->chunks;
        t->chunks = c;
        t->bump = reinterpret_cast<char *>(c + 1);
        t->bump_end = reinterpret_cast<char *>(c) + chunk_bytes;
        KV_POISON(t->bump, size_t(t->bump_end - t->bump));
    }
    auto *n = reinterpret_cast<Node *>(t->bump);
    t->bump += bytes;
    KV_UNPOISON(n, size_t(bytes));
    return n;
}

void free_node(RT_HASH_table_s *t, Node *n)
{
    int bytes = node_bytes(t, n->keylen);
    Node *&free_list = t->free_nodes[bytes / NODE_GRAIN - 1];
    n->next = free_list;
    free_list = n;
    KV_POISON(n, size_t(bytes));
}

void free_chunks(RT_HASH_table_s *t)
{
    while (Chunk *c = t->chunks) {
        t->chunks = c->next;
        KV_UNPOISON(c, size_t(SM_length(c)));
        SM_free(c);
    }
}

/* ---- hashing ------------------------------------------------------------------------------ */

/* A key reduced for the table: effective key, slot and, for strings, the length with NUL. */
struct Probe {
    uint32_t ekey;
    uint32_t keylen;
    int slot;
};

bool hash_debug_on() { return MACH__checking_level >= 1 && RDEBUG_ask_hash_debug() == 1; }

/* The slot of an effective key: integer part of slots x frac(ekey x 0.6180339887), with the
   slot count converted once per table. ekey < 2^32, so the signed conversions are exact. */
inline int slot_index(const RT_HASH_table_s *t, uint32_t ekey)
{
    double x = double(int64_t(ekey)) * GOLDEN_FRACTION;
    x -= double(int64_t(x));
    int s = int(t->slot_scale * x);
    return s < t->slots ? s : t->slots - 1;
}

/* The share of each byte at each position i mod 5: index x 91^(i mod 5) (arithmetic wraps). */
struct StringWeights {
    uint32_t at[5][256];
};
constexpr StringWeights make_string_weights()
{
    StringWeights w{};
    for (int j = 0; j < 5; ++j)
        for (int c = 0; c < 256; ++c)
            w.at[j][c] = ALPHABET_INDEX.index[c] * POWERS_OF_91[j];
    return w;
}
constexpr StringWeights STRING_WEIGHTS = make_string_weights();

/* Length of a string key, inline: whole aligned words are tested for a NUL byte at once. An
   aligned word never crosses a page, so reading the bytes around the string in it is safe;
   the sanitizer, which would see them, gets the library's strlen. */
[[gnu::always_inline]] inline size_t key_length(const char *s)
{
#if defined(KV_SANITIZE) || defined(__SANITIZE_ADDRESS__)
    return std::strlen(s);
#else
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    uintptr_t offset = reinterpret_cast<uintptr_t>(s) & 7;
    const char *word = s - offset;
    uint64_t v;
    std::memcpy(&v, word, 8);
    v |= offset ? ~uint64_t(0) >> (64 - 8 * offset) : 0; /* the bytes before s are not NULs */
    for (;;) {
        /* the lowest set bit marks the first NUL byte exactly */
        if (uint64_t zero = (v - ones) & ~v & highs)
            return size_t(word - s) + size_t(__builtin_ctzll(zero) / 8);
        word += 8;
        std::memcpy(&v, word, 8);
    }
#endif
}

/* The length is found first, then the weights are added five characters a round without
   testing each character for the end. */
[[gnu::always_inline]] inline uint32_t string_ekey(const char *s, uint32_t *length_with_nul)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    size_t length = key_length(s);
    const auto &w = STRING_WEIGHTS.at;
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 5 <= length; i += 5)
        sum += w[0][p[i]] + w[1][p[i + 1]] + w[2][p[i + 2]] + w[3][p[i + 3]] + w[4][p[i + 4]];
    for (int j = 0; i < length; ++i, ++j)
        sum += w[j][p[i]];
    /* a longer string than any key is never stored: its length only has to stay too long */
    *length_with_nul = length < 0xFFFFFFFFu ? uint32_t(length) + 1 : 0xFFFFFFFFu;
    return sum;
}

uint32_t bytes_ekey(const void *key, int n)
{
    const auto *b = static_cast<const signed char *>(key);
    uint32_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += uint32_t(int32_t(b[i])) << (7 * (i & 3));
    return sum;
}

double frac(double x) { return x - std::floor(x); }

uint32_t four_tags_ekey(const uint32_t *tags)
{
    double s = 0.0;
    for (int j = 0; j < 4; ++j)
        s += frac(double(tags[j]) * GOLDEN_FRACTION) / double(j + 1);
    return uint32_t(uint64_t(s * 0.4798464491362764 * 4294967295.0));
}

void log_key_line(const RT_HASH_table_s *t, const void *key, uint32_t ekey)
{
    long e = long(int32_t(ekey));
    switch (t->key_type) {
    case RT_HASH_KEY_STRING:
        ERROR_lprintf("RT_HASH: String Key: %s yields effective key: %ld\n",
                      static_cast<const char *>(key), e);
        break;
    case RT_HASH_KEY_INT: {
        int32_t v;
        std::memcpy(&v, key, 4);
        ERROR_lprintf("RT_HASH: Integer Key: %d yields effective key: %ld\n", v, e);
        break;
    }
    case RT_HASH_KEY_3FLOATS: {
        float v[3];
        std::memcpy(v, key, sizeof v);
        ERROR_lprintf("RT_HASH: 3 FLoat Key: (%f,%f,%f) yields effective key: %ld\n", v[0], v[1],
                      v[2], e);
        break;
    }
    case RT_HASH_KEY_3DOUBLES: {
        double v[3];
        std::memcpy(v, key, sizeof v);
        ERROR_lprintf("RT_HASH: 3 Doubles Key: (%g,%g,%g) yields effective key: %ld\n", v[0],
                      v[1], v[2], e);
        break;
    }
    case RT_HASH_KEY_POINTER: {
        void *v;
        std::memcpy(&v, key, sizeof v);
        ERROR_lprintf("RT_HASH: Pointer Key: 0x%p yields effective key: %ld\n", v, e);
        break;
    }
    case RT_HASH_KEY_TAG: {
        int32_t v;
        std::memcpy(&v, key, 4);
        ERROR_lprintf("RT_HASH: Tag Key: %d yields effective key: %ld\n", v, e);
        break;
    }
    default: {
        int32_t v[4];
        std::memcpy(v, key, sizeof v);
        ERROR_lprintf("RT_HASH: 4 Tags Key: (%d,%d,%d,%d) yields effective key: %ld\n", v[0], v[1],
                      v[2], v[3], e);
        break;
    }
    }
}

/* Reduces key for t. A string longer than 255 characters raises 1470007 at checking level 1
   or more, and always when it is to be stored (store_check). */
[[gnu::cold, gnu::noinline]] void log_hash(const RT_HASH_table_s *t, const void *key, uint32_t ekey)
{
    double x = double(ekey) * GOLDEN_FRACTION;
    ERROR_lprintf("RT_HASH: Effective key: %ld results in scale of %g\n", long(int32_t(ekey)),
                  x - double(uint64_t(x)));
    log_key_line(t, key, ekey);
}

[[gnu::always_inline]] inline Probe probe_key(const RT_HASH_table_s *t, const void *key,
                                              bool store_check)
{
    Probe p{0, 0, 0};
    switch (t->key_type) {
    case RT_HASH_KEY_STRING:
        p.ekey = string_ekey(static_cast<const char *>(key), &p.keylen);
        if (p.keylen > STRING_KEY_FIELD && (store_check || MACH__checking_level >= 1))
            KV_RAISE(RT_HASH_KEY_TOO_LONG, "Key %s too long", static_cast<const char *>(key));
        break;
    case RT_HASH_KEY_INT:
    case RT_HASH_KEY_TAG:
        std::memcpy(&p.ekey, key, 4);
        break;
    case RT_HASH_KEY_POINTER: {
        uintptr_t v;
        std::memcpy(&v, key, sizeof v);
        /* the whole pointer takes part: the high half folded onto the low */
        p.ekey = uint32_t(uint64_t(v) ^ (uint64_t(v) >> 32));
        break;
    }
    case RT_HASH_KEY_3FLOATS:
    case RT_HASH_KEY_3DOUBLES:
        p.ekey = bytes_ekey(key, t->key_size);
        break;
    default: {
        uint32_t tags[4];
        std::memcpy(tags, key, sizeof tags);
        p.ekey = four_tags_ekey(tags);
        break;
    }
    }
    p.slot = slot_index(t, p.ekey);
    if (MACH__checking_level >= 1 && hash_debug_on()) [[unlikely]]
        log_hash(t, key, p.ekey);
    return p;
}

/* ---- key equality ------------------------------------------------------------------------- */

template <class T>
bool triple_equal(const RT_HASH_table_s *t, const void *a, const void *b)
{
    if (t->comparator)
        return t->comparator(a, b) == 0;
    T x[3], y[3];
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    T d0 = x[0] - y[0], d1 = x[1] - y[1], d2 = x[2] - y[2];
    return d0 * d0 + d1 * d1 + d2 * d2 <= T(1e-20);
}

/* Counts one lookup that examined the given number of nodes. */
[[gnu::always_inline]] inline void count_lookup(RT_HASH_table_s *t, long long examined)
{
    ++t->accesses;
    t->comparisons += examined;
}

/* Looks key up: accesses + 1, comparisons + 1 per node examined. *link receives the pointer
   that leads to the node (or to the chain's end). */
[[gnu::always_inline]] inline Node *find_node(RT_HASH_table_s *t, const void *key, const Probe &p,
                                             Node ***link)
{
    Node **at = &t->slot_array[p.slot].head;
    long long examined = 0;
    Node *n = *at;
    switch (t->key_type) {
    case RT_HASH_KEY_INT:
    case RT_HASH_KEY_TAG:
        for (; n; at = &n->next, n = *at) {
            ++examined;
            if (n->ekey == p.ekey)
                break;
        }
        break;
    case RT_HASH_KEY_STRING:
        for (; n; at = &n->next, n = *at) {
            ++examined;
            if (n->ekey == p.ekey && n->keylen == p.keylen &&
                std::memcmp(node_key(t, n), key, p.keylen) == 0)
                break;
        }
        break;
    case RT_HASH_KEY_3FLOATS:
        for (; n; at = &n->next, n = *at) {
            ++examined;
            if (triple_equal<float>(t, node_key(t, n), key))
                break;
        }
        break;
    case RT_HASH_KEY_3DOUBLES:
        for (; n; at = &n->next, n = *at) {
            ++examined;
            if (triple_equal<double>(t, node_key(t, n), key))
                break;
        }
        break;
    default: /* pointer, four tags */
        for (; n; at = &n->next, n = *at) {
            ++examined;
            if (n->ekey == p.ekey && std::memcmp(node_key(t, n), key, size_t(t->key_size)) == 0)
                break;
        }
        break;
    }
    count_lookup(t, examined);
    if (link)
        *link = at;
    return n;
}

/* Copies data of a table's data size (one of DATA_SIZES) without a library call. */
inline void copy_data(void *to, const void *from, int size)
{
    switch (size) {
    case 4:
        std::memcpy(to, from, 4);
        break;
    case 8:
        std::memcpy(to, from, 8);
        break;
    case 12:
        std::memcpy(to, from, 12);
        break;
    default:
        std::memcpy(to, from, 24);
        break;
    }
}
static_assert(DATA_SIZES[0] == 4 && DATA_SIZES[1] == 4 && DATA_SIZES[2] == 12 &&
              DATA_SIZES[3] == 24 && DATA_SIZES[4] == 8);

/* ---- copies ------------------------------------------------------------------------------- */

/* Room for a copy of any key and any data handed to a callback. */
struct EntryCopy {
    alignas(8) unsigned char key[STRING_KEY_FIELD];
    alignas(8) unsigned char data[DATA_FIELD];
};

size_t stored_key_bytes(const RT_HASH_table_s *t, const Node *n)
{
    return t->key_type == RT_HASH_KEY_STRING ? size_t(n->keylen & ~DEAD_NODE) : size_t(t->key_size);
}

void copy_entry(const RT_HASH_table_s *t, Node *n, EntryCopy &c)
{
    std::memcpy(c.key, node_key(t, n), stored_key_bytes(t, n));
    std::memcpy(c.data, node_data(n), size_t(t->data_size));
}

/* ---- errors ------------------------------------------------------------------------------- */

[[noreturn]] void raise_key_error(const RT_HASH_table_s *t, int number, const char *operation,
                                  const char *which, const void *key)
{
    switch (t->key_type) {
    case RT_HASH_KEY_STRING:
        KV_RAISE(number, "Asked to %s for %s %s", operation, which, static_cast<const char *>(key));
    case RT_HASH_KEY_INT: {
        int32_t v;
        std::memcpy(&v, key, 4);
        KV_RAISE(number, "Asked to %s for %s %d", operation, which, v);
    }
    case RT_HASH_KEY_3FLOATS: {
        float v[3];
        std::memcpy(v, key, sizeof v);
        KV_RAISE(number, "Asked to %s for %s (%f,%f,%f)", operation, which, v[0], v[1], v[2]);
    }
    case RT_HASH_KEY_3DOUBLES: {
        double v[3];
        std::memcpy(v, key, sizeof v);
        KV_RAISE(number, "Asked to %s for %s (%g,%g,%g)", operation, which, v[0], v[1], v[2]);
    }
    case RT_HASH_KEY_POINTER: {
        void *v;
        std::memcpy(&v, key, sizeof v);
        KV_RAISE(number, "Asked to %s for %s 0x%p", operation, which, v);
    }
    case RT_HASH_KEY_TAG: {
        uint32_t v;
        std::memcpy(&v, key, 4);
        KV_RAISE(number, "Asked to %s for %s %u", operation, which, v);
    }
    case RT_HASH_KEY_4TAGS: {
        uint32_t v[4];
        std::memcpy(v, key, sizeof v);
        KV_RAISE(number, "Asked to %s for %s (%u,%u,%u,%u)", operation, which, v[0], v[1], v[2],
                 v[3]);
    }
    default:
        KV_INTERNAL("Invalid key type: %d", t->key_type);
    }
}

/* ---- growth ------------------------------------------------------------------------------- */

/* Gives t a zeroed array of slots slot records. */
void new_slot_array(RT_HASH_table_s *t, int slots)
{
    size_t bytes = size_t(slots) * sizeof(Slot);
    void *block = SM_alloc_in_area(rt_hash.area, int(bytes + 8));
    auto address = reinterpret_cast<uintptr_t>(block);
    t->slot_block = block;
    t->slot_array = reinterpret_cast<Slot *>((address + 15) & ~uintptr_t(15));
    std::memset(t->slot_array, 0, bytes);
}

/* Whether t's slots hold copies of the head (else its next node). */
inline bool copies_head(const RT_HASH_table_s *t) { return t->lookup_kind == LOOKUP_WORD32_DATA4; }

/* The head's next node kept in a slot of a table whose slots do not copy the head. It is only
   fetched ahead: lookups follow the chain's own links. */
inline Node *second_of(const Slot &slot)
{
    Node *n;
    std::memcpy(&n, &slot.head_ekey, sizeof n);
    return n;
}

/* Sets the copies of a slot, or its second node, after its chain changed. */
inline void refresh_slot(const RT_HASH_table_s *t, Slot &slot)
{
    Node *h = slot.head;
    if (!copies_head(t)) {
        Node *second = h ? h->next : nullptr;
        std::memcpy(&slot.head_ekey, &second, sizeof second);
    } else if (h) {
        slot.head_ekey = h->ekey;
        std::memcpy(&slot.head_data, node_data(h), 4);
    }
}

/* After n's data changed. */
inline void data_changed(const RT_HASH_table_s *t, Slot &slot, Node *n)
{
    if (copies_head(t) && slot.head == n)
        std::memcpy(&slot.head_data, node_data(n), 4);
}

/* Puts n at the head of slot's chain. */
inline void push_head(const RT_HASH_table_s *t, Slot &slot, Node *n)
{
    n->next = slot.head;
    slot.head = n;
    refresh_slot(t, slot);
}

void rehash(RT_HASH_table_s *t)
{
    int old_slots = t->slots;
    if (old_slots > MAX_SLOTS / 2) {
        t->variance_exceeded = 0; /* cannot grow further: keep the chains */
        return;
    }
    int new_slots = 2 * old_slots;
    if (hash_debug_on())
        ERROR_lprintf("RT_HASH: Enlarging table from %d to %d\n", old_slots, new_slots);
    t->rehashing = 1;
    Slot *old = t->slot_array;
    void *old_block = t->slot_block;
    new_slot_array(t, new_slots);
    t->slots = new_slots;
    t->slot_scale = double(new_slots);
    t->comparisons = t->accesses = 0;
    t->variance_exceeded = 0;
    t->keys = 0;
    t->walk_node = nullptr;
    t->walk_slot = 0;
    /* Relink every node, slot by slot and chain by chain, at the head of its new chain. */
    for (int s = 0; s < old_slots; ++s) {
        for (Node *n = old[s].head, *next; n; n = next) {
            next = n->next;
            push_head(t, t->slot_array[slot_index(t, n->ekey)], n);
            ++t->keys;
        }
    }
    SM_free(old_block);
    t->comparisons = t->accesses = 0;
    t->growth_mark = 0;
    t->variance_exceeded = 0;
    t->rehashing = 0;
    ++t->times_rehashed;
}

/* The growth test proper: counts an expensive average against the table and grows it on the
   eighth count; otherwise raises the mark below which the test cannot succeed. */
[[gnu::noinline]] void growth_check(RT_HASH_table_s *t)
{
    if (t->rehashing || t->walking || t->accesses <= 0)
        return;
    /* comparisons / accesses (integer division) > 2 x desired */
    unsigned __int128 limit = (unsigned __int128)(uint64_t)t->growth_step *
                              (unsigned long long)t->accesses;
    if ((unsigned __int128)(unsigned long long)t->comparisons >= limit) {
        if (++t->variance_exceeded > GROWTH_CHECKS)
            rehash(t);
        return;
    }
    t->growth_mark = limit > (unsigned __int128)LLONG_MAX ? LLONG_MAX : (long long)limit;
}

/* Ends every operation that looked a key up. The growth test, comparisons / accesses (integer
   division) > 2 x desired, holds exactly when comparisons >= (2 x desired + 1) x accesses.
   Accesses only grow between rehashes, so the bound computed at the last exact test,
   growth_mark, stays a lower bound for the comparisons at which the test can hold; the exact
   test runs only when the comparisons reach it (rarely: the mark moves up geometrically), and
   the decisions are those of testing after every operation. */
[[gnu::always_inline]] inline void rehash_check(RT_HASH_table_s *t)
{
    if (t->comparisons >= t->growth_mark) [[unlikely]]
        growth_check(t);
}

/* ---- walks -------------------------------------------------------------------------------- */

void end_step_walk(RT_HASH_table_s *t)
{
    t->walk_node = nullptr;
    t->walk_slot = t->slots;
}

/* Frees a node that left its chain, or keeps it until the running walks end. */
void retire_node(RT_HASH_table_s *t, Node *n)
{
    if (t->walking == 0) {
        free_node(t, n);
        return;
    }
    n->keylen |= DEAD_NODE;
    if (t->n_pending == t->pending_capacity) {
        int capacity = t->pending_capacity ? 2 * t->pending_capacity : 16;
        int bytes = capacity * int(sizeof(Node *));
        t->pending = static_cast<Node **>(
            t->pending ? SM_realloc_in_area(rt_hash.area, t->pending, bytes)
                       : SM_alloc_in_area(rt_hash.area, bytes));
        t->pending_capacity = capacity;
    }
    t->pending[t->n_pending++] = n;
}

/* Marks a walk with callbacks for its lifetime; the last one to end frees retired nodes. */
class WalkScope {
public:
    explicit WalkScope(RT_HASH_table_s *t) : t_(t) { ++t_->walking; }
    ~WalkScope()
    {
        if (--t_->walking == 0) {
            for (int i = 0; i < t_->n_pending; ++i)
                free_node(t_, t_->pending[i]);
            t_->n_pending = 0;
        }
    }
    WalkScope(const WalkScope &) = delete;
    WalkScope &operator=(const WalkScope &) = delete;

private:
    RT_HASH_table_s *t_;
};

inline bool is_dead(const Node *n) { return (n->keylen & DEAD_NODE) != 0; }

/* ---- insertion and removal ---------------------------------------------------------------- */

void add_key(RT_HASH_table_s *t, const void *key, const void *data, bool quietly)
{
    Probe p = probe_key(t, key, true);
    Node **link;
    Node *n = find_node(t, key, p, &link);
    if (n) {
        if (!quietly)
            raise_key_error(t, RT_HASH_EXISTING_KEY, "add key", "existing key", key);
        if (hash_debug_on())
            ERROR_lprintf("RT_HASH asked to quietly add existing key.\n");
        copy_data(node_data(n), data, t->data_size);
        data_changed(t, t->slot_array[p.slot], n);
    } else {
        size_t key_bytes = t->key_type == RT_HASH_KEY_STRING ? p.keylen : size_t(t->key_size);
        n = alloc_node(t, node_bytes(t, p.keylen));
        n->ekey = p.ekey;
        n->keylen = t->key_type == RT_HASH_KEY_STRING ? p.keylen : 0;
        copy_data(node_data(n), data, t->data_size);
        std::memcpy(node_key(t, n), key, key_bytes);
        push_head(t, t->slot_array[p.slot], n);
        ++t->keys;
        end_step_walk(t);
    }
    rehash_check(t);
}

void delete_key(RT_HASH_table_s *t, const void *key, bool quietly)
{
    Probe p = probe_key(t, key, false);
    Node **link;
    Node *n = find_node(t, key, p, &link);
    if (!n) {
        if (!quietly)
            raise_key_error(t, RT_HASH_MISSING_KEY, "delete key", "missing key", key);
        if (hash_debug_on())
            ERROR_lprintf("RT_HASH asked to quietly delete a missing key.\n");
        rehash_check(t);
        return;
    }
    *link = n->next;
    refresh_slot(t, t->slot_array[p.slot]); /* the head or its next node may have changed */
    --t->keys;
    end_step_walk(t);
    if (t->delete_callback) {
        EntryCopy c;
        copy_entry(t, n, c);
        retire_node(t, n);
        t->delete_callback(t, c.key, c.data, t->callback_user_data);
    } else {
        retire_node(t, n);
    }
    rehash_check(t);
}

/* ---- statistics --------------------------------------------------------------------------- */

/* Writes one formatted piece to standard output (where 0) or the system log (where 1). */
void emit(int where, const char *format, ...) KV_PRINTF(2, 3);
void emit(int where, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    if (where == 0) {
        std::vprintf(format, args);
    } else {
        char line[1024];
        kv::format_bounded(line, sizeof line, format, args);
        ERROR_lprintf("%s", line);
    }
    va_end(args);
}

void print_entry(const RT_HASH_table_s *t, Node *n, int where)
{
    EntryCopy c;
    copy_entry(t, n, c);
    switch (t->key_type) {
    case RT_HASH_KEY_STRING:
        emit(where, "Key = %s, ", reinterpret_cast<const char *>(c.key));
        break;
    case RT_HASH_KEY_INT:
    case RT_HASH_KEY_TAG: {
        int32_t v;
        std::memcpy(&v, c.key, 4);
        emit(where, "Key = %d, ", v);
        break;
    }
    case RT_HASH_KEY_3FLOATS: {
        float v[3];
        std::memcpy(v, c.key, sizeof v);
        emit(where, "Key = (%f,%f,%f), ", v[0], v[1], v[2]);
        break;
    }
    case RT_HASH_KEY_3DOUBLES: {
        double v[3];
        std::memcpy(v, c.key, sizeof v);
        emit(where, "Key = (%g,%g,%g), ", v[0], v[1], v[2]);
        break;
    }
    case RT_HASH_KEY_POINTER: {
        void *v;
        std::memcpy(&v, c.key, sizeof v);
        emit(where, "Key = 0x%p, ", v);
        break;
    }
    case RT_HASH_KEY_4TAGS: {
        int32_t v[4];
        std::memcpy(v, c.key, sizeof v);
        emit(where, "Key = (%d,%d,%d,%d), ", v[0], v[1], v[2], v[3]);
        break;
    }
    default:
        emit(where, "Key has INVALID TYPE: %d, ", t->key_type);
        break;
    }
    switch (t->data_type) {
    case RT_HASH_DATA_INT: {
        int32_t v;
        std::memcpy(&v, c.data, 4);
        emit(where, " Data = %d\n", v);
        break;
    }
    case RT_HASH_DATA_UINT: {
        uint32_t v;
        std::memcpy(&v, c.data, 4);
        emit(where, " Data = %u\n", v);
        break;
    }
    case RT_HASH_DATA_3FLOATS: {
        float v[3];
        std::memcpy(v, c.data, sizeof v);
        emit(where, "Data = (%f,%f,%f)\n", v[0], v[1], v[2]);
        break;
    }
    case RT_HASH_DATA_3DOUBLES: {
        double v[3];
        std::memcpy(v, c.data, sizeof v);
        emit(where, "Data = (%g,%g,%g)\n", v[0], v[1], v[2]);
        break;
    }
    case RT_HASH_DATA_POINTER: {
        void *v;
        std::memcpy(&v, c.data, sizeof v);
        emit(where, "Data = 0x%p\n", v);
        break;
    }
    default:
        emit(where, "Data has INVALID TYPE: %d\n", t->data_type);
        break;
    }
}

void print_table(RT_HASH_table_s *t, int where, int detail)
{
    emit(where, "Table resides at 0x%p\n", static_cast<void *>(t));
    emit(where, "Key type = %d, key size = %d\n", t->key_type, t->key_size);
    emit(where, "Data type = %d, data size = %d\n", t->data_type, t->data_size);
    emit(where, "Desired comparisons = %d\n", t->desired_comparisons);
    emit(where, "Total comparisons = %lld\n", t->comparisons);
    emit(where, "Total accesses = %lld\n", t->accesses);
    if (t->accesses > 0)
        emit(where, "Average comparisons = %lld\n", t->comparisons / t->accesses);
    emit(where, "Number of times variance exceeded = %d\n", t->variance_exceeded);
    emit(where, "Number of slots = %d\n", t->slots);
    emit(where, "Number of active keys = %d\n", t->keys);
    emit(where, "Rehashing ? %d\n", t->rehashing);
    emit(where, "Times rehashed = %d\n", t->times_rehashed);
    emit(where, "Last slot returned in 'get_next' = %d\n", t->walk_slot);
    emit(where, "Last slot node in 'get_next' = 0x%p\n", static_cast<void *>(t->walk_node));
    if (detail == 0)
        return;
    int active = 0, longest = 0;
    for (int s = 0; s < t->slots; ++s) {
        int length = 0;
        for (Node *n = t->slot_array[s].head; n; n = n->next)
            ++length;
        if (length == 0)
            continue;
        emit(where, "Slot %d has %d keys\n", s, length);
        ++active;
        longest = std::max(longest, length);
    }
    emit(where,
         "Number of slots = %d, Number of active slots = %d\nLongest chain = %d, Average chain "
         "over active slots = %d\n",
         t->slots, active, longest, active ? t->keys / active : 0);
    if (detail == 1)
        return;
    for (int s = 0; s < t->slots; ++s)
        for (Node *n = t->slot_array[s].head; n; n = n->next)
            print_entry(t, n, where);
}

/* Peak and current requested bytes of the module's area (a non-transient area), from the
   storage manager's area statistics. */
void area_usage(int *peak, int *current)
{
    SM_statistics_t s;
    SM_ask_area_statistics(rt_hash.area, &s);
    *peak = int(s.persistent_max_bytes_in_use);
    *current = int(s.persistent_bytes_in_use);
}

} // namespace

namespace {

/* ---- lookups ---------------------------------------------------------------------------- */

/* The growth test of a lookup, returning the lookup's answer: called last, so that the hot
   path keeps no registers across a call. */
[[gnu::noinline]] kv_logical growth_check_then(RT_HASH_table_s *t, kv_logical answer)
{
    growth_check(t);
    return answer;
}

/* Lookups at checking level 0 of integer, tag and string keys, where no check and no debug
   line can be due: the hot path of RT_HASH_find_key and RT_HASH_is_key_present. It is kept
   short (no call, few instructions) so that the lookups of a caller's loop overlap in the
   processor while each waits for memory. Every other case takes the general path. */
inline Node *find_32bit(RT_HASH_table_s *t, const void *key)
{
    uint32_t k;
    std::memcpy(&k, key, 4);
    Node *n = t->slot_array[slot_index(t, k)].head;
    long long examined = 0;
    for (; n; n = n->next) {
        ++examined;
        if (n->ekey == k)
            break;
    }
    count_lookup(t, examined);
    return n;
}

/* The same with 4-byte data: a key at the head of its chain is answered from the slot record
   alone. */
[[gnu::always_inline]] inline kv_logical find_word32_data4(RT_HASH_table_s *t, const void *key,
                                                           void *data_out)
{
    uint32_t k;
    std::memcpy(&k, key, 4);
    const Slot &slot = t->slot_array[slot_index(t, k)];
    Node *n = slot.head;
    long long examined = 1;
    uint32_t data = slot.head_data;
    if ((slot.head_ekey != k) | (n == nullptr)) [[unlikely]] {
        examined = 0;
        for (; n; n = n->next) {
            ++examined;
            if (n->ekey == k)
                break;
        }
        if (n)
            std::memcpy(&data, node_data(n), 4);
    }
    count_lookup(t, examined);
    kv_logical answer = n != nullptr;
    bool test_growth = t->comparisons >= t->growth_mark; /* before data_out, which may alias */
    if (n && data_out)
        std::memcpy(data_out, &data, 4);
    if (test_growth) [[unlikely]]
        return growth_check_then(t, answer);
    return answer;
}

/* Whether n bytes at a and b are equal: words of 8 bytes, the last one overlapping, without a
   library call (string keys are short). */
inline bool same_bytes(const void *a, const void *b, size_t n)
{
    const auto *p = static_cast<const unsigned char *>(a);
    const auto *q = static_cast<const unsigned char *>(b);
    if (n >= 8) {
        uint64_t x, y;
        for (size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&x, p + i, 8);
            std::memcpy(&y, q + i, 8);
            if (x != y)
                return false;
        }
        std::memcpy(&x, p + n - 8, 8);
        std::memcpy(&y, q + n - 8, 8);
        return x == y;
    }
    if (n >= 4) {
        uint32_t x0, y0, x1, y1;
        std::memcpy(&x0, p, 4);
        std::memcpy(&y0, q, 4);
        std::memcpy(&x1, p + n - 4, 4);
        std::memcpy(&y1, q + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    for (size_t i = 0; i < n; ++i)
        if (p[i] != q[i])
            return false;
    return true;
}

inline Node *find_string(RT_HASH_table_s *t, const char *key)
{
    uint32_t length;
    uint32_t k = string_ekey(key, &length);
    /* effective key and length side by side in the node, compared as one word */
    uint64_t wanted = uint64_t(k) | uint64_t(length) << 32;
    const Slot &slot = t->slot_array[slot_index(t, k)];
    Node *n = slot.head;
    /* the second node is fetched while the head is compared: a key behind the head (about a
       third of them in a table of as many keys as slots) then waits for one node, not two */
    __builtin_prefetch(second_of(slot));
    long long examined = 0;
    for (; n; n = n->next) {
        ++examined;
        uint64_t have;
        std::memcpy(&have, reinterpret_cast<const char *>(n) + offsetof(Node, ekey), 8);
        if (have == wanted && same_bytes(node_key(t, n), key, length))
            break;
    }
    count_lookup(t, examined);
    return n;
}

/* The node of key, with the lookup counted. */
Node *find_general(RT_HASH_table_s *t, const void *key)
{
    Probe p = probe_key(t, key, false);
    return find_node(t, key, p, nullptr);
}

enum class Kind { WORD32, STRING, GENERAL };

/* One lookup of kind K; data_size is the table's, or 4 when known to be 4. */
template <Kind K>
[[gnu::always_inline]] inline kv_logical find_as(RT_HASH_table_s *t, const void *key,
                                                 void *data_out, int data_size)
{
    Node *n;
    if constexpr (K == Kind::WORD32)
        n = find_32bit(t, key);
    else if constexpr (K == Kind::STRING)
        n = find_string(t, static_cast<const char *>(key));
    else
        n = find_general(t, key);
    kv_logical answer = n != nullptr;
    bool test_growth = t->comparisons >= t->growth_mark; /* before data_out, which may alias */
    if (n && data_out)
        copy_data(data_out, node_data(n), data_size);
    if (test_growth) [[unlikely]]
        return growth_check_then(t, answer);
    return answer;
}

[[gnu::noinline]] kv_logical find_string_key(RT_HASH_table_s *t, const void *key, void *data_out)
{
    return find_as<Kind::STRING>(t, key, data_out, t->data_size);
}

/* Every lookup but the inline one of RT_HASH_find_key and RT_HASH_is_key_present. */
[[gnu::noinline]] kv_logical find_key_out_of_line(RT_HASH_table_s *t, const void *key,
                                                  void *data_out)
{
    if (MACH__checking_level < 1) {
        switch (t->lookup_kind) {
        case LOOKUP_WORD32_DATA4:
        case LOOKUP_WORD32:
            return find_as<Kind::WORD32>(t, key, data_out, t->data_size);
        case LOOKUP_STRING:
            return find_as<Kind::STRING>(t, key, data_out, t->data_size);
        default:
            break;
        }
    }
    return find_as<Kind::GENERAL>(t, key, data_out, t->data_size);
}

} // namespace

/* ---- module-private ----------------------------------------------------------------------- */

void RT_HASH__reset_module()
{
    rt_hash.initialized = false;
    rt_hash.area = 0;
    rt_hash.tables = nullptr;
}

/* ---- exported ----------------------------------------------------------------------------- */

extern "C" {

/* Once: creates the area "RT_HASH_AREA" and registers the error numbers. */
KV_API void RT_HASH_init_module(void)
{
    if (rt_hash.initialized)
        return;
    rt_hash.area = SM_create_area("RT_HASH_AREA", 1024);
    ERROR_register_decoder_fn(RT_HASH_ERROR_BASE, 5000, ERROR_decode_in_table, RT_HASH_ERROR_TEXTS);
    rt_hash.tables = nullptr;
    rt_hash.initialized = true;
}

KV_API RT_HASH_table_p_t RT_HASH_create_table(int key_type, int data_type,
                                              RT_HASH_compare_fn_t comparator,
                                              RT_HASH_delete_fn_t delete_callback,
                                              void *callback_user_data, int expected_keys,
                                              int desired_comparisons)
{
    if (!rt_hash.initialized)
        KV_RAISE(RT_HASH_NOT_INITIALIZED,
                 "RT_HASH has not been initialized. Need to call RT_HASH_init_module");
    if (MACH__checking_level >= 1) {
        if (key_type < 0 || key_type > 7)
            KV_INTERNAL("Invalid key type: %d ", key_type);
        if (data_type < 0 || data_type > 5)
            KV_INTERNAL("Invalid data type: %d ", data_type);
        if (expected_keys < 1)
            KV_INTERNAL("Invalid number of keys: %d ", expected_keys);
        if (desired_comparisons < 1)
            KV_INTERNAL("Invalid number of comp: %d ", desired_comparisons);
    }
    if (key_type < 0 || key_type >= N_KEY_TYPES)
        KV_INTERNAL("Bad key type %d", key_type);
    if (data_type < 0 || data_type >= N_DATA_TYPES)
        KV_INTERNAL("Bad data type %d", data_type);
    /* Unchecked estimates (checking level 0) are taken as no keys and one comparison. */
    long long keys = std::max(expected_keys, 0);
    long long comparisons = std::max(desired_comparisons, 1);
    long long slots = keys / comparisons + 1;
    if (slots > MAX_SLOTS)
        KV_RAISE(RT_HASH_CANT_CREATE, "Asked for %lld slots", slots);

    auto *t = static_cast<RT_HASH_table_s *>(
        SM_alloc_in_area(rt_hash.area, int(sizeof(RT_HASH_table_s))));
    std::memset(t, 0, sizeof *t);
    t->key_type = key_type;
    t->key_size = KEY_SIZES[key_type];
    t->data_type = data_type;
    t->data_size = DATA_SIZES[data_type];
    /* keys of doubles and pointers start 8-aligned (a comparator may read them in place) */
    int key_align = key_type == RT_HASH_KEY_3DOUBLES || key_type == RT_HASH_KEY_POINTER ? 8 : 4;
    t->data_stride = (t->data_size + key_align - 1) / key_align * key_align;
    t->comparator = comparator;
    t->delete_callback = delete_callback;
    t->callback_user_data = callback_user_data;
    t->desired_comparisons = int(comparisons);
    t->growth_step = 2 * comparisons + 1;
    if (key_type == RT_HASH_KEY_INT || key_type == RT_HASH_KEY_TAG)
        t->lookup_kind = t->data_size == 4 ? LOOKUP_WORD32_DATA4 : LOOKUP_WORD32;
    else if (key_type == RT_HASH_KEY_STRING)
        t->lookup_kind = LOOKUP_STRING;
    else
        t->lookup_kind = LOOKUP_GENERAL;
    t->slots = int(slots);
    t->slot_scale = double(t->slots);
    new_slot_array(t, t->slots);
    t->next_table = rt_hash.tables;
    rt_hash.tables = t;
    return t;
}

/* Passes every entry to the delete callback (in slot and chain order) and frees the table.
   A table that is not live raises 1470002. */
KV_API void RT_HASH_delete_table(RT_HASH_table_p_t table)
{
    RT_HASH_table_s **link = &rt_hash.tables;
    while (*link && *link != table)
        link = &(*link)->next_table;
    if (!*link)
        KV_RAISE(RT_HASH_CANT_DELETE, "Table 0x%p is not a live table", static_cast<void *>(table));
    RT_HASH_table_s *t = table;
    for (int s = 0; s < t->slots; ++s) {
        while (Node *n = t->slot_array[s].head) {
            t->slot_array[s].head = n->next;
            refresh_slot(t, t->slot_array[s]);
            --t->keys;
            EntryCopy c;
            if (t->delete_callback)
                copy_entry(t, n, c);
            free_node(t, n);
            if (t->delete_callback)
                t->delete_callback(t, c.key, c.data, t->callback_user_data);
        }
    }
    *link = t->next_table;
    free_chunks(t);
    if (t->pending)
        SM_free(t->pending);
    SM_free(t->slot_block);
    SM_free(t);
}

KV_API void RT_HASH_add_key(RT_HASH_table_p_t table, const void *key, const void *data)
{
    add_key(table, key, data, false);
}

KV_API void RT_HASH_add_key_quietly(RT_HASH_table_p_t table, const void *key, const void *data)
{
    add_key(table, key, data, true);
}

KV_API void RT_HASH_change_data(RT_HASH_table_p_t table, const void *key, const void *data)
{
    Probe p = probe_key(table, key, false);
    Node *n = find_node(table, key, p, nullptr);
    if (!n)
        raise_key_error(table, RT_HASH_MISSING_KEY, "change data", "missing key", key);
    copy_data(node_data(n), data, table->data_size);
    data_changed(table, table->slot_array[p.slot], n);
    rehash_check(table);
}

KV_API void RT_HASH_delete_key(RT_HASH_table_p_t table, const void *key)
{
    delete_key(table, key, false);
}

KV_API void RT_HASH_delete_key_quietly(RT_HASH_table_p_t table, const void *key)
{
    delete_key(table, key, true);
}

/* The lookups of integer and tag keys with 4-byte data at checking level 0 run inline, the
   others out of line (a tail call). */
KV_API kv_logical RT_HASH_is_key_present(RT_HASH_table_p_t table, const void *key)
{
    if (table->lookup_kind == LOOKUP_WORD32_DATA4 && MACH__checking_level < 1) [[likely]]
        return find_word32_data4(table, key, nullptr);
    return find_key_out_of_line(table, key, nullptr);
}

KV_API kv_logical RT_HASH_find_key(RT_HASH_table_p_t table, const void *key, void *data_out)
{
    if (table->lookup_kind == LOOKUP_WORD32_DATA4 && MACH__checking_level < 1) [[likely]]
        return find_word32_data4(table, key, data_out);
    if (table->lookup_kind == LOOKUP_STRING && MACH__checking_level < 1)
        return find_string_key(table, key, data_out);
    return find_key_out_of_line(table, key, data_out);
}

/* Calls function for every entry in slot and chain order while it returns 1. The function may
   delete the entry it was given. */
KV_API void RT_HASH_iterate_table(RT_HASH_table_p_t table, RT_HASH_iterate_fn_t function,
                                  void *user_data)
{
    kv::boundary([&] {
        WalkScope walk(table);
        for (int s = 0; s < table->slots; ++s) {
            for (Node *n = table->slot_array[s].head, *next; n; n = next) {
                next = n->next;
                if (is_dead(n))
                    continue; /* deleted by an earlier call of this walk */
                EntryCopy c;
                copy_entry(table, n, c);
                if (function(table, c.key, c.data, user_data) != 1)
                    return;
            }
        }
    });
}

/* As RT_HASH_iterate_table, in the order of the table's comparator (equal keys keep their
   slot and chain order). */
KV_API void RT_HASH_iterate_sorted_table(RT_HASH_table_p_t table, RT_HASH_iterate_fn_t function,
                                         void *user_data)
{
    if (!table->comparator)
        KV_RAISE(RT_HASH_NO_COMPARATOR, "Asked to sort and iterate with no comparator present.");
    kv::boundary([&] {
        WalkScope walk(table);
        std::vector<Node *> order;
        order.reserve(size_t(table->keys));
        for (int s = 0; s < table->slots; ++s)
            for (Node *n = table->slot_array[s].head; n; n = n->next)
                order.push_back(n);
        std::stable_sort(order.begin(), order.end(), [table](Node *a, Node *b) {
            return table->comparator(node_key(table, a), node_key(table, b)) < 0;
        });
        for (Node *n : order) {
            if (is_dead(n))
                continue; /* deleted by an earlier call of this walk */
            EntryCopy c;
            copy_entry(table, n, c);
            if (function(table, c.key, c.data, user_data) != 1)
                return;
        }
    });
}

KV_API void RT_HASH_rewind_table(RT_HASH_table_p_t table)
{
    table->walk_node = nullptr;
    table->walk_slot = -1;
}

/* The next entry of the step-by-step walk, or done = 1 at its end. */
KV_API void RT_HASH_get_next(RT_HASH_table_p_t table, void *key_out, void *data_out, int *done)
{
    Node *n = table->walk_node ? table->walk_node->next : nullptr;
    int s = table->walk_slot;
    if (!n) {
        for (s = std::max(s + 1, 0); s < table->slots && !table->slot_array[s].head; ++s) {
        }
        if (s >= table->slots) {
            *done = 1;
            return;
        }
        n = table->slot_array[s].head;
    }
    table->walk_node = n;
    table->walk_slot = s;
    if (key_out)
        std::memcpy(key_out, node_key(table, n), stored_key_bytes(table, n));
    if (data_out)
        std::memcpy(data_out, node_data(n), size_t(table->data_size));
    *done = 0;
}

KV_API int RT_HASH_ask_key_type(RT_HASH_table_p_t table) { return table->key_type; }
KV_API int RT_HASH_ask_data_type(RT_HASH_table_p_t table) { return table->data_type; }
KV_API int RT_HASH_ask_number_of_keys(RT_HASH_table_p_t table) { return table->keys; }

KV_API void RT_HASH_ask_3d_ball(RT_HASH_table_p_t table, double radius, const double centre[3],
                                int *count_out, double **points_out)
{
    *count_out = 0;
    *points_out = nullptr;
    if (table->keys == 0)
        return;
    if (table->key_type != RT_HASH_KEY_3DOUBLES)
        KV_RAISE(RT_HASH_NOT_3DVEC, "RT_HASH_ask_3d_ball called on invalid table type: %d",
                 table->key_type);
    int step = int(std::ceil(table->keys * 0.25));
    int count = 0, capacity = 0;
    double *points = nullptr;
    for (int s = 0; s < table->slots; ++s) {
        for (Node *n = table->slot_array[s].head; n; n = n->next) {
            double v[3];
            std::memcpy(v, node_key(table, n), sizeof v);
            double dx = v[0] - centre[0], dy = v[1] - centre[1], dz = v[2] - centre[2];
            if (std::sqrt(dx * dx + dy * dy + dz * dz) > radius)
                continue;
            if (count == capacity) {
                capacity += step;
                int bytes = capacity * int(3 * sizeof(double));
                points = static_cast<double *>(
                    points ? SM_realloc_in_area(rt_hash.area, points, bytes)
                           : SM_alloc_in_area(rt_hash.area, bytes));
            }
            std::memcpy(points + 3 * count, v, sizeof v);
            ++count;
        }
    }
    *count_out = count;
    *points_out = points;
}

KV_API int RT_HASH_print_statistics(RT_HASH_table_p_t table, int where, int detail)
{
    if (where != 0 && where != 1)
        KV_INTERNAL("RT_HASH_print_statistics passed bad where %d", where);
    print_table(table, where, detail);
    if (where == 0)
        std::fflush(stdout);
    return RT_HASH_VALID_TABLE;
}

KV_API int RT_HASH_print_all_statistics(int where, int detail)
{
    if (where != 0 && where != 1)
        KV_INTERNAL("RT_HASH_print_all_statistics passed bad where %d", where);
    emit(where, "\n\n-------------------RT_HASH--------------------------\n");
    emit(where, "RT_HASH statistics for all currently defined tables.\n");
    emit(where, "-------------------RT_HASH--------------------------\n");
    int peak, current;
    area_usage(&peak, &current);
    emit(where,
         "\nRT_HASH Storage Manager usage: Maximum bytes in use: %d, Current bytes in use: %d\n",
         peak, current);
    int number = 0;
    for (RT_HASH_table_s *t = rt_hash.tables; t; t = t->next_table) {
        emit(where, "\n\nTable number: %d.\n", ++number);
        print_table(t, where, detail);
    }
    if (where == 0)
        std::fflush(stdout);
    return RT_HASH_VALID_TABLE;
}

} // extern "C"
