/*
 * Temporary stand-ins for the summary sections that are being written in their own modules.
 * Each says that it is not available and returns, leaving the machine data unchanged; the
 * definition of a section goes away when its module lands.
 */
#include <cstdio>

#include "machine_data/listing/dsuser.h"
#include "machine_data/listing/sections.h"

namespace {
void not_available() { std::fputs(" NOT AVAILABLE IN THIS VERSION\n", stdout); }
} // namespace

extern "C" {
/* The vocabulary table is not here yet: every code is answered as one without a word. */
void usrtbl_(int32_t *, char *word, int32_t *mode, md_ftnlen width)
{
    for (md_ftnlen i = 0; i < width; ++i)
        word[i] = ' ';
    *mode = -1;
}
void dsffil_(void) { not_available(); }
void dsgcod_(void) { not_available(); }
void dsmcod_(void) { not_available(); }
void dsctcm_(void) { not_available(); }
void dsdlay_(void) { not_available(); }
void dsfeed_(void) { not_available(); }
void dsfixt_(void) { not_available(); }
void dslimt_(void) { not_available(); }
void dspall_(void) { not_available(); }
void dsrntm_(void) { not_available(); }
void dsspcd_(void) { not_available(); }
void dsspin_(void) { not_available(); }
void dsthrd_(void) { not_available(); }
void dstool_(void) { not_available(); }
void dscomm_(void) { not_available(); }
}
