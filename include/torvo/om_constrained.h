/*
 * Object manager: constrained attributes and value objects.
 *
 * A constrained attribute (class OM_constrained_attribute) may carry a lower bound, an upper
 * bound and an initial value, each a value object: a storable object of one of the value classes
 * (OM_int_value, OM_real_value, OM_char_value, OM_string_value, OM_date_value, OM_logical_value)
 * holding one attribute "value". The typed setters refuse values outside the bounds (580048),
 * and new objects of the class start with the initial values.
 *
 * Setting a bound or initial value checks the value object's class against the attribute's type
 * (580029, 580050) and its consistency with what is already set (580047), and only then replaces
 * the value object held before (deleted) and sets the attribute's property bit (0x4 lower bound,
 * 0x8 upper bound, 0x2 initial value). A null value object removes the value.
 */
#ifndef TORVO_OM_CONSTRAINED_H
#define TORVO_OM_CONSTRAINED_H

#include <torvo/clock.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

struct OM_constrained_attribute_s;
struct OM_value_s;

/* A new constrained attribute of the class (value pointers null), defined as by
   OM_create_attribute; its attribute id. */
KV_API int OM_create_constrained_attribute(int class_id, const char *name, int type, int n_dims,
                                           const int *dims, int properties, int pointed_class_id);
/* The same on a record the caller made (an object of class OM_constrained_attribute). */
KV_API void OM_init_constrained_attribute(struct OM_constrained_attribute_s *attribute_record,
                                          int class_id, const char *name, int type, int n_dims,
                                          const int *dims, int properties, int pointed_class_id);

/* New value objects near the given object (they join its root object). */
KV_API struct OM_value_s *OM_create_int_value(const void *near_object, int value);
KV_API struct OM_value_s *OM_create_logical_value(const void *near_object, int value);
KV_API struct OM_value_s *OM_create_char_value(const void *near_object, char value);
KV_API struct OM_value_s *OM_create_real_value(const void *near_object, double value);
KV_API struct OM_value_s *OM_create_date_value(const void *near_object, CLOCK_date value);
KV_API struct OM_value_s *OM_create_string_value(const void *near_object, const char *value);
/* The same on value objects the caller made. */
KV_API void OM_init_int_value(struct OM_value_s *value_object, const void *near_object, int value);
KV_API void OM_init_logical_value(struct OM_value_s *value_object, const void *near_object,
                                  int value);
KV_API void OM_init_char_value(struct OM_value_s *value_object, const void *near_object,
                               char value);
KV_API void OM_init_real_value(struct OM_value_s *value_object, const void *near_object,
                               double value);
KV_API void OM_init_date_value(struct OM_value_s *value_object, const void *near_object,
                               CLOCK_date value);
KV_API void OM_init_string_value(struct OM_value_s *value_object, const void *near_object,
                                 const char *value);

/* Bounds and initial value of an attribute (value object or null). */
KV_API void OM_set_attribute_lower_bound(int class_id, int attribute_id, struct OM_value_s *value);
KV_API void OM_set_attribute_upper_bound(int class_id, int attribute_id, struct OM_value_s *value);
KV_API void OM_set_attribute_initial_value(int class_id, int attribute_id,
                                           struct OM_value_s *value);
/* False when the attribute has no such value (the out argument is then left alone); else true
   with the value object (possibly null). */
KV_API kv_logical OM_ask_attribute_lower_bound(int class_id, int attribute_id,
                                               struct OM_value_s **value);
KV_API kv_logical OM_ask_attribute_upper_bound(int class_id, int attribute_id,
                                               struct OM_value_s **value);
KV_API kv_logical OM_ask_attribute_initial_value(int class_id, int attribute_id,
                                                 struct OM_value_s **value);

/* Whether every stored element of the object's attribute lies within its bounds. */
KV_API kv_logical OM_valid_constrained_value(const void *object, int attribute_id);

KV_END_DECLS

#endif
