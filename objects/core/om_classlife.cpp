/*
 * Class lifecycle: deleting classes and attributes, renaming a class, moving an object to
 * another class, and completing the classes that an object file brings in.
 *
 * How it works
 *  - Every write goes to objects (class records, links, attributes, the world and its arrays)
 *    and is logged for the current undo mark first, so an undo mark placed before any of these
 *    operations takes it back whole. The list of classes loaded by the current read is module
 *    state outside object memory; its count is saved with the undo journal before each change.
 *  - Deleting a class checks everything that could refuse it before it changes anything: no
 *    subclass (580035), a schema whose class chain holds it (580036), superclass links present
 *    in their superclasses' chains (580504), no instance (580073), and the same for its array
 *    class. Then the conversion module is told, the class leaves its schema's chain, is
 *    uninitialised, loses its links, its array class and its attributes, and leaves the class
 *    index (the entry stays null: ids are never reused) and the class table.
 *  - Deleting an attribute uninitialises its class (so the next use lays the class out anew),
 *    unlinks it, and hands its name's place in the world's attribute table to another attribute
 *    of the same name and id, found among the classes of every schema and then the class index
 *    (classes made without a schema share attribute ids as well). When none is left, the name
 *    held for the id is released and the id's level-index object freed; the id is not reused.
 *  - Destroy methods. The general deletion of a class or attribute record runs the record's
 *    destroy implementation once the meta descriptors install it (private slot 5); until then
 *    the deletions here call it themselves. Whichever holds is read from the record's
 *    descriptor, so the implementation runs exactly once either way.
 *  - Loaded classes arrive with their transient fields (id, level, index, attribute ids and
 *    offsets) zero. A class is always laid out anew on this machine: one that arrives marked as
 *    laid out is reset first, since a stored layout may hold another machine's sizes and
 *    offsets. Current classes get a class id and join the class table; classes of a schema under
 *    conversion get old class ids from the conversion module.
 *  - Before any loaded class is laid out, every one is checked: its records are of the classes
 *    they stand for, each attribute's type, dimensions, strides, length and properties agree
 *    (the length is what the dimensions give, so the element accessors, which walk the
 *    dimensions, stay inside the object), and the class keeps within the bounds of a class read
 *    from a file (65536 elements per fixed dimension and attribute, 16 dimensions, a fixed part
 *    of 1 MB). A file that breaks one fails its read with 580044 and a text that names the field
 *    and the value met, before any table is built for the class.
 *
 * Process state: the loaded-class list and the conversion hooks, one struct each.
 */
#include "objects/core/om_classlife_internal.h"

#include "objects/access/om_access_internal.h"
#include "objects/core/om_vla_internal.h"
#include "objects/core/om_set_internal.h"

#include <torvo/om_classlife.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/str.h>
#include <torvo/undo.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

constinit OM__class_conversion_hooks_t OM__class_conversion_hooks{
    .allocate_class_id = nullptr,
    .class_deleted = nullptr,
};

namespace {

/* Classes loaded by the current read, oldest first, in a persistent array. */
struct LoadedClasses {
    OM_class_t **classes = nullptr;
    int count = 0;
    int capacity = 0;
};
constinit LoadedClasses loaded{};

/* Word indices of the descriptor tables: the public table's private table, and the private
   table's destroy implementation. */
constexpr int kPublicPrivateTable = 5;
constexpr int kPrivateDestroyImplementation = 5;

using om_core::name_of;
using om_core::text_of;
using om_core::world;

OM_class_t *valid_class(int class_id)
{
    if (!OM_valid_class_id(class_id))
        KV_RAISE(580039, "Previously deleted or invalid class_id %d", class_id);
    return OM__class_record(class_id);
}

int instances_of(const OM_class_t *cls)
{
    const OM_int_vla_t *counts = world()->object_counts;
    if (!counts || cls->id <= 0 || cls->id >= counts->number_of_elements)
        return 0;
    return const_cast<OM_int_vla_t *>(counts)->values()[cls->id];
}

/* True when the general deletion of the object runs fn as a destroy implementation: of the
   object's class (read from the object's descriptor, else its class's) or, since destroy
   cascades, of one of its superclasses (a subclass such as the constrained attribute adds its
   own destroy before its superclass's). */
bool destroy_is_dispatched(const void *object, void (*fn)(void *))
{
    auto runs_fn = [fn](const OM_descriptor_word_t *pub) {
        auto *priv = pub ? static_cast<OM_descriptor_word_t *>(pub[kPublicPrivateTable]) : nullptr;
        return priv && priv[kPrivateDestroyImplementation] == reinterpret_cast<OM_descriptor_word_t>(fn);
    };
    const auto *o = static_cast<const OM_storable_head_t *>(object);
    if (runs_fn(static_cast<OM_descriptor_word_t *>(o->om_method_descriptor)))
        return true;
    for (const OM_class_t *cls = OM__class_record(o->isa); cls;
         cls = cls->superclass_links ? cls->superclass_links->superclass : nullptr)
        if (runs_fn(static_cast<OM_descriptor_word_t *>(cls->class_descriptor)))
            return true;
    return false;
}

/* Deletes a class or attribute record through the general deletion, running its destroy
   implementation first when the descriptors do not. */
void delete_record(void *record, void (*destroy)(void *))
{
    if (!destroy_is_dispatched(record, destroy))
        destroy(record);
    OM_delete_object(record);
}

bool in_chain(const OM_class_link_t *link, const OM_class_link_t *head)
{
    for (; head; head = head->next_subclass_link)
        if (head == link)
            return true;
    return false;
}

/* Every refusal of a class deletion, before anything changes; the class's schema. */
OM_schema_t *check_deletable(OM_class_t *cls)
{
    if (cls->subclass_links)
        KV_RAISE(580035, "OM__delete_class: class \"%s\" has subclasses", name_of(cls));
    auto *schema = static_cast<OM_schema_t *>(OM__find_class_schema(cls));
    if (!schema)
        KV_RAISE(580036, "OM__delete_class: class id \"%s\" not in a schema!", name_of(cls));
    const OM_class_t *c = schema->first_class;
    while (c && c != cls)
        c = c->next_class_in_schema;
    if (!c)
        KV_RAISE(580036, "OM__delete_class: can't find class id %d in its schema", cls->id);
    for (const OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link)
        if (!l->superclass || !in_chain(l, l->superclass->subclass_links))
            KV_RAISE(580504, "OM__delete_class: link chains in a mess");
    if (instances_of(cls) != 0)
        KV_RAISE(580073, "Class \"%s\" still has existing instances", name_of(cls));
    if (cls->vla_class && cls->vla_class != cls)
        check_deletable(cls->vla_class);
    return schema;
}

void unlink_from_schema(OM_schema_t *schema, OM_class_t *cls)
{
    void *holder = schema;
    OM_class_t **link = &schema->first_class;
    while (*link != cls) {
        holder = *link;
        link = &(*link)->next_class_in_schema;
    }
    OM__log_for_write(holder);
    *link = cls->next_class_in_schema;
    OM__log_for_write(cls);
    cls->next_class_in_schema = nullptr;
}

void unlink_from_superclass(OM_class_link_t *link)
{
    OM_class_t *super = link->superclass;
    void *holder = super;
    OM_class_link_t **at = &super->subclass_links;
    while (*at && *at != link) {
        holder = *at;
        at = &(*at)->next_subclass_link;
    }
    if (!*at)
        KV_RAISE(580504, "OM__delete_class: link chains in a mess");
    OM__log_for_write(holder);
    *at = link->next_subclass_link;
    OM__log_for_write(link);
    link->next_subclass_link = nullptr;
    /* A row that lists the class is rebuilt on the next question. */
    if (super->id > 0)
        OM__free_subclass_row(super->id);
}

/* Puts a loaded class's link at the front of its superclass's chain (once). */
void relink_to_superclass(OM_class_link_t *link)
{
    OM_class_t *super = link->superclass;
    if (in_chain(link, super->subclass_links))
        return;
    OM__log_for_write(link);
    OM__log_for_write(super);
    link->next_subclass_link = super->subclass_links;
    super->subclass_links = link;
}

/* ---- attributes ------------------------------------------------------------------------------ */

struct NameSearch {
    const OM_attribute_t *deleted;
    OM_attribute_t *found;
};

OM_attribute_t *same_name_in(const OM_class_t *cls, const OM_attribute_t *deleted)
{
    for (OM_attribute_t *a = cls ? cls->attributes : nullptr; a; a = a->next_attribute)
        if (a != deleted && a->id == deleted->id && STR_compare_i(name_of(a), name_of(deleted)) == 0)
            return a;
    return nullptr;
}

kv_logical search_schema(void *member, void *data)
{
    auto *search = static_cast<NameSearch *>(data);
    for (auto *s = static_cast<OM_schema_t *>(member); s && !search->found; s = s->next)
        for (const OM_class_t *c = s->first_class; c && !search->found; c = c->next_class_in_schema)
            search->found = same_name_in(c, search->deleted);
    return search->found ? 0 : 1;
}

/* Another attribute of the deleted one's name and id, in any schema's classes or any class. */
OM_attribute_t *attribute_of_same_name(const OM_attribute_t *deleted)
{
    NameSearch search{deleted, nullptr};
    if (world()->schema_table)
        OM_for_all_in_2hash_set(world()->schema_table, search_schema, &search);
    for (int id = 1; !search.found && id < OM_number_of_classes; ++id)
        search.found = same_name_in(OM_class_index[id], deleted);
    return search.found;
}

/* Releases the name held for an attribute id and frees its level-index object. */
void retire_attribute_id(int id)
{
    OM_world_t *w = world();
    if (id <= 0 || id >= w->number_of_attribute_ids)
        return;
    if (w->attribute_index && id < w->attribute_index->number_of_elements) {
        auto *name = static_cast<OM_string_t *>(w->attribute_index->values()[id]);
        OM__log_for_write(w->attribute_index);
        w->attribute_index->values()[id] = nullptr;
        OM__free_string(name);
    }
    if (w->level_index && id < w->level_index->number_of_elements) {
        auto *levels = static_cast<OM_attribute_level_index_t *>(w->level_index->values()[id]);
        OM__log_for_write(w->level_index);
        w->level_index->values()[id] = nullptr;
        if (levels) {
            for (int i = 0; i < levels->number_of_elements; ++i)
                OM__free_array(levels->values()[i]);
            OM__free_array(levels);
        }
    }
}

/* ---- loaded classes -------------------------------------------------------------------------- */

void push_loaded(OM_class_t *cls)
{
    if (loaded.count == loaded.capacity) {
        int capacity = loaded.capacity ? 2 * loaded.capacity : 16;
        loaded.classes = static_cast<OM_class_t **>(
            SM_crealloc_persistent(loaded.classes, capacity, int(sizeof(OM_class_t *))));
        loaded.capacity = capacity;
    }
    UNDO_save_bytes(&loaded.count, int(sizeof loaded.count));
    loaded.classes[loaded.count++] = cls;
}

OM_class_t *pop_loaded()
{
    UNDO_save_bytes(&loaded.count, int(sizeof loaded.count));
    return loaded.classes[--loaded.count];
}

/* Whether an object that a record read from a file names is of the class it stands for. */
bool of_class(const void *object, int class_id)
{
    return object && OM_is_subclass(static_cast<const OM_object_t *>(object)->isa, class_id);
}

/* A loaded class record is used only when the records that laying it out walks are of the classes
   they stand for: its attributes (each defined by the class) with their dimension and stride
   arrays, its variable attribute, its superclass links and their superclasses. A damaged file
   then fails its read instead of having the bytes of other objects taken for those records. */
void check_loaded_record(const OM_class_t *cls)
{
    constexpr int kMaxChain = 1 << 20; /* a longer chain is taken for a loop */
    bool ok = of_class(cls, OM_class_c) &&
              (!cls->variable_attribute || of_class(cls->variable_attribute, OM_attribute_c));
    int n = 0;
    for (const OM_attribute_t *a = ok ? cls->attributes : nullptr; ok && a; a = a->next_attribute)
        ok = ++n < kMaxChain && of_class(a, OM_attribute_c) && a->defining_class == cls &&
             (!a->dims || of_class(a->dims, OM_int_vla_c)) && (!a->strides || of_class(a->strides, OM_int_vla_c));
    n = 0;
    for (const OM_class_link_t *l = ok ? cls->superclass_links : nullptr; ok && l; l = l->next_superclass_link)
        ok = ++n < kMaxChain && of_class(l, OM_class_link_c) && of_class(l->superclass, OM_class_c);
    if (!ok)
        KV_RAISE(580044, "Corrupt data found when loading an OM file");
}

/* A class that is registered and laid out already (a current superclass of a loaded class). */
bool is_current(const OM_class_t *cls)
{
    return cls->id > 0 && cls->id < OM_number_of_classes && OM_class_index[cls->id] == cls &&
           (cls->state & OM_class_state_initialised) && cls->level >= 0;
}

/* Bounds of a class read from a file, checked before anything is laid out or allocated for it.
   The largest class the object manager itself defines has a fixed part of 160 bytes with 14
   reference slots and no fixed array; client schemas use fixed arrays of a few hundred elements
   at most (names, small matrices, tables), and anything larger as variable arrays, which take one
   slot in the fixed part. The bounds leave room far beyond that while keeping a class from a file
   to tables of a few megabytes at most. */
constexpr int kMaxLoadedElements = 65536;                /* each fixed dimension, and the product */
constexpr int kMaxLoadedDimensions = 16;
constexpr int64_t kMaxLoadedObjectSize = int64_t(1) << 20; /* the fixed part of an object */
constexpr int kMaxLoadedClassVisits = 4096;              /* superclasses summed for one class */

/* The reader's error for a loaded class outside its bounds: what, and the value met. */
[[noreturn]] void bad_layout(const char *what, int64_t value)
{
    KV_RAISE(580044, "bad %s %d", what, int(std::clamp<int64_t>(value, INT_MIN, INT_MAX)));
}

bool laid_out_type(int type)
{
    return (type >= OM_type_logical && type <= OM_type_tag) ||
           (type >= OM_type_string && type <= OM_type_descriptor);
}

/* The fields of a loaded attribute that its layout and its accessors rely on agree with each
   other: a type that has a layout, as many strides as dimensions, fixed dimensions within bounds,
   a length that is the product of the dimensions up to the first variable one (-1 for the class's
   variable attribute, which has no dimensions), an owned-data property where the type or a
   variable dimension needs one, and property bits that the type allows. */
void check_loaded_attribute(const OM_class_t *cls, const OM_attribute_t *a)
{
    if (!laid_out_type(a->type))
        bad_layout("attribute type", a->type);
    const int n = OM__n_dims(a);
    if (a->dims && (n < 1 || n > kMaxLoadedDimensions))
        bad_layout("number of dimensions", n);
    if ((a->strides ? a->strides->number_of_elements : 0) != n)
        bad_layout("number of strides", a->strides ? a->strides->number_of_elements : 0);
    int64_t length = 1;
    bool variable_dimension = false;
    for (int i = 0; i < n; ++i) {
        const int d = a->dims->values()[i];
        if (d < 0) {
            variable_dimension = true;
        } else if (d > kMaxLoadedElements) {
            bad_layout("attribute dimension", d);
        } else if (!variable_dimension) {
            length *= d;
            if (length > kMaxLoadedElements)
                bad_layout("attribute length", a->length);
        }
    }
    if (a->length < 0) {
        if (a->length != -1 || n != 0 || cls->variable_attribute != a)
            bad_layout("attribute length", a->length);
    } else if (a->length != length || cls->variable_attribute == a) {
        bad_layout("attribute length", a->length);
    }
    const bool owned = a->length < 0 || variable_dimension || a->type == OM_type_string || a->type == OM_type_utf8_string;
    if ((owned && !(a->properties & OM_prop_deref)) ||
        ((a->properties & OM_prop_subobject) && a->type != OM_type_pointer) ||
        ((a->properties & OM_prop_classvar) && (a->properties & OM_prop_transient)))
        bad_layout("attribute properties", a->properties);
}

/* An upper bound of the fixed part of an object of a loaded class: every attribute of the class
   and of its superclasses at its length times its slot, plus the most that aligning it adds; a
   current superclass counts with its size. */
int64_t loaded_object_size(const OM_class_t *cls)
{
    const OM__layout_machine m = OM__this_machine();
    std::vector<const OM_class_t *> todo{cls};
    int64_t size = 0;
    for (int visits = 0; !todo.empty(); ++visits) {
        if (visits >= kMaxLoadedClassVisits)
            KV_RAISE(580044, "Corrupt data found when loading an OM file");
        const OM_class_t *c = todo.back();
        todo.pop_back();
        if (c != cls && is_current(c)) {
            size += c->size;
            continue;
        }
        for (const OM_attribute_t *a = c->attributes; a; a = a->next_attribute) {
            if (a->length <= 0 || !laid_out_type(a->type))
                continue;
            const int element = OM__element_size(m, a->type, a->properties);
            const int slot = (a->properties & OM_prop_deref) ? m.pointer_size : element;
            size += int64_t(a->length) * slot + 8;
        }
        for (const OM_class_link_t *l = c->superclass_links; l; l = l->next_superclass_link)
            todo.push_back(l->superclass);
        if (size > kMaxLoadedObjectSize)
            break;
    }
    return size;
}


/* A loaded class's attributes agree with their layout and the class stays within the bounds of a
   class read from a file; checked on every loaded class before any is laid out. */
void check_loaded_layout(const OM_class_t *cls)
{
    if (cls->variable_attribute && cls->variable_attribute->length >= 0)
        bad_layout("attribute length", cls->variable_attribute->length);
    for (const OM_attribute_t *a = cls->attributes; a; a = a->next_attribute)
        check_loaded_attribute(cls, a);
}

/* Lays a loaded class out on this machine, resetting a layout it arrived with. */
void lay_out_anew(OM_class_t *cls)
{
    if (cls->state & OM_class_state_initialised)
        OM__uninitialise_class(cls, false);
    OM__initialise_class(cls);
}

void register_loaded(OM_class_t *cls)
{
    if (cls->level >= 1 || is_current(cls))
        return;
    if (cls->id == 0) {
        auto *same = static_cast<OM_class_t *>(OM_lookup_in_2hash_set(world()->class_table, name_of(cls)));
        if (same && same != cls)
            KV_RAISE(580016, "Attempt to create two classes named \"%s\"", name_of(cls));
        OM__register_class_id(cls);
    }
    for (OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link) {
        OM_class_t *super = l->superclass;
        if (super->id < 0)
            KV_INTERNAL("old class %s seems to have a current subclass %s - are schemas initialised correctly?",
                        name_of(super), name_of(cls));
        register_loaded(super);
        relink_to_superclass(l);
    }
    lay_out_anew(cls);
}

} // namespace

/* ---- internal -------------------------------------------------------------------------------- */

void OM__delete_class(OM_class_t *cls)
{
    OM_schema_t *schema = check_deletable(cls);
    if (OM__class_conversion_hooks.class_deleted)
        OM__class_conversion_hooks.class_deleted(cls->id);
    unlink_from_schema(schema, cls);
    OM__uninitialise_class(cls);
    while (OM_class_link_t *link = cls->superclass_links) {
        unlink_from_superclass(link);
        OM__log_for_write(cls);
        cls->superclass_links = link->next_superclass_link;
        OM_delete_object(link);
    }
    if (OM_class_t *vla = cls->vla_class) {
        OM__log_for_write(cls);
        cls->vla_class = nullptr;
        if (vla != cls)
            delete_record(vla, OM__class_destroy);
    }
    while (OM_attribute_t *a = cls->attributes)
        delete_record(a, OM__attribute_destroy);
    OM__log_for_write(cls);
    cls->variable_attribute = nullptr;

    OM_world_t *w = world();
    const int id = cls->id;
    if (id > 0 && w->class_index && id < w->class_index->number_of_elements && w->class_index->values()[id] == cls) {
        OM__log_for_write(w->class_index);
        w->class_index->values()[id] = nullptr;
        OM__reload_class_indices();
    }
    OM_delete_from_2hash_set(w->class_table, cls);
}

void OM__class_destroy(void *class_record) { OM__delete_class(static_cast<OM_class_t *>(class_record)); }

void OM__delete_attribute(OM_attribute_t *att)
{
    OM_class_t *cls = att->defining_class;
    if (cls)
        OM__uninitialise_class(cls);
    void *holder = cls;
    OM_attribute_t **link = cls ? &cls->attributes : nullptr;
    while (link && *link && *link != att) {
        holder = *link;
        link = &(*link)->next_attribute;
    }
    if (!link || !*link)
        KV_RAISE(580001, "OM__delete_attribute: attribute \"%s\" not in class \"%s\"", name_of(att), name_of(cls));
    OM__log_for_write(holder);
    *link = att->next_attribute;
    OM__log_for_write(att);
    att->next_attribute = nullptr;
    /* A class that was never laid out still has the entry its definition made. */
    OM__enter_in_level_index(cls, att, false);
    if (cls->variable_attribute == att) {
        OM__log_for_write(cls);
        cls->variable_attribute = nullptr;
    }

    OM_world_t *w = world();
    if (OM_lookup_in_2hash_set(w->attribute_table, name_of(att)) != att)
        return;
    if (!OM_delete_from_2hash_set(w->attribute_table, att))
        KV_INTERNAL("attribute &%p not found in attribute table", static_cast<void *>(att));
    if (OM_attribute_t *other = attribute_of_same_name(att))
        OM_insert_into_2hash_set(w->attribute_table, other);
    else
        retire_attribute_id(att->id);
}

void OM__attribute_destroy(void *attribute_record) { OM__delete_attribute(static_cast<OM_attribute_t *>(attribute_record)); }

void OM__class_post_load(void *class_record) { push_loaded(static_cast<OM_class_t *>(class_record)); }

void OM__attribute_post_load(void *attribute_record)
{
    auto *a = static_cast<OM_attribute_t *>(attribute_record);
    OM__log_for_write(a);
    a->offset = -1;
}

void OM__special_class_just_loaded(OM_class_t *cls)
{
    if (cls->level >= 1)
        return;
    if (cls->id == 0 && cls->superclass_links) {
        OM__service(OM__class_conversion_hooks.allocate_class_id, "The conversion module")(cls);
        for (OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link) {
            OM__special_class_just_loaded(l->superclass);
            relink_to_superclass(l);
        }
    }
    if (!(cls->state & OM_class_state_initialised))
        OM__initialise_class_mode(cls, cls->id <= 0);
}

void OM__post_load_classes()
{
    kv::boundary([] {
        for (int i = 0; i < loaded.count; ++i)
            check_loaded_record(loaded.classes[i]);
        for (int i = 0; i < loaded.count; ++i)
            check_loaded_layout(loaded.classes[i]);
        for (int i = 0; i < loaded.count; ++i)
            if (const int64_t size = loaded_object_size(loaded.classes[i]); size > kMaxLoadedObjectSize)
                bad_layout("object size", size);
        for (int i = 0; i < loaded.count; ++i) {
            OM_class_t *cls = loaded.classes[i];
            if (!(cls->properties & OM_class_prop_converting))
                OM__uninitialise_class(cls, false);
        }
        while (loaded.count > 0) {
            OM_class_t *cls = pop_loaded();
            auto *schema = static_cast<OM_schema_t *>(OM__ask_class_schema(cls));
            if (!schema->doing_schema_evolution)
                register_loaded(cls);
            else if (!(cls->properties & OM_class_prop_converting))
                OM__special_class_just_loaded(cls);
        }
    });
}

void OM__forget_loaded_classes()
{
    UNDO_save_bytes(&loaded.count, int(sizeof loaded.count));
    loaded.count = 0;
}

/* ---- exported -------------------------------------------------------------------------------- */

extern "C" {

KV_API void OM_delete_class(int class_id)
{
    kv::boundary([&] { delete_record(valid_class(class_id), OM__class_destroy); });
}

KV_API void OM_delete_attribute(int class_id, int attribute_id)
{
    kv::boundary([&] {
        OM_class_t *cls = OM__class_record_checked(class_id);
        delete_record(om_access::attribute_in_class(cls, attribute_id), OM__attribute_destroy);
    });
}

KV_API void OM_rename_class(int class_id, const char *new_name)
{
    kv::boundary([&] {
        OM_class_t *cls = valid_class(class_id);
        if (!new_name)
            KV_INTERNAL("Assertion failed: new_name != NULL");
        if (std::strlen(new_name) > OM_NAME_MAX)
            KV_RAISE(580017, "Attempt to define a class \"%s\" with too long a name (> %d characters)", new_name,
                     int(OM_NAME_MAX));
        OM_world_t *w = world();
        if (OM_lookup_in_2hash_set(w->class_table, new_name))
            KV_RAISE(580016, "Attempt to create two classes named \"%s\"", new_name);
        if (!OM_delete_from_2hash_set(w->class_table, cls))
            KV_RAISE(580063, "Class %s not found in hash table", name_of(cls));
        OM_string_t *old = cls->name;
        OM_string_t *name = OM__create_unique_string(new_name);
        OM__log_for_write(name);
        ++name->reference_count;
        OM__log_for_write(cls);
        cls->name = name;
        OM__free_string(old);
        OM_insert_into_2hash_set(w->class_table, cls);
    });
}

KV_API void OM_change_class_of_object(void *object, int new_class_id)
{
    kv::boundary([&] {
        auto *o = static_cast<OM_object_t *>(object);
        const int old_id = o->isa;
        OM_class_t *from = OM__class_record_checked(old_id);
        OM_class_t *to = OM__class_record_checked(new_class_id);
        OM__initialise_class(to);
        if (to->variable_attribute)
            KV_RAISE(580068, "Cannot change to class %s with variable attribute", name_of(to));
        if (from->variable_attribute)
            KV_RAISE(580068, "Cannot change from class %s with variable attribute", name_of(from));
        if (from->size != to->size)
            KV_RAISE(580102, "Cannot change between classes %s and %s of different sizes", name_of(from), name_of(to));
        OM__log_for_write(o);
        o->isa = int16_t(new_class_id);
        if ((to->state & OM_class_state_methodic) && OM__services.set_method_descriptor)
            OM__services.set_method_descriptor(o);
        OM__note_object_count(o, old_id, -1);
        OM__note_object_count(o, new_class_id, 1);
    });
}

} // extern "C"
