/*
 * Counted references between root object groups, library-internal.
 */
#ifndef OBJECTS_CORE_OM_ROG_INTERNAL_H
#define OBJECTS_CORE_OM_ROG_INTERNAL_H

#include <torvo/om_rog.h>

#include <cstddef>
#include <vector>

/* False when a reference from this object can never be counted (it is not a methodic object,
   or it is in no group): callers then need not find the referenced object at all. */
bool OM__may_count_rog_ref(const void *referencing);

/* One reference more from one group to another (a check reference when check is true), its ref
   made on the first; the referenced group records the referencing one. */
void OM__count_rog_ref(void *from_group, void *to_group, bool check);
/* One reference less; the last takes the ref away and the referencing group out of the
   referenced group's set. A ref never counted is an internal error. */
void OM__uncount_rog_ref(const void *a, void *ga, const void *b, void *gb);

/* Waiting and named objects that go. An object about to be deleted: true when its deletion
   reaches its group (which then ends its name and its waits in every group). Once its methods
   ran, OM__leave_other_groups takes its names away in every group of the world's set and,
   unless its group ended them, its waits. An object about to be unloaded:
   OM__leave_groups_on_unload ends its names and its waits the same way. While no group has a
   waiter or a name, a deletion or an unloading costs two size looks per group of the world's
   set and nothing more. */
bool OM__group_forgets(void *object);
void OM__leave_other_groups(void *object, bool waits_ended);
void OM__leave_groups_on_unload(void *object);
/* The objects that another's deletion or unloading frees with it (its subobjects and arrays)
   may wait or be named too: while OM__parts_may_be_in_groups answers true (some group of the
   world's set has a waiter or a name), OM__parts_leave_groups ends every wait and takes away
   every name of each (the waits only from the waits_from'th object on), in every group of the
   world's set. */
bool OM__parts_may_be_in_groups();
void OM__parts_leave_groups(const std::vector<void *> &objects, size_t waits_from = 0);

#endif
