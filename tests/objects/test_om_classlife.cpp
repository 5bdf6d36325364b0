// The class lifecycle on the booted world: deleting classes and attributes, renaming, moving an
// object to another class, uninitialising, and completing classes read from a file.
//
// Expected layouts are worked out by hand from the layout rule for classes derived from
// OM_storable_object, whose words are isa @0, om_flags @2, om_method_descriptor @8, root_object
// @16 and save_label @24 (ending at 28). Loaded classes are built the way the reader leaves them:
// class records with their transient fields zero, in a schema's chain, near the schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_classlife.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"
#include "objects/core/om_vla_internal.h"
#include "objects/core/om_classlife_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using omtest::loaded_attribute;
using omtest::loaded_class;

// The code expected when an old class needs an id and the allocate_class_id hook is null.
constexpr int kInternalError = 65;

// Takes ownership of an id array handed out by an OM_ask function: the ids are copied first, then
// the array goes back through SM_free, so a caller must not use the pointer afterwards.
std::vector<int> ids_of(int count, int *ids)
{
    std::vector<int> v(ids, ids + count);
    SM_free(ids);
    return v;
}

bool contains(const std::vector<int> &v, int x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The world's tally of instances, indexed by class id. Records of the system itself are counted as
// well, so passing OM_class_c, OM_attribute_c or OM_class_link_c shows how many such records a
// deletion removed.
int count_of(int class_id) { return OM_world->object_counts->values()[class_id]; }

// Reads the raw bytes at an offset, going round the attribute functions, so a test can prove where
// a value physically lies. The memcpy keeps the read valid whatever the alignment or declared type
// of the storage.
template <class T>
T read_at(const void *object, int offset)
{
    T value;
    std::memcpy(&value, static_cast<const char *>(object) + offset, sizeof value);
    return value;
}

// Searches only the chain of attributes the class defines itself; an inherited attribute is not
// found and gives nullptr. The comparison is exact, including case. The class id must be valid,
// since the index entry is dereferenced unchecked.
OM_attribute_t *own_attribute(int class_id, const char *name)
{
    for (OM_attribute_t *a = OM_class_index[class_id]->attributes; a; a = a->next_attribute)
        if (std::strcmp(a->name->chars(), name) == 0)
            return a;
    return nullptr;
}

class Lifecycle : public omtest::SchemaTest {
protected:
    void SetUp() override { start("life", 1); }

    /* A storable class of the schema with an int "a_<name>", a double "b_<name>" and a pointer
       "c_<name>": laid out b @32, c @40, a @48, size 56. */
    int trio(const char *name, int superclass = -1)
    {
        // Any negative superclass, the default -1 included, stands for OM_storable_object_c.
        int c = OM_create_class(schema, superclass < 0 ? OM_storable_object_c : superclass, name);
        // The order of creation is not the order in the object: the two 8-byte attributes come
        // before the int. The inherited words end at 28, which rounds up to 32 for the double; the
        // pointer follows at 40 and the int at 48. The int ends at 52, and the size rounds up to
        // 56.
        OM_create_attribute(c, (std::string("a_") + name).c_str(), OM_type_int, 0, nullptr, 0, -1);
        OM_create_attribute(c, (std::string("b_") + name).c_str(), OM_type_double, 0, nullptr, 0, -1);
        OM_create_attribute(c, (std::string("c_") + name).c_str(), OM_type_pointer, 0, nullptr, 0, -1);
        return c;
    }

    std::vector<int> schema_classes()
    {
        int n = 0;
        int *ids = OM_ask_classes_in_schema(schema, &n);
        return ids_of(n, ids);
    }

    std::vector<int> subclasses_of(int class_id)
    {
        int n = 0;
        int *ids = nullptr;
        OM_ask_direct_subclasses(class_id, &n, &ids);
        return ids_of(n, ids);
    }

    /* Everything a refused deletion must leave as it was. */
    void expect_intact(int class_id, const char *name, int superclass)
    {
        // Works only for a class made by trio directly under OM_storable_object_c, because it
        // relies on the name "a_" plus the class name and on that int lying at 48.
        EXPECT_TRUE(OM_valid_class_id(class_id));
        EXPECT_EQ(OM_lookup_class(name), class_id);
        EXPECT_TRUE(contains(schema_classes(), class_id));
        EXPECT_TRUE(contains(subclasses_of(superclass), class_id));
        EXPECT_NE(OM_lookup_attribute((std::string("a_") + name).c_str()), 0);
        // Making and writing an instance shows the class is still usable, not merely still listed.
        // The instance is deleted again so that the check leaves no extra object behind.
        void *o = OM_create_object(class_id);
        OM_set_int(o, OM_lookup_attribute((std::string("a_") + name).c_str()), 41);
        EXPECT_EQ(read_at<int>(o, 48), 41);
        OM_delete_object(o);
    }
};

/* ---- refusals ---------------------------------------------------------------------------------- */

TEST_F(Lifecycle, RefusedDeletionsChangeNothing)
{
    // One way to make a deletion fail: arrange brings a freshly made class into the offending
    // state, and text need only occur somewhere within the message.
    struct Case {
        const char *what;
        std::function<void(int cls)> arrange;
        int code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"subclass", [&](int cls) { OM_create_class(schema, cls, "child"); }, 580035,
         "OM__delete_class: class \"victim\" has subclasses"},
        {"instances", [](int cls) { OM_create_object(cls); }, 580073, "Class \"victim\" still has existing instances"},
        {"missing from its schema's chain",
         [&](int cls) {
             /* The class is the newest of the schema: take it off the chain head. */
             OM__log(schema);
             // Moves the schema's head on to the second class, so a walk of the chain no longer
             // meets the victim. The schema is logged before it is written so that the undo at the
             // end of the pass can put the head back.
             schema->first_class = OM_class_index[cls]->next_class_in_schema;
         },
         580036, "OM__delete_class: can't find class id"},
        {"link missing from the superclass's chain",
         [](int) {
             // Relies on the victim's link being at the head of the chain, as the victim is the
             // latest subclass made. Dropping that head leaves the victim pointing to a superclass
             // that no longer lists it.
             OM_class_t *super = OM_class_index[OM_storable_object_c];
             OM__log(super);
             super->subclass_links = super->subclass_links->next_subclass_link;
         },
         580504, "OM__delete_class: link chains in a mess"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Placed before the class is made, so the undo removes the victim along with whatever
        // arrange did. The next pass can then create a class of the same name and starts from
        // undamaged chains.
        const int mark = OM_place_undo_mark();
        const int cls = trio("victim");
        // Laid out beforehand so that the state check below can tell whether a refused deletion
        // has already uninitialised the class.
        OM_initialise_class(cls);
        c.arrange(cls);
        // Taken after arrange, because the "subclass" case creates a class of its own, which must
        // not be mistaken for an effect of the deletion.
        const int classes = OM_number_of_classes;
        const int class_records = count_of(OM_class_c);
        const kvtest::Raised r = raised([&] { OM_delete_class(cls); });
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
        EXPECT_EQ(OM_number_of_classes, classes);
        EXPECT_EQ(count_of(OM_class_c), class_records);
        EXPECT_TRUE(OM_valid_class_id(cls));
        EXPECT_EQ(OM_lookup_class("victim"), cls);
        EXPECT_EQ(OM_class_index[cls]->state & OM_class_state_initialised, OM_class_state_initialised);
        // The full check suits only the two cases that leave the chains whole. In the other two,
        // arrange has itself taken the victim out of a chain that expect_intact searches.
        if (c.code == 580035 || c.code == 580073)
            expect_intact(cls, "victim", OM_storable_object_c);
        OM_undo(mark);
    }
}

TEST_F(Lifecycle, ErrorsOfEachOperation)
{
    const int point = trio("point");
    const int other = trio("other");
    // A single double at 32 gives size 40 against 56 for "point", which is what the "change
    // between sizes" case needs.
    const int wide = OM_create_class(schema, OM_storable_object_c, "wide");
    OM_create_attribute(wide, "w1", OM_type_double, 0, nullptr, 0, -1);
    // The length -1 makes "items" a variable attribute, so instances of this class have no one
    // fixed size.
    const int variable = OM_create_class(schema, OM_variable_object_c, "varying");
    OM_create_attribute(variable, "items", OM_type_int, -1, nullptr, 0, -1);
    // A null schema puts the class in no schema chain at all, unlike the earlier test, where the
    // class has a schema that has lost track of it.
    const int loose = OM_create_class(nullptr, OM_storable_object_c, "loose");
    OM_create_attribute(loose, "l1", OM_type_int, 0, nullptr, 0, -1);
    void *p = OM_create_object(point);
    void *array = OM__new_int_array(3);
    // One character over the limit: the expected message gives the limit as 27, so this name has
    // 28.
    const std::string long_name(OM_NAME_MAX + 1, 'n');

    struct Case {
        const char *what;
        std::function<void()> act;
        int code;
        std::string text;
    };
    // The lambdas run later, inside the loop, so expressions such as OM_number_of_classes + 5 are
    // evaluated at the time of the call. The "w1" case passes an attribute id that is valid but
    // belongs to "wide", so it tests membership in the class and not the validity of the id.
    const std::vector<Case> cases = {
        {"delete without schema", [&] { OM_delete_class(loose); }, 580036,
         "OM__delete_class: class id \"loose\" not in a schema!"},
        {"delete an invalid id", [] { OM_delete_class(OM_number_of_classes + 5); }, 580039,
         "Previously deleted or invalid class_id"},
        {"rename over the limit", [&] { OM_rename_class(point, long_name.c_str()); }, 580017,
         "Attempt to define a class \"" + long_name + "\" with too long a name (> 27 characters)"},
        {"rename to a name in use (other case)", [&] { OM_rename_class(point, "OTHER"); }, 580016,
         "Attempt to create two classes named \"OTHER\""},
        {"rename a class missing from the class table",
         [&] {
             // The class keeps its record and its id but loses its entry by name, so the rename
             // fails when it looks for the old entry to replace.
             OM_delete_from_2hash_set(OM_world->class_table, OM_class_index[other]);
             OM_rename_class(other, "fresh");
         },
         580063, "Class other not found in hash table"},
        {"change to a variable class", [&] { OM_change_class_of_object(p, variable); }, 580068,
         "Cannot change to class varying with variable attribute"},
        {"change from a variable class", [&] { OM_change_class_of_object(array, point); }, 580068,
         "Cannot change from class OM_int_vla with variable attribute"},
        {"change between sizes", [&] { OM_change_class_of_object(p, wide); }, 580102,
         "Cannot change between classes point and wide of different sizes"},
        {"delete an attribute the class lacks", [&] { OM_delete_attribute(point, OM_lookup_attribute("w1")); },
         580001, "not in class \"point\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case runs between a mark and an undo, since the cases share the classes and objects
        // made above; the one that edits the class table would otherwise affect what follows it.
        const int mark = OM_place_undo_mark();
        const kvtest::Raised r = raised(c.act);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.message.find(c.text), std::string::npos) << r.message;
        OM_undo(mark);
    }
    // After the whole table, the object must still belong to "point" and that class must still
    // have its name, in spite of the attempted changes and renames.
    EXPECT_EQ(static_cast<OM_object_t *>(p)->isa, point);
    EXPECT_EQ(OM_lookup_class("point"), point);
}

/* ---- deleting classes -------------------------------------------------------------------------- */

TEST_F(Lifecycle, DeletedClassLeavesEverythingAndItsIdIsSkipped)
{
    const int keeper = trio("keeper");
    const int base = trio("base");
    const int gone = OM_create_class(schema, base, "gone");
    OM_create_attribute(gone, "only_gone", OM_type_int, 0, nullptr, 0, -1);
    // The same name as the int of "keeper", here as a short. The two classes share one attribute
    // id, so deleting "gone" must remove its own record without taking the id from "keeper".
    OM_create_attribute(gone, "a_keeper", OM_type_short, 0, nullptr, 0, -1);
    OM_initialise_class(gone);
    OM_initialise_class(keeper);
    const int only_id = OM_lookup_attribute("only_gone");
    const int shared_id = OM_lookup_attribute("a_keeper");
    // Taken just before the deletion, so the differences below are exact: one class record, the
    // two attributes "gone" defines itself, and its one link to "base".
    const int classes = count_of(OM_class_c), attributes = count_of(OM_attribute_c), links = count_of(OM_class_link_c);

    OM_delete_class(gone);

    EXPECT_FALSE(OM_valid_class_id(gone));
    EXPECT_EQ(OM_class_index[gone], nullptr);
    EXPECT_EQ(OM_lookup_class("gone"), -1);
    EXPECT_FALSE(contains(schema_classes(), gone));
    EXPECT_TRUE(subclasses_of(base).empty());
    EXPECT_EQ(count_of(OM_class_c), classes - 1);
    EXPECT_EQ(count_of(OM_attribute_c), attributes - 2);
    EXPECT_EQ(count_of(OM_class_link_c), links - 1);
    /* An attribute name that only the class had leaves the attribute table; its id stays spent. */
    EXPECT_EQ(OM_lookup_attribute("only_gone"), 0);
    EXPECT_FALSE(OM_valid_attribute_id(only_id));
    EXPECT_EQ(raised([&] { OM_ask_attribute_name(only_id); }).code, 580042);
    /* A name that another class has keeps its id, which reaches the other class's attribute. */
    EXPECT_EQ(OM_lookup_attribute("a_keeper"), shared_id);
    void *k = OM_create_object(keeper);
    OM_set_int(k, shared_id, 9);
    EXPECT_EQ(read_at<int>(k, 48), 9);

    /* Ids are not reused; a new attribute of the lost name gets a new id. */
    const int next = OM_number_of_classes;
    EXPECT_EQ(OM_create_class(schema, OM_storable_object_c, "gone"), next);
    EXPECT_GT(next, gone);
    EXPECT_GT(OM_create_attribute(next, "only_gone", OM_type_int, 0, nullptr, 0, -1), only_id);
    // The spent id is refused with the same code as an id that was never given out, even though a
    // class named "gone" exists again.
    EXPECT_EQ(raised([&] { OM_delete_class(gone); }).code, 580039);
}

TEST_F(Lifecycle, ArrayClassGoesWithItsClass)
{
    const int owner = trio("owner");
    const int array = trio("owner_array");
    // The array class is attached by hand: an ordinary class is entered as the owner's vla_class,
    // after logging the owner because its record is written directly.
    OM__log(OM_class_index[owner]);
    OM_class_index[owner]->vla_class = OM_class_index[array];
    const int classes = count_of(OM_class_c);

    /* An instance of the array class refuses the deletion of both. */
    void *o = OM_create_object(array);
    EXPECT_EQ(raised([&] { OM_delete_class(owner); }).code, 580073);
    EXPECT_TRUE(OM_valid_class_id(owner));
    EXPECT_EQ(OM_class_index[owner]->vla_class, OM_class_index[array]);
    OM_delete_object(o);

    OM_delete_class(owner);
    EXPECT_FALSE(OM_valid_class_id(owner));
    EXPECT_FALSE(OM_valid_class_id(array));
    EXPECT_EQ(OM_lookup_class("owner_array"), -1);
    // Two records go although only the owner was named in the call.
    EXPECT_EQ(count_of(OM_class_c), classes - 2);
}

TEST_F(Lifecycle, UndoRestoresDeletionsRenamesAndChanges)
{
    const int base = trio("base");
    // Has the same attribute types as "base" and so the same size, 56, without which the change of
    // class below would be refused.
    const int twin = trio("twin");
    const int leaf = OM_create_class(schema, base, "leaf");
    OM_create_attribute(leaf, "leafy", OM_type_int, 0, nullptr, 0, -1);
    OM_initialise_class(leaf);
    void *o = OM_create_object(base);
    OM_set_int(o, OM_lookup_attribute("a_base"), 5);
    // Counted with the object already made, so the change of class lowers it by one and the undo
    // must raise it again.
    const int base_count = count_of(base);

    const int mark = OM_place_undo_mark();
    OM_delete_class(leaf);
    OM_rename_class(twin, "renamed");
    OM_change_class_of_object(o, twin);
    // Confirms that all three operations took effect; otherwise the checks after the undo could
    // pass without anything having been undone.
    ASSERT_FALSE(OM_valid_class_id(leaf));
    ASSERT_EQ(OM_lookup_class("renamed"), twin);
    ASSERT_EQ(static_cast<OM_object_t *>(o)->isa, twin);
    OM_undo(mark);

    EXPECT_TRUE(OM_valid_class_id(leaf));
    EXPECT_EQ(OM_lookup_class("leaf"), leaf);
    EXPECT_TRUE(contains(subclasses_of(base), leaf));
    EXPECT_TRUE(contains(schema_classes(), leaf));
    EXPECT_TRUE(OM_is_subclass(leaf, base));
    // Only "leaf" had this name, so the deletion took it out of the attribute table and the undo
    // must have put it back.
    EXPECT_EQ(OM_lookup_attribute("leafy") > 0, true);
    // Creating an instance and using its attribute shows that the restored class works as a whole,
    // beyond being found by name and by chain.
    void *l = OM_create_object(leaf);
    OM_set_int(l, OM_lookup_attribute("leafy"), 3);
    EXPECT_EQ(OM_ask_int(l, OM_lookup_attribute("leafy")), 3);
    EXPECT_EQ(OM_lookup_class("twin"), twin);
    EXPECT_EQ(OM_lookup_class("renamed"), -1);
    EXPECT_STREQ(OM_ask_class_name(twin), "twin");
    EXPECT_EQ(static_cast<OM_object_t *>(o)->isa, base);
    EXPECT_EQ(count_of(base), base_count);
    EXPECT_EQ(OM_ask_int(o, OM_lookup_attribute("a_base")), 5);
}

/* ---- deleting attributes, uninitialising --------------------------------------------------------- */

TEST_F(Lifecycle, DeletingAnAttributeLaysTheClassOutAnew)
{
    const int c = trio("shrinks");
    OM_initialise_class(c);
    const int b = OM_lookup_attribute("b_shrinks");
    OM_delete_attribute(c, b);
    // The deletion leaves the class uninitialised. It is laid out again when the next object is
    // created, which is why the new offsets are checked only after that.
    EXPECT_EQ(OM_class_index[c]->state & OM_class_state_initialised, 0);
    EXPECT_EQ(own_attribute(c, "b_shrinks"), nullptr);
    /* Without the double: c @32, a @40, size 48. */
    void *o = OM_create_object(c);
    EXPECT_EQ(OM_class_index[c]->size, 48);
    EXPECT_EQ(own_attribute(c, "c_shrinks")->offset, 32);
    EXPECT_EQ(own_attribute(c, "a_shrinks")->offset, 40);
    // The old id no longer leads to an attribute of this class, so the write is refused and cannot
    // land on the bytes now used by another attribute.
    EXPECT_EQ(raised([&] { OM_set_int(o, b, 1); }).code, 580001);
    // The object above is still alive, and a new layout would no longer match its bytes, so
    // removing a further attribute is refused.
    EXPECT_EQ(raised([&] { OM_delete_attribute(c, OM_lookup_attribute("a_shrinks")); }).code, 580073);

    /* A class never laid out loses the entry of an attribute whose name lives on elsewhere. */
    const int fresh = OM_create_class(schema, OM_storable_object_c, "fresh");
    // The name already exists through "shrinks", so this returns that attribute's id, as the
    // lookup after the deletion confirms.
    const int shared = OM_create_attribute(fresh, "a_shrinks", OM_type_int, 0, nullptr, 0, -1);
    OM_create_attribute(fresh, "f2", OM_type_int, 0, nullptr, 0, -1);
    OM_delete_attribute(fresh, shared);
    EXPECT_EQ(OM_lookup_attribute("a_shrinks"), shared);
    void *f = OM_create_object(fresh);
    EXPECT_EQ(raised([&] { OM_set_int(f, shared, 1); }).code, 580001);
    // The shared id still works for the class that kept the attribute: its int, moved to 40 by the
    // new layout, receives the value.
    OM_set_int(o, shared, 2);
    EXPECT_EQ(read_at<int>(o, 40), 2);
}

TEST_F(Lifecycle, UninitialisingWalksSubclassesAndRefusesInstances)
{
    const int top = trio("top");
    const int sub = OM_create_class(schema, top, "sub");
    OM_create_attribute(sub, "s_sub", OM_type_short, 0, nullptr, 0, -1);
    OM_initialise_class(sub);
    void *o = OM_create_object(sub);

    // "top" has no objects of its own. The error names "sub", which shows that the walk reaches
    // subclasses and looks for instances there too.
    kvtest::Raised r = raised([&] { OM__uninitialise_class(OM_class_index[top]); });
    EXPECT_EQ(r.code, 580073);
    EXPECT_NE(r.message.find("Class \"sub\" still has existing instances"), std::string::npos) << r.message;
    OM_delete_object(o);

    OM__uninitialise_class(OM_class_index[top]);
    for (int id : {top, sub}) {
        // An uninitialised class has the state bit clear, level -1 and no flat attribute table.
        // Both classes must show this although only "top" was passed.
        EXPECT_EQ(OM_class_index[id]->state & OM_class_state_initialised, 0);
        EXPECT_EQ(OM_class_index[id]->level, -1);
        EXPECT_EQ(OM_class_index[id]->flat_attributes, nullptr);
    }
    /* Attributes may be added again; the next use lays both out with it. */
    OM_create_attribute(top, "extra", OM_type_int, 0, nullptr, 0, -1);
    void *s = OM_create_object(sub);
    OM_set_int(s, OM_lookup_attribute("extra"), 7);
    OM_set_int(s, OM_lookup_attribute("a_top"), 8);
    // With "extra", the part from "top" holds the double at 32, the pointer at 40 and the ints at
    // 48 and 52. The short of "sub" no longer fits before 56, so it starts there, ends at 58, and
    // the size rounds up to 64.
    EXPECT_EQ(read_at<int>(s, 48), 8);
    EXPECT_EQ(read_at<int>(s, 52), 7);
    EXPECT_EQ(OM_class_index[sub]->size, 64);
}

/* ---- renaming, changing class ------------------------------------------------------------------- */

TEST_F(Lifecycle, RenameKeepsTheClassUnderItsNewName)
{
    const int c = trio("before");
    OM_rename_class(c, "after");
    // Looked up in capitals on purpose: class names are found regardless of case.
    EXPECT_EQ(OM_lookup_class("AFTER"), c);
    EXPECT_EQ(OM_lookup_class("before"), -1);
    EXPECT_STREQ(OM_ask_class_name(c), "after");
    const int next = OM_number_of_classes;
    // The old name is free again, so a new class may take it, with a fresh id of its own.
    EXPECT_EQ(OM_create_class(schema, OM_storable_object_c, "before"), next);
}

TEST_F(Lifecycle, ChangeOfClassKeepsTheBytesAndMovesOneCount)
{
    const int from = trio("from");
    const int to = trio("to");
    void *o = OM_create_object(from);
    OM_set_int(o, OM_lookup_attribute("a_from"), 1234);
    const int size = OM_class_index[from]->size;
    // Starts at byte 2 because the two bytes of isa are the part that must change.
    std::vector<char> before(static_cast<char *>(o) + 2, static_cast<char *>(o) + size);
    const int n_from = count_of(from), n_to = count_of(to);

    OM_change_class_of_object(o, to);

    EXPECT_EQ(static_cast<OM_object_t *>(o)->isa, to);
    EXPECT_EQ(count_of(from), n_from - 1);
    EXPECT_EQ(count_of(to), n_to + 1);
    /* Every byte after isa is as it was (om_flags included: the object was logged before). */
    std::vector<char> after(static_cast<char *>(o) + 2, static_cast<char *>(o) + size);
    // Both copies start at object byte 2 and the comparison begins two further in, so it covers
    // object bytes 4 up to the size, 56.
    EXPECT_EQ(std::memcmp(before.data() + 2, after.data() + 2, before.size() - 2), 0);
    // The int of "to" lies at 48, just where "from" had its own, so the untouched bytes read as
    // 1234 through the attribute of the new class.
    EXPECT_EQ(OM_ask_int(o, OM_lookup_attribute("a_to")), 1234);
}

/* ---- classes read from a file -------------------------------------------------------------------- */

using Loaded = Lifecycle;

TEST_F(Loaded, ClassesAreRegisteredAndLaidOutOnThisMachine)
{
    OM_class_t *storable = OM_class_index[OM_storable_object_c];
    /* The superclass arrives marked as laid out with a 4-byte-pointer layout (size 40, the double
       at 28): it is laid out anew. */
    OM_class_t *parent = loaded_class(schema, "parent", storable, OM_class_state_initialised, OM_class_prop_converting);
    parent->size = 40;
    OM_attribute_t *pa = loaded_attribute(parent, "pa", OM_type_int, 36);
    OM_attribute_t *pb = loaded_attribute(parent, "pb", OM_type_double, 28);
    OM_attribute_t *pc = loaded_attribute(parent, "pc", OM_type_pointer, 24);
    OM_class_t *kid = loaded_class(schema, "kid", parent, 0, 0);
    OM_attribute_t *ks = loaded_attribute(kid, "ks", OM_type_short, 0);
    OM__attribute_post_load(ks);
    // The id the next registered class will get. Loaded classes have none until
    // OM__post_load_classes runs; OM__class_post_load merely puts them in line for it.
    const int first_id = OM_number_of_classes;
    OM__class_post_load(parent);
    OM__class_post_load(kid);

    OM__post_load_classes();

    /* Newest first: the kid takes its id, then registers its superclass. */
    EXPECT_EQ(kid->id, first_id);
    EXPECT_EQ(parent->id, first_id + 1);
    EXPECT_EQ(OM_lookup_class("parent"), parent->id);
    EXPECT_EQ(OM_lookup_class("kid"), kid->id);
    EXPECT_TRUE(OM_is_subclass(kid->id, parent->id));
    EXPECT_TRUE(contains(subclasses_of(parent->id), kid->id));
    EXPECT_TRUE(contains(subclasses_of(OM_storable_object_c), parent->id));
    EXPECT_EQ(pb->offset, 32);
    EXPECT_EQ(pc->offset, 40);
    EXPECT_EQ(pa->offset, 48);
    EXPECT_EQ(parent->size, 56);
    // The attributes of the parent end at 52 although its size is 56. The short of the kid goes
    // into that padding, so the kid is no larger than its parent.
    EXPECT_EQ(ks->offset, 52);
    EXPECT_EQ(kid->size, 56);
    EXPECT_EQ(parent->level + 1, kid->level);
    // Writes an inherited attribute through the kid, using the id the parent's record was given
    // during registration.
    void *o = OM_create_object(kid->id);
    OM_set_int(o, pa->id, 17);
    EXPECT_EQ(read_at<int>(o, 48), 17);
    EXPECT_EQ(pa->id, OM_lookup_attribute("pa"));
}

/* A loaded attribute record that disagrees with its class is refused before the class is laid
   out: one stride fewer than dimensions, or a record that names another class as its definer.
   The same record as its definition would make it lays the class out with room for every
   element. */
TEST_F(Loaded, AnAttributeRecordThatDisagreesWithItsClassIsRefused)
{
    // The cases differ only in the number of strides and in the definer; an empty message means
    // the load must succeed.
    struct Case {
        const char *what;
        int n_strides;
        bool other_definer;
        std::string message; /* empty: the class is laid out */
    };
    const Case cases[] = {
        {"a stride for each dimension", 2, false, ""},
        {"one stride fewer", 1, false, "bad number of strides 1"},
        {"another class as definer", 2, true, "Corrupt data found when loading an OM file"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The outer of two marks: it is set first and returned to last, after OM_undo. Each pass
        // loads a class named "strided", so the previous one has to be gone by then.
        const UNDO_markpoint markpoint = UNDO_set_markpoint();
        const int mark = OM_place_undo_mark();
        OM_class_t *c = loaded_class(schema, "strided", OM_class_index[OM_storable_object_c], 0, 0);
        OM_attribute_t *a = loaded_attribute(c, "cells", OM_type_int, -1);
        // The dimensions 3 and 5 agree with the length of 15, so the strides, or the definer
        // changed below, are the only thing that can be at odds.
        a->dims = OM__new_int_array(2);
        a->dims->values()[0] = 3;
        a->dims->values()[1] = 5;
        a->strides = OM__new_int_array(k.n_strides);
        a->length = 15;
        if (k.other_definer)
            a->defining_class = OM_class_index[OM_storable_object_c];
        OM__class_post_load(c);
        const kvtest::Raised r = raised([] { OM__post_load_classes(); });
        if (!k.message.empty()) {
            EXPECT_EQ(r.code, 580044);
            EXPECT_EQ(r.message, k.message);
            // A refused class still has id 0, so the check comes before registration. It is then
            // dropped from the waiting classes, or the next call of OM__post_load_classes would
            // meet it again.
            EXPECT_EQ(c->id, 0);
            OM__forget_loaded_classes();
        } else {
            EXPECT_EQ(r.code, 0) << r.message;
            // The inherited words end at 28 and 15 ints take 60 bytes, so anything below 88 could
            // not hold them all.
            EXPECT_GE(c->size, 28 + 15 * 4);
            // Indices count from 0, so this is the last element of the 3 by 5 array, number 14,
            // which would be the first to fall outside if room were short.
            const int last[] = {2, 4};
            void *o = OM_create_object(c->id);
            OM_set_int_elem(o, a->id, 99, 2, last);
            EXPECT_EQ(OM_ask_int_elem(o, a->id, 2, last), 99);
        }
        EXPECT_TRUE(OM_undo(mark));
        EXPECT_EQ(UNDO_to_markpoint(markpoint, nullptr, nullptr), UNDO_STATUS_OK);
    }
}

TEST_F(Loaded, GoingBackInTheJournalForgetsLoadedClasses)
{
    OM_class_t *lost = loaded_class(schema, "lost", OM_class_index[OM_storable_object_c], 0, 0);
    loaded_attribute(lost, "lost_a", OM_type_int, -1);
    const int classes = OM_number_of_classes;
    // Set after the records are built but before the class is put in line, so going back undoes
    // only the waiting; the record itself remains and its id can still be checked.
    const UNDO_markpoint markpoint = UNDO_set_markpoint();
    OM__class_post_load(lost);
    ASSERT_EQ(UNDO_to_markpoint(markpoint, nullptr, nullptr), UNDO_STATUS_OK);
    // Has nothing left to register: the class keeps id 0, no class id is used up and the name
    // stays unknown.
    OM__post_load_classes();
    EXPECT_EQ(lost->id, 0);
    EXPECT_EQ(OM_number_of_classes, classes);
    EXPECT_EQ(OM_lookup_class("lost"), -1);
}

TEST_F(Loaded, ClassesOfASchemaUnderConversionBecomeOldClasses)
{
    OM_schema_t *old = OM_create_schema("life", 0);
    OM__log(old);
    // This flag makes loaded classes of the schema old versions, which are not registered as
    // current classes. The schema is logged first because the field is written directly.
    old->doing_schema_evolution = 1;
    OM_class_t *storable = OM_class_index[OM_storable_object_c];
    OM_class_t *version = loaded_class(old, "parent", storable, 0, 0);
    loaded_attribute(version, "pa", OM_type_int, 0);
    OM_class_t *kept = loaded_class(old, "converted", storable, 0, OM_class_prop_converting);
    const int classes = OM_number_of_classes;
    OM__class_post_load(version);
    OM__class_post_load(kept);

    /* No conversion module: an old class cannot get its id. */
    const auto booted_hooks = OM__class_conversion_hooks;
    OM__class_conversion_hooks.allocate_class_id = nullptr;
    const kvtest::Raised r = raised([] { OM__post_load_classes(); });
    OM__class_conversion_hooks = booted_hooks;
    EXPECT_EQ(r.code, kInternalError);
    EXPECT_NE(r.message.find("The conversion module is not available"), std::string::npos) << r.message;
    // The failed attempt must not leave its classes in line, because the same two records are
    // entered again below.
    OM__forget_loaded_classes();

    /* With one, the class gets an old id and is laid out in conversion mode; a class with the
       converting property is left to the conversion. */
    static std::vector<std::pair<int, int>> offsets;
    static int next_old_id;
    offsets.clear();
    next_old_id = -5;
    // Stands in for the conversion module: it hands out -5, then -6 and so on. Since "kept" must
    // not ask for an id, only -5 is used.
    OM__class_conversion_hooks.allocate_class_id = [](OM_class_t *c) {
        OM__log(c);
        c->id = next_old_id--;
    };
    OM__services.conv_allocate_attribute = [](int, OM_attribute_t *) {};
    // Records every offset in the order reported, which lets the layout made in conversion mode be
    // compared step by step.
    OM__services.conv_set_attribute_offset = [](int class_id, int, int offset) {
        offsets.emplace_back(class_id, offset);
    };
    OM__class_post_load(version);
    OM__class_post_load(kept);
    OM__post_load_classes();
    EXPECT_EQ(version->id, -5);
    EXPECT_EQ(kept->id, 0);
    EXPECT_EQ(kept->state & OM_class_state_initialised, 0);
    // An old class takes no ordinary id and cannot be found by name, but it is still linked under
    // its superclass, where the check below finds it as -5.
    EXPECT_EQ(OM_number_of_classes, classes);
    EXPECT_EQ(OM_lookup_class("parent"), -1);
    EXPECT_TRUE(contains([&] {
        std::vector<int> ids;
        for (const OM_class_link_t *l = storable->subclass_links; l; l = l->next_subclass_link)
            ids.push_back(l->subclass->id);
        return ids;
    }(), -5));
    /* The storable words (0, 2, 8, 16, 24) then the int at 28. */
    std::vector<int> seen;
    for (auto [id, offset] : offsets) {
        EXPECT_EQ(id, -5);
        seen.push_back(offset);
    }
    // The int needs only 4-byte alignment, so it follows the inherited words directly at 28 and
    // ends at 32, which is already the final size.
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 8, 16, 24, 28}));
    EXPECT_EQ(version->size, 32);
}

} // namespace
