/*
 * Object manager: typed attribute access.
 *
 * Objects are read and written attribute by attribute, by (object, attribute id), never by their
 * bytes. Each family of attribute types has ten operations: the simple value (ask, set), one
 * element of an array by subscripts (ask_elem, set_elem and their varargs forms vask, vset), a
 * range of a one-dimensional array (ask_Ts, set_Ts) and the replacement of elements in a
 * variable last dimension (replace_elems, vreplace_elems). Every write is logged for the current
 * undo mark first. A failed check raises an error and leaves the attribute as it was.
 *
 * The int family reads and writes int, short and byte attributes through int values (a short
 * keeps the low 16 bits, a byte the low 8); the real family double and float attributes through
 * double values.
 */
#ifndef TORVO_OM_ACCESS_H
#define TORVO_OM_ACCESS_H

#include <torvo/kv_api.h>
#include <torvo/om.h>

KV_BEGIN_DECLS

struct OM_attribute_s;

enum { OM_MAX_SUBSCRIPTS = 32 }; /* of the varargs forms */

/* ---- the world and attribute records --------------------------------------------------------- */

KV_API struct OM_world_s *OM_ask_world(void);
KV_API int OM_ask_number_of_classes(void);
KV_API int OM_ask_tag_data_manager_id(void);
/* The attribute record of (class, attribute): 580039, 580058 or 580001 when there is none. */
KV_API struct OM_attribute_s *OM_ask_attribute_p(int class_id, int attribute_id);
KV_API int OM_ask_attribute_offset(int class_id, int attribute_id);
/* As OM_ask_attribute_p, but null for an attribute that the class does not have. */
KV_API struct OM_attribute_s *OM_ask_attribute_p_ne(int class_id, int attribute_id);

/* ---- int family (int, short and byte attributes) --------------------------------------------- */

KV_API int OM_ask_int(const void *object, int attribute_id);
KV_API int OM_ask_int_elem(const void *object, int attribute_id, int n_subscripts,
                           const int *subscripts);
KV_API int OM_vask_int_elem(const void *object, int attribute_id, int n_subscripts, ...);
KV_API void OM_ask_ints(const void *object, int attribute_id, int start, int number, int *values);
KV_API int OM_set_int(void *object, int attribute_id, int value);
KV_API int OM_set_int_elem(void *object, int attribute_id, int value, int n_subscripts,
                           const int *subscripts);
KV_API int OM_vset_int_elem(void *object, int attribute_id, int value, int n_subscripts, ...);
KV_API void OM_set_ints(void *object, int attribute_id, int start, int number, const int *values);
KV_API void OM_replace_int_elems(void *object, int attribute_id, int start, int n_delete,
                                 int n_add, const int *values, int n_subscripts,
                                 const int *subscripts);
KV_API void OM_vreplace_int_elems(void *object, int attribute_id, int start, int n_delete,
                                  int n_add, const int *values, int n_subscripts, ...);

/* ---- real family (double and float attributes) ----------------------------------------------- */

KV_API double OM_ask_real(const void *object, int attribute_id);
KV_API double OM_ask_real_elem(const void *object, int attribute_id, int n_subscripts,
                               const int *subscripts);
KV_API double OM_vask_real_elem(const void *object, int attribute_id, int n_subscripts, ...);
KV_API void OM_ask_reals(const void *object, int attribute_id, int start, int number,
                         double *values);
KV_API double OM_set_real(void *object, int attribute_id, double value);
KV_API double OM_set_real_elem(void *object, int attribute_id, double value, int n_subscripts,
                               const int *subscripts);
KV_API double OM_vset_real_elem(void *object, int attribute_id, double value, int n_subscripts,
                                ...);
KV_API void OM_set_reals(void *object, int attribute_id, int start, int number,
                         const double *values);
KV_API void OM_replace_real_elems(void *object, int attribute_id, int start, int n_delete,
                                  int n_add, const double *values, int n_subscripts,
                                  const int *subscripts);
KV_API void OM_vreplace_real_elems(void *object, int attribute_id, int start, int n_delete,
                                   int n_add, const double *values, int n_subscripts, ...);

KV_END_DECLS

#endif
