/*
 * Object manager, library-internal: the records of ordered sets and their tree nodes as this
 * machine lays them out, the ordered sets' service table for the generic set operations, and
 * their start-up registration.
 *
 * OM_b2tree_node is a storable object with two child links, its member and its balance (height
 * of the right subtree minus height of the left, -1, 0 or +1). OM_b2tree_set is an OM_set with
 * its two compare functions (16-byte function values) and the root node. The offsets are those
 * of the class layout rule on this machine (pinned below, and checked against the booted meta
 * schema).
 */
#ifndef OBJECTS_CORE_OM_B2TREE_INTERNAL_H
#define OBJECTS_CORE_OM_B2TREE_INTERNAL_H

#include <torvo/om_b2tree.h>
#include <torvo/om_check.h>

#include "objects/core/om_internal.h"
#include "objects/core/om_set_internal.h"

struct OM_b2tree_node_s {
    OM_STORABLE_OBJECT_FIELDS
    OM_b2tree_node_s *left;
    OM_b2tree_node_s *right;
    void *object;
    int16_t balance;
};
using OM_b2tree_node_t = OM_b2tree_node_s;

struct OM_b2tree_set_s {
    OM_TAGGED_OBJECT_FIELDS
    int32_t size;
    OM_function_t lookup_compare;
    OM_function_t object_compare;
    OM_b2tree_node_t *b2tree_root;
};
using OM_b2tree_set_t = OM_b2tree_set_s;

static_assert(offsetof(OM_b2tree_node_t, left) == 32 && offsetof(OM_b2tree_node_t, object) == 48);
static_assert(offsetof(OM_b2tree_node_t, balance) == 56 && sizeof(OM_b2tree_node_t) == 64);
static_assert(offsetof(OM_b2tree_set_t, size) == offsetof(OM_set_t, size));
static_assert(offsetof(OM_b2tree_set_t, lookup_compare) == 40 && offsetof(OM_b2tree_set_t, object_compare) == 56);
static_assert(offsetof(OM_b2tree_set_t, b2tree_root) == 72 && sizeof(OM_b2tree_set_t) == 80);

/* No node lies on this level or deeper (the root is on level 1). */
constexpr int OM_B2TREE_MAX_HEIGHT = 100;

/* The ordered sets' side of the generic set operations. */
extern const OM__ordered_set_ops_t OM__b2tree_set_ops;

/* Adds the ordered-set class checker for OM_b2tree_set (run while the meta schema is built). */
void OM__register_b2tree_set_fns();

/* The destroy method of OM_b2tree_set: deletes the set's nodes, unless its disconnect has run
   (the nodes are then going with the rest of what the set's root object holds). */
void OM__destroy_b2tree_set(void *set);

/* The ordered-set class checker: balances against the subtrees' heights and the order of each
   node's children. */
OM_check_status_t OM__check_b2tree_set(void *set, const OM_check_sink_t *sink, void *data);

#endif
