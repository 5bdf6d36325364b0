/*
 * Output code command editors: the major words whose machine data is mostly a few output codes,
 * AIR, SAFETY, TLSTCK, POWER, RESET, RETRCT, STOP, OPSTOP, UNLOAD, LINTOL and LEADER, run from
 * the postprocessor command menu.
 *
 * Every member is the same three steps, driven by its Member row: the word's validity
 * (valid_ on its entry; a word left not valid returns at once), a screen of its output codes
 * (each edited with the output code entry editor under the item's text; ENTRY COMPLETE leaves)
 * and at most a trailing step:
 *   TLSTCK  whether its codes go out with a dwell, L(429), and the seconds, R(112);
 *   POWER   the power register, format 26, and whether the power goes out in the next block,
 *           L(832);
 *   RESET   on a lathe, after RESET/OFF's code was edited and is valid, whether RESET/OFF
 *           cancels XOFF and YOFF, L(601);
 *   RETRCT  first whether a retract M code is required: R(18) holds the answer as 6.0 (yes) or
 *           -1.0 (no), and only yes shows the screen;
 *   STOP, OPSTOP, UNLOAD  no screen: the one code is edited at once;
 *   LINTOL  no screen: the default linearization tolerance M(40), shown with format 1's decimals.
 *
 * What a word's validity derives is a rule of consist.cpp (out::, outputs.h), which has followed
 * the validity answered before the word's screen opens: POWER valid makes register 26 valid;
 * STOP, OPSTOP and UNLOAD valid make their codes (245, 244, 451) valid; STOP's code made not
 * valid while STOP is valid makes the word not valid (2), UNLOAD's makes it 0. UNLOAD's code's
 * functional group is one of the tool change groups, whose rule counts UNLOAD/WIRE among the
 * commands that make it valid.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/outputs.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using fld::code_validity;

using md::I;
using md::Lt;
using scr::Int;

constexpr int kCodes = 600;

constexpr Int code_no(int32_t n) { return Int::constant(n); }

/* ---- screens ------------------------------------------------------------------------------ */

constexpr scr::Item kAirItems[] = {
    scr::code("AIR/ON CODE", code_no(220)),
    scr::code("AIR/OFF CODE", code_no(219)),
    scr::exit_item(),
};
constexpr scr::Screen kAir{.title = "     MAJOR WORD AIR", .items = kAirItems};

constexpr scr::Item kSafetyItems[] = {
    scr::code("M CODE FOR SAFETY/ON", code_no(241)),
    scr::code("M CODE FOR SAFETY/OFF", code_no(240)),
    scr::exit_item(),
};
constexpr scr::Screen kSafety{.title = "     SAFETY M-CODE ASSIGNMENT", .items = kSafetyItems};

constexpr scr::Item kTailstockItems[] = {
    scr::code("IN CODE", code_no(247)),
    scr::code("OUT CODE", code_no(249)),
    scr::code("AUTO/IN CODE", code_no(246)),
    scr::code("AUTO/OUT CODE", code_no(248)),
    scr::exit_item(),
};
constexpr scr::Screen kTailstock{.title = "     MAJOR WORD TLSTCK", .items = kTailstockItems};

constexpr scr::Item kPowerItems[] = {
    scr::code("POWER/N CODE", code_no(452)),
    scr::code("POWER/0 CODE", code_no(453)),
    scr::code("POWER/INTENS,ON CODE", code_no(454)),
    scr::code("POWER/INTENS,OFF CODE", code_no(455)),
    scr::exit_item(),
};
constexpr scr::Screen kPower{.title = "     MAJOR WORD POWER", .items = kPowerItems};

constexpr int32_t kResetOff = 421;
constexpr std::string_view kCancelOffsets = "SHOULD RESET/OFF CANCEL XOFF AND YOFF ?";

void reset_off_cancels_offsets(scr::Ctx &)
{
    if (is_lathe() && code_validity(kResetOff) == 1)
        md::set_L(601, scr::ask_yes_no(kCancelOffsets, Lt(kResetCancelsOffsets), true));
}

constexpr scr::Item kResetItems[] = {
    scr::code("G CODE FOR RESET", code_no(432)),
    scr::code("G CODE FOR RESET/OFF", code_no(kResetOff)).then(reset_off_cancels_offsets),
    scr::toggle("FROM OUTPUTS RESET BLOCK", scr::Log(838)),
    scr::exit_item(),
};
constexpr scr::Screen kReset{.title = "     MAJOR WORD RESET (PRESET ABSOL COORDINATES)",
                             .items = kResetItems};

constexpr scr::Item kRetractItems[] = {
    scr::code("M CODE TO PRODUCE FULL SPINDLE RETRACT", code_no(272)),
    scr::real("AXIS POSITION AFTER FULL RETRACT", scr::Real::dim(10), Int::constant(4)),
    scr::code("G CODE REQUIRED WITH M CODE", code_no(429)),
    scr::exit_item(),
};
constexpr scr::Screen kRetract{.title = "     RETRACT/FULL OUTPUT REQUIREMENTS",
                               .items = kRetractItems};

constexpr scr::Shown kLeaderTexts[] = {{32, "SPACE"}, {0, "NULL"}};
constexpr scr::Map kLeaderCharacter{kLeaderTexts, ""};
constexpr int32_t kSpace = 32;

constexpr scr::Item kLeaderItems[] = {
    scr::real_text("LENGTH OF LEADER", scr::Real::dim(23), Int::constant(4)),
    scr::real_text("LENGTH OF TRAILER", scr::Real::dim(24), Int::constant(4)),
    scr::toggle("CHARACTER PUNCHED AS LEADER", Int(kLeaderChar), scr::Step::zero_or, kLeaderCharacter)
        .with(kSpace),
    scr::exit_item(),
};
constexpr scr::Screen kLeader{.title = "     POSTPROCESSOR OUTPUT LEADER AND TRAILER",
                              .items = kLeaderItems};

/* ---- trailing steps ------------------------------------------------------------------------ */

constexpr std::string_view kWithDwell = "     TLSTCK CODES TO GO OUT WITH DWELL?";
constexpr std::string_view kSeconds = "ENTER SECONDS REQUIRED";

void tailstock_dwell()
{
    const bool yes = scr::ask_yes_no(kWithDwell, Lt(429), false);
    md::set_L(429, yes);
    if (yes)
        md::R(kTailstockDwell) = scr::ask_real(scr::label(kSeconds), md::R(kTailstockDwell), 0);
}

constexpr std::string_view kPowerFormatTitle = "     FORMAT FOR POWER REGISTER";
constexpr std::string_view kNextBlock = "    IS THE POWER TO BE OUTPUT IN NEXT BLOCK?";

void power_register()
{
    scr::edit_format(kPowerFormat, kPowerFormatTitle);
    md::set_L(832, scr::ask_yes_no(kNextBlock, Lt(832), true));
}

void stop_code() { scr::edit_code(kStopCode, "     MAJOR WORD STOP"); }
void opstop_code() { scr::edit_code(kOpstopCode, "     MAJOR WORD OPSTOP"); }
void unload_code() { scr::edit_code(kUnloadCode, "     MAJOR WORD UNLOAD/WIRE"); }

constexpr std::string_view kTolerance = "DEFAULT LINEARIZATION TOLERANCE";

void linearization_tolerance()
{
    md::M(kLinearTolerance) = scr::ask_real_text(scr::label(kTolerance), md::M(kLinearTolerance), I(kLengthDecimals));
}

/* ---- the members --------------------------------------------------------------------------- */

/* A member: the word offered to valid_ with its validity entry, its code screen (none: no
   screen) and its trailing step (none: nothing). What the word's validity derives (the codes and
   the register it makes valid) has followed the answer before the screen opens. */
struct Member {
    std::string_view word;
    int32_t validity;
    const scr::Screen *screen;
    void (*tail)();
};

void run_member(const Member &m)
{
    if (!cmd::word_valid(m.word, m.validity))
        return;
    ed::settle();
    if (m.screen) {
        scr::Ctx c;
        scr::run(*m.screen, c);
    }
    if (m.tail)
        m.tail();
}

constexpr Member kAirMember{"AIR", 787, &kAir, nullptr};
constexpr Member kSafetyMember{"SAFETY", 845, &kSafety, nullptr};
constexpr Member kTailstockMember{"TLSTCK", 866, &kTailstock, tailstock_dwell};
constexpr Member kPowerMember{"POWER", kPowerValid, &kPower, power_register};
constexpr Member kResetMember{"RESET", 766, &kReset, nullptr};
constexpr Member kStopMember{"STOP", kStopValid, nullptr, stop_code};
constexpr Member kOpstopMember{"OPSTOP", kOpstopValid, nullptr, opstop_code};
constexpr Member kUnloadMember{"UNLOAD/WIRE", kUnloadValid, nullptr, unload_code};
constexpr Member kLintolMember{"LINTOL", 843, nullptr, linearization_tolerance};
constexpr Member kLeaderMember{"LEADER", 789, &kLeader, nullptr};

constexpr std::string_view kRetractRequired = "M CODE FOR RETRACT REQUIRED?";
constexpr double kRetractYes = 6.0, kRetractNo = -1.0;

/* RETRCT: the question first; only YES shows the screen. An answer that the value already gives
   (YES to a value of 0 or more, NO to a negative one) keeps it. */
void retract_question()
{
    const bool required = !(md::R(kRetractMCode) < 0.0);
    if (!scr::ask_yes_no(kRetractRequired, required, true)) {
        if (required)
            md::R(kRetractMCode) = kRetractNo;
        return;
    }
    if (!required)
        md::R(kRetractMCode) = kRetractYes;
    scr::run(kRetract);
}
constexpr Member kRetractMember{"RETRCT", 758, nullptr, retract_question};

static_assert(kStopCode <= kCodes && kUnloadCode <= kCodes);

} // namespace

extern "C" {
void air100_(void) { run_member(kAirMember); }
void saf100_(void) { run_member(kSafetyMember); }
void tsk100_(void) { run_member(kTailstockMember); }
void pow100_(void) { run_member(kPowerMember); }
void rst100_(void) { run_member(kResetMember); }
void ret100_(void) { run_member(kRetractMember); }
void stp100_(void) { run_member(kStopMember); }
void osp100_(void) { run_member(kOpstopMember); }
void uld100_(void) { run_member(kUnloadMember); }
void lnt100_(void) { run_member(kLintolMember); }
void ldr100_(void) { run_member(kLeaderMember); }
}

/* ---- what the words' validities derive: rules of consist.cpp ----------------------------------- */

bool out::power_valid() { return I(kPowerValid) == 1; }
void out::power_register() { I(kFmtValid + kPowerFormat) = 1; }
bool out::stop_valid() { return I(kStopValid) == 1; }
void out::stop_code_valid() { code_validity(kStopCode) = 1; }
bool out::stop_code_refused() { return I(kStopValid) == 1 && code_validity(kStopCode) != 1; }
void out::stop_not_valid() { I(kStopValid) = 2; }
bool out::opstop_valid() { return I(kOpstopValid) == 1; }
void out::opstop_code_valid() { code_validity(kOpstopCode) = 1; }
bool out::unload_valid() { return I(kUnloadValid) == 1; }
void out::unload_code_valid() { code_validity(kUnloadCode) = 1; }
bool out::unload_code_refused() { return I(kUnloadValid) == 1 && code_validity(kUnloadCode) != 1; }
void out::unload_off() { I(kUnloadValid) = 0; }
