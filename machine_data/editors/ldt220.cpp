/*
 * The ADJUST editor (ldt220_), shared by the TURRET and LOAD command editors: how the tool
 * length adjustment goes out.
 *
 * The ADJUST validity asked is TURRET's I(643) on a lathe and LOAD's I(717) on every other
 * machine; the answer is stored there. Rules (consist.h, turret.h) give it to every other entry
 * that holds it (the other of I(643) and I(717), I(720), I(721), I(652)); ADJUST not valid gives
 * its validity to the OFF words I(651), I(718) and the selectors I(1121..1125), I(719), makes the
 * offset register code combined (I(905) = 2) and switches off L(446), L(465) and L(443).
 *
 * Otherwise the code type screen: the "ON" code is an offset register, a register and a G code,
 * or a G code only (I(1469), from which L(446) follows). A register type edits the adjust format
 * 27 and the register parameters (I(905) follows L(465)); a G code type the three G code
 * selectors PLUS, MINUS and ON (their copies I(653), I(718), I(654) and I(719) follow them). The
 * "OFF" code has its own validity (I(1121), which I(651) follows, and I(718) while no G code screen
 * is reachable) and type (I(1470)) with a register value R(48) and the G code 209.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/menu.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using scr::Int;

constexpr int32_t kAdjustFormat = 27;

constexpr scr::Shown kTypeTexts[] = {{1, "OFFSET REG ONLY"}, {2, "OFFSET REG + G CODE"}, {3, "G CODE ONLY"}};
constexpr scr::Map kType{kTypeTexts, ""};
constexpr std::string_view kTypeItems[] = {"OFFSET REGISTER ONLY", "OFFSET REGISTER AND G CODE", "G CODE ONLY"};
constexpr scr::Menu kOnTypeMenu{.title = "ADJUST,ON or \"n\" CODE TYPE", .items = kTypeItems, .clear = true};
constexpr scr::Menu kOffTypeMenu{.title = "ADJUST,OFF CODE TYPE", .items = kTypeItems, .clear = true};

constexpr scr::Shown kYesNoTexts[] = {{1, "YES"}, {0, "NO"}};
constexpr scr::Map kYesNo{kYesNoTexts, ""};

/* ---- offset register ---------------------------------------------------------------------- */

void combined(scr::Ctx &)
{
    md::set_L(465, scr::ask_yes_no("OFFSET REG CODE COMBINED WITH TOOL CODE?", Lt(kAdjustWithTool), false));
    if (Lt(kAdjustWithTool))
        md::set_L(466, scr::ask_yes_no("IS TOOL CODE ON LEFT IN COMBINED CODE?", Lt(kToolOnLeft), false));
}

constexpr scr::Item kRegisterItems[] = {
    scr::sub("OFFSET REG CODE COMBINED WITH TOOL CODE?", combined, scr::Log(kAdjustWithTool), kYesNo),
    scr::real("MAXIMUM OFFSET REGISTER NUMBER", scr::Real(kAdjustMax), Int::constant(0)),
    scr::real("MINIMUM OFFSET REGISTER NUMBER", scr::Real(kAdjustMin), Int::constant(0)),
    scr::exit_item(),
};
constexpr scr::Screen kRegister{
    .title = "     ADJUST OFFSET REGISTER PARAMETERS", .items = kRegisterItems, .dflt = scr::always(4)};

/* ---- G codes -------------------------------------------------------------------------------- */

constexpr scr::Item kGCodeItems[] = {
    scr::selector("G CODE ADJUST PLUS", Int(kAdjustPlusWord), Int::constant(206), "PLUS"),
    scr::selector("G CODE ADJUST MINUS", Int(kAdjustMinusWord), Int::constant(207), "MINUS"),
    scr::selector("G CODE ADJUST ON OR DEFAULT", Int(kAdjustOnWord), Int::constant(208), "ON"),
    scr::exit_item(),
};
constexpr scr::Screen kGCodes{.title = "     ADJUST G CODES", .items = kGCodeItems, .dflt = scr::always(4)};

void on_type(scr::Ctx &)
{
    scr::set_by_menu(kOnTypeMenu, &I(kAdjustOnType));
    scr::Ctx c;
    if (I(kAdjustOnType) == 1 || I(kAdjustOnType) == 2) {
        scr::edit_format(kAdjustFormat, "     FORMAT FOR ADJUST CODE");
        scr::run(kRegister, c);
    }
    if (I(kAdjustOnType) == 2 || I(kAdjustOnType) == 3)
        scr::run(kGCodes, c);
}

/* ---- OFF ------------------------------------------------------------------------------------- */

bool off_register(scr::Ctx &) { return I(kAdjustOffType) != 3; }
bool off_g_code(scr::Ctx &) { return I(kAdjustOffType) != 1; }

constexpr scr::Item kOffItems[] = {
    scr::real_text("ADJUST,OFF OFFSET REG CODE", scr::Real(kAdjustOffRegister), Int::constant(0)).only_if(off_register),
    scr::selector("ADJUST,OFF G CODE", Int(kAdjustOffWord), Int::constant(209), "OFF").only_if(off_g_code),
    scr::exit_item(),
};
constexpr scr::Screen kOff{.title = "ADJUST CODE TYPE FOR \"OFF\"", .items = kOffItems, .dflt = scr::always(3)};

void off_type(scr::Ctx &)
{
    if (!cmd::word_valid("OFF", kAdjustOffWord))
        return;
    scr::set_by_menu(kOffTypeMenu, &I(kAdjustOffType));
    scr::run(kOff);
}

std::string off_shown(scr::Ctx &)
{
    if (I(kAdjustOffWord) == 2)
        return "NOT VALID";
    if (I(kAdjustOffWord) == 3)
        return "IGNORE";
    return std::string(scr::map_text(kType, I(kAdjustOffType)));
}

constexpr scr::Item kTypeItemsOfScreen[] = {
    scr::sub("ADJUST CODE TYPE FOR \"ON\" or \"n\"", on_type, Int(kAdjustOnType), kType),
    scr::sub("ADJUST CODE TYPE FOR \"OFF\"", off_type, off_shown),
    scr::yes_no("SHOULD ADJUST CODE BE HELD FOR Z MOTION?", scr::Log(kAdjustHeldForZ)).cleared(),
    scr::exit_item(),
};
constexpr scr::Screen kAdjust{.title = "     ADJUST CODE TYPE", .items = kTypeItemsOfScreen, .dflt = scr::always(4)};

bool g_code_type() { return I(kAdjustOnType) == 2 || I(kAdjustOnType) == 3; }

} // namespace

extern "C" void ldt220_(void)
{
    int32_t v = adjust_word();
    const std::string word = "ADJUST";
    const int width = static_cast<int>(word.size());
    valid_(word.data(), &v, &width);
    I(is_lathe() ? kTurretAdjustWord : kLoadAdjustWord) = v;
    if (v != 1)
        return;
    scr::run(kAdjust);
}

/* ---- the rules ------------------------------------------------------------------------------- */

bool turret::adjust_reachable_on_lathe() { return adjust_reachable() && is_lathe(); }
bool turret::adjust_reachable_off_lathe() { return adjust_reachable() && !is_lathe(); }
bool turret::adjust_not_valid() { return adjust_reachable() && adjust_word() != 1; }

bool turret::adjust_g_codes() { return adjust_reachable() && adjust_word() == 1 && g_code_type(); }
void turret::load_plus_or_off_word()
{
    const int32_t v = adjust_word();
    I(kLoadOffWord) = v != 1 ? v : g_code_type() ? I(kAdjustPlusWord) : I(kAdjustOffWord);
}
bool turret::minus_word_derived() { return adjust_reachable() && (adjust_word() != 1 || g_code_type()); }
void turret::load_minus_word()
{
    const int32_t v = adjust_word();
    I(kLoadMinusWord) = v == 1 ? I(kAdjustMinusWord) : v;
}

void turret::adjust_by_g_code() { md::set_L(kAdjustByGCode, adjust_word() == 1 && I(kAdjustOnType) != 1); }

bool turret::register_combination_derived()
{
    return adjust_reachable() && (adjust_word() != 1 || I(kAdjustOnType) == 1 || I(kAdjustOnType) == 2);
}
void turret::register_combination()
{
    I(kAdjustCombined) = adjust_word() != 1 || Lt(kAdjustWithTool) ? 2 : 1;
}
