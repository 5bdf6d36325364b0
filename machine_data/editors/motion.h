/*
 * The motion editors behind item 4 of the edit menu (mot100_, in editors.h) and the rotary axes
 * editor of the ROTATE command (rot100_, in commands.h), with the sub-editors they share with
 * other editors: the circular interpolation editor (also the circular nibble parameters of the
 * punch cycles), the parameters and limits of one rotary axis (also the C axis of grinding under
 * cutter compensation) and the retract and re-engage screen (travel limits and rotary table
 * resets).
 *
 * Fortran-style: arguments by reference, CHARACTER lengths hidden and trailing (md_ftnlen).
 */
#ifndef MACHINE_DATA_EDITORS_MOTION_H
#define MACHINE_DATA_EDITORS_MOTION_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Motion control (mot100_ in editors.h) and its screens. */
void mot230_(void); /* motion G codes, absolute and incremental mode, inch and metric codes */
void mot200_(void); /* rapid traverse positioning */
void mot250_(void); /* optional rapid G and feed rate codes for small rapid moves */
void mot210_(void); /* linear interpolation, turning */
void mot211_(void); /* linear interpolation, milling, with the axes configuration */
void mot220_(void); /* circular interpolation */
void mot240_(void); /* linear axis modality */
void mot270_(void); /* rotary axis modality */
void dec100_(void); /* deceleration spans and the overshoot table */

/* A letters-only rapid traverse code: sets *letters true and *validity to 1, asks for the code
   (not blank) under the prompt, copies it into target and sets *length to its length without
   trailing blanks. */
void mot260_(const char *prompt, char *code, char *target, int32_t *validity, int32_t *letters,
             int32_t *length, md_ftnlen prompt_len, md_ftnlen code_len, md_ftnlen target_len);

/* The retract and re-engage screen: mode 0 for travel limit violations, any other value for the
   rotary table reset; both edit the same entries. */
void motrep_(const int32_t *mode);

/* Rotary axes: the 4th and 5th axis editors of rot100_, one axis's parameters and limits
   (register 17 or 18, any other returns at once; m 1 for the C axis grinding parameters), what
   is output when a rotary move violates the axis limits. */
void rot400_(void);
void rot500_(void);
void rot700_(const int32_t *r, const int32_t *m);
void rstrot_(void);
/* x rounded to n decimal places, halves away from zero after a nudge of 1e-6 away from zero. */
double rnd_(const double *x, const int32_t *n);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
