/*
 * Delay section of the summary: the dwell limits of the dwell unit mode I(1026) (seconds,
 * revolutions or both, or inverse time) and the dwells that go with the tailstock, the clamp,
 * a tool or turret load and a spindle range change. Printed only when the dwell has a time word
 * (format 30 valid, I(908) = 1). Reads the machine data only.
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

/* label + the value (2 decimals, no blanks) + " SECONDS", when the flag is set. */
void dwell(long long flag, std::string_view label, double v)
{
    if (md::Lt(flag))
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

    dwell(429, "DWELL WITH TAILSTOCK ", R(kTailstockDwell));
    dwell(431, "DWELL WITH CLAMP ", R(kClampDwell));
    dwell(474, "DWELL WITH LOAD/TOOL OR TURRET", R(kToolDwell));
    dwell(409, "DWELL WITH SPINDLE RANGE CHANGE ", R(kRangeDwell));
}
