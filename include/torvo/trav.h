/*
 * Traversal module: client-controlled walks over graphs of methodic objects.
 *
 * A traversal record holds three client functions: the first decides, for each object reached,
 * whether it is traversed ("Traverse"), left ("Don't Traverse") or cannot be decided yet
 * ("Indeterminate"); the second traverses through a traversed object and, by answering 1, asks
 * for the third, which traverses from it by pushing the objects it refers to (usually with
 * TRAV_traverse_reference or TRAV_traverse_to_object). A walk runs a pass over its start set,
 * then further passes over the objects still undecided while the previous pass traversed
 * something. The record also keeps the property masks that decide which reference attributes
 * TRAV_traverse_reference follows, and an optional watch function.
 *
 * A record runs one walk at a time; while it runs, its state is the "state" handed to the client
 * functions. Records live until their owner frees them (there is no free call).
 */
#ifndef TORVO_TRAV_H
#define TORVO_TRAV_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef struct TRAV_traversal_s TRAV_traversal_t;
typedef struct TRAV_state_s TRAV_state_t;

/* Results of the is-traversable function. */
enum {
    TRAV_result_traverse = 1,      /* traverse through (and from) the object */
    TRAV_result_dont_traverse = 2, /* leave it; it is decided */
    TRAV_result_indeterminate = 3  /* ask again in a later pass */
};

typedef int (*TRAV_is_traversable_fn_t)(void *object, TRAV_state_t *state, void *closure);
/* Answers 1 to have the traverse-from function called for the object. */
typedef int (*TRAV_traverse_through_fn_t)(void *object, TRAV_state_t *state, void *closure);
/* Its result is ignored. */
typedef int (*TRAV_traverse_from_fn_t)(void *object, TRAV_state_t *state, void *closure);
typedef void (*TRAV_watch_fn_t)(TRAV_traversal_t *traversal, void *object, const char *text);

/* A new record in persistent storage; the masks are copied (n_masks may be 0, masks then null). */
KV_API TRAV_traversal_t *TRAV_create_traversal(TRAV_is_traversable_fn_t is_traversable,
                                               TRAV_traverse_through_fn_t traverse_through,
                                               TRAV_traverse_from_fn_t traverse_from, int n_masks,
                                               const uint32_t *masks);
/* The state of the walk the record runs now, null when none. */
KV_API TRAV_state_t *TRAV_ask_data_of_traversal(const TRAV_traversal_t *traversal);
/* Walks from the members of the start set (an object manager set); closure is handed to every
   client function. An error raised by a client function frees the walk's state and passes on. */
KV_API void TRAV_traverse(TRAV_traversal_t *traversal, void *start_set, void *closure);
/* Pushes an object to be asked about. */
KV_API void TRAV_traverse_to_object(void *object, TRAV_state_t *state);
/* Follows one reference attribute of an object (the slot's address, attribute id, attribute
   type and the attribute's property bits in the object's class): a non-null pointer (type 4)
   or the object of a non-zero tag that is in memory (type 9) is pushed, when one of the
   traversal's masks m has (m & properties) == m. Other types are an internal error. */
KV_API void TRAV_traverse_reference(void *object, void *slot, int attribute_id, int type,
                                    int properties, TRAV_state_t *state);
KV_API void *TRAV_ask_user_closure(const TRAV_state_t *state);
/* "Traverse", "Don't Traverse", "Indeterminate", or "Invalid TRAV result value". */
KV_API const char *TRAV_ask_result_string(int result);
KV_API void TRAV_watch_traversal(TRAV_traversal_t *traversal, TRAV_watch_fn_t watch);
KV_API void TRAV_unwatch_traversal(TRAV_traversal_t *traversal);
/* The indentation a watch function indents its line by. */
KV_API int TRAV_ask_watch_indentation(const TRAV_traversal_t *traversal);

KV_END_DECLS

#endif
