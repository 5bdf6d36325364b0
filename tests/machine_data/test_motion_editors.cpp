// The motion editors (edit menu item 4) and the rotary axes (command ROTATE, and the axes
// configuration of linear interpolation): one golden session per screen family, typed into zarv's
// standard input as a user would, its screens compared byte for byte and its saved records with
// the golden file of a new file saved without edits; then the editors' rules in process, on data
// that a session cannot easily reach.
//
// Every expected screen is written here from the editors' texts (laid out by the screen kit of
// zarv_kit.h as the console menus do); the values a new file shows come from the documented
// defaults (defaults_reference.txt); reals in saved records are written with ten decimals and
// their trailing zeros cut to one (5 is 5.0, 0.25 is .250).
#include <gtest/gtest.h>

#include "tools/zarv_kit.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <torvo/fm.h>
#include <torvo/sys.h>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/motion.h"
#include "machine_data/model/defaults.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/menu.h"

namespace {

using namespace kvtest;

const std::string kName = "golden_inch.mdfa";

std::string golden(const std::string &name) { return kvtest::data_file("golden/" + name); }
std::string created() { return new_inch_file_screens(kName); }
std::string filed(bool overwrite = false) { return filing_dialogue(kName, overwrite) + main_menu(true); }

/* Loads the golden file of a new file with the records added after its header; the screens up to
   its edit menu. */
std::string loaded_file(const std::string &dir, const std::string &records)
{
    std::string file = slurp(golden("golden_inch_loaded.mdfa"));
    file.insert(file.find('\n') + 1, records);
    spit(dir + "/" + kName, file);
    return "\f" + main_menu(true) + edit_prompt() + "**editing " + kName + "**\n" + units_menu(1);
}

std::string motion_menu(int dflt)
{
    return menu_screen("    MACHINE TOOL MOTION CONTROL",
                       {"MOTION G CODES", "RAPID TRAVERSE POSITIONING PARAMETERS",
                        "LINEAR INTERPOLATION MOTION PARAMETERS", "CIRCULAR INTERPOLATION MOTION PARAMETERS",
                        "DECELERATION SPAN PARAMETERS", "LINEAR AXIS MODALITY", "ROTARY AXIS MODALITY",
                        "SPLINE INTERPOLATION MOTION PARAMETERS", "ENTRY COMPLETE"},
                       dflt, true);
}

// ---- motion control: spline, modality, deceleration spans ---------------------------------------------

struct Spline {
    std::string type = "NOT VALID", order = "NOT VALID", knot = "NOT VALID", scale = "1.0", modality = "NOT MODAL";
};
std::string spline(const Spline &s)
{
    return status_screen("SPLINE INTERPOLATION MOTION PARAMETERS",
                         {{"SPLINE/NURBS OUTPUT TYPE", s.type},
                          {"SPLINE/NURBS ORDER", s.order},
                          {"SPLINE/NURBS KNOT", s.knot},
                          {"KNOT SCALE FACTOR", s.scale},
                          {"KNOT MODALITY", s.modality},
                          {"ENTRY COMPLETE", ""}},
                         6, true);
}

std::string modality(const std::string &title, const std::vector<Row> &axes)
{
    std::vector<Row> rows = axes;
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen(title, rows, static_cast<int>(rows.size()), false);
}

struct Spans {
    std::string acceleration = "0.0000", response = "0.0000", overshoot = "0.0000";
};
std::string spans(const Spans &s)
{
    return status_screen("    DECELERATION SPAN PARAMETERS",
                         {{"ACCELERATION CONSTANT INCH PER SEC PER SEC", s.acceleration},
                          {"MACHINE RESPONSE CONSTANT", s.response},
                          {"ALLOWABLE OVERSHOOT DEFAULT VALUE", s.overshoot},
                          {"LOAD OVERSHOOT-MAX FEEDRATE TABLE", ""},
                          {"ENTRY COMPLETE", ""}},
                         5, true);
}

/* A page of the overshoot table: the pairs as shown, each item five blanks. */
std::string overshoot_page(const std::vector<std::string> &pairs)
{
    std::vector<Row> rows;
    for (const std::string &p : pairs)
        rows.push_back({"     ", p});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen("     FEED RATE MAXIMUM - OVERSHOOT AMOUNT", rows, static_cast<int>(rows.size()), true);
}

TEST(MotionSessions, MotionControlSplineModalityAndDecelerationSpans)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "4\n"
                              "8\n"
                              "1\n2\n"               // SINUMERIK,840D
                              "2\n\n\n"              // order left not valid: its format all the same
                              "4\n7.5\n4\n-2.5\n4\n0.6\n4\n7.5\n"  // 8, refused, 1, 8
                              "5\n"                  // knot modal
                              "\n"
                              "6\n1\n\n"             // X not modal
                              "7\n\n"
                              "5\n1\n"               // deceleration spans required
                              "3\n0.003\n"           // default overshoot
                              "4\n-4\n\n"            // no pairs: an empty page
                              "4\n25\n1\n2\n0.0001\n\n\n"  // 20 pairs on two pages, pair 1 changed
                              "\n"
                              "9\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    Spline s;
    std::string want = created() + edit_menu(kName, 1) + motion_menu(1) + spline(s) +
                       menu_screen("SPLINE/NURBS OUTPUT FORMAT", {"FANUC,15-MB", "SINUMERIK,840D", "NOT VALID"}, 3,
                                   true);
    s.type = "SINUMERIK,840D";
    want += spline(s) + menu_screen(pad("SPLINE/NURBS ORDER", 50), {"VALID", "NOT VALID"}, 2, false) +
            format_screen("     NURBS ORDER FORMAT DEFINITION", {"P", 1, 0, "NONE", "PLUS AND MINUS", false, false}) +
            spline(s) + real_prompt(pad("KNOT SCALE FACTOR", 50), "1.0");
    s.scale = "8.0";
    want += spline(s) + real_prompt(pad("KNOT SCALE FACTOR", 50), "8.0") + spline(s) +
            real_prompt(pad("KNOT SCALE FACTOR", 50), "8.0");
    s.scale = "1.0";
    want += spline(s) + real_prompt(pad("KNOT SCALE FACTOR", 50), "1.0");
    s.scale = "8.0";
    want += spline(s);
    s.modality = "MODAL";
    want += spline(s) + motion_menu(9);

    const std::string linear = "   LINEAR AXIS MODALITY";
    want += modality(linear, {{"X AXIS", "MODAL"}, {"Y AXIS", "MODAL"}, {"Z W OR V AXIS", "MODAL"}}) +
            modality(linear, {{"X AXIS", "NOT MODAL"}, {"Y AXIS", "MODAL"}, {"Z W OR V AXIS", "MODAL"}}) +
            motion_menu(7) +
            modality("   ROTARY AXIS MODALITY", {{"4th AXIS", "MODAL"}, {"5th AXIS", "MODAL"}}) + motion_menu(8);

    Spans d;
    want += menu_screen("    ARE DECELERATION SPANS REQUIRED?", {"YES", "NO"}, 2, true) + spans(d) +
            real_prompt(pad("ALLOWABLE OVERSHOOT DEFAULT VALUE", 50), "0.0000");
    d.overshoot = ".0030";
    const std::string count = pad("ENTER NUMBER OF ENTRIES IN OVERSHOOT TABLE", 50);
    want += spans(d) + value_prompt(count, pad("14", 24)) + overshoot_page({}) + spans(d) +
            value_prompt(count, pad("0", 24));
    // Feed rates of 10 and more do not fit their 6 characters and show as stars.
    std::vector<std::string> first = {"1.0000    0.0000", "3.0000    .0005 ", "5.0000    .0010 ", "7.0000    .0015 ",
                                      "******    .0025 ", "******    .0040 ", "******    .0055 ", "******    .0075 ",
                                      "******    .0095 ", "******    .0120 "};
    want += overshoot_page(first) + real_prompt(pad("FEEDRATE MAXIMUM", 50), "1.0000") +
            real_prompt(pad("OVERSHOOT AMOUNT", 50), "0.0000");
    first[0] = "2.0000    .0001 ";
    want += overshoot_page(first) +
            overshoot_page({"******     .0155 ", "******     .0220 ", "******     .0280 ", "******     .0330 ",
                            "******     .0330 ", "******     .0330 ", "******     .0330 ", "******     .0330 ",
                            "******     .0330 ", "******     .0330 "}) +
            spans(d) + motion_menu(6) + edit_menu(kName, 5) + filed();
    EXPECT_EQ(r.out, want);

    // The default overshoot .003 lies between the overshoots of pairs 5 (.0025) and 6 (.004): the
    // default feed rate is pair 5's, 10.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden(kName)),
              (std::vector<std::string>{"+I792,1", "+I1668,20", "+I2135,1", "+I8015,2", "+R1094,.0030", "+R1095,10.0",
                                        "+R1096,2.0", "+R1116,.00010", "+R1264,8.0", "+L689,T", "+L845,T"}));
}

// ---- motion G codes and rapid traverse ----------------------------------------------------------------

std::string motion_codes_menu(int dflt)
{
    return menu_screen("   MOTION G CODES",
                       {"NORMAL MOTION G CODES (SET/MODE,COARSE)", "PRECISION CORNERING MOTION G CODES (MODE,FINE)",
                        "ABSOLUTE AND/OR INCREMENTAL MODE", "INCH AND METRIC OUTPUT G CODES", "ENTRY COMPLETE"},
                       dflt, true);
}

std::string code_screens(const std::string &title, const std::vector<std::string> &codes)
{
    const char *items[5] = {"TRAVERSE MOTION G CODE", "LINEAR MOTION CONTOURING G CODE",
                            "CIRCULAR INTERPOLATION CLOCKWISE G CODE", "CIRCULAR INTERPOLATION COUNTERCLOCKWISE G CODE",
                            "SPLINE INTERPOLATION G CODE"};
    std::vector<Row> rows;
    for (size_t i = 0; i < 5; ++i)
        rows.push_back({items[i], codes[i]});
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen(title, rows, 6, true);
}

/* The output code editor of a G code of the motion group. */
std::string motion_code(const std::string &label, const std::string &code)
{
    return status_screen(pad(label, 50),
                         {{"CODE", code},
                          {"VALIDITY", "VALID"},
                          {"CODE TYPE", "G CODE"},
                          {"MODALITY", "MODAL"},
                          {"FUNCTIONAL GROUP", "3 - MOTION CONTROL G"},
                          {"GROUP VALIDITY", "VALID"},
                          {"ENTRY COMPLETE", ""}},
                         7, false);
}

std::string mode_screen(const std::string &control, const std::string &absolute, const std::string &incremental)
{
    return status_screen("   ABSOLUTE AND/OR INCREMENTAL MODE",
                         {{"ABSOLUTE/INCREMENTAL MODE OUTPUT CONTROL", control},
                          {"ABSOLUTE MODE G CODE", absolute},
                          {"INCREMENTAL MODE G CODE", incremental},
                          {"DEFAULT MODE", "ABSOLUTE"},
                          {"ROTARY AXIS BE INCREMENTAL", "NO"},
                          {"ENTRY COMPLETE", ""}},
                         6, true);
}

struct Rapid {
    std::string feed_code = "NOT REQUIRED", optional = "NO";
};
std::string rapid(const Rapid &v)
{
    return status_screen("    RAPID MOTION TRAVERSE POSITIONING PARAMETERS",
                         {{"RAPID MOTION TRAVERSE FEED RATE", "400.0"},
                          {"RAPID Z AXIS POSITIONING MODE", "SAME AS XY RAPID"},
                          {"WORK PLANE CHANGE FOR TRAVERSE POSITIONING", "YES"},
                          {"RAPID MOTION FEED RATE CODE", v.feed_code},
                          {"USE OPTIONAL RAPID G & F CODES FOR SMALL RAP MOVES", v.optional},
                          {"CANNED CYCLE RAPID TRAVERSE RATE", "NOT REQUIRED"},
                          {"CANNED CYCLE RAPID TRAVERSE OUTPUT IS", "NOT APPLICABLE"},
                          {"USE RAPID CODE(S) WHEN FEED RATE AT MAXIMUM", "NO"},
                          {"ARE RAPID F CODES MODAL", "YES"},
                          {"AGIECUT M CODES", "NO"},
                          {"ENTRY COMPLETE", ""}},
                         11, true);
}

const std::vector<std::string> kRapidCodes = {
    "F CODE IN IPM (G94) MODE FOR RAPID TRAVERSE",       "F CODE IN IPR (G95) MODE FOR RAPID TRAVERSE",
    "F CODE IN FRN (G93) MODE FOR RAPID TRAVERSE",       "F CODE IN CURRENT MODE FOR RAPID TRAVERSE",
    "F CODE IS FRN CALCULATED FROM RAPID RATE",          "LETTER(S) ONLY CODE FOR RAPID TRAVERSE",
    "SLASH PRECEDING COORDINATES FOR RAPID (BANDIT)",    "FEED RATE MODE CODE ONLY",
    "FEED RATE CODE(S) NOT REQUIRED FOR RAPID TRAVERSE"};

TEST(MotionSessions, MotionGCodesAbsoluteAndIncrementalModeAndRapidTraverse)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "4\n1\n"
                              "1\n2\n1\nG1\n\n\n"   // the coarse linear code becomes G1
                              "\n\n"                // the fine codes, none valid
                              "\n1\n2\n\n"          // X,Y,Z absolute and U,V,W incremental
                              "\n\n"                // inch and metric codes
                              "\n"
                              "\n"                  // rapid traverse
                              "4\n7\n"              // a slash for rapid moves
                              "5\n1\n\n"            // optional codes for small moves
                              "\n"
                              "9\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    const std::string coarse = "NORMAL MOTION G CODES (SET/MODE,COARSE)";
    const std::string linear = "LINEAR MOTION CONTOURING G CODE";
    std::string want = created() + edit_menu(kName, 1) + motion_menu(1) + motion_codes_menu(1) +
                       code_screens(coarse, {"G00", "G01", "G02", "G03", "NOT VALID"}) + motion_code(linear, "G01") +
                       text_prompt(pad(linear, 50), pad("G01", 24)) + motion_code(linear, "G1") +
                       code_screens(coarse, {"G00", "G1", "G02", "G03", "NOT VALID"}) + motion_codes_menu(2) +
                       code_screens("PRECISION CORNERING MOTION G CODES (MODE,FINE)",
                                    {"NOT VALID", "NOT VALID", "NOT VALID", "NOT VALID", ""}) +
                       motion_codes_menu(3) + mode_screen("G CODE FOR ABSOL & INCR", "G90", "G91") +
                       menu_screen("ABSOLUTE/INCREMENTAL MODE OUTPUT CONTROL",
                                   {"G CODE DETERMINES ABSOLUTE AND INCREMENTAL MODE",
                                    "X,Y,Z DETERMINES ABSOL AND U,V,W DETERMINES INCR", "ABSOLUTE MODE ONLY",
                                    "INCREMENTAL MODE ONLY", "TRAILING CHARACTER INDICATES ABSOL AND/OR INCR"},
                                   1, false) +
                       // no G code tells the mode any more: codes 116 and 117 not valid
                       mode_screen("XYZ-ABSOL, UVW-INCR", "NOT VALID", "NOT VALID") + motion_codes_menu(4) +
                       status_screen("INCH AND METRIC G CODES",
                                     {{"INCH FORMAT G CODE", "G70"}, {"METRIC FORMAT G CODE", "G71"}, {"ENTRY COMPLETE", ""}},
                                     3, true) +
                       motion_codes_menu(5) + motion_menu(2);
    Rapid v;
    want += rapid(v) + menu_screen(pad("RAPID MOTION FEED RATE CODE", 50), kRapidCodes, 9, false);
    v.feed_code = "SLASH CODE";
    want += rapid(v) + yes_no_menu(pad("USE OPTIONAL RAPID G & F CODES FOR SMALL RAP MOVES", 50), 2, false) +
            status_screen("  OPTIONAL RAPID G AND FEED RATE CODES",
                          {{"RAPID FEED RATE CODE; DELTA MOVE > DEFINED", "SLASH CODE"},
                           {"RAPID G CODE, COARSE MODE; DELTA MOVE > DEFINED", "G00"},
                           {"RAPID G CODE, FINE MODE; DELTA MOVE > DEFINED", "NOT VALID"},
                           {"RAPID FEED RATE CODE; DELTA MOVE < DEFINED", "NOT REQUIRED"},
                           {"RAPID G CODE, COARSE MODE; DELTA MOVE < DEFINED", "NOT VALID"},
                           {"RAPID G CODE, FINE MODE; DELTA MOVE < DEFINED", "NOT VALID"},
                           {"RAPID MOTION DELTA DISTANCE FOR OPTIONAL CODES", ".5000"},
                           {"ENTRY COMPLETE", ""}},
                          8, true);
    v.optional = "YES";
    want += rapid(v) + motion_menu(3) + edit_menu(kName, 5) + filed();
    EXPECT_EQ(r.out, want);

    // Code 11 copied whole into code 2 (text and length); the mode by the words; no fine code
    // valid; the optional codes of small moves in use.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden(kName)),
              (std::vector<std::string>{"+I916,2", "+I1048,2", "+I1049,0", "+I1137,1", "+I1138,1", "+I1139,1",
                                        "+I1140,1", "+I3381,0", "+I3589,0", "+I3590,0", "+I4075,2", "+I4084,2",
                                        "+C495,G1", "+C504,G1", "+L454,T", "+L572,T", "+L596,T"}));
}

// ---- linear interpolation, repositioning ------------------------------------------------------------

struct Milling {
    std::string axes = "3; X, Y, Z", z = "Z AXIS", spindle = "POSITIVE Z AXIS", direction = "POSITIVE UP";
    std::string tolerance = "NO", travel = "WARNING WITHOUT SAFE REPOSITION";
};
std::string milling(const Milling &m, const std::string &title = "   LINEAR AND TRAVERSE MOTION PARAMETERS")
{
    return status_screen(title,
                         {{"AXES OF SIMULTANEOUS MOTION;AXES CONFIGURATION", m.axes},
                          {"MACHINE Z COORDINATE OUTPUT AS (Z,W OR V)", m.z},
                          {"MACHINE COORDINATE SPINDLE AXIS (X,Y,Z)", m.spindle},
                          {"SPINDLE AXIS POSITIVE DIRECTION", m.direction},
                          {"PART COORDINATE ROTATION", "NO ROTATION"},
                          {"CL TOOL AXIS (I,J,K) PROCESSING METHOD", "I,J,K USED FOR ROTARY"},
                          {"MINIMUM RESOLUTION FOR COORDINATE OUTPUT", ".0001"},
                          {"MIRROR THE MACHINE X AXIS", "NO"},
                          {"MIRROR THE MACHINE Y AXIS", "NO"},
                          {"MIRROR THE MACHINE Z AXIS", "NO"},
                          {"COMBINE CONSECUTIVE ROTARY MOVES/TOLERANCE", m.tolerance},
                          {"TRAVEL LIMIT VIOLATIONS", m.travel},
                          {"ENTRY COMPLETE", ""}},
                         13, true);
}

std::string repositioning(const std::string &before)
{
    return status_screen("TRAVEL LIMIT REPOSITIONING",
                         {{"CLEARANCE DISTANCE FROM CENTER OF ROTATION", "1.0000"},
                          {"REENGAGE DISTANCE ABOVE THE PART", ".1000"},
                          {"REENGAGE FEEDRATE EXPRESSED IN UNITS PER MINUTE", "10.0000"},
                          {"TEXT STRING BEFORE RETRACTING OUT OF PART", before},
                          {"TEXT STRING AFTER POSITIONING TO REENGAGE POINT", "NONE"},
                          {"ENTRY COMPLETE", ""}},
                         6, true);
}

const std::string kTextEntry = "\f\nENTER TEXT STRING (66 CHARACTERS MAXIMUM): \n";

std::string rotary_axes(const std::string &fourth, const std::string &fifth, int dflt)
{
    return status_screen(" ROTARY AXES",
                         {{"INDEPENDENT OR 4TH AXIS", fourth}, {"DEPENDENT OR 5TH AXIS", fifth}, {"ENTRY COMPLETE", ""}},
                         dflt, true);
}

const std::vector<std::string> kAxesConfigurations = {
    "ONE, SINGLE AXIS MOVE PER BLOCK",    "TWO, X AND Y ONLY",
    "TWO, X AND Y, THEN Z",               "TWO, X AND Z, THEN Y",
    "TWO, Y AND Z, THEN X",               "ANY TWO OF X, Y AND Z",
    "THREE, X, Y AND Z ONLY",             "THREE, X, Y AND ROTARY, THEN Z",
    "THREE, ROTARY, THEN X, Y AND Z",     "ANY THREE OF X, Y, Z AND ROTARY",
    "FOUR, X, Y, Z AND ROTARY",           "THREE, TWO ROTARY, THEN X, Y AND Z",
    "ANY THREE OF X, Y, Z AND TWO ROTARY", "ANY FOUR OF X, Y, Z AND TWO ROTARY",
    "FIVE, X, Y, Z AND 2 ROTARY"};

TEST(MotionSessions, LinearInterpolationOfAMillTravelLimitsAndTheAxesConfiguration)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "4\n3\n"
                              "4\n"              // the spindle axis points down
                              "2\n1\n"           // CL Z ignored
                              "3\n5\n"           // negative Y
                              "11\n-1\n0.5\n"    // a negative tolerance is asked again
                              "12\n2\n4\nM00\n\n"  // reposition with a text before retracting
                              "1\n8\n3\n"        // a rotary axis moves with X and Y: the rotary axes
                              "\n"
                              "9\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    Milling m;
    std::string want = created() + edit_menu(kName, 1) + motion_menu(1) + milling(m);
    m.direction = "POSITIVE DOWN";
    want += milling(m) +
            menu_screen("   Z AXIS DEFAULT",
                        {"CL Z IGNORED BY POSTPROCESSOR", "Z COORDINATE WORD IS ASSIGNED TO CL Z",
                         "W COORDINATE WORD IS ASSIGNED TO CL Z", "V COORDINATE WORD IS ASSIGNED TO CL Z"},
                        2, false);
    m.z = m.spindle = "NOT DEFINED";
    want += milling(m) +
            menu_screen("     DEFAULT SPINDLE AXIS",
                        {"POSITIVE X AXIS", "POSITIVE Y AXIS", "NOT DEFINED", "NEGATIVE X AXIS", "NEGATIVE Y AXIS",
                         "NOT DEFINED"},
                        3, false);
    m.spindle = "NEGATIVE Y AXIS";
    const std::string tolerance = pad("COMBINE CONSECUTIVE ROTARY MOVES/TOLERANCE", 50);
    want += milling(m) + real_prompt(tolerance, "0.0000") + real_prompt(tolerance, "0.0000");
    m.tolerance = ".5000";
    want += milling(m) +
            menu_screen("TRAVEL LIMIT VIOLATIONS", {"WARNING ONLY", "REPOSITION SAFELY WITH WARNING"}, 1, false) +
            repositioning("NONE") + kTextEntry + repositioning("TEXT");
    m.travel = "REPOSITION";
    want += milling(m) + menu_screen("   AXIS OF SIMULTANEOUS MOTION", kAxesConfigurations, 7, false) +
            rotary_axes("NOT VALID", "NOT VALID", 1);
    m.axes = "3; X,Y & ROTARY,THEN Z";
    want += milling(m) + motion_menu(4) + edit_menu(kName, 5) + filed();
    EXPECT_EQ(r.out, want);

    // ROTATE taken as valid without a question; the text and its length.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden(kName)),
              (std::vector<std::string>{"+I6,0", "+I842,1", "+I1032,8", "+I1079,2", "+I2157,1", "+I2167,3", "+I2170,8",
                                        "+R19,-1.0", "+R1236,.50", "+C491,M00", "+L814,T", "+L815,T"}));
}

TEST(MotionSessions, AProductionCentreGetsTheTurningScreenThenTheMillingScreen)
{
    const std::string dir = make_dir("work");
    const std::string screens = loaded_file(dir, "I1300,1 \n");
    const std::string input = load_file("golden_inch") + "4\n3\n2\n5\n\n\n9\n" + save_and_end(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    auto turning = [](const std::string &output, const std::string &axis) {
        return status_screen("   LINEAR AND TRAVERSE MOTION PARAMETERS(TURN)",
                             {{"MINIMUM RESOLUTION FOR COORDINATE OUTPUT", ".0001"},
                              {"DIAMETER OR RADIUS OUTPUT", output},
                              {"MIRROR THE MACHINE X AXIS", "NO"},
                              {"MIRROR THE MACHINE Z AXIS", "NO"},
                              {"LATHE SPINDLE AXIS", axis},
                              {"ENTRY COMPLETE", ""}},
                             6, true);
    };
    const std::string centre = "PRODUCTION CENTER";
    const std::string want = screens + edit_menu(kName, 1, centre) + motion_menu(1) +
                             turning("X IS RADIUS", "CL FILE X COORDINATE") +
                             turning("X IS DIAMETER", "CL FILE X COORDINATE") +
                             turning("X IS DIAMETER", "CL FILE Y COORDINATE") +
                             milling(Milling{}, "   LINEAR AND TRAVERSE MOTION PARAMETERS(MILL)") + motion_menu(4) +
                             edit_menu(kName, 5, centre) + filed(true);
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(changed_records(dir + "/" + kName, golden("golden_inch_loaded.mdfa")),
              (std::vector<std::string>{"+I1300,1", "+I8012,6", "+L432,T"}));
}

TEST(MotionSessions, EndOfInputAtATextEntryEndsTheSessionWithoutSaving)
{
    const std::string dir = make_dir("work");
    ZarvRun r = run_zarv({}, create_file("golden_inch") + "4\n3\n12\n2\n4\n", {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string tail = repositioning("NONE") + kTextEntry + "\n END OF INPUT - SESSION TERMINATED\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_FALSE(exists(dir + "/" + kName));
}

// ---- circular interpolation -------------------------------------------------------------------------

struct Circular {
    std::string xy = "(VERIFY PARAMETERS)", absolute = "ARC START TO CIRCLE CEN", helical = "NOT VALID";
};
std::string circular(const Circular &c)
{
    return status_screen("    CIRCULAR INTERPOLATION MOTION",
                         {{"PLANE(S) OF CIRCULAR INTERPOLATION", "XY, ZX, AND YZ PLANES"},
                          {"XY PLANE PARAMETERS", c.xy},
                          {"ZX PLANE PARAMETERS", "(VERIFY PARAMETERS)"},
                          {"YZ PLANE PARAMETERS", "(VERIFY PARAMETERS)"},
                          {"QUADRANT LIMITED OR FULL CIRCLE, ABSOLUTE MODE", "QUADRANT LIMITED 90 DEG"},
                          {"QUADRANT LIMITED OR FULL CIRCLE, INCREMENTAL MODE", "QUADRANT LIMITED 90 DEG"},
                          {"ARC CENTER OFFSET DESIGNATION, ABSOLUTE MODE", c.absolute},
                          {"ARC CENTER OFFSET DESIGNATION, INCREMENT MODE", "ARC START TO CIRCLE CEN"},
                          {"MAXIMUM RADIUS FOR CIRCULAR INTERPOLATION", "999.9999"},
                          {"MINIMUM RADIUS FOR CIRCULAR INTERPOLATION", ".0001"},
                          {"G CODE FOR CIRCULAR INTERPOLATION OUTPUT TYPE", "NOT VALID"},
                          {"HELICAL (THREAD MILLING) OUTPUT IS", c.helical},
                          {"IS \"I\" RADIUS OR DIAMETER?", "NOT VALID FOR MILLS"},
                          {"ENTRY COMPLETE", ""}},
                         14, true);
}

/* The opening questions of a new file's circular interpolation, answered with their defaults. */
std::string circular_opening()
{
    return menu_screen("    CIRCULAR INTERPOLATION VALIDITY",
                       {pad("ALL VALID ARCS WILL BE OUTPUT AS CIRCULAR", 50) + "INTERPOLATION BLOCKS",
                        "ALL ARCS WILL BE OUTPUT LINEARLY"},
                       1, true, 70) +
           menu_screen("    CIRCULAR INTERPOLATION OUTPUT IN 2 BLOCKS?",
                       {"OUTPUT I J IN BLOCK BEFORE X Y BLOCK", "OUTPUT X Y I J IN SAME BLOCK"}, 2, true) +
           status_screen("    SUPPRESSION OF I, J, K",
                         {{"SUPPRESS I, J, OR K IF EQUAL TO 0", "NO"},
                          {"SUPPRESS I, J, OR K IF EQUAL TO  X, Y, OR Z", "NO"},
                          {"RE-INSTATE NON-MOVING AXIS AFTER CIRCULAR MOVE?", "NO"},
                          {"ENTRY COMPLETE", ""}},
                         4, true);
}

TEST(MotionSessions, CircularInterpolationOfAMill)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "4\n4\n\n\n\n"
                              "12\n4\n"          // helical, pitch per revolution
                              "2\n\n"            // the XY plane looked at
                              "7\n2\n\n"         // absolute arc centre from the centre to the start
                              "\n"
                              "9\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    Circular c;
    std::string want = created() + edit_menu(kName, 1) + motion_menu(1) + circular_opening() + circular(c) +
                       menu_screen("    HELICAL (THREAD) MILLING",
                                   {"NOT VALID, HELICAL ARCS WILL BE OUTPUT LINEARLY", "VALID, PITCH NOT OUTPUT",
                                    "VALID, PITCH IS RISE PER RADIAN", "VALID, PITCH IS RISE PER REVOLUTION"},
                                   1, false);
    c.helical = "VALID,PITCH=RISE/REVOL";
    want += circular(c) +
            status_screen("XY PLANE PARAMETERS",
                          {{"REVERSE THE CIRCULAR DIRECTION CODES", "NO"},
                           {"CIRCULAR PLANE REQUIRES INCREMENTAL MODE", "NO"},
                           {"PLANE G CODE", "G17"},
                           {"ENTRY COMPLETE", ""}},
                          4, true);
    c.xy = "VALID ";
    want += circular(c) +
            menu_screen("CIRCLE CENTER DEFINITION (I,J,K OR RADIUS) ABSOL",
                        {"I,J,K SIGNED VECTOR ARC START TO CIRCLE CENTER", "I,J,K SIGNED VECTOR CIRCLE CENTER TO ARC START",
                         "I,J,K UNSIGNED VECTOR ARC START TO CIRCLE CENTER", "I,J,K ABSOLUTE CIRCLE CENTER COORDINATES",
                         "RADIUS DISTANCE FROM CIRCLE CENTER TO ARC START"},
                        1, false) +
            status_screen("    CIRCULAR INTERPOLATION RADIUS PARAMETER",
                          {{"IS A RADIUS REQUIRED WITH THE ARC CENTER OFFSETS?", "NO"}, {"ENTRY COMPLETE", ""}}, 2,
                          false);
    c.absolute = "CIRCLE CEN TO ARC START";
    want += circular(c) + motion_menu(5) + edit_menu(kName, 5) + filed();
    EXPECT_EQ(r.out, want);

    // A plane code is valid (I(1402)) and so the plane select group (I(3377)); the HELIX word
    // valid; the XY plane looked at.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden(kName)),
              (std::vector<std::string>{"+I755,1", "+I1402,1", "+I1635,4", "+I3377,1", "+R20,-1.0", "+L744,T"}));
}

// ---- rotary axes ------------------------------------------------------------------------------------

struct AxisValues {
    std::string increment = ".00100", direction = "MAG OF ANGLE CLW GREATER", max_angle = "999.99900";
    std::string min_angle = "-999.99900", max_feed = "9999.00000", min_feed = "1.00000", plane = "NOT ASSIGNED";
    std::string type = "INDEX OR POSITIONING", conversion = "1.000000", rotation = "STANDARD CARTESIAN";
    std::string radius = "NOT OUTPUT TO TAPE", pivot = "NOT MEANINGFUL";
    std::string rotation_item = "ROTATION OF  -AXIS ABOUT  -AXIS IS";
};
std::string axis_screen(const std::string &title, const AxisValues &v)
{
    return status_screen(title,
                         {{"MINIMUM ANGLE INCREMENT DEGREES", v.increment},
                          {"DIRECTION OF ROTATION DETERMINED BY", v.direction},
                          {"MAXIMUM PROGRAMMABLE ANGLE", v.max_angle},
                          {"MINIMUM PROGRAMMABLE ANGLE", v.min_angle},
                          {"MAXIMUM DEGREES PER MINUTE", v.max_feed},
                          {"MINIMUM DEGREES PER MINUTE", v.min_feed},
                          {"PLANE OF ROTARY AXIS", v.plane},
                          {"ROTARY AXIS TYPE", v.type},
                          {"CONVERSION FACTOR, DEGREES TO REVS OR INCHES", v.conversion},
                          {v.rotation_item, v.rotation},
                          {"RADIUS FROM CENTER OF ROTATION TO TOOL TIP", v.radius},
                          {"DISTANCE FROM PIVOT POINT TO SPINDLE GAGE LINE", v.pivot},
                          {"RESET ROTARY TABLE", "WARNING"},
                          {"MAXIMUM ALLOWABLE ERROR IN DEGREE ROUNDING", "NOT USED"},
                          {"ENTRY COMPLETE", ""}},
                         15, true);
}

const std::string kIndexTable = " INDEX OR POSITIONING TABLE PARAMETERS AND LIMITS";

std::string m_code_per_stop(const std::string &positions)
{
    return status_screen(" ONE M CODE PER STOP",
                         {{"THE NUMBER OF TABLE POSITIONS", positions},
                          {"M CODE TO EXECUTE TABLE INDEX", "M15"},
                          {"ANGULAR TABLE POSITIONS", ""},
                          {"ENTRY COMPLETE", ""}},
                         4, true);
}

/* A page of table position angles: positions first..last, the angles of a new file. */
std::string angle_page(int first, int last)
{
    std::vector<Row> rows;
    for (int j = first; j <= last; ++j) {
        char item[32];
        std::snprintf(item, sizeof item, "TABLE POSITION %2d", j);
        const char *angle = j == 2 ? "90" : j == 3 ? "180" : j == 4 ? "270" : "0";
        rows.push_back({item, angle});
    }
    rows.push_back({"ENTRY COMPLETE", ""});
    return status_screen(" ANGULAR TABLE POSITIONS", rows, static_cast<int>(rows.size()), true);
}

const std::vector<std::string> kOutputTypes = {
    "WORD ADDRESS WITH RAPID G CODE", "WORD ADDRESS WITH NO RAPID G CODE", "HYPERDEX TABLE", "ONE M CODE PER STOP",
    "ONE CHARACTER CODE PER STOP",    "M CODE DEFINES POSITION",           "ENTRY COMPLETE"};

TEST(MotionSessions, RotaryAxesFromTheRotateCommandAnIndexTableOfOneMCodePerStop)
{
    const std::string dir = make_dir("work");
    const std::string input = create_file("golden_inch") +
                              "5\n1\n24\n1\n"   // ROTATE made valid
                              "\n1\n"           // the 4th axis valid
                              "7\n1\n"          // in the XY plane
                              "3\n300\n4\n0\n"  // angles within a turn
                              "8\n1\n4\n"       // an index table, one M code per stop
                              "1\n0\n1\n50\n3\n\n\n\n\n"  // 1 position at least, 36 at most on three pages
                              "7\n"             // ENTRY COMPLETE of the output types
                              "\n"
                              "\n"              // the 5th axis is refused
                              "\n"
                              "\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    AxisValues v;
    std::string want = created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) +
                       word_validity_menu("ROTATE", 2) + rotary_axes("NOT VALID", "NOT VALID", 1) +
                       menu_screen(" 4TH AXIS ROTARY", {"VALID", "NOT VALID"}, 2, false) +
                       // an older file's exponent of the minimum angle increment: the defaults' 1 and
                       // 3 give .001
                       axis_screen(kIndexTable, v) +
                       menu_screen(" PLANE OF ROTARY AXIS",
                                   {"XY PLANE (USUALLY C AXIS)", "ZX PLANE (USUALLY B AXIS)", "YZ PLANE (USUALLY A AXIS)"},
                                   0, false);
    v.plane = "XY PLANE";
    v.rotation_item = "ROTATION OF A-AXIS ABOUT Z-AXIS IS";
    want += axis_screen(kIndexTable, v) + real_prompt(pad("MAXIMUM PROGRAMMABLE ANGLE", 50), pad("999.99900", 24));
    v.max_angle = "300.00000";
    want += axis_screen(kIndexTable, v) + real_prompt(pad("MINIMUM PROGRAMMABLE ANGLE", 50), pad("-999.99900", 24));
    v.min_angle = "0.00000";
    want += axis_screen(kIndexTable, v) +
            menu_screen(" ROTARY AXIS TYPE",
                        {"INDEX OR POSITIONING TABLE", "CONTOURING ROTARY OR TILTING TABLE", "CONTOURING SWIVELING HEAD",
                         "INDEX OR POSITIONING SWIVELING HEAD"},
                        1, false) +
            menu_screen(" INDEX OR POSITIONING TABLE OUTPUT TYPE", kOutputTypes, 1, true) + m_code_per_stop("4") +
            number_prompt(pad("THE NUMBER OF TABLE POSITIONS", 50), 4) + m_code_per_stop("1") +
            number_prompt(pad("THE NUMBER OF TABLE POSITIONS", 50), 1) + m_code_per_stop("36") + angle_page(1, 12) +
            angle_page(13, 24) + angle_page(25, 36) + m_code_per_stop("36") +
            // shown again with ONE M CODE PER STOP marked, until a choice repeats it or ENTRY COMPLETE
            menu_screen(" INDEX OR POSITIONING TABLE OUTPUT TYPE", kOutputTypes, 4, true);
    // The index table uses none of the word address parameters.
    const std::string unused = "NOT USED";
    v.increment = v.direction = v.max_feed = v.min_feed = v.plane = v.conversion = v.rotation = v.radius = v.pivot =
        unused;
    v.type = "INDEX TABLE (M CODES)";
    want += axis_screen(kIndexTable, v) + rotary_axes("VALID", "NOT VALID", 2) +
            "\n  5TH AXIS IS NOT VALID WHEN THE 4TH AXIS\n  IS AN INDEX TABLE WITH M CODE OUTPUT\n\n" +
            rotary_axes("VALID", "NOT VALID", 3) + selection(40) + commands_menu(3) + edit_menu(kName, 6) + filed();
    EXPECT_EQ(r.out, want);

    // The axis in the XY plane, its older exponent applied, its range within a turn; the table of
    // 36 positions; the tool axis not used.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden(kName)),
              (std::vector<std::string>{"+I2,3", "+I8,0", "+I842,1", "+I983,3", "+I984,36", "+I1426,1", "+R9,300.0",
                                        "+R10,0.0", "+R16,.0010", "+L8,T"}));
}

} // namespace
