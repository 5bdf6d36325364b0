// The zarv program end to end (scripted standard input, screens compared with the texts the
// program must show) and the session routines poster_, vernum_ and logoff_.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sstream>
#include <string>
#include <vector>

#include "machine_data/model/mdarrays.h"
#include "machine_data/model/session.h"
#include "tools/kv_test_support.h"

extern char **environ;

namespace {

struct ZarvRun {
    std::string out;
    int status = -1;
};

std::string tmp(const std::string &name) { return std::string(std::getenv("KVII_TMP_DIR")) + "/" + name; }

/* Runs zarv with the arguments and standard input; returns its standard output and exit status. */
ZarvRun run_zarv(const std::vector<std::string> &args, const std::string &input)
{
    const std::string in = tmp("zarv_in.txt");
    const std::string out = tmp("zarv_out.txt");
    std::ofstream(in, std::ios::binary) << input;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const std::string zarv = kvtest::staged(KV_ZARV_PATH);
    std::vector<std::string> argv_s{zarv};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The program runs at checking level 0: level 1 adds the argument module's trace lines.
    std::vector<std::string> env_s{"KVII_CHECKING_LEVEL=0"};
    // The foundation requires the root directory; an empty one finds no files.
    if (!std::getenv("KVII_ROOT_DIR")) {
        ::mkdir(tmp("root").c_str(), 0700);
        env_s.push_back("KVII_ROOT_DIR=" + tmp("root"));
    }
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "KVII_CHECKING_LEVEL=", 20) != 0)
            env_s.emplace_back(*e);
    std::vector<char *> envp;
    for (std::string &e : env_s)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ZarvRun r;
    EXPECT_EQ(posix_spawn(&pid, zarv.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    int ws = 0;
    EXPECT_EQ(waitpid(pid, &ws, 0), pid);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    std::ifstream f(out, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    r.out = ss.str();
    return r;
}

const std::string kStars = "****************************************************";

std::string help_box()
{
    return "\f\n" + kStars + "\n" + "* MACHINE DATA FILE GENERATION PROGRAM V16.0.3*\n" + kStars +
           "\n \n"
           " >zarv -h (provide help on running zarv)\n \n"
           " >zarv (start zarv session: create/edit mdfa)\n \n"
           " >zarv millx[.mdf[a]] (start zarv session: create/edit millx.mdf[a])\n \n"
           " >zarv -ou=mill_16.0.3[.mdfa] millx[.mdf[a]]\n"
           " (write current version mill_16.0.3.mdfa using millx.mdf[a])\n" +
           kStars + "\n \n";
}

/* The main menu: the title line of 24 characters, three items of width 24, the prompt. */
std::string main_menu(bool clear)
{
    std::string s = clear ? "\f" : "";
    s += "\n     ZARV VERSION 16.0.3\n\n";
    s += "  1. EDIT AN MDFA/MDF        \n";
    s += "  2. CREATE NEW MDFA         \n";
    s += "  3. TERMINATE               \n";
    s += "\nENTER SELECTION:\n";
    return s;
}

/* A form feed (the screen clear at start) before s. */
std::string cleared(const std::string &s)
{
    std::string r(1, '\f');
    r.append(s);
    return r;
}

const std::string kEndOfInput = "\n END OF INPUT - SESSION TERMINATED\n";
const std::string kEditPrompt =
    "FILE NAME (default extension:1st=mdfa, 2nd=mdf)\nMDFA/MDF TO EDIT?                              \n";

TEST(ZarvProgram, HelpSwitchPrintsTheHelpBoxOnly)
{
    for (const char *sw : {"-h", "-H=anything", "-h:x"}) {
        ZarvRun r = run_zarv({sw}, "");
        EXPECT_EQ(r.status, 0) << sw;
        // The screen is cleared at start, then the box (which starts with its own form feed).
        EXPECT_EQ(r.out, cleared(help_box())) << sw;
    }
}

TEST(ZarvProgram, InvalidCommandLinesFailWithTheMessage)
{
    const std::vector<std::vector<std::string>> cases = {
        {"mill", "drill"}, {"-ou=out"}, {"-ou"}, {"a", "b", "-ou=c"}};
    for (const auto &args : cases) {
        ZarvRun r = run_zarv(args, "3\n");
        EXPECT_NE(r.status, 0) << args[0];
        EXPECT_EQ(r.out, "\f***INVALID COMMAND LINE, GET HELP (>zarv -h)\n") << args[0];
    }
}

TEST(ZarvProgram, TerminateEndsTheSession)
{
    ZarvRun r = run_zarv({}, "3\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cleared(main_menu(true)));
}

TEST(ZarvProgram, OutOfRangeAndEmptyAnswersShowTheMenuAgain)
{
    // 7 is asked again at the prompt only; an empty answer (no default) shows the menu again.
    ZarvRun r = run_zarv({}, "7\n\n3\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cleared(main_menu(true) + "ENTER SELECTION:\n" + main_menu(true)));
}

TEST(ZarvProgram, EndOfInputEndsTheSessionWithAMessage)
{
    ZarvRun r = run_zarv({}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cleared(main_menu(true) + kEndOfInput));
    // Also in the middle of a line without its newline, and with CRLF input before it.
    r = run_zarv({}, "9\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cleared(main_menu(true) + "ENTER SELECTION:\n" + kEndOfInput));
}

TEST(ZarvProgram, AFailedPassKeepsItsMessageAboveTheMenu)
{
    // A pass that fails leaves its message on the screen; the menu comes back without clearing.
    ZarvRun r = run_zarv({}, "1\nmissing\n3\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cleared(main_menu(true) + kEditPrompt +
                             "**missing.mdfa**\n**FILE DOES NOT EXIST, CANNOT EDIT**\n" +
                             main_menu(false)));
}

TEST(ZarvProgram, AFileArgumentSkipsTheFirstMenu)
{
    ZarvRun r = run_zarv({"mill.mdf"}, "3\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cleared("**mill.mdf**\n**.mdf CANNOT BE CREATED**\n" + main_menu(false)));
    // Batch mode makes one pass and never shows the menu; writing nothing fails.
    r = run_zarv({"mill", "-ou=out"}, "");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, cleared("**mill.mdfa**\n**FILE DOES NOT EXIST, CANNOT EDIT**\n"));
}

TEST(ZarvProgram, BatchConvertsIntoTheCurrentVersion)
{
    {
        std::ofstream in(tmp("mill.mdfa"));
        in << "C0,$$ZARV REL = 11.0.8, DATA UNITS = inches\nI1,0 \nI8005,1108\n";
    }
    ZarvRun r = run_zarv({"mill", "-ou=out"}, "");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, cleared(""));
    std::ifstream out(tmp("out.mdfa"));
    std::string first, line;
    std::getline(out, first);
    EXPECT_EQ(first.substr(0, 43), "C0,$$ZARV REL = 16.0.3, DATA UNITS = inches");
    bool version = false;
    while (std::getline(out, line))
        version = version || line.rfind("I8005,1603", 0) == 0;
    EXPECT_TRUE(version);
    // The refused output name writes nothing and fails.
    r = run_zarv({"mill", "-ou=out.mdf"}, "");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, cleared("**out.mdf**\n**.mdf CANNOT BE CREATED**\n"));
}

TEST(Session, VersionText)
{
    char text[8];
    std::memset(text, 'x', sizeof text);
    vernum_(text, 8);
    EXPECT_EQ(std::string(text, 8), "16.0.3  ");
    EXPECT_EQ(revcom_.version, 1603);
}

TEST(Session, PosterPrintsOnlyNegativeStatusesUnlessSuppressed)
{
    testing::internal::CaptureStdout();
    const int32_t positive = 5;
    poster_(&positive);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    lcomon_.l[694 - 1] = 1;
    const int32_t negative = -23;
    testing::internal::CaptureStdout();
    poster_(&negative);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
