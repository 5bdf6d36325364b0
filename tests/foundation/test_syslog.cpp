// System log: name, exclusive creation, header, reports, keep policy, summary, collapse.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sys.h>

#include "foundation/error_internal.h"
#include "tools/kv_regex.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::read_file;
using kvtest::tmp_dir;

// Checks the system log from its creation to the end of the process, by reading the files and the
// standard error text that the error module produces. SYS_init_cmain opens a log, SYS_init_basics
// does not, and the tests then raise notes and errors in both states. Cases that end the process
// run in a child under EXPECT_EXIT, and the parent inspects what the child left. For that,
// syslogs_in lists the names in a directory that end in ".syslog", and gives an empty list when
// the directory cannot be opened.
std::vector<std::string> syslogs_in(const std::string &dir)
{
    std::vector<std::string> found;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            // The suffix is seven characters long, so the size test keeps the subtraction from
            // wrapping round on short names. A file called just ".syslog" is not counted, while
            // "a.syslog" is.
            if (n.size() > 7 && n.compare(n.size() - 7, 7, ".syslog") == 0)
                found.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    return found;
}

// The start-up call takes a writable argument vector, hence arrays and not literals. The log name
// is built from the last path component, "zarvtest".
char prog_name[] = "/usr/local/bin/zarvtest";
char *test_argv[] = {prog_name, nullptr};

TEST(SysLog, CreatedExclusivelyWithNameHeaderAndMode)
{
    SYS_init_cmain(1, test_argv);
    std::string name = ERROR_ask_system_log();
    const std::string pattern = tmp_dir() + "/zarvtest[0-9a-f]+\\.syslog";
    EXPECT_TRUE(kvtest::regex_match(name, pattern)) << name;
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link in place of the log would fail the
    // regular-file check instead of being followed.
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string log = read_file(name);
    std::string header = std::string("*** system log created by ") + MACH_ask_username() + " on ";
    EXPECT_EQ(log.compare(0, header.size(), header), 0) << log;
    // The calendar form carries its own newline, so an empty line follows.
    EXPECT_TRUE(kvtest::regex_search(log, " on [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} "
                                         "[0-9:]{8} [0-9]{4}\n\nNode Name    :- "));
    EXPECT_NE(log.find(std::string("Node Name    :- ") + MACH_ask_nodename() + "\n"),
              std::string::npos);
    EXPECT_NE(log.find("Machine type :- Intel x86 Level "), std::string::npos);
    EXPECT_NE(log.find("OS           :- Windows NT "), std::string::npos);
    EXPECT_NE(log.find("error was compiled with CHECKING_COMPILE = 1\n"), std::string::npos);
    EXPECT_EQ(ERROR_ask_log_file_status(), MACH__checking_level >= 1 ? 2 : 3);
    EXPECT_EQ(ERROR_ask_traceback(), 1);
}

TEST(SysLog, TakenNameGetsNextStampAndNothingIsDeletedOrFollowed)
{
    SYS_init_basics();
    std::string dir = tmp_dir();
    std::string victim = dir + "/victim";
    { std::ofstream(victim) << "keep me"; }
    std::string taken = dir + "/prog1f.syslog";
    ASSERT_EQ(symlink(victim.c_str(), taken.c_str()), 0);
    { std::ofstream(dir + "/prog20.syslog") << "someone else's"; }

    char name[1024];
    // Stamp 1f is taken by a link and 20 by a file. The stamp counts up in hexadecimal, 1f, 20,
    // 21, until a name is free. A link counts as taken, so its target must keep its content.
    ERROR__create_log_name(dir.c_str(), "prog", 0x1f, name, sizeof name);
    EXPECT_EQ(std::string(name), dir + "/prog21.syslog");
    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_EQ(read_file(dir + "/prog20.syslog"), "someone else's");
    struct stat st {};
    ASSERT_EQ(lstat(taken.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SysLog, ReportLinesOfErrorsNotesAndInternalErrors)
{
    SYS_init_cmain(1, test_argv);
    ERROR_set_traceback(0);
    // The report of an error starts with the current errno, so it is set to a known value for the
    // "errno=0" line expected below.
    errno = 0;
    kv::catch_errors([] { ERROR_raise("x.c", 12, 1500, "bad %s", "thing"); });
    ERROR_note("y.c", 7, "just saying\n");
    kv::catch_errors([] { ERROR_internal("z.c", 3, "Assertion failed: %s", "condition"); });
    std::string log = read_file(ERROR_ask_system_log());
    EXPECT_NE(log.find("errno=0\n*** ERROR code 1500 in line 12 of x.c\n+++ bad thing\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("*** NOTE:: in line 7 of y.c\n+++ just saying\n"), std::string::npos);
    EXPECT_NE(log.find("*** INTERNAL ERROR in line 3 of z.c\n+++ Assertion failed: condition\n"),
              std::string::npos);
}

TEST(SysLog, TraceBackWrittenForErrorsWhenSwitchedOn)
{
    SYS_init_cmain(1, test_argv);
    // Nothing switches the trace back on here: a full start leaves it on. The first frame must
    // come directly after the message line, as "[ 1]" and an address of at least eight hexadecimal
    // digits.
    kv::catch_errors([] { ERROR_raise("x.c", 12, 1500, "traced"); });
    std::string log = read_file(ERROR_ask_system_log());
    EXPECT_TRUE(kvtest::regex_search(log, "\\+\\+\\+ traced\n\\[ 1\\] [0-9a-f]{8,}  "))
        << log;
}

struct PolicyCase {
    const char *name;
    // The variable is set to an empty value, so its presence alone has to keep the log.
    bool keep_variable;
    int level;
    int notes;
    int errors;
    bool acknowledge;
    bool kept;
    const char *summary; // expected on standard error, or "" for nothing
};

void run_policy_child(const PolicyCase &c, const std::string &dir)
{
    // The environment is prepared before the start, because the start reads the directory and the
    // checking level from it. The function ends in exit and does not return, which EXPECT_EXIT
    // needs, and the exit is what triggers the keep decision and the summary.
    setenv("KVII_TMP_DIR", dir.c_str(), 1);
    setenv("KVII_CHECKING_LEVEL", c.level ? "1" : "0", 1);
    if (c.keep_variable)
        setenv("KVII_KEEP_SYSTEM_LOG", "", 1);
    else
        unsetenv("KVII_KEEP_SYSTEM_LOG");
    SYS_init_cmain(1, test_argv);
    for (int i = 0; i < c.notes; ++i)
        ERROR_note("n.c", 1, "note");
    for (int i = 0; i < c.errors; ++i) {
        kv::catch_errors([] { ERROR_raise("e.c", 1, 1700, "error"); });
        // Each error is acknowledged right after it was caught. The acknowledged_error case then
        // expects neither a log nor a summary, although an error was raised.
        if (c.acknowledge)
            ERROR_acknowledge_handled();
    }
    std::exit(0);
}

TEST(SysLog, KeepPolicyAndExitSummary)
{
    // A note keeps the log at level 1 but not at level 0, and an error that was not acknowledged
    // keeps it even at level 0. The keep variable preserves the log of a quiet run without
    // printing a summary. The texts also pin the singular and plural forms, as in "1 note and 0
    // errors".
    const PolicyCase cases[] = {
        {"notes_level0", false, 0, 1, 0, false, false, ""},
        {"notes_level1", false, 1, 1, 0, false, true,
         "==================================================\n"
         "There were 1 note and 0 errors during this run\n"
         "Please see log file in "},
        {"error_level0", false, 0, 0, 1, false, true,
         "There were 0 notes and 1 error during this run\n"},
        {"acknowledged_error", false, 0, 0, 1, true, false, ""},
        {"keep_variable_quiet_run", true, 0, 0, 0, false, true, ""},
        {"two_errors", false, 0, 2, 2, false, true,
         "There were 2 notes and 2 errors during this run\n"},
    };
    for (const PolicyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a directory of its own, so the count of logs below cannot include one
        // left by another case.
        std::string dir = tmp_dir() + "/" + c.name;
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        // The expected text is a regular expression, and an empty one would match any output.
        // Cases that must stay silent therefore use "^$".
        if (*c.summary)
            EXPECT_EXIT(run_policy_child(c, dir), ::testing::ExitedWithCode(0), c.summary);
        else
            EXPECT_EXIT(run_policy_child(c, dir), ::testing::ExitedWithCode(0), "^$");
        auto logs = syslogs_in(dir);
        EXPECT_EQ(logs.size(), c.kept ? 1u : 0u);
        if (c.kept && !logs.empty()) {
            EXPECT_NE(read_file(logs[0]).find("@@@ End of session "), std::string::npos);
        }
    }
}

TEST(SysLog, WritingBeforeTheLogExistsFallsBackToStderrOnce)
{
    testing::internal::CaptureStderr();
    ERROR_lprintf("first %d\n", 1);
    ERROR_lprintf("second\n");
    // No module has been started here. The comparison covers the whole output, so it proves that
    // the banner comes before the first line and is not repeated for the second.
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "*** ERROR system never initialised, sending output to stderr ***\n"
                   "first 1\nsecond\n");
}

/* A full start in a locale: nothing on standard error; the text module's note on a code set
   it does not support (C.UTF-8) goes into the log, marked, after the header and before the
   code set line, which is written once the log exists. */
class StartupNotes : public ::testing::TestWithParam<const char *> {};

TEST_P(StartupNotes, NormalStartWritesNothingOnStderrAndNotesGoIntoTheLog)
{
    const std::string locale = GetParam();
    setenv("LC_ALL", locale.c_str(), 1);
    testing::internal::CaptureStderr();
    SYS_init_cmain(1, test_argv);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string log = read_file(ERROR_ask_system_log());
    const size_t header_end = log.find("error was compiled with CHECKING_COMPILE = 1\n");
    const size_t opening = log.find("*** start-up notes, raised before this log was opened:\n");
    const size_t note = log.find("*** NOTE:: in line ");
    const size_t text = log.find(
        "+++ The locale you are in is not supported, it has been set to ASCII\n");
    const size_t closing = log.find("*** end of start-up notes\n");
    const size_t codeset = log.find("Session is running in codeset ");
    ASSERT_NE(header_end, std::string::npos) << log;
    ASSERT_NE(codeset, std::string::npos) << log;
    // The plain C locale raises no note, so the log must have no start-up section at all, and the
    // order checks below do not apply.
    if (locale == "C") {
        EXPECT_EQ(opening, std::string::npos) << log;
        EXPECT_EQ(text, std::string::npos) << log;
        return;
    }
    ASSERT_NE(opening, std::string::npos) << log;
    EXPECT_LT(header_end, opening);
    EXPECT_LT(opening, note);
    // The left side is the position just after the line break that ends the note's first line, so
    // the text must begin on the very next line.
    EXPECT_EQ(note + log.substr(note).find('\n') + 1, text) << "the report's two lines";
    EXPECT_LT(text, closing);
    EXPECT_LT(closing, codeset);
    int notes = 0, errors = 0, internals = 0;
    ERROR_ask_statistics(&notes, &errors, &internals);
    EXPECT_EQ(notes, 1);
}

INSTANTIATE_TEST_SUITE_P(Locales, StartupNotes, ::testing::Values("C.UTF-8", "C"),
                         [](const auto &info) {
                             // Test name suffixes may hold only letters, digits and underscores,
                             // so "C.UTF-8" cannot be used as it stands.
                             return std::string(info.param) == "C" ? "C" : "Utf8";
                         });

TEST(SysLog, HeldNotesGoToStderrBeforeAnErrorAndAtAnExit)
{
    SYS_init_basics();
    ERROR_set_traceback(0);
    // From here notes are kept back as long as no log exists. An error releases them: first the
    // banner, then the notes in the order they were raised, then the error itself. The line
    // written later gets no second banner.
    ERROR__hold_startup_notes();
    testing::internal::CaptureStderr();
    ERROR_note("a.c", 1, "first note");
    ERROR_note("b.c", 2, "second note");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "held while no log exists";
    testing::internal::CaptureStderr();
    kv::catch_errors([] {
        // Set inside the lambda, directly before the raise, so that no call in between can change
        // the value the report prints.
        errno = 0;
        ERROR_raise("c.c", 3, 1500, "the error");
    });
    ERROR_lprintf("later\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "*** ERROR system never initialised, sending output to stderr ***\n"
              "*** NOTE:: in line 1 of a.c\n+++ first note\n"
              "*** NOTE:: in line 2 of b.c\n+++ second note\n"
              "errno=0\n*** ERROR code 1500 in line 3 of c.c\n+++ the error\n"
              "later\n");
    // The child below inherits this process's error state, and its pattern allows nothing after
    // the held note, so the error is acknowledged first.
    ERROR_acknowledge_handled();

    // An exit while notes are held (a start-up step that stops the program) shows them.
    EXPECT_EXIT(
        {
            ERROR_system_log = nullptr;
            ERROR__hold_startup_notes();
            ERROR_note("d.c", 4, "held at exit");
            std::exit(1);
        },
        ::testing::ExitedWithCode(1),
        "^\\*\\*\\* ERROR system never initialised, sending output to stderr \\*\\*\\*\n"
        "\\*\\*\\* NOTE:: in line 4 of d.c\n\\+\\+\\+ held at exit\n$");
}

/* A program that starts only the basic modules opens no log: a note it raises (the text
   module's word on a UTF-8 locale, for one) is one line on standard error, marked as a note,
   with neither the banner of a missing log nor a trace back; an error still gets both. */
TEST(SysLog, ANoteWhereNoLogWillOpenIsOneLineOnStderr)
{
    EXPECT_EXIT(
        {
            setenv("LC_ALL", "C.UTF-8", 1);
            SYS_init_basics();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\*\\*\\* NOTE:: The locale you are in is not supported, it has been set to ASCII\n$");

    SYS_init_basics();
    ERROR_set_traceback(1);
    int notes = 0, errors = 0, internals = 0;
    // The start may already have counted a note, depending on the locale, so the check below
    // compares with this value and not with 1.
    ERROR_ask_statistics(&notes, &errors, &internals);
    testing::internal::CaptureStderr();
    ERROR_note("a.c", 7, "first line\nsecond line");
    // The line break inside the message becomes a space, which keeps the note to one line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "*** NOTE:: first line second line\n");
    int notes_after = 0;
    ERROR_ask_statistics(&notes_after, &errors, &internals);
    EXPECT_EQ(notes_after, notes + 1) << "still counted";

    testing::internal::CaptureStderr();
    kv::catch_errors([] { ERROR_raise("c.c", 3, 1500, "the error"); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("*** ERROR system never initialised, sending output to stderr ***\n", 0), 0u)
        << err;
    EXPECT_NE(err.find("+++ the error\n"), std::string::npos) << err;
    ERROR_acknowledge_handled();
}

TEST(SysLog, LogNameLengthLimit)
{
    ERROR_set_system_log("kept_name");
    // A name of 255 characters is refused and one of 254 accepted. A refused name, like an empty
    // one, leaves the earlier name in force.
    ERROR_set_system_log(std::string(255, 'n').c_str());
    EXPECT_STREQ(ERROR_ask_system_log(), "kept_name");
    ERROR_set_system_log("");
    EXPECT_STREQ(ERROR_ask_system_log(), "kept_name");
    std::string longest(254, 'l');
    ERROR_set_system_log(longest.c_str());
    EXPECT_EQ(std::string(ERROR_ask_system_log()), longest);
}

TEST(SysLog, CopyTailOfLogLeavesWritePosition)
{
    SYS_init_cmain(1, test_argv);
    ERROR_lprintf("marker line\n");
    FILE *log = ERROR_ask_system_log_stream();
    // Copying has to read from the same stream that the log is written to, so the position must be
    // put back or the next report would land in the wrong place.
    long before = ftell(log);
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    EXPECT_EQ(ERROR_log_file_to_stream(1 << 20, out), 0);
    // The buffer and size of a memory stream are valid once it has been closed or flushed, so
    // closing comes before the comparison. The buffer then belongs to the caller.
    fclose(out);
    EXPECT_EQ(ftell(log), before);
    EXPECT_EQ(std::string(buffer, size), read_file(ERROR_ask_system_log()));
    free(buffer);

    out = open_memstream(&buffer, &size);
    // "marker line" and its line break are exactly 12 bytes, so this asks for just the last line.
    // The larger request above exceeds the log and yields all of it.
    ERROR_log_file_to_stream(12, out);
    fclose(out);
    EXPECT_EQ(std::string(buffer, size), "marker line\n");
    free(buffer);
}

TEST(SysLog, CollapseRunsRoutinesNewestFirstAndExits)
{
    EXPECT_EXIT(
        {
            SYS_init_cmain(1, test_argv);
            ERROR_set_collapse_routine([] { fputs("routine A\n", stderr); });
            ERROR_set_collapse_routine([] { fputs("routine B\n", stderr); });
            ERROR_collapse("c.c", 5, "falling %d", 1);
        },
        ::testing::ExitedWithCode(1),
        "====================\nFatal error detected\n====================\n"
        "routine B\nroutine A\n");
}

TEST(SysLog, SixthCollapseRoutineIsInternalError)
{
    SYS_init_basics();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ERROR_set_collapse_routine([] {}), i + 1);
    int code = kv::catch_errors([] { ERROR_set_collapse_routine([] {}); });
    EXPECT_EQ(code, ERROR_INTERNAL);
}

TEST(SysLog, HeaderWriteFailureStopsStartup)
{
    // This device can be opened but refuses writes as if the disk were full, so the failure
    // appears while the header is written and not at the open.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EXIT(
        {
            SYS_init_basics();
            ERROR_set_system_log("/dev/full");
            ERROR_init_module();
        },
        ::testing::ExitedWithCode(1),
        "Error writing the header information to the log file\n\"/dev/full\" even though");
}

TEST(SysLog, UnopenableLogFallsBackToDefaultName)
{
    SYS_init_basics();
    // The directory does not exist, so the open itself fails. Unlike a failed header write this
    // does not end the program: a message is printed and the default name is used.
    ERROR_set_system_log("/nonexistent-dir/x.syslog");
    testing::internal::CaptureStderr();
    ERROR_init_module();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Failed to open the log file \"/nonexistent-dir/x.syslog\".\n"),
              std::string::npos);
    EXPECT_STREQ(ERROR_ask_system_log(), "system_log");
    struct stat st {};
    EXPECT_EQ(stat("system_log", &st), 0); // in the current directory
}

} // namespace
