/*
 * Undo journal: makes a run of in-memory changes provisional.
 *
 * A client sets a markpoint, changes things, and later goes back to the markpoint (every change
 * since is undone, newest first) or forgets it (the changes stand). Modules take part by saving
 * the old contents of a byte range before writing it (UNDO_save_bytes), by registering a handler
 * whose backer undoes an action of theirs, or by registering a delayed call that is to happen
 * only once the changes are final. Checkers may veto going back; database handlers undo changes
 * held in an outside database through a database routine that the client supplies.
 *
 * Everything lives in contexts: at most UNDO_MAX_CONTEXTS at a time, context 0 being the
 * default; the current context is the top of a stack of at most UNDO_CONTEXT_STACK_SIZE entries
 * and every call works on it. With no live markpoint nothing is kept: a handler's remover runs
 * at once and its backer never; a delayed call's function runs at once, then its remover.
 *
 * Words. The data handed to client functions and the reasons they return are pointer-sized
 * (a reason may be a text, as the "already backing" of UNDO_to_markpoint). Misuse is reported
 * by calling the error routine with a fixed text, which it must treat as data, never as a
 * printf format.
 *
 * Rule for every module that saves bytes: memory whose bytes were saved with UNDO_save_bytes is
 * freed only through a delayed call (UNDO_set_delayed_call), never directly. Going back writes
 * the saved bytes into the range, so memory freed while a markpoint holds a copy of it would be
 * written after its free.
 */
#ifndef TORVO_UNDO_H
#define TORVO_UNDO_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef int UNDO_markpoint;

/* Backers, removers, delayed calls and db abort handlers: called with the record's data. */
typedef void (*UNDO_fn_t)(void *data);
/* Checkers and db handlers: 0 to agree (a checker) or for done (a db handler); any other value
   refuses or fails, and is handed back as the reason. */
typedef intptr_t (*UNDO_check_fn_t)(void *data);
/* The run function handed to the database routine; true when every db handler succeeded. */
typedef kv_logical (*UNDO_run_fn_t)(void);
/* The database routine: wraps run() in what the database needs; true only when run() did. */
typedef kv_logical (*UNDO_database_routine_t)(UNDO_run_fn_t run);
typedef void (*UNDO_error_routine_t)(const char *message);
/* Any code address (the setter of a record). */
typedef void (*UNDO_routine_t)(void);

/* The recovery point of the error handler hook. Before the journal runs client functions it
   calls the hook with a recovery point; afterwards with null. The hook arranges that an error
   raised meanwhile reaches a handler that calls UNDO_recover(point, code) and then returns: the
   error then comes back to the journal with that code. Code 1 drops the record that failed and
   goes on with the next one; any other code (and an error whose handler never calls
   UNDO_recover) abandons the operation. */
typedef struct UNDO_recovery_point_s UNDO_recovery_point;
typedef void (*UNDO_error_handler_t)(UNDO_recovery_point *point);

enum { UNDO_MAX_CONTEXTS = 3, UNDO_CONTEXT_STACK_SIZE = 32, UNDO_DEFAULT_MARKPOINT_LIMIT = 10 };

/* Statuses of forgetting, going back and the check pass. */
enum {
    UNDO_STATUS_OK = 0,
    UNDO_STATUS_MISUSE = -1,
    UNDO_STATUS_NO_SUCH_MARKPOINT = 420001,
    UNDO_STATUS_REFUSED = 420002,
    UNDO_STATUS_DATABASE_FAILED = 420003,
    UNDO_STATUS_ALREADY_BACKING = 420004,
    UNDO_STATUS_NO_DATABASE_ROUTINE = 420005
};

/* Kinds of journal records. */
enum {
    UNDO_KIND_HANDLER = 0,
    UNDO_KIND_DB_HANDLER = 1,
    UNDO_KIND_DB_ABORT_HANDLER = 2,
    UNDO_KIND_DELAYED_CALL = 3,
    UNDO_KIND_CHECKER = 4,
    UNDO_KIND_ABSOLUTE_HANDLER = 5,
    UNDO_KIND_ABSOLUTE_CHECKER = 6
};

/* ---- module and contexts ---------------------------------------------------------------------- */
KV_API void UNDO_init_module(void);
KV_API void UNDO_exit_module(void);
/* The number of a fresh context, or -1 (nothing made) when all are in use. */
KV_API int UNDO_create_context(void);
KV_API void UNDO_forget_context(int context);
KV_API void UNDO_push_context(int context);
KV_API void UNDO_pop_context(void);

/* ---- hooks and routines (each returns the previous one; null while backing) ------------------- */
KV_API UNDO_error_routine_t UNDO_change_error_routine(UNDO_error_routine_t routine);
KV_API UNDO_error_handler_t UNDO_change_error_handler(UNDO_error_handler_t handler);
KV_API UNDO_database_routine_t UNDO_change_database_routine(UNDO_database_routine_t routine);
KV_API void UNDO_recover(UNDO_recovery_point *point, int code);
KV_API kv_logical UNDO_is_backing(void);

/* ---- markpoints ---------------------------------------------------------------------------- */
KV_API UNDO_markpoint UNDO_set_markpoint(void);
KV_API int UNDO_ask_markpoint_limit(void);
KV_API int UNDO_set_markpoint_limit(int limit);
KV_API UNDO_markpoint UNDO_ask_latest_markpoint(void);
/* The live markpoints, newest first: two arrays from SM_alloc that belong to the caller; the
   names are the markpoints' own (or the shared "<anon>") and are not to be freed. */
KV_API void UNDO_ask_available_markpoints(int *count, int **ids, char ***names);
KV_API void UNDO_set_markpoint_name(const char *name);
KV_API void UNDO_reset_markpoint_name(const char *name);
KV_API kv_logical UNDO_ask_am_i_at_markpoint(void);
KV_API int UNDO_forget_markpoint(UNDO_markpoint markpoint);
/* responsible and reason may be null. */
KV_API int UNDO_to_markpoint(UNDO_markpoint markpoint, UNDO_fn_t *responsible, intptr_t *reason);
KV_API int UNDO_to_after_markpoint(UNDO_markpoint markpoint, UNDO_fn_t *responsible,
                                   intptr_t *reason);
KV_API int UNDO_could_i_go_to_markpoint(UNDO_markpoint markpoint, UNDO_fn_t *responsible,
                                        intptr_t *reason);
KV_API kv_logical UNDO_sure_to_go_to_markpoint(UNDO_markpoint markpoint);

/* ---- journal ------------------------------------------------------------------------------- */
/* The registrations return nothing, also with no live markpoint, where they run the delayed
   call's function and the remover at once: removers have no result to pass on. A checker or db
   handler reported as responsible comes back cast to UNDO_fn_t. */
KV_API void UNDO_set_handler(void *data, UNDO_fn_t backer, UNDO_fn_t remover);
KV_API void UNDO_set_absolute_handler(void *data, UNDO_fn_t backer, UNDO_fn_t remover);
KV_API void UNDO_set_db_handler(void *data, UNDO_check_fn_t handler, UNDO_fn_t remover);
KV_API void UNDO_set_db_abort_handler(void *data, UNDO_fn_t handler, UNDO_fn_t remover);
KV_API void UNDO_set_delayed_call(void *data, UNDO_fn_t fn, UNDO_fn_t remover);
KV_API void UNDO_set_checker(void *data, UNDO_check_fn_t checker, UNDO_fn_t remover);
KV_API void UNDO_set_absolute_checker(void *data, UNDO_check_fn_t checker, UNDO_fn_t remover);
KV_API void UNDO_commit_db_handlers(void);
KV_API void UNDO_cancel_db_handlers(void);
KV_API void UNDO_assert_no_uncommitted_db(void);
KV_API void UNDO_save_bytes(void *address, int size);
KV_API void UNDO_who_was_responsible(UNDO_routine_t *setter);

KV_END_DECLS

#endif
