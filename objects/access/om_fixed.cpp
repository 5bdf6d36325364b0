/*
 * Typed attribute access, the families whose values have a fixed width of their own: logical
 * (one byte), date (the clock's 8-byte date record), function (OM_function_t: a registered name
 * and its function) and qn_tag (a 32-bit value kept uninterpreted).
 *
 * How it works
 *  - One template runs the ten operations of every family; a traits record per family gives
 *    the value type, the attribute type it accepts, its texts and its two extra steps: the date
 *    family tests the bounds of a constrained attribute before any write, the function family
 *    resolves values on reading.
 *  - Checks in the frame's order (om_access_internal.h): class id with checking on, attribute
 *    in class, type, shape (simple, subscript count or single dimension), the bounds (dates
 *    only: after the shape, every value of a range tested before any is written), then the
 *    walk, the holder logged and the store. A variable last dimension is written through the
 *    arrays' replace routine, which may hand back a new array (stored through its holder).
 *  - Values are copied in and out of slots as bytes (slots need not be aligned for the type).
 *    A logical setter keeps the low byte of the value given and answers it.
 *  - Functions: a setter keeps the registry's copy of the name (never the caller's buffer, which
 *    may not outlive the object) and the function as given. A reader that finds a name with no
 *    function looks it up; when it is declared, the function is cached in the slot (the holder
 *    logged first), except in a locked object, whose value is resolved for the caller only.
 */
#include "objects/access/om_access_internal.h"
#include "objects/core/om_vla_internal.h"
#include "objects/core/om_constrained_internal.h"

#include <torvo/om_typed.h>

#include <cstdarg>
#include <vector>

using namespace om_access;

namespace {

enum class Form : uint8_t { Simple, Element, Range };

struct LogicalFamily {
    using Value = kv_logical;
    static constexpr int type = OM_type_logical;
    static constexpr int type_error = 580004;
    static constexpr const char *type_text = "Attribute \"%s\" is not of logical type";
    static constexpr const char *ask_range = "OM_ask_logicals";
    static constexpr const char *set_range = "OM_set_logicals";
    static constexpr bool bounded = false;
    static constexpr bool resolved = false;
};
struct DateFamily {
    using Value = CLOCK_date;
    static constexpr int type = OM_type_date;
    static constexpr int type_error = 580008;
    static constexpr const char *type_text = "Attribute \"%s\" is not of date type";
    static constexpr const char *ask_range = "OM_ask_dates";
    static constexpr const char *set_range = "OM_set_dates";
    static constexpr bool bounded = true;
    static constexpr bool resolved = false;
};
struct FunctionFamily {
    using Value = OM_function_t;
    static constexpr int type = OM_type_function;
    static constexpr int type_error = 580070;
    static constexpr const char *type_text = "Attribute \"%s\" is not of OM_function_t type";
    static constexpr const char *ask_range = "OM_ask_functions";
    static constexpr const char *set_range = "OM_set_functions";
    static constexpr bool bounded = false;
    static constexpr bool resolved = true;
};
struct QnTagFamily {
    using Value = int32_t;
    static constexpr int type = OM_type_qn_tag;
    static constexpr int type_error = 580090;
    static constexpr const char *type_text = "Attribute \"%s\" is not of qn_tag type";
    static constexpr const char *ask_range = "OM_ask_qn_tags";
    static constexpr const char *set_range = "OM_set_qn_tags";
    static constexpr bool bounded = false;
    static constexpr bool resolved = false;
};

/* The slot widths of the layout rule on this machine. */
static_assert(sizeof(CLOCK_date) == 8);
static_assert(sizeof(OM_function_t) == 16);

template <class F>
typename F::Value load(const char *p)
{
    typename F::Value v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class F>
void put(char *p, const typename F::Value &v)
{
    std::memcpy(p, &v, sizeof v);
}

/* Class, attribute, type and shape: the checks every form makes first. */
template <class F, Form form>
OM_attribute_t *checked(const void *object, int attribute_id, int n_subscripts = 0)
{
    OM_attribute_t *att = attribute_in_class(object_class(object), attribute_id);
    if (att->type != F::type)
        KV_RAISE(F::type_error, F::type_text, name_of(att));
    if constexpr (form == Form::Simple) {
        if (n_dims(att) != 0)
            KV_RAISE(580056, "Attribute \"%s\" is not simple", name_of(att));
    } else if constexpr (form == Form::Element) {
        if (n_subscripts != n_dims(att))
            bad_subscript_count(att, n_subscripts);
    } else {
        if (n_dims(att) != 1)
            KV_RAISE(580056, "Attribute \"%s\" is not single dimensional", name_of(att));
    }
    return att;
}

/* Dates: 580048 for the first date outside the bounds of a constrained attribute. */
template <class F>
void check_bounds(OM_attribute_t *att, const typename F::Value *values, int number)
{
    if constexpr (F::bounded) {
        if (!(att->properties & (OM_prop_lower_bound | OM_prop_upper_bound)))
            return;
        for (int i = 0; i < number; ++i) {
            if (OM__valid_attribute_value(att, F::type, &values[i]))
                continue;
            char text[32] = "(invalid date)";
            CLOCK_get_date_string(&values[i], 1, text);
            KV_RAISE(580048, "Attempt to set attribute \"%s\" to out of range value %s", name_of(att), text);
        }
    }
}

/* Functions: the value as the registry knows it (its copy of the name). */
template <class F>
typename F::Value stored_form(const typename F::Value &v)
{
    if constexpr (F::resolved) {
        return OM_function_t{v.name ? OM_lookup_unique_function_name(v.name) : nullptr, v.function};
    } else {
        return v;
    }
}

bool locked(const void *o) { return (static_cast<const OM_object_t *>(o)->om_flags & OM_lock_flag) != 0; }

/* Reads a value from its slot; an unresolved function is looked up and, when found, cached in
   the slot unless the object or the holder of the slot is locked. */
template <class F>
typename F::Value read(const void *object, void *holder, char *p)
{
    typename F::Value v = load<F>(p);
    if constexpr (F::resolved) {
        if (v.function || !v.name)
            return v;
        v.function = OM_lookup_function(v.name);
        if (!v.function || locked(object) || locked(holder))
            return v;
        log_holder(holder);
        put<F>(p, v);
    }
    return v;
}

/* The replace routine for the family's elements. */
template <class F>
void *replace(OM_attribute_t *att, void *vla, int start, int n_delete, int n_add, const typename F::Value *values)
{
    return OM__replace_simple(att, vla, start, n_delete, n_add, values);
}

/* ---- the forms ------------------------------------------------------------------------------- */

template <class F>
typename F::Value ask(const void *object, int attribute_id)
{
    OM_attribute_t *att = checked<F, Form::Simple>(object, attribute_id);
    void *o = const_cast<void *>(object);
    return read<F>(object, o, static_cast<char *>(o) + att->offset);
}

template <class F>
typename F::Value ask_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    OM_attribute_t *att = checked<F, Form::Element>(object, attribute_id, n_subscripts);
    Place p = walk(const_cast<void *>(object), att, n_subscripts, subscripts);
    return read<F>(object, p.holder, p.address);
}

template <class F>
void ask_range(const void *object, int attribute_id, int start, int number, typename F::Value *values)
{
    OM_attribute_t *att = checked<F, Form::Range>(object, attribute_id);
    void *o = const_cast<void *>(object);
    const Span r = span_at(static_cast<char *>(o) + att->offset, att, 0);
    if (!in_range(start, number, r.length))
        bad_range(F::ask_range, start, number, r.length);
    void *holder = r.vla ? r.vla : o;
    /* Every value is resolved before the range is copied out. */
    for (int i = 0; i < number; ++i)
        values[i] = read<F>(object, holder, r.values + int64_t(r.stride) * (int64_t(start) + i));
}

template <class F>
typename F::Value set(void *object, int attribute_id, typename F::Value value)
{
    OM_attribute_t *att = checked<F, Form::Simple>(object, attribute_id);
    check_bounds<F>(att, &value, 1);
    const typename F::Value v = stored_form<F>(value);
    log_holder(object);
    put<F>(static_cast<char *>(object) + att->offset, v);
    return v;
}

template <class F>
typename F::Value set_elem(void *object, int attribute_id, typename F::Value value, int n_subscripts,
                           const int *subscripts)
{
    OM_attribute_t *att = checked<F, Form::Element>(object, attribute_id, n_subscripts);
    check_bounds<F>(att, &value, 1);
    const typename F::Value v = stored_form<F>(value);
    if (n_subscripts == 0) {
        /* A simple attribute: set as the simple form does. */
        log_holder(object);
        put<F>(static_cast<char *>(object) + att->offset, v);
        return v;
    }
    const LastElement e = last_element(object, att, n_subscripts, subscripts);
    if (e.variable) {
        e.store(replace<F>(att, e.array.vla, e.index, e.n_replaced(), 1, &v));
        return v;
    }
    log_holder(e.slot.holder);
    put<F>(e.address, v);
    return v;
}

template <class F>
void set_range(void *object, int attribute_id, int start, int number, const typename F::Value *values)
{
    OM_attribute_t *att = checked<F, Form::Range>(object, attribute_id);
    check_bounds<F>(att, values, number);
    const Span r = span_at(static_cast<char *>(object) + att->offset, att, 0);
    if (!r.variable && !in_range(start, number, r.length))
        bad_range(F::set_range, start, number, r.length);
    kv::boundary([&] {
        std::vector<typename F::Value> v(values, values + (number > 0 ? number : 0));
        for (auto &x : v)
            x = stored_form<F>(x);
        if (r.variable) {
            /* Elements from start on are overwritten and the rest appended; the replace routine
               refuses a start beyond the length. */
            const int n_delete = int64_t(start) + number <= r.length ? number : int(int64_t(r.length) - start);
            void *vla = replace<F>(att, r.vla, start, n_delete, number, v.data());
            store_array(object, static_cast<char *>(object) + att->offset, r.vla, vla);
            return;
        }
        log_holder(object);
        for (int i = 0; i < number; ++i)
            put<F>(r.values + int64_t(r.stride) * (int64_t(start) + i), v[size_t(i)]);
    });
}

template <class F>
void replace_elems(void *object, int attribute_id, int start, int n_delete, int n_add, const typename F::Value *values,
                   int n_subscripts, const int *subscripts)
{
    if constexpr (F::resolved) {
        kv::boundary([&] {
            std::vector<typename F::Value> v(values, values + (n_add > 0 ? n_add : 0));
            for (auto &x : v)
                x = stored_form<F>(x);
            OM__replace_generic_elems(object, attribute_id, F::type, start, n_delete, n_add, v.data(), n_subscripts,
                                      subscripts);
        });
    } else {
        OM__replace_generic_elems(object, attribute_id, F::type, start, n_delete, n_add, values, n_subscripts,
                                  subscripts);
    }
}

kv_logical low_byte(int value) { return static_cast<kv_logical>(static_cast<unsigned>(value) & 0xFFu); }

} // namespace

extern "C" {

/* ---- logical --------------------------------------------------------------------------------- */

KV_API kv_logical OM_ask_logical(const void *object, int attribute_id) { return ask<LogicalFamily>(object, attribute_id); }

KV_API kv_logical OM_ask_logical_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    return ask_elem<LogicalFamily>(object, attribute_id, n_subscripts, subscripts);
}

KV_API kv_logical OM_vask_logical_elem(const void *object, int attribute_id, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_logical_elem(object, attribute_id, n_subscripts, s.values);
}

KV_API void OM_ask_logicals(const void *object, int attribute_id, int start, int number, kv_logical *values)
{
    ask_range<LogicalFamily>(object, attribute_id, start, number, values);
}

KV_API kv_logical OM_set_logical(void *object, int attribute_id, int value)
{
    return set<LogicalFamily>(object, attribute_id, low_byte(value));
}

KV_API kv_logical OM_set_logical_elem(void *object, int attribute_id, int value, int n_subscripts,
                                      const int *subscripts)
{
    return set_elem<LogicalFamily>(object, attribute_id, low_byte(value), n_subscripts, subscripts);
}

KV_API kv_logical OM_vset_logical_elem(void *object, int attribute_id, int value, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_set_logical_elem(object, attribute_id, value, n_subscripts, s.values);
}

KV_API void OM_set_logicals(void *object, int attribute_id, int start, int number, const kv_logical *values)
{
    set_range<LogicalFamily>(object, attribute_id, start, number, values);
}

KV_API void OM_replace_logical_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                     const kv_logical *values, int n_subscripts, const int *subscripts)
{
    replace_elems<LogicalFamily>(object, attribute_id, start, n_delete, n_add, values, n_subscripts, subscripts);
}

KV_API void OM_vreplace_logical_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                      const kv_logical *values, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_replace_logical_elems(object, attribute_id, start, n_delete, n_add, values, n_subscripts, s.values);
}

/* ---- date ------------------------------------------------------------------------------------ */

KV_API CLOCK_date OM_ask_date(const void *object, int attribute_id) { return ask<DateFamily>(object, attribute_id); }

KV_API CLOCK_date OM_ask_date_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    return ask_elem<DateFamily>(object, attribute_id, n_subscripts, subscripts);
}

KV_API CLOCK_date OM_vask_date_elem(const void *object, int attribute_id, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_date_elem(object, attribute_id, n_subscripts, s.values);
}

KV_API void OM_ask_dates(const void *object, int attribute_id, int start, int number, CLOCK_date *values)
{
    ask_range<DateFamily>(object, attribute_id, start, number, values);
}

KV_API CLOCK_date OM_set_date(void *object, int attribute_id, CLOCK_date value)
{
    return set<DateFamily>(object, attribute_id, value);
}

KV_API CLOCK_date OM_set_date_elem(void *object, int attribute_id, CLOCK_date value, int n_subscripts,
                                   const int *subscripts)
{
    return set_elem<DateFamily>(object, attribute_id, value, n_subscripts, subscripts);
}

KV_API CLOCK_date OM_vset_date_elem(void *object, int attribute_id, CLOCK_date value, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_set_date_elem(object, attribute_id, value, n_subscripts, s.values);
}

KV_API void OM_set_dates(void *object, int attribute_id, int start, int number, const CLOCK_date *values)
{
    set_range<DateFamily>(object, attribute_id, start, number, values);
}

KV_API void OM_replace_date_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                  const CLOCK_date *values, int n_subscripts, const int *subscripts)
{
    replace_elems<DateFamily>(object, attribute_id, start, n_delete, n_add, values, n_subscripts, subscripts);
}

KV_API void OM_vreplace_date_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                   const CLOCK_date *values, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_replace_date_elems(object, attribute_id, start, n_delete, n_add, values, n_subscripts, s.values);
}

/* ---- function -------------------------------------------------------------------------------- */

KV_API OM_function_t OM_ask_function(const void *object, int attribute_id)
{
    return ask<FunctionFamily>(object, attribute_id);
}

KV_API OM_function_t OM_ask_function_elem(const void *object, int attribute_id, int n_subscripts,
                                          const int *subscripts)
{
    return ask_elem<FunctionFamily>(object, attribute_id, n_subscripts, subscripts);
}

KV_API OM_function_t OM_vask_function_elem(const void *object, int attribute_id, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_function_elem(object, attribute_id, n_subscripts, s.values);
}

KV_API void OM_ask_functions(const void *object, int attribute_id, int start, int number, OM_function_t *values)
{
    ask_range<FunctionFamily>(object, attribute_id, start, number, values);
}

KV_API OM_function_t OM_set_function(void *object, int attribute_id, OM_function_t value)
{
    return set<FunctionFamily>(object, attribute_id, value);
}

KV_API OM_function_t OM_set_function_elem(void *object, int attribute_id, OM_function_t value, int n_subscripts,
                                          const int *subscripts)
{
    return set_elem<FunctionFamily>(object, attribute_id, value, n_subscripts, subscripts);
}

KV_API OM_function_t OM_vset_function_elem(void *object, int attribute_id, OM_function_t value, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_set_function_elem(object, attribute_id, value, n_subscripts, s.values);
}

KV_API void OM_set_functions(void *object, int attribute_id, int start, int number, const OM_function_t *values)
{
    set_range<FunctionFamily>(object, attribute_id, start, number, values);
}

KV_API void OM_replace_function_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                      const OM_function_t *values, int n_subscripts, const int *subscripts)
{
    replace_elems<FunctionFamily>(object, attribute_id, start, n_delete, n_add, values, n_subscripts, subscripts);
}

KV_API void OM_vreplace_function_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                       const OM_function_t *values, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_replace_function_elems(object, attribute_id, start, n_delete, n_add, values, n_subscripts, s.values);
}

/* ---- qn_tag ---------------------------------------------------------------------------------- */

KV_API int32_t OM_ask_qn_tag(const void *object, int attribute_id) { return ask<QnTagFamily>(object, attribute_id); }

KV_API int32_t OM_ask_qn_tag_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    return ask_elem<QnTagFamily>(object, attribute_id, n_subscripts, subscripts);
}

KV_API int32_t OM_vask_qn_tag_elem(const void *object, int attribute_id, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_qn_tag_elem(object, attribute_id, n_subscripts, s.values);
}

KV_API void OM_ask_qn_tags(const void *object, int attribute_id, int start, int number, int32_t *values)
{
    ask_range<QnTagFamily>(object, attribute_id, start, number, values);
}

KV_API int32_t OM_set_qn_tag(void *object, int attribute_id, int32_t value)
{
    return set<QnTagFamily>(object, attribute_id, value);
}

KV_API int32_t OM_set_qn_tag_elem(void *object, int attribute_id, int32_t value, int n_subscripts,
                                  const int *subscripts)
{
    return set_elem<QnTagFamily>(object, attribute_id, value, n_subscripts, subscripts);
}

KV_API int32_t OM_vset_qn_tag_elem(void *object, int attribute_id, int32_t value, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_set_qn_tag_elem(object, attribute_id, value, n_subscripts, s.values);
}

KV_API void OM_set_qn_tags(void *object, int attribute_id, int start, int number, const int32_t *values)
{
    set_range<QnTagFamily>(object, attribute_id, start, number, values);
}

KV_API void OM_replace_qn_tag_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                    const int32_t *values, int n_subscripts, const int *subscripts)
{
    replace_elems<QnTagFamily>(object, attribute_id, start, n_delete, n_add, values, n_subscripts, subscripts);
}

KV_API void OM_vreplace_qn_tag_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                     const int32_t *values, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_replace_qn_tag_elems(object, attribute_id, start, n_delete, n_add, values, n_subscripts, s.values);
}

} // extern "C"
