// Schema files and object files of an older schema version, end to end. A child process, which
// has only version 1 of the schema "shop", saves the schema's transmit file and data files with
// our writer; this process has version 2, in which "item" renamed an attribute (same object id),
// dropped an int, a string and an int array and turned an int into a short, and "gadget" moved
// to "widget". Expected values are the child's inputs (the table below), converted by hand.
// Further down: schema versions that derive classes from each other, and "kit", whose version 2
// drops a subobject and a value of a filed type and shortens fixed arrays.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <torvo/conv.h>
#include <torvo/conv_compare.h>
#include <torvo/error.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_classver.h>
#include <torvo/om_file.h>
#include <torvo/om_classlife.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_stub.h>
#include <torvo/om_tag.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/core/om_internal.h"
#include "objects/persistence/conv_compare_internal.h"
#include "om_fixture.h"
#include "om_scene.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using omtest::in_child;
using omscene::get;

/* Fixed object ids, the same in both versions for what each keeps. */
enum : uint32_t {
    kItemId = 5001, kGadgetId = 5002, kSpecialId = 5003,
    kCountId = 5101, kLabelId = 5102, kPriceId = 5103, kRenamedId = 5104, kGoneId = 5105, kQtyId = 5106,
    kNextId = 5107, kThingId = 5108, kNoteId = 5109, kMarksId = 5110, kSizeId = 5201
};

/* What the child saves for each item. */
struct ItemValues {
    int count;
    const char *label;
    double price;
    int renamed; /* "old_name" in version 1, "new_name" in version 2 */
    int gone;
    int qty;     /* int in version 1, short in version 2 */
};
constexpr ItemValues kItems[] = {{3, "first", 2.5, 41, 99, 1234}, {12, "second", -1.0, 42, 98, -300}};
constexpr int kGadgetSize = 7;
/* The qty that the child saves in item 1 of out_of_range.om: beyond a short. */
constexpr int kTooBig = 40000;

/* The classes of one version of "shop" and their attribute ids. */
struct Shop {
    OM_schema_t *schema = nullptr;
    int item = 0, gadget = 0, special = 0;
    int count = 0, label = 0, price = 0, renamed = 0, gone = 0, qty = 0, next = 0, thing = 0, size = 0;
    int note = 0, marks = 0; /* version 1 only: a string and an int array, dropped in version 2 */
};

void pin(int cls, int att, uint32_t id) { OM_force_set_object_id(OM_ask_attribute_p(cls, att), id); }

/* Version 1, or version 2 with the types given for label, next and price (another type than
   version 1's makes the conversions the reader refuses). */
Shop make_shop(int version, int label_type = OM_type_string, int next_type = OM_type_pointer,
               int price_type = OM_type_double)
{
    Shop s;
    s.schema = OM_create_schema("shop", version);
    s.item = OM_create_class(s.schema, OM_tagged_object_c, "item");
    s.gadget = OM_create_class(s.schema, OM_tagged_object_c, version == 1 ? "gadget" : "widget");
    OM_force_set_object_id(OM_class_index[s.item], kItemId);
    OM_force_set_object_id(OM_class_index[s.gadget], kGadgetId);
    const int item = s.item;
    s.count = omtest::simple_attribute(item, "count", OM_type_int);
    s.label = omtest::simple_attribute(item, "label", label_type);
    s.price = omtest::simple_attribute(item, "price", price_type);
    s.renamed = omtest::simple_attribute(item, version == 1 ? "old_name" : "new_name", OM_type_int);
    if (version == 1) {
        s.gone = omtest::simple_attribute(item, "gone", OM_type_int);
        s.note = omtest::simple_attribute(item, "note", OM_type_string);
        const int variable[] = {-1};
        s.marks = OM_create_attribute(item, "marks", OM_type_int, 1, variable, 0, -1);
    }
    s.qty = omtest::simple_attribute(item, "qty", version == 1 ? OM_type_int : OM_type_short);
    s.next = omtest::simple_attribute(item, "next", next_type);
    s.thing = omtest::simple_attribute(item, "thing", OM_type_pointer);
    s.size = omtest::simple_attribute(s.gadget, "size", OM_type_int);
    pin(item, s.count, kCountId);
    pin(item, s.label, kLabelId);
    pin(item, s.price, kPriceId);
    pin(item, s.renamed, kRenamedId);
    if (version == 1) {
        pin(item, s.gone, kGoneId);
        pin(item, s.note, kNoteId);
        pin(item, s.marks, kMarksId);
    }
    pin(item, s.qty, kQtyId);
    pin(item, s.next, kNextId);
    pin(item, s.thing, kThingId);
    pin(s.gadget, s.size, kSizeId);
    if (version == 2) {
        s.special = OM_create_class(s.schema, s.item, "special_item");
        OM_force_set_object_id(OM_class_index[s.special], kSpecialId);
    }
    return s;
}

class SchemaFiles : public ::testing::Test {
protected:
    std::string dir, data;
    Shop shop;
    int dm = 0;

    /* The child saves "shop" version 1 as dir/shop_1.om_sch and two items and a gadget as data
       (format 7) and as data6 (format 6): item 0 -> item 1 forward, item 1 -> item 0 backward,
       both items' thing is the gadget; out_of_range.om has item 1's qty beyond a short. */
    void write_version_1()
    {
        dir = kvtest::make_dir("v1");
        data = dir + "/data.om";
        const std::string transmit = dir + "/shop_1.om_sch";
        const std::string data_path = data;
        const std::string dir_path = dir;
        in_child([&] {
            Shop s = make_shop(1);
            if (OM_write_file(s.schema, transmit.c_str(), 0x1) != 0)
                KV_RAISE(1, "schema not saved");
            TAG_file_t *file = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "shop data");
            OM_root_object_s *root = OM_create_root_object(nullptr, file);
            void *items[2];
            for (int i = 0; i < 2; ++i) {
                items[i] = omscene::make_tagged(s.item, root);
                const ItemValues &v = kItems[i];
                OM_set_int(items[i], s.count, v.count);
                OM_set_string(items[i], s.label, v.label);
                omscene::put<double>(items[i], s.item, s.price, v.price);
                OM_set_int(items[i], s.renamed, v.renamed);
                OM_set_int(items[i], s.gone, v.gone);
                OM_set_string(items[i], s.note, "dropped in version 2");
                const int marks[] = {i, -i, 1000 * i};
                OM_set_array_length(items[i], s.marks, 3, 0, nullptr);
                OM_set_ints(items[i], s.marks, 0, 3, marks);
                OM_set_int(items[i], s.qty, v.qty);
            }
            void *gadget = omscene::make_tagged(s.gadget, root);
            OM_set_int(gadget, s.size, kGadgetSize);
            OM_set_pointer(items[0], s.next, items[1]);
            OM_set_pointer(items[1], s.next, items[0]);
            OM_set_pointer(items[0], s.thing, gadget);
            OM_set_pointer(items[1], s.thing, gadget);
            OM_set_file_head(root, items[0]);
            if (OM_write_file(items[0], data_path.c_str(), 0x1) != 0 ||
                OM_write_file(items[0], (data_path + "6").c_str(), 0x1 | 0x10) != 0)
                KV_RAISE(1, "data not saved");
            OM_set_int(items[1], s.qty, kTooBig);
            if (OM_write_file(items[0], (dir_path + "/out_of_range.om").c_str(), 0x1) != 0)
                KV_RAISE(1, "data not saved");
        });
    }

    void SetUp() override
    {
        SYS_init_basics();
        write_version_1();
        const auto r = raised([] { OM_init_module(); });
        ASSERT_EQ(r.code, 0) << r.message;
        dm = OM_ask_tag_data_manager_id();
    }

    void start_version_2()
    {
        shop = make_shop(2);
        OM_declare_class_moved("shop", 1, "gadget", "shop", 2, "widget", 0, nullptr);
    }

    TAG_file_t *fresh_file(const char *name)
    {
        TAG_file_t *f = TAG_create_file(TAG_dm_index_t(dm), name);
        TAG_set_load_state_of_file_id(f, 2);
        return f;
    }

    static void expect_world_clean()
    {
        EXPECT_EQ(raised([] { OM_check_world(); }).code, 0);
        EXPECT_EQ(raised([] { TAG_validate_world(0); }).code, 0);
    }
};

/* Without class initialisation the schema read serves conversion: under schema evolution, in
   the schema table beside the current version, which stays current; its classes are not
   current classes. The caller's list of recorded schemas is left as it was. */
TEST_F(SchemaFiles, SchemaFileReadForConversionLeavesTheCurrentVersionCurrent)
{
    start_version_2();
    auto **mine = static_cast<OM_schema_t **>(SM_alloc(int(sizeof(OM_schema_t *))));
    mine[0] = shop.schema;
    OM_schema_t *read = nullptr;
    const auto r = raised([&] {
        read = OM_read_schema_file(OM__ask_file_id_of_schema("shop", 1), (dir + "/shop_1.om_sch").c_str(), 0, 1, mine);
    });
    ASSERT_EQ(r.code, 0) << r.message;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->version, 1);
    EXPECT_STREQ(read->name->chars(), "shop");
    EXPECT_EQ(read->doing_schema_evolution, 1);
    EXPECT_EQ(OM_lookup_schema("shop", 1), read);
    EXPECT_EQ(OM_lookup_current_schema("shop"), shop.schema);
    EXPECT_EQ(OM_lookup_class("item"), shop.item);
    EXPECT_EQ(mine[0], shop.schema);
    SM_free(mine);
    /* A file already loaded whole is not read again. */
    EXPECT_EQ(OM_read_schema_file(OM__ask_file_id_of_schema("shop", 1), (dir + "/shop_1.om_sch").c_str(), 0, 0, nullptr),
              nullptr);
}

/* With class initialisation, in a process without "shop", the file's classes become current
   classes whose objects can be made and set. */
TEST_F(SchemaFiles, SchemaFileReadWithClassInitialisationGivesCurrentClasses)
{
    OM_schema_t *read = nullptr;
    const auto r = raised([&] {
        read = OM_read_schema_file(OM__ask_file_id_of_schema("shop", 1), (dir + "/shop_1.om_sch").c_str(), 1, 0, nullptr);
    });
    ASSERT_EQ(r.code, 0) << r.message;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->doing_schema_evolution, 0);
    EXPECT_EQ(OM_lookup_current_schema("shop"), read);
    const int item = OM_lookup_class("item");
    ASSERT_GT(item, 0);
    const int gone = OM_lookup_attribute("gone");
    ASSERT_GT(gone, 0);
    void *o = OM_create_object(item);
    OM_set_int(o, gone, 77);
    EXPECT_EQ(OM_ask_int(o, gone), 77);
    EXPECT_EQ(OM_ask_object_id_of_attribute(item, gone), kGoneId);
    expect_world_clean();
}

/* The conversion module finds transmit files in the special directory first, then in the
   default one, reads them through the schema-file reader and logs each read. */
TEST_F(SchemaFiles, TransmitFilesAreFoundInTheSpecialAndTheDefaultDirectory)
{
    start_version_2();
    const std::string empty = kvtest::make_dir("empty");
    struct Case {
        const char *what;
        std::string special, fallback;
    } cases[] = {{"default directory", empty, dir}, {"special directory", dir, empty}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        /* The directories can be set only while no comparison exists: each case in a child. */
        in_child([&] {
            CONV_set_special_schema_dir(c.special.c_str());
            CONV_set_schema_directory(c.fallback.c_str());
            OM_schema_t *s = CONV_read_old_schema("shop", 1);
            if (!s || s->version != 1 || !s->doing_schema_evolution)
                KV_RAISE(1, "no old schema read");
            const std::string line = "  Read in schema transmit file \"" + dir + "/shop_1.om_sch\"";
            if (kvtest::system_log().find(line) == std::string::npos)
                KV_RAISE(1, "no log line");
        }, false);
    }
}

/* A transmit file that ends early is rolled back over all three undo mechanisms: no schema, no
   tags in its TAG file, no pending schema pair, a log line; the good file reads afterwards. */
TEST_F(SchemaFiles, ABadTransmitFileIsRolledBackWhole)
{
    start_version_2();
    const std::string bad_dir = kvtest::make_dir("bad");
    const std::string good = kvtest::read_file(dir + "/shop_1.om_sch");
    kvtest::write_file(bad_dir + "/shop_1.om_sch", good.substr(0, good.size() / 2));
    CONV_set_special_schema_dir(bad_dir.c_str());
    CONV_set_schema_directory(dir.c_str());
    TAG_file_t *file = OM__ask_file_id_of_schema("shop", 1);
    const uint32_t tags_before = TAG_ask_num_tags_in_file(file);
    const int load_state = TAG_ask_load_state_of_file_id(file);

    const auto r = raised([] { CONV_read_old_schema("shop", 1); });
    EXPECT_EQ(r.code, 580066) << r.message;
    EXPECT_EQ(OM_lookup_schema("shop", 1), nullptr);
    EXPECT_EQ(TAG_ask_num_tags_in_file(file), tags_before);
    EXPECT_EQ(TAG_ask_load_state_of_file_id(file), load_state);
    EXPECT_FALSE(CONV__comparisons_exist());
    EXPECT_NE(kvtest::system_log().find("  Failed to read in schema transmit file \"" + bad_dir + "/shop_1.om_sch\""),
              std::string::npos);
    expect_world_clean();

    CONV_set_special_schema_dir(nullptr);
    OM_schema_t *s = nullptr;
    const auto again = raised([&] { s = CONV_read_old_schema("shop", 1); });
    ASSERT_EQ(again.code, 0) << again.message;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->version, 1);
}

/* Schema convertors registered for "shop" up to version 1 see the objects once. */
struct ConvertorLog {
    static inline int calls = 0;
    static inline int objects = 0;
    static void seen(OM_root_object_s *, int count, void **) { ++calls, objects = count; }
};

/* The data file of version 1 read under version 2, in format 7 and in format 6: the class table
   resolves through the transmit file, and every value arrives where version 2 keeps it,
   converted. The schema convertor runs once per load. */
TEST_F(SchemaFiles, AFileOfVersion1ReadsUnderVersion2WithItsValuesConverted)
{
    start_version_2();
    CONV_set_schema_directory(dir.c_str());
    CONV_register_schema_convertor("shop", 1, ConvertorLog::seen);
    const struct {
        const char *what;
        std::string path;
    } files[] = {{"format 7", data}, {"format 6", data + "6"}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.what);
        ConvertorLog::calls = 0;
        void *r0 = nullptr;
        const auto r = raised([&] { r0 = OM_read_file(fresh_file(f.what), f.path.c_str()); });
        ASSERT_EQ(r.code, 0) << r.message;
        ASSERT_NE(r0, nullptr);
        void *r1 = OM_ask_pointer(r0, shop.next);
        ASSERT_NE(r1, nullptr);
        EXPECT_EQ(OM_ask_pointer(r1, shop.next), r0);
        void *read[] = {r0, r1};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const ItemValues &v = kItems[i];
            EXPECT_EQ(static_cast<OM_object_t *>(read[i])->isa, shop.item);
            EXPECT_EQ(OM_ask_int(read[i], shop.count), v.count);
            EXPECT_STREQ(OM_ask_string(read[i], shop.label), v.label);
            EXPECT_EQ(get<double>(read[i], shop.item, shop.price), v.price);
            EXPECT_EQ(OM_ask_int(read[i], shop.renamed), v.renamed);
            EXPECT_EQ(get<int16_t>(read[i], shop.item, shop.qty), int16_t(v.qty));
        }
        void *gadget = OM_ask_pointer(r0, shop.thing);
        ASSERT_NE(gadget, nullptr);
        EXPECT_EQ(static_cast<OM_object_t *>(gadget)->isa, shop.gadget) << "moved to widget";
        EXPECT_EQ(OM_ask_pointer(r1, shop.thing), gadget);
        EXPECT_EQ(OM_ask_int(gadget, shop.size), kGadgetSize);
        EXPECT_EQ(ConvertorLog::calls, 1);
        EXPECT_EQ(ConvertorLog::objects, 4) << "root, two items, gadget";
    }
    EXPECT_EQ(OM_lookup_current_schema("shop"), shop.schema);
    expect_world_clean();
}

/* The version adjuster answers before the version-0 rule: a file whose "shop" classes it sends
   to version 0 is read as version 1 (with the message) and converted as such. */
int shop_to_0(const char *schema, int version) { return std::strcmp(schema, "shop") == 0 ? 0 : version; }

TEST_F(SchemaFiles, TheVersionAdjusterChoosesTheVersionConvertedFrom)
{
    start_version_2();
    CONV_set_schema_directory(dir.c_str());
    OM_register_schema_version_adjuster(shop_to_0);
    testing::internal::CaptureStdout();
    void *r0 = nullptr;
    const auto r = raised([&] { r0 = OM_read_file(fresh_file("adjusted"), data.c_str()); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.code, 0) << r.message;
    EXPECT_NE(out.find("Mapping version of schema \"shop\" to be 1 (instead of 0)"), std::string::npos) << out;
    EXPECT_EQ(OM_ask_int(r0, shop.renamed), kItems[0].renamed);
    EXPECT_EQ(get<int16_t>(r0, shop.item, shop.qty), int16_t(kItems[0].qty));
}

/* A value beyond the receiving type fails the read with the converter's error; going back to
   the caller's marks takes away the objects, the tags and the old schema read on the way. */
TEST_F(SchemaFiles, AValueOutOfRangeFailsTheReadAndTheCallersMarksTakeItBack)
{
    start_version_2();
    CONV_set_schema_directory(dir.c_str());
    TAG_file_t *file = fresh_file("out of range");
    const UNDO_markpoint markpoint = UNDO_set_markpoint();
    const int mark = OM_place_undo_mark();
    const UNDO_markpoint tags = TAG_place_undo_mark(TAG_dm_index_t(dm));
    const auto r = raised([&] { OM_read_file(file, (dir + "/out_of_range.om").c_str()); });
    EXPECT_EQ(r.code, 780006);
    EXPECT_EQ(r.message, "int value " + std::to_string(kTooBig) + " is outside short range");
    EXPECT_EQ(TAG_ask_load_state_of_file_id(file), 2);
    ASSERT_TRUE(OM_undo(mark));
    (void)tags;
    EXPECT_EQ(UNDO_to_markpoint(markpoint, nullptr, nullptr), 0);
    EXPECT_EQ(OM_lookup_schema("shop", 1), nullptr);
    EXPECT_EQ(TAG_ask_num_tags_in_file(file), 0u);
    expect_world_clean();
    /* The good file reads afterwards. */
    void *r0 = nullptr;
    const auto again = raised([&] { r0 = OM_read_file(fresh_file("after"), data.c_str()); });
    ASSERT_EQ(again.code, 0) << again.message;
    EXPECT_EQ(OM_ask_int(r0, shop.count), kItems[0].count);
}

/* A change-object-class function at load: an item with a count above 10 becomes a
   special_item, keeping its values, its tag and the references to it, forward and backward. A
   class that is not a subclass is refused at every checking level. */
int to_special(void *object)
{
    const int special = OM_lookup_class("special_item");
    return OM_ask_int(object, OM_lookup_attribute("count")) > 10 ? special : static_cast<OM_object_t *>(object)->isa;
}
int to_widget(void *) { return OM_lookup_class("widget"); }

TEST_F(SchemaFiles, AChangeOfClassAtLoadKeepsValuesAndReferences)
{
    start_version_2();
    CONV_set_schema_directory(dir.c_str());
    OM_register_change_obj_class_fn("shop", 1, "item", to_special);
    void *r0 = nullptr;
    const auto r = raised([&] { r0 = OM_read_file(fresh_file("changed"), data.c_str()); });
    ASSERT_EQ(r.code, 0) << r.message;
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(static_cast<OM_object_t *>(r0)->isa, shop.item);
    void *r1 = OM_ask_pointer(r0, shop.next);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(static_cast<OM_object_t *>(r1)->isa, shop.special);
    EXPECT_EQ(OM_ask_pointer(r1, shop.next), r0);
    EXPECT_EQ(OM_ask_int(r1, shop.count), kItems[1].count);
    EXPECT_STREQ(OM_ask_string(r1, shop.label), kItems[1].label);
    EXPECT_EQ(get<int16_t>(r1, shop.item, shop.qty), int16_t(kItems[1].qty));
    EXPECT_EQ(TAG_ask_pointer_of_tag(OM_ask_object_tag(r1)), r1);
    expect_world_clean();
}

TEST_F(SchemaFiles, AChangeOfClassToAClassOutsideTheOldOneIsRefused)
{
    start_version_2();
    CONV_set_schema_directory(dir.c_str());
    OM_register_change_obj_class_fn("shop", 1, "item", to_widget);
    const auto r = raised([&] { OM_read_file(fresh_file("refused"), data.c_str()); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_NE(r.message.find("Assertion failed: OM_is_subclass(OM_ask_object_class(new_object), "
                             "OM_ask_object_class(old_object))"),
              std::string::npos)
        << r.message;
}

} // namespace

namespace {

/* Conversions the reader does not do end the read with their own error. Each case builds its
   version 2 in a child of this process, which has no "shop" yet. */
TEST_F(SchemaFiles, ConversionsTheReaderDoesNotDoAreRefused)
{
    const struct {
        const char *what;
        int label_type, next_type, price_type;
        int code;
        const char *message;
    } cases[] = {
        {"string to int", OM_type_int, OM_type_pointer, OM_type_double, 580113, "Can not convert strings yet"},
        {"pointer to tag", OM_type_string, OM_type_tag, OM_type_double, 580113, "Cannot convert pointers yet"},
        {"double to date", OM_type_string, OM_type_pointer, OM_type_date, 780008, "Invalid conversion"},
    };
    const std::string data_path = data, dir_path = dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        in_child(
            [&] {
                make_shop(2, c.label_type, c.next_type, c.price_type);
                OM_declare_class_moved("shop", 1, "gadget", "shop", 2, "widget", 0, nullptr);
                CONV_set_schema_directory(dir_path.c_str());
                TAG_file_t *f = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "refused");
                TAG_set_load_state_of_file_id(f, 2);
                const auto r = raised([&] { OM_read_file(f, data_path.c_str()); });
                if (r.code != c.code || r.message != c.message)
                    KV_RAISE(1, "got %d %s", r.code, r.message.c_str());
                if (TAG_ask_load_state_of_file_id(f) != 2)
                    KV_RAISE(1, "load state not given back");
            },
            false);
    }
}

} // namespace

namespace {

/* Two schema versions that derive classes from each other: in version 1, beta's "b_mid"
   derives from alpha's "a_base" and alpha's "a_top" from "b_mid". Reading alpha 1 needs beta 1
   for a_top's superclass, and beta 1 needs alpha 1, whose transmit file is being read then: the
   handle of a_base takes the class object that alpha's read has already made in alpha's TAG file.
   A handle of a class whose schema file has not given it yet becomes an inter-file stub there. */
struct Mutual {
    int a_base = 0, b_mid = 0, a_top = 0;
};

Mutual make_mutual(int version)
{
    Mutual m;
    OM_schema_t *alpha = OM_create_schema("alpha", version);
    OM_schema_t *beta = OM_create_schema("beta", version);
    m.a_base = OM_create_class(alpha, OM_tagged_object_c, "a_base");
    m.b_mid = OM_create_class(beta, m.a_base, "b_mid");
    m.a_top = OM_create_class(alpha, m.b_mid, "a_top");
    OM_force_set_object_id(OM_class_index[m.a_base], 6001);
    OM_force_set_object_id(OM_class_index[m.b_mid], 6002);
    OM_force_set_object_id(OM_class_index[m.a_top], 6003);
    omtest::simple_attribute(m.a_base, "base_value", OM_type_int);
    return m;
}

OM_class_t *superclass_of(OM_class_t *c)
{
    return c && c->superclass_links ? c->superclass_links->superclass : nullptr;
}

TEST_F(SchemaFiles, SchemaVersionsThatDeriveFromEachOtherReadThroughTheSchemasTagFile)
{
    const std::string mutual = kvtest::make_dir("mutual");
    in_child([&] {
        make_mutual(1);
        OM_schema_t *alpha = OM_lookup_schema("alpha", 1);
        OM_schema_t *beta = OM_lookup_schema("beta", 1);
        /* Each file names the other's classes by their tags: alpha again once beta has its tags. */
        const std::string a = mutual + "/alpha_1.om_sch", b = mutual + "/beta_1.om_sch";
        if (OM_write_file(alpha, a.c_str(), 0x1) != 0 || OM_write_file(beta, b.c_str(), 0x1) != 0 ||
            OM_write_file(alpha, a.c_str(), 0x1) != 0)
            KV_RAISE(1, "schemas not saved");
    });
    make_mutual(2);
    CONV_set_schema_directory(mutual.c_str());
    OM_schema_t *alpha = nullptr;
    const auto r = raised([&] { alpha = CONV_read_old_schema("alpha", 1); });
    ASSERT_EQ(r.code, 0) << r.message;
    ASSERT_NE(alpha, nullptr);
    OM_schema_t *beta = OM_lookup_schema("beta", 1);
    ASSERT_NE(beta, nullptr);
    OM_class_t *a_base = OM_find_class_in_schema(alpha, "a_base");
    OM_class_t *b_mid = OM_find_class_in_schema(beta, "b_mid");
    OM_class_t *a_top = OM_find_class_in_schema(alpha, "a_top");
    ASSERT_TRUE(a_base && b_mid && a_top);
    EXPECT_EQ(superclass_of(b_mid), a_base);
    EXPECT_EQ(superclass_of(a_top), b_mid);
    EXPECT_FALSE(OM_is_stub(superclass_of(b_mid)));
    EXPECT_EQ(OM_lookup_current_schema("alpha"), OM_lookup_schema("alpha", 2));
    expect_world_clean();
}

/* Beta's file names a class of alpha 1 that alpha's file no longer holds (a_gone, deleted with
   beta's b_gone before alpha was saved again). Reading alpha 1 reads beta 1 inside it; beta's
   handle of a_gone finds no schema (alpha's is being read) and no object under its tag in
   alpha's TAG file: b_gone's superclass becomes a new inter-file stub there, the tag pointing
   to it with version 0. */
TEST_F(SchemaFiles, AClassHandleWhoseTagPointsNowhereGivesAStubInTheSchemasTagFile)
{
    const std::string mutual = kvtest::make_dir("mutual_gone");
    constexpr uint32_t kGoneId = 6009;
    in_child([&] {
        make_mutual(1);
        OM_schema_t *alpha = OM_lookup_schema("alpha", 1);
        OM_schema_t *beta = OM_lookup_schema("beta", 1);
        const int a_gone = OM_create_class(alpha, OM_tagged_object_c, "a_gone");
        OM_force_set_object_id(OM_class_index[a_gone], kGoneId);
        const int b_gone = OM_create_class(beta, a_gone, "b_gone");
        OM_force_set_object_id(OM_class_index[b_gone], 6010);
        const std::string a = mutual + "/alpha_1.om_sch", b = mutual + "/beta_1.om_sch";
        if (OM_write_file(alpha, a.c_str(), 0x1) != 0 || OM_write_file(beta, b.c_str(), 0x1) != 0)
            KV_RAISE(1, "schemas not saved");
        OM_delete_class(b_gone);
        OM_delete_class(a_gone);
        if (OM_write_file(alpha, a.c_str(), 0x1) != 0)
            KV_RAISE(1, "alpha not saved again");
    });
    make_mutual(2);
    CONV_set_schema_directory(mutual.c_str());
    OM_schema_t *alpha = nullptr;
    testing::internal::CaptureStdout();
    const auto r = raised([&] { alpha = CONV_read_old_schema("alpha", 1); });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(r.code, 0) << r.message << out;
    ASSERT_NE(alpha, nullptr);
    OM_schema_t *beta = OM_lookup_schema("beta", 1);
    ASSERT_NE(beta, nullptr);
    OM_class_t *b_gone = OM_find_class_in_schema(beta, "b_gone");
    ASSERT_NE(b_gone, nullptr);
    EXPECT_EQ(raised([&] { OM_find_class_in_schema(alpha, "a_gone"); }).code, 580063);
    void *super = superclass_of(b_gone);
    ASSERT_NE(super, nullptr);
    ASSERT_TRUE(OM_is_stub(super));
    const TAG_t tag = OM_ask_object_tag(super);
    EXPECT_EQ(TAG_ask_file_id_of_tag(tag), OM__ask_file_id_of_schema("alpha", 1));
    EXPECT_EQ(TAG_ask_sub_file_id_of_tag(tag), kGoneId);
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag), super);
    EXPECT_EQ(TAG_ask_version_of_tag(tag), 0u);
    /* The other handles of beta's file still find alpha's classes. */
    EXPECT_EQ(superclass_of(OM_find_class_in_schema(beta, "b_mid")), OM_find_class_in_schema(alpha, "a_base"));
    expect_world_clean();
}

} // namespace

namespace {

/* Version 1 of "kit": a box holds a subobject, a value of a filed type (qn_tag), three strings
   and three pointers, an 8-bit string array and an int after all of them. Version 2 drops the
   subobject and the filed value, keeps two strings and two pointers and makes the string array's
   texts UTF-8. */
struct Kit {
    int box = 0, piece = 0;
    int count = 0, part = 0, code = 0, words = 0, refs = 0, labels = 0, after = 0, weight = 0, name = 0;
};

Kit make_kit(int version, bool with_piece = true)
{
    Kit k;
    OM_schema_t *schema = OM_create_schema("kit", version);
    k.box = OM_create_class(schema, OM_tagged_object_c, "box");
    OM_force_set_object_id(OM_class_index[k.box], 7001);
    const int fixed[] = {version == 1 ? 3 : 2}, variable[] = {-1};
    k.count = omtest::simple_attribute(k.box, "count", OM_type_int);
    pin(k.box, k.count, 7101);
    if (version == 1) {
        k.piece = OM_create_class(schema, OM_subobject_c, "piece");
        k.part = omtest::simple_attribute(k.box, "part", OM_type_pointer, OM_prop_subobject, k.piece);
        k.code = omtest::simple_attribute(k.box, "code", OM_type_qn_tag);
        pin(k.box, k.part, 7102);
        pin(k.box, k.code, 7103);
    }
    k.words = OM_create_attribute(k.box, "words", OM_type_string, 1, fixed, 0, -1);
    k.refs = OM_create_attribute(k.box, "refs", OM_type_pointer, 1, fixed, 0, -1);
    k.labels = OM_create_attribute(k.box, "labels", OM_type_string, 1, variable, version == 1 ? 0 : OM_prop_utf8, -1);
    k.after = omtest::simple_attribute(k.box, "after", OM_type_int);
    pin(k.box, k.words, 7104);
    pin(k.box, k.refs, 7105);
    pin(k.box, k.labels, 7106);
    pin(k.box, k.after, 7107);
    if (with_piece) {
        if (!k.piece)
            k.piece = OM_create_class(schema, OM_subobject_c, "piece");
        OM_force_set_object_id(OM_class_index[k.piece], 7002);
        k.weight = omtest::simple_attribute(k.piece, "weight", OM_type_int);
        k.name = omtest::simple_attribute(k.piece, "name", OM_type_string);
        pin(k.piece, k.weight, 7201);
        pin(k.piece, k.name, 7202);
    }
    return k;
}

/* A qn_tag value takes 4 bytes in memory; its filing functions write an int32 and an int16. */
struct Qn {
    int16_t tag;
    int16_t part;
};
struct QnLog {
    static inline int dropped = 0;
};
int qn_to_file(void *value, OM_filing_write_fn_t write, void *context)
{
    auto *q = static_cast<Qn *>(value);
    const int32_t tag = q->tag;
    write(context, OM_type_int, &tag);
    write(context, OM_type_short, &q->part);
    return 0;
}
int qn_from_file(void *object, int offset, void *value, OM_filing_read_fn_t read, void *context)
{
    auto *q = static_cast<Qn *>(value);
    int32_t tag = 0;
    read(context, OM_type_int, &tag);
    q->tag = int16_t(tag);
    read(context, OM_type_short, &q->part);
    if (!object && offset < 0)
        ++QnLog::dropped;
    return 0;
}
char *marked(OM_root_object_s *, const char *text)
{
    const std::string s = std::string("u:") + text;
    auto *copy = static_cast<char *>(SM_alloc(int(s.size() + 1)));
    std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

constexpr int kBoxCount[] = {7, 8}, kBoxAfter[] = {99, 100};
const char *const kWords[2][3] = {{"a", "b", "c"}, {"d", "e", "f"}};

/* The kit file of version 1 read under version 2: what version 2 dropped is passed over
   (subobject data, the filed value: each read and dropped), the shortened arrays keep their
   first elements, the 8-bit texts of the string array arrive through the string conversion as
   a UTF-8 string array, and the int after all of them is right. */
TEST_F(SchemaFiles, DroppedSubobjectsFiledValuesAndShortenedArraysArePassedOver)
{
    const std::string kit_dir = kvtest::make_dir("kit");
    const std::string kit_file = kit_dir + "/boxes.om";
    in_child([&] {
        OM_set_filing_fns_of_type(OM_type_qn_tag, qn_to_file, qn_from_file);
        const Kit k = make_kit(1);
        if (OM_write_file(OM_lookup_schema("kit", 1), (kit_dir + "/kit_1.om_sch").c_str(), 0x1) != 0)
            KV_RAISE(1, "schema not saved");
        OM_root_object_s *root = OM_create_root_object(nullptr, omtest::om_file("kit data"));
        void *boxes[2];
        for (void *&b : boxes)
            b = omscene::make_tagged(k.box, root);
        for (int i = 0; i < 2; ++i) {
            OM_set_int(boxes[i], k.count, kBoxCount[i]);
            OM_set_int(boxes[i], k.after, kBoxAfter[i]);
            OM_set_strings(boxes[i], k.words, 0, 3, kWords[i]);
            omscene::put<Qn>(boxes[i], k.box, k.code, Qn{int16_t(1000 + i), int16_t(-i)});
            void *refs[] = {boxes[1 - i], boxes[i], boxes[1 - i]};
            for (int j = 0; j < 3; ++j)
                omscene::put<void *>(boxes[i], k.box, k.refs, refs[j], j);
        }
        void *piece = OM_create_object(k.piece);
        OM_set_int(piece, k.weight, 3);
        OM_set_string(piece, k.name, "inside");
        omscene::put<void *>(piece, k.piece, ATT_subobject_owner, boxes[0]);
        omscene::put<void *>(boxes[0], k.box, k.part, piece);
        const char *labels[] = {"x", "yz"};
        OM_set_array_length(boxes[0], k.labels, 2, 0, nullptr);
        OM_set_strings(boxes[0], k.labels, 0, 2, labels);
        OM_set_file_head(root, boxes[0]);
        for (int compact : {0, 1})
            if (OM_write_file(boxes[0], (kit_file + std::to_string(compact)).c_str(), 0x1 | (compact ? 0x4 : 0)) != 0)
                KV_RAISE(1, "data not saved");
    });
    /* A version 2 that dropped the subobject's class as well passes over its data through the
       class of version 1. */
    const std::string plain = kit_file + "0";
    in_child(
        [&] {
            OM_set_filing_fns_of_type(OM_type_qn_tag, qn_to_file, qn_from_file);
            OM_set_string_conversion_fn(marked);
            const Kit k2 = make_kit(2, false);
            CONV_set_schema_directory(kit_dir.c_str());
            TAG_file_t *f = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "no piece");
            TAG_set_load_state_of_file_id(f, 2);
            void *b0 = OM_read_file(f, plain.c_str());
            if (!b0 || OM_ask_int(b0, k2.count) != kBoxCount[0] || OM_ask_int(b0, k2.after) != kBoxAfter[0])
                KV_RAISE(1, "box not read right");
        },
        false);
    OM_set_filing_fns_of_type(OM_type_qn_tag, qn_to_file, qn_from_file);
    OM_set_string_conversion_fn(marked);
    const Kit k = make_kit(2);
    CONV_set_schema_directory(kit_dir.c_str());
    for (int compact : {0, 1}) {
        SCOPED_TRACE(compact ? "compact" : "plain");
        QnLog::dropped = 0;
        void *b0 = nullptr;
        const auto r = raised([&] {
            b0 = OM_read_file(fresh_file(compact ? "kit compact" : "kit plain"), (kit_file + std::to_string(compact)).c_str());
        });
        ASSERT_EQ(r.code, 0) << r.message;
        ASSERT_NE(b0, nullptr);
        void *b1 = get<void *>(b0, k.box, k.refs, 0);
        ASSERT_NE(b1, nullptr);
        void *boxes[] = {b0, b1};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(OM_ask_int(boxes[i], k.count), kBoxCount[i]);
            EXPECT_EQ(OM_ask_int(boxes[i], k.after), kBoxAfter[i]);
            for (int j = 0; j < 2; ++j) {
                auto *s = get<OM_string_t *>(boxes[i], k.box, k.words, j);
                ASSERT_NE(s, nullptr);
                EXPECT_STREQ(s->chars(), kWords[i][j]);
            }
            EXPECT_EQ(get<void *>(boxes[i], k.box, k.refs, 0), boxes[1 - i]);
            EXPECT_EQ(get<void *>(boxes[i], k.box, k.refs, 1), boxes[i]);
        }
        EXPECT_EQ(QnLog::dropped, 2);
        void *labels = get<void *>(b0, k.box, k.labels);
        ASSERT_NE(labels, nullptr);
        ASSERT_EQ(static_cast<OM_object_t *>(labels)->isa, OM_utf8_string_vla_c);
        const OM_attribute_t *values = OM_class_index[OM_utf8_string_vla_c]->variable_attribute;
        const char *expected[] = {"u:x", "u:yz"};
        ASSERT_EQ(static_cast<OM_pointer_vla_t *>(labels)->number_of_elements, 2);
        for (int j = 0; j < 2; ++j) {
            void *u;
            std::memcpy(&u, static_cast<char *>(labels) + values->offset + j * values->size, sizeof u);
            ASSERT_NE(u, nullptr);
            EXPECT_STREQ(static_cast<const char *>(u) + 10, expected[j]);
        }
        EXPECT_EQ(get<void *>(b1, k.box, k.labels), nullptr);
    }
    expect_world_clean();
}

} // namespace
