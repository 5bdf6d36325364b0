// Tests of the debug tokens and the stack-debugging record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/rdebug.h>
#include <torvo/rt_hash.h>
#include <torvo/sm.h>
#include <torvo/stkdbg.h>
#include <torvo/str.h>
#include <torvo/sys.h>

#include "tools/kv_test_support.h"
#include "foundation/error_internal.h"
#include "foundation/rdebug.h"
#include "foundation/rt_hash.h"

namespace {

using kvtest::Raised;
using kvtest::raised;

/* Starts the modules as start-up does, with KVII_DEBUG set to list (or unset). */
void start(const char *list)
{
    // The list has to be in the environment before RDEBUG_init_module, which applies it to the
    // tokens. The hash tables are started ahead of the tokens because the token table is one of
    // them.
    if (list)
        setenv("KVII_DEBUG", list, 1);
    else
        unsetenv("KVII_DEBUG");
    SYS_init_basics();
    RT_HASH_init_module();
    RDEBUG_init_module();
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test itself. The tests use it after start(), once the checking level has been set up.
#define REQUIRE_LEVEL_1()                                                                        \
    do {                                                                                         \
        if (MACH__checking_level < 1)                                                            \
            GTEST_SKIP() << "debug tokens exist only at checking level 1 or more";              \
    } while (0)

// At level 0 each name answers 2 without an error, even one that was not registered and is asked
// with 0 as second argument, and a bad value passed to RDEBUG_set_flag is ignored.
TEST(Rdebug, LevelZeroAnswersOffWithoutTokens)
{
    start("arch_arg,arch_env");
    if (MACH__checking_level >= 1)
        GTEST_SKIP() << "level 0 only";
    for (const char *name : {"arch_arg", "arch_env", "never_registered", ""})
        EXPECT_EQ(RDEBUG_ask_flag(name, 0), 2) << name;
    RDEBUG_register_token("mine_tok");
    RDEBUG_set_flag("mine_tok", 5); // no check at level 0
    EXPECT_EQ(RDEBUG_ask_flag("mine_tok", 0), 2);
    // Starts from a pointer that is not null, so the check below proves that RDEBUG_get_list
    // stores a null and does not merely leave the variable alone.
    char **list = reinterpret_cast<char **>(1);
    EXPECT_EQ(RDEBUG_get_list(&list, 1), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(RDEBUG_ask_hash_debug(), -7); // stored, never asked
    // no token table was created
    testing::internal::CaptureStdout();
    RT_HASH_print_all_statistics(0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Table number"), std::string::npos);
}

TEST(Rdebug, TokensFromTheEnvironment)
{
    start("arch_arg, arch_env");
    REQUIRE_LEVEL_1();
    EXPECT_EQ(RDEBUG_ask_flag("arch_arg", 0), 1);
    EXPECT_EQ(RDEBUG_ask_flag("arch_env", 0), 1);
    // The list holds "arch_env", which is only the beginning of this name, so the longer token
    // stays off.
    EXPECT_EQ(RDEBUG_ask_flag("arch_env2", 0), 0);
    EXPECT_EQ(RDEBUG_ask_flag("file_management", 0), 0);
    EXPECT_EQ(RDEBUG_ask_hash_debug(), 0);
}

TEST(Rdebug, TokensFromTheConfigurationVariable)
{
    start(nullptr);
    REQUIRE_LEVEL_1();
    EXPECT_EQ(RDEBUG_ask_flag("arch_text", 0), 2); // nothing on yet
    setenv("KVII_DEBUG", "arch_text", 1);
    // Reads KVII_DEBUG again after the start. Once a token is on, one that is not listed answers 0
    // where it answered 2 before.
    RDEBUG__apply_configured_flags();
    EXPECT_EQ(RDEBUG_ask_flag("arch_text", 0), 1);
    EXPECT_EQ(RDEBUG_ask_flag("arch_name", 0), 0);
}

TEST(Rdebug, WordsMustMatchWholeTokens)
{
    start("arch_envx xarch_env");
    REQUIRE_LEVEL_1();
    // An answer of 2 means here that no token at all is on, so neither "arch_envx" nor "xarch_env"
    // matched. Switching on arch_arg then turns the answer for arch_env into a plain 0.
    EXPECT_EQ(RDEBUG_ask_flag("arch_env", 1), 2); // nothing was switched on
    RDEBUG_init_debug_flags("arch_arg");
    EXPECT_EQ(RDEBUG_ask_flag("arch_env", 1), 0);
}

// Tokens registered after the start are compared with the lists given so far, both the one from
// the environment and the one passed to RDEBUG_init_debug_flags. Only the character after the word
// is checked, so "xlate_three" switches on late_three, whereas the start-up tokens in the test
// above also refuse a leading 'x'.
TEST(Rdebug, LaterTokensFollowTheSavedList)
{
    start("late_one,late_twox,xlate_three");
    REQUIRE_LEVEL_1();
    RDEBUG_init_debug_flags("late_four");
    RDEBUG_register_token("late_one");
    RDEBUG_register_token("late_two");
    RDEBUG_register_token("late_three");
    RDEBUG_register_token("late_four");
    EXPECT_EQ(RDEBUG_ask_flag("late_one", 0), 1);
    EXPECT_EQ(RDEBUG_ask_flag("late_two", 0), 0);   // followed by 'x'
    EXPECT_EQ(RDEBUG_ask_flag("late_three", 0), 1); // only what follows counts
    EXPECT_EQ(RDEBUG_ask_flag("late_four", 0), 1);  // list applied after the start
}

TEST(Rdebug, AskingAndSettingErrors)
{
    start("arch_arg");
    REQUIRE_LEVEL_1();
    // With 1 as second argument an unregistered name quietly gives 2; with 0 the same question
    // raises an internal error.
    EXPECT_EQ(RDEBUG_ask_flag("no_such", 1), 2);
    Raised r = raised([] { RDEBUG_ask_flag("no_such", 0); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "no_such is not a registered debugging token");
    // 2 can be an answer of RDEBUG_ask_flag, but it is no value that may be set.
    r = raised([] { RDEBUG_set_flag("arch_arg", 2); });
    EXPECT_EQ(r.message, "RDEBUG_set_flag passed invalid value 2 for token arch_arg");
    RDEBUG_set_flag("arch_arg", RDEBUG_OFF);
    EXPECT_EQ(RDEBUG_ask_flag("arch_arg", 0), 0); // the any-on flag stays set
    r = raised([] { RDEBUG_get_list(nullptr, 1); });
    EXPECT_EQ(r.message, "Null list passed to RDEBUG module\n");
}

TEST(Rdebug, RegisterBeforeStart)
{
    // the modules below the debug tokens only
    MACH_init_module();
    // Starts the lower modules by hand and leaves out RDEBUG_init_module, since the call under
    // test must come before it.
    MACH_set_checking_from_env("KVII_CHECKING_LEVEL");
    ERROR_init_module_no_log_file();
    SM_init_module();
    RT_HASH_init_module();
    const auto tables = [] {
        testing::internal::CaptureStdout();
        RT_HASH_print_all_statistics(0, 0);
        return testing::internal::GetCapturedStdout();
    };
    // The statistics text is compared as a whole before and after the refused call, so a token
    // table created on the way would show up as a difference.
    const std::string before = tables();
    // At checking level 0 there are no tokens, so nothing is refused either.
    Raised want;
    if (MACH__checking_level >= 1)
        want = {ERROR_INTERNAL, "RDEBUG_register_token called prior to RDEBUG_init_module\n"};
    const Raised r = raised([] { RDEBUG_register_token("early_tok"); });
    EXPECT_EQ(r.code, want.code);
    EXPECT_EQ(r.message, want.message);
    EXPECT_EQ(tables(), before) << "no token table is made for it";
}

TEST(Rdebug, ListsSortedWithoutCase)
{
    start("arch_env2,Beta_tok");
    REQUIRE_LEVEL_1();
    // Needed ahead of the listing and the check below, which compare names without case through
    // STR_compare_i.
    STR_init_module();
    RDEBUG_register_token("Beta_tok");
    RDEBUG_register_token("alpha_tok");
    RDEBUG_set_flag("alpha_tok", 1);
    char **list = nullptr;
    int n = RDEBUG_get_list(&list, RDEBUG_ON);
    // Two tokens come from the list and alpha_tok from RDEBUG_set_flag. In plain byte order
    // "Beta_tok" would stand first, as 'B' sorts before 'a'.
    ASSERT_EQ(n, 3);
    std::vector<std::string> on(list, list + n);
    EXPECT_THAT(on, testing::ElementsAre("alpha_tok", "arch_env2", "Beta_tok"));
    // The names are copied into a vector first, because the list is released here; passing its
    // address lets the call set the pointer to null.
    RDEBUG_free_list(&list);
    EXPECT_EQ(list, nullptr);
    n = RDEBUG_get_list(&list, RDEBUG_OFF);
    std::vector<std::string> off(list, list + n);
    EXPECT_THAT(off, testing::IsSupersetOf({"arch_arg", "arch_env", "arch_name", "arch_rdebug",
                                            "arch_text", "file_management"}));
    EXPECT_TRUE(std::is_sorted(off.begin(), off.end(), [](const std::string &a,
                                                          const std::string &b) {
        return STR_compare_i(a.c_str(), b.c_str()) < 0;
    }));
    RDEBUG_free_list(&list);
}

TEST(Rdebug, SelfDebugLogsEveryQuestion)
{
    // Switching on arch_rdebug makes the module log each question to stderr, including one about a
    // name it does not know.
    start("arch_rdebug,arch_arg");
    REQUIRE_LEVEL_1();
    testing::internal::CaptureStderr();
    RDEBUG_ask_flag("arch_arg", 0);
    RDEBUG_ask_flag("arch_env", 0);
    RDEBUG_ask_flag("nobody_tok", 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, testing::HasSubstr(
                         "++++ Debug Token arch_arg is being used and has a value of RDEBUG_ON\n"));
    EXPECT_THAT(log, testing::HasSubstr(
                         "++++ Debug Token arch_env is being used and has a value of RDEBUG_OFF\n"));
    EXPECT_THAT(log, testing::HasSubstr(
                         "++++ Debug Token nobody_tok is being usedbut is not yet registered.\n"));
}

TEST(Rdebug, HashDebugFromTheEnvironment)
{
    start("arch_arg,RT_HASH");
    REQUIRE_LEVEL_1();
    EXPECT_EQ(RDEBUG_ask_hash_debug(), 1);
    // Removing the variable shows that the second answer comes from the stored value and not from
    // the environment.
    unsetenv("KVII_DEBUG");
    EXPECT_EQ(RDEBUG_ask_hash_debug(), 1); // asked once, then kept
}

TEST(Rdebug, ResetAllowsANewStart)
{
    start("arch_arg");
    REQUIRE_LEVEL_1();
    // The tokens are reset before the hash tables they are kept in, the reverse of the start
    // order. Afterwards arch_arg must be off, so nothing of the first list may survive.
    RDEBUG__reset_module();
    RT_HASH__reset_module();
    setenv("KVII_DEBUG", "arch_env", 1);
    RT_HASH_init_module();
    RDEBUG_init_module();
    EXPECT_EQ(RDEBUG_ask_flag("arch_arg", 0), 0);
    EXPECT_EQ(RDEBUG_ask_flag("arch_env", 0), 1);
}

TEST(Stkdbg, RecordFilledOnce)
{
    SYS_init_basics();
    STKDBG_init_module();
    EXPECT_EQ(STKDBG__global_state.shredding, MACH__checking_level > 0 ? 1 : 0);
    EXPECT_EQ(STKDBG__global_state.setting_a, 512);
    EXPECT_EQ(STKDBG__global_state.setting_b, 0);
    EXPECT_EQ(STKDBG__global_state.setting_c, 20);
    // Both values are changed between the two starts. At checking level 0 shredding goes from 0 to
    // 1; at a higher level it was 1 already, so there only setting_a, 7 in place of 512, shows
    // that the second call fills in nothing.
    STKDBG_set_shredding_state(1);
    STKDBG__global_state.setting_a = 7;
    STKDBG_init_module(); // once only
    EXPECT_EQ(STKDBG__global_state.shredding, 1);
    EXPECT_EQ(STKDBG__global_state.setting_a, 7);
}

} // namespace
