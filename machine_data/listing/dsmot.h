/*
 * Motion section of the summary (dsmot_, declared in sections.h): circular interpolation, linear
 * interpolation, coordinate conversion and merging lathe pages, and the arc centre block.
 *
 * Fortran-style: arguments by reference, CHARACTER lengths hidden and trailing (md_ftnlen).
 */
#ifndef MACHINE_DATA_LISTING_DSMOT_H
#define MACHINE_DATA_LISTING_DSMOT_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the arc centre block of one definition set: the heading line, what the centre words
   mean (or the radius word), and how arcs are divided. The logicals are machine data words
   (non-zero = true); sign is the direction sign of the set. */
void dscntp_(const int32_t *incremental, const int32_t *upto360, const int32_t *unsigned_distance,
             const int32_t *radius, const double *sign, const char *heading, md_ftnlen width);

#ifdef __cplusplus
} /* extern "C" */

namespace dsmot {
/* The coordinate conversion page: how programmed part coordinates become machine coordinates. */
void conversion_page();
} // namespace dsmot
#endif

#endif
