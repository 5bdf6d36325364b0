/*
 * Feed rate editors (fed100_, and fed101_ for a wire EDM, declared with the other command
 * editors in commands.h) and their sub-editors.
 */
#ifndef MACHINE_DATA_EDITORS_FED100_H
#define MACHINE_DATA_EDITORS_FED100_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Edits a minimum and maximum rate in place, shown with the given decimal places, under the
   label (cut or padded to 50): a maximum not above the smallest rate 10^-decimals (the number
   typed) is not taken, a minimum at or below it becomes it, and the two are kept in order; the
   value held typed back changes nothing. */
void fed200_(const int32_t *decimals, double *maximum, double *minimum, const char *label,
             md_ftnlen label_len);
/* Extended FRN (negative F codes): whether it is required, and its digits and limits. */
void fed210_(void);
/* The distance calculation method of inverse time feed rates. */
void fed220_(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
