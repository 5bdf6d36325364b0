/*
 * IDS: a set of issued integer ids from first up to limit, remembering which ids below the
 * highest issued one are free. HANDLE: a table that maps ids of an IDS to 32-bit values.
 * Both are records owned by the caller; their storage is persistent.
 */
#ifndef TORVO_IDS_H
#define TORVO_IDS_H

#include <stdint.h>
#include <torvo/array.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* {first id; limit (largest id that may be issued); next (lowest id never issued); the free
   ids below next (an ARRAY of int32, the most recently listed last)}. */
typedef struct IDS_s {
    int32_t first;
    int32_t limit;
    int32_t next;
    ARRAY free_ids;
} IDS;

/* {the ids; the values by id (an ARRAY2 of int32)}. The owner sets it up: IDS_init(&ids, 1,
   limit) (ids start at 1, 0 means none) and an empty ARRAY2 with its log2 and mask. */
typedef struct HANDLE_s {
    IDS ids;
    ARRAY2 values;
} HANDLE;

KV_API void IDS_init(IDS *ids, int first, int limit);
/* Marks an id from first to limit as in use: a free id leaves the free list; an id at or
   above next lists every id from next up to id - 1 as free and next becomes id + 1. An id
   in use already, or outside first..limit, changes nothing. */
KV_API void IDS_used(IDS *ids, int id);
KV_API int IDS_in_use(const IDS *ids, int id);
/* The most recently listed free id, which leaves the list. Without a free id: internal error
   at checking level 1 or more, first - 1 at level 0. */
KV_API int IDS_get_free(IDS *ids);

/* A new id holding the value: the most recently listed free id, else next; first - 1 (and
   nothing stored) when the ids are exhausted or the value array cannot grow. */
KV_API int HANDLE_new(HANDLE *table, int32_t value);
/* The lowest id in use, 0 when none; the next id in use above id, 0 when none. */
KV_API int HANDLE_first(const HANDLE *table);
KV_API int HANDLE_next(const HANDLE *table, int id);

KV_END_DECLS

#endif
