/*
 * Hash functions of the object manager and the sizing of its hash tables.
 *
 * The string hashes run h := h * 27 + c from 0 over the bytes, modulo 2^32, computed in unsigned
 * 32-bit arithmetic: OM_hash_string takes each byte signed (sign-extended first, so bytes above
 * 127 count negative, with no signed overflow anywhere), OM_hash_string_i the lower-case form of
 * each byte unsigned. The number hashes multiply by 0x9E3779B7 (2^32 divided by the golden ratio)
 * modulo 2^32; a double is first folded to the XOR of its two 32-bit halves. Identity hashing is
 * the machine's address hash; identity comparison orders full-width addresses, so that two
 * objects compare equal exactly when they are one.
 *
 * The probe scheme that the tables share is described in om_hash_internal.h.
 */
#include "objects/core/om_hash_internal.h"

#include <torvo/mach.h>
#include <torvo/om_set.h>
#include <torvo/str.h>

#include <cstring>

#include "foundation/error_internal.h"

namespace {

constexpr uint32_t kGolden = 0x9E3779B7u;
constexpr int64_t kMaxSpace = int64_t(1) << 30;

uint32_t signed_byte(char c) { return uint32_t(int32_t(static_cast<signed char>(c))); }

} // namespace

namespace om_hash {

int rebuilt_space(int64_t wanted, int64_t least)
{
    const int64_t target = wanted > least ? wanted : least;
    int64_t space = kMinSpace;
    while (space < target) {
        if (space >= kMaxSpace)
            KV_RAISE(-580012, "OM out of space trying to allocate %lld", (long long)target);
        space *= 2;
    }
    return int(space);
}

void no_free_cell(int space, int count, int size)
{
    KV_INTERNAL("hash table of %d cells has no free cell (count %d, size %d)", space, count, size);
}

} // namespace om_hash

extern "C" {

KV_API unsigned OM_hash_string(const char *text)
{
    uint32_t h = 0;
    for (const char *p = text; *p; ++p)
        h = h * 27u + signed_byte(*p);
    return h;
}

KV_API unsigned OM_hash_string_i(const char *text)
{
    uint32_t h = 0;
    for (const char *p = text; *p; ++p)
        h = h * 27u + static_cast<unsigned char>(STR_tolower(static_cast<unsigned char>(*p)));
    return h;
}

KV_API unsigned OM_hash_string_n(const char *text, int n)
{
    uint32_t h = 0;
    for (int i = 0; i < n && text[i]; ++i)
        h = h * 27u + signed_byte(text[i]);
    return h;
}

KV_API unsigned OM_hash_int(int value) { return uint32_t(value) * kGolden; }

KV_API unsigned OM_hash_double(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (uint32_t(bits >> 32) ^ uint32_t(bits)) * kGolden;
}

KV_API unsigned OM_hash_identity(const void *object) { return MACH_hash_address_unbounded(object); }

KV_API int OM_set_compare_identity(const void *a, const void *b)
{
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

KV_API int OM_set_lookup_identity(const void *key, const void *member) { return OM_set_compare_identity(key, member); }

} // extern "C"
