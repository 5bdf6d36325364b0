/*
 * Pallet transfer section of the summary: the pallet transfer position of every present axis.
 * Printed only when SELECT/PALLET is in use (L(452)). Reads the machine data only.
 */
#include <string_view>

#include "machine_data/listing/dssect.h"
#include "machine_data/listing/sections.h"
#include "machine_data/model/mdarrays.h"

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
    if (I(879) == 1)
        position(1, md::M(15), I(214));
    if (I(880) == 1)
        position(2, md::M(16), I(215));
    if (I(881) == 1)
        position(3, md::M(17), I(216));
    if (I(895) == 1 && I(983) != 5)
        position(17, md::R(74), I(230));
    ds::blank();
}
