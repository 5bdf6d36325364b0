/*
 * Library-internal side of the undo journal.
 */
#ifndef OBJECTS_CORE_UNDO_INTERNAL_H
#define OBJECTS_CORE_UNDO_INTERNAL_H

/* Forgets every markpoint and journal without running anything (their storage went with the
   storage manager). */
void UNDO__reset_module();

#endif
