/*
 * Object manager: the built-in schema "OM_maps" of the map classes and their hash indexes.
 *
 * OM_maps_boot_schema creates the schema (version 7) and its sixteen classes once, each class
 * object forced to the object id equal to its number, since files name these classes by them;
 * OM_maps_init_schema also creates the attributes at their forced object ids. Both return the
 * schema; a second call returns the one made before.
 */
#ifndef TORVO_OM_MAP_H
#define TORVO_OM_MAP_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

struct OM_schema_s;

KV_API struct OM_schema_s *OM_maps_boot_schema(void);
KV_API struct OM_schema_s *OM_maps_init_schema(void);
/* Sets the class-id and attribute-id globals again by name. */
KV_API void OM_maps_init_ids(void);

/* The class ids of the schema's classes (-1 before the schema exists). */
KV_API extern int OM_index_for_map_c, OM_index_for_tag_map_c, OM_tag_object_map_c, OM_one2many_tag_object_map_c,
    OM_string_object_map_c, OM_string_object_bimap_c, OM_index_for_int_map_c, OM_int_object_map_c, OM_tag_map_c,
    OM_one2many_tag_map_c, OM_index_for_object_map_c, OM_object_map_c, OM_one2many_object_map_c, OM_int_map_c,
    OM_object_bimap_c, OM_tag_int_map_c;

KV_END_DECLS

#endif
