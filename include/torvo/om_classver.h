/*
 * Schema conversion: moved classes, class versions, class changes and structure comparison.
 *
 * Comparisons pair old and current classes by object id; three things fall outside that rule.
 * A class that moved to another schema or name is declared moved (with its attribute renames),
 * and comparisons follow the declaration. An old class whose superclass differs from the one a
 * conversion asks for gets a class version: a copy of the old class re-parented under the
 * requested superclass, kept in the schema "Special conversion schema" version 1. Objects of an
 * old class that must become objects of another class are handed to a change-object-class
 * function registered per old schema version and class.
 *
 * Declarations apply to old schema versions at or below the declared one (compared unsigned);
 * the newest matching declaration wins. Schema and class names here compare byte for byte.
 */
#ifndef TORVO_OM_CLASSVER_H
#define TORVO_OM_CLASSVER_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

struct OM_class_s;
struct OM_schema_s;

/* An attribute rename of a moved class. new_name null: the name did not change. */
typedef struct OM_attribute_rename_s {
    const char *old_name;
    unsigned int old_object_id;
    const char *new_name;
    unsigned int new_object_id;
} OM_attribute_rename_t;

/* A change-object-class function: the class id that an object of the old class becomes (its own
   class id leaves it in place). */
typedef int (*OM_change_obj_class_fn_t)(void *object);
/* The create-class-version hook: a copy of the class in the schema, under the superclass. */
typedef struct OM_class_s *(*OM_create_class_version_fn_t)(struct OM_schema_s *schema, struct OM_class_s *cls,
                                                           struct OM_class_s *superclass);

/* Declares that a class of old schema versions up to version moved; the renames are copied. */
KV_API void OM_declare_class_moved(const char *old_schema_name, int version, const char *old_class_name,
                                   const char *new_schema_name, int new_version, const char *new_class_name,
                                   int rename_count, const OM_attribute_rename_t *renames);
/* The current class a class moved to, or null. */
KV_API struct OM_class_s *OM_lookup_moved_class(struct OM_class_s *cls);
/* The same with the schema given in place of the class's own; also the declaration's renames
   (count 0 and null when none matches). */
KV_API struct OM_class_s *OM_lookup_moved_class_with_atts(struct OM_class_s *cls, struct OM_schema_s *schema,
                                                          int *rename_count,
                                                          const OM_attribute_rename_t **renames);

KV_API void OM_register_change_obj_class_fn(const char *schema_name, int version, const char *class_name,
                                            OM_change_obj_class_fn_t function);
KV_API OM_change_obj_class_fn_t OM__lookup_change_obj_class_fn(struct OM_class_s *old_class);

KV_API void OM__set_create_class_version_fn(OM_create_class_version_fn_t function);
KV_API struct OM_class_s *OM_create_class_version(struct OM_schema_s *schema, struct OM_class_s *cls,
                                                  struct OM_class_s *superclass);

/* The old class of that name as it has to be under the superclass (a class version when its own
   superclass differs), compared with its current counterpart. */
KV_API struct OM_class_s *CONV_lookup_class_version(const char *class_name, struct OM_schema_s *old_schema,
                                                    struct OM_class_s *superclass);
/* The old schema of a class version; any other class's own schema. */
KV_API struct OM_schema_s *CONV_schema_of_class_version(struct OM_class_s *cls);
/* The old class (version) that corresponds to a current class. */
KV_API int CONV_ask_old_class(struct OM_schema_s *old_schema, int current_class_id);

/* True when two attributes are stored alike: length, type, the subobject bit of pointers and the
   dimensions. */
KV_API kv_logical OM_compare_att_disk_layout(int class_a, int attribute_a, int class_b, int attribute_b);
/* Compares a stored schema version with the current schema: 0 when it could not be read for
   lack of a transmit file or directory, 1 when it differs (*class_id the first current class
   found different), 2 when it has the same structure (*class_id -1). */
KV_API int OM_compare_schema_structures(const char *schema_name, int version, int *class_id);

KV_END_DECLS

#endif
