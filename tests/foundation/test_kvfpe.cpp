/*
 * Tests of the floating-point set-up: the three trapped faults in scalar, packed, converting
 * and comparing instructions (legacy SSE and VEX encodings), the modes, the message counts and
 * the fallback to error 8. At checking level 0 the mode is 2 (note, log, result 0.0); at level 1
 * it is 4 (error 8).
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include <torvo/error.h>
#include <torvo/kvfpe.h>
#include <torvo/sys.h>
#include <torvo/uistubs.h>

#include "foundation/error_internal.h"
#include "tools/kv_test_support.h"
#include "foundation/kvfpe_internal.h"

namespace {

// Arithmetic on these GCC vector types works lane by lane in one packed SSE instruction, over two
// doubles or four floats, so a single instruction can fault in one lane and finish normally in
// another.
typedef double v2d __attribute__((vector_size(16)));
typedef float v4f __attribute__((vector_size(16)));

class Fpe : public ::testing::Test {
protected:
    void SetUp() override
    {
        // fpinit_ comes last, once the error module and its log are ready to take what a trapped
        // fault reports. Tests below expect exact message and log-line counts, so they rely on
        // counters and a log that start empty.
        SYS_init_basics();
        ERROR_set_system_log("fpe.log");
        ERROR_init_module();
        fpinit_();
    }

    static std::string log_text()
    {
        return kvtest::read_file("fpe.log");
    }

    // The search moves on by one character, not by the length of what, so overlapping matches
    // count too: "aa" in "aaa" gives 2.
    static int occurrences(const std::string &text, const std::string &what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    // Splits the expectations by level. When a fault raises, the assignment in the tested lambda
    // is never completed, so the tests look at the result variable only when this is false.
    static bool raising() { return MACH__checking_level >= 1; }

    /* Runs f; in mode 4 expects error 8 with the message, else expects no error. */
    template <class F>
    void expect_fault(F &&f, const char *message)
    {
        int code = kv::catch_errors(std::forward<F>(f));
        if (raising()) {
            EXPECT_EQ(code, ERROR_FLOATING_POINT);
            char source[ERROR_SOURCE_NAME_SIZE], text[ERROR_MESSAGE_SIZE];
            int line;
            ERROR_ask_last_error(source, &line, text);
            EXPECT_STREQ(text, message);
        } else {
            EXPECT_EQ(code, 0);
        }
    }
};

// volatile makes the compiler load these at run time. With plain constants it could fold one /
// zero while compiling, and no instruction would be left to trap.
volatile double zero = 0.0, one = 1.0, big = DBL_MAX, minus_one = -1.0;
volatile float fzero = 0.0f, fone = 1.0f, fbig = FLT_MAX;

TEST_F(Fpe, ModeFollowsTheCheckingLevel)
{
    EXPECT_EQ(KVFPE__ask_mode(), raising() ? KVFPE_RAISE : KVFPE_NOTE);
    EXPECT_TRUE(fetestexcept(FE_ALL_EXCEPT) == 0);
    // Exactly three traps are enabled. Underflow and inexact stay masked, otherwise nearly every
    // rounded result would trap.
    EXPECT_EQ(fegetexcept(), FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
}

TEST_F(Fpe, DivisionByZero)
{
    // The start value 7.0 differs from the fixed-up 0.0, so a result that was never written shows
    // up. The other tests use 7 in the same way.
    double result = 7.0;
    expect_fault([&] { result = one / zero; }, "Floating Point Divide by Zero");
    if (!raising()) {
        EXPECT_EQ(result, 0.0);
    }
    /* the next fault traps again, after a raise as after a fix-up */
    double again = 7.0;
    expect_fault([&] { again = 2.0 * one / zero; }, "Floating Point Divide by Zero");
    if (!raising()) {
        EXPECT_EQ(again, 0.0);
    }
    // Checked outside the raising() branches: a fault that raises is counted just like one that is
    // fixed up.
    EXPECT_EQ(KVFPE__ask_message_count(), 2);
}

TEST_F(Fpe, Overflow)
{
    double result = 7.0;
    expect_fault([&] { result = big * 10.0; }, "Floating Point Overflow");
    if (!raising()) {
        EXPECT_EQ(result, 0.0);
    }
    float f = 7.0f;
    // The product must be formed in single precision to overflow, since four times FLT_MAX fits
    // easily in a double.
    expect_fault([&] { f = fbig * 4.0f; }, "Floating Point Overflow");
    if (!raising()) {
        EXPECT_EQ(f, 0.0f);
    }
    /* narrowing conversion */
    float narrowed = 7.0f;
    expect_fault([&] { narrowed = static_cast<float>(big); }, "Floating Point Overflow");
    if (!raising()) {
        EXPECT_EQ(narrowed, 0.0f);
    }
}

TEST_F(Fpe, InvalidOperation)
{
    double result = 7.0;
    // IEEE arithmetic classes 0/0 as invalid, not as a division by zero, so the message differs
    // from that of 1/0.
    expect_fault([&] { result = zero / zero; }, "Floating Point Invalid Operation");
    if (!raising()) {
        EXPECT_EQ(result, 0.0);
    }
    double root = 7.0;
    expect_fault([&] { root = std::sqrt(minus_one); }, "Floating Point Invalid Operation");
    if (!raising()) {
        EXPECT_EQ(root, 0.0);
    }
    long long integer = 7;
    // On x86 a value too large for the integer type raises invalid, not overflow, although it is
    // the size that is wrong. The int conversion below covers the 32-bit form.
    expect_fault([&] { integer = static_cast<long long>(big); }, "Floating Point Invalid Operation");
    if (!raising()) {
        EXPECT_EQ(integer, 0);
    }
    int small = 7;
    expect_fault([&] { small = static_cast<int>(big); }, "Floating Point Invalid Operation");
    if (!raising()) {
        EXPECT_EQ(small, 0);
    }
    /* an ordered comparison with a NaN answers unordered */
    volatile double nan = std::numeric_limits<double>::quiet_NaN();
    // Starts as true so that the unordered answer, false, is seen to have been stored.
    bool less = true;
    expect_fault([&] { less = nan < one; }, "Floating Point Invalid Operation");
    if (!raising()) {
        EXPECT_FALSE(less);
    }
}

TEST_F(Fpe, PackedLanesKeepTheirOwnResults)
{
    // Lane results exist only if the instruction is completed, so the levels that would raise are
    // switched to note mode first.
    if (raising())
        KVFPE_force_note_flag(KVFPE_NOTE);
    v2d a = {one, 4.0 * one}, b = {zero, 2.0 * one};
    volatile v2d va = a, vb = b;
    v2d q = va / vb;
    EXPECT_EQ(q[0], 0.0);
    EXPECT_EQ(q[1], 2.0);
    // The lanes divide as 1/0, FLT_MAX/4, 9/3 and 0/0. Two of them fault for different reasons in
    // the same instruction, and the two finite quotients must survive the fix-up.
    v4f fa = {fone, fbig, 9.0f * fone, fzero}, fb = {fzero, 4.0f * fone, 3.0f * fone, fzero};
    volatile v4f vfa = fa, vfb = fb;
    v4f fq = vfa / vfb; /* divide by zero, finite, finite, invalid */
    EXPECT_EQ(fq[0], 0.0f);
    // Dividing by 4 only lowers the exponent, so the quotient is exact and can be compared for
    // equality.
    EXPECT_EQ(fq[1], FLT_MAX / 4.0f);
    EXPECT_EQ(fq[2], 3.0f);
    EXPECT_EQ(fq[3], 0.0f);
    v4f fm = vfa * vfb; /* overflow in lane 1 only */
    EXPECT_EQ(fm[1], 0.0f);
    EXPECT_EQ(fm[2], 27.0f);
}

TEST_F(Fpe, MemoryOperandsAndVexEncodings)
{
    if (raising())
        KVFPE_force_note_flag(KVFPE_NOTE);
    static double divisor = 0.0;
    double a = one;
    asm volatile("divsd %1, %0" : "+x"(a) : "m"(divisor)); /* rip-relative in position-independent code */
    EXPECT_EQ(a, 0.0);
    double values[4] = {0.0, 0.0, 0.0, 0.0};
    double *base = values;
    // With scale 8 and displacement 8 the operand lies at base + 2 * 8 + 8, which is 24 bytes on
    // and so values[3].
    long index = 2;
    double b = one;
    asm volatile("divsd 8(%1,%2,8), %0" : "+x"(b) : "r"(base), "r"(index)); /* SIB, disp8 */
    EXPECT_EQ(b, 0.0);
    // Without AVX the VEX-encoded instruction would be an illegal one, so this part runs only
    // where the processor has it.
    if (__builtin_cpu_supports("avx")) {
        // The VEX form has a destination apart from its two sources. r starts at 5.0 to show that
        // the fix-up reaches the destination register.
        double r = 5.0, x = one, y = zero;
        asm volatile("vdivsd %2, %1, %0" : "=x"(r) : "x"(x), "x"(y));
        EXPECT_EQ(r, 0.0);
        /* glibc's exp may run a VEX-encoded variant */
        volatile double thousand = 1000.0;
        EXPECT_EQ(std::exp(thousand), 0.0);
    }
}

TEST_F(Fpe, NotesAndLogLinesAreCountedInModeTwo)
{
    KVFPE_force_note_flag(KVFPE_NOTE);
    int notes_before, errors, internals;
    ERROR_ask_statistics(&notes_before, &errors, &internals);
    // Each of the 250 faults must still give 0.0, including those that come after the messages
    // have stopped.
    for (int i = 0; i < 250; ++i) {
        double r = one / zero;
        EXPECT_EQ(r, 0.0);
    }
    int notes;
    ERROR_ask_statistics(&notes, &errors, &internals);
    // The totals run on, hence the difference. The 250 faults leave 9 notes, a message count that
    // stops at 200 and 199 log lines, so notes are thinned out far more than log lines.
    EXPECT_EQ(notes - notes_before, 9);
    EXPECT_EQ(KVFPE__ask_message_count(), 200);
    std::string log = log_text();
    EXPECT_EQ(occurrences(log, ">>> FPE error: Floating Point Divide by Zero\n"), 199);
    EXPECT_EQ(occurrences(log, "+++ Floating Point Divide by Zero\n"), 9);
}

int reports = 0;
int report_method(const void *data, int count)
{
    ++reports;
    EXPECT_STREQ(static_cast<const char *>(data), "Floating Point Overflow");
    EXPECT_EQ(count, 1);
    return 0;
}

TEST_F(Fpe, ModeThreeReportsThroughTserrAndModeOneIsSilent)
{
    TSERR_register_output_methods(nullptr, report_method, nullptr);
    KVFPE_force_note_flag(KVFPE_REPORT);
    double r = big * big;
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(reports, 1);
    KVFPE_force_note_flag(KVFPE_IGNORE);
    int notes_before, notes, errors, internals;
    ERROR_ask_statistics(&notes_before, &errors, &internals);
    // In the silent mode the result is still replaced by 0.0, but neither the note total nor the
    // number of reports moves.
    r = big * big;
    EXPECT_EQ(r, 0.0);
    ERROR_ask_statistics(&notes, &errors, &internals);
    EXPECT_EQ(notes, notes_before);
    EXPECT_EQ(reports, 1);
}

TEST_F(Fpe, DisableAndEnableRestoreTheMode)
{
    const int original = KVFPE__ask_mode();
    EXPECT_EQ(KVFPE_disable_fpe_errors(), original);
    EXPECT_EQ(KVFPE_disable_fpe_errors(), KVFPE_IGNORE);
    double r = one / zero; /* silent 0.0 whatever the level */
    EXPECT_EQ(r, 0.0);
    // One enable undoes both disables and brings back the original mode, not the KVFPE_IGNORE that
    // the second disable found. Disables therefore do not nest.
    EXPECT_EQ(KVFPE_enable_fpe_errors(), 1);
    EXPECT_EQ(KVFPE__ask_mode(), original);
    EXPECT_EQ(KVFPE_enable_fpe_errors(), 1); /* nothing to restore */
    EXPECT_EQ(KVFPE__ask_mode(), original);
    EXPECT_EQ(KVFPE_force_note_flag(KVFPE_REPORT), original);
}

TEST_F(Fpe, UndecodableInstructionRaisesErrorEight)
{
    /* x87 arithmetic traps at the next x87 instruction, which the filter does not decode */
    volatile long double lzero = 0.0L, lone = 1.0L;
    volatile long double result = 0.0L;
    int code = kv::catch_errors([&] { result = lone / lzero; result = result + lone; });
    // Expected at every level: even in note mode an instruction that cannot be decoded has no
    // result to replace, so the error is raised.
    EXPECT_EQ(code, ERROR_FLOATING_POINT);
    /* traps are in force again afterwards */
    double r = 7.0;
    expect_fault([&] { r = one / zero; }, "Floating Point Divide by Zero");
}

int hook_calls = 0;
int counting_hook(int signal)
{
    EXPECT_EQ(signal, 8);
    ++hook_calls;
    return 0;
}

TEST_F(Fpe, MessagesFromCodeRaiseInModeFour)
{
    KVFPE_force_note_flag(KVFPE_RAISE);
    ERROR_set_signal_handler(counting_hook);
    CMSG text{};
    strcpy(text.text, "Floating Point Overflow in a routine");
    // The count limits the message, not the terminator: the first 23 characters are "Floating
    // Point Overflow", and " in a routine" is left out.
    text.count = 23;
    EXPECT_EQ(kv::catch_errors([&] { fpe_message_(&text); }), ERROR_FLOATING_POINT);
    EXPECT_EQ(hook_calls, 1);
    char source[ERROR_SOURCE_NAME_SIZE], message[ERROR_MESSAGE_SIZE];
    int line;
    ERROR_ask_last_error(source, &line, message);
    EXPECT_STREQ(message, "Floating Point Overflow");
    ERROR_set_signal_handler(nullptr);
    double v = 3.5;
    EXPECT_EQ(int_overflow_to_zero_(&v), 3.5);
    EXPECT_EQ(double_nan_to_zero_(&v), 3.5);
}

TEST_F(Fpe, EnvironmentChoosesTheModeOnTheFirstSetUpOnly)
{
    // SetUp has already run fpinit_, so the module must be reset before the environment is looked
    // at again.
    KVFPE__reset_module();
    setenv("KVII_CONTINUE_ON_FPE", "3", 1);
    fpinit_();
    EXPECT_EQ(KVFPE__ask_mode(), KVFPE_REPORT);
    setenv("KVII_CONTINUE_ON_FPE", "1", 1);
    fpinit_();
    EXPECT_EQ(KVFPE__ask_mode(), KVFPE_REPORT);
    KVFPE__reset_module();
    setenv("KVII_CONTINUE_ON_FPE", "5", 1);
    fpinit_();
    EXPECT_EQ(KVFPE__ask_mode(), raising() ? KVFPE_RAISE : KVFPE_NOTE);
    KVFPE__reset_module();
    // A leading 1 is not enough to select mode 1. Like "5", this value falls back to the mode of
    // the checking level.
    setenv("KVII_CONTINUE_ON_FPE", "11", 1);
    fpinit_();
    EXPECT_EQ(KVFPE__ask_mode(), raising() ? KVFPE_RAISE : KVFPE_NOTE);
}

TEST_F(Fpe, OtherFaultCodesAreNotHandledByTheFilter)
{
    // Both pointers are null, so the filter has to turn these codes away by the code alone.
    KVFPE_exception_t e{KVFPE_CODE_INT_DIVIDE_BY_ZERO, nullptr, nullptr};
    EXPECT_EQ(kvUnhandledExceptionFilter(&e), KVFPE_CONTINUE_SEARCH);
    e.code = 0xC0000005U;
    EXPECT_EQ(kvUnhandledExceptionFilter(&e), KVFPE_CONTINUE_SEARCH);
    /* an integer division by zero still becomes error 8 rather than ending the process */
    int code = kv::catch_errors([] {
        // Written in assembler because a division by zero is undefined in C++ and the compiler
        // could drop it. cltd extends eax into edx, the upper half of the dividend that idivl
        // reads.
        int x = 7, divisor = 0;
        asm volatile("cltd; idivl %1" : "+a"(x) : "r"(divisor) : "edx");
    });
    EXPECT_EQ(code, ERROR_FLOATING_POINT);
    char source[ERROR_SOURCE_NAME_SIZE], message[ERROR_MESSAGE_SIZE];
    int line;
    ERROR_ask_last_error(source, &line, message);
    EXPECT_STREQ(message, "Floating Point Exception 0xc0000094");
}

} // namespace
