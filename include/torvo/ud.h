/*
 * The operating-system file layer's exported entry points: the specification routine and its
 * replacement hook, and the buffer allocation.
 */
#ifndef TORVO_UD_H
#define TORVO_UD_H

#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Operation flags of udSetSpec. */
enum {
    UD_EXPAND = 1,
    UD_ADD_EXTENSION = 2,
    UD_REMOVE_EXTENSION = 4,
    UD_SPLIT = 8,
    UD_JOIN = 16,
    UD_DIRECTORY_ALLOWED = 32,
    UD_WILDCARDS = 64,
    UD_EXPAND_PREFIXED = 128,
    UD_FIND_TYPE = 256,
    UD_KEEP_CASE = 512
};

/* The limits of the names udSetSpec takes: the characters of one component (between two
   separators), and of the part of a file name after its last point (the whole file name when it
   has none) to which the type's extension is added. A whole specification holds at most
   CMSG_L_SPEC characters. */
enum { UD_L_COMPONENT = 30, UD_L_TAIL = 26 };

typedef int (*udSetSpec_fn_t)(const CMSG *input, int type, int flags, CMSG *output,
                              CMSG *second);

KV_API int udSetSpec(const CMSG *input, int type, int flags, CMSG *output, CMSG *second);
KV_API void udReplaceSetSpec(udSetSpec_fn_t replacement);
KV_API int udAlcBuf(int size, void **block);
KV_API int udFreBuf(void *block);

KV_END_DECLS

#endif
