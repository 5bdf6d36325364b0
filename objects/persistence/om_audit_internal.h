/*
 * Save audit trail of root objects, library-internal: the operations that root creation, the
 * object file writer, the reader and file import call.
 */
#ifndef OBJECTS_PERSISTENCE_OM_AUDIT_INTERNAL_H
#define OBJECTS_PERSISTENCE_OM_AUDIT_INTERNAL_H

#include <torvo/om_audit.h>

/* Adds a save entry for the running program (unless the newest trail is this program's and its
   newest entry already records the root's version and highest object id). */
void OM__add_save_audit_entry(struct OM_root_object_s *root);
/* Before a save: the latest real entry gets the current time and the highest object id; its
   version must be the root's (internal error otherwise, and when there is no real entry). */
void OM__update_save_audit_entry(struct OM_root_object_s *root);
/* The latest real entry, if any, gets the highest object id. */
void OM__update_save_audit_object_id(struct OM_root_object_s *root);
/* The latest real entry gets the root's version. */
void OM__update_save_audit_version(struct OM_root_object_s *root);
/* Deletes a trail of exactly one entry (internal errors: no trail, more than one entry). */
void OM__delete_audit_from_root(struct OM_root_object_s *root);
/* Rebuilds the trails of a root read from a format-4 file in save-time order. */
void OM__reorder_v4_save_audits(struct OM_root_object_s *root);
/* Rebuilds the root's sorted_entries (the real entries, oldest first) after it was read. */
void OM__save_audit_just_loaded(struct OM_root_object_s *root);

/* The writer's two steps around a save. Before writing: under no_audit the single-entry trail
   is deleted, otherwise the latest real entry is refreshed. After the file is complete: the
   root's version rises by one and the entry of the next save is added. */
void OM__save_audit_before_write(struct OM_root_object_s *root, bool no_audit);
void OM__save_audit_after_write(struct OM_root_object_s *root);

/* The latest real entry (first entry with a save time or cookie met walking trails newest first
   and entries newest first), or null. */
void *OM__latest_real_save_entry(const struct OM_root_object_s *root);

#endif
