// Test kit for zarv end to end and for the file checks that go with it: running the program as a
// user would (standard input in, screens and exit status out), the records of a saved ASCII
// machine data file with its dates masked and what it changes against a golden file, summary
// listings with their dates masked, the screens of the main road written from the texts the
// program must show, the layouts of the editors' menus, status screens and value prompts, and the
// answers of the main road.
//
// Scratch files, padded texts and console routines run in process with a scripted standard input
// come from kv_test_support.h, which this kit includes. Every test program that runs zarv or
// checks its screens takes these helpers from here; none keeps a copy of its own.
#ifndef TESTS_TOOLS_ZARV_KIT_H
#define TESTS_TOOLS_ZARV_KIT_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kv_regex.h"
#include "tools/kv_test_support.h"

extern char **environ;

namespace kvtest {

// ---- running zarv ------------------------------------------------------------------------------

struct ZarvRun {
    std::string out;   // standard output: the screens
    std::string err;   // standard error
    int status = -1;   // exit status, 128 + n for a process ended by signal n
};

/* Options of one run: the folder it runs in (the private temporary folder when empty),
   environment settings that replace the test's own, and a time limit in seconds (0: none) after
   which a run that has not ended is killed, its status then 128 + SIGKILL. */
struct ZarvOptions {
    std::string dir;
    std::vector<std::string> env;
    int time_limit = 0;
};

#ifdef KV_ZARV_PATH
/* Starts zarv with the arguments, its standard streams and folder set up by fa, and returns its
   process id. The program runs at the test's own checking level (at level 1 a stray machine
   data entry ends it with an internal error), in the C locale, with an empty KVII_ROOT_DIR of
   its own; the settings in env replace these and the test's own of the same name. It starts with
   the interrupt, termination and hang-up requests at their default dispositions, whatever the
   test inherited, but for those in ignored, which it starts with ignored (as under nohup). */
inline pid_t spawn_zarv(const std::vector<std::string> &args, const posix_spawn_file_actions_t *fa,
                        const std::vector<std::string> &env = {},
                        const std::vector<int> &ignored = {})
{
    const std::string zarv = staged(KV_ZARV_PATH);
    std::vector<std::string> argv_s{zarv};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : argv_s)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string root = make_dir("zarv_root");
    std::vector<std::string> env_s{"LC_ALL=C", "KVII_ROOT_DIR=" + root};
    auto name_of = [](const std::string &e) { return e.substr(0, e.find('=') + 1); };
    for (const std::string &e : env) {
        env_s.erase(std::remove_if(env_s.begin(), env_s.end(),
                                   [&](const std::string &x) { return name_of(x) == name_of(e); }),
                    env_s.end());
        env_s.push_back(e);
    }
    for (char **e = environ; *e; ++e) {
        const std::string n = name_of(*e);
        const bool taken = std::any_of(env_s.begin(), env_s.end(),
                                       [&](const std::string &x) { return name_of(x) == n; });
        // settings that change what zarv reads or shows are left out unless asked for
        static const char *const dropped[] = {"KVII_RVX_REV_HISTORY=", "KVII_MDF_DIR=", "LANG=",
                                              "LANGUAGE="};
        const bool drop = std::any_of(std::begin(dropped), std::end(dropped),
                                      [&](const char *d) { return n == d; });
        if (!taken && !drop)
            env_s.emplace_back(*e);
    }
    std::vector<char *> envp;
    for (std::string &e : env_s)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // A spawned program keeps what its parent ignores and nothing else of its parent's
    // dispositions: the signals to ignore are ignored here for the spawn alone. They are blocked
    // meanwhile, so that one sent to the test while they are ignored is held and reaches the
    // test's own disposition afterwards; the program starts with the test's signal mask.
    sigset_t held, mask;
    sigemptyset(&held);
    for (const int sig : ignored)
        sigaddset(&held, sig);
    EXPECT_EQ(pthread_sigmask(SIG_BLOCK, &held, &mask), 0);
    std::vector<struct sigaction> kept(ignored.size());
    for (size_t i = 0; i < ignored.size(); ++i) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        EXPECT_EQ(sigaction(ignored[i], &ignore, &kept[i]), 0);
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        if (std::find(ignored.begin(), ignored.end(), sig) == ignored.end())
            sigaddset(&defaults, sig);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, zarv.c_str(), fa, &attr, argv.data(), envp.data()), 0);
    posix_spawnattr_destroy(&attr);
    for (size_t i = ignored.size(); i-- > 0;)
        EXPECT_EQ(sigaction(ignored[i], &kept[i], nullptr), 0);
    EXPECT_EQ(pthread_sigmask(SIG_SETMASK, &mask, nullptr), 0);
    return pid;
}

/* The exit status of a process waited for: its exit code, 128 + n when signal n ended it. With a
   time limit (seconds, 0: none), a process still running then is killed first. */
inline int wait_status(pid_t pid, int time_limit = 0)
{
    int ws = 0;
    bool reaped = false;
    for (int tenths = 0; time_limit > 0 && !reaped; ++tenths) {
        reaped = waitpid(pid, &ws, WNOHANG) == pid;
        if (!reaped && tenths >= time_limit * 10) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (!reaped)
            ::usleep(100000);
    }
    if (!reaped) {
        EXPECT_EQ(waitpid(pid, &ws, 0), pid);
    }
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
}

/* Runs zarv with the arguments and the standard input, as a user would, and waits for it (see
   spawn_zarv for its environment). */
inline ZarvRun run_zarv(const std::vector<std::string> &args, const std::string &input,
                        const ZarvOptions &opt = {})
{
    static int serial = 0;
    const std::string stem = tmp("zarv_run" + std::to_string(++serial));
    const std::string in = stem + ".in", out = stem + ".out", err = stem + ".err";
    write_file(in, input);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!opt.dir.empty())
        posix_spawn_file_actions_addchdir_np(&fa, opt.dir.c_str());
    const pid_t pid = spawn_zarv(args, &fa, opt.env);
    posix_spawn_file_actions_destroy(&fa);
    ZarvRun r;
    r.status = wait_status(pid, opt.time_limit);
    r.out = read_file(out);
    r.err = read_file(err);
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    return r;
}

/* A zarv session on pipes, in its own folder (also its KVII_TMP_DIR): the test answers as it
   goes, reads the screens up to a text, and may send signals. Standard error is thrown away.
   The signals in ignored are ignored when zarv starts (see spawn_zarv). */
class ZarvSession {
public:
    ZarvSession(const std::string &dir, const std::vector<std::string> &env = {},
                const std::vector<int> &ignored = {})
    {
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
        std::vector<std::string> all{"KVII_TMP_DIR=" + dir};
        all.insert(all.end(), env.begin(), env.end());
        pid_ = spawn_zarv({}, &fa, all, ignored);
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ZarvSession(const ZarvSession &) = delete;
    ZarvSession &operator=(const ZarvSession &) = delete;
    ~ZarvSession()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0)
            ::close(in_);
        ::close(out_);
    }
    void answer(const std::string &lines)
    {
        EXPECT_EQ(::write(in_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    }
    /* Reads the screens until the text shows after what was read so far; false when they end
       or stay still for 20 seconds first. */
    bool wait_for(const std::string &text)
    {
        const size_t from = screen_.size();
        while (screen_.find(text, from) == std::string::npos)
            if (!read_some())
                return false;
        return true;
    }
    void signal(int sig) { EXPECT_EQ(::kill(pid_, sig), 0); }
    /* The rest of the screens and the exit status. */
    int finish()
    {
        ::close(in_);
        in_ = -1;
        while (read_some()) {
        }
        const int status = wait_status(pid_);
        pid_ = -1;
        return status;
    }
    const std::string &screen() const { return screen_; }

private:
    /* One read of what is there; false at the end of the screens. */
    bool read_some()
    {
        char buffer[4096];
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0)
            return false;
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        screen_.append(buffer, static_cast<size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string screen_;
};
#endif

// ---- saved machine data files -------------------------------------------------------------------

/* A golden machine data file of the machine data tests (data/golden). */
inline std::string golden_file(const std::string &name) { return data_file("golden/" + name); }

/* The lines of an ASCII machine data file with the filing date C(112) masked, and the login,
   date and time columns of revision history lines. What is masked must have its form. */
inline std::vector<std::string> masked_mdfa_lines(const std::string &path)
{
    std::vector<std::string> v = lines_of(read_file(path));
    static const std::string date_line = R"(C112,(\d\d [A-Z]{3} \d\d|DD MON YY)  )";
    static const std::string when = R"( (\d\d[A-Z]{3}\d\d \d\d:\d\d|DDMONYY HH:MM) )";
    for (std::string &l : v)
        if (l.rfind("C112,", 0) == 0) {
            EXPECT_TRUE(kvtest::regex_match(l, date_line)) << path << ": " << l;
            l = "C112,<date>";
        } else if (!l.empty() && l[0] == 'H') {
            const size_t at = l.find(',') + 1;
            EXPECT_GE(l.size(), at + 28) << path << ": " << l;
            if (l.size() < at + 28)
                continue;
            EXPECT_NE(l[at + 4], ' ') << "login column: " << l;
            EXPECT_TRUE(kvtest::regex_match(l.substr(at + 13, 15), when)) << path << ": " << l;
            l.replace(at + 4, 24, 24, '#');
        }
    return v;
}

/* The entry lines of a saved ASCII machine data file ("I785,3", "C425,HELLO", ...): every line
   that starts with an array letter and an entry number, trailing blanks dropped. */
inline std::vector<std::string> mdfa_records(const std::string &path)
{
    static const std::string record = R"([IRMLC]\d+,.*)";
    std::vector<std::string> v;
    for (std::string l : lines_of(read_file(path))) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (kvtest::regex_match(l, record)) {
            l.erase(l.find_last_not_of(' ') + 1);
            v.push_back(l);
        }
    }
    return v;
}

/* The records of a saved file that start with the given entry ("I785" finds "I785,3"); "" when
   the file holds no such record. */
inline std::string mdfa_record(const std::string &path, const std::string &entry)
{
    for (const std::string &r : mdfa_records(path))
        if (r.compare(0, entry.size() + 1, entry + ",") == 0)
            return r;
    return "";
}

/* The text of an ASCII machine data file of the current version, in inches, holding the given
   records ("I842,1", "R851,7.0", ...) after its header and version record. */
inline std::string mdfa_text(const std::vector<std::string> &records)
{
    std::string s = "C0,$$ZARV REL = 16.0.3, DATA UNITS = inches\nI8005,1603\n";
    for (const std::string &r : records)
        s += r + "\n";
    return s;
}

/* The text of an ASCII machine data file with the record lines ("I1,3", "L793,T", ...) added
   after its header line: the file as it reads when it also holds those entries. */
inline std::string with_records(const std::string &mdfa, const std::vector<std::string> &records)
{
    std::string added;
    for (const std::string &r : records)
        added += r + "\n";
    std::string s = mdfa;
    s.insert(s.find('\n') + 1, added);
    return s;
}

// ---- summary listings -------------------------------------------------------------------------

/* The lines of a summary file with the date of the header's identification line (columns 18
   to 24 of the line after "ZARV  MDFA_NAME  DATE    CONTROL_NAME") masked as DDMONYY. What is
   masked must have the form of a date. */
inline std::vector<std::string> masked_summary_lines(const std::string &path)
{
    std::vector<std::string> v = lines_of(read_file(path));
    static const std::string date = R"(\d\d[A-Z]{3}\d\d)";
    for (size_t i = 0; i + 1 < v.size(); ++i)
        if (v[i] == "ZARV  MDFA_NAME  DATE    CONTROL_NAME") {
            std::string &l = v[i + 1];
            EXPECT_GE(l.size(), 24u) << path;
            if (l.size() < 24)
                continue;
            EXPECT_TRUE(kvtest::regex_match(l.substr(17, 7), date)) << path << ": " << l;
            l.replace(17, 7, "DDMONYY");
        }
    return v;
}

/* Compares two lists of lines, naming every differing line (at most 20). */
inline void expect_same_lines(const std::vector<std::string> &got, const std::vector<std::string> &want,
                              const std::string &what)
{
    EXPECT_EQ(got.size(), want.size()) << what;
    int reported = 0;
    for (size_t i = 0; i < std::max(got.size(), want.size()) && reported < 20; ++i) {
        const std::string g = i < got.size() ? got[i] : "<none>";
        const std::string w = i < want.size() ? want[i] : "<none>";
        if (g != w) {
            ADD_FAILURE() << what << " line " << i + 1 << ": got '" << g << "', want '" << w << "'";
            ++reported;
        }
    }
}

/* The screens of a session compared line by line (each differing line named), then whole. */
inline void expect_screens(const std::string &got, const std::string &want)
{
    expect_same_lines(lines_of(got), lines_of(want), "screens");
    EXPECT_TRUE(got == want) << "the screens differ";
}

// ---- screens of the main road ---------------------------------------------------------------------

inline std::string main_menu(bool clear)
{
    std::string s = clear ? "\f" : "";
    s += "\n     ZARV VERSION 16.0.3\n\n";
    s += "  1. EDIT AN MDFA/MDF        \n";
    s += "  2. CREATE NEW MDFA         \n";
    s += "  3. TERMINATE               \n";
    s += "\nENTER SELECTION:\n";
    return s;
}

inline std::string create_prompt()
{
    return pad("FILE NAME (default extension: mdfa)", 47) + "\n" + pad("MDFA TO CREATE?", 47) + "\n";
}

inline std::string edit_prompt()
{
    return pad("FILE NAME (default extension:1st=mdfa, 2nd=mdf)", 47) + "\n" + pad("MDFA/MDF TO EDIT?", 47) + "\n";
}

inline std::string units_menu(int dflt)
{
    std::string s = "\f\n       SELECT THE INPUT DATA TYPE\n\n";
    s += std::string("  1.") + (dflt == 1 ? ">" : " ") + pad("ALL DATA VALUES ARE ENTERED IN INCH UNITS", 45) + "\n";
    s += std::string("  2.") + (dflt == 2 ? ">" : " ") + pad("ALL DATA VALUES ARE ENTERED ON METRIC UNITS", 45) + "\n";
    return s + "\nENTER SELECTION:\n";
}

/* The edit menu of a file, its first item naming the machine type ("MILL" for new files). */
inline std::string edit_menu(const std::string &name, int dflt, const std::string &type = "MILL")
{
    const std::string items[] = {"MACHINE TOOL TYPE - " + type,
                                 "MACHINE TOOL COORDINATE AXES VALIDITY",
                                 "PREPARATORY, AUXILIARY, AND EVENT CODE FORMATS",
                                 "MACHINE TOOL MOTION CONTROL",
                                 "POSTPROCESSOR COMMANDS",
                                 "LISTING AND PUNCH CONTROL",
                                 "LISTING COMMENTARY DATA",
                                 "INITIAL CODES",
                                 "RUN TIME OPTIONS",
                                 "EDIT WORD ADDRESS CHARACTER OUTPUT SEQUENCE",
                                 "OUTPUT FILE VALIDATION",
                                 "PRINT MDF SUMMARY",
                                 "RENAME FILE",
                                 "FILE/TERMINATE"};
    std::string s = "\f\n     GENERATE MDFA   FILE " + name.substr(0, 24) + "\n\n";
    for (int i = 1; i <= 14; ++i) {
        char num[8];
        std::snprintf(num, sizeof num, "%3d.", i);
        s += num + std::string(i == dflt ? ">" : " ") + pad(items[i - 1], 50) + "\n";
    }
    return s + "\nENTER SELECTION:\n";
}

/* A two-item menu without a default. */
inline std::string two_items(const std::string &title, const char *a, const char *b, bool clear)
{
    std::string s = clear ? "\f" : "";
    s += "\n" + title + "\n\n";
    s += "  1. " + pad(a, 50) + "\n";
    s += "  2. " + pad(b, 50) + "\n";
    return s + "\nENTER SELECTION:\n";
}

/* The screens from the start to the edit menu of a file loaded in inches (its name with the
   extension), the edit menu naming its machine type. */
inline std::string loaded_file_screens(const std::string &name, const std::string &type = "MILL")
{
    return "\f" + main_menu(true) + edit_prompt() + "**editing " + name + "**\n" + units_menu(1) +
           edit_menu(name, 1, type);
}

/* The screens from the start to the edit menu of a new inch file (its name with the extension). */
inline std::string new_inch_file_screens(const std::string &name)
{
    return "\f" + main_menu(true) + create_prompt() + "**creating " + name + "**\n" + units_menu(1);
}

/* The screens from the start to the edit menu of an inch file loaded by name (with its
   extension). */
inline std::string edited_file_screens(const std::string &name)
{
    return "\f" + main_menu(true) + edit_prompt() + "**editing " + name + "**\n" + units_menu(1);
}

/* The filing dialogue: save, (overwrite), saving line, end the editing session. */
inline std::string filing_dialogue(const std::string &name, bool overwrite)
{
    const std::string title = "     FILE/TERMINATE    FILE " + name;
    std::string s = two_items(title, "SAVE CURRENT MDFA", "DO NOT SAVE MDFA", true);
    if (overwrite)
        s += two_items("NAME ALREADY EXISTS. OVERWRITE?", "YES", "NO", true);
    s += "SAVING " + name + "\n";
    s += two_items(title, "CONTINUE EDITING CURRENT MDFA", "TERMINATE EDITING SESSION", false);
    return s;
}

/* The editor sessions' file: a new inch file saved under the golden new file's name, so that
   what a session changes is read against that golden file. */
inline const std::string kSessionFile = "golden_inch.mdfa";

/* The screens from the start to the edit menu of the sessions' new file. */
inline std::string session_created() { return new_inch_file_screens(kSessionFile); }

/* The filing of the sessions' file at the end of a session, and the main menu after it. */
inline std::string session_filed(bool overwrite = false)
{
    return filing_dialogue(kSessionFile, overwrite) + main_menu(true);
}

// ---- screens of the editors ------------------------------------------------------------------------
// The layouts of the console kit's menus and value prompts, so that an editor's screen is written
// as its texts: title, items, values, the default, whether the screen is cleared.

/* A menu title as printed: nothing for a blank title, else an empty line, the title without its
   trailing blanks and an empty line; a title longer than 70 characters is printed in lines of
   70 (the last one ending at the title's last character). */
inline std::string title_lines(const std::string &title)
{
    const std::string t = rtrim(title);
    if (t.empty())
        return std::string();
    if (t.size() <= 70)
        return "\n" + t + "\n\n";
    std::string s = "\n";
    for (size_t at = 0; at < t.size(); at += 70)
        s += t.substr(at, 70) + "\n";
    return s + "\n";
}

/* The pieces of a long question or item after its first 50 characters: each piece of 50 (the
   last one shorter) that is not all blank, on a line of its own after the indent. */
inline std::string later_pieces(const std::string &text, const std::string &indent)
{
    std::string s;
    for (size_t at = 50; at < text.size(); at += 50) {
        const std::string piece = text.substr(at, 50);
        if (piece.find_first_not_of(' ') != std::string::npos)
            s += indent + piece + "\n";
    }
    return s;
}

/* A numbered menu with default dflt (0: none). Items are 50 characters wide unless the menu
   gives its own width: narrower items are printed in their width, wider ones in pieces. */
inline std::string menu_screen(const std::string &title, const std::vector<std::string> &items, int dflt,
                               bool clear, size_t width = 50)
{
    std::string s = clear ? "\f" : "";
    s += title_lines(title);
    for (size_t i = 0; i < items.size(); ++i) {
        char num[24];
        std::snprintf(num, sizeof num, "%3zu.", i + 1);
        const std::string item = pad(items[i], width);
        s += num + std::string(static_cast<int>(i + 1) == dflt ? ">" : " ") + item.substr(0, 50) + "\n";
        s += later_pieces(item, "     ");
    }
    return s + "\nENTER SELECTION:\n";
}

/* One item of a status screen and its value. */
struct Row {
    std::string item;
    std::string value;
};

/* A status screen: "CURRENT STATUS", 50-character items with values of vw characters, the last
   item without a value. */
inline std::string status_screen(const std::string &title, const std::vector<Row> &rows, int dflt, bool clear,
                                 size_t vw = 24)
{
    std::string s = clear ? "\f" : "";
    s += title_lines(title);
    s += std::string(55, ' ') + "CURRENT STATUS\n\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        char num[24];
        std::snprintf(num, sizeof num, " %3zu.", i + 1);
        s += num + std::string(static_cast<int>(i + 1) == dflt ? ">" : " ") + pad(rows[i].item, 50);
        if (i + 1 < rows.size()) {
            s += ' ';
            s += pad(rows[i].value, vw);
        }
        s += "\n";
    }
    return s + "\nENTER SELECTION:\n";
}

/* One item of a status screen beside its value, as the screen's line shows them after the item
   number: to find an item's value in a screen. */
inline std::string status_row(const std::string &item, const std::string &value, size_t vw = 24)
{
    return pad(item, 50) + " " + pad(value, vw) + "\n";
}

/* How many times a text occurs in the screens (overlapping occurrences counted). */
inline size_t count_in(const std::string &screens, const std::string &what)
{
    size_t n = 0;
    for (size_t p = screens.find(what); p != std::string::npos; p = screens.find(what, p + 1))
        ++n;
    return n;
}

/* A status screen with an integer status column: "CURRENT STATUS" without an empty line after
   it, numbered lines without a leading blank, each item's integer after it, the last item
   without one. */
inline std::string integer_status_screen(const std::string &title, const std::vector<std::pair<std::string, int>> &rows,
                                         int dflt, bool clear)
{
    std::string s = clear ? "\f" : "";
    s += title_lines(title) + std::string(55, ' ') + "CURRENT STATUS\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        char num[24];
        std::snprintf(num, sizeof num, "%3zu.", i + 1);
        s += num + std::string(static_cast<int>(i + 1) == dflt ? ">" : " ") + pad(rows[i].first, 50);
        s += i + 1 < rows.size() ? " " + std::to_string(rows[i].second) + "\n" : "\n";
    }
    return s + "\nENTER SELECTION:\n";
}

/* The integer prompt: question (its width, 50 for an item text) and current value. A question
   longer than 50 characters shows its first 50 beside the value and the rest in pieces. */
inline std::string number_prompt(const std::string &question, int current)
{
    char value[16];
    std::snprintf(value, sizeof value, "%5d", current);
    return std::string(55, ' ') + "CURRENT STATUS\n    " + question.substr(0, 50) + " " + value + "\n" +
           later_pieces(question, "    ") + "\nENTER NUMERIC VALUE:\n";
}

/* The text prompt that allows a blank answer: question and the current text in their widths. */
inline std::string text_prompt(const std::string &question, const std::string &current)
{
    return "\n" + std::string(55, ' ') + "CURRENT STATUS\n     " + question.substr(0, 50) + " " + current + "\n" +
           later_pieces(question, "     ") + "\nENTER CHARACTER VALUE: \n";
}

/* The text prompt that asks again for a blank answer. */
inline std::string char_prompt(const std::string &question, const std::string &current)
{
    return std::string(55, ' ') + "CURRENT STATUS\n      " + pad(rtrim(question.substr(0, 50)), 51) +
           rtrim(current) + "\n" + later_pieces(question, "      ") + "\nENTER CHARACTER VALUE:\n";
}

/* The real prompt: question and the current value as shown. */
inline std::string real_prompt(const std::string &question, const std::string &current)
{
    return "\n" + std::string(55, ' ') + "CURRENT STATUS\n     " + question.substr(0, 50) + " " + current + "\n" +
           later_pieces(question, "     ") + "\nENTER NUMERIC VALUE:\n";
}

/* "YES" or "NO". */
inline std::string yes_no(bool yes) { return yes ? "YES" : "NO"; }

/* The YES/NO menu with default dflt (1 YES, 2 NO). */
inline std::string yes_no_menu(const std::string &title, int dflt, bool clear)
{
    return menu_screen(title, {"YES", "NO"}, dflt, clear);
}

/* The word-address format editor under its title. */
struct Format {
    std::string address;
    int digits, decimals;
    std::string zero, sign;
    bool point, trailing;
};
inline std::string format_screen(const std::string &title, const Format &f)
{
    return status_screen(title,
                         {{"CHARACTER FOR WORD ADDRESS", f.address},
                          {"TOTAL NUMBER OF DIGITS", std::to_string(f.digits)},
                          {"NUMBER OF DECIMAL PLACES", std::to_string(f.decimals)},
                          {"ZERO SUPPRESSION", f.zero},
                          {"SIGN SUPPRESSION", f.sign},
                          {"DECIMAL POINT OUTPUT?", yes_no(f.point)},
                          {"TRAILING CHARACTER(S) REQUIRED? (5 MAXIMUM)", yes_no(f.trailing)},
                          {"ENTRY COMPLETE", ""}},
                         8, true);
}

/* The output code entry editor (not cleared, ENTRY COMPLETE marked) under its label: the code's
   text, validity, type, modality, functional group and the group's validity as shown. */
struct CodeEntry {
    std::string text;
    bool valid = true;
    std::string type = "G CODE";
    std::string modality = "MODAL";
    std::string group = "3 - MOTION CONTROL G";
    bool group_valid = true;
};
inline std::string code_entry_screen(const std::string &label, const CodeEntry &c)
{
    return status_screen(pad(label, 50),
                         {{"CODE", c.text},
                          {"VALIDITY", c.valid ? "VALID" : "NOT VALID"},
                          {"CODE TYPE", c.type},
                          {"MODALITY", c.modality},
                          {"FUNCTIONAL GROUP", c.group},
                          {"GROUP VALIDITY", c.group_valid ? "VALID" : "NOT VALID"},
                          {"ENTRY COMPLETE", ""}},
                         7, false);
}

/* The validity menu of a vocabulary word (valid_) with the current state as default. */
inline std::string word_validity_menu(const std::string &word, int dflt)
{
    return menu_screen("     VOCABULARY WORD " + word,
                       {"VALID VOCABULARY WORD", "INVALID VOCABULARY WORD, GIVE WARNING",
                        "INVALID VOCABULARY WORD, NO WARNING"},
                       dflt, true);
}

/* The output code entry editor (ut500_) under its label: code text, validity, type, modality,
   group, group validity; ENTRY COMPLETE marked, not cleared. */
inline std::string code_editor(const std::string &title, const std::string &text, bool valid, const std::string &type,
                               const std::string &modality, const std::string &group, bool group_valid)
{
    return status_screen(pad(title, 50),
                         {{"CODE", text},
                          {"VALIDITY", valid ? "VALID" : "NOT VALID"},
                          {"CODE TYPE", type},
                          {"MODALITY", modality},
                          {"FUNCTIONAL GROUP", group},
                          {"GROUP VALIDITY", group_valid ? "VALID" : "NOT VALID"},
                          {"ENTRY COMPLETE", ""}},
                         7, false);
}

/* The output code entry editor of a not modal M code of group g under its label. */
inline std::string m_code(const std::string &title, const std::string &text, bool valid, const std::string &group,
                          bool group_valid)
{
    return code_editor(title, text, valid, "M CODE", "NOT MODAL", group, group_valid);
}

/* The question a minor word's code selector asks when the code is left not valid. */
inline std::string warn_or_ignore(const std::string &word)
{
    return menu_screen("     VOCABULARY WORD " + word,
                       {"INVALID VOCABULARY WORD, GIVE WARNING", "INVALID VOCBAULARY WORD, IGNORE"}, 1, true);
}

/* The postprocessor command menu (edit menu item 5). */
inline std::string commands_menu(int dflt)
{
    return menu_screen("      POSTPROCESSOR COMMANDS",
                       {"POSTPROCESSOR COMMAND SELECTION", "POSTPROCESSOR COMMAND VALIDATION SUMMARY", "ENTRY COMPLETE"},
                       dflt, true);
}

/* The command selection table and its prompt with the default index. */
inline std::string selection(int dflt)
{
    return "\f         POSTPROCESSOR COMMAND SELECTION\n"
           "\n"
           "  1. AIR      11. FLUSH    21. RESET    31. STAN\n"
           "  2. CHECK    12. FROM     22. RETRCT   32. STOP\n"
           "  3. CLAMP    13. INSERT   23. REWIND   33. THREAD\n"
           "  4. COOLNT   14. LEADER   24. ROTATE   34. TLSTCK\n"
           "  5. CUTCOM   15. LINTOL   25. SAFETY   35. TMARK\n"
           "  6. CYCLE    16. LOAD     26. SELECT   36. TURRET\n"
           "  7. DELAY    17. MACALL   27. SEQNO    37. UNLOAD\n"
           "  8. END      18. OPSTOP   28. SET      38. USERCM\n"
           "  9. FEDRAT   19. PARTNO   29. SLOWDN   39. ZERO\n"
           " 10. FINI     20. POWER    30. SPINDL   40. ENTRY COMPLETE\n"
           "\n"
           "  Enter index value or RETURN for default = " +
           std::to_string(dflt) + "\n";
}

/* The integer prompt that shows its current value as text. */
inline std::string value_prompt(const std::string &question, const std::string &current)
{
    return "\nCURRENT STATUS\n    " + question.substr(0, 50) + " " + current + "\n" + later_pieces(question, "") +
           "\nENTER VALUE:\n";
}

// ---- saved records against a golden file ----------------------------------------------------------------

/* The listing layout that filing derives from the formats and the output order: register and
   code columns I(439..513), column widths I(591..620), code columns I(5949..6548), the heading
   C(7). An edit of a format or of the order changes them as a consequence. */
inline bool layout_record(const std::string &r)
{
    if (r.rfind("C7,", 0) == 0)
        return true;
    if (r[0] != 'I')
        return false;
    const long n = std::strtol(r.c_str() + 1, nullptr, 10);
    return (n >= 439 && n <= 513) || (n >= 591 && n <= 620) || (n >= 5949 && n <= 6548);
}

/* What a saved file changes against a golden file, in file order: "+R" for each record that the
   golden file does not hold, "-I880" for an entry of the golden file that the saved file no
   longer holds. The filing date C(112) and the listing layout are left out. */
inline std::vector<std::string> changed_records(const std::string &saved, const std::string &golden)
{
    const std::vector<std::string> now = mdfa_records(saved), before = mdfa_records(golden);
    auto entry = [](const std::string &r) { return r.substr(0, r.find(',')); };
    auto skipped = [&](const std::string &r) { return entry(r) == "C112" || layout_record(r); };
    std::vector<std::string> v;
    for (const std::string &r : now)
        if (!skipped(r) && std::find(before.begin(), before.end(), r) == before.end())
            v.push_back("+" + r);
    for (const std::string &r : before)
        if (!skipped(r) && std::none_of(now.begin(), now.end(),
                                        [&](const std::string &x) { return entry(x) == entry(r); }))
            v.push_back("-" + entry(r));
    return v;
}

// ---- answers of the main road ----------------------------------------------------------------------

/* Creates a new file: create (2), the name, the units (1 inch, 2 millimetres). The edit menu
   follows. */
inline std::string create_file(const std::string &stem, int units = 1)
{
    return "2\n" + stem + "\n" + std::to_string(units) + "\n";
}

/* Loads a file: edit (1), the name, the units as loaded (empty). The edit menu follows. */
inline std::string load_file(const std::string &name) { return "1\n" + name + "\n\n"; }

/* Prints summary items to a file from the edit menu: PRINT MDF SUMMARY (12), the device FILE (3),
   the file name, each item of the summary menu, RETURN TO MAIN MENU (13). The edit menu
   follows. */
inline std::string print_summary(const std::string &file, const std::vector<int> &items)
{
    std::string s = "12\n3\n" + file + "\n";
    for (int item : items)
        s += std::to_string(item) + "\n";
    return s + "13\n";
}

/* Leaves the edit menu without saving and ends: FILE/TERMINATE (14), do not save (2), end
   editing (2), TERMINATE (3). */
inline std::string end_without_saving() { return "14\n2\n2\n3\n"; }

/* Files from the edit menu and ends: FILE/TERMINATE (14), save (1), overwrite when the file
   exists (1), end editing (2), TERMINATE (3). */
inline std::string save_and_end(bool overwrite)
{
    return std::string("14\n1\n") + (overwrite ? "1\n" : "") + "2\n3\n";
}

} // namespace kvtest

#endif
