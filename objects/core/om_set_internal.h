/*
 * Object manager, library-internal: the records of sets and double-hash sets as this machine
 * lays them out, and the set module's start-up registrations.
 *
 * OM_set is a tagged object with a size; OM_2hash_set adds its four functions (16-byte function
 * values: a registered name and a cached pointer), its two tables (owned arrays: the stored hashes
 * in an int array, the members in a pointer array whose owner is the set) and its counts. The
 * offsets are those of the class layout rule on this machine (pinned below).
 */
#ifndef OBJECTS_CORE_OM_SET_INTERNAL_H
#define OBJECTS_CORE_OM_SET_INTERNAL_H

#include <torvo/om_check.h>
#include <torvo/om_function.h>
#include <torvo/om_set.h>

#include <vector>

#include "objects/core/om_internal.h"

struct OM_set_s {
    OM_TAGGED_OBJECT_FIELDS
    int32_t size;
};
using OM_set_t = OM_set_s;

struct OM_2hash_set_s {
    OM_TAGGED_OBJECT_FIELDS
    int32_t size;
    OM_function_t lookup_compare;
    OM_function_t object_compare;
    OM_function_t key_hash;
    OM_function_t object_hash;
    OM_int_vla_t *table_hash;
    OM_pointer_vla_t *table_object;
    int32_t count;
    int32_t space;
};
using OM_2hash_set_t = OM_2hash_set_s;

static_assert(sizeof(OM_function_t) == 16);
static_assert(offsetof(OM_set_t, size) == 32 && sizeof(OM_set_t) == 40);
static_assert(offsetof(OM_2hash_set_t, lookup_compare) == 40 && offsetof(OM_2hash_set_t, object_hash) == 88);
static_assert(offsetof(OM_2hash_set_t, table_hash) == 104 && offsetof(OM_2hash_set_t, table_object) == 112);
static_assert(offsetof(OM_2hash_set_t, count) == 120 && sizeof(OM_2hash_set_t) == 128);

/* The ordered sets' side of the generic set operations (filled when ordered sets exist). */
struct OM__ordered_set_ops_t {
    void *(*lookup)(void *set, const void *key);
    void *(*insert)(void *set, void *object);
    kv_logical (*is_member)(void *set, void *object);
    kv_logical (*remove)(void *set, void *object);
    kv_logical (*for_all)(void *set, OM_set_fn_t function, void *data);
    void (*delete_all)(void *set);
    void *(*next_member)(void *set, void *object);
    void (*init_iterator)(OM_set_iterator_t *iterator);
    void (*step_iterator)(OM_set_iterator_t *iterator);
    void (*delete_iterator)(OM_set_iterator_t *iterator);
};

/* Start-up registrations, made while the meta schema is built: the identity functions of object
   sets, the functions of tag sets, the double-hash class checker. */
void OM__register_object_set_fns();
void OM__register_tag_set_fns();
void OM__register_2hash_set_fns();

/* After loading or copying: recomputes the stored hashes and rebuilds the table (the post_load
   and post_copy methods of OM_2hash_set). */
void OM__2hash_set_just_loaded(void *set);

/* A reference into a double-hash set's member array was replaced in place (a stub by its
   object, or the reverse): the member at that cell is placed again under its current hash.
   Any other holder is left alone. */
void OM__2hash_set_cell_replaced(void *holder, int offset);

/* A member of a double-hash set goes out of the set and the replacement (unless NULL) goes in
   under its own hash; new_holder and new_offset tell the replacement's cell (the member array
   and the cell's byte offset; NULL and -1 when the member was not found or the replacement not
   placed). */
void OM__2hash_set_swap_member(void *set, void *member, void *replacement, void **new_holder, int *new_offset);

/* The double-hash class checker. */
OM_check_status_t OM__check_2hash_set(void *set, const OM_check_sink_t *sink, void *data);

/* True when the object's class is OM_2hash_set or one of its subclasses. */
bool OM__is_2hash_set(const void *set);

/* Appends a set's members to out in the order OM_for_all_in_set visits them. */
void OM__collect_set_members(void *set, std::vector<void *> &out);

/* An iterator position of either kind of set starts with its watch on going back. */
struct HashPosition {
    OM__undo_watch watch;
    int cell; /* of the member the iterator holds; -1 once exhausted */
};
/* Raises 580093 when object memory went back past the watch's last step. */
void OM__check_iterator_watch(const OM__undo_watch *watch);

#endif
