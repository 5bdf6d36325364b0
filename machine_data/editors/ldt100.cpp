/*
 * Tool load and tool change: the LOAD command editor (ldt100_) with its sub-editors for two
 * spindles (ldt200_), the tool (ldt210_) and right angle holders (ldt230_), and the LOAD/WIRE
 * editor of a wire EDM (ldw100_). The ADJUST sub-editor ldt220_ is shared with TURRET.
 *
 * An answer stores the entry its item edits; what LOAD's answers imply are rules (consist.h,
 * turret.h) under LOAD's validity: the tool change and adjust groups 17, 18 and 20, shared with
 * TURRET, whose indexing codes are the tool change codes and whose ADJUST is this one, and with
 * the wire EDM's LOAD/WIRE and UNLOAD/WIRE (md::tool_group_validity); the spindle minor words I(725), I(726) as the number of spindles
 * answered (I(724)); the unload minor words I(727), I(728) from the unload selectors; one of the
 * two T code timings at a time (L(453), L(445)); a G code for the tool change only while code 205
 * is valid. On a wire EDM, LOAD/WIRE's code 450 is valid while LOAD/WIRE is (before the code is
 * edited), and a code made not valid makes LOAD/WIRE's validity 0; the code's group is valid while
 * LOAD/WIRE outputs the code, and after the code was made not valid (a rule of the groups).
 *
 * The tool change screen shows I(1161) as two answers, M code and G code required: each answer
 * that changes one of them stores the new sum M + 2G. A G code answered no longer required makes
 * code 205 not valid, unless TURRET indexes with it (L(681)).
 *
 * The holder screens work on holder h through the screen arguments (A1 = h, A2 = 3h); the Y and
 * Z gage point distances are shown with the decimal places of formats 2 and 3 but prompted with
 * those of format 1, and the holder code is one flag, L(822), for all six holders.
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/tmk100.h"
#include "machine_data/editors/turret.h"
#include "machine_data/model/usrtbl.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

using fld::code_validity;
using fld::group_validity;
using scr::edit_code;

using md::I;
using md::Lt;
using md::M;
using md::R;
using scr::Int;

/* ---- two spindles ----------------------------------------------------------------------------- */

/* The names a spindle's chooser offers before OTHER. */
constexpr int32_t kSpindleNames[] = {148, 149, 8, 24, 62, 63};

void independent_name(scr::Ctx &)
{
    turret::choose_name(&I(kHeadName1), kSpindleNames, "    NAME OF INDEPENDENT SPINDLE", "INDEPENDENT SPINDLE");
}
void dependent_name(scr::Ctx &)
{
    turret::choose_name(&I(kHeadName2), kSpindleNames, "    NAME OF DEPENDENT SPINDLE", "DEPENDENT SPINDLE");
}

constexpr std::string_view kLargeIndependent = "G CODE UNLOAD LARGE HOLDER INDEPENDENT HEAD";
constexpr std::string_view kSmallIndependent = "G CODE UNLOAD SMALL HOLDER INDEPENDENT HEAD";
constexpr std::string_view kLargeDependent = "G CODE UNLOAD LARGE HOLDER DEPENDENT HEAD";
constexpr std::string_view kSmallDependent = "G CODE UNLOAD SMALL HOLDER DEPENDENT HEAD";
constexpr scr::Item kUnloadItems[] = {
    scr::selector(kLargeIndependent, Int(kUnloadSelector + 1), Int::constant(407), kLargeIndependent),
    scr::selector(kSmallIndependent, Int(kUnloadSelector + 2), Int::constant(408), kSmallIndependent),
    scr::selector(kLargeDependent, Int(kUnloadSelector + 3), Int::constant(409), kLargeDependent),
    scr::selector(kSmallDependent, Int(kUnloadSelector + 4), Int::constant(410), kSmallDependent).and_leave(),
    scr::exit_item(),
};
constexpr scr::Screen kUnload{.title = "    G CODES FOR UNLOADING TOOLS", .items = kUnloadItems, .dflt = scr::always(5)};

void unload(scr::Ctx &)
{
    if (!Lt(kUnloadGCodes))
        return;
    scr::Ctx c;
    scr::run(kUnload, c);
}

std::string independent_word(scr::Ctx &) { return vocab::word(I(kHeadName1)); }
std::string dependent_word(scr::Ctx &) { return vocab::word(I(kHeadName2)); }

constexpr scr::Item kSpindleItems[] = {
    scr::sub("NAME OF INDEPENDENT SPINDLE", independent_name, independent_word),
    scr::code("M-CODE FOR INDEPENDENT SPINDLE", Int::constant(215)),
    scr::code("G-CODE FOR INDEPENDENT SPINDLE", Int::constant(405)),
    scr::sub("NAME OF DEPENDENT SPINDLE", dependent_name, dependent_word),
    scr::code("M-CODE FOR DEPENDENT SPINDLE", Int::constant(216)),
    scr::code("G-CODE FOR DEPENDENT SPINDLE", Int::constant(406)),
    scr::real("X DISTANCE INDEPENDENT TO DEPENDENT SPINDL", scr::Real::dim(13), Int(kFmtDecimals + 1)),
    scr::real("Y DISTANCE INDEPENDENT TO DEPENDENT SPINDL", scr::Real::dim(14), Int(kFmtDecimals + 2)),
    scr::yes_no("ARE G CODES REQUIRED TO UNLOAD TOOLS?", scr::Log(kUnloadGCodes))
        .titled("     ARE G CODES REQUIRED TO UNLOAD TOOLS?")
        .cleared()
        .then(unload),
    scr::exit_item(),
};
constexpr scr::Screen kSpindles{
    .title = "     PARAMETERS FOR TWO SPINDLES", .items = kSpindleItems, .dflt = scr::always(10)};

constexpr std::string_view kSpindleCount[] = {"ONE", "TWO", "ENTRY COMPLETE"};

/* ---- tool ------------------------------------------------------------------------------------ */

/* The tool change codes required, I(1161): M code 1, G code 2, both 3. */
bool m_required() { return I(kToolChangeCodes) == 1 || I(kToolChangeCodes) == 3; }
bool g_required() { return I(kToolChangeCodes) == 2 || I(kToolChangeCodes) == 3; }
/* An answer that changes one of them stores the new sum (one that keeps it writes nothing). */
void store_required(bool m, bool g)
{
    if (m != m_required() || g != g_required())
        I(kToolChangeCodes) = (m ? 1 : 0) + (g ? 2 : 0);
}

std::string code_or_not_required(bool required, int32_t n)
{
    if (!required)
        return "NOT REQUIRED";
    std::string t(24, ' ');
    ut490_(&n, t.data(), 24);
    return t;
}
std::string m_shown(scr::Ctx &) { return code_or_not_required(m_required(), kToolChangeMCode); }
std::string g_shown(scr::Ctx &) { return code_or_not_required(g_required(), kToolChangeGCode); }

void m_code(scr::Ctx &c)
{
    const bool m = scr::ask_yes_no("     IS M CODE REQUIRED FOR TOOL CHANGE", m_required(), false);
    store_required(m, g_required());
    if (m)
        edit_code(kToolChangeMCode, c.it->text);
}
/* (a G code left not valid is not required: a rule) */
void g_code(scr::Ctx &c)
{
    const bool was = g_required();
    const bool g = scr::ask_yes_no("     IS G CODE REQUIRED FOR TOOL CHANGE", was, false);
    store_required(m_required(), g);
    if (!g) {
        /* no longer required: the code goes, unless TURRET indexes with it */
        if (was && !(I(kTurretValid) == 1 && Lt(kIndexGCode)))
            code_validity(kToolChangeGCode) = 0;
        return;
    }
    edit_code(kToolChangeGCode, c.it->text);
}

constexpr std::string_view kRetraction = "     SPINDLE AXIS POSITION AFTER RETRACTION";
void retraction(scr::Ctx &)
{
    if (Lt(705))
        M(kRetractPosition) = scr::ask_real(scr::label(kRetraction), M(kRetractPosition), I(kFmtDecimals + 3));
}

constexpr int32_t kSecondsPlaces = 2;
void tool_dwell(scr::Ctx &)
{
    if (Lt(kToolDwellRequired))
        R(kToolDwell) = scr::ask_real(scr::label("     NUMBER OF SECONDS DWELL WITH T CODE"), R(kToolDwell), kSecondsPlaces);
}
void alignment(scr::Ctx &)
{
    if (!Lt(kLoadForcesBlock))
        return;
    const int32_t kind = 2;
    aln100_(&kind);
}

constexpr scr::Item kChangeItems[] = {
    scr::shown("M-CODE FOR AUTO TOOL CHANGE", m_shown, m_code),
    scr::shown("G-CODE FOR AUTO TOOL CHANGE", g_shown, g_code),
    scr::yes_no("DOES M CODE CAUSE SPINDLE RETRACTION?", scr::Log(705)).titled(kRetraction).cleared().then(retraction),
    scr::real("TIME FOR AUTO TOOL CHANGE", scr::Real(kToolChangeTime), Int::constant(0))
        .shows([](scr::Ctx &) { return scr::real_string(R(kToolChangeTime), kSecondsPlaces); }),
    scr::yes_no("DOES TOOL CHANGE REQUIRE A DWELL?", scr::Log(kToolDwellRequired)).cleared().then(tool_dwell),
    scr::code("CODE FOR MANUAL TOOL CHANGE", Int::constant(239)),
    scr::toggle("OUTPUT G CODE TO CANCEL CYCLE?", scr::Log(688)),
    scr::yes_no("SHOULD LOAD/TOOL FORCE ALIGNMENT BLOCK(S)?", scr::Log(kLoadForcesBlock)).cleared().then(alignment),
    scr::exit_item(),
};
constexpr scr::Screen kChange{.title = "     TOOL CHANGE REQUIREMENTS", .items = kChangeItems, .dflt = scr::always(9)};

void tool_change(scr::Ctx &)
{
    scr::Ctx c;
    scr::run(kChange, c);
}

constexpr scr::Item kTCodeItems[] = {
    scr::real("MAXIMUM TOOL NUMBER", scr::Real(kToolMax), Int::constant(0)),
    scr::real("MINIMUM TOOL NUMBER", scr::Real(kToolMin), Int::constant(0)),
    scr::real("DEFAULT TOOL NUMBER", scr::Real(847), Int::constant(0)),
    scr::toggle("MUST T CODE GO OUT BEFORE TOOL CHANGE?", scr::Log(kToolBeforeChange)),
    scr::toggle("MUST T CODE BE OUTPUT IF SAME AS SELECT/TOOL?", scr::Log(kToolIfSameAsSelect)),
    scr::toggle("MUST T CODE BE SAME AS THE SELECT/TOOL?", scr::Log(kToolSameAsSelect)),
    scr::toggle("MUST T CODE GO OUT WITH MOTION?", scr::Log(kToolWithMotion)),
    scr::toggle("IS TOOL CHANGE T CODE TOOL TO BE UNLOADED?", scr::Log(kToolUnloaded)),
    scr::toggle("OUTPUT T CODE FOR MANUAL LOAD?", scr::Log(830)),
    scr::exit_item(),
};
constexpr scr::Screen kTCode{.title = "     T CODE REQUIREMENTS", .items = kTCodeItems, .dflt = scr::always(10)};

void t_code(scr::Ctx &)
{
    scr::Ctx c;
    scr::run(kTCode, c);
}

constexpr scr::Item kToolItems[] = {
    scr::sub("TOOL CHANGE REQUIREMENTS", tool_change),
    scr::sub("T CODE REQUIREMENTS", t_code),
    scr::exit_item(),
};
constexpr scr::Screen kTool{
    .title = "     TOOL PARAMETERS", .items = kToolItems, .dflt = scr::after_choice(1), .plain = true};

/* ---- right angle holders ------------------------------------------------------------------- */

constexpr std::string_view kHolders[] = {"HOLDER #1", "HOLDER #2", "HOLDER #3", "HOLDER #4",
                                         "HOLDER #5", "HOLDER #6", "ENTRY COMPLETE"};
constexpr std::string_view kAxes[] = {"POSITIVE XAXIS", "POSITIVE YAXIS", "POSITIVE ZAXIS",
                                      "NEGATIVE XAXIS", "NEGATIVE YAXIS", "NEGATIVE ZAXIS"};
constexpr scr::Shown kAxisTexts[] = {{1, kAxes[0]}, {2, kAxes[1]}, {3, kAxes[2]},
                                     {4, kAxes[3]}, {5, kAxes[4]}, {6, kAxes[5]}};
constexpr scr::Map kAxis{kAxisTexts, ""};

int32_t holder(scr::Ctx &c) { return c.arg[0]; }

void aligned(scr::Ctx &c)
{
    const std::string title = "HOLDER " + std::to_string(holder(c)) + " - TOOL ALIGNED IN";
    int32_t &axis = I(2160 + holder(c));
    const int sel = scr::choose(title, kAxes, axis, true);
    if (sel != 0)
        axis = sel;
}

std::string holder_code_shown(scr::Ctx &c)
{
    if (!Lt(822))
        return "NONE";
    std::string t(24, ' ');
    const int32_t n = 438 + holder(c);
    ut490_(&n, t.data(), 24);
    return t;
}
void holder_code(scr::Ctx &c)
{
    md::set_L(822, scr::ask_yes_no("IS CODE REQUIRED FOR TOOL HOLDER?", Lt(822), false));
    if (Lt(822))
        edit_code(438 + holder(c), scr::fit("CODE FOR " + std::string(kHolders[holder(c) - 1]), 24));
}

constexpr scr::Item kHolderItems[] = {
    scr::sub("HOLDER ALIGNED IN", aligned, Int(2160, scr::A1), kAxis),
    scr::real("HOLDER GAGE POINT DELTA X DISTANCE", scr::Real(1215, scr::A2), Int(kFmtDecimals + 1)),
    scr::real("HOLDER GAGE POINT DELTA Y DISTANCE", scr::Real(1216, scr::A2), Int(kFmtDecimals + 1))
        .shows([](scr::Ctx &c) { return scr::real_string(R(1216 + c.arg[1]), I(kFmtDecimals + 2)); }),
    scr::real("HOLDER GAGE POINT DELTA Z DISTANCE", scr::Real(1217, scr::A2), Int(kFmtDecimals + 1))
        .shows([](scr::Ctx &c) { return scr::real_string(R(1217 + c.arg[1]), I(kFmtDecimals + 3)); }),
    scr::shown("CODE FOR HOLDER", holder_code_shown, holder_code),
    scr::exit_item(),
};
constexpr scr::Screen kHolder{.title = "", .items = kHolderItems, .dflt = scr::always(6)};

void holders()
{
    const std::string word = "HOLDER";
    if (!cmd::word_valid(word, 729))
        return;
    for (;;) {
        const int h = scr::choose("     RIGHT ANGLE HOLDERS", kHolders, 7, false);
        if (h < 1 || h > 6)
            return;
        scr::Ctx c;
        c.arg[0] = h;
        c.arg[1] = 3 * h;
        c.set_title(kHolders[h - 1]);
        scr::run(kHolder, c);
    }
}

/* ---- LOAD ------------------------------------------------------------------------------------ */

constexpr scr::Item kLoadItems[] = {
    scr::sub("HEADS", ldt200_),
    scr::sub("TOOL", ldt210_),
    scr::sub("ADJUST", ldt220_),
    scr::sub("HOLDERS", ldt230_),
    scr::exit_item(),
};
constexpr scr::Screen kLoad{
    .title = "     MAJOR WORD LOAD", .items = kLoadItems, .dflt = scr::after_choice(1), .plain = true};

} // namespace

extern "C" {

void ldt100_(void)
{
    /* the groups and register 26 follow LOAD's validity and answers by their rules */
    if (cmd::word_valid("LOAD", kLoadValid))
        scr::run(kLoad);
}

/* LOAD/WIRE's code, whose validity and group, and LOAD/WIRE's own validity once the code is made
   not valid, follow by their rules: the validity answered has been followed before the code is
   shown. */
void ldw100_(void)
{
    if (!cmd::word_valid("LOAD/WIRE", kLoadValid))
        return;
    ed::settle();
    edit_code(kLoadWireCode, "     MAJOR WORD LOAD/WIRE");
}

/* The number of spindles: ONE or TWO stored in I(724) (the other spindle minor words follow by
   their rules); ENTRY COMPLETE, or no answer, leaves it. */
void ldt200_(void)
{
    const int sel = scr::choose("     NUMBER OF SPINDLES", kSpindleCount, I(kSpindleWords) == 1 ? 2 : 1, true);
    if (sel != 1 && sel != 2)
        return;
    I(kSpindleWords) = sel == 2 ? 1 : 2;
    if (sel == 2)
        scr::run(kSpindles);
}

void ldt210_(void)
{
    if (cmd::word_valid("TOOL", 714))
        scr::edit_format(kToolFormat, "     FORMAT FOR TOOL CODE");
    scr::run(kTool);
}

void ldt230_(void) { holders(); }

} // extern "C"

/* ---- the rules ------------------------------------------------------------------------------- */

bool turret::tool_change_g_code_not_valid()
{
    return g_required() && code_validity(kToolChangeGCode) != 1;
}
void turret::tool_change_g_code_off() { I(kToolChangeCodes) -= 2; }

void turret::unload_large_word()
{
    I(kUnloadLargeWord) = I(kUnloadSelector + 1) == 1 || I(kUnloadSelector + 3) == 1 ? 1 : 2;
}
void turret::unload_small_word()
{
    I(kUnloadSmallWord) = I(kUnloadSelector + 2) == 1 || I(kUnloadSelector + 4) == 1 ? 1 : 2;
}

bool turret::t_code_before_change() { return load_valid() && Lt(kToolBeforeChange); }
bool turret::t_code_with_motion() { return load_valid() && Lt(kToolWithMotion); }

bool turret::load_wire_valid() { return is_wire_edm() && I(kLoadValid) == 1; }
void turret::load_wire_code_valid() { code_validity(kLoadWireCode) = 1; }
bool turret::load_wire_code_refused() { return load_wire_valid() && code_validity(kLoadWireCode) != 1; }
void turret::load_wire_off() { I(kLoadValid) = 0; }
