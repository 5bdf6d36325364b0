/*
 * Signals as errors: interrupt, illegal instruction, termination request, memory access
 * violation and abort are caught by one handler that raises them as errors of the error system
 * (minus the signal number, in the system's own numbering), so that the callers' handlers can
 * recover. A program can hook in before the raise (the signal handler hook) and have the
 * floating-point unit reset by every signal (the resetter).
 *
 * The handlers are installed with SA_NODEFER: the handler leaves by a jump to an error
 * handler, and the signal must not stay blocked afterwards.
 */
#include <torvo/kvsignal.h>

#include <csignal>
#include <cstring>

#include "foundation/error_internal.h"

namespace {

struct SignalEntry {
    int linux_signal;
    int number; /* the system's own signal number */
};

/* The system numbers the abort signal 22. */
constexpr SignalEntry signal_table[] = {
    {SIGINT, 2}, {SIGILL, 4}, {SIGTERM, 15}, {SIGSEGV, 11}, {SIGABRT, 22},
};

struct SignalState {
    ERROR_signal_resetter_fn_t resetter;
    ERROR_signal_handler_fn_t hook;
};
SignalState ss{};

void install(int linux_signal, void (*handler)(int));

void signal_entry(int linux_signal)
{
    ERROR__set_signal_code(0);
    if (ss.resetter)
        ss.resetter();
    int number = 0;
    for (const SignalEntry &e : signal_table)
        if (e.linux_signal == linux_signal)
            number = e.number;
    if (number == 0)
        ERROR_collapse(__FILE_NAME__, __LINE__, "trying to reestablish an unknown signal %d",
                       linux_signal);
    install(linux_signal, signal_entry);
    if (ss.hook && ss.hook(number) == 0)
        return;
    kv::error_enter_signal();
    ERROR_raise(__FILE_NAME__, __LINE__, -number, "O/S ERROR: signal %d, code %08x", number,
                static_cast<unsigned>(ERROR_ask_signal_code()));
}

void install(int linux_signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_NODEFER;
    if (sigaction(linux_signal, &action, nullptr) != 0)
        ERROR_collapse(__FILE_NAME__, __LINE__, "Got error trying to set signal handler for %d\n",
                       linux_signal);
}

} // namespace

void ERROR__set_signal_handlers()
{
    for (const SignalEntry &e : signal_table)
        install(e.linux_signal, signal_entry);
}

ERROR_signal_resetter_fn_t ERROR__ask_signal_resetter() { return ss.resetter; }

extern "C" {

KV_API void ERROR_set_signal_resetter(ERROR_signal_resetter_fn_t resetter) { ss.resetter = resetter; }
KV_API void ERROR_set_signal_handler(ERROR_signal_handler_fn_t handler) { ss.hook = handler; }
KV_API ERROR_signal_handler_fn_t ERROR_ask_signal_handler(void) { return ss.hook; }

} // extern "C"
