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

/* What the motion editors derive (the rules of consist.cpp). */
namespace ed {
/* Motion G codes: I(1049) 1 while a fine code (10, 12, 5, 6) is valid; none valid, a 1 becomes 0
   (any other value says none as well and stays). */
void fine_codes_used();
/* Group 10, the inch and metric G codes: the larger validity of codes 120 and 121. */
void inch_metric_group();
/* Rapid traverse: I(1137) 1 while the canned cycle rate or the optional codes are used, else 2. */
void optional_rates();
/* A production centre's mill mode: I(1396) the axes moving at once, I(1032). */
void centre_mill_axes();
/* A production centre whose mill side is polar (I(1300) 1, I(1301) 2) uses no tool axis:
   I(1426) 1. */
void polar_centre_tool_axis();
/* Circular interpolation: the plane choice I(7) of a lathe and of an EDM is XY (3). */
void circular_planes();
/* The plane codes (100 to 102) of the planes that I(7) leaves out not valid (not on an EDM). */
void unused_plane_codes();
/* I(1402): 1 while a plane code is valid, arcs are circular and the machine is no lathe. */
void arc_plane_code();
/* Group 4, plane select: the larger of I(1402) and I(1401). */
void plane_select_group();
/* Group 19, the circular type code: valid while code 430 is. */
void circular_type_group();
/* The HELIX word (I(755)): valid (1) while helical arcs are output (I(1635) 2 or more), else not
   valid with a warning (2). */
void helix_word();
/* Deceleration spans required, L(689), while I(792) is 1. */
void deceleration_flag();
} // namespace ed
#endif

#endif
