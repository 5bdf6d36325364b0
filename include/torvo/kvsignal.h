/*
 * Signals and floating-point set-up: interrupt (2), illegal instruction (4), termination
 * request (15), memory access violation (11) and abort (22) become errors of the error system,
 * raised as minus the signal number in the system's own numbering. An interrupt or a
 * termination request that is ignored when the error system starts (the program was started
 * with it ignored) stays ignored. The floating-point set-up is in kvfpe.h.
 */
#ifndef TORVO_KVSIGNAL_H
#define TORVO_KVSIGNAL_H

#include <stdio.h>
#include <torvo/kv_api.h>
#include <torvo/kvfpe.h>

KV_BEGIN_DECLS

typedef void (*ERROR_signal_resetter_fn_t)(void);
typedef int (*ERROR_signal_handler_fn_t)(int signal);

/* ---- signal hooks ---------------------------------------------------------------------------- */
KV_API void ERROR_set_signal_resetter(ERROR_signal_resetter_fn_t resetter);
KV_API void ERROR_set_signal_handler(ERROR_signal_handler_fn_t handler);
KV_API ERROR_signal_handler_fn_t ERROR_ask_signal_handler(void);

/* Hands a fault to the signal handling: the signal matching the exception code is delivered
   when a handler is installed for it (verdict -1, continue execution), else 0 (continue the
   search). exception is a KVFPE_exception_t * or null. */
KV_API int ERROR_filter_exception(int code, void *exception);

KV_END_DECLS

#endif
