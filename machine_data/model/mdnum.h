/*
 * Small numeric helpers shared by the conversion modules of zarv.
 *
 * pow_di is the integer power of the Fortran run time: repeated squaring, with the base 1/x for a
 * negative exponent; the number conversions are defined in terms of it, so their results depend
 * on this exact sequence of multiplications.
 * scaled_down is v / 10^e for e > 0, the value of a number kept with a decimal exponent, that
 * never forms a power of ten beyond the doubles (floating-point overflow traps).
 * wrap_add and wrap_sub are 32-bit two's-complement sums of entry values that may come from a file
 * (never undefined on overflow).
 */
#ifndef MACHINE_DATA_MODEL_MDNUM_H
#define MACHINE_DATA_MODEL_MDNUM_H

#include <cstdint>

namespace md {

inline double pow_di(double x, long long n)
{
    double result = 1.0;
    if (n == 0)
        return result;
    unsigned long long u;
    if (n < 0) {
        u = 0ULL - static_cast<unsigned long long>(n);
        x = 1.0 / x;
    } else {
        u = static_cast<unsigned long long>(n);
    }
    for (;;) {
        if (u & 1U)
            result *= x;
        u >>= 1;
        if (u == 0)
            break;
        x *= x;
    }
    return result;
}

/* v / 10^e for e > 0: the division goes in steps of 10^300, and a quotient below every double
   is 0 (the largest double / 10^700 is below them all). */
inline double scaled_down(double v, long long e)
{
    constexpr long long kStep = 300, kBeyond = 700;
    if (e > kBeyond)
        return v * 0.0;
    while (e > kStep) {
        v /= pow_di(10.0, kStep);
        e -= kStep;
    }
    return v / pow_di(10.0, e);
}

inline int32_t wrap_add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrap_sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

/* Saturating sum for column arithmetic. */
inline int32_t sat_add(int32_t a, int32_t b)
{
    long long s = static_cast<long long>(a) + b;
    if (s > INT32_MAX)
        return INT32_MAX;
    if (s < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(s);
}

} // namespace md

#endif
