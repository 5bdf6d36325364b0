/*
 * The listing and punch files of the summary: open a file channel, write a line to it, close it
 * keeping the file.
 *
 * Fortran-style: arguments by reference, CHARACTER lengths hidden and trailing (md_ftnlen).
 */
#ifndef MACHINE_DATA_LISTING_PPIO_H
#define MACHINE_DATA_LISTING_PPIO_H

#include <stdint.h>

#include <torvo/cmsg.h>

#include "machine_data/model/mdarrays.h"

/* The file types of the listing and punch files that ppopen_ opens as text: type 0 opens a file
   of PPIO_TEXT_TYPE, PPIO_CL_TYPE one of its own type. */
enum { PPIO_TEXT_TYPE = 60, PPIO_CL_TYPE = 96 };

#ifdef __cplusplus
extern "C" {
#endif

/* Opens a listing or punch file: mode 0 read, 1 write (created, or replaced at the close); type 0
   a text file of file type PPIO_TEXT_TYPE, PPIO_CL_TYPE a text file of that type, other values a
   binary file of that type. unit and status both receive the channel or the negative status. A failed open of the
   listing file (name equal to C(2)) or the punch file (C(3)) is reported; the punch file's also
   switches off the punch output (I(750) = 0), the listing file's changes nothing. */
void ppopen_(const int32_t *mode, const CMSG *name, int32_t *unit, int32_t *status,
             const int32_t *type);
/* Writes the text, cut to max_count characters, as one line; characters of code 128 and above
   are dropped. A failure is reported with the listing file name (selector 0) or the punch file
   name (other selectors); the line is lost, and so are the channel's later lines. A negative
   unit (no file open) writes nothing. */
void gpwrit_(const int32_t *unit, const char *text, const int32_t *max_count,
             const int32_t *selector, md_ftnlen text_width);
/* Closes the channel keeping the file; unit becomes -1. A failure is reported and waits for
   one line of input. A negative unit closes nothing; a channel whose write failed is closed
   discarding its file, without a second report. */
void ppclos_(int32_t *unit);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
