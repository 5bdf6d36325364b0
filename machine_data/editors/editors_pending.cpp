/*
 * Temporary stand-ins for the editors that are being written in their own modules: first-level
 * editors of the edit menu and sub-editors that other editors open. Each says that it is not
 * available and returns, leaving the machine data unchanged; the definition of an editor goes
 * away when its module lands.
 */
#include <cstdio>

#include "machine_data/editors/editors.h"

namespace {
void not_available() { std::fputs(" NOT AVAILABLE IN THIS VERSION\n", stdout); }
} // namespace

extern "C" {
void mot100_(void) { not_available(); }
void commds_(void) { not_available(); }
void ioset_(void) { not_available(); }
void cmntry_(void) { not_available(); }
void hed100_(void) { not_available(); }
void runtim_(void) { not_available(); }

void tur300_(void) { not_available(); }
void cyc500_(void) { not_available(); }
void edm100_(void) { not_available(); }
void prd100_(void) { not_available(); }
void udt100_(void) { not_available(); }
}
