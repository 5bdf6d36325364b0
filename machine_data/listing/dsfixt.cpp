/*
 * Fixture offset section of the summary: the switch code limits, the default SET/SWITCH on and
 * off codes (each only when not negative) and when the codes are output. Printed only when the
 * minor word SET/SWITCH is valid (I(1034) = 1). Reads the machine data only.
 */
#include <string>
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::R;

constexpr std::string_view kTitle = "***** FIXTURE OFFSET (SET/SWITCH) PARAMETERS *****";
constexpr int kColumn = 30;
constexpr int kSwitchFormat = 28;
constexpr size_t kTitleWidth = 132;

void default_code(std::string_view label, double v)
{
    ds::Line().add(label).add(ds::address(kSwitchFormat)).add(ds::real(v, I(kFmtDecimals + 28))).write();
}

} // namespace

extern "C" void dsfixt_(void)
{
    if (I(kSetSwitchWord) != 1)
        return;
    ds::begin(ds::piece(kTitle, kTitleWidth));

    const int32_t d = I(kFmtDecimals + 28);
    ds::real_line("MAXIMUM SWITCH CODE", kColumn, R(kSwitchMax), d);
    ds::real_line("MINIMUM SWITCH CODE", kColumn, R(kSwitchMin), d);
    ds::blank();

    if (R(78) >= 0.0)
        default_code("DEFAULT SET/SWITCH,ON CODE IS ", R(78));
    if (R(77) >= 0.0) {
        default_code("DEFAULT SET/SWITCH,OFF CODE IS ", R(77));
        ds::blank();
    }

    ds::Line()
        .add("SET/SWITCH (FIXTURE OFFSET) CODES ARE OUTPUT ")
        .add(md::Lt(kSwitchTiming) ? "IMMEDIATELY" : "WITH NEXT MOTION")
        .write();
}
