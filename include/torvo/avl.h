/*
 * AVL trees whose nodes the caller allocates, compares and frees: a node begins with the
 * header below, and a tree is a pointer to its root node (null when empty).
 *
 * compare(node, key) is negative when the key lies in the node's left subtree, 0 when it
 * equals the node, positive for the right subtree.
 */
#ifndef TORVO_AVL_H
#define TORVO_AVL_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* {left child; right child; balance = height of the right subtree - height of the left}. */
typedef struct avl_node_s {
    struct avl_node_s *left;
    struct avl_node_s *right;
    int16_t balance;
} avl_node;

typedef int (*avl_compare_fn_t)(const avl_node *node, const void *key);
typedef avl_node *(*avl_alloc_fn_t)(const void *key, void *alloc_data);
typedef void (*avl_free_fn_t)(avl_node *node);
typedef void (*avl_visit_fn_t)(avl_node *node, void *data);

/* The deepest path avl_delete follows; a deeper path gives -2 (a valid tree needs over 10^13
   nodes to have one). */
#define AVL_MAX_PATH 64

KV_API avl_node *avl_lookup(avl_node **root, const void *key, avl_compare_fn_t compare);
/* Adds a node made by alloc(key, alloc_data) (its links and balance are cleared here).
   -> 1 added and the tree grew one level, 0 added at the same height (node_out = the new node
   in both cases), -1 an equal node exists (node_out = that node), -2 alloc returned null. */
KV_API int avl_insert(avl_node **root, const void *key, void *alloc_data, avl_node **node_out,
                      avl_compare_fn_t compare, avl_alloc_fn_t alloc);
/* Removes the node equal to the key and passes it to free. -> 0, -1 when absent, -2 when
   the path is deeper than AVL_MAX_PATH. */
KV_API int avl_delete(avl_node **root, const void *key, avl_compare_fn_t compare, avl_free_fn_t free_fn);
/* Calls function(node, data) for every node in order. */
KV_API void avl_traverse(avl_node **root, avl_visit_fn_t function, void *data);
/* Passes every node to free, children before their parent, and empties the tree. */
KV_API void avl_delete_all(avl_node **root, avl_free_fn_t free_fn);

KV_END_DECLS

#endif
