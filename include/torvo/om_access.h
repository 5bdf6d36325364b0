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
 * double values; the char and string families characters, texts and strings.
 *
 * A variable dimension keeps its elements in an array object of their type (a variable-length
 * array), made, resized and freed by the operations here.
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

/* ---- char family (char attributes and char arrays, byte for byte) --------------------------- */

KV_API char OM_ask_char(const void *object, int attribute_id);
/* A char array's element, or character k (the last subscript) of a string attribute's string. */
KV_API char OM_ask_char_elem(const void *object, int attribute_id, int n_subscripts,
                             const int *subscripts);
KV_API char OM_vask_char_elem(const void *object, int attribute_id, int n_subscripts, ...);
/* number chars of a one-dimensional char array or of a simple string attribute; no NUL added. */
KV_API void OM_ask_chars(const void *object, int attribute_id, int start, int number, char *values);
KV_API char OM_set_char(void *object, int attribute_id, char value);
KV_API char OM_set_char_elem(void *object, int attribute_id, char value, int n_subscripts,
                             const int *subscripts);
KV_API char OM_vset_char_elem(void *object, int attribute_id, char value, int n_subscripts, ...);
KV_API void OM_set_chars(void *object, int attribute_id, int start, int number, const char *values);
KV_API void OM_replace_char_elems(void *object, int attribute_id, int start, int n_delete,
                                  int n_add, const char *values, int n_subscripts,
                                  const int *subscripts);
KV_API void OM_vreplace_char_elems(void *object, int attribute_id, int start, int n_delete,
                                   int n_add, const char *values, int n_subscripts, ...);

/* ---- string family (string attributes, and char arrays as texts) ----------------------------- */

/* Texts read point into the object manager's memory and stay valid until the attribute is next
   changed; no text is answered by a static empty text, never null. Attributes with the shared
   property share one string per text and cannot be edited in place (580147). */
KV_API int OM_ask_string_length(const void *object, int attribute_id);
KV_API const char *OM_ask_string(const void *object, int attribute_id);
/* A copy of OM_ask_string's text (ending with a NUL) in SM_alloc memory; the caller frees it. */
KV_API char *OM_ask_string_sm(const void *object, int attribute_id);
KV_API char *OM_ask_string_sm_persistent(const void *object, int attribute_id);
KV_API const char *OM_ask_string_elem(const void *object, int attribute_id, int n_subscripts,
                                      const int *subscripts);
KV_API const char *OM_vask_string_elem(const void *object, int attribute_id, int n_subscripts, ...);
KV_API void OM_ask_strings(const void *object, int attribute_id, int start, int number,
                           const char **values);
KV_API const char *OM_set_string(void *object, int attribute_id, const char *text);
KV_API const char *OM_set_string_elem(void *object, int attribute_id, const char *text,
                                      int n_subscripts, const int *subscripts);
KV_API const char *OM_vset_string_elem(void *object, int attribute_id, const char *text,
                                       int n_subscripts, ...);
KV_API void OM_set_strings(void *object, int attribute_id, int start, int number,
                           const char *const *texts);
KV_API void OM_replace_string_elems(void *object, int attribute_id, int start, int n_delete,
                                    int n_add, const char *const *texts, int n_subscripts,
                                    const int *subscripts);
KV_API void OM_vreplace_string_elems(void *object, int attribute_id, int start, int n_delete,
                                     int n_add, const char *const *texts, int n_subscripts, ...);

/* ---- string objects -------------------------------------------------------------------------- */

struct OM_string_s;
/* A private OM_string holding a copy of the text (null for a null text). */
KV_API struct OM_string_s *OM_create_string(const char *text);
/* An OM_utf8_string holding the text and its NUL (null for a null text). */
KV_API void *OM_create_utf8_string(const char *text);

/* ---- variable dimensions --------------------------------------------------------------------- */

/* The length of dimension n_subscripts, reached through the first n_subscripts subscripts (the
   size of a fixed dimension; 0 for a variable one without array). */
KV_API int OM_ask_array_length(const void *object, int attribute_id, int n_subscripts,
                               const int *subscripts);
KV_API int OM_vask_array_length(const void *object, int attribute_id, int n_subscripts, ...);
/* Sets the length of variable dimension n_subscripts; new entries are zero. */
KV_API void OM_set_array_length(void *object, int attribute_id, int new_length, int n_subscripts,
                                const int *subscripts);
KV_API void OM_vset_array_length(void *object, int attribute_id, int new_length, int n_subscripts,
                                 ...);
/* Removes count entries from start of variable dimension n_subscripts. */
KV_API void OM_remove_elems(void *object, int attribute_id, int start, int count, int n_subscripts,
                            const int *subscripts);
KV_API void OM_vremove_elems(void *object, int attribute_id, int start, int count,
                             int n_subscripts, ...);
/* Moves length entries at start so that they begin at new_start, those in between closing up;
   the stub references of moved reference elements move with them. */
KV_API void OM_reorder_elems(void *object, int attribute_id, int start, int length, int new_start,
                             int n_subscripts, const int *subscripts);
KV_API void OM_vreorder_elems(void *object, int attribute_id, int start, int length, int new_start,
                              int n_subscripts, ...);
/* The array class of an attribute type (-1 when the type has none). */
KV_API int OM_ask_vla_class_for_type(int type);

KV_END_DECLS

#endif
