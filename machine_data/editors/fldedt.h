/*
 * Field editors under every editor: one output code entry (ut500_, and ut501_ for a base code
 * held as a real), one word-address format (esdfmt_), the value texts editors show (ut490_,
 * ut110_, ut100_) and the valid-or-value choosers (ut200_, ut210_); and the minor word code
 * selectors: a minor word's value text (ut480_, ut300_) and its code editors (ut510_, ut511_).
 *
 * Fortran-style: arguments by reference, CHARACTER lengths hidden and trailing (md_ftnlen).
 * Code numbers outside 1..600 and format numbers outside 1..75 change nothing.
 */
#ifndef MACHINE_DATA_EDITORS_FLDEDT_H
#define MACHINE_DATA_EDITORS_FLDEDT_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Edits output code n; the label (cut or padded to 50) titles the screen and asks for the text. */
void ut500_(const int32_t *n, const char *label, md_ftnlen label_len);
/* Edits output code n whose code is the real `base` (changed in place) instead of a text. */
void ut501_(const int32_t *n, const char *label, double *base, md_ftnlen label_len);
/* Edits word-address format k under the title (cut or padded to 50). */
void esdfmt_(const int32_t *k, const char *title, md_ftnlen title_len);
/* Code n's text when it is valid, else "NOT VALID", blank-padded into text. */
void ut490_(const int32_t *n, char *text, md_ftnlen text_len);
/* "NOT VALID" for a negative value, else its decimal digits. */
void ut110_(const int32_t *value, char *text, md_ftnlen text_len);
/* "NOT VALID" below 0.0, else the value rounded to a whole number. */
void ut100_(const double *value, char *text, md_ftnlen text_len);
/* A real that may be marked not valid by exactly -1.0: VALID asks for it (evrdc_, showing the
   label and current), NOT VALID stores the marker. */
void ut200_(double *value, const char *label, const char *current, md_ftnlen label_len,
            md_ftnlen current_len);
/* The same for an integer, marker -1 (evidc_). */
void ut210_(int32_t *value, const char *label, const char *current, md_ftnlen label_len,
            md_ftnlen current_len);

/* Minor word selectors: 1 the word is output through its code, 2 the word is not valid and
   warned about, 3 it is not valid and ignored. */

/* The value text of a minor word with selector s and output code n: the code's text (or "NOT
   VALID" when the code is not valid) for 1, "NOT VALID" for 2, "IGNORE" for 3; any other
   selector leaves text unchanged. */
void ut480_(const int32_t *selector, const int32_t *n, char *text, md_ftnlen text_len);
/* The same for a minor word whose code is a real: selector 1 shows the value rounded to a whole
   number. */
void ut300_(const int32_t *selector, const double *value, char *text, md_ftnlen text_len);
/* Edits output code n of a minor word as ut500_ does, the code text asked for under the word
   itself; leaving brings the selector into step with the code's validity (a valid code makes it
   1, a code left or made not valid asks whether to warn (2) or ignore (3)). */
void ut510_(int32_t *selector, const char *word, const int32_t *n, const char *label,
            md_ftnlen word_len, md_ftnlen label_len);
/* The same for a minor word whose code is the real `base` (changed in place), as ut501_. */
void ut511_(int32_t *selector, const char *word, const int32_t *n, const char *label, double *base,
            md_ftnlen word_len, md_ftnlen label_len);

#ifdef __cplusplus
} /* extern "C" */

#include "machine_data/model/mdnames.h"

namespace fld {

/* The validity of output code n (1 valid) and of code group g. */
inline int32_t &code_validity(int32_t n) { return md::I(md::names::kCodeValid + n); }
inline int32_t &group_validity(int32_t g) { return md::I(md::names::kGroupValid + g); }

} // namespace fld
#endif

#endif
