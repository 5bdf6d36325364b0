/*
 * Temporary stand-ins for the file opening, editing and filing routines of a pass, which are
 * being written in their own modules. Each says that it is not available and fails the pass, so
 * the session loop returns to the main menu. This file goes away when those modules land.
 */
#include <cstdio>

#include "machine_data/model/session.h"

namespace {
void not_available() { std::fputs(" NOT AVAILABLE IN THIS VERSION\n", stdout); }
} // namespace

extern "C" void getmdf_(int32_t *sel, int32_t *status, char *name, md_ftnlen name_width)
{
    (void)sel;
    (void)name;
    (void)name_width;
    not_available();
    *status = -1;
}

extern "C" void genmdf_(void) { not_available(); }

extern "C" void flemdf_(const int32_t *mode, char *name, int32_t *cont, md_ftnlen name_width)
{
    (void)mode;
    (void)name;
    (void)name_width;
    not_available();
    *cont = 0;
}
