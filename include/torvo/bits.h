/*
 * BITS: operations on bit strings. A string of n bits takes (n + 7) / 8 bytes; bit i is bit
 * i mod 8 of byte i / 8, which is also bit i mod 32 of the 32-bit word i / 32 on this
 * (little-endian) machine. A result may overwrite an operand.
 */
#ifndef TORVO_BITS_H
#define TORVO_BITS_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* 1 when the (n + 7) / 8 bytes are equal (whole bytes are compared), else 0. */
KV_API int BITS_equal(const void *a, const void *b, int n);
KV_API void BITS_and(const void *a, const void *b, void *out, int n);
KV_API void BITS_or(const void *a, const void *b, void *out, int n);
KV_API void BITS_xor(const void *a, const void *b, void *out, int n);
KV_API void BITS_not(const void *a, void *out, int n);
/* Clears the n bits and sets bit v for every listed v with 0 <= v < n. */
KV_API void BITS_from_short_list(void *bits, int n, int count, const int16_t *list);
/* Lists the set bits 0..n-1 ascending; list must have room for all of them. */
KV_API void BITS_to_short_list(const void *bits, int n, int *count, int16_t *list);
/* The width bits (1 to 32) from the bit offset of an array of words, low bits first; a field
   may span two words. 0 for a width outside 1..32 or a negative offset. */
KV_API uint32_t BITS_extract_in_array(const uint32_t *words, int offset, int width);
/* Stores the low width bits of value there, leaving every other bit. */
KV_API void BITS_insert_in_array(uint32_t *words, int offset, int width, uint32_t value);
/* A new transient storage-manager string listing the set bits among bits 1 to n (bit 0 is
   not looked at) as ranges, for example "1-3,5,8-9"; -> its length. */
KV_API int BITS_ask_bits_set_string(const uint32_t *words, int n, char **text);

KV_END_DECLS

#endif
