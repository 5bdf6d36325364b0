/*
 * Object manager: counted references between root object groups.
 *
 * A reference from an object of one root object group to an object of another is counted in a
 * ref of the first group naming the second. Objects outside any group, and references inside
 * one group, are not counted.
 */
#ifndef TORVO_OM_ROG_H
#define TORVO_OM_ROG_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Counts one reference from the referencing object's group to the referenced object's group;
   the third argument has no effect. */
KV_API void OM_add_rog_ref(const void *referencing, const void *referenced, int unused);
/* Uncounts one reference. */
KV_API void OM_remove_rog_ref(const void *referencing, const void *referenced);

KV_END_DECLS

#endif
