/*
 * Library-internal side of the text module (text.cpp), the code-set module (text_cs.cpp) and
 * the text memory (text_mm.cpp).
 *
 * The double-underscore routines below that carry KV_API are exported: other programs of the
 * suite call them (the row routines, the UTF-8 decoder, the memory primitives).
 */
#ifndef FOUNDATION_TEXT_INTERNAL_H
#define FOUNDATION_TEXT_INTERNAL_H

#include <cstddef>

#include <torvo/text.h>

/* ---- text memory ------------------------------------------------------------------------ */

/* The header in front of every string: two links of the live list (kept at checking level 1
   or above), the flags and the header marker. The links are full pointers on this platform, so
   the header takes 18 bytes. */
struct TEXT__header_t {
    void *next;
    void *previous;
    unsigned char flags;
    unsigned char marker;
};

enum {
    TEXT__MM_HEADER_SIZE = 2 * sizeof(void *) + 2, /* bytes in front of the first character */
    TEXT__MM_SLOT_REQUEST = 128,                   /* largest request served by a slot */
    TEXT__MM_SLOT_SIZE = 152,                      /* header, 128 bytes, pad, rounded to 8 */
    TEXT__MM_SLOTS_PER_BLOCK = 100,
    TEXT__MM_FLAG_SLOT = 0x02,
    TEXT__MARKER = 0xFE,  /* header marker and normal pad byte */
    TEXT__PAD_INNER = 0xFD /* pad byte: an interior pointer was handed out */
};

KV_BEGIN_DECLS
KV_API void TEXT__mm_init(void);
KV_API char *TEXT__mm_allocate(int n);
KV_API void TEXT__mm_free(char *text);
KV_API void TEXT__mm_log_alloc(char *locale_string);
KV_API void TEXT__get_header(char *text, TEXT__header_t *header);
KV_END_DECLS

/* Forgets the text memory (its area, free list, live list and tracking pool): after
   SYS_terminate has given all storage back, the next TEXT__mm_init starts afresh. */
void TEXT__mm_reset();
/* The bytes a request of n bytes occupies (header, n bytes, pad): a slot for n <= 128. */
int TEXT__mm_block_size(int n);
/* The verbose-validation switch (driven by TEXT_mm_validate_freed; TEXT_free turns it on to
   report an invalid string). */
bool TEXT__mm_verbose();
void TEXT__mm_set_verbose(bool on);

/* A new text holding the n bytes (which the caller knows to be UTF-8), its NUL and pad. */
char *TEXT__new_text(const char *bytes, size_t n);
/* Readies the n bytes at p, which are written next (all or most of them), so that fresh memory
   costs few faults; the contents are unchanged. Blocks under 1 MB are left alone. */
void TEXT__prepare_block(void *p, size_t n);

/* ---- code sets ---------------------------------------------------------------------------- */
KV_BEGIN_DECLS
KV_API int TEXT__cs_utf8_to_unicode(const char *utf8, unsigned int *out);
KV_API kv_logical TEXT__validate_and_count(const char *text, int *count);
KV_API int TEXT__to_rune(char **position);
KV_API void TEXT__cs_debug(char on);

KV_API kv_logical TEXT__cs_unicode_to_ascii(char *out, int max_bytes, const unsigned int *cps,
                                            int count);
KV_API kv_logical TEXT__cs_8bit_to_unicode(const char *bytes, unsigned int *out, int length,
                                           const unsigned short *table);
KV_API kv_logical TEXT__cs_unicode_to_8bit(char *out, int max_bytes, const unsigned int *cps,
                                           int count, const unsigned short *reverse);
KV_API kv_logical TEXT__cs_sjis_to_unicode(const char *bytes, unsigned int *out);
KV_API kv_logical TEXT__cs_unicode_to_sjis(char *out, int max_bytes, const unsigned int *cps,
                                           int count);
KV_API kv_logical TEXT__cs_euc_to_unicode(const char *bytes, unsigned int *out, int length);
KV_API kv_logical TEXT__cs_unicode_to_euc(char *out, int max_bytes, const unsigned int *cps,
                                          int count);
KV_API kv_logical TEXT__cs_big5_to_unicode(const char *bytes, unsigned int *out);
KV_API kv_logical TEXT__cs_unicode_to_big5(char *out, int max_bytes, const unsigned int *cps,
                                           int count);
KV_API kv_logical TEXT__cs_ksc_to_unicode(const char *bytes, unsigned int *out);
KV_API kv_logical TEXT__cs_unicode_to_ksc(char *out, int max_bytes, const unsigned int *cps,
                                          int count);
KV_API kv_logical TEXT__cs_gb2312_to_unicode(const char *bytes, unsigned int *out);
KV_API kv_logical TEXT__cs_unicode_to_gb2312(char *out, int max_bytes, const unsigned int *cps,
                                             int count);

KV_API void TEXT__cs_jis_to_sjis(int *high, int *low);
KV_API void TEXT__cs_sjis_to_jis(int *high, int *low);
KV_API kv_logical TEXT__cs_euc_to_sjis(const char *euc, char *out);
KV_API kv_logical TEXT__cs_sjis_to_euc(const char *sjis, int max_bytes, char *out);
KV_END_DECLS

/* The second form of the UTF-8 encoder: plain UTF-8 (NUL, no pad) into a buffer of at least
   3n+1 bytes; returns the bytes written before the NUL. */
int TEXT__cs_unicode_to_utf8_buffer(const unsigned int *cps, char *out);
/* The upper case of a code point (the four case tables; unchanged when it has none). */
unsigned int TEXT__cs_upper(unsigned int code_point);
/* The Korean remapping of a code point (unchanged when the table has no entry). */
unsigned int TEXT__cs_korean(unsigned int code_point);
/* The session code set from a code page text and the C library's name of the locale's
   character set (nl_langinfo(CODESET)); -2 when neither names a row (the caller then asks
   KVII_CODESET_NUMBER). */
int TEXT__cs_classify(const char *code_page, const char *langinfo_codeset);
/* Forgets the reverse tables (storage-manager memory) after SYS_terminate. */
void TEXT__cs_reset();
/* This module's trace switch. */
bool TEXT__cs_tracing();
/* The double-byte table of a code set (3, 7, 12, 13; 2 uses 3's), or null. */
const unsigned short *TEXT__cs_dbcs_table(int codeset);
/* The reverse table of a code set (made on first use), or null for row 0. */
const unsigned short *TEXT__cs_reverse_table(int codeset);

/* ---- text module ------------------------------------------------------------------------- */
/* Forgets the module (started flag and the text memory) so that a later start works again. */
void TEXT__reset_module();
/* Sets the text module's trace switch (driven by TEXT_mm_validate_freed). */
void TEXT__set_trace(bool on);
bool TEXT__tracing();

/* ---- seams to modules of other developers ------------------------------------------------ */
/* The value of a configuration variable, or null (the process environment until the
   configuration variables are in the library). */
const char *TEXT__config_value(const char *name);
/* Registers a debug token; true when the debug token is on (checking level 1 or above). */
void TEXT__register_debug_token(const char *name);
bool TEXT__debug_token_on(const char *name);

#endif
