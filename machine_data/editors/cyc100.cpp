/*
 * Canned cycles: the editor of the CYCLE command (cyc100_) and the G code assignments of each
 * cycle type (cyc210_ drill, cyc220_ bore, cyc230_ tap, cyc240_ mill, cyc250_ manual, cyc260_
 * cycle off). The cycle parameters (item 1 of the cycle menu) are in cyc200.cpp.
 *
 * CYCLE valid opens the cycle menu: the parameters and the assignment screens. What CYCLE's
 * validity implies is derived by rules (consist.cpp): the parameter formats 10 to 16 valid while
 * CYCLE is valid and their parameter is output, not valid otherwise, but for the formats that
 * another setting outputs (holders.h: a four-axis wire EDM's wire height in format 14, the
 * constant surface speed's start-up radius or diameter, format I(683), and maximum RPM, format
 * 12, a punch's punch diameter in format 16); CYCLE not valid makes the punch cycles' validity
 * I(1425) not valid, but on a punch, whose punch set-up answers it.
 *
 * Each assignment screen is a table of output codes (codes 17 to 54, 18 is CYCLE/OFF). While
 * CYCLE is valid, the first four drill codes (19 to 22) are copied whole into their countersink
 * codes (27 to 30), so that CYCLE/DRILL,CSINK goes out as the drill code does: a rule, which runs
 * when a drill code changes or CYCLE turns valid. After CYCLE/MILL (code 51) is edited and left
 * valid, the contouring question sets I(132): 0 the linear motion G code, 1 the canned cycle G
 * code; no question follows CYCLE/MILL,OPTION (code 52).
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/cycles.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/editors/consist.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/ocodes.h"

using namespace md::names;

namespace {

using md::I;
using scr::Int;

constexpr scr::Item code(std::string_view text, int32_t n)
{
    return scr::code(text, Int::constant(n));
}

constexpr scr::Item kDrillItems[] = {
    code("CYCLE/DRILL", kDrillCode + 0),
    code("CYCLE/DRILL,OPTION", kDrillCode + 1),
    code("CYCLE/DRILL,DWELL", kDrillCode + 2),
    code("CYCLE/DRILL,DWELL,OPTION", kDrillCode + 3),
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
    if (!cmd::word_valid("CYCLE", kCycleValid))
        return;
    ed::settle(); /* what CYCLE turned valid implies, before the parameters show */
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

/* ---- the rules ------------------------------------------------------------------------------- */

bool cyc::cycle_valid() { return I(kCycleValid) == 1; }
bool cyc::cycle_not_valid_off_a_punch() { return I(kCycleValid) != 1 && !is_punch(); }
void cyc::punch_cycles_off() { I(kPunchCyclesValid) = 2; }

void cyc::copy_code(int32_t from, int32_t to)
{
    md::copy_code_fields(from, to);
}
