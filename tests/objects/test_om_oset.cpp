// Ordered sets on the booted world: the tree shapes that insert and delete leave (written out
// by hand from the balancing rules), random operations checked against std::set with every
// node's balance recomputed from the subtrees, walks, next member and iterators in order, the
// height limit, changes made under a walk or an iterator, undo, the class checker's findings
// and each error.
//
// Members are objects of a test class with an int key; the sets order them by key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_b2tree.h>
#include <torvo/om_class.h>
#include <torvo/om_function.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>

#include "objects/access/om_access_internal.h"
#include "objects/core/om_b2tree_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using Node = OM_b2tree_node_t;
using Tree = OM_b2tree_set_t;

int key_offset = 0;

int key_of(const void *member)
{
    int k;
    std::memcpy(&k, static_cast<const char *>(member) + key_offset, sizeof k);
    return k;
}
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

/* Registered compare functions: members by key, and an int key against a member. */
int compare_keys(const void *object, const void *member) { return sign(key_of(object) - key_of(member)); }
int lookup_key(const void *key, const void *member) { return sign(*static_cast<const int *>(key) - key_of(member)); }

/* Check findings collected in memory. */
using Sink = omtest::CheckSink;

std::string pointer_text(const void *p)
{
    char text[64];
    std::snprintf(text, sizeof text, "&%p", p);
    return text;
}

class Oset : public ::testing::Test {
protected:
    int key_class = 0;
    int key_attribute = 0;
    std::vector<void *> members; /* members[k] has key k */

    void SetUp() override
    {
        OM_init_module();
        key_class = OM_create_class(nullptr, OM_object_c, "t_keyed");
        key_attribute = OM_create_attribute(key_class, "k", OM_type_int, 0, nullptr, 0, -1);
        for (int k = 0; k < 512; ++k) {
            void *m = OM_create_object(key_class);
            OM_set_int(m, key_attribute, k);
            members.push_back(m);
        }
        key_offset = OM_ask_attribute_offset(key_class, key_attribute);
        OM_declare_function("t_compare_keys", reinterpret_cast<OM_fn_t>(compare_keys));
        OM_declare_function("t_lookup_key", reinterpret_cast<OM_fn_t>(lookup_key));
    }

    /* Node objects alive. */
    static int nodes() { return OM_world->object_counts->values()[OM_b2tree_node_c]; }

    Tree *make_set()
    {
        return static_cast<Tree *>(
            OM_create_b2tree_set(nullptr, OM_lookup_function_t("t_lookup_key"), OM_lookup_function_t("t_compare_keys")));
    }

    Tree *set_of(std::initializer_list<int> keys)
    {
        Tree *t = make_set();
        for (int k : keys)
            EXPECT_EQ(OM_insert_into_b2tree_set(t, members[size_t(k)]), nullptr) << k;
        return t;
    }

    /* The tree in preorder, each node as "key:balance". */
    static std::string shape(const Node *n)
    {
        if (!n)
            return "";
        std::string s = std::to_string(key_of(n->object)) + ":" + std::to_string(n->balance);
        for (const Node *c : {n->left, n->right}) {
            const std::string sub = shape(c);
            if (!sub.empty())
                s += " " + sub;
        }
        return s;
    }

    /* Recomputes every subtree's height and checks the stored balances and the order; returns
       the height and appends the keys in order. */
    static int verify(const Node *n, std::vector<int> &keys, int level)
    {
        if (!n)
            return 0;
        EXPECT_LT(level, OM_B2TREE_MAX_HEIGHT);
        const int l = verify(n->left, keys, level + 1);
        keys.push_back(key_of(n->object));
        const int r = verify(n->right, keys, level + 1);
        EXPECT_EQ(n->balance, r - l) << "key " << key_of(n->object);
        EXPECT_LE(std::abs(r - l), 1);
        return 1 + std::max(l, r);
    }

    static void expect_agrees(Tree *t, const std::set<int> &model)
    {
        std::vector<int> keys;
        verify(t->b2tree_root, keys, 1);
        EXPECT_EQ(keys, std::vector<int>(model.begin(), model.end()));
        EXPECT_EQ(OM_sizeof_set(t), int(model.size()));
    }

    static std::vector<int> walked(Tree *t)
    {
        std::vector<int> keys;
        OM_for_all_in_set(
            t,
            [](void *member, void *data) -> kv_logical {
                static_cast<std::vector<int> *>(data)->push_back(key_of(member));
                return 0;
            },
            &keys);
        return keys;
    }

    static std::vector<int> iterated(Tree *t)
    {
        std::vector<int> keys;
        OM_set_iterator_t *it = OM_create_set_iterator(t);
        while (void *m = OM_next_member_of_set(it))
            keys.push_back(key_of(m));
        OM_delete_set_iterator(it);
        return keys;
    }

    static std::vector<int> chained(Tree *t)
    {
        std::vector<int> keys;
        for (void *m = OM_next_member_of_b2tree_obj(t, nullptr); m; m = OM_next_member_of_b2tree_obj(t, m))
            keys.push_back(key_of(m));
        return keys;
    }
};

TEST_F(Oset, RecordsMatchTheBootedLayout)
{
    const struct {
        int *class_id;
        int *attribute;
        size_t offset;
    } rows[] = {
        {&OM_b2tree_node_c, &ATT_left, offsetof(Node, left)},
        {&OM_b2tree_node_c, &ATT_right, offsetof(Node, right)},
        {&OM_b2tree_node_c, &ATT_object, offsetof(Node, object)},
        {&OM_b2tree_node_c, &ATT_balance, offsetof(Node, balance)},
        {&OM_b2tree_set_c, &ATT_size, offsetof(Tree, size)},
        {&OM_b2tree_set_c, &ATT_lookup_compare, offsetof(Tree, lookup_compare)},
        {&OM_b2tree_set_c, &ATT_object_compare, offsetof(Tree, object_compare)},
        {&OM_b2tree_set_c, &ATT_b2tree_root, offsetof(Tree, b2tree_root)},
    };
    for (const auto &r : rows)
        EXPECT_EQ(OM_ask_attribute_offset(*r.class_id, *r.attribute), int(r.offset)) << *r.attribute;
}

TEST_F(Oset, InsertAndDeleteLeaveTheBalancedShapes)
{
    struct Case {
        std::vector<int> inserts;
        std::vector<int> deletes;
        const char *shape;
    };
    const Case cases[] = {
        {{1, 2, 3}, {}, "2:0 1:0 3:0"},                       /* single rotation to the left */
        {{3, 2, 1}, {}, "2:0 1:0 3:0"},                       /* single rotation to the right */
        {{3, 1, 2}, {}, "2:0 1:0 3:0"},                       /* double rotation */
        {{1, 3, 2}, {}, "2:0 1:0 3:0"},                       /* double rotation, other side */
        {{1, 2, 3, 4, 5, 6, 7}, {}, "4:0 2:0 1:0 3:0 6:0 5:0 7:0"},
        {{5, 3, 8, 1}, {}, "5:-1 3:-1 1:0 8:0"},              /* leaning, no rotation */
        {{1, 2, 3}, {2}, "1:1 3:0"},                          /* the root takes its predecessor */
        {{4, 2, 6, 1, 3, 5, 7}, {1}, "4:0 2:1 3:0 6:0 5:0 7:0"},
        {{4, 2, 6, 1, 3, 5, 7}, {1, 2}, "4:1 3:0 6:0 5:0 7:0"}, /* a one-child node replaced */
        {{4, 2, 6, 1, 3, 5, 7}, {1, 2, 3}, "6:-1 4:1 5:0 7:0"}, /* rotation that stops */
        {{5, 3, 8, 1}, {8}, "3:0 1:0 5:0"},                   /* rotation that goes on */
        {{5, 3, 8, 4}, {8}, "4:0 3:0 5:0"},                   /* double rotation on delete */
        {{5, 3, 8, 4, 9, 1, 2}, {9}, "3:0 1:1 2:0 5:0 4:0 8:0"},
    };
    for (const Case &c : cases) {
        Tree *t = make_set();
        for (int k : c.inserts)
            OM_insert_into_b2tree_set(t, members[size_t(k)]);
        for (int k : c.deletes)
            EXPECT_TRUE(OM_delete_from_b2tree_set(t, members[size_t(k)]));
        EXPECT_EQ(shape(t->b2tree_root), c.shape) << c.inserts.size() << " inserts, " << c.deletes.size() << " deletes";
        EXPECT_EQ(t->size, int(c.inserts.size() - c.deletes.size()));
    }

    /* Deleting the root of three: the root node stays and takes the left member; the left node
       object goes. */
    Tree *t = set_of({2, 1, 3});
    Node *root = t->b2tree_root;
    const int live = nodes();
    EXPECT_TRUE(OM_delete_from_b2tree_set(t, members[2]));
    EXPECT_EQ(t->b2tree_root, root);
    EXPECT_EQ(root->object, members[1]);
    EXPECT_EQ(root->left, nullptr);
    EXPECT_EQ(nodes(), live - 1);
}

TEST_F(Oset, EqualMembersAndMissingObjects)
{
    Tree *t = set_of({10, 20, 30});
    /* Another object with an existing key is refused; the member is answered. */
    void *twin = OM_create_object(key_class);
    OM_set_int(twin, key_attribute, 20);
    EXPECT_EQ(OM_insert_into_b2tree_set(t, twin), members[20]);
    EXPECT_EQ(OM_insert_into_set(t, members[20]), members[20]);
    EXPECT_EQ(t->size, 3);
    EXPECT_TRUE(OM_is_member_of_b2tree_set(t, twin));
    EXPECT_FALSE(OM_is_member_of_set(t, members[25]));
    EXPECT_FALSE(OM_delete_from_b2tree_set(t, members[25]));
    EXPECT_FALSE(OM_delete_from_b2tree_set(make_set(), members[25]));
    EXPECT_EQ(t->size, 3);
    const int keys[] = {10, 25, 30};
    EXPECT_EQ(OM_lookup_in_b2tree_set(t, &keys[0]), members[10]);
    EXPECT_EQ(OM_lookup_in_set(t, &keys[1]), nullptr);
    EXPECT_EQ(OM_lookup_in_set(t, &keys[2]), members[30]);
}

TEST_F(Oset, RandomOperationsAgreeWithStdSet)
{
    std::mt19937 random(20261215);
    Tree *t = make_set();
    const int live = nodes();
    std::set<int> model;
    for (int step = 0; step < 4000; ++step) {
        const int k = int(random() % 300);
        const int op = int(random() % 5);
        if (op < 3) {
            void *answer = OM_insert_into_set(t, members[size_t(k)]);
            EXPECT_EQ(answer, model.insert(k).second ? nullptr : members[size_t(k)]);
        } else if (op == 3) {
            EXPECT_EQ(bool(OM_delete_from_set(t, members[size_t(k)])), model.erase(k) == 1);
        } else {
            EXPECT_EQ(OM_lookup_in_set(t, &k), model.count(k) ? members[size_t(k)] : nullptr);
        }
        if (step % 97 == 0)
            expect_agrees(t, model);
        if (::testing::Test::HasFailure())
            FAIL() << "step " << step;
    }
    expect_agrees(t, model);
    EXPECT_EQ(nodes() - live, int(model.size()));
    const std::vector<int> expected(model.begin(), model.end());
    EXPECT_EQ(walked(t), expected);
    EXPECT_EQ(iterated(t), expected);
    EXPECT_EQ(chained(t), expected);
    Sink sink;
    EXPECT_EQ(OM__check_b2tree_set(t, &sink.sink, nullptr), OM_check_ok) << sink.text();

    /* Emptied by deletes alone, in an order of their own. */
    std::vector<int> rest(model.begin(), model.end());
    std::shuffle(rest.begin(), rest.end(), random);
    for (int k : rest) {
        EXPECT_TRUE(OM_delete_from_set(t, members[size_t(k)]));
        model.erase(k);
    }
    expect_agrees(t, model);
    EXPECT_EQ(t->b2tree_root, nullptr);
    EXPECT_EQ(nodes(), live);
}

TEST_F(Oset, WalksNextMemberAndIteratorsFollowTheOrder)
{
    Tree *t = set_of({4, 2, 5, 1, 3});
    EXPECT_EQ(walked(t), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(iterated(t), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(chained(t), (std::vector<int>{1, 2, 3, 4, 5}));

    /* The walk stops at the first true result and says so. */
    struct Stop {
        int at;
        std::vector<int> seen;
    } stop{3, {}};
    auto until = [](void *member, void *data) -> kv_logical {
        auto *s = static_cast<Stop *>(data);
        s->seen.push_back(key_of(member));
        return key_of(member) == s->at;
    };
    EXPECT_TRUE(OM_for_all_in_b2tree_set(t, until, &stop));
    EXPECT_EQ(stop.seen, (std::vector<int>{1, 2, 3}));
    stop = Stop{99, {}};
    EXPECT_FALSE(OM_for_all_in_b2tree_set(t, until, &stop));
    EXPECT_EQ(stop.seen.size(), 5u);

    /* Next member: after the last none; on an empty set none for null and 580135 otherwise. */
    EXPECT_EQ(OM_next_member_of_set_obj(t, members[5]), nullptr);
    EXPECT_EQ(OM_next_member_of_set_obj(t, members[2]), members[3]);
    Tree *empty = make_set();
    EXPECT_EQ(OM_next_member_of_b2tree_obj(empty, nullptr), nullptr);
    const kvtest::Raised none = raised([&] { OM_next_member_of_b2tree_obj(empty, members[1]); });
    EXPECT_EQ(none.code, 580135);
    EXPECT_NE(none.message.find("Failed to find " + pointer_text(members[1]) + " in b2tree set " + pointer_text(empty)),
              std::string::npos)
        << none.message;
    EXPECT_EQ(raised([&] { OM_next_member_of_b2tree_obj(t, members[9]); }).code, 580135);
    /* An object that compares equal but is not the member is an internal error. */
    void *twin = OM_create_object(key_class);
    OM_set_int(twin, key_attribute, 4);
    const kvtest::Raised mismatch = raised([&] { OM_next_member_of_b2tree_obj(t, twin); });
    EXPECT_NE(mismatch.message.find("Found matching object " + pointer_text(members[4]) + " which was not object_in_set " +
                                    pointer_text(twin)),
              std::string::npos)
        << mismatch.message;

    /* An empty set's iterator has nothing; an iterator deleted early frees all its frames. */
    EXPECT_TRUE(iterated(empty).empty());
    SM_statistics_t before{}, after{};
    SM_ask_statistics(&before);
    OM_set_iterator_t *it = OM_create_set_iterator(t);
    EXPECT_EQ(OM_next_member_of_set(it), members[1]);
    EXPECT_EQ(OM_next_member_of_set(it), members[2]);
    OM_delete_set_iterator(it);
    SM_ask_statistics(&after);
    EXPECT_EQ(after.persistent_bytes_in_use, before.persistent_bytes_in_use);
    EXPECT_EQ(after.persistent_allocs - before.persistent_allocs, after.persistent_frees - before.persistent_frees);
}

TEST_F(Oset, ChangesUnderAWalkOrAnIteratorAreRefused)
{
    Tree *t = set_of({1, 2, 3, 4, 5, 6, 7});
    std::set<int> model{1, 2, 3, 4, 5, 6, 7};
    /* The callback changes the set at the first member it is given. */
    struct Change {
        Tree *t;
        std::vector<void *> *members;
        int insert;
        int remove;
        bool done;
    };
    auto change = [](void *, void *data) -> kv_logical {
        auto *c = static_cast<Change *>(data);
        if (c->done)
            return 0;
        c->done = true;
        if (c->insert >= 0)
            OM_insert_into_b2tree_set(c->t, (*c->members)[size_t(c->insert)]);
        if (c->remove >= 0)
            OM_delete_from_b2tree_set(c->t, (*c->members)[size_t(c->remove)]);
        return 0;
    };
    /* Removing the member whose node the walk stands on, adding one, or both (the size kept):
       each ends the walk with 580093 once the callback returns; the set stays sound. */
    const struct {
        int insert, remove;
    } rows[] = {{-1, 1}, {40, -1}, {41, 3}};
    for (const auto &r : rows) {
        Change c{t, &members, r.insert, r.remove, false};
        const kvtest::Raised e = raised([&] { OM_for_all_in_set(t, change, &c); });
        EXPECT_EQ(e.code, 580093) << r.insert << " " << r.remove;
        if (r.insert >= 0)
            model.insert(r.insert);
        if (r.remove >= 0)
            model.erase(r.remove);
        expect_agrees(t, model);
    }
    /* A walk that raised is no longer listed: later changes and walks go on as usual. */
    OM_insert_into_b2tree_set(t, members[42]);
    model.insert(42);
    EXPECT_EQ(walked(t), std::vector<int>(model.begin(), model.end()));

    /* Iterators: a change of size is refused by the generic step, a change that keeps the size
       by the ordered set's own. */
    for (bool keep_size : {false, true}) {
        OM_set_iterator_t *it = OM_create_set_iterator(t);
        EXPECT_EQ(OM_next_member_of_set(it), members[size_t(*model.begin())]);
        const int added = 100 + int(keep_size);
        OM_insert_into_set(t, members[size_t(added)]);
        model.insert(added);
        if (keep_size) {
            const int last = *model.rbegin();
            OM_delete_from_set(t, members[size_t(last)]);
            model.erase(last);
        }
        const kvtest::Raised e = raised([&] { OM_next_member_of_set(it); });
        EXPECT_EQ(e.code, 580093) << keep_size;
        EXPECT_NE(e.message.find("An iterator has been used on a modified set"), std::string::npos) << e.message;
        OM_delete_set_iterator(it);
    }
    expect_agrees(t, model);

    /* A change to another set leaves an iterator alone. */
    Tree *other = set_of({1});
    OM_set_iterator_t *it = OM_create_set_iterator(t);
    OM_next_member_of_set(it);
    OM_insert_into_set(other, members[2]);
    EXPECT_EQ(key_of(OM_next_member_of_set(it)), *std::next(model.begin()));
    OM_delete_set_iterator(it);
}

TEST_F(Oset, InsertStopsAtTheHeightLimit)
{
    /* A chain of 99 nodes (levels 1 to 99) to the right, made by hand. */
    Tree *t = make_set();
    std::vector<Node *> chain;
    for (int k = 1; k <= 99; ++k) {
        auto *n = static_cast<Node *>(OM_create_object(OM_b2tree_node_c));
        OM_init_storable_object(n, t);
        n->object = members[size_t(k)];
        n->balance = k < 99 ? 1 : 0;
        if (!chain.empty())
            chain.back()->right = n;
        chain.push_back(n);
    }
    t->b2tree_root = chain.front();
    t->size = 99;
    EXPECT_TRUE(OM_is_member_of_b2tree_set(t, members[99]));
    const int live = nodes();
    const kvtest::Raised e = raised([&] { OM_insert_into_b2tree_set(t, members[200]); });
    EXPECT_EQ(e.code, 580045);
    EXPECT_NE(e.message.find("OM_insert_into_b2tree_set: MAX_HEIGHT reached"), std::string::npos) << e.message;
    /* Nothing was linked or counted. */
    EXPECT_EQ(t->size, 99);
    EXPECT_EQ(chain.back()->right, nullptr);
    EXPECT_EQ(nodes(), live);
    EXPECT_FALSE(OM_is_member_of_b2tree_set(t, members[200]));
    /* One level above the limit still takes a node. */
    EXPECT_EQ(OM_insert_into_b2tree_set(t, members[0]), nullptr);
    EXPECT_EQ(chain.front()->left->object, members[0]);

    /* A tree deeper than the limit (as a damaged file could give) is refused, never overrun. */
    auto *extra = static_cast<Node *>(OM_create_object(OM_b2tree_node_c));
    OM_init_storable_object(extra, t);
    extra->object = members[300];
    chain.back()->right = extra;
    EXPECT_EQ(raised([&] { OM_is_member_of_b2tree_set(t, members[300]); }).code, 580045);
    EXPECT_EQ(raised([&] { OM_delete_from_b2tree_set(t, members[300]); }).code, 580045);
    EXPECT_EQ(raised([&] { walked(t); }).code, 580045);
    Sink sink;
    EXPECT_EQ(OM__check_b2tree_set(t, &sink.sink, nullptr), OM_check_failed);
}

TEST_F(Oset, ChangesAreUndone)
{
    Tree *t = set_of({5, 3, 8, 1, 4});
    const std::string before = shape(t->b2tree_root);
    const int mark = OM_place_undo_mark();
    for (int k = 10; k < 60; ++k)
        OM_insert_into_set(t, members[size_t(k)]);
    for (int k : {5, 3, 1, 20, 30})
        OM_delete_from_set(t, members[size_t(k)]);
    ASSERT_NE(shape(t->b2tree_root), before);
    OM_undo(mark);
    EXPECT_EQ(shape(t->b2tree_root), before);
    EXPECT_EQ(OM_sizeof_set(t), 5);
    expect_agrees(t, {1, 3, 4, 5, 8});

    /* Emptying is undone too. */
    const int again = OM_place_undo_mark();
    OM_delete_all_from_set(t);
    EXPECT_EQ(OM_sizeof_set(t), 0);
    OM_undo(again);
    EXPECT_EQ(shape(t->b2tree_root), before);
}

TEST_F(Oset, GenericOperationsAndEmptying)
{
    Tree *a = set_of({3, 1, 2});
    Tree *b = set_of({2, 3, 1});
    EXPECT_TRUE(OM_are_sets_identical(a, b));
    OM_delete_from_set(b, members[2]);
    EXPECT_FALSE(OM_are_sets_identical(a, b));
    int count = 0;
    void **flat = nullptr;
    EXPECT_FALSE(OM_flatten_set(a, &count, &flat));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<void *>(flat, flat + 3), (std::vector<void *>{members[1], members[2], members[3]}));
    SM_free(flat);

    /* Emptying by the ordered set alone leaves the size to the caller; the generic form sets 0.
       Every node goes; the members stay. */
    const int live = nodes();
    OM_delete_all_from_b2tree_set(a);
    EXPECT_EQ(a->b2tree_root, nullptr);
    EXPECT_EQ(a->size, 3);
    EXPECT_EQ(nodes(), live - 3);
    EXPECT_EQ(static_cast<OM_object_t *>(members[1])->isa, key_class);
    OM_delete_all_from_set(b);
    EXPECT_EQ(b->b2tree_root, nullptr);
    EXPECT_EQ(OM_sizeof_set(b), 0);
    EXPECT_EQ(OM_insert_into_set(b, members[7]), nullptr);
    EXPECT_EQ(iterated(b), std::vector<int>{7});

    /* A set of another class is refused by the typed access and left as it was. */
    void *hashed = OM_create_set(nullptr);
    EXPECT_NE(raised([&] { OM_insert_into_b2tree_set(hashed, members[1]); }).code, 0);
    EXPECT_EQ(OM_sizeof_set(hashed), 0);
}

TEST_F(Oset, DestroyDeletesTheNodesUnlessDisconnected)
{
    /* Deleting the set runs its destroy method: the nodes go, the members stay. */
    Tree *t = set_of({1, 2, 3});
    Tree *d = set_of({4, 5});
    const int live = nodes();
    const int sets = OM_world->object_counts->values()[OM_b2tree_set_c];
    OM_delete_object(t);
    EXPECT_EQ(nodes(), live - 3);
    EXPECT_EQ(OM_world->object_counts->values()[OM_b2tree_set_c], sets - 1);
    EXPECT_EQ(static_cast<OM_object_t *>(members[1])->isa, key_class);
    /* After its disconnect the nodes go with the set's root object, not through the set. */
    Node *root = d->b2tree_root;
    d->om_flags |= OM_disconnected_flag;
    OM__destroy_b2tree_set(d);
    EXPECT_EQ(nodes(), live - 3);
    EXPECT_EQ(d->b2tree_root, root);
}

TEST_F(Oset, FunctionsAreFoundByNameOnFirstUse)
{
    /* A set whose names were never declared fails at its first use, not when it is made. */
    char name[] = "t_never_declared";
    Tree *unknown = static_cast<Tree *>(
        OM_create_b2tree_set(nullptr, OM_function_t{name, nullptr}, OM_function_t{name, nullptr}));
    name[0] = 'X'; /* the set keeps the registry's copy of the name */
    EXPECT_STREQ(unknown->object_compare.name, "t_never_declared");
    const kvtest::Raised e = raised([&] { OM_insert_into_b2tree_set(unknown, members[1]); });
    EXPECT_EQ(e.code, 580082);
    EXPECT_NE(e.message.find("No function \"t_never_declared\" found to call"), std::string::npos) << e.message;
    EXPECT_EQ(unknown->size, 0);
    const int key = 1;
    EXPECT_EQ(raised([&] { OM_lookup_in_b2tree_set(unknown, &key); }).code, 580082);

    /* A declared name with no pointer (as after loading) is resolved and the pointer kept. */
    Tree *loaded = static_cast<Tree *>(OM_create_b2tree_set(nullptr, OM_function_t{"t_lookup_key", nullptr},
                                                            OM_function_t{"t_compare_keys", nullptr}));
    EXPECT_EQ(OM_insert_into_b2tree_set(loaded, members[1]), nullptr);
    EXPECT_EQ(loaded->object_compare.function, reinterpret_cast<OM_fn_t>(compare_keys));
    EXPECT_EQ(loaded->lookup_compare.function, nullptr);
    EXPECT_EQ(OM_lookup_in_b2tree_set(loaded, &key), members[1]);
    EXPECT_EQ(loaded->lookup_compare.function, reinterpret_cast<OM_fn_t>(lookup_key));
}

TEST_F(Oset, CheckerReportsBalancesAndOrder)
{
    Tree *t = set_of({4, 2, 6, 1, 3, 5, 7});
    Sink clean;
    EXPECT_EQ(OM__check_b2tree_set(t, &clean.sink, nullptr), OM_check_ok) << clean.text();
    EXPECT_EQ(clean.text(), "");

    /* A wrong balance; two members out of order; a lean of 2 on the side the stored balance
       names is not reported. */
    Node *root = t->b2tree_root;
    Node *left = root->left;
    left->balance = 1;
    std::swap(root->right->left->object, root->right->right->object);
    Sink sink;
    EXPECT_EQ(OM__check_b2tree_set(t, &sink.sink, nullptr), OM_check_failed);
    const std::string text = sink.text();
    EXPECT_NE(text.find("Balance 1 in node " + pointer_text(left) + " not correct, actually 0"), std::string::npos) << text;
    EXPECT_NE(text.find("B2tree object set node " + pointer_text(root->right) + " not ordered correctly"),
              std::string::npos)
        << text;

    Tree *lean = make_set();
    auto node = [&](int k) {
        auto *n = static_cast<Node *>(OM_create_object(OM_b2tree_node_c));
        OM_init_storable_object(n, lean);
        n->object = members[size_t(k)];
        return n;
    };
    Node *a = node(1), *b = node(2), *c = node(3);
    a->right = b;
    b->right = c;
    a->balance = 1;
    b->balance = 1;
    lean->b2tree_root = a;
    Sink quiet;
    EXPECT_EQ(OM__check_b2tree_set(lean, &quiet.sink, nullptr), OM_check_ok) << quiet.text();

    /* Registered by the boot, the checker runs for every ordered set in a check of the object. */
    ++OM__check_generation;
    Sink registered;
    EXPECT_EQ(OM__run_class_checkers(t, &registered.sink, OM_class_index[OM_b2tree_set_c]), OM_check_failed);
    EXPECT_NE(registered.text().find("not ordered correctly"), std::string::npos) << registered.text();
}

} // namespace
