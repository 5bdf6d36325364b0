/*
 * Pallet transfer section of the summary: the pallet transfer position of every present axis.
 * Printed only when SELECT/PALLET is in use (L(452)). Reads the machine data only.
 *
 * The SELECT/PALLET editor keeps the X, Y and Z coordinates in M(15), M(16), M(17) on every
 * machine; each is listed with the address of its axis: on a lathe, whose format 2 is its X axis
 * and format 1 its Z axis, X by format 2 and Z by format 1, and no Y.
 */
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using md::I;

constexpr std::string_view kTitle = "***** PALLET TRANSFER (SELECT/PALLET) PARAMETERS *****";
constexpr size_t kTitleWidth = 132;

void position(int format, double v, int d)
{
    ds::Line()
        .add("PALLET TRANSFER POSITION ")
        .add(ds::address(format))
        .add(" COORDINATE     ")
        .add(ds::real(v, d))
        .write();
}

} // namespace

extern "C" void dspall_(void)
{
    if (!md::Lt(452))
        return;
    ds::begin(ds::piece(kTitle, kTitleWidth));
    if (is_lathe()) {
        if (I(kFmtValid + 2) == 1)
            position(2, md::M(15), I(kFmtDecimals + 2));
        if (I(kFmtValid + 1) == 1)
            position(1, md::M(17), I(kLengthDecimals));
    } else {
        if (I(kFmtValid + 1) == 1)
            position(1, md::M(15), I(kLengthDecimals));
        if (I(kFmtValid + 2) == 1)
            position(2, md::M(16), I(kFmtDecimals + 2));
        if (I(kFmtValid + 3) == 1)
            position(3, md::M(17), I(kFmtDecimals + 3));
    }
    if (I(kFmtValid + 17) == 1 && I(kTableOutput) != 5)
        position(17, md::R(kPalletB), I(kFmtDecimals + 17));
    ds::blank();
}
