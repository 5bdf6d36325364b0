/*
 * Typed attribute access, the reference families: pointer (pointer and u_pointer attributes)
 * and tag (tag attributes), and the reference stores through which every write of theirs goes.
 *
 * How it works
 *  - The forms make the frame's checks (class, attribute, type, shape; no limits) and walk the
 *    subscripts as the number families do. Elements are written one at a time through the
 *    family's store with their holder (the object, or the array that holds the element), also
 *    when a variable dimension had to be grown or cut first: the arrays' adjustment releases the
 *    references it drops and leaves zero elements, which the store then fills.
 *  - The pointer store keeps three kinds of bookkeeping: a subobject attribute refers only to
 *    subobjects (580142 otherwise) and makes the holder their owner; a two-way attribute has a
 *    back-pointer from the referencer to the referenced object's tag; a stub that loses its slot
 *    loses the slot's stub reference. The tag store does the same for two-way tags and, with
 *    checking on, tests the referenced object's class against the attribute's pointer classes.
 *  - A store resolves and checks its new value (class, subobject property, stub, the tag that
 *    will be back-referenced) before it releases the old value, so a refused store leaves the
 *    slot and every back-pointer as they were.
 *  - The world's tombstone object and its tag stand for a deleted object: they are never
 *    resolved, class-checked or back-referenced.
 *  - The referencer of a back-pointer is the holder, or the owner of the array when the holder
 *    is a pointer array (pointer family) or a tag array (tag family).
 *
 * The module keeps no state of its own.
 */
#include "objects/access/om_access_internal.h"
#include "objects/core/om_vla_internal.h"
#include "objects/core/bpm_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/core/om_stub_internal.h"

#include <torvo/mach.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>

#include <cstdarg>
#include <cstring>

using namespace om_access;

namespace {

enum class Family { Pointer, Tag };

/* ---- small pieces ---------------------------------------------------------------------------- */

OM_class_t *class_of(const void *object) { return OM__class_record(static_cast<const OM_object_t *>(object)->isa); }

bool derives(const void *object, int class_id)
{
    if (!object || class_id <= 0)
        return false;
    const OM_class_t *cls = class_of(object);
    return cls && OM__derives_from(cls, class_id);
}

bool is_stub(const void *object)
{
    return object && OM_stub_c > 0 && static_cast<const OM_object_t *>(object)->isa == OM_stub_c &&
           OM__is_stub_address(object);
}

void *tombstone() { return OM_world ? static_cast<void *>(OM_world->tombstone) : nullptr; }
TAG_t tombstone_tag() { return OM_world ? OM_world->tombstone_tag : 0; }

void *read_pointer(const char *p)
{
    void *v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

TAG_t read_tag(const char *p)
{
    TAG_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/* The referencer of a two-way reference held by the holder. */
void *referencer_of(void *holder, int array_class)
{
    if (array_class > 0 && derives(holder, array_class))
        return static_cast<OM_pointer_vla_t *>(holder)->reference_vla_owner;
    return holder;
}

/* Writes a reference into its slot, the holder logged first. */
template <class T>
void write_slot(void *holder, char *slot, T value)
{
    log_holder(holder);
    std::memcpy(slot, &value, sizeof value);
}

void delete_stub_reference(void *stub, void *holder, int offset)
{
    OM__service(OM__services.delete_stub_reference_from, "Stub references")(stub, holder, offset);
}

/* A tag's object: the tag table's entry directly, or checked with checking on. */
void *object_of_tag(TAG_t tag)
{
    return MACH__checking_level > 0 ? TAG_ask_pointer_of_tag(tag) : TAG__ask_pointer_inline(tag);
}

/* A tag that resolves to no object is allowed only for a data manager of a database. */
void require_database(TAG_t tag, const char *which, const OM_attribute_t *att, const void *holder)
{
    if (TAG_ask_location_of_dm(TAG_ask_dm_of_tag(tag)) != TAG_LOCATION_DATABASE)
        KV_INTERNAL("%s tag value %u for attribute \"%s\" in object &%p resolves to NULL", which, tag, name_of(att),
                    holder);
}

/* 580001 without the newline (tag family, pointer replace). */
[[noreturn]] void not_in_class_plain(const OM_class_t *cls, int attribute_id)
{
    KV_RAISE(580001, "Attribute \"%s\" not in class \"%s\"", OM__attribute_name(attribute_id),
             cls && cls->name ? cls->name->chars() : "");
}

/* ---- the stores ------------------------------------------------------------------------------ */

void pointer_store(OM_attribute_t *att, void *holder, int offset, void *value)
{
    char *slot = static_cast<char *>(holder) + offset;
    void *old = read_pointer(slot);
    const bool subobject = (att->properties & OM_prop_subobject) != 0;
    if (old == value && (!value || !subobject))
        return;
    if (att->type == OM_type_u_pointer) {
        write_slot(holder, slot, value);
        return;
    }
    const bool two_way = (att->properties & OM_prop_two_way) != 0;
    void *referencer = two_way ? referencer_of(holder, OM_pointer_vla_c) : holder;

    /* The new value first: nothing is changed until it passed. */
    TAG_t new_tag = 0;
    if (value) {
        if (subobject != derives(value, OM_subobject_c))
            KV_RAISE(580142, "Attribute \"%s\" in \"%s\" &%p can not refer \"%s\" &%p", name_of(att),
                     OM__class_name(class_of(holder)), holder, OM__class_name(class_of(value)), value);
        if (is_stub(value))
            KV_INTERNAL("creating ref to stub");
        if (two_way && value != tombstone())
            new_tag = OM_ask_object_tag(value);
        if (subobject) {
            auto *s = static_cast<OM_subobject_head_t *>(value);
            OM__log_for_write(s);
            s->subobject_owner = static_cast<OM_object_t *>(holder);
        }
    }
    /* The old value is released (never deleted, even a subobject). */
    if (old) {
        if (two_way && old != tombstone())
            BPM__remove(referencer, OM_ask_object_tag(old), att);
        if (is_stub(old))
            delete_stub_reference(old, holder, offset);
    }
    if (new_tag)
        BPM__add(referencer, new_tag, att);
    write_slot(holder, slot, value);
}

/* The tag class check: the object of the tag must be of a class the attribute allows. */
void check_tag_class(const OM_attribute_t *att, const void *holder, TAG_t tag, const void *object)
{
    const OM_pointer_vla_t *classes = att->pointer_classes;
    if (!object || !classes || classes->number_of_elements == 0)
        return;
    auto fits = [&](const OM_class_t *cls) {
        for (int i = 0; i < classes->number_of_elements; ++i) {
            const auto *allowed = static_cast<const OM_class_t *>(const_cast<OM_pointer_vla_t *>(classes)->values()[i]);
            if (allowed && OM__derives_from(cls, allowed->id))
                return true;
        }
        return false;
    };
    const OM_class_t *tried = class_of(object);
    if (tried && fits(tried))
        return;
    if (is_stub(object)) {
        /* A stub stands for an object of another file: its object's class is tried. */
        const int object_class = static_cast<const OM_stub_t *>(object)->object_class;
        if (object_class == -1)
            return;
        tried = OM__class_record(object_class);
        if (tried && fits(tried))
            return;
    }
    KV_INTERNAL("Setting tag attribute \"%s\" of object &%p of class \"%s\" to tag (%u) of invalid class \"%s\"",
                name_of(att), holder, OM__class_name(class_of(holder)), tag, tried ? OM__class_name(tried) : "");
}

/* Whether a tag attribute is two-way, and the referencer its back-pointers name. */
struct TagReferencer {
    bool two_way;
    void *referencer;
};
TagReferencer tag_referencer(const OM_attribute_t *att, void *holder)
{
    const bool two_way = (att->properties & OM_prop_two_way) != 0;
    return TagReferencer{two_way, two_way ? referencer_of(holder, OM_tag_vla_c) : holder};
}

/* Releases a slot's old tag whose object is present: its back-pointer, and the slot's stub
   reference when the object is a stub. */
void release_tag(const TagReferencer &r, OM_attribute_t *att, void *holder, int offset, TAG_t old, void *object)
{
    if (r.two_way)
        BPM__remove(r.referencer, old, att);
    if (is_stub(object))
        delete_stub_reference(object, holder, offset);
}

void tag_store(OM_attribute_t *att, void *holder, int offset, TAG_t value)
{
    char *slot = static_cast<char *>(holder) + offset;
    const TAG_t old = read_tag(slot);
    if (old == value)
        return;
    const TagReferencer r = tag_referencer(att, holder);
    const TAG_t ts = tombstone_tag();

    /* The new value first: class, resolution and stub, before anything changes. */
    bool add = false;
    if (value != 0 && value != ts) {
        void *object = object_of_tag(value);
        if (MACH__checking_level > 0)
            check_tag_class(att, holder, value, object);
        if (!object)
            require_database(value, "new", att, holder);
        else if (is_stub(object))
            KV_INTERNAL("creating ref to stub");
        else
            add = r.two_way;
    }
    if (old != 0 && old != ts) {
        void *object = object_of_tag(old);
        if (!object)
            require_database(old, "old", att, holder);
        else
            release_tag(r, att, holder, offset, old, object);
    }
    if (add)
        BPM__add(r.referencer, value, att);
    write_slot(holder, slot, value);
}

/* The store of a tag whose object is present only as a stub: the slot gets a stub reference
   with the given version (and no save history). The new tag is resolved before the old value is
   released; a tag that names nothing at all is refused. */
void unloaded_tag_store(OM_attribute_t *att, void *holder, int offset, TAG_t value, int version)
{
    char *slot = static_cast<char *>(holder) + offset;
    const TAG_t old = read_tag(slot);
    if (old == value)
        return;
    const TagReferencer r = tag_referencer(att, holder);
    void *stub = nullptr;
    if (value != 0) {
        void *object = TAG_allocated_tag(value) ? object_of_tag(value) : nullptr;
        if (!object)
            KV_RAISE(580101, "Tag %u resolves to neither an object nor a stub", value);
        if (!is_stub(object))
            KV_INTERNAL("set_unloaded_tag called with loaded object %u", value);
        stub = object;
    }
    /* The tombstone tag never has a back-pointer to release. */
    if (old != 0 && old != tombstone_tag()) {
        if (void *object = object_of_tag(old))
            release_tag(r, att, holder, offset, old, object);
    }
    if (stub) {
        OM__create_stub_reference(holder, offset, static_cast<OM_stub_t *>(stub), version, att, nullptr);
        if (r.two_way)
            BPM__add(r.referencer, value, att);
    }
    write_slot(holder, slot, value);
}

/* ---- the forms ------------------------------------------------------------------------------- */

struct Checked {
    OM_class_t *cls;
    OM_attribute_t *att;
};

bool accepts(Family f, int type)
{
    return f == Family::Pointer ? type == OM_type_pointer || type == OM_type_u_pointer : type == OM_type_tag;
}

/* Class, attribute and type, as every form but replace checks them. */
Checked check(Family f, const void *object, int attribute_id)
{
    OM_class_t *cls = object_class(object);
    OM_attribute_t *att = lookup(cls, attribute_id);
    if (!att) {
        if (f == Family::Pointer)
            not_in_class(cls, attribute_id);
        not_in_class_plain(cls, attribute_id);
    }
    if (!accepts(f, att->type)) {
        if (f == Family::Pointer)
            KV_RAISE(580005, "Attribute \"%s\" is not of pointer type", name_of(att));
        KV_RAISE(580007, "Attribute \"%s\" is not of tag type", name_of(att));
    }
    return Checked{cls, att};
}

void require_simple(const OM_attribute_t *att)
{
    if (n_dims(att) != 0)
        KV_RAISE(580056, "Attribute \"%s\" is not simple", name_of(att));
}

void require_single(const OM_attribute_t *att)
{
    if (n_dims(att) != 1)
        KV_RAISE(580056, "Attribute \"%s\" is not single dimensional", name_of(att));
}

template <Family F>
using Value = std::conditional_t<F == Family::Pointer, void *, TAG_t>;

template <Family F>
Value<F> read_value(const char *p)
{
    if constexpr (F == Family::Pointer)
        return read_pointer(p);
    else
        return read_tag(p);
}

template <Family F>
void store(OM_attribute_t *att, void *holder, const char *address, Value<F> v)
{
    const int offset = int(address - static_cast<const char *>(holder));
    if constexpr (F == Family::Pointer)
        pointer_store(att, holder, offset, v);
    else
        tag_store(att, holder, offset, v);
}

/* The address of element i of an array of the attribute's element type. */
char *element_of(void *vla, const OM_attribute_t *att, int64_t i)
{
    return static_cast<char *>(vla) + class_of(vla)->size + i * att->size;
}

template <Family F>
Value<F> ask(const void *object, int attribute_id)
{
    const Checked c = check(F, object, attribute_id);
    require_simple(c.att);
    return read_value<F>(static_cast<const char *>(object) + c.att->offset);
}

template <Family F>
Value<F> ask_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    const Checked c = check(F, object, attribute_id);
    if (n_subscripts != n_dims(c.att))
        bad_subscript_count(c.att, n_subscripts);
    const Place p = walk(const_cast<void *>(object), c.att, n_subscripts, subscripts);
    return read_value<F>(p.address);
}

const char *const kAskRange[] = {"OM_ask_pointers", "OM_ask_tags"};
const char *const kSetRange[] = {"OM_set_pointers", "OM_set_tags"};

template <Family F>
void ask_range(const void *object, int attribute_id, int start, int number, Value<F> *values)
{
    const Checked c = check(F, object, attribute_id);
    require_single(c.att);
    const Span r = span_at(const_cast<char *>(static_cast<const char *>(object)) + c.att->offset, c.att, 0);
    if (!in_range(start, number, r.length))
        bad_range(kAskRange[int(F)], start, number, r.length);
    for (int i = 0; i < number; ++i)
        values[i] = read_value<F>(r.values + int64_t(r.stride) * (int64_t(start) + i));
}

template <Family F>
Value<F> set(void *object, int attribute_id, Value<F> value)
{
    const Checked c = check(F, object, attribute_id);
    require_simple(c.att);
    store<F>(c.att, object, static_cast<char *>(object) + c.att->offset, value);
    return value;
}

template <Family F>
Value<F> set_elem(void *object, int attribute_id, Value<F> value, int n_subscripts, const int *subscripts)
{
    const Checked c = check(F, object, attribute_id);
    OM_attribute_t *att = c.att;
    if (n_subscripts != n_dims(att))
        bad_subscript_count(att, n_subscripts);
    if (n_subscripts == 0) {
        /* A simple attribute: set as the simple form does. */
        store<F>(att, object, static_cast<char *>(object) + att->offset, value);
        return value;
    }
    const LastElement e = last_element(object, att, n_subscripts, subscripts);
    if (!e.variable) {
        store<F>(att, e.slot.holder, e.address, value);
        return value;
    }
    void *vla = e.array.vla;
    if (e.index < 0 || e.index >= e.array.length) {
        /* Appends one zero element at the length; any other subscript is refused (580055). */
        OM__check_adjust_args(vla, e.index, 0, 1);
        void *grown = OM__adjust_vla(att, OM__class_for_vla(att), vla, e.index, 0, 1);
        if (grown != vla)
            OM__set_vla_pointer(e.slot.holder, e.slot.address, grown);
        vla = grown;
    }
    store<F>(att, vla, element_of(vla, att, e.index), value);
    return value;
}

template <Family F>
void set_range(void *object, int attribute_id, int start, int number, const Value<F> *values)
{
    const Checked c = check(F, object, attribute_id);
    OM_attribute_t *att = c.att;
    require_single(att);
    char *slot = static_cast<char *>(object) + att->offset;
    const Span r = span_at(slot, att, 0);
    if (!r.variable) {
        if (!in_range(start, number, r.length))
            bad_range(kSetRange[int(F)], start, number, r.length);
        for (int i = 0; i < number; ++i)
            store<F>(att, object, r.values + int64_t(r.stride) * (int64_t(start) + i), values[i]);
        return;
    }
    void *vla = r.vla;
    const int64_t n = r.length, end = int64_t(start) + number;
    if (start < 0)
        OM__check_adjust_args(vla, start, 0, number > 0 ? number : 0);
    bool adjust;
    int n_delete;
    if constexpr (F == Family::Pointer) {
        /* Elements inside the array are overwritten; a range past the end replaces the tail. */
        adjust = end > n;
        n_delete = int(n - start);
    } else {
        /* The replaced elements (or the tail from start) are dropped and zero ones put in. */
        adjust = true;
        n_delete = end <= n ? number : int(n - start);
    }
    if (adjust) {
        void *v = OM__adjust_vla(att, OM__class_for_vla(att), vla, start, n_delete, number);
        if (v != vla)
            OM__set_vla_pointer(object, slot, v);
        vla = v;
    }
    for (int i = 0; i < number; ++i)
        store<F>(att, vla, element_of(vla, att, int64_t(start) + i), values[i]);
}

template <Family F>
void replace_elems(void *object, int attribute_id, int start, int n_delete, int n_add, const Value<F> *values,
                   int n_subscripts, const int *subscripts)
{
    OM_class_t *cls = object_class(object);
    OM_attribute_t *att = lookup(cls, attribute_id);
    if (!att)
        not_in_class_plain(cls, attribute_id);
    if (n_subscripts != n_dims(att) - 1)
        bad_subscript_count(att, n_subscripts);
    if (!accepts(F, att->type))
        KV_RAISE(580069, "Incorrect replace routine called for attribute \"%s\"", name_of(att));
    const Place p = walk(object, att, n_subscripts, subscripts);
    if (dims_of(att)[n_subscripts] >= 0)
        KV_RAISE(580018, "Dimension %d of attribute \"%s\" is not variable length", n_subscripts, name_of(att));
    const Entered e = enter_array(p.address, att, strides_of(att)[n_subscripts]);
    void *vla = OM__adjust_vla(att, OM__class_for_vla(att), e.vla, start, n_delete, n_add);
    if (vla != e.vla)
        OM__set_vla_pointer(p.holder, p.address, vla);
    if (!vla)
        return;
    for (int i = 0; i < n_add; ++i)
        store<F>(att, vla, element_of(vla, att, int64_t(start) + i), values[i]);
}

} // namespace

extern "C" {

/* ---- reference stores ------------------------------------------------------------------------ */

KV_API void OM__set_pointer_value(OM_attribute_s *attribute, void *holder, int offset, void *value)
{
    kv::boundary([&] { pointer_store(attribute, holder, offset, value); });
}

KV_API void OM__set_tag_value(OM_attribute_s *attribute, void *holder, int offset, TAG_t value)
{
    kv::boundary([&] { tag_store(attribute, holder, offset, value); });
}

KV_API void OM__set_reference_value(void *holder, int offset, OM_attribute_s *att, void *object)
{
    kv::boundary([&] {
        char *slot = static_cast<char *>(holder) + offset;
        const bool tag = att->type == OM_type_tag;
        const bool two_way = (att->properties & OM_prop_two_way) != 0;
        void *referencer = two_way ? referencer_of(holder, OM_reference_vla_c) : holder;
        if (tag) {
            const TAG_t value = !object ? 0 : object == tombstone() ? tombstone_tag() : OM_ask_object_tag(object);
            const TAG_t old = read_tag(slot);
            if (old == value)
                return;
            if (two_way && old != 0 && old != tombstone_tag())
                BPM__remove(referencer, old, att);
            write_slot(holder, slot, value);
            if (two_way && value != 0 && value != tombstone_tag())
                BPM__add(referencer, value, att);
            return;
        }
        void *old = read_pointer(slot);
        if (old == object)
            return;
        if (two_way && old && old != tombstone())
            BPM__remove(referencer, OM_ask_object_tag(old), att);
        write_slot(holder, slot, object);
        if (two_way && object && object != tombstone())
            BPM__add(referencer, OM_ask_object_tag(object), att);
    });
}

/* ---- pointer family -------------------------------------------------------------------------- */

KV_API void *OM_ask_pointer(const void *object, int attribute_id)
{
    return kv::boundary([&] { return ask<Family::Pointer>(object, attribute_id); });
}

KV_API void *OM_ask_pointer_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    return kv::boundary([&] { return ask_elem<Family::Pointer>(object, attribute_id, n_subscripts, subscripts); });
}

KV_API void *OM_vask_pointer_elem(const void *object, int attribute_id, int n_subscripts, ...)
{
    kv::boundary([&] { check_subscript_count(n_subscripts); });
    KV_READ_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_pointer_elem(object, attribute_id, n_subscripts, s.values);
}

KV_API void OM_ask_pointers(const void *object, int attribute_id, int start, int number, void **values)
{
    kv::boundary([&] { ask_range<Family::Pointer>(object, attribute_id, start, number, values); });
}

KV_API void *OM_set_pointer(void *object, int attribute_id, void *value)
{
    return kv::boundary([&] { return set<Family::Pointer>(object, attribute_id, value); });
}

KV_API void *OM_set_pointer_elem(void *object, int attribute_id, void *value, int n_subscripts, const int *subscripts)
{
    return kv::boundary(
        [&] { return set_elem<Family::Pointer>(object, attribute_id, value, n_subscripts, subscripts); });
}

KV_API void *OM_vset_pointer_elem(void *object, int attribute_id, void *value, int n_subscripts, ...)
{
    kv::boundary([&] { check_subscript_count(n_subscripts); });
    KV_READ_SUBSCRIPTS(s, n_subscripts);
    return OM_set_pointer_elem(object, attribute_id, value, n_subscripts, s.values);
}

KV_API void OM_set_pointers(void *object, int attribute_id, int start, int number, void *const *values)
{
    kv::boundary([&] { set_range<Family::Pointer>(object, attribute_id, start, number, values); });
}

KV_API void OM_replace_pointer_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                     void *const *values, int n_subscripts, const int *subscripts)
{
    kv::boundary([&] {
        replace_elems<Family::Pointer>(object, attribute_id, start, n_delete, n_add, values, n_subscripts,
                                       subscripts);
    });
}

KV_API void OM_vreplace_pointer_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                      void *const *values, int n_subscripts, ...)
{
    kv::boundary([&] { check_subscript_count(n_subscripts); });
    KV_READ_SUBSCRIPTS(s, n_subscripts);
    OM_replace_pointer_elems(object, attribute_id, start, n_delete, n_add, values, n_subscripts, s.values);
}

/* ---- tag family ------------------------------------------------------------------------------ */

KV_API TAG_t OM_ask_tag(const void *object, int attribute_id)
{
    return kv::boundary([&] { return ask<Family::Tag>(object, attribute_id); });
}

KV_API TAG_t OM_ask_tag_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    return kv::boundary([&] { return ask_elem<Family::Tag>(object, attribute_id, n_subscripts, subscripts); });
}

KV_API TAG_t OM_vask_tag_elem(const void *object, int attribute_id, int n_subscripts, ...)
{
    kv::boundary([&] { check_subscript_count(n_subscripts); });
    KV_READ_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_tag_elem(object, attribute_id, n_subscripts, s.values);
}

KV_API void OM_ask_tags(const void *object, int attribute_id, int start, int number, TAG_t *values)
{
    kv::boundary([&] { ask_range<Family::Tag>(object, attribute_id, start, number, values); });
}

KV_API TAG_t OM_set_tag(void *object, int attribute_id, TAG_t value)
{
    return kv::boundary([&] { return set<Family::Tag>(object, attribute_id, value); });
}

KV_API TAG_t OM_set_unloaded_tag(void *object, int attribute_id, TAG_t value, int version)
{
    return kv::boundary([&] {
        const Checked c = check(Family::Tag, object, attribute_id);
        require_simple(c.att);
        unloaded_tag_store(c.att, object, c.att->offset, value, version);
        return value;
    });
}

KV_API void OM__set_unloaded_tag_value(OM_attribute_s *attribute, void *holder, int offset, TAG_t value, int version)
{
    kv::boundary([&] { unloaded_tag_store(attribute, holder, offset, value, version); });
}

KV_API TAG_t OM_set_tag_elem(void *object, int attribute_id, TAG_t value, int n_subscripts, const int *subscripts)
{
    return kv::boundary([&] { return set_elem<Family::Tag>(object, attribute_id, value, n_subscripts, subscripts); });
}

KV_API TAG_t OM_vset_tag_elem(void *object, int attribute_id, TAG_t value, int n_subscripts, ...)
{
    kv::boundary([&] { check_subscript_count(n_subscripts); });
    KV_READ_SUBSCRIPTS(s, n_subscripts);
    return OM_set_tag_elem(object, attribute_id, value, n_subscripts, s.values);
}

KV_API void OM_set_tags(void *object, int attribute_id, int start, int number, const TAG_t *values)
{
    kv::boundary([&] { set_range<Family::Tag>(object, attribute_id, start, number, values); });
}

KV_API void OM_replace_tag_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                 const TAG_t *values, int n_subscripts, const int *subscripts)
{
    kv::boundary([&] {
        replace_elems<Family::Tag>(object, attribute_id, start, n_delete, n_add, values, n_subscripts, subscripts);
    });
}

KV_API void OM_vreplace_tag_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                  const TAG_t *values, int n_subscripts, ...)
{
    kv::boundary([&] { check_subscript_count(n_subscripts); });
    KV_READ_SUBSCRIPTS(s, n_subscripts);
    OM_replace_tag_elems(object, attribute_id, start, n_delete, n_add, values, n_subscripts, s.values);
}

} // extern "C"
