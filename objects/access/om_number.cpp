/*
 * Typed attribute access, the number families: int (int, short and byte attributes through int
 * values) and real (double and float attributes through double values).
 *
 * How it works
 *  - Every operation makes the frame's checks in an order of its own, kept in one table
 *    (kOperations): class id, attribute in class, type, shape, and for setters the limits of a
 *    constrained attribute. The forms differ: the simple and range setters of the int family
 *    and OM_set_real test the limits before the shape, OM_set_reals after it, the element
 *    setters after the subscript count and before the walk. The table is read at compile time,
 *    so an operation costs its checks and nothing for the table.
 *  - Then the subscripts or the range are walked, the holder of the memory is logged and the
 *    value stored. A variable last dimension is written through the arrays' replace routines
 *    (which may hand back a new array, stored in the holder's slot).
 *  - A short keeps the low 16 bits of the int given and reads back sign-extended; a byte the
 *    low 8 bits, read back 0 to 255; a float the double rounded to single precision. Limits are
 *    tested on the value given, before it is narrowed. Ranges (start + number) are computed in
 *    64 bits.
 */
#include "objects/access/om_access_internal.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <type_traits>
#include <utility>

using namespace om_access;

namespace {

// The enumerators are used as template arguments of check, so each entry of an operation's order
// picks one branch at compile time.
enum class Check : uint8_t { Class, Attribute, Type, Shape, Limits };
enum class Form : uint8_t { Simple, Element, Range };
enum class Family : uint8_t { Int, Real };

// A row of the table. It must stay usable in constant expressions, because run_checks turns order
// and n_checks into template arguments and check tests form with if constexpr.
struct Operation {
    const char *name;
    Family family;
    Form form;
    // Slots that a row leaves out are zero, which is the value of Class. A getter's fifth slot
    // therefore reads as another Class check, and n_checks keeps it from being run.
    Check order[5];
    int n_checks;
};

using enum Check;

/* The checks of each operation, in the order they are made. */
constexpr Operation kOperations[] = {
    {"OM_ask_int", Family::Int, Form::Simple, {Class, Attribute, Type, Shape}, 4},
    {"OM_ask_int_elem", Family::Int, Form::Element, {Class, Attribute, Type, Shape}, 4},
    {"OM_ask_ints", Family::Int, Form::Range, {Class, Attribute, Type, Shape}, 4},
    {"OM_set_int", Family::Int, Form::Simple, {Class, Attribute, Type, Limits, Shape}, 5},
    {"OM_set_int_elem", Family::Int, Form::Element, {Class, Attribute, Type, Shape, Limits}, 5},
    {"OM_set_ints", Family::Int, Form::Range, {Class, Attribute, Type, Limits, Shape}, 5},
    {"OM_ask_real", Family::Real, Form::Simple, {Class, Attribute, Type, Shape}, 4},
    {"OM_ask_real_elem", Family::Real, Form::Element, {Class, Attribute, Type, Shape}, 4},
    {"OM_ask_reals", Family::Real, Form::Range, {Class, Attribute, Type, Shape}, 4},
    {"OM_set_real", Family::Real, Form::Simple, {Class, Attribute, Type, Limits, Shape}, 5},
    {"OM_set_real_elem", Family::Real, Form::Element, {Class, Attribute, Type, Shape, Limits}, 5},
    {"OM_set_reals", Family::Real, Form::Range, {Class, Attribute, Type, Shape, Limits}, 5},
};
// Each enumerator is the index of its row in kOperations, for instance set_int is 3 and OM_set_int
// is the fourth row. Both lists must be changed together. The family assertion in run_checks
// catches a shift from one family into the other, but not two rows exchanged within a family.
enum Op {
    ask_int,
    ask_int_elem,
    ask_ints,
    set_int,
    set_int_elem,
    set_ints,
    ask_real,
    ask_real_elem,
    ask_reals,
    set_real,
    set_real_elem,
    set_reals
};

/* The family's value type and the type code it hands to the limits and replace routines. */
template <Family F>
using Value = std::conditional_t<F == Family::Int, int, double>;
// The limits routine gets a pointer to an int or a double, so the code names the type of the value
// passed and not the attribute's own. A short attribute is still tested as OM_type_int.
constexpr int family_type(Family f) { return f == Family::Int ? OM_type_int : OM_type_double; }

/* What the checks work on. */
template <Family F>
struct Access {
    // The forms fill the first three members by position, so object, attribute_id and n_subscripts
    // must keep this order.
    const void *object;
    int attribute_id;
    // Set by the element forms and compared with the number of dimensions in the Shape check; the
    // other forms leave it 0.
    int n_subscripts = 0;
    const Value<F> *values = nullptr; /* the values a setter stores */
    int n_values = 0;
    // Used to number the offending element in the limits message of the int range setter; it plays
    // no part in the test itself.
    int start = 0;
    // Filled by the Class check and read by the Attribute check, so Class has to come first in
    // each row.
    OM_class_t *cls = nullptr;
    // Filled by the Attribute check. Type, Shape and Limits dereference it, as do the forms once
    // run_checks has returned, so Attribute must precede those three in each row.
    OM_attribute_t *att = nullptr;
};

// The readers and writers below depend on this test: their last branch takes whatever is left to
// be a 32-bit int or a double, which holds because other types were refused here.
bool accepts(Family f, int type)
{
    if (f == Family::Int)
        return type == OM_type_int || type == OM_type_short || type == OM_type_byte;
    return type == OM_type_double || type == OM_type_float;
}

// One instantiation makes one check, and the branches of the other checks are discarded. A failed
// check leaves through a raise, so a normal return means that the next check may rely on this one.
template <Op op, Check C, Family F>
void check(Access<F> &a)
{
    constexpr const Operation &o = kOperations[op];
    if constexpr (C == Class) {
        a.cls = object_class(a.object);
    } else if constexpr (C == Attribute) {
        a.att = attribute_in_class(a.cls, a.attribute_id);
    } else if constexpr (C == Type) {
        if (!accepts(F, a.att->type)) {
            // The choice affects the error code and wording alone. The element forms of the int
            // family say "integral" where the simple and range forms say "int".
            if constexpr (F == Family::Real)
                KV_RAISE(580006, "Attribute \"%s\" is not of real type", name_of(a.att));
            else if constexpr (o.form == Form::Element)
                KV_RAISE(580003, "Attribute \"%s\" is not of integral type", name_of(a.att));
            else
                KV_RAISE(580003, "Attribute \"%s\" is not of int type", name_of(a.att));
        }
    } else if constexpr (C == Shape) {
        if constexpr (o.form == Form::Simple) {
            if (n_dims(a.att) != 0)
                KV_RAISE(580056, "Attribute \"%s\" is not simple", name_of(a.att));
        } else if constexpr (o.form == Form::Element) {
            // An attribute without dimensions passes with a count of 0, so the element forms also
            // serve simple attributes.
            if (a.n_subscripts != n_dims(a.att))
                bad_subscript_count(a.att, a.n_subscripts);
        } else {
            if (n_dims(a.att) != 1)
                KV_RAISE(580056, "Attribute \"%s\" is not single dimensional", name_of(a.att));
        }
    } else if constexpr (C == Limits) {
        // With neither bound on the attribute, or no limits routine installed, the values are not
        // tested. The return ends this check only; a Shape check that follows in the row is still
        // made.
        if (!(a.att->properties & (OM_prop_lower_bound | OM_prop_upper_bound)) || !OM__services.valid_attribute_value)
            return;
        // The whole input is tested before the caller stores anything, so one bad value in a range
        // leaves the attribute as it was. A count of zero or less makes no pass and values is not
        // read.
        for (int i = 0; i < a.n_values; ++i) {
            const Value<F> v = a.values[i];
            if (OM__services.valid_attribute_value(a.att, family_type(F), &v))
                continue;
            // Only the int range form names the element: with start 4 and the third value refused,
            // the message shows index 6. The sum is formed in 64 bits because start has not been
            // compared with the array's length yet.
            if constexpr (F == Family::Real)
                KV_RAISE(580048, "Attempt to set attribute \"%s\" to out of range value %g", name_of(a.att), v);
            else if constexpr (o.form == Form::Range)
                KV_RAISE(580048, "Attempt to set attribute \"%s[%d]\" to out of range value %d", name_of(a.att),
                         int(int64_t(a.start) + i), v);
            else
                KV_RAISE(580048, "Attempt to set attribute \"%s\" to out of range value %d", name_of(a.att), v);
        }
    }
}

/* Makes the operation's checks in its table order. */
template <Op op, Family F, size_t... I>
void run_checks(Access<F> &a, std::index_sequence<I...>)
{
    (check<op, kOperations[op].order[I]>(a), ...);
}
// Expands to one check call per index below n_checks. For set_int the indices 0 to 4 give Class,
// Attribute, Type, Limits, Shape. The comma fold guarantees left-to-right evaluation, which the
// checks need because they hand cls and att on to each other.
template <Op op, Family F>
void run_checks(Access<F> &a)
{
    // The forms take F from the table by default, so this fails only when a family is named
    // explicitly and does not match the row.
    static_assert(kOperations[op].family == F);
    run_checks<op>(a, std::make_index_sequence<size_t(kOperations[op].n_checks)>{});
}

/* ---- values ---------------------------------------------------------------------------------- */

int read_int(const OM_attribute_t *att, const char *p)
{
    // Values are copied with memcpy, which asks nothing of the alignment of p and avoids reading
    // the storage through a pointer of another type.
    switch (att->type) {
    case OM_type_short: {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // Going through unsigned char keeps the result from turning negative where char is signed: a
    // stored 0xFF reads as 255, not -1.
    case OM_type_byte:
        return static_cast<unsigned char>(*p);
    default: {
        int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

void write_int(const OM_attribute_t *att, char *p, int value)
{
    switch (att->type) {
    case OM_type_short: {
        // The step through uint16_t reduces the value modulo 65536 before it is given a sign.
        // 70000 is stored as 4464, and 40000 as -25536.
        auto v = static_cast<int16_t>(static_cast<uint16_t>(value));
        std::memcpy(p, &v, sizeof v);
        return;
    }
    // The conversion is modulo 256: 300 is stored as 44 and -1 as 255.
    case OM_type_byte:
        *p = static_cast<char>(static_cast<unsigned char>(value));
        return;
    default: {
        int32_t v = value;
        std::memcpy(p, &v, sizeof v);
        return;
    }
    }
}

double read_real(const OM_attribute_t *att, const char *p)
{
    // Widening a float to double is exact, so any difference from the value once set comes from
    // the rounding in write_real.
    if (att->type == OM_type_float) {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void write_real(const OM_attribute_t *att, char *p, double value)
{
    if (att->type == OM_type_float) {
        // A value such as 0.1 has no exact float, so it reads back as about 0.100000001.
        auto v = static_cast<float>(value);
        std::memcpy(p, &v, sizeof v);
        return;
    }
    std::memcpy(p, &value, sizeof value);
}

template <Family F>
Value<F> read_value(const OM_attribute_t *att, const char *p)
{
    if constexpr (F == Family::Int)
        return read_int(att, p);
    else
        return read_real(att, p);
}

template <Family F>
void write_value(const OM_attribute_t *att, char *p, Value<F> v)
{
    if constexpr (F == Family::Int)
        write_int(att, p, v);
    else
        write_real(att, p, v);
}

/* The replace routine of the arrays for the attribute's type. */
void *replace(const OM_attribute_t *att, void *vla, int start, int n_delete, int n_add, const int *values)
{
    // The cast is there because replace_simple takes the attribute as non-const. The short and
    // byte routines are not given the attribute, so the type has to be decided here.
    auto *a = const_cast<OM_attribute_t *>(att);
    switch (att->type) {
    case OM_type_short:
        return OM__service(OM__services.replace_shorts, "Variable-length arrays")(vla, start, n_delete, n_add, values);
    case OM_type_byte:
        return OM__service(OM__services.replace_bytes, "Variable-length arrays")(vla, start, n_delete, n_add, values);
    default:
        return OM__service(OM__services.replace_simple, "Variable-length arrays")(a, vla, start, n_delete, n_add, values);
    }
}

// Overload resolution on the type of values picks this version for the real family, which lets
// set_elem and set_range call replace without naming a family. Float arrays are also handed
// doubles.
void *replace(const OM_attribute_t *att, void *vla, int start, int n_delete, int n_add, const double *values)
{
    auto *a = const_cast<OM_attribute_t *>(att);
    if (att->type == OM_type_float)
        return OM__service(OM__services.replace_floats, "Variable-length arrays")(vla, start, n_delete, n_add, values);
    return OM__service(OM__services.replace_simple, "Variable-length arrays")(a, vla, start, n_delete, n_add, values);
}

// Values within int pass unchanged and others become the nearest limit: 3000000000 gives
// 2147483647, where a plain cast would wrap.
int clamp_to_int(int64_t n) { return int(std::clamp<int64_t>(n, INT_MIN, INT_MAX)); }

/* ---- the four forms -------------------------------------------------------------------------- */

template <Op op, Family F = kOperations[op].family>
Value<F> ask(const void *object, int attribute_id)
{
    Access<F> a{object, attribute_id};
    run_checks<op>(a);
    return read_value<F>(a.att, static_cast<const char *>(object) + a.att->offset);
}

// Returns the value given, not the one stored: setting a short to 70000 returns 70000, while a
// later ask gives 4464.
template <Op op, Family F = kOperations[op].family>
Value<F> set(void *object, int attribute_id, Value<F> value)
{
    Access<F> a{object, attribute_id};
    a.values = &value;
    a.n_values = 1;
    run_checks<op>(a);
    // Logging comes after all checks, so a refused value leaves the object unlogged and unchanged,
    // and before the write, so that the holder is logged in its old state.
    log_holder(object);
    write_value<F>(a.att, static_cast<char *>(object) + a.att->offset, value);
    return value;
}

template <Op op, Family F = kOperations[op].family>
Value<F> ask_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    Access<F> a{object, attribute_id, n_subscripts};
    run_checks<op>(a);
    // The const is cast away because walk is shared with code that writes; the place found is only
    // read here.
    Place p = walk(const_cast<void *>(object), a.att, n_subscripts, subscripts);
    return read_value<F>(a.att, p.address);
}

template <Op op, Family F = kOperations[op].family>
Value<F> set_elem(void *object, int attribute_id, Value<F> value, int n_subscripts, const int *subscripts)
{
    Access<F> a{object, attribute_id, n_subscripts};
    a.values = &value;
    a.n_values = 1;
    run_checks<op>(a);
    const OM_attribute_t *att = a.att;
    // The count equals the number of dimensions by now, so 0 means there is no last subscript for
    // last_element to resolve.
    if (n_subscripts == 0) {
        /* A simple attribute: set as the simple form does. */
        log_holder(object);
        write_value<F>(att, static_cast<char *>(object) + att->offset, value);
        return value;
    }
    const LastElement e = last_element(object, att, n_subscripts, subscripts);
    if (e.variable) {
        // One value goes in at e.index in place of n_replaced() elements. The array may come back
        // at another address, so the result must go through e.store or the slot could keep the old
        // one.
        e.store(replace(att, e.array.vla, e.index, e.n_replaced(), 1, &value));
        return value;
    }
    // The element may lie in an array rather than in the object itself, so the holder found by the
    // walk is logged, not object.
    log_holder(e.slot.holder);
    write_value<F>(att, e.address, value);
    return value;
}

/* The single dimension of a range form. */
Span range_of(const void *object, const OM_attribute_t *att)
{
    // The Shape check has established exactly one dimension, so dimension 0 is the whole
    // attribute.
    return span_at(const_cast<char *>(static_cast<const char *>(object)) + att->offset, att, 0);
}

template <Op op, Family F = kOperations[op].family>
void ask_range(const void *object, int attribute_id, int start, int number, Value<F> *values)
{
    Access<F> a{object, attribute_id};
    run_checks<op>(a);
    Span r = range_of(object, a.att);
    // The range is tested as a whole before the copy, so a refused one leaves the caller's buffer
    // untouched.
    if (!in_range(start, number, r.length))
        bad_range(kOperations[op].name, start, number, r.length);
    // Stride and index are multiplied in 64 bits: a stride of 8 at index 300000000 gives an offset
    // of 2400000000, beyond a 32-bit int.
    for (int i = 0; i < number; ++i)
        values[i] = read_value<F>(a.att, r.values + int64_t(r.stride) * (int64_t(start) + i));
}

template <Op op, Family F = kOperations[op].family>
void set_range(void *object, int attribute_id, int start, int number, const Value<F> *values)
{
    Access<F> a{object, attribute_id};
    a.values = values;
    a.n_values = number;
    a.start = start;
    // Limits are tested here, before the range is compared with the array. A value out of limits
    // is therefore reported ahead of a bad start or number.
    run_checks<op>(a);
    Span r = range_of(object, a.att);
    if (r.variable) {
        /* Elements from start on are overwritten and the rest appended; the replace routine
           refuses a start beyond the length. */
        const int64_t end = int64_t(start) + number;
        // With length 10, start 3 and number 4 the end is 7 and four elements are replaced. With
        // start 8 and number 5 the end is 13, so two are replaced and the length becomes 13. Start
        // 10 replaces none and appends.
        const int n_delete = end <= r.length ? number : clamp_to_int(int64_t(r.length) - start);
        // The span describes the array as it was before this call; r.values and r.length must not
        // be used afterwards.
        void *vla = replace(a.att, r.vla, start, n_delete, number, values);
        store_array(object, static_cast<char *>(object) + a.att->offset, r.vla, vla);
        return;
    }
    if (!in_range(start, number, r.length))
        bad_range(kOperations[op].name, start, number, r.length);
    // The elements of a fixed dimension lie inside the object, so one log entry covers the whole
    // range.
    log_holder(object);
    for (int i = 0; i < number; ++i)
        write_value<F>(a.att, r.values + int64_t(r.stride) * (int64_t(start) + i), values[i]);
}

// No row of kOperations is run here: all arguments go on to the service as they are. Since values
// is untyped, the type code is what tells the service whether it points to ints or doubles.
void replace_elems(void *object, int attribute_id, int type, int start, int n_delete, int n_add, const void *values,
                   int n_subscripts, const int *subscripts)
{
    OM__service(OM__services.replace_generic_elems, "Variable-length arrays")(object, attribute_id, type, start, n_delete,
                                                                               n_add, values, n_subscripts, subscripts);
}

} // namespace

extern "C" {

/* ---- int family ------------------------------------------------------------------------------ */

KV_API int OM_ask_int(const void *object, int attribute_id) { return ask<ask_int>(object, attribute_id); }

KV_API int OM_ask_int_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    return ask_elem<ask_int_elem>(object, attribute_id, n_subscripts, subscripts);
}

// The subscripts must be collected in the function that has the ellipsis; the array form then does
// all the work. The caller has to pass at least n_subscripts ints, as reading further variable
// arguments is undefined.
KV_API int OM_vask_int_elem(const void *object, int attribute_id, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_int_elem(object, attribute_id, n_subscripts, s.values);
}

// The buffer needs room for number ints, also when the attribute holds shorts or bytes.
KV_API void OM_ask_ints(const void *object, int attribute_id, int start, int number, int *values)
{
    ask_range<ask_ints>(object, attribute_id, start, number, values);
}

KV_API int OM_set_int(void *object, int attribute_id, int value) { return set<set_int>(object, attribute_id, value); }

KV_API int OM_set_int_elem(void *object, int attribute_id, int value, int n_subscripts, const int *subscripts)
{
    return set_elem<set_int_elem>(object, attribute_id, value, n_subscripts, subscripts);
}

KV_API int OM_vset_int_elem(void *object, int attribute_id, int value, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_set_int_elem(object, attribute_id, value, n_subscripts, s.values);
}

KV_API void OM_set_ints(void *object, int attribute_id, int start, int number, const int *values)
{
    set_range<set_ints>(object, attribute_id, start, number, values);
}

// The code passed is OM_type_int for short and byte attributes too, because it describes the
// caller's values.
KV_API void OM_replace_int_elems(void *object, int attribute_id, int start, int n_delete, int n_add, const int *values,
                                 int n_subscripts, const int *subscripts)
{
    replace_elems(object, attribute_id, OM_type_int, start, n_delete, n_add, values, n_subscripts, subscripts);
}

KV_API void OM_vreplace_int_elems(void *object, int attribute_id, int start, int n_delete, int n_add, const int *values,
                                  int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_replace_int_elems(object, attribute_id, start, n_delete, n_add, values, n_subscripts, s.values);
}

/* ---- real family ----------------------------------------------------------------------------- */

KV_API double OM_ask_real(const void *object, int attribute_id) { return ask<ask_real>(object, attribute_id); }

KV_API double OM_ask_real_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    return ask_elem<ask_real_elem>(object, attribute_id, n_subscripts, subscripts);
}

KV_API double OM_vask_real_elem(const void *object, int attribute_id, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_real_elem(object, attribute_id, n_subscripts, s.values);
}

// The buffer holds doubles for float attributes as well, each element widened on its own.
KV_API void OM_ask_reals(const void *object, int attribute_id, int start, int number, double *values)
{
    ask_range<ask_reals>(object, attribute_id, start, number, values);
}

KV_API double OM_set_real(void *object, int attribute_id, double value)
{
    return set<set_real>(object, attribute_id, value);
}

KV_API double OM_set_real_elem(void *object, int attribute_id, double value, int n_subscripts, const int *subscripts)
{
    return set_elem<set_real_elem>(object, attribute_id, value, n_subscripts, subscripts);
}

KV_API double OM_vset_real_elem(void *object, int attribute_id, double value, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_set_real_elem(object, attribute_id, value, n_subscripts, s.values);
}

// Unlike OM_set_ints, a call on an attribute that is not single dimensional is refused with 580056
// before any value is read.
KV_API void OM_set_reals(void *object, int attribute_id, int start, int number, const double *values)
{
    set_range<set_reals>(object, attribute_id, start, number, values);
}

KV_API void OM_replace_real_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                  const double *values, int n_subscripts, const int *subscripts)
{
    replace_elems(object, attribute_id, OM_type_double, start, n_delete, n_add, values, n_subscripts, subscripts);
}

// The same ellipsis rule as for the int form applies: n_subscripts must be the last named
// parameter, since the variable arguments begin after it.
KV_API void OM_vreplace_real_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                   const double *values, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_replace_real_elems(object, attribute_id, start, n_delete, n_add, values, n_subscripts, s.values);
}

} // extern "C"
