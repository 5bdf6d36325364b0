// One failure, one message, end to end: zarv run as a user would, with outputs that are missing
// or fail. A diagnostic written while no listing is open shows on the screen only; printing
// whose print command is missing or fails says so and keeps the listing under the name it
// shows, also when the input ends at the summary menu; a summary file named after a directory
// is refused by its open and asked again, changing no machine data; a summary file name that the
// file layer refuses, or that ends in '/', is refused where it is typed, with the rule it breaks,
// and asked again; the machine data file being edited, named as the summary file by any name
// that reaches it, is refused and asked again, and kept; a summary file on a full disk and a
// save whose temporary directory fills up are reported once, with the operation and the reason,
// and the session goes on.
//
// The print command is a fake lp alone on PATH; the full disk is a small tmpfs mounted in a
// child process (skipped where mounting is not allowed).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "tools/kv_fs_support.h"
#include "tools/zarv_kit.h"

namespace {

using namespace kvtest;

/* Creates g and, in the output code editor of the traverse G code, answers 101 for its
   functional group: diagnostic 122 ("FUNCTIONAL OUTPUT GROUP OUT OF RANGE"). Input then ends. */
const std::string kGroupOutOfRange = "2\ng\n\n4\n1\n1\n1\n5\n101\n";

/* Creates p, prints the header section on the print queue, leaves without saving. */
const std::string kPrintHeader = create_file("p") + "12\n1\n2\n13\n" + end_without_saving();
/* Creates p, prints the header section on the print queue; the input ends at the summary menu. */
const std::string kPrintHeaderThenEnd = create_file("p") + "12\n1\n2\n";

/* Creates s, names the summary file first; asked again, answers then (a name, or an empty
   answer for the device chosen before), prints the header section, saves s. */
std::string summary_to(const std::string &first, const std::string &then)
{
    return create_file("s") + "12\n3\n" + first + "\n" + then + "\n2\n13\n" + save_and_end(false);
}

/* The same, the directory sdir named first. */
std::string summary_to_sdir(const std::string &then) { return summary_to("sdir", then); }

/* A summary file name refused where it is typed, with the rule it breaks, and asked again. */
std::string summary_name_refused(const std::string &name, const std::string &rule)
{
    return "**" + name + "**\n**" + rule + ", CANNOT BE USED**\n\n" + std::string(55, ' ') +
           "CURRENT STATUS\n     FILE NAME FOR ZARV SUMMARY";
}

/* The summary file's name asked again, right after the open failure and its reason. */
const std::string kSdirAskedAgain = "ERROR OPENING KV FILE sdir\n Is a directory\n\n" +
                                    std::string(55, ' ') + "CURRENT STATUS\n     FILE NAME FOR ZARV SUMMARY";

/* Edits m.mdfa and names the session's own file, by a name that reaches it, as the summary
   file; asked again, answers sum.lst, prints the header section, leaves without saving. */
std::string summary_to_own_file(const std::string &name, const std::string &first = "")
{
    return load_file("m.mdfa") + first + "12\n3\n" + name + "\nsum.lst\n2\n13\n" +
           end_without_saving();
}

/* The session's own file refused as the summary file, before any open, and its name asked
   again. */
std::string own_file_refused(const std::string &name)
{
    return "**" + name + "**\n**MACHINE DATA FILE BEING EDITED, CANNOT BE USED FOR THE LISTING**\n\n" +
           std::string(55, ' ') + "CURRENT STATUS\n     FILE NAME FOR ZARV SUMMARY";
}

/* The fake print commands: lp records its last argument (the print file) and copies the job. */
std::string recording_lp(const std::string &dir, const std::string &exit_part)
{
    return "#!/bin/sh\n"
           "for last in \"$@\"; do :; done\n"
           "printf '%s' \"$last\" > '" + dir + "/lp_file'\n"
           "/bin/cat \"$last\" > '" + dir + "/lp_job'\n" + exit_part;
}

/* The name that a "Print file NAME kept: ..." message shows; "" when there is none. */
std::string kept_name(const std::string &out)
{
    const std::string head = "Print file ", tail = " kept: ";
    const size_t at = out.find(head);
    const size_t end = at == std::string::npos ? at : out.find(tail, at);
    return end == std::string::npos ? "" : out.substr(at + head.size(), end - at - head.size());
}

TEST(OneFailureOneMessage, DiagnosticsPrintingAndSummaryFiles)
{
    enum class Lp { Works, Fails, Missing };
    const struct {
        const char *what;
        std::string input;
        Lp lp;
        std::vector<std::string> once;  // texts that show exactly once (the last: the session
                                        // went on)
        std::vector<std::string> never; // texts that never show
        bool kept;                      // the listing stays under the name the message shows
        const char *directory = nullptr; // a directory made in the run's folder first
        std::set<std::string> made = {}; // files the run leaves in its folder beside it
        std::vector<std::pair<std::string, std::string>> saved = {}; // entry, its record in the
                                                                      // saved s.mdfa ("" none)
        const char *summary = nullptr;   // the file the summary went to
        bool edited = false; // the session edits m.mdfa (sym.lst links to it, KVII_LIB1 is the
                             // run's folder); it is left byte for byte as it was
        bool long_library = false; // KVII_LIB1 a directory of more than 132 characters
    } cases[] = {
        {"a diagnostic with no listing open goes to the screen only", kGroupOutOfRange, Lp::Works,
         {"*** RECORD NUMBER = 0  ***\nFUNCTIONAL OUTPUT GROUP OUT OF RANGE\n",
          "END OF INPUT - SESSION TERMINATED"},
         {"ERROR", "File not open"},
         false},
        {"a print command that works takes the job", kPrintHeader, Lp::Works,
         {"**PRINT QUEUE = office**\n", "TERMINATE EDITING SESSION"},
         {"ERROR", "kept"},
         false},
        {"a print command that fails says so with its first line", kPrintHeader, Lp::Fails,
         {" ERROR CLOSING LINE PRINTER\n Print file ",
          " kept: print command lp ended with exit status 1: lp: The printer or class does not "
          "exist.\n",
          "TERMINATE EDITING SESSION"},
         {"second line"},
         true},
        {"no print command says so", kPrintHeader, Lp::Missing,
         {" ERROR CLOSING LINE PRINTER\n Print file ", " kept: print command lp not found\n",
          "TERMINATE EDITING SESSION"},
         {},
         true},
        // the input ends at the summary menu: the job is closed as RETURN would close it
        {"at the end of input a print command that works takes the job", kPrintHeaderThenEnd,
         Lp::Works,
         {"**PRINT QUEUE = office**\n", "\n END OF INPUT - SESSION TERMINATED\n"},
         {"ERROR", "kept"},
         false},
        {"at the end of input a print command that fails says so", kPrintHeaderThenEnd, Lp::Fails,
         {" ERROR CLOSING LINE PRINTER\n Print file ",
          " kept: print command lp ended with exit status 1: lp: The printer or class does not "
          "exist.\n\n END OF INPUT - SESSION TERMINATED\n"},
         {"second line"},
         true},
        {"at the end of input no print command says so", kPrintHeaderThenEnd, Lp::Missing,
         {" ERROR CLOSING LINE PRINTER\n Print file ",
          " kept: print command lp not found\n\n END OF INPUT - SESSION TERMINATED\n"},
         {},
         true},
        // refused by the open, with the system's reason, and asked again; until a file opens
        // the machine data keep their summary device and file and the postprocessor listing
        {"a summary file that is a directory, then another name", summary_to_sdir("sum.lst"),
         Lp::Works,
         {kSdirAskedAgain, "ERROR", "TERMINATE EDITING SESSION"},
         {"ENTER RETURN", "PRINT QUEUE"},
         false,
         "sdir",
         {"s.mdfa", "sum.lst"},
         {{"I749", ""}, {"L436", ""}, {"C2", "C2,sum.lst"}, {"I1027", "I1027,3"}},
         "sum.lst"},
        {"a summary file that is a directory, then the device chosen before", summary_to_sdir(""),
         Lp::Works,
         {kSdirAskedAgain, "ERROR", "**PRINT QUEUE = office**\n", "TERMINATE EDITING SESSION"},
         {"ENTER RETURN"},
         false,
         "sdir",
         {"s.mdfa", "lp_file", "lp_job"},
         {{"I749", ""}, {"L436", ""}, {"C2", ""}, {"I1027", ""}},
         "lp_job"},
        // the machine data file being edited is refused as the summary file, by any name that
        // reaches it, and asked again; leaving without saving keeps it
        {"the file being edited, by its name, then another name", summary_to_own_file("m.mdfa"),
         Lp::Works,
         {own_file_refused("m.mdfa"), "TERMINATE EDITING SESSION"},
         {"ERROR", "PRINT QUEUE"},
         false, nullptr, {"sum.lst"}, {}, "sum.lst", true},
        {"the file being edited, through a symbolic link", summary_to_own_file("sym.lst"),
         Lp::Works,
         {own_file_refused("sym.lst"), "TERMINATE EDITING SESSION"},
         {"ERROR", "PRINT QUEUE"},
         false, nullptr, {"sum.lst"}, {}, "sum.lst", true},
        {"the file the session was loaded from, after RENAME gave it a new name",
         summary_to_own_file("m.mdfa", "13\nn\n"),
         Lp::Works,
         {own_file_refused("m.mdfa"), "TERMINATE EDITING SESSION"},
         {"ERROR", "PRINT QUEUE"},
         false, nullptr, {"sum.lst"}, {}, "sum.lst", true},
        {"the file being edited, by a library prefix", summary_to_own_file("$m.mdfa"),
         Lp::Works,
         {own_file_refused("$m.mdfa"), "TERMINATE EDITING SESSION"},
         {"ERROR", "PRINT QUEUE"},
         false, nullptr, {"sum.lst"}, {}, "sum.lst", true},
        // a name the file layer refuses is refused where it is typed, with the rule it breaks,
        // and asked again; nothing is opened under it
        {"a summary file name with a part of 31 characters, then another name",
         summary_to(std::string(31, 'n'), "sum.lst"), Lp::Works,
         {summary_name_refused(std::string(31, 'n'), "NAME PART LONGER THAN 30 CHARACTERS"),
          "TERMINATE EDITING SESSION"},
         {"ERROR", "PRINT QUEUE"},
         false, nullptr, {"s.mdfa", "sum.lst"}, {{"C2", "C2,sum.lst"}, {"I1027", "I1027,3"}},
         "sum.lst"},
        {"a summary file name with a wildcard, then another name", summary_to("l*.txt", "sum.lst"),
         Lp::Works,
         {summary_name_refused("l*.txt", "WILDCARD NOT ALLOWED IN A FILE NAME"),
          "TERMINATE EDITING SESSION"},
         {"ERROR", "PRINT QUEUE"},
         false, nullptr, {"s.mdfa", "sum.lst"}, {{"C2", "C2,sum.lst"}, {"I1027", "I1027,3"}},
         "sum.lst"},
        {"a summary file name ending in /, then another name", summary_to("sdir/", "sum.lst"),
         Lp::Works,
         {summary_name_refused("sdir/", "NO FILE NAME"), "TERMINATE EDITING SESSION"},
         {"ERROR", "PRINT QUEUE"},
         false, "sdir", {"s.mdfa", "sum.lst"}, {{"C2", "C2,sum.lst"}, {"I1027", "I1027,3"}},
         "sum.lst"},
        {"a summary file in a library too long for a name, then another name",
         summary_to("$lstx", "sum.lst"), Lp::Works,
         {summary_name_refused("$lstx", "FILE NAME LONGER THAN 132 CHARACTERS"),
          "TERMINATE EDITING SESSION"},
         {"ERROR", "PRINT QUEUE"},
         false, nullptr, {"s.mdfa", "sum.lst"}, {{"C2", "C2,sum.lst"}, {"I1027", "I1027,3"}},
         "sum.lst", false, true},
    };
    // KVII_LIB1 of the rows that ask for a library too long for a name: nothing is made in it
    const std::string long_library = make_dir(std::string(60, 'd')) + "/" + std::string(70, 'e');
    ASSERT_EQ(::mkdir(long_library.c_str(), 0700), 0);
    ASSERT_GT(long_library.size(), 132u);
    const std::string edited = read_file(golden_file("golden_inch.mdfa"));
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_dir("print" + std::to_string(++n));
        const std::string bin = make_dir("print" + std::to_string(n) + "/bin");
        const std::string tmpdir = make_dir("print" + std::to_string(n) + "/tmp");
        if (c.lp == Lp::Works)
            write_file(bin + "/lp", recording_lp(dir, "exit 0\n"));
        else if (c.lp == Lp::Fails)
            write_file(bin + "/lp", recording_lp(dir, "echo 'lp: The printer or class does not "
                                                      "exist.' >&2\necho 'second line' >&2\n"
                                                      "exit 1\n"));
        if (c.lp != Lp::Missing)
            ::chmod((bin + "/lp").c_str(), 0700);
        if (c.directory)
            make_dir("print" + std::to_string(n) + "/" + c.directory);
        std::vector<std::string> env = {"PATH=" + bin, "KVII_TMP_DIR=" + tmpdir,
                                        "KVII_PRINTER=office"};
        if (c.edited) {
            write_file(dir + "/m.mdfa", edited);
            ASSERT_EQ(::symlink("m.mdfa", (dir + "/sym.lst").c_str()), 0);
            env.push_back("KVII_LIB1=" + dir);
        }
        if (c.long_library)
            env.push_back("KVII_LIB1=" + long_library);
        const std::set<std::string> before = names_in(dir);
        const ZarvRun r = run_zarv({}, c.input, {dir, env});
        EXPECT_EQ(r.status, 0);
        if (c.directory) {
            // the directory is left as it was
            struct stat st {};
            ASSERT_EQ(::lstat((dir + "/" + c.directory).c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(names_in(dir + "/" + c.directory), std::set<std::string>{});
        }
        if (c.edited) {
            // the file being edited and its link are left as they were
            EXPECT_EQ(read_file(dir + "/m.mdfa"), edited);
            struct stat st {};
            ASSERT_EQ(::lstat((dir + "/sym.lst").c_str(), &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
        if (c.directory || c.edited || !c.made.empty()) {
            // nothing was made beside them but what the case names
            std::set<std::string> after = before;
            after.insert(c.made.begin(), c.made.end());
            EXPECT_EQ(names_in(dir), after);
        }
        for (const auto &[entry, record] : c.saved)
            EXPECT_EQ(mdfa_record(dir + "/s.mdfa", entry), record) << entry;
        if (c.summary) {
            EXPECT_NE(read_file(dir + "/" + c.summary).find("CURRENT MDFA PARAMETERS SUMMARY"),
                      std::string::npos);
        }
        for (const std::string &text : c.once)
            EXPECT_EQ(count_in(r.out, text), 1u) << text << "\n" << r.out;
        for (const std::string &text : c.never)
            EXPECT_EQ(count_in(r.out, text), 0u) << text << "\n" << r.out;
        EXPECT_FALSE(exists(dir + "/LINEPRINTER.FIL"));
        EXPECT_EQ(names_in(long_library), std::set<std::string>{});

        const std::string kept = kept_name(r.out);
        if ((c.input == kPrintHeader || c.input == kPrintHeaderThenEnd) && c.lp != Lp::Missing) {
            // lp got the complete job
            EXPECT_NE(read_file(dir + "/lp_job").find("CURRENT MDFA PARAMETERS SUMMARY"),
                      std::string::npos);
            if (!c.kept)
                EXPECT_FALSE(exists(read_file(dir + "/lp_file"))) << "the print file is gone";
            else
                EXPECT_EQ(read_file(dir + "/lp_file"), kept);
        }
        if (!c.kept) {
            EXPECT_EQ(kept, "");
            continue;
        }
        // the listing is kept, private, in the temporary directory, under the name shown
        ASSERT_EQ(kept.rfind(tmpdir + "/", 0), 0u) << kept;
        EXPECT_NE(read_file(kept).find("CURRENT MDFA PARAMETERS SUMMARY"), std::string::npos);
        struct stat st {};
        ASSERT_EQ(::lstat(kept.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

/* What a run on the small disk shows, as facts the parent checks: the exit status, how many
   times each text shows. */
std::string facts_of(const std::string &what, int status, const std::string &out,
                     const std::vector<std::string> &texts)
{
    std::string f = what + ": status " + std::to_string(status);
    for (const std::string &t : texts)
        f += ", [" + t + "] x" + std::to_string(count_in(out, t));
    return f + "\n";
}

TEST(OneFailureOneMessage, SummaryAndSaveOnAFullDisk)
{
    // a large machine data file (saving it takes more room than the small disk has) whose
    // error messages are not suppressed (L(694) false)
    const std::string work = make_dir("work"), mnt = tmp("mnt");
    std::string big = read_file(golden_file("full_input.mdfa"));
    ASSERT_GT(big.size(), 100000u);
    const size_t quiet = big.find("\nL694,T");
    ASSERT_NE(quiet, std::string::npos);
    big[quiet + 6] = 'F';
    write_file(work + "/big.mdfa", big);

    const TmpfsRun run = with_tmpfs(mnt, "1m", [&] {
        std::string facts;
        // the summary file on the full disk (the current directory): one message, no file left,
        // the session goes on
        fill_file_system(mnt);
        const ZarvRun r = run_zarv(
            {}, create_file("s") + print_summary("sum.lst", {1}) + end_without_saving(), {mnt, {}});
        facts += facts_of("summary", r.status, r.out,
                          {"ERROR WRITING TO KV FILE sum.lst\n Disk full\n", "Disk full",
                           "ERROR", "TERMINATE EDITING SESSION"});
        facts += std::string("summary file left: ") + (exists(mnt + "/sum.lst") ? "yes" : "no") +
                 "\n";

        ::unlink((mnt + "/fill").c_str());

        // the temporary directory fills up while the save writes: one message, the old file
        // stays, no temporary file is left
        ZarvSession s(work, {"KVII_TMP_DIR=" + mnt});
        s.answer(load_file("big.mdfa"));
        if (!s.wait_for("FILE/TERMINATE"))
            return facts + "no edit menu\n";
        fill_file_system(mnt);
        s.answer(save_and_end(true));
        const int status = s.finish();
        facts += facts_of("save", status, s.screen(),
                          {"Error writing MDF ", "Disk full", "**big.mdfa NOT SAVED**\n",
                           "TERMINATE EDITING SESSION"});
        facts += std::string("old file kept: ") +
                 (read_file(work + "/big.mdfa") == big ? "yes" : "no") + "\n";
        for (const std::string &name : names_in(mnt))
            if (name.find("_tmpmd_") != std::string::npos)
                facts += "left: " + name + "\n";
        ::unlink((mnt + "/fill").c_str());

        // the temporary directory is full when a file is loaded: the failure to write the
        // scratch file is told once as a write, the session goes on at the main menu
        ZarvSession l(work, {"KVII_TMP_DIR=" + mnt});
        if (!l.wait_for("TERMINATE"))
            return facts + "no main menu\n";
        fill_file_system(mnt);
        l.answer(load_file("big.mdfa") + "3\n");
        const int load_status = l.finish();
        facts += facts_of("load", load_status, l.screen(),
                          {"BINARY MDF WRITE ERROR", "Disk full", "ERROR READING",
                           "FILE/TERMINATE"});
        for (const std::string &name : names_in(mnt))
            if (name.find("_tmpmd_") != std::string::npos)
                facts += "left: " + name + "\n";
        return facts;
    });
    if (!run.mounted)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(run.report,
              "summary: status 0, [ERROR WRITING TO KV FILE sum.lst\n Disk full\n] x1, "
              "[Disk full] x1, [ERROR] x1, [TERMINATE EDITING SESSION] x1\n"
                  "summary file left: no\n"
                  "save: status 0, [Error writing MDF ] x1, [Disk full] x1, [**big.mdfa NOT "
                  "SAVED**\n] x1, [TERMINATE EDITING SESSION] x1\n"
                  "old file kept: yes\n"
                  "load: status 0, [BINARY MDF WRITE ERROR] x1, [Disk full] x1, [ERROR READING] x0, "
                  "[FILE/TERMINATE] x0\n");
}

} // namespace
