/*
 * System calls repeated while a signal interrupts them.
 *
 * A call that fails with EINTR did nothing: it is made again. Any other result, a success or
 * another failure, is the caller's to judge (errno is left as the last call set it).
 */
#ifndef FOUNDATION_EINTR_INTERNAL_H
#define FOUNDATION_EINTR_INTERNAL_H

#include <cerrno>

namespace kv {

/* Calls f until it does not fail with EINTR; its last result. f returns a signed number, negative
   on failure, as the system calls do. */
template <class F>
auto retry_eintr(F f)
{
    decltype(f()) r;
    do {
        r = f();
    } while (r < 0 && errno == EINTR);
    return r;
}

} // namespace kv

#endif
