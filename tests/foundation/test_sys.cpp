// Start-up order, termination functions, restart after termination, the signal hook.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/arg.h>
#include <torvo/cfi.h>
#include <torvo/error.h>
#include <torvo/fm.h>
#include <torvo/mach.h>
#include <torvo/om_codeset.h>
#include <torvo/sys.h>
#include <torvo/text.h>

#include "foundation/error_internal.h"
#include "foundation/sys_internal.h"
#include "tools/kv_test_support.h"

namespace {

// Drives program start-up and termination through the real calls and checks what they leave
// behind: the recorded steps, the termination table, the error texts, the log name and the file
// channels. SYS_init_cmain does the full start, SYS_init_basics a smaller one for tests that need
// no log, and after SYS_terminate a new start runs the modules again. The state belongs to the
// process, so expectations such as index 0 for a first registration need a table that nothing else
// has filled.
char prog[] = "/bin/systest";
char *argv1[] = {prog, nullptr};

// The termination functions are lambdas without captures, so they need a record outside the test
// to write to. Tests clear it before registering, or names from an earlier test would stay in
// front.
std::vector<std::string> order;

TEST(Sys, StartupStepsRunInOrder)
{
    SYS_init_cmain(1, argv1);
    std::vector<std::string> steps(SYS__steps_run().begin(), SYS__steps_run().end());
    const std::vector<std::string> expected = {
        "MACH_init_module",
        "MACH_set_checking_from_env",
        "fpinit_",
        "ERROR_init_module_no_log_file",
        "SM_init_module",
        "RT_HASH_init_module",
        "RDEBUG_init_module",
        "ENV_init_module",
        "RDEBUG_init_debug_flags",
        "CMSG_init_module",
        "SYS_register_error_range",
        "ERROR_set_signal_resetter",
        "TEXT_init_module",
        "OM_set_session_codeset",
        "tc_init",
        "ARG_init_module",
        "SYS__create_logfile",
        "fm1900_",
        "STR_init_module",
    };
    EXPECT_EQ(steps, expected);
    // A second start repeats nothing.
    SYS_init_cmain(1, argv1);
    // The expected list has 19 names, so the record must hold 23 here: the second call adds four
    // entries, not another nineteen.
    EXPECT_EQ(SYS__steps_run().size(), expected.size() + 4);
}

TEST(Sys, TerminationFunctionsRunNewestFirstOnce)
{
    SYS_init_basics();
    order.clear();
    EXPECT_EQ(SYS_register_termination_fn([] { order.push_back("A"); }), 0);
    EXPECT_EQ(SYS_register_termination_fn([] { order.push_back("B"); }), 1);
    EXPECT_EQ(SYS_register_termination_fn([] { order.push_back("C"); }), 2);
    SYS_terminate();
    EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"}));
    SYS_terminate();
    EXPECT_EQ(order.size(), 3u);
}

TEST(Sys, RemovingMovesLaterRegistrationsDown)
{
    SYS_init_basics();
    order.clear();
    SYS_register_termination_fn([] { order.push_back("A"); });
    SYS_register_termination_fn([] { order.push_back("B"); });
    SYS_register_termination_fn([] { order.push_back("C"); });
    // Removing index 0 takes out A and shifts B to 0 and C to 1. An index kept from registration
    // is therefore stale after a removal below it.
    SYS_remove_termination_fn(0);
    SYS_remove_termination_fn(1); // now C
    SYS_terminate();
    EXPECT_EQ(order, (std::vector<std::string>{"B"}));
}

TEST(Sys, SixtyFifthTerminationFunctionIsInternalError)
{
    SYS_init_basics();
    // Fills the table to its limit, each call returning the next free index, so that the
    // registration after the loop is the first one without a slot.
    for (int i = 0; i < SYS_MAX_TERMINATION_FNS; ++i)
        EXPECT_EQ(SYS_register_termination_fn([] {}), i);
    char message[ERROR_MESSAGE_SIZE];
    int code = kv::catch_errors([] { SYS_register_termination_fn([] {}); });
    EXPECT_EQ(code, ERROR_INTERNAL);
    ERROR_ask_last_error(nullptr, nullptr, message);
    EXPECT_STREQ(message, "too many termination fns");
}

TEST(Sys, BadRemovalIndexAssertsOnlyWhenChecking)
{
    SYS_init_basics();
    SYS_register_termination_fn([] {});
    // With one function registered, 0 is the valid index. At checking level 0 the bad index must
    // pass without an error, which catch_errors reports as code 0.
    int code = kv::catch_errors([] { SYS_remove_termination_fn(5); });
    if (MACH__checking_level != 0) {
        EXPECT_EQ(code, ERROR_INTERNAL);
        char message[ERROR_MESSAGE_SIZE];
        ERROR_ask_last_error(nullptr, nullptr, message);
        EXPECT_STREQ(message, "Assertion failed: id >= 0 && id < n_termination_fns");
    } else {
        EXPECT_EQ(code, 0);
    }
}

TEST(Sys, RestartAfterTerminateStartsModulesAgain)
{
    SYS_init_cmain(1, argv1);
    std::string first_log = ERROR_ask_system_log();
    SYS_terminate();
    EXPECT_EQ(ERROR_decode(1045000), nullptr); // the ranges went with the storage
    SYS_init_cmain(1, argv1);
    EXPECT_STREQ(ERROR_decode(1045000), "Switch not found on command line");
    EXPECT_STREQ(ERROR_decode(1135003), "The source CMSG struct is corrupt");
    EXPECT_STREQ(ARG_get_program_name(), "systest");
    EXPECT_NE(ERROR_ask_system_log_stream(), nullptr);
    int code = kv::catch_errors([] { KV_RAISE(1500, "after restart"); });
    EXPECT_EQ(code, 1500);
}

TEST(Sys, DecodesOperatingSystemErrors)
{
    SYS_init_basics();
    EXPECT_STREQ(SYS_decode_error(SYS_ERROR_BASE + ENOENT), std::strerror(ENOENT));
    EXPECT_STREQ(ERROR_decode(SYS_ERROR_BASE + EACCES), std::strerror(EACCES));
}

TEST(Sys, SignalHookEndsOnTerminationRequest)
{
    SYS_init_basics();
    EXPECT_EQ(SYS__signal_handler(2), 1);
    // EXPECT_EXIT runs the statement in a child process, so the exit with status 0 can be observed
    // while this test goes on.
    EXPECT_EXIT(SYS__signal_handler(15), ::testing::ExitedWithCode(0), "");
    SYS__handle_kill();
    EXPECT_EQ(ERROR_ask_signal_handler(), &SYS__signal_handler);
    EXPECT_EXIT(raise(SIGTERM), ::testing::ExitedWithCode(0), "");
}

TEST(Sys, ProgramNameSuffix)
{
    SYS_init_basics();
    std::string base(70, 'b');
    MACH_set_program_name(base.c_str());
    SYS_set_program_name("-x");
    EXPECT_EQ(std::string(MACH_ask_program_name()), std::string(64, 'b') + "-x");
    // The 70-character base is cut to 64 before the suffix is added. A second suffix replaces the
    // first, giving 64 letters and "-y", not "-x-y".
    SYS_set_program_name("-y"); // the base stays the first name
    EXPECT_EQ(std::string(MACH_ask_program_name()), std::string(64, 'b') + "-y");
}

TEST(Sys, TempDirectoryVariableName)
{
    CMSG name{};
    CMSG_convert_c_to_cmsg("MY_LOG_DIR", &name);
    sys_ftn_set_temp_directory_(&name);
    std::string dir = kvtest::tmp("sub");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // The variable gets its value after its name was handed over, so the directory has to be
    // looked up during the start that follows.
    setenv("MY_LOG_DIR", dir.c_str(), 1);
    SYS_init_cmain(1, argv1);
    EXPECT_EQ(std::string(ERROR_ask_system_log()).rfind(dir + "/systest", 0), 0u);
}

} // namespace

namespace {

TEST(Sys, SessionCodeSetReachesTheObjectManager)
{
    SYS_init_basics();
    EXPECT_NE(OM_ask_session_codeset(), -2);
    EXPECT_EQ(OM_ask_session_codeset(), TEXT_cs_get_codeset(nullptr));
}

TEST(Sys, AskingTheSessionCodeSetBeforeStartIsAnAssertion)
{
    MACH_init_module();
    MACH_set_checking_from_env("KVII_CHECKING_LEVEL");
    ERROR_init_module_no_log_file();
    // The start by hand stops before the session code set is known. At level 1 or above the
    // assertion leaves the lambda before the inner check; at level 0 the call returns -2.
    int code = kv::catch_errors([] { EXPECT_EQ(OM_ask_session_codeset(), -2); });
    EXPECT_EQ(code, MACH__checking_level >= 1 ? ERROR_INTERNAL : 0);
}

} // namespace

namespace {

TEST(Sys, FileManagerStartsWithTheProgramAndStopsAtTermination)
{
    EXPECT_EQ(SYS_init_cmain(1, argv1), 0);
    EXPECT_TRUE(cfiCom.flags & CFI_OPTION_STARTED);
    CMSG name{};
    CMSG_convert_c_to_cmsg("open_at_exit.txt", &name);
    int access = 3, type = 4, channel = -1;
    fm1010_(&name, &access, &type, &channel);
    ASSERT_GE(channel, 0);
    SYS_terminate();
    // stopping the file manager closed the channel: the replacing file was discarded
    int status = 0;
    int disposition = 0;
    // The channel number is used again after termination on purpose: the close must report a file
    // that is not open.
    fm1400_(&channel, &disposition, &status);
    EXPECT_EQ(status, CFI_FILE_NOT_OPEN);
    EXPECT_EQ(SYS_init_cmain(1, argv1), 0);
}

} // namespace
