/*
 * The session code set as the object manager's file reader and writer see it.
 */
#ifndef TORVO_OM_CODESET_H
#define TORVO_OM_CODESET_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

KV_API void OM_set_session_codeset(int codeset);
KV_API int OM_ask_session_codeset(void);

KV_END_DECLS

#endif
