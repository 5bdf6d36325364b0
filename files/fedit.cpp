/*
 * Formatted edit: a format-driven editor that builds a CMSG string from a format text and a
 * list of arguments passed by address, in the manner of a print-formatting routine but with
 * its own directive letters (A C S N Q I J U H O L F G R D Y T W P M X Z ( )), justification
 * rule, repeat groups, column tabs, and date, time, counted-string and scaled-real directives.
 *
 * How it works: the format is copied locally and scanned once, left to right. A directive is
 * "%", optional flags "-", "#", "0" (any order), a width (digits or "*"), an optional
 * precision ("." digits or ".*"), and a letter in either case. Literal characters are copied;
 * "%" before any other character copies that character. Each edited value is padded to the
 * width: without "-" the value comes first (fill after it), with "-" the fill comes first.
 * Reals are edited digit by digit from the value brought to one digit before the point, after
 * adding a tenth of the last digit's half unit (so 0.29 edits as 0.2 with one decimal).
 *
 * Invariants: the output never holds more than its limit (132, or less after M); characters
 * beyond are dropped, and the count is set at the end. Every loop is bounded: widths and
 * precisions are cut to 100000, digit strings to 200 digits, repeat groups stop repeating once
 * the output is full. A null argument address edits as zero or as an empty text. Character
 * arrays (A, N) end early at a NUL, as all character data of the Fortran interfaces may.
 *
 * Translation: nledit_ edits a message text that may be replaced by its translation. A
 * translation is used only when it takes exactly the same arguments as the English text (see
 * FEDIT__same_arguments); otherwise the English text stands, since a translated format that
 * took other arguments would read the caller's arguments as the wrong types. The national language
 * module below hands its translation (nat111_) over through a setter this module registers with
 * it on its first use, so that the module below never calls up.
 *
 * Dates and times come from the clock module: the compressed date is unpacked by
 * CLOCK_kv_comp_to_date and written by CLOCK_format_date_time (date styles 5 and 6, time styles
 * 2 and 3).
 */
#include <torvo/fedit.h>

#include "files/fedit.h"
#include "foundation/nlm_internal.h"

#include <torvo/clock.h>
#include <torvo/sm.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxNumber = 100000; /* widths and precisions are cut to this */
constexpr int kMaxDigits = 200;    /* digits of a real */

struct FeditState {
    FEDIT_translator_fn translator;
    bool joined; /* the setter is registered with the national language module */
};
FeditState fe{};

void install_translator(FEDIT_translator_fn translator) { fe.translator = translator; }

/* Registers the setter with the national language module, once, before a translation is first
   set or needed: a translation it switched on earlier is installed now. */
void join_national_language()
{
    if (fe.joined)
        return;
    fe.joined = true;
    NLM__register_translator_sink(install_translator);
}

/* ---- directives ------------------------------------------------------------------------------ */

struct Directive {
    bool minus = false;
    bool zero = false;
    bool star_width = false;
    bool star_precision = false;
    bool has_precision = false;
    int width = 0;
    int precision = 0;
    char letter = 0; /* upper case; 0 when the format ends inside the directive */
};

bool is_directive_letter(char c)
{
    return std::strchr("ACSNQIJUHOLFGRDYTWPMXZ()", c) != nullptr && c != '\0';
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

/* Reads decimal digits at f[i..n), cut to kMaxNumber; advances i. */
int read_number(const char *f, int n, int &i)
{
    int value = 0;
    while (i < n && f[i] >= '0' && f[i] <= '9') {
        value = value * 10 + (f[i] - '0');
        if (value > kMaxNumber)
            value = kMaxNumber;
        ++i;
    }
    return value;
}

/* Parses the directive whose "%" stands at f[i - 1]; i is left after its letter. The letter is
   the character after the flags, width and precision (upper-cased), or 0 at the format's
   end. */
Directive parse_directive(const char *f, int n, int &i)
{
    Directive d;
    while (i < n && (f[i] == '-' || f[i] == '#' || f[i] == '0')) {
        if (f[i] == '-')
            d.minus = true;
        else if (f[i] == '0')
            d.zero = true;
        ++i;
    }
    if (i < n && f[i] == '*') {
        d.star_width = true;
        ++i;
    } else {
        d.width = read_number(f, n, i);
    }
    if (i < n && f[i] == '.') {
        ++i;
        d.has_precision = true;
        if (i < n && f[i] == '*') {
            d.star_precision = true;
            ++i;
        } else {
            d.precision = read_number(f, n, i);
        }
    }
    if (i < n)
        d.letter = upper(f[i++]);
    return d;
}

/* The kind of argument a directive letter takes, 0 for none. */
char argument_kind(char letter)
{
    switch (letter) {
    case 'A':
    case 'N':
        return 'a';
    case 'C':
        return 'c';
    case 'S':
        return 's';
    case 'I':
    case 'J':
    case 'U':
    case 'H':
    case 'O':
        return 'i';
    case 'L':
        return 'l';
    case 'F':
    case 'G':
    case 'R':
        return 'f';
    case 'D':
    case 'Y':
        return 'd';
    case 'T':
    case 'W':
        return 't';
    default:
        return 0;
    }
}

/* The argument signature of a format: for each directive its '*' arguments, its argument kind,
   and its repeat-group structure with literal counts. */
void signature(const CMSG *format, char *out, size_t size)
{
    int n = format->count > CMSG_L_SPEC ? CMSG_L_SPEC : int(format->count);
    const char *f = format->text;
    size_t used = 0;
    auto add = [&](char c) {
        if (used + 1 < size)
            out[used++] = c;
    };
    for (int i = 0; i < n;) {
        if (f[i++] != '%')
            continue;
        Directive d = parse_directive(f, n, i);
        if (d.star_width)
            add('w');
        if (d.star_precision)
            add('p');
        if (d.letter == 0 || !is_directive_letter(d.letter))
            continue;
        if (char kind = argument_kind(d.letter))
            add(kind);
        if (d.letter == '(') {
            add('(');
            if (!d.star_width) {
                char digits[16];
                int k = std::snprintf(digits, sizeof digits, "%d", d.width);
                for (int j = 0; j < k; ++j)
                    add(digits[j]);
            }
            add(';');
        } else if (d.letter == ')') {
            add(')');
        }
    }
    out[used] = '\0';
}

/* ---- the output -------------------------------------------------------------------------- */

struct Output {
    char text[CMSG_L_SPEC + 1];
    int position = 0;
    int limit = CMSG_L_SPEC;

    bool full() const { return position >= limit; }
    void put(char c)
    {
        if (position < limit)
            text[position++] = c;
    }
    void put(const char *s, int n)
    {
        for (int k = 0; k < n; ++k)
            put(s[k]);
    }
    void fill(char c, int n)
    {
        for (int k = 0; k < n && position < limit; ++k)
            put(c);
    }
};

/* Puts the value padded to the width: value first without "-", fill first with it. */
void justify(Output &out, const Directive &d, const char *s, int n)
{
    int pad = d.width - n;
    char fill = d.zero ? '0' : ' ';
    if (d.minus)
        out.fill(fill, pad);
    out.put(s, n);
    if (!d.minus)
        out.fill(fill, pad);
}

/* ---- arguments ------------------------------------------------------------------------------- */

struct Arguments {
    va_list *list;
    const void *next() { return va_arg(*list, const void *); }
    int32_t next_int()
    {
        auto *p = static_cast<const int32_t *>(next());
        return p ? *p : 0;
    }
    double next_double()
    {
        auto *p = static_cast<const double *>(next());
        return p ? *p : 0.0;
    }
};

/* ---- numbers --------------------------------------------------------------------------------- */

/* Digits of a magnitude in a base, with '-' before them for a negative value. */
int edit_integer(char *buffer, bool negative, uint64_t magnitude, unsigned base)
{
    char digits[72];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    int k = 0;
    if (negative)
        buffer[k++] = '-';
    while (n > 0)
        buffer[k++] = digits[--n];
    return k;
}

/* 10 to the power k (0 <= k <= kMaxDigits + 1) by repeated multiplication. */
double power_of_ten(int k)
{
    double p = 1.0;
    for (int j = 0; j < k; ++j)
        p *= 10.0;
    return p;
}

/* Edits a real for F, G or R into buffer (room for kMaxDigits + 32 characters); returns the
   length. */
int edit_real(char *buffer, double value, char letter, const Directive &d, int offset)
{
    int precision = d.has_precision ? d.precision : 6;
    if (precision < 0)
        precision = 7;
    if (precision > 15)
        precision = 15;
    int k = 0;
    if (std::isnan(value)) {
        std::memcpy(buffer, "NaN", 3);
        return 3;
    }
    if (value < 0)
        buffer[k++] = '-';
    if (std::isinf(value)) {
        std::memcpy(buffer + k, "Inf", 3);
        return k + 3;
    }
    double m = std::fabs(value);
    bool exponent_form = letter == 'R' || m > 100000000.0 ||
                         (letter == 'G' && (m > 100000.0 || (m != 0.0 && m < 0.1)));
    int e = 0;
    if (m != 0.0) {
        while (m >= 10.0) {
            m /= 10.0;
            ++e;
        }
        while (m < 1.0) {
            m *= 10.0;
            --e;
        }
    }
    if (offset < 0)
        offset = 0;
    if (offset > kMaxDigits)
        offset = kMaxDigits;
    int n = exponent_form ? precision + offset + 1 : precision + e + 1;
    if (n > kMaxDigits)
        n = kMaxDigits;

    if (!exponent_form && n <= 0) {
        buffer[k++] = '0';
        if (precision > 0) {
            buffer[k++] = '.';
            for (int j = 0; j < precision; ++j)
                buffer[k++] = '0';
        }
        return k;
    }
    m += 5.0 / power_of_ten(n + 1);
    if (m >= 10.0) {
        m = 1.0;
        ++e;
        if (!exponent_form && n < kMaxDigits)
            ++n;
    }
    char digits[kMaxDigits];
    for (int j = 0; j < n; ++j) {
        int digit = int(m);
        if (digit > 9)
            digit = 9;
        digits[j] = char('0' + digit);
        m = (m - digit) * 10.0;
    }

    if (exponent_form) {
        int before = offset + 1;
        for (int j = 0; j < before && j < n; ++j)
            buffer[k++] = digits[j];
        if (precision > 0) {
            buffer[k++] = '.';
            for (int j = before; j < n; ++j)
                buffer[k++] = digits[j];
        }
        int x = e - offset;
        buffer[k++] = 'E';
        buffer[k++] = x < 0 ? '-' : '+';
        int magnitude = x < 0 ? -x : x;
        if (magnitude > 99)
            buffer[k++] = char('0' + magnitude / 100);
        buffer[k++] = char('0' + magnitude / 10 % 10);
        buffer[k++] = char('0' + magnitude % 10);
    } else if (e >= 0) {
        for (int j = 0; j <= e; ++j)
            buffer[k++] = digits[j];
        if (precision > 0) {
            buffer[k++] = '.';
            for (int j = e + 1; j < n; ++j)
                buffer[k++] = digits[j];
        }
    } else {
        buffer[k++] = '0';
        if (precision > 0) {
            buffer[k++] = '.';
            for (int j = 0; j < -e - 1; ++j)
                buffer[k++] = '0';
            for (int j = 0; j < n; ++j)
                buffer[k++] = digits[j];
        }
    }
    return k;
}

/* ---- dates ----------------------------------------------------------------------------------- */

/* A date or time directive: -1 now, -2 ten blanks, -3 ten asterisks; otherwise the text of the
   clock module's date or time style, cut to at most `most` characters. */
int edit_date(char *buffer, int32_t value, bool is_day, int time_style, int date_style, int most)
{
    if (value == -2 || value == -3) {
        std::memset(buffer, value == -2 ? ' ' : '*', 10);
        return 10;
    }
    int32_t day = 3, time = 0;
    if (value == -1) {
        int32_t now_day, now_time;
        CLOCK_ask_kv_comp_time(&now_day, &now_time);
        if (is_day)
            day = now_day;
        else
            time = now_time;
    } else if (is_day) {
        day = value;
    } else {
        time = value;
    }
    CLOCK_date date;
    CLOCK_kv_comp_to_date(&date, day, time);
    char *text = CLOCK_format_date_time(&date, time_style, date_style);
    size_t n = std::strlen(text);
    if (n > size_t(most))
        n = size_t(most);
    std::memcpy(buffer, text, n);
    SM_free(text);
    return int(n);
}

/* ---- the engine ------------------------------------------------------------------------------ */

void run_edit(CMSG *output, const CMSG *format, Arguments &args)
{
    char f[CMSG_L_SPEC + 1];
    int n = format->count > CMSG_L_SPEC ? CMSG_L_SPEC : int(format->count);
    std::memcpy(f, format->text, size_t(n));
    int present = output->count > CMSG_L_SPEC ? CMSG_L_SPEC : int(output->count);

    Output out;
    std::memcpy(out.text, output->text, sizeof out.text);
    int offset = 0;
    int group_start = -1, group_left = 0;
    char value[kMaxDigits + 64];

    for (int i = 0; i < n;) {
        char c = f[i++];
        if (c != '%') {
            out.put(c);
            continue;
        }
        Directive d = parse_directive(f, n, i);
        if (d.star_width) {
            d.width = args.next_int();
            if (d.width < 0)
                d.width = 0;
            if (d.width > kMaxNumber)
                d.width = kMaxNumber;
        }
        if (d.star_precision) {
            d.precision = args.next_int();
            if (d.precision > kMaxNumber)
                d.precision = kMaxNumber;
        }
        if (d.letter == 0)
            break;
        if (!is_directive_letter(d.letter)) {
            out.put(f[i - 1]);
            continue;
        }
        int k = 0;
        int precision = d.precision < 0 ? 0 : d.precision;
        switch (d.letter) {
        case 'A': {
            auto *p = static_cast<const char *>(args.next());
            int take = p ? int(strnlen(p + offset, size_t(precision))) : 0;
            justify(out, d, p ? p + offset : "", take);
            offset = 0;
            break;
        }
        case 'C': {
            auto *s = static_cast<const CMSG *>(args.next());
            int count = 0;
            const char *p = "";
            if (s) {
                count = s->count > CMSG_L_SPEC ? CMSG_L_SPEC : int(s->count);
                p = s->text;
            }
            int rest = count - offset;
            if (rest < 0)
                rest = 0;
            int take = precision == 0 || precision > rest ? rest : precision;
            justify(out, d, rest > 0 ? p + offset : p, take);
            offset = 0;
            break;
        }
        case 'S': {
            auto *p = static_cast<const char *>(args.next());
            int take = 0;
            if (p)
                take = precision > 0 ? int(strnlen(p, size_t(precision))) : int(std::strlen(p));
            justify(out, d, p ? p : "", take);
            break;
        }
        case 'N': {
            auto *p = static_cast<const char *>(args.next());
            int most = precision == 0 ? CMSG_L_SPEC : precision;
            int take = 0;
            if (p)
                while (take < most && p[offset + take] != ' ' && p[offset + take] != '\0')
                    ++take;
            justify(out, d, p ? p + offset : "", take);
            offset = 0;
            break;
        }
        case 'Q':
            justify(out, d, "'", 1);
            break;
        case 'I':
        case 'J':
        case 'U':
        case 'H':
        case 'O': {
            int32_t v = args.next_int();
            unsigned base = d.letter == 'H' ? 16 : (d.letter == 'O' ? 8 : 10);
            uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(int64_t(v)) : uint64_t(v);
            k = edit_integer(value, v < 0, magnitude, base);
            justify(out, d, value, k);
            break;
        }
        case 'L': {
            int64_t high = args.next_int();
            int64_t v = high * 65536 + args.next_int();
            uint64_t magnitude = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
            k = edit_integer(value, v < 0, magnitude, 10);
            justify(out, d, value, k);
            break;
        }
        case 'F':
        case 'G':
        case 'R':
            k = edit_real(value, args.next_double(), d.letter, d, offset);
            justify(out, d, value, k);
            if (d.letter != 'R')
                offset = 0;
            break;
        case 'D':
            k = edit_date(value, args.next_int(), true, 0, 6,
                          precision == 0 || precision > 9 ? 9 : precision);
            justify(out, d, value, k);
            break;
        case 'Y':
            k = edit_date(value, args.next_int(), true, 0, 5, 8);
            justify(out, d, value, k);
            break;
        case 'T':
            k = edit_date(value, args.next_int(), false, 3, 0, 8);
            justify(out, d, value, k);
            break;
        case 'W':
            k = edit_date(value, args.next_int(), false, 2, 0, 5);
            justify(out, d, value, k);
            break;
        case 'P':
            offset = d.width;
            break;
        case 'M':
            if (d.width > 0) {
                out.limit = d.width > CMSG_L_SPEC ? CMSG_L_SPEC : d.width;
                if (out.position > out.limit)
                    out.position = out.limit;
            }
            break;
        case 'X':
            out.fill(' ', d.width - out.position);
            break;
        case 'Z':
            out.position = present < out.limit ? present : out.limit;
            break;
        case '(':
            group_start = i;
            group_left = d.width - 1;
            break;
        case ')':
            if (group_start >= 0 && group_left > 0 && !out.full()) {
                --group_left;
                i = group_start;
            }
            break;
        default:
            break;
        }
    }
    std::memcpy(output->text, out.text, size_t(out.position));
    output->text[out.position] = '\0';
    output->count = uint32_t(out.position);
}

} // namespace

void FEDIT__vedit(CMSG *output, const CMSG *format, va_list *args)
{
    Arguments a{args};
    run_edit(output, format, a);
}

bool FEDIT__same_arguments(const CMSG *original, const CMSG *translation)
{
    char a[4 * CMSG_L_SPEC + 8], b[4 * CMSG_L_SPEC + 8];
    signature(original, a, sizeof a);
    signature(translation, b, sizeof b);
    return std::strcmp(a, b) == 0;
}

void FEDIT__set_translator(FEDIT_translator_fn translator)
{
    join_national_language();
    fe.translator = translator;
}

extern "C" {

KV_API void zledit(CMSG *output, const CMSG *format, ...)
{
    va_list args;
    va_start(args, format);
    FEDIT__vedit(output, format, &args);
    va_end(args);
}

KV_API void xledit_(CMSG *output, const CMSG *format, ...)
{
    va_list args;
    va_start(args, format);
    FEDIT__vedit(output, format, &args);
    va_end(args);
}

/* Edits the translation of the message text when there is one that takes the same arguments,
   else the English text. */
KV_API void nledit_(CMSG *output, const CMSG *message, ...)
{
    join_national_language();
    CMSG translated;
    const CMSG *format = message;
    if (fe.translator && fe.translator(message, &translated) == 1 &&
        FEDIT__same_arguments(message, &translated))
        format = &translated;
    va_list args;
    va_start(args, message);
    FEDIT__vedit(output, format, &args);
    va_end(args);
}

} // extern "C"
