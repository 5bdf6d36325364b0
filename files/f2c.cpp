/*
 * Fortran run-time support: the routines that Fortran-style code calls in place of language
 * intrinsics (powers, remainders, signs, rounding, bit shifts, CHARACTER assignment,
 * concatenation, comparison and search), the conversions between fixed-length CHARACTER data
 * and CMSG strings, the Fortran-callable bindings of the error system and a few numbered
 * integer and array routines.
 *
 * How it works: each routine is a short, exact sequence of operations; the results are those
 * of the classic Fortran-to-C run-time (truncating DMOD, halves away from zero for NINT,
 * repeated squaring for integer powers, 32-bit wrapping for integer products).
 *
 * Contracts that hold throughout:
 *  - CHARACTER data is read only within its declared length (the hidden 16-bit argument) and
 *    stops early at a NUL; a negative declared length counts as 0. A CMSG count above 132 is
 *    taken as 132, so no routine reads or writes beyond a CMSG record.
 *  - No routine traps or has undefined behaviour on edge operands: a zero divisor, the quotient
 *    -2147483648 / -1, integer overflow and doubles outside the 32-bit range all have defined
 *    results (listed at each routine).
 *  - The module keeps no state.
 */
#include <torvo/f2c.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/error_internal.h"

namespace {

constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kMaxCharacter = 32767; /* the largest hidden length */

/* The effective length of a CHARACTER argument: up to its first NUL within the declared
   length. */
int effective_length(const char *s, int declared)
{
    if (declared <= 0 || !s)
        return 0;
    const void *nul = std::memchr(s, '\0', size_t(declared));
    return nul ? int(static_cast<const char *>(nul) - s) : declared;
}

/* A CMSG count that is safe to use: at most 132. */
int safe_count(const CMSG *s) { return s->count > CMSG_L_SPEC ? CMSG_L_SPEC : int(s->count); }

/* Bounded string copy of n characters (the characters up to the source's first NUL, then NULs
   up to n). The source is read first into a local copy, so the two may overlap. */
void bounded_copy(char *destination, const char *source, int n)
{
    if (n <= 0)
        return;
    char local[kMaxCharacter + 1];
    int k = effective_length(source, n);
    std::memcpy(local, source, size_t(k));
    std::memcpy(destination, local, size_t(k));
    std::memset(destination + k, '\0', size_t(n - k));
}

/* A whole double (not NaN) as a 32-bit integer, saturating outside the range. */
int32_t saturate_to_int32(double r)
{
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

/* Fortran DMOD: x - trunc(x / y) * y. A zero divisor, a NaN operand or an infinite dividend
   gives NaN; an infinite divisor gives x; when x / y would overflow, the exact remainder
   (fmod) is returned. */
double truncating_mod(double x, double y)
{
    if (y == 0.0 || std::isnan(x) || std::isnan(y) || std::isinf(x))
        return kQuietNaN;
    if (std::isinf(y))
        return x;
    double ay = std::fabs(y);
    if (ay < 1.0 && std::fabs(x) > ay * std::numeric_limits<double>::max())
        return std::fmod(x, y);
    double quotient = x / y;
    if (quotient >= 0)
        quotient = std::floor(quotient);
    else
        quotient = -std::floor(-quotient);
    return x - y * quotient;
}

/* Modulus of a complex number without overflow. */
double complex_modulus(double real, double imaginary)
{
    double p = std::fabs(real);
    double q = std::fabs(imaginary);
    if (p < q) {
        double t = p;
        p = q;
        q = t;
    }
    if (p + q == p)
        return p;
    double ratio = q / p;
    return p * std::sqrt(1.0 + ratio * ratio);
}

} // namespace

extern "C" {

/* ---- arithmetic ------------------------------------------------------------------------------ */

/* x raised to y by the platform's power function. */
KV_API double F2C_pow_dd(const double *x, const double *y) { return std::pow(*x, *y); }

/* x raised to the integer n by repeated squaring; for n < 0 the base is 1/x (an infinity of x's
   sign for a zero x, never a division by zero). */
KV_API double F2C_pow_di(const double *x, const int32_t *n)
{
    double result = 1.0;
    double base = *x;
    int32_t exponent = *n;
    if (exponent == 0)
        return result;
    uint32_t u = uint32_t(exponent);
    if (exponent < 0) {
        u = 0u - u;
        base = base == 0.0 ? std::copysign(HUGE_VAL, base) : 1.0 / base;
    }
    for (;;) {
        if (u & 1u)
            result *= base;
        u >>= 1;
        if (u == 0)
            break;
        base *= base;
    }
    return result;
}

/* Integer x raised to n by repeated squaring, wrapping in 32 bits. For n < 0: 1 for x = 1,
   -1 or 1 by the parity of n for x = -1, 0 for every other x (also for x = 0). */
KV_API int32_t F2C_pow_ii(const int32_t *x, const int32_t *n)
{
    int32_t base = *x;
    int32_t exponent = *n;
    if (exponent <= 0) {
        if (exponent == 0 || base == 1)
            return 1;
        if (base == -1)
            return (exponent & 1) ? -1 : 1;
        return 0;
    }
    uint32_t result = 1;
    uint32_t b = uint32_t(base);
    for (uint32_t u = uint32_t(exponent);;) {
        if (u & 1u)
            result *= b;
        u >>= 1;
        if (u == 0)
            break;
        b *= b;
    }
    return int32_t(result);
}

/* a raised to b: modulus exp(log|a| b.r - t b.i), argument log|a| b.i + t b.r with
   t = atan2(a.i, a.r). A zero base gives 1 for a zero exponent, 0 for an exponent with a
   positive real part, an infinite real part for a negative one and NaN otherwise. The result
   may be one of the operands. */
KV_API void F2C_pow_zz(F2C_doublecomplex *result, const F2C_doublecomplex *a,
                       const F2C_doublecomplex *b)
{
    double ar = a->r, ai = a->i, br = b->r, bi = b->i;
    double modulus = complex_modulus(ar, ai);
    if (modulus == 0.0) {
        if (br == 0.0 && bi == 0.0) {
            result->r = 1.0;
            result->i = 0.0;
        } else if (br > 0.0) {
            result->r = 0.0;
            result->i = 0.0;
        } else if (br < 0.0) {
            result->r = HUGE_VAL;
            result->i = 0.0;
        } else {
            result->r = kQuietNaN;
            result->i = kQuietNaN;
        }
        return;
    }
    double logr = std::log(modulus);
    double t = std::atan2(ai, ar);
    double rmod = std::exp(logr * br - t * bi);
    double argument = logr * bi + t * br;
    result->r = rmod * std::cos(argument);
    result->i = rmod * std::sin(argument);
}

/* Fortran DMOD, quotient truncated toward zero; see truncating_mod for the edge operands. */
KV_API double F2C_dmod(const double *x, const double *y) { return truncating_mod(*x, *y); }

/* The same from float operands, computed and returned in double precision. */
KV_API double F2C_r_mod(const float *x, const float *y)
{
    return truncating_mod(double(*x), double(*y));
}

/* abs(a) when b >= 0 (a negative zero b included), else -abs(a) (also for a NaN b). */
KV_API double F2Cdsign(const double *a, const double *b)
{
    double x = std::fabs(*a);
    return !std::isnan(*b) && *b >= 0 ? x : -x;
}

KV_API double F2C_r_sign(const float *a, const float *b)
{
    double x = std::fabs(double(*a));
    return !std::isnan(*b) && *b >= 0 ? x : -x;
}

KV_API double F2Cdimag(const F2C_doublecomplex *z) { return z->i; }

/* Nearest integer, halves away from zero: floor(x + 0.5) for x >= 0, -floor(0.5 - x) below.
   Results outside the 32-bit range saturate; NaN gives 0. */
KV_API int32_t F2Cidnnt(const double *x)
{
    double v = *x;
    if (std::isnan(v))
        return 0;
    double r = v >= 0 ? std::floor(v + 0.5) : -std::floor(0.5 - v);
    return saturate_to_int32(r);
}

/* a shifted left by b modulo 32 when b >= 0, else shifted right logically by -b modulo 32. */
KV_API int32_t F2C_lbit_shift(int32_t a, int32_t b)
{
    uint32_t value = uint32_t(a);
    if (b >= 0)
        return int32_t(value << (uint32_t(b) & 31u));
    return int32_t(value >> ((0u - uint32_t(b)) & 31u));
}

/* x rounded to a whole number, halves away from zero, through a 32-bit integer. A rounded value
   outside the 32-bit range is returned as the whole double itself; NaN is returned unchanged. */
KV_API double aintr_(const double *x)
{
    double v = *x;
    if (std::isnan(v))
        return v;
    double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (r >= 2147483648.0 || r < -2147483648.0)
        return r;
    return double(int32_t(r));
}

/* Unsigned 32-bit division. A zero divisor gives quotient 0 and remainder a. */
KV_API void idiv0_(const int32_t *a, const int32_t *b, int32_t *quotient, int32_t *remainder)
{
    uint32_t ua = uint32_t(*a), ub = uint32_t(*b);
    if (ub == 0) {
        *quotient = 0;
        *remainder = *a;
        return;
    }
    *quotient = int32_t(ua / ub);
    *remainder = int32_t(ua % ub);
}

/* Signed 32-bit division truncating toward zero, remainder with the sign of a. A zero divisor
   gives quotient 0 and remainder a; -2147483648 / -1 gives quotient -2147483648, remainder 0
   (the wrapped quotient, so that a = q b + r holds in 32 bits). */
KV_API void idiv1_(const int32_t *a, const int32_t *b, int32_t *quotient, int32_t *remainder)
{
    int32_t x = *a, y = *b;
    if (y == 0) {
        *quotient = 0;
        *remainder = x;
        return;
    }
    if (y == -1) {
        *quotient = int32_t(0u - uint32_t(x));
        *remainder = 0;
        return;
    }
    *quotient = x / y;
    *remainder = x % y;
}

/* The product of n dimensions (1 when n < 1), wrapping in 32 bits; stored and returned. */
KV_API int32_t a227_(const int32_t *n, const int32_t *dimensions, int32_t *product)
{
    uint32_t p = 1;
    for (int32_t k = 0; k < *n; ++k)
        p *= uint32_t(dimensions[k]);
    *product = int32_t(p);
    return *product;
}

/* Zero-based offset of 1-based subscripts, last subscript fastest; d1 is not used. n < 1 gives
   0. Wraps in 32 bits. */
KV_API int32_t a228_(const int32_t *n, const int32_t *dimensions, const int32_t *subscripts,
                     int32_t *offset)
{
    uint32_t sum = 0;
    for (int32_t k = 0; k < *n; ++k) {
        if (k > 0)
            sum *= uint32_t(dimensions[k]);
        sum += uint32_t(subscripts[k]) - 1u;
    }
    *offset = int32_t(sum);
    return *offset;
}

/* ---- characters ------------------------------------------------------------------------------ */

/* CHARACTER assignment. la > lb: la blanks, the source's lb characters as a bounded string copy,
   a NUL at position lb. Otherwise the first la characters the same way and a NUL at la - 1.
   Writes nothing when la < 1. Source and destination may overlap. */
KV_API void F2C_s_copy(char *destination, const char *source, F2C_ftnlen la, F2C_ftnlen lb)
{
    int n = la, m = lb < 0 ? 0 : lb;
    if (n < 1)
        return;
    if (n > m) {
        char local[kMaxCharacter + 1];
        int k = effective_length(source, m);
        std::memcpy(local, source, size_t(k));
        std::memset(destination, ' ', size_t(n));
        std::memcpy(destination, local, size_t(k));
        std::memset(destination + k, '\0', size_t(m - k));
        destination[m] = '\0';
    } else {
        bounded_copy(destination, source, n);
        destination[n - 1] = '\0';
    }
}

/* Concatenation of count sources: each piece takes min(its effective length, the room left);
   a NUL follows when room is left, else it replaces the last character. count < 1 gives the
   empty string. Writes nothing when the destination length is below 1. The destination may
   be one of the sources. */
KV_API void F2C_s_cat(char *destination, const char *const *sources, const int32_t *lengths,
                      const int32_t *count, F2C_ftnlen destination_length)
{
    int room = destination_length;
    if (room < 1)
        return;
    char local[kMaxCharacter + 1];
    int used = 0;
    for (int32_t k = 0; k < *count && used < room; ++k) {
        int declared = lengths[k] > kMaxCharacter ? kMaxCharacter : int(lengths[k]);
        int piece = effective_length(sources[k], declared);
        if (piece > room - used)
            piece = room - used;
        std::memcpy(local + used, sources[k], size_t(piece));
        used += piece;
    }
    std::memcpy(destination, local, size_t(used));
    if (used < room)
        destination[used] = '\0';
    else
        destination[room - 1] = '\0';
}

/* Comparison with blank padding over the effective lengths; bytes as signed 8-bit values. */
KV_API int32_t F2C_s_cmp(const char *a, const char *b, F2C_ftnlen la, F2C_ftnlen lb)
{
    int na = effective_length(a, la), nb = effective_length(b, lb);
    int common = na < nb ? na : nb;
    for (int k = 0; k < common; ++k) {
        int ca = static_cast<signed char>(a[k]), cb = static_cast<signed char>(b[k]);
        if (ca != cb)
            return ca - cb;
    }
    for (int k = common; k < na; ++k) {
        int c = static_cast<signed char>(a[k]);
        if (c != ' ')
            return c - ' ';
    }
    for (int k = common; k < nb; ++k) {
        int c = static_cast<signed char>(b[k]);
        if (c != ' ')
            return ' ' - c;
    }
    return 0;
}

/* Fortran INDEX over the effective lengths: 1 for an empty b, 0 when b is absent or longer. */
KV_API int32_t F2C_i_indx(const char *a, const char *b, F2C_ftnlen la, F2C_ftnlen lb)
{
    int na = effective_length(a, la), nb = effective_length(b, lb);
    if (nb == 0)
        return 1;
    for (int start = 0; start + nb <= na; ++start)
        if (std::memcmp(a + start, b, size_t(nb)) == 0)
            return start + 1;
    return 0;
}

/* Fortran LEN in this convention: the effective length. Never reads past the declared
   length. */
KV_API int32_t F2C_i_len(const char *a, F2C_ftnlen la) { return effective_length(a, la); }

/* ---- CHARACTER and CMSG conversions ---------------------------------------------------------- */

/* The first n characters of out (n cut to 0..132) become blanks; L = min(h, n) less trailing
   blanks, less one for a final NUL, is the count; L characters are copied as a bounded string
   copy. */
KV_API void F2C_cmsg_convert_char_to_cmsg(const char *text, const int32_t *capacity, CMSG *out,
                                          F2C_ftnlen h)
{
    int n = *capacity < 0 ? 0 : (*capacity > CMSG_L_SPEC ? CMSG_L_SPEC : int(*capacity));
    std::memset(out->text, ' ', size_t(n));
    int length = h < n ? int(h) : n;
    if (length < 0)
        length = 0;
    while (length > 0 && text[length - 1] == ' ')
        --length;
    out->count = uint32_t(length > 0 && text[length - 1] == '\0' ? length - 1 : length);
    bounded_copy(out->text, text, length);
}

/* h blanks, then min(h, count) characters as a bounded string copy. */
KV_API void F2C_cmsg_convert_cmsg_to_char(const CMSG *in, char *text, F2C_ftnlen h)
{
    if (h <= 0)
        return;
    std::memset(text, ' ', size_t(h));
    int count = safe_count(in);
    bounded_copy(text, in->text, h < count ? int(h) : count);
}

/* n bytes of the word array become blanks, then min(h, n) characters as a bounded string
   copy. */
KV_API void F2C_cmsg_convert_char_to_int(const int32_t *capacity, const char *text, void *words,
                                         F2C_ftnlen h)
{
    int n = *capacity;
    if (n <= 0)
        return;
    std::memset(words, ' ', size_t(n));
    int length = h < n ? int(h) : n;
    bounded_copy(static_cast<char *>(words), text, length);
}

/* h blanks, then min(h, n) characters of the word array as a bounded string copy. */
KV_API void F2C_cmsg_convert_int_to_char(const int32_t *count, const void *words, char *text,
                                         F2C_ftnlen h)
{
    if (h <= 0)
        return;
    std::memset(text, ' ', size_t(h));
    int n = *count;
    bounded_copy(text, static_cast<const char *>(words), h < n ? int(h) : n);
}

KV_API void cmsg_ftn_convert_char_to_cmsg_(const char *text, const int32_t *capacity, CMSG *out,
                                           F2C_ftnlen h)
{
    F2C_cmsg_convert_char_to_cmsg(text, capacity, out, h);
}

KV_API void cmsg_ftn_convert_cmsg_to_char_(const CMSG *in, char *text, F2C_ftnlen h)
{
    F2C_cmsg_convert_cmsg_to_char(in, text, h);
}

/* ---- error bindings -------------------------------------------------------------------------- */

KV_API void error_ftn_raise_(const int32_t *number, const CMSG *message)
{
    ERROR_raise("error_ftn", __LINE__, *number, "%.*s", safe_count(message), message->text);
}

KV_API void error_ftn_internal_(const CMSG *message)
{
    ERROR_internal("error_ftn", __LINE__, "%.*s", safe_count(message), message->text);
}

KV_API void error_ftn_note_(const CMSG *message)
{
    ERROR_note("error_ftn", __LINE__, "%.*s", safe_count(message), message->text);
}

} // extern "C"
