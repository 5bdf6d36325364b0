/*
 * SET (set100_) with its switch codes (set210_), and the two set-up editors that the machine type
 * editor runs: the production centre parameters (prd100_), also reached from SET when this file
 * is the mill half of a production centre pair, and the wire EDM set-up (edm100_).
 *
 * SET edits the minor word SET/SWITCH (selector I(1034)) and the pairing of two machine data
 * files: whether a paired file is required (L(693)), the command that calls this one (I(1685):
 * SET/MODE,MILL, TURN, PUNCH or LASER; TORCH (OR FLAME) is offered but not stored), whether this
 * is the mill half of a production centre pair (I(1300)), the paired file's name C(418) and, for a
 * file that is not the mill half, the change-over codes of every SET/MODE. SET/SWITCH edits format
 * 28, the switch number limits R(926), R(927), the ON and OFF codes (selectors I(1151), I(1152),
 * codes R(78), R(77)) and whether the switch code is held for motion (L(467)). Format 28 is also
 * the turret direction code format of a lathe's alignment block while SET/SWITCH is not valid;
 * its validity, I(906), is one rule of both (tmk100.h): valid while either holds it, else
 * SET/SWITCH's validity.
 *
 * The production centre parameters are its SET/MODE,MILL and TURN codes, the mill coordinate
 * system I(1301) (1 cartesian, 2 polar, 3 either) with the radius or diameter output of X and Y
 * (L(747), L(826)), the radius definition I(1387), cross drilling L(733) (none in a cartesian
 * system: a rule), polar Y output L(823) and arcs L(825), and whether GOHOME decides the
 * machining mode (L(829)). ENTRY COMPLETE makes the file a mill and a production centre (I(1) =
 * 1, I(1300) = 1, I(1709) = 0; a polar system uses no tool axis, I(1426) = 1, by the rule of the
 * production centre's axes); the first time only (I(1300) still 0) it also writes the side copies
 * of the axes (I(1311), I(1314), I(1315)) and the address letters of both sides, C(267..274) and
 * C(275..282).
 *
 * The wire EDM set-up chooses two or four axes (I(1709)); a four-axis machine has its secondary
 * plane: the wire height distance parameter (L(730), format 14 with validity I(892), its default
 * M(49), the G code 431) and the output mode of the secondary plane coordinates (I(1710): 1
 * absolute or incremental in the machine system, 2 absolute from the reference plane, 4
 * incremental from it, 3 the inclination of the wire). While the distance parameter is output,
 * format 14's address is the cycle characters of the current spindle axis, C(344+I(1079)), while
 * I(1079) names an axis (1 to 3: any other value would reach another field); a rule. Format 14's
 * validity follows the machine becoming a four-axis EDM and the distance parameter's answer by
 * its rule (wire_height_validity); the distance parameter not output makes format 14 not valid
 * only while CYCLE's step modifier does not output it (holders.h).
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/holders.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::R;
using scr::Int;
using scr::Log;
using scr::Real;

constexpr std::string_view kYesNo[] = {"YES", "NO"};

/* The YES/NO menu with an integer default (1 yes, 2 no, anything else none): the item chosen,
   0 for none. */
int yes_or_no(std::string_view title, int def, bool clear)
{
    return scr::choose(title, kYesNo, def == 1 || def == 2 ? def : 0, clear);
}

/* ---- SET/SWITCH ---------------------------------------------------------------------------- */

/* The switch ON and OFF codes: a minor word's selector and its code, a real. */
struct SwitchCode {
    std::string_view word;
    int32_t selector, code;
};
constexpr SwitchCode kSwitchCodes[] = {{"ON", kSwitchOnWord, kSwitchOnCode}, {"OFF", kSwitchOffWord, kSwitchOffCode}};

std::string switch_code_text(const SwitchCode &s)
{
    std::string t(24, ' ');
    ut300_(&I(s.selector), &R(s.code), t.data(), scr::ftn_len(t));
    return t;
}
std::string switch_code_value(scr::Ctx &c) { return switch_code_text(kSwitchCodes[c.showing->num]); }

void switch_code(scr::Ctx &c)
{
    const SwitchCode &s = kSwitchCodes[c.it->num];
    if (cmd::word_valid(s.word, s.selector))
        R(s.code) = scr::ask_real_text(scr::label(c.it->text), R(s.code), 0);
}

constexpr scr::Item kSwitchItems[] = {
    scr::real("MAXIMUM SWITCH NUMBER", Real(kSwitchMax), Int::constant(0)),
    scr::real("MINIMUM SWITCH NUMBER", Real(kSwitchMin), Int::constant(0)),
    scr::shown("SWITCH ON CODE", switch_code_value, switch_code).with(0),
    scr::shown("SWITCH OFF CODE", switch_code_value, switch_code).with(1),
    scr::toggle("SWITCH CODE HELD FOR MOTION?", Log(kSwitchTiming)),
    scr::exit_item(),
};
constexpr scr::Screen kSwitch{.title = "     SWITCH PARAMETERS", .items = kSwitchItems};

/* ---- SET ----------------------------------------------------------------------------------- */

constexpr scr::Shown kSelectorTexts[] = {{1, "VALID"}, {2, "NOT VALID"}, {3, "IGNORE"}};
constexpr scr::Map kSelectorStates{kSelectorTexts, ""};

/* SET/SWITCH's validity (format 28's follows by its rule). */
void set_switch(scr::Ctx &)
{
    if (cmd::word_valid("SET/SWITCH", kSetSwitchWord))
        set210_();
}

std::string paired_file(scr::Ctx &)
{
    return Lt(kPairedMdf) ? std::string(md::C(418).view()) : "NOT APPLICABLE";
}

constexpr std::string_view kCallItems[] = {"SET/MODE,MILL", "SET/MODE,TURN", "SET/MODE,PUNCH",
                                           "SET/MODE,LASER", "SET/MODE,TORCH (OR FLAME)"};
constexpr scr::Menu kCallMenu{.title = "    COMMAND TO CALL THIS MDF IS", .items = kCallItems, .clear = true};
constexpr int kStoredCalls = 4; /* TORCH (OR FLAME) is not stored */

constexpr scr::Item kChangeOverItems[] = {
    scr::code("M CODE OUTPUT BY SET/MODE,MILL", Int::constant(210)),
    scr::code("G CODE OUTPUT BY SET/MODE,MILL", Int::constant(400)),
    scr::code("M CODE OUTPUT BY SET/MODE,TURN", Int::constant(211)),
    scr::code("G CODE OUTPUT BY SET/MODE,TURN", Int::constant(401)),
    scr::code("M CODE OUTPUT BY SET/MODE,PUNCH", Int::constant(212)),
    scr::code("G CODE OUTPUT BY SET/MODE,PUNCH", Int::constant(402)),
    scr::code("M CODE OUTPUT BY SET/MODE,LASER", Int::constant(213)),
    scr::code("G CODE OUTPUT BY SET/MODE,LASER", Int::constant(403)),
    scr::code("M CODE OUTPUT BY SET/MODE,ARC", Int::constant(214)),
    scr::code("G CODE OUTPUT BY SET/MODE,ARC", Int::constant(404)),
    scr::exit_item(),
};
constexpr scr::Screen kChangeOver{.title = "     PAIRED MDF CHANGE-OVER G & M CODES",
                                  .items = kChangeOverItems};

/* The paired file's name, asked afresh: the field is blanked and the former name shown. */
void ask_paired_name()
{
    const std::string former(md::C(418).view());
    md::C(418).set("");
    scr::ask_text(scr::label("NAME OF PAIRED MDF IS"), former, md::C(418), false);
}

void pairing(scr::Ctx &)
{
    md::set_L(693, scr::ask_yes_no("     PAIRED MDF REQUIRED?", Lt(kPairedMdf), true));
    if (!Lt(kPairedMdf))
        return;
    const int call = scr::choose(kCallMenu, I(1685));
    if (call >= 1 && call <= kStoredCalls)
        I(1685) = call;
    const int centre_default = I(kCentreFlag) == 1 ? 1 : I(kCentreFlag) == 0 ? 2 : 0;
    const int mill_half = yes_or_no("    IS THIS MDF MILL HALF OF PROD-CTR PAIR?", centre_default, true);
    if (mill_half == 1) {
        prd100_();
        I(kCentreFlag) = 1;
        I(kMachineType) = 1;
        ask_paired_name();
    } else if (mill_half == 2) {
        /* a production centre no more: its coordinate system goes with it (a NO that keeps the
           file what it was changes neither) */
        if (I(kCentreFlag) != 0) {
            I(kCentreFlag) = 0;
            I(kCentreMillAxes) = 0;
        }
        ask_paired_name();
        scr::run(kChangeOver);
    }
}

constexpr scr::Item kSetItems[] = {
    scr::sub("SET SWITCH", set_switch, Int(kSetSwitchWord), kSelectorStates),
    scr::shown("PAIRED MDF", paired_file, pairing),
    scr::exit_item(),
};
constexpr scr::Screen kSet{.title = "     SET OUTPUT REQUIREMENTS", .items = kSetItems};

/* ---- production centre ------------------------------------------------------------------------- */

constexpr scr::Shown kXTexts[] = {{1, "X IS DIAMETER"}, {0, "X IS RADIUS"}};
constexpr scr::Map kX{kXTexts, ""};
constexpr scr::Shown kYTexts[] = {{1, "Y IS DIAMETER"}, {0, "Y IS RADIUS"}};
constexpr scr::Map kY{kYTexts, ""};
constexpr scr::Item kXOutput = scr::toggle("X RADIUS OR DIAMETER OUTPUT?", Log(747), kX);
constexpr scr::Item kYOutput = scr::toggle("Y RADIUS OR DIAMETER OUTPUT?", Log(826), kY);

constexpr scr::Item kCartesianItems[] = {kXOutput, kYOutput, scr::exit_item()};
constexpr scr::Screen kCartesian{.title = "   CARTESIAN X,Y,Z MACHINE SYSTEM", .items = kCartesianItems};

constexpr scr::Item kCrossItems[] = {scr::toggle("ALLOW THE TOOL TO CROSS CENTER-LINE ?", Log(733)),
                                     scr::exit_item()};
constexpr scr::Screen kCross{.title = "   CROSS DRILLING OPERATION (SET/TOOL,THRU)", .items = kCrossItems};

void cross_drilling(scr::Ctx &)
{
    scr::run(kCross);
}

constexpr scr::Shown kRadiusTexts[] = {{1, "SHORTEST DISTANCE"}, {2, "ALWAYS POSITIVE"}, {3, "ALWAYS NEGATIVE"}};
constexpr scr::Map kRadius{kRadiusTexts, ""};
constexpr std::string_view kRadiusItems[] = {"POSTPROCESSOR DECIDES CLOSEST POSITION",
                                             "RADIUS COORDINATE IS ALWAYS ON POSITIVE SIDE",
                                             "RADIUS COORDINATE IS ALWAYS ON NEGATIVE SIDE"};
constexpr scr::Menu kRadiusMenu{.title = "   MILL MODE RADIUS DEFINITION(SET/TOOL,NORMAL)",
                                .items = kRadiusItems,
                                .clear = true};
constexpr scr::Shown kValidTexts[] = {{1, "VALID"}, {0, "NOT VALID"}};
constexpr scr::Map kValid{kValidTexts, ""};

constexpr scr::Item kPolarItems[] = {
    scr::choice("RADIUS(OR DIAM) DEFINITION (SET/TOOL,NORMAL)", Int(1387), kRadius, kRadiusMenu),
    scr::sub("CROSS DRILLING OPERATION (SET/TOOL,THRU)", cross_drilling, Log(733), kValid),
    kXOutput,
    kYOutput,
    scr::toggle("YAXIS OUTPUT DURING POLAR?", Log(823)),
    scr::toggle("OUTPUT G,I,J,K FOR ARC DURING POLAR?", Log(825)),
    scr::exit_item(),
};
constexpr scr::Screen kPolar{.title = "   RADIUS(OR DIAM) AND ROTARY ANGLE MACHINE SYSTEM",
                             .items = kPolarItems};

enum System { kCartesianSystem = 1, kPolarSystem = 2, kEitherSystem = 3 };

std::string coordinate_system(scr::Ctx &)
{
    switch (I(kCentreMillAxes)) {
    case kCartesianSystem: return "CARTESIAN X,Y,Z";
    case kPolarSystem:
        if (Lt(747))
            return Lt(826) ? "POLAR,XY-DIAM,Z,ANGLE" : "POLAR,X-DIAM,Z,ANGLE";
        return Lt(826) ? "POLAR,Y-DIAM,Z,ANGLE" : "POLAR,X-RAD,Z,ANGLE";
    default: return "CART X,Y,Z OR POL X,Z,C";
    }
}

constexpr std::string_view kSystemItems[] = {"CARTESIAN X,Y,Z", "POLAR, X (RADIUS OR DIAM), Z AND ROTARY ANGLE",
                                             "CARTESIAN X,Y,Z OR POLAR"};
constexpr scr::Menu kSystemMenu{.title = "    PRODUCTION CENTER MILL COORDINATE SYSTEM",
                                .items = kSystemItems,
                                .clear = true};

/* The system chosen (marked: the current one, the first when it is none of them), then its
   screen. */
void choose_system(scr::Ctx &)
{
    const int32_t current = I(kCentreMillAxes);
    const int def = current >= kCartesianSystem && current <= kEitherSystem ? current : kCartesianSystem;
    const int sel = scr::choose(kSystemMenu, def);
    if (sel != 0)
        I(kCentreMillAxes) = sel;
    scr::Ctx c;
    if (I(kCentreMillAxes) == kCartesianSystem) {
        scr::run(kCartesian, c);
    } else {
        scr::run(kPolar, c);
    }
}

/* Address letters of formats 1 to 8 on the lathe and the mill side. */
constexpr std::string_view kLatheSide[] = {"Z", "X", "", "K", "I", "", "", "S"};
constexpr std::string_view kMillSide[] = {"X", "Y", "Z", "I", "J", "K", "", "S"};

bool complete_centre(scr::Ctx &)
{
    I(kMachineType) = 1;
    I(kEdmAxes) = 0;
    if (I(kCentreFlag) == 0) {
        if (I(kCentreMillAxes) == kCartesianSystem || I(kCentreMillAxes) == kEitherSystem) {
            I(1311) = 1;
            I(1314) = 1;
        } else if (I(kCentreMillAxes) == kPolarSystem) {
            I(1311) = 2;
            I(1315) = 2;
        }
        for (int i = 0; i < 8; ++i) {
            md::C(267 + i).set(kLatheSide[i]);
            md::C(275 + i).set(kMillSide[i]);
        }
    }
    I(kCentreFlag) = 1;
    return true;
}

constexpr scr::Item kCentreItems[] = {
    scr::code("M CODE OUTPUT BY SET/MODE,MILL", Int::constant(210)),
    scr::code("G CODE OUTPUT BY SET/MODE,MILL", Int::constant(400)),
    scr::code("M CODE OUTPUT BY SET/MODE,TURN", Int::constant(211)),
    scr::code("G CODE OUTPUT BY SET/MODE,TURN", Int::constant(401)),
    scr::shown("PRODUCTION CENTER MILL COORDINATE SYSTEM", coordinate_system, choose_system),
    scr::toggle("GOHOME DETERMINES MACHINING MODE(MILL-TURN)", Log(829)),
    scr::exit_item(),
};
constexpr scr::Screen kCentre{.title = "   PRODUCTION CENTER PARAMETER DEFINITIONS",
                              .items = kCentreItems,
                              .leave = complete_centre};

/* ---- wire EDM ------------------------------------------------------------------------------- */

constexpr int kWide = 99; /* the items of the secondary plane screens */
constexpr int32_t kDistanceFormat = 14;
constexpr int32_t kWireHeightCode = 431;

constexpr std::string_view kAxesItems[] = {"TWO AXIS", "FOUR AXIS"};
constexpr scr::Menu kAxesMenu{.title = "  EDM, 2 AXIS OR 4 AXIS", .items = kAxesItems};
enum Axes { kTwoAxes = 1, kFourAxes = 2 };

/* Whether the distance parameter is output: L(730), and when it is, its format and its G code
   (format 14's validity and the spindle axis's characters follow by their rules). */
void distance_parameter(scr::Ctx &)
{
    if (!Lt(kWireHeightOutput))
        return;
    scr::edit_format(kDistanceFormat, "DISTANCE PARAMETER FORMAT");
    scr::edit_code(kWireHeightCode, "G CODE FOR WIRE HEIGHT");
}

constexpr scr::Item kWireHeightItems[] = {
    scr::yes_no("OUTPUT THE DISTANCE PARAMETER", Log(kWireHeightOutput)).then(distance_parameter),
    scr::real_text("DISTANCE PARAMETER DEFAULT", Real::dim(49), Int::constant(4)),
    scr::exit_item(),
};
constexpr scr::Screen kWireHeight{.title = "    WIRE HEIGHT DISTANCE PARAMETER",
                                  .items = kWireHeightItems,
                                  .width = kWide};

/* Whether the parameters of the secondary plane have been set up: not on the first display of a
   machine that was not a four-axis EDM, and after any choice. */
struct EdmSetUp {
    bool established;
};

std::string set_up_text(scr::Ctx &c)
{
    return static_cast<const EdmSetUp *>(c.data)->established ? "(DEFAULTS ESTABLISHED)"
                                                              : "(ESTABLISH DEFAULTS)";
}

void wire_height(scr::Ctx &)
{
    scr::Ctx c;
    scr::run(kWireHeight, c);
}

void established(scr::Ctx &c) { static_cast<EdmSetUp *>(c.data)->established = true; }

constexpr scr::Shown kModeTexts[] = {{1, "ABS OR INCR IN THE MCS"},
                                     {2, "ABS FROM THE RPC"},
                                     {4, "INCR FROM THE RPC"},
                                     {3, "INCLINATION OF WIRE"}};
constexpr scr::Map kModes{kModeTexts, "INCR FROM THE RPC"};
constexpr std::string_view kModeItems[] = {
    "ABSOLUTE OR INCREMENTAL VALUES WITH RESPECT TO THEMACHINE COORDINATE SYSTEM",
    "ABSOLUTE VALUES MEASURED FROM THE REFERENCE       PLANE COORDINATES",
    "INCREMENTAL VALUES MEASURED FROM THE REFERENCE    PLANE COORDINATES",
    "INCLINATION WITH RESPECT TO THE PLANES PARALLEL   AND PERPENDICULAR TO THE DIRECTION OF MOTION",
};
constexpr int32_t kModeStores[] = {1, 2, 4, 3};
constexpr scr::Menu kModeMenu{.title = " SECONDARY PLANE COORDINATE OUTPUT MODE",
                              .items = kModeItems,
                              .stores = kModeStores,
                              .width = kWide};

constexpr scr::Item kEdmItems[] = {
    scr::shown("SECONDARY PLANE & REF PLANE DISTANCE PARAMETER", set_up_text, wire_height),
    scr::choice("SECONDARY PLANE COORDINATE OUTPUT MODE", Int(kEdmSecondaryMode), kModes, kModeMenu),
    scr::exit_item(),
};
constexpr scr::Screen kEdm{.title = "    EDM PARAMETER DEFINITIONS", .items = kEdmItems, .after = established};

} // namespace

extern "C" {

void set100_(void)
{
    if (!cmd::word_valid("SET", kSetValid))
        return;
    scr::run(kSet);
}

void set210_(void)
{
    scr::edit_format(kSwitchCodeFormat, "     FORMAT FOR SWITCH CODE");
    scr::run(kSwitch);
}

void prd100_(void)
{
    scr::run(kCentre);
}

void edm100_(void)
{
    const int32_t before = I(kEdmAxes);
    const bool new_edm = before == 0 || before == 1;
    const int axes = scr::choose(kAxesMenu, new_edm ? kTwoAxes : before);
    if (axes != 0)
        I(kEdmAxes) = axes;
    if (I(kEdmAxes) != kFourAxes)
        return;
    EdmSetUp set_up{!new_edm};
    scr::Ctx c;
    c.data = &set_up;
    scr::run(kEdm, c);
}

} // extern "C"

/* ---- the rules ------------------------------------------------------------------------------- */

bool turret::cartesian_centre() { return I(kCentreMillAxes) == kCartesianSystem; }

bool turret::wire_height_on_axis(int32_t a)
{
    return is_wire_edm() && I(kEdmAxes) == kFourAxes && Lt(kWireHeightOutput) && I(kCycleSpindleAxis) == a;
}

void ed::wire_height_validity()
{
    if (!is_wire_edm() || I(kEdmAxes) != kFourAxes)
        return;
    if (Lt(kWireHeightOutput))
        I(kFmtValid + kDistanceFormat) = 1;
    else if (hold::holder(kDistanceFormat, hold::By::edm).empty())
        I(kFmtValid + kDistanceFormat) = 2;
}
