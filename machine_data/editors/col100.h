/*
 * Coolant, clamp and zero editors (col100_, clm100_, zro100_, declared with the other command
 * editors in commands.h), the automatic clamping texts of the rotary axes that CLAMP opens, and
 * what COOLNT's word derives.
 */
#ifndef MACHINE_DATA_EDITORS_COL100_H
#define MACHINE_DATA_EDITORS_COL100_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Edits automatic clamping text n: 1 4th axis ON, 2 4th axis OFF, 3 5th axis ON, 4 5th axis OFF
   (C(484 + n), its length I(2137 + n), 0 for not valid). Other n change nothing. */
void autoc_(const int32_t *n);

#ifdef __cplusplus
} /* extern "C" */

/* Reads one line of standard input into text, at most size characters of it (the rest of the
   line is read and dropped); returns the number of characters kept, 0 for an empty line. At the
   end of input the session ends, as at every prompt. */
int autoc_read_line(char *text, int size);

namespace col {
/* The coolant/flush group 12 from the word that serves the machine: valid exactly while COOLNT
   is valid, on a wire EDM while FLUSH is (a rule of consist.cpp). */
void coolant_group();
/* COOLNT not valid on a wire EDM, as its refusal leaves it (a rule of consist.cpp). */
void coolant_refused();
} // namespace col
#endif

#endif
