/*
 * Back-pointer manager, library-internal: the record and removal of one back-pointer without
 * the exported boundary, for the reference stores of the pointer and tag families and for
 * deletion.
 */
#ifndef OBJECTS_CORE_BPM_INTERNAL_H
#define OBJECTS_CORE_BPM_INTERNAL_H

#include <torvo/bpm.h>

struct OM_attribute_s;

/* Records a back-pointer from the referencer to the referencee for the attribute (or null). */
void BPM__add(void *referencer, TAG_t referencee, OM_attribute_s *attribute);
/* Removes the newest such back-pointer (any attribute when null); 620001 when there is none. */
void BPM__remove(void *referencer, TAG_t referencee, OM_attribute_s *attribute);

#endif
