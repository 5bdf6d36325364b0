/*
 * TEXT strings: the system's international string type.
 *
 * A TEXT_p_t is a NUL-terminated UTF-8 string in the text memory (text_mm.cpp), framed by the
 * header marker 0xFE before its first character and the pad byte after its NUL (0xFE, or 0xFD
 * once an interior pointer was handed out at checking level 2). Operations that shorten a string
 * in place write a NUL and the pad byte 0xFE at the new end. Conversions from and to the text of
 * the user's locale go through the session code set, fixed when the module starts
 * (text_cs.cpp).
 *
 * Characters are code points of the Basic Multilingual Plane, 1 to 3 UTF-8 bytes; they are
 * counted by the bytes that are not continuation bytes (10xxxxxx), and every walk finds them by
 * their lead bytes without decoding. Only counting, the case operations and comparison decode
 * or convert.
 *
 * Bad arguments raise at checking level 1 or above and are answered quietly (null, 0, false)
 * at level 0. With the trace switch on (debug token "Text_validate", see
 * TEXT_mm_validate_freed), every operation validates the texts it receives and writes trace
 * lines into the system log.
 */
#include <clocale>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <locale.h>

#include <torvo/mach.h>
#include <torvo/rdebug.h>
#include <torvo/sm.h>
#include <torvo/text.h>

#include "foundation/error_internal.h"
#include "foundation/kvfpe_internal.h"
#include "foundation/config_lookup.h"
#include "foundation/printf_internal.h"
#include "foundation/text_internal.h"

namespace {

// Creates, walks, compares, edits and formats the framed UTF-8 strings and carries them to and
// from locale text. Locale text enters through TEXT_init_string, is worked on as UTF-8 bytes and
// leaves through TEXT_to_locale; small helpers keep character boundaries and the closing NUL and
// pad byte right. Ownership differs between the operations: some change the text in place, some
// return a new one, and TEXT_append and TEXT_remove_ascii_substrings also free the text they were
// given. They share the state ts, whose code set is 0 until TEXT_init_module has run, so that call
// must come before text of another locale is converted.
constexpr ERROR_text_table_t kErrorTexts[] = {
    {1510000, "No translation exists for the given character"},
    {1510001, "Lead byte is invalid for UTF-8 character"},
    {1510002, "Lead byte indicates UTF-8 character with more than 3 bytes"},
    {1510003, "Tried to replace non-ascii character with ascii character"},
    {1510004, "The current locale is not yet supported by Quorvelland"},
    {1510005, "A buffer was overwritten by the TEXT module"},
    {1510006, "A NULL pointer was passed to the TEXT module"},
    {1510007, "Tried to extract past the end of a string"},
    {1510008, "The TEXT_p_t structure was not freed"},
    {1510010, "An invalid character was detected in a character string"},
    {1510011, "An invalid structure pointer was received."},
    {1510012, "An invalid operation was attempted on a TEXT structure"},
    {1510013, "An invalid SJIS character was detected in a character string"},
    {1510014, "An invalid unicode character was detected in a TEXT structure"},
    {1510015, "An invalid input was received by a TEXT routine"},
    {1510016, "A pointer was incremented past the end of a TEXT structure"},
    {1510017, "A byte pointer did not point to the start of a character"},
    {1510018, "The Big5 character received was invalid "},
    {1510019, "The KSC5601 character received was invalid "},
    {1510020, "The GB2312 character received was invalid "},
    {1510021, "The ASCII locale does not support 8-bit characters. "},
    {0, nullptr},
};

/* The code sets whose comparison follows the locale's collation (the multi-byte ones). */
constexpr int kCollationSet[] = {2, 3, 7, 12, 13};

// The module's state. TEXT__reset_module puts these defaults back by assigning a fresh object, so
// a new member needs a default here, and a member that owns something must be released there
// first.
struct TextState {
    bool started = false;
    int codeset = 0;
    // Set through TEXT__set_trace. It controls both the log lines and the validation done by
    // check_text.
    bool trace = false;
    // Stored and reported only; the operations below decide by the checking level whether they
    // raise.
    char raise_error = 1;
    // Counts the requests for characters past the end, so that TEXT_extract_characters can change
    // from notes to plain log lines after four of them.
    int extract_reports = 0;
    locale_t c_locale = nullptr; /* numbers are read in the "C" form */
};
TextState ts;

// The level is read at the time of the call, so a change of it takes effect at once for operations
// that follow.
bool checking() { return MACH__checking_level >= 1; }
// For example 0xC3 0xA9 is one character: 0xC3 masks to 0xC0 and starts it, while 0xA9 masks to
// 0x80 and continues it. The NUL masks to 0, so loops that skip continuation bytes stop at the end
// of the text.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
// Plain char may be signed, and then 0xFE would read as -2 and differ from TEXT__MARKER. Tests of
// byte values above 127 therefore go through here.
unsigned char byte(const char *p) { return static_cast<unsigned char>(*p); }

/* Ends a text in place at byte n: the NUL and the pad byte. */
void end_at(char *text, size_t n)
{
    text[n] = '\0';
    // The block must have room for this byte after the NUL. It is written as 0xFE even if the
    // longer string was marked as having an interior pointer.
    text[n + 1] = char(TEXT__MARKER);
}

/* Marks a string whose interior was handed out (checking level 2). */
void mark_interior(char *position)
{
    // The length counted from an interior position leads to the same NUL as from the start, so the
    // pad byte is found without knowing where the text begins. Even the search and skip operations
    // therefore write to the text's memory at level 2.
    if (MACH__checking_level >= 2 && position) {
        auto &pad = reinterpret_cast<unsigned char &>(position[std::strlen(position) + 1]);
        // Other values are left alone, so a pad byte that has been overwritten is not hidden by
        // the mark.
        if (pad == TEXT__MARKER)
            pad = TEXT__PAD_INNER;
    }
}

/* ---- trace --------------------------------------------------------------------------------- */
void trace_call(const char *format, ...) KV_PRINTF(1, 2);
void trace_call(const char *format, ...)
{
    // Returning before the formatting keeps calls cheap while the trace is off.
    if (!ts.trace)
        return;
    ERROR_lprintf("----------------------------------------------------\n");
    va_list args;
    va_start(args, format);
    char line[1024];
    kv::format_bounded(line, sizeof line, format, args);
    va_end(args);
    // The finished line is passed as an argument and not as the format, because it may contain a
    // '%' from the traced text. Lines are bounded by the 1024-byte buffer.
    ERROR_lprintf("%s", line);
}

void trace_result(const char *format, ...) KV_PRINTF(1, 2);
void trace_result(const char *format, ...)
{
    if (!ts.trace)
        return;
    va_list args;
    va_start(args, format);
    char line[1024];
    kv::format_bounded(line, sizeof line, format, args);
    va_end(args);
    ERROR_lprintf("%s", line);
}

/* With the trace switch on, a text that fails validation is an error. */
void check_text(TEXT_p_t text)
{
    // Null passes, since the callers decide themselves what null means. With the trace off nothing
    // is checked here, so operations must not count on this call for valid UTF-8.
    if (ts.trace && text && !TEXT_mm_validate_string(text))
        KV_RAISE(TEXT_ERR_INVALID_STRUCTURE, "%s", "");
}

int session() { return ts.codeset; }

/* Characters of a text (no validation). */
int characters(const char *text)
{
    int n = 0;
    // Adds 1 for a byte that starts a character and 0 for a continuation byte: the three bytes
    // 'a', 0xC3, 0xA9 give 2.
    for (const char *p = text; *p; ++p)
        n += !continuation(byte(p));
    return n;
}

/* Position after n characters (stopping at the NUL). */
char *after_characters(char *p, int n)
{
    while (n > 0 && *p) {
        // Steps over the first byte and then over its continuation bytes, so the result is the
        // start of a character or the NUL. In 'a', 0xC3, 0xA9, 'b' two characters lead to offset
        // 3.
        ++p;
        while (continuation(byte(p)))
            ++p;
        --n;
    }
    return p;
}

TEXT_p_t copy_of(const char *text) { return TEXT__new_text(text, std::strlen(text)); }

/* A locale string of the session code set for a text (untranslatable characters as '#'),
   persistent, freed by the caller. */
char *to_locale(TEXT_p_t text)
{
    int status = 0;
    return TEXT_cs_convert_to_codeset(text, -1, session(), &status);
}

// strcmp and strcoll promise no more than the sign of their result; this reduces it to -1, 0 or 1.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

double read_double(const char *text)
{
    // Created on first use and kept until TEXT__reset_module frees it. With it '.' is the decimal
    // point whatever locale the user has set; if it cannot be created, strtod reads by the current
    // locale.
    if (!ts.c_locale)
        ts.c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    kv::QuietFloatingPoint quiet;
    return ts.c_locale ? strtod_l(text, nullptr, ts.c_locale) : std::strtod(text, nullptr);
}

int read_int(const char *text) { return std::atoi(text); }

/* ---- formatting ---------------------------------------------------------------------------- */

struct Spec {
    // Together the members describe one specification; for "%-8.3T" left is true, width 8,
    // precision 3 and conversion 'T'. When a star flag is set, the number stays 0 here and is
    // taken from the arguments later.
    bool left = false;
    bool width_star = false, precision_star = false, has_precision = false;
    int width = 0, precision = 0;
    char length[3] = {0, 0, 0};
    char conversion = 0;
    const char *end = nullptr; /* the character after the conversion letter */
};

/* Scans a conversion specification from the '%' at p. */
Spec scan_spec(const char *p)
{
    Spec s;
    const char *q = p + 1;
    // The test of *q is needed because strchr also finds the terminating NUL of its set, which
    // would carry the scan past the end of the format.
    for (; *q && std::strchr("-+ #0'\t", *q); ++q) {
        if (*q == '-')
            s.left = true;
        else if (*q == '+')
            s.left = false;
    }
    if (*q == '*') {
        s.width_star = true;
        ++q;
    } else {
        while (*q >= '0' && *q <= '9')
            s.width = s.width * 10 + (*q++ - '0');
    }
    if (*q == '.') {
        s.has_precision = true;
        ++q;
        if (*q == '*') {
            s.precision_star = true;
            ++q;
        } else {
            while (*q >= '0' && *q <= '9')
                s.precision = s.precision * 10 + (*q++ - '0');
        }
    }
    int n = 0;
    // At most two letters are taken, which leaves the third element of length as its NUL.
    while (*q && std::strchr("hlLqjzt", *q) && n < 2)
        s.length[n++] = *q++;
    s.conversion = *q;
    // If the format ends inside the specification, end stays on the NUL, so that run stops there
    // and does not read beyond it.
    s.end = *q ? q + 1 : q;
    return s;
}

// Formats in two streams. Literal pieces and standard conversions are locale text and gather in
// out_; a %T argument is UTF-8 already and goes straight to result_, so it does not lose
// characters the locale cannot express. out_ must be flushed before a text is appended, or the
// pieces would change places.
class Formatter : public kv::PrintfPieces {
public:
    explicit Formatter(va_list args) : PrintfPieces(args) {}
    ~Formatter()
    {
        if (result_)
            TEXT__mm_free(result_); /* only after an error: never raises */
    }

    TEXT_p_t run(const char *format)
    {
        // Starting from an empty text means that an empty format gives an empty text and not null.
        result_ = TEXT__new_text("", 0);
        const char *p = format;
        while (*p) {
            if (*p != '%') {
                const char *next = std::strchr(p, '%');
                // Takes the whole run up to the next '%' or the end in one step; n is at least 1
                // here, so the loop advances.
                size_t n = next ? size_t(next - p) : std::strlen(p);
                out_.append(p, n);
                p += n;
                continue;
            }
            if (p[1] == '%') {
                out_ += '%';
                p += 2;
                continue;
            }
            Spec s = scan_spec(p);
            // The specification is kept as written, for print_standard and for the case where it
            // turns out not to be a conversion.
            std::string spec(p, size_t(s.end - p));
            piece(s, spec);
            p = s.end;
        }
        flush();
        TEXT_p_t r = result_;
        // Ownership passes to the caller; without this the destructor would free the text being
        // returned.
        result_ = nullptr;
        return r;
    }

private:
    /* Converts the locale text gathered so far and appends it to the result. */
    void flush()
    {
        // An empty buffer is skipped, so two %T in a row cause no conversion between them.
        if (out_.empty())
            return;
        TEXT_p_t part = TEXT_init_string(out_.c_str());
        out_.clear();
        append_text(part);
        TEXT_free(part);
    }

    void append_text(TEXT_p_t part)
    {
        if (!part || !*part)
            return;
        // TEXT_append frees the old result_ and returns a new text, so the pointer must be
        // replaced. The part still belongs to the caller of this method.
        result_ = TEXT_append(result_, part);
    }

    void piece(const Spec &s, const std::string &spec)
    {
        // Star values must be taken before the argument they apply to, because printf order is
        // width, precision, value. Taking them later would read a width as the value.
        const Stars st = take_stars(s.width_star, s.precision_star, s.width, s.precision);
        if (s.conversion == 'T')
            text_piece(s, st.width, st.precision, va_arg(args_, TEXT_p_t));
        else if (!print_standard(st, spec, s.conversion, s.length))
            out_ += spec; /* not a conversion: the text stands as it is */
    }

    /* %T: a text, its width and precision counted in characters. */
    void text_piece(const Spec &s, int width, int precision, TEXT_p_t arg)
    {
        flush();
        // Works on a copy because the precision cuts in place and the argument belongs to the
        // caller. A null argument counts as an empty text, though it is still padded to the width.
        TEXT_p_t copy = arg ? TEXT_copy(arg) : TEXT__new_text("", 0);
        if (precision > 0 && precision < characters(copy))
            TEXT_terminate_chars(copy, precision);
        // Counted after the cut, so the padding fills up what is really printed: "%5.2T" with
        // "abc" leaves "ab", needs 3 blanks and gives "   ab".
        int count = characters(copy);
        TEXT_p_t pad = count < width ? TEXT_init_char(' ', width - count) : nullptr;
        if (s.left) {
            append_text(copy);
            append_text(pad);
        } else {
            append_text(pad);
            append_text(copy);
        }
        TEXT_free(copy);
        TEXT_free(pad);
    }

    /* out_ holds the locale text not yet converted */
    TEXT_p_t result_ = nullptr;
};

} // namespace

/* ---- library-internal ------------------------------------------------------------------------- */

void TEXT__reset_module()
{
    // Must come before the assignment below, which drops the handle. With started back at false,
    // the next TEXT_init_module does its full work again.
    if (ts.c_locale)
        freelocale(ts.c_locale);
    ts = TextState{};
    TEXT__mm_reset();
    TEXT__cs_reset();
}

void TEXT__set_trace(bool on) { ts.trace = on; }
bool TEXT__tracing() { return ts.trace; }

const char *TEXT__config_value(const char *name) { return KV__config_value(name); }

/* The debug tokens exist from checking level 1; the token module is started here as well, so
   that the text module may start first (its start is idempotent). */
void TEXT__register_debug_token(const char *name)
{
    if (!checking())
        return;
    RDEBUG_init_module();
    RDEBUG_register_token(name);
}

bool TEXT__debug_token_on(const char *name)
{
    // Below checking level 1 the answer is false without asking the token module, which is not
    // started from here at that level.
    return checking() && name && RDEBUG_ask_flag(name, 1) == RDEBUG_ON;
}

extern "C" {

/* ---- module ---------------------------------------------------------------------------------- */

KV_API void TEXT_init_module(void)
{
    if (ts.started)
        return;
    // Set before the steps below, so that a call of this function from within them returns at once
    // and does not start over.
    ts.started = true;
    ERROR_register_decoder_fn(1510000, 5000, ERROR_decode_in_table, kErrorTexts);
    if (checking()) {
        TEXT__register_debug_token("Text_validate");
        TEXT__register_debug_token("Text_memory_leak");
    }
    TEXT__mm_init();
    // -1 means that the locale has no supported code set; set 0, ASCII, then takes its place so
    // that the session can go on.
    int codeset = TEXT_cs_get_codeset(nullptr);
    if (codeset == -1) {
        codeset = 0;
        KV_NOTE("The locale you are in is not supported, it has been set to ASCII");
    }
    ts.codeset = codeset;
}

KV_API int TEXT_ask_locale_index(void) { return ts.codeset; }

KV_API char TEXT_error_raise_error(char flag)
{
    ts.raise_error = flag;
    return flag;
}

KV_API char TEXT_ask_raise_error(void) { return ts.raise_error; }

KV_API void TEXT_set_scramble(void) {}

KV_API int TEXT_to_utf8(int value) { return value; }

/* ---- creation and release -------------------------------------------------------------- */

KV_API TEXT_p_t TEXT_init_string(const char *locale_string)
{
    trace_call("TEXT_init_string called with char *:%s \n", locale_string ? locale_string : "");
    if (!locale_string) {
        if (checking())
            KV_RAISE(TEXT_ERR_NULL_POINTER, "The input character pointer is NULL");
        return nullptr;
    }
    int incomplete = 0;
    TEXT_p_t text = TEXT_cs_convert_to_utf8(locale_string, session(), &incomplete);
    if (incomplete && checking()) {
        // At level 1 and above the partial text is released first, and the raise must not come
        // back, as the pointer is no longer valid. At level 0 the partly converted text is
        // returned.
        TEXT_free(text);
        KV_RAISE(TEXT_ERR_NO_TRANSLATION,
                 " The instring %s  could not be completely converted to UTF-8", locale_string);
    }
    trace_result("Returning %s from TEXT_init_string.\n", text ? text : "");
    return text;
}

KV_API kv_logical TEXT_init_string_quiet(TEXT_p_t *out, const char *locale_string)
{
    trace_call("TEXT_init_string_quiet called with char *:%s \n",
               locale_string ? locale_string : "");
    *out = nullptr;
    // A null string counts as success and gives a null text.
    if (!locale_string)
        return 1;
    int status = 0;
    // A result of 0 has two forms: no string at all leaves *out null, while a non-zero status
    // still delivers a text, which the caller must free.
    char *utf8 = TEXT_cs_init_om_string(locale_string, &status);
    if (!utf8)
        return 0;
    *out = copy_of(utf8);
    SM_free(utf8);
    return status == 0 ? 1 : 0;
}

KV_API TEXT_p_t TEXT_create_string(const char *utf8)
{
    trace_call("TEXT_create_string called with char *:%s \n", utf8 ? utf8 : "");
    if (!utf8) {
        if (checking())
            KV_RAISE(TEXT_ERR_NULL_POINTER,
                     "The input(char pointer) to the function TEXT_create_string is NULL");
        ERROR_lprintf("Warning:The input char pointer is NULL \n");
        return nullptr;
    }
    TEXT_p_t text = copy_of(utf8);
    int count = 0;
    // Bytes that are not UTF-8 raise at every checking level, unlike the null pointer above, which
    // level 0 answers with a log line and null.
    if (!TEXT__validate_and_count(text, &count)) {
        TEXT__mm_free(text);
        KV_RAISE(TEXT_ERR_INVALID_STRUCTURE,
                 "The text pointed to by input pointer is not a UTF-8 string");
    }
    return text;
}

KV_API kv_logical TEXT_create_string_quiet(TEXT_p_t *out, const char *utf8)
{
    *out = nullptr;
    if (!utf8) {
        if (checking())
            KV_RAISE(TEXT_ERR_NULL_POINTER,
                     "The input(char pointer) to the function TEXT_create_string_quiet is NULL");
        ERROR_lprintf("Warning:TEXT_create_string_quite The input char pointer is NULL \n");
        // At level 0 a null input is reported as success with *out null; 0 is returned for bytes
        // that are not UTF-8.
        return 1;
    }
    TEXT_p_t text = copy_of(utf8);
    int count = 0;
    if (!TEXT__validate_and_count(text, &count)) {
        TEXT__mm_free(text);
        return 0;
    }
    *out = text;
    return 1;
}

KV_API TEXT_p_t TEXT_init_char(char c, int n)
{
    trace_call("TEXT_init_char called with char:%c int:%d \n", c ? c : ' ', n);
    // A byte above 127 would not be a whole UTF-8 character by itself, and repeating it would make
    // an invalid text; level 0 uses '#' in its place.
    if (static_cast<unsigned char>(c) > 127) {
        if (checking())
            KV_RAISE(TEXT_ERR_INVALID_INPUT, "The initialisation character is not-ascii.");
        c = '#';
    }
    if (n < 0) {
        if (checking())
            KV_RAISE(TEXT_ERR_INVALID_INPUT, "The input is negative");
        return nullptr;
    }
    // Repeated NULs would make a string whose length is 0 while its pad byte lies n bytes further
    // on; the count is set to 0 so that both agree.
    if (c == '\0')
        n = 0;
    // The size asked for counts the characters and the NUL. end_at also writes the pad byte behind
    // them, so the allocator has to provide that byte in addition.
    TEXT_p_t text = TEXT__mm_allocate(n + 1);
    std::memset(text, c, size_t(n));
    end_at(text, size_t(n));
    return text;
}

KV_API TEXT_p_t TEXT_copy(TEXT_p_t text)
{
    trace_call("TEXT_copy called with TEXT_p_t:%s \n", text ? text : "");
    if (!text)
        return nullptr;
    check_text(text);
    return copy_of(text);
}

KV_API void TEXT_free(TEXT_p_t text)
{
    if (!text)
        return;
    trace_call("TEXT_free called with TEXT_p_t:%p \n", static_cast<void *>(text));
    // The byte before a text's first character is the header marker. A pointer into the middle of
    // a text has a character byte there, and 0xFE does not occur in UTF-8, so it is recognised. At
    // level 0 such a pointer is ignored and nothing is freed.
    if (byte(text - 1) != TEXT__MARKER) {
        if (checking())
            KV_RAISE(TEXT_ERR_INVALID_STRUCTURE, "Did you try to free an OM text string or a "
                                                 "pointer into the middle of another TEXT_p_t?");
        return;
    }
    if (checking()) {
        int count = 0;
        if (!TEXT__validate_and_count(text, &count)) {
            // The text is damaged. It is validated once more with the detailed output switched on,
            // so that the log can show what is wrong, and the two output settings are put back
            // before the raise. The debug token stays on.
            RDEBUG_set_flag("Text_validate", RDEBUG_ON);
            bool verbose = TEXT__mm_verbose();
            TEXT__mm_set_verbose(true);
            TEXT__cs_debug(1);
            TEXT_mm_validate_string(text);
            TEXT__cs_debug(ts.trace ? 1 : 0);
            TEXT__mm_set_verbose(verbose);
            KV_RAISE(TEXT_ERR_INVALID_STRUCTURE, "%s", "");
        }
    }
    TEXT__mm_free(text);
}

KV_API void TEXT_free_list(int n, ...)
{
    if (n <= 0) {
        if (checking())
            KV_RAISE(TEXT_ERR_INVALID_INPUT, "%s", "");
        return;
    }
    va_list args;
    va_start(args, n);
    for (int i = 0; i < n; ++i) {
        // The arguments are addresses of text pointers, not the texts. Each freed pointer is set
        // to null, so the same address given twice does no harm; two variables holding the same
        // text would free it twice.
        TEXT_p_t *p = va_arg(args, TEXT_p_t *);
        if (p && *p) {
            TEXT_free(*p);
            *p = nullptr;
        }
    }
    va_end(args);
}

KV_API void TEXT_free_locale(char *locale_string)
{
    if (!locale_string)
        return;
    if (checking())
        TEXT_mm_mark_persistent(locale_string);
    SM_free(locale_string);
}

/* ---- conversion out --------------------------------------------------------------------- */

KV_API kv_logical TEXT_to_locale(char **out, TEXT_p_t text)
{
    return TEXT_to_locale_sized(out, text, -1);
}

KV_API kv_logical TEXT_to_locale_sized(char **out, TEXT_p_t text, int max_bytes)
{
    trace_call("TEXT_to_locale_sized called with TEXT_p_t:%s int:%d \n", text ? text : "",
               max_bytes);
    *out = nullptr;
    if (!text)
        return 1;
    check_text(text);
    kv_logical complete = 1;
    // An empty text needs no conversion and gets a block of one byte, whatever max_bytes is, so
    // the caller has something to free here as well.
    if (!*text) {
        *out = static_cast<char *>(SM_alloc_persistent(1));
        (*out)[0] = '\0';
    } else {
        int status = 0;
        *out = TEXT_cs_convert_to_codeset(text, max_bytes, session(), &status);
        // The string is still handed out when some characters could not be translated; the result
        // 0 tells the caller that it is not complete, not that it is missing.
        if (status != 0) {
            ERROR_lprintf("Warning: The TEXT_p_t could not be translated completely\n");
            complete = 0;
        }
    }
    if (checking())
        TEXT__mm_log_alloc(*out);
    return complete;
}

KV_API void TEXT_strcpy(char *buffer, TEXT_p_t text)
{
    if (!text) {
        buffer[0] = '\0';
        return;
    }
    check_text(text);
    // The buffer must hold TEXT_strlen(text) + 1 bytes, as no size is passed. Header marker and
    // pad byte are not copied.
    std::strcpy(buffer, text);
}

KV_API int TEXT_strncpy(char *buffer, TEXT_p_t text, int n)
{
    if (n < 0 || !text) {
        buffer[0] = '\0';
        return 0;
    }
    check_text(text);
    size_t len = std::strlen(text);
    size_t cut = size_t(n) < len ? size_t(n) : len;
    // Backs up to the start of a character if the limit falls inside one: for 'a', 0xC3, 0xA9 and
    // n = 2 the byte at 2 is a continuation byte, so cut becomes 1. No NUL is written after the
    // copied bytes; the returned count is their length.
    while (cut > 0 && cut < len && continuation(byte(text + cut)))
        --cut;
    std::memcpy(buffer, text, cut);
    return int(cut);
}

/* ---- measures and tests ------------------------------------------------------------------ */

KV_API int TEXT_strlen(TEXT_p_t text)
{
    if (!text)
        return 0;
    check_text(text);
    // The length in bytes; TEXT_count_characters gives the number of characters.
    return int(std::strlen(text));
}

KV_API int TEXT_count_characters(TEXT_p_t text)
{
    if (!text) {
        if (checking())
            KV_RAISE(TEXT_ERR_NULL_POINTER, "%s", "");
        return 0;
    }
    check_text(text);
    int count = 0;
    // Unlike the helper characters, this validates the text even with the trace off, and an
    // invalid one raises at every checking level.
    if (!TEXT__validate_and_count(text, &count))
        KV_RAISE(TEXT_ERR_INVALID_STRUCTURE, "%s", "");
    trace_result("Returning %d from TEXT_count_characters.\n", count);
    return count;
}

KV_API int TEXT_count_substrings(TEXT_p_t text, TEXT_p_t sub)
{
    if (!text || !sub) {
        if (checking())
            KV_RAISE(TEXT_ERR_NULL_POINTER, "%s", "");
        return 0;
    }
    check_text(text);
    check_text(sub);
    size_t n = std::strlen(sub);
    // An empty pattern is found at every position without moving on, so the loop below would not
    // end.
    if (n == 0)
        return 0;
    int count = 0;
    // The search goes on behind the hit, so overlapping hits count once: "aa" occurs once in "aaa"
    // and twice in "aaaa".
    for (const char *p = std::strstr(text, sub); p; p = std::strstr(p + n, sub))
        ++count;
    return count;
}

KV_API kv_logical TEXT_is_null_text(TEXT_p_t text) { return !text || !*text ? 1 : 0; }

KV_API kv_logical TEXT_is_ascii(TEXT_p_t text, int *first)
{
    if (!text) {
        if (first)
            *first = 0;
        return 0;
    }
    check_text(text);
    // Looks at the first byte alone and reports its value; later characters do not matter. An
    // empty text gives 1 with the value 0.
    unsigned c = byte(text);
    if (c >= 0x80) {
        if (first)
            *first = 0;
        return 0;
    }
    if (first)
        *first = int(c);
    return 1;
}

KV_API int TEXT_to_rune(TEXT_p_t position)
{
    if (!position)
        return 0;
    // TEXT__to_rune takes the address of a pointer, so it is given a local copy and the caller's
    // position stays as it is.
    char *p = position;
    return TEXT__to_rune(&p);
}

/* ---- comparison ------------------------------------------------------------------------- */

/* Locale strings of the session code set compared by the locale's collation (multi-byte code
   sets) or by unsigned bytes; texts that differ but meet as equal locale strings (characters
   without translation both became '#') are ordered by their UTF-8 bytes. */
KV_API int TEXT_strcmp(TEXT_p_t a, TEXT_p_t b)
{
    trace_call("TEXT_strcmp called with TEXT_p_t:%s TEXT_p_t:%s \n", a ? a : "(null)",
               b ? b : "(null)");
    // Null sorts before a text, even an empty one, and two nulls are equal.
    if (!a || !b)
        return !a && !b ? 0 : !a ? -1 : 1;
    check_text(a);
    check_text(b);
    char *la = to_locale(a);
    char *lb = to_locale(b);
    int r;
    bool collate = false;
    for (int c : kCollationSet)
        collate = collate || c == session();
    r = sign(collate ? std::strcoll(la, lb) : std::strcmp(la, lb));
    SM_free(la);
    SM_free(lb);
    if (r == 0)
        r = sign(std::strcmp(a, b));
    trace_result("Returning %d from TEXT_strcmp.\n", r);
    return r;
}

KV_API int TEXT_strncmp(TEXT_p_t a, TEXT_p_t b, int n)
{
    KV_ASSERT(n >= 0);
    if (n <= 0)
        return 0;
    // Copies are made where a text has at least n characters, because the cut is done in place. A
    // shorter text, or null, is compared as it is, so "ab" and "abc" are equal for n = 2 but not
    // for n = 3.
    TEXT_p_t ca = nullptr, cb = nullptr;
    if (a && characters(a) >= n) {
        ca = TEXT_copy(a);
        TEXT_terminate_chars(ca, n);
    }
    if (b && characters(b) >= n) {
        cb = TEXT_copy(b);
        TEXT_terminate_chars(cb, n);
    }
    int r = TEXT_strcmp(ca ? ca : a, cb ? cb : b);
    TEXT_free(ca);
    TEXT_free(cb);
    return r;
}

KV_API kv_logical TEXT_is_equal(TEXT_p_t a, TEXT_p_t b)
{
    if (!a || !b)
        return !a && !b ? 1 : 0;
    check_text(a);
    check_text(b);
    return std::strcmp(a, b) == 0 ? 1 : 0;
}

KV_API int TEXT_strcmp_i(TEXT_p_t a, TEXT_p_t b)
{
    if (!a || !b)
        return !a && !b ? 0 : !a ? -1 : 1;
    // The order is that of TEXT_strcmp on upper-case copies, so it follows the locale too.
    // TEXT_compare_i answers plain equality without making copies.
    TEXT_p_t ua = TEXT_to_upper(a);
    TEXT_p_t ub = TEXT_to_upper(b);
    int r = TEXT_strcmp(ua, ub);
    TEXT_free(ua);
    TEXT_free(ub);
    return r;
}

KV_API kv_logical TEXT_compare_i(TEXT_p_t a, TEXT_p_t b)
{
    if (!a || !b)
        return !a && !b ? 1 : 0;
    check_text(a);
    check_text(b);
    char *p = a, *q = b;
    while (*p && *q) {
        // TEXT__to_rune moves p and q on by one character, so both sides stay in step even when
        // the upper and lower case forms differ in their number of bytes.
        unsigned x = unsigned(TEXT__to_rune(&p));
        unsigned y = unsigned(TEXT__to_rune(&q));
        if (TEXT__cs_upper(x) != TEXT__cs_upper(y))
            return 0;
    }
    // Both must have ended: after "ab" and "abc" the second still has a character left, so they
    // are not equal.
    return !*p && !*q ? 1 : 0;
}

KV_API kv_logical TEXT_compare_ascii(TEXT_p_t text, const char *ascii)
{
    if (!text || !ascii)
        return !text && !ascii ? 1 : 0;
    check_text(text);
    return std::strcmp(text, ascii) == 0 ? 1 : 0;
}

KV_API kv_logical TEXT_compare_ascii_characters(TEXT_p_t text, const char *ascii, int n)
{
    if (!text || !ascii)
        return !text && !ascii ? 1 : 0;
    check_text(text);
    // n counts bytes. The sign is tested first because a negative n would become a huge size_t,
    // and both lengths are tested so that memcmp stays inside the strings. With n = 0 the result
    // is 1.
    if (n < 0 || std::strlen(text) < size_t(n) || std::strlen(ascii) < size_t(n))
        return 0;
    return std::memcmp(text, ascii, size_t(n)) == 0 ? 1 : 0;
}

/* ---- navigation ----------------------------------------------------------------------------- */

KV_API TEXT_p_t TEXT_skip_characters(TEXT_p_t position, int n)
{
    if (!position || n == 0)
        return position;
    if (n > 0) {
        // Going forward past the end is no error: the position stays on the NUL. Going back past
        // the beginning raises at level 1 and above.
        char *p = after_characters(position, n);
        if (p != position)
            mark_interior(p);
        return p;
    }
    char *p = position;
    for (int k = 0; k < -n; ++k) {
        // Going back has no length to go by; the header marker in front of the first character is
        // what stops it. The position must therefore lie in a framed text and not in an ordinary
        // string.
        if (byte(p - 1) == TEXT__MARKER) {
            if (checking())
                KV_RAISE(TEXT_ERR_PAST_END, "Tried to skip beyond the beginning of the text\n");
            return p;
        }
        --p;
        // From the byte before the old position back to its lead byte: at the end of 'a', 0xC3,
        // 0xA9 one step goes from offset 3 to 2 and then to 1.
        while (continuation(byte(p)) && byte(p - 1) != TEXT__MARKER)
            --p;
    }
    return p;
}

KV_API TEXT_p_t TEXT_skip_bytes(TEXT_p_t position, int n)
{
    if (!position || n == 0)
        return position;
    char *p = position;
    if (n > 0) {
        size_t rest = std::strlen(position);
        // Compared before the addition, so that no pointer beyond the NUL is formed. At level 0
        // the position ends on the NUL.
        if (size_t(n) > rest) {
            if (checking())
                KV_RAISE(TEXT_ERR_INVALID_OPERATION, "Trying to skip beyond the end of the string\n");
            mark_interior(position + rest);
            return position + rest;
        }
        p = position + n;
        if (continuation(byte(p))) {
            if (checking())
                KV_RAISE(TEXT_ERR_NOT_CHARACTER_START,
                         "Trying to skip to the middle of a character\n");
            // At level 0 a landing inside a character is moved on in the direction of travel: in
            // 'a', 0xC3, 0xA9, 'b' a skip of 2 from the start gives offset 3, while the loop for
            // negative counts moves back to the lead byte.
            while (continuation(byte(p)))
                ++p;
        }
    } else {
        for (int k = 0; k < -n; ++k) {
            if (byte(p - 1) == TEXT__MARKER) {
                if (checking())
                    KV_RAISE(TEXT_ERR_PAST_END, "Tried to skip beyond the beginning of the text\n");
                return p;
            }
            --p;
        }
        if (continuation(byte(p))) {
            if (checking())
                KV_RAISE(TEXT_ERR_NOT_CHARACTER_START,
                         "Trying to skip to the middle of a character\n");
            while (continuation(byte(p)) && byte(p - 1) != TEXT__MARKER)
                --p;
        }
    }
    mark_interior(p);
    return p;
}

KV_API kv_logical TEXT_find_string(TEXT_p_t *out, TEXT_p_t text, TEXT_p_t sub)
{
    *out = nullptr;
    if (!text || !sub || !*text || !*sub)
        return 0;
    check_text(text);
    check_text(sub);
    // A byte search is enough: lead and continuation bytes have different values, so a valid
    // pattern cannot match from the middle of a character.
    char *p = std::strstr(text, sub);
    if (!p)
        return 0;
    // The start of the text is not an interior pointer, so a hit there leaves the pad byte alone.
    if (p != text)
        mark_interior(p);
    *out = p;
    return 1;
}

/* The set check shared by the two set searches: false when the set cannot be used. */
static bool usable_set(const char *set, const char *null_message, const char *ascii_message)
{
    if (!set || !*set) {
        if (checking())
            KV_RAISE(TEXT_ERR_NULL_POINTER, "%s", null_message);
        return false;
    }
    for (const char *s = set; *s; ++s)
        if (byte(s) > 127) {
            // The message serves as the format with the set as its argument, so a caller's
            // ascii_message must contain exactly one %s.
            if (checking())
                KV_RAISE(TEXT_ERR_NON_ASCII_REPLACE, ascii_message, set);
            return false;
        }
    return true;
}

KV_API kv_logical TEXT_first_in_set(TEXT_p_t *out, TEXT_p_t text, const char *set)
{
    *out = nullptr;
    if (!usable_set(set, "The character set is NULL",
                    "The set %s does not contain all ascii characters "))
        return 0;
    if (!text || !*text)
        return 0;
    check_text(text);
    for (char *p = text; *p; ++p) {
        // Bytes of longer characters are above 127 and are passed over, so walking byte by byte is
        // enough to stop at the start of a character.
        if (byte(p) < 0x80 && std::strchr(set, *p)) {
            if (p != text)
                mark_interior(p);
            *out = p;
            return 1;
        }
    }
    return 0;
}

KV_API kv_logical TEXT_first_not_in_set(TEXT_p_t *out, TEXT_p_t text, const char *set)
{
    *out = nullptr;
    // Handled before usable_set, because the answer differs: nothing belongs to an empty set, so
    // at level 0 the text's own start is the result, with 1 even when text is null.
    if (!set || !*set) {
        if (checking())
            KV_RAISE(TEXT_ERR_NULL_POINTER, "The character set  is NULL");
        *out = text;
        return 1;
    }
    if (!usable_set(set, "The character set  is NULL",
                    "The set %s does not contain all ascii characters"))
        return 0;
    if (!text || !*text)
        return 0;
    check_text(text);
    for (char *p = text; *p;) {
        // A character above 127 cannot be in an ASCII set and ends the search. The bytes before it
        // were single-byte characters, so p stands on its lead byte.
        if (byte(p) >= 0x80 || !std::strchr(set, *p)) {
            if (p != text)
                mark_interior(p);
            *out = p;
            return 1;
        }
        ++p;
    }
    return 0;
}

KV_API TEXT_p_t TEXT_extract_between(TEXT_p_t p, TEXT_p_t q)
{
    // Two positions belong to the same string when they lead to the same NUL; the pointers
    // themselves would not show it.
    if (!p || !q || p + std::strlen(p) != q + std::strlen(q)) {
        if (checking())
            KV_RAISE(TEXT_ERR_INVALID_OPERATION,
                     "The two TEXT_p_ts do not belong to the same UTF-8 string.\n");
        return TEXT__new_text("", 0);
    }
    // The positions may come in either order. The character at the later one is not included, so
    // equal positions give an empty text.
    char *lo = p < q ? p : q;
    char *hi = p < q ? q : p;
    return TEXT__new_text(lo, size_t(hi - lo));
}

KV_API kv_logical TEXT_extract_characters(TEXT_p_t *out, TEXT_p_t text, int start, int count)
{
    *out = nullptr;
    KV_ASSERT(count >= 0 && start >= 0);
    if (count < 0 || start < 0 || !text)
        return 0;
    check_text(text);
    // Asking for no characters succeeds before start is looked at, even if start lies beyond the
    // end.
    if (count == 0) {
        *out = TEXT__new_text("", 0);
        return 1;
    }
    char *from = text;
    for (int k = 0; k < start; ++k) {
        // Raised as a note for the first four reports and written as a log line after that, so a
        // loop that runs past the end does not flood the user with notes.
        if (!*from) {
            if (checking()) {
                if (ts.extract_reports < 4)
                    KV_NOTE("The routine is being asked to skip beyond the  string");
                else
                    ERROR_lprintf("TEXT_extract_characters being asked to skip beyond the end of "
                                  "the string");
                ++ts.extract_reports;
            }
            return 0;
        }
        from = after_characters(from, 1);
    }
    char *to = from;
    for (int k = 0; k < count; ++k) {
        // A request is met in full or not at all: from "abc", start 1 and count 2 give "bc", while
        // count 3 gives 0 with *out left null.
        if (!*to)
            return 0;
        to = after_characters(to, 1);
    }
    *out = TEXT__new_text(from, size_t(to - from));
    return 1;
}

/* ---- edits --------------------------------------------------------------------------------- */

KV_API TEXT_p_t TEXT_append(TEXT_p_t a, TEXT_p_t b)
{
    if (!a && !b)
        return nullptr;
    if (!a)
        return TEXT_copy(b);
    check_text(a);
    if (!b) {
        // A new text is returned even when nothing is added, so callers can rely on a being used
        // up whenever it is not null. They must go on with the returned pointer; b stays theirs.
        TEXT_p_t r = copy_of(a);
        TEXT_free(a);
        return r;
    }
    check_text(b);
    size_t la = std::strlen(a), lb = std::strlen(b);
    // Checked before the sum is cast to the int that TEXT__mm_allocate takes, with some space
    // below the largest int. It raises at every checking level.
    if (la + lb > size_t(0x7FFFFFF0))
        KV_RAISE(TEXT_ERR_INVALID_OPERATION, "Improper amount of space allocation requested \n");
    TEXT_p_t r = TEXT__mm_allocate(int(la + lb) + 1);
    std::memcpy(r, a, la);
    std::memcpy(r + la, b, lb);
    end_at(r, la + lb);
    // Freed after both copies, so a and b may be the same text; that text is then gone.
    TEXT_free(a);
    return r;
}

KV_API int TEXT_truncate(TEXT_p_t *out, TEXT_p_t text, int n_bytes)
{
    *out = nullptr;
    if (!text || n_bytes < 0) {
        if (checking())
            KV_RAISE(TEXT_ERR_INVALID_OPERATION,
                     "Number of bytes to be skipped before truncation  should be > 0");
        return 0;
    }
    check_text(text);
    size_t len = std::strlen(text);
    size_t cut = size_t(n_bytes) < len ? size_t(n_bytes) : len;
    // Keeps whole characters: with n_bytes = 2 the text 'a', 0xC3, 0xA9 is cut to 1 byte. The
    // return value is the number of bytes kept, which may be less than asked; the input is not
    // changed.
    while (cut > 0 && cut < len && continuation(byte(text + cut)))
        --cut;
    *out = TEXT__new_text(text, cut);
    return int(cut);
}

KV_API int TEXT_null_terminate(TEXT_p_t text, int length)
{
    if (!text)
        return 0;
    check_text(text);
    size_t len = std::strlen(text);
    // A length that is negative or not below the present one leaves the text as it is. Since cut
    // is then less than len, the loop below needs no test against the end.
    if (length < 0 || size_t(length) >= len)
        return int(len);
    size_t cut = size_t(length);
    while (cut > 0 && continuation(byte(text + cut)))
        --cut;
    end_at(text, cut);
    return int(cut);
}

KV_API void TEXT_terminate_chars(TEXT_p_t text, int n)
{
    KV_ASSERT(n >= 0);
    if (!text || n < 0)
        return;
    check_text(text);
    char *p = after_characters(text, n);
    // When the text has n characters or fewer, p is on its NUL and nothing is written, so a mark
    // in the pad byte is kept.
    if (*p)
        end_at(text, size_t(p - text));
}

KV_API kv_logical TEXT_replace_ascii(TEXT_p_t position, char c)
{
    if (!position || !*position)
        return 0;
    if (byte(position) >= 0x80) {
        if (checking())
            KV_RAISE(TEXT_ERR_NON_ASCII_REPLACE,
                     "Tried to replace non-ascii character with ascii character\n");
        return 0;
    }
    if (static_cast<unsigned char>(c) >= 0x80) {
        if (checking())
            KV_RAISE(TEXT_ERR_NON_ASCII_REPLACE,
                     "Tried to replace ascii character with non-ascii character\n");
        return 0;
    }
    // A NUL cuts the text at this position and needs the pad byte too. Another ASCII character
    // takes the single byte of the one it replaces, so the length stays the same.
    if (c == '\0')
        end_at(position, 0);
    else
        *position = c;
    return 1;
}

KV_API void TEXT_strip_spaces(TEXT_p_t text)
{
    if (!text)
        return;
    check_text(text);
    size_t len = std::strlen(text);
    size_t first = 0;
    while (first < len && std::isspace(byte(text + first)))
        ++first;
    size_t last = len;
    while (last > first && std::isspace(byte(text + last - 1)))
        --last;
    // Source and target overlap, hence memmove. For "  ab " first is 2 and last is 4, so two bytes
    // move to the front; a text of blanks alone has first equal to last and becomes empty.
    std::memmove(text, text + first, last - first);
    end_at(text, last - first);
}

KV_API TEXT_p_t TEXT_remove_ascii_substrings(TEXT_p_t text, const char *sub)
{
    if (!text)
        return nullptr;
    check_text(text);
    // The pattern is locale text and is converted first, so that it is compared in the same
    // encoding as the text.
    TEXT_p_t pattern = sub ? TEXT_init_string(sub) : nullptr;
    std::string kept;
    size_t n = pattern ? std::strlen(pattern) : 0;
    const char *p = text;
    if (n > 0) {
        // One pass from left to right; what joins up after a removal is not searched again: "aabb"
        // without "ab" gives "ab".
        for (const char *hit = std::strstr(p, pattern); hit; hit = std::strstr(p, pattern)) {
            kept.append(p, size_t(hit - p));
            p = hit + n;
        }
    }
    kept.append(p);
    TEXT_free(pattern);
    TEXT_p_t r = TEXT__new_text(kept.data(), kept.size());
    // The caller's text is used up even if nothing was removed, so the returned one must be used
    // in its place.
    TEXT_free(text);
    return r;
}

KV_API TEXT_p_t TEXT_to_upper(TEXT_p_t text)
{
    if (!text)
        return nullptr;
    check_text(text);
    size_t len = std::strlen(text);
    // A character takes at least one byte, so the byte length is enough for the code points, plus
    // one element for an end mark. The result is built as a new text because an upper-case form
    // may need a different number of bytes.
    std::unique_ptr<unsigned[]> cps(new unsigned[len + 1]);
    int n = TEXT__cs_utf8_to_unicode(text, cps.get());
    for (int i = 0; i < n; ++i)
        cps[size_t(i)] = TEXT__cs_upper(cps[size_t(i)]);
    TEXT_p_t r = nullptr;
    TEXT_cs_unicode_to_utf8(cps.get(), &r);
    return r;
}

/* ---- numbers ----------------------------------------------------------------------------- */

KV_API int TEXT_atoi(TEXT_p_t text)
{
    if (!text)
        return 0;
    check_text(text);
    return read_int(text);
}

KV_API double TEXT_atof(TEXT_p_t text)
{
    if (!text)
        return 0.0;
    check_text(text);
    return read_double(text);
}

/* The value of atof, and whether the text is a number that a single-precision exponent range
   (-37..37) can hold: optional blanks and sign, digits with at most one '.', and an optional
   upper-case 'E' with a signed exponent. */
KV_API double TEXT_validate_double(TEXT_p_t text, char *valid)
{
    if (!text) {
        if (valid)
            *valid = 0;
        return 0.0;
    }
    check_text(text);
    char ok = 1;
    double value = read_double(text);
    const char *p = text;
    while (*p == ' ')
        ++p;
    if (*p == '+' || *p == '-')
        ++p;
    // significant counts digits from the first non-zero one on, and scale goes down by one for a
    // digit after the point. Their sum places the decimal point: "0.05" has significant 1 and
    // scale -2, which makes -1.
    int digits = 0, significant = 0, scale = 0;
    bool point = false, nonzero = false, exponent = false;
    for (; *p; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            ++digits;
            if (c != '0')
                nonzero = true;
            if (nonzero)
                ++significant;
            if (point)
                --scale;
        } else if (c == '.') {
            if (point) {
                ok = 0;
                break;
            }
            point = true;
        } else if (c == 'E') {
            exponent = true;
            break;
        } else if (c == '+' || c == '-') {
            ok = 0;
            break;
        } else {
            // Another character ends the number without making it invalid, so "12 mm" passes; what
            // follows is not examined.
            break;
        }
    }
    if (ok && !exponent) {
        // At least one digit is required, so a lone sign or point fails. The range is not tested
        // for numbers without an exponent.
        ok = digits > 0;
    } else if (ok && exponent) {
        if (digits == 0) {
            ok = 0;
        } else {
            const char *e = p + 1;
            // Read before the sign is stepped over, because read_int needs the sign for the value.
            // The loop after it looks for a second sign or a point, which makes the number
            // invalid.
            int power = read_int(e);
            if (*e == '+' || *e == '-')
                ++e;
            for (; *e; ++e) {
                if (*e == '+' || *e == '-' || *e == '.') {
                    ok = 0;
                    break;
                }
                if (*e < '0' || *e > '9')
                    break;
            }
            // The power of ten for a mantissa written as 0.ddd: "1.5E3" has power 3, two
            // significant digits and scale -1, so 4, since 1500 is 0.15 times ten to the fourth.
            // long leaves the comparison with the limits in one signed type.
            long magnitude = long(power) + significant + scale;
            if (ok && (magnitude < -37 || magnitude > 37))
                ok = 0;
        }
    }
    if (valid)
        *valid = ok;
    return value;
}

/* ---- formatting ------------------------------------------------------------------------------ */

/* printf-like formatting into a new text. The format and %s arguments are locale text; %T
   inserts a text, its width and precision counted in characters. Every argument is taken by
   its conversion's own type; %n writes nothing. */
KV_API TEXT_p_t TEXT_format_string(const char *format, ...)
{
    if (!format)
        return nullptr;
    va_list args;
    va_start(args, format);
    TEXT_p_t r = kv::boundary([&] {
        // The Formatter takes the arguments one after another from args and lives inside the
        // boundary, so its destructor can release an unfinished result when an error leaves run.
        Formatter f(args);
        return f.run(format);
    });
    va_end(args);
    return r;
}

} // extern "C"
