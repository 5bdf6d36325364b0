// The booted object manager: the start-up, the meta schema as one table over every class and
// attribute, objects and their identity, schemas and root objects, and the operations of
// classes, typed access, arrays, sets and strings on the real world that the boot builds.
//
// Every test boots in its own process (OM_boot_module); the expected meta schema below is
// written out from the schema's definition, not read from the code that builds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// The code that raised() is expected to report when a call breaks a consistency rule that has no
// 580xxx code here, such as a subobject owned twice, a cycle of root objects or a set changed
// during its walk. Since several checks share it, the tests that must tell them apart also look at
// the message text.
constexpr int kInternalError = 65;

/* ---- the meta schema as defined ---------------------------------------------------------------- */

struct ClassRow {
    const char *name;
    int runtime_id;
    uint32_t class_number;
    // A single name is enough, because the test expects the list of direct superclasses to hold
    // exactly this class, or to be empty for OM_empty.
    const char *superclass; /* "" for none */
    // Compared for equality and not as a mask, so an additional bit set by the boot fails the test
    // as surely as a missing one.
    int properties;
};

// The rows stand in runtime id order, 1 to 54 without gaps, and every superclass stands above its
// subclasses. A class put in the middle shifts the ids of all rows below it and the exported
// OM_..._c values checked at the end of MetaSchemaClassesAsDefined.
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

// How the value is held. kOne is a single value with 0 dimensions. kOwnArray is one dimension of
// length -1, meaning an open length, whose elements live in an array object of their own.
// kVariable is an attribute for which OM_is_variable_attribute answers true, its elements being
// part of the object.
enum Form { kOne, kOwnArray, kVariable };

// One expected attribute, keyed by class and name together, since a name such as "values" or
// "next" occurs in many classes and has the same attribute id in each of them.
struct AttributeRow {
    const char *class_name;
    const char *name;
    int type;
    Form form;
    // The bits as the definition gives them. The bit OM_prop_deref is left out here and added by
    // the test for own arrays and strings, so a row that already included it would hide a wrong
    // derivation.
    int properties;
    // Empty also for some attributes of type OM_type_pointer, such as OM_pointer_vla.values: the
    // pointer is then not bound to a class, and OM_ask_pointer_classes must return no ids.
    const char *points_to; /* "" for none */
    uint32_t object_id;
};

// Attributes are looked up by name, so row order does not matter to the lookups. It does matter to
// the list of clashing object ids, which is collected in row order and compared as 194, 200, 201.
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

// Base of the tests that need a booted world. It leaves the world as the bare boot makes it, so a
// test that wants the built-in schemas calls OM_init_module itself.
class Booted : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to run before the boot; the boot failure test, which does without this fixture,
        // starts with the same call.
        SYS_init_basics();
        /* The boot alone: the built-in schemas that OM_init_module adds after it are not the
           meta schema's. */
        const kvtest::Raised r = raised([] { OM_boot_module(); });
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to read a
        // world that was not built; the message of the failed boot is printed instead.
        ASSERT_EQ(r.code, 0) << r.message;
    }

    // Gives -1 for a name that is not defined, so a misspelt row shows up as a wrong id and not as
    // some other class.
    static int class_id(const char *name) { return OM_lookup_class(name); }
};

// Takes over an id array returned by one of the ask functions: the ids are copied and the array is
// freed, so the caller must not use the pointer again. Both callers skip it when the count is 0
// and the pointer may not have been set.
std::vector<int> ids_of(int count, int *ids)
{
    std::vector<int> v(ids, ids + count);
    SM_free(ids);
    return v;
}

/* ---- start-up -------------------------------------------------------------------------------- */

TEST_F(Booted, SecondCallRebuildsNothingAndBothDataManagersExist)
{
    OM_init_module(); /* the built-in schemas after the boot; a second call adds nothing */
    OM_world_s *world = OM_world;
    // The baselines are taken after the first OM_init_module, because that call may add classes
    // and schemas to those of the boot; what is tested is that the calls after it add none.
    const int classes = OM_number_of_classes;
    const int schemas = OM_world->object_counts->values()[OM_schema_c];
    OM_init_module();
    OM_boot_module();
    // Leaving the module, even twice, must keep the world in place: the pointer, the class count
    // and the schema count are read again after these calls.
    OM_exit_module();
    OM_exit_module();
    EXPECT_EQ(OM_world, world);
    EXPECT_EQ(OM_number_of_classes, classes);
    EXPECT_EQ(OM_world->object_counts->values()[OM_schema_c], schemas);
    // Two characters for a data manager's name and one for the terminator.
    char name[3];
    TAG_ask_name_of_dm(TAG_ask_dm_of_name("RM"), name);
    EXPECT_STREQ(name, "RM");
    const TAG_dm_index_t om = TAG_ask_dm_of_name("OM");
    EXPECT_EQ(int(om), OM_ask_tag_data_manager_id());
    EXPECT_EQ(TAG_ask_location_of_dm(om), '@');
    EXPECT_NE(OM_delete_tagged_obj_reason, 0);
    // The two reasons must differ, and the first must not be 0, so that a receiver can tell the
    // deletion of a tagged object from that of a root object.
    EXPECT_NE(OM_delete_root_obj_reason, OM_delete_tagged_obj_reason);
}

// A plain TEST and not a Booted one, since the fixture would boot successfully before the conflict
// could be set up.
TEST(OmBootFailure, AfterAFailedBootTheNextCallIsRefused)
{
    SYS_init_basics();
    // The tag module must be up before a data manager can be registered with it. The test does
    // this by hand because the boot that would otherwise come first has not run yet.
    TAG_init_module();
    /* A data manager "OM" registered before the boot makes its own registration fail. */
    TAG_register_data_manager("OM", TAG_LOCATION_FILE_BASED, TAG_ID_POINTER);
    // The exact code of the first failure is left open; what counts is that it leaves the boot
    // half done.
    EXPECT_NE(raised([] { OM_init_module(); }).code, 0);
    kvtest::Raised again = raised([] { OM_init_module(); });
    // The second call must not try again on the half-built world. The text names OM_boot_module
    // although OM_init_module was called, which shows that the refusal comes from the boot inside
    // it.
    EXPECT_EQ(again.code, 580505);
    EXPECT_NE(again.message.find("OM_boot_module called when half initialised"), std::string::npos);
}

/* ---- the meta schema ------------------------------------------------------------------------- */

TEST_F(Booted, MetaSchemaClassesAsDefined)
{
    // Collects the class numbers to prove that no two classes share one; insert() reports a
    // repeated number through its second member.
    std::set<uint32_t> object_ids;
    for (const ClassRow &row : kClasses) {
        SCOPED_TRACE(row.name);
        const int id = class_id(row.name);
        // Fatal, because everything below asks about this id, and with a wrong id each further
        // check would compare against a different class.
        ASSERT_EQ(id, row.runtime_id);
        const OM_class_t *cls = OM_ask_class_of_class_id(id);
        EXPECT_STREQ(OM_ask_class_name(id), row.name);
        EXPECT_EQ(OM_ask_object_id_of_object(cls), row.class_number);
        EXPECT_TRUE(object_ids.insert(row.class_number).second);
        EXPECT_EQ(cls->properties, row.properties);
        // Meta classes are laid out by the boot itself, whereas a client class gets this state bit
        // when it is initialised or when its first object is created.
        EXPECT_EQ(cls->state & 0x1, 0x1) << "laid out";
        EXPECT_EQ(OM_ask_root_object(cls), OM__meta_schema_file_root);
        EXPECT_EQ(OM_ask_class_schema(id), static_cast<void *>(OM__meta_schema));
        int n = 0;
        int *ids = nullptr;
        OM_ask_direct_superclasses(id, &n, &ids);
        // The array is touched only when the count is not 0. For OM_empty the count is 0 and the
        // vector stays empty.
        std::vector<int> supers = n ? ids_of(n, ids) : std::vector<int>{};
        if (*row.superclass)
            EXPECT_EQ(supers, std::vector<int>{class_id(row.superclass)});
        else
            EXPECT_TRUE(supers.empty());
    }
    /* The meta classes and the back-pointer manager's three, made last by the boot. */
    EXPECT_EQ(OM_number_of_classes, 55 + 3);
    /* The exported variables. */
    EXPECT_EQ(OM_empty_c, 1);
    // A sample of the exported ids, which must equal the runtime_id column of the table; client
    // code relies on these variables instead of looking names up.
    EXPECT_EQ(OM_class_c, 9);
    EXPECT_EQ(OM_world_c, 20);
    EXPECT_EQ(OM_tombstone_c, 31);
    EXPECT_EQ(OM_qn_tag_vla_c, 44);
    EXPECT_EQ(OM_oset_c, 46);
    EXPECT_EQ(OM_real_value_c, 54);
    // Class names are found whatever the case of their letters.
    EXPECT_EQ(OM_lookup_class("om_CLASS"), 9);
}

TEST_F(Booted, MetaSchemaAttributesAsDefined)
{
    // Remembers the first id seen for each name. Later rows of the same name are checked against
    // it, and the finished map gives the number of distinct names.
    std::map<std::string, int> id_of_name;
    std::set<uint32_t> object_ids;
    std::vector<uint32_t> clashes;
    // The class numbers go in first, so that an attribute whose object id equals a class number
    // counts as a clash below.
    for (const ClassRow &row : kClasses)
        object_ids.insert(row.class_number);
    for (const AttributeRow &row : kAttributes) {
        SCOPED_TRACE(std::string(row.class_name) + "." + row.name);
        const int cls = class_id(row.class_name);
        // The lookup takes no class, since an attribute id belongs to a name. The class is
        // supplied to each later question instead: OM_int_vla.values and OM_double_vla.values have
        // one id but differ in type and object id.
        const int att = OM_lookup_attribute(row.name);
        ASSERT_GT(att, 0);
        // emplace leaves an existing entry alone, so for a repeated name it->second is the id from
        // the earlier row, and the next check compares the two.
        auto [it, fresh] = id_of_name.emplace(row.name, att);
        EXPECT_EQ(it->second, att) << "one id per name";
        // The class asked about must itself be the definer; an attribute it had merely inherited
        // would name a superclass here.
        EXPECT_EQ(OM_ask_defining_class_of_att(cls, att), cls);
        // The table writes a UTF-8 string as OM_type_string with the OM_prop_utf8 bit, while the
        // class reports the separate type OM_type_utf8_string.
        const int type = row.type == OM_type_string && (row.properties & OM_prop_utf8) ? OM_type_utf8_string : row.type;
        EXPECT_EQ(OM_ask_attribute_type(cls, att), type);
        int properties = row.properties;
        // For own arrays and strings the slot in the object holds a pointer to another object,
        // which the boot marks with OM_prop_deref. OM_class.pointer_offsets, given as 0 in the
        // table, is therefore expected with that bit alone.
        if (row.form == kOwnArray || row.type == OM_type_string)
            properties |= OM_prop_deref;
        EXPECT_EQ(OM_ask_attribute_properties(cls, att), properties);
        // Starts at a value that is no valid dimension count, so a call that leaves it unset fails
        // the comparison with 0 or 1 below.
        int n_dims = -9;
        int *dims = nullptr;
        OM_ask_array_description(cls, att, &n_dims, &dims);
        EXPECT_EQ(bool(OM_is_variable_attribute(cls, att)), row.form == kVariable);
        // Fatal checks, because dims[0] is read next. The number of dimensions of a variable
        // attribute is not compared, only that it is reported as variable.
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
        // Records a repeated number instead of failing at once, because three repeats belong to
        // the definition and are expected after the loop.
        if (!object_ids.insert(row.object_id).second)
            clashes.push_back(row.object_id);
        EXPECT_EQ(OM_ask_root_object(OM_ask_attribute_p(cls, att)), OM__meta_schema_file_root);
    }
    /* Class numbers and attribute object ids are one numbering, but the definition gives three
       root object attributes the numbers of classes: name 194 (OM_qn_tag_vla), read_only 200
       (OM_save_audit_trail_entry) and modified 201 (OM_save_audit_trail). */
    EXPECT_EQ(clashes, (std::vector<uint32_t>{194, 200, 201}));
    // The loop has shown one id per name; this shows the converse, one name per id, so that names
    // and ids match one to one.
    std::set<int> distinct;
    for (auto &[name, id] : id_of_name)
        EXPECT_TRUE(distinct.insert(id).second) << name;
    // operator[] would add an entry for a name that is not in the map and so change the size used
    // in the last check. The five names used here all occur in the table.
    EXPECT_EQ(ATT_values, id_of_name["values"]);
    EXPECT_EQ(ATT_name, id_of_name["name"]);
    EXPECT_EQ(ATT_isa, id_of_name["isa"]);
    EXPECT_EQ(ATT_value, id_of_name["value"]);
    EXPECT_EQ(ATT_tombstone_tag, id_of_name["tombstone_tag"]);
    /* The back-pointer manager's schema adds the names its attributes do not share with the
       meta schema. */
    const char *bpm_names[] = {"hash_table", "current_table_size", "hash_mask", "current_entry_count",
                               "number_of_growths", "next", "backpointers", "tag_hashed", "att", "referencer"};
    // Counts the names that are new. "next" is already an attribute of the meta schema, for
    // example of OM_schema, and takes no further id, which leaves 9 of the 10.
    int bpm_new = 0;
    for (const char *name : bpm_names)
        bpm_new += id_of_name.count(name) == 0;
    EXPECT_EQ(OM_ask_num_att_ids(), int(id_of_name.size()) + 1 + bpm_new);
}

TEST_F(Booted, WorldTablesCountsAndTombstone)
{
    OM_world_s *w = OM_world;
    // The expected table sizes are exact, so a boot that inserted enough to make a table grow, or
    // that started from another size, would be noticed here.
    EXPECT_EQ(w->class_table->space, 128);
    EXPECT_EQ(w->attribute_table->space, 256);
    // The world declares this table by the general set class, although it is a double-hash set;
    // the cast reaches the space field, which the general class does not have.
    EXPECT_EQ(reinterpret_cast<OM_2hash_set_t *>(w->schema_table)->space, 64);
    EXPECT_EQ(w->object_counts->values()[OM_world_c], 1);
    // One less than OM_number_of_classes, which is 55 + 3: class ids start at 1, so that count
    // includes id 0, for which there is no class object.
    EXPECT_EQ(w->object_counts->values()[OM_class_c], 54 + 3); /* with the back-pointer manager's */
    EXPECT_EQ(w->object_counts->values()[OM_tombstone_c], 1);
    EXPECT_EQ(OM_lookup_schema("om", 1), OM__meta_schema);
    EXPECT_EQ(OM_ask_file_head(OM__meta_schema_file_root), static_cast<void *>(OM__meta_schema));
    /* Newest first: the back-pointer manager's module root and its schema's root, then the meta
       schema's. */
    const OM_root_object_s *root = OM_next_root_object(nullptr);
    // The root test in the condition ends the walk if the chain is shorter than expected, so that
    // the comparison below fails instead of the walk starting again from the newest root.
    for (int i = 0; i < 2 && root; ++i)
        root = OM_next_root_object(root);
    EXPECT_EQ(root, OM__meta_schema_file_root);

    OM_tombstone_t *t = OM_ask_tombstone();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->isa, OM_tombstone_c);
    // The lock is what protects the one shared tombstone: logging it for a change is refused with
    // 580125, and deleting it is refused with its own code, 580126.
    EXPECT_TRUE(OM_is_object_locked(t));
    EXPECT_EQ(t->tag, OM_ask_tombstone_tag());
    // The tag word holds a real tag, yet the flag that normally says so is clear. Code that tests
    // the flag therefore does not treat the tombstone as an ordinary tagged object.
    EXPECT_EQ(t->om_flags & OM_tag_flag, 0);
    // The highest 32-bit value, above 0xFFFFFED8, the last object id that allocation gives out, so
    // no allocated object can share it.
    EXPECT_EQ(TAG_ask_sub_file_id_of_tag(t->tag), 0xFFFFFFFFu);
    // The tag can be decoded, since it has a file and a sub-file id, but it leads to no object.
    EXPECT_EQ(TAG_ask_pointer_of_tag(t->tag), nullptr);
    EXPECT_STREQ(TAG_ask_filename_of_file_id(TAG_ask_file_id_of_tag(t->tag)), "OM meta schema");
    EXPECT_EQ(raised([&] { OM__log(t); }).code, 580125);
    EXPECT_EQ(raised([&] { OM_delete_object(t); }).code, 580126);
}

/* ---- objects --------------------------------------------------------------------------------- */

/* A small client schema: holder (storable) owns an int array, an array of subobjects and one
   subobject; kid (a subobject) owns the next kid; doc is versioned; note is tagged. */
class Objects : public Booted {
protected:
    OM_schema_t *schema = nullptr;
    int holder = 0, kid = 0, doc = 0, note = 0;
    int att_numbers = 0, att_kids = 0, att_child = 0, att_next = 0, att_value = 0, att_x = 0, att_label = 0;

    // The base must boot first, as creating a schema needs the world. The classes are only defined
    // here, not laid out: their first object or an explicit OM_initialise_class does that, and the
    // creation test depends on it.
    void SetUp() override
    {
        Booted::SetUp();
        // The dimension list of an own array: one dimension of open length, set for each object
        // later with OM_set_array_length.
        static const int kOwned[] = {-1};
        schema = OM_create_schema("test_schema", 1);
        holder = OM_create_class(schema, OM_storable_object_c, "holder");
        att_numbers = OM_create_attribute(holder, "numbers", OM_type_int, 1, kOwned, 0, -1);
        // OM_prop_subobject makes the array an owner of what it points to, which is why deleting a
        // holder is expected to delete its kids. It is allowed on pointer attributes and refused
        // on others, as the definition checks show.
        att_kids = OM_create_attribute(holder, "kids", OM_type_pointer, 1, kOwned, OM_prop_subobject, -1);
        att_child = OM_create_attribute(holder, "child", OM_type_pointer, 0, nullptr, OM_prop_subobject, -1);
        att_x = OM_create_attribute(holder, "x", OM_type_double, 0, nullptr, 0, -1);
        att_label = OM_create_attribute(holder, "label", OM_type_string, 0, nullptr, 0, -1);
        kid = OM_create_class(schema, OM_subobject_c, "kid");
        // An owning pointer from one kid to the next lets the tests build an ownership chain of
        // any depth.
        att_next = OM_create_attribute(kid, "next", OM_type_pointer, 0, nullptr, OM_prop_subobject, -1);
        att_value = OM_create_attribute(kid, "value", OM_type_int, 0, nullptr, 0, -1);
        doc = OM_create_class(schema, OM_versioned_object_c, "doc");
        OM_create_attribute(doc, "pages", OM_type_int, 0, nullptr, 0, -1);
        note = OM_create_class(schema, OM_tagged_object_c, "note");
        OM_create_attribute(note, "text", OM_type_int, 0, nullptr, 0, -1);
    }

    // The world's count of existing objects of the class. For meta classes it also includes those
    // made by the boot and by class layout, so the tests take a baseline first where that matters.
    int count(int class_id) const { return OM_world->object_counts->values()[class_id]; }

    // Writes a pointer straight into its slot. The object is logged before the write, because the
    // undo tests expect the old contents back; the other order would log the changed value. memcpy
    // is used since the offset is known only at run time and the object has no C++ type here.
    static void put_pointer(void *object, int class_id, int attribute_id, void *value)
    {
        OM__log_for_write(object);
        std::memcpy(static_cast<char *>(object) + OM_ask_attribute_offset(class_id, attribute_id), &value, sizeof value);
    }
    // The reading counterpart of put_pointer. The offset exists once the class is laid out, which
    // holds for any class that already has an object.
    static void *get_pointer(const void *object, int class_id, int attribute_id)
    {
        void *value;
        std::memcpy(&value, static_cast<const char *>(object) + OM_ask_attribute_offset(class_id, attribute_id),
                    sizeof value);
        return value;
    }

    /* A new kid owned by owner. */
    void *new_kid(void *owner, int value)
    {
        // Sets just one half of the ownership, the kid's pointer up to its owner. The caller must
        // also store the kid in an owning slot, or deleting the owner will not reach it. A test
        // that merely climbs upwards can do without the slot.
        void *k = OM_create_object(kid);
        put_pointer(k, kid, ATT_subobject_owner, owner);
        OM_set_int(k, att_value, value);
        return k;
    }

    /* The pointer array of holder's kids with n new kids. */
    std::vector<void *> give_kids(void *h, int n)
    {
        // Setting the length makes the pointer array, so its address is fetched afterwards; before
        // this call a new holder has none.
        OM_set_array_length(h, att_kids, n, 0, nullptr);
        auto *vla = static_cast<OM_pointer_vla_t *>(get_pointer(h, holder, att_kids));
        std::vector<void *> kids;
        for (int i = 0; i < n; ++i) {
            kids.push_back(new_kid(h, i));
            // The array is an object of its own, so it is the one logged here and not the holder
            // that points to it.
            OM__log_for_write(vla);
            vla->values()[i] = kids.back();
        }
        return kids;
    }
};

TEST_F(Objects, CreationRefusalsAndZeroedCountedObjects)
{
    // Id 0 gets its own text, as it is the usual value of a class variable that has not been
    // initialised yet.
    EXPECT_EQ(raised([] { OM_create_object(0); }).message,
              "Attempt to instantiate class id zero - did you initialise the schema or class id correctly?");
    kvtest::Raised r = raised([] { OM_create_object(OM_object_c); });
    EXPECT_EQ(r.code, 580010);
    EXPECT_EQ(r.message, "Attempt to instantiate an uninstantiable class 'OM_object'");
    r = raised([] { OM_create_object(OM_string_c); });
    // This refusal and the next are expected only with checking turned on; the refusals of class
    // id 0 and of uninstantiable classes above are expected at every level.
    if (MACH__checking_level > 0) {
        EXPECT_EQ(r.code, 580068);
        EXPECT_EQ(r.message, "Attempt to call OM_create_object with variable object");
    }
    if (MACH__checking_level > 0) {
        EXPECT_EQ(raised([] { OM_create_object(9999); }).code, 580039);
    }

    /* Laid out on first creation; two objects count 2; contents zero even in reused memory,
       but for the method descriptor (word 1 of a storable object), the class's own. */
    EXPECT_EQ(OM_ask_class_of_class_id(holder)->state & 0x1, 0);
    void *a = OM_create_object(holder);
    EXPECT_EQ(OM_ask_class_of_class_id(holder)->state & 0x1, 0x1);
    // Non-zero contents are written before the deletion so that, if the memory is used again for b
    // or c, creation has something to clear.
    OM_set_real(a, att_x, 2.5);
    OM_set_string(a, att_label, "seen");
    OM_delete_object(a);
    void *b = OM_create_object(holder);
    void *c = OM_create_object(holder);
    EXPECT_EQ(count(holder), 2);
    const int size = OM_ask_class_of_class_id(holder)->size;
    for (void *o : {b, c}) {
        EXPECT_EQ(static_cast<OM_object_t *>(o)->isa, holder);
        // The holder defines no descriptor of its own, so its objects must carry that of
        // OM_storable_object.
        EXPECT_EQ(static_cast<OM_storable_head_t *>(o)->om_method_descriptor,
                  OM_ask_class_of_class_id(OM_storable_object_c)->class_descriptor);
        // The object is compared in two parts around what is not zero: isa and om_flags fill bytes
        // 0 to 3, the method descriptor bytes 8 to 15. That leaves bytes 4 to 7 and everything
        // from 16 to the end, which is size - 16 bytes.
        std::vector<char> zeros(size_t(size) - 16, 0);
        EXPECT_EQ(std::memcmp(static_cast<char *>(o) + 4, zeros.data(), 4), 0);
        EXPECT_EQ(std::memcmp(static_cast<char *>(o) + 16, zeros.data(), zeros.size()), 0);
    }
    EXPECT_EQ(OM_ask_real(b, att_x), 0.0);
}

TEST_F(Objects, DeletionFreesOwnedArraysAndSubobjectsWithoutRecursion)
{
    OM_initialise_class(holder); /* the layout's own arrays are counted before */
    OM_initialise_class(kid);
    // With the layouts done above, what is counted from here on comes from the objects of the
    // test, and after the deletion each count must be back at its baseline.
    const int kids_before = count(kid), ints_before = count(OM_int_vla_c), pointers_before = count(OM_pointer_vla_c);
    const int strings_before = count(OM_string_c);
    void *h = OM_create_object(holder);
    OM_set_array_length(h, att_numbers, 5, 0, nullptr);
    std::vector<void *> kids = give_kids(h, 300); /* the work list grows past 128 */
    /* A chain of 3000 subobjects, each owning the next: deep ownership without recursion. */
    void *chain = new_kid(h, -1);
    put_pointer(h, holder, att_child, chain);
    void *last = chain;
    // Each new kid is linked both ways, up through its owner pointer and down through the next
    // slot of the kid before it. With the first kid the chain has 3001 members, so a recursive
    // deletion would nest as deep.
    for (int i = 0; i < 3000; ++i) {
        void *k = new_kid(last, i);
        put_pointer(last, kid, att_next, k);
        last = k;
    }
    // Climbs through all 3001 owner pointers to the holder, which shows that the chain is linked
    // upwards before the deletion is tried downwards.
    EXPECT_EQ(OM_ask_top_object(last), h);
    EXPECT_EQ(OM_ask_subobject_owner(kids[7]), h);
    OM_set_string(h, att_label, "shared label");
    EXPECT_EQ(count(kid), kids_before + 300 + 3001);

    // calls counts every report and objects keeps the distinct addresses. The count proves that
    // nothing was reported twice or left out, and the set shows that one particular object was
    // reached.
    struct Seen {
        int calls = 0;
        std::unordered_set<void *> objects;
    } seen;
    // The lambda captures nothing, so that it converts to a plain function pointer; its state
    // travels through the data argument instead.
    OM_set_predeletion_fn([](void *object, void *data) {
        auto *s = static_cast<Seen *>(data);
        ++s->calls;
        s->objects.insert(object);
    }, &seen);
    // One predeletion function can be registered at a time: a second is refused and the first
    // stays in force, as the full call count below confirms.
    EXPECT_EQ(raised([] { OM_set_predeletion_fn([](void *, void *) {}, nullptr); }).code, kInternalError);
    OM_delete_object(h);
    // A null function takes the registration away, which is needed because its data pointer refers
    // to a local variable of this test.
    OM_set_predeletion_fn(nullptr, nullptr);

    EXPECT_EQ(count(kid), kids_before);
    EXPECT_EQ(count(holder), 0);
    EXPECT_EQ(count(OM_int_vla_c), ints_before);
    EXPECT_EQ(count(OM_pointer_vla_c), pointers_before);
    /* holder, its two arrays, its string, 300 + 3001 kids */
    EXPECT_EQ(seen.calls, 1 + 2 + 1 + 300 + 3001);
    // last is the deepest kid, so its presence shows that the chain was followed to the end.
    EXPECT_TRUE(seen.objects.count(last));
    EXPECT_EQ(count(OM_string_c), strings_before);
    EXPECT_EQ(OM_lookup_in_2hash_set(OM_world->string_table, "shared label"), nullptr);
}

TEST_F(Objects, ObjectReachedTwiceStopsDeletionWithNothingFreed)
{
    void *h = OM_create_object(holder);
    std::vector<void *> kids = give_kids(h, 3);
    // kids[1] now stands both in the array and in the child slot, so collecting what the holder
    // owns meets it a second time.
    put_pointer(h, holder, att_child, kids[1]); /* two owning slots to one subobject */
    const int kids_before = count(kid);
    kvtest::Raised r = raised([&] { OM_delete_object(h); });
    EXPECT_EQ(r.code, kInternalError);
    EXPECT_NE(r.message.find("is already deleted, top"), std::string::npos) << r.message;
    // All counts are unchanged and the pointers below are still valid, so the error must come
    // while the owned objects are being collected, before the first one is freed. A deletion that
    // freed as it went would leave the holder pointing at freed memory.
    EXPECT_EQ(count(kid), kids_before);
    EXPECT_EQ(count(holder), 1);
    for (void *o : {h, kids[0], kids[1], kids[2]})
        EXPECT_TRUE(OM_valid_pointer(o));
    // Deleting null is accepted and does nothing.
    EXPECT_EQ(raised([] { OM_delete_object(nullptr); }).code, 0);
}

TEST_F(Objects, DisconnectedOwnerMarksItsSubobjects)
{
    void *h = OM_create_object(holder);
    give_kids(h, 2);
    OM__log_for_write(h);
    static_cast<OM_object_t *>(h)->om_flags |= OM_disconnected_flag;
    // Static, because a lambda without captures can use a static variable but not a local one. It
    // is set to 0 separately, so that the count starts afresh each time the body runs.
    static int marked;
    marked = 0;
    OM_set_predeletion_fn([](void *object, void *) {
        // The holder's pointer array is reported too. It is left out here, so the count covers the
        // holder and its subobjects alone.
        if (static_cast<OM_object_t *>(object)->isa != OM_pointer_vla_c &&
            (static_cast<OM_object_t *>(object)->om_flags & OM_disconnected_flag))
            ++marked;
    }, nullptr);
    OM_delete_object(h);
    OM_set_predeletion_fn(nullptr, nullptr);
    EXPECT_EQ(marked, 3); /* the holder and its two kids */
}

TEST_F(Objects, FreeingBadObjectsIsRefused)
{
    void *h = OM_create_object(holder);
    OM_delete_object(h);
    // The freed object is recognised as such and refused with a code different from the one for an
    // impossible class.
    EXPECT_EQ(raised([&] { OM_delete_object(h); }).code, 580013);
    // A stack object whose class id lies 5 past the class count. It must be refused by its isa
    // before anything tries to free it, and the message must give that isa.
    OM_object_t fake{int16_t(OM_number_of_classes + 5), 0};
    kvtest::Raised r = raised([&] { OM_delete_object(&fake); });
    EXPECT_EQ(r.code, 580014);
    EXPECT_NE(r.message.find("isa " + std::to_string(OM_number_of_classes + 5)), std::string::npos);
}

TEST_F(Objects, UnloadingDeletesWithWhatTheObjectOwnsAfterTheSameChecks)
{
    const int kids_before = count(kid);
    void *h = OM_create_object(holder);
    give_kids(h, 3);
    EXPECT_EQ(count(kid), kids_before + 3);
    OM_unload_object(h);
    EXPECT_EQ(count(holder), 0);
    EXPECT_EQ(count(kid), kids_before);
    // Unloading reports the same codes as OM_delete_object for a freed object and for an
    // impossible class id, and like it accepts null.
    EXPECT_EQ(raised([&] { OM_unload_object(h); }).code, 580013);
    OM_object_t fake{int16_t(OM_number_of_classes + 5), 0};
    EXPECT_EQ(raised([&] { OM_unload_object(&fake); }).code, 580014);
    EXPECT_EQ(raised([] { OM_unload_object(nullptr); }).code, 0);
}

TEST_F(Objects, ObjectIdsAtTheirLimits)
{
    // The setting is remembered after it has been read, so each change of the environment variable
    // is followed by a call that makes the object manager read it again.
    unsetenv("OM_ALLOW_LARGE_OBJECT_IDS");
    OM__forget_large_object_id_setting();
    OM_root_object_t *root = OM_create_root_object(nullptr, nullptr);
    EXPECT_EQ(root->next_object_id, 2); /* the root took id 1 */
    // Without a file the root has no tag, and the tag word holds the plain object id instead, here
    // 1.
    EXPECT_EQ(root->tag, 1u);
    // The counter is a signed field that holds unsigned ids, hence the cast: 0xC0000000 is stored
    // as a negative number and must still come back as the unsigned value.
    auto set_next = [&](uint32_t id) {
        OM__log_for_write(root);
        root->next_object_id = int32_t(id);
    };
    set_next(0xC0000000u);
    // The last id given out without the setting. The next one, 0xC0000001 or 3221225473, is
    // refused.
    EXPECT_EQ(OM_alloc_object_id(root), 0xC0000000u);
    kvtest::Raised r = raised([&] { OM_alloc_object_id(root); });
    EXPECT_EQ(r.code, 580145);
    EXPECT_NE(r.message.find("Trying to allocate large object_id 3221225473 for"), std::string::npos) << r.message;
    setenv("OM_ALLOW_LARGE_OBJECT_IDS", "1", 1);
    OM__forget_large_object_id_setting();
    // The same id that was refused before, so a refused allocation does not use its id up.
    EXPECT_EQ(OM_alloc_object_id(root), 0xC0000001u);
    set_next(0xFFFFFED8u);
    // The last id there is, even with the setting: the next allocation is refused with a different
    // code, 580146.
    EXPECT_EQ(OM_alloc_object_id(root), 0xFFFFFED8u);
    r = raised([&] { OM_alloc_object_id(root); });
    EXPECT_EQ(r.code, 580146);
    EXPECT_NE(r.message.find("Hit limit on object ids for"), std::string::npos);
    unsetenv("OM_ALLOW_LARGE_OBJECT_IDS");

    /* Forcing an id raises the next id only when it is not above it already. */
    set_next(50);
    void *n = OM_create_object(note);
    // The object has to belong to the root first, since forcing an id may raise the counter of
    // that root. From 50, id 10 leaves the counter alone and id 70 moves it to 71, just past the
    // forced id.
    OM_set_root_object(n, root);
    OM_force_set_object_id(n, 10);
    EXPECT_EQ(root->next_object_id, 50);
    OM_force_set_object_id(n, 70);
    EXPECT_EQ(root->next_object_id, 71);
    EXPECT_EQ(OM_ask_object_id_of_object(n), 70u);
    EXPECT_EQ(OM_increment_object_id(70, 5), 75u);
}

TEST_F(Objects, TagsOfTaggedObjects)
{
    /* No file id: no tag can be made. */
    OM_root_object_t *bare = OM_create_root_object(nullptr, nullptr);
    void *n = OM_create_object(note);
    OM_init_tagged_object(n, bare);
    // The same situation answered in two ways: the noalloc form returns 0 when there is no tag,
    // while the plain form must deliver a tag and so raises an error when it cannot make one.
    EXPECT_EQ(OM_ask_object_tag_noalloc(n), 0u);
    EXPECT_EQ(raised([&] { OM_ask_object_tag(n); }).code, 580025);
    void *h = OM_create_object(holder);
    kvtest::Raised r = raised([&] { OM_allocate_object_tag(h); });
    EXPECT_EQ(r.code, 580026);
    EXPECT_NE(r.message.find("(a holder) is not a subclass of OM_tagged_object_c"), std::string::npos) << r.message;

    /* In a file: tagged at once, the object id becomes the tag's sub-file id. */
    TAG_file_t *file = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "test file");
    OM_root_object_t *root = OM_create_root_object(nullptr, file);
    // With a file given, the root is tagged during its own creation and takes object id 1, which
    // is why the note created after it gets 2.
    ASSERT_TRUE(root->om_flags & OM_tag_flag);
    EXPECT_EQ(TAG_ask_pointer_of_tag(root->tag), static_cast<void *>(root));
    EXPECT_EQ(OM_ask_object_id_of_object(root), 1u);
    void *m = OM_create_object(note);
    OM_init_tagged_object(m, root);
    const TAG_t tag = OM_ask_object_tag_noalloc(m);
    ASSERT_NE(tag, 0u);
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag), m);
    // Once the object is tagged its tag word no longer holds the plain id, so the question is
    // answered through the tag, and both ways must agree.
    EXPECT_EQ(OM_ask_object_id_of_object(m), 2u);
    EXPECT_EQ(TAG_ask_sub_file_id_of_tag(tag), 2u);
    EXPECT_EQ(OM_ask_object_tag(m), tag);
    OM_clear_object_tag(m);
    // Clearing resets the word and the flag together. If the flag stayed set, the word would still
    // be read as a tag.
    EXPECT_EQ(static_cast<OM_tagged_head_t *>(m)->tag, 0u);
    EXPECT_EQ(static_cast<OM_object_t *>(m)->om_flags & OM_tag_flag, 0);
    OM_clear_object_tag(m); /* no tag: nothing changes */
    EXPECT_EQ(OM_ask_object_tag_noalloc(m), 0u);
}

TEST_F(Objects, VersionsFollowTheRootObject)
{
    TAG_file_t *file = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "versions");
    OM_root_object_t *root = OM_create_root_object(nullptr, file);
    void *d = OM_create_object(doc);
    OM_init_versioned_object(d, root);
    auto *v = static_cast<OM_versioned_head_t *>(d);
    // Both versions start at 1, which is also the version of a new root object.
    EXPECT_EQ(v->major_version, 1);
    EXPECT_EQ(v->minor_version, 1);
    EXPECT_FALSE(OM_is_object_modified(d)); /* major version 1 */
    // The result says whether anything changed: false while the object already has the root's
    // version, true once when the root has moved on to 3, then false again.
    EXPECT_FALSE(OM_set_major_version(d));
    OM_set_root_object_version(root, 3);
    // After the move from version 1 to 3 a further change is refused, so the root keeps 3 and the
    // checks below count on that.
    EXPECT_EQ(raised([&] { OM_set_root_object_version(root, 4); }).code, kInternalError);
    EXPECT_TRUE(OM_set_major_version(d));
    EXPECT_FALSE(OM_set_major_version(d));
    EXPECT_EQ(OM_ask_major_version(d), 3);
    EXPECT_EQ(v->minor_version, 3);
    // The tag is read from the object again, as the version is part of the tag and a new major
    // version must show in it.
    EXPECT_EQ(TAG_ask_version_of_tag(v->tag), 3u);
    EXPECT_TRUE(OM_is_object_modified(d));
    EXPECT_FALSE(OM_had_minor_modification(d));
    OM__log_for_write(d);
    // A minor version of 2 below the major version of 3 breaks the order of the two. With checking
    // on, asking about modifications reports it; setting the minor version then brings it back to
    // the root's 3.
    v->minor_version = 2;
    if (MACH__checking_level > 0) {
        EXPECT_EQ(raised([&] { OM_had_minor_modification(d); }).code, kInternalError);
    }
    EXPECT_TRUE(OM_set_minor_version(d));
    EXPECT_EQ(v->minor_version, 3);
    // The check writes through the functions given here, so its findings go to stderr and its
    // verdict comes back as a result, not as a raised error.
    const OM_check_sink_t sink{stderr, fprintf, vfprintf};
    EXPECT_EQ(OM__check_versioned_object(d, &sink, nullptr), OM_check_ok);
    // Versions start at 1, so a major version of 0 must fail a check that passed just before with
    // 3 and 3.
    v->major_version = 0;
    EXPECT_EQ(OM__check_versioned_object(d, &sink, nullptr), OM_check_failed);
}

/* ---- schemas --------------------------------------------------------------------------------- */

TEST_F(Booted, SchemaChecksFilesAndFixedIds)
{
    struct Case {
        const char *name;
        int version;
        int code;
    };
    OM_create_schema("Parts", 2);
    // Name and version together must be unique, with the case of the name ignored. Versions 0 and
    // 999 are the ends of the accepted range and -1 and 1000 lie just outside. The two accepted
    // rows really create schemas, so three versions of "Parts" exist after the loop.
    const Case cases[] = {
        {"Parts", 2, 580016}, {"pARTS", 2, 580016}, {"Parts", 1000, 580048}, {"Parts", -1, 580048},
        {"Parts", 0, 0},      {"Parts", 999, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.version));
        EXPECT_EQ(raised([&] { OM_create_schema(c.name, c.version); }).code, c.code);
    }
    EXPECT_EQ(raised([] { OM_create_schema("pARTS", 2); }).message,
              "attempt to create duplicate schema name \"pARTS\" version 2");
    EXPECT_EQ(raised([] { OM_create_schema("Parts", 1000); }).message,
              "attempt to create schema with invalid version 1000");

    OM_schema_t *s = OM_lookup_schema("parts", 2);
    ASSERT_NE(s, nullptr);
    OM_root_object_t *root = OM_ask_root_object(s);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->file_head, static_cast<void *>(s));
    // A schema's ids start at a fixed base: its root takes 1000000, the schema object 1000001, and
    // the next object made in it will get 1000002.
    EXPECT_EQ(OM_ask_object_id_of_object(root), 1000000u);
    EXPECT_EQ(OM_ask_object_id_of_object(s), 1000001u);
    EXPECT_EQ(root->next_object_id, 1000002);
    const TAG_dm_index_t dm = TAG_dm_index_t(OM_ask_tag_data_manager_id());
    // The file name uses the spelling given at creation, "Parts", although the schema was looked
    // up as "parts". The check for null below is needed because two null ids would also compare
    // equal.
    EXPECT_EQ(root->file_id, TAG_ask_file_id_of_filename(dm, "OM schema Parts 2"));
    EXPECT_NE(root->file_id, nullptr);
    // The class has to come before the next lookup, since a schema without classes is not taken as
    // the current one. Of the three versions of "Parts" only version 2 has a class.
    const int c = OM_create_class(s, OM_tagged_object_c, "gear");
    EXPECT_EQ(OM_lookup_current_schema("PARTS"), s);
    EXPECT_EQ(OM_find_class_in_schema(s, "GEAR"), OM_ask_class_of_class_id(c));
    // Unlike the schema lookups, which return null, this one raises an error for a name it cannot
    // find, quoting the name and version of the schema.
    EXPECT_EQ(raised([&] { OM_find_class_in_schema(s, "cog"); }).message,
              "Class \"cog\" not found in old schema \"Parts 2\"");
}

TEST_F(Booted, VersionsOfOneNameChainAfterTheFirst)
{
    OM_schema_t *v2 = OM_create_schema("Chain", 2);
    OM_schema_t *v3 = OM_create_schema("Chain", 3);
    OM_schema_t *v4 = OM_create_schema("CHAIN", 4);
    // The table holds one entry for a name, the version created first, and the others hang on its
    // next pointer. Each new one goes in right behind the first: version 3 gives 2, 3 and then
    // version 4 gives 2, 4, 3. The order is thus not that of the version numbers.
    EXPECT_EQ(OM_lookup_in_2hash_set(OM_world->schema_table, "chain"), static_cast<void *>(v2));
    EXPECT_EQ(v2->next, v4);
    EXPECT_EQ(v4->next, v3);
    EXPECT_EQ(v3->next, nullptr);
    EXPECT_EQ(OM_lookup_schema("chain", 3), v3);
    EXPECT_EQ(OM_lookup_schema("chain", 4), v4);
    EXPECT_EQ(OM_lookup_schema("chain", 5), nullptr);
    EXPECT_EQ(OM_lookup_current_schema("chain"), nullptr); /* no classes */
    /* Changing a version applies the checks of creation. */
    EXPECT_EQ(raised([&] { OM_set_version_of_schema(v3, 4); }).code, 580016);
    EXPECT_EQ(raised([&] { OM_set_version_of_schema(v3, 1000); }).code, 580048);
    // The schema is renumbered in place: it is the same object, found under 7 afterwards.
    OM_set_version_of_schema(v3, 7);
    EXPECT_EQ(OM_ask_version_of_schema(v3), 7);
    EXPECT_EQ(OM_lookup_schema("chain", 7), v3);
}

TEST_F(Booted, TransmitNames)
{
    struct Case {
        const char *name;
        int version;
        const char *file;
    };
    const Case cases[] = {{"OM_maps", 7, "om_maps_7.om_sch"}, {"OM_BASIC", 2, "om_basic_2.om_sch"}, {"x", 0, "x_0.om_sch"}};
    for (const Case &c : cases) {
        // The name is allocated for the caller, who has to free it with SM_free.
        char *name = OM_ask_schema_transmit_name(c.name, c.version);
        EXPECT_STREQ(name, c.file);
        SM_free(name);
    }
    // The replacement must allocate in the same way, since its result is freed with SM_free too; 4
    // bytes hold "own" and its terminator.
    OM_transmit_name_fn_t own = [](const char *, int) {
        char *t = static_cast<char *>(SM_alloc(4));
        std::strcpy(t, "own");
        return t;
    };
    OM_register_transmit_name_fn(own);
    EXPECT_EQ(OM_ask_transmit_name_fn(), own);
    char *name = OM_ask_schema_transmit_name("OM_maps", 7);
    EXPECT_STREQ(name, "own");
    SM_free(name);
}

/* ---- root objects ---------------------------------------------------------------------------- */

TEST_F(Objects, RootObjectsChainFileIdsNamesAndStatusBits)
{
    // The boot has already made roots, so the newest of them is noted as the expected successor of
    // the first root made here.
    OM_root_object_t *first = OM_next_root_object(nullptr);
    OM_root_object_t *a = OM_create_root_object(nullptr, nullptr);
    EXPECT_EQ(a->version, 1);
    // A root object is its own root, which is where a climb along the root pointers ends.
    EXPECT_EQ(a->root_object, a);
    EXPECT_EQ(OM_ask_root_object(a), a);
    EXPECT_EQ(OM_next_root_object(nullptr), a);
    EXPECT_EQ(OM_next_root_object(a), first);
    void *h = OM_create_object(holder);
    // Giving an object makes it the head of the new root, and its root pointer is set to that root
    // in the same call.
    OM_root_object_t *b = OM_create_root_object(h, nullptr);
    EXPECT_EQ(OM_next_root_object(nullptr), b);
    EXPECT_EQ(OM_next_root_object(b), a);
    EXPECT_EQ(OM_ask_root_object(h), b);
    EXPECT_EQ(OM_ask_file_head(h), h);
    // The object already heads a root, and a second one would leave two roots claiming it, so the
    // call is refused.
    kvtest::Raised r = raised([&] { OM_create_root_object(h, nullptr); });
    EXPECT_EQ(r.code, 580040);

    TAG_file_t *file = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "roots");
    TAG_file_t *other = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "other roots");
    OM_set_root_object_file_id(b, file);
    // Setting the same file id again is accepted. A different one is refused until the present id
    // has been taken away with OM_nullify_root_object_file_id.
    OM_set_root_object_file_id(b, file);
    EXPECT_EQ(raised([&] { OM_set_root_object_file_id(b, other); }).code, 580088);
    OM_nullify_root_object_file_id(b);
    OM_set_root_object_file_id(b, other);
    EXPECT_EQ(OM_ask_root_object_file_id(b), other);

    // A root without a name answers with an empty string and not with null, so callers can print
    // it directly.
    EXPECT_STREQ(OM_ask_root_object_name(h), "");
    // Set through the head object and read through the root itself: both lead to the same root
    // object, and the second name replaces the first.
    OM_set_root_object_name(h, "first name");
    OM_set_root_object_name(h, "second name");
    EXPECT_STREQ(OM_ask_root_object_name(b), "second name");

    /* A subobject's root is found through its storable owner's chain. */
    void *k = new_kid(h, 1);
    EXPECT_EQ(OM_ask_top_object(k), h);

    /* 32 status bits, then none. */
    for (int bit = 0; bit < 32; ++bit)
        ASSERT_EQ(OM_alloc_root_obj_status_bit(), bit);
    EXPECT_EQ(raised([] { OM_alloc_root_obj_status_bit(); }).message, "too many root object status bits asked for");
    // Bits 31 and 0 are the two ends of the word, set through the holder. Together they give
    // 0x80000001, and clearing bit 31 must leave bit 0 alone. The comparison casts to unsigned
    // because the field is signed and bit 31 is its sign.
    OM_set_root_object_status(h, 31, 1);
    OM_set_root_object_status(h, 0, 1);
    EXPECT_EQ(OM_ask_root_object_status(h, 31), 1);
    EXPECT_EQ(OM_ask_root_object_status(b, 0), 1);
    EXPECT_EQ(OM_ask_root_object_status(h, 5), 0);
    EXPECT_EQ(uint32_t(b->status_flags), 0x80000001u);
    OM_set_root_object_status(h, 31, 0);
    EXPECT_EQ(uint32_t(b->status_flags), 0x1u);
}

TEST_F(Objects, RootChainWithACycleIsAnError)
{
    void *h1 = OM_create_object(holder);
    void *h2 = OM_create_object(holder);
    OM__log_for_write(h1);
    OM__log_for_write(h2);
    // The two holders are made to name each other as root although neither is one, so a climb that
    // waited for an object being its own root would never end.
    static_cast<OM_storable_head_t *>(h1)->root_object = static_cast<OM_root_object_t *>(h2);
    static_cast<OM_storable_head_t *>(h2)->root_object = static_cast<OM_root_object_t *>(h1);
    EXPECT_EQ(raised([&] { OM_ask_root_object(h1); }).code, kInternalError);
}

TEST_F(Objects, UndoRemovesNewObjectsRootsAndSchemas)
{
    const int classes = OM_number_of_classes;
    OM_root_object_t *newest = OM_next_root_object(nullptr);
    // The schema and its classes come from SetUp and lie before the mark, so they stay; everything
    // made below goes, including the layout of the holder class, which its first object brings
    // about.
    const int mark = OM_place_undo_mark();
    void *h = OM_create_object(holder);
    give_kids(h, 4);
    OM_create_root_object(h, nullptr);
    OM_create_schema("undone", 1);
    OM_create_class(schema, OM_storable_object_c, "undone_class");
    OM_undo(mark);
    EXPECT_EQ(count(holder), 0);
    EXPECT_EQ(count(kid), 0);
    // The root list must lead to the old newest root again. If the removed root stayed linked, the
    // list would run through freed memory.
    EXPECT_EQ(OM_next_root_object(nullptr), newest);
    EXPECT_EQ(OM_lookup_schema("undone", 1), nullptr);
    // The class count and the name table are separate records of a class, so both are checked for
    // the return to their former state.
    EXPECT_EQ(OM_number_of_classes, classes);
    EXPECT_EQ(OM_lookup_class("undone_class"), -1);
}

/* ---- the operations of classes, typed access, arrays, sets and strings on the booted world ---- */

TEST_F(Objects, DefinitionChecksInOrderWithTheirTexts)
{
    // The action is a std::function because some of the lambdas capture the class ids made in this
    // test.
    struct Case {
        std::function<void()> define;
        int code;
        const char *text;
    };
    const int tagged = OM_create_class(schema, OM_tagged_object_c, "tagged_thing");
    OM_create_attribute(tagged, "weight", OM_type_double, 0, nullptr, 0, -1);
    // This class gets an attribute and is then laid out, which closes it: the sizes and offsets
    // are settled, and a later attribute is refused.
    const int done = OM_create_class(schema, OM_storable_object_c, "done_thing");
    OM_create_attribute(done, "w", OM_type_int, 0, nullptr, 0, -1);
    OM_initialise_class(done);
    // The first three rows pass a null schema and still expect the error about the name or the
    // superclass, so those checks come first. The first name has 28 characters, one over the
    // limit. "TAG" is refused because the class inherits "tag" from OM_tagged_object and case is
    // ignored.
    const Case cases[] = {
        {[] { OM_create_class(nullptr, -1, "a_name_of_twenty_eight_chars"); }, 580017,
         "Attempt to define a class \"a_name_of_twenty_eight_chars\" with too long a name (> 27 characters)"},
        {[] { OM_create_class(nullptr, -1, "om_Class"); }, 580016, "Attempt to create two classes named \"om_Class\""},
        {[] { OM_create_class(nullptr, 999, "fresh"); }, 580039, "Deleted or invalid superclass_id 999"},
        {[&] { OM_create_attribute(tagged, "TAG", OM_type_int, 0, nullptr, 0, -1); }, 580016,
         "Attempt to define two attributes named \"TAG\" in class \"tagged_thing\""},
        {[&] { OM_create_attribute(tagged, "rest", OM_type_int, -1, nullptr, 0, -1); }, 580018,
         "Attempt to add variable attribute to non-variable class \"tagged_thing\""},
        {[&] { OM_create_attribute(done, "late", OM_type_int, 0, nullptr, 0, -1); }, 580023,
         "NYI: Attempt to define attribute named \"late\" in already initialised class \"done_thing\""},
        {[&] { OM_create_attribute(tagged, "owned", OM_type_int, 0, nullptr, OM_prop_subobject, -1); }, 580020,
         "subobject property only allowed on pointer attributes"},
        {[&] { OM_create_attribute(tagged, "cv", OM_type_int, 0, nullptr, OM_prop_classvar | OM_prop_transient, -1); },
         580021, "Attribute property 16 only meaningful in VESK classes"}, /* before the transient test */
    };
    const int classes = OM_number_of_classes, ids = OM_ask_num_att_ids();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        kvtest::Raised r = raised(c.define);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.text);
    }
    // Neither count may move: a refused definition must not leave a class behind or use up an
    // attribute id, even where the name, such as "late", was new.
    EXPECT_EQ(OM_number_of_classes, classes);
    EXPECT_EQ(OM_ask_num_att_ids(), ids);
}

TEST_F(Objects, ClientLayoutFollowsTheRule)
{
    /* Defined in the reverse of the rule's order: char, short, int, pointer, double. Behind the
       storable header (32 bytes) the rule puts the double at 32, the pointer at 40, the int at 48,
       the short at 52 and the char at 54; 55 bytes rounded to the alignment 8. */
    const int c = OM_create_class(schema, OM_storable_object_c, "layout");
    const int ac = OM_create_attribute(c, "c", OM_type_char, 0, nullptr, 0, -1);
    const int as = OM_create_attribute(c, "s", OM_type_short, 0, nullptr, 0, -1);
    const int ai = OM_create_attribute(c, "i", OM_type_int, 0, nullptr, 0, -1);
    const int ap = OM_create_attribute(c, "p", OM_type_pointer, 0, nullptr, 0, -1);
    const int ad = OM_create_attribute(c, "d", OM_type_double, 0, nullptr, 0, -1);
    // Offsets are settled by the layout, so it has to be done before they are asked for; no object
    // is created here that would do it.
    OM_initialise_class(c);
    EXPECT_EQ(OM_ask_attribute_offset(c, ad), 32);
    EXPECT_EQ(OM_ask_attribute_offset(c, ap), 40);
    EXPECT_EQ(OM_ask_attribute_offset(c, ai), 48);
    EXPECT_EQ(OM_ask_attribute_offset(c, as), 52);
    EXPECT_EQ(OM_ask_attribute_offset(c, ac), 54);
    EXPECT_EQ(OM_ask_class_of_class_id(c)->size, 56);
    // An inherited attribute keeps its place from the superclass, directly behind the method
    // descriptor in bytes 8 to 15, so code written for OM_storable_object works on objects of
    // every subclass.
    EXPECT_EQ(OM_ask_attribute_offset(c, ATT_root_object), 16);
    /* Names are found whatever their case. */
    EXPECT_EQ(OM_lookup_class("LAYOUT"), c);
    EXPECT_EQ(OM_lookup_attribute("NEXT_OBJECT_ID"), ATT_next_object_id);
    EXPECT_EQ(OM_lookup_class("om_world"), OM_world_c);
}

TEST_F(Objects, SubclassTestAgreesWithANaiveWalk)
{
    // Two further levels below holder make sure that ancestors more than one step away are tested
    // on client classes too.
    OM_create_class(schema, holder, "holder2");
    OM_create_class(schema, OM_lookup_class("holder2"), "holder3");
    // Climbs one superclass link at a time and starts with the class itself, so a class counts as
    // its own subclass. Following the first link is enough here, as the classes in this world are
    // made with a single superclass.
    auto naive = [](int sub, int super) {
        for (const OM_class_t *c = OM_ask_class_of_class_id(sub); c;
             c = c->superclass_links ? c->superclass_links->superclass : nullptr)
            if (c->id == super)
                return true;
        return false;
    };
    int derived = 0;
    // Starts at 1 because there is no class object for id 0. Every ordered pair is tried, so the
    // wrong direction, a superclass tested against its subclass, is covered as well.
    for (int a = 1; a < OM_number_of_classes; ++a)
        for (int b = 1; b < OM_number_of_classes; ++b) {
            ASSERT_EQ(bool(OM_is_subclass(a, b)), naive(a, b)) << a << " " << b;
            derived += naive(a, b);
        }
    // Keeps the comparison from passing on trivial answers: the pairs of a class with itself give
    // one less than the class count, so many true answers must come from real ancestors.
    EXPECT_GT(derived, OM_number_of_classes * 2);
}

TEST_F(Objects, NumberFamiliesLogTheArrayAndUndoRestoresBoth)
{
    static const int kOwned[] = {-1};
    const int c = OM_create_class(schema, OM_storable_object_c, "measures");
    const int counts = OM_create_attribute(c, "counts", OM_type_int, 1, kOwned, 0, -1);
    const int lengths = OM_create_attribute(c, "lengths", OM_type_double, 1, kOwned, 0, -1);
    void *m = OM_create_object(c);
    // A new object has no elements in its own arrays, so the lengths come before the first element
    // is stored.
    OM_set_array_length(m, counts, 3, 0, nullptr);
    OM_set_array_length(m, lengths, 2, 0, nullptr);
    for (int k = 0; k < 3; ++k)
        OM_set_int_elem(m, counts, 10 + k, 1, &k);
    // Indices are passed by address with their number, which is why even a fixed index needs a
    // variable.
    int one = 1;
    OM_set_real_elem(m, lengths, 2.5, 1, &one);
    const int mark = OM_place_undo_mark();
    int k = 2;
    OM_set_int_elem(m, counts, -7, 1, &k);
    OM_set_real_elem(m, lengths, 9.75, 1, &one);
    OM_set_array_length(m, counts, 200, 0, nullptr); /* grows: the old values stay, the new are 0 */
    EXPECT_EQ(OM_ask_array_length(m, counts, 0, nullptr), 200);
    // The changed element survives the growth from 3 to 200, and the last new element, 199, reads
    // as 0.
    EXPECT_EQ(OM_ask_int_elem(m, counts, 1, &k), -7);
    int last = 199;
    EXPECT_EQ(OM_ask_int_elem(m, counts, 1, &last), 0);
    // Must undo both kinds of change made since the mark, the new length and the stored elements:
    // the length returns to 3, the integers to 10, 11 and 12, and the real number to 2.5.
    OM_undo(mark);
    EXPECT_EQ(OM_ask_array_length(m, counts, 0, nullptr), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(OM_ask_int_elem(m, counts, 1, &i), 10 + i);
    EXPECT_EQ(OM_ask_real_elem(m, lengths, 1, &one), 2.5);
    int three = 3;
    // Index 3 is the first one past a length of 3, so the check uses the length restored by the
    // undo and not the 200 from before it.
    EXPECT_EQ(raised([&] { OM_ask_int_elem(m, counts, 1, &three); }).code, 580009);
}

/* Random operations on a double-hash set of objects and a tag set against std::unordered_set. */
TEST_F(Objects, SetsAgreeWithUnorderedSetUnderRandomOperations)
{
    TAG_file_t *file = TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "set members");
    OM_root_object_t *root = OM_create_root_object(nullptr, file);
    std::vector<void *> pool;
    for (int i = 0; i < 300; ++i) {
        void *n = OM_create_object(note);
        // Each object gets its root and its tag here, since the same objects are put into the tag
        // set by tag.
        OM_init_tagged_object(n, root);
        pool.push_back(n);
    }
    void *set = OM_create_set(root);
    void *tags = OM_create_tag_set(root);
    std::unordered_set<void *> expected;
    // A fixed seed makes the sequence the same in each run, so a failing step can be reproduced.
    // With 5000 steps on 300 objects, many insertions meet a member and many deletions an absent
    // object.
    std::mt19937 random(7);
    for (int step = 0; step < 5000; ++step) {
        void *o = pool[random() % pool.size()];
        const TAG_t tag = OM_ask_object_tag(o);
        switch (random() % 3) {
        case 0: {
            const bool fresh = expected.insert(o).second;
            // The two insertions answer differently. The object set returns null for a new member
            // and the member already present for a repeated one; the tag set returns true when the
            // tag was new.
            ASSERT_EQ(OM_insert_into_set(set, o), fresh ? nullptr : o);
            ASSERT_EQ(bool(OM_insert_into_tag_set(tags, tag)), fresh);
            break;
        }
        case 1: {
            const bool present = expected.erase(o) != 0;
            ASSERT_EQ(bool(OM_delete_from_set(set, o)), present);
            ASSERT_EQ(bool(OM_delete_from_tag_set(tags, tag)), present);
            break;
        }
        default:
            ASSERT_EQ(bool(OM_is_member_of_set(set, o)), expected.count(o) != 0);
            ASSERT_EQ(bool(OM_is_member_of_tag_set(tags, tag)), expected.count(o) != 0);
        }
        // Checked after every step, so a wrong count shows at the operation that caused it and not
        // at the end.
        ASSERT_EQ(OM_sizeof_set(set), int(expected.size()));
    }
    // Inserting into a second set finds a member delivered twice, and comparing the two sets
    // afterwards finds one that is missing or should not be there.
    std::unordered_set<void *> walked;
    OM_set_iterator_t *it = OM_create_set_iterator(set);
    for (void *m = OM_next_member_of_set(it); m; m = OM_next_member_of_set(it))
        EXPECT_TRUE(walked.insert(m).second);
    EXPECT_EQ(walked, expected);
    OM_delete_set_iterator(it);

    /* An iterator used after its set changed size, and a walk whose callback changes the set. */
    it = OM_create_set_iterator(set);
    // The iterator has to be in use before the set changes, so that its next step is the one that
    // meets the new size.
    OM_next_member_of_set(it);
    // Looks for an object that is not in the set, because inserting a member again would leave the
    // size as it is and the iterator would have nothing to notice.
    void *outside = nullptr;
    for (void *o : pool)
        if (!expected.count(o))
            outside = o;
    ASSERT_NE(outside, nullptr);
    OM_insert_into_set(set, outside);
    EXPECT_EQ(raised([&] { OM_next_member_of_set(it); }).code, 580093);
    OM_delete_set_iterator(it);
    // Taken out again so that the insertion made by the callback below is a real change once more.
    OM_delete_from_set(set, outside);
    // The callback can capture nothing, so the set and the object to insert reach it through the
    // data pointer.
    void *args[2] = {set, outside};
    kvtest::Raised r = raised([&] {
        OM_for_all_in_set(set, [](void *, void *data) -> kv_logical {
            auto **a = static_cast<void **>(data);
            OM_insert_into_set(a[0], a[1]);
            return 0;
        }, args);
    });
    EXPECT_EQ(r.code, kInternalError);
    // The text names the walk of the double-hash set, the kind behind this object set. The
    // insertion is what raises the error, from inside the callback.
    EXPECT_NE(r.message.find("inside a OM_for_all_in_2hash_set"), std::string::npos) << r.message;
}

TEST_F(Objects, SharedStringsAreCountedAndUndone)
{
    const int c = OM_create_class(schema, OM_storable_object_c, "named");
    // With OM_prop_shared, equal texts are kept once: objects point to one string object, which
    // counts its users and is found through the world's string table.
    const int att = OM_create_attribute(c, "title", OM_type_string, 0, nullptr, OM_prop_shared, -1);
    void *a = OM_create_object(c);
    void *b = OM_create_object(c);
    OM_set_string(a, att, "same text");
    OM_set_string(b, att, "same text");
    // Reads the string object itself from the slot; OM_ask_string gives the text, which would not
    // show whether the string is shared.
    auto string_of = [&](void *o) {
        OM_string_t *s;
        std::memcpy(&s, static_cast<char *>(o) + OM_ask_attribute_offset(c, att), sizeof s);
        return s;
    };
    ASSERT_EQ(string_of(a), string_of(b));
    EXPECT_EQ(string_of(a)->reference_count, 2);
    EXPECT_EQ(OM_lookup_in_2hash_set(OM_world->string_table, "same text"), static_cast<void *>(string_of(a)));
    const int mark = OM_place_undo_mark();
    // The count goes from 2 to 1 as a leaves the string, and deleting b takes the last user away,
    // so the string must also leave the table. Otherwise a later lookup would find a freed string.
    OM_set_string(a, att, "other text");
    EXPECT_EQ(string_of(b)->reference_count, 1);
    OM_delete_object(b);
    EXPECT_EQ(OM_lookup_in_2hash_set(OM_world->string_table, "same text"), nullptr);
    OM_undo(mark);
    // Both objects must share one string again with a count of 2. Undo thus has to restore the
    // slots, the deleted object, the count and the table entry so that they agree.
    EXPECT_EQ(string_of(a), string_of(b));
    EXPECT_EQ(string_of(a)->reference_count, 2);
    EXPECT_STREQ(OM_ask_string(b, att), "same text");
    EXPECT_EQ(OM_lookup_in_2hash_set(OM_world->string_table, "other text"), nullptr);
    // Changing one character of a shared string would change it for every other user too, so it is
    // refused; the exact code is left open.
    EXPECT_EQ(raised([&] { OM_set_char_elem(a, att, 'x', 0, nullptr); }).code != 0, true);
}

/* Initial values of constrained attributes (records made here as the constrained-attribute
   module will make them: an OM_constrained_attribute record defined with OM_init_attribute and
   an OM_<type>_value object as its initial value). */
TEST_F(Objects, NewObjectsTakeTheInitialValuesOfTheirAttributes)
{
    const int c = OM_create_class(schema, OM_storable_object_c, "with_defaults");
    // Creates the attribute record first and then defines it as an attribute of the class. The
    // cast holds because OM_constrained_attribute is a subclass of OM_attribute. It returns the
    // attribute id and the address of the value record, whose contents are filled in afterwards
    // but before the first object of the class exists.
    auto define = [&](const char *name, int type, int n_dims, const int *dims, int value_class) {
        auto *att = static_cast<OM_constrained_attribute_t *>(OM_create_object(OM_constrained_attribute_c));
        OM_init_attribute(reinterpret_cast<OM_attribute_t *>(att), c, name, type, n_dims, dims, OM_prop_initial_value, -1);
        void *value = OM_create_object(value_class);
        OM__log_for_write(att);
        att->initial_value = static_cast<OM_value_s *>(value);
        return std::pair<int, char *>{att->id, static_cast<char *>(value)};
    };
    auto [count_id, count_value] = define("count", OM_type_int, 0, nullptr, OM_int_value_c);
    const int32_t seven = 7;
    // All value classes share the attribute id ATT_value, but its offset depends on the class, so
    // it is asked for with the class of the record.
    std::memcpy(count_value + OM_ask_attribute_offset(OM_int_value_c, ATT_value), &seven, 4);
    static const int kThree[] = {3};
    // One value for an array of three: the same 0.5 is expected in each element.
    auto [ratio_id, ratio_value] = define("ratio", OM_type_double, 1, kThree, OM_real_value_c);
    const double half = 0.5;
    std::memcpy(ratio_value + OM_ask_attribute_offset(OM_real_value_c, ATT_value), &half, 8);
    // A short attribute takes its initial value from an integer record, so the value is converted,
    // and -3 also shows that the sign is kept.
    auto [small_id, small_value] = define("small", OM_type_short, 0, nullptr, OM_int_value_c);
    const int32_t minus = -3;
    std::memcpy(small_value + OM_ask_attribute_offset(OM_int_value_c, ATT_value), &minus, 4);
    static const int kRows[] = {2, 4};
    // Two rows of four characters, filled from a string record with "abc", which fits one row
    // together with its terminator.
    auto [code_id, code_value] = define("code", OM_type_char, 2, kRows, OM_string_value_c);
    OM_string_t *abc = OM_create_string("abc");
    // The record holds a pointer to a string object, so it is the pointer that is copied in and
    // not the characters.
    std::memcpy(code_value + OM_ask_attribute_offset(OM_string_value_c, ATT_value), &abc, sizeof abc);
    auto [title_id, title_value] = define("title", OM_type_string, 0, nullptr, OM_string_value_c);
    OM_string_t *untitled = OM_create_string("untitled");
    std::memcpy(title_value + OM_ask_attribute_offset(OM_string_value_c, ATT_value), &untitled, sizeof untitled);

    /* The value records as the layout rule places them behind the storable header. */
    EXPECT_EQ(OM_ask_attribute_offset(OM_int_value_c, ATT_value), 28);
    // The header's own data ends at byte 28, where a 4-byte integer fits directly. A double or a
    // pointer needs an offset divisible by 8 and so moves on to 32.
    EXPECT_EQ(OM_ask_attribute_offset(OM_real_value_c, ATT_value), 32);
    EXPECT_EQ(OM_ask_attribute_offset(OM_string_value_c, ATT_value), 32);
    void *o = OM_create_object(c);
    // Read after the first creation, which lays the class out and is where this bit is expected on
    // a class with initial values.
    EXPECT_EQ(OM_ask_class_of_class_id(c)->state & 0x4, 0x4);
    EXPECT_EQ(OM_ask_int(o, count_id), 7);
    EXPECT_EQ(OM_ask_int(o, small_id), -3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(OM_ask_real_elem(o, ratio_id, 1, &k), 0.5);
    const char *code = static_cast<const char *>(o) + OM_ask_attribute_offset(c, code_id);
    // The length 8 is given on both sides because the text contains zero bytes; without it the
    // comparison would stop after the first "abc" and miss the second row.
    EXPECT_EQ(std::string(code, 8), std::string("abc\0abc\0", 8)); /* the text in each row */
    EXPECT_STREQ(OM_ask_string(o, title_id), "untitled");
    void *p = OM_create_object(c);
    // Compares the addresses, not the texts: both objects must point to the one initial string
    // instead of having a copy each.
    EXPECT_EQ(OM_ask_string(o, title_id), OM_ask_string(p, title_id)) << "one shared string";
}

} // namespace
