/*
 * Memory record files: Fortran-callable record files held entirely in memory, up to 32 at a
 * time (ids 0 to 31), each found by a key of three 32-bit words. A file's record layout is a
 * short format text of fields (each letter optionally led by a count):
 *
 *     A  n characters               (n + 3) / 4 words
 *     C  counted string             a count word and n characters; without a count variable
 *     I, J  signed integers         n words
 *     U  unsigned integers          n words
 *     E  entities (compared unsigned) n words
 *     R  doubles                    2n words
 *     V  integer array              a count word and n words; without a count variable
 *
 * A record is a length word and its fields, at most 1024 words. Every argument is passed by
 * reference; the status argument receives a CFI status code (0 success; -14 for an id outside
 * 0..31 or without a file).
 *
 * The record transfers take one buffer per field after the status, in field order, as a
 * variable argument list, which carries no lengths: EVERY FIELD BUFFER MUST BE FULL SIZE, that
 * is hold the field's whole size in words (a variable field: its count word and the words
 * that count calls for).
 */
#ifndef TORVO_FM_MEM_H
#define TORVO_FM_MEM_H

#include <stdint.h>
#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

#define FM_MEM_N_FILES 32
#define FM_MEM_MAX_FIELDS 16
#define FM_MEM_MAX_RECORD_WORDS 1024

/* Modes of fm2000_: a kept file survives fm2050_; open-only never creates. */
enum { FM_MEM_FORCED = 1, FM_MEM_KEEP = 2, FM_MEM_OPEN_ONLY = 3 };

/* Opens (mode 3: rewinds an existing file) or creates the file of the key; id receives the
   file's id, or -1 (mode 3, no such file), -22 (no free id), -121 (bad format character) or
   -143 (more than 16 fields). Creating over an existing key deletes the old file first. */
KV_API void fm2000_(const int32_t *key, const int *mode, const CMSG *format, int *id);
/* Deletes the file of the key, kept or not; -1 when there is none. */
KV_API void fm2001_(const int32_t *key, int *status);
/* Deletes every file, kept or not. */
KV_API void fm2002_(void);
/* Deletes a file unless it is kept. fm2051_ does it for every id. */
KV_API void fm2050_(const int *id, int *status);
KV_API void fm2051_(void);

/* Reads the current record into the field buffers; -23 past the last record. */
KV_API void fm2010_(const int *id, int *status, ...);
/* Writes a record from the field buffers: over the current record (which must have the same
   length, else -121) or, at the end, appended; -143 for a record over 1024 words. */
KV_API void fm2020_(const int *id, int *status, ...);
/* Rewrites the record last read; -123 when none was read since the last positioning. */
KV_API void fm2021_(const int *id, int *status, ...);

/* The current record number as two words {number / 65536, number % 65536}. */
KV_API void fm2030_(const int *id, int32_t *position, int *status);
/* Makes record (first x 65536 + second) current; -23 beyond the last record + 1. */
KV_API void fm2031_(const int *id, const int32_t *position, int *status);
KV_API void fm2032_(const int *id, int *status); /* to the first record */
KV_API void fm2033_(const int *id, int *status); /* after the last record */

/* Sorts the records: keys = {k, k signed field numbers} (negative: descending); -121 for a
   field outside the layout or without a fixed place. The file is rewound afterwards. */
KV_API void fm2040_(const int *id, const int32_t *keys, int *status);
/* Finds the first record whose field equals the same field of image (laid out like a
   record); found receives 1 (that record current), 0, or -121 for a bad field number. */
KV_API void fm2041_(const int *id, const int *field, const int32_t *image, int *found);
/* Builds the index of record addresses (used for positioning and sorting). */
KV_API void fm2042_(const int *id, int *status);

KV_END_DECLS

#endif
