// The canned cycle editors (command CYCLE and its parameters), cutter compensation (command
// CUTCOM) and the punch cycles (machine type PUNCH): one golden session per screen family, typed
// into zarv's standard input as a new user would, its screens compared byte for byte and its
// saved records with the golden file of a new file saved without edits; then the editors' rules
// in process, on data that a session cannot easily reach.
//
// Every expected screen is written here from the editors' texts (laid out by the screen kit of
// zarv_kit.h as the console menus do); the values a new file shows come from the documented
// defaults (defaults_reference.txt); reals in saved records are written with ten decimals and
// their trailing zeros cut to one (5 is 5.0, 0.25 is .250).
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/cycles.h"
#include "machine_data/editors/editors.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/pass_fixture.h"

using namespace md::names;

namespace {

using namespace kvtest;

const std::string &kName = kSessionFile;
const std::string kNotValid = "NOT VALID";
const std::string kLeadingTrailing = "LEADING AND TRAILING";

/* A status screen of items with their values, ENTRY COMPLETE last and marked. */
std::string entry_screen(const std::string &title, const std::vector<Row> &rows, bool clear = true)
{
    std::vector<Row> all = rows;
    all.push_back({"ENTRY COMPLETE", ""});
    return status_screen(title, all, static_cast<int>(all.size()), clear);
}

/* Items and values side by side. */
std::vector<Row> rows_of(const std::vector<std::string> &items, const std::vector<std::string> &values)
{
    std::vector<Row> rows;
    for (size_t i = 0; i < items.size(); ++i)
        rows.push_back({items[i], i < values.size() ? values[i] : ""});
    return rows;
}

/* A word-address format as a new inch file holds formats 1 to 16: 7 digits, 4 decimals, leading
   and trailing zeros suppressed, plus suppressed, a decimal point, no trailing characters. */
Format axis_format(const std::string &address) { return {address, 7, 4, kLeadingTrailing, "PLUS", true, false}; }

// ---- canned cycle G codes -----------------------------------------------------------------------

std::string cycle_menu(int dflt)
{
    return menu_screen("     DEFINE CYCLE OUTPUT CODES",
                       {"PARAMETERS", "DRILL CYCLE", "BORE CYCLE", "TAP CYCLE", "MILL CYCLE", "MANUAL CYCLE",
                        "CYCLE OFF", "ENTRY COMPLETE"},
                       dflt, true, 32);
}

const std::vector<std::string> kDrill = {
    "CYCLE/DRILL",      "CYCLE/DRILL,OPTION",      "CYCLE/DRILL,DWELL",  "CYCLE/DRILL,DWELL,OPTION",
    "CYCLE/DRILL,DEEP", "CYCLE/DRILL,DEEP,OPTION", "CYCLE/DRILL,BRKCHP", "CYCLE/DRILL,BRKCHP,OPTION"};
const std::vector<std::string> kBore = {"CYCLE/BORE",
                                        "CYCLE/BORE,OPTION",
                                        "CYCLE/BORE,DRAG",
                                        "CYCLE/BORE,DRAG,OPTION",
                                        "CYCLE/BORE,NODRAG",
                                        "CYCLE/BORE,NODRAG,OPTION",
                                        "CYCLE/BORE,MANUAL",
                                        "CYCLE/BORE,MANUAL,OPTION",
                                        "CYCLE/BORE,MANUAL,DWELL",
                                        "CYCLE/BORE,MANUAL,DWELL,OPTION",
                                        "CYCLE/BORE,DWELL",
                                        "CYCLE/BORE,DWELL,OPTION",
                                        "CYCLE/BORE,BACK",
                                        "CYCLE/BORE,BACK,OPTION"};
const std::vector<std::string> kTap = {"CYCLE/TAP(,CLW)",       "CYCLE/TAP(,CLW),OPTION", "CYCLE/TAP,CCLW",
                                       "CYCLE/TAP,CCLW,OPTION", "CYCLE/TAP,DWELL",        "CYCLE/TAP,DWELL,OPTION"};

std::vector<std::string> not_valid(size_t n) { return std::vector<std::string>(n, kNotValid); }

TEST(CycleSessions, CycleCodesCopiedCountersinkContouringAndCycleOff)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "5\n1\n6\n1\n"           // CYCLE made valid
                              "2\n1\n1\nG73\n\n\n"     // CYCLE/DRILL G73: copied to its countersink
                              "2\n1\n\n\n"             // CYCLE/DRILL left as it is: nothing copied
                              "3\n\n"                  // bore
                              "4\n\n"                  // tap
                              "5\n1\n1\nG79\n2\n\n1\n" // CYCLE/MILL G79 valid: contouring by the linear code
                              "2\n\n\n"                // CYCLE/MILL,OPTION: no question
                              "6\n\n"                  // manual
                              "7\n\n"                  // cycle off
                              "\n\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    std::vector<std::string> drill = not_valid(8);
    drill[0] = "G81";
    drill[2] = "G82";
    std::vector<std::string> drill_after = drill;
    drill_after[0] = "G73";
    std::vector<std::string> bore = not_valid(14);
    bore[0] = "G85";
    bore[2] = "G86";
    bore[6] = "G87";
    bore[8] = "G88";
    std::vector<std::string> tap = not_valid(6);
    tap[0] = "G84";
    const CodeEntry none{"", false};
    CodeEntry mill{"", false};
    std::string want = session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) +
                       word_validity_menu("CYCLE", 2) + cycle_menu(1) +
                       entry_screen("     CYCLE DRILL ASSIGNMENTS", rows_of(kDrill, drill)) +
                       code_entry_screen("CYCLE/DRILL", {"G81"}) + text_prompt(pad("CYCLE/DRILL", 50), pad("G81", 24)) +
                       code_entry_screen("CYCLE/DRILL", {"G73"}) +
                       entry_screen("     CYCLE DRILL ASSIGNMENTS", rows_of(kDrill, drill_after)) + cycle_menu(3) +
                       entry_screen("     CYCLE DRILL ASSIGNMENTS", rows_of(kDrill, drill_after)) +
                       code_entry_screen("CYCLE/DRILL", {"G73"}) +
                       entry_screen("     CYCLE DRILL ASSIGNMENTS", rows_of(kDrill, drill_after)) + cycle_menu(3) +
                       entry_screen("     CYCLE BORE ASSIGNMENTS", rows_of(kBore, bore)) + cycle_menu(4) +
                       entry_screen("     CYCLE TAP ASSIGNMENTS", rows_of(kTap, tap)) + cycle_menu(5);
    const std::vector<std::string> mill_items = {"CYCLE/MILL", "CYCLE/MILL,OPTION"};
    want += entry_screen("     CYCLE MILL ASSIGNMENTS", rows_of(mill_items, not_valid(2))) +
            code_entry_screen("CYCLE/MILL", mill) + text_prompt(pad("CYCLE/MILL", 50), pad("", 24));
    mill.text = "G79";
    want += code_entry_screen("CYCLE/MILL", mill);
    mill.valid = true;
    want +=
        code_entry_screen("CYCLE/MILL", mill) +
        menu_screen("CYCLE MILL G CODE USED FOR CONTOURING", {"LINEAR MOTION G CODE", "CANNED CYCLE G CODE"}, 2,
                    false) +
        entry_screen("     CYCLE MILL ASSIGNMENTS", rows_of(mill_items, {"G79", kNotValid})) +
        code_entry_screen("CYCLE/MILL,OPTION", none) +
        entry_screen("     CYCLE MILL ASSIGNMENTS", rows_of(mill_items, {"G79", kNotValid})) + cycle_menu(6) +
        entry_screen("     CYCLE MANUAL ASSIGNMENTS", rows_of({"CYCLE/MANUAL", "CYCLE/MANUAL,OPTION"}, not_valid(2))) +
        cycle_menu(7) + code_entry_screen("CYCLE OFF G CODE", {"G80"}) + cycle_menu(8) + selection(40) +
        commands_menu(3) + edit_menu(kName, 6) + session_filed();
    expect_screens(r.out, want);

    // CYCLE turned valid: the formats of the parameters its defaults output valid, RAPTO 10,
    // FEDTO 11, the step 13 and the dwell 15 (I(888), I(889), I(891), I(893)); CYCLE/DRILL (code
    // 19, text C(512)) G73, and code 27 (CYCLE/DRILL,CSINK: text C(520), validity I(3500); its
    // length of 3 is its default) its valid copy, which confirming CYCLE/DRILL left as it was;
    // CYCLE/MILL (code 51: text C(544), length I(4124), validity I(3524)) G79 and valid;
    // contouring by the linear code; the old RTRCTO type of the new file (0, which its entries
    // hold) spread and marked done (I(129) -1), as the parameter screen does.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I129,-1", "+I132,0", "+I830,1", "+I888,1", "+I889,1", "+I891,1", "+I893,1", "+I3500,1",
                                        "+I3524,1", "+I4124,3", "+C512,G73", "+C520,G73", "+C544,G79"}));
}

// ---- canned cycle parameters --------------------------------------------------------------------

std::string parameters(int dflt)
{
    const std::vector<std::string> items = {"CYCLE X,Y POSITIONING FORMAT",
                                            "RAPID CLEARANCE POINT (RAPTO)",
                                            "FEED DEPTH POINT (FEDTO)",
                                            "RETRACT CLEARANCE POINT (RTRCTO)",
                                            "CANNED CYCLE CAM",
                                            "CANNED CYCLE DWELL",
                                            "INCREMENTAL FEEDS IN DEEP AND BRKCHP (STEP)",
                                            "CANNED CYCLE BORE/NODRAG PARAMETER",
                                            "CANNED CYCLE BORE/BACK PARAMETER",
                                            "CANNED CYCLE SPINDLE AXIS",
                                            "ROTARY COMBINED WITH CYCLE OUTPUT MODE",
                                            "CANCEL CYCLE FOR NON-CYCLE MOTION",
                                            "FEEDRATE OUTPUT BEFORE CYCLE BLOCK",
                                            "ENTRY COMPLETE"};
    std::vector<std::string> values(12, "");
    values.push_back("NO");
    return status_screen("     CYCLE PARAMETERS", rows_of(items, values), dflt, true);
}

const std::vector<std::string> kRaptoItems = {
    "RAPID CLEARANCE POINT OUTPUT IN CANNED CYCLE BLOCK", "RAPID CLEARANCE POINT NOT OUTPUT WITH CANNED CYCLE",
    "RAPID CLEARANCE POINT DEFINED IN CYCLE            DEFINITION BLOCK BEFORE CYCLE EXECUTION",
    "RAPID CLEARANCE POINT IS DEFINED AS               PROGRAMMED RAPTO VALUE",
    "RAPTO VALUE USED ONLY FOR TIME CALCULATION"};

/* The RAPTO menu with its compensation factor as shown (12 characters). */
std::string rapto_menu(int dflt, const std::string &factor)
{
    std::vector<std::string> items = kRaptoItems;
    items.push_back("RAPTO COMPENSATION FACTOR" + std::string(8, ' ') + pad(factor, 12));
    return menu_screen("   RAPID CLEARANCE POINT (RAPTO) OUTPUT TYPE", items, dflt, false, 99);
}

std::string rtrcto_menu(int dflt)
{
    return menu_screen(" RETRACTION CLEARANCE PLANE (RTRCTO) OUTPUT TYPE",
                       {"THE RTRCTO MOVE WILL BE OUTPUT AFTER THE CANNED   CYCLE BLOCK IF THE MOVE IS ABOVE THE "
                        "RAPTO POINT",
                        "A AUTOMATIC RETRACT PLANE G-CODE WILL BE OUTPUT   IN THE CANNED CYCLE BLOCK",
                        "THE RETRCTO MOVE WILL BE OUTPUT IN THE CANNED     CYCLE BLOCK",
                        "THE PROGRAMMED RTRCTO VALUE MINUS THE RAPTO VALUE WILL BE OUTPUT IN THE CANNED CYCLE BLOCK",
                        "THE PROGRAMMED RTRCTO VALUE WILL BE OUTPUT IN THE CANNED CYCLE BLOCK",
                        "THE PROGRAMMED RTRCTO VALUE WILL BE USED ONLY FOR TIME CALCULATIONS"},
                       dflt, false, 99);
}

const std::vector<std::string> kStepItems = {
    "FEED INCREMENT (STEP) PARAMETER NOT TAPE          CONTROLLED",
    "FEED INCREMENT (STEP) OUTPUT IN CANNED            CYCLE BLOCK",
    "FEED INCREMENT AND FEED INCREMENT MODIFIER        ARE BOTH OUTPUT IN CANNED CYCLE BLOCK",
    "FEED INCREMENT OUTPUT IN BLOCK BEFORE CYCLE       MOTION BLOCK (TD AND FI FOR SWINC)"};

std::string seconds_limits(const std::string &max, const std::string &min, const std::string &factor)
{
    return entry_screen("     DWELL SECONDS LIMITS",
                        {{"MAXIMUM SECONDS DWELL", max},
                         {"MINIMUM SECONDS DWELL", min},
                         {"CONVERSION FACTOR FOR SECONDS (BRIDGEPORT)", factor},
                         {"CONVERSION FACTOR VALID FOR CYCLES", "NO"}},
                        false);
}

std::string spindle_axes(const std::string &x, const std::string &y, const std::string &z, const std::string &dflt)
{
    return entry_screen("     CYCLE SPINDLE AXIS VALIDITY",
                        {{"SPINDLE AXIS ALONG X AXIS", x},
                         {"SPINDLE AXIS ALONG Y AXIS", y},
                         {"SPINDLE AXIS ALONG Z AXIS", z},
                         {"DEFAULT CYCLE SPINDLE AXIS", dflt}},
                        false);
}

/* The character screen: five characters of X, then of Y, then of Z. */
std::string axis_characters(const std::vector<std::string> &values)
{
    std::vector<std::string> items;
    for (const char *axis : {"X", "Y", "Z"})
        for (const char *what : {"RAPID CLEARANCE POINT", "FEED DEPTH POINT", "RETRACT CLEARANCE POINT",
                                 "DEEP/BRKCHP STEP INCREMENT", "DEEP/BRKCHP STEP MODIFIER"})
            items.push_back(std::string(what) + " CHARACTER " + axis + " AXIS");
    return entry_screen("     CHARACTER ASSIGNMENTS FOR SPINDLE AXES", rows_of(items, values), false);
}

TEST(CycleSessions, CycleParametersRaptoRetractPlaneDwellNodragSwincAndTheSpindleAxis)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n6\n1\n1\n" +
                              "2\n1\n\n"           // RAPTO in the cycle block: its format
                              "4\n4\n\n2\n\n4\n\n" // RTRCTO 3, 1, 3 and confirmed
                              "6\n2\n\n\n"         // dwell in the cycle block: its format and limits
                              "8\n2\n\n"           // NODRAG orient as a word address
                              "7\n4\n\n\n"         // SWINC steps
                              "10\n\n6\n\n"        // the Y axis's RAPTO character is refused
                              "14\n8\n\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    std::string want = session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) +
                       word_validity_menu("CYCLE", 2) + cycle_menu(1) + parameters(1) + rapto_menu(1, "0.0000") +
                       format_screen("     RAPTO OUTPUT FORMATS", axis_format("R")) + parameters(3);
    want += rtrcto_menu(1) + format_screen("     RTRCTO OUTPUT FORMATS", axis_format("K")) + rtrcto_menu(4) +
            entry_screen("   AUTOMATIC RETRACT PLANE G-CODES", {{"G CODE WHEN RTRCTO,AUTO IS PROGRAMMED", "G98"},
                                                                {"G CODE WHEN RTRCTO,AUTO IS NOT PROGRAMMED", "G99"}}) +
            rtrcto_menu(2) + rtrcto_menu(4) + parameters(5);
    want += menu_screen("     DWELL OUTPUT TYPE", {"DWELL NOT TAPE CONTROLLED", "DWELL IN CANNED CYCLE BLOCK"}, 2,
                        false, 32) +
            format_screen("     DWELL OUTPUT FORMATS", {"D", 5, 4, kLeadingTrailing, "PLUS", true, false}) +
            seconds_limits("999.9999", ".0001", "1.000000") + parameters(7);
    want += menu_screen("     NODRAG ORIENT OUTPUT TYPE", {"NOT TAPE CONTROLLED", "OUTPUT WORD ADDRESS IN CYCLE BLOCK"},
                        1, false) +
            format_screen("     NODRAG ORIENT OUTPUT FORMATS", axis_format("Q")) + parameters(9);
    Format td = axis_format("(TD"), fi = axis_format("(FI");
    td.trailing = fi.trailing = true;
    want += menu_screen("INCREMENTAL FEEDS (STEP) FOR DEEP AND BRKCHP CYCLES", kStepItems, 2, false, 99) +
            format_screen("FEED INCREMENT FOR CYCLE/DRILL,DEEP,STEP,N", td) +
            format_screen("FEED INCREMENT FOR CYCLE/DRILL,BRKCHP,STEP,N", fi) + parameters(8);
    std::vector<std::string> characters = not_valid(15);
    characters[10] = "R";   // Z: RAPTO
    characters[11] = "Z";   // FEDTO, valid with CYCLE: its default type outputs it
    characters[12] = "K";   // RTRCTO
    characters[13] = "(TD"; // step increment
    characters[14] = "(FI"; // step modifier
    want += spindle_axes(kNotValid, kNotValid, "VALID", "Z AXIS") + axis_characters(characters) +
            "SPECIFIED SPINDLE AXIS HAS NOT BEEN MADE VALID    \n" + axis_characters(characters) + parameters(11) +
            cycle_menu(2) + selection(40) + commands_menu(3) + edit_menu(kName, 6) + session_filed();
    expect_screens(r.out, want);

    // The old RTRCTO type marked done by the RTRCTO answer (I(129) -1); STEP type 3 (SWINC) with
    // formats 13 and 14 as "(TD" and "(FI" with ")" required, also the Z axis's characters; dwell
    // format 15 valid, format 30 left to DELAY; RAPTO, FEDTO (CYCLE turned valid with its default
    // type), RTRCTO and NODRAG formats valid; RTRCTO type 3 in all 37 entries; CYCLE turned valid
    // copies CYCLE/DRILL (valid, code 19) into its countersink code 27 (not valid in a new file,
    // I(3500)), as an edit of the drill code does.
    std::vector<std::string> expected = {"+I129,-1", "+I130,3", "+I526,3", "+I527,3", "+I830,1", "+I888,1", "+I889,1",
                                         "+I890,1",  "+I891,1", "+I892,1", "+I893,1", "+I894,1", "+I956,1"};
    for (int n = 1429; n <= 1465; ++n)
        expected.push_back("+I" + std::to_string(n) + ",3");
    expected.push_back("+I3500,1");
    for (const char *c : {"+C21,(TD", "+C22,(FI", "+C125,)", "+C126,)", "+C344,(TD", "+C347,(FI", "+L490,T", "+L491,T"})
        expected.push_back(c);
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), expected);
}

// ---- cutter compensation ------------------------------------------------------------------------

std::string cutcom_types(int dflt)
{
    return menu_screen("     HOW IS CUTTER COMPENSATION CONTROLLED?",
                       {"G-CODES", "G-CODES WITH I,J STARTUP (GE 1050)", "P,Q VECTORS (CINCINNATI CNC)",
                        "G-CODES (WITH AGIECUT BLOCK REARRANGEMENT)", "P, V CODES (CINCINNATI ACRA 5)",
                        "C AXIS GRINDING"},
                       dflt, true);
}

const std::vector<std::string> kWordItems = {
    "DEFAULT CODE FOR ON", "CODE FOR OFF",    "CODE FOR LEFT",   "CODE FOR RIGHT",  "CODE FOR XYPLAN",
    "CODE FOR ZXPLAN",     "CODE FOR YZPLAN", "CODE FOR LINEAR", "CODE FOR DIAMTR", "CODE FOR RADIUS"};
std::string cutcom_words(const std::string &title, const std::vector<std::string> &values)
{
    return entry_screen(title, rows_of(kWordItems, values));
}

std::string cutcom_output(const std::string &title, const std::vector<std::string> &values)
{
    return entry_screen(title,
                        rows_of({"HOW SHOULD CUTCOM/ON CODES BE OUTPUT?", "HOW SHOULD CUTCOM/OFF CODES BE OUTPUT?",
                                 "IS OFF CODE REQUIRED FOR LEFT/RIGHT CHANGE?", "IS OFFSET REGISTER PROGRAMMABLE?",
                                 "IS START-UP DISTANCE REGISTER PROGRAMMABLE?"},
                                values));
}

/* The offset register: YES/NO with the default, the two limits, format 29. */
std::string offset_register(int dflt)
{
    return yes_no_menu("    IS THE CUTCOM OFFSET REGISTER PROGRAMMABLE?", dflt, true) +
           entry_screen("     CUTCOM OFFSET REGISTER",
                        {{"MINIMUM OFFSET NUMBER", "0"}, {"MAXIMUM OFFSET NUMBER", "99"}}) +
           format_screen("     FORMAT FOR CUTCOM OFFSET CODE", {"H", 2, 0, "NONE", "PLUS AND MINUS", false, false});
}

TEST(CycleSessions, CutterCompensationByGCodesPAndVCodesPQVectorsAndCAxisGrinding)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n" +
                              "5\n1\n\n"              // CUTCOM valid, G codes
                              "8\n2\n\n\n"            // LINEAR made valid
                              "1\n2\n4\n1\n\n\n\n"    // ON immediately; the offset register programmable
                              "5\n\n5\n\n\n\n\n"      // P and V codes
                              "5\n\n3\n1\n\n\n\n"     // P,Q vectors, the start vector opposite
                              "5\n\n6\n\n\n\n1\n\n\n" // C axis grinding with G codes
                              "\n\n" +
                              save_and_end(false);
    // (The C axis grinding line: CUTCOM, its validity, type 6, format 18, the grinding parameters,
    // the angular offset, G codes required, both G code screens.)
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string g_codes = "    CUTCOM CONTROLLED BY G-CODES";
    std::vector<std::string> words = {"G42", "G40", "G41", "G42", "G17", "G18", "G19", kNotValid, kNotValid, kNotValid};
    std::string want =
        session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) + word_validity_menu("CUTCOM", 2) +
        cutcom_types(1) + cutcom_words(g_codes, words) +
        code_entry_screen("CODE FOR LINEAR", {"G45", false, "G CODE", "NOT MODAL", "1 - MISCELLANEOUS G"}) +
        code_entry_screen("CODE FOR LINEAR", {"G45", true, "G CODE", "NOT MODAL", "1 - MISCELLANEOUS G"});
    words[7] = "G45";
    want += cutcom_words(g_codes, words) +
            cutcom_output(g_codes, {"WITH NEXT MOTION", "WITH NEXT MOTION", "YES", "NO", "NO"}) +
            menu_screen("   CUTCOM CODE PLACEMENT",
                        {"WITH NEXT MOTION", "IMMEDIATELY", "IMMEDIATELY, REPEAT X,Y", "WITH X AND/OR Y NOT Z",
                         "WITH X AND Y NOT Z"},
                        1, true, 24) +
            cutcom_output(g_codes, {"IMMEDIATELY", "WITH NEXT MOTION", "YES", "NO", "NO"}) + offset_register(2) +
            cutcom_output(g_codes, {"IMMEDIATELY", "WITH NEXT MOTION", "YES", "YES", "NO"}) + selection(40);

    // P and V codes: format 21 as the P code, the offset register.
    want += word_validity_menu("CUTCOM", 1) + cutcom_types(1) +
            format_screen("     FORMAT FOR CUTCOM P-CODE", {"X", 7, 4, kLeadingTrailing, "PLUS", false, false}) +
            offset_register(1) + selection(40);

    // P,Q vectors: formats 21 and 22 as P and Q, 22 with 21's decimal point (none).
    const std::string vectors = "          P,Q START AND END VECTORS";
    want += word_validity_menu("CUTCOM", 1) + cutcom_types(5) +
            entry_screen(vectors, {{"THE P,Q START VECTOR DIRECTION IS", "NORMAL TO TRAVEL DIR"},
                                   {"THE P,Q END VECTOR DIRECTION IS", "NORMAL TO TRAVEL DIR"}}) +
            entry_screen(vectors, {{"THE P,Q START VECTOR DIRECTION IS", "OPPOSITE TRAVEL DIR"},
                                   {"THE P,Q END VECTOR DIRECTION IS", "NORMAL TO TRAVEL DIR"}}) +
            format_screen("     FORMAT FOR CUTCOM P-CODE", {"P", 7, 4, kLeadingTrailing, "PLUS", false, false}) +
            format_screen("     FORMAT FOR CUTCOM Q-CODE", {"Q", 7, 4, kLeadingTrailing, "PLUS", false, false}) +
            selection(40);

    // C axis grinding: format 18, the 5th axis's parameters in grinding mode (its older increment
    // exponent I(9) = 3 applied to R(17) = 1 first), the angular offset, G codes required.
    const std::string grinder = "    CUTCOM CONTROLLED BY G-GODES (GRINDER)";
    want += word_validity_menu("CUTCOM", 1) + cutcom_types(3) +
            format_screen("C AXIS GRINDING FORMAT", {"B", 6, 3, kLeadingTrailing, "PLUS", true, false}) +
            entry_screen("  C AXIS GRINDING PARAMETERS",
                         {{"MINIMUM ANGLE INCREMENT DEGREES", ".00100"},
                          {"DIRECTION OF ROTATION DETERMINED BY", "MAG OF ANGLE CLW GREATER"},
                          {"MAXIMUM PROGRAMMABLE ANGLE", "999.99900"},
                          {"MINIMUM PROGRAMMABLE ANGLE", "-999.99900"},
                          {"MAXIMUM DEGREES PER MINUTE", "NOT USED"},
                          {"MINIMUM DEGREES PER MINUTE", "NOT USED"},
                          {"PLANE OF ROTARY AXIS", "NOT USED"},
                          {"ROTARY AXIS TYPE", "INDEX OR POSITIONING"},
                          {"CONVERSION FACTOR, DEGREES TO REVS OR INCHES", "1.000000"},
                          {"ROTATION OF  -AXIS ABOUT  -AXIS IS", "STANDARD CARTESIAN"},
                          {"RADIUS FROM CENTER OF ROTATION TO TOOL TIP", "NOT USED"},
                          {"DISTANCE FROM PIVOT POINT TO SPINDLE GAGE LINE", "NOT USED"},
                          {"RESET ROTARY TABLE", "WARNING"},
                          {"MAXIMUM ALLOWABLE ERROR IN DEGREE ROUNDING", "NOT USED"}}) +
            entry_screen(" C AXIS ANGULAR OFFSET VALUE", {{"THE ANGULAR OFFSET VALUE IS", "0.000"}}) +
            yes_no_menu("    ARE G CODES REQUIRED?", 2, true) + cutcom_words(grinder, words) +
            cutcom_output(grinder, {"IMMEDIATELY", "WITH NEXT MOTION", "YES", "NO", "NO"}) + selection(40) +
            commands_menu(3) + edit_menu(kName, 6) + session_filed();
    expect_screens(r.out, want);

    // CUTCOM valid, type 6; LINEAR valid (selector I(1112), code 422's validity I(3895)); group 6
    // valid and a plane code valid (I(1401)); group 4 is valid already, as the plane codes of
    // circular interpolation make it in a new mill; ON immediately; the P code R(106) 41; formats
    // 21 (P) and 22 (Q, no decimal point) valid, then 22 made not valid again by the G code
    // screens; the start vector opposite; the offset register not programmable again (P,Q); the
    // grinding C axis: format 18 valid, I(1426), the increment exponent applied.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I9,0", "+I783,1", "+I896,1", "+I899,1", "+I958,6", "+I990,2", "+I1112,1",
                                        "+I1401,1", "+I1426,1", "+I1701,2", "+I3379,1", "+I3895,1",
                                        "+R17,.0010", "+R106,41.0", "+C29,P", "+C30,Q", "+L33,F"}));
}

TEST(CycleSessions, CutcomConfirmedKeepsTheThreadVariableLeadFormat)
{
    // A lathe whose THREAD is valid with an increasing lead (INCR valid, I(735)), format 22 valid
    // with the address E; CUTCOM is made valid and left with its default type (G codes) and
    // screens.
    const std::string dir = make_dir("work");
    write_file(dir + "/" + kName, with_records(read_file(golden_file("golden_inch_loaded.mdfa")),
                                               {"I1,0", "I812,1", "I735,1", "I900,1", "C30,E"}));
    ZarvRun r = run_zarv({}, load_file("golden_inch") + "5\n1\n5\n1\n\n\n\n40\n3\n" + save_and_end(true), {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string file = dir + "/" + kName;
    EXPECT_EQ(mdfa_record(file, "I783"), "I783,1");
    EXPECT_EQ(mdfa_record(file, "I900"), "I900,1");
    EXPECT_EQ(mdfa_record(file, "C30"), "C30,E");
}

// ---- punch cycles -------------------------------------------------------------------------------

const std::vector<std::string> kTypeItems = {"2 AXIS LATHE OR 4 AXIS NON-MERGING LATHE",
                                             "4 AXIS MERGING LATHE",
                                             "MILL, 2 OR MORE AXES",
                                             "PUNCH",
                                             "EDM, 2 AXIS OR 4 AXIS",
                                             "PRODUCTION CENTER (LATHE AND MILL)"};
std::string type_menu(int dflt) { return menu_screen("        MACHINE TOOL TYPE", kTypeItems, dflt, true); }

std::string valid_menu(const std::string &title, int dflt)
{
    return menu_screen(title, {"VALID", "NOT VALID"}, dflt, true);
}

std::string nibble_types(int dflt)
{
    return menu_screen("NIBBLE (CYCLE/STEP,CYCLE/SCALOP) OUTPUT TYPE",
                       {"POSTPROCESSOR GENERATES ALL PUNCH LOCATIONS", "CONTROL INTERPOLATES TO PROGRAMMED CL POSITION",
                        "CONTROL INTERPOLATES TO PROGRAMMED CL POSITION    OUTPUT IS RADIUS,ANGLE (AMADA)"},
                       dflt, true, 85);
}

const std::string kNibbleTitle = "NIBBLE (CYCLE/STEP,CYCLE/SCALOP) PARAMETERS";
const std::string kSingleTitle = "SINGLE PUNCH (CYCLE/PUNCH) PARAMETERS";

/* The parameter menu: with the circular nibble parameters when the control interpolates. */
std::string punch_parameters(bool circular, int dflt)
{
    std::vector<std::string> items = {kNibbleTitle, kSingleTitle};
    if (circular)
        items.push_back("CIRCULAR INTERPOLATION NIBBLE PARAMETERS");
    items.push_back("ENTRY COMPLETE");
    return menu_screen("PUNCH CYCLES PARAMETERS DEFINITION", items, dflt, true);
}

/* Both codes of a pair not valid. */
const std::string kPairNotValid = pad(kNotValid, 12) + pad(kNotValid, 12);

std::string nibble_codes(const std::string &max, const std::string &min)
{
    return entry_screen(kNibbleTitle, {{"LINEAR INTERPOLATION NIBBLE G CODE", "G01"},
                                       {"CIRCULAR INTERPOLATION CLW NIBBLE G CODE", "G02"},
                                       {"CIRCULAR INTERPOLATION CCLW NIBBLE G CODE", "G03"},
                                       {"G CODE(S) TO TURN ON NIBBLE MODE", kPairNotValid},
                                       {"M CODE(S) TO TURN ON NIBBLE MODE", kPairNotValid},
                                       {"G CODE(S) TO TURN OFF NIBBLE MODE", kPairNotValid},
                                       {"M CODE(S) TO TURN OFF NIBBLE MODE", kPairNotValid},
                                       {"G CODE(S) FOR INITIAL PUNCH OF NIBBLE CYCLE", kPairNotValid},
                                       {"M CODE(S) FOR INITIAL PUNCH OF NIBBLE CYCLE", kPairNotValid},
                                       {"MAXIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLE", max},
                                       {"MINIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLE", min},
                                       {"CIRCLE CENTER REFERENCE BLOCK G CODE", kNotValid}});
}

std::string punch_time(const std::string &feed, const std::string &hits)
{
    return entry_screen(
        "PUNCH TIME CALCULATION PARAMETERS",
        {{"FEED RATE USED FOR POSITIONING TIME CALCULATIONS", feed}, {"NUMBER OF HITS PER MINUTE", hits}});
}

TEST(CycleSessions, PunchCyclesWithEveryDefaultThenRadiusAndAngleNibblingAndAtangl)
{
    const std::string dir = make_dir("work");
    // A new mill becomes a punch; its punch cycles are made valid and every other answer taken as
    // offered.
    ZarvRun r =
        run_zarv({}, create_file("golden_inch") + "1\n4\n1\n" + std::string(8, '\n') + save_and_end(false), {dir, {}});
    EXPECT_EQ(r.status, 0);
    std::string want = session_created() + edit_menu(kName, 1) + type_menu(3) +
                       valid_menu("PUNCH CYCLES AVOID,PUNCH,STEP,SCALOP", 2) + nibble_types(1) +
                       punch_parameters(false, 1) + nibble_codes("99.9990", ".0010") + punch_parameters(false, 2) +
                       entry_screen(kSingleTitle, {{"G CODE(S) TO PUNCH SINGLE HOLE", kPairNotValid},
                                                   {"M CODE(S) TO PUNCH SINGLE HOLE", kPairNotValid},
                                                   {"G CODE(S) TO POSITION AND DONT PUNCH", kPairNotValid},
                                                   {"M CODE(S) TO POSITION AND DONT PUNCH", kPairNotValid}}) +
                       punch_parameters(false, 3) + valid_menu("PUNCH CYCLE PARAMETER ATANGL", 2) +
                       punch_time("RAPID FEED RATE", "180") + edit_menu(kName, 2, "PUNCH") + session_filed();
    expect_screens(r.out, want);
    // The punch type's resets (type 2, Z and K not valid, the letters X, Y, -, I, J, -, -, -, -)
    // and the punch cycles: valid, the postprocessor generating the punches.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I1,2", "+I881,2", "+I884,2", "+I1424,1", "+I1425,1", "+I1647,1", "+C11,",
                                        "+C14,", "+C15,", "+C16,", "+C17,"}));

    // The same punch again: radius and angle output, the nibble codes (ON left not valid: no
    // second code; the circle centre reference), circular interpolation made linear, the formats
    // of radius, angles, punch diameter and centre distance, ATANGL made valid, programmed feed.
    const std::string input = load_file("golden_inch") + "1\n\n\n3\n" +
                              "1\n4\n\n12\n\n\n" // nibble codes
                              "3\n2\n"           // circular nibble parameters: arcs linear
                              "\n"               // parameters done
                              "\n\n\n\n\n"       // formats 4, 5, 6, 16; not driven tangent
                              "\n"               // format 61
                              "1\n\n"            // ATANGL valid, its format
                              "1\n\n" +          // programmed feed rate
                              save_and_end(true);
    r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string circular = pad("ALL VALID ARCS WILL BE OUTPUT AS CIRCULAR", 50) + "INTERPOLATION BLOCKS";
    want = edited_file_screens(kName) + edit_menu(kName, 1, "PUNCH") + type_menu(4) +
           valid_menu("PUNCH CYCLES AVOID,PUNCH,STEP,SCALOP", 1) + nibble_types(1) + punch_parameters(true, 1) +
           nibble_codes("99.9990", ".0010") + code_entry_screen("G CODE(S) TO TURN ON NIBBLE MODE", {"", false}) +
           nibble_codes("99.9990", ".0010") + code_entry_screen("CIRCLE CENTER REFERENCE BLOCK G CODE", {"", false}) +
           nibble_codes("99.9990", ".0010") + punch_parameters(true, 2) +
           menu_screen("    CIRCULAR INTERPOLATION VALIDITY", {circular, "ALL ARCS WILL BE OUTPUT LINEARLY"}, 1, true,
                       70) +
           punch_parameters(true, 4) + format_screen("RADIUS PARAMETER FOR NIBBLING", axis_format("I")) +
           format_screen("CIRCULAR NIBBLING START ANGLE, LINEAR MOTION ANGLE", axis_format("J")) +
           format_screen("CIRCULAR ANGLE, DELTA DEGREES", axis_format("")) +
           format_screen("PUNCH DIAMETER", axis_format("Q")) +
           yes_no_menu("WILL TOOL BE DRIVEN TANGENT TO THE PART GEOMETRY?", 2, true) +
           format_screen("DISTANCE PARAMETER BETWEEN NIBBLE PUNCH CENTERS",
                         {"Q", 7, 4, kLeadingTrailing, "PLUS AND MINUS", true, false}) +
           valid_menu("PUNCH CYCLE PARAMETER ATANGL", 2) + format_screen("ATANGL FORMAT DEFINITION", axis_format("C")) +
           punch_time("RAPID FEED RATE", "180") + punch_time("PROGRAMMED FEED RATE", "180") +
           edit_menu(kName, 2, "PUNCH") + session_filed(true);
    expect_screens(r.out, want);
    // Against a new file loaded and saved unchanged: the punch type's resets, of which format 6
    // (I(884)) is valid again with formats 4, 5 and 16 (I(894)); nibble type 3 in I(1424) and
    // I(1647); format 61 valid (I(939)); ATANGL valid with address C; programmed feed; arcs
    // linear, so no plane code of circular interpolation is in use (I(1402)) and the plane select
    // group 4 goes with it. The circle centre reference code confirmed as it stood leaves L(726).
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file("golden_inch_loaded.mdfa")),
              (std::vector<std::string>{"+I1,2", "+I881,2", "+I894,1", "+I900,1", "+I939,1", "+I1424,3", "+I1425,1",
                                        "+I1647,3", "+I1707,2", "+C11,", "+C14,", "+C15,", "+C16,", "+C17,", "+C30,C",
                                        "+L470,F", "-I1402", "-I3377"}));
}

// ---- the editors' rules in process --------------------------------------------------------------

using md::C;
using md::I;
using md::L;
using md::Lt;
using md::M;
using md::R;

class Cycles : public md_test::PassTest {
protected:
    void SetUp() override
    {
        md_test::PassTest::SetUp();
        md_test::abort_at_end_of_input();
        fresh_pass();
    }
    /* A fresh pass with CYCLE valid, as the cycle editors are reached (the data as they stand). */
    static void fresh_pass()
    {
        md_test::PassTest::fresh_pass();
        I(kCycleValid) = 1;
        md::renew_data();
    }
};

int32_t &code_validity(int n) { return I(kCodeValid + n); }
std::string code_text(int n) { return std::string(C(kCodeText + n).trimmed()); }

TEST_F(Cycles, CycleNotValidCountersinkCopiesAndTheContouringQuestion)
{
    // CYCLE turned not valid, run as its menu runs it: the parameter formats 10 to 16 not valid,
    // but for a format that another setting outputs: format 14 (I(892)) while a four-axis wire EDM
    // outputs its wire height there (L(730), true by default on every machine); while the constant
    // surface speed is in use (SPINDL and SFM valid), the start-up format I(683) while the radius
    // (L(410)) or the diameter (L(728)) is required and format 12 while the CSS maximum RPM goes
    // in the one CSS block (L(685)) with MAXRPM valid (I(1058)); format 16 while a punch's punch
    // cycles output the punch diameter (radius and angle nibbling, I(1424) = 3). Off a punch the
    // punch cycles' validity (I(1425)) goes with CYCLE turned off; on a punch it is the punch
    // set-up's answer, which CYCLE leaves. CYCLE confirmed not valid changes nothing: the formats
    // keep what the output validation set.
    enum Machine { kMillMachine, kTwoAxisEdm, kFourAxisEdm, kPunchMachine };
    const struct {
        const char *what;
        Machine machine;
        int32_t cycle_before; /* I(830) */
        bool wire_height, css, radius, diameter;
        int32_t startup_format;
        bool one_block;
        int32_t maxrpm;
        int32_t nibbling;      /* I(1424) of a punch */
        std::vector<int> kept; /* the formats left valid */
        int32_t punch_cycles;  /* I(1425) afterwards, 1 before */
    } cases[] = {
        {"four-axis EDM, wire height output", kFourAxisEdm, 1, true, false, false, false, 10, false, 2, 0, {14}, 2},
        {"four-axis EDM, no wire height", kFourAxisEdm, 1, false, false, false, false, 10, false, 2, 0, {}, 2},
        {"two-axis EDM, L(730) true", kTwoAxisEdm, 1, true, false, false, false, 10, false, 2, 0, {}, 2},
        {"mill, L(730) true", kMillMachine, 1, true, false, false, false, 10, false, 2, 0, {}, 2},
        {"mill confirmed not valid, nothing else output", kMillMachine, 2, false, false, false, false, 10, false, 2,
         0, {10, 11, 12, 13, 14, 15, 16}, 1},
        {"CSS diameter required", kMillMachine, 1, false, true, false, true, 10, false, 2, 0, {10}, 2},
        {"CSS diameter required, SFM and SMM not valid", kMillMachine, 1, false, false, false, true, 10, false, 2, 0,
         {}, 2},
        {"CSS radius required, in format 13", kMillMachine, 1, false, true, true, false, 13, false, 2, 0, {13}, 2},
        {"MAXRPM in the one CSS block", kMillMachine, 1, false, true, false, false, 10, true, 1, 0, {12}, 2},
        {"MAXRPM in the one CSS block, SFM and SMM not valid", kMillMachine, 1, false, false, false, false, 10, true,
         1, 0, {}, 2},
        {"one CSS block, MAXRPM not valid", kMillMachine, 1, false, true, false, false, 10, true, 2, 0, {}, 2},
        {"MAXRPM in a block of its own", kMillMachine, 1, false, true, false, false, 10, false, 1, 0, {}, 2},
        {"punch by radius and angle, confirmed not valid", kPunchMachine, 2, true, false, false, false, 10, false, 2,
         3, {10, 11, 12, 13, 14, 15, 16}, 1},
        {"punch by radius and angle, turned off", kPunchMachine, 1, true, false, false, false, 10, false, 2, 3, {16},
         1},
        {"punch generating its punches, turned off", kPunchMachine, 1, true, false, false, false, 10, false, 2, 1, {},
         1},
        {"punch generating its punches, confirmed not valid", kPunchMachine, 2, true, false, false, false, 10, false,
         2, 1, {10, 11, 12, 13, 14, 15, 16}, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        fresh_pass();
        constexpr int32_t kTypes[] = {kMill, kWireEdm, kWireEdm, kPunch};
        constexpr int32_t kEdm[] = {0, 1, 2, 0};
        I(kMachineType) = kTypes[k.machine];
        I(kEdmAxes) = kEdm[k.machine];
        I(kPunchNibbling) = k.nibbling;
        for (int f = 10; f <= 16; ++f)
            I(kFmtValid + f) = 1;
        I(1425) = 1;
        I(kCycleValid) = k.cycle_before;
        md::set_L(730, k.wire_height);
        I(kSfmValid) = k.css ? 1 : 2;
        md::set_L(410, k.radius);
        md::set_L(728, k.diameter);
        I(683) = k.startup_format;
        md::set_L(685, k.one_block);
        I(1058) = k.maxrpm;
        console_run("2\n", [] { ed::run_deriving(cyc100_); });
        for (int f = 10; f <= 16; ++f) {
            const bool kept = std::find(k.kept.begin(), k.kept.end(), f) != k.kept.end();
            EXPECT_EQ(I(kFmtValid + f), kept ? 1 : 2) << "format " << f;
        }
        EXPECT_EQ(I(1425), k.punch_cycles);
    }
    fresh_pass();

    // CYCLE/DRILL,DWELL (code 21) edited is copied into its countersink code 29, confirmed it is
    // not (code 29 set apart stays); CYCLE/DRILL,DEEP (23) into nothing.
    C(kCodeText + 29).set("G98");
    code_validity(29) = 0;
    console_run("3\n\n\n", [] { ed::run_deriving(cyc210_); });
    EXPECT_EQ(code_text(29), "G98");
    EXPECT_EQ(code_validity(29), 0);
    console_run("3\n1\nG99\n\n\n", [] { ed::run_deriving(cyc210_); });
    EXPECT_EQ(code_text(21), "G99");
    EXPECT_EQ(code_text(29), "G99");
    EXPECT_EQ(I(kCodeLength + 29), 3);
    EXPECT_EQ(code_validity(29), 1);
    const std::string before = std::string(md::c_area(md::c_start(493 + 24), 24 * 31).view());
    C(kCodeText + 23).set("G73");
    code_validity(23) = 1;
    console_run("5\n\n\n", [] { ed::run_deriving(cyc210_); });
    C(kCodeText + 23).set("");
    EXPECT_EQ(std::string(md::c_area(md::c_start(493 + 24), 24 * 31).view()), before); // codes 24 to 54

    // CYCLE/MILL made not valid: no contouring question.
    C(kCodeText + 51).set("G79");
    code_validity(51) = 1;
    std::string out = console_run("1\n2\n\n\n", [] { ed::run_deriving(cyc240_); });
    EXPECT_EQ(code_validity(51), 0);
    EXPECT_EQ(count_in(out, "CONTOURING"), 0u);
    EXPECT_EQ(I(132), 1);
    // CYCLE/MILL,OPTION: never a question, whatever its validity holds (2 from a file, 1 made).
    code_validity(52) = 2;
    out = console_run("2\n\n\n", [] { ed::run_deriving(cyc240_); });
    code_validity(52) = 0;
    out += console_run("2\n2\n\n\n", [] { ed::run_deriving(cyc240_); });
    EXPECT_EQ(code_validity(52), 1);
    EXPECT_EQ(count_in(out, "CONTOURING"), 0u);
}

TEST_F(Cycles, OldRetractTypeSpreadOnceRaptoCompensationAndTheRetractPlaneTypes)
{
    // The old RTRCTO type of older data spread into its 37 entries while CYCLE is valid, then
    // marked done (-1), once: as an upgrade makes the data consistent, or where CYCLE turns valid;
    // the parameters entered and left with the data as they stand spread nothing. A new file
    // (CYCLE not valid) keeps its 0 until CYCLE turns valid.
    I(129) = 2;
    console_run("14\n", [] { ed::run_deriving(cyc200_); });
    EXPECT_EQ(I(129), 2);
    EXPECT_EQ(I(1430), 0);
    ed::make_consistent();
    for (int n = 1429; n <= 1465; ++n)
        ASSERT_EQ(I(n), 2) << n;
    EXPECT_EQ(I(129), -1);
    I(1440) = 5;
    ed::make_consistent();
    EXPECT_EQ(I(1440), 5);
    md_test::PassTest::fresh_pass();
    ed::make_consistent();
    EXPECT_EQ(I(129), 0);
    I(kCycleValid) = 1;
    ed::settle();
    EXPECT_EQ(I(129), -1);
    console_run("4\n\n\n", [] { ed::run_deriving(cyc330_); });
    EXPECT_EQ(I(1430), 3);

    // RAPTO type 6: all 37 entries 5, the compensation factor asked for, the menu again with the
    // default it had on entry; then type 5 (time only) leaves format 10 not valid.
    I(93) = 0;
    I(kFmtValid + 10) = 1;
    std::string out = console_run("6\n0.5\n5\n", [] { ed::run_deriving(cyc310_); });
    EXPECT_EQ(R(1214), 0.5);
    EXPECT_NE(out.find(rapto_menu(1, "0.0000") + real_prompt("RAPTO COMPENSATION FACTOR     ", pad("0.0000", 12)) +
                       rapto_menu(1, ".5000")),
              std::string::npos)
        << out;
    for (int n = 92; n <= 128; ++n)
        ASSERT_EQ(I(n), 4) << n;
    EXPECT_EQ(I(kFmtValid + 10), 2);

    // RTRCTO type 1 twice: its G code screen once. Then 3 (its format), 1 again: type 1's
    // validities follow the last answer (format 12 not valid, group 9 valid) with no second screen.
    I(1430) = 0;
    out = console_run("2\n\n2\n", [] { ed::run_deriving(cyc330_); });
    EXPECT_EQ(count_in(out, "AUTOMATIC RETRACT PLANE G-CODES"), 1u);
    EXPECT_EQ(I(1430), 1);
    EXPECT_EQ(I(kGroupValid + 9), 1);
    for (int n = 1429; n <= 1465; ++n)
        I(n) = 0;
    out = console_run("2\n\n4\n\n2\n\n", [] { ed::run_deriving(cyc330_); });
    EXPECT_EQ(count_in(out, "RTRCTO OUTPUT FORMATS"), 1u);
    EXPECT_EQ(count_in(out, "AUTOMATIC RETRACT PLANE G-CODES"), 1u);
    EXPECT_EQ(I(kFmtValid + 12), 2);
    EXPECT_EQ(I(kGroupValid + 9), 1);
    for (int n = 1429; n <= 1465; ++n)
        ASSERT_EQ(I(n), 1) << n;
    // Time only: group 9 and format 12 not valid.
    console_run("6\n\n", [] { ed::run_deriving(cyc330_); });
    EXPECT_EQ(I(kGroupValid + 9), 0);
    EXPECT_EQ(I(kFmtValid + 12), 2);
    // A type from a file that marks no item: an empty answer changes nothing.
    for (int n = 1429; n <= 1465; ++n)
        I(n) = 9;
    out = console_run("\n", [] { ed::run_deriving(cyc330_); });
    EXPECT_EQ(I(1430), 9);
    EXPECT_EQ(out, rtrcto_menu(0));
}

TEST_F(Cycles, SpindleAxisExchangeOfTheFormatsAndTheAxisScreens)
{
    // Spindle axis Y: the RAPTO format takes Y's character and gives the edited one back to Y.
    I(1079) = 2;
    C(312).set("S");
    I(93) = 0;
    I(kFmtValid + 10) = 1; // RAPTO in the cycle block, its format valid
    std::string out = console_run("1\n1\nT\n\n", [] { ed::run_deriving(cyc310_); });
    EXPECT_NE(out.find(format_screen("     RAPTO OUTPUT FORMATS", axis_format("S"))), std::string::npos) << out;
    EXPECT_EQ(C(312).trimmed(), "T");
    EXPECT_EQ(C(kFmtAddress + 10).trimmed(), "T");
    EXPECT_EQ(C(311).trimmed(), "R");
    EXPECT_EQ(C(313).trimmed(), "R");

    // No axis (a file's 0): the format is edited as it stands and no axis's characters change.
    I(1079) = 0;
    C(kFmtAddress + 10).set("W");
    out = console_run("1\n\n", [] { ed::run_deriving(cyc310_); });
    EXPECT_NE(out.find(format_screen("     RAPTO OUTPUT FORMATS", axis_format("W"))), std::string::npos) << out;
    EXPECT_EQ(C(311).trimmed(), "R");
    EXPECT_EQ(C(312).trimmed(), "T");
    EXPECT_EQ(C(313).trimmed(), "R");

    // The axis screens: X made valid and the default; Z's FEDTO character needs format 11 valid;
    // X's RAPTO character changed; leaving loads formats 10 to 14 from X's characters.
    I(kFmtValid + 11) = 2;
    out = console_run("1\n1\n4\n1\n\n"
                      "12\n"
                      "1\nP\n\n",
                      [] { ed::run_deriving(cyc410_); });
    EXPECT_EQ(I(1134), 1);
    EXPECT_EQ(I(1079), 1);
    EXPECT_NE(out.find(menu_screen("", {"VALID", "NOT VALID"}, 2, false)), std::string::npos) << out;
    EXPECT_NE(out.find(menu_screen("DEFAULT CYCLE SPINDLE AXIS", {"X AXIS", "Y AXIS", "Z, W OR V AXIS"}, 0, false)),
              std::string::npos);
    EXPECT_NE(out.find(status_row("DEFAULT CYCLE SPINDLE AXIS", "X AXIS")), std::string::npos);
    EXPECT_EQ(count_in(out, "SPECIFIED SPINDLE AXIS HAS NOT BEEN MADE VALID    \n"), 1u);
    EXPECT_NE(out.find(char_prompt(pad("RAPID CLEARANCE POINT CHARACTER X AXIS", 50), "R")), std::string::npos);
    EXPECT_EQ(C(311).trimmed(), "P");
    EXPECT_EQ(C(kFmtAddress + 10).trimmed(), "P");
    EXPECT_EQ(C(kFmtAddress + 11).trimmed(), "X"); // FEDTO of X
    EXPECT_EQ(C(kFmtAddress + 12).trimmed(), "K");

    // A default axis that is not valid shows as not assigned.
    I(1134) = 2;
    out = console_run("\n\n", [] { ed::run_deriving(cyc410_); });
    EXPECT_NE(out.find(status_row("DEFAULT CYCLE SPINDLE AXIS", "SPINDLE AXIS NOT ASSIGNED")), std::string::npos);
}

TEST_F(Cycles, BoreParametersShareFormat16AndDwellSecondsPlaces)
{
    I(956) = 1;
    I(957) = 1;
    I(kFmtValid + 16) = 1;
    console_run("1\n", [] { ed::run_deriving(cyc370_); });
    EXPECT_EQ(I(956), 0);
    EXPECT_EQ(I(kFmtValid + 16), 1); // BORE/BACK still output
    console_run("1\n", [] { ed::run_deriving(cyc380_); });
    EXPECT_EQ(I(kFmtValid + 16), 2);
    std::string out = console_run("2\n\n", [] { ed::run_deriving(cyc380_); });
    EXPECT_EQ(I(957), 1);
    EXPECT_EQ(I(kFmtValid + 16), 1);
    EXPECT_NE(out.find("     BORE/BACK PARAMETER OUTPUT FORMATS"), std::string::npos);

    // The seconds limits show two more places than I(1023) for a factor of 60, three for 100.
    struct Case {
        double factor;
        std::string max;
    };
    for (const Case &k : {Case{60.0, "999.999900"}, Case{100.0, "999.9999000"}}) {
        R(1090) = k.factor;
        out = console_run("2\n\n\n", [] { ed::run_deriving(cyc340_); });
        EXPECT_NE(out.find(status_row("MAXIMUM SECONDS DWELL", k.max)), std::string::npos) << k.factor;
    }
    // Not tape controlled: format 15 not valid.
    out = console_run("1\n", [] { ed::run_deriving(cyc340_); });
    EXPECT_EQ(I(133), 0);
    EXPECT_EQ(I(kFmtValid + 15), 2);
}

/* What an editor says when another setting holds format k. */
std::string held_by(int k, const std::string &holder, const std::string &editor)
{
    return "\n  FORMAT " + std::to_string(k) + " IS IN USE FOR " + holder + "; " + editor + " LEAVES IT UNCHANGED\n\n";
}

TEST_F(Cycles, StepAnswersLeaveTheWireHeightFormatOfAFourAxisEdm)
{
    // Format 14 is the step modifier and, on a four-axis wire EDM (I(1709) = 2) that outputs it
    // (L(730)), the wire height parameter, here H (format 14's address and the Z axis's step
    // modifier character, C(347), as the EDM set-up stores them). A step answer without the
    // modifier makes it not valid (I(892) = 2) and, for NOT TAPE CONTROLLED, clears its trailing
    // characters (L(491)), unless the wire height uses it; the answers that output the modifier
    // (3 both, 4 SWINC "(FI" with ")") leave it whole with a line, unless the wire height does
    // not use it. Answers: 1 not tape controlled; 2 the step alone, its format and modality left
    // as they are; 3 and 4 the same, with the formats as they are. Each answer changes the step's
    // type (from the step alone for 1, from not tape controlled for the others).
    enum Machine { kMillMachine, kTwoAxisEdm, kFourAxisEdm };
    const struct {
        const char *what;
        Machine machine;
        bool wire_height;
        const char *answers;
        int32_t modifier;     /* I(892) afterwards */
        bool trailing;        /* L(491) afterwards */
        const char *address;  /* format 14's address and the Z axis's modifier character */
        bool said;
    } cases[] = {
        {"four-axis EDM, the step alone", kFourAxisEdm, true, "2\n\n\n", 1, true, "H", false},
        {"four-axis EDM, not tape controlled", kFourAxisEdm, true, "1\n", 1, true, "H", false},
        {"four-axis EDM, step and modifier", kFourAxisEdm, true, "3\n\n\n", 1, true, "H", true},
        {"four-axis EDM, SWINC", kFourAxisEdm, true, "4\n\n", 1, true, "H", true},
        {"four-axis EDM without the wire height, the step alone", kFourAxisEdm, false, "2\n\n\n", 2, true, "H",
         false},
        {"four-axis EDM without the wire height, SWINC", kFourAxisEdm, false, "4\n\n\n", 1, true, "(FI", false},
        {"two-axis EDM, SWINC", kTwoAxisEdm, true, "4\n\n\n", 1, true, "(FI", false},
        {"mill, the step alone", kMillMachine, true, "2\n\n\n", 2, true, "H", false},
        {"mill, not tape controlled", kMillMachine, true, "1\n", 2, false, "H", false},
        {"mill, SWINC", kMillMachine, true, "4\n\n\n", 1, true, "(FI", false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        fresh_pass();
        constexpr int32_t kTypes[] = {kMill, kWireEdm, kWireEdm};
        constexpr int32_t kEdm[] = {0, 1, 2};
        I(kMachineType) = kTypes[k.machine];
        I(kEdmAxes) = kEdm[k.machine];
        md::set_L(kWireHeightOutput, k.wire_height);
        I(kFmtValid + 14) = 1;
        C(kFmtAddress + 14).set("H");
        C(347).set("H");
        md::set_L(kFmtTrailRequired + 14, true);
        I(kCycleStep) = k.answers[0] == '1' ? 1 : 0;
        const std::string out = console_run(k.answers, [] { ed::run_deriving(cyc350_); });
        EXPECT_EQ(I(kFmtValid + 13), k.answers[0] == '1' ? 2 : 1);
        EXPECT_EQ(I(kFmtValid + 14), k.modifier);
        EXPECT_EQ(Lt(kFmtTrailRequired + 14), k.trailing);
        EXPECT_EQ(C(kFmtAddress + 14).trimmed(), k.address);
        EXPECT_EQ(C(347).trimmed(), k.address);
        EXPECT_EQ(count_in(out, held_by(14, "WIRE HEIGHT DISTANCE PARAMETER", "CYCLE")), k.said ? 1u : 0u) << out;
        if (k.said) {
            EXPECT_EQ(out.find("FEED INCREMENT MODIFIER (STEP) FORMAT"), std::string::npos);
            EXPECT_EQ(out.find("FEED INCREMENT FOR CYCLE/DRILL,BRKCHP,STEP,N"), std::string::npos);
            EXPECT_TRUE(C(kFmtTrail + 14).blank());
        }
    }

    // A character of the spindle axis changed in the axis screens gives its format (output by
    // its parameter) the axis's characters, but not the wire height's format 14; the screens left
    // as they were shown change no format's address. Here the step and its modifier are output.
    for (const bool wire_height : {true, false}) {
        SCOPED_TRACE(wire_height ? "the wire height output" : "no wire height");
        fresh_pass();
        I(kMachineType) = kWireEdm;
        I(kEdmAxes) = 2;
        md::set_L(kWireHeightOutput, wire_height);
        I(kCycleStep) = 2;
        I(kFmtValid + 13) = 1;
        I(kFmtValid + 14) = 1;
        C(kFmtAddress + 14).set("H");
        C(kFmtAddress + 13).set("H");
        md::renew_data(); // the data as they stand
        console_run("\n\n", [] { ed::run_deriving(cyc410_); });
        EXPECT_EQ(C(kFmtAddress + 14).trimmed(), "H");
        EXPECT_EQ(C(kFmtAddress + 13).trimmed(), "H");
        // the Z axis's step and step modifier characters
        console_run("\n14\nS\n15\nT\n\n", [] { ed::run_deriving(cyc410_); });
        EXPECT_EQ(C(344).trimmed(), "S");
        EXPECT_EQ(C(347).trimmed(), "T");
        EXPECT_EQ(C(kFmtAddress + 13).trimmed(), "S");
        EXPECT_EQ(C(kFmtAddress + 14).trimmed(), wire_height ? "H" : "T");
    }
}

TEST_F(Cycles, ParametersLeftOutKeepTheFormatsTheConstantSurfaceSpeedOutputs)
{
    // An answer that leaves a cycle parameter (or the punch diameter) out makes its format not
    // valid, but for a format another setting outputs: while the constant surface speed is in
    // use (SFM valid), its start-up format I(683) while the radius (L(410)) or the diameter
    // (L(728)) is required, and format 12 while MAXRPM (I(1058) valid) goes in the one CSS block
    // (L(685)); a punch's punch diameter, format 16, while its punch cycles nibble by radius and
    // angle. Each answer is given with that setting on, and again with it off; each changes its
    // parameter (from an output type: RAPTO, FEDTO and RTRCTO in the cycle block, the dwell, the
    // step and its modifier, NODRAG or BORE/BACK output).
    enum Css { kRadius, kDiameter, kMaxRpmInOneBlock, kPunchDiameter };
    using Editor = void (*)();
    const struct {
        const char *what;
        Editor editor;
        const char *answers;
        int32_t format;
        Css css;
    } cases[] = {
        {"RAPTO not output", cyc310_, "2\n", 10, kDiameter},
        {"RAPTO for time only", cyc310_, "5\n", 10, kRadius},
        {"FEDTO for time only", cyc320_, "5\n", 11, kDiameter},
        // type 0, then confirmed
        {"RTRCTO after the cycle block", cyc330_, "1\n\n", 12, kMaxRpmInOneBlock},
        // type 1, its G code screen, then confirmed
        {"RTRCTO by the automatic retract G code", cyc330_, "2\n\n\n", 12, kMaxRpmInOneBlock},
        {"RTRCTO for time only", cyc330_, "6\n\n", 12, kDiameter},
        {"dwell not tape controlled", cyc340_, "1\n", 15, kRadius},
        {"step not tape controlled", cyc350_, "1\n", 13, kDiameter},
        // the step alone: its format and modality as they are; the modifier's format 14 off
        {"step without its modifier", cyc350_, "2\n\n\n", 14, kRadius},
        {"NODRAG not tape controlled, BORE/BACK neither", cyc370_, "1\n", 16, kDiameter},
        {"BORE/BACK not tape controlled on a punch, NODRAG neither", cyc380_, "1\n", 16, kPunchDiameter},
        // punch cycles valid, the control interpolating made the postprocessor generating the
        // punches (the answer that derives the punch diameter's format), every other screen as
        // offered
        {"punches generated: no punch diameter",
         [] {
             I(kMachineType) = kPunch;
             I(kPunchNibbling) = 2;
             md::renew_data();
             ed::run_deriving(cyc500_);
         },
         "\n1\n\n\n\n\n\n\n\n", 16, kRadius},
    };
    for (const auto &k : cases) {
        for (const bool css : {true, false}) {
            SCOPED_TRACE(std::string(k.what) + (css ? ", held by the CSS" : ", CSS off"));
            for (int f = 10; f <= 16; ++f)
                I(kFmtValid + f) = 1;
            md::set_L(kFmtTrailRequired + 13, true);
            for (int n = 55; n <= 128; ++n)
                I(n) = 0; // FEDTO and RAPTO in the cycle block
            for (int n = 1429; n <= 1465; ++n)
                I(n) = 2; // RTRCTO in the cycle block
            I(kCycleDwell) = 1;
            I(kCycleStep) = 2; // the step and its modifier
            I(956) = k.editor == cyc370_ ? 1 : 0;
            I(957) = k.editor == cyc380_ ? 1 : 0;
            I(1425) = 1;
            I(kPunchNibbling) = 1;
            I(kSfmValid) = 1;
            if (k.css == kPunchDiameter) {
                I(kMachineType) = css ? kPunch : kMill;
                I(kPunchNibbling) = 3;
            }
            I(683) = k.css == kMaxRpmInOneBlock ? 10 : k.format;
            md::set_L(410, css && k.css == kRadius);
            md::set_L(728, css && k.css == kDiameter);
            md::set_L(685, css && k.css == kMaxRpmInOneBlock);
            I(1058) = css && k.css == kMaxRpmInOneBlock ? 1 : 2;
            md::renew_data(); // the data as they stand
            console_run(k.answers, [&k] { ed::run_deriving(k.editor); });
            EXPECT_EQ(I(kFmtValid + k.format), css ? 1 : 2);
            if (k.format == 13) { // the step's trailing characters go with its format
                EXPECT_EQ(Lt(kFmtTrailRequired + 13), css);
            }
        }
    }
}

TEST_F(Cycles, ParametersOutputInAFormatAnotherSettingHoldsLeaveItWithALine)
{
    // An answer that outputs a cycle parameter in a format that another setting holds leaves the
    // format as it is (its address here), opens no format editor for it and says so; with that
    // setting off, the format is the parameter's: valid, edited (RAPTO's with the Z axis's
    // character R).
    const struct {
        const char *what;
        void (*holder)(bool on);
        void (*editor)();
        const char *answers;
        int32_t k;
        const char *address, *address_off; /* format k's address afterwards, held and not */
        const char *name, *screen;
    } cases[] = {
        {"RAPTO in the cycle block, the CSS start-up diameter in format 10",
         [](bool on) {
             I(kSfmValid) = 1;
             md::set_L(728, on);
             I(kFmtValid + 10) = on ? 1 : 2;
             for (int n = 92; n <= 128; ++n)
                 I(n) = 1; // RAPTO not output until the answer
         },
         cyc310_, "1\n\n", 10, "X", "R", "CONSTANT SURFACE SPEED", "     RAPTO OUTPUT FORMATS"},
        {"NODRAG output, a punch's punch diameter in format 16",
         [](bool on) {
             I(kMachineType) = on ? kPunch : kMill;
             I(1425) = 1;
             I(kPunchNibbling) = 3;
             I(kFmtValid + 16) = on ? 1 : 2;
         },
         cyc370_, "2\n\n", 16, "X", "X", "PUNCH DIAMETER", "     NODRAG ORIENT OUTPUT FORMATS"},
    };
    for (const auto &k : cases) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::string(k.what) + (on ? "" : ", not held"));
            fresh_pass();
            k.holder(on);
            C(kFmtAddress + k.k).set("X");
            const std::string out = console_run(k.answers, [&k] { ed::run_deriving(k.editor); });
            EXPECT_EQ(I(kFmtValid + k.k), 1);
            EXPECT_EQ(C(kFmtAddress + k.k).trimmed(), on ? k.address : k.address_off);
            EXPECT_EQ(count_in(out, held_by(k.k, k.name, "CYCLE")), on ? 1u : 0u) << out;
            EXPECT_EQ(count_in(out, k.screen), on ? 0u : 1u);
        }
    }
}

TEST_F(Cycles, CutcomNotValidStartupAgiecutVectorsAndPlacementsFromAFile)
{
    // Made not valid, as the command menu runs it: group 6 goes (group 4, plane select, is the
    // motion control's rule). Confirmed not valid, group 6 stays as it is.
    I(783) = 1;
    I(kGroupValid + 6) = 1;
    md::renew_data(); // the data as they stand
    console_run("2\n", [] { ed::run_deriving(ccm100_); });
    EXPECT_EQ(I(kGroupValid + 6), 0);
    I(kGroupValid + 6) = 1;
    md::renew_data();
    console_run("\n", [] { ed::run_deriving(ccm100_); });
    EXPECT_EQ(I(kGroupValid + 6), 1);

    // I,J start-up chosen: X and Y address-only formats 21 and 22; the plane, linear, diameter and
    // radius words not valid; both placements immediately and no start-up distance. An answer
    // given to one of these afterwards stands (here the ON placement WITH NEXT MOTION and the
    // start-up distance programmable) until the type or CUTCOM's validity changes again.
    I(783) = 1;
    md::renew_data();
    std::string out = console_run("\n2\n5\n\n\n"
                                  "1\n1\n5\n1\n\n\n",
                                  [] { ed::run_deriving(ccm100_); });
    for (int e = 1109; e <= 1114; ++e)
        EXPECT_EQ(I(e), 2) << e;
    EXPECT_EQ(count_in(out, status_row("CODE FOR XYPLAN", kNotValid)), 2u) << out; // after choosing it too
    EXPECT_EQ(count_in(out, status_row("HOW SHOULD CUTCOM/ON CODES BE OUTPUT?", "IMMEDIATELY")), 1u);
    EXPECT_EQ(count_in(out, status_row("HOW SHOULD CUTCOM/OFF CODES BE OUTPUT?", "IMMEDIATELY")), 3u);
    EXPECT_EQ(count_in(out, status_row("IS START-UP DISTANCE REGISTER PROGRAMMABLE?", "NO")), 2u);
    EXPECT_NE(out.find(format_screen("     FORMAT FOR CUTCOM DISTANCE WORD", axis_format("Z"))), std::string::npos);
    EXPECT_EQ(I(990), 1);
    EXPECT_EQ(I(991), 2);
    EXPECT_EQ(I(kFmtValid + 23), 1);
    EXPECT_EQ(I(kFmtValid + 21), 1);
    EXPECT_EQ(I(kFmtValid + 22), 1);
    EXPECT_EQ(C(kFmtAddress + 21).trimmed(), "X");
    EXPECT_EQ(C(kFmtAddress + 22).trimmed(), "Y");
    EXPECT_TRUE(Lt(kFmtAddressOnly + 21));
    EXPECT_TRUE(Lt(kFmtAddressOnly + 22));
    EXPECT_EQ(I(kFmtSign + 21), 1);

    // AGIECUT: its own five codes, codes 107, 109, 110 not valid with their words at 1; the
    // divided first and last contour with its length.
    I(1105) = 3;
    out = console_run("\n4\n\n6\n1\n0.25\n\n", [] { ed::run_deriving(ccm100_); });
    EXPECT_NE(
        out.find(entry_screen("    CUTCOM CONTROLLED BY G-GODES (AGIECUT)", {{"CODE FOR STARTUP", "G43"},
                                                                             {"CODE FOR OFF", "G40"},
                                                                             {"CODE FOR 1ST POINT", "G40"},
                                                                             {"CODE FOR 2ND POINT", "G44"},
                                                                             {"CODE FOR CONTINUOUS CHANGE", "G42"}})),
        std::string::npos)
        << out;
    for (int n : {107, 109, 110})
        EXPECT_EQ(code_validity(n), 0) << n;
    for (int e : {1105, 1107, 1108})
        EXPECT_EQ(I(e), 1) << e;
    // the length 0.019 / 25.4 shown whole, not to I(214)'s four places (0.0007)
    EXPECT_NE(out.find(yes_no_menu("", 2, false) +
                       real_prompt(pad("DIVIDE FIRST & LAST CONTOUR?", 50), "0.0007480314960629921")),
              std::string::npos)
        << out;
    EXPECT_EQ(I(8011), 1);
    EXPECT_EQ(M(55), 0.25);
    EXPECT_NE(out.find(status_row("DIVIDE FIRST & LAST CONTOUR?", "YES")), std::string::npos);

    // P and V codes (type 5): the P code as format 21, format 22 not valid, the P code and its
    // two numbers 41 and 42, group 6 not valid, the offset register asked for at once.
    I(kFmtValid + 21) = 2;
    I(kFmtValid + 22) = 1;
    I(kFmtValid + 29) = 2;
    I(kGroupValid + 6) = 1;
    R(106) = 42.0;
    out = console_run("\n5\n\n2\n", [] { ed::run_deriving(ccm100_); });
    EXPECT_EQ(I(958), 5);
    EXPECT_EQ(I(kFmtValid + 21), 1);
    EXPECT_EQ(I(kFmtValid + 22), 2);
    EXPECT_EQ(I(kGroupValid + 6), 0);
    EXPECT_EQ(R(106), 41.0);
    EXPECT_EQ(R(67), 41.0);
    EXPECT_EQ(R(69), 42.0);
    EXPECT_EQ(I(kFmtValid + 29), 2); // answered NO, from the YES the editor offered
    EXPECT_NE(out.find("     FORMAT FOR CUTCOM P-CODE"), std::string::npos);
    EXPECT_NE(out.find(yes_no_menu("    IS THE CUTCOM OFFSET REGISTER PROGRAMMABLE?", 1, true)), std::string::npos)
        << out;

    // P,Q vectors (type 3): formats 21 and 22 valid as P and Q of one letter, not address only;
    // format 22 takes format 21's digits, decimals and suppressions before it is edited.
    I(kFmtDigits + 21) = 5;
    I(kFmtDecimals + 21) = 2;
    I(kFmtZero + 21) = 3;
    I(kFmtSign + 21) = 2;
    md::set_L(182, true);
    md::set_L(183, true);
    out = console_run("\n3\n\n\n\n", [] { ed::run_deriving(ccm100_); });
    EXPECT_EQ(I(958), 3);
    EXPECT_EQ(C(kFmtAddress + 21).trimmed(), "P");
    EXPECT_EQ(C(kFmtAddress + 22).trimmed(), "Q");
    EXPECT_EQ(I(kFmtValid + 21), 1);
    EXPECT_EQ(I(kFmtValid + 22), 1);
    EXPECT_EQ(I(kFmtValid + 29), 2);
    EXPECT_FALSE(Lt(kFmtAddressOnly + 21));
    EXPECT_FALSE(Lt(kFmtAddressOnly + 22));
    EXPECT_EQ(I(kFmtDigits + 22), 5);
    EXPECT_EQ(I(kFmtDecimals + 22), 2);
    EXPECT_EQ(I(kFmtZero + 22), 3);
    EXPECT_EQ(I(kFmtSign + 22), 2);
    EXPECT_NE(out.find("          P,Q START AND END VECTORS"), std::string::npos);
    EXPECT_NE(out.find("     FORMAT FOR CUTCOM Q-CODE"), std::string::npos);

    // P,Q vectors: a start direction of 2 becomes 1, an end direction from a file (7) becomes 1.
    I(1701) = 2;
    I(1702) = 7;
    out = console_run("1\n2\n\n\n\n", [] { ed::run_deriving(ccm200_); });
    EXPECT_EQ(I(1701), 1);
    EXPECT_EQ(I(1702), 1);
    EXPECT_NE(out.find(status_row("THE P,Q END VECTOR DIRECTION IS", "")), std::string::npos);

    // A placement from a file outside 1 to 5: blank, its menu marks nothing and an empty answer
    // keeps it.
    I(958) = 1;
    I(990) = 9;
    out = console_run("\n1\n\n\n", [] { ed::run_deriving(ccm210_); });
    EXPECT_EQ(I(990), 9);
    EXPECT_NE(out.find(status_row("HOW SHOULD CUTCOM/ON CODES BE OUTPUT?", "")), std::string::npos);
    EXPECT_NE(out.find(menu_screen("   CUTCOM CODE PLACEMENT",
                                   {"WITH NEXT MOTION", "IMMEDIATELY", "IMMEDIATELY, REPEAT X,Y",
                                    "WITH X AND/OR Y NOT Z", "WITH X AND Y NOT Z"},
                                   0, true, 24)),
              std::string::npos);
}

/* What CUTCOM says when another command holds format k. */
std::string held(int k, const std::string &holder) { return held_by(k, holder, "CUTCOM"); }

TEST_F(Cycles, CutcomLeavesFormats21And22ToTheCommandsThatHoldThem)
{
    // Each type of compensation on data where another command holds format 21 or 22: the format
    // that is held keeps its validity and address (and CUTCOM says so where it would have taken
    // it), the other one is CUTCOM's. A command holds a format only while it is in use: THREAD's
    // FINE and variable lead while THREAD is valid (I(812)), a punch's ATANGL while its punch
    // cycles are valid (I(1425)), whose answer is then format 22's validity.
    const struct {
        const char *what;
        void (*setup)();
        std::string answers;
        int32_t valid21, valid22;
        const char *address21, *address22;
        std::vector<std::string> said;
    } cases[] = {
        {"THREAD's variable lead, G codes",
         [] { I(812) = 1, I(kIncrWord) = 1, I(kFmtValid + 22) = 1, C(kFmtAddress + 22).set("E"); }, "\n1\n\n\n", 2,
         1, "X", "E", {}},
        {"THREAD's variable lead, I,J start-up",
         [] { I(812) = 1, I(kDecrWord) = 1, I(kFmtValid + 22) = 1, C(kFmtAddress + 22).set("E"); }, "\n2\n\n\n", 1,
         1, "X", "E", {held(22, "THREAD VARIABLE LEAD")}},
        {"THREAD's FINE, P,Q vectors",
         [] { I(812) = 1, I(kFineWord) = 1, I(kFmtValid + 21) = 1, C(kFmtAddress + 21).set("F"); }, "\n3\n\n\n", 1,
         1, "F", "Q", {held(21, "THREAD FINE MODIFIER")}},
        {"FINE and DECR left from a THREAD not valid, I,J start-up",
         [] {
             I(812) = 2, I(kFineWord) = 1, I(kDecrWord) = 1;
             I(kFmtValid + 21) = I(kFmtValid + 22) = 1;
             C(kFmtAddress + 21).set("F"), C(kFmtAddress + 22).set("E");
         },
         "\n2\n\n\n", 1, 1, "X", "Y", {}},
        {"a punch's ATANGL, P and V codes",
         [] { I(kMachineType) = kPunch, I(1425) = 1, I(kFmtValid + 22) = 1, C(kFmtAddress + 22).set("C"); },
         "\n5\n\n2\n", 1, 1, "X", "C", {}},
        {"a punch's ATANGL not valid, P,Q vectors",
         [] { I(kMachineType) = kPunch, I(1425) = 1, I(kFmtValid + 22) = 2, C(kFmtAddress + 22).set("C"); },
         "\n3\n\n\n", 1, 2, "P", "C", {held(22, "PUNCH CYCLE PARAMETER ATANGL")}},
        {"a punch without its punch cycles, ATANGL left valid, P,Q vectors",
         [] { I(kMachineType) = kPunch, I(1425) = 2, I(kFmtValid + 22) = 1, C(kFmtAddress + 22).set("C"); },
         "\n3\n\n\n\n", 1, 1, "P", "Q", {}},
        {"a 2-axis EDM's secondary axes, P,Q vectors",
         [] {
             I(kMachineType) = kWireEdm, I(kEdmAxes) = 1;
             I(kFmtValid + 21) = I(kFmtValid + 22) = 1;
             C(kFmtAddress + 21).set("Q"), C(kFmtAddress + 22).set("R");
         },
         "\n3\n\n", 1, 1, "Q", "R", {held(21, "EDM SECONDARY AXES"), held(22, "EDM SECONDARY AXES")}},
        {"an EDM axis count left from an EDM on a mill, P,Q vectors",
         [] { I(kEdmAxes) = 2; }, "\n3\n\n\n\n", 1, 1, "P", "Q", {}},
        {"a 4-axis EDM's secondary axes, I,J start-up",
         [] {
             I(kMachineType) = kWireEdm, I(kEdmAxes) = 2;
             I(kFmtValid + 21) = I(kFmtValid + 22) = 1;
             C(kFmtAddress + 21).set("U"), C(kFmtAddress + 22).set("V");
         },
         "\n2\n\n\n", 1, 1, "U", "V", {held(21, "EDM SECONDARY AXES"), held(22, "EDM SECONDARY AXES")}},
        {"nothing else, G codes after an I,J start-up", [] { I(kCutcomType) = 2, I(kFmtValid + 22) = 1; }, "\n1\n\n\n",
         2, 2, "X", "Y", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_pass();
        I(783) = 1;
        c.setup();
        const std::string out = console_run(c.answers, [] { ed::run_deriving(ccm100_); });
        EXPECT_EQ(I(kFmtValid + 21), c.valid21);
        EXPECT_EQ(I(kFmtValid + 22), c.valid22);
        EXPECT_EQ(C(kFmtAddress + 21).trimmed(), c.address21);
        EXPECT_EQ(C(kFmtAddress + 22).trimmed(), c.address22);
        EXPECT_EQ(count_in(out, "CUTCOM LEAVES IT UNCHANGED"), c.said.size()) << out;
        for (const std::string &m : c.said)
            EXPECT_NE(out.find(m), std::string::npos) << m;
    }
    // A held format is not opened: the P,Q vectors next to THREAD's FINE edit the Q code alone,
    // and an I,J start-up next to it keeps the FINE format's own fields.
    fresh_pass();
    I(783) = 1;
    I(812) = 1;
    I(kFineWord) = 1;
    md::set_L(kFmtAddressOnly + 21, false);
    I(kFmtSign + 21) = 2;
    std::string out = console_run("\n3\n\n\n", [] { ed::run_deriving(ccm100_); });
    EXPECT_EQ(out.find("FORMAT FOR CUTCOM P-CODE"), std::string::npos);
    EXPECT_NE(out.find("FORMAT FOR CUTCOM Q-CODE"), std::string::npos);
    out = console_run("\n2\n\n\n", [] { ed::run_deriving(ccm100_); });
    EXPECT_FALSE(Lt(kFmtAddressOnly + 21));
    EXPECT_EQ(I(kFmtSign + 21), 2);
    EXPECT_TRUE(Lt(kFmtAddressOnly + 22));
}

TEST_F(Cycles, PQVectorsQFieldAnsweredStandsWhileAnotherCommandLeavesTheHolder)
{
    // The P,Q vectors give format 22 format 21's digits, decimals, suppressions and point where
    // they come to hold format 22 or format 21's field changes. THREAD turned valid without its
    // variable lead leaves CUTCOM holding format 22: the Q field answered meanwhile stands; a new
    // value of the P field is copied again.
    const struct {
        const char *what;
        int32_t base;     // the field's entry of format 0 (format k: base + k)
        int32_t p, q, p2; // the P field, the Q field answered, the P field changed
    } cases[] = {
        {"digits", kFmtDigits, 6, 5, 7},
        {"decimal places", kFmtDecimals, 3, 2, 4},
        {"zero suppression", kFmtZero, 2, 1, 3},
        {"sign suppression", kFmtSign, 2, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        static int32_t entry, value;
        fresh_pass();
        I(783) = 1;
        I(kCutcomType) = 3; // P,Q vectors
        md::renew_data();
        const auto set = [](int32_t e, int32_t v) {
            entry = e, value = v;
            ed::run_deriving([] { I(entry) = value; });
        };
        set(c.base + 21, c.p);
        EXPECT_EQ(I(c.base + 22), c.p);
        set(c.base + 22, c.q);
        set(812, 1); // THREAD valid, its variable lead not
        EXPECT_EQ(I(c.base + 22), c.q);
        set(812, 2);
        EXPECT_EQ(I(c.base + 22), c.q);
        set(c.base + 21, c.p2);
        EXPECT_EQ(I(c.base + 22), c.p2);
    }
    // The decimal point, a logical.
    fresh_pass();
    I(783) = 1;
    I(kCutcomType) = 3;
    md::renew_data();
    ed::run_deriving([] { md::set_L(kFmtPoint + 21, true); });
    EXPECT_TRUE(Lt(kFmtPoint + 22));
    ed::run_deriving([] { md::set_L(kFmtPoint + 22, false); });
    ed::run_deriving([] { I(812) = 1; });
    EXPECT_FALSE(Lt(kFmtPoint + 22));
    ed::run_deriving([] { md::set_L(kFmtPoint + 21, false); });
    ed::run_deriving([] { md::set_L(kFmtPoint + 21, true); });
    EXPECT_TRUE(Lt(kFmtPoint + 22));
}

TEST_F(Cycles, CutcomConfirmedKeepsWhatOtherScreensSetAndAChangedTypeOrValidityDerivesIt)
{
    // CUTCOM run as the command menu runs it, on data whose registers, groups, codes, words and
    // placements were set elsewhere (the output validation, the code screens) against what its
    // control type implies. Entered and left with the answers it shows, it keeps every one of them;
    // the same data with the type chosen anew, CUTCOM turned valid, or an answer that changes what
    // a setting derives from, derive what the type implies.
    //
    // The entries: CUTCOM's validity and control type; the validities of registers 18 (the
    // grinder's C axis), 21 and 22 (the start-up's X and Y, the vectors' P and Q, the P code 21),
    // 23 (the start-up distance) and 29 (the offset register), and format 21's and 22's digits;
    // the ON and OFF placements; the words ON, OFF, XYPLAN, LINEAR and DIAMTR; the CL tool axis;
    // code 107 (ON); group 6 (and group 4, which CUTCOM leaves to the plane select rule); whether a plane code is valid for cutter compensation and for
    // circular interpolation.
    constexpr int32_t kValid = kCutcomValid, kType = kCutcomType, kReg18 = kFmtValid + 18, kReg21 = kFmtValid + 21,
                      kReg22 = kFmtValid + 22, kReg23 = kFmtValid + 23, kReg29 = kFmtValid + 29,
                      kDigits21 = kFmtDigits + 21, kDigits22 = kFmtDigits + 22, kOn = kCutcomOnWhen,
                      kOff = kCutcomOffWhen, kOnWord = kCutcomOnWord, kOffWord = kCutcomOnWord + 1,
                      kXyplanWord = kCutcomOnWord + 4, kLinearWord = kCutcomLinearWord,
                      kDiamtrWord = kCutcomLinearWord + 1, kOnCode = kCodeValid + 107, kGroup6 = kGroupValid + 6,
                      kGroup4 = kGroupValid + 4;
    using Entries = std::vector<std::pair<int32_t, int32_t>>;
    const auto with = [](Entries e, std::initializer_list<std::pair<int32_t, int32_t>> more) {
        for (const auto &m : more)
            e.push_back(m);
        return e;
    };
    const Entries startup = {{kValid, 1}, {kType, 2},        {kReg21, 2},      {kReg22, 2},
                             {kReg23, 1}, {kOn, 1},          {kOff, 3},        {kXyplanWord, 1},
                             {kDiamtrWord, 1}, {kGroup6, 0}, {kGroup4, 1},     {kArcPlaneCode, 0}};
    // group 4, plane select, is circular interpolation's rule: the larger of its plane code
    // I(1402) and CUTCOM's I(1401), here 1 (plane codes valid)
    const Entries startup_derived = {{kReg21, 1},      {kReg22, 1},      {kReg23, 2},  {kOn, 2},     {kOff, 2},
                                     {kXyplanWord, 2}, {kDiamtrWord, 2}, {kGroup6, 1}, {kGroup4, 1}};
    const Entries g_codes = {{kValid, 1}, {kType, 1}, {kReg22, 1}, {kGroup6, 0}, {kCutcomPlaneCode, 0}};
    const Entries vectors = {{kValid, 1},  {kType, 3},   {kReg21, 2},    {kReg22, 2},   {kReg29, 1},
                             {kGroup6, 1}, {kOnWord, 2}, {kDigits21, 5}, {kDigits22, 3}};
    const Entries pv_codes = {{kValid, 1}, {kType, 5},   {kReg21, 2},  {kReg22, 1},
                              {kReg29, 2}, {kGroup6, 1}, {kOffWord, 2}};
    const Entries grinding = {{kValid, 1},  {kType, 6}, {kReg18, 2}, {kToolAxisMethod, 0},
                              {kGroup6, 1}, {kReg22, 1}};
    const Entries agiecut = {{kValid, 1},      {kType, 4},   {kOnCode, 1},      {kOnWord, 3},
                             {kLinearWord, 1}, {kGroup4, 1}, {kArcPlaneCode, 0}};
    // The answers after the validity and the type: each screen left, the formats as they are; the
    // grinder's format 18, axis and offset screens left before its G code question.
    const std::string g_screens = "\n\n", vector_screens = "\n\n\n", grinder = "\n\n\n";
    const char *second = "IS START-UP DISTANCE REGISTER PROGRAMMABLE?", *q_code = "FORMAT FOR CUTCOM Q-CODE",
               *register_question = "IS THE CUTCOM OFFSET REGISTER PROGRAMMABLE?",
               *register_format = "FORMAT FOR CUTCOM OFFSET CODE";
    const struct {
        const char *what;
        Entries set;
        std::string answers;
        const char *last; /* what the last screen shows */
        Entries derived;  /* none: everything set stays */
    } cases[] = {
        {"I,J start-up confirmed", startup, "\n\n" + g_screens, second, {}},
        {"I,J start-up turned valid", with(startup, {{kValid, 2}}), "1\n\n" + g_screens, second, startup_derived},
        {"I,J start-up chosen after plain G codes", with(startup, {{kType, 1}}), "\n2\n" + g_screens, second,
         startup_derived},
        {"I,J start-up, the ON placement answered: the answer stands", startup, "\n\n\n1\n3\n\n", second,
         {{kOn, 3}, {kOff, 3}, {kReg23, 1}, {kReg21, 2}, {kGroup6, 0}}},
        {"plain G codes confirmed", g_codes, "\n\n" + g_screens, second, {}},
        {"plain G codes chosen after P and V codes", with(g_codes, {{kType, 5}}), "\n1\n" + g_screens, second,
         {{kReg22, 2}, {kGroup6, 1}}},
        {"P,Q vectors confirmed", vectors, "\n\n" + vector_screens, q_code, {}},
        {"P,Q vectors, format 21's digits changed", vectors, "\n\n\n2\n7\n\n\n", q_code,
         {{kDigits21, 7}, {kDigits22, 7}, {kReg21, 2}, {kReg29, 1}, {kGroup6, 1}}},
        {"P,Q vectors chosen after plain G codes", with(vectors, {{kType, 1}}), "\n3\n" + vector_screens, q_code,
         {{kReg21, 1}, {kReg22, 1}, {kReg29, 2}, {kGroup6, 0}, {kOnWord, 1}, {kDigits22, 5}}},
        {"P and V codes confirmed, the offset register's NO as it stands", pv_codes, "\n\n\n\n", register_question,
         {}},
        {"P and V codes chosen after plain G codes, the offset register's YES offered", with(pv_codes, {{kType, 1}}),
         "\n5\n\n\n\n\n", register_format, {{kReg21, 1}, {kReg22, 2}, {kReg29, 1}, {kGroup6, 0}, {kOffWord, 1}}},
        {"C axis grinding confirmed", grinding, "\n\n" + grinder + "\n" + g_screens, second, {}},
        {"C axis grinding chosen after plain G codes", with(grinding, {{kType, 1}}),
         "\n6\n" + grinder + "\n" + g_screens, second, {{kReg18, 1}, {kToolAxisMethod, 1}, {kReg22, 2}, {kGroup6, 1}}},
        {"C axis grinding's G codes turned on", with(grinding, {{kGroup6, 0}}), "\n\n" + grinder + "1\n" + g_screens,
         second, {{kGroup6, 1}, {kReg22, 2}, {kReg18, 2}, {kToolAxisMethod, 0}}},
        {"AGIECUT confirmed", agiecut, "\n\n" + g_screens, second, {}},
        {"AGIECUT chosen after plain G codes", with(agiecut, {{kType, 1}}), "\n4\n" + g_screens, second,
         {{kOnCode, 0}, {kOnWord, 1}, {kLinearWord, 2}, {kGroup4, 1}}},
        {"not valid confirmed", {{kValid, 2}, {kGroup6, 1}, {kGroup4, 1}, {kArcPlaneCode, 0}}, "\n", "CUTCOM", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fresh_pass();
        for (const auto &[n, v] : c.set)
            I(n) = v;
        const std::string out = console_run(c.answers, [] { ed::run_deriving(ccm100_); });
        // every answer read, the last one by the screen that ends the type's editors
        EXPECT_EQ(std::fgetc(stdin), EOF);
        EXPECT_NE(out.rfind(c.last), std::string::npos) << out;
        for (const auto &[n, v] : c.derived.empty() ? c.set : c.derived)
            EXPECT_EQ(I(n), v) << "I(" << n << ")\n" << out;
    }
}

TEST_F(Cycles, PunchNotValidInterpolatingControlPairedCodesAndAtangl)
{
    // NOT VALID: no punch cycles and nothing more asked; the nibbling type's copy follows it.
    I(kMachineType) = kPunch;
    I(1425) = 1;
    I(kPunchNibbling) = 2;
    I(1647) = 2;
    std::string out = console_run("2\n", [] { ed::run_deriving(cyc500_); });
    EXPECT_EQ(out, valid_menu("PUNCH CYCLES AVOID,PUNCH,STEP,SCALOP", 1));
    EXPECT_EQ(I(kPunchNibbling), 0);
    EXPECT_EQ(I(1647), 0);

    // Made valid again with the control interpolating: four parameter items, the circular nibble
    // parameters reached; format 61 valid, format 16 not; ATANGL valid again keeps its address.
    I(kFmtValid + 16) = 1;
    I(kFmtValid + 22) = 1;
    C(kFmtAddress + 22).set("A");
    I(1708) = -1;
    out = console_run("1\n2\n3\n2\n\n\n\n\n\n", [] { ed::run_deriving(cyc500_); });
    EXPECT_NE(out.find(punch_parameters(true, 1)), std::string::npos) << out;
    EXPECT_NE(out.find("    CIRCULAR INTERPOLATION VALIDITY"), std::string::npos);
    EXPECT_EQ(I(kFmtValid + 16), 2);
    EXPECT_EQ(I(kFmtValid + 61), 1);
    EXPECT_EQ(I(1647), 2);
    EXPECT_EQ(C(kFmtAddress + 22).trimmed(), "A");
    EXPECT_NE(out.find(format_screen("ATANGL FORMAT DEFINITION", axis_format("A"))), std::string::npos);
    EXPECT_NE(out.find(status_row("NUMBER OF HITS PER MINUTE", kNotValid)), std::string::npos);

    // Distances with the places of format 61 while the control interpolates; code 7 copied into
    // code 3; the circle centre reference marked after any edit of code 69, also when its
    // validity from a file (2) flips to -1.
    I(kFmtDecimals + 61) = 2;
    code_validity(69) = 2;
    md::set_L(726, false);
    const char title[] = "NIBBLES";
    out = console_run("2\n1\nG12\n\n12\n2\n\n\n", [&] { cyc510_(title, 7); });
    EXPECT_NE(out.find(status_row("MAXIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLE", "100.00")), std::string::npos);
    EXPECT_NE(out.find("\f\nNIBBLES\n"), std::string::npos);
    EXPECT_EQ(code_text(3), "G12");
    EXPECT_EQ(code_validity(69), -1);
    EXPECT_TRUE(Lt(726));

    // A paired code: the second code under "2ND " once the first is valid.
    code_validity(65) = 1;
    C(kCodeText + 65).set("G65");
    out = console_run("1\n\n\n\n", [&] { cyc520_(title, 7); });
    EXPECT_NE(out.find(code_entry_screen("2ND G CODE(S) TO PUNCH SINGLE HOLE", {"", false})), std::string::npos) << out;
    EXPECT_NE(out.find(status_row("G CODE(S) TO PUNCH SINGLE HOLE", pad("G65", 12) + kNotValid)), std::string::npos);
}

// ---- an answer undone; the answers of the issue on corpus files --------------------------------

/* Every entry of the working data by its name ("I(12)"), with its value as the rules' engine
   compares it. */
std::map<std::string, std::string> data_now()
{
    std::map<std::string, std::string> m;
    const struct {
        char kind;
        int32_t count;
    } arrays[] = {{'I', MD_NI}, {'R', MD_NR}, {'M', MD_NM}, {'L', MD_NL}, {'C', MD_NC}};
    for (const auto &a : arrays)
        for (int32_t n = 1; n <= a.count; ++n) {
            std::string v;
            ed::append_values(ed::Entries{a.kind, n, n}, v);
            m[std::string(1, a.kind) + "(" + std::to_string(n) + ")"] = v;
        }
    return m;
}

/* The entries whose values differ between two states. */
std::vector<std::string> differing(const std::map<std::string, std::string> &a,
                                   const std::map<std::string, std::string> &b)
{
    std::vector<std::string> v;
    for (const auto &[name, value] : a)
        if (b.at(name) != value)
            v.push_back(name);
    return v;
}

TEST_F(Cycles, AnAnswerUndoneUndoesWhatItDerived)
{
    // Each editor answered A, then B, then A again, as its menu runs it: after the second A the
    // data are as after the first, every entry derived from B back; B changes at least the entries
    // named (its answer and what its rules derive from it). Rules that derive an entry under one
    // answer only (a value that the other answer leaves as it stands) are not among these cases.
    const struct {
        const char *what;
        void (*setup)();
        void (*editor)();
        const char *a, *b;
        std::vector<std::string> b_changes;
    } cases[] = {
        // SLOWDN: G codes (format 53 not valid, not address only), a word of its own (format 53
        // valid, address only with no digits)
        {"SLOWDN's codes G codes, a word of their own",
         [] {
             I(kSlowdnValid) = 1;
             I(kSlowdownGCodes) = 2;
             I(kFmtValid + kSlowdownFormat) = 1;
             I(kFmtDigits + kSlowdownFormat) = 0;
             md::set_L(kFmtAddressOnly + kSlowdownFormat, true);
         },
         slo100_, "\n1\n1\n7\n", "\n1\n2\n\n7\n", {"I(1403)", "I(931)", "L(214)"}},
        // THREAD's lead as E OR F (format 20 not valid) and I AND K (valid), on data that hold
        // what both derive (format 20 format 19's twin with the address K; the E or F lead's
        // address, digits and decimals format 19's)
        {"THREAD's lead E OR F, I AND K",
         [] {
             I(kThreadValid) = 1;
             I(kLeadOutput) = 1;
             C(kFmtAddress + kLeadFormat).set("F");
             C(kLeadAddress).set("F");
             I(kLeadDigits) = I(kFmtDigits + kLeadFormat);
             I(kLeadDecimals) = I(kFmtDecimals + kLeadFormat);
             for (int32_t f : {kFmtDigits, kFmtDecimals, kFmtZero, kFmtSign, kFmtAddressLength})
                 I(f + kLeadKFormat) = I(f + kLeadFormat);
             md::L(kFmtPoint + kLeadKFormat) = md::L(kFmtPoint + kLeadFormat);
             C(kFmtAddress + kLeadKFormat).set("K");
         },
         thd100_, "\n\n1\n2\n\n14\n", "\n\n1\n1\n\n14\n", {"I(712)", "I(898)"}},
        // CYCLE's RAPTO in the cycle block (format 10 valid, its address the Z axis's R) and not
        // output (not valid)
        {"RAPTO in the cycle block, not output", [] { I(kRaptoType) = 1; }, cyc310_, "1\n\n", "2\n",
         {"I(93)", "I(888)"}},
        // RTRCTO by the automatic retract G codes (group 9 valid, format 12 not) and in the cycle
        // block (format 12 valid, group 9 not)
        {"RTRCTO automatic, in the cycle block", [] {}, cyc330_, "2\n\n\n", "3\n\n\n", {"I(1430)", "I(890)", "I(3382)"}},
        // CAM valid (format 58 valid) and not valid
        {"CAM valid, not valid", [] {}, cyc335_, "1\n\n\n", "2\n", {"I(1646)", "I(936)"}},
        // CUTCOM valid by G codes (group 6 valid, format 22 not valid, I(1401) the plane codes'),
        // and not valid (group 6 not valid)
        {"CUTCOM valid by G codes, not valid",
         [] {
             I(kCutcomType) = 1;
             I(kFmtValid + kModifierFormat) = 1;
         },
         ccm100_, "1\n\n\n\n", "2\n", {"I(783)", "I(3379)"}},
        // a punch nibbling by radius and angle (formats 4 to 6, 16 and 61 valid) and by a control
        // that interpolates (format 16 not valid); the nibbling type's copy I(1647) follows
        {"a punch's nibbling by radius and angle, interpolated",
         [] {
             I(kMachineType) = kPunch;
             I(kPunchCyclesValid) = 1;
             I(kPunchNibbling) = 2;
             I(kFmtValid + kModifierFormat) = 2;
         },
         cyc500_, "\n3\n4\n\n\n\n\n\n\n\n\n", "\n2\n4\n\n\n\n", {"I(1424)", "I(894)", "I(1647)"}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        fresh_pass();
        k.setup();
        md::renew_data(); // the data as they stand
        console_run(k.a, [&k] { ed::run_deriving(k.editor); });
        const auto after_a = data_now();
        console_run(k.b, [&k] { ed::run_deriving(k.editor); });
        const std::vector<std::string> changed = differing(after_a, data_now());
        for (const std::string &e : k.b_changes)
            EXPECT_NE(std::find(changed.begin(), changed.end(), e), changed.end()) << e << " is not changed by B";
        console_run(k.a, [&k] { ed::run_deriving(k.editor); });
        EXPECT_EQ(differing(after_a, data_now()), std::vector<std::string>{});
    }
}

TEST_F(Cycles, SharedFormatsHaveOneRuleOnEveryMachineKind)
{
    // The validity of a format that several settings output, as the rules make the data consistent
    // (a new kind, an upgrade): format 14 (a four-axis wire EDM's wire height, CYCLE's step
    // modifier), 16 (a punch's punch diameter, CYCLE's bore parameters), 21 (a wire EDM's
    // secondary axis, FINE, CUTCOM's start-up, vectors and P code), 22 (a wire EDM's secondary
    // axis, a punch's ATANGL, THREAD's variable lead, CUTCOM's words), 4 to 6 (a punch's nibble
    // radius and angles, valid whatever the arcs; elsewhere the arc centre I, J, K: valid while
    // arcs are circular, K on a mill alone, not valid while they are linear). Each validity starts
    // at 0, which no rule writes: a 0 afterwards is a format that no rule derives there (left to
    // its answer: ATANGL's on a punch, an axis's, format 6 off a mill).
    enum Kind { kMillKind, kPunchKind, kTwoAxisEdm, kFourAxisEdm };
    const struct {
        const char *what;
        Kind kind;
        void (*setup)();
        int32_t f4, f6, f14, f16, f21, f22; /* formats 4 (5 alike), 6, 14, 16, 21, 22 afterwards */
    } cases[] = {
        {"mill, CYCLE's step alone", kMillKind, [] { I(kCycleStep) = 1; }, 1, 1, 2, 2, 0, 0},
        {"mill, CYCLE's step and modifier, NODRAG", kMillKind, [] { I(kCycleStep) = 2, I(kNodragOutput) = 1; }, 1, 1,
         1, 1, 0, 0},
        {"mill, CYCLE not valid", kMillKind, [] { I(kCycleValid) = 2, I(kCycleStep) = 2; }, 1, 1, 2, 2, 0, 0},
        {"mill, arcs linear", kMillKind, [] { md::set_L(kArcsCircular, false); }, 2, 2, 2, 2, 0, 0},
        {"mill, THREAD with FINE and INCR", kMillKind, [] { I(kThreadValid) = 1, I(kFineWord) = 1, I(kIncrWord) = 1; },
         1, 1, 2, 2, 1, 1},
        {"mill, THREAD not valid with FINE and INCR", kMillKind,
         [] { I(kThreadValid) = 2, I(kFineWord) = 1, I(kIncrWord) = 1; }, 1, 1, 2, 2, 0, 0},
        {"mill, CUTCOM by G codes", kMillKind, [] { I(kCutcomValid) = 1, I(kCutcomType) = 1; }, 1, 1, 2, 2, 0, 2},
        {"mill, CUTCOM by G codes and THREAD's INCR", kMillKind,
         [] { I(kCutcomValid) = 1, I(kCutcomType) = 1, I(kThreadValid) = 1, I(kIncrWord) = 1; }, 1, 1, 2, 2, 0, 1},
        {"mill, CUTCOM by P and V codes", kMillKind, [] { I(kCutcomValid) = 1, I(kCutcomType) = 5; }, 1, 1, 2, 2, 1,
         2},
        {"mill, CUTCOM by P,Q vectors", kMillKind, [] { I(kCutcomValid) = 1, I(kCutcomType) = 3; }, 1, 1, 2, 2, 1, 1},
        {"mill, CUTCOM by C axis grinding without G codes", kMillKind,
         [] { I(kCutcomValid) = 1, I(kCutcomType) = 6, I(kCutcomGroup) = 0; }, 1, 1, 2, 2, 0, 0},
        {"punch by radius and angle, ATANGL's answer", kPunchKind,
         [] { I(kPunchCyclesValid) = 1, I(kPunchNibbling) = 3, I(kThreadValid) = 1, I(kIncrWord) = 1; }, 1, 1, 2, 1,
         0, 0},
        {"punch by radius and angle, arcs linear", kPunchKind,
         [] { I(kPunchCyclesValid) = 1, I(kPunchNibbling) = 3, md::set_L(kArcsCircular, false); }, 1, 1, 2, 1, 0, 0},
        {"punch generating its punches, CYCLE's BORE/BACK", kPunchKind,
         [] { I(kPunchCyclesValid) = 1, I(kPunchNibbling) = 1, I(kBackOutput) = 1; }, 1, 0, 2, 1, 0, 0},
        {"punch interpolating", kPunchKind, [] { I(kPunchCyclesValid) = 1, I(kPunchNibbling) = 2; }, 1, 0, 2, 2, 0, 0},
        {"punch interpolating, arcs linear", kPunchKind,
         [] { I(kPunchCyclesValid) = 1, I(kPunchNibbling) = 2, md::set_L(kArcsCircular, false); }, 2, 2, 2, 2, 0, 0},
        {"punch without punch cycles, THREAD's INCR", kPunchKind,
         [] { I(kPunchCyclesValid) = 2, I(kPunchNibbling) = 3, I(kThreadValid) = 1, I(kIncrWord) = 1; }, 1, 0, 2, 2,
         0, 1},
        {"two-axis wire EDM, CUTCOM by G codes", kTwoAxisEdm, [] { I(kCutcomValid) = 1, I(kCutcomType) = 1; }, 1, 0, 2,
         2, 1, 1},
        {"four-axis wire EDM with its wire height", kFourAxisEdm, [] { md::set_L(kWireHeightOutput, true); }, 1, 0, 1,
         2, 1, 1},
        {"four-axis wire EDM without its wire height, CYCLE's modifier", kFourAxisEdm,
         [] { md::set_L(kWireHeightOutput, false), I(kCycleStep) = 2; }, 1, 0, 1, 2, 1, 1},
        {"four-axis wire EDM without its wire height", kFourAxisEdm, [] { md::set_L(kWireHeightOutput, false); }, 1, 0,
         2, 2, 1, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        fresh_pass();
        constexpr int32_t kTypes[] = {kMill, kPunch, kWireEdm, kWireEdm};
        constexpr int32_t kEdm[] = {0, 0, 1, 2};
        I(kMachineType) = kTypes[k.kind];
        I(kEdmAxes) = kEdm[k.kind];
        k.setup();
        for (int32_t f : {kNibbleRadiusFormat, kNibbleRadiusFormat + 1, kNibbleRadiusFormat + 2, kStepModifierFormat,
                          kBoreFormat, kFineFormat, kModifierFormat})
            I(kFmtValid + f) = 0;
        ed::make_consistent();
        EXPECT_EQ(I(kFmtValid + kNibbleRadiusFormat), k.f4);
        EXPECT_EQ(I(kFmtValid + kNibbleRadiusFormat + 1), k.f4);
        EXPECT_EQ(I(kFmtValid + kNibbleRadiusFormat + 2), k.f6);
        EXPECT_EQ(I(kFmtValid + kStepModifierFormat), k.f14);
        EXPECT_EQ(I(kFmtValid + kBoreFormat), k.f16);
        EXPECT_EQ(I(kFmtValid + kFineFormat), k.f21);
        EXPECT_EQ(I(kFmtValid + kModifierFormat), k.f22);
    }
}

TEST_F(Cycles, EntriesTwoSettingsDeriveTakeTheMeaningOfTheKindAndOfTheSettingThatHoldsThem)
{
    // An entry that two settings derive has one meaning on each machine: format 14's characters of
    // the spindle axis are a four-axis wire EDM's wire height address (format 14's), else SWINC's
    // "(FI"; format 20's address length is its characters' on a merging lathe of type 2, else
    // format 19's for THREAD's lead I and K; register 18 and the CL tool axis method are C axis
    // grinding's (valid, not used) before ROTATE's and the table's.
    const struct {
        const char *what;
        int32_t kind, edm_axes;
        void (*setup)();
        char array; /* 'I' or 'C' */
        int32_t entry;
        int32_t value;     /* an integer entry afterwards */
        const char *text;  /* a text entry afterwards */
    } cases[] = {
        {"four-axis wire EDM with its wire height on Z", kWireEdm, 2,
         [] { md::set_L(kWireHeightOutput, true), I(kCycleSpindleAxis) = 3, C(kFmtAddress + kStepModifierFormat).set("W"); },
         'C', kModifierAxisChars + 3, 0, "W"},
        {"four-axis wire EDM with its wire height on Z and SWINC", kWireEdm, 2,
         [] {
             md::set_L(kWireHeightOutput, true), I(kCycleSpindleAxis) = 3, I(kCycleValid) = 1, I(kCycleStep) = 3;
             C(kFmtAddress + kStepModifierFormat).set("W");
         },
         'C', kModifierAxisChars + 3, 0, "W"},
        {"mill with SWINC on Z", kMill, 0,
         [] { I(kCycleSpindleAxis) = 3, I(kCycleValid) = 1, I(kCycleStep) = 3, C(kModifierAxisChars + 3).set("Z"); },
         'C', kModifierAxisChars + 3, 0, "(FI"},
        {"mill, THREAD's lead I and K", kMill, 0,
         [] { I(kThreadValid) = 1, I(kLeadOutput) = 1, I(kFmtAddressLength + kLeadFormat) = 2; }, 'I',
         kFmtAddressLength + kLeadKFormat, 2, nullptr},
        {"merging lathe of type 2, THREAD's lead I and K", kLathe, 0,
         [] {
             I(kMergingControl) = 2, I(kThreadValid) = 1, I(kLeadOutput) = 1, I(kFmtAddressLength + kLeadFormat) = 2;
             C(kFmtAddress + kLeadKFormat).set("KZQ");
         },
         'I', kFmtAddressLength + kLeadKFormat, 3, nullptr},
        {"mill, ROTATE not valid", kMill, 0, [] { I(kRotateValid) = 2, I(kCutcomValid) = 2; }, 'I',
         kFmtValid + kFifthRegister, 2, nullptr},
        {"mill, ROTATE not valid, C axis grinding", kMill, 0,
         [] { I(kRotateValid) = 2, I(kCutcomValid) = 1, I(kCutcomType) = 6; }, 'I', kFmtValid + kFifthRegister, 1,
         nullptr},
        {"mill without a table, its tool axis method", kMill, 0,
         [] { I(kTableOutput) = 1, I(kCutcomValid) = 2, I(kToolAxisMethod) = 3; }, 'I', kToolAxisMethod, 3, nullptr},
        {"mill without a table, C axis grinding", kMill, 0,
         [] { I(kTableOutput) = 1, I(kCutcomValid) = 1, I(kCutcomType) = 6, I(kToolAxisMethod) = 3; }, 'I',
         kToolAxisMethod, 1, nullptr},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        fresh_pass();
        I(kMachineType) = k.kind;
        I(kEdmAxes) = k.edm_axes;
        k.setup();
        ed::make_consistent();
        if (k.array == 'C')
            EXPECT_EQ(std::string(C(k.entry).trimmed()), k.text);
        else
            EXPECT_EQ(I(k.entry), k.value);
    }
}

TEST_F(Cycles, PQVectorDirectionsFromAFileComeBack)
{
    // A direction that is neither 1 nor 2 (a file's 0 or 3) shows blank; chosen, it becomes 1
    // (NORMAL), then 2, then again the value it had, so that choosing an item until it shows what
    // it showed brings it back. 1 and 2 change into each other.
    I(kStartVector) = 0;
    I(kEndVector) = 3;
    md::renew_data();
    std::string out = console_run("1\n1\n1\n2\n2\n2\n\n\n\n", [] { ed::run_deriving(ccm200_); });
    EXPECT_EQ(I(kStartVector), 0);
    EXPECT_EQ(I(kEndVector), 3);
    EXPECT_NE(out.find(status_row("THE P,Q START VECTOR DIRECTION IS", "OPPOSITE TRAVEL DIR")), std::string::npos);
    EXPECT_NE(out.find(status_row("THE P,Q END VECTOR DIRECTION IS", "ALONG TRAVEL DIR")), std::string::npos);
    out = console_run("1\n1\n2\n\n\n\n", [] { ed::run_deriving(ccm200_); });
    EXPECT_EQ(I(kStartVector), 2);
    EXPECT_EQ(I(kEndVector), 1);
    console_run("1\n2\n\n\n\n", [] { ed::run_deriving(ccm200_); });
    EXPECT_EQ(I(kStartVector), 1);
    EXPECT_EQ(I(kEndVector), 2);
}

TEST(CycleSessions, FineAnsweredChangesNoOtherRegisterOnALathe)
{
    // chosen/lathe1_mm: THREAD valid with INCR and DECR, CUTCOM by G codes, registers 19, 20 and 22
    // made not valid and 21 valid in OUTPUT FILE VALIDATION. THREAD's FINE (not valid) answered
    // NOT VALID, NO WARNING: the answer is saved, and nothing else (FINE's format 21 is derived
    // only while FINE is valid; no rule of formats 19, 20 and 22 reads FINE).
    const std::string dir = make_dir("work");
    write_file(dir + "/lathe1_mm.mdfa", read_file(data_file("corpus/chosen/lathe1_mm.mdfa")));
    ZarvRun r = run_zarv({}, load_file("lathe1_mm") + "5\n1\n33\n\n\n8\n3\n14\n40\n3\n" + save_and_end(true), {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(changed_records(dir + "/lathe1_mm.mdfa", data_file("corpus/chosen/lathe1_mm.mdfa")),
              std::vector<std::string>{"+I740,3"});
}

TEST(CycleSessions, CycleTurnedValidCopiesTheDrillCodesIntoTheCountersinkCodes)
{
    // A new file's CYCLE/DRILL (code 19) is G81 and valid, CYCLE/DRILL,DWELL (21) G82 and valid,
    // their countersink codes 27 G81 not valid and 29 G82 valid. Here CYCLE is not valid and codes
    // 27 and 29 were set apart: G98 (texts C(520), C(522)), 29 not valid (I(3502)). CYCLE made
    // valid and its menu left copies the drill codes into them: 27 and 29 as their drill codes,
    // valid, which the saved file holds as the defaults of 29 (no record) and 27's text (no text
    // record, I(3500) 1). Confirmed valid, CYCLE copies nothing: codes set apart again stay.
    const std::string dir = make_dir("work");
    const std::string file = dir + "/" + kName;
    write_file(file, with_records(read_file(golden_file("golden_inch_loaded.mdfa")),
                                  {"C520,G98", "C522,G98", "I3502,0"}));
    ZarvRun r = run_zarv({}, load_file("golden_inch") + "5\n1\n6\n1\n8\n40\n3\n" + save_and_end(true), {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(mdfa_record(file, "I830"), "I830,1");
    EXPECT_EQ(mdfa_record(file, "C520"), "");
    EXPECT_EQ(mdfa_record(file, "I3500"), "I3500,1");
    EXPECT_EQ(mdfa_record(file, "C522"), "");
    EXPECT_EQ(mdfa_record(file, "I3502"), "");

    write_file(file, with_records(read_file(file), {"C520,G98", "C522,G98", "I3502,0"}));
    r = run_zarv({}, load_file("golden_inch") + "5\n1\n6\n\n8\n40\n3\n" + save_and_end(true), {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(mdfa_record(file, "C520"), "C520,G98");
    EXPECT_EQ(mdfa_record(file, "C522"), "C522,G98");
    EXPECT_EQ(mdfa_record(file, "I3502"), "I3502,0");
}

} // namespace
