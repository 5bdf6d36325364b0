/*
 * The clock of the date and time texts and the direction angle of a vector.
 */
#ifndef MACHINE_DATA_MODEL_CLKDR_H
#define MACHINE_DATA_MODEL_CLKDR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The current local date and time: hour 0-23, minute, second, month 1-12, day, year (four
   digits). Reads the same clock as the date and time texts (dtetme_). */
void clkdr_(int32_t *hour, int32_t *minute, int32_t *second, int32_t *month, int32_t *day,
            int32_t *year);
/* The direction angle of the vector (x, y) in radians, 0 up to below 2 pi; components within
   the zero tolerance of isorel_ count as 0. */
void arctan_(const double *y, const double *x, double *angle);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
