// The editors of SEQNO, MACALL, USERCM, SET (with the production centre and the wire EDM set-up
// that the machine type editor also runs), TMARK with the alignment blocks, and the user-defined
// text output of the code formats editor: one golden session per screen family, typed into zarv's
// standard input as a user would, its screens compared byte for byte and its saved records with
// the golden file of a new file saved without edits; then the editors' rules in process, on data
// that a session reaches only slowly.
//
// Every expected screen is written here from the editors' texts (laid out by the screen kit of
// zarv_kit.h as the console menus do); the values a new file shows come from the documented
// defaults (defaults_reference.txt), the records from what each answer means for the machine
// data. Reals in saved records are written with ten decimals, trailing zeros cut to one.
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <torvo/fm.h>
#include <torvo/sys.h>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/tmk100.h"
#include "machine_data/editors/visit.h"
#include "machine_data/editors/udt200.h"
#include "machine_data/model/udt210.h"
#include "machine_data/model/defaults.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/menu.h"
#include "machine_data/pass_fixture.h"

namespace {

using namespace kvtest;

const std::string &kName = kSessionFile;

// ---- SEQNO, MACALL, USERCM, and TMARK on a mill ------------------------------------------------------

std::string sequence_screen(const std::string &increment, const std::string &first, const std::string &last)
{
    return status_screen("     MAJOR WORD SEQNO (SEQUENCE NUMBER)",
                         {{"CHARACTER FOR ALIGNMENT (RESTART) BLOCK", "N"},
                          {"SEQNO INCREMENT", increment},
                          {"NUMBER OF BLOCKS PER SEQNO", "1"},
                          {"INITIAL SEQUENCE NUMBER", first},
                          {"MAXIMUM SEQUENCE NUMBER", last},
                          {"ENTRY COMPLETE", ""}},
                         6, true);
}

std::string call_screen(int dflt)
{
    // The addresses of formats 47 to 50 as the defaults give them; the second number not used.
    return status_screen("     SUBROUTINE CALL REQUIREMENTS",
                         {{"DOES MACALL REQUIRE G CODE(S)?", "NO"},
                          {"FORMAT FOR MACST CODE?", ":"},
                          {"FORMAT FOR MACND CODE?", "M"},
                          {"FORMAT FOR MACALL CODE?", "P"},
                          {"FORMAT FOR MACALL 2ND NUMBER", "NOT VALID"},
                          {"FORMAT FOR MACALL REPEAT CODE?", "L"},
                          {"ENTRY COMPLETE", ""}},
                         dflt, true);
}

std::string page_menu(int dflt)
{
    return menu_screen("     USER COMMAND VOCABULARY",
                       {"USER VOCABULARY WORDS 1 THRU 13", "USER VOCABULARY WORDS 14 THRU 25", "ENTRY COMPLETE"}, dflt,
                       true);
}

/* The first page: words 1 to 13 with the given words first, the others NOT USED. */
std::string first_page(const std::vector<std::string> &words, int dflt)
{
    std::vector<Row> rows;
    for (int n = 1; n <= 13; ++n)
        rows.push_back({"USER WORD " + std::to_string(n), n <= static_cast<int>(words.size()) ? words[n - 1] : "NOT USED"});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen("USER COMMAND VOCABULARY WORDS 1 THRU 13", rows, dflt, true, 20);
}

std::string word_screen(int n, const std::string &word, const std::string &code, int dflt)
{
    return status_screen("USER WORD " + std::to_string(n),
                         {{"VOCABULARY WORD", word},
                          {"INTEGER CODE FOR USER WORD", code},
                          {"CODE FOR \"ON\"", "0"},
                          {"CODE FOR \"OFF\"", "0"},
                          {"CODE FOR \"LEFT\"", "0"},
                          {"CODE FOR \"RIGHT\"", "0"},
                          {"USER OUTPUT BUFFER NUMBER", "66"},
                          {"ENTRY COMPLETE", ""}},
                         dflt, true);
}

/* The TMARK block of a mill: the coordinates and the USERCM item as given, the rest defaults. */
std::string mill_tmark(const std::string &coordinates, const std::string &usercm)
{
    return status_screen("     FORCE OUT FOR TMARK ALIGNMENT",
                         {{"CURRENT T CODE & ADJUST CODE", "NO"},
                          {"ABSOL/INCR MODE G CODE", "YES"},
                          {"SPINDL SPEED & DIRECTION CODES IF ON", "NO"},
                          {"CUTTER COMPENSATION CODE", "NO"},
                          {"FEED RATE MODE G CODE", "YES"},
                          {"CIRCLE PLANE G CODE", "YES"},
                          {"MOTION G CODE", "YES"},
                          {"TOOL LENGTH ADJUST CODE", "NO"},
                          {"COORDINATES OF", coordinates},
                          {"ROTARY MOTION", "NOT APPLICABLE"},  // a new mill has no rotary axes
                          {"CURRENT FEED RATE", "YES"},
                          {"FIXTURE OFFSET CODE", "NO"},
                          {"COOLNT CODE IF COOLNT ON", "NO"},
                          {"USERCM", usercm},
                          {"ENTRY COMPLETE", ""}},
                         15, true);
}

/* The user buffers a TMARK block repeats: one item per word in use, "<buffer>" left-justified in
   24 characters, "--" and the word. */
std::string buffers_screen(const std::vector<std::pair<std::string, std::string>> &words)
{
    std::vector<Row> rows;
    for (const auto &[item, value] : words)
        rows.push_back({item, value});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen("ACTIVE USERCM OUTPUT BUFFERS", rows, static_cast<int>(rows.size()), false);
}

TEST(SetupSessions, SequenceNumbersSubroutineCallsUserWordsAndTheirToolMarkBuffers)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "5\n1\n"
                              "27\n\n\n\n"               // SEQNO: every default taken
                              "17\n1\n7\n"               // MACALL made valid, then ENTRY COMPLETE
                              "38\n1\n\n\n\n"            // USERCM valid: page 1, word 1, its vocabulary word
                              "SPINDL\n"
                              "1\nMINUS\n"               // not in the vocabulary: SPINDL stays
                              "8\n"                      // word 1 done; word 2 is the default
                              "\n2\n89\n"                // word 2 by its code
                              "7\n12\n80\n70\n\n"        // its buffer, asked until 66..75; its format left
                              "14\n3\n"                  // page done; the menu ends
                              "35\n\n9\n14\n1\n\n\n"     // TMARK: the coordinates, SPINDL's buffer for TMARK
                              "41\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    // SEQNO: format 46 of 4 digits and no decimals holds at most 9999; an unset maximum shows it.
    std::string want = session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) +
                       word_validity_menu("SEQNO", 1) +
                       format_screen("SEQUENCE NUMBER WORD ADDRESS", {"N", 4, 0, "NONE", "PLUS AND MINUS", false, false}) +
                       sequence_screen("10", "10", "9999") + selection(40);
    want += word_validity_menu("MACALL", 2) + call_screen(1) + selection(40);

    const std::string vocabulary = "VOCABULARY WORD";
    want += word_validity_menu("USERCM", 2) + page_menu(1) + first_page({}, 1) + word_screen(1, "NOT USED", "NOT USED", 1) +
            char_prompt(vocabulary, "NOT USED") + word_screen(1, "SPINDL", "1031", 2) + char_prompt(vocabulary, "SPINDL") +
            word_screen(1, "SPINDL", "1031", 2) + first_page({"SPINDL"}, 2) + word_screen(2, "NOT USED", "NOT USED", 1) +
            value_prompt(pad("INTEGER CODE FOR USER WORD", 50), "NOT USED") + word_screen(2, "FLOOD", "89", 3);
    const std::string buffer = number_prompt(pad("ENTER NUMBER FROM 66 THRU 75", 50), 66);
    want += buffer + buffer + buffer +
            // (a new file has the suppressions its defaults leave unset settled as 0, NONE)
            format_screen("USER WORD 2", {"", 0, 0, "NONE", "NONE", false, false}) +
            first_page({"SPINDL", "FLOOD"}, 3) + page_menu(2) + selection(40);

    want += word_validity_menu("TMARK", 1) + mill_tmark("NEXT GOTO POINT", "NO") + mill_tmark("CURRENT POSITION", "NO");
    const std::string spindl = pad("66", 24) + "--SPINDL", flood = pad("70", 24) + "--FLOOD";
    want += buffers_screen({{spindl, "NO"}, {flood, "NO"}}) + buffers_screen({{spindl, "TMARK"}, {flood, "NO"}}) +
            mill_tmark("CURRENT POSITION", "YES") + selection(40) + commands_menu(3) + edit_menu(kName, 6) +
            session_filed();
    EXPECT_EQ(r.out, want);

    // MACALL, MACST and MACND valid with formats 47 to 49; USERCM made valid: every word not used
    // holds no data, buffer 66 (I(1362..1386); a new file, USERCM not valid, holds 0); SPINDL
    // (1031) on buffer 66 and FLOOD (89) on 70, which makes user formats 66 and 70 valid (I(944),
    // I(948)); format 70 looked at and left as it was; the TMARK block at the current position and
    // repeating SPINDL's buffer as kept for TMARK. SEQNO's maximum is format 46's largest number,
    // as a new file holds it.
    std::vector<std::string> records = {"+I765,1", "+I871,1", "+I872,1", "+I873,1", "+I925,1", "+I926,1",
                                        "+I927,1", "+I944,1", "+I948,1", "+I1337,1031", "+I1338,89"};
    for (int n = 1; n <= 25; ++n)
        records.push_back("+I" + std::to_string(1361 + n) + (n == 2 ? ",70" : ",66"));
    records.insert(records.end(), {"+I2106,1", "+L709,F", "+L788,T"});
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), records);
}

// ---- SET, SET/SWITCH, the pairing and the production centre --------------------------------------------

std::string set_screen(const std::string &switch_state, const std::string &paired)
{
    return status_screen("     SET OUTPUT REQUIREMENTS",
                         {{"SET SWITCH", switch_state}, {"PAIRED MDF", paired}, {"ENTRY COMPLETE", ""}}, 3, true);
}

std::string switch_screen(const std::string &held)
{
    return status_screen("     SWITCH PARAMETERS",
                         {{"MAXIMUM SWITCH NUMBER", "99"},
                          {"MINIMUM SWITCH NUMBER", "0"},
                          {"SWITCH ON CODE", "0"},
                          {"SWITCH OFF CODE", "0"},
                          {"SWITCH CODE HELD FOR MOTION?", held},
                          {"ENTRY COMPLETE", ""}},
                         6, true);
}

std::string centre_screen(const std::string &system)
{
    return status_screen("   PRODUCTION CENTER PARAMETER DEFINITIONS",
                         {{"M CODE OUTPUT BY SET/MODE,MILL", "NOT VALID"},
                          {"G CODE OUTPUT BY SET/MODE,MILL", "NOT VALID"},
                          {"M CODE OUTPUT BY SET/MODE,TURN", "NOT VALID"},
                          {"G CODE OUTPUT BY SET/MODE,TURN", "NOT VALID"},
                          {"PRODUCTION CENTER MILL COORDINATE SYSTEM", system},
                          {"GOHOME DETERMINES MACHINING MODE(MILL-TURN)", "YES"},
                          {"ENTRY COMPLETE", ""}},
                         7, true);
}

std::string polar_screen(const std::string &y_output)
{
    return status_screen("   RADIUS(OR DIAM) AND ROTARY ANGLE MACHINE SYSTEM",
                         {{"RADIUS(OR DIAM) DEFINITION (SET/TOOL,NORMAL)", "SHORTEST DISTANCE"},
                          {"CROSS DRILLING OPERATION (SET/TOOL,THRU)", "NOT VALID"},
                          {"X RADIUS OR DIAMETER OUTPUT?", "X IS RADIUS"},
                          {"Y RADIUS OR DIAMETER OUTPUT?", y_output},
                          {"YAXIS OUTPUT DURING POLAR?", "YES"},
                          {"OUTPUT G,I,J,K FOR ARC DURING POLAR?", "YES"},
                          {"ENTRY COMPLETE", ""}},
                         7, true);
}

TEST(SetupSessions, SetSwitchThenTheMillHalfOfAProductionCentrePair)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "5\n1\n"
                              "28\n\n"          // SET valid
                              "1\n1\n\n5\n\n"   // SET/SWITCH valid, its format, held for motion
                              "2\n1\n5\n"       // a paired file, TORCH (OR FLAME): nothing stored
                              "2\nLATHE0\n\n"    // not the mill half: its name, the change-over codes
                              "2\n\n1\n1\n"      // again: required, SET/MODE,MILL, the mill half
                              "5\n2\n4\n\n"     // the coordinate system: polar, Y a diameter
                              "\n"              // completion
                              "LATHE1\n"
                              "\n41\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::vector<std::string> calls = {"SET/MODE,MILL", "SET/MODE,TURN", "SET/MODE,PUNCH", "SET/MODE,LASER",
                                            "SET/MODE,TORCH (OR FLAME)"};
    // No command stored (I(1685) 0): the menu marks no default, also the second time, since
    // TORCH (OR FLAME) is not stored.
    const std::string call_menu = menu_screen("    COMMAND TO CALL THIS MDF IS", calls, 0, true);
    const std::string mill_half = yes_no_menu("    IS THIS MDF MILL HALF OF PROD-CTR PAIR?", 2, true);
    std::vector<Row> codes;
    for (const char *mode : {"MILL", "TURN", "PUNCH", "LASER", "ARC"})
        for (const char *kind : {"M", "G"})
            codes.push_back({std::string(kind) + " CODE OUTPUT BY SET/MODE," + mode, "NOT VALID"});
    codes.push_back({"ENTRY COMPLETE", ""});
    const std::string change_over = status_screen("     PAIRED MDF CHANGE-OVER G & M CODES", codes, 11, true);
    std::string want = session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) + word_validity_menu("SET", 1) +
                       set_screen("NOT VALID", "NOT APPLICABLE") + word_validity_menu("SET/SWITCH", 2) +
                       format_screen("     FORMAT FOR SWITCH CODE", {"E", 2, 0, "NONE", "PLUS AND MINUS", false, false}) +
                       switch_screen("NO") + switch_screen("YES") + set_screen("VALID", "NOT APPLICABLE") +
                       yes_no_menu("     PAIRED MDF REQUIRED?", 2, true) + call_menu + mill_half +
                       char_prompt("NAME OF PAIRED MDF IS", "") + change_over + set_screen("VALID", "LATHE0") +
                       yes_no_menu("     PAIRED MDF REQUIRED?", 1, true) + call_menu + mill_half +
                       centre_screen("CARTESIAN X,Y,Z") +
                       menu_screen("    PRODUCTION CENTER MILL COORDINATE SYSTEM",
                                   {"CARTESIAN X,Y,Z", "POLAR, X (RADIUS OR DIAM), Z AND ROTARY ANGLE",
                                    "CARTESIAN X,Y,Z OR POLAR"},
                                   1, true) +
                       polar_screen("Y IS RADIUS") + polar_screen("Y IS DIAMETER") +
                       centre_screen("POLAR,Y-DIAM,Z,ANGLE") + char_prompt("NAME OF PAIRED MDF IS", "LATHE0") +
                       set_screen("VALID", "LATHE1") + selection(40) + commands_menu(3) + edit_menu(kName, 6) +
                       session_filed();
    EXPECT_EQ(r.out, want);

    // SET/SWITCH valid with its format 28; the pair called by SET/MODE,MILL; the mill half of a
    // production centre (the coordinate system the default 1: the NO that kept a file that is no
    // production centre one changed nothing) with a polar system (I(1426) and the side copies
    // I(1311), I(1315) of a file that was not yet a production centre; the address letters
    // written are the defaults).
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I906,1", "+I1034,1", "+I1300,1", "+I1301,2", "+I1311,2", "+I1315,2",
                                        "+I1426,1", "+I1685,1", "+C418,LATHE1", "+L467,T", "+L693,T", "+L826,T"}));
}

// ---- the wire EDM set-up of the machine type editor ---------------------------------------------------------

std::string type_menu(int dflt)
{
    return menu_screen("        MACHINE TOOL TYPE",
                       {"2 AXIS LATHE OR 4 AXIS NON-MERGING LATHE", "4 AXIS MERGING LATHE", "MILL, 2 OR MORE AXES", "PUNCH",
                        "EDM, 2 AXIS OR 4 AXIS", "PRODUCTION CENTER (LATHE AND MILL)"},
                       dflt, true);
}

std::string axes_menu(int dflt)
{
    return menu_screen("  EDM, 2 AXIS OR 4 AXIS", {"TWO AXIS", "FOUR AXIS"}, dflt, false);
}

std::string edm_screen(const std::string &set_up, const std::string &mode)
{
    return status_screen("    EDM PARAMETER DEFINITIONS",
                         {{"SECONDARY PLANE & REF PLANE DISTANCE PARAMETER", set_up},
                          {"SECONDARY PLANE COORDINATE OUTPUT MODE", mode},
                          {"ENTRY COMPLETE", ""}},
                         3, true);
}

std::string wire_height(const std::string &output)
{
    return status_screen("    WIRE HEIGHT DISTANCE PARAMETER",
                         {{"OUTPUT THE DISTANCE PARAMETER", output},
                          {"DISTANCE PARAMETER DEFAULT", "0.0000"},
                          {"ENTRY COMPLETE", ""}},
                         3, true);
}

TEST(SetupSessions, WireEdmFourAxesEstablishesItsDefaultsTwoAxesShowsNoScreen)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "1\n5\n2\n"     // EDM, four axes
                              "2\n4\n"        // the inclination of the wire
                              "1\n1\n2\n\n"   // no distance parameter
                              "\n"
                              "1\n5\n1\n" +   // again: two axes
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string modes =
        menu_screen(" SECONDARY PLANE COORDINATE OUTPUT MODE",
                    {"ABSOLUTE OR INCREMENTAL VALUES WITH RESPECT TO THEMACHINE COORDINATE SYSTEM",
                     "ABSOLUTE VALUES MEASURED FROM THE REFERENCE       PLANE COORDINATES",
                     "INCREMENTAL VALUES MEASURED FROM THE REFERENCE    PLANE COORDINATES",
                     "INCLINATION WITH RESPECT TO THE PLANES PARALLEL   AND PERPENDICULAR TO THE DIRECTION OF MOTION"},
                    1, false, 99);
    const std::string want =
        session_created() + edit_menu(kName, 1) + type_menu(3) + axes_menu(1) +
        edm_screen("(ESTABLISH DEFAULTS)", "ABS OR INCR IN THE MCS") + modes +
        edm_screen("(DEFAULTS ESTABLISHED)", "INCLINATION OF WIRE") + wire_height("YES") +
        yes_no_menu("OUTPUT THE DISTANCE PARAMETER", 1, false) + wire_height("NO") +
        edm_screen("(DEFAULTS ESTABLISHED)", "INCLINATION OF WIRE") + edit_menu(kName, 2, "EDM") + type_menu(5) +
        axes_menu(2) + edit_menu(kName, 2, "EDM") + session_filed();
    EXPECT_EQ(r.out, want);

    // Two axes in the end (I(1709) = 1) with the inclination kept (I(1710) = 3) and no distance
    // parameter (L(730) false; format 14 stays not valid as a new file has it).
    const std::vector<std::string> records = mdfa_records(dir + "/" + kName);
    for (const char *want_record : {"I1,3", "I1709,1", "I1710,3", "L730,F"})
        EXPECT_NE(std::find(records.begin(), records.end(), want_record), records.end()) << want_record;
    EXPECT_EQ(mdfa_record(dir + "/" + kName, "I892"), "");
}

// ---- TMARK on a lathe -------------------------------------------------------------------------------------------

TEST(SetupSessions, TmarkOfALatheMakesFormat28TheTurretDirectionFormat)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "1\n1\n5\n1\n35\n\n\n41\n\n" + save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string block = status_screen("     FORCE OUT FOR TMARK ALIGNMENT",
                                            {{"CURRENT T CODE & ADJUST CODE", "NO"},
                                             {"TURRET DIRECTION M CODE", "YES"},
                                             {"ABSOL/INCR MODE G CODE", "YES"},
                                             {"SPINDL SPEED & DIRECTION CODES IF ON", "NO"},
                                             {"CUTTER COMPENSATION CODE", "NO"},
                                             {"FEED RATE MODE G CODE", "YES"},
                                             {"MOTION G CODE", "YES"},
                                             {"COORDINATES OF", "NEXT GOTO POINT"},
                                             {"CURRENT FEED RATE", "YES"},
                                             {"COOLNT CODE IF COOLNT ON", "NO"},
                                             {"USERCM", "NOT VALID"},  // no user word defined
                                             {"ENTRY COMPLETE", ""}},
                                            12, true);
    const std::string want = session_created() + edit_menu(kName, 1) + type_menu(3) + edit_menu(kName, 2, "LATHE") +
                             commands_menu(1) + selection(1) + word_validity_menu("TMARK", 1) + block +
                             selection(40) + commands_menu(3) + edit_menu(kName, 6, "LATHE") + session_filed();
    EXPECT_EQ(r.out, want);
    // The turret direction code in the block (its default): format 28 takes "M" and the dependent
    // head's address of format 31 (C(218), "M"), and is valid. Format 31's digits equal 28's.
    const std::string saved = dir + "/" + kName;
    EXPECT_EQ(mdfa_record(saved, "C36"), "C36,M");
    EXPECT_EQ(mdfa_record(saved, "C215"), "C215,M");
    EXPECT_EQ(mdfa_record(saved, "I906"), "I906,1");
}

// ---- user-defined text output --------------------------------------------------------------------------------------

const std::vector<std::string> kEventNames = {
    "INITIAL OUTPUT", "END OF OUTPUT", "FIRST MOTION AFTER TURRET OR LOAD", "LOAD", "TURRET", "TMARK", "CUTCOM",
    "CUTCOM/OFF", "GOHOME", "SPINDL", "SPINDL/OFF", "SET/MODE", "LIST ALL ACTIVE", "DELETE ALL", "ENTRY COMPLETE"};

/* The event list with the number of blocks of each of events 1 to 11 (the others 0). */
std::string event_list(const std::vector<int> &counts)
{
    std::vector<std::pair<std::string, int>> rows;
    int all = 0;
    for (int e = 0; e < 11; ++e) {
        const int n = e < static_cast<int>(counts.size()) ? counts[static_cast<size_t>(e)] : 0;
        all += n;
        rows.push_back({kEventNames[static_cast<size_t>(e)], n});
    }
    rows.push_back({"SET/MODE", 0});
    rows.push_back({"LIST ALL ACTIVE", all});
    rows.push_back({"DELETE ALL", all});
    rows.push_back({"ENTRY COMPLETE", 0});
    return integer_status_screen("     USER DEFINED TEXT OUTPUT", rows, 15, true);
}

/* The menu of an event's blocks: 66-character items, no default, not cleared. */
std::string event_menu(const std::string &event)
{
    return menu_screen("     USER DEFINED TEXT OUTPUT -- " + event,
                       {"ADD TEXT OUTPUT BLOCK", "DELETE TEXT OUTPUT BLOCK", "LIST ALL TEXT OUTPUT BLOCKS",
                        "REORDER TEXT OUTPUT BLOCKS", "ENTRY COMPLETE"},
                       0, false, 66);
}

/* The add screen: 66-character items, values of 6, no default, not cleared; without placement
   for the initial output. */
std::string add_screen(const std::string &event, bool placed, int position)
{
    std::vector<Row> rows;
    if (placed)
        rows.push_back({"TEXT OUTPUT MODE", "BEFORE"});
    rows.push_back({"SEQUENCE NUMBER", "YES"});
    rows.push_back({"ALIGNMENT CHARACTER", "NO"});
    rows.push_back({"POSITION TO ADD NEXT TEXT", std::to_string(position)});
    rows.push_back({"ENTER TEXT", ""});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen("     ADD TEXT OUTPUT BLOCK -- " + event, rows, 0, false, 6);
}

const std::string kTextEntry = "\f\nENTER TEXT STRING (66 CHARACTERS MAXIMUM): \n";

/* A display-only list of blocks: a row's text shows its first 33 characters beside its four
   columns (placement 6, SEQ NUM 7, ALIGN CHAR 10, the last column). */
std::string block_list(const std::string &title, const std::vector<std::vector<std::string>> &rows, size_t last)
{
    std::string s = title_lines(title) + std::string(55, ' ') + "CURRENT STATUS\n\n";
    for (size_t i = 0; i < rows.size(); ++i)
        s += std::to_string(i + 1) + ". " + pad(rows[i][0], 33) + " " + pad(rows[i][1], 6) + " " + pad(rows[i][2], 7) +
             " " + pad(rows[i][3], 10) + " " + pad(rows[i][4], last) + "\n";
    return s + "\n(press carriage return to continue)";
}

TEST(SetupSessions, UserDefinedTextAnEventsBlocksTheInitialOutputSetModeListAndDeleteAll)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "3\n6\n1\n"            // code formats: user-defined text required
                              "2\n\n1\n"             // END OF OUTPUT; its menu asks again for nothing
                              "5\nHELLO\n6\n5\n"     // one block, BEFORE with a sequence number
                              "1\n1\n5\n"            // INITIAL OUTPUT: its add screen, left
                              "2\n3\n4\n5\n"         // nothing to delete, list or reorder
                              "12\n\n6\n"            // SET/MODE: no default, asked again
                              "13\n\n"               // every block
                              "14\n2\n"              // DELETE ALL answered NO
                              "\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string formats_title = "PREPARATORY, AUXILIARY AND EVENT CODE PARAMETERS";
    auto formats = [&](const std::string &udt, int dflt) {
        return status_screen(formats_title,
                             {{"PREPARATORY CODES (PREFUN) FORMAT", "G"},
                              {"AUXILIARY CODES (AUXFUN) FORMAT", "M"},
                              {"NUMBER OF PREPARATORY CODES PER BLOCK", "1"},
                              {"NUMBER OF AUXILIARY FUNCTION CODES PER BLOCK", "1"},
                              {"EVENT CODES (SYS10 CONTROLS) REQUIRED?", "NO"},
                              {"USER DEFINED TEXT OUTPUT REQUIRED?", udt},
                              {"ENTRY COMPLETE", ""}},
                             dflt, true);
    };
    const std::string end = "END OF OUTPUT", initial = "INITIAL OUTPUT";
    const std::string set_mode = integer_status_screen("     USER DEFINED TEXT OUTPUT -- SET/MODE",
                                                       {{"SET/MODE, MILL", 0},
                                                        {"SET/MODE, TURN", 0},
                                                        {"SET/MODE, PUNCH", 0},
                                                        {"SET/MODE, LASER", 0},
                                                        {"SET/MODE, TORCH or FLAME", 0},
                                                        {"ENTRY COMPLETE", 0}},
                                                       0, false);
    std::string want = session_created() + edit_menu(kName, 1) + formats("NO", 1) +
                       yes_no_menu("USER DEFINED TEXT OUTPUT REQUIRED?", 2, false) + event_list({}) + event_menu(end) +
                       event_menu(end) + add_screen(end, true, 1) + kTextEntry + add_screen(end, true, 2) +
                       event_menu(end) + event_list({0, 1}) + event_menu(initial) + add_screen(initial, false, 1) +
                       event_menu(initial) + "NO STRINGS DEFINED\n" + event_menu(initial) + "NO STRINGS DEFINED\n" +
                       event_menu(initial) + "CANNOT REORDER NONE OR ONE STRING\n" + event_menu(initial) +
                       event_list({0, 1}) + set_mode + set_mode + event_list({0, 1}) +
                       block_list("     ACTIVE USER DEFINED TEXT OUTPUT", {{"HELLO", "BEFORE", "SEQ NUM", "", end}}, 33) +
                       event_list({0, 1}) + menu_screen("     DELETE ALL USER DEFINED STRINGS?", {"YES", "NO"}, 2, false, 37) +
                       event_list({0, 1}) + formats("YES", 7) + edit_menu(kName, 4) + session_filed();
    EXPECT_EQ(r.out, want);

    // One block of event 2 in slot 1: length 5, BEFORE (0, no record), a sequence number (flag
    // 1), key 1; the initial output's prepared slot was freed again, so slot 2 has no record.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I1756,2", "+I1816,5", "+I1936,1", "+I1996,1", "+C425,HELLO", "+L792,T"}));
}

TEST(SetupSessions, UserDefinedTextTwoBlocksReorderedAndListed)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "3\n6\n1\n"
                              "6\n1\n5\nA\n5\nB\n6\n"  // TMARK: A, then B
                              "4\n\n1\n2\n2\n1\n3\n"    // move block 2 to position 1 (no default: asked again)
                              "3\n\n"                   // listed: B, then A
                              "5\n\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string tmark = "TMARK";
    auto reorder = [](int from, int to) {
        return status_screen("     REORDER TEXT STRINGS  -- TMARK",
                             {{"CURRENT POSITION OF TEXT STRING TO BE REORDERED", std::to_string(from)},
                              {"NEW POSITION OF TEXT STRING", std::to_string(to)},
                              {"REORDER TEXT STRING", ""},
                              {"CANCEL REORDER", ""}},
                             0, false, 2);
    };
    const std::string from_question = pad("CURRENT POSITION OF TEXT STRING TO BE REORDERED", 50);
    const std::string to_question = pad("NEW POSITION OF TEXT STRING", 50);
    std::string screens = r.out;
    const std::string want_reorder = event_menu(tmark) + reorder(1, 2) + reorder(1, 2) +
                                     value_prompt(from_question, pad("1", 2)) + reorder(2, 2) +
                                     value_prompt(to_question, pad("2", 2)) + reorder(2, 1) + event_menu(tmark);
    EXPECT_NE(screens.find(add_screen(tmark, true, 1) + kTextEntry + add_screen(tmark, true, 2) + kTextEntry +
                           add_screen(tmark, true, 3) + want_reorder),
              std::string::npos)
        << screens;
    EXPECT_NE(screens.find(block_list("     ACTIVE USER DEFINED TEXT --TMARK",
                                      {{"B", "BEFORE", "SEQ NUM", "", ""}, {"A", "BEFORE", "SEQ NUM", "", ""}}, 1)),
              std::string::npos)
        << screens;
    EXPECT_NE(screens.find(event_list({0, 0, 0, 0, 0, 2})), std::string::npos);

    // A in slot 1 and B in slot 2, both of event 6; B moved ahead: keys 2 and 1.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I1756,6", "+I1757,6", "+I1816,1", "+I1817,1", "+I1936,1", "+I1937,1",
                                        "+I1996,2", "+I1997,1", "+C425,A", "+C426,B", "+L792,T"}));
}

TEST(SetupSessions, EndOfInputAtATextEntryEndsTheSessionWithoutSaving)
{
    const std::string dir = make_dir("work");
    ZarvRun r = run_zarv({}, create_file("golden_inch") + "3\n6\n1\n2\n1\n5\n", {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string tail = add_screen("END OF OUTPUT", true, 1) + kTextEntry + "\n END OF INPUT - SESSION TERMINATED\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_FALSE(exists(dir + "/" + kName));
}

// ---- the editors' rules in process ------------------------------------------------------------------------------

using md::I;
using md::L;
using md::Lt;
using md::R;

class Setup : public md_test::EditorTest {};

TEST_F(Setup, SequenceNumbersFollowTheFormatOfTheWord)
{
    // Format 46 (digits I(184), decimals I(259)), 4 digits and 0 decimals by default; the increment
    // and first number of 10 are the defaults. The largest number the format holds is
    // (10^digits - 1) / 10^decimals. SEQNO run as its menu runs it, its format's digits and
    // decimals typed in its format editor (none typed: the format left as it is), then its screen
    // left as it stands. A format changed there makes the default 10 and 10 fit it and holds the
    // numbers to it: a maximum of 0 (not set) or above the largest number becomes the largest
    // number; a format left as it was changes no number (a 0 is shown as the largest number).
    struct Case {
        const char *typed; /* the answers in the format editor */
        double last_in;
        double increment, first, last;
        const char *shown; // the maximum on the screen
    };
    const Case cases[] = {
        {"", 0.0, 10.0, 10.0, 0.0, "9999"},                      // the default format: unset, shown 9999
        {"", 12345.0, 10.0, 10.0, 12345.0, "9999"},              // above the format: shown as its largest
        {"", 50.0, 10.0, 10.0, 50.0, "50"},                      // a maximum inside the format
        {"2\n2\n", 0.0, 1.0, 1.0, 99.0, "99"},                   // fewer than 3 whole digits: 1.0
        {"2\n2\n", 12345.0, 1.0, 1.0, 99.0, "99"},               // a set maximum held to the format
        {"2\n2\n", 50.0, 1.0, 1.0, 50.0, "50"},                  // a maximum inside it kept
        {"2\n1\n3\n1\n", 0.0, 0.1, 0.1, 0.9, ".9"},              // no whole digit: one unit of the decimal
        {"2\n10\n", 0.0, 10.0, 10.0, 9999999999.0, "9999999999"}, // beyond 32 bits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("typed ") + c.typed + ", maximum " + std::to_string(c.last_in));
        new_file_defaults();
        R(1204) = c.last_in;
        const std::string out = console_run(std::string("1\n") + c.typed + "\n\n", [] { ed::run_deriving(seq100_); });
        EXPECT_DOUBLE_EQ(R(1210), c.increment);
        EXPECT_DOUBLE_EQ(R(1211), c.first);
        EXPECT_DOUBLE_EQ(R(1204), c.last);
        EXPECT_NE(out.find(pad("MAXIMUM SEQUENCE NUMBER", 51) + pad(c.shown, 24) + "\n"), std::string::npos) << out;
        EXPECT_EQ(I(924), 1);
    }

    // The maximum chosen and the largest number it shows typed back: an unset one stays unset (a
    // confirm); another number is stored, and the largest number typed over it too.
    new_file_defaults();
    console_run("1\n\n5\n9999\n\n", [] { ed::run_deriving(seq100_); });
    EXPECT_EQ(R(1204), 0.0);
    console_run("1\n\n5\n9000\n\n", [] { ed::run_deriving(seq100_); });
    EXPECT_EQ(R(1204), 9000.0);
    console_run("1\n\n5\n9999\n\n", [] { ed::run_deriving(seq100_); });
    EXPECT_EQ(R(1204), 9999.0);

    // From a maximum not set: format 46 of 2 digits makes the maximum 99; of 4 digits again, it
    // stays 99, as the format's change leaves a maximum within the format.
    new_file_defaults();
    console_run("1\n2\n2\n\n\n", [] { ed::run_deriving(seq100_); });
    EXPECT_EQ(R(1204), 99.0);
    const std::string again = console_run("1\n2\n4\n\n\n", [] { ed::run_deriving(seq100_); });
    EXPECT_EQ(R(1204), 99.0);
    EXPECT_NE(again.find(pad("MAXIMUM SEQUENCE NUMBER", 51) + pad("99", 24) + "\n"), std::string::npos) << again;

    // A first number typed above the maximum is lowered to it after the answer; a file that holds
    // one (its numbers set elsewhere) entered and left keeps it.
    new_file_defaults();
    R(1204) = 500.0;
    R(1210) = 20.0;
    console_run("1\n\n4\n800\n\n", [] { ed::run_deriving(seq100_); });
    EXPECT_EQ(R(1211), 500.0);
    R(1211) = 800.0;
    md::renew_data();
    console_run("1\n\n\n", [] { ed::run_deriving(seq100_); });
    EXPECT_EQ(R(1211), 800.0);
    EXPECT_EQ(R(1204), 500.0);

    // Left not valid: format 46 is not valid either, nothing else asked; made valid again, the
    // format is in use again.
    const std::string out = console_run("2\n", [] { ed::run_deriving(seq100_); });
    EXPECT_EQ(I(795), 2);
    EXPECT_EQ(I(924), 2);
    EXPECT_EQ(out.find("SEQUENCE NUMBER WORD ADDRESS"), std::string::npos);
    console_run("1\n\n\n", [] { ed::run_deriving(seq100_); });
    EXPECT_EQ(I(924), 1);

    // Format 46 set not valid in the output validation while SEQNO stays valid: entering SEQNO and
    // leaving it keeps it so, and its address loaded from C(88) is put back as it was.
    I(924) = 2;
    md::C(8 + 46).set("NN");
    console_run("1\n\n\n", [] { ed::run_deriving(seq100_); });
    EXPECT_EQ(I(924), 2);
    EXPECT_EQ(md::C(8 + 46).trimmed(), "NN");
}

TEST_F(Setup, MacallLeftInvalidMakesItsFormatsAndWordsInvalid)
{
    for (int32_t e : {925, 926, 927, 928, 938})
        I(e) = 1;
    I(872) = I(873) = 1;
    console_run("3\n", [] { ed::run_deriving(mac100_); });
    EXPECT_EQ(I(871), 3);
    EXPECT_EQ(I(872), 3);
    EXPECT_EQ(I(873), 3);
    for (int32_t e : {925, 926, 927, 928, 938})
        EXPECT_EQ(I(e), 2) << e;

    // Two numbers: the second number's format gets an address length of at least 1.
    I(573) = 0;
    console_run("1\n5\n1\n\n7\n", [] { ed::run_deriving(mac100_); });
    EXPECT_EQ(I(871), 1);
    EXPECT_EQ(I(872), 1);
    EXPECT_EQ(I(873), 1);
    for (int32_t e : {925, 926, 927})
        EXPECT_EQ(I(e), 1) << e;
    EXPECT_EQ(I(938), 1);
    EXPECT_EQ(I(573), 1);

    // MACALL confirmed as valid: MACND ignored in the validation summary and format 47 made not
    // valid in the output validation stay as set.
    I(873) = 3;
    I(925) = 2;
    console_run("\n7\n", [] { ed::run_deriving(mac100_); });
    EXPECT_EQ(I(873), 3);
    EXPECT_EQ(I(925), 2);
}

TEST_F(Setup, UserWordsResetWhenUnusedAndOnlyUserBuffersAreValidated)
{
    // Word 3 in use with its data; word 4 with a buffer outside 66..75 (from a file), which
    // validates nothing; word 5 on buffer 75. The user formats set valid elsewhere.
    I(1339) = 1031;
    I(1364) = 72;
    R(979) = 5.0;
    md::C(285).set("Q");
    I(1340) = 1031;
    I(1365) = 12;  // not a user buffer
    I(1341) = 89;
    I(1366) = 75;
    for (int f = 66; f <= 75; ++f)
        I(878 + f) = 1;
    const int32_t format_12 = I(878 + 12);
    I(765) = 1;

    // USERCM entered, word 3's screen looked at and left: nothing changes.
    console_run("1\n\n3\n8\n14\n3\n", [] { ed::run_deriving(usr100_); });
    EXPECT_EQ(I(1364), 72);
    EXPECT_EQ(R(979), 5.0);
    EXPECT_EQ(md::C(285).trimmed(), "Q");
    for (int f = 66; f <= 75; ++f)
        EXPECT_EQ(I(878 + f), 1) << f;

    // Word 3's code made 0: the word is reset at once (its screen shows buffer 66), and the user
    // formats are valid exactly for the buffers of the words in use.
    const std::string out = console_run("1\n\n3\n2\n0\n8\n14\n3\n", [] { ed::run_deriving(usr100_); });
    EXPECT_NE(out.find(pad("USER OUTPUT BUFFER NUMBER", 51) + pad("66", 24)), std::string::npos) << out;
    EXPECT_EQ(I(1339), 0);
    EXPECT_EQ(I(1364), 66);
    EXPECT_EQ(R(979), 0.0);
    EXPECT_EQ(md::C(285).view().find_first_not_of(' '), std::string_view::npos);
    for (int f = 66; f <= 74; ++f)
        EXPECT_EQ(I(878 + f), 2) << f;
    EXPECT_EQ(I(953), 1);
    EXPECT_EQ(I(878 + 12), format_12);  // buffer 12 is no user buffer

    // A word not in use holding leftovers (a file made so): its screen shows them and leaves
    // them; its buffer prompt offers 66 for a buffer outside the user formats.
    I(1339) = 0;
    I(1364) = 0;
    R(979) = 7.0;
    const std::string left = console_run("1\n\n3\n8\n14\n3\n", [] { ed::run_deriving(usr100_); });
    EXPECT_EQ(I(1364), 0);
    EXPECT_EQ(R(979), 7.0);
    const std::string buffer = console_run("1\n\n3\n7\n66\n\n14\n3\n", [] { ed::run_deriving(usr100_); });
    EXPECT_NE(buffer.find("ENTER NUMBER FROM 66 THRU 75"), std::string::npos);
    EXPECT_EQ(I(1364), 66);

    // Page 1 chosen: the menu comes back with page 2 as default; page 2 ends the editor.
    const std::string pages = console_run("1\n1\n14\n2\n13\n", [] { usr100_(); });
    EXPECT_EQ(count_in(pages, "     USER COMMAND VOCABULARY\n"), 2u);
    EXPECT_NE(pages.find("  2.>USER VOCABULARY WORDS 14 THRU 25"), std::string::npos);
    EXPECT_NE(pages.find("USER COMMAND VOCABULARY WORDS 14 THRU 25"), std::string::npos);
}

TEST_F(Setup, PairingRefusedKeepsItsEntriesAndAFourAxisEdmKeepsItsDefaults)
{
    // NO to PAIRED MDF REQUIRED?: nothing of the pairing changes and it stays not applicable.
    I(1685) = 3;
    I(1300) = 0;
    md::C(418).set("OTHER");
    const std::string set = console_run("1\n2\n2\n\n", [] { set100_(); });
    EXPECT_FALSE(Lt(693));
    EXPECT_EQ(I(1685), 3);
    EXPECT_EQ(I(1300), 0);
    EXPECT_EQ(std::string(md::C(418).view()).substr(0, 6), "OTHER ");
    EXPECT_EQ(count_in(set, pad("PAIRED MDF", 50) + " " + pad("NOT APPLICABLE", 24)), 2u) << set;

    // A machine that already has four axes: its defaults count as established from the start;
    // INCREMENTAL VALUES ... stores 4, shown INCR FROM THE RPC.
    I(1709) = 2;
    const std::string edm = console_run("\n2\n3\n\n", [] { edm100_(); });
    EXPECT_EQ(I(1709), 2);
    EXPECT_EQ(I(1710), 4);
    EXPECT_EQ(edm.find("(ESTABLISH DEFAULTS)"), std::string::npos) << edm;
    EXPECT_NE(edm.find(pad("SECONDARY PLANE COORDINATE OUTPUT MODE", 50) + " " + pad("INCR FROM THE RPC", 24)),
              std::string::npos)
        << edm;
}

TEST_F(Setup, TheMachineTypeWritesTheSecondaryAxesAndTheHeadDistancesOnlyOnAChange)
{
    // The secondary axes of a two-axis EDM become Q and R (formats 21 and 22, valid) when the EDM
    // axis count changes to two; the distances between the heads of a merging lathe become 0 when
    // the machine becomes one. Choosing the current type again keeps them.
    const struct {
        const char *what;
        int32_t type, edm_axes; /* I(1), I(1709) before */
        const char *answers;
        const char *secondary[2]; /* C(29), C(30) afterwards */
        int32_t valid;            /* I(899), I(900) afterwards */
        double distance;          /* M(13), M(14) afterwards */
    } cases[] = {
        // EDM confirmed, TWO AXIS instead of four
        {"four-axis EDM made a two-axis one", 3, 2, "\n1\n", {"Q", "R"}, 1, 5.5},
        // EDM confirmed, TWO AXIS confirmed
        {"two-axis EDM confirmed", 3, 1, "\n\n", {"U", "V"}, 2, 5.5},
        // the merging lathe, its control type 1, no synchronization codes, its parameters
        {"mill made a merging lathe", 1, 0, "2\n\n\n\n", {"U", "V"}, 2, 0.0},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        I(1) = k.type;
        I(1709) = k.edm_axes;
        I(1166) = 0;
        md::C(29).set("U");
        md::C(30).set("V");
        I(899) = 2;
        I(900) = 2;
        md::M(13) = 5.5;
        md::M(14) = 5.5;
        console_run(k.answers, [] { mchtyp_(); });
        EXPECT_EQ(std::string(md::C(29).trimmed()), k.secondary[0]);
        EXPECT_EQ(std::string(md::C(30).trimmed()), k.secondary[1]);
        EXPECT_EQ(I(899), k.valid);
        EXPECT_EQ(I(900), k.valid);
        EXPECT_EQ(md::M(13), k.distance);
        EXPECT_EQ(md::M(14), k.distance);
    }
}

TEST_F(Setup, AMachineMadeAWireEdmIsAtOnceAsItsRefusalsLeaveIt)
{
    // A new mill made consistent as a new file is: COOLNT and SPINDL valid with their groups 12
    // and 7 (I(3385), I(3380)) and register S (I(903)); FLUSH not valid.
    ed::make_consistent();
    ASSERT_EQ(I(806), 1);
    ASSERT_EQ(I(807), 1);
    ASSERT_EQ(I(3385), 1);
    ASSERT_EQ(I(3380), 1);
    ASSERT_EQ(I(903), 1);
    ASSERT_EQ(I(760), 2);

    // Made a two-axis wire EDM in MACHINE TOOL TYPE (EDM, TWO AXIS): COOLNT and SPINDL not valid,
    // group 7 with SPINDL, group 12 following FLUSH, not valid; register 25 (FLUSH's pressure
    // value there) left as it was.
    console_run("5\n1\n", [] { ed::run_deriving(mchtyp_); });
    ASSERT_EQ(I(1), 3);
    EXPECT_EQ(I(806), 2);
    EXPECT_EQ(I(807), 2);
    EXPECT_EQ(I(3380), 0);
    EXPECT_EQ(I(3385), 0);
    EXPECT_EQ(I(903), 1);

    // So the refusals have nothing left to change: COOLNT and SPINDL say so and write nothing.
    I(806) = 3; // ignored in the validation summary
    const ed::Visit before;
    const std::string refused = console_run("", [] { ed::run_deriving(col100_), ed::run_deriving(spn100_); });
    EXPECT_NE(refused.find("COOLNT NOT VALID FOR WIRE EDM - USE FLUSH\n"), std::string::npos);
    EXPECT_NE(refused.find("SPINDL NOT VALID FOR WIRE EDM - USE POWER\n"), std::string::npos);
    EXPECT_FALSE(before.changed({ed::ints(1, MD_NI)}));
    EXPECT_EQ(I(806), 3);

    // FLUSH made valid: group 12 and the pressure register valid at once.
    I(903) = 2;
    console_run("1\n3\n", [] { ed::run_deriving(fls100_); });
    EXPECT_EQ(I(760), 1);
    EXPECT_EQ(I(3385), 1);
    EXPECT_EQ(I(903), 1);

    // Made a mill again: FLUSH not valid, group 12 following COOLNT, which the EDM left ignored;
    // register S following SPINDL, not valid.
    console_run("3\n", [] { ed::run_deriving(mchtyp_); });
    ASSERT_EQ(I(1), 1);
    EXPECT_EQ(I(760), 2);
    EXPECT_EQ(I(3385), 0);
    EXPECT_EQ(I(903), 2);
    EXPECT_EQ(I(3380), 0);
}

TEST_F(Setup, FormatOneSpreadsWhatItsEditChangedButNotOverAFormatAnotherSettingHolds)
{
    // The axes editor: its first axis (format 1) confirmed valid, its format's decimals changed
    // from 4 to 3 (or kept), then ENTRY COMPLETE. Formats 2 to 12 take what the edit changed, the
    // decimals, and keep the rest (their sign suppression, here 2 against format 1's 1); a format
    // that another setting holds keeps everything, with a line: a punch's formats 4 to 6 while it
    // nibbles by radius and angle (its nibble radius, start angle and delta angle), the constant
    // surface speed's start-up format 10 and its maximum RPM format 12 (all CSS data in one block)
    // while CSS is in use. Format 1 confirmed as it was changes no other format.
    const std::string kChanged = "1\n\n3\n3\n\n\n", kKept = "1\n\n\n\n";
    const struct {
        const char *what;
        int32_t type, edm_axes, punch_cycles, nibbling; /* I(1), I(1709), I(1425), I(1424) */
        bool css;                                        /* SFM valid, diameter and MAXRPM in one block */
        std::string answers;
        std::vector<int> held;
    } cases[] = {
        {"mill", 1, 0, 2, 0, false, kChanged, {}},
        {"mill, format 1 kept", 1, 0, 2, 0, false, kKept, {}},
        {"lathe", 0, 0, 2, 0, false, kChanged, {}},
        {"lathe using the constant surface speed", 0, 0, 2, 0, true, kChanged, {10, 12}},
        {"lathe using the constant surface speed, format 1 kept", 0, 0, 2, 0, true, kKept, {}},
        {"two-axis EDM", 3, 1, 2, 0, false, kChanged, {}},
        {"four-axis EDM", 3, 2, 2, 0, false, kChanged, {}},
        {"punch generating its punches", 2, 0, 1, 1, false, kChanged, {}},
        {"punch nibbling by radius and angle", 2, 0, 1, 3, false, kChanged, {4, 5, 6}},
        {"punch nibbling by radius and angle, its punch cycles not valid", 2, 0, 2, 3, false, kChanged, {}},
        {"mill with a nibbling type left from a punch", 1, 0, 1, 3, false, kChanged, {}},
    };
    const std::vector<std::pair<int, std::string>> names = {{4, "PUNCH NIBBLE RADIUS"},
                                                            {5, "PUNCH NIBBLE START ANGLE"},
                                                            {6, "PUNCH NIBBLE DELTA ANGLE"},
                                                            {10, "CONSTANT SURFACE SPEED"},
                                                            {12, "CONSTANT SURFACE SPEED"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        new_file_defaults();
        I(1) = k.type;
        I(1709) = k.edm_axes;
        I(1425) = k.punch_cycles;
        I(1424) = k.nibbling;
        I(1060) = k.css ? 1 : 2; // SFM
        md::set_L(728, k.css);   // the start-up diameter, in format I(683) = 10
        md::set_L(685, k.css);   // all CSS data in one block
        I(1058) = k.css ? 1 : 2; // MAXRPM, in format 12
        for (int f = 2; f <= 12; ++f) { // decimals I(213 + f), sign suppression I(363 + f)
            I(213 + f) = 1;
            I(363 + f) = 2;
        }
        const bool changed = k.answers == kChanged;
        const std::string out = console_run(k.answers, [] { axs100_(); });
        EXPECT_EQ(I(214), changed ? 3 : 4);
        for (int f = 2; f <= 12; ++f) {
            const bool held = std::find(k.held.begin(), k.held.end(), f) != k.held.end();
            EXPECT_EQ(I(213 + f), changed && !held ? 3 : 1) << "format " << f;
            EXPECT_EQ(I(363 + f), 2) << "format " << f;
        }
        for (const auto &[f, name] : names) {
            const bool held = std::find(k.held.begin(), k.held.end(), f) != k.held.end();
            const std::string line = "\n  FORMAT " + std::to_string(f) + " IS IN USE FOR " + name +
                                     "; COORDINATE AXES LEAVES IT UNCHANGED\n\n";
            EXPECT_EQ(count_in(out, line), held ? 1u : 0u) << out;
        }
    }
}

TEST_F(Setup, AlignmentBuffersStepAndDecideTheUsercmItem)
{
    I(1337) = 1031;  // SPINDL on buffer 66
    I(1362) = 66;
    // No user word defined would leave only ENTRY COMPLETE; with one, stepping NO, TMARK, MOTION
    // and back to NO leaves the item false, stopping at MOTION makes it true.
    int32_t active = 1;
    const int32_t tmark = 1, load = 3;
    console_run("1\n1\n1\n\n", [&] { aln500_(&tmark, &active); });
    EXPECT_EQ(I(2106), 0);
    EXPECT_EQ(active, 0);
    const std::string out = console_run("1\n1\n\n", [&] { aln500_(&load, &active); });
    EXPECT_EQ(I(2056), 2);
    EXPECT_EQ(active, 1);
    EXPECT_NE(out.find(pad(pad("66", 24) + "--SPINDL", 50) + " " + pad("LOAD", 24)), std::string::npos) << out;
    EXPECT_NE(out.find(pad(pad("66", 24) + "--SPINDL", 50) + " " + pad("MOTION", 24)), std::string::npos) << out;

    I(1337) = 0;
    const std::string none = console_run("\n", [&] { aln500_(&tmark, &active); });
    EXPECT_EQ(active, 0);
    EXPECT_NE(none.find("   1.>ENTRY COMPLETE"), std::string::npos) << none;

    // The TURRET block of a lathe stores into its own logicals; with the turret direction code
    // left out, format 28 stays as it was.
    const int32_t turret = 2;
    const std::string address(md::C(36).view());
    const std::string turret_out = console_run("1\n2\n\n", [&] { aln200_(&turret); });
    EXPECT_NE(turret_out.find("CURRENT POSITION IN TOOL CHANGE BLOCK"), std::string::npos);
    EXPECT_TRUE(Lt(760));
    EXPECT_FALSE(Lt(776));
    EXPECT_FALSE(Lt(759));
    EXPECT_TRUE(Lt(775));
    EXPECT_EQ(std::string(md::C(36).view()), address);
    // With the turret direction code in the block again while SET/SWITCH is output, format 28
    // stays the switch code's, and a line says so.
    I(1034) = 1;
    const int32_t digits = I(166);
    I(169) = digits + 1;
    const std::string switch_out = console_run("2\n\n", [&] { aln200_(&turret); });
    EXPECT_TRUE(Lt(776));
    EXPECT_EQ(std::string(md::C(36).view()), address);
    EXPECT_EQ(I(166), digits);
    EXPECT_EQ(count_in(switch_out, "\n  FORMAT 28 IS IN USE FOR SET/SWITCH; TURRET LEAVES IT UNCHANGED\n\n"), 1u)
        << switch_out;
}

/* Puts a block into slot s: event, placement, key, text. */
void put_block(int32_t s, int32_t event, int32_t placement, int32_t key, const std::string &text)
{
    I(1755 + s) = event;
    I(1875 + s) = placement;
    I(1995 + s) = key;
    I(1935 + s) = 1;
    I(1815 + s) = static_cast<int32_t>(text.size());
    md::C(424 + s).set(text);
}

TEST_F(Setup, OutputOrderIsBeforeWithAfterEachByKeyEqualKeysInSlotOrder)
{
    put_block(1, 4, 2, 1, "AFTER1");
    put_block(2, 4, 0, 3, "BEFORE3");
    put_block(3, 4, 0, 2, "BEFORE2");
    put_block(4, 4, 1, 7, "WITH7A");
    put_block(5, 9, 0, 1, "OTHER");
    put_block(6, 4, 5, 1, "ODD");  // placement 5: never listed
    put_block(7, 4, 1, 7, "WITH7B");
    int32_t list[60] = {}, count = -1;
    const int32_t event = 4;
    udt210_(&event, list, &count);
    ASSERT_EQ(count, 5);
    EXPECT_EQ(std::vector<int32_t>(list, list + 5), (std::vector<int32_t>{3, 2, 4, 7, 1}));
    const int32_t none = 3;
    udt210_(&none, list, &count);
    EXPECT_EQ(count, 0);

    // The list of every block: event 4 in that order (the odd slot counted for its event but not
    // listed), then event 9; DELETE ALL answered NO keeps them, YES frees every slot.
    const std::string out = console_run("13\n\n14\n2\n14\n1\n\n", [] { udt100_(); });
    const size_t at = out.find("ACTIVE USER DEFINED TEXT OUTPUT");
    ASSERT_NE(at, std::string::npos);
    const std::string listing = out.substr(at, out.find("(press", at) - at);
    size_t prev = 0;
    for (const char *t : {"1. BEFORE2", "2. BEFORE3", "3. WITH7A", "4. WITH7B", "5. AFTER1", "6. OTHER"}) {
        const size_t p = listing.find(t);
        EXPECT_NE(p, std::string::npos) << t;
        EXPECT_GT(p, prev) << t;
        prev = p;
    }
    EXPECT_EQ(listing.find("ODD"), std::string::npos);
    EXPECT_NE(out.find("  4. " + pad("LOAD", 50) + " 6\n"), std::string::npos) << out;
    for (int32_t s = 1; s <= 60; ++s) {
        EXPECT_EQ(I(1755 + s), 0) << s;
        EXPECT_EQ(I(1995 + s), 0) << s;
        EXPECT_EQ(md::C(424 + s).view().find_first_not_of(' '), std::string_view::npos) << s;
    }
}

TEST_F(Setup, BlocksKeepToTheirGroupAndTheSlotsRunOut)
{
    const std::string name = pad("LOAD", 33);
    const int32_t event = 4, width = 33;
    auto edit = [&](const std::string &answers) {
        return console_run(answers, [&] { udt200_(&event, name.data(), &width, width); });
    };
    // Two BEFORE blocks; an AFTER block added at position 1 goes after them (position 3).
    put_block(1, 4, 0, 1, "B1");
    put_block(2, 4, 0, 2, "B2");
    edit("1\n1\n1\n4\n1\n5\nA\n6\n5\n");
    EXPECT_EQ(I(1755 + 3), 4);
    EXPECT_EQ(I(1875 + 3), 2);
    EXPECT_EQ(I(1995 + 3), 3);
    // A BEFORE block at position 1 moves the others one down.
    edit("1\n4\n1\n5\nN\n6\n5\n");
    EXPECT_EQ(I(1995 + 4), 1);
    EXPECT_EQ(I(1995 + 1), 2);
    EXPECT_EQ(I(1995 + 2), 3);
    // Reordering F = 3, T = 1 among the BEFORE blocks N, B1, B2.
    edit("4\n1\n3\n2\n1\n3\n5\n");
    EXPECT_EQ(I(1995 + 2), 1);
    EXPECT_EQ(I(1995 + 4), 2);
    EXPECT_EQ(I(1995 + 1), 3);
    // Deleting the first block closes the gap.
    edit("2\n1\n5\n");
    EXPECT_EQ(I(1755 + 2), 0);
    EXPECT_EQ(I(1995 + 4), 1);
    EXPECT_EQ(I(1995 + 1), 2);
    EXPECT_EQ(I(1995 + 3), 3);

    // A blank line is a text of length 1, an empty one of length 0; at most 65 characters kept.
    edit("1\n5\n   \n5\n\n5\n" + std::string(70, 'X') + "\n6\n5\n");
    EXPECT_EQ(I(1815 + 2), 1);
    EXPECT_EQ(I(1815 + 5), 0);
    EXPECT_EQ(I(1755 + 5), 4);
    EXPECT_EQ(I(1815 + 6), 65);
    EXPECT_EQ(std::string(md::C(424 + 6).view()), std::string(65, 'X') + " ");

    // The last free slot taken: MAXIMUM STRINGS DEFINED, back to the event menu; then adding
    // reports it at once.
    for (int32_t s = 7; s <= 59; ++s)
        put_block(s, 9, 0, s, "F");
    const std::string full = edit("1\n5\nLAST\n1\n5\n");
    EXPECT_EQ(I(1755 + 60), 4);
    EXPECT_EQ(count_in(full, "MAXIMUM STRINGS DEFINED\n"), 2u);
}

TEST_F(Setup, ABlockTextIsListedWholeEscaped)
{
    // 64 letters and a two-byte sequence fill the 66 bytes of a text: escaped, 72 columns, shown
    // as the list shows a wide item, its first 33 on the numbered line and the rest in pieces.
    put_block(1, 4, 0, 1, std::string(64, 'X') + "\xc3\x89");
    const std::string shown = std::string(64, 'X') + "\\xc3\\x89";
    const std::string name = pad("LOAD", 33);
    const int32_t event = 4, width = 33;
    const std::string out = console_run("3\n\n5\n", [&] { udt200_(&event, name.data(), &width, width); });
    EXPECT_NE(out.find("1. " + shown.substr(0, 33) + " BEFORE"), std::string::npos) << out;
    EXPECT_NE(out.find("\n     " + shown.substr(33, 33) + "\n     " + shown.substr(66) + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("\xc3"), std::string::npos);
}

} // namespace
