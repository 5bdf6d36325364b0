/*
 * Error system: raising errors, the handler stack, error numbers and their texts, and the
 * system log.
 *
 * A raise never returns. A C caller that must survive an error saves a jump context, pushes
 * ERROR__default_handler with that context, and cancels the handler afterwards:
 *
 *     jmp_buf where;
 *     int level;
 *     if (setjmp(where) == 0) {
 *         level = ERROR_set_handler(ERROR__default_handler, where);
 *         ... work that may raise ...
 *         ERROR_cancel_handler(level);
 *     } else {
 *         int code = ERROR_ask_failure_code();
 *         ... clean up, ERROR_acknowledge_handled() or ERROR_reraise() ...
 *     }
 */
#ifndef TORVO_ERROR_H
#define TORVO_ERROR_H

#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <torvo/kv_api.h>
#include <torvo/kvsignal.h>
#include <torvo/traceback.h>

/* Declares the interface through which a failure travels from the point that detects it to the
   code that survives it. A raising call supplies source name, line, number and message; a handler
   from the stack then receives the failure code with the pointer registered beside it, and usually
   jumps back to a saved context. The code there asks for the failure code and either acknowledges
   the error or raises it again. Decoders registered for ranges of numbers supply the texts, while
   notes and the log report without changing the flow of control. */
KV_BEGIN_DECLS

/* Built-in error numbers of the error system itself. */
enum {
    ERROR_INTERRUPT = 2,
    ERROR_ILLEGAL_INSTRUCTION = 4,
    ERROR_FLOATING_POINT = 8,
    ERROR_MEMORY_ACCESS = 11,
    /* 22 is SIGABRT in the Microsoft C runtime; Linux uses 6, so a raw signal number cannot stand
       in for this constant on every platform. */
    ERROR_ABORT_SIGNAL = 22,
    ERROR_INTERNAL = 65,
    ERROR_USER_ABORT = 66
};

/* Kinds of handlers and raises. */
enum { ERROR_KIND_ESCAPE = 1, ERROR_KIND_ERROR = 2 };

#define ERROR_MAX_HANDLERS 1024
#define ERROR_SOURCE_NAME_SIZE 256
#define ERROR_MESSAGE_SIZE 4096

typedef void (*ERROR_handler_fn_t)(int failure_code, void *user_data);
/* The values arrive as a va_list, which can be walked once; a handler that formats the message
   twice needs va_copy first. */
typedef void (*ERROR_note_handler_fn_t)(const char *source_name, int line, const char *format,
                                         va_list args);
typedef kv_logical (*ERROR_suppressor_fn_t)(int number);
typedef void (*ERROR_debug_handler_fn_t)(int failure_code, void *data);
/* ERROR_decode_in_table has this same signature, so it can be registered directly, with a text
   table as its data. */
typedef const char *(*ERROR_decoder_fn_t)(int number, const void *data);
typedef void (*ERROR_collapse_fn_t)(void);

/* One pair of a text table; a table ends with a pair whose number is 0. */
typedef struct ERROR_text_table_s {
    /* 0 ends the table, so 0 itself can have no text here, and a table without that last pair
       would be read past its end. */
    int number;
    const char *text;
} ERROR_text_table_t;

/* ---- module start -------------------------------------------------------------------------- */
KV_API void ERROR_init_module_no_log_file(void);
KV_API void ERROR_init_module(void);

/* ---- raising --------------------------------------------------------------------------------- */
KV_API KV_NORETURN void ERROR_raise(const char *source_name, int line, int number,
                                    const char *format, ...) KV_PRINTF(4, 5);
/* The quiet form, for conditions a caller may well expect, such as a missing file. It still does
   not return, so release or hand over resources before calling it. */
KV_API KV_NORETURN void ERROR_exception(const char *source_name, int line, int number,
                                        const char *format, ...) KV_PRINTF(4, 5);
KV_API KV_NORETURN void ERROR_internal(const char *source_name, int line, const char *format,
                                       ...) KV_PRINTF(3, 4);
KV_API KV_NORETURN void ERROR_escape(const char *source_name, int line, int number);
KV_API KV_NORETURN void ERROR_user_abort(const char *source_name, int line);
/* The va_list forms carry no KV_PRINTF mark, so a mismatch between format and values gets no check
   from it. Control does not come back to the caller's va_end. */
KV_API KV_NORETURN void ERROR_vraise(const char *source_name, int line, int number,
                                     const char *format, va_list args);
KV_API KV_NORETURN void ERROR_vexception(const char *source_name, int line, int number,
                                         const char *format, va_list args);
KV_API KV_NORETURN void ERROR_vinternal(const char *source_name, int line, const char *format,
                                        va_list args);
KV_API KV_NORETURN void ERROR_reraise(void);

/* ---- notes ----------------------------------------------------------------------------------- */
KV_API void ERROR_note(const char *source_name, int line, const char *format, ...)
    KV_PRINTF(3, 4);
KV_API void ERROR_vnote(const char *source_name, int line, const char *format, va_list args);
KV_API void ERROR_set_note_handler(ERROR_note_handler_fn_t handler);
KV_API void ERROR_cancel_note_handler(void);

/* ---- handlers -------------------------------------------------------------------------------- */
KV_API int ERROR_set_handler(ERROR_handler_fn_t handler, void *user_data);
KV_API int ERROR_set_escape_handler(ERROR_handler_fn_t handler, void *user_data);
KV_API int ERROR_cancel_handler(int level);
/* The function that called setjmp must still be active. Its non-volatile locals changed since
   setjmp have indeterminate values after the jump. */
KV_API KV_NORETURN void ERROR_longjump(jmp_buf context);
KV_API void ERROR__default_handler(int failure_code, void *context);
KV_API void ERROR_longjump_handler(int failure_code, void *context);
KV_API void ERROR_acknowledge_handled(void);
KV_API void ERROR_set_error_suppressor(ERROR_suppressor_fn_t suppressor);
KV_API void ERROR_set_debug_handler(ERROR_debug_handler_fn_t handler, void *data);
KV_API void ERROR_ask_debug_handler(ERROR_debug_handler_fn_t *handler, void **data);

/* ---- asking ---------------------------------------------------------------------------------- */
KV_API int ERROR_ask_failure_code(void);
KV_API void ERROR_set_failure_code(int code);
KV_API int ERROR_ask_exception_type(void);
KV_API int ERROR_ask_signal_code(void);
/* No buffer sizes are passed; ERROR_SOURCE_NAME_SIZE and ERROR_MESSAGE_SIZE are the sizes this
   header offers for the two arrays. */
KV_API void ERROR_ask_last_error(char *source_name, int *line, char *message);
KV_API void ERROR_ask_statistics(int *notes, int *errors, int *internal_errors);

/* ---- error numbers --------------------------------------------------------------------------- */
KV_API int ERROR_register_decoder_fn(int first, int count, ERROR_decoder_fn_t decoder,
                                     const void *data);
KV_API const char *ERROR_decode(int number);
/* The table is passed untyped to fit ERROR_decoder_fn_t; it must point to ERROR_text_table_t pairs
   closed by number 0. */
KV_API const char *ERROR_decode_in_table(int number, const void *table);
KV_API int ERROR_ask_base(int number);
KV_API void ERROR_reset_all_decoder_fns(void);

/* ---- system log ------------------------------------------------------------------------------ */
KV_API void ERROR_set_system_log(const char *name);
KV_API const char *ERROR_ask_system_log(void);
KV_API FILE *ERROR_ask_system_log_stream(void);
KV_API void ERROR_set_log_file_status(int status);
KV_API int ERROR_ask_log_file_status(void);
KV_API int ERROR_lprintf(const char *format, ...) KV_PRINTF(1, 2);
KV_API void ERROR_set_traceback(kv_logical on);
KV_API kv_logical ERROR_ask_traceback(void);
KV_API KV_NORETURN void ERROR_collapse(const char *source_name, int line, const char *format, ...)
    KV_PRINTF(3, 4);
KV_API KV_NORETURN void ERROR_vcollapse(const char *source_name, int line, const char *format,
                                        va_list args);
/* The routine receives no arguments, so whatever it needs must be reachable through static or
   global state. */
KV_API int ERROR_set_collapse_routine(ERROR_collapse_fn_t routine);
KV_API int ERROR_log_file_to_stream(int bytes, FILE *stream);
KV_API int ERROR_log_file_to_stdout(void);
KV_API void ERROR_exit_module(void);

KV_END_DECLS

#endif
