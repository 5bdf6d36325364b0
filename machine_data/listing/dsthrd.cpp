/*
 * Thread section of the summary: the lead limits, the threading RPM limit, the lead word
 * addresses and the codes that select turn and face threading. Printed only when the THREAD
 * command is valid (I(812) = 1). Reads the machine data only.
 *
 * The thread M codes are what the THREAD editor sets: the one flag L(557) and the output codes
 * 265 (turning) and 266 (facing). Their modality line follows whenever one of those codes is
 * listed; R(949) and R(950) are the code numbers of older data, which the editor only ever sets
 * to -1.0, so they decide nothing here.
 */
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::M;
using md::R;

constexpr std::string_view kTitle = "***** THREAD PARAMETERS *****";
constexpr int kColumn = 50;
constexpr int kThreadTurnCode = 265, kThreadFaceCode = 266; /* the thread M codes */

void selected_by(int code, std::string_view label)
{
    if (!Lt(kThreadMCode) || !ds::code_valid(code))
        return;
    ds::Line().add(label).add(ds::code_text(code, true)).write();
    ds::blank();
}

} // namespace

extern "C" void dsthrd_(void)
{
    if (I(kThreadValid) != 1)
        return;
    ds::begin(kTitle);

    ds::real_line("MAXIMUM THREAD LEAD", kColumn, M(21), I(kFmtDecimals + 19));
    ds::real_line("MINIMUM THREAD LEAD", kColumn, M(22), I(kFmtDecimals + 19));
    ds::blank();
    ds::real_line("MAXIMUM RPM DURING THREADING", kColumn, R(kThreadMaxRpm), 0);
    ds::blank();

    if (I(kLeadOutput) == 1) {
        ds::line("LEAD FOR FACE THREADING USES I WORD ADDRESS");
        ds::line("LEAD FOR TURN THREADING USES K WORD ADDRESS");
    } else {
        ds::Line()
            .add("LEAD FOR FACE OR TURN THREADING BOTH USE ")
            .add(md::C(kLeadAddress).view().substr(0, 1))
            .add(" WORD ADDRESS")
            .write();
    }
    ds::blank();

    selected_by(kThreadTurnCode, "TURN THREADING IS DETERMINED BY ");
    selected_by(kThreadFaceCode, "FACE THREADING IS DETERMINED BY ");
    if (Lt(kThreadMCode) && (ds::code_valid(kThreadTurnCode) || ds::code_valid(kThreadFaceCode))) {
        ds::line(Lt(567) ? "THREAD M CODES OUTPUT WITH EVERY THREADING BLOCK"
                         : "THREAD M CODES ARE MODAL, THEY WILL ONLY BE OUTPUT IF DIFFERENT FROM "
                           "PREVIOUS");
        ds::blank();
    }
}
