/*
 * Library-internal side of class comparison, schema transmit files and moved classes: the
 * comparison records the reader asks for, the seams to the conversion module of old classes and
 * to the schema-file reader, and the moved-class look-up that comparisons follow.
 */
#ifndef OBJECTS_PERSISTENCE_CONV_COMPARE_INTERNAL_H
#define OBJECTS_PERSISTENCE_CONV_COMPARE_INTERNAL_H

#include <torvo/conv_compare.h>
#include <torvo/om_classver.h>

#include <torvo/tag.h>

#include <cstdint>

#include "objects/core/om_internal.h"

/* One attribute of an old class and where it goes (nine words; the attribute pointer widened). */
struct CONV_att_map_entry_t {
    int32_t old_type;          /* -1: only the new class has the attribute */
    int32_t new_type;          /* -1: dropped from the new class */
    int32_t old_attribute_id;  /* 0 for an added attribute */
    int32_t new_attribute_id;  /* 0 for a dropped one */
    OM_attribute_t *new_attribute;
    int32_t old_offset;        /* -1 for an added attribute */
    int32_t new_offset;        /* -1 for a dropped one */
    int32_t old_properties;
    int32_t new_properties;
};

/* One old class compared (persistent). */
struct CONV_class_comparison_t {
    int32_t old_class_id;
    OM_schema_t *schema;          /* the old class's schema */
    int32_t new_class_id;         /* -1: no class takes its objects */
    CONV_att_map_entry_t *map;    /* null: identical layouts */
    int32_t count;
};

/* The comparison of an old class id, or null. */
CONV_class_comparison_t *CONV__find_comparison(int old_class_id);
/* True once any comparison is stored. */
kv_logical CONV__comparisons_exist();

/* What comparisons need of the conversion module of old classes (negative class ids): the byte
   offset of an attribute in objects of an old class, and the element converter from a stored
   type to another. Null until that module fills them: an old class id then is the internal
   error "The conversion module is not available", and no converter is handed out. */
struct CONV__old_class_services_t {
    int (*ask_attribute_offset)(int class_id, int attribute_id);
    CONV_element_converter_t (*element_converter)(int from_type, int to_type);
};
extern CONV__old_class_services_t CONV__old_class_services;

/* The schema-file reader: reads the object file at path, in the schema's TAG file, as a schema file (as the current schema
   or as an old one), extending the reader's recorded schemas when given, and answers the object
   read (a schema or a "DDS_cache" object holding one). It raises on failure (580027 when the
   file does not exist). Null until the reader exists: reading a transmit file then raises 580027
   as for a missing file. */
typedef void *(*CONV__schema_file_reader_t)(TAG_file_t *file, const char *path, kv_logical as_current, int *recorded_count,
                                            OM_schema_t ***recorded_schemas);
extern CONV__schema_file_reader_t CONV__schema_file_reader;

/* The object convertor the reader calls at the end of a load that recorded schemas: every
   registered schema convertor runs once per recorded schema it covers. */
void CONV__convert_objects(OM_root_object_s *root, int object_count, void **objects, int recorded_count,
                           OM_schema_t **recorded_schemas);

/* The object id of a class or attribute record, read without the object module's checks (an
   old record may have none). */
uint32_t CONV__object_id_of(const void *record);
/* Two attribute records stored alike: length, type, the subobject bit of pointers, dimensions. */
bool CONV__same_disk_layout(const OM_attribute_t *a, const OM_attribute_t *b);

#endif
