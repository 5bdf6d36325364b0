/*
 * Classes and attributes: definition, inheritance, attribute ids, class levels and the level
 * index, and the layout of objects.
 *
 * How it works
 *  - Classes, attributes and class links are objects of the meta classes; every write to them,
 *    to the world and to their arrays is logged for the current undo mark first, so all of this
 *    is undone with any other change to objects. Class ids come from OM_number_of_classes (the
 *    class index grows by 64 entries), attribute ids from the world's number_of_attribute_ids
 *    (the attribute index and level index grow by 256): one id per attribute name, found by
 *    offering the attribute to the world's attribute table.
 *  - Level index. A class's level is its depth below a root class, its index its number among
 *    the classes of that level. OM_level_indices[attribute id] -> entry level -> entry
 *    (index - first index) is the attribute record of that attribute in that class, so typed
 *    access finds it in constant time. The per-level data objects grow at either end: upwards
 *    to (index - first) + 6 entries, downwards to start at the new index. An inherited attribute
 *    is entered once for every class that has it, always as the defining class's record.
 *  - Layout. OM__lay_out is the rule over plain attribute descriptions: element sizes and
 *    strides, the own attributes sorted by a key of their type (an exchange sort: doubles and
 *    functions, then pointer-like slots and owned arrays, floats, ints and tags, shorts and
 *    dates, chars and bytes, logicals), the flat list (the superclass's layout as a prefix, then
 *    the own attributes, the variable attribute last), offsets by the running position rounded
 *    to each alignment, the size, and the reference-slot tables. The keys stay those of the
 *    types whatever the slot sizes of this machine, since object files write values in this
 *    order. OM__initialise_class feeds it from the records and writes the results back.
 *  - 64-bit: pointer-like slots and owned-array slots are 8 bytes aligned 8, function values 16
 *    aligned 8 (a name and a function), qn_tag values 4, dates 8 aligned 2; the stride before a
 *    variable dimension and the step between owned-array slots are the pointer size.
 *
 * Definitions check everything before they allocate or link anything, so that a refused
 * definition leaves no half-made class or attribute behind (a retry would otherwise meet its own
 * remains). A class that inherits a variable attribute cannot take fixed attributes of its own
 * (its variable part must stay where the superclass put it). Uninitialising a class resets its
 * own attributes' offsets, so that the next initialisation lays it out anew.
 */
#include "objects/core/om_class_internal.h"

#include "objects/core/om_vla_internal.h"
#include "objects/core/om_b2tree_internal.h"
#include "objects/core/om_constrained_internal.h"
#include "objects/core/om_set_internal.h"
#include "objects/core/om_stub_internal.h"

#include <torvo/sm.h>
#include <torvo/str.h>

#include <algorithm>
#include <climits>
#include <cstring>

/* The entries of the modules that exist are set here; the others are filled when their modules
   start (null until then). */
constinit OM__services_t OM__services{
    .create_unique_string = OM__create_unique_string,
    .lookup_in_2hash_set = OM_lookup_in_2hash_set,
    .insert_into_2hash_set = OM_insert_into_2hash_set,
    .ask_file_head = nullptr,
    .set_object_id = nullptr,
    .allocate_object_tag = nullptr,
    .set_method_descriptor = nullptr,
    .valid_attribute_value = OM__valid_attribute_value,
    .replace_simple = OM__replace_simple,
    .replace_shorts = OM__replace_shorts,
    .replace_bytes = OM__replace_bytes,
    .replace_floats = OM__replace_floats,
    .replace_generic_elems = OM__replace_generic_elems,
    .create_object = nullptr,
    .delete_object = nullptr,
    .ask_object_tag = nullptr,
    .remove_back_reference = nullptr,
    .delete_stub_reference_from = OM_delete_stub_reference_from,
    .fixup_stub_reference = OM_fixup_stub_reference,
    .object_count_changed = nullptr,
    .ordered_sets = &OM__b2tree_set_ops,
    .valid_char_attribute_value = OM__valid_char_attribute_value,
    .conv_valid_class_id = nullptr,
    .conv_ask_attribute_p = nullptr,
    .conv_allocate_attribute = nullptr,
    .conv_set_attribute_offset = nullptr,
};

namespace {

constexpr int kClassIndexStep = 64;
constexpr int kAttributeIndexStep = 256;
// Counted from the position itself: an array made for position n gets n + 6 entries, so position n
// and the five after it fit before the next growth. Both the per-level arrays and the data objects
// under them use it.
constexpr int kLevelIndexSpare = 6;
constexpr int kMaxClassId = INT16_MAX; /* isa is 16 bits */
// Limit on the walk in root_of. A chain of root links that loops without an object linking to
// itself then ends in an internal error instead of running for ever.
constexpr int kMaxRootHops = 64;

// The types whose value fills one pointer-sized slot, used for size and alignment. This is wider
// than the set that OM__lay_out enters in the reference-slot tables: a u_pointer or a descriptor
// has a pointer's size but gets no entry there unless it is an owned array.
bool pointer_like(int type)
{
    return type == OM_type_pointer || type == OM_type_string || type == OM_type_u_pointer ||
           type == OM_type_utf8_string || type == OM_type_relation || type == OM_type_descriptor;
}

using om_core::name_of;
using om_core::text_of;
using om_core::world;

// Looking at the first link is enough because OM_inherit refuses a second one. A null class or a
// root class gives null, which is what ends the loops that climb the superclasses.
OM_class_t *superclass_of(const OM_class_t *c)
{
    return c && c->superclass_links ? c->superclass_links->superclass : nullptr;
}

// Works in 64 bits so that a position near INT_MAX can be rounded first and tested afterwards. For
// example 13 with alignment 8 gives (13 + 7) / 8 * 8 = 16, and 16 stays 16. An alignment below 1
// leaves n alone and so avoids the division by zero.
int64_t round_up(int64_t n, int alignment)
{
    if (alignment < 1)
        return n;
    return (n + alignment - 1) / alignment * alignment;
}

/* ---- arrays of the meta records -------------------------------------------------------------- */

int array_bytes(int fixed, int element, int count)
{
    // The product is formed in 64 bits and compared with what is left after the fixed part, so the
    // int arithmetic of the return cannot overflow. A negative count is refused by the same test.
    if (count < 0 || int64_t(count) * element > INT_MAX - fixed)
        KV_INTERNAL("Assertion failed: array of %d elements", count);
    return fixed + element * count;
}

/* The block size of an array made here, from its class and count. */
int array_size(const void *vla)
{
    // Any array is read through the integer array's type here: the class and the element count are
    // taken from the same place in each of them. length_of relies on the same thing.
    const auto *v = static_cast<const OM_int_vla_t *>(vla);
    int n = v->number_of_elements;
    // The result must equal the size the array was allocated with, because OM__free_array passes
    // it to OM__free. For the four classes made in this file it comes from the element count
    // alone, by the same array_bytes call as at creation, and no class record is needed.
    if (v->isa == OM_int_vla_c)
        return array_bytes(int(sizeof(OM_int_vla_t)), 4, n);
    if (v->isa == OM_pointer_vla_c)
        return array_bytes(int(sizeof(OM_pointer_vla_t)), 8, n);
    if (v->isa == OM_attribute_level_index_c)
        return array_bytes(int(sizeof(OM_attribute_level_index_t)), 8, n);
    if (v->isa == OM_attribute_data_c)
        return array_bytes(int(sizeof(OM_attribute_data_t)), 8, n);
    return OM__sizeof_object(vla);
}

/* The world's pointer array grown to length entries (copied, the rest null); the old one is
   freed. */
OM_pointer_vla_t *grown_pointer_array(OM_pointer_vla_t *old, int length, void *owner)
{
    // The new array comes first because the old one is still the source of the copy. The old array
    // is gone on return, so the caller must have logged the record that points to it and must
    // store the result there. The entries beyond the copy are null because new meta objects are
    // zeroed.
    OM_pointer_vla_t *v = OM__new_pointer_array(length, owner);
    if (old) {
        int n = std::min(old->number_of_elements, length);
        std::memcpy(v->values(), old->values(), size_t(n) * sizeof(void *));
        OM__free_array(old);
    }
    return v;
}

// The integer counterpart, used for the per-level counters in max_indices. The added entries are
// 0, so the numbering of classes on a new level starts at 0.
OM_int_vla_t *grown_int_array(OM_int_vla_t *old, int length)
{
    OM_int_vla_t *v = OM__new_int_array(length);
    if (old) {
        int n = std::min(old->number_of_elements, length);
        std::memcpy(v->values(), old->values(), size_t(n) * sizeof(int32_t));
        OM__free_array(old);
    }
    return v;
}

// A null array counts as empty, so the growth code needs no special case for the first allocation:
// with no class index yet, id 0 is not below length 0 and an array of 64 entries is made.
int length_of(const void *vla) { return vla ? static_cast<const OM_int_vla_t *>(vla)->number_of_elements : 0; }

/* ---- names ----------------------------------------------------------------------------------- */

/* The shared string of a name with one more reference. */
OM_string_t *shared_name(const char *name)
{
    OM_string_t *s = OM__service(OM__services.create_unique_string, "The shared string table")(name);
    // The count is logged before it changes, so undoing the definition also takes back the
    // reference that its record held.
    OM__log_for_write(s);
    ++s->reference_count;
    return s;
}

void *name_table_lookup(void *table, const char *name)
{
    return OM__service(OM__services.lookup_in_2hash_set, "The world's name tables")(table, name);
}

// The result tells the two outcomes apart: OM__give_attribute_id takes a non-null result as the
// record that already stands in the table under this name, and null as a sign that the new record
// was entered.
void *name_table_insert(void *table, void *record)
{
    return OM__service(OM__services.insert_into_2hash_set, "The world's name tables")(table, record);
}

/* Class descriptors are set once the meta schema is complete: when more than one schema
   exists. */
void set_descriptor(void *object)
{
    if (!OM__services.set_method_descriptor || OM_schema_c <= 0)
        return;
    // The number of schemas is read from the object counts, which are indexed by class id. Early
    // in the boot that array may be missing or too short for the schema class, and then nothing is
    // done.
    OM_int_vla_t *counts = world()->object_counts;
    if (!counts || OM_schema_c >= counts->number_of_elements || counts->values()[OM_schema_c] <= 1)
        return;
    OM__services.set_method_descriptor(object);
}

void check_name(const char *name)
{
    if (!name)
        KV_INTERNAL("Assertion failed: name != NULL");
}

/* ---- storable and tagged objects ------------------------------------------------------------- */

const OM_storable_head_t *head_of(const void *object) { return static_cast<const OM_storable_head_t *>(object); }

/* The root object of an object: along root_object links to the object whose link is itself. */
void *root_of(const void *near_object)
{
    // Null is an ordinary answer: it is returned for no near object and also when a link on the
    // way is null. An object initialised from such a neighbour has no root either. With A linked
    // to B and B linked to itself, the second pass finds B and returns it.
    if (!near_object)
        return nullptr;
    const OM_storable_head_t *o = head_of(near_object);
    for (int hops = 0; hops < kMaxRootHops; ++hops) {
        const OM_storable_head_t *next = head_of(o->root_object);
        if (!next)
            return nullptr;
        if (next == o)
            return const_cast<OM_storable_head_t *>(o);
        o = next;
    }
    KV_INTERNAL("Assertion failed: the root object chain of &%p ends", near_object);
}

void init_storable(void *object, const void *near_object)
{
    void *root = root_of(near_object);
    // While the world is being checked, with the checking level above 0, an object with a root is
    // refused. One without a root may still be made.
    if (MACH__checking_level > 0 && OM_world && (OM_world->state & 0x1) && root)
        KV_INTERNAL("Attempt to create persistent object while checking OM world");
    auto *o = static_cast<OM_storable_head_t *>(object);
    OM__log_for_write(o);
    // The root itself is stored, not the neighbour, so a later walk from this object reaches the
    // root with its first link however long the neighbour's chain was.
    o->root_object = static_cast<OM_root_object_s *>(root);
    o->save_label = 0;
}

bool has_tag(const void *object)
{
    return object && (static_cast<const OM_object_t *>(object)->om_flags & OM_tag_flag);
}

void init_tagged(void *object, const void *near_object, bool with_tag)
{
    auto *o = static_cast<OM_tagged_head_t *>(object);
    // The flag is read from the object's header, so the header must be valid before this call.
    // OM__new_meta_object sees to that for records made here; a caller that brings its own record
    // has to do it.
    if (o->om_flags & OM_tag_flag)
        KV_INTERNAL("Attempt to reinitialise tagged object &%p", object);
    init_storable(o, near_object);
    void *root = o->root_object;
    bool identified = false;
    // An object gets an id when its root is identified, which means that the root carries a tag or
    // that the file head found for it does. The file head is asked for just when the root has no
    // tag of its own.
    if (root)
        identified = has_tag(root) ||
                     has_tag(OM__service(OM__services.ask_file_head, "Root objects")(root));
    if (identified) {
        OM__service(OM__services.set_object_id, "Object ids")(o);
        if (with_tag)
            OM__service(OM__services.allocate_object_tag, "Object tags")(o);
        return;
    }
    // With no root, or a root that is not identified, the object gets neither id nor tag. The tag
    // field is cleared so that it does not keep what was in the record.
    OM__log_for_write(o);
    o->tag = 0;
}

/* ---- classes --------------------------------------------------------------------------------- */

OM_class_t *class_by_name(const char *name)
{
    return static_cast<OM_class_t *>(name_table_lookup(world()->class_table, name));
}

/* Name, then superclass: every check of a class definition, before anything is made. */
void check_class_definition(int superclass_id, const char *name)
{
    check_name(name);
    if (std::strlen(name) > OM_NAME_MAX)
        KV_RAISE(580017, "Attempt to define a class \"%s\" with too long a name (> %d characters)", name,
                 int(OM_NAME_MAX));
    if (class_by_name(name))
        KV_RAISE(580016, "Attempt to create two classes named \"%s\"", name);
    // -1 stands for no superclass, so a root class passes here once its name is accepted.
    if (superclass_id == -1)
        return;
    if (!OM_valid_class_id(superclass_id))
        KV_RAISE(580039, "Deleted or invalid superclass_id %d", superclass_id);
    // OM_inherit tests this as well, but define_class calls it when the class already has its id
    // and its place in the name table. Testing here keeps the refusal ahead of those steps.
    OM_class_t *super = OM__class_record(superclass_id);
    if (super->properties & OM_class_prop_uninheritable)
        KV_RAISE(580031, "Attempt to inherit \"%s\" from uninheritable class \"%s\"", name, name_of(super));
}

void define_class(OM_class_t *cls, void *schema, int superclass_id, const char *name)
{
    OM__log_for_write(cls);
    // Fields are set one by one even when the record comes zeroed from OM__new_meta_object,
    // because OM_init_class passes a record supplied by its caller, whose contents are unknown
    // here.
    cls->next_class_in_schema = nullptr;
    cls->vla_class = nullptr;
    cls->superclass_links = nullptr;
    cls->subclass_links = nullptr;
    cls->attributes = nullptr;
    cls->variable_attribute = nullptr;
    cls->flat_attributes = nullptr;
    cls->pointer_offsets = nullptr;
    cls->pointer_properties = nullptr;
    cls->class_descriptor = nullptr;
    cls->units_ranges = nullptr;
    cls->name = shared_name(name);
    cls->size = 0;
    cls->state = 0;
    cls->properties = 0;
    cls->alignment = 0;
    // -1 marks a class without a place in the level index. OM__assign_level_and_index looks for
    // negative levels among superclasses, and OM__enter_in_level_index refuses to enter anything
    // for such a class.
    cls->level = -1;
    cls->index = -1;
    OM__init_tagged_object_untagged(cls, schema);
    // The id has to exist before the superclass is linked, because OM_inherit finds both classes
    // by id. The name must be set before this call too, since registering puts the class into the
    // name table.
    OM__register_class_id(cls);
    if (superclass_id != -1) {
        OM_inherit(cls->id, superclass_id);
        // The copied state passes from a superclass to each class defined under it. It is taken
        // over at definition, so setting it on the superclass later does not reach classes that
        // exist by then.
        if (OM__class_record(superclass_id)->state & OM_class_state_copied) {
            OM__log_for_write(cls);
            cls->state |= OM_class_state_copied;
        }
    }
    if (schema) {
        auto *s = static_cast<OM_schema_t *>(schema);
        OM__log_for_write(s);
        OM__log_for_write(cls);
        // New classes go to the front of the schema's chain, so walking it meets the latest
        // definition first.
        cls->next_class_in_schema = s->first_class;
        s->first_class = cls;
    }
}

/* ---- attributes ------------------------------------------------------------------------------ */

struct AttributeDefinition {
    // The sign chooses the path in OM_create_attribute: from 0 upwards the attribute is registered
    // in the world, below 0 it is handed to the conversion module.
    int class_id;
    const char *name;
    int type;
    // Below 0 the attribute is the variable one of its class, 0 is a single value, and above 0 it
    // is the number of entries in dims.
    int n_dims;
    // Borrowed from the caller and copied into the attribute's own array. A negative entry leaves
    // that dimension open, which turns the attribute into slots for owned arrays.
    const int *dims;
    int properties;
    // -1 means no restriction. Any other value is used for pointer and tag attributes and ignored
    // for the other types.
    int pointed_class_id;
};

// A class's chain holds just the attributes it defines itself, so the superclasses have to be
// searched too. As a result a subclass cannot define a name again that it inherits.
bool defines_attribute_named(const OM_class_t *cls, const char *name)
{
    for (const OM_attribute_t *a = cls->attributes; a; a = a->next_attribute)
        if (STR_compare_i(name_of(a), name) == 0)
            return true;
    for (const OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link)
        if (l->superclass && defines_attribute_named(l->superclass, name))
            return true;
    return false;
}

/* The variable attribute of the nearest superclass that has one. */
OM_attribute_t *inherited_variable_attribute(const OM_class_t *cls)
{
    // The search begins above cls because cls->variable_attribute may hold either an own attribute
    // or one taken over from the superclass. Looking at the superclasses alone tells the caller
    // which case it has.
    for (const OM_class_t *c = superclass_of(cls); c; c = superclass_of(c))
        if (c->variable_attribute)
            return c->variable_attribute;
    return nullptr;
}

/* Every check of an attribute definition, in order, before anything is made. */
OM_class_t *check_attribute_definition(AttributeDefinition &d)
{
    // The type is changed in the definition itself, which is why d is not const: define_attribute
    // must see the same type that the checks below were made with.
    if (d.type == OM_type_string && (d.properties & OM_prop_utf8))
        d.type = OM_type_utf8_string;
    if (!OM_valid_class_id(d.class_id))
        KV_RAISE(580039, "Deleted or invalid class_id %d", d.class_id);
    OM_class_t *cls = OM__class_record(d.class_id);
    check_name(d.name);
    if (std::strlen(d.name) > OM_NAME_MAX)
        KV_RAISE(580017, "Attempt to define an attribute \"%s\" with too long a name in class \"%s\" (> %d characters)",
                 d.name, name_of(cls), int(OM_NAME_MAX));
    if (defines_attribute_named(cls, d.name))
        KV_RAISE(580016, "Attempt to define two attributes named \"%s\" in class \"%s\"", d.name, name_of(cls));
    // Until the class of variable objects has an id, the first half of the condition fails and
    // every variable attribute is refused.
    if (d.n_dims < 0 && !(OM_variable_object_c > 0 && OM__derives_from(cls, OM_variable_object_c)))
        KV_RAISE(580018, "Attempt to add variable attribute to non-variable class \"%s\"", name_of(cls));
    // Initialising fixes offsets, size, flat list and reference tables, and a new attribute would
    // belong in all of them. Attributes therefore have to be defined before the class is
    // initialised.
    if (cls->state & OM_class_state_initialised)
        KV_RAISE(580023, "NYI: Attempt to define attribute named \"%s\" in already initialised class \"%s\"",
                 d.name, name_of(cls));
    if ((d.properties & OM_prop_vesk_only) && !(cls->properties & OM_class_prop_vesk))
        KV_RAISE(580021, "Attribute property %d only meaningful in VESK classes", d.properties & OM_prop_vesk_only);
    if ((d.properties & OM_prop_classvar) && (d.properties & OM_prop_transient))
        KV_RAISE(580033, "Transient class variables not allowed");
    if ((d.properties & OM_prop_subobject) && d.type != OM_type_pointer)
        KV_RAISE(580020, "subobject property only allowed on pointer attributes");
    OM_attribute_t *inherited = inherited_variable_attribute(cls);
    if (d.n_dims < 0 && (cls->variable_attribute || inherited))
        KV_RAISE(580019, "Attempt to have two variable attributes in class \"%s\"", name_of(cls));
    // The test looks at the inherited attribute alone. A class with a variable attribute of its
    // own may still take fixed ones, because define_attribute links them in ahead of it.
    if (d.n_dims >= 0 && inherited)
        KV_RAISE(580019, "Attempt to define fixed attribute \"%s\" in class \"%s\", which inherits variable attribute \"%s\"",
                 d.name, name_of(cls), name_of(inherited));
    if (d.n_dims > 0) {
        if (!d.dims)
            KV_INTERNAL("Assertion failed: dims != NULL");
        // The elements are counted as in define_attribute, up to the first open dimension: {3, -1,
        // 4} counts 3. Testing after every factor keeps the 64-bit product from overflowing;
        // {65536, 65536} reaches 4294967296 and is refused.
        int64_t length = 1;
        for (int i = 0; i < d.n_dims && d.dims[i] >= 0; ++i) {
            length *= d.dims[i];
            if (length > INT_MAX)
                KV_RAISE(580009, "Attribute \"%s\" of class \"%s\" has too many elements", d.name, name_of(cls));
        }
    }
    return cls;
}

void define_attribute(OM_attribute_t *att, OM_class_t *cls, const AttributeDefinition &d, bool registration)
{
    OM__log_for_write(att);
    att->name = shared_name(d.name);
    att->next_attribute = nullptr;
    att->type = d.type;
    att->defining_class = cls;
    att->properties = 0;
    att->pointer_classes = nullptr;
    att->dims = nullptr;
    att->strides = nullptr;
    // The starting values have meanings of their own: id 0 is an attribute without an id, and
    // offset -1 is one that has not been laid out. initialise tests for both.
    att->id = 0;
    att->size = -1;
    att->offset = -1;
    att->length = 1;
    OM__init_tagged_object_untagged(att, cls);

    /* Into the chain before the variable attribute. */
    OM_attribute_t **link = &cls->attributes;
    // The record whose link will change: the class itself while the chain is empty or the new
    // attribute goes first, otherwise the attribute before it. This is the one that must be logged
    // before the link is written.
    void *holder = cls;
    while (*link && (*link)->length >= 0) {
        holder = *link;
        link = &(*link)->next_attribute;
    }
    OM__log_for_write(holder);
    att->next_attribute = *link;
    *link = att;

    bool negative_dimension = false;
    if (d.n_dims < 0) {
        att->length = -1;
    } else if (d.n_dims > 0) {
        att->dims = OM__new_int_array(d.n_dims);
        att->strides = OM__new_int_array(d.n_dims);
        int64_t length = 1;
        bool counting = true;
        // Every dimension is stored, but the count stops at the first open one. {3, -1, 4} gives
        // length 3, one owned-array slot for each of the three elements, and {-1} gives length 1,
        // a single slot. A dimension of 0 gives length 0, an attribute that takes no place in the
        // object.
        for (int i = 0; i < d.n_dims; ++i) {
            att->dims->values()[i] = d.dims[i];
            if (d.dims[i] < 0) {
                negative_dimension = true;
                counting = false;
            } else if (counting) {
                length *= d.dims[i];
            }
        }
        att->length = int(length);
    }
    if (att->length < 0) {
        OM__log_for_write(cls);
        cls->variable_attribute = att;
    }
    int properties = d.properties;
    // With this property the object holds a pointer-sized slot and the values lie outside it.
    // Strings are always of this kind, and so is an attribute with an open dimension, whatever its
    // element type.
    if (negative_dimension || d.type == OM_type_string || d.type == OM_type_utf8_string)
        properties |= OM_prop_deref;
    att->properties = properties;

    if (registration) {
        // The order matters: an entry in the level index is addressed by attribute id, level and
        // index, and OM__enter_in_level_index raises an internal error if one of them is missing.
        // Entering it now makes the attribute findable in its defining class before that class is
        // initialised.
        OM__give_attribute_id(att);
        OM__assign_level_and_index(cls);
        OM__enter_in_level_index(cls, att, true);
        set_descriptor(att);
    } else {
        OM__service(OM__services.conv_allocate_attribute, "The conversion module")(d.class_id, att);
        OM__log_for_write(att);
        att->offset = -1;
    }
    // This has to come last, since OM_restrict_pointer_classes finds the attribute by its id in
    // the class's chain, and both are set up above.
    if ((d.type == OM_type_pointer || d.type == OM_type_tag) && d.pointed_class_id != -1)
        OM_restrict_pointer_classes(d.class_id, att->id, 1, &d.pointed_class_id);
}

/* ---- level index ----------------------------------------------------------------------------- */

OM_attribute_level_index_t *new_level_index(int count)
{
    auto *li = static_cast<OM_attribute_level_index_t *>(OM__new_meta_object(
        OM_attribute_level_index_c, array_bytes(int(sizeof(OM_attribute_level_index_t)), 8, count)));
    li->number_of_elements = count;
    return li;
}

// Entry 0 stands for the class with number first_index on its level, entry 1 for the next. The
// entries start as null, which means that the class has no such attribute.
OM_attribute_data_t *new_attribute_data(int first_index, int count)
{
    auto *d = static_cast<OM_attribute_data_t *>(
        OM__new_meta_object(OM_attribute_data_c, array_bytes(int(sizeof(OM_attribute_data_t)), 8, count)));
    d->number_of_elements = count;
    d->first_index = first_index;
    return d;
}

/* ---- layout ---------------------------------------------------------------------------------- */

/* Descriptions of a class's attributes for the layout rule, with the records they stand for. */
struct Described {
    // The three vectors run in parallel: entry i of each belongs to the same attribute. The layout
    // result refers to attributes by this position, which is how its answers find their way back
    // to the records.
    std::vector<OM__layout_attribute> atts;
    std::vector<OM_attribute_t *> records;
    // Holds the memory that the strides pointers in atts refer to, so it must live as long as they
    // are used.
    std::vector<std::vector<int>> strides;
};

/* Adds the description of an attribute with the length and place the layout gives it. */
void add_described(Described &d, OM_attribute_t *a, int length, bool inherited)
{
    OM__layout_attribute x{};
    x.type = a->type;
    x.properties = a->properties;
    x.length = length;
    x.n_dims = OM__n_dims(a);
    // Points into the record's own array without a copy, so the attribute's dims must stay in
    // place while the description is in use.
    x.dims = a->dims ? a->dims->values() : nullptr;
    x.inherited = inherited;
    d.atts.push_back(x);
    d.records.push_back(a);
}

/* The superclasses' own attributes with length above 0, depth first, each class once. */
void collect_inherited(const OM_class_t *cls, std::vector<const OM_class_t *> &seen, Described &d)
{
    for (const OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link) {
        const OM_class_t *s = l->superclass;
        if (!s || std::find(seen.begin(), seen.end(), s) != seen.end())
            continue;
        seen.push_back(s);
        // Going up before adding anything puts the root class's attributes first and the nearest
        // superclass's last, the order in which the prefix of the object was laid out.
        collect_inherited(s, seen, d);
        // The chain can be taken as it stands: initialise handles superclasses first and relinks
        // their chains in layout order. Attributes of length 0 take no place, and the variable one
        // is left for describe to add at the end.
        for (OM_attribute_t *a = s->attributes; a; a = a->next_attribute) {
            if (a->length > 0)
                add_described(d, a, a->length, true);
        }
    }
}

void describe(OM_class_t *cls, OM_attribute_t *variable, Described &d)
{
    std::vector<const OM_class_t *> seen{cls};
    collect_inherited(cls, seen, d);
    for (OM_attribute_t *a = cls->attributes; a; a = a->next_attribute) {
        if (a != variable)
            add_described(d, a, a->length, false);
    }
    // Added last and with a negative length, the sign by which OM__lay_out recognises it. It
    // counts as inherited when another class defined it, so its size and strides are then left as
    // they are.
    if (variable)
        add_described(d, variable, variable->length < 0 ? variable->length : -1,
                      variable->defining_class != cls);
    // Sized before the loop takes pointers into the inner vectors, so nothing moves them
    // afterwards.
    d.strides.resize(d.atts.size());
    for (size_t i = 0; i < d.atts.size(); ++i) {
        OM__layout_attribute &x = d.atts[i];
        // Marks the tag field that the tagged-object class itself defines. It is the object's own
        // tag and not a reference to another object, so the layout keeps it out of the
        // reference-slot tables, while tag attributes of other classes go in.
        x.object_tag = OM_tagged_object_c > 0 && x.type == OM_type_tag && d.records[i]->defining_class &&
                       d.records[i]->defining_class->id == OM_tagged_object_c;
        if (!x.inherited && x.n_dims > 0) {
            d.strides[i].assign(size_t(x.n_dims), 0);
            x.strides = d.strides[i].data();
        }
    }
}

OM_int_vla_t *int_table(const std::vector<int> &values)
{
    OM_int_vla_t *v = OM__new_int_array(int(values.size()));
    std::copy(values.begin(), values.end(), v->values());
    return v;
}

void initialise(OM_class_t *cls, bool conversion)
{
    // Tested again here because the loop over the superclasses calls this function directly, and a
    // superclass may well have been initialised by an earlier subclass.
    if (cls->state & OM_class_state_initialised)
        return;
    if (conversion) {
        OM__log_for_write(cls);
        cls->state |= OM_class_state_initialised;
    }

    /* Superclasses first; the variable attribute is collected on the way. */
    OM_attribute_t *variable = cls->variable_attribute;
    bool initial_values = false;
    for (OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link) {
        OM_class_t *super = l->superclass;
        // The conversion mode is passed on just to superclasses whose id is below 1. A superclass
        // with a positive id is initialised in the ordinary way, with attribute ids and index
        // entries in the world.
        initialise(super, conversion && super->id < 1);
        // Meeting the same record again is normal, since OM_inherit may have copied it down
        // already. Two different records cannot both be last in the object, so that is refused.
        if (OM_attribute_t *v = super->variable_attribute) {
            if (variable && variable != v)
                KV_RAISE(580019, "Attempt to have two variable attributes in class \"%s\"", name_of(cls));
            variable = v;
        }
        if (super->state & OM_class_state_initial_values)
            initial_values = true;
    }
    OM__log_for_write(cls);
    cls->variable_attribute = variable;
    if (!conversion)
        OM__assign_level_and_index(cls);

    Described d;
    describe(cls, variable, d);
    OM__layout_result r;
    // The layout works on the descriptions alone and can still refuse the class, for instance as
    // too large. Sizes, offsets and links in the attribute records are written after it has
    // succeeded.
    OM__lay_out(OM__this_machine(), d.atts, name_of(cls), r);

    /* Sizes and strides of the own attributes. */
    for (size_t i = 0; i < d.atts.size(); ++i) {
        // An inherited record is shared with the class that defined it, and its size and strides
        // were set when that class was initialised.
        if (d.atts[i].inherited)
            continue;
        OM_attribute_t *a = d.records[i];
        OM__log_for_write(a);
        a->size = d.atts[i].size;
        if (a->strides && !d.strides[i].empty()) {
            OM__log_for_write(a->strides);
            int n = std::min(a->strides->number_of_elements, int(d.strides[i].size()));
            std::copy_n(d.strides[i].begin(), n, a->strides->values());
        }
        if (a->properties & OM_prop_initial_value)
            initial_values = true;
    }

    /* The chain in layout order: the sorted own attributes, those that take no place, the own
       variable attribute. */
    std::vector<OM_attribute_t *> chain;
    // The flat list has no entry for attributes of length 0, so they are collected by the next
    // loop; without it they would drop out of the chain. The variable attribute goes last, where
    // define_attribute expects it.
    for (int k : r.flat)
        if (!d.atts[size_t(k)].inherited && d.atts[size_t(k)].length > 0)
            chain.push_back(d.records[size_t(k)]);
    for (size_t i = 0; i < d.atts.size(); ++i)
        if (!d.atts[i].inherited && d.atts[i].length == 0)
            chain.push_back(d.records[i]);
    if (variable && variable->defining_class == cls)
        chain.push_back(variable);
    OM__log_for_write(cls);
    cls->attributes = chain.empty() ? nullptr : chain.front();
    for (size_t i = 0; i < chain.size(); ++i) {
        OM_attribute_t *next = i + 1 < chain.size() ? chain[i + 1] : nullptr;
        // Links that are right already are left alone, which spares their records an entry in the
        // undo journal.
        if (chain[i]->next_attribute != next) {
            OM__log_for_write(chain[i]);
            chain[i]->next_attribute = next;
        }
    }

    /* The flat list and the alignment. */
    if (cls->flat_attributes)
        OM__free_array(cls->flat_attributes);
    // The flat list points at the inherited records too, so it describes the whole object, while
    // cls->attributes goes on holding the own ones.
    OM_pointer_vla_t *flat = OM__new_pointer_array(int(r.flat.size()), cls);
    for (size_t i = 0; i < r.flat.size(); ++i)
        flat->values()[i] = d.records[size_t(r.flat[i])];
    OM__log_for_write(cls);
    cls->flat_attributes = flat;
    cls->alignment = r.alignment;

    /* Attribute ids, then offsets and level-index entries. */
    if (conversion) {
        auto allocate = OM__service(OM__services.conv_allocate_attribute, "The conversion module");
        for (int k : r.flat)
            allocate(cls->id, d.records[size_t(k)]);
    } else {
        // Attributes defined through registration have their id by now and are passed over; this
        // serves those that reach this point without one. The chain is walked instead of the flat
        // list, so attributes of length 0 get ids as well.
        for (OM_attribute_t *a = cls->attributes; a; a = a->next_attribute)
            if (a->id == 0)
                OM__give_attribute_id(a);
    }
    for (int k : r.flat) {
        OM_attribute_t *a = d.records[size_t(k)];
        int offset = d.atts[size_t(k)].offset;
        if (conversion) {
            OM__service(OM__services.conv_set_attribute_offset, "The conversion module")(cls->id, a->id, offset);
            continue;
        }
        // Inherited attributes are entered again under this class's own level and index, with the
        // defining class's record as the value. Access by class and attribute id therefore needs
        // no climb through the superclasses.
        OM__enter_in_level_index(cls, a, true);
        // An inherited attribute arrives with the offset its own class gave it, and the layout of
        // this class must come to the same number. It does as long as the superclass's layout is a
        // prefix of this one; a difference means that code for the superclass would read the wrong
        // bytes here.
        if (a->offset == -1) {
            OM__log_for_write(a);
            a->offset = offset;
        } else if (a->offset != offset) {
            KV_INTERNAL("problem setting offset of %s (%d,%d) in %s (class-id %d)", name_of(a), a->offset, offset,
                        name_of(cls), cls->id);
        }
    }

    /* Size. */
    if (r.flat.empty() && !(OM_empty_c > 0 && cls->id == OM_empty_c))
        KV_RAISE(580024, "Attempt to create zero size class \"%s\"", name_of(cls));
    cls->size = r.size;

    /* Reference-slot tables. */
    if (cls->pointer_offsets)
        OM__free_array(cls->pointer_offsets);
    if (cls->pointer_properties)
        OM__free_array(cls->pointer_properties);
    // Cleared before the tables are made again, so a class without reference slots ends with two
    // null tables and none that has been freed.
    cls->pointer_offsets = nullptr;
    cls->pointer_properties = nullptr;
    if (!r.pointer_offsets.empty()) {
        cls->pointer_offsets = int_table(r.pointer_offsets);
        cls->pointer_properties = int_table(r.pointer_properties);
    }

    /* State. */
    int state = cls->state | OM_class_state_initialised;
    if (initial_values)
        state |= OM_class_state_initial_values;
    // Worked out afresh in both directions, so a bit left from an earlier initialisation does not
    // survive.
    if (OM_methodic_object_c > 0 && OM__derives_from(cls, OM_methodic_object_c))
        state |= OM_class_state_methodic;
    else
        state &= ~OM_class_state_methodic;
    cls->state = state;

    if (!conversion)
        OM__build_subclass_row(cls);
}

} // namespace

/* ---- the layout rule ------------------------------------------------------------------------- */

OM__layout_machine OM__this_machine()
{
    // The machine is passed to the layout rule as data, and this is the description of the one the
    // code runs on. The rule itself reads sizes and alignments from its argument alone.
    return OM__layout_machine{int(sizeof(void *)), int(alignof(void *)), MACH_type_information, MACH_struct_alignment};
}

int OM__element_size(const OM__layout_machine &m, int type, int properties)
{
    // A class variable has no value inside the object, so its element size is 0 and it does not
    // move the running position unless it is held through a pointer slot.
    if (properties & OM_prop_classvar)
        return 0;
    if (pointer_like(type))
        return m.pointer_size;
    if (type == OM_type_function)
        return 2 * m.pointer_size;
    if (type == OM_type_qn_tag)
        return 4;
    // The machine's table is used up to the tag type; the later types that have a size are
    // answered by the tests above. Taking the pointer-like ones first also means that a pointer's
    // size comes from pointer_size and not from the table.
    if (type >= 0 && type <= OM_type_tag)
        return m.types[type].size;
    KV_INTERNAL("Never heard of type %d before", type);
}

int OM__attribute_alignment(const OM__layout_machine &m, int type, int properties)
{
    // Tested before the type because the object holds a pointer here and not the element: an owned
    // array of chars is aligned like a pointer, not like a char.
    if (properties & OM_prop_deref)
        return m.pointer_alignment;
    if (type >= 0 && type < MACH_N_TYPES)
        return type == OM_type_pointer ? m.pointer_alignment : m.types[type].alignment;
    if (pointer_like(type))
        return m.pointer_alignment;
    if (type == OM_type_function)
        return m.pointer_alignment;
    if (type == OM_type_qn_tag)
        return 4;
    KV_RAISE(580500, "Bad attribute type %d in get_alignment", type);
}

int OM__sort_key(int type, int properties)
{
    // Indexed by type number, so the entries must follow the numbering of the types. Lower keys
    // come first in the object, and 0 marks a type that cannot be laid out.
    static constexpr int kKeys[] = {
        7, /* logical */ 6, /* char */ 5, /* short */ 4, /* int */ 2, /* pointer */
        3, /* float */ 1, /* double */ 6, /* byte */ 5, /* date */ 4, /* tag */
        0, 0, 0, /* dummy, dummy, class: no layout */
        2, /* string */ 1, /* function */ 2, /* u_pointer */ 2, /* utf8_string */
        4, /* qn_tag */ 2, /* relation */ 2 /* descriptor */};
    if (type < 0 || type > OM_type_descriptor || kKeys[type] == 0)
        KV_RAISE(580500, "Bad attribute type %d in attribute_sort_value", type);
    // An owned array sorts with the pointers, whatever it holds: chars have key 6, but an owned
    // array of chars has key 2.
    return (properties & OM_prop_deref) ? 2 : kKeys[type];
}

void OM__lay_out(const OM__layout_machine &m, std::vector<OM__layout_attribute> &atts, const char *class_name,
                 OM__layout_result &r)
{
    r = OM__layout_result{};
    const int n = int(atts.size());

    /* Element sizes and strides. */
    for (OM__layout_attribute &a : atts) {
        // Inherited attributes need their size too, since the running position below is counted
        // from the start of the object. Their strides are skipped because the defining class
        // already has them.
        a.size = OM__element_size(m, a.type, a.properties);
        if (a.inherited || !a.strides || a.n_dims <= 0)
            continue;
        int64_t stride = a.size;
        // Filled from the last dimension backwards, each stride being the distance in bytes
        // between neighbours in that dimension. Ints in {3, 4} give {16, 4}. An open dimension
        // lies behind a pointer, so the one before it steps by slots: {3, -1, 4} gives {8, 16, 4}
        // with 8-byte pointers.
        a.strides[a.n_dims - 1] = a.size;
        for (int d = a.n_dims - 2; d >= 0; --d) {
            int later = a.dims[d + 1];
            stride = later < 0 ? m.pointer_size : stride * later;
            if (stride > INT_MAX)
                KV_RAISE(580009, "Attribute of class \"%s\" has too many elements", class_name);
            a.strides[d] = int(stride);
        }
    }

    /* The own attributes with a place, sorted by key. */
    std::vector<int> own;
    int variable = -1;
    for (int i = 0; i < n; ++i) {
        if (atts[size_t(i)].length < 0)
            variable = i;
        else if (!atts[size_t(i)].inherited && atts[size_t(i)].length > 0)
            own.push_back(i);
    }
    for (int i : own)
        atts[size_t(i)].key = OM__sort_key(atts[size_t(i)].type, atts[size_t(i)].properties);
    // Equal keys do not always keep their order. Chars A and B followed by int C have keys 6, 6,
    // 4; the first round swaps A with C, and the result is C, B, A. A stable sort would give C, A,
    // B and so change the order in which values stand in object files. Attributes already in key
    // order are not moved, so laying out a sorted chain again leaves it as it is.
    for (size_t p = 0; p + 1 < own.size(); ++p)
        for (size_t q = p + 1; q < own.size(); ++q)
            if (atts[size_t(own[q])].key < atts[size_t(own[p])].key)
                std::swap(own[p], own[q]);

    /* The flat list: the superclass's layout, the own attributes, the variable attribute. */
    for (int i = 0; i < n; ++i)
        if (atts[size_t(i)].inherited && atts[size_t(i)].length > 0)
            r.flat.push_back(i);
    r.flat.insert(r.flat.end(), own.begin(), own.end());
    if (variable >= 0)
        r.flat.push_back(variable);

    // The class is aligned to its most demanding attribute, and at least to the machine's
    // structure alignment.
    r.alignment = std::max(m.struct_alignment, 1);
    for (int i : r.flat) {
        atts[size_t(i)].alignment = OM__attribute_alignment(m, atts[size_t(i)].type, atts[size_t(i)].properties);
        r.alignment = std::max(r.alignment, atts[size_t(i)].alignment);
    }

    /* Offsets, by the running position. */
    auto slot_size = [&](const OM__layout_attribute &a) {
        // What one element takes in the object: a pointer for an owned array or a string, the
        // element itself otherwise.
        return (a.properties & OM_prop_deref) ? m.pointer_size : a.size;
    };
    // With an 8-byte double, a 4-byte int and a char the offsets are 0, 8 and 12, and the position
    // ends at 13. Own attributes go on from the superclass's last position and not from its
    // rounded size: a superclass of a double and an int has size 16, but a short added by a
    // subclass is placed at 12.
    int64_t position = 0;
    for (int i : r.flat) {
        OM__layout_attribute &a = atts[size_t(i)];
        int64_t offset = round_up(position, a.alignment);
        if (a.length >= 0)
            position = offset + int64_t(a.length) * slot_size(a);
        // Both numbers are tested while still 64 bits wide, before the offset is cut down to int.
        if (offset > INT_MAX || position > INT_MAX)
            KV_RAISE(580009, "Objects of class \"%s\" would be too large", class_name);
        a.offset = int(offset);
    }

    /* Size: a variable class ends where its variable part starts. */
    if (!r.flat.empty()) {
        const OM__layout_attribute &last = atts[size_t(r.flat.back())];
        int64_t size;
        if (last.length < 0) {
            // Here the size equals the offset of the variable attribute. If the fixed part ends at
            // 13, a variable part of 8-aligned values gives 16 and one of chars gives 13. A class
            // with nothing but the variable attribute has size 0.
            int64_t end = 0;
            if (r.flat.size() > 1) {
                const OM__layout_attribute &before = atts[size_t(r.flat[r.flat.size() - 2])];
                end = before.offset + int64_t(before.length) * slot_size(before);
            }
            size = round_up(end, last.alignment);
        } else {
            // Without a variable part the end is padded to the alignment of the whole class: the
            // double, int and char above end at 13 and give size 16.
            size = round_up(last.offset + int64_t(last.length) * slot_size(last), r.alignment);
        }
        if (size > INT_MAX)
            KV_RAISE(580009, "Objects of class \"%s\" would be too large", class_name);
        r.size = int(size);
    }

    /* Reference slots. */
    for (int i : r.flat) {
        const OM__layout_attribute &a = atts[size_t(i)];
        // The variable attribute has a negative length and is passed over, so the tables cover the
        // fixed part of the object; references in the variable part have to be found from the
        // attribute itself.
        if (a.length <= 0)
            continue;
        bool deref = (a.properties & OM_prop_deref) != 0;
        bool tag = a.type == OM_type_tag && !deref;
        bool reference = deref || a.type == OM_type_pointer || a.type == OM_type_string ||
                         a.type == OM_type_utf8_string || a.type == OM_type_relation || (tag && !a.object_tag);
        if (!reference)
            continue;
        int step = slot_size(a);
        // Every element gets its own entry, and the sign tells the kind of slot. Three pointers at
        // offset 16 give 16, 24 and 32, while two 4-byte tags at 40 give -40 and -44. The second
        // table has the attribute's properties at the same position.
        for (int k = 0; k < a.length; ++k) {
            int offset = a.offset + k * step;
            r.pointer_offsets.push_back(tag ? -offset : offset);
            r.pointer_properties.push_back(a.properties);
        }
    }
}

/* ---- internal operations --------------------------------------------------------------------- */

void OM__count_object(int class_id, int delta)
{
    // Objects are made before the world and its counts exist, so a missing array or an id outside
    // it is passed over without an error.
    OM_int_vla_t *counts = OM_world ? OM_world->object_counts : nullptr;
    if (!counts || class_id <= 0 || class_id >= counts->number_of_elements)
        return;
    OM__log_for_write(counts);
    counts->values()[class_id] += delta;
}

void OM__note_object_count(void *object, int class_id, int delta)
{
    OM__count_object(class_id, delta);
    if (MACH__checking_level <= 0 || !OM__services.object_count_changed)
        return;
    // The record is tested for null because an object can be counted before its class has one. The
    // hook is called after the count has changed, and for classes marked as tracked.
    const OM_class_t *cls = OM__class_record(class_id);
    if (cls && (cls->state & OM_class_state_tracked))
        OM__services.object_count_changed(object, class_id, delta);
}

void *OM__new_meta_object(int class_id, int size)
{
    void *o = OM__alloc(size);
    auto *h = static_cast<OM_object_t *>(o);
    // The flags come from OM__alloc and have to survive the clearing of the block, so they are
    // kept aside and put back. Everything else starts as zero, which the callers use as null
    // pointers and empty counts.
    uint16_t flags = h->om_flags;
    std::memset(o, 0, size_t(size));
    h->isa = int16_t(class_id);
    h->om_flags = flags;
    OM__note_object_count(o, class_id, 1);
    return o;
}

OM_int_vla_t *OM__new_int_array(int count)
{
    auto *v = static_cast<OM_int_vla_t *>(
        OM__new_meta_object(OM_int_vla_c, array_bytes(int(sizeof(OM_int_vla_t)), 4, count)));
    v->number_of_elements = count;
    return v;
}

OM_pointer_vla_t *OM__new_pointer_array(int count, void *owner)
{
    auto *v = static_cast<OM_pointer_vla_t *>(
        OM__new_meta_object(OM_pointer_vla_c, array_bytes(int(sizeof(OM_pointer_vla_t)), 8, count)));
    v->number_of_elements = count;
    // The record that holds the array: the world for its indices, the class for its flat list, the
    // attribute for its pointer classes.
    v->reference_vla_owner = static_cast<OM_object_t *>(owner);
    return v;
}

void OM__free_array(void *vla)
{
    if (!vla)
        return;
    // Size and class are read while the block still exists, and the count goes down before it is
    // freed. A null array is ignored above, so callers can pass a field that was never filled.
    int size = array_size(vla);
    OM__note_object_count(vla, static_cast<OM_object_t *>(vla)->isa, -1);
    OM__free(vla, size, false);
}

// Classes and attributes are initialised this way: under an identified root they get an object id,
// but no tag is allocated, unlike in OM_init_tagged_object.
void OM__init_tagged_object_untagged(void *object, const void *near_object) { init_tagged(object, near_object, false); }

void OM__register_class_id(OM_class_t *cls)
{
    OM_world_t *w = world();
    // Ids are handed out in sequence, and the limit keeps them within the 16-bit class field in
    // every object's header.
    int id = OM_number_of_classes;
    if (id >= kMaxClassId)
        KV_INTERNAL("Assertion failed: class id %d fits the object header", id);
    int length = length_of(w->class_index);
    if (id >= length) {
        int grown = length + kClassIndexStep;
        OM__log_for_write(w);
        // The class index and the counts array grow together to the same length, so an id that
        // fits one fits the other. Going from 64 to 128 entries happens when the class with id 64
        // is registered.
        w->class_index = grown_pointer_array(w->class_index, grown, w);
        /* The counts array counts itself: the new one is counted in the old before the copy,
           and the old one's free must reach the new, so the world holds the new one first. */
        OM_int_vla_t *old_counts = w->object_counts;
        OM_int_vla_t *counts = OM__new_int_array(grown);
        if (old_counts)
            std::memcpy(counts->values(), old_counts->values(),
                        size_t(std::min(old_counts->number_of_elements, grown)) * sizeof(int32_t));
        w->object_counts = counts;
        OM__free_array(old_counts);
    }
    OM__log_for_write(w->class_index);
    w->class_index->values()[id] = cls;
    OM__log_for_write(cls);
    cls->id = id;
    OM__log_for_write(w);
    // The world's number is written before the reload, so that what is refreshed from the world,
    // and the subclass rows grown after it, already include this class.
    w->number_of_classes = id + 1;
    OM__reload_class_indices();
    OM__grow_subclass_rows(OM_number_of_classes);
    name_table_insert(w->class_table, cls);
    set_descriptor(cls);
}

void OM__give_attribute_id(OM_attribute_t *att)
{
    OM_world_t *w = world();
    // The insertion doubles as the lookup. When another attribute of this name is in the table,
    // the new one takes over its id, so attributes of the same name in different classes share one
    // id and differ by level and index.
    auto *existing = static_cast<OM_attribute_t *>(name_table_insert(w->attribute_table, att));
    if (existing) {
        if (existing != att) {
            OM__log_for_write(att);
            att->id = existing->id;
        }
        return;
    }
    int id = w->number_of_attribute_ids;
    // Growth is decided by the shorter of the two arrays and measured from the longer, so both end
    // at the same length and the new id fits in each.
    int length = std::min(length_of(w->attribute_index), length_of(w->level_index));
    if (id >= length) {
        int grown = std::max(length_of(w->attribute_index), length_of(w->level_index)) + kAttributeIndexStep;
        OM__log_for_write(w);
        w->attribute_index = grown_pointer_array(w->attribute_index, grown, w);
        w->level_index = grown_pointer_array(w->level_index, grown, w);
        OM__reload_class_indices();
    }
    OM__log_for_write(w->attribute_index);
    w->attribute_index->values()[id] = att->name;
    // The index holds the name string and not the attribute, which makes one more holder of that
    // string and so one more reference.
    if (att->name) {
        OM__log_for_write(att->name);
        ++att->name->reference_count;
    }
    OM__log_for_write(w);
    w->number_of_attribute_ids = id + 1;
    OM__log_for_write(att);
    att->id = id;
}

void OM__assign_level_and_index(OM_class_t *cls)
{
    if (cls->level >= 1)
        return;
    int level = 0;
    for (OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link) {
        OM_class_t *super = l->superclass;
        // A superclass may not have a place yet. It is given one first, because the level here is
        // one more than the superclass's: a root class gets 0, its subclass 1.
        if (super->level < 0)
            OM__assign_level_and_index(super);
        level = std::max(level, super->level + 1);
    }
    OM_world_t *w = world();
    // A level deeper than any before it needs a counter of its own. The array grows to cover it,
    // and the new counters start at 0.
    if (w->n_levels <= level || length_of(w->max_indices) <= level) {
        OM__log_for_write(w);
        w->max_indices = grown_int_array(w->max_indices, std::max(level + 1, w->n_levels + 1));
        w->n_levels = w->max_indices->number_of_elements;
    }
    OM__log_for_write(w->max_indices);
    // The counter holds the next free number of the level: with 5 in it the class gets index 5 and
    // 6 stays behind. Numbers are not handed back when a class is uninitialised.
    int index = w->max_indices->values()[level]++;
    OM__log_for_write(cls);
    cls->level = level;
    cls->index = index;
}

void OM__enter_in_level_index(OM_class_t *cls, OM_attribute_t *att, bool enter)
{
    OM_world_t *w = world();
    const int a = att->id, level = cls->level, index = cls->index;
    // Taking out an entry that could never have been made is harmless and is passed over. Entering
    // one without a valid id, level and index is an internal error, since the address of the entry
    // is formed from these three.
    if (a <= 0 || a >= w->number_of_attribute_ids || level < 0 || index < 0 || !w->level_index) {
        if (!enter)
            return;
        KV_INTERNAL("Assertion failed: attribute %s (id %d) of class %s (level %d, index %d) can be indexed",
                    name_of(att), a, name_of(cls), level, index);
    }
    auto **slot_of_levels = reinterpret_cast<OM_attribute_level_index_t **>(w->level_index->values()) + a;
    OM_attribute_level_index_t *levels = *slot_of_levels;
    if (!enter) {
        // Removal sets the entry to null and leaves the arrays at their size. Any step of the way
        // that is missing means there is nothing to remove.
        if (!levels || level >= levels->number_of_elements)
            return;
        OM_attribute_data_t *data = levels->values()[level];
        if (!data || index < data->first_index || index - data->first_index >= data->number_of_elements)
            return;
        OM__log_for_write(data);
        data->values()[index - data->first_index] = nullptr;
        return;
    }

    if (!levels || levels->number_of_elements <= level) {
        // The old per-level pointers are copied before the old array is freed. The data objects
        // they lead to are kept and simply belong to the new array.
        OM_attribute_level_index_t *grown = new_level_index(level + kLevelIndexSpare);
        if (levels) {
            std::copy_n(levels->values(), levels->number_of_elements, grown->values());
            OM__free_array(levels);
        }
        OM__log_for_write(w->level_index);
        *slot_of_levels = grown;
        levels = grown;
    }
    OM_attribute_data_t *data = levels->values()[level];
    OM_attribute_data_t *replaced = nullptr;
    // Take data covering 10 to 15. Index 20 gives a new object from 10 with 20 - 10 + 6 = 16
    // entries, up to 25. Index 7 gives one from 7 with 3 + 6 = 9 entries, up to 15, and the old
    // entries are copied 3 places further on. An index inside the range needs no new object.
    if (!data) {
        replaced = new_attribute_data(index, kLevelIndexSpare);
    } else if (index >= data->first_index + data->number_of_elements) {
        replaced = new_attribute_data(data->first_index, index - data->first_index + kLevelIndexSpare);
        std::copy_n(data->values(), data->number_of_elements, replaced->values());
    } else if (index < data->first_index) {
        int shift = data->first_index - index;
        replaced = new_attribute_data(index, shift + data->number_of_elements);
        std::copy_n(data->values(), data->number_of_elements, replaced->values() + shift);
    }
    if (replaced) {
        if (data)
            OM__free_array(data);
        OM__log_for_write(levels);
        levels->values()[level] = replaced;
        data = replaced;
    }
    OM_attribute_t *&slot = data->values()[index - data->first_index];
    // The same record may be entered twice: define_attribute enters it at definition and
    // initialise does so again, and the second time changes nothing. A different record in the
    // place means that two attributes claim one id in one class.
    if (!slot) {
        OM__log_for_write(data);
        slot = att;
    } else if (slot != att) {
        OM__print(OM_print_object_in_full, slot);
        OM__print(OM_print_object_in_full, att);
        KV_INTERNAL("problem updating attribute index for %s", name_of(att));
    }
}

void OM__initialise_class_mode(OM_class_t *cls, bool conversion)
{
    if (cls->state & OM_class_state_initialised)
        return;
    kv::boundary([&] { initialise(cls, conversion); });
}

void OM__initialise_class(OM_class_t *cls) { OM__initialise_class_mode(cls, false); }

void OM__uninitialise_class(OM_class_t *cls, bool full)
{
    if (!(cls->state & OM_class_state_initialised))
        return;
    if (full && cls->id > 0)
        OM__free_subclass_row(cls->id);
    // Subclasses go first, because their layouts begin with this class's attributes and would no
    // longer be valid once it is laid out anew.
    for (OM_class_link_t *l = cls->subclass_links; l; l = l->next_subclass_link)
        if (l->subclass)
            OM__uninitialise_class(l->subclass, full);
    if (full && cls->id > 0) {
        // A full uninitialisation is refused while objects of the class exist, since they were
        // made with the layout that is about to be dropped.
        OM_int_vla_t *counts = world()->object_counts;
        if (counts && cls->id < counts->number_of_elements && counts->values()[cls->id] != 0)
            KV_RAISE(580073, "Class \"%s\" still has existing instances", name_of(cls));
    }
    OM__log_for_write(cls);
    // Keeps just a variable attribute the class defines itself. An inherited one is found again
    // through the superclass links at the next initialisation.
    if (cls->variable_attribute && cls->variable_attribute->defining_class != cls)
        cls->variable_attribute = nullptr;
    if (full && cls->flat_attributes) {
        // The entries have to be taken out before level and index are reset below, because they
        // are found by those two numbers, and before the flat list that names the attributes is
        // freed.
        OM_pointer_vla_t *flat = cls->flat_attributes;
        for (int i = 0; i < flat->number_of_elements; ++i)
            if (auto *a = static_cast<OM_attribute_t *>(flat->values()[i]))
                OM__enter_in_level_index(cls, a, false);
    }
    cls->level = -1;
    cls->index = -1;
    OM__free_array(cls->flat_attributes);
    OM__free_array(cls->pointer_offsets);
    OM__free_array(cls->pointer_properties);
    cls->flat_attributes = nullptr;
    cls->pointer_offsets = nullptr;
    cls->pointer_properties = nullptr;
    // The initial-values bit goes as well, since initialise just adds it and would otherwise keep
    // it from the earlier layout.
    cls->state &= ~(OM_class_state_initialised | OM_class_state_initial_values);
    for (OM_attribute_t *a = cls->attributes; a; a = a->next_attribute) {
        // An offset left standing would be compared with the new one by initialise and raise an
        // internal error if the layout has changed. The attributes of superclasses keep theirs.
        if (a->offset != -1) {
            OM__log_for_write(a);
            a->offset = -1;
        }
    }
}

OM_check_status_t OM__check_attribute(void *, const OM_check_sink_t *, void *) { return OM_check_ok; }

/* ---- exported -------------------------------------------------------------------------------- */

extern "C" {

KV_API int OM_create_class(void *schema, int superclass_id, const char *name)
{
    check_class_definition(superclass_id, name);
    auto *cls = static_cast<OM_class_t *>(OM__new_meta_object(OM_class_c, int(sizeof(OM_class_t))));
    define_class(cls, schema, superclass_id, name);
    return cls->id;
}

KV_API void OM_init_class(OM_class_t *class_record, void *schema, int superclass_id, const char *name)
{
    // The record belongs to the caller and must already have a valid object header, as
    // define_class sets neither its class nor its flags. It is also not added to the object counts
    // here.
    check_class_definition(superclass_id, name);
    define_class(class_record, schema, superclass_id, name);
}

KV_API void OM_inherit(int subclass_id, int superclass_id)
{
    if (!OM_valid_class_id(superclass_id))
        KV_RAISE(580039, "Deleted or invalid superclass_id %d", superclass_id);
    if (!OM_valid_class_id(subclass_id))
        KV_RAISE(580039, "Deleted or invalid subclass_id %d", subclass_id);
    OM_class_t *super = OM__class_record(superclass_id);
    OM_class_t *sub = OM__class_record(subclass_id);
    if (super->properties & OM_class_prop_uninheritable)
        KV_RAISE(580031, "Attempt to inherit \"%s\" from uninheritable class \"%s\"", name_of(sub), name_of(super));
    // Defining an attribute already gives the class a level and an index entry, and checks names
    // against the superclasses known then. A superclass linked afterwards would make all of that
    // wrong.
    if (sub->attributes)
        KV_RAISE(580023, "For the moment you must call OM_inherit before defining any attributes");
    // Climbing from the new superclass finds sub if it is already above it. The first step
    // compares the two classes themselves, so a class cannot inherit from itself either.
    for (const OM_class_t *c = super; c; c = superclass_of(c))
        if (c == sub)
            KV_RAISE(580022, "Attempt to create a cyclic class structure");
    if (sub->superclass_links)
        KV_INTERNAL("multiple inheritance is no longer supported");

    // One link record serves two chains: it is the single superclass link of sub and, put at the
    // front, one of the subclass links of super. Both records change, so both are logged.
    auto *link = static_cast<OM_class_link_t *>(OM__new_meta_object(OM_class_link_c, int(sizeof(OM_class_link_t))));
    set_descriptor(link);
    init_storable(link, sub);
    link->superclass = super;
    link->subclass = sub;
    link->next_superclass_link = nullptr;
    OM__log_for_write(sub);
    sub->superclass_links = link;
    OM__log_for_write(super);
    link->next_subclass_link = super->subclass_links;
    super->subclass_links = link;
    // Copied down at once, so that a second variable attribute is recognised before the class has
    // been initialised.
    if (super->variable_attribute)
        sub->variable_attribute = super->variable_attribute;
    /* A row built before now misses the new superclasses. */
    if (subclass_id > 0)
        OM__free_subclass_row(subclass_id);
}

KV_API int OM_create_attribute(int class_id, const char *name, int type, int n_dims, const int *dims,
                               int properties, int pointed_class_id)
{
    AttributeDefinition d{class_id, name, type, n_dims, dims, properties, pointed_class_id};
    // May change the type in d, so the definition passed on to define_attribute has to be this
    // same one and not the raw arguments.
    OM_class_t *cls = check_attribute_definition(d);
    auto *att = static_cast<OM_attribute_t *>(OM__new_meta_object(OM_attribute_c, int(sizeof(OM_attribute_t))));
    define_attribute(att, cls, d, class_id >= 0);
    return att->id;
}

KV_API void OM_init_attribute(OM_attribute_t *attribute_record, int class_id, const char *name, int type,
                              int n_dims, const int *dims, int properties, int pointed_class_id)
{
    AttributeDefinition d{class_id, name, type, n_dims, dims, properties, pointed_class_id};
    OM_class_t *cls = check_attribute_definition(d);
    // Registers the attribute in the world whatever the class id, unlike OM_create_attribute. The
    // record is the caller's, and its header must be valid beforehand.
    define_attribute(attribute_record, cls, d, true);
}

KV_API void OM_restrict_pointer_classes(int class_id, int attribute_id, int count, const int *class_ids)
{
    if (!OM_valid_class_id(class_id))
        KV_RAISE(580039, "Deleted or invalid class_id %d", class_id);
    OM_class_t *cls = OM__class_record(class_id);
    // The class's own chain is searched and nothing above it, so an inherited attribute has to be
    // restricted through the class that defines it.
    OM_attribute_t *att = cls->attributes;
    while (att && att->id != attribute_id)
        att = att->next_attribute;
    if (!att)
        KV_RAISE(580058, "Attribute id %d not found in class %d", attribute_id, class_id);
    /* A class id may name a class that is not made yet (the meta schema restricts to classes it
       makes later): its entry stays null until the class exists. */
    const int index_length = length_of(world()->class_index);
    // All ids are checked before the array is made. 0 is refused, a negative id must belong to an
    // existing class, and a positive one has to lie within the class index: with 64 entries, 63
    // passes and 64 does not.
    for (int i = 0; i < count; ++i) {
        int id = class_ids[i];
        if (id == 0 || (id < 0 && !OM_valid_class_id(id)) || id >= index_length)
            KV_RAISE(580039, "Deleted or invalid class_id %d", id);
    }
    // A count of 0 stores null, the value of an attribute that was never restricted, and so
    // removes an earlier restriction.
    OM_pointer_vla_t *classes = nullptr;
    if (count > 0) {
        classes = OM__new_pointer_array(count, att);
        for (int i = 0; i < count; ++i)
            classes->values()[i] = OM__class_record(class_ids[i]);
    }
    OM__log_for_write(att);
    OM_pointer_vla_t *old = att->pointer_classes;
    att->pointer_classes = classes;
    // Freed once the attribute points at its replacement, so the record never refers to an array
    // that is gone.
    OM__free_array(old);
}

KV_API void OM_initialise_class(int class_id) { OM__initialise_class(OM__class_record_checked(class_id)); }

KV_API void OM_init_storable_object(void *object, const void *near_object) { init_storable(object, near_object); }

KV_API void OM_init_tagged_object(void *object, const void *near_object) { init_tagged(object, near_object, true); }

} // extern "C"
