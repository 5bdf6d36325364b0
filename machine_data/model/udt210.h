/*
 * Output order of the user-defined text blocks of one postprocessor event.
 */
#ifndef MACHINE_DATA_MODEL_UDT210_H
#define MACHINE_DATA_MODEL_UDT210_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills list (room for 60) with the slot numbers (1..60) of the event's blocks in output order:
   the BEFORE group, then WITH, then AFTER, each by ascending order key, equal keys in slot
   order; count receives their number (0..60). A slot with a placement other than 0, 1 or 2 is
   not listed. Reads the slots only. */
void udt210_(const int32_t *event, int32_t *list, int32_t *count);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
