/*
 * Counted strings (CMSG): a 32-bit character count followed by at most 132 characters, the
 * text form of the Fortran-callable interfaces.
 */
#ifndef TORVO_CMSG_H
#define TORVO_CMSG_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

#define CMSG_L_SPEC 132

typedef struct CMSG_s {
    uint32_t count;
    char text[CMSG_L_SPEC + 1];
} CMSG;

enum {
    CMSG_ERR_SOURCE_NULL = 1135000,
    CMSG_ERR_DEST_NULL = 1135001,
    CMSG_ERR_TOO_LONG = 1135002,
    CMSG_ERR_CORRUPT = 1135003
};

KV_API void CMSG_init_module(void);
KV_API int CMSG_convert_c_to_cmsg(const char *text, CMSG *out);
KV_API int CMSG_convert_cmsg_to_c(const CMSG *in, char *out);
KV_API void CMSG_convert_c_to_int(const char *text, char *out);
KV_API void CMSG_convert_int_to_c(int n, const char *chars, char *out);

KV_END_DECLS

#endif
