// Answers typed into zarv end to end: an over-long answer is cut at its reader's size and the
// rest of its line never answers the next question; a cut file name is refused and asked again,
// and so is an over-long numeric answer (a selection, an integer, a real), never cut to the
// number its first characters make;
// a text answer keeps to its field, byte for byte, cut without splitting a UTF-8 sequence, and
// its screens show all of it, escaped. A real answer is a value a machine data file holds; a
// real that a change of units takes beyond them is named at the load, and one that reaches a save
// is reported, never dropped.
//
// Each over-long case types a line whose rest, were it read as the next answer, would steer the
// session elsewhere (a number that picks an item, letters that pick a default, a file name), and
// checks the screens around the single line that says the answer was cut.
#include <gtest/gtest.h>

#include "tools/kv_fs_support.h"
#include "tools/zarv_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kvtest;

std::string cut_line(int kept) { return "ANSWER TOO LONG: CUT TO " + std::to_string(kept) + " CHARACTERS\n"; }
/* The line that refuses a numeric answer longer than its reader's size - 1. */
std::string too_long(int most) { return "ANSWER TOO LONG: ENTER AT MOST " + std::to_string(most) + " CHARACTERS\n"; }

const std::string kRefused = "**FILE NAME TOO LONG, CANNOT BE USED**\n";
const std::string kNewName = "ENTER NEW NAME FOR CURRENT MDFA: \n";
const std::string kComment = "REVISION COMMENT[24 characters <CR>]?\n";
const std::string kControlTitle = "     LISTING AND PUNCH CONTROL";
const std::string kControlName = "MACHINE/CONTROL NAME, MAX 24 CHAR";
const std::string kSummaryFile = "FILE NAME FOR ZARV SUMMARY";

/* The start of the listing and punch control screen (cleared, its title). */
std::string control_screen_start() { return "\f" + title_lines(kControlTitle); }

/* The ending menu of filing, without a default, not cleared. */
std::string ending_menu(const std::string &name)
{
    return two_items("     FILE/TERMINATE    FILE " + name, "CONTINUE EDITING CURRENT MDFA",
                     "TERMINATE EDITING SESSION", false);
}

TEST(Answers, AnOverLongAnswerNeverAnswersTheNextQuestion)
{
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string name24 = "ABC" + std::string(21, 'x');
    const std::string comment = letters + std::string(43, 'c'); // 69 characters, the reader's size
    // 130 zeros and a number: cut to 131 characters it would be another number
    const std::string zeros(130, '0');
    const std::string first_item = "     ENTER INDEX OF FIRST DATA ITEM \n";
    struct Case {
        const char *what;
        std::string input;
        std::vector<std::string> env;
        std::string around; /* the screens around the cut line, the cut line included */
        std::string entry;  /* a record the saved short.mdfa holds ("" when nothing is saved) */
        std::string record;
    };
    const Case cases[] = {
        {"file name at the start", "2\n" + std::string(300, 'a') + "\nshort\n1\n" + end_without_saving(), {},
         create_prompt() + cut_line(131) + kRefused + create_prompt() + "**creating short.mdfa**\n" + units_menu(1) +
             edit_menu("short.mdfa", 1),
         "", ""},
        // a numeric answer is refused, never cut: cut, 21 would be 2 (create) and the rest "1"
        // would be the name of the new file; the selection is asked again
        {"menu answer", zeros + "21\n2\nshort\n1\n" + end_without_saving(), {},
         main_menu(true) + too_long(131) + "ENTER SELECTION:\n" + create_prompt() + "**creating short.mdfa**\n", "",
         ""},
        // the rest "1" would open LINES PER PAGE; the line says what the field keeps: 24
        {"machine name", create_file("short") + "6\n7\nABC" + std::string(129, 'x') + "1\n8\n" + save_and_end(false),
         {},
         char_prompt(kControlName, "") + cut_line(24) + control_screen_start(), "C6",
         "C6," + name24 + " short.mdfa"},
        // the text of output code 7 (G02), 24 characters wide: 200 characters typed, the rest "1"
        // would open CODE again; the line says what the field keeps
        {"code text", create_file("short") + "11\n5\n7\n1\nG" + std::string(198, 'x') + "1\n\n19\n10\n" +
                          save_and_end(false),
         {},
         text_prompt(pad("CIRC. INTERP CLW COARSE MODE G CODE", 50), pad("G02", 24)) + cut_line(24) +
             "\nCIRC. INTERP CLW COARSE MODE G CODE\n",
         "I4080", "I4080,24"},
        // cut, 12 would be 1, and the rest "2" would open COLUMNS PER LINE
        {"number prompt", create_file("short") + "6\n1\n" + zeros + "12\n3\n8\n" + save_and_end(false), {},
         number_prompt(pad("LINES PER PAGE", 50), 39) + too_long(131) + "ENTER NUMERIC VALUE:\n" +
             control_screen_start(),
         "I136", "I136,3"},
        // the time of an automatic tool change: cut, 1E150 would be 1E130 and 1E-141 would be 0
        {"real prompt", create_file("short") + "5\n1\n16\n1\n2\n1\n8\n1\n4\n1" + std::string(150, '0') + "\n0." +
                            std::string(140, '0') + "1\n2.5\n9\n3\n5\n40\n3\n" + save_and_end(false),
         {},
         "ENTER NUMERIC VALUE:\n" + too_long(131) + "ENTER NUMERIC VALUE:\n" + too_long(131) +
             "ENTER NUMERIC VALUE:\n",
         "R846", "R846,2.50"},
        // the command selection reads 79 characters: cut, 19 would be 1 (AIR); the table is shown
        // again with its default, and 40 leaves
        {"command selection", create_file("short") + "5\n1\n" + std::string(78, '0') + "19\n40\n3\n" +
                                  end_without_saving(),
         {},
         selection(1) + too_long(79) + selection(1) + commands_menu(3), "", ""},
        // an index of the output sequence: cut, 13 would be 1
        {"sequence index", create_file("short") + "10\n1\n" + zeros + "13\n13\n14\n\n" + end_without_saving(), {},
         first_item + too_long(131) + first_item + "     ENTER INDEX OF SECOND DATA ITEM \n", "", ""},
        // the rest "1" would continue editing
        {"revision comment", create_file("short") + "14\n1\n" + comment + "1\n2\n3\n", {"KVII_RVX_REV_HISTORY=yes"},
         "SAVING short.mdfa\n" + kComment + cut_line(69) + ending_menu("short.mdfa") + main_menu(true), "", ""},
        // the rest of the line would answer the edit menu
        {"new name", create_file("short") + "13\n" + std::string(100, 'n') + "\nrenamed\n" + end_without_saving(), {},
         kNewName + cut_line(79) + kRefused + kNewName + "\f\n     GENERATE MDFA   FILE renamed.mdfa\n", "", ""},
        {"summary file name", create_file("short") + "12\n3\n" + std::string(200, 'f') + "\nlist.txt\n13\n" +
                                  end_without_saving(),
         {},
         text_prompt(kSummaryFile, " ") + cut_line(131) + kRefused + text_prompt(kSummaryFile, " ") + "\n  ZARV SUMMARY",
         "", ""},
    };
    for (const Case &c : cases) {
        const std::string dir = make_dir(std::string("long_") + std::to_string(&c - cases));
        const ZarvRun r = run_zarv({}, c.input, {dir, c.env});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(count_in(r.out, "ANSWER TOO LONG"), count_in(c.around, "ANSWER TOO LONG")) << c.what;
        EXPECT_NE(r.out.find(c.around), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_EQ(count_in(r.out, "FILE NAME TOO LONG"), count_in(c.around, "FILE NAME TOO LONG")) << c.what;
        // the session ends at the TERMINATE of its own answers, not at the end of input
        EXPECT_EQ(r.out.find("END OF INPUT"), std::string::npos) << c.what;
        if (!c.entry.empty()) {
            EXPECT_EQ(mdfa_record(dir + "/short.mdfa", c.entry), c.record) << c.what;
        }
    }
}

TEST(Answers, TheCutLinesOfTheSummaryFileAndTheCommentNameNothingAndKeepTheirFirstCharacters)
{
    // The summary file named after the refusal is the one written; no file of the cut name.
    const std::string dir = make_dir("summary");
    ZarvRun r = run_zarv({}, create_file("short") + "12\n3\n" + std::string(200, 'f') + "\nlist.txt\n13\n" +
                                 end_without_saving(),
                         {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"list.txt"});

    // The history line keeps the first 24 characters of the comment that was cut.
    const std::string history = make_dir("history");
    const std::string comment = "ABCDEFGHIJKLMNOPQRSTUVWXYZ" + std::string(43, 'c');
    r = run_zarv({}, create_file("short") + "14\n1\n" + comment + "1\n2\n3\n", {history, {"KVII_RVX_REV_HISTORY=yes"}});
    std::string h1;
    for (const std::string &l : lines_of(read_file(history + "/short.mdfa")))
        if (l.rfind("H1,", 0) == 0)
            h1 = l;
    ASSERT_GE(h1.size(), 3u + 69u) << h1;
    EXPECT_EQ(h1.substr(3 + 45, 24), comment.substr(0, 24)) << h1;
}

// ---- text fields ------------------------------------------------------------------------------

const std::string kE = "\xc3\x89";       // É, two bytes
const std::string kEShown = "\\xc3\\x89";  // as the screens show it

/* The screens of a machine name typed at the listing and punch control screen: its row as the
   screen shows it after the answer, wider than its column of 24 when its escapes make it so. */
std::string name_row(const std::string &shown)
{
    return status_row(kControlName, shown, std::max<size_t>(24, shown.size()));
}

/* The control name as the header of a summary on the terminal gives it back: columns 26 to 49 of
   the line after the header's column names. */
std::string listed_control_name(const std::string &screens)
{
    const std::string heading = "ZARV  MDFA_NAME  DATE    CONTROL_NAME\n";
    const size_t at = screens.find(heading);
    if (at == std::string::npos)
        return "<no header>";
    const std::string line = screens.substr(at + heading.size(), screens.find('\n', at + heading.size()) -
                                                                     (at + heading.size()));
    return line.size() >= 49 ? line.substr(25, 24) : "<short line>";
}

/* A text made of n copies of t. */
std::string times(const std::string &t, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += t;
    return r;
}

TEST(TextFields, AMachineNameIsStoredByteForByteCutWithoutSplittingAndShownWholeEscaped)
{
    const std::string ascii23(23, 'a'), ascii22(22, 'A');
    struct Case {
        const char *what;
        std::string typed;
        std::string shown;  /* the value column of the screen: the stored text escaped, whole */
        std::string stored; /* characters 1 to 24 of C(6), blanks trimmed */
    };
    const Case cases[] = {
        {"short", kE + "cole", kEShown + "cole", kE + "cole"},
        // 25 bytes: the cut at 24 would split the sequence, which is left out whole
        {"cut before a sequence", ascii23 + kE, ascii23, ascii23},
        // 26 bytes: 24 are stored, and the screen shows all of them, 30 columns
        {"22 letters and two sequences", ascii22 + kE + kE, ascii22 + kEShown, ascii22 + kE},
        // 24 bytes fill the field; the screen shows all twelve escaped, 96 columns
        {"twelve sequences", times(kE, 12), times(kEShown, 12), times(kE, 12)},
        {"a control character", "a\x01" "b", "a\\x01b", "a\x01" "b"},
    };
    for (const Case &c : cases) {
        const std::string dir = make_dir(std::string("name_") + std::to_string(&c - cases));
        // the name, ENTRY COMPLETE, the header on the terminal
        const ZarvRun r = run_zarv({}, create_file("short") + "6\n7\n" + c.typed + "\n8\n12\n2\n2\n13\n" +
                                           end_without_saving(),
                                   {dir, {}});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_NE(r.out.find(name_row(c.shown)), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_EQ(r.out.find("ANSWER TOO LONG"), std::string::npos) << c.what;
        // the field holds the bytes typed, blank-padded to 24
        EXPECT_EQ(listed_control_name(r.out), pad(c.stored, 24)) << c.what;
        // the screens up to the summary show no byte raw
        const std::string screens = r.out.substr(0, r.out.find("ZARV  MDFA_NAME"));
        for (const char ch : screens)
            EXPECT_TRUE((ch >= 0x20 && ch < 0x7f) || ch == '\n' || ch == '\f')
                << c.what << ": raw byte " << int(static_cast<unsigned char>(ch));
    }
}

TEST(TextFields, ACodeTextIsCutWithoutSplittingASequence)
{
    // Output code 7 (a G code, text G02): its code typed as G and twelve two-byte sequences, 25
    // bytes for a field of 24: the last sequence is left out whole, the text length is 23.
    std::string typed = "G";
    for (int i = 0; i < 12; ++i)
        typed += kE;
    const std::string dir = make_dir("code");
    const ZarvRun r = run_zarv({}, create_file("short") + "11\n5\n7\n1\n" + typed + "\n\n19\n10\n" + save_and_end(false),
                               {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("ANSWER TOO LONG"), std::string::npos);
    // the screen shows the 23 bytes stored: "G" and eleven escapes, whole
    const std::string shown = "G" + times(kEShown, 11);
    EXPECT_NE(r.out.find(status_row("CODE", shown, shown.size())), std::string::npos) << r.out;
    EXPECT_EQ(mdfa_record(dir + "/short.mdfa", "I4080"), "I4080,23");
}

TEST(TextFields, TheCurrentNameOfThePromptShowsAllItsEscapes)
{
    // Twelve two-byte sequences escape to 96 columns, all of them shown (the prompt keeps at most
    // 76 characters of a text, before it escapes them).
    const std::string dir = make_dir("current");
    const ZarvRun r = run_zarv({}, create_file("short") + "6\n7\n" + times(kE, 12) + "\n7\nB\n8\n" + end_without_saving(),
                               {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(char_prompt(kControlName, times(kEShown, 12))), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(name_row("B")), std::string::npos);
}

TEST(TextFields, TheExampleNameSavesLoadsAndListsUnchanged)
{
    // The exact answers of the report: create u, inches, LISTING AND PUNCH CONTROL, the machine
    // name Ecole with an acute accent, ENTRY COMPLETE, save, end, TERMINATE.
    const std::string dir = make_dir("ecole");
    ZarvRun r = run_zarv({}, "2\nu\n\n6\n7\n\xc3\x89" "cole\n8\n14\n1\n2\n3\n", {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(name_row(kEShown + "cole")), std::string::npos) << r.out;
    const std::string record = "C6," + kE + "cole" + std::string(18, ' ') + " u.mdfa";
    EXPECT_EQ(mdfa_record(dir + "/u.mdfa", "C6"), record);

    // Loaded again the screen shows it the same; the terminal summary gives the bytes back; a
    // summary file drops the bytes above 127; saved again, the record is the same.
    r = run_zarv({}, "1\nu\n\n6\n8\n12\n2\n2\n13\n" + print_summary("head.txt", {2}) + save_and_end(true),
                 {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(name_row(kEShown + "cole")), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" " + kE + "cole "), std::string::npos) << "terminal summary";
    const std::string listed = read_file(dir + "/head.txt");
    EXPECT_NE(listed.find(" cole "), std::string::npos) << listed;
    EXPECT_EQ(listed.find(kE), std::string::npos);
    EXPECT_EQ(mdfa_record(dir + "/u.mdfa", "C6"), record);
}

} // namespace

namespace {

/* A summary file name typed with bytes above 127: the file layer refuses it, and the refusal
   where it is typed gives the rule and shows the name escaped, never raw. The name is asked again
   and the refused one is not kept: the device menu shown next offers the name that opened. */
TEST(TextFields, ASummaryFileNameIsShownEscaped)
{
    const std::string dir = make_dir("summary_name");
    const ZarvRun r = run_zarv({}, create_file("v") + "12\n3\n" + kE + "t.txt\nt.txt\n13\n12\n2\n13\n" +
                                       end_without_saving(),
                               {dir, {}});
    EXPECT_NE(r.out.find("**" + kEShown + "t.txt**\n**CHARACTER NOT ALLOWED IN A FILE NAME, CANNOT BE USED**\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  3.>FILE = t.txt "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("FILE = " + kEShown), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(kE), std::string::npos) << "no raw byte above 127 on the screen";
}

} // namespace

// ---- reals ----------------------------------------------------------------------------------------

namespace {

/* The line that refuses a real a machine data file cannot hold. */
const std::string kRealLimits = "OUT OF RANGE: ENTER 0 OR A MAGNITUDE FROM 1E-200 TO BELOW 1E200\n";
const std::string kAskReal = "ENTER NUMERIC VALUE:\n";

/* The value of a saved real record ("R846,2.50" gives 2.5); NaN when there is none. */
double record_value(const std::string &record)
{
    const size_t comma = record.find(',');
    return comma == std::string::npos ? std::nan("") : std::strtod(record.c_str() + comma + 1, nullptr);
}

/* A machine data file holds 0 and the magnitudes from 1e-200 up to below 1e200: it writes a real
   as plain decimals in a line of at most 264 characters. The real prompt takes those, and refuses
   every other answer with a line that gives the limits and asks again. The time of an automatic
   tool change, R(846), is answered with each value (then 2.5 after a refusal) and saved. */
TEST(Reals, ARealTheFileCannotHoldIsAskedAgainWithItsLimitsAndTheNextAnswerIsSaved)
{
    const struct {
        const char *typed;
        bool held;
    } cases[] = {
        {"1e199", true},    {"-1e199", true},   {"1e200", false},   {"1e308", false},
        {"-1e300", false},  {"1e400", false},   // beyond a double
        {"1e-200", true},   {"-1e-200", true},  {"9.9e-201", false}, {"1e-300", false},
        {"1e-400", false},  // below the smallest double
        {"0", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string dir = make_dir(std::string("real_") + std::to_string(&c - cases));
        // MACHINE TOOL TYPE ... TOOL CHANGE REQUIREMENTS, TIME FOR AUTO TOOL CHANGE, the answer(s),
        // back to the edit menu, save and end.
        const std::string answers = std::string(c.typed) + "\n" + (c.held ? "" : "2.5\n");
        const ZarvRun r = run_zarv({}, "2\nt\n\n5\n1\n16\n1\n2\n1\n8\n1\n4\n" + answers + "9\n3\n5\n40\n3\n" +
                                           save_and_end(false),
                                   {dir, {}});
        EXPECT_EQ(r.status, 0);
        const std::string refused = kAskReal + kRealLimits + kAskReal;
        EXPECT_EQ(count_in(r.out, kRealLimits), c.held ? 0u : 1u) << r.out;
        if (!c.held) {
            EXPECT_NE(r.out.find(refused), std::string::npos) << r.out;
        }
        EXPECT_NE(r.out.find("SAVING t.mdfa\n"), std::string::npos);
        const double want = c.held ? std::strtod(c.typed, nullptr) : 2.5;
        EXPECT_EQ(record_value(mdfa_record(dir + "/t.mdfa", "R846")), want);
    }
}

/* A number prompt shows the value it keeps: typing back what the prompt shows as the current
   value changes nothing. Each file holds a real that needs more decimals than its prompt is
   given (R(846) is prompted with none, the sequence numbers with format 46's none, M(41) and
   M(12) with I(214)'s four; SLOWDN's angle of the default cosine R(13) = 0.9986 with three); it
   is loaded and filed once as it is, then its prompt is opened: a first session reads what the
   prompt shows, a second types that back and files, and the entry's record is as it was. Where the value is plain, the prompt shows
   it whole, in the form of its prompt ("%f" for evdr_, no 0 before the point for the prompts
   that show a text). */
TEST(Reals, ANumberPromptShowsTheValueItKeepsAndThatValueTypedBackKeepsIt)
{
    const struct {
        const char *what;
        std::vector<std::string> records;
        std::string to_prompt;  /* from the edit menu to the prompt */
        std::string back;       /* after the answer, back to the edit menu */
        std::string question;   /* the prompt's question, as wide as it is shown */
        std::string shown;      /* what the prompt must show ("" not checked) */
        std::string entry;      /* the entry it keeps */
    } cases[] = {
        // LOAD (16), TOOL (2) and its format, TOOL CHANGE REQUIREMENTS (1), TIME (4)
        {"the time of a tool change", {"I851,1", "R846,0.25"}, "5\n1\n16\n\n2\n\n\n1\n4\n", "\n3\n5\n40\n3\n",
         pad("TIME FOR AUTO TOOL CHANGE", 50), "0.25", "R846"},
        // SEQNO (27) and its format; the increment (2) is prompted with the value as a text
        {"the sequence number increment", {"R1210,2.5"}, "5\n1\n27\n\n\n2\n", "\n40\n3\n",
         pad("SEQNO INCREMENT", 50), pad("2.5", 24), "R1210"},
        {"the initial sequence number", {"R1211,10.5"}, "5\n1\n27\n\n\n4\n", "\n40\n3\n",
         pad("INITIAL SEQUENCE NUMBER", 50), "10.5", "R1211"},
        // the linear interpolation (motion 3), its resolution (7)
        {"the minimum resolution", {"M41,0.00015"}, "4\n3\n7\n", "\n9\n",
         pad("MINIMUM RESOLUTION FOR COORDINATE OUTPUT", 50), "0.00015", "M41"},
        // the circular interpolation (motion 4) with its first menus as they are, radius (10)
        {"the minimum radius of an arc", {"M12,0.00015"}, "4\n4\n\n\n\n10\n", "\n9\n",
         pad("MINIMUM RADIUS FOR CIRCULAR INTERPOLATION", 50), pad(".00015", 24), "M12"},
        // SLOWDN (29), the angle (4) VALID; the angle of a cosine is no plain decimal, and R(13)
        // at its default is no record of the file
        {"the slowdown angle of its cosine", {"I839,1"}, "5\n1\n29\n\n4\n\n", "7\n40\n3\n",
         pad("MAXIMUM ANGLE BEFORE DECELERATION ACTIVATED", 50), "", "R13"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_dir(std::string("kept_") + std::to_string(&c - cases));
        write_file(dir + "/m.mdfa", mdfa_text(c.records));
        ASSERT_EQ(run_zarv({}, load_file("m") + save_and_end(true), {dir, {}}).status, 0);
        write_file(dir + "/as_loaded.mdfa", read_file(dir + "/m.mdfa"));

        // what the prompt shows: the rest of the question's line
        ZarvRun r = run_zarv({}, load_file("m") + c.to_prompt, {dir, {}});
        const std::string line = "CURRENT STATUS\n     " + c.question + " ";
        const size_t at = r.out.find(line);
        ASSERT_NE(at, std::string::npos) << r.out;
        const size_t from = at + line.size();
        const std::string current = r.out.substr(from, r.out.find('\n', from) - from);
        if (!c.shown.empty()) {
            EXPECT_EQ(current, c.shown);
        }

        r = run_zarv({}, load_file("m") + c.to_prompt + current + "\n" + c.back + save_and_end(true), {dir, {}});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("SAVING m.mdfa\n"), std::string::npos) << r.out;
        EXPECT_EQ(mdfa_record(dir + "/m.mdfa", c.entry), mdfa_record(dir + "/as_loaded.mdfa", c.entry));
    }
}

/* Whether a text shows a real as the shortest decimal that gives it back: it reads back to the
   value, with an exponent (E) beyond the plain decimals a line could show, and one significant
   digit less would not read back. */
::testing::AssertionResult shows_shortest(const std::string &text, double value)
{
    if (std::strtod(text.c_str(), nullptr) != value)
        return ::testing::AssertionFailure() << text << " does not read back";
    if (text.find('E') == std::string::npos)
        return ::testing::AssertionFailure() << text << " has no exponent";
    std::string digits; /* the significant digits */
    for (char ch : text.substr(0, text.find('E')))
        if (ch >= '0' && ch <= '9')
            digits += ch;
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.size() > 1) {
        char fewer[64];
        std::snprintf(fewer, sizeof fewer, "%.*E", static_cast<int>(digits.size()) - 2, value);
        if (std::strtod(fewer, nullptr) == value)
            return ::testing::AssertionFailure() << text << " is longer than " << fewer;
    }
    return ::testing::AssertionSuccess();
}

/* A real that a change of units takes out of what the file holds is named when the file is
   loaded, after the units warning, with its value and the limits, so that it can be mended
   first; a save that still meets it names the entry and its value with the reason, writes
   nothing, and the file stays as it was. Both show the value readably. */
TEST(Reals, ARealTheFileCannotHoldIsReportedAndTheSaveFails)
{
    const struct {
        const char *what;
        std::string units_record; /* "" for inches */
        std::string text;         /* M(45), the rapid motion delta distance, as the file holds it */
        double file_value;
        int units_answer; /* 1 inches, 2 millimetres */
        double shown;     /* the value once loaded in those units */
    } cases[] = {
        {"inches to millimetres", "", "9" + std::string(199, '0') + ".0", 9e199, 2, 9e199 * 25.4},
        {"millimetres to inches", "L756,F", "." + std::string(199, '0') + "15", 1.5e-200, 1,
         1.5e-200 * (1.0 / 25.4)},
    };
    const std::string warning = "WARNING: VERIFY ALL DIMENSIONAL DATA IN MDFA\n"
                                "(SWITCHING INCH/METRIC MAY CAUSE DATA TRUNCATION)\n";
    const std::string reason = " Real out of the range of an MDF file (0, or 1E-200 <= magnitude < 1E200)\n";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(std::strtod(c.text.c_str(), nullptr), c.file_value);
        const std::string dir = make_dir(std::string("report_") + std::to_string(&c - cases));
        std::vector<std::string> records = {"M45," + c.text};
        if (!c.units_record.empty())
            records.insert(records.begin(), c.units_record);
        const std::string file = mdfa_text(records);
        write_file(dir + "/w.mdfa", file);
        const ZarvRun r = run_zarv({}, "1\nw\n" + std::to_string(c.units_answer) + "\n" + save_and_end(true),
                                   {dir, {}});
        EXPECT_EQ(r.status, 0);

        // at the load, right after the units warning
        const std::string named = warning + "MDFA FILE CANNOT HOLD M(45) = ";
        const size_t at = r.out.find(named);
        ASSERT_NE(at, std::string::npos) << r.out;
        const size_t from = at + named.size(), eol = r.out.find('\n', from);
        const std::string shown = r.out.substr(from, eol - from);
        EXPECT_TRUE(shows_shortest(shown, c.shown));
        EXPECT_EQ(r.out.substr(eol + 1, reason.size()), reason);
        EXPECT_EQ(count_in(r.out, "MDFA FILE CANNOT HOLD"), 1u);

        // at the save
        EXPECT_NE(r.out.find("SAVING w.mdfa\nError writing MDF data: M(45) = " + shown + "\n" + reason +
                             "**w.mdfa NOT SAVED**\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(read_file(dir + "/w.mdfa"), file);
        EXPECT_EQ(names_in(dir), std::set<std::string>{"w.mdfa"});
    }
}

} // namespace
