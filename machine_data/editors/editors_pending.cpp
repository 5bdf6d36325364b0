/*
 * Temporary stand-ins for the editors that are being written in their own modules: first-level
 * editors of the edit menu, sub-editors that other editors open and the editors of postprocessor
 * commands. Each says that it is not available and returns, leaving the machine data unchanged;
 * the definition of an editor goes away when its module lands.
 */
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/editors.h"
#include "machine_data/model/mdarrays.h"

namespace {

void not_available() { std::fputs(" NOT AVAILABLE IN THIS VERSION\n", stdout); }

} // namespace

extern "C" {
void tur300_(void) { not_available(); }

}
