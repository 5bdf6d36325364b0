// Conversion of old classes and attributes on the booted world: old class and attribute ids,
// the old class table and the conversion attribute table (growth, buckets, errors, undo), the
// element converters and texts, old classes laid out in conversion mode and reached through the
// object manager's negative-id dispatch, and the comparisons of a deleted class.
//
// Expected layouts are worked out by hand from the layout rule for classes derived from
// OM_storable_object, whose words end at 28 (save_label @24): doubles first, then pointer-like
// slots, then ints, each aligned to its size.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/conv.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_classlife.h>
#include <torvo/om_file.h>
#include <torvo/om_object.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"
#include "objects/core/om_classlife_internal.h"
#include "objects/om_fixture.h"
#include "objects/persistence/conv_internal.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using omtest::ExpectedError;
using omtest::expect_errors;
using omtest::loaded_attribute;
using omtest::loaded_class;

// Code that a failed internal assertion raises. It is expected only at checking level 1 or above,
// where the assertions are compiled into the run of the last test.
constexpr int kInternalError = 65;

/* Where a pointer follows the storable words on this machine. */
constexpr int kAfterStorable = 28;
// Rounds up by truncating integer division, so n must not be negative and to must be positive.
// From 28 to 8 gives 35 / 8 * 8 = 32, while from 28 to 4 gives 31 / 4 * 4 = 28, already aligned.
constexpr int round_up(int n, int to) { return (n + to - 1) / to * to; }

// Fixture with two ways to get old classes. The bare helpers make objects without name, schema or
// layout, for tests that call the CONV functions directly, and old_class runs the real lifecycle
// for tests that need offsets and ids from a layout.
class Conv : public omtest::SchemaTest {
protected:
    // Runs before each test, so each one finds the counters at their start: the first old class is
    // -5 and the first old attribute -1, numbers the tests below write out literally.
    void SetUp() override { start("conv", 2); }

    // The class has no old id until the test passes it to CONV_allocate_class_id, which writes
    // cls->id.
    static OM_class_t *bare_class() { return static_cast<OM_class_t *>(OM__new_meta_object(OM_class_c, int(sizeof(OM_class_t)))); }
    // The id decides what CONV_allocate_attribute does: 0 asks for the next old id, an id already
    // given or a positive one is kept, and a negative id below the smallest given is refused.
    static OM_attribute_t *bare_attribute(int id = 0)
    {
        auto *a = static_cast<OM_attribute_t *>(OM__new_meta_object(OM_attribute_c, int(sizeof(OM_attribute_t))));
        a->id = id;
        return a;
    }

    /* An old class of a schema under conversion, laid out through the lifecycle's post-load with
       the attributes given (name, type), in that order. */
    OM_class_t *old_class(const char *name, const std::vector<std::pair<const char *, int>> &attributes)
    {
        // Schema and class share the name, so two old classes in one test need different names.
        OM_schema_t *old = OM_create_schema(name, 0);
        OM__log(old);
        // Set before the class is loaded, because the post-load steps below have to find the
        // schema already under conversion when they give out ids and offsets.
        old->doing_schema_evolution = 1;
        OM_class_t *cls = loaded_class(old, name, OM_class_index[OM_storable_object_c], 0, 0);
        for (const auto &[att, type] : attributes)
            loaded_attribute(cls, att, type, 0);
        // Both post-load steps come after the attributes are attached, since the layout gives
        // offsets and old ids to what it finds on the class. Their order matters too: first this
        // class, then the pending classes as a whole.
        OM__class_post_load(cls);
        OM__post_load_classes();
        return cls;
    }

    // Searches only the class's own list, so an inherited attribute such as save_label is not
    // found here. A missing name records a failure and returns null without ending the test, which
    // is why callers assert the pointers before using them.
    static OM_attribute_t *own(OM_class_t *cls, const char *name)
    {
        for (OM_attribute_t *a = cls->attributes; a; a = a->next_attribute)
            if (std::strcmp(a->name->chars(), name) == 0)
                return a;
        ADD_FAILURE() << "no attribute " << name;
        return nullptr;
    }
};

/* ---- old classes ------------------------------------------------------------------------------ */

TEST_F(Conv, OldClassIdsCountDownFromMinusFiveAndReachTheDispatch)
{
    // With no old class the smallest id is -4, one above the first id to be given. The valid range
    // runs from the smallest id up to -5 and is therefore empty, so even -5 is refused until a
    // class takes it.
    EXPECT_EQ(CONV_ask_min_class_id(), -4);
    for (int id : {-1, -4, -5, -6})
        EXPECT_FALSE(CONV_valid_class_id(id)) << id;

    OM_class_t *first = bare_class();
    CONV_allocate_class_id(first);
    EXPECT_EQ(first->id, -5);
    EXPECT_EQ(CONV_ask_min_class_id(), -5);
    EXPECT_FALSE(CONV_valid_class_id(-4));
    EXPECT_TRUE(CONV_valid_class_id(-5));
    // Validity follows the counter exactly: after one allocation the range is just -5, and -6
    // becomes valid only with the second class.
    EXPECT_FALSE(CONV_valid_class_id(-6));

    OM_class_t *second = bare_class();
    CONV_allocate_class_id(second);
    EXPECT_EQ(second->id, -6);
    EXPECT_EQ(CONV_ask_min_class_id(), -6);
    EXPECT_TRUE(CONV_valid_class_id(-6));

    /* Old ids resolve here and through the object manager; current ids through the class index. */
    EXPECT_EQ(CONV_ask_class_p(-5), first);
    EXPECT_EQ(CONV_ask_class_p(-6), second);
    EXPECT_EQ(CONV_ask_class_p(OM_class_c), OM_class_index[OM_class_c]);
    EXPECT_TRUE(OM_valid_class_id(-6));
    EXPECT_FALSE(OM_valid_class_id(-7));
    EXPECT_EQ(OM_ask_class_of_class_id(-5), first);

    /* Checked at every checking level (the tests run at 0 and 1). */
    const ExpectedError cases[] = {
        {"below the smallest id", [] { CONV_ask_class_p(-7); }, 780003, "class_id -7 was not allocated by the CONV module"},
        {"far below", [] { CONV_ask_class_p(INT32_MIN); }, 780003,
         "class_id -2147483648 was not allocated by the CONV module"},
        {"never given", [] { CONV_ask_class_p(-4); }, 580039, "Bad class id -4"},
        {"-1", [] { CONV_ask_class_p(-1); }, 580039, "Bad class id -1"},
        {"past the class index", [] { CONV_ask_class_p(OM_number_of_classes); }, 580039,
         "Bad class id " + std::to_string(OM_number_of_classes)},
    };
    // Two errors divide the bad ids. Anything below the smallest given id, here -6, is reported as
    // not allocated by CONV, while -4 to -1 and ids past the class index get the object manager's
    // plain bad class id.
    expect_errors(cases);
}

// The first allocation makes room for 128 classes at once, the 128th class fills the last slot
// without growth, and the 129th doubles the table to 256.
TEST_F(Conv, OldClassTableGrowsTo128ThenDoubles)
{
    std::vector<OM_class_t *> classes;
    for (int i = 0; i < 129; ++i) {
        classes.push_back(bare_class());
        CONV_allocate_class_id(classes.back());
        if (i == 0 || i == 127) {
            EXPECT_EQ(CONV__module_root->class_capacity, 128) << i;
        }
    }
    EXPECT_EQ(CONV__module_root->class_capacity, 256);
    // The 129th class has index 128 and so the id -5 - 128 = -133.
    EXPECT_EQ(CONV_ask_min_class_id(), -5 - 128);
    // Checked after the growth, so this also shows that the entries of the first table were
    // carried over in the same order.
    for (int i = 0; i < 129; ++i) {
        EXPECT_EQ(classes[size_t(i)]->id, -5 - i);
        EXPECT_EQ(CONV_ask_class_p(-5 - i), classes[size_t(i)]) << i;
    }
}

/* ---- old attributes --------------------------------------------------------------------------- */

TEST_F(Conv, OldAttributeIdsAndTheirEntries)
{
    OM_class_t *a_class = bare_class(), *b_class = bare_class();
    CONV_allocate_class_id(a_class);
    CONV_allocate_class_id(b_class);
    const int a = a_class->id, b = b_class->id;

    /* Attributes without id get -1, -2; an entry starts with offset -1. */
    OM_attribute_t *first = bare_attribute(), *second = bare_attribute();
    CONV_allocate_attribute(a, first);
    CONV_allocate_attribute(a, second);
    EXPECT_EQ(first->id, -1);
    EXPECT_EQ(second->id, -2);
    EXPECT_EQ(CONV_ask_attribute_p(a, -1), first);
    // The offset of -1 means not laid out yet. It stays until CONV_set_attribute_offset is called
    // for this pair of class and attribute.
    EXPECT_EQ(CONV_ask_attribute_offset(a, -2), -1);

    /* The same attribute in two old classes: two entries, each with its own offset. A current
       attribute inherited by an old class keeps its positive id. */
    CONV_allocate_attribute(b, first);
    // The attribute already had an id, so entering it in a second class takes no new one. The id
    // belongs to the attribute, the offset to the pair of class and attribute.
    EXPECT_EQ(first->id, -1);
    CONV_set_attribute_offset(a, -1, 8);
    CONV_set_attribute_offset(b, -1, 16);
    EXPECT_EQ(CONV_ask_attribute_offset(a, -1), 8);
    EXPECT_EQ(CONV_ask_attribute_offset(b, -1), 16);
    // A separate object that only borrows the id of isa. Getting this very object back below shows
    // that the lookup for an old class goes through the conversion table and not to the current
    // attribute with the same id.
    OM_attribute_t *inherited = bare_attribute(OM_lookup_attribute("isa"));
    ASSERT_GT(inherited->id, 0);
    CONV_allocate_attribute(b, inherited);
    EXPECT_EQ(inherited->id, OM_lookup_attribute("isa"));
    EXPECT_EQ(CONV_ask_attribute_p(b, inherited->id), inherited);

    /* Old classes through typed access; current classes through typed access too. */
    EXPECT_EQ(OM_ask_attribute_p(a, -2), second);
    const int name_id = OM_lookup_attribute("name");
    EXPECT_EQ(CONV_ask_attribute_p(OM_class_c, name_id), OM_ask_attribute_p(OM_class_c, name_id));

    OM_attribute_t *stray = bare_attribute(-7);
    const ExpectedError cases[] = {
        {"an old id never given", [=] { CONV_allocate_attribute(a, stray); }, 780002,
         "Bad attribute-id -7, smallest allocated id -2"},
        {"asking for an id never given", [=] { CONV_ask_attribute_offset(a, -3); }, 780002,
         "Attribute-id -3 less than smallest allocated id -2"},
        {"setting for an id never given", [=] { CONV_set_attribute_offset(a, -9, 0); }, 780002,
         "Attribute-id -9 less than smallest allocated id -2"},
        {"no entry", [=] { CONV_ask_attribute_p(b, -2); }, 780001,
         "Attribute_id -2 not found in class " + std::to_string(b)},
        {"no entry for the offset", [=] { CONV_set_attribute_offset(a, 3, 0); }, 780001,
         "Attribute_id 3 not found in class " + std::to_string(a)},
        {"a class id that is neither", [] { CONV_ask_attribute_p(-3, -1); }, 580039, "Deleted or invalid class_id -3"},
    };
    // The id is checked before the entry is looked for. In class b, -2 is within the given ids but
    // has no entry, so it gives 780001, while -3 and -9 lie below the smallest id and give 780002.
    // A positive id such as 3 passes the first check and fails in the search.
    expect_errors(cases);
    // The refusal comes before any write to the attribute, so its id is as it was.
    EXPECT_EQ(stray->id, -7);
}

// The product has to be taken in unsigned 32-bit arithmetic, where overflow wraps. For the class
// id INT32_MIN a signed product would overflow, which is undefined, and the bucket could differ
// from one build to another.
TEST_F(Conv, BucketsOnUnsigned32BitAndNewEntriesFirst)
{
    /* ((-5 - c) x 31 XOR a) AND 4095, worked out by hand. */
    struct Case {
        int class_id, attribute_id;
        uint32_t bucket;
    };
    const Case cases[] = {
        {-5, -1, 4095},                /* 0 ^ 0xffffffff */
        {-6, 1, 30},                   /* 31 ^ 1 */
        {-105, 7, 3099},               /* 3100 ^ 7 */
        {INT32_MIN, 0, 3941},          /* 0x7ffffffb x 31 wraps to 0x7fffff65 */
    };
    for (const Case &c : cases) {
        const uint32_t expected = c.bucket;
        EXPECT_EQ(CONV__bucket_of(c.class_id, c.attribute_id), expected) << c.class_id << " " << c.attribute_id;
    }

    /* Attribute ids 4096 apart share the bucket of class -5; the newer entry is at the front. */
    OM_class_t *cls = bare_class();
    CONV_allocate_class_id(cls);
    // For class -5 the factor -5 - c is 0, so the bucket is just the low 12 bits of the attribute
    // id: 5 AND 4095 = 5 and 4101 AND 4095 = 5.
    OM_attribute_t *older = bare_attribute(5), *newer = bare_attribute(5 + 4096);
    CONV_allocate_attribute(-5, older);
    CONV_allocate_attribute(-5, newer);
    CONV__attribute_entry_t *head = CONV__module_root->attribute_buckets[5];
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->attribute, newer);
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->attribute, older);
    EXPECT_EQ(head->next->next, nullptr);
    // Sharing a bucket must not hide the older entry: the search compares ids along the chain and
    // passes over 4101 to reach 5.
    EXPECT_EQ(CONV_ask_attribute_p(-5, 5), older);
}

TEST_F(Conv, GoingBackToAMarkRollsTheTablesBack)
{
    /* Before the mark: one class with one attribute at offset 12. */
    OM_class_t *kept = bare_class();
    CONV_allocate_class_id(kept);
    OM_attribute_t *kept_att = bare_attribute();
    CONV_allocate_attribute(-5, kept_att);
    CONV_set_attribute_offset(-5, -1, 12);
    // Kept to show later that undo brings back this same table, at the same address, and not a
    // rebuilt copy of it.
    OM_class_t **table = CONV__module_root->classes;

    const UNDO_markpoint mark = UNDO_set_markpoint();
    std::vector<OM_class_t *> later;
    // Together with the class made before the mark this gives 131 classes, enough to pass 128 and
    // force a new table of 256 after the mark.
    for (int i = 0; i < 130; ++i) {
        later.push_back(bare_class());
        CONV_allocate_class_id(later.back());
    }
    OM_attribute_t *later_att = bare_attribute();
    CONV_allocate_attribute(-5, later_att);
    // The changes after the mark cover each kind the undo has to handle: a new attribute id, a new
    // entry for an old attribute in another class, and a new offset in an entry that existed
    // before.
    CONV_allocate_attribute(-6, kept_att);
    CONV_set_attribute_offset(-5, -1, 40);
    EXPECT_EQ(CONV__module_root->class_capacity, 256);
    EXPECT_EQ(later_att->id, -2);

    ASSERT_EQ(UNDO_to_markpoint(mark, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(CONV_ask_min_class_id(), -5);
    EXPECT_FALSE(CONV_valid_class_id(-6));
    EXPECT_EQ(CONV__module_root->class_capacity, 128);
    EXPECT_EQ(CONV__module_root->classes, table);
    EXPECT_EQ(CONV_ask_class_p(-5), kept);
    EXPECT_EQ(CONV_ask_attribute_offset(-5, -1), 12);
    EXPECT_EQ(CONV__module_root->next_attribute_id, -2);
    // The code tells which part was rolled back. 780002 means that -2 is again below the smallest
    // given id; had only the entry gone and the counter stayed, the error would be 780001.
    EXPECT_EQ(raised([] { CONV_ask_attribute_p(-5, -2); }).code, 780002);
    // The pair (-6, -1) falls in bucket 4064, from 31 XOR 0xffffffff in the low 12 bits. The
    // remaining entry (-5, -1) is in bucket 4095, so this one must be empty again.
    EXPECT_EQ(CONV__module_root->attribute_buckets[CONV__bucket_of(-6, -1)], nullptr);

    /* The ids given again after going back are the same. */
    OM_class_t *again = bare_class();
    CONV_allocate_class_id(again);
    EXPECT_EQ(again->id, -6);
}

/* ---- element converters ----------------------------------------------------------------------- */

/* Byte size of the stored form of each type that has conversions; 0 for the others. */
int element_size(int type)
{
    // The nonzero cases must match the types that pack and unpack handle, since both step through
    // their buffers by this size.
    switch (type) {
    case OM_type_logical:
    case OM_type_byte:
        return 1;
    case OM_type_short:
        return 2;
    case OM_type_int:
    case OM_type_float:
        return 4;
    case OM_type_double:
        return 8;
    default:
        return 0;
    }
}

/* Values packed in a type's stored form, and read back as doubles. */
std::vector<unsigned char> pack(int type, const std::vector<double> &values)
{
    std::vector<unsigned char> out;
    for (double v : values) {
        unsigned char bytes[8];
        switch (type) {
        case OM_type_logical:
        // The value goes through int64_t because converting a double directly to a narrower
        // integer type that cannot hold it is undefined, whereas narrowing an integer is not.
        case OM_type_byte: bytes[0] = static_cast<unsigned char>(int64_t(v)); break;
        case OM_type_short: { const int16_t x = int16_t(int64_t(v)); std::memcpy(bytes, &x, 2); break; }
        case OM_type_int: { const int32_t x = int32_t(int64_t(v)); std::memcpy(bytes, &x, 4); break; }
        case OM_type_float: { const float x = float(v); std::memcpy(bytes, &x, 4); break; }
        case OM_type_double: std::memcpy(bytes, &v, 8); break;
        }
        out.insert(out.end(), bytes, bytes + element_size(type));
    }
    return out;
}

// A double holds each value of these types exactly, so the tests can compare the results with
// plain equality, without a tolerance.
double unpack(int type, const unsigned char *p)
{
    switch (type) {
    case OM_type_logical:
    case OM_type_byte: return p[0];
    case OM_type_short: { int16_t x; std::memcpy(&x, p, 2); return x; }
    case OM_type_int: { int32_t x; std::memcpy(&x, p, 4); return x; }
    case OM_type_float: { float x; std::memcpy(&x, p, 4); return x; }
    default: { double x; std::memcpy(&x, p, 8); return x; }
    }
}

TEST_F(Conv, ElementConverterTable)
{
    /* The cells that convert, each with values and what they become. */
    struct Cell {
        int from, to;
        std::vector<double> in, out;
    };
    // The nearest float to 0.1 is not the double 0.1, so the expected result of narrowing 0.1, and
    // the input for widening, are written through the float.
    const float tenth = 0.1f;
    const Cell cells[] = {
        {OM_type_short, OM_type_byte, {0, 7, 255}, {0, 7, 255}},
        {OM_type_int, OM_type_byte, {0, 128, 255}, {0, 128, 255}},
        {OM_type_byte, OM_type_short, {0, 200, 255}, {0, 200, 255}},   /* unsigned: 200 stays 200 */
        {OM_type_byte, OM_type_int, {0, 200, 255}, {0, 200, 255}},
        {OM_type_int, OM_type_short, {-32768, -1, 32767}, {-32768, -1, 32767}},
        {OM_type_short, OM_type_int, {-32768, -1, 32767}, {-32768, -1, 32767}},
        {OM_type_int, OM_type_logical, {0, -5, 70000}, {0, 1, 1}},
        {OM_type_short, OM_type_logical, {0, -1, 300}, {0, 1, 1}},
        {OM_type_byte, OM_type_logical, {0, 255, 1}, {0, 1, 1}},
        {OM_type_logical, OM_type_int, {0, 1, 1}, {0, 1, 1}},
        {OM_type_logical, OM_type_short, {1, 0, 1}, {1, 0, 1}},
        {OM_type_logical, OM_type_byte, {0, 1, 0}, {0, 1, 0}},
        {OM_type_double, OM_type_float, {0.5, 0.1, 3.4028234663852886e+38, -3.4028234663852886e+38},
         {0.5, double(tenth), double(FLT_MAX), -double(FLT_MAX)}},
        {OM_type_float, OM_type_double, {double(tenth), -2.5, double(FLT_MIN)}, {double(tenth), -2.5, double(FLT_MIN)}},
    };

    // The counts close a gap in the loop: a listed cell that is never reached, or one listed
    // twice, would leave converting below the number of cells. With 14 cells the 400 pairs split
    // into 20 empty, 14 converting and 366 invalid.
    int converting = 0, invalid = 0, empty = 0;
    for (int from = 0; from < 20; ++from)
        for (int to = 0; to < 20; ++to) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            const CONV_element_converter_t f = CONV__element_converter(from, to);
            EXPECT_EQ(f, CONV__module_root->converters[from][to]);
            // Equal types have a null converter, which a caller must test for before calling. This
            // differs from an impossible pair, which has a function that raises.
            if (from == to) {
                EXPECT_EQ(f, nullptr);
                ++empty;
                continue;
            }
            // Looking up an impossible pair of types within the table succeeds; the error comes
            // when the function is called, even for a single element, and before anything is
            // written to the output.
            ASSERT_NE(f, nullptr);
            const Cell *cell = nullptr;
            for (const Cell &c : cells)
                if (c.from == from && c.to == to)
                    cell = &c;
            if (!cell) {
                const std::vector<unsigned char> in(16, 0);
                std::vector<unsigned char> out(16, 0xab);
                const kvtest::Raised r = raised([&] { f(1, in.data(), out.data()); });
                EXPECT_EQ(r.code, 780008);
                EXPECT_EQ(r.message, "Invalid conversion");
                EXPECT_EQ(out, std::vector<unsigned char>(16, 0xab));
                ++invalid;
                continue;
            }
            const std::vector<unsigned char> in = pack(from, cell->in);
            // One byte more than the result needs, filled with 0xab, shows a write past the end:
            // three ints take 12 bytes and the thirteenth must keep its value.
            std::vector<unsigned char> out(cell->in.size() * size_t(element_size(to)) + 1, 0xab);
            const kvtest::Raised r = raised([&] { f(int(cell->in.size()), in.data(), out.data()); });
            ASSERT_EQ(r.code, 0) << r.message;
            for (size_t i = 0; i < cell->out.size(); ++i)
                EXPECT_EQ(unpack(to, out.data() + i * size_t(element_size(to))), cell->out[i]) << i;
            EXPECT_EQ(out.back(), 0xab) << "wrote past the last element";
            ++converting;
        }
    EXPECT_EQ(empty, 20);
    EXPECT_EQ(converting, int(std::size(cells)));
    EXPECT_EQ(invalid, 400 - 20 - int(std::size(cells)));

    // Types outside 0 to 19 have no cell to read, so here the lookup itself raises, with the same
    // code and text as an impossible pair.
    const ExpectedError outside[] = {
        {"type 20", [] { CONV__element_converter(20, 3); }, 780008, "Invalid conversion"},
        {"type -1", [] { CONV__element_converter(3, -1); }, 780008, "Invalid conversion"},
    };
    expect_errors(outside);
}

TEST_F(Conv, RangeErrorsStopAtTheFirstBadElement)
{
    char too_big[128], too_small[128];
    // The text is built with the same format as the message, because %f prints 1e39 as the full
    // decimal expansion of the nearest double, which is not a 1 followed by zeros.
    std::snprintf(too_big, sizeof too_big, "double value %f is outside float range", 1e39);
    std::snprintf(too_small, sizeof too_small, "double value %f is outside float range", -1e39);
    struct Case {
        int from, to;
        std::vector<double> in;
        size_t bad; /* index of the first value out of range */
        int code;
        std::string message;
    };
    const Case cases[] = {
        {OM_type_short, OM_type_byte, {255, 256, 3}, 1, 780017, "short value 256 is outside byte range"},
        {OM_type_short, OM_type_byte, {-1, 3}, 0, 780017, "short value -1 is outside byte range"},
        {OM_type_int, OM_type_byte, {0, 1, 256}, 2, 780017, "int value 256 is outside byte range"},
        {OM_type_int, OM_type_short, {32767, -32769, 0}, 1, 780006, "int value -32769 is outside short range"},
        {OM_type_int, OM_type_short, {32768}, 0, 780006, "int value 32768 is outside short range"},
        {OM_type_double, OM_type_float, {3.4028234663852886e+38, 1e39}, 1, 780007, too_big},
        {OM_type_double, OM_type_float, {-1e39}, 0, 780007, too_small},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const size_t size = size_t(element_size(c.to));
        const std::vector<unsigned char> in = pack(c.from, c.in);
        std::vector<unsigned char> out(c.in.size() * size, 0xab);
        const CONV_element_converter_t f = CONV__element_converter(c.from, c.to);
        const kvtest::Raised r = raised([&] { f(int(c.in.size()), in.data(), out.data()); });
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
        // The elements before the bad one stay converted. The expected float is computed only for
        // these, so the test itself never narrows 1e39, which a float cannot hold.
        for (size_t i = 0; i < c.bad; ++i)
            EXPECT_EQ(unpack(c.to, out.data() + i * size), c.to == OM_type_float ? double(float(c.in[i])) : c.in[i]);
        // With {255, 256, 3} to bytes, bad is 1 and size 1: byte 0 holds 255, and bytes 1 and 2
        // must still be 0xab. The 3 would fit, but conversion stops before it.
        for (size_t i = c.bad * size; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xab) << "byte " << i << " written at or after the bad element";
    }
}

/* A NaN converts to a NaN, with the floating-point traps on as the basics leave them: it is not
   out of any range, and a signalling one, as a file can hold, becomes quiet instead of trapping. */
TEST_F(Conv, NaNsConvertWithTheTrapsOn)
{
    // A precondition of the test: without the trap on, a converter that let a signalling NaN raise
    // an invalid operation would pass unnoticed.
    ASSERT_NE(fegetexcept() & FE_INVALID, 0) << "the basics trap invalid operations";
    // Written as bit patterns so that no floating-point operation in the test touches them: a
    // quiet NaN, a signalling one with the top mantissa bit clear, and a negative quiet one with a
    // payload.
    const uint64_t doubles[] = {0x7FF8000000000000u, 0x7FF4000000000000u, 0xFFF8000000000001u};
    float floats_out[3] = {1, 1, 1};
    kvtest::Raised r = raised([&] { CONV__element_converter(OM_type_double, OM_type_float)(3, doubles, floats_out); });
    ASSERT_EQ(r.code, 0) << r.message;
    for (float f : floats_out) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        // The mask covers the exponent and the quiet bit only, so the sign and the payload of the
        // result are left open.
        EXPECT_EQ(bits & 0x7FC00000u, 0x7FC00000u) << std::hex << bits << ": a quiet NaN";
    }
    const uint32_t floats[] = {0x7FA00000u, 0x7FC00000u};
    uint64_t doubles_out[2] = {0, 0};
    r = raised([&] { CONV__element_converter(OM_type_float, OM_type_double)(2, floats, doubles_out); });
    ASSERT_EQ(r.code, 0) << r.message;
    for (uint64_t bits : doubles_out)
        EXPECT_EQ(bits & 0x7FF8000000000000u, 0x7FF8000000000000u) << std::hex << bits << ": a quiet NaN";
    // Not being trapped is not enough: the converters must also leave no invalid-operation flag
    // behind for later code that tests it.
    EXPECT_EQ(fetestexcept(FE_INVALID), 0);
}

TEST_F(Conv, ErrorTextsAndModuleStart)
{
    const std::pair<int, const char *> texts[] = {
        {780001, "Attribute not found in class"},
        {780002, "Invalid attribute found"},
        {780003, "Class id was not allocated by the CONV module"},
        {780004, "No class was found which has the given class id"},
        {780005, "No conversion information found for the given attribute"},
        {780006, "Value out of range for conversion to a short"},
        {780007, "Value out of range for conversion to a float"},
        {780008, "Cannot convert between incompatible types"},
        {780009, "Failed to recover after retrieval failed"},
        {780010, "Failed to recover OM data after retrieval failed"},
        {780011, "Two versions of a schema are the same schema"},
        {780012, "Default schema directory is not defined"},
        {780013, "Could not find schema transmit file"},
        {780014, "Schema is already loaded"},
        {780015, "Operation invalid because schema transmit files have been already loaded"},
        {780016, "Pointer to schema is NULL"},
        {780017, "Value out of range for conversion to a byte"},
        {780018, "No CONV info for the given class lookup"},
    };
    for (const auto &[code, text] : texts)
        EXPECT_STREQ(ERROR_decode(code), text) << code;
    EXPECT_EQ(ERROR_decode(780019), nullptr);
    EXPECT_EQ(ERROR_ask_base(784999), 780000);

    /* Started once: a second start keeps the state. */
    CONV__module_root_t *root = CONV__module_root;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->cached_class_id, -1);
    EXPECT_EQ(root->comparison_capacity, 0);
    OM_class_t *cls = bare_class();
    CONV_allocate_class_id(cls);
    // The class allocated just before is what makes the second start telling: a start that built
    // the state again would lose it, even if the root stayed at the same address.
    CONV_init_module();
    EXPECT_EQ(CONV__module_root, root);
    EXPECT_EQ(CONV_ask_class_p(-5), cls);

    /* The default file functions go back in force. */
    OM_set_io_functions(nullptr, nullptr, nullptr, nullptr, nullptr);
    CONV__set_io_functions();
    OM_open_fn_t open = nullptr;
    OM_ask_io_functions(&open, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(open, OM_unix_open);
}

/* ---- old classes in the object manager -------------------------------------------------------- */

TEST_F(Conv, OldClassLaidOutInConversionModeWithThisMachinesPointers)
{
    OM_class_t *cls = old_class("veteran", {{"v_ptr", OM_type_pointer}, {"v_int", OM_type_int}});
    EXPECT_EQ(cls->id, -5);
    OM_attribute_t *ptr = own(cls, "v_ptr"), *num = own(cls, "v_int");
    ASSERT_TRUE(ptr && num);

    /* Own attributes get old ids in layout order (the pointer first); the storable words keep
       their current ids. */
    EXPECT_EQ(ptr->id, -1);
    EXPECT_EQ(num->id, -2);
    // With 8-byte pointers this is 32, the int follows at 40, and the size is 44 rounded up to 48.
    // With 4-byte pointers the values are 28, 32 and 36, so the test holds on both.
    const int pointer_at = round_up(kAfterStorable, int(alignof(void *)));
    EXPECT_EQ(CONV_ask_attribute_offset(-5, ptr->id), pointer_at);
    EXPECT_EQ(CONV_ask_attribute_offset(-5, num->id), pointer_at + int(sizeof(void *)));
    EXPECT_EQ(cls->size, round_up(pointer_at + int(sizeof(void *)) + 4, int(alignof(void *))));
    EXPECT_EQ(CONV_ask_attribute_offset(-5, OM_lookup_attribute("save_label")), 24);

    /* The object manager's questions about the old class come here. */
    EXPECT_TRUE(OM_valid_class_id(-5));
    EXPECT_EQ(OM_ask_class_of_class_id(-5), cls);
    EXPECT_TRUE(OM_is_subclass(-5, OM_storable_object_c));
    EXPECT_FALSE(OM_is_subclass(-5, OM_class_c));
    EXPECT_EQ(OM_ask_attribute_p(-5, ptr->id), ptr);
    // The old class shares the inherited attribute object with the current storable class; it has
    // no copy of its own.
    EXPECT_EQ(OM_ask_attribute_p(-5, OM_lookup_attribute("isa")), OM_ask_attribute_p(OM_storable_object_c, OM_lookup_attribute("isa")));
    // Names are looked up among current classes only. An old class is reached by its negative id,
    // so it cannot hide or clash with a current class of the same name.
    EXPECT_EQ(OM_lookup_class("veteran"), -1);
}

TEST_F(Conv, DeletingACurrentClassRebuildsItsComparisonsAgainstNoClass)
{
    // The int is given first on purpose: the layout still puts the double first, at 28 rounded up
    // to 32, and the int after it at 40, so the ids run against the order given here.
    OM_class_t *old = old_class("retired", {{"r_int", OM_type_int}, {"r_dbl", OM_type_double}});
    OM_attribute_t *r_int = own(old, "r_int"), *r_dbl = own(old, "r_dbl");
    ASSERT_TRUE(r_int && r_dbl);
    const int current = OM_create_class(schema, OM_storable_object_c, "successor");
    OM_create_attribute(current, "s_int", OM_type_int, 0, nullptr, 0, -1);
    OM_initialise_class(current);

    /* A comparison of the old class with the current one, stored by hand. */
    auto *map = static_cast<CONV__attribute_map_entry_t *>(SM_alloc_persistent(int(sizeof(CONV__attribute_map_entry_t))));
    *map = CONV__attribute_map_entry_t{OM_type_int, OM_type_int, r_int->id, OM_lookup_attribute("s_int"), nullptr, 40, 28, 0, 0};
    auto *comparison = static_cast<CONV__class_comparison_t *>(SM_alloc_persistent(int(sizeof(CONV__class_comparison_t))));
    *comparison = CONV__class_comparison_t{old->id, nullptr, current, map, 1};
    // These fields are written without logging, which is fine only because it happens before the
    // mark: going back then returns to exactly this hand-made state.
    CONV__module_root_t &root = *CONV__module_root;
    root.by_old_class = static_cast<CONV__class_comparison_t **>(SM_alloc_persistent(16 * int(sizeof(void *))));
    root.by_new_class = static_cast<CONV__class_comparison_t **>(SM_alloc_persistent(16 * int(sizeof(void *))));
    // One comparison is filed under both its old and its new class, so a change made through
    // either table is seen in the other.
    root.by_old_class[0] = root.by_new_class[0] = comparison;
    root.comparison_capacity = 16;
    root.comparison_count = 1;
    root.comparisons_sorted = 1;
    // OM_delete_class reaches the comparisons through this hook. If it were not set, the deletion
    // could succeed and leave the comparison as it was.
    ASSERT_NE(OM__class_conversion_hooks.class_deleted, nullptr);

    const UNDO_markpoint mark = UNDO_set_markpoint();
    const kvtest::Raised r = raised([=] { OM_delete_class(current); });
    ASSERT_EQ(r.code, 0) << r.message;

    /* Every non-transient attribute of the old class dropped, by old id: the double was laid out
       first (@32) and got -1, the int (@40) -2. */
    EXPECT_EQ(comparison->new_class_id, -1);
    // The comparison's new class id has changed, so an order by new class can no longer be relied
    // on and the flag must fall.
    EXPECT_FALSE(root.comparisons_sorted);
    // The count is taken over the flat attributes, which include the inherited storable words, so
    // it is larger than the two attributes made here.
    int expected_count = 0;
    for (int i = 0; i < old->flat_attributes->number_of_elements; ++i)
        if (!(static_cast<OM_attribute_t *>(old->flat_attributes->values()[i])->properties & OM_prop_transient))
            ++expected_count;
    ASSERT_EQ(comparison->count, expected_count);
    ASSERT_NE(comparison->map, nullptr);
    const CONV__attribute_map_entry_t *m = comparison->map;
    // Strictly rising ids leave no room for duplicates and put the old ids before the positive
    // inherited ones, so m[0] is the int with -2 and m[1] the double with -1, as the table below
    // assumes.
    for (int i = 1; i < comparison->count; ++i)
        EXPECT_LT(m[i - 1].old_attribute_id, m[i].old_attribute_id);
    EXPECT_EQ(r_dbl->id, -1);
    EXPECT_EQ(r_int->id, -2);
    const struct {
        const CONV__attribute_map_entry_t &e;
        OM_attribute_t *att;
        int offset;
    } dropped[] = {{m[0], r_int, 40}, {m[1], r_dbl, 32}};
    // A dropped attribute keeps its old type, offset and properties, which are still needed to
    // read past its stored value, while the new side is marked as none: type and offset -1, id and
    // properties 0.
    for (const auto &d : dropped) {
        EXPECT_EQ(d.e.old_attribute_id, d.att->id);
        EXPECT_EQ(d.e.old_type, d.att->type);
        EXPECT_EQ(d.e.new_type, -1);
        EXPECT_EQ(d.e.new_attribute_id, 0);
        EXPECT_EQ(d.e.new_attribute, nullptr);
        EXPECT_EQ(d.e.old_offset, d.offset);
        EXPECT_EQ(d.e.new_offset, -1);
        EXPECT_EQ(d.e.old_properties, d.att->properties);
        EXPECT_EQ(d.e.new_properties, 0);
    }

    /* Going back restores the comparison as it was. */
    ASSERT_EQ(UNDO_to_markpoint(mark, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(comparison->new_class_id, current);
    // The same pointer returns, so the rebuilt map was a new allocation and the old one stayed
    // intact until the undo.
    EXPECT_EQ(comparison->map, map);
    EXPECT_EQ(comparison->count, 1);
    EXPECT_EQ(map->old_attribute_id, r_int->id);
    EXPECT_TRUE(root.comparisons_sorted);

    /* A comparison without old class is a fault the checks report. */
    if (MACH__checking_level >= 1) {
        // Done last, since it breaks the comparison directly and without logging, and nothing
        // after it relies on the tables.
        comparison->old_class_id = -1;
        const kvtest::Raised bad = raised([=] { CONV_delete_class(current); });
        EXPECT_EQ(bad.code, kInternalError);
        EXPECT_NE(bad.message.find("Assertion failed: class_comparison->old_class_id != OM_null_c"), std::string::npos)
            << bad.message;
    }
}

} // namespace
