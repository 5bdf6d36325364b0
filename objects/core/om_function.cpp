/*
 * Named function registry: binds the names under which the object manager keeps functions to
 * the code of the running program.
 *
 * How it works
 *  - 211 bucket heads in the persistent area, allocated and zeroed once; the table never grows.
 *    Each bucket is a chain of entries, newest first: {next, persistent copy of the name,
 *    function}. The copy's address is the name's unique address for the session.
 *  - The bucket of a name: h = 0; for each byte, taken as a signed 8-bit value sign-extended to
 *    32 bits, h = (h * 2) XOR byte modulo 2^32; the bucket is h modulo 211, unsigned.
 *  - Names compare byte for byte (case-sensitive). A name is entered as a forward reference
 *    (function = the sentinel) when a creating operation does not find it; only then is its
 *    length checked, so an unknown over-long name is simply not found by the look-ups.
 *  - Lookups that do not create allocate nothing.
 *
 * Invariants: each name appears in at most one entry; an entry's function is the sentinel or a
 * declared function, and a declared entry never changes again.
 */
#include "objects/core/om_function_internal.h"

#include <cstdint>
#include <cstring>

#include <torvo/sm.h>

#include "foundation/error_internal.h"

namespace {

struct Entry {
    Entry *next;
    char *name;
    OM_fn_t function;
};

struct RegistryState {
    Entry **buckets;
};
constinit RegistryState rs{};

void forward_reference_called()
{
    KV_INTERNAL("%s", "This function should never be called");
}

/* Finds a name's entry; when creating, enters a new forward reference if it is absent. */
Entry *find(const char *name, bool create)
{
    OM__init_functions();
    if (!name)
        KV_INTERNAL("%s", "Assertion failed: name != NULL");
    Entry *&head = rs.buckets[OM__function_bucket(name)];
    for (Entry *e = head; e; e = e->next)
        if (std::strcmp(e->name, name) == 0)
            return e;
    if (!create)
        return nullptr;
    size_t length = std::strlen(name);
    if (length > OM_FUNCTION_NAME_MAX)
        KV_RAISE(OM_ERR_FUNCTION_NAME_TOO_LONG, "The name \"%s\" is too long for a OM registered function", name);
    auto *e = static_cast<Entry *>(SM_alloc_persistent(int(sizeof(Entry))));
    char *copy = static_cast<char *>(SM_alloc_persistent(int(length) + 1));
    std::memcpy(copy, name, length + 1);
    *e = Entry{head, copy, forward_reference_called};
    head = e;
    return e;
}

bool declared(const Entry *e) { return e && e->function != forward_reference_called; }

} // namespace

unsigned OM__function_bucket(const char *name)
{
    uint32_t h = 0;
    for (const char *p = name; *p; ++p)
        h = (h * 2u) ^ static_cast<uint32_t>(int32_t(static_cast<signed char>(*p)));
    return h % unsigned(OM_FUNCTION_BUCKETS);
}

void OM__init_functions()
{
    if (rs.buckets)
        return;
    rs.buckets = static_cast<Entry **>(SM_calloc_persistent(OM_FUNCTION_BUCKETS, int(sizeof(Entry *))));
    OM_forward_function_reference = forward_reference_called;
}

extern "C" {

KV_API OM_fn_t OM_forward_function_reference = forward_reference_called;

KV_API const char *OM_declare_function(const char *name, OM_fn_t function)
{
    Entry *e = find(name, true);
    if (e->function != function) {
        if (e->function != forward_reference_called)
            KV_RAISE(OM_ERR_INCONSISTENT_FUNCTION, "Inconsistent declaration of function %s", name);
        e->function = function;
    }
    return e->name;
}

KV_API const char *OM_lookup_unique_function_name(const char *name) { return find(name, true)->name; }

KV_API OM_fn_t OM_lookup_function(const char *name)
{
    Entry *e = find(name, false);
    return declared(e) ? e->function : nullptr;
}

KV_API OM_function_t OM_lookup_function_t(const char *name)
{
    Entry *e = find(name, false);
    if (!declared(e))
        KV_RAISE(OM_ERR_FUNCTION_NOT_DECLARED, "Function %s not properly declared by OM_declare_function", name);
    return OM_function_t{e->name, e->function};
}

} // extern "C"
