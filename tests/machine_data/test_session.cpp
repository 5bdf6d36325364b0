// The zarv program end to end (scripted standard input, screens compared with the texts the
// program must show) and the session routines poster_, vernum_ and logoff_.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <torvo/fm.h>
#include <torvo/sys.h>

#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdfbin.h"
#include "machine_data/model/session.h"
#include "tools/kv_fs_support.h"
#include "tools/zarv_kit.h"

namespace {

using kvtest::read_file;
using kvtest::main_menu;
using kvtest::tmp;
using kvtest::ZarvRun;
using kvtest::ZarvSession;

/* Runs zarv in the test's folder with the arguments, standard input and settings. */
ZarvRun run_zarv(const std::vector<std::string> &args, const std::string &input,
                 const std::vector<std::string> &env = {})
{
    return kvtest::run_zarv(args, input, {{}, env});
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

/* A name that does not fit a file name (132 characters) would be cut into the name of another
   file: refused before anything is opened or written, in a session and in batch. */
TEST(ZarvProgram, NamesTooLongForAFileNameAreRefused)
{
    const std::string long_name(140, 'n');
    const std::vector<std::vector<std::string>> cases = {
        {long_name + ".mdfa"}, {"-ou=" + long_name, "in.mdfa"}, {"-ou=out", long_name}};
    for (const auto &args : cases) {
        const std::string dir = kvtest::make_dir("long_names");
        ZarvRun r = run_zarv(args, "3\n", {dir, {}});
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.out, "\f**FILE NAME TOO LONG, CANNOT BE USED**\n") << args[0];
        int entries = 0;
        if (DIR *d = ::opendir(dir.c_str())) {
            while (const dirent *e = ::readdir(d))
                entries += e->d_name[0] != '.';
            ::closedir(d);
        }
        EXPECT_EQ(entries, 0) << "nothing written for " << args[0];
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

// ---- saves over existing files, on another file system, on a full disk ---------------------

/* A machine data file of an old release, in the test directory. */
void write_old_mill()
{
    std::ofstream(tmp("mill.mdfa")) << "C0,$$ZARV REL = 11.0.8, DATA UNITS = inches\nI1,0 \n"
                                       "I8005,1108\n";
}

/* The saved file without its filing date (the runs may straddle midnight). */
std::string without_date(const std::string &text)
{
    std::stringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("C112,", 0) != 0)
            kept += line + "\n";
    return kept;
}

TEST(ZarvSaves, BatchSavesReplaceExistingFilesAndLeaveNothingElse)
{
    write_old_mill();
    ::mkdir(tmp("sub").c_str(), 0700);
    ZarvRun r = run_zarv({"mill", "-ou=out"}, "");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string first = read_file(tmp("out.mdfa"));
    ASSERT_NE(first.find("I8005,1603"), std::string::npos);
    // the same name again: the file is replaced, in the current directory
    r = run_zarv({"mill", "-ou=out"}, "");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, cleared(""));
    EXPECT_EQ(without_date(read_file(tmp("out.mdfa"))), without_date(first));
    // a name in another directory, over an old file there
    std::ofstream(tmp("sub/out.mdfa")) << "old contents";
    r = run_zarv({"mill", "-ou=sub/out"}, "");
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string there = read_file(tmp("sub/out.mdfa"));
    EXPECT_NE(there.find("I8005,1603"), std::string::npos) << there;
    EXPECT_NE(there.find("C6,                         sub/out.mdfa\n"), std::string::npos);
    EXPECT_EQ(kvtest::names_in(tmp("sub")), std::set<std::string>{"out.mdfa"});
    std::set<std::string> left = kvtest::names_in(tmp(""));
    for (const char *known : {"mill.mdfa", "out.mdfa", "sub", "zarv_root"})
        left.erase(known);
    EXPECT_TRUE(left.empty()) << *left.begin();
}

/* zarv's batch save where the file lies on another file system than the current directory's
   temporary files, and on a full disk: a tmpfs of our own (only where mounting is allowed). */
TEST(ZarvSaves, BatchSaveOnAnotherFileSystemAndOnAFullDisk)
{
    write_old_mill();
    const std::string mnt = tmp("mnt");
    const kvtest::TmpfsRun run = kvtest::with_tmpfs(mnt, "64k", [&] {
        std::string facts;
        auto note = [&](const std::string &what, const ZarvRun &z) {
            facts += what + ": " + std::to_string(z.status) + " [" + z.out + "]\n";
        };
        // the current directory on the tmpfs, a bare name over an old file
        std::ofstream(mnt + "/out.mdfa") << "old contents";
        if (::chdir(mnt.c_str()) != 0)
            return std::string("chdir failed");
        note("replace on the tmpfs", run_zarv({tmp("mill.mdfa"), "-ou=out"}, ""));
        if (::chdir(tmp("").c_str()) != 0)
            return std::string("chdir failed");
        const std::string saved = read_file(mnt + "/out.mdfa");
        facts += std::string("saved: ") +
                 (saved.find("I8005,1603") != std::string::npos ? "yes" : saved) + "\n";
        // the disk full: nothing new is left, the old file stays
        kvtest::fill_file_system(mnt);
        note("new file on the full disk", run_zarv({"mill", "-ou=mnt/big"}, ""));
        note("replace on the full disk", run_zarv({"mill", "-ou=mnt/out"}, ""));
        facts += std::string("old file kept: ") +
                 (read_file(mnt + "/out.mdfa") == saved ? "yes" : "no") + "\n";
        facts += "files:";
        for (const std::string &n : kvtest::names_in(mnt))
            facts += " " + n;
        return facts + "\n";
    });
    if (!run.mounted)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(run.report, "replace on the tmpfs: 0 [\f]\n"
                          "saved: yes\n"
                          "new file on the full disk: 3 [\f Disk full\n**mnt/big.mdfa NOT SAVED**\n]\n"
                          "replace on the full disk: 3 [\f Disk full\n**mnt/out.mdfa NOT SAVED**\n]\n"
                          "old file kept: yes\n"
                          "files: fill out.mdfa\n");
}

/* A name that is a directory is never saved under, and the directory stays as it was: a new
   name typed in the edit menu is refused where it is given and asked again (no overwrite is
   offered), and the next name saves; a batch output name is refused by the open of the file,
   with the system's reason. */
TEST(ZarvSaves, FileTerminateAndTheBatchSaveWriteTheSameRecords)
{
    // The same data saved both ways, under the same name: loaded and saved through FILE/TERMINATE
    // (the units kept as loaded, the file overwritten), and converted in batch. Files of every
    // machine kind, in inches and millimetres, and files of older releases that the load
    // upgrades; the two saves are the same text (the filing date aside).
    std::vector<std::string> files;
    const std::string corpus = kvtest::data_file("corpus");
    DIR *d = opendir(corpus.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent *e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() > 5 && n.compare(n.size() - 5, 5, ".mdfa") == 0)
            files.push_back(corpus + "/" + n);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 40u);
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers a start of the program costs seconds: every fourth corpus file.
    std::vector<std::string> fourth;
    for (size_t i = 0; i < files.size(); i += 4)
        fourth.push_back(files[i]);
    files.swap(fourth);
#endif
    for (const char *old : {"old_1108.mdfa", "old_1109.mdfa", "full_input.mdfa"})
        files.push_back(kvtest::data_file(std::string("golden/") + old));

    const std::string interactive = kvtest::make_dir("interactive");
    const std::string batch = kvtest::make_dir("batch");
    const std::string source = kvtest::make_dir("source");
    for (const std::string &path : files) {
        const std::string name = path.substr(path.rfind('/') + 1);
        const std::string text = read_file(path);
        kvtest::write_file(interactive + "/" + name, text);
        kvtest::write_file(source + "/" + name, text);
        const std::string stem = name.substr(0, name.size() - 5);
        ZarvRun r = kvtest::run_zarv({}, "1\n" + stem + "\n\n14\n1\n1\n2\n3\n", {interactive, {}});
        ASSERT_EQ(r.status, 0) << name << r.out;
        r = kvtest::run_zarv({"-ou=" + stem, source + "/" + name}, "", {batch, {}});
        ASSERT_EQ(r.status, 0) << name << r.out;
        EXPECT_EQ(without_date(read_file(interactive + "/" + name)), without_date(read_file(batch + "/" + name)))
            << name;
    }
}

TEST(ZarvSaves, ADirectoryIsNeverASaveName)
{
    const std::string ask = "ENTER NEW NAME FOR CURRENT MDFA: \n";
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string input;
        std::string shown;     // what the screens show of it
        int status;
        const char *saved;     // the file then saved, null for none
    } cases[] = {
        // create r, RENAME FILE d, then next, save
        {"a new name", {}, kvtest::create_file("r") + "13\nd\nnext\n" + kvtest::save_and_end(false),
         ask + "**d.mdfa**\n**NAME IS A DIRECTORY, CANNOT SAVE**\n" + ask +
             "\f\n     GENERATE MDFA   FILE next.mdfa\n",
         0, "next.mdfa"},
        {"a batch output name", {"mill", "-ou=d"}, "",
         cleared("********* d.mdfa *********\n**ASCII MDFA OPEN ERROR**\n Is a directory\n"
                 "**d.mdfa NOT SAVED**\n"),
         3, nullptr},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = kvtest::make_dir("dirsave" + std::to_string(++n));
        ASSERT_EQ(::mkdir((dir + "/d.mdfa").c_str(), 0700), 0);
        std::ofstream(dir + "/mill.mdfa") << "C0,$$ZARV REL = 11.0.8, DATA UNITS = inches\nI1,0 \n"
                                             "I8005,1108\n";
        const ZarvRun r = kvtest::run_zarv(c.args, c.input, {dir, {}});
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("NAME ALREADY EXISTS"), std::string::npos) << r.out;
        struct stat st {};
        ASSERT_EQ(::lstat((dir + "/d.mdfa").c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(kvtest::names_in(dir + "/d.mdfa"), std::set<std::string>{});
        std::set<std::string> want{"d.mdfa", "mill.mdfa"};
        if (c.saved) {
            want.insert(c.saved);
            EXPECT_EQ(kvtest::mdfa_record(dir + "/" + c.saved, "C6"),
                      "C6,                         " + std::string(c.saved));
        }
        EXPECT_EQ(kvtest::names_in(dir), want);
    }
}

/* A file named through a symbolic link is saved through it: the file the link reaches is replaced
   in its own directory (keeping its mode) and the link stays, for a batch output, the save of a
   session and a summary file. A link that reaches no file is refused where the name is given
   (create, edit, a new name, a batch output), saying so, and by the open of a summary file, with
   the reason; a link into a directory the user may not write is refused at the save, naming the
   directory of the file it reaches; a FIFO, named directly or through a link, is refused by the
   open at once (never waiting for a reader: every run is under a time limit). The session goes
   on (a batch writes nothing), and nothing is made where the links lead. */
TEST(ZarvSaves, ANameThroughASymbolicLinkSavesTheFileItReaches)
{
    const std::string old = "C0,$$ZARV REL = 11.0.8, DATA UNITS = inches\nI1,0 \nI8005,1108\n";
    auto reaches_no_file = [](const std::string &name, const std::string &cannot) {
        return "**" + name + "**\n**NAME IS A LINK THAT REACHES NO FILE, CANNOT " + cannot + "**\n";
    };
    auto not_regular = [](const std::string &name) {
        return "********* " + name + " *********\n**ASCII MDFA OPEN ERROR**\n Not a regular file\n**" +
               name + " NOT SAVED**\n";
    };
    const bool root = ::geteuid() == 0;
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::vector<std::string> once;            /* texts the screens show exactly once; %D stands
                                                     for the run's folder */
        std::map<std::string, std::string> holds; /* a file (through no link) and a text in it */
        std::set<std::string> made = {};          /* files the run leaves in its folder */
        bool unprivileged = false;                /* only as a user who cannot write everywhere */
    } cases[] = {
        {"batch input and output", {"sl", "-ou=sl"}, "", 0, {}, {{"shared/real.mdfa", "I8005,1603"}}},
        {"a session loaded and saved", {}, kvtest::load_file("sl") + kvtest::save_and_end(true), 0,
         {"**editing sl.mdfa**\n", "SAVING sl.mdfa\n"}, {{"shared/real.mdfa", "I8005,1603"}}},
        {"a summary file", {},
         kvtest::create_file("s") + kvtest::print_summary("ls.lst", {2}) +
             kvtest::end_without_saving(),
         0, {}, {{"shared/list.txt", "CURRENT MDFA PARAMETERS SUMMARY"}}},
        {"batch output through a dangling link", {"mill", "-ou=dl"}, "", 3,
         {reaches_no_file("dl.mdfa", "SAVE")}, {}},
        {"a new file under a dangling link's name, then another name", {},
         "2\ndl\nnext\n1\n" + kvtest::save_and_end(false), 0,
         {reaches_no_file("dl.mdfa", "CREATE"), "**creating next.mdfa**\n", "SAVING next.mdfa\n"},
         {{"next.mdfa", "I8005,1603"}}, {"next.mdfa"}},
        {"a file to edit through a dangling link", {}, "1\ndl\n3\n", 0,
         {reaches_no_file("dl.mdfa", "EDIT")}, {}},
        {"a session renamed to a dangling link's name, then another name", {},
         kvtest::create_file("s") + "13\ndl\nnext\n" + kvtest::save_and_end(false), 0,
         {reaches_no_file("dl.mdfa", "SAVE"), "SAVING next.mdfa\n"}, {{"next.mdfa", "I8005,1603"}},
         {"next.mdfa"}},
        {"a summary file through a dangling link, then another name", {},
         kvtest::create_file("s") + kvtest::print_summary("dl.lst\nsum.lst", {2}) +
             kvtest::end_without_saving(),
         0, {"ERROR OPENING KV FILE dl.lst\n Dangling symbolic link to shared/none.lst\n"},
         {{"sum.lst", "CURRENT MDFA PARAMETERS SUMMARY"}}, {"sum.lst"}},
        {"batch output to a FIFO", {"mill", "-ou=shared/pipe"}, "", 3,
         {not_regular("shared/pipe.mdfa")}, {}},
        {"batch output through a link to a FIFO", {"mill", "-ou=lp"}, "", 3, {not_regular("lp.mdfa")},
         {}},
        {"a session saved through a link into a directory it may not write, then another name", {},
         kvtest::load_file("rl") + "14\n1\nnext\n2\n3\n", 0,
         {"**rl.mdfa**\n**NO WRITE ACCESS TO DIRECTORY %D/locked, CANNOT SAVE**\n"
          "ENTER NEW NAME FOR CURRENT MDFA: \n",
          "SAVING next.mdfa\n"},
         {{"next.mdfa", "I8005,1603"}}, {"next.mdfa"}, true},
    };
    const std::map<std::string, std::string> links = {{"sl.mdfa", "shared/real.mdfa"},
                                                      {"ls.lst", "shared/list.txt"},
                                                      {"dl.mdfa", "shared/none.mdfa"},
                                                      {"dl.lst", "shared/none.lst"},
                                                      {"lp.mdfa", "shared/pipe.mdfa"},
                                                      {"rl.mdfa", "locked/real.mdfa"}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unprivileged && root)
            continue; // as root every directory may be written: the .user variant runs it
        const std::string dir = kvtest::make_dir("linked" + std::to_string(++n));
        kvtest::make_dir("linked" + std::to_string(n) + "/shared");
        kvtest::make_dir("linked" + std::to_string(n) + "/locked");
        std::ofstream(dir + "/mill.mdfa") << old;
        std::ofstream(dir + "/shared/real.mdfa") << old;
        std::ofstream(dir + "/shared/list.txt") << "old list\n";
        std::ofstream(dir + "/locked/real.mdfa") << old;
        ASSERT_EQ(::mkfifo((dir + "/shared/pipe.mdfa").c_str(), 0600), 0);
        ASSERT_EQ(::chmod((dir + "/shared/real.mdfa").c_str(), 0640), 0);
        ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0500), 0);
        for (const auto &[link, leads] : links)
            ASSERT_EQ(::symlink(leads.c_str(), (dir + "/" + link).c_str()), 0);
        const ZarvRun r = kvtest::run_zarv(c.args, c.input, {dir, {}, 60});
        EXPECT_NE(r.status, 128 + SIGKILL) << "still running after 60 seconds\n" << r.out;
        EXPECT_EQ(r.status, c.status) << r.out;
        for (std::string text : c.once) {
            for (size_t at; (at = text.find("%D")) != std::string::npos;)
                text.replace(at, 2, dir);
            EXPECT_EQ(kvtest::count_in(r.out, text), 1u) << text << "\n" << r.out;
        }
        for (const auto &[file, text] : c.holds)
            EXPECT_NE(read_file(dir + "/" + file).find(text), std::string::npos) << file;
        // the links stay as they were, and nothing is made beside them or where they lead
        for (const auto &[link, leads] : links) {
            char held[64] = {};
            EXPECT_EQ(::readlink((dir + "/" + link).c_str(), held, sizeof held - 1),
                      static_cast<ssize_t>(leads.size()))
                << link;
            EXPECT_EQ(std::string(held), leads);
        }
        std::set<std::string> want{"mill.mdfa", "shared", "locked"};
        for (const auto &[link, leads] : links)
            want.insert(link);
        want.insert(c.made.begin(), c.made.end());
        EXPECT_EQ(kvtest::names_in(dir), want);
        EXPECT_EQ(kvtest::names_in(dir + "/shared"),
                  (std::set<std::string>{"real.mdfa", "list.txt", "pipe.mdfa"}));
        EXPECT_EQ(kvtest::names_in(dir + "/locked"), std::set<std::string>{"real.mdfa"});
        EXPECT_EQ(read_file(dir + "/locked/real.mdfa"), old);
        struct stat st {};
        ASSERT_EQ(::stat((dir + "/shared/real.mdfa").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        if (c.holds.count("shared/real.mdfa") == 0) {
            EXPECT_EQ(read_file(dir + "/shared/real.mdfa"), old);
        }
        ASSERT_EQ(::lstat((dir + "/shared/pipe.mdfa").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ::chmod((dir + "/locked").c_str(), 0700);
    }
}

/* A name the file layer refuses (a part longer than 30 characters, a character names cannot
   hold, a library prefix whose directory is too long for a name to hold), an empty name and a name
   ending in '/', which name no file, and the name of a new file whose directory does not exist (a
   library that names none) or may not be written, are refused where they are given, with the
   reason: asked again when it was typed (create, edit, rename), the pass given up when it came
   from the command line (a batch writes nothing). Nothing is written under it, and a file that has
   it is left alone. */
TEST(ZarvSaves, ANameTheFileLayerRefusesIsRefusedWhereItIsGiven)
{
    const std::string long_stem = "mill5_trunnion_table_tilting_head_metric"; // 40 characters
    const std::string ask = "ENTER NEW NAME FOR CURRENT MDFA: \n";
    auto refusal = [](const std::string &name, const std::string &reason) {
        return "**" + name + "**\n**" + reason + ", CANNOT BE USED**\n";
    };
    const std::string too_long = refusal(long_stem + ".mdfa", "NAME PART LONGER THAN 30 CHARACTERS");
    const std::string over_132 = "FILE NAME LONGER THAN 132 CHARACTERS";
    // KVII_LIB1 a directory of more than 132 characters: '$' names are too long wherever they lie
    const std::string long_library = kvtest::make_dir(std::string(60, 'd')) + "/" + std::string(70, 'e');
    ASSERT_EQ(::mkdir(long_library.c_str(), 0700), 0);
    ASSERT_GT(long_library.size(), 132u);
    const std::vector<std::string> long_lib1 = {"KVII_LIB1=" + long_library};
    // KVII_LIB2 a directory that does not exist
    const std::string missing_library = kvtest::make_dir("libraries") + "/missing";
    const std::vector<std::string> missing_lib2 = {"KVII_LIB2=" + missing_library};
    const bool root = ::geteuid() == 0;
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string input;
        std::string shown; /* %D stands for the run's folder */
        int status;
        const char *saved; /* the file then saved, null for none */
        std::vector<std::string> env = {};
        bool unprivileged = false; /* only as a user who cannot write everywhere */
    } cases[] = {
        {"create", {}, "2\n" + long_stem + "\nshort\n1\n" + kvtest::save_and_end(false),
         kvtest::create_prompt() + too_long + kvtest::create_prompt() + "**creating short.mdfa**\n", 0,
         "short.mdfa"},
        // the file exists under the long name, but the file layer cannot read it
        {"edit", {}, "1\n" + long_stem + "\nmill\n\n" + kvtest::end_without_saving(),
         kEditPrompt + too_long + kEditPrompt + "**editing mill.mdfa**\n", 0, nullptr},
        {"rename", {}, kvtest::create_file("r") + "13\na#b\nnext\n" + kvtest::save_and_end(false),
         ask + refusal("a#b.mdfa", "CHARACTER NOT ALLOWED IN A FILE NAME") + ask +
             "\f\n     GENERATE MDFA   FILE next.mdfa\n",
         0, "next.mdfa"},
        {"command line", {long_stem}, "3\n", cleared(too_long + main_menu(false)), 0, nullptr},
        {"batch input", {long_stem, "-ou=out"}, "", cleared(too_long), 3, nullptr},
        {"batch output", {"mill", "-ou=" + long_stem}, "", cleared(too_long), 3, nullptr},
        {"create in a library too long for a name", {},
         "2\n$newx\nshort\n1\n" + kvtest::save_and_end(false),
         kvtest::create_prompt() + refusal("$newx.mdfa", over_132) + kvtest::create_prompt() +
             "**creating short.mdfa**\n",
         0, "short.mdfa", long_lib1},
        {"rename into a library too long for a name", {},
         kvtest::create_file("r") + "13\n$renx\nnext\n" + kvtest::save_and_end(false),
         ask + refusal("$renx.mdfa", over_132) + ask + "\f\n     GENERATE MDFA   FILE next.mdfa\n", 0,
         "next.mdfa", long_lib1},
        {"batch output into a library too long for a name", {"mill", "-ou=$outx"}, "",
         cleared(refusal("$outx.mdfa", over_132)), 3, nullptr, long_lib1},
        // a name ending in '/' names a directory (sub is one) and no file in it
        {"create a name ending in /", {}, "2\nsub/\nshort\n1\n" + kvtest::save_and_end(false),
         kvtest::create_prompt() + refusal("sub/", "NO FILE NAME") + kvtest::create_prompt() +
             "**creating short.mdfa**\n",
         0, "short.mdfa"},
        {"rename to a name ending in /", {},
         kvtest::create_file("r") + "13\nsub/\nnext\n" + kvtest::save_and_end(false),
         ask + refusal("sub/", "NO FILE NAME") + ask + "\f\n     GENERATE MDFA   FILE next.mdfa\n", 0,
         "next.mdfa"},
        {"batch input ending in /", {"sub/", "-ou=out"}, "", cleared(refusal("sub/", "NO FILE NAME")),
         3, nullptr},
        {"batch output ending in /", {"mill", "-ou=sub/"}, "",
         cleared(refusal("sub/", "NO FILE NAME")), 3, nullptr},
        // an empty answer names no file either (".mdfa" would be a hidden file of the extension)
        {"create an empty name", {}, "2\n\nshort\n1\n" + kvtest::save_and_end(false),
         kvtest::create_prompt() + "**NO FILE NAME, CANNOT BE USED**\n" + kvtest::create_prompt() +
             "**creating short.mdfa**\n",
         0, "short.mdfa"},
        {"create in a library that does not exist", {}, "2\n!s\nshort\n1\n" + kvtest::save_and_end(false),
         kvtest::create_prompt() + "**" + missing_library + "/s.mdfa**\n**DIRECTORY " + missing_library +
             " DOES NOT EXIST, CANNOT CREATE**\n" + kvtest::create_prompt() + "**creating short.mdfa**\n",
         0, "short.mdfa", missing_lib2},
        {"batch output into a library that does not exist", {"mill", "-ou=!s"}, "",
         cleared("**!s.mdfa**\n**DIRECTORY " + missing_library + " DOES NOT EXIST, CANNOT SAVE**\n"), 3,
         nullptr, missing_lib2},
        {"create in a directory the user may not write", {}, "2\nro/n\nshort\n1\n" + kvtest::save_and_end(false),
         kvtest::create_prompt() + "**ro/n.mdfa**\n**NO WRITE ACCESS TO DIRECTORY %D/ro, CANNOT CREATE**\n" +
             kvtest::create_prompt() + "**creating short.mdfa**\n",
         0, "short.mdfa", {}, true},
        {"rename into a directory the user may not write", {},
         kvtest::create_file("r") + "13\nro/n\nnext\n" + kvtest::save_and_end(false),
         ask + "**ro/n.mdfa**\n**NO WRITE ACCESS TO DIRECTORY %D/ro, CANNOT SAVE**\n" + ask +
             "\f\n     GENERATE MDFA   FILE next.mdfa\n",
         0, "next.mdfa", {}, true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.unprivileged && root)
            continue; // as root every directory may be written: the .user variant runs it
        const std::string dir = kvtest::make_dir("refused" + std::to_string(++n));
        const std::string mill = "C0,$$ZARV REL = 11.0.8, DATA UNITS = inches\nI1,0 \nI8005,1108\n";
        std::ofstream(dir + "/mill.mdfa") << mill;
        std::ofstream(dir + "/" + long_stem + ".mdfa") << mill;
        ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((dir + "/ro").c_str(), 0500), 0);
        const ZarvRun r = kvtest::run_zarv(c.args, c.input, {dir, c.env});
        EXPECT_EQ(r.status, c.status);
        std::string shown = c.shown;
        for (size_t at; (at = shown.find("%D")) != std::string::npos;)
            shown.replace(at, 2, dir);
        EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("NOT SAVED"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("FILE DOES NOT EXIST"), std::string::npos) << r.out;
        std::set<std::string> want{"mill.mdfa", long_stem + ".mdfa", "sub", "ro"};
        if (c.saved)
            want.insert(c.saved);
        EXPECT_EQ(kvtest::names_in(dir), want);
        EXPECT_EQ(read_file(dir + "/" + long_stem + ".mdfa"), mill);
        EXPECT_EQ(kvtest::names_in(dir + "/sub"), std::set<std::string>{});
        EXPECT_EQ(kvtest::names_in(dir + "/ro"), std::set<std::string>{});
        EXPECT_EQ(kvtest::names_in(long_library), std::set<std::string>{});
        struct stat st {};
        EXPECT_NE(::stat(missing_library.c_str(), &st), 0);
    }
}

/* A name that begins with a library prefix stands for a file in that library's directory, whether
   the prefix is one of the defaults ('$' for KVII_LIB1, '!' for KVII_LIB2) or one set by
   "prefix = a b" in KVII_OPTION, which the file layer's own name rules do not know: a batch
   converts the file and EDIT loads it. A default prefix whose library is not set stands for the
   current directory, as the file layer takes it, and its file is found and loaded there. A prefix
   of the option whose library is not set names no directory, and the name is refused as the file
   layer refuses its character; a library whose directory is too long for a name to hold refuses
   the name as too long, wherever its file lies, and nothing is written anywhere. */
TEST(ZarvSaves, ALibraryPrefixedNameIsFoundWhateverItsPrefix)
{
    const std::string bad_character = "CHARACTER NOT ALLOWED IN A FILE NAME";
    const std::string too_long = "FILE NAME LONGER THAN 132 CHARACTERS";
    enum Libraries { kNone, kSet, kTooLong };
    const struct {
        const char *what;
        const char *option;    /* KVII_OPTION, null for none */
        const char *name;
        Libraries libraries;   /* KVII_LIB1 and KVII_LIB2: unset, set, KVII_LIB1 too long */
        const char *file;      /* the file found, under the test's folder; null when refused */
        const char *editing = nullptr; /* the name EDIT shows, when not the file's full name */
        const std::string *refusal = nullptr; /* the rule a refused name breaks */
    } cases[] = {
        {"default first prefix", nullptr, "$pa", kSet, "lib1/pa.mdfa"},
        {"default second prefix", nullptr, "!pb", kSet, "lib2/pb.mdfa"},
        {"option's first prefix", "prefix = #%", "#pa", kSet, "lib1/pa.mdfa"},
        {"option's second prefix", "prefix = #%", "%pb", kSet, "lib2/pb.mdfa"},
        {"option's prefixes with blanks", "fast prefix = # %", "#pa.mdfa", kSet, "lib1/pa.mdfa"},
        {"default prefix without its library", nullptr, "$pc", kNone, "pc.mdfa", "$pc.mdfa"},
        {"option's prefix without its library", "prefix = #%", "#pa", kNone, nullptr, nullptr,
         &bad_character},
        {"default prefix, its library too long for a name", nullptr, "$pa", kTooLong, nullptr,
         nullptr, &too_long},
        {"option's prefix, its library too long for a name", "prefix = #%", "#pa", kTooLong,
         nullptr, nullptr, &too_long},
    };
    const std::string old = "C0,$$ZARV REL = 11.0.8, DATA UNITS = inches\nI1,0 \nI8005,1108\n";
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = kvtest::make_dir("prefixed" + std::to_string(++n));
        for (const char *lib : {"lib1", "lib2"})
            ASSERT_EQ(::mkdir((dir + "/" + lib).c_str(), 0700), 0);
        std::ofstream(dir + "/lib1/pa.mdfa") << old;
        std::ofstream(dir + "/lib2/pb.mdfa") << old;
        std::ofstream(dir + "/pc.mdfa") << old;
        // a library of 140 characters and more, which holds pa.mdfa too
        const std::string long_library = dir + "/lib1/" + std::string(60, 'd') + "/" +
                                         std::string(70, 'e');
        ASSERT_GT(long_library.size(), 140u);
        ASSERT_EQ(::mkdir(long_library.substr(0, long_library.rfind('/')).c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(long_library.c_str(), 0700), 0);
        std::ofstream(long_library + "/pa.mdfa") << old;
        std::vector<std::string> env;
        if (c.option)
            env.push_back(std::string("KVII_OPTION=") + c.option);
        if (c.libraries != kNone) {
            env.push_back("KVII_LIB1=" + (c.libraries == kTooLong ? long_library : dir + "/lib1"));
            env.push_back("KVII_LIB2=" + dir + "/lib2");
        }
        std::string given = c.name;
        if (given.find('.') == std::string::npos)
            given += ".mdfa";

        const ZarvRun batch = kvtest::run_zarv({c.name, "-ou=out"}, "", {dir, env});
        const ZarvRun edit = kvtest::run_zarv({}, "1\n" + std::string(c.name) + "\n" +
                                                      (c.file ? "\n" + kvtest::end_without_saving()
                                                              : std::string("\n3\n")),
                                              {dir, env});
        EXPECT_EQ(edit.status, 0);
        if (c.file) {
            EXPECT_EQ(batch.status, 0) << batch.out;
            EXPECT_EQ(batch.out, cleared("")) << batch.out;
            EXPECT_NE(read_file(dir + "/out.mdfa").find("I8005,1603"), std::string::npos);
            const std::string editing = c.editing ? c.editing : dir + "/" + c.file;
            EXPECT_NE(edit.out.find("**editing " + editing + "**"), std::string::npos)
                << edit.out;
            EXPECT_EQ(edit.out.find("DOES NOT EXIST"), std::string::npos) << edit.out;
            EXPECT_EQ(edit.out.find("CANNOT EDIT"), std::string::npos) << edit.out;
        } else {
            const std::string refusal = "**" + given + "**\n**" + *c.refusal + ", CANNOT BE USED**\n";
            EXPECT_EQ(batch.status, 3);
            EXPECT_EQ(batch.out, cleared(refusal));
            EXPECT_NE(edit.out.find(kEditPrompt + refusal + kEditPrompt), std::string::npos)
                << edit.out;
            EXPECT_EQ(kvtest::names_in(dir), (std::set<std::string>{"lib1", "lib2", "pc.mdfa"}));
        }
        EXPECT_EQ(read_file(dir + "/lib1/pa.mdfa"), old);
        EXPECT_EQ(read_file(dir + "/lib2/pb.mdfa"), old);
        EXPECT_EQ(read_file(dir + "/pc.mdfa"), old);
        EXPECT_EQ(kvtest::names_in(long_library), std::set<std::string>{"pa.mdfa"});
    }
}

/* A save whose scratch file cannot be made (the temporary directory is missing) says why and that
   the file was not saved, as every failed save does; nothing is written and the session goes
   on. */
TEST(ZarvSaves, AScratchFileThatCannotBeMadeEndsWithNotSaved)
{
    const std::string dir = kvtest::make_dir("no_scratch");
    const std::string missing = dir + "/missing";
    const ZarvRun r = kvtest::run_zarv({}, kvtest::create_file("t") + kvtest::save_and_end(false),
                                       {dir, {"KVII_TMP_DIR=" + missing}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("**TEMPORARY MDF CANNOT BE CREATED**\n " + missing + ": No such file or directory\n"
                         "**t.mdfa NOT SAVED**\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("TERMINATE EDITING SESSION"), std::string::npos);
    EXPECT_EQ(kvtest::names_in(dir), std::set<std::string>{});
}

/* The session's scratch binary file is made and read back in the temporary directory however
   the system names it: under a temporary directory one of whose parts is longer than a name part
   of a user's file may be, a load (EDIT through the menu) saved again and a batch conversion
   show the same screens, end the same way and write the same files as under a usual one, and
   leave nothing in the temporary directory. */
TEST(ZarvSaves, TheScratchFileWorksInATemporaryDirectoryWithALongNamePart)
{
    const std::string part = "a_temporary_directory_of_31_chr";
    ASSERT_EQ(part.size(), 31u);
    const std::string mill = "C0,$$ZARV REL = 11.0.8, DATA UNITS = inches\nI1,0 \nI8005,1108\n";
    struct Outcome {
        ZarvRun edit, batch;
        std::string saved, converted;
    };
    std::vector<Outcome> outcomes;
    for (const std::string &scratch_part : {std::string("tmp"), part}) {
        SCOPED_TRACE(scratch_part);
        const std::string work = kvtest::make_dir("in_" + scratch_part);
        const std::string scratch = work + "/" + scratch_part;
        ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
        std::ofstream(work + "/mill.mdfa") << mill;
        std::ofstream(work + "/old.mdfa") << mill;
        const std::vector<std::string> env{"KVII_TMP_DIR=" + scratch};
        Outcome o;
        o.edit = kvtest::run_zarv({}, kvtest::load_file("mill") + kvtest::save_and_end(true),
                                  {work, env});
        EXPECT_EQ(o.edit.status, 0);
        EXPECT_NE(o.edit.out.find("**editing mill.mdfa**\n"), std::string::npos) << o.edit.out;
        EXPECT_NE(o.edit.out.find("SAVING mill.mdfa\n"), std::string::npos) << o.edit.out;
        EXPECT_EQ(o.edit.out.find("ERROR"), std::string::npos) << o.edit.out;
        EXPECT_EQ(o.edit.out.find("NOT SAVED"), std::string::npos) << o.edit.out;
        o.batch = kvtest::run_zarv({"old", "-ou=new"}, "", {work, env});
        EXPECT_EQ(o.batch.status, 0) << o.batch.out;
        EXPECT_EQ(o.batch.out, cleared(""));
        o.saved = read_file(work + "/mill.mdfa");
        o.converted = read_file(work + "/new.mdfa");
        for (const std::string *written : {&o.saved, &o.converted})
            EXPECT_NE(written->find("\nI8005,1603"), std::string::npos) << *written;
        EXPECT_EQ(kvtest::names_in(scratch), std::set<std::string>{}) << "nothing left behind";
        EXPECT_EQ(kvtest::names_in(work),
                  (std::set<std::string>{"mill.mdfa", "old.mdfa", "new.mdfa", scratch_part}));
        outcomes.push_back(o);
    }
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[1].edit.out, outcomes[0].edit.out);
    EXPECT_EQ(without_date(outcomes[1].saved), without_date(outcomes[0].saved));
    EXPECT_EQ(without_date(outcomes[1].converted), without_date(outcomes[0].converted));
}

/* The user's login name leads the scratch file's name: a long one (16 characters, more than a
   name part of a user's file leaves beside "_tmpmd_XXXXXX.mdf") takes nothing from a load saved
   again or from a batch conversion. The name is the USER setting of a user the system does not
   know, whose identity only root can take. */
TEST(ZarvSaves, ALongLoginNameTakesNothingFromTheScratchFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run zarv as a user the system does not know";
    uid_t uid = 54321;
    while (::getpwuid(uid))
        ++uid;
    const std::string login = "a_login_name_16c";
    ASSERT_EQ(login.size(), 16u);
    // The user reaches its folder through the test's own, which only root may read.
    ASSERT_EQ(::chmod(kvtest::tmp_dir().c_str(), 0711), 0);
    const std::string work = kvtest::make_dir("unknown_user");
    ASSERT_EQ(::chown(work.c_str(), uid, uid), 0);
    const std::string mill = "C0,$$ZARV REL = 11.0.8, DATA UNITS = inches\nI1,0 \nI8005,1108\n";
    std::ofstream(work + "/mill.mdfa") << mill;
    std::ofstream(work + "/old.mdfa") << mill;
    ASSERT_EQ(::chown((work + "/mill.mdfa").c_str(), uid, uid), 0);

    const auto run_as_user = [&](const std::vector<std::string> &args, const std::string &input) {
        const std::string in = work + ".in", out = work + ".out";
        kvtest::write_file(in, input);
        std::vector<std::string> argv_s{"setpriv", "--reuid=" + std::to_string(uid),
                                        "--regid=" + std::to_string(uid), "--clear-groups", "--",
                                        kvtest::staged(KV_ZARV_PATH)};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<std::string> env_s{"LC_ALL=C", "USER=" + login, "LOGNAME=" + login,
                                       "HOME=" + work, "KVII_TMP_DIR=" + work,
                                       "KVII_ROOT_DIR=" + work, "KVII_RVX_REV_HISTORY=yes",
                                       "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        if (const char *level = std::getenv("KVII_CHECKING_LEVEL"))
            env_s.push_back(std::string("KVII_CHECKING_LEVEL=") + level);
        std::vector<char *> argv, envp;
        for (std::string &a : argv_s)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string &e : env_s)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addchdir_np(&fa, work.c_str());
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawnp(&pid, "setpriv", &fa, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        ZarvRun r;
        r.status = kvtest::wait_status(pid);
        r.out = read_file(out);
        ::unlink(in.c_str());
        ::unlink(out.c_str());
        return r;
    };

    // Load, save over (with a revision comment, whose line shows the login name), end.
    const ZarvRun edit = run_as_user({}, kvtest::load_file("mill") + "14\n1\n1\nlong login\n2\n3\n");
    EXPECT_EQ(edit.status, 0) << edit.out;
    EXPECT_NE(edit.out.find("**editing mill.mdfa**\n"), std::string::npos) << edit.out;
    EXPECT_EQ(edit.out.find("ERROR"), std::string::npos) << edit.out;
    EXPECT_EQ(edit.out.find("NOT SAVED"), std::string::npos) << edit.out;
    const std::string saved = read_file(work + "/mill.mdfa");
    EXPECT_NE(saved.find("\nI8005,1603"), std::string::npos) << saved;
    EXPECT_NE(saved.find("001 " + login.substr(0, 9) + " "), std::string::npos) << saved;
    EXPECT_NE(saved.find("long login"), std::string::npos) << saved;

    const ZarvRun batch = run_as_user({"old", "-ou=new"}, "");
    EXPECT_EQ(batch.status, 0) << batch.out;
    EXPECT_EQ(batch.out, cleared(""));
    EXPECT_NE(read_file(work + "/new.mdfa").find("\nI8005,1603"), std::string::npos);
    EXPECT_EQ(kvtest::names_in(work), (std::set<std::string>{"mill.mdfa", "old.mdfa", "new.mdfa"}))
        << "nothing left behind";
}

TEST(ZarvProgram, NormalStartPrintsNothingOnStandardErrorInAnyLocale)
{
    // At checking level 0: from level 1 on, the run's notes (a UTF-8 locale has no code set of
    // its own and is noted) keep the log and are summed up on standard error at the end.
    for (const char *locale : {"C.UTF-8", "C"}) {
        ZarvRun r = run_zarv({}, "3\n", {std::string("LC_ALL=") + locale, "KVII_CHECKING_LEVEL=0"});
        EXPECT_EQ(r.status, 0) << locale;
        EXPECT_EQ(r.err, "") << locale;
        EXPECT_EQ(r.out, cleared(main_menu(true))) << locale;
    }
}

/* The end of input, an interrupt, a termination request or a hang-up at a prompt ends the
   session: the message, status 0 at the end of input and 128 + the signal after a request,
   nothing saved, no temporary file left. At the revision comment of a save the temporary binary
   file is alive and open, and the screen says that the file was not saved before the session
   ends. At the summary menu with the print queue open, the job is handed to the print command
   first, as RETURN TO MAIN MENU would. */
TEST(ZarvProgram, EndOfInputInterruptAndTerminationAtAPromptEndTheSession)
{
    struct Case {
        const char *name;
        int signal; /* 0: the input ends */
        const char *answers;
        const char *prompt;
        const char *message; /* the end of the screens */
        int times = 1;       /* the prompt shows that many times before the end */
        const char *kept = nullptr; /* the print file, kept in the temporary directory under the
                                       name the screens show, holds this */
    };
    // Create newp, inches, PRINT MDF SUMMARY on the LINEPRINTER, HEADER INFORMATION: the summary
    // menu shows again. There is no print command: the listing is kept, and the screen says so.
    const char *printing = "2\nnewp\n1\n12\n1\n2\n";
    const Case cases[] = {
        {"int_at_the_summary_menu_printing", SIGINT, printing, "RETURN TO MAIN MENU",
         " kept: print command lp not found\n\n INTERRUPTED - SESSION TERMINATED\n", 2,
         "CURRENT MDFA PARAMETERS SUMMARY"},
        {"hup_at_the_summary_menu_printing", SIGHUP, printing, "RETURN TO MAIN MENU",
         " kept: print command lp not found\n\n HANG-UP - SESSION TERMINATED\n", 2,
         "CURRENT MDFA PARAMETERS SUMMARY"},
        {"term_at_menu", SIGTERM, "", "ENTER SELECTION:\n",
         "\n TERMINATION REQUESTED - SESSION TERMINATED\n"},
        // Create newm, inches, then FILE/TERMINATE and SAVE CURRENT MDFA.
        {"int_while_saving", SIGINT, "2\nnewm\n1\n14\n1\n", "REVISION COMMENT",
         "**newm.mdfa NOT SAVED**\n\n INTERRUPTED - SESSION TERMINATED\n"},
        {"hup_while_saving", SIGHUP, "2\nnewm\n1\n14\n1\n", "REVISION COMMENT",
         "**newm.mdfa NOT SAVED**\n\n HANG-UP - SESSION TERMINATED\n"},
        {"eof_while_saving", 0, "2\nnewm\n1\n14\n1\n", "REVISION COMMENT",
         "SAVING newm.mdfa\nREVISION COMMENT[24 characters <CR>]?\n**newm.mdfa NOT SAVED**\n"
         "\n END OF INPUT - SESSION TERMINATED\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = tmp(c.name);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        // no print command on PATH
        const std::string bin = tmp(std::string(c.name) + "_bin");
        ASSERT_EQ(::mkdir(bin.c_str(), 0700), 0);
        ZarvSession z(dir, {"KVII_RVX_REV_HISTORY=yes", "PATH=" + bin, "KVII_PRINTER=office"});
        z.answer(c.answers);
        while (kvtest::count_in(z.screen(), c.prompt) < static_cast<size_t>(c.times))
            ASSERT_TRUE(z.wait_for(c.prompt)) << z.screen();
        if (*c.answers && !c.kept) {
            // The temporary binary file of the save is there now (beside the system log).
            bool temporary = false;
            for (const std::string &name : kvtest::names_in(dir))
                temporary = temporary || name.find("_tmpmd_") != std::string::npos;
            EXPECT_TRUE(temporary);
        }
        if (c.signal != 0)
            z.signal(c.signal);
        EXPECT_EQ(z.finish(), c.signal == 0 ? 0 : 128 + c.signal);
        const std::string &screen = z.screen();
        ASSERT_GE(screen.size(), std::strlen(c.message));
        EXPECT_EQ(screen.substr(screen.size() - std::strlen(c.message)), c.message);
        EXPECT_EQ(screen.find("Failed to handle"), std::string::npos);
        if (!c.kept) {
            EXPECT_EQ(kvtest::names_in(dir), std::set<std::string>{}) << "nothing saved, nothing left";
            continue;
        }
        // nothing saved; the listing alone is left, where the screen says
        const std::string head = " ERROR CLOSING LINE PRINTER\n Print file " + dir + "/";
        const size_t at = screen.find(head);
        ASSERT_NE(at, std::string::npos) << screen;
        const std::string kept = screen.substr(at + head.size(), screen.find(' ', at + head.size()) - at - head.size());
        EXPECT_EQ(kvtest::names_in(dir), std::set<std::string>{kept});
        EXPECT_NE(read_file(dir + "/" + kept).find(c.kept), std::string::npos);
    }
}

/* Started with a request ignored (under nohup, in the background of a shell without job
   control), zarv is not ended by it: the request sent at a prompt changes nothing, and the
   session goes on to its end. */
TEST(ZarvProgram, ARequestIgnoredAtTheStartIsIgnored)
{
    for (const int sig : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        const std::string dir = tmp("ignored" + std::to_string(sig));
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        struct sigaction before {}, after {};
        ::sigaction(sig, nullptr, &before);
        ZarvSession z(dir, {}, {sig});
        ::sigaction(sig, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << "the test's own disposition is back";
        ASSERT_TRUE(z.wait_for("ENTER SELECTION:\n")) << z.screen();
        z.signal(sig);
        z.answer("3\n");
        EXPECT_EQ(z.finish(), 0);
        EXPECT_EQ(z.screen(), cleared(main_menu(true))) << "the main menu, then TERMINATE";
    }
}

/* Input that is not machine data: what zarv shows of it, and that it never hangs on it. */
TEST(ZarvProgram, HostileInputIsShownEscapedAndRefusedWhenNotARegularFile)
{
    {
        // Lines that are no records, with an escape sequence, BEL, DEL and SOH in them.
        std::ofstream(tmp("ctl.mdfa"), std::ios::binary)
            << "C0,$$ZARV\nI1,0\n\x1b[31mRED\x07" "bell\x7f\nXYZ\x01\n";
        // A binary file whose first record counts two words: less than its own header.
        const int32_t words[] = {2, 3, 0};
        std::ofstream(tmp("dmg.mdf"), std::ios::binary)
            .write(reinterpret_cast<const char *>(words), sizeof words);
    }
    ASSERT_EQ(::mkfifo(tmp("fifo.mdfa").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(tmp("dir.mdfa").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("/dev/zero", tmp("dev.mdfa").c_str()), 0);
    struct Case {
        const char *name;
        const char *shown; /* what the screen must hold after the "editing" line or refusal */
    };
    const Case cases[] = {
        {"ctl.mdfa", "**editing ctl.mdfa**\n"
                     " ctl.mdfa line 3: INVALID RECORD FORMAT IN MDF FILE\n"
                     " RECORD \\x1b[31mRED\\x07bell\\x7f WILL BE IGNORED\n"
                     " ctl.mdfa line 4: INVALID RECORD FORMAT IN MDF FILE\n"
                     " RECORD XYZ\\x01 WILL BE IGNORED\n"},
        {"dmg.mdf", "**editing dmg.mdf**\n"
                    " ERROR READING MDF[A] FILE\n \n"
                    " Damaged MDF file (record shorter than its header)\n"},
        {"fifo.mdfa", "**fifo.mdfa**\n**NOT A REGULAR FILE, CANNOT EDIT**\n"},
        {"dir.mdfa", "**dir.mdfa**\n**NOT A REGULAR FILE, CANNOT EDIT**\n"},
        {"dev.mdfa", "**dev.mdfa**\n**NOT A REGULAR FILE, CANNOT EDIT**\n"},
    };
    for (const Case &c : cases) {
        // Edit the file; after a load, inches and TERMINATE in the edit menu's stead: end of
        // input ends the session wherever it stands.
        ZarvRun r = run_zarv({}, "1\n" + std::string(c.name) + "\n3\n");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_NE(r.out.find(cleared(main_menu(true)) + kEditPrompt + c.shown), std::string::npos)
            << c.name << "\n" << r.out;
        for (const char ch : r.out)
            EXPECT_TRUE((ch >= 0x20 && ch < 0x7f) || ch == '\n' || ch == '\f')
                << c.name << ": raw byte " << int(static_cast<unsigned char>(ch));
    }
    // Batch: the refusal ends a conversion that wrote nothing.
    ZarvRun r = run_zarv({"fifo.mdfa", "-ou=out"}, "");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, cleared("**fifo.mdfa**\n**NOT A REGULAR FILE, CANNOT EDIT**\n"));
}

TEST(Session, EveryOwnStatusOfTheRecordReaderHasAText)
{
    int started = 0;
    SYS_init_basics();
    fm1900_(&started);
    ASSERT_EQ(started, 0);
    lcomon_.l[694 - 1] = 0;
    for (const int32_t status : {MDF_EOF, MDF_REJECTED, MDF_DAMAGED}) {
        testing::internal::CaptureStdout();
        poster_(&status);
        const std::string shown = testing::internal::GetCapturedStdout();
        EXPECT_GT(shown.size(), 3u) << status;
        EXPECT_EQ(shown.find("unknown"), std::string::npos) << status << shown;
    }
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
