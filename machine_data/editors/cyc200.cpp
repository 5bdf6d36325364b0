/*
 * Canned cycle parameters (cyc200_, item 1 of the CYCLE command's menu): how a canned cycle's
 * positioning, rapid clearance point (RAPTO), feed depth (FEDTO), retract plane (RTRCTO), CAM,
 * dwell, step increments, bore parameters, spindle axis, rotary moves, cycle cancel and feed
 * rate placement are written. One small editor per parameter, cyc300_ to cyc430_, each a menu
 * or two and the editor of the word-address format the answer outputs.
 *
 * Output types: FEDTO I(55..91), RAPTO I(92..128) and RTRCTO I(1429..1465) are arrays of 37
 * values that an answer sets whole; the second element (I(56), I(93), I(1430)) is read as the
 * current type.
 *
 * What the answers imply is derived by the rules below (consist.cpp), one for each entry, while
 * CYCLE is valid: each parameter format (10 to 16) valid exactly while its parameter is output
 * (and not valid while CYCLE is not), group 9 (the automatic retract plane G codes) valid for
 * RTRCTO type 1, format 58 valid while CAM is, the old single RTRCTO type I(129) of older data
 * spread into its array and marked done (-1), and for SWINC controls the step formats 13 and 14
 * as "(TD" and "(FI" with a trailing ")" required (not required for a step not tape controlled).
 *
 * Spindle axis exchange: the formats of RAPTO (10), FEDTO (11), RTRCTO (12), the step increment
 * (13) and its modifier (14) take their address characters from the spindle axis I(1079) (1 X,
 * 2 Y, 3 Z): each axis keeps its own five characters (C(311..313), C(308..310), C(314..316),
 * C(342..344), C(345..347) for X, Y, Z), and a format output by its parameter has those of the
 * current axis (a rule, which runs where the axis, its characters or the parameter's type
 * change). A format's editor works on the current axis's characters (loaded into the format's
 * address) and an edit that changes them stores them back there; an edit that keeps them leaves
 * the format's own address as it was. Both only while I(1079) is 1 to 3, so a value from a file
 * that names no axis reaches no other entry.
 *
 * Formats held by another setting (holders.h): a four-axis wire EDM's wire height in format 14,
 * the constant surface speed's start-up radius or diameter (format I(683), 10 by default) and
 * maximum RPM (format 12), a punch's punch diameter in format 16. A held format's validity is its
 * holder's, and an answer that outputs a parameter in it leaves the format whole (validity,
 * address, trailing characters, the per-axis characters) with a line saying so, and opens no
 * format editor for it.
 *
 * The canned cycle dwell keeps its digits in the seconds format of the dwell, I(1022) and
 * I(1023), which its limits screen reads; format 30 stays DELAY's working copy (dly100.cpp).
 *
 * The parameter screen marks the item after the last choice, passing over the toggle of the feed
 * rate before the cycle block (L(839)): empty answers walk it to ENTRY COMPLETE without flipping
 * it.
 *
 * Every menu marks the current choice; a menu answered with nothing (a value from a file that
 * marks no item) changes nothing and leaves its editor. The RTRCTO menu is asked until an answer
 * confirms the type it was shown with; within one call its automatic retract G code screen and
 * its format editor are shown once each.
 */
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/cycles.h"
#include "machine_data/editors/dly100.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/model/holders.h"
#include "machine_data/editors/motion.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::C;
using md::I;
using md::R;
using md::set_L;
using scr::Int;
using scr::Log;

constexpr int kLongItem = 99; /* the items of the output type menus */

/* ---- output types, formats and the spindle axis ---------------------------------------------- */

/* An output type array set whole to v; returns whether the answer changed its current type. */
bool set_types(int32_t first, int32_t v)
{
    if (I(first + 1) == v)
        return false;
    for (int i = 0; i < kOutputTypeCount; ++i)
        I(first + i) = v;
    return true;
}

/* The entry before the X character of format k's per-axis characters (k = 10..14). */
int32_t axis_characters(int32_t k)
{
    switch (k) {
    case kRaptoFormat: return kRaptoAxisChars;
    case kFedtoFormat: return kFedtoAxisChars;
    case kRtrctoFormat: return kRtrctoAxisChars;
    case kStepFormat: return kStepAxisChars;
    default: return kModifierAxisChars;
    }
}

bool spindle_axis() { return I(kCycleSpindleAxis) >= 1 && I(kCycleSpindleAxis) <= 3; }

/* Format k (10..14) edited with the spindle axis exchange: its editor shows the current axis's
   characters, and an edit that changes them stores them back for the axis (whose rule gives them
   to the format); an edit that keeps them leaves the format's own address (and its length) as it
   was. */
void edit_exchanged(int32_t k, std::string_view title)
{
    if (!spindle_axis()) {
        scr::edit_format(k, title);
        return;
    }
    const md::Field axis = C(axis_characters(k) + I(kCycleSpindleAxis));
    const std::string own(C(kFmtAddress + k).view()), chars(axis.view());
    const int32_t own_length = I(kFmtAddressLength + k);
    C(kFmtAddress + k).set(chars);
    scr::edit_format(k, title);
    if (C(kFmtAddress + k).view() != chars) {
        axis.set(C(kFmtAddress + k).view());
        return;
    }
    C(kFmtAddress + k).set(own);
    I(kFmtAddressLength + k) = own_length;
}

/* A parameter output in its format k after an answer: what the answer implies first (the rules),
   then the format's editor (with the spindle axis exchange for formats 10 to 14), unless another
   setting holds the format, which is said and left. */
void edit_parameter(int32_t k, std::string_view title)
{
    ed::settle();
    if (!hold::may_take(k, hold::By::cycle))
        return;
    if (k >= kRaptoFormat && k <= kStepModifierFormat)
        edit_exchanged(k, title);
    else
        scr::edit_format(k, title);
}

/* ---- the modality screen --------------------------------------------------------------------- */

constexpr scr::Shown kModalTexts[] = {{1, "MODAL"}, {2, "NOT MODAL"}};
constexpr scr::Map kModal{kModalTexts, ""};

constexpr std::array<scr::Item, 2> modality_items(std::string_view text, int32_t entry)
{
    return {scr::toggle(text, Int(entry), scr::Step::three_minus, kModal), scr::exit_item()};
}
constexpr auto kFedtoModalItems = modality_items("FEDTO PARAMETER IS", 1671);
constexpr auto kCamModalItems = modality_items("CAM IS", 1672);
constexpr auto kStepModalItems = modality_items("STEP PARAMETER(S) IS", 1673);

constexpr scr::Screen modality_screen(std::string_view title, std::span<const scr::Item> items)
{
    return {.title = title, .items = items, .value_width = 12, .dflt = scr::always(2), .width = 36};
}
constexpr scr::Screen kFedtoModality =
    modality_screen("     FEDTO PARAMETER MODALITY", kFedtoModalItems);
constexpr scr::Screen kCamModality = modality_screen("     CAM MODALITY", kCamModalItems);
constexpr scr::Screen kStepModality =
    modality_screen("     STEP PARAMETERS MODALITY", kStepModalItems);

/* A menu of long items with the current output type (types[1]) marked; the answer chosen, 0 for
   none. */
int choose_type(std::string_view title, std::span<const std::string_view> items, int32_t current)
{
    const scr::Menu menu{.title = title, .items = items, .width = kLongItem};
    const int n = static_cast<int>(items.size());
    return scr::choose(menu, current >= 0 && current < n ? current + 1 : 0);
}

/* ---- X,Y positioning and the definition block ------------------------------------------------ */

constexpr auto kPositioning3 = scr::lines50("X,Y AND RAPID CLEARANCE POINT OUTPUT BEFORE",
                                            "CAN CYC BLK.  REPEAT IN CAN CYC BLK");
constexpr auto kPositioning4 = scr::lines50("X,Y AND RAPID CLEARANCE POINT OUTPUT BEFORE CAN",
                                            "CYC BLK AFTER LOAD. REPEAT X OR Y IN CAN CYC BLK");
constexpr auto kPositioning6 = scr::lines50("X,Y,Z+RAPTO OUTPUT IN RAPID MODE TO EXECUTE",
                                            "PREVIOUSLY DEFINED CANNED CYCLE (BOSTOMATIC)");
constexpr auto kPositioning7 = scr::lines50("X Y & RAPID CLEARANCE POINT OUTPUT BEFORE",
                                            "CAN CYC BLK. X Y NOT REPEATED IN CAN CYC BLK");
constexpr std::string_view kPositioningItems[] = {
    "X,Y OUTPUT IN THE CANNED CYCLE BLOCK",
    "X,Y OUTPUT BEFORE THE CANNED CYCLE BLOCK",
    kPositioning3,
    kPositioning4,
    "X,Y,Z OUTPUT AFTER A DEFINITION BLOCK CYCLE G CODE",
    kPositioning6,
    kPositioning7,
    "X,Y OUTPUT AFTER THE CANNED CYCLE BLOCK",
};
constexpr int32_t kAfterDefinitionBlock = 4;

/* ---- RAPTO, FEDTO, RTRCTO -------------------------------------------------------------------- */

constexpr std::string_view kRaptoTitle = "   RAPID CLEARANCE POINT (RAPTO) OUTPUT TYPE";
constexpr std::string_view kRaptoItems[] = {
    "RAPID CLEARANCE POINT OUTPUT IN CANNED CYCLE BLOCK",
    "RAPID CLEARANCE POINT NOT OUTPUT WITH CANNED CYCLE",
    "RAPID CLEARANCE POINT DEFINED IN CYCLE            DEFINITION BLOCK BEFORE CYCLE EXECUTION",
    "RAPID CLEARANCE POINT IS DEFINED AS               PROGRAMMED RAPTO VALUE",
    "RAPTO VALUE USED ONLY FOR TIME CALCULATION",
};
constexpr std::string_view kCompensationText = "RAPTO COMPENSATION FACTOR        ";
constexpr int kCompensationPrompt = 30;
constexpr int kCompensationValue = 12;
constexpr int32_t kCompensationDecimals = 4;
enum RaptoItem { kRaptoNotOutput = 2, kRaptoTimeOnly = 5, kRaptoCompensationItem = 6 };

constexpr auto kFedtoNegative = scr::lines50("NEGATIVE INCREMENTAL DISTANCE FROM RAPID",
                                             "CLEARANCE POINT TO FEED DEPTH IN CYCLE BLOCK");
constexpr auto kFedtoPositive = scr::lines50("POSITIVE INCREMENTAL DISTANCE FROM RAPID",
                                             "CLEARANCE POINT TO FEED DEPTH IN CYCLE BLOCK");
constexpr std::string_view kFedtoItems[] = {
    "FEED DEPTH OUTPUT IN CANNED CYCLE BLOCK",
    kFedtoNegative,
    kFedtoPositive,
    "PROGRAMMED FEDTO VALUE OUTPUT IN CANNED           CYCLE BLOCK",
    "FEDTO VALUE USED ONLY FOR TIME CALCULATION",
};
constexpr int kFedtoTimeOnly = 5;

constexpr auto kRtrctoAfter = scr::lines50("THE RTRCTO MOVE WILL BE OUTPUT AFTER THE CANNED",
                                           "CYCLE BLOCK IF THE MOVE IS ABOVE THE RAPTO POINT");
constexpr std::string_view kRtrctoItems[] = {
    kRtrctoAfter,
    "A AUTOMATIC RETRACT PLANE G-CODE WILL BE OUTPUT   IN THE CANNED CYCLE BLOCK",
    "THE RETRCTO MOVE WILL BE OUTPUT IN THE CANNED     CYCLE BLOCK",
    "THE PROGRAMMED RTRCTO VALUE MINUS THE RAPTO VALUE WILL BE OUTPUT IN THE CANNED CYCLE BLOCK",
    "THE PROGRAMMED RTRCTO VALUE WILL BE OUTPUT IN THE CANNED CYCLE BLOCK",
    "THE PROGRAMMED RTRCTO VALUE WILL BE USED ONLY FOR TIME CALCULATIONS",
};

constexpr scr::Item kRetractCodeItems[] = {
    scr::code("G CODE WHEN RTRCTO,AUTO IS PROGRAMMED", Int::constant(118)),
    scr::code("G CODE WHEN RTRCTO,AUTO IS NOT PROGRAMMED", Int::constant(119)),
    scr::exit_item(),
};
/* The RTRCTO type whose automatic retract plane G codes group 9 holds; 2 to 4 output format 12. */
constexpr int32_t kRtrctoAuto = 1;

constexpr scr::Screen kRetractCodes{.title = "   AUTOMATIC RETRACT PLANE G-CODES",
                                    .items = kRetractCodeItems};

/* ---- dwell, step, bore parameters, rotary moves, cycle off ----------------------------------- */

constexpr std::string_view kDwellItems[] = {"DWELL NOT TAPE CONTROLLED",
                                            "DWELL IN CANNED CYCLE BLOCK"};
constexpr int32_t kZeroOne[] = {0, 1};
constexpr scr::Menu kDwell{
    .title = "     DWELL OUTPUT TYPE", .items = kDwellItems, .stores = kZeroOne, .width = 32};

constexpr std::string_view kStepItems[] = {
    "FEED INCREMENT (STEP) PARAMETER NOT TAPE          CONTROLLED",
    "FEED INCREMENT (STEP) OUTPUT IN CANNED            CYCLE BLOCK",
    "FEED INCREMENT AND FEED INCREMENT MODIFIER        ARE BOTH OUTPUT IN CANNED CYCLE BLOCK",
    "FEED INCREMENT OUTPUT IN BLOCK BEFORE CYCLE       MOTION BLOCK (TD AND FI FOR SWINC)",
};
constexpr int32_t kStepTypes[] = {0, 1, 2, 3};
constexpr scr::Menu kStepMenu{.title = "INCREMENTAL FEEDS (STEP) FOR DEEP AND BRKCHP CYCLES",
                              .items = kStepItems,
                              .stores = kStepTypes,
                              .width = kLongItem};
enum StepAnswer { kStepNone = 1, kStepOnly, kStepAndModifier, kStepSwinc };


constexpr std::string_view kBoreItems[] = {"NOT TAPE CONTROLLED",
                                           "OUTPUT WORD ADDRESS IN CYCLE BLOCK"};
constexpr scr::Menu kNodrag{
    .title = "     NODRAG ORIENT OUTPUT TYPE", .items = kBoreItems, .stores = kZeroOne};
constexpr scr::Menu kBack{
    .title = "     BORE/BACK PARAMETER OUTPUT TYPE", .items = kBoreItems, .stores = kZeroOne};

constexpr std::string_view kRotaryItems[] = {"ROTARY MOVES OUTPUT PRIOR TO CANNED CYCLE BLOCK",
                                             "ROTARY MOVES OUTPUT WITH CANNED CYCLE BLOCK"};
constexpr scr::Menu kRotary{.title = "ROTARY COMBINED WITH CYCLE OUTPUT MODE",
                            .items = kRotaryItems};
constexpr std::string_view kYesNo[] = {"YES", "NO"};
constexpr scr::Menu kCycleOff{.title = "OUTPUT CYCLE/OFF G CODE FOR NON-CYCLE MOTION",
                              .items = kYesNo};

/* ---- the spindle axis screens ---------------------------------------------------------------- */

constexpr scr::Shown kValidTexts[] = {{1, "VALID"}};
constexpr scr::Map kValid{kValidTexts, "NOT VALID"};
constexpr std::string_view kValidItems[] = {"VALID", "NOT VALID"};
constexpr scr::Menu kValidMenu{.title = " ", .items = kValidItems};

constexpr std::string_view kAxisNames[] = {"X AXIS", "Y AXIS", "Z AXIS"};
std::string default_axis(scr::Ctx &)
{
    const int32_t a = I(kCycleSpindleAxis);
    if (a >= 1 && a <= 3 && I(kCycleAxisValid + a) == 1)
        return std::string(kAxisNames[a - 1]);
    return "SPINDLE AXIS NOT ASSIGNED";
}
constexpr std::string_view kDefaultAxisItems[] = {"X AXIS", "Y AXIS", "Z, W OR V AXIS"};
constexpr scr::Menu kDefaultAxis{.title = "DEFAULT CYCLE SPINDLE AXIS", .items = kDefaultAxisItems};

constexpr scr::Item kAxisValidityItems[] = {
    scr::choice("SPINDLE AXIS ALONG X AXIS", Int(kCycleAxisValid + 1), kValid, kValidMenu),
    scr::choice("SPINDLE AXIS ALONG Y AXIS", Int(kCycleAxisValid + 2), kValid, kValidMenu),
    scr::choice("SPINDLE AXIS ALONG Z AXIS", Int(kCycleAxisValid + 3), kValid, kValidMenu),
    scr::choice("DEFAULT CYCLE SPINDLE AXIS", Int(kCycleSpindleAxis), kValid, kDefaultAxis)
        .shows(default_axis),
    scr::exit_item(),
};
constexpr scr::Screen kAxisValidity{
    .title = "     CYCLE SPINDLE AXIS VALIDITY", .items = kAxisValidityItems, .clear = false};

/* Item k of the character screen (1..15): axis (k - 1) / 5 + 1, parameter (k - 1) % 5 (the
   formats 10 to 14 in that order). */
int32_t item_axis(int k) { return (k - 1) / 5 + 1; }
int32_t item_format(int k) { return kRaptoFormat + (k - 1) % 5; }
bool item_valid(int k) { return I(kCycleAxisValid + item_axis(k)) == 1 && I(kFmtValid + item_format(k)) == 1; }
md::Field item_characters(int k) { return C(axis_characters(item_format(k)) + item_axis(k)); }

std::string character_value(scr::Ctx &c)
{
    const int k = c.showing->num;
    return item_valid(k) ? std::string(item_characters(k).view()) : "NOT VALID";
}

void character_edit(scr::Ctx &c)
{
    const int k = c.it->num;
    if (!item_valid(k)) {
        std::puts("SPECIFIED SPINDLE AXIS HAS NOT BEEN MADE VALID    ");
        return;
    }
    const md::Field f = item_characters(k);
    scr::ask_text(scr::label(c.it->text), f.view(), f, false);
}

constexpr std::string_view kCharacterItems[] = {
    "RAPID CLEARANCE POINT CHARACTER X AXIS",      "FEED DEPTH POINT CHARACTER X AXIS",
    "RETRACT CLEARANCE POINT CHARACTER X AXIS",    "DEEP/BRKCHP STEP INCREMENT CHARACTER X AXIS",
    "DEEP/BRKCHP STEP MODIFIER CHARACTER X AXIS",  "RAPID CLEARANCE POINT CHARACTER Y AXIS",
    "FEED DEPTH POINT CHARACTER Y AXIS",           "RETRACT CLEARANCE POINT CHARACTER Y AXIS",
    "DEEP/BRKCHP STEP INCREMENT CHARACTER Y AXIS", "DEEP/BRKCHP STEP MODIFIER CHARACTER Y AXIS",
    "RAPID CLEARANCE POINT CHARACTER Z AXIS",      "FEED DEPTH POINT CHARACTER Z AXIS",
    "RETRACT CLEARANCE POINT CHARACTER Z AXIS",    "DEEP/BRKCHP STEP INCREMENT CHARACTER Z AXIS",
    "DEEP/BRKCHP STEP MODIFIER CHARACTER Z AXIS",
};
constexpr std::array<scr::Item, 16> character_items()
{
    std::array<scr::Item, 16> a{};
    for (int k = 1; k <= 15; ++k)
        a[static_cast<size_t>(k - 1)] =
            scr::shown(kCharacterItems[k - 1], character_value, character_edit).with(k);
    a[15] = scr::exit_item();
    return a;
}
constexpr auto kCharacterList = character_items();

constexpr scr::Screen kCharacters{.title = "     CHARACTER ASSIGNMENTS FOR SPINDLE AXES",
                                  .items = kCharacterList,
                                  .clear = false};

/* ---- the parameter screen -------------------------------------------------------------------- */

constexpr scr::Item kParameterItems[] = {
    scr::sub("CYCLE X,Y POSITIONING FORMAT", cyc300_),
    scr::sub("RAPID CLEARANCE POINT (RAPTO)", cyc310_),
    scr::sub("FEED DEPTH POINT (FEDTO)", cyc320_),
    scr::sub("RETRACT CLEARANCE POINT (RTRCTO)", cyc330_),
    scr::sub("CANNED CYCLE CAM", cyc335_),
    scr::sub("CANNED CYCLE DWELL", cyc340_),
    scr::sub("INCREMENTAL FEEDS IN DEEP AND BRKCHP (STEP)", cyc350_),
    scr::sub("CANNED CYCLE BORE/NODRAG PARAMETER", cyc370_),
    scr::sub("CANNED CYCLE BORE/BACK PARAMETER", cyc380_),
    scr::sub("CANNED CYCLE SPINDLE AXIS", cyc410_),
    scr::sub("ROTARY COMBINED WITH CYCLE OUTPUT MODE", cyc420_),
    scr::sub("CANCEL CYCLE FOR NON-CYCLE MOTION", cyc430_),
    scr::toggle("FEEDRATE OUTPUT BEFORE CYCLE BLOCK", Log(kCycleFeedFirst)),
    scr::exit_item(),
};
constexpr scr::Screen kParameters{
    .title = "     CYCLE PARAMETERS", .items = kParameterItems, .dflt = scr::after_choice_past_toggles(1)};

/* A bore parameter (they share format 16): output, its format is edited. */
void bore_parameter(const scr::Menu &menu, int32_t type, std::string_view title)
{
    if (scr::set_by_menu(menu, &I(type)) != 0 && I(type) == 1)
        edit_parameter(kBoreFormat, title);
}

} // namespace

extern "C" {

void cyc200_(void) { scr::run(kParameters); }

void cyc300_(void)
{
    constexpr int32_t kTypes[] = {0, 1, 2, 3, 4, 5, 6, 7};
    const scr::Menu menu{.title = "     X,Y CYCLE POSITIONING BLOCKS",
                         .items = kPositioningItems,
                         .stores = kTypes,
                         .width = kLongItem};
    if (scr::set_by_menu(menu, &I(kCyclePositioning)) != 0 && I(kCyclePositioning) == kAfterDefinitionBlock)
        cyc400_();
}

void cyc400_(void)
{
    scr::edit_code(17, "DEFINTION BLOCK CYCLE G CODE (PROGRAM CYCLE/ON)");
}

void cyc310_(void)
{
    const int32_t entry = I(kRaptoType);
    int sel = 0;
    for (;;) {
        const std::string value =
            scr::real_string(R(kRaptoCompensation), kCompensationDecimals, kCompensationValue);
        const std::string last = std::string(kCompensationText) + value;
        std::vector<std::string_view> items(std::begin(kRaptoItems), std::end(kRaptoItems));
        items.push_back(last);
        sel = choose_type(kRaptoTitle, items, entry);
        if (sel == 0)
            return;
        set_types(kRaptoTypes, sel - 1);
        if (sel != kRaptoCompensationItem)
            break;
        R(kRaptoCompensation) = scr::ask_real_text(
            std::string_view(last).substr(0, kCompensationPrompt),
            scr::prompt_real(R(kRaptoCompensation), kCompensationDecimals, kCompensationValue));
    }
    if (sel != kRaptoNotOutput && sel != kRaptoTimeOnly)
        edit_parameter(kRaptoFormat, "     RAPTO OUTPUT FORMATS");
}

void cyc320_(void)
{
    const int sel = choose_type("   FEED DEPTH PARAMETER (FEDTO) OUTPUT TYPE", kFedtoItems, I(kFedtoType));
    if (sel == 0)
        return;
    set_types(kFedtoTypes, sel - 1);
    if (sel == kFedtoTimeOnly)
        return;
    edit_parameter(kFedtoFormat, "FEED TO DEPTH PARAMETER");
    scr::run(kFedtoModality);
}

/* Asked until an answer confirms the type it was shown with; within one call the automatic
   retract G code screen and the format editor are shown once each. */
void cyc330_(void)
{
    bool codes_shown = false, format_edited = false;
    for (;;) {
        const int sel = choose_type(" RETRACTION CLEARANCE PLANE (RTRCTO) OUTPUT TYPE", kRtrctoItems, I(kRtrctoType));
        if (sel == 0)
            return;
        const int32_t type = sel - 1;
        const bool changed = set_types(kRtrctoTypes, type);
        if (type == kRtrctoAuto && !codes_shown) {
            codes_shown = true;
            ed::settle();
            scr::run(kRetractCodes);
        } else if (type >= kRtrctoAuto + 1 && type <= kRtrctoAuto + 3 && !format_edited) {
            format_edited = true;
            edit_parameter(kRtrctoFormat, "     RTRCTO OUTPUT FORMATS");
        }
        if (!changed)
            return;
    }
}

void cyc335_(void)
{
    if (!cmd::word_valid("CAM", kCamWord))
        return;
    scr::edit_format(kCamFormat, "     CAM OUTPUT FORMATS");
    scr::run(kCamModality);
}

void cyc340_(void)
{
    if (scr::set_by_menu(kDwell, &I(kCycleDwell)) != 2)
        return;
    edit_parameter(kCycleDwellFormat, "     DWELL OUTPUT FORMATS");
    dly::seconds_limits();
}

void cyc350_(void)
{
    const int sel = scr::set_by_menu(kStepMenu, &I(kCycleStep));
    switch (sel) {
    case kStepOnly:
    case kStepAndModifier:
        edit_parameter(kStepFormat, "FEED INCREMENT (STEP) FORMAT");
        if (sel == kStepAndModifier)
            edit_parameter(kStepModifierFormat, "FEED INCREMENT MODIFIER (STEP) FORMAT");
        scr::run(kStepModality);
        return;
    case kStepSwinc:
        edit_parameter(kStepFormat, "FEED INCREMENT FOR CYCLE/DRILL,DEEP,STEP,N");
        edit_parameter(kStepModifierFormat, "FEED INCREMENT FOR CYCLE/DRILL,BRKCHP,STEP,N");
        return;
    default: return;
    }
}

void cyc370_(void) { bore_parameter(kNodrag, kNodragOutput, "     NODRAG ORIENT OUTPUT FORMATS"); }

void cyc380_(void) { bore_parameter(kBack, kBackOutput, "     BORE/BACK PARAMETER OUTPUT FORMATS"); }

void cyc410_(void)
{
    scr::run(kAxisValidity);
    scr::run(kCharacters);
}

void cyc420_(void) { scr::set_by_menu(kRotary, &I(kCycleRotary)); }
void cyc430_(void) { scr::set_by_menu(kCycleOff, &I(kCycleOffCode)); }

} // extern "C"

/* ---- the rules of the parameters ---------------------------------------------------------- */

namespace {


/* Whether the parameters' answers output format k (10..16). */
bool parameter_output(int32_t k)
{
    switch (k) {
    case kRaptoFormat: {
        const int32_t t = I(kRaptoType);
        return t != kRaptoNotOutput - 1 && t != kRaptoTimeOnly - 1;
    }
    case kFedtoFormat: return I(kFedtoType) != kFedtoTimeOnly - 1;
    case kRtrctoFormat: return I(kRtrctoType) >= kRtrctoAuto + 1 && I(kRtrctoType) <= kRtrctoAuto + 3;
    case kStepFormat: return I(kCycleStep) >= kStepOnly - 1 && I(kCycleStep) <= kStepSwinc - 1;
    case kStepModifierFormat: return I(kCycleStep) == kStepAndModifier - 1 || I(kCycleStep) == kStepSwinc - 1;
    case kCycleDwellFormat: return I(kCycleDwell) == 1;
    case kBoreFormat: return I(kNodragOutput) == 1 || I(kBackOutput) == 1;
    default: return false;
    }
}

/* Format k (10..16) output by another setting than the canned cycles (holders.h): the constant
   surface speed's, a four-axis wire EDM's wire height (14), a punch's punch diameter (16). */
bool held_elsewhere(int32_t k)
{
    return css_uses_format(k) || (k == kStepModifierFormat && wire_height_format()) ||
           (k == kBoreFormat && punch_radius_angle());
}

bool swinc() { return I(kCycleStep) == kStepSwinc - 1; }

constexpr std::string_view swinc_address(int32_t k) { return k == kStepFormat ? "(TD" : "(FI"; }

} // namespace

bool cyc::parameter_format_free(int32_t k) { return !css_uses_format(k); }

void cyc::parameter_format_validity(int32_t k)
{
    if (k == kStepModifierFormat && wire_height_format())
        I(kFmtValid + k) = 1;
    else if (k == kBoreFormat && punch_radius_angle())
        I(kFmtValid + k) = 1;
    else
        I(kFmtValid + k) = cycle_valid() && parameter_output(k) ? 1 : 2;
}

bool cyc::old_rtrcto_waiting() { return cycle_valid() && I(kRtrctoTypeOld) >= 0; }
void cyc::spread_old_rtrcto(int32_t i) { I(kRtrctoTypes + i) = I(kRtrctoTypeOld); }
void cyc::old_rtrcto_done() { I(kRtrctoTypeOld) = -1; }

bool cyc::retract_type_answered()
{
    return cycle_valid() && I(kRtrctoType) >= 0 && I(kRtrctoType) < static_cast<int32_t>(std::size(kRtrctoItems));
}
void cyc::retract_group() { I(kRetractGroup) = I(kRtrctoType) == kRtrctoAuto ? 1 : 0; }

void cyc::cam_format() { I(kFmtValid + kCamFormat) = I(kCamWord) == 1 ? 1 : 2; }

bool cyc::axis_address_derived(int32_t k)
{
    if (!cycle_valid() || held_elsewhere(k) || !parameter_output(k))
        return false;
    return spindle_axis() || ((k == kStepFormat || k == kStepModifierFormat) && swinc());
}
void cyc::axis_address(int32_t k)
{
    if (spindle_axis())
        C(kFmtAddress + k).set(C(axis_characters(k) + I(kCycleSpindleAxis)).view());
    else
        C(kFmtAddress + k).set(swinc_address(k));
}

bool cyc::swinc_format(int32_t k) { return cycle_valid() && swinc() && !held_elsewhere(k); }
bool cyc::swinc_axis(int32_t k, int32_t a) { return swinc_format(k) && I(kCycleSpindleAxis) == a; }
void cyc::swinc_axis_address(int32_t k, int32_t a) { C(axis_characters(k) + a).set(swinc_address(k)); }
void cyc::swinc_trail(int32_t k) { C(kFmtTrail + k).set(")"); }
void cyc::swinc_address_length(int32_t k) { I(kFmtAddressLength + k) = 3; }
bool cyc::step_answered(int32_t k)
{
    return cycle_valid() && (I(kCycleStep) == kStepNone - 1 || swinc()) && !held_elsewhere(k);
}
void cyc::trail_required(int32_t k) { set_L(kFmtTrailRequired + k, swinc()); }
