/*
 * Object manager: pointer and tag attribute access.
 *
 * The pointer family reads and writes pointer attributes (object pointers) and u_pointer
 * attributes (untyped pointers that are never followed); the tag family tag attributes (32-bit
 * tags, 0 the null tag). Each has the ten forms of typed access (see om_access.h). Every store
 * keeps the references' bookkeeping: a subobject attribute refers only to subobjects and makes
 * the holder their owner; a two-way attribute records a back-pointer from the referencer (the
 * object, or the owner of the pointer or tag array holding the element) to the referenced
 * object's tag, released when the value is replaced or dropped. The world's tombstone and its
 * tag are never back-referenced. A store checks the new value before it releases the old one,
 * so a refused store changes nothing.
 */
#ifndef TORVO_OM_POINTER_H
#define TORVO_OM_POINTER_H

#include <torvo/kv_api.h>
#include <torvo/tag.h>

KV_BEGIN_DECLS

struct OM_attribute_s;

/* ---- pointer family (pointer and u_pointer attributes) --------------------------------------- */

KV_API void *OM_ask_pointer(const void *object, int attribute_id);
KV_API void *OM_ask_pointer_elem(const void *object, int attribute_id, int n_subscripts,
                                 const int *subscripts);
KV_API void *OM_vask_pointer_elem(const void *object, int attribute_id, int n_subscripts, ...);
KV_API void OM_ask_pointers(const void *object, int attribute_id, int start, int number, void **values);
KV_API void *OM_set_pointer(void *object, int attribute_id, void *value);
KV_API void *OM_set_pointer_elem(void *object, int attribute_id, void *value, int n_subscripts,
                                 const int *subscripts);
KV_API void *OM_vset_pointer_elem(void *object, int attribute_id, void *value, int n_subscripts, ...);
KV_API void OM_set_pointers(void *object, int attribute_id, int start, int number, void *const *values);
KV_API void OM_replace_pointer_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                     void *const *values, int n_subscripts, const int *subscripts);
KV_API void OM_vreplace_pointer_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                      void *const *values, int n_subscripts, ...);

/* ---- tag family ------------------------------------------------------------------------------ */

KV_API TAG_t OM_ask_tag(const void *object, int attribute_id);
KV_API TAG_t OM_ask_tag_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts);
KV_API TAG_t OM_vask_tag_elem(const void *object, int attribute_id, int n_subscripts, ...);
KV_API void OM_ask_tags(const void *object, int attribute_id, int start, int number, TAG_t *values);
KV_API TAG_t OM_set_tag(void *object, int attribute_id, TAG_t value);
/* Sets a simple tag attribute to the tag of an object present only as a stub, recording the
   slot's stub reference with the version; a tag that names neither an object nor a stub raises
   580101. */
KV_API TAG_t OM_set_unloaded_tag(void *object, int attribute_id, TAG_t value, int version);
KV_API TAG_t OM_set_tag_elem(void *object, int attribute_id, TAG_t value, int n_subscripts,
                             const int *subscripts);
KV_API TAG_t OM_vset_tag_elem(void *object, int attribute_id, TAG_t value, int n_subscripts, ...);
KV_API void OM_set_tags(void *object, int attribute_id, int start, int number, const TAG_t *values);
KV_API void OM_replace_tag_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                 const TAG_t *values, int n_subscripts, const int *subscripts);
KV_API void OM_vreplace_tag_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                  const TAG_t *values, int n_subscripts, ...);

/* ---- reference stores ------------------------------------------------------------------------ */

/* Stores a reference (object or null) into a pointer or tag slot at a byte offset of an object or
   reference array, keeping only back-pointers: subobjects and stubs are the caller's. */
KV_API void OM__set_reference_value(void *holder, int offset, struct OM_attribute_s *attribute,
                                    void *object);
/* The stores every writer of the two families goes through. */
KV_API void OM__set_pointer_value(struct OM_attribute_s *attribute, void *holder, int offset, void *value);
KV_API void OM__set_tag_value(struct OM_attribute_s *attribute, void *holder, int offset, TAG_t value);
KV_API void OM__set_unloaded_tag_value(struct OM_attribute_s *attribute, void *holder, int offset, TAG_t value,
                                       int version);

KV_END_DECLS

#endif
