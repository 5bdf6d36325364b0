/*
 * Trace back: the call stack of an error, routine names of code addresses.
 */
#ifndef TORVO_TRACEBACK_H
#define TORVO_TRACEBACK_H

#include <stdio.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* ---- trace back ------------------------------------------------------------------------------ */
KV_API void ERROR_trace_set_output(FILE *stream);
KV_API void ERROR_trace_back(FILE *stream);
/* name receives at most 1024 bytes; 0 when the routine is known, 1 (empty name) when not. */
KV_API kv_logical ERROR_routine_name(const void *code_address, char *name);
KV_API kv_logical ERROR_special_routine_name(const void *code_address, char *name);

/* The next trace back starts at this context (a faulting instruction) and clears it; a null
   code address clears it. */
KV_API void ERROR_save_context(const void *code_address, const void *frame_pointer,
                               const void *stack_pointer);
/* For a fault caught as a signal: exception is a KVFPE_exception_t * (kvfpe.h) whose context
   names the faulting state. Saves that context, then returns the floating-point filter's
   verdict when it is not 0, else that of ERROR_filter_exception. */
KV_API int ERROR_filter(unsigned exception_code, void *exception);

/* Return addresses of the call chain from the caller of ERROR_get_stack, at most maximum - 1;
   the stream is not used. Returns true. */
KV_API kv_logical ERROR_get_stack(FILE *stream, int maximum, int *count, void **addresses);
/* The return address into the caller of the routine that calls it. */
KV_API void *ERROR_address_of_caller(void);

/* module and source receive at most 256 bytes, routine at most 1024. */
KV_API void ERROR_wnt_get_symbol_info(const void *code_address, char *module, char *source,
                                      char *routine, int *line, int *offset);

/* The index-th loaded module (from 0): start, end and full path (at most 256 bytes). */
KV_API kv_logical ERROR_get_shared_library_range(int index, void **start, void **end,
                                                 char *path);
KV_API void ERROR_note_module_loaded(void);
KV_API void ERROR_shared_library_unloaded(void);

/* ---- names of the older C++ naming scheme ------------------------------------------------------- */
/* readable receives at most 1024 bytes; 0 with an empty text when the name is not encoded. */
KV_API kv_logical ERROR_cxx_demangle(const char *encoded, char *readable, int *kind);

KV_END_DECLS

#endif
