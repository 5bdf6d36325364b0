// The editors of the SPINDL, THREAD and SLOWDN commands end to end: the spindle menu with lock and
// orient, the RPM mode with its S code format, spindle tables and their editor, constant surface
// speed, spindle direction and ranges, the two modes of a production centre; the thread cycle
// type and parameters; the slowdown codes and angle. One session per screen family, typed into
// zarv's standard input as a user would; its screens compared byte for byte and the records it
// saves compared with the golden file of a new (or loaded) file saved without edits. Files with
// values no screen offers (tables and counts out of their ranges) check that nothing outside the
// tables is read or written: at checking level 1 a stray entry ends zarv with an internal error.
//
// Every expected screen is written here from the editors' texts (the screen kit of zarv_kit.h lays
// them out as the console menus do); the values a new file shows come from the documented
// defaults (defaults_reference.txt and the output code table), the records from what each answer
// means for the machine data.
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/spindle.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/pass_fixture.h"

namespace {

using namespace kvtest;

const std::string &kName = kSessionFile;
const std::string kNotValid = "NOT VALID";

/* The command menu's selection entered for one command, and back to the edit menu and filing. */
std::string opened(const std::string &first) { return first + commands_menu(1) + selection(1); }
std::string closed(bool overwrite = false, const std::string &type = "MILL")
{
    return selection(40) + commands_menu(3) + edit_menu(kName, 6, type) + session_filed(overwrite);
}
/* The answers that leave the command selection and the command menu and save the file. */
std::string leave_and_save(bool overwrite = false) { return "41\n\n" + save_and_end(overwrite); }

/* Writes the golden file of a loaded file with the records added as the session's file. */
void write_loaded(const std::string &dir, const std::vector<std::string> &records)
{
    write_file(dir + "/" + kName, with_records(read_file(golden_file("golden_inch_loaded.mdfa")), records));
}

/* The value of a real record ("R13,.50" gives 0.5). */
double record_value(const std::string &record) { return std::strtod(record.c_str() + record.find(',') + 1, nullptr); }

// ---- SPINDL --------------------------------------------------------------------------------------------

const std::string kSpindl = "     MAJOR WORD SPINDL";
std::string spindle_menu(int dflt, const std::string &title = kSpindl)
{
    return menu_screen(title, {"LOCK AND ORIENT", "RPM", "DIRECTION", "CONSTANT SURFACE SPEED", "RANGE", "ENTRY COMPLETE"},
                       dflt, true);
}

std::string lock_and_orient(const std::string &lock, const std::string &orient)
{
    return status_screen("LOCK AND ORIENT FUNCTIONS", {{"LOCK", lock}, {"ORIENT", orient}, {"ENTRY COMPLETE", ""}}, 3,
                         true);
}

/* The RPM S code format as format 25 shows it: S, 4 digits, no decimals, leading zeros
   suppressed, no sign, no decimal point. */
std::string rpm_format() { return format_screen("     FORMAT FOR RPM S CODE", {"S", 4, 0, "LEADING", "PLUS AND MINUS", false, false}); }

struct Rpm {
    std::string g_code = "G97", table = "NO", with_t = "NO", change = "NOT VALID";
};
std::string rpm_mode(const Rpm &v)
{
    return status_screen("     RPM MODE",
                         {{"G CODE FOR RPM MODE IS", v.g_code},
                          {"IS SPINDLE TABLE REQUIRED?", v.table},
                          {"SHOULD S CODE GO OUT WITH T CODE?", v.with_t},
                          {"SPINDLE SPEED CHANGE M CODE REQUIRED WITH S CODE", v.change},
                          {"ENTRY COMPLETE", ""}},
                         5, true);
}

/* SPINDLE DIRECTION's values, items 1 to 9; a new file: tape controlled by M codes. */
struct Direction {
    std::string tape = "YES", m_code = "YES", sign = "NO", clw = "M03", cclw = "M04", on = "M03", off = "M05",
                change = "NO", output = "WITH THE S CODE";
};
std::string direction(const Direction &v)
{
    return status_screen("     SPINDLE DIRECTION",
                         {{"IS SPINDLE DIRECTION TAPE CONTROLLED?", v.tape},
                          {"DOES M CODE CONTROL SPINDLE DIRECTION?", v.m_code},
                          {"DOES SIGN OF S CODE CONTROL SPINDL DIRECTION?", v.sign},
                          {"CODE FOR CLW", v.clw},
                          {"CODE FOR CCLW", v.cclw},
                          {"DEFAULT CODE FOR ON", v.on},
                          {"CODE FOR OFF", v.off},
                          {"IS A OFF CODE REQUIRED FOR DIRECTION CHANGE?", v.change},
                          {"DIRECTION CODE IS OUTPUT IN A BLOCK", v.output},
                          {"ENTRY COMPLETE", ""}},
                         10, true);
}

const std::string kOddEven = "ARE RPM CODES RESTRICTED TO ODD? (EVEN?)";

/* ONLY ONE RANGE: the limits, and the rule of the codes when it is asked for. */
std::string one_range(const std::string &maximum, const std::string &minimum, const std::string &rule = "")
{
    std::vector<Row> rows = {{"MAXIMUM RPM", maximum}, {"MINIMUM RPM", minimum}};
    if (!rule.empty())
        rows.push_back({"SPINDLE RPM CODES WILL BE", rule});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen("     ONLY ONE RANGE", rows, static_cast<int>(rows.size()), true);
}

/* The screens of SPINDL's menu walked with empty answers on a new mill, from LOCK AND ORIENT to
   ENTRY COMPLETE: every sub-editor left as it stands. */
std::string spindle_walk(const std::string &title = kSpindl)
{
    return spindle_menu(1, title) + lock_and_orient(kNotValid, kNotValid) + spindle_menu(2, title) +
           word_validity_menu("RPM", 1) + rpm_format() + rpm_mode(Rpm{}) + spindle_menu(3, title) +
           direction(Direction{}) + spindle_menu(4, title) + word_validity_menu("SFM", 2) +
           word_validity_menu("SMM", 2) + spindle_menu(5, title) + word_validity_menu("RANGE", 2) +
           yes_no_menu(kOddEven, 2, false) + one_range("9999", "0") + spindle_menu(6, title);
}
/* The answers of that walk: 16 empty answers. */
const std::string kWalk(16, '\n');

TEST(SpindleSessions, EmptyAnswersLeaveEverySubEditorAndChangeNothing)
{
    const std::string dir = make_dir("work");
    ZarvRun r = run_zarv({}, create_file("golden_inch") + "5\n1\n30\n\n" + kWalk + leave_and_save(), {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SPINDL", 1) + spindle_walk() +
                         closed());
    // Nothing changes: a new file has group 7, spindle mode G, I(3373 + 7), valid already (RPM
    // valid with its G code 114, G97).
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), std::vector<std::string>{});
}

TEST(SpindleSessions, SpindlAnsweredInvalidOrOnAWireEdm)
{
    // Not valid with a warning: SPINDL's state I(807) and I(903) 2, group 7 not valid.
    const std::string dir = make_dir("work");
    ZarvRun r = run_zarv({}, create_file("golden_inch") + "5\n1\n30\n2\n" + leave_and_save(), {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SPINDL", 1) + closed());
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I807,2", "+I903,2", "-I3380"}));

    // A file whose SPINDL is not valid but whose register S I(903) and group 7 are valid (set so in
    // the output validation and an output code's editor): left not valid with an empty answer,
    // both stay as they were set.
    const std::string file = make_dir("file");
    write_loaded(file, {"I807,2", "I3380,1"});
    write_file(file + "/as_loaded.mdfa", read_file(file + "/" + kName));
    ZarvRun f = run_zarv({}, load_file("golden_inch") + "5\n1\n30\n\n" + leave_and_save(true), {file, {}});
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, opened(loaded_file_screens(kName)) + word_validity_menu("SPINDL", 2) + closed(true));
    EXPECT_EQ(changed_records(file + "/" + kName, file + "/as_loaded.mdfa"), std::vector<std::string>{});

    // A wire EDM is refused at once: the message, SPINDL not valid with its group 7, no screen.
    const std::string edm = make_dir("edm");
    write_loaded(edm, {"I1,3"});
    write_file(edm + "/as_loaded.mdfa", read_file(edm + "/" + kName));
    ZarvRun e = run_zarv({}, load_file("golden_inch") + "5\n1\n30\n" + leave_and_save(true), {edm, {}});
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.out, opened(loaded_file_screens(kName, "EDM")) + "SPINDL NOT VALID FOR WIRE EDM - USE POWER\n" +
                         closed(true, "EDM"));
    EXPECT_EQ(changed_records(edm + "/" + kName, edm + "/as_loaded.mdfa"), (std::vector<std::string>{"+I807,2", "-I3380"}));
}

/* The word-address format editor of format 56, the orient angle: no address, no digits, both
   suppressions NONE (the defaults leave them unset, -1, and a new file has them settled as 0). */
std::string orient_format()
{
    return format_screen("ORIENT ANGLE", {"", 0, 0, "NONE", "NONE", false, false});
}

TEST(SpindleSessions, LockAndOrient)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n30\n\n" +
                              "\n"          // LOCK AND ORIENT
                              "1\n1\n\n"    // LOCK valid: its code M19 left as it is
                              "2\n1\n\n\n"  // ORIENT valid: its code, then the orient angle format
                              "2\n3\n"      // ORIENT ignored: neither editor
                              "2\n1\n\n\n"  // valid again
                              "\n"          // ENTRY COMPLETE
                              "6\n" +
                              leave_and_save();
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string lock = m_code("LOCK CODE", "M19", true, "2 - MISCELLANEOUS M", true);
    const std::string orient = m_code("ORIENT CODE", "M19", true, "2 - MISCELLANEOUS M", true);
    std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SPINDL", 1) + spindle_menu(1) +
                       lock_and_orient(kNotValid, kNotValid) + word_validity_menu("LOCK", 2) + lock +
                       lock_and_orient("VALID", kNotValid) + word_validity_menu("ORIENT", 2) + orient +
                       orient_format() + lock_and_orient("VALID", "VALID") + word_validity_menu("ORIENT", 1) +
                       lock_and_orient("VALID", "IGNORE") + word_validity_menu("ORIENT", 3) + orient +
                       orient_format() + lock_and_orient("VALID", "VALID") + spindle_menu(2) + closed();
    EXPECT_EQ(r.out, want);
    // LOCK and ORIENT valid; format 56 (the orient angle) in use, I(878 + 56), since ORIENT was
    // made valid; its editor left as it stands keeps its address-only flag L(161 + 56).
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I934,1", "+I1059,1", "+I1062,1"}));
}

// ---- production centre ------------------------------------------------------------------------------

const std::string kCentre = "PRODUCTION CENTER";
std::string codes_menu(int dflt)
{
    return menu_screen("     SPINDLE CONTROL FOR PRODUCTION CENTERS",
                       {"MILL AND LATHE MODE HAVE SAME CODES FOR SPINDLE", "MILL AND LATHE MODE HAVE DIFFERENT CODES"},
                       dflt, false);
}
/* A spindle direction code: M, not modal, group 11 (valid). */
std::string direction_code(const std::string &label, const std::string &text)
{
    return m_code(label, text, true, "11 - SPINDLE DIR. M", true);
}
/* CODE FOR CLW given a new text: its validity menu, its code editor with the text typed. */
std::string clw_typed(const std::string &before, const std::string &after)
{
    const std::string label = pad("CODE FOR CLW", 50);
    return word_validity_menu("CLW", 1) + direction_code(label, before) + text_prompt(label, pad(before, 24)) +
           direction_code(label, after);
}
const std::string kClwTyped = "4\n\n1\n";  // CODE FOR CLW, valid, its CODE item; the text follows

/* R(1149..1154) and R(1160..1165) as a production centre's first mode leaves them: the minimum
   RPM of ranges 1 to 6 from the mode's slot (1, the slots' default) and the mode's RPM table
   numbers I(1317..1322) or I(1323..1328), 41 to 46, as reals. */
std::vector<std::string> mode_loaded()
{
    return {"+R1149,1.0", "+R1150,1.0", "+R1151,1.0", "+R1152,1.0", "+R1153,1.0", "+R1154,1.0", "+R1160,41.0",
            "+R1161,42.0", "+R1162,43.0", "+R1163,44.0", "+R1164,45.0", "+R1165,46.0"};
}

TEST(SpindleSessions, AProductionCentreWithTheSameCodesEditsOneSetStoredForBothModes)
{
    const std::string dir = make_dir("work");
    write_loaded(dir, {"I1300,1"});
    write_file(dir + "/as_loaded.mdfa", read_file(dir + "/" + kName));
    const std::string input = load_file("golden_inch") + "5\n1\n30\n\n\n" + "3\n" + kClwTyped + "M13\n\n\n6\n" +
                              leave_and_save(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    Direction d;
    std::string want = opened(loaded_file_screens(kName, kCentre)) + word_validity_menu("SPINDL", 1) + codes_menu(1) +
                       spindle_menu(1) + direction(d) + clw_typed("M03", "M13");
    d.clw = d.on = "M13"; // the default ON code follows CLW's
    want += direction(d) + spindle_menu(4) + closed(true, kCentre);
    EXPECT_EQ(r.out, want);
    // The working code CLW (123, text C(616)) and the default ON code that follows it (122,
    // C(615)) are stored into the lathe's (127, 126: C(620), C(619)) and the mill's (131, 130:
    // C(624), C(623)); the working set was loaded from the lathe slots.
    std::vector<std::string> records;
    for (const std::string &m : mode_loaded())
        records.push_back(m);
    records.insert(records.end(), {"+C615,M13", "+C616,M13", "+C619,M13", "+C620,M13", "+C623,M13", "+C624,M13"});
    EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"), records);
}

std::string range_data(int ranges, int dflt)
{
    std::vector<std::string> items = {"RANGE CHANGE DATA"};
    for (int r = 1; r <= ranges; ++r)
        items.push_back("RANGE " + std::to_string(r));
    items.push_back("ENTRY COMPLETE");
    return menu_screen("     RANGE DATA", items, dflt, true);
}

struct Change {
    std::string ranges = "1", dwell = "NO", time = "NOT REQUIRED", m_codes = "YES", rpm = "NO", direction = "NO",
                block = "BEFORE THE S CODE", odd_even = "NO", sign = "NO";
};
std::string change_data(const Change &v)
{
    return status_screen("RANGE CHANGE DATA",
                         {{"NUMBER OF RANGES", v.ranges},
                          {"IS DWELL REQUIRED FOR RANGE CHANGE?", v.dwell},
                          {"DWELL TIME IN SECONDS", v.time},
                          {"ARE M CODES VALID FOR RANGE SELECTION?", v.m_codes},
                          {"IS RANGE CODE COMBINED WITH RPM CODE?", v.rpm},
                          {"IS RANGE CODE COMBINED WITH SP DIR CODE?", v.direction},
                          {"RANGE CODE IS OUTPUT IN A BLOCK", v.block},
                          {"ARE RPM CODES RESTRICTED TO ODD? (EVEN?)", v.odd_even},
                          {"DOES SIGN OF S CODE DETERMINE RANGE SELECTION", v.sign},
                          {"ENTRY COMPLETE", ""}},
                         10, true);
}

const std::vector<std::string> kCounts = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE", "TEN"};
std::string count_menu(int offered, int dflt)
{
    return menu_screen("NUMBER OF RANGES", std::vector<std::string>(kCounts.begin(), kCounts.begin() + offered), dflt,
                       false);
}

/* Range r's screen: its limits and the rows after them. */
std::string range_screen(int r, const std::string &maximum, const std::string &minimum, const std::vector<Row> &more)
{
    const std::string name = pad("RANGE " + std::to_string(r), 50);
    std::vector<Row> rows = {{"MAXIMUM RPM FOR " + name, maximum}, {"MINIMUM RPM FOR " + name, minimum}};
    rows.insert(rows.end(), more.begin(), more.end());
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen(name, rows, static_cast<int>(rows.size()), true);
}

TEST(SpindleSessions, AProductionCentreWithDifferentCodesEditsTheLatheSetThenTheMillSet)
{
    const std::string dir = make_dir("work");
    write_loaded(dir, {"I1300,1"});
    write_file(dir + "/as_loaded.mdfa", read_file(dir + "/" + kName));
    const std::string lathe = "MAJOR WORD SPINDL - PRODUCTION CENTER LATHE";
    const std::string mill = "MAJOR WORD SPINDL - PRODUCTION CENTER MILL";
    const std::string input = load_file("golden_inch") + "5\n1\n30\n\n2\n" +
                              // lathe: CLW M13; RANGE valid, 3 ranges (at most six offered), the
                              // maximum RPM of range 2
                              "3\n" + kClwTyped + "M13\n\n\n" + "5\n1\n\n1\n3\n\n3\n1\n2000\n\n5\n" + "\n" +
                              // mill: CLW M23
                              "3\n" + kClwTyped + "M23\n\n\n6\n" + leave_and_save(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    Direction d;
    std::string want = opened(loaded_file_screens(kName, kCentre)) + word_validity_menu("SPINDL", 1) + codes_menu(1) +
                       spindle_menu(1, lathe) + direction(d) + clw_typed("M03", "M13");
    d.clw = d.on = "M13";
    // The lathe's range codes are the working range codes: range 2's is 187's M42, valid.
    const std::vector<Row> code2 = {{"RANGE CODE", "M42"}};
    Change c;
    want += direction(d) + spindle_menu(4, lathe) + word_validity_menu("RANGE", 2) + range_data(1, 1) +
            change_data(c) + count_menu(6, 1);
    c.ranges = "3";
    want += change_data(c) + range_data(3, 2) + range_screen(2, "9999", "1", code2) +
            real_prompt(pad("MAXIMUM RPM FOR RANGE 2", 50), "9999") + range_screen(2, "2000", "1", code2) +
            range_data(3, 4) + spindle_menu(6, lathe);
    // The mill set: its own CLW and ON codes, still M03.
    d.clw = d.on = "M03";
    want += spindle_menu(1, mill) + direction(d) + clw_typed("M03", "M23");
    d.clw = d.on = "M23";
    want += direction(d) + spindle_menu(4, mill) + closed(true, kCentre);
    EXPECT_EQ(r.out, want);

    // Different codes, I(1302). The lathe slots: CLW 127 (C(620)) and ON 126 (C(619)) M13, RANGE
    // valid I(8006), 3 ranges I(1392), range 2's maximum R(954). The mill slot: CLW 131 (C(624))
    // and ON 130 (C(623)) M23. The working set holds the mill set: CLW 123 (C(616)) and ON 122
    // (C(615)) M23, the rest as the mill slots have it. Group 15 (I(3388)) became valid where the
    // lathe's range change data were reached with M codes selecting the range.
    std::vector<std::string> records = {"+I1302,2", "+I1392,3", "+I3388,1", "+I8006,1", "+R954,2000.0"};
    for (const std::string &m : mode_loaded())
        records.push_back(m);
    records.insert(records.end(), {"+C615,M23", "+C616,M23", "+C619,M13", "+C620,M13", "+C623,M23", "+C624,M23"});
    EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"), records);
}

// ---- RPM mode and spindle tables -------------------------------------------------------------------

std::string select_menu(int dflt)
{
    return menu_screen("     SELECT TABLE VALUE WHICH IS",
                       {"NEXT SMALLER THAN PROGRAMMED RPM", "NEXT LARGER THAN PROGRAMMED RPM",
                        "CLOSEST TO THE PROGRAMMED RPM"},
                       dflt, true);
}
std::string layout(int dflt, const std::string &ranges, const std::string &entries)
{
    return status_screen("     SPINDLE RANGE PARAMETERS",
                         {{"HOW MANY SPINDLE RANGES?", ranges}, {"HOW MANY ENTRIES PER RANGE?", entries}, {"ENTRY COMPLETE", ""}},
                         dflt, true);
}
std::string tables_menu(int dflt)
{
    return menu_screen("SPINDLE CODES OR RPM VALUES", {"SPINDLE CODES", "SPINDLE RPM VALUES", "ENTRY COMPLETE"}, dflt,
                       true);
}
/* The words of a table: its codes or its RPM values. */
std::string table_words(bool codes) { return codes ? "SPINDLE CODES" : "SPINDLE RPM VALUES"; }
std::string range_selection(bool codes, int dflt)
{
    std::vector<std::string> items;
    for (int r = 1; r <= 10; ++r)
        items.push_back(table_words(codes) + " RANGE " + std::to_string(r));
    items.push_back("ENTRY COMPLETE");
    return menu_screen("     RANGE SELECTION", items, dflt, true);
}
/* The page menu of range r: twelve pages of fifteen entries, the first number in two columns. */
std::string page_menu(bool codes, int r, int dflt)
{
    std::vector<std::string> items;
    for (int p = 1; p <= 12; ++p) {
        const std::string first = std::to_string(15 * (p - 1) + 1);
        items.push_back(table_words(codes) + " " + (first.size() < 2 ? first + " " : first) + " THRU " +
                        std::to_string(15 * p));
    }
    items.push_back("ENTRY COMPLETE");
    return menu_screen("     RANGE " + std::to_string(r), items, dflt, true);
}
/* A page of range r: the entries first..last with their values (all 0 but those given). */
std::string table_page(int r, int first, int last, const std::vector<std::pair<int, std::string>> &values, int dflt)
{
    std::vector<Row> rows;
    for (int k = first; k <= last; ++k) {
        std::string v = "0";
        for (const auto &[entry, text] : values)
            if (entry == k)
                v = text;
        rows.push_back({"        NUMBER " + std::to_string(k), v});
    }
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen("     RANGE " + std::to_string(r), rows, dflt, true);
}
std::string entry_prompt(int k, const std::string &current)
{
    return real_prompt(pad("        NUMBER " + std::to_string(k), 50), current);
}

TEST(SpindleSessions, RpmModeSpindleRangeParametersAndTheTableEditor)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n30\n\n" + "2\n\n\n" +
                              "2\n1\n1\n"                      // a table, the next smaller value
                              "\n12\n\n50\n1\n3\n\n150\n\n"    // 12 ranges, 50 entries, 3 ranges, 150 entries
                              "\n2\n\n5\n45\n16\n13\n11\n"     // the codes: range 2, entry 5 is 45
                              "\n\n8\n15\n3000\n11\n"          // the RPM values: range 1, entry 120 is 3000
                              "\n6\n" +
                              leave_and_save();
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    Rpm rpm;
    std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SPINDL", 1) + spindle_menu(1) +
                       word_validity_menu("RPM", 1) + rpm_format() + rpm_mode(rpm) +
                       yes_no_menu("IS SPINDLE TABLE REQUIRED?", 2, true) + select_menu(3);
    // Ranges above 10 are held to 10; 10 ranges of 50 entries pass 360, so 36 a range; 3 ranges of
    // 150 entries give 120 a range.
    const std::string ranges = pad("HOW MANY SPINDLE RANGES?", 50), entries = pad("HOW MANY ENTRIES PER RANGE?", 50);
    want += layout(1, "1", "0") + number_prompt(ranges, 1) + layout(2, "10", "0") + real_prompt(entries, "0") +
            layout(3, "10", "36") + number_prompt(ranges, 10) + layout(2, "3", "36") + real_prompt(entries, "36") +
            layout(3, "3", "120") + tables_menu(1);
    // Entry 5 of range 2 after it is answered; the page ends with ENTRY COMPLETE, the range with
    // the page menu's.
    want += range_selection(true, 1) + page_menu(true, 2, 1) + table_page(2, 1, 15, {}, 1) + entry_prompt(5, "0") +
            table_page(2, 1, 15, {{5, "45"}}, 6) + page_menu(true, 2, 2) + range_selection(true, 3) + tables_menu(2);
    // Page 8 of range 1 is its last (120 entries): answering its last entry ends the page and the
    // range.
    want += range_selection(false, 1) + page_menu(false, 1, 1) + table_page(1, 106, 120, {}, 1) +
            entry_prompt(120, "0") + range_selection(false, 2);
    rpm.table = "YES";
    want += rpm_mode(rpm) + spindle_menu(3) + closed();
    EXPECT_EQ(r.out, want);

    // The table editor converts nothing: the old spindle places R(86..97) and R(39..44) keep
    // their defaults. Entry 5 of range 2 is element 120 + 5 of the code table, R(119 + 125);
    // entry 120 of range 1 is element 120 of the RPM table, R(479 + 120), and, the range's only
    // RPM (its other entries 0), both its maximum R(1139) and its minimum R(1149).
    const std::vector<std::string> records = {"+I707,3",       "+I1633,1",      "+R244,45.0", "+R599,3000.0",
                                              "+R840,120.0",   "+R1139,3000.0", "+R1149,3000.0", "+L411,T"};
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), records);
}

TEST(SpindleSessions, RangeParametersKeepTheTablesLayoutWithinItsElements)
{
    // 0 ranges keeps the former number; 2 ranges of 200 entries give 180; 40.6 entries are
    // rounded to 41 and -5 entries held to 0. No table is opened.
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n30\n\n" + "2\n\n\n" + "2\n1\n\n" +
                              "\n0\n1\n2\n\n200\n2\n40.6\n2\n-5\n3\n3\n" + "\n6\n" + leave_and_save();
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    Rpm rpm;
    const std::string ranges = pad("HOW MANY SPINDLE RANGES?", 50), entries = pad("HOW MANY ENTRIES PER RANGE?", 50);
    std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SPINDL", 1) + spindle_menu(1) +
                       word_validity_menu("RPM", 1) + rpm_format() + rpm_mode(rpm) +
                       yes_no_menu("IS SPINDLE TABLE REQUIRED?", 2, true) + select_menu(3) + layout(1, "1", "0") +
                       number_prompt(ranges, 1) + layout(2, "1", "0") + number_prompt(ranges, 1) +
                       layout(2, "2", "0") + real_prompt(entries, "0") + layout(3, "2", "180") +
                       real_prompt(entries, "180") + layout(3, "2", "41") + real_prompt(entries, "41") +
                       layout(3, "2", "0") + tables_menu(1);
    rpm.table = "YES";
    want += rpm_mode(rpm) + spindle_menu(3) + closed();
    EXPECT_EQ(r.out, want);
    // Two ranges, no entries; the table required, the value closest to the programmed RPM (the
    // default, unchanged); the old table untouched as no table editor opened.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I707,2", "+L411,T"}));
}

TEST(SpindleSessions, FortyEntriesARangeOnThreePages)
{
    // 3 ranges of 40 entries, the old table already converted.
    const std::string dir = make_dir("work");
    write_loaded(dir, {"I707,3", "R840,40.0", "R86,-939.0", "L411,T"});
    write_file(dir + "/as_loaded.mdfa", read_file(dir + "/" + kName));
    const std::string input = load_file("golden_inch") + "5\n1\n30\n\n" + "2\n\n\n" + "2\n\n\n\n" +
                              "\n2\n\n5\n45\n16\n3\n11\n5\n"  // codes: range 2, entry 5; page 3; range 5 leaves
                              "\n2\n\n5\n450\n16\n9\n11\n"    // RPM values: range 2, entry 5; page 9 ends the range
                              "\n6\n" +
                              leave_and_save(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    Rpm rpm;
    rpm.table = "YES";
    std::string want = opened(loaded_file_screens(kName)) + word_validity_menu("SPINDL", 1) + spindle_menu(1) +
                       word_validity_menu("RPM", 1) + rpm_format() + rpm_mode(rpm) +
                       yes_no_menu("IS SPINDLE TABLE REQUIRED?", 1, true) + select_menu(3) + layout(3, "3", "40") +
                       tables_menu(1);
    want += range_selection(true, 1) + page_menu(true, 2, 1) + table_page(2, 1, 15, {}, 1) + entry_prompt(5, "0") +
            table_page(2, 1, 15, {{5, "45"}}, 6) + page_menu(true, 2, 2) + table_page(2, 31, 40, {}, 1) +
            range_selection(true, 3) + tables_menu(2);
    want += range_selection(false, 1) + page_menu(false, 2, 1) + table_page(2, 1, 15, {}, 1) + entry_prompt(5, "0") +
            table_page(2, 1, 15, {{5, "450"}}, 6) + page_menu(false, 2, 2) + range_selection(false, 3) +
            rpm_mode(rpm) + spindle_menu(3) + closed(true);
    EXPECT_EQ(r.out, want);
    // Entry 5 of range 2 is element 45: R(164) in the code table, R(524) in the RPM table. It is
    // the range's only RPM (elements 41 to 80 else 0): range 2's maximum R(1140) and minimum
    // R(1150) both take it.
    EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"),
              (std::vector<std::string>{"+R164,45.0", "+R524,450.0", "+R1140,450.0", "+R1150,450.0"}));
}

TEST(SpindleSessions, ATableOfNoEntriesNeverReachesOutsideItsElements)
{
    // 3 ranges of -20 entries (from a file): no page holds an entry, so none can change, and range
    // 2 keeps its limits (element 1's 7 does not become its minimum). The spindle mode group is
    // valid in the file, as SPINDL leaves it with RPM and its G code valid.
    const std::string dir = make_dir("work");
    write_loaded(dir, {"I707,3", "R840,-20.0", "R86,-939.0", "L411,T", "R480,7.0", "I3380,1"});
    write_file(dir + "/as_loaded.mdfa", read_file(dir + "/" + kName));
    const std::string input =
        load_file("golden_inch") + "5\n1\n30\n\n" + "2\n\n\n" + "2\n\n\n\n" + "2\n2\n\n11\n" + "\n6\n" + leave_and_save(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    Rpm rpm;
    rpm.table = "YES";
    EXPECT_EQ(r.out, opened(loaded_file_screens(kName)) + word_validity_menu("SPINDL", 1) + spindle_menu(1) +
                         word_validity_menu("RPM", 1) + rpm_format() + rpm_mode(rpm) +
                         yes_no_menu("IS SPINDLE TABLE REQUIRED?", 1, true) + select_menu(3) +
                         layout(3, "3", "-20") + tables_menu(1) + range_selection(false, 1) +
                         page_menu(false, 2, 1) + range_selection(false, 3) + rpm_mode(rpm) + spindle_menu(3) +
                         closed(true));
    EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"),
              std::vector<std::string>{});
}

// ---- constant surface speed ---------------------------------------------------------------------------

struct Css {
    std::string one_block = "NO", max_rpm = "99999", startup = "NOT REQUIRED";
};
std::string css(const Css &v)
{
    return status_screen("     CONSTANT SURFACE SPEED",
                         {{"SHOULD ALL CSS DATA BE OUTPUT IN ONE BLOCK?", v.one_block},
                          {"G CODE FOR CSS MODE", "G96"},
                          {"MAX RPM DURING CSS", v.max_rpm},
                          {"G CODE TO GO OUT WITH MAXRPM", "G92"},
                          {"CODE TO INHIBIT SFM DURING RAPID MOVES", kNotValid},
                          {"CODE TO CANCEL SFM INHIBIT", kNotValid},
                          {"RADIUS OR DIAMETER REQUIRED FOR CSS START UP?", v.startup},
                          {"SHOULD RVX OUTPUT CALC G97 RPM BEFORE SFM?", "NO"},
                          {"G95 NEEDED PRIOR TO G96 BLOCK?", "NO"},
                          {"ALWAYS HAVE IPR MODE FOR SFM?", "NO"},
                          {"ENTRY COMPLETE", ""}},
                         11, true);
}
const std::string kStartup = "RADIUS OR DIAMETER REQUIRED FOR CSS START UP?";
std::string startup_menu(int dflt)
{
    return menu_screen(kStartup, {"RADIUS REQUIRED", "DIAMETER REQUIRED", "NOT REQUIRED"}, dflt, true);
}
/* Format 10, the start-up radius or diameter's: R, 7 digits, 4 decimals, plus signs suppressed. */
const Format kFormat10{"R", 7, 4, "LEADING AND TRAILING", "PLUS", true, false};

TEST(SpindleSessions, ConstantSurfaceSpeed)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n30\n\n" + "4\n1\n\n\n" +
                              "1\n"            // all CSS data in one block
                              "3\n1\n5000\n\n" // MAXRPM valid, 5000, its format
                              "7\n2\n\n\n"     // the diameter, in the G96 block
                              "7\n1\n\n1\n"    // the radius, in the G92 block
                              "\n6\n" +
                              leave_and_save();
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    Css c;
    std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SPINDL", 1) + spindle_menu(1) +
                       word_validity_menu("SFM", 2) +
                       format_screen("     FORMAT FOR SFM S CODE", {"S", 5, 1, "LEADING AND TRAILING", "PLUS AND MINUS", true, false}) +
                       word_validity_menu("SMM", 2) + css(c);
    c.one_block = "YES";
    want += css(c) + word_validity_menu("MAXRPM", 2) + real_prompt(pad("MAX RPM DURING CSS", 50), pad("99999", 24)) +
            format_screen("     FORMAT FOR CSS MAXRPM", {"S", 4, 0, "LEADING", "PLUS AND MINUS", false, false});
    c.max_rpm = "5000";
    want += css(c) + startup_menu(3) + format_screen("     FORMAT FOR CSS INITIAL DIAMETER", kFormat10) +
            menu_screen("DIAMETER TO BE IN G92 BLOCK OR G96 BLOCK?",
                        {"OUTPUT DIAMETER IN G92 BLOCK", "OUTPUT DIAMETER IN G96 BLOCK"}, 2, true);
    c.startup = "DIAMETER REQUIRED";
    want += css(c) + startup_menu(2) + format_screen("     FORMAT FOR CSS INITIAL RADIUS", kFormat10) +
            menu_screen("RADIUS TO BE IN G92 BLOCK OR G96 BLOCK?", {"OUTPUT RADIUS IN G92 BLOCK", "OUTPUT RADIUS IN G96 BLOCK"},
                        2, true);
    c.startup = "RADIUS REQUIRED";
    want += css(c) + spindle_menu(5) + closed();
    EXPECT_EQ(r.out, want);
    // SFM and MAXRPM valid, the maximum RPM 5000 and, all data in one block, format 12 in use
    // (I(890)); the radius in the G92 block, format 10 in use (I(888)). Format 25 keeps its own
    // fields: the S code formats were looked at, not changed. SFM made valid reaches this screen:
    // the inhibit selectors I(1064), I(1065) become 3 as their codes 263, 264 are not valid (a new
    // file keeps their default 2 while neither SFM nor SMM is valid). Group 7 is so in a new file.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I888,1", "+I890,1", "+I1058,1", "+I1060,1", "+I1064,3", "+I1065,3",
                                        "+R941,5000.0", "+L410,T", "+L583,T", "+L685,T"}));

    // A file's start-up format outside 1..75 is taken as 10 and stored so, and marked in use as
    // the radius is newly required. (SFM valid from the file: its S code format looked at and left
    // as it was leaves format 25 as it was.)
    const std::string other = make_dir("other");
    write_loaded(other, {"I683,500", "I1060,1"});
    write_file(other + "/as_loaded.mdfa", read_file(other + "/" + kName));
    ZarvRun o = run_zarv({}, load_file("golden_inch") + "5\n1\n30\n\n4\n\n\n\n7\n1\n\n\n\n6\n" + leave_and_save(true),
                         {other, {}});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find(format_screen("     FORMAT FOR CSS INITIAL RADIUS", kFormat10)), std::string::npos) << o.out;
    EXPECT_EQ(changed_records(other + "/" + kName, other + "/as_loaded.mdfa"),
              (std::vector<std::string>{"+I888,1", "+L410,T", "-I683"}));
}

// ---- spindle direction --------------------------------------------------------------------------------

TEST(SpindleSessions, SpindleDirectionByTapeMCodesOrSigns)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n30\n\n" + "3\n" +
                              "1\n"        // not tape controlled
                              "1\n"        // tape controlled again: M codes
                              "3\n"        // the sign of the S code
                              "5\n\n2\n"   // CCLW valid; "-" does not mean counterclockwise
                              "6\n\n"      // the default ON code: no item marked, nothing chosen
                              "6\n2\n"     // ... CCLW
                              "9\n2\n"     // the direction code before the S code
                              "2\n"        // M codes again
                              "5\n2\n"     // CCLW not valid
                              "8\n"        // an OFF code for a direction change
                              "\n6\n" +
                              leave_and_save();
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    Direction d;
    std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SPINDL", 1) + spindle_menu(1) +
                       direction(d);
    // Not tape controlled: the codes are not valid, OFF shows its code text.
    Direction off;
    off.tape = off.m_code = off.output = "NO";
    off.clw = off.cclw = off.on = off.change = kNotValid;
    want += direction(off) + direction(d);
    // Signs: CLW +1, CCLW -1, ON 3 (+), OFF 0.
    Direction sign;
    sign.m_code = "NO";
    sign.sign = "YES";
    sign.clw = sign.on = "+";
    sign.cclw = "-";
    sign.off = "0";
    want += direction(sign) + word_validity_menu("CCLW", 1) + yes_no_menu(R"(DOES "-" MEAN COUNTERCLOCKWISE?)", 1, false);
    sign.cclw = "+";
    const std::vector<std::string> on_items = {"DEFAULT ON DIRECTION IS CLW", "DEFAULT ON DIRECTION IS CCLW"};
    want += direction(sign) + menu_screen("DEFAULT CODE FOR ON", on_items, 0, false) + direction(sign) +
            menu_screen("DEFAULT CODE FOR ON", on_items, 0, false) + direction(sign) +
            menu_screen("     SPINDLE DIRECTION AND S CODE OUTPUT",
                        {"DIRECTION CODE IS OUTPUT WITH THE S CODE", "DIRECTION CODE IS OUTPUT BEFORE THE S CODE",
                         "DIRECTION CODE IS OUTPUT AFTER S CODE"},
                        1, false);
    sign.output = "BEFORE THE S CODE";
    // M codes: the default ON code is now CCLW's, M04.
    Direction m;
    m.on = "M04";
    m.output = "BEFORE THE S CODE";
    want += direction(sign) + direction(m) + word_validity_menu("CCLW", 1);
    m.cclw = kNotValid;
    want += direction(m);
    m.change = "YES";
    want += direction(m) + spindle_menu(4) + closed();
    EXPECT_EQ(r.out, want);
    // The default ON value R(899) took CCLW's sign value 1; code 122 (text C(615)) is code 124's
    // M04; the direction code before the S code; an OFF code required; CCLW not valid with its
    // code 124 (I(3473 + 124)). Group 11 (I(3384)) and R(896..898) are as M code control leaves
    // them, their defaults.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I1053,2", "+I3597,0", "+R899,1.0", "+C615,M04", "+L408,T", "+L441,T",
                                        "+L442,F"}));

    // Tape control switched off once and left: not tape controlled and group 11 not valid; the
    // direction's settings (M code control, CLW and CCLW, the direction code with the S code) are
    // kept for tape control switched on again.
    const std::string other = make_dir("other");
    ZarvRun o = run_zarv({}, create_file("golden_inch") + "5\n1\n30\n\n3\n1\n\n6\n" + leave_and_save(), {other, {}});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(changed_records(other + "/" + kName, golden_file(kName)), (std::vector<std::string>{"+I3384,0", "+L476,T"}));
}

TEST(SpindleSessions, ItemsThatShowAStateWhileNotTapeControlledKeepTheirEntries)
{
    // Tape control switched off; then CODE FOR CLW, CODE FOR CCLW, DEFAULT CODE FOR ON, the OFF
    // code question and the block placement chosen, which show NOT VALID or NO: each shows the
    // screen again and changes nothing (CLW and CCLW keep their codes 123, 124 and their validity,
    // the direction stays not tape controlled, L(408) stays false).
    const std::string dir = make_dir("work");
    ZarvRun r = run_zarv({}, create_file("golden_inch") + "5\n1\n30\n\n3\n1\n4\n5\n6\n8\n9\n\n6\n" + leave_and_save(),
                         {dir, {}});
    EXPECT_EQ(r.status, 0);
    Direction d, off;
    off.tape = off.m_code = off.output = "NO";
    off.clw = off.cclw = off.on = off.change = kNotValid;
    std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SPINDL", 1) +
                       spindle_menu(1) + direction(d);
    for (int i = 0; i < 6; ++i)
        want += direction(off);
    want += spindle_menu(4) + closed();
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), (std::vector<std::string>{"+I3384,0", "+L476,T"}));
}

TEST(SpindleSessions, RegisterSSetNotValidInTheOutputValidationStaysSo)
{
    // A lathe whose register S (format 25, I(903)) was made not valid in OUTPUT FILE VALIDATION
    // while SPINDL and RPM stay valid: SPINDL entered and left at once, or walked through
    // DIRECTION, CONSTANT SURFACE SPEED and RANGE with empty answers, leaves it not valid.
    const std::vector<std::string> lathe = {"I1,0", "I903,2"};
    const struct {
        const char *what;
        std::string answers;
    } looks[] = {
        {"left at once", "6\n"},
        {"through items 3 to 5", "3\n" + std::string(9, '\n')},
    };
    // The lathe's file as filing lays it out: loaded and saved once.
    const auto lathe_file = [&](const std::string &dir) {
        write_loaded(dir, lathe);
        ASSERT_EQ(run_zarv({}, load_file("golden_inch") + save_and_end(true), {dir, {}}).status, 0);
        write_file(dir + "/as_loaded.mdfa", read_file(dir + "/" + kName));
    };
    for (const auto &l : looks) {
        SCOPED_TRACE(l.what);
        const std::string dir = make_dir("work");
        lathe_file(dir);
        ZarvRun r = run_zarv({}, load_file("golden_inch") + "5\n1\n30\n\n" + l.answers + leave_and_save(true), {dir, {}});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(spindle_menu(1)), std::string::npos) << r.out;
        EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"), std::vector<std::string>{});
    }

    // RPM made not valid: register S stays not valid, group 7 (I(3380)) with no speed mode in use
    // goes; RPM made valid again: register S and group 7 follow it, valid.
    const std::string dir = make_dir("rpm");
    lathe_file(dir);
    ZarvRun n = run_zarv({}, load_file("golden_inch") + "5\n1\n30\n\n2\n2\n6\n" + leave_and_save(true), {dir, {}});
    EXPECT_EQ(n.status, 0);
    EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"), (std::vector<std::string>{"+I1057,2", "-I3380"}));
    ZarvRun v = run_zarv({}, load_file("golden_inch") + "5\n1\n30\n\n2\n1\n\n\n6\n" + leave_and_save(true), {dir, {}});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"), std::vector<std::string>{"-I903"});
}

// ---- spindle ranges ---------------------------------------------------------------------------------

TEST(SpindleSessions, OneRangeThenRangesWithTheirModesAndRules)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n30\n\n" +
                              "5\n\n1\n3\n1\n1\n3000\n\n"  // one range, odd codes, its maximum 3000
                              "5\n1\n\n"                   // RANGE valid: the range change data
                              "8\n1\n8\n"                  // odd/even off, 8 ranges
                              "6\n8\n9\n"                  // with the direction code, odd/even (6 ranges), sign
                              "2\n3\n3\n7\n3\n\n"          // a dwell of 3 seconds; the range code with the S code
                              "3\n3\n1\n1\n2000\n\n"       // range 2: positive codes, its maximum 2000
                              "8\n6\n" +
                              leave_and_save();
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SPINDL", 1) + spindle_menu(1) +
                       word_validity_menu("RANGE", 2) + yes_no_menu(kOddEven, 2, false) +
                       one_range("9999", "0", "EVEN") +
                       menu_screen("SPINDLE RPM CODES WILL BE", {"ODD", "EVEN"}, 2, false) +
                       one_range("9999", "0", "ODD") + real_prompt(pad("MAXIMUM RPM", 50), "9999") +
                       one_range("3000", "0", "ODD") + spindle_menu(6);
    // RANGE valid; odd/even came from the question, so M code selection is still on.
    Change c;
    c.odd_even = "YES";
    want += word_validity_menu("RANGE", 2) + range_data(1, 1) + change_data(c);
    c.odd_even = "NO";
    want += change_data(c) + count_menu(10, 1);
    c.ranges = "8";
    want += change_data(c);
    c.m_codes = "NO";
    c.direction = "YES";
    want += change_data(c);
    c.direction = "NO";
    c.odd_even = "YES";
    c.ranges = "6";
    want += change_data(c);
    c.odd_even = "NO";
    c.sign = "YES";
    want += change_data(c);
    c.dwell = "YES";
    c.time = "2";
    want += change_data(c) + real_prompt(pad("DWELL TIME IN SECONDS", 50), pad("2", 24));
    c.time = "3";
    want += change_data(c) +
            menu_screen("     SPINDLE RANGE AND S CODE OUTPUT",
                        {"RANGE CODE IS OUTPUT BEFORE THE S CODE", "RANGE CODE IS OUTPUT AFTER S CODE",
                         "RANGE CODE IS OUTPUT WITH THE S CODE"},
                        1, false);
    c.block = "WITH THE S CODE";
    want += change_data(c) + range_data(6, 2) + range_screen(2, "9999", "0", {{"RPM NUMBERS MUST BE", "NEGATIVE"}}) +
            menu_screen("SPINDLE RPM CODES WILL BE", {"POSITIVE", "NEGATIVE"}, 2, false) +
            range_screen(2, "9999", "0", {{"RPM NUMBERS MUST BE", "POSITIVE"}}) +
            real_prompt(pad("MAXIMUM RPM FOR RANGE 2", 50), "9999") +
            range_screen(2, "2000", "0", {{"RPM NUMBERS MUST BE", "POSITIVE"}}) + range_data(6, 4) + spindle_menu(6) +
            closed();
    EXPECT_EQ(r.out, want);
    // One range: its maximum R(1139), its codes odd I(1471). Then RANGE valid, 6 ranges (8 held
    // to 6 by the odd/even mode), the sign of the S code selecting the range with every other mode
    // off (M codes L(477) among them), a dwell of 3 seconds, the range code with the S code
    // (I(8013)), range 2's codes positive I(1638) and its maximum R(1140). Group 15 (I(3388)),
    // not valid in a new file (RANGE is not valid there), stays not valid without M code
    // selection, and the codes of ranges with direction back to not valid with their mode.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I707,6", "+I1061,1", "+I1471,1", "+I1638,1", "+I8013,3", "+R107,3.0",
                                        "+R1139,3000.0", "+R1140,2000.0", "+L409,T", "+L477,F", "+L682,T"}));
}

TEST(SpindleSessions, RangeCodesCombinedWithTheDirectionCode)
{
    const std::string dir = make_dir("work");
    write_loaded(dir, {"I707,2", "I1061,1", "L554,T", "L477,F"});
    write_file(dir + "/as_loaded.mdfa", read_file(dir + "/" + kName));
    const std::string input = load_file("golden_inch") + "5\n1\n30\n\n" + "5\n\n3\n3\n2\n\n\n4\n" + "3\n4\n\n6\n" +
                              leave_and_save(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string label = "RANGE CODE SPINDLE CLW";
    const std::string clw = m_code(label, "M23", false, "11 - SPINDLE DIR. M", true);
    std::string want = opened(loaded_file_screens(kName)) + word_validity_menu("SPINDL", 1) + spindle_menu(1) +
                       word_validity_menu("RANGE", 1) + range_data(2, 1) +
                       range_screen(2, "9999", "0", {{label, kNotValid}, {"RANGE CODE SPINDLE CCLW", kNotValid}}) +
                       clw + m_code(label, "M23", true, "11 - SPINDLE DIR. M", true) +
                       range_screen(2, "9999", "0", {{label, "M23"}, {"RANGE CODE SPINDLE CCLW", kNotValid}}) +
                       range_data(2, 4) + spindle_menu(6);
    Direction d;
    d.clw = d.cclw = "COMBINED WITH RANGE";
    want += direction(d) + direction(d) + spindle_menu(4) + closed(true);
    EXPECT_EQ(r.out, want);
    // The code of range 2 with CLW (135) made valid; CLW chosen while it shows COMBINED WITH RANGE
    // does nothing: its own code 123 stays as it was.
    EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"), (std::vector<std::string>{"+I3608,1"}));
}

TEST(SpindleSessions, RangeMenusHoldTheRangesOfAFileToTheirEntries)
{
    // 50 ranges from a file: ten are listed; with odd/even codes, six (their rules are kept for
    // ranges 1 to 6 only).
    const struct {
        std::vector<std::string> records;
        int listed;
        std::string input;
        std::string last;
    } cases[] = {
        {{"I707,50", "I1061,1"}, 10, "11\n\n12\n", "RANGE CODE"},
        {{"I707,50", "I1061,1", "L590,T", "L477,F"}, 6, "7\n\n8\n", "RPM NUMBERS MUST BE"},
    };
    for (const auto &k : cases) {
        const std::string dir = make_dir("work" + std::to_string(k.listed));
        write_loaded(dir, k.records);
        write_file(dir + "/as_loaded.mdfa", read_file(dir + "/" + kName));
        ZarvRun r = run_zarv({}, load_file("golden_inch") + "5\n1\n30\n\n5\n\n" + k.input + "6\n" + leave_and_save(true),
                             {dir, {}});
        EXPECT_EQ(r.status, 0);
        const int last = k.listed;
        const std::string shown = k.last == "RANGE CODE" ? kNotValid : "EVEN";
        EXPECT_EQ(r.out, opened(loaded_file_screens(kName)) + word_validity_menu("SPINDL", 1) + spindle_menu(1) +
                             word_validity_menu("RANGE", 1) + range_data(k.listed, 1) +
                             range_screen(last, "9999", "0", {{k.last, shown}}) + range_data(k.listed, last + 2) +
                             spindle_menu(6) + closed(true))
            << k.listed;
        // only looked at: nothing changes
        EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"), std::vector<std::string>{});
    }
}

TEST(SpindleSessions, AProductionCentreWithDifferentCodesHoldsAModeToSixRanges)
{
    // The lathe slot holds 8 ranges: the working set takes 6, the count menu offers six and marks
    // the sixth. Looked at, nothing is stored: the slot keeps what the file holds, and the working
    // set is as it was found. The file (written so) has the lathe's RANGE valid with M codes
    // selecting the range but group 15 not valid: loading the lathe's set is no answer, so the
    // group (I(3388)) stays as the file holds it, also where the count of ranges is answered
    // (group 15 is not derived from the count).
    const std::string dir = make_dir("work");
    write_loaded(dir, {"I1300,1", "I1302,2", "I1392,8", "I8006,1"});
    write_file(dir + "/as_loaded.mdfa", read_file(dir + "/" + kName));
    const std::string input = load_file("golden_inch") + "5\n1\n30\n\n\n" + "5\n\n1\n1\n\n\n8\n6\n6\n" +
                              leave_and_save(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string lathe = "MAJOR WORD SPINDL - PRODUCTION CENTER LATHE";
    Change c;
    c.ranges = "6";
    const std::string want = opened(loaded_file_screens(kName, kCentre)) + word_validity_menu("SPINDL", 1) +
                             codes_menu(2) + spindle_menu(1, lathe) + word_validity_menu("RANGE", 1) +
                             range_data(6, 1) + change_data(c) + count_menu(6, 6) + change_data(c) + range_data(6, 2) +
                             spindle_menu(6, lathe) + spindle_menu(1, "MAJOR WORD SPINDL - PRODUCTION CENTER MILL") +
                             closed(true, kCentre);
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"), std::vector<std::string>{});

    // Five ranges chosen: the lathe slot stores 5; the working set then holds the mill set.
    const std::string five = make_dir("five");
    write_loaded(five, {"I1300,1", "I1302,2", "I1392,8", "I8006,1"});
    write_file(five + "/as_loaded.mdfa", read_file(five + "/" + kName));
    ZarvRun f = run_zarv({}, load_file("golden_inch") + "5\n1\n30\n\n\n" + "5\n\n1\n1\n5\n\n7\n6\n6\n" +
                                 leave_and_save(true),
                         {five, {}});
    EXPECT_EQ(f.status, 0);
    std::vector<std::string> records = {"+I1392,5"};
    for (const std::string &m : mode_loaded())
        records.push_back(m);
    EXPECT_EQ(changed_records(five + "/" + kName, five + "/as_loaded.mdfa"), records);
}

// ---- SLOWDN ------------------------------------------------------------------------------------------

struct Slowdown {
    std::string g_codes = "YES", angle = "3.032", function = "CAUSE DECELERATION";
};
std::string slowdown(const Slowdown &v, int dflt)
{
    return status_screen("     MAJOR WORD SLOWDN (DECELERATION CODES)",
                         {{"ARE THE SLOW DOWN CODES G CODES ?", v.g_codes},
                          {"CODE FOR SLOWDN/ON (DECEL ACTIVE)", "G64"},
                          {"CODE FOR SLOWDN/OFF (DECEL CANCEL)", "G60"},
                          {"MAXIMUM ANGLE BEFORE DECELERATION ACTIVATED", v.angle},
                          {"NON-MODAL CODE FOR SLOWDN", "G09"},
                          {"FUNCTION OF NON-MODAL CODE", v.function},
                          {"ENTRY COMPLETE", ""}},
                         dflt, true);
}
const std::string kAngle = "MAXIMUM ANGLE BEFORE DECELERATION ACTIVATED";
std::string angle_menu(int dflt) { return menu_screen(kAngle, {"VALID", "NOT VALID"}, dflt, false); }

/* R(13) of a saved file, and the other records it changes. */
double cosine_saved(std::vector<std::string> &records)
{
    for (auto it = records.begin(); it != records.end(); ++it)
        if (it->rfind("+R13,", 0) == 0) {
            const double v = record_value(it->substr(1));
            records.erase(it);
            return v;
        }
    ADD_FAILURE() << "no R13 record";
    return 0.0;
}
/* The cosine of an angle in degrees as the editor converts it: times 0.01745329251994328. */
double cosine_of(double degrees) { return std::cos(degrees * 0.01745329251994328); }

TEST(SlowdownSessions, SlowdownCodesAsAWordOfTheirOwnAndTheAngle)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n29\n1\n" +
                              "4\n\n60\n"  // the angle 60 degrees
                              "6\n"        // the non-modal code prevents deceleration
                              "1\n2\n\n"   // not G codes: the slowdown word's format
                              "7\n" +
                              leave_and_save();
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    // The prompt shows the angle of the default cosine 0.9986 (3.032 to three places) with the
    // decimals that give it back, so that typing it back keeps R(13).
    const std::string line = "CURRENT STATUS\n     " + pad(kAngle, 50) + " ";
    const size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string shown = kvtest::rtrim(r.out.substr(at + line.size(), r.out.find('\n', at + line.size()) - at - line.size()));
    EXPECT_NEAR(std::strtod(shown.c_str(), nullptr), std::acos(0.9986) * 57.29577951308235, 1e-12);
    EXPECT_GT(shown.size(), 10u) << shown;
    Slowdown v;
    std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SLOWDN", 2) + slowdown(v, 1) +
                       angle_menu(1) + real_prompt(pad(kAngle, 50), pad(shown, 24));
    v.angle = "60.000";
    want += slowdown(v, 4);
    v.function = "PREVENT DECELERATION";
    want += slowdown(v, 6) + yes_no_menu("ARE THE SLOW DOWN CODES G CODES ?", 1, true) +
            format_screen("     SLOW DOWN CODE", {"", 0, 0, "NONE", "NONE", false, false});
    v.g_codes = "NO";
    want += slowdown(v, 1) + closed();
    EXPECT_EQ(r.out, want);
    // SLOWDN valid; a word of its own: format 53 in use (I(878 + 53)), address only (L(161 + 53),
    // no digits); the non-modal code prevents deceleration; R(13) the cosine of 60 degrees.
    std::vector<std::string> records = changed_records(dir + "/" + kName, golden_file(kName));
    EXPECT_EQ(cosine_saved(records), cosine_of(60.0));
    EXPECT_EQ(records, (std::vector<std::string>{"+I839,1", "+I931,1", "+I1403,2", "+L214,T", "+L473,F"}));
}

TEST(SlowdownSessions, AnAngleAnsweredNotValidIsStoredAsTheCosineOfMinusOneDegree)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") + "5\n1\n29\n1\n4\n2\n7\n" + "29\n\n7\n" + leave_and_save();
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    // The screen shows NOT VALID until it is left; opened again, the angle of the cosine stored.
    Slowdown v;
    std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SLOWDN", 2) + slowdown(v, 1) +
                       angle_menu(1);
    v.angle = kNotValid;
    want += slowdown(v, 4) + selection(40) + word_validity_menu("SLOWDN", 1);
    v.angle = "1.000";
    want += slowdown(v, 1) + closed();
    EXPECT_EQ(r.out, want);
    std::vector<std::string> records = changed_records(dir + "/" + kName, golden_file(kName));
    EXPECT_EQ(cosine_saved(records), cosine_of(-1.0));
    EXPECT_EQ(records, (std::vector<std::string>{"+I839,1"}));

    // A cosine outside -1..1 from a file has no angle: NOT VALID, and R(13) is kept.
    const std::string other = make_dir("other");
    write_loaded(other, {"I839,1", "R13,2.0"});
    write_file(other + "/as_loaded.mdfa", read_file(other + "/" + kName));
    ZarvRun o = run_zarv({}, load_file("golden_inch") + "5\n1\n29\n\n7\n" + leave_and_save(true), {other, {}});
    EXPECT_EQ(o.status, 0);
    Slowdown n;
    n.angle = kNotValid;
    EXPECT_EQ(o.out, opened(loaded_file_screens(kName)) + word_validity_menu("SLOWDN", 1) + slowdown(n, 1) + closed(true));
    EXPECT_EQ(changed_records(other + "/" + kName, other + "/as_loaded.mdfa"), std::vector<std::string>{});
}

// ---- THREAD ------------------------------------------------------------------------------------------

std::string cycle_type(int dflt, bool clear)
{
    return menu_screen("          THREAD CYCLE TYPE",
                       {"MULTIPLE THREAD CYCLE OUTPUT BLOCKS, ONE          CYCLE BLOCK FOR EACH THREAD-CUTTING PASS",
                        "ONE THREAD CYCLE OUTPUT BLOCK, FOLLOWED           BY EACH THREAD-CUTTING PASS"},
                       dflt, clear, 99);
}

struct Thread {
    std::string lead = "I AND K", maximum = "99.999900", minimum = ".000100", rpm = "9999", constant = "G33",
                increasing = "NOT VALID", decreasing = "NOT VALID", fine = "NOT VALID", finish = "NOT VALID",
                modifier = "NOT VALID", turn = "NOT VALID", face = "NOT VALID", modality = "NON-MODAL";
};
std::string thread(const Thread &v, int dflt)
{
    return status_screen("     THREAD PARAMETERS",
                         {{"LEAD OUTPUT AS I & K OR E OR F?", v.lead},
                          {"MAXIMUM LEAD", v.maximum},
                          {"MINIMUM LEAD", v.minimum},
                          {"MAXIMUM RPM FOR THREADING", v.rpm},
                          {"G CODE FOR CONSTANT LEAD THREAD", v.constant},
                          {"G CODE FOR INCREASING LEAD THREAD", v.increasing},
                          {"G CODE FOR DECREASING LEAD THREAD", v.decreasing},
                          {"CHARACTER ADDRESS FOR FINE", v.fine},
                          {"CHARACTER ADDRESS FOR FINISH", v.finish},
                          {"FORMAT FOR VARIABLE LEAD MODIFIER", v.modifier},
                          {"M CODE REQUIRED FOR THREAD TURN?", v.turn},
                          {"M CODE REQUIRED FOR THREAD FACE?", v.face},
                          {"LEAD CODE(I & K OR E OR F) MODALITY", v.modality},
                          {"ENTRY COMPLETE", ""}},
                         dflt, true);
}
std::string lead_menu(int dflt) { return menu_screen("HOW IS LEAD OUTPUT?", {"I AND K", "E OR F"}, dflt, true); }
/* Format 19, the lead's: I, 7 digits, 6 decimals, plus signs suppressed, a decimal point. */
Format lead_format(int digits, int decimals) { return {"I", digits, decimals, "LEADING AND TRAILING", "PLUS", true, false}; }
/* A threading G code: modal, group 3. */
std::string thread_code(const std::string &label, const std::string &text, bool valid)
{
    return code_editor(label, text, valid, "G CODE", "MODAL", "3 - MOTION CONTROL G", true);
}

TEST(ThreadSessions, CycleTypeLeadFormatsVariableLeadFineFinishAndThreadingCodes)
{
    const std::string dir = make_dir("work");
    const std::string increasing = "G CODE FOR INCREASING LEAD THREAD";
    const std::string modifier = "FORMAT FOR VARIABLE LEAD MODIFIER";
    const std::string face = "M CODE REQUIRED FOR THREAD FACE?";
    const std::string input = create_file("golden_inch") + "5\n1\n33\n1\n" +
                              "2\n\n"           // one cycle block: shown again, RETURN keeps it
                              "\n2\n\n"         // E OR F, the format left as it is
                              "6\n2\n\nQ\n"     // INCR's code made valid; the modifier's address Q
                              "7\n\n"           // DECR's code left not valid
                              "10\n2\n6\n\n"    // the modifier's format: 6 digits
                              "8\n1\n\n"        // FINE valid, its format
                              "9\n1\nH\n3\n12\n"  // FINISH valid: H, 3 digits, 12 decimals (as entered)
                              "12\n1\n1\nM31\n2\n\n"  // a thread facing M code M31
                              "11\n2\n"         // no thread turning M code (its own answer, NO by default)
                              "13\n14\n" +
                              leave_and_save();
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    Thread t;
    std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("THREAD", 2) + cycle_type(1, true) +
                       cycle_type(2, false) + thread(t, 1) + lead_menu(1) +
                       format_screen("     FORMAT FOR LEAD", lead_format(7, 6));
    t.lead = "I";
    want += thread(t, 1) + thread_code(increasing, "G35", false) + thread_code(increasing, "G35", true) +
            char_prompt(modifier, "E");
    t.increasing = "G35";
    t.modifier = "Q";
    want += thread(t, 6) + thread_code("G CODE FOR DECREASING LEAD THREAD", "G34", false) + thread(t, 7) +
            format_screen(modifier, {"Q", 5, 5, "LEADING AND TRAILING", "PLUS", true, false}) +
            number_prompt(pad("TOTAL NUMBER OF DIGITS", 50), 5) +
            format_screen(modifier, {"Q", 6, 5, "LEADING AND TRAILING", "PLUS", true, false}) + thread(t, 10) +
            word_validity_menu("FINE", 2) +
            format_screen("     FORMAT FOR FINE", {"X", 7, 4, "LEADING AND TRAILING", "PLUS", false, false});
    t.fine = "X";
    want += thread(t, 8) + word_validity_menu("FINISH", 2) + char_prompt("CHARACTER ADDRESS FOR FINISH", "X") +
            number_prompt(pad("NUMBER OF DIGITS FOR FINISH", 50), 7) +
            number_prompt(pad("NUMBER OF DECIMAL PLACES FOR FINISH", 50), 6);
    t.finish = "H";
    const std::string blank(24, ' ');
    want += thread(t, 9) + yes_no_menu(face, 2, true) +
            m_code(face, blank, false, "2 - MISCELLANEOUS M", true) + text_prompt(pad(face, 50), blank) +
            m_code(face, "M31", false, "2 - MISCELLANEOUS M", true) + m_code(face, "M31", true, "2 - MISCELLANEOUS M", true);
    t.face = "M31";
    want += thread(t, 12) + yes_no_menu("M CODE REQUIRED FOR THREAD TURN?", 2, true) + thread(t, 11);
    t.modality = "MODAL";
    want += thread(t, 13) + closed();
    EXPECT_EQ(r.out, want);
    // THREAD valid, one cycle block (I(1754)); the lead as E or F (I(712)), format 19 valid
    // (I(897)) and its address I in C(94); INCR output (I(735)) with its code 57 valid
    // (I(3473 + 57)); the modifier's address Q in C(93) and format 22 (C(30)), its digits 6
    // (I(1077), I(160)) and decimals 5 (I(235)), format 22 in use (I(900)); the old code numbers
    // of INCR and DECR (R(82), R(81)) -1 as THREAD turned valid with both not valid (INCR's stays
    // so when INCR is made valid: the rule derives -1 while it is not valid, and nothing else);
    // DECR left not valid as it was; FINE valid (I(740)) with format 21 in use
    // (I(899)); FINISH valid (I(741)), H, 3 digits
    // and 12 decimals; code 266 M31 (C(759), length I(4339), validity I(3739)), required (L(557))
    // although the turning code is not, its modality entry 1 (not modal) making L(567) true; the
    // lead code modal.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I160,6", "+I235,5", "+I712,2", "+I735,1", "+I740,1", "+I741,1", "+I812,1",
                                        "+I897,1", "+I899,1", "+I900,1", "+I979,3", "+I980,12", "+I1077,6", "+I1754,2",
                                        "+I3530,1", "+I3739,1", "+I4339,3", "+R81,-1.0", "+R82,-1.0", "+C30,Q",
                                        "+C92,H", "+C93,Q", "+C94,I", "+C759,M31", "+L557,T", "+L566,F",
                                        "+L567,T"}));
}

TEST(ThreadSessions, LeadAsIAndKCopiesTheLeadFormatIntoTheKFormat)
{
    const std::string dir = make_dir("work");
    ZarvRun r = run_zarv({}, create_file("golden_inch") + "5\n1\n33\n1\n\n" + "\n\n2\n5\n\n" + "14\n" + leave_and_save(),
                         {dir, {}});
    EXPECT_EQ(r.status, 0);
    Thread t;
    std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("THREAD", 2) + cycle_type(1, true) +
                       thread(t, 1) + lead_menu(1) + format_screen("     FORMAT FOR LEAD", lead_format(7, 6)) +
                       number_prompt(pad("TOTAL NUMBER OF DIGITS", 50), 7) +
                       format_screen("     FORMAT FOR LEAD", lead_format(5, 5));
    // The limits are shown with the lead format's decimals, now 5.
    t.maximum = "99.99990";
    t.minimum = ".00010";
    want += thread(t, 1) + closed();
    EXPECT_EQ(r.out, want);
    // Format 19's 5 digits and 5 decimals (lowered with the digits) copied into format 20 (address
    // K, as it was), both valid as THREAD turned valid with the lead as I and K; the old code
    // numbers of INCR and DECR, not valid, -1.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I157,5", "+I158,5", "+I232,5", "+I233,5", "+I812,1", "+I897,1", "+I898,1",
                                        "+R81,-1.0", "+R82,-1.0"}));
}

// ---- the RPM table and the limits typed in RANGE ------------------------------------------------------

TEST(SpindleSessions, TheRpmTableGivesARangeItsLimitsOnlyWhenOneOfItsValuesChanged)
{
    // A new file: RANGE not valid (one range), its maximum typed as 1500 and its minimum as 20;
    // then RPM with a table of 3 entries a range (the value closest to the programmed RPM), its
    // RPM values, range 1. What is done in range 1's page menu:
    const struct {
        std::string what, input;
        std::vector<std::pair<int, std::string>> typed; /* entry and its answer, in order */
        std::vector<std::string> records;
    } cases[] = {
        // left at once: nobody filled the table, the typed limits stay
        {"looked at", "13\n", {}, {"+R840,3.0", "+R1139,1500.0", "+R1149,20.0", "+L411,T"}},
        // entry 1 answered with the value it holds, then the page's ENTRY COMPLETE: nothing changed
        {"answered as it was", "\n1\n0\n4\n", {{1, "0"}},
         {"+R840,3.0", "+R1139,1500.0", "+R1149,20.0", "+L411,T"}},
        // entries 1 and 3 typed: the range's first and last value become its minimum and maximum
        {"entries typed", "\n1\n100\n3\n2500\n", {{1, "100"}, {3, "2500"}},
         {"+R480,100.0", "+R482,2500.0", "+R840,3.0", "+R1139,2500.0", "+R1149,100.0", "+L411,T"}},
        // only entry 2 typed, the others 0 (no RPM): the one RPM is both limits, never 0
        {"one entry typed", "\n2\n1800\n4\n", {{2, "1800"}},
         {"+R481,1800.0", "+R840,3.0", "+R1139,1800.0", "+R1149,1800.0", "+L411,T"}},
        // entry 1 typed, then taken back to 0: a change, but the range holds no RPM; the typed
        // limits stay
        {"typed and taken back", "\n1\n500\n1\n0\n4\n", {{1, "500"}, {1, "0"}},
         {"+R840,3.0", "+R1139,1500.0", "+R1149,20.0", "+L411,T"}},
    };
    int n = 0;
    for (const auto &k : cases) {
        const std::string dir = make_dir("work" + std::to_string(++n));
        const std::string input = create_file("golden_inch") + "5\n1\n30\n\n" +
                                  "5\n\n\n1\n1500\n2\n20\n\n"  // RANGE: one range, 1500 and 20
                                  "2\n\n\n2\n1\n\n2\n3\n\n"    // RPM: a table of 3 entries a range
                                  "2\n\n" +                    // its RPM values, range 1
                                  k.input + "\n6\n" + leave_and_save();
        ZarvRun r = run_zarv({}, input, {dir, {}});
        EXPECT_EQ(r.status, 0) << k.what;
        std::string want = opened(session_created() + edit_menu(kName, 1)) + word_validity_menu("SPINDL", 1) +
                           spindle_menu(1) + word_validity_menu("RANGE", 2) + yes_no_menu(kOddEven, 2, false) +
                           one_range("9999", "0") + real_prompt(pad("MAXIMUM RPM", 50), "9999") +
                           one_range("1500", "0") + real_prompt(pad("MINIMUM RPM", 50), "0") +
                           one_range("1500", "20") + spindle_menu(6);
        Rpm rpm;
        want += word_validity_menu("RPM", 1) + rpm_format() + rpm_mode(rpm) +
                yes_no_menu("IS SPINDLE TABLE REQUIRED?", 2, true) + select_menu(3) + layout(1, "1", "0") +
                real_prompt(pad("HOW MANY ENTRIES PER RANGE?", 50), "0") + layout(3, "1", "3") + tables_menu(1) +
                range_selection(false, 1) + page_menu(false, 1, 1);
        if (!k.typed.empty()) {
            // The page of entries 1 to 3, each answer shown on it; a page ends after its last entry.
            std::vector<std::pair<int, std::string>> values;
            want += table_page(1, 1, 3, values, 1);
            for (const auto &[entry, answer] : k.typed) {
                std::string current = "0"; // the entry's value as the prompt shows it
                for (const auto &[typed, text] : values)
                    if (typed == entry)
                        current = text;
                want += entry_prompt(entry, current);
                values.emplace_back(entry, answer);
                if (entry < 3)
                    want += table_page(1, 1, 3, values, entry + 1);
            }
        }
        rpm.table = "YES";
        want += rpm_mode(rpm) + spindle_menu(3) + closed();
        EXPECT_EQ(r.out, want) << k.what;
        EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)), k.records) << k.what;
    }
}

TEST(SpindleSessions, TheRpmTableGivesItsLimitsOnlyToTheRangeWhoseValueChanged)
{
    // Two ranges of 3 entries from a file, their limits as RANGE left them and their RPM values
    // already filled, neither agreeing with the limits. Range 1 is looked at, entry 2 of range 2
    // is changed.
    const std::string dir = make_dir("work");
    write_loaded(dir, {"I707,2", "I1061,1", "R840,3.0", "R86,-939.0", "L411,T", "R1139,1500.0", "R1149,20.0",
                       "R1140,3000.0", "R1150,200.0", "R480,100.0", "R481,800.0", "R482,1200.0", "R483,250.0",
                       "R484,900.0", "R485,4000.0"});
    write_file(dir + "/as_loaded.mdfa", read_file(dir + "/" + kName));
    const std::string input = load_file("golden_inch") + "5\n1\n30\n\n" + "2\n\n\n" + "2\n\n\n\n" +
                              "2\n\n\n4\n"         // the RPM values, range 1: its page, ENTRY COMPLETE
                              "\n\n2\n1000\n4\n" + // range 2: entry 2 is 1000
                              "\n6\n" + leave_and_save(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    Rpm rpm;
    rpm.table = "YES";
    const std::string want =
        opened(loaded_file_screens(kName)) + word_validity_menu("SPINDL", 1) + spindle_menu(1) +
        word_validity_menu("RPM", 1) + rpm_format() + rpm_mode(rpm) + yes_no_menu("IS SPINDLE TABLE REQUIRED?", 1, true) +
        select_menu(3) + layout(3, "2", "3") + tables_menu(1) + range_selection(false, 1) + page_menu(false, 1, 1) +
        table_page(1, 1, 3, {{1, "100"}, {2, "800"}, {3, "1200"}}, 1) + range_selection(false, 2) +
        page_menu(false, 2, 1) + table_page(2, 1, 3, {{1, "250"}, {2, "900"}, {3, "4000"}}, 1) +
        entry_prompt(2, "900") + table_page(2, 1, 3, {{1, "250"}, {2, "1000"}, {3, "4000"}}, 3) + rpm_mode(rpm) +
        spindle_menu(3) + closed(true);
    EXPECT_EQ(r.out, want);
    // Range 1 keeps 1500 and 20. Range 2 takes its last and first values, 4000 and 250, as its
    // maximum and minimum, though only entry 2 (element 5, R(484)) was typed.
    EXPECT_EQ(changed_records(dir + "/" + kName, dir + "/as_loaded.mdfa"),
              (std::vector<std::string>{"+R484,1000.0", "+R1140,4000.0", "+R1150,250.0"}));
}

// ---- the spindle's rules in process ---------------------------------------------------------------

using md::I;
using md::L;
using md::Lt;
using md::R;

class Spindle : public md_test::EditorTest {};

/* The entries an answer of the direction screen may write, as text: changed ones differ. */
std::string direction_entries()
{
    std::string s;
    for (int32_t n : {896, 897, 898, 899})
        s += "R" + std::to_string(n) + "=" + std::to_string(R(n)) + " ";
    for (int32_t n : {408, 441, 442, 475, 476, 758, 563, 564, 802, 800, 804, 806, 808})
        s += "L" + std::to_string(n) + "=" + (Lt(n) ? "T " : "F ");
    s += "G11=" + std::to_string(I(3373 + 11)) + " ";  // group 11, spindle direction M
    for (int32_t code : {122, 126, 130})                  // the default ON code, working and slots
        s += "K" + std::to_string(code) + "=" + std::string(md::C(493 + code).view()) + "/" +
             std::to_string(I(3473 + code)) + " ";
    return s;
}

TEST_F(Spindle, ADirectionAnswerUndoneUndoesWhatItDerived)
{
    // A direction set apart from the defaults: an OFF code required for a direction change
    // (L(408)), the direction code before the S code (L(441)); each answer given and undone (A, B,
    // A) on a mill through the direction screen and on a production centre (I(1300)) through
    // SPINDL's menu, whose pass stores the working set into the mode slots when it changed. Every
    // entry the answers write or derive comes back.
    struct Case {
        const char *what;
        const char *typed; /* the direction screen's answers, ENTRY COMPLETE after them */
    };
    const Case cases[] = {
        {"tape controlled: NO, YES", "1\n1\n"},
        {"M code control: sign control, M codes", "2\n2\n"},
        {"sign control: M codes, signs", "3\n3\n"},
    };
    for (bool centre : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (centre ? ", production centre" : ", mill"));
            new_file_defaults();
            I(1300) = centre ? 1 : 0;
            md::set_L(408, true);
            md::set_L(441, true);
            md::set_L(442, false);
            md::set_L(802, true); // the lathe slot of L(408)
            md::set_L(806, true); // ... of L(441)
            md::set_L(804, false);
            if (std::string(c.what).rfind("sign", 0) == 0) { // sign control to start from
                md::set_L(475, false);
                md::set_L(563, false);
                R(896) = 1.0;
                R(897) = -1.0;
                R(898) = 0.0;
                I(3373 + 11) = 0;
            }
            md::renew_data();
            const std::string before = direction_entries();
            if (centre)
                console_run(std::string("\n\n3\n") + c.typed + "\n6\n", [] { ed::run_deriving(spn100_); });
            else
                console_run(std::string(c.typed) + "\n", [] { ed::run_deriving(spn230_); });
            EXPECT_EQ(direction_entries(), before);
        }
    }

    // A word's validity given and undone on a new file: what it derives comes back. COOLNT: group
    // 12 (I(3385)); SPINDL: group 7 (I(3380)) and register 25 (I(903)).
    new_file_defaults();
    ed::make_consistent();
    const auto validities = [] {
        std::string s;
        for (int32_t n : {806, 807, 1061, 3373 + 7, 3373 + 12, 3373 + 15, 903, 3473 + 134})
            s += std::to_string(n) + "=" + std::to_string(I(n)) + " ";
        return s;
    };
    const std::string valid = validities();
    console_run("2\n", [] { ed::run_deriving(col100_); });
    EXPECT_EQ(I(3373 + 12), 0);
    console_run("1\n\n\n\n", [] { ed::run_deriving(col100_); });
    console_run("2\n", [] { ed::run_deriving(spn100_); });
    EXPECT_EQ(I(3373 + 7), 0);
    EXPECT_EQ(I(903), 2);
    console_run("1\n6\n", [] { ed::run_deriving(spn100_); });
    EXPECT_EQ(validities(), valid);

    // Tape control switched off: only L(476) and group 11 change.
    new_file_defaults();
    const std::string before = direction_entries();
    console_run("1\n\n", [] { ed::run_deriving(spn230_); });
    EXPECT_TRUE(Lt(476));
    EXPECT_EQ(I(3373 + 11), 0);
    md::set_L(476, false);
    I(3373 + 11) = 1;
    EXPECT_EQ(direction_entries(), before);
}

TEST_F(Spindle, TheDefaultOnCodeFollowsTheCodeOfItsDirectionUnderMCodeControl)
{
    // Under M code control (the default), R(899) = R(896) = 3: the ON code 122 is CLW's. CLW's
    // code typed M13: the ON code follows. Under sign control the codes are no direction's: CLW's
    // code changed elsewhere leaves the ON code. DEFAULT CODE FOR ON answered CCLW copies 124.
    md::renew_data();
    console_run(kClwTyped + "M13\n\n\n", [] { ed::run_deriving(spn230_); });
    EXPECT_EQ(md::C(493 + 123).trimmed(), "M13");
    EXPECT_EQ(md::C(493 + 122).trimmed(), "M13");

    console_run("6\n2\n\n", [] { ed::run_deriving(spn230_); });
    EXPECT_EQ(R(899), R(897));
    EXPECT_EQ(md::C(493 + 122).trimmed(), "M04");

    console_run("3\n\n", [] { ed::run_deriving(spn230_); }); // sign control
    ed::begin();
    md::C(493 + 124).set("M14");
    ed::settle();
    EXPECT_EQ(md::C(493 + 122).trimmed(), "M04");
}

TEST_F(Spindle, LoadingAProductionCentresModeIsNoAnswer)
{
    // A production centre with different codes (I(1302) 2) whose working set holds what neither
    // mode slot holds: SFM IGNORE (I(1060) 3, the slots I(2149), I(2150) 2) and CLW's code 123 not
    // valid (I(3596) 0) while the ON code 122 is (I(3595) 1); formats 10 to 16 (I(888..894)) set
    // valid while CYCLE is not. SPINDL left with the answers it shows loads each mode into the
    // working set and puts the set back: no rule derives from that, so nothing changes. An answer
    // in a pass still derives: ORIENT made valid makes its format 56 (I(934)) valid.
    struct Case {
        const char *what;
        const char *typed;
    };
    const Case cases[] = {
        {"each mode's menu left at once", "\n\n6\n6\n"},
        {"LOCK AND ORIENT confirmed in each mode", "\n\n1\n3\n6\n1\n3\n6\n"},
        {"DIRECTION confirmed in each mode", "\n\n3\n\n6\n3\n\n6\n"},
    };
    const auto entries = [] {
        std::string s;
        for (int32_t n : {888, 889, 890, 891, 892, 893, 894, 1060, 1063, 2149, 2150, 3595, 3596, 3599, 3600, 3603,
                          3604})
            s += std::to_string(n) + "=" + std::to_string(I(n)) + " ";
        return s + "K122=" + std::string(md::C(493 + 122).view());
    };
    const auto centre = [] {
        new_file_defaults();
        ed::make_consistent();
        I(1300) = 1;
        I(1302) = 2;
        I(1060) = 3;
        I(3596) = 0;
        I(3595) = 1;
        for (int32_t n = 888; n <= 894; ++n)
            I(n) = 1;
        md::renew_data(); // the data as they stand
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        centre();
        ASSERT_NE(I(830), 1); // CYCLE not valid: the formats' rule would make them not valid
        const std::string before = entries();
        console_run(c.typed, [] { ed::run_deriving(spn100_); });
        EXPECT_EQ(entries(), before);
    }

    centre();
    I(1062) = 2; // ORIENT not valid, its format not in use
    I(934) = 2;
    md::renew_data();
    console_run("\n\n1\n2\n1\n\n\n\n6\n6\n", [] { ed::run_deriving(spn100_); });
    EXPECT_EQ(I(1062), 1);
    EXPECT_EQ(I(934), 1);
}

TEST_F(Spindle, RangeChangeDataDeriveOnlyWhileRangeIsValid)
{
    // Group 15 (I(3388)), the combined codes 134..153 and the range count follow the range modes
    // only while SPINDL and its minor word RANGE are valid; RANGE not valid, they stay as set.
    md::renew_data();
    ed::begin();
    md::set_L(554, true); // combined with the direction code
    md::set_L(477, false);
    ed::settle();
    EXPECT_EQ(I(3373 + 15), 0);   // a new file's: RANGE is not valid
    EXPECT_EQ(I(3473 + 134), 0);

    I(1061) = 1; // RANGE valid
    ed::settle();
    EXPECT_EQ(I(3373 + 15), 0);
    EXPECT_EQ(I(3473 + 134), 1); // range 1 of 1
    EXPECT_EQ(I(3473 + 144), 1);
    EXPECT_EQ(I(3473 + 135), 0);
    I(707) = 8;
    md::set_L(590, true); // odd/even: at most 6 ranges
    md::set_L(554, false);
    ed::settle();
    EXPECT_EQ(I(707), 6);
    EXPECT_EQ(I(3473 + 134), 0);
    md::set_L(590, false);
    md::set_L(477, true);
    ed::settle();
    EXPECT_EQ(I(3373 + 15), 1);

    I(1061) = 2; // RANGE not valid: what it derived stays
    md::set_L(477, false);
    ed::settle();
    EXPECT_EQ(I(3373 + 15), 1);
}

TEST_F(Spindle, NewFilesHoldWhatTheSpindleSequenceAndUserCommandEditorsDerive)
{
    // A new file of each kind made consistent: the SFM selectors keep their default 2 (SFM and SMM
    // not valid), group 15 is not valid (RANGE not valid), the user words keep buffer 0 (USERCM
    // not valid), the largest sequence number is format 46's 9999 (SEQNO valid); a production
    // centre's working set holds its lathe mode's: minimum RPM 1.0 and range code values 41..46.
    struct Kind {
        const char *what;
        int32_t type, centre;
    };
    const Kind kinds[] = {{"mill", 1, 0}, {"lathe", 0, 0}, {"wire EDM", 3, 0}, {"production centre", 1, 1}};
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.what);
        new_file_defaults();
        I(1) = k.type;
        I(1300) = k.centre;
        ed::make_consistent();
        EXPECT_EQ(I(1064), 2);
        EXPECT_EQ(I(1065), 2);
        EXPECT_EQ(I(3373 + 15), 0);
        for (int n = 1; n <= 25; ++n)
            EXPECT_EQ(I(1361 + n), 0) << n;
        EXPECT_EQ(R(1204), 9999.0);
        for (int r = 1; r <= 6; ++r) {
            EXPECT_EQ(R(1148 + r), k.centre ? 1.0 : 0.0) << r;
            EXPECT_EQ(R(1159 + r), k.centre ? 40.0 + r : -1.0) << r;
            EXPECT_EQ(R(1138 + r), 9999.0) << r;
        }
        EXPECT_EQ(I(807), k.type == 3 ? 2 : 1); // SPINDL refused on a wire EDM
    }
}

TEST_F(Spindle, UserCommandsConfirmedKeepTheUserFormatsSetInTheOutputValidation)
{
    // USERCM valid with words 1 and 2 on buffers 68 and 70; user formats 69 and 74 (I(947),
    // I(952)), which no word uses, set valid in the output validation, 68 not valid. USERCM entered
    // and left with its shown answers, word 1's items (but its vocabulary word) chosen one by one
    // and answered with the values they show: the formats stay as set.
    I(765) = 1;
    I(1337) = 1041;
    I(1362) = 68;
    I(1338) = 1059;
    I(1363) = 70;
    for (int n = 3; n <= 25; ++n)
        I(1361 + n) = 66;
    for (int f = 66; f <= 75; ++f)
        I(878 + f) = f == 69 || f == 74 || f == 70 ? 1 : 2;
    md::renew_data();
    console_run("1\n\n\n2\n1041\n3\n0\n4\n0\n5\n0\n6\n0\n8\n14\n3\n", [] { ed::run_deriving(usr100_); });
    EXPECT_EQ(I(1337), 1041);
    for (int f = 66; f <= 75; ++f)
        EXPECT_EQ(I(878 + f), f == 69 || f == 74 || f == 70 ? 1 : 2) << f;

    // Word 2's code made 0: its data are reset and the user formats follow the buffers in use
    // (68 alone).
    console_run("1\n\n2\n2\n0\n8\n14\n3\n", [] { ed::run_deriving(usr100_); });
    EXPECT_EQ(I(1363), 66);
    for (int f = 66; f <= 75; ++f)
        EXPECT_EQ(I(878 + f), f == 68 ? 1 : 2) << f;
}

} // namespace
