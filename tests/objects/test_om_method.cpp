// Class descriptors of methodic objects on the booted world: filling a class's tables from its
// superclass's, their saving in the undo journal, and the collection of cascading methods,
// checked against a C++ virtual chain of the same classes. Graph traversal over objects of a
// test class, checked against the graph the test builds.
//
// The tests install tables of their own on four meta classes of one superclass chain:
// OM_methodic_object <- OM_storable_object <- OM_tagged_object <- OM_class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include <torvo/bpm.h>
#include <torvo/callback.h>
#include <torvo/mach.h>
#include <torvo/tag.h>
#include <torvo/om.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_method.h>
#include <torvo/om_rog.h>
#include <torvo/om_access.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"
#include "objects/access/om_access_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using Word = OM_descriptor_word_t;

constexpr int kInternalError = 65;
constexpr int W = int(sizeof(Word));

/* One class's five tables; the creator table is absent as for the meta classes. */
struct Tables {
    Word pub[OM_PUBLIC_DESCRIPTOR_WORDS] = {};
    Word prot[OM_PROTECTED_DESCRIPTOR_WORDS] = {};
    Word priv[OM_PRIVATE_DESCRIPTOR_WORDS] = {};
    Word init[OM_INITIALISER_DESCRIPTOR_WORDS] = {};

    void fill(int class_id, int superclass_id)
    {
        OM_init_class_descriptor(class_id, superclass_id, int(sizeof pub), pub, int(sizeof prot), prot,
                                 int(sizeof priv), priv, int(sizeof init), init, 0, nullptr);
    }
};

/* The order in which implementations ran. */
std::vector<int> ran;
void impl_methodic(void *) { ran.push_back(0); }
void impl_storable(void *) { ran.push_back(1); }
void impl_class(void *) { ran.push_back(3); }
void other_slot(void *) {}

Word fn_word(void (*f)(void *)) { return reinterpret_cast<Word>(f); }

/* The same chain as C++ classes: an override runs its own part, then the base's (up) or the
   base's, then its own (down); OM_tagged_object overrides nothing. */
struct Methodic {
    virtual ~Methodic() = default;
    virtual void up(std::vector<int> &v) { v.push_back(0); }
    virtual void down(std::vector<int> &v) { v.push_back(0); }
};
struct Storable : Methodic {
    void up(std::vector<int> &v) override { v.push_back(1); Methodic::up(v); }
    void down(std::vector<int> &v) override { Methodic::down(v); v.push_back(1); }
};
struct Tagged : Storable {};
struct Class : Tagged {
    void up(std::vector<int> &v) override { v.push_back(3); Tagged::up(v); }
    void down(std::vector<int> &v) override { Tagged::down(v); v.push_back(3); }
};

/* The four classes' tables, filled in class order with the private destroy implementation
   (slot 5) overridden by OM_methodic_object, OM_storable_object and OM_class. */
struct Chain {
    Tables m, s, t, c;
    void build()
    {
        m.fill(OM_methodic_object_c, OM_object_c);
        m.priv[5] = fn_word(impl_methodic);
        m.pub[9] = fn_word(other_slot);
        s.fill(OM_storable_object_c, OM_methodic_object_c);
        s.priv[5] = fn_word(impl_storable);
        t.fill(OM_tagged_object_c, OM_storable_object_c);
        c.fill(OM_class_c, OM_tagged_object_c);
        c.priv[5] = fn_word(impl_class);
    }
};

std::vector<int> run_cascade(Word *start, int top, bool up)
{
    int n = 0;
    OM_method_fn_t *fns = nullptr;
    OM_init_cascading_method(start, 5 * W, 5 * W, top, up, &n, &fns);
    ran.clear();
    for (int i = 0; i < n; ++i)
        reinterpret_cast<void (*)(void *)>(fns[i])(nullptr);
    return ran;
}

class Descriptors : public ::testing::Test {
  protected:
    /* The boot installs the meta classes' own tables; these tests install theirs instead. */
    void SetUp() override
    {
        SYS_init_basics(); /* reads the checking level */
        OM_init_module();
        for (int id : {OM_methodic_object_c, OM_storable_object_c, OM_tagged_object_c, OM_class_c})
            OM_class_index[id]->class_descriptor = nullptr;
    }
};

TEST_F(Descriptors, FillCopiesTheSuperclassAndWritesTheHeaders)
{
    static Chain ch;
    ch.build();
    const Tables &m = ch.m, &s = ch.s;
    const struct {
        const Tables *t;
        int id;
        const Word *super;
    } rows[] = {{&m, OM_methodic_object_c, nullptr}, {&s, OM_storable_object_c, m.pub}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.id);
        const Tables &t = *r.t;
        EXPECT_EQ(reinterpret_cast<intptr_t>(t.pub[0]), OM_PUBLIC_DESCRIPTOR_WORDS * W);
        EXPECT_EQ(OM_ask_class_of_descriptor(t.pub), r.id);
        EXPECT_EQ(t.pub[2], r.super);
        EXPECT_EQ(t.pub[3], t.pub);
        EXPECT_EQ(t.pub[4], t.prot);
        EXPECT_EQ(t.pub[5], t.priv);
        EXPECT_EQ(t.pub[6], t.init);
        EXPECT_EQ(t.pub[7], nullptr);
        EXPECT_EQ(reinterpret_cast<intptr_t>(t.prot[0]), OM_PROTECTED_DESCRIPTOR_WORDS * W);
        EXPECT_EQ(reinterpret_cast<intptr_t>(t.priv[0]), OM_PRIVATE_DESCRIPTOR_WORDS * W);
        EXPECT_EQ(reinterpret_cast<intptr_t>(t.init[0]), OM_INITIALISER_DESCRIPTOR_WORDS * W);
        for (const Word *sub : {t.prot, t.priv, t.init})
            EXPECT_EQ(sub[1], t.pub);
        EXPECT_EQ(OM_ask_class_descriptor(r.id), t.pub);
    }
    /* The superclass's slots were copied (set before the subclass was filled); overrides of the
       subclass stay its own. */
    EXPECT_EQ(s.pub[9], fn_word(other_slot));
    EXPECT_EQ(ch.t.priv[5], fn_word(impl_storable));
    EXPECT_EQ(ch.c.priv[5], fn_word(impl_class));
    EXPECT_EQ(m.priv[5], fn_word(impl_methodic));

    Word super = nullptr;
    OM_ask_super_descriptor(OM_class_c, &super);
    EXPECT_EQ(super, ch.t.pub);
}

TEST_F(Descriptors, GoingBackInTheJournalEmptiesTheTablesAndCascades)
{
    static Tables m, s;
    static int n = 0;
    static OM_method_fn_t *fns = nullptr;
    const UNDO_markpoint mark = UNDO_set_markpoint();
    m.fill(OM_methodic_object_c, OM_object_c);
    m.priv[5] = fn_word(impl_methodic);
    s.fill(OM_storable_object_c, OM_methodic_object_c);
    OM_init_cascading_method(s.pub, 5 * W, 5 * W, OM_methodic_object_c, true, &n, &fns);
    ASSERT_EQ(n, 1);
    UNDO_fn_t responsible = nullptr;
    intptr_t reason = 0;
    ASSERT_EQ(UNDO_to_markpoint(mark, &responsible, &reason), 0);
    /* Only the header and copy writes were saved by the module; the slot write after the fill
       is the test's own, so compare everything the module wrote. */
    for (const Word *t : {s.pub, s.prot, s.priv, s.init, m.prot, m.priv, m.init})
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(t[i], nullptr);
    EXPECT_EQ(s.pub[3], nullptr);
    EXPECT_EQ(s.priv[5], nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(fns, nullptr);
}

TEST_F(Descriptors, CascadesFollowTheVirtualChain)
{
    static Chain ch;
    ch.build();
    struct Row {
        Word *start;
        Methodic *oracle;
        bool up;
    };
    Storable storable;
    Tagged tagged;
    Class cls;
    const Row rows[] = {{ch.c.pub, &cls, true},     {ch.c.pub, &cls, false},    {ch.t.pub, &tagged, true},
                        {ch.t.pub, &tagged, false}, {ch.s.pub, &storable, true}, {ch.s.pub, &storable, false}};
    for (const Row &r : rows) {
        std::vector<int> want;
        r.up ? r.oracle->up(want) : r.oracle->down(want);
        EXPECT_EQ(run_cascade(r.start, OM_methodic_object_c, r.up), want) << "up " << r.up;
    }
    /* A top class below OM_methodic_object ends the walk there. */
    EXPECT_EQ(run_cascade(ch.c.pub, OM_storable_object_c, true), (std::vector<int>{3, 1}));
    EXPECT_EQ(run_cascade(ch.c.pub, OM_class_c, false), (std::vector<int>{3}));
}

TEST_F(Descriptors, Errors)
{
    static Tables m, s;
    static Word small[8] = {};
    m.fill(OM_methodic_object_c, OM_object_c);
    /* A subclass table smaller than its superclass's is refused before anything is copied. */
    kvtest::Raised r = raised([] {
        OM_init_class_descriptor(OM_storable_object_c, OM_methodic_object_c, int(sizeof small), small,
                                 int(sizeof s.prot), s.prot, int(sizeof s.priv), s.priv, int(sizeof s.init),
                                 s.init, 0, nullptr);
    });
    EXPECT_EQ(r.code, kInternalError);
    for (Word w : small)
        EXPECT_EQ(w, nullptr);
    EXPECT_EQ(raised([] { OM_set_class_descriptor(9999, m.pub); }).code, 580039);
    if (MACH__checking_level > 0) {
        r = raised([] { s.fill(OM_storable_object_c, OM_class_c); });
        EXPECT_EQ(r.code, kInternalError);
        EXPECT_NE(r.message.find("OM_is_subclass(class_id, superclass_id)"), std::string::npos) << r.message;
        r = raised([] { OM_set_class_descriptor(OM_methodic_object_c, s.pub); });
        EXPECT_NE(r.message.find("class_descriptor == NULL"), std::string::npos) << r.message;
        r = raised([] { OM_set_class_descriptor(OM_string_c, s.pub); });
        EXPECT_EQ(r.code, kInternalError);
        int n = 1;
        OM_method_fn_t *fns = nullptr;
        r = raised([&] { OM_init_cascading_method(m.pub, 5 * W, 5 * W, OM_methodic_object_c, true, &n, &fns); });
        EXPECT_NE(r.message.find("*n_functions == 0"), std::string::npos) << r.message;
    }
}

/* Persistent storage blocks in use. */
long persistent_blocks()
{
    SM_statistics_t st;
    SM_ask_statistics(&st);
    return long(st.persistent_allocs) - long(st.persistent_frees);
}

/* ---- traversal ---------------------------------------------------------------------------------- */

/* node: plain pointers a and b, a pointer "hidden" with the transient property, an owned pointer
   array "kids" (also transient) and a tag slot "named". */
class Traversal : public ::testing::Test {
  protected:
    OM_schema_t *schema = nullptr;
    int node = 0, att_a = 0, att_b = 0, att_hidden = 0, att_kids = 0, att_named = 0;

    void SetUp() override
    {
        SYS_init_basics(); /* reads the checking level */
        OM_init_module();
        static const int kOwned[] = {-1};
        schema = OM_create_schema("walks", 1);
        node = OM_create_class(schema, OM_object_c, "node");
        att_a = OM_create_attribute(node, "a", OM_type_pointer, 0, nullptr, 0, -1);
        att_b = OM_create_attribute(node, "b", OM_type_pointer, 0, nullptr, 0, -1);
        att_hidden = OM_create_attribute(node, "hidden", OM_type_pointer, 0, nullptr, OM_prop_transient, -1);
        att_kids = OM_create_attribute(node, "kids", OM_type_pointer, 1, kOwned, OM_prop_transient, -1);
        att_named = OM_create_attribute(node, "named", OM_type_tag, 0, nullptr, 0, -1);
    }
    void TearDown() override
    {
        for (void *o : marked)
            static_cast<OM_object_t *>(o)->om_flags &= uint16_t(~OM_visit_flag);
        OM__number_of_traversal_marks -= int(marked.size());
    }

    template <class T>
    void put(void *object, int attribute_id, T value)
    {
        OM__log_for_write(object);
        std::memcpy(static_cast<char *>(object) + OM_ask_attribute_offset(node, attribute_id), &value, sizeof value);
    }
    void *make() { return OM_create_object(node); }
    /* The kids array of n new nodes. */
    std::vector<void *> give_kids(void *holder, int n)
    {
        OM_set_array_length(holder, att_kids, n, 0, nullptr);
        void *vla;
        std::memcpy(&vla, static_cast<char *>(holder) + OM_ask_attribute_offset(node, att_kids), sizeof vla);
        std::vector<void *> kids;
        for (int i = 0; i < n; ++i) {
            kids.push_back(make());
            OM__log_for_write(vla);
            static_cast<OM_pointer_vla_t *>(vla)->values()[i] = kids.back();
        }
        return kids;
    }

    /* The usual visit function: marks an object the first time, stops at marked ones; counts
       every call and remembers the nodes it marked. */
    static inline int calls = 0;
    static inline std::vector<void *> marked;
    static inline int node_class = 0;
    static kv_logical mark(void *object, void *)
    {
        ++calls;
        auto *o = static_cast<OM_object_t *>(object);
        if (o->om_flags & OM_visit_flag)
            return true;
        o->om_flags |= OM_visit_flag;
        ++OM__number_of_traversal_marks;
        marked.push_back(object);
        return false;
    }
    std::set<void *> walk(void *start, int mask)
    {
        calls = 0;
        marked.clear();
        node_class = node;
        OM_traverse(start, mark, mask, nullptr);
        std::set<void *> nodes;
        for (void *o : marked)
            if (static_cast<OM_object_t *>(o)->isa == node)
                nodes.insert(o);
        return nodes;
    }
};

TEST_F(Traversal, ReachesEachObjectOnceThroughCyclesAndMasks)
{
    void *r = make(), *x = make(), *y = make(), *h = make();
    put(r, att_a, x);
    put(r, att_b, y);
    put(x, att_a, y);
    put(y, att_a, r); /* a cycle back to the start */
    put(y, att_hidden, h);
    put(x, att_named, OM_ask_object_tag(schema)); /* a tag slot: never followed */
    EXPECT_EQ(walk(r, 0), (std::set<void *>{r, x, y, h}));
    /* References met: r itself, r.a, r.b, x.a, y.a, y.hidden. */
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(marked.size(), 4u) << "the schema behind the tag slot was visited";
    TearDown();
    /* A mask meeting the hidden attribute's properties keeps its target out. */
    EXPECT_EQ(walk(r, OM_prop_transient), (std::set<void *>{r, x, y}));
    EXPECT_EQ(calls, 5);
    TearDown();
    EXPECT_TRUE(OM_validate_traversal());

    /* A visit function that stops at the start makes no further call. */
    calls = 0;
    OM_traverse(r, [](void *, void *) -> kv_logical { ++calls; return true; }, 0, nullptr);
    EXPECT_EQ(calls, 1);
    calls = 0;
    OM_traverse(nullptr, mark, 0, nullptr);
    EXPECT_EQ(calls, 0);
}

TEST_F(Traversal, OwnedArraysAreEnteredWhateverTheMaskAndDeepGraphsNeedNoRecursion)
{
    /* 3000 kids in one owned array (three chunks pending at once), each kid heading a chain. */
    void *r = make();
    std::vector<void *> kids = give_kids(r, 3000);
    std::set<void *> want{r};
    want.insert(kids.begin(), kids.end());
    void *tail = kids[0];
    for (int i = 0; i < 3000; ++i) { /* a chain of 3000 hanging off the first kid */
        void *n = make();
        put(tail, att_b, n);
        want.insert(n);
        tail = n;
    }
    const int before = persistent_blocks();
    EXPECT_EQ(walk(r, OM_prop_transient), want);
    EXPECT_EQ(persistent_blocks(), before);
    TearDown();
}

TEST_F(Traversal, ErrorsAndRecovery)
{
    void *r = make(), *x = make();
    put(r, att_a, x);
    int stack_word = 0;
    EXPECT_EQ(raised([&] { OM_traverse(&stack_word, mark, 0, nullptr); }).code, 580015);

    /* A visit function raising half way: the error passes, the chunks are freed and the marks
       stay until recovery clears them. */
    const int before = persistent_blocks();
    marked.clear();
    kvtest::Raised e = raised([&] {
        OM_traverse(r, [](void *o, void *d) -> kv_logical {
            if (o == d)
                KV_RAISE(580504, "visit failed");
            return mark(o, nullptr);
        }, 0, x);
    });
    EXPECT_EQ(e.code, 580504);
    EXPECT_EQ(persistent_blocks(), before);
    EXPECT_EQ(OM__number_of_traversal_marks, 1);
    EXPECT_FALSE(OM_validate_traversal());
    OM_recover_from_traversal_fail(false);
    EXPECT_TRUE(OM_validate_traversal());
    EXPECT_EQ(static_cast<OM_object_t *>(r)->om_flags & OM_visit_flag, 0);
    marked.clear();

    /* Marks counted that no object carries: a note when quiet, else 580504. */
    OM__number_of_traversal_marks = 7;
    EXPECT_EQ(raised([] { OM_recover_from_traversal_fail(true); }).code, 0);
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
    OM__number_of_traversal_marks = 7;
    e = raised([] { OM_recover_from_traversal_fail(false); });
    EXPECT_EQ(e.code, 580504);
    EXPECT_NE(e.message.find("resetting 7 outstanding marks, data may be corrupt"), std::string::npos) << e.message;
    EXPECT_EQ(OM__number_of_traversal_marks, 0);
}

} // namespace

/* ---- the meta classes' descriptors ------------------------------------------------------------- */

class MetaMethods : public ::testing::Test {
  protected:
    int note = 0;
    void SetUp() override
    {
        SYS_init_basics(); /* reads the checking level */
        OM_init_module();
        OM_schema_t *schema = OM_create_schema("method_schema", 1);
        note = OM_create_class(schema, OM_tagged_object_c, "note");
        OM_create_attribute(note, "text", OM_type_int, 0, nullptr, 0, -1);
    }
    static Word *pub_of(const void *object)
    {
        return static_cast<Word *>(static_cast<const OM_storable_head_t *>(object)->om_method_descriptor);
    }
};

TEST_F(MetaMethods, MetaTablesAreInheritedAndObjectsCarryThem)
{
    Word *m = OM_ask_class_descriptor(OM_methodic_object_c);
    Word *t = OM_ask_class_descriptor(OM_tagged_object_c);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(reinterpret_cast<intptr_t>(m[0]), OM_PUBLIC_DESCRIPTOR_WORDS * W);
    EXPECT_EQ(m[2], nullptr);
    EXPECT_EQ(t[2], OM_ask_class_descriptor(OM_storable_object_c));
    EXPECT_EQ(OM_ask_class_of_descriptor(t), OM_tagged_object_c);
    /* A meta class with no overrides of its own has its ancestor's table. */
    EXPECT_EQ(OM_ask_class_descriptor(OM_tombstone_c), t);
    EXPECT_EQ(OM_ask_class_descriptor(OM_stub_c), t);
    /* The meta schema's objects were given theirs after the fact, new objects at creation;
       the root object's public table is 45 words long. */
    Word *c = OM_ask_class_descriptor(OM_class_c);
    EXPECT_EQ(c[2], t);
    EXPECT_EQ(pub_of(OM_class_index[OM_class_c]), c);
    EXPECT_EQ(reinterpret_cast<intptr_t>(OM_ask_class_descriptor(OM_root_object_c)[0]),
              OM_ROOT_PUBLIC_DESCRIPTOR_WORDS * W);
    /* A client class without tables of its own takes its nearest ancestor's, at creation. */
    void *n = OM_create_object(note);
    ASSERT_EQ(pub_of(n), t);
    EXPECT_EQ(OM_ask_class_descriptor(note), t);
    /* Untouched slots are the base's: slot 25 answers true, slot 22 answers 2. */
    EXPECT_TRUE(reinterpret_cast<kv_logical (*)(void *)>(pub_of(n)[25])(n));
    EXPECT_EQ(reinterpret_cast<int (*)(void *)>(pub_of(n)[22])(n), 2);
    /* A second installation changes nothing. */
    OM_init_meta_descriptors();
    EXPECT_EQ(OM_ask_class_descriptor(OM_tagged_object_c), t);
}

TEST_F(MetaMethods, ReservedSlotsAndTheMissingNameRaise)
{
    static void *n;
    n = OM_create_object(note);
    const struct {
        int table; /* word of the sub-table: 3 public, 4 protected, 5 private */
        int slot;
        const char *text;
    } rows[] = {{4, 2, "protected_reserved1 on note &"}, {4, 13, "protected_reserved12"},
                {5, 15, "private_reserved4 on note"},    {5, 23, "private_reserved12"},
                {3, 39, "public_reserved10"},            {3, 41, "public_reserved12"},
                {3, 17, "Objects of class note do not have a name"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        static Word fn;
        fn = static_cast<Word *>(pub_of(n)[r.table])[r.slot];
        kvtest::Raised e = raised([] { reinterpret_cast<void (*)(void *)>(fn)(n); });
        EXPECT_EQ(e.code, kInternalError);
        EXPECT_NE(e.message.find(r.text), std::string::npos) << e.message;
    }
}

int veto_calls = 0;
int veto(int, void *call_data, void *)
{
    ++veto_calls;
    struct Record {
        void *object;
        char veto;
    } *record = static_cast<Record *>(call_data);
    record->veto = 1;
    return 0;
}

TEST_F(MetaMethods, DeletingATaggedObjectDeletesItsTagUnlessVetoed)
{
    TAG_file_t *file = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "method file");
    auto *root = OM_create_root_object(nullptr, file);
    auto tagged_note = [&] {
        void *n = OM_create_object(note);
        OM_init_tagged_object(n, root);
        return n;
    };
    void *a = tagged_note();
    const TAG_t ta = OM_ask_object_tag_noalloc(a);
    ASSERT_TRUE(TAG_allocated_tag(ta));
    OM_delete_object(a);
    EXPECT_FALSE(TAG_allocated_tag(ta));

    void *b = tagged_note();
    const TAG_t tb = OM_ask_object_tag_noalloc(b);
    CALLBACK_entry *entry = CALLBACK_add_function(CALLBACK_ask_reason_number("OM: delete tagged object reason"), veto, nullptr);
    veto_calls = 0;
    OM_delete_object(b);
    CALLBACK_remove_function(entry);
    EXPECT_EQ(veto_calls, 1);
    EXPECT_TRUE(TAG_allocated_tag(tb));
    EXPECT_EQ(TAG_ask_pointer_of_tag(tb), nullptr);

    /* Unloading keeps the tag and only clears its pointer. */
    void *c = tagged_note();
    const TAG_t tc = OM_ask_object_tag_noalloc(c);
    OM_unload_object(c);
    EXPECT_TRUE(TAG_allocated_tag(tc));
    EXPECT_EQ(TAG_ask_pointer_of_tag(tc), nullptr);
}

TEST_F(MetaMethods, ASecondInstallationOnlyGivesTheClassRecordsTheirTablesAgain)
{
    Word *v = OM_ask_class_descriptor(OM_versioned_object_c);
    ASSERT_NE(v, nullptr);
    /* A mark in a slot survives: the tables are not filled again, only stored in the records. */
    static int marker;
    const Word saved = v[30];
    v[30] = &marker;
    for (int id : {OM_versioned_object_c, OM_tombstone_c})
        OM_class_index[id]->class_descriptor = nullptr;
    OM_init_meta_descriptors();
    EXPECT_EQ(OM_ask_class_descriptor(OM_versioned_object_c), v);
    EXPECT_EQ(v[30], &marker);
    EXPECT_EQ(OM_ask_class_descriptor(OM_tombstone_c), OM_ask_class_descriptor(OM_tagged_object_c));
    v[30] = saved;
}

/* The effects of the meta classes' own private methods on objects of a file. */
class MetaOverrides : public MetaMethods {
  protected:
    TAG_file_t *file = nullptr;
    OM_root_object_s *root = nullptr;
    void SetUp() override
    {
        MetaMethods::SetUp();
        file = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "override file");
        root = OM_create_root_object(nullptr, file);
    }
    void *tagged_note()
    {
        void *n = OM_create_object(note);
        OM_init_tagged_object(n, root);
        return n;
    }
    static bool on_world_chain(const OM_root_object_s *r)
    {
        for (OM_root_object_s *o = OM_next_root_object(nullptr); o; o = OM_next_root_object(o))
            if (o == r)
                return true;
        return false;
    }
};

TEST_F(MetaOverrides, LoadingSetsTagVersionsAttributeOffsetsAndRefusesDuplicateSchemas)
{
    /* A versioned object's tag takes its major version. */
    int versioned = OM_create_class(OM_lookup_schema("method_schema", 1), OM_versioned_object_c, "release");
    auto *r = static_cast<OM_versioned_head_t *>(OM_create_object(versioned));
    OM_init_versioned_object(r, root);
    const TAG_t tag = OM_ask_object_tag(r);
    OM__log_for_write(r);
    r->major_version = 7;
    OM__invoke_post_load_method(r);
    EXPECT_EQ(TAG_ask_version_of_tag(tag), 7u);

    /* An attribute read from a file has no offset until its class is laid out. */
    const int text = OM_lookup_attribute("text");
    OM_initialise_class(note);
    OM_attribute_t *attribute = OM__lookup_attribute(OM_class_index[note], text);
    ASSERT_NE(attribute, nullptr);
    ASSERT_GE(attribute->offset, 0);
    OM__invoke_post_load_method(attribute);
    EXPECT_EQ(attribute->offset, -1);

    /* A schema already known under its name and version is a duplicate. */
    static void *schema;
    schema = OM_lookup_schema("method_schema", 1);
    kvtest::Raised e = raised([] { OM__invoke_post_load_method(schema); });
    EXPECT_EQ(e.code, 580016);
    EXPECT_NE(e.message.find("attempt to load duplicate schema name \"method_schema\" version 1"), std::string::npos)
        << e.message;
}

TEST_F(MetaOverrides, DestroyingObjectsOfAFileTellsTheirRoot)
{
    /* A file's head object: deleting it clears the head, the root stays. */
    auto *head = OM_create_object(note);
    OM_root_object_s *own = OM_create_root_object(head, nullptr);
    ASSERT_EQ(OM_ask_file_head(own), head);
    OM_delete_object(head);
    EXPECT_EQ(OM_ask_file_head(own), nullptr);
    EXPECT_TRUE(on_world_chain(own));

    /* A root object: off the world's chain, its tag and TAG file gone, its head unlinked. */
    auto *head2 = OM_create_object(note);
    TAG_file_t *file2 = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "second file");
    OM_root_object_s *second = OM_create_root_object(head2, file2);
    const TAG_t root_tag = OM_ask_object_tag_noalloc(second);
    ASSERT_TRUE(TAG_allocated_tag(root_tag));
    ASSERT_TRUE(on_world_chain(second));
    OM_delete_object(second);
    EXPECT_TRUE(on_world_chain(own));
    EXPECT_EQ(OM_ask_root_object(head2), nullptr);
    EXPECT_FALSE(TAG_allocated_tag(root_tag));
    EXPECT_EQ(TAG_ask_file_id_of_filename_tol(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "second file"), nullptr);

    /* Loading a root object puts it back at the front of the chain. */
    OM_root_object_s *third = OM_create_root_object(nullptr, nullptr);
    OM__log_for_write(OM_world);
    OM_world->root_objects = third->world_next; /* unlinked as a reader finds it */
    ASSERT_FALSE(on_world_chain(third));
    OM__invoke_post_load_method(third);
    EXPECT_EQ(OM_next_root_object(nullptr), third);

    /* A root object no longer on the chain is refused. */
    static OM_root_object_s *stray;
    stray = OM_create_root_object(nullptr, nullptr);
    OM__log_for_write(OM_world);
    OM_world->root_objects = stray->world_next;
    kvtest::Raised e = raised([] { OM_delete_object(stray); });
    EXPECT_EQ(e.code, 580504);
    EXPECT_NE(e.message.find("Root object not hanging off world"), std::string::npos) << e.message;
}

TEST_F(MetaOverrides, DeletingASchemaDeletesItsClassesTableEntryTagAndRootObject)
{
    OM_schema_t *old_version = OM_create_schema("gone", 1);
    OM_schema_t *schema = OM_create_schema("gone", 2);
    const int base = OM_create_class(schema, OM_tagged_object_c, "gone_base");
    const int derived = OM_create_class(schema, base, "gone_derived");
    OM_root_object_s *schema_root = OM_ask_root_object(schema);
    ASSERT_NE(schema_root, nullptr);
    ASSERT_TRUE(on_world_chain(schema_root));
    const TAG_t tag = OM_ask_object_tag(schema);
    ASSERT_TRUE(TAG_allocated_tag(tag));

    OM_delete_object(schema);
    for (const char *name : {"gone_base", "gone_derived"})
        EXPECT_EQ(OM_lookup_class(name), -1) << name;
    EXPECT_FALSE(OM_valid_class_id(base));
    EXPECT_FALSE(OM_valid_class_id(derived));
    EXPECT_EQ(OM_lookup_schema("gone", 2), nullptr);
    EXPECT_EQ(OM_lookup_schema("gone", 1), old_version);
    EXPECT_FALSE(TAG_allocated_tag(tag));
    EXPECT_FALSE(on_world_chain(schema_root));

    /* The version that heads the table: the next version takes its entry. */
    OM_schema_t *newest = OM_create_schema("gone", 3);
    OM_delete_object(OM_lookup_schema("gone", 1));
    EXPECT_EQ(OM_lookup_schema("gone", 1), nullptr);
    EXPECT_EQ(OM_lookup_schema("gone", 3), newest);
}

TEST_F(MetaOverrides, WithCheckingOnAnObjectOthersReferToIsNotDeleted)
{
    static void *referenced;
    referenced = tagged_note();
    void *referrer = tagged_note();
    const TAG_t tag = OM_ask_object_tag_noalloc(referenced);
    BPM_add_reference_p(referrer, tag, nullptr);
    BPM_add_reference_p(referrer, tag, nullptr);
    kvtest::Raised e = raised([] { OM_delete_object(referenced); });
    if (MACH__checking_level > 0) {
        EXPECT_EQ(e.code, kInternalError);
        char expected[128];
        std::snprintf(expected, sizeof expected, "Object note &%p (tag %u) has 2 outstanding back references",
                      referenced, unsigned(tag));
        EXPECT_NE(e.message.find(expected), std::string::npos) << e.message;
        EXPECT_TRUE(TAG_allocated_tag(tag));
    } else {
        EXPECT_EQ(e.code, 0);
        EXPECT_FALSE(TAG_allocated_tag(tag));
    }
}

/* The copy collection of a set: the visit function of the context's eighth word meets every
   member, called as the collection slot is. */
std::multiset<void *> visited;
void visit_member(void *member, void *, Word *, int *status)
{
    visited.insert(member);
    *status = 1;
}

TEST_F(MetaOverrides, TheGroupNameAndCopyCollectionSlots)
{
    /* Public slot 18 of a tagged object: the user data of its file's TAG group. */
    void *n = tagged_note();
    auto group_of = [](void *o) { return reinterpret_cast<void *(*)(void *)>(pub_of(o)[18])(o); };
    EXPECT_EQ(group_of(n), nullptr);
    static int group_data;
    TAG_group_t *group = TAG_establish_group("override group");
    TAG_set_group_user_data(group, reinterpret_cast<intptr_t>(&group_data));
    TAG_set_group_of_file(file, group);
    EXPECT_EQ(group_of(n), &group_data);

    /* Public slot 17 of a storable object: without a root object it has no name. */
    int plain = OM_create_class(OM_lookup_schema("method_schema", 1), OM_storable_object_c, "plain");
    static void *p;
    p = OM_create_object(plain);
    kvtest::Raised e = raised([] { reinterpret_cast<const char *(*)(void *, void *)>(pub_of(p)[17])(p, nullptr); });
    EXPECT_EQ(e.code, kInternalError);
    EXPECT_NE(e.message.find("Objects of class plain do not have a name"), std::string::npos) << e.message;

    /* Public slot 10 of a set: every member visited once; the copy set of the context's second
       word gets the set itself, the third the set's root object. */
    void *set = OM_create_set(root);
    std::vector<void *> members = {tagged_note(), tagged_note(), tagged_note()};
    for (void *m : members)
        OM_insert_into_set(set, m);
    void *copy_set = OM_create_set(nullptr);
    void *roots = OM_create_set(nullptr);
    Word context[8] = {nullptr, copy_set, roots, nullptr, nullptr, nullptr, nullptr,
                       reinterpret_cast<Word>(visit_member)};
    int status = 0;
    visited.clear();
    reinterpret_cast<void (*)(void *, void *, Word *, int *)>(pub_of(set)[10])(set, nullptr, context, &status);
    EXPECT_EQ(visited, std::multiset<void *>(members.begin(), members.end()));
    EXPECT_TRUE(OM_is_member_of_set(copy_set, set));
    EXPECT_TRUE(OM_is_member_of_set(roots, root));
    EXPECT_EQ(status, 1);
}

TEST_F(MetaOverrides, TheTaggedObjectCheckFindsBrokenTags)
{
    void *a = tagged_note();
    void *b = tagged_note();
    auto *ha = static_cast<OM_tagged_head_t *>(a);
    const TAG_t tag_a = ha->tag, tag_b = static_cast<OM_tagged_head_t *>(b)->tag;
    char buffer[64];
    auto text = [&](const char *format, const void *x, const void *y = nullptr) {
        std::snprintf(buffer, sizeof buffer, format, x, y);
        return std::string(buffer);
    };
    const struct {
        TAG_t tag;
        std::string expected;
    } rows[] = {
        {tag_a, ""},
        {0, text("Object &%p has its tag flag set but a NULL tag", a)},
        {tag_b, text("Object &%p has a tag which resolves to &%p", a, b)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.expected);
        OM__log_for_write(a);
        ha->tag = r.tag;
        omtest::CheckSink sink;
        ++OM__check_generation;
        const OM_check_status_t status = OM__run_class_checkers(a, &sink.sink, OM_class_index[note]);
        EXPECT_EQ(status, r.expected.empty() ? OM_check_ok : OM_check_failed);
        if (r.expected.empty())
            EXPECT_EQ(sink.text(), "");
        else
            EXPECT_NE(sink.text().find(r.expected), std::string::npos) << sink.text();
    }
    /* A tag that TAG no longer holds. */
    ha->tag = tag_a;
    TAG_delete_tag(tag_a);
    omtest::CheckSink sink;
    ++OM__check_generation;
    EXPECT_EQ(OM__run_class_checkers(a, &sink.sink, OM_class_index[note]), OM_check_failed);
    EXPECT_NE(sink.text().find(text("Object &%p has its tag flag set but TAG doesn't think its tag is in use", a)),
              std::string::npos)
        << sink.text();
}

/* ---- printing of descriptors ------------------------------------------------------------------- */

namespace {

/* Everything that one call printed through fprintf. */
template <class F>
std::string printed(F &&f)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    f(out);
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

std::string format_object(const char *format, const void *object)
{
    char line[256];
    std::snprintf(line, sizeof line, format, object);
    return line;
}

/* A slot function with a name of its own, so that its line can be found. */
void note_own_destroy_implementation(void *) {}

} // namespace

/* The client class "note" gets tables of its own (from OM_tagged_object's) before any of its
   objects exists, with a known function in private slot 5. */
class DescriptorPrinting : public MetaMethods {
  protected:
    Tables own;
    void SetUp() override
    {
        MetaMethods::SetUp();
        own.fill(note, OM_tagged_object_c);
        own.priv[5] = fn_word(note_own_destroy_implementation);
    }
    /* The lines of one table's section: its heading, then its slots up to the empty line. */
    static std::vector<std::string> section(const std::string &text, const std::string &heading)
    {
        std::vector<std::string> lines = kvtest::lines_of(text), out;
        auto at = std::find(lines.begin(), lines.end(), heading);
        for (; at != lines.end() && !at->empty(); ++at)
            out.push_back(*at);
        return out;
    }
};

TEST_F(DescriptorPrinting, EachTableIsPrintedSlotBySlotAndAMissingOneIsSaid)
{
    const std::string text =
        printed([&](FILE *out) { OM_print_class_descriptors(out, std::fprintf, note, own.pub); });
    const struct {
        const char *heading;
        int slots; /* words of the table less its header */
    } rows[] = {{"The public class descriptor for class note:", OM_PUBLIC_DESCRIPTOR_WORDS - 8},
                {"The protected class descriptor for class note:", OM_PROTECTED_DESCRIPTOR_WORDS - 2},
                {"The private class descriptor for class note:", OM_PRIVATE_DESCRIPTOR_WORDS - 2},
                {"The initialiser class descriptor for class note:", OM_INITIALISER_DESCRIPTOR_WORDS - 2}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.heading);
        const std::vector<std::string> lines = section(text, r.heading);
        ASSERT_EQ(int(lines.size()), 1 + r.slots) << text;
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind("    ", 0), 0u) << lines[i];
    }
    /* Private slot 5 is the class's own function, named; slot 4 is the inherited dispatcher. */
    const std::vector<std::string> priv = section(text, "The private class descriptor for class note:");
    ASSERT_GE(priv.size(), 5u);
    EXPECT_NE(priv[4].find("note_own_destroy_implementation"), std::string::npos) << priv[4];
    EXPECT_EQ(priv[3].find("note_own_destroy_implementation"), std::string::npos) << priv[3];
    /* The meta classes have no creator table; nothing reports a wrong class. */
    EXPECT_NE(text.find("No creator class descriptor found for class note\n\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;

    /* A table taken away is reported as missing; the others are still printed. */
    own.pub[5] = nullptr;
    const std::string without =
        printed([&](FILE *out) { OM_print_class_descriptors(out, std::fprintf, note, own.pub); });
    EXPECT_NE(without.find("No private class descriptor found for class note\n\n"), std::string::npos) << without;
    EXPECT_EQ(section(without, "The initialiser class descriptor for class note:").size(), 1u) << without;
    own.pub[5] = own.priv;
}

TEST_F(DescriptorPrinting, ATableOfAnotherClassOrABrokenTableIsReported)
{
    /* A superclass's table is quietly accepted; a subclass's is not. */
    const struct {
        int class_id;
        Word *table;
        const char *error;
    } rows[] = {
        {note, OM_ask_class_descriptor(OM_storable_object_c), nullptr},
        {OM_storable_object_c, own.pub, "ERROR: Found the class descriptor from non-superclass note for class OM_storable_object\n"},
        {OM_schema_c, OM_ask_class_descriptor(OM_class_c), "ERROR: Found the class descriptor from non-superclass OM_class for class OM_schema\n"},
    };
    for (const auto &r : rows) {
        const std::string text =
            printed([&](FILE *out) { OM_print_class_descriptors(out, std::fprintf, r.class_id, r.table); });
        SCOPED_TRACE(text);
        if (r.error)
            EXPECT_EQ(text.rfind(r.error, 0), 0u);
        else
            EXPECT_EQ(text.find("ERROR"), std::string::npos);
        EXPECT_NE(text.find(std::string("The public class descriptor for class ") + OM_ask_class_name(r.class_id)),
                  std::string::npos);
    }

    /* A protected table whose size word is broken blows up alone. */
    const Word saved = own.prot[0];
    own.prot[0] = reinterpret_cast<Word>(intptr_t(-5));
    const std::string text =
        printed([&](FILE *out) { OM_print_class_descriptors(out, std::fprintf, note, own.pub); });
    own.prot[0] = saved;
    EXPECT_NE(text.find("Blew up accessing the protected class descriptor for class note\n"
                        "Ignoring this and bashing on...\n\n"
                        "The private class descriptor for class note:\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("The protected class descriptor"), std::string::npos) << text;
}

TEST_F(DescriptorPrinting, AnObjectWithoutItsClassesTableIsReported)
{
    void *n = OM_create_object(note);
    auto *head = static_cast<OM_storable_head_t *>(n);
    ASSERT_EQ(head->om_method_descriptor, own.pub);
    const struct {
        Word table;
        std::string error;
    } rows[] = {
        {own.pub, ""},
        {nullptr, format_object("ERROR: note &%p has a NULL class descriptor\n", n)},
        {OM_ask_class_descriptor(OM_tagged_object_c),
         format_object("ERROR: note &%p has the class descriptor from class OM_tagged_object instead of from note\n", n)},
    };
    for (const auto &r : rows) {
        head->om_method_descriptor = r.table;
        const std::string text = printed([&](FILE *out) { OM_print_method_descriptors(out, std::fprintf, n); });
        SCOPED_TRACE(text);
        if (r.error.empty())
            EXPECT_EQ(text.find("ERROR"), std::string::npos);
        else
            EXPECT_EQ(text.rfind(r.error, 0), 0u);
        /* The tables printed are the object's own. */
        const std::string heading = r.table ? "The public class descriptor for class note:\n"
                                            : "No public class descriptor found for class note\n";
        EXPECT_NE(text.find(heading), std::string::npos);
    }
    head->om_method_descriptor = own.pub;
}

/* ---- dispatch through a client class's tables ------------------------------------------------- */

namespace {

/* What the client class's methods were called for, in order. */
std::vector<std::string> dispatched;
Tables client;

void client_disconnect(void *) { dispatched.push_back("disconnect"); }
void client_destroy(void *) { dispatched.push_back("destroy"); }
void client_unload(void *) { dispatched.push_back("unload"); }

/* The client's own dispatcher of a private implementation slot, cascading up from its table as
   a generated class initialiser's dispatcher does. */
template <int Slot>
void client_dispatch(void *object)
{
    static int n = 0;
    static OM_method_fn_t *fns = nullptr;
    if (!fns)
        OM_init_cascading_method(client.pub, 5 * W, Slot * W, OM_methodic_object_c, true, &n, &fns);
    for (int i = 0; i < n; ++i)
        reinterpret_cast<void (*)(void *)>(fns[i])(object);
}

/* A client subclass of the root object group class: its tables (56 words public, 27 private)
   and its own "enter root object" slot. */
struct GroupTables {
    Word pub[56] = {};
    Word prot[OM_PROTECTED_DESCRIPTOR_WORDS] = {};
    Word priv[27] = {};
    Word init[OM_INITIALISER_DESCRIPTOR_WORDS] = {};
} group_tables;
std::vector<std::pair<void *, void *>> entered;
void group_enter_root(void *group, void *root) { entered.emplace_back(group, root); }

} // namespace

TEST_F(MetaMethods, CreationDeletionAndRootCreationCallTheClientClassesMethods)
{
    client.fill(note, OM_tagged_object_c);
    const struct {
        int slot;
        void (*fn)(void *);
    } overrides[] = {{4, client_dispatch<5>}, {5, client_destroy},   {6, client_dispatch<7>},
                     {7, client_unload},      {8, client_dispatch<9>}, {9, client_disconnect}};
    for (const auto &o : overrides)
        client.priv[o.slot] = fn_word(o.fn);

    TAG_file_t *file = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "dispatch file");
    auto *root = OM_create_root_object(nullptr, file);
    const struct {
        const char *what;
        bool disconnected;
        void (*action)(void *);
        std::vector<std::string> calls;
        bool tag_kept; /* the tagged-object part of the cascade ran: deleted, or kept without pointer */
    } rows[] = {
        {"deleted", false, OM_delete_object, {"disconnect", "destroy"}, false},
        {"deleted after its disconnect ran", true, OM_delete_object, {"destroy"}, false},
        {"unloaded", false, OM_unload_object, {"unload"}, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        void *n = OM_create_object(note);
        /* Creation hands the object its class's own table. */
        ASSERT_EQ(pub_of(n), client.pub);
        OM_init_tagged_object(n, root);
        const TAG_t tag = OM_ask_object_tag_noalloc(n);
        ASSERT_TRUE(TAG_allocated_tag(tag));
        if (r.disconnected) {
            OM__log_for_write(n);
            static_cast<OM_object_t *>(n)->om_flags |= OM_disconnected_flag;
        }
        dispatched.clear();
        r.action(n);
        EXPECT_EQ(dispatched, r.calls);
        EXPECT_EQ(bool(TAG_allocated_tag(tag)), r.tag_kept);
        if (r.tag_kept) {
            EXPECT_EQ(TAG_ask_pointer_of_tag(tag), nullptr);
        }
    }

    /* A new root object of a file whose TAG group holds a root object group is entered in it
       through the group's own slot 49; a root of a file without a group is entered nowhere. */
    OM_schema_t *schema = OM_create_schema("group_schema", 1);
    const int group_class = OM_create_class(schema, OM_root_object_group_c, "client_root_object_group");
    OM_initialise_class(group_class);
    OM_init_class_descriptor(group_class, OM_root_object_group_c, int(sizeof group_tables.pub), group_tables.pub,
                             int(sizeof group_tables.prot), group_tables.prot, int(sizeof group_tables.priv),
                             group_tables.priv, int(sizeof group_tables.init), group_tables.init, 0, nullptr);
    group_tables.pub[49] = reinterpret_cast<Word>(group_enter_root);
    void *group = OM_create_object(group_class);
    TAG_group_t *tag_group = TAG_establish_group("dispatch group");
    TAG_set_group_user_data(tag_group, reinterpret_cast<intptr_t>(group));
    TAG_file_t *grouped = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "grouped file");
    TAG_set_group_of_file(grouped, tag_group);
    entered.clear();
    OM_create_root_object(nullptr, TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "lone file"));
    EXPECT_TRUE(entered.empty());
    OM_root_object_t *member = OM_create_root_object(nullptr, grouped);
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0].first, group);
    EXPECT_EQ(entered[0].second, static_cast<void *>(member));
}
