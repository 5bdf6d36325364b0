/*
 * Thread section of the summary: the lead limits, the threading RPM limit, the lead word
 * addresses and the codes that select turn and face threading. Printed only when the THREAD
 * command is valid (I(812) = 1). Reads the machine data only.
 *
 * The lead addresses are what THREAD and the merging lathe's editor set: with I and K the face
 * lead is format 19's address and the turn lead format 20's (C(27), C(28)); a lathe merging by
 * word address characters (I(1166) = 2) has a pair for each head, the dependent head's in C(206)
 * and C(207), and each is named with its head. With E or F both use the lead address C(94). An
 * address is shown as typed, all its characters.
 *
 * The thread M codes are what the THREAD editor sets: the one flag L(557) and the output codes
 * 265 (turning) and 266 (facing). Their modality line follows whenever one of those codes is
 * listed; R(949) and R(950) are the code numbers of older data, which the editor only ever sets
 * to -1.0, so they decide nothing here.
 */
#include <string>
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/usrtbl.h"

using namespace md::names;

namespace {

using md::I;
using md::Lt;
using md::M;
using md::R;

constexpr std::string_view kTitle = "***** THREAD PARAMETERS *****";
constexpr int kColumn = 50;
constexpr int kThreadTurnCode = 265, kThreadFaceCode = 266; /* the thread M codes */

/* "LEAD FOR <FACE|TURN> THREADING USES <address> WORD ADDRESS", and the head it is for. */
void lead_line(std::string_view kind, long long address, std::string_view head)
{
    ds::Line l;
    l.add("LEAD FOR ").add(kind).add(" THREADING USES ").add(md::C(address).trimmed());
    l.add(" WORD ADDRESS");
    if (!head.empty())
        l.add(" FOR THE ").add(head).add(" HEAD");
    l.write();
}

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
        /* formats 19 and 20, the dependent head's second addresses after the first head's */
        const bool heads = I(kMergingControl) == 2;
        const std::string first = heads ? vocab::word(I(kHeadName1)) : std::string();
        lead_line("FACE", kFmtAddress + 19, first);
        lead_line("TURN", kFmtAddress + 20, first);
        if (heads) {
            const std::string second = vocab::word(I(kHeadName2));
            lead_line("FACE", kFmtAddress2 + 19, second);
            lead_line("TURN", kFmtAddress2 + 20, second);
        }
    } else {
        ds::Line()
            .add("LEAD FOR FACE OR TURN THREADING BOTH USE ")
            .add(md::C(kLeadAddress).trimmed())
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
