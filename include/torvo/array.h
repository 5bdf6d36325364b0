/*
 * Growable arrays owned by the caller, their storage from the storage manager: ARRAY (32-bit
 * counts), ARRAY16 (16-bit counts, element 0 kept inline) and ARRAY2 (blocks of a power of two
 * elements). An area argument names where the element storage lives: -1 the persistent area,
 * any other value that storage area (SM_alloc_in_area).
 *
 * ARRAY and ARRAY16 records are also the 16-byte headers of their array files (written and
 * read through a channel of the file manager): the counts little-endian as in memory, then
 * the writer's element address as a stale 32-bit word, then (ARRAY16) the inline element.
 *
 * A failed allocation prints a message with printf and leaves the array's length or count as
 * it was (ARRAY2 also sets ARRAY2_error); with the storage manager's standard handler an
 * exhausted storage raises error 903 first.
 */
#ifndef TORVO_ARRAY_H
#define TORVO_ARRAY_H

#include <stddef.h>
#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* {length in use; capacity step; capacity; elements}. */
typedef struct ARRAY_s {
    int32_t length;
    int32_t grain;
    int32_t capacity;
    void *data;
} ARRAY;

/* {count in use; capacity step; capacity counting the inline element; reserved (never
   changed); elements 1 to count - 1; element 0 itself}. Elements are at most 4 bytes. */
typedef struct ARRAY16_s {
    uint16_t count;
    uint16_t grain;
    uint16_t capacity;
    uint16_t reserved;
    void *data;
    unsigned char inline_elt[4];
} ARRAY16;

/* {length; block size - 1 (set by the owner); log2 of the block size (set by the owner);
   number of blocks; block pointers}. Element i lives in block i >> log2 at index i & mask. */
typedef struct ARRAY2_s {
    int32_t length;
    int32_t mask;
    int32_t log2;
    int32_t n_blocks;
    void **blocks;
} ARRAY2;

#ifdef __cplusplus
static_assert(offsetof(ARRAY, length) == 0 && offsetof(ARRAY, grain) == 4 && offsetof(ARRAY, capacity) == 8 &&
                  offsetof(ARRAY, data) == 16,
              "ARRAY layout");
static_assert(offsetof(ARRAY16, count) == 0 && offsetof(ARRAY16, grain) == 2 && offsetof(ARRAY16, capacity) == 4 &&
                  offsetof(ARRAY16, reserved) == 6 && offsetof(ARRAY16, data) == 8 &&
                  offsetof(ARRAY16, inline_elt) == 16,
              "ARRAY16 layout");
static_assert(offsetof(ARRAY2, length) == 0 && offsetof(ARRAY2, mask) == 4 && offsetof(ARRAY2, log2) == 8 &&
                  offsetof(ARRAY2, n_blocks) == 12 && offsetof(ARRAY2, blocks) == 16,
              "ARRAY2 layout");
#else
_Static_assert(offsetof(ARRAY, data) == 16, "ARRAY layout");
_Static_assert(offsetof(ARRAY16, data) == 8 && offsetof(ARRAY16, inline_elt) == 16, "ARRAY16 layout");
_Static_assert(offsetof(ARRAY2, blocks) == 16, "ARRAY2 layout");
#endif

/* Bytes of the file header of an ARRAY or ARRAY16. */
#define ARRAY_FILE_HEADER_SIZE 16

/* Set to 1 by a failed allocation of ARRAY2_chg_siz_area, cleared at its start. */
KV_API extern int ARRAY2_error;

/* Sets the length: the capacity becomes the length rounded up to the grain (a grain below 1
   counts as 1) and the elements are reallocated when it changes; length 0 frees them. -> 0. */
KV_API int ARRAY_chg_siz_area(int area, ARRAY *array, int length, int element_size);
/* Writes the header and the length x element_size bytes of elements to the channel; x is
   not consulted. -> the file manager's status. */
KV_API int ARRAY_write_area(int x, const ARRAY *array, int element_size, int channel);
/* Reads an array written by ARRAY_write_area, its elements in a new block of the area.
   -> 0, the file manager's failure status, or -1 for a header that does not hold (length
   outside 0..capacity, a byte count beyond the storage manager's sizes) or a failed
   allocation; then the array is empty. */
KV_API int ARRAY_read_area(int area, ARRAY *array, int element_size, int channel);

/* Sets the count (at most 65535); a count below 2 frees the out-of-line elements. A capacity
   that would pass 65535 is refused like a failed allocation. */
KV_API void ARRAY16_chg_siz_area(int area, ARRAY16 *array, int count, int element_size);
KV_API int ARRAY16_write_area(int x, const ARRAY16 *array, int element_size, int channel);
KV_API int ARRAY16_read_area(int area, ARRAY16 *array, int element_size, int channel);
/* Removes element index (0-based) by moving the last element into its place; an index
   outside 0..count-1 does nothing. Storage is not shrunk. */
KV_API void ARRAY16_remove_elt(ARRAY16 *array, int index, int element_size);

/* Sets the length, allocating or freeing whole blocks of (1 << log2) elements; length 0
   deletes the array. -> 0. */
KV_API int ARRAY2_chg_siz_area(int area, ARRAY2 *array, int length, int element_size);
KV_API void ARRAY2_delete_area(int x, ARRAY2 *array);

KV_END_DECLS

#endif
