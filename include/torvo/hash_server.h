/*
 * The hash server: a chained hash table with integer or name keys, driven through one entry
 * point with an operation code, which grows by about half when its chains get long. The head
 * record is the caller's; entries and the slot array are persistent storage.
 */
#ifndef TORVO_HASH_SERVER_H
#define TORVO_HASH_SERVER_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef struct hash_entry_s hash_entry;

/* Fields in the order of the system's hash head. */
typedef struct hash_head_s {
    hash_entry **table;          /* slot array: one chain head per slot */
    int32_t value_mode;          /* 0 or 1, see hash_server */
    int32_t n_slots;             /* a prime of the slot-count table */
    int32_t iter_slot;
    int16_t max_average_chain;   /* 2 x the chain length asked for */
    int16_t operations;          /* adds and finds since the last size check */
    int16_t ring_position;       /* 0 to 9 */
    int16_t ring[10];            /* probe counts of the last 10 adds and finds */
    hash_entry *iter_entry;
} hash_head;

enum { HASH_ADD = 0, HASH_DELETE = 1, HASH_FIND = 2, HASH_REWIND = 3, HASH_NEXT = 4 };
enum { HASH_KEY_INTEGER = 0, HASH_KEY_NAME = 1 };
enum { HASH_STATUS_ABSENT = 1, HASH_STATUS_END = 2 };

/* Slots: the first prime of the table at or above expected / chain_length (99991 above all);
   chain lengths below 1 count as 1, above 16383 as 16383. */
KV_API void init_hash_table(hash_head *head, int expected, int chain_length, int value_mode);
/* Frees every entry and the slot array; the slot array pointer becomes null. */
KV_API void erase_hash_table(hash_head *head);
/* One operation on the table; *status is 0 unless said:
     HASH_ADD     an equal key gets the value, else a new entry is appended to its chain;
     HASH_DELETE  the value is written out and the entry freed; status 1 when absent;
     HASH_FIND    the value is written out (0 or null when absent);
     HASH_REWIND  iteration starts again;
     HASH_NEXT    writes the next entry's key kind, key and value; status 2 at the end.
   key is the address of an int (kind 0) or a name (kind 1); HASH_NEXT copies a name into
   the key buffer, which must have room for the longest name of the table. In value mode 0
   value is the address of an int32; in mode 1 the address of a pointer to an int32 (the
   pointer is what the table keeps). Any other operation, or a head without slot array, is an
   internal error. */
KV_API void hash_server(int operation, hash_head *head, int *key_kind, void *key, void *value, int *status);

KV_END_DECLS

#endif
