/*
 * The alignment block editors that TMARK, TURRET and LOAD/TOOL share, and the choice of the user
 * command buffers a block repeats. Fortran-style: arguments by reference.
 */
#ifndef MACHINE_DATA_EDITORS_TMK100_H
#define MACHINE_DATA_EDITORS_TMK100_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The alignment block of a lathe: kind 1 TMARK, 2 TURRET (any other kind changes nothing). */
void aln200_(const int32_t *kind);
/* The alignment block of the other machine types: kind 1 TMARK, 2 LOAD/TOOL. */
void aln100_(const int32_t *kind);
/* The user command buffers a block repeats: buffer kind 1 TMARK, 2 TURRET, 3 LOAD (any other
   changes nothing); active (a logical) becomes true when any buffer is repeated. */
void aln500_(const int32_t *buffer_kind, int32_t *active);

#ifdef __cplusplus
} /* extern "C" */

#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

namespace tmk {
/* The rules of format 28 (consist.h). On a lathe whose alignment block outputs the turret
   direction M code (TMARK's, L(775), while TMARK is valid; TURRET's, L(776), while TURRET is valid
   and forces its block, L(777)) and while SET/SWITCH is not valid (I(1034) not 1), format 28 is
   the turret direction code format: address "M", the digits, decimals, zero and sign suppression
   and decimal point of format 31, the dependent head's address of format 31; each field a rule. */
bool turret_direction_format();
void turret_direction_address();
template <int32_t field>
void turret_direction_field()
{
    md::I(field + md::names::kSwitchCodeFormat) = md::I(field + md::names::kMCodeFormat);
}
void turret_direction_point();
void turret_direction_dependent_address();
/* Format 28's validity, I(906): valid while SET/SWITCH is (its switch code) or the turret direction
   format holds; otherwise SET/SWITCH's validity (2 not valid, 3 ignored). */
void switch_or_turret_direction_validity();

/* The USERCM item of a block: true while the block repeats a buffer of some user word in use,
   while the block's screen is reachable: TMARK's on a lathe (L(790)) and on any other machine
   (L(788)) while TMARK is valid; TURRET's (L(791)) while TURRET is valid and forces its block;
   LOAD/TOOL's (L(789)) while LOAD's editor is reachable and LOAD/TOOL forces its block. */
bool lathe_tmark_block();
bool other_tmark_block();
bool turret_block();
bool load_block();
void lathe_tmark_buffers();
void other_tmark_buffers();
void turret_buffers();
void load_buffers();
} // namespace tmk
#endif

#endif
