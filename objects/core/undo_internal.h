/*
 * Library-internal side of the undo journal.
 */
#ifndef OBJECTS_CORE_UNDO_INTERNAL_H
#define OBJECTS_CORE_UNDO_INTERNAL_H

#include <cstdint>

/* Forgets every context, markpoint and journal without running anything (their storage went
   with the storage manager); the journal is then not initialised. */
void UNDO__reset_module();

/* Sets the last markpoint id issued in the current context (tests of the id limit). */
void UNDO__set_last_markpoint_id(int id);

/* Journal records are numbered in the order they are registered (1 up, never reused). The first
   is the number of the newest record registered; the second the number of the newest record
   whose change a commit made final (forgetting the oldest markpoint, dropping one at the limit,
   forgetting a context, the journal's exit), 0 when none. A change registered after a given
   moment was committed since when the second exceeds the first as read at that moment. */
uint64_t UNDO__ask_last_serial();
uint64_t UNDO__ask_final_serial();

#endif
