/*
 * User command and user defined text sections of the summary (dsuser_, dsudt_, declared in
 * sections.h), and the vocabulary look-up that they and the motion section call.
 *
 * usrtbl_ belongs to the vocabulary table module; it is declared here for its callers in the
 * listing.
 */
#ifndef MACHINE_DATA_LISTING_DSUSER_H
#define MACHINE_DATA_LISTING_DSUSER_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Vocabulary table: mode 1 gives the word of a code (blank-padded to the caller's width), mode
   2 the code of a word; mode returns 0 when found, -1 when not. */
void usrtbl_(int32_t *code, char *word, int32_t *mode, md_ftnlen width);

#ifdef __cplusplus
} /* extern "C" */

#include <string>

namespace dsuser {
/* The 6-character word of a vocabulary code; blanks when the code has no word. */
std::string vocabulary_word(int32_t code);
} // namespace dsuser
#endif

#endif
