/*
 * Tests of the replaceable output hooks: list device defaults and replacements, the list
 * printer, user-interface updates and the TSERR error reports.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <torvo/uistubs.h>

#include "tools/kv_test_support.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(UiStubs, DefaultListDeviceWritesToStandardOutput)
{
    // The Fortran-style entry points take their arguments by address. A length of 5 cuts the
    // 11-character text to "abcde", and the device adds the newline.
    int length = 5, status = -1;
    CaptureStdout();
    g511c_();
    g514_(&length, "abcdefghijk", &status);
    char line[] = "a text line";
    LISTUI_add_iti_line(line);
    LISTUI_add_iti_line(nullptr);
    // The result is the number of characters printed: "42-x" and the newline make 5. The null line
    // before it adds nothing to the output.
    EXPECT_EQ(listUIprintf("%d-%s\n", 42, "x"), 5);
    EXPECT_EQ(GetCapturedStdout(), "abcde\na text line\n42-x\n");
    EXPECT_EQ(status, 0);
}

std::string written;
int opens = 0;
void my_open() { ++opens; }
int my_write(int length, const char *text)
{
    // Copies by length, because the text passed on is longer than the part to be written: "xyzzy"
    // with a length of 3.
    written.assign(text, size_t(length));
    // An unusual value, so that the test can recognise it when it comes back as the status.
    return 17;
}
std::string added;
void my_add(UISTUBS_text_t line) { added = line; }
std::string printed;
int my_printer(const char *format, va_list args)
{
    // The offset of 100 sets this result apart from the default printer's: "n=7" has 3 characters
    // and returns 103.
    printed = kvtest::vformatted(format, args);
    return int(printed.size()) + 100;
}

TEST(UiStubs, ReplacedHooksReceiveTheCalls)
{
    UISTUBS_set_list_device_procs(my_open, my_write, my_add);
    int length = 3, status = 0;
    g511c_();
    g514_(&length, "xyzzy", &status);
    char line[] = "line";
    LISTUI_add_iti_line(line);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(written, "xyz");
    EXPECT_EQ(status, 17);
    EXPECT_EQ(added, "line");
    listUIprintf_register(my_printer);
    EXPECT_EQ(listUIprintf("n=%d", 7), 103);
    EXPECT_EQ(printed, "n=7");
    /* null procedures restore the defaults */
    UISTUBS_set_list_device_procs(nullptr, nullptr, nullptr);
    CaptureStdout();
    g514_(&length, "xyzzy", &status);
    // The length is still 3. The text now reaches standard output with a newline, which the
    // replaced procedure did not see.
    EXPECT_EQ(GetCapturedStdout(), "xyz\n");
}

int updates = 0, last_layer = -1;
void my_update() { ++updates; }
void my_layer(int layer) { last_layer = layer; }

TEST(UiStubs, UpdatesRunOnlyWhenSet)
{
    int layer = 9;
    // Called while no hook is set, to show that this is harmless; the count stays at 0 until the
    // hooks are registered.
    bui_ftn_update_ui_();
    bui_ftn_work_layer_update_ui_(&layer);
    EXPECT_EQ(updates, 0);
    UISTUBS_set_bui_update_ui(my_update, my_layer);
    bui_ftn_update_ui_();
    bui_ftn_work_layer_update_ui_(&layer);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(last_layer, 9);
}

std::string message_text;
uint32_t message_count = 0;
int my_message(const CMSG *message)
{
    message_count = message->count;
    // The text is taken by its count, without relying on a terminating null.
    message_text.assign(message->text, message->count);
    return 5;
}
int reports = 0;
// Combines the call number with the item count, so one value proves both: the first call with 3
// items gives 1 + 30 = 31.
int my_report(const void *, int count) { return ++reports + count * 10; }
kv_logical first_answer = 0;
int first_tries = 0;
kv_logical my_first_try(int, const void *)
{
    ++first_tries;
    return first_answer;
}

TEST(UiStubs, ErrorReportsGoToTheirMethods)
{
    int severity = 1, length = 200;
    std::string long_text(250, 'q');
    // Expects that no method was registered earlier in this process, so it has to come before the
    // registration.
    EXPECT_EQ(tserr_(&severity, &length, long_text.c_str(), 250), 0); /* no method yet */
    TSERR_register_output_methods(my_message, my_report, my_first_try);
    EXPECT_EQ(tserr_(&severity, &length, long_text.c_str(), 250), 5);
    // The stated length of 200 is cut to the 132 characters one message holds.
    EXPECT_EQ(message_count, 132u);
    EXPECT_EQ(message_text, std::string(132, 'q'));
    /* a first try that declines passes to the report method */
    EXPECT_EQ(TSERR_report_error(1, "data", 3), 31);
    EXPECT_EQ(first_tries, 1);
    first_answer = 1;
    // This time the first try accepts, its answer is the result, and the report method is not
    // reached, so its count stays at 1.
    EXPECT_EQ(TSERR_report_error(1, "data", 3), 1);
    EXPECT_EQ(reports, 1);
}

TEST(UiStubs, SeverityTwoEndsTheProcess)
{
    // The statement runs in a child process, so neither the exit nor the methods registered in the
    // next case reach the test program itself.
    EXPECT_EXIT(TSERR_report_error(2, "fatal", 1), ::testing::ExitedWithCode(1), "");
    // the report method answers first, then the process ends
    EXPECT_EXIT(
        {
            TSERR_register_output_methods(my_message, [](const void *data, int count) {
                // Here the count is the length of the data in bytes. The text goes to standard
                // error because that is the stream the death test matches.
                std::fprintf(stderr, "reported %.*s\n", count, static_cast<const char *>(data));
                return 0;
            }, nullptr);
            TSERR_report_error(2, "fatal", 5);
        },
        ::testing::ExitedWithCode(1), "^reported fatal\n$");
    int severity = 2, length = 4;
    // The Fortran entry point ends the process at severity 2 as well, with the same exit code.
    EXPECT_EXIT(tserr_(&severity, &length, "stop", 4), ::testing::ExitedWithCode(1), "");
}

} // namespace
