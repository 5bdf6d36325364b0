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
} // namespace turret
#endif

#endif
