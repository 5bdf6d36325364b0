/*
 * Temporary stand-ins for the summary sections that are being written in their own modules.
 * Each says that it is not available and returns, leaving the machine data unchanged; the
 * definition of a section goes away when its module lands.
 */
#include <cstdio>

#include "machine_data/listing/dsmach.h"
#include "machine_data/listing/sections.h"

namespace {
void not_available() { std::fputs(" NOT AVAILABLE IN THIS VERSION\n", stdout); }
} // namespace

extern "C" {
void dsmot_(void) { not_available(); }
void dsrot_(void) { not_available(); }
void dscyc_(void) { not_available(); }
void dsuser_(void) { not_available(); }
void dsudt_(void) { not_available(); }

}
}
