/*
 * Object manager: ordered sets (OM_b2tree_set).
 *
 * An ordered set keeps its members in a height-balanced binary search tree (AVL) whose nodes are
 * objects of class OM_b2tree_node, so the tree is saved, loaded and undone with the set. Members
 * are ordered by the set's object compare function (object_compare(a, b) < 0: a comes before b);
 * look-ups by key use its lookup compare function (lookup_compare(key, member) == 0: a match).
 * Both are function values (a registered name and a cached pointer, see om_function.h), found by
 * name on first use after loading.
 *
 * Clients normally go through the generic set operations of om_set.h, which send every set that
 * is not a double-hash set here. A walk (OM_for_all_in_b2tree_set) whose callback changes the
 * set raises 580093 once the callback returns; an iterator whose set changed raises 580093 at
 * its next step, as does one after object memory went back past its last step. No node lies on level 100 or deeper (the root is on level 1): an insert that
 * would put one there raises 580045 and leaves the set unchanged.
 */
#ifndef TORVO_OM_B2TREE_H
#define TORVO_OM_B2TREE_H

#include <torvo/kv_api.h>
#include <torvo/om_function.h>
#include <torvo/om_set.h>

KV_BEGIN_DECLS

/* A new, empty OM_b2tree_set near the object (joining its root object). */
KV_API void *OM_create_b2tree_set(const void *near_object, OM_function_t lookup_compare,
                                  OM_function_t object_compare);
KV_API void OM_init_b2tree_set(void *set, const void *near_object, OM_function_t lookup_compare,
                               OM_function_t object_compare);
/* The member m with lookup_compare(key, m) == 0, or null. */
KV_API void *OM_lookup_in_b2tree_set(void *set, const void *key);
KV_API kv_logical OM_is_member_of_b2tree_set(void *set, void *object);
/* Null when inserted; else the member that compares equal (the set is then unchanged). */
KV_API void *OM_insert_into_b2tree_set(void *set, void *object);
KV_API kv_logical OM_delete_from_b2tree_set(void *set, void *object);
/* The members in order; true as soon as the function returns true. */
KV_API kv_logical OM_for_all_in_b2tree_set(void *set, OM_set_fn_t function, void *data);
/* Deletes every node (not the members) and empties the tree; size is left to the caller. */
KV_API void OM_delete_all_from_b2tree_set(void *set);
/* The member after the object (the first member for null), null after the last; 580135 when
   the object is not a member. */
KV_API void *OM_next_member_of_b2tree_obj(void *set, void *object);
KV_API void OM_init_b2tree_iterator(OM_set_iterator_t *iterator);
KV_API void OM_step_b2tree_iterator(OM_set_iterator_t *iterator);
KV_API void OM_delete_b2tree_iterator(OM_set_iterator_t *iterator);

KV_END_DECLS

#endif
