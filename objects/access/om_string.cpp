/*
 * String objects and shared strings.
 *
 * How it works
 *  - An OM_string is {isa, om_flags, length (bytes with the NUL), reference_count} followed by
 *    the text and its NUL: strlen + 13 bytes. A private string (reference count 0x7fffffff)
 *    belongs to the one slot that holds it. A shared string is one object per text, kept in the
 *    world's string table (a double-hash set keyed by text, compared and hashed by strcmp and
 *    OM_hash_string) exactly while its count is at least 1; every slot that takes it adds one.
 *  - An OM_utf8_string is {isa, om_flags, length (data bytes + 1), 4, 0xFC}, the data bytes and
 *    a closing 0xFC: data + 11 bytes. Made from a C string it keeps the NUL among its data, so it
 *    reads as a C string from its first data byte.
 *  - Every string made here raises, and every string freed here lowers, the world's count of
 *    its class (logged), with leak tracking told. Every write is logged for the current undo
 *    mark first, so undo restores counts, table entries and slots together.
 */
#include "objects/core/om_vla_internal.h"

#include "objects/core/om_set_internal.h"

#include <torvo/om_function.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>

#include <climits>
#include <cstring>

namespace {

constexpr int32_t kPrivate = 0x7fffffff;
constexpr uint8_t kUtf8Status = 4;
constexpr uint8_t kUtf8Guard = 0xFC;
constexpr int kUtf8Fixed = 10; /* header, length, status, guard */
constexpr int kTableSize = 1024;

static_assert(sizeof(OM_string_t) == 12);

OM_2hash_set_t *string_table()
{
    if (!OM_world || !OM_world->string_table)
        KV_INTERNAL("Assertion failed: OM_world->string_table != NULL");
    return OM_world->string_table;
}

/* The bytes of a string object of n characters (with the NUL). */
int object_bytes(int fixed, size_t n)
{
    if (n > size_t(INT_MAX - fixed - 1))
        KV_RAISE(-580012, "OM out of space trying to allocate %lu", (unsigned long)(n + size_t(fixed) + 1));
    return fixed + int(n);
}

void *new_object(int class_id, int bytes)
{
    void *o = OM__alloc(bytes);
    auto *h = static_cast<OM_object_t *>(o);
    h->isa = int16_t(class_id);
    h->om_flags &= OM_logged_flag | OM_allocated_flag | OM_alt_logged_flag;
    return o;
}

const char *chars_of(const void *string) { return const_cast<OM_string_t *>(static_cast<const OM_string_t *>(string))->chars(); }

/* The string table's functions. */
int string_lookup_compare(const void *key, const void *string) { return std::strcmp(static_cast<const char *>(key), chars_of(string)); }
int string_object_compare(const void *a, const void *b) { return std::strcmp(chars_of(a), chars_of(b)); }
unsigned string_key_hash(const void *key) { return OM_hash_string(static_cast<const char *>(key)); }
unsigned string_object_hash(const void *string) { return OM_hash_string(chars_of(string)); }

void free_string_object(OM_string_t *s)
{
    const int class_id = s->isa;
    const int bytes = OM__string_size(s);
    OM__note_object_count(s, class_id, -1);
    OM__free(s, bytes, false);
}

} // namespace

int OM__string_size(const OM_string_t *string)
{
    if (OM_utf8_string_c > 0 && string->isa == OM_utf8_string_c)
        return kUtf8Fixed + string->number_of_elements;
    return int(sizeof(OM_string_t)) + string->number_of_elements;
}

void OM__setup_string_table()
{
    const char *lookup = OM_declare_function("string_lookup_compare", reinterpret_cast<OM_fn_t>(string_lookup_compare));
    const char *object = OM_declare_function("string_object_compare", reinterpret_cast<OM_fn_t>(string_object_compare));
    const char *key = OM_declare_function("string_key_hash", reinterpret_cast<OM_fn_t>(string_key_hash));
    const char *hash = OM_declare_function("string_object_hash", reinterpret_cast<OM_fn_t>(string_object_hash));
    /* Made before the set classes exist: the record is allocated here and initialised. */
    void *table = OM__new_meta_object(OM_2hash_set_c, int(sizeof(OM_2hash_set_t)));
    OM_init_2hash_set(table, nullptr, lookup, string_lookup_compare, object, string_object_compare, key,
                      string_key_hash, hash, string_object_hash, kTableSize);
    OM__log_for_write(OM_world);
    OM_world->string_table = static_cast<OM_2hash_set_t *>(table);
}

OM_string_t *OM__create_unique_string(const char *text)
{
    if (!text)
        KV_INTERNAL("Assertion failed: text != NULL");
    OM_2hash_set_t *table = string_table();
    auto *s = static_cast<OM_string_t *>(OM_lookup_in_2hash_set(table, text));
    if (s)
        return s;
    s = OM_create_string(text);
    OM__log_for_write(s);
    s->reference_count = 0;
    OM_insert_into_2hash_set(table, s);
    return s;
}

void OM__free_string(OM_string_t *s)
{
    if (!s)
        return;
    if (s->reference_count == kPrivate) {
        free_string_object(s);
        return;
    }
    if (s->reference_count < 1)
        KV_INTERNAL("string &%p has invalid reference count %d", static_cast<void *>(s), s->reference_count);
    OM__log_for_write(s);
    if (--s->reference_count > 0)
        return;
    if (!OM_delete_from_2hash_set(string_table(), s))
        KV_INTERNAL("failed to find reference counted string &%p in table", static_cast<void *>(s));
    free_string_object(s);
}

void *OM__create_utf8_string(int n)
{
    if (n < 0)
        KV_INTERNAL("Assertion failed: n >= 0");
    const int bytes = object_bytes(kUtf8Fixed + 1, size_t(n));
    auto *s = static_cast<OM_string_t *>(new_object(OM_utf8_string_c, bytes));
    s->number_of_elements = n + 1;
    auto *p = reinterpret_cast<uint8_t *>(s);
    p[8] = kUtf8Status;
    p[9] = kUtf8Guard;
    p[kUtf8Fixed + n] = kUtf8Guard;
    OM__note_object_count(s, OM_utf8_string_c, 1);
    return s;
}

extern "C" {

KV_API OM_string_t *OM_create_string(const char *text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto *s = static_cast<OM_string_t *>(new_object(OM_string_c, object_bytes(int(sizeof(OM_string_t)), n)));
    s->number_of_elements = int32_t(n);
    s->reference_count = kPrivate;
    std::memcpy(s->chars(), text, n);
    OM__note_object_count(s, OM_string_c, 1);
    return s;
}

KV_API void *OM_create_utf8_string(const char *text)
{
    if (!text)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    if (n > size_t(INT_MAX))
        KV_RAISE(-580012, "OM out of space trying to allocate %lu", (unsigned long)n);
    void *s = OM__create_utf8_string(int(n));
    std::memcpy(static_cast<char *>(s) + kUtf8Fixed, text, n);
    return s;
}

} // extern "C"
