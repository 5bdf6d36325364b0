/*
 * Delay section of the summary: the dwell limits of the dwell unit mode I(1026) (seconds,
 * revolutions or both, or inverse time) and the dwells that go with the tailstock, the clamp,
 * a tool or turret load and a spindle range change. Printed only when the dwell has a time word
 * (format 30 valid, I(908) = 1). Reads the machine data only.
 *
 * A dwell that goes with a command is listed while that command is valid, as its editor asks it
 * only then: the tailstock's with TLSTCK (I(866)), the clamp's with CLAMP (I(850)), the tool or
 * turret load's with LOAD or TURRET (I(851), I(809); a wire EDM's LOAD loads the wire), the
 * range change's with SPINDL and its minor word RANGE (I(807), I(1061)).
 */
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

namespace {

using md::I;
using namespace md::names;
using md::R;

constexpr std::string_view kTitle = "***** DELAY PARAMETERS *****";
constexpr int kColumn = 30;

/* label + the value (2 decimals, no blanks) + " SECONDS", when its command is valid and the flag
   is set. */
void dwell(bool valid, long long flag, std::string_view label, double v)
{
    if (valid && md::Lt(flag))
        ds::Line().add(label).add(ds::compact(ds::real(v, 2))).add(" SECONDS").write();
}

} // namespace

extern "C" void dsdlay_(void)
{
    if (!ds::format_valid(30))
        return;
    ds::begin(kTitle);

    const int32_t mode = I(kDwellMode);
    if (mode == 1 || mode == 3) {
        ds::blank();
        ds::real_line("MAXIMUM DWELL SECONDS", kColumn, R(kDwellSecMax), I(kDwellSecDecimals));
        ds::real_line("MINIMUM DWELL SECONDS", kColumn, R(kDwellSecMin), I(kDwellSecDecimals));
        ds::real_line("CONVERSION FACTOR SECONDS", kColumn, R(kDwellSecFactor), 6);
    }
    if (mode == 2 || mode == 3) {
        ds::blank();
        ds::real_line("MAXIMUM DWELL REVOLUTIONS", kColumn, R(kDwellRevMax), I(kDwellRevDecimals));
        ds::real_line("MINIMUM DWELL REVOLUTIONS", kColumn, R(kDwellRevMin), I(kDwellRevDecimals));
    }
    if (mode == 4) {
        ds::blank();
        ds::real_line("MAXIMUM DWELL INVERSE TIME", kColumn, R(kDwellInvMax), I(kDwellInvDecimals));
        ds::real_line("MINIMUM DWELL INVERSE TIME", kColumn, R(kDwellInvMin), I(kDwellInvDecimals));
    }
    ds::blank();

    dwell(I(866) == 1, 429, "DWELL WITH TAILSTOCK ", R(kTailstockDwell));
    dwell(I(850) == 1, 431, "DWELL WITH CLAMP ", R(kClampDwell));
    const bool load_tool = I(kLoadValid) == 1 && !is_wire_edm(); /* a wire EDM's LOAD is LOAD/WIRE */
    dwell(load_tool || I(kTurretValid) == 1, kToolDwellRequired, "DWELL WITH LOAD/TOOL OR TURRET",
          R(kToolDwell));
    dwell(I(kSpindlValid) == 1 && I(kRangeWord) == 1, kRangeDwellRequired,
          "DWELL WITH SPINDLE RANGE CHANGE ", R(kRangeDwell));
}
