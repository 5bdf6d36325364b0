/*
 * Sub-editors of the turret, tool load and selection commands (TURRET, LOAD, SELECT), shared
 * between their modules. Fortran-style: arguments by reference, CHARACTER lengths trailing.
 */
#ifndef MACHINE_DATA_EDITORS_TURRET_H
#define MACHINE_DATA_EDITORS_TURRET_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

void sel210_(void); /* SELECT/PALLET */
void tur211_(void); /* TURRET: one head */
void tur212_(void); /* TURRET: two heads */
void tur230_(void); /* TURRET MISCELLANEOUS */
void ldt200_(void); /* LOAD: two spindles */
void ldt210_(void); /* LOAD: tool and tool change */
void ldt220_(void); /* ADJUST, of TURRET and of LOAD */
void ldt230_(void); /* LOAD: right angle holders */
/* Lets the user name a head or spindle by any vocabulary word: code is the entry holding the
   word's code (changed only by a word or code found in the vocabulary), label names the head. */
void tur310_(int32_t *code, const char *label, md_ftnlen label_len);

#ifdef __cplusplus
} /* extern "C" */

#include <span>
#include <string>
#include <string_view>

namespace turret {
/* The name chooser of a head or spindle: a menu (titled `title`, clearing the screen) of the
   words of `names` and "OTHER (USER DEFINED)", the current name's item marked (OTHER when *code
   is none of them). A name chosen is stored in *code; OTHER lets the user name it by any
   vocabulary word (tur310_ under `label`); no answer changes nothing. */
void choose_name(int32_t *code, std::span<const int32_t> names, std::string_view title,
                 std::string_view label);
/* The six-character label of a head named by a vocabulary code: its turret name, else its word
   cut or padded to six, else "******". */
std::string head_name(int32_t code);

/* The rules of TURRET, LOAD and ADJUST (consist.h). Index direction group 16: valid while TURRET
   is valid and an M code controls the direction (L(468)), else not valid. */
void derive_index_group();
/* The tool code register 26 valid while TURRET is valid, or LOAD is (but LOAD/WIRE); otherwise
   left as it is. */
void derive_tool_register();
/* While TURRET is valid: the index direction tape controlled (L(403) false) makes CLW and CCLW
   valid (I(646), I(647) 1); not tape controlled makes them not valid (2) and switches off sign
   control, M code control and the M code before the face code (L(455), L(468), L(732)); no M code
   control switches off L(732) and unsets R(928), R(929) (-1.0). */
void derive_index_direction();
/* While TURRET is valid: coordinates tracking the turret reference (L(399) false) output no reset
   coordinates (L(599) true); TLANGL applied to the output coordinates (L(597)) makes its minor
   words valid (I(655), I(656) 1); without it, or without reset coordinates, it is not applied to
   the reset coordinates (L(731) false). */
void derive_coordinate_output();
/* While TURRET or LOAD (but LOAD/WIRE) is valid: the ADJUST validity of the machine kind (TURRET's
   I(643) on a lathe, LOAD's I(717) otherwise) in every entry that holds it (I(717), I(643),
   I(720), I(721), I(652)), I(651) OFF's validity I(1121) when ADJUST is valid; ADJUST not valid
   also makes the offset register code combined (I(905) 2), switches off L(446), L(465), L(443) and
   gives every ADJUST selector (I(1121..1125), I(718), I(719)) its validity. */
void derive_adjust_validity();
/* While the heads of a merging lathe are told by the sequence number character (I(1166) = 3):
   the dependent head takes the independent head's feed rate and thread lead characters
   (C(263..266) from C(105), C(106), C(107), C(93)). */
void derive_sequence_merging();
/* While the control merges the heads (I(1166) = 1): the axis synchronization codes used (L(591))
   and OP's minor words NEXT, INCR, ENABLE and CANCEL (I(1192), I(1195..1197)) valid while the
   codes are (I(930), register 52's validity, 1), else not. */
void derive_synchronization();
/* While the heads merge (I(1166) not 0): OP/ON valid (I(1193) 1) while code 433 or 267 is valid,
   else 2; OP/OFF (I(1194)) likewise by codes 434 and 268. */
void derive_op_words();
} // namespace turret
#endif

#endif
