/*
 * Signals and floating-point set-up: signals become errors of the error system.
 */
#ifndef TORVO_KVSIGNAL_H
#define TORVO_KVSIGNAL_H

#include <stdio.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef void (*ERROR_signal_resetter_fn_t)(void);
typedef int (*ERROR_signal_handler_fn_t)(int signal);

/* ---- signal hooks ---------------------------------------------------------------------------- */
KV_API void ERROR_set_signal_resetter(ERROR_signal_resetter_fn_t resetter);
KV_API void ERROR_set_signal_handler(ERROR_signal_handler_fn_t handler);
KV_API ERROR_signal_handler_fn_t ERROR_ask_signal_handler(void);

KV_END_DECLS

#endif
