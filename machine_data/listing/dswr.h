/*
 * Line writers of the summary listing: every section builds its lines through these, and only
 * these look at the summary device I(1027).
 *
 * Fortran-style: arguments by reference, CHARACTER lengths hidden and trailing in the order of
 * the text arguments (md_ftnlen). Columns are 1-based; a summary line has 132 columns.
 */
#ifndef MACHINE_DATA_LISTING_DSWR_H
#define MACHINE_DATA_LISTING_DSWR_H

#include <stdint.h>

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DSWR_LINE 132

/* The text at its own width (at most 132 characters) to the summary device. */
void dswr0_(const char *text, md_ftnlen width);
/* The text from column 1, as a 132-column line. */
void dswr1_(const char *text, md_ftnlen width);
/* text1 in columns 1..c-1, text2 from column c. */
void dswr_(const char *text1, const int32_t *c, const char *text2, md_ftnlen w1, md_ftnlen w2);
/* text1 in columns 1..c2-1, text2 in c2..c3-1, text3 from c3. */
void dswr2_(const char *text1, const int32_t *c2, const char *text2, const int32_t *c3,
            const char *text3, md_ftnlen w1, md_ftnlen w2, md_ftnlen w3);
/* The text of output code n (cut to its length I(4073+n)) from column 1, text2 in c2..c3-1,
   text3 from c3. */
void dswr6_(const int32_t *n, const int32_t *c2, const char *text2, const int32_t *c3,
            const char *text3, md_ftnlen w2, md_ftnlen w3);
/* The register line of the word address format section. */
void dswr3_(const char *name, const int32_t *a, const int32_t *b, const char *t1, const char *t2,
            const char *t3, const char *t4, const char *t5, const char *t6, const char *t7,
            md_ftnlen wn, md_ftnlen w1, md_ftnlen w2, md_ftnlen w3, md_ftnlen w4, md_ftnlen w5,
            md_ftnlen w6, md_ftnlen w7);
/* A section title: the title from column 1, the MDFA name in columns 90..114. */
void dswr4_(const char *title, md_ftnlen width);
/* Starts a new page on the summary device. */
void mdfclr_(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
