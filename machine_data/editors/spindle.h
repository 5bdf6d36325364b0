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

namespace spn {
/* The number of spindle ranges the range menus and blocks work with: I(707) held to 0..10, and
   to 6 on a production centre whose modes have different spindle codes (the mode slots keep six
   ranges). */
int32_t ranges();
/* The most ranges that may be stored: 10, or 6 on a production centre with different codes. */
int32_t most_ranges();
/* A production centre whose lathe and mill modes have different spindle codes. */
bool modes_differ();

/* Rules of consist.cpp. Group 7 (spindle mode G): valid while SPINDL is valid and a speed mode in
   use has its G code (RPM code 114, SFM or SMM code 115 or 411), never on a wire EDM. */
void mode_group();
/* Format 25, the register of the S codes: valid exactly while SPINDL and its RPM are valid; on a
   wire EDM, the register of FLUSH's pressure value, made valid while FLUSH is valid. */
void s_register();
/* SPINDL not valid on a wire EDM, as its refusal leaves it (with group 7). */
void spindle_refused();
/* The orient angle, format 56, in use (I(934) 1) exactly while ORIENT is valid, else 2. */
void orient_format();
/* The selectors of the SFM inhibit and cancel codes, I(1064) and I(1065): 1 while code 263 (264)
   is valid, else 3. */
void inhibit_selectors();
/* The direction is tape controlled by an M code (the condition of the ON code's rule). */
bool direction_by_m_code();
/* The default ON code, 122, a copy of the code of the direction it is (CLW's 123 while R(899)
   equals R(896), else CCLW's 124 while it equals R(897); neither: left). */
void on_code();
/* What the range modes and the number of ranges decide: at most 6 ranges while the RPM codes
   are odd/even or signed by range, group 15 (spindle range M) valid exactly while M codes select
   the range, and the combined range and direction codes 134..143, 144..153 valid for the ranges
   in use while the range code is combined with the direction code. */
void range_rules();
} // namespace spn
#endif

#endif
