/*
 * STAN and FLUSH editors (stn100_, fls100_): the wire inclination (taper) output and the
 * flushing codes of a wire EDM, run from the postprocessor command menu. Both serve only wire
 * EDM machines and refuse any other with a message line; FLUSH then also makes its word not
 * valid, STAN changes nothing.
 *
 * STAN: the taper goes out as slope and angle values (L(828) true) or through the taper register
 * of format 27, and possibly in the next block (L(835)).
 *
 * FLUSH: its word validity I(760). While it is valid the coolant/flush functional group 12
 * (I(3385)) is valid, as COOLNT's on other machines, and so is the pressure value's register,
 * format 25 (I(903)): the rules col::coolant_group and spn::s_register of consist.cpp; a machine
 * no longer a wire EDM has FLUSH made not valid (cmd::flush_refused). The flushing cycle is the
 * nozzle codes (283 to 290, 293, 294), the pressure codes (297, 296, 295) with the pressure
 * value's format 25 and whether the flush goes out in the next block (L(831)); the flushing tank
 * is codes 298 and 299.
 *
 * Where this departs from the generator it replaces: machine_data/DEVIATIONS.md.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/consist.h"
#include "machine_data/editors/edscreen.h"
#include "machine_data/editors/fldedt.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using scr::Int;

constexpr Int code_no(int32_t n) { return Int::constant(n); }

/* ---- STAN ---------------------------------------------------------------------------------- */

constexpr cmd::Refusal kStanOffWireEdm{false, "STAN VALID ONLY FOR WIRE EDM", 0, 0};

constexpr std::string_view kTaperTitle = "     WIRE INCLINATION(TAPER) FORMAT";
constexpr std::string_view kTaperItems[] = {"SLOPE, ANGLE (values)", "REGISTER"};
constexpr int32_t kTaperFormat = 27;
constexpr std::string_view kTaperFormatTitle = "     FORMAT FOR TAPER REGISTER";
constexpr std::string_view kTaperNextBlock = "    IS THE TAPER TO BE OUTPUT IN NEXT BLOCK?";

/* ---- FLUSH --------------------------------------------------------------------------------- */

constexpr cmd::Refusal kFlushOffWireEdm{false, "FLUSH VALID ONLY FOR WIRE EDM", kFlushValid, 0};

constexpr scr::Item kNozzleItems[] = {
    scr::code("CODE FOR ON", code_no(283)),        scr::code("CODE FOR OFF", code_no(284)),
    scr::code("CODE FOR ON,UPPER", code_no(285)),  scr::code("CODE FOR OFF,UPPER", code_no(286)),
    scr::code("CODE FOR ON,LOWER", code_no(287)),  scr::code("CODE FOR OFF,LOWER", code_no(288)),
    scr::code("CODE FOR ON,ALL", code_no(289)),    scr::code("CODE FOR OFF,ALL", code_no(290)),
    scr::code("CODE FOR ON,FLOOD", code_no(293)),  scr::code("CODE FOR OFF,FLOOD", code_no(294)),
    scr::exit_item(),
};
constexpr scr::Screen kNozzle{.title = "     FLUSHING NOZZLE PARAMETERS", .items = kNozzleItems};

constexpr scr::Item kPressureItems[] = {
    scr::code("CODE FOR LOW", code_no(297)),
    scr::code("CODE FOR MEDIUM", code_no(296)),
    scr::code("CODE FOR HIGH", code_no(295)),
    scr::exit_item(),
};
constexpr scr::Screen kPressure{.title = "     FLUSHING PRESSURE PARAMETERS", .items = kPressureItems};

constexpr int32_t kPressureFormat = 25;
constexpr std::string_view kPressureFormatTitle = "     FORMAT FOR PRESSURE VALUE";
constexpr std::string_view kFlushNextBlock = "    IS THE FLUSH TO BE OUTPUT IN NEXT BLOCK?";

void flushing_cycle(scr::Ctx &)
{
    scr::Ctx c;
    scr::run(kNozzle, c);
    scr::run(kPressure, c);
    scr::edit_format(kPressureFormat, kPressureFormatTitle);
    md::set_L(831, scr::ask_yes_no(kFlushNextBlock, Lt(831), true));
}

constexpr scr::Item kTankItems[] = {
    scr::code("CODE FOR IN", code_no(298)),
    scr::code("CODE FOR OUT", code_no(299)),
    scr::exit_item(),
};
constexpr scr::Screen kTank{.title = "     FLUSHING TANK PARAMETERS", .items = kTankItems};

void flushing_tank(scr::Ctx &)
{
    scr::run(kTank);
}

constexpr scr::Item kFlushItems[] = {
    scr::sub("FLUSHING CYCLE", flushing_cycle),
    scr::sub("FLUSHING TANK", flushing_tank),
    scr::exit_item(),
};
constexpr scr::Screen kFlush{
    .title = "     FLUSH OUTPUT REQUIREMENTS", .items = kFlushItems, .dflt = scr::always(3), .plain = true};

} // namespace

extern "C" {

void stn100_(void)
{
    if (cmd::refused(kStanOffWireEdm))
        return;
    const int sel = scr::choose(kTaperTitle, kTaperItems, Lt(828) ? 1 : 2, true);
    if (sel == 1 || sel == 2)
        md::set_L(828, sel == 1);
    if (!Lt(828)) {
        scr::edit_format(kTaperFormat, kTaperFormatTitle);
    }
    md::set_L(835, scr::ask_yes_no(kTaperNextBlock, Lt(835), true));
}

void fls100_(void)
{
    if (cmd::refused(kFlushOffWireEdm))
        return;
    if (!cmd::word_valid("FLUSH", kFlushValid))
        return;
    ed::settle(); /* made valid: its group and register, for the code and format screens below */
    scr::run(kFlush);
}

} // extern "C"

void cmd::flush_refused() { as_refused(kFlushOffWireEdm); }
