/*
 * Resource tracking (RSRCTRK): pools of live resources with their creation call stacks.
 *
 * A pool records which resources (any addresses: storage blocks, text handles, objects) are
 * live and the return addresses of the call chain that registered each. The storage manager
 * tracks the blocks of an area with it; a backable pool records its changes with the undo
 * journal so that undoing an operation also undoes its registrations; the journal hands its
 * entry points down when it starts (RSRCTRK__set_journal).
 *
 * How it works
 *  - Each pool owns a storage area of its own ("RSRCTRK <name>", chunks of 32 KB, tracking
 *    forbidden), which holds the pool record, the bucket array and the entries; deleting a pool
 *    drops the area with everything in it.
 *  - Entries hang in singly linked bucket chains, new entries at the head; the bucket of an
 *    address is MACH_hash_address(address, buckets). The bucket array doubles when the live
 *    count reaches four per bucket, so lookups stay constant while thousands are tracked.
 *  - The creation stack is read with glibc's backtrace and kept as raw return addresses; names
 *    are looked up only when a creation-site text is asked for.
 *  - A registry outside the pools (plain heap memory) knows every pool address ever handed out
 *    and whether it is alive, with its name, so that an operation on a deleted pool is reported
 *    without reading the pool's freed memory.
 *
 * Invariants: a pool's live count equals the number of entries in its buckets; an address is
 * registered at most once per pool; every pool in the registry marked alive has its area.
 */
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/rsrctrk.h>
#include <torvo/sm.h>
#include <torvo/traceback.h>

#include <execinfo.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "foundation/error_internal.h"
#include "foundation/rsrctrk_internal.h"

struct RSRCTRK_pool_s {
    char name[33];
    int area;
    int depth;
    int live;
    int n_buckets;
    struct RsrcEntry **buckets;
    unsigned char backable;
    unsigned char deleted;
};

struct RsrcEntry {
    RsrcEntry *next;
    RSRCTRK_pool *pool;
    const void *address;
    void *stack[]; /* depth return addresses */
};

namespace {

constexpr int kAreaChunk = 32768;
constexpr int kNameLength = 32;

struct PoolRecord {
    bool alive;
    char name[kNameLength + 1];
};

struct RsrcState {
    /* Every pool address handed out, alive or deleted. Heap memory of its own, never freed. */
    std::unordered_map<const RSRCTRK_pool *, PoolRecord> *registry = nullptr;
    /* The undo journal's entry points as it handed them down (RSRCTRK__set_journal); null until
       it starts. */
    RSRCTRK_journal_fn set_handler = nullptr;
    RSRCTRK_journal_fn set_delayed_call = nullptr;
};
constinit RsrcState rs;

/* Journals an undoable step; without the journal, what it does with no markpoint. */
void journal_handler(void *data, RSRCTRK_step_fn backer, RSRCTRK_step_fn remover)
{
    if (rs.set_handler)
        rs.set_handler(data, backer, remover);
    else if (remover)
        remover(data);
}

/* Journals a step that is to happen once the changes are final; without the journal, at once. */
void journal_delayed_call(void *data, RSRCTRK_step_fn fn, RSRCTRK_step_fn remover)
{
    if (rs.set_delayed_call) {
        rs.set_delayed_call(data, fn, remover);
        return;
    }
    if (fn)
        fn(data);
    if (remover)
        remover(data);
}

std::unordered_map<const RSRCTRK_pool *, PoolRecord> &registry()
{
    if (!rs.registry)
        rs.registry = new std::unordered_map<const RSRCTRK_pool *, PoolRecord>();
    return *rs.registry;
}

/* The pool, after the check that it is alive and not marked deleted. */
RSRCTRK_pool *checked(RSRCTRK_pool *pool, const char *operation)
{
    auto it = registry().find(pool);
    if (it == registry().end())
        ERROR_internal(__FILE_NAME__, __LINE__, "%s called on deleted pool %s &%p", operation, "<unknown>",
                       static_cast<void *>(pool));
    if (!it->second.alive)
        ERROR_internal(__FILE_NAME__, __LINE__, "%s called on deleted pool %s &%p", operation, it->second.name,
                       static_cast<void *>(pool));
    if (pool->deleted)
        ERROR_internal(__FILE_NAME__, __LINE__, "%s called on deleted pool %s &%p", operation, pool->name,
                       static_cast<void *>(pool));
    return pool;
}

inline int bucket_of(const RSRCTRK_pool *pool, const void *address)
{
    return int(MACH_hash_address(address, pool->n_buckets));
}

RsrcEntry *find(const RSRCTRK_pool *pool, const void *address)
{
    for (RsrcEntry *e = pool->buckets[bucket_of(pool, address)]; e; e = e->next)
        if (e->address == address)
            return e;
    return nullptr;
}

/* Takes an entry out of its bucket chain; false when it is not there. */
bool unlink_entry(RSRCTRK_pool *pool, RsrcEntry *entry)
{
    for (RsrcEntry **link = &pool->buckets[bucket_of(pool, entry->address)]; *link; link = &(*link)->next)
        if (*link == entry) {
            *link = entry->next;
            --pool->live;
            return true;
        }
    return false;
}

void push_entry(RSRCTRK_pool *pool, RsrcEntry *entry)
{
    RsrcEntry *&head = pool->buckets[bucket_of(pool, entry->address)];
    entry->next = head;
    head = entry;
    ++pool->live;
}

void double_buckets(RSRCTRK_pool *pool)
{
    int n = pool->n_buckets * 2;
    auto **buckets = static_cast<RsrcEntry **>(SM_calloc_in_area(pool->area, n, int(sizeof(RsrcEntry *))));
    if (!buckets)
        return;
    RsrcEntry **old = pool->buckets;
    int old_n = pool->n_buckets;
    pool->buckets = buckets;
    pool->n_buckets = n;
    for (int i = 0; i < old_n; ++i) {
        RsrcEntry *e = old[i];
        while (e) {
            RsrcEntry *next = e->next;
            RsrcEntry *&head = buckets[bucket_of(pool, e->address)];
            e->next = head;
            head = e;
            e = next;
        }
    }
    SM_free(old);
}

void mark_dead(const RSRCTRK_pool *pool, const char *name)
{
    PoolRecord &r = registry()[pool];
    r.alive = false;
    std::snprintf(r.name, sizeof r.name, "%s", name);
}

void destroy(RSRCTRK_pool *pool)
{
    char name[kNameLength + 1];
    std::snprintf(name, sizeof name, "%s", pool->name);
    int area = pool->area;
    mark_dead(pool, name);
    SM_free_area(area);
}

/* ---- undo steps ---------------------------------------------------------------------------- */

void undo_create(void *data) { destroy(static_cast<RSRCTRK_pool *>(data)); }

void undo_alloc(void *data)
{
    auto *e = static_cast<RsrcEntry *>(data);
    if (unlink_entry(e->pool, e))
        SM_free(e);
}

void undo_free(void *data)
{
    auto *e = static_cast<RsrcEntry *>(data);
    push_entry(e->pool, e);
}

void undo_delete(void *data) { static_cast<RSRCTRK_pool *>(data)->deleted = 0; }

void free_deleted_pool(void *data) { destroy(static_cast<RSRCTRK_pool *>(data)); }

void sm_free_entry(void *data) { SM_free(data); }

/* Forgets one entry that is already out of its bucket. */
void forget_entry(RSRCTRK_pool *pool, RsrcEntry *entry)
{
    if (!pool->backable) {
        SM_free(entry);
        return;
    }
    journal_handler(entry, undo_free, nullptr);
    journal_delayed_call(entry, sm_free_entry, nullptr);
}

/* Appends a text to a growing text in the pool's area. */
char *append_text(int area, char *text, int *length, const char *more)
{
    int n = int(std::strlen(more));
    auto *t = static_cast<char *>(SM_realloc_in_area(area, text, *length + n + 1));
    if (!t)
        return text;
    std::memcpy(t + *length, more, size_t(n) + 1);
    *length += n;
    return t;
}

/* The creation-site text of an entry, a new block in the pool's area. */
char *site_text(const RSRCTRK_pool *pool, const RsrcEntry *e)
{
    int length = 0;
    char *text = nullptr;
    if (pool->depth <= 0)
        return append_text(pool->area, text, &length, "No traceback asked for\n");
    for (int i = 0; i < pool->depth && e->stack[i]; ++i) {
        char name[1024] = "";
        char line[1100];
        if (ERROR_routine_name(e->stack[i], name) == 0 && name[0])
            std::snprintf(line, sizeof line, "%.254s\n", name);
        else
            std::snprintf(line, sizeof line, "&%p\n", e->stack[i]);
        text = append_text(pool->area, text, &length, line);
    }
    if (!text)
        text = append_text(pool->area, text, &length, "");
    return text;
}

} // namespace

void RSRCTRK__reset_module()
{
    if (rs.registry)
        rs.registry->clear();
}

void RSRCTRK__set_journal(RSRCTRK_journal_fn set_handler, RSRCTRK_journal_fn set_delayed_call)
{
    rs.set_handler = set_handler;
    rs.set_delayed_call = set_delayed_call;
}

extern "C" {

KV_API RSRCTRK_pool *RSRCTRK_create_pool(const char *name, kv_logical backable, int depth)
{
    if (!name)
        name = "";
    char area_name[64];
    std::snprintf(area_name, sizeof area_name, "RSRCTRK %.*s", kNameLength, name);
    int area = SM_create_area(area_name, kAreaChunk);
    if (area < 0)
        return nullptr;
    SM_area_forbid_tracking(area);
    auto *pool = static_cast<RSRCTRK_pool *>(SM_alloc_in_area(area, int(sizeof(RSRCTRK_pool))));
    auto **buckets = static_cast<RsrcEntry **>(
        SM_calloc_in_area(area, RSRCTRK_INITIAL_BUCKETS, int(sizeof(RsrcEntry *))));
    if (!pool || !buckets) {
        SM_free_area(area);
        return nullptr;
    }
    std::memset(pool, 0, sizeof *pool);
    std::snprintf(pool->name, sizeof pool->name, "%.*s", kNameLength, name);
    pool->area = area;
    pool->depth = depth < 0 ? 0 : depth > RSRCTRK_MAX_DEPTH ? RSRCTRK_MAX_DEPTH : depth;
    pool->n_buckets = RSRCTRK_INITIAL_BUCKETS;
    pool->buckets = buckets;
    pool->backable = backable ? 1 : 0;
    PoolRecord &r = registry()[pool];
    r.alive = true;
    std::snprintf(r.name, sizeof r.name, "%s", pool->name);
    if (pool->backable)
        journal_handler(pool, undo_create, nullptr);
    return pool;
}

KV_API void RSRCTRK_alloc_resource(RSRCTRK_pool *pool, const void *address)
{
    checked(pool, "RSRCTRK_alloc_resource");
    if (find(pool, address))
        ERROR_internal(__FILE_NAME__, __LINE__, "Attempt to register resource &%p twice for RSRCTRK pool %s",
                       address, pool->name);
    if (pool->live >= 4 * pool->n_buckets)
        double_buckets(pool);
    int size = int(sizeof(RsrcEntry)) + pool->depth * int(sizeof(void *));
    auto *e = static_cast<RsrcEntry *>(SM_alloc_in_area(pool->area, size));
    if (!e)
        return;
    e->pool = pool;
    e->address = address;
    if (pool->depth > 0) {
        /* Frame 0 is this routine, frame 1 the routine that called it: the kept stack starts at
           the site that asked for the resource through that routine. */
        void *frames[RSRCTRK_MAX_DEPTH + 2];
        int n = backtrace(frames, pool->depth + 2);
        for (int i = 0; i < pool->depth; ++i)
            e->stack[i] = i + 2 < n ? frames[i + 2] : nullptr;
    }
    push_entry(pool, e);
    if (pool->backable)
        journal_handler(e, undo_alloc, nullptr);
}

KV_API void RSRCTRK_free_resource(RSRCTRK_pool *pool, const void *address)
{
    checked(pool, "RSRCTRK_free_resource");
    RsrcEntry *e = find(pool, address);
    if (!e)
        return;
    unlink_entry(pool, e);
    forget_entry(pool, e);
}

KV_API kv_logical RSRCTRK_active_resource(RSRCTRK_pool *pool, const void *address)
{
    checked(pool, "RSRCTRK_active_resource");
    return find(pool, address) != nullptr;
}

KV_API void RSRCTRK_empty_pool(RSRCTRK_pool *pool)
{
    checked(pool, "RSRCTRK_empty_pool");
    for (int i = 0; i < pool->n_buckets; ++i) {
        RsrcEntry *e = pool->buckets[i];
        pool->buckets[i] = nullptr;
        while (e) {
            RsrcEntry *next = e->next;
            --pool->live;
            forget_entry(pool, e);
            e = next;
        }
    }
    pool->live = 0;
}

KV_API void RSRCTRK_delete_pool(RSRCTRK_pool *pool)
{
    checked(pool, "RSRCTRK_delete_pool");
    if (!pool->backable) {
        destroy(pool);
        return;
    }
    pool->deleted = 1;
    journal_handler(pool, undo_delete, nullptr);
    journal_delayed_call(pool, free_deleted_pool, nullptr);
}

KV_API void RSRCTRK_for_all_live_resources(RSRCTRK_pool *pool, RSRCTRK_resource_fn_t fn, void *user_data)
{
    checked(pool, "RSRCTRK_for_all_live_resources");
    for (int i = 0; i < pool->n_buckets; ++i) {
        RsrcEntry *e = pool->buckets[i];
        while (e) {
            RsrcEntry *next = e->next;
            fn(pool, e->address, user_data);
            e = next;
        }
    }
}

KV_API char *RSRCTRK_ask_creation_site(RSRCTRK_pool *pool, const void *address, char **text_out)
{
    checked(pool, "RSRCTRK_ask_creation_site");
    RsrcEntry *e = find(pool, address);
    char *text = e ? site_text(pool, e) : nullptr;
    if (text_out)
        *text_out = text;
    return text;
}

KV_API void RSRCTRK_print_live_resources(RSRCTRK_pool *pool, FILE *stream)
{
    checked(pool, "RSRCTRK_print_live_resources");
    for (int i = 0; i < pool->n_buckets; ++i)
        for (RsrcEntry *e = pool->buckets[i]; e; e = e->next) {
            std::fprintf(stream, "Live resource &%p\n", e->address);
            std::fprintf(stream, "--------------------\n");
            char *text = site_text(pool, e);
            std::fprintf(stream, "%s", text ? text : "");
            std::fprintf(stream, "\n");
            SM_free(text);
        }
}

} // extern "C"
