/*
 * AddressSanitizer poisoning for the storage managers' own memory.
 *
 * The storage manager and the object memory poison their bookkeeping words, free payloads and
 * slack so that an overrun into them is reported. Their own accesses to a bookkeeping word open
 * the word's 8-byte granule with a Granule for the moment of the access; its destructor puts the
 * granule back exactly as it was (fully poisoned, or addressable up to the first poisoned byte,
 * the only states a granule has). Without the sanitizer everything here does nothing.
 */
#ifndef FOUNDATION_ASAN_INTERNAL_H
#define FOUNDATION_ASAN_INTERNAL_H

#include <cstddef>
#include <cstdint>

#if defined(KV_SANITIZE)
#include <sanitizer/asan_interface.h>
#endif

namespace kv {

#if defined(KV_SANITIZE)
/* Opens the 8-byte granule of an address for one access and restores its state afterwards. */
class Granule {
public:
    explicit Granule(const void *address)
        : g_(reinterpret_cast<char *>(reinterpret_cast<uintptr_t>(address) & ~uintptr_t(7)))
    {
        const void *bad = __asan_region_is_poisoned(g_, 8);
        open_ = bad ? int(static_cast<const char *>(bad) - g_) : 8;
        if (open_ < 8)
            ASAN_UNPOISON_MEMORY_REGION(g_, 8);
    }
    ~Granule()
    {
        if (open_ < 8) {
            ASAN_POISON_MEMORY_REGION(g_, 8);
            if (open_ > 0)
                ASAN_UNPOISON_MEMORY_REGION(g_, size_t(open_));
        }
    }
    Granule(const Granule &) = delete;
    Granule &operator=(const Granule &) = delete;

private:
    char *g_;
    int open_; /* bytes addressable from the granule's start before it was opened */
};
inline void poison(const void *a, int64_t n)
{
    if (n > 0)
        ASAN_POISON_MEMORY_REGION(a, size_t(n));
}
inline void unpoison(const void *a, int64_t n)
{
    if (n > 0)
        ASAN_UNPOISON_MEMORY_REGION(a, size_t(n));
}
inline bool is_poisoned(const void *a, int64_t n)
{
    return __asan_region_is_poisoned(const_cast<void *>(a), size_t(n)) != nullptr;
}
#define KV_GRANULE(a) ::kv::Granule kv_granule_(a)
#else
inline void poison(const void *, int64_t) {}
inline void unpoison(const void *, int64_t) {}
inline bool is_poisoned(const void *, int64_t) { return false; }
#define KV_GRANULE(a) ((void)0)
#endif

} // namespace kv

#endif
