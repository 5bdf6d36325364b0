// Classes and attributes, look-up and the number families of typed access.
//
// The layout rule is tested as one step over attribute descriptions: a table of cases with
// offsets worked out by hand from the rule, and the meta records (class, attribute, schema,
// class link, world), whose offsets and sizes must be the C++ structs' on this machine and the
// quoted 4-byte-pointer figures with 4-byte pointers.
//
// The rest runs on the small hand-built world of om_fixture.h, extended through the object
// manager's own operations: the name tables and shared strings that later modules provide are
// stood in for by small test services (a map per table, one string object per text).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include <torvo/mach.h>
#include <torvo/om_access.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/sm.h>
#include <torvo/str.h>
#include <torvo/undo.h>

#include "objects/access/om_access_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_set_internal.h"
#include "objects/om_fixture.h"

namespace {

using namespace omtest;
using kvtest::raised;

/* ---- the layout rule over descriptions ------------------------------------------------------- */

enum : int { L = OM_type_logical, C = OM_type_char, S = OM_type_short, I = OM_type_int, P = OM_type_pointer,
             F = OM_type_float, D = OM_type_double, B = OM_type_byte, DT = OM_type_date, T = OM_type_tag,
             STR = OM_type_string, FN = OM_type_function, U = OM_type_u_pointer, QN = OM_type_qn_tag,
             DESC = OM_type_descriptor };

/* An attribute as a class defines it. */
struct Def {
    // The order of these members matters: the tables below build a Def by position, so {"values",
    // D, {}, 0, true} sets name, type, dims, properties and then variable. A member added in the
    // middle would silently shift those values.
    std::string name;
    int type;
    // Subscript ranges, outermost first. An empty list is a simple attribute, and a negative entry
    // is a variable dimension held in an array outside the object.
    std::vector<int> dims = {};
    int properties = 0;
    bool variable = false;   /* the variable part */
    bool object_tag = false; /* the tag of the tagged-object class */
};

// Collects one layout result by attribute name, so that a test can state its expectations without
// knowing the index order that OM__lay_out worked in.
struct Laid {
    std::vector<std::string> order; /* flat list by name */
    std::map<std::string, int> offset;
    std::map<std::string, std::vector<int>> strides;
    int size = 0, alignment = 0;
    std::vector<int> pointer_offsets, pointer_properties;
    std::vector<Def> flat; /* for a subclass: the inherited entries */
};

/* Lays out a class: the inherited flat list, then its own attributes in definition order. */
Laid lay_out(const OM__layout_machine &m, const std::vector<Def> &inherited, const std::vector<Def> &own)
{
    // Inherited entries come first and keep their order, which is what lets the index comparison
    // below tell inherited from own. The vector is not changed after this, because the
    // descriptions keep pointers into its dims.
    std::vector<Def> all = inherited;
    all.insert(all.end(), own.begin(), own.end());
    std::vector<OM__layout_attribute> atts(all.size());
    // One stride vector per attribute, sized up front. The inner vectors are filled in place and
    // their data pointers handed to the layout, so the outer vector must not grow in between.
    std::vector<std::vector<int>> strides(all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const Def &d = all[i];
        OM__layout_attribute &a = atts[i];
        a.type = d.type;
        a.properties = d.properties;
        bool negative = false;
        long length = 1;
        // Multiplies the dimensions up to the first negative one. {3, -1} gives 3, {-1, 3} gives 1
        // because the 3 comes after the variable dimension, and no dimensions at all also gives 1.
        for (int x : d.dims) {
            if (x < 0)
                negative = true;
            if (!negative)
                length *= x;
        }
        // A variable dimension or a string means the object holds a pointer to something it owns,
        // so the property is derived here and the tables need not spell it out.
        if (negative || d.type == STR)
            a.properties |= OM_prop_deref;
        // The variable part is marked by length -1. This differs from a variable dimension, whose
        // length stays the number of fixed slots in front of it.
        a.length = d.variable ? -1 : int(length);
        a.n_dims = int(d.dims.size());
        a.dims = d.dims.data();
        a.inherited = i < inherited.size();
        a.object_tag = d.object_tag;
        // Strides are asked for own array attributes and not for inherited ones. The fill value
        // -99 is no expected stride, so an entry the layout leaves unwritten shows up as a failed
        // comparison.
        if (!a.inherited && !d.dims.empty()) {
            strides[i].assign(d.dims.size(), -99);
            a.strides = strides[i].data();
        }
    }
    OM__layout_result r;
    // Fills in the offset of each description and returns the flat list as indices into atts.
    // Since atts and all run in parallel, the same index finds the name.
    OM__lay_out(m, atts, "test", r);
    Laid out;
    for (int k : r.flat) {
        out.order.push_back(all[size_t(k)].name);
        out.offset[all[size_t(k)].name] = atts[size_t(k)].offset;
        // The variable part is left out of what a subclass inherits here. The remaining entries
        // are plain definitions without offsets, so a later lay_out works the inherited offsets
        // out again, on whatever machine it is given.
        if (!all[size_t(k)].variable)
            out.flat.push_back(all[size_t(k)]);
    }
    // Keyed by name for own arrays; a simple attribute has no entry. Reading a missing name
    // through operator[] yields an empty vector, which then fails the comparison.
    for (size_t i = 0; i < all.size(); ++i)
        if (!strides[i].empty())
            out.strides[all[i].name] = strides[i];
    out.size = r.size;
    out.alignment = r.alignment;
    out.pointer_offsets = r.pointer_offsets;
    out.pointer_properties = r.pointer_properties;
    return out;
}

/* A machine with 4-byte pointers: the type table with a pointer row of {4, 4}. */
OM__layout_machine four_byte_machine()
{
    // Static because the returned machine refers to this table after the function has ended. Each
    // call fills it again with the same contents, so machines returned earlier stay valid.
    static MACH_type_info_t types[MACH_N_TYPES];
    std::copy(MACH_type_information, MACH_type_information + MACH_N_TYPES, types);
    // Only the pointer row changes. Other rows keep this machine's figures, so a difference
    // between the two layouts comes from the pointer size.
    types[OM_type_pointer] = {4, 4};
    return OM__layout_machine{4, 4, types, 1};
}

// Two shorts, at offsets 0 and 2. A class built on this header therefore has its first free byte
// at 4, and an attribute aligned to 8 starts at 8.
const std::vector<Def> kObjectHeader = {{"isa", S, {}, OM_prop_transient}, {"om_flags", S, {}, OM_prop_transient}};

// Lays out each case behind the object header and compares order, offsets and size. The order is
// checked apart from the offsets because two attributes of equal size could swap places without
// changing the set of offsets.
TEST(OmLayout, TableOfCases)
{
    const OM__layout_machine m = OM__this_machine();
    struct Case {
        const char *what;
        std::vector<Def> own;
        std::vector<std::string> order; /* own attributes, after isa and om_flags */
        std::vector<int> offsets;
        int size;
    };
    // Offsets are the running sum after sorting. In the third case v takes three 8-byte slots, 8
    // to 32, n ends at 36 and the size rounds to 40. In the fifth, fn fills 8 to 24, u ends at 32,
    // t at 36, q at 40 and dt at 48, which needs no rounding.
    const Case cases[] = {
        /* double first, then pointer-like slots, ints, chars, logicals; 30 rounded to 8 */
        {"int char double logical pointer", {{"i", I}, {"c", C}, {"d", D}, {"l", L}, {"p", P}},
         {"d", "p", "i", "c", "l"}, {8, 16, 24, 28, 29}, 32},
        /* keys 4, 2, 4, 2: the exchange sort gives the second, fourth, third, first */
        {"keys 4 2 4 2", {{"a", I}, {"b", P}, {"c", T}, {"d", STR}}, {"b", "d", "c", "a"}, {8, 16, 24, 28}, 32},
        /* an int array with a variable dimension sorts as a pointer: one slot per fixed element */
        {"variable dimension", {{"n", I}, {"v", I, {3, -1}}}, {"v", "n"}, {8, 32}, 40},
        /* a last logical is padded up to the class alignment */
        {"last logical padded", {{"d", D}, {"l", L}}, {"d", "l"}, {8, 16}, 24},
        /* 64-bit slots: function 16 aligned 8 (key 1), u_pointer 8 (key 2), tag and qn_tag 4
           (key 4), date 8 aligned 2 (key 5); the sort moves the tag before the qn_tag */
        {"function qn_tag date", {{"dt", DT}, {"q", QN}, {"fn", FN}, {"t", T}, {"u", U}},
         {"fn", "u", "t", "q", "dt"}, {8, 24, 32, 36, 40}, 48},
        /* shorts and bytes only: alignment 2 */
        {"small types", {{"b", B}, {"s", S}, {"f", F}}, {"f", "s", "b"}, {4, 8, 10}, 12},
    };
    for (const Case &c : cases) {
        Laid r = lay_out(m, kObjectHeader, c.own);
        // Skips isa and om_flags, which the layout puts first; the assertions after the loop check
        // their offsets separately.
        std::vector<std::string> order(r.order.begin() + 2, r.order.end());
        EXPECT_EQ(order, c.order) << c.what;
        // Bounded by both lists, so a case with unequal lists does not read past the shorter one.
        // A name missing from the result reads as offset 0, which no own attribute can have behind
        // the header.
        for (size_t i = 0; i < c.order.size() && i < c.offsets.size(); ++i)
            EXPECT_EQ(r.offset[c.order[i]], c.offsets[i]) << c.what << ": " << c.order[i];
        EXPECT_EQ(r.offset["isa"], 0) << c.what;
        EXPECT_EQ(r.offset["om_flags"], 2) << c.what;
        EXPECT_EQ(r.size, c.size) << c.what;
    }
}

// A class with a variable part is not padded at its end: its size is the offset of the first
// variable element, and the elements follow directly. Rounding the size would leave a gap between
// the header and the elements.
TEST(OmLayout, VariableClassEndsWhereItsVariablePartStarts)
{
    const OM__layout_machine m = OM__this_machine();
    // The element count sits at 4, straight after the header, so a variable part without further
    // fixed attributes can start at 8.
    const std::vector<Def> vla = [] {
        std::vector<Def> v = kObjectHeader;
        v.push_back({"number_of_elements", I});
        return v;
    }();
    struct Case {
        const char *what;
        std::vector<Def> fixed;
        Def values;
        int offset; /* of the variable part, which is the size */
    };
    // The utf8 string shows the missing padding best: two chars at 8 and 9 put the characters at
    // 10, and the size is 10. In the string case the reference count fills 8 to 12, and in the
    // reference array the owner fills 8 to 16.
    const Case cases[] = {
        {"doubles", {}, {"values", D, {}, 0, true}, 8},
        {"chars", {}, {"values", C, {}, 0, true}, 8},
        {"reference array", {{"owner", P}}, {"values", P, {}, 0, true}, 16},
        {"string", {{"reference_count", I}}, {"chars", C, {}, 0, true}, 12},
        {"utf8 string", {{"status", C}, {"pad", C}}, {"utf8_chars", C, {}, 0, true}, 10},
        {"functions", {}, {"values", FN, {}, 0, true}, 8},
        {"tags", {{"owner", P}}, {"values", T, {}, 0, true}, 16},
    };
    for (const Case &c : cases) {
        std::vector<Def> own = c.fixed;
        own.push_back(c.values);
        Laid r = lay_out(m, vla, own);
        // The variable part must be last in the flat list whatever its sort key, since nothing
        // could be placed behind a part of unknown length.
        EXPECT_EQ(r.order.back(), c.values.name) << c.what;
        EXPECT_EQ(r.offset[c.values.name], c.offset) << c.what;
        EXPECT_EQ(r.size, c.offset) << c.what;
    }
}

// Checks the reference slots that a walk over an object's pointers and tags would need, together
// with the strides of its arrays, first with this machine's pointers and then with 4-byte ones.
TEST(OmLayout, StridesAndReferenceSlots)
{
    const OM__layout_machine m = OM__this_machine();
    std::vector<Def> tagged = kObjectHeader;
    // The last flag marks this as the object's own tag. Without it the slot at 4 would count as a
    // tag reference like t and ta.
    tagged.push_back({"tag", T, {}, 0, false, true});
    /* Keys p 2, t 4, s 2, a 2 (owned arrays), pa 2, ta 4, desc 2: sorted p s a pa desc ta t. */
    const std::vector<Def> own = {{"p", P},          {"t", T},           {"s", STR},   {"a", I, {2, -1}},
                                  {"pa", P, {3}},     {"ta", T, {2}},     {"desc", DESC}};
    // Placed in sort order behind the tag: p at 8, s at 16, two slots of a from 24, three of pa
    // from 40, desc at 64, two tags of ta from 72 and t at 80. The end at 84 rounds up to 88.
    Laid r = lay_out(m, tagged, own);
    EXPECT_EQ(r.order, (std::vector<std::string>{"isa", "om_flags", "tag", "p", "s", "a", "pa", "desc", "ta", "t"}));
    const std::map<std::string, int> offsets = {{"tag", 4}, {"p", 8},   {"s", 16},  {"a", 24},
                                                {"pa", 40}, {"desc", 64}, {"ta", 72}, {"t", 80}};
    for (const auto &[name, offset] : offsets)
        EXPECT_EQ(r.offset[name], offset) << name;
    EXPECT_EQ(r.size, 88);
    /* The stride before a variable dimension is the pointer size. */
    EXPECT_EQ(r.strides["a"], (std::vector<int>{8, 4}));
    // A fixed pointer array steps by the pointer size and a tag array by the 4 bytes of a tag. The
    // inner 4 in the strides of a is the step between ints inside the owned array.
    EXPECT_EQ(r.strides["pa"], (std::vector<int>{8}));
    EXPECT_EQ(r.strides["ta"], (std::vector<int>{4}));
    /* Pointer and owned-array slots by offset, tag slots negated; owned arrays step by the pointer
       size; neither the object's own tag nor the descriptor is a reference. */
    EXPECT_EQ(r.pointer_offsets, (std::vector<int>{8, 16, 24, 32, 40, 48, 56, -72, -76, -80}));
    // Runs in parallel with the offsets: entry 0 belongs to p, entry 1 to the string s, entries 2
    // and 3 to the two slots of a, and the six zeros to pa, ta and t. The two lists must keep
    // equal length and order.
    const std::vector<int> properties = {0, OM_prop_deref, OM_prop_deref, OM_prop_deref, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(r.pointer_properties, properties);

    /* With 4-byte pointers the same class packs tighter. */
    Laid r4 = lay_out(four_byte_machine(), tagged, own);
    // Both strides become 4 here, for different reasons: the first is now the pointer size, the
    // second is still the int size.
    EXPECT_EQ(r4.strides["a"], (std::vector<int>{4, 4}));
    EXPECT_EQ(r4.pointer_offsets, (std::vector<int>{8, 12, 16, 20, 24, 28, 32, -40, -44, -48}));
    // The descriptor shrinks as well: it takes 36 to 40, ta follows at 40 and 44, and t ends at
    // 52, which is already a multiple of 4.
    EXPECT_EQ(r4.size, 52);
}

// An unknown type must be reported, because a guessed size would shift the attributes behind it.
// The layout is tested as a whole first, then two of its helper steps on their own.
TEST(OmLayout, BadTypesAreRefused)
{
    const OM__layout_machine m = OM__this_machine();
    struct Case {
        int type;
        int code;
        const char *message;
    };
    const Case cases[] = {
        {10, 65, "Never heard of type 10 before"},
        {12, 65, "Never heard of type 12 before"},
        {20, 65, "Never heard of type 20 before"},
    };
    for (const Case &c : cases) {
        // The message is searched for a part here, while the helper steps below are compared with
        // their full text.
        kvtest::Raised r = raised([&] { lay_out(m, kObjectHeader, {{"x", c.type}}); });
        EXPECT_EQ(r.code, c.code) << c.type;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
    // Called directly because the two steps report a bad type in their own words, naming
    // themselves in the message.
    EXPECT_EQ(raised([] { OM__sort_key(11, 0); }).message, "Bad attribute type 11 in attribute_sort_value");
    EXPECT_EQ(raised([&] { OM__attribute_alignment(m, 12, 0); }).message, "Bad attribute type 12 in get_alignment");
}

/* ---- the meta records ------------------------------------------------------------------------ */

struct MetaField {
    Def def;
    int offset; /* offsetof in the C++ struct */
};

// Makes a description and its expected offset from one member name, so the two cannot drift apart.
// The arguments after the name are the type, dims and properties in the order of Def. The offset
// comes from the compiled struct, so it holds for this machine's pointer size and not for the
// 4-byte machine.
#define FIELD(record, field, ...) MetaField{Def{#field, __VA_ARGS__}, int(offsetof(record, field))}

// The set records are described level by level, each level taking the flat list of the one above,
// and the result must agree with the compiled structs. If a member is added to a struct, its
// description here needs the same member.
TEST(OmLayout, SetRecordsAreTheirStructs)
{
    /* OM_set adds its size to the tagged object; OM_2hash_set its four functions, two owned
       arrays and two counts. */
    const OM__layout_machine m = OM__this_machine();
    // The levels add up on a 64-bit machine as follows: descriptor at 8, root_object at 16,
    // save_label at 24, tag at 28, so the tagged object ends at 32 and the first attribute of a
    // set starts there.
    Laid methodic = lay_out(m, kObjectHeader, {{"om_method_descriptor", DESC, {}, OM_prop_transient}});
    Laid storable = lay_out(m, methodic.flat, {{"root_object", P, {}, OM_prop_transient},
                                               {"save_label", I, {}, OM_prop_transient}});
    Laid tagged = lay_out(m, storable.flat, {{"tag", T, {}, 0, false, true}});
    Laid set = lay_out(m, tagged.flat, {{"size", I}});
    EXPECT_EQ(set.offset["size"], int(offsetof(OM_set_t, size)));
    EXPECT_EQ(set.size, int(sizeof(OM_set_t)));
    Laid hashed = lay_out(m, set.flat, {{"lookup_compare", FN}, {"object_compare", FN}, {"key_hash", FN},
                                        {"object_hash", FN}, {"table_hash", I, {-1}}, {"table_object", P, {-1}},
                                        {"count", I}, {"space", I}});
    // Expected offsets are taken from OM_2hash_set_t even for the inherited size, which shows that
    // the larger struct repeats the words of the smaller one at the same places.
    const std::map<std::string, int> offsets = {
        {"size", int(offsetof(OM_2hash_set_t, size))},
        {"lookup_compare", int(offsetof(OM_2hash_set_t, lookup_compare))},
        {"object_compare", int(offsetof(OM_2hash_set_t, object_compare))},
        {"key_hash", int(offsetof(OM_2hash_set_t, key_hash))},
        {"object_hash", int(offsetof(OM_2hash_set_t, object_hash))},
        {"table_hash", int(offsetof(OM_2hash_set_t, table_hash))},
        {"table_object", int(offsetof(OM_2hash_set_t, table_object))},
        {"count", int(offsetof(OM_2hash_set_t, count))},
        {"space", int(offsetof(OM_2hash_set_t, space))}};
    for (const auto &[name, offset] : offsets)
        EXPECT_EQ(hashed.offset[name], offset) << name;
    EXPECT_EQ(hashed.size, int(sizeof(OM_2hash_set_t)));
}

// The object manager describes its own records as classes, so the layout rule and the C++ compiler
// must place each field alike. A mismatch would let typed access through a description read the
// wrong bytes of the record.
TEST(OmLayout, MetaRecordsAreTheirStructs)
{
    const std::vector<Def> object = kObjectHeader;
    // Builds the common ancestors for a given machine and returns two inheritance lists: one
    // ending before the tag for storable objects, one including it for tagged objects.
    auto chain = [](const OM__layout_machine &m) {
        Laid methodic = lay_out(m, kObjectHeader, {{"om_method_descriptor", DESC, {}, OM_prop_transient}});
        Laid storable = lay_out(m, methodic.flat, {{"root_object", P, {}, OM_prop_transient},
                                                   {"save_label", I, {}, OM_prop_transient}});
        Laid tagged = lay_out(m, storable.flat, {{"tag", T, {}, 0, false, true}});
        return std::pair{storable.flat, tagged.flat};
    };

    // Twelve pointer-sized fields and seven ints behind the tagged words. With 8-byte pointers
    // that is 32 + 96 + 28 = 156, rounded to 160; with 4-byte pointers it is 20 + 48 + 28 = 96.
    const std::vector<MetaField> om_class = {
        FIELD(OM_class_t, next_class_in_schema, P),  FIELD(OM_class_t, vla_class, P),
        FIELD(OM_class_t, superclass_links, P),      FIELD(OM_class_t, subclass_links, P),
        FIELD(OM_class_t, attributes, P),            FIELD(OM_class_t, variable_attribute, P),
        FIELD(OM_class_t, name, STR),                FIELD(OM_class_t, flat_attributes, P, {-1}),
        FIELD(OM_class_t, pointer_offsets, I, {-1}), FIELD(OM_class_t, pointer_properties, I, {-1}),
        FIELD(OM_class_t, class_descriptor, U),      FIELD(OM_class_t, units_ranges, U),
        FIELD(OM_class_t, size, I),                  FIELD(OM_class_t, state, I),
        FIELD(OM_class_t, id, I),                    FIELD(OM_class_t, level, I),
        FIELD(OM_class_t, index, I),                 FIELD(OM_class_t, properties, I),
        FIELD(OM_class_t, alignment, I)};
    // Six pointer-sized fields and six ints: 32 + 48 + 24 = 104 here, and 20 + 24 + 24 = 68 with
    // 4-byte pointers. Neither needs padding.
    const std::vector<MetaField> om_attribute = {
        FIELD(OM_attribute_t, name, STR),          FIELD(OM_attribute_t, next_attribute, P),
        FIELD(OM_attribute_t, defining_class, P),  FIELD(OM_attribute_t, pointer_classes, P, {-1}),
        FIELD(OM_attribute_t, dims, I, {-1}),      FIELD(OM_attribute_t, strides, I, {-1}),
        FIELD(OM_attribute_t, size, I),            FIELD(OM_attribute_t, length, I),
        FIELD(OM_attribute_t, type, I),            FIELD(OM_attribute_t, id, I),
        FIELD(OM_attribute_t, properties, I),      FIELD(OM_attribute_t, offset, I)};
    // The single logical at the end causes the padding: 32 + 24 + 4 + 1 = 61 becomes 64, and with
    // 4-byte pointers 20 + 12 + 4 + 1 = 37 becomes 40.
    const std::vector<MetaField> om_schema = {
        FIELD(OM_schema_t, first_class, P), FIELD(OM_schema_t, name, STR), FIELD(OM_schema_t, next, P),
        FIELD(OM_schema_t, version, I), FIELD(OM_schema_t, doing_schema_evolution, L)};
    // A link has no tag, so the storable words end at 28 and the first pointer is aligned up to
    // 32. Four pointers bring the size to 64, or 16 + 16 = 32 with 4-byte pointers.
    const std::vector<MetaField> om_class_link = {
        FIELD(OM_class_link_t, next_superclass_link, P), FIELD(OM_class_link_t, next_subclass_link, P),
        FIELD(OM_class_link_t, superclass, P), FIELD(OM_class_link_t, subclass, P)};
    // The world has just the object header in front. Its 13 pointer-sized fields start at 8 and
    // end at 112, four ints and a tag end at 132, and the size rounds to 136. With 4-byte pointers
    // the sum is 4 + 52 + 20 = 76.
    const std::vector<MetaField> om_world = {
        FIELD(OM_world_t, level_index, P, {-1}),     FIELD(OM_world_t, class_index, P, {-1}),
        FIELD(OM_world_t, class_table, P),           FIELD(OM_world_t, attribute_index, P, {-1}),
        FIELD(OM_world_t, attribute_table, P),       FIELD(OM_world_t, schema_table, P),
        FIELD(OM_world_t, root_objects, P),          FIELD(OM_world_t, inter_file_stubs, P),
        FIELD(OM_world_t, string_table, P),          FIELD(OM_world_t, max_indices, I, {-1}),
        FIELD(OM_world_t, object_counts, I, {-1}),   FIELD(OM_world_t, tombstone, P),
        FIELD(OM_world_t, root_object_group_set, P), FIELD(OM_world_t, number_of_classes, I),
        FIELD(OM_world_t, number_of_attribute_ids, I), FIELD(OM_world_t, n_levels, I),
        FIELD(OM_world_t, state, I),                 FIELD(OM_world_t, tombstone_tag, T)};

    // Says which ancestor a record continues from, and so which inherited list it is laid out
    // behind.
    enum Base { Object, Storable, Tagged };
    struct Record {
        const char *name;
        Base base;
        // A reference to one of the field tables above, which must therefore be declared before
        // the records and outlive them.
        const std::vector<MetaField> &fields;
        int size;        /* sizeof on this machine */
        int quoted_size; /* with 4-byte pointers */
    };
    const Record records[] = {
        {"OM_class", Tagged, om_class, int(sizeof(OM_class_t)), 96},
        {"OM_attribute", Tagged, om_attribute, int(sizeof(OM_attribute_t)), 68},
        {"OM_schema", Tagged, om_schema, int(sizeof(OM_schema_t)), 40},
        {"OM_class_link", Storable, om_class_link, int(sizeof(OM_class_link_t)), 32},
        {"OM_world", Object, om_world, int(sizeof(OM_world_t)), 76},
    };
    /* The 64-bit sizes beside the quoted ones. */
    EXPECT_EQ(int(sizeof(OM_class_t)), 160);
    EXPECT_EQ(int(sizeof(OM_attribute_t)), 104);
    EXPECT_EQ(int(sizeof(OM_schema_t)), 64);
    EXPECT_EQ(int(sizeof(OM_class_link_t)), 64);
    EXPECT_EQ(int(sizeof(OM_world_t)), 136);

    for (const Record &rec : records) {
        // Machine 0 is this one and machine 1 has 4-byte pointers. The inherited lists are made
        // inside the loop with the same machine, so that no level of a layout mixes two pointer
        // sizes.
        for (int machine = 0; machine < 2; ++machine) {
            const OM__layout_machine m = machine == 0 ? OM__this_machine() : four_byte_machine();
            auto [storable, tagged] = chain(m);
            const std::vector<Def> &base = rec.base == Object ? object : rec.base == Storable ? storable : tagged;
            std::vector<Def> own;
            for (const MetaField &f : rec.fields)
                own.push_back(f.def);
            Laid r = lay_out(m, base, own);
            // Single offsets can be compared on this machine alone, because offsetof describes the
            // struct as compiled here. For the 4-byte machine the total size is the available
            // check.
            if (machine == 0) {
                EXPECT_EQ(r.size, rec.size) << rec.name;
                for (const MetaField &f : rec.fields)
                    EXPECT_EQ(r.offset[f.def.name], f.offset) << rec.name << "." << f.def.name;
            } else {
                EXPECT_EQ(r.size, rec.quoted_size) << rec.name << " with 4-byte pointers";
            }
        }
    }
    /* The common words of storable and tagged objects. */
    const OM__layout_machine m = OM__this_machine();
    auto [storable, tagged] = chain(m);
    // With no attributes of its own the layout consists of the inherited words, so their offsets
    // can be compared with the members at the start of OM_class_t.
    Laid t = lay_out(m, tagged, {});
    EXPECT_EQ(t.offset["om_method_descriptor"], int(offsetof(OM_class_t, om_method_descriptor)));
    EXPECT_EQ(t.offset["root_object"], int(offsetof(OM_class_t, root_object)));
    EXPECT_EQ(t.offset["save_label"], int(offsetof(OM_class_t, save_label)));
    EXPECT_EQ(t.offset["tag"], int(offsetof(OM_class_t, tag)));
}

/* ---- a world to define classes in ------------------------------------------------------------ */

/* Stand-ins for the shared strings and the name tables of later modules. */
struct Services {
    // The services are plain functions without a context argument, so their state has to be
    // static. SetUp points this at the fixture's world and empties the two maps, since entries
    // from an earlier test would refer to objects of that test's world.
    static inline World *world = nullptr;
    static inline std::map<std::string, OM_string_t *> strings;
    // Keyed by the address of the set object. The object itself is never read, so a small block of
    // bytes is enough to stand for a table.
    static inline std::map<void *, std::vector<void *>> tables;

    // Returns the same object for equal text, which lets names be shared by pointer. The key is
    // case-sensitive, so "T_A" and "t_a" are two strings; folding case is the job of the name
    // look-up.
    static OM_string_t *unique_string(const char *text)
    {
        auto it = strings.find(text);
        if (it != strings.end())
            return it->second;
        OM_string_t *s = world->string(text);
        s->reference_count = 0;
        strings[text] = s;
        return s;
    }
    // Chooses the record type by isa: a class record if it is OM_class_c, otherwise an attribute
    // record. A table must therefore hold no third kind of record.
    static const char *name_of(const void *record)
    {
        auto isa = static_cast<const OM_object_t *>(record)->isa;
        if (isa == OM_class_c)
            return static_cast<const OM_class_t *>(record)->name->chars();
        return static_cast<const OM_attribute_t *>(record)->name->chars();
    }
    // Linear search that ignores case and returns null when nothing matches. This is what makes
    // "T_OBJECT" a duplicate of "t_object" in the tests below. A set not seen before simply gets
    // an empty list.
    static void *lookup(void *set, const void *key)
    {
        for (void *r : tables[set])
            if (strcasecmp(name_of(r), static_cast<const char *>(key)) == 0)
                return r;
        return nullptr;
    }
    // Null means the record was added. If the name is taken the record already there is returned
    // and the table stays as it was, so a caller has to test the result.
    static void *insert(void *set, void *record)
    {
        if (void *r = lookup(set, name_of(record)))
            return r;
        tables[set].push_back(record);
        return nullptr;
    }
};

/* Records of the replace routine's calls, which make a new int array each time. */
struct ReplaceCall {
    // The array as it was before the call. The replace routine frees it afterwards, so this
    // pointer may be compared but not followed.
    void *vla;
    int start, n_delete, n_add;
};
std::vector<ReplaceCall> replace_calls;

// Builds a new array from the old one with n_delete elements removed at start and n_add inserted
// there. For {1, 2, 3, 4}, start 2, 2 deleted and 7 to 11 added, the result is {1, 2, 7, 8, 9, 10,
// 11}. The call is recorded before its arguments are checked, so a refused call is listed too.
void *test_replace_ints(OM_attribute_t *, void *vla, int start, int n_delete, int n_add, const void *values)
{
    replace_calls.push_back({vla, start, n_delete, n_add});
    auto *old = static_cast<OM_int_vla_t *>(vla);
    // A null array counts as empty. Start may equal n, which appends, but may not exceed it: start
    // 6 on five elements raises 580055.
    const int n = old ? old->number_of_elements : 0;
    if (start < 0 || start > n || n_delete < 0 || start + n_delete > n)
        KV_RAISE(580055, "test replace: bad arguments");
    // Works on a copy, so the new values are taken in before the old array is freed. The caller
    // stores the returned array in the object, as the contents checked by the tests show.
    std::vector<int> v(old ? old->values() : nullptr, old ? old->values() + n : nullptr);
    v.erase(v.begin() + start, v.begin() + start + n_delete);
    const int *add = static_cast<const int *>(values);
    v.insert(v.begin() + start, add, add + n_add);
    OM_int_vla_t *fresh = OM__new_int_array(int(v.size()));
    std::copy(v.begin(), v.end(), fresh->values());
    OM__free_array(old);
    return fresh;
}

/* Bounds of the test: ints above 100 and reals above 1.5 are out of range. */
kv_logical test_limits(OM_attribute_t *, int type, const void *value)
{
    // The value arrives as an untyped pointer and the type argument decides how it is read: an int
    // for OM_type_int, a double otherwise. Both bounds are inclusive, so 100 and 1.5 pass.
    if (type == OM_type_int)
        return *static_cast<const int *>(value) <= 100;
    return *static_cast<const double *>(value) <= 1.5;
}

// Gives each test a fresh world with two base classes, defined through the public operations.
// Tests derive from object_class for fixed layouts and from variable_class for classes with a
// variable part.
class OmClass : public OmTest {
protected:
    int object_class = 0;   /* t_object: isa, om_flags */
    int variable_class = 0; /* t_variable: number_of_elements */
    void *class_table = nullptr, *attribute_table = nullptr;

    // The services must be in place before the first class is created, because defining a class or
    // an attribute looks its name up and makes its name string through them.
    void SetUp() override
    {
        OmTest::SetUp();
        STR_init_module();
        UNDO_init_module();
        Services::world = &world;
        Services::strings.clear();
        Services::tables.clear();
        // Resets the whole service table first, so that a service installed by one test, such as a
        // file head look-up, does not stay active in the next.
        OM__services = OM__services_t{};
        OM__services.create_unique_string = Services::unique_string;
        OM__services.lookup_in_2hash_set = Services::lookup;
        OM__services.insert_into_2hash_set = Services::insert;
        // The address of each block identifies a table in Services::tables; the two must differ,
        // or classes and attributes would share one name space.
        class_table = World::bytes(8);
        attribute_table = World::bytes(8);
        OM_world->class_table = static_cast<OM_2hash_set_s *>(class_table);
        OM_world->attribute_table = static_cast<OM_2hash_set_s *>(attribute_table);

        // Superclass -1 makes a class without a parent. The two attributes repeat kObjectHeader,
        // so classes derived from this one have the same first bytes as the layouts tested above.
        object_class = OM_create_class(nullptr, -1, "t_object");
        OM_create_attribute(object_class, "isa", S, 0, nullptr, OM_prop_transient, -1);
        OM_create_attribute(object_class, "om_flags", S, 0, nullptr, OM_prop_transient, -1);
        variable_class = OM_create_class(nullptr, object_class, "t_variable");
        OM_create_attribute(variable_class, "number_of_elements", I, 0, nullptr, 0, -1);
        // Tells the object manager which class marks its descendants as variable. A variable part
        // is accepted in a class below this one and refused elsewhere with 580018.
        OM_variable_object_c = variable_class;
    }

    // Plain indexing without a check of the id; use it for ids known to exist. The attribute
    // helper beside it goes through the checked look-up.
    OM_class_t *record(int id) { return OM_class_index[id]; }
    OM_attribute_t *attribute(int class_id, int id) { return OM_ask_attribute_p(class_id, id); }

    /* A new object of a laid-out class, all zero. */
    void *make(int class_id)
    {
        // The size is known after layout, so the class is initialised first. Calling this for a
        // class that is already laid out is fine, and several tests do.
        OM_initialise_class(class_id);
        return OM__new_meta_object(class_id, record(class_id)->size);
    }

    // Passes the number of dims as the dimension count, so an empty list gives a simple attribute.
    // A variable part needs the count -1, which this helper cannot express; tests call
    // OM_create_attribute directly for it.
    int attr(int class_id, const char *name, int type, std::vector<int> dims = {}, int properties = 0)
    {
        return OM_create_attribute(class_id, name, type, int(dims.size()), dims.data(), properties, -1);
    }
};

// Repeats the first case of the layout table through real classes, which adds what the bare rule
// does not show: the relinked chain, the flat list, the stored reference slots and the sharing of
// records with a subclass.
TEST_F(OmClass, DefinitionLaysOutLikeTheRule)
{
    int c = OM_create_class(nullptr, object_class, "t_mixed");
    int i = attr(c, "i", I), ch = attr(c, "ch", C), d = attr(c, "d", D), l = attr(c, "l", L), p = attr(c, "p", P);
    OM_initialise_class(c);
    OM_class_t *cls = record(c);
    /* double, pointer, int, char, logical after the inherited header; 30 rounded to 8 */
    EXPECT_EQ(OM_ask_attribute_offset(c, d), 8);
    EXPECT_EQ(OM_ask_attribute_offset(c, p), 16);
    EXPECT_EQ(OM_ask_attribute_offset(c, i), 24);
    EXPECT_EQ(OM_ask_attribute_offset(c, ch), 28);
    EXPECT_EQ(OM_ask_attribute_offset(c, l), 29);
    EXPECT_EQ(cls->size, 32);
    EXPECT_EQ(cls->alignment, 8);
    EXPECT_TRUE(cls->state & OM_class_state_initialised);
    /* The own chain is relinked in layout order; the flat list starts with the inherited words. */
    std::vector<int> chain;
    // Collects the own attributes as linked after layout. They were defined as i, ch, d, l, p, so
    // an unchanged chain would fail the comparison below.
    for (OM_attribute_t *a = cls->attributes; a; a = a->next_attribute)
        chain.push_back(a->id);
    EXPECT_EQ(chain, (std::vector<int>{d, p, i, ch, l}));
    // Seven is the two inherited words plus five own attributes. The id array is handed to the
    // caller, who releases it with SM_free.
    int n = 0, *ids = nullptr;
    OM_ask_class_attributes(c, &n, &ids);
    ASSERT_EQ(n, 7);
    EXPECT_EQ(std::vector<int>(ids + 2, ids + n), chain);
    EXPECT_STREQ(OM_ask_attribute_name(ids[0]), "isa");
    SM_free(ids);
    /* Only the pointer is a reference slot. */
    ASSERT_NE(cls->pointer_offsets, nullptr);
    EXPECT_EQ(cls->pointer_offsets->number_of_elements, 1);
    EXPECT_EQ(cls->pointer_offsets->values()[0], 16);
    /* A subclass keeps the inherited offsets and adds behind them. */
    int sub = OM_create_class(nullptr, c, "t_mixed_sub");
    // The inherited attributes end at 30 and a double needs a multiple of 8, so this one lands at
    // 32 and the subclass ends at 40.
    int extra = attr(sub, "extra", D);
    OM_initialise_class(sub);
    EXPECT_EQ(OM_ask_attribute_offset(sub, p), 16);
    EXPECT_EQ(OM_ask_attribute_offset(sub, extra), 32);
    EXPECT_EQ(record(sub)->size, 40);
    EXPECT_EQ(OM_ask_attribute_p(sub, p), OM_ask_attribute_p(c, p)) << "one record for inherited attributes";
}

// Contrasts the two kinds of variable storage: elements that follow the object itself, and an
// array that the object owns through pointer slots.
TEST_F(OmClass, VariableClassAndOwnedArrays)
{
    int c = OM_create_class(nullptr, variable_class, "t_doubles");
    // Dimension count -1 defines the variable part. It starts at 8, behind the header and the
    // element count, and the class size stops there too.
    int values = OM_create_attribute(c, "values", D, -1, nullptr, 0, -1);
    OM_initialise_class(c);
    EXPECT_EQ(record(c)->variable_attribute, OM_ask_attribute_p(c, values));
    EXPECT_EQ(OM_ask_attribute_offset(c, values), 8);
    EXPECT_EQ(record(c)->size, 8);
    EXPECT_TRUE(OM_is_variable_attribute(c, values));
    int n = -1;
    // The variable part reports no dimensions. Starting n at -1 shows that the 0 was really
    // written, and the dims result may be null when it is not wanted.
    OM_ask_array_description(c, values, &n, nullptr);
    EXPECT_EQ(n, 0);

    int o = OM_create_class(nullptr, object_class, "t_owned");
    // Three fixed slots, each pointing to an int array: 8 to 32 in the object. The length 3 counts
    // the slots and not the ints, the first stride steps from slot to slot and the second from int
    // to int.
    int v = attr(o, "v", I, {3, -1});
    OM_initialise_class(o);
    OM_attribute_t *a = OM_ask_attribute_p(o, v);
    EXPECT_TRUE(a->properties & OM_prop_deref);
    EXPECT_EQ(a->length, 3);
    EXPECT_EQ(a->strides->values()[0], 8);
    EXPECT_EQ(a->strides->values()[1], 4);
    EXPECT_EQ(record(o)->size, 32);
    int *dims = nullptr;
    OM_ask_array_description(o, v, &n, &dims);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(dims[0], 3);
    EXPECT_EQ(dims[1], -1);
    SM_free(dims);
}

// A refused definition must leave no trace: no class counted, no id used up and no name taken.
TEST_F(OmClass, ClassDefinitionChecksBeforeMakingAnything)
{
    // Sealed before the count is taken, so the comparison in the loop covers the refused
    // definitions and nothing else.
    int sealed = OM_create_class(nullptr, object_class, "t_sealed");
    OM_set_class_property(sealed, OM_class_prop_uninheritable);
    const int classes = OM_number_of_classes;
    struct Case {
        int superclass;
        const char *name;
        int code;
        std::string message;
    };
    // The first name has 28 characters, one over the limit. The second differs from the existing
    // class in case alone. The last two reuse one name on purpose, so that an entry left by the
    // first would turn the second into a duplicate error.
    const Case cases[] = {
        {-1, "a_name_that_is_twenty_eight_", 580017,
         "Attempt to define a class \"a_name_that_is_twenty_eight_\" with too long a name (> 27 characters)"},
        {-1, "T_OBJECT", 580016, "Attempt to create two classes named \"T_OBJECT\""},
        {4711, "t_new", 580039, "Deleted or invalid superclass_id 4711"},
        {sealed, "t_new", 580031, "Attempt to inherit \"t_new\" from uninheritable class \"t_sealed\""},
    };
    for (const Case &c : cases) {
        kvtest::Raised r = raised([&] { OM_create_class(nullptr, c.superclass, c.name); });
        EXPECT_EQ(r.code, c.code) << c.name;
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(OM_number_of_classes, classes) << "nothing registered for " << c.name;
    }
    /* A refused superclass leaves nothing behind: the same name is free for a retry. */
    int made = OM_create_class(nullptr, object_class, "t_new");
    // The new id equals the earlier class count, which shows that the refused attempts took no
    // ids.
    EXPECT_EQ(made, classes);
    EXPECT_EQ(OM_lookup_class("T_NEW"), made);
    /* 27 characters are allowed. */
    EXPECT_GT(OM_create_class(nullptr, -1, "a_name_that_is_twenty_seven"), 0);
}

// Most rows carry two faults at once, and the expected error tells which check comes first.
// Reordering the checks in OM_create_attribute changes what a caller sees, and this table notices
// it.
TEST_F(OmClass, AttributeDefinitionChecksInOrder)
{
    int vesk = OM_create_class(nullptr, object_class, "t_plain");
    attr(vesk, "taken", I);
    // Laid out straight away, so that later attempts to add an attribute meet an initialised
    // class.
    int done = OM_create_class(nullptr, object_class, "t_done");
    attr(done, "x", I);
    OM_initialise_class(done);
    // The variable part is defined in this class and inherited by var_sub, which lets the table
    // test both a second variable part and a fixed attribute that would have to follow an
    // inherited one.
    int var = OM_create_class(nullptr, variable_class, "t_var");
    OM_create_attribute(var, "values", I, -1, nullptr, 0, -1);
    int var_sub = OM_create_class(nullptr, var, "t_var_sub");

    struct Case {
        const char *what;
        int class_id;
        const char *name;
        int type, n_dims, properties;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"bad class before a long name", 4711, "a_name_that_is_twenty_eight_", I, 0, 0, 580039,
         "Deleted or invalid class_id 4711"},
        {"long name before a duplicate", vesk, "a_name_that_is_twenty_eight_", I, 0, 0, 580017,
         "Attempt to define an attribute \"a_name_that_is_twenty_eight_\" with too long a name in class \"t_plain\" (> 27 characters)"},
        {"duplicate by case before a variable part", vesk, "TAKEN", I, -1, 0, 580016,
         "Attempt to define two attributes named \"TAKEN\" in class \"t_plain\""},
        {"inherited duplicate", vesk, "ISA", I, 0, 0, 580016,
         "Attempt to define two attributes named \"ISA\" in class \"t_plain\""},
        {"variable part outside a variable class before properties", vesk, "v", I, -1, OM_prop_unique, 580018,
         "Attempt to add variable attribute to non-variable class \"t_plain\""},
        {"initialised class before properties", done, "y", I, 0, OM_prop_unique, 580023,
         "NYI: Attempt to define attribute named \"y\" in already initialised class \"t_done\""},
        {"VESK bits", vesk, "y", I, 0, OM_prop_unique | OM_prop_classvar | OM_prop_two_way, 580021,
         "Attribute property 48 only meaningful in VESK classes"},
        {"subobject on an int", vesk, "y", I, 0, OM_prop_subobject, 580020,
         "subobject property only allowed on pointer attributes"},
        {"second variable part", var, "more", I, -1, 0, 580019,
         "Attempt to have two variable attributes in class \"t_var\""},
        {"inherited variable part", var_sub, "more", I, -1, 0, 580019,
         "Attempt to have two variable attributes in class \"t_var_sub\""},
        {"fixed attribute after an inherited variable part", var_sub, "fixed", I, 0, 0, 580019,
         "Attempt to define fixed attribute \"fixed\" in class \"t_var_sub\", which inherits variable attribute \"values\""},
    };
    for (const Case &c : cases) {
        // The invalid class id has no record, so it is tested before being used as an index. For
        // that row the checks on the attribute chain are skipped.
        OM_class_t *cls = OM_valid_class_id(c.class_id) ? record(c.class_id) : nullptr;
        OM_attribute_t *first = cls ? cls->attributes : nullptr;
        const int ids = OM_ask_num_att_ids();
        int dims[1] = {2};
        kvtest::Raised r = raised([&] {
            OM_create_attribute(c.class_id, c.name, c.type, c.n_dims, c.n_dims > 0 ? dims : nullptr, c.properties, -1);
        });
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        // A refused attribute must not use up an id, even where its name had never been seen
        // before.
        EXPECT_EQ(OM_ask_num_att_ids(), ids) << c.what;
        if (cls) {
            EXPECT_EQ(cls->attributes, first) << c.what << ": nothing linked";
        }
    }
    /* Transient class variables (checked in a VESK class). */
    OM_set_class_property(vesk, OM_class_prop_vesk);
    EXPECT_EQ(raised([&] { attr(vesk, "cv", I, {}, OM_prop_classvar | OM_prop_transient); }).message,
              "Transient class variables not allowed");
    EXPECT_GT(attr(vesk, "cv", I, {}, OM_prop_classvar), 0);
    /* Strings become utf8 strings with the UTF-8 bit; both are owned (Deref). */
    int u = attr(vesk, "u", STR, {}, OM_prop_utf8);
    EXPECT_EQ(OM_ask_attribute_type(vesk, u), OM_type_utf8_string);
    EXPECT_TRUE(OM_ask_attribute_properties(vesk, u) & OM_prop_deref);
}

// An attribute id stands for a name, while the type and offset belong to the record of one class.
// The id alone is therefore not enough to find a type; it needs a class beside it.
TEST_F(OmClass, AttributeIdsAreOnePerName)
{
    int a = OM_create_class(nullptr, object_class, "t_a");
    int b = OM_create_class(nullptr, object_class, "t_b");
    // Same id as in t_a despite the different case and type, but a separate record.
    int in_a = attr(a, "shared_name", I);
    int in_b = attr(b, "SHARED_NAME", D);
    EXPECT_EQ(in_a, in_b);
    EXPECT_EQ(OM_lookup_attribute("Shared_Name"), in_a);
    EXPECT_EQ(OM_lookup_attribute("no_such_attribute"), 0);
    EXPECT_EQ(OM_ask_attribute_type(a, in_a), I);
    EXPECT_EQ(OM_ask_attribute_type(b, in_b), D);
    EXPECT_NE(OM_ask_attribute_p(a, in_a), OM_ask_attribute_p(b, in_b));
    /* The attribute index grows by 256 when full. */
    const int before = OM_world->attribute_index->number_of_elements;
    // The ids in use start at the current count and the index holds ids 0 to before - 1. Defining
    // names until id "before" is needed pushes it over the end exactly once.
    for (int k = OM_ask_num_att_ids(); k <= before; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "n%d", k);
        attr(a, name, I);
    }
    EXPECT_EQ(OM_world->attribute_index->number_of_elements, before + 256);
    EXPECT_EQ(OM_world->level_index->number_of_elements, before + 256);
    // OM_level_indices points straight into the level index array, so it has to be set again when
    // growth replaces that array. A stale pointer would send look-ups to the old storage.
    EXPECT_EQ(OM_level_indices, reinterpret_cast<OM_attribute_level_index_t **>(OM_world->level_index->values()));
    EXPECT_EQ(raised([] { OM_ask_attribute_name(-1); }).message, "Attempt to get name of bad attribute id -1");
    // The count is one more than the highest id in use, which makes it the first invalid id.
    EXPECT_EQ(raised([] { OM_ask_attribute_name(OM_ask_num_att_ids()); }).code, 580058);
}

// Covers the refusals of OM_inherit first and then the lists that walk the links it makes.
TEST_F(OmClass, InheritanceChecks)
{
    int a = OM_create_class(nullptr, object_class, "t_a");
    int b = OM_create_class(nullptr, a, "t_b");
    int lone = OM_create_class(nullptr, -1, "t_lone");
    // A class is not its own superclass. The next check closes a longer cycle: b already derives
    // from a, so a may not derive from b.
    EXPECT_EQ(raised([&] { OM_inherit(a, a); }).code, 580022);
    EXPECT_EQ(raised([&] { OM_inherit(a, b); }).message, "Attempt to create a cyclic class structure");
    EXPECT_EQ(raised([&] { OM_inherit(4711, a); }).message, "Deleted or invalid subclass_id 4711");
    EXPECT_EQ(raised([&] { OM_inherit(a, 4711); }).message, "Deleted or invalid superclass_id 4711");
    // Here b has the superclass a already, so a second, unrelated one is refused. Walks up the
    // hierarchy can therefore follow a single link.
    EXPECT_EQ(raised([&] { OM_inherit(b, lone); }).message, "multiple inheritance is no longer supported");
    attr(lone, "x", I);
    EXPECT_EQ(raised([&] { OM_inherit(lone, a); }).message,
              "For the moment you must call OM_inherit before defining any attributes");
    /* Links: superclasses in chain order, subclasses newest first. */
    int c = OM_create_class(nullptr, a, "t_c");
    int n = 0, *ids = nullptr;
    // c was created after b and comes first, so new links are put at the front of the list.
    OM_ask_direct_subclasses(a, &n, &ids);
    EXPECT_EQ(std::vector<int>(ids, ids + n), (std::vector<int>{c, b}));
    SM_free(ids);
    OM_ask_superclasses(c, &n, &ids);
    EXPECT_EQ(std::vector<int>(ids, ids + n), (std::vector<int>{c, a, object_class}));
    SM_free(ids);
    // The list of subclasses begins with the class asked about. The rest is compared as a set, so
    // the order of the others is left open. t_lone is missing because its attempts to inherit were
    // refused.
    OM_ask_subclasses(object_class, &n, &ids);
    EXPECT_EQ(ids[0], object_class);
    EXPECT_EQ(std::set<int>(ids, ids + n), (std::set<int>{object_class, variable_class, a, b, c}));
    SM_free(ids);
    EXPECT_TRUE(OM_has_subclass(a));
    EXPECT_FALSE(OM_has_subclass(c));
}

// Restrictions are kept in the attribute record, so a subclass sees them through the inherited
// record but may not change them.
TEST_F(OmClass, RestrictPointerClasses)
{
    int a = OM_create_class(nullptr, object_class, "t_a");
    int b = OM_create_class(nullptr, a, "t_b");
    // The last argument names one permitted class at definition; -1, which the attr helper passes,
    // leaves the pointer unrestricted.
    int p = OM_create_attribute(a, "p", P, 0, nullptr, 0, b);
    int n = 0, *ids = nullptr;
    OM_ask_pointer_classes(a, p, &n, &ids);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(ids[0], b);
    SM_free(ids);
    int q = attr(a, "q", P);
    OM_ask_pointer_classes(a, q, &n, &ids);
    // No restriction is reported as a count of 0 and a null array, so there is nothing to free.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ids, nullptr);
    const int two[] = {a, b};
    OM_restrict_pointer_classes(a, q, 2, two);
    OM_ask_pointer_classes(b, q, &n, &ids);
    EXPECT_EQ(std::vector<int>(ids, ids + n), (std::vector<int>{a, b}));
    SM_free(ids);
    /* Only on attributes the class defines itself. */
    kvtest::Raised r = raised([&] { OM_restrict_pointer_classes(b, q, 1, &a); });
    EXPECT_EQ(r.code, 580058);
    EXPECT_EQ(r.message, "Attribute id " + std::to_string(q) + " not found in class " + std::to_string(b));
    // Zero is refused as a class id although the attribute itself is valid, so the list entries
    // are checked as well.
    const int zero = 0;
    EXPECT_EQ(raised([&] { OM_restrict_pointer_classes(a, q, 1, &zero); }).code, 580039) << "class id 0";
}

// Follows one attribute id through its look-up structure: the id gives a level index, the class
// level gives a data object there, and the class index minus first_index gives the entry. Both
// arrays are replaced when a class falls outside them.
TEST_F(OmClass, LevelIndexGrowsBothWays)
{
    int host = OM_create_class(nullptr, object_class, "t_host");
    int a = attr(host, "indexed", I);
    int b = attr(host, "other", I);
    OM_attribute_t *att = OM_ask_attribute_p(host, a);
    OM_attribute_t *other = OM_ask_attribute_p(host, b);
    // Makes a bare class record with just a level and an index, without registering it. That
    // allows gaps which real classes created in sequence would not give.
    auto fake_class = [](int level, int index) {
        auto *k = static_cast<OM_class_t *>(OM__new_meta_object(OM_class_c, int(sizeof(OM_class_t))));
        k->level = level;
        k->index = index;
        return k;
    };
    auto data_count = [] { return OM_world->object_counts->values()[OM_attribute_data_c]; };
    const int level = 9;
    OM_class_t *c10 = fake_class(level, 10), *c3 = fake_class(level, 3), *c20 = fake_class(level, 20);
    // A precondition of the test: the level must lie beyond the present index, or the growth
    // checked next would not happen.
    ASSERT_LT(OM_level_indices[a]->number_of_elements, level + 1);
    const int data_before = data_count();

    // Level 9 gives an index of 15 entries. The new data object starts at the class's own index 10
    // with 6 entries, so it covers 10 to 15.
    OM__enter_in_level_index(c10, att, true);
    EXPECT_EQ(OM_level_indices[a]->number_of_elements, level + 6) << "the level index grows to level + 6";
    OM_attribute_data_t *d = OM_level_indices[a]->values()[level];
    EXPECT_EQ(d->first_index, 10);
    EXPECT_EQ(d->number_of_elements, 6);
    EXPECT_EQ(data_count(), data_before + 1);

    /* Downwards: index 3 below first index 10 gives data from 3 with 7 more entries. */
    OM__enter_in_level_index(c3, att, true);
    // Read again after each entry, because growth replaces the data object and frees the old one.
    // Now 3 to 15 are covered: entry 0 is class index 3, and index 10 has moved to entry 7.
    d = OM_level_indices[a]->values()[level];
    EXPECT_EQ(d->first_index, 3);
    EXPECT_EQ(d->number_of_elements, 6 + 7);
    EXPECT_EQ(d->values()[0], att);
    EXPECT_EQ(d->values()[7], att) << "the old entries moved up";
    EXPECT_EQ(data_count(), data_before + 1) << "the old data object is freed";

    /* Upwards: index 20 gives (20 - 3) + 6 entries from the same first index. */
    OM__enter_in_level_index(c20, att, true);
    // The range is now 3 to 25, which is 23 entries: 17 to get from 3 to 20 and 6 more.
    d = OM_level_indices[a]->values()[level];
    EXPECT_EQ(d->first_index, 3);
    EXPECT_EQ(d->number_of_elements, 17 + 6);
    for (OM_class_t *k : {c3, c10, c20})
        EXPECT_EQ(om_access::lookup(k, a), att) << k->index;
    // Index 11 lies inside the covered range but was never entered, so its entry is null and must
    // read as "not found".
    EXPECT_EQ(om_access::lookup(fake_class(level, 11), a), nullptr);
    EXPECT_EQ(om_access::lookup(record(host), a), att) << "the class's own level is kept";

    /* The same record again is fine; another record of the id is an internal error; removal
       clears. */
    OM__enter_in_level_index(c3, att, true);
    // A second record with the same id. It borrows the name of another attribute so that the
    // message shows which record was being entered.
    auto *twin = static_cast<OM_attribute_t *>(OM__new_meta_object(OM_attribute_c, int(sizeof(OM_attribute_t))));
    twin->id = a;
    twin->name = other->name;
    kvtest::Raised r = raised([&] { OM__enter_in_level_index(c3, twin, true); });
    EXPECT_EQ(r.code, 65);
    EXPECT_NE(r.message.find("problem updating attribute index for other"), std::string::npos) << r.message;
    EXPECT_EQ(om_access::lookup(c3, a), att);
    // With false the call clears the entry of that class alone; the neighbour at index 10 keeps
    // its record.
    OM__enter_in_level_index(c3, att, false);
    EXPECT_EQ(om_access::lookup(c3, a), nullptr);
    EXPECT_EQ(om_access::lookup(c10, a), att);
}

/* Whether class c derives from class s, by walking the links. */
bool walks_to(int c, int s)
{
    // The slow but obvious answer used as a reference: it starts with the class itself, so a class
    // derives from itself, and follows the first superclass link, which suffices with single
    // inheritance.
    for (const OM_class_t *k = OM_class_index[c]; k; k = k->superclass_links ? k->superclass_links->superclass : nullptr)
        if (k->id == s)
            return true;
    return false;
}

// OM_is_subclass answers from a row kept per class and built at the first question. The test
// compares it with a walk over the links for each pair in a random tree.
TEST_F(OmClass, SubclassTestAgreesWithTheLinks)
{
    // A fixed seed gives the same tree on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<int> ids = {object_class, variable_class};
    for (int k = 0; k < 40; ++k) {
        // About one class in five starts a tree of its own. The others pick a class that already
        // exists, so no cycle can arise.
        int super = random() % 5 == 0 ? -1 : ids[random() % ids.size()];
        ids.push_back(OM_create_class(nullptr, super, ("t_tree_" + std::to_string(k)).c_str()));
    }
    for (int c : ids) {
        // Asking about one class builds that class's row and no other, so the width is still 0
        // when the loop arrives at the next class.
        EXPECT_EQ(OM__subclass_row_width(c), 0) << "no row before the first question";
        for (int s : ids)
            EXPECT_EQ(bool(OM_is_subclass(c, s)), walks_to(c, s)) << c << " " << s;
        // A row is as wide as the number of classes at the time it was built. Its width is thus a
        // limit on the ids it can answer for directly.
        EXPECT_EQ(OM__subclass_row_width(c), OM_number_of_classes);
        EXPECT_TRUE(OM_is_subclass(c, c));
    }
    EXPECT_FALSE(OM_is_subclass(object_class, ids.back()));
    /* A class made after a row was built is in no older row. */
    int late = OM_create_class(nullptr, ids.back(), "t_late");
    // The id of the late class equals the width of the older row and so lies just past its end.
    // The answer must be false without reading there, and it is right, since a later class cannot
    // be an ancestor here.
    EXPECT_FALSE(OM_is_subclass(ids.back(), late));
    EXPECT_TRUE(OM_is_subclass(late, ids.back()));
    // With checking on, bad ids raise an error that names the argument. Without it the question
    // must still be answered, with false, rather than index by an invalid id.
    if (MACH__checking_level >= 1) {
        EXPECT_EQ(raised([] { OM_is_subclass(4711, 2); }).message, "Class id 4711 is invalid (argument 1)");
        EXPECT_EQ(raised([&] { OM_is_subclass(late, 1); }).message, "Superclass id 1 is invalid (argument 2)");
    } else {
        EXPECT_FALSE(OM_is_subclass(4711, 2));
    }
}

// A row is derived data that can become wrong in three ways tested here: by going back in the
// journal, by inheriting, and by new classes.
TEST_F(OmClass, SubclassRowsAreForgottenWithTheJournalAndRebuilt)
{
    int a = OM_create_class(nullptr, object_class, "t_a");
    int lone = OM_create_class(nullptr, -1, "t_lone");
    // Set before the first question, so that building the row falls after the markpoint and is
    // part of what going back reverses.
    UNDO_markpoint m = UNDO_set_markpoint();
    EXPECT_TRUE(OM_is_subclass(a, object_class));
    EXPECT_GT(OM__subclass_row_width(a), 0);
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), 0);
    EXPECT_EQ(OM__subclass_row_width(a), 0) << "going back forgets the row";
    EXPECT_TRUE(OM_is_subclass(a, object_class)) << "and the next question builds it again";

    /* A row asked before inheriting is dropped by OM_inherit. */
    EXPECT_FALSE(OM_is_subclass(lone, a));
    // The row of t_lone already holds the answer false for a. If it were kept, the two questions
    // below would still be answered from it.
    OM_inherit(lone, a);
    EXPECT_TRUE(OM_is_subclass(lone, a));
    EXPECT_TRUE(OM_is_subclass(lone, object_class));

    /* Layout builds the row anew, as wide as the classes then. */
    attr(a, "x", I);
    // Makes the existing row of a one class too narrow, so the equal widths below prove a rebuild
    // rather than an old row left in place.
    OM_create_class(nullptr, -1, "t_more");
    OM_initialise_class(a);
    EXPECT_EQ(OM__subclass_row_width(a), OM_number_of_classes);
}

// Takes a class and its subclass back to the undefined layout, adds an attribute and lays them out
// again. Offsets may change in this way, so existing instances must prevent it.
TEST_F(OmClass, UninitialisingLaysTheClassOutAnew)
{
    int c = OM_create_class(nullptr, object_class, "t_layout");
    int i = attr(c, "i", I);
    int sub = OM_create_class(nullptr, c, "t_layout_sub");
    int j = attr(sub, "j", I);
    OM_initialise_class(sub);
    EXPECT_EQ(OM_ask_attribute_offset(c, i), 4);
    EXPECT_EQ(OM_ask_attribute_offset(sub, j), 8);
    EXPECT_EQ(raised([&] { attr(c, "d", D); }).code, 580023);

    // One instance of the subclass is enough to refuse the superclass, because the inherited
    // offsets would change under it.
    void *o = make(sub);
    kvtest::Raised r = raised([&] { OM__uninitialise_class(record(c)); });
    EXPECT_EQ(r.code, 580073);
    EXPECT_EQ(r.message, "Class \"t_layout_sub\" still has existing instances");
    // The instance count and the memory are handled separately: the count has to drop by one
    // before the class may be uninitialised, and the storage is released by its own call.
    OM__count_object(sub, -1);
    OM__free(o, record(sub)->size, false);

    OM__uninitialise_class(record(c));
    // Undoing the superclass also undoes the subclass, whose layout was built on it.
    for (int k : {c, sub}) {
        EXPECT_FALSE(record(k)->state & OM_class_state_initialised);
        EXPECT_EQ(record(k)->flat_attributes, nullptr);
        EXPECT_EQ(record(k)->level, -1);
    }
    EXPECT_EQ(OM_ask_attribute_p_ne(c, i), nullptr) << "the level index no longer has the class";

    /* A double now goes first and moves the int: laid out anew, not refused. */
    int d = attr(c, "d", D);
    // Initialising the subclass lays out its superclass too, as the checks on c show.
    OM_initialise_class(sub);
    EXPECT_EQ(OM_ask_attribute_offset(c, d), 8);
    EXPECT_EQ(OM_ask_attribute_offset(c, i), 16);
    // j starts at 20, where the inherited int ends, and not at the superclass size of 24. The
    // padding at the end of a class is used by its subclasses.
    EXPECT_EQ(OM_ask_attribute_offset(sub, j), 20);
    EXPECT_EQ(record(c)->size, 24);
    /* An unchanged class gets the same offsets again. */
    OM__uninitialise_class(record(c));
    // Offset -1 marks an attribute without a layout; without this check the equal offsets below
    // could just be left over from before.
    EXPECT_EQ(record(sub)->attributes->offset, -1);
    OM_initialise_class(sub);
    EXPECT_EQ(OM_ask_attribute_offset(sub, j), 20);
    EXPECT_EQ(OM_ask_attribute_offset(sub, i), 16);
}

// Both errors appear at layout and not at definition: the class and the attribute are created
// without complaint.
TEST_F(OmClass, ZeroSizeAndUnknownTypes)
{
    // No superclass and no attributes, so there is not even a header to give it a size.
    int empty = OM_create_class(nullptr, -1, "t_empty");
    EXPECT_EQ(raised([&] { OM_initialise_class(empty); }).message, "Attempt to create zero size class \"t_empty\"");
    int bad = OM_create_class(nullptr, object_class, "t_bad");
    attr(bad, "r", 10);
    EXPECT_EQ(raised([&] { OM_initialise_class(bad); }).code, 65);
}

// Names are found without regard to case but reported as they were defined. Failed look-ups
// differ: an unknown class name gives -1, while an unknown attribute name gives 0.
TEST_F(OmClass, LookupByNameAndId)
{
    int a = OM_create_class(nullptr, object_class, "Mixed_Case");
    EXPECT_EQ(OM_lookup_class("mixed_case"), a);
    EXPECT_EQ(OM_lookup_class("MIXED_CASE"), a);
    EXPECT_EQ(OM_lookup_class("no_such_class"), -1);
    EXPECT_STREQ(OM_ask_class_name(a), "Mixed_Case");
    // Passing -1 starts the walk over the ids, and a result of -1 ends it. Any other argument must
    // be an existing class, as the check with id 1 shows.
    EXPECT_EQ(OM_next_class_id(-1), OM_object_c) << "the smallest existing id of the test world";
    EXPECT_EQ(OM_next_class_id(a), -1);
    EXPECT_EQ(OM_next_class_id(OM_world_c), OM_stub_c) << "ids without a class are skipped";
    EXPECT_EQ(raised([] { OM_next_class_id(1); }).message, "Deleted or invalid class_id 1");
    EXPECT_EQ(raised([] { OM_ask_class_of_class_id(4711); }).message, "OM_ask_class_of_class_id: bad class id 4711");
    EXPECT_EQ(raised([] { OM_ask_class_name(4711); }).message, "Class id 4711 is invalid");
    EXPECT_EQ(raised([] { OM_ask_class_name(1); }).message,
              MACH__checking_level >= 1 ? "Bad class id 1" : "Class id 1 is invalid");
    EXPECT_FALSE(OM_valid_class_id(0));
    EXPECT_FALSE(OM_valid_class_id(-5));
    EXPECT_FALSE(OM_valid_attribute_id(0));

    int isa = OM_lookup_attribute("isa");
    // The class has no layout yet, so this answer cannot come from a finished flat list; the
    // superclass has to be searched.
    EXPECT_EQ(OM_ask_attribute_type(a, isa), S) << "found in a superclass, also before layout";
    int x = attr(a, "x", I);
    OM_initialise_class(a);
    EXPECT_EQ(OM_ask_defining_class_of_att(a, isa), object_class);
    EXPECT_EQ(OM_ask_defining_class_of_att(a, x), a);
    EXPECT_EQ(raised([&] { OM_ask_attribute_properties(object_class, x); }).message, "attribute x not in class t_object");
    EXPECT_EQ(raised([&] { OM_ask_attribute_type(a, 4711); }).message, "Deleted or invalid attribute_id 4711");

    /* The special look-ups store undoably. */
    static int slot;
    // Set before the markpoint, so the value to come back to is 17. A direct store by the look-up
    // would leave the class id in place after going back.
    slot = 17;
    UNDO_markpoint m = UNDO_set_markpoint();
    EXPECT_EQ(OM_special_lookup_class(&slot, "MIXED_case"), a);
    EXPECT_EQ(slot, a);
    UNDO_to_markpoint(m, nullptr, nullptr);
    EXPECT_EQ(slot, 17);
}

// First the list of classes that a schema keeps, then the opposite way, from a class to its
// schema.
TEST_F(OmClass, SchemasHoldTheirClassesNewestFirst)
{
    // The test world has no schema class, so one is made and its id stored, which gives the schema
    // record below a valid isa.
    OM_schema_c = OM_create_class(nullptr, -1, "t_schema_class");
    auto *schema = static_cast<OM_schema_t *>(OM__new_meta_object(OM_schema_c, int(sizeof(OM_schema_t))));
    int count = -1;
    // An empty schema gives a null list and writes the count 0.
    EXPECT_EQ(OM_ask_classes_in_schema(schema, &count), nullptr);
    EXPECT_EQ(count, 0);
    int first = OM_create_class(schema, object_class, "t_first");
    int second = OM_create_class(schema, -1, "t_second");
    int *ids = OM_ask_classes_in_schema(schema, &count);
    EXPECT_EQ(std::vector<int>(ids, ids + count), (std::vector<int>{second, first}));
    SM_free(ids);
    EXPECT_EQ(raised([&] { OM_ask_class_schema(first); }).message, "OM_ask_class_schema: can't find schema from class");

    /* The schema of a class is its root object's file head, or what a "DDS_cache" head holds in
       "cache_root". */
    static void *head;
    // The service is a plain function pointer and the lambda may capture nothing, which is why
    // head is static.
    OM__services.ask_file_head = [](const void *) { return head; };
    // The record needs some root object before its file head can be asked for. Which one does not
    // matter, because the service ignores its argument.
    record(first)->root_object = reinterpret_cast<OM_root_object_s *>(schema);
    head = schema;
    EXPECT_EQ(OM_ask_class_schema(first), schema);
    int cache = OM_create_class(nullptr, object_class, "DDS_cache");
    int cache_root = attr(cache, "cache_root", P);
    void *cache_object = make(cache);
    // Copies the value of head, still the schema, into the slot. This has to come before head is
    // switched to the cache object, or the cache would refer to itself.
    std::memcpy(static_cast<char *>(cache_object) + OM_ask_attribute_offset(cache, cache_root), &head, sizeof head);
    head = cache_object;
    EXPECT_EQ(OM_ask_class_schema(first), schema);
    // A head that is neither a schema nor a cache object must be refused rather than returned as a
    // schema.
    head = World::bytes(8);
    EXPECT_EQ(raised([&] { OM_ask_class_schema(first); }).code, 580504);
    if (MACH__checking_level >= 1) {
        void *not_a_schema = World::bytes(8);
        kvtest::Raised r = raised([&] { OM_ask_classes_in_schema(not_a_schema, &count); });
        EXPECT_EQ(r.code, 65) << "raised with number 0, which the error system reports as internal";
        EXPECT_EQ(r.message, "Object " + pointer_text(not_a_schema) + " is not a schema");
    }
}

// Global because the identity services are lambdas without captures; each writes its name here, so
// both the calls and their order can be checked.
std::vector<std::string> identity_calls;

// Follows what a new object takes over from the near object: its root, and, depending on the
// root's tag flag, an id and a tag.
TEST_F(OmClass, TaggedObjectsJoinTheRootOfTheNearObject)
{
    identity_calls.clear();
    OM__services.ask_file_head = [](const void *) -> void * { return nullptr; };
    OM__services.set_object_id = [](void *) { identity_calls.push_back("id"); };
    OM__services.allocate_object_tag = [](void *) { identity_calls.push_back("tag"); };
    // Class records serve as sample objects here because they contain the storable and the tagged
    // words at the usual offsets.
    auto new_record = [] {
        return static_cast<OM_class_t *>(OM__new_meta_object(OM_class_c, int(sizeof(OM_class_t))));
    };
    /* A root object: its root_object link is itself. */
    OM_class_t *root = new_record();
    root->root_object = reinterpret_cast<OM_root_object_s *>(root);
    // Near belongs to the root without being it, so the objects made next to near show that its
    // link is passed on and not its own address.
    OM_class_t *near = new_record();
    OM_init_storable_object(near, root);
    EXPECT_EQ(near->root_object, reinterpret_cast<OM_root_object_s *>(root));

    OM_class_t *plain = new_record();
    // A value other than zero, so that the check below proves the tag was cleared.
    plain->tag = 99;
    OM_init_tagged_object(plain, near);
    EXPECT_EQ(plain->root_object, reinterpret_cast<OM_root_object_s *>(root));
    EXPECT_EQ(plain->tag, 0u);
    EXPECT_TRUE(identity_calls.empty()) << "an untagged root gives neither id nor tag";

    // The flag on the root decides whether new objects get an identity. Near itself is unchanged,
    // so the difference in behaviour comes from the root alone.
    root->om_flags |= OM_tag_flag;
    OM_class_t *tagged = new_record();
    OM_init_tagged_object(tagged, near);
    EXPECT_EQ(identity_calls, (std::vector<std::string>{"id", "tag"}));
    identity_calls.clear();
    /* Classes near a tagged root get an object id and no tag. */
    int c = OM_create_class(near, -1, "t_near");
    EXPECT_EQ(record(c)->root_object, reinterpret_cast<OM_root_object_s *>(root));
    EXPECT_EQ(identity_calls, (std::vector<std::string>{"id"}));

    // Set by hand, since the test's tag service just records its call. An object with this flag
    // counts as tagged already, and initialising it again would discard its identity.
    tagged->om_flags |= OM_tag_flag;
    kvtest::Raised r = raised([&] { OM_init_tagged_object(tagged, near); });
    EXPECT_EQ(r.code, 65);
    EXPECT_NE(r.message.find("Attempt to reinitialise tagged object " + pointer_text(tagged)), std::string::npos);
    if (MACH__checking_level >= 1) {
        // Marks the world as being checked. The bit is cleared again below so that the rest of the
        // test's life runs in the normal state.
        OM_world->state |= 0x1;
        EXPECT_NE(raised([&] { OM_init_storable_object(plain, near); })
                      .message.find("Attempt to create persistent object while checking OM world"),
                  std::string::npos);
        OM_world->state &= ~0x1;
    }
}

struct UnitSeen {
    long offset;
    int count, type;
    OM_units_range_t *range;
};

// One range sits on a fixed array of the superclass and one on an owned array of the subclass,
// which covers the two places values can be: inside the object and outside it.
TEST_F(OmClass, UnitsRangesAreWalkedForTheObjectsClasses)
{
    int c = OM_create_class(nullptr, object_class, "t_units");
    int len = attr(c, "len", D, {3});
    int scale = attr(c, "scale", D);
    int sub = OM_create_class(nullptr, c, "t_units_sub");
    int w = attr(sub, "w", I, {-1});
    OM_initialise_class(sub);
    void *o = make(sub);
    // Five ints in an array of its own, stored directly in the slot of w. The walk has to take the
    // count from this array, since the class says no more than "variable".
    OM_int_vla_t *values = OM__new_int_array(5);
    std::memcpy(static_cast<char *>(o) + OM_ask_attribute_offset(sub, w), &values, sizeof values);

    // Accepts any number of elements, which is what a range needs when the length is not known
    // from the class.
    OM_att_count_t any{0, INT_MAX};
    OM_units_range_t on_len{&any, 1, {}, &c, &len};
    OM_units_range_t on_w{&any, 1, {}, &sub, &w};
    // A group list ends with the entry {0, nullptr}; without it the walk would not know where to
    // stop.
    OM_units_range_group_t groups_c[] = {{1, &on_len}, {0, nullptr}};
    OM_units_range_group_t groups_sub[] = {{1, &on_w}, {0, nullptr}};
    OM_init_class_units(c, groups_c);
    OM_init_class_units(sub, groups_sub);
    std::vector<UnitSeen> seen;
    OM_for_all_class_units(
        o,
        [](void *object, void *address, int count, int type, OM_units_range_t *range, void *data) {
            // Stores the address relative to the object. For the array inside the object this is
            // the attribute offset; for the owned array it is just a distance, which is added back
            // to the object's address below.
            static_cast<std::vector<UnitSeen> *>(data)->push_back(
                {long(static_cast<char *>(address) - static_cast<char *>(object)), count, type, range});
        },
        &seen);
    ASSERT_EQ(seen.size(), 2u);
    /* The object's class first: the owned array's elements, then the superclass's array. */
    EXPECT_EQ(seen[0].range, &on_w);
    // The address passed is that of the first element, past the array's header, and not the array
    // object itself.
    EXPECT_EQ(static_cast<char *>(o) + seen[0].offset, reinterpret_cast<char *>(values) + sizeof(OM_int_vla_t));
    EXPECT_EQ(seen[0].count, 5);
    EXPECT_EQ(seen[1].range, &on_len);
    EXPECT_EQ(seen[1].offset, OM_ask_attribute_offset(c, len));
    EXPECT_EQ(seen[1].count, 3);
    EXPECT_EQ(seen[1].type, D);
    /* A range on a simple attribute must allow any count. */
    if (MACH__checking_level >= 1) {
        OM_att_count_t two{0, 2};
        // The count range 0 to 2 is narrower than "any", and scale is a simple attribute without
        // dims, so the walk has no array length to compare it with and asserts.
        OM_units_range_t narrow{&two, 1, {}, &c, &scale};
        OM_units_range_group_t groups[] = {{1, &narrow}, {0, nullptr}};
        OM_init_class_units(c, groups);
        kvtest::Raised r = raised([&] {
            OM_for_all_class_units(o, [](void *, void *, int, int, OM_units_range_t *, void *) {}, nullptr);
        });
        EXPECT_EQ(r.code, 65);
        EXPECT_NE(r.message.find("Assertion failed: OM_ask_vla_length(att->dims) == 1"), std::string::npos);
    }
}

/* ---- typed access, the number families ------------------------------------------------------- */

class OmNumbers : public OmClass {
protected:
    // A class with one attribute for each combination the accessors distinguish: int, short, byte,
    // double and float; simple, fixed, two-dimensional and variable; with and without bounds. The
    // attribute foreign belongs to another class.
    int cls = 0;
    int i = 0, s = 0, b = 0, d = 0, f = 0, ia = 0, m = 0, da = 0, lim = 0, rl = 0, la = 0, rla = 0, vi = 0, vm = 0,
        foreign = 0;
    void *o = nullptr;

    void SetUp() override
    {
        OmClass::SetUp();
        // Set after the base SetUp, which clears the service table. Either bound property makes
        // the setters ask this service, so rl with a lower bound is tested against the same limit.
        OM__services.valid_attribute_value = test_limits;
        OM__services.replace_simple = test_replace_ints;
        replace_calls.clear();
        cls = OM_create_class(nullptr, object_class, "t_numbers");
        i = attr(cls, "i", I);
        s = attr(cls, "s", S);
        b = attr(cls, "b", B);
        d = attr(cls, "d", D);
        f = attr(cls, "f", F);
        ia = attr(cls, "ia", I, {4});
        m = attr(cls, "m", I, {2, 3});
        da = attr(cls, "da", D, {3});
        lim = attr(cls, "lim", I, {}, OM_prop_upper_bound);
        rl = attr(cls, "rl", D, {}, OM_prop_lower_bound);
        la = attr(cls, "la", I, {4}, OM_prop_upper_bound);
        rla = attr(cls, "rla", D, {2}, OM_prop_upper_bound);
        vi = attr(cls, "vi", I, {-1});
        vm = attr(cls, "vm", I, {-1, 3});
        int other = OM_create_class(nullptr, object_class, "t_other");
        foreign = attr(other, "foreign", I);
        // All zero, so the slots of vi and vm start as null arrays and the numbers as 0.
        o = make(cls);
    }

    OM_int_vla_t *array_at(int attribute_id)
    {
        // Copies the pointer out of the object's bytes. The result goes stale when a replacement
        // stores a new array in the slot, so fetch it again after such a write.
        OM_int_vla_t *v;
        std::memcpy(&v, static_cast<char *>(o) + OM_ask_attribute_offset(cls, attribute_id), sizeof v);
        return v;
    }
    void put_array(int attribute_id, std::vector<int> values)
    {
        // Stores a fresh array straight into the slot, bypassing the setters: no replace call is
        // recorded and no limit is tested.
        OM_int_vla_t *v = OM__new_int_array(int(values.size()));
        std::copy(values.begin(), values.end(), v->values());
        std::memcpy(static_cast<char *>(o) + OM_ask_attribute_offset(cls, attribute_id), &v, sizeof v);
    }
    std::vector<int> contents(int attribute_id)
    {
        // A null slot reads as an empty list, so a test can compare contents without caring which
        // of the two it has.
        OM_int_vla_t *v = array_at(attribute_id);
        return v ? std::vector<int>(v->values(), v->values() + v->number_of_elements) : std::vector<int>{};
    }
};

// Covers conversion between the caller's int or double and the stored type, then the three ways to
// address an array: a subscript list, varargs and a range.
TEST_F(OmNumbers, ValuesAndTheirRepresentations)
{
    EXPECT_EQ(OM_set_int(o, i, -123456), -123456);
    EXPECT_EQ(OM_ask_int(o, i), -123456);
    // 65543 in a short: the upper half is dropped without an error, and 7 remains.
    OM_set_int(o, s, 65536 + 7);
    EXPECT_EQ(OM_ask_int(o, s), 7) << "a short keeps the low 16 bits";
    OM_set_int(o, s, -2);
    EXPECT_EQ(OM_ask_int(o, s), -2) << "and reads back sign-extended";
    OM_set_int(o, b, -1);
    EXPECT_EQ(OM_ask_int(o, b), 255) << "a byte reads back 0 to 255";
    OM_set_real(o, f, 0.1);
    // The stored float is not 0.1, so the value read back is the float nearest to it, widened to
    // double. The double attribute below returns 0.1 itself.
    EXPECT_EQ(OM_ask_real(o, f), double(0.1f));
    EXPECT_NE(OM_ask_real(o, f), 0.1);
    OM_set_real(o, d, 0.1);
    EXPECT_EQ(OM_ask_real(o, d), 0.1);
    /* The bytes are where the layout put them. */
    EXPECT_EQ(read_at<int32_t>(o, OM_ask_attribute_offset(cls, i)), -123456);
    EXPECT_EQ(read_at<double>(o, OM_ask_attribute_offset(cls, d)), 0.1);

    /* Element forms: a [2][3] array is row by row; subscript 3 of a dimension 4 is the last. */
    int sub[2] = {1, 2};
    OM_set_int_elem(o, m, 12, 2, sub);
    EXPECT_EQ(OM_ask_int_elem(o, m, 2, sub), 12);
    // Element [1][2] is number 3 * 1 + 2 = 5, so it lies 20 bytes behind the start of the array.
    EXPECT_EQ(read_at<int32_t>(o, OM_ask_attribute_offset(cls, m) + 4 * (3 * 1 + 2)), 12);
    EXPECT_EQ(OM_vset_int_elem(o, ia, 33, 1, 3), 33);
    EXPECT_EQ(OM_vask_int_elem(o, ia, 1, 3), 33);
    EXPECT_EQ(OM_set_int_elem(o, i, 5, 0, nullptr), 5) << "no subscripts on a simple attribute";
    EXPECT_EQ(OM_ask_int(o, i), 5);
    EXPECT_EQ(OM_ask_int_elem(o, i, 0, nullptr), 5);
    OM_vset_real_elem(o, da, 2.5, 1, 2);
    EXPECT_EQ(OM_vask_real_elem(o, da, 1, 2), 2.5);

    /* Range forms. */
    const int four[] = {1, 2, 3, 4};
    OM_set_ints(o, ia, 0, 4, four);
    int back[4] = {};
    OM_ask_ints(o, ia, 1, 3, back);
    EXPECT_EQ(std::vector<int>(back, back + 3), (std::vector<int>{2, 3, 4}));
    // Zero elements starting at the length is a legal empty range; start 4 is refused as soon as
    // one element is asked for.
    OM_ask_ints(o, ia, 4, 0, back);
    const double two[] = {0.25, -8};
    OM_set_reals(o, da, 1, 2, two);
    double reals[3] = {};
    OM_ask_reals(o, da, 0, 3, reals);
    // The range began at 1, so element 0 keeps its original 0.
    EXPECT_EQ(std::vector<double>(reals, reals + 3), (std::vector<double>{0, 0.25, -8}));
}

/* Each operation's checks in its own order: with two faults the earlier check reports. */
TEST_F(OmNumbers, OrderOfChecks)
{
    // Subscript 9 lies outside both bounded arrays, whose lengths are 4 and 2, so calls using it
    // have a range fault in addition to their value fault.
    int one[1] = {0}, bad_subscript[1] = {9};
    const int big[] = {200};
    const double high[] = {2.0};
    struct Case {
        const char *what;
        std::function<void()> call;
        int code;
    };
    // The code identifies the check that fired: 580001 attribute, 580003 type, 580048 limits,
    // 580056 shape or subscript count. In the first row 200 is over the limit and la is an array;
    // 580048 shows that the limit is tested first, while OM_set_reals in the fourth row reports
    // the shape.
    const std::vector<Case> cases = {
        {"OM_set_int: limits before shape", [&] { OM_set_int(o, la, 200); }, 580048},
        {"OM_set_ints: limits before shape", [&] { OM_set_ints(o, lim, 0, 1, big); }, 580048},
        {"OM_set_real: limits before shape", [&] { OM_set_real(o, rla, 2.0); }, 580048},
        {"OM_set_reals: shape before limits", [&] { OM_set_reals(o, rl, 0, 1, high); }, 580056},
        {"OM_set_int_elem: subscript count before limits", [&] { OM_set_int_elem(o, la, 200, 0, nullptr); }, 580056},
        {"OM_set_int_elem: limits before the walk", [&] { OM_set_int_elem(o, la, 200, 1, bad_subscript); }, 580048},
        {"OM_set_real_elem: limits before the walk", [&] { OM_set_real_elem(o, rla, 2.0, 1, bad_subscript); }, 580048},
        {"type before shape", [&] { OM_ask_int(o, da); }, 580003},
        {"type before limits", [&] { OM_set_int(o, rl, 200); }, 580003},
        {"attribute before type", [&] { OM_ask_real(o, foreign); }, 580001},
        {"shape before range", [&] { OM_ask_ints(o, m, 5, 5, one); }, 580056},
    };
    for (const Case &c : cases)
        EXPECT_EQ(raised(c.call).code, c.code) << c.what;
    /* Nothing was written by a refused setter. */
    EXPECT_EQ(OM_ask_int_elem(o, la, 1, one), 0);
    EXPECT_EQ(OM_ask_int(o, lim), 0);
    if (MACH__checking_level >= 1) {
        // An object header with a class id that does not exist. Foreign would be refused for any
        // class but its own, so the message shows that the class is checked before the attribute.
        OM_object_t stranger{4711, 0};
        EXPECT_EQ(raised([&] { OM_ask_real(&stranger, foreign); }).message, "Bad class id 4711") << "class first";
    }
}

// Fixes the exact code and text for each family. The single and range int forms say "int type",
// while the element forms say "integral type".
TEST_F(OmNumbers, CodesAndTextsOfTheFamilies)
{
    // The 4 is one past the end of ia, whose subscripts run from 0 to 3. The pair of zeros serves
    // as a valid subscript list of length one or two.
    int one[1] = {4}, two[2] = {0, 0};
    int ints[8] = {};
    double reals[8] = {};
    // The second value is the bad one. Written from start 2 it would land in element 3, which is
    // why the message names "la[3]" and not the position within the argument.
    const int big[] = {1, 200};
    struct Case {
        std::function<void()> call;
        int code;
        std::string message;
    };
    // The row with start INT_MAX and number 2 tests the range check itself: the sum of the two
    // does not fit an int, and the call must still be refused. The last row passes the count 33
    // with no subscripts, so it has to fail before any are read.
    const std::vector<Case> cases = {
        {[&] { OM_ask_int(o, foreign); }, 580001, "Attribute \"foreign\" not in class \"t_numbers\"\n"},
        {[&] { OM_ask_int(o, d); }, 580003, "Attribute \"d\" is not of int type"},
        {[&] { OM_set_int(o, d, 1); }, 580003, "Attribute \"d\" is not of int type"},
        {[&] { OM_ask_ints(o, da, 0, 1, ints); }, 580003, "Attribute \"da\" is not of int type"},
        {[&] { OM_set_ints(o, da, 0, 1, ints); }, 580003, "Attribute \"da\" is not of int type"},
        {[&] { OM_ask_int_elem(o, da, 1, two); }, 580003, "Attribute \"da\" is not of integral type"},
        {[&] { OM_set_int_elem(o, da, 1, 1, two); }, 580003, "Attribute \"da\" is not of integral type"},
        {[&] { OM_ask_real(o, i); }, 580006, "Attribute \"i\" is not of real type"},
        {[&] { OM_set_reals(o, ia, 0, 1, reals); }, 580006, "Attribute \"ia\" is not of real type"},
        {[&] { OM_ask_real_elem(o, ia, 1, two); }, 580006, "Attribute \"ia\" is not of real type"},
        {[&] { OM_ask_int(o, ia); }, 580056, "Attribute \"ia\" is not simple"},
        {[&] { OM_set_real(o, da, 1); }, 580056, "Attribute \"da\" is not simple"},
        {[&] { OM_ask_int_elem(o, m, 1, two); }, 580056, "Bad number of subscripts 1 for attribute \"m\""},
        {[&] { OM_ask_ints(o, m, 0, 1, ints); }, 580056, "Attribute \"m\" is not single dimensional"},
        {[&] { OM_ask_reals(o, d, 0, 1, reals); }, 580056, "Attribute \"d\" is not single dimensional"},
        {[&] { OM_ask_int_elem(o, ia, 1, one); }, 580009, "4 out of range 0..3 for dimension 0 of attribute \"ia\""},
        {[&] { OM_set_int_elem(o, ia, 1, 1, one); }, 580009, "4 out of range 0..3 for dimension 0 of attribute \"ia\""},
        {[&] { OM_vask_int_elem(o, m, 2, 0, 3); }, 580009, "3 out of range 0..2 for dimension 1 of attribute \"m\""},
        {[&] { OM_vask_real_elem(o, da, 1, -1); }, 580009, "-1 out of range 0..2 for dimension 0 of attribute \"da\""},
        {[&] { OM_ask_ints(o, ia, 2, 3, ints); }, 580009,
         "Bad arguments to OM_ask_ints start = 2 number = 3 length of attribute = 4"},
        {[&] { OM_set_ints(o, ia, -1, 1, ints); }, 580009,
         "Bad arguments to OM_set_ints start = -1 number = 1 length of attribute = 4"},
        {[&] { OM_ask_reals(o, da, 0, -1, reals); }, 580009,
         "Bad arguments to OM_ask_reals start = 0 number = -1 length of attribute = 3"},
        {[&] { OM_set_reals(o, da, INT_MAX, 2, reals); }, 580009,
         "Bad arguments to OM_set_reals start = 2147483647 number = 2 length of attribute = 3"},
        {[&] { OM_set_int(o, lim, 101); }, 580048, "Attempt to set attribute \"lim\" to out of range value 101"},
        {[&] { OM_vset_int_elem(o, la, 300, 1, 2); }, 580048, "Attempt to set attribute \"la\" to out of range value 300"},
        {[&] { OM_set_ints(o, la, 2, 2, big); }, 580048, "Attempt to set attribute \"la[3]\" to out of range value 200"},
        {[&] { OM_set_real(o, rl, 2.5); }, 580048, "Attempt to set attribute \"rl\" to out of range value 2.5"},
        {[&] { OM_vset_real_elem(o, rla, 7.25, 1, 0); }, 580048, "Attempt to set attribute \"rla\" to out of range value 7.25"},
        {[&] { OM_vask_int_elem(o, m, 33); }, 580056, "nsubscripts 33 is too big"},
    };
    for (const Case &c : cases) {
        kvtest::Raised r = raised(c.call);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
    /* 32 subscripts pass the varargs form and reach the subscript count check. */
    const int z = 0;
    EXPECT_EQ(raised([&] {
                  OM_vask_int_elem(o, ia, 32, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z, z,
                                   z, z, z, z, z, z);
              }).message,
              "Bad number of subscripts 32 for attribute \"ia\"");
    /* A range setter tests every value before writing any. */
    EXPECT_EQ(OM_ask_int_elem(o, la, 1, two), 0);
    // The limit itself is accepted; 101 was refused in the table above.
    OM_set_int(o, lim, 100);
    EXPECT_EQ(OM_ask_int(o, lim), 100);
}

// The record look-ups word the same fault differently, so the texts are checked one by one. The
// _ne form returns null for an attribute the class does not have, but still raises an error for a
// bad class.
TEST_F(OmNumbers, AttributeRecords)
{
    EXPECT_EQ(OM_ask_attribute_p(cls, i)->id, i);
    EXPECT_EQ(raised([&] { OM_ask_attribute_p(4711, i); }).message, "Deleted or invalid class_id 4711");
    EXPECT_EQ(raised([&] { OM_ask_attribute_p(cls, 4711); }).message, "Deleted or invalid attribute_id 4711");
    EXPECT_EQ(raised([&] { OM_ask_attribute_p(cls, foreign); }).message,
              "Attribute \"foreign\" not in class \"t_numbers\"\n");
    EXPECT_EQ(raised([&] { OM_ask_attribute_p(-7, i); }).code, 580039);
    EXPECT_EQ(raised([&] { OM_ask_attribute_offset(-7, i); }).message, "Bad class id -7");
    EXPECT_EQ(OM_ask_attribute_p_ne(cls, foreign), nullptr);
    EXPECT_EQ(raised([&] { OM_ask_attribute_p_ne(4711, i); }).message,
              MACH__checking_level > 0 ? "Bad class id 4711" : "Deleted or invalid class_id 4711");
    EXPECT_EQ(OM_ask_world(), OM_world);
    EXPECT_EQ(OM_ask_number_of_classes(), OM_number_of_classes);
    /* An attribute id beyond the table finds nothing at every checking level. */
    EXPECT_EQ(raised([&] { OM_ask_int(o, OM_ask_num_att_ids() + 1000); }).code, 580001);
    EXPECT_EQ(raised([&] { OM_ask_int(o, -3); }).code, 580001);
}

// Reads treat the array's present length as the bound. Writes go further: they may append at the
// end, and each write to a one-dimensional variable array goes through the replace service.
TEST_F(OmNumbers, VariableDimensions)
{
    /* Readers go through the array; an empty (null) array has length 0. */
    int sub[2] = {0, 0};
    // Length 0 makes the allowed range read 0..-1, which is how the message shows that no
    // subscript is valid.
    EXPECT_EQ(raised([&] { OM_ask_int_elem(o, vi, 1, sub); }).message,
              "0 out of range 0..-1 for dimension 0 of attribute \"vi\"");
    int none[1];
    OM_ask_ints(o, vi, 0, 0, none);

    /* Subscript 0 of an empty array appends through the replace routine. */
    OM_set_int_elem(o, vi, 10, 1, sub);
    ASSERT_EQ(replace_calls.size(), 1u);
    EXPECT_EQ(replace_calls[0].vla, nullptr);
    EXPECT_EQ(replace_calls[0].n_delete, 0);
    EXPECT_EQ(contents(vi), (std::vector<int>{10}));

    put_array(vi, {1, 2, 3, 4});
    replace_calls.clear();
    // Element 2 lies inside the four present, so one is deleted and one added. Subscript 4 then
    // equals the length, so nothing is deleted and the array grows to five.
    int at[1] = {2};
    OM_set_int_elem(o, vi, 30, 1, at);
    at[0] = 4;
    OM_set_int_elem(o, vi, 50, 1, at);
    ASSERT_EQ(replace_calls.size(), 2u);
    EXPECT_EQ(replace_calls[0].n_delete, 1) << "inside: replaced";
    EXPECT_EQ(replace_calls[1].n_delete, 0) << "at the length: appended";
    EXPECT_EQ(contents(vi), (std::vector<int>{1, 2, 30, 4, 50}));
    // One beyond the append position of the five elements. The code is the one test_replace_ints
    // raises, so the setter leaves this bound to the service.
    at[0] = 6;
    EXPECT_EQ(raised([&] { OM_set_int_elem(o, vi, 70, 1, at); }).code, 580055);
    int back[2];
    OM_ask_ints(o, vi, 3, 2, back);
    EXPECT_EQ(std::vector<int>(back, back + 2), (std::vector<int>{4, 50}));
    EXPECT_EQ(raised([&] { OM_ask_ints(o, vi, 4, 2, back); }).message,
              "Bad arguments to OM_ask_ints start = 4 number = 2 length of attribute = 5");

    /* A range over the end overwrites and appends; a start beyond the length is refused. */
    put_array(vi, {1, 2, 3, 4});
    replace_calls.clear();
    const int five[] = {7, 8, 9, 10, 11};
    // Five values from position 2 of four elements: two are overwritten and three appended, in a
    // single replace call. Splitting it would show up in the call count.
    OM_set_ints(o, vi, 2, 5, five);
    ASSERT_EQ(replace_calls.size(), 1u);
    EXPECT_EQ(replace_calls[0].start, 2);
    EXPECT_EQ(replace_calls[0].n_delete, 2);
    EXPECT_EQ(replace_calls[0].n_add, 5);
    EXPECT_EQ(contents(vi), (std::vector<int>{1, 2, 7, 8, 9, 10, 11}));
    EXPECT_EQ(raised([&] { OM_set_ints(o, vi, 8, 1, five); }).code, 580055);

    /* A variable first dimension: rows of 3 in one array, its length counted in rows. */
    put_array(vm, {1, 2, 3, 4, 5, 6});
    // Row 1, column 2 is element 1 * 3 + 2 = 5 of the array, which holds 6. Six elements make two
    // rows, so row 2 is out of range.
    int rc[2] = {1, 2};
    EXPECT_EQ(OM_ask_int_elem(o, vm, 2, rc), 6);
    rc[0] = 2;
    EXPECT_EQ(raised([&] { OM_ask_int_elem(o, vm, 2, rc); }).message,
              "2 out of range 0..1 for dimension 0 of attribute \"vm\"");
}

// A write must log the object whose memory changes. For an element of an owned array that is the
// array and not its owner, and undo depends on having logged the right one.
TEST_F(OmNumbers, WritesLogTheHolderAndUndoRestoresThem)
{
    put_array(vm, {1, 2, 3, 4, 5, 6});
    // Stays valid through the next write, because setting an element in an existing row of vm
    // changes the array in place instead of replacing it.
    OM_int_vla_t *rows = array_at(vm);
    OM_set_int(o, i, 1);
    // Placed after i is 1 and the array is filled, so these are the values undo must bring back.
    // The flag of the object is clear at this point, and the next writes set it anew.
    int mark = OM_place_undo_mark();
    EXPECT_FALSE(static_cast<OM_object_t *>(o)->om_flags & OM_logged_flag);
    int rc[2] = {1, 2};
    OM_set_int_elem(o, vm, 42, 2, rc);
    EXPECT_TRUE(rows->om_flags & OM_logged_flag) << "the array holds the element";
    EXPECT_FALSE(static_cast<OM_object_t *>(o)->om_flags & OM_logged_flag) << "the object was not written";
    OM_set_int(o, i, 2);
    EXPECT_TRUE(static_cast<OM_object_t *>(o)->om_flags & OM_logged_flag);
    EXPECT_EQ(contents(vm), (std::vector<int>{1, 2, 3, 4, 5, 42}));
    OM_undo(mark);
    EXPECT_EQ(contents(vm), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(OM_ask_int(o, i), 1);
}

// One row per call, global for the same reason as identity_calls: the service is a lambda without
// captures.
std::vector<std::vector<int>> generic_calls;

TEST_F(OmNumbers, ReplaceFormsGoToTheArrays)
{
    generic_calls.clear();
    // Records the arguments in a fixed order with the subscripts at the end, so a row is six
    // numbers plus as many as the call had subscripts.
    OM__services.replace_generic_elems = [](void *, int attribute_id, int type, int start, int n_delete, int n_add,
                                            const void *, int n_subscripts, const int *subscripts) {
        std::vector<int> row = {attribute_id, type, start, n_delete, n_add, n_subscripts};
        row.insert(row.end(), subscripts, subscripts + n_subscripts);
        generic_calls.push_back(row);
    };
    const int values[] = {1};
    const double reals[] = {1};
    // The replace forms add the type of their family, 3 for the int forms and 6 for the real form,
    // and pass the rest on. da has a fixed dimension and still reaches the service, so the shape
    // is not checked on the way.
    OM_replace_int_elems(o, vi, 0, 0, 1, values, 0, nullptr);
    OM_vreplace_int_elems(o, vm, 1, 2, 1, values, 1, 5);
    OM_vreplace_real_elems(o, da, 0, 1, 1, reals, 0);
    EXPECT_EQ(generic_calls,
              (std::vector<std::vector<int>>{{vi, 3, 0, 0, 1, 0}, {vm, 3, 1, 2, 1, 1, 5}, {da, 6, 0, 1, 1, 0}}));
    EXPECT_EQ(raised([&] { OM_vreplace_int_elems(o, vm, 0, 0, 1, values, 40); }).message, "nsubscripts 40 is too big");
}

/* ---- class checkers ------------------------------------------------------------------------- */

TEST(OmEscalate, Grades)
{
    /* The worse grade, except that user and development warnings make development warnings. */
    for (int a = 0; a <= 3; ++a)
        for (int b = 0; b <= 3; ++b) {
            // Grade 0 leaves the other unchanged and 3 wins over the rest. Two grades of 1 stay 1,
            // and what remains, (1, 2), (2, 1) and (2, 2), gives 2.
            int expected = b == 0 ? a : a == 0 ? b : (a == 3 || b == 3) ? 3 : (a == 1 && b == 1) ? 1 : 2;
            EXPECT_EQ(OM_escalate_status(a, b), expected) << a << " " << b;
        }
    EXPECT_EQ(OM_escalate_status(0, 2), 2);
    EXPECT_EQ(OM_escalate_status(1, 2), 2);
    EXPECT_EQ(OM_escalate_status(2, 1), 2);
    EXPECT_EQ(OM_escalate_status(2, 3), 3);
    EXPECT_EQ(OM_escalate_status(3, 0), 3);
}

// Names of the checkers in the order they ran. The result alone could not show a wrong order,
// since combining the grades does not depend on it.
std::vector<std::string> checkers_ran;

OM_check_status_t named_checker(void *, const OM_check_sink_t *, void *data)
{
    // The name comes in through the data pointer given at registration, so one function can act as
    // several checkers with different grades: A gives 1, B gives 2, C gives 0.
    checkers_ran.push_back(static_cast<const char *>(data));
    return checkers_ran.back() == "A" ? 1 : checkers_ran.back() == "B" ? 2 : 0;
}

// Checkers belong to a class and run for its subclasses too, the topmost class first. The
// generation counter keeps one from running twice within the same check of the world.
TEST_F(OmClass, CheckersRunRootClassFirstOncePerGeneration)
{
    if (MACH__checking_level > 0) {
        EXPECT_EQ(raised([] { OM_escalate_status(0, 4); }).code, 65);
    }
    checkers_ran.clear();
    int sub = OM_create_class(nullptr, object_class, "t_checked");
    // The registrations deliberately mix the two classes. The run sorts them by class and keeps
    // the order of adding within each. B is added twice and runs twice, so a registration is not
    // merged with an equal one.
    OM_add_class_checker(sub, named_checker, const_cast<char *>("B"));
    OM_add_class_checker(object_class, named_checker, const_cast<char *>("A"));
    OM_add_class_checker(sub, named_checker, const_cast<char *>("B"));
    OM_add_class_checker(object_class, named_checker, const_cast<char *>("C"));
    // Starts a new generation. Checkers remember the one they last ran in, so without this step a
    // second run does nothing and returns 0, as checked below.
    ++OM__check_generation;
    EXPECT_EQ(OM__run_class_checkers(nullptr, nullptr, record(sub)), 2);
    EXPECT_EQ(checkers_ran, (std::vector<std::string>{"A", "C", "B", "B"}));
    checkers_ran.clear();
    EXPECT_EQ(OM__run_class_checkers(nullptr, nullptr, record(sub)), 0) << "each checker once per generation";
    EXPECT_TRUE(checkers_ran.empty());
    ++OM__check_generation;
    // For the base class the subclass's checkers stay out: grades 1 and 0 combine to 1.
    EXPECT_EQ(OM__run_class_checkers(nullptr, nullptr, record(object_class)), 1);
    EXPECT_EQ(checkers_ran, (std::vector<std::string>{"A", "C"}));

    // Three ids just outside the valid range: zero, a negative one and the first id not yet given
    // out.
    for (int bad : {0, -1, OM_number_of_classes}) {
        kvtest::Raised r = raised([&] { OM_add_class_checker(bad, named_checker, nullptr); });
        EXPECT_EQ(r.code, 65);
        EXPECT_NE(r.message.find("Bad class id " + std::to_string(bad) + " passed to OM_add_class_checker"),
                  std::string::npos);
    }
}

// Writes through a sink to a temporary file and reads the line back, so the real print functions
// are used and not replacements.
TEST(OmCheckMessage, WritesOneCheckLine)
{
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    OM_check_sink_t sink{stream, std::fprintf, std::vfprintf};
    OM_check_message(&sink, "value %d of %s", 7, "x");
    // The stream changes from writing to reading, which needs a flush or a repositioning in
    // between; the rewind also brings the reader to the start of the line.
    std::fflush(stream);
    std::rewind(stream);
    char line[2048] = "";
    ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
    std::fclose(stream);
    const std::string text = line;
    /* "CHECK: " or "CHECK: (from routine <name>) ", the message and a newline. */
    ASSERT_EQ(text.rfind("CHECK: ", 0), 0u) << text;
    const std::string tail = "value 7 of x\n";
    // Guards the subtraction below: with a text shorter than the tail the unsigned difference
    // would wrap around.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    if (text.find("(from routine ") != std::string::npos) {
        // Position 7 is directly behind "CHECK: ", so the routine name may appear there and
        // nowhere later in the line.
        EXPECT_EQ(text.find("(from routine "), 7u);
    } else {
        EXPECT_EQ(text, "CHECK: " + tail);
    }
}

// The reverse of an offset look-up: from a byte position in an object, or in an array it owns,
// back to the attribute that covers it.
TEST_F(OmClass, AttributeAtAnOffset)
{
    int c = OM_create_class(nullptr, object_class, "t_offsets");
    int d = attr(c, "d", D);
    int ia = attr(c, "ia", I, {4});
    int refs = attr(c, "refs", P, {2, -1});
    OM_initialise_class(c);
    void *o = make(c);
    const int at_ia = OM_ask_attribute_offset(c, ia);
    // Six bytes in is the middle of the second int, so the search has to accept any byte of the
    // array and not just the start of an element.
    EXPECT_EQ(OM__attribute_for_offset(o, at_ia + 6)->id, ia) << "inside the int array";
    EXPECT_EQ(OM__attribute_for_offset(o, OM_ask_attribute_offset(c, d))->id, d);
    /* A reference array answers its owner's attribute whose slot holds it. */
    OM_pointer_vla_t *v = OM__new_pointer_array(3, o);
    const int at_refs = OM_ask_attribute_offset(c, refs);
    // Stored in the second of the two slots, 8 bytes behind the first, so a search that looked at
    // the first slot alone would miss it.
    std::memcpy(static_cast<char *>(o) + at_refs + 8, &v, sizeof v);
    // Offset 16 is the first element of a reference array: header and count fill 0 to 8 and the
    // owner 8 to 16. The attribute is found through that owner.
    EXPECT_EQ(OM__attribute_for_offset(v, 16)->id, refs);
    // Names o as its owner, but no slot of o holds it. With checking on this is an assertion
    // failure, otherwise the answer is null.
    OM_pointer_vla_t *stray = OM__new_pointer_array(1, o);
    if (MACH__checking_level >= 1) {
        EXPECT_EQ(raised([&] { OM__attribute_for_offset(stray, 16); }).message.find("Assertion failed: 0"), 0u);
        EXPECT_EQ(raised([&] { OM__attribute_for_offset(o, 1000); }).code, 65) << "offset < classp->size";
    } else {
        EXPECT_EQ(OM__attribute_for_offset(stray, 16), nullptr);
    }
}

} // namespace
