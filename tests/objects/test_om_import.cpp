// File import and real fix-up on the booted object manager. A second root object with a file of
// its own stands in for a loaded file: its objects are made in memory and reached from its file
// head.
//
// Import: the higher version wins (root and latest real save audit entry); objects take the
// importing root and its version; tags move in tag-table order with sub-file ids from the
// importing root's counter; undo takes the whole import back; a full counter leaves nothing
// changed. Fix-up: which values are replaced follows the test's own bit patterns read by the
// IEEE 754 definition (NaN or subnormal), never by the classifier under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_import.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_object_internal.h"
#include "objects/persistence/om_audit_internal.h"
#include "objects/om_fixture.h"

namespace {

using kvtest::raised;
using omtest::pointer_text;

double from_bits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

/* What IEEE 754 binary64 makes of the bits: a NaN (exponent all ones, fraction not zero) or a
   subnormal (exponent zero, fraction not zero). Read from the bits, as the floating-point unit
   may trap on a signalling NaN at checking level 1. */
enum class Kind { other, nan, subnormal };
Kind kind_of(uint64_t bits)
{
    const uint64_t exponent = (bits >> 52) & 0x7FF, fraction = bits & ((uint64_t(1) << 52) - 1);
    if (fraction == 0)
        return Kind::other;
    return exponent == 0x7FF ? Kind::nan : exponent == 0 ? Kind::subnormal : Kind::other;
}

uint64_t bits_of(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

template <class T>
T load(const void *base, int64_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const char *>(base) + offset, sizeof v);
    return v;
}

template <class T>
void store(void *object, void *base, int64_t offset, T v)
{
    OM__log_for_write(object);
    std::memcpy(static_cast<char *>(base) + offset, &v, sizeof v);
}

std::vector<TAG_t> tags_of_file(TAG_file_t *file)
{
    std::vector<TAG_t> tags;
    TAG_apply_to_tags_in_file(
        file,
        [](TAG_t tag, void *data) -> kv_logical {
            static_cast<std::vector<TAG_t> *>(data)->push_back(tag);
            return 0;
        },
        &tags);
    return tags;
}

/* A schema with one versioned class "item": next (pointer), x (double), xs (double[3]),
   v (double, variable dimension), g (double[2][variable]), f (float), fs (float[2]). */
class Import : public ::testing::Test {
protected:
    int item = 0;
    int att_next = 0, att_x = 0, att_xs = 0, att_v = 0, att_g = 0, att_f = 0, att_fs = 0;
    int roots_made = 0;

    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        void *schema = OM_create_schema("importtest", 1);
        item = OM_create_class(schema, OM_versioned_object_c, "item");
        static const int three[] = {3}, variable[] = {-1}, two_by_variable[] = {2, -1}, two[] = {2};
        att_next = omtest::simple_attribute(item, "next", OM_type_pointer);
        att_x = omtest::simple_attribute(item, "x", OM_type_double);
        att_xs = OM_create_attribute(item, "xs", OM_type_double, 1, three, 0, -1);
        att_v = OM_create_attribute(item, "v", OM_type_double, 1, variable, 0, -1);
        att_g = OM_create_attribute(item, "g", OM_type_double, 2, two_by_variable, 0, -1);
        att_f = omtest::simple_attribute(item, "f", OM_type_float);
        att_fs = OM_create_attribute(item, "fs", OM_type_float, 1, two, 0, -1);
    }

    /* A root of a new file at the version, its file head a chain of n items of that root. */
    OM_root_object_t *file_root(int version, int n, std::vector<void *> *items = nullptr)
    {
        const std::string name = "import file " + std::to_string(++roots_made);
        OM_root_object_t *root = OM_create_root_object(nullptr, omtest::om_file(name.c_str()));
        if (version != 1) {
            OM_set_root_object_version(root, version);
            if (OM__latest_real_save_entry(root))
                OM__update_save_audit_version(root);
        }
        void *previous = nullptr;
        for (int i = 0; i < n; ++i) {
            void *o = OM_create_object(item);
            OM_init_versioned_object(o, root);
            if (previous)
                OM_set_pointer(previous, att_next, o);
            else
                OM_set_file_head(root, o);
            previous = o;
            if (items)
                items->push_back(o);
        }
        return root;
    }

    static int audit_version(const OM_root_object_t *root)
    {
        void *entry = OM__latest_real_save_entry(root);
        return entry ? OM_ask_int(entry, ATT_version) : -1;
    }

    static void set_next_id(OM_root_object_t *root, uint32_t id)
    {
        OM__log_for_write(root);
        root->next_object_id = int32_t(id);
    }
};

/* ---- import ---------------------------------------------------------------------------------- */

TEST_F(Import, TheImportingRootTakesTheHigherVersionWithItsLatestRealAuditEntry)
{
    const struct {
        int importing, imported, expected;
    } rows[] = {{3, 5, 5}, {7, 5, 7}, {4, 4, 4}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.importing) + " <- " + std::to_string(row.imported));
        OM_root_object_t *importing = file_root(row.importing, 1);
        OM_root_object_t *imported = file_root(row.imported, 2);
        ASSERT_EQ(audit_version(importing), row.importing);
        OM_import_file(importing, imported);
        EXPECT_EQ(OM_ask_root_object_version(importing), row.expected);
        EXPECT_EQ(audit_version(importing), row.expected);
    }
}

TEST_F(Import, ObjectsAndTagsMoveToTheImportingFileAndUndoTakesItAllBack)
{
    std::vector<void *> items;
    OM_root_object_t *importing = file_root(7, 1);
    OM_root_object_t *imported = file_root(5, 4, &items);
    TAG_file_t *into = OM_ask_root_object_file_id(importing);
    TAG_file_t *from = OM_ask_root_object_file_id(imported);
    /* Three of the four items tagged, out of list order. */
    for (int i : {2, 0, 3})
        OM_ask_object_tag(items[size_t(i)]);
    set_next_id(importing, 100);

    const std::vector<TAG_t> moving = tags_of_file(from);
    ASSERT_GE(moving.size(), 3u);
    std::vector<uint32_t> old_ids;
    for (TAG_t t : moving)
        old_ids.push_back(TAG_ask_sub_file_id_of_tag(t));
    const std::vector<TAG_t> staying = tags_of_file(into);
    const int importing_audit = audit_version(importing);

    /* Going back takes both object memory and the tag table back. */
    const int mark = OM_place_undo_mark();
    const int tag_mark = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    OM_import_file(importing, imported);

    EXPECT_EQ(OM_ask_root_object_version(importing), 7);
    EXPECT_EQ(uint32_t(importing->next_object_id), 100u + uint32_t(moving.size()));
    for (size_t k = 0; k < moving.size(); ++k) {
        EXPECT_EQ(TAG_ask_file_id_of_tag(moving[k]), into) << k;
        EXPECT_EQ(TAG_ask_sub_file_id_of_tag(moving[k]), 100u + k) << k;
    }
    EXPECT_TRUE(tags_of_file(from).empty());
    std::vector<TAG_t> now = tags_of_file(into);
    std::vector<TAG_t> expected = staying;
    expected.insert(expected.end(), moving.begin(), moving.end());
    std::sort(now.begin(), now.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(now, expected);
    for (void *o : items) {
        EXPECT_EQ(OM_ask_root_object(o), importing) << pointer_text(o);
        EXPECT_EQ(OM_ask_major_version(o), 7) << pointer_text(o);
        const TAG_t t = OM_ask_object_tag_noalloc(o);
        if (t) {
            EXPECT_EQ(TAG_ask_version_of_tag(t), 7u) << pointer_text(o);
            EXPECT_EQ(TAG_ask_pointer_of_tag(t), o);
        }
    }
    EXPECT_EQ(OM_ask_root_object(imported), importing) << "the imported root is an object of the importing file";

    TAG_undo(0, tag_mark);
    ASSERT_TRUE(OM_undo(mark));
    EXPECT_EQ(uint32_t(importing->next_object_id), 100u);
    EXPECT_EQ(audit_version(importing), importing_audit);
    EXPECT_EQ(OM_ask_root_object(imported), imported);
    for (size_t k = 0; k < moving.size(); ++k) {
        EXPECT_EQ(TAG_ask_file_id_of_tag(moving[k]), from) << k;
        EXPECT_EQ(TAG_ask_sub_file_id_of_tag(moving[k]), old_ids[k]) << k;
    }
    for (void *o : items) {
        EXPECT_EQ(OM_ask_root_object(o), imported) << pointer_text(o);
        EXPECT_EQ(OM_ask_major_version(o), 5) << pointer_text(o);
        if (const TAG_t t = OM_ask_object_tag_noalloc(o)) {
            EXPECT_EQ(TAG_ask_version_of_tag(t), 5u) << pointer_text(o);
        }
    }
}

TEST_F(Import, AVersionRiseAndTheAuditEntryAreUndoneToo)
{
    OM_root_object_t *importing = file_root(3, 1);
    OM_root_object_t *imported = file_root(5, 2);
    const int mark = OM_place_undo_mark();
    OM_import_file(importing, imported);
    EXPECT_EQ(audit_version(importing), 5);
    ASSERT_TRUE(OM_undo(mark));
    EXPECT_EQ(OM_ask_root_object_version(importing), 3);
    EXPECT_EQ(audit_version(importing), 3);
}

TEST_F(Import, ACounterThatRunsOutLeavesBothFilesAsTheyWere)
{
    std::vector<void *> items;
    OM_root_object_t *importing = file_root(3, 1);
    OM_root_object_t *imported = file_root(5, 3, &items);
    for (void *o : items)
        OM_ask_object_tag(o);
    TAG_file_t *from = OM_ask_root_object_file_id(imported);
    const std::vector<TAG_t> tags = tags_of_file(from);
    ASSERT_GE(tags.size(), 3u);
    /* Room for one more ordinary object id only. */
    set_next_id(importing, 0xC0000000u);

    const kvtest::Raised r = raised([&] { OM_import_file(importing, imported); });
    EXPECT_EQ(r.code, 580145) << r.message;
    EXPECT_EQ(r.message.rfind("Trying to allocate large object_id 3221225473 for ", 0), 0u) << r.message;
    EXPECT_EQ(uint32_t(importing->next_object_id), 0xC0000000u);
    EXPECT_EQ(OM_ask_root_object_version(importing), 3);
    EXPECT_EQ(audit_version(importing), 3);
    EXPECT_EQ(tags_of_file(from), tags);
    for (TAG_t t : tags)
        EXPECT_EQ(TAG_ask_file_id_of_tag(t), from);
    for (void *o : items) {
        EXPECT_EQ(OM_ask_root_object(o), imported);
        EXPECT_EQ(OM_ask_major_version(o), 5);
    }
}

/* ---- real fix-up ----------------------------------------------------------------------------- */

/* One double value written into an object: where it lives and the bits put there. */
struct Planted {
    void *object; /* the item, or the array that holds the value */
    int64_t offset;
    uint64_t bits;
};

class Fixup : public Import {
protected:
    /* Writes the bits into the object's double at offset and remembers them. */
    void plant(std::vector<Planted> &all, void *object, int64_t offset, uint64_t bits)
    {
        store(object, object, offset, from_bits(bits));
        all.push_back({object, offset, bits});
    }

    /* The array in slot index of a variable-dimension attribute, made with n elements. */
    void *array_of(void *o, int attribute, int index, int n)
    {
        int subscripts[] = {index};
        const bool indexed = attribute == att_g;
        OM_set_array_length(o, attribute, n, indexed ? 1 : 0, indexed ? subscripts : nullptr);
        const int64_t slot = OM_ask_attribute_offset(item, attribute) + int64_t(index) * int64_t(sizeof(void *));
        return load<void *>(o, slot);
    }

    /* Where the elements of an array object start: its class's variable attribute. */
    static int64_t elements_offset(const void *array)
    {
        const OM_class_t *cls = OM_ask_class_of_class_id(static_cast<const OM_object_t *>(array)->isa);
        return cls->size;
    }
};

TEST_F(Fixup, NaNsAndDenormalsOfDoublesBecomeZeroLoggedOnceEachAndUndoRestoresThem)
{
    std::vector<void *> items;
    OM_root_object_t *root = file_root(2, 2, &items);
    void *a = items[0];
    void *b = items[1];
    const int64_t x = OM_ask_attribute_offset(item, att_x), xs = OM_ask_attribute_offset(item, att_xs);
    const int64_t f = OM_ask_attribute_offset(item, att_f), fs = OM_ask_attribute_offset(item, att_fs);

    std::vector<Planted> doubles;
    /* Fixed: a negative NaN with payload, infinities, a denormal, negative zero. */
    plant(doubles, a, x, 0xFFF0000000000123ull);
    plant(doubles, a, xs + 0, 0x7FF0000000000000ull);
    plant(doubles, a, xs + 8, 0x0000000000000001ull);
    plant(doubles, a, xs + 16, 0xFFF0000000000000ull);
    plant(doubles, b, x, 0x8000000000000000ull);
    plant(doubles, b, xs + 8, 0x7FF8000000000000ull);
    /* Variable dimension: one array of four. */
    void *v = array_of(a, att_v, 0, 4);
    ASSERT_NE(v, nullptr);
    const int64_t ve = elements_offset(v);
    plant(doubles, v, ve + 0, bits_of(1.5));
    plant(doubles, v, ve + 8, 0x7FF4000000000001ull);           /* signalling NaN */
    plant(doubles, v, ve + 16, 0x800FFFFFFFFFFFFFull);          /* largest negative denormal */
    plant(doubles, v, ve + 24, 0x0010000000000000ull);          /* smallest normal */
    /* g[2][variable]: the first row an array of two, the second none. */
    void *g0 = array_of(b, att_g, 0, 2);
    ASSERT_NE(g0, nullptr);
    const int64_t ge = elements_offset(g0);
    plant(doubles, g0, ge + 0, 0x7FFFFFFFFFFFFFFFull);
    plant(doubles, g0, ge + 8, bits_of(-2.25));
    /* Floats: a NaN and a denormal stay. */
    const uint32_t float_bits[] = {0x7FC00001u, 0x00000001u, 0xFF800000u};
    float fv[3];
    std::memcpy(fv, float_bits, sizeof fv);
    store(a, a, f, fv[0]);
    store(a, a, fs, fv[1]);
    store(a, a, fs + 4, fv[2]);

    /* The expected lines, from the planted bits. */
    std::vector<std::string> expected;
    for (const Planted &p : doubles) {
        const Kind kind = kind_of(p.bits);
        if (kind == Kind::other)
            continue;
        const char *class_name = OM_ask_class_name(static_cast<OM_object_t *>(p.object)->isa);
        expected.push_back(std::string(">>>> Fixed up a ") + (kind == Kind::nan ? "NaN" : "Denormalised real") +
                           " in " + class_name + " " + pointer_text(p.object));
    }
    ASSERT_EQ(expected.size(), 6u);

    const size_t log_before = kvtest::system_log().size();
    const int mark = OM_place_undo_mark();
    OM_fixup_reals_in_file(root);

    for (const Planted &p : doubles) {
        const uint64_t want = kind_of(p.bits) == Kind::other ? p.bits : 0;
        EXPECT_EQ(load<uint64_t>(p.object, p.offset), want) << std::hex << p.bits;
    }
    EXPECT_EQ(load<uint32_t>(a, f), float_bits[0]);
    EXPECT_EQ(load<uint32_t>(a, fs), float_bits[1]);
    EXPECT_EQ(load<uint32_t>(a, fs + 4), float_bits[2]);

    std::vector<std::string> lines;
    const std::string log = kvtest::system_log().substr(log_before);
    for (size_t at = 0; (at = log.find(">>>> Fixed up", at)) != std::string::npos;) {
        const size_t end = log.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(log.substr(at, end - at));
        at = end;
    }
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);

    /* A second pass finds nothing left. */
    const size_t log_after = kvtest::system_log().size();
    OM_fixup_reals_in_file(root);
    EXPECT_EQ(kvtest::system_log().substr(log_after).find(">>>> Fixed up"), std::string::npos);

    ASSERT_TRUE(OM_undo(mark));
    for (const Planted &p : doubles)
        EXPECT_EQ(load<uint64_t>(p.object, p.offset), p.bits) << std::hex << p.bits;
}

TEST_F(Fixup, ObjectsOfOtherFilesAreLeftAlone)
{
    std::vector<void *> mine, theirs;
    OM_root_object_t *root = file_root(2, 1, &mine);
    file_root(2, 1, &theirs);
    /* The other file's item hangs off this file's item but belongs to its own root. */
    OM_set_pointer(mine[0], att_next, theirs[0]);
    const int64_t x = OM_ask_attribute_offset(item, att_x);
    const uint64_t nan = 0x7FF8000000000000ull;
    store(mine[0], mine[0], x, from_bits(nan));
    store(theirs[0], theirs[0], x, from_bits(nan));
    OM_fixup_reals_in_file(root);
    EXPECT_EQ(load<uint64_t>(mine[0], x), 0u);
    EXPECT_EQ(load<uint64_t>(theirs[0], x), nan);
}

} // namespace
