/*
 * Schema conversion: class comparison and schema transmit files.
 *
 * Objects written under an old version of a schema are read into the current classes through
 * class comparisons: for each old class, the current class its objects become and, attribute by
 * attribute, where each old value goes and whether it must be converted. The old version's
 * classes come from its schema transmit file (one object file per schema version, looked for in
 * a special and then a default schema directory).
 *
 * Pairing rests on object ids, which a class or an attribute keeps in its schema's file from
 * version to version; names only find candidates. Clients may replace both comparison hooks.
 * Every change this module makes is recorded with the undo journal, so rolling a failed read
 * back removes the comparisons made during it.
 */
#ifndef TORVO_CONV_COMPARE_H
#define TORVO_CONV_COMPARE_H

#include <torvo/conv.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

struct OM_class_s;
struct OM_attribute_s;
struct OM_schema_s;
struct OM_root_object_s;

/* Comparison hooks: 0 equal, negative before, positive after. */
typedef int (*CONV_compare_classes_fn_t)(const struct OM_class_s *a, const struct OM_class_s *b);
typedef int (*CONV_compare_attrs_fn_t)(const struct OM_attribute_s *a, const struct OM_attribute_s *b);
/* Called per attribute map entry by CONV_filter_attributes. */
typedef void (*CONV_filter_fn_t)(int old_type, int new_type, int old_attribute_id, int new_attribute_id,
                                 int old_offset, int new_offset, int old_properties, int new_properties,
                                 void *data);
/* A schema convertor: called with the objects of a load that recorded its schema. */
typedef void (*CONV_schema_convertor_fn_t)(struct OM_root_object_s *root, int object_count, void **objects);

/* ---- comparison -------------------------------------------------------------------------------- */

/* Replace a hook (null restores the default); the previous hook. */
KV_API CONV_compare_classes_fn_t CONV_register_compare_classes(CONV_compare_classes_fn_t function);
KV_API CONV_compare_attrs_fn_t CONV_register_compare_attrs(CONV_compare_attrs_fn_t function);

/* Compares every class of an old schema with the classes of the current one (once per old
   schema). */
KV_API void CONV_compare_schemas(struct OM_schema_s *old_schema, struct OM_schema_s *current_schema);
/* Builds and stores the comparison of an old class with a current one (-1: the class is gone);
   nothing for equal ids or an old class compared before. */
KV_API void CONV_compare_classes(int old_class_id, int new_class_id);

/* The current class an old class becomes, -1 when none or not compared. */
KV_API int CONV_ask_new_class(int old_class_id);
/* The same as a record (null when none); *identical is true when old objects can be taken as
   they are, false when there is no new class, untouched when there is no comparison. */
KV_API struct OM_class_s *CONV_ask_new_class_p(struct OM_class_s *old_class, kv_logical *identical);
/* Where an old attribute's value goes. Without a comparison: false, -1, 0, null, null. */
KV_API void CONV_ask_attribute_info(struct OM_class_s *old_class, struct OM_attribute_s *old_attribute,
                                    kv_logical *needs_conversion, int *new_offset, int *new_properties,
                                    struct OM_attribute_s **new_attribute, CONV_element_converter_t *converter);
/* The old attribute id that the comparison of (schema, new class) maps to a new attribute; the
   given id when there is none. */
KV_API int CONV_ask_old_attribute(struct OM_schema_s *schema, int new_class_id, int new_attribute_id);
/* Calls function for every attribute map entry of the class's comparison at an old version. */
KV_API void CONV_filter_attributes(int class_id, int old_version, CONV_filter_fn_t function, void *data);

/* ---- schema transmit files ------------------------------------------------------------------- */

/* Replace the default or the special schema directory (null: none); refused once comparisons
   exist (780015). */
KV_API void CONV_set_schema_directory(const char *path);
KV_API void CONV_set_special_schema_dir(const char *path);
/* Read a schema version from its transmit file: as an old schema, as the current one, or as the
   current one only while none of that name exists. Null when the file is being read already. */
KV_API struct OM_schema_s *CONV_read_old_schema(const char *name, int version);
KV_API struct OM_schema_s *CONV_read_current_schema(const char *name, int version);
KV_API struct OM_schema_s *CONV_read_schema(const char *name, int version, int *recorded_count,
                                            struct OM_schema_s ***recorded_schemas);
/* Compares the schemas read since the last call with their current schemas (unless skipped). */
KV_API void CONV_schemas_loaded(kv_logical skip_comparison);

/* ---- schema convertors ----------------------------------------------------------------------- */

KV_API void CONV_register_schema_convertor(const char *schema_name, int version,
                                           CONV_schema_convertor_fn_t function);

KV_END_DECLS

#endif
