/*
 * Object manager, library-internal: the frame that every typed attribute family shares.
 *
 * An attribute record is found from (class, attribute id) through the level index in constant
 * time: OM_level_indices[id] -> entry of the class's level -> entry (class index - first index).
 * The attribute id is tested against the number of attribute ids at every checking level (an
 * id beyond it would index outside the level index); the object's class id only with checking
 * on. A subscript walk starts at the attribute's slot and moves by the strides; a variable
 * dimension moves into the elements of the array whose pointer is stored there, which then
 * holds the memory (the holder, logged before a write instead of the object).
 */
#ifndef OBJECTS_ACCESS_OM_ACCESS_INTERNAL_H
#define OBJECTS_ACCESS_OM_ACCESS_INTERNAL_H

#include <torvo/om_access.h>
#include <torvo/tag.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "objects/core/om_class_internal.h"

/* The object manager's data manager in the tag table (set when the object manager starts). */
extern TAG_dm_index_t OM_tag_data_manager_id;

/* Checks (om_check.cpp): raised by one for every object checked; running a class's checkers
   runs those of its superclasses first, each checker once per generation. */
extern int OM__check_generation;
OM_check_status_t OM__run_class_checkers(void *object, const OM_check_sink_t *sink, const OM_class_t *cls);

namespace om_access {

/* The class record of an object; with checking on its class id must be a current class. */
inline OM_class_t *object_class(const void *object)
{
    const int id = static_cast<const OM_object_t *>(object)->isa;
    if (MACH__checking_level > 0 && (id < 0 || id >= OM_number_of_classes || !OM_class_index[id]))
        KV_RAISE(580039, "Bad class id %d", id);
    return OM_class_index[id];
}

/* The attribute record of an attribute id in a class, or null. */
inline OM_attribute_t *lookup(const OM_class_t *cls, int attribute_id)
{
    if (unsigned(attribute_id) >= unsigned(OM_world->number_of_attribute_ids))
        return nullptr;
    const OM_attribute_level_index_t *levels = OM_level_indices[attribute_id];
    if (!levels || unsigned(cls->level) >= unsigned(levels->number_of_elements))
        return nullptr;
    OM_attribute_data_t *data = const_cast<OM_attribute_level_index_t *>(levels)->values()[cls->level];
    if (!data)
        return nullptr;
    const unsigned k = unsigned(cls->index - data->first_index);
    return k < unsigned(data->number_of_elements) ? data->values()[k] : nullptr;
}

/* 580001 "Attribute "%s" not in class "%s"\n". */
[[noreturn]] void not_in_class(const OM_class_t *cls, int attribute_id);

inline OM_attribute_t *attribute_in_class(const OM_class_t *cls, int attribute_id)
{
    OM_attribute_t *att = lookup(cls, attribute_id);
    if (!att)
        not_in_class(cls, attribute_id);
    return att;
}

inline const char *name_of(const OM_attribute_t *att)
{
    return att->name ? att->name->chars() : "";
}

inline int n_dims(const OM_attribute_t *att) { return OM__n_dims(att); }
inline const int *dims_of(const OM_attribute_t *att) { return att->dims->values(); }
inline const int *strides_of(const OM_attribute_t *att) { return att->strides->values(); }

/* A place in memory and the object that holds it. */
struct Place {
    char *address;
    void *holder;
};

/* The array whose pointer is stored at slot, for a variable dimension of the given stride: its
   first element and its length in that dimension (0 for no array). */
struct Entered {
    void *vla;
    char *values;
    int length;
};
inline Entered enter_array(const char *slot, const OM_attribute_t *att, int stride)
{
    void *vla;
    std::memcpy(&vla, slot, sizeof vla);
    if (!vla)
        return Entered{nullptr, nullptr, 0};
    const OM_class_t *cls = object_class(vla);
    int length = static_cast<const OM_int_vla_t *>(vla)->number_of_elements;
    if (stride != att->size && att->size > 0 && stride / att->size > 0)
        length /= stride / att->size;
    return Entered{vla, static_cast<char *>(vla) + cls->size, length};
}

/* One dimension of an attribute from its slot: its elements (null for no array), length and
   stride, and for a variable dimension the array entered. */
struct Span {
    char *values;
    int length;
    int stride;
    void *vla;
    bool variable;
};
inline Span span_at(char *slot, const OM_attribute_t *att, int dimension)
{
    const int length = dims_of(att)[dimension], stride = strides_of(att)[dimension];
    if (length >= 0)
        return Span{slot, length, stride, nullptr, false};
    Entered e = enter_array(slot, att, stride);
    return Span{e.values, e.length, stride, e.vla, true};
}

/* Walks the first count subscripts from the attribute's slot (580009 for one out of range). */
Place walk(void *object, const OM_attribute_t *att, int count, const int *subscripts);

/* 580009 "%d out of range 0..%d for dimension %d of attribute "%s"". */
[[noreturn]] void subscript_out_of_range(const OM_attribute_t *att, int subscript, int length, int dimension);

/* The element an element setter writes: the leading subscripts walked to the slot of the last
   dimension, then in a variable last dimension its array entered (the element is replaced there,
   or appended at the length), in a fixed one the last subscript checked (580009). */
struct LastElement {
    Place slot;     /* the last dimension's slot and its holder */
    int index;      /* the last subscript */
    bool variable;
    Entered array;  /* variable: the array entered */
    char *address;  /* fixed: the element */

    /* Variable: how many elements the replace routine deletes (none for an append). */
    int n_replaced() const { return index < array.length ? 1 : 0; }
    /* Variable: stores the array the replace routine handed back. */
    void store(void *vla) const;
};
inline LastElement last_element(void *object, const OM_attribute_t *att, int n_subscripts, const int *subscripts)
{
    const int d = n_subscripts - 1;
    Place p = walk(object, att, d, subscripts);
    const int length = dims_of(att)[d], stride = strides_of(att)[d], s = subscripts[d];
    if (length < 0)
        return LastElement{p, s, true, enter_array(p.address, att, stride), nullptr};
    if (s < 0 || s >= length)
        subscript_out_of_range(att, s, length, d);
    return LastElement{p, s, false, Entered{}, p.address + int64_t(stride) * s};
}

/* Range forms (start + number over a dimension of the given length, summed in 64 bits):
   whether the range lies inside it, and 580009 "Bad arguments to <operation> ..." when not. */
inline bool in_range(int start, int number, int64_t length)
{
    return start >= 0 && number >= 0 && int64_t(start) + number <= length;
}
[[noreturn]] void bad_range(const char *operation, int start, int number, int length);

/* Varargs forms: 580056 "nsubscripts %d is too big" beyond OM_MAX_SUBSCRIPTS (checked before the
   list is read), then the n subscripts taken from the list. */
void check_subscript_count(int n_subscripts);
inline void take_subscripts(va_list args, int n, int *subscripts)
{
    for (int i = 0; i < n; ++i)
        subscripts[i] = va_arg(args, int);
}

/* The subscripts of a varargs form, read from the arguments after the last named one, n. */
struct Subscripts {
    int values[OM_MAX_SUBSCRIPTS];
};
/* Declares the Subscripts s of the calling varargs function and reads n of them (the count
   must already be checked); KV_TAKE_SUBSCRIPTS checks the count first (580056). va_start has to
   run in the varargs function itself, hence macros. */
#define KV_READ_SUBSCRIPTS(s, n)                                                                   \
    om_access::Subscripts s;                                                                       \
    {                                                                                              \
        va_list args_;                                                                             \
        va_start(args_, n);                                                                        \
        om_access::take_subscripts(args_, n, s.values);                                            \
        va_end(args_);                                                                             \
    }
#define KV_TAKE_SUBSCRIPTS(s, n)                                                                   \
    om_access::check_subscript_count(n);                                                           \
    KV_READ_SUBSCRIPTS(s, n)

/* 580056 "Bad number of subscripts %d for attribute "%s"". */
[[noreturn]] void bad_subscript_count(const OM_attribute_t *att, int n_subscripts);

/* Logs the holder of memory before a write. */
inline void log_holder(void *holder) { OM__log_for_write(holder); }

/* Stores a new array pointer in a slot of the holder (logged) when it changed. */
inline void store_array(void *holder, char *slot, void *old_vla, void *new_vla)
{
    if (new_vla == old_vla)
        return;
    log_holder(holder);
    std::memcpy(slot, &new_vla, sizeof new_vla);
}

inline void LastElement::store(void *vla) const { store_array(slot.holder, slot.address, array.vla, vla); }

} // namespace om_access

#endif
