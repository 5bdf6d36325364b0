/*
 * TEXT: the system's international string type, its code sets and its memory.
 *
 * A TEXT_p_t points to the first character of a NUL-terminated UTF-8 string (Basic
 * Multilingual Plane only: 1 to 3 bytes a character) made by the text memory. It is freed with
 * TEXT_free, never with SM_free. NULL stands for no string; the empty string is a valid text.
 * Conversions to and from the 8-bit or multi-byte text of the user's locale go through the
 * session code set, a row number 0..20 of the code-set table (-1: not supported).
 */
#ifndef TORVO_TEXT_H
#define TORVO_TEXT_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef char *TEXT_p_t;
typedef int TEXT_codeset;

enum {
    TEXT_ERR_NO_TRANSLATION = 1510000,
    TEXT_ERR_INVALID_LEAD_BYTE = 1510001,
    TEXT_ERR_LEAD_BYTE_TOO_LONG = 1510002,
    TEXT_ERR_NON_ASCII_REPLACE = 1510003,
    TEXT_ERR_LOCALE_NOT_SUPPORTED = 1510004,
    TEXT_ERR_BUFFER_OVERWRITTEN = 1510005,
    TEXT_ERR_NULL_POINTER = 1510006,
    TEXT_ERR_EXTRACT_PAST_END = 1510007,
    TEXT_ERR_NOT_FREED = 1510008,
    TEXT_ERR_INVALID_CHARACTER = 1510010,
    TEXT_ERR_INVALID_STRUCTURE = 1510011,
    TEXT_ERR_INVALID_OPERATION = 1510012,
    TEXT_ERR_INVALID_SJIS = 1510013,
    TEXT_ERR_INVALID_UNICODE = 1510014,
    TEXT_ERR_INVALID_INPUT = 1510015,
    TEXT_ERR_PAST_END = 1510016,
    TEXT_ERR_NOT_CHARACTER_START = 1510017,
    TEXT_ERR_INVALID_BIG5 = 1510018,
    TEXT_ERR_INVALID_KSC = 1510019,
    TEXT_ERR_INVALID_GB2312 = 1510020,
    TEXT_ERR_ASCII_8BIT = 1510021
};

enum { TEXT_N_CODESETS = 21 };

/* ---- module ----------------------------------------------------------------------------- */
KV_API void TEXT_init_module(void);
KV_API int TEXT_ask_locale_index(void);
KV_API char TEXT_error_raise_error(char flag);
KV_API char TEXT_ask_raise_error(void);
KV_API void TEXT_set_scramble(void);
KV_API int TEXT_to_utf8(int value);

/* ---- creation and release ------------------------------------------------------------- */
KV_API TEXT_p_t TEXT_init_string(const char *locale_string);
KV_API kv_logical TEXT_init_string_quiet(TEXT_p_t *out, const char *locale_string);
KV_API TEXT_p_t TEXT_create_string(const char *utf8);
KV_API kv_logical TEXT_create_string_quiet(TEXT_p_t *out, const char *utf8);
KV_API TEXT_p_t TEXT_init_char(char c, int n);
KV_API TEXT_p_t TEXT_copy(TEXT_p_t text);
KV_API void TEXT_free(TEXT_p_t text);
/* TEXT_free_list(n, TEXT_p_t *p1, ..., TEXT_p_t *pn) */
KV_API void TEXT_free_list(int n, ...);
KV_API void TEXT_free_locale(char *locale_string);

/* ---- conversion out --------------------------------------------------------------------- */
KV_API kv_logical TEXT_to_locale(char **out, TEXT_p_t text);
KV_API kv_logical TEXT_to_locale_sized(char **out, TEXT_p_t text, int max_bytes);
KV_API void TEXT_strcpy(char *buffer, TEXT_p_t text);
KV_API int TEXT_strncpy(char *buffer, TEXT_p_t text, int n);

/* ---- measures and tests ----------------------------------------------------------------- */
KV_API int TEXT_strlen(TEXT_p_t text);
KV_API int TEXT_count_characters(TEXT_p_t text);
KV_API int TEXT_count_substrings(TEXT_p_t text, TEXT_p_t sub);
KV_API kv_logical TEXT_is_null_text(TEXT_p_t text);
KV_API kv_logical TEXT_is_ascii(TEXT_p_t text, int *first);
KV_API int TEXT_to_rune(TEXT_p_t position);

/* ---- comparison ------------------------------------------------------------------------- */
KV_API int TEXT_strcmp(TEXT_p_t a, TEXT_p_t b);
KV_API int TEXT_strncmp(TEXT_p_t a, TEXT_p_t b, int n);
KV_API kv_logical TEXT_is_equal(TEXT_p_t a, TEXT_p_t b);
KV_API int TEXT_strcmp_i(TEXT_p_t a, TEXT_p_t b);
KV_API kv_logical TEXT_compare_i(TEXT_p_t a, TEXT_p_t b);
KV_API kv_logical TEXT_compare_ascii(TEXT_p_t text, const char *ascii);
KV_API kv_logical TEXT_compare_ascii_characters(TEXT_p_t text, const char *ascii, int n);

/* ---- navigation (results point into the argument) ------------------------------------- */
KV_API TEXT_p_t TEXT_skip_characters(TEXT_p_t position, int n);
KV_API TEXT_p_t TEXT_skip_bytes(TEXT_p_t position, int n);
KV_API kv_logical TEXT_find_string(TEXT_p_t *out, TEXT_p_t text, TEXT_p_t sub);
KV_API kv_logical TEXT_first_in_set(TEXT_p_t *out, TEXT_p_t text, const char *set);
KV_API kv_logical TEXT_first_not_in_set(TEXT_p_t *out, TEXT_p_t text, const char *set);
KV_API TEXT_p_t TEXT_extract_between(TEXT_p_t p, TEXT_p_t q);
KV_API kv_logical TEXT_extract_characters(TEXT_p_t *out, TEXT_p_t text, int start, int count);

/* ---- edits ------------------------------------------------------------------------------ */
KV_API TEXT_p_t TEXT_append(TEXT_p_t a, TEXT_p_t b);
KV_API int TEXT_truncate(TEXT_p_t *out, TEXT_p_t text, int n_bytes);
KV_API int TEXT_null_terminate(TEXT_p_t text, int length);
KV_API void TEXT_terminate_chars(TEXT_p_t text, int n);
KV_API kv_logical TEXT_replace_ascii(TEXT_p_t position, char c);
KV_API void TEXT_strip_spaces(TEXT_p_t text);
KV_API TEXT_p_t TEXT_remove_ascii_substrings(TEXT_p_t text, const char *sub);
KV_API TEXT_p_t TEXT_to_upper(TEXT_p_t text);

/* ---- numbers and formatting ------------------------------------------------------------- */
KV_API int TEXT_atoi(TEXT_p_t text);
KV_API double TEXT_atof(TEXT_p_t text);
KV_API double TEXT_validate_double(TEXT_p_t text, char *valid);
KV_API TEXT_p_t TEXT_format_string(const char *format, ...);

/* ---- code sets ------------------------------------------------------------------------- */
typedef char *(*TEXT_cs_converter_fn_t)(const char *utf8);
typedef int (*TEXT_cs_register_fn_t)(TEXT_cs_converter_fn_t converter);

KV_API int TEXT_cs_get_codeset(char **code_page);
KV_API int TEXT_cs_print_codeset(void);
KV_API TEXT_p_t TEXT_cs_convert_to_utf8(const char *locale_string, int codeset, int *incomplete);
KV_API char *TEXT_cs_convert_to_codeset(const char *utf8, int max_bytes, int codeset,
                                        int *status);
KV_API char *TEXT_cs_init_om_string(const char *locale_string, int *status);
KV_API int TEXT_cs_unicode_to_utf8(const unsigned int *code_points, TEXT_p_t *out);
KV_API TEXT_p_t TEXT_cs_scramble(TEXT_p_t text);
KV_API TEXT_p_t TEXT_cs_descramble(TEXT_p_t text);
KV_API int TEXT_cs_set_korean_conversion(TEXT_cs_register_fn_t register_fn);

/* ---- text memory ----------------------------------------------------------------------- */
/* Called for each string still tracked by TEXT_mm_validate_freed: (pool, address, flag), flag
   pointing to the byte result that the reporter clears. */
typedef void (*TEXT_mm_warn_fn_t)(void *pool, void *address, void *flag);

KV_API void TEXT_mm_mark_persistent(char *pointer);
KV_API void TEXT_mm_mark_all_persistent(void);
KV_API kv_logical TEXT_mm_validate_string(char *text);
KV_API kv_logical TEXT_mm_validate_all(void);
KV_API kv_logical TEXT_mm_validate_freed(void);
KV_API TEXT_mm_warn_fn_t TEXT_mm_init_warn_fn(TEXT_mm_warn_fn_t fn);

KV_END_DECLS

#endif
