/*
 * Library-internal side of the error system.
 *
 * Unwinding. The exported contract is the C one: a raise runs the pushed handlers, and the
 * common handler jumps back with longjmp to the context its pusher saved. A longjmp must never
 * skip a live C++ destructor, so inside the libraries the raise unwinds our own C++ frames by
 * throwing kv::ErrorUnwind:
 *
 *  - Every handler entry remembers the boundary depth at the time it was pushed. An exported
 *    entry point whose frames hold C++ objects across a call that may raise runs its body
 *    through kv::boundary(); the boundary raises the depth while the body runs.
 *  - When the dispatcher is about to run a handler that was pushed outside the live boundaries
 *    (its depth is lower), it throws instead. The innermost boundary catches, leaves its try
 *    block (all destructors have run) and resumes the dispatch from a frame without live
 *    objects; the C caller's handler and its longjmp then run from there.
 *  - Internal code that must survive an error uses kv::catch_errors() (a guard), never setjmp.
 *    The guard is an entry of the handler stack like any other; the dispatcher reaches it by
 *    throwing.
 *  - A raise from a signal handler never throws: it runs the handler directly, and a guard is
 *    reached through its saved signal context. Destructors of the frames between are skipped
 *    in that case only.
 */
#ifndef FOUNDATION_ERROR_INTERNAL_H
#define FOUNDATION_ERROR_INTERNAL_H

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include <torvo/error.h>

namespace kv {

/* Thrown by the dispatcher to unwind C++ frames; never seen outside the libraries. */
struct ErrorUnwind {};

/* The innermost boundary's bookkeeping; see the module comment. */
int &error_boundary_depth();
[[noreturn]] void error_resume_dispatch();

class BoundaryScope {
public:
    BoundaryScope() { ++error_boundary_depth(); }
    ~BoundaryScope() { --error_boundary_depth(); }
    BoundaryScope(const BoundaryScope &) = delete;
    BoundaryScope &operator=(const BoundaryScope &) = delete;
};

/* Runs f() as the body of an exported entry point: an error raised inside unwinds f's frames
   before the caller's handlers run. */
template <class F>
decltype(auto) boundary(F &&f)
{
    {
        BoundaryScope scope;
        try {
            return std::forward<F>(f)();
        } catch (ErrorUnwind &) {
        }
    }
    error_resume_dispatch();
}

/* A guard: the handler-stack entry of kv::catch_errors. */
struct Guard {
    sigjmp_buf signal_context;
    long token = 0;
    int level = 0;
};
int error_push_guard(Guard &guard, int kind);
bool error_guard_caught(const Guard &guard);
void error_guard_caught_by_signal(Guard &guard);

/* Runs f(); returns 0 when it completed, or the failure code of an error it raised (which is
   then handled: the caller decides whether to acknowledge or re-raise it). Kind ERROR_KIND_ERROR
   catches errors only; ERROR_KIND_ESCAPE catches escapes, which pass over error guards. */
template <class F>
int catch_errors(F &&f, int kind = ERROR_KIND_ERROR)
{
    Guard guard;
    /* The signal mask is not saved: signals are delivered with SA_NODEFER and never stay
       blocked, and saving it would cost a system call per guard. */
    if (sigsetjmp(guard.signal_context, 0) != 0) {
        error_guard_caught_by_signal(guard);
        return ERROR_ask_failure_code();
    }
    guard.level = error_push_guard(guard, kind);
    try {
        std::forward<F>(f)();
    } catch (ErrorUnwind &) {
        if (!error_guard_caught(guard))
            throw;
        return ERROR_ask_failure_code();
    }
    ERROR_cancel_handler(guard.level);
    return 0;
}

/* Signal context bookkeeping for the signal entry: while a signal handler runs, a raise runs
   handlers without throwing. */
void error_enter_signal();

/* Formats into a fixed buffer; a longer text is cut, never overrun. */
void format_bounded(char *buffer, size_t size, const char *format, va_list args);

} // namespace kv

/* System log and error output, used by the raise path. */
void ERROR__report(const char *title, const char *source_name, int line, const char *message);
void ERROR__trace_to_log();
/* A note raised where no log is open and none is being prepared (no start-up notes held): writes
   it as one line on standard error, marked as a note, and returns true; otherwise writes nothing
   and returns false (the note then goes to the log as usual). */
bool ERROR__note_without_log(const char *message);
bool ERROR__has_console();
void ERROR__read_traceback_switch();
void ERROR__open_system_log();
/* Start-up notes: from hold until the log opens, writes for the log are kept in memory (only
   when no log stream exists yet); opening the log copies them in, marked as start-up notes.
   Release writes them on standard error (after the banner) at once: for an error, a collapse or
   an exit before the log exists. Both do nothing when nothing is held. */
void ERROR__hold_startup_notes();
void ERROR__release_startup_notes();
bool ERROR__log_is_open();
/* Creates the log file <directory>/<program><stamp>.syslog exclusively, taking the next stamp
   while a name is taken; the name is written to name. */
void ERROR__create_log_name(const char *directory, const char *program, unsigned stamp,
                            char *name, size_t size);
int ERROR__error_count_for_log();
void ERROR__unix_error(const char *format, ...) KV_PRINTF(1, 2);
[[noreturn]] void ERROR__exit_on_unhandled();
int ERROR__module_state();
void ERROR__set_module_state(int state);
void ERROR__count_error_from_collapse();
void ERROR__set_signal_code(int code);
/* Installs the handlers of the signals that become errors: the interrupt and the termination
   request only where they are not ignored (started so, or left so by an earlier start). */
void ERROR__set_signal_handlers();
ERROR_signal_resetter_fn_t ERROR__ask_signal_resetter();
void ERROR__trace_output_default();

/* The stream of the system log: null until opened; a writer that finds it null falls back to
   standard error. */
extern FILE *ERROR_system_log;

/* Raise helpers naming the place of the raise. */
#define KV_RAISE(number, ...) ERROR_raise(__FILE_NAME__, __LINE__, (number), __VA_ARGS__)
#define KV_EXCEPTION(number, ...) ERROR_exception(__FILE_NAME__, __LINE__, (number), __VA_ARGS__)
#define KV_INTERNAL(...) ERROR_internal(__FILE_NAME__, __LINE__, __VA_ARGS__)
#define KV_NOTE(...) ERROR_note(__FILE_NAME__, __LINE__, __VA_ARGS__)

/* Assertions run at checking level 1 or more and raise the internal error. */
extern "C" int MACH__checking_level;
#define KV_ASSERT(cond)                                                                          \
    do {                                                                                         \
        if (MACH__checking_level >= 1 && !(cond))                                                \
            ERROR_internal(__FILE_NAME__, __LINE__, "Assertion failed: %s", "condition");        \
    } while (0)
#define KV_ASSERT_TEXT(cond, text)                                                               \
    do {                                                                                         \
        if (MACH__checking_level >= 1 && !(cond))                                                \
            ERROR_internal(__FILE_NAME__, __LINE__, "Assertion failed: %s", (text));             \
    } while (0)

#endif
