/*
 * Object manager, library-internal: the steps of object copy that other modules reuse.
 */
#ifndef OBJECTS_ACCESS_OM_COPY_INTERNAL_H
#define OBJECTS_ACCESS_OM_COPY_INTERNAL_H

#include <torvo/om_copy.h>

#include "objects/core/om_class_internal.h"

/* A deep copy in object memory for the destination root (may be null), entered with all its
   copied subobjects in the object map when one is given; a tagged copy is left without tag. */
void *OM__copy_untagged(void *object, OM_root_object_s *destination, void *object_map);
/* Replaces the copy's pointers and tags known to the maps (each may be null) by their copies and
   registers its two-way references' back-pointers; referring is the attribute whose slot holds
   the copy when the copy is a reference array, else null. */
void OM__relink_copy(void *copy, OM_attribute_t *referring, void *object_map, void *tag_map, void *qn_tag_map);
/* Runs post_copy on the copy and, first, on the subobjects it owns in its subobject attributes. */
void OM__post_copy_tree(void *copy);

#endif
