/*
 * Object manager: classes and attributes.
 *
 * A client defines a class in a schema (with at most one superclass), adds attributes one by
 * one and then initialises the class, which fixes the layout of its objects: the order of the
 * attributes, their byte offsets, the object size and alignment. Every attribute name has one
 * attribute id in the whole world; every class has a runtime class id, handed out in creation
 * order from 1. Classes, attributes and the links between them are objects themselves, so
 * defining, initialising and deleting classes is undone with every other change to objects.
 *
 * This header also holds the queries over classes and attributes (look-up by name, validity,
 * superclasses and subclasses, the subclass test) and the units ranges that clients attach to a
 * class. Names compare without regard to case and have at most OM_NAME_MAX characters.
 */
#ifndef TORVO_OM_CLASS_H
#define TORVO_OM_CLASS_H

#include <torvo/kv_api.h>
#include <torvo/om.h>

KV_BEGIN_DECLS

enum { OM_NAME_MAX = 27 };

struct OM_class_s;
struct OM_attribute_s;

/* ---- definition and layout ------------------------------------------------------------------- */

/* A new class in the schema (or none) with the superclass (-1 for none); its class id. */
KV_API int OM_create_class(void *schema, int superclass_id, const char *name);
/* The same on a class record that the caller allocated. */
KV_API void OM_init_class(struct OM_class_s *class_record, void *schema, int superclass_id,
                          const char *name);
/* Makes the superclass the subclass's one superclass; before the subclass's first attribute. */
KV_API void OM_inherit(int subclass_id, int superclass_id);
/* A new attribute of the class; its attribute id. n_dims 0 is a single value, a negative n_dims
   the variable part of a variable class, a positive one an array of dims (a negative dimension
   is held in a separate variable-length array). pointed_class_id (-1 for none) restricts a
   pointer or tag attribute to that class. */
KV_API int OM_create_attribute(int class_id, const char *name, int type, int n_dims,
                               const int *dims, int properties, int pointed_class_id);
/* The same on an attribute record that the caller allocated. */
KV_API void OM_init_attribute(struct OM_attribute_s *attribute_record, int class_id,
                              const char *name, int type, int n_dims, const int *dims,
                              int properties, int pointed_class_id);
/* Restricts an attribute that the class defines itself to objects of the given classes (and
   their subclasses); a count of 0 lifts the restriction. */
KV_API void OM_restrict_pointer_classes(int class_id, int attribute_id, int count,
                                        const int *class_ids);
/* Lays the class out (nothing for a class already laid out). */
KV_API void OM_initialise_class(int class_id);

/* A storable object joins the root object (and so the file) of the near object. */
KV_API void OM_init_storable_object(void *object, const void *near_object);
/* The same for a tagged object, which also gets an object id and a tag at once when its root
   object (or the root's file head) has a tag; otherwise its tag slot is 0. */
KV_API void OM_init_tagged_object(void *object, const void *near_object);

/* ---- names and ids --------------------------------------------------------------------------- */

KV_API int OM_lookup_class(const char *name);                /* -1 when none */
KV_API int OM_special_lookup_class(int *slot, const char *name);
KV_API int OM_lookup_attribute(const char *name);            /* 0 when none */
KV_API void OM_special_lookup_attribute(int *slot, const char *name);
KV_API const char *OM_ask_class_name(int class_id);
KV_API const char *OM_ask_attribute_name(int attribute_id);
KV_API int OM_ask_num_att_ids(void);
/* The next existing class id after class_id (from the first for -1), or -1. */
KV_API int OM_next_class_id(int class_id);
KV_API kv_logical OM_valid_class_id(int class_id);
KV_API kv_logical OM_valid_attribute_id(int attribute_id);
KV_API struct OM_class_s *OM_ask_class_of_class_id(int class_id);

/* ---- class structure (id arrays from SM_alloc; the caller frees them) ------------------------ */

KV_API void OM_ask_direct_superclasses(int class_id, int *count, int **ids);
KV_API void OM_ask_direct_subclasses(int class_id, int *count, int **ids);
/* The class itself first, then depth first along the links, each class once. */
KV_API void OM_ask_superclasses(int class_id, int *count, int **ids);
KV_API void OM_ask_subclasses(int class_id, int *count, int **ids);
KV_API kv_logical OM_has_subclass(int class_id);
/* True when class_id is superclass_id or derives from it. */
KV_API kv_logical OM_is_subclass(int class_id, int superclass_id);

/* ---- attributes of a class ------------------------------------------------------------------- */

/* The attribute ids of the class's objects in layout order, the variable attribute last. */
KV_API void OM_ask_class_attributes(int class_id, int *count, int **ids);
KV_API int OM_ask_attribute_type(int class_id, int attribute_id);
KV_API int OM_ask_attribute_properties(int class_id, int attribute_id);
KV_API int OM_ask_defining_class_of_att(int class_id, int attribute_id);
KV_API kv_logical OM_is_variable_attribute(int class_id, int attribute_id);
/* The number of dimensions and, when dims is given and there are any, an SM_alloc copy of them
   (null otherwise). */
KV_API void OM_ask_array_description(int class_id, int attribute_id, int *n_dims, int **dims);
/* The classes a reference attribute is restricted to (count 0 and null when unrestricted). */
KV_API void OM_ask_pointer_classes(int class_id, int attribute_id, int *count, int **ids);

/* ---- schemas --------------------------------------------------------------------------------- */

KV_API void *OM_ask_class_schema(int class_id);
/* The class ids of the schema's classes, newest first (SM_alloc; the caller frees it). */
KV_API int *OM_ask_classes_in_schema(void *schema, int *count);

/* ---- units ranges ---------------------------------------------------------------------------- */

/* The object manager stores a class's units ranges and walks them; what they mean is the
   client's. The group array ends with a group whose count is 0 or less. */
typedef struct OM_att_count_s {
    int min_count;
    int max_count;
} OM_att_count_t;

typedef struct OM_units_range_s {
    OM_att_count_t *att_counts;
    int n_att_counts;
    void *client_words[2]; /* not read by the object manager */
    int *class_id;         /* where the class id and attribute id of the range are kept */
    int *attribute_id;
} OM_units_range_t;

typedef struct OM_units_range_group_s {
    int count;
    OM_units_range_t *ranges;
} OM_units_range_group_t;

/* Called for each range of the object's classes: the address of the values, their count and
   type. */
typedef void (*OM_units_fn_t)(void *object, void *address, int count, int type,
                              OM_units_range_t *range, void *data);

KV_API void OM_init_class_units(int class_id, OM_units_range_group_t *groups);
KV_API void OM_for_all_class_units(void *object, OM_units_fn_t function, void *data);

KV_END_DECLS

#endif
