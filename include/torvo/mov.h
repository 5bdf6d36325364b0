/*
 * Word, byte and bit moves: the small Fortran-callable primitives for byte and bit access
 * (word and double copies, byte fetch and store, byte moves, blank fills, byte comparisons, bit
 * fields in words and bit arrays, packing of non-blank characters, case folding), and the
 * Fortran face of the machine-representation facts.
 *
 * Every argument is passed by reference except where a prototype takes a value. "Offset" is a
 * zero-based byte offset unless the name says 1-based. Byte and word arrays are plain memory
 * without hidden lengths: the caller guarantees their size.
 */
#ifndef TORVO_MOV_H
#define TORVO_MOV_H

#include <stdint.h>
#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- copies and fills ------------------------------------------------------------------------ */
KV_API void movi_(const int32_t *n, const void *source, void *destination);
KV_API void movf_(const int32_t *n, const void *source, void *destination);
KV_API void movch_(const int32_t *n, const void *source, const int32_t *source_offset,
                   void *destination, const int32_t *destination_offset);
KV_API void movbl_(const int32_t *n, void *destination);
KV_API void movkvs_(const CMSG *source, CMSG *destination);
KV_API void mcat_(const int32_t *n, const void *source, void *destination, int32_t *length);
KV_API void mpack_(const int32_t *n, const void *source, void *destination, int32_t *length);
KV_API void mpak_(const void *source, const int32_t *n, void *destination, int32_t *length);

/* ---- byte access ----------------------------------------------------------------------------- */
KV_API void xlas_(void *bytes, const int32_t *offset, const int32_t *value);
KV_API void bytst_(void *bytes, const int32_t *offset, const int32_t *value);
KV_API void xlsa_(const void *bytes, const int32_t *offset, int32_t *value);
KV_API void bytld_(const void *bytes, const int32_t *offset, int32_t *value);
KV_API void xlsau_(const void *bytes, const int32_t *offset, int32_t *value);
KV_API int32_t locchr_(const int32_t *n, const char *character, const void *bytes,
                       const int32_t *start);
KV_API void l9143_(const char *text, int32_t *length);
KV_API void l9144_(const char *text, const int32_t *n, int32_t *length);

/* ---- comparisons ----------------------------------------------------------------------------- */
KV_API int32_t cmbyt_(const int32_t *n, const void *a, const int32_t *offset_a, const void *b,
                      const int32_t *offset_b);
KV_API int32_t cmbytu_(const int32_t *n, const void *a, const int32_t *offset_a, const void *b,
                       const int32_t *offset_b);
KV_API int32_t mcbyt_(const int32_t *n, const void *a, const int32_t *offset_a, const void *b,
                      const int32_t *offset_b);
KV_API int32_t xlcmpu_(const int32_t *na, const void *a, const int32_t *offset_a,
                       const int32_t *nb, const void *b, const int32_t *offset_b);
KV_API int32_t mcstr_(const CMSG *s1, const CMSG *s2);

/* ---- bits ------------------------------------------------------------------------------------ */
KV_API void mbtst_(uint32_t *bits, const int32_t *n);
KV_API void mbtcl_(uint32_t *bits, const int32_t *n);
KV_API int32_t mbtts_(const uint32_t *bits, const int32_t *n);
KV_API void mbtin_(uint32_t *bits, const int32_t *position, const int32_t *width,
                   const int32_t *value);
KV_API int32_t mbtex_(const uint32_t *bits, const int32_t *position, const int32_t *width);
KV_API void mbtexl_(const uint32_t *source, const int32_t *start, const int32_t *n,
                    uint32_t *destination);
KV_API int32_t ibin_(const int32_t *word, const int32_t *position, const int32_t *width,
                     const int32_t *value);
KV_API int32_t ibex_(const int32_t *word, const int32_t *position, const int32_t *width);
KV_API int32_t ibex42_(const int32_t *word, const int32_t *position, const int32_t *width);
KV_API int32_t lor_(const int32_t *a, const int32_t *b);
KV_API int32_t land_(const int32_t *a, const int32_t *b);

/* ---- case folding of NUL-terminated strings -------------------------------------------------- */
KV_API void foldup_(char *text);
KV_API void foldwn_(char *text);

/* ---- machine representation ------------------------------------------------------------------ */
KV_API int32_t mach_ftn_is_big_endian_(const int32_t *row);
KV_API int32_t mach_ftn_is_little_endian_(const int32_t *row);
KV_API int32_t mach_ftn_dg_fmt_(void);
KV_API int32_t mach_ftn_dec_fmt_(void);
KV_API int32_t mach_ftn_ibm_fmt_(void);
KV_API int32_t mach_ftn_big_ieee_fmt_(void);
KV_API int32_t mach_ftn_little_ieee_fmt_(void);
KV_API int32_t mach_ftn_ascii_(void);
KV_API int32_t mach_ftn_local_(void);
KV_API void mach_ftn_set_source_(const int32_t *row);
KV_API int32_t mach_ftn_get_source_(void);
KV_API void mach_ftn_set_dest_(const int32_t *row);
KV_API int32_t mach_ftn_get_dest_(void);
KV_API void mach_ftn_set_revision_(const int32_t *value);
KV_API int32_t mach_ftn_get_revision_(void);
KV_API int32_t mach_ftn_set_conversion_(void);
KV_API void mach_ftn_convert_char_(int32_t *code);

KV_API void msgout_(void);

KV_END_DECLS

#endif
