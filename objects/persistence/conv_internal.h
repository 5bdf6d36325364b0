/*
 * Library-internal side of the conversion of old classes: the module state and the records
 * that the class comparisons, the schema transmit files and the class versions share with the
 * conversion tables.
 *
 * The state is one persistent block (CONV__module_root, made by CONV_init_module). Its parts
 * that belong to the comparisons and class versions (the comparison store and cache, the
 * special conversion schema, the class-version table) are cleared at start and filled by those
 * modules; every write to them goes through the undo journal like the rest.
 *
 * Records keep the field order and integer widths of the original 32-bit records; pointers are
 * this machine's, so an entry of 20 bytes there is 32 bytes here. None of them reaches a file.
 */
#ifndef OBJECTS_PERSISTENCE_CONV_INTERNAL_H
#define OBJECTS_PERSISTENCE_CONV_INTERNAL_H

#include <torvo/conv.h>

#include <cstddef>
#include <cstdint>

#include "objects/core/om_internal.h"

/* Sizes of the tables. */
enum {
    CONV__n_types = 20,              /* attribute type codes 0 to 19 */
    CONV__n_attribute_buckets = 4096,
    CONV__first_class_capacity = 128, /* old class table at the first old class, then doubled */
    CONV__first_comparison_capacity = 16,
    CONV__n_class_version_buckets = 512
};

/* One (old class, attribute) of the conversion attribute table. */
struct CONV__attribute_entry_t {
    int32_t class_id;
    int32_t attribute_id;
    OM_attribute_t *attribute;        /* null until entered */
    int32_t offset;                   /* byte offset in objects of the class; -1 until set */
    CONV__attribute_entry_t *next;    /* next entry of the bucket */
};
static_assert(offsetof(CONV__attribute_entry_t, attribute_id) == 4);
static_assert(offsetof(CONV__attribute_entry_t, attribute) == 8);
static_assert(offsetof(CONV__attribute_entry_t, offset) == 8 + sizeof(void *));
static_assert(sizeof(CONV__attribute_entry_t) == 3 * sizeof(void *) + 8);

/* One attribute of a class comparison's map. */
struct CONV__attribute_map_entry_t {
    int32_t old_type;                 /* -1 for an attribute only the new class has */
    int32_t new_type;                 /* -1 for an attribute dropped from the new class */
    int32_t old_attribute_id;         /* 0 for a new attribute */
    int32_t new_attribute_id;         /* 0 for a dropped attribute */
    OM_attribute_t *new_attribute;    /* null for a dropped attribute */
    int32_t old_offset;               /* -1 for a new attribute */
    int32_t new_offset;               /* -1 for a dropped attribute */
    int32_t old_properties;
    int32_t new_properties;
};
static_assert(offsetof(CONV__attribute_map_entry_t, new_attribute) == 16);
static_assert(offsetof(CONV__attribute_map_entry_t, old_offset) == 16 + sizeof(void *));
static_assert(sizeof(CONV__attribute_map_entry_t) == 32 + sizeof(void *));

/* The comparison of one old class with the current class its objects become. */
struct CONV__class_comparison_t {
    int32_t old_class_id;
    void *schema;                     /* the old class's schema */
    int32_t new_class_id;             /* -1 when there is none */
    CONV__attribute_map_entry_t *map; /* sorted by old attribute id; null: identical layouts */
    int32_t count;                    /* map entries; 0 with a null map */
};

/* Class-version nodes (defined with the class versions). */
struct CONV__class_version_node_t;

/* The module state. */
struct CONV__module_root_t {
    /* [type of the stored value][type of the receiving attribute]; null: taken as it is. */
    CONV_element_converter_t converters[CONV__n_types][CONV__n_types];

    /* The last attribute-information lookup: its old class id (-1 for none) and comparison. */
    int32_t cached_class_id;
    CONV__class_comparison_t *cached_comparison;

    /* The class comparisons: capacity (0, then 16, doubled when full), count, the same
       comparisons ordered by old class id and by (new class id, schema), and whether both
       orders are current. */
    int32_t comparison_capacity;
    int32_t comparison_count;
    CONV__class_comparison_t **by_old_class;
    CONV__class_comparison_t **by_new_class;
    kv_logical comparisons_sorted;

    /* The schema "Special conversion schema" version 1 holding class versions, once made. */
    OM_schema_t *special_schema;
    /* Buckets of class versions. */
    CONV__class_version_node_t *class_versions[CONV__n_class_version_buckets];

    /* Old classes: the next id to give (-5 at start), the table indexed by -5 - id and its
       capacity (0 until the first old class). */
    int32_t next_class_id;
    int32_t class_capacity;
    OM_class_t **classes;

    /* Old attributes: the next id to give (-1 at start), and the attribute table. */
    int32_t next_attribute_id;
    CONV__attribute_entry_t *attribute_buckets[CONV__n_attribute_buckets];
};

/* The module state; null before CONV_init_module. */
extern CONV__module_root_t *CONV__module_root;

/* The module state, made on demand (CONV_init_module). */
CONV__module_root_t &CONV__root();

/* The bucket of (class id, attribute id): ((-5 - class id) x 31 XOR attribute id) AND 4095, on
   unsigned 32-bit integers. */
inline uint32_t CONV__bucket_of(int class_id, int attribute_id)
{
    const uint32_t index = uint32_t(CONV_first_class_id) - uint32_t(class_id);
    return ((index * 31u) ^ uint32_t(attribute_id)) & (CONV__n_attribute_buckets - 1);
}

/* The entry of (class id, attribute id). An attribute id at or below the attribute counter is
   780002; a missing entry is 780001 unless create is true, when a new entry (attribute none,
   offset -1) goes to the front of its bucket (the block and the bucket head journalled). */
CONV__attribute_entry_t *CONV__find_entry(int class_id, int attribute_id, bool create);

/* The element converter from a stored value's type to a receiving attribute's type (codes 0 to
   19; any other raises 780008): null where the value is taken as it is. */
CONV_element_converter_t CONV__element_converter(int from_type, int to_type);

/* The class record of an old class id, or null for one not given (no error). */
OM_class_t *CONV__old_class_record(int class_id);

/* The map of an old class compared with no current class: every attribute of the old class
   dropped (new type -1, new id 0, new offset -1), sorted by old attribute id; a persistent block
   of *count entries, null for a class without attributes. The caller journals what it stores. */
CONV__attribute_map_entry_t *CONV__map_against_no_class(int old_class_id, int *count);

#endif
