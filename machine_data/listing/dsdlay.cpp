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

namespace {

using md::I;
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

    const int32_t mode = I(1026);
    if (mode == 1 || mode == 3) {
        ds::blank();
        ds::real_line("MAXIMUM DWELL SECONDS", kColumn, R(61), I(1023));
        ds::real_line("MINIMUM DWELL SECONDS", kColumn, R(62), I(1023));
        ds::real_line("CONVERSION FACTOR SECONDS", kColumn, R(1090), 6);
    }
    if (mode == 2 || mode == 3) {
        ds::blank();
        ds::real_line("MAXIMUM DWELL REVOLUTIONS", kColumn, R(912), I(1025));
        ds::real_line("MINIMUM DWELL REVOLUTIONS", kColumn, R(913), I(1025));
    }
    if (mode == 4) {
        ds::blank();
        ds::real_line("MAXIMUM DWELL INVERSE TIME", kColumn, R(942), I(1164));
        ds::real_line("MINIMUM DWELL INVERSE TIME", kColumn, R(943), I(1164));
    }
    ds::blank();

    dwell(429, "DWELL WITH TAILSTOCK ", R(112));
    dwell(431, "DWELL WITH CLAMP ", R(115));
    dwell(474, "DWELL WITH LOAD/TOOL OR TURRET", R(932));
    dwell(409, "DWELL WITH SPINDLE RANGE CHANGE ", R(107));
}
