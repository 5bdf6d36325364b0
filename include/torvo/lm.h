/*
 * List marks: up to eight contexts (0 to 7), each recording which entity ids are done.
 * Fortran-callable: every argument by reference. A context number outside 0 to 7 raises
 * 890001, an operation on a closed context 890002 (lm_endlst_ excepted).
 */
#ifndef TORVO_LM_H
#define TORVO_LM_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

enum {
    LM_ERR_TOO_MANY_CONTEXTS = 890000,
    LM_ERR_CONTEXT_OUT_OF_RANGE = 890001,
    LM_ERR_CONTEXT_CLOSED = 890002
};
#define LM_N_CONTEXTS 8

KV_API void lm_init_(void);
KV_API void lm_newlst_(int *context);
KV_API void lm_endlst_(int *context);
KV_API void lm_mkdone_(const int *id, const int *context);
KV_API void lm_unmark_(const int *id, const int *context);
KV_API int lm_isdone_(const int *id, const int *context);
KV_API void lm_rewind_(const int *context);
KV_API int lm_next_eid_(const int *context);
KV_API int lm_count_(const int *context);
KV_API void lm_abort_(void);

KV_END_DECLS

#endif
