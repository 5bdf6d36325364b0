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

typedef int (*udSetSpec_fn_t)(const CMSG *input, int type, int flags, CMSG *output,
                              CMSG *second);

KV_API int udSetSpec(const CMSG *input, int type, int flags, CMSG *output, CMSG *second);
KV_API void udReplaceSetSpec(udSetSpec_fn_t replacement);

/* Why a name was refused (udSetSpec's result -5): the rule it broke. */
enum {
    UD_REFUSED_UNKNOWN = 0,     /* not said: refused by an installed replacement */
    UD_REFUSED_NO_NAME = 1,     /* a directory alone where a file name is needed */
    UD_REFUSED_CHARACTER = 2,   /* a character that names cannot hold */
    UD_REFUSED_WILDCARD = 3,    /* a wildcard where none is allowed, or before the last part */
    UD_REFUSED_PART_LENGTH = 4, /* a part between separators longer than 30 characters */
    UD_REFUSED_EMPTY_PART = 5,  /* the name ends in two separators */
    UD_REFUSED_LENGTH = 6,      /* the specification longer than 132 characters */
    UD_REFUSED_EXTENSION = 7    /* the text after the last point longer than 26 characters, too
                                   long to take the type's extension */
};

/* Whether the file layer takes the name as the name of a file of the type, by the rules with
   which it opens, tests and deletes a file (udSetSpec with prefixed names expanded and the
   type's extension added): 0 when it does; -5 when it refuses, with the rule broken in
   *reason. Looks at no file. */
KV_API int udCheckName(const CMSG *name, int type, int *reason);
KV_API int udAlcBuf(int size, void **block);
KV_API int udFreBuf(void *block);

KV_END_DECLS

#endif
