/*
 * The diagnostic printer carried over from the postprocessor: numbered diagnostics, the listing
 * line writer with its page breaks, the page heading and the title page; the clock and the
 * direction angle beside them (clkdr.h).
 *
 * Fortran-style: arguments by reference, CHARACTER lengths hidden and trailing (md_ftnlen).
 */
#ifndef MACHINE_DATA_LISTING_PPERROR_H
#define MACHINE_DATA_LISTING_PPERROR_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PPERROR_MESSAGES 131

/* The machine data file name shown on the page heading and the title page (empty here). */
typedef struct md_file2_s { char name[132]; } md_file2_t;
extern md_file2_t file2_;

/* Reports diagnostic n (1..131) for field f (0: no field) on the listing and the terminal, as
   L(435), L(436) and I(749) say, and counts it. */
void pp_error_(const int32_t *n, const int32_t *f);
/* Writes one listing line (without trailing blanks, 1..132 characters) on the listing device
   I(749), with the page heading before the first line and whenever a page is full. */
void prnter_(const char *text, md_ftnlen width);
/* Writes the page heading (and the title page before page 1 on a file or print queue). */
void header_(void);
/* Writes the title page on a listing file or print queue. */
void title_(void);

#ifdef __cplusplus
} /* extern "C" */

#include <string>

namespace pperror {
/* The message line of diagnostic n as pp_error_ writes it (axis letters filled in). */
std::string message_line(int32_t n);
/* Forgets the state kept between calls (first line written, heading lines), as at start. */
void reset();
} // namespace pperror
#endif

#endif
