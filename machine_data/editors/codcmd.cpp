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
 *   POWER   the power register, format 26 (made valid when POWER has just been made valid, so
 *           that a register the user made not valid in the output validation stays so while
 *           POWER is confirmed), and whether the power goes out in the next block, L(832);
 *   RESET   on a lathe, after RESET/OFF's code was edited and is valid, whether RESET/OFF
 *           cancels XOFF and YOFF, L(601);
 *   RETRCT  first whether a retract M code is required: R(18) holds the answer as 6.0 (yes) or
 *           -1.0 (no), and only yes shows the screen;
 *   STOP, OPSTOP, UNLOAD  no screen: the one code is edited at once, made valid first when its
 *           word has just been made valid; STOP's word becomes not valid (2) and UNLOAD's 0 when
 *           the code was made not valid there (from valid), and UNLOAD's code's functional group
 *           is made valid when the word has just been made valid or the code was changed there.
 *           A word confirmed leaves its code, its group and itself as the user set them (the
 *           editors used to make STOP's and UNLOAD's code valid at every visit, and so STOP's
 *           word not valid when its code was, whatever was answered);
 *   LINTOL  no screen: the default linearization tolerance M(40), shown with format 1's decimals.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/visit.h"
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
constexpr int kGroups = 100;
constexpr int kValueWidth = 24;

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

void tailstock_dwell(bool)
{
    const bool yes = scr::ask_yes_no(kWithDwell, Lt(429), false);
    md::set_L(429, yes);
    if (yes)
        md::R(kTailstockDwell) = scr::ask_real(scr::label(kSeconds), md::R(kTailstockDwell), 0);
}

constexpr int32_t kPowerFormat = 26;
constexpr std::string_view kPowerFormatTitle = "     FORMAT FOR POWER REGISTER";
constexpr std::string_view kNextBlock = "    IS THE POWER TO BE OUTPUT IN NEXT BLOCK?";

void power_register(bool turned_on)
{
    if (turned_on)
        I(kFmtValid + kPowerFormat) = 1;
    scr::edit_format(kPowerFormat, kPowerFormatTitle);
    md::set_L(832, scr::ask_yes_no(kNextBlock, Lt(832), true));
}

/* What the code editor did to a single code. */
struct Edited {
    bool made_not_valid; /* valid before the editor, not valid after it */
    bool changed;        /* any field of the code changed there */
};

/* Code n edited at once under the title, made valid first when the word has just been made valid
   (turned_on). */
Edited edit_single_code(int32_t n, std::string_view title, bool turned_on)
{
    if (turned_on)
        code_validity(n) = 1;
    const ed::Visit edit;
    const bool was_valid = code_validity(n) == 1;
    scr::edit_code(n, title);
    return {was_valid && code_validity(n) != 1, edit.changed({ed::codes(n)})};
}

constexpr int32_t kStopCode = 245, kOpstopCode = 244, kUnloadCode = 451;

void stop_code(bool turned_on)
{
    if (edit_single_code(kStopCode, "     MAJOR WORD STOP", turned_on).made_not_valid)
        I(kStopValid) = 2;
}

void opstop_code(bool turned_on) { edit_single_code(kOpstopCode, "     MAJOR WORD OPSTOP", turned_on); }

void unload_code(bool turned_on)
{
    const Edited e = edit_single_code(kUnloadCode, "     MAJOR WORD UNLOAD/WIRE", turned_on);
    const int32_t g = I(kCodeGroup + kUnloadCode);
    if ((turned_on || e.changed) && g >= 1 && g <= kGroups)
        I(kGroupValid + g) = 1;
    if (e.made_not_valid)
        I(761) = 0;
}

constexpr std::string_view kTolerance = "DEFAULT LINEARIZATION TOLERANCE";

void linearization_tolerance(bool)
{
    md::M(kLinearTolerance) = scr::ask_real_text(scr::label(kTolerance), md::M(kLinearTolerance), I(kLengthDecimals));
}

/* ---- the members --------------------------------------------------------------------------- */

/* A member: the word offered to valid_ with its validity entry, its code screen (none: no
   screen) and its trailing step (none: nothing), which learns whether the word has just been
   made valid. */
struct Member {
    std::string_view word;
    int32_t validity;
    const scr::Screen *screen;
    void (*tail)(bool turned_on);
};

void run_member(const Member &m)
{
    const bool was_valid = I(m.validity) == 1;
    if (!cmd::word_valid(m.word, m.validity))
        return;
    if (m.screen) {
        scr::Ctx c;
        scr::run(*m.screen, c);
    }
    if (m.tail)
        m.tail(!was_valid);
}

constexpr Member kAirMember{"AIR", 787, &kAir, nullptr};
constexpr Member kSafetyMember{"SAFETY", 845, &kSafety, nullptr};
constexpr Member kTailstockMember{"TLSTCK", 866, &kTailstock, tailstock_dwell};
constexpr Member kPowerMember{"POWER", 759, &kPower, power_register};
constexpr Member kResetMember{"RESET", 766, &kReset, nullptr};
constexpr Member kStopMember{"STOP", 753, nullptr, stop_code};
constexpr Member kOpstopMember{"OPSTOP", 754, nullptr, opstop_code};
constexpr Member kUnloadMember{"UNLOAD/WIRE", 761, nullptr, unload_code};
constexpr Member kLintolMember{"LINTOL", 843, nullptr, linearization_tolerance};
constexpr Member kLeaderMember{"LEADER", 789, &kLeader, nullptr};

constexpr std::string_view kRetractRequired = "M CODE FOR RETRACT REQUIRED?";
constexpr double kRetractYes = 6.0, kRetractNo = -1.0;

/* RETRCT: the question first; only YES shows the screen. */
void retract_question(bool)
{
    if (!scr::ask_yes_no(kRetractRequired, !(md::R(kRetractMCode) < 0.0), true)) {
        md::R(kRetractMCode) = kRetractNo;
        return;
    }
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
