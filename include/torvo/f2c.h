/*
 * Fortran run-time support: the arithmetic and character routines that Fortran code calls in
 * place of language intrinsics (F2C_...), the conversions between fixed-length CHARACTER data
 * and CMSG strings, the Fortran-callable bindings of the error system, and a few numbered
 * integer and array routines.
 *
 * Calling convention: every argument is passed by reference, except where a prototype takes a
 * value. A CHARACTER argument is a buffer whose declared length travels as a hidden 16-bit
 * signed value (F2C_ftnlen) after all other arguments, in the order of the CHARACTER
 * arguments. The effective length of a CHARACTER argument is the smaller of its declared length
 * and the position of its first NUL. A negative declared length counts as 0.
 */
#ifndef TORVO_F2C_H
#define TORVO_F2C_H

#include <stdint.h>
#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* The hidden length of a CHARACTER argument. */
typedef int16_t F2C_ftnlen;

/* Double complex: real part first. */
typedef struct F2C_doublecomplex_s {
    double r;
    double i;
} F2C_doublecomplex;

/* ---- arithmetic ------------------------------------------------------------------------------ */
KV_API double F2C_pow_dd(const double *x, const double *y);
KV_API double F2C_pow_di(const double *x, const int32_t *n);
KV_API int32_t F2C_pow_ii(const int32_t *x, const int32_t *n);
KV_API void F2C_pow_zz(F2C_doublecomplex *result, const F2C_doublecomplex *a,
                       const F2C_doublecomplex *b);
KV_API double F2C_dmod(const double *x, const double *y);
KV_API double F2C_r_mod(const float *x, const float *y);
KV_API double F2Cdsign(const double *a, const double *b);
KV_API double F2C_r_sign(const float *a, const float *b);
KV_API double F2Cdimag(const F2C_doublecomplex *z);
KV_API int32_t F2Cidnnt(const double *x);
KV_API int32_t F2C_lbit_shift(int32_t a, int32_t b);
KV_API double aintr_(const double *x);
KV_API void idiv0_(const int32_t *a, const int32_t *b, int32_t *quotient, int32_t *remainder);
KV_API void idiv1_(const int32_t *a, const int32_t *b, int32_t *quotient, int32_t *remainder);
KV_API int32_t a227_(const int32_t *n, const int32_t *dimensions, int32_t *product);
KV_API int32_t a228_(const int32_t *n, const int32_t *dimensions, const int32_t *subscripts,
                     int32_t *offset);

/* ---- characters ------------------------------------------------------------------------------ */
KV_API void F2C_s_copy(char *destination, const char *source, F2C_ftnlen la, F2C_ftnlen lb);
KV_API void F2C_s_cat(char *destination, const char *const *sources, const int32_t *lengths,
                      const int32_t *count, F2C_ftnlen destination_length);
KV_API int32_t F2C_s_cmp(const char *a, const char *b, F2C_ftnlen la, F2C_ftnlen lb);
KV_API int32_t F2C_i_indx(const char *a, const char *b, F2C_ftnlen la, F2C_ftnlen lb);
KV_API int32_t F2C_i_len(const char *a, F2C_ftnlen la);

/* ---- CHARACTER and CMSG conversions ---------------------------------------------------------- */
KV_API void F2C_cmsg_convert_char_to_cmsg(const char *text, const int32_t *capacity, CMSG *out,
                                          F2C_ftnlen h);
KV_API void F2C_cmsg_convert_cmsg_to_char(const CMSG *in, char *text, F2C_ftnlen h);
KV_API void F2C_cmsg_convert_char_to_int(const int32_t *capacity, const char *text, void *words,
                                         F2C_ftnlen h);
KV_API void F2C_cmsg_convert_int_to_char(const int32_t *count, const void *words, char *text,
                                         F2C_ftnlen h);
KV_API void cmsg_ftn_convert_char_to_cmsg_(const char *text, const int32_t *capacity, CMSG *out,
                                           F2C_ftnlen h);
KV_API void cmsg_ftn_convert_cmsg_to_char_(const CMSG *in, char *text, F2C_ftnlen h);

/* ---- error bindings -------------------------------------------------------------------------- */
KV_API KV_NORETURN void error_ftn_raise_(const int32_t *number, const CMSG *message);
KV_API KV_NORETURN void error_ftn_internal_(const CMSG *message);
KV_API void error_ftn_note_(const CMSG *message);

KV_END_DECLS

#endif
