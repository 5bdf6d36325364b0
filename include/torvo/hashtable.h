/*
 * HASHTABLE: a fixed hash table of 1009 buckets mapping keys of one to three 32-bit words to
 * 32-bit values, owned by the caller (the record below); bucket storage is persistent. A
 * value of 0 cannot be told from an absent key.
 */
#ifndef TORVO_HASHTABLE_H
#define TORVO_HASHTABLE_H

#include <stdint.h>
#include <torvo/array.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

#define HASHTABLE_N_BUCKETS 1009
#define HASHTABLE_MAX_KEY_WORDS 3

/* One entry of a bucket: the value, then the key words (unused words 0). */
typedef struct HASHTABLE_entry_s {
    int32_t value;
    int32_t key[HASHTABLE_MAX_KEY_WORDS];
} HASHTABLE_entry;

/* {key width; buckets, each an ARRAY (grain 6) of entries; iteration position}. */
typedef struct HASHTABLE_s {
    int32_t key_words;
    ARRAY buckets[HASHTABLE_N_BUCKETS];
    int32_t iter_bucket;
    int32_t iter_entry;
} HASHTABLE;

/* Empties the buckets (without freeing: use HASHTABLE_delete for a used table); a key width
   outside 1..3 is taken as the nearest of them. */
KV_API void HASHTABLE_new(HASHTABLE *table, int key_words);
KV_API void HASHTABLE_set_elt(HASHTABLE *table, const int32_t *key, int32_t value);
KV_API int32_t HASHTABLE_elt(const HASHTABLE *table, const int32_t *key);
KV_API void HASHTABLE_del_elt(HASHTABLE *table, const int32_t *key);
KV_API int HASHTABLE_size(const HASHTABLE *table);
KV_API void HASHTABLE_delete(HASHTABLE *table);
/* Values in bucket and entry order; 0 at the end. The _key_ forms also copy the entry's key
   words (key width of them) to key_out. */
KV_API int32_t HASHTABLE_first_val(HASHTABLE *table);
KV_API int32_t HASHTABLE_next_val(HASHTABLE *table);
KV_API int32_t HASHTABLE_first_key_val(HASHTABLE *table, int32_t *key_out);
KV_API int32_t HASHTABLE_next_key_val(HASHTABLE *table, int32_t *key_out);

KV_END_DECLS

#endif
