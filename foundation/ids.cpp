/*
 * IDS (sets of issued ids) and HANDLE (ids mapped to values).
 *
 * An IDS issues ids from first upwards: next is the lowest id never issued, and the free
 * list (an ARRAY of ids, grain min(limit - first, 1024), persistent) holds the ids below next
 * that are not in use, in the order they were listed; IDS_get_free and HANDLE_new hand out
 * the most recently listed one. Marking an id above next in use lists the ids it skipped.
 * The ids in use are therefore exactly first..next-1 less the free list.
 *
 * A HANDLE keeps its values in an ARRAY2 of 32-bit values indexed by id, grown to id + 1
 * elements when an id beyond its blocks is issued.
 *
 * Invariants: first <= next <= limit + 1; every free id lies in first..next-1, at most once.
 */
#include <torvo/ids.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/error_internal.h"

namespace {

int32_t *free_list(const IDS *ids) { return static_cast<int32_t *>(ids->free_ids.data); }

int free_position(const IDS *ids, int id)
{
    for (int i = ids->free_ids.length - 1; i >= 0; --i)
        if (free_list(ids)[i] == id)
            return i;
    return -1;
}

/* Appends ids to the free list; false when the list cannot grow. */
bool list_free(IDS *ids, int id)
{
    int n = ids->free_ids.length;
    ARRAY_chg_siz_area(-1, &ids->free_ids, n + 1, int(sizeof(int32_t)));
    if (ids->free_ids.length != n + 1)
        return false;
    free_list(ids)[n] = id;
    return true;
}

void unlist(IDS *ids, int position)
{
    int32_t *list = free_list(ids);
    std::memmove(list + position, list + position + 1, sizeof(int32_t) * size_t(ids->free_ids.length - position - 1));
    --ids->free_ids.length; /* storage kept for the next id */
}

int32_t *value_slot(const HANDLE *t, int id)
{
    const ARRAY2 &v = t->values;
    return static_cast<int32_t *>(v.blocks[id >> v.log2]) + (id & ((1 << v.log2) - 1));
}

} // namespace

extern "C" {

KV_API void IDS_init(IDS *ids, int first, int limit)
{
    ids->first = first;
    ids->limit = limit;
    ids->next = first;
    int64_t span = int64_t(limit) - int64_t(first);
    ids->free_ids = ARRAY{0, int32_t(std::clamp<int64_t>(span, 1, 1024)), 0, nullptr};
}

KV_API void IDS_used(IDS *ids, int id)
{
    if (id < ids->first || id > ids->limit)
        return;
    if (id < ids->next) {
        int at = free_position(ids, id);
        if (at >= 0)
            unlist(ids, at);
        return;
    }
    while (ids->next < id) {
        if (!list_free(ids, ids->next))
            return;
        ++ids->next;
    }
    ids->next = id + 1;
}

KV_API int IDS_in_use(const IDS *ids, int id)
{
    return id >= ids->first && id < ids->next && free_position(ids, id) < 0 ? 1 : 0;
}

KV_API int IDS_get_free(IDS *ids)
{
    if (ids->free_ids.length == 0) {
        KV_ASSERT_TEXT(false, "IDS_get_free: no free id");
        return ids->first - 1;
    }
    int id = free_list(ids)[ids->free_ids.length - 1];
    --ids->free_ids.length;
    return id;
}

KV_API int HANDLE_new(HANDLE *table, int32_t value)
{
    IDS &ids = table->ids;
    int id;
    bool reused = ids.free_ids.length > 0;
    if (reused) {
        id = free_list(&ids)[ids.free_ids.length - 1];
        --ids.free_ids.length;
    } else {
        if (ids.next > ids.limit)
            return ids.first - 1;
        id = ids.next++;
    }
    ARRAY2 &v = table->values;
    bool room = v.log2 >= 0 && v.log2 <= 30 && int64_t(id) < (int64_t(v.n_blocks) << v.log2);
    if (!room)
        ARRAY2_chg_siz_area(-1, &v, id + 1, int(sizeof(int32_t)));
    if (id < 0 || int64_t(id) >= (int64_t(v.n_blocks) << std::clamp(v.log2, 0, 30))) {
        /* the value array could not grow: the id goes back */
        if (reused)
            list_free(&ids, id);
        else
            --ids.next;
        return ids.first - 1;
    }
    if (id >= v.length)
        v.length = id + 1;
    *value_slot(table, id) = value;
    return id;
}

KV_API int HANDLE_first(const HANDLE *table) { return HANDLE_next(table, 0); }

KV_API int HANDLE_next(const HANDLE *table, int id)
{
    const IDS &ids = table->ids;
    for (int64_t i = std::max<int64_t>(int64_t(id) + 1, std::max(ids.first, 1)); i < ids.next; ++i)
        if (IDS_in_use(&ids, int(i)))
            return int(i);
    return 0;
}

} // extern "C"
