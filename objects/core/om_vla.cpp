/*
 * Variable-length arrays: the objects that hold the elements of a variable dimension, the one
 * routine through which every array is made, grown, shrunk and freed (OM__adjust_vla), the
 * capacity policy, the replace routines of the typed families and the public operations on
 * variable dimensions.
 *
 * How it works
 *  - An attribute with a variable dimension holds, in the slot its leading subscripts reach, a
 *    pointer to an array object (null while empty). The array holds the remaining dimensions
 *    flattened: its count is in basic elements, and an entry of the variable dimension is
 *    stride / element size of them (the inner factor). An array inside another array's elements
 *    has that array as its holder, which is logged before the pointer is stored.
 *  - Capacity. An array's allocated length follows from its mode bits: exact (no bit), power of
 *    two (OM_pow2_flag) or a multiple of 64 (OM_chunked_flag). The two arrays adjusted last are
 *    remembered: an array adjusted twice in a row goes to power-of-two capacities, two arrays
 *    adjusted in turn go to chunks of 64, arrays changed once stay exact. Mode bits are sticky;
 *    a chunked array adjusted while it is the last one adjusted turns power of two. A change
 *    that keeps the capacity works in place; any other makes a new array and frees the old one.
 *    Exact arrays always move.
 *  - Dropped elements release what they hold: strings lose a reference, UTF-8 strings and
 *    subobjects are deleted, stubs lose the stub reference of their slot and two-way references
 *    their back-pointer (a subobject only when this array owns it). Elements that hold stubs or subobjects, or two-way references, are moved
 *    one at a time so that stub references and subobject owners follow them to their new slots.
 *  - Every array made or freed here is counted in the world's object counts (logged) and told to
 *    leak tracking; every write to an array or its holder is logged for the current undo mark
 *    first. Block sizes are computed in 64 bits and checked before anything is allocated.
 *
 * Process-wide state (one struct): the table from attribute type to array class, and the two
 * arrays adjusted last. The latter are only ever compared with; they are never followed.
 */
#include "objects/core/om_vla_internal.h"

#include "objects/access/om_access_internal.h"
#include "objects/core/om_set_internal.h"

#include <torvo/sm.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <type_traits>
#include <vector>

using namespace om_access;

namespace {

constexpr int kChunk = 64;

struct VlaState {
    int class_of_type[OM__n_vla_types];
    const void *last_adjusted;
    const void *previous_adjusted;
};

constexpr VlaState initial_state()
{
    VlaState s{};
    for (int &c : s.class_of_type)
        c = -1;
    return s;
}
constinit VlaState vs = initial_state();

OM_int_vla_t *header(void *vla) { return static_cast<OM_int_vla_t *>(vla); }
const OM_int_vla_t *header(const void *vla) { return static_cast<const OM_int_vla_t *>(vla); }
int count_of(const void *vla) { return vla ? header(vla)->number_of_elements : 0; }
char *elements(void *vla, const OM__vla_shape_t &s) { return static_cast<char *>(vla) + s.fixed; }

[[noreturn]] void no_space(uint64_t bytes)
{
    KV_RAISE(-580012, "OM out of space trying to allocate %lu", (unsigned long)bytes);
}

/* The block of an array: fixed part plus count elements, at most INT_MAX bytes. */
int block_bytes(const OM__vla_shape_t &s, int64_t count)
{
    uint64_t bytes = 0;
    if (count < 0 || __builtin_mul_overflow(uint64_t(count), uint64_t(s.element), &bytes) ||
        __builtin_add_overflow(bytes, uint64_t(s.fixed), &bytes))
        no_space(UINT64_MAX);
    if (bytes > uint64_t(INT_MAX))
        no_space(bytes);
    return int(bytes);
}

/* A count computed in 64 bits as an int: beyond INT_MAX it could not be allocated. */
int as_count(int64_t n)
{
    if (n > INT_MAX)
        no_space(uint64_t(n));
    return n < INT_MIN ? INT_MIN : int(n);
}

bool is_reference_class(int class_id)
{
    if (class_id <= 0)
        return false;
    if (class_id == OM_pointer_vla_c || class_id == OM_tag_vla_c)
        return true;
    if (OM_reference_vla_c <= 0)
        return false;
    const OM_class_t *cls = OM__class_record(class_id);
    return cls && OM__derives_from(cls, OM_reference_vla_c);
}

void *owner_of(void *vla)
{
    return is_reference_class(header(vla)->isa) ? static_cast<OM_pointer_vla_t *>(vla)->reference_vla_owner : nullptr;
}

/* A new array of capacity elements holding count, with a mode bit; counted. */
void *make(int class_id, const OM__vla_shape_t &s, int64_t capacity, int count, uint16_t mode)
{
    const int bytes = block_bytes(s, capacity);
    void *v = OM__alloc(bytes);
    OM_int_vla_t *h = header(v);
    h->isa = int16_t(class_id);
    h->om_flags = uint16_t((h->om_flags & (OM_logged_flag | OM_allocated_flag | OM_alt_logged_flag)) | mode);
    h->number_of_elements = count;
    if (is_reference_class(class_id))
        static_cast<OM_pointer_vla_t *>(v)->reference_vla_owner = nullptr;
    OM__note_object_count(v, class_id, 1);
    return v;
}

void clear(void *vla, const OM__vla_shape_t &s, int64_t from, int64_t to)
{
    if (to > from)
        std::memset(elements(vla, s) + from * s.element, 0, size_t((to - from) * s.element));
}

bool is_stub(const void *object)
{
    return object && OM_stub_c > 0 && static_cast<const OM_object_t *>(object)->isa == OM_stub_c &&
           OM__is_stub_address(object);
}

void delete_stub_reference(void *stub, void *object, int offset)
{
    OM__service(OM__services.delete_stub_reference_from, "Stub references")(stub, object, offset);
}

void remove_back_reference(void *referencer, TAG_t tag, OM_attribute_t *att)
{
    if (OM__services.remove_back_reference)
        OM__services.remove_back_reference(referencer, tag, att);
}

TAG_t tag_of_element(const char *p)
{
    TAG_t t;
    std::memcpy(&t, p, sizeof t);
    return t;
}

void *pointer_of_element(const char *p)
{
    void *v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/* Whether an element of a subobject array belongs to the array: its owner is the array, the
   array's owner, or none. A subobject whose owner is another object (a shallow copy's arrays share their
   source's subobjects) is left to its owner. */
bool owned_by(const void *element, const void *vla)
{
    struct Subobject {
        int16_t isa;
        uint16_t om_flags;
        void *om_method_descriptor;
        void *subobject_owner;
    };
    const auto *o = static_cast<const Subobject *>(element);
    const OM_class_t *cls = OM__class_record(o->isa);
    return OM_subobject_c <= 0 || !cls || !OM__derives_from(cls, OM_subobject_c) || !o->subobject_owner ||
           o->subobject_owner == vla ||
           o->subobject_owner == owner_of(const_cast<void *>(vla));
}

/* Releases what the d elements from s on hold (step 4 of the adjustment). */
void release(OM_attribute_t *att, void *vla, const OM__vla_shape_t &s, int start, int n, bool subobject, bool two_way)
{
    for (int i = start; i < start + n; ++i) {
        char *p = elements(vla, s) + int64_t(i) * s.element;
        const int offset = s.fixed + i * s.element;
        switch (s.type) {
        case OM_type_pointer: {
            void *element = pointer_of_element(p);
            if (!element)
                break;
            /* The tombstone is never back-referenced. */
            if (two_way && OM__services.remove_back_reference && element != OM_world->tombstone)
                remove_back_reference(owner_of(vla), OM__service(OM__services.ask_object_tag, "Object tags")(element), att);
            if (subobject) {
                /* Only a subobject this array owns goes with it. */
                if (owned_by(element, vla))
                    OM__delete_owned_object(element);
            }
            else if (is_stub(element))
                delete_stub_reference(element, vla, offset);
            break;
        }
        case OM_type_tag: {
            const TAG_t tag = tag_of_element(p);
            void *object = tag && tag != OM_world->tombstone_tag ? TAG_ask_pointer_of_tag(tag) : nullptr;
            if (!object)
                break;
            if (two_way)
                remove_back_reference(owner_of(vla), tag, att);
            if (is_stub(object))
                delete_stub_reference(object, vla, offset);
            break;
        }
        case OM_type_string:
            OM__free_string(static_cast<OM_string_t *>(pointer_of_element(p)));
            break;
        case OM_type_utf8_string:
            if (void *element = pointer_of_element(p))
                OM__delete_owned_object(element);
            break;
        default:
            if (MACH__checking_level > 0)
                KV_INTERNAL("Assertion failed: 0");
            break;
        }
    }
}

/* Frees an array given up by an adjustment (step 9). */
void give_up(void *old, void *result, const OM__vla_shape_t &s, int class_id)
{
    if (MACH__checking_level > 0 && result && OM_is_object_watched(old))
        OM_watch_object(result);
    const int64_t allocated = OM__vla_allocated_length(old);
    OM__note_object_count(old, class_id, -1);
    OM__free(old, block_bytes(s, allocated), false);
}

[[noreturn]] void bad_adjust(int start, int n_add, int n_delete, int length, bool empty)
{
    if (empty)
        KV_RAISE(580055, "Bad args to OM__adjust_vla: start %d nadd %d ndel %d length 0", start, n_add, n_delete);
    KV_RAISE(580055, "Bad args to OM__adjust_vla: start %d nadd %d ndel %d length %d", start, n_add, n_delete, length);
}

/* ---- the frame of the public operations ------------------------------------------------------ */

/* Dimension n_subscripts of an attribute, reached through its leading subscripts. */
struct Dimension {
    OM_attribute_t *att;
    int index;     /* which dimension */
    int size;      /* dims[index]: negative for a variable dimension */
    char *slot;    /* a variable dimension: where its array pointer is kept */
    void *holder;  /* the object or array whose memory holds the slot */
    void *vla;     /* its array, or null */
    int length;    /* its length in entries */
    int factor;    /* basic elements per entry */
};

Dimension reach(const void *object, OM_attribute_t *att, int n_subscripts, const int *subscripts)
{
    if (n_subscripts < 0 || n_subscripts >= n_dims(att))
        bad_subscript_count(att, n_subscripts);
    Place p = walk(const_cast<void *>(object), att, n_subscripts, subscripts);
    const Span span = span_at(p.address, att, n_subscripts);
    Dimension d{att, n_subscripts, dims_of(att)[n_subscripts], p.address, p.holder, span.vla, span.length, 1};
    if (att->size > 0 && span.stride / att->size > 0)
        d.factor = span.stride / att->size;
    return d;
}

Dimension reach(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    return reach(object, attribute_in_class(object_class(object), attribute_id), n_subscripts, subscripts);
}

void require_variable(const Dimension &d)
{
    if (d.size >= 0)
        KV_RAISE(580018, "Dimension %d of attribute \"%s\" is not variable length", d.index, name_of(d.att));
}

void store(const Dimension &d, void *vla) { OM__set_vla_pointer(d.holder, d.slot, vla); }

/* After a reorder, moves the stub references of the moved pointer or tag elements. */
void fix_moved_stubs(void *vla, const OM__vla_shape_t &s, int64_t from, int64_t to, int64_t n)
{
    for (int64_t k = 0; k < n; ++k) {
        const char *p = elements(vla, s) + (to + k) * s.element;
        void *object = s.type == OM_type_pointer ? pointer_of_element(p) : TAG_ask_pointer_of_tag(tag_of_element(p));
        if (is_stub(object))
            OM__service(OM__services.fixup_stub_reference, "Stub references")(
                object, vla, int(s.fixed + (from + k) * s.element), vla, int(s.fixed + (to + k) * s.element));
    }
}

void reorder(const void *object, int attribute_id, int start, int length, int new_start, int n_subscripts,
             const int *subscripts)
{
    Dimension d = reach(object, attribute_id, n_subscripts, subscripts);
    require_variable(d);
    const int dim = d.length;
    if (start < 0 || length < 0 || new_start < 0 || int64_t(start) + length > dim || int64_t(new_start) + length > dim)
        KV_RAISE(580009, "Invalid args to OM_reorder_elems start %d length %d new_start %d dim %d", start, length,
                 new_start, dim);
    if (!d.vla || length == 0 || start == new_start)
        return;
    const OM__vla_shape_t s = OM__vla_shape(header(d.vla)->isa);
    OM__log_for_write(d.vla);
    const int64_t unit = int64_t(s.element) * d.factor;
    char *base = elements(d.vla, s);
    const int64_t a = start * unit, b = new_start * unit, n = length * unit;
    auto *buffer = static_cast<char *>(SM_alloc(int(n)));
    std::memcpy(buffer, base + a, size_t(n));
    if (start < new_start)
        std::memmove(base + a, base + a + n, size_t((new_start - start) * unit));
    else
        std::memmove(base + b + n, base + b, size_t((start - new_start) * unit));
    std::memcpy(base + b, buffer, size_t(n));
    SM_free(buffer);

    const bool references = (s.type == OM_type_pointer || s.type == OM_type_tag) &&
                            (header(d.vla)->om_flags & (OM_stub_pointer_flag | OM_stub_tag_flag));
    if (!references)
        return;
    /* Elements, in basic elements: the block moved from start to new_start, and the entries in
       between moved by the block's length the other way. */
    const int64_t f = d.factor;
    fix_moved_stubs(d.vla, s, start * f, new_start * f, length * f);
    if (start < new_start)
        fix_moved_stubs(d.vla, s, (int64_t(start) + length) * f, start * f, (int64_t(new_start) - start) * f);
    else
        fix_moved_stubs(d.vla, s, new_start * f, (int64_t(new_start) + length) * f, (int64_t(start) - new_start) * f);
}

} // namespace

/* ---- shapes and the type table --------------------------------------------------------------- */

OM__vla_shape_t OM__vla_shape(int class_id)
{
    const OM_class_t *cls = class_id > 0 ? OM__class_record(class_id) : nullptr;
    if (cls && (cls->state & OM_class_state_initialised) && cls->variable_attribute &&
        cls->variable_attribute->size > 0)
        return OM__vla_shape_t{cls->size, cls->variable_attribute->size, cls->variable_attribute->type,
                               cls->variable_attribute->properties};
    /* The arrays that the meta schema makes before its classes are laid out. */
    if (class_id > 0 && class_id == OM_int_vla_c)
        return OM__vla_shape_t{int(sizeof(OM_int_vla_t)), int(sizeof(int32_t)), OM_type_int, 0};
    if (class_id > 0 && class_id == OM_pointer_vla_c)
        return OM__vla_shape_t{int(sizeof(OM_pointer_vla_t)), int(sizeof(void *)), OM_type_pointer, OM_prop_inter_file};
    KV_INTERNAL("Assertion failed: array class %d is laid out", class_id);
}

void OM__init_vla_tables()
{
    const int table[OM__n_vla_types] = {
        OM_logical_vla_c,  /* 0 logical */
        OM_char_vla_c,     /* 1 char */
        OM_short_vla_c,    /* 2 short */
        OM_int_vla_c,      /* 3 int */
        OM_pointer_vla_c,  /* 4 pointer */
        OM_float_vla_c,    /* 5 float */
        OM_double_vla_c,   /* 6 double */
        OM_byte_vla_c,     /* 7 byte */
        OM_date_vla_c,     /* 8 date */
        OM_tag_vla_c,      /* 9 tag */
        -1,                /* 10 dummy */
        -1,                /* 11 dummy */
        -1,                /* 12 class */
        OM_string_vla_c,   /* 13 string */
        OM_function_vla_c, /* 14 function */
        OM_untyped_pointer_vla_c, /* 15 u_pointer */
        OM_utf8_string_vla_c,     /* 16 utf8_string */
        OM_qn_tag_vla_c,   /* 17 qn_tag */
        -1,                /* 18 relation */
        -1,                /* 19 descriptor */
    };
    std::copy(std::begin(table), std::end(table), vs.class_of_type);
}

int OM__class_for_vla(const OM_attribute_t *att)
{
    if (att->type == OM_type_string && (att->properties & OM_prop_utf8))
        return OM_utf8_string_vla_c;
    return OM_ask_vla_class_for_type(att->type);
}

/* ---- capacity -------------------------------------------------------------------------------- */

int OM__next_power_of_two(int n)
{
    if (n < 0)
        KV_INTERNAL("OM__next_power_of_two given negative value %d", n);
    if (n > (1 << 30))
        KV_INTERNAL("OM__next_power_of_two overflow for %d", n);
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

OM__vla_capacity_t OM__vla_capacity(uint16_t flags, bool last_adjusted, bool previous_adjusted, int64_t length)
{
    if ((flags & OM_pow2_flag) || last_adjusted) {
        int64_t p = 1;
        while (p < length)
            p *= 2;
        return OM__vla_capacity_t{OM__vla_mode::power_of_two, p};
    }
    if ((flags & OM_chunked_flag) || previous_adjusted)
        return OM__vla_capacity_t{OM__vla_mode::chunked, (length + kChunk - 1) / kChunk * kChunk};
    return OM__vla_capacity_t{OM__vla_mode::exact, length};
}

void OM__forget_adjusted_vlas()
{
    vs.last_adjusted = nullptr;
    vs.previous_adjusted = nullptr;
}

/* ---- making, storing and freeing ------------------------------------------------------------- */

void *OM__create_simple_vla(int type, int n)
{
    int class_id;
    if (type == OM_type_int)
        class_id = OM_int_vla_c;
    else if (type == OM_type_pointer)
        class_id = OM_pointer_vla_c;
    else
        KV_RAISE(580504, "Bad type %d passed to OM__create_simple_vla", type);
    const OM__vla_shape_t s = OM__vla_shape(class_id);
    void *v = make(class_id, s, n, n, 0);
    clear(v, s, 0, n);
    return v;
}

void *OM__pointer_vla_owner(void *holder)
{
    auto *cells = static_cast<OM_pointer_vla_t *>(holder);
    if (!cells || cells->isa <= 0 || cells->isa >= OM_number_of_classes || !OM_is_subclass(cells->isa, OM_pointer_vla_c))
        return nullptr;
    return cells->reference_vla_owner;
}

void *OM__create_vla_no_zero(int class_id, int n)
{
    return make(class_id, OM__vla_shape(class_id), n, n, 0);
}

void OM__set_vla_pointer(void *holder, void *slot, void *vla)
{
    if (vla && is_reference_class(header(vla)->isa)) {
        OM__log_for_write(vla);
        static_cast<OM_pointer_vla_t *>(vla)->reference_vla_owner = static_cast<OM_object_t *>(holder);
    }
    OM__log_for_write(holder);
    std::memcpy(slot, &vla, sizeof vla);
}

void OM__free_vla(void *vla)
{
    if (!vla)
        return;
    const int class_id = header(vla)->isa;
    const OM__vla_shape_t s = OM__vla_shape(class_id);
    const int64_t allocated = OM__vla_allocated_length(vla);
    OM__note_object_count(vla, class_id, -1);
    OM__free(vla, block_bytes(s, allocated), false);
}

void OM__delete_owned_object(void *object)
{
    if (!object)
        return;
    if (OM__services.delete_object) {
        OM__services.delete_object(object);
        return;
    }
    const int isa = static_cast<OM_object_t *>(object)->isa;
    if (isa > 0 && isa == OM_string_c) {
        OM__free_string(static_cast<OM_string_t *>(object));
        return;
    }
    if (isa > 0 && isa == OM_utf8_string_c) {
        const int size = OM__string_size(static_cast<OM_string_t *>(object));
        OM__note_object_count(object, isa, -1);
        OM__free(object, size, false);
        return;
    }
    const OM_class_t *cls = isa > 0 ? OM__class_record(isa) : nullptr;
    const bool array = isa > 0 && (isa == OM_int_vla_c || isa == OM_pointer_vla_c ||
                                   (cls && OM_vla_c > 0 && OM__derives_from(cls, OM_vla_c)));
    if (array) {
        /* An array given up as a whole: its strings go with it. */
        const OM__vla_shape_t s = OM__vla_shape(isa);
        if (s.type == OM_type_string || s.type == OM_type_utf8_string)
            release(nullptr, object, s, 0, count_of(object), false, false);
        OM__free_vla(object);
        return;
    }
    KV_INTERNAL("Object deletion is not available (object &%p of class %d)", object, isa);
}

/* ---- the adjustment -------------------------------------------------------------------------- */

void OM__check_adjust_args(const void *vla, int start, int n_delete, int n_add)
{
    if (!vla) {
        if (start != 0 || n_delete != 0 || n_add < 0)
            bad_adjust(start, n_add, n_delete, 0, true);
        return;
    }
    const int length = count_of(vla);
    if (start < 0 || n_add < 0 || n_delete < 0 || int64_t(start) + n_delete > length)
        bad_adjust(start, n_add, n_delete, length, false);
}

void *OM__adjust_vla(OM_attribute_t *att, int class_id, void *vla, int start, int n_delete, int n_add)
{
    if (MACH__checking_level > 0 &&
        (class_id <= 0 || class_id >= OM_number_of_classes || !OM_class_index[class_id]))
        KV_RAISE(580039, "Bad class id %d", class_id);
    const OM__vla_shape_t s = OM__vla_shape(class_id);
    const bool subobject = att && (att->properties & OM_prop_subobject);
    const bool two_way = att && (att->properties & OM_prop_two_way);

    OM__check_adjust_args(vla, start, n_delete, n_add);
    if (!vla) {
        if (n_add == 0)
            return nullptr;
        void *v = make(class_id, s, n_add, n_add, 0);
        clear(v, s, 0, n_add);
        return v;
    }

    const int old_length = count_of(vla);
    const int64_t allocated = OM__vla_allocated_length(vla);
    const int length = as_count(int64_t(old_length) + n_add - n_delete);
    const uint16_t flags = header(vla)->om_flags;
    if ((s.properties & OM_prop_deref) || subobject || two_way || (flags & (OM_stub_pointer_flag | OM_stub_tag_flag)))
        release(att, vla, s, start, n_delete, subobject, two_way);

    void *result = vla;
    if (length == 0) {
        result = nullptr;
    } else if (n_add == n_delete) {
        OM__log_for_write(vla);
        clear(vla, s, start, int64_t(start) + n_add);
    } else {
        const OM__vla_capacity_t c =
            OM__vla_capacity(flags, vla == vs.last_adjusted, vla == vs.previous_adjusted, length);
        if (c.mode == OM__vla_mode::exact) {
            result = make(class_id, s, length, length, 0);
        } else {
            if (c.capacity != allocated)
                result = make(class_id, s, c.capacity, length, 0);
            OM__log_for_write(result);
            OM_int_vla_t *h = header(result);
            if (c.mode == OM__vla_mode::power_of_two)
                h->om_flags = uint16_t((h->om_flags | OM_pow2_flag) & ~OM_chunked_flag);
            else
                h->om_flags = uint16_t(h->om_flags | OM_chunked_flag);
            h->number_of_elements = length;
        }
        vs.previous_adjusted = vs.last_adjusted;
        vs.last_adjusted = result;

        /* The kept elements: the first start ones (only into a new array) and the tail after
           the dropped ones. */
        const int tail = old_length - start - n_delete;
        const int from = start + n_delete, to = start + n_add;
        const bool one_by_one = (flags & (OM_stub_pointer_flag | OM_stub_tag_flag)) || subobject || two_way;
        if (one_by_one) {
            if (result != vla)
                for (int i = 0; i < start; ++i)
                    OM__move_vla_reference(att, vla, i, result, i);
            if (n_add < n_delete) {
                for (int i = 0; i < tail; ++i)
                    OM__move_vla_reference(att, vla, from + i, result, to + i);
            } else {
                for (int i = tail - 1; i >= 0; --i)
                    OM__move_vla_reference(att, vla, from + i, result, to + i);
            }
        } else {
            if (result != vla)
                std::memcpy(elements(result, s), elements(vla, s), size_t(int64_t(start) * s.element));
            std::memmove(elements(result, s) + int64_t(to) * s.element, elements(vla, s) + int64_t(from) * s.element,
                         size_t(int64_t(tail) * s.element));
        }
        clear(result, s, start, int64_t(start) + n_add);
        if (result != vla) {
            const int64_t capacity = OM__vla_allocated_length(result);
            clear(result, s, length, capacity);
        }
    }
    if (result != vla)
        give_up(vla, result, s, class_id);
    return result;
}

void OM__move_vla_reference(const OM_attribute_t *att, void *old_vla, int old_index, void *new_vla, int new_index)
{
    const OM__vla_shape_t os = OM__vla_shape(header(old_vla)->isa);
    const OM__vla_shape_t ns = OM__vla_shape(header(new_vla)->isa);
    if (os.type != OM_type_pointer && os.type != OM_type_tag) {
        if (MACH__checking_level > 0)
            KV_INTERNAL("Assertion failed: 0");
        return;
    }
    const char *from = elements(old_vla, os) + int64_t(old_index) * os.element;
    char *to = elements(new_vla, ns) + int64_t(new_index) * ns.element;
    std::memmove(to, from, size_t(os.element));
    void *object;
    if (os.type == OM_type_pointer)
        object = pointer_of_element(to);
    else
        object = MACH__checking_level > 0 ? TAG_ask_pointer_of_tag(tag_of_element(to))
                                          : TAG__ask_pointer_inline(tag_of_element(to));
    if (!object)
        return;
    if (is_stub(object))
        OM__service(OM__services.fixup_stub_reference, "Stub references")(
            object, old_vla, os.fixed + old_index * os.element, new_vla, ns.fixed + new_index * ns.element);
    if (os.type == OM_type_pointer && att && (att->properties & OM_prop_subobject)) {
        if (MACH__checking_level > 0 && OM_subobject_c > 0) {
            const int isa = static_cast<const OM_object_t *>(object)->isa;
            const OM_class_t *cls = isa > 0 && isa < OM_number_of_classes ? OM_class_index[isa] : nullptr;
            if (!OM_valid_pointer(object))
                KV_RAISE(580014, "&%p is not a valid OM object", object);
            if (!cls || !OM__derives_from(cls, OM_subobject_c))
                KV_RAISE(580014, "Object &%p is of class %s, not of class %s", object, cls ? OM__class_name(cls) : "",
                         OM__class_name(OM__class_record(OM_subobject_c)));
        }
        struct Subobject {
            int16_t isa;
            uint16_t om_flags;
            void *om_method_descriptor;
            void *subobject_owner;
        };
        auto *sub = static_cast<Subobject *>(object);
        OM__log_for_write(sub);
        sub->subobject_owner = new_vla;
    }
}

/* ---- replace routines ------------------------------------------------------------------------ */

void *OM__replace_simple(OM_attribute_t *att, void *vla, int start, int n_delete, int n_add, const void *values)
{
    if (MACH__checking_level > 0 && (att->type == OM_type_pointer || att->type == OM_type_tag))
        KV_INTERNAL("Assertion failed: att->type != OM_type_pointer && att->type != OM_type_tag");
    const int class_id = OM__class_for_vla(att);
    const OM__vla_shape_t s = OM__vla_shape(class_id);
    auto replace = [&](const void *from) {
        void *result = OM__adjust_vla(att, class_id, vla, start, n_delete, n_add);
        if (n_add > 0)
            std::memcpy(elements(result, s) + int64_t(start) * s.element, from, size_t(int64_t(n_add) * s.element));
        return result;
    };
    /* Values taken from the array being replaced are copied first: the adjustment may move or
       free it. */
    const auto v = reinterpret_cast<uintptr_t>(values), base = reinterpret_cast<uintptr_t>(vla);
    if (!vla || n_add <= 0 || v < base || v >= base + uint64_t(block_bytes(s, OM__vla_allocated_length(vla))))
        return replace(values);
    OM__check_adjust_args(vla, start, n_delete, n_add);
    return kv::boundary([&] {
        const auto *from = static_cast<const char *>(values);
        std::vector<char> copy(from, from + int64_t(n_add) * s.element);
        return replace(copy.data());
    });
}

namespace {

template <class Stored, class Given>
void *replace_converted(int class_id, void *vla, int start, int n_delete, int n_add, const Given *values)
{
    void *result = OM__adjust_vla(nullptr, class_id, vla, start, n_delete, n_add);
    if (n_add > 0) {
        const OM__vla_shape_t s = OM__vla_shape(class_id);
        char *p = elements(result, s) + int64_t(start) * s.element;
        for (int i = 0; i < n_add; ++i) {
            Stored v;
            if constexpr (std::is_same_v<Given, int>)
                v = static_cast<Stored>(static_cast<std::make_unsigned_t<Stored>>(values[i]));
            else
                v = static_cast<Stored>(values[i]);
            std::memcpy(p + int64_t(i) * sizeof v, &v, sizeof v);
        }
    }
    return result;
}

/* The strings of texts, made before any old one is released (a text may lie in one). */
template <class Make>
void *replace_texts(OM_attribute_t *att, int class_id, void *vla, int start, int n_delete, int n_add,
                    const char *const *texts, Make &&make_one)
{
    OM__check_adjust_args(vla, start, n_delete, n_add);
    return kv::boundary([&] {
        std::vector<void *> made(size_t(n_add > 0 ? n_add : 0));
        for (int i = 0; i < n_add; ++i)
            made[size_t(i)] = make_one(texts[i]);
        void *result = OM__adjust_vla(att, class_id, vla, start, n_delete, n_add);
        if (n_add > 0) {
            const OM__vla_shape_t s = OM__vla_shape(class_id);
            std::memcpy(elements(result, s) + int64_t(start) * s.element, made.data(), size_t(n_add) * sizeof(void *));
        }
        return result;
    });
}

} // namespace

void *OM__replace_bytes(void *vla, int start, int n_delete, int n_add, const int *values)
{
    return replace_converted<uint8_t>(OM_byte_vla_c, vla, start, n_delete, n_add, values);
}

void *OM__replace_shorts(void *vla, int start, int n_delete, int n_add, const int *values)
{
    return replace_converted<int16_t>(OM_short_vla_c, vla, start, n_delete, n_add, values);
}

void *OM__replace_floats(void *vla, int start, int n_delete, int n_add, const double *values)
{
    return replace_converted<float>(OM_float_vla_c, vla, start, n_delete, n_add, values);
}

void *OM__replace_strings(OM_attribute_t *att, void *vla, int start, int n_delete, int n_add, const char *const *texts)
{
    const bool shared = (att->properties & OM_prop_shared) != 0;
    return replace_texts(att, OM_string_vla_c, vla, start, n_delete, n_add, texts, [&](const char *text) -> void * {
        if (!shared)
            return OM_create_string(text);
        OM_string_t *s = OM__create_unique_string(text);
        OM__log_for_write(s);
        ++s->reference_count;
        return s;
    });
}

void *OM__replace_utf8_strings(OM_attribute_t *att, void *vla, int start, int n_delete, int n_add,
                               const char *const *texts)
{
    return replace_texts(att, OM_utf8_string_vla_c, vla, start, n_delete, n_add, texts,
                         [](const char *text) -> void * { return OM_create_utf8_string(text); });
}

void OM__replace_generic_elems(void *object, int attribute_id, int value_type, int start, int n_delete, int n_add,
                               const void *values, int n_subscripts, const int *subscripts)
{
    OM_class_t *cls = object_class(object);
    OM_attribute_t *att = attribute_in_class(cls, attribute_id);
    const int nd = n_dims(att);
    if (n_subscripts != nd - 1 || nd == 0)
        bad_subscript_count(att, n_subscripts);
    Dimension d = reach(object, att, n_subscripts, subscripts);
    require_variable(d);
    int wanted;
    switch (att->type) {
    case OM_type_byte:
    case OM_type_short:
        wanted = OM_type_int;
        break;
    case OM_type_float:
        wanted = OM_type_double;
        break;
    default:
        wanted = att->type;
        break;
    }
    if (value_type != wanted)
        KV_RAISE(580069, "Incorrect replace routine called for attribute \"%s\"", name_of(att));
    void *result;
    switch (att->type) {
    case OM_type_byte:
        result = OM__replace_bytes(d.vla, start, n_delete, n_add, static_cast<const int *>(values));
        break;
    case OM_type_short:
        result = OM__replace_shorts(d.vla, start, n_delete, n_add, static_cast<const int *>(values));
        break;
    case OM_type_float:
        result = OM__replace_floats(d.vla, start, n_delete, n_add, static_cast<const double *>(values));
        break;
    case OM_type_string:
        result = OM__replace_strings(att, d.vla, start, n_delete, n_add, static_cast<const char *const *>(values));
        break;
    case OM_type_utf8_string:
        result = OM__replace_utf8_strings(att, d.vla, start, n_delete, n_add, static_cast<const char *const *>(values));
        break;
    default:
        result = OM__replace_simple(att, d.vla, start, n_delete, n_add, values);
        break;
    }
    store(d, result);
}

/* ---- exported -------------------------------------------------------------------------------- */

extern "C" {

KV_API int OM_ask_vla_class_for_type(int type)
{
    if (MACH__checking_level > 0 && type == OM_type_class)
        KV_INTERNAL("Assertion failed: type != OM_type_class");
    if (type < 0 || type >= OM__n_vla_types)
        return -1;
    return vs.class_of_type[type];
}

KV_API int OM_ask_array_length(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    return reach(object, attribute_id, n_subscripts, subscripts).length;
}

KV_API void OM_set_array_length(void *object, int attribute_id, int new_length, int n_subscripts, const int *subscripts)
{
    Dimension d = reach(object, attribute_id, n_subscripts, subscripts);
    require_variable(d);
    const int64_t f = d.factor, old_length = d.length;
    int64_t start, n_delete = 0, n_add = 0;
    if (new_length > old_length) {
        start = old_length * f;
        n_add = (new_length - old_length) * f;
    } else {
        start = int64_t(new_length) * f;
        n_delete = (old_length - new_length) * f;
    }
    void *result = OM__adjust_vla(d.att, OM__class_for_vla(d.att), d.vla, as_count(start), as_count(n_delete),
                                  as_count(n_add));
    store(d, result);
}

KV_API void OM_remove_elems(void *object, int attribute_id, int start, int count, int n_subscripts,
                            const int *subscripts)
{
    Dimension d = reach(object, attribute_id, n_subscripts, subscripts);
    require_variable(d);
    void *result = OM__adjust_vla(d.att, OM__class_for_vla(d.att), d.vla, as_count(int64_t(start) * d.factor),
                                  as_count(int64_t(count) * d.factor), 0);
    store(d, result);
}

KV_API void OM_reorder_elems(void *object, int attribute_id, int start, int length, int new_start, int n_subscripts,
                             const int *subscripts)
{
    reorder(object, attribute_id, start, length, new_start, n_subscripts, subscripts);
}

KV_API int OM_vask_array_length(const void *object, int attribute_id, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_array_length(object, attribute_id, n_subscripts, s.values);
}

KV_API void OM_vset_array_length(void *object, int attribute_id, int new_length, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_set_array_length(object, attribute_id, new_length, n_subscripts, s.values);
}

KV_API void OM_vremove_elems(void *object, int attribute_id, int start, int count, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_remove_elems(object, attribute_id, start, count, n_subscripts, s.values);
}

KV_API void OM_vreorder_elems(void *object, int attribute_id, int start, int length, int new_start, int n_subscripts,
                              ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_reorder_elems(object, attribute_id, start, length, new_start, n_subscripts, s.values);
}

} // extern "C"
