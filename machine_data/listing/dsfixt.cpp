/*
 * Fixture offset section of the summary: the switch code limits, the default SET/SWITCH on and
 * off codes and when the codes are output. Printed only when the minor word SET/SWITCH is valid
 * (I(1034) = 1). Reads the machine data only.
 *
 * A default code is listed as the SET/SWITCH editor keeps it: only while its minor word is valid
 * (I(1151) for ON, I(1152) for OFF; a word made not valid keeps its last code) and the code is
 * not negative. The codes are held for the next motion when L(467) is true (the editor's "SWITCH
 * CODE HELD FOR MOTION?"), else output at once.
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

    if (I(kSwitchOnWord) == 1 && R(kSwitchOnCode) >= 0.0)
        default_code("DEFAULT SET/SWITCH,ON CODE IS ", R(kSwitchOnCode));
    if (I(kSwitchOffWord) == 1 && R(kSwitchOffCode) >= 0.0) {
        default_code("DEFAULT SET/SWITCH,OFF CODE IS ", R(kSwitchOffCode));
        ds::blank();
    }

    ds::Line()
        .add("SET/SWITCH (FIXTURE OFFSET) CODES ARE OUTPUT ")
        .add(md::Lt(kSwitchTiming) ? "WITH NEXT MOTION" : "IMMEDIATELY")
        .write();
}
