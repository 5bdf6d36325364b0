/*
 * Vocabulary table of the postprocessor's part-programming language: the word of each integer
 * code 1..1200, looked up in both directions.
 */
#ifndef MACHINE_DATA_MODEL_USRTBL_H
#define MACHINE_DATA_MODEL_USRTBL_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* mode 1: code -> word (the word blank-filled to width); mode 2: word -> code (the code left
   unchanged when not found). On return mode holds the status: 0 found, -1 not found. Any other
   mode gives a blank word and -1. */
void usrtbl_(int32_t *code, char *word, int32_t *mode, md_ftnlen width);

#ifdef __cplusplus
} /* extern "C" */

#include <string>

namespace vocab {
/* The word of a code, without trailing blanks; empty when the code has no word. */
std::string word(int32_t code);
/* The word of a code in a 6-character field (blank when the code has no word). */
std::string word6(int32_t code);
} // namespace vocab

#endif

#endif
