/*
 * Object manager, library-internal: the start-up step of the method registry (the action
 * "prexfer_dependent" of methodic objects), the traversal functions that action calls, and a look
 * at a declaration's implementation table for the tests.
 */
#ifndef OBJECTS_CORE_METH_INTERNAL_H
#define OBJECTS_CORE_METH_INTERNAL_H

/* The running state of a client traversal (the traversal module's record). */
struct TRAV_state_s;

/* Follows one reference attribute for a traversal: (object, slot, attribute id, type, property
   bits, traversal state). */
using METH__traverse_reference_fn_t = void (*)(void *object, void *slot, int attribute_id, int type,
                                               int properties, TRAV_state_s *state);
/* The user closure of a traversal state. */
using METH__user_closure_fn_t = void *(*)(const TRAV_state_s *state);

/* Declares the action "prexfer_dependent" owned by OM_methodic_object, once per process (the
   registry is never undone, so a later boot finds it declared). Part of the boot. */
void METH__init_actions();

/* The traversal module's reference step and closure query, which the default function and the
   invoker of "prexfer_dependent" call; the traversal module installs them when it starts. Until
   then using the action is an internal error naming the missing function. */
void METH__set_traversal_functions(METH__traverse_reference_fn_t traverse_reference,
                                   METH__user_closure_fn_t user_closure);

/* The implementation table of a declaration: its first class id and its length (0 and 0 for an
   id that is not declared). */
void METH__ask_table(int id, int *first_class, int *length);

#endif
