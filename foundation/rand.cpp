/*
 * The drand48 family of random numbers (RAND_).
 *
 * One 48-bit generator per process: X is stepped by X = (a X + c) mod 2^48, X, a and c kept
 * as 16-bit parts (low part first) as the callers' arrays hold them. Initially X =
 * 0x1234ABCD330E, a = 0x5DEECE66D and c = 0xB; seeding puts a and c back to these values.
 * drand48 gives X / 2^48, lrand48 the top 31 bits, mrand48 the top 32 bits as a signed value.
 * The forms with a caller's array run the same step on that array with the current a and c and
 * leave the process's X as it was.
 *
 * The step is computed in 64-bit unsigned arithmetic: reducing modulo 2^64 and then modulo
 * 2^48 is the same as reducing modulo 2^48, since 2^48 divides 2^64.
 */
#include <torvo/rand.h>

#include <cstdint>

namespace {

constexpr uint64_t kMask48 = (uint64_t(1) << 48) - 1;
constexpr uint64_t kInitialX = 0x1234ABCD330Eull;
constexpr uint64_t kInitialA = 0x5DEECE66Dull;
constexpr uint16_t kInitialC = 0xB;

struct RandState {
    uint64_t x = kInitialX;
    uint64_t a = kInitialA;
    uint16_t c = kInitialC;
    unsigned short saved[3] = {0, 0, 0}; /* the state before the last RAND_seed48 */
};
RandState rs;

uint64_t from_parts(const unsigned short p[3])
{
    return uint64_t(p[0]) | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 32;
}

void to_parts(uint64_t v, unsigned short p[3])
{
    p[0] = static_cast<unsigned short>(v);
    p[1] = static_cast<unsigned short>(v >> 16);
    p[2] = static_cast<unsigned short>(v >> 32);
}

uint64_t step(uint64_t x) { return (rs.a * x + rs.c) & kMask48; }

double as_double(uint64_t x) { return static_cast<double>(x) * 0x1p-48; }
long top31(uint64_t x) { return static_cast<long>(x >> 17); }
long top32_signed(uint64_t x) { return static_cast<long>(static_cast<int32_t>(x >> 16)); }

/* Steps the caller's state instead of the process's. */
uint64_t step_caller(unsigned short x[3])
{
    const uint64_t next = step(from_parts(x));
    to_parts(next, x);
    return next;
}

void reset_multiplier()
{
    rs.a = kInitialA;
    rs.c = kInitialC;
}

} // namespace

extern "C" {

KV_API void RAND_srand48(long seed)
{
    rs.x = (uint64_t(static_cast<uint32_t>(seed)) << 16) | 0x330E;
    reset_multiplier();
}

KV_API unsigned short *RAND_seed48(unsigned short x[3])
{
    to_parts(rs.x, rs.saved);
    rs.x = from_parts(x);
    reset_multiplier();
    return rs.saved;
}

KV_API void RAND_lcong48(unsigned short p[7])
{
    rs.x = from_parts(p);
    rs.a = from_parts(p + 3);
    rs.c = p[6];
}

KV_API double RAND_drand48(void) { return as_double(rs.x = step(rs.x)); }
KV_API long RAND_lrand48(void) { return top31(rs.x = step(rs.x)); }
KV_API long RAND_mrand48(void) { return top32_signed(rs.x = step(rs.x)); }
KV_API double RAND_erand48(unsigned short x[3]) { return as_double(step_caller(x)); }
KV_API long RAND_nrand48(unsigned short x[3]) { return top31(step_caller(x)); }
KV_API long RAND_jrand48(unsigned short x[3]) { return top32_signed(step_caller(x)); }

} // extern "C"
