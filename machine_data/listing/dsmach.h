/*
 * Routines shared by the machine and control limit sections of the summary: the axis limit pair
 * lines of the travel limits and the spindle range block.
 */
#ifndef MACHINE_DATA_LISTING_DSMACH_H
#define MACHINE_DATA_LISTING_DSMACH_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Two lines, minimum then maximum of axis pair k (M(27+2k), M(26+2k)), each labelled with the
   first character of the 12-character address text followed by "AXIS MINIMUM"/"AXIS MAXIMUM",
   values at column 30 with decimals I(214). */
void dsaxis_(const char *address, const int32_t *k, md_ftnlen width);

/* A spindle range block: the title line, a blank, the maximum and minimum RPM of ranges 1 to the
   count (at least 1, at most 10), a blank, then the spindle table, odd/even or sign lines of each
   range. table holds 10 maxima then 10 minima. */
void dsrang_(const double *table, const int32_t *count, const char *title, md_ftnlen width);

#ifdef __cplusplus
} /* extern "C" */

#include <string>
#include <string_view>

namespace ds {
/* The range block of a table with capacity ranges (10 for the main table, 6 for a mode table):
   the count is clamped to the capacity so that nothing outside the table is read. */
void range_block(const double *maxima, const double *minima, int32_t count, int capacity,
                 std::string_view title);
} // namespace ds
#endif

#endif
