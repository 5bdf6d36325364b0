/*
 * Counted references between root object groups, library-internal.
 */
#ifndef OBJECTS_CORE_OM_ROG_INTERNAL_H
#define OBJECTS_CORE_OM_ROG_INTERNAL_H

#include <torvo/om_rog.h>

/* False when a reference from this object can never be counted (it is not a methodic object,
   or it is in no group): callers then need not find the referenced object at all. */
bool OM__may_count_rog_ref(const void *referencing);

#endif
