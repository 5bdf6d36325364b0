/*
 * The two halves of the command formats section (dscomm_ in sections.h writes the page and
 * calls both).
 */
#ifndef MACHINE_DATA_LISTING_DSCOMM_H
#define MACHINE_DATA_LISTING_DSCOMM_H

#ifdef __cplusplus
extern "C" {
#endif

void dscom1_(void); /* AIR to NDLOOP */
void dscom2_(void); /* OP to ZERO */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
