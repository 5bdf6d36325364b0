/*
 * Cutter compensation section of the summary: the register limits, the output type, and when
 * and how the CUTCOM on and off codes are output. Printed only when the CUTCOM command is valid
 * (I(783) = 1); the on/off lines need functional group 6 (I(3379) = 1). Reads the machine data
 * only.
 *
 * The output type I(958) is named for each of the CUTCOM editor's six types; the last two, P and V
 * codes and C axis grinding, in the editor's own menu words.
 */
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::R;

constexpr std::string_view kTitle = "***** CUTTER COMPENSATION PARAMETERS *****";
constexpr int kColumn = 50;
constexpr size_t kChoice = 40;

/* When the CUTCOM on/off codes are output, by I(990) and I(991). */
std::string_view when(int n)
{
    return ds::choice(n, {"WITH NEXT MOTION", "IMMEDIATELY", "IMMEDIATELY, X,Y REPEATED",
                          "WITH NEXT X AND/OR Y NON-Z MOTION", "WITH NEXT X AND Y NON-Z MOTION"});
}

} // namespace

extern "C" void dsctcm_(void)
{
    if (I(kCutcomValid) != 1)
        return;
    ds::begin(kTitle);

    if (ds::format_valid(29)) {
        ds::blank();
        ds::real_line("MAXIMUM CUTTER COMPENSATION REGISTER VALUE", kColumn, R(kCutcomRegMax), 0);
        ds::real_line("MINIMUM CUTTER COMPENSATION REGISTER VALUE", kColumn, R(kCutcomRegMin), 0);
        ds::blank();
    }

    ds::Line()
        .add("CUTTER COMPENSATION OUTPUT TYPE :  ")
        .add(ds::choice(I(kCutcomType), {"G CODES ONLY", "G CODES WITH I,J STARTUP (GE 1050)",
                                 "P,Q VECTORS (CINCINNATTI)",
                                 "G CODES WITH AGIECUT BLOCK REARRANGEMENT",
                                 "P, V CODES (CINCINNATI ACRA 5)", "C AXIS GRINDING"}),
             kChoice)
        .write();
    ds::blank();

    if (I(kGroupValid + 6) != 1)
        return;
    ds::Line().add("CUTCOM ON CODES OUTPUT ").add(when(I(kCutcomOnWhen)), kChoice).write();
    ds::blank();
    ds::Line().add("CUTCOM OFF CODES OUTPUT ").add(when(I(kCutcomOffWhen)), kChoice).write();
    ds::blank();
    ds::line(md::Lt(kCutcomOffOnSwitch) ? "CUTCOM/OFF CODE OUTPUT WHEN SWITCHING BETWEEN CUTCOM/LEFT AND "
                           "CUTCOM/RIGHT"
                         : "CUTCOM/OFF CODE NOT OUTPUT WHEN SWITCHING BETWEEN CUTCOM/LEFT AND "
                           "CUTCOM/RIGHT");
    ds::blank();
}
