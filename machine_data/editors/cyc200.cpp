/*
 * Canned cycle parameters (cyc200_, item 1 of the CYCLE command's menu): how a canned cycle's
 * positioning, rapid clearance point (RAPTO), feed depth (FEDTO), retract plane (RTRCTO), CAM,
 * dwell, step increments, bore parameters, spindle axis, rotary moves, cycle cancel and feed
 * rate placement are written. One small editor per parameter, cyc300_ to cyc430_, each a menu
 * or two and the word-address formats the answer makes valid.
 *
 * An answer writes what it derives only when it changes what it derives from: a parameter's
 * output type answered as it stands leaves its format's validity, the automatic retract group 9,
 * the SWINC step addresses and the format's address characters as they are, so that a register
 * the user set valid or not valid in the output validation stays so until the answer changes.
 * The formats' validities are also rules (derive_parameter_format, consist.h) whose sources are
 * CYCLE's validity and the parameter's type, so that CYCLE turning valid or not valid anywhere
 * decides them too (cyc100.cpp).
 *
 * Output types: FEDTO I(55..91), RAPTO I(92..128) and RTRCTO I(1429..1465) are arrays of 37
 * values that an answer sets whole; the second element (I(56), I(93), I(1430)) is read as the
 * current type. The old single RTRCTO type I(129) of older data is spread into its array when
 * the data are upgraded or a file is made (a rule, spread_old_rtrcto_type), not at the first entry
 * into the parameters, where it used to be (a deviation), since entering and leaving changes nothing; an
 * RTRCTO answer that changes the type marks the old type done (-1) too.
 *
 * Spindle axis exchange: the formats of RAPTO (10), FEDTO (11), RTRCTO (12), the step increment
 * (13) and its modifier (14) take their address characters from the spindle axis I(1079) (1 X,
 * 2 Y, 3 Z): each axis keeps its own five characters (C(311..313), C(308..310), C(314..316),
 * C(342..344), C(345..347) for X, Y, Z). A format's editor works on the current axis's characters
 * (loaded into the format's address) and an edit that changes them stores them back there; the
 * format keeps them when the parameter's answer changed, and an edit that keeps them after an
 * answer that kept the parameter leaves the format's own address as it was. Both only while
 * I(1079) is 1 to 3, so a value from a file that names no axis reaches no other entry. The step
 * format of SWINC controls gets "(TD" and "(FI" with a trailing ")" instead when the step answer
 * changes to it.
 *
 * Formats held by another setting (holders.h): a four-axis wire EDM's wire height in format 14,
 * the constant surface speed's start-up radius or diameter (format I(683), 10 by default) and
 * maximum RPM (format 12), a punch's punch diameter in format 16. An answer that leaves a
 * parameter out makes its format not valid only while nothing else holds it; an answer that
 * outputs a parameter in a held format leaves the format whole (validity, address, trailing
 * characters, the per-axis characters) with a line saying so, and opens no format editor for it.
 * Leaving the spindle axis screens loads the address of no held format, and loads none at all
 * unless the axis or its characters were changed there.
 *
 * The canned cycle dwell keeps its digits in the seconds format of the dwell, I(1022) and
 * I(1023), which its limits screen reads. A deviation: they used to be copied into format 30 too; but
 * format 30 is the working copy through which DELAY edits its seconds, revolutions or inverse
 * time format (dly100.cpp), and the copy made a DELAY in revolutions or inverse time go out and
 * be listed with the seconds' digits. The dwell answer leaves format 30 to DELAY.
 *
 * The parameter screen marks the item after the last choice, passing over the toggle of the feed
 * rate before the cycle block (L(839)): empty answers walk it to ENTRY COMPLETE without flipping
 * it.
 *
 * Every menu marks the current choice; a menu answered with nothing (a value from a file that
 * marks no item) changes nothing and leaves its editor. The RTRCTO menu is asked until an answer
 * confirms the type it was shown with; within one call its automatic retract G code screen and
 * its format editor are shown once each, while the validities the type decides follow every
 * answer that changes it (type 1 again after another type makes format 12 not valid and group 9
 * valid again).
 */
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine_data/editors/commands.h"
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

constexpr int32_t kFedtoTypes = 55, kRaptoTypes = 92, kRtrctoTypes = 1429;
constexpr int kTypeCount = 37;

/* An output type array set whole to v; returns whether the answer changed its current type. */
bool set_types(int32_t first, int32_t v)
{
    if (I(first + 1) == v)
        return false;
    for (int i = 0; i < kTypeCount; ++i)
        I(first + i) = v;
    return true;
}

constexpr int32_t kRapto = 10, kFedto = 11, kRtrcto = 12, kStep = 13, kModifier = 14;

/* The entry before the X character of format k's per-axis characters (k = 10..14). */
int32_t axis_characters(int32_t k)
{
    switch (k) {
    case kRapto: return 310;
    case kFedto: return 307;
    case kRtrcto: return 313;
    case kStep: return 341;
    default: return 344; /* the step modifier */
    }
}

bool spindle_axis() { return I(kCycleSpindleAxis) >= 1 && I(kCycleSpindleAxis) <= 3; }

void store_axis(int32_t k)
{
    if (spindle_axis())
        C(axis_characters(k) + I(kCycleSpindleAxis)).set(C(kFmtAddress + k).view());
}

/* Format k (10..14) edited with the spindle axis exchange: its editor shows the current axis's
   characters, and an edit that changes them stores them back for the axis. The format keeps them
   when the parameter's answer changed (turned it on, say); an edit that keeps them after an answer
   that kept the parameter leaves the format's own address (and its length) as it was. */
void edit_exchanged(int32_t k, std::string_view title, bool answered_anew)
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
    if (answered_anew)
        return;
    C(kFmtAddress + k).set(own);
    I(kFmtAddressLength + k) = own_length;
}

/* Format k is output by another setting than its cycle parameter. */
bool held_elsewhere(int32_t k) { return !hold::holder(k, hold::By::cycle).empty(); }

/* A parameter left out of the cycle by an answer that changed it: its format k not valid, unless
   another setting outputs it. Returns whether it was made not valid. */
bool parameter_off(int32_t k, bool changed)
{
    if (!changed || held_elsewhere(k))
        return false;
    I(kFmtValid + k) = 2;
    return true;
}

/* A parameter output in its format k: the format is its own to edit, and valid for it when the
   answer changed the parameter. False, changing nothing and saying so, while another setting
   holds the format. */
bool parameter_on(int32_t k, bool changed)
{
    if (!hold::may_take(k, hold::By::cycle))
        return false;
    if (changed)
        I(kFmtValid + k) = 1;
    return true;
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
enum Rapto { kRaptoNotOutput = 2, kRaptoTimeOnly = 5, kRaptoCompensation = 6 };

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
constexpr int32_t kRetractGroup = 3382; /* functional group 9, the automatic retract G codes */

constexpr scr::Item kRetractCodeItems[] = {
    scr::code("G CODE WHEN RTRCTO,AUTO IS PROGRAMMED", Int::constant(118)),
    scr::code("G CODE WHEN RTRCTO,AUTO IS NOT PROGRAMMED", Int::constant(119)),
    scr::exit_item(),
};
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

/* SWINC controls: the step formats as "(TD...)" and "(FI...)". */
struct Swinc {
    int32_t k;
    std::string_view address, title;
};
constexpr Swinc kSwinc[] = {{kStep, "(TD", "FEED INCREMENT FOR CYCLE/DRILL,DEEP,STEP,N"},
                            {kModifier, "(FI", "FEED INCREMENT FOR CYCLE/DRILL,BRKCHP,STEP,N"}};

constexpr std::string_view kBoreItems[] = {"NOT TAPE CONTROLLED",
                                           "OUTPUT WORD ADDRESS IN CYCLE BLOCK"};
constexpr scr::Menu kNodrag{
    .title = "     NODRAG ORIENT OUTPUT TYPE", .items = kBoreItems, .stores = kZeroOne};
constexpr scr::Menu kBack{
    .title = "     BORE/BACK PARAMETER OUTPUT TYPE", .items = kBoreItems, .stores = kZeroOne};
constexpr int32_t kNodragType = 956, kBackType = 957, kBoreFormat = 16;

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
int32_t item_format(int k) { return kRapto + (k - 1) % 5; }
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

/* The five formats take the characters of the current spindle axis, but for a format that
   another setting holds. */
void load_axis_characters()
{
    if (spindle_axis())
        for (int32_t k = kRapto; k <= kModifier; ++k)
            if (!held_elsewhere(k))
                C(kFmtAddress + k).set(C(axis_characters(k) + I(kCycleSpindleAxis)).view());
}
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

/* The bore parameters share format 16: it stays valid while either one is output. */
void bore_parameter(const scr::Menu &menu, int32_t type, int32_t other, std::string_view title)
{
    const int32_t was = I(type);
    if (scr::set_by_menu(menu, &I(type)) == 0)
        return;
    const bool changed = I(type) != was;
    if (I(type) == 1) {
        if (parameter_on(kBoreFormat, changed))
            scr::edit_format(kBoreFormat, title);
    } else if (I(type) == 0 && I(other) == 0) {
        parameter_off(kBoreFormat, changed);
    }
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
    const int32_t entry = I(kRaptoTypes + 1);
    int sel = 0;
    for (;;) {
        const std::string value =
            scr::real_string(R(1214), kCompensationDecimals, kCompensationValue);
        const std::string last = std::string(kCompensationText) + value;
        std::vector<std::string_view> items(std::begin(kRaptoItems), std::end(kRaptoItems));
        items.push_back(last);
        sel = choose_type(kRaptoTitle, items, entry);
        if (sel == 0)
            return;
        set_types(kRaptoTypes, sel - 1);
        if (sel != kRaptoCompensation)
            break;
        R(1214) = scr::ask_real_text(std::string_view(last).substr(0, kCompensationPrompt),
                                     scr::prompt_real(R(1214), kCompensationDecimals, kCompensationValue));
    }
    const bool changed = I(kRaptoTypes + 1) != entry;
    if (sel == kRaptoNotOutput || sel == kRaptoTimeOnly) {
        parameter_off(kRapto, changed);
        return;
    }
    if (parameter_on(kRapto, changed))
        edit_exchanged(kRapto, "     RAPTO OUTPUT FORMATS", changed);
}

void cyc320_(void)
{
    const int sel =
        choose_type("   FEED DEPTH PARAMETER (FEDTO) OUTPUT TYPE", kFedtoItems, I(kFedtoTypes + 1));
    if (sel == 0)
        return;
    const bool changed = set_types(kFedtoTypes, sel - 1);
    if (sel == kFedtoTimeOnly) {
        parameter_off(kFedto, changed);
        return;
    }
    if (parameter_on(kFedto, changed))
        edit_exchanged(kFedto, "FEED TO DEPTH PARAMETER", changed);
    scr::run(kFedtoModality);
}

void cyc330_(void)
{
    bool codes_shown = false, format_edited = false;
    for (;;) {
        const int32_t current = I(kRtrctoTypes + 1);
        const int sel =
            choose_type(" RETRACTION CLEARANCE PLANE (RTRCTO) OUTPUT TYPE", kRtrctoItems, current);
        if (sel == 0)
            return;
        const int32_t type = sel - 1;
        const bool changed = set_types(kRtrctoTypes, type);
        if (changed && I(kRtrctoTypeOld) >= 0)
            I(kRtrctoTypeOld) = -1; /* the array holds the answer now */
        if (type == 0 || type == 5) {
            if (changed)
                I(kRetractGroup) = 0;
            parameter_off(kRtrcto, changed);
        } else if (type == 1) {
            parameter_off(kRtrcto, changed);
            if (changed)
                I(kRetractGroup) = 1;
            if (!codes_shown) {
                codes_shown = true;
                scr::run(kRetractCodes);
            }
        } else {
            if (changed)
                I(kRetractGroup) = 0;
            if (format_edited) {
                if (changed && !held_elsewhere(kRtrcto))
                    I(kFmtValid + kRtrcto) = 1;
            } else {
                format_edited = true;
                if (parameter_on(kRtrcto, changed))
                    edit_exchanged(kRtrcto, "     RTRCTO OUTPUT FORMATS", changed);
            }
        }
        if (!changed)
            return;
    }
}

void cyc335_(void)
{
    constexpr int32_t kCamWord = 1646, kCamFormat = 58;
    const ed::Visit visit;
    const bool valid = cmd::word_valid("CAM", kCamWord);
    if (visit.turned(kCamWord))
        I(kFmtValid + kCamFormat) = valid ? 1 : 2;
    if (!valid)
        return;
    scr::edit_format(kCamFormat, "     CAM OUTPUT FORMATS");
    scr::run(kCamModality);
}

void cyc340_(void)
{
    constexpr int32_t kDwellFormat = 15;
    const int32_t was = I(kCycleDwell);
    const int sel = scr::set_by_menu(kDwell, &I(kCycleDwell));
    if (sel == 0)
        return;
    const bool changed = I(kCycleDwell) != was;
    if (sel != 2) {
        parameter_off(kDwellFormat, changed);
        return;
    }
    if (parameter_on(kDwellFormat, changed))
        scr::edit_format(kDwellFormat, "     DWELL OUTPUT FORMATS");
    dly::seconds_limits();
}

void cyc350_(void)
{
    const int32_t was = I(kCycleStep);
    const int sel = scr::set_by_menu(kStepMenu, &I(kCycleStep));
    const bool changed = I(kCycleStep) != was;
    switch (sel) {
    case kStepNone:
        /* the SWINC trailing ")" goes with the format, unless another setting outputs it */
        for (int32_t k : {kStep, kModifier})
            if (parameter_off(k, changed))
                set_L(kFmtTrailRequired + k, false);
        return;
    case kStepOnly:
    case kStepAndModifier: {
        const bool step = parameter_on(kStep, changed);
        const bool modifier = sel == kStepAndModifier && parameter_on(kModifier, changed);
        if (sel == kStepOnly)
            parameter_off(kModifier, changed);
        if (step)
            edit_exchanged(kStep, "FEED INCREMENT (STEP) FORMAT", changed);
        if (modifier)
            edit_exchanged(kModifier, "FEED INCREMENT MODIFIER (STEP) FORMAT", changed);
        scr::run(kStepModality);
        return;
    }
    case kStepSwinc:
        for (const Swinc &f : kSwinc) {
            if (!parameter_on(f.k, changed))
                continue;
            if (changed) {
                C(kFmtAddress + f.k).set(f.address);
                C(kFmtTrail + f.k).set(")");
                I(kFmtAddressLength + f.k) = 3;
                set_L(kFmtTrailRequired + f.k, true);
                scr::edit_format(f.k, f.title);
                store_axis(f.k);
            } else {
                edit_exchanged(f.k, f.title, false);
            }
        }
        return;
    default: return;
    }
}

void cyc370_(void)
{
    bore_parameter(kNodrag, kNodragType, kBackType, "     NODRAG ORIENT OUTPUT FORMATS");
}

void cyc380_(void)
{
    bore_parameter(kBack, kBackType, kNodragType, "     BORE/BACK PARAMETER OUTPUT FORMATS");
}

void cyc410_(void)
{
    const ed::Visit visit;
    scr::run(kAxisValidity);
    scr::run(kCharacters);
    /* leaving: the formats take the characters of the axis, when the axis or they were changed */
    if (visit.changed({ed::ints(kCycleSpindleAxis), ed::ints(kCycleAxisValid + 1, kCycleAxisValid + 3),
                       ed::texts(308, 316), ed::texts(342, 347)}))
        load_axis_characters();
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
    case kRapto: {
        const int32_t t = I(kRaptoTypes + 1);
        return t != kRaptoNotOutput - 1 && t != kRaptoTimeOnly - 1;
    }
    case kFedto: return I(kFedtoTypes + 1) != kFedtoTimeOnly - 1;
    case kRtrcto: {
        const int32_t t = I(kRtrctoTypes + 1);
        return t >= 2 && t <= 4;
    }
    case kStep: return I(kCycleStep) >= kStepOnly - 1 && I(kCycleStep) <= kStepSwinc - 1;
    case kModifier: return I(kCycleStep) == kStepAndModifier - 1 || I(kCycleStep) == kStepSwinc - 1;
    case 15: return I(kCycleDwell) == 1;
    case kBoreFormat: return I(kNodragType) == 1 || I(kBackType) == 1;
    default: return false;
    }
}

} // namespace

void cyc::derive_parameter_format(int32_t k)
{
    if (k < kRapto || k > kBoreFormat || held_elsewhere(k))
        return;
    I(kFmtValid + k) = I(kCycleValid) == 1 && parameter_output(k) ? 1 : 2;
}

void cyc::spread_old_rtrcto_type()
{
    const int32_t old = I(kRtrctoTypeOld);
    if (old < 0)
        return;
    bool held = true;
    for (int i = 0; i < kTypeCount; ++i)
        held = held && I(kRtrctoTypes + i) == old;
    if (held)
        return;
    for (int i = 0; i < kTypeCount; ++i)
        I(kRtrctoTypes + i) = old;
    I(kRtrctoTypeOld) = -1;
}
