/*
 * Object manager: sets of objects, double-hash sets, tag sets and the hash functions.
 *
 * A set is an object that holds other objects as members. What "equal" and "matching" mean for
 * a set is not fixed: each set names its compare and hash functions, kept as registered names
 * (see om_function.h), so a set read from a file finds its functions again. The generic
 * operations dispatch on the set's class: an OM_2hash_set (or a subclass) is a double-hash set,
 * any other set an ordered set.
 *
 * A compare function answers 0 when the member matches (a key, or another object); a hash
 * function gives an unsigned 32-bit hash, equal for a key and the member it matches. Every change
 * to a set is logged for the current undo mark first.
 */
#ifndef TORVO_OM_SET_H
#define TORVO_OM_SET_H

#include <torvo/kv_api.h>
#include <torvo/tag.h>

KV_BEGIN_DECLS

typedef int (*OM_set_compare_fn_t)(const void *key_or_object, const void *member);
typedef unsigned (*OM_set_hash_fn_t)(const void *key_or_object);
/* Called for each member of a walk; true ends the walk. */
typedef kv_logical (*OM_set_fn_t)(void *member, void *data);
typedef kv_logical (*OM_tag_set_fn_t)(TAG_t member, void *data);

/* An iterator over a set, from OM_create_set_iterator to OM_delete_set_iterator. */
typedef struct OM_set_iterator_s {
    void *set;
    void *current;        /* the member the next call returns; null when exhausted */
    void *position;       /* the implementation's state */
    int size_when_made;   /* the set's size when the iterator was made */
    int class_id;         /* the set's class when the iterator was made */
} OM_set_iterator_t;

/* ---- generic sets ---------------------------------------------------------------------------- */

/* A new double-hash set with identity semantics, joining the root object of near_object. */
KV_API void *OM_create_set(const void *near_object);
KV_API void OM_init_set(void *set, const void *near_object);
/* The member matching the key, or null. */
KV_API void *OM_lookup_in_set(void *set, const void *key);
/* Null when inserted; else the member already in the set that equals the object. */
KV_API void *OM_insert_into_set(void *set, void *object);
KV_API kv_logical OM_is_member_of_set(void *set, void *object);
KV_API kv_logical OM_delete_from_set(void *set, void *object);
KV_API kv_logical OM_for_all_in_set(void *set, OM_set_fn_t function, void *data);
KV_API int OM_sizeof_set(void *set);
KV_API void OM_delete_all_from_set(void *set);
KV_API kv_logical OM_are_sets_identical(void *a, void *b);
/* The members in walk order in a new SM_alloc block (null for none); the caller frees it. */
KV_API kv_logical OM_flatten_set(void *set, int *count, void ***members);
/* The member after object in the set's own order (the first for null), null after the last. */
KV_API void *OM_next_member_of_set_obj(void *set, void *object);
KV_API OM_set_iterator_t *OM_create_set_iterator(void *set);
/* The current member, then advances; null when exhausted; 580093 when the set's size changed,
   or when object memory went back since the last step to the mark current then or an older one. */
KV_API void *OM_next_member_of_set(OM_set_iterator_t *iterator);
KV_API void OM_delete_set_iterator(OM_set_iterator_t *iterator);

/* ---- double-hash sets ------------------------------------------------------------------------ */

/* A new OM_2hash_set: each function is given by its registered name (null for none) and its
   pointer (null to be found by name on first use). */
KV_API void *OM_create_2hash_set(const void *near_object, const char *lookup_compare_name,
                                 OM_set_compare_fn_t lookup_compare, const char *object_compare_name,
                                 OM_set_compare_fn_t object_compare, const char *key_hash_name,
                                 OM_set_hash_fn_t key_hash, const char *object_hash_name,
                                 OM_set_hash_fn_t object_hash, int initial_size);
KV_API void OM_init_2hash_set(void *set, const void *near_object, const char *lookup_compare_name,
                              OM_set_compare_fn_t lookup_compare, const char *object_compare_name,
                              OM_set_compare_fn_t object_compare, const char *key_hash_name,
                              OM_set_hash_fn_t key_hash, const char *object_hash_name,
                              OM_set_hash_fn_t object_hash, int initial_size);
KV_API void *OM_lookup_in_2hash_set(void *set, const void *key);
KV_API kv_logical OM_is_member_of_2hash_set(void *set, void *object);
KV_API void *OM_insert_into_2hash_set(void *set, void *object);
KV_API kv_logical OM_delete_from_2hash_set(void *set, void *object);
KV_API kv_logical OM_for_all_in_2hash_set(void *set, OM_set_fn_t function, void *data);
KV_API void OM_delete_all_from_2hash_set(void *set);
KV_API void *OM_next_member_of_2hash_obj(void *set, void *object);
KV_API void OM_init_2hash_iterator(OM_set_iterator_t *iterator);
KV_API void OM_step_2hash_iterator(OM_set_iterator_t *iterator);
KV_API void OM_delete_2hash_iterator(OM_set_iterator_t *iterator);

/* ---- tag sets: double-hash sets of tagged objects, looked up by tag -------------------------- */

KV_API void *OM_create_tag_set(const void *near_object);
KV_API kv_logical OM_is_member_of_tag_set(void *set, TAG_t tag);
/* True when the tag's object was inserted, false when it was a member already. */
KV_API kv_logical OM_insert_into_tag_set(void *set, TAG_t tag);
KV_API kv_logical OM_delete_from_tag_set(void *set, TAG_t tag);
KV_API kv_logical OM_for_all_in_tag_set(void *set, OM_tag_set_fn_t function, void *data);
KV_API kv_logical OM_flatten_tag_set(void *set, int *count, TAG_t **tags);
/* The tag of the member after the tag's object (the first member for NULL_TAG), 0 after the
   last. */
KV_API TAG_t OM_next_member_of_tag_set(void *set, TAG_t tag);

/* ---- hash and compare functions -------------------------------------------------------------- */

/* h := h * 27 + c over the bytes, each taken signed, modulo 2^32; 0 for "". */
KV_API unsigned OM_hash_string(const char *text);
/* The same over the lower-case form of each byte, taken unsigned. */
KV_API unsigned OM_hash_string_i(const char *text);
/* OM_hash_string over at most n bytes. */
KV_API unsigned OM_hash_string_n(const char *text, int n);
/* value * 0x9E3779B7 modulo 2^32. */
KV_API unsigned OM_hash_int(int value);
/* The two 32-bit halves of the double XORed, times 0x9E3779B7 modulo 2^32. */
KV_API unsigned OM_hash_double(double value);
/* The address's hash (MACH_hash_address_unbounded). */
KV_API unsigned OM_hash_identity(const void *object);
/* -1, 0 or 1 as a lies below, at or above b (full-width pointers). */
KV_API int OM_set_compare_identity(const void *a, const void *b);
KV_API int OM_set_lookup_identity(const void *key, const void *member);

KV_END_DECLS

#endif
