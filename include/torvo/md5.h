/*
 * The MD5 message digest (RFC 1321).
 *
 * MD5 is a checksum for recognising changed or damaged data; it is no security mechanism
 * (collisions are easy to make) and nothing here relies on it for one. The names are those of
 * the other libraries of the suite; libtorvo binds its own calls to its own definitions and
 * never links a cryptographic library.
 */
#ifndef TORVO_MD5_H
#define TORVO_MD5_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* A digest in progress: the four chaining words, the message length in bits (low word first)
   and the bytes of an incomplete 64-byte block. */
typedef struct MD5_context_s {
    uint32_t state[4];
    uint32_t count[2];
    unsigned char buffer[64];
} MD5_context_t;

KV_API void MD5_Init(MD5_context_t *context);
KV_API void MD5_Update(MD5_context_t *context, const unsigned char *data, unsigned length);
/* Writes the 16-byte digest, then clears the whole context to zeros. */
KV_API void MD5_Final(unsigned char digest[16], MD5_context_t *context);

KV_END_DECLS

#endif
