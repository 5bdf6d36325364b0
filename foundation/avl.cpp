/*
 * AVL trees (Adelson-Velsky and Landis): binary search trees in which the heights of the two
 * subtrees of every node differ by at most one, kept so by rotations after each change. The
 * caller owns the nodes; each begins with {left; right; balance}, the balance being the height
 * of the right subtree minus that of the left, -1 to 1 between calls.
 *
 * Insertion is recursive: when a child's subtree grew, the node's balance moves one step
 * towards it; 0 ends the growth, +-1 passes it up, +-2 is repaired by a single rotation
 * (child leaning the same way) or a double rotation (child leaning the other way), after
 * which the subtree has its old height again.
 *
 * Deletion follows the path from the root, recording at most AVL_MAX_PATH links with the
 * direction taken; a node equal to the key continues the walk into its left subtree, so the
 * path ends at the node's in-order predecessor when it has a left subtree. That predecessor
 * is unlinked (its left child takes its place) and takes over the deleted node's links and
 * balance. The path is then walked back up: the balance of each node moves away from the
 * side that shrank; +-1 means its height is unchanged (stop), 0 that it shrank (go on), +-2
 * is repaired by a rotation, which stops the walk only when the heavy child was balanced.
 */
#include <torvo/avl.h>

namespace {

/* Repairs a node whose balance is -2 or 2. Returns true when the subtree kept its height
   (possible only in deletion, when the heavy child is balanced). */
bool rebalance(avl_node **link)
{
    avl_node *n = *link;
    if (n->balance < 0) {
        avl_node *c = n->left;
        if (c->balance <= 0) { /* single right rotation */
            n->left = c->right;
            c->right = n;
            *link = c;
            if (c->balance == 0) {
                n->balance = -1;
                c->balance = 1;
                return true;
            }
            n->balance = 0;
            c->balance = 0;
            return false;
        }
        avl_node *g = c->right; /* double rotation */
        c->right = g->left;
        n->left = g->right;
        g->left = c;
        g->right = n;
        n->balance = g->balance == -1 ? 1 : 0;
        c->balance = g->balance == 1 ? -1 : 0;
        g->balance = 0;
        *link = g;
        return false;
    }
    avl_node *c = n->right;
    if (c->balance >= 0) { /* single left rotation */
        n->right = c->left;
        c->left = n;
        *link = c;
        if (c->balance == 0) {
            n->balance = 1;
            c->balance = -1;
            return true;
        }
        n->balance = 0;
        c->balance = 0;
        return false;
    }
    avl_node *g = c->left; /* double rotation */
    c->left = g->right;
    n->right = g->left;
    g->right = c;
    g->left = n;
    n->balance = g->balance == 1 ? -1 : 0;
    c->balance = g->balance == -1 ? 1 : 0;
    g->balance = 0;
    *link = g;
    return false;
}

int insert(avl_node **link, const void *key, void *alloc_data, avl_node **node_out, avl_compare_fn_t compare,
           avl_alloc_fn_t alloc)
{
    avl_node *n = *link;
    if (!n) {
        n = alloc(key, alloc_data);
        if (!n)
            return -2;
        n->left = nullptr;
        n->right = nullptr;
        n->balance = 0;
        *link = n;
        *node_out = n;
        return 1;
    }
    int c = compare(n, key);
    if (c == 0) {
        *node_out = n;
        return -1;
    }
    int r = insert(c < 0 ? &n->left : &n->right, key, alloc_data, node_out, compare, alloc);
    if (r != 1)
        return r;
    n->balance = int16_t(n->balance + (c < 0 ? -1 : 1));
    if (n->balance == 0)
        return 0;
    if (n->balance == 1 || n->balance == -1)
        return 1;
    rebalance(link);
    return 0;
}

void traverse(avl_node *n, avl_visit_fn_t function, void *data)
{
    if (!n)
        return;
    traverse(n->left, function, data);
    function(n, data);
    traverse(n->right, function, data);
}

void delete_all(avl_node *n, avl_free_fn_t free_fn)
{
    if (!n)
        return;
    delete_all(n->left, free_fn);
    delete_all(n->right, free_fn);
    free_fn(n);
}

} // namespace

extern "C" {

KV_API avl_node *avl_lookup(avl_node **root, const void *key, avl_compare_fn_t compare)
{
    avl_node *n = *root;
    while (n) {
        int c = compare(n, key);
        if (c == 0)
            return n;
        n = c < 0 ? n->left : n->right;
    }
    return nullptr;
}

KV_API int avl_insert(avl_node **root, const void *key, void *alloc_data, avl_node **node_out,
                      avl_compare_fn_t compare, avl_alloc_fn_t alloc)
{
    return insert(root, key, alloc_data, node_out, compare, alloc);
}

KV_API int avl_delete(avl_node **root, const void *key, avl_compare_fn_t compare, avl_free_fn_t free_fn)
{
    avl_node **links[AVL_MAX_PATH];
    int left[AVL_MAX_PATH]; /* 1 when the path went into the left subtree */
    int depth = 0;
    int found = -1;
    for (avl_node **link = root; *link;) {
        if (depth == AVL_MAX_PATH)
            return -2;
        avl_node *n = *link;
        int c = compare(n, key);
        if (c == 0 && found < 0)
            found = depth;
        links[depth] = link;
        left[depth] = c <= 0;
        ++depth;
        link = c <= 0 ? &n->left : &n->right;
    }
    if (found < 0)
        return -1;

    avl_node *gone = *links[found];
    avl_node *last = *links[depth - 1];
    /* The last node has no child on the side the path took: its other child takes its place. */
    *links[depth - 1] = left[depth - 1] ? last->right : last->left;
    if (last != gone) {
        last->left = gone->left;
        last->right = gone->right;
        last->balance = gone->balance;
        *links[found] = last;
        if (found + 1 < depth)
            links[found + 1] = &last->left;
    }
    free_fn(gone);

    for (int i = depth - 2; i >= 0; --i) {
        avl_node *n = *links[i];
        n->balance = int16_t(n->balance + (left[i] ? 1 : -1));
        if (n->balance == 1 || n->balance == -1)
            break;
        if (n->balance == 0)
            continue;
        if (rebalance(links[i]))
            break;
    }
    return 0;
}

KV_API void avl_traverse(avl_node **root, avl_visit_fn_t function, void *data) { traverse(*root, function, data); }

KV_API void avl_delete_all(avl_node **root, avl_free_fn_t free_fn)
{
    delete_all(*root, free_fn);
    *root = nullptr;
}

} // extern "C"
