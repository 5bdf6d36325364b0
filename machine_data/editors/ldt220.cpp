/*
 * The ADJUST editor (ldt220_), shared by the TURRET and LOAD command editors: how the tool
 * length adjustment goes out.
 *
 * The ADJUST validity is one answer stored into every entry that holds it (I(717) of LOAD,
 * I(643) of TURRET, I(720), I(721), I(652)); the question shows the TURRET one on a lathe and the
 * LOAD one on every other machine. I(651) holds the OFF validity under a valid ADJUST: it takes a
 * valid answer as OFF's validity, I(1121), and not valid as it stands. Not valid makes the offset
 * register code combined (I(905) = 2), clears the adjust logicals and gives every ADJUST selector
 * the answer.
 *
 * Otherwise the code type screen: the "ON" code is an offset register, a register and a G code,
 * or a G code only (I(1469), from which L(446) follows at every display). A register type edits
 * the adjust format 27 and the register parameters (I(905) follows L(465) at every display); a
 * G code type the three G code selectors PLUS, MINUS and ON (their copies I(718), I(653), I(719),
 * I(654) follow at every display). The "OFF" code has its own validity (I(1121), copied to I(718)
 * and I(651)) and type (I(1470)) with a register value R(48) and the G code 209.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/derived.h"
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
constexpr scr::Screen kRegister{.title = "     ADJUST OFFSET REGISTER PARAMETERS",
                                .items = kRegisterItems,
                                .dflt = scr::always(4),
                                .before = [](scr::Ctx &) { I(kCombined) = Lt(kAdjustWithTool) ? 2 : 1; }};

/* ---- G codes -------------------------------------------------------------------------------- */

constexpr scr::Item kGCodeItems[] = {
    scr::selector("G CODE ADJUST PLUS", Int(kAdjustPlusWord), Int::constant(206), "PLUS"),
    scr::selector("G CODE ADJUST MINUS", Int(kAdjustMinusWord), Int::constant(207), "MINUS"),
    scr::selector("G CODE ADJUST ON OR DEFAULT", Int(1125), Int::constant(208), "ON"),
    scr::exit_item(),
};
void copy_selectors(scr::Ctx &)
{
    I(718) = I(653) = I(kAdjustPlusWord);
    I(719) = I(654) = I(kAdjustMinusWord);
}
constexpr scr::Screen kGCodes{.title = "     ADJUST G CODES",
                              .items = kGCodeItems,
                              .dflt = scr::always(4),
                              .before = copy_selectors};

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
    cmd::word_valid("OFF", kAdjustOffWord);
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
constexpr scr::Screen kAdjust{.title = "     ADJUST CODE TYPE",
                              .items = kTypeItemsOfScreen,
                              .dflt = scr::always(4),
                              .before = [](scr::Ctx &) { md::set_L(446, I(kOnType) != 1); }};

} // namespace

extern "C" void ldt220_(void)
{
    int32_t v = adjust_word();
    const std::string word = "ADJUST";
    const int width = static_cast<int>(word.size());
    valid_(word.data(), &v, &width);
    for (int32_t e : {717, 643, 720, 721, 652})
        I(e) = v;
    /* I(651) is also the OFF validity: ADJUST valid leaves it with OFF's */
    I(651) = v == 1 ? I(kAdjustOffWord) : v;
    if (v != 1) {
        I(kCombined) = 2;
        for (int32_t l : {446, 465, 443})
            md::set_L(l, false);
        for (int32_t e : {1121, 1122, 1123, 1124, 1125, 718, 719})
            I(e) = v;
        return;
    }
    scr::run(kAdjust);
}

/* ---- what this editor derives ---------------------------------------------------------------- */

namespace {

/* The ADJUST validity in every entry that holds it (I(717), I(643), I(720), I(721), I(652)); OFF's
   validity copied to I(718) and I(651); the combined offset register code I(905) and L(446)
   following the code type; the copies of the G code selectors I(718), I(653), I(719), I(654). */
constexpr ed::Entries kAdjustDerives[] = {ed::ints(717, 721), ed::ints(643), ed::ints(651, 654),
                                          ed::ints(905), ed::logs(446)};
constexpr ed::Derives kDerived[] = {
    {ldt220_, kAdjustDerives},
};

} // namespace

constinit const std::span<const ed::Derives> ed::ldt220_derived = kDerived;
