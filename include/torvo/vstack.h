/*
 * Value stack and work-file reset: a process-wide last-in, first-out stack of 32-bit words on
 * which Fortran code parks integers, doubles, counted strings and arrays across calls, and the
 * reset that puts the work files and the stack back into their starting state between runs.
 *
 * Entries are not tagged: every push advances the top by a whole number of 4-byte words and a
 * pop takes the same number back; the caller pops what it pushed, in reverse order. A pop that
 * finds too few bytes raises an internal error and leaves the stack as it was.
 * All arguments are passed by reference.
 */
#ifndef TORVO_VSTACK_H
#define TORVO_VSTACK_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

KV_API void *stkcre_(void);
KV_API void stkdel_(void);

KV_API void wf252_(const int32_t *value);
KV_API void wf253_(const double *value);
KV_API void wf254_(const int32_t *n, const void *bytes);
KV_API void wf255_(const int32_t *n, const int32_t *values);
KV_API void wf256_(const int32_t *n, const double *values);
KV_API void wf257_(const int32_t *n, const int32_t *entities);

KV_API void wf262_(int32_t *value);
KV_API void wf263_(double *value);
KV_API void wf264_(const int32_t *n, void *bytes);
KV_API void wf265_(const int32_t *n, int32_t *values);
KV_API void wf266_(const int32_t *n, double *values);
KV_API void wf267_(const int32_t *n, int32_t *entities);

KV_API void *sys200_(void);

KV_END_DECLS

#endif
