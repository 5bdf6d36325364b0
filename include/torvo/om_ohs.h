/*
 * Object hash sets (OM_oset): light, unordered sets of object pointers by identity, owned as
 * subobjects by the object that refers to them.
 */
#ifndef TORVO_OM_OHS_H
#define TORVO_OM_OHS_H

#include <torvo/kv_api.h>
#include <torvo/om_check.h>

KV_BEGIN_DECLS

typedef kv_logical (*OM_oset_fn_t)(void *member, void *data);

/* A new empty oset of 16 cells. */
KV_API void *OM_create_oset(void);
KV_API kv_logical OM_is_member_of_oset(void *oset, void *object);
/* True when inserted, false when the object was already a member. */
KV_API kv_logical OM_insert_into_oset(void *oset, void *object);
/* True when removed. */
KV_API kv_logical OM_delete_from_oset(void *oset, void *object);
/* Calls function(member, data) in cell order; true as soon as it returns true. */
KV_API kv_logical OM_for_all_in_oset(void *oset, OM_oset_fn_t function, void *data);
/* Empties the oset and shrinks it back to 16 cells. */
KV_API void OM_delete_all_from_oset(void *oset);
/* count := the members; array := a new transient block (SM_alloc) of them in cell order, freed
   by the caller. */
KV_API void OM_flatten_oset(void *oset, int *count, void ***array);
KV_API int OM_sizeof_oset(void *oset);
/* The member after the object's cell (from the start for null), null at the end; 580135 when
   the object is not a member. */
KV_API void *OM_next_member_of_oset(void *oset, void *object);
/* Re-places every member by its current address (after loading or copying). */
KV_API void OM_rebuild_oset(void *object);
KV_API void OM__oset_just_loaded(void *oset);
/* The class checker of osets: members refound, an empty cell, size and count right. */
KV_API OM_check_status_t OM__check_oset(void *oset, const OM_check_sink_t *sink, void *data);

KV_END_DECLS

#endif
