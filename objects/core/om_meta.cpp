/*
 * The meta schema: the object manager describes itself with its own objects. Every class,
 * attribute and schema, and the world that indexes them, is an object of a class of schema "OM"
 * version 1, built here by code at boot before any other schema exists.
 *
 * How it works
 *  - Two tables hold the schema: the classes in order of creation (runtime id, class number,
 *    superclass, properties) and the attributes in order of creation (class, name, type, form,
 *    properties, the class a reference points to, the attribute record's fixed object id). The
 *    runtime ids 1 to 46 are assigned before any class is made, so that the classes can name one
 *    another; every class must then receive its pre-assigned id. Class numbers and attribute
 *    object ids form one numbering: they are the object ids by which object files name the meta
 *    records.
 *  - Order: the world and its name tables, the schema "OM", classes 1 to 31, their attributes,
 *    each typed array class with its values attribute, OM_file_history and OM_oset, the
 *    attributes of OM_set to OM_oset, the constrained attribute and value classes with theirs;
 *    then the TAG file "OM meta schema" with the schema's root object, the layout of every
 *    class (whose records join that root), and the world's locked tombstone.
 *  - The records that C++ code reads directly (classes, attributes, schemas, the world, root
 *    objects, sets, stubs) must come out of the layout exactly as their structs: checked here
 *    once, an inconsistency ending the boot.
 */
#include "objects/core/om_object_internal.h"

#include "objects/core/om_vla_internal.h"
#include "objects/core/om_b2tree_internal.h"
#include "objects/core/om_set_internal.h"

#include <torvo/om_meta.h>
#include <torvo/str.h>

#include <cstring>

// Gives each attribute name one global int, 0 until make_attribute() stores an id in it. Rows of
// different classes that have the same attribute name share the variable: ATT_values is written by
// each array class's row, so what remains is the id returned for the last such row made.
#define OM_DEFINE_META_ATTRIBUTE(name) int ATT_##name = 0;
OM_META_ATTRIBUTE_NAMES(OM_DEFINE_META_ATTRIBUTE)
#undef OM_DEFINE_META_ATTRIBUTE

OM_schema_t *OM__meta_schema = nullptr;
// Null while the schema, classes and attributes are created. It is set once the root object
// exists, and the records made before that get their root from join_root() in the layout loop of
// build().
OM_root_object_t *OM__meta_schema_file_root = nullptr;

namespace {

// One class to create. Ids are held as addresses of the global id variables, because the table is
// a compile-time constant while the ids are filled in during boot.
struct ClassRow {
    const char *name;
    int *id;
    // Read only for the first 46 rows, which are given their ids before creation; row i holds i +
    // 1. For the later rows the id that OM_create_class() returns is taken as it comes.
    int runtime_id;
    // The fixed number written into the class record's tag word. It is unrelated to the runtime
    // id: OM_methodic_object has runtime id 3 but class number 255. Object files name the class by
    // it, so an existing value has to stay as it is.
    uint32_t class_number;
    // Null only for OM_empty, the top of the hierarchy; make_class() then passes -1 as the
    // superclass.
    int *superclass;
    // Property bits, copied unchanged into the class record after creation, before the class is
    // laid out.
    int properties;
};

// How an attribute holds its values, which make_attribute() translates into dimension arguments:
// kOne is a single value, kOwnArray one dimension whose length is not fixed here, and kVariable
// the elements at the end of a variable object. A class's kVariable row comes after its other
// rows.
enum Form { kOne, kOwnArray, kVariable };

// One attribute to create. The class that owns it and the class it points to are again addresses
// of id variables, read only when the row is carried out.
struct AttributeRow {
    int *class_id;
    const char *name;
    // Where the returned id is stored; not unique to the row, as rows of several classes may name
    // the same variable.
    int *attribute_id;
    int type;
    Form form;
    int properties;
    // Null when the attribute is not a pointer, and also for pointers that name no class, such as
    // the values of OM_pointer_vla. Both cases pass -1 to OM_create_attribute().
    int *points_to;
    // The fixed number that replaces the tag word of the attribute's record, as class_number does
    // for a class.
    uint32_t object_id;
};

// The order of rows matters. Each class comes after its superclass, and the first 46 rows stand in
// the order of their runtime ids. build() also cuts the table by position: rows 0 to 30, the typed
// arrays in rows 31 to 43, rows 44 and 45, then the rest. A row inserted in the middle shifts
// these cuts and the ids behind it.
constexpr ClassRow kClasses[] = {
    {"OM_empty", &OM_empty_c, 1, 1, nullptr, 0x1},
    {"OM_object", &OM_object_c, 2, 2, &OM_empty_c, 0x1},
    {"OM_methodic_object", &OM_methodic_object_c, 3, 255, &OM_object_c, 0x1},
    {"OM_subobject", &OM_subobject_c, 4, 253, &OM_methodic_object_c, 0x201},
    {"OM_storable_object", &OM_storable_object_c, 5, 3, &OM_methodic_object_c, 0x1},
    {"OM_class_link", &OM_class_link_c, 6, 4, &OM_storable_object_c, 0},
    {"OM_tagged_object", &OM_tagged_object_c, 7, 5, &OM_storable_object_c, 0x1},
    {"OM_versioned_object", &OM_versioned_object_c, 8, 196, &OM_tagged_object_c, 0x1},
    {"OM_class", &OM_class_c, 9, 6, &OM_tagged_object_c, 0},
    {"OM_variable_object", &OM_variable_object_c, 10, 7, &OM_object_c, 0},
    {"OM_vla", &OM_vla_c, 11, 142, &OM_variable_object_c, 0},
    {"OM_reference_vla", &OM_reference_vla_c, 12, 256, &OM_vla_c, 0},
    {"OM_string", &OM_string_c, 13, 8, &OM_variable_object_c, 0},
    {"OM_utf8_string", &OM_utf8_string_c, 14, 269, &OM_variable_object_c, 0},
    {"OM_attribute", &OM_attribute_c, 15, 9, &OM_tagged_object_c, 0},
    {"OM_pointer_vla", &OM_pointer_vla_c, 16, 53, &OM_reference_vla_c, 0},
    {"OM_int_vla", &OM_int_vla_c, 17, 51, &OM_vla_c, 0},
    {"OM_attribute_data", &OM_attribute_data_c, 18, 49, &OM_vla_c, 0},
    {"OM_attribute_level_index", &OM_attribute_level_index_c, 19, 47, &OM_vla_c, 0},
    {"OM_world", &OM_world_c, 20, 69, &OM_object_c, 0},
    {"OM_schema", &OM_schema_c, 21, 75, &OM_tagged_object_c, 0},
    {"OM_root_object", &OM_root_object_c, 22, 55, &OM_tagged_object_c, 0},
    {"OM_set", &OM_set_c, 23, 160, &OM_tagged_object_c, 0},
    {"OM_2hash_set", &OM_2hash_set_c, 24, 170, &OM_set_c, 0},
    {"OM_b2tree_node", &OM_b2tree_node_c, 25, 180, &OM_storable_object_c, 0},
    {"OM_b2tree_set", &OM_b2tree_set_c, 26, 190, &OM_set_c, 0},
    {"OM_save_audit_trail_entry", &OM_save_audit_trail_entry_c, 27, 200, &OM_subobject_c, 0x200},
    {"OM_save_audit_trail", &OM_save_audit_trail_c, 28, 201, &OM_subobject_c, 0x200},
    {"OM_stub", &OM_stub_c, 29, 214, &OM_tagged_object_c, 0},
    {"OM_stub_reference", &OM_stub_reference_c, 30, 213, &OM_object_c, 0},
    {"OM_tombstone", &OM_tombstone_c, 31, 252, &OM_tagged_object_c, 0},
    {"OM_double_vla", &OM_double_vla_c, 32, 66, &OM_vla_c, 0},
    {"OM_logical_vla", &OM_logical_vla_c, 33, 137, &OM_vla_c, 0},
    {"OM_char_vla", &OM_char_vla_c, 34, 113, &OM_vla_c, 0},
    {"OM_short_vla", &OM_short_vla_c, 35, 115, &OM_vla_c, 0},
    {"OM_float_vla", &OM_float_vla_c, 36, 117, &OM_vla_c, 0},
    {"OM_byte_vla", &OM_byte_vla_c, 37, 119, &OM_vla_c, 0},
    {"OM_date_vla", &OM_date_vla_c, 38, 121, &OM_vla_c, 0},
    {"OM_tag_vla", &OM_tag_vla_c, 39, 123, &OM_reference_vla_c, 0},
    {"OM_string_vla", &OM_string_vla_c, 40, 129, &OM_vla_c, 0},
    {"OM_utf8_string_vla", &OM_utf8_string_vla_c, 41, 273, &OM_vla_c, 0},
    {"OM_function_vla", &OM_function_vla_c, 42, 131, &OM_vla_c, 0},
    {"OM_untyped_pointer_vla", &OM_untyped_pointer_vla_c, 43, 133, &OM_vla_c, 0},
    {"OM_qn_tag_vla", &OM_qn_tag_vla_c, 44, 194, &OM_vla_c, 0},
    {"OM_file_history", &OM_file_history_c, 45, 231, &OM_object_c, 0},
    {"OM_oset", &OM_oset_c, 46, 247, &OM_subobject_c, 0x200},
    {"OM_constrained_attribute", &OM_constrained_attribute_c, 47, 95, &OM_attribute_c, 0},
    {"OM_value", &OM_value_c, 48, 96, &OM_storable_object_c, 0x1},
    {"OM_string_value", &OM_string_value_c, 49, 97, &OM_value_c, 0},
    {"OM_date_value", &OM_date_value_c, 50, 98, &OM_value_c, 0},
    {"OM_logical_value", &OM_logical_value_c, 51, 99, &OM_value_c, 0},
    {"OM_char_value", &OM_char_value_c, 52, 100, &OM_value_c, 0},
    {"OM_int_value", &OM_int_value_c, 53, 101, &OM_value_c, 0},
    {"OM_real_value", &OM_real_value_c, 54, 102, &OM_value_c, 0},
};
constexpr int kNumberOfClasses = int(sizeof kClasses / sizeof kClasses[0]);
// Stops the build when a row is added or removed, as a reminder that kPreassigned,
// kFirstTypedArray, kFileHistoryRow and kOsetRow are positions in this table and must be adjusted
// with it.
static_assert(kNumberOfClasses == 54);

// Grouped in the order build() works through them: classes up to OM_schema, the 13 typed arrays
// from OM_double_vla to OM_qn_tag_vla, OM_set to OM_oset, then the constrained attribute and the
// value classes. Rows of one class stay together and keep the order in which its attributes are to
// be created. A row placed in the wrong group ends a batch early and makes the final count check
// fail.
const AttributeRow kAttributes[] = {
    {&OM_object_c, "isa", &ATT_isa, OM_type_short, kOne, 0x1, nullptr, 10},
    {&OM_object_c, "om_flags", &ATT_om_flags, OM_type_short, kOne, 0x1, nullptr, 11},
    {&OM_methodic_object_c, "om_method_descriptor", &ATT_om_method_descriptor, OM_type_descriptor, kOne, 0x1, nullptr, 254},
    {&OM_subobject_c, "subobject_owner", &ATT_subobject_owner, OM_type_pointer, kOne, 0x1, &OM_object_c, 258},
    {&OM_storable_object_c, "root_object", &ATT_root_object, OM_type_pointer, kOne, 0x1, &OM_root_object_c, 12},
    {&OM_storable_object_c, "save_label", &ATT_save_label, OM_type_int, kOne, 0x1, nullptr, 13},
    {&OM_tagged_object_c, "tag", &ATT_tag, OM_type_tag, kOne, 0, nullptr, 15},
    {&OM_versioned_object_c, "major_version", &ATT_major_version, OM_type_short, kOne, 0, nullptr, 197},
    {&OM_versioned_object_c, "minor_version", &ATT_minor_version, OM_type_short, kOne, 0, nullptr, 198},
    {&OM_class_c, "next_class_in_schema", &ATT_next_class_in_schema, OM_type_pointer, kOne, 0, &OM_class_c, 16},
    {&OM_class_c, "vla_class", &ATT_vla_class, OM_type_pointer, kOne, 0, &OM_class_c, 150},
    {&OM_class_c, "superclass_links", &ATT_superclass_links, OM_type_pointer, kOne, 0x2000000, &OM_class_link_c, 17},
    {&OM_class_c, "subclass_links", &ATT_subclass_links, OM_type_pointer, kOne, 0x2000001, &OM_class_link_c, 91},
    {&OM_class_c, "attributes", &ATT_attributes, OM_type_pointer, kOne, 0, &OM_attribute_c, 18},
    {&OM_class_c, "variable_attribute", &ATT_variable_attribute, OM_type_pointer, kOne, 0, &OM_attribute_c, 19},
    {&OM_class_c, "name", &ATT_name, OM_type_string, kOne, 0x20000000, nullptr, 20},
    {&OM_class_c, "flat_attributes", &ATT_flat_attributes, OM_type_pointer, kOwnArray, 0x2000000, nullptr, 22},
    {&OM_class_c, "pointer_offsets", &ATT_pointer_offsets, OM_type_int, kOwnArray, 0, nullptr, 23},
    {&OM_class_c, "pointer_properties", &ATT_pointer_properties, OM_type_int, kOwnArray, 0, nullptr, 87},
    {&OM_class_c, "class_descriptor", &ATT_class_descriptor, OM_type_u_pointer, kOne, 0x1, nullptr, 259},
    {&OM_class_c, "units_ranges", &ATT_units_ranges, OM_type_u_pointer, kOne, 0x1, nullptr, 261},
    {&OM_class_c, "size", &ATT_size, OM_type_int, kOne, 0, nullptr, 24},
    {&OM_class_c, "state", &ATT_state, OM_type_int, kOne, 0, nullptr, 25},
    {&OM_class_c, "id", &ATT_id, OM_type_int, kOne, 0x1, nullptr, 26},
    {&OM_class_c, "level", &ATT_level, OM_type_int, kOne, 0x1, nullptr, 27},
    {&OM_class_c, "index", &ATT_index, OM_type_int, kOne, 0x1, nullptr, 28},
    {&OM_class_c, "properties", &ATT_properties, OM_type_int, kOne, 0, nullptr, 88},
    {&OM_class_c, "alignment", &ATT_alignment, OM_type_int, kOne, 0, nullptr, 138},
    {&OM_class_link_c, "next_superclass_link", &ATT_next_superclass_link, OM_type_pointer, kOne, 0x2000000, &OM_class_link_c, 29},
    {&OM_class_link_c, "next_subclass_link", &ATT_next_subclass_link, OM_type_pointer, kOne, 0x2000001, &OM_class_link_c, 92},
    {&OM_class_link_c, "superclass", &ATT_superclass, OM_type_pointer, kOne, 0x2000000, &OM_class_c, 30},
    {&OM_class_link_c, "subclass", &ATT_subclass, OM_type_pointer, kOne, 0x2000000, &OM_class_c, 31},
    {&OM_variable_object_c, "number_of_elements", &ATT_number_of_elements, OM_type_int, kOne, 0, nullptr, 32},
    {&OM_reference_vla_c, "reference_vla_owner", &ATT_reference_vla_owner, OM_type_pointer, kOne, 0x1, &OM_object_c, 257},
    {&OM_string_c, "reference_count", &ATT_reference_count, OM_type_int, kOne, 0x1, nullptr, 264},
    {&OM_string_c, "chars", &ATT_chars, OM_type_char, kVariable, 0, nullptr, 33},
    {&OM_utf8_string_c, "status", &ATT_status, OM_type_char, kOne, 0, nullptr, 270},
    {&OM_utf8_string_c, "pad", &ATT_pad, OM_type_char, kOne, 0, nullptr, 271},
    {&OM_utf8_string_c, "utf8_chars", &ATT_utf8_chars, OM_type_char, kVariable, 0, nullptr, 272},
    {&OM_attribute_c, "name", &ATT_name, OM_type_string, kOne, 0x20000000, nullptr, 34},
    {&OM_attribute_c, "next_attribute", &ATT_next_attribute, OM_type_pointer, kOne, 0, &OM_attribute_c, 36},
    {&OM_attribute_c, "defining_class", &ATT_defining_class, OM_type_pointer, kOne, 0, &OM_class_c, 37},
    {&OM_attribute_c, "pointer_classes", &ATT_pointer_classes, OM_type_pointer, kOwnArray, 0x2000000, nullptr, 144},
    {&OM_attribute_c, "dims", &ATT_dims, OM_type_int, kOwnArray, 0, nullptr, 39},
    {&OM_attribute_c, "strides", &ATT_strides, OM_type_int, kOwnArray, 0, nullptr, 139},
    {&OM_attribute_c, "size", &ATT_size, OM_type_int, kOne, 0, nullptr, 40},
    {&OM_attribute_c, "length", &ATT_length, OM_type_int, kOne, 0, nullptr, 41},
    {&OM_attribute_c, "type", &ATT_type, OM_type_int, kOne, 0, nullptr, 42},
    {&OM_attribute_c, "id", &ATT_id, OM_type_int, kOne, 0x1, nullptr, 43},
    {&OM_attribute_c, "properties", &ATT_properties, OM_type_int, kOne, 0, nullptr, 86},
    {&OM_attribute_c, "offset", &ATT_offset, OM_type_int, kOne, 0x1, nullptr, 265},
    {&OM_attribute_level_index_c, "values", &ATT_values, OM_type_pointer, kVariable, 0x200, &OM_attribute_data_c, 48},
    {&OM_attribute_data_c, "first_index", &ATT_first_index, OM_type_int, kOne, 0, nullptr, 151},
    {&OM_attribute_data_c, "values", &ATT_values, OM_type_pointer, kVariable, 0, &OM_attribute_c, 50},
    {&OM_int_vla_c, "values", &ATT_values, OM_type_int, kVariable, 0, nullptr, 52},
    {&OM_pointer_vla_c, "values", &ATT_values, OM_type_pointer, kVariable, 0x2000000, nullptr, 54},
    {&OM_root_object_c, "file_head", &ATT_file_head, OM_type_pointer, kOne, 0, nullptr, 56},
    {&OM_root_object_c, "name", &ATT_name, OM_type_string, kOne, 0, nullptr, 194},
    {&OM_root_object_c, "world_next", &ATT_world_next, OM_type_pointer, kOne, 0x40000001, &OM_root_object_c, 82},
    {&OM_root_object_c, "save_audit", &ATT_save_audit, OM_type_pointer, kOne, 0x10000, &OM_save_audit_trail_c, 210},
    {&OM_root_object_c, "local_file_stubs", &ATT_local_file_stubs, OM_type_pointer, kOne, 0x1, &OM_stub_c, 225},
    {&OM_root_object_c, "file_id", &ATT_file_id, OM_type_u_pointer, kOne, 0x1, nullptr, 59},
    {&OM_root_object_c, "untagged_objects", &ATT_untagged_objects, OM_type_pointer, kOwnArray, 0x1, &OM_object_c, 226},
    {&OM_root_object_c, "storable_object_list", &ATT_storable_object_list, OM_type_pointer, kOne, 0x2000001, &OM_storable_object_c, 230},
    {&OM_root_object_c, "referenced_save_histories", &ATT_referenced_save_histories, OM_type_pointer, kOne, 0x1, &OM_set_c, 232},
    {&OM_root_object_c, "sorted_entries", &ATT_sorted_entries, OM_type_u_pointer, kOwnArray, 0x1, nullptr, 262},
    {&OM_root_object_c, "root_object_group", &ATT_root_object_group, OM_type_pointer, kOne, 0x2000001, nullptr, 267},
    {&OM_root_object_c, "next_object_id", &ATT_next_object_id, OM_type_int, kOne, 0, nullptr, 58},
    {&OM_root_object_c, "status_flags", &ATT_status_flags, OM_type_int, kOne, 0x1, nullptr, 227},
    {&OM_root_object_c, "version", &ATT_version, OM_type_short, kOne, 0, nullptr, 199},
    {&OM_root_object_c, "read_only", &ATT_read_only, OM_type_logical, kOne, 0, nullptr, 200},
    {&OM_root_object_c, "modified", &ATT_modified, OM_type_logical, kOne, 0, nullptr, 201},
    {&OM_world_c, "level_index", &ATT_level_index, OM_type_pointer, kOwnArray, 0, nullptr, 70},
    {&OM_world_c, "class_index", &ATT_class_index, OM_type_pointer, kOwnArray, 0, nullptr, 71},
    {&OM_world_c, "class_table", &ATT_class_table, OM_type_pointer, kOne, 0, &OM_2hash_set_c, 155},
    {&OM_world_c, "attribute_index", &ATT_attribute_index, OM_type_pointer, kOwnArray, 0, nullptr, 72},
    {&OM_world_c, "attribute_table", &ATT_attribute_table, OM_type_pointer, kOne, 0, &OM_2hash_set_c, 156},
    {&OM_world_c, "schema_table", &ATT_schema_table, OM_type_pointer, kOne, 0, &OM_set_c, 76},
    {&OM_world_c, "root_objects", &ATT_root_objects, OM_type_pointer, kOne, 0x2000000, &OM_root_object_c, 83},
    {&OM_world_c, "inter_file_stubs", &ATT_inter_file_stubs, OM_type_pointer, kOne, 0x2000000, &OM_stub_c, 224},
    {&OM_world_c, "string_table", &ATT_string_table, OM_type_pointer, kOne, 0, &OM_2hash_set_c, 266},
    {&OM_world_c, "max_indices", &ATT_max_indices, OM_type_int, kOwnArray, 0, nullptr, 89},
    {&OM_world_c, "object_counts", &ATT_object_counts, OM_type_int, kOwnArray, 0, nullptr, 93},
    {&OM_world_c, "tombstone", &ATT_tombstone, OM_type_pointer, kOne, 0, &OM_tombstone_c, 251},
    {&OM_world_c, "root_object_group_set", &ATT_root_object_group_set, OM_type_pointer, kOne, 0, &OM_set_c, 275},
    {&OM_world_c, "number_of_classes", &ATT_number_of_classes, OM_type_int, kOne, 0, nullptr, 73},
    {&OM_world_c, "number_of_attribute_ids", &ATT_number_of_attribute_ids, OM_type_int, kOne, 0, nullptr, 74},
    {&OM_world_c, "n_levels", &ATT_n_levels, OM_type_int, kOne, 0, nullptr, 90},
    {&OM_world_c, "state", &ATT_state, OM_type_int, kOne, 0, nullptr, 245},
    {&OM_world_c, "tombstone_tag", &ATT_tombstone_tag, OM_type_tag, kOne, 0, nullptr, 263},
    {&OM_schema_c, "first_class", &ATT_first_class, OM_type_pointer, kOne, 0, &OM_class_c, 77},
    {&OM_schema_c, "name", &ATT_name, OM_type_string, kOne, 0x20000000, nullptr, 78},
    {&OM_schema_c, "next", &ATT_next, OM_type_pointer, kOne, 0x2000001, &OM_schema_c, 79},
    {&OM_schema_c, "version", &ATT_version, OM_type_int, kOne, 0, nullptr, 80},
    {&OM_schema_c, "doing_schema_evolution", &ATT_doing_schema_evolution, OM_type_logical, kOne, 0x1, nullptr, 260},
    {&OM_double_vla_c, "values", &ATT_values, OM_type_double, kVariable, 0, nullptr, 67},
    {&OM_logical_vla_c, "values", &ATT_values, OM_type_logical, kVariable, 0, nullptr, 112},
    {&OM_char_vla_c, "values", &ATT_values, OM_type_char, kVariable, 0, nullptr, 114},
    {&OM_short_vla_c, "values", &ATT_values, OM_type_short, kVariable, 0, nullptr, 116},
    {&OM_float_vla_c, "values", &ATT_values, OM_type_float, kVariable, 0, nullptr, 118},
    {&OM_byte_vla_c, "values", &ATT_values, OM_type_byte, kVariable, 0, nullptr, 120},
    {&OM_date_vla_c, "values", &ATT_values, OM_type_date, kVariable, 0, nullptr, 122},
    {&OM_tag_vla_c, "values", &ATT_values, OM_type_tag, kVariable, 0x2000000, nullptr, 124},
    {&OM_string_vla_c, "values", &ATT_values, OM_type_string, kVariable, 0, nullptr, 130},
    {&OM_utf8_string_vla_c, "values", &ATT_values, OM_type_string, kVariable, 0x10000000, nullptr, 274},
    {&OM_function_vla_c, "values", &ATT_values, OM_type_function, kVariable, 0, nullptr, 132},
    {&OM_untyped_pointer_vla_c, "values", &ATT_values, OM_type_u_pointer, kVariable, 0, nullptr, 134},
    {&OM_qn_tag_vla_c, "values", &ATT_values, OM_type_qn_tag, kVariable, 0, nullptr, 195},
    {&OM_set_c, "size", &ATT_size, OM_type_int, kOne, 0, nullptr, 161},
    {&OM_2hash_set_c, "lookup_compare", &ATT_lookup_compare, OM_type_function, kOne, 0, nullptr, 171},
    {&OM_2hash_set_c, "object_compare", &ATT_object_compare, OM_type_function, kOne, 0, nullptr, 172},
    {&OM_2hash_set_c, "key_hash", &ATT_key_hash, OM_type_function, kOne, 0, nullptr, 173},
    {&OM_2hash_set_c, "object_hash", &ATT_object_hash, OM_type_function, kOne, 0, nullptr, 174},
    {&OM_2hash_set_c, "table_hash", &ATT_table_hash, OM_type_int, kOwnArray, 0, nullptr, 175},
    {&OM_2hash_set_c, "table_object", &ATT_table_object, OM_type_pointer, kOwnArray, 0x2000000, nullptr, 176},
    {&OM_2hash_set_c, "count", &ATT_count, OM_type_int, kOne, 0, nullptr, 177},
    {&OM_2hash_set_c, "space", &ATT_space, OM_type_int, kOne, 0, nullptr, 178},
    {&OM_b2tree_node_c, "left", &ATT_left, OM_type_pointer, kOne, 0, &OM_b2tree_node_c, 181},
    {&OM_b2tree_node_c, "right", &ATT_right, OM_type_pointer, kOne, 0, &OM_b2tree_node_c, 182},
    {&OM_b2tree_node_c, "object", &ATT_object, OM_type_pointer, kOne, 0x2000000, &OM_object_c, 183},
    {&OM_b2tree_node_c, "balance", &ATT_balance, OM_type_short, kOne, 0, nullptr, 184},
    {&OM_b2tree_set_c, "lookup_compare", &ATT_lookup_compare, OM_type_function, kOne, 0, nullptr, 191},
    {&OM_b2tree_set_c, "object_compare", &ATT_object_compare, OM_type_function, kOne, 0, nullptr, 192},
    {&OM_b2tree_set_c, "b2tree_root", &ATT_b2tree_root, OM_type_pointer, kOne, 0, nullptr, 193},
    {&OM_save_audit_trail_entry_c, "user", &ATT_user, OM_type_string, kOne, 0x20000000, nullptr, 202},
    {&OM_save_audit_trail_entry_c, "previous_save", &ATT_previous_save, OM_type_pointer, kOne, 0x10000, &OM_save_audit_trail_entry_c, 203},
    {&OM_save_audit_trail_entry_c, "save_time", &ATT_save_time, OM_type_int, kOne, 0, nullptr, 204},
    {&OM_save_audit_trail_entry_c, "version", &ATT_version, OM_type_short, kOne, 0, nullptr, 205},
    {&OM_save_audit_trail_entry_c, "machine", &ATT_machine, OM_type_short, kOne, 0, nullptr, 206},
    {&OM_save_audit_trail_entry_c, "magic_cookie", &ATT_magic_cookie, OM_type_int, kOne, 0, nullptr, 241},
    {&OM_save_audit_trail_entry_c, "max_object_id", &ATT_max_object_id, OM_type_int, kOne, 0, nullptr, 242},
    {&OM_save_audit_trail_c, "program_version", &ATT_program_version, OM_type_string, kOne, 0x20000000, nullptr, 207},
    {&OM_save_audit_trail_c, "next", &ATT_next, OM_type_pointer, kOne, 0x10000, &OM_save_audit_trail_c, 208},
    {&OM_save_audit_trail_c, "saves", &ATT_saves, OM_type_pointer, kOne, 0x10000, &OM_save_audit_trail_entry_c, 209},
    {&OM_stub_c, "next", &ATT_next, OM_type_pointer, kOne, 0x40000001, &OM_stub_c, 215},
    {&OM_stub_c, "prev", &ATT_prev, OM_type_pointer, kOne, 0x40000001, &OM_stub_c, 216},
    {&OM_stub_c, "referencers", &ATT_referencers, OM_type_pointer, kOne, 0x1, &OM_stub_reference_c, 217},
    {&OM_stub_c, "object_class", &ATT_object_class, OM_type_int, kOne, 0, nullptr, 228},
    {&OM_stub_reference_c, "next", &ATT_next, OM_type_pointer, kOne, 0x1, &OM_stub_reference_c, 220},
    {&OM_stub_reference_c, "prev", &ATT_prev, OM_type_pointer, kOne, 0x1, &OM_stub_reference_c, 221},
    {&OM_stub_reference_c, "object", &ATT_object, OM_type_pointer, kOne, 0x2000001, &OM_object_c, 222},
    {&OM_stub_reference_c, "file_ref_history", &ATT_file_ref_history, OM_type_pointer, kOne, 0x2000001, &OM_file_history_c, 235},
    {&OM_stub_reference_c, "attribute", &ATT_attribute, OM_type_pointer, kOne, 0, &OM_attribute_c, 268},
    {&OM_stub_reference_c, "offset", &ATT_offset, OM_type_int, kOne, 0, nullptr, 223},
    {&OM_stub_reference_c, "version", &ATT_version, OM_type_int, kOne, 0, nullptr, 244},
    {&OM_file_history_c, "save_time", &ATT_save_time, OM_type_int, kOwnArray, 0x1, nullptr, 233},
    {&OM_file_history_c, "magic_cookie", &ATT_magic_cookie, OM_type_int, kOwnArray, 0x1, nullptr, 234},
    {&OM_file_history_c, "file_id", &ATT_file_id, OM_type_u_pointer, kOne, 0x1, nullptr, 237},
    {&OM_oset_c, "table_object", &ATT_table_object, OM_type_pointer, kOwnArray, 0, &OM_object_c, 248},
    {&OM_oset_c, "size", &ATT_size, OM_type_int, kOne, 0, nullptr, 249},
    {&OM_oset_c, "count", &ATT_count, OM_type_int, kOne, 0, nullptr, 250},
    {&OM_constrained_attribute_c, "initial_value", &ATT_initial_value, OM_type_pointer, kOne, 0, &OM_value_c, 103},
    {&OM_constrained_attribute_c, "lower_bound", &ATT_lower_bound, OM_type_pointer, kOne, 0, &OM_value_c, 104},
    {&OM_constrained_attribute_c, "upper_bound", &ATT_upper_bound, OM_type_pointer, kOne, 0, &OM_value_c, 105},
    {&OM_string_value_c, "value", &ATT_value, OM_type_string, kOne, 0, nullptr, 106},
    {&OM_date_value_c, "value", &ATT_value, OM_type_date, kOne, 0, nullptr, 107},
    {&OM_logical_value_c, "value", &ATT_value, OM_type_logical, kOne, 0, nullptr, 108},
    {&OM_char_value_c, "value", &ATT_value, OM_type_char, kOne, 0, nullptr, 109},
    {&OM_int_value_c, "value", &ATT_value, OM_type_int, kOne, 0, nullptr, 110},
    {&OM_real_value_c, "value", &ATT_value, OM_type_double, kOne, 0, nullptr, 111},
};
constexpr int kNumberOfAttributes = int(sizeof kAttributes / sizeof kAttributes[0]);
// A changed row count has to be acknowledged here; build() compares its final position with the
// same count to prove that no row was left over.
static_assert(kNumberOfAttributes == 160);

/* Classes whose ids are assigned before creation: OM_empty .. OM_oset. */
constexpr int kPreassigned = 46;
// Row numbers start at 0, so row 31 has runtime id 32. The value is also the number of classes in
// the first batch, rows 0 to 30.
constexpr int kFirstTypedArray = 31; /* row of OM_double_vla */
// Row 44, runtime id 45. It ends the typed arrays as well: the loop over them runs from row 31 up
// to but not including this one, 13 classes.
constexpr int kFileHistoryRow = 44;
// Row 45, runtime id 46, the last id assigned in advance and so equal to kPreassigned.
constexpr int kOsetRow = 45;

/* The world's record before its class is laid out, and its object counts array. */
constexpr int kInitialCounts = 47;

/* ---- the world's name tables ----------------------------------------------------------------- */

template <class Record>
const char *record_name(const void *record)
{
    // The cast drops const only because chars() is not a const method; nothing is written through
    // it. Any record type with an OM_string_t pointer called name can be used as Record.
    const OM_string_t *s = static_cast<const Record *>(record)->name;
    // A record without a name counts as having an empty one, so the comparison and hash functions
    // below never see a null string.
    return s ? const_cast<OM_string_t *>(s)->chars() : "";
}

// Compares a search key with a member of the table. The two arguments differ in kind: the key is a
// plain C string, the member a whole record whose name has to be fetched first. Swapping them
// would read a string as a record.
template <class Record>
int lookup_compare(const void *key, const void *member)
{
    return STR_compare_i(static_cast<const char *>(key), record_name<Record>(member));
}

// Compares two members, both records. It has to use the same string comparison as
// lookup_compare(), otherwise an insertion and a search could disagree on whether two names are
// equal.
template <class Record>
int object_compare(const void *a, const void *b)
{
    return STR_compare_i(record_name<Record>(a), record_name<Record>(b));
}

// Hashes a search key. For the same name it must give the same value as object_hash(), since a
// record stored under one hash and sought under another would not be found; both therefore go
// through OM_hash_string_i(). One function serves all three tables, as a key is a C string in
// each.
unsigned key_hash(const void *key) { return OM_hash_string_i(static_cast<const char *>(key)); }

template <class Record>
unsigned object_hash(const void *record)
{
    return OM_hash_string_i(record_name<Record>(record));
}

// The four functions of one name table, each with the name under which it is declared, and the
// table size handed to OM_init_2hash_set(). The names are needed because a set keeps its functions
// in attributes of type function, as the OM_2hash_set rows above show.
struct TableRow {
    const char *lookup;
    OM_set_compare_fn_t lookup_fn;
    const char *object;
    OM_set_compare_fn_t object_fn;
    const char *key;
    OM_set_hash_fn_t key_fn;
    const char *hash;
    OM_set_hash_fn_t hash_fn;
    int size;
};

// The key hash is declared as class_key_hash here and under two other names for the attribute and
// schema tables, though the function behind all three is the same.
const TableRow kClassTable = {"class_lookup_compare",  lookup_compare<OM_class_t>, "class_object_compare",
                              object_compare<OM_class_t>, "class_key_hash", key_hash, "class_object_hash",
                              object_hash<OM_class_t>, 100};
const TableRow kAttributeTable = {"attribute_lookup_compare", lookup_compare<OM_attribute_t>,
                                  "attribute_object_compare", object_compare<OM_attribute_t>,
                                  "attribute_key_hash",       key_hash,
                                  "attribute_object_hash",    object_hash<OM_attribute_t>,
                                  200};
const TableRow kSchemaTable = {"schema_lookup_compare",  lookup_compare<OM_schema_t>, "schema_object_compare",
                               object_compare<OM_schema_t>, "schema_key_hash", key_hash, "schema_object_hash",
                               object_hash<OM_schema_t>, 50};

// Builds one name table: declares its four functions by name, allocates the set record and
// initialises it with both the declared names and the functions themselves.
OM_2hash_set_t *make_table(const TableRow &t)
{
    // Converts each comparison or hash function to the general function type for declaration only.
    // A function must be called through its real type, which is why the unconverted pointers are
    // passed on to OM_init_2hash_set().
    auto fn = [](auto f) { return reinterpret_cast<OM_fn_t>(f); };
    const char *lookup = OM_declare_function(t.lookup, fn(t.lookup_fn));
    const char *object = OM_declare_function(t.object, fn(t.object_fn));
    const char *key = OM_declare_function(t.key, fn(t.key_fn));
    const char *hash = OM_declare_function(t.hash, fn(t.hash_fn));
    // OM_2hash_set has its id by now but no class record, as no class has been created yet. The
    // record is therefore allocated from the size of the C++ struct, which check_record_sizes()
    // later compares with the laid-out class.
    auto *set = static_cast<OM_2hash_set_t *>(OM__new_meta_object(OM_2hash_set_c, int(sizeof(OM_2hash_set_t))));
    OM_init_2hash_set(set, nullptr, lookup, t.lookup_fn, object, t.object_fn, key, t.key_fn, hash, t.hash_fn, t.size);
    return set;
}

/* ---- steps ----------------------------------------------------------------------------------- */

void make_world()
{
    // The world is allocated as raw memory, since creating it as an object of its class would need
    // class records, and those are kept by the world itself.
    auto *w = static_cast<OM_world_t *>(OM__alloc(int(sizeof(OM_world_t))));
    // The flags word already has a value when the allocator returns. It is saved here and put back
    // after the memset, which would otherwise wipe it along with the rest.
    const uint16_t flags = w->om_flags;
    std::memset(w, 0, sizeof *w);
    w->isa = int16_t(OM_world_c);
    w->om_flags = flags;
    // Published before the counts array is allocated, with all other fields zero. From here on,
    // code that works through OM_world finds a world, though one without counts for one more step.
    OM_world = w;
    OM_int_vla_t *counts = OM__new_int_array(kInitialCounts); /* not counted: no counts yet */
    OM__log_for_write(w);
    w->object_counts = counts;
    // Starts at 1, not 0, because id 0 is not used: the first class made must get id 1, the id
    // assigned in advance to OM_empty. Loops over classes run from 1 to below this count for the
    // same reason.
    w->number_of_classes = 1;
    w->number_of_attribute_ids = 1;
    OM__reload_class_indices();
    // The world and its counts array came into being before there was anything to count them in,
    // so both are entered by hand now. Their ids, 20 and 17, lie within the 47 entries, which
    // cover index 0 and the ids 1 to 46.
    OM__count_object(OM_world_c, 1);
    OM__count_object(OM_int_vla_c, 1);
}

// Ends the boot with error 580504 when the schema does not come out as the tables demand. The
// message names a class if the caller passes one; null is for checks that do not concern a single
// row.
[[noreturn]] void inconsistent(const char *last)
{
    if (last)
        KV_RAISE(580504, "Inconsistency in OM__create_meta_schema last class made %s", last);
    KV_RAISE(580504, "Inconsistency in OM__create_meta_schema");
}

// Replaces the whole tag word of a record with a small fixed number instead of a real tag. The
// record must begin with the tagged head, which holds for classes and attributes, both derived
// from OM_tagged_object.
void force_tag_word(void *record, uint32_t id)
{
    OM__log_for_write(record);
    static_cast<OM_tagged_head_t *>(record)->tag = id;
}

/* Creates the class of a row; with check_id its id must be the row's pre-assigned one. */
void make_class(const ClassRow &row, bool check_id)
{
    // The superclass id is read through its pointer at this moment, so the superclass must have
    // its id already. OM_empty has none and passes -1.
    const int id = OM_create_class(OM__meta_schema, row.superclass ? *row.superclass : -1, row.name);
    // An example: OM_class is row 8 and was given id 9, so the ninth class created must come back
    // as 9. Other rows and attributes already refer to that number, and a shifted id would make
    // them point to the wrong class.
    if (check_id && id != *row.id)
        inconsistent(row.name);
    *row.id = id;
    OM_class_t *cls = OM__class_record(id);
    OM__log_for_write(cls);
    // OM_create_class() takes no properties, so they are written into the record afterwards. This
    // has to be done before OM__initialise_class() runs on the class.
    cls->properties = row.properties;
    force_tag_word(cls, row.class_number);
}

// Finds an attribute in the class's chain by exact name and returns the first match, or null if
// there is none. Attributes without a name are passed over, as there is no string to compare.
OM_attribute_t *own_attribute(const OM_class_t *cls, const char *name)
{
    for (OM_attribute_t *a = cls->attributes; a; a = a->next_attribute)
        if (a->name && std::strcmp(a->name->chars(), name) == 0)
            return a;
    return nullptr;
}

void make_attribute(const AttributeRow &row)
{
    // The one dimension of an own array; -1 stands in place of a length that is not fixed in the
    // schema.
    static const int kOwnArrayDims[] = {-1};
    // Three examples: isa is kOne and gives 0 dimensions with a null array; flat_attributes is
    // kOwnArray and gives 1 with {-1}; chars of OM_string is kVariable and gives -1, again with a
    // null array.
    const int n_dims = row.form == kOne ? 0 : row.form == kOwnArray ? 1 : -1;
    const int *dims = row.form == kOwnArray ? kOwnArrayDims : nullptr;
    const int id = OM_create_attribute(*row.class_id, row.name, row.type, n_dims, dims, row.properties,
                                       row.points_to ? *row.points_to : -1);
    *row.attribute_id = id;
    // Creation returns only the id, while the fixed object id must go into the record, so the
    // record is looked up again by name in its class. Not finding it means the creation did not
    // take effect as expected.
    OM_attribute_t *att = own_attribute(OM__class_record(*row.class_id), row.name);
    if (!att)
        inconsistent(nullptr);
    force_tag_word(att, row.object_id);
}

/* The attribute rows of one class, in table order. */
void make_attributes_of(int class_id)
{
    // Goes through the whole table for each call and selects by the current value of the id
    // variable, so the class must have its final id before this is called. build() uses it for the
    // typed arrays, one class at a time.
    for (const AttributeRow &row : kAttributes)
        if (*row.class_id == class_id)
            make_attribute(row);
}

/* The attribute rows from first up to (not including) the row of a class that is not made yet. */
int make_attribute_rows(int first, int last_class_id)
{
    // Continues from where the previous batch ended and returns the index of the first row not
    // made, which the caller passes to the next call.
    int i = first;
    for (; i < kNumberOfAttributes; ++i) {
        const int class_id = *kAttributes[i].class_id;
        // A positive id does not prove that the class exists, because ids up to 46 are assigned in
        // advance; the upper limit decides. With a limit of 31 the first batch stops at
        // OM_double_vla, whose id is already 32 though its class is yet to be created.
        if (class_id <= 0 || class_id > last_class_id)
            break;
        make_attribute(kAttributes[i]);
    }
    return i;
}

// Sets only the record's own pointer to the root object and overwrites what was there; no list of
// the root is touched. The record must begin with the storable head, as classes, attributes and
// class links do.
void join_root(void *record, OM_root_object_t *root)
{
    OM__log_for_write(record);
    static_cast<OM_storable_head_t *>(record)->root_object = root;
}

/* The records that C++ code reads directly must be laid out as their structs. */
void check_record_sizes()
{
    struct Expected {
        int *class_id;
        int size;
    };
    // The classes whose records C++ reads through a struct. A field added to one of these structs
    // needs a matching row in kAttributes, and a struct newly read by C++ code belongs in this
    // list.
    const Expected expected[] = {
        {&OM_class_c, int(sizeof(OM_class_t))},
        {&OM_class_link_c, int(sizeof(OM_class_link_t))},
        {&OM_attribute_c, int(sizeof(OM_attribute_t))},
        {&OM_constrained_attribute_c, int(sizeof(OM_constrained_attribute_t))},
        {&OM_schema_c, int(sizeof(OM_schema_t))},
        {&OM_world_c, int(sizeof(OM_world_t))},
        {&OM_root_object_c, int(sizeof(OM_root_object_t))},
        {&OM_set_c, int(sizeof(OM_set_t))},
        {&OM_2hash_set_c, int(sizeof(OM_2hash_set_t))},
        {&OM_b2tree_node_c, int(sizeof(OM_b2tree_node_t))},
        {&OM_b2tree_set_c, int(sizeof(OM_b2tree_set_t))},
        {&OM_stub_c, int(sizeof(OM_stub_t))},
        {&OM_stub_reference_c, int(sizeof(OM_stub_reference_t))},
        {&OM_tombstone_c, int(sizeof(OM_tombstone_t))},
        {&OM_versioned_object_c, int(sizeof(OM_versioned_head_t))},
        {&OM_subobject_c, int(sizeof(OM_subobject_head_t))},
        {&OM_string_c, int(sizeof(OM_string_t))},
        {&OM_int_vla_c, int(sizeof(OM_int_vla_t))},
        {&OM_pointer_vla_c, int(sizeof(OM_pointer_vla_t))},
        {&OM_attribute_data_c, int(sizeof(OM_attribute_data_t))},
        {&OM_attribute_level_index_c, int(sizeof(OM_attribute_level_index_t))},
    };
    for (const Expected &e : expected) {
        // Called only after all classes have been laid out, since the size compared is the one in
        // the finished class record.
        const OM_class_t *cls = OM__class_record(*e.class_id);
        /* A variable class's size is its fixed part. */
        if (cls->size != e.size)
            KV_RAISE(580504, "Inconsistency in OM__create_meta_schema: class %s has %d bytes, expected %d",
                     OM__class_name(cls), cls->size, e.size);
    }
}

// Carries out the whole boot in a fixed order. Ids come before the world, the world before its
// name tables, the tables before the schema, all classes and attributes before the root object,
// and the layout before the first object made through OM_create_object().
void build()
{
    OM__meta_schema_file_root = nullptr;

    /* Runtime ids 1 to 46. */
    for (int i = 0; i < kPreassigned; ++i)
        *kClasses[i].id = kClasses[i].runtime_id;
    // Done once the array classes have their ids and before make_world(), whose first need is an
    // int array for the object counts.
    OM__init_vla_tables();

    make_world();
    OM__log_for_write(OM_world);
    OM_world->class_table = make_table(kClassTable);
    OM_world->attribute_table = make_table(kAttributeTable);
    // The world's field is declared as the general set type, while the object behind it is a
    // two-hash set like the other two tables.
    OM_world->schema_table = reinterpret_cast<OM_set_t *>(make_table(kSchemaTable));
    // Needs the world, and precedes the schema, the first record here that is created with a name.
    OM__setup_string_table();

    OM__meta_schema = OM_create_schema("OM", 1);

    // All 31 classes are made before any attribute, because attributes refer to classes further
    // down: root_object in OM_storable_object, id 5, points to OM_root_object, id 22.
    for (int i = 0; i < kFirstTypedArray; ++i)
        make_class(kClasses[i], true);
    // Makes the rows from isa to doing_schema_evolution and leaves next_attribute at the row of
    // OM_double_vla.
    int next_attribute = make_attribute_rows(0, OM_tombstone_c);

    // Each class gets its values attribute immediately after its creation. Ids are not checked one
    // by one here; the comparison for OM_file_history and OM_oset follows right after the loop.
    for (int i = kFirstTypedArray; i < kFileHistoryRow; ++i) {
        make_class(kClasses[i], false);
        make_attributes_of(*kClasses[i].id);
    }
    /* Skip the typed arrays' rows, made with their classes. */
    while (next_attribute < kNumberOfAttributes && *kAttributes[next_attribute].class_id >= OM_double_vla_c &&
           *kAttributes[next_attribute].class_id <= OM_qn_tag_vla_c)
        ++next_attribute;

    // Both classes are created before any further attribute: file_ref_history of OM_stub_reference
    // points to OM_file_history, and its row comes in the next batch.
    const int file_history = OM_create_class(OM__meta_schema, *kClasses[kFileHistoryRow].superclass,
                                             kClasses[kFileHistoryRow].name);
    const int oset = OM_create_class(OM__meta_schema, *kClasses[kOsetRow].superclass, kClasses[kOsetRow].name);
    // The results must be 45 and 46. The id variables still hold the values assigned in advance,
    // so they serve as the expected numbers and need not be written again.
    if (file_history != OM_file_history_c || oset != OM_oset_c)
        inconsistent(nullptr);
    // Adds what make_class() would have done after creation: the properties and the class number
    // in the tag word.
    for (int i : {kFileHistoryRow, kOsetRow}) {
        OM_class_t *cls = OM__class_record(*kClasses[i].id);
        OM__log_for_write(cls);
        cls->properties = kClasses[i].properties;
        force_tag_word(cls, kClasses[i].class_number);
    }
    // Makes the rows of OM_set to OM_oset. The ids in this stretch go back below those of the
    // typed arrays, starting with 23 for OM_set, which does no harm because the rows are told
    // apart by position and the limit of 46. It stops at initial_value, whose class is not made
    // yet.
    next_attribute = make_attribute_rows(next_attribute, OM_oset_c);
    if (OM_oset_c != kPreassigned)
        inconsistent(nullptr);

    // These eight classes had no id in advance; make_class() stores the one it receives. None of
    // the rows made so far refers to them.
    for (int i = kPreassigned; i < kNumberOfClasses; ++i)
        make_class(kClasses[i], false);
    // The class count includes the unused id 0, so the highest id is one less: 54 classes give a
    // count of 55 and a limit of 54.
    next_attribute = make_attribute_rows(next_attribute, OM_number_of_classes - 1);
    // Every row must have been made or skipped by now. A lower index means that a batch stopped at
    // a row whose class was unknown or outside its limit.
    if (next_attribute != kNumberOfAttributes)
        inconsistent(nullptr);

    /* The schema's file and root object; every class is laid out and joins it. */
    TAG_file_t *file = TAG_establish_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), "OM meta schema");
    OM_root_object_t *root = OM_create_root_object(OM__meta_schema, file);
    OM__meta_schema_file_root = root;
    // Ascending ids lay out each superclass before its subclasses, as every class was created
    // after its superclass.
    for (int id = 1; id < OM_number_of_classes; ++id) {
        OM_class_t *cls = OM__class_record(id);
        OM__initialise_class(cls);
        join_root(cls, root);
        // The links to superclasses are separate storable records and need the root as well. Each
        // link is reached once here, from the subclass that owns the chain; the subclass chains
        // are not followed.
        for (OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link)
            join_root(l, root);
        for (OM_attribute_t *a = cls->attributes; a; a = a->next_attribute)
            if (a->defining_class == cls)
                join_root(a, root);
    }
    check_record_sizes();

    /* The tombstone: locked, its tag of sub-file id 0xFFFFFFFF in the slot with the flag clear. */
    auto *tombstone = static_cast<OM_tombstone_t *>(OM_create_object(OM_tombstone_c));
    // The tag is made with a null pointer, so it is not bound to any object. The same value goes
    // into the world and into the tombstone's own record, and the two must agree.
    const TAG_t tag = TAG_create_tag_for_pointer(file, 0xFFFFFFFFu, 0, nullptr);
    OM__log_for_write(OM_world);
    OM_world->tombstone = tombstone;
    OM_world->tombstone_tag = tag;
    OM__log_for_write(tombstone);
    tombstone->tag = tag;
    // Locked last, after the tag has been written and the world refers to it.
    OM_lock_object(tombstone);

    /* The set functions; the tag methods and class descriptors follow once descriptors exist. */
    OM__register_object_set_fns();
    OM__register_tag_set_fns();
    OM__register_2hash_set_fns();
    OM__register_b2tree_set_fns();
}

} // namespace

// The only entry from outside, with C linkage. The work runs inside kv::boundary, so an error
// raised by a failed check arrives there first and not directly in the caller.
extern "C" KV_API void OM__create_meta_schema(void) { kv::boundary([] { build(); }); }
