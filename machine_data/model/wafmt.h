/*
 * Word-address formats of zarv and the conversions that use them: a number into the digits of a
 * format (xlrcs_), into the text of an output code (ut530_), and an output code's text back into
 * its number (unfrmt_, xlcr_).
 *
 * Format k (1..75): address characters C(8+k), address length I(513+k), total digits I(138+k),
 * decimal places I(213+k), zero suppression I(288+k) (0 none, 1 trailing, 2 leading, 3 both),
 * sign suppression I(363+k), decimal point L(11+k), trailing characters C(112+k) and L(477+k),
 * address only L(161+k), register validity I(878+k) (1 valid, 2 not), listing order key
 * I(1213+k), listing start column I(438+k). Formats 31 and 32 are the M and G code formats.
 * The decimal point character has the code I(8014). No conversion writes a sign.
 *
 * Arguments by reference, CHARACTER lengths hidden and trailing (md_ftnlen).
 */
#ifndef MACHINE_DATA_MODEL_WAFMT_H
#define MACHINE_DATA_MODEL_WAFMT_H

#include "machine_data/model/mdarrays.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MD_NFORMATS 75
#define MD_FORMAT_M 31
#define MD_FORMAT_G 32

/* Writes the digits of |value| in the given format into text (left-aligned, blank-padded).
   Changes its arguments: value becomes |value| (0.0 below half a unit of the last place); digits
   is cut to the text length (one less with a decimal point) and, with a decimal point, becomes
   the length of the text made, the point included. overflow is 1 when the value has more integer
   digits than the format holds. */
void xlrcs_(double *value, int32_t *digits, const int32_t *decimals, const int32_t *zero_supp,
            const int32_t *decimal_point, char *text, int32_t *overflow, md_ftnlen text_len);
/* Text of output code n (1..600) from value in format k (1..75): address, then digits; sets the
   text length. The caller's value is not changed. Numbers out of range change nothing. */
void ut530_(const int32_t *k, const double *value, const int32_t *n);
/* Reads a real from the first min(20, length) characters of text. */
void xlcr_(const char *text, double *value, md_ftnlen text_len);
/* The number that output code n holds behind the first prefix_len characters of prefix; status 0
   when a number was read, else 1 and value 0.0. */
void unfrmt_(const int32_t *n, const int32_t *prefix_len, const int32_t *digits,
             const int32_t *zero_supp, const char *prefix, double *value, int32_t *status,
             md_ftnlen prefix_width);

#ifdef __cplusplus
} /* extern "C" */

namespace md {
/* Sets the 75 word-address formats to their built-in defaults. */
void set_default_formats();
/* Reads a real number from n characters by the rules of the library reader: digits accumulate,
   '.' starts the fraction, '-' anywhere negates, 'E' starts the exponent, others are skipped;
   results beyond 1e37 and below 1e-37 are limited. */
double read_real(const char *text, int n);
/* The decimal point character (code I(8014); '.' when that is not a character code). */
char decimal_point_char();
/* The largest number format k (1..75) holds: (10^digits - 1) / 10^decimals, worked out in double
   (10^10 does not fit an integer). */
double format_largest(int32_t k);
/* The maximum sequence number in force: R(1204), or the largest number of the sequence number
   format 46 when R(1204) is 0 (not set) or above it, as the SEQNO editor shows it. */
double sequence_maximum();
} // namespace md
#endif

#endif
