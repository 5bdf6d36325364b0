/*
 * Object manager: typed attribute access for the logical, date, function, qn_tag and text
 * families.
 *
 * Each family has the ten operations of typed access (see om_access.h): ask, ask_elem,
 * vask_elem, ask_Ts, set, set_elem, vset_elem, set_Ts, replace_elems and vreplace_elems, with
 * the frame's checks, subscripts, variable dimensions and undo logging.
 *
 *  - logical (attribute type 0): one byte; a setter stores the low byte of the value given and
 *    returns it. Range arrays are arrays of bytes.
 *  - date (type 8): a clock date record in an 8-byte slot; setters test the bounds of a
 *    constrained attribute and refuse a date outside them (580048, the date in numeric form).
 *  - function (type 14): OM_function_t, a registered name and its function. Setters keep the
 *    registry's copy of the name; readers resolve an unresolved value by name and cache the
 *    function in the slot (not in a locked object).
 *  - qn_tag (type 17): 32-bit values stored and handed back uninterpreted.
 *  - text (type 16): UTF-8 texts, each in an OM_utf8_string owned by its slot; readers answer a
 *    C string (a static empty text for an empty slot). OM_set_text_elem never extends an array;
 *    OM_set_texts extends a variable array up to start + number (580009 for a gap).
 */
#ifndef TORVO_OM_TYPED_H
#define TORVO_OM_TYPED_H

#include <torvo/clock.h>
#include <torvo/kv_api.h>
#include <torvo/om_function.h>

#include <stdint.h>

KV_BEGIN_DECLS

/* ---- logical family -------------------------------------------------------------------------- */

KV_API kv_logical OM_ask_logical(const void *object, int attribute_id);
KV_API kv_logical OM_ask_logical_elem(const void *object, int attribute_id, int n_subscripts,
                                      const int *subscripts);
KV_API kv_logical OM_vask_logical_elem(const void *object, int attribute_id, int n_subscripts, ...);
KV_API void OM_ask_logicals(const void *object, int attribute_id, int start, int number,
                            kv_logical *values);
KV_API kv_logical OM_set_logical(void *object, int attribute_id, int value);
KV_API kv_logical OM_set_logical_elem(void *object, int attribute_id, int value, int n_subscripts,
                                      const int *subscripts);
KV_API kv_logical OM_vset_logical_elem(void *object, int attribute_id, int value, int n_subscripts,
                                       ...);
KV_API void OM_set_logicals(void *object, int attribute_id, int start, int number,
                            const kv_logical *values);
KV_API void OM_replace_logical_elems(void *object, int attribute_id, int start, int n_delete,
                                     int n_add, const kv_logical *values, int n_subscripts,
                                     const int *subscripts);
KV_API void OM_vreplace_logical_elems(void *object, int attribute_id, int start, int n_delete,
                                      int n_add, const kv_logical *values, int n_subscripts, ...);

/* ---- date family ----------------------------------------------------------------------------- */

KV_API CLOCK_date OM_ask_date(const void *object, int attribute_id);
KV_API CLOCK_date OM_ask_date_elem(const void *object, int attribute_id, int n_subscripts,
                                   const int *subscripts);
KV_API CLOCK_date OM_vask_date_elem(const void *object, int attribute_id, int n_subscripts, ...);
KV_API void OM_ask_dates(const void *object, int attribute_id, int start, int number,
                         CLOCK_date *values);
KV_API CLOCK_date OM_set_date(void *object, int attribute_id, CLOCK_date value);
KV_API CLOCK_date OM_set_date_elem(void *object, int attribute_id, CLOCK_date value,
                                   int n_subscripts, const int *subscripts);
KV_API CLOCK_date OM_vset_date_elem(void *object, int attribute_id, CLOCK_date value,
                                    int n_subscripts, ...);
KV_API void OM_set_dates(void *object, int attribute_id, int start, int number,
                         const CLOCK_date *values);
KV_API void OM_replace_date_elems(void *object, int attribute_id, int start, int n_delete,
                                  int n_add, const CLOCK_date *values, int n_subscripts,
                                  const int *subscripts);
KV_API void OM_vreplace_date_elems(void *object, int attribute_id, int start, int n_delete,
                                   int n_add, const CLOCK_date *values, int n_subscripts, ...);

/* ---- function family ------------------------------------------------------------------------- */

KV_API OM_function_t OM_ask_function(const void *object, int attribute_id);
KV_API OM_function_t OM_ask_function_elem(const void *object, int attribute_id, int n_subscripts,
                                          const int *subscripts);
KV_API OM_function_t OM_vask_function_elem(const void *object, int attribute_id,
                                           int n_subscripts, ...);
KV_API void OM_ask_functions(const void *object, int attribute_id, int start, int number,
                             OM_function_t *values);
KV_API OM_function_t OM_set_function(void *object, int attribute_id, OM_function_t value);
KV_API OM_function_t OM_set_function_elem(void *object, int attribute_id, OM_function_t value,
                                          int n_subscripts, const int *subscripts);
KV_API OM_function_t OM_vset_function_elem(void *object, int attribute_id, OM_function_t value,
                                           int n_subscripts, ...);
KV_API void OM_set_functions(void *object, int attribute_id, int start, int number,
                             const OM_function_t *values);
KV_API void OM_replace_function_elems(void *object, int attribute_id, int start, int n_delete,
                                      int n_add, const OM_function_t *values, int n_subscripts,
                                      const int *subscripts);
KV_API void OM_vreplace_function_elems(void *object, int attribute_id, int start, int n_delete,
                                       int n_add, const OM_function_t *values, int n_subscripts,
                                       ...);

/* ---- qn_tag family --------------------------------------------------------------------------- */

KV_API int32_t OM_ask_qn_tag(const void *object, int attribute_id);
KV_API int32_t OM_ask_qn_tag_elem(const void *object, int attribute_id, int n_subscripts,
                                  const int *subscripts);
KV_API int32_t OM_vask_qn_tag_elem(const void *object, int attribute_id, int n_subscripts, ...);
KV_API void OM_ask_qn_tags(const void *object, int attribute_id, int start, int number,
                           int32_t *values);
KV_API int32_t OM_set_qn_tag(void *object, int attribute_id, int32_t value);
KV_API int32_t OM_set_qn_tag_elem(void *object, int attribute_id, int32_t value, int n_subscripts,
                                  const int *subscripts);
KV_API int32_t OM_vset_qn_tag_elem(void *object, int attribute_id, int32_t value,
                                   int n_subscripts, ...);
KV_API void OM_set_qn_tags(void *object, int attribute_id, int start, int number,
                           const int32_t *values);
KV_API void OM_replace_qn_tag_elems(void *object, int attribute_id, int start, int n_delete,
                                    int n_add, const int32_t *values, int n_subscripts,
                                    const int *subscripts);
KV_API void OM_vreplace_qn_tag_elems(void *object, int attribute_id, int start, int n_delete,
                                     int n_add, const int32_t *values, int n_subscripts, ...);

/* ---- text family ----------------------------------------------------------------------------- */

KV_API const char *OM_ask_text(const void *object, int attribute_id);
KV_API const char *OM_ask_text_elem(const void *object, int attribute_id, int n_subscripts,
                                    const int *subscripts);
KV_API const char *OM_vask_text_elem(const void *object, int attribute_id, int n_subscripts, ...);
KV_API void OM_ask_texts(const void *object, int attribute_id, int start, int number,
                         const char **values);
KV_API const char *OM_set_text(void *object, int attribute_id, const char *text);
KV_API const char *OM_set_text_elem(void *object, int attribute_id, const char *text,
                                    int n_subscripts, const int *subscripts);
KV_API const char *OM_vset_text_elem(void *object, int attribute_id, const char *text,
                                     int n_subscripts, ...);
KV_API void OM_set_texts(void *object, int attribute_id, int start, int number,
                         const char *const *texts);
KV_API void OM_replace_text_elems(void *object, int attribute_id, int start, int n_delete,
                                  int n_add, const char *const *texts, int n_subscripts,
                                  const int *subscripts);
KV_API void OM_vreplace_text_elems(void *object, int attribute_id, int start, int n_delete,
                                   int n_add, const char *const *texts, int n_subscripts, ...);

KV_END_DECLS

#endif
