/*
 * Undo journal of the object manager core: markpoints, and for every markpoint a journal of
 * records that run when the state goes back to it. A module registers a handler (its backer
 * undoes an action of the module when the state goes back) or a delayed call (its function runs
 * only once the changes are final). With no markpoint set nothing is kept: a handler's remover
 * runs at once and its backer never; a delayed call's function runs at once, then its remover.
 */
#ifndef TORVO_UNDO_H
#define TORVO_UNDO_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef int UNDO_markpoint;
typedef void (*UNDO_fn_t)(void *data);
typedef void (*UNDO_error_routine_t)(const char *message);

/* Statuses of going back and forgetting. */
enum {
    UNDO_STATUS_OK = 0,
    UNDO_STATUS_NO_SUCH_MARKPOINT = 420001,
    UNDO_STATUS_ALREADY_BACKING = 420004
};

/* Kinds of journal records. */
enum { UNDO_KIND_HANDLER = 0, UNDO_KIND_DELAYED_CALL = 3 };

KV_API void UNDO_init_module(void);
KV_API void UNDO_exit_module(void);
KV_API UNDO_error_routine_t UNDO_change_error_routine(UNDO_error_routine_t routine);
KV_API kv_logical UNDO_is_backing(void);

KV_API UNDO_markpoint UNDO_set_markpoint(void);
KV_API UNDO_markpoint UNDO_ask_latest_markpoint(void);
KV_API int UNDO_forget_markpoint(UNDO_markpoint markpoint);
KV_API int UNDO_to_markpoint(UNDO_markpoint markpoint, UNDO_fn_t *responsible, intptr_t *reason);

KV_API void *UNDO_set_handler(void *data, UNDO_fn_t backer, UNDO_fn_t remover);
KV_API void *UNDO_set_delayed_call(void *data, UNDO_fn_t fn, UNDO_fn_t remover);

KV_END_DECLS

#endif
