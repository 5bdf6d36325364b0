/*
 * Object manager: the save audit trail of root objects.
 *
 * Every root object keeps a history of its saves in subobjects: one trail per run of saves by
 * one program (newest first through `next`), and in each trail one entry per save or event
 * (newest first through `previous_save`). A save entry carries the save time, the saving user
 * (only when it changes within the trail), the root's version, the machine, a random non-zero
 * magic cookie and the highest object id; an event entry has save time and cookie 0.
 */
#ifndef TORVO_OM_AUDIT_H
#define TORVO_OM_AUDIT_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

struct OM_root_object_s;

/* Called for each entry: program name, user ("Unknown User" when the trail never stored one),
   save time (seconds since 1970, 0 for an event), version, highest object id, machine row and
   the caller's data. Returning true stops the walk. */
typedef kv_logical (*OM_save_audit_fn_t)(const char *program, const char *user, uint32_t save_time,
                                         int version, int max_object_id, int machine, void *data);

/* Adds an event entry (save time and cookie 0) under the given program name. */
KV_API void OM_add_save_audit_entry_event(struct OM_root_object_s *root, const char *program);
/* Removes the newest entry when it records the same highest object id as the one before it,
   and a trail left empty; the root's version becomes that of the newest entry left (0: none). */
KV_API void OM_purge_duplicate_save_audit(struct OM_root_object_s *root);
/* Calls fn for every entry, trails newest first and entries newest first; true as soon as fn
   returns true, false otherwise (and at once for a root without trail). */
KV_API kv_logical OM_for_all_save_audit_entries(const struct OM_root_object_s *root, OM_save_audit_fn_t fn,
                                                void *data);

KV_END_DECLS

#endif
