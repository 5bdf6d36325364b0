/*
 * The sub-editors of the SPINDL command (spn100_, in commands.h): lock and orient, the RPM mode
 * with the spindle tables, the constant surface speed, the spindle direction and the ranges, and
 * the loader of one production centre mode's spindle settings. Each edits the working machine
 * data arrays in place; on a production centre they edit the working set that pcspin_ loaded.
 *
 * Fortran-style: arguments by reference.
 */
#ifndef MACHINE_DATA_EDITORS_SPINDLE_H
#define MACHINE_DATA_EDITORS_SPINDLE_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the spindle settings of production centre mode 1 (lathe) or 2 (mill) into the working
   set; any other mode changes nothing. */
void pcspin_(const int32_t *mode);
void spn210_(void); /* lock and orient */
void spn220_(void); /* RPM mode, S code format, spindle tables */
void spn230_(void); /* spindle direction */
void spn240_(void); /* constant surface speed */
void spn250_(void); /* spindle ranges */
/* The spindle table editor: kind 1 the spindle codes R(120..479), kind 2 the RPM values
   R(480..839); any other kind returns at once. `table` names the first entry of the table and
   is not otherwise read: the table is always the one of its kind. */
void spn320_(const double *table, const int32_t *kind);

#ifdef __cplusplus
} /* extern "C" */

#include <cstdint>

#include "machine_data/model/mdnames.h"

namespace spn {
/* The number of spindle ranges the range menus and blocks work with: I(707) held to 0..10, and
   to 6 on a production centre whose modes have different spindle codes (the mode slots keep six
   ranges). */
int32_t ranges();
/* The most ranges that may be stored: 10, or 6 on a production centre with different codes. */
int32_t most_ranges();
/* A production centre whose lathe and mill modes have different spindle codes. */
bool modes_differ();

/* Rules of consist.cpp, one for each entry that SPINDL's answers derive (consist.h): each writes
   its entry and nothing else, under the condition named beside it. */

/* SPINDL is valid (the condition of the rules whose screens SPINDL's menu reaches). */
bool spindl_valid();
/* I(807): SPINDL not valid on a wire EDM, as its refusal leaves it (a validity of 3 stays). */
void spindle_refused();
/* Group 7 (spindle mode G): valid while SPINDL is valid and a speed mode in use has its G code
   (RPM code 114, SFM or SMM code 115 or 411), never on a wire EDM. */
void mode_group();
/* I(903), format 25, the register of the S codes: valid exactly while SPINDL and its RPM are
   valid; on a wire EDM the register of FLUSH's pressure value, valid while FLUSH is (its
   condition: s_register_derived). */
void s_register();
bool s_register_derived();
/* I(934), the orient angle format 56 in use: 1 while ORIENT is valid, else 2 (while SPINDL is
   valid). */
void orient_format();
/* The constant surface speed screen is reached: SPINDL valid with SFM or SMM valid. */
bool css_reached();
/* I(1064), I(1065): the selectors of the SFM inhibit and cancel codes, 1 while code 263 (264) is
   valid, else 3 (while css_reached). */
void inhibit_selector();
void cancel_selector();
/* The direction is tape controlled, SPINDL valid (the condition of the direction's rules). */
bool direction_tape_controlled();
/* Group 11 (spindle direction M): valid while an M code controls a tape controlled direction
   (while SPINDL is valid). */
void direction_group();
/* L(442): the direction code goes out with the S code when neither before nor after it is set
   (while direction_tape_controlled). */
void direction_with_s();
/* The direction is tape controlled by an M code, SPINDL valid (the condition of on_code: under
   sign control the direction values are signs, which may be equal). */
bool direction_by_m_code();
/* Code 122, the default ON code: a copy of the code of the direction R(899) names, CLW's 123
   while R(899) equals R(896), else CCLW's 124 while it equals R(897); neither: left (while
   direction_by_m_code). */
void on_code();
/* The range change data are reached: SPINDL and its minor word RANGE valid. */
bool ranges_reached();
/* I(707): at most 6 ranges while the RPM codes are odd/even or signed by range (while
   ranges_reached). */
void hold_ranges();
/* Group 15 (spindle range M): valid exactly while M codes select the range (while
   ranges_reached). */
void range_group();
/* The combined range and direction code n (134..143 clockwise, 144..153 counterclockwise, of
   range r = n - 133 or n - 143): valid while the range code is combined with the direction code
   and r is one of the I(707) ranges (while ranges_reached). */
template <int32_t n>
void combined_code()
{
    using namespace md::names;
    static_assert(n >= 134 && n <= 153);
    constexpr int32_t r = n <= 143 ? n - 133 : n - 143;
    md::I(kCodeValid + n) = md::Lt(kRangeWithDir) && r <= md::I(kSpindleRanges) ? 1 : 0;
}
/* A production centre's working set holds the mode stored last: SPINDL's pass over the lathe
   mode with the same codes, over the mill mode with different codes (while SPINDL is valid on a
   production centre without a paired file). */
bool working_set_held();
/* Working entry `working` (a real) from the lathe slot `lathe` or the mill slot `mill`, of the
   array `kind` ('R' or 'I', the mode RPMs being integers kept as reals). */
template <char kind, int32_t working, int32_t lathe, int32_t mill>
void working_copy()
{
    using namespace md::names;
    const int32_t from = md::I(kCentreSpindles) == 2 ? mill : lathe;
    md::R(working) = kind == 'I' ? md::I(from) : md::R(from);
}
} // namespace spn
#endif

#endif
