/*
 * Typed attribute access, the text family: attributes of type utf8_string, whose slots each own
 * an OM_utf8_string (or hold null). A text is handed in and out as a C string: the string object
 * keeps the text with its NUL among its data, so its first data byte starts a C string.
 *
 * How it works
 *  - Checks in the frame's order: class id with checking on, attribute in class, type (580052),
 *    shape (580056), then the subscripts or the range, the holder logged and the store.
 *  - A new text replaces the slot's object: the new OM_utf8_string is made first, then the
 *    holder logged, the slot written and the old object deleted, so that a text read from the
 *    slot itself may be given back to it and a failure to make the new object leaves the old.
 *  - OM_set_text_elem writes only elements that exist (every subscript, the last included, is
 *    tested as readers test it); OM_set_texts extends a variable array with null slots up to
 *    start + number first (580009 for a start beyond its length, which would leave a gap).
 *  - An empty slot reads as a static empty text.
 */
#include "objects/access/om_access_internal.h"
#include "objects/core/om_vla_internal.h"

#include <torvo/om_object.h>
#include <torvo/om_typed.h>

#include <cstdarg>
#include <vector>

using namespace om_access;

namespace {

constexpr char kEmpty[] = "";
constexpr int kUtf8Data = 10; /* the data bytes of an OM_utf8_string start here */

void *object_at(const char *slot)
{
    void *o;
    std::memcpy(&o, slot, sizeof o);
    return o;
}

void put_object(char *slot, void *o) { std::memcpy(slot, &o, sizeof o); }

const char *text_in(const char *slot)
{
    const void *o = object_at(slot);
    return o ? static_cast<const char *>(o) + kUtf8Data : kEmpty;
}

/* Class, attribute and type; the element forms name the type differently. */
OM_attribute_t *text_attribute(const void *object, int attribute_id, bool element_form)
{
    OM_attribute_t *att = attribute_in_class(object_class(object), attribute_id);
    if (att->type != OM_type_utf8_string)
        KV_RAISE(580052, element_form ? "Attribute \"%s\" is not of string type" : "Attribute \"%s\" is not of UTF8 string type",
                 name_of(att));
    return att;
}

/* A text attribute of the given number of dimensions (580056 with the given message). */
OM_attribute_t *shaped_text(const void *object, int attribute_id, int dims, const char *wrong_shape)
{
    OM_attribute_t *att = text_attribute(object, attribute_id, false);
    if (n_dims(att) != dims)
        KV_RAISE(580056, wrong_shape, name_of(att));
    return att;
}

OM_attribute_t *simple_text(const void *object, int attribute_id)
{
    return shaped_text(object, attribute_id, 0, "Attribute \"%s\" is not a simple string");
}

OM_attribute_t *element_text(const void *object, int attribute_id, int n_subscripts)
{
    OM_attribute_t *att = text_attribute(object, attribute_id, true);
    if (n_subscripts != n_dims(att))
        bad_subscript_count(att, n_subscripts);
    return att;
}

OM_attribute_t *text_array(const void *object, int attribute_id)
{
    return shaped_text(object, attribute_id, 1, "Attribute \"%s\" is not a single array of strings");
}

/* Puts a new text into a slot of the holder: made first, then the old object deleted. */
void replace_text(void *holder, char *slot, const char *text)
{
    void *made = OM_create_utf8_string(text);
    void *old = object_at(slot);
    log_holder(holder);
    put_object(slot, made);
    OM_delete_object(old);
}

} // namespace

extern "C" {

KV_API const char *OM_ask_text(const void *object, int attribute_id)
{
    OM_attribute_t *att = simple_text(object, attribute_id);
    return text_in(static_cast<const char *>(object) + att->offset);
}

KV_API const char *OM_ask_text_elem(const void *object, int attribute_id, int n_subscripts, const int *subscripts)
{
    OM_attribute_t *att = element_text(object, attribute_id, n_subscripts);
    return text_in(walk(const_cast<void *>(object), att, n_subscripts, subscripts).address);
}

KV_API const char *OM_vask_text_elem(const void *object, int attribute_id, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_ask_text_elem(object, attribute_id, n_subscripts, s.values);
}

KV_API void OM_ask_texts(const void *object, int attribute_id, int start, int number, const char **values)
{
    OM_attribute_t *att = text_array(object, attribute_id);
    const Span r = span_at(const_cast<char *>(static_cast<const char *>(object)) + att->offset, att, 0);
    if (!in_range(start, number, r.length))
        bad_range("OM_ask_texts", start, number, r.length);
    for (int i = 0; i < number; ++i)
        values[i] = text_in(r.values + int64_t(r.stride) * (int64_t(start) + i));
}

KV_API const char *OM_set_text(void *object, int attribute_id, const char *text)
{
    OM_attribute_t *att = simple_text(object, attribute_id);
    replace_text(object, static_cast<char *>(object) + att->offset, text);
    return text;
}

KV_API const char *OM_set_text_elem(void *object, int attribute_id, const char *text, int n_subscripts,
                                    const int *subscripts)
{
    OM_attribute_t *att = element_text(object, attribute_id, n_subscripts);
    /* Every subscript is tested as the readers test it: no element is appended. */
    const Place p = walk(object, att, n_subscripts, subscripts);
    replace_text(p.holder, p.address, text);
    return text;
}

KV_API const char *OM_vset_text_elem(void *object, int attribute_id, const char *text, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    return OM_set_text_elem(object, attribute_id, text, n_subscripts, s.values);
}

KV_API void OM_set_texts(void *object, int attribute_id, int start, int number, const char *const *texts)
{
    OM_attribute_t *att = text_array(object, attribute_id);
    char *slot = static_cast<char *>(object) + att->offset;
    Span r = span_at(slot, att, 0);
    if (start < 0 || number < 0)
        bad_range("OM_set_texts", start, number, r.length);
    if (!r.variable && !in_range(start, number, r.length))
        bad_range("OM_set_texts", start, number, r.length);
    if (r.variable && int64_t(start) + number > r.length && start > r.length)
        KV_RAISE(580009, "Attempt to leave gap in variable attribute");
    if (number == 0)
        return;
    kv::boundary([&] {
        /* Every new text is made before anything is extended, written or deleted. */
        std::vector<void *> made(size_t(number), nullptr);
        for (int i = 0; i < number; ++i)
            made[size_t(i)] = OM_create_utf8_string(texts[i]);
        if (r.variable && int64_t(start) + number > r.length) {
            OM_set_array_length(object, attribute_id, start + number, 0, nullptr);
            r = span_at(slot, att, 0);
        }
        log_holder(r.vla ? r.vla : object);
        for (int i = 0; i < number; ++i) {
            char *element = r.values + int64_t(r.stride) * (int64_t(start) + i);
            void *old = object_at(element);
            put_object(element, made[size_t(i)]);
            OM_delete_object(old);
        }
    });
}

KV_API void OM_replace_text_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                  const char *const *texts, int n_subscripts, const int *subscripts)
{
    OM__replace_generic_elems(object, attribute_id, OM_type_utf8_string, start, n_delete, n_add, texts, n_subscripts,
                              subscripts);
}

KV_API void OM_vreplace_text_elems(void *object, int attribute_id, int start, int n_delete, int n_add,
                                   const char *const *texts, int n_subscripts, ...)
{
    KV_TAKE_SUBSCRIPTS(s, n_subscripts);
    OM_replace_text_elems(object, attribute_id, start, n_delete, n_add, texts, n_subscripts, s.values);
}

} // extern "C"
