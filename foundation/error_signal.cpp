/*
 * Signals as errors: interrupt, illegal instruction, termination request, memory access
 * violation and abort are caught by one handler that raises them as errors of the error system
 * (minus the signal number, in the system's own numbering: Linux's SIGABRT 6 is 22), so that
 * the callers' handlers can recover. A program can hook in before the raise (the signal handler
 * hook) and have the floating-point set-up restored by every signal (the resetter, fpinit_ from
 * start-up).
 *
 * How it works. The handlers are installed by the error system's start (SA_SIGINFO, with an
 * alternate stack for memory access violations so that a stack overflow is caught too). The
 * asynchronous requests, interrupt and termination, are left alone where they are ignored then:
 * a program started with them ignored (under nohup, in the background of a shell without job
 * control) was told by its starter not to be stopped by them, as every interactive program
 * honours. The start may run again after the error system's exit; it then finds its own handler
 * where it installed one, and the ignored disposition where it left one, so each signal stays as
 * the first start made it. The synchronous faults are always caught: ignoring them cannot keep
 * the program going.
 * Each delivery runs the resetter, reinstalls its own handler, asks the hook, saves the
 * interrupted instruction as the start of the next trace back, unblocks its signal (the raise
 * leaves the handler by a jump, which need not restore the signal mask, and the next signal of
 * the same kind must be caught again) and raises through the error system's signal path, which
 * never throws a C++ exception.
 *
 * Invariants: every signal of the table has this module's handler from the error system's
 * start on, but for an asynchronous request that was ignored at that start, which stays ignored
 * (and so never reaches the hook); the hooks are plain process-wide pointers.
 */
#include <torvo/kvsignal.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <ucontext.h>

#include "foundation/error_internal.h"
#include "foundation/traceback_internal.h"

namespace {

struct SignalEntry {
    int linux_signal;
    int number;        /* the system's own signal number */
    bool asynchronous; /* a request from outside, kept ignored when ignored at the start */
};

/* The system numbers the abort signal 22. */
constexpr SignalEntry signal_table[] = {
    {SIGINT, 2, true}, {SIGILL, 4, false}, {SIGTERM, 15, true}, {SIGSEGV, 11, false},
    {SIGABRT, 22, false},
};

constexpr size_t alternate_stack_size = 256 * 1024;

struct SignalState {
    ERROR_signal_resetter_fn_t resetter = nullptr;
    ERROR_signal_handler_fn_t hook = nullptr;
    bool alternate_stack = false;
};
SignalState ss;

void install(int linux_signal);

int number_of(int linux_signal)
{
    for (const SignalEntry &e : signal_table)
        if (e.linux_signal == linux_signal)
            return e.number;
    return 0;
}

void signal_entry(int linux_signal, siginfo_t *, void *context)
{
    ERROR__set_signal_code(0);
    if (ss.resetter)
        ss.resetter();
    int number = number_of(linux_signal);
    if (number == 0)
        ERROR_collapse(__FILE_NAME__, __LINE__, "trying to reestablish an unknown signal %d",
                       linux_signal);
    install(linux_signal);
    if (ss.hook && ss.hook(number) == 0)
        return;
    if (context) {
        auto *uc = static_cast<ucontext_t *>(context);
        ERROR_save_context(reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RIP]),
                           reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RBP]),
                           reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RSP]));
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, linux_signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    kv::error_enter_signal();
    ERROR_raise(__FILE_NAME__, __LINE__, -number, "O/S ERROR: signal %d, code %08x", number,
                static_cast<unsigned>(ERROR_ask_signal_code()));
}

void set_up_alternate_stack()
{
    if (ss.alternate_stack)
        return;
    ss.alternate_stack = true;
    void *stack = mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        return;
    stack_t st{};
    st.ss_sp = stack;
    st.ss_size = alternate_stack_size;
    st.ss_flags = 0;
    if (sigaltstack(&st, nullptr) != 0)
        munmap(stack, alternate_stack_size);
}

void install(int linux_signal)
{
    struct sigaction action {};
    action.sa_sigaction = signal_entry;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | (linux_signal == SIGSEGV ? SA_ONSTACK : 0);
    if (sigaction(linux_signal, &action, nullptr) != 0)
        ERROR_collapse(__FILE_NAME__, __LINE__, "Got error trying to set signal handler for %d\n",
                       linux_signal);
}

/* Whether the signal is ignored now (false when that cannot be told: it is then caught). */
bool ignored(int linux_signal)
{
    struct sigaction current {};
    if (sigaction(linux_signal, nullptr, &current) != 0)
        return false;
    return !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN;
}

/* The signal that the run-time delivers for an exception code. */
int signal_of_code(unsigned code)
{
    switch (code) {
    case 0xC0000005U: /* access violation */
    case 0xC00000FDU: /* stack overflow */
        return SIGSEGV;
    case 0xC000001DU: /* illegal instruction */
    case 0xC0000096U: /* privileged instruction */
        return SIGILL;
    case 0xC000013AU: /* control-C exit */
        return SIGINT;
    default:
        if (code >= KVFPE_CODE_DENORMAL && code <= KVFPE_CODE_INT_OVERFLOW)
            return SIGFPE;
        return 0;
    }
}

} // namespace

void ERROR__set_signal_handlers()
{
    ERROR__trace_prepare();
    set_up_alternate_stack();
    for (const SignalEntry &e : signal_table)
        if (!(e.asynchronous && ignored(e.linux_signal)))
            install(e.linux_signal);
}

ERROR_signal_resetter_fn_t ERROR__ask_signal_resetter() { return ss.resetter; }

void ERROR_set_signal_resetter(ERROR_signal_resetter_fn_t resetter) { ss.resetter = resetter; }

void ERROR_set_signal_handler(ERROR_signal_handler_fn_t handler) { ss.hook = handler; }

ERROR_signal_handler_fn_t ERROR_ask_signal_handler(void) { return ss.hook; }

int ERROR_filter_exception(int code, void *)
{
    int linux_signal = signal_of_code(static_cast<unsigned>(code));
    if (linux_signal == 0)
        return KVFPE_CONTINUE_SEARCH;
    struct sigaction current {};
    if (sigaction(linux_signal, nullptr, &current) != 0)
        return KVFPE_CONTINUE_SEARCH;
    bool has_handler = (current.sa_flags & SA_SIGINFO) ? current.sa_sigaction != nullptr
                                                       : (current.sa_handler != SIG_DFL &&
                                                          current.sa_handler != SIG_IGN);
    if (!has_handler)
        return KVFPE_CONTINUE_SEARCH;
    raise(linux_signal);
    return KVFPE_CONTINUE_EXECUTION;
}
