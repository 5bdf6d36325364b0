/*
 * Object manager: counted references between root object groups.
 *
 * A reference from an object of one root object group to an object of another is counted in a
 * ref of the first group naming the second. Objects outside any group, and references inside
 * one group, are not counted.
 */
#ifndef TORVO_OM_ROG_H
#define TORVO_OM_ROG_H

#include <torvo/callback.h>
#include <torvo/kv_api.h>
#include <torvo/tag.h>

KV_BEGIN_DECLS

/* Counts one reference from the referencing object's group to the referenced object's group;
   the third argument has no effect. */
KV_API void OM_add_rog_ref(const void *referencing, const void *referenced, int unused);
/* The same, counting a check reference; it never makes a ref. */
KV_API void OM_add_rog_check_ref(const void *referencing, const void *referenced, int unused);
/* Uncounts one reference. */
KV_API void OM_remove_rog_ref(const void *referencing, const void *referenced);

/* ---- the built-in schema "OM_BASIC" and root object groups ----------------------------------- */

/* Class ids of the schema's classes (-1 before it is made). */
KV_API extern int OM_auto_set_c, OM_root_object_group_ref_c, OM_root_object_group_c;

struct OM_schema_s;
KV_API struct OM_schema_s *OM_BASIC_boot_schema(void);
KV_API struct OM_schema_s *OM_BASIC_init_schema(void);
/* Sets the id globals from a schema read from a file. */
KV_API void OM_BASIC_init_ids(void);
KV_API void OM_BASIC_init_methods(kv_logical force);
/* Registers the callback reason "KVII: Delete Root Object Group" (once). */
KV_API void OM__init_root_object_groups(void);
KV_API CALLBACK_entry *OM_register_delete_rog_fn(CALLBACK_function_t function, void *user_data);
/* Calls every function registered for that reason with the group as call data. */
KV_API void OM__call_delete_rog_call_list(void *group);
/* The root_objects set of the object's group, or null. */
KV_API void *OM_ask_root_object_group_set(void *object);
/* A new set of the groups that the group's refs name. */
KV_API void *OM_ask_referenced_rogs(void *group);
/* Adds the reference counts of the first group's refs to the second's (refs to the second
   itself are left out). */
KV_API void OM_merge_rogs(void *from, void *into);
KV_API void *OM_rog_ask_referencing_rogs(void *group);
/* The files of the TAG file group of the ref's group. */
KV_API int OM_ask_tag_files_of_obj_grp_ref(void *ref, int *count, TAG_file_t ***files);

KV_END_DECLS

#endif
