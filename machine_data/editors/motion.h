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

/* What the motion editors derive (the rules of consist.cpp): each writes one entry. */
namespace ed {
/* A rule of one entry of a family, for the table: F for the member V. */
template <void (*F)(int32_t), int32_t V>
void of()
{
    F(V);
}
/* A condition of one member of a family. */
template <bool (*F)(int32_t), int32_t V>
bool holds_for()
{
    return F(V);
}

/* Motion G codes: I(1049) 1 while a fine code (10, 12, 5, 6) is valid, else 0. */
void fine_codes_used();
/* Group 10, the inch and metric G codes: the larger validity of codes 120 and 121. */
void inch_metric_group();
/* Output code `to` takes every field of code `from` (text, group, modality, validity, length,
   type, listing column): the coarse motion codes 9, 11, 7, 8 are the default codes 1 to 4, the
   rapid motion without wire (301) is also code 302. */
void copy_code_fields(int32_t from, int32_t to);
template <int32_t From, int32_t To>
void code_copy()
{
    copy_code_fields(From, To);
}
/* Code 1's number, R(7), is the coarse rapid traverse code's, R(915). */
void rapid_traverse_number();
/* R(3), the coarse rapid code number of small moves, is code 15's, R(1082). */
void small_rapid_number();
/* I(1138 + j), j = 0..2: 1 while the optional rapid codes of small moves are used (L(596)), else 2. */
void small_rapid_code_used(int32_t j);
/* R(1081 + j), j = 0, 1 (the numbers of codes 13 and 15): -1.0 while the optional codes of small
   moves are not used; used again, the numbers they held come back. */
void small_rapid_value(int32_t j);
/* Rapid traverse: I(1137) 1 while the canned cycle rate or the optional codes are used, else 2. */
void optional_rates();
/* Register 55, the canned cycle rapid rate: valid (1) while it is output in canned cycles, else 2. */
void cycle_rapid_register();
/* Register 57, a letters-only rapid code: valid (1) while either rapid code is one, else 2. */
void letters_register();
/* Register 57's address: the letters of the rapid code, else of the small moves' code (neither a
   letters-only code: as it stands). */
void letters_address();
/* The absolute and incremental output control I(1048) (1 to 5; any other value sets nothing):
   absolute I(1131) and incremental I(1132) available (2 only for incremental only and absolute
   only), the words telling the mode L(454) (2), the default mode L(438), held absolute while
   absolute only and incremental while incremental only (given back after). */
void absolute_available();
void incremental_available();
void mode_by_words();
void default_mode();
/* The linear axes' mode L(86 + a), a = 1..3: the default mode. */
void axis_mode(int32_t a);
/* The rotary axes' mode L(102 + a), a = 1, 2: absolute with the default mode; with incremental,
   I(1050) 1 incremental, 2 absolute (any other value leaves it). */
void rotary_axis_mode(int32_t a);
/* Register 38, the mode G code: valid (1) while a G code tells the mode, else 2. */
void mode_register();
/* Codes 116, 117: not valid (0) while no G code tells the mode, their validity given back after. */
void mode_code(int32_t n);
/* Group 8: valid while a G code tells the mode. */
void mode_group();
/* Axis format f (1, 2, 4, 5, and on a mill 3 and 6) requires its trailing characters while they
   tell the mode (I(1048) 5), unless another setting holds the format (holders.h); given back
   after. */
bool trailing_tells_mode(int32_t f);
void trailing_required(int32_t f);
/* Linear interpolation of a lathe: mirroring the machine X axis (L(433)) holds the dependent
   head's mirror about Z (L(585)) false, mirroring Z (L(734)) its mirror about X (L(735)); mirrored
   no more, the head's mirror comes back. flag is L(585) or L(735). */
void dependent_mirror(int32_t flag);
/* The milling screen of linear interpolation is reachable: not a lathe, or a production centre. */
bool milling_screen();
/* I(2170), the copy of the axes moving at once I(1032), where the milling screen asks them (an
   EDM whose axis count is set is not asked). */
void mill_axes_copy();
/* ROTATE's validity I(842) is not valid with a warning (2) while the axes moving at once hold no
   rotary axis (I(1032) below 8, where the milling screen asks them); given back after. */
void rotate_of_axes();
/* A production centre's mill mode: I(1396) the axes moving at once, I(1032). */
void centre_mill_axes();
/* The CL tool axis I(1426) is not used (1) on a production centre whose mill side is polar
   (I(1300) 1, I(1301) 2) and while the 4th axis is a table (I(983) 2, 3, 5, 6); given back
   after. */
void tool_axis_unused();
/* Circular interpolation: the plane choice I(7) of a lathe and of an EDM is XY (3); a mill's
   comes back. */
void circular_planes();
/* Plane p (1 YZ, 2 ZX, 3 XY) is left out by the plane choice I(7) (on an EDM none is). */
bool plane_left_out(int32_t p);
/* The plane code of plane p (code 103 - p) is not valid (0) while the plane choice leaves the
   plane out; given back after. */
void unused_plane_code(int32_t p);
/* A changed plane choice: plane p's parameters are to be looked at again, L(741 + p) false. */
void plane_not_looked_at(int32_t p);
/* I(1402): 1 while a plane code is valid, arcs are circular and the machine is no lathe. */
void arc_plane_code();
/* Group 4, plane select: the larger of I(1402) and CUTCOM's I(1401). */
void plane_select_group();
/* Group 19, the circular type code: valid while code 430 is. */
void circular_type_group();
/* The HELIX word (I(755)): valid (1) while helical arcs are output (I(1635) 2 or more), else not
   valid with a warning (2). */
void helix_word();
/* The validity the arc centre gives format f (4, 5, 6): not valid (2) while arcs are linear or
   both modes give arcs by their radius, else valid (1), format 6 only on a mill (0: as it stands). */
int32_t arc_centre_validity(int32_t f, bool mill);
/* Formats 4, 5, 6 (I(882..884)) so, but for a production centre (whose working axes come from
   its sides) and a punch whose nibble radius and angles they are (holders.h). */
void arc_centre_format(int32_t f);
/* Format 41 (I(919)) not valid (2) while arcs are linear; given back after. */
void circle_format();
/* Format 62, the circle radius (I(940)): valid (1) while a mode gives arcs by their radius or asks
   one with the offsets, else 2. */
void radius_format();
/* ROTATE (rot100.cpp): the word not valid (I(842) neither 1 nor the linear interpolation's -1,
   which hands it over as valid). */
bool rotate_not_valid();
/* The screen of rotary axis a (1, 2) is reachable: ROTATE valid with the axis shown valid (the
   4th with a plane or as a table, the 5th with a plane beside a word address 4th axis), or the 5th
   as CUTCOM's C axis of grinding. */
bool rotary_screen(int32_t a);
/* Rotary axis a's minimum angle increment R(15 + a) of older data, with its decimal exponent
   I(7 + a) above 0, in the current form (the exponent applied) where its screen is reachable; the
   exponent then 0 (older_exponent, after it). */
void increment_in_current_form(int32_t a);
void older_exponent(int32_t a);
/* Group 12 + a (13, 14): valid while M codes force the direction of rotary axis a and it has a
   plane. */
void direction_code_group(int32_t a);
/* L(7 + a): rotary axis a's programmable range lies within 0 to 360 degrees (while its screen is
   reachable). */
void within_a_turn(int32_t a);
/* L(456): the 5th axis turns by the sign of its angle, direction rule 1. */
void fifth_by_sign();
/* Register 54, the tool tip radius: valid (1) while it is output, else 2 (while an axis's screen
   is reachable). */
void tip_radius_register();
/* The pivot distance M(44) is 0.0 while neither axis is a swivelling head (types 2, 3; while the
   screens are reachable); given back after. */
void pivot_distance();
/* The 4th axis is a table of one character per stop (I(983) 5). */
bool character_table();
/* Register 17's address is then the index character C(423), and register 17 an address-only
   register (its field j = 0..5: digits 0, decimals 0, zero suppression 3, sign suppression 2, no
   decimal point, address only); given back after. */
void index_character();
void address_only_field(int32_t j);
int32_t address_only_entry(int32_t j);
/* Register 17 (I(895)): not valid (2) while ROTATE is not or the 4th axis is a table of M codes
   (I(983) 2, 3, 6), valid (1) while it is a character table; given back after. */
void fourth_register();
/* I(1316), the copy of register 17's validity. */
void fourth_register_copy();
/* No 5th axis: ROTATE not valid, or the 4th axis a table (I(983) 2, 3, 5, 6). */
bool no_fifth(int32_t);
/* Register 18 (I(896)) not valid while there is no 5th axis, unless CUTCOM's C axis grinding holds
   it; given back after. */
void fifth_register();
/* The plane (I(1 + a)) and type (I(3 + a)) of rotary axis a: 0 while ROTATE is not valid (and for
   the 5th axis while there is none); given back after. entry is the plane's or the type's. */
void rotary_axis_entry(int32_t entry);

/* Deceleration spans required, L(689), while I(792) is 1. */
void deceleration_flag();
/* While the deceleration spans are required (I(792) 1), the default overshoot's feed rate R(1095):
   the maximum feed rate of the pair before the first whose overshoot exceeds the default
   overshoot R(1094) (the last pair when none does; as it stands when that is the first). */
void default_overshoot_feed();
} // namespace ed
#endif

#endif
