/*
 * Output sequence and listing column layout of zarv.
 *
 * The output sequence holds N = I(7901) items (at most 675): item j = 1..75 is word-address format
 * j, item 75+n is output code n. Two inverse forms: the position of item j, I(6548+j), and the item
 * at place i, I(7223+i). crdsub_ derives the positions from the list, colsor_ the list from the
 * positions, vldmap_ the default order. The column routines place addresses in the 132-character
 * heading line of the postprocessor listing and record the listing columns; addeob_ appends the
 * end-of-block characters of the punch output.
 *
 * Arguments by reference, CHARACTER lengths hidden and trailing (md_ftnlen). Item counts above 675
 * are taken as 675 (below 0 as 0); format numbers outside 1..75 and code numbers outside 1..600
 * change nothing.
 */
#ifndef MACHINE_DATA_MODEL_OUTSEQ_H
#define MACHINE_DATA_MODEL_OUTSEQ_H

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MD_NSEQ 675
#define MD_HEAD_LINE 132

void crdsub_(void);
void colsor_(void);
void vldmap_(void);
/* Places the first len characters of text (12) in a 12-character display cell: unchanged when
   the text (with the blank after it) already stands there; otherwise written at columns
   start..end, and start/end move past it. */
void crd100_(const char *text, const int32_t *len, int32_t *start, int32_t *end, char *line,
             md_ftnlen text_width, md_ftnlen line_width);
/* Puts the address of format k into columns column..column+width-1 of the heading line; column
   advances by width and width becomes 0. */
void hedset_(const int32_t *k, int32_t *column, int32_t *width, char *line, md_ftnlen line_width);
/* The same with the address of the G (format 32) or M (format 31) code format of code n. */
void fhdset_(const int32_t *n, int32_t *column, int32_t *width, char *line, md_ftnlen line_width);
/* Records the listing column of valid format k and raises widest to its column width. */
void filset_(const int32_t *k, const int32_t *column, int32_t *widest);
/* Raises address lengths to the longest alternative address written under each format. */
void mxaddr_(void);
/* Appends the end-of-block characters at character position+1 of text; position advances by
   what was written. Nothing is written past the text's length. */
void addeob_(char *text, int32_t *position, md_ftnlen text_width);

#ifdef __cplusplus
} /* extern "C" */

namespace md {
/* Item j's validity: a format's register validity is 1, or a code's group and own validity. */
bool seq_item_valid(long long j);
/* The item count, limited to 0..675. */
int seq_count();
} // namespace md
#endif

#endif
