/*
 * The ADJUST editor (ldt220_), shared by the TURRET and LOAD command editors: how the tool
 * length adjustment goes out.
 *
 * The ADJUST validity is one answer stored into every entry that holds it (I(717) of LOAD,
 * I(643) of TURRET, I(720), I(721), I(652)); the question shows the TURRET one on a lathe and the
 * LOAD one on every other machine. I(651) holds the OFF validity under a valid ADJUST: it takes a
 * valid answer as OFF's validity, I(1121), and not valid as it stands. Not valid makes the offset
 * register code combined (I(905) = 2), clears the adjust logicals and gives every ADJUST selector
 * the answer. This is a rule too (turret::derive_adjust_validity, consist.h), whose sources are
 * the ADJUST validities and TURRET's and LOAD's: it runs where one of them changes, and when a
 * file is made. A deviation: the answer used to be stored whenever ADJUST was asked; here an answer that
 * keeps ADJUST's validity as it is writes nothing.
 *
 * Otherwise the code type screen: the "ON" code is an offset register, a register and a G code,
 * or a G code only (I(1469), from which L(446) follows). A register type edits the adjust format
 * 27 and the register parameters (I(905) follows L(465)); a G code type the three G code
 * selectors PLUS, MINUS and ON (their copies I(718), I(653), I(719), I(654) follow them). The "OFF"
 * code has its own validity (I(1121), copied to I(718) and I(651)) and type (I(1470)) with a
 * register value R(48) and the G code 209. A deviation: L(446), I(905) and the selectors'
 * copies used to be derived before every display of their screens; here they follow the answers that
 * change their sources, so that a screen shown and left writes nothing.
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

constexpr int32_t kOnType = 1469, kOffType = 1470;
constexpr int32_t kCombined = 905;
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
void combined_code(scr::Ctx &c)
{
    if (scr::chosen_changed(c, {ed::logs(kAdjustWithTool)}))
        I(kCombined) = Lt(kAdjustWithTool) ? 2 : 1;
}
constexpr scr::Screen kRegister{.title = "     ADJUST OFFSET REGISTER PARAMETERS",
                                .items = kRegisterItems,
                                .dflt = scr::always(4),
                                .after = combined_code};

/* ---- G codes -------------------------------------------------------------------------------- */

constexpr scr::Item kGCodeItems[] = {
    scr::selector("G CODE ADJUST PLUS", Int(kAdjustPlusWord), Int::constant(206), "PLUS"),
    scr::selector("G CODE ADJUST MINUS", Int(kAdjustMinusWord), Int::constant(207), "MINUS"),
    scr::selector("G CODE ADJUST ON OR DEFAULT", Int(1125), Int::constant(208), "ON"),
    scr::exit_item(),
};
void copy_selectors(scr::Ctx &c)
{
    if (scr::chosen_changed(c, {ed::ints(kAdjustPlusWord)}))
        I(718) = I(653) = I(kAdjustPlusWord);
    if (scr::chosen_changed(c, {ed::ints(kAdjustMinusWord)}))
        I(719) = I(654) = I(kAdjustMinusWord);
}
constexpr scr::Screen kGCodes{.title = "     ADJUST G CODES",
                              .items = kGCodeItems,
                              .dflt = scr::always(4),
                              .after = copy_selectors};

void on_type(scr::Ctx &)
{
    scr::set_by_menu(kOnTypeMenu, &I(kOnType));
    scr::Ctx c;
    if (I(kOnType) == 1 || I(kOnType) == 2) {
        scr::edit_format(kAdjustFormat, "     FORMAT FOR ADJUST CODE");
        scr::run(kRegister, c);
    }
    if (I(kOnType) == 2 || I(kOnType) == 3)
        scr::run(kGCodes, c);
}

/* ---- OFF ------------------------------------------------------------------------------------- */

bool off_register(scr::Ctx &) { return I(kOffType) != 3; }
bool off_g_code(scr::Ctx &) { return I(kOffType) != 1; }

constexpr scr::Item kOffItems[] = {
    scr::real_text("ADJUST,OFF OFFSET REG CODE", scr::Real(kAdjustOffRegister), Int::constant(0)).only_if(off_register),
    scr::selector("ADJUST,OFF G CODE", Int(kAdjustOffWord), Int::constant(209), "OFF").only_if(off_g_code),
    scr::exit_item(),
};
constexpr scr::Screen kOff{.title = "ADJUST CODE TYPE FOR \"OFF\"", .items = kOffItems, .dflt = scr::always(3)};

void off_type(scr::Ctx &)
{
    const int32_t was = I(kAdjustOffWord);
    cmd::word_valid("OFF", kAdjustOffWord);
    if (I(kAdjustOffWord) != was)
        I(718) = I(651) = I(kAdjustOffWord);
    if (I(kAdjustOffWord) != 1)
        return;
    scr::set_by_menu(kOffTypeMenu, &I(kOffType));
    scr::run(kOff);
}

std::string off_shown(scr::Ctx &)
{
    if (I(kAdjustOffWord) == 2)
        return "NOT VALID";
    if (I(kAdjustOffWord) == 3)
        return "IGNORE";
    return std::string(scr::map_text(kType, I(kOffType)));
}

constexpr scr::Item kTypeItemsOfScreen[] = {
    scr::sub("ADJUST CODE TYPE FOR \"ON\" or \"n\"", on_type, Int(kOnType), kType),
    scr::sub("ADJUST CODE TYPE FOR \"OFF\"", off_type, off_shown),
    scr::yes_no("SHOULD ADJUST CODE BE HELD FOR Z MOTION?", scr::Log(kAdjustHeldForZ)).cleared(),
    scr::exit_item(),
};
void on_code_type(scr::Ctx &c)
{
    if (scr::chosen_changed(c, {ed::ints(kOnType)}))
        md::set_L(446, I(kOnType) != 1);
}
constexpr scr::Screen kAdjust{.title = "     ADJUST CODE TYPE",
                              .items = kTypeItemsOfScreen,
                              .dflt = scr::always(4),
                              .after = on_code_type};

/* The ADJUST validity v in every entry that holds it, and what not valid implies. */
void adjust_validity(int32_t v)
{
    for (int32_t e : {717, 643, 720, 721, 652})
        I(e) = v;
    /* I(651) is also the OFF validity: ADJUST valid leaves it with OFF's */
    I(651) = v == 1 ? I(kAdjustOffWord) : v;
    if (v == 1)
        return;
    I(kCombined) = 2;
    for (int32_t l : {446, 465, 443})
        md::set_L(l, false);
    for (int32_t e : {1121, 1122, 1123, 1124, 1125, 718, 719})
        I(e) = v;
}

} // namespace

extern "C" void ldt220_(void)
{
    const int32_t was = adjust_word();
    int32_t v = was;
    const std::string word = "ADJUST";
    const int width = static_cast<int>(word.size());
    valid_(word.data(), &v, &width);
    if (v != was)
        adjust_validity(v);
    if (v != 1)
        return;
    scr::run(kAdjust);
}

void turret::derive_adjust_validity()
{
    if (I(kTurretValid) == 1 || (I(kLoadValid) == 1 && !is_wire_edm()))
        adjust_validity(adjust_word());
}
