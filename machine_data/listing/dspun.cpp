/*
 * Punch and nibble code lines: the ten output codes from a base (59 in the G code list, 273 in
 * the M code list), each pair of codes sharing one description and its commands. A line is
 * written only for a valid code; the description follows the code text seven columns after its
 * length and the commands 41 columns after that.
 */
#include "machine_data/listing/dspun.h"

#include <algorithm>
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

struct PunchLine {
    std::string_view description;
    std::string_view commands;
};

/* Codes base+2j and base+2j+1 share row j. */
constexpr PunchLine kRows[5] = {
    {"TURN NIBBLE MODE ON", "CYCLE/SCALOP, CYCLE/STEP"},
    {"TURN NIBBLE MODE OFF", "CYCLE/OFF, CYCLE/AVOID"},
    {"FIRST PUNCH OF NIBBLE CYCLE", "CYCLE/SCALOP, CYCLE/STEP"},
    {"TURN ON SINGLE PUNCH MODE", "CYCLE/PUNCH"},
    {"TURN OFF SINGLE PUNCH MODE", "CYCLE/PUNCH"},
};

constexpr int kCodeWidth = 24;

} // namespace

extern "C" void dspun_(const int32_t * /*unused*/, const int32_t *base)
{
    for (int i = 0; i < 10; ++i) {
        const int n = *base + i;
        if (!ds::code_valid(n))
            continue;
        /* The length entry is data: kept to the 24 characters of a code text. */
        const int len = std::clamp<int>(md::I(kCodeLength + n), 0, kCodeWidth);
        const PunchLine &row = kRows[i / 2];
        ds::three(ds::code_text(n), len + 8, row.description, len + 49, row.commands);
    }
}
