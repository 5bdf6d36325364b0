// The method registry on the booted world: declarations of the four kinds on one id counter,
// implementation tables growing both ways by class id, the four invocation types of methods,
// attribute methods, actions over every attribute slot of an object, the debug sinks, the
// action "prexfer_dependent" of methodic objects, and the registry's error texts.
//
// The classes: A derives from OM_object, B from A, C from B, D from C; X from A.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <torvo/mach.h>
#include <torvo/meth.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/trav.h>

#include "objects/core/meth_internal.h"
#include "objects/core/om_internal.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;

// The code the failure table at the end expects for the registry's own errors; the bad class id
// row there expects a different number.
constexpr int kInternalError = 65;

/* ---- what implementations did ------------------------------------------------------------------ */

struct Call {
    // The object of the invocation, kept as a bare address for comparison; it is not read through.
    void *object;
    void *arguments;
    intptr_t label; /* the data registered with the implementation */
};
// Filled by impl in the order the implementations ran. It outlives a test, so SetUp empties it,
// and tests that invoke several times empty it between rounds.
std::vector<Call> calls;

/* Every method implementation has this type; the invoker calls it with the invocation's object
   and arguments and the registered data. */
using Impl = void (*)(void *object, void *arguments, void *data);
// One function serves every method registration in these tests, so the registered data is what
// tells two registrations apart. Null data is recorded as label 0.
void impl(void *object, void *arguments, void *data) { calls.push_back({object, arguments, intptr_t(data)}); }
// A function pointer may be stored as another function pointer type as long as it is cast back
// before the call. invoker does that for whatever goes in here.
METH_function_t as_fn(Impl f) { return reinterpret_cast<METH_function_t>(f); }

// The registry hands over an untyped function, and this is the one place that knows its real
// signature. The cast must name the same type that as_fn started from, since a call through a
// different type is undefined behaviour.
void invoker(void *object, METH_function_t function, void *arguments, void *data)
{
    reinterpret_cast<Impl>(function)(object, arguments, data);
}

// Keeps the call order, so comparing the result with a list checks which implementations ran and
// also their sequence.
std::vector<intptr_t> labels()
{
    std::vector<intptr_t> v;
    for (const Call &c : calls)
        v.push_back(c.label);
    return v;
}

/* One action call: the slot record, and which function ran with which data. */
struct SlotCall {
    // Copied by value, so the entry stays good whatever the caller does with its record after the
    // call returns.
    METH_slot_t slot;
    char function; /* 'i' the registered implementation, 'd' the default */
    intptr_t label;
};
// Filled by slot_impl and slot_default, one entry per slot handled; a three-element array
// attribute therefore gives three entries with the same attribute id.
std::vector<SlotCall> slot_calls;
using SlotImpl = void (*)(METH_slot_t *slot, char which, void *data);
// The letter stored is fixed by the function, not taken from the char parameter, so an entry
// proves which of the two functions was really called.
void slot_impl(METH_slot_t *slot, char, void *data) { slot_calls.push_back({*slot, 'i', intptr_t(data)}); }
void slot_default(METH_slot_t *slot, char, void *data) { slot_calls.push_back({*slot, 'd', intptr_t(data)}); }
// Drops the invocation's arguments and passes 0 for the char, which neither slot function reads.
// As in invoker, the cast must match the type used by as_fn.
void slot_invoker(METH_slot_t *slot, METH_function_t function, void *, void *data)
{
    reinterpret_cast<SlotImpl>(function)(slot, 0, data);
}
// Overload resolution picks this version for functions taking a slot record and the earlier one
// for Impl functions, so each is cast from its exact type. A literal nullptr would fit both, which
// is why the tests pass nullptr to the registry directly.
METH_function_t as_fn(SlotImpl f) { return reinterpret_cast<METH_function_t>(f); }

// Packs a small number into the data pointer. The recorders turn it back into a number and do not
// dereference it, so it needs no storage behind it.
void *label(intptr_t n) { return reinterpret_cast<void *>(n); }

// Boots the object world and builds the small class tree on which the tests declare and register.
// The ids are known only after SetUp, so derived fixtures must run this SetUp before their own.
class Meth : public ::testing::Test {
  protected:
    OM_schema_t *schema = nullptr;
    int A = 0, B = 0, C = 0, D = 0, X = 0;

    void SetUp() override
    {
        // raised runs the call and hands back the error code and message, so a failed start-up
        // ends the test here with its text instead of showing up later as odd class ids.
        kvtest::Raised e = raised([] { OM_init_module(); });
        ASSERT_EQ(e.code, 0) << e.message;
        schema = OM_create_schema("meth_tests", 1);
        // Parents come first, because each creation needs the id of an existing parent class. X is
        // a sibling of B, which gives the tests a class that derives from A but is off the B, C, D
        // line.
        A = OM_create_class(schema, OM_object_c, "A");
        B = OM_create_class(schema, A, "B");
        C = OM_create_class(schema, B, "C");
        D = OM_create_class(schema, C, "D");
        X = OM_create_class(schema, A, "X");
        // The recorders are globals, so entries from an earlier test in the same process would
        // otherwise be counted in this one.
        calls.clear();
        slot_calls.clear();
    }
};

/* ---- declarations ------------------------------------------------------------------------------ */

TEST_F(Meth, OneIdCounterAcrossTheFourKinds)
{
    /* Start-up declared the action of methodic objects. */
    const int prexfer = METH_lookup_action("PREXFER_dependent");
    // A lookup that finds nothing gives 0, so a positive id proves the action exists before its
    // name is asked for.
    ASSERT_GT(prexfer, 0);
    EXPECT_STREQ(METH_ask_action_name(prexfer), "prexfer_dependent");

    // Nothing may be declared between start-up and this line, since the first id is expected to be
    // exactly one more than that of the start-up action. "Print" and "print", and the two uses of
    // "colour", can coexist because names must be unique within one kind only.
    const int m = METH_create_method(A, "Print", invoker, METH_invoke_own);
    const int am = METH_create_attribute_method(A, "colour", 4, METH_invoke_own);
    const int ac = METH_create_action(A, "print", nullptr, nullptr, slot_invoker);
    const int aa = METH_create_attribute_action(A, "colour", 8, nullptr);
    EXPECT_EQ(m, prexfer + 1);
    EXPECT_EQ(am, m + 1);
    EXPECT_EQ(ac, m + 2);
    EXPECT_EQ(aa, m + 3);

    /* Each lookup finds its own kind only, without regard to case. */
    const struct {
        // The four lookups share one signature, which lets a single table drive them all.
        int (*lookup)(const char *);
        const char *name;
        // The expected id, or 0 where the name is unknown or belongs to another kind: "colour"
        // exists as an attribute method and an attribute action, but not as a method.
        int want;
    } rows[] = {{METH_lookup_method, "PRINT", m},           {METH_lookup_action, "pRiNt", ac},
                {METH_lookup_attribute_method, "Colour", am}, {METH_lookup_attribute_action, "COLOUR", aa},
                {METH_lookup_method, "colour", 0},           {METH_lookup_attribute_method, "print", 0},
                {METH_lookup_attribute_action, "print", 0},  {METH_lookup_method, "nothing", 0}};
    for (const auto &r : rows)
        EXPECT_EQ(r.lookup(r.name), r.want) << r.name;
    EXPECT_STREQ(METH_ask_method_name(m), "Print");
    EXPECT_STREQ(METH_ask_attribute_method_name(am), "colour");
    EXPECT_STREQ(METH_ask_action_name(ac), "print");
    EXPECT_STREQ(METH_ask_attribute_action_name(aa), "colour");

    /* The name is the registry's own copy. */
    char name[] = "temporary";
    const int t = METH_create_method(A, name, invoker, METH_invoke_own);
    // Both strings have nine characters, so the new text exactly fills the ten-byte array. Had the
    // registry kept the caller's pointer, the next line would read the new text.
    std::strcpy(name, "changed!!");
    EXPECT_STREQ(METH_ask_method_name(t), "temporary");
}

TEST_F(Meth, DisabledModuleDeclaresAndRegistersNothingButKeepsWorking)
{
    // Declared and given an implementation before the switch-off, so that there is something whose
    // survival can be checked afterwards.
    const int m = METH_create_method(A, "before", invoker, METH_invoke_own);
    METH_set_method(A, m, as_fn(impl), label(1));
    METH_disable_module();
    // Once the module is disabled, all four kinds of declaration return 0, the same value that a
    // failed lookup gives, and raise no error.
    EXPECT_EQ(METH_create_method(A, "after", invoker, METH_invoke_own), 0);
    EXPECT_EQ(METH_create_attribute_method(A, "after", 4, METH_invoke_own), 0);
    EXPECT_EQ(METH_create_action(A, "after", nullptr, nullptr, slot_invoker), 0);
    EXPECT_EQ(METH_create_attribute_action(A, "after", 4, nullptr), 0);
    EXPECT_EQ(METH_lookup_method("after"), 0);
    /* A registration is ignored (a second one for A would otherwise be refused). */
    EXPECT_EQ(raised([&] { METH_set_method(A, m, as_fn(impl), label(2)); }).code, 0);
    void *a = OM_create_object(A);
    METH_invoke_method(a, m, nullptr);
    // Only label 1 appears: the registration made before the switch-off still runs, and the one
    // with label 2 left no trace.
    EXPECT_EQ(labels(), std::vector<intptr_t>{1});
    EXPECT_EQ(METH_lookup_method("before"), m);
}

/* ---- implementation tables ---------------------------------------------------------------------- */

TEST_F(Meth, TablesGrowDownAndUpByClassId)
{
    /* Enough classes for ids up to 90, every one derived from OM_object. */
    std::vector<int> made;
    // The number of classes already present is not assumed; fillers are added until the count
    // passes 90. The size of the list makes each name unique.
    while (OM_number_of_classes <= 90)
        made.push_back(OM_create_class(schema, A, ("filler" + std::to_string(made.size())).c_str()));
    // Declared on the root class so that any class id in the table below may register, including
    // start-up classes with low ids such as 20.
    const int m = METH_create_method(OM_object_c, "grow", invoker, METH_invoke_own);

    /* Each registration in turn, and the table it leaves (the first class and the length follow
       from the growth rule applied by hand). */
    const struct {
        int class_id;
        // The first class id the table covers and its number of entries. Starting at 80 gives 72
        // to 87. Class 88 needs 88 - 72 + 1 = 17. Class 60 moves the start from 72 to 56, so 88 -
        // 56 + 1 = 33. From 56, a step of 16 reaches only 40, so class 20 becomes the start
        // itself: 88 - 20 + 1 = 69. Class 90 then gives 71.
        int first, length;
    } steps[] = {
        {80, 72, 16}, /* empty: from 8 below, 16 long */
        {75, 72, 16}, /* inside */
        {87, 72, 16}, /* the last entry */
        {88, 72, 17}, /* one beyond: up to end exactly there */
        {60, 56, 33}, /* 12 below: down by 16 */
        {20, 20, 69}, /* 36 below: down to start at the class */
        {90, 20, 71},
    };
    // The order of the steps matters, since each expected size follows from the table the previous
    // step left.
    for (const auto &s : steps) {
        ASSERT_TRUE(OM_is_subclass(s.class_id, OM_object_c)) << s.class_id;
        // The class id doubles as the label, so an entry moved to the wrong place by a later
        // growth would show up as a mismatch in the second loop.
        METH_set_method(s.class_id, m, as_fn(impl), label(s.class_id));
        int first = 0, length = 0;
        METH__ask_table(m, &first, &length);
        EXPECT_EQ(first, s.first) << "after class " << s.class_id;
        EXPECT_EQ(length, s.length) << "after class " << s.class_id;
    }
    /* Every registration survived the moves; classes between them have none. */
    void *object = OM_create_object(A);
    // Classes 21 and 81 lie inside the final range of 20 to 90 but were not registered, so they
    // test that the entries opened up by growth are empty.
    for (int id : {20, 60, 75, 80, 87, 88, 90, 21, 81}) {
        calls.clear();
        ASSERT_TRUE(OM_is_subclass(id, OM_object_c)) << id;
        // The object stays the same throughout; the class id passed in selects the entry. The type
        // is own-only, so an empty entry runs nothing and raises no error.
        METH_invoke_method_as_class(object, id, m, nullptr);
        const bool registered = id != 21 && id != 81;
        EXPECT_EQ(labels(), registered ? std::vector<intptr_t>{id} : std::vector<intptr_t>{}) << id;
    }
}

/* ---- invocation types --------------------------------------------------------------------------- */

TEST_F(Meth, InvocationTypesChooseAndOrderTheImplementations)
{
    /* Implementations on OM_object (label 1), B (2), C (3) and X (4) for each type. */
    int ids[4];
    // The loop number is passed straight in as the invocation type. A is left without an
    // implementation on purpose, so walks have to pass over a gap between B and OM_object.
    for (int type = 0; type < 4; ++type) {
        ids[type] = METH_create_method(OM_object_c, ("walk" + std::to_string(type)).c_str(), invoker, type);
        METH_set_method(OM_object_c, ids[type], as_fn(impl), label(1));
        METH_set_method(B, ids[type], as_fn(impl), label(2));
        METH_set_method(C, ids[type], as_fn(impl), label(3));
        METH_set_method(X, ids[type], as_fn(impl), label(4));
    }
    // C has its own implementation, D has to look to its parent, and A finds one only at the root.
    void *a = OM_create_object(A), *c = OM_create_object(C), *d = OM_create_object(D);
    const struct {
        int type;
        void *object;
        int as_class; /* 0: the object's own */
        // Labels in the order expected. For an object of C, type 0 runs from the root down (1, 2,
        // 3) and type 1 from the class up (3, 2, 1). Type 2 takes the class's own or nothing, so D
        // gives an empty list. Type 3 takes the nearest, so D gets 3 from C. Invoking as B starts
        // the walk there and leaves 3 out. X is no ancestor of C, yet invoking as X works and
        // gives 4.
        std::vector<intptr_t> want;
    } rows[] = {
        {0, c, 0, {1, 2, 3}}, {1, c, 0, {3, 2, 1}}, {2, c, 0, {3}},  {3, c, 0, {3}},
        {0, d, 0, {1, 2, 3}}, {1, d, 0, {3, 2, 1}}, {2, d, 0, {}},   {3, d, 0, {3}},
        {3, a, 0, {1}},       {2, a, 0, {}},        {1, c, B, {2, 1}}, {3, c, A, {1}},
        {3, c, X, {4}},       {0, c, X, {1, 4}},
    };
    int arguments = 0;
    // One arguments address is shared by all rows, so the inner loop can check by address that it
    // reaches the implementations unchanged.
    for (const auto &r : rows) {
        calls.clear();
        if (r.as_class)
            METH_invoke_method_as_class(r.object, r.as_class, ids[r.type], &arguments);
        else
            METH_invoke_method(r.object, ids[r.type], &arguments);
        EXPECT_EQ(labels(), r.want) << "type " << r.type << " class " << static_cast<OM_object_t *>(r.object)->isa
                                    << " as " << r.as_class;
        // Invoking as another class changes which implementations run, not the object they are
        // given.
        for (const Call &k : calls) {
            EXPECT_EQ(k.object, r.object);
            EXPECT_EQ(k.arguments, &arguments);
        }
    }
}

/* ---- attribute methods --------------------------------------------------------------------------- */

TEST_F(Meth, AttributeMethodsGiveTheClassOrInheritedBlock)
{
    // The size declared here is the length of the block for every class, so each registration must
    // point to at least that many bytes.
    const int own = METH_create_attribute_method(A, "own_size", int(sizeof(double)), METH_invoke_own);
    const int inh = METH_create_attribute_method(A, "inherited_size", int(sizeof(double)),
                                                 METH_invoke_own_or_inherited);
    double value = 1.5;
    METH_set_attribute_method(B, own, &value);
    METH_set_attribute_method(B, inh, &value);
    value = 2.5;
    METH_set_attribute_method(X, inh, &value);
    value = 9.0; /* the registered blocks are copies */

    // Reads the double straight from the block that the invocation returns, so it is meant for
    // classes where a block can be found.
    const auto block = [](int class_id, int id) { return *static_cast<double *>(METH_invoke_attribute_as_class(class_id, id)); };
    EXPECT_EQ(block(B, own), 1.5);
    EXPECT_EQ(block(B, inh), 1.5);
    EXPECT_EQ(block(D, inh), 1.5); /* from B, two levels up */
    EXPECT_EQ(block(X, inh), 2.5);

    /* The query lists exactly the class's own blocks, in id order. */
    int count = -1, *ids = nullptr, *sizes = nullptr;
    void **blocks = nullptr;
    // Returns three parallel arrays, where index i describes one attribute method in all of them.
    METH_ask_attribute_methods(B, &count, &ids, &sizes, &blocks);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ids[0], own);
    EXPECT_EQ(ids[1], inh);
    EXPECT_EQ(sizes[0], int(sizeof(double)));
    EXPECT_EQ(*static_cast<double *>(blocks[1]), 1.5);
    // The query hands out the same block address as an invocation does, not a fresh copy. That is
    // why the three arrays are freed below but the blocks they point to are not.
    EXPECT_EQ(blocks[0], METH_invoke_attribute_as_class(B, own));
    SM_free(ids);
    SM_free(sizes);
    SM_free(blocks);
    // D would get a block for the second method by inheritance, but the query does not look at
    // parents. It resets the pointer as well as the count, so the freed array from the call above
    // is not left behind.
    METH_ask_attribute_methods(D, &count, &ids, &sizes, &blocks);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids, nullptr);
}

/* ---- actions ------------------------------------------------------------------------------------ */

class Actions : public Meth {
  protected:
    // The attributes cover the slot shapes an action must handle: single values, a fixed array, a
    // pointer, and an array held outside the object. All but the last belong to B.
    int att_n = 0, att_x = 0, att_p = 0, att_list = 0, att_extra = 0;

    void SetUp() override
    {
        // Must come first, because the attributes below are created on classes B and C.
        Meth::SetUp();
        static const int kThree[] = {3};
        // A length of -1 marks an array whose elements live outside the object and whose length is
        // set per object.
        static const int kOwned[] = {-1};
        att_n = OM_create_attribute(B, "n", OM_type_int, 0, nullptr, 0, -1);
        att_x = OM_create_attribute(B, "x", OM_type_double, 1, kThree, 0, -1);
        att_p = OM_create_attribute(B, "p", OM_type_pointer, 0, nullptr, OM_prop_transient, -1);
        att_list = OM_create_attribute(B, "list", OM_type_int, 1, kOwned, 0, -1);
        // Defined on C rather than B, so an object of C has both inherited attributes and one of
        // its own.
        att_extra = OM_create_attribute(C, "extra", OM_type_short, 0, nullptr, 0, -1);
    }
    /* The addresses of every slot of an object of C, by attribute: derived from the attributes'
       offsets and the elements of the owned array. */
    std::map<int, std::vector<void *>> slots_of(void *object, int list_length)
    {
        char *base = static_cast<char *>(object);
        std::map<int, std::vector<void *>> want;
        want[att_n] = {base + OM_ask_attribute_offset(C, att_n)};
        // The three doubles lie inside the object, 8 bytes apart, so element 2 is expected 16
        // bytes past the attribute's offset.
        for (int i = 0; i < 3; ++i)
            want[att_x].push_back(base + OM_ask_attribute_offset(C, att_x) + 8 * i);
        want[att_p] = {base + OM_ask_attribute_offset(C, att_p)};
        want[att_extra] = {base + OM_ask_attribute_offset(C, att_extra)};
        // The length given must match the object's real one. With 0 the attribute gets no key at
        // all, which matches slots_seen, where an attribute that was not visited has no key
        // either.
        if (list_length) {
            OM_int_vla_t *list;
            // The object holds a pointer to the array, copied out bytewise so that no assumption
            // is made about the type stored there. The expected slots are the elements behind it,
            // not the pointer's own place.
            std::memcpy(&list, base + OM_ask_attribute_offset(C, att_list), sizeof list);
            for (int i = 0; i < list_length; ++i)
                want[att_list].push_back(&list->values()[i]);
        }
        return want;
    }
    // Groups the recorded slots by attribute id. The order between attributes is lost, but the
    // order of elements within one array is kept and so is part of the comparison.
    static std::map<int, std::vector<void *>> slots_seen()
    {
        std::map<int, std::vector<void *>> seen;
        for (const SlotCall &s : slot_calls)
            seen[s.slot.attribute_id].push_back(s.slot.slot);
        return seen;
    }
};

TEST_F(Actions, ActionVisitsEverySlotWithItsImplementationOrTheDefault)
{
    // The default function and its data are fixed at declaration, and label 100 identifies them in
    // the records.
    const int act = METH_create_action(A, "visit", as_fn(slot_default), label(100), slot_invoker);
    METH_set_action(B, att_x, act, as_fn(slot_impl), label(7));
    METH_set_action(B, att_list, act, as_fn(slot_impl), label(8));
    /* Registered on C for an attribute that B defines: slots are looked up in the defining
       class's entry, so this one is never used. */
    METH_set_action(C, att_n, act, as_fn(slot_impl), label(9));

    void *c = OM_create_object(C);
    // Has to come before the invocation, because without elements the owned array would contribute
    // no slots.
    OM_set_array_length(c, att_list, 4, 0, nullptr);
    int arguments = 0;
    METH_invoke_action(c, act, &arguments);

    // Comparing whole maps catches missing, extra and repeated slots alike. The object has ten:
    // one each for n, p and extra, three for x and four for list.
    EXPECT_EQ(slots_seen(), slots_of(c, 4));
    for (const SlotCall &s : slot_calls) {
        SCOPED_TRACE(s.slot.attribute_id);
        EXPECT_EQ(s.slot.object, c);
        const bool own = s.slot.attribute_id == att_x || s.slot.attribute_id == att_list;
        EXPECT_EQ(s.function, own ? 'i' : 'd');
        // Attribute n must show 100, the default's label. Seeing 9 would mean that the
        // registration made on C had been used.
        EXPECT_EQ(s.label, s.slot.attribute_id == att_x ? 7 : s.slot.attribute_id == att_list ? 8 : 100);
        EXPECT_EQ(s.slot.type, OM_ask_attribute_type(C, s.slot.attribute_id));
        EXPECT_EQ(s.slot.properties, OM_ask_attribute_properties(C, s.slot.attribute_id));
    }

    /* Without a default, slots without an implementation are skipped; an empty owned array
       yields no slot. */
    const int bare = METH_create_action(A, "bare", nullptr, nullptr, slot_invoker);
    METH_set_action(B, att_x, bare, as_fn(slot_impl), label(7));
    slot_calls.clear();
    void *d = OM_create_object(D);
    METH_invoke_action(d, bare, nullptr);
    // slots_of takes its offsets from C. They serve for this object of D too, since D adds no
    // attributes of its own.
    std::map<int, std::vector<void *>> want = slots_of(d, 0);
    // Only the three elements of x are expected, handled by the function registered on B, two
    // levels above the object's class.
    EXPECT_EQ(slots_seen(), (std::map<int, std::vector<void *>>{{att_x, want[att_x]}}));
}

TEST_F(Actions, AttributeActionsKeepCopiesPerClassAndAttribute)
{
    // The third argument is the block size in bytes, so it has to agree with the variable
    // registered later: 4 for the int, 2 for the short.
    const int first = METH_create_attribute_action(A, "first", 4, label(77));
    const int second = METH_create_attribute_action(A, "second", 2, nullptr);
    int v = 11;
    METH_set_attribute_action(B, att_x, first, &v);
    v = 12;
    METH_set_attribute_action(B, att_n, first, &v);
    short s = 13;
    METH_set_attribute_action(B, att_x, second, &s);
    // Overwriting the variable after the last registration shows that each value was taken at the
    // time of its call; the checks below still find 11 and 12.
    v = 0;

    int count = 0, *ids = nullptr, *sizes = nullptr;
    void **blocks = nullptr;
    // Blocks are kept per class, attribute and action, so x lists both actions in id order, while
    // n further down lists only the first.
    METH_ask_attribute_actions(B, att_x, &count, &ids, &sizes, &blocks);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ids[0], first);
    EXPECT_EQ(ids[1], second);
    EXPECT_EQ(sizes[0], 4);
    EXPECT_EQ(sizes[1], 2);
    EXPECT_EQ(*static_cast<int *>(blocks[0]), 11);
    EXPECT_EQ(*static_cast<short *>(blocks[1]), 13);
    // Released before the next query, which overwrites the same three pointers.
    SM_free(ids);
    SM_free(sizes);
    SM_free(blocks);
    METH_ask_attribute_actions(B, att_n, &count, &ids, &sizes, &blocks);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(*static_cast<int *>(blocks[0]), 12);
    SM_free(ids);
    SM_free(sizes);
    SM_free(blocks);
    // C inherits x from B, but the query reports what was registered on the class itself, so
    // nothing is found.
    METH_ask_attribute_actions(C, att_x, &count, &ids, &sizes, &blocks);
    EXPECT_EQ(count, 0);
}

/* ---- debug sinks --------------------------------------------------------------------------------- */

std::string read_back(FILE *f)
{
    // Pending output is flushed and the position moved before reading, because a stream may not
    // switch straight from writing to reading. Reading leaves the position at the end of the file.
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    return text;
}

// Builds an expected report with the newline that ends it. The text goes through printf
// formatting, so a percent sign in a client name has to be doubled here.
std::string line(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = kvtest::vformatted(format, args);
    va_end(args);
    return text + "\n";
}

TEST_F(Actions, SinksReportEveryInvocation)
{
    // One file per sink, so a report sent to the wrong sink shows up as a mismatch in two files.
    FILE *methods = std::tmpfile(), *attributes = std::tmpfile(), *actions = std::tmpfile();
    ASSERT_TRUE(methods && attributes && actions);
    const OM_check_sink_t method_sink{methods, fprintf, vfprintf};
    const OM_check_sink_t attribute_sink{attributes, fprintf, vfprintf};
    const OM_check_sink_t action_sink{actions, fprintf, vfprintf};
    METH_set_method_debug(&method_sink);
    METH_set_attribute_debug(&attribute_sink);
    METH_set_action_debug(&action_sink);
    const OM_check_sink_t *asked[3] = {};
    METH_ask_method_debug(&asked[0]);
    METH_ask_attribute_debug(&asked[1]);
    METH_ask_action_debug(&asked[2]);
    // The same addresses come back, so the registry refers to the caller's sink and keeps no copy.
    // A sink must therefore stay alive until it is replaced or cleared.
    EXPECT_EQ(asked[0], &method_sink);
    EXPECT_EQ(asked[1], &attribute_sink);
    EXPECT_EQ(asked[2], &action_sink);

    /* Client names with conversions in them are printed as they stand. */
    const int m = METH_create_method(A, "show%s%n", invoker, METH_invoke_class_first);
    METH_set_method(A, m, as_fn(impl), nullptr);
    // With two implementations and the class-first type, one invocation on D as C runs both and
    // reports twice. The two lines are equal, because the text names the owning class and the
    // class invoked as, not the one that supplied the implementation.
    METH_set_method(C, m, as_fn(impl), nullptr);
    const int am = METH_create_attribute_method(A, "size%d", 1, METH_invoke_own);
    const char one = 1;
    METH_set_attribute_method(B, am, &one);
    const int act = METH_create_action(A, "touch%p", nullptr, nullptr, slot_invoker);
    // There is no default and only this one attribute has an implementation, so the action reports
    // a single line although the object has more slots.
    METH_set_action(C, att_extra, act, as_fn(slot_impl), nullptr);

    void *d = OM_create_object(D);
    METH_invoke_method_as_class(d, C, m, nullptr);
    // The returned block is not needed; the call is made for its report.
    METH_invoke_attribute_as_class(B, am);
    METH_invoke_action(d, act, nullptr);
    EXPECT_EQ(read_back(methods),
              line("METH: Invoking method show%%s%%n (of owning class A) on object &%p of class D (as C)", d) +
                  line("METH: Invoking method show%%s%%n (of owning class A) on object &%p of class D (as C)", d));
    EXPECT_EQ(read_back(attributes), "METH: Invoking attribute method size%d (owning class A) on class B\n");
    EXPECT_EQ(read_back(actions),
              line("METH: Invoking action touch%%p (of owning class A) on attribute extra in object &%p of class D", d));

    /* Cleared sinks are silent. */
    METH_set_method_debug(nullptr);
    METH_set_attribute_debug(nullptr);
    METH_set_action_debug(nullptr);
    // After the read-back the position is at the end of the file, so a report written by the next
    // invocation would move it.
    const long before = std::ftell(methods);
    METH_invoke_method(d, m, nullptr);
    EXPECT_EQ(std::ftell(methods), before);
    std::fclose(methods);
    std::fclose(attributes);
    std::fclose(actions);
}

/* ---- "prexfer_dependent" ------------------------------------------------------------------------- */

struct Followed {
    void *object, *slot;
    int attribute_id, type, properties;
    TRAV_state_s *state;
};
// Not emptied by SetUp, so a test that uses it has to clear it first.
std::vector<Followed> followed;
// Takes the place of the traversal module's function and records what it is given instead of
// walking on. Its parameters must match those of the real function, since both are installed
// through the same call.
void fake_traverse_reference(void *object, void *slot, int attribute_id, int type, int properties, TRAV_state_s *state)
{
    followed.push_back({object, slot, attribute_id, type, properties, state});
}
// Only the address of this variable matters: it is the closure the fake hands out, and the test
// looks for that address.
void *closure_word = nullptr;
void *fake_user_closure(const TRAV_state_s *) { return &closure_word; }

/* A client's per-attribute function: gets the slot's words, the state and its closure. */
struct Applied {
    void *object, *slot, *closure;
    int attribute_id;
};
std::vector<Applied> applied;
// Registered through a cast, so the compiler does not check this parameter list against the one
// the action calls with. The closure comes last, after the traversal state.
void client_reference_fn(void *object, void *slot, int attribute_id, int, int, TRAV_state_s *, void *closure)
{
    applied.push_back({object, slot, closure, attribute_id});
}

TEST_F(Meth, PrexferDependentHandsOnlyReferenceSlotsToTheTraversal)
{
    const int prexfer = METH_lookup_action("prexfer_dependent");
    ASSERT_GT(prexfer, 0);
    // The parent is the methodic object class, on which the action is declared. A class derived
    // from plain OM_object, like A, would not do here.
    const int node = OM_create_class(schema, OM_methodic_object_c, "node");
    const int count = OM_create_attribute(node, "count", OM_type_int, 0, nullptr, 0, -1);
    const int ref = OM_create_attribute(node, "ref", OM_type_pointer, 0, nullptr, 0, -1);
    const int keep = OM_create_attribute(node, "keep", OM_type_pointer, 0, nullptr, 0, -1);
    void *n = OM_create_object(node);
    // The address is only compared, not read through. That works because the fakes installed below
    // do not look inside the state.
    auto *state = reinterpret_cast<TRAV_state_s *>(&closure_word + 1); /* any distinct address */

    /* A class of the client follows "keep" itself; the other slots take the default. */
    METH_set_action(node, keep, prexfer, reinterpret_cast<METH_function_t>(client_reference_fn), nullptr);

    // Has to happen before the invocation, since the real traversal functions would be handed a
    // state that does not exist.
    METH__set_traversal_functions(fake_traverse_reference, fake_user_closure);
    applied.clear();
    followed.clear();
    METH_invoke_action(n, prexfer, state);
    char *base = static_cast<char *>(n);
    bool saw_ref = false;
    // Inherited attributes may bring further reference slots, so the loop does not count them. It
    // checks that each is a pointer or a tag and that neither the number nor the slot with its own
    // function is among them.
    for (const Followed &f : followed) {
        EXPECT_EQ(f.object, n);
        EXPECT_EQ(f.state, state);
        EXPECT_NE(f.attribute_id, keep);
        EXPECT_NE(f.attribute_id, count);
        EXPECT_TRUE(f.type == OM_type_pointer || f.type == OM_type_tag) << f.type;
        if (f.attribute_id == ref) {
            saw_ref = true;
            EXPECT_EQ(f.slot, base + OM_ask_attribute_offset(node, ref));
        }
    }
    // Needed because the loop above would also pass if nothing had been followed at all.
    EXPECT_TRUE(saw_ref);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].object, n);
    EXPECT_EQ(applied[0].slot, base + OM_ask_attribute_offset(node, keep));
    EXPECT_EQ(applied[0].attribute_id, keep);
    // The registration gave null data, so this address can only have come from the installed
    // closure function.
    EXPECT_EQ(applied[0].closure, &closure_word);
    // Puts the real functions back, as they are installed for the whole registry and not just for
    // this test.
    METH__set_traversal_functions(TRAV_traverse_reference, TRAV_ask_user_closure);
}

/* The action as a traversal's traverse-from step: start-up wired it to the traversal module, so
   a walk over nodes holding numbers and pointers follows the pointers and nothing else. */
std::vector<void *> walked;
int traverse_all(void *, TRAV_state_t *, void *) { return TRAV_result_traverse; }
// Records the objects in the order in which the walk passes through them.
int note_through(void *object, TRAV_state_t *, void *)
{
    walked.push_back(object);
    return 1;
}
// The traversal state travels as the action's arguments, through which the default for pointer
// slots can report what it finds to the running walk.
int from_by_prexfer(void *object, TRAV_state_t *state, void *)
{
    METH_invoke_action(object, METH_lookup_action("prexfer_dependent"), state);
    return 0;
}

TEST_F(Meth, PrexferDependentDrivesARealTraversal)
{
    const int node = OM_create_class(schema, OM_methodic_object_c, "chain_node");
    const int value = OM_create_attribute(node, "value", OM_type_int, 0, nullptr, 0, -1);
    const int next = OM_create_attribute(node, "next", OM_type_pointer, 0, nullptr, 0, -1);
    // The links make a chain from a to b to c. The pointer in c is not assigned, so the walk is
    // expected to end there.
    void *a = OM_create_object(node), *b = OM_create_object(node), *c = OM_create_object(node);
    *reinterpret_cast<void **>(static_cast<char *>(a) + OM_ask_attribute_offset(node, next)) = b;
    *reinterpret_cast<void **>(static_cast<char *>(b) + OM_ask_attribute_offset(node, next)) = c;

    /* The client registers its own step for the number (the action needs one registration);
       the pointer takes the default. */
    METH_set_action(node, value, METH_lookup_action("prexfer_dependent"),
                    reinterpret_cast<METH_function_t>(client_reference_fn), nullptr);
    // SetUp does not empty this list, and the count checked below must come from this walk alone.
    applied.clear();

    const uint32_t every_attribute = 0; /* a mask of 0 matches every reference */
    TRAV_traversal_t *t = TRAV_create_traversal(traverse_all, note_through, from_by_prexfer, 1, &every_attribute);
    void *start = OM_create_set(nullptr);
    // Only the first node is a starting object, so b and c can be reached in no other way than
    // through the pointers.
    OM_insert_into_set(start, a);
    walked.clear();
    const kvtest::Raised r = raised([&] { TRAV_traverse(t, start, nullptr); });
    ASSERT_EQ(r.code, 0) << r.message;
    EXPECT_EQ(walked, (std::vector<void *>{a, b, c}));
    // The client's function ran once per node for the number slot. The last entry belongs to c,
    // because the step runs in the order of the walk.
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_EQ(applied[2].object, c);
    EXPECT_EQ(applied[2].attribute_id, value);
}

/* ---- errors ------------------------------------------------------------------------------------- */

TEST_F(Actions, EveryFailureIsAnInternalErrorWithItsText)
{
    const int m = METH_create_method(A, "meth", invoker, METH_invoke_own);
    const int empty = METH_create_method(A, "never_set", invoker, METH_invoke_own);
    const int am = METH_create_attribute_method(A, "attm", 4, METH_invoke_own);
    // Type 7 is accepted at declaration, unlike 0 and 1, and is refused only when the method is
    // invoked. A row below relies on this.
    const int odd = METH_create_attribute_method(A, "odd", 4, 7);
    const int am_empty = METH_create_attribute_method(A, "attm_never", 4, METH_invoke_own);
    const int act = METH_create_action(A, "act", nullptr, nullptr, slot_invoker);
    const int act_empty = METH_create_action(A, "act_never", nullptr, nullptr, slot_invoker);
    const int aa = METH_create_attribute_action(A, "aact", 4, nullptr);
    // The registered block value, read back at the very end to show that the refused calls left it
    // alone.
    const int value = 5;
    METH_set_method(B, m, as_fn(impl), nullptr);
    METH_set_attribute_method(B, am, &value);
    METH_set_attribute_method(B, odd, &value);
    METH_set_action(B, att_x, act, as_fn(slot_impl), nullptr);
    METH_set_attribute_action(B, att_x, aa, &value);
    void *b = OM_create_object(B);
    void *x = OM_create_object(X);
    // The first id not yet given out. This holds only while aa is the last declaration above;
    // another one added after it would make this id valid.
    const unsigned beyond = unsigned(aa + 1);
    const std::string ms = std::to_string(m), as = std::to_string(am), acs = std::to_string(act);

    const struct {
        const char *what;
        // The functions capture local variables by reference and run in the loop below, while
        // those variables are still in scope.
        std::function<void()> f;
        // The part of the message that must appear. Names are quoted as passed in the failing
        // call, so declaring "METH" after "meth" is refused as a duplicate with "METH" in the
        // text.
        std::string text;
        // True for failures that are detected only when the checking level is above 0.
        bool checking_only;
    } rows[] = {
        {"method again", [&] { METH_create_method(A, "METH", invoker, 2); }, "method METH already exists", false},
        {"attribute method again", [&] { METH_create_attribute_method(A, "AttM", 4, 2); },
         "attribute method AttM already exists", false},
        {"action again", [&] { METH_create_action(A, "Act", nullptr, nullptr, slot_invoker); },
         "action Act already exists", false},
        {"attribute action again", [&] { METH_create_attribute_action(A, "AACT", 4, nullptr); },
         "action AACT already exists", false},
        {"attribute method type 0", [&] { METH_create_attribute_method(A, "t0", 4, 0); },
         "bad invocation type 0 for attribute method", false},
        {"attribute method type 1", [&] { METH_create_attribute_method(A, "t1", 4, 1); },
         "bad invocation type 1 for attribute method", false},
        {"name id 0", [&] { METH_ask_method_name(0); }, "METH_ask_method_name id 0 out of range", false},
        {"name id beyond", [&] { METH_ask_action_name(int(beyond)); },
         "METH_ask_method_name id " + std::to_string(beyond) + " out of range", false},
        {"name of another kind", [&] { METH_ask_attribute_method_name(m); },
         "id " + ms + " is not attribute method id", false},
        {"set: id beyond", [&] { METH_set_method(B, int(beyond), as_fn(impl), nullptr); },
         "id " + std::to_string(beyond) + " out of range, class B", false},
        {"set: another kind", [&] { METH_set_method(B, am, as_fn(impl), nullptr); }, "id " + as + " is not method id",
         false},
        {"set: not a subclass", [&] { METH_set_method(OM_class_c, m, as_fn(impl), nullptr); },
         "OM_class is not a subclass of owing class A of method meth", false},
        {"set: null function", [&] { METH_set_method(C, m, nullptr, nullptr); },
         "Function is NULL for method meth in class C", false},
        {"set: twice", [&] { METH_set_method(B, m, as_fn(impl), nullptr); },
         "function already registered for method meth on class B", false},
        {"set attribute: null", [&] { METH_set_attribute_method(C, am, nullptr); },
         "Value is NULL for attribute method attm in class C", false},
        {"set attribute: twice", [&] { METH_set_attribute_method(B, am, &value); },
         "value already registered for attribute method attm on class B", false},
        {"set action: null", [&] { METH_set_action(B, att_n, act, nullptr, nullptr); },
         "Function is NULL for action act in attribute n in class B", false},
        {"set action: twice", [&] { METH_set_action(B, att_x, act, as_fn(slot_impl), nullptr); },
         "functions already registered for action act on attribute x in class B", false},
        {"set action: unknown attribute", [&] { METH_set_action(B, att_extra, act, as_fn(slot_impl), nullptr); },
         "failed to find attribute extra in class B", true},
        {"set attribute action: null", [&] { METH_set_attribute_action(B, att_n, aa, nullptr); },
         "Value is NULL for attribute action aact in attribute n in class B", false},
        {"set attribute action: twice", [&] { METH_set_attribute_action(B, att_x, aa, &value); },
         "attributes already registered for action aact on attribute x in class B", false},
        {"set attribute action: unknown attribute", [&] { METH_set_attribute_action(B, att_extra, aa, &value); },
         "failed to find attribute extra in class B", true},
        {"invoke: id beyond", [&] { METH_invoke_method(b, int(beyond), nullptr); },
         "METH_invoke_method_as_class id " + std::to_string(beyond) + " out of range", false},
        {"invoke: another kind", [&] { METH_invoke_method(b, act, nullptr); }, "id " + acs + " is not a method id",
         false},
        {"invoke: not a subclass", [&] { METH_invoke_method_as_class(b, OM_object_c, m, nullptr); },
         "can not invoke method as OM_object is not a subclass of owing class A of method meth", false},
        {"invoke: never set", [&] { METH_invoke_method(b, empty, nullptr); },
         "METH_set_method has never been called for method never_set", false},
        {"invoke: null object", [&] { METH_invoke_method_as_class(nullptr, B, m, nullptr); },
         "object == NULL for object method meth", true},
        {"attribute: id beyond", [&] { METH_invoke_attribute_as_class(B, int(beyond)); },
         "METH_invoke_attribute_as_class id " + std::to_string(beyond) + " out of range", false},
        {"attribute: another kind", [&] { METH_invoke_attribute_as_class(B, m); }, "id " + ms + " is not a method id",
         false},
        {"attribute: never set", [&] { METH_invoke_attribute_as_class(B, am_empty); },
         "METH_set_attribute_method has never been called for attribute method attm_never", false},
        {"attribute: bad type", [&] { METH_invoke_attribute_as_class(B, odd); },
         "bad invocation type 7 for attribute method odd", false},
        {"attribute: none found", [&] { METH_invoke_attribute_as_class(X, am); },
         "attribute not set for X (subclass of owing class A) for method attm", false},
        {"action: id beyond", [&] { METH_invoke_action(b, int(beyond), nullptr); },
         "METH_invoke_method_as_class id " + std::to_string(beyond) + " out of range", false},
        {"action: another kind", [&] { METH_invoke_action(b, m, nullptr); }, "id " + ms + " is not an action id",
         false},
        {"action: not a subclass", [&] { METH_invoke_action(OM_world, act, nullptr); },
         "can not invoke method as OM_world is not a subclass of owing class A of method act", false},
        {"action: never set", [&] { METH_invoke_action(x, act_empty, nullptr); },
         "METH_set_action has never been called for action act_never", false},
        {"bad class", [&] { METH_set_method(9999, m, as_fn(impl), nullptr); }, "Bad class id 9999", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const kvtest::Raised e = raised(r.f);
        // Every row is executed, even one whose expectations are skipped just below. With checking
        // off, the null object row reaches impl, which merely records the pointer.
        if (r.checking_only && MACH__checking_level == 0)
            continue;
        // A bad class id carries its own code, unlike the other rows.
        EXPECT_EQ(e.code, r.text == "Bad class id 9999" ? 580039 : kInternalError);
        // Searches within the message rather than comparing it whole, so further text around the
        // expected part does no harm.
        EXPECT_NE(e.message.find(r.text), std::string::npos) << e.message;
    }

    /* Refused registrations changed nothing: the one implementation of each still stands, and
       C, refused above, still has no table entry of its own. */
    calls.clear();
    METH_invoke_method(b, m, nullptr);
    EXPECT_EQ(calls.size(), 1u);
    int first = 0, length = 0;
    METH__ask_table(m, &first, &length);
    // The single registration on B made the table from empty, so it starts 8 below B and has 16
    // entries, as in the first step of the growth test.
    EXPECT_EQ(first, B - 8);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(*static_cast<int *>(METH_invoke_attribute_as_class(B, am)), 5);
}

} // namespace
