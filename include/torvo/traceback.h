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
KV_API kv_logical ERROR_routine_name(const void *code_address, char *name);

KV_END_DECLS

#endif
