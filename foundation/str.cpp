/*
 * String utilities (STR_).
 *
 * Case-blind operations go through two 256-byte tables, filled by STR_init_module from the C
 * run-time's tolower/toupper in the locale current at that moment, so that bytes of 0x80 and
 * above follow the user's locale. Before STR_init_module the tables are all zero: every pair
 * of characters then compares equal.
 *
 * Wildcard matching walks pattern and string together; an any-string wildcard tries the rest
 * of the pattern at each remaining position of the string (backtracking). The wildcard tests
 * come in a fixed order: any-string, then any-character, then escape.
 *
 * Invariants: the tables are written only by STR_init_module; STR_hex_to_num holds non-zero
 * values only at the lower-case hexadecimal digits.
 */
#include <torvo/str.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <torvo/sm.h>

#include "foundation/error_internal.h"

namespace {

struct StrState {
    unsigned char lower[256];
    unsigned char upper[256];
};
StrState str_state;

/* The table entry as a signed 8-bit value, as the comparisons use it. */
inline int upper_signed(char c)
{
    return static_cast<signed char>(str_state.upper[static_cast<unsigned char>(c)]);
}

inline bool same_char(char a, char b, bool blind)
{
    if (!blind)
        return a == b;
    return str_state.upper[static_cast<unsigned char>(a)] ==
           str_state.upper[static_cast<unsigned char>(b)];
}

/* True when the whole of s matches the whole of p. Recursion depth is bounded by the number
   of any-string wildcards in p. */
bool wildcard_match(char e, char w, char q, const char *p, const char *s, bool blind)
{
    while (*p && *s) {
        if (*p == w) {
            if (p[1] == '\0')
                return true;
            for (const char *t = s; *t; ++t)
                if (wildcard_match(e, w, q, p + 1, t, blind))
                    return true;
            return false;
        } else if (*p == q) {
            /* any one character */
        } else if (*p == e) {
            if (p[1] == '\0' || e == '\0' || !same_char(p[1], *s, blind))
                return false;
            ++p;
        } else if (!same_char(*p, *s, blind)) {
            return false;
        }
        ++p;
        ++s;
    }
    if (*s)
        return false;
    while (*p && *p == w)
        ++p;
    return *p == '\0';
}

} // namespace

extern "C" {

KV_API const char *STR_hex_chars = "0123456789abcdef";
KV_API unsigned char STR_hex_to_num[256];

/* Fills the hexadecimal value table and the case tables; returns the last upper-case value
   computed (that of byte 255). */
KV_API int STR_init_module(void)
{
    for (int i = 0; i < 16; ++i)
        STR_hex_to_num[static_cast<unsigned char>(STR_hex_chars[i])] = static_cast<unsigned char>(i);
    int last = 0;
    for (int c = 0; c < 256; ++c) {
        str_state.lower[c] = static_cast<unsigned char>(std::tolower(c));
        last = std::toupper(c);
        str_state.upper[c] = static_cast<unsigned char>(last);
    }
    return last;
}

KV_API char STR_tolower(unsigned char c) { return static_cast<char>(str_state.lower[c]); }
KV_API char STR_toupper(unsigned char c) { return static_cast<char>(str_state.upper[c]); }

/* Compares while b has characters: at the first difference upper(a) - upper(b) as signed
   bytes; when b ends, the next byte of a (0 only when a ends too). A that ends first stops the
   walk too (its NUL against b's character). */
KV_API int STR_compare_i(const char *a, const char *b)
{
    for (; *b; ++a, ++b) {
        if (*a == '\0')
            return -upper_signed(*b);
        int d = upper_signed(*a) - upper_signed(*b);
        if (d != 0)
            return d;
    }
    return static_cast<signed char>(*a);
}

/* As STR_compare_i for at most n characters; n < 1 gives 0. */
KV_API int STR_ncompare_i(const char *a, const char *b, int n)
{
    for (int i = 0; i < n; ++i, ++a, ++b) {
        if (*a == '\0')
            return *b == '\0' ? 0 : -upper_signed(*b);
        if (*b == '\0')
            return upper_signed(*a);
        int d = upper_signed(*a) - upper_signed(*b);
        if (d != 0)
            return d;
    }
    return 0;
}

KV_API void STR_copy_lc(char *destination, const char *source)
{
    do {
        *destination++ = static_cast<char>(str_state.lower[static_cast<unsigned char>(*source)]);
    } while (*source++);
}

KV_API void STR_copy_uc(char *destination, const char *source)
{
    do {
        *destination++ = static_cast<char>(str_state.upper[static_cast<unsigned char>(*source)]);
    } while (*source++);
}

/* The last position where strstr finds needle, searching again one byte after each hit
   (overlapping occurrences count); NULL when there is none. */
KV_API char *STR_find_last_occurrence(char *haystack, const char *needle)
{
    char *last = nullptr;
    for (char *hit = std::strstr(haystack, needle); hit; hit = std::strstr(hit + 1, needle)) {
        last = hit;
        if (*hit == '\0')
            break; /* an empty needle matches at the end */
    }
    return last;
}

KV_API kv_logical STR_compare_wildcard(char escape, char any_string, char any_character,
                                       const char *pattern, const char *string)
{
    return wildcard_match(escape, any_string, any_character, pattern, string, false);
}

KV_API kv_logical STR_compare_wildcard_i(char escape, char any_string, char any_character,
                                         const char *pattern, const char *string)
{
    return wildcard_match(escape, any_string, any_character, pattern, string, true);
}

/* Formats into destination and returns the length. Nothing is written beyond size bytes: a
   result that does not fit is the internal error, as is a formatting failure. */
KV_API int STR_sprintf(char *destination, int size, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(destination, size > 0 ? size_t(size) : 0, format, args);
    va_end(args);
    if (length < 0)
        KV_INTERNAL("Error %d returned from sprintf", length);
    if (length >= size)
        KV_INTERNAL("String overwrite error: resultant length %d string was %d", length + 1, size);
    return length;
}

/* A new transient string holding text without leading and trailing white space; NULL when
   text is NULL, empty or only white space. */
KV_API char *STR_strip_ending_whitespace(const char *text)
{
    if (!text)
        return nullptr;
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    size_t n = std::strlen(text);
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1])))
        --n;
    if (n == 0)
        return nullptr;
    return SM_string_ncopy(text, static_cast<int>(n));
}

} // extern "C"
