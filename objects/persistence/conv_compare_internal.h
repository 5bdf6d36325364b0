/*
 * Library-internal side of class comparison, schema transmit files and moved classes: the
 * comparison look-up the reader uses, the seam to the schema-file reader, and what the
 * comparisons and the class versions share. The comparison records and their store are part of
 * the conversion module's state (conv_internal.h).
 */
#ifndef OBJECTS_PERSISTENCE_CONV_COMPARE_INTERNAL_H
#define OBJECTS_PERSISTENCE_CONV_COMPARE_INTERNAL_H

#include <torvo/conv_compare.h>
#include <torvo/om_classver.h>

#include <torvo/tag.h>

#include <cstdint>

#include "objects/core/om_internal.h"
#include "objects/persistence/conv_internal.h"

/* The comparison of an old class id, or null. */
CONV__class_comparison_t *CONV__find_comparison(int old_class_id);
/* True once any comparison is stored. */
kv_logical CONV__comparisons_exist();

/* The schema-file reader: reads the object file at path, in the schema's TAG file, as a schema file (as the current schema
   or as an old one), extending the reader's recorded schemas when given, and answers the object
   read (a schema or a "DDS_cache" object holding one). It raises on failure (580027 when the
   file does not exist). It is the object file reader's schema-file read
   (OM__read_schema_transmit_file); tests may put a stand-in in its place, and null makes reading
   a transmit file raise 580027 as for a missing file. */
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
