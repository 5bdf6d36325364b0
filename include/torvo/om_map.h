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
#include <torvo/tag.h>

KV_BEGIN_DECLS

struct OM_schema_s;

KV_API struct OM_schema_s *OM_maps_boot_schema(void);
KV_API struct OM_schema_s *OM_maps_init_schema(void);
/* Sets the class-id and attribute-id globals again by name. */
KV_API void OM_maps_init_ids(void);
/* Installs the class descriptors of the schema's classes (once unless forced). */
KV_API void OM_maps_init_methods(kv_logical force);

/* Walk callbacks: a true result ends the walk. */
typedef kv_logical (*OM_map_fn_t)(void *key, void *value, void *data);
typedef kv_logical (*OM_tag_map_fn_t)(TAG_t key, TAG_t value, void *data);

/* Creators: an empty map of 16 cells. OM_create_map is OM_create_object_map. */
KV_API void *OM_create_int_map(void);
KV_API void *OM_create_int_object_map(void);
KV_API void *OM_create_object_map(void);
KV_API void *OM_create_map(void);
KV_API void *OM_create_tag_int_map(void);
KV_API void *OM_create_tag_map(void);
KV_API void *OM_create_tag_object_map(void);

/* The entry points: each calls its public slot of the map's class. Int keys and values travel
   in the pointer arguments as (void *)(intptr_t) values. Inserting a key already associated with
   a different value raises 580100 and keeps the present value. */
KV_API int OM_map_size(void *map);
KV_API void OM_insert_into_map(void *map, void *key, void *value);
KV_API void OM_replace_in_map(void *map, void *key, void *value);
KV_API void *OM_lookup_in_map(void *map, void *key);
KV_API void OM_delete_from_map(void *map, void *key);
KV_API kv_logical OM_for_all_in_map(void *map, OM_map_fn_t function, void *data);
KV_API void OM_insert_into_tag_map(void *map, TAG_t key, TAG_t value);
KV_API void OM_replace_in_tag_map(void *map, TAG_t key, TAG_t value);
KV_API TAG_t OM_lookup_in_tag_map(void *map, TAG_t key);
KV_API void OM_delete_from_tag_map(void *map, TAG_t key);
KV_API kv_logical OM_for_all_in_tag_map(void *map, OM_tag_map_fn_t function, void *data);
/* Live keys and values in cell order in new transient arrays (either pointer may be null);
   returns the count, also stored through count. */
KV_API int OM_flatten_tag_map(void *map, int *count, TAG_t **keys, TAG_t **values);

/* Bimaps, one-to-many maps and string maps. OM_create_bimap is OM_create_object_bimap. A
   bimap keeps one value per key and one key per value; a one-to-many map's look-up returns a new
   set the caller owns; string maps are used through their class's public slots 42-51. */
KV_API void *OM_create_object_bimap(void);
KV_API void *OM_create_bimap(void);
KV_API void *OM_create_one2many_object_map(void);
KV_API void *OM_create_one2many_tag_map(void);
KV_API void *OM_create_one2many_tag_object_map(void);
KV_API void *OM_create_string_object_map(void);
KV_API void *OM_create_string_object_bimap(void);
/* The key of a value, or null; deleting backwards removes the key's entry only while the key
   still maps to that value. */
KV_API void *OM_lookup_in_bimap_backwards(void *bimap, void *value);
KV_API void OM_delete_from_bimap_backwards(void *bimap, void *value);

/* The class ids of the schema's classes (-1 before the schema exists). */
KV_API extern int OM_index_for_map_c, OM_index_for_tag_map_c, OM_tag_object_map_c, OM_one2many_tag_object_map_c,
    OM_string_object_map_c, OM_string_object_bimap_c, OM_index_for_int_map_c, OM_int_object_map_c, OM_tag_map_c,
    OM_one2many_tag_map_c, OM_index_for_object_map_c, OM_object_map_c, OM_one2many_object_map_c, OM_int_map_c,
    OM_object_bimap_c, OM_tag_int_map_c;

KV_END_DECLS

#endif
