// The traversal module on the booted world: passes over the start set and the undecided set,
// checked against a least fixed point that the test computes from its own graph, the result
// texts, references followed by property masks, the watch calls, the checks of checking mode, and
// errors raised by client functions (the walk's state freed, a second walk fine). Then the walks
// over the objects of one file and the unloading of a root object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <torvo/callback.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/trav.h>

#include "foundation/error_internal.h"
#include "objects/core/om_object_internal.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;

constexpr int kInternalError = 65;

std::string pointer_text(const void *p)
{
    char text[64];
    std::snprintf(text, sizeof text, "&%p", p);
    return text;
}

long persistent_blocks()
{
    SM_statistics_t st;
    SM_ask_statistics(&st);
    return long(st.persistent_allocs) - long(st.persistent_frees);
}

long live_objects()
{
    OM_statistics_t st;
    OM_ask_statistics(&st);
    return long(st.n_allocs) - long(st.n_frees);
}

bool marked(const void *object) { return (static_cast<const OM_object_t *>(object)->om_flags & OM_visit_flag) != 0; }

/* Writes a value into an attribute slot, logged first as a writer does. */
template <class T>
void put(void *object, int class_id, int attribute_id, T value)
{
    OM__log_for_write(object);
    std::memcpy(static_cast<char *>(object) + OM_ask_attribute_offset(class_id, attribute_id), &value, sizeof value);
}

/* ---- TRAV_: the client model ------------------------------------------------------------------ */

/* A client graph kept by the test: per node its successors (pushed by traverse-from, in order),
   its prerequisites (all must be traversed before it is), whether it is excluded (always "Don't
   Traverse") and whether it is opaque (traverse-through answers 0, so nothing is pushed from it). */
struct Node {
    std::vector<void *> succ, prereqs;
    bool excluded = false, opaque = false;
};

struct Model {
    std::map<void *, Node> nodes;
    std::map<void *, char> names;
    std::set<void *> traversed;
    std::string trace;          /* "<name><result> " per is-traversable call */
    int through_calls = 0;
    std::vector<void *> asked;
    void *raise_at = nullptr;      /* is-traversable raises 580504 for this object */
    void *raise_through = nullptr; /* traverse-through raises 580504 for this object */
    bool force = false;            /* answer forced_result for every object */
    int forced_result = 0;

    char name(void *o) const
    {
        auto it = names.find(o);
        return it == names.end() ? '?' : it->second;
    }
};

int is_traversable(void *object, TRAV_state_t *state, void *closure)
{
    auto *m = static_cast<Model *>(closure);
    EXPECT_EQ(TRAV_ask_user_closure(state), closure);
    m->asked.push_back(object);
    if (m->raise_at && object == m->raise_at)
        KV_RAISE(580504, "client refuses &%p", object);
    int result;
    if (m->force)
        result = m->forced_result;
    else if (m->traversed.count(object) || m->nodes[object].excluded)
        result = TRAV_result_dont_traverse;
    else {
        const auto &pre = m->nodes[object].prereqs;
        result = std::all_of(pre.begin(), pre.end(), [&](void *p) { return m->traversed.count(p) > 0; })
                     ? TRAV_result_traverse
                     : TRAV_result_indeterminate;
    }
    m->trace += m->name(object);
    m->trace += char('0' + result);
    m->trace += ' ';
    return result;
}

int traverse_through(void *object, TRAV_state_t *, void *closure)
{
    auto *m = static_cast<Model *>(closure);
    ++m->through_calls;
    if (m->raise_through && object == m->raise_through)
        KV_RAISE(580504, "client refuses to go through &%p", object);
    m->traversed.insert(object);
    return m->nodes[object].opaque ? 0 : 1;
}

int traverse_from(void *object, TRAV_state_t *state, void *closure)
{
    auto *m = static_cast<Model *>(closure);
    for (void *s : m->nodes[object].succ)
        TRAV_traverse_to_object(s, state);
    return 0;
}

/* The least fixed point of F(T) = { n in S or a successor of a non-opaque member of T : n not
   excluded and every prerequisite of n in T }, by iteration from the empty set. */
std::set<void *> least_fixed_point(const Model &m, const std::vector<void *> &start)
{
    std::set<void *> t;
    for (;;) {
        std::set<void *> reach(start.begin(), start.end());
        for (void *n : t)
            if (!m.nodes.at(n).opaque)
                reach.insert(m.nodes.at(n).succ.begin(), m.nodes.at(n).succ.end());
        std::set<void *> next;
        for (void *n : reach) {
            const Node &d = m.nodes.at(n);
            if (!d.excluded && std::all_of(d.prereqs.begin(), d.prereqs.end(), [&](void *p) { return t.count(p) > 0; }))
                next.insert(n);
        }
        if (next == t)
            return t;
        t = next;
    }
}

class Trav : public ::testing::Test {
  protected:
    int node_class = 0, plain_class = 0;
    int att_plain = 0, att_transient = 0, att_both = 0, att_named = 0, att_unnamed = 0, att_count = 0;
    static constexpr int kTransient = OM_prop_transient, kBoth = OM_prop_transient | OM_prop_inter_file;
    TRAV_traversal_t *trav = nullptr;
    Model model;

    void SetUp() override
    {
        SYS_init_basics(); /* reads the checking level */
        OM_init_module();
        void *schema = OM_create_schema("trav", 1);
        node_class = OM_create_class(schema, OM_methodic_object_c, "tnode");
        att_plain = OM_create_attribute(node_class, "plain", OM_type_pointer, 0, nullptr, 0, -1);
        att_transient = OM_create_attribute(node_class, "transient", OM_type_pointer, 0, nullptr, kTransient, -1);
        att_both = OM_create_attribute(node_class, "both", OM_type_pointer, 0, nullptr, kBoth, -1);
        att_named = OM_create_attribute(node_class, "named", OM_type_tag, 0, nullptr, 0, -1);
        att_unnamed = OM_create_attribute(node_class, "unnamed", OM_type_tag, 0, nullptr, 0, -1);
        att_count = OM_create_attribute(node_class, "count", OM_type_int, 0, nullptr, 0, -1);
        plain_class = OM_create_class(schema, OM_object_c, "tplain");
        OM_create_attribute(plain_class, "n", OM_type_int, 0, nullptr, 0, -1);
        trav = TRAV_create_traversal(is_traversable, traverse_through, traverse_from, 0, nullptr);
    }

    void *node(char name)
    {
        for (auto &[o, n] : model.names)
            if (n == name)
                return o;
        void *o = OM_create_object(node_class);
        model.names[o] = name;
        model.nodes[o];
        return o;
    }

    /* Nodes from a text such as "abc". */
    std::vector<void *> nodes(const char *names)
    {
        std::vector<void *> v;
        for (const char *c = names; *c; ++c)
            v.push_back(node(*c));
        return v;
    }

    void *set_of(const std::vector<void *> &members)
    {
        void *s = OM_create_set(nullptr);
        for (void *o : members)
            OM_insert_into_set(s, o);
        return s;
    }

    std::string run(const std::vector<void *> &start)
    {
        model.trace.clear();
        TRAV_traverse(trav, set_of(start), &model);
        if (!model.trace.empty())
            model.trace.pop_back();
        return model.trace;
    }
};

/* Each row: a graph ("n:succ/prereqs" per node, successors pushed in the order given, so the last
   is asked first), a start node and the is-traversable calls expected, worked out by hand. */
TEST_F(Trav, PassesRunOverTheUndecidedObjectsWhileAPassMadeProgress)
{
    struct Row {
        const char *what;
        std::vector<const char *> graph;
        const char *start;
        const char *opaque;
        const char *trace;
    };
    const Row rows[] = {
        {"a waits for c, which b brings: a second pass; a's own successors need a third",
         {"r:ba/", "a:hg/c", "b:c/", "c:/", "g:/h", "h:/"}, "r", "", "r1 a3 b1 c1 a1 g3 h1 g1"},
        {"z waits for w, never reached: asked again once after the pass that made progress, then the walk ends",
         {"r:bz/", "z:/w", "w:/", "b:/"}, "r", "", "r1 z3 b1 z3"},
        {"both start objects wait for each other: no progress, no second pass",
         {"x:/y", "y:/x"}, "xy", "", nullptr},
        {"an object pushed twice is asked twice", {"r:aa/", "a:/"}, "r", "", "r1 a1 a2"},
        {"an opaque object (through answers 0) pushes nothing", {"r:a/", "a:b/", "b:/"}, "r", "a", "r1 a1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        model = Model{};
        for (const char *g : row.graph) {
            Node &n = model.nodes[node(g[0])];
            const char *slash = std::strchr(g, '/');
            for (const char *c = g + 2; c < slash; ++c)
                n.succ.push_back(node(*c));
            for (const char *c = slash + 1; *c; ++c)
                n.prereqs.push_back(node(*c));
        }
        for (void *o : nodes(row.opaque))
            model.nodes[o].opaque = true;
        const std::string trace = run(nodes(row.start));
        if (row.trace)
            EXPECT_EQ(trace, row.trace);
        else
            EXPECT_TRUE(trace == "x3 y3" || trace == "y3 x3") << trace;
        EXPECT_EQ(TRAV_ask_data_of_traversal(trav), nullptr);
    }

    /* An empty start set calls no client function. */
    model = Model{};
    EXPECT_EQ(run({}), "");
    EXPECT_EQ(model.through_calls, 0);
}

TEST_F(Trav, TraversesTheLeastFixedPointOfRandomGraphs)
{
    for (unsigned seed : {1u, 7u, 42u, 1234u}) {
        SCOPED_TRACE(seed);
        model = Model{};
        std::mt19937 rng(seed);
        std::vector<void *> all;
        for (int i = 0; i < 60; ++i) {
            void *o = OM_create_object(node_class);
            model.names[o] = char('A' + i % 26);
            all.push_back(o);
        }
        auto pick = [&] { return all[rng() % all.size()]; };
        for (void *o : all) {
            Node &n = model.nodes[o];
            for (unsigned k = rng() % 4; k > 0; --k)
                n.succ.push_back(pick());
            for (unsigned k = rng() % 3 == 0 ? rng() % 3 + 1 : 0; k > 0; --k)
                n.prereqs.push_back(pick());
            n.excluded = rng() % 15 == 0;
            n.opaque = rng() % 12 == 0;
        }
        std::vector<void *> start;
        for (int k = 0; k < 5; ++k)
            start.push_back(pick());
        const std::set<void *> want = least_fixed_point(model, start);
        run(start);
        EXPECT_EQ(model.traversed, want);
        EXPECT_EQ(model.through_calls, int(want.size())) << "an object was traversed twice";
    }
}

TEST_F(Trav, ResultTextsAndInvalidResults)
{
    const struct {
        int result;
        const char *text;
    } rows[] = {{1, "Traverse"},
                {2, "Don't Traverse"},
                {3, "Indeterminate"},
                {0, "Invalid TRAV result value"},
                {4, "Invalid TRAV result value"},
                {-1, "Invalid TRAV result value"}};
    for (const auto &r : rows)
        EXPECT_STREQ(TRAV_ask_result_string(r.result), r.text) << r.result;

    for (int bad : {0, 4, -3}) {
        model = Model{};
        model.force = true;
        model.forced_result = bad;
        void *a = node('a');
        kvtest::Raised e = raised([&] { run({a}); });
        EXPECT_EQ(e.code, kInternalError);
        EXPECT_NE(e.message.find("Invalid result " + std::to_string(bad) + " for object " + pointer_text(a)),
                  std::string::npos)
            << e.message;
        EXPECT_EQ(TRAV_ask_data_of_traversal(trav), nullptr);
    }
}

/* A reference attribute as the from-function below offers it. */
struct Ref {
    int attribute, type, properties;
};
struct RefCase {
    void *root = nullptr;
    int class_id = 0;
    std::vector<Ref> refs;
} ref_case;

int refs_from(void *object, TRAV_state_t *state, void *)
{
    if (object == ref_case.root)
        for (const Ref &r : ref_case.refs)
            TRAV_traverse_reference(object,
                                    static_cast<char *>(object) + OM_ask_attribute_offset(ref_case.class_id, r.attribute),
                                    r.attribute, r.type, r.properties, state);
    return 0;
}

TEST_F(Trav, ReferencesAreFollowedWhenAMaskIsContainedInTheirProperties)
{
    void *root = node('r');
    /* Tag slots reach their objects through tags of the schema's file: one tag of a node, one
       whose object is not in memory. */
    TAG_file_t *file = TAG_ask_file_id_of_tag(OM_ask_object_tag(OM_lookup_schema("trav", 1)));
    const TAG_t tag = TAG_create_tag_for_pointer(file, 4000000, 0, node('t'));
    const TAG_t tag_nowhere = TAG_create_tag_for_pointer(file, 4000001, 0, nullptr);
    put(root, node_class, att_plain, node('p'));
    put(root, node_class, att_transient, node('q'));
    put(root, node_class, att_both, node('s'));
    put(root, node_class, att_named, tag);
    put(root, node_class, att_unnamed, tag_nowhere);
    ref_case.root = root;
    ref_case.class_id = node_class;
    ref_case.refs = {{att_plain, OM_type_pointer, 0},      {att_transient, OM_type_pointer, kTransient},
                     {att_both, OM_type_pointer, kBoth},   {att_named, OM_type_tag, 0},
                     {att_unnamed, OM_type_tag, 0}};
    /* The target of each attribute, by the names given above ('-': nothing to follow). */
    const std::map<int, char> target = {{att_plain, 'p'}, {att_transient, 'q'}, {att_both, 's'},
                                        {att_named, 't'}, {att_unnamed, '-'}};

    const std::vector<std::vector<uint32_t>> mask_rows = {
        {}, {0}, {OM_prop_transient}, {OM_prop_inter_file}, {kBoth}, {OM_prop_two_way}, {OM_prop_two_way, OM_prop_transient}};
    for (const auto &masks : mask_rows) {
        std::set<char> want{'r'};
        for (const Ref &r : ref_case.refs) {
            const bool follows = std::any_of(masks.begin(), masks.end(), [&](uint32_t m) {
                return (m & uint32_t(r.properties)) == m;
            });
            if (follows && target.at(r.attribute) != '-')
                want.insert(target.at(r.attribute));
        }
        TRAV_traversal_t *t = TRAV_create_traversal(is_traversable, traverse_through, refs_from, int(masks.size()),
                                                    masks.empty() ? nullptr : masks.data());
        model.traversed.clear();
        model.asked.clear();
        TRAV_traverse(t, set_of({root}), &model);
        std::set<char> asked;
        for (void *o : model.asked)
            asked.insert(model.name(o));
        EXPECT_EQ(asked, want) << "masks " << ::testing::PrintToString(masks);
    }

    /* A type other than pointer and tag is an internal error once a mask lets it through; with no
       mask nothing is followed, so nothing is looked at. */
    ref_case.refs = {{att_count, OM_type_int, 0}};
    TRAV_traversal_t *none = TRAV_create_traversal(is_traversable, traverse_through, refs_from, 0, nullptr);
    model.traversed.clear();
    EXPECT_EQ(raised([&] { TRAV_traverse(none, set_of({root}), &model); }).code, 0);
    EXPECT_EQ(model.traversed, std::set<void *>{root}) << "the root was not traversed from";
    const uint32_t all = 0;
    TRAV_traversal_t *t = TRAV_create_traversal(is_traversable, traverse_through, refs_from, 1, &all);
    model.traversed.clear();
    kvtest::Raised e = raised([&] { TRAV_traverse(t, set_of({root}), &model); });
    EXPECT_EQ(e.code, kInternalError);
    EXPECT_NE(e.message.find("Attribute \"count\" in class \"tnode\" has no traverse reference function"),
              std::string::npos)
        << e.message;
    EXPECT_EQ(TRAV_ask_data_of_traversal(t), nullptr);
}

TEST_F(Trav, AnErrorFromAClientFreesTheWalkAndASecondWalkWorks)
{
    /* r pushes 200 successors (the stack grows twice); the odd ones wait for s0, asked last, so
       the undecided set holds about a hundred objects when the client fails. */
    void *r = node('r');
    std::vector<void *> s;
    for (int i = 0; i < 200; ++i) {
        s.push_back(OM_create_object(node_class));
        model.names[s.back()] = 's';
    }
    for (int i = 0; i < 200; ++i) {
        model.nodes[r].succ.push_back(s[i]);
        if (i % 2)
            model.nodes[s[i]].prereqs.push_back(s[0]);
    }
    run({node('w')}); /* a first walk makes what any walk makes once */

    const struct {
        const char *what;
        void *Model::*field;
        void *object;
    } rows[] = {{"is-traversable raises", &Model::raise_at, s[1]},
                {"traverse-through raises", &Model::raise_through, s[2]}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        model.traversed.clear();
        model.raise_at = model.raise_through = nullptr;
        model.*row.field = row.object;
        void *start = set_of({r});
        const long blocks = persistent_blocks(), objects = live_objects();
        kvtest::Raised e = raised([&] { TRAV_traverse(trav, start, &model); });
        EXPECT_EQ(e.code, 580504);
        EXPECT_NE(e.message.find("client refuses"), std::string::npos) << e.message;
        EXPECT_EQ(TRAV_ask_data_of_traversal(trav), nullptr);
        EXPECT_EQ(persistent_blocks(), blocks) << "the stack was not freed";
        EXPECT_EQ(live_objects(), objects) << "the undecided set was not deleted";
        EXPECT_EQ(TRAV_ask_watch_indentation(trav), 4);
    }

    /* The same record walks again, to the end. */
    model.raise_at = model.raise_through = nullptr;
    model.traversed.clear();
    run({r});
    EXPECT_EQ(model.traversed, least_fixed_point(model, {r}));
    EXPECT_EQ(model.traversed.size(), 201u);
}

/* A client that starts a walk of its own record from inside a walk (when it traverses from r):
   the inner walk runs to its end, and the outer one has its state back afterwards. */
TEST_F(Trav, AWalkStartedInsideAnotherGivesItsStateBack)
{
    static TRAV_traversal_t *record;
    static void *inner_start;
    static TRAV_state_t *outer_state, *state_after_inner;
    model.nodes[node('r')].succ = {node('b')};
    inner_start = set_of({node('a')});
    record = TRAV_create_traversal(
        is_traversable, traverse_through,
        [](void *object, TRAV_state_t *state, void *closure) -> int {
            if (static_cast<Model *>(closure)->name(object) == 'r') {
                outer_state = state;
                TRAV_traverse(record, inner_start, closure);
                state_after_inner = TRAV_ask_data_of_traversal(record);
            }
            return traverse_from(object, state, closure);
        },
        0, nullptr);
    TRAV_traverse(record, set_of({node('r')}), &model);
    EXPECT_EQ(model.trace, "r1 a1 b1 ");
    EXPECT_NE(outer_state, nullptr);
    EXPECT_EQ(state_after_inner, outer_state);
    EXPECT_EQ(TRAV_ask_data_of_traversal(record), nullptr);
}

std::vector<std::string> watched;
void record_watch(TRAV_traversal_t *t, void *object, const char *text)
{
    const auto *m = static_cast<const Model *>(TRAV_ask_user_closure(TRAV_ask_data_of_traversal(t)));
    watched.push_back(std::string(1, m->name(object)) + ": " + text + " @" + std::to_string(TRAV_ask_watch_indentation(t)));
}

TEST_F(Trav, WatchCallsAndTheirIndentation)
{
    model.nodes[node('r')].succ = {node('a')};
    TRAV_watch_traversal(trav, record_watch);
    EXPECT_NE(kvtest::system_log().find("WATCH_TRAV: Enabling watch for traversal " + pointer_text(trav) + "\n"),
              std::string::npos);
    watched.clear();
    run({node('r')});
    /* The indentation asked is the record's plus 4; it rises by 4 while an object is traversed
       through and from, and by 4 more for the push of an object. */
    const std::vector<std::string> want = {
        "r: Traversing to object @8",    "r: Is object traversable? @4", "r: Traversing through object @4",
        "r: Traversing from object @8",  "a: Traversing to object @12",  "a: Is object traversable? @4",
        "a: Traversing through object @4", "a: Traversing from object @8"};
    EXPECT_EQ(watched, want);

    TRAV_unwatch_traversal(trav);
    EXPECT_NE(kvtest::system_log().find("WATCH_TRAV: Disabling watch for traversal " + pointer_text(trav) + "\n"),
              std::string::npos);
    watched.clear();
    model.traversed.clear();
    run({node('r')});
    EXPECT_TRUE(watched.empty());

    if (MACH__checking_level > 0) {
        EXPECT_NE(raised([&] { TRAV_watch_traversal(nullptr, record_watch); }).message.find("Assertion failed: traversal != NULL"),
                  std::string::npos);
        EXPECT_NE(raised([&] { TRAV_watch_traversal(trav, nullptr); }).message.find("Assertion failed: watch_fn != NULL"),
                  std::string::npos);
        EXPECT_NE(raised([&] { TRAV_unwatch_traversal(nullptr); }).message.find("Assertion failed: traversal != NULL"),
                  std::string::npos);
    }
}

/* Objects taken off the stack: checked in checking mode, handed to the client as they are at
   level 0. */
TEST_F(Trav, CheckingModeRefusesNullNonMethodicObjectsAndStubsTraversedFrom)
{
    void *plain = OM_create_object(plain_class);
    void *stub = OM__alloc_stub_object(OM_stub_c);
    const struct {
        const char *what;
        void *pushed;
        int code;
        std::string message;
    } rows[] = {
        {"null", nullptr, kInternalError, "Assertion failed: object != NULL"},
        {"not methodic", plain, 580014,
         "Object " + pointer_text(plain) + " is of class tplain, not of class OM_methodic_object"},
        {"a stub that the client goes through", stub, kInternalError,
         "Traversal method encountered stub " + pointer_text(stub)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        model = Model{};
        model.nodes[node('r')].succ = {row.pushed};
        kvtest::Raised e = raised([&] { run({node('r')}); });
        EXPECT_EQ(TRAV_ask_data_of_traversal(trav), nullptr);
        if (MACH__checking_level > 0) {
            EXPECT_EQ(e.code, row.code);
            EXPECT_NE(e.message.find(row.message), std::string::npos) << e.message;
        } else {
            EXPECT_EQ(e.code, 0) << e.message;
            EXPECT_EQ(model.asked.back(), row.pushed);
        }
    }
}

/* ---- the objects of a file ----------------------------------------------------------------------- */

/* item: a storable class with pointers a, b and sub and an owned pointer array kids; part: a
   subobject class. The graph (built in SetUp) has one file's objects, reachable from its root
   two, and around them what the walks must leave out. */
class FileObjects : public ::testing::Test {
  protected:
    int item = 0, part = 0, att_a = 0, att_b = 0, att_sub = 0, att_kids = 0;
    OM_root_object_t *one = nullptr, *two = nullptr;
    void *head = nullptr, *x = nullptr, *y = nullptr, *p = nullptr, *k1 = nullptr, *k2 = nullptr;
    void *o1 = nullptr, *z = nullptr, *stub = nullptr, *stub_ref = nullptr, *w = nullptr;
    std::set<void *> in_file;     /* what the walks of root two must find */
    std::vector<void *> all;      /* every object of the graph */

    void SetUp() override
    {
        SYS_init_basics(); /* reads the checking level */
        OM_init_module();
        static const int kOwned[] = {-1};
        void *schema = OM_create_schema("walkfile", 1);
        item = OM_create_class(schema, OM_storable_object_c, "item");
        att_a = OM_create_attribute(item, "a", OM_type_pointer, 0, nullptr, 0, -1);
        att_b = OM_create_attribute(item, "b", OM_type_pointer, 0, nullptr, OM_prop_transient, -1);
        att_sub = OM_create_attribute(item, "sub", OM_type_pointer, 0, nullptr, 0, -1);
        att_kids = OM_create_attribute(item, "kids", OM_type_pointer, 1, kOwned, 0, -1);
        part = OM_create_class(schema, OM_subobject_c, "part");
        const int att_back = OM_create_attribute(part, "back", OM_type_pointer, 0, nullptr, 0, -1);

        one = OM_create_root_object(nullptr, nullptr);
        head = OM_create_object(item);
        two = OM_create_root_object(head, nullptr); /* its world_next is root one */
        OM_set_root_object_name(two, "file two");    /* an owned string: passed through */
        x = in(two);
        y = in(two);
        k1 = in(two);
        k2 = in(two);
        p = OM_create_object(part);
        o1 = in(one);
        z = in(two);   /* of file two, but reached only through o1 of file one */
        w = in(two);   /* of file two, but reached only through a stub reference */
        stub = OM__alloc_stub_object(OM_stub_c);
        stub_ref = OM__alloc_stub_object(OM_stub_reference_c);
        static_cast<OM_stub_reference_t *>(stub_ref)->object = static_cast<OM_object_t *>(w);

        put(head, item, att_a, x);
        put(head, item, att_sub, p);
        put(p, part, att_back, head);
        put(x, item, att_a, y);
        put(x, item, att_b, o1);
        put(y, item, att_a, head);   /* a cycle */
        put(y, item, att_b, stub);
        put(o1, item, att_a, z);
        put(k1, item, att_a, stub_ref);
        give_kids(head, {k1, k2});

        /* The root's save history (its trail and first entry) is part of its file. */
        void *trail = OM_ask_pointer(two, ATT_save_audit);
        void *entry = OM_ask_pointer(trail, ATT_saves);
        in_file = {two, head, x, y, p, k1, k2, trail, entry};
        all = {one, two, head, x, y, p, k1, k2, o1, z, stub, stub_ref, w, trail, entry};
    }

    void *in(OM_root_object_t *root)
    {
        void *o = OM_create_object(item);
        OM_set_root_object(o, root);
        return o;
    }

    void give_kids(void *holder, const std::vector<void *> &kids)
    {
        OM_set_array_length(holder, att_kids, int(kids.size()), 0, nullptr);
        void *vla;
        std::memcpy(&vla, static_cast<char *>(holder) + OM_ask_attribute_offset(item, att_kids), sizeof vla);
        OM__log_for_write(vla);
        for (size_t i = 0; i < kids.size(); ++i)
            static_cast<OM_pointer_vla_t *>(vla)->values()[i] = kids[i];
    }

    void expect_no_marks()
    {
        EXPECT_TRUE(OM_validate_traversal()) << OM__number_of_traversal_marks;
        for (void *o : all)
            EXPECT_FALSE(marked(o)) << pointer_text(o);
    }

    std::set<void *> listed()
    {
        void **objects = nullptr;
        const int n = OM_ask_objects_in_file(two, &objects);
        std::set<void *> s(objects, objects + n);
        EXPECT_EQ(size_t(n), s.size()) << "an object listed twice";
        if (n > 0) {
            EXPECT_EQ(objects[0], static_cast<void *>(two)) << "the walk starts at the root";
            SM_free(objects);
        }
        return s;
    }
};

TEST_F(FileObjects, TheArrayHoldsTheFilesObjectsAndNoMarkStays)
{
    EXPECT_EQ(listed(), in_file);
    expect_no_marks();

    /* A mark left by a failed walk elsewhere is cleared first. */
    static_cast<OM_object_t *>(o1)->om_flags |= OM_visit_flag;
    ++OM__number_of_traversal_marks;
    EXPECT_EQ(listed(), in_file);
    expect_no_marks();
}

/* The objects a function was handed; it raises on call number raise_on (0: never). */
struct Seen {
    std::vector<void *> objects;
    size_t raise_on = 0;
};

kv_logical collect(void *object, void *data)
{
    auto *seen = static_cast<Seen *>(data);
    seen->objects.push_back(object);
    if (seen->objects.size() == seen->raise_on)
        KV_RAISE(580504, "function refuses &%p", object);
    return false;
}

TEST_F(FileObjects, TheFunctionSeesEachObjectUntilItAnswersTrueOrRaises)
{
    Seen seen;
    OM_for_all_objects_in_file(two, collect, &seen);
    EXPECT_EQ(std::set<void *>(seen.objects.begin(), seen.objects.end()), in_file);
    EXPECT_EQ(seen.objects.size(), in_file.size());
    expect_no_marks();

    /* Answering true ends the calls; the walk still clears its marks. */
    int n = 0;
    OM_for_all_objects_in_file(
        two, [](void *, void *d) -> kv_logical { return ++*static_cast<int *>(d) == 2; }, &n);
    EXPECT_EQ(n, 2);
    expect_no_marks();

    /* A function that raises on its third call: the error passes, no mark stays, and the next
       walk finds the same objects. */
    seen = Seen{{}, 3};
    kvtest::Raised e = raised([&] { OM_for_all_objects_in_file(two, collect, &seen); });
    EXPECT_EQ(e.code, 580504);
    EXPECT_EQ(seen.objects.size(), 3u);
    expect_no_marks();
    EXPECT_EQ(listed(), in_file);
}

TEST_F(FileObjects, AnErrorWhileMarkingPassesAndLeavesNoMark)
{
    /* q's root object links run in a circle: finding its root fails during the first walk. */
    void *q = in(two), *q2 = in(two);
    all.push_back(q);
    all.push_back(q2);
    OM__log_for_write(q);
    OM__log_for_write(q2);
    static_cast<OM_root_object_t *>(q)->root_object = static_cast<OM_root_object_t *>(q2);
    static_cast<OM_root_object_t *>(q2)->root_object = static_cast<OM_root_object_t *>(q);
    put(k2, item, att_a, q);

    void **objects = reinterpret_cast<void **>(&objects);
    kvtest::Raised e = raised([&] { OM_ask_objects_in_file(two, &objects); });
    EXPECT_EQ(e.code, kInternalError);
    EXPECT_NE(e.message.find("has a cycle"), std::string::npos) << e.message;
    EXPECT_EQ(objects, nullptr);
    expect_no_marks();

    Seen seen;
    e = raised([&] { OM_for_all_objects_in_file(two, collect, &seen); });
    EXPECT_EQ(e.code, kInternalError);
    EXPECT_TRUE(seen.objects.empty()) << "objects handed out from a walk that failed";
    expect_no_marks();
}

/* ---- unloading a root object ------------------------------------------------------------------ */

struct UnloadCall {
    bool keep = false;
    int calls = 0;
    OM_root_object_t *root = nullptr;
    kv_logical keep_seen = 1;
};

int on_delete_root(int, void *call_data, void *user_data)
{
    auto *d = static_cast<OM_delete_root_object_data_t *>(call_data);
    auto *u = static_cast<UnloadCall *>(user_data);
    ++u->calls;
    u->root = d->root;
    u->keep_seen = d->keep;
    if (u->keep)
        d->keep = 1;
    return 0;
}

TEST_F(FileObjects, UnloadingARootObjectDeletesItUnlessAFunctionKeepsIt)
{
    const TAG_dm_index_t dm = TAG_dm_index_t(OM_ask_tag_data_manager_id());
    auto on_world_chain = [](const OM_root_object_t *root) {
        bool found = false;
        for (const OM_root_object_t *r = OM_world->root_objects; r; r = r->world_next) {
            EXPECT_TRUE(OM_valid_pointer(r)) << "the world's chain holds a freed root";
            found = found || r == root;
        }
        return found;
    };
    const struct {
        const char *what;
        bool keep, disconnected;
    } rows[] = {{"kept", true, false}, {"kept after its disconnect ran", true, true}, {"deleted", false, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        /* A file head of its own (it leaves root two for the new root), a TAG file and a set of
           save histories holding one member. */
        void *file_head = in(two);
        OM__log_for_write(file_head);
        static_cast<OM_storable_head_t *>(file_head)->root_object = nullptr;
        TAG_file_t *file = TAG_create_file(dm, row.what);
        OM_root_object_t *root = OM_create_root_object(file_head, file);
        const TAG_t tag = root->tag;
        ASSERT_TRUE(TAG_allocated_tag(tag));
        void *histories = OM_create_set(nullptr);
        void *history = in(one);
        OM_insert_into_set(histories, history);
        OM__log_for_write(root);
        root->referenced_save_histories = histories;
        if (row.disconnected)
            root->om_flags |= OM_disconnected_flag;
        ASSERT_TRUE(on_world_chain(root));

        UnloadCall u;
        u.keep = row.keep;
        CALLBACK_entry *entry = CALLBACK_add_function(OM_delete_root_obj_reason, on_delete_root, &u);
        const kv_logical deleted = OM_unload_root_object(root);
        CALLBACK_remove_function(entry);

        EXPECT_EQ(u.calls, 1);
        EXPECT_EQ(u.root, root);
        EXPECT_EQ(u.keep_seen, 0);
        EXPECT_EQ(bool(deleted), !row.keep);
        /* A deleted root leaves the world's chain, its tag, its TAG file, its save histories and
           its file head's link to it behind; a kept one keeps them all (a disconnected one
           forgets its file head and histories). */
        EXPECT_EQ(bool(OM_valid_pointer(root)), row.keep);
        EXPECT_EQ(on_world_chain(root), row.keep);
        EXPECT_EQ(bool(TAG_allocated_tag(tag)), row.keep);
        EXPECT_EQ(TAG_ask_file_id_of_filename_tol(dm, row.what), row.keep ? file : nullptr);
        EXPECT_TRUE(OM_valid_pointer(file_head));
        EXPECT_EQ(static_cast<OM_storable_head_t *>(file_head)->root_object, row.keep ? root : nullptr);
        EXPECT_EQ(bool(OM_valid_pointer(histories)), row.keep);
        EXPECT_EQ(bool(OM_valid_pointer(history)), row.keep);
        if (row.keep) {
            EXPECT_EQ(root->file_head, row.disconnected ? nullptr : file_head);
            EXPECT_EQ(root->referenced_save_histories, row.disconnected ? nullptr : histories);
        }
    }
}

} // namespace
