// The editors of TURRET, LOAD and SELECT with their sub-editors: one golden session per screen
// family, typed into zarv's standard input as a new user would, its screens compared byte for
// byte and its saved records with the golden file of a new file saved without edits; then rules
// in process on data a session reaches only slowly.
//
// Every expected screen is written here from the editors' texts (laid out by the screen kit of
// zarv_kit.h as the console menus do); the values a new file shows come from the documented
// defaults. Reals in saved records are written with ten decimals, trailing zeros cut to one.
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/pass_fixture.h"

namespace {

using namespace kvtest;

const std::string &kName = kSessionFile;
const std::string kNotValid = "NOT VALID";

/* A status screen with ENTRY COMPLETE last. */
std::string entry_screen(const std::string &title, std::vector<Row> rows, int dflt, bool clear = true)
{
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen(title, rows, dflt == 0 ? static_cast<int>(rows.size()) : dflt, clear);
}

/* The session's road to a command's editor: commands (5), selection (1), the entry. */
std::string to_command(int entry) { return create_file("golden_inch") + "5\n1\n" + std::to_string(entry) + "\n"; }
std::string from_command() { return edit_menu(kName, 1) + commands_menu(1) + selection(1) + ""; }
/* Back from an editor chosen by its index: the selection leaves (default 40), the command menu
   leaves (3), the edit menu files. */
std::string back_and_filed() { return selection(40) + commands_menu(3) + edit_menu(kName, 6) + session_filed(); }
const std::string kBackAndSave = "\n\n" + save_and_end(false);

// ---- SELECT --------------------------------------------------------------------------------------

std::string select_screen(const std::string &tool, const std::string &pallet)
{
    return entry_screen("     SELECT OUTPUT REQUIREMENTS", {{"SELECT TOOL", tool}, {"SELECT PALLET", pallet}}, 0);
}

std::string select_tool_screen(const std::string &dwell)
{
    return entry_screen("     SELECT/TOOL MINOR WORD DEFINITIONS",
                        {{"SELECT/TOOL,COLLET", kNotValid},
                         {"SELECT/TOOL,COLLET,SMALL", kNotValid},
                         {"SELECT/TOOL,COLLET,LARGE", kNotValid},
                         {"SELECT/TOOL TO BE OUTPUT", "IMMEDIATELY"},
                         {"DOES SELECT/TOOL REQUIRE A DWELL?", "NO"},
                         {"HOW MANY SECONDS TO DWELL?", dwell}},
                        0);
}

std::string pallet_screen(const std::string &m, const std::string &xyz)
{
    return entry_screen("     SELECT/PALLET OUTPUT REQUIREMENTS",
                        {{"M CODE TO PRODUCE  SELECT PALLET", m}, {"COORDINATE OUTPUT FOR SELECT PALLET", xyz}}, 0);
}

std::string pallet_coordinates(const std::string &x, int dflt)
{
    return entry_screen("     COORDINATES FOR SELECT/PALLET",
                        {{"X COORDINATE", x}, {"Y COORDINATE", "0.0000"}, {"Z COORDINATE", "0.0000"},
                         {"B COORDINATE", "0.0000"}},
                        dflt);
}

TEST(ToolSessions, SelectToolDwellPalletCodesAndCoordinates)
{
    const std::string dir = make_dir("work");
    const std::string input = to_command(26) +
                              "1\n"         // SELECT left valid
                              "1\n1\n"      // TOOL made valid: the SELECT/TOOL screen
                              "6\n1.5\n\n"  // 1.5 seconds read while no dwell is required
                              "2\n1\n"      // PALLET made valid: the pallet screen
                              "1\n1\n\n"    // M codes required: six codes shown, none edited
                              "2\n1\n1\n2.5\n5\n" // coordinates required: X 2.5
                              "\n\n" +
                              kBackAndSave;
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    std::vector<Row> six;
    for (int k = 1; k <= 6; ++k)
        six.push_back({"M CODE # " + std::to_string(k), kNotValid});
    const std::string want =
        session_created() + from_command() + word_validity_menu("SELECT", 1) + select_screen(kNotValid, kNotValid) +
        word_validity_menu("TOOL", 2) + select_tool_screen("NOT REQUIRED") +
        real_prompt(pad("HOW MANY SECONDS TO DWELL?", 50), pad("0.00", 24)) + select_tool_screen("NOT REQUIRED") +
        select_screen("VALID", kNotValid) + word_validity_menu("PALLET", 2) + pallet_screen("NO", "NO") +
        yes_no_menu("M CODE FOR PALLET REQUIRED ?", 2, true) + entry_screen("     M CODES FOR SELECT/PALLET", six, 0) +
        pallet_screen("YES", "NO") + yes_no_menu("COORDINATES FOR PALLET REQUIRED ?", 2, true) +
        pallet_coordinates("0.0000", 5) + real_prompt(pad("X COORDINATE", 50), "0.0000") +
        pallet_coordinates("2.5000", 2) + pallet_screen("YES", "YES") + select_screen("VALID", "VALID") +
        back_and_filed();
    expect_screens(r.out, want);

    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I992,1", "+I994,1", "+R1202,1.50", "+L451,T", "+L452,T", "+M15,2.50"}));
}

// ---- LOAD ----------------------------------------------------------------------------------------

std::string load_menu(int dflt)
{
    return menu_screen("     MAJOR WORD LOAD", {"HEADS", "TOOL", "ADJUST", "HOLDERS", "ENTRY COMPLETE"}, dflt, true);
}
std::string tool_menu(int dflt)
{
    return menu_screen("     TOOL PARAMETERS", {"TOOL CHANGE REQUIREMENTS", "T CODE REQUIREMENTS", "ENTRY COMPLETE"},
                       dflt, true);
}
const std::vector<std::string> kHolderItems = {"HOLDER #1", "HOLDER #2", "HOLDER #3", "HOLDER #4",
                                               "HOLDER #5", "HOLDER #6", "ENTRY COMPLETE"};
const std::vector<std::string> kAxes = {"POSITIVE XAXIS", "POSITIVE YAXIS", "POSITIVE ZAXIS",
                                        "NEGATIVE XAXIS", "NEGATIVE YAXIS", "NEGATIVE ZAXIS"};

std::string spindles_screen(const std::string &independent)
{
    return entry_screen("     PARAMETERS FOR TWO SPINDLES",
                        {{"NAME OF INDEPENDENT SPINDLE", independent},
                         {"M-CODE FOR INDEPENDENT SPINDLE", kNotValid},
                         {"G-CODE FOR INDEPENDENT SPINDLE", kNotValid},
                         {"NAME OF DEPENDENT SPINDLE", "REAR"},
                         {"M-CODE FOR DEPENDENT SPINDLE", kNotValid},
                         {"G-CODE FOR DEPENDENT SPINDLE", kNotValid},
                         {"X DISTANCE INDEPENDENT TO DEPENDENT SPINDL", "0.0000"},
                         {"Y DISTANCE INDEPENDENT TO DEPENDENT SPINDL", "0.0000"},
                         {"ARE G CODES REQUIRED TO UNLOAD TOOLS?", "NO"}},
                        0);
}

TEST(ToolSessions, LoadToolChangeTCodesHolderAndSpindleName)
{
    const std::string dir = make_dir("work");
    const std::string input = to_command(16) +
                              "1\n"          // LOAD made valid
                              "2\n2\n"      // TOOL: the minor word made not valid, no format
                              "1\n\n2\n\n\n" // tool change and T code requirements looked at
                              "4\n1\n"      // HOLDERS valid
                              "1\n1\n\n\n\n" // holder 1: its axis menu, left as it is
                              "1\n2\n1\n5\n\n" // two spindles, the independent one named HIGH
                              "5\n" +
                              kBackAndSave;
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string want =
        session_created() + from_command() + word_validity_menu("LOAD", 2) + load_menu(1) + word_validity_menu("TOOL", 1) +
        tool_menu(1) +
        entry_screen("     TOOL CHANGE REQUIREMENTS",
                     {{"M-CODE FOR AUTO TOOL CHANGE", "M06"},
                      {"G-CODE FOR AUTO TOOL CHANGE", "NOT REQUIRED"},
                      {"DOES M CODE CAUSE SPINDLE RETRACTION?", "NO"},
                      {"TIME FOR AUTO TOOL CHANGE", ".20"},
                      {"DOES TOOL CHANGE REQUIRE A DWELL?", "NO"},
                      {"CODE FOR MANUAL TOOL CHANGE", "M00"},
                      {"OUTPUT G CODE TO CANCEL CYCLE?", "YES"},
                      {"SHOULD LOAD/TOOL FORCE ALIGNMENT BLOCK(S)?", "YES"}},
                     0) +
        tool_menu(2) +
        entry_screen("     T CODE REQUIREMENTS",
                     {{"MAXIMUM TOOL NUMBER", "99"},
                      {"MINIMUM TOOL NUMBER", "1"},
                      {"DEFAULT TOOL NUMBER", "0"},
                      {"MUST T CODE GO OUT BEFORE TOOL CHANGE?", "NO"},
                      {"MUST T CODE BE OUTPUT IF SAME AS SELECT/TOOL?", "NO"},
                      {"MUST T CODE BE SAME AS THE SELECT/TOOL?", "NO"},
                      {"MUST T CODE GO OUT WITH MOTION?", "NO"},
                      {"IS TOOL CHANGE T CODE TOOL TO BE UNLOADED?", "NO"},
                      {"OUTPUT T CODE FOR MANUAL LOAD?", "NO"}},
                     0) +
        tool_menu(3) + load_menu(3) + word_validity_menu("HOLDER", 1) +
        menu_screen("     RIGHT ANGLE HOLDERS", kHolderItems, 7, false);
    const std::string holder1 = entry_screen("HOLDER #1",
                                             {{"HOLDER ALIGNED IN", "POSITIVE ZAXIS"},
                                              {"HOLDER GAGE POINT DELTA X DISTANCE", "0.0000"},
                                              {"HOLDER GAGE POINT DELTA Y DISTANCE", "0.0000"},
                                              {"HOLDER GAGE POINT DELTA Z DISTANCE", "0.0000"},
                                              {"CODE FOR HOLDER", "NONE"}},
                                             0);
    const std::string want2 =
        holder1 + menu_screen("HOLDER 1 - TOOL ALIGNED IN", kAxes, 3, true) + holder1 +
        menu_screen("     RIGHT ANGLE HOLDERS", kHolderItems, 7, false) + load_menu(5) +
        menu_screen("     NUMBER OF SPINDLES", {"ONE", "TWO", "ENTRY COMPLETE"}, 1, true) + spindles_screen("FRONT") +
        menu_screen("    NAME OF INDEPENDENT SPINDLE",
                    {"FRONT", "REAR", "LEFT", "RIGHT", "HIGH", "LOW", "OTHER (USER DEFINED)"}, 1, true) +
        spindles_screen("HIGH") + load_menu(2) + back_and_filed();
    expect_screens(r.out, want + want2);

    // LOAD turned valid; TOOL not valid; two spindles; the independent one HIGH (62); tool change
    // by M code (group 17, I(3390)) and ADJUST valid (group 20, I(3393)), its validity (1) in every
    // entry that holds it, I(652) among them; no G code (group 18 stays).
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I652,1", "+I714,2", "+I724,1", "+I725,1", "+I726,1", "+I851,1", "+I1181,62",
                                        "+I3390,1", "+I3393,1"}));
}

// ---- TURRET ----------------------------------------------------------------------------------------

std::string turret_menu(int dflt)
{
    return menu_screen("     MAJOR WORD TURRET", {"HEADS", "ADJUST", "TURRET MISCELLANEOUS", "ENTRY COMPLETE"}, dflt,
                       true);
}
const std::vector<std::string> kMiscItems = {"INDEXING DIRECTION",
                                             "INDEXING TIME FACTORS",
                                             "COORDINATE OUTPUT CONSIDERATIONS",
                                             "DOES T CODE REQUIRE A DWELL?",
                                             "DOES TURRET INDEXING REQUIRE AN M CODE?",
                                             "DOES TURRET INDEXING REQUIRE A G CODE?",
                                             "SHOULD TURRET FORCE ALIGNMENT BLOCK(S)?"};
std::vector<Row> rows_of(const std::vector<std::string> &items, const std::vector<std::string> &values)
{
    std::vector<Row> rows;
    for (size_t i = 0; i < items.size(); ++i)
        rows.push_back({items[i], values[i]});
    return rows;
}
std::string misc_screen(int dflt)
{
    return entry_screen("     TURRET MISCELLANEOUS",
                        rows_of(kMiscItems, {"", "", "", "NO", "NO", "NO", "NO"}), dflt);
}
std::string two_heads(const std::string &independent)
{
    return entry_screen("     TWO HEADS",
                        {{"MAX FACE NUMBER INDEPENDENT HEAD", "8"},
                         {"MIN FACE NUMBER INDEPENDENT HEAD", "1"},
                         {"MAX FACE NUMBER DEPENDENT HEAD", "12"},
                         {"MIN FACE NUMBER DEPENDENT HEAD", "9"},
                         {"NAME OF INDEPENDENT HEAD", independent},
                         {"NAME OF DEPENDENT HEAD", "REAR"},
                         {"TWO TURRET LATHE HEAD CONTROL", "NON-MERGING"},
                         {"X DISTANCE INDEPENDENT TO DEPENDENT HEAD", "0.0000"},
                         {"Y DISTANCE INDEPENDENT TO DEPENDENT HEAD", "0.0000"},
                         {"REVERSE CIRCULAR G CODES FOR DEPENDENT HEAD", "NO"},
                         {"MIRROR CL DATA ABOUT Z AXIS FOR DEPENDENT HEAD", "NO"},
                         {"MIRROR CL DATA ABOUT X AXIS FOR DEPENDENT HEAD", "NO"}},
                        0);
}
const std::string kDesignate = "WORD TO DESIGNATE PRIMARY (INDEPENDENT) TURRET";
std::string designate(int dflt)
{
    return status_screen(kDesignate, {{"VOCABULARY WORD", "FRONT"}, {"INTEGER WORD CODE", "148"}, {"ENTRY COMPLETE", ""}},
                         dflt, false);
}

TEST(ToolSessions, TurretTwoHeadsNamedByWordOrCodeAdjustIgnoredAndIndexDirection)
{
    const std::string dir = make_dir("work");
    const std::string input = to_command(36) +
                              "1\n"                 // TURRET made valid
                              "1\n2\n2\n"         // two heads, FACE not valid: no format
                              "5\n7\n"             // the independent head named by the user:
                              "2\n999\n"           //   a code not in the vocabulary
                              "1\nZQZQZQ\n"        //   a word not in the vocabulary
                              "3\n\n"
                              "2\n3\n"             // ADJUST invalid without warning
                              "3\n1\n\n8\n"      // the index direction screen, shown only
                              "\n" +
                              kBackAndSave;
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::vector<std::string> index_items = {"IS INDEX DIRECTION TAPE CONTROLLED?",
                                                  "DOES SIGN CONTROL INDEX DIRECTION?",
                                                  "DOES M CODE CONTROL INDEX DIRECTION?",
                                                  "OUTPUT INDEX DIR M CODE BEFORE THE FACE CODE?",
                                                  "CODE FOR CLW INDEX INDEPENDENT HEAD",
                                                  "CODE FOR CCLW INDEX INDEPENDENT HEAD",
                                                  "CODE FOR CLW INDEX DEPENDENT HEAD",
                                                  "CODE FOR CCLW INDEX DEPENDENT HEAD"};
    const std::string want =
        session_created() + from_command() + word_validity_menu("TURRET", 2) + turret_menu(1) +
        menu_screen("HOW MANY HEADS?", {"ONE", "TWO"}, 2, true) + word_validity_menu("FACE", 1) +
        two_heads("FRONT") +
        menu_screen("NAME OF INDEPENDENT HEAD", {"FRONT", "REAR", "SIDE", "SADDLE", "RIGHT", "LEFT", "OTHER (USER DEFINED)"},
                    1, true) +
        designate(3) + value_prompt(pad("INTEGER WORD CODE", 50), "148") +
        "\nMINOR WORD CODE NOT IN TABLE\n\n" + designate(2) + char_prompt(pad("VOCABULARY WORD", 50), "FRONT") +
        "\nWORD NOT IN VOCABULARY TABLE\n\n" + designate(1) + two_heads("FRONT") + turret_menu(2) +
        word_validity_menu("ADJUST", 1) + turret_menu(3) + misc_screen(1) +
        entry_screen("     TURRET INDEX DIRECTION PARAMETERS",
                     rows_of(index_items, {"YES", "NO", "NO", kNotValid, kNotValid, kNotValid, kNotValid, kNotValid}), 0) +
        misc_screen(2) + turret_menu(4) + back_and_filed();
    expect_screens(r.out, want);

    // TURRET valid; FACE not valid; CLW and CCLW valid with a tape controlled direction;
    // ADJUST 3 in every entry that holds it and every ADJUST selector, the register combined
    // (I(905) 2) and not held for Z (L(443)). No code for indexing and LOAD not valid: the tool
    // change groups 17 and 18 stay not valid, and so does the adjust group 20. TURRET turned valid
    // without TLANGL: TLANGL not applied to the reset coordinates either (L(731)).
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I642,2", "+I643,3", "+I646,1", "+I647,1", "+I651,3", "+I652,3", "+I717,3",
                                        "+I718,3", "+I719,3", "+I720,3", "+I721,3", "+I809,1", "+I905,2", "+I1121,3",
                                        "+I1122,3", "+I1123,3", "+I1124,3", "+I1125,3", "+L443,F",
                                        "+L731,F"}));
}

std::string one_head(const std::string &max)
{
    return entry_screen("     ONE HEAD", {{"MAXIMUM FACE NUMBER", max}, {"MINIMUM FACE NUMBER", "1"}}, 0);
}

TEST(ToolSessions, TurretOneHeadFaceNumbersAndHeadCountKept)
{
    const std::string dir = make_dir("work");
    const std::string input = to_command(36) +
                              "1\n"        // TURRET made valid
                              "1\n1\n2\n"  // one head, FACE not valid: no format
                              "1\n6\n\n"   // the maximum face number 6
                              "1\n\n\n\n"   // HEADS again: ONE offered, FACE kept, screen left
                              "4\n" +
                              kBackAndSave;
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string want =
        session_created() + from_command() + word_validity_menu("TURRET", 2) + turret_menu(1) +
        menu_screen("HOW MANY HEADS?", {"ONE", "TWO"}, 2, true) + word_validity_menu("FACE", 1) + one_head("8") +
        real_prompt(pad("MAXIMUM FACE NUMBER", 50), "8") + one_head("6") + turret_menu(2) +
        menu_screen("HOW MANY HEADS?", {"ONE", "TWO"}, 1, true) + word_validity_menu("FACE", 2) + one_head("6") +
        turret_menu(2) + back_and_filed();
    expect_screens(r.out, want);

    // TURRET valid, FACE not valid, the head names ignored with one head (3), the adjust group 20
    // (ADJUST valid by default; no code for indexing, so the tool change groups 17 and 18 stay
    // not valid); face number 6. TURRET turned valid derives what its screens would: CLW and CCLW
    // valid with the index direction tape controlled (I(646), I(647)), the ADJUST validity in
    // I(652), TLANGL not applied to the reset coordinates (L(731)).
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I642,2", "+I646,1", "+I647,1", "+I648,3", "+I649,3", "+I652,1", "+I809,1",
                                        "+I3393,1", "+R30,6.0", "+L731,F"}));
}

TEST(ToolSessions, TurretAdjustByGCodeOnly)
{
    const std::string dir = make_dir("work");
    const std::string input = to_command(36) +
                              "1\n"
                              "2\n1\n"    // ADJUST valid
                              "1\n3\n\n" // "ON" by a G code only: straight to the G codes
                              "\n4\n" +
                              kBackAndSave;
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    auto adjust = [](const std::string &on) {
        return entry_screen("     ADJUST CODE TYPE",
                            {{"ADJUST CODE TYPE FOR \"ON\" or \"n\"", on},
                             {"ADJUST CODE TYPE FOR \"OFF\"", kNotValid},
                             {"SHOULD ADJUST CODE BE HELD FOR Z MOTION?", "YES"}},
                            0);
    };
    const std::string want =
        session_created() + from_command() + word_validity_menu("TURRET", 2) + turret_menu(1) + word_validity_menu("ADJUST", 1) +
        adjust("OFFSET REG ONLY") +
        menu_screen("ADJUST,ON or \"n\" CODE TYPE", {"OFFSET REGISTER ONLY", "OFFSET REGISTER AND G CODE", "G CODE ONLY"},
                    1, true) +
        entry_screen("     ADJUST G CODES",
                     {{"G CODE ADJUST PLUS", kNotValid}, {"G CODE ADJUST MINUS", kNotValid},
                      {"G CODE ADJUST ON OR DEFAULT", kNotValid}},
                     0) +
        adjust("G CODE ONLY") + turret_menu(3) + back_and_filed();
    expect_screens(r.out, want);
    // ADJUST's validity 1 also in I(652) as TURRET turned valid, while I(651) keeps OFF's validity
    // (not valid, its default 2); the "ON" code type 3 with its G code (L(446)); the adjust group
    // 20 valid; CLW and CCLW valid with the index direction tape controlled, TLANGL not applied to
    // the reset coordinates (I(646), I(647), L(731)).
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I646,1", "+I647,1", "+I652,1", "+I809,1", "+I1469,3", "+I3393,1", "+L446,T",
                                        "+L731,F"}));
}

// ---- the groups LOAD and TURRET share ---------------------------------------------------------------

TEST(ToolSessions, TheToolGroupsOneCommandUsesAreKeptWhenTheOtherIsLeftWithItsDefaults)
{
    // A file where one command uses the tool change groups 17 and 18 (I(3390), I(3391)) or the
    // adjust group 20 (I(3393)), loaded and filed once as it is (a lathe's filing derives its
    // output order); the other command's editor is walked with its default answers and the file
    // filed over itself: it comes back as it was. The wire commands' codes 450 and 451 lie in
    // group 17 too.
    const struct {
        std::string what;
        std::vector<std::string> records;
        int entry;            /* 16 LOAD, 36 TURRET */
        std::string answers;  /* from its validity menu back to the selection */
        int validity;         /* the default of its validity menu */
    } cases[] = {
        // a lathe whose TURRET indexes by an M and a G code with ADJUST valid; LOAD left not valid
        {"lathe, LOAD not valid",
         {"I1,0", "I809,1", "I3390,1", "I3391,1", "I3393,1", "L556,T", "L681,T"}, 16, "\n", 2},
        // a mill whose LOAD changes tools by an M code with ADJUST valid; TURRET left not valid
        {"mill, TURRET not valid", {"I851,1", "I3390,1", "I3393,1"}, 36, "\n", 2},
        // TURRET valid indexing by a G code; LOAD valid with its M code only, left at once
        {"LOAD valid, TURRET's G code", {"I809,1", "I851,1", "I3390,1", "I3391,1", "I3393,1", "L681,T"}, 16, "\n5\n", 1},
        // LOAD's M code; TURRET valid without indexing codes, left at once: 18 stays not valid
        {"TURRET valid, LOAD's M code", {"I809,1", "I851,1", "I3390,1", "I3393,1"}, 36, "\n4\n", 1},
        // a wire EDM whose LOAD/WIRE outputs its code 450 (group 17), with LOAD's ADJUST valid as
        // by default; TURRET left not valid: LOAD/WIRE has no ADJUST, group 20 stays not valid
        {"wire EDM, LOAD/WIRE valid, TURRET not valid", {"I1,3", "I851,1", "I3390,1"}, 36, "\n", 2},
        // a mill whose UNLOAD/WIRE outputs its code 451 (group 17); TURRET left not valid
        {"mill, UNLOAD/WIRE valid, TURRET not valid", {"I761,1", "I3390,1"}, 36, "\n", 2},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string dir = make_dir("shared" + std::to_string(++n));
        write_file(dir + "/" + kName, with_records(read_file(golden_file("golden_inch_loaded.mdfa")), c.records));
        ASSERT_EQ(run_zarv({}, load_file("golden_inch") + save_and_end(true), {dir, {}}).status, 0) << c.what;
        for (const std::string &record : c.records)
            ASSERT_EQ(mdfa_record(dir + "/" + kName, record.substr(0, record.find(','))), record) << c.what;
        write_file(dir + "/as_loaded.mdfa", read_file(dir + "/" + kName));
        const std::string input = load_file("golden_inch") + "5\n1\n" + std::to_string(c.entry) + "\n" + c.answers +
                                  "40\n3\n" + save_and_end(true);
        ZarvRun r = run_zarv({}, input, {dir, {}});
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(count_in(r.out, word_validity_menu(c.entry == 16 ? "LOAD" : "TURRET", c.validity)), 1u) << c.what;
        EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"), std::vector<std::string>{}) << c.what;
    }
}

// ---- four-axis merging lathe --------------------------------------------------------------------

const std::vector<std::string> kMergingTypes = {
    "CONTROL DOES MERGING, G OR M CODES DEFINE         MERGING, ONE SET OF WORD ADDRESS CHARACTERS",
    "WORD ADDRESS CHARACTERS DETERMINE HEAD TO BE      REFERENCED, POSTPROCESSOR DOES MERGING",
    "SEQUENCE NUMBER CHARACTER DETERMINES HEAD TO      BE REFERENCED, POSTPROCESSOR DOES MERGING"};

/* The miscellaneous merging screen of FRONT and REAR heads with nothing edited. */
std::string merging_miscellaneous()
{
    return entry_screen("     MISCELLANEOUS MERGING PARAMETERS",
                        {{"G CODE TO TURN ON MERGING MODE (OP/ON)", kNotValid},
                         {"M CODE TO TURN ON MERGING MODE (OP/ON)", kNotValid},
                         {"G CODE TO TURN OFF MERGING MODE (OP/OFF)", kNotValid},
                         {"M CODE TO TURN OFF MERGING MODE (OP/OFF)", kNotValid},
                         {"G CODE TO DESIGNATE FRONT  (SELECT/HEAD,FRONT )", kNotValid},
                         {"M CODE TO DESIGNATE FRONT  (SELECT/HEAD,FRONT )", kNotValid},
                         {"G CODE TO DESIGNATE REAR   (SELECT/HEAD,REAR  )", kNotValid},
                         {"M CODE TO DESIGNATE REAR   (SELECT/HEAD,REAR  )", kNotValid},
                         {"G CODE TO DESIGNATE FRONT  SFM CONTROLLING HEAD", kNotValid},
                         {"G CODE TO DESIGNATE REAR   SFM CONTROLLING HEAD", kNotValid},
                         {"OUTPUT OP NUMBER AS SYNCHRONIZATION M CODE (OP/N)", "NO"},
                         {"REVERSE CIRCULAR G CODES FOR REAR   HEAD", "NO"},
                         {"MIRROR CL DATA ABOUT Z AXIS FOR REAR   HEAD", "NO"},
                         {"MIRROR CL DATA ABOUT X AXIS FOR REAR   HEAD", "NO"}},
                        0, false);
}

TEST(ToolSessions, MergingControlFromTheTwoHeadEditor)
{
    const std::string dir = make_dir("work");
    const std::string input = to_command(36) +
                              "1\n"
                              "1\n2\n2\n" // two heads, FACE not valid
                              "7\n2\n"     // merging head control
                              "1\n1\n"     // the control merges, synchronization codes valid
                              "\n\n"       // control merging and miscellaneous screens left
                              "\n4\n" +
                              kBackAndSave;
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    auto heads = [](const std::string &control, const std::string &distance, int dflt) {
        return entry_screen("     TWO HEADS",
                            {{"MAX FACE NUMBER INDEPENDENT HEAD", "8"},
                             {"MIN FACE NUMBER INDEPENDENT HEAD", "1"},
                             {"MAX FACE NUMBER DEPENDENT HEAD", "12"},
                             {"MIN FACE NUMBER DEPENDENT HEAD", "9"},
                             {"NAME OF INDEPENDENT HEAD", "FRONT"},
                             {"NAME OF DEPENDENT HEAD", "REAR"},
                             {"TWO TURRET LATHE HEAD CONTROL", control},
                             {"X DISTANCE INDEPENDENT TO DEPENDENT HEAD", distance},
                             {"Y DISTANCE INDEPENDENT TO DEPENDENT HEAD", distance},
                             {"REVERSE CIRCULAR G CODES FOR DEPENDENT HEAD", "NO"},
                             {"MIRROR CL DATA ABOUT Z AXIS FOR DEPENDENT HEAD", "NO"},
                             {"MIRROR CL DATA ABOUT X AXIS FOR DEPENDENT HEAD", "NO"}},
                            dflt);
    };
    const std::string want =
        session_created() + from_command() + word_validity_menu("TURRET", 2) + turret_menu(1) +
        menu_screen("HOW MANY HEADS?", {"ONE", "TWO"}, 2, true) + word_validity_menu("FACE", 1) +
        heads("NON-MERGING", "0.0000", 0) +
        menu_screen("     TWO TURRET LATHE HEAD CONTROL",
                    {"NON-MERGING, HEADS ARE FIXED DISTANCE APART", "MERGING, HEADS ARE INDEPENDENTLY CONTROLLED"}, 1,
                    true) +
        menu_screen("     FOUR AXIS MERGING LATHE CONTROL TYPE", kMergingTypes, 0, false, 99) +
        yes_no_menu("ARE AXIS SYNCHRONIZATION CODES VALID?", 2, true) +
        entry_screen("     CONTROL MERGING",
                     {{"WORD ADDRESS FOR AXIS SYNCHRONIZATION", "P"},
                      {"INTIAL AXIS SYNCHRONIZATION VALUE", "100"},
                      {"INCREMENT BETWEEN AXIS SYNCHRONIZATION CODES", "10"},
                      {"SYNCHRONIZATION CODE OUTPUT WITH TURRET", "NO"},
                      {"SYNCHRONIZATION CODE OUTPUT WITH SPINDL", "NONE"},
                      {"SYNCHRONIZATION CODE OUTPUT WITH COOLNT", "NO"},
                      {"SYNCHRONIZATION CODE OUTPUT WITH RAPID", "NO"}},
                     0, false) +
        merging_miscellaneous() +
        heads("MERGING", "NOT USED", 0) + turret_menu(2) + back_and_filed();
    expect_screens(r.out, want);

    // Merging type 1 with the synchronization codes valid and OP's NEXT, INCR, ENABLE, CANCEL;
    // OP/ON and OP/OFF not valid (no code of theirs is); TURRET's adjust group 20; TURRET turned
    // valid: CLW and CCLW valid, ADJUST's validity in I(652), TLANGL off the reset coordinates.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I642,2", "+I646,1", "+I647,1", "+I652,1", "+I809,1", "+I930,1", "+I1166,1",
                                        "+I1192,1", "+I1193,2", "+I1194,2", "+I1195,1", "+I1196,1", "+I1197,1",
                                        "+I3393,1", "+L731,F"}));
}

TEST(ToolSessions, MergingLatheFromTheMachineTypeByWordAddressCharacters)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "1\n2\n"   // the machine type: the merging lathe
                              "2\n"      // word-address characters determine the head
                              "14\nQ\n\n" // the dependent head's preparatory character Q
                              "\n\n\n" +  // sequence number, feed and tool characters, miscellaneous
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    // The lathe's addresses (Z, X, K, I) for the independent head, the defaults for the other.
    const std::string front = " FRONT  HEAD", rear = " REAR   HEAD";
    auto characters = [&](const std::string &g2) {
        return entry_screen("     WORD ADDRESS CHARACTERS MERGING CONTROL",
                            {{"CHARACTER FOR X DIMENSION" + front, "X"},
                             {"CHARACTER FOR X DIMENSION" + rear, "U"},
                             {"CHARACTER FOR Z DIMENSION" + front, "Z"},
                             {"CHARACTER FOR Z DIMENSION" + rear, "W"},
                             {"CHARACTER FOR CIRCLE CENTER I DIMENSION FRONT", "I"},
                             {"CHARACTER FOR CIRCLE CENTER I DIMENSION REAR", "P"},
                             {"CHARACTER FOR CIRCLE CENTER K DIMENSION FRONT", "K"},
                             {"CHARACTER FOR CIRCLE CENTER K DIMENSION REAR", "R"},
                             {"CHARACTER FOR THREAD LEAD FACE PARAMETER FRONT", "I"},
                             {"CHARACTER FOR THREAD LEAD FACE PARAMETER REAR", "R"},
                             {"CHARACTER FOR THREAD LEAD TURN PARAMETER FRONT", "K"},
                             {"CHARACTER FOR THREAD LEAD TURN PARAMETER REAR", "P"},
                             {"CHARACTER FOR PREPARATORY FUNCTION" + front, "G"},
                             {"CHARACTER FOR PREPARATORY FUNCTION" + rear, g2}},
                            0, false);
    };
    const std::string want =
        session_created() + edit_menu(kName, 1) +
        menu_screen("        MACHINE TOOL TYPE",
                    {"2 AXIS LATHE OR 4 AXIS NON-MERGING LATHE", "4 AXIS MERGING LATHE", "MILL, 2 OR MORE AXES",
                     "PUNCH", "EDM, 2 AXIS OR 4 AXIS", "PRODUCTION CENTER (LATHE AND MILL)"},
                    3, true) +
        menu_screen("     FOUR AXIS MERGING LATHE CONTROL TYPE", kMergingTypes, 1, false, 99) + characters("H") +
        char_prompt(pad("CHARACTER FOR PREPARATORY FUNCTION" + rear, 50), "H") + characters("Q") +
        entry_screen("     SEQUENCE NUMBER CHARACTER MERGING CONTROL",
                     {{"SEQUENCE NUMBER CHARACTER  FRONT  HEAD", "N"}, {"SEQUENCE NUMBER CHARACTER  REAR   HEAD", "N"}},
                     0, false) +
        entry_screen("     WORD ADDRESS CHARACTERS MERGING CONTROL",
                     {{"CHARACTER FOR IPM/MMPM FEED RATE" + front, "F"},
                      {"CHARACTER FOR IPM/MMPM FEED RATE" + rear, "E"},
                      {"CHARACTER FOR IPR/MMPR FEED RATE" + front, "F"},
                      {"CHARACTER FOR IPR/MMPR FEED RATE" + rear, "E"},
                      {"CHARACTER FOR FRN FEED RATE" + front, "F"},
                      {"CHARACTER FOR FRN FEED RATE" + rear, "E"},
                      {"CHARACTER FOR THREAD VARIABLE LEAD" + front, "E"},
                      {"CHARACTER FOR THREAD VARIABLE LEAD" + rear, "E"},
                      {"CHARACTER FOR TOOL SELECTION CODE" + front, "T"},
                      {"CHARACTER FOR TOOL SELECTION CODE" + rear, "T"}},
                     0, false) +
        merging_miscellaneous() + edit_menu(kName, 2, "LATHE") + session_filed();
    expect_screens(r.out, want);

    // The lathe of the machine type (its resets, axes 3 and 6 not valid, the output list, and
    // what a machine made a lathe is made consistent with: its one plane I(7) 3 with codes 101 and
    // 102 not valid, no plane code in use, I(1402) and group 4, no third commentary coordinate
    // L(390), as for any lathe) with OP valid (I(853)); merging type 2; the dependent preparatory
    // address Q in formats 32 to 40; OP/ON and OP/OFF not valid. A lathe whose TMARK block outputs
    // the turret direction M code (TMARK valid and the item YES by default): format 28 the turret
    // direction code format, address M for both heads (C(36), C(215)) and valid (I(906)).
    std::vector<std::string> want_records = {"+I1,0", "+I7,3", "+I853,1", "+I881,2", "+I884,2", "+I906,1", "+I1032,2",
                                             "+I1109,2", "+I1110,2", "+I1111,2", "+I1166,2", "+I1193,2", "+I1194,2",
                                             "+I1426,1", "+I3574,0", "+I3575,0", "+I7567,2", "+I7569,1", "+I7577,5",
                                             "+I7580,4", "+C9,Z", "+C10,X", "+C11,", "+C12,K", "+C13,I", "+C14,",
                                             "+C15,W", "+C16,U", "+C17,", "+C36,M", "+C215,M"};
    for (int e = 219; e <= 227; ++e)
        want_records.push_back("+C" + std::to_string(e) + ",Q");
    for (const char *e : {"+L390,F", "-I1402", "-I3377"})
        want_records.push_back(e);
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), want_records);
}

// ---- the editors' rules in process --------------------------------------------------------------

using md::C;
using md::I;
using md::Lt;
using md::R;

class Tools : public md_test::PassTest {
protected:
    void SetUp() override
    {
        md_test::PassTest::SetUp();
        md_test::abort_at_end_of_input();
    }
};

std::string code_text(int n) { return std::string(C(493 + n).trimmed()); }

TEST_F(Tools, SelectNotValidPalletForgottenAndOldPalletCodeConvertedOnce)
{
    // SELECT not valid: no screen, nothing else changes.
    I(994) = 2;
    std::string out = console_run("2\n", [] { sel100_(); });
    EXPECT_EQ(I(877), 2);
    EXPECT_EQ(count_in(out, "SELECT OUTPUT REQUIREMENTS"), 0u);

    // PALLET turned not valid forgets the old code number and both pallet logicals; confirmed not
    // valid it leaves them.
    R(851) = 6.0;
    md::set_L(451, true);
    md::set_L(452, true);
    I(992) = 2;
    md::renew_data();
    console_run("1\n2\n2\n\n", [] { sel100_(); });
    EXPECT_EQ(R(851), 6.0);
    EXPECT_TRUE(Lt(451));
    EXPECT_TRUE(Lt(452));
    I(992) = 1;
    md::renew_data(); // the data as they stand: PALLET valid
    console_run("1\n2\n2\n\n", [] { sel100_(); });
    EXPECT_EQ(I(992), 2);
    EXPECT_EQ(R(851), -1.0);
    EXPECT_FALSE(Lt(451));
    EXPECT_FALSE(Lt(452));

    // Older data with pallet M code 6 and the address "M" of format 31: YES makes code 253 the
    // 12 address characters then 6, its length 13 (the last non-blank), valid; once only.
    R(851) = 6.0;
    C(39).set("M");
    console_run("1\n1\n\n\n", [] { sel210_(); });
    EXPECT_EQ(code_text(253), "M           6");
    EXPECT_EQ(I(4073 + 253), 13);
    EXPECT_EQ(I(3473 + 253), 1);
    EXPECT_EQ(R(1187), 6.0);
    EXPECT_EQ(R(851), -1.0);
    C(493 + 253).set("M60");
    console_run("1\n1\n\n\n", [] { sel210_(); });
    EXPECT_EQ(code_text(253), "M60");
    EXPECT_EQ(R(1187), 6.0);
}

TEST_F(Tools, LoadGroupsToolChangeFlagsTCodeRulesAndLoadWire)
{
    // LOAD turned not valid, run as its menu runs it: groups 17, 18 and 20 not valid at once;
    // confirmed not valid, they stay as they were.
    for (int g : {17, 18, 20})
        I(3373 + g) = 1;
    console_run("2\n", [] { ed::run_deriving(ldt100_); });
    for (int g : {17, 18, 20})
        EXPECT_EQ(I(3373 + g), 1) << g;
    I(851) = 1;
    md::renew_data(); // the data as they stand: LOAD valid
    console_run("2\n", [] { ed::run_deriving(ldt100_); });
    for (int g : {17, 18, 20})
        EXPECT_EQ(I(3373 + g), 0) << g;

    // LOAD turned valid: group 17 follows an odd I(1161), 18 one above 1, 20 the ADJUST word
    // I(717) (on a mill the ADJUST validity of every entry that holds it).
    const struct {
        int32_t change, adjust, g17, g18, g20;
    } turned[] = {{3, 1, 1, 1, 1}, {2, 2, 0, 1, 0}, {0, 1, 0, 0, 1}, {1, 3, 1, 0, 0}};
    for (const auto &c : turned) {
        I(851) = 2;
        I(1161) = c.change;
        I(717) = c.adjust;
        md::renew_data();
        console_run("1\n5\n", [] { ed::run_deriving(ldt100_); });
        EXPECT_EQ(I(3373 + 17), c.g17) << c.change;
        EXPECT_EQ(I(3373 + 18), c.g18) << c.change;
        EXPECT_EQ(I(3373 + 20), c.g20) << c.adjust;
        EXPECT_EQ(I(643), c.adjust);
    }

    // The G code asked for and left not valid: NOT REQUIRED again, I(1161) keeps only the M code.
    I(1161) = 1;
    I(3473 + 205) = 0;
    // (Each run first makes TOOL not valid, so that no format editor opens.)
    std::string out = console_run("2\n1\n2\n1\n\n\n3\n", [] { ldt210_(); });
    EXPECT_EQ(I(1161), 1);
    EXPECT_EQ(count_in(out, status_row("G-CODE FOR AUTO TOOL CHANGE", "NOT REQUIRED")), 2u);
    // Answered NO, the G code is made not valid; M answered NO leaves no code required.
    I(3473 + 205) = 1;
    I(1161) = 3;
    console_run("2\n1\n2\n2\n1\n2\n\n3\n", [] { ldt210_(); });
    EXPECT_EQ(I(3473 + 205), 0);
    EXPECT_EQ(I(1161), 0);

    // The two T code timings exclude each other.
    md::set_L(453, true);
    md::renew_data();
    console_run("2\n2\n7\n\n3\n", [] { ldt210_(); });
    EXPECT_TRUE(Lt(445));
    EXPECT_FALSE(Lt(453));
    console_run("2\n2\n4\n\n3\n", [] { ldt210_(); });
    EXPECT_TRUE(Lt(453));
    EXPECT_FALSE(Lt(445));

    // ONE spindle makes the spindle minor words not valid (I(724) answered, I(725) and I(726) as
    // it), no screen follows; ENTRY COMPLETE, the menu's exit, leaves them as they were.
    const struct {
        const char *answer;
        int32_t sum;
    } spindles[] = {{"1\n", 6}, {"3\n", 3}};
    for (const auto &c : spindles) {
        I(724) = I(725) = I(726) = 1;
        md::renew_data();
        out = console_run(c.answer, [] { ed::run_deriving(ldt200_); });
        EXPECT_EQ(I(724) + I(725) + I(726), c.sum) << c.answer;
        EXPECT_EQ(count_in(out, "PARAMETERS FOR TWO SPINDLES"), 0u);
    }

    // Holder 3: its code is output code 441, labelled CODE FOR HOLDER #3; one flag for all.
    out = console_run("1\n3\n5\n1\n1\nM33\n\n\n\n", [] { ldt230_(); });
    EXPECT_TRUE(Lt(822));
    EXPECT_EQ(code_text(441), "M33");
    EXPECT_NE(out.find("\nCODE FOR HOLDER #3\n\n"), std::string::npos); // the code editor's title
    md::set_L(822, false);
    out = console_run("1\n1\n\n\n", [] { ldt230_(); });
    EXPECT_EQ(count_in(out, status_row("CODE FOR HOLDER", "NONE")), 1u);

    // LOAD/WIRE turned valid on a wire EDM, its code 450 (made valid) left not valid: LOAD's
    // validity 0, and the code's group 17 valid, as LOAD/WIRE answered valid makes it.
    I(1) = 3;
    I(851) = 2;
    I(3373 + 17) = 0;
    md::renew_data();
    console_run("1\n2\n\n", [] { ed::run_deriving(ldw100_); });
    EXPECT_EQ(I(3473 + 450), 0);
    EXPECT_EQ(I(851), 0);
    EXPECT_EQ(I(3373 + 17), 1);
    // LOAD/WIRE made not valid: the group goes with it; answered valid again (its code valid
    // again and kept), it comes back.
    console_run("2\n", [] { ed::run_deriving(ldw100_); });
    EXPECT_EQ(I(3373 + 17), 0);
    console_run("1\n\n", [] { ed::run_deriving(ldw100_); });
    EXPECT_EQ(I(851), 1);
    EXPECT_EQ(I(3473 + 450), 1);
    EXPECT_EQ(I(3373 + 17), 1);
}

TEST_F(Tools, LoadAndTurretDeriveTheGroupsTheyShareByOneRule)
{
    // Group 17 (tool change M) while LOAD is valid with I(1161) odd or TURRET valid with an M
    // code for indexing (L(556)); 18 (G) while LOAD is valid with I(1161) above 1 or TURRET with
    // a G code (L(681)); 20 (adjust G) while LOAD is valid with its ADJUST I(717) or TURRET with
    // its own I(643). One rule, md::derive_tool_groups, whatever the commands hold; it runs where
    // LOAD's or TURRET's validity or those answers change.
    const struct {
        int32_t load, change, load_adjust, turret;
        bool index_m, index_g;
        int32_t turret_adjust, g17, g18, g20;
    } rows[] = {
        {1, 1, 1, 2, true, true, 1, 1, 0, 1},  // LOAD alone: M code, ADJUST
        {2, 3, 1, 1, true, false, 1, 1, 0, 1}, // TURRET alone: M code, ADJUST
        {3, 3, 1, 1, false, true, 2, 0, 1, 0}, // TURRET alone: G code, ADJUST not valid
        {1, 2, 3, 1, false, false, 1, 0, 1, 1}, // LOAD's G code, TURRET's ADJUST
        {2, 3, 1, 3, true, true, 1, 0, 0, 0},  // neither valid: nothing, whatever they hold
        {1, 0, 2, 1, false, false, 3, 0, 0, 0}, // both valid, neither with a code or ADJUST
        {1, 3, 1, 1, true, true, 1, 1, 1, 1},  // both with everything
    };
    const auto set = [](const auto &row) {
        I(851) = row.load;
        I(1161) = row.change;
        I(717) = row.load_adjust;
        I(809) = row.turret;
        md::set_L(556, row.index_m);
        md::set_L(681, row.index_g);
        I(643) = row.turret_adjust;
        for (int g : {17, 18, 20})
            I(3373 + g) = 7;
        md::renew_data(); // the data as they stand
    };
    for (const auto &row : rows) {
        const std::string where = "LOAD " + std::to_string(row.load) + ", TURRET " + std::to_string(row.turret) +
                                  ", I(1161) " + std::to_string(row.change);
        set(row);
        md::derive_tool_groups();
        EXPECT_EQ(I(3373 + 17), row.g17) << where;
        EXPECT_EQ(I(3373 + 18), row.g18) << where;
        EXPECT_EQ(I(3373 + 20), row.g20) << where;
        // LOAD and TURRET left as they stand change no group
        set(row);
        console_run(row.load == 1 ? "\n5\n" : "\n", [] { ed::run_deriving(ldt100_); });
        console_run(row.turret == 1 ? "\n4\n" : "\n", [] { ed::run_deriving(tur100_); });
        for (int g : {17, 18, 20})
            EXPECT_EQ(I(3373 + g), 7) << "LOAD and TURRET left; " << where;
    }
    // TURRET turned valid with an M code and ADJUST, LOAD not valid: groups 17 and 20, and the
    // index direction group 16 while an M code controls the direction.
    set(rows[1]);
    I(809) = 2;
    md::set_L(468, true);
    console_run("1\n4\n", [] { ed::run_deriving(tur100_); });
    EXPECT_EQ(I(3373 + 16), 1);
    EXPECT_EQ(I(3373 + 17), 1);
    EXPECT_EQ(I(3373 + 18), 0);
    EXPECT_EQ(I(3373 + 20), 1);
}

TEST_F(Tools, MergingTypesCharactersSpindlSynchronizationAndHeadLabels)
{
    // An empty answer with no type keeps 0 and shows only the miscellaneous screen.
    I(1166) = 0;
    std::string out = console_run("\n\n", [] { tur300_(); });
    EXPECT_EQ(I(1166), 0);
    EXPECT_EQ(count_in(out, "CONTROL MERGING"), 0u);
    EXPECT_EQ(count_in(out, "MISCELLANEOUS MERGING PARAMETERS"), 1u);

    // Type 2: a new preparatory character for each head spreads to its formats 33 to 40; the
    // sequence number character also goes into C(88).
    console_run("2\n13\nY\n14\nQ\n\n1\nS\n\n\n\n", [] { tur300_(); });
    EXPECT_EQ(I(1166), 2);
    EXPECT_EQ(I(930), 2);
    for (int e = 40; e <= 48; ++e)
        EXPECT_EQ(C(e).trimmed(), "Y") << e;
    for (int e = 219; e <= 227; ++e)
        EXPECT_EQ(C(e).trimmed(), "Q") << e;
    EXPECT_EQ(C(54).trimmed(), "S");
    EXPECT_EQ(C(88).trimmed(), "S");

    // The independent head's characters of a word are its format's address, whose length follows
    // as the format editor sets it: X (format 2) and the preparatory function (format 32, spread
    // to 33 to 40) of two characters each; the Z address (format 1) is left, and so its length.
    for (int k = 1; k <= 40; ++k)
        I(513 + k) = 1;
    console_run("2\n1\nXA\n13\nGG\n\n\n\n\n", [] { tur300_(); });
    EXPECT_EQ(C(10).trimmed(), "XA");
    EXPECT_EQ(I(513 + 2), 2);
    EXPECT_EQ(I(513 + 1), 1);
    for (int k = 32; k <= 40; ++k) {
        EXPECT_EQ(C(8 + k).trimmed(), "GG") << k;
        EXPECT_EQ(I(513 + k), 2) << k;
    }

    // Type 3: the dependent head takes the independent head's feed and thread lead characters.
    C(105).set("A");
    C(106).set("B");
    C(107).set("C");
    C(93).set("D");
    console_run("3\n\n\n", [] { tur300_(); });
    EXPECT_EQ(C(263).trimmed(), "A");
    EXPECT_EQ(C(264).trimmed(), "B");
    EXPECT_EQ(C(265).trimmed(), "C");
    EXPECT_EQ(C(266).trimmed(), "D");

    // Type 1: ENTRY COMPLETE of the SPINDL menu, its exit, leaves I(1208) as it was (NONE); a
    // choice is stored; NO makes OP's NEXT, INCR, ENABLE and CANCEL not valid.
    I(1208) = 2;
    md::renew_data();
    console_run("1\n1\n5\n4\n\n\n", [] { tur300_(); });
    EXPECT_EQ(I(1208), 2);
    out = console_run("1\n\n\n\n", [] { tur300_(); });
    EXPECT_EQ(count_in(out, status_row("SYNCHRONIZATION CODE OUTPUT WITH SPINDL", "NONE")), 1u);
    console_run("1\n1\n5\n2\n\n\n", [] { tur300_(); });
    EXPECT_EQ(I(1208), 1);
    console_run("1\n2\n\n", [] { tur300_(); });
    for (int e : {1192, 1195, 1196, 1197})
        EXPECT_EQ(I(e), 2) << e;
    EXPECT_FALSE(Lt(591));

    // A head named by a word that is no turret name is labelled by that word; a code without a
    // word by asterisks; OP/ON made valid through its M code alone (made valid here), OP/OFF not
    // valid with neither of its codes. Shown and left as they are, the codes change no OP word.
    I(1181) = 62;  // HIGH
    I(1182) = 1201; // no word
    I(1193) = I(1194) = 7;
    out = console_run("\n\n", [] { I(1166) = 0; tur300_(); });
    EXPECT_EQ(count_in(out, "G CODE TO DESIGNATE HIGH   (SELECT/HEAD,HIGH  )"), 1u);
    EXPECT_EQ(count_in(out, "REVERSE CIRCULAR G CODES FOR ****** HEAD"), 1u);
    EXPECT_EQ(I(1193), 7);
    EXPECT_EQ(I(1194), 7);
    // While the heads merge (type 1 kept, synchronization NO kept), OP/ON follows its M code made
    // valid; OP/OFF, whose codes were left, stays as it was.
    I(3473 + 267) = 0;
    I(1166) = 1;
    I(930) = 2;
    md::renew_data();
    console_run("\n\n2\n2\n\n\n", [] { tur300_(); });
    EXPECT_EQ(I(3473 + 267), 1);
    EXPECT_EQ(I(1193), 1);
    EXPECT_EQ(I(1194), 7);
}

TEST_F(Tools, ThreadGivesFormat20TheAddressKOnlyWhenTheLeadTurnsToIAndKAndNeverOnAMergingByAddress)
{
    // THREAD valid, its cycle type as it is, its first item: the lead chosen (I AND K, or the
    // marked answer), its format left as it is or its digits changed; ENTRY COMPLETE. Format 20
    // takes format 19's digits when the lead or format 19 changed, and its validity follows a lead
    // that changed; its address (C(28), here L) becomes K only when the lead changes from E OR F
    // to I AND K, and never on a lathe merging by word address characters (I(1166) = 2), whose
    // turn lead address it is. I and K kept with format 19 as it was changes nothing.
    const struct {
        const char *what;
        int32_t lead;    /* I(712) before: 1 I and K, 2 E or F */
        int32_t merging; /* I(1166) */
        const char *answer, *format;
        const char *address; /* C(28) afterwards */
        int32_t digits, valid; /* format 20's digits and validity afterwards (7 and 2 before) */
    } cases[] = {
        {"E or F changed to I and K", 2, 0, "1", "\n", "K", 5, 1},
        {"I and K kept", 1, 0, "", "\n", "L", 7, 2},
        {"I and K kept, format 19's digits changed", 1, 0, "", "2\n6\n\n", "L", 6, 2},
        {"E or F changed to I and K, merging by word address characters", 2, 2, "1", "\n", "L", 5, 1},
        {"E or F changed to I and K, merging by G or M codes", 2, 1, "1", "\n", "K", 5, 1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        I(812) = 1;
        I(712) = k.lead;
        I(1166) = k.merging;
        C(28).set("L");
        I(157) = 5;
        I(158) = 7;
        I(898) = 2;
        md::renew_data(); // the data as they stand
        console_run("\n\n\n" + std::string(k.answer) + "\n" + k.format + "14\n", [] { ed::run_deriving(thd100_); });
        EXPECT_EQ(I(712), 1);
        EXPECT_EQ(std::string(C(28).trimmed()), k.address);
        EXPECT_EQ(I(158), k.digits);
        EXPECT_EQ(I(898), k.valid);
    }
}

TEST_F(Tools, ThreadLeavesFormats21And22ToTheSettingsThatHoldThem)
{
    using namespace md::names;
    // THREAD valid, its cycle type kept, then the item of each row: DECR (7, its selector screen
    // left, the modifier's address changed from E to F), FINE (8, kept valid, its format as it
    // is) or the variable lead modifier's format (10, as it is, chosen twice; or its digits made
    // 4), then ENTRY COMPLETE. Formats 21 and 22 held by another setting in use (a wire EDM's
    // secondary axes, a punch's ATANGL while its punch cycles are valid, CUTCOM's P,Q vectors
    // while CUTCOM is valid) keep their validity, address and digits, and THREAD says so each time
    // it would take one; otherwise they are THREAD's: FINE's format 21, the modifier's changed
    // address F in format 22, or the modifier's address and digits through format 22 (E, 4 and 2)
    // when an edit changed them. The modifier's format confirmed leaves format 22 as it was.
    const std::string kDecr = "7\n\nF\n", kFine = "8\n\n", kModifier = "10\n\n";
    const struct {
        const char *what;
        void (*setup)();
        std::string answers;
        unsigned said21, said22;
        const char *address22;    /* P and Q as the setup made them */
        int32_t digits22, decimals22; /* 6 and 1 as the setup made them */
        const char *modifier;     /* C(93) afterwards, E before */
        int32_t modifier_digits;  /* I(1077) afterwards, 3 before (I(1078) stays 2) */
        unsigned editors;         /* format editors opened */
    } cases[] = {
        {"a punch's ATANGL, DECR", [] { I(kMachineType) = kPunch, I(kPunchCyclesValid) = 1; }, kDecr, 0, 1, "Q", 6, 1,
         "F", 3, 0},
        {"a punch's ATANGL, the modifier", [] { I(kMachineType) = kPunch, I(kPunchCyclesValid) = 1; }, kModifier, 0,
         2, "Q", 6, 1, "E", 3, 0},
        {"a punch without its punch cycles, DECR", [] { I(kMachineType) = kPunch, I(kPunchCyclesValid) = 2; }, kDecr,
         0, 0, "F", 6, 1, "F", 3, 0},
        {"a two-axis EDM's secondary axes, the modifier", [] { I(kMachineType) = kWireEdm, I(kEdmAxes) = 1; },
         kModifier, 0, 2, "Q", 6, 1, "E", 3, 0},
        {"a four-axis EDM's secondary axes, FINE", [] { I(kMachineType) = kWireEdm, I(kEdmAxes) = 2; }, kFine, 1, 0,
         "Q", 6, 1, "E", 3, 0},
        {"CUTCOM's P,Q vectors, FINE", [] { I(kCutcomValid) = 1, I(kCutcomType) = 3; }, kFine, 1, 0, "Q", 6, 1, "E",
         3, 0},
        {"CUTCOM's P,Q vectors, DECR", [] { I(kCutcomValid) = 1, I(kCutcomType) = 3; }, kDecr, 0, 1, "Q", 6, 1, "F",
         3, 0},
        {"CUTCOM's P,Q vectors left from a CUTCOM not valid, FINE", [] { I(kCutcomValid) = 2, I(kCutcomType) = 3; },
         "8\n\n\n", 0, 0, "Q", 6, 1, "E", 3, 1},
        {"nothing else, the modifier", [] {}, "10\n\n", 0, 0, "Q", 6, 1, "E", 3, 1},
        // (the format editor shown before and after the digits)
        {"nothing else, the modifier's digits changed", [] {}, "10\n2\n4\n\n", 0, 0, "E", 4, 2, "E", 4, 2},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        fresh_pass();
        I(kThreadValid) = 1;
        I(kDecrWord) = 1;
        I(kFineWord) = 1;
        I(kCodeValid + 56) = 1; // DECR's G code
        C(93).set("E");
        I(1077) = 3;
        I(1078) = 2;
        for (int f : {21, 22}) {
            I(kFmtValid + f) = 1;
            C(kFmtAddress + f).set(f == 21 ? "P" : "Q");
            I(kFmtDigits + f) = 6;
            I(kFmtDecimals + f) = 1;
        }
        k.setup();
        md::renew_data(); // the data as they stand
        const std::string out = console_run("\n\n" + k.answers + "14\n", [] { ed::run_deriving(thd100_); });
        const auto said = [&](int f) {
            return count_in(out, "\n  FORMAT " + std::to_string(f) + " IS IN USE FOR ");
        };
        EXPECT_EQ(said(21), k.said21) << out;
        EXPECT_EQ(said(22), k.said22) << out;
        EXPECT_EQ(count_in(out, "; THREAD LEAVES IT UNCHANGED\n"), k.said21 + k.said22);
        EXPECT_EQ(count_in(out, "CHARACTER FOR WORD ADDRESS"), k.editors) << out;
        EXPECT_EQ(I(kFmtValid + 21), 1);
        EXPECT_EQ(I(kFmtValid + 22), 1);
        EXPECT_EQ(C(kFmtAddress + 21).trimmed(), "P");
        EXPECT_EQ(C(kFmtAddress + 22).trimmed(), k.address22);
        EXPECT_EQ(I(kFmtDigits + 22), k.digits22);
        EXPECT_EQ(I(kFmtDecimals + 22), k.decimals22);
        EXPECT_EQ(C(93).trimmed(), k.modifier);
        EXPECT_EQ(I(1077), k.modifier_digits);
        EXPECT_EQ(I(1078), 2);
    }

    // INCR turned valid marks format 22 in use (and takes the modifier's address into it) only
    // while no other setting holds it: a punch with ATANGL not valid keeps it not valid, and says
    // so. Showing the modifier marks nothing.
    for (const bool punch : {true, false}) {
        SCOPED_TRACE(punch ? "a punch's ATANGL" : "a mill");
        fresh_pass();
        I(kThreadValid) = 1;
        I(kIncrWord) = 1;
        I(kMachineType) = punch ? kPunch : kMill;
        I(kPunchCyclesValid) = 1;
        I(kFmtValid + 22) = 2;
        C(93).set("E");
        md::renew_data(); // the data as they stand
        console_run("\n\n14\n", [] { ed::run_deriving(thd100_); });
        EXPECT_EQ(I(kFmtValid + 22), 2);
        I(kIncrWord) = 2;
        I(kCodeValid + 57) = 0;
        md::renew_data();
        const std::string address(C(kFmtAddress + 22).trimmed());
        const std::string out = console_run("\n\n6\n2\n\nE\n14\n", [] { ed::run_deriving(thd100_); });
        EXPECT_EQ(I(kIncrWord), 1);
        EXPECT_EQ(I(kFmtValid + 22), punch ? 2 : 1);
        EXPECT_EQ(C(kFmtAddress + 22).trimmed(), punch ? address : "E");
        EXPECT_EQ(count_in(out, "\n  FORMAT 22 IS IN USE FOR PUNCH CYCLE PARAMETER ATANGL"), punch ? 1u : 0u);
    }
}

TEST_F(Tools, TurretGroupsNamesIndexDirectionAndCoordinateOutput)
{
    // TURRET turned not valid: the index direction group 16 not valid; the tool change and adjust
    // groups 17, 18 and 20 that LOAD uses (valid, M and G codes, its ADJUST valid) kept.
    for (int g : {16, 17, 18, 20})
        I(3373 + g) = 1;
    I(851) = 1;
    I(1161) = 3;
    I(717) = 1;
    I(809) = 1;
    console_run("2\n", [] { ed::run_deriving(tur100_); });
    EXPECT_EQ(I(3373 + 16), 0);
    EXPECT_EQ(I(3373 + 17) + I(3373 + 18) + I(3373 + 20), 3);
    I(851) = 2;

    // tur310_: code 148 stored and shown as FRONT; then a word found.
    int32_t code = 1201;
    std::string out = console_run("2\n148\n3\n", [&] { tur310_(&code, "REAR HEAD", 9); });
    EXPECT_EQ(code, 148);
    EXPECT_EQ(count_in(out, status_row("VOCABULARY WORD", "FRONT")), 1u);
    EXPECT_NE(out.find("\nWORD TO DESIGNATE REAR HEAD TURRET\n"), std::string::npos);
    out = console_run("1\nREAR\n3\n", [&] { tur310_(&code, "X", 1); });
    EXPECT_EQ(code, 149);

    // One head: the index direction screen has 7 items, item 7 leaves. M code control switches
    // sign control off and the direction to tape; its codes are then shown.
    I(809) = 1;
    I(648) = 3;
    md::set_L(455, true);
    md::set_L(403, true);
    md::renew_data();
    out = console_run("1\n3\n7\n8\n", [] { tur230_(); });
    EXPECT_TRUE(Lt(468));
    EXPECT_FALSE(Lt(455));
    EXPECT_FALSE(Lt(403));
    EXPECT_EQ(I(646), 1);
    EXPECT_EQ(count_in(out, "CODE FOR CLW INDEX DEPENDENT HEAD"), 0u);
    // Sign control with "+" clockwise: + for clockwise, - for counterclockwise; M control off.
    md::set_L(468, false);
    md::renew_data();
    out = console_run("1\n2\n1\n7\n8\n", [] { tur230_(); });
    EXPECT_TRUE(Lt(455));
    EXPECT_TRUE(Lt(469));
    EXPECT_EQ(count_in(out, status_row("CODE FOR CLW INDEX", "+")), 1u);
    EXPECT_EQ(count_in(out, status_row("CODE FOR CCLW INDEX", "-")), 1u);
    EXPECT_EQ(R(928), -1.0);

    // Coordinates tracking the turret reference: no reset coordinates, none TLANGL applied; TLANGL's
    // minor words follow whether it is applied, when that is answered.
    md::set_L(399, true);
    md::set_L(599, false);
    md::set_L(597, true);
    md::set_L(731, true);
    md::renew_data();
    console_run("3\n1\n\n8\n", [] { tur230_(); });
    EXPECT_FALSE(Lt(399));
    EXPECT_TRUE(Lt(599));
    EXPECT_FALSE(Lt(731));
    EXPECT_EQ(I(655), 2);
    console_run("3\n3\n\n8\n", [] { tur230_(); });
    EXPECT_FALSE(Lt(597));
    EXPECT_EQ(I(655) + I(656), 4);
    console_run("3\n3\n\n8\n", [] { tur230_(); });
    EXPECT_EQ(I(655) + I(656), 2);

    // The G code for indexing answered YES and left not valid: NO again.
    I(3473 + 205) = 0;
    md::renew_data();
    console_run("6\n1\n\n8\n", [] { tur230_(); });
    EXPECT_FALSE(Lt(681));
}

TEST_F(Tools, AdjustOffsetRegisterAndOffCodeType)
{
    I(1) = 0; // a lathe: ADJUST's validity is I(643)
    I(643) = 1;
    I(809) = 1; // reached from TURRET
    md::renew_data();

    // ON type 2: the adjust format, the offset register screen, then the G codes. Combined with
    // the tool code (tool code on the left): the register is combined (I(905) 2).
    md::set_L(465, false);
    md::set_L(466, false);
    std::string out = console_run("1\n1\n2\n\n1\n1\n1\n2\n50\n\n\n\n", [] { ldt220_(); });
    EXPECT_EQ(I(1469), 2);
    EXPECT_TRUE(Lt(446));
    EXPECT_TRUE(Lt(465));
    EXPECT_TRUE(Lt(466));
    EXPECT_EQ(I(905), 2);
    EXPECT_EQ(R(34), 50.0);
    EXPECT_EQ(count_in(out, "FORMAT FOR ADJUST CODE"), 1u);
    EXPECT_EQ(count_in(out, status_row("OFFSET REG CODE COMBINED WITH TOOL CODE?", "NO")), 1u);
    EXPECT_EQ(count_in(out, status_row("OFFSET REG CODE COMBINED WITH TOOL CODE?", "YES")), 2u);
    EXPECT_EQ(count_in(out, status_row("MAXIMUM OFFSET REGISTER NUMBER", "50")), 1u);
    EXPECT_EQ(count_in(out, "IS TOOL CODE ON LEFT IN COMBINED CODE?"), 1u);
    EXPECT_EQ(count_in(out, "     ADJUST G CODES"), 1u);
    EXPECT_EQ(count_in(out, status_row("ADJUST CODE TYPE FOR \"ON\" or \"n\"", "OFFSET REG + G CODE")), 1u);

    // ON type 1, combined answered NO: separate register (I(905) 1), no tool-side question and
    // no G code screen.
    out = console_run("1\n1\n1\n\n1\n2\n\n\n", [] { ldt220_(); });
    EXPECT_EQ(I(1469), 1);
    EXPECT_FALSE(Lt(446));
    EXPECT_FALSE(Lt(465));
    EXPECT_EQ(I(905), 1);
    EXPECT_EQ(count_in(out, "IS TOOL CODE ON LEFT IN COMBINED CODE?"), 0u);
    EXPECT_EQ(count_in(out, "ADJUST G CODES"), 0u);
    EXPECT_EQ(count_in(out, status_row("ADJUST CODE TYPE FOR \"ON\" or \"n\"", "OFFSET REG ONLY")), 1u);

    // OFF made valid with an offset register code: the OFF validity in I(1121), I(718) and
    // I(651); the register code 7 read; no G code for OFF.
    I(1121) = I(718) = I(651) = 2;
    I(1470) = 1;
    R(48) = 0.0;
    md::renew_data();
    out = console_run("1\n2\n1\n1\n1\n7\n\n\n", [] { ldt220_(); });
    EXPECT_EQ(I(1121), 1);
    EXPECT_EQ(I(718), 1);
    EXPECT_EQ(I(651), 1);
    EXPECT_EQ(I(1470), 1);
    EXPECT_EQ(R(48), 7.0);
    EXPECT_EQ(count_in(out, status_row("ADJUST CODE TYPE FOR \"OFF\"", "NOT VALID")), 1u);
    EXPECT_EQ(count_in(out, status_row("ADJUST CODE TYPE FOR \"OFF\"", "OFFSET REG ONLY")), 1u);
    EXPECT_EQ(count_in(out, "ADJUST,OFF CODE TYPE"), 1u);
    EXPECT_EQ(count_in(out, status_row("ADJUST,OFF G CODE", "NOT VALID")), 2u);
    EXPECT_EQ(count_in(out, status_row("ADJUST,OFF OFFSET REG CODE", "7")), 1u);

    // OFF by a G code only: no register code.
    out = console_run("1\n2\n1\n3\n\n\n", [] { ldt220_(); });
    EXPECT_EQ(I(1470), 3);
    EXPECT_EQ(count_in(out, status_row("ADJUST,OFF OFFSET REG CODE", "NOT VALID")), 1u);
    EXPECT_EQ(count_in(out, status_row("ADJUST CODE TYPE FOR \"OFF\"", "G CODE ONLY")), 1u);

    // OFF ignored: shown as IGNORE, no type menu.
    out = console_run("1\n2\n3\n\n", [] { ldt220_(); });
    EXPECT_EQ(I(1121), 3);
    EXPECT_EQ(I(718), 3);
    EXPECT_EQ(I(651), 3);
    EXPECT_EQ(count_in(out, status_row("ADJUST CODE TYPE FOR \"OFF\"", "IGNORE")), 1u);
    EXPECT_EQ(count_in(out, "ADJUST,OFF CODE TYPE"), 0u);

    // Any other machine: the validity asked is LOAD's I(717). Confirmed, it is stored nowhere
    // else; an answer that changes it goes into every entry that holds it.
    I(1) = 1;
    I(643) = 1;
    I(717) = 3;
    I(905) = 1;
    md::renew_data();
    out = console_run("\n", [] { ed::run_deriving(ldt220_); });
    EXPECT_EQ(I(643), 1);
    EXPECT_EQ(I(905), 1);
    out = console_run("2\n", [] { ed::run_deriving(ldt220_); });
    EXPECT_EQ(I(717), 2);
    EXPECT_EQ(I(643), 2);
    EXPECT_EQ(I(905), 2);
}

TEST_F(Tools, TheHeadCountIsStoredByItsAnswerAndNoScreenWritesAtItsDisplay)
{
    // TURRET valid with one head (I(648), I(649) 3): the two-head screen shown and left (FACE and
    // its format confirmed) writes neither.
    I(809) = 1;
    I(648) = I(649) = 3;
    md::renew_data();
    console_run("\n\n\n", [] { ed::run_deriving(tur212_); });
    EXPECT_EQ(I(648), 3);
    EXPECT_EQ(I(649), 3);
    // HOW MANY HEADS answered TWO stores 1 (the dependent head's word follows), ONE again 3.
    console_run("\n1\n2\n\n\n\n4\n", [] { ed::run_deriving(tur100_); });
    EXPECT_EQ(I(648), 1);
    EXPECT_EQ(I(649), 1);
    console_run("\n1\n1\n\n\n\n4\n", [] { ed::run_deriving(tur100_); });
    EXPECT_EQ(I(648), 3);
    EXPECT_EQ(I(649), 3);

    // LOAD's tool change codes holding a value no answer gives: the tool change screen shown and
    // left keeps it.
    I(1161) = 5;
    md::renew_data();
    console_run("2\n1\n\n3\n", [] { ed::run_deriving(ldt210_); });
    EXPECT_EQ(I(1161), 5);
}

TEST_F(Tools, AnAnswerUndoneUndoesWhatItDerived)
{
    // TURRET's index direction: tape control answered NO, then YES again: CLW and CCLW not valid,
    // then valid again.
    I(809) = 1;
    I(648) = 3;
    for (int l : {403, 455, 468})
        md::set_L(l, false);
    I(646) = I(647) = 1;
    md::renew_data();
    console_run("1\n1\n7\n8\n", [] { ed::run_deriving(tur230_); });
    EXPECT_TRUE(Lt(403));
    EXPECT_EQ(I(646) + I(647), 4);
    console_run("1\n1\n7\n8\n", [] { ed::run_deriving(tur230_); });
    EXPECT_FALSE(Lt(403));
    EXPECT_EQ(I(646) + I(647), 2);

    // LOAD on a mill: the M code for the tool change answered YES (its code confirmed), NO, YES:
    // group 17 valid, not valid, valid.
    I(1) = 1;
    I(851) = 1;
    I(1161) = 0;
    I(3373 + 17) = 0;
    md::renew_data();
    const auto m_code = [](bool yes) {
        console_run(yes ? "2\n1\n1\n1\n\n\n3\n" : "2\n1\n1\n2\n\n3\n", [] { ed::run_deriving(ldt210_); });
    };
    m_code(true);
    EXPECT_EQ(I(1161), 1);
    EXPECT_EQ(I(3373 + 17), 1);
    m_code(false);
    EXPECT_EQ(I(1161), 0);
    EXPECT_EQ(I(3373 + 17), 0);
    m_code(true);
    EXPECT_EQ(I(3373 + 17), 1);

    // ADJUST (LOAD's, on a mill) answered not valid, then valid: the entries that hold its
    // validity follow it there and back, and the ON code's G code with its type (2).
    I(717) = 1;
    I(1469) = 2;
    md::renew_data();
    console_run("2\n", [] { ed::run_deriving(ldt220_); });
    for (int e : {643, 717, 720, 721, 652})
        EXPECT_EQ(I(e), 2) << e;
    EXPECT_FALSE(Lt(446));
    console_run("1\n\n", [] { ed::run_deriving(ldt220_); });
    for (int e : {643, 717, 720, 721, 652})
        EXPECT_EQ(I(e), 1) << e;
    EXPECT_TRUE(Lt(446));

    // The merging type 3 copies the independent head's feed rate characters to the dependent
    // head; type 2 lets them be answered; type 3 again copies them again.
    I(1) = 0;
    I(1166) = 2;
    C(105).set("F");
    C(263).set("E");
    md::renew_data();
    console_run("3\n\n\n", [] { ed::run_deriving(tur300_); });
    EXPECT_EQ(C(263).trimmed(), "F");
    C(263).set("E");
    md::renew_data();
    console_run("2\n\n\n\n\n", [] { ed::run_deriving(tur300_); });
    EXPECT_EQ(C(263).trimmed(), "E");
    console_run("3\n\n\n", [] { ed::run_deriving(tur300_); });
    EXPECT_EQ(C(263).trimmed(), "F");
}

TEST_F(Tools, UnloadGCodesSelectedByHolderSize)
{
    // Two spindles, G codes required: the unload screen, left as it is: the unload minor words
    // (I(727), I(728)) stay as they were.
    md::set_L(701, false);
    I(1695) = I(1696) = I(1698) = 2;
    I(1697) = 1;
    I(727) = I(728) = 0;
    I(851) = 1; // LOAD valid, on a mill
    I(1) = 1;
    md::renew_data();
    std::string out = console_run("2\n9\n1\n\n\n", [] { ldt200_(); });
    EXPECT_TRUE(Lt(701));
    EXPECT_EQ(I(727), 0);
    EXPECT_EQ(I(728), 0);
    EXPECT_EQ(count_in(out, "    G CODES FOR UNLOADING TOOLS"), 1u);
    EXPECT_EQ(count_in(out, "ARE G CODES REQUIRED TO UNLOAD TOOLS?"), 3u); // the item twice, the menu

    // Item 4 edits the small holder code of the dependent head (made valid and selected) and
    // closes the screen; the small holders' selector changed, I(728) follows them (1); I(727),
    // whose large holders' selectors were left, stays as it was.
    I(3473 + 410) = 0;
    out = console_run("2\n9\n1\n4\n2\n\n\n", [] { ldt200_(); });
    EXPECT_EQ(I(3473 + 410), 1);
    EXPECT_EQ(I(1698), 1);
    EXPECT_EQ(I(727), 0);
    EXPECT_EQ(I(728), 1);
    EXPECT_EQ(count_in(out, "    G CODES FOR UNLOADING TOOLS"), 1u);

    // Answered NO: no unload screen.
    out = console_run("2\n9\n2\n\n", [] { ldt200_(); });
    EXPECT_FALSE(Lt(701));
    EXPECT_EQ(count_in(out, "G CODES FOR UNLOADING TOOLS"), 0u);
}

} // namespace
