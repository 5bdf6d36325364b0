/*
 * Library-internal side of the undo journal.
 */
#ifndef OBJECTS_CORE_UNDO_INTERNAL_H
#define OBJECTS_CORE_UNDO_INTERNAL_H

/* Forgets every context, markpoint and journal without running anything (their storage went
   with the storage manager); the journal is then not initialised. */
void UNDO__reset_module();

/* Sets the last markpoint id issued in the current context (tests of the id limit). */
void UNDO__set_last_markpoint_id(int id);

#endif
