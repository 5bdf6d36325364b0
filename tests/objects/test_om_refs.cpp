// Reference queries and attribute references on the booted object manager. Small object graphs
// are built through the pointer and tag stores; the expected answers come from the graph each
// test built (the order of the two-way references it made, the values it put in each slot, the
// classes it gave each object), walked in the class's own attribute order:
//  - referencing objects: listed, counted and visited newest first, one entry per back-pointer,
//    filtered by class, also past the 256-tag buffer;
//  - the pointer, tag and qn_tag walks over simple, fixed, two-dimensional and variable slots,
//    into subobjects or not, with the selection rules (null, tombstone, invalid, stubs, the own
//    tag) and the growth of the result by 10;
//  - replacing all pointers: one for one, back-pointers moved, refused whole when the list is
//    short, undone with the mark;
//  - OM_copy_ref between the four pairs of pointer and tag slots, its error texts, and stub
//    references with their version and save history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <torvo/bpm.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_refs.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/om_typed.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_class_internal.h"
#include "objects/core/om_stub_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;

constexpr int kInternalError = 65;

/* A schema on the booted world:
     thing (tagged)   p pointer, p2 and q2 two-way pointers, sub subobject pointer, ps two-way
                      pointer array (variable), pf pointer[4], m pointer[2][2], u u_pointer,
                      t two-way tag, ts two-way tag array (variable), tf tag[4], q qn_tag,
                      qs qn_tag[3], n int
     thing2           a subclass of thing
     part (subobject) pp two-way pointer, pt tag, pq qn_tag
     other (tagged)   o2 two-way pointer */
class Refs : public ::testing::Test {
protected:
    int thing = 0, thing2 = 0, part = 0, other = 0;
    int p = 0, p2 = 0, q2 = 0, sub = 0, ps = 0, pf = 0, m = 0, u = 0, t = 0, ts = 0, tf = 0, q = 0, qs = 0, n = 0;
    int pp = 0, pt = 0, pq = 0, o2 = 0;
    TAG_file_t *file = nullptr;
    OM_root_object_s *root = nullptr;

    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        auto *schema = OM_create_schema("refstest", 1);
        thing = OM_create_class(schema, OM_tagged_object_c, "thing");
        part = OM_create_class(schema, OM_subobject_c, "part");
        other = OM_create_class(schema, OM_tagged_object_c, "other");
        const int variable[] = {-1}, four[] = {4}, three[] = {3}, two_by_two[] = {2, 2};
        p = omtest::simple_attribute(thing, "p", OM_type_pointer);
        p2 = omtest::simple_attribute(thing, "p2", OM_type_pointer, OM_prop_two_way);
        q2 = omtest::simple_attribute(thing, "q2", OM_type_pointer, OM_prop_two_way);
        sub = omtest::simple_attribute(thing, "sub", OM_type_pointer, OM_prop_subobject);
        ps = OM_create_attribute(thing, "ps", OM_type_pointer, 1, variable, OM_prop_two_way, -1);
        pf = OM_create_attribute(thing, "pf", OM_type_pointer, 1, four, 0, -1);
        m = OM_create_attribute(thing, "m", OM_type_pointer, 2, two_by_two, 0, -1);
        u = omtest::simple_attribute(thing, "u", OM_type_u_pointer);
        t = omtest::simple_attribute(thing, "t", OM_type_tag, OM_prop_two_way);
        ts = OM_create_attribute(thing, "ts", OM_type_tag, 1, variable, OM_prop_two_way, -1);
        tf = OM_create_attribute(thing, "tf", OM_type_tag, 1, four, 0, -1);
        q = omtest::simple_attribute(thing, "q", OM_type_qn_tag);
        qs = OM_create_attribute(thing, "qs", OM_type_qn_tag, 1, three, 0, -1);
        n = omtest::simple_attribute(thing, "n", OM_type_int);
        pp = omtest::simple_attribute(part, "pp", OM_type_pointer, OM_prop_two_way);
        pt = omtest::simple_attribute(part, "pt", OM_type_tag);
        pq = omtest::simple_attribute(part, "pq", OM_type_qn_tag);
        o2 = omtest::simple_attribute(other, "o2", OM_type_pointer, OM_prop_two_way);
        thing2 = OM_create_class(schema, thing, "thing2");
        file = omtest::om_file("reference tests");
        root = OM_create_root_object(nullptr, file);
    }

    void *make(int cls, OM_root_object_s *in = nullptr)
    {
        void *o = OM_create_object(cls);
        OM_init_tagged_object(o, in ? in : root);
        return o;
    }
    void *make_part() { return OM_create_object(part); }
    static TAG_t tag(const void *o) { return OM_ask_object_tag(o); }
    int offset(int cls, int id) { return OM_ask_attribute_offset(cls, id); }
    OM_attribute_s *att(int cls, int id) { return OM_ask_attribute_p(cls, id); }

    /* The attribute ids of a class in its walk order (its flat attribute list). */
    static std::vector<int> walk_order(int cls)
    {
        std::vector<int> ids;
        const OM_pointer_vla_t *flat = OM_ask_class_of_class_id(cls)->flat_attributes;
        for (int i = 2; i < flat->number_of_elements; ++i)
            ids.push_back(static_cast<OM_attribute_t *>(const_cast<OM_pointer_vla_t *>(flat)->values()[i])->id);
        return ids;
    }

    static int dims(const void *o, int id)
    {
        return OM__n_dims(OM_ask_attribute_p(static_cast<const OM_object_t *>(o)->isa, id));
    }

    /* One reference slot as an object: a pointer, or a tag's object (null for tag 0). */
    static void *read_ref(const void *o, int id, int subscript)
    {
        const int count = dims(o, id);
        const int type = OM_ask_attribute_type(static_cast<const OM_object_t *>(o)->isa, id);
        if (type == OM_type_tag) {
            const TAG_t v = OM_ask_tag_elem(o, id, count, &subscript);
            return v ? TAG_ask_pointer_of_tag(v) : nullptr;
        }
        return OM_ask_pointer_elem(o, id, count, &subscript);
    }
    static void set_ref(void *o, int id, int subscript, void *value)
    {
        const int count = dims(o, id);
        const int type = OM_ask_attribute_type(static_cast<const OM_object_t *>(o)->isa, id);
        if (type == OM_type_tag)
            OM_set_tag_elem(o, id, value ? tag(value) : 0, count, &subscript);
        else
            OM_set_pointer_elem(o, id, value, count, &subscript);
    }

    /* An inter-file stub for a new tag of a file, the tag pointing at it. */
    static OM_stub_s *stub_in(TAG_file_t *f, uint32_t sub_file_id)
    {
        const TAG_t tg = TAG_create_tag_for_pointer(f, sub_file_id, 1, nullptr);
        OM_stub_s *s = OM__create_inter_file_stub(tg);
        TAG_set_tag_pointer(tg, s);
        return s;
    }
};

template <class T>
std::vector<T> take(int count, T *array)
{
    std::vector<T> v(array, array + (array ? count : 0));
    if (array)
        SM_free(array);
    return v;
}

/* The pointers an object holds, as OM_ask_all_pointer_references lists them. */
std::vector<void *> pointer_refs(void *object, int class_id, bool into)
{
    void **array = nullptr;
    const int count = OM_ask_all_pointer_references(object, &array, class_id, into);
    return take(count, array);
}

/* ---- referencing objects --------------------------------------------------------------------- */

struct Visited {
    std::vector<void *> objects;
    int stop_at = 0; /* answer true at this call (from 1), 0: never */
};
kv_logical visit_referencer(void *object, void *data)
{
    auto *v = static_cast<Visited *>(data);
    v->objects.push_back(object);
    return v->stop_at != 0 && int(v->objects.size()) == v->stop_at;
}

TEST_F(Refs, ReferencingObjectsAreTheBackPointersNewestFirstByClass)
{
    void *x = make(thing);
    void *a = make(thing), *b = make(other), *c = make(thing2), *e = make(thing);
    void *s = make_part();
    /* Which test classes each referencer is of (every one is a tagged object). */
    const std::map<void *, std::vector<int>> classes = {
        {a, {thing}}, {b, {other}}, {c, {thing2, thing}}, {e, {thing}}};

    std::vector<void *> made; /* two-way references in the order they were made */
    OM_set_pointer(a, p, x);  /* one-way: no back-pointer */
    OM_set_pointer(a, p2, x), made.push_back(a);
    OM_set_pointer(b, o2, x), made.push_back(b);
    OM_set_pointer(a, q2, x), made.push_back(a);
    void *twice[] = {x, x};
    OM_set_pointers(c, ps, 0, 2, twice), made.push_back(c), made.push_back(c);
    OM_set_pointer(e, sub, s);
    OM_set_pointer(s, pp, x), made.push_back(e); /* a subobject's reference names its owner */
    OM_set_tag(e, t, tag(x)), made.push_back(e);
    std::reverse(made.begin(), made.end());

    for (int cls : {thing, thing2, other, part, OM_object_c, OM_tagged_object_c}) {
        SCOPED_TRACE(cls);
        std::vector<void *> expected;
        for (void *r : made) {
            const auto &of = classes.at(r);
            const bool any = cls == OM_object_c || cls == OM_tagged_object_c;
            if (any || std::find(of.begin(), of.end(), cls) != of.end())
                expected.push_back(r);
        }
        int count = -1;
        void **array = reinterpret_cast<void **>(1);
        OM_ask_referencing_objects(x, cls, &count, &array);
        if (expected.empty()) {
            EXPECT_EQ(array, nullptr);
        }
        EXPECT_EQ(take(count, array), expected);
        EXPECT_EQ(OM_count_referencing_objects(x, cls), int(expected.size()));
        Visited v;
        EXPECT_FALSE(OM_for_all_referencing_objects(x, cls, visit_referencer, &v));
        EXPECT_EQ(v.objects, expected);
    }

    /* The visit stops at the first true answer. */
    Visited v;
    v.stop_at = 3;
    EXPECT_TRUE(OM_for_all_referencing_objects(x, OM_object_c, visit_referencer, &v));
    EXPECT_EQ(v.objects, std::vector<void *>(made.begin(), made.begin() + 3));
}

TEST_F(Refs, AnObjectNobodyRefersToHasNoReferencers)
{
    void *lonely = make(thing);
    void *referrer = make(thing);
    OM_set_pointer(referrer, p, lonely); /* one-way */
    void *untagged = make(thing);
    OM_clear_object_tag(untagged); /* has no tag now */
    for (void *x : {lonely, untagged}) {
        for (int cls : {thing, OM_object_c}) {
            int count = -1;
            void **array = reinterpret_cast<void **>(1);
            OM_ask_referencing_objects(x, cls, &count, &array);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(array, nullptr);
            EXPECT_EQ(OM_count_referencing_objects(x, cls), 0);
            Visited v;
            EXPECT_FALSE(OM_for_all_referencing_objects(x, cls, visit_referencer, &v));
            EXPECT_TRUE(v.objects.empty());
        }
    }
    EXPECT_EQ(OM_ask_object_tag_noalloc(untagged), 0u) << "a query gives no tag";
}

TEST_F(Refs, ManyReferencersGoPastTheTagBuffer)
{
    void *x = make(thing);
    std::vector<void *> things, others; /* newest first */
    for (int i = 0; i < 301; ++i) {
        void *r = make(i % 3 == 0 ? other : thing);
        OM_set_pointer(r, i % 3 == 0 ? o2 : p2, x);
        (i % 3 == 0 ? others : things).insert((i % 3 == 0 ? others : things).begin(), r);
    }
    EXPECT_EQ(OM_count_referencing_objects(x, OM_object_c), 301);
    EXPECT_EQ(OM_count_referencing_objects(x, thing), int(things.size()));
    EXPECT_EQ(OM_count_referencing_objects(x, other), int(others.size()));
    int count = 0;
    void **array = nullptr;
    OM_ask_referencing_objects(x, other, &count, &array);
    EXPECT_EQ(take(count, array), others);
}

/* ---- the attribute walks --------------------------------------------------------------------- */

/* A thing holding pointers of every shape, and the values put in each of its attributes. */
struct PointerGraph {
    void *o = nullptr, *s = nullptr, *stub = nullptr;
    std::map<int, std::vector<void *>> held, held_by_part;
    std::map<void *, std::vector<int>> classes; /* test classes of each object held */
};

class PointerWalk : public Refs {
protected:
    int not_an_object = 0;

    PointerGraph build()
    {
        PointerGraph g;
        g.o = make(thing);
        void *a = make(thing), *b = make(thing), *c = make(other), *d = make(thing2), *e = make(other),
             *f = make(thing), *h = make(thing), *k = make(other);
        g.s = make_part();
        void *tomb = OM_ask_tombstone();
        g.stub = stub_in(omtest::om_file("elsewhere"), 1);
        g.classes = {{a, {thing}}, {b, {thing}}, {c, {other}}, {d, {thing2, thing}}, {e, {other}},
                     {f, {thing}}, {h, {thing}}, {k, {other}}, {g.s, {part}}, {g.stub, {}}, {tomb, {}},
                     {g.o, {thing}}, {root, {}}};

        OM_set_pointer(g.o, p, a);
        OM_set_pointer(g.o, p2, b);
        OM_set_pointer(g.o, sub, g.s);
        void *fixed[] = {c, nullptr, tomb, a};
        OM_set_pointers(g.o, pf, 0, 4, fixed);
        /* pf[1] refers to a stub, as a loaded reference to another file does */
        OM__create_stub_reference(g.o, offset(thing, pf) + 8, static_cast<OM_stub_s *>(g.stub), 1, att(thing, pf),
                                  nullptr);
        fixed[1] = g.stub;
        void *variable[] = {d, e, b};
        OM_set_pointers(g.o, ps, 0, 3, variable);
        const int s01[] = {0, 1}, s10[] = {1, 0};
        OM_set_pointer_elem(g.o, m, f, 2, s01);
        OM_set_pointer_elem(g.o, m, k, 2, s10);
        OM_set_pointer(g.o, u, &not_an_object); /* never followed, never listed */
        OM_set_pointer(g.s, pp, h);
        g.held = {{p, {a}},
                  {p2, {b}},
                  {sub, {g.s}},
                  {pf, {fixed[0], fixed[1], fixed[2], fixed[3]}},
                  {ps, {d, e, b}},
                  {m, {nullptr, f, k, nullptr}},
                  {u, {&not_an_object}}};
        g.held_by_part = {{pp, {h}}};
        return g;
    }

    /* The pointers a walk should list: walk order, each value non-null, an object, not the
       tombstone, of the class (the stub only for OM_stub and its superclasses). */
    std::vector<void *> expected(const PointerGraph &g, int cls, bool into)
    {
        std::vector<void *> out;
        for (const auto &[id, v] : expected_slots(g, cls, into))
            out.push_back(v);
        return out;
    }

    /* The same with the attribute holding each value. */
    std::vector<std::pair<int, void *>> expected_slots(const PointerGraph &g, int cls, bool into)
    {
        const bool stubs_too = OM_is_subclass(OM_stub_c, cls) != 0;
        auto wanted = [&](void *v) {
            if (!v || v == OM_ask_tombstone() || v == &not_an_object)
                return false;
            if (v == g.stub)
                return stubs_too;
            if (!g.classes.count(v)) /* a header's word that is no object (a method descriptor) */
                return false;
            const auto &of = g.classes.at(v);
            return cls == OM_object_c || std::find(of.begin(), of.end(), cls) != of.end() ||
                   (cls == OM_tagged_object_c && v != g.s) || (cls == OM_subobject_c && v == g.s);
        };
        /* The values of an attribute: those the test put there, or for the attributes every
           object of the class has (its root object, a subobject's owner) the value read. */
        auto values_of = [&](void *object, int cls_id, int id, const std::map<int, std::vector<void *>> &held) {
            if (held.count(id))
                return held.at(id);
            const int type = OM_ask_attribute_type(cls_id, id);
            if (type != OM_type_pointer && type != OM_type_u_pointer)
                return std::vector<void *>{};
            return std::vector<void *>{OM_ask_pointer(object, id)};
        };
        std::vector<std::pair<int, void *>> out;
        for (int id : walk_order(thing)) {
            if (into && id == sub) {
                for (int pid : walk_order(part))
                    for (void *v : values_of(g.s, part, pid, g.held_by_part))
                        if (wanted(v))
                            out.emplace_back(pid, v);
                continue;
            }
            for (void *v : values_of(g.o, thing, id, g.held))
                if (wanted(v))
                    out.emplace_back(id, v);
        }
        return out;
    }
};

TEST_F(PointerWalk, ListsThePointersOfTheClassInWalkOrder)
{
    const PointerGraph g = build();
    for (bool into : {false, true}) {
        for (int cls : {OM_object_c, thing, thing2, other, part, OM_stub_c, OM_tagged_object_c, OM_subobject_c}) {
            SCOPED_TRACE(std::string(into ? "into subobjects, class " : "class ") + std::to_string(cls));
            void **array = reinterpret_cast<void **>(1);
            const int count = OM_ask_all_pointer_references(g.o, &array, cls, into);
            const std::vector<void *> want = expected(g, cls, into);
            if (want.empty()) {
                EXPECT_EQ(array, nullptr);
            }
            EXPECT_EQ(take(count, array), want);
        }
    }
}

TEST_F(Refs, CollectedArraysGrowByTen)
{
    const struct {
        int values;
        int capacity;
    } rows[] = {{0, 0}, {1, 10}, {9, 10}, {10, 20}, {19, 20}, {20, 30}, {25, 30}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.values);
        void *o = make(thing);
        std::vector<void *> targets;
        for (int i = 0; i < r.values; ++i)
            targets.push_back(make(other));
        if (r.values)
            OM_set_pointers(o, ps, 0, r.values, targets.data());
        void **array = nullptr;
        const int count = OM_ask_all_pointer_references(o, &array, other, false);
        EXPECT_EQ(count, r.values);
        EXPECT_EQ(SM_length(array), r.capacity * int(sizeof(void *)));
        EXPECT_EQ(take(count, array), targets);
    }
}

TEST_F(Refs, TagAndQnTagWalksListNonZeroValuesButNotTheOwnTag)
{
    void *o = make(thing);
    void *a = make(thing), *b = make(other), *c = make(thing), *d = make(other), *g = make(thing);
    void *s = make_part();
    ASSERT_NE(tag(o), 0u); /* the object has a tag of its own, never listed */
    OM_set_pointer(o, sub, s);
    OM_set_tag(o, t, tag(a));
    const TAG_t variable[] = {tag(b), 0, tag(c)}, fixed[] = {0, tag(d), 0, tag(a)};
    OM_set_tags(o, ts, 0, 3, variable);
    OM_set_tags(o, tf, 0, 4, fixed);
    OM_set_tag(s, pt, tag(g));
    OM_set_qn_tag(o, q, -7);
    const int32_t qvalues[] = {0, 5, 9};
    OM_set_qn_tags(o, qs, 0, 3, qvalues);
    OM_set_qn_tag(s, pq, 11);

    const std::map<int, std::vector<uint32_t>> tags = {
        {t, {tag(a)}}, {ts, {variable, variable + 3}}, {tf, {fixed, fixed + 4}}, {pt, {tag(g)}}};
    const std::map<int, std::vector<uint32_t>> qn_tags = {{q, {uint32_t(-7)}}, {qs, {0, 5, 9}}, {pq, {11}}};
    auto expected = [&](const std::map<int, std::vector<uint32_t>> &held, bool into) {
        std::vector<uint32_t> out;
        for (int id : walk_order(thing)) {
            std::vector<int> ids{id};
            if (id == sub)
                ids = into ? walk_order(part) : std::vector<int>{};
            for (int k : ids)
                if (held.count(k))
                    for (uint32_t v : held.at(k))
                        if (v)
                            out.push_back(v);
        }
        return out;
    };
    for (bool into : {false, true}) {
        SCOPED_TRACE(into);
        TAG_t *tag_array = nullptr;
        int count = OM_ask_all_tag_references(o, &tag_array, into);
        EXPECT_EQ(take(count, tag_array), expected(tags, into));
        int32_t *qn_array = nullptr;
        count = OM_ask_all_qn_tag_references(o, &qn_array, into);
        std::vector<uint32_t> got;
        for (int32_t v : take(count, qn_array))
            got.push_back(uint32_t(v));
        EXPECT_EQ(got, expected(qn_tags, into));
    }
    /* Nothing at all: null arrays. */
    void *empty = make(thing);
    TAG_t *none = reinterpret_cast<TAG_t *>(1);
    EXPECT_EQ(OM_ask_all_tag_references(empty, &none, true), 0);
    EXPECT_EQ(none, nullptr);
    int32_t *no_qn = reinterpret_cast<int32_t *>(1);
    EXPECT_EQ(OM_ask_all_qn_tag_references(empty, &no_qn, true), 0);
    EXPECT_EQ(no_qn, nullptr);
}

/* ---- replacing all pointers ------------------------------------------------------------------ */

TEST_F(PointerWalk, SetAllPointersWritesBackAMappedListOneForOne)
{
    const PointerGraph g = build();
    for (bool into : {false, true}) {
        SCOPED_TRACE(into);
        const std::vector<void *> before = pointer_refs(g.o, thing, into);
        /* The slots of the values, from the graph as built (the walk may replace a subobject's
           owner word too). */
        const auto slots = expected_slots(g, thing, into);
        ASSERT_EQ(before, expected(g, thing, into));
        std::vector<void *> mapped;
        for (size_t i = 0; i < before.size(); ++i) {
            mapped.push_back(make(i % 2 ? thing2 : thing));
            tag(mapped.back());
        }
        /* Back-pointers from the walked objects: o and, inside it, its subobject. */
        auto references = [&](void *value) {
            return BPM_count_references_p(g.o, tag(value)) + BPM_count_references_p(g.s, tag(value));
        };
        std::map<void *, int> refs_before;
        for (void *v : before)
            refs_before[v] = references(v);

        const int mark = OM_place_undo_mark();
        OM_set_all_pointer_references(g.o, mapped.data(), int(mapped.size()), thing, into);
        EXPECT_EQ(pointer_refs(g.o, thing, into), mapped);
        /* Values of two-way slots (p2, ps and the part's pp) moved their back-pointers. */
        for (size_t i = 0; i < slots.size(); ++i) {
            const bool two_way = slots[i].first == p2 || slots[i].first == ps || slots[i].first == pp;
            EXPECT_EQ(references(mapped[i]), two_way ? 1 : 0)
                << i << ": " << OM_ask_attribute_name(slots[i].first);
        }
        for (void *v : before)
            EXPECT_EQ(references(v), 0) << "old values keep no back-pointer from the object";

        OM_undo(mark);
        EXPECT_EQ(pointer_refs(g.o, thing, into), before);
        for (void *v : before)
            EXPECT_EQ(references(v), refs_before[v]);
        for (void *v : mapped)
            EXPECT_EQ(references(v), 0);
    }
}

TEST_F(PointerWalk, SetAllPointersRefusesBeforeWritingAndIgnoresExtraValues)
{
    const PointerGraph g = build();
    const std::vector<void *> before = pointer_refs(g.o, thing, true);
    const std::vector<void *> all_before = pointer_refs(g.o, OM_object_c, true);
    const int k = int(before.size());
    std::vector<void *> mapped;
    for (int i = 0; i < k + 2; ++i)
        mapped.push_back(make(thing));

    const kvtest::Raised r = raised([&] { OM_set_all_pointer_references(g.o, mapped.data(), k - 1, thing, true); });
    EXPECT_EQ(r.code, kInternalError);
    EXPECT_NE(r.message.find("Too many pointers - can only set " + std::to_string(k - 1)), std::string::npos)
        << r.message;
    EXPECT_EQ(pointer_refs(g.o, thing, true), before) << "nothing written";

    if (MACH__checking_level > 0) {
        /* With checking on, a stub is neither replaced (the class filter takes in the stub in
           pf[1]) nor stored. */
        ASSERT_NE(std::find(all_before.begin(), all_before.end(), g.stub), all_before.end());
        std::vector<void *> nulls(all_before.size(), nullptr);
        const kvtest::Raised old_stub = raised(
            [&] { OM_set_all_pointer_references(g.o, nulls.data(), int(nulls.size()), OM_object_c, true); });
        EXPECT_EQ(old_stub.code, kInternalError);
        EXPECT_NE(old_stub.message.find("old value &"), std::string::npos) << old_stub.message;
        std::vector<void *> with_stub(mapped.begin(), mapped.begin() + k);
        with_stub[k - 1] = g.stub;
        const kvtest::Raised new_stub =
            raised([&] { OM_set_all_pointer_references(g.o, with_stub.data(), k, thing, true); });
        EXPECT_EQ(new_stub.code, kInternalError);
        EXPECT_NE(new_stub.message.find("new value &"), std::string::npos) << new_stub.message;
        EXPECT_EQ(pointer_refs(g.o, OM_object_c, true), all_before) << "nothing written";
    }

    OM_set_all_pointer_references(g.o, mapped.data(), 0, thing, true);
    EXPECT_EQ(pointer_refs(g.o, thing, true), before) << "count 0";

    OM_set_all_pointer_references(g.o, mapped.data(), k + 2, thing, true);
    EXPECT_EQ(pointer_refs(g.o, thing, true), std::vector<void *>(mapped.begin(), mapped.begin() + k));
}

/* ---- copying one reference ------------------------------------------------------------------- */

TEST_F(Refs, CopyRefConvertsBetweenPointerAndTagSlots)
{
    const struct {
        const char *what;
        int from, from_sub, to, to_sub;
        bool from_null;
    } rows[] = {
        {"pointer to pointer", p2, 0, q2, 0, false},  {"pointer to tag", p2, 0, t, 0, false},
        {"tag to pointer", t, 0, p2, 0, false},       {"tag to tag", t, 0, t, 0, false},
        {"pointer array to tag array", ps, 1, ts, 0, false},
        {"fixed array to pointer array", pf, 3, ps, 1, false},
        {"tag array to fixed tag array", ts, 1, tf, 2, false},
        {"null pointer to tag", p, 0, t, 0, true},    {"tag 0 to pointer", t, 0, p2, 0, true},
        {"null to pointer array", pf, 0, ps, 0, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        void *from = make(thing), *to = make(thing);
        void *value = make(other), *old = make(other), *filler = make(thing);
        /* Arrays of length 2 everywhere, filled with another object. */
        void *two[] = {filler, filler};
        OM_set_pointers(from, ps, 0, 2, two);
        OM_set_pointers(to, ps, 0, 2, two);
        const TAG_t two_tags[] = {tag(filler), tag(filler)};
        OM_set_tags(from, ts, 0, 2, two_tags);
        OM_set_tags(to, ts, 0, 2, two_tags);
        set_ref(from, r.from, r.from_sub, r.from_null ? nullptr : value);
        set_ref(to, r.to, r.to_sub, old);
        const bool two_way = (OM_ask_attribute_properties(thing, r.to) & OM_prop_two_way) != 0;
        const int old_refs = BPM_count_references_p(to, tag(old));

        OM_copy_ref(from, r.from, r.from_sub, to, to, r.to, r.to_sub);
        void *expected = r.from_null ? nullptr : value;
        EXPECT_EQ(read_ref(to, r.to, r.to_sub), expected);
        EXPECT_EQ(read_ref(from, r.from, r.from_sub), expected) << "the from-slot stays";
        if (OM_ask_attribute_type(thing, r.to) == OM_type_tag && r.from_null) {
            int s = r.to_sub;
            EXPECT_EQ(OM_ask_tag_elem(to, r.to, dims(to, r.to), &s), 0u);
        }
        EXPECT_EQ(BPM_count_references_p(to, tag(old)), two_way ? old_refs - 1 : old_refs);
        EXPECT_EQ(BPM_count_references_p(to, tag(value)), two_way && !r.from_null ? 1 : 0);
    }
}

TEST_F(Refs, CopyRefRefusesWrongAttributesAndSubscripts)
{
    void *a = make(thing), *b = make(thing), *x = make(other);
    void *two[] = {x, x};
    OM_set_pointers(a, ps, 0, 2, two);
    OM_set_pointers(b, ps, 0, 2, two);
    const omtest::ExpectedError cases[] = {
        {"from attribute not in class", [&] { OM_copy_ref(x, p, 0, b, b, p, 0); }, 580001,
         "'from' attribute \"p\" not in class \"other\""},
        {"to attribute not in class", [&] { OM_copy_ref(a, p, 0, x, x, t, 0); }, 580001,
         "'to' attribute \"t\" not in class \"other\""},
        {"from int", [&] { OM_copy_ref(a, n, 0, b, b, p, 0); }, 580069,
         "'from' attribute \"n\" is not of pointer or tag type"},
        {"to u_pointer", [&] { OM_copy_ref(a, p, 0, b, b, u, 0); }, 580069,
         "'to' attribute \"u\" is not of pointer or tag type"},
        {"from qn_tag", [&] { OM_copy_ref(a, q, 0, b, b, p, 0); }, 580069,
         "'from' attribute \"q\" is not of pointer or tag type"},
        {"from simple subscript", [&] { OM_copy_ref(a, p, 1, b, b, p, 0); }, 580009,
         "'from' subscript must be zero for attribute \"p\""},
        {"to simple subscript", [&] { OM_copy_ref(a, p, 0, b, b, t, -1); }, 580009,
         "'to' subscript must be zero for attribute \"t\""},
        {"from fixed past the end", [&] { OM_copy_ref(a, pf, 4, b, b, p, 0); }, 580009,
         "4 out of range 0..3 for 'from' attribute \"pf\""},
        {"to variable past the end", [&] { OM_copy_ref(a, p, 0, b, b, ps, 2); }, 580009,
         "2 out of range 0..1 for 'to' attribute \"ps\""},
        {"to empty variable", [&] { OM_copy_ref(a, p, 0, b, b, ts, 0); }, 580009,
         "0 out of range 0..-1 for 'to' attribute \"ts\""},
        {"from negative", [&] { OM_copy_ref(a, tf, -1, b, b, p, 0); }, 580009,
         "-1 out of range 0..3 for 'from' attribute \"tf\""},
        {"two dimensions", [&] { OM_copy_ref(a, m, 0, b, b, p, 0); }, 580056,
         "Attribute \"m\" is not a one dimensional array"},
    };
    omtest::expect_errors(cases);
    EXPECT_EQ(OM_ask_pointer(b, p), nullptr);
}

TEST_F(Refs, CopyRefOfAStubGivesTheToSlotItsOwnStubReference)
{
    TAG_file_t *far_file = omtest::om_file("far file");
    OM_stub_s *stub = stub_in(far_file, 7);
    const TAG_t stub_tag = stub->tag;
    /* The history of the far file in the referencing root, in another root (its own copy), and a
       third root that knows nothing of it. */
    auto *model = static_cast<OM_file_history_s *>(OM_create_object(OM_file_history_c));
    OM_set_pointer(model, ATT_file_id, far_file);
    OM_file_history_s *h = OM__copy_file_history(root, model, far_file);
    OM_root_object_s *other_root = OM_create_root_object(nullptr, omtest::om_file("other root"));
    OM_file_history_s *other_h = OM__copy_file_history(other_root, model, far_file);
    OM_root_object_s *bare_root = OM_create_root_object(nullptr, omtest::om_file("bare root"));
    void *in_root = make(thing), *in_other = make(thing, other_root), *in_bare = make(thing, bare_root);

    const struct {
        const char *what;
        bool with_history;
        void *destination;
        int version;
        OM_file_history_s *history;
    } rows[] = {
        {"same history", true, in_root, 3, h},
        {"the destination's own history", true, in_other, 0, other_h},
        {"no history in the destination", true, in_bare, 0, nullptr},
        {"reference without history", false, in_bare, 3, nullptr},
    };
    for (int to_id : {p2, t}) {
        for (const auto &r : rows) {
            SCOPED_TRACE(std::string(r.what) + (to_id == t ? ", tag slot" : ", pointer slot"));
            void *from = make(thing), *to = make(thing);
            OM__create_stub_reference(from, offset(thing, p), stub, 3, att(thing, p), r.with_history ? h : nullptr);
            OM_copy_ref(from, p, 0, r.destination, to, to_id, 0);
            const OM_stub_reference_s *made = OM__find_stub_reference(stub, to, offset(thing, to_id));
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->version, r.version);
            EXPECT_EQ(made->file_ref_history, r.history);
            if (to_id == t)
                EXPECT_EQ(OM_ask_tag(to, t), stub_tag);
            else
                EXPECT_EQ(OM_ask_pointer(to, p2), static_cast<void *>(stub));
            EXPECT_EQ(BPM_count_references_p(to, stub_tag), 1) << "two-way to the stub's tag";
            EXPECT_NE(OM__find_stub_reference(stub, from, offset(thing, p)), nullptr) << "the from-slot keeps its own";
        }
    }

    /* A slot copied onto itself keeps its stub reference. */
    void *self = make(thing);
    OM__create_stub_reference(self, offset(thing, t), stub, 2, att(thing, t), h);
    OM_copy_ref(self, t, 0, self, self, t, 0);
    EXPECT_EQ(OM_ask_tag(self, t), stub_tag);
    const OM_stub_reference_s *kept = OM__find_stub_reference(stub, self, offset(thing, t));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->version, 2);

    /* A to-slot that referred to a stub gives up its stub reference. */
    void *from = make(thing), *to = make(thing), *value = make(thing);
    OM_set_pointer(from, p, value);
    OM__create_stub_reference(to, offset(thing, p), stub, 1, att(thing, p), nullptr);
    OM_copy_ref(from, p, 0, to, to, p, 0);
    EXPECT_EQ(OM_ask_pointer(to, p), value);
    EXPECT_EQ(OM__find_stub_reference(stub, to, offset(thing, p)), nullptr);
}

} // namespace
