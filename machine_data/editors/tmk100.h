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

namespace tmk {
/* On a lathe whose alignment block outputs the turret direction M code (TMARK's, L(775), while
   TMARK is valid; TURRET's, L(776), while TURRET is valid and forces its block, L(777)), format 28
   becomes the turret direction code format: address "M", the digits, decimals, suppressions and
   decimal point of format 31, the dependent head's address of format 31, valid. Left as it is
   while SET/SWITCH outputs its switch code through it (I(1034) = 1), off a lathe, or while no
   block outputs the code. A rule's function (consist.h). */
void derive_turret_direction_format();
} // namespace tmk
#endif

#endif
