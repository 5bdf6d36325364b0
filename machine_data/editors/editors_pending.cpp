/*
 * Temporary stand-ins for the first-level editors that are being written in their own modules.
 * Each says that it is not available and returns, leaving the machine data unchanged; the
 * definition of an editor goes away when its module lands.
 */
#include <cstdio>

#include "machine_data/editors/editors.h"

namespace {
void not_available() { std::fputs(" NOT AVAILABLE IN THIS VERSION\n", stdout); }
} // namespace

extern "C" {
void mchtyp_(void) { not_available(); }
void axs100_(void) { not_available(); }
void fmt100_(void) { not_available(); }
void mot100_(void) { not_available(); }
void commds_(void) { not_available(); }
void ioset_(void) { not_available(); }
void cmntry_(void) { not_available(); }
void hed100_(void) { not_available(); }
void runtim_(void) { not_available(); }
void colord_(void) { not_available(); }
void val100_(void) { not_available(); }
}
