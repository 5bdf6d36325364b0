/*
 * The text encoder (CRYPT_): a 32-bit value written as eight letters mixed with random filler
 * letters, its decoder, and one step of a table-driven checksum.
 *
 * The encoding only keeps a number from being read at a glance; it is no security mechanism
 * (anyone holding the library decodes it).
 */
#ifndef TORVO_CRYPT_H
#define TORVO_CRYPT_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* The encoded text, in a static buffer that the next call overwrites. */
KV_API const char *CRYPT_binary_to_ascii(unsigned value);
/* The decoded value; 0 for the empty text, -1 for a character that is not allowed or for more
   than eight value letters. */
KV_API int CRYPT_ascii_to_binary(const char *text);
KV_API unsigned CRYPT_checksum(unsigned running, unsigned byte);

KV_END_DECLS

#endif
