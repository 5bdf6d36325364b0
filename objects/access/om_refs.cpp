/*
 * Reference queries and attribute references: which objects refer to an object, which
 * references an object holds, and the copy of one reference between slots.
 *
 * How it works
 *  - Referencing objects come from the back-pointer manager, which records every two-way
 *    reference under the referenced tag and answers the referencing top objects' tags, newest
 *    first. An object that has no tag yet cannot be referenced that way: the queries answer
 *    nothing for it instead of giving it a tag. Tags are fetched into a buffer of 256 on the
 *    stack, or a storage-manager block for more; the result never holds more than the number of
 *    back-pointers counted first, whatever the manager hands back.
 *  - The attribute walk visits an object's flat attributes after isa and om_flags. A visitor
 *    record chooses the attributes (select) and is called with each value slot (visit). With
 *    into_subobjects set, every pointer attribute is walked so that subobjects are entered as
 *    objects of their own (their pointers are not visited themselves). Fixed dimensions advance
 *    by their strides, variable dimensions enter their arrays; the elements of a variable
 *    class are walked one value at a time. A walk that writes logs each object and array it
 *    enters for undo before it goes through their slots.
 *  - Collecting walks grow their storage-manager result by 10 entries whenever it is full and
 *    answer a null array for nothing found. The replacing walk counts the pointers it would
 *    replace first, so that a list too short is refused before any slot changes; it keeps the
 *    back-pointers of two-way attributes and nothing else (stubs, subobject owners).
 *  - OM_copy_ref converts between the pointer and tag forms of a reference, releases the
 *    to-slot's old value (back-pointer, stub reference) and, for a reference to a stub, gives
 *    the to-slot a stub reference of its own whose save history is the destination file's.
 *  - The world's tombstone and its tag are never back-referenced (as in the reference stores).
 *
 * The module keeps no state of its own.
 */
#include "objects/access/om_access_internal.h"
#include "objects/core/bpm_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/core/om_stub_internal.h"

#include <torvo/bpm.h>
#include <torvo/mach.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_refs.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/sm.h>

#include <cstring>

using namespace om_access;

namespace {

/* ---- small pieces ---------------------------------------------------------------------------- */

bool checking() { return MACH__checking_level > 0; }

/* The class record of an object: with checking on, an unknown class id raises 580039. */
OM_class_t *checked_class(const void *object)
{
    const int id = static_cast<const OM_object_t *>(object)->isa;
    OM_class_t *cls = OM__class_record(id);
    if (checking() && (!cls || id < 0 || id >= OM_number_of_classes))
        KV_RAISE(580039, "Bad class id %d", id);
    return cls;
}

bool is_stub(const void *object)
{
    return object && OM_stub_c > 0 && static_cast<const OM_object_t *>(object)->isa == OM_stub_c &&
           OM__is_stub_address(object);
}

bool is_tombstone(const void *object)
{
    if (OM_world && object == OM_world->tombstone)
        return true;
    return OM_tombstone_c > 0 && static_cast<const OM_object_t *>(object)->isa == OM_tombstone_c;
}

TAG_t tombstone_tag() { return OM_world ? OM_world->tombstone_tag : 0; }

bool is_pointer_type(int type) { return type == OM_type_pointer || type == OM_type_u_pointer; }

template <class T>
T read_slot(const void *slot)
{
    T v;
    std::memcpy(&v, slot, sizeof v);
    return v;
}

template <class T>
void write_slot(void *slot, T v)
{
    std::memcpy(slot, &v, sizeof v);
}

void *object_of_tag(TAG_t tag) { return checking() ? TAG_ask_pointer_of_tag(tag) : TAG__ask_pointer_inline(tag); }

bool class_matches(const void *object, int class_id)
{
    return object && OM_is_subclass(static_cast<const OM_object_t *>(object)->isa, class_id);
}

/* The tag of a referenced object (a stub's is the tag it stands for; the tombstone's the world's
   tombstone tag). */
TAG_t tag_of(const void *object)
{
    if (is_stub(object))
        return static_cast<const OM_stub_t *>(object)->tag;
    if (OM_world && object == OM_world->tombstone)
        return tombstone_tag();
    return OM_ask_object_tag(object);
}

/* The object's tag without giving it one: an object without a tag has no back-pointers. */
TAG_t existing_tag(const void *object) { return object ? OM_ask_object_tag_noalloc(object) : 0; }

/* ---- referencing objects --------------------------------------------------------------------- */

constexpr int kTagBuffer = 256;

/* The tags of the back-pointers of a referencee, into a buffer of 256 or a block for more. */
class ReferencerTags {
public:
    explicit ReferencerTags(TAG_t referencee) : n_(BPM_count_all_backreferences(referencee))
    {
        if (n_ <= 0)
            return;
        tags_ = n_ > kTagBuffer ? static_cast<TAG_t *>(SM_alloc(int(sizeof(TAG_t)) * n_)) : buffer_;
        int total = 0;
        BPM_ask_backreferences(referencee, n_, 0, 0, tags_, 0, &total);
        if (checking() && total != n_)
            KV_INTERNAL("Assertion failed: result == n_back_refs");
        /* Never more entries than the room counted for them. */
        if (total < n_)
            n_ = total < 0 ? 0 : total;
    }
    ~ReferencerTags()
    {
        if (tags_ && tags_ != buffer_)
            SM_free(tags_);
    }
    ReferencerTags(const ReferencerTags &) = delete;
    ReferencerTags &operator=(const ReferencerTags &) = delete;

    int size() const { return n_; }
    TAG_t operator[](int i) const { return tags_[i]; }

private:
    int n_;
    TAG_t *tags_ = nullptr;
    TAG_t buffer_[kTagBuffer];
};

void ask_referencing_objects(const void *object, int class_id, int *count, void ***objects)
{
    *count = 0;
    *objects = nullptr;
    const TAG_t t = existing_tag(object);
    if (!t)
        return;
    ReferencerTags tags(t);
    if (tags.size() == 0)
        return;
    auto **result = static_cast<void **>(SM_alloc(int(sizeof(void *)) * tags.size()));
    int n = 0;
    for (int i = 0; i < tags.size(); ++i) {
        void *referencer = object_of_tag(tags[i]);
        if (class_matches(referencer, class_id))
            result[n++] = referencer;
    }
    if (n == 0) {
        SM_free(result);
        return;
    }
    *count = n;
    *objects = result;
}

int count_referencing_objects(const void *object, int class_id)
{
    const TAG_t t = existing_tag(object);
    if (!t)
        return 0;
    /* Every referencer is a tagged object: for that class or one of its superclasses each
       back-pointer counts without being resolved. */
    if (OM_tagged_object_c > 0 && OM_is_subclass(OM_tagged_object_c, class_id))
        return BPM_count_all_backreferences(t);
    ReferencerTags tags(t);
    int n = 0;
    for (int i = 0; i < tags.size(); ++i)
        if (class_matches(object_of_tag(tags[i]), class_id))
            ++n;
    return n;
}

struct ForAll {
    int class_id;
    OM_referencing_object_fn_t function;
    void *data;
    bool stop;
};

void for_all_callback(TAG_t tag, void *data)
{
    auto *r = static_cast<ForAll *>(data);
    if (r->stop)
        return;
    void *referencer = object_of_tag(tag);
    if (class_matches(referencer, r->class_id))
        r->stop = r->function(referencer, r->data) != 0;
}

/* ---- the walk -------------------------------------------------------------------------------- */

void visit_slots(void *object, OM_class_t *cls, OM_reference_visitor_t *v, bool into, bool log);

void log_for_walk(void *object)
{
    if (!(static_cast<OM_object_t *>(object)->om_flags & OM_logged_flag))
        OM__log(object);
}

void visit_value(char *p, OM_attribute_t *att, OM_reference_visitor_t *v, bool into, bool log)
{
    if (into && is_pointer_type(att->type) && (att->properties & OM_prop_subobject)) {
        if (void *sub = read_slot<void *>(p)) {
            OM_class_t *cls = checked_class(sub);
            /* The subobject is walked as an object of its own; the walk of this attribute then
               goes on for the object that holds it. */
            void *object = v->object;
            OM_attribute_t *attribute = v->attribute;
            visit_slots(sub, cls, v, into, log);
            v->object = object;
            v->attribute = attribute;
        }
        return;
    }
    if (att->type == OM_type_class)
        KV_INTERNAL("should not have any embedded classes any more, att &%p", static_cast<void *>(att));
    if (v->select(att))
        v->visit(p, v);
}

void visit_values(char *p, OM_attribute_t *att, int d, int n, OM_reference_visitor_t *v, bool into, bool log)
{
    if (d >= n) {
        visit_value(p, att, v, into, log);
        return;
    }
    const int stride = strides_of(att)[d];
    int length = dims_of(att)[d];
    if (length < 0) {
        const Entered e = enter_array(p, att, stride);
        if (!e.vla || e.length <= 0)
            return;
        if (log)
            log_for_walk(e.vla);
        p = e.values;
        length = e.length;
    }
    for (int i = 0; i < length; ++i, p += stride)
        visit_values(p, att, d + 1, n, v, into, log);
}

void visit_slots(void *object, OM_class_t *cls, OM_reference_visitor_t *v, bool into, bool log)
{
    const OM_pointer_vla_t *flat = cls ? cls->flat_attributes : nullptr;
    if (!flat || flat->number_of_elements < 3)
        return;
    if (log)
        log_for_walk(object);
    char *base = static_cast<char *>(object);
    for (int i = 2; i < flat->number_of_elements; ++i) {
        auto *att = static_cast<OM_attribute_t *>(const_cast<OM_pointer_vla_t *>(flat)->values()[i]);
        if (!att || att->size < 1)
            continue;
        const bool selected = att->type == OM_type_class || (into && is_pointer_type(att->type)) || v->select(att);
        if (!selected)
            continue;
        v->object = object;
        v->attribute = att;
        if (att == cls->variable_attribute) {
            const int count = static_cast<const OM_int_vla_t *>(object)->number_of_elements;
            char *p = base + cls->size;
            for (int k = 0; k < count; ++k, p += att->size)
                visit_values(p, att, 0, 0, v, into, log);
        } else {
            visit_values(base + att->offset, att, 0, n_dims(att), v, into, log);
        }
    }
}

/* ---- the four walks -------------------------------------------------------------------------- */

constexpr int kGrowth = 10;

kv_logical select_pointers(const OM_attribute_s *att) { return is_pointer_type(att->type); }
kv_logical select_tags(const OM_attribute_s *att)
{
    return att->type == OM_type_tag && !(att->defining_class && OM_tagged_object_c > 0 &&
                                         att->defining_class->id == OM_tagged_object_c);
}
kv_logical select_qn_tags(const OM_attribute_s *att) { return att->type == OM_type_qn_tag; }

/* Whether a pointer value takes part in the pointer walks. */
bool pointer_selected(const void *value, int class_filter)
{
    return value && OM_valid_pointer(value) && class_matches(value, class_filter) && !is_tombstone(value);
}

/* Appends a value to the visitor's result, growing it by 10 when it is full. */
template <class T>
void append(OM_reference_visitor_t *v, T value)
{
    static_cast<T *>(v->values)[v->count++] = value;
    if (v->count == v->limit) {
        v->limit += kGrowth;
        v->values = SM_realloc(v->values, int(sizeof(T)) * v->limit);
    }
}

void collect_pointer(void *slot, OM_reference_visitor_t *v)
{
    void *value = read_slot<void *>(slot);
    if (pointer_selected(value, v->class_filter))
        append(v, value);
}

void collect_tag(void *slot, OM_reference_visitor_t *v)
{
    if (const TAG_t value = read_slot<TAG_t>(slot))
        append(v, value);
}

void collect_qn_tag(void *slot, OM_reference_visitor_t *v)
{
    if (const int32_t value = read_slot<int32_t>(slot))
        append(v, value);
}

/* A collecting walk: the result (null for none) and its count. */
template <class T>
int collect(void *object, T **result, kv_logical (*select)(const OM_attribute_s *),
            void (*visit)(void *, OM_reference_visitor_t *), int class_filter, bool into)
{
    *result = nullptr;
    OM_class_t *cls = checked_class(object);
    OM_reference_visitor_t v{};
    v.select = select;
    v.visit = visit;
    v.limit = kGrowth;
    v.values = SM_alloc(int(sizeof(T)) * kGrowth);
    v.class_filter = class_filter;
    struct FreeUnlessKept {
        OM_reference_visitor_t &v;
        bool keep = false;
        ~FreeUnlessKept()
        {
            if (!keep)
                SM_free(v.values);
        }
    } guard{v};
    visit_slots(object, cls, &v, into, false);
    if (v.count == 0)
        return 0;
    guard.keep = true;
    *result = static_cast<T *>(v.values);
    return v.count;
}

/* The replacing walk's first pass: how many pointers it would replace, each old value (and the
   new value it would get) checked. */
struct Census {
    int n;
    void *const *new_values;
    int count;
};

void census_pointer(void *slot, OM_reference_visitor_t *v)
{
    void *value = read_slot<void *>(slot);
    if (!pointer_selected(value, v->class_filter))
        return;
    auto *c = static_cast<Census *>(v->data);
    if (checking()) {
        if (is_stub(value))
            KV_INTERNAL("Assertion failed: old value &%p is not a stub", value);
        if (c->n < c->count && is_stub(c->new_values[c->n]))
            KV_INTERNAL("Assertion failed: new value &%p is not a stub", c->new_values[c->n]);
    }
    ++c->n;
}

void replace_pointer(void *slot, OM_reference_visitor_t *v)
{
    void *old = read_slot<void *>(slot);
    if (!pointer_selected(old, v->class_filter))
        return;
    if (v->count >= v->limit)
        KV_INTERNAL("Too many pointers - can only set %d", v->limit);
    void *value = static_cast<void *const *>(v->values)[v->count++];
    if (value == old)
        return;
    auto *att = static_cast<OM_attribute_t *>(v->attribute);
    /* The walk logged the object or array holding the slot before visiting it. */
    write_slot(slot, value);
    if (att->type == OM_type_pointer && (att->properties & OM_prop_two_way)) {
        if (!is_tombstone(old))
            BPM__remove(v->object, tag_of(old), att);
        if (value && !is_tombstone(value))
            BPM__add(v->object, tag_of(value), att);
    }
}

void set_all_pointer_references(void *object, void *const *new_values, int count, int class_id, bool into)
{
    if (count <= 0)
        return;
    OM_class_t *cls = checked_class(object);
    Census census{0, new_values, count};
    OM_reference_visitor_t v{};
    v.select = select_pointers;
    v.visit = census_pointer;
    v.class_filter = class_id;
    v.data = &census;
    visit_slots(object, cls, &v, into, false);
    if (census.n > count)
        KV_INTERNAL("Too many pointers - can only set %d", count);

    v.visit = replace_pointer;
    v.limit = count;
    v.count = 0;
    v.values = const_cast<void **>(new_values);
    v.data = nullptr;
    visit_slots(object, cls, &v, into, true);
}

/* ---- copying one reference ------------------------------------------------------------------- */

struct Side {
    const char *name;   /* "from" or "to" */
    void *object;
    OM_attribute_t *att;
    void *holder;       /* the object, or the array holding the slot */
    char *slot;

    int offset() const { return int(slot - static_cast<char *>(holder)); }
    bool is_tag() const { return att->type == OM_type_tag; }
};

Side side_attribute(const char *name, void *object, int attribute_id)
{
    OM_class_t *cls = checked_class(object);
    OM_attribute_t *att = cls ? lookup(cls, attribute_id) : nullptr;
    if (!att)
        KV_RAISE(580001, "'%s' attribute \"%s\" not in class \"%s\"", name, OM__attribute_name(attribute_id),
                 OM__class_name(cls));
    if (att->type != OM_type_tag && att->type != OM_type_pointer)
        KV_RAISE(580069, "'%s' attribute \"%s\" is not of pointer or tag type", name, name_of(att));
    return Side{name, object, att, object, nullptr};
}

void side_slot(Side &s, int subscript)
{
    char *slot = static_cast<char *>(s.object) + s.att->offset;
    switch (n_dims(s.att)) {
    case 0:
        if (subscript != 0)
            KV_RAISE(580009, "'%s' subscript must be zero for attribute \"%s\"", s.name, name_of(s.att));
        s.slot = slot;
        return;
    case 1: {
        const Span r = span_at(slot, s.att, 0);
        if (subscript < 0 || subscript >= r.length)
            KV_RAISE(580009, "%d out of range 0..%d for '%s' attribute \"%s\"", subscript, r.length - 1, s.name,
                     name_of(s.att));
        if (r.variable)
            s.holder = r.vla;
        s.slot = r.values + int64_t(r.stride) * subscript;
        return;
    }
    default:
        KV_RAISE(580056, "Attribute \"%s\" is not a one dimensional array", name_of(s.att));
    }
}

/* The object a slot refers to (a tag resolved through the tag table), or null. */
void *referenced_object(const Side &s)
{
    if (s.is_tag()) {
        const TAG_t tag = read_slot<TAG_t>(s.slot);
        return tag ? TAG_ask_pointer_of_tag(tag) : nullptr;
    }
    return read_slot<void *>(s.slot);
}

/* The tag that a back-pointer for the slot's value names (0 for none, and for the tombstone). */
TAG_t back_referenced_tag(const Side &s, void *object)
{
    TAG_t tag = s.is_tag() ? read_slot<TAG_t>(s.slot) : 0;
    if (!s.is_tag() && object && !is_tombstone(object))
        tag = tag_of(object);
    return tag == tombstone_tag() ? 0 : tag;
}

/* The version and save history of the to-slot's stub reference, from the from-slot's. */
void copied_history(const OM_stub_reference_t *found, void *destination, int *version, OM_file_history_t **history)
{
    OM_file_history_t *h = found->file_ref_history;
    if (!h) {
        *version = found->version;
        *history = nullptr;
        return;
    }
    OM_root_object_t *root = destination ? OM_ask_root_object(destination) : nullptr;
    void *set = root ? root->referenced_save_histories : nullptr;
    auto *known = set ? static_cast<OM_file_history_t *>(OM_lookup_in_2hash_set(set, h->file_id)) : nullptr;
    if (known == h) {
        *version = found->version;
        *history = h;
    } else {
        /* The destination file's own history of that file; none known: no history at all. */
        *version = 0;
        *history = known;
    }
}

void copy_ref(void *from_object, int from_attribute_id, int from_subscript, void *destination, void *to_object,
              int to_attribute_id, int to_subscript)
{
    Side from = side_attribute("from", from_object, from_attribute_id);
    Side to = side_attribute("to", to_object, to_attribute_id);
    side_slot(from, from_subscript);
    side_slot(to, to_subscript);
    /* A slot copied onto itself already holds the reference (releasing it first would lose it). */
    if (from.slot == to.slot)
        return;
    const bool two_way = (to.att->properties & OM_prop_two_way) != 0;

    /* The to-slot's old value is released. */
    if (void *old = referenced_object(to)) {
        if (two_way) {
            if (const TAG_t old_tag = back_referenced_tag(to, old))
                BPM__remove(to.object, old_tag, to.att);
        }
        if (is_stub(old))
            OM_delete_stub_reference_from(old, to.holder, to.offset());
    }

    /* The value, converted between the forms. */
    void *referenced = referenced_object(from);
    log_holder(to.holder);
    if (to.is_tag()) {
        TAG_t tag = 0;
        if (from.is_tag())
            tag = read_slot<TAG_t>(from.slot);
        else if (referenced)
            tag = tag_of(referenced);
        write_slot(to.slot, tag);
    } else {
        write_slot(to.slot, referenced);
    }
    if (two_way) {
        if (const TAG_t tag = back_referenced_tag(to, referenced))
            BPM__add(to.object, tag, to.att);
    }

    /* A reference to a stub gets a stub reference of its own. */
    if (is_stub(referenced)) {
        auto *stub = static_cast<OM_stub_t *>(referenced);
        const OM_stub_reference_t *found = OM__find_stub_reference(stub, from.holder, from.offset());
        if (!found)
            KV_INTERNAL("did not find expected stub reference for from object &%p", from_object);
        int version = 0;
        OM_file_history_t *history = nullptr;
        copied_history(found, destination, &version, &history);
        OM__create_stub_reference(to.holder, to.offset(), stub, version, to.att, history);
    }
}

} // namespace

/* ---- exported -------------------------------------------------------------------------------- */

extern "C" {

KV_API void OM_ask_referencing_objects(const void *object, int class_id, int *count, void ***objects)
{
    kv::boundary([&] { ask_referencing_objects(object, class_id, count, objects); });
}

KV_API int OM_count_referencing_objects(const void *object, int class_id)
{
    return kv::boundary([&] { return count_referencing_objects(object, class_id); });
}

KV_API kv_logical OM_for_all_referencing_objects(const void *object, int class_id,
                                                 OM_referencing_object_fn_t function, void *data)
{
    return kv::boundary([&] {
        ForAll r{class_id, function, data, false};
        if (const TAG_t t = existing_tag(object))
            BPM_traverse_backreferences(t, for_all_callback, &r);
        return kv_logical(r.stop ? 1 : 0);
    });
}

KV_API int OM_ask_all_pointer_references(void *object, void ***pointers, int class_id, kv_logical into_subobjects)
{
    return kv::boundary([&] {
        return collect<void *>(object, pointers, select_pointers, collect_pointer, class_id, into_subobjects != 0);
    });
}

KV_API void OM_set_all_pointer_references(void *object, void *const *new_values, int count, int class_id,
                                          kv_logical into_subobjects)
{
    kv::boundary([&] { set_all_pointer_references(object, new_values, count, class_id, into_subobjects != 0); });
}

KV_API int OM_ask_all_tag_references(void *object, TAG_t **tags, kv_logical into_subobjects)
{
    return kv::boundary(
        [&] { return collect<TAG_t>(object, tags, select_tags, collect_tag, 0, into_subobjects != 0); });
}

KV_API int OM_ask_all_qn_tag_references(void *object, int32_t **qn_tags, kv_logical into_subobjects)
{
    return kv::boundary(
        [&] { return collect<int32_t>(object, qn_tags, select_qn_tags, collect_qn_tag, 0, into_subobjects != 0); });
}

KV_API void OM_copy_ref(void *from_object, int from_attribute_id, int from_subscript, void *destination_file_object,
                        void *to_object, int to_attribute_id, int to_subscript)
{
    kv::boundary([&] {
        copy_ref(from_object, from_attribute_id, from_subscript, destination_file_object, to_object, to_attribute_id,
                 to_subscript);
    });
}

KV_API void OM__visit_reference_slots(void *object, OM_class_s *class_record, OM_reference_visitor_t *visitor,
                                      kv_logical into_subobjects, kv_logical log)
{
    kv::boundary([&] { visit_slots(object, class_record, visitor, into_subobjects != 0, log != 0); });
}

KV_API void OM__visit_attribute_values(void *address, OM_attribute_s *attribute, int dimension, int n_dimensions,
                                       OM_reference_visitor_t *visitor, kv_logical into_subobjects, kv_logical log)
{
    kv::boundary([&] {
        visit_values(static_cast<char *>(address), attribute, dimension, n_dimensions, visitor, into_subobjects != 0,
                     log != 0);
    });
}

} // extern "C"
