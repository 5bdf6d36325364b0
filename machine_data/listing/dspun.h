/*
 * Punch and nibble code lines of the G and M code lists.
 */
#ifndef MACHINE_DATA_LISTING_DSPUN_H
#define MACHINE_DATA_LISTING_DSPUN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One line for each valid output code base..base+9: the code text, its description and the
   commands that output it. The first argument is not used. */
void dspun_(const int32_t *unused, const int32_t *base);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
