/*
 * String utilities for the library's plain byte strings (NUL-terminated, in the session code
 * set): case-blind comparison and copying through one pair of case tables, wildcard matching
 * with a caller-chosen escape character, the last occurrence of a substring, a bounded
 * formatted print, white-space stripping and the hexadecimal digit tables of textual tags.
 */
#ifndef TORVO_STR_H
#define TORVO_STR_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* "0123456789abcdef". */
KV_API extern const char *STR_hex_chars;
/* Entry c of each character of "0123456789abcdef" holds its value 0..15 after
   STR_init_module; every other entry is 0. */
KV_API extern unsigned char STR_hex_to_num[256];

KV_API int STR_init_module(void);

KV_API char STR_tolower(unsigned char c);
KV_API char STR_toupper(unsigned char c);

KV_API int STR_compare_i(const char *a, const char *b);
KV_API int STR_ncompare_i(const char *a, const char *b, int n);
KV_API void STR_copy_lc(char *destination, const char *source);
KV_API void STR_copy_uc(char *destination, const char *source);
KV_API char *STR_find_last_occurrence(char *haystack, const char *needle);

KV_API kv_logical STR_compare_wildcard(char escape, char any_string, char any_character,
                                       const char *pattern, const char *string);
KV_API kv_logical STR_compare_wildcard_i(char escape, char any_string, char any_character,
                                         const char *pattern, const char *string);

KV_API int STR_sprintf(char *destination, int size, const char *format, ...) KV_PRINTF(3, 4);
KV_API char *STR_strip_ending_whitespace(const char *text);

KV_END_DECLS

#endif
