/*
 * Word-address formats: the table of 75 formats, their defaults, and the conversions between
 * numbers and output code text.
 *
 * xlrcs_ is a fixed sequence of double operations (the digits of saved codes depend on it):
 *   1. digits is cut to the text length (one less with a decimal point);
 *   2. v = |value|; below half a unit of the last place (0.05 * 0.1^decimals) it becomes 0.0;
 *   3. d = v scaled to below 1: multiplied by 0.001 for every whole three of the integer digits,
 *      then divided by 10^(remaining 0, 1 or 2);
 *   4. for every digit, with r = 0.5 / 10^(digits left after this one): d = 10d + r; a d of 10 or
 *      more is an overflow and is multiplied by 0.1 until below 10; the digit is d truncated;
 *      d = d - digit - r. The rounding term added and taken away at every step rounds half up at
 *      the last place;
 *   5./6. the point is inserted and zeros are suppressed as the format says.
 * Values that are not finite are taken as overflow (NaN as 0, infinity as the largest double),
 * and a scaled value too large to be multiplied by 10 is brought below 10 first (overflow), so
 * the loop always ends.
 *
 * The reader (read_real, behind xlcr_) follows the rules of the file library's real reader over
 * a 20-character field: digits accumulate into a mantissa with a divisor for the fraction, '-'
 * anywhere negates, 'E' starts the exponent, everything else is skipped.
 */
#include "machine_data/model/mdnames.h"
#include "machine_data/model/wafmt.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include <torvo/f2c.h>

#include "machine_data/model/mdnum.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

struct FormatDefault {
    const char *address;
    int digits, decimals, zero_supp, sign_supp;
    bool decimal_point;
    int valid, order_key;
};

// The built-in word-address formats 1..75.
constexpr FormatDefault kFormats[MD_NFORMATS] = {
    {"X", 7, 4, 3, 1, true, 1, 3},     {"Y", 7, 4, 3, 1, true, 1, 4},
    {"Z", 7, 4, 3, 1, true, 1, 5},     {"I", 7, 4, 3, 1, true, 1, 9},
    {"J", 7, 4, 3, 1, true, 1, 10},    {"K", 7, 4, 3, 1, true, 1, 11},
    {"U", 7, 4, 3, 1, true, 2, 3},     {"V", 7, 4, 3, 1, true, 2, 4},
    {"W", 7, 4, 3, 1, true, 2, 5},     {"R", 7, 4, 3, 1, true, 2, 9},
    {"Z", 7, 4, 3, 1, true, 2, 5},     {"K", 7, 4, 3, 1, true, 2, 14},
    {"Q", 7, 4, 3, 1, true, 2, 12},    {"I", 7, 4, 3, 1, true, 2, 13},
    {"D", 5, 4, 3, 1, true, 2, 15},    {"Q", 7, 4, 3, 1, true, 2, 13},
    {"A", 6, 3, 3, 1, true, 2, 10},    {"B", 6, 3, 3, 1, true, 2, 11},
    {"I", 7, 6, 3, 1, true, 2, 9},     {"K", 7, 6, 3, 1, true, 2, 10},
    {"X", 7, 4, 3, 1, false, 2, 6},    {"Y", 7, 4, 3, 1, true, 2, 7},
    {"Z", 7, 4, 3, 1, true, 2, 8},     {"F", 5, 1, 3, 1, true, 1, 16},
    {"S", 4, 0, 2, 2, false, 1, 17},   {"T", 4, 0, 0, 2, false, 1, 21},
    {"D", 2, 0, 0, 2, false, 1, 18},   {"E", 2, 0, 0, 2, false, 2, 20},
    {"H", 2, 0, 0, 2, false, 2, 19},   {"X", 5, 2, 3, 2, true, 2, 16},
    {"M", 2, 0, 0, 2, false, 1, 22},   {"G", 2, 0, 0, 2, false, 1, 2},
    {"G", 2, 0, 0, 2, false, 1, 2},    {"G", 2, 0, 0, 2, false, 2, 2},
    {"G", 2, 0, 0, 2, false, 2, 2},    {"G", 2, 0, 0, 2, false, 2, 2},
    {"G", 2, 0, 0, 2, false, 2, 2},    {"G", 2, 0, 0, 2, false, 1, 2},
    {"G", 2, 0, 0, 2, false, 2, 2},    {"G", 2, 0, 0, 2, false, 1, 2},
    {"G", 2, 0, 0, 2, false, 2, 2},    {"G", 0, 0, -1, -1, false, 2, 2},
    {"G", 0, 0, -1, -1, false, 2, 2},  {"G", 0, 0, -1, -1, false, 2, 2},
    {"?", 0, 0, -1, -1, false, 2, 2},  {"N", 4, 0, 0, 2, false, 1, 1},
    {":", 4, 0, 2, 2, false, 2, 24},   {"M", 2, 0, 2, 2, false, 2, 24},
    {"P", 4, 0, 2, 2, false, 2, 24},   {"L", 2, 0, 2, 2, false, 2, 25},
    {"", 0, 0, 0, 2, false, 2, 26},    {"P", 4, 0, 3, 2, false, 2, 23},
    {"", 0, 0, -1, -1, false, 2, 26},  {"R", 7, 4, 3, 1, true, 2, 27},
    {"E", 4, 1, 3, 1, true, 2, 28},    {"", 0, 0, -1, -1, false, 2, 29},
    {"", 4, 0, 3, 2, false, 2, 30},    {"", 0, 0, -1, -1, false, 2, 31},
    {"", 0, 0, 4, 3, false, 2, 32},    {"", 0, 0, -1, -1, false, 2, 33},
    {"Q", 7, 4, 3, 2, true, 2, 34},    {"R", 7, 4, 3, 2, true, 2, 35},
    {"P", 1, 0, 0, 2, false, 2, 36},   {"K", 7, 4, 3, 2, true, 2, 26},
    {"", 0, 0, -1, -1, false, 2, 27},  {"", 0, 0, -1, -1, false, 2, 28},
    {"", 0, 0, -1, -1, false, 2, 29},  {"", 0, 0, -1, -1, false, 2, 30},
    {"", 0, 0, -1, -1, false, 2, 31},  {"", 0, 0, -1, -1, false, 2, 32},
    {"", 0, 0, -1, -1, false, 2, 33},  {"", 0, 0, -1, -1, false, 2, 34},
    {"", 0, 0, -1, -1, false, 2, 35},  {"", 0, 0, -1, -1, false, 2, 36},
    {"", 0, 0, 0, 2, false, 2, 36},
};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

namespace md {

void set_default_formats()
{
    for (int k = 1; k <= MD_NFORMATS; ++k) {
        const FormatDefault &f = kFormats[k - 1];
        C(kFmtAddress + k).set(f.address);
        I(kFmtAddressLength + k) = 1;
        I(kFmtDigits + k) = f.digits;
        I(kFmtDecimals + k) = f.decimals;
        I(kFmtZero + k) = f.zero_supp;
        I(kFmtSign + k) = f.sign_supp;
        set_L(kFmtPoint + k, f.decimal_point);
        I(kFmtValid + k) = f.valid;
        I(kFmtOrderKey + k) = f.order_key;
        I(kFmtListColumn + k) = 0;
        set_L(kFmtAddressOnly + k, false);
        set_L(kFmtTrailRequired + k, false);
        C(kFmtTrail + k).set("");
    }
}

double format_largest(int32_t k)
{
    const double ten = 10.0;
    const int32_t digits = I(kFmtDigits + k), decimals = I(kFmtDecimals + k);
    return (F2C_pow_di(&ten, &digits) - 1.0) / F2C_pow_di(&ten, &decimals);
}

double sequence_maximum()
{
    constexpr int32_t kSequenceFormat = 46;
    const double largest = format_largest(kSequenceFormat), last = R(kMaxSequence);
    return last == 0.0 || last > largest ? largest : last;
}

char decimal_point_char()
{
    int32_t code = I(kDecimalChar);
    return code >= 0 && code <= 255 ? static_cast<char>(code) : '.';
}

double read_real(const char *text, int n)
{
    double m = 0.0, q = 1.0;
    long long s = 0, f = 0;
    double sign = 1.0;
    bool fraction = false;
    int i = 0;
    bool exponent = false;
    for (; i < n; ++i) {
        char c = text[i];
        if (c == '-') {
            sign = -1.0;
        } else if (c == '.') {
            fraction = true;
        } else if (c == 'E') {
            exponent = true;
            ++i;
            break;
        } else if (is_digit(c)) {
            int d = c - '0';
            if (fraction) {
                q *= 10.0;
                --f;
            }
            if (s > 0 || d > 0) {
                ++s;
                m = 10.0 * m + d;
            }
        }
    }
    if (!exponent)
        return sign * m / q;
    bool negative_exp = false;
    long long e = 0;
    for (; i < n; ++i) {
        char c = text[i];
        if (c == '-')
            negative_exp = true;
        else if (is_digit(c) && e < 1000000)
            e = 10 * e + (c - '0');
    }
    long long x = negative_exp ? -e : e;
    if (s + f + x > 37)
        return sign * 9.999999999999991e36;
    if (s + f + x < -37)
        return sign * 1.0000000000000041e-38;
    double p = 1.0;
    for (long long j = 0; j < e; ++j)
        p *= 10.0;
    double r = m / q;
    r = negative_exp ? r / p : r * p;
    return sign * r;
}

} // namespace md

extern "C" {

void xlrcs_(double *value, int32_t *digits, const int32_t *decimals, const int32_t *zero_supp,
            const int32_t *decimal_point, char *text, int32_t *overflow, md_ftnlen text_len)
{
    const int w = text_len < 0 ? 0 : text_len;
    const bool dp = *decimal_point != 0;

    // 1. Clamp.
    int32_t nd = *digits;
    int32_t room = dp ? w - 1 : w;
    if (nd > room)
        nd = room;
    *digits = nd;
    *overflow = 0;
    const int ndig = nd < 0 ? 0 : nd;
    int dec = *decimals;
    if (dec < 0)
        dec = 0;
    if (dec > ndig)
        dec = ndig;
    const int ni = ndig - dec;

    // 2. Magnitude, written back; below half a unit of the last place it is zero.
    double v = std::fabs(*value);
    *value = v;
    if (v < 0.05 * md::pow_di(0.1, dec)) {
        v = 0.0;
        *value = 0.0;
    }
    if (std::isnan(v)) {
        v = 0.0;
        *overflow = 1;
    } else if (std::isinf(v)) {
        v = DBL_MAX;
        *overflow = 1;
    }

    // 3. Scale below 1.
    double d = v;
    for (int t = 0; t < ni / 3; ++t)
        d = d * 0.001;
    d = d / md::pow_di(10.0, ni % 3);

    // 4. Digits, placed where they stand in the text (after the point for the decimals).
    for (int i = 1; i <= ndig; ++i) {
        const int k = ndig - i;
        const double r = 0.5 / md::pow_di(10.0, k);
        if (!(d < 1e300)) {
            *overflow = 1;
            while (d >= 10.0)
                d = d * 0.1;
        }
        d = d * 10.0 + r;
        if (d >= 10.0) {
            *overflow = 1;
            while (d >= 10.0)
                d = d * 0.1;
        }
        const double ip = std::trunc(d);
        const int digit = ip < 0.0 ? 0 : (ip > 9.0 ? 9 : static_cast<int>(ip));
        const int at = (dp && i > ni) ? i : i - 1;
        text[at] = static_cast<char>('0' + digit);
        d = d - ip - r;
    }

    int len;
    if (!dp) {
        // 5. Digit string alone.
        len = ndig;
        const int zs = *zero_supp;
        if (zs == 1) {
            for (int j = ndig - 1; j >= 1 && text[j] == '0'; --j)
                text[j] = ' ';
        } else if (zs == 2 && ndig > 0) {
            int s = 0;
            while (s < ndig - 1 && text[s] == '0')
                ++s;
            if (s > 0) {
                std::memmove(text, text + s, static_cast<size_t>(ndig - s));
                len = ndig - s;
            }
        }
    } else {
        // 6. With the decimal point after the integer digits.
        if (w < 1) {
            return;
        }
        text[ni] = md::decimal_point_char();
        len = ndig + 1;
        *digits = len;
        const int zs = *zero_supp;
        if (zs == 1 || zs == 3) {
            int j = len - 1;
            while (j > ni && text[j] == '0') {
                text[j] = ' ';
                --j;
            }
            if (ni == 0 && dec > 0 && j == ni)
                text[1] = '0';
        }
        if (zs == 2 || zs == 3) {
            int s = 0;
            if (ni > 0) {
                while (s < ni && text[s] == '0')
                    ++s;
                if (s == ni) {
                    s = ni - 1;
                    if (dec > 0 && text[ni + 1] != ' ')
                        s = ni;
                }
            }
            if (s > 0) {
                std::memmove(text, text + s, static_cast<size_t>(len - s));
                len -= s;
            }
        }
    }
    // 7. Blank-padded.
    if (w > len)
        std::memset(text + len, ' ', static_cast<size_t>(w - len));
}

void ut530_(const int32_t *k_arg, const double *value, const int32_t *n_arg)
{
    const int32_t k = *k_arg, n = *n_arg;
    if (k < 1 || k > MD_NFORMATS || n < 1 || n > 600)
        return;
    double v = *value;
    int32_t nd = md::I(kFmtDigits + k);
    const int32_t dec = md::I(kFmtDecimals + k), zs = md::I(kFmtZero + k), dp = md::L(kFmtPoint + k);
    int32_t ov = 0;
    char digits[24];
    xlrcs_(&v, &nd, &dec, &zs, &dp, digits, &ov, sizeof digits);

    int32_t alen = md::I(kFmtAddressLength + k);
    if (alen < 0)
        alen = 0;
    if (alen > 12)
        alen = 12;
    char buf[24 + 12];
    std::memcpy(buf, md::C(kFmtAddress + k).p, static_cast<size_t>(alen));
    std::memcpy(buf + alen, digits, sizeof digits);
    md::Field code = md::C(kCodeText + n);
    code.set(std::string_view(buf, 24));
    int32_t len = code.w;
    strip_(code.p, &len, code.w);
    md::I(kCodeLength + n) = len;
}

void xlcr_(const char *text, double *value, md_ftnlen text_len)
{
    char packed[20];
    std::memset(packed, 0, sizeof packed);
    int n = text_len < 0 ? 0 : (text_len > 20 ? 20 : text_len);
    if (n)
        std::memcpy(packed, text, static_cast<size_t>(n));
    *value = md::read_real(packed, static_cast<int>(sizeof packed));
}

void unfrmt_(const int32_t *n_arg, const int32_t *prefix_len, const int32_t *digits,
             const int32_t *zero_supp, const char *prefix, double *value, int32_t *status,
             md_ftnlen prefix_width)
{
    *value = 0.0;
    *status = 1;
    const int32_t n = *n_arg, p = *prefix_len;
    if (n < 1 || n > 600 || p < 0 || p > 24)
        return;
    const md::Field code = md::C(kCodeText + n);
    const int pw = prefix_width < 0 ? 0 : prefix_width;
    for (int i = 0; i < p; ++i) {
        char a = i < pw ? prefix[i] : ' ';
        if (a != code.p[i])
            return;
    }
    int32_t len = md::I(kCodeLength + n);
    if (len > code.w)
        len = code.w;
    const long long r = static_cast<long long>(len) - p;
    if (r <= 0)
        return;
    char number[24];
    std::memset(number, ' ', sizeof number);
    for (int i = 0; i < r; ++i) {
        char c = code.p[p + i];
        if (!is_digit(c) && c != '+' && c != '-' && c != '.')
            return;
        number[i] = c;
    }
    double v = 0.0;
    xlcr_(number, &v, sizeof number);
    if (*zero_supp == 1 && r < *digits)
        v = v * md::pow_di(10.0, static_cast<long long>(*digits) - r);
    *value = v;
    *status = 0;
}

} // extern "C"
