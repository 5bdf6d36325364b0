/*
 * Settings for stack debugging (STKDBG_): one public record, filled once at start.
 */
#ifndef TORVO_STKDBG_H
#define TORVO_STKDBG_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef struct STKDBG_state_s {
    unsigned char shredding; /* on when the checking level is above 0 */
    int setting_a;           /* 512 */
    int setting_b;           /* 0 */
    int setting_c;           /* 20 */
} STKDBG_state_t;

KV_API extern STKDBG_state_t STKDBG__global_state;

KV_API void STKDBG_init_module(void);
KV_API void STKDBG_set_shredding_state(unsigned char on);

KV_END_DECLS

#endif
