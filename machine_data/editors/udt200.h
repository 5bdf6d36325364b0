/*
 * User-defined text blocks of one event: the block editors (udt200_, and udt201_ for the initial
 * output, whose blocks have no placement) and the rows in which the blocks are listed.
 */
#ifndef MACHINE_DATA_EDITORS_UDT200_H
#define MACHINE_DATA_EDITORS_UDT200_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The blocks of an event (1..16): add, delete, list and reorder them. The event's name (its
   first name_len characters, 33 or 41) ends the titles. */
void udt200_(const int32_t *event, const char *name, const int32_t *name_len, md_ftnlen name_width);
/* The same without placements, for the initial output (event 1). */
void udt201_(const int32_t *event, const char *name, const int32_t *name_len, md_ftnlen name_width);

#ifdef __cplusplus
} /* extern "C" */

#include <string>
#include <string_view>
#include <vector>

namespace udt {

constexpr int kSlots = 60;
constexpr int kTextWidth = 66;

/* Blocks as a list shows them: the text, the placement (BEFORE, WITH, AFTER; blank where blocks
   have none), SEQ NUM, ALIGN CHAR and a last column of the caller's. */
struct Rows {
    std::vector<std::string> text, placement, seq, align, last;
    void add(int32_t slot, bool placed, std::string_view last_column);
};

/* The rows under a 66-character title (esmdc_, not cleared; the last column last_width wide):
   display only, or a selection whose row number it returns. A text whose escapes make it wider
   than 66 characters is shown whole: the items widen to it. */
int show(std::string_view title, const Rows &rows, int last_width, bool select);

} // namespace udt
#endif

#endif
