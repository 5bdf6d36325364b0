// Command-line arguments and counted strings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <torvo/arg.h>
#include <torvo/cmsg.h>
#include <torvo/error.h>
#include <torvo/sys.h>

#include "tools/kv_test_support.h"

namespace {

using kvtest::cm;
using kvtest::str;

// Builds an argument vector and starts the argument module on it. argv_ points into the strings of
// storage_, so both are members and last for the whole test.
class ArgTest : public ::testing::Test {
protected:
    void start(std::initializer_list<const char *> args)
    {
        // All strings are stored before any pointer is taken. Growing the vector can move the
        // strings, and the characters of a short one move with it, so pointers taken in this loop
        // could dangle.
        for (const char *a : args)
            storage_.emplace_back(a);
        for (std::string &s : storage_)
            argv_.push_back(s.data());
        // The vector ends with a null pointer, as main's does, and the count passed below leaves
        // it out.
        argv_.push_back(nullptr);
        SYS_init_basics();
        ARG_init_module(static_cast<int>(argv_.size() - 1), argv_.data());
    }
    std::vector<std::string> storage_;
    std::vector<char *> argv_;
};

TEST_F(ArgTest, SwitchesArgumentsAndCount)
{
    start({"/opt/bin/prog", "-ou=x.mdf", "file"});
    int status = -1;
    // The number is the shortest abbreviation allowed: "-ou" matches "output" with a minimum of 2
    // and is not found with 3.
    EXPECT_STREQ(ARG_get_switch("output", 2, &status), "x.mdf");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ARG_get_switch("output", 3, &status), nullptr);
    EXPECT_EQ(status, ARG_ERR_SWITCH_NOT_FOUND);
    // The count leaves out the program name and the switches, so only "file" is counted, and it is
    // argument 1.
    EXPECT_EQ(ARG_get_count(), 1);
    EXPECT_STREQ(ARG_get_argument(1), "file");
    EXPECT_STREQ(ARG_get_argument(0), "/opt/bin/prog");
    EXPECT_EQ(ARG_get_argument(2), nullptr);
    EXPECT_STREQ(ARG_get_program_name(), "prog");
    EXPECT_STREQ(ERROR_decode(ARG_ERR_BUFFER_TOO_SMALL), "Fortran Buffer too Small for value");
}

// The search prints its steps only with the debug token "arch_arg" on, at checking level 1 or
// more; without the token nothing is printed.
TEST_F(ArgTest, DebugPrintsOnlyWithItsToken)
{
    const char *level = std::getenv("KVII_CHECKING_LEVEL");
    const bool checking = level && std::strcmp(level, "0") != 0;
    // The pass without the token has to come first, because the variable set for the second pass
    // stays in the process environment.
    for (bool token : {false, true}) {
        if (token) {
            setenv("KVII_DEBUG", "arch_arg", 1);
            // Ends the library so that start() initialises it again with the new variable set. The
            // vectors are emptied because start() appends to them.
            SYS_terminate();
            storage_.clear();
            argv_.clear();
        }
        start({"prog", "-ou=x"});
        testing::internal::CaptureStdout();
        int status = -1;
        ARG_get_switch("ou", 2, &status);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        // The token alone is not enough: with the checking level unset or "0", the second pass
        // must stay silent too.
        if (token && checking)
            EXPECT_NE(out.find("Argument module looking for switch :ou:\n"), std::string::npos) << out;
        else
            EXPECT_EQ(out, "") << "token " << token;
    }
}

TEST_F(ArgTest, SwitchMatchingRules)
{
    start({"prog", "-H", "-outputx", "-Level:3", "-level=4", "-o"});
    int status = -1;
    // Names match in any letter case, and a colon separates a value as well as an equals sign:
    // "-Level:3" is found as "LEVEL" with the value "3".
    EXPECT_EQ(ARG_get_switch("h", 1, &status), nullptr);
    EXPECT_EQ(status, 1); // present without a value
    EXPECT_EQ(ARG_get_switch("output", 6, &status), nullptr);
    EXPECT_EQ(status, ARG_ERR_SWITCH_NOT_FOUND); // "x" follows the full name
    EXPECT_STREQ(ARG_get_switch("LEVEL", 3, &status), "3"); // first occurrence wins
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ARG_get_switch("output", 1, &status), nullptr);
    EXPECT_EQ(status, 1); // "-o" is an abbreviation of at least one character
}

TEST_F(ArgTest, FortranCallableCapacities)
{
    std::string long_value(200, 'v');
    std::string long_switch = "-long=" + long_value;
    start({"prog", "abcd", "-sw=abcd", long_switch.c_str(), long_value.c_str()});
    CMSG out{};
    const struct {
        const char *what;
        int n_or_min;
        int capacity;
        const char *expect;
        int status;
    } cases[] = {
        {"argument", 1, 4, "abc", ARG_ERR_BUFFER_TOO_SMALL},
        {"argument", 1, 5, "abcd", 0},
        {"argument", 9, 5, "", ARG_ERR_ARGUMENT_NOT_FOUND},
        {"switch", 2, 4, "abcd", 0}, // exactly the capacity: whole
        {"switch", 2, 3, "ab", ARG_ERR_BUFFER_TOO_SMALL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " capacity " + std::to_string(c.capacity));
        int status;
        if (std::strcmp(c.what, "argument") == 0) {
            status = arg_ftn_get_argument_(&c.n_or_min, &c.capacity, &out);
        } else {
            CMSG name = cm("sw");
            status = arg_ftn_get_switch_(&name, &c.n_or_min, &c.capacity, &out);
        }
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(str(out), c.expect);
        // The text is terminated after its count in each case, including the cut ones and the
        // empty result of a missing argument.
        EXPECT_EQ(out.text[out.count], '\0');
    }
    CMSG name = cm("missing");
    int minimum = 1, capacity = 10;
    EXPECT_EQ(arg_ftn_get_switch_(&name, &minimum, &capacity, &out), ARG_ERR_SWITCH_NOT_FOUND);
    EXPECT_EQ(out.count, 0u);
}

TEST_F(ArgTest, CapacityAbove132NeverOverrunsTheRecord)
{
    std::string long_value(200, 'v');
    std::string long_switch = "-long=" + long_value;
    start({"prog", long_switch.c_str(), long_value.c_str()});
    struct Guarded {
        CMSG out;
        char guard[64];
    } g;
    std::memset(&g, 0x5a, sizeof g);
    // The capacity claims far more than the record holds. The 200-character value must be cut at
    // 132 and reported as too small a buffer, with the guard bytes behind the record unchanged.
    int n = 1, capacity = 1000;
    EXPECT_EQ(arg_ftn_get_argument_(&n, &capacity, &g.out), ARG_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(g.out.count, 132u);
    CMSG name = cm("long");
    int minimum = 4;
    EXPECT_EQ(arg_ftn_get_switch_(&name, &minimum, &capacity, &g.out), ARG_ERR_BUFFER_TOO_SMALL);
    EXPECT_LE(g.out.count, 132u);
    for (char c : g.guard)
        ASSERT_EQ(c, 0x5a);
}

TEST(Cmsg, ConversionsAndLimits)
{
    SYS_init_basics();
    CMSG c{};
    std::string t132(132, 'x');
    // 132 characters is the longest text accepted, and there is still a place behind it for the
    // NUL. One more is refused as a whole, not cut, so the earlier contents remain.
    EXPECT_EQ(CMSG_convert_c_to_cmsg(t132.c_str(), &c), 0);
    EXPECT_EQ(c.count, 132u);
    EXPECT_EQ(c.text[132], '\0');
    std::string t133(133, 'y');
    EXPECT_EQ(CMSG_convert_c_to_cmsg(t133.c_str(), &c), CMSG_ERR_TOO_LONG);
    EXPECT_EQ(c.count, 132u);
    EXPECT_EQ(c.text[0], 'x'); // untouched
    EXPECT_EQ(CMSG_convert_c_to_cmsg(nullptr, &c), CMSG_ERR_SOURCE_NULL);
    EXPECT_EQ(CMSG_convert_c_to_cmsg("a", nullptr), CMSG_ERR_DEST_NULL);

    EXPECT_EQ(CMSG_convert_c_to_cmsg("", &c), 0);
    EXPECT_EQ(c.count, 0u);
    EXPECT_EQ(c.text[0], '\0');

    char out[140];
    // A count above 132 can't belong to a valid record and is reported before the text is used.
    c.count = 133;
    EXPECT_EQ(CMSG_convert_cmsg_to_c(&c, out), CMSG_ERR_CORRUPT);
    std::memcpy(c.text, "abc\0e", 5);
    c.count = 5;
    std::memset(out, 'z', sizeof out);
    // Copying stops at the NUL inside the text, and the places up to the count are cleared: out[3]
    // to out[5] are NUL where the buffer held 'z', and the 'e' is not carried over.
    EXPECT_EQ(CMSG_convert_cmsg_to_c(&c, out), 0);
    EXPECT_STREQ(out, "abc");
    for (int i = 3; i <= 5; ++i)
        EXPECT_EQ(out[i], '\0');
    EXPECT_EQ(CMSG_convert_cmsg_to_c(nullptr, out), CMSG_ERR_SOURCE_NULL);

    char ints[8] = {'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q'};
    // Copies the two characters without a terminator, so the third byte is still 'q'. The opposite
    // call takes an explicit length and does add the NUL; a negative length gives an empty string.
    CMSG_convert_c_to_int("ab", ints);
    EXPECT_EQ(std::string(ints, 3), "abq");
    CMSG_convert_int_to_c(2, "xyz", out);
    EXPECT_STREQ(out, "xy");
    CMSG_convert_int_to_c(-1, "xyz", out);
    EXPECT_STREQ(out, "");
    EXPECT_STREQ(ERROR_decode(CMSG_ERR_TOO_LONG), "The input string is longer then L_SPEC");
}

} // namespace
