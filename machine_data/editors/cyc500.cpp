/*
 * Punch cycles (cyc500_), run by the machine tool type editor when PUNCH is chosen: whether
 * CYCLE/AVOID, CYCLE/PUNCH, CYCLE/STEP and CYCLE/SCALOP are valid (I(1425), 1 valid, 2 not
 * valid), how nibbling is output (I(1424): 0 no punch cycles, 1 the postprocessor generates every
 * punch location, 2 the control interpolates, 3 the control interpolates with radius and angle
 * output), the nibble codes (cyc510_) and single punch codes (cyc520_), the circular nibble
 * parameters (the circular interpolation editor, for controls that interpolate), the formats of
 * the nibble parameters, ATANGL and the punch time calculation. I(1647) repeats I(1424) after
 * every run.
 *
 * Formats: radius and angle output uses formats 4, 5, 6 (radius, start angle, delta angle) and
 * 16 (punch diameter), all valid, else format 16 is not valid, unless another setting holds it
 * (holders.h: the constant surface speed's start-up format, CYCLE's bore parameters); an
 * interpolating control uses format 61 (distance between punch centres, I(939)), the others not.
 * A deviation: these validities and I(1647) are derived where the punch cycles' validity, the
 * nibbling type or the machine kind changes (punch_formats and punch_nibbling, rules of
 * consist.cpp) rather than at the end of every run whatever was answered, so that confirming the
 * punch set-up keeps a register made valid or not valid in the output validation. The formats'
 * editors open as before. ATANGL is format 22 (I(900)), whose address becomes C when it is made
 * valid from not valid. While the punch cycles are valid, ATANGL's answer is format 22's
 * validity: no other command takes it.
 *
 * Paired codes: an item of two codes, n and n + 1 (nibble and punch mode on, off and start, G
 * and M), shows both texts in 12 characters each; choosing it edits code n and, when n is then
 * valid, code n + 1 labelled "2ND " and the item text.
 *
 * A menu answered with nothing (a value from a file that marks no item) changes nothing; the
 * punch cycles are then left as they are. L(726) becomes true when the circle centre reference
 * code's edit changed the code (a deviation: not after an edit that leaves it as it was).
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
#include "machine_data/editors/visit.h"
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

constexpr int32_t kValidity = kPunchCyclesValid, kNibbleType = kPunchNibbling;
enum Nibble { kGenerated = 1, kInterpolated = 2, kRadiusAngle = 3 };

bool interpolated() { return I(kNibbleType) == kInterpolated || I(kNibbleType) == kRadiusAngle; }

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

/* After a code item: the code is copied whole into the code its num names. */
void copied(scr::Ctx &c)
{
    const int32_t from = scr::int_value(c, c.it->ref), to = c.it->num;
    ut520_(&from, &to);
}

/* The circle centre reference code edited; L(726) true when the edit changed it. */
void centre_reference(scr::Ctx &c)
{
    const ed::Visit visit;
    edit_code(69, scr::fit(c.it->text, c.screen ? c.screen->width : 50));
    if (visit.changed({ed::codes(69)}))
        md::set_L(726, true);
}

/* The distances between punch centres are shown with the places of format 61, or of format 1
   while the postprocessor generates the punches. */
void distance_decimals(scr::Ctx &c) { c.arg[0] = I(kNibbleType) == kGenerated ? I(kLengthDecimals) : I(kFmtDecimals + 61); }

constexpr scr::Item kNibbleItems[] = {
    scr::code("LINEAR INTERPOLATION NIBBLE G CODE", Int::constant(2)),
    scr::code("CIRCULAR INTERPOLATION CLW NIBBLE G CODE", Int::constant(7)).with(3).then(copied),
    scr::code("CIRCULAR INTERPOLATION CCLW NIBBLE G CODE", Int::constant(8)).with(4).then(copied),
    paired("G CODE(S) TO TURN ON NIBBLE MODE", 59),
    paired("M CODE(S) TO TURN ON NIBBLE MODE", 273),
    paired("G CODE(S) TO TURN OFF NIBBLE MODE", 61),
    paired("M CODE(S) TO TURN OFF NIBBLE MODE", 275),
    paired("G CODE(S) FOR INITIAL PUNCH OF NIBBLE CYCLE", 63),
    paired("M CODE(S) FOR INITIAL PUNCH OF NIBBLE CYCLE", 277),
    scr::real_text("MAXIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLE", Real::dim(42), Int::of(A1)),
    scr::real_text("MINIMUM DISTANCE BETWEEN PUNCH CENTERS FOR NIBBLE", Real::dim(43), Int::of(A1)),
    scr::code("CIRCLE CENTER REFERENCE BLOCK G CODE", Int::constant(69)).acts(centre_reference),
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
    {4, "RADIUS PARAMETER FOR NIBBLING"},
    {5, "CIRCULAR NIBBLING START ANGLE, LINEAR MOTION ANGLE"},
    {6, "CIRCULAR ANGLE, DELTA DEGREES"},
    {16, "PUNCH DIAMETER"},
};

constexpr scr::Menu kAtanglMenu{
    .title = "PUNCH CYCLE PARAMETER ATANGL", .items = kValidItems, .clear = true};
constexpr int32_t kAtangl = 900; /* validity of format 22 */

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
    scr::set_by_menu(kValidityMenu, &I(kValidity));
    if (I(kValidity) == 2) {
        I(kNibbleType) = 0;
        return;
    }
    if (I(kValidity) != 1)
        return;
    if (I(kNibbleType) == 0)
        I(kNibbleType) = kGenerated;
    scr::set_by_menu(kNibbleTypeMenu, &I(kNibbleType));

    scr::run(kParameters);

    if (I(kNibbleType) == kRadiusAngle) {
        for (const Titled &f : kRadiusAngleFormats)
            scr::edit_format(f.k, f.title);
        md::set_L(725, scr::ask_yes_no("WILL TOOL BE DRIVEN TANGENT TO THE PART GEOMETRY?",
                                       md::Lt(725), true));
    }
    if (interpolated())
        scr::edit_format(61, "DISTANCE PARAMETER BETWEEN NIBBLE PUNCH CENTERS");

    const int32_t was = I(kAtangl);
    switch (scr::choose(kAtanglMenu, was == 1 || was == 2 ? was : 0)) {
    case 1:
        if (was == 2)
            md::C(kFmtAddress + 22).set("C");
        scr::edit_format(22, "ATANGL FORMAT DEFINITION");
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

void ed::punch_formats()
{
    if (!punch_cycles())
        return;
    const int32_t type = I(kNibbleType);
    if (type == kRadiusAngle) {
        for (int32_t v : {882, 883, 884, 894}) /* formats 4, 5, 6, 16 */
            I(v) = 1;
    } else if ((type == kGenerated || type == kInterpolated) && hold::holder(16, hold::By::punch).empty()) {
        I(kFmtValid + 16) = 2; /* no punch diameter; another holder keeps it */
    }
    if (type >= kGenerated && type <= kRadiusAngle)
        I(kFmtValid + 61) = interpolated() ? 1 : 2;
}

void ed::punch_nibbling() { I(1647) = I(kNibbleType); }
