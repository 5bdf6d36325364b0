// The booted object manager: the start-up, the meta schema as one table over every class and
// attribute, objects and their identity, schemas and root objects, and the operations of
// classes, typed access, arrays, sets and strings on the real world that the boot builds.
//
// Every test boots in its own process (OM_init_module); the expected meta schema below is
// written out from the schema's definition, not read from the code that builds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_object_internal.h"
#include "objects/core/om_set_internal.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;

constexpr int kInternalError = 65;

/* ---- the meta schema as defined ---------------------------------------------------------------- */

struct ClassRow {
    const char *name;
    int runtime_id;
    uint32_t class_number;
    const char *superclass; /* "" for none */
    int properties;
};

const ClassRow kClasses[] = {
    {"OM_empty", 1, 1, "", 0x1},
    {"OM_object", 2, 2, "OM_empty", 0x1},
    {"OM_methodic_object", 3, 255, "OM_object", 0x1},
    {"OM_subobject", 4, 253, "OM_methodic_object", 0x201},
    {"OM_storable_object", 5, 3, "OM_methodic_object", 0x1},
    {"OM_class_link", 6, 4, "OM_storable_object", 0},
    {"OM_tagged_object", 7, 5, "OM_storable_object", 0x1},
    {"OM_versioned_object", 8, 196, "OM_tagged_object", 0x1},
    {"OM_class", 9, 6, "OM_tagged_object", 0},
    {"OM_variable_object", 10, 7, "OM_object", 0},
    {"OM_vla", 11, 142, "OM_variable_object", 0},
    {"OM_reference_vla", 12, 256, "OM_vla", 0},
    {"OM_string", 13, 8, "OM_variable_object", 0},
    {"OM_utf8_string", 14, 269, "OM_variable_object", 0},
    {"OM_attribute", 15, 9, "OM_tagged_object", 0},
    {"OM_pointer_vla", 16, 53, "OM_reference_vla", 0},
    {"OM_int_vla", 17, 51, "OM_vla", 0},
    {"OM_attribute_data", 18, 49, "OM_vla", 0},
    {"OM_attribute_level_index", 19, 47, "OM_vla", 0},
    {"OM_world", 20, 69, "OM_object", 0},
    {"OM_schema", 21, 75, "OM_tagged_object", 0},
    {"OM_root_object", 22, 55, "OM_tagged_object", 0},
    {"OM_set", 23, 160, "OM_tagged_object", 0},
    {"OM_2hash_set", 24, 170, "OM_set", 0},
    {"OM_b2tree_node", 25, 180, "OM_storable_object", 0},
    {"OM_b2tree_set", 26, 190, "OM_set", 0},
    {"OM_save_audit_trail_entry", 27, 200, "OM_subobject", 0x200},
    {"OM_save_audit_trail", 28, 201, "OM_subobject", 0x200},
    {"OM_stub", 29, 214, "OM_tagged_object", 0},
    {"OM_stub_reference", 30, 213, "OM_object", 0},
    {"OM_tombstone", 31, 252, "OM_tagged_object", 0},
    {"OM_double_vla", 32, 66, "OM_vla", 0},
    {"OM_logical_vla", 33, 137, "OM_vla", 0},
    {"OM_char_vla", 34, 113, "OM_vla", 0},
    {"OM_short_vla", 35, 115, "OM_vla", 0},
    {"OM_float_vla", 36, 117, "OM_vla", 0},
    {"OM_byte_vla", 37, 119, "OM_vla", 0},
    {"OM_date_vla", 38, 121, "OM_vla", 0},
    {"OM_tag_vla", 39, 123, "OM_reference_vla", 0},
    {"OM_string_vla", 40, 129, "OM_vla", 0},
    {"OM_utf8_string_vla", 41, 273, "OM_vla", 0},
    {"OM_function_vla", 42, 131, "OM_vla", 0},
    {"OM_untyped_pointer_vla", 43, 133, "OM_vla", 0},
    {"OM_qn_tag_vla", 44, 194, "OM_vla", 0},
    {"OM_file_history", 45, 231, "OM_object", 0},
    {"OM_oset", 46, 247, "OM_subobject", 0x200},
    {"OM_constrained_attribute", 47, 95, "OM_attribute", 0},
    {"OM_value", 48, 96, "OM_storable_object", 0x1},
    {"OM_string_value", 49, 97, "OM_value", 0},
    {"OM_date_value", 50, 98, "OM_value", 0},
    {"OM_logical_value", 51, 99, "OM_value", 0},
    {"OM_char_value", 52, 100, "OM_value", 0},
    {"OM_int_value", 53, 101, "OM_value", 0},
    {"OM_real_value", 54, 102, "OM_value", 0},
};

enum Form { kOne, kOwnArray, kVariable };

struct AttributeRow {
    const char *class_name;
    const char *name;
    int type;
    Form form;
    int properties;
    const char *points_to; /* "" for none */
    uint32_t object_id;
};

const AttributeRow kAttributes[] = {
    {"OM_object", "isa", OM_type_short, kOne, 0x1, "", 10},
    {"OM_object", "om_flags", OM_type_short, kOne, 0x1, "", 11},
    {"OM_methodic_object", "om_method_descriptor", OM_type_descriptor, kOne, 0x1, "", 254},
    {"OM_subobject", "subobject_owner", OM_type_pointer, kOne, 0x1, "OM_object", 258},
    {"OM_storable_object", "root_object", OM_type_pointer, kOne, 0x1, "OM_root_object", 12},
    {"OM_storable_object", "save_label", OM_type_int, kOne, 0x1, "", 13},
    {"OM_tagged_object", "tag", OM_type_tag, kOne, 0, "", 15},
    {"OM_versioned_object", "major_version", OM_type_short, kOne, 0, "", 197},
    {"OM_versioned_object", "minor_version", OM_type_short, kOne, 0, "", 198},
    {"OM_class", "next_class_in_schema", OM_type_pointer, kOne, 0, "OM_class", 16},
    {"OM_class", "vla_class", OM_type_pointer, kOne, 0, "OM_class", 150},
    {"OM_class", "superclass_links", OM_type_pointer, kOne, 0x2000000, "OM_class_link", 17},
    {"OM_class", "subclass_links", OM_type_pointer, kOne, 0x2000001, "OM_class_link", 91},
    {"OM_class", "attributes", OM_type_pointer, kOne, 0, "OM_attribute", 18},
    {"OM_class", "variable_attribute", OM_type_pointer, kOne, 0, "OM_attribute", 19},
    {"OM_class", "name", OM_type_string, kOne, 0x20000000, "", 20},
    {"OM_class", "flat_attributes", OM_type_pointer, kOwnArray, 0x2000000, "", 22},
    {"OM_class", "pointer_offsets", OM_type_int, kOwnArray, 0, "", 23},
    {"OM_class", "pointer_properties", OM_type_int, kOwnArray, 0, "", 87},
    {"OM_class", "class_descriptor", OM_type_u_pointer, kOne, 0x1, "", 259},
    {"OM_class", "units_ranges", OM_type_u_pointer, kOne, 0x1, "", 261},
    {"OM_class", "size", OM_type_int, kOne, 0, "", 24},
    {"OM_class", "state", OM_type_int, kOne, 0, "", 25},
    {"OM_class", "id", OM_type_int, kOne, 0x1, "", 26},
    {"OM_class", "level", OM_type_int, kOne, 0x1, "", 27},
    {"OM_class", "index", OM_type_int, kOne, 0x1, "", 28},
    {"OM_class", "properties", OM_type_int, kOne, 0, "", 88},
    {"OM_class", "alignment", OM_type_int, kOne, 0, "", 138},
    {"OM_class_link", "next_superclass_link", OM_type_pointer, kOne, 0x2000000, "OM_class_link", 29},
    {"OM_class_link", "next_subclass_link", OM_type_pointer, kOne, 0x2000001, "OM_class_link", 92},
    {"OM_class_link", "superclass", OM_type_pointer, kOne, 0x2000000, "OM_class", 30},
    {"OM_class_link", "subclass", OM_type_pointer, kOne, 0x2000000, "OM_class", 31},
    {"OM_variable_object", "number_of_elements", OM_type_int, kOne, 0, "", 32},
    {"OM_reference_vla", "reference_vla_owner", OM_type_pointer, kOne, 0x1, "OM_object", 257},
    {"OM_string", "reference_count", OM_type_int, kOne, 0x1, "", 264},
    {"OM_string", "chars", OM_type_char, kVariable, 0, "", 33},
    {"OM_utf8_string", "status", OM_type_char, kOne, 0, "", 270},
    {"OM_utf8_string", "pad", OM_type_char, kOne, 0, "", 271},
    {"OM_utf8_string", "utf8_chars", OM_type_char, kVariable, 0, "", 272},
    {"OM_attribute", "name", OM_type_string, kOne, 0x20000000, "", 34},
    {"OM_attribute", "next_attribute", OM_type_pointer, kOne, 0, "OM_attribute", 36},
    {"OM_attribute", "defining_class", OM_type_pointer, kOne, 0, "OM_class", 37},
    {"OM_attribute", "pointer_classes", OM_type_pointer, kOwnArray, 0x2000000, "", 144},
    {"OM_attribute", "dims", OM_type_int, kOwnArray, 0, "", 39},
    {"OM_attribute", "strides", OM_type_int, kOwnArray, 0, "", 139},
    {"OM_attribute", "size", OM_type_int, kOne, 0, "", 40},
    {"OM_attribute", "length", OM_type_int, kOne, 0, "", 41},
    {"OM_attribute", "type", OM_type_int, kOne, 0, "", 42},
    {"OM_attribute", "id", OM_type_int, kOne, 0x1, "", 43},
    {"OM_attribute", "properties", OM_type_int, kOne, 0, "", 86},
    {"OM_attribute", "offset", OM_type_int, kOne, 0x1, "", 265},
    {"OM_attribute_level_index", "values", OM_type_pointer, kVariable, 0x200, "OM_attribute_data", 48},
    {"OM_attribute_data", "first_index", OM_type_int, kOne, 0, "", 151},
    {"OM_attribute_data", "values", OM_type_pointer, kVariable, 0, "OM_attribute", 50},
    {"OM_int_vla", "values", OM_type_int, kVariable, 0, "", 52},
    {"OM_pointer_vla", "values", OM_type_pointer, kVariable, 0x2000000, "", 54},
    {"OM_root_object", "file_head", OM_type_pointer, kOne, 0, "", 56},
    {"OM_root_object", "name", OM_type_string, kOne, 0, "", 194},
    {"OM_root_object", "world_next", OM_type_pointer, kOne, 0x40000001, "OM_root_object", 82},
    {"OM_root_object", "save_audit", OM_type_pointer, kOne, 0x10000, "OM_save_audit_trail", 210},
    {"OM_root_object", "local_file_stubs", OM_type_pointer, kOne, 0x1, "OM_stub", 225},
    {"OM_root_object", "file_id", OM_type_u_pointer, kOne, 0x1, "", 59},
    {"OM_root_object", "untagged_objects", OM_type_pointer, kOwnArray, 0x1, "OM_object", 226},
    {"OM_root_object", "storable_object_list", OM_type_pointer, kOne, 0x2000001, "OM_storable_object", 230},
    {"OM_root_object", "referenced_save_histories", OM_type_pointer, kOne, 0x1, "OM_set", 232},
    {"OM_root_object", "sorted_entries", OM_type_u_pointer, kOwnArray, 0x1, "", 262},
    {"OM_root_object", "root_object_group", OM_type_pointer, kOne, 0x2000001, "", 267},
    {"OM_root_object", "next_object_id", OM_type_int, kOne, 0, "", 58},
    {"OM_root_object", "status_flags", OM_type_int, kOne, 0x1, "", 227},
    {"OM_root_object", "version", OM_type_short, kOne, 0, "", 199},
    {"OM_root_object", "read_only", OM_type_logical, kOne, 0, "", 200},
    {"OM_root_object", "modified", OM_type_logical, kOne, 0, "", 201},
    {"OM_world", "level_index", OM_type_pointer, kOwnArray, 0, "", 70},
    {"OM_world", "class_index", OM_type_pointer, kOwnArray, 0, "", 71},
    {"OM_world", "class_table", OM_type_pointer, kOne, 0, "OM_2hash_set", 155},
    {"OM_world", "attribute_index", OM_type_pointer, kOwnArray, 0, "", 72},
    {"OM_world", "attribute_table", OM_type_pointer, kOne, 0, "OM_2hash_set", 156},
    {"OM_world", "schema_table", OM_type_pointer, kOne, 0, "OM_set", 76},
    {"OM_world", "root_objects", OM_type_pointer, kOne, 0x2000000, "OM_root_object", 83},
    {"OM_world", "inter_file_stubs", OM_type_pointer, kOne, 0x2000000, "OM_stub", 224},
    {"OM_world", "string_table", OM_type_pointer, kOne, 0, "OM_2hash_set", 266},
    {"OM_world", "max_indices", OM_type_int, kOwnArray, 0, "", 89},
    {"OM_world", "object_counts", OM_type_int, kOwnArray, 0, "", 93},
    {"OM_world", "tombstone", OM_type_pointer, kOne, 0, "OM_tombstone", 251},
    {"OM_world", "root_object_group_set", OM_type_pointer, kOne, 0, "OM_set", 275},
    {"OM_world", "number_of_classes", OM_type_int, kOne, 0, "", 73},
    {"OM_world", "number_of_attribute_ids", OM_type_int, kOne, 0, "", 74},
    {"OM_world", "n_levels", OM_type_int, kOne, 0, "", 90},
    {"OM_world", "state", OM_type_int, kOne, 0, "", 245},
    {"OM_world", "tombstone_tag", OM_type_tag, kOne, 0, "", 263},
    {"OM_schema", "first_class", OM_type_pointer, kOne, 0, "OM_class", 77},
    {"OM_schema", "name", OM_type_string, kOne, 0x20000000, "", 78},
    {"OM_schema", "next", OM_type_pointer, kOne, 0x2000001, "OM_schema", 79},
    {"OM_schema", "version", OM_type_int, kOne, 0, "", 80},
    {"OM_schema", "doing_schema_evolution", OM_type_logical, kOne, 0x1, "", 260},
    {"OM_double_vla", "values", OM_type_double, kVariable, 0, "", 67},
    {"OM_logical_vla", "values", OM_type_logical, kVariable, 0, "", 112},
    {"OM_char_vla", "values", OM_type_char, kVariable, 0, "", 114},
    {"OM_short_vla", "values", OM_type_short, kVariable, 0, "", 116},
    {"OM_float_vla", "values", OM_type_float, kVariable, 0, "", 118},
    {"OM_byte_vla", "values", OM_type_byte, kVariable, 0, "", 120},
    {"OM_date_vla", "values", OM_type_date, kVariable, 0, "", 122},
    {"OM_tag_vla", "values", OM_type_tag, kVariable, 0x2000000, "", 124},
    {"OM_string_vla", "values", OM_type_string, kVariable, 0, "", 130},
    {"OM_utf8_string_vla", "values", OM_type_string, kVariable, 0x10000000, "", 274},
    {"OM_function_vla", "values", OM_type_function, kVariable, 0, "", 132},
    {"OM_untyped_pointer_vla", "values", OM_type_u_pointer, kVariable, 0, "", 134},
    {"OM_qn_tag_vla", "values", OM_type_qn_tag, kVariable, 0, "", 195},
    {"OM_set", "size", OM_type_int, kOne, 0, "", 161},
    {"OM_2hash_set", "lookup_compare", OM_type_function, kOne, 0, "", 171},
    {"OM_2hash_set", "object_compare", OM_type_function, kOne, 0, "", 172},
    {"OM_2hash_set", "key_hash", OM_type_function, kOne, 0, "", 173},
    {"OM_2hash_set", "object_hash", OM_type_function, kOne, 0, "", 174},
    {"OM_2hash_set", "table_hash", OM_type_int, kOwnArray, 0, "", 175},
    {"OM_2hash_set", "table_object", OM_type_pointer, kOwnArray, 0x2000000, "", 176},
    {"OM_2hash_set", "count", OM_type_int, kOne, 0, "", 177},
    {"OM_2hash_set", "space", OM_type_int, kOne, 0, "", 178},
    {"OM_b2tree_node", "left", OM_type_pointer, kOne, 0, "OM_b2tree_node", 181},
    {"OM_b2tree_node", "right", OM_type_pointer, kOne, 0, "OM_b2tree_node", 182},
    {"OM_b2tree_node", "object", OM_type_pointer, kOne, 0x2000000, "OM_object", 183},
    {"OM_b2tree_node", "balance", OM_type_short, kOne, 0, "", 184},
    {"OM_b2tree_set", "lookup_compare", OM_type_function, kOne, 0, "", 191},
    {"OM_b2tree_set", "object_compare", OM_type_function, kOne, 0, "", 192},
    {"OM_b2tree_set", "b2tree_root", OM_type_pointer, kOne, 0, "", 193},
    {"OM_save_audit_trail_entry", "user", OM_type_string, kOne, 0x20000000, "", 202},
    {"OM_save_audit_trail_entry", "previous_save", OM_type_pointer, kOne, 0x10000, "OM_save_audit_trail_entry", 203},
    {"OM_save_audit_trail_entry", "save_time", OM_type_int, kOne, 0, "", 204},
    {"OM_save_audit_trail_entry", "version", OM_type_short, kOne, 0, "", 205},
    {"OM_save_audit_trail_entry", "machine", OM_type_short, kOne, 0, "", 206},
    {"OM_save_audit_trail_entry", "magic_cookie", OM_type_int, kOne, 0, "", 241},
    {"OM_save_audit_trail_entry", "max_object_id", OM_type_int, kOne, 0, "", 242},
    {"OM_save_audit_trail", "program_version", OM_type_string, kOne, 0x20000000, "", 207},
    {"OM_save_audit_trail", "next", OM_type_pointer, kOne, 0x10000, "OM_save_audit_trail", 208},
    {"OM_save_audit_trail", "saves", OM_type_pointer, kOne, 0x10000, "OM_save_audit_trail_entry", 209},
    {"OM_stub", "next", OM_type_pointer, kOne, 0x40000001, "OM_stub", 215},
    {"OM_stub", "prev", OM_type_pointer, kOne, 0x40000001, "OM_stub", 216},
    {"OM_stub", "referencers", OM_type_pointer, kOne, 0x1, "OM_stub_reference", 217},
    {"OM_stub", "object_class", OM_type_int, kOne, 0, "", 228},
    {"OM_stub_reference", "next", OM_type_pointer, kOne, 0x1, "OM_stub_reference", 220},
    {"OM_stub_reference", "prev", OM_type_pointer, kOne, 0x1, "OM_stub_reference", 221},
    {"OM_stub_reference", "object", OM_type_pointer, kOne, 0x2000001, "OM_object", 222},
    {"OM_stub_reference", "file_ref_history", OM_type_pointer, kOne, 0x2000001, "OM_file_history", 235},
    {"OM_stub_reference", "attribute", OM_type_pointer, kOne, 0, "OM_attribute", 268},
    {"OM_stub_reference", "offset", OM_type_int, kOne, 0, "", 223},
    {"OM_stub_reference", "version", OM_type_int, kOne, 0, "", 244},
    {"OM_file_history", "save_time", OM_type_int, kOwnArray, 0x1, "", 233},
    {"OM_file_history", "magic_cookie", OM_type_int, kOwnArray, 0x1, "", 234},
    {"OM_file_history", "file_id", OM_type_u_pointer, kOne, 0x1, "", 237},
    {"OM_oset", "table_object", OM_type_pointer, kOwnArray, 0, "OM_object", 248},
    {"OM_oset", "size", OM_type_int, kOne, 0, "", 249},
    {"OM_oset", "count", OM_type_int, kOne, 0, "", 250},
    {"OM_constrained_attribute", "initial_value", OM_type_pointer, kOne, 0, "OM_value", 103},
    {"OM_constrained_attribute", "lower_bound", OM_type_pointer, kOne, 0, "OM_value", 104},
    {"OM_constrained_attribute", "upper_bound", OM_type_pointer, kOne, 0, "OM_value", 105},
    {"OM_string_value", "value", OM_type_string, kOne, 0, "", 106},
    {"OM_date_value", "value", OM_type_date, kOne, 0, "", 107},
    {"OM_logical_value", "value", OM_type_logical, kOne, 0, "", 108},
    {"OM_char_value", "value", OM_type_char, kOne, 0, "", 109},
    {"OM_int_value", "value", OM_type_int, kOne, 0, "", 110},
    {"OM_real_value", "value", OM_type_double, kOne, 0, "", 111},
};

class Booted : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        const kvtest::Raised r = raised([] { OM_init_module(); });
        ASSERT_EQ(r.code, 0) << r.message;
    }

    static int class_id(const char *name) { return OM_lookup_class(name); }
};

std::vector<int> ids_of(int count, int *ids)
{
    std::vector<int> v(ids, ids + count);
    SM_free(ids);
    return v;
}

/* ---- start-up -------------------------------------------------------------------------------- */

TEST_F(Booted, SecondCallRebuildsNothingAndBothDataManagersExist)
{
    OM_world_s *world = OM_world;
    const int classes = OM_number_of_classes;
    const int schemas = OM_world->object_counts->values()[OM_schema_c];
    OM_init_module();
    OM_boot_module();
    OM_exit_module();
    OM_exit_module();
    EXPECT_EQ(OM_world, world);
    EXPECT_EQ(OM_number_of_classes, classes);
    EXPECT_EQ(OM_world->object_counts->values()[OM_schema_c], schemas);
    char name[3];
    TAG_ask_name_of_dm(TAG_ask_dm_of_name("RM"), name);
    EXPECT_STREQ(name, "RM");
    const TAG_dm_index_t om = TAG_ask_dm_of_name("OM");
    EXPECT_EQ(int(om), OM_ask_tag_data_manager_id());
    EXPECT_EQ(TAG_ask_location_of_dm(om), '@');
    EXPECT_NE(OM_delete_tagged_obj_reason, 0);
    EXPECT_NE(OM_delete_root_obj_reason, OM_delete_tagged_obj_reason);
}

TEST(OmBootFailure, AfterAFailedBootTheNextCallIsRefused)
{
    SYS_init_basics();
    TAG_init_module();
    /* A data manager "OM" registered before the boot makes its own registration fail. */
    TAG_register_data_manager("OM", TAG_LOCATION_FILE_BASED, TAG_ID_POINTER);
    EXPECT_NE(raised([] { OM_init_module(); }).code, 0);
    kvtest::Raised again = raised([] { OM_init_module(); });
    EXPECT_EQ(again.code, 580505);
    EXPECT_NE(again.message.find("OM_boot_module called when half initialised"), std::string::npos);
}

/* ---- the meta schema ------------------------------------------------------------------------- */

TEST_F(Booted, MetaSchemaClassesAsDefined)
{
    std::set<uint32_t> object_ids;
    for (const ClassRow &row : kClasses) {
        SCOPED_TRACE(row.name);
        const int id = class_id(row.name);
        ASSERT_EQ(id, row.runtime_id);
        const OM_class_t *cls = OM_ask_class_of_class_id(id);
        EXPECT_STREQ(OM_ask_class_name(id), row.name);
        EXPECT_EQ(OM_ask_object_id_of_object(cls), row.class_number);
        EXPECT_TRUE(object_ids.insert(row.class_number).second);
        EXPECT_EQ(cls->properties, row.properties);
        EXPECT_EQ(cls->state & 0x1, 0x1) << "laid out";
        EXPECT_EQ(OM_ask_root_object(cls), OM__meta_schema_file_root);
        EXPECT_EQ(OM_ask_class_schema(id), static_cast<void *>(OM__meta_schema));
        int n = 0;
        int *ids = nullptr;
        OM_ask_direct_superclasses(id, &n, &ids);
        std::vector<int> supers = n ? ids_of(n, ids) : std::vector<int>{};
        if (*row.superclass)
            EXPECT_EQ(supers, std::vector<int>{class_id(row.superclass)});
        else
            EXPECT_TRUE(supers.empty());
    }
    EXPECT_EQ(OM_number_of_classes, 55);
    /* The exported variables. */
    EXPECT_EQ(OM_empty_c, 1);
    EXPECT_EQ(OM_class_c, 9);
    EXPECT_EQ(OM_world_c, 20);
    EXPECT_EQ(OM_tombstone_c, 31);
    EXPECT_EQ(OM_qn_tag_vla_c, 44);
    EXPECT_EQ(OM_oset_c, 46);
    EXPECT_EQ(OM_real_value_c, 54);
    EXPECT_EQ(OM_lookup_class("om_CLASS"), 9);
}

TEST_F(Booted, MetaSchemaAttributesAsDefined)
{
    std::map<std::string, int> id_of_name;
    std::set<uint32_t> object_ids;
    std::vector<uint32_t> clashes;
    for (const ClassRow &row : kClasses)
        object_ids.insert(row.class_number);
    for (const AttributeRow &row : kAttributes) {
        SCOPED_TRACE(std::string(row.class_name) + "." + row.name);
        const int cls = class_id(row.class_name);
        const int att = OM_lookup_attribute(row.name);
        ASSERT_GT(att, 0);
        auto [it, fresh] = id_of_name.emplace(row.name, att);
        EXPECT_EQ(it->second, att) << "one id per name";
        EXPECT_EQ(OM_ask_defining_class_of_att(cls, att), cls);
        const int type = row.type == OM_type_string && (row.properties & OM_prop_utf8) ? OM_type_utf8_string : row.type;
        EXPECT_EQ(OM_ask_attribute_type(cls, att), type);
        int properties = row.properties;
        if (row.form == kOwnArray || row.type == OM_type_string)
            properties |= OM_prop_deref;
        EXPECT_EQ(OM_ask_attribute_properties(cls, att), properties);
        int n_dims = -9;
        int *dims = nullptr;
        OM_ask_array_description(cls, att, &n_dims, &dims);
        EXPECT_EQ(bool(OM_is_variable_attribute(cls, att)), row.form == kVariable);
        if (row.form == kOwnArray) {
            ASSERT_EQ(n_dims, 1);
            ASSERT_NE(dims, nullptr);
            EXPECT_EQ(dims[0], -1);
        } else if (row.form == kOne) {
            EXPECT_EQ(n_dims, 0);
        }
        SM_free(dims);
        int n = 0;
        int *ids = nullptr;
        OM_ask_pointer_classes(cls, att, &n, &ids);
        std::vector<int> pointed = n ? ids_of(n, ids) : std::vector<int>{};
        if (*row.points_to)
            EXPECT_EQ(pointed, std::vector<int>{class_id(row.points_to)});
        else
            EXPECT_TRUE(pointed.empty());
        EXPECT_EQ(OM_ask_object_id_of_attribute(cls, att), row.object_id);
        if (!object_ids.insert(row.object_id).second)
            clashes.push_back(row.object_id);
        EXPECT_EQ(OM_ask_root_object(OM_ask_attribute_p(cls, att)), OM__meta_schema_file_root);
    }
    /* Class numbers and attribute object ids are one numbering, but the definition gives three
       root object attributes the numbers of classes: name 194 (OM_qn_tag_vla), read_only 200
       (OM_save_audit_trail_entry) and modified 201 (OM_save_audit_trail). */
    EXPECT_EQ(clashes, (std::vector<uint32_t>{194, 200, 201}));
    std::set<int> distinct;
    for (auto &[name, id] : id_of_name)
        EXPECT_TRUE(distinct.insert(id).second) << name;
    EXPECT_EQ(ATT_values, id_of_name["values"]);
    EXPECT_EQ(ATT_name, id_of_name["name"]);
    EXPECT_EQ(ATT_isa, id_of_name["isa"]);
    EXPECT_EQ(ATT_value, id_of_name["value"]);
    EXPECT_EQ(ATT_tombstone_tag, id_of_name["tombstone_tag"]);
    EXPECT_EQ(OM_ask_num_att_ids(), int(id_of_name.size()) + 1);
}

TEST_F(Booted, WorldTablesCountsAndTombstone)
{
    OM_world_s *w = OM_world;
    EXPECT_EQ(w->class_table->space, 128);
    EXPECT_EQ(w->attribute_table->space, 256);
    EXPECT_EQ(reinterpret_cast<OM_2hash_set_t *>(w->schema_table)->space, 64);
    EXPECT_EQ(w->object_counts->values()[OM_world_c], 1);
    EXPECT_EQ(w->object_counts->values()[OM_class_c], 54);
    EXPECT_EQ(w->object_counts->values()[OM_tombstone_c], 1);
    EXPECT_EQ(OM_lookup_schema("om", 1), OM__meta_schema);
    EXPECT_EQ(OM_ask_file_head(OM__meta_schema_file_root), static_cast<void *>(OM__meta_schema));
    EXPECT_EQ(OM_next_root_object(nullptr), OM__meta_schema_file_root);

    OM_tombstone_t *t = OM_ask_tombstone();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->isa, OM_tombstone_c);
    EXPECT_TRUE(OM_is_object_locked(t));
    EXPECT_EQ(t->tag, OM_ask_tombstone_tag());
    EXPECT_EQ(t->om_flags & OM_tag_flag, 0);
    EXPECT_EQ(TAG_ask_sub_file_id_of_tag(t->tag), 0xFFFFFFFFu);
    EXPECT_EQ(TAG_ask_pointer_of_tag(t->tag), nullptr);
    EXPECT_STREQ(TAG_ask_filename_of_file_id(TAG_ask_file_id_of_tag(t->tag)), "OM meta schema");
    EXPECT_EQ(raised([&] { OM__log(t); }).code, 580125);
    EXPECT_EQ(raised([&] { OM_delete_object(t); }).code, 580126);
}

} // namespace
