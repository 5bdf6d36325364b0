/*
 * Canned cycles: the editor of the CYCLE command (cyc100_) and the G code assignments of each
 * cycle type (cyc210_ drill, cyc220_ bore, cyc230_ tap, cyc240_ mill, cyc250_ manual, cyc260_
 * cycle off). The cycle parameters (item 1 of the cycle menu) are in cyc200.cpp.
 *
 * The cycle parameter formats 10 to 16 are valid while CYCLE is valid and their parameter is
 * output, but for the formats that another setting still outputs (holders.h): a four-axis wire
 * EDM's wire height in format 14, the constant surface speed's start-up radius or diameter
 * (format I(683), 10 by default) and maximum RPM (format 12), a punch's punch diameter (format
 * 16). These are rules of the parameters (cyc200.cpp, consist.h) whose sources are CYCLE's
 * validity and the parameter's answer: they run where CYCLE turns valid or not valid, here or in
 * the validation summary, and where a parameter's answer changes. CYCLE confirmed as it stands
 * changes no format, so a register set valid or not valid in the output validation stays so.
 * A deviation: formats 10 to 16 used to be made not valid at every answer of not valid, and none
 * valid when CYCLE was answered valid; here neither happens on a confirm, and CYCLE turning valid makes
 * valid each format that its parameter outputs (as the parameter screens would at their next
 * answer), so that turning CYCLE off and on again loses nothing.
 *
 * On a punch the punch cycles (I(1425)) are the punch set-up's: CYCLE turns them off only when it
 * is itself turned off (answered not valid when it was valid); confirming it not valid leaves
 * them. Off a punch nothing reads I(1425), which CYCLE turned off sets to 2 as well. Otherwise
 * the cycle menu opens the parameters and the assignment screens.
 *
 * Each assignment screen is a table of output codes (codes 17 to 54, 18 is CYCLE/OFF). Editing
 * one of the first four drill codes (19 to 22) copies it whole into its countersink code (27 to
 * 30), so that CYCLE/DRILL,CSINK goes out as the drill code does; a drill code confirmed as it
 * stands copies nothing, so that a countersink code set apart stays. After CYCLE/MILL (code 51)
 * is edited and left valid, the contouring question sets I(132): 0 the linear motion G code, 1 the
 * canned cycle G code; no question follows CYCLE/MILL,OPTION (code 52).
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/cycles.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/visit.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"

using namespace md::names;

namespace {

using md::I;
using scr::Int;

constexpr int32_t kCycleWord = 830; /* validity of the word CYCLE */
constexpr int32_t kFirstParameterFormat = 10, kLastParameterFormat = 16;

/* After a code item: the code, when the edit changed it, is copied whole into the code its num
   names. */
void copied(scr::Ctx &c)
{
    const int32_t from = scr::int_value(c, c.it->ref), to = c.it->num;
    if (scr::chosen_changed(c, {ed::codes(from)}))
        ut520_(&from, &to);
}

constexpr scr::Item code(std::string_view text, int32_t n)
{
    return scr::code(text, Int::constant(n));
}
constexpr scr::Item copied_code(std::string_view text, int32_t n, int32_t to)
{
    return code(text, n).with(to).then(copied);
}

constexpr scr::Item kDrillItems[] = {
    copied_code("CYCLE/DRILL", 19, 27),
    copied_code("CYCLE/DRILL,OPTION", 20, 28),
    copied_code("CYCLE/DRILL,DWELL", 21, 29),
    copied_code("CYCLE/DRILL,DWELL,OPTION", 22, 30),
    code("CYCLE/DRILL,DEEP", 23),
    code("CYCLE/DRILL,DEEP,OPTION", 24),
    code("CYCLE/DRILL,BRKCHP", 25),
    code("CYCLE/DRILL,BRKCHP,OPTION", 26),
    scr::exit_item(),
};
constexpr scr::Item kBoreItems[] = {
    code("CYCLE/BORE", 31),
    code("CYCLE/BORE,OPTION", 32),
    code("CYCLE/BORE,DRAG", 33),
    code("CYCLE/BORE,DRAG,OPTION", 34),
    code("CYCLE/BORE,NODRAG", 35),
    code("CYCLE/BORE,NODRAG,OPTION", 36),
    code("CYCLE/BORE,MANUAL", 37),
    code("CYCLE/BORE,MANUAL,OPTION", 38),
    code("CYCLE/BORE,MANUAL,DWELL", 39),
    code("CYCLE/BORE,MANUAL,DWELL,OPTION", 40),
    code("CYCLE/BORE,DWELL", 41),
    code("CYCLE/BORE,DWELL,OPTION", 42),
    code("CYCLE/BORE,BACK", 43),
    code("CYCLE/BORE,BACK,OPTION", 44),
    scr::exit_item(),
};
constexpr scr::Item kTapItems[] = {
    code("CYCLE/TAP(,CLW)", 45),
    code("CYCLE/TAP(,CLW),OPTION", 46),
    code("CYCLE/TAP,CCLW", 47),
    code("CYCLE/TAP,CCLW,OPTION", 48),
    code("CYCLE/TAP,DWELL", 49),
    code("CYCLE/TAP,DWELL,OPTION", 50),
    scr::exit_item(),
};

/* CYCLE/MILL left valid: which G code the control contours with. */
constexpr std::string_view kContouringItems[] = {"LINEAR MOTION G CODE", "CANNED CYCLE G CODE"};
constexpr int32_t kContouringStores[] = {0, 1};
constexpr scr::Menu kContouring{.title = "CYCLE MILL G CODE USED FOR CONTOURING",
                                .items = kContouringItems,
                                .stores = kContouringStores};
constexpr int32_t kCycleMill = 51;

void contouring(scr::Ctx &)
{
    if (I(kCodeValid + kCycleMill) == 1)
        scr::set_by_menu(kContouring, &I(kCycleMillContour));
}

constexpr scr::Item kMillItems[] = {
    code("CYCLE/MILL", kCycleMill).then(contouring),
    code("CYCLE/MILL,OPTION", 52),
    scr::exit_item(),
};
constexpr scr::Item kManualItems[] = {
    code("CYCLE/MANUAL", 53),
    code("CYCLE/MANUAL,OPTION", 54),
    scr::exit_item(),
};

constexpr scr::Screen kDrill{.title = "     CYCLE DRILL ASSIGNMENTS", .items = kDrillItems};
constexpr scr::Screen kBore{.title = "     CYCLE BORE ASSIGNMENTS", .items = kBoreItems};
constexpr scr::Screen kTap{.title = "     CYCLE TAP ASSIGNMENTS", .items = kTapItems};
constexpr scr::Screen kMillScreen{.title = "     CYCLE MILL ASSIGNMENTS", .items = kMillItems};
constexpr int kManualWidth = 32;
constexpr scr::Screen kManual{
    .title = "     CYCLE MANUAL ASSIGNMENTS", .items = kManualItems, .width = kManualWidth};

constexpr scr::Item kCycleItems[] = {
    scr::sub("PARAMETERS", cyc200_),
    scr::sub("DRILL CYCLE", cyc210_),
    scr::sub("BORE CYCLE", cyc220_),
    scr::sub("TAP CYCLE", cyc230_),
    scr::sub("MILL CYCLE", cyc240_),
    scr::sub("MANUAL CYCLE", cyc250_),
    scr::sub("CYCLE OFF", cyc260_),
    scr::exit_item(),
};
constexpr int kCycleWidth = 32;
constexpr scr::Screen kCycle{.title = "     DEFINE CYCLE OUTPUT CODES",
                             .items = kCycleItems,
                             .dflt = scr::after_choice(1),
                             .width = kCycleWidth,
                             .plain = true};

} // namespace

extern "C" {

void cyc100_(void)
{
    const ed::Visit visit;
    const bool valid = cmd::word_valid("CYCLE", kCycleWord);
    if (!valid) {
        if (visit.turned(kCycleWord))
            I(kPunchCyclesValid) = 2;
        return;
    }
    /* turned valid: the parameter screens of this visit show the formats their answers output */
    if (visit.turned(kCycleWord))
        for (int32_t k = kFirstParameterFormat; k <= kLastParameterFormat; ++k)
            cyc::derive_parameter_format(k);
    scr::run(kCycle);
}

void cyc210_(void) { scr::run(kDrill); }
void cyc220_(void) { scr::run(kBore); }
void cyc230_(void) { scr::run(kTap); }
void cyc240_(void) { scr::run(kMillScreen); }
void cyc250_(void) { scr::run(kManual); }

void cyc260_(void)
{
    scr::edit_code(18, "CYCLE OFF G CODE");
}

} // extern "C"
