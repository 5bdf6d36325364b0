/*
 * Object manager: single objects and their identity, schemas, root objects and the start-up.
 *
 * An object is made zeroed for a fixed-size class and deleted together with everything it owns
 * (owned arrays, strings and subobjects). Outside memory it is known by its object id, unique in
 * its file and handed out by the file's root object, and, once it has one, by its TAG tag. A
 * versioned object carries the save count of its root object as its versions; a subobject names
 * its owner. Every storable object belongs to one root object, the top object of one file; all
 * root objects form one chain, newest first. A schema is a named, versioned group of classes;
 * every schema but the meta schema "OM" has a root object of its own in a TAG file named after
 * it. OM_init_module starts the whole object manager once per process.
 */
#ifndef TORVO_OM_OBJECT_H
#define TORVO_OM_OBJECT_H

#include <stdint.h>
#include <torvo/kv_api.h>
#include <torvo/tag.h>

KV_BEGIN_DECLS

struct OM_schema_s;
struct OM_root_object_s;
struct OM_tombstone_s;

/* ---- start-up -------------------------------------------------------------------------------- */

KV_API void OM_init_module(void);
KV_API void OM_boot_module(void);
KV_API void OM_exit_module(void);
/* Registers the object manager's TAG data manager "OM". */
KV_API void OM__init_tags(void);
/* The data manager's loaded function: the tag's pointer is neither null nor a stub. */
KV_API kv_logical OM_is_tag_loaded(TAG_t tag);

KV_API extern int OM_delete_tagged_obj_reason;
KV_API extern int OM_delete_root_obj_reason;

/* ---- the meta schema ------------------------------------------------------------------------- */

KV_API void OM__create_meta_schema(void);
KV_API extern struct OM_schema_s *OM__meta_schema;
KV_API extern struct OM_root_object_s *OM__meta_schema_file_root;

/* ---- objects --------------------------------------------------------------------------------- */

KV_API void *OM_create_object(int class_id);
KV_API void OM_delete_object(void *object);
KV_API void OM_unload_object(void *object);
KV_API void OM__delete(void *object);
typedef void (*OM_predeletion_fn_t)(void *object, void *data);
KV_API void OM_set_predeletion_fn(OM_predeletion_fn_t function, void *data);

KV_API uint32_t OM_alloc_object_id(struct OM_root_object_s *root);
KV_API void OM_set_object_id(void *object);
KV_API void OM_force_set_object_id(void *object, uint32_t id);
KV_API uint32_t OM_increment_object_id(uint32_t id, int step);
KV_API uint32_t OM_ask_object_id_of_object(const void *object);
KV_API uint32_t OM_ask_object_id_of_attribute(int class_id, int attribute_id);

KV_API void OM_allocate_object_tag(void *object);
KV_API TAG_t OM_ask_object_tag(const void *object);
KV_API TAG_t OM_ask_object_tag_noalloc(const void *object);
KV_API void OM_clear_object_tag(void *object);

KV_API void OM_init_versioned_object(void *object, const void *near_object);
KV_API kv_logical OM_set_major_version(void *object);
KV_API kv_logical OM_set_minor_version(void *object);
KV_API int OM_ask_major_version(const void *object);
KV_API kv_logical OM_is_object_modified(const void *object);
KV_API kv_logical OM_had_minor_modification(const void *object);

KV_API void *OM_ask_subobject_owner(const void *object);
KV_API void *OM_ask_top_object(const void *object);
KV_API struct OM_tombstone_s *OM_ask_tombstone(void);
KV_API TAG_t OM_ask_tombstone_tag(void);

/* ---- schemas --------------------------------------------------------------------------------- */

/* The transmit-name hook: a new SM_alloc string that the caller frees. */
typedef char *(*OM_transmit_name_fn_t)(const char *schema_name, int version);

KV_API struct OM_schema_s *OM_create_schema(const char *name, int version);
KV_API void OM_init_schema(struct OM_schema_s *schema, const char *name, int version);
KV_API struct OM_schema_s *OM_create_foreign_schema(const char *name, int version, TAG_file_t *file);
KV_API void OM__add_schema_to_global_table(struct OM_schema_s *schema);
KV_API TAG_file_t *OM__ask_file_id_of_schema(const char *name, int version);
KV_API struct OM_schema_s *OM_lookup_schema(const char *name, int version);
KV_API struct OM_schema_s *OM_lookup_current_schema(const char *name);
KV_API int OM_ask_version_of_schema(const struct OM_schema_s *schema);
KV_API void OM_set_version_of_schema(struct OM_schema_s *schema, int version);
KV_API struct OM_class_s *OM_find_class_in_schema(const struct OM_schema_s *schema, const char *class_name);
KV_API char *OM_ask_schema_transmit_name(const char *schema_name, int version);
KV_API void OM_register_transmit_name_fn(OM_transmit_name_fn_t function);
KV_API OM_transmit_name_fn_t OM_ask_transmit_name_fn(void);

/* ---- root objects ---------------------------------------------------------------------------- */

KV_API struct OM_root_object_s *OM_create_root_object(void *file_head, TAG_file_t *file);
KV_API struct OM_root_object_s *OM_ask_root_object(const void *object);
KV_API void OM_set_root_object(void *object, struct OM_root_object_s *root);
KV_API void *OM_ask_file_head(const void *object);
KV_API void OM_set_file_head(void *object, void *head);
KV_API TAG_file_t *OM_ask_root_object_file_id(const struct OM_root_object_s *root);
KV_API void OM_set_root_object_file_id(struct OM_root_object_s *root, TAG_file_t *file);
KV_API void OM_nullify_root_object_file_id(struct OM_root_object_s *root);
KV_API void OM_set_root_object_name(void *object, const char *text);
KV_API const char *OM_ask_root_object_name(const void *object);
KV_API int OM_ask_root_object_version(const struct OM_root_object_s *root);
KV_API void OM_set_root_object_version(struct OM_root_object_s *root, int version);
KV_API struct OM_root_object_s *OM_next_root_object(const struct OM_root_object_s *root);
KV_API void OM_delete_imported_root_object(struct OM_root_object_s *root);
KV_API int OM_alloc_root_obj_status_bit(void);
KV_API int OM_ask_root_object_status(const void *object, int bit);
KV_API void OM_set_root_object_status(void *object, int bit, kv_logical value);
KV_API kv_logical OM_set_text_conv_warning_flag(void *object, kv_logical value);

/* The objects of a root object's file: everything reachable from the root (subobjects included)
   that belongs to no other root object, without stubs, stub references or what lies only behind
   stub references, nor the arrays and strings objects own. No traversal mark is left behind. The
   array form returns the count and a new SM_alloc array in traversal order (null for none) that
   the caller frees; the function form calls the function on each until it answers true. */
typedef kv_logical (*OM_file_object_fn_t)(void *object, void *data);
KV_API int OM_ask_objects_in_file(struct OM_root_object_s *root, void ***objects);
KV_API void OM_for_all_objects_in_file(struct OM_root_object_s *root, OM_file_object_fn_t function,
                                       void *data);
/* The record handed to the functions of "OM: delete root object reason": one that wants the root
   kept sets keep. */
typedef struct OM_delete_root_object_data_s {
    struct OM_root_object_s *root;
    kv_logical keep;
} OM_delete_root_object_data_t;
/* Deletes the root object unless a function of that reason keeps it; true when deleted. */
KV_API kv_logical OM_unload_root_object(struct OM_root_object_s *root);

KV_END_DECLS

#endif
