/*
 * Constrained attributes and value objects: bounds and initial values of attributes, and the
 * test whether a value lies within the bounds.
 *
 * How it works
 *  - A constrained attribute is an attribute record with three more words: the value objects of
 *    its initial value, lower bound and upper bound. A value object is a storable object of a
 *    value class with one attribute "value", read and written through typed access.
 *  - Setting one of the three: the attribute record is found as typed access finds it; the
 *    value object's class is checked against the attribute's type (580029; a char array also
 *    takes a string value that fits its rows, else 580050; bounds on logical attributes are
 *    refused, since no logical value could be tested against them); the new value is compared
 *    with the other two as far as they are set (580047). Only then is anything written: the old
 *    value object is deleted unless it still serves in another role of the attribute, the new
 *    one stored (the attribute logged first) and the property bit set. Setting the value object
 *    already held changes nothing. An initial value set after its class was laid out is noted in
 *    the class and its subclasses, so that their new objects get it too.
 *  - Comparisons are three-way with < and > (never by subtraction, which overflows for bounds
 *    far apart such as -2147483648 and 1); texts compare as unsigned bytes, characters as signed
 *    chars, dates by the clock's date comparison.
 *  - Class descriptor: OM_constrained_attribute takes OM_attribute's tables and overrides
 *    destroy, which deletes the attribute's value objects (each once) before the attribute's
 *    own destroy runs. The tables and the destroy collection are process state (one struct);
 *    each write that installs them is saved in the undo journal first.
 *  - The bounds test: a lower bound is tested when property 0x4 is set and the bound is not
 *    null, an upper bound likewise with 0x8. A string bound on a char array and a char bound on
 *    a string are compared character by character. Partial writes into a text are tested as far
 *    as the written stretch decides, then by the rest of the text.
 */
#include "objects/core/om_constrained_internal.h"

#include "objects/access/om_access_internal.h"
#include "objects/core/om_vla_internal.h"

#include <torvo/om_meta.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_typed.h>
#include <torvo/sm.h>
#include <torvo/undo.h>

#include <cstring>
#include <string>

namespace {

using om_access::name_of;

enum class Role : uint8_t { Lower, Upper, Initial };

struct RoleInfo {
    int property;
    const char *type_text;
};
constexpr RoleInfo kRoles[] = {
    {OM_prop_lower_bound, "Improper type of lower bound for attribute \"%s\""},
    {OM_prop_upper_bound, "Improper type of upper bound for attribute \"%s\""},
    {OM_prop_initial_value, "Improper type of initial value for attribute \"%s\""},
};
const RoleInfo &info(Role r) { return kRoles[int(r)]; }

/* The consistency rules: setting role `setting` against the value held in role `against`, the
   new value v must be at most (or at least) that value; the text of 580047 otherwise. */
struct Rule {
    Role setting;
    Role against;
    bool at_most; /* v <= other; else v >= other */
    const char *text;
};
constexpr Rule kRules[] = {
    {Role::Lower, Role::Upper, true, "Attempt to set lower bound > upper bound for attribute \"%s\""},
    {Role::Lower, Role::Initial, true, "Attempt to set lower bound > initial value for attribute \"%s\""},
    {Role::Upper, Role::Lower, false, "Attempt to set upper bound < lower bound for attribute \"%s\""},
    {Role::Upper, Role::Initial, false, "Attempt to set upper bound < initial value for attribute \"%s\""},
    {Role::Initial, Role::Lower, false, "Attempt to set initial value < lower bound for attribute \"%s\""},
    {Role::Initial, Role::Upper, true, "Attempt to set initial value > upper bound for attribute \"%s\""},
};

OM_value_s *&slot_of(OM_constrained_attribute_t *c, Role r)
{
    switch (r) {
    case Role::Lower:
        return c->lower_bound;
    case Role::Upper:
        return c->upper_bound;
    default:
        return c->initial_value;
    }
}

int class_of(const void *value) { return static_cast<const OM_object_t *>(value)->isa; }

/* Whether the value object is of the class or a subclass of it. */
bool is_a(const void *value, int class_id)
{
    const int c = class_of(value);
    return class_id > 0 && (c == class_id || OM_is_subclass(c, class_id));
}

bool exactly(const void *value, int class_id) { return value && class_of(value) == class_id; }

/* The values held by value objects. */
int int_of(const void *v) { return OM_ask_int(v, ATT_value); }
double real_of(const void *v) { return OM_ask_real(v, ATT_value); }
signed char char_of(const void *v) { return static_cast<signed char>(OM_ask_char(v, ATT_value)); }
const char *text_of(const void *v) { return OM_ask_string(v, ATT_value); }
CLOCK_date date_of(const void *v) { return OM_ask_date(v, ATT_value); }

template <class T>
int three_way(T a, T b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compare_texts(const char *a, const char *b)
{
    return three_way(std::strcmp(a, b), 0); /* strcmp compares as unsigned chars */
}

/* Whether every char of the text is at or below (at_most) or at or above c. */
bool text_against_char(const char *text, signed char c, bool at_most)
{
    for (const char *p = text; *p; ++p) {
        const signed char x = static_cast<signed char>(*p);
        if (at_most ? x > c : x < c)
            return false;
    }
    return true;
}

/* a <= b (at_most) or a >= b, for two value objects. */
bool compare_values(const void *a, const void *b, bool at_most)
{
    const int ca = class_of(a), cb = class_of(b);
    if (ca == cb) {
        int c;
        if (ca == OM_real_value_c)
            c = three_way(real_of(a), real_of(b));
        else if (ca == OM_int_value_c)
            c = three_way(int_of(a), int_of(b));
        else if (ca == OM_string_value_c)
            c = compare_texts(text_of(a), text_of(b));
        else if (ca == OM_char_value_c)
            c = three_way(char_of(a), char_of(b));
        else if (ca == OM_date_value_c) {
            const CLOCK_date da = date_of(a), db = date_of(b);
            c = CLOCK_compare_dates(&da, &db);
        } else
            KV_RAISE(580504, "Bad value type in compare_values");
        return at_most ? c <= 0 : c >= 0;
    }
    if (ca == OM_char_value_c && cb == OM_string_value_c) {
        /* the char against every char of the text: at most means at or below all of them */
        const signed char c = char_of(a);
        return text_against_char(text_of(b), c, !at_most);
    }
    if (ca == OM_string_value_c && cb == OM_char_value_c)
        return text_against_char(text_of(a), char_of(b), at_most);
    KV_RAISE(580504, "Inconsistent values in compare_values");
}

/* The type check of a value object against the attribute (a null value passes). */
void check_type(const OM_attribute_t *att, const void *value, Role role)
{
    if (!value)
        return;
    bool ok;
    switch (att->type) {
    case OM_type_logical:
        /* A bound on a logical attribute could never be tested: refused here. */
        ok = role == Role::Initial && is_a(value, OM_logical_value_c);
        break;
    case OM_type_short:
    case OM_type_int:
    case OM_type_byte:
    case OM_type_qn_tag:
        ok = is_a(value, OM_int_value_c);
        break;
    case OM_type_float:
    case OM_type_double:
        ok = is_a(value, OM_real_value_c);
        break;
    case OM_type_date:
        ok = is_a(value, OM_date_value_c);
        break;
    case OM_type_string:
        ok = is_a(value, OM_string_value_c);
        break;
    case OM_type_char:
        ok = is_a(value, OM_char_value_c);
        if (!ok && OM__n_dims(att) > 0 && is_a(value, OM_string_value_c)) {
            ok = true;
            const int last = att->dims->values()[OM__n_dims(att) - 1];
            if (last > 0 && int64_t(std::strlen(text_of(value))) + 1 > last)
                KV_RAISE(580050, "String value too long for fixed character attribute");
        }
        break;
    case OM_type_pointer:
    case OM_type_tag:
    case OM_type_class:
        ok = false;
        break;
    default:
        KV_RAISE(580500, "Bad type %d in check_type", att->type);
    }
    if (!ok)
        KV_RAISE(580029, info(role).type_text, name_of(att));
}

OM_constrained_attribute_t *constrained_record(int class_id, int attribute_id)
{
    OM_attribute_t *att = OM_ask_attribute_p(class_id, attribute_id);
    if (OM_constrained_attribute_c <= 0 || att->isa != OM_constrained_attribute_c)
        KV_INTERNAL("Assertion failed: attribute \"%s\" is an OM_constrained_attribute", name_of(att));
    return reinterpret_cast<OM_constrained_attribute_t *>(att);
}

/* Classes laid out before an initial value was set learn that their objects now need initial
   values (the layout notes it only for values set before it). */
void note_initial_values(OM_class_t *defining)
{
    auto note = [](OM_class_t *cls) {
        if (!cls || !(cls->state & OM_class_state_initialised) || (cls->state & OM_class_state_initial_values))
            return;
        OM__log_for_write(cls);
        cls->state |= OM_class_state_initial_values;
    };
    if (!defining)
        return;
    note(defining);
    int count = 0;
    int *ids = nullptr;
    OM_ask_subclasses(defining->id, &count, &ids);
    for (int i = 0; i < count; ++i)
        note(OM_class_index[ids[i]]);
    SM_free(ids);
}

void set_value(int class_id, int attribute_id, OM_value_s *value, Role role)
{
    OM_constrained_attribute_t *c = constrained_record(class_id, attribute_id);
    auto *att = reinterpret_cast<OM_attribute_t *>(c);
    check_type(att, value, role);
    OM_value_s *&slot = slot_of(c, role);
    if (value && value == slot)
        return;
    if (value) {
        for (const Rule &r : kRules) {
            const OM_value_s *other = r.setting == role ? slot_of(c, r.against) : nullptr;
            if (other && !compare_values(value, other, r.at_most))
                KV_RAISE(580047, r.text, name_of(att));
        }
    }
    OM__log_for_write(c);
    OM_value_s *old = slot;
    slot = value;
    att->properties |= info(role).property;
    if (role == Role::Initial && value)
        note_initial_values(att->defining_class);
    /* The old value object goes unless the attribute still holds it in another role. */
    if (old && old != c->lower_bound && old != c->upper_bound && old != c->initial_value)
        OM_delete_object(old);
}

kv_logical ask_value(int class_id, int attribute_id, OM_value_s **value, Role role)
{
    OM_attribute_t *att = OM_ask_attribute_p(class_id, attribute_id);
    if (!(att->properties & info(role).property))
        return 0;
    if (OM_constrained_attribute_c <= 0 || att->isa != OM_constrained_attribute_c)
        KV_INTERNAL("Assertion failed: attribute \"%s\" is an OM_constrained_attribute", name_of(att));
    *value = slot_of(reinterpret_cast<OM_constrained_attribute_t *>(att), role);
    return 1;
}

/* ---- the bounds test ------------------------------------------------------------------------- */

/* One value against one bound: c is the comparison of value with bound (-1, 0, 1). */
bool passes(int c, bool lower) { return lower ? c >= 0 : c <= 0; }

template <class T>
T load(const void *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool value_within(int type, const void *value, const void *bound, bool lower)
{
    switch (type) {
    case OM_type_char:
        if (!exactly(bound, OM_char_value_c))
            return true;
        return passes(three_way(load<signed char>(value), char_of(bound)), lower);
    case OM_type_short:
        return passes(three_way(int(load<int16_t>(value)), int_of(bound)), lower);
    case OM_type_byte:
        return passes(three_way(int(load<uint8_t>(value)), int_of(bound)), lower);
    case OM_type_int:
    case OM_type_qn_tag:
        return passes(three_way(load<int32_t>(value), int_of(bound)), lower);
    case OM_type_float:
        return passes(three_way(double(load<float>(value)), real_of(bound)), lower);
    case OM_type_double:
        return passes(three_way(load<double>(value), real_of(bound)), lower);
    case OM_type_date: {
        const CLOCK_date d = load<CLOCK_date>(value), b = date_of(bound);
        return passes(CLOCK_compare_dates(&d, &b), lower);
    }
    case OM_type_string: {
        const char *text = static_cast<const char *>(value);
        if (!text || !*text)
            return true;
        if (exactly(bound, OM_string_value_c))
            return passes(compare_texts(text, text_of(bound)), lower);
        return text_against_char(text, char_of(bound), !lower);
    }
    default:
        KV_RAISE(580500, "Bad type %d in OM__test_attribute_value", type);
    }
}

/* The bounds that are set and not null. */
struct Bounds {
    const OM_value_s *lower = nullptr;
    const OM_value_s *upper = nullptr;
};
Bounds bounds_of(const OM_attribute_t *att)
{
    Bounds b;
    if (!(att->properties & (OM_prop_lower_bound | OM_prop_upper_bound)) || OM_constrained_attribute_c <= 0 ||
        att->isa != OM_constrained_attribute_c)
        return b;
    const auto *c = reinterpret_cast<const OM_constrained_attribute_t *>(att);
    if (att->properties & OM_prop_lower_bound)
        b.lower = c->lower_bound;
    if (att->properties & OM_prop_upper_bound)
        b.upper = c->upper_bound;
    return b;
}

/* How many chars of the current text may be read from its start: for a char attribute the fixed
   last dimension, or for a variable last dimension the length of the array whose elements the
   row is; for a string the text and its NUL. */
size_t row_room(const OM_attribute_t *att, const char *current)
{
    if (!current)
        return 0;
    if (att->type != OM_type_char)
        return std::strlen(current) + 1; /* the text of a string object ends with its NUL */
    const int nd = OM__n_dims(att);
    const int last = nd > 0 ? att->dims->values()[nd - 1] : 1;
    if (last >= 0)
        return size_t(last);
    const OM__vla_shape_t shape = OM__vla_shape(OM_char_vla_c);
    const auto *vla = reinterpret_cast<const OM_int_vla_t *>(current - shape.fixed);
    return vla->number_of_elements > 0 ? size_t(vla->number_of_elements) : 0;
}

/* A partial write against a string bound: the written chars, then the rest of the row's text,
   compared with the bound from the position on; true when the bound is kept. The row is read
   only within its room. */
bool stretch_within(const char *current, size_t room, int position, int count, const char *chars, const char *bound,
                    bool lower)
{
    const size_t bound_length = std::strlen(bound);
    if (size_t(position) > bound_length || size_t(position) > room ||
        std::strncmp(current, bound, size_t(position)) != 0)
        return true; /* the text before the stretch already differs: this bound does not decide */
    const auto *b = reinterpret_cast<const unsigned char *>(bound) + position;
    for (int i = 0; i < count; ++i, ++b) {
        const auto x = static_cast<unsigned char>(chars[i]);
        if (x != *b)
            return passes(three_way(int(x), int(*b)), lower);
        if (x == 0)
            return true; /* both end here */
    }
    /* The written stretch equals the bound's: the rest of the text decides. */
    const size_t end = size_t(position) + size_t(count);
    const size_t length = strnlen(current, room);
    const std::string rest = end < length ? std::string(current + end, length - end) : std::string();
    return passes(compare_texts(rest.c_str(), reinterpret_cast<const char *>(b)), lower);
}

bool chars_within(const OM_attribute_t *att, const char *current, int position, int count, const char *chars,
                  const OM_value_s *bound, bool lower)
{
    if (exactly(bound, OM_char_value_c)) {
        const signed char c = char_of(bound);
        for (int i = 0; i < count; ++i)
            if (!passes(three_way(static_cast<signed char>(chars[i]), c), lower))
                return false;
        return true;
    }
    if (exactly(bound, OM_string_value_c))
        return stretch_within(current ? current : "", row_room(att, current), position, count, chars, text_of(bound),
                              lower);
    return true;
}

/* Whether every element of an array of count elements of the given size lies within the bounds. */
bool elements_within(OM_attribute_t *att, const char *at, int count, int size)
{
    for (int i = 0; i < count; ++i) {
        const char *p = at + int64_t(i) * size;
        if (att->type == OM_type_string) {
            OM_string_t *s = load<OM_string_t *>(p);
            if (s && !OM__valid_attribute_value(att, OM_type_string, s->chars()))
                return false;
        } else if (!OM__valid_attribute_value(att, att->type, p)) {
            return false;
        }
    }
    return true;
}

} // namespace

kv_logical OM__valid_attribute_value(OM_attribute_t *att, int type, const void *value)
{
    const Bounds b = bounds_of(att);
    if (b.lower && !value_within(type, value, b.lower, true))
        return 0;
    if (b.upper && !value_within(type, value, b.upper, false))
        return 0;
    return 1;
}

kv_logical OM__valid_char_attribute_value(OM_attribute_t *att, const char *current, int position, int count,
                                          const char *chars)
{
    const Bounds b = bounds_of(att);
    if (b.lower && !chars_within(att, current, position, count, chars, b.lower, true))
        return 0;
    if (b.upper && !chars_within(att, current, position, count, chars, b.upper, false))
        return 0;
    return 1;
}

namespace {

using Word = OM_descriptor_word_t;
constexpr int kWord = int(sizeof(Word));

/* The class descriptor of OM_constrained_attribute: its tables, copied from OM_attribute's with
   the destroy method overridden, and the collection of its cascading destroy. */
struct ConstrainedDescriptor {
    Word pub[OM_PUBLIC_DESCRIPTOR_WORDS];
    Word prot[OM_PROTECTED_DESCRIPTOR_WORDS];
    Word priv[OM_PRIVATE_DESCRIPTOR_WORDS];
    Word init[OM_INITIALISER_DESCRIPTOR_WORDS];
    bool done;
    bool destroy_collected;
    int n_destroy;
    OM_method_fn_t *destroy;
};
constinit ConstrainedDescriptor cd{};

/* The destroy dispatcher (private slot 4): every distinct destroy from this class up, this
   class's first. */
void destroy_dispatch(void *object)
{
    if (!cd.destroy_collected) {
        OM_init_cascading_method(cd.pub, 5 * kWord, 5 * kWord, OM_methodic_object_c, 1, &cd.n_destroy, &cd.destroy);
        UNDO_save_bytes(&cd.destroy_collected, int(sizeof cd.destroy_collected));
        cd.destroy_collected = true;
    }
    for (int i = 0; i < cd.n_destroy; ++i)
        reinterpret_cast<void (*)(void *)>(cd.destroy[i])(object);
}

/* A new value object of the class, set up by the class's init routine. */
template <class T>
OM_value_s *create_value(int class_id, void (*init)(OM_value_s *, const void *, T), const void *near_object, T value)
{
    auto *v = static_cast<OM_value_s *>(OM_create_object(class_id));
    init(v, near_object, value);
    return v;
}

} // namespace

void OM__init_constrained_descriptor()
{
    if (cd.done) {
        OM_set_class_descriptor(OM_constrained_attribute_c, cd.pub);
        return;
    }
    OM_init_class_descriptor(OM_constrained_attribute_c, OM_attribute_c, int(sizeof cd.pub), cd.pub,
                             int(sizeof cd.prot), cd.prot, int(sizeof cd.priv), cd.priv, int(sizeof cd.init), cd.init, 0,
                             nullptr);
    cd.priv[4] = reinterpret_cast<Word>(destroy_dispatch);
    cd.priv[5] = reinterpret_cast<Word>(OM__destroy_constrained_attribute);
    UNDO_save_bytes(&cd.done, int(sizeof cd.done));
    cd.done = true;
}

void OM__destroy_constrained_attribute(void *object)
{
    auto *c = static_cast<OM_constrained_attribute_t *>(object);
    OM_value_s *held[] = {c->initial_value, c->lower_bound, c->upper_bound};
    if (!held[0] && !held[1] && !held[2])
        return;
    OM__log_for_write(c);
    c->initial_value = c->lower_bound = c->upper_bound = nullptr;
    /* One value object may serve in two roles: each is deleted once. */
    for (int i = 0; i < 3; ++i) {
        const bool seen = (i > 0 && held[i] == held[0]) || (i > 1 && held[i] == held[1]);
        if (held[i] && !seen)
            OM_delete_object(held[i]);
    }
}

extern "C" {

KV_API int OM_create_constrained_attribute(int class_id, const char *name, int type, int n_dims, const int *dims,
                                           int properties, int pointed_class_id)
{
    auto *c = static_cast<OM_constrained_attribute_t *>(OM_create_object(OM_constrained_attribute_c));
    OM_init_constrained_attribute(c, class_id, name, type, n_dims, dims, properties, pointed_class_id);
    return c->id;
}

KV_API void OM_init_constrained_attribute(OM_constrained_attribute_t *record, int class_id, const char *name, int type,
                                          int n_dims, const int *dims, int properties, int pointed_class_id)
{
    OM_init_attribute(reinterpret_cast<OM_attribute_t *>(record), class_id, name, type, n_dims, dims, properties,
                      pointed_class_id);
}

KV_API void OM_init_int_value(OM_value_s *v, const void *near_object, int value)
{
    OM_init_storable_object(v, near_object);
    OM_set_int(v, ATT_value, value);
}

KV_API void OM_init_logical_value(OM_value_s *v, const void *near_object, int value)
{
    OM_init_storable_object(v, near_object);
    OM_set_logical(v, ATT_value, value);
}

KV_API void OM_init_char_value(OM_value_s *v, const void *near_object, char value)
{
    OM_init_storable_object(v, near_object);
    OM_set_char(v, ATT_value, value);
}

KV_API void OM_init_real_value(OM_value_s *v, const void *near_object, double value)
{
    OM_init_storable_object(v, near_object);
    OM_set_real(v, ATT_value, value);
}

KV_API void OM_init_date_value(OM_value_s *v, const void *near_object, CLOCK_date value)
{
    OM_init_storable_object(v, near_object);
    OM_set_date(v, ATT_value, value);
}

KV_API void OM_init_string_value(OM_value_s *v, const void *near_object, const char *value)
{
    OM_init_storable_object(v, near_object);
    OM_set_string(v, ATT_value, value);
}

KV_API OM_value_s *OM_create_int_value(const void *near_object, int value)
{
    return create_value(OM_int_value_c, OM_init_int_value, near_object, value);
}

KV_API OM_value_s *OM_create_logical_value(const void *near_object, int value)
{
    return create_value(OM_logical_value_c, OM_init_logical_value, near_object, value);
}

KV_API OM_value_s *OM_create_char_value(const void *near_object, char value)
{
    return create_value(OM_char_value_c, OM_init_char_value, near_object, value);
}

KV_API OM_value_s *OM_create_real_value(const void *near_object, double value)
{
    return create_value(OM_real_value_c, OM_init_real_value, near_object, value);
}

KV_API OM_value_s *OM_create_date_value(const void *near_object, CLOCK_date value)
{
    return create_value(OM_date_value_c, OM_init_date_value, near_object, value);
}

KV_API OM_value_s *OM_create_string_value(const void *near_object, const char *value)
{
    return create_value(OM_string_value_c, OM_init_string_value, near_object, value);
}

KV_API void OM_set_attribute_lower_bound(int class_id, int attribute_id, OM_value_s *value)
{
    set_value(class_id, attribute_id, value, Role::Lower);
}

KV_API void OM_set_attribute_upper_bound(int class_id, int attribute_id, OM_value_s *value)
{
    set_value(class_id, attribute_id, value, Role::Upper);
}

KV_API void OM_set_attribute_initial_value(int class_id, int attribute_id, OM_value_s *value)
{
    set_value(class_id, attribute_id, value, Role::Initial);
}

KV_API kv_logical OM_ask_attribute_lower_bound(int class_id, int attribute_id, OM_value_s **value)
{
    return ask_value(class_id, attribute_id, value, Role::Lower);
}

KV_API kv_logical OM_ask_attribute_upper_bound(int class_id, int attribute_id, OM_value_s **value)
{
    return ask_value(class_id, attribute_id, value, Role::Upper);
}

KV_API kv_logical OM_ask_attribute_initial_value(int class_id, int attribute_id, OM_value_s **value)
{
    return ask_value(class_id, attribute_id, value, Role::Initial);
}

KV_API kv_logical OM_valid_constrained_value(const void *object, int attribute_id)
{
    OM_attribute_t *att = om_access::attribute_in_class(om_access::object_class(object), attribute_id);
    const char *slot = static_cast<const char *>(object) + att->offset;
    const bool variable_string =
        att->type == OM_type_string && att->dims &&
        [&] {
            for (int i = 0; i < OM__n_dims(att); ++i)
                if (att->dims->values()[i] < 0)
                    return true;
            return false;
        }();
    const bool in_object = att->type == OM_type_string ? !variable_string : !(att->properties & OM_prop_deref);
    if (in_object)
        return elements_within(att, slot, att->length, att->size) ? 1 : 0;
    /* Each slot holds a separately stored array, or null. */
    for (int i = 0; i < att->length; ++i) {
        const void *vla = load<const void *>(slot + int64_t(i) * int64_t(sizeof(void *)));
        if (!vla)
            continue;
        const int n = static_cast<const OM_int_vla_t *>(vla)->number_of_elements;
        const OM__vla_shape_t shape = OM__vla_shape(class_of(vla));
        if (!elements_within(att, static_cast<const char *>(vla) + shape.fixed, n, shape.element))
            return 0;
    }
    return 1;
}

} // extern "C"
