/*
 * Error system: raising errors, the handler stack, the error state and the registry of error
 * number ranges.
 *
 * Every failure is an error number with a formatted message. A raise records the error (source
 * name, line, message, counters), reports it to the system log, and runs the pushed handlers
 * from the newest: each entry is popped before it runs; escape handlers run for every raise,
 * error handlers only for errors. The common handler jumps back into the routine that pushed
 * it. A raise never returns: when the stack runs empty the program ends with status 1.
 *
 * The handler stack is a fixed array so that pushing and popping cost a store and an
 * increment. Each entry also remembers the boundary depth at its push, which lets the
 * dispatcher unwind live C++ frames by throwing before it runs a handler that longjmps over
 * them (see error_internal.h).
 *
 * Error ranges are kept in registration order in a table from the persistent storage area,
 * with room for 20 entries at first and doubled when full; numbers 1 to 66 are built in.
 */
#include "foundation/error_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <torvo/mach.h>
#include <torvo/sm.h>

namespace {

// One slot of es.stack. The entry does not own user_data: for a guard it is the address of the
// kv::Guard itself, so that object must stay in place as long as its entry is on the stack.
struct HandlerEntry {
    ERROR_handler_fn_t handler;
    int kind;
    void *user_data;
    int boundary_depth; /* kv boundaries live when the entry was pushed */
    const void *pusher; /* code address in the routine that pushed it */
};

// Covers the numbers first to first + count - 1. The data pointer is stored as given and handed to
// the decoder at each lookup, so it must stay valid as long as the range is registered.
struct DecoderEntry {
    int first;
    int count;
    ERROR_decoder_fn_t decoder;
    const void *data;
};

/* A handler popped by the dispatcher and waiting to run once C++ frames are unwound. */
struct PendingRun {
    bool active;
    HandlerEntry entry;
    // Kept so that the walk down the stack resumes with the same rule for which entries run.
    int kind;
    int depth_after_pop;
};

struct ErrorState {
    int module_state; /* 0 not started, 1 without log, 2 with log */
    int errors;
    int notes;
    int internal_errors;
    // Zero or positive when set by a raise, since raise_core drops the sign;
    // ERROR_set_failure_code stores its argument unchanged.
    int failure_code;
    int signal_code;
    int exception_type;
    char last_source[ERROR_SOURCE_NAME_SIZE];
    int last_line;
    char last_message[ERROR_MESSAGE_SIZE];
    // True when the last raise was counted in errors and may be taken back by
    // ERROR_acknowledge_handled. Escapes, user aborts, quiet raises and the serious numbers leave
    // it false.
    bool pending;
    // Set once the count of the pending error has been taken back; ERROR_reraise uses it to
    // restore that count.
    bool acknowledged;
    // Entries popped since the last recovery, those passed over included. It returns to zero when
    // ERROR_longjump or a guard ends the dispatch.
    int handlers_run;

    ERROR_note_handler_fn_t note_handler;
    ERROR_suppressor_fn_t suppressor;
    ERROR_debug_handler_fn_t debug_handler;
    void *debug_data;

    HandlerEntry stack[ERROR_MAX_HANDLERS];
    int depth;

    DecoderEntry *ranges;
    int n_ranges;
    int ranges_capacity;

    // The current depth, compared with the depth stored in an entry to tell whether C++ frames lie
    // between the raise and the routine that pushed it.
    int boundary_depth;
    // Nonzero while a signal is being handled, which makes run_entry jump instead of throw.
    int in_signal;
    long next_guard_token;
    PendingRun pending_run;
    // Points at a copy held in a dispatcher frame, not into the stack array, so it must be cleared
    // before a jump abandons that frame.
    const HandlerEntry *running; /* the entry whose handler runs now */
};

// Set up before any initialisation call, so that ERROR_ask_last_error reports line -1 while
// nothing has been raised.
ErrorState es = [] {
    ErrorState s{};
    s.last_line = -1;
    return s;
}();

struct BuiltinText {
    int number;
    const char *text;
};

/* Searched in this order; the first match wins. */
constexpr BuiltinText builtin_texts[] = {
    {11, "Internal error: memory access violation"},
    {2, "Interrupt"},
    {8, "Floating point error"},
    {4, "Internal error: illegal instruction"},
    {22, "Internal error: abort signal"},
    {65, "Internal error"},
    {66, "User abort"},
};

// The 101st entry popped without a recovery in between collapses the program. This stops handlers
// that keep raising new errors from looping without end.
constexpr int kMaxHandlersRun = 100;

// Serves only as a tag: its address in an entry marks a guard. The body is not run, because
// run_entry and error_resume_dispatch throw or jump to the guard before they reach invoke.
void guard_marker(int, void *) {}

[[noreturn]] void run_handlers(int kind);
[[noreturn]] void continue_handlers(int kind);

// Keeps the end of a name that is too long, because the end of a path holds the file name. For a
// name of n characters the first n - keep are skipped, leaving room for the terminating zero. Null
// is stored as an empty name.
void copy_source_name(const char *source_name)
{
    if (!source_name)
        source_name = "";
    size_t n = std::strlen(source_name);
    const size_t keep = sizeof es.last_source - 1;
    if (n > keep)
        source_name += n - keep;
    std::snprintf(es.last_source, sizeof es.last_source, "%s", source_name);
}

/* Runs one popped entry's handler; returns when the handler returns. */
void invoke(const HandlerEntry &entry, int depth_after_pop)
{
    // Saved because a handler may itself cause a nested dispatch. The restore below is reached
    // only if the handler returns; a handler that jumps away leaves through ERROR_longjump, which
    // clears es.running.
    const HandlerEntry *previous = es.running;
    es.running = &entry;
    entry.handler(es.failure_code, entry.user_data);
    es.running = previous;
    if (es.depth != depth_after_pop) {
        ERROR_lprintf("*** WARNING: Current handler has left handlers set or cancelled too many.\n");
        ERROR__trace_to_log();
        // Only surplus entries can be put right. With depth_after_pop 3, a handler that leaves 5
        // entries is cut back to 3, but one that leaves 2 has cancelled the third, and the walk
        // goes on from 2.
        if (es.depth > depth_after_pop)
            es.depth = depth_after_pop;
    }
}

/* Whether running this entry first needs C++ frames unwound (or is a guard, which is reached
   by throwing). Never throws from a signal handler. */
bool needs_unwind(const HandlerEntry &entry)
{
    // A guard needs unwinding at any depth. Another entry needs it only if boundaries were entered
    // after its push: pushed at depth 1 and raised at depth 3 means unwinding, equal depths mean a
    // direct call.
    return entry.handler == guard_marker || entry.boundary_depth < es.boundary_depth;
}

// Runs the entry here or parks it in es.pending_run and leaves by exception. A parked entry is
// picked up by error_guard_caught if it is a guard, otherwise by error_resume_dispatch. If the
// handler returns, the search goes on with the next older entry.
[[noreturn]] void run_entry(const HandlerEntry &entry, int kind, int depth_after_pop)
{
    if (needs_unwind(entry)) {
        if (es.in_signal == 0) {
            // Must be filled before the throw, since the exception carries no data and the code
            // that catches it finds the handler here.
            es.pending_run = PendingRun{true, entry, kind, depth_after_pop};
            throw kv::ErrorUnwind{};
        }
        /* From a signal handler: no throwing. A guard is reached through its saved context. */
        es.boundary_depth = entry.boundary_depth;
        // Any other handler falls through to invoke and runs on top of the frames that were not
        // unwound.
        if (entry.handler == guard_marker) {
            auto *guard = static_cast<kv::Guard *>(entry.user_data);
            es.pending_run = PendingRun{true, entry, kind, depth_after_pop};
            siglongjmp(guard->signal_context, 1);
        }
    }
    invoke(entry, depth_after_pop);
    continue_handlers(kind);
}

[[noreturn]] void continue_handlers(int kind)
{
    while (es.depth > 0) {
        // Popping first means that an error raised inside the handler goes to the older entries
        // and not back to the same handler.
        --es.depth;
        if (++es.handlers_run > kMaxHandlersRun)
            ERROR_collapse(__FILE_NAME__, __LINE__, "%s",
                           "Too many handlers run without an ERROR_longjump (error handling stuck "
                           "in a loop?)\n");
        // A copy, because the popped slot is free again and a handler that pushes an entry of its
        // own would overwrite it.
        HandlerEntry entry = es.stack[es.depth];
        bool runs = entry.kind == ERROR_KIND_ESCAPE ||
                    (entry.kind == ERROR_KIND_ERROR && kind == ERROR_KIND_ERROR);
        // An escape passes over error handlers, but they have been popped all the same and are
        // gone for whoever recovers further down.
        if (!runs)
            continue;
        run_entry(entry, kind, es.depth);
    }
    ERROR_lprintf("Returned from last error handler\n");
    ERROR__exit_on_unhandled();
}

[[noreturn]] void run_handlers(int kind)
{
    // Called before any entry is popped, for quiet errors too, and again on ERROR_reraise. Escapes
    // do not reach it.
    if (es.debug_handler && kind == ERROR_KIND_ERROR)
        es.debug_handler(es.failure_code, es.debug_data);
    continue_handlers(kind);
}

// The common path of all raises. It settles the number, decides whether the error is quiet,
// updates the counters, stores the error state, reports, and then starts the handlers. The state
// is stored before the report and the handlers, which read it. With raise_flag false the raise
// starts out quiet: neither reported nor counted, though handlers still run.
[[noreturn]] void raise_core(int kind, const char *source_name, int line, int number,
                             bool raise_flag, const char *format, va_list *args)
{
    // Taken first, because the calls below may change errno before it is logged.
    int saved_errno = errno;
    bool quiet = !raise_flag;
    es.pending = true;
    es.acknowledged = false;

    if (number == 0)
        number = ERROR_INTERNAL;
    if (number == ERROR_INTERNAL)
        ++es.internal_errors;
    // Handlers see the number without its sign: -7 becomes 7. INT32_MIN has no positive
    // counterpart, so it becomes INT32_MAX instead of overflowing.
    int failure_value = number < 0 ? (number == INT32_MIN ? INT32_MAX : -number) : number;

    if (kind != ERROR_KIND_ESCAPE && number != ERROR_USER_ABORT) {
        // These numbers are reported and counted even when raised through ERROR_exception, and the
        // suppressor is not asked. Clearing pending makes a later ERROR_acknowledge_handled do
        // nothing, so they stay in the count.
        if (number < 0 || number == ERROR_INTERNAL || number == ERROR_ILLEGAL_INSTRUCTION ||
            number == ERROR_MEMORY_ACCESS) {
            quiet = false;
            es.pending = false;
        } else if (es.suppressor && !quiet) {
            // A nonzero answer only silences the error: the report and the count are dropped, but
            // the handlers run as usual.
            if (es.suppressor(number))
                quiet = true;
        }
    }
    /* An error before the log exists is shown on standard error, after the notes held so far. */
    if (number == ERROR_INTERNAL || !quiet)
        ERROR__release_startup_notes();
    if (kind == ERROR_KIND_ERROR && number != ERROR_USER_ABORT && !quiet) {
        ++es.errors;
        ERROR_lprintf("errno=%d\n", saved_errno);
    } else {
        // Nothing was counted, so there must be nothing for ERROR_acknowledge_handled to subtract.
        es.pending = false;
    }

    es.failure_code = failure_value;
    copy_source_name(source_name);
    es.last_line = line;
    es.exception_type = kind;

    // Escapes and user aborts arrive without a format and get a fixed text.
    if (format && args)
        kv::format_bounded(es.last_message, sizeof es.last_message, format, *args);
    else
        std::snprintf(es.last_message, sizeof es.last_message, "%s",
                      number == ERROR_USER_ABORT ? "user abort" : "escape");

    if (number == ERROR_INTERNAL) {
        ERROR__report("INTERNAL ERROR", es.last_source, line, es.last_message);
    } else if (!quiet) {
        char title[32];
        std::snprintf(title, sizeof title, "ERROR code %d", failure_value);
        ERROR__report(title, es.last_source, line, es.last_message);
    }
    if (kind == ERROR_KIND_ERROR && !quiet && ERROR_ask_traceback())
        ERROR__trace_to_log();

    run_handlers(kind);
}

// The caller must have checked that es.depth is below ERROR_MAX_HANDLERS. The result is the level
// of the new entry, counted from 1, which ERROR_cancel_handler accepts to remove it.
int push_entry(ERROR_handler_fn_t handler, int kind, void *user_data, const void *pusher)
{
    es.stack[es.depth] = HandlerEntry{handler, kind, user_data, es.boundary_depth, pusher};
    return ++es.depth;
}

} // namespace

/* ---- library-internal interface ------------------------------------------------------------ */

namespace kv {

// Gives out a reference, so a change made through it alters the very counter that push_entry
// records and needs_unwind compares.
int &error_boundary_depth() { return es.boundary_depth; }

// Continues a dispatch that run_entry interrupted by throwing. Once es.boundary_depth has come
// down to the depth of the parked entry, its handler runs; until then the entry stays parked and
// the exception is thrown again. A guard is always passed on this way, because it is claimed
// through error_guard_caught.
void error_resume_dispatch()
{
    if (!es.pending_run.active)
        ERROR_collapse(__FILE_NAME__, __LINE__, "error dispatch resumed without a pending handler");
    PendingRun run = es.pending_run;
    if (needs_unwind(run.entry)) {
        /* Still C++ frames (or a guard) above: keep unwinding. */
        throw ErrorUnwind{};
    }
    es.pending_run.active = false;
    invoke(run.entry, run.depth_after_pop);
    continue_handlers(run.kind);
}

// Unlike ERROR_set_handler, this starts the module when necessary, so a guard can be the first use
// of the error system. The kind decides whether the guard stops errors only or escapes as well.
int error_push_guard(Guard &guard, int kind)
{
    if (es.module_state == 0)
        ERROR_init_module_no_log_file();
    if (es.depth >= ERROR_MAX_HANDLERS)
        ERROR_internal(__FILE_NAME__, __LINE__, "trying to set too many error handlers");
    guard.token = ++es.next_guard_token;
    return push_entry(guard_marker, kind, &guard, __builtin_return_address(0));
}

bool error_guard_caught(const Guard &guard)
{
    // Guards are told apart by address. On a mismatch the parked entry is left untouched, so that
    // the guard it belongs to can still claim it.
    if (!es.pending_run.active || es.pending_run.entry.handler != guard_marker ||
        es.pending_run.entry.user_data != &guard)
        return false;
    es.pending_run.active = false;
    es.handlers_run = 0;
    // Puts back the depth at which the guard was pushed, as the boundaries entered since then are
    // gone.
    es.boundary_depth = es.pending_run.entry.boundary_depth;
    return true;
}

// Counterpart of error_guard_caught for arrival by siglongjmp. The boundary depth needs no care
// here, because run_entry restored it before jumping.
void error_guard_caught_by_signal(Guard &)
{
    es.pending_run.active = false;
    es.handlers_run = 0;
    es.in_signal = 0;
}

void error_enter_signal() { ++es.in_signal; }

// Text that does not fit is cut off and still terminated. Formatting uses a copy of the list, so
// args remains usable by the caller, and a formatting failure gives an empty string.
void format_bounded(char *buffer, size_t size, const char *format, va_list args)
{
    if (size == 0)
        return;
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, size, format, copy);
    va_end(copy);
    if (n < 0)
        buffer[0] = '\0';
}

} // namespace kv

int ERROR__module_state() { return es.module_state; }
void ERROR__set_module_state(int state) { es.module_state = state; }
int ERROR__error_count_for_log() { return es.errors; }
void ERROR__count_error_from_collapse() { ++es.errors; }
void ERROR__set_signal_code(int code) { es.signal_code = code; }

/* ---- exported interface ---------------------------------------------------------------------- */

extern "C" {

// Does nothing unless the state is 0. A start empties the handler stack, so entries pushed earlier
// are lost, and resets the counters.
KV_API void ERROR_init_module_no_log_file(void)
{
    if (es.module_state != 0)
        return;
    es.last_line = -1;
    es.last_source[0] = '\0';
    ERROR__set_signal_handlers();
    es.errors = es.notes = es.internal_errors = 0;
    es.failure_code = es.signal_code = es.exception_type = 0;
    es.depth = 0;
    es.note_handler = nullptr;
    es.handlers_run = 0;
    ERROR__read_traceback_switch();
    ERROR__trace_output_default();
    // The state can be set back to 0 and the module started again; the static flag keeps the exit
    // routine from being registered a second time.
    static bool exit_registered = false;
    if (!exit_registered) {
        exit_registered = true;
        std::atexit(ERROR_exit_module);
    }
    es.module_state = 1;
}

KV_API void ERROR_init_module(void)
{
    if (es.module_state == 2)
        return;
    // Returns at once in state 1, so moving from no log to log keeps the handlers and counters
    // gathered so far.
    ERROR_init_module_no_log_file();
    ERROR__open_system_log();
    es.module_state = 2;
}

KV_API void ERROR_vraise(const char *source_name, int line, int number, const char *format,
                         va_list args)
{
    // That number is treated as quiet and uncounted in raise_core, so it is accepted only from
    // ERROR_user_abort. The internal error raised here does not return.
    if (number == ERROR_USER_ABORT)
        ERROR_internal(source_name, line, "You must use ERROR_user_abort to generate a user abort");
    // va_list may be an array type, which turns into a pointer when passed as a parameter; &args
    // would then have the wrong type. The local copy has a proper address to pass on. No va_end
    // follows, since raise_core does not return.
    va_list copy;
    va_copy(copy, args);
    raise_core(ERROR_KIND_ERROR, source_name, line, number, true, format, &copy);
}

KV_API void ERROR_raise(const char *source_name, int line, int number, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ERROR_vraise(source_name, line, number, format, args);
}

// Same path as ERROR_vraise but with raise_flag false: the handlers run, while the log and the
// error count stay untouched except for the serious numbers that raise_core forces through.
KV_API void ERROR_vexception(const char *source_name, int line, int number, const char *format,
                             va_list args)
{
    va_list copy;
    va_copy(copy, args);
    raise_core(ERROR_KIND_ERROR, source_name, line, number, false, format, &copy);
}

KV_API void ERROR_exception(const char *source_name, int line, int number, const char *format,
                            ...)
{
    va_list args;
    va_start(args, format);
    ERROR_vexception(source_name, line, number, format, args);
}

KV_API void ERROR_vinternal(const char *source_name, int line, const char *format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    raise_core(ERROR_KIND_ERROR, source_name, line, ERROR_INTERNAL, true, format, &copy);
}

KV_API void ERROR_internal(const char *source_name, int line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ERROR_vinternal(source_name, line, format, args);
}

KV_API void ERROR_escape(const char *source_name, int line, int number)
{
    raise_core(ERROR_KIND_ESCAPE, source_name, line, number, false, nullptr, nullptr);
}

KV_API void ERROR_user_abort(const char *source_name, int line)
{
    raise_core(ERROR_KIND_ERROR, source_name, line, ERROR_USER_ABORT, false, nullptr, nullptr);
}

// Sends the stored error to the handlers still on the stack, without a new report. If it had been
// acknowledged, its count comes back: 4 errors, 3 after the acknowledgement, 4 again here. It can
// then be acknowledged once more.
KV_API void ERROR_reraise(void)
{
    if (es.acknowledged) {
        ++es.errors;
        es.acknowledged = false;
        ERROR_lprintf(">>>> cancelling last error acknowledgement on ERROR_reraise\n");
    }
    run_handlers(es.exception_type == ERROR_KIND_ESCAPE ? ERROR_KIND_ESCAPE : ERROR_KIND_ERROR);
}

KV_API void ERROR_vnote(const char *source_name, int line, const char *format, va_list args)
{
    if (es.note_handler) {
        // The handler uses up the list it is given, and the same arguments are formatted again
        // below.
        va_list copy;
        va_copy(copy, args);
        es.note_handler(source_name, line, format, copy);
        va_end(copy);
    }
    char message[ERROR_MESSAGE_SIZE];
    kv::format_bounded(message, sizeof message, format, args);
    ++es.notes;
    // A true result means that the note needs no report here; it has been counted already.
    if (ERROR__note_without_log(message))
        return;
    ERROR__report("NOTE::", source_name ? source_name : "", line, message);
    if (ERROR_ask_traceback())
        ERROR__trace_to_log();
}

KV_API void ERROR_note(const char *source_name, int line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ERROR_vnote(source_name, line, format, args);
    va_end(args);
}

KV_API void ERROR_set_note_handler(ERROR_note_handler_fn_t handler) { es.note_handler = handler; }
KV_API void ERROR_cancel_note_handler(void) { es.note_handler = nullptr; }

KV_API int ERROR_set_handler(ERROR_handler_fn_t handler, void *user_data)
{
    if (es.module_state == 0)
        ERROR_collapse(__FILE_NAME__, __LINE__, "%s",
                       "attempt to set error handler before initialising ERROR module");
    if (es.depth >= ERROR_MAX_HANDLERS)
        ERROR_internal(__FILE_NAME__, __LINE__, "trying to set too many error handlers");
    return push_entry(handler, ERROR_KIND_ERROR, user_data, __builtin_return_address(0));
}

// Entries pushed here run for errors as well as for escapes. When the stack is full this
// collapses, where ERROR_set_handler raises an internal error.
KV_API int ERROR_set_escape_handler(ERROR_handler_fn_t handler, void *user_data)
{
    if (es.module_state == 0)
        ERROR_collapse(__FILE_NAME__, __LINE__, "%s",
                       "attempt to set exception handler before initialising ERROR module");
    if (es.depth >= ERROR_MAX_HANDLERS)
        ERROR_collapse(__FILE_NAME__, __LINE__, "%s", "trying to set too many error handlers");
    return push_entry(handler, ERROR_KIND_ESCAPE, user_data, __builtin_return_address(0));
}

KV_API int ERROR_cancel_handler(int level)
{
    if (level < 1 || level > es.depth) {
        ERROR_note(__FILE_NAME__, __LINE__,
                   "attempt to cancel bad handler %d, should be between 1 and %d", level, es.depth);
        return es.depth;
    }
    // Drops the given level and everything above it: with 5 entries, cancelling level 3 leaves 2.
    // A bad level only causes a note and leaves the stack as it was.
    es.depth = level - 1;
    return es.depth;
}

// The way for a handler to recover: it ends the dispatch, resets its state and resumes at the
// setjmp, which then returns 1. The routine that called setjmp must still be active.
KV_API void ERROR_longjump(jmp_buf context)
{
    if (ERROR_system_log) {
        char name[1024] = "";
        // While a handler runs, the routine that pushed it is taken as the target of the jump;
        // otherwise the caller of this function is named.
        const void *where = es.running ? es.running->pusher : __builtin_return_address(0);
        ERROR_routine_name(where, name);
        ERROR_lprintf(">>>> Calling ERROR_longjump to go to \"%s\"\n", name);
    }
    es.handlers_run = 0;
    // Must come before es.running is cleared, since the depth to return to is read from the
    // running entry.
    if (es.running)
        es.boundary_depth = es.running->boundary_depth;
    es.running = nullptr;
    es.in_signal = 0;
    es.pending_run.active = false;
    longjmp(context, 1);
}

KV_API void ERROR__default_handler(int, void *context)
{
    // A jmp_buf is an array and cannot be the target of a cast, so the pointer is cast to its
    // element type, which is what longjmp receives anyway.
    ERROR_longjump(static_cast<struct __jmp_buf_tag *>(context));
}

KV_API void ERROR_longjump_handler(int, void *context)
{
    ERROR_longjump(static_cast<struct __jmp_buf_tag *>(context));
}

KV_API void ERROR_acknowledge_handled(void)
{
    if (!es.pending)
        return;
    if (es.acknowledged)
        ERROR_internal(__FILE_NAME__, __LINE__, "You can not acknowledge the same error twice");
    // Takes back the increment made in raise_core. pending stays true, which is how a second call
    // for the same error is noticed.
    --es.errors;
    es.acknowledged = true;
    ERROR_lprintf(">>>> last error successfully handled and acknowledged\n");
}

KV_API void ERROR_set_error_suppressor(ERROR_suppressor_fn_t suppressor)
{
    es.suppressor = suppressor;
}

KV_API void ERROR_set_debug_handler(ERROR_debug_handler_fn_t handler, void *data)
{
    es.debug_handler = handler;
    es.debug_data = data;
}

KV_API void ERROR_ask_debug_handler(ERROR_debug_handler_fn_t *handler, void **data)
{
    if (handler)
        *handler = es.debug_handler;
    if (data)
        *data = es.debug_data;
}

KV_API int ERROR_ask_failure_code(void) { return es.failure_code; }
// invoke reads the code afresh for each handler, so a handler that changes it and returns changes
// what the older handlers receive.
KV_API void ERROR_set_failure_code(int code) { es.failure_code = code; }
KV_API int ERROR_ask_exception_type(void) { return es.exception_type; }
KV_API int ERROR_ask_signal_code(void) { return es.signal_code; }

// Copies the whole arrays whatever the length of the text, so the buffers must hold
// ERROR_SOURCE_NAME_SIZE and ERROR_MESSAGE_SIZE bytes. Null skips a value.
KV_API void ERROR_ask_last_error(char *source_name, int *line, char *message)
{
    if (source_name)
        std::memcpy(source_name, es.last_source, sizeof es.last_source);
    if (line)
        *line = es.last_line;
    if (message)
        std::memcpy(message, es.last_message, sizeof es.last_message);
}

KV_API void ERROR_ask_statistics(int *notes, int *errors, int *internal_errors)
{
    if (notes)
        *notes = es.notes;
    if (errors)
        *errors = es.errors;
    if (internal_errors)
        *internal_errors = es.internal_errors;
}

KV_API int ERROR_register_decoder_fn(int first, int count, ERROR_decoder_fn_t decoder,
                                     const void *data)
{
    if (count > 5000)
        ERROR_note(__FILE_NAME__, __LINE__, "Module has registered %d error numbers, starting at %d",
                   count, first);
    if (MACH__checking_level >= 1) {
        for (int i = 0; i < es.n_ranges; ++i) {
            const DecoderEntry &other = es.ranges[i];
            // Ranges are half open: 100 with count 10 overlaps 105, as 105 < 110, but not 110. An
            // overlap is only noted; the range is still added, and the one registered earlier is
            // searched first.
            if (first < other.first + other.count && other.first < first + count)
                ERROR_note(__FILE_NAME__, __LINE__,
                           "Module range of %d numbers starting from %d overlaps with existing "
                           "range starting from %d",
                           count, first, other.first);
        }
    }
    // True on the first registration and again after ERROR_reset_all_decoder_fns, which makes the
    // table start afresh.
    if (!es.ranges) {
        es.ranges_capacity = 20;
        es.ranges = static_cast<DecoderEntry *>(
            SM_alloc_persistent(int(sizeof(DecoderEntry)) * es.ranges_capacity));
        es.n_ranges = 0;
    } else if (es.n_ranges == es.ranges_capacity) {
        es.ranges_capacity *= 2;
        es.ranges = static_cast<DecoderEntry *>(SM_realloc_persistent(
            es.ranges, int(sizeof(DecoderEntry)) * es.ranges_capacity));
    }
    es.ranges[es.n_ranges++] = DecoderEntry{first, count, decoder, data};
    return es.n_ranges;
}

KV_API const char *ERROR_decode(int number)
{
    // Built-in numbers never reach the registered ranges, even if a module has registered one of
    // them. Those without a text give null.
    if (number >= 1 && number <= 66) {
        for (const BuiltinText &b : builtin_texts)
            if (b.number == number)
                return b.text;
        return nullptr;
    }
    for (int i = 0; i < es.n_ranges; ++i) {
        const DecoderEntry &r = es.ranges[i];
        if (r.first <= number && number - r.first < r.count && r.decoder) {
            // A decoder that returns null does not end the search; a later overlapping range may
            // still know the number.
            if (const char *text = r.decoder(number, r.data))
                return text;
        }
    }
    return nullptr;
}

// Has the form of a decoder function, so it can be registered with its table as data. The entry
// with number 0 ends the table, so 0 itself has no text.
KV_API const char *ERROR_decode_in_table(int number, const void *table)
{
    for (auto *pair = static_cast<const ERROR_text_table_t *>(table); pair && pair->number != 0;
         ++pair)
        if (pair->number == number)
            return pair->text;
    return nullptr;
}

// Zero stands both for a built-in number and for one in no range. Unlike ERROR_decode, this also
// finds ranges registered without a decoder.
KV_API int ERROR_ask_base(int number)
{
    if (number >= 1 && number <= 66)
        return 0;
    for (int i = 0; i < es.n_ranges; ++i) {
        const DecoderEntry &r = es.ranges[i];
        if (r.first <= number && number - r.first < r.count)
            return r.first;
    }
    return 0;
}

KV_API void ERROR_reset_all_decoder_fns(void)
{
    /* The table lives in persistent storage, which the storage manager is giving back. */
    es.ranges = nullptr;
    // Cleared together with the pointer, or the lookups would walk through a null table.
    es.n_ranges = 0;
    es.ranges_capacity = 0;
}

} // extern "C"
