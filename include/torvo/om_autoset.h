/*
 * Object manager: auto sets, tag sets that follow the tags of their members (a member whose tag
 * is deleted drops out; one whose tag is re-pointed is replaced by the new object). Members are
 * given and returned as tags.
 */
#ifndef TORVO_OM_AUTOSET_H
#define TORVO_OM_AUTOSET_H

#include <torvo/kv_api.h>
#include <torvo/om_set.h>
#include <torvo/tag.h>

KV_BEGIN_DECLS

/* A new auto set near the object, with its tag set; it follows tag events at once. */
KV_API void *OM_create_auto_set(const void *near_object);
KV_API kv_logical OM_insert_into_auto_set(void *auto_set, TAG_t tag);
KV_API kv_logical OM_delete_from_auto_set(void *auto_set, TAG_t tag);
KV_API kv_logical OM_is_member_of_auto_set(void *auto_set, TAG_t tag);
KV_API kv_logical OM_for_all_in_auto_set(void *auto_set, OM_tag_set_fn_t function, void *data);
KV_API kv_logical OM_flatten_auto_set(void *auto_set, int *count, TAG_t **tags);
KV_API TAG_t OM_next_member_of_auto_set(void *auto_set, TAG_t tag);
KV_API int OM_sizeof_auto_set(void *auto_set);
KV_API void OM_delete_all_from_auto_set(void *auto_set);
/* Gives the auto set its watch record (run at creation and after loading). */
KV_API void OM__init_auto_set(void *auto_set);
/* Stops the watch record's event handling, journalled so that going back restarts it. */
KV_API void OM__mark_auto_set_invalid(void *watch_record);

KV_END_DECLS

#endif
