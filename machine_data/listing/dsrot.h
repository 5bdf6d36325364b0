/*
 * Rotate section of the summary (dsrot_, declared in sections.h) and the block that the fourth
 * and fifth rotary axes share.
 */
#ifndef MACHINE_DATA_LISTING_DSROT_H
#define MACHINE_DATA_LISTING_DSROT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the common block of rotary axis k (1 fourth, 2 fifth; any other k writes nothing).
   Reads the machine data only: an increment with a decimal exponent I(7+k) > 0 is shown
   scaled, an unknown rotary feed mode I(954) of a contouring table as mode 1. */
void dsrtsb_(const int32_t *k);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
