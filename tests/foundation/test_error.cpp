// Error system: raising, handlers, counters, texts, ranges and unwinding of C++ frames.
#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <string>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sys.h>

#include "foundation/error_internal.h"

extern "C" {
// Returns 1 when the raise jumped back and 0 when ERROR_raise returned; code is written only in
// the first case.
int c_raise_and_catch(int number, int *code);
// Both outputs are written only after the jump; the result is the kind of the exception.
int c_escape_passes_error_handlers(int *depth_after, int *error_ran);
int c_reraise(int number, int *inner_code, int *outer_code);
// Returns the line recorded with the error. The message buffer must hold ERROR_MESSAGE_SIZE bytes,
// because its size is not passed.
int c_user_abort(int *code, char *message);
int c_acknowledge(int number);
}

namespace {

class ErrorTest : public ::testing::Test {
protected:
    // Several tests compare absolute counts, such as errors() == 1 after one raise, so the
    // counters have to be at 0 when a test begins.
    void SetUp() override { SYS_init_basics(); }

    // ERROR_ask_statistics fills in notes, errors and internal errors in that order; this helper
    // and the next two each return one of them.
    static int errors()
    {
        int n = 0, e = 0, i = 0;
        ERROR_ask_statistics(&n, &e, &i);
        return e;
    }
    static int notes()
    {
        int n = 0, e = 0, i = 0;
        ERROR_ask_statistics(&n, &e, &i);
        return n;
    }
    static int internals()
    {
        int n = 0, e = 0, i = 0;
        ERROR_ask_statistics(&n, &e, &i);
        return i;
    }
    static std::string last_message()
    {
        char source[ERROR_SOURCE_NAME_SIZE];
        char message[ERROR_MESSAGE_SIZE];
        int line = 0;
        ERROR_ask_last_error(source, &line, message);
        return message;
    }
};

TEST_F(ErrorTest, CCallerCatchesRaiseWithSetjmp)
{
    int code = 0;
    EXPECT_EQ(c_raise_and_catch(1234, &code), 1);
    EXPECT_EQ(code, 1234);
    EXPECT_EQ(last_message(), "raised 1234 from C");
    EXPECT_EQ(ERROR_ask_exception_type(), ERROR_KIND_ERROR);
    EXPECT_EQ(errors(), 1);
}

// The error handler is pushed last and so sits on top at level 2. The escape takes it off without
// running it and then runs the escape handler at level 1, which jumps.
TEST_F(ErrorTest, EscapePassesOverErrorHandlers)
{
    int depth = -1, error_ran = -1;
    EXPECT_EQ(c_escape_passes_error_handlers(&depth, &error_ran), ERROR_KIND_ESCAPE);
    EXPECT_EQ(error_ran, 0);
    EXPECT_EQ(depth, 0); // both popped; cancelling level 1 only writes the note
    EXPECT_EQ(ERROR_ask_failure_code(), 77);
    EXPECT_EQ(last_message(), "escape");
    EXPECT_EQ(errors(), 0); // escapes are not counted
}

TEST_F(ErrorTest, ReraiseReachesOuterHandler)
{
    int inner = 0, outer = 0;
    // The first raise jumps to the inner setjmp and has already taken that handler off. The
    // re-raise therefore finds the outer one, with the same code.
    c_reraise(4321, &inner, &outer);
    EXPECT_EQ(inner, 4321);
    EXPECT_EQ(outer, 4321);
    EXPECT_EQ(errors(), 1); // nothing is logged or counted again
}

TEST_F(ErrorTest, UserAbortIsQuiet)
{
    int code = 0;
    char message[ERROR_MESSAGE_SIZE];
    // The 66 here is the line number that c_user_abort passes on, which it returns as the recorded
    // line. It is not the error number, which is checked next.
    EXPECT_EQ(c_user_abort(&code, message), 66);
    EXPECT_EQ(code, ERROR_USER_ABORT);
    EXPECT_STREQ(message, "user abort");
    EXPECT_EQ(errors(), 0);
}

TEST_F(ErrorTest, AcknowledgedErrorNoLongerCounts)
{
    // Acknowledging lowers the count from 1 to 0 but does not clear the failure code, which still
    // reads 5000.
    EXPECT_EQ(c_acknowledge(5000), 5000);
    EXPECT_EQ(errors(), 0);
}

TEST_F(ErrorTest, SecondAcknowledgementIsInternalError)
{
    c_acknowledge(5000);
    // c_acknowledge has already acknowledged this error once, so the call inside the guard is the
    // second and raises.
    int code = kv::catch_errors([] { ERROR_acknowledge_handled(); });
    EXPECT_EQ(code, ERROR_INTERNAL);
    EXPECT_EQ(last_message(), "You can not acknowledge the same error twice");
}

// The count goes 1, 0, 1: the raise adds one, the acknowledgement takes it off and the re-raise
// puts it back. In ReraiseReachesOuterHandler nothing was acknowledged, so the re-raise adds
// nothing.
TEST_F(ErrorTest, ReraiseAfterAcknowledgementCountsAgain)
{
    int code = kv::catch_errors([] {
        int inner = kv::catch_errors([] { KV_RAISE(4000, "first"); });
        EXPECT_EQ(inner, 4000);
        ERROR_acknowledge_handled();
        EXPECT_EQ(errors(), 0);
        ERROR_reraise();
    });
    EXPECT_EQ(code, 4000);
    EXPECT_EQ(errors(), 1);
}

TEST_F(ErrorTest, RaiseCodesCountersAndAcknowledgement)
{
    // A negative number is reported as its positive signal, and 0 turns into the internal error
    // 65, which counts both as an error and as internal. ERROR_exception normally counts nothing,
    // but signals and internal errors are counted even so. Only the ordinary raise can be
    // acknowledged away.
    const struct {
        const char *name;
        int number;
        bool quiet_call; // ERROR_exception instead of ERROR_raise
        int failure_code;
        int counted_errors;
        int counted_internals;
        bool acknowledgeable;
    } cases[] = {
        {"ordinary", 1500, false, 1500, 1, 0, true},
        {"zero is internal", 0, false, 65, 1, 1, false},
        {"negative signal", -11, false, 11, 1, 0, false},
        {"exception is quiet", 1500, true, 1500, 0, 0, false},
        {"exception of a signal is loud", -2, true, 2, 1, 0, false},
        {"exception of internal is loud", 65, true, 65, 1, 1, false},
        {"memory access is loud", 11, true, 11, 1, 0, false},
        {"illegal instruction is loud", 4, true, 4, 1, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The counters run on from case to case, so each case compares differences from its own
        // start.
        int e0 = errors(), i0 = internals();
        int code = kv::catch_errors([&] {
            if (c.quiet_call)
                ERROR_exception("t.c", 1, c.number, "message %d", c.number);
            else
                ERROR_raise("t.c", 1, c.number, "message %d", c.number);
        });
        EXPECT_EQ(code, c.failure_code);
        EXPECT_EQ(errors() - e0, c.counted_errors);
        EXPECT_EQ(internals() - i0, c.counted_internals);
        ERROR_acknowledge_handled();
        // The ordinary raise drops from 1 back to 0. In the other cases the acknowledgement is
        // accepted without a raise and leaves the count as it was.
        EXPECT_EQ(errors() - e0, c.acknowledgeable ? c.counted_errors - 1 : c.counted_errors);
    }
}

TEST_F(ErrorTest, RaiseOf66IsRefused)
{
    // Number 66 is reserved for ERROR_user_abort. Raising it directly yields an internal error
    // whose message replaces the caller's.
    int code = kv::catch_errors([] { KV_RAISE(66, "pretend abort"); });
    EXPECT_EQ(code, ERROR_INTERNAL);
    EXPECT_EQ(last_message(), "You must use ERROR_user_abort to generate a user abort");
}

TEST_F(ErrorTest, SuppressorMakesRaiseQuiet)
{
    // A suppressed number is still raised and caught with its own code; only the counting falls
    // away. The function is asked about each number, so 3002 counts as usual.
    ERROR_set_error_suppressor([](int n) -> kv_logical { return n == 3001; });
    EXPECT_EQ(kv::catch_errors([] { KV_RAISE(3001, "x"); }), 3001);
    EXPECT_EQ(errors(), 0);
    EXPECT_EQ(kv::catch_errors([] { KV_RAISE(3002, "x"); }), 3002);
    EXPECT_EQ(errors(), 1);
    ERROR_set_error_suppressor(nullptr);
}

TEST_F(ErrorTest, CancelHandlerLevels)
{
    for (int i = 0; i < 5; ++i)
        ERROR_set_handler([](int, void *) {}, nullptr);
    // The levels are numbered from 1, and cancelling one takes off everything above it too:
    // removing level 2 of 5 leaves 1, which is the returned depth.
    EXPECT_EQ(ERROR_cancel_handler(2), 1);
    int before = notes();
    // Levels 0 and 6 are outside the stack: each call writes a note, changes nothing and returns
    // the depth as it stands.
    EXPECT_EQ(ERROR_cancel_handler(0), 1);
    EXPECT_EQ(ERROR_cancel_handler(6), 1);
    EXPECT_EQ(notes(), before + 2);
    EXPECT_EQ(ERROR_cancel_handler(1), 0);
}

TEST_F(ErrorTest, StackHolds1024HandlersAndRefusesThe1025th)
{
    static jmp_buf where;
    if (setjmp(where) == 0) {
        for (int i = 0; i < ERROR_MAX_HANDLERS; ++i)
            ERROR_set_handler(ERROR__default_handler, where);
        // The stack is full at this point, so the push itself raises. The handler on top, one of
        // those just pushed, receives that error and jumps back to the setjmp.
        ERROR_set_handler(ERROR__default_handler, where);
        FAIL() << "the 1025th push must raise";
    }
    EXPECT_EQ(ERROR_ask_failure_code(), ERROR_INTERNAL);
    EXPECT_EQ(last_message(), "trying to set too many error handlers");
    // The jump used up one handler only; this clears the rest.
    EXPECT_EQ(ERROR_cancel_handler(1), 0);
}

TEST_F(ErrorTest, HandlerThatReturnsLetsTheNextRun)
{
    static int returned = 0;
    int code = kv::catch_errors([] {
        // The lambda converts to a plain function pointer and so cannot capture; that is why the
        // counter is static. After it returns, the guard below it on the stack receives the same
        // error.
        ERROR_set_handler([](int, void *) { ++returned; }, nullptr);
        KV_RAISE(2100, "x");
    });
    EXPECT_EQ(code, 2100);
    EXPECT_EQ(returned, 1);
}

TEST_F(ErrorTest, HandlerRunCapCollapses)
{
    // There are 101 handlers and they all return. The expected text is the fatal one, not the
    // "Failed to handle" banner of an empty stack, so the run is stopped by the limit on handler
    // calls and not by running out of handlers.
    EXPECT_EXIT(
        {
            for (int i = 0; i < 101; ++i)
                ERROR_set_handler([](int, void *) {}, nullptr);
            KV_RAISE(2200, "loop");
        },
        ::testing::ExitedWithCode(1), "Fatal error detected");
}

TEST_F(ErrorTest, EmptyStackExitsWithStatus1)
{
    EXPECT_EXIT(KV_RAISE(2300, "nobody listens"), ::testing::ExitedWithCode(1),
                "====================================================\n"
                "Failed to handle error condition correctly - exiting\n"
                "====================================================\n");
}

TEST_F(ErrorTest, BuiltInTextsAndDecoding)
{
    const struct {
        int number;
        const char *text;
    } texts[] = {{11, "Internal error: memory access violation"},
                 {2, "Interrupt"},
                 {8, "Floating point error"},
                 {4, "Internal error: illegal instruction"},
                 {22, "Internal error: abort signal"},
                 {65, "Internal error"},
                 {66, "User abort"}};
    for (const auto &t : texts) {
        ASSERT_NE(ERROR_decode(t.number), nullptr) << t.number;
        EXPECT_STREQ(ERROR_decode(t.number), t.text);
    }
    // A number without a text decodes to null, not to a default string, so callers have to check
    // before printing.
    EXPECT_EQ(ERROR_decode(3), nullptr);
    EXPECT_EQ(ERROR_decode(1), nullptr);
}

TEST_F(ErrorTest, RangesDecodeInRegistrationOrder)
{
    // The entry with number 0 and a null text ends a table. Static storage keeps the tables valid
    // for lookups after the registration.
    static const ERROR_text_table_t first[] = {{700001, "first table"}, {0, nullptr}};
    static const ERROR_text_table_t second[] = {
        {700001, "second table"}, {700600, "only in second"}, {0, nullptr}};
    int before = notes();
    // The ranges are 700000 to 700499 and 700000 to 700999. 700001 lies in both and takes the text
    // of the first one registered; 700600 lies in the second only. 700002 is covered by both but
    // has no entry, so it decodes to null.
    ERROR_register_decoder_fn(700000, 500, ERROR_decode_in_table, first);
    ERROR_register_decoder_fn(700000, 1000, ERROR_decode_in_table, second);
    EXPECT_EQ(notes() - before, MACH__checking_level >= 1 ? 1 : 0); // the overlap note
    EXPECT_STREQ(ERROR_decode(700001), "first table");
    EXPECT_STREQ(ERROR_decode(700600), "only in second");
    EXPECT_EQ(ERROR_decode(700002), nullptr);
    EXPECT_EQ(ERROR_ask_base(700600), 700000);
    // A number outside all registered ranges has base 0.
    EXPECT_EQ(ERROR_ask_base(30), 0);
    EXPECT_EQ(ERROR_ask_base(123456789), 0);
    EXPECT_EQ(ERROR_ask_base(SYS_ERROR_BASE + 2), SYS_ERROR_BASE);
}

TEST_F(ErrorTest, RangeTableGrowsPastTwentyEntries)
{
    static ERROR_text_table_t tables[40][2];
    for (int i = 0; i < 40; ++i) {
        tables[i][0] = {800000 + i * 10, "t"};
        tables[i][1] = {0, nullptr};
        ERROR_register_decoder_fn(800000 + i * 10, 10, ERROR_decode_in_table, tables[i]);
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_STREQ(ERROR_decode(800000 + i * 10), "t");
    // The last range starts at 800000 + 39 * 10 = 800390 and covers ten numbers, so 800395 belongs
    // to it although it has no text.
    EXPECT_EQ(ERROR_ask_base(800395), 800390);
}

TEST_F(ErrorTest, LongSourceNameKeepsLast255Characters)
{
    std::string source(300, 'a');
    // Puts the Z at index 45, the first of the last 255 characters. If the front is what gets cut,
    // Z becomes the first character kept.
    source.replace(300 - 255, 1, "Z");
    kv::catch_errors([&] { ERROR_raise(source.c_str(), 9, 3500, "x"); });
    char name[ERROR_SOURCE_NAME_SIZE];
    char message[ERROR_MESSAGE_SIZE];
    int line = 0;
    ERROR_ask_last_error(name, &line, message);
    EXPECT_EQ(std::strlen(name), 255u);
    EXPECT_EQ(name[0], 'Z');
    EXPECT_EQ(line, 9);
}

TEST_F(ErrorTest, LongMessageIsCutNotOverrun)
{
    std::string big(10000, 'm');
    kv::catch_errors([&] { KV_RAISE(3600, "%s", big.c_str()); });
    // One byte of the buffer is kept for the terminator.
    EXPECT_EQ(last_message().size(), size_t(ERROR_MESSAGE_SIZE - 1));
}

TEST_F(ErrorTest, NoteHandlerSeesUnformattedArguments)
{
    static std::string seen;
    // The handler receives the format and its argument list separately, so it sees "value %d" and
    // not "value 5". The note is counted all the same.
    ERROR_set_note_handler([](const char *, int, const char *format, va_list) { seen = format; });
    KV_NOTE("value %d", 5);
    EXPECT_EQ(seen, "value %d");
    EXPECT_EQ(notes(), 1);
    ERROR_cancel_note_handler();
    KV_NOTE("again");
    EXPECT_EQ(seen, "value %d");
}

TEST_F(ErrorTest, DebugHandlerRunsBeforeHandlersForErrorsOnly)
{
    static int calls = 0;
    // Adds up the codes it sees: 10 from the error alone. The escape would bring the sum to 30.
    ERROR_set_debug_handler([](int code, void *) { calls += code; }, nullptr);
    kv::catch_errors([] { KV_RAISE(10, "x"); });
    kv::catch_errors([] { ERROR_escape("t", 1, 20); }, ERROR_KIND_ESCAPE);
    EXPECT_EQ(calls, 10);
    ERROR_debug_handler_fn_t fn = nullptr;
    // Starts as a non-null pointer, so reading null afterwards proves that the call wrote the
    // registered value.
    void *data = &calls;
    ERROR_ask_debug_handler(&fn, &data);
    EXPECT_NE(fn, nullptr);
    EXPECT_EQ(data, nullptr);
}

// ---- unwinding: no live C++ destructor is skipped ------------------------------------------

struct Tracker {
    // alive must be back at 0 after unwinding, whatever the depth. destroyed only grows, so a test
    // that checks it resets it first.
    static inline int alive = 0;
    static inline int destroyed = 0;
    Tracker() { ++alive; }
    ~Tracker()
    {
        --alive;
        ++destroyed;
    }
};

// Builds depth + 1 Trackers, one in each frame, before the innermost call raises. Keeping the
// calls out of line gives the unwinding real frames to pass through.
[[gnu::noinline]] void raise_deep(int depth)
{
    if (depth < 0)
        return;
    Tracker t;
    if (depth > 0)
        raise_deep(depth - 1);
    else
        KV_RAISE(4100, "deep");
}

/* Stands for an exported entry point: it holds C++ objects and calls code that raises. */
extern "C" [[gnu::noinline]] void exported_entry(int depth)
{
    // A longjmp over live C++ objects is undefined behaviour and would lose their destructors. The
    // boundary lets the raise unwind the frames below it first, and only then may an outer C
    // handler jump.
    kv::boundary([&] {
        std::string owned(100, 'x');
        Tracker t;
        raise_deep(depth);
    });
}

TEST_F(ErrorTest, BoundaryRunsDestructorsBeforeCHandlerJumps)
{
    static jmp_buf where;
    Tracker::destroyed = 0;
    if (setjmp(where) == 0) {
        ERROR_set_handler(ERROR__default_handler, where);
        exported_entry(3);
        FAIL();
    }
    EXPECT_EQ(ERROR_ask_failure_code(), 4100);
    EXPECT_EQ(Tracker::alive, 0);
    // raise_deep(3) makes 4 Trackers and exported_entry one more.
    EXPECT_EQ(Tracker::destroyed, 5);
    // The jump leaves exported_entry without a normal return, so the depth must have been taken
    // back before it.
    EXPECT_EQ(kv::error_boundary_depth(), 0);
    // The stack is usable afterwards.
    int code = 0;
    EXPECT_EQ(c_raise_and_catch(4200, &code), 1);
    EXPECT_EQ(code, 4200);
}

TEST_F(ErrorTest, GuardCatchesAndUnwinds)
{
    Tracker::destroyed = 0;
    int code = kv::catch_errors([] {
        Tracker t;
        raise_deep(2);
    });
    EXPECT_EQ(code, 4100);
    EXPECT_EQ(Tracker::alive, 0);
    // Three Trackers come from raise_deep(2) and one from the guarded body.
    EXPECT_EQ(Tracker::destroyed, 4);
    EXPECT_EQ(ERROR_cancel_handler(1), 0); // the guard left nothing on the stack
}

TEST_F(ErrorTest, GuardAcrossNestedBoundaries)
{
    // guard -> boundary -> C-style handler that returns -> boundary -> raise
    static int cleanup_ran = 0;
    int code = kv::catch_errors([] {
        exported_entry(0);
    });
    EXPECT_EQ(code, 4100);
    // The inner boundary unwinds first, then the handler pushed in between runs and returns, then
    // the outer boundary destroys its Tracker, and only then does the guard report 4100. The
    // handler must have run exactly once.
    code = kv::catch_errors([] {
        kv::boundary([] {
            Tracker outer;
            ERROR_set_handler([](int, void *) { ++cleanup_ran; }, nullptr);
            exported_entry(1);
        });
    });
    EXPECT_EQ(code, 4100);
    EXPECT_EQ(cleanup_ran, 1);
    EXPECT_EQ(Tracker::alive, 0);
    EXPECT_EQ(kv::error_boundary_depth(), 0);
}

TEST_F(ErrorTest, EscapeGuardTakesErrorsButErrorGuardPassesEscapes)
{
    // An escape handler runs for every raise; an error handler only for errors.
    EXPECT_EQ(kv::catch_errors([] { KV_RAISE(4300, "error"); }, ERROR_KIND_ESCAPE), 4300);
    int code = kv::catch_errors(
        [] {
            // The inner guard accepts errors only, so the escape unwinds straight through it to
            // the outer guard and the ADD_FAILURE line is not reached.
            int inner = kv::catch_errors([] { ERROR_escape("t", 1, 4400); }, ERROR_KIND_ERROR);
            ADD_FAILURE() << "an error guard does not catch escapes, got " << inner;
        },
        ERROR_KIND_ESCAPE);
    EXPECT_EQ(code, 4400);
    EXPECT_EQ(ERROR_ask_exception_type(), ERROR_KIND_ESCAPE);
}

TEST_F(ErrorTest, SignalBecomesErrorAndIsCaughtAgain)
{
    // The second round shows that the signal can be caught again. Leaving a signal handler without
    // returning can keep the signal blocked, and then the second raise would not be delivered.
    for (int round = 0; round < 2; ++round) {
        int code = kv::catch_errors([] { std::raise(SIGINT); });
        EXPECT_EQ(code, 2) << "round " << round;
        EXPECT_EQ(last_message(), "O/S ERROR: signal 2, code 00000000");
    }
    sigset_t blocked;
    // With a null set the call changes nothing and only reports the current mask.
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&blocked, SIGINT));
}

TEST_F(ErrorTest, SignalCaughtByCHandler)
{
    static jmp_buf where;
    if (setjmp(where) == 0) {
        ERROR_set_handler(ERROR__default_handler, where);
        std::raise(SIGTERM);
        FAIL();
    }
    // The failure code is the signal number itself, 15 for SIGTERM.
    EXPECT_EQ(ERROR_ask_failure_code(), 15);
}

TEST_F(ErrorTest, PushBeforeStartCollapses)
{
    // The module state is changed only in the child process that EXPECT_EXIT starts, so the tests
    // that follow still have a running error system.
    EXPECT_EXIT(
        {
            ERROR_exit_module();
            // module state goes back to 0 only when a log was open; force a fresh process view
            ERROR__set_module_state(0);
            ERROR_set_handler([](int, void *) {}, nullptr);
        },
        ::testing::ExitedWithCode(1), "Fatal error detected");
}

} // namespace
