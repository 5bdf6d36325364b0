// Class comparison, schema transmit files, moved classes and structure comparison on the booted
// world.
//
// Old and current versions of a schema are built as two schemas of one name ("shop" 1 and 2):
// classes and attributes made in the same order in each get the same object ids from their
// schema's file, which is what pairs them across versions. Class names carry a suffix in the old
// version (class names are unique in the world); attribute object ids are forced where a case
// needs them. Transmit files are read through a fake schema-file reader that builds the old
// schema in memory, or fails, as each case asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <torvo/conv_compare.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_classlife.h>
#include <torvo/om_classver.h>
#include <torvo/om_file.h>
#include <torvo/om_object.h>
#include <torvo/om_stub.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/core/om_class_internal.h"
#include "objects/persistence/conv_compare_internal.h"
#include "om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using omtest::ExpectedError;
using omtest::expect_errors;
using omtest::simple_attribute;

// Expected code of the internal errors. Where it is checked, the message is searched for a
// fragment instead of being compared whole.
constexpr int kInternalError = 65;

// Walks the list that hangs from this class record and does not climb to the superclass. The
// answer is nullptr for an unknown name, and the class id must be a valid index, since it is used
// without a check.
OM_attribute_t *own_attribute(int class_id, const char *name)
{
    for (OM_attribute_t *a = OM_class_index[class_id]->attributes; a; a = a->next_attribute)
        if (std::strcmp(a->name->chars(), name) == 0)
            return a;
    return nullptr;
}

// Class ids are world-wide and differ between the two versions of a class; the object id is the
// number the two versions can have in common.
uint32_t object_id(int class_id) { return OM_ask_object_id_of_object(OM_class_index[class_id]); }

// The attribute id goes with the name and not with a class, so in the expected maps att("keep")
// stands for both the old and the new side of the pair.
int att(const char *name) { return OM_lookup_attribute(name); }

/* A schema whose classes and attributes get object ids as they are made (its records are given
   object ids once the schema has a tag, as when it was saved and loaded). */
OM_schema_t *new_schema(const char *name, int version)
{
    OM_schema_t *s = OM_create_schema(name, version);
    // Called for its effect, the answer being dropped. It has to come before the first class is
    // made in the schema, which is why the tests go through this function instead of calling
    // OM_create_schema themselves.
    OM_ask_object_tag(s);
    return s;
}

/* One attribute to define: name, type, dimensions (0 for a single value), forced object id (0 to
   keep the one given). */
struct AttSpec {
    const char *name;
    int type;
    int dim = 0;
    // To force an object id the dimension has to be written out too: {"lost", OM_type_int, 0,
    // 7002} is a single value with object id 7002.
    uint32_t object_id = 0;
};

/* A storable class of the schema with the attributes in order. */
int define_class(OM_schema_t *schema, const char *name, const std::vector<AttSpec> &atts,
                 int superclass = -1)
{
    // A negative superclass, the default, puts the class directly under OM_storable_object.
    // ClassNestingTooDeep uses this to start its chain with -1.
    int c = OM_create_class(schema, superclass < 0 ? OM_storable_object_c : superclass, name);
    for (const AttSpec &a : atts) {
        // A nonzero dim makes a one-dimensional array attribute whose single dimension is read
        // through &a.dim; 0 goes to the helper for plain values.
        if (a.dim)
            OM_create_attribute(c, a.name, a.type, 1, &a.dim, 0, -1);
        else
            simple_attribute(c, a.name, a.type);
        // The forced id replaces the one the attribute was given when it was created, so this can
        // only follow the creation above. Zero leaves that id in place.
        if (a.object_id)
            OM_force_set_object_id(own_attribute(c, a.name), a.object_id);
    }
    // Comes after the last attribute; offsets and comparisons are asked for only once the class
    // has been initialised.
    OM_initialise_class(c);
    return c;
}

/* The expected form of a map entry, from the test's own description. */
struct Entry {
    // A missing side is written as type -1 and id 0. A dropped int is {OM_type_int, -1, id, 0} and
    // an added one {-1, OM_type_int, 0, id}.
    int old_type, new_type, old_id, new_id;
};

// Copies the map out, so the result stays valid if the comparison is later removed or rebuilt. An
// empty vector can mean either that the class was not compared or that its comparison has no
// entries; a test that must tell these apart asks CONV__find_comparison.
std::vector<Entry> map_of(int old_class_id)
{
    std::vector<Entry> v;
    const CONV__class_comparison_t *c = CONV__find_comparison(old_class_id);
    if (c)
        for (int k = 0; k < c->count; ++k)
            v.push_back({c->map[k].old_type, c->map[k].new_type, c->map[k].old_attribute_id,
                         c->map[k].new_attribute_id});
    return v;
}

// Needed by the vector comparisons and by std::find, which look it up in the namespace of Entry.
bool operator==(const Entry &a, const Entry &b)
{
    return a.old_type == b.old_type && a.new_type == b.new_type && a.old_id == b.old_id && a.new_id == b.new_id;
}

// Added entries share the old id 0, so the sort has to be stable to keep them in the order in
// which they were pushed, which is the order of the new class.
std::vector<Entry> sorted_by_old_id(std::vector<Entry> v)
{
    std::stable_sort(v.begin(), v.end(), [](const Entry &a, const Entry &b) { return a.old_id < b.old_id; });
    return v;
}

// Starts the object module for each test and clears the file reader afterwards. v1 and v2 stay
// null until a test calls make_versions or sets them itself.
class ConvCompare : public ::testing::Test {
protected:
    OM_schema_t *v1 = nullptr;
    OM_schema_t *v2 = nullptr;

    void SetUp() override
    {
        SYS_init_basics();
        // Run inside raised so that a failing start-up ends the test with its code and message;
        // code 0 means that nothing was raised.
        const kvtest::Raised r = raised([] { OM_init_module(); });
        ASSERT_EQ(r.code, 0) << r.message;
    }

    // The reader hook is a global. Left set, it would lead a later test into fake_read, which
    // works through a pointer to a FakeReader that dies with its fixture.
    void TearDown() override { CONV__schema_file_reader = nullptr; }

    // Kept out of SetUp because some tests need only the current version in the world.
    // ASuccessfulReadPairsTheOldSchemaWithTheCurrentOne, for one, makes version 2 itself and lets
    // the reader supply version 1.
    void make_versions()
    {
        v1 = new_schema("shop", 1);
        v2 = new_schema("shop", 2);
    }
};

/* ---- comparing two classes ---------------------------------------------------------------------- */

TEST_F(ConvCompare, IdenticalLayoutsNeedNoMap)
{
    make_versions();
    const int old_c = define_class(v1, "item_1", {{"qty", OM_type_int}, {"price", OM_type_double}});
    const int new_c = define_class(v2, "item", {{"qty", OM_type_int}, {"price", OM_type_double}});
    // Checks the ground the other tests stand on: two classes made at the same place in their
    // schemas, with the same number of attributes before them, get equal object ids without any
    // forcing.
    ASSERT_EQ(object_id(old_c), object_id(new_c));

    CONV_compare_classes(old_c, new_c);
    EXPECT_EQ(CONV_ask_new_class(old_c), new_c);
    kv_logical identical = 0;
    EXPECT_EQ(CONV_ask_new_class_p(OM_class_index[old_c], &identical), OM_class_index[new_c]);
    EXPECT_TRUE(identical);
    // The record exists although its map is null. That is how an identical pair differs from a
    // class that was not compared, for which there is no record at all.
    ASSERT_NE(CONV__find_comparison(old_c), nullptr);
    EXPECT_EQ(CONV__find_comparison(old_c)->map, nullptr);
    EXPECT_EQ(CONV__find_comparison(old_c)->count, 0);

    /* A class not compared: no answer, identical untouched. */
    identical = 7;
    // new_c took part in the comparison, but as the new side, and the question is answered for old
    // classes only. The value 7 is neither true nor false, so a write to identical would show.
    EXPECT_EQ(CONV_ask_new_class_p(OM_class_index[new_c], &identical), nullptr);
    EXPECT_EQ(identical, 7);
    EXPECT_EQ(CONV_ask_new_class(new_c), -1);
}

TEST_F(ConvCompare, AttributesPairByNameThenHookThenDropAndAdd)
{
    make_versions();
    /* Old: keep (int), retyped (int -> short), renamed_old (kept object id 7001), lost (dropped),
       gone_id (its name stays but its object id changes: dropped and added). New adds fresh. */
    const int old_c = define_class(v1, "item_1",
                                   {{"keep", OM_type_int},
                                    {"retyped", OM_type_int},
                                    {"renamed_old", OM_type_double, 0, 7001},
                                    {"lost", OM_type_int, 0, 7002},
                                    {"gone_id", OM_type_int, 0, 7003}});
    // keep and retyped stand first and second in both lists and so get equal object ids unforced.
    // The shared 7001 ties renamed_new to renamed_old although the names differ, while 7103
    // against 7003 separates the two gone_id attributes although the names agree. 7002 and 7104
    // have no counterpart, so lost is dropped and fresh is added.
    const int new_c = define_class(v2, "item",
                                   {{"keep", OM_type_int},
                                    {"retyped", OM_type_short},
                                    {"renamed_new", OM_type_double, 0, 7001},
                                    {"gone_id", OM_type_int, 0, 7103},
                                    {"fresh", OM_type_byte, 0, 7104}});
    CONV_compare_classes(old_c, new_c);

    std::vector<Entry> expected = {
        {OM_type_int, OM_type_int, att("keep"), att("keep")},
        {OM_type_int, OM_type_short, att("retyped"), att("retyped")},
        {OM_type_double, OM_type_double, att("renamed_old"), att("renamed_new")},
        {OM_type_int, -1, att("lost"), 0},
        {OM_type_int, -1, att("gone_id"), 0},
    };
    /* Inherited words of OM_storable_object that are stored pair with themselves. */
    for (OM_attribute_t *a : {own_attribute(OM_storable_object_c, "om_method_descriptor"),
                              own_attribute(OM_storable_object_c, "root_object"),
                              own_attribute(OM_storable_object_c, "save_label")})
        if (a && !(a->properties & OM_prop_transient))
            expected.push_back({a->type, a->type, a->id, a->id});
    /* Added entries (old id 0) in the new class's order. */
    expected.push_back({-1, OM_type_int, 0, att("gone_id")});
    expected.push_back({-1, OM_type_byte, 0, att("fresh")});
    // Only the expectation is sorted. The map itself has to come out by ascending old id, with
    // gone_id before fresh among the entries whose old id is 0, or the comparison below fails.
    const std::vector<Entry> got = map_of(old_c);
    EXPECT_TRUE(got == sorted_by_old_id(expected)) << "map has " << got.size() << " entries";

    /* The reader's view of single attributes. */
    struct Info {
        const char *name;
        bool needs;
        int new_offset;
        OM_attribute_t *new_attribute;
    };
    // needs tells whether a stored value must be changed on its way in. renamed_old goes from
    // double to double and needs nothing despite its new name; retyped goes from int to short and
    // does. lost has nowhere to go, which is reported as true with offset -1 and no new attribute.
    const Info infos[] = {
        {"keep", false, OM_ask_attribute_offset(new_c, att("keep")), own_attribute(new_c, "keep")},
        {"retyped", true, OM_ask_attribute_offset(new_c, att("retyped")), own_attribute(new_c, "retyped")},
        {"renamed_old", false, OM_ask_attribute_offset(new_c, att("renamed_new")), own_attribute(new_c, "renamed_new")},
        {"lost", true, -1, nullptr},
    };
    for (const Info &i : infos) {
        SCOPED_TRACE(i.name);
        kv_logical needs = 0;
        int offset = 0, properties = 0;
        OM_attribute_t *new_att = nullptr;
        CONV_element_converter_t converter = nullptr;
        CONV_ask_attribute_info(OM_class_index[old_c], own_attribute(old_c, i.name), &needs, &offset, &properties,
                                &new_att, &converter);
        // kv_logical is turned into bool first, so that any nonzero value counts as true.
        EXPECT_EQ(bool(needs), i.needs);
        EXPECT_EQ(offset, i.new_offset);
        EXPECT_EQ(new_att, i.new_attribute);
    }

    /* The way back from a new attribute, and the given id where there is none. */
    EXPECT_EQ(CONV_ask_old_attribute(v1, new_c, att("renamed_new")), att("renamed_old"));
    EXPECT_EQ(CONV_ask_old_attribute(v1, new_c, 12345), 12345);
    // v2 is the schema new_c itself belongs to, so there is no older version to go back to and the
    // id is returned as given, where v1 gave renamed_old.
    EXPECT_EQ(CONV_ask_old_attribute(v2, new_c, att("renamed_new")), att("renamed_new"));
}

TEST_F(ConvCompare, AttributeInfoConvertersAndErrors)
{
    make_versions();
    const int old_c = define_class(v1, "item_1", {{"label", OM_type_string}, {"n", OM_type_int}});
    const int new_c = define_class(v2, "item", {{"label", OM_type_utf8_string}, {"n", OM_type_short}});
    // Belongs to the old schema but is left out of the comparison. It serves twice: its attribute
    // is foreign to the map of item_1, and the class itself is one without a comparison.
    const int other = define_class(v1, "other_1", {{"stray", OM_type_int}});
    CONV_compare_classes(old_c, new_c);

    /* string to utf8_string needs no conversion; int to short does, by the int-to-short
       converter, which is handed out with the answer. */
    kv_logical needs = 1;
    int offset = 0, properties = 0;
    OM_attribute_t *new_att = nullptr;
    CONV_element_converter_t converter = nullptr;
    CONV_ask_attribute_info(OM_class_index[old_c], own_attribute(old_c, "label"), &needs, &offset, &properties,
                            &new_att, &converter);
    EXPECT_FALSE(needs);
    EXPECT_EQ(new_att, own_attribute(new_c, "label"));
    CONV_ask_attribute_info(OM_class_index[old_c], own_attribute(old_c, "n"), &needs, &offset, &properties, &new_att,
                            &converter);
    EXPECT_TRUE(needs);
    ASSERT_NE(converter, nullptr);
    // The two outer values are the limits of a 16-bit integer, so each of the three must come
    // through exactly. Values beyond that range are not covered here.
    const int32_t ints[] = {7, -32768, 32767};
    int16_t shorts[3] = {};
    // The arguments are the element count, the old values and the place for the new ones; one call
    // converts the whole array.
    converter(3, ints, shorts);
    EXPECT_EQ(shorts[0], 7);
    EXPECT_EQ(shorts[1], -32768);
    EXPECT_EQ(shorts[2], 32767);

    /* An attribute of another class is not in this class's map. */
    expect_errors({ExpectedError{"attribute missing from the map",
                                 [&] {
                                     // Mere places to write to, hiding the outer variables of the
                                     // same purpose. The call is expected to raise, and nothing
                                     // reads them afterwards.
                                     kv_logical needs;
                                     int o, p;
                                     OM_attribute_t *a;
                                     CONV_element_converter_t f;
                                     CONV_ask_attribute_info(OM_class_index[old_c], own_attribute(other, "stray"),
                                                             &needs, &o, &p, &a, &f);
                                 },
                                 780005, "Attribute stray in class item_1 not found in conversion table"}});

    /* Without a comparison: false, -1, 0, none, none. */
    needs = 1;
    // Each output starts with something other than the expected answer, and converter still holds
    // the int-to-short function from above. A call that returned without writing would therefore
    // be noticed.
    offset = 5;
    properties = 5;
    new_att = own_attribute(new_c, "n");
    CONV_ask_attribute_info(OM_class_index[other], own_attribute(other, "stray"), &needs, &offset, &properties,
                            &new_att, &converter);
    EXPECT_FALSE(needs);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(properties, 0);
    EXPECT_EQ(new_att, nullptr);
    EXPECT_EQ(converter, nullptr);
}

TEST_F(ConvCompare, FilterAttributesWalksTheMapOfAnOldVersion)
{
    make_versions();
    const int old_c = define_class(v1, "item_1", {{"a", OM_type_int}, {"b", OM_type_int, 0, 7010}});
    const int new_c = define_class(v2, "item", {{"a", OM_type_short}});
    CONV_compare_classes(old_c, new_c);

    // The callback captures nothing, so what it sees is handed to it through the data pointer
    // given as the last argument.
    struct Seen {
        std::vector<Entry> entries;
    } seen;
    // Takes the new class and the number of an old version. The old schema is looked up under the
    // new class's schema name, here "shop" 1, and the map found there is passed on entry by entry.
    CONV_filter_attributes(
        new_c, 1,
        [](int ot, int nt, int oid, int nid, int, int, int, int, void *data) {
            static_cast<Seen *>(data)->entries.push_back({ot, nt, oid, nid});
        },
        &seen);
    // The order counts as well: the callback must see the entries in the sequence the map holds
    // them.
    EXPECT_TRUE(seen.entries == map_of(old_c));
    EXPECT_TRUE(std::find(seen.entries.begin(), seen.entries.end(), Entry{OM_type_int, -1, att("b"), 0}) !=
                seen.entries.end());

    // Sits in "shop", of which version 1 exists, but was compared with nothing. It therefore
    // passes the schema lookup and reaches the second error, while version 7 fails at the first.
    const int unrelated = define_class(v2, "unrelated", {{"z", OM_type_int}});
    auto nothing = [](int, int, int, int, int, int, int, int, void *) {};
    expect_errors({
        ExpectedError{"no schema of that version", [&] { CONV_filter_attributes(new_c, 7, nothing, nullptr); }, 780018,
                      "Could not find old schema for class id " + std::to_string(new_c) +
                          " schema \"shop\" version 7"},
        ExpectedError{"no comparison", [&] { CONV_filter_attributes(unrelated, 1, nothing, nullptr); }, 780003,
                      "Could not find conv class info for class id " + std::to_string(unrelated) +
                          " schema \"shop\" version 1"},
    });
}

/* ---- comparing schemas ------------------------------------------------------------------------ */

TEST_F(ConvCompare, SchemasPairClassesByObjectIdAndFollowMovedClasses)
{
    make_versions();
    /* Made in one order in both versions: the same object ids for a, b; c only in the old
       version, d only in the new one; moved is declared moved to "target". */
    const int a1 = define_class(v1, "a_1", {{"x", OM_type_int}});
    const int b1 = define_class(v1, "b_1", {{"y", OM_type_int}});
    const int c1 = define_class(v1, "c_1", {{"z", OM_type_int}});
    const int moved1 = define_class(v1, "moved_1", {{"w", OM_type_int}});
    const int a2 = define_class(v2, "a", {{"x", OM_type_int}});
    const int b2 = define_class(v2, "b", {{"y", OM_type_double}});
    OM_schema_t *elsewhere = new_schema("yard", 1);
    const int target = define_class(elsewhere, "target", {{"w", OM_type_int}});
    // c_1 is the third class of version 1 and d the third of version 2, so by order of creation
    // they would share an object id and pair. The forced ids keep c_1, moved_1 and d apart from
    // each other and from the other classes.
    OM_force_set_object_id(OM_class_index[c1], 8000001);
    OM_force_set_object_id(OM_class_index[moved1], 8000002);
    const int d2 = define_class(v2, "d", {{"v", OM_type_int}});
    OM_force_set_object_id(OM_class_index[d2], 8000003);
    // Has to be declared before the schemas are compared. The target lies in "yard", so moved_1
    // finds its new class outside v2, the schema that v1 is compared with.
    OM_declare_class_moved("shop", 1, "moved_1", "yard", 1, "target", 0, nullptr);

    CONV_compare_schemas(v1, v2);
    EXPECT_EQ(CONV_ask_new_class(a1), a2);
    EXPECT_EQ(CONV_ask_new_class(b1), b2);
    EXPECT_EQ(CONV_ask_new_class(c1), -1);
    EXPECT_EQ(CONV_ask_new_class(moved1), target);
    kv_logical identical = 1;
    // c_1 was compared and found no partner, so identical is set to false even though the answer
    // is null. For a class that was not compared, identical keeps its old value, as
    // IdenticalLayoutsNeedNoMap shows.
    EXPECT_EQ(CONV_ask_new_class_p(OM_class_index[c1], &identical), nullptr);
    EXPECT_FALSE(identical);
    EXPECT_EQ(CONV_ask_new_class(d2), -1);

    /* Compared once: a class added to the old version afterwards is not compared. */
    const int late1 = define_class(v1, "late_1", {{"u", OM_type_int}});
    const int late2 = define_class(v2, "late", {{"u", OM_type_int}});
    // Both late classes get 9000001, so another pass over the classes would pair them. The -1
    // below thus shows that the second call for the same two schemas does nothing.
    OM_force_set_object_id(OM_class_index[late1], 9000001);
    OM_force_set_object_id(OM_class_index[late2], 9000001);
    CONV_compare_schemas(v1, v2);
    EXPECT_EQ(CONV_ask_new_class(late1), -1);
}

TEST_F(ConvCompare, ClientClassHookDecidesThePairing)
{
    /* Default hook: equal object ids in schemas of different names do not pair. */
    OM_schema_t *old_s = new_schema("before", 1);
    OM_schema_t *new_s = new_schema("after", 1);
    const int o = define_class(old_s, "thing_1", {{"x", OM_type_int}});
    const int n = define_class(new_s, "thing", {{"x", OM_type_int}});
    // Makes sure that the object ids agree, so that the missing pair below can only come from the
    // different schema names.
    ASSERT_EQ(object_id(o), object_id(n));
    CONV_compare_schemas(old_s, new_s);
    EXPECT_EQ(CONV_ask_new_class(o), -1);

    /* A hook on object ids alone pairs them. */
    OM_schema_t *old2 = new_schema("before2", 1);
    OM_schema_t *new2 = new_schema("after2", 1);
    const int o2 = define_class(old2, "thing2_1", {{"x", OM_type_int}});
    const int n2 = define_class(new2, "thing2", {{"x", OM_type_int}});
    CONV_compare_classes_fn_t previous = CONV_register_compare_classes(
        [](const OM_class_s *a, const OM_class_s *b) {
            // The hook answers like strcmp, with 0 for a pair. The ids are compared and not
            // subtracted, because an unsigned difference would wrap: 1 - 2 gives a huge positive
            // number.
            const uint32_t x = OM_ask_object_id_of_object(a), y = OM_ask_object_id_of_object(b);
            return x < y ? -1 : x > y ? 1 : 0;
        });
    ASSERT_NE(previous, nullptr);
    CONV_compare_schemas(old2, new2);
    EXPECT_EQ(CONV_ask_new_class(o2), n2);
    // Puts the earlier hook back. The call returns the hook it replaces, which is now the lambda,
    // so the answer must differ from previous.
    EXPECT_NE(CONV_register_compare_classes(previous), previous);
}

TEST_F(ConvCompare, MovedClassRenamesPairAttributesThatLostTheirObjectId)
{
    make_versions();
    const std::vector<AttSpec> old_atts = {{"p", OM_type_int, 0, 7201}};
    const std::vector<AttSpec> new_atts = {{"q", OM_type_int, 0, 7301}};
    /* Without a rename entry: dropped plus added. */
    const int plain1 = define_class(v1, "plain_1", old_atts);
    const int plain2 = define_class(v2, "plain", {{"q", OM_type_int, 0, 7302}});
    // p with 7201 and q with 7302 agree neither in name nor in object id, so nothing links the
    // two.
    CONV_compare_classes(plain1, plain2);
    const std::vector<Entry> plain = map_of(plain1);
    EXPECT_TRUE(std::find(plain.begin(), plain.end(), Entry{OM_type_int, -1, att("p"), 0}) != plain.end());
    EXPECT_TRUE(std::find(plain.begin(), plain.end(), Entry{-1, OM_type_int, 0, att("q")}) != plain.end());

    /* With one (the caller's array is copied: changing it afterwards changes nothing). */
    const int moved1 = define_class(v1, "moved_1", {{"p", OM_type_int, 0, 7201}});
    const int moved2 = define_class(v2, "moved", new_atts);
    // Each entry holds the old name and object id, then the new name and object id: p with 7201
    // becomes q with 7301.
    OM_attribute_rename_t renames[] = {{"p", 7201, "q", 7301}};
    OM_declare_class_moved("shop", 1, "moved_1", "shop", 2, "moved", 1, renames);
    // Changed after the declaration but before the comparison that uses it. If only the pointer
    // had been kept, the lookup would now find 1 and "zzz", and p would come out as dropped
    // instead of paired with q.
    renames[0].new_object_id = 1;
    renames[0].new_name = "zzz";
    CONV_compare_classes(moved1, moved2);
    const std::vector<Entry> moved = map_of(moved1);
    EXPECT_TRUE(std::find(moved.begin(), moved.end(), Entry{OM_type_int, OM_type_int, att("p"), att("q")}) !=
                moved.end());
}

/* ---- undo and deletion -------------------------------------------------------------------------- */

TEST_F(ConvCompare, UndoRemovesComparisonsAndResetsTheCache)
{
    make_versions();
    const int old_c = define_class(v1, "item_1", {{"n", OM_type_int}});
    const int new_c = define_class(v2, "item", {{"n", OM_type_short}});
    // Two marks are needed, one for the journal and one for the objects. They are taken back in
    // the opposite order below, the objects first and then the journal.
    const UNDO_markpoint mp = UNDO_set_markpoint();
    const int mark = OM_place_undo_mark();
    CONV_compare_classes(old_c, new_c);
    kv_logical needs = 0;
    int offset = 0, properties = 0;
    OM_attribute_t *new_att = nullptr;
    CONV_element_converter_t converter = nullptr;
    // Asked once before the undo so that an answer may be remembered. The same question is put
    // again afterwards, when a leftover of this one would show as needs still being true.
    CONV_ask_attribute_info(OM_class_index[old_c], own_attribute(old_c, "n"), &needs, &offset, &properties, &new_att,
                            &converter);
    ASSERT_TRUE(needs);
    ASSERT_TRUE(CONV__comparisons_exist());

    ASSERT_TRUE(OM_undo(mark));
    ASSERT_EQ(UNDO_to_markpoint(mp, nullptr, nullptr), 0);
    EXPECT_FALSE(CONV__comparisons_exist());
    EXPECT_EQ(CONV_ask_new_class(old_c), -1);
    CONV_ask_attribute_info(OM_class_index[old_c], own_attribute(old_c, "n"), &needs, &offset, &properties, &new_att,
                            &converter);
    // false with offset -1 is the answer for a class without a comparison, so the int-to-short
    // answer from before is gone.
    EXPECT_FALSE(needs);
    EXPECT_EQ(offset, -1);
    /* The class is no longer marked compared: it can be compared again. */
    CONV_compare_classes(old_c, new_c);
    EXPECT_EQ(CONV_ask_new_class(old_c), new_c);
    /* Once comparisons exist the directories are fixed. */
    expect_errors({
        ExpectedError{"default directory", [] { CONV_set_schema_directory("/tmp"); }, 780015,
                      "Cannot set the default schema directory - schemas are already loaded"},
        ExpectedError{"special directory", [] { CONV_set_special_schema_dir("/tmp"); }, 780015,
                      "Cannot set the special schema directory - schemas are already loaded"},
    });
}

TEST_F(ConvCompare, DeletingTheNewClassRebuildsItsComparisonsAgainstNone)
{
    make_versions();
    const int old_c = define_class(v1, "item_1", {{"n", OM_type_int}, {"m", OM_type_double}});
    const int new_c = define_class(v2, "item", {{"n", OM_type_int}, {"m", OM_type_double}});
    // The layouts are identical, so at this point the comparison has no map. After the deletion
    // there must be one, which means that it has to be built and not merely edited.
    CONV_compare_classes(old_c, new_c);
    ASSERT_EQ(CONV_ask_new_class(old_c), new_c);

    OM_delete_class(new_c);
    EXPECT_EQ(CONV_ask_new_class(old_c), -1);
    kv_logical identical = 1;
    EXPECT_EQ(CONV_ask_new_class_p(OM_class_index[old_c], &identical), nullptr);
    EXPECT_FALSE(identical);
    const std::vector<Entry> map = map_of(old_c);
    // Stops here on an empty map, since the loop below would otherwise pass without having checked
    // anything.
    ASSERT_FALSE(map.empty());
    for (const Entry &e : map) {
        // Each entry has become a dropped one, those for inherited attributes included: they too
        // have lost their place when there is no new class.
        EXPECT_EQ(e.new_type, -1);
        EXPECT_EQ(e.new_id, 0);
    }
    EXPECT_TRUE(std::find(map.begin(), map.end(), Entry{OM_type_double, -1, att("m"), 0}) != map.end());
}

/* ---- transmit files ------------------------------------------------------------------------------ */

/* What the fake reader is to do, and what it saw. */
struct FakeReader {
    std::vector<std::string> paths;
    std::vector<bool> as_current;
    // A std::function, so that a test's lambda can capture its local variables; it returns what
    // the read is to answer, or raises.
    std::function<void *(const char *path, bool as_current)> act;
    // The open function that was installed while the read ran, noted by fake_read for a check
    // afterwards.
    OM_open_fn_t open_seen = nullptr;
};
// The reader hook is a plain function pointer without a data argument, so fake_read reaches the
// current fixture's record through this global. TransmitFiles::SetUp sets it before installing the
// hook.
FakeReader *fake = nullptr;

void *fake_read(TAG_file_t *, const char *path, kv_logical as_current, int *, OM_schema_t ***)
{
    // Recorded before act is called, because act may raise. The directory tests rely on this to
    // see the paths of reads that failed.
    fake->paths.push_back(path);
    fake->as_current.push_back(as_current != 0);
    OM_ask_io_functions(&fake->open_seen, nullptr, nullptr, nullptr, nullptr);
    return fake->act(path, as_current != 0);
}

// Code 580027 is what makes the caller go on to the next directory and, after the last one, report
// 780013. DirectoriesAndTheirErrors raises 580028 to show that another code is passed on instead.
[[noreturn]] void not_there(const char *path) { ERROR_raise("fake", 1, 580027, "Could not open file %s", path); }

// This function and the next serve as recognisable addresses: the tests look at which function is
// installed, not at what it returns.
int custom_open(const char *, int) { return -1; }
int custom_deleted(void *, int, unsigned char, unsigned int) { return 0; }

// Adds the fake reader to the base fixture. A test sets reader.act before the first call that is
// meant to reach a file; the base TearDown takes the hook out again.
class TransmitFiles : public ConvCompare {
protected:
    FakeReader reader;

    void SetUp() override
    {
        ConvCompare::SetUp();
        fake = &reader;
        CONV__schema_file_reader = fake_read;
    }
};

TEST_F(TransmitFiles, DirectoriesAndTheirErrors)
{
    reader.act = [](const char *path, bool) -> void * { not_there(path); };
    expect_errors({ExpectedError{"no directory", [] { CONV_read_old_schema("shop", 1); }, 780012,
                                 "schema directory is not found - is $KVII_SCHEMA defined?"}});
    // The missing directory is noticed before any path is formed, so the reader was not called.
    EXPECT_TRUE(reader.paths.empty());

    CONV_set_schema_directory("/schemas/default");
    expect_errors({ExpectedError{"default only", [] { CONV_read_old_schema("Shop", 3); }, 780013,
                                 "Could not find schema transmit file for version 3 of schema \"Shop\" in directory "
                                 "\"/schemas/default\""}});
    // The schema was asked for as "Shop" but the file name is in lower case. The error text above
    // keeps the spelling of the caller.
    EXPECT_EQ(reader.paths, std::vector<std::string>{"/schemas/default/shop_3.om_sch"});

    reader.paths.clear();
    // With both directories set, the special one is tried first and the default one only when the
    // file is not there. The error then names both in the same order.
    CONV_set_special_schema_dir("/schemas/special");
    expect_errors({ExpectedError{"both", [] { CONV_read_old_schema("shop", 3); }, 780013,
                                 "Could not find schema transmit file for version 3 of schema \"shop\" in directory "
                                 "\"/schemas/special\" or in \"/schemas/default\""}});
    EXPECT_EQ(reader.paths,
              (std::vector<std::string>{"/schemas/special/shop_3.om_sch", "/schemas/default/shop_3.om_sch"}));

    /* A name that would leave the directory is refused before any read. */
    reader.paths.clear();
    // Covers both kinds of path separator and a control character. The error code is the same as
    // for a file that was not found, so only the empty path list shows that no read was tried.
    for (const char *bad : {"../up", "a/b", "a\\b", "tab\there"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(raised([&] { CONV_read_old_schema(bad, 1); }).code, 780013);
    }
    EXPECT_TRUE(reader.paths.empty());

    /* Another failure of the special directory's read is raised again, the default not tried. */
    reader.paths.clear();
    reader.act = [](const char *, bool) -> void * { ERROR_raise("fake", 1, 580028, "Error whilst reading file, errno 5"); };
    expect_errors({ExpectedError{"read error", [] { CONV_read_old_schema("shop", 3); }, 580028,
                                 "Error whilst reading file, errno 5"}});
    EXPECT_EQ(reader.paths.size(), 1u);
    EXPECT_NE(kvtest::system_log().find("  Failed to read in schema transmit file \"/schemas/special/shop_3.om_sch\""),
              std::string::npos);
}

TEST_F(TransmitFiles, ASuccessfulReadPairsTheOldSchemaWithTheCurrentOne)
{
    v2 = new_schema("shop", 2);
    const int item = define_class(v2, "item", {{"n", OM_type_short}});
    CONV_set_schema_directory("/schemas");
    // Sets I/O functions and, below, a reference handler of the test's own. The read must run
    // without them and put them back, which is checked from inside the reader and again after the
    // call.
    OM_set_io_functions(custom_open, nullptr, nullptr, nullptr, nullptr);
    OM_ref_handlers_t mine{};
    mine.deleted = custom_deleted;
    OM_set_ref_handlers(&mine);

    int old_item = 0;
    // Captures by reference so that the class id made during the read reaches the checks after it.
    reader.act = [&](const char *, bool) -> void * {
        OM_ref_handlers_t inside{};
        OM_ask_ref_handlers(&inside);
        EXPECT_EQ(inside.deleted, nullptr);
        OM_schema_t *s = new_schema("shop", 1);
        old_item = define_class(s, "item_1", {{"n", OM_type_int}});
        return s;
    };
    OM_schema_t *read = CONV_read_old_schema("shop", 1);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read, OM_lookup_schema("shop", 1));
    EXPECT_EQ(reader.as_current, std::vector<bool>{false});
    // During the read the standard open function was in place, not custom_open.
    EXPECT_EQ(reader.open_seen, OM_unix_open);
    OM_open_fn_t open_after = nullptr;
    OM_ask_io_functions(&open_after, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(open_after, custom_open);
    OM_ref_handlers_t after{};
    OM_ask_ref_handlers(&after);
    EXPECT_EQ(after.deleted, mine.deleted);
    EXPECT_NE(kvtest::system_log().find("  Read in schema transmit file \"/schemas/shop_1.om_sch\"\n"),
              std::string::npos);

    /* The pair waits for the reader's call; then the classes are compared. */
    EXPECT_EQ(CONV_ask_new_class(old_item), -1);
    // The argument 0 lets the waiting comparison go ahead; the later call with 1 leaves it out.
    CONV_schemas_loaded(0);
    EXPECT_EQ(CONV_ask_new_class(old_item), item);
    // n goes from int to short, so the pair is not identical and must have a map.
    EXPECT_EQ(map_of(old_item).size() > 0, true);

    /* A general read while a current schema exists reads as old too; with skip, no comparison. */
    reader.act = [&](const char *, bool) -> void * {
        // item_0 is made at the same place as item and would pair with it by object id. The -1
        // below is therefore the effect of skipping the comparison.
        OM_schema_t *s = new_schema("shop", 0);
        old_item = define_class(s, "item_0", {{"n", OM_type_int}});
        return s;
    };
    EXPECT_NE(CONV_read_schema("shop", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(reader.as_current.back(), false);
    CONV_schemas_loaded(1);
    EXPECT_EQ(CONV_ask_new_class(old_item), -1);

    /* The current schema itself read back as old: the pair is refused. */
    reader.act = [&](const char *, bool) -> void * { return v2; };
    // The read itself succeeds and hands back v2. The error comes only when the waiting pair, v2
    // with itself, is taken up by CONV_schemas_loaded.
    EXPECT_EQ(CONV_read_old_schema("shop", 2), v2);
    expect_errors({ExpectedError{"same schema", [] { CONV_schemas_loaded(0); }, 780011, "Schemas shop are the same"}});
}

TEST_F(TransmitFiles, AFailedReadIsRolledBackOverObjectsJournalAndTags)
{
    make_versions();
    const int old_c = define_class(v1, "item_1", {{"n", OM_type_int}});
    const int new_c = define_class(v2, "item", {{"n", OM_type_short}});
    CONV_set_schema_directory("/schemas");
    reader.act = [&](const char *, bool) -> void * {
        // The read leaves four kinds of trace before it fails: a schema, a class, a tag file and a
        // class comparison. Each of them has its own check after the error.
        OM_schema_t *s = new_schema("broken", 4);
        define_class(s, "broken_class", {{"k", OM_type_int}});
        omtest::om_file("made during the read");
        // Compares two classes that existed before the read. The classes must survive the
        // rollback, while the comparison made during it must not.
        CONV_compare_classes(old_c, new_c);
        ERROR_raise("fake", 1, 580066, "Unexpected end of file whilst reading");
    };
    expect_errors({ExpectedError{"failing read", [] { CONV_read_old_schema("broken", 4); }, 580066,
                                 "Unexpected end of file whilst reading"}});
    EXPECT_EQ(OM_lookup_schema("broken", 4), nullptr);
    EXPECT_EQ(OM_lookup_class("broken_class"), -1);
    // Looks the file up by name among the tags, which are kept apart from the objects and need
    // their own way back.
    EXPECT_EQ(TAG_ask_file_id_of_filename_tol(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "made during the read"),
              nullptr);
    EXPECT_FALSE(CONV__comparisons_exist());
    EXPECT_EQ(CONV_ask_new_class(old_c), -1);
    /* The directory can still change: nothing of the read remains. */
    CONV_set_schema_directory("/other");

    /* A reader answering an object that holds no schema. */
    reader.act = [&](const char *, bool) -> void * { return OM_class_index[old_c]; };
    expect_errors({ExpectedError{"no schema", [] { CONV_read_old_schema("shop", 1); }, 580504,
                                 "OM_ask_class_schema: can't find schema from file head"}});

    /* A file holding another version: an internal error, the read rolled back all the same. */
    reader.act = [&](const char *, bool) -> void * { return new_schema("shop", 5); };
    const kvtest::Raised r = raised([] { CONV_read_old_schema("shop", 1); });
    EXPECT_EQ(r.code, kInternalError);
    EXPECT_NE(r.message.find("incorrect schema found in file /other/shop_1.om_sch"), std::string::npos) << r.message;
    EXPECT_EQ(OM_lookup_schema("shop", 5), nullptr);
}

TEST_F(TransmitFiles, AFileIsNotReadAgainInsideItsOwnRead)
{
    CONV_set_schema_directory("/schemas");
    // Starts with a value that is not null, so the check for nullptr below proves that the inner
    // call really returned and gave nothing. The pointer is compared but not followed.
    OM_schema_t *nested = reinterpret_cast<OM_schema_t *>(1);
    int depth = 0;
    reader.act = [&](const char *, bool) -> void * {
        ++depth;
        if (depth == 1) {
            // Asks for the schema whose read is just running. The answer is null without another
            // call of the reader, so depth stays at 1.
            nested = CONV_read_current_schema("loop", 1);
            return new_schema("loop", 1);
        }
        // Reached only if the inner call does get through to the reader; the null answer then ends
        // the recursion, and the check of depth fails.
        return nullptr;
    };
    OM_schema_t *s = CONV_read_current_schema("loop", 1);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(nested, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, OM_lookup_schema("loop", 1));
    EXPECT_EQ(reader.as_current, std::vector<bool>{true});
}

TEST_F(TransmitFiles, ConvertorsRunForTheVersionsTheyCover)
{
    // Static because the convertors are lambdas without captures and could not reach a local
    // vector.
    static std::vector<std::string> calls;
    CONV_register_schema_convertor("shop", 3, [](OM_root_object_s *, int n, void **) {
        calls.push_back("shop3:" + std::to_string(n));
    });
    // Version 9 would cover all three schemas below, but the name differs in case from "shop", so
    // this convertor must not run.
    CONV_register_schema_convertor("Shop", 9, [](OM_root_object_s *, int, void **) { calls.push_back("Shop9"); });
    OM_schema_t *s2 = new_schema("shop", 2);
    OM_schema_t *s3 = new_schema("shop", 3);
    OM_schema_t *s4 = new_schema("shop", 4);
    OM_schema_t *recorded[] = {s2, s3, s4};
    // The convertor for version 3 covers versions up to and including 3, hence 2 and 3 but not 4.
    // It runs once for each recorded schema it covers, each time with the object count 5, which
    // gives two equal entries.
    CONV__convert_objects(nullptr, 5, nullptr, 3, recorded);
    EXPECT_EQ(calls, (std::vector<std::string>{"shop3:5", "shop3:5"}));
}

/* ---- moved classes and change-of-class functions ------------------------------------------------ */

TEST_F(ConvCompare, MovedClassDeclarationsNewestFirstVersionsUnsigned)
{
    OM_schema_t *old4 = new_schema("old", 4);
    OM_schema_t *old5 = new_schema("old", 5);
    OM_schema_t *cur = new_schema("cur", 1);
    const int c4 = define_class(old4, "thing_4", {});
    const int c5 = define_class(old5, "thing_5", {});
    const int first = define_class(cur, "first", {});
    const int second = define_class(cur, "second", {});
    const int any = define_class(cur, "any", {});

    OM_declare_class_moved("old", 4, "thing_4", "cur", 1, "first", 0, nullptr);
    OM_declare_class_moved("old", 4, "thing_5", "cur", 1, "first", 0, nullptr);
    EXPECT_EQ(OM_lookup_moved_class(OM_class_index[c4]), OM_class_index[first]);
    EXPECT_EQ(OM_lookup_moved_class(OM_class_index[c5]), nullptr); /* version 5 is above 4 */

    OM_declare_class_moved("old", 4, "thing_4", "cur", 1, "second", 0, nullptr);
    EXPECT_EQ(OM_lookup_moved_class(OM_class_index[c4]), OM_class_index[second]); /* the newest wins */

    /* -1 as unsigned covers every version; names compare byte for byte. */
    OM_declare_class_moved("old", -1, "thing_5", "cur", 1, "any", 0, nullptr);
    EXPECT_EQ(OM_lookup_moved_class(OM_class_index[c5]), OM_class_index[any]);
    // This declaration is the newest and its version 9 would cover version 4, so it would win if
    // case were ignored. That second is still found shows that "OLD" and "old" are different
    // names.
    OM_declare_class_moved("OLD", 9, "thing_4", "cur", 1, "any", 0, nullptr);
    EXPECT_EQ(OM_lookup_moved_class(OM_class_index[c4]), OM_class_index[second]);

    /* With another schema given, and the renames handed back. */
    const OM_attribute_rename_t renames[] = {{"a", 1, nullptr, 2}};
    // Declared for a schema named "other", although thing_4 lives in "old". It can be found only
    // by a lookup that is given that schema in place of the class's own.
    OM_declare_class_moved("other", 1, "thing_4", "cur", 1, "first", 1, renames);
    OM_schema_t *other = new_schema("other", 1);
    int n = -1;
    const OM_attribute_rename_t *got = nullptr;
    EXPECT_EQ(OM_lookup_moved_class_with_atts(OM_class_index[c4], other, &n, &got), OM_class_index[first]);
    ASSERT_EQ(n, 1);
    // The renames handed back are the copy made at the declaration, not the caller's array. A new
    // name given as null stays null in it.
    EXPECT_NE(got, renames);
    EXPECT_STREQ(got[0].old_name, "a");
    EXPECT_EQ(got[0].new_name, nullptr);
    EXPECT_EQ(got[0].new_object_id, 2u);
}

TEST_F(ConvCompare, ChangeOfClassFunctionsLookUpExactly)
{
    OM_schema_t *old3 = new_schema("old", 3);
    const int c = define_class(old3, "Thing", {});
    // Static so that the lambda further down, which captures nothing, can still name g. The two
    // functions are separate so that the lookup can show which of them it found.
    static const OM_change_obj_class_fn_t f = [](void *) { return 1; };
    static const OM_change_obj_class_fn_t g = [](void *) { return 2; };
    OM_register_change_obj_class_fn("old", 2, "Thing", g);
    EXPECT_EQ(OM__lookup_change_obj_class_fn(OM_class_index[c]), nullptr); /* version 3 is above 2 */
    OM_register_change_obj_class_fn("old", 3, "thing", f);
    EXPECT_EQ(OM__lookup_change_obj_class_fn(OM_class_index[c]), nullptr); /* the case differs */
    OM_register_change_obj_class_fn("old", 7, "Thing", f);
    // Version 7 covers version 3 and the names match exactly. The two earlier registrations each
    // failed on one of these conditions.
    EXPECT_EQ(OM__lookup_change_obj_class_fn(OM_class_index[c]), f);

    // Clashes with the registration "old", 7, "Thing" made above. The check for duplicates ignores
    // case although the lookup does not, so two names that differ only in case cannot both be
    // registered for one version.
    const kvtest::Raised r = raised([] { OM_register_change_obj_class_fn("OLD", 7, "THING", g); });
    EXPECT_EQ(r.code, kInternalError);
    EXPECT_NE(r.message.find("Duplicate change object class function for OLD/7/THING"), std::string::npos) << r.message;
}

/* ---- class versions ----------------------------------------------------------------------------- */

/* Gives a class record another name in place (class names are unique in the world, so a class of
   an old version that keeps a current class's name is made under another name first). */
void rename_in_place(int class_id, const char *name)
{
    OM_class_t *cls = OM_class_index[class_id];
    // Has to come before the record is changed, so that undo can bring the earlier name back.
    OM__log_for_write(cls);
    cls->name = OM__services.create_unique_string(name);
}

/* A stand-in for the copier-based hook: a class of the special schema under the superclass,
   with the old class's name, counted per call. */
int versions_made = 0;
OM_class_t *fake_class_version(OM_schema_t *schema, OM_class_t *cls, OM_class_t *superclass)
{
    ++versions_made;
    const std::string name = om_core::name_of(cls);
    // The old class still holds its name, so the copy is made as "item__version" and renamed to
    // "item" once it is initialised. It gets none of the old class's own attributes; the tests can
    // judge its place, name and pairing, but not its layout.
    const int c = OM_create_class(schema, superclass->id, (name + "__version").c_str());
    OM_initialise_class(c);
    rename_in_place(c, name.c_str());
    return OM_class_index[c];
}

class ClassVersions : public ConvCompare {
protected:
    int base_old = -1, item_old = -1, base = -1, item = -1;

    /* Old version: base and item, both directly under OM_storable_object. Current version: item
       derives from base. Old classes keep the current names. */
    void SetUp() override
    {
        ConvCompare::SetUp();
        // The counter is a global that outlives the fixture, so each test has to start it from
        // zero.
        versions_made = 0;
        make_versions();
        base_old = define_class(v1, "base__old", {{"b", OM_type_int}});
        item_old = define_class(v1, "item__old", {{"i", OM_type_int}});
        rename_in_place(base_old, "base");
        rename_in_place(item_old, "item");
        base = define_class(v2, "base", {{"b", OM_type_int}});
        // base and item take the same places in both versions and so agree in object id. They
        // differ in the superclass: item_old lies under OM_storable_object, item under base. This
        // difference is what calls for a class version in the tests below.
        item = define_class(v2, "item", {{"i", OM_type_int}}, base);
    }
};

TEST_F(ClassVersions, MissingHookIsAnInternalError)
{
    const kvtest::Raised r = raised([&] {
        OM_create_class_version(v1, OM_class_index[item_old], OM_class_index[base]);
    });
    EXPECT_EQ(r.code, kInternalError);
    // The text of the assertion is expected only from checking level 1 upwards; the error code is
    // expected at any level.
    if (MACH__checking_level >= 1) {
        EXPECT_NE(r.message.find("Assertion failed: create_class_version_fn != NULL"), std::string::npos) << r.message;
    }
}

TEST_F(ClassVersions, AnOldClassUnderItsOwnSuperclassIsUsedAsItIs)
{
    OM__set_create_class_version_fn(fake_class_version);
    // OM_storable_object is already the superclass of base_old, so no copy is needed. The hook is
    // installed all the same, and its counter shows that it was not called.
    OM_class_t *got = CONV_lookup_class_version("base", v1, OM_class_index[OM_storable_object_c]);
    EXPECT_EQ(got, OM_class_index[base_old]);
    EXPECT_EQ(versions_made, 0);
    /* Compared with the current class of its name. */
    EXPECT_EQ(CONV_ask_new_class(base_old), base);
    EXPECT_EQ(CONV_schema_of_class_version(got), v1);
    /* A class missing from the old version. */
    expect_errors({ExpectedError{"missing", [&] { CONV_lookup_class_version("nowhere", v1, OM_class_index[base]); },
                                 580063, "Class \"nowhere\" not found in old schema \"shop 1\""}});
}

TEST_F(ClassVersions, AnotherSuperclassMakesOneVersionInTheSpecialSchema)
{
    OM__set_create_class_version_fn(fake_class_version);
    // item_old does not derive from base_old, so asking for "item" under this superclass cannot be
    // met by the old class itself.
    OM_class_t *super = OM_class_index[base_old];
    OM_class_t *version = CONV_lookup_class_version("item", v1, super);
    ASSERT_NE(version, nullptr);
    EXPECT_NE(version, OM_class_index[item_old]);
    EXPECT_EQ(versions_made, 1);
    OM_schema_t *special = OM_lookup_schema("Special conversion schema", 1);
    ASSERT_NE(special, nullptr);
    // The version has two schemas: the record is kept in the special one, while
    // CONV_schema_of_class_version leads back to the old schema it stands for.
    EXPECT_EQ(OM__find_class_schema(version), special);
    EXPECT_EQ(CONV_schema_of_class_version(version), v1);
    /* Found again without a second copy; compared with the current class of that name. */
    EXPECT_EQ(CONV_lookup_class_version("item", v1, super), version);
    EXPECT_EQ(versions_made, 1);
    EXPECT_EQ(CONV_ask_new_class(version->id), item);

    /* The composition from a current class: item's chain in its schema is item, base; base is
       found as it is, item as a version under the old base. */
    EXPECT_EQ(CONV_ask_old_class(v1, item), version->id);
    EXPECT_EQ(CONV_ask_old_class(v1, base), base_old);
    // Both answers came from classes that existed already: the version made above and base_old.
    // Nothing was copied for them.
    EXPECT_EQ(versions_made, 1);
}

TEST_F(ClassVersions, VersionsAreUndoneAndFollowMovedClasses)
{
    OM__set_create_class_version_fn(fake_class_version);
    const int target = define_class(v2, "target", {{"i", OM_type_int}});
    // Names the class as the version will be named, "item" of "shop" 1. The version must therefore
    // pair with target, although version 2 still has an item of its own.
    OM_declare_class_moved("shop", 1, "item", "shop", 2, "target", 0, nullptr);
    /* Objects, the journal and tags (the special schema has a TAG file) go back together. */
    const UNDO_markpoint mp = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    const int mark = OM_place_undo_mark();
    OM_class_t *version = CONV_lookup_class_version("item", v1, OM_class_index[base]);
    EXPECT_EQ(CONV_ask_new_class(version->id), target);
    ASSERT_TRUE(OM_undo(mark));
    ASSERT_EQ(UNDO_to_markpoint(mp, nullptr, nullptr), 0);
    // The special schema was made along with the first version, so the undo has to remove it too.
    EXPECT_EQ(OM_lookup_schema("Special conversion schema", 1), nullptr);
    /* Nothing of the version is left: it is made again. */
    CONV_lookup_class_version("item", v1, OM_class_index[base]);
    // One version was made before the undo and one after it. A count of 1 would mean that the
    // first was still being found.
    EXPECT_EQ(versions_made, 2);
}

TEST_F(ConvCompare, ClassNestingTooDeep)
{
    OM_schema_t *deep = new_schema("deep", 1);
    int c = -1;
    // Makes 65 classes, level0 to level64, each the superclass of the next. c is -1 in the first
    // round, which puts level0 under OM_storable_object.
    for (int i = 0; i <= 64; ++i)
        c = define_class(deep, ("level" + std::to_string(i)).c_str(), {}, c);
    // Going back to an old class means walking up the superclass chain, and 65 levels are more
    // than it accepts. Shorter chains are not tried here, so the test does not pin down the exact
    // limit.
    const kvtest::Raised r = raised([&] { CONV_ask_old_class(deep, c); });
    EXPECT_EQ(r.code, kInternalError);
    EXPECT_NE(r.message.find("Class nesting too deep"), std::string::npos) << r.message;
}

/* ---- storage layout and structure comparison ---------------------------------------------------- */

TEST_F(ConvCompare, AttributeDiskLayout)
{
    OM_schema_t *s = new_schema("lay", 1);
    const int c = define_class(s, "lay_a", {{"d3", OM_type_int, 3},
                                           {"d4", OM_type_int, 4},
                                           {"i", OM_type_int},
                                           {"f", OM_type_float}});
    const int other = define_class(s, "lay_b", {{"e3", OM_type_int, 3}});
    // Built by hand because define_class has no way to pass properties. sub_ptr differs from its
    // two neighbours by OM_prop_subobject alone.
    const int p = OM_create_class(s, OM_storable_object_c, "lay_p");
    OM_create_attribute(p, "plain_ptr", OM_type_pointer, 0, nullptr, 0, -1);
    OM_create_attribute(p, "sub_ptr", OM_type_pointer, 0, nullptr, OM_prop_subobject, -1);
    OM_create_attribute(p, "other_ptr", OM_type_pointer, 0, nullptr, 0, -1);
    OM_initialise_class(p);
    struct Case {
        int ca;
        const char *a;
        int cb;
        const char *b;
        bool same;
    };
    // Attributes of different classes agree when type and dimension do, as d3 and e3 show. A
    // different dimension, a different type, an array against a single value, or a pointer with
    // the subobject property against one without it are each enough for false.
    const Case cases[] = {
        {c, "d3", other, "e3", true},   {c, "d3", c, "d4", false},        {c, "i", c, "f", false},
        {c, "i", c, "d3", false},        {p, "plain_ptr", p, "sub_ptr", false}, {p, "plain_ptr", p, "other_ptr", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.a) + " / " + k.b);
        EXPECT_EQ(bool(OM_compare_att_disk_layout(k.ca, att(k.a), k.cb, att(k.b))), k.same);
    }
}

// Adds a current schema "plant" 2 to the fake reader. The stored schema is built by the tests
// under the same name and version, so that the two can be compared.
class Structures : public TransmitFiles {
protected:
    OM_schema_t *current = nullptr;
    int item = -1, part = -1;

    void SetUp() override
    {
        TransmitFiles::SetUp();
        current = new_schema("plant", 2);
        item = define_class(current, "item", {{"n", OM_type_int}, {"w", OM_type_double}});
        part = define_class(current, "part", {{"m", OM_type_int}}, item);
    }

    /* A class of the stored version under a current class's name (class names are unique in the
       world, so it is made under another and takes the name afterwards: the read is rolled back
       whole). */
    static int stored_class(OM_schema_t *s, const char *name, const std::vector<AttSpec> &atts, int superclass = -1)
    {
        const int c = define_class(s, (std::string(name) + "_stored").c_str(), atts, superclass);
        rename_in_place(c, name);
        return c;
    }
};

TEST_F(Structures, NoTransmitFileLeavesTheWorldUnchanged)
{
    int class_id = 99;
    // No directory is set at this point. Elsewhere that raises an error; here it counts as having
    // no file to compare with, and the answer is 0, the same as for a missing file below.
    EXPECT_EQ(OM_compare_schema_structures("plant", 2, &class_id), 0);
    EXPECT_EQ(OM_lookup_schema("plant", 2), current);
    EXPECT_EQ(OM_lookup_current_schema("plant"), current);
    reader.act = [](const char *path, bool) -> void * { not_there(path); };
    CONV_set_schema_directory("/schemas");
    EXPECT_EQ(OM_compare_schema_structures("plant", 2, &class_id), 0);
    EXPECT_EQ(OM_lookup_schema("plant", 2), current);
    EXPECT_EQ(OM_lookup_class("item"), item);
}

TEST_F(Structures, SameAndDifferentStructures)
{
    CONV_set_schema_directory("/schemas");
    struct Case {
        const char *what;
        std::function<void(OM_schema_t *)> build;
        // 2 stands for equal structures and 1 for a difference; 0 is the answer without a transmit
        // file. The class id that goes with it belongs to the current schema, or is -1 when there
        // is no difference.
        int answer;
        std::function<int()> class_id;
    };
    // A change inside item is reported for item, not for part, which inherits it. In the last case
    // the stored schema lacks part, yet the answer names item, whose own attributes are the same
    // in both.
    const std::vector<Case> cases = {
        {"same",
         [](OM_schema_t *s) {
             int i = stored_class(s, "item", {{"n", OM_type_int}, {"w", OM_type_double}});
             stored_class(s, "part", {{"m", OM_type_int}}, i);
         },
         2, [] { return -1; }},
        {"an attribute's type",
         [](OM_schema_t *s) {
             int i = stored_class(s, "item", {{"n", OM_type_int}, {"w", OM_type_float}});
             stored_class(s, "part", {{"m", OM_type_int}}, i);
         },
         1, [this] { return item; }},
        {"an extra attribute",
         [](OM_schema_t *s) {
             int i = stored_class(s, "item", {{"n", OM_type_int}, {"w", OM_type_double}});
             stored_class(s, "part", {{"m", OM_type_int}, {"m2", OM_type_int}}, i);
         },
         1, [this] { return part; }},
        {"the superclass",
         [](OM_schema_t *s) {
             // Both classes have the right attributes, but part is left directly under
             // OM_storable_object instead of under item.
             stored_class(s, "item", {{"n", OM_type_int}, {"w", OM_type_double}});
             stored_class(s, "part", {{"m", OM_type_int}});
         },
         1, [this] { return part; }},
        {"a class fewer",
         [](OM_schema_t *s) { stored_class(s, "item", {{"n", OM_type_int}, {"w", OM_type_double}}); },
         1, [this] { return item; }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        reader.act = [&](const char *, bool) -> void * {
            // Has the very name and version of the current schema. After the comparison the lookup
            // must give the current one again, which is checked for each case.
            OM_schema_t *s = new_schema("plant", 2);
            k.build(s);
            return s;
        };
        // Set to 99 so that the function has to write an answer in each case, including the -1 for
        // equal structures.
        int class_id = 99;
        EXPECT_EQ(OM_compare_schema_structures("plant", 2, &class_id), k.answer);
        EXPECT_EQ(class_id, k.class_id());
        EXPECT_EQ(OM_lookup_schema("plant", 2), current);
        // The name under which stored_class first made the class. Finding it would mean that the
        // rollback had left something of the read behind.
        EXPECT_EQ(OM_lookup_class("item_stored"), -1);
        EXPECT_EQ(OM_lookup_class("item"), item);
    }
}

} // namespace
