/*
 * Object manager: the attribute ids of the meta schema.
 *
 * Every attribute name of the meta classes has one attribute id in the world, set in ATT_<name>
 * while the meta schema is built (0 before). The runtime class ids of the meta classes are the
 * OM_<class>_c variables of torvo/om.h.
 */
#ifndef TORVO_OM_META_H
#define TORVO_OM_META_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* The attribute names of the meta classes, in order of first definition. */
#define OM_META_ATTRIBUTE_NAMES(X) \
    X(isa) X(om_flags) X(om_method_descriptor) X(subobject_owner) X(root_object) X(save_label) \
    X(tag) X(major_version) X(minor_version) X(next_class_in_schema) X(vla_class) \
    X(superclass_links) X(subclass_links) X(attributes) X(variable_attribute) X(name) \
    X(flat_attributes) X(pointer_offsets) X(pointer_properties) X(class_descriptor) \
    X(units_ranges) X(size) X(state) X(id) X(level) X(index) X(properties) X(alignment) \
    X(next_superclass_link) X(next_subclass_link) X(superclass) X(subclass) \
    X(number_of_elements) X(reference_vla_owner) X(reference_count) X(chars) X(status) X(pad) \
    X(utf8_chars) X(next_attribute) X(defining_class) X(pointer_classes) X(dims) X(strides) \
    X(length) X(type) X(offset) X(values) X(first_index) X(file_head) X(world_next) \
    X(save_audit) X(local_file_stubs) X(file_id) X(untagged_objects) X(storable_object_list) \
    X(referenced_save_histories) X(sorted_entries) X(root_object_group) X(next_object_id) \
    X(status_flags) X(version) X(read_only) X(modified) X(level_index) X(class_index) \
    X(class_table) X(attribute_index) X(attribute_table) X(schema_table) X(root_objects) \
    X(inter_file_stubs) X(string_table) X(max_indices) X(object_counts) X(tombstone) \
    X(root_object_group_set) X(number_of_classes) X(number_of_attribute_ids) X(n_levels) \
    X(tombstone_tag) X(first_class) X(next) X(doing_schema_evolution) X(lookup_compare) \
    X(object_compare) X(key_hash) X(object_hash) X(table_hash) X(table_object) X(count) X(space) \
    X(left) X(right) X(object) X(balance) X(b2tree_root) X(user) X(previous_save) X(save_time) \
    X(machine) X(magic_cookie) X(max_object_id) X(program_version) X(saves) X(prev) \
    X(referencers) X(object_class) X(file_ref_history) X(attribute) X(initial_value) \
    X(lower_bound) X(upper_bound) X(value)

#define OM_DECLARE_META_ATTRIBUTE(name) KV_API extern int ATT_##name;
OM_META_ATTRIBUTE_NAMES(OM_DECLARE_META_ATTRIBUTE)
#undef OM_DECLARE_META_ATTRIBUTE

KV_END_DECLS

#endif
