/*
 * The 48-bit linear congruential generator of the drand48 family (RAND_): one generator state
 * per process, with the step X = (a X + c) mod 2^48 and the published initial values, so that
 * after seeding every entry point gives what the C library's drand48 family gives.
 *
 * The numbers are for simulations and magic cookies, not for secrets.
 */
#ifndef TORVO_RAND_H
#define TORVO_RAND_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

KV_API void RAND_srand48(long seed);
/* Returns the module's buffer holding the state before the call. */
KV_API unsigned short *RAND_seed48(unsigned short x[3]);
KV_API void RAND_lcong48(unsigned short p[7]);
KV_API double RAND_drand48(void);
KV_API long RAND_lrand48(void);
KV_API long RAND_mrand48(void);
KV_API double RAND_erand48(unsigned short x[3]);
KV_API long RAND_nrand48(unsigned short x[3]);
KV_API long RAND_jrand48(unsigned short x[3]);

KV_END_DECLS

#endif
