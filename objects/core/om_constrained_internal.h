/*
 * Object manager, library-internal: the bounds test of constrained attributes, used by the typed
 * setters before they write.
 */
#ifndef OBJECTS_CORE_OM_CONSTRAINED_INTERNAL_H
#define OBJECTS_CORE_OM_CONSTRAINED_INTERNAL_H

#include <torvo/om_constrained.h>

#include "objects/core/om_internal.h"

/* Whether one value lies within the attribute's bounds. type is the family's type code (char 1,
   short 2, int 3, float 5, double 6, byte 7, date 8, string 13, qn_tag 17) and value points to
   the value in that type's form, except that a string value is the text itself (null or empty:
   passes). 580500 for a bound on any other type. */
kv_logical OM__valid_attribute_value(OM_attribute_t *attribute, int type, const void *value);
/* Whether writing count chars at position into the attribute's current text (null: empty) keeps
   it within the bounds. */
kv_logical OM__valid_char_attribute_value(OM_attribute_t *attribute, const char *current, int position,
                                          int count, const char *chars);

/* Installs the class descriptor of OM_constrained_attribute (after the meta classes' descriptors;
   later calls only give the class record its table again). */
void OM__init_constrained_descriptor();
/* The destroy method of constrained attributes: deletes the value objects the attribute holds
   (each once) and leaves its three value pointers null. */
void OM__destroy_constrained_attribute(void *object);

#endif
