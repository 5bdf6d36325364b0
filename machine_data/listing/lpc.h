/*
 * The print queue device of the summary listing: open a print channel for the queue named by the
 * environment or the machine data, write records to it, close it (which hands the listing to the
 * print queue).
 *
 * Fortran-style: arguments by reference, CHARACTER lengths hidden and trailing (md_ftnlen).
 */
#ifndef MACHINE_DATA_LISTING_LPC_H
#define MACHINE_DATA_LISTING_LPC_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the print queue: KVII_PRINTER, else the variable named by the printer field, else the
   field's own text. unit receives the channel (or -1); flag 1 on success, 2 on failure. Prints
   "**PRINT QUEUE = <queue>**" or "**ERROR OPENING <queue>**". */
void lpcopn_(int32_t *unit, const char *field, int32_t *flag, md_ftnlen field_width);
/* Writes the first count characters of text (at most 132, at most its width) as one record. A
   failure is reported once: the channel's later lines are skipped until it is closed. */
void lpcout_(const int32_t *unit, const char *text, const int32_t *count, md_ftnlen text_width);
/* Closes the print channel (submitting the job); unit becomes -1. A failure is reported unless
   a write to the channel already was. */
void lpccls_(int32_t *unit);

#ifdef __cplusplus
} /* extern "C" */

namespace lpc {
/* Whether unit is the print channel that lpcopn_ opened and lpccls_ has not closed. */
bool is_open(int32_t unit);
} // namespace lpc
#endif

#endif
