/*
 * Punch cycles (cyc500_), run by the machine tool type editor when PUNCH is chosen: whether
 * CYCLE/AVOID, CYCLE/PUNCH, CYCLE/STEP and CYCLE/SCALOP are valid (I(1425), 1 valid, 2 not
 * valid), how nibbling is output (I(1424): 0 no punch cycles, 1 the postprocessor generates every
 * punch location, 2 the control interpolates, 3 the control interpolates with radius and angle
 * output; offered as 1 while it is 0), the nibble codes (cyc510_) and single punch codes
 * (cyc520_), the circular nibble parameters (the circular interpolation editor, for controls that
 * interpolate), the formats of the nibble parameters, ATANGL and the punch time calculation.
 *
 * What the answers imply is derived by rules (consist.cpp) on a punch: the punch cycles not valid
 * have no nibbling (I(1424) 0); I(1647) repeats I(1424); while the punch cycles are valid, radius
 * and angle output has formats 4, 5, 6 (radius, start angle, delta angle) and 16 (punch diameter)
 * valid, the other types format 16 not valid (the rule of format 16, cycles.h), an interpolating
 * control format 61 (distance between punch centres) valid, the others not; and the nibble
 * circular codes 7 and 8 are copied whole into the circular interpolation codes 3 and 4. ATANGL is
 * format 22, whose validity I(900) is ATANGL's answer while the punch cycles are valid (no other
 * command takes it then); made valid from not valid, its address becomes C.
 *
 * Paired codes: an item of two codes, n and n + 1 (nibble and punch mode on, off and start, G
 * and M), shows both texts in 12 characters each; choosing it edits code n and, when n is then
 * valid, code n + 1 labelled "2ND " and the item text.
 *
 * A menu answered with nothing (a value from a file that marks no item) changes nothing; the
 * punch cycles are then left as they are. L(726) becomes true when the circle centre reference
 * code's edit changed the code.
 */
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine_data/editors/cycles.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/editors.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/model/holders.h"
#include "machine_data/editors/motion.h"
#include "machine_data/editors/consist.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"

using namespace md::names;

namespace {

using scr::edit_code;

using md::I;
using scr::A1;
using scr::Int;
using scr::Real;

enum Nibble { kGenerated = 1, kInterpolated = 2, kRadiusAngle = 3 };

bool interpolated() { return I(kPunchNibbling) == kInterpolated || I(kPunchNibbling) == kRadiusAngle; }

std::string code_text(int32_t n, int w)
{
    std::string t(static_cast<size_t>(w), ' ');
    ut490_(&n, t.data(), w);
    return t;
}

/* ---- nibble and single punch codes ----------------------------------------------------------- */

constexpr int kPairedText = 12;

std::string paired_value(scr::Ctx &c)
{
    const int32_t n = c.showing->num;
    return code_text(n, kPairedText) + code_text(n + 1, kPairedText);
}

void paired_edit(scr::Ctx &c)
{
    const int32_t n = c.it->num;
    edit_code(n, c.it->text);
    if (I(kCodeValid + n) == 1)
        edit_code(n + 1, "2ND " + std::string(c.it->text));
}

/* Codes n and n + 1 in one item. */
constexpr scr::Item paired(std::string_view text, int32_t n)
{
    return scr::shown(text, paired_value, paired_edit).with(n);
}

/* The circle centre reference code edited; L(726) true when the edit changed it. */
void centre_reference(scr::Ctx &c)
{
    std::string before;
    ed::append_values(ed::codes(kCircleCentreCode), before);
    edit_code(kCircleCentreCode, scr::fit(c.it->text, c.screen ? c.screen->width : 50));
    std::string after;
    ed::append_values(ed::codes(kCircleCentreCode), after);
    if (after != before)
        md::set_L(kCircleCentreBlock, true);
}

/* The distances between punch centres are shown with the places of format 61, or of format 1
   while the postprocessor generates the punches. */
void distance_decimals(scr::Ctx &c)
{
    c.arg[0] = I(kPunchNibbling) == kGenerated ? I(kLengthDecimals) : I(kFmtDecimals + kNibbleDistanceFormat);
}

constexpr scr::Item kNibbleItems[] = {
    scr::code("LINEAR INTERPOLATION NIBBLE G CODE", Int::constant(2)),
    scr::code("CIRCULAR INTERPOLATION CLW NIBBLE G CODE", Int::constant(kNibbleClwCode)),
    scr::code("CIRCULAR INTERPOLATION CCLW NIBBLE G CODE", Int::constant(kNibbleCclwCode)),
    paired("G CODE(S) TO TURN ON NIBBLE MODE", 59),
    paired("M CODE(S) TO TURN ON NIBBLE MODE", 273),
    paired("G CODE(S) TO TURN OFF NIBBLE MODE", 61),
    paired("M CODE(S) TO TURN OFF NIBBLE MODE", 275),
    paired("G CODE(S) FOR INITIAL PUNCH OF NIBBLE CYCLE", 63),
    paired("M CODE(S) FOR INITIAL PUNCH OF NIBBLE CYCLE", 277),
    scr::real_text("MAXIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLE", Real::dim(42), Int::of(A1)),
    scr::real_text("MINIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLE", Real::dim(43), Int::of(A1)),
    scr::code("CIRCLE CENTER REFERENCE BLOCK G CODE", Int::constant(kCircleCentreCode)).acts(centre_reference),
    scr::exit_item(),
};
constexpr scr::Screen kNibbleCodes{.title = "", .items = kNibbleItems, .before = distance_decimals};

constexpr scr::Item kSinglePunchItems[] = {
    paired("G CODE(S) TO PUNCH SINGLE HOLE", 65),
    paired("M CODE(S) TO PUNCH SINGLE HOLE", 279),
    paired("G CODE(S) TO POSITION AND DONT PUNCH", 67),
    paired("M CODE(S) TO POSITION AND DONT PUNCH", 281),
    scr::exit_item(),
};
constexpr scr::Screen kSinglePunch{.title = "", .items = kSinglePunchItems};

/* ---- the punch cycle menus ------------------------------------------------------------------- */

constexpr std::string_view kValidItems[] = {"VALID", "NOT VALID"};
constexpr scr::Menu kValidityMenu{
    .title = "PUNCH CYCLES AVOID,PUNCH,STEP,SCALOP", .items = kValidItems, .clear = true};

constexpr std::string_view kNibbleTypeItems[] = {
    "POSTPROCESSOR GENERATES ALL PUNCH LOCATIONS",
    "CONTROL INTERPOLATES TO PROGRAMMED CL POSITION",
    "CONTROL INTERPOLATES TO PROGRAMMED CL POSITION    OUTPUT IS RADIUS,ANGLE (AMADA)",
};
constexpr scr::Menu kNibbleTypeMenu{.title = "NIBBLE (CYCLE/STEP,CYCLE/SCALOP) OUTPUT TYPE",
                                    .items = kNibbleTypeItems,
                                    .clear = true,
                                    .width = 85};

void nibble_codes(scr::Ctx &c)
{
    cyc510_(c.it->text.data(), scr::ftn_len(c.it->text));
}
void single_punch_codes(scr::Ctx &c)
{
    cyc520_(c.it->text.data(), scr::ftn_len(c.it->text));
}

constexpr scr::Item kNibbleParameters =
    scr::sub("NIBBLE (CYCLE/STEP,CYCLE/SCALOP) PARAMETERS", nibble_codes);
constexpr scr::Item kSinglePunchParameters =
    scr::sub("SINGLE PUNCH (CYCLE/PUNCH) PARAMETERS", single_punch_codes);
constexpr scr::Item kParametersGenerated[] = {kNibbleParameters, kSinglePunchParameters,
                                              scr::exit_item()};
constexpr scr::Item kParametersInterpolated[] = {
    kNibbleParameters,
    kSinglePunchParameters,
    scr::sub("CIRCULAR INTERPOLATION NIBBLE PARAMETERS", mot220_),
    scr::exit_item(),
};
std::span<const scr::Item> parameter_items(scr::Ctx &)
{
    if (interpolated())
        return kParametersInterpolated;
    return kParametersGenerated;
}
constexpr scr::Screen kParameters{.title = "PUNCH CYCLES PARAMETERS DEFINITION",
                                  .items = kParametersGenerated,
                                  .dflt = scr::after_choice(1),
                                  .plain = true,
                                  .pick = parameter_items};

/* Radius and angle output: the formats of radius, angles and punch diameter. */
struct Titled {
    int32_t k;
    std::string_view title;
};
constexpr Titled kRadiusAngleFormats[] = {
    {kNibbleRadiusFormat, "RADIUS PARAMETER FOR NIBBLING"},
    {kNibbleRadiusFormat + 1, "CIRCULAR NIBBLING START ANGLE, LINEAR MOTION ANGLE"},
    {kNibbleRadiusFormat + 2, "CIRCULAR ANGLE, DELTA DEGREES"},
    {kBoreFormat, "PUNCH DIAMETER"},
};

constexpr scr::Menu kAtanglMenu{
    .title = "PUNCH CYCLE PARAMETER ATANGL", .items = kValidItems, .clear = true};
constexpr int32_t kAtangl = kFmtValid + kModifierFormat; /* ATANGL's validity, format 22's */

constexpr scr::Shown kFeedTexts[] = {{1, "RAPID FEED RATE"}, {2, "PROGRAMMED FEED RATE"}};
constexpr scr::Map kFeed{kFeedTexts, ""};

std::string hits_value(scr::Ctx &)
{
    std::string t(24, ' ');
    ut110_(&I(1708), t.data(), scr::ftn_len(t));
    return t;
}

constexpr scr::Item kTimeItems[] = {
    scr::toggle("FEED RATE USED FOR POSITIONING TIME CALCULATIONS", Int(1707),
                scr::Step::three_minus, kFeed),
    scr::number("NUMBER OF HITS PER MINUTE", Int(1708)).shows(hits_value),
    scr::exit_item(),
};
constexpr scr::Screen kTime{.title = "PUNCH TIME CALCULATION PARAMETERS", .items = kTimeItems};

} // namespace

extern "C" {

void cyc500_(void)
{
    scr::set_by_menu(kValidityMenu, &I(kPunchCyclesValid));
    if (I(kPunchCyclesValid) != 1)
        return;
    const int32_t offered = I(kPunchNibbling) == 0 ? kGenerated : I(kPunchNibbling);
    const int sel = scr::choose(kNibbleTypeMenu, offered);
    if (sel != 0)
        I(kPunchNibbling) = sel;

    scr::run(kParameters);

    if (I(kPunchNibbling) == kRadiusAngle) {
        for (const Titled &f : kRadiusAngleFormats)
            scr::edit_format(f.k, f.title);
        md::set_L(kPunchTangent, scr::ask_yes_no("WILL TOOL BE DRIVEN TANGENT TO THE PART GEOMETRY?",
                                                 md::Lt(kPunchTangent), true));
    }
    if (interpolated())
        scr::edit_format(kNibbleDistanceFormat, "DISTANCE PARAMETER BETWEEN NIBBLE PUNCH CENTERS");

    const int32_t was = I(kAtangl);
    switch (scr::choose(kAtanglMenu, was == 1 || was == 2 ? was : 0)) {
    case 1:
        if (was == 2)
            md::C(kFmtAddress + kModifierFormat).set("C");
        scr::edit_format(kModifierFormat, "ATANGL FORMAT DEFINITION");
        I(kAtangl) = 1;
        break;
    case 2: I(kAtangl) = 2; break;
    default: break;
    }

    scr::run(kTime);
}

void cyc510_(const char *title, md_ftnlen title_len) { scr::run(kNibbleCodes, scr::ftn_text(title, title_len)); }
void cyc520_(const char *title, md_ftnlen title_len) { scr::run(kSinglePunch, scr::ftn_text(title, title_len)); }

} // extern "C"

/* ---- the rules ------------------------------------------------------------------------------- */

bool cyc::punch_cycles_not_valid() { return is_punch() && I(kPunchCyclesValid) == 2; }
void cyc::no_nibbling() { I(kPunchNibbling) = 0; }
bool cyc::on_a_punch() { return is_punch(); }
void cyc::nibbling_copy() { I(kNibblingCopy) = I(kPunchNibbling); }
bool cyc::nibbling_answered()
{
    return punch_cycles() && I(kPunchNibbling) >= kGenerated && I(kPunchNibbling) <= kRadiusAngle;
}
void cyc::distance_format() { I(kFmtValid + kNibbleDistanceFormat) = interpolated() ? 1 : 2; }
