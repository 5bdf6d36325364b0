/*
 * Objects: creation, deletion with everything an object owns, object ids, tags, versions,
 * owners and the world's tombstone.
 *
 * How it works
 *  - Creation takes the class's size from object memory, sets isa, zeroes the rest of the object
 *    and counts it in the world's object counts (a class not yet laid out is laid out first).
 *  - Deletion works from a list of {object, reference properties} entries that grows while it is
 *    walked: the object first, then every owned array and string (reference property Deref) and
 *    every subobject (SubObject) that a listed object holds and owns (a subobject whose
 *    subobject_owner is another object, as a shallow copy's shared ones, is left alone), found
 *    through the class's precomputed reference-slot tables, so the walk needs no recursion
 *    however deep ownership goes. The list lives on the stack up to 128 entries and beyond that in storage-manager
 *    memory, doubled as it fills. Deletion runs in three passes: the whole list is gathered and
 *    checked (an object already freed, or one reached twice through two owning slots, stops the
 *    deletion with nothing changed); then each listed object is told to the predeletion hook,
 *    uncounted, and its back-pointers and stub references are removed; last, every listed object
 *    is freed (strings through the shared-string release).
 *  - An object deleted or unloaded leaves the names and waits of root object groups: deletion
 *    through its destroy method when that reaches its group, else directly, and its names in
 *    the other groups once its methods ran; unloading before its unload method
 *    (om_rog_internal.h). The subobjects and arrays freed with it leave the
 *    groups' waits and names once the list is gathered (a deletion without methods takes the
 *    object itself along); nothing is looked at while no group has a waiter or a name.
 *  - Object ids come from the root object's next_object_id, an unsigned counter kept in an int
 *    attribute. A tagged object without a tag keeps its id in its tag slot; once tagged, the id
 *    is the tag's sub-file id.
 *  - Versions copy the root object's save count; the major version is also the tag's version.
 *
 * Process state (the predeletion hook and the large-id setting) sits in one struct.
 */
#include "objects/core/om_object_internal.h"

#include "objects/core/om_vla_internal.h"
#include "objects/core/om_rog_internal.h"
#include "objects/core/om_stub_internal.h"
#include "objects/core/tag_internal.h"

#include <torvo/mach.h>
#include <torvo/om_meta.h>
#include <torvo/om_method.h>
#include <torvo/sm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace {

struct ObjectState {
    OM_predeletion_fn_t predeletion = nullptr;
    void *predeletion_data = nullptr;
    int large_ids = -1; /* -1 not read yet, else whether OM_ALLOW_LARGE_OBJECT_IDS is set */
};
ObjectState state;

OM_object_t *header(const void *object) { return static_cast<OM_object_t *>(const_cast<void *>(object)); }

OM_class_t *class_of(const void *object) { return OM__class_record(header(object)->isa); }

bool derives(const void *object, int class_id)
{
    return class_id > 0 && OM__derives_from(class_of(object), class_id);
}

bool is_tagged(const void *object) { return derives(object, OM_tagged_object_c); }
bool is_methodic(const void *object) { return derives(object, OM_methodic_object_c); }

OM_tagged_head_t *tagged(const void *object) { return static_cast<OM_tagged_head_t *>(const_cast<void *>(object)); }

OM_versioned_head_t *versioned(const void *object)
{
    return static_cast<OM_versioned_head_t *>(const_cast<void *>(object));
}

bool allow_large_ids()
{
    if (state.large_ids < 0)
        state.large_ids = std::getenv("OM_ALLOW_LARGE_OBJECT_IDS") ? 1 : 0;
    return state.large_ids == 1;
}

/* The tag word of a tagged object as it stands (0 for other objects). */
uint32_t tag_word(const void *object) { return object && is_tagged(object) ? tagged(object)->tag : 0; }

TAG_t tombstone_tag() { return OM_world ? OM_world->tombstone_tag : 0; }

/* ---- deletion -------------------------------------------------------------------------------- */

struct Entry {
    void *object;
    int properties;
    void *holder; /* the object whose slot held it, or null */
    int offset;   /* the slot's byte offset in the holder */
};

constexpr int kStackEntries = 128;

/* The deletion work list: kStackEntries entries inside the deleting call, then storage-manager
   memory doubled as it fills. */
class WorkList {
public:
    WorkList() = default;
    WorkList(const WorkList &) = delete;
    WorkList &operator=(const WorkList &) = delete;
    ~WorkList()
    {
        if (entries_ != local_)
            SM_free(entries_);
        delete seen_;
    }

    int size() const { return n_; }
    Entry &operator[](int i) { return entries_[i]; }

    /* Adds an entry; false when the object is listed already (strings excepted: one shared
       string may be held by many slots, each holding its own reference). */
    bool push(const Entry &e, bool shared_string)
    {
        if (!shared_string && listed(e.object))
            return false;
        if (n_ == capacity_) {
            int grown = capacity_ * 2;
            auto *bigger = static_cast<Entry *>(SM_alloc(int(sizeof(Entry)) * grown));
            std::memcpy(bigger, entries_, sizeof(Entry) * size_t(n_));
            if (entries_ != local_)
                SM_free(entries_);
            entries_ = bigger;
            capacity_ = grown;
        }
        entries_[n_++] = e;
        if (!shared_string && seen_)
            seen_->insert(e.object);
        return true;
    }

private:
    Entry local_[kStackEntries];
    Entry *entries_ = local_;
    int n_ = 0;
    int capacity_ = kStackEntries;
    std::unordered_set<const void *> *seen_ = nullptr;

    bool listed(const void *object)
    {
        if (n_ <= kStackEntries) {
            for (int i = 0; i < n_; ++i)
                if (entries_[i].object == object)
                    return true;
            return false;
        }
        if (!seen_) {
            seen_ = new std::unordered_set<const void *>();
            for (int i = 0; i < n_; ++i)
                seen_->insert(entries_[i].object);
        }
        return seen_->count(object) != 0;
    }
};

bool is_string(const void *object) { return OM_string_c > 0 && header(object)->isa == OM_string_c; }

[[noreturn]] void already_deleted(const void *object, const void *top)
{
    KV_INTERNAL("&%p is already deleted, top &%p (tag %u)", object, top, tag_word(top));
}

/* The class of a listed object, refusing one already freed. */
OM_class_t *listed_class(const void *object, const void *top)
{
    int isa = header(object)->isa;
    if (isa == OM_not_in_use) {
        if (MACH__checking_level > 0)
            KV_RAISE(580039, "Bad class id %d", isa);
        already_deleted(object, top);
    }
    OM_class_t *cls = OM__class_record(isa);
    if (!cls)
        KV_RAISE(580039, "Bad class id %d", isa);
    return cls;
}

int length_of_table(const OM_class_t *cls)
{
    return cls->pointer_offsets ? cls->pointer_offsets->number_of_elements : 0;
}

int variable_type(const OM_class_t *cls) { return cls->variable_attribute ? cls->variable_attribute->type : -1; }

void *&pointer_slot(void *object, int offset) { return *reinterpret_cast<void **>(static_cast<char *>(object) + offset); }
uint32_t &tag_slot(void *object, int offset) { return *reinterpret_cast<uint32_t *>(static_cast<char *>(object) + offset); }

/* The elements of a pointer or tag array (the fixed part from its class). */
char *elements_of(void *vla, const OM_class_t *cls) { return static_cast<char *>(vla) + cls->size; }
int count_of(const void *vla) { return static_cast<const OM_int_vla_t *>(vla)->number_of_elements; }

/* Whether the object in a subobject slot of holder belongs to it: its owner is the holder (or
   none), or, for an element of a reference array, the array's owner. A subobject whose owner is
   another object (a shallow copy shares its source's subobjects) is left to its owner. */
bool owned_by(const void *object, const void *holder)
{
    if (!derives(object, OM_subobject_c))
        return true;
    const void *owner = static_cast<const OM_subobject_head_t *>(object)->subobject_owner;
    if (!owner || owner == holder)
        return true;
    return derives(holder, OM_reference_vla_c) &&
           owner == static_cast<const OM_pointer_vla_t *>(holder)->reference_vla_owner;
}

/* Pass 1: the objects a listed object owns. */
void gather(WorkList &list, int i, const void *top)
{
    Entry e = list[i];
    if (is_string(e.object))
        return;
    OM_class_t *cls = listed_class(e.object, top);
    auto add = [&](void *object, int properties, void *holder, int offset) {
        if (!list.push(Entry{object, properties, holder, offset}, is_string(object)))
            already_deleted(object, top);
    };
    if (!cls->variable_attribute) {
        const int n = length_of_table(cls);
        for (int k = 0; k < n; ++k) {
            int offset = cls->pointer_offsets->values()[k];
            int q = cls->pointer_properties->values()[k];
            if (offset <= 0)
                continue;
            void *p = pointer_slot(e.object, offset);
            if (!p)
                continue;
            if (q & OM_prop_deref)
                add(p, q, e.object, offset);
            else if ((q & OM_prop_subobject) && owned_by(p, e.object))
                add(p, 0, e.object, offset);
        }
        return;
    }
    const int type = variable_type(cls);
    if (type == OM_type_class) {
        if (header(e.object)->isa != OM_attribute_data_c)
            KV_INTERNAL("class type attribute found!");
        return;
    }
    const bool owns_pointers = type == OM_type_pointer && (e.properties & OM_prop_subobject);
    if (!owns_pointers && type != OM_type_utf8_string)
        return;
    char *values = elements_of(e.object, cls);
    for (int k = 0; k < count_of(e.object); ++k) {
        void *p = reinterpret_cast<void **>(values)[k];
        if (p && (!owns_pointers || owned_by(p, e.object)))
            add(p, 0, e.object, cls->size + k * int(sizeof(void *)));
    }
}

void remove_back_reference(void *referencer, TAG_t referenced, void *holder, int offset)
{
    if (!OM__services.remove_back_reference || !referencer)
        return;
    OM_attribute_t *att = holder ? OM__attribute_for_offset(holder, offset) : nullptr;
    OM__services.remove_back_reference(referencer, referenced, att);
}

void delete_stub_reference(void *stub, void *object, int offset)
{
    OM__service(OM__services.delete_stub_reference_from, "Stub references")(stub, object, offset);
}

/* A tag held in a slot of a deleted object (the referencer named for back-pointers). */
void release_tag(void *object, int offset, TAG_t tag, int q, bool d, void *referencer, const void *top)
{
    if (!d && (q & OM_prop_two_way) && tag != tombstone_tag())
        remove_back_reference(referencer, tag, object, offset);
    if ((header(object)->om_flags & OM_stub_tag_flag) && tag != tombstone_tag() && TAG_allocated_tag(tag) &&
        !OM_is_tag_loaded(tag)) {
        void *stub = TAG_ask_pointer_of_tag(tag);
        if (!stub) {
            OM__print(OM_print_object_in_full, top);
            KV_INTERNAL("tag %u resolves to NULL", tag);
        }
        delete_stub_reference(stub, object, offset);
    }
}

bool is_chunk_stub(const void *object) { return (header(object)->om_flags & OM_stub_flag) && header(object)->isa == OM_stub_c; }

/* A pointer held in a slot of a deleted object that it does not own. */
void release_pointer(void *object, int offset, void *p, int q, bool d, void *referencer)
{
    if (!d && (q & OM_prop_two_way) && p != OM_world->tombstone)
        remove_back_reference(referencer, OM_ask_object_tag_noalloc(p), object, offset);
    if (is_chunk_stub(p) && header(object)->isa != OM_stub_c)
        delete_stub_reference(p, object, offset);
}

void mark_disconnected(void *object)
{
    OM__log_for_write(object);
    header(object)->om_flags |= OM_disconnected_flag;
}

/* Pass 2: the hook, the counts, back-pointers and stub references of one listed object. */
void treat(const Entry &e, bool d, const void *top)
{
    if (state.predeletion)
        state.predeletion(e.object, state.predeletion_data);
    if (is_string(e.object))
        return;
    OM_class_t *cls = listed_class(e.object, top);
    OM__note_object_count(e.object, header(e.object)->isa, -1);
    if (!cls->variable_attribute) {
        const int n = length_of_table(cls);
        for (int k = 0; k < n; ++k) {
            int offset = cls->pointer_offsets->values()[k];
            int q = cls->pointer_properties->values()[k];
            if (offset < 0) {
                TAG_t tag = tag_slot(e.object, -offset);
                if (tag)
                    release_tag(e.object, -offset, tag, q, d, e.object, top);
                continue;
            }
            void *p = pointer_slot(e.object, offset);
            if (!p || (q & OM_prop_deref))
                continue;
            if (q & OM_prop_subobject) {
                if (d && owned_by(p, e.object))
                    mark_disconnected(p);
                continue;
            }
            release_pointer(e.object, offset, p, q, d, e.object);
        }
        return;
    }
    const int type = variable_type(cls);
    const int p = e.properties;
    const uint16_t flags = header(e.object)->om_flags;
    void *owner = nullptr;
    if (OM_reference_vla_c > 0 && OM__derives_from(cls, OM_reference_vla_c))
        owner = static_cast<OM_pointer_vla_t *>(e.object)->reference_vla_owner;
    char *values = elements_of(e.object, cls);
    if (type == OM_type_pointer &&
        ((p & OM_prop_subobject) || (!d && (p & OM_prop_two_way)) || (flags & OM_stub_pointer_flag))) {
        for (int k = 0; k < count_of(e.object); ++k) {
            void *x = reinterpret_cast<void **>(values)[k];
            if (!x)
                continue;
            const int offset = cls->size + k * int(sizeof(void *));
            if (p & OM_prop_subobject) {
                if (d && owned_by(x, e.object))
                    mark_disconnected(x);
                continue;
            }
            /* Named with its attribute, so that the back-pointer of this element goes and not
               another one from the same owner to the same object. */
            if (!d && (p & OM_prop_two_way) && x != OM_world->tombstone)
                remove_back_reference(owner, OM_ask_object_tag_noalloc(x), e.object, offset);
            if (is_chunk_stub(x))
                delete_stub_reference(x, e.object, offset);
        }
    } else if (type == OM_type_tag && ((!d && (p & OM_prop_two_way)) || (flags & OM_stub_tag_flag))) {
        for (int k = 0; k < count_of(e.object); ++k) {
            TAG_t tag = reinterpret_cast<uint32_t *>(values)[k];
            if (tag)
                release_tag(e.object, cls->size + k * 4, tag, p, d, owner, top);
        }
    }
}

/* Pass 3: frees one listed object. */
void release(const Entry &e)
{
    if (is_string(e.object)) {
        OM__free_string(static_cast<OM_string_t *>(e.object));
        return;
    }
    OM_class_t *cls = OM__class_record(header(e.object)->isa);
    if (variable_type(cls) == OM_type_string) {
        auto **strings = reinterpret_cast<OM_string_t **>(elements_of(e.object, cls));
        for (int k = 0; k < count_of(e.object); ++k)
            if (strings[k])
                OM__free_string(strings[k]);
    }
    OM__free(e.object, OM__sizeof_object(e.object), false);
}

/* Deletes at once an object that gives deletion nothing to do besides counting and freeing it,
   and answers whether it did: no predeletion hook is installed (so no client code can run between
   the checks and the free), it is neither a string nor an array, it holds no pointer, and every
   tag it holds needs neither a back-pointer nor a stub reference removed. Anything else, and an
   object whose class is not valid, is left to the general deletion, which raises the errors.
   With end_waits the object leaves the waits and names of root object groups first. */
bool delete_plain(void *object, bool end_waits)
{
    if (state.predeletion)
        return false;
    const OM_object_t *o = header(object);
    if (o->isa < 0 || o->isa >= OM_number_of_classes || !OM_class_index || is_string(object))
        return false;
    OM_class_t *cls = OM_class_index[o->isa];
    if (!cls || cls->variable_attribute || (o->om_flags & OM_stub_tag_flag))
        return false;
    const int n = length_of_table(cls);
    for (int k = 0; k < n; ++k) {
        const int offset = cls->pointer_offsets->values()[k];
        if (offset == 0)
            return false;
        if (offset > 0) {
            if (pointer_slot(object, offset))
                return false;
        } else if (tag_slot(object, -offset) && (cls->pointer_properties->values()[k] & OM_prop_two_way)) {
            return false;
        }
    }
    if (end_waits && OM__parts_may_be_in_groups())
        OM__parts_leave_groups({object});
    OM__note_object_count(object, o->isa, -1);
    OM__free(object, OM__sizeof_object(object), false);
    return true;
}

/* Which listed objects leave root object groups before they are freed: all (a deletion without
   methods), or all but the first (the caller has dealt with the object itself). */
enum class EndWaits { all, parts };

/* The listed objects (strings excepted) leave every group's waits and names, from the first one
   that leaves; nothing is gathered while no group has a waiter or a name, and nothing at all is
   looked at when the list holds no such object. */
void leave_groups(WorkList &list, EndWaits which)
{
    const int first = which == EndWaits::all ? 0 : 1;
    if (list.size() <= first || !OM__parts_may_be_in_groups())
        return;
    std::vector<void *> leaving;
    for (int i = first; i < list.size(); ++i)
        if (!is_string(list[i].object))
            leaving.push_back(list[i].object);
    OM__parts_leave_groups(leaving);
}

/* Deletes the object with what it owns (see the top of the file); the objects named by which
   leave root object groups once the whole list is gathered and checked. */
void delete_listed(void *object, EndWaits which)
{
    if (!object)
        return;
    kv::boundary([&] {
        if (delete_plain(object, which == EndWaits::all))
            return;
        const bool d = (header(object)->om_flags & OM_disconnected_flag) != 0;
        const void *top = OM_ask_top_object(object);
        WorkList list;
        list.push(Entry{object, 0, nullptr, 0}, is_string(object));
        for (int i = 0; i < list.size(); ++i)
            gather(list, i, top);
        leave_groups(list, which);
        for (int i = 0; i < list.size(); ++i)
            treat(list[i], d, top);
        for (int i = 0; i < list.size(); ++i)
            release(list[i]);
    });
}

void check_freeable(const void *object)
{
    const OM_object_t *o = header(object);
    if (o->isa < 0 || o->isa >= OM_number_of_classes) {
        if (o->isa == OM_not_in_use)
            KV_RAISE(580013, "Attempt to free already free object at &%p", object);
        KV_RAISE(580014, "Attempt to free bad object at &%p isa %d", object, int(o->isa));
    }
    if (o->om_flags & OM_sm_copy_flag)
        KV_RAISE(580014, "Attempt to free SM copy of object at &%p", object);
}

void check_tagged_class(const void *object)
{
    if (!OM_valid_pointer(object))
        KV_RAISE(580026, "invalid object pointer &%p", object);
    if (!is_tagged(object))
        KV_RAISE(580026, "object &%p (a %s) is not a subclass of OM_tagged_object_c", object,
                 OM__class_name(class_of(object)));
}

/* Reads a non-tagged object's own attribute tag. */
TAG_t tag_attribute(const void *object)
{
    OM_class_t *cls = class_of(object);
    OM_attribute_t *att = cls ? OM__lookup_attribute(cls, OM_lookup_attribute("tag")) : nullptr;
    if (!att || att->type != OM_type_tag)
        KV_RAISE(580001, "Attribute \"%s\" not in class \"%s\"\n", "tag", OM__class_name(cls));
    uint32_t tag;
    std::memcpy(&tag, static_cast<const char *>(object) + att->offset, sizeof tag);
    return tag;
}

/* ---- initial values -------------------------------------------------------------------------- */

/* The value objects of constrained attributes: a storable object with its attribute value,
   found at the offset its class gave it. */
int value_class(const void *value) { return header(value)->isa; }

const char *value_at(const void *value)
{
    const OM_attribute_t *att = OM__lookup_attribute(class_of(value), ATT_value);
    if (!att)
        KV_RAISE(580001, "Attribute \"%s\" not in class \"%s\"\n", "value", OM__class_name(class_of(value)));
    return static_cast<const char *>(value) + att->offset;
}

int64_t value_as_int(const void *value)
{
    const char *v = value_at(value);
    const int c = value_class(value);
    if (c == OM_real_value_c) {
        double d;
        std::memcpy(&d, v, sizeof d);
        return int64_t(d);
    }
    if (c == OM_int_value_c) {
        int32_t i;
        std::memcpy(&i, v, sizeof i);
        return i;
    }
    if (c == OM_logical_value_c || c == OM_char_value_c)
        return static_cast<unsigned char>(*v);
    return 0;
}

double value_as_double(const void *value)
{
    if (value_class(value) == OM_real_value_c) {
        double d;
        std::memcpy(&d, value_at(value), sizeof d);
        return d;
    }
    return double(value_as_int(value));
}

const char *value_as_text(const void *value)
{
    if (value_class(value) != OM_string_value_c)
        return nullptr;
    OM_string_t *s;
    std::memcpy(&s, value_at(value), sizeof s);
    return s ? s->chars() : "";
}

/* The 8 bytes of a double or date value. */
void value_bytes(const void *value, char out[8]) { std::memcpy(out, value_at(value), 8); }

/* Writes one element's bytes into each of count elements size bytes apart. */
template <class T>
void fill_elements(char *at, int size, int count, const T &element)
{
    for (int k = 0; k < count; ++k)
        std::memcpy(at + k * size, &element, sizeof element);
}

void initialise_attribute(void *object, const OM_constrained_attribute_t *att, int count)
{
    const void *value = att->initial_value;
    char *at = static_cast<char *>(object) + att->offset;
    const int size = att->size;
    if (att->properties & OM_prop_deref) {
        if (att->type == OM_type_string) {
            const char *text = value_as_text(value);
            for (int k = 0; k < count; ++k) {
                OM_string_t *s = OM__create_unique_string(text ? text : "");
                OM__log_for_write(s);
                ++s->reference_count;
                std::memcpy(at + k * size, &s, sizeof s);
            }
        }
        return; /* any other owned array stays null */
    }
    switch (att->type) {
    case OM_type_logical:
    case OM_type_byte:
        std::memset(at, int(value_as_int(value) & 0xFF), size_t(count));
        return;
    case OM_type_char: {
        const char *text = value_as_text(value);
        if (!text) {
            std::memset(at, int(value_as_int(value) & 0xFF), size_t(count));
            return;
        }
        const int n_dims = (att->dims ? att->dims->number_of_elements : 0);
        const int row = n_dims > 0 ? att->dims->values()[n_dims - 1] : count;
        for (int start = 0; row > 0 && start < count; start += row)
            std::strncpy(at + start, text, size_t(row));
        return;
    }
    case OM_type_short:
        fill_elements(at, size, count, int16_t(value_as_int(value)));
        return;
    case OM_type_int:
        fill_elements(at, size, count, int32_t(value_as_int(value)));
        return;
    case OM_type_float:
        fill_elements(at, size, count, float(value_as_double(value)));
        return;
    case OM_type_double:
    case OM_type_date: {
        char bytes[8];
        if (value_class(value) == OM_real_value_c || value_class(value) == OM_date_value_c) {
            value_bytes(value, bytes);
        } else {
            const double d = value_as_double(value);
            std::memcpy(bytes, &d, 8);
        }
        fill_elements(at, size, count, bytes);
        return;
    }
    case OM_type_function:
    case OM_type_pointer:
    case OM_type_tag:
    case OM_type_u_pointer:
    case OM_type_qn_tag:
        std::memset(at, 0, size_t(count) * size_t(size)); /* the null value */
        return;
    default:
        KV_RAISE(580500, "Bad attribute type %d in initialise_object", att->type);
    }
}

} // namespace

/* ---- internal -------------------------------------------------------------------------------- */

void OM__set_initial_values(void *object, const OM_class_t *cls)
{
    const OM_pointer_vla_t *flat = cls->flat_attributes;
    if (!flat)
        return;
    const int first = cls->variable_attribute ? 3 : 2;
    for (int i = first; i < flat->number_of_elements; ++i) {
        auto *att = static_cast<const OM_attribute_t *>(const_cast<OM_pointer_vla_t *>(flat)->values()[i]);
        if (!att || att->size <= 0 || !(att->properties & OM_prop_initial_value) ||
            OM_constrained_attribute_c <= 0 || att->isa != OM_constrained_attribute_c)
            continue;
        const auto *c = reinterpret_cast<const OM_constrained_attribute_t *>(att);
        if (!c->initial_value)
            continue;
        const int count = att->length < 0 ? count_of(object) : att->length;
        initialise_attribute(object, c, count);
    }
}

void OM__forget_large_object_id_setting() { state.large_ids = -1; }

void OM__init_tagged_objects(void *const *objects, size_t n, OM_root_object_t *root)
{
    /* The shortcut: a tagged root of its own with its file, open to writing, with room for the
       ids below the large ones; every object a tagged object without a tag yet, neither locked
       nor watched; nobody watching tags made, checks off. Each object then takes the root's next
       id and a tag made for it with that id, which the tag table makes for all of them in one
       go. */
    bool shortcut = MACH__checking_level == 0 && root && root->root_object == root && root->file_id &&
                    !(root->om_flags & (OM_lock_flag | OM_watch_flag)) &&
                    (header(root)->om_flags & OM_tag_flag) &&
                    uint64_t(uint32_t(root->next_object_id)) + n <= uint64_t(OM_large_object_id) &&
                    TAG__creation_unobserved();
    int tagged_isa = OM_not_in_use; /* the class last found tagged */
    for (size_t k = 0; shortcut && k < n; ++k) {
        const OM_object_t *o = header(objects[k]);
        shortcut = !(o->om_flags & (OM_tag_flag | OM_lock_flag | OM_watch_flag)) &&
                   (o->isa == tagged_isa || is_tagged(o));
        tagged_isa = o->isa;
    }
    if (!shortcut) {
        for (size_t k = 0; k < n; ++k)
            OM_init_tagged_object(objects[k], root);
        return;
    }
    for (size_t k = 0; k < n; ++k) {
        auto *o = static_cast<OM_storable_head_t *>(objects[k]);
        OM__log_for_write(o);
        o->root_object = root;
        o->save_label = 0;
    }
    const uint32_t first = uint32_t(root->next_object_id);
    OM__log_for_write(root);
    root->next_object_id = int32_t(first + uint32_t(n));
    constexpr size_t kChunk = 256;
    TAG_t tags[kChunk];
    for (size_t done = 0; done < n; done += kChunk) {
        const size_t m = std::min(kChunk, n - done);
        TAG__create_tags_for_pointers(root->file_id, first + uint32_t(done), objects + done, m, tags);
        for (size_t k = 0; k < m; ++k) {
            OM_tagged_head_t *t = tagged(objects[done + k]);
            t->tag = tags[k];
            t->om_flags |= OM_tag_flag;
        }
    }
}

OM_check_status_t OM__check_subobject(void *object, const OM_check_sink_t *sink, void *)
{
    if (!static_cast<OM_subobject_head_t *>(object)->subobject_owner) {
        OM_check_message(sink, "Subobject &%p has NULL owner", object);
        return OM_check_failed;
    }
    return OM_check_ok;
}

OM_check_status_t OM__check_versioned_object(void *object, const OM_check_sink_t *sink, void *)
{
    const OM_versioned_head_t *v = versioned(object);
    OM_check_status_t status = OM_check_ok;
    if (v->minor_version == 0 || v->major_version == 0 || v->minor_version < v->major_version) {
        sink->printf_fn(sink->stream, "Versioned object &%p has invalid versions, major = %d and minor = %d\n", object,
                        int(v->major_version), int(v->minor_version));
        status = OM_check_failed;
    }
    if (v->om_flags & OM_tag_flag) {
        uint32_t tag_version = TAG_ask_version_of_tag(v->tag);
        if (tag_version != uint32_t(int32_t(v->major_version))) {
            sink->printf_fn(sink->stream, "Versioned object &%p has major version %d, TAG has version %d\n", object,
                            int(v->major_version), int(tag_version));
            return OM_check_failed;
        }
    }
    return status;
}

/* ---- exported -------------------------------------------------------------------------------- */

extern "C" {

KV_API void *OM_create_object(int class_id)
{
    if (class_id == 0)
        KV_RAISE(580010, "Attempt to instantiate class id zero - did you initialise the schema or class id correctly?");
    if (MACH__checking_level > 0 && !OM_valid_class_id(class_id))
        KV_RAISE(580039, "Bad class id %d", class_id);
    OM_class_t *cls = OM__class_record(class_id);
    if (!cls)
        KV_RAISE(580039, "Bad class id %d", class_id);
    if (cls->properties & OM_class_prop_uninstantiable)
        KV_RAISE(580010, "Attempt to instantiate an uninstantiable class '%s'", OM__class_name(cls));
    if (!(cls->state & OM_class_state_initialised))
        OM__initialise_class(cls);
    if (MACH__checking_level > 0) {
        if (cls->variable_attribute)
            KV_RAISE(580068, "Attempt to call OM_create_object with variable object");
        const OM_pointer_vla_t *flat = cls->flat_attributes;
        const auto *first = flat && flat->number_of_elements > 0
                                ? static_cast<const OM_attribute_t *>(const_cast<OM_pointer_vla_t *>(flat)->values()[0])
                                : nullptr;
        if (!first || !first->defining_class || first->defining_class->id != OM_object_c)
            KV_RAISE(580010, "Attempt to call OM_create_object which is not correctly derived from OM_object");
    }
    void *object = OM__alloc(cls->size);
    OM_object_t *o = header(object);
    o->isa = int16_t(class_id);
    std::memset(static_cast<char *>(object) + sizeof(OM_object_t), 0, size_t(cls->size) - sizeof(OM_object_t));
    if ((cls->state & OM_class_state_methodic) && OM__services.set_method_descriptor) {
        /* The built-in setter on a class that already holds its table: the same log and store,
           without its boundary and class look-up (nothing here needs unwinding). */
        if (OM__services.set_method_descriptor == OM__set_method_descriptor && cls->class_descriptor &&
            o->isa == class_id) {
            OM__log_for_write(object);
            static_cast<OM_storable_head_t *>(object)->om_method_descriptor = cls->class_descriptor;
        } else {
            OM__services.set_method_descriptor(object);
        }
    }
    if (cls->state & OM_class_state_initial_values)
        OM__set_initial_values(object, cls);
    OM__note_object_count(object, class_id, 1);
    return object;
}

KV_API void OM_delete_object(void *object)
{
    if (!object)
        return;
    if (OM_is_stub(object)) {
        kv::boundary([&] { OM__destroy_stub(static_cast<OM_stub_t *>(object)); });
        return;
    }
    check_freeable(object);
    const bool through_group = OM__group_forgets(object);
    if (is_methodic(object)) {
        if (!(header(object)->om_flags & OM_disconnected_flag))
            OM__invoke_disconnect_method(object);
        OM__invoke_destroy_method(object);
    }
    OM__leave_other_groups(object, through_group);
    delete_listed(object, EndWaits::parts);
}

KV_API void OM_unload_object(void *object)
{
    if (!object)
        return;
    if (OM_is_stub(object)) {
        kv::boundary([&] { OM__destroy_stub(static_cast<OM_stub_t *>(object)); });
        return;
    }
    check_freeable(object);
    OM__leave_groups_on_unload(object);
    if (is_methodic(object))
        OM__invoke_unload_method(object);
    delete_listed(object, EndWaits::parts);
}

/* No method runs, so nothing has ended the object's own waits either: they end with those of
   everything it owns. */
KV_API void OM__delete(void *object) { delete_listed(object, EndWaits::all); }

KV_API void OM_set_predeletion_fn(OM_predeletion_fn_t function, void *data)
{
    if (function && state.predeletion)
        KV_INTERNAL("Predeletion function already registered");
    state.predeletion = function;
    state.predeletion_data = function ? data : nullptr;
}

KV_API uint32_t OM_alloc_object_id(OM_root_object_t *root)
{
    const uint32_t id = uint32_t(root->next_object_id);
    if (id > OM_large_object_id && !allow_large_ids())
        KV_RAISE(580145, "Trying to allocate large object_id %u for %s", id, OM__root_file_name(root));
    if (id > OM_max_object_id)
        KV_RAISE(580146, "Hit limit on object ids for %s", OM__root_file_name(root));
    OM__log_for_write(root);
    root->next_object_id = int32_t(id + 1);
    return id;
}

KV_API void OM_set_object_id(void *object)
{
    OM_root_object_t *root = OM_ask_root_object(object);
    if (!root)
        KV_INTERNAL("Assertion failed: OM_ask_root_object( obj ) != NULL");
    const uint32_t id = OM_alloc_object_id(root);
    OM__log_for_write(object);
    tagged(object)->tag = id;
}

KV_API void OM_force_set_object_id(void *object, uint32_t id)
{
    OM__log_for_write(object);
    tagged(object)->tag = id;
    OM_root_object_t *root = OM_ask_root_object(object);
    if (root && !(uint32_t(root->next_object_id) > id)) {
        OM__log_for_write(root);
        root->next_object_id = int32_t(id + 1);
    }
}

KV_API uint32_t OM_increment_object_id(uint32_t id, int step) { return id + uint32_t(step); }

KV_API uint32_t OM_ask_object_id_of_object(const void *object)
{
    if (MACH__checking_level > 0 && !is_tagged(object))
        KV_RAISE(580096, "Object &%p is not a tagged object", object);
    const OM_tagged_head_t *t = tagged(object);
    const uint32_t id = (t->om_flags & OM_tag_flag) ? TAG_ask_sub_file_id_of_tag(t->tag) : t->tag;
    if (MACH__checking_level > 0 && id == 0)
        KV_INTERNAL("object_id of object &%p is 0", object);
    return id;
}

KV_API uint32_t OM_ask_object_id_of_attribute(int class_id, int attribute_id)
{
    return OM_ask_object_id_of_object(OM_ask_attribute_p(class_id, attribute_id));
}

KV_API void OM_allocate_object_tag(void *object)
{
    check_tagged_class(object);
    OM_tagged_head_t *t = tagged(object);
    if (t->om_flags & OM_tag_flag)
        return;
    OM_root_object_t *root = OM_ask_root_object(object);
    if (!root || !root->file_id) {
        OM__print(OM_print_object_in_full, object);
        KV_RAISE(580025, "object &%p has no valid file_root", object);
    }
    TAG_t tag = TAG_create_tag_for_pointer(root->file_id, t->tag, 0, object);
    OM__log_for_write(object);
    t->tag = tag;
    t->om_flags |= OM_tag_flag;
}

KV_API TAG_t OM_ask_object_tag(const void *object)
{
    const OM_object_t *o = header(object);
    if (o->om_flags & (OM_tag_flag | OM_tag_to_stub_flag))
        return tagged(object)->tag;
    if (is_tagged(object)) {
        OM_allocate_object_tag(const_cast<void *>(object));
        return tagged(object)->tag;
    }
    return tag_attribute(object);
}

KV_API TAG_t OM_ask_object_tag_noalloc(const void *object)
{
    const OM_object_t *o = header(object);
    if (o->om_flags & (OM_tag_flag | OM_tag_to_stub_flag))
        return tagged(object)->tag;
    if (is_tagged(object))
        return 0;
    return tag_attribute(object);
}

KV_API void OM_clear_object_tag(void *object)
{
    check_tagged_class(object);
    OM_tagged_head_t *t = tagged(object);
    if (!(t->om_flags & OM_tag_flag))
        return;
    TAG_delete_tag(t->tag);
    OM__log_for_write(object);
    t->tag = 0;
    t->om_flags &= uint16_t(~OM_tag_flag);
}

KV_API void OM_init_versioned_object(void *object, const void *near_object)
{
    OM_init_tagged_object(object, near_object);
    OM_root_object_t *root = OM_ask_root_object(object);
    if (!root)
        return;
    OM_versioned_head_t *v = versioned(object);
    OM__log_for_write(object);
    v->major_version = root->version;
    v->minor_version = root->version;
    if (v->om_flags & OM_tag_flag)
        TAG_set_version_of_tag(v->tag, uint32_t(int32_t(root->version)));
}

KV_API kv_logical OM_set_major_version(void *object)
{
    OM_root_object_t *root = OM_ask_root_object(object);
    OM_versioned_head_t *v = versioned(object);
    if (!root || v->major_version == root->version)
        return 0;
    OM__log_for_write(object);
    v->major_version = root->version;
    v->minor_version = root->version;
    if (v->om_flags & OM_tag_flag)
        TAG_set_version_of_tag(v->tag, uint32_t(int32_t(root->version)));
    return 1;
}

KV_API kv_logical OM_set_minor_version(void *object)
{
    OM_root_object_t *root = OM_ask_root_object(object);
    OM_versioned_head_t *v = versioned(object);
    if (!root || v->minor_version == root->version)
        return 0;
    OM__log_for_write(object);
    v->minor_version = root->version;
    return 1;
}

KV_API int OM_ask_major_version(const void *object) { return versioned(object)->major_version; }

KV_API kv_logical OM_is_object_modified(const void *object)
{
    const OM_versioned_head_t *v = versioned(object);
    if (v->major_version == 1)
        return 0;
    const OM_root_object_t *root = OM_ask_root_object(object);
    return root && v->major_version == root->version;
}

KV_API kv_logical OM_had_minor_modification(const void *object)
{
    const OM_versioned_head_t *v = versioned(object);
    if (MACH__checking_level > 0 && v->minor_version < v->major_version)
        KV_INTERNAL("Object &%p has major version %d and minor version %d", object, int(v->major_version),
                    int(v->minor_version));
    return v->major_version != v->minor_version;
}

KV_API void *OM_ask_subobject_owner(const void *object)
{
    if (derives(object, OM_reference_vla_c))
        return static_cast<const OM_pointer_vla_t *>(object)->reference_vla_owner;
    if (MACH__checking_level > 0 && !derives(object, OM_subobject_c))
        KV_INTERNAL("Assertion failed: OM_is_subclass(OM_ask_object_class(object), OM_subobject_c)");
    return static_cast<const OM_subobject_head_t *>(object)->subobject_owner;
}

KV_API void *OM_ask_top_object(const void *object)
{
    const void *o = object;
    while (o) {
        const void *owner;
        if (derives(o, OM_reference_vla_c))
            owner = static_cast<const OM_pointer_vla_t *>(o)->reference_vla_owner;
        else if (derives(o, OM_subobject_c))
            owner = static_cast<const OM_subobject_head_t *>(o)->subobject_owner;
        else
            break;
        if (!owner || owner == o)
            break;
        o = owner;
    }
    return const_cast<void *>(o);
}

KV_API OM_tombstone_t *OM_ask_tombstone(void) { return OM_world ? OM_world->tombstone : nullptr; }

KV_API TAG_t OM_ask_tombstone_tag(void) { return tombstone_tag(); }

} // extern "C"
