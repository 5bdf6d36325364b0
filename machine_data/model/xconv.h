/*
 * Fixed-length text and number conversions of zarv: copying, comparing, joining and searching
 * blank-padded texts, squeezing blanks out of them, and integers, reals, logicals, character
 * codes and the clock as text.
 *
 * The POST_ routines take their widths as explicit arguments; the Fortran-callable routines
 * (names ending in '_') take every argument by reference and each CHARACTER length as a hidden
 * trailing md_ftnlen. A width below 0 counts as 0. No routine writes outside the widths given.
 */
#ifndef MACHINE_DATA_MODEL_XCONV_H
#define MACHINE_DATA_MODEL_XCONV_H

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies src into dst: blank-filled when shorter, cut when longer. */
void POST_s_copy(char *dst, const char *src, int dst_width, int src_width);
/* Byte-wise unsigned comparison, the shorter side padded with blanks: the difference of the
   first differing bytes (a - b), 0 when equal. */
int POST_s_cmp(const char *a, const char *b, int a_width, int b_width);
/* Writes the sources one after another, each cut to the room left, and blank-fills the rest;
   count < 1 gives an all-blank destination. */
void POST_s_cat(char *dst, const char *const *srcs, const int *src_widths, int count,
                int dst_width);
/* The declared width. */
int POST_i_len(const char *text, int width);
/* 1-based position of b inside a; 0 when absent or when b is wider than a; 1 for an empty b. */
int POST_i_indx(const char *a, const char *b, int a_width, int b_width);

/* Removes the blanks of the first n characters (stopping at a NUL), packs the rest to the left,
   puts a NUL after them when there is room and blank-fills the width; n becomes the count. */
void strip_(char *text, int32_t *n, md_ftnlen width);
/* Drops leading blanks and cuts every run of blanks to at most m; n becomes the new length, at
   least 1. */
void strspc_(char *text, int32_t *n, const int32_t *m, md_ftnlen width);
/* Decimal text of an integer, left-aligned; a field too narrow for it is filled with '*'. */
void xintc_(const int32_t *value, char *text, md_ftnlen width);
/* Decimal text of a real with d decimals (see xconv.cpp for the exact digit loop); a field too
   narrow, or a value that is not finite, gives a field of '*'. */
void xrealc_(const double *value, const int32_t *d, char *text, md_ftnlen width);
/* The character with that code (0..255), else a blank; blank-padded. */
void xlchr_(const int32_t *code, char *text, md_ftnlen width);
/* Code 0..255 of the first character (0 for an empty text). */
void xlichr_(const char *text, int32_t *code, md_ftnlen width);
/* Menu answer (1 yes, 2 no) to logical; other answers leave it unchanged. */
void xintl_(const int32_t *answer, int32_t *logical);
/* Logical to menu answer: 1 gives 1, 0 gives 2, other words leave it unchanged. */
void xlint_(const int32_t *logical, int32_t *answer);
/* Current local date "DD MON YY" and time "HH:MM". */
void dtetme_(char *date, char *time, md_ftnlen date_width, md_ftnlen time_width);

/* The clock behind dtetme_: fills hour, minute, second, month (1..12), day and four-digit year.
   The default reads the local time of the system clock. */
typedef void (*xconv_clock_fn)(int32_t *hour, int32_t *minute, int32_t *second, int32_t *month,
                                int32_t *day, int32_t *year);
/* Installs another clock (null restores the default); returns the previous one. */
xconv_clock_fn xconv_set_clock(xconv_clock_fn fn);

#ifdef __cplusplus
} /* extern "C" */

#include <string_view>

namespace md {
/* Number of non-blank characters of a text before its first NUL, counted as strip_ counts them
   (the text itself is not changed). */
int count_nonblank(std::string_view text);
} // namespace md
#endif

#endif
