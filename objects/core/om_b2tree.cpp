/*
 * Ordered sets: OM_b2tree_set, a height-balanced binary search tree (AVL) of node objects.
 *
 * How it works
 *  - Each member sits in one OM_b2tree_node object made near the set (so it belongs to the set's
 *    root object) and deleted when the member leaves. Node fields are written directly, each
 *    node logged for undo before its first change; the set's root and size are written through
 *    the typed access (logged with the set). Members are ordered by the set's object compare function; look-ups by key use its
 *    lookup compare function. A function value's pointer is a cache: a null one (a set read
 *    from a file) is found by name and stored back (580082 when the name is not declared).
 *  - Insert descends once, keeping only the deepest node with a non-zero balance on the path
 *    (the pivot) and its parent; below the pivot every node on the path was balanced and leans
 *    towards the new node afterwards; at most one single or double rotation at the pivot
 *    restores the balance. The new node's level is checked before it is linked, so an insert
 *    that would reach the height limit raises 580045 and changes nothing.
 *  - Delete records its path (at most the height limit) in fixed arrays; a node with two
 *    children swaps members with its in-order predecessor, which is removed instead; the path is
 *    rebalanced bottom-up with rotations until a subtree's height stops changing.
 *  - Every search, walk and path is bounded by the height limit, so a damaged tree read from a
 *    file ends in 580045 rather than an overrun or endless descent.
 *  - Changes under a walk or an iterator. A walk registers itself in the module's list of walks
 *    for as long as it runs; every change to a set marks the walks of that set, and a marked
 *    walk raises 580093 as soon as its callback returns, before it reads a node again (the
 *    callback may have freed the node the walk stands on). An iterator's position is a record
 *    listed among the module's live iterators, holding the stack of frames (one per node whose
 *    member is still to come); a change to the set marks its iterators, and a marked iterator
 *    raises 580093 at its next step instead of following frames that may name freed nodes.
 *    Going back in object memory passes by this bookkeeping: a walk is refused it (om_mark.cpp)
 *    and an iterator's watch is flagged when it goes back past its last step (580093 as above).
 */
#include "objects/core/om_b2tree_internal.h"

#include "objects/core/om_class_internal.h"

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"

namespace {

using Node = OM_b2tree_node_t;
using Tree = OM_b2tree_set_t;

constexpr int kMax = OM_B2TREE_MAX_HEIGHT;

/* A walk in progress (on the walking frame's stack). */
struct Walk {
    const void *set;
    bool changed;
    Walk *outer;
};

/* One frame of an iterator's stack: a node whose member is still to come. */
struct Frame {
    Node *node;
    Frame *next;
};

/* An iterator's position: its frames, listed among the live iterators. */
struct Position {
    OM__undo_watch watch; /* first, as in a double-hash set's iterator position (om_set_internal.h) */
    const void *set;
    Frame *top;
    bool changed;
    Position *prev;
    Position *next;
};

/* The module's process state: the walks in progress and the live iterators' positions. */
struct B2treeState {
    Walk *walks = nullptr;
    Position *positions = nullptr;
};
B2treeState state;

/* ---- the set, its functions and its fields --------------------------------------------------- */

/* The set as an ordered set; a set of another class raises the typed access's error. */
Tree *tree_of(void *set)
{
    const int isa = static_cast<const OM_object_t *>(set)->isa;
    if (isa != OM_b2tree_set_c)
        OM_ask_attribute_p(isa, ATT_b2tree_root);
    return static_cast<Tree *>(set);
}

/* The function of a function value: its cached pointer, else the name's registered function,
   stored back into the set (580082 when there is none). */
OM_set_compare_fn_t resolve(Tree *t, OM_function_t &f)
{
    if (f.function && f.function != OM_forward_function_reference)
        return reinterpret_cast<OM_set_compare_fn_t>(f.function);
    OM_fn_t fn = f.name ? OM_lookup_function(f.name) : nullptr;
    if (!fn)
        KV_RAISE(580082, "No function \"%s\" found to call", f.name ? f.name : "(null)");
    OM__log_for_write(t);
    f.function = fn;
    return reinterpret_cast<OM_set_compare_fn_t>(fn);
}

/* The function without storing it back (for the checker, which changes nothing). */
OM_set_compare_fn_t peek(const OM_function_t &f)
{
    OM_fn_t fn = f.function;
    if (!fn || fn == OM_forward_function_reference)
        fn = f.name ? OM_lookup_function(f.name) : nullptr;
    if (!fn)
        KV_RAISE(580082, "No function \"%s\" found to call", f.name ? f.name : "(null)");
    return reinterpret_cast<OM_set_compare_fn_t>(fn);
}

/* Marks the walks and iterators of the set: the set is about to change. */
void note_change(const void *set)
{
    for (Walk *w = state.walks; w; w = w->outer)
        if (w->set == set)
            w->changed = true;
    for (Position *p = state.positions; p; p = p->next)
        if (p->set == set)
            p->changed = true;
}

void set_root(Tree *t, Node *root) { OM_set_pointer(t, ATT_b2tree_root, root); }

void set_size(Tree *t, int size) { OM_set_int(t, ATT_size, size); }

Node *&child(Node *n, int side) { return side < 0 ? n->left : n->right; }

void set_child(Node *n, int side, Node *c)
{
    OM__log_for_write(n);
    child(n, side) = c;
}

void set_balance(Node *n, int balance)
{
    OM__log_for_write(n);
    n->balance = int16_t(balance);
}

Node *make_node(Tree *t, void *object)
{
    auto *n = static_cast<Node *>(OM_create_object(OM_b2tree_node_c));
    OM_init_storable_object(n, t);
    OM__log_for_write(n);
    n->left = nullptr;
    n->right = nullptr;
    n->object = object;
    n->balance = 0;
    return n;
}

[[noreturn]] void too_deep(const char *operation)
{
    KV_RAISE(580045, "%s: MAX_HEIGHT reached", operation);
}

/* The node whose member compares 0 with the argument, or null. */
Node *search(Node *n, OM_set_compare_fn_t cmp, const void *argument)
{
    for (int level = 1; n; ++level) {
        if (level >= kMax)
            too_deep("OM_lookup_in_b2tree_set");
        const int c = cmp(argument, n->object);
        if (c == 0)
            return n;
        n = c < 0 ? n->left : n->right;
    }
    return nullptr;
}

/* A path from the root: the nodes passed and the side taken at each. */
struct Path {
    Node *node[kMax];
    int side[kMax];
    int n = 0;

    /* Records a node; the next node reached lies on level n + 1, which must stay below the
       limit. */
    void record(Node *x, int d, const char *operation)
    {
        if (n >= kMax - 2)
            too_deep(operation);
        node[n] = x;
        side[n] = d;
        ++n;
    }
};

Node *leftmost(Node *n, const char *operation)
{
    for (int level = 1; n->left; ++level) {
        if (level >= kMax)
            too_deep(operation);
        n = n->left;
    }
    return n;
}

/* ---- insert and delete ----------------------------------------------------------------------- */

void *insert(Tree *t, void *object)
{
    OM_set_compare_fn_t cmp = resolve(t, t->object_compare);
    Node *root = t->b2tree_root;
    const int size = t->size;
    if (!root) {
        note_change(t);
        set_root(t, make_node(t, object));
        set_size(t, 1);
        return nullptr;
    }

    /* Descend; the pivot is the deepest node below the root with a non-zero balance (else the
       root). */
    Node *pivot = root, *pivot_parent = nullptr, *n = root;
    int level = 1, side = 0;
    for (;;) {
        const int c = cmp(object, n->object);
        if (c == 0)
            return n->object;
        side = c < 0 ? -1 : 1;
        Node *next = child(n, side);
        if (!next)
            break;
        if (next->balance != 0) {
            pivot_parent = n;
            pivot = next;
        }
        n = next;
        if (++level >= kMax)
            too_deep("OM_insert_into_b2tree_set");
    }
    if (level + 1 >= kMax)
        too_deep("OM_insert_into_b2tree_set");

    note_change(t);
    Node *added = make_node(t, object);
    set_child(n, side, added);
    set_size(t, size + 1);

    /* Below the pivot every node on the path was balanced; it now leans towards the new node. */
    const int a = cmp(object, pivot->object) < 0 ? -1 : 1;
    Node *r = child(pivot, a);
    for (Node *m = r; m != added;) {
        if (cmp(object, m->object) < 0) {
            set_balance(m, -1);
            m = m->left;
        } else {
            set_balance(m, 1);
            m = m->right;
        }
    }

    if (pivot->balance == 0) {
        set_balance(pivot, a);
        return nullptr;
    }
    if (pivot->balance == -a) {
        set_balance(pivot, 0);
        return nullptr;
    }

    Node *top;
    if (r->balance == a) {
        set_child(pivot, a, child(r, -a));
        set_child(r, -a, pivot);
        set_balance(pivot, 0);
        set_balance(r, 0);
        top = r;
    } else {
        Node *p = child(r, -a);
        set_child(r, -a, child(p, a));
        set_child(p, a, r);
        set_child(pivot, a, child(p, -a));
        set_child(p, -a, pivot);
        const int old = p->balance;
        set_balance(pivot, old == a ? -a : 0);
        set_balance(r, old == -a ? a : 0);
        set_balance(p, 0);
        top = p;
    }
    if (!pivot_parent)
        set_root(t, top);
    else if (pivot_parent->right == pivot)
        set_child(pivot_parent, 1, top);
    else
        set_child(pivot_parent, -1, top);
    return nullptr;
}

bool remove(Tree *t, void *object)
{
    static const char *const kOperation = "OM_delete_from_b2tree_set";
    OM_set_compare_fn_t cmp = resolve(t, t->object_compare);
    Node *x = t->b2tree_root;
    const int size = t->size;
    if (!x)
        return false;
    Path path;
    for (;;) {
        const int c = cmp(object, x->object);
        if (c == 0)
            break;
        const int d = c < 0 ? -1 : 1;
        path.record(x, d, kOperation);
        x = child(x, d);
        if (!x)
            return false;
    }

    /* A node with two children gives its member to its in-order predecessor's node, which is
       removed instead. The whole path is known before anything changes. */
    Node *y = nullptr;
    if (x->left && x->right) {
        path.record(x, -1, kOperation);
        y = x->left;
        while (y->right) {
            path.record(y, 1, kOperation);
            y = y->right;
        }
    }

    note_change(t);
    set_size(t, size - 1);
    if (y) {
        OM__log_for_write(x);
        OM__log_for_write(y);
        void *member = x->object;
        x->object = y->object;
        y->object = member;
        x = y;
    }

    Node *c = x->left ? x->left : x->right;
    if (path.n == 0)
        set_root(t, c);
    else
        set_child(path.node[path.n - 1], path.side[path.n - 1], c);

    /* Rebalance upwards while the subtree below got shorter. */
    for (int i = path.n - 1; i >= 0; --i) {
        Node *n = path.node[i];
        const int d = path.side[i];
        if (n->balance == d) {
            set_balance(n, 0);
            continue;
        }
        if (n->balance == 0) {
            set_balance(n, -d);
            break;
        }
        Node *r = child(n, -d);
        Node *top;
        bool stop = false;
        if (r->balance != d) {
            set_child(n, -d, child(r, d));
            set_child(r, d, n);
            if (r->balance == -d) {
                set_balance(n, 0);
                set_balance(r, 0);
            } else {
                set_balance(n, -d);
                set_balance(r, d);
                stop = true;
            }
            top = r;
        } else {
            Node *p = child(r, d);
            set_child(r, d, child(p, -d));
            set_child(p, -d, r);
            set_child(n, -d, child(p, d));
            set_child(p, d, n);
            const int old = p->balance;
            set_balance(n, old == -d ? d : 0);
            set_balance(r, old == d ? -d : 0);
            set_balance(p, 0);
            top = p;
        }
        if (i == 0) {
            set_root(t, top);
            break;
        }
        set_child(path.node[i - 1], path.side[i - 1], top);
        if (stop)
            break;
    }

    OM_delete_object(x);
    return true;
}

/* ---- walks ----------------------------------------------------------------------------------- */

/* Keeps a walk listed for as long as it runs, also when an error leaves it. */
class WalkScope {
public:
    explicit WalkScope(Walk &walk) : walk_(walk)
    {
        walk.outer = state.walks;
        state.walks = &walk;
    }
    ~WalkScope()
    {
        for (Walk **w = &state.walks; *w; w = &(*w)->outer)
            if (*w == &walk_) {
                *w = walk_.outer;
                break;
            }
    }
    WalkScope(const WalkScope &) = delete;
    WalkScope &operator=(const WalkScope &) = delete;

private:
    Walk &walk_;
};

bool walk(Node *n, int level, OM_set_fn_t function, void *data, const Walk &w)
{
    if (!n)
        return false;
    if (level >= kMax)
        too_deep("OM_for_all_in_b2tree_set");
    if (walk(n->left, level + 1, function, data, w))
        return true;
    const bool stop = function(n->object, data) != 0;
    if (w.changed)
        KV_RAISE(580093, "OM_b2tree_set &%p was modified inside a OM_for_all_in_b2tree_set", w.set);
    if (stop)
        return true;
    return walk(n->right, level + 1, function, data, w);
}

/* Deletes the subtree's nodes, children before their parent. A parent's links are cleared
   before it goes: deletion looks at what an object's pointers point to. */
void delete_nodes(Node *n, int level)
{
    if (!n)
        return;
    if (level >= kMax)
        too_deep("OM_delete_all_from_b2tree_set");
    delete_nodes(n->left, level + 1);
    delete_nodes(n->right, level + 1);
    if (n->left || n->right) {
        OM__log_for_write(n);
        n->left = nullptr;
        n->right = nullptr;
    }
    OM_delete_object(n);
}

/* ---- iterators ------------------------------------------------------------------------------- */

void push(Position *p, Node *n)
{
    auto *f = static_cast<Frame *>(SM_alloc_persistent(int(sizeof(Frame))));
    f->node = n;
    f->next = p->top;
    p->top = f;
}

/* Pushes the node and the left children below it. */
void push_left_spine(Position *p, Node *n, int depth)
{
    for (; n; n = n->left) {
        if (++depth >= kMax)
            too_deep("OM_step_b2tree_iterator");
        push(p, n);
    }
}

int depth_of(const Position *p)
{
    int depth = 0;
    for (const Frame *f = p->top; f; f = f->next)
        ++depth;
    return depth;
}

Node *pop(Position *p)
{
    Frame *f = p->top;
    Node *n = f->node;
    p->top = f->next;
    SM_free(f);
    return n;
}

void unlist(Position *p)
{
    if (p->prev)
        p->prev->next = p->next;
    else
        state.positions = p->next;
    if (p->next)
        p->next->prev = p->prev;
}

/* ---- the checker ----------------------------------------------------------------------------- */

struct Checker {
    const void *set;
    OM_set_compare_fn_t cmp;
    const OM_check_sink_t *sink;
    OM_check_status_t status = OM_check_ok;

    /* The subtree's height (empty 0, leaf 1). */
    int height(const Node *n, int level)
    {
        if (!n)
            return 0;
        if (level >= kMax) {
            OM_check_message(sink, "B2tree object set &%p has a node &%p on level %d or deeper", set, n, kMax);
            status = OM_check_failed;
            return 0;
        }
        const int l = height(n->left, level + 1);
        const int r = height(n->right, level + 1);
        const int difference = r - l;
        const int sign = difference < 0 ? -1 : difference > 0 ? 1 : 0;
        if (n->balance != sign) {
            OM_check_message(sink, "Balance %d in node &%p not correct, actually %d", int(n->balance), n, difference);
            status = OM_check_failed;
        }
        if ((n->left && cmp(n->left->object, n->object) >= 0) || (n->right && cmp(n->object, n->right->object) >= 0)) {
            OM_check_message(sink, "B2tree object set node &%p not ordered correctly", n);
            status = OM_check_failed;
        }
        return 1 + (l > r ? l : r);
    }
};

/* ---- the service table ----------------------------------------------------------------------- */

void *ops_next_member(void *set, void *object) { return OM_next_member_of_b2tree_obj(set, object); }

} // namespace

/* ---- internal -------------------------------------------------------------------------------- */

const OM__ordered_set_ops_t OM__b2tree_set_ops{
    .lookup = OM_lookup_in_b2tree_set,
    .insert = OM_insert_into_b2tree_set,
    .is_member = OM_is_member_of_b2tree_set,
    .remove = OM_delete_from_b2tree_set,
    .for_all = OM_for_all_in_b2tree_set,
    .delete_all = OM_delete_all_from_b2tree_set,
    .next_member = ops_next_member,
    .init_iterator = OM_init_b2tree_iterator,
    .step_iterator = OM_step_b2tree_iterator,
    .delete_iterator = OM_delete_b2tree_iterator,
};

void OM__register_b2tree_set_fns() { OM_add_class_checker(OM_b2tree_set_c, OM__check_b2tree_set, nullptr); }

void OM__destroy_b2tree_set(void *set)
{
    if (!(static_cast<const OM_object_t *>(set)->om_flags & OM_disconnected_flag))
        OM_delete_all_from_b2tree_set(set);
}

OM_check_status_t OM__check_b2tree_set(void *set, const OM_check_sink_t *sink, void *)
{
    Tree *t = tree_of(set);
    Checker checker{set, peek(t->object_compare), sink};
    checker.height(t->b2tree_root, 1);
    return checker.status;
}

/* ---- exported -------------------------------------------------------------------------------- */

extern "C" {

KV_API void *OM_create_b2tree_set(const void *near_object, OM_function_t lookup_compare, OM_function_t object_compare)
{
    void *set = OM_create_object(OM_b2tree_set_c);
    OM_init_b2tree_set(set, near_object, lookup_compare, object_compare);
    return set;
}

KV_API void OM_init_b2tree_set(void *set, const void *near_object, OM_function_t lookup_compare,
                               OM_function_t object_compare)
{
    Tree *t = tree_of(set);
    OM_init_set(t, near_object);
    OM__log_for_write(t);
    /* The set keeps the registry's copy of each name, never the caller's buffer. */
    t->lookup_compare = OM_function_t{lookup_compare.name ? OM_lookup_unique_function_name(lookup_compare.name) : nullptr,
                                      lookup_compare.function};
    t->object_compare = OM_function_t{object_compare.name ? OM_lookup_unique_function_name(object_compare.name) : nullptr,
                                      object_compare.function};
    t->b2tree_root = nullptr;
}

KV_API void *OM_lookup_in_b2tree_set(void *set, const void *key)
{
    Tree *t = tree_of(set);
    Node *n = search(t->b2tree_root, resolve(t, t->lookup_compare), key);
    return n ? n->object : nullptr;
}

KV_API kv_logical OM_is_member_of_b2tree_set(void *set, void *object)
{
    Tree *t = tree_of(set);
    return search(t->b2tree_root, resolve(t, t->object_compare), object) != nullptr;
}

KV_API void *OM_insert_into_b2tree_set(void *set, void *object) { return insert(tree_of(set), object); }

KV_API kv_logical OM_delete_from_b2tree_set(void *set, void *object) { return remove(tree_of(set), object); }

KV_API kv_logical OM_for_all_in_b2tree_set(void *set, OM_set_fn_t function, void *data)
{
    Tree *t = tree_of(set);
    return kv::boundary([&]() -> kv_logical {
        Walk w{t, false, nullptr};
        WalkScope scope(w);
        OM__WalkScope listed;
        return walk(t->b2tree_root, 1, function, data, w);
    });
}

KV_API void OM_delete_all_from_b2tree_set(void *set)
{
    Tree *t = tree_of(set);
    note_change(t);
    Node *root = t->b2tree_root;
    set_root(t, nullptr);
    delete_nodes(root, 1);
}

KV_API void *OM_next_member_of_b2tree_obj(void *set, void *object)
{
    static const char *const kOperation = "OM_next_member_of_b2tree_obj";
    Tree *t = tree_of(set);
    Node *n = t->b2tree_root;
    if (!object)
        return n ? leftmost(n, kOperation)->object : nullptr;
    if (!n)
        KV_RAISE(580135, "Failed to find &%p in b2tree set &%p", object, set);
    OM_set_compare_fn_t cmp = resolve(t, t->object_compare);
    Path path;
    for (;;) {
        const int c = cmp(object, n->object);
        if (c == 0)
            break;
        const int d = c < 0 ? -1 : 1;
        path.record(n, d, kOperation);
        n = child(n, d);
        if (!n)
            KV_RAISE(580135, "Failed to find &%p in b2tree set &%p", object, set);
    }
    if (n->object != object)
        KV_INTERNAL("Found matching object &%p which was not object_in_set &%p", n->object, object);
    if (n->right)
        return leftmost(n->right, kOperation)->object;
    for (int i = path.n - 1; i >= 0; --i)
        if (path.side[i] < 0)
            return path.node[i]->object;
    return nullptr;
}

KV_API void OM_init_b2tree_iterator(OM_set_iterator_t *iterator)
{
    Tree *t = tree_of(iterator->set);
    auto *p = static_cast<Position *>(SM_alloc_persistent(int(sizeof(Position))));
    *p = Position{OM__undo_watch{}, t, nullptr, false, nullptr, state.positions};
    OM__watch_going_back(&p->watch);
    if (state.positions)
        state.positions->prev = p;
    state.positions = p;
    iterator->position = p;
    push_left_spine(p, t->b2tree_root, 0);
    iterator->current = p->top ? p->top->node->object : nullptr;
}

KV_API void OM_step_b2tree_iterator(OM_set_iterator_t *iterator)
{
    auto *p = static_cast<Position *>(iterator->position);
    OM__check_iterator_watch(p ? &p->watch : nullptr);
    if (!p || !p->top) {
        iterator->current = nullptr;
        return;
    }
    if (p->changed)
        KV_RAISE(580093, "An iterator has been used on a modified set\n");
    OM__watch_step(&p->watch);
    Node *n = p->top->node;
    if (n->right) {
        push_left_spine(p, n->right, depth_of(p));
    } else {
        Node *popped = pop(p);
        while (p->top && p->top->node->right == popped)
            popped = pop(p);
    }
    iterator->current = p->top ? p->top->node->object : nullptr;
}

KV_API void OM_delete_b2tree_iterator(OM_set_iterator_t *iterator)
{
    auto *p = static_cast<Position *>(iterator->position);
    if (!p)
        return;
    while (p->top)
        pop(p);
    unlist(p);
    OM__unwatch_going_back(&p->watch);
    SM_free(p);
    iterator->position = nullptr;
}

} // extern "C"
