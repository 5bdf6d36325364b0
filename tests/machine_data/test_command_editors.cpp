// The editors of edit menu items 5 to 9 end to end: the postprocessor command menu with its
// selection and validation summary, the output code command editors, the program end, rewind,
// FINI and INSERT editors, the initial codes, the run time options, listing and punch control and
// commentary data. One session per screen family, typed into zarv's standard input as a user
// would; its screens compared byte for byte and the records it saves compared with the golden
// file of a new file saved without edits.
//
// Every expected screen is written here from the editors' texts (the screen kit of zarv_kit.h lays
// them out as the console menus do); the values a new file shows come from the documented
// defaults (defaults_reference.txt and the output code table), the records from what each answer
// means for the machine data.
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kvtest;

const std::string &kName = kSessionFile;

// ---- run time options, listing and punch control, commentary ------------------------------------

struct RunTime {
    std::string punch = "CREATE FILE", listing = "CREATE FILE";
    std::string terminal = "YES", units = "ININ", format = "COLUMN", decimal = ".";
};
std::string run_time(const RunTime &v)
{
    return status_screen("     RUN TIME OPTIONS",
                         {{"PUNCH OUTPUT", v.punch},
                          {"LISTING OUTPUT", v.listing},
                          {"ERROR MESSAGE TERMINAL", v.terminal},
                          {"ERROR MESSAGE LISTING", "YES"},
                          {"UNITS", v.units},
                          {"LISTING FORMAT", v.format},
                          {"COMMENTARY DATA", "YES"},
                          {"CHARACTER FOR DECIMAL FORMAT", v.decimal},
                          {"ENTRY COMPLETE", ""}},
                         9, true);
}

std::string create_file_screen(const std::string &suffix, const std::string &extension)
{
    return status_screen("     CREATE FILE", {{"SUFFIX TEMPLATE", suffix}, {"EXTENSION", extension}, {"ENTRY COMPLETE", ""}},
                         3, false);
}

/* A menu of the run time options: items 35 characters wide, not cleared. */
std::string run_menu(const std::string &title, const std::vector<std::string> &items, int dflt)
{
    return menu_screen(title, items, dflt, false, 35);
}

struct Control {
    int lines = 39;
    std::string tape = "ISO, CR,LF";
    int punch_spaces = 0, listing_spaces = 0;
    std::string name;
};
std::string control(const Control &v)
{
    return status_screen("     LISTING AND PUNCH CONTROL",
                         {{"LINES PER PAGE", std::to_string(v.lines)},
                          {"COLUMNS PER LINE", "132"},
                          {"PUNCH DEVICE ACCESS", ""},
                          {"PUNCH OUTPUT CODE FORMAT", v.tape},
                          {"SPACES BETWEEN FIELDS IN PUNCH OUTPUT CODE", std::to_string(v.punch_spaces)},
                          {"SPACES BETWEEN FIELDS IN LISTING", std::to_string(v.listing_spaces)},
                          {"MACHINE/CONTROL NAME, MAX 24 CHAR", v.name},
                          {"ENTRY COMPLETE", ""}},
                         8, true);
}

const std::vector<std::string> kParityItems = {"EIA   ( ODD PARITY PUNCHES )", "ISO   ( EVEN PARITY PUNCHES )",
                                               "7-BIT ASCII MCD"};

std::string user_end_of_block(const std::string &length)
{
    return status_screen("     USER DEFINED END-OF-BLOCK",
                         {{"USER DEFIND END-OF BLOCK CHARACTER STRING", "<EOB>"},
                          {"LENGTH OF USR END-OF-BLOCK CHARACTER-STRING", length},
                          {"ENTRY COMPLETE", ""}},
                         3, true);
}

std::string commentary(bool record_number)
{
    const std::string title = pad("    COMMENTARY DATA", 70) + "     INDICATE WHICH ITEMS YOU WANT TO INCLUDE IN LISTING";
    return status_screen(title,
                         {{"RECORD NUMBER", yes_no(record_number)},
                          {"X COORDINATE", "YES"},
                          {"Y COORDINATE", "YES"},
                          {"Z COORDINATE", "YES"},
                          {"4TH AXIS ANGLE", "NO"},
                          {"5TH AXIS ANGLE", "NO"},
                          {"FEED", "YES"},
                          {"RPM", "YES"},
                          {"BLOCK TIME", "YES"},
                          {"ENTRY COMPLETE", ""}},
                         10, true, 3);
}

TEST(EditorSessions, RunTimeOptionsListingAndPunchControlAndCommentary)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "9\n"
                              "1\n\n\n"             // punch output: CREATE FILE again, its file screen left
                              "2\n\n1\n_A\n2\nLST\n\n"  // listing file: suffix template, extension LST
                              "5\n\n1\n"            // units: input inches kept, output millimetres
                              "6\n3\n"              // tool list only
                              "8\n,\n"              // decimal comma
                              "3\n\n"               // no error messages on the terminal
                              "6\n"
                              "1\n60\n"             // 60 lines per page
                              "5\n3\n6\n-1\n6\n1\n" // punch spacing 3 raises the listing's; -1 is ignored; 1 lowers both
                              "7\nFANUC 6M\n"
                              "4\n1\n4\n2\n0\n\n"   // EIA: its EOB first, then user defined, length 0 becomes 1
                              "4\n2\n3\n"           // ISO again, CR LF
                              "\n"
                              "7\n1\n\n" +          // commentary without the record number
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    RunTime rt;
    std::string want = session_created() + edit_menu(kName, 1) + run_time(rt) +
                       run_menu("     PUNCH OUTPUT", {"NONE", "CREATE FILE", "PAPERTAPE PUNCH"}, 2) +
                       create_file_screen("NONE", ".ptp") + run_time(rt) +
                       run_menu("     LISTING OUTPUT", {"NONE", "CREATE FILE", "LINEPRINTER", "TERMINAL"}, 2) +
                       create_file_screen("NONE", ".lpt") + text_prompt(pad("ENTER SUFFIX TEMPLATE", 50), pad("", 80)) +
                       create_file_screen("_A", ".lpt") + char_prompt("ENTER 3 CHARACTERS FOR FILE EXTENSION", "lpt") +
                       create_file_screen("_A", ".LST") + run_time(rt) +
                       run_menu("     INPUT UNITS", {"MM", "INCHES"}, 2) + run_menu("     OUTPUT UNITS", {"MM", "INCHES"}, 2);
    rt.units = "INMM";
    want += run_time(rt) + run_menu("     LISTING FORMAT", {"PACKED LISTING", "COLUMNAR LISTING", "TOOL LIST ONLY"}, 2);
    rt.format = "TOOL LIST";
    want += run_time(rt) + char_prompt("CHARACTER FOR DECIMAL FORMAT", ".");
    rt.decimal = ",";
    want += run_time(rt);
    rt.terminal = "NO";
    want += run_time(rt) + edit_menu(kName, 10);

    const std::string punch_spaces = pad("SPACES BETWEEN FIELDS IN PUNCH OUTPUT CODE", 50);
    const std::string listing_spaces = pad("SPACES BETWEEN FIELDS IN LISTING", 50);
    Control c;
    want += control(c) + number_prompt(pad("LINES PER PAGE", 50), 39);
    c.lines = 60;
    want += control(c) + number_prompt(punch_spaces, 0);
    c.punch_spaces = c.listing_spaces = 3;
    want += control(c) + number_prompt(listing_spaces, 3) + control(c) + number_prompt(listing_spaces, 3);
    c.punch_spaces = c.listing_spaces = 1;
    want += control(c) + char_prompt("MACHINE/CONTROL NAME, MAX 24 CHAR", "");
    c.name = "FANUC 6M";
    // EIA on an ISO machine: its end of block is EIA EOB, "<EOB>" of 5 characters, before the menu.
    want += control(c) + menu_screen("PUNCH OUTPUT CODE PARITY FORMAT", kParityItems, 2, false) +
            menu_screen("PUNCH END-OF-BLOCK CODE FORMAT", {"EIA, <EOB>", "EIA, $", "EIA, *", "EIA, USER DEFINED"}, 1,
                        false) +
            user_end_of_block("5") +
            number_prompt(pad("SPECIFY THE LENGTH OF THE USR END-OF-BLOCK CHARACTER STRING (LENGTH = NUMBER OF "
                              "CHARACTERS. EXAMPLE:LENGTH OF <033> = 5).",
                              122),
                          5) +
            user_end_of_block("1");
    c.tape = "EIA, <";  // the first character of the string
    // Back to ISO: CR LF again; the user-defined end of block still set is the menu's default.
    want += control(c) + menu_screen("PUNCH OUTPUT CODE PARITY FORMAT", kParityItems, 1, false) +
            menu_screen("PUNCH END-OF-BLOCK CODE FORMAT",
                        {"ISO, CR ONLY", "ISO, LF ONLY", "ISO, CR,LF", "ISO, LF,CR,CR", "ISO, $", "ISO, *",
                         "ISO, USER DEFINED"},
                        7, false);
    c.tape = "ISO, CR,LF";
    want += control(c) + edit_menu(kName, 7) + commentary(true) + commentary(false) + edit_menu(kName, 8) + session_filed();
    EXPECT_EQ(r.out, want);

    // The control name takes characters 1 to 24 of C(6); the file's name after them is kept. The
    // end of block is CR LF again as in the defaults.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I136,60", "+I1686,1", "+I1687,1", "+I8014,44",
                                        "+C6,FANUC 6M                 golden_inch.mdfa", "+C419,.LST", "+C1108,_A",
                                        "+L387,F", "+L416,T", "+L435,F", "+L834,T"}));
}

TEST(EditorSessions, RunTimeOptionsOfAMetricFileShowMillimetres)
{
    const std::string dir = make_dir("work");
    ZarvRun r = run_zarv({}, create_file("golden_mm", 2) + "9\n\n", {dir, {}});
    RunTime rt;
    rt.units = "MMMM";
    EXPECT_NE(r.out.find(run_time(rt)), std::string::npos) << r.out;
}

// ---- initial codes --------------------------------------------------------------------------------

struct Initial {
    std::string partno = "MAN READABLE", rewind = "RWS WITH EOB", id = "O/O", headers = "NO HEADER BLOCKS";
    std::string alignment = "N", start = "NOT USED";
};
std::string initial_codes(const Initial &v)
{
    return status_screen("     INITIAL CODES",
                         {{"PARTNO", v.partno},
                          {"REWIND STOP CODE", v.rewind},
                          {"PROGRAM ID", v.id},
                          {"HEADER BLOCKS", v.headers},
                          {"TOOL DEFINITION BLOCK", "NOT DEFINED"},
                          {"CONTROL IN/OUT CODES", "INSERT"},
                          {"CHARACTER FOR ALIGNMENT (RESTART) BLOCK", v.alignment},
                          {"CHARACTER FOR PROGRAM START(AGIE)", v.start},
                          {"ENTRY COMPLETE", ""}},
                         9, true);
}

/* The header block listing and screen: the lines in use, the last line number given, the count. */
std::string header_blocks(const std::vector<std::string> &lines, int last, int count)
{
    std::string s = "HEADER BLOCKS\n\n";
    if (lines.empty())
        s += "NO HEADER BLOCKS\n";
    for (size_t j = 0; j < lines.size(); ++j) {
        char number[32];
        std::snprintf(number, sizeof number, "%2d ) ", static_cast<int>(j + 1));
        s += number + pad(lines[j], 80) + "\n";
    }
    return s + status_screen("     EDIT HEADER BLOCK",
                             {{"ENTER DATA FOR HEADER BLOCK LINE", std::to_string(last)},
                              {"NUMBER OF HEADER BLOCK LINES", std::to_string(count)},
                              {"MOVE HEADER BLOCK LINE", ""},
                              {"ENTRY COMPLETE", ""}},
                             4, false);
}

std::string move_screen(int from, int to)
{
    return status_screen("     MOVE HEADER BLOCK",
                         {{"HEADER BLOCK LINE TO BE MOVED", std::to_string(from)},
                          {"DESTINATION HEADER BLOCK LINE", std::to_string(to)},
                          {"MOVE HEADER BLOCK LINE", ""},
                          {"TERMINATE", ""}},
                         4, true);
}

std::string user_initial(const std::string &iso, const std::string &iso_length, const std::string &eob)
{
    return status_screen("     USER-DEFINED INITIAL CODES",
                         {{"INITIAL ISO(RS-358) CHARACTER STRING", iso},
                          {"LENGTH OF INITIAL ISO CHARACTER STRING", iso_length},
                          {"INITIAL EIA(RS-244) CHARACTER STRING", "#"},
                          {"LENGTH OF INITIAL EIA CHARACTER STRING", "1"},
                          {"SHOULD END-OF-BLOCK CODE BE OUTPUT?", eob},
                          {"ENTRY COMPLETE", ""}},
                         6, true);
}

std::string program_id(const std::string &iso, const std::string &eia)
{
    return status_screen("     PROGRAM ID",
                         {{"ISO(RS-358) ID CHARACTER STRING", iso},
                          {"LENGTH OF ISO ID CHARACTER STRING", "1"},
                          {"EIA(RS-244) ID CHARACTER STRING", eia},
                          {"LENGTH OF EIA ID CHARACTER STRING", "1"},
                          {"ENTRY COMPLETE", ""}},
                         5, true);
}

std::string alignment(bool header_blocks)
{
    return status_screen("CHARACTER FOR ALIGNMENT (RESTART) BLOCK",
                         {{"VALID FOR TMARK", "YES"},
                          {"VALID FOR TOOL CHANGE", "YES"},
                          {"VALID FOR HEADER BLOCKS", yes_no(header_blocks)},
                          {"ENTRY COMPLETE", ""}},
                         4, true);
}

/* The INSERT editor of a new file. */
std::string escape_codes(const std::string &insert = "YES")
{
    return status_screen("ESCAPE CODES -- CONTROL-OUT AND CONTROL-IN",
                         {{R"t(TRANSLATE "(" AND ")" FOR INSERT COMMANDS)t", insert},
                          {R"t(TRANSLATE "(" AND ")" FOR PPRINT COMMANDS)t", "NO"},
                          {"ISO(RS-358) CONTROL-OUT CHARACTER STRING", "("},
                          {"LENGTH OF ISO CONTROL-OUT CHARACTER STRING", "1"},
                          {"ISO(RS-358) CONTROL-IN CHARACTER STRING", ")"},
                          {"LENGTH OF ISO CONTROL-IN CHARACTER STRING", "1"},
                          {"EIA(RS-244) CONTROL-OUT CHARACTER STRING", "<032>"},
                          {"LENGTH OF EIA CONTROL-OUT CHARACTER STRING", "5"},
                          {"EIA(RS-244) CONTROL-IN CHARACTER STRING", "<112>"},
                          {"LENGTH OF EIA CONTROL-IN CHARACTER STRING", "5"},
                          {"ENTRY COMPLETE", ""}},
                         11, true);
}

TEST(EditorSessions, InitialCodesHeaderBlocksRewindStopProgramIdAndCharacters)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "8\n"
                              "4\n1\n1\nA\n1\n2\nB\n1\n3\nC\n"  // header lines 1 to 3
                              "2\n11\n2\n3\n"                    // 11 lines are refused, 3 kept
                              "3\n1\n1\n2\n3\n3\n"               // move line 1 to 3
                              "\n"
                              "5\n\n"                            // the tool definition block, left blank
                              "2\n5\n1\n%%\n2\n2\n5\n1\n\n"      // user-defined rewind stop code
                              "3\n1\n$\n3\n%\n\n"                // program id $ / %
                              "7\nR\n3\n\n"                      // alignment character R, valid for header blocks
                              "8\n1\n&\n"                        // program start character
                              "1\n1\n\n"                         // no man-readable header
                              "6\n\n"                            // the control in/out codes
                              "\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string line_number = pad("ENTER DATA BLOCK LINE NUMBER", 50);
    const std::string line_text = "ENTER DATA FOR HEADER BLOCK LINE";
    const std::string count = pad("NUMBER OF HEADER BLOCK LINES", 50);
    Initial v;
    std::string want = session_created() + edit_menu(kName, 1) + initial_codes(v) + header_blocks({}, 1, 0) +
                       number_prompt(line_number, 1) + char_prompt(line_text, "<RWS>") + header_blocks({}, 1, 0) +
                       number_prompt(line_number, 1) + char_prompt(line_text, "") + header_blocks({}, 2, 0) +
                       number_prompt(line_number, 2) + char_prompt(line_text, "") + header_blocks({}, 3, 0) +
                       number_prompt(count, 0) + header_blocks({}, 3, 0) + number_prompt(count, 0) +
                       header_blocks({"A", "B", "C"}, 3, 3) + move_screen(1, 1) +
                       number_prompt(pad("HEADER BLOCK LINE TO BE MOVED", 50), 1) + move_screen(1, 1) +
                       number_prompt(pad("DESTINATION HEADER BLOCK LINE", 50), 1) + move_screen(1, 3) +
                       header_blocks({"B", "C", "A"}, 3, 3);
    v.headers = "3";
    want += initial_codes(v) + "\n\n\n) " + pad("", 80) + "\n" +
            menu_screen("     EDIT TOOL DEFINITION BLOCK", {"ENTER DATA FOR TOOL DEFINITION BLOCK", "ENTRY COMPLETE"}, 2,
                        false) +
            initial_codes(v);

    // OTHER (USER-DEFINED) opens the user-defined initial codes at once.
    want += menu_screen("     REWIND STOP CODE",
                        {"REWIND STOP WITH END-OF-BLOCK", "REWIND STOP WITHOUT END-OF-BLOCK", "END-OF-BLOCK CODE ONLY",
                         "NONE", "OTHER (USER-DEFINED)"},
                        1, true) +
            user_initial("%", "1", "NO") +
            char_prompt(pad("     DEFINE THE INITIAL ISO(RS-358) CHARACTER     STRING.  SPECIFY UNPRINTABLE "
                            "CHARACTERS BY ENCLOS-ING THEIR 3-DIGIT OCTAL VALUE IN ANGLE BRACKETS   (EXAMPLE: "
                            "ESCAPE = <033>). DO NOT INCLUDE THE END-OF-BLOCK CHARACTER.",
                            220),
                        "%") +
            user_initial("%%", "1", "NO") +
            number_prompt(pad("     SPECIFY THE LENGTH OF THE INITIAL ISO CHARAC-TER STRING (LENGTH = NUMBER OF "
                              "CHARACTERS.        EXAMPLE: LENGTH OF <033> = 5).",
                              130),
                          1) +
            user_initial("%%", "2", "NO") +
            menu_screen("    SHOULD AN END-OF-BLOCK  CODE BE OUTPUT WITH THE INITIAL CHARACTER?", {"YES", "NO"}, 2,
                        false, 70) +
            user_initial("%%", "2", "YES");
    v.rewind = "USER-DEFINED";
    want += initial_codes(v) + program_id("O", "O") +
            char_prompt(pad("     DEFINE THE ISO(RS-358) PROGRAM ID CHARACTER  STRING.  SPECIFY UNPRINTABLE "
                            "CHARACTERS BY ENCLOS-ING THEIR 3-DIGIT OCTAL VALUE IN ANGLE BRACKETS.  (EXAMPLE: "
                            "ESCAPE = <033>).",
                            176),
                        "O") +
            program_id("$", "O") +
            char_prompt(pad("     DEFINE THE EIA(RS-244) PROGRAM ID CHARACTER  STRING.  SPECIFY UNPRINTABLE "
                            "CHARACTERS BY ENCLOS-ING THEIR 3-DIGIT OCTAL VALUE IN ANGLE BRACKETS.  (EXAMPLE: "
                            "UPPER CASE = <054>).",
                            180),
                        "O") +
            program_id("$", "%");
    v.id = "$/%";
    want += initial_codes(v) + char_prompt("CHARACTER FOR ALIGNMENT (RESTART) BLOCK", "N") + alignment(false) +
            alignment(true);
    v.alignment = "R";
    want += initial_codes(v) + yes_no_menu("OUTPUT IN FIRST BLOCK and AFTER END", 2, false) +
            char_prompt("CHARACTER FOR PROGRAM START(AGIE)", "%");
    v.start = "&";
    want += initial_codes(v) +
            status_screen("     PARTNO", {{"SHOULD MAN-READABLE TAPE HEADER BE SUPPRESED?", "NO"}, {"ENTRY COMPLETE", ""}}, 2,
                          true) +
            status_screen("     PARTNO", {{"SHOULD MAN-READABLE TAPE HEADER BE SUPPRESED?", "YES"}, {"ENTRY COMPLETE", ""}},
                          2, true);
    v.partno = "NONE";
    want += initial_codes(v) + escape_codes() + initial_codes(v) + edit_menu(kName, 9) + session_filed();
    EXPECT_EQ(r.out, want);

    // Lines A, B, C with line 1 moved to 3 are B, C, A; three lines; the rewind stop code
    // user-defined with its string and length; the program id; the characters.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I1035,5", "+I1036,2", "+I7904,3", "+C87,R", "+C95,%%", "+C97,$", "+C98,%",
                                        "+C1095,B", "+C1096,C", "+C1097,A", "+C1106,&", "+L448,T", "+L462,T", "+L843,T",
                                        "+L844,T"}));
}

// ---- postprocessor command menu -------------------------------------------------------------------

const std::string kNotAvailable = " NOT AVAILABLE IN THIS VERSION\n";

/* The words of the validation summary, page by page, with the states of a new file (V valid, N
   not valid, I ignored) as the defaults document them. */
struct Page {
    std::vector<std::string> words;
    std::string states;
};
const Page kPages[] = {
    {{"AIR", "ARCSLP", "ASLOPE", "AUXFUN", "BARFED", "BREAK", "CATCHR", "CHECK", "CLAMP", "CLEARP", "CLRSRF", "COOLNT",
      "COPY", "CUTCOM"},
     "NNNVNNNVNNIVIN"},
    {{"CYCLE", "DELAY", "DISPLY", "DRAFT", "END", "FACEML", "FEDRAT", "GOHOME", "HEAD", "IGNORE", "INDEX", "INSERT",
      "JAWS", "LEADER"},
     "NNVIVNVVNIIVNV"},
    {{"LETTER", "LINTOL", "LOAD", "LOCKX", "MACALL", "MACND", "MACHN", "MACST", "MAXDPM", "MCHFIN", "MCHTOL", "MODE",
      "NDLOOP", "NOMORE"},
     "INNNNNINNVIVNN"},
    {{"OFSTNO", "OP", "OPSKIP", "OPSTOP", "ORIGIN", "OVPLOT", "PARTNO", "PENDWN", "PENUP", "PIVOTZ", "PLOT", "PPLOT",
      "PPRINT", "PREFUN"},
     "NNVVVIVIINIIVV"},
    {{"PROBX", "PROBY", "RAPID", "RESET", "REST", "RESTOR", "RETRCT", "REWIND", "ROTATE", "RUTHED", "SAFETY", "SCALE",
      "SELECT", "SEQNO"},
     "NNVNNINVNNNIVV"},
    {{"SET", "SLOWDN", "SMALL", "SPINDL", "STLOOP", "STOP", "SWITCH", "THREAD", "TIME", "TLSTCK", "TMARK", "TOOLNO",
      "TRACUT", "TRANS"},
     "VNNVNVNNVNVNIV"},
    {{"TURRET", "UNITS", "UNLOAD", "ULOCKX", "USERCM", "ZERO"}, "NNNNNN"},
};

std::string state_text(char s) { return s == 'V' ? "VALID" : s == 'N' ? "NOT VALID" : "IGNORE WORD"; }

std::string summary_page(const Page &p)
{
    std::vector<Row> rows;
    for (size_t i = 0; i < p.words.size(); ++i)
        rows.push_back({p.words[i], state_text(p.states[i])});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen("POSTPROCESSOR COMMAND VALIDATION SUMMARY", rows, static_cast<int>(rows.size()), true, 11);
}

/* The chooser of a word's state: 11-character items titled by the word. */
std::string state_menu(const std::string &word, int dflt)
{
    return menu_screen(word, {"VALID", "NOT VALID", "IGNORE WORD"}, dflt, false, 11);
}

/* CHECK's screen: twelve labels with their values, minimum before maximum, not cleared. */
std::string axis_limits(const std::vector<std::string> &labels, const std::vector<std::string> &values)
{
    std::vector<Row> rows;
    for (size_t i = 0; i < labels.size(); ++i)
        rows.push_back({labels[i], values[i]});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen("    DEFAULT LINEAR AXIS LIMITS", rows, 13, false);
}
const std::vector<std::string> kMillAxisLabels = {
    "XAXIS MINIMUM MACHINE COORDINATE", "XAXIS MAXIMUM MACHINE COORDINATE", "YAXIS MINIMUM MACHINE COORDINATE",
    "YAXIS MAXIMUM MACHINE COORDINATE", "ZAXIS MINIMUM MACHINE COORDINATE", "ZAXIS MAXIMUM MACHINE COORDINATE",
    "UAXIS MINIMUM MACHINE COORDINATE", "UAXIS MAXIMUM MACHINE COORDINATE", "VAXIS MINUMUM MACHINE COORDINATE",
    "VAXIS MAXIMUM MACHINE COORDINATE", "WAXIS MINIMUM MACHINE COORDINATE", "WAXIS MAXIMUM MACHINE COORDINATE"};
/* The limits of a new inch mill: X, Y and Z from -1000 to 1000 with format 1's four decimals;
   the formats of U, V and W are not valid. */
std::vector<std::string> new_mill_limits()
{
    std::vector<std::string> v;
    for (int axis = 0; axis < 3; ++axis) {
        v.push_back("-1000.0000");
        v.push_back("1000.0000");
    }
    v.resize(12, "NOT A VALID AXIS");
    return v;
}

TEST(EditorSessions, CommandSelectionDefaultsAndAnyLineAndTheValidationSummary)
{
    const std::string dir = make_dir("work");
    const std::string long_line = std::string(100, ' ') + "19";  // longer than 79 characters: refused
    const std::string input = create_file("golden_inch") +
                              "5\n1\n"
                              "\n\n\n\n\n"  // RETURN: AIR (left not valid), then CHECK (left as it is)
                              "-3\n"        // nothing; the default becomes 40
                              "31\n"        // STAN on a mill
                              + long_line + "\n"  // asked again with the table
                              "\n"         // the default 40 leaves
                              "1\n5\n\n"    // CUTCOM while the default is 1, left not valid: the default becomes 40
                              "99999999999999999999999\n"  // leaves
                              "1\n19\n\n"   // PARTNO opens the initial codes
                              "-99999999999999999999\n"    // negative: nothing
                              "41\n"        // leaves
                              "2\n"         // the summary
                              "\n"          // page 1
                              "7\n3\n11\n1\n\n"  // FEDRAT ignored; INDEX chosen valid stays ignored
                              "\n\n\n"      // pages 3 to 5
                              "7\n1\n\n"    // SWITCH valid
                              "\n"          // page 7
                              "\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    std::string want = session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) +
                       word_validity_menu("AIR", 2) + selection(2) + word_validity_menu("CHECK", 1) +
                       axis_limits(kMillAxisLabels, new_mill_limits()) + selection(3) + selection(40) +
                       "STAN VALID ONLY FOR WIRE EDM\n" + selection(40) +
                       "ANSWER TOO LONG: ENTER AT MOST 79 CHARACTERS\n" + selection(40) + commands_menu(3) + selection(1) +
                       word_validity_menu("CUTCOM", 2) +
                       selection(40) + commands_menu(3) + selection(1) + initial_codes(Initial{}) + selection(40) +
                       selection(40) + commands_menu(3);
    Page p[7] = {kPages[0], kPages[1], kPages[2], kPages[3], kPages[4], kPages[5], kPages[6]};
    want += summary_page(p[0]) + summary_page(p[1]) + state_menu("FEDRAT", 1);
    p[1].states[6] = 'I';
    want += summary_page(p[1]) + state_menu("INDEX", 3) + summary_page(p[1]) + summary_page(p[2]) + summary_page(p[3]) +
            summary_page(p[4]) + summary_page(p[5]) + state_menu("SWITCH", 2);
    p[5].states[6] = 'V';
    want += summary_page(p[5]) + summary_page(p[6]) + commands_menu(3) + edit_menu(kName, 6) + session_filed();
    EXPECT_EQ(r.out, want);

    // FEDRAT (k = 34) ignored, SWITCH (k = 6) valid.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), (std::vector<std::string>{"+I757,1", "+I785,3"}));
}

TEST(EditorSessions, TheValidationSummaryDerivesWhatAWordsValidityDecidesWhereItChanges)
{
    // A new mill: COOLNT (page 1, item 12) not valid, SEQNO (page 5, item 14) not valid and SPINDL
    // (page 6, item 4) ignored in the validation summary. What each word's validity decides follows
    // at once: group 12 (I(3385)) with COOLNT; format 46 (I(924)) with SEQNO; register S (I(903))
    // and group 7 (I(3380)) with SPINDL.
    const std::string summary = "5\n2\n";
    const auto pages = [](const std::string &coolnt, const std::string &seqno, const std::string &spindl) {
        return "12\n" + coolnt + "\n\n" + "\n\n\n" + "14\n" + seqno + "\n\n" + "4\n" + spindl + "\n\n" + "\n\n";
    };
    const std::string dir = make_dir("work");
    ZarvRun r = run_zarv({}, create_file("golden_inch") + summary + pages("2", "2", "3") + save_and_end(false), {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I795,2", "+I806,2", "+I807,3", "+I903,2", "+I924,2", "-I3380", "-I3385"}));

    // Made valid again there: the file is as a new one loaded and saved.
    ZarvRun v = run_zarv({}, load_file("golden_inch") + summary + pages("1", "1", "1") + save_and_end(true), {dir, {}});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file("golden_inch_loaded.mdfa")), std::vector<std::string>{});
}

TEST(EditorSessions, RegistersSetInTheOutputValidationSurviveTheEditorsThatDeriveThem)
{
    // A new mill: USERCM made valid in the validation summary (page 7, item 5), which leaves its
    // user formats not valid (no word in use); then in OUTPUT FILE VALIDATION register F (24) and
    // register S (25) made not valid, the sequence number register (46) not valid, the first user
    // buffer (66) valid (its format editor left as it stands). FEDRAT, SEQNO, SPINDL and USERCM
    // then entered and left with the answers they show: the registers stay as set. USERCM made
    // valid gives every word not in use its buffer 66 (I(1362..1386); 0 in a new file, where
    // USERCM is not valid).
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n2\n" + std::string(6, '\n') + "5\n1\n\n" + "\n" +
                              "11\n" + "4\n1\n2\n2\n2\n10\n" + "6\n1\n2\n7\n" + "8\n3\n1\n\n13\n" + "10\n" +
                              "5\n1\n" + "9\n\n\n" + "27\n\n\n\n" + "30\n" + std::string(17, '\n') + "38\n\n3\n" +
                              "41\n\n" + save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    for (const char *seen : {"     FEEDRATE PARAMETERS\n", "     MAJOR WORD SEQNO (SEQUENCE NUMBER)\n",
                             "     SPINDLE DIRECTION\n", "     ONLY ONE RANGE\n", "     USER COMMAND VOCABULARY\n"})
        EXPECT_NE(r.out.find(seen), std::string::npos) << seen;
    std::vector<std::string> records = {"+I765,1", "+I902,2", "+I903,2", "+I924,2", "+I944,1"};
    for (int n = 1; n <= 25; ++n)
        records.push_back("+I" + std::to_string(1361 + n) + ",66");
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), records);
}

TEST(EditorSessions, EndOfInputAtTheSelectionEndsTheSession)
{
    const std::string dir = make_dir("work");
    ZarvRun r = run_zarv({}, create_file("golden_inch") + "5\n1\n", {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) +
                         "\n END OF INPUT - SESSION TERMINATED\n");
    EXPECT_FALSE(exists(dir + "/" + kName));
}

// ---- output code commands -------------------------------------------------------------------------

std::string code_screen(const std::string &title, const std::vector<std::string> &items,
                        const std::vector<std::string> &values)
{
    std::vector<Row> rows;
    for (size_t i = 0; i < items.size(); ++i)
        rows.push_back({items[i], values[i]});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen(title, rows, static_cast<int>(rows.size()), true);
}

std::string leader(const std::string &length, const std::string &character)
{
    return code_screen("     POSTPROCESSOR OUTPUT LEADER AND TRAILER",
                       {"LENGTH OF LEADER", "LENGTH OF TRAILER", "CHARACTER PUNCHED AS LEADER"},
                       {length, "0.0000", character});
}

std::string reset_screen(const std::string &from)
{
    return code_screen("     MAJOR WORD RESET (PRESET ABSOL COORDINATES)",
                       {"G CODE FOR RESET", "G CODE FOR RESET/OFF", "FROM OUTPUTS RESET BLOCK"},
                       {"G92", "NOT VALID", from});
}

TEST(EditorSessions, OutputCodeCommands)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "5\n1\n"
                              "32\n\n2\n\n"      // STOP: its code made not valid
                              "18\n\n2\n\n"      // OPSTOP: the same
                              "37\n1\n2\n\n"     // UNLOAD/WIRE made valid, its code not valid
                              "22\n1\n2\n"       // RETRCT: no retract M code
                              "22\n\n\n"         // again: NO is the default
                              "14\n\n3\n3\n1\n2.5\n\n"  // LEADER: the character twice, the leader length
                              "20\n1\n\n\n1\n"   // POWER: its register and the next block
                              "34\n1\n\n1\n3\n"  // TLSTCK: with a dwell of 3 seconds
                              "21\n1\n3\n\n"     // RESET on a mill: from outputs the reset block
                              "15\n1\n0.002\n"   // LINTOL
                              "41\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string not_valid = "NOT VALID";
    std::string want = session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) +
                       word_validity_menu("STOP", 1) +
                       m_code("     MAJOR WORD STOP", "M00", true, "2 - MISCELLANEOUS M", true) +
                       m_code("     MAJOR WORD STOP", "M00", false, "2 - MISCELLANEOUS M", true) + selection(40) +
                       word_validity_menu("OPSTOP", 1) +
                       m_code("     MAJOR WORD OPSTOP", "M01", true, "2 - MISCELLANEOUS M", true) +
                       m_code("     MAJOR WORD OPSTOP", "M01", false, "2 - MISCELLANEOUS M", true) + selection(40) +
                       word_validity_menu("UNLOAD/WIRE", 2) +
                       m_code("     MAJOR WORD UNLOAD/WIRE", "M62", true, "17 - TOOL CHANGE M", false) +
                       m_code("     MAJOR WORD UNLOAD/WIRE", "M62", false, "17 - TOOL CHANGE M", false) +
                       selection(40) + word_validity_menu("RETRCT", 2) +
                       yes_no_menu("M CODE FOR RETRACT REQUIRED?", 1, true) + selection(40) +
                       word_validity_menu("RETRCT", 1) + yes_no_menu("M CODE FOR RETRACT REQUIRED?", 2, true) +
                       selection(40) + word_validity_menu("LEADER", 1) + leader("0.0000", "NULL") +
                       leader("0.0000", "SPACE") + leader("0.0000", "NULL") +
                       real_prompt(pad("LENGTH OF LEADER", 50), pad("0.0000", 24)) + leader("2.5000", "NULL") +
                       selection(40) + word_validity_menu("POWER", 2) +
                       code_screen("     MAJOR WORD POWER",
                                   {"POWER/N CODE", "POWER/0 CODE", "POWER/INTENS,ON CODE", "POWER/INTENS,OFF CODE"},
                                   {not_valid, not_valid, not_valid, not_valid}) +
                       format_screen(pad("     FORMAT FOR POWER REGISTER", 50),
                                     {"T", 4, 0, "NONE", "PLUS AND MINUS", false, false}) +
                       yes_no_menu("    IS THE POWER TO BE OUTPUT IN NEXT BLOCK?", 2, true) + selection(40) +
                       word_validity_menu("TLSTCK", 2) +
                       code_screen("     MAJOR WORD TLSTCK", {"IN CODE", "OUT CODE", "AUTO/IN CODE", "AUTO/OUT CODE"},
                                   {not_valid, not_valid, not_valid, not_valid}) +
                       yes_no_menu("     TLSTCK CODES TO GO OUT WITH DWELL?", 2, false) +
                       real_prompt(pad("ENTER SECONDS REQUIRED", 50), "2") + selection(40) +
                       word_validity_menu("RESET", 2) + reset_screen("NO") + reset_screen("YES") + selection(40) +
                       word_validity_menu("LINTOL", 2) +
                       real_prompt(pad("DEFAULT LINEARIZATION TOLERANCE", 50), pad(".0010", 24)) + selection(40) +
                       commands_menu(3) + edit_menu(kName, 6) + session_filed();
    EXPECT_EQ(r.out, want);

    // STOP not valid (2) with its code 245; OPSTOP stays valid with its code 244 not valid;
    // UNLOAD's state 0 with its code 451 not valid (the tool change group 17, which UNLOAD/WIRE's
    // valid code makes valid, stays not valid on this mill without LOAD or TURRET); POWER, TLSTCK,
    // RESET, LINTOL made valid; RETRCT's R(18) -1.0; the leader length, the tolerance, the dwell,
    // the power in the next block, the reset block from FROM.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I753,2", "+I758,1", "+I759,1", "+I761,0", "+I766,1", "+I843,1", "+I866,1",
                                        "+I3717,0", "+I3718,0", "+I3924,0", "+R18,-1.0", "+R112,3.0",
                                        "+L429,T", "+L832,T", "+L838,T", "+M23,2.50", "+M40,.0020"}));
}

// ---- program end, rewind, FINI, INSERT -----------------------------------------------------------

std::string end_screen(const std::string &title, const std::string &item, const std::string &code,
                       const std::string &needed, const std::string &message)
{
    return status_screen(title,
                         {{item, code},
                          {"ARE END-OF-TAPE/END-OF-FILE CHARACTERS NEEDED?", needed},
                          {"END MESSAGE WITH OR WITHOUT M CODE?", message},
                          {"ENTRY COMPLETE", ""}},
                         4, true);
}
std::string end_codes(const std::string &needed, const std::string &message)
{
    return end_screen("    PROGRAM END AND END-OF-TAPE CODES", "M-CODE FOR END", "M02", needed, message);
}
std::string rewind_codes(const std::string &needed, const std::string &message)
{
    return end_screen("    PROGRAM REWIND AND END-OF-TAPE CODES", "M-CODE FOR REWIND", "M30", needed, message);
}

std::string end_of_tape_menu(int dflt)
{
    return menu_screen("     DEFINE CHARACTER(S) FOR END-OF-TAPE",
                       {"NONE", "REWIND STOP CODE WITH END-OF-BLOCK", "REWIND STOP CODE WITHOUT END-OF-BLOCK",
                        "OTHER (USER-DEFINED)"},
                       dflt, true);
}

std::string user_end_of_tape(const std::string &iso_length)
{
    return status_screen("     USER-DEFINED END-OF-TAPE CODES",
                         {{"ISO(RS-358) END-OF-TAPE CHARACTER STRING", "%"},
                          {"LENGTH OF ISO END-OF-TAPE CHARACTER STRING", iso_length},
                          {"EIA(RS-244) END-OF-TAPE CHARACTER STRING", "#"},
                          {"LENGTH OF EIA END-OF-TAPE CHARACTER STRING", "1"},
                          {"SHOULD A SEQUENCE NUMBER BE OUTPUT?", "NO"},
                          {"SHOULD AN END-OF-BLOCK CODE BE OUTPUT?", "NO"},
                          {"ENTRY COMPLETE", ""}},
                         7, true);
}

/* A label of 50-character lines. */
std::string lines50(const std::vector<std::string> &lines)
{
    std::string s;
    for (const std::string &l : lines)
        s += pad(l, 50);
    return s;
}

TEST(EditorSessions, ProgramEndRewindFiniAndInsert)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "5\n1\n"
                              "8\n\n"              // END
                              "3\n2\n"             // the end message without the M code
                              "2\n4\n"             // user-defined end of tape opens its screen at once
                              "1\n%\n2\n6\n3\n#\n\n"  // the ISO string and its length, the EIA string
                              "2\n1\n"             // NONE shows NO
                              "2\n2\n"             // rewind stop code with end of block: no user screen
                              "\n"
                              "23\n\n\n"           // REWIND shows the same end-of-tape entries
                              "10\n3\n"            // FINI: REWIND
                              "10\n\n"             // again: REWIND is the default and is kept
                              "13\n1\n3\n(\n4\n1\n7\n<032>\n9\n<112>\n\n"  // INSERT: item 1, strings, a length
                              "41\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string iso_label = lines50({"     DEFINE THE CHARACTER STRING FOR THE ISO",
                                           "(RS-358)  END-OF-TAPE/END-OF-FILE CODE.",
                                           "USE LEFT AND RIGHT PARENTHESIS FOR CONTROL-OUT AND",
                                           "CONTROL-IN  CODES, RESPECTIVELY.  SPECIFY UNPRINT-",
                                           "ABLE CHARACTERS BY ENCLOSING THEIR 3-DIGIT OCTAL",
                                           "CODE IN ANGLE BRACKETS (EXAMPLE: END-OF-TRANSMISS-",
                                           "ION = <204>).  DO NOT INCLUDE END-OF-BLOCK CODE."});
    const std::string eia_label = lines50({"     DEFINE THE CHARACTER STRING FOR THE EIA",
                                           "(RS-244)  END-OF-TAPE/END-OF-FILE CODE.",
                                           "USE LEFT AND RIGHT PARENTHESIS FOR CONTROL-OUT AND",
                                           "CONTROL-IN  CODES, RESPECTIVELY.  SPECIFY UNPRINT-",
                                           "ABLE CHARACTERS BY ENCLOSING THEIR 3-DIGIT OCTAL",
                                           "CODE IN ANGLE BRACKETS (EXAMPLE: END-OF-TRANSMISS-",
                                           "ION = <054>).  DO NOT INCLUDE END-OF-BLOCK CODE."});
    const std::string iso_out = lines50({"     DEFINE THE CHARACTER STRING FOR ISO (RS-358)",
                                         "CONTROL-OUT CODE. SPECIFY UNPRINTABLE CHARACTERS",
                                         "BY ENCLOSING THEIR 3-DIGIT OCTAL VALUE IN ANGLE",
                                         "BRACKETS (EXAMPLE: ESCAPE = <033>)."});
    const std::string eia_out = lines50({"     DEFINE THE CHARACTER STRING FOR EIA (RS-244)",
                                         "CONTROL-OUT CODE. SPECIFY UNPRINTABLE CHARACTERS",
                                         "BY ENCLOSING THEIR 3-DIGIT OCTAL VALUE IN ANGLE",
                                         "BRACKETS (EXAMPLE: UPPER CASE = <054>)."});
    // The label of EIA's control-in string, its example as it stands.
    const std::string eia_in = lines50({"     DEFINE THE CHARACTER STRING FOR EIA (RS-244)",
                                        "CONTROL-IN  CODE. SPECIFY UNPRINTABLE CHARACTERS",
                                        "BY ENCLOSING THEIR 3-DIGIT OCTAL VALUE IN ANGLE",
                                        "BRACKETS (EXAMPLE: UPPER CASE = <054))."});
    const std::string message = "END MESSAGE WITH OR WITHOUT M CODE?";
    std::string want =
        session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) + word_validity_menu("END", 1) +
        end_codes("NO", "WITH M CODE") +
        menu_screen(message, {"END MESSAGE WITH M CODE", "END MESSAGE WITHOUT M CODE"}, 1, true) +
        end_codes("NO", "WITHOUT M CODE") + end_of_tape_menu(1) + user_end_of_tape("1") + char_prompt(iso_label, "%") +
        user_end_of_tape("1") +
        number_prompt("SPECIFY THE LENGTH OF THE ISO END-OF-TAPE CHARACT-ER STRING (LENGTH = NUMBER OF CHARACTERS. "
                      "EXAMPLE:LENGTH OF <204> = 5).",
                      1) +
        user_end_of_tape("6") + char_prompt(eia_label, "#") + user_end_of_tape("6") + end_codes("YES", "WITHOUT M CODE") +
        end_of_tape_menu(4) + end_codes("NO", "WITHOUT M CODE") + end_of_tape_menu(1) +
        end_codes("YES", "WITHOUT M CODE") + selection(40) + word_validity_menu("REWIND", 1) +
        rewind_codes("YES", "WITHOUT M CODE") + selection(40) +
        menu_screen("    OUTPUT CODE AT FINI", {"NONE", "END", "REWIND"}, 1, false) + selection(40) +
        menu_screen("    OUTPUT CODE AT FINI", {"NONE", "END", "REWIND"}, 3, false) + selection(40) + escape_codes() +
        escape_codes("NO") + char_prompt(iso_out, "(") + escape_codes("NO") +
        number_prompt("SPECIFY THE LENGTH OF THE ISO CONTROL-OUT CHARACT-ER STRING (LENGTH = NUMBER OF CHARACTERS. "
                      "EXAMPLE:LENGTH OF <033> = 5).",
                      1) +
        escape_codes("NO") + char_prompt(eia_out, "<032>") + escape_codes("NO") + char_prompt(eia_in, "<112>") +
        escape_codes("NO") + selection(40) + commands_menu(3) +
        edit_menu(kName, 6) + session_filed();
    EXPECT_EQ(r.out, want);

    // The rewind stop code with end of block as end-of-tape characters, the ISO end-of-tape
    // string's length (its string typed as it was), the end message without the M code, FINI
    // with the REWIND code, no translation in INSERT commands.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I1045,2", "+I1046,6", "+I1634,2", "+I8008,2", "+L757,F"}));
}

// ---- coolant, clamp and zero ------------------------------------------------------------------------

std::string coolant(const std::vector<std::string> &values)
{
    return code_screen("     COOLNT PARAMETERS", {"CODE FOR ON", "CODE FOR OFF", "CODE FOR FLOOD", "CODE FOR MIST"},
                       values);
}
std::string coolant_thru(const std::vector<std::string> &values)
{
    return code_screen("     COOLNT PARAMETERS",
                       {"CODE FOR THRU", "CODE FOR FLOOD,THRU", "CODE FOR MIST,THRU", "CODE FOR THRU,OPTION"}, values);
}
/* A coolant code: M, not modal, group 12 (made valid by COOLNT). */
std::string coolant_code(const std::string &label, const std::string &text, bool valid)
{
    return m_code(label, text, valid, "12 - COOLANT/FLUSH M", true);
}

std::string clamp(const std::vector<std::string> &values)
{
    return code_screen("     MAJOR WORD CLAMP",
                       {"ON CODE", "OFF CODE", "OPEN CODE", "CLOSE CODE", "HIGH CODE", "LOW CODE"}, values);
}
std::string clamp_axes(const std::vector<std::string> &values, const std::string &automatic)
{
    std::vector<std::string> items;
    for (const char *axis : {"A", "B", "C", "X", "Y", "Z"})
        for (const char *state : {"ON", "OFF"})
            items.push_back(std::string("CODE FOR CLAMP/") + axis + "AXIS," + state);
    items.push_back("4TH OR 5TH AXIS AUTOMATIC CLAMPING");
    std::vector<std::string> v = values;
    v.push_back(automatic);
    return code_screen("     CLAMP PARAMETERS", items, v);
}
/* A clamp code: M, not modal, group 2. */
std::string clamp_code(const std::string &label, const std::string &text, bool valid)
{
    return m_code(label, text, valid, "2 - MISCELLANEOUS M", true);
}
std::string automatic_clamping(const std::vector<std::string> &values)
{
    return status_screen("     4TH OR 5TH AXIS AUTOMATIC CLAMPING CODES",
                         {{"4TH AXIS AUTOMATIC CLAMP ON", values[0]},
                          {"4TH AXIS AUTOMATIC CLAMP OFF", values[1]},
                          {"5TH AXIS AUTOMATIC CLAMP ON", values[2]},
                          {"5TH AXIS AUTOMATIC CLAMP OFF", values[3]},
                          {"ENTRY COMPLETE", ""}},
                         5, false);
}
const std::string kEnterText = "\nENTER TEXT STRING (24 CHARACTERS MAXIMUM):\n";

std::string zero(const std::vector<std::string> &values, int dflt)
{
    return status_screen("   ZERO PARAMETERS",
                         {{"CODE FOR CHECK", values[0]},
                          {"CODE FOR ON", values[1]},
                          {"CODE FOR OFF", values[2]},
                          {"CODE FOR THRU", values[3]},
                          {"BASE CODE FOR N", values[4]},
                          {"ENTRY COMPLETE", ""}},
                         dflt, true);
}
/* A ZERO code: G, not modal, group 3. */
std::string zero_code(const std::string &label, const std::string &text, bool valid)
{
    return code_editor(label, text, valid, "G CODE", "NOT MODAL", "3 - MOTION CONTROL G", true);
}
std::string zero_base(const std::string &base)
{
    return status_screen(pad("BASE CODE FOR N", 50),
                         {{"BASE CODE", base},
                          {"VALIDITY", "VALID"},
                          {"CODE TYPE", "G CODE"},
                          {"MODALITY", "NOT MODAL"},
                          {"FUNCTIONAL GROUP", "3 - MOTION CONTROL G"},
                          {"ENTRY COMPLETE", ""}},
                         6, false);
}

/* The screens of loading the file of the session, a mill. */
std::string loaded(const std::string &type = "MILL") { return loaded_file_screens(kName, type); }

TEST(EditorSessions, CoolantClampAndZeroCodesOfMinorWords)
{
    // A mill whose 4th axis is rotary (format 17 valid), with CLAMP/CAXIS,ON and the automatic
    // clamping of the 4th axis output.
    const std::string dir = make_dir("work");
    const std::string file = with_records(read_file(golden_file("golden_inch_loaded.mdfa")), {"I895,1", "I1090,1", "I1098,1"});
    write_file(dir + "/" + kName, file);
    const std::string blank(24, ' ');
    const std::string input = load_file("golden_inch") + "5\n1\n" +
                              // COOLNT: OFF's code made valid; MIST's made not valid and ignored;
                              // with Z motion; more codes: THRU's code typed and made valid.
                              "4\n\n2\n2\n\n4\n2\n\n2\n\n1\n1\n1\n1\nM50\n2\n\n\n"
                              // COOLNT again: YES is offered for more codes; NO.
                              "4\n\n\n\n2\n"
                              // CLAMP made valid: ON's code; a dwell of 3 seconds; NO more codes
                              // although one is output.
                              "3\n1\n1\n1\nM10\n2\n\n\n\n3\n2\n"
                              // CLAMP again: no dwell; more codes: XAXIS,ON; automatic clamping,
                              // the 5th axis refused, the 4th axis texts.
                              "3\n\n\n2\n1\n7\n1\nM80\n2\n\n13\n1\n3\n"
                              "1\n1\n LEADING BLANK\nABCDEFGHIJKLMNOPQRSTUVWXYZ1234\n"
                              "2\n1\nUNCLAMP04   \n\n\n"
                              // ZERO made valid: ON left as it is; N's base 54; OFF made not
                              // valid and ignored.
                              "39\n1\n2\n\n5\n1\n54\n\n3\n2\n\n2\n6\n"
                              "41\n\n" +
                              save_and_end(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string nv = "NOT VALID";
    std::string want = loaded() + commands_menu(1) + selection(1) + word_validity_menu("COOLNT", 1) +
                       coolant({nv, nv, "M08", "M07"}) + coolant_code("CODE FOR OFF", "M09", false) +
                       coolant_code("CODE FOR OFF", "M09", true) + coolant({nv, "M09", "M08", "M07"}) +
                       coolant_code("CODE FOR MIST", "M07", true) + coolant_code("CODE FOR MIST", "M07", false) +
                       warn_or_ignore("MIST") + coolant({nv, "M09", "M08", "IGNORE"}) +
                       yes_no_menu("COOLNT CODE TO GO OUT WITH Z MOTION?", 2, true) +
                       yes_no_menu("ANY MORE COOLNT CODES?", 2, false) + coolant_thru({nv, nv, nv, nv}) +
                       coolant_code("CODE FOR THRU", blank, false) + text_prompt("THRU", blank) +
                       coolant_code("CODE FOR THRU", "M50", false) + coolant_code("CODE FOR THRU", "M50", true) +
                       coolant_thru({"M50", nv, nv, nv}) + selection(40);
    want += word_validity_menu("COOLNT", 1) + coolant({nv, "M09", "M08", "IGNORE"}) +
            yes_no_menu("COOLNT CODE TO GO OUT WITH Z MOTION?", 1, true) +
            yes_no_menu("ANY MORE COOLNT CODES?", 1, false) + selection(40);
    want += word_validity_menu("CLAMP", 2) + clamp({nv, nv, nv, nv, nv, nv}) + clamp_code("ON CODE", blank, false) +
            text_prompt("ON", blank) + clamp_code("ON CODE", "M10", false) + clamp_code("ON CODE", "M10", true) +
            clamp({"M10", nv, nv, nv, nv, nv}) + yes_no_menu("     CLAMP CODES TO GO OUT WITH DWELL ?", 1, false) +
            real_prompt(pad("ENTER SECONDS REQUIRED FOR CLAMPING", 50), "2") +
            yes_no_menu("     ANY MORE CLAMP CODES ?", 1, true) + selection(40);
    const std::vector<std::string> axes(12, nv);
    std::vector<std::string> axes_x = axes;
    axes_x[6] = "M80";
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWX";
    want += word_validity_menu("CLAMP", 1) + clamp({"M10", nv, nv, nv, nv, nv}) +
            yes_no_menu("     CLAMP CODES TO GO OUT WITH DWELL ?", 1, false) +
            yes_no_menu("     ANY MORE CLAMP CODES ?", 2, true) + clamp_axes(axes, "NO") +
            clamp_code("CODE FOR CLAMP/XAXIS,ON", blank, false) + text_prompt("XAXIS/ON", blank) +
            clamp_code("CODE FOR CLAMP/XAXIS,ON", "M80", false) + clamp_code("CODE FOR CLAMP/XAXIS,ON", "M80", true) +
            clamp_axes(axes_x, "NO") + yes_no_menu("     4TH OR 5TH AXIS AUTOMATIC CLAMPING ALLOWED?", 2, false) +
            automatic_clamping({nv, nv, nv, nv}) + automatic_clamping({nv, nv, nv, nv}) +
            menu_screen("     4TH AXIS AUTOMATIC CLAMPING ON", {"VALID", "NOT VALID"}, 2, false) + kEnterText +
            kEnterText + "ANSWER TOO LONG: CUT TO 24 CHARACTERS\n" + automatic_clamping({letters, nv, nv, nv}) +
            menu_screen("     4TH AXIS AUTOMATIC CLAMPING OFF", {"VALID", "NOT VALID"}, 2, false) + kEnterText +
            automatic_clamping({letters, "UNCLAMP04", nv, nv}) + clamp_axes(axes_x, "YES") + selection(40);
    want += word_validity_menu("ZERO", 2) + zero({"G27", "G28", "G29", "G30", "53"}, 1) +
            zero_code("CODE FOR ON", "G28", true) + zero({"G27", "G28", "G29", "G30", "53"}, 2) + zero_base("53") +
            real_prompt(pad("BASE CODE", 50), pad("53", 24)) + zero_base("54") +
            zero({"G27", "G28", "G29", "G30", "54"}, 5) + zero_code("CODE FOR OFF", "G29", true) +
            zero_code("CODE FOR OFF", "G29", false) + warn_or_ignore("OFF") +
            zero({"G27", "G28", "IGNORE", "G30", "54"}, 3) + selection(40) + commands_menu(3) +
            edit_menu(kName, 6) + filing_dialogue(kName, true) + main_menu(true);
    EXPECT_EQ(r.out, want);

    // COOLNT (valid with its group 12 in the file, as a new file has them): OFF's code 160
    // valid, MIST's code 155 not valid and the word ignored, Z motion, THRU's code 156 "M50" valid and output (the other THRU words and a second
    // NO left them not valid). CLAMP valid: ON's code 222 "M10", the dwell of 3 seconds then taken
    // off, XAXIS,ON's code 227 "M80" output, automatic clamping with both states allowed and the
    // two 4th axis texts (24 and 9 characters). ZERO valid, N's base 54, OFF's code 419 not valid
    // and the word ignored. The rotary 4th axis from the file.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file("golden_inch_loaded.mdfa")),
              (std::vector<std::string>{"+I671,3", "+I693,3", "+I764,1", "+I850,1", "+I895,1", "+I1080,1", "+I1092,1", "+I1098,1",
                                        "+I1099,1", "+I2138,24", "+I2139,9", "+I3628,0", "+I3629,1",
                                        "+I3633,1", "+I3695,1", "+I3700,1", "+I3892,0", "+I4229,3", "+I4295,3",
                                        "+I4300,3", "+R102,54.0", "+R115,3.0", "+C485,ABCDEFGHIJKLMNOPQRSTUVWX", "+C486,UNCLAMP04",
                                        "+C649,M50", "+C715,M10", "+C720,M80", "+L431,F", "+L439,T", "+L793,T"}));
}

TEST(EditorSessions, CoolantLeftWithEmptyAnswersOrMadeNotValid)
{
    // Empty answers: nothing changes (a new file has the word valid and its group 12 valid).
    const std::string dir = make_dir("work");
    ZarvRun r = run_zarv({}, create_file("golden_inch") + "5\n1\n4\n\n\n\n\n\n\n" + save_and_end(false), {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), std::vector<std::string>{});
    // Made not valid with a warning: the group follows the word, no other screen.
    const std::string other = make_dir("other");
    ZarvRun n = run_zarv({}, create_file("golden_inch") + "5\n1\n4\n2\n\n\n" + save_and_end(false), {other, {}});
    EXPECT_EQ(n.status, 0);
    EXPECT_EQ(n.out, session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) + word_validity_menu("COOLNT", 1) +
                         selection(40) + commands_menu(3) + edit_menu(kName, 6) + session_filed());
    EXPECT_EQ(changed_records(other + "/" + kName, golden_file(kName)), (std::vector<std::string>{"+I806,2", "-I3385"}));
    // A file whose word is not valid but whose group is (the group set valid in an output code's
    // editor): left not valid with an empty answer, both stay as they were.
    const std::string file = make_dir("file");
    write_file(file + "/" + kName, with_records(read_file(golden_file("golden_inch_loaded.mdfa")), {"I806,2", "I3385,1"}));
    write_file(file + "/as_loaded.mdfa", read_file(file + "/" + kName));
    ZarvRun f = run_zarv({}, load_file("golden_inch") + "5\n1\n4\n\n\n\n" + save_and_end(true), {file, {}});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, loaded() + commands_menu(1) + selection(1) + word_validity_menu("COOLNT", 2) + selection(40) +
                         commands_menu(3) + edit_menu(kName, 6) + filing_dialogue(kName, true) + main_menu(true));
    EXPECT_EQ(changed_records(file + "/" + kName, file + "/as_loaded.mdfa"), std::vector<std::string>{});
    // COOLNT not valid and its group with it, then made valid: its group is valid at once, as its
    // code screens show it.
    const std::string again = make_dir("again");
    std::string not_valid = with_records(read_file(golden_file("golden_inch_loaded.mdfa")), {"I806,2"});
    const size_t group = not_valid.find("\nI3385,");
    ASSERT_NE(group, std::string::npos);
    not_valid.erase(group + 1, not_valid.find('\n', group + 1) - group);
    write_file(again + "/" + kName, not_valid);
    write_file(again + "/as_loaded.mdfa", read_file(again + "/" + kName));
    ZarvRun v = run_zarv({}, load_file("golden_inch") + "5\n1\n4\n1\n2\n\n\n\n\n41\n\n" + save_and_end(true), {again, {}});
    EXPECT_EQ(v.status, 0);
    EXPECT_NE(v.out.find(pad("GROUP VALIDITY", 51) + pad("VALID", 24)), std::string::npos) << v.out;
    EXPECT_EQ(changed_records(again + "/" + kName, again + "/as_loaded.mdfa"),
              (std::vector<std::string>{"+I3385,1", "-I806"}));

    // A file with a THRU word set (output or ignored): more codes are offered with YES, the THRU
    // screen is left as it is, and the words keep their selectors: nothing changes.
    const std::string nv = "NOT VALID";
    const struct {
        std::vector<std::string> records;
        std::vector<std::string> thru; /* the THRU screen's values */
    } thru_set[] = {
        {{"I672,3"}, {"IGNORE", nv, nv, nv}},         // THRU ignored
        {{"I673,1", "I674,3"}, {nv, nv, "IGNORE", nv}}, // FLOOD,THRU output (its code not valid), MIST,THRU ignored
        {{"I675,1"}, {nv, nv, nv, nv}},               // THRU,OPTION output, its code not valid
    };
    int k = 0;
    for (const auto &t : thru_set) {
        const std::string where = make_dir("thru" + std::to_string(++k));
        write_file(where + "/" + kName, with_records(read_file(golden_file("golden_inch_loaded.mdfa")), t.records));
        write_file(where + "/as_loaded.mdfa", read_file(where + "/" + kName));
        ZarvRun w = run_zarv({}, load_file("golden_inch") + "5\n1\n4\n\n\n\n\n\n\n\n" + save_and_end(true), {where, {}});
        EXPECT_EQ(w.status, 0) << t.records[0];
        EXPECT_EQ(count_in(w.out, yes_no_menu("ANY MORE COOLNT CODES?", 1, false) + coolant_thru(t.thru) + selection(40)), 1u)
            << t.records[0];
        EXPECT_EQ(changed_records(where + "/" + kName, where + "/as_loaded.mdfa"), std::vector<std::string>{})
            << t.records[0];
    }
}

TEST(EditorSessions, EndOfInputAtAnAutomaticClampingTextEndsTheSession)
{
    const std::string dir = make_dir("work");
    const std::string file = with_records(read_file(golden_file("golden_inch_loaded.mdfa")), {"I895,1"});
    write_file(dir + "/" + kName, file);
    // CLAMP made valid, no dwell, more codes, automatic clamping allowed, the 4th axis ON text
    // made valid: the input ends where the text is asked for.
    ZarvRun r = run_zarv({}, load_file("golden_inch") + "5\n1\n3\n1\n\n2\n1\n13\n1\n1\n1\n", {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string end = kEnterText + "\n END OF INPUT - SESSION TERMINATED\n";
    ASSERT_GE(r.out.size(), end.size());
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
    EXPECT_EQ(read_file(dir + "/" + kName), file);
}

// ---- feed rates ----------------------------------------------------------------------------------------

/* The 17 items of FEEDRATE PARAMETERS before ENTRY COMPLETE, in the units' words. */
std::vector<std::string> feed_labels(bool inch)
{
    std::vector<std::string> v = {"ARE FEEDRATES TAPE CONTROLLED",
                                  "FEEDRATE G CODES",
                                  "FEEDRATE OUTPUT MODE(S)",
                                  "ROTARY AXIS CONTOURING MODE",
                                  "ROTARY AXIS RAPID MODE",
                                  "IPM FORMAT",
                                  "IPR FORMAT",
                                  "FRN (INVERSE TIME) FORMAT",
                                  "DEGREE PER MINUTE FORMAT",
                                  "IPM MINIMUN/MAXIMUM",
                                  "IPR MINIMUN/MAXIMUM",
                                  "FRN (INVERSE TIME) MINIMUN/MAXIMUM",
                                  "DEGREES PER MINUTE MINIMUN/MAXIMUM",
                                  "IPM FEEDRATE G CODE",
                                  "IPR FEEDRATE G CODE",
                                  "FRN (INVERSE TIME) G CODE",
                                  "DEGREES PER MINUTE G CODE"};
    if (!inch)
        for (std::string &l : v)
            if (l.rfind("IPM ", 0) == 0 || l.rfind("IPR ", 0) == 0)
                l = "MM" + l.substr(1);
    return v;
}

/* FEEDRATE PARAMETERS with the values of its first items; ENTRY COMPLETE follows them. */
std::string feed_parameters(const std::vector<std::string> &values, bool inch = true)
{
    const std::vector<std::string> labels = feed_labels(inch);
    std::vector<Row> rows;
    for (size_t i = 0; i < values.size(); ++i)
        rows.push_back({labels[i], values[i]});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen("     FEEDRATE PARAMETERS", rows, static_cast<int>(rows.size()), true);
}

std::string misc_feed(const std::vector<std::string> &values, bool inch = true)
{
    const std::string pm = inch ? "IPM" : "MMPM", pr = inch ? "IPR" : "MMPR";
    const std::vector<std::string> labels = {"DEFAULT FEEDRATE OUTPUT MODE",
                                             "DEFAULT FEEDRATE EXPRESSED IN UNITS PER MINUTE",
                                             pm + " FEEDRATE OUTPUT FREQUENCY",
                                             pr + " FEEDRATE OUTPUT FREQUENCY",
                                             "FRN FEEDRATE OUTPUT FREQUENCY",
                                             "CANNED CYCLE FEED RATE WORD ADDRESS CHARACTER",
                                             "OUTPUT CURRENT FEEDRATE WITH THE FEEDRATE MODE?",
                                             "DISTANCE CALCULATION METHOD",
                                             "K FACTOR TO APPLY TO FRN (FRN=K*IPM/DISTANCE)",
                                             "EXTENDED FRN (NEGATIVE F CODES)"};
    std::vector<Row> rows;
    for (size_t i = 0; i < labels.size(); ++i)
        rows.push_back({labels[i], values[i]});
    rows.push_back({"RETURN TO FEEDRATE PARAMETERS MENU", ""});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen("     MISCELLANEOUS FEEDRATE DATA", rows, 12, true);
}

std::string feed_modes(bool ipm, bool ipr, bool frn)
{
    auto v = [](bool b) { return std::string(b ? "VALID" : "NOT VALID"); };
    return status_screen("     FEEDRATE OUTPUT MODE(S)",
                         {{"IPM", v(ipm)}, {"IPR", v(ipr)}, {"FRN (INVERSE TIME) MODE", v(frn)}, {"ENTRY COMPLETE", ""}},
                         4, true);
}

std::string rates(const std::string &label, const std::string &maximum, const std::string &minimum)
{
    return status_screen(pad(label, 50), {{"MAXIMUM RATE", maximum}, {"MINIMUM RATE", minimum}, {"ENTRY COMPLETE", ""}},
                         3, false);
}

std::string distance(const std::vector<Row> &rows)
{
    std::vector<Row> r = rows;
    r.push_back({"ENTRY COMPLETE", ""});
    return status_screen("     METHOD FOR DISTANCE CALCULATION", r, static_cast<int>(r.size()), false);
}

const std::vector<std::string> kFrequencyItems = {"MODAL, ONLY WHEN CHANGES OR ALIGNMENT BLOCKS", "EVERY MOTION BLOCK",
                                                  "EVERY OUTPUT BLOCK"};
/* A feed rate format: F, the digits and decimals of the defaults, both zero suppressions, plus. */
Format feed_format(int digits, int decimals) { return {"F", digits, decimals, "LEADING AND TRAILING", "PLUS", true, false}; }

/* The integer prompt that shows its current value as a text. */
std::string integer_text_prompt(const std::string &question, const std::string &current)
{
    return "\nCURRENT STATUS\n    " + question + " " + current + "\n\nENTER VALUE:\n";
}

TEST(EditorSessions, FeedRatesOfAnInchMill)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n9\n\n" +
                              "6\n2\n5\n\n"          // the IPM format through format 24: 5 digits
                              "3\n2\n\n"             // IPR valid
                              "7\n\n"                // the IPR format, as it is
                              "10\n1\n0\n2\n500\n2\n0.5\n\n"  // a maximum of 0, a minimum above it, then .5
                              "2\n15\n\n\n"          // the feed rate G codes; IPR's code
                              "1\n2\n4\n3\n6\n1\nE\n7\n8\n1\n\n10\n9\n2\n"  // the miscellaneous data
                              "11\n1\n\n"            // back; not tape controlled: two items, and out
                              "41\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string nv = "NOT VALID";
    std::vector<std::string> p = {"YES", nv, "IPM", nv, nv, "F4.1", nv, nv, nv, ".1/400.0", nv, nv, nv};
    std::string want = session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) +
                       word_validity_menu("FEDRAT", 1) + feed_parameters(p) +
                       format_screen(pad("IPM FORMAT", 50), feed_format(4, 1)) +
                       number_prompt(pad("TOTAL NUMBER OF DIGITS", 50), 4) +
                       format_screen(pad("IPM FORMAT", 50), feed_format(5, 1));
    p[5] = "F5.1";
    want += feed_parameters(p) + feed_modes(true, false, false) + feed_modes(true, true, false);
    p[2] = "IPM IPR";
    p[6] = "F4.3";
    p[10] = ".001/9.999";
    want += feed_parameters(p) + format_screen(pad("IPR FORMAT", 50), feed_format(4, 3)) + feed_parameters(p) +
            rates("IPM MINIMUN/MAXIMUM", "400.0", ".1") + real_prompt(pad("MAXIMUM RATE", 50), "400.0") +
            rates("IPM MINIMUN/MAXIMUM", "400.0", ".1") + real_prompt(pad("MINIMUM RATE", 50), "0.1") +
            rates("IPM MINIMUN/MAXIMUM", "400.0", ".1") + real_prompt(pad("MINIMUM RATE", 50), "0.1") +
            rates("IPM MINIMUN/MAXIMUM", "400.0", ".5");
    p[9] = ".5/400.0";
    want += feed_parameters(p);
    p[1] = "VALID";
    p.insert(p.end(), {"G94", "G95", nv, nv});
    want += feed_parameters(p) +
            code_editor("IPR FEEDRATE G CODE", "G95", true, "G CODE", "MODAL", "5 - FEED MODE G", true) +
            feed_parameters(p);
    std::vector<std::string> m = {"OFF (OUTPUT MODE = INPUT", "10.0", "MODAL", "MODAL", "MODAL", "SAME AS NON-CYCLE",
                                  "NO", "MACHINE COORDINATES", "1.0000", nv};
    want += misc_feed(m) +
            menu_screen("    DEFAULT FEEDRATE OUTPUT MODE", {"OFF (OUTPUT MODE = INPUT MODE)", "IPM", "IPR", "FRN (INVERSE TIME)"},
                        1, true);
    m[0] = "IPM";
    want += misc_feed(m) + menu_screen("     FEEDRATE OUTPUT FREQUENCY", kFrequencyItems, 1, false);
    m[3] = "EVERY BLOCK";
    want += misc_feed(m) + yes_no_menu("IS CANNED CYCLE FEED RATE CHARACTER DIFFERENT THAN", 2, false) +
            char_prompt("CANNED CYCLE FEED RATE WORD ADDRESS CHARACTER", "F");
    m[5] = "E";
    want += misc_feed(m);
    m[6] = "YES";
    want += misc_feed(m) + distance({{"X,Y,Z DELTA DISTANCE IS", "MACHINE COORDINATES"}}) +
            distance({{"X,Y,Z DELTA DISTANCE IS", "PART COORDINATES"}}) + misc_feed(m) + misc_feed(m) +
            real_prompt(pad("K FACTOR TO APPLY TO FRN (FRN=K*IPM/DISTANCE)", 50), pad("1.0000", 24));
    m[8] = "2.0000";
    want += misc_feed(m) + feed_parameters(p) + feed_parameters({"NO"}) + selection(40) + commands_menu(3) +
            edit_menu(kName, 6) + session_filed();
    EXPECT_EQ(r.out, want);

    // The IPM format's 5 digits; format 24 keeps the feed rate format changed last, the IPM
    // format (5 digits and 1 decimal, as it had): the IPR format looked at and left as it was
    // copies nothing into it; IPR valid (its G code, 104); the G codes valid; the IPM minimum .5; the default
    // mode IPM, IPR every block, the cycle feed address E, the current feed rate with the mode,
    // part coordinates, K 2; no longer tape controlled; the miscellaneous data answered.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I10,5", "+I902,2", "+I1480,1", "+I1689,3", "+I1703,1",
                                        "+I2131,1", "+I3378,1", "+I3577,1", "+R1159,2.0", "+C400,E", "+L684,T",
                                        "+L697,T", "+M3,.50"}));

    // ENTRY COMPLETE alone is an answer too: both screens left at once, the miscellaneous data
    // are marked answered and nothing else changes.
    const std::string once = make_dir("once");
    ZarvRun o = run_zarv({}, create_file("golden_inch") + "5\n1\n9\n\n\n\n41\n\n" + save_and_end(false), {once, {}});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) +
                         word_validity_menu("FEDRAT", 1) + feed_parameters({"YES", nv, "IPM", nv, nv, "F4.1", nv, nv, nv,
                                                                            ".1/400.0", nv, nv, nv}) +
                         misc_feed({"OFF (OUTPUT MODE = INPUT", "10.0", "MODAL", "MODAL", "MODAL", "SAME AS NON-CYCLE",
                                    "NO", "MACHINE COORDINATES", "1.0000", nv}) +
                         selection(40) + commands_menu(3) + edit_menu(kName, 6) + session_filed());
    EXPECT_EQ(changed_records(once + "/" + kName, golden_file(kName)), (std::vector<std::string>{"+L697,T"}));
}

TEST(EditorSessions, FeedRatesOfAMetricMachineWithARotaryAxis)
{
    // Millimetres; a rotary 4th axis; FRN valid (its G code 105); from the file a contouring mode
    // of 0 and an IPM output frequency outside its chooser.
    const std::string dir = make_dir("work");
    const std::string name = "golden_mm.mdfa";
    write_file(dir + "/" + name, with_records(read_file(golden_file("golden_mm_loaded.mdfa")),
                                        {"I2,1", "I895,1", "I3578,1", "I954,0", "I1688,7"}));
    const std::string input = load_file("golden_mm") + "5\n1\n9\n\n" +
                              "4\n4\n"           // contouring in degrees per minute
                              "5\n1\n"           // rapid in MMPM
                              "\n"
                              "3\n\n"            // the frequency outside the chooser, kept
                              "7\n"              // the feed rate G codes are not valid: nothing
                              "8\n3\n3\n2\n4\n1\n\n"  // larger of 4th and 5th; degrees, factor 1
                              "10\n1\n2\n30\n2\n6\n\n"  // extended FRN: 30, then 6 decimals
                              "\n"
                              "41\n\n" +
                              save_and_end(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string nv = "NOT VALID";
    // The contouring mode of 0 is shown as MMPM (and kept as 0: its chooser marks nothing); the
    // FRN limits .1 and 999.9 with no decimals.
    std::vector<std::string> p = {"YES", nv,   "MMPM FRN", "MMPM", "X&Y RAPID FEEDRATE MODE", "F5.0", nv, "F5.0",
                                  nv,    "1/10000", nv, "/1000", nv};
    std::string want = "\f" + main_menu(true) + edit_prompt() + "**editing " + name + "**\n" + units_menu(2) +
                       edit_menu(name, 1) + commands_menu(1) + selection(1) + word_validity_menu("FEDRAT", 1) +
                       feed_parameters(p, false) +
                       menu_screen("ROTARY AXIS CONTOURING MODE", {"MMPM", "MMPR", "FRN (INVERSE TIME)", "DEGREES PER MINUTE"},
                                   0, false);
    p[2] = "MMPM FRN DPM";
    p[3] = "DEGREES PER MINUTE";
    p[8] = "F4.0";
    p[12] = "1/9999";
    want += feed_parameters(p, false) +
            menu_screen("ROTARY AXIS RAPID MODE",
                        {"MMPM", "MMPR", "FRN (INVERSE TIME)", "DEGREES PER MINUTE", "X&Y RAPID FEEDRATE MODE"}, 5, false);
    p[4] = "MMPM";
    want += feed_parameters(p, false);
    std::vector<std::string> m = {"OFF (OUTPUT MODE = INPUT", "100", "", "MODAL", "MODAL", "SAME AS NON-CYCLE",
                                  "NO", "MACH + ROTARY ARC DIST", "1.0000", nv};
    want += misc_feed(m, false) + menu_screen("     FEEDRATE OUTPUT FREQUENCY", kFrequencyItems, 0, false) +
            misc_feed(m, false) + misc_feed(m, false);
    const Row delta{"X,Y,Z DELTA DISTANCE IS", "MACHINE COORDINATES"};
    want += distance({delta, {"ROTARY DELTAS ARE", "ARC LENGTH"}, {"ROTARY DELTAS ARE COMBINED WITH LINEAR", "ALWAYS"}}) +
            menu_screen("    ROTARY AND LINEAR DISTANCES METHODS",
                        {"ALWAYS COMBINED", "ONLY USE LINEAR", "USE GREATER OF 4TH AND 5TH AXIS", "ENTRY COMPLETE"}, 1,
                        false) +
            distance({delta,
                      {"ROTARY DELTAS ARE", "ARC LENGTH"},
                      {"ROTARY DELTAS ARE COMBINED WITH LINEAR", "LARGER OF 4TH AND 5TH"}}) +
            distance({delta,
                      {"ROTARY DELTAS ARE", "DEGREES (FANUC)"},
                      {"ROTARY DELTAS ARE COMBINED WITH LINEAR", "LARGER OF 4TH AND 5TH"},
                      {"4TH AXIS CONVERSION FACTOR DEGREES TO INCH", "25.4000"}}) +
            real_prompt(pad("4TH AXIS CONVERSION FACTOR DEGREES TO INCH", 50), "25.4000") +
            distance({delta,
                      {"ROTARY DELTAS ARE", "DEGREES (FANUC)"},
                      {"ROTARY DELTAS ARE COMBINED WITH LINEAR", "LARGER OF 4TH AND 5TH"},
                      {"4TH AXIS CONVERSION FACTOR DEGREES TO INCH", "1.0000"}});
    m[7] = "MACH + ROTARY DEGREES";
    // Extended FRN: the two-line question, then its parameters; 30 decimal places are stored
    // as entered and the values that no longer fit their field show as stars.
    auto extended = [](const std::string &places, const std::string &maximum, const std::string &minimum) {
        return status_screen("EXTENDED FRN PARAMETERS",
                             {{"TOTAL NUMBER OF DIGITS", "7"},
                              {"NUMBER OF DECIMAL PLACES", places},
                              {"MAXIMUM ROUNDING ERROR BEFORE EXTENDED FRN USED", ".0240"},
                              {"MAXIMUM EXTENDED FRN VALUE", maximum},
                              {"MINIMUM EXTENDED FRN VALUE", minimum},
                              {"ENTRY COMPLETE", ""}},
                             6, false);
    };
    const std::string stars(24, '*');
    const std::string places = pad("NUMBER OF DECIMAL PLACES", 50);
    want += misc_feed(m, false) +
            yes_no_menu(pad("IS FRN WITH NEGATIVE F CODE AND INCREASED", 70) + "RESOLUTION REQUIRED FOR SMALL FRN VALUES",
                        2, false) +
            extended("4", "999.9999", ".0001") + integer_text_prompt(places, pad("4", 24)) +
            extended("30", stars, stars) + integer_text_prompt(places, pad("30", 24)) +
            extended("6", "999.999900", ".000100");
    m[9] = "VALID";
    want += misc_feed(m, false) + selection(40) + commands_menu(3) + edit_menu(name, 6) + filing_dialogue(name, true) +
            main_menu(true);
    EXPECT_EQ(r.out, want);

    // The contouring mode chosen as 3; the frequency from the file
    // kept; rapid mode 1; degrees, larger of the 4th and 5th axis, factor 1; extended FRN with 6
    // places; the miscellaneous data answered.
    EXPECT_EQ(changed_records(dir + "/" + name, golden_file("golden_mm_loaded.mdfa")),
              (std::vector<std::string>{"+I2,1", "+I895,1", "+I954,3", "+I1291,6", "+I1688,7", "+I1755,1", "+I2132,1",
                                        "+I2133,2", "+I3578,1", "+R1212,1.0", "+L555,T", "+L697,T"}));
}

// ---- dwell, from point and axis limits -------------------------------------------------------------------

const std::vector<std::string> kDwellTypes = {"G CODE AND WORD ADDRESS FORMAT FOR TIME", "WORD ADDRESS FORMAT FOR TIME ONLY",
                                              "G CODE ONLY"};
const std::vector<std::string> kDwellModes = {"SECONDS ONLY", "REVOLUTIONS ONLY",
                                              "SECONDS OR REVS, DEPENDENT UPON FEED RATE MODE",
                                              "INVERSE TIME (1/TIME) ONLY"};
/* Format 30 as the dwell formats are edited through it: X, both zero suppressions, no sign. */
Format dwell_format(int digits, int decimals)
{
    return {"X", digits, decimals, "LEADING AND TRAILING", "PLUS AND MINUS", true, false};
}
std::string seconds_limits(const std::string &maximum, const std::string &minimum, const std::string &factor,
                           const std::string &cycles)
{
    return status_screen("     DWELL SECONDS LIMITS",
                         {{"MAXIMUM SECONDS DWELL", maximum},
                          {"MINIMUM SECONDS DWELL", minimum},
                          {"CONVERSION FACTOR FOR SECONDS (BRIDGEPORT)", factor},
                          {"CONVERSION FACTOR VALID FOR CYCLES", cycles},
                          {"ENTRY COMPLETE", ""}},
                         5, false);
}
std::string revolution_limits(const std::string &maximum, const std::string &minimum)
{
    return status_screen("     DWELL REVOLUTIONS LIMITS",
                         {{"MAXIMUM REVOLUTIONS DWELL", maximum}, {"MINIMUM REVOLUTIONS DWELL", minimum}, {"ENTRY COMPLETE", ""}},
                         3, false);
}

/* The from point: the axes with their values, the output item, the default. */
std::string from_point(const std::vector<Row> &axes, const std::string &output, const std::string &when, int dflt)
{
    std::vector<Row> rows = axes;
    rows.push_back({output, when});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen(" DEFAULT FROM POINT", rows, dflt, false);
}
std::vector<Row> mill_from(const std::string &x, const std::string &y)
{
    return {{"X AXIS", x}, {"Y AXIS", y}, {"Z AXIS", "0.0000"}, {"4TH AXIS", "0.000"}, {"5TH AXIS", "0.000"}};
}

TEST(EditorSessions, DwellFromPointAndAxisLimits)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n" +
                              "7\n1\n\n\n"                  // DELAY made valid, G code only
                              "7\n\n1\n\n\n\n3\n60\n4\n\n"  // G code and word, seconds: factor 60, cycles
                              "7\n\n2\n3\n\n\n3\n2\n\n2\n2\n\n"  // word only, either: revolutions to 2 places
                              "12\n6\n2\n1\n1.5\n\n-2\n7\n"  // FROM: always; X 1.5; Y by the default
                              "2\n\n1\n-50\n8\n\n"          // CHECK: X minimum -50; U maximum, not valid: kept
                              "41\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string g_code_only = status_screen("     DWELL G CODE", {{"G CODE FOR DWELL", "G04"}, {"ENTRY COMPLETE", ""}}, 2, false);
    std::string want = session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) + word_validity_menu("DELAY", 2) +
                       menu_screen("     DWELL OUTPUT TYPE", kDwellTypes, 3, true) + g_code_only + selection(40);
    want += word_validity_menu("DELAY", 1) + menu_screen("     DWELL OUTPUT TYPE", kDwellTypes, 3, true) +
            menu_screen("     DWELL OUTPUT MODE", kDwellModes, 1, true) +
            status_screen("     DWELL G CODE OUTPUT FORMAT", {{"G CODE FOR DWELL SECONDS", "G04"}, {"ENTRY COMPLETE", ""}}, 2,
                          true) +
            format_screen(pad("DWELL SECONDS FORMAT", 50), dwell_format(7, 4)) +
            seconds_limits("999.9999", ".0001", "1.000000", "NO") +
            real_prompt(pad("CONVERSION FACTOR FOR SECONDS (BRIDGEPORT)", 50), pad("1.000000", 24)) +
            // A factor from 1 to 100 shows the seconds with two more places.
            seconds_limits("999.999900", ".000100", "60.000000", "NO") +
            seconds_limits("999.999900", ".000100", "60.000000", "YES") + selection(40);
    want += word_validity_menu("DELAY", 1) + menu_screen("     DWELL OUTPUT TYPE", kDwellTypes, 1, true) +
            menu_screen("     DWELL OUTPUT MODE", kDwellModes, 1, true) +
            format_screen(pad("DWELL SECONDS FORMAT", 50), dwell_format(7, 4)) +
            seconds_limits("999.999900", ".000100", "60.000000", "YES") +
            format_screen(pad("DWELL REVOLUTIONS FORMAT", 50), dwell_format(3, 0)) +
            number_prompt(pad("NUMBER OF DECIMAL PLACES", 50), 0) +
            format_screen(pad("DWELL REVOLUTIONS FORMAT", 50), dwell_format(3, 2)) + revolution_limits("999.00", "1.00") +
            real_prompt(pad("MINIMUM REVOLUTIONS DWELL", 50), pad("1.00", 24)) + revolution_limits("999.00", "2.00") +
            selection(40);
    const std::string output = "OUTPUT X Y Z IN THE NEXT MOTION";
    want += from_point(mill_from("0.0000", "0.0000"), output, "ONLY IN ALIGNMENT BLOCK", 7) +
            menu_screen(output, {"ONLY IN ALIGNMENT BLOCKS", "ALWAYS", "NEVER"}, 1, false) +
            from_point(mill_from("0.0000", "0.0000"), output, "ALWAYS", 7) + real_prompt(pad("X AXIS", 50), "0.0000") +
            from_point(mill_from("1.5000", "0.0000"), output, "ALWAYS", 2) + real_prompt(pad("Y AXIS", 50), "0.0000") +
            from_point(mill_from("1.5000", "-2.0000"), output, "ALWAYS", 3) + selection(40);
    std::vector<std::string> limits = new_mill_limits();
    want += word_validity_menu("CHECK", 1) + axis_limits(kMillAxisLabels, limits) +
            real_prompt(pad("XAXIS MINIMUM MACHINE COORDINATE", 50), pad("-1000.0000", 24));
    limits[0] = "-50.0000";
    // an axis that is not valid shows NOT A VALID AXIS, and choosing it asks nothing
    want += axis_limits(kMillAxisLabels, limits) + axis_limits(kMillAxisLabels, limits) + selection(40) +
            commands_menu(3) + edit_menu(kName, 6) + session_filed();
    EXPECT_EQ(r.out, want);

    // DELAY valid with a word for the time (I(908), the validity of format 30), seconds or
    // revolutions, G code 412 made not valid by the word-only type; format 30 left with the
    // revolutions' 3 digits; the revolutions' 2 places and minimum 2; the seconds factor 60,
    // valid for cycles. FROM always, X 1.5, Y -2. CHECK: the X minimum M(29); the U maximum M(34)
    // as it was.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I168,3", "+I786,1", "+I908,1", "+I1025,2", "+I1026,3", "+I3885,0", "+I8016,1",
                                        "+R913,2.0", "+R1090,60.0", "+L842,T", "+M29,-50.0", "+M50,1.50",
                                        "+M51,-2.0"}));

    // DELAY made valid and left with the G code alone changes nothing else.
    const std::string other = make_dir("other");
    ZarvRun g = run_zarv({}, create_file("golden_inch") + "5\n1\n7\n1\n\n\n41\n\n" + save_and_end(false), {other, {}});
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(changed_records(other + "/" + kName, golden_file(kName)), (std::vector<std::string>{"+I786,1"}));
}

TEST(EditorSessions, FromPointAndAxisLimitsByMachineType)
{
    const std::string loaded_golden = read_file(golden_file("golden_inch_loaded.mdfa"));
    const std::string nv = "NOT A VALID AXIS";
    // A lathe: FROM has Z and X; CHECK labels its first pair Z and still edits M(29).
    {
        const std::string dir = make_dir("lathe");
        write_file(dir + "/" + kName, with_records(loaded_golden, {"I1,0"}));
        ZarvRun r = run_zarv({}, load_file("golden_inch") + "5\n1\n12\n\n2\n\n1\n-50\n\n41\n\n" + save_and_end(true),
                             {dir, {}});
        EXPECT_EQ(r.status, 0);
        const std::vector<std::string> labels = {
            "ZAXIS MINIMUM MACHINE COORDINATE", "ZAXIS MAXIMUM MACHINE COORDINATE", "XAXIS MINIMUM MACHINE COORDINATE",
            "XAXIS MAXIMUM MACHINE COORDINATE", nv, nv, "WAXIS MINIMUM MACHINE COORDINATE",
            "WAXIS MAXIMUM MACHINE COORDINATE", "UAXIS MINIMUM MACHINE COORDINATE", "UAXIS MAXIMUM MACHINE COORDINATE",
            nv, nv};
        std::vector<std::string> limits = new_mill_limits();
        std::string want = loaded("LATHE") + commands_menu(1) + selection(1) +
                           from_point({{"Z AXIS", "0.0000"}, {"X AXIS", "0.0000"}}, "OUTPUT Z X IN THE NEXT MOTION",
                                      "ONLY IN ALIGNMENT BLOCK", 4) +
                           selection(40) + word_validity_menu("CHECK", 1) + axis_limits(labels, limits) +
                           real_prompt(pad(labels[0], 50), pad("-1000.0000", 24));
        limits[0] = "-50.0000";
        want += axis_limits(labels, limits) + selection(40) + commands_menu(3) + edit_menu(kName, 6, "LATHE") +
                filing_dialogue(kName, true) + main_menu(true);
        EXPECT_EQ(r.out, want);
        // (Filing a lathe also moves its output order; of the dimensional entries only M(29) changed.)
        std::vector<std::string> dimensional;
        for (const std::string &c : changed_records(dir + "/" + kName, golden_file("golden_inch_loaded.mdfa")))
            if (c[1] == 'M')
                dimensional.push_back(c);
        EXPECT_EQ(dimensional, (std::vector<std::string>{"+M29,-50.0"}));
    }
    // A punch: FROM has X and Y; after X the default is Y.
    {
        const std::string dir = make_dir("punch");
        write_file(dir + "/" + kName, with_records(loaded_golden, {"I1,2"}));
        ZarvRun r = run_zarv({}, load_file("golden_inch") + "5\n1\n12\n1\n3\n4\n41\n\n" + save_and_end(true), {dir, {}});
        EXPECT_EQ(r.status, 0);
        const std::string output = "OUTPUT X Y IN THE NEXT MOTION", when = "ONLY IN ALIGNMENT BLOCK";
        const std::string want = loaded("PUNCH") + commands_menu(1) + selection(1) +
                                 from_point({{"X AXIS", "0.0000"}, {"Y AXIS", "0.0000"}}, output, when, 4) +
                                 real_prompt(pad("X AXIS", 50), "0.0000") +
                                 from_point({{"X AXIS", "3.0000"}, {"Y AXIS", "0.0000"}}, output, when, 2) + selection(40) +
                                 commands_menu(3) + edit_menu(kName, 6, "PUNCH") + filing_dialogue(kName, true) +
                                 main_menu(true);
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(changed_records(dir + "/" + kName, golden_file("golden_inch_loaded.mdfa")),
                  (std::vector<std::string>{"+I1,2", "+M50,3.0"}));
    }
    // A wire EDM with a secondary plane that is not the wire's inclination: U and V by formats 21
    // and 22 (U's valid), V's label as it should read, no W.
    {
        const std::string dir = make_dir("edm");
        write_file(dir + "/" + kName, with_records(loaded_golden, {"I1,3", "I1709,2", "I899,1"}));
        ZarvRun r = run_zarv({}, load_file("golden_inch") + "5\n1\n2\n\n\n41\n\n" + save_and_end(true), {dir, {}});
        EXPECT_EQ(r.status, 0);
        std::vector<std::string> labels = kMillAxisLabels;
        labels[8] = "VAXIS MINIMUM MACHINE COORDINATE";
        std::vector<std::string> limits = new_mill_limits();
        limits[6] = "-1000.0000";
        limits[7] = "1000.0000";
        EXPECT_NE(r.out.find(axis_limits(labels, limits)), std::string::npos) << r.out;
    }
}

// ---- wire EDM: STAN, FLUSH, and the commands that serve it or not ----------------------------------------

std::string taper_menu(int dflt)
{
    return menu_screen("     WIRE INCLINATION(TAPER) FORMAT", {"SLOPE, ANGLE (values)", "REGISTER"}, dflt, true);
}
std::string flush_menu()
{
    return menu_screen("     FLUSH OUTPUT REQUIREMENTS", {"FLUSHING CYCLE", "FLUSHING TANK", "ENTRY COMPLETE"}, 3, true);
}
std::string nozzle(const std::string &on)
{
    std::vector<std::string> values(10, "NOT VALID");
    values[0] = on;
    return code_screen("     FLUSHING NOZZLE PARAMETERS",
                       {"CODE FOR ON", "CODE FOR OFF", "CODE FOR ON,UPPER", "CODE FOR OFF,UPPER", "CODE FOR ON,LOWER",
                        "CODE FOR OFF,LOWER", "CODE FOR ON,ALL", "CODE FOR OFF,ALL", "CODE FOR ON,FLOOD",
                        "CODE FOR OFF,FLOOD"},
                       values);
}
std::string wire_feed(const std::string &frequency)
{
    return status_screen("     FEEDRATE PARAMETERS",
                         {{"ARE FEEDRATES TAPE CONTROLLED", "YES"},
                          {"FORMAT", "F4.1"},
                          {"OUTPUT FREQUENCY", frequency},
                          {"MINIMUN/MAXIMUM", ".1/400.0"},
                          {"ENTRY COMPLETE", ""}},
                         5, true);
}

TEST(EditorSessions, WireEdmTaperFlushFeedRatesAndAxisLimits)
{
    // A wire EDM whose secondary plane is the wire's inclination, its Q format valid.
    const std::string dir = make_dir("work");
    write_file(dir + "/" + kName,
         with_records(read_file(golden_file("golden_inch_loaded.mdfa")), {"I1,3", "I1709,2", "I1710,3", "I899,1"}));
    const std::string blank(24, ' ');
    const std::string input = load_file("golden_inch") + "5\n1\n" +
                              "4\n"                // COOLNT refused: FLUSH serves
                              "31\n\n\n"           // STAN: slope and angle
                              "31\n2\n\n1\n"       // STAN: the register, in the next block
                              "11\n1\n1\n1\n1\nM84\n2\n\n\n\n\n1\n2\n\n\n"  // FLUSH: ON's code; the tank
                              "9\n\n2\n\n4\n\n3\n2\n\n"  // FEDRAT of a wire EDM
                              "2\n\n\n"            // CHECK: Q and R
                              "41\n\n" +
                              save_and_end(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string nv = "NOT VALID";
    std::string want = loaded("EDM") + commands_menu(1) + selection(1) + "COOLNT NOT VALID FOR WIRE EDM - USE FLUSH\n" +
                       selection(40) + taper_menu(1) +
                       yes_no_menu("    IS THE TAPER TO BE OUTPUT IN NEXT BLOCK?", 2, true) + selection(40) +
                       taper_menu(1) +
                       format_screen(pad("     FORMAT FOR TAPER REGISTER", 50),
                                     {"D", 2, 0, "NONE", "PLUS AND MINUS", false, false}) +
                       yes_no_menu("    IS THE TAPER TO BE OUTPUT IN NEXT BLOCK?", 2, true) + selection(40);
    want += word_validity_menu("FLUSH", 2) + flush_menu() + nozzle(nv) +
            m_code("CODE FOR ON", blank, false, "12 - COOLANT/FLUSH M", true) +
            text_prompt(pad("CODE FOR ON", 50), blank) + m_code("CODE FOR ON", "M84", false, "12 - COOLANT/FLUSH M", true) +
            m_code("CODE FOR ON", "M84", true, "12 - COOLANT/FLUSH M", true) + nozzle("M84") +
            code_screen("     FLUSHING PRESSURE PARAMETERS", {"CODE FOR LOW", "CODE FOR MEDIUM", "CODE FOR HIGH"},
                        {nv, nv, nv}) +
            format_screen(pad("     FORMAT FOR PRESSURE VALUE", 50),
                          {"S", 4, 0, "LEADING", "PLUS AND MINUS", false, false}) +
            yes_no_menu("    IS THE FLUSH TO BE OUTPUT IN NEXT BLOCK?", 2, true) + flush_menu() +
            code_screen("     FLUSHING TANK PARAMETERS", {"CODE FOR IN", "CODE FOR OUT"}, {nv, nv}) + flush_menu() +
            selection(40);
    want += word_validity_menu("FEDRAT", 1) + wire_feed("MODAL") + format_screen(pad("FORMAT", 50), feed_format(4, 1)) +
            wire_feed("MODAL") + rates("MINIMUN/MAXIMUM", "400.0", ".1") + wire_feed("MODAL") +
            menu_screen("     FEEDRATE OUTPUT FREQUENCY", kFrequencyItems, 1, false) +
            wire_feed("EVERY MOTION BLOCK") + selection(40);
    std::vector<std::string> labels = kMillAxisLabels;
    labels[6] = "QAXIS MINIMUM MACHINE COORDINATE";
    labels[7] = "QAXIS MAXIMUM MACHINE COORDINATE";
    labels[8] = "RAXIS MINIMUM MACHINE COORDINATE";
    labels[9] = "RAXIS MAXIMUM MACHINE COORDINATE";
    std::vector<std::string> limits = new_mill_limits();
    limits[6] = "-1000.0000";
    limits[7] = "1000.0000";
    want += word_validity_menu("CHECK", 1) + axis_limits(labels, limits) + selection(40) + commands_menu(3) +
            edit_menu(kName, 6, "EDM") + filing_dialogue(kName, true) + main_menu(true);
    EXPECT_EQ(r.out, want);

    // COOLNT not valid (its group with it); the taper through the register, in the next block;
    // FLUSH valid with its group (valid again, as the file had it), FLUSH/ON's code 283 "M84", the
    // flush in the next block; format 24 as it was (the feed rate format looked at, not changed);
    // the feed rate every motion block.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file("golden_inch_loaded.mdfa")),
              (std::vector<std::string>{"+I1,3", "+I760,1", "+I806,2", "+I899,1", "+I1688,2", "+I1709,2",
                                        "+I1710,3", "+I3756,1", "+I4356,3", "+C776,M84", "+L828,F",
                                        "+L831,T", "+L835,T"}));
}

TEST(EditorSessions, StanAndFlushRefuseAMill)
{
    // FLUSH made valid in the file: refused on a mill, it is made not valid; STAN changes nothing.
    const std::string dir = make_dir("work");
    const std::string file = with_records(read_file(golden_file("golden_inch_loaded.mdfa")), {"I760,1"});
    write_file(dir + "/" + kName, file);
    write_file(dir + "/as_loaded.mdfa", file);
    ZarvRun r = run_zarv({}, load_file("golden_inch") + "5\n1\n31\n11\n41\n\n" + save_and_end(true), {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, loaded() + commands_menu(1) + selection(1) + "STAN VALID ONLY FOR WIRE EDM\n" + selection(40) +
                         "FLUSH VALID ONLY FOR WIRE EDM\n" + selection(40) + commands_menu(3) + edit_menu(kName, 6) +
                         filing_dialogue(kName, true) + main_menu(true));
    EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"), (std::vector<std::string>{"-I760"}));
}

TEST(EditorSessions, ARefusalLeavesAWordAlreadyNotValidOrIgnored)
{
    // A command refused on this machine says so; its word, made not valid (2) or ignored (3)
    // in the validation summary, stays as it was set, and so does SPINDL's group 7.
    struct Case {
        std::string what;
        std::vector<std::string> records; /* the file's own settings */
        std::string commands;             /* the commands chosen, each a line */
        std::vector<std::string> lines;   /* what they print */
    };
    const std::string edm = "I1,3";
    const std::vector<Case> cases = {
        {"wire EDM, COOLNT and SPINDL ignored", {edm, "I806,3", "I807,3", "I3380,1"}, "4\n30\n",
         {"COOLNT NOT VALID FOR WIRE EDM - USE FLUSH\n", "SPINDL NOT VALID FOR WIRE EDM - USE POWER\n"}},
        {"wire EDM, COOLNT and SPINDL not valid", {edm, "I806,2", "I807,2", "I3380,1"}, "4\n30\n",
         {"COOLNT NOT VALID FOR WIRE EDM - USE FLUSH\n", "SPINDL NOT VALID FOR WIRE EDM - USE POWER\n"}},
        {"mill, FLUSH ignored", {"I760,3"}, "11\n", {"FLUSH VALID ONLY FOR WIRE EDM\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_dir("work");
        const std::string file = with_records(read_file(golden_file("golden_inch_loaded.mdfa")), c.records);
        write_file(dir + "/" + kName, file);
        write_file(dir + "/as_loaded.mdfa", file);
        ZarvRun r = run_zarv({}, load_file("golden_inch") + "5\n1\n" + c.commands + "41\n\n" + save_and_end(true),
                             {dir, {}});
        EXPECT_EQ(r.status, 0);
        for (const std::string &line : c.lines)
            EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
        // saved as loaded: nothing but the filing date differs
        EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"), std::vector<std::string>{});
    }
}

} // namespace
