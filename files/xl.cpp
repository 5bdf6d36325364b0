/*
 * Counted-string conversions of numbers and text (the xl... family): text between CHARACTER
 * variables, byte arrays and CMSG strings; integers, reals, dates and times into fixed
 * character fields; integers and reals read back from text.
 *
 * How it works:
 *  - Integer writers build the digits of the magnitude (as an unsigned 64-bit value, so that
 *    -2147483648 has one) from the right.
 *  - Real writers share one number text: the magnitude is rounded as |v| + 0.5 x 10^-d + 1e-10
 *    (d decimals), and the text is that rounded magnitude truncated to d decimals, taken from
 *    its exact decimal expansion; '-' leads when the value is negative and the rounded
 *    magnitude is at least 10^-d; "0" stands before the point when there are no integer
 *    digits. xlrs_ goes through the formatted edit instead.
 *  - Real readers accumulate a mantissa m, a divisor q and the counts of significant and
 *    fraction digits as exact sequences of double operations; a decimal exponent of the result
 *    beyond +-37 gives the largest or smallest value the readers know, with the number's sign.
 *
 * Invariants: no routine writes outside the field it is given (its fixed width, its width
 * argument, its capacity, or 132 characters for a CMSG string) or reads past the counts it is
 * given; CMSG counts above 132 are taken as 132. Integer accumulations wrap in 32 bits, exponent
 * digits saturate, and the mantissa and divisor stop growing before they could overflow. No
 * routine raises or logs; the module keeps no state.
 */
#include <torvo/xl.h>

#include <torvo/clock.h>
#include <torvo/fedit.h>
#include <torvo/mov.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kLargest = 9.999999999999991e36;
constexpr double kSmallest = 1.0000000000000041e-38;
constexpr double kAccumulationLimit = 1e300; /* m and q stop growing here */
constexpr int kMaxDecimals = 60;
constexpr int kTooLarge = 400; /* integer digits of a value that fits no field */

int safe_count(const CMSG *s) { return s->count > CMSG_L_SPEC ? CMSG_L_SPEC : int(s->count); }

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

/* Digits of a magnitude into buffer (at least 20 bytes), most significant first; returns the
   count. */
int digits_of(uint64_t magnitude, char *buffer)
{
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (int k = 0; k < n; ++k)
        buffer[k] = reversed[n - 1 - k];
    return n;
}

uint64_t magnitude_of(int32_t v) { return v < 0 ? uint64_t(0) - uint64_t(int64_t(v)) : uint64_t(v); }

/* [-]digits of an integer; returns the length (at most 11). */
int integer_text(int32_t value, char *buffer)
{
    int k = 0;
    if (value < 0)
        buffer[k++] = '-';
    return k + digits_of(magnitude_of(value), buffer + k);
}

/* ---- the number text of the real writers ------------------------------------------------------ */

struct RealText {
    bool negative = false;
    int integer_digits = 0; /* digits before the point; kTooLarge for a non-finite value */
    char integer[400] = {}; /* the integer digits, or "0" when there are none */
    int integer_length = 0;
    char decimals[kMaxDecimals + 1] = {};
    int decimal_count = 0;
};

void make_real_text(double value, int decimals, RealText &t)
{
    int d = decimals < 0 ? 0 : (decimals > kMaxDecimals ? kMaxDecimals : decimals);
    t.decimal_count = d;
    if (!std::isfinite(value)) {
        t.negative = value < 0;
        t.integer_digits = kTooLarge;
        t.integer[0] = '0';
        t.integer_length = 1;
        std::memset(t.decimals, '0', size_t(d));
        return;
    }
    double p = 1.0;
    for (int k = 0; k < d; ++k)
        p *= 10.0;
    double r = std::fabs(value) + 0.5 / p + 1e-10;
    t.negative = value < 0 && r >= 1.0 / p;
    /* The exact decimal expansion of r (a double has at most 1074 fraction digits). The
       decimal point is whatever the locale prints: the digits on either side are taken. */
    char expansion[1500];
    std::snprintf(expansion, sizeof expansion, "%.1100f", r);
    const char *point = expansion;
    while (is_digit(*point))
        ++point;
    const char *first = expansion;
    while (first < point && *first == '0')
        ++first;
    t.integer_digits = int(point - first);
    if (t.integer_digits == 0) {
        t.integer[0] = '0';
        t.integer_length = 1;
    } else {
        std::memcpy(t.integer, first, size_t(t.integer_digits));
        t.integer_length = t.integer_digits;
    }
    const char *fraction = point;
    while (*fraction && !is_digit(*fraction))
        ++fraction;
    for (int k = 0; k < d; ++k) {
        t.decimals[k] = is_digit(*fraction) ? *fraction : '0';
        if (*fraction)
            ++fraction;
    }
}

/* The text [-]integer[.decimals]; the point is written when there are decimals or when asked.
   Returns the length; text must hold 470 bytes. */
int compose(const RealText &t, bool always_point, char *text)
{
    int k = 0;
    if (t.negative)
        text[k++] = '-';
    std::memcpy(text + k, t.integer, size_t(t.integer_length));
    k += t.integer_length;
    if (t.decimal_count > 0 || always_point)
        text[k++] = '.';
    std::memcpy(text + k, t.decimals, size_t(t.decimal_count));
    return k + t.decimal_count;
}

/* Writes the number of xlrsl_/xlrsr_/xlfs2_ into width characters at field + start, left- or
   right-justified. */
void write_real_field(double value, int decimals, int width, int start, char *field, bool right,
                      int32_t *characters, int32_t *point, int32_t *flag)
{
    RealText t;
    make_real_text(value, decimals, t);
    char text[470];
    int n = compose(t, true, text);
    int point_offset = (t.negative ? 1 : 0) + t.integer_length;
    if (width < 1) {
        *characters = 0;
        *point = start + point_offset;
        *flag = 2;
        return;
    }
    if (n > width) {
        std::memcpy(field + start, text, size_t(width));
        *characters = width;
        *point = start + point_offset;
        *flag = 1;
        return;
    }
    int lead = right ? width - n : 0;
    if (right)
        std::memset(field + start, ' ', size_t(lead));
    std::memcpy(field + start + lead, text, size_t(n));
    *characters = n;
    *point = start + lead + point_offset;
    *flag = 0;
}

/* ---- readers --------------------------------------------------------------------------------- */

/* The state of a real being read: mantissa, divisor, significant digits, fraction shift. */
struct Mantissa {
    double m = 0.0;
    double q = 1.0;
    int s = 0;
    int f = 0;

    void digit(int d, bool fraction)
    {
        if (fraction) {
            if (q >= kAccumulationLimit)
                return;
            q *= 10.0;
            --f;
        }
        if ((s > 0 || d > 0) && m < kAccumulationLimit) {
            ++s;
            m = 10.0 * m + d;
        }
    }
};

/* Reads exponent digits, saturating; '-' anywhere makes it negative when minus_anywhere. */
struct Exponent {
    int e = 0;
    bool negative = false;
    void digit(int d)
    {
        if (e < 100000)
            e = 10 * e + d;
    }
};

/* The value of a mantissa with an exponent, with the readers' limits. The mantissa part is
   m / q, or m x 10^f (powers of ten by F2C_pow_di) when as_product. */
double scaled_value(double sign, const Mantissa &mt, bool has_exponent, const Exponent &ex,
                    bool as_product)
{
    double base;
    if (as_product) {
        int32_t ten_power = mt.f;
        double ten = 10.0;
        base = mt.m * F2C_pow_di(&ten, &ten_power);
    } else {
        base = mt.m / mt.q;
    }
    if (!has_exponent)
        return sign * base;
    long x = ex.negative ? -long(ex.e) : long(ex.e);
    long magnitude = long(mt.s) + mt.f + x;
    if (magnitude > 37)
        return sign * kLargest;
    if (magnitude < -37)
        return sign * kSmallest;
    double p = 1.0;
    for (int k = 0; k < ex.e; ++k)
        p *= 10.0;
    return x >= 0 ? sign * base * p : sign * base / p;
}

/* xlsrt_ and xlsr_: digits, one sign anywhere, '.', and 'E' with its exponent. */
double read_real(const char *text, int n, bool as_product)
{
    Mantissa mt;
    Exponent ex;
    double sign = 1.0;
    bool fraction = false, has_exponent = false;
    int i = 0;
    for (; i < n && !has_exponent; ++i) {
        char c = text[i];
        if (c == '-')
            sign = -1.0;
        else if (c == '.')
            fraction = true;
        else if (c == 'E')
            has_exponent = true;
        else if (is_digit(c))
            mt.digit(c - '0', fraction);
    }
    for (; i < n; ++i) {
        char c = text[i];
        if (c == '-')
            ex.negative = true;
        else if (is_digit(c))
            ex.digit(c - '0');
    }
    return scaled_value(sign, mt, has_exponent, ex, as_product);
}

/* xlsr1_ and xlsr1d_: blanks anywhere, one '-', one '.', digits. Returns false for any other
   character or a second '-' or '.'. */
bool read_simple_real(const char *text, int n, double *value, int *decimals)
{
    double m = 0.0;
    int after = 0;
    bool minus = false, point = false;
    for (int i = 0; i < n; ++i) {
        char c = text[i];
        if (c == ' ')
            continue;
        if (c == '-') {
            if (minus)
                return false;
            minus = true;
        } else if (c == '.') {
            if (point)
                return false;
            point = true;
        } else if (is_digit(c)) {
            if (m < kAccumulationLimit) {
                m = 10.0 * m + (c - '0');
                if (point)
                    ++after;
            }
        } else {
            return false;
        }
    }
    double p = 1.0;
    for (int k = 0; k < after; ++k)
        p *= 10.0;
    double v = m / p;
    *value = minus ? -v : v;
    *decimals = after;
    return true;
}

} // namespace

extern "C" {

/* ---- text ------------------------------------------------------------------------------------ */

/* n bytes of 0, then the first min(n, h) characters of the text. */
KV_API void xlcs_(const char *text, const int32_t *n, void *bytes, F2C_ftnlen h)
{
    if (*n <= 0)
        return;
    std::memset(bytes, 0, size_t(*n));
    int k = h < *n ? int(h) : int(*n);
    if (k > 0)
        std::memcpy(bytes, text, size_t(k));
}

/* h blanks, then the first min(n, h) bytes. */
KV_API void xlsc_(const int32_t *n, const void *bytes, char *text, F2C_ftnlen h)
{
    if (h <= 0)
        return;
    std::memset(text, ' ', size_t(h));
    int k = h < *n ? int(h) : int(*n);
    if (k > 0)
        std::memcpy(text, bytes, size_t(k));
}

KV_API int32_t xlcmp_(const void *a, const int32_t *na, const void *b, const int32_t *nb)
{
    if (*na != *nb)
        return 0;
    return *na <= 0 || std::memcmp(a, b, size_t(*na)) == 0 ? 1 : 0;
}

/* n blanks, then min(count, n) characters. */
KV_API void xlct_(const CMSG *s, const int32_t *n, void *bytes)
{
    if (*n <= 0)
        return;
    std::memset(bytes, ' ', size_t(*n));
    int count = safe_count(s);
    std::memcpy(bytes, s->text, size_t(count < *n ? count : *n));
}

/* The count is the offset of the first blank or NUL within n bytes (n when none), cut to
   132. */
KV_API void xltc_(const void *bytes, const int32_t *n, CMSG *out)
{
    auto *b = static_cast<const char *>(bytes);
    int limit = *n < 0 ? 0 : (*n > CMSG_L_SPEC ? CMSG_L_SPEC : int(*n));
    int count = 0;
    while (count < limit && b[count] != ' ' && b[count] != '\0')
        ++count;
    std::memmove(out->text, b, size_t(count));
    out->text[count] = '\0';
    out->count = uint32_t(count);
}

/* Leading blanks removed, trailing blanks dropped. */
KV_API void xltrim_(CMSG *s)
{
    int count = safe_count(s);
    int first = 0;
    while (first < count && s->text[first] == ' ')
        ++first;
    int last = count;
    while (last > first && s->text[last - 1] == ' ')
        --last;
    std::memmove(s->text, s->text + first, size_t(last - first));
    s->count = uint32_t(last - first);
}

/* Upper-cases n bytes from the given zero-based word of the array; status 0. */
KV_API void xlsup_(const int32_t *n, void *words, const int32_t *word_offset, int32_t *status)
{
    auto *b = static_cast<unsigned char *>(words) + 4L * *word_offset;
    for (int32_t k = 0; k < *n; ++k)
        if (b[k] >= 'a' && b[k] <= 'z')
            b[k] = static_cast<unsigned char>(b[k] - 32);
    *status = 0;
}

/* ---- integers to text ------------------------------------------------------------------------ */

/* 6 characters: the value right-justified, '-' before its digits; below -32767 "-32768"; a
   value above 999999 gives six asterisks. */
KV_API void xlic_(const int32_t *value, char *field)
{
    std::memset(field, ' ', 6);
    int32_t v = *value < -32767 ? -32768 : *value;
    if (v > 999999) {
        std::memset(field, '*', 6);
        return;
    }
    char text[12];
    int n = integer_text(v, text);
    std::memcpy(field + 6 - n, text, size_t(n));
}

/* 8 characters: the value right-justified; outside -9999999..99999999 "********". */
KV_API void xlis_(const int32_t *value, char *field)
{
    std::memset(field, ' ', 8);
    if (*value > 99999999 || *value < -9999999) {
        std::memset(field, '*', 8);
        return;
    }
    char text[12];
    int n = integer_text(*value, text);
    std::memcpy(field + 8 - n, text, size_t(n));
}

/* The digits of a non-negative value right-justified ending at offset last; first = the offset
   before the leftmost digit written; overflow 1 when more than last + 1 digits are needed (the
   low last + 1 are written). A negative value is written by its magnitude. */
KV_API void xlis1_(const int32_t *last, const int32_t *value, char *field, int32_t *first,
                   int32_t *overflow)
{
    char digits[24];
    int n = digits_of(magnitude_of(*value), digits);
    int room = *last + 1 < 0 ? 0 : *last + 1;
    int written = n < room ? n : room;
    for (int k = 0; k < written; ++k)
        field[*last - k] = digits[n - 1 - k];
    *first = *last - written;
    *overflow = n > room ? 1 : 0;
}

/* The value left-justified from start within width characters; when it does not fit nothing
   is written, count 0 and overflow 1. */
KV_API void xlisl_(const int32_t *value, const int32_t *width, const int32_t *start, char *field,
                   int32_t *count, int32_t *overflow)
{
    char text[12];
    int n = integer_text(*value, text);
    if (n > *width) {
        *count = 0;
        *overflow = 1;
        return;
    }
    std::memcpy(field + *start, text, size_t(n));
    *count = n;
    *overflow = 0;
}

/* The value right-justified in the width characters from start, blanks before it; when it does
   not fit nothing is written, count 0 and overflow 1. */
KV_API void xlisr_(const int32_t *value, const int32_t *width, const int32_t *start, char *field,
                   int32_t *count, int32_t *overflow)
{
    char text[12];
    int n = integer_text(*value, text);
    if (n > *width) {
        *count = 0;
        *overflow = 1;
        return;
    }
    std::memset(field + *start, ' ', size_t(*width - n));
    std::memcpy(field + *start + *width - n, text, size_t(n));
    *count = n;
    *overflow = 0;
}

/* 10 characters: a non-negative value left-justified; a negative one leaves them blank. */
KV_API void xljsl_(const int32_t *value, char *field)
{
    std::memset(field, ' ', 10);
    if (*value < 0)
        return;
    char digits[24];
    int n = digits_of(uint64_t(*value), digits);
    std::memcpy(field, digits, size_t(n));
}

/* width characters: the value right-justified, through xlrst_ with 0 decimals in 20 characters
   of which the last min(width, 19) are used. */
KV_API void xlls_(const int32_t *value, const int32_t *width, char *field)
{
    if (*width <= 0)
        return;
    std::memset(field, ' ', size_t(*width));
    if (*value == 0) {
        field[*width - 1] = '0';
        return;
    }
    char twenty[20];
    double v = *value;
    int32_t zero = 0, twenty_width = 20;
    xlrst_(&v, &zero, &twenty_width, twenty);
    int m = *width < 19 ? int(*width) : 19;
    std::memcpy(field + *width - m, twenty + 20 - m, size_t(m));
}

/* ---- reals, dates and times to text ---------------------------------------------------------- */

/* The number right-justified in width characters, the point only when there are decimals; a
   number that does not fit gives width '9's, '-' first for a negative value. */
KV_API void xlrst_(const double *value, const int32_t *decimals, const int32_t *width,
                   char *field)
{
    if (*width <= 0)
        return;
    RealText t;
    make_real_text(*value, *decimals, t);
    char text[470];
    int n = t.integer_digits >= kTooLarge ? *width + 1 : compose(t, false, text);
    if (n > *width) {
        std::memset(field, '9', size_t(*width));
        if (*value < 0)
            field[0] = '-';
        return;
    }
    std::memset(field, ' ', size_t(*width - n));
    std::memcpy(field + *width - n, text, size_t(n));
}

/* 8 characters through the formatted edit: "%8m%-8i" with the nearest integer for 0 decimals,
   "%8m%-8.*f" otherwise, and with 1 decimal for values above 9999999 or below -999999. */
KV_API void xlrs_(const double *value, const int32_t *decimals, char *field)
{
    CMSG format, out;
    out.count = 0;
    double v = *value;
    if (v > 9999999.0 || v < -999999.0) {
        int32_t one = 1;
        CMSG_convert_c_to_cmsg("%8m%-8.*f", &format);
        zledit(&out, &format, &one, &v);
    } else if (*decimals == 0) {
        int32_t nearest = F2Cidnnt(&v);
        CMSG_convert_c_to_cmsg("%8m%-8i", &format);
        zledit(&out, &format, &nearest);
    } else {
        CMSG_convert_c_to_cmsg("%8m%-8.*f", &format);
        zledit(&out, &format, decimals, &v);
    }
    std::memset(field, ' ', 8);
    std::memcpy(field, out.text, out.count < 8 ? out.count : 8);
}

KV_API void xlrsl_(const double *value, const int32_t *decimals, const int32_t *width,
                   const int32_t *start, char *field, int32_t *characters, int32_t *point,
                   int32_t *flag)
{
    write_real_field(*value, *decimals, *width, *start, field, false, characters, point, flag);
}

KV_API void xlrsr_(const double *value, const int32_t *decimals, const int32_t *width,
                   const int32_t *start, char *field, int32_t *characters, int32_t *point,
                   int32_t *flag)
{
    write_real_field(*value, *decimals, *width, *start, field, true, characters, point, flag);
}

/* As xlrsl_ from offset 0; a value of more than 75 integer digits fills the width with '9's
   and gives flag 2. */
KV_API void xlfs2_(const double *value, const int32_t *decimals, const int32_t *width,
                   char *field, int32_t *characters, int32_t *point, int32_t *flag)
{
    RealText t;
    make_real_text(*value, *decimals, t);
    if (t.integer_digits > 75) {
        int w = *width < 0 ? 0 : *width;
        std::memset(field, '9', size_t(w));
        *characters = w;
        *point = w;
        *flag = 2;
        return;
    }
    write_real_field(*value, *decimals, *width, 0, field, false, characters, point, flag);
}

/* count values, each formatted by xlfs2_ in width characters (flag 2: width asterisks), their
   non-blank characters packed onto the text at its length, separated by ','. Status 0; 1 when
   a value was replaced; 2 for count < 1 or a width outside decimals + 2..15 (nothing written);
   3 when the next value does not fit in the room (it is not written). */
KV_API void xlsfs_(const double *values, const int32_t *count, const int32_t *decimals,
                   const int32_t *width, const int32_t *room, int32_t *length, char *text,
                   int32_t *status)
{
    if (*count < 1 || *width < *decimals + 2 || *width > 15) {
        *status = 2;
        return;
    }
    *status = 0;
    for (int32_t k = 0; k < *count; ++k) {
        char piece[16];
        std::memset(piece, ' ', sizeof piece);
        int32_t characters, point, flag;
        xlfs2_(&values[k], decimals, width, piece, &characters, &point, &flag);
        if (flag == 2) {
            std::memset(piece, '*', size_t(*width));
            *status = 1;
        }
        int needed = k > 0 ? 1 : 0;
        for (int j = 0; j < *width; ++j)
            if (piece[j] != ' ')
                ++needed;
        if (*length + needed > *room) {
            *status = 3;
            return;
        }
        if (k > 0)
            text[(*length)++] = ',';
        mpack_(width, piece, text, length);
    }
}

/* 8 characters MM/DD/YY: the month right-justified in two places, the day and the year's last
   two digits with leading zeros; unpacked by CLOCK_kv_comp_to_date. */
KV_API void xlds_(const int32_t *day, char *field)
{
    CLOCK_date date;
    CLOCK_kv_comp_to_date(&date, *day, 0);
    int month = date.month + 1;
    int year = ((date.year % 100) + 100) % 100;
    char text[48];
    std::snprintf(text, sizeof text, "%2d/%02d/%02d", month % 100, date.day % 100, year);
    std::memcpy(field, text, 8);
}

/* 5 characters HH:MM: the hour right-justified in two places (its last two digits), the
   minutes with a leading zero; unpacked by clkmv_. */
KV_API void xlts_(const int32_t *time, char *field)
{
    int day = 3, hour, minute, month, mday, year;
    clkmv_(&day, time, &hour, &minute, &month, &mday, &year);
    char text[32];
    std::snprintf(text, sizeof text, "%2d:%02d", hour % 100, minute % 100);
    std::memcpy(field, text, 5);
}

/* ---- text to numbers ------------------------------------------------------------------------- */

KV_API void xlsrt_(const char *text, const int32_t *n, double *value)
{
    *value = read_real(text, *n, false);
}

/* The digits of the 8 characters in order; '-' anywhere makes the value negative. */
KV_API void xlsi_(const char *field, int32_t *value)
{
    uint32_t v = 0;
    bool negative = false;
    for (int k = 0; k < 8; ++k) {
        if (field[k] == '-')
            negative = true;
        else if (is_digit(field[k]))
            v = 10u * v + uint32_t(field[k] - '0');
    }
    *value = int32_t(negative ? 0u - v : v);
}

/* From start within n characters: blanks, one sign, digits, blanks. */
KV_API void xlsin_(const int32_t *n, const char *text, const int32_t *start, int32_t *value,
                   int32_t *next, int32_t *flag)
{
    int i = *start, end = *start + (*n < 0 ? 0 : *n);
    while (i < end && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint32_t v = 0;
    int digits = 0;
    while (i < end && is_digit(text[i])) {
        v = 10u * v + uint32_t(text[i++] - '0');
        ++digits;
    }
    while (i < end && text[i] == ' ')
        ++i;
    *value = int32_t(negative ? 0u - v : v);
    *next = i;
    *flag = digits == 0 ? 1 : 0;
}

KV_API void xlsr_(const char *field, double *value) { *value = read_real(field, 8, true); }

/* Over the n + 1 characters start .. start + n: blanks, a sign, digits with one '.', an 'E'
   with its own sign and digits. */
KV_API void xlsrl_(const int32_t *n, const char *text, const int32_t *start, double *value,
                   int32_t *next, int32_t *flag)
{
    int i = *start, end = *start + (*n < 0 ? 0 : *n + 1);
    while (i < end && text[i] == ' ')
        ++i;
    double sign = 1.0;
    if (i < end && (text[i] == '+' || text[i] == '-'))
        sign = text[i++] == '-' ? -1.0 : 1.0;
    Mantissa mt;
    Exponent ex;
    bool fraction = false, bad = false, has_exponent = false;
    int mantissa_digits = 0;
    while (i < end) {
        char c = text[i];
        if (is_digit(c)) {
            mt.digit(c - '0', fraction);
            ++mantissa_digits;
        } else if (c == '.' && !fraction) {
            fraction = true;
        } else {
            break;
        }
        ++i;
    }
    if (i < end && text[i] == 'E') {
        has_exponent = true;
        if (mantissa_digits == 0)
            bad = true;
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-'))
            ex.negative = text[i++] == '-';
        while (i < end && is_digit(text[i]))
            ex.digit(text[i++] - '0');
    }
    if (i < end)
        bad = true;
    *value = scaled_value(sign, mt, has_exponent, ex, false);
    *next = i;
    *flag = bad ? 1 : 0;
}

/* Blanks skipped; one '-' and one '.'; anything else gives flag 1 and leaves the value. */
KV_API void xlsr1_(const char *text, const int32_t *n, double *value, int32_t *flag)
{
    int decimals;
    *flag = read_simple_real(text, *n, value, &decimals) ? 0 : 1;
}

KV_API void xlsr1d_(const char *text, const int32_t *n, double *value, int32_t *flag,
                    int32_t *decimals)
{
    int after;
    if (read_simple_real(text, *n, value, &after)) {
        *flag = 0;
        *decimals = after;
    } else {
        *flag = 1;
    }
}

} // extern "C"
