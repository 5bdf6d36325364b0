/*
 * XMLS: a small event-driven reader for a strict subset of XML 1.0 in UTF-8 (elements with at
 * most ten attributes, character data, the entities &amp; &lt; &gt; &quot; &apos; and &#x25;,
 * comments and an optional header).
 *
 * The caller feeds the document in pieces of any size with XMLS_parse; the reader calls the
 * start-element, end-element and character-data functions as it goes and stops at the first
 * error, which it keeps (code, text, line and column). Errors are never raised. Storage comes
 * from the transient area of the storage manager.
 */
#ifndef TORVO_XMLS_H
#define TORVO_XMLS_H

#include <stdbool.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef struct XMLS_parser_s *XMLS_parser_t;

/* attributes: name, value, name, value, ..., NULL; valid until the element is closed. */
typedef void (*XMLS_start_fn_t)(void *user_data, const char *name, const char **attributes);
typedef void (*XMLS_end_fn_t)(void *user_data, const char *name);
/* text is not NUL-terminated; length counts bytes. */
typedef void (*XMLS_data_fn_t)(void *user_data, const char *text, int length);

enum {
    XMLS_ERR_OK = 3085000,
    XMLS_ERR_ZERO_LENGTH = 3085001,
    XMLS_ERR_FIRST_NOT_LT = 3085002,
    XMLS_ERR_NEGATIVE_LENGTH = 3085003,
    XMLS_ERR_ESCAPE_TOO_LONG = 3085004,
    XMLS_ERR_ESCAPE_UNKNOWN = 3085005,
    XMLS_ERR_ESCAPE_UNTERMINATED = 3085006,
    XMLS_ERR_SECOND_ROOT = 3085007,
    XMLS_ERR_TOO_MANY_CLOSES = 3085008,
    XMLS_ERR_BAD_TAG_NAME = 3085009,
    XMLS_ERR_START_TAG_CONTENT = 3085010,
    XMLS_ERR_END_TAG_CONTENT = 3085011,
    XMLS_ERR_MISMATCHED_TAG = 3085012,
    XMLS_ERR_BAD_ATTRIBUTE_NAME = 3085013,
    XMLS_ERR_ATTRIBUTE_NO_EQUALS = 3085014,
    XMLS_ERR_ATTRIBUTE_DELIMITER = 3085015,
    XMLS_ERR_TOO_MANY_ATTRIBUTES = 3085016,
    XMLS_ERR_ATTRIBUTE_ESCAPE_FORM = 3085017,
    XMLS_ERR_ATTRIBUTE_ESCAPE_UNKNOWN = 3085018,
    XMLS_ERR_ATTRIBUTE_TOO_LONG = 3085019,
    XMLS_ERR_ATTRIBUTE_UNTERMINATED = 3085020,
    XMLS_ERR_HEADER_UNTERMINATED = 3085021,
    XMLS_ERR_FINISHED_IN_MARKUP = 3085022,
    XMLS_ERR_ROOT_NOT_CLOSED = 3085023,
    XMLS_ERR_NO_ROOT = 3085024,
    XMLS_ERR_HEADER_NOT_XML = 3085025,
    XMLS_ERR_HEADER_VERSION = 3085026,
    XMLS_ERR_HEADER_ENCODING = 3085027,
    XMLS_ERR_HEADER_STANDALONE = 3085028,
    XMLS_ERR_HEADER_ATTRIBUTE = 3085029,
    XMLS_ERR_HEADER_NO_VERSION = 3085030,
    XMLS_ERR_ALREADY_FAILED = 3085031
};

KV_API XMLS_parser_t XMLS_new_parser(void);
KV_API void XMLS_delete_parser(XMLS_parser_t parser);
KV_API void XMLS_parser_set_user_data(XMLS_parser_t parser, void *data);
KV_API void XMLS_parser_set_element_handler(XMLS_parser_t parser, XMLS_start_fn_t start,
                                            XMLS_end_fn_t end);
KV_API void XMLS_parser_set_data_handler(XMLS_parser_t parser, XMLS_data_fn_t data);
/* One piece of the document; final non-zero for the last. True while there is no error. */
KV_API bool XMLS_parse(XMLS_parser_t parser, const char *buffer, int length, int final);
KV_API int XMLS_parser_error_code(XMLS_parser_t parser);
KV_API const char *XMLS_parser_error_text(int code);
/* Where the markup or entity being read began (the place of most errors). */
KV_API int XMLS_parser_line(XMLS_parser_t parser);
KV_API int XMLS_parser_column(XMLS_parser_t parser);
KV_API int XMLS_parser_bytes_read(XMLS_parser_t parser);

KV_END_DECLS

#endif
