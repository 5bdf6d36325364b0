/*
 * Tests of signals as errors: the system's numbering, the report in the log, the hook, the
 * resetter, catching the next signal after one was handled, real faults, and a trace back that
 * starts at the faulting instruction.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include <torvo/error.h>
#include <torvo/kvsignal.h>
#include <torvo/sys.h>

#include "foundation/error_internal.h"
#include "tools/kv_test_support.h"

namespace {

class Signals : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        ERROR_set_system_log("signals.log");
        ERROR_init_module();
    }

    static std::string log_text()
    {
        return kvtest::read_file("signals.log");
    }

    static std::string last_message()
    {
        char source[ERROR_SOURCE_NAME_SIZE], message[ERROR_MESSAGE_SIZE];
        int line;
        ERROR_ask_last_error(source, &line, message);
        return message;
    }
};

TEST_F(Signals, EachSignalRaisesItsOwnNumber)
{
    struct Case {
        int linux_signal;
        int number;
    } cases[] = {{SIGINT, 2}, {SIGILL, 4}, {SIGTERM, 15}, {SIGSEGV, 11}, {SIGABRT, 22}};
    for (const Case &c : cases) {
        EXPECT_EQ(kv::catch_errors([&] { raise(c.linux_signal); }), c.number) << c.linux_signal;
        EXPECT_EQ(last_message(), "O/S ERROR: signal " + std::to_string(c.number) + ", code 00000000");
    }
    std::string log = log_text();
    EXPECT_NE(log.find("*** ERROR code 2 in line"), std::string::npos) << log;
    EXPECT_NE(log.find("+++ O/S ERROR: signal 2, code 00000000\n"), std::string::npos);
    EXPECT_NE(log.find("+++ O/S ERROR: signal 22, code 00000000\n"), std::string::npos);
    int notes, errors, internals;
    ERROR_ask_statistics(&notes, &errors, &internals);
    EXPECT_EQ(errors, 5);
}

TEST_F(Signals, TheNextSignalIsCaughtAgainAfterAnErrorWasHandled)
{
    /* through a C handler and longjmp, which does not restore the signal mask */
    for (int round = 0; round < 3; ++round) {
        static jmp_buf where;
        static volatile int level;
        if (setjmp(where) == 0) {
            level = ERROR_set_handler(ERROR__default_handler, where);
            raise(SIGINT);
            ADD_FAILURE() << "the interrupt returned";
            ERROR_cancel_handler(level);
        } else {
            EXPECT_EQ(ERROR_ask_failure_code(), 2);
        }
        sigset_t blocked;
        sigprocmask(SIG_BLOCK, nullptr, &blocked);
        EXPECT_FALSE(sigismember(&blocked, SIGINT));
    }
}

int consumed = 0;
int consume_interrupts(int signal)
{
    if (signal == 2) {
        ++consumed;
        return 0;
    }
    return 1;
}

TEST_F(Signals, AHookThatAnswersZeroConsumesTheSignal)
{
    ERROR_set_signal_handler(consume_interrupts);
    EXPECT_EQ(ERROR_ask_signal_handler(), consume_interrupts);
    EXPECT_EQ(kv::catch_errors([] { raise(SIGINT); raise(SIGINT); }), 0);
    EXPECT_EQ(consumed, 2);
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    EXPECT_NE(current.sa_handler, SIG_DFL); /* still installed */
    /* other signals still raise */
    EXPECT_EQ(kv::catch_errors([] { raise(SIGTERM); }), 15);
}

int resets = 0;
void count_resets() { ++resets; }

TEST_F(Signals, TheResetterRunsFirstForEverySignal)
{
    ERROR_set_signal_resetter(count_resets);
    ERROR_set_signal_handler(consume_interrupts);
    raise(SIGINT);
    EXPECT_EQ(kv::catch_errors([] { raise(SIGABRT); }), 22);
    EXPECT_EQ(resets, 2);
}

__attribute__((noinline)) void touch_null(volatile int *p) { *p = 1; }

TEST_F(Signals, RealFaultsBecomeErrors)
{
#ifdef KV_SANITIZE
    /* the sanitizer reports a store through null by itself; an unmapped page faults alike */
    volatile int *nowhere = reinterpret_cast<volatile int *>(uintptr_t(16));
#else
    volatile int *nowhere = nullptr;
#endif
    EXPECT_EQ(kv::catch_errors([&] { touch_null(nowhere); }), ERROR_MEMORY_ACCESS);
    EXPECT_EQ(kv::catch_errors([] { __builtin_trap(); }), ERROR_ILLEGAL_INSTRUCTION);
    EXPECT_EQ(kv::catch_errors([] { abort(); }), ERROR_ABORT_SIGNAL);
    /* the log's trace back starts at the faulting routine */
    std::string log = log_text();
    size_t report = log.find("+++ O/S ERROR: signal 11");
    ASSERT_NE(report, std::string::npos);
    size_t first_frame = log.find("[ 1]", report);
    ASSERT_NE(first_frame, std::string::npos);
    std::string line = log.substr(first_frame, log.find('\n', first_frame) - first_frame);
    EXPECT_NE(line.find("touch_null"), std::string::npos) << line;
}

volatile int depth_limit = 1 << 30;

__attribute__((noinline)) int recurse(int depth)
{
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (depth >= depth_limit)
        return pad[0];
    return recurse(depth + 1) + pad[0];
}

TEST_F(Signals, AStackOverflowIsCaught)
{
#ifdef KV_SANITIZE
    GTEST_SKIP() << "the sanitizer runtime owns stack overflow reports";
#endif
    ERROR_set_traceback(0);
    EXPECT_EQ(kv::catch_errors([] { recurse(0); }), ERROR_MEMORY_ACCESS);
    EXPECT_EQ(kv::catch_errors([] { raise(SIGINT); }), 2);
}

TEST_F(Signals, FilterDeliversTheMatchingSignal)
{
    EXPECT_EQ(kv::catch_errors([] { ERROR_filter_exception(int(0xC0000005U), nullptr); }),
              ERROR_MEMORY_ACCESS);
    EXPECT_EQ(kv::catch_errors([] { ERROR_filter_exception(int(0xC000001DU), nullptr); }),
              ERROR_ILLEGAL_INSTRUCTION);
    EXPECT_EQ(ERROR_filter_exception(0x12345, nullptr), KVFPE_CONTINUE_SEARCH);
    signal(SIGFPE, SIG_DFL);
    EXPECT_EQ(ERROR_filter_exception(int(KVFPE_CODE_OVERFLOW), nullptr), KVFPE_CONTINUE_SEARCH);
}

TEST_F(Signals, TerminationHookEndsTheRunNormally)
{
    EXPECT_EXIT(
        {
            SYS__handle_kill();
            raise(SIGTERM);
        },
        ::testing::ExitedWithCode(0), "");
}

/* Whether the signal is ignored, caught by a handler, or at its default. */
enum class Disposition { ignored, caught, by_default };
Disposition disposition(int linux_signal)
{
    struct sigaction current {};
    EXPECT_EQ(sigaction(linux_signal, nullptr, &current), 0);
    if (current.sa_flags & SA_SIGINFO)
        return current.sa_sigaction ? Disposition::caught : Disposition::by_default;
    return current.sa_handler == SIG_IGN   ? Disposition::ignored
           : current.sa_handler == SIG_DFL ? Disposition::by_default
                                           : Disposition::caught;
}

void set_disposition(int linux_signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(linux_signal, &action, nullptr), 0);
}

/* An interrupt or a termination request ignored when the error system starts (the program was
   started so) stays ignored: raised, it does nothing, and the run-time's control-C exit finds no
   handler. The other one and the synchronous faults are caught, a fault even when it was ignored.
   The start runs again after the error system's exit and leaves each signal as it found it:
   its own handler is no ignored signal. The dispositions are set before each start, each case
   taking the other request as the ignored one. */
TEST(SignalsIgnoredAtStart, AnIgnoredRequestStaysIgnoredAndTheRestAreCaught)
{
    struct Case {
        int ignored, caught, number;
    } cases[] = {{SIGINT, SIGTERM, 15}, {SIGTERM, SIGINT, 2}};
    ERROR_set_signal_handler(nullptr);
    ERROR_set_signal_resetter(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ignored);
        ERROR_exit_module();
        ASSERT_EQ(ERROR__module_state(), 0) << "the error system starts afresh";
        set_disposition(c.ignored, SIG_IGN);
        set_disposition(c.caught, SIG_DFL);
        set_disposition(SIGABRT, SIG_IGN);
        SYS_init_basics();
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start == 0 ? "first start" : "start after the exit");
            if (start == 1) {
                ERROR_exit_module();
                ASSERT_EQ(ERROR__module_state(), 0);
            }
            ERROR_set_system_log("ignored.log");
            ERROR_init_module();
            ASSERT_EQ(ERROR__module_state(), 2);
            EXPECT_EQ(disposition(c.ignored), Disposition::ignored);
            EXPECT_EQ(disposition(c.caught), Disposition::caught);
            EXPECT_EQ(disposition(SIGABRT), Disposition::caught);
            EXPECT_EQ(kv::catch_errors([&] { raise(c.ignored); }), 0);
            EXPECT_EQ(kv::catch_errors([&] { raise(c.caught); }), c.number);
            EXPECT_EQ(kv::catch_errors([] { raise(SIGABRT); }), 22);
        }
        if (c.ignored == SIGINT)
            EXPECT_EQ(ERROR_filter_exception(int(0xC000013AU), nullptr), KVFPE_CONTINUE_SEARCH);
        else
            EXPECT_EQ(kv::catch_errors([] { ERROR_filter_exception(int(0xC000013AU), nullptr); }),
                      2);
    }
}

} // namespace
