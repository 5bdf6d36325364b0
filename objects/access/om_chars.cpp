/*
 * Typed attribute access, the char and string families: single characters, char arrays (a one-
 * dimensional array holds one text, a two-dimensional one a text per row) and string attributes
 * (a slot holding a pointer to an OM_string, shared between slots for attributes with the shared
 * property, private otherwise).
 *
 * How it works
 *  - The frame is typed access's (om_access_internal.h): class id with checking on, attribute in
 *    class, type, shape, limits of constrained attributes, then subscripts or range, the holder
 *    logged before the store. Variable dimensions are written through the arrays' replace
 *    routines, and a new array pointer is stored through its holder.
 *  - A string slot always gets its new string before the old one is released, and every text
 *    given is read before anything it may lie in is released or overwritten, so that a text read
 *    from the slots being set may be given back to them.
 *  - Readers that find no text (a null string, a null or empty array) answer a static empty text.
 *    Readers of fixed char arrays never read beyond the array: the length and the storage-manager
 *    copies stop at its end, and a copy always ends with a NUL.
 *  - A shared string is never edited in place (580147): its characters belong to every slot
 *    that holds it.
 */
#include "objects/access/om_access_internal.h"
#include "objects/core/om_vla_internal.h"

#include <torvo/sm.h>

#include <climits>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

using namespace om_access;

namespace {

constexpr char kEmpty[] = "";

/* Class and attribute: the first two checks of every form. */
OM_attribute_t *attribute_of(const void *object, int attribute_id)
{
    return attribute_in_class(object_class(object), attribute_id);
}

bool is_char(const OM_attribute_t *att) { return att->type == OM_type_char; }
bool is_string(const OM_attribute_t *att) { return att->type == OM_type_string; }
bool is_shared(const OM_attribute_t *att) { return (att->properties & OM_prop_shared) != 0; }
bool constrained(const OM_attribute_t *att) { return (att->properties & (OM_prop_lower_bound | OM_prop_upper_bound)) != 0; }

OM_string_t *string_at(const char *slot)
{
    OM_string_t *s;
    std::memcpy(&s, slot, sizeof s);
    return s;
}

void put_string(char *slot, OM_string_t *s) { std::memcpy(slot, &s, sizeof s); }

const char *text_of(OM_string_t *s) { return s ? s->chars() : kEmpty; }
int text_length(const OM_string_t *s) { return s ? s->number_of_elements - 1 : 0; }

/* A text with the most bytes it may be read over. */
struct Text {
    const char *chars;
    int64_t room;
};

Text text_in(OM_string_t *s) { return s ? Text{s->chars(), s->number_of_elements} : Text{kEmpty, 1}; }

/* ---- limits ---------------------------------------------------------------------------------- */

bool value_allowed(OM_attribute_t *att, int type, const void *value)
{
    return !constrained(att) || !OM__services.valid_attribute_value || OM__services.valid_attribute_value(att, type, value);
}

bool chars_allowed(OM_attribute_t *att, const char *array, int start, int number, const char *chars)
{
    return !constrained(att) || !OM__services.valid_char_attribute_value ||
           OM__services.valid_char_attribute_value(att, array, start, number, chars);
}

void check_char_value(OM_attribute_t *att, char c)
{
    if (!value_allowed(att, OM_type_char, &c))
        KV_RAISE(580048, "Attempt to set attribute \"%s\" to out of range value %c", name_of(att), c);
}

void check_char_in(OM_attribute_t *att, const char *array, int position, char c)
{
    if (!chars_allowed(att, array, position, 1, &c))
        KV_RAISE(580048, "Attempt to set attribute \"%s\" to out of range value %c", name_of(att), c);
}

void check_text_value(OM_attribute_t *att, const char *text)
{
    if (!value_allowed(att, OM_type_string, text))
        KV_RAISE(580048, "Attempt to set attribute \"%s\" to out of range value %s", name_of(att), text ? text : "(null)");
}

/* ---- shapes and ranges ----------------------------------------------------------------------- */

[[noreturn]] void shared_refused(const OM_attribute_t *att)
{
    const char *cls = att->defining_class && att->defining_class->name ? att->defining_class->name->chars() : "";
    KV_RAISE(580147, "Attribute \"%s\" in \"%s\" is shared and can not be editted", name_of(att), cls);
}

/* A row of chars: a dimension of a char attribute (the last, or the only one). */
using Row = Span;
Row row_at(char *slot, const OM_attribute_t *att, int dimension) { return span_at(slot, att, dimension); }

/* The row of a char attribute that must be one-dimensional (580056 with the given message). */
Row single_row(char *slot, const OM_attribute_t *att, const char *not_single)
{
    if (n_dims(att) != 1)
        KV_RAISE(580056, not_single, name_of(att));
    return row_at(slot, att, 0);
}

/* A string attribute that must be simple (580056). */
void require_simple_string(const OM_attribute_t *att)
{
    if (n_dims(att) != 0)
        KV_RAISE(580056, "Attribute \"%s\" is not a simple string", name_of(att));
}

/* The text of a row: its chars, or the empty text for a null or empty array. */
const char *text_of(Row r) { return r.values && r.length > 0 ? r.values : kEmpty; }

/* A simple char attribute: class, attribute, type, shape. */
OM_attribute_t *simple_char(const void *object, int attribute_id)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    if (!is_char(att))
        KV_RAISE(580002, "Attribute \"%s\" is not of character type", name_of(att));
    if (n_dims(att) != 0)
        KV_RAISE(580056, "Attribute \"%s\" is not a simple character", name_of(att));
    return att;
}

/* Sets a simple char attribute, within its limits. */
char store_simple_char(void *object, OM_attribute_t *att, char value)
{
    check_char_value(att, value);
    log_holder(object);
    static_cast<char *>(object)[att->offset] = value;
    return value;
}

/* One char of a string element: the subscripts name the element and, last, the char in its text
   (580056 for a wrong count, 580009 for a subscript out of range). */
struct CharInString {
    OM_string_t *string;
    int index;
};
CharInString char_in_string(void *object, const OM_attribute_t *att, int n_subscripts, const int *subscripts)
{
    const int nd = n_dims(att);
    if (n_subscripts != nd + 1)
        bad_subscript_count(att, n_subscripts);
    OM_string_t *s = string_at(walk(object, att, nd, subscripts).address);
    const int k = subscripts[nd], length = text_length(s);
    if (k < 0 || k >= length)
        subscript_out_of_range(att, k, length, n_subscripts - 1);
    return CharInString{s, k};
}

/* ---- making and releasing strings ------------------------------------------------------------ */

/* The string a slot of the attribute takes for a text: the shared string with one more reference
   for a shared attribute, else a private copy (null for a null text). */
OM_string_t *string_for(const OM_attribute_t *att, const char *text)
{
    if (!is_shared(att))
        return OM_create_string(text);
    OM_string_t *s = OM__create_unique_string(text);
    OM__log_for_write(s);
    ++s->reference_count;
    return s;
}

/* Puts a new string into a slot of the holder, then releases the old one. */
void replace_string(void *holder, char *slot, const OM_attribute_t *att, const char *text)
{
    OM_string_t *made = string_for(att, text);
    OM_string_t *old = string_at(slot);
    OM__log_for_write(holder);
    put_string(slot, made);
    OM__free_string(old);
}

/* A row of chars replaced by a text and its NUL: a variable row through the replace routine,
   a fixed one in place (580050 when it is too short, with the given message). */
void put_text_in_row(void *holder, char *slot, OM_attribute_t *att, int dimension, const char *text,
                     const char *too_long)
{
    const size_t n = std::strlen(text) + 1;
    Row r = row_at(slot, att, dimension);
    if (!r.variable) {
        if (size_t(r.length) < n)
            KV_RAISE(580050, too_long, name_of(att));
        OM__log_for_write(holder);
        std::memmove(r.values, text, n);
        return;
    }
    if (n > size_t(INT_MAX))
        KV_RAISE(-580012, "OM out of space trying to allocate %lu", (unsigned long)n);
    /* The text may lie in the array being replaced: it is copied first. */
    const char *from = r.vla ? static_cast<const char *>(r.vla) : nullptr;
    const bool inside = from && text >= from && text < from + OM__sizeof_object(r.vla);
    kv::boundary([&] {
        std::string copy = inside ? std::string(text, n) : std::string();
        void *vla = OM__replace_simple(att, r.vla, 0, r.length, int(n), inside ? copy.data() : text);
        store_array(holder, slot, r.vla, vla);
    });
}

/* The chars of a string attribute's single string, or of a one-dimensional char attribute, and
   how far they may be read (the empty text where there is none). */
Text text_at(const void *object, int attribute_id)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    char *slot = const_cast<char *>(static_cast<const char *>(object)) + att->offset;
    if (is_char(att)) {
        Row r = single_row(slot, att, "Attribute \"%s\" is not a character array");
        return r.values && r.length > 0 ? Text{r.values, r.length} : Text{kEmpty, 1};
    }
    if (is_string(att)) {
        require_simple_string(att);
        return text_in(string_at(slot));
    }
    KV_RAISE(580052, "Attribute \"%s\" is not of string/character type", name_of(att));
}

char *copy_text(Text t, void *(*alloc)(int))
{
    const size_t n = strnlen(t.chars, size_t(t.room));
    auto *copy = static_cast<char *>(alloc(int(n + 1)));
    std::memcpy(copy, t.chars, n);
    copy[n] = '\0';
    return copy;
}

/* The rows of the first dimension of a two-dimensional char attribute or the elements of a one-
   dimensional string attribute: where they start and how many there are. */
struct Rows : Span {
    void *holder; /* the array of a variable first dimension, else the object */
};

Rows rows_of(void *object, const OM_attribute_t *att)
{
    const Span first = span_at(static_cast<char *>(object) + att->offset, att, 0);
    return Rows{first, first.vla ? first.vla : object};
}

/* Extends a variable first dimension to hold start + number entries (580009 for a gap). */
Rows extend_rows(void *object, int attribute_id, const OM_attribute_t *att, int start, int number)
{
    Rows r = rows_of(object, att);
    if (!r.variable || int64_t(start) + number <= r.length)
        return r;
    if (start > r.length)
        KV_RAISE(580009, "Attempt to leave gap in variable attribute");
    OM_set_array_length(object, attribute_id, start + number, 0, nullptr);
    return rows_of(object, att);
}

} // namespace

extern "C" {

/* ---- char family ----------------------------------------------------------------------------- */

KV_API char OM_ask_char(const void *object, int attribute_id)
{
    return static_cast<const char *>(object)[simple_char(object, attribute_id)->offset];
}

KV_API char OM_set_char(void *object, int attribute_id, char value)
{
    return store_simple_char(object, simple_char(object, attribute_id), value);
}

KV_API char OM_ask_char_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    if (!is_char(att) && !is_string(att))
        KV_RAISE(580002, "Attribute \"%s\" is not of char type", name_of(att));
    const int nd = n_dims(att);
    if (is_char(att)) {
        if (n_subscripts != nd)
            bad_subscript_count(att, n_subscripts);
        return *walk(const_cast<void *>(object), att, n_subscripts, subscripts).address;
    }
    CharInString c = char_in_string(const_cast<void *>(object), att, n_subscripts, subscripts);
    return c.string->chars()[c.index];
}

KV_API char OM_vask_char_elem(const void *object, int attribute_id, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_char_elem(object, attribute_id, n_subscripts, s.values);
}

KV_API void OM_ask_chars(const void *object, int attribute_id, int start, int number, char *values)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    char *slot = const_cast<char *>(static_cast<const char *>(object)) + att->offset;
    if (is_char(att)) {
        Row r = single_row(slot, att, "Attribute \"%s\" is not single dimensional");
        if (!in_range(start, number, r.length))
            bad_range("OM_ask_chars", start, number, r.length);
        if (number > 0)
            std::memcpy(values, r.values + start, size_t(number));
        return;
    }
    if (is_string(att)) {
        if (n_dims(att) != 0)
            KV_RAISE(580053, "OM_ask_chars passed array of strings");
        OM_string_t *s = string_at(slot);
        if (!in_range(start, number, text_length(s)))
            bad_range("OM_ask_chars", start, number, text_length(s));
        if (number > 0)
            std::memcpy(values, s->chars() + start, size_t(number));
        return;
    }
    KV_RAISE(580002, "Attribute \"%s\" is not of char type", name_of(att));
}

KV_API char OM_set_char_elem(void *object, int attribute_id, char value, int n_subscripts, const int *subscripts)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    if (!is_char(att) && !is_string(att))
        KV_RAISE(580002, "Attribute \"%s\" is not of char type", name_of(att));
    const int nd = n_dims(att);
    if (is_string(att)) {
        if (is_shared(att))
            shared_refused(att);
        CharInString c = char_in_string(object, att, n_subscripts, subscripts);
        check_char_in(att, c.string->chars(), c.index, value);
        OM__log_for_write(c.string);
        c.string->chars()[c.index] = value;
        return value;
    }
    if (n_subscripts != nd)
        bad_subscript_count(att, n_subscripts);
    if (n_subscripts == 0)
        return store_simple_char(object, att, value); /* a simple char, as OM_set_char */
    const LastElement e = last_element(object, att, n_subscripts, subscripts);
    if (e.variable) {
        check_char_in(att, e.array.values, e.index, value);
        e.store(OM__replace_simple(att, e.array.vla, e.index, e.n_replaced(), 1, &value));
        return value;
    }
    log_holder(e.slot.holder);
    check_char_in(att, e.slot.address, e.index, value);
    *e.address = value;
    return value;
}

KV_API char OM_vset_char_elem(void *object, int attribute_id, char value, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_set_char_elem(object, attribute_id, value, n_subscripts, s.values);
}

KV_API void OM_set_chars(void *object, int attribute_id, int start, int number, const char *values)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    char *slot = static_cast<char *>(object) + att->offset;
    if (is_char(att)) {
        Row r = single_row(slot, att, "Attribute \"%s\" is not single dimensional");
        if (!r.variable && !in_range(start, number, r.length))
            bad_range("OM_set_chars", start, number, r.length);
        if (!chars_allowed(att, r.values, start, number, values))
            KV_RAISE(580048, "Attempt to set attribute \"%s[%d..%d]\" to out of range value %.*s", name_of(att), start,
                     int(int64_t(start) + number - 1), number > 0 ? number : 0, values);
        if (!r.variable) {
            log_holder(object);
            if (number > 0)
                std::memmove(r.values + start, values, size_t(number));
            return;
        }
        /* From start on the chars are overwritten and the rest appended. */
        const int n_delete = int64_t(start) + number <= r.length ? number : int(int64_t(r.length) - start);
        void *vla = OM__replace_simple(att, r.vla, start, n_delete, number, values);
        store_array(object, slot, r.vla, vla);
        return;
    }
    if (is_string(att)) {
        if (is_shared(att))
            shared_refused(att);
        require_simple_string(att);
        OM_string_t *s = string_at(slot);
        if (!in_range(start, number, text_length(s)))
            bad_range("OM_set_chars", start, number, text_length(s));
        if (number == 0)
            return;
        if (!chars_allowed(att, s->chars(), start, number, values))
            KV_RAISE(580048, "Attempt to set attribute \"%s[%d..%d]\" to out of range value %.*s", name_of(att), start,
                     start + number - 1, number, values);
        OM__log_for_write(s);
        std::memmove(s->chars() + start, values, size_t(number));
        return;
    }
    KV_RAISE(580002, "Attribute \"%s\" is not of character type", name_of(att));
}

KV_API void OM_replace_char_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                  const char *values, int n_subscripts, const int *subscripts)
{
    OM__replace_generic_elems(object, attribute_id, OM_type_char, start, n_delete, n_add, values, n_subscripts,
                              subscripts);
}

KV_API void OM_vreplace_char_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                   const char *values, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_replace_char_elems(object, attribute_id, start, n_delete, n_add, values, n_subscripts, s.values);
}

/* ---- string family --------------------------------------------------------------------------- */

KV_API int OM_ask_string_length(const void *object, int attribute_id)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    char *slot = const_cast<char *>(static_cast<const char *>(object)) + att->offset;
    if (is_string(att)) {
        require_simple_string(att);
        return text_length(string_at(slot));
    }
    if (is_char(att)) {
        Row r = single_row(slot, att, "Attribute \"%s\" is not a one d character array");
        if (!r.values || r.length == 0)
            return 0;
        const void *nul = std::memchr(r.values, '\0', size_t(r.length));
        if (!nul)
            KV_RAISE(580051, "OM_ask_string_length on char array with no NULL in it");
        return int(static_cast<const char *>(nul) - r.values);
    }
    KV_RAISE(580002, "Attribute \"%s\" is not of string/character type", name_of(att));
}

KV_API const char *OM_ask_string(const void *object, int attribute_id) { return text_at(object, attribute_id).chars; }

KV_API char *OM_ask_string_sm(const void *object, int attribute_id)
{
    return copy_text(text_at(object, attribute_id), SM_alloc);
}

KV_API char *OM_ask_string_sm_persistent(const void *object, int attribute_id)
{
    return copy_text(text_at(object, attribute_id), SM_alloc_persistent);
}

KV_API const char *OM_ask_string_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    const int nd = n_dims(att);
    if (is_string(att)) {
        if (n_subscripts != nd)
            bad_subscript_count(att, n_subscripts);
        return text_of(string_at(walk(const_cast<void *>(object), att, n_subscripts, subscripts).address));
    }
    if (is_char(att)) {
        if (n_subscripts != nd - 1 || nd == 0)
            bad_subscript_count(att, n_subscripts);
        Place p = walk(const_cast<void *>(object), att, n_subscripts, subscripts);
        Row r = row_at(p.address, att, n_subscripts);
        return text_of(r);
    }
    KV_RAISE(580052, "Attribute \"%s\" is not of string type", name_of(att));
}

KV_API const char *OM_vask_string_elem(const void *object, int attribute_id, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_string_elem(object, attribute_id, n_subscripts, s.values);
}

KV_API void OM_ask_strings(const void *object, int attribute_id, int start, int number, const char **values)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    void *o = const_cast<void *>(object);
    if (is_char(att)) {
        if (n_dims(att) != 2)
            KV_RAISE(580056, "Attribute \"%s\" is not a 2d character array", name_of(att));
        Rows r = rows_of(o, att);
        if (!in_range(start, number, r.length))
            bad_range("OM_ask_strings", start, number, r.length);
        for (int i = 0; i < number; ++i) {
            Row row = row_at(r.values + int64_t(r.stride) * (int64_t(start) + i), att, 1);
            values[i] = text_of(row);
        }
        return;
    }
    if (is_string(att)) {
        if (n_dims(att) != 1)
            KV_RAISE(580056, "Attribute \"%s\" is not a single array of strings", name_of(att));
        Rows r = rows_of(o, att);
        if (!in_range(start, number, r.length))
            bad_range("OM_ask_strings", start, number, r.length);
        for (int i = 0; i < number; ++i)
            values[i] = text_of(string_at(r.values + int64_t(r.stride) * (int64_t(start) + i)));
        return;
    }
    KV_RAISE(580052, "Attribute \"%s\" is not of string/character type", name_of(att));
}

KV_API const char *OM_set_string(void *object, int attribute_id, const char *text)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    if (!is_char(att) && !is_string(att))
        KV_RAISE(580052, "Attribute \"%s\" is not of string/character type", name_of(att));
    check_text_value(att, text);
    char *slot = static_cast<char *>(object) + att->offset;
    if (is_string(att)) {
        require_simple_string(att);
        replace_string(object, slot, att, text);
        return text;
    }
    if (n_dims(att) != 1)
        KV_RAISE(580056, "Attribute \"%s\" is not a character array", name_of(att));
    if (!text)
        KV_INTERNAL("Assertion failed: text != NULL");
    put_text_in_row(object, slot, att, 0, text, "String too long for array of characters");
    return text;
}

KV_API const char *OM_set_string_elem(void *object, int attribute_id, const char *text, int n_subscripts,
                                      const int *subscripts)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    if (!is_char(att) && !is_string(att))
        KV_RAISE(580052, "Attribute \"%s\" is not of string type", name_of(att));
    const int nd = n_dims(att);
    if (n_subscripts != (is_string(att) ? nd : nd - 1) || (is_char(att) && nd == 0))
        bad_subscript_count(att, n_subscripts);
    check_text_value(att, text);
    if (is_string(att)) {
        if (n_subscripts == 0) {
            replace_string(object, static_cast<char *>(object) + att->offset, att, text);
            return text;
        }
        const LastElement e = last_element(object, att, n_subscripts, subscripts);
        if (e.variable)
            e.store(OM__replace_strings(att, e.array.vla, e.index, e.n_replaced(), 1, &text));
        else
            replace_string(e.slot.holder, e.address, att, text);
        return text;
    }
    if (!text)
        KV_INTERNAL("Assertion failed: text != NULL");
    Place p = walk(object, att, n_subscripts, subscripts);
    put_text_in_row(p.holder, p.address, att, n_subscripts, text, "String too long for fixed char array \"%s\"");
    return text;
}

KV_API const char *OM_vset_string_elem(void *object, int attribute_id, const char *text, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_set_string_elem(object, attribute_id, text, n_subscripts, s.values);
}

KV_API void OM_set_strings(void *object, int attribute_id, int start, int number, const char *const *texts)
{
    OM_attribute_t *att = attribute_of(object, attribute_id);
    if (!is_char(att) && !is_string(att))
        KV_RAISE(580052, "Attribute \"%s\" is not of string/character type", name_of(att));
    for (int i = 0; i < number; ++i)
        check_text_value(att, texts[i]);
    if (is_string(att) ? n_dims(att) != 1 : n_dims(att) != 2)
        KV_RAISE(580056, is_string(att) ? "Attribute \"%s\" is not a single array of strings"
                                        : "Attribute \"%s\" is not a 2d character array",
                 name_of(att));
    if (start < 0 || number < 0)
        bad_range("OM_set_strings", start, number, rows_of(object, att).length);
    if (number == 0)
        return;
    {
        Rows r = rows_of(object, att);
        if (!r.variable && int64_t(start) + number > r.length)
            bad_range("OM_set_strings", start, number, r.length);
        if (r.variable && start > r.length)
            KV_RAISE(580009, "Attempt to leave gap in variable attribute");
    }
    kv::boundary([&] {
        if (is_string(att)) {
            /* Every new string is made before any old one is released. */
            std::vector<OM_string_t *> made(size_t(number), nullptr);
            for (int i = 0; i < number; ++i)
                made[size_t(i)] = string_for(att, texts[i]);
            Rows r = extend_rows(object, attribute_id, att, start, number);
            OM__log_for_write(r.holder);
            for (int i = 0; i < number; ++i) {
                char *slot = r.values + int64_t(r.stride) * (int64_t(start) + i);
                OM_string_t *old = string_at(slot);
                put_string(slot, made[size_t(i)]);
                OM__free_string(old);
            }
            return;
        }
        /* Rows of chars: the texts are read before any row is written. */
        std::vector<std::string> copies;
        copies.reserve(size_t(number));
        for (int i = 0; i < number; ++i) {
            if (!texts[i])
                KV_INTERNAL("Assertion failed: text != NULL");
            copies.emplace_back(texts[i]);
        }
        if (dims_of(att)[1] >= 0)
            for (const std::string &t : copies)
                if (t.size() + 1 > size_t(dims_of(att)[1]))
                    KV_RAISE(580050, "String too long for array of characters");
        Rows r = extend_rows(object, attribute_id, att, start, number);
        OM__log_for_write(r.holder);
        for (int i = 0; i < number; ++i) {
            char *row = r.values + int64_t(r.stride) * (int64_t(start) + i);
            put_text_in_row(r.holder, row, att, 1, copies[size_t(i)].c_str(), "String too long for array of characters");
        }
    });
}

KV_API void OM_replace_string_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                    const char *const *texts, int n_subscripts, const int *subscripts)
{
    OM__replace_generic_elems(object, attribute_id, OM_type_string, start, n_delete, n_add, texts, n_subscripts,
                              subscripts);
}

KV_API void OM_vreplace_string_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                     const char *const *texts, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_replace_string_elems(object, attribute_id, start, n_delete, n_add, texts, n_subscripts, s.values);
}

} // extern "C"
