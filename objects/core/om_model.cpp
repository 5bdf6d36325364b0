/*
 * Object model: the exported class ids and working copies of the world's indices, the sizes of
 * objects, the attribute and class property operations, the iterator over an object's value
 * slots, the type names, and the hook through which the object manager prints diagnostics.
 *
 * How it works
 *  - A class record is found by id in OM_class_index (a view of the world's class index); an
 *    attribute record of (class, attribute id) through the level index: OM_level_indices[id],
 *    entry class level, entry class index - first index. A negative (conversion-time) class id
 *    goes to the conversion module through a hook.
 *  - An object's size is its class's size, plus its element count times the element size for a
 *    variable class; an array in power-of-two or chunked mode counts its allocated length.
 *  - The slot iterator walks the class's flat attribute list from the third entry (behind isa
 *    and om_flags): plain attributes yield one slot per element; an owned-array attribute (Deref)
 *    holds one pointer per element, and the walk descends into each non-empty array's elements.
 *    The iterator record holds the whole position, so walks nest freely.
 *
 * Writes to class and attribute records go through OM__log first (unless already logged), so
 * property changes are undone with everything else.
 */
#include "objects/core/om_internal.h"

#include <torvo/mach.h>

/* ---- exported data --------------------------------------------------------------------------- */

OM_class_t **OM_class_index = nullptr;
OM_attribute_level_index_t **OM_level_indices = nullptr;
int OM_number_of_classes = 0;
OM_world_t *OM_world = nullptr;
int OM__number_of_traversal_marks = 0;

int OM_empty_c, OM_object_c, OM_methodic_object_c, OM_subobject_c, OM_storable_object_c,
    OM_class_link_c, OM_tagged_object_c, OM_versioned_object_c, OM_class_c, OM_variable_object_c,
    OM_vla_c, OM_reference_vla_c, OM_string_c, OM_utf8_string_c, OM_attribute_c, OM_pointer_vla_c,
    OM_int_vla_c, OM_attribute_data_c, OM_attribute_level_index_c, OM_world_c, OM_schema_c,
    OM_root_object_c, OM_set_c, OM_2hash_set_c, OM_b2tree_node_c, OM_b2tree_set_c,
    OM_save_audit_trail_entry_c, OM_save_audit_trail_c, OM_stub_c, OM_stub_reference_c,
    OM_tombstone_c, OM_double_vla_c, OM_logical_vla_c, OM_char_vla_c, OM_short_vla_c,
    OM_float_vla_c, OM_byte_vla_c, OM_date_vla_c, OM_tag_vla_c, OM_string_vla_c,
    OM_utf8_string_vla_c, OM_function_vla_c, OM_untyped_pointer_vla_c, OM_qn_tag_vla_c,
    OM_file_history_c, OM_oset_c, OM_constrained_attribute_c, OM_value_c, OM_string_value_c,
    OM_date_value_c, OM_logical_value_c, OM_char_value_c, OM_int_value_c, OM_real_value_c;

OM_class_t *(*OM__conversion_class_hook)(int class_id) = nullptr;

namespace {

constexpr const char *kTypeNames[] = {
    "logical", "char",     "short",    "int",       "pointer",     "float",  "double",
    "byte",    "date",     "tag",      "dummy",     "dummy",       "class",  "string",
    "function", "u_pointer", "utf8_string", "qn_tag", "relation", "descriptor"};

/* The class record of an object's class; an unknown class id is refused. */
OM_class_t *class_of_object(const OM_object_t *o)
{
    OM_class_t *cls = OM__class_record(o->isa);
    if (!cls)
        KV_RAISE(580039, "Bad class id %d", int(o->isa));
    return cls;
}

bool valid_attribute_id(int id)
{
    if (!OM_world || id <= 0 || id >= OM_world->number_of_attribute_ids)
        return false;
    OM_pointer_vla_t *index = OM_world->attribute_index;
    return index && id < index->number_of_elements && index->values()[id] != nullptr;
}

const char *attribute_name(int id)
{
    if (!valid_attribute_id(id))
        return "";
    auto *name = static_cast<OM_string_t *>(OM_world->attribute_index->values()[id]);
    return name->chars();
}

/* The attribute record for the property operations: the typed-access lookup with its errors. */
OM_attribute_t *find_attribute(int class_id, int attribute_id)
{
    OM_class_t *cls = OM__class_record(class_id);
    if (!cls)
        KV_RAISE(580039, "Deleted or invalid class_id %d", class_id);
    if (class_id >= 0 && !valid_attribute_id(attribute_id))
        KV_RAISE(580058, "Deleted or invalid attribute_id %d", attribute_id);
    OM_attribute_t *att = OM__lookup_attribute(cls, attribute_id);
    if (!att)
        KV_RAISE(580001, "Attribute \"%s\" not in class \"%s\"\n", attribute_name(attribute_id),
                 OM__class_name(cls));
    return att;
}

/* The class record for the class property operations: a negative id is a conversion-time class,
   taken without a check; a non-negative one is checked at checking level above 0. */
OM_class_t *class_for_property(int class_id)
{
    if (class_id >= 0 && MACH__checking_level > 0 && !OM__class_record(class_id))
        KV_RAISE(580039, "Bad class id %d", class_id);
    OM_class_t *cls = OM__class_record(class_id);
    if (!cls)
        KV_RAISE(580039, "Bad class id %d", class_id);
    return cls;
}

void log_before_write(void *object)
{
    if (!(static_cast<OM_object_t *>(object)->om_flags & OM_logged_flag))
        OM__log(object);
}

/* Size of an object by its class: with the allocated length of an array when allocated is set,
   else with its element count. */
int object_size(const OM_object_t *o, bool allocated, const char *uninitialised_format)
{
    if (MACH__checking_level > 0 && (o->isa < 0 ? !OM__class_record(o->isa) : o->isa >= OM_number_of_classes))
        KV_RAISE(580039, "Bad class id %d", int(o->isa));
    OM_class_t *cls = class_of_object(o);
    int64_t size = cls->size;
    if (OM_attribute_t *va = cls->variable_attribute) {
        const auto *vla = reinterpret_cast<const OM_int_vla_t *>(o);
        int64_t count = allocated ? OM__vla_allocated_length(o) : vla->number_of_elements;
        size -= int64_t(va->length) * va->size * count;
    }
    if (size == 0) {
        /* Classes in use while the meta schema is built, before they are laid out. */
        int id = o->isa;
        if (id > 0 && id == OM_schema_c)
            return int(sizeof(OM_schema_t));
        if (id > 0 && id == OM_class_c)
            return int(sizeof(OM_class_t));
        if (id > 0 && id == OM_class_link_c)
            return int(sizeof(OM_class_link_t));
        if (id > 0 && id == OM_attribute_c)
            return int(sizeof(OM_attribute_t));
        KV_RAISE(580504, uninitialised_format, OM__class_name(cls));
    }
    return int(size);
}

} // namespace

OM__print_hook_t OM__print_hook = OM__print_diagnostics;

void OM__print(int what, const void *object)
{
    (OM__print_hook ? OM__print_hook : OM__print_diagnostics)(what, object);
}

OM_class_t *OM__class_record(int class_id)
{
    if (class_id < 0)
        return OM__conversion_class_hook ? OM__conversion_class_hook(class_id) : nullptr;
    if (class_id >= OM_number_of_classes || !OM_class_index)
        return nullptr;
    return OM_class_index[class_id];
}

const char *OM__class_name(const OM_class_t *cls)
{
    return cls && cls->name ? cls->name->chars() : "";
}

bool OM__derives_from(const OM_class_t *cls, int class_id)
{
    for (int depth = 0; cls && depth < 1000; ++depth) {
        if (cls->id == class_id)
            return true;
        cls = cls->superclass_links ? cls->superclass_links->superclass : nullptr;
    }
    return false;
}

OM_attribute_t *OM__lookup_attribute(const OM_class_t *cls, int attribute_id)
{
    if (!OM_level_indices || attribute_id <= 0 || !OM_world ||
        attribute_id >= OM_world->number_of_attribute_ids)
        return nullptr;
    OM_attribute_level_index_t *levels = OM_level_indices[attribute_id];
    if (!levels || cls->level < 0 || cls->level >= levels->number_of_elements)
        return nullptr;
    OM_attribute_data_t *data = levels->values()[cls->level];
    if (!data)
        return nullptr;
    int k = cls->index - data->first_index;
    if (k < 0 || k >= data->number_of_elements)
        return nullptr;
    return data->values()[k];
}

void OM__reload_class_indices()
{
    if (!OM_world)
        return;
    OM_pointer_vla_t *classes = OM_world->class_index;
    OM_pointer_vla_t *levels = OM_world->level_index;
    OM_class_index = classes ? reinterpret_cast<OM_class_t **>(classes->values()) : nullptr;
    OM_level_indices = levels ? reinterpret_cast<OM_attribute_level_index_t **>(levels->values()) : nullptr;
    OM_number_of_classes = OM_world->number_of_classes;
}

int OM__vla_allocated_length(const void *vla)
{
    const auto *v = static_cast<const OM_int_vla_t *>(vla);
    int n = v->number_of_elements;
    if (v->om_flags & OM_pow2_flag) {
        int length = 1;
        while (length < n)
            length *= 2;
        return length;
    }
    if (v->om_flags & OM_chunked_flag)
        return (n + 63) / 64 * 64;
    return n;
}

int OM__sizeof_object(const void *object)
{
    const auto *o = static_cast<const OM_object_t *>(object);
    if (o->om_flags & OM_stub_flag)
        return om::kStubSize;
    return object_size(o, true, "Attempt to find size of instance of uninitialised class %s");
}

int OM__sizeof_object_in_use(const void *object)
{
    const auto *o = static_cast<const OM_object_t *>(object);
    if (o->om_flags & OM_stub_flag)
        return om::kStubSize;
    return object_size(o, false, "Attempt to find size of instance of uninitialised class '%s'");
}

extern "C" {

/* ---- properties ------------------------------------------------------------------------------ */

KV_API void OM_set_attribute_property(int class_id, int attribute_id, int bits)
{
    OM_attribute_t *att = find_attribute(class_id, attribute_id);
    log_before_write(att);
    att->properties |= bits;
}

KV_API void OM_clear_attribute_property(int class_id, int attribute_id, int bits)
{
    OM_attribute_t *att = find_attribute(class_id, attribute_id);
    log_before_write(att);
    att->properties &= ~bits;
}

KV_API kv_logical OM_has_attribute_property(int class_id, int attribute_id, int bits)
{
    return (find_attribute(class_id, attribute_id)->properties & bits) != 0;
}

KV_API void OM_set_class_property(int class_id, int bits)
{
    OM_class_t *cls = class_for_property(class_id);
    log_before_write(cls);
    cls->properties |= bits;
}

KV_API void OM_clear_class_property(int class_id, int bits)
{
    OM_class_t *cls = class_for_property(class_id);
    log_before_write(cls);
    cls->properties &= ~bits;
}

KV_API kv_logical OM_has_class_property(int class_id, int bits)
{
    return (class_for_property(class_id)->properties & bits) != 0;
}

/* ---- the slot iterator ----------------------------------------------------------------------- */

KV_API void *OM_iter_first_att_slot(void *object, int n_types, const int *types, int skip_mask,
                                    OM_att_slot_iterator_t *it)
{
    auto *o = static_cast<OM_object_t *>(object);
    OM_class_t *cls = class_of_object(o);
    if (OM_vla_c > 0 && OM__derives_from(cls, OM_vla_c))
        KV_INTERNAL("object &%p is a VLA", object);
    *it = OM_att_slot_iterator_t{};
    it->n_types = n_types;
    it->types = types;
    it->skip_mask = skip_mask;
    it->class_record = cls;
    it->object = object;
    it->attribute_position = 2;
    it->element_position = -1;
    if (!cls->flat_attributes || cls->flat_attributes->number_of_elements < 3)
        return nullptr;
    return OM_iter_next_att_slot(it);
}

KV_API void *OM_iter_next_att_slot(OM_att_slot_iterator_t *it)
{
    OM_class_t *cls = it->class_record;
    if (!cls || !cls->flat_attributes)
        return nullptr;
    auto *base = static_cast<char *>(it->object);
    const int n_flat = cls->flat_attributes->number_of_elements;
    for (;;) {
        if (it->in_array) {
            if (++it->array_position < it->array_count) {
                it->slot = it->array_values + int64_t(it->array_position) * it->element_size;
                return it->slot;
            }
            it->in_array = 0;
        }
        if (it->attribute_position >= n_flat) {
            it->slot = nullptr;
            return nullptr;
        }
        auto *att = static_cast<OM_attribute_t *>(cls->flat_attributes->values()[it->attribute_position]);
        if (it->element_position < 0) {
            bool wanted = att && !(att->properties & it->skip_mask) && att->size >= 1 && att->length != 0;
            if (wanted && it->n_types != OM_all_types) {
                wanted = false;
                for (int i = 0; i < it->n_types; ++i)
                    if (it->types[i] == att->type)
                        wanted = true;
            }
            if (!wanted) {
                ++it->attribute_position;
                continue;
            }
            if (att->length < 0)
                KV_INTERNAL("Non-vla object has attribute %s with length %d",
                            att->name ? att->name->chars() : "", att->length);
        }
        if (++it->element_position >= att->length) {
            ++it->attribute_position;
            it->element_position = -1;
            continue;
        }
        it->attribute_id = att->id;
        it->class_id = att->defining_class ? att->defining_class->id : 0;
        it->properties = att->properties;
        bool owned_array = (att->properties & OM_prop_deref) && att->type != OM_type_string &&
                           att->type != OM_type_utf8_string;
        if (!owned_array) {
            it->slot = base + att->offset + int64_t(it->element_position) * att->size;
            it->element_size = att->size;
            it->type = att->type;
            return it->slot;
        }
        void *array;
        std::memcpy(&array, base + att->offset + int64_t(it->element_position) * int64_t(sizeof(void *)),
                    sizeof array);
        if (!array)
            continue;
        auto *vla = static_cast<OM_int_vla_t *>(array);
        if ((OM_string_c > 0 && vla->isa == OM_string_c) ||
            (OM_utf8_string_c > 0 && vla->isa == OM_utf8_string_c))
            KV_INTERNAL("Met OM_string_c not referenced by an OM_type_string");
        OM_class_t *vcls = class_of_object(reinterpret_cast<OM_object_t *>(vla));
        OM_attribute_t *values = vcls->variable_attribute;
        if (!values || vla->number_of_elements <= 0)
            continue;
        it->array_values = static_cast<char *>(array) + vcls->size;
        it->array_count = vla->number_of_elements;
        it->array_position = -1;
        it->element_size = values->size;
        it->type = values->type;
        it->in_array = 1;
    }
}

KV_API const char *OM_ask_type_string(int type)
{
    if (type < 0 || type >= int(sizeof kTypeNames / sizeof kTypeNames[0]))
        return "<bad type>";
    return kTypeNames[type];
}

} // extern "C"
