// The editors of edit menu items 1, 2, 3, 10 and 11 end to end: one session per screen family,
// typed into zarv's standard input as a user would, its screens compared byte for byte and the
// records it saves compared with the golden file of a new file saved without edits.
//
// Every expected screen is written here from the editors' texts (the screen kit of zarv_kit.h
// lays them out as the console menus do); every expected record from what the edit means for the
// machine data, the positions of the output order worked out from the default order (format 46
// first, the 328 G codes and format 32 at places 2 to 330, formats 33 to 45 at 331 to 343, then
// the formats by listing key: X 344, Y 346, Z 348, I 354, J 357, K 360, formats 18, 13, 14, 16,
// 12, 15 at 361 to 366, F 367, 30 at 368, S 369, D 370, 29 at 371, 28 at 372, T 373, then the M
// codes and format 31).
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <string>
#include <vector>

namespace {

using namespace kvtest;

const std::string &kName = kSessionFile;

/* A coordinate format of the defaults: 7 digits, 4 decimals, both zero suppressions, plus. */
Format coordinate(const std::string &address, int digits = 7)
{
    return {address, digits, 4, "LEADING AND TRAILING", "PLUS", true, false};
}

std::string valid_menu(const std::string &title, int dflt)
{
    return menu_screen(title, {"VALID", "NOT VALID"}, dflt, false);
}

// ---- output code and format field editors ------------------------------------------------------------

const std::vector<std::string> kValidationItems = {
    "COORDINATE FILES", "CYCLE PARAMETER FILES", "ROTARY, LEAD, MISC FILES",
    "FEEDRATE,SPINDLE,TOOL,ADJUST,DELAY,M,G FILES", "NON-FORMATTED CODES",
    "SUBROUTINE PROGRAMMING FILES", "MISCELLANEOUS FILES", "USERCM FILES", "MODIFY DATA BASE ELEMENTS",
    "ENTRY COMPLETE"};

std::string validation_menu(int dflt) { return menu_screen("     VALIDITY OF FILE OUTPUT", kValidationItems, dflt, true); }

/* One line of a code page: code text, validity, type, status, group. */
std::string code_line(int i, const std::string &code, bool valid, const std::string &status)
{
    char num[8];
    std::snprintf(num, sizeof num, "%2d. ", i);
    return num + pad(code, 24) + " " + pad(valid ? "VALID" : "NOT VALID", 10) + " " + pad("G", 5) + " " +
           pad(status, 10) + " " + pad("3", 5) + "\n";
}

/* The first page of codes of a new file: codes 1 to 17, code 7 typed as given. */
/* The first page of codes, with code 7's type and status; code 3, the default clockwise code, is
   a copy of code 7, the coarse one, and shows the same. */
std::string first_code_page(const std::string &type7, const std::string &status7)
{
    std::string s = "\n    CODE                     VALIDITY   TYPE  STATUS     GROUP\n\n\n";
    const char *texts[17] = {"G00", "G01", "G02", "G03", "", "", "G02", "G03", "G00",
                             "",    "G01", "",    "",    "",    "", "", ""};
    for (int i = 1; i <= 17; ++i) {
        std::string line = code_line(i, texts[i - 1], texts[i - 1][0] != '\0', i == 17 ? "NON-MODAL" : "MODAL");
        if (i == 7 || i == 3)
            line = line.substr(0, 40) + pad(type7, 5) + " " + pad(status7, 10) + " " + pad("3", 5) + "\n";
        s += line;
    }
    return s + "18.>NEXT MENU\n19. " + pad("ENTRY COMPLETE", 24) + "\n\nENTER SELECTION:\n";
}

std::string code_screen(const std::string &type, const std::string &modality)
{
    return status_screen(pad("CIRC. INTERP CLW COARSE MODE G CODE", 50),
                         {{"CODE", "G02"},
                          {"VALIDITY", "VALID"},
                          {"CODE TYPE", type},
                          {"MODALITY", modality},
                          {"FUNCTIONAL GROUP", "3 - MOTION CONTROL G"},
                          {"GROUP VALIDITY", "VALID"},
                          {"ENTRY COMPLETE", ""}},
                         7, false);
}

const char *const kGroupList =
    " 1 - MISCELLANEOUS G       9 - FANUC RETRACT G      17 - TOOL CHANGE M      \n"
    " 2 - MISCELLANEOUS M      10 - INCH/METRIC G        18 - TOOL CHANGE G      \n"
    " 3 - MOTION CONTROL G     11 - SPINDLE DIR. M       19 - CIRCULAR INTERP. G \n"
    " 4 - PLANE SELECT G       12 - COOLANT/FLUSH M      20 - TOOL ADJUST G CODE \n"
    " 5 - FEED MODE G          13 - 4TH AXIS ROT. M                              \n"
    " 6 - CUTTER COMP. G       14 - 5TH AXIS ROT. M                              \n"
    " 7 - SPINDLE MODE G       15 - SPINDLE RANGE M                              \n"
    " 8 - ABS/INCR G           16 - TURRET INDEX DIR. M                          \n";

/* Diagnostic 122 with the defaults: the listing device is the listing file, which is not open,
   so nothing goes there and nothing fails; the terminal shows the record line and the
   message. */
std::string group_out_of_range()
{
    return "*** RECORD NUMBER = 0  ***\nFUNCTIONAL OUTPUT GROUP OUT OF RANGE\n";
}

std::string register_screen_24_32(int dflt)
{
    return status_screen("",
                         {{"FEEDRATE F CODES", "VALID"},
                          {"SPINDLE S CODES", "VALID"},
                          {"TOOL T CODES", "VALID"},
                          {"TOOL LENGTH ADJUST CODES", "VALID"},
                          {"FIXTURE OFFSET CODES", "NOT VALID"},
                          {"CUTTER COMPENSATION REGISTER CODES", "NOT VALID"},
                          {"DELAY SECONDS OR REVOLUTIONS", "NOT VALID"},
                          {"AUXILIARY FUNCTION(AUXFUN) M CODES", "VALID"},
                          {"PREPARATORY FUNCTION(PREFUN) G CODES", "VALID"},
                          {"ENTRY COMPLETE", ""}},
                         dflt, true);
}

TEST(EditorsGolden, OutputCodeAndFormatFieldEditors)
{
    const std::string dir = make_dir("work");
    const std::string g = "PREPARATORY FUNCTION(PREFUN) G CODES";
    const std::string input = create_file("golden_inch") +
                              "11\n5\n7\n"      // validation, the code pages, code 7
                              "5\n101\n"        // a functional group out of range
                              "3\n3\n4\n\n"     // type OTHER, modality flipped, leave
                              "19\n4\n9\n\n"    // the G code register, left valid
                              "2\n12\n2\n0\n3\n-3\n4\n4\n5\n7\n1\n*\n\n"
                              "\n10\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string digits = pad("TOTAL NUMBER OF DIGITS", 50), decimals = pad("NUMBER OF DECIMAL PLACES", 50);
    Format f{"G", 2, 0, "NONE", "PLUS AND MINUS", false, false};
    std::string want = session_created() + edit_menu(kName, 1) + validation_menu(1) + "\f" +
                       first_code_page("G", "MODAL") + code_screen("G CODE", "MODAL") + kGroupList +
                       number_prompt("ENTER FUNCTIONAL GROUP NUMBER(1-100)", 3) + group_out_of_range() +
                       code_screen("G CODE", "MODAL") + menu_screen("CODE TYPE", {"G CODE", "M CODE", "OTHER"}, 1, false) +
                       code_screen("OTHER", "MODAL") + code_screen("OTHER", "NOT MODAL") +
                       first_code_page("OTHER", "NON-MODAL") + validation_menu(6) + register_screen_24_32(10) +
                       valid_menu(g, 1) + format_screen(g, f) + number_prompt(digits, 2);
    f.digits = 10;  // 12 digits are stored as 10
    want += format_screen(g, f) + number_prompt(digits, 10);
    f.digits = 0;
    want += format_screen(g, f) + number_prompt(decimals, 0);  // -3 decimals are stored as 0
    want += format_screen(g, f) +
            menu_screen("     ZERO SUPPRESSION",
                        {"NO SUPPRESSION", "SUPPRESS TRAILING", "SUPPRESS LEADING", "SUPPRESS LEADING AND TRAILING"},
                        1, false);
    f.zero = "LEADING AND TRAILING";
    want += format_screen(g, f);
    f.sign = "NONE";
    want += format_screen(g, f) + yes_no_menu("TRAILING CHARACTER(S) REQUIRED? (5 MAXIMUM)", 2, false) +
            text_prompt(pad("TRAILING CHARACTER(S) REQUIRED? (5 MAXIMUM)", 50), "     ");
    f.trailing = true;
    want += format_screen(g, f) + register_screen_24_32(10) + validation_menu(5) + edit_menu(kName, 14) + session_filed();
    EXPECT_EQ(r.out, want);

    // G format: no digits (an address only), both zero suppressions, no sign suppression,
    // trailing "*"; code 7: type other, not modal, and code 3, its copy, so.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I170,0", "+I320,3", "+I395,0", "+I2776,1", "+I2780,1", "+I4676,0", "+I4680,0",
                                        "+C144,*", "+L193,T", "+L509,T"}));
}

// ---- machine tool type and axes -------------------------------------------------------------------------

const std::vector<std::string> kTypeItems = {"2 AXIS LATHE OR 4 AXIS NON-MERGING LATHE", "4 AXIS MERGING LATHE",
                                             "MILL, 2 OR MORE AXES", "PUNCH", "EDM, 2 AXIS OR 4 AXIS",
                                             "PRODUCTION CENTER (LATHE AND MILL)"};

std::string type_menu(int dflt) { return menu_screen("        MACHINE TOOL TYPE", kTypeItems, dflt, true); }

std::string lathe_axes(const std::vector<std::string> &values)
{
    const char *items[9] = {"Z  COORDINATE (CENTER LINE)",
                            "X  COORDINATE (DIAMETER/RADIUS)",
                            "   NOT USED FOR LATHES",
                            "K  CIRCLE CENTER DEFINITION (CENTER LINE)",
                            "I  CIRCLE CENTER DEFINITION (DIAMETER/RADIUS)",
                            "   NOT USED",
                            "   NOT USED",
                            "   NOT USED",
                            "   NOT USED"};
    std::vector<Row> rows;
    for (int i = 0; i < 9; ++i)
        rows.push_back({items[i], values[static_cast<size_t>(i)]});
    rows.push_back({"   ENTRY COMPLETE", ""});
    return status_screen("   COORDINATE AXES VALIDITY - LATHE", rows, 10, true);
}

std::string mill_axes(const std::vector<std::string> &values)
{
    const char *items[9] = {"X  COORDINATE", "Y  COORDINATE", "Z  COORDINATE",
                            "I  COORDINATE", "J  COORDINATE", "K  COORDINATE",
                            "   NOT USED",   "V  COORDINATE  (PARALLEL SPINDLE AXIS)",
                            "W  COORDINATE  (PARALLEL SPINDLE AXIS)"};
    std::vector<Row> rows;
    for (int i = 0; i < 9; ++i)
        rows.push_back({items[i], values[static_cast<size_t>(i)]});
    rows.push_back({"   ENTRY COMPLETE", ""});
    return status_screen("MACHINE TOOL COORDINATE AXES VALIDITY - MILL", rows, 10, true);
}

const std::string kNotValid = "NOT VALID";

TEST(EditorsGolden, MachineTypeLatheThenTheSameTypeKeepsTheAxes)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "1\n1\n"   // the lathe
                              "2\n3\n1\n\n\n"   // axis 3 made valid, its format left as it is
                              "1\n1\n" + // the lathe again
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string want =
        session_created() + edit_menu(kName, 1) + type_menu(3) + edit_menu(kName, 2, "LATHE") +
        lathe_axes({"Z", "X", kNotValid, "K", "I", kNotValid, kNotValid, kNotValid, kNotValid}) +
        valid_menu("   NOT USED FOR LATHES", 2) + format_screen("        FORMAT DEFINITION", coordinate("")) +
        lathe_axes({"Z", "X", "", "K", "I", kNotValid, kNotValid, kNotValid, kNotValid}) +
        edit_menu(kName, 3, "LATHE") + type_menu(1) + edit_menu(kName, 2, "LATHE") + session_filed();
    EXPECT_EQ(r.out, want);

    // The type and its resets: axes 3 and 6 not valid (3 was made valid again, also in the lathe
    // side copy I(1305), and the same type chosen again kept it), the plane selectors of cutter
    // compensation not valid, I(1032) and I(1426), the lathe's addresses Z, X, -, K, I, -, W, U, -.
    // A new kind is made consistent at once: the lathe's one plane of circular interpolation (I(7)
    // 3, which a lathe shows as ZX) with codes 101 and 102 not valid, no plane code in use on a lathe
    // (I(1402), and with it the plane select group 4), no third commentary coordinate (L(390)).
    // Filing a lathe rebuilds the output list with X (item 2) and Z (item 1), and J and I,
    // exchanged at their places 344, 346, 354, 357. A lathe whose TMARK block outputs the turret
    // direction M code (TMARK valid, the item YES by default): format 28 the turret direction code
    // format, address M for both heads (C(36), C(215)), valid (I(906)).
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I1,0", "+I7,3", "+I884,2", "+I906,1", "+I1032,2", "+I1109,2", "+I1110,2",
                                        "+I1111,2", "+I1305,1", "+I1426,1", "+I3574,0", "+I3575,0", "+I7567,2",
                                        "+I7569,1", "+I7577,5", "+I7580,4", "+C9,Z", "+C10,X", "+C11,", "+C12,K",
                                        "+C13,I", "+C14,", "+C15,W", "+C16,U", "+C17,", "+C36,M", "+C215,M",
                                        "+L390,F", "-I1402", "-I3377"}));
}

TEST(EditorsGolden, MillAxesNotValidAndFormatOneSpreads)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "2\n2\n2\n"       // Y not valid: no format editor
                              "1\n\n2\n5\n\n"   // X valid: its format, 5 digits
                              "\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string x = "     X  FORMAT DEFINITION";
    const std::string want =
        session_created() + edit_menu(kName, 1) +
        mill_axes({"X", "Y", "Z", "I", "J", "K", kNotValid, kNotValid, kNotValid}) + valid_menu("Y  COORDINATE", 1) +
        mill_axes({"X", kNotValid, "Z", "I", "J", "K", kNotValid, kNotValid, kNotValid}) +
        valid_menu("X  COORDINATE", 1) + format_screen(x, coordinate("X")) +
        number_prompt(pad("TOTAL NUMBER OF DIGITS", 50), 7) + format_screen(x, coordinate("X", 5)) +
        mill_axes({"X", kNotValid, "Z", "I", "J", "K", kNotValid, kNotValid, kNotValid}) + edit_menu(kName, 3) +
        session_filed();
    EXPECT_EQ(r.out, want);

    // Formats 1 to 12 with 5 digits; Y not valid, also in the mill side copy I(1311).
    std::vector<std::string> records;
    for (int k = 1; k <= 12; ++k)
        records.push_back("+I" + std::to_string(138 + k) + ",5");
    records.push_back("+I880,2");
    records.push_back("+I1311,2");
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), records);
}

TEST(EditorsGolden, ProductionCentreAxesLatheSideThenMillSide)
{
    // A production centre whose mill side has no Z axis; on the lathe side axis 3 is made valid.
    const std::string dir = make_dir("work");
    write_file(dir + "/" + kName, with_records(read_file(golden_file("golden_inch_loaded.mdfa")), {"I1300,1", "I1312,2"}));
    const std::string input = load_file("golden_inch") + "2\n3\n1\n\n\n\n" + save_and_end(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string centre = "PRODUCTION CENTER";
    const std::string want =
        "\f" + main_menu(true) + edit_prompt() + "**editing " + kName + "**\n" + units_menu(1) +
        edit_menu(kName, 1, centre) +
        lathe_axes({"Z", "X", kNotValid, "K", "I", kNotValid, kNotValid, kNotValid, kNotValid}) +
        valid_menu("   NOT USED FOR LATHES", 2) + format_screen("        FORMAT DEFINITION", coordinate("")) +
        lathe_axes({"Z", "X", "", "K", "I", kNotValid, kNotValid, kNotValid, kNotValid}) +
        mill_axes({"X", "Y", kNotValid, "I", "J", "K", kNotValid, kNotValid, kNotValid}) +
        edit_menu(kName, 3, centre) + session_filed(true);
    EXPECT_EQ(r.out, want);

    // Axis 3 valid on the lathe side (I(1305)); leaving the mill side makes it valid, so the
    // working axes and addresses are those of the defaults again.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file("golden_inch_loaded.mdfa")),
              (std::vector<std::string>{"+I1300,1", "+I1305,1", "+I1312,2"}));
}

// ---- code formats -----------------------------------------------------------------------------------

std::string formats_screen(int dflt, int g_per_block, bool events, const std::string &m = "M")
{
    return status_screen("PREPARATORY, AUXILIARY AND EVENT CODE PARAMETERS",
                         {{"PREPARATORY CODES (PREFUN) FORMAT", "G"},
                          {"AUXILIARY CODES (AUXFUN) FORMAT", m},
                          {"NUMBER OF PREPARATORY CODES PER BLOCK", std::to_string(g_per_block)},
                          {"NUMBER OF AUXILIARY FUNCTION CODES PER BLOCK", "1"},
                          {"EVENT CODES (SYS10 CONTROLS) REQUIRED?", yes_no(events)},
                          {"USER DEFINED TEXT OUTPUT REQUIRED?", "NO"},
                          {"ENTRY COMPLETE", ""}},
                         dflt, true);
}

std::string mill_events(int dflt, const std::string &linear)
{
    return status_screen("    EVENT CODES FOR MILLS",
                         {{"POSITION EVENT CODE", "(0)"},
                          {"LINEAR EVENT CODE", linear},
                          {"CIRCULAR EVENT CODE", "(2)"},
                          {"SUBROUTINE EVENT CODE", "(7)"},
                          {"M FUNC EVENT CODE", "(9)"},
                          {"DELAY EVENT CODE", "(8)"},
                          {"ROTATE EVENT CODE", "(R)"},
                          {"REPEAT EVENT CODE", "(6)"},
                          {"ENTRY COMPLETE", ""}},
                         dflt, true, 12);
}

TEST(EditorsGolden, CodeFormatsEventCodesAndTheMFormatAppliedToEveryMCode)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "3\n3\n0\n3\n2\n"     // G codes per block: 0 is ignored, 2 kept
                              "5\n1\n2\nLINEAR\n9\n\n"   // event codes, LINEAR, no EOB suppression
                              "2\n6\n\n"            // the M format with a decimal point
                              "7\n\n" +             // applied to every M code
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string per_block = pad("NUMBER OF PREPARATORY CODES PER BLOCK", 50);
    const std::string m = "AUXILIARY CODES (AUXFUN) FORMAT";
    Format mf{"M", 2, 0, "NONE", "PLUS AND MINUS", false, false};
    std::string want = session_created() + edit_menu(kName, 1) + formats_screen(1, 1, false) + number_prompt(per_block, 1) +
                       formats_screen(4, 1, false) + number_prompt(per_block, 1) + formats_screen(4, 2, false) +
                       yes_no_menu("EVENT CODES (SYS10 CONTROLS) REQUIRED?", 2, true) + mill_events(9, "(1)") +
                       char_prompt("LINEAR EVENT CODE", "(1)") + mill_events(3, "LINEAR") +
                       yes_no_menu("SYS10 EOB=$ OUTPUT SUPRESSSION?", 2, true) + formats_screen(6, 2, true) +
                       format_screen(m, mf);
    mf.point = true;
    want += format_screen(m, mf) + formats_screen(3, 2, true) +
            menu_screen("AUXILIARY CODE FORMAT HAS BEEN MODIFIED",
                        {"APPLY NEW FORMAT TO ALL M CODE STRINGS", "DO NOT APPLY NEW FORMAT TO ALL M CODE STRINGS"},
                        1, true) +
            edit_menu(kName, 4) + session_filed();
    EXPECT_EQ(r.out, want);

    // Every M code with a number after its address gains the decimal point; the text length
    // keeps counting the address and the first two characters of the number.
    const struct {
        int code;
        const char *text;
    } m_codes[] = {
        {122, "M03"}, {123, "M03"}, {124, "M04"}, {125, "M05"}, {126, "M03"}, {127, "M03"}, {128, "M04"},
        {129, "M05"}, {130, "M03"}, {131, "M03"}, {132, "M04"}, {133, "M05"}, {134, "M13"}, {135, "M23"},
        {136, "M33"}, {137, "M43"}, {138, "M53"}, {139, "M63"}, {140, "M73"}, {141, "M83"}, {142, "M93"},
        {143, "M03"}, {144, "M14"}, {145, "M24"}, {146, "M34"}, {147, "M44"}, {148, "M54"}, {149, "M64"},
        {150, "M74"}, {151, "M84"}, {152, "M94"}, {153, "M04"}, {154, "M08"}, {155, "M07"}, {160, "M09"},
        {161, "M08"}, {162, "M16"}, {163, "M15"}, {164, "M16"}, {165, "M15"}, {166, "M41"}, {167, "M42"},
        {168, "M43"}, {169, "M44"}, {170, "M45"}, {171, "M46"}, {176, "M41"}, {177, "M42"}, {178, "M43"},
        {179, "M44"}, {180, "M45"}, {181, "M46"}, {186, "M41"}, {187, "M42"}, {188, "M43"}, {189, "M44"},
        {190, "M45"}, {191, "M46"}, {204, "M06"}, {217, "M19"}, {218, "M19"}, {239, "M00"}, {240, "M49"},
        {241, "M48"}, {242, "M02"}, {243, "M30"}, {244, "M01"}, {245, "M00"}, {259, "M15"}, {272, "M06"},
        {300, "M21"}, {301, "M22"}, {302, "M22"}, {450, "M63"}, {451, "M62"},
    };
    // G codes per block, event codes in use, register 59 as the event code register (its address
    // "( )" of 3 characters and the address-only flag; its digits and suppressions are those of
    // the defaults), the LINEAR event code, the M format's decimal point.
    std::vector<std::string> want_records = {"+I137,2", "+I572,3", "+I937,1", "+C67,( )", "+C409,LINEAR"};
    for (const auto &c : m_codes)
        want_records.push_back("+C" + std::to_string(493 + c.code) + "," + c.text + ".");
    for (const char *r : {"+L42,T", "+L220,T", "+L687,T"})
        want_records.push_back(r);
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), want_records);
}

// ---- maintenance --------------------------------------------------------------------------------------

const std::vector<std::string> kMaintenanceItems = {
    "MODIFY ENTITY INTEGER (ICOMON)", "MODIFY ENTITY REAL, NON-DIMENSIONAL (RCOMON)",
    "MODIFY ENTITY REAL, DIMENSIONAL (MCOMON)", "MODIFY ENTITY LOGICAL (LCOMON)",
    "DUMP CONTENTS INTEGER (ICOMON)", "DUMP CONTENTS REAL, NON-DIMENSIONAL (RCOMON)",
    "DUMP CONTENTS REAL, DIMENSIONAL (MCOMON)", "DUMP CONTENTS LOGICAL (LCOMON)", "ENTRY COMPLETE"};

std::string maintenance_menu(int dflt)
{
    return menu_screen("     DUMP/MODIFIY COMMON OPTIONS", kMaintenanceItems, dflt, false);
}

TEST(EditorsGolden, MaintenanceChangesEntriesAndDumpsThemAfterTheHeader)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "11\n9\n2\n"     // maintenance, the terminal as summary device
                              "1\n0\n1\n8108\n" // integer entries 0 and 8108 are refused
                              "2\n1\n5\n"      // R(1) = 5
                              "1\n1\n0\n"      // I(1) = 0: a lathe, without the type's resets
                              "5\n1\n3\n"      // dump of integers 1 to 3
                              "9\n10\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string index = "ENTER INDEX TO COMMON VARIABLE", value = "CURRENT VARIABLE VALUE IN COMMON";
    const std::string refused = "INDEX OUT OF ALLOWABLE RANGE\n";
    // The header section on the terminal: a new page, its headings, the identification line
    // (version, the MDFA name up to 10 characters, the date, the control name) in 132 columns,
    // the units, and for a lathe the machine type; then one 132-column line per entry.
    const std::string header = "\f***** CURRENT MDFA PARAMETERS SUMMARY *****\n \nZARV  MDFA_NAME  DATE    CONTROL_NAME\n" +
                               pad("16.0.3golden_inc DDMMMYY", 132) + "\n" +
                               pad("ALL DIMENSIONS AND FEED RATES WILL BE DISPLAYED IN UNITS OF INCHES", 132) + "\n" +
                               pad(pad("MACHINE TYPE :", 19) + "2 AXIS LATHE WITH 1 TURRET", 132) + "\n";
    std::string dump;
    for (int e = 1; e <= 3; ++e)
        dump += pad(pad("INTEGER (ICOMON)", 29) + pad(std::to_string(e), 8) + "0", 132) + "\n";
    const std::string want =
        session_created() + edit_menu(kName, 1) + validation_menu(1) +
        menu_screen("     LISTING OUTPUT DEVICE", {"LINEPRINTER", "TERMINAL", "FILE = LINEPRINTER.FIL"}, 1, true) +
        maintenance_menu(9) + number_prompt(index, 8107) + refused + maintenance_menu(1) +
        number_prompt(index, 8107) + refused + maintenance_menu(1) + number_prompt(index, 1309) +
        real_prompt(value, "9999.000000") + maintenance_menu(2) + number_prompt(index, 8107) +
        number_prompt(value, 1) + maintenance_menu(1) + number_prompt("ENTER START VALUE FOR COMMON DUMP", 1) +
        number_prompt("ENTER END VALUE FOR COMMON DUMP", 8107) + header + dump + maintenance_menu(5) +
        validation_menu(10) + edit_menu(kName, 14, "LATHE") + session_filed();
    // The date of the identification line is today's.
    std::string out = r.out;
    const size_t id = out.find("16.0.3golden_inc ");
    ASSERT_NE(id, std::string::npos) << out;
    out.replace(id + 17, 7, "DDMMMYY");
    EXPECT_EQ(out, want);

    // The terminal as summary device, R(1), I(1); filing the lathe it now is rebuilds the output
    // list with X and Z, J and I exchanged (places 344, 346, 354, 357), as for any lathe; the
    // lathe's TMARK block makes format 28 the turret direction code format (C(36), C(215), I(906)),
    // and what a lathe derives from its kind follows: its one plane XY (I(7) 3, the codes of ZX
    // and YZ, 101 and 102, not valid), no plane code of circular interpolation (I(1402), so group 4
    // not valid) and no third commentary coordinate (L(390)).
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I1,0", "+I7,3", "+I906,1", "+I1027,2", "+I3574,0", "+I3575,0", "+I7567,2",
                                        "+I7569,1", "+I7577,5", "+I7580,4", "+R1,5.0", "+C36,M", "+C215,M", "+L390,F",
                                        "-I1402", "-I3377"}));
}

// ---- output sequence ----------------------------------------------------------------------------------

/* A page of the output sequence: the items' words in four columns of 15. */
std::string sequence_page(const std::vector<std::string> &words)
{
    std::string s = "\f";
    const size_t columns = (words.size() + 14) / 15;
    for (size_t c = 0; c < columns; ++c)
        s += pad("Index   Word", 20);
    s += "\n\n";
    for (size_t row = 0; row < 15; ++row) {
        for (size_t c = 0; c < 4; ++c) {
            const size_t i = c * 15 + row;
            char cell[24];
            std::snprintf(cell, sizeof cell, "%4zu    ", i + 1);
            s += i < words.size() ? cell + pad(words[i], 12) : std::string(20, ' ');
        }
        s += "\n";
    }
    return s + menu_screen("     EDIT WORD ADDRESS CHARACTER OUTPUT SEQUENCE",
                           {"EXCHANGE ORDER OF TWO DATA ITEMS", "MOVE ONE DATA ITEM", "MOVE RANGE OF DATA ITEMS",
                            "NEXT GROUP OF OUTPUT ITEMS", "PREVIOUS GROUP OF OUTPUT ITEMS",
                            "INSPECT/CHANGE OUTPUT ITEM", "ENTRY COMPLETE"},
                           7, false);
}

std::string index_prompt(const std::string &prompt) { return "     " + prompt + " \n"; }

TEST(EditorsGolden, OutputSequenceMovesAndExchanges)
{
    // The items a new mill shows, in the default order: the sequence number, the G codes of
    // rank 2 not of group 1 from the highest item down (G71 120, G70 120, G91 117, G90 116,
    // G96 115, G97 114 of group 7, valid as SPINDL's RPM is, the plane codes G19 102, G18 101,
    // G17 100 of group 4, valid in a new mill as its plane codes of circular interpolation make
    // it, G01 11, G00 9, G03 8, G02 7), those of group 1 (G92 432, G92 411), the G register, the
    // axes, F, S, D, T, the M codes from the highest down (the coolant codes M07 155 and M08 154
    // of group 12, valid as COOLNT is, among them), the M register.
    const std::vector<std::string> fresh = {"N",   "G71", "G70", "G91", "G90", "G96", "G97", "G19", "G18", "G17",
                                            "G01", "G00", "G03", "G02", "G92", "G92", "G",   "X",   "Y",   "Z",
                                            "I",   "J",   "K",   "F",   "S",   "D",   "T",   "M15", "M00", "M01",
                                            "M30", "M02", "M00", "M07", "M08", "M05", "M04", "M03", "M"};
    constexpr int kX = 18; /* the index of X, the first axis */
    auto order = [&](std::initializer_list<int> indexes) {
        std::vector<std::string> w = fresh;
        size_t at = kX - 1;
        for (int i : indexes)
            w[at++] = fresh[static_cast<size_t>(kX - 1 + i - 1)];
        return w;
    };
    const auto index = [](int i) { return std::to_string(kX - 1 + i) + "\n"; };
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "10\n" +
                              "2\n" + index(2) + index(5) +             // move Y to J's place: X Z I J Y K
                              "2\n" + index(5) + index(2) +             // and back: X Y Z I J K
                              "3\n" + index(7) + index(8) + index(10) + // F and S after T: D T F S
                              "1\n" + index(1) + index(2) +             // exchange X and Y
                              "1\n0\n\n"                               // index 0
                              "\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string move = "MOVE ONE DATA ITEM\n\n" + index_prompt("ENTER INDEX OF DATA ITEM TO MOVE") +
                             index_prompt("ENTER INDEX OF DATA ITEM TO BE MOVED TO");
    const std::string range = "MOVE RANGE OF DATA ITEMS\n\n" + index_prompt("ENTER START INDEX OF DATA ITEMS TO MOVE") +
                              index_prompt("ENTER END INDEX OF DATA ITEMS TO MOVE") +
                              index_prompt("ENTER INDEX OF DATA ITEM TO BE MOVED TO");
    const std::string exchange = "EXCHANGE ORDER OF TWO DATA ITEMS\n\n" +
                                 index_prompt("ENTER INDEX OF FIRST DATA ITEM");
    // The axes and the words after them (X Y Z I J K F S D T), numbered from X.
    const std::string moved = sequence_page(order({1, 3, 4, 5, 2, 6, 7, 8, 9, 10}));
    const std::string ranged = sequence_page(order({1, 2, 3, 4, 5, 6, 9, 10, 7, 8}));
    const std::string exchanged = sequence_page(order({2, 1, 3, 4, 5, 6, 9, 10, 7, 8}));
    const std::string want =
        session_created() + edit_menu(kName, 1) + sequence_page(fresh) + move + moved + move + sequence_page(fresh) + range +
        ranged + exchange + index_prompt("ENTER INDEX OF SECOND DATA ITEM") + exchanged + exchange +
        "ERROR - INDEX VALUE OUT OF RANGE\n\nENTER RETURN TO CONTINUE\n" + exchanged + edit_menu(kName, 14) + session_filed();
    EXPECT_EQ(r.out, want);

    // Positions I(6548+j) and the list I(7223+p): X and Y exchanged at places 344 and 346; the
    // block from after K (place 360) up to S (369), formats 18, 13, 14, 16, 12, 15, 24, 30, 25,
    // now after T, behind D (27), 29, 28 and T (26) at places 361 to 364.
    const std::vector<std::string> want_records = {
        "+I6549,346", "+I6550,344", "+I6560,369", "+I6561,366", "+I6562,367", "+I6563,370", "+I6564,368",
        "+I6566,365", "+I6572,371", "+I6573,373", "+I6574,364", "+I6575,361", "+I6576,363", "+I6577,362",
        "+I6578,372", "+I7567,2",   "+I7569,1",   "+I7584,27",  "+I7585,29",  "+I7586,28",  "+I7587,26",
        "+I7588,18",  "+I7589,13",  "+I7590,14",  "+I7591,16",  "+I7592,12",  "+I7593,15",  "+I7594,24",
        "+I7595,30",  "+I7596,25"};
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), want_records);
}

} // namespace
