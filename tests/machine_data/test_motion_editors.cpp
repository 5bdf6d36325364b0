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
#include "machine_data/editors/consist.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/motion.h"
#include "machine_data/model/defaults.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/menu.h"
#include "machine_data/pass_fixture.h"

namespace {

using namespace kvtest;

const std::string &kName = kSessionFile;

/* Loads the golden file of a new file with the records added after its header; the screens up to
   its edit menu. */
std::string loaded_file(const std::string &dir, const std::string &records)
{
    std::string file = read_file(golden_file("golden_inch_loaded.mdfa"));
    file.insert(file.find('\n') + 1, records);
    write_file(dir + "/" + kName, file);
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
    std::string want = session_created() + edit_menu(kName, 1) + motion_menu(1) + spline(s) +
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
            spans(d) + motion_menu(6) + edit_menu(kName, 5) + session_filed();
    EXPECT_EQ(r.out, want);

    // The default overshoot .003 lies between the overshoots of pairs 5 (.0025) and 6 (.004): the
    // default feed rate is pair 5's, 10.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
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
    std::string want = session_created() + edit_menu(kName, 1) + motion_menu(1) + motion_codes_menu(1) +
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
    want += rapid(v) + motion_menu(3) + edit_menu(kName, 5) + session_filed();
    EXPECT_EQ(r.out, want);

    // Code 11 copied whole into code 2 (text and length); the mode by the words; the fine codes
    // confirmed as they stand (none valid) leave I(1049); the optional codes of small moves in use.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I916,2", "+I1048,2", "+I1137,1", "+I1138,1", "+I1139,1", "+I1140,1",
                                        "+I3381,0", "+I3589,0", "+I3590,0", "+I4075,2", "+I4084,2", "+C495,G1",
                                        "+C504,G1", "+L454,T", "+L572,T", "+L596,T"}));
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
    std::string want = session_created() + edit_menu(kName, 1) + motion_menu(1) + milling(m);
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
    want += milling(m) + motion_menu(4) + edit_menu(kName, 5) + session_filed();
    EXPECT_EQ(r.out, want);

    // ROTATE taken as valid without a question; the text and its length.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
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
                             edit_menu(kName, 5, centre) + session_filed(true);
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file("golden_inch_loaded.mdfa")),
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
    std::string want = session_created() + edit_menu(kName, 1) + motion_menu(1) + circular_opening() + circular(c) +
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
    want += circular(c) + motion_menu(5) + edit_menu(kName, 5) + session_filed();
    EXPECT_EQ(r.out, want);

    // The HELIX word valid; the XY plane looked at. (A plane code is valid, I(1402), and so the
    // plane select group, I(3377), in the new file already.)
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I755,1", "+I1635,4", "+R20,-1.0", "+L744,T"}));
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
                              "1\n50\n3\n\n\n\n1\n0\n\n"  // 36 at most, on three pages; 1 at least
                              "7\n"             // ENTRY COMPLETE of the output types
                              "\n"
                              "\n"              // the 5th axis is refused
                              "\n"
                              "\n\n" +
                              save_and_end(false);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);

    AxisValues v;
    std::string want = session_created() + edit_menu(kName, 1) + commands_menu(1) + selection(1) +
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
            number_prompt(pad("THE NUMBER OF TABLE POSITIONS", 50), 4) + m_code_per_stop("36") + angle_page(1, 12) +
            angle_page(13, 24) + angle_page(25, 36) + m_code_per_stop("36") +
            number_prompt(pad("THE NUMBER OF TABLE POSITIONS", 50), 36) + m_code_per_stop("1") +
            // shown again with ONE M CODE PER STOP marked, until a choice repeats it or ENTRY COMPLETE
            menu_screen(" INDEX OR POSITIONING TABLE OUTPUT TYPE", kOutputTypes, 4, true);
    // The index table uses none of the word address parameters.
    const std::string unused = "NOT USED";
    v.increment = v.direction = v.max_feed = v.min_feed = v.plane = v.conversion = v.rotation = v.radius = v.pivot =
        unused;
    v.type = "INDEX TABLE (M CODES)";
    want += axis_screen(kIndexTable, v) + rotary_axes("VALID", "NOT VALID", 2) +
            "\n  5TH AXIS IS NOT VALID WHEN THE 4TH AXIS\n  IS AN INDEX TABLE WITH M CODE OUTPUT\n\n" +
            rotary_axes("VALID", "NOT VALID", 3) + selection(40) + commands_menu(3) + edit_menu(kName, 6) + session_filed();
    EXPECT_EQ(r.out, want);

    // The axis in the XY plane, its older exponent applied, its range within a turn; the table of
    // one position; the tool axis not used.
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file(kName)),
              (std::vector<std::string>{"+I2,3", "+I8,0", "+I842,1", "+I983,3", "+I984,1", "+I1426,1", "+R9,300.0",
                                        "+R10,0.0", "+R16,.0010", "+L8,T"}));
}

/* The records of a 5-axis mill: ROTATE valid, the 4th axis (register 17, address A) a rotary
   table in the XY plane, the 5th (register 18, address B) a rotary table in the ZX plane, both
   increments in their current form. */
const std::string kFiveAxes = "I2,3\nI3,2\nI4,1\nI5,1\nI8,0\nI9,0\nI842,1\nI895,1\nI896,1\n";

TEST(MotionSessions, EachRotaryAxisKeepsItsOwnFactorAndIncrementAndTheTurretItsSignControl)
{
    // A 5-axis file whose 4th axis increment is .01 and whose turret index direction is set by
    // the sign of the face number (L(455)). ROTATE: the 4th axis's factor 2.0 and its direction
    // confirmed as it stands (by magnitude), the 5th axis's factor 3.0 and its direction by the
    // sign of the angle; then the rotate section of the summary.
    const std::string dir = make_dir("work");
    loaded_file(dir, kFiveAxes + "R16,.010\nR17,.0020\nL455,T\n");
    const std::string input = load_file("golden_inch") + "5\n1\n24\n\n" +
                              "1\n\n9\n2.0\n2\n\n15\n\n\n\n"  // the 4th axis
                              "\n\n9\n3.0\n2\n1\n15\n\n\n\n" // the 5th axis
                              "\n40\n3\n" +
                              print_summary("rotate.lst", {8}) + save_and_end(true);
    ZarvRun r = run_zarv({}, input, {dir, {}});
    EXPECT_EQ(r.status, 0);
    const std::string file = dir + "/" + kName;

    // Each factor in its own entry, R(13 + a); the increments R(15 + a) as they were; the 5th
    // axis turns by the sign of its angle (I(1293) and L(456)); the turret's flag stays.
    for (const char *record : {"R14,2.0", "R15,3.0", "R16,.010", "R17,.0020", "I1293,1", "L455,T", "L456,T"}) {
        const std::string want = record;
        EXPECT_EQ(mdfa_record(file, want.substr(0, want.find(','))), want);
    }

    // The summary prints each axis's factor and its own increment.
    const std::string lst = read_file(dir + "/rotate.lst");
    for (const char *line : {"A-AXIS WORD OUTPUT TO MACHINE CONTROL = PROGRAMMED ROTARY ANGLE * 2.000000",
                             "B-AXIS WORD OUTPUT TO MACHINE CONTROL = PROGRAMMED ROTARY ANGLE * 3.000000",
                             "MINIMUM ANGULAR INCREMENT IS .010 DEGREES", "MINIMUM ANGULAR INCREMENT IS .002 DEGREES"})
        EXPECT_NE(lst.find(line), std::string::npos) << line << "\n" << lst;
}

TEST(MotionSessions, RotateLeftNotValidKeepsTheRegisterOfTheGrindingCAxis)
{
    // CUTCOM's C axis grinding holds register 18 (I(896) = 1); ROTATE, not valid, is confirmed
    // with its default.
    const std::string dir = make_dir("work");
    loaded_file(dir, "I783,1\nI896,1\nI958,6\nI1426,1\n");
    ZarvRun r = run_zarv({}, load_file("golden_inch") + "5\n1\n24\n\n40\n3\n" + save_and_end(true), {dir, {}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(word_validity_menu("ROTATE", 2)), std::string::npos) << r.out;
    EXPECT_EQ(changed_records(dir + "/" + kName, golden_file("golden_inch_loaded.mdfa")),
              (std::vector<std::string>{"+I783,1", "+I896,1", "+I958,6", "+I1426,1"}));
}

// ---- the editors' rules in process --------------------------------------------------------------------

using md::I;
using md::L;
using md::Lt;
using md::M;
using md::R;

class Motion : public md_test::EditorTest {};

/* An editor with arguments run as a menu runs one: what its answers derive follows it. */
template <class F>
void deriving(F f)
{
    ed::begin();
    f();
    ed::settle();
}

TEST(Rounding, RndNudgesAwayFromZeroThenRoundsHalvesAwayFromZero)
{
    struct Case {
        double x;
        int32_t n;
        double want;
    };
    const Case cases[] = {
        {2.5, 0, 3.0},     {-2.5, 0, -3.0},      {1.23449, 3, 1.234},  {0.0004, 3, 0.0},
        {-0.0005, 3, -0.001}, {2.4999995, 0, 3.0}, {2.4999985, 0, 2.0}, {-2.4999995, 0, -3.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(rnd_(&c.x, &c.n), c.want) << c.x << " to " << c.n;
}

TEST_F(Motion, SplineTypeOfAFileKnotScaleRefusedAndTheModalityOfAFourAxisEdm)
{
    I(8015) = -3;   // no type: NOT VALID is offered
    R(1264) = 3.0;
    std::string out = console_run("8\n1\n\n4\n0.4\n\n\n", [] { ed::run_deriving(mot100_); });
    EXPECT_NE(out.find(status_row("SPLINE/NURBS OUTPUT TYPE", "")), std::string::npos) << out;
    EXPECT_NE(out.find("  3.>NOT VALID"), std::string::npos) << out;
    EXPECT_EQ(I(8015), 0);
    EXPECT_EQ(R(1264), 3.0); // 0.4 rounds to 0: refused

    I(1) = 3;
    I(1709) = 2;
    out = console_run("4\n5\n\n", [] { ed::run_deriving(mot240_); });
    EXPECT_NE(out.find(status_row("U AXIS", "MODAL")), std::string::npos) << out;
    EXPECT_NE(out.find("   6.>ENTRY COMPLETE"), std::string::npos) << out;
    EXPECT_EQ(I(2155), 1);
    EXPECT_EQ(I(2156), 1);
}

TEST_F(Motion, DefaultFeedRateOfTheOvershootTableAndCountsFromAFile)
{
    I(792) = 1;
    I(1668) = 3;
    const double feeds[3] = {100.0, 200.0, 400.0}, overshoots[3] = {0.001, 0.002, 0.004};
    for (int k = 1; k <= 3; ++k) {
        R(1095 + k) = feeds[k - 1];
        R(1115 + k) = overshoots[k - 1];
    }
    console_run("\n3\n0.003\n\n", [] { ed::run_deriving(dec100_); });
    EXPECT_EQ(R(1095), 200.0); // pair 3 is the first above .003

    const long long strays = md::stray_count();
    I(1668) = 99; // held to the table's 20 pairs: none of the defaults' is above .05
    for (int k = 4; k <= 20; ++k)
        R(1095 + k) = 1000.0 + k;
    console_run("\n3\n0.05\n\n", [] { ed::run_deriving(dec100_); });
    EXPECT_EQ(R(1095), 1020.0);
    // The table's count follows the answer, and the default feed rate the table: none of the 7
    // pairs is above .05, so the last one's.
    std::string out = console_run("\n4\n7\n\n\n", [] { ed::run_deriving(dec100_); });
    EXPECT_NE(out.find(value_prompt(pad("ENTER NUMBER OF ENTRIES IN OVERSHOOT TABLE", 50), pad("99", 24))),
              std::string::npos);
    EXPECT_EQ(I(1668), 7);
    EXPECT_EQ(R(1095), 1007.0);
    EXPECT_EQ(count_in(out, "FEED RATE MAXIMUM - OVERSHOOT AMOUNT"), 1u); // one page of 7
    EXPECT_NE(out.find("   7. " + pad("", 50)), std::string::npos);
    EXPECT_EQ(out.find("   8. " + pad("", 50)), std::string::npos);

    I(1668) = -7; // no pairs: the default feed rate is kept
    R(1095) = 55.0;
    console_run("\n3\n0.0\n\n", [] { ed::run_deriving(dec100_); });
    EXPECT_EQ(R(1095), 55.0);
    EXPECT_EQ(md::stray_count(), strays);

    // The default overshoot confirmed as it stands, the table as it was: R(1095) stays.
    I(1668) = 3;
    R(1094) = 0.003;
    md::renew_data(); // the data as they stand
    console_run("\n3\n0.003\n\n", [] { ed::run_deriving(dec100_); });
    EXPECT_EQ(R(1095), 55.0);

    // Not required: NO is marked; taken, it stores 2 over a 1 and leaves 2 or more, the 3 of a new
    // file (MCHTOL not valid, no warning, in the validation summary) among them.
    const struct {
        int32_t before, after;
        const char *answer;
    } spans[] = {{3, 3, "\n"}, {2, 2, "\n"}, {5, 5, "\n"}, {1, 2, "2\n"}};
    for (const auto &k : spans) {
        I(792) = k.before;
        md::set_L(689, k.before == 1);
        md::renew_data();
        console_run(k.answer, [] { ed::run_deriving(dec100_); });
        EXPECT_EQ(I(792), k.after) << k.before;
        EXPECT_FALSE(Lt(689)) << k.before;
    }

    // Neither required nor not required (a file's 0): nothing is marked, an empty answer changes nothing.
    I(792) = 0;
    md::set_L(689, true);
    md::renew_data();
    out = console_run("\n", [] { ed::run_deriving(dec100_); });
    EXPECT_EQ(out, menu_screen("    ARE DECELERATION SPANS REQUIRED?", {"YES", "NO"}, 0, true));
    EXPECT_EQ(I(792), 0);
    EXPECT_TRUE(Lt(689));
}

TEST_F(Motion, FineCodesAbsoluteOnlyIncrementalOnlyTrailingCharactersAndTheLathesModeScreen)
{
    // The fine codes' screen left as it stands changes nothing, though the fine traverse code
    // (10) is valid and I(1049) holds 2 (a file's). Where a fine code turns valid or not valid,
    // I(1049) says whether one is: 1 while one is valid, else 0. Code 10's validity is its entry
    // screen's item 2; the other fine codes not valid (5 and 6 are in the defaults, with no text,
    // until a file is opened).
    for (int n : {5, 6, 12})
        I(3473 + n) = 0;
    I(3473 + 10) = 1;
    I(1049) = 2;
    console_run("2\n\n5\n", [] { ed::run_deriving(mot230_); });
    EXPECT_EQ(I(1049), 2);
    const struct {
        int32_t valid, fine; /* code 10's validity and I(1049) afterwards */
    } fine[] = {{0, 0}, {1, 1}, {0, 0}};
    for (const auto &k : fine) {
        console_run("2\n1\n2\n\n\n5\n", [] { ed::run_deriving(mot230_); });
        EXPECT_EQ(I(3473 + 10), k.valid);
        EXPECT_EQ(I(1049), k.fine) << k.valid;
    }

    // Absolute only: the default mode can no longer be changed.
    console_run("3\n1\n3\n4\n\n5\n", [] { ed::run_deriving(mot230_); });
    EXPECT_EQ(I(1048), 3);
    EXPECT_FALSE(Lt(438));
    for (int n : {87, 88, 89, 103, 104})
        EXPECT_FALSE(Lt(n)) << n;
    EXPECT_EQ(I(916), 2);
    EXPECT_EQ(I(3473 + 116), 0);
    EXPECT_EQ(I(3473 + 117), 0);
    EXPECT_EQ(I(1131), 1);
    EXPECT_EQ(I(1132), 2);
    EXPECT_EQ(I(3381), 0);

    // Incremental only with incremental rotary axes.
    I(1050) = 1;
    console_run("3\n1\n4\n4\n\n5\n", [] { ed::run_deriving(mot230_); });
    EXPECT_TRUE(Lt(438));
    for (int n : {87, 88, 89, 103, 104})
        EXPECT_TRUE(Lt(n)) << n;
    EXPECT_EQ(I(1131), 2);
    EXPECT_EQ(I(1132), 1);

    // A trailing character for incremental moves; on a mill every axis format requires one.
    console_run("3\n1\n5\n1\nI\n3\n\n5\n", [] { ed::run_deriving(mot230_); });
    EXPECT_EQ(md::C(416).trimmed(), "I");
    for (int n = 478; n <= 483; ++n)
        EXPECT_TRUE(Lt(n)) << n;
    EXPECT_FALSE(Lt(454));

    // A plain lathe has no rotary axis item; a production centre's lathe side has, and names X, Z.
    I(1) = 0;
    std::string out = console_run("3\n\n5\n", [] { ed::run_deriving(mot230_); });
    EXPECT_NE(out.find("   5.>ENTRY COMPLETE"), std::string::npos) << out;
    EXPECT_EQ(out.find("ROTARY AXIS BE INCREMENTAL"), std::string::npos);
    I(1300) = 1;
    I(1048) = 2;
    out = console_run("3\n\n5\n", [] { ed::run_deriving(mot230_); });
    EXPECT_NE(out.find(status_row("ABSOLUTE/INCREMENTAL MODE OUTPUT CONTROL", "XZ-ABSOL, UW-INCR")), std::string::npos) << out;
    EXPECT_NE(out.find("ROTARY AXIS BE INCREMENTAL"), std::string::npos);
}

TEST_F(Motion, RapidCodesOfLettersAFeedRateTheCannedCycleRateAndNoOptionalCodes)
{
    // Letters only: an empty answer is asked again; the code goes into format 57's address too.
    std::string out = console_run("4\n6\n\nABC\n\n", [] { ed::run_deriving(mot200_); });
    EXPECT_EQ(count_in(out, "ENTER CHARACTER VALUE:\n"), 2u);
    EXPECT_EQ(md::C(348).trimmed(), "ABC");
    EXPECT_EQ(md::C(65).trimmed(), "ABC");
    EXPECT_EQ(I(1643), 3);
    EXPECT_TRUE(Lt(569));
    EXPECT_EQ(I(935), 1);
    EXPECT_NE(out.find(status_row("RAPID MOTION FEED RATE CODE", "ABC")), std::string::npos);

    // A feed rate in IPR mode, with I(13) decimal places; the letters are off again.
    I(13) = 3;
    out = console_run("4\n2\n1.5\n\n", [] { ed::run_deriving(mot200_); });
    EXPECT_EQ(I(1477), 2);
    EXPECT_TRUE(Lt(10));
    EXPECT_FALSE(Lt(569));
    EXPECT_EQ(I(935), 2);
    EXPECT_EQ(M(47), 1.5);
    EXPECT_NE(out.find(status_row("RAPID MOTION FEED RATE CODE", "1.500")), std::string::npos);

    // The canned cycle rate and its format; its output then modal or not.
    out = console_run("6\n1\n350\n\n\n", [] { ed::run_deriving(mot200_); });
    EXPECT_TRUE(Lt(595));
    EXPECT_EQ(I(933), 1);
    EXPECT_EQ(M(46), 350.0);
    EXPECT_EQ(I(1137), 1);
    EXPECT_NE(out.find("\f\nCANNED CYCLE RAPID TRAVERSE WORD ADDRESS FORMAT\n"), std::string::npos) << out;
    EXPECT_NE(out.find(status_row("CANNED CYCLE RAPID TRAVERSE RATE", "350.0")), std::string::npos);
    EXPECT_NE(out.find(status_row("CANNED CYCLE RAPID TRAVERSE OUTPUT IS", "NOT MODAL")), std::string::npos);

    // No optional codes for small moves.
    md::set_L(595, false);
    md::set_L(596, true);
    for (int n : {1138, 1139, 1140})
        I(n) = 1;
    R(1081) = R(1082) = R(3) = 5.0;
    I(1) = 0; // a lathe has no Z positioning mode
    md::renew_data(); // the data as they stand
    out = console_run("5\n2\n\n", [] { ed::run_deriving(mot200_); });
    for (int n : {1081, 1082, 3})
        EXPECT_EQ(R(n), -1.0) << n;
    for (int n : {1138, 1139, 1140})
        EXPECT_EQ(I(n), 2) << n;
    EXPECT_EQ(I(1137), 2);
    EXPECT_NE(out.find(status_row("RAPID Z AXIS POSITIONING MODE", "NOT VALID FOR LATHE")), std::string::npos);
}

TEST_F(Motion, ResolutionAxesConfigurationOfAMillAndOfAnEdmToleranceAndRawTexts)
{
    // The resolution is shown raised to its decimal places, unless it holds the smallest value;
    // the entry keeps what it holds until the resolution is answered, and the prompt shows that.
    M(41) = 0.00001;
    std::string out = console_run("\n", [] { ed::run_deriving(mot211_); });
    EXPECT_NE(out.find(status_row("MINIMUM RESOLUTION FOR COORDINATE OUTPUT", ".0001")), std::string::npos) << out;
    EXPECT_EQ(M(41), 0.00001);
    out = console_run("7\n0.00001\n\n", [] { ed::run_deriving(mot211_); });
    EXPECT_NE(out.find(" 0.00001\n"), std::string::npos) << out;
    EXPECT_EQ(M(41), 0.00001);
    out = console_run("7\n0.0002\n\n", [] { ed::run_deriving(mot211_); });
    EXPECT_EQ(M(41), 0.0002);
    M(41) = 1e-8;
    console_run("\n", [] { ed::run_deriving(mot211_); });
    EXPECT_EQ(M(41), 1e-8);
    console_run("7\n0.000000001\n\n", [] { ed::run_deriving(mot211_); });
    EXPECT_EQ(M(41), 1e-8);

    // Three axes without a rotary one: the rotary axes and ROTATE are switched off.
    I(2) = 3;
    I(3) = 1;
    I(4) = 1;
    I(5) = 2;
    I(842) = 1;
    I(895) = I(896) = 1;
    I(1032) = 8;
    md::renew_data(); // the data as they stand
    console_run("1\n7\n\n", [] { ed::run_deriving(mot211_); });
    for (int n : {2, 3, 4, 5})
        EXPECT_EQ(I(n), 0) << n;
    EXPECT_EQ(I(842), 2);
    EXPECT_EQ(I(895), 2);
    EXPECT_EQ(I(896), 2);
    EXPECT_EQ(I(2170), 7);

    // A tolerance of 0: not combined.
    md::set_L(814, true);
    R(1236) = 0.5;
    out = console_run("11\n0\n\n", [] { ed::run_deriving(mot211_); });
    EXPECT_FALSE(Lt(814));
    EXPECT_NE(out.rfind(status_row("COMBINE CONSECUTIVE ROTARY MOVES/TOLERANCE", "NO")), std::string::npos);

    // An EDM whose axis count is set is not asked; its Z mirror shows not valid and stays as it is.
    I(1) = 3;
    I(1709) = 1;
    out = console_run("1\n10\n\n", [] { ed::run_deriving(mot211_); });
    EXPECT_EQ(out.find("AXIS OF SIMULTANEOUS MOTION\n"), std::string::npos);
    EXPECT_NE(out.find(status_row("AXES OF SIMULTANEOUS MOTION;AXES CONFIGURATION", "2; X, Y")), std::string::npos);
    EXPECT_NE(out.rfind(status_row("MIRROR THE MACHINE Z AXIS", "NOT VALID FOR EDM")), std::string::npos);
    EXPECT_FALSE(Lt(755));

    // A raw text keeps 65 characters and drops the rest of its line; an empty one has length 0.
    md::C(492).set("OLD");
    I(2168) = 3;
    const std::string line(70, 'X');
    const int32_t reset = 1;
    out = console_run("4\n" + line + "\n5\n\n\n", [&] { deriving([&] { motrep_(&reset); }); });
    EXPECT_EQ(std::string(md::C(491).view()), std::string(65, 'X') + " ");
    EXPECT_EQ(I(2167), 65);
    EXPECT_TRUE(md::C(492).blank());
    EXPECT_EQ(I(2168), 0);
    EXPECT_NE(out.find("\f\nRESET ROTARY TABLE REPOSITIONING\n"), std::string::npos);
}

TEST_F(Motion, CircularLeftAsItStandsLinearOnlyPlanesOfALatheTheRadiusFormAndHelicalMilling)
{
    // Every question of the defaults left as they stand changes nothing, though a plane code is
    // valid and I(1402) and group 4, plane select, hold 0; a new file is made consistent when it
    // is created: both 1.
    ASSERT_EQ(I(1402), 0);
    ASSERT_EQ(I(3377), 0);
    console_run("\n\n\n\n", [] { ed::run_deriving(mot220_); });
    EXPECT_EQ(I(1402), 0);
    EXPECT_EQ(I(3377), 0);
    ed::make_consistent();
    EXPECT_EQ(I(1402), 1);
    EXPECT_EQ(I(3377), 1);

    // Arcs output linearly: the arc centre formats and format 41 not valid; no plane code in
    // use, so group 4 as I(1401), cutter compensation's; linear confirmed changes nothing more.
    for (int32_t cutcom : {0, 1}) {
        md::set_L(470, true);
        I(1402) = I(3377) = 1;
        for (int n : {882, 883, 884, 919})
            I(n) = 1;
        I(1401) = cutcom;
        md::renew_data(); // the data as they stand
        console_run("2\n", [] { ed::run_deriving(mot220_); });
        EXPECT_FALSE(Lt(470));
        for (int n : {882, 883, 884, 919})
            EXPECT_EQ(I(n), 2) << n;
        EXPECT_EQ(I(1402), 0);
        EXPECT_EQ(I(3377), cutcom);
        for (int n : {882, 883, 884, 919})
            I(n) = 1;
        console_run("2\n", [] { ed::run_deriving(mot220_); });
        for (int n : {882, 883, 884, 919})
            EXPECT_EQ(I(n), 1) << n;
    }

    // Circular again (formats 4 to 6 valid on a mill); two blocks with a linear approach; the YZ
    // plane only: the other planes' codes not valid and the looked-at flags cleared.
    for (int n : {742, 743, 744})
        md::set_L(n, true);
    console_run("1\n1\n1\n20\n\n1\n2\n\n", [] { ed::run_deriving(mot220_); });
    for (int n : {882, 883, 884})
        EXPECT_EQ(I(n), 1) << n;
    EXPECT_TRUE(Lt(686));
    EXPECT_TRUE(Lt(696));
    EXPECT_EQ(R(1170), 20.0);
    EXPECT_EQ(I(7), 1);
    EXPECT_EQ(I(3473 + 100), 0);
    EXPECT_EQ(I(3473 + 101), 0);
    EXPECT_EQ(I(3473 + 102), 1);
    for (int n : {742, 743, 744})
        EXPECT_FALSE(Lt(n)) << n;
    md::set_L(686, false); // one block again: the runs below are asked no more than that
    // The same plane again, by an empty answer, keeps what was looked at.
    md::set_L(742, true);
    console_run("\n\n\n1\n\n\n", [] { ed::run_deriving(mot220_); });
    EXPECT_TRUE(Lt(742));

    // The radius form for absolute mode while incremental mode has it: no arc centre offsets.
    md::set_L(574, true);
    console_run("\n\n\n7\n5\n\n\n", [] { ed::run_deriving(mot220_); });
    EXPECT_TRUE(Lt(568));
    for (int n : {882, 883, 884})
        EXPECT_EQ(I(n), 2) << n;
    EXPECT_EQ(I(940), 1);

    // Helical arcs linearly: the HELIX word not valid with a warning.
    I(1635) = 3;
    I(755) = 1;
    console_run("\n\n\n12\n1\n\n", [] { ed::run_deriving(mot220_); });
    EXPECT_EQ(I(1635), 1);
    EXPECT_EQ(I(755), 2);

    // A file's plane choice outside 0 to 3 shows no plane and its chooser marks none.
    I(7) = 9;
    std::string out = console_run("\n\n\n1\n\n\n", [] { ed::run_deriving(mot220_); });
    EXPECT_NE(out.find(status_row("PLANE(S) OF CIRCULAR INTERPOLATION", "")), std::string::npos) << out;
    EXPECT_EQ(I(7), 9);

    // A lathe: its plane, no plane parameters, the radius or diameter item.
    I(1) = 0;
    out = console_run("\n\n\n13\n\n", [] { ed::run_deriving(mot220_); });
    EXPECT_NE(out.find(status_row("PLANE(S) OF CIRCULAR INTERPOLATION", "ZX PLANE (LATHE)")), std::string::npos) << out;
    EXPECT_EQ(count_in(out, "NOT VALID FOR LATHE"), 6u); // three items on two displays
    EXPECT_TRUE(Lt(692));
    EXPECT_NE(out.rfind(status_row("IS \"I\" RADIUS OR DIAMETER?", "DIAMETER")), std::string::npos);
    // Made consistent as a lathe: its one plane, I(7) 3, no plane code in use.
    md::set_L(470, true);
    I(1402) = 1;
    ed::make_consistent();
    EXPECT_EQ(I(7), 3);
    EXPECT_EQ(I(1402), 0);
}

TEST_F(Motion, CircularInterpolationOfAProductionCentreWritesTheAxesSideCopiesOfIJK)
{
    // A production centre keeps each side's axis validities in copies (lathe I(1302 + f), mill
    // I(1309 + f)), from which its working formats 4 to 6 are derived (valid on either side):
    // circular interpolation writes the copies, the lathe side's for formats 4 and 5 (its K and
    // I) only, so that format 6 stays valid while the lathe side has it. A machine that is no
    // production centre keeps its copies as they are, and circular interpolation writes its
    // working formats.
    const struct {
        const char *what;
        int32_t centre;      /* I(1300) */
        bool circular;       /* L(470) before */
        const char *answers; /* arcs output linearly (2), or circular with the other defaults */
        int32_t copies;      /* I(1306), I(1307), I(1313..1315) afterwards (3 before) */
        int32_t formats[3];  /* I(882..884) afterwards */
    } cases[] = {
        {"production centre, arcs linearly", 1, true, "2\n", 2, {2, 2, 1}},
        {"production centre, circular again", 1, false, "1\n\n\n\n", 1, {1, 1, 1}},
        {"mill, arcs linearly", 0, true, "2\n", 3, {2, 2, 2}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        I(1300) = k.centre;
        md::set_L(470, k.circular);
        for (int n : {1306, 1307, 1313, 1314, 1315})
            I(n) = 3; // no validity: what is written shows
        I(1308) = 1; // the lathe side's format 6, made valid on its screen: no arc centre
        md::renew_data(); // the data as they stand
        console_run(k.answers, [] { ed::run_deriving(mot220_); });
        for (int n : {1306, 1307, 1313, 1314, 1315})
            EXPECT_EQ(I(n), k.copies) << n;
        EXPECT_EQ(I(1308), 1);
        for (int f = 4; f <= 6; ++f)
            EXPECT_EQ(I(878 + f), k.formats[f - 4]) << f;
    }
}

TEST_F(Motion, CircularInterpolationLeavesAPunchsNibbleRadiusAndAngles)
{
    // On a punch nibbling by radius and angle (I(1424) = 3, its punch cycles valid) formats 4 to 6
    // are the nibble radius, start angle and delta angle, whose validity is the punch set-up's:
    // arcs output linearly (2) and the radius form for both modes (7, 5 with the incremental
    // mode's radius) leave them. A punch whose control interpolates without radius and angle, or
    // whose punch cycles are not valid, has its arc centres there: they go as on a mill.
    const struct {
        const char *what;
        int32_t punch_cycles, nibbling; /* I(1425), I(1424) */
        const char *answers;
        bool held;
    } cases[] = {
        {"radius and angle, arcs linearly", 1, 3, "2\n", true},
        {"radius and angle, the radius form for both modes", 1, 3, "\n\n\n7\n5\n\n\n", true},
        {"interpolating control, arcs linearly", 1, 2, "2\n", false},
        {"radius and angle, punch cycles not valid, arcs linearly", 2, 3, "2\n", false},
        {"interpolating control, the radius form for both modes", 1, 2, "\n\n\n7\n5\n\n\n", false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        I(1) = 2;
        I(1425) = k.punch_cycles;
        I(1424) = k.nibbling;
        md::set_L(470, true);
        md::set_L(574, true); // the incremental mode's radius form
        md::set_L(568, false);
        for (int n : {882, 883, 884})
            I(n) = 1;
        console_run(k.answers, [] { ed::run_deriving(mot220_); });
        for (int n : {882, 883, 884})
            EXPECT_EQ(I(n), k.held ? 1 : 2) << n;
    }
}

TEST_F(Motion, RotaryAxesRulesOlderDataIncrementsLimitsGrindingAndTheFifthAxisRefusals)
{
    // ROTATE answered invalid: both axes go.
    I(842) = 1;
    I(2) = I(3) = 3;
    I(4) = I(5) = 1;
    I(3386) = I(3387) = 1;
    I(895) = I(896) = 1;
    console_run("2\n", [] { ed::run_deriving(rot100_); });
    for (int n : {2, 3, 4, 5, 3386, 3387})
        EXPECT_EQ(I(n), 0) << n;
    EXPECT_EQ(I(895), 2);
    EXPECT_EQ(I(896), 2);

    // Older data: the exponent applied once; an increment rounded to format 17's places and at
    // least one unit of the last; a range beyond a turn; an unwind code. ROTATE valid again, with a
    // 4th axis.
    I(842) = 1;
    I(2) = 3;
    md::renew_data(); // the data as they stand
    I(8) = 2;
    R(16) = 5.0;
    I(230) = 3;
    const int32_t fourth = 17, fifth = 18, none = 0, grinding = 1;
    std::string out = console_run("1\n0.0004\n3\n720\n13\n2\n2\nM30\n\n\n", [&] { deriving([&] { rot700_(&fourth, &none); }); });
    EXPECT_NE(out.find(status_row("MINIMUM ANGLE INCREMENT DEGREES", ".05000")), std::string::npos) << out;
    EXPECT_EQ(I(8), 0);
    EXPECT_EQ(R(16), 0.001);
    EXPECT_EQ(R(9), 720.0);
    EXPECT_FALSE(Lt(8));
    EXPECT_EQ(I(2169), 1);
    EXPECT_EQ(md::C(493).trimmed(), "M30");

    // A plane from a file outside 1 to 3: the axis it turns about is blank.
    I(2) = 7;
    out = console_run("\n", [&] { deriving([&] { rot700_(&fourth, &none); }); });
    EXPECT_NE(out.find(status_row("ROTATION OF A-AXIS ABOUT  -AXIS IS", "STANDARD CARTESIAN")), std::string::npos) << out;
    EXPECT_NE(out.find(status_row("PLANE OF ROTARY AXIS", "NOT ASSIGNED")), std::string::npos);

    // The C axis of grinding: feed limits, plane, radius and pivot not used; choosing them asks nothing.
    out = console_run("5\n7\n12\n\n", [&] { deriving([&] { rot700_(&fifth, &grinding); }); });
    EXPECT_NE(out.find("\f\n  C AXIS GRINDING PARAMETERS\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("ENTER NUMERIC VALUE"), std::string::npos);
    EXPECT_EQ(count_in(out, "NOT USED"), 4u * 6u); // items 5, 6, 7, 11, 12 and 14 on four displays

    // Direction by M codes: the 4th axis's codes 162 and 163.
    out = console_run("2\n3\n\n\n", [&] { deriving([&] { rot700_(&fourth, &none); }); });
    EXPECT_EQ(I(1292), 3);
    EXPECT_FALSE(Lt(455));
    EXPECT_NE(out.find(status_row("M CODE TO FORCE CLOCKWISE ROTATION", "M16")), std::string::npos) << out;
    EXPECT_NE(out.find(status_row("M CODE TO FORCE COUNTER CLOCKWISE ROTATION", "M15")), std::string::npos);
    // By the sign of the angle: the rule alone holds it; the turret's sign control L(455) is left.
    console_run("2\n1\n\n", [&] { deriving([&] { rot700_(&fourth, &none); }); });
    EXPECT_EQ(I(1292), 1);
    EXPECT_FALSE(Lt(455));

    // One character per stop: register 17 an address-only register of that character; the 5th
    // axis is then refused.
    I(4) = 0;
    I(983) = 1;
    console_run("8\n1\n5\n2\nC\n\n7\n\n", [&] { deriving([&] { rot700_(&fourth, &none); }); });
    EXPECT_EQ(I(983), 5);
    EXPECT_EQ(I(895), 1);
    EXPECT_EQ(md::C(25).trimmed(), "C");
    EXPECT_EQ(I(138 + 17), 0);
    EXPECT_EQ(I(213 + 17), 0);
    EXPECT_EQ(I(288 + 17), 3);
    EXPECT_EQ(I(363 + 17), 2);
    EXPECT_FALSE(Lt(11 + 17));
    EXPECT_TRUE(Lt(161 + 17));
    I(3) = 1;
    out = console_run("", [] { ed::run_deriving(rot500_); });
    EXPECT_EQ(out, "\n  5TH AXIS IS NOT VALID WHEN THE 4TH AXIS IS AN\n  INDEX TABLE WITH CHARACTER CODE OUTPUT\n\n");
    EXPECT_EQ(I(3), 1);

    // A hyperdex table: its starting bases in an integer status column under a two-line title.
    out = console_run("8\n1\n3\n1\n75\n\n7\n\n", [&] { deriving([&] { rot700_(&fourth, &none); }); });
    EXPECT_EQ(I(983), 2);
    EXPECT_EQ(I(1704), 75);
    EXPECT_EQ(I(895), 2);
    EXPECT_NE(out.find(integer_status_screen(pad(" HYPERDEX TABLE CLW AND CCLW M CODE STARTING BASE", 70) +
                                                 "(DEFAULT M CODES CLW M70-M79, CCLW M90-99)",
                                             {{"CLW M CODE STARTING BASE", 75},
                                              {"CCLW M CODE STARTING BASE", 90},
                                              {"ENTRY COMPLETE", 0}},
                                             3, false)),
              std::string::npos)
        << out;
}

TEST_F(Motion, WhereverTheFifthAxisGoesRegister18StaysWhileCAxisGrindingHoldsIt)
{
    // Each way the 5th axis goes: its plane and type always; register 18 (I(896)) only while
    // CUTCOM's C axis grinding (CUTCOM valid, type 6) does not hold it.
    const struct {
        const char *how;
        std::string answers;
        void (*run)();
    } ways[] = {
        {"ROTATE not valid", "2\n", [] { ed::run_deriving(rot100_); }},
        {"the 5th axis not valid", "2\n", [] { ed::run_deriving(rot500_); }},
        {"a 4th axis hyperdex table", "8\n1\n3\n\n7\n\n",
         [] {
             const int32_t fourth = 17, none = 0;
             rot700_(&fourth, &none);
         }},
        {"three axes without a rotary one", "1\n7\n\n", [] { ed::run_deriving(mot211_); }},
    };
    for (const auto &w : ways)
        for (const bool grinding : {true, false}) {
            SCOPED_TRACE(std::string(w.how) + (grinding ? ", grinding" : ", CUTCOM not valid"));
            new_file_defaults();
            I(842) = 1;
            I(1032) = 15;
            I(3) = 2;
            I(5) = 1;
            I(896) = 1;
            I(783) = grinding ? 1 : 2;
            I(958) = 6;
            console_run(w.answers, [&] { ed::run_deriving(w.run); });
            EXPECT_EQ(I(3), 0);
            EXPECT_EQ(I(5), 0);
            EXPECT_EQ(I(896), grinding ? 1 : 2);
        }
}

TEST_F(Motion, RotateDerivesTheRegistersOnlyWhenItsWordItsAxesOrTheAxesMovingAtOnceChange)
{
    // Registers 17 and 18 (I(895) with the 4th axis's copy I(1316), I(896)) as a file holds
    // them, then one editor answered: each row says what it found and what it answers, and which
    // validities it leaves. An answer that keeps what stands (the menus' defaults) keeps them, also
    // where the output validation set them otherwise; a change derives them, and the copy follows
    // register 17 wherever it changes.
    const struct {
        const char *what;
        int32_t rotate, plane4, output, plane5; /* I(842), I(2), I(983), I(3) */
        int32_t reg17, copy17, reg18;           /* I(895), I(1316), I(896) before */
        int32_t axes;                           /* I(1032) */
        std::string answers;
        void (*run)();
        int32_t want17, want_copy17, want18;
    } rows[] = {
        {"an M code table confirmed VALID", 1, 0, 3, 0, 2, 2, 2, 7, "\n\n", [] { ed::run_deriving(rot400_); }, 2, 2, 2},
        {"a word address 4th axis confirmed NOT VALID", 1, 0, 1, 0, 1, 2, 2, 7, "\n", [] { ed::run_deriving(rot400_); }, 1, 2, 2},
        {"a word address 4th axis made VALID", 1, 0, 1, 0, 2, 2, 2, 7, "1\n\n\n\n\n", [] { ed::run_deriving(rot400_); }, 1, 1, 2},
        {"a word address 4th axis made NOT VALID", 1, 3, 1, 0, 1, 1, 2, 7, "2\n", [] { ed::run_deriving(rot400_); }, 2, 2, 2},
        {"a 5th axis confirmed NOT VALID", 1, 0, 1, 0, 2, 2, 1, 7, "\n", [] { ed::run_deriving(rot500_); }, 2, 2, 1},
        {"a 5th axis confirmed VALID", 1, 0, 1, 3, 2, 2, 2, 7, "\n\n\n\n\n", [] { ed::run_deriving(rot500_); }, 2, 2, 2},
        {"ROTATE confirmed not valid", 2, 0, 1, 0, 1, 1, 1, 7, "\n", [] { ed::run_deriving(rot100_); }, 1, 1, 1},
        {"ROTATE made not valid", 1, 3, 1, 3, 1, 1, 1, 7, "2\n", [] { ed::run_deriving(rot100_); }, 2, 2, 2},
        {"the axes moving at once confirmed 7", 1, 3, 1, 3, 1, 1, 1, 7, "1\n7\n\n", [] { ed::run_deriving(mot211_); }, 1, 1, 1},
        {"the axes moving at once changed from 6 to 7", 1, 3, 1, 3, 1, 1, 1, 6, "1\n7\n\n", [] { ed::run_deriving(mot211_); }, 2, 2, 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        new_file_defaults();
        I(842) = row.rotate;
        I(2) = row.plane4;
        I(983) = row.output;
        I(3) = row.plane5;
        I(895) = row.reg17;
        I(1316) = row.copy17;
        I(896) = row.reg18;
        I(1032) = row.axes;
        console_run(row.answers, [&] { ed::run_deriving(row.run); });
        EXPECT_EQ(I(895), row.want17);
        EXPECT_EQ(I(1316), row.want_copy17);
        EXPECT_EQ(I(896), row.want18);
    }
}

/* A choice made in the output validation (a register's validity) or in the validation summary (a
   word's), against what the motion, axes and machine type editors derive: the editor entered and
   left with the answers it shows keeps it. Each case starts from the defaults of a new file, made
   consistent as creating one does, turns it into its machine through the machine tool type's
   answers, sets the choice (the registers through the output validation's screens, an output
   code's or a word's validity as its screen stores it) and walks the editor. */
TEST_F(Motion, AChoiceOfTheValidationScreensSurvivesTheEditorsConfirmed)
{
    using Step = void (*)();
    struct Entry {
        int32_t n, value; /* I(n) afterwards */
    };
    const struct {
        const char *what;
        const char *machine; /* the machine tool type's answers ("" a mill) */
        const char *choice;  /* the output validation's answers ("" none) */
        Step other;          /* a choice stored directly (nullptr none) */
        const char *answers;
        Step editor;
        std::vector<Entry> kept;         /* as the choice leaves them, and so afterwards */
        std::vector<Entry> derived = {}; /* what an answer that changed its source derives */
    } cases[] = {
        {"mill, register 6 not valid: the absolute arc centre confirmed", "", "1\n6\n2\n\n10\n", nullptr,
         "\n\n\n7\n\n\n\n", mot220_, {{884, 2}, {882, 1}, {883, 1}}},
        {"mill, plane code 101 not valid with three planes: the plane choice confirmed", "", "",
         [] { I(3473 + 101) = 0; }, "\n\n\n1\n\n\n", mot220_, {{3473 + 101, 0}, {7, 0}}},
        {"lathe, plane code 101 valid: circular interpolation and its planes confirmed", "1\n", "",
         [] { I(3473 + 101) = 1; }, "\n\n\n1\n\n\n", mot220_, {{3473 + 101, 1}, {7, 3}, {1402, 0}}},
        {"mill asking a radius with the absolute offsets, register 62 not valid: the arc centre confirmed", "",
         "7\n11\n2\n\n10\n", [] { md::set_L(745, true); }, "\n\n\n7\n\n\n\n\n", mot220_, {{940, 2}}},
        {"mill, register 55 valid without a canned cycle rate: the rate confirmed", "", "7\n4\n1\n\n\n10\n",
         nullptr, "6\n\n\n", mot200_, {{933, 1}}},
        {"mill, absolute mode only, codes 116 and 117 valid: the mode confirmed", "", "",
         [] {
             I(1048) = 3;
             I(3473 + 116) = I(3473 + 117) = 1;
         },
         "3\n1\n\n\n5\n", mot230_, {{3473 + 116, 1}, {3473 + 117, 1}, {1048, 3}}},
        {"mill, register 17 valid with three axes moving at once: the axes confirmed", "", "3\n1\n1\n\n\n10\n",
         nullptr, "1\n\n\n", mot211_, {{895, 1}, {1032, 7}}},
        {"mill moving a rotary axis at once, ROTATE ignored in the validation summary: the axes confirmed", "",
         "",
         [] {
             I(1032) = 8;
             I(842) = 3;
         },
         "1\n\n\n", mot211_, {{842, 3}, {1032, 8}}},
        {"production centre, register 4 not valid: the axes confirmed on both sides", "6\n\n", "1\n4\n2\n\n10\n",
         nullptr, "\n\n", axs100_, {{882, 2}, {1306, 1}, {1313, 1}, {1, 1}}},
        {"production centre, register 4 not valid: the mill side's K made not valid", "6\n\n", "1\n4\n2\n\n10\n",
         nullptr, "\n6\n2\n\n", axs100_, {{882, 2}, {1308, 2}}, {{1315, 2}, {884, 2}}},
        {"lathe, register 3 valid: the axes confirmed", "1\n", "1\n3\n1\n\n\n10\n", nullptr, "\n", axs100_,
         {{881, 1}, {1305, 2}}},
        {"punch interpolating the nibbling, register 4 not valid: the arc centre confirmed", "", "",
         [] {
             I(1) = 2;
             I(1425) = 1;
             I(1424) = I(1647) = 2;
             ed::make_consistent();
             I(882) = 2;
         },
         "\n\n\n7\n\n\n\n", mot220_, {{882, 2}}},
        {"punch nibbling by radius and angle, register 16 not valid: the machine type confirmed", "", "",
         [] {
             I(1) = 2;
             I(1425) = 1;
             I(1424) = I(1647) = 3;
             ed::make_consistent();
             console_run("2\n7\n2\n\n10\n", [] { ed::run_deriving(val100_); });
         },
         "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n", mchtyp_, {{894, 2}, {882, 1}, {883, 1}, {884, 1}}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        new_file_defaults();
        ed::make_consistent();
        if (*k.machine)
            console_run(k.machine, [] { ed::run_deriving(mchtyp_); });
        if (*k.choice)
            console_run(k.choice, [] { ed::run_deriving(val100_); });
        if (k.other) {
            k.other();
            md::renew_data(); // the data as they stand
        }
        for (const Entry &e : k.kept)
            ASSERT_EQ(I(e.n), e.value) << "I(" << e.n << ") as the choice leaves it";
        console_run(k.answers, [&] { ed::run_deriving(k.editor); });
        for (const Entry &e : k.kept)
            EXPECT_EQ(I(e.n), e.value) << "I(" << e.n << ") after the editor";
        for (const Entry &e : k.derived)
            EXPECT_EQ(I(e.n), e.value) << "I(" << e.n << ") derived";
    }
}

/* An answer given and undone (A, B, A): every entry that the rules derive from it holds again
   what it held before. Each case starts from a new file made consistent, turns it into its
   machine through the machine tool type's answers, sets what it needs (the data as they stand),
   answers the editor to B and back to A, and names the entries that must come back: what the
   answer derives (and, where a derivation held an entry of another editor's, that entry). */
TEST_F(Motion, AnAnswerUndoneUndoesWhatItDerived)
{
    using Step = void (*)();
    struct Entry {
        char array; /* 'I', 'L', 'R' */
        int32_t n;
    };
    struct Held {
        Entry e;
        double value; /* what B derives */
    };
    const struct {
        const char *what;
        const char *machine; /* the machine tool type's answers ("" a mill) */
        Step set;            /* entries set directly before, consistently (nullptr none) */
        const char *answers; /* the editor answered to B and back to A, or to B only */
        Step editor;
        std::vector<Entry> back;
        const char *then = "";      /* the editor run again, answered back to A ("" none) */
        std::vector<Held> mid = {}; /* what B derived, before A again */
    } cases[] = {
        {"DEFAULT MODE chosen twice on a new mill: ABSOLUTE, INCREMENTAL, ABSOLUTE", "", nullptr,
         "3\n4\n4\n\n5\n", mot230_, {{'L', 438}, {'L', 87}, {'L', 88}, {'L', 89}, {'L', 103}, {'L', 104}}},
        {"the output control G CODE, ABSOLUTE ONLY, G CODE with the default mode incremental", "",
         [] {
             for (int n : {438, 87, 88, 89, 103, 104})
                 md::set_L(n, true);
             I(1050) = 1;
         },
         "3\n1\n3\n1\n1\n\n5\n", mot230_,
         {{'L', 438}, {'L', 87}, {'L', 88}, {'L', 89}, {'L', 103}, {'L', 104}, {'I', 916}, {'I', 3473 + 116},
          {'I', 3473 + 117}, {'I', 3381}, {'I', 1131}, {'I', 1132}, {'L', 454}}},
        {"the output control TRAILING CHARACTER and back on a mill", "", nullptr, "3\n1\n5\n3\n1\n1\n\n5\n",
         mot230_, {{'L', 478}, {'L', 479}, {'L', 480}, {'L', 481}, {'L', 482}, {'L', 483}, {'I', 916}}},
        {"MIRROR THE MACHINE Z AXIS NO, YES, NO on a lathe whose dependent head is mirrored about X", "1\n",
         [] { md::set_L(735, true); }, "4\n4\n\n", mot210_, {{'L', 734}, {'L', 735}}},
        {"MIRROR THE MACHINE X AXIS NO, YES, NO on a lathe whose dependent head is mirrored about Z", "1\n",
         [] { md::set_L(585, true); }, "3\n3\n\n", mot210_, {{'L', 433}, {'L', 585}}},
        {"the optional codes of small moves NO and YES again", "",
         [] {
             md::set_L(596, true);
             I(1137) = 1;
             for (int n : {1138, 1139, 1140})
                 I(n) = 1;
             R(1081) = 13.0;
             R(1082) = R(3) = 15.0;
         },
         "5\n2\n5\n1\n\n\n", mot200_,
         {{'R', 1081}, {'R', 1082}, {'R', 3}, {'I', 1137}, {'I', 1138}, {'I', 1139}, {'I', 1140}}},
        {"arcs linear, then circular again", "", nullptr, "2\n", mot220_,
         {{'I', 882}, {'I', 883}, {'I', 884}, {'I', 919}, {'I', 1402}, {'I', 3377}}, "1\n\n\n\n",
         {{{'I', 882}, 2}, {{'I', 883}, 2}, {{'I', 884}, 2}, {{'I', 1402}, 0}}},
        {"the YZ plane only, then three planes again", "", nullptr, "\n\n\n1\n2\n1\n1\n\n", mot220_,
         {{'I', 7}, {'I', 3473 + 100}, {'I', 3473 + 101}, {'I', 3473 + 102}, {'I', 1402}, {'I', 3377}}},
        {"helical milling valid and not valid again", "", nullptr, "\n\n\n12\n2\n12\n1\n\n", mot220_,
         {{'I', 1635}, {'I', 755}}},
        {"the axes moving at once 7, then 8 again on a mill with a rotary table", "",
         [] {
             I(1032) = I(2170) = 8;
             I(842) = 1;
             I(2) = 3;
             I(4) = 1;
             I(895) = I(1316) = 1;
         },
         "1\n7\n1\n8\n3\n\n", mot211_, {{'I', 842}, {'I', 2}, {'I', 4}, {'I', 895}, {'I', 1316}, {'I', 2170}}},
        {"ROTATE not valid, then valid again", "",
         [] {
             I(1032) = 8;
             I(842) = 1;
             I(2) = 3;
             I(4) = 1;
             I(895) = I(1316) = 1;
             I(1292) = 3;
             I(3386) = 1;
         },
         "2\n", rot100_, {{'I', 842}, {'I', 2}, {'I', 4}, {'I', 895}, {'I', 1316}, {'I', 3386}}, "1\n3\n",
         {{{'I', 2}, 0}, {{'I', 895}, 2}, {{'I', 3386}, 0}}},
        {"the machine a lathe, then a mill again: the third commentary coordinate", "", nullptr, "1\n", mchtyp_,
         {{'L', 390}}, "3\n", {{{'L', 390}, 0}}},
    };
    auto value = [](const Entry &e) {
        switch (e.array) {
        case 'I': return static_cast<double>(I(e.n));
        case 'L': return Lt(e.n) ? 1.0 : 0.0;
        default: return R(e.n);
        }
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        new_file_defaults();
        ed::make_consistent();
        if (*k.machine)
            console_run(k.machine, [] { ed::run_deriving(mchtyp_); });
        if (k.set) {
            k.set();
            md::renew_data(); // the data as they stand
        }
        std::vector<double> before;
        for (const Entry &e : k.back)
            before.push_back(value(e));
        console_run(k.answers, [&] { ed::run_deriving(k.editor); });
        for (const Held &h : k.mid)
            EXPECT_EQ(value(h.e), h.value) << "B: " << h.e.array << "(" << h.e.n << ")";
        if (*k.then)
            console_run(k.then, [&] { ed::run_deriving(k.editor); });
        for (size_t j = 0; j < k.back.size(); ++j)
            EXPECT_EQ(value(k.back[j]), before[j]) << k.back[j].array << "(" << k.back[j].n << ")";
    }
}

TEST_F(Motion, AChangeOfMachineKindRunsOnlyTheRulesThatReadTheKind)
{
    // Choices of the validation screens against rules that do not read the machine kind: the
    // HELIX word ignored (3) while helical milling is not valid, group 19 valid without its code
    // 430, deceleration spans required (L(689)) with MCHTOL ignored. A mill made a lathe, a punch,
    // an EDM and a production centre keeps them; what the lathe derives from its kind follows.
    for (const char *machine : {"1\n", "4\n\n", "5\n\n", "6\n\n"}) {
        SCOPED_TRACE(machine);
        new_file_defaults();
        ed::make_consistent();
        I(755) = 3;
        I(3392) = 1;
        I(3473 + 430) = 0;
        md::set_L(689, true);
        I(792) = 3;
        md::renew_data(); // the data as they stand
        console_run(machine, [] { ed::run_deriving(mchtyp_); });
        EXPECT_EQ(I(755), 3);
        EXPECT_EQ(I(3392), 1);
        EXPECT_TRUE(Lt(689));
        if (machine[0] == '1') {
            EXPECT_EQ(I(1), 0);
            EXPECT_FALSE(Lt(390));
            EXPECT_EQ(I(7), 3);
        }
    }
}

TEST_F(Motion, AProductionCentresSideScreensEditTheSidesAndItsWorkingAxesFollow)
{
    // A production centre's lathe side: its X axis (item 1, format 1) given the address ZL. The
    // side copy takes it; the working format 1 keeps the mill side's address, and the machine type
    // is not turned to the lathe's and back. Its Z axis (item 3) made not valid on the mill side:
    // the working axis 3 follows the sides (valid on neither).
    I(1300) = 1;
    md::renew_data(); // the data as they stand
    const int32_t kind = I(1);
    const std::string out =
        console_run("1\n1\n1\nZL\n\n3\n2\n\n3\n2\n\n", [] { ed::run_deriving(axs100_); });
    EXPECT_EQ(md::C(267).trimmed(), "ZL");
    EXPECT_EQ(md::C(9).trimmed(), "X");
    EXPECT_EQ(I(1), kind);
    EXPECT_EQ(I(1305), 2);
    EXPECT_EQ(I(1312), 2);
    EXPECT_EQ(I(881), 2);
    EXPECT_NE(out.find(status_row("Z  COORDINATE (CENTER LINE)", "ZL")), std::string::npos) << out;
}

TEST_F(Motion, AWordAddressFourthAxisKeepsItsAddressWhileNoneIsKept)
{
    // New data keep no word-address form of register 17's address (C(281) blank): opening the
    // 4th axis as a word-address table keeps the register's own address and keeps it for later.
    ASSERT_TRUE(md::C(281).blank());
    md::C(8 + 17).set("A");
    I(983) = 1;
    I(842) = 1;
    console_run("1\n" + std::string(60, '\n'), [] { ed::run_deriving(rot400_); });
    EXPECT_EQ(I(895), 1);
    EXPECT_EQ(md::C(8 + 17).trimmed(), "A");
    EXPECT_EQ(md::C(281).trimmed(), "A");
    // A kept form is the one the register takes.
    md::C(281).set("B");
    console_run("1\n" + std::string(60, '\n'), [] { ed::run_deriving(rot400_); });
    EXPECT_EQ(md::C(8 + 17).trimmed(), "B");
}

TEST_F(Motion, ResetOutputOffersAtMost24CharactersOfTheResetCodeEscaped)
{
    I(895) = 1;
    I(983) = 1;
    I(1292) = 8;
    md::C(493 + 432).set("G9\x01");
    I(4073 + 432) = 99;
    std::string out = console_run("2\n", [] { ed::run_deriving(rstrot_); });
    EXPECT_EQ(I(1632), 2);
    const std::string first = "OUTPUT G9\\x01" + std::string(21, ' ') +
                              " TO RESET PREVIOUS ROTARY POSITION TO MAINTAIN CURRENT DESIRED OR SHORTEST ROTATION";
    EXPECT_EQ(out, menu_screen(" WHEN DESIRED ROTARY MOTION VIOLATES AXIS LIMITS, THE FOLLOWING OUTPUT WILL BE GENERATED",
                               {first, "OUTPUT VALID ROTARY POSITION CLOSEST TO PREVIOUS POSITION"}, 1, true, 115));

    I(1292) = 4; // the direction is not by magnitude: no reset output
    out = console_run("", [] { ed::run_deriving(rstrot_); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(I(1632), 0);
}

} // namespace
