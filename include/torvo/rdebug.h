/*
 * Debug tokens (RDEBUG_): named switches that let modules print extra diagnostics. Tokens exist
 * only at checking level 1 or more; at level 0 every question answers that debugging is off.
 * The environment variable and configuration variable KVII_DEBUG name the tokens to switch on.
 */
#ifndef TORVO_RDEBUG_H
#define TORVO_RDEBUG_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

enum { RDEBUG_OFF = 0, RDEBUG_ON = 1 };

KV_API void RDEBUG_init_module(void);
KV_API void RDEBUG_register_token(const char *token);
KV_API void RDEBUG_set_flag(const char *token, int value);
/* 1 when the token is on, 0 when off, 2 when tokens are inactive or the token is unknown. */
KV_API int RDEBUG_ask_flag(const char *token, kv_logical quiet);
KV_API void RDEBUG_init_debug_flags(const char *list);
KV_API int RDEBUG_get_list(char ***list_out, int value);
KV_API void RDEBUG_free_list(char ***list);
KV_API int RDEBUG_ask_hash_debug(void);

KV_END_DECLS

#endif
