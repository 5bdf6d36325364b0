/*
 * Object manager: reference queries and attribute references.
 *
 * Two views of an object's references as a whole. The referencing objects of an object come
 * from the back-pointer manager: every two-way reference to the object's tag is recorded there,
 * naming the top object that holds it (the owner of a subobject or reference array stands for
 * it). The references an object holds come from a walk over its own attributes: pointer,
 * u_pointer, tag and qn_tag values, optionally entering subobjects, collected into arrays
 * (capacity grown by 10) or, for pointers, replaced one for one. A single reference can be
 * copied from one pointer or tag slot to another, keeping back-pointers and stub references.
 *
 * Arrays handed back come from the storage manager (SM_alloc) and are freed by the caller with
 * SM_free; an empty result is a null array.
 */
#ifndef TORVO_OM_REFS_H
#define TORVO_OM_REFS_H

#include <torvo/kv_api.h>
#include <torvo/tag.h>

#include <stdint.h>

KV_BEGIN_DECLS

struct OM_attribute_s;
struct OM_class_s;

/* ---- referencing objects (through the back-pointers) ----------------------------------------- */

/* The referencing objects of the object's tag that are of the class or a subclass, one entry per
   back-pointer, newest first; 0 and a null array when there are none. */
KV_API void OM_ask_referencing_objects(const void *object, int class_id, int *count, void ***objects);
KV_API int OM_count_referencing_objects(const void *object, int class_id);
typedef kv_logical (*OM_referencing_object_fn_t)(void *referencing_object, void *data);
/* Calls the function for each referencing object of the class or a subclass, newest first, until
   a call answers true; answers whether one did. */
KV_API kv_logical OM_for_all_referencing_objects(const void *object, int class_id,
                                                 OM_referencing_object_fn_t function, void *data);

/* ---- references held by an object (attribute walks) ------------------------------------------ */

/* The valid, non-null object pointers of the object's pointer and u_pointer attributes that are
   of the class or a subclass and not the tombstone, in walk order. With into_subobjects the
   subobjects are walked in place of their pointers. Answers the count. */
KV_API int OM_ask_all_pointer_references(void *object, void ***pointers, int class_id,
                                         kv_logical into_subobjects);
/* Replaces, in the same order and under the same selection, each such pointer by the next of
   count new values (nothing for count 0). Raises before writing anything when the object holds
   more such pointers than count. */
KV_API void OM_set_all_pointer_references(void *object, void *const *new_values, int count, int class_id,
                                          kv_logical into_subobjects);
/* The non-zero values of the object's tag attributes, its own tag left out. */
KV_API int OM_ask_all_tag_references(void *object, TAG_t **tags, kv_logical into_subobjects);
/* The non-zero values of the object's qn_tag attributes. */
KV_API int OM_ask_all_qn_tag_references(void *object, int32_t **qn_tags, kv_logical into_subobjects);

/* Makes the reference in the to-slot equal to the one in the from-slot (pointer or tag slots, any
   pairing). destination_file_object is an object of the destination file: its root object's
   referenced save histories decide the file history of a copied stub reference. */
KV_API void OM_copy_ref(void *from_object, int from_attribute_id, int from_subscript,
                        void *destination_file_object, void *to_object, int to_attribute_id,
                        int to_subscript);

/* ---- the walk itself ------------------------------------------------------------------------- */

typedef struct OM_reference_visitor_s OM_reference_visitor_t;
struct OM_reference_visitor_s {
    /* whether the values of this attribute are visited */
    kv_logical (*select)(const struct OM_attribute_s *attribute);
    /* called with the address of each value slot of a selected attribute */
    void (*visit)(void *slot, OM_reference_visitor_t *visitor);
    int limit;       /* capacity of values (collecting) or number of new values (replacing) */
    int count;       /* values collected, or new values used so far */
    void *values;    /* result array (collecting) or the caller's new values (replacing) */
    int class_filter;                   /* pointer walks: referenced objects of this class */
    void *object;                       /* the object being walked (set by the walk) */
    struct OM_attribute_s *attribute;   /* the attribute being walked (set by the walk) */
    void *data;                         /* free for the visit function */
};

/* Walks one object's attributes after the header's isa and om_flags; logs the object (and each
   array walked) for undo when log is set. */
KV_API void OM__visit_reference_slots(void *object, struct OM_class_s *class_record,
                                      OM_reference_visitor_t *visitor, kv_logical into_subobjects,
                                      kv_logical log);
/* Walks the values of one attribute from dimension `dimension` of `n_dimensions` at address. */
KV_API void OM__visit_attribute_values(void *address, struct OM_attribute_s *attribute, int dimension,
                                       int n_dimensions, OM_reference_visitor_t *visitor,
                                       kv_logical into_subobjects, kv_logical log);

KV_END_DECLS

#endif
