/*
 * Output validation (val100_, declared with the edit menu's editors) and the register editor of
 * the output sequence editor (val200_), with the register names both show.
 */
#ifndef MACHINE_DATA_EDITORS_VAL100_H
#define MACHINE_DATA_EDITORS_VAL100_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Edits register (word-address format) k, 1..75, under its name; registers 10, 11, 12, 14, 22,
   24 and 25 are read-only here: their format fields are put back afterwards (the trailing
   characters excepted) and their address-only flag is derived again. */
void val200_(const int32_t *k);

#ifdef __cplusplus
} /* extern "C" */

#include <string_view>

namespace val {
/* The name of register k (1..75) in the register name table, with the EDM names for an EDM;
   empty for 33..45 and numbers outside 1..75. */
std::string_view register_name(int k);
} // namespace val
#endif

#endif
