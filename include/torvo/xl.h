/*
 * Counted-string conversions of numbers and text: Fortran-callable routines (xl...) that move
 * text between CHARACTER variables, byte arrays and CMSG strings, write integers, reals, dates
 * and times into fixed character fields, and read integers and reals back from text.
 *
 * Every argument is passed by reference; a CHARACTER argument has a hidden 16-bit length
 * (F2C_ftnlen) after all other arguments. A byte array is plain memory without hidden length;
 * a field is a byte array of fixed width that the routine writes (its width is given in the
 * comments). Positions called start are zero-based byte offsets; flags are 0 for success and 1
 * (or as stated) for a field that was too small or text without a number.
 */
#ifndef TORVO_XL_H
#define TORVO_XL_H

#include <stdint.h>
#include <torvo/cmsg.h>
#include <torvo/f2c.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- text ------------------------------------------------------------------------------------ */
KV_API void xlcs_(const char *text, const int32_t *n, void *bytes, F2C_ftnlen h);
KV_API void xlsc_(const int32_t *n, const void *bytes, char *text, F2C_ftnlen h);
KV_API int32_t xlcmp_(const void *a, const int32_t *na, const void *b, const int32_t *nb);
KV_API void xlct_(const CMSG *s, const int32_t *n, void *bytes);
KV_API void xltc_(const void *bytes, const int32_t *n, CMSG *out);
KV_API void xltrim_(CMSG *s);
KV_API void xlsup_(const int32_t *n, void *words, const int32_t *word_offset, int32_t *status);

/* ---- integers to text ------------------------------------------------------------------------ */
KV_API void xlic_(const int32_t *value, char *field /* 6 */);
KV_API void xlis_(const int32_t *value, char *field /* 8 */);
KV_API void xlis1_(const int32_t *last, const int32_t *value, char *field, int32_t *first,
                   int32_t *overflow);
KV_API void xlisl_(const int32_t *value, const int32_t *width, const int32_t *start, char *field,
                   int32_t *count, int32_t *overflow);
KV_API void xlisr_(const int32_t *value, const int32_t *width, const int32_t *start, char *field,
                   int32_t *count, int32_t *overflow);
KV_API void xljsl_(const int32_t *value, char *field /* 10 */);
KV_API void xlls_(const int32_t *value, const int32_t *width, char *field);

/* ---- reals, dates and times to text ---------------------------------------------------------- */
KV_API void xlrst_(const double *value, const int32_t *decimals, const int32_t *width,
                   char *field);
KV_API void xlrs_(const double *value, const int32_t *decimals, char *field /* 8 */);
KV_API void xlrsl_(const double *value, const int32_t *decimals, const int32_t *width,
                   const int32_t *start, char *field, int32_t *characters, int32_t *point,
                   int32_t *flag);
KV_API void xlrsr_(const double *value, const int32_t *decimals, const int32_t *width,
                   const int32_t *start, char *field, int32_t *characters, int32_t *point,
                   int32_t *flag);
KV_API void xlfs2_(const double *value, const int32_t *decimals, const int32_t *width,
                   char *field, int32_t *characters, int32_t *point, int32_t *flag);
KV_API void xlsfs_(const double *values, const int32_t *count, const int32_t *decimals,
                   const int32_t *width, const int32_t *room, int32_t *length, char *text,
                   int32_t *status);
KV_API void xlds_(const int32_t *day, char *field /* 8 */);
KV_API void xlts_(const int32_t *time, char *field /* 5 */);

/* ---- text to numbers ------------------------------------------------------------------------- */
KV_API void xlsrt_(const char *text, const int32_t *n, double *value);
KV_API void xlsi_(const char *field /* 8 */, int32_t *value);
KV_API void xlsin_(const int32_t *n, const char *text, const int32_t *start, int32_t *value,
                   int32_t *next, int32_t *flag);
KV_API void xlsr_(const char *field /* 8 */, double *value);
KV_API void xlsrl_(const int32_t *n, const char *text, const int32_t *start, double *value,
                   int32_t *next, int32_t *flag);
KV_API void xlsr1_(const char *text, const int32_t *n, double *value, int32_t *flag);
KV_API void xlsr1d_(const char *text, const int32_t *n, double *value, int32_t *flag,
                    int32_t *decimals);

KV_END_DECLS

#endif
