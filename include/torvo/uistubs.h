/*
 * Replaceable output hooks: the list device, user-interface updates, the list printer and the
 * error report methods (TSERR). Without a host program, listings go to standard output and the
 * other hooks do nothing.
 */
#ifndef TORVO_UISTUBS_H
#define TORVO_UISTUBS_H

#include <stdarg.h>
#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* A text string of the text module (UTF-8). */
typedef char *UISTUBS_text_t;

typedef void (*UISTUBS_open_fn_t)(void);
typedef int (*UISTUBS_write_fn_t)(int length, const char *text);
typedef void (*UISTUBS_add_line_fn_t)(UISTUBS_text_t line);
typedef void (*UISTUBS_update_fn_t)(void);
typedef void (*UISTUBS_layer_update_fn_t)(int layer);
typedef int (*UISTUBS_list_printer_fn_t)(const char *format, va_list args);

typedef int (*TSERR_message_fn_t)(const CMSG *message);
typedef int (*TSERR_report_fn_t)(const void *data, int count);
typedef kv_logical (*TSERR_first_try_fn_t)(int count, const void *data);

/* ---- list device ------------------------------------------------------------------------------ */
KV_API void UISTUBS_set_list_device_procs(UISTUBS_open_fn_t open, UISTUBS_write_fn_t write,
                                          UISTUBS_add_line_fn_t add_line);
KV_API void g511c_(void);
KV_API void g514_(const int *length, const char *text, int *status);
KV_API void LISTUI_add_iti_line(UISTUBS_text_t line);

/* ---- user-interface updates ------------------------------------------------------------------- */
KV_API void UISTUBS_set_bui_update_ui(UISTUBS_update_fn_t update,
                                      UISTUBS_layer_update_fn_t layer_update);
KV_API void bui_ftn_update_ui_(void);
KV_API void bui_ftn_work_layer_update_ui_(const int *layer);

/* ---- list printer ----------------------------------------------------------------------------- */
KV_API int listUIprintf(const char *format, ...) KV_PRINTF(1, 2);
KV_API void listUIprintf_register(UISTUBS_list_printer_fn_t printer);

/* ---- error reports ---------------------------------------------------------------------------- */
KV_API void TSERR_register_output_methods(TSERR_message_fn_t message, TSERR_report_fn_t report,
                                          TSERR_first_try_fn_t first_try);
/* The text's declared length follows as the hidden trailing argument of a CHARACTER argument;
   the explicit length decides what is passed. */
KV_API int tserr_(const int *severity, const int *length, const char *text,
                  unsigned short text_length);
KV_API int TSERR_report_error(int severity, const void *data, int count);

KV_END_DECLS

#endif
