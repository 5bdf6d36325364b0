// The summary menu and its output devices, and the line writers: screens driven by scripted
// standard input, the print queue through a fake lp first on PATH, summary files read back.
#include "listing_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "machine_data/editors/editors.h"
#include "machine_data/listing/dsplay.h"
#include "machine_data/listing/dswr.h"
#include "machine_data/listing/lpc.h"
#include "machine_data/listing/ppio.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/filing.h"
#include "machine_data/model/fmcalls.h"
#include "machine_data/model/mdftemp.h"
#include "tools/kv_fs_support.h"
#include "tools/kv_test_support.h"
#include "tools/zarv_kit.h"

namespace {

using namespace listing_test;
using kvtest::menu_screen;

std::string device_menu(const std::string &file_item, int def)
{
    return menu_screen("     LISTING OUTPUT DEVICE", {"LINEPRINTER", "TERMINAL", file_item}, def, true);
}

const std::vector<std::string> kSummaryItems = {
    "COMPLETE MDF SUMMARY",     "HEADER INFORMATION", "WORD ADDRESS FORMATS",
    "G CODE SUMMARY",           "M CODE SUMMARY",     "MACHINE/CONTROL LIMITS",
    "MOTION PARAMETERS",        "ROTATE PARAMETERS",  "CANNED CYCLE DEFINITIONS",
    "COMMAND FORMATS",          "USERCM FORMATS",     "USER DEFINED TEXT OUTPUT",
    "RETURN TO MAIN MENU"};
const std::string kSummaryMenu = menu_screen("  ZARV SUMMARY DISPLAY OPTIONS", kSummaryItems, 13, false);

const std::string kFilePrompt = std::string("\n").append(55, ' ').append(
    "CURRENT STATUS\n     FILE NAME FOR ZARV SUMMARY  \n\nENTER CHARACTER VALUE: \n");

/* The text of a negative file status, as poster_ prints it. */
std::string status_text(int status)
{
    std::string out = console_run("", [&] { poster_(&status); });
    return out;
}

size_t count_of(const std::string &s, const std::string &what)
{
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1))
        ++n;
    return n;
}

class Summary : public listing_test::ListingTest {};

// ---- devices ---------------------------------------------------------------------------------

TEST_F(Summary, PrintQueueGetsTheHeaderAsOneJobWithoutAShell)
{
    // the queue name reaches lp as one argument, blanks and shell characters included
    const std::string queue = "q 1; rm -rf ~ [x]=%s%n:y -d z";
    ::setenv("KVII_PRINTER", queue.c_str(), 1);
    // I(751) as a file holds it: the channel takes it while the queue is open, then gives it back
    I(751) = 7;
    std::string out = console_run("1\n2\n13\n", [] { dsplay_(); });
    const std::string file_item = "FILE = LINEPRINTER.FIL";
    EXPECT_EQ(out, device_menu(file_item, 1) + "**PRINT QUEUE = " + queue + "**\n" + kSummaryMenu +
                       kSummaryMenu);
    EXPECT_EQ(I(751), 7);

    const std::vector<std::string> args = lines_of(read_file(lp_args_path()));
    ASSERT_EQ(args.size(), 4u) << read_file(lp_args_path());
    EXPECT_EQ(args[0], "-d");
    EXPECT_EQ(args[1], queue);
    EXPECT_EQ(args[2], "--");
    EXPECT_FALSE(exists(args[3])); // the print file is gone after the job

    // one form feed record before the section, then the lines at their own lengths
    const std::vector<std::string> job = lines_of(read_file(lp_job_path()));
    ASSERT_EQ(job.size(), 7u) << read_file(lp_job_path());
    EXPECT_EQ(job[0], "\f");
    EXPECT_EQ(job[1], "***** CURRENT MDFA PARAMETERS SUMMARY *****");
    EXPECT_EQ(job[2], " ");
    EXPECT_EQ(job[4].size(), 132u);
    EXPECT_EQ(job[6].substr(0, 34), "MACHINE TYPE :     3 AXIS MILL XYZ");
}

TEST_F(Summary, QueueNameLookUp)
{
    const std::string long_value(140, 'q');
    const struct {
        const char *printer;  // KVII_PRINTER, null unset
        const char *field;    // C(421)
        const char *variable; // value of MY_QUEUE_VAR, null unset
        std::string queue;
    } cases[] = {
        {nullptr, "KVII_PRINTER", nullptr, "KVII_PRINTER"},
        {nullptr, "MY_QUEUE_VAR", "office-2", "office-2"},
        {"first", "MY_QUEUE_VAR", "office-2", "first"},
        {nullptr, "MY_QUEUE_VAR", long_value.c_str(), "MY_QUEUE_VAR"},
        {long_value.c_str(), "plain", nullptr, "plain"},
    };
    for (const auto &c : cases) {
        if (c.printer)
            ::setenv("KVII_PRINTER", c.printer, 1);
        else
            ::unsetenv("KVII_PRINTER");
        if (c.variable)
            ::setenv("MY_QUEUE_VAR", c.variable, 1);
        else
            ::unsetenv("MY_QUEUE_VAR");
        C(421).set(c.field);
        int32_t unit = -1, flag = 0;
        const md::Field f = C(421);
        std::string out = console_run("", [&] { lpcopn_(&unit, f.p, &flag, f.w); });
        EXPECT_EQ(flag, 1) << c.field;
        EXPECT_EQ(out, "**PRINT QUEUE = " + c.queue + "**\n");
        console_run("", [&] { lpccls_(&unit); });
        EXPECT_EQ(unit, -1);
        const std::vector<std::string> args = lines_of(read_file(lp_args_path()));
        ASSERT_EQ(args.size(), 4u);
        EXPECT_EQ(args[1], c.queue);
    }
}

TEST_F(Summary, QueueNameRefusedByTheFileServicesIsNeverRun)
{
    // names that the file services refuse are reported as an open failure; nothing is started
    for (const char *queue : {"q`id`", "q$(id)", "q|sh", "q'x'", "q\"x\"", "q&x", "q>x"}) {
        ::setenv("KVII_PRINTER", queue, 1);
        I(751) = 7;
        std::string out = console_run("1\n", [] { dsplay_(); });
        const std::string head =
            device_menu("FILE = LINEPRINTER.FIL", 1) + "**ERROR OPENING " + queue + "**\n";
        EXPECT_EQ(out.substr(0, head.size()), head) << out;
        EXPECT_EQ(out.substr(out.size() - 28), "UNABLE TO OPEN PRINT DEVICE\n");
        EXPECT_EQ(I(751), 7); // as it was
    }
    EXPECT_FALSE(exists(lp_args_path()));
}

TEST_F(Summary, PrintQueueThatCannotBeOpenedReturnsToTheEditMenu)
{
    // the print file cannot be made: its directory does not exist
    ::setenv("KVII_TMP_DIR", (listing_test::tmp_dir() + "/missing").c_str(), 1);
    ::setenv("KVII_PRINTER", "office", 1);
    I(751) = 7;
    std::string out = console_run("1\n", [] { dsplay_(); });
    const std::string head = device_menu("FILE = LINEPRINTER.FIL", 1) + "**ERROR OPENING office**\n";
    ASSERT_EQ(out.substr(0, head.size()), head) << out;
    const std::string tail = "UNABLE TO OPEN PRINT DEVICE\n";
    ASSERT_GT(out.size(), head.size() + tail.size() + 2);
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    // the system text between them
    const std::string text = out.substr(head.size(), out.size() - head.size() - tail.size());
    EXPECT_EQ(text.substr(0, 1), " ");
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(I(751), 7); // as it was
    EXPECT_EQ(out.find("SUMMARY DISPLAY OPTIONS"), std::string::npos);
    EXPECT_FALSE(exists(lp_args_path()));

    // with L(694) the system text is left out
    md::set_L(694, true);
    out = console_run("1\n", [] { dsplay_(); });
    EXPECT_EQ(out, device_menu("FILE = LINEPRINTER.FIL", 1) +
                       "**ERROR OPENING office**\nUNABLE TO OPEN PRINT DEVICE\n");
}

TEST_F(Summary, PrintQueueWriteAndCloseFailures)
{
    // writing to a channel that is not open
    const int32_t bad = 57, count = 5;
    std::string out = console_run("", [&] { lpcout_(&bad, "hello", &count, 5); });
    EXPECT_EQ(out, " ERROR WRITING TO LINE PRINTER\n" + status_text(-14));

    // the print command fails: the close reports it, the listing went to lp all the same
    ::setenv("LP_FAIL", "1", 1);
    ::setenv("KVII_PRINTER", "office", 1);
    I(751) = 7;
    out = console_run("1\n2\n13\n", [] { dsplay_(); });
    const std::string closing = " ERROR CLOSING LINE PRINTER\n";
    const size_t at = out.find(closing);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(0, at), device_menu("FILE = LINEPRINTER.FIL", 1) +
                                     "**PRINT QUEUE = office**\n" + kSummaryMenu + kSummaryMenu);
    EXPECT_GT(out.size(), at + closing.size() + 2); // the system text follows
    EXPECT_EQ(I(751), 7); // as it was
    EXPECT_NE(read_file(lp_job_path()).find("CURRENT MDFA PARAMETERS SUMMARY"), std::string::npos);

    // L(694) suppresses both messages
    md::set_L(694, true);
    out = console_run("", [&] { lpcout_(&bad, "hello", &count, 5); });
    EXPECT_EQ(out, "");
    out = console_run("1\n13\n", [] { dsplay_(); });
    EXPECT_EQ(out.find("ERROR CLOSING"), std::string::npos);
}

TEST_F(Summary, SummaryFileThatCannotBeOpenedIsAskedAgainAndChangesNoMachineData)
{
    // A name in a directory that does not exist, holding conversion characters, is refused by
    // its open and the name is asked again; until a file opens, the device, C(2) and the
    // postprocessor listing (I(749), L(436)) keep what they were. Another name opens; an empty
    // answer goes on with the device chosen before (here the terminal).
    const std::string name = "nodir/sum%s%n%d.lst";
    const struct {
        const char *what;
        std::string again; /* the answer when the name is asked again */
        bool quiet;        /* L(694): the error messages are not printed */
        int32_t device;    /* I(1027) afterwards */
        std::string file;  /* C(2) afterwards */
    } cases[] = {
        {"another name opens", "good.lst", false, 3, "good.lst"},
        {"an empty answer: the device chosen before", "", false, 2, "LINEPRINTER.FIL"},
        {"no message with L(694), asked again all the same", "", true, 2, "LINEPRINTER.FIL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_pass();
        create("keep", 1);
        I(1027) = 2;
        md::set_L(694, c.quiet);
        std::string out = console_run("3\n" + name + "\n" + c.again + "\n2\n13\n", [] { dsplay_(); });
        std::string want = device_menu("FILE = LINEPRINTER.FIL", 2) + kFilePrompt;
        ASSERT_EQ(out.substr(0, want.size()), want) << out;
        out = out.substr(want.size());

        // the open failure and its system text, once, then the name asked again
        const std::string opening = "ERROR OPENING KV FILE " + name + "\n";
        const size_t again = out.find(kFilePrompt);
        ASSERT_NE(again, std::string::npos) << out;
        if (c.quiet) {
            EXPECT_EQ(again, 0u) << out;
        } else {
            ASSERT_EQ(out.substr(0, opening.size()), opening) << out;
            const std::string text = out.substr(opening.size(), again - opening.size());
            EXPECT_EQ(count_of(text, "\n"), 1u) << text;
            EXPECT_EQ(text.substr(0, 1), " ");
        }
        out = out.substr(again + kFilePrompt.size());
        EXPECT_EQ(count_of(out, "ERROR"), 0u) << out;
        EXPECT_EQ(count_of(out, "ENTER RETURN TO CONTINUE"), 0u);
        ASSERT_EQ(out.substr(0, kSummaryMenu.size()), kSummaryMenu) << out;

        // the header section went to the device opened
        const std::string heading = "***** CURRENT MDFA PARAMETERS SUMMARY *****";
        if (c.device == 3) {
            EXPECT_EQ(out, kSummaryMenu + "\f" + kSummaryMenu); // the terminal is cleared
            EXPECT_NE(read_file(c.file).find(heading), std::string::npos);
        } else {
            EXPECT_NE(out.find(heading), std::string::npos) << out;
        }
        EXPECT_EQ(iclrdt_.w[MD_ICLRDT_LIST_CHANNEL - 1], -1);
        EXPECT_EQ(I(1027), c.device);
        EXPECT_EQ(std::string(C(2).trimmed()), c.file);
        EXPECT_EQ(I(749), 1);
        EXPECT_TRUE(md::Lt(436));

        // a save holds the summary's choice and no change to the postprocessor listing
        int32_t mode = -1, cont = 1;
        std::string fixed = pad("kept", 132);
        console_run("", [&] { flemdf_(&mode, fixed.data(), &cont, 132); });
        ASSERT_EQ(filing_last_status(), 0);
        EXPECT_EQ(kvtest::mdfa_record("kept.mdfa", "I749"), "");
        EXPECT_EQ(kvtest::mdfa_record("kept.mdfa", "L436"), "");
        EXPECT_EQ(kvtest::mdfa_record("kept.mdfa", "I1027"), "I1027," + std::to_string(c.device));
        EXPECT_EQ(kvtest::mdfa_record("kept.mdfa", "C2"),
                  c.device == 3 ? "C2," + c.file : "");
    }
}

TEST_F(Summary, SessionMachineDataFileIsRefusedAsTheSummaryFile)
{
    // The listing would replace the session's machine data file: a name that reaches it by any
    // path or link is refused before anything is opened, with the reason, and asked again as a
    // file that cannot be opened. A file of the session not made yet, and any other file, take
    // the listing as before.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    const std::string mdfa = "I1027,2\n", mdf = std::string("\x02\0\0\0\x01", 5);
    const char *const files[] = {"m.mdfa", "b.mdf", "sym.lst", "hard.lst", "other.lst"};
    for (const char *f : files)
        ::unlink(f);
    kvtest::write_file("m.mdfa", mdfa);
    kvtest::write_file("b.mdf", mdf);
    ASSERT_EQ(::symlink("m.mdfa", "sym.lst"), 0);
    ASSERT_EQ(::link("m.mdfa", "hard.lst"), 0);
    const std::string heading = "***** CURRENT MDFA PARAMETERS SUMMARY *****";
    const struct {
        const char *what;
        std::string ascii, binary; /* the session's names */
        std::string typed;
        bool refused;
        std::string loaded = ""; /* the ASCII file it was loaded from */
    } cases[] = {
        {"its own name", "m.mdfa", "", "m.mdfa", true},
        {"from the current directory", "m.mdfa", "", "./m.mdfa", true},
        {"by its absolute path", "m.mdfa", "", here + "/m.mdfa", true},
        {"its own name, the session holding the absolute path", here + "/m.mdfa", "", "m.mdfa",
         true},
        {"through a symbolic link", "m.mdfa", "", "sym.lst", true},
        {"through a hard link", "m.mdfa", "", "hard.lst", true},
        {"the MDF the session was loaded from", "b.mdfa", "b.mdf", "b.mdf", true},
        {"the MDFA of a loaded MDF, not made yet", "b.mdfa", "b.mdf", "b.mdfa", false},
        {"the file it was loaded from, under the session's new name", "n.mdfa", "", "m.mdfa", true,
         "m.mdfa"},
        {"the file being created", "new.mdfa", "", "new.mdfa", false},
        {"another file that exists", "m.mdfa", "", "other.lst", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_pass();
        md::set_ascii_name(c.ascii);
        md::set_binary_name(c.binary);
        md::set_loaded_file(c.loaded, FM_TYPE_TEXT);
        I(1027) = 2;
        kvtest::write_file("other.lst", "old listing\n");
        const std::string input =
            "3\n" + c.typed + "\n" + (c.refused ? "good.lst\n" : "") + "2\n13\n";
        const std::string out = console_run(input, [] { dsplay_(); });
        std::string want = device_menu("FILE = LINEPRINTER.FIL", 2) + kFilePrompt;
        if (c.refused)
            want += "**" + c.typed +
                    "**\n**MACHINE DATA FILE BEING EDITED, CANNOT BE USED FOR THE LISTING**\n" +
                    kFilePrompt;
        EXPECT_EQ(out, want + kSummaryMenu + "\f" + kSummaryMenu);

        // the session's files as they were; the listing in the file finally named
        EXPECT_EQ(read_file("m.mdfa"), mdfa);
        EXPECT_EQ(read_file("b.mdf"), mdf);
        struct stat st {};
        ASSERT_EQ(::lstat("sym.lst", &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        const std::string listing = c.refused ? "good.lst" : c.typed;
        EXPECT_NE(read_file(listing).find(heading), std::string::npos);
        EXPECT_EQ(I(1027), 3);
        EXPECT_EQ(std::string(C(2).trimmed()), listing);
        for (const char *made : {"good.lst", "new.mdfa", "b.mdfa"})
            ::unlink(made);
    }
    for (const char *f : files)
        ::unlink(f);
}

TEST_F(Summary, PunchFileThatCannotBeOpenedStopsThePunch)
{
    C(3).set("nodir/punch.fil");
    CMSG name{};
    std::strcpy(name.text, "nodir/punch.fil");
    name.count = 15;
    const int32_t mode = 1, type = 0;
    int32_t unit = 0, status = 0;
    std::string out = console_run("", [&] { ppopen_(&mode, &name, &unit, &status, &type); });
    EXPECT_LT(status, 0);
    EXPECT_EQ(unit, status);
    EXPECT_EQ(out, "ERROR OPENING KV FILE nodir/punch.fil\n" + status_text(status));
    EXPECT_EQ(I(750), 0);
    EXPECT_EQ(I(749), 1);
    // a name that is neither file: nothing printed, nothing switched off
    std::strcpy(name.text, "nodir/other.fil");
    out = console_run("", [&] { ppopen_(&mode, &name, &unit, &status, &type); });
    EXPECT_EQ(out, "");
    EXPECT_LT(unit, 0);
}

TEST_F(Summary, FileKeepsOnlySevenBitCharactersTheOthersEverything)
{
    const std::string text = "caf\xc3\xa9 \x80x\xff";
    // to a file
    std::string out = console_run("3\nbytes.lst\n13\n", [] { dsplay_(); });
    I(1027) = 3;
    CMSG name{};
    std::strcpy(name.text, "bytes.lst");
    name.count = 9;
    const int32_t mode = 1, type = 0;
    int32_t status = 0;
    int32_t &channel = iclrdt_.w[MD_ICLRDT_LIST_CHANNEL - 1];
    ppopen_(&mode, &name, &channel, &status, &type);
    ASSERT_GE(channel, 0);
    dswr0_(text.data(), static_cast<md_ftnlen>(text.size()));
    console_run("", [&] { ppclos_(&channel); });
    EXPECT_EQ(read_file("bytes.lst"), "caf x\n");
    // on the terminal unchanged
    I(1027) = 2;
    out = console_run("", [&] { dswr0_(text.data(), static_cast<md_ftnlen>(text.size())); });
    EXPECT_EQ(out, text + "\n");
    // to the print queue unchanged
    ::setenv("KVII_PRINTER", "q", 1);
    I(1027) = 1;
    int32_t flag = 0;
    const md::Field f = C(421);
    console_run("", [&] { lpcopn_(&I(751), f.p, &flag, f.w); });
    ASSERT_EQ(flag, 1);
    dswr0_(text.data(), static_cast<md_ftnlen>(text.size()));
    console_run("", [&] { lpccls_(&I(751)); });
    EXPECT_EQ(read_file(lp_job_path()), text + "\n");
}

// ---- menus -----------------------------------------------------------------------------------

TEST_F(Summary, DeviceMenuAnswers)
{
    // an empty answer keeps the device; an empty summary answer returns
    std::string out = console_run("\n\n", [] { dsplay_(); });
    ::setenv("KVII_PRINTER", "q", 1);
    I(1027) = 2;
    out = console_run("\n\n", [] { dsplay_(); });
    EXPECT_EQ(out, device_menu("FILE = LINEPRINTER.FIL", 2) + kSummaryMenu);
    EXPECT_EQ(I(1027), 2);

    // FILE with a blank name: the former device stays, C(2) is left blank
    out = console_run("3\n   \n", [] { dslpt_(); });
    EXPECT_EQ(out, device_menu("FILE = LINEPRINTER.FIL", 2) + kFilePrompt);
    EXPECT_EQ(I(1027), 2);
    EXPECT_TRUE(C(2).blank());
    out = console_run("1\n", [] { dslpt_(); });
    EXPECT_EQ(out, device_menu("FILE = ", 2));
    EXPECT_EQ(I(1027), 1);

    // a long name is cut to the item width
    C(2).set(std::string(60, 'n'));
    out = console_run("3\nout.lst\n", [] { dslpt_(); });
    EXPECT_EQ(out, device_menu("FILE = " + std::string(43, 'n'), 1) + kFilePrompt);
    EXPECT_EQ(I(1027), 3);
    EXPECT_EQ(std::string(C(2).trimmed()), "out.lst");

    // a name of bytes above 127 is shown escaped and whole: the item's first 50 characters, then
    // the rest on a line of its own (the second sequence is past the 43 bytes shown)
    C(2).set(std::string(40, 'n') + "\xc3\x89\xc3\x89");
    out = console_run("2\n", [] { dslpt_(); });
    const std::string item = "FILE = " + std::string(40, 'n') + "\\xc3\\x89";
    EXPECT_NE(out.find("  3.>" + item.substr(0, 50) + "\n     " + item.substr(50) + "\n\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("\xc3"), std::string::npos);
}

TEST_F(Summary, SectionsAreAppendedToOneFile)
{
    std::string out = console_run("3\ntwo.lst\n2\n2\n13\n", [] { dsplay_(); });
    EXPECT_EQ(std::string(filenm_.listing_name.text, filenm_.listing_name.count), "two.lst");
    const std::vector<std::string> lines = lines_of(read_file("two.lst"));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], lines[6]);
    EXPECT_EQ(I(1027), 3);
}

TEST_F(Summary, FileReplacesAnExistingOneAndLeavesNothingElse)
{
    // also for an ordinary user: the new listing is written beside the old file
    std::ofstream("one.lst") << "an older listing\n";
    std::ofstream(listing_test::tmp_dir() + "/stdin.txt");
    const std::set<std::string> before = kvtest::names_in(listing_test::tmp_dir());
    std::string out = console_run("3\none.lst\n2\n13\n", [] { dsplay_(); });
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    const std::vector<std::string> lines = lines_of(read_file("one.lst"));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[5].substr(0, 34), "MACHINE TYPE :     3 AXIS MILL XYZ");
    EXPECT_EQ(kvtest::names_in(listing_test::tmp_dir()), before);
    EXPECT_EQ(I(749), 1); // the postprocessor listing stays on
    EXPECT_TRUE(md::Lt(436));
}

TEST_F(Summary, CompleteSummaryOnTheTerminal)
{
    // The sections that print only for valid commands are switched on: ROTATE, CYCLE, USERCM.
    I(842) = 1;
    I(830) = 1;
    I(765) = 1;
    // Each menu item prints the titles of its sections, and the complete summary prints them
    // all, in the menu's order, none saying that it is missing.
    const std::vector<std::vector<std::string>> titles = {
        {"***** CURRENT MDFA PARAMETERS SUMMARY *****"},
        {"***** WORD ADDRESS FORMATS *****"},
        {"***** PREPARATORY FUNCTION LIST *****"},
        {"***** MISCELLANEOUS FUNCTION CODE LIST *****"},
        {"***** FEED RATE PARAMETERS *****", "***** MACHINE TRAVEL LIMITS *****",
         "***** RUN TIME PARAMETERS *****", "***** TAPE CONTROL CODES *****",
         "***** SPINDLE PARAMETERS *****", "***** TOOL CHANGE PARAMETERS *****"},
        {"***** LINEAR INTERPOLATION PARAMETERS *****"},
        {"***** ROTATE PARAMETERS *****"},
        {"***** CANNED CYCLE PARAMETERS *****"},
        {"***** POSTPROCESSOR COMMAND FORMATS ****"},
        {"***** USERCM OUTPUT FORMATS *****"},
        {"***** USER DEFINED TEXT OUTPUT *****"},
    };
    const std::string all = console_run("2\n1\n\n", [] { dsplay_(); });
    EXPECT_EQ(count_of(all, "NOT AVAILABLE"), 0u);
    size_t last = 0;
    for (size_t k = 0; k < titles.size(); ++k) {
        const int item = int(k) + 2;
        const std::string out = console_run("2\n" + std::to_string(item) + "\n\n", [] { dsplay_(); });
        EXPECT_EQ(count_of(out, "NOT AVAILABLE"), 0u) << item;
        for (const std::string &t : titles[k]) {
            EXPECT_EQ(count_of(out, t), 1u) << "item " << item << ": " << t;
            const size_t at = all.find(t, last);
            EXPECT_NE(at, std::string::npos) << "complete summary, in order: " << t;
            if (at != std::string::npos && k + 1 < titles.size())
                last = at;
        }
    }
}

TEST_F(Summary, EditMenuItemTwelveShowsTheSummary)
{
    std::string out = console_run("12\n2\n2\n13\n14\n2\n2\n", [] { genmdf_(); });
    EXPECT_NE(out.find(device_menu("FILE = LINEPRINTER.FIL", 1)), std::string::npos) << out;
    EXPECT_NE(out.find("\f***** CURRENT MDFA PARAMETERS SUMMARY *****\n"), std::string::npos);
    EXPECT_EQ(count_of(out, kSummaryMenu), 2u);
    EXPECT_EQ(out.find("NOT AVAILABLE"), std::string::npos);
}

#ifdef KV_ZARV_PATH
TEST_F(Summary, ProgramPrintsTheSummaryOfTheLoadedData)
{
    ::setenv("KVII_PRINTER", "office 3", 1);
    // a new file from the command line, inch units; the summary of its header on the print
    // queue, then to a file; input ends in the edit menu
    const kvtest::ZarvRun r =
        kvtest::run_zarv({"e2e"}, "1\n12\n1\n2\n13\n12\n3\ne2e.lst\n2\n13\n");
    EXPECT_EQ(r.status, 0);
    const std::string &out = r.out;
    EXPECT_NE(out.find("**PRINT QUEUE = office 3**\n"), std::string::npos) << out;
    const std::vector<std::string> args = lines_of(read_file(lp_args_path()));
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[1], "office 3");
    const std::vector<std::string> job = lines_of(read_file(lp_job_path()));
    ASSERT_EQ(job.size(), 7u);
    EXPECT_EQ(job[4].substr(0, 17), "16.0.3e2e        ");
    const std::vector<std::string> file = lines_of(read_file("e2e.lst"));
    ASSERT_EQ(file.size(), 6u);
    EXPECT_EQ(file[3].substr(0, 17), "16.0.3e2e        ");
    EXPECT_EQ(file[5].substr(0, 34), "MACHINE TYPE :     3 AXIS MILL XYZ");
    EXPECT_NE(out.find("END OF INPUT"), std::string::npos);
    EXPECT_FALSE(exists("e2e.mdfa")); // nothing was filed
}
#endif

// ---- line writers ----------------------------------------------------------------------------

TEST_F(Summary, LayoutWriters)
{
    I(1027) = 2;
    const std::string t140(140, 'x');
    EXPECT_EQ(console_run("", [&] { dswr1_(t140.data(), 140); }), std::string(132, 'x') + "\n");
    EXPECT_EQ(console_run("", [&] { dswr0_("thirty-three characters of text..", 33); }),
              "thirty-three characters of text..\n");

    const int32_t c20 = 20;
    EXPECT_EQ(console_run("", [&] { dswr_("fourteen chars", &c20, "value", 14, 5); }),
              pad("fourteen chars     value", 132) + "\n");
    const int32_t c5 = 5;
    EXPECT_EQ(console_run("", [&] { dswr_("too long for the room", &c5, "v", 21, 1); }),
              pad("too v", 132) + "\n");

    const int32_t c26 = 26, c66 = 66;
    EXPECT_EQ(console_run("", [&] { dswr2_("A", &c26, "B", &c66, "C", 1, 1, 1); }),
              pad(pad("A", 25) + pad("B", 40) + "C", 132) + "\n");

    // an output code cut to its length; a length of 0 leaves the columns blank
    const int32_t n = 7;
    C(493 + n).set("G01XYZ");
    I(4073 + n) = 3;
    EXPECT_EQ(console_run("", [&] { dswr6_(&n, &c26, "LINEAR", &c66, "MODAL", 6, 5); }),
              pad(pad("G01", 25) + pad("LINEAR", 40) + "MODAL", 132) + "\n");
    I(4073 + n) = 0;
    EXPECT_EQ(console_run("", [&] { dswr6_(&n, &c26, "LINEAR", &c66, "MODAL", 6, 5); }),
              pad(pad("", 25) + pad("LINEAR", 40) + "MODAL", 132) + "\n");

    // a section title longer than 89 characters gives way to the MDFA name
    md::Field c6 = C(6);
    c6.set(pad("CONTROL", 25) + "mill7.mdfa");
    const std::string title(100, 'T');
    EXPECT_EQ(console_run("", [&] { dswr4_(title.data(), 100); }),
              std::string(89, 'T') + pad("mill7.mdfa", 25) + pad("", 18) + "\n");
}

TEST_F(Summary, RegisterLine)
{
    I(1027) = 2;
    const int32_t a = 12, b = 3;
    std::string out = console_run("", [&] {
        dswr3_("X AXIS", &a, &b, "t1", "t2", "t3", "t4", "t5", "six", "7", 6, 2, 2, 2, 2, 2, 3, 1);
    });
    // a left-justified in 5 characters, b in 2
    EXPECT_EQ(out, pad(" X AXIS    12     3   t1 t2 t3 t4 t5   six7", 132) + "\n");
}

TEST_F(Summary, NewPageByDevice)
{
    I(1027) = 2;
    EXPECT_EQ(console_run("", [] { mdfclr_(); }), "\f");
    I(1027) = 3;
    EXPECT_EQ(console_run("", [] { mdfclr_(); }), "\f"); // the terminal is cleared, the file gets nothing
    I(1027) = 7;
    EXPECT_EQ(console_run("", [] { mdfclr_(); dswr0_("x", 1); }), "\f");
}

} // namespace
