/*
 * Fixed-length text and number conversions: the small library of blank-padded texts that every
 * part of zarv uses.
 *
 * A fixed text is exactly `width` characters, padded on the right with blanks; comparisons pad
 * the shorter side with blanks. Everything works in place (strip_ and strspc_ compact from left to
 * right, so the write position never passes the read position) or in small local buffers, and no
 * routine writes outside the width it was given.
 *
 * Numbers. xintc_ writes the digits of the magnitude from the right end of the field and moves
 * them to the left end with strip_. xrealc_ follows a fixed digit loop of double operations (see
 * its comment); its output, including the noise digits that the loop gives when more decimals are
 * asked for than a double holds, is part of the saved data and must stay bit for bit the same.
 * Where the field is too narrow for the result, both fill the field with '*' instead of writing
 * past it.
 *
 * The clock of dtetme_ sits behind one function pointer (st.clock) so that it can be replaced.
 */
#include "machine_data/model/xconv.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "machine_data/model/mdnum.h"

namespace {

void local_clock(int32_t *hour, int32_t *minute, int32_t *second, int32_t *month, int32_t *day,
                 int32_t *year)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    *hour = tm.tm_hour;
    *minute = tm.tm_min;
    *second = tm.tm_sec;
    *month = tm.tm_mon + 1;
    *day = tm.tm_mday;
    *year = tm.tm_year + 1900;
}

struct XconvState {
    xconv_clock_fn clock;
};
XconvState st{local_clock};

inline int width_of(long long w) { return w < 0 ? 0 : static_cast<int>(w); }

void fill(char *text, int width, char c)
{
    if (width > 0)
        std::memset(text, c, static_cast<size_t>(width));
}

// Copies len characters of src into dst of the given width, blank-padded.
void put(char *dst, int width, const char *src, size_t len)
{
    size_t k = len < static_cast<size_t>(width) ? len : static_cast<size_t>(width);
    if (k)
        std::memmove(dst, src, k);
    if (static_cast<size_t>(width) > k)
        std::memset(dst + k, ' ', width - k);
}

} // namespace

extern "C" {

void POST_s_copy(char *dst, const char *src, int dst_width, int src_width)
{
    put(dst, width_of(dst_width), src, static_cast<size_t>(width_of(src_width)));
}

int POST_s_cmp(const char *a, const char *b, int a_width, int b_width)
{
    int wa = width_of(a_width), wb = width_of(b_width);
    int n = wa > wb ? wa : wb;
    for (int i = 0; i < n; ++i) {
        int ca = i < wa ? static_cast<unsigned char>(a[i]) : ' ';
        int cb = i < wb ? static_cast<unsigned char>(b[i]) : ' ';
        if (ca != cb)
            return ca - cb;
    }
    return 0;
}

void POST_s_cat(char *dst, const char *const *srcs, const int *src_widths, int count,
                int dst_width)
{
    int w = width_of(dst_width);
    int at = 0;
    for (int k = 0; k < count && at < w; ++k) {
        int len = width_of(src_widths[k]);
        if (len > w - at)
            len = w - at;
        if (len > 0)
            std::memmove(dst + at, srcs[k], static_cast<size_t>(len));
        at += len;
    }
    if (w > at)
        std::memset(dst + at, ' ', static_cast<size_t>(w - at));
}

int POST_i_len(const char *, int width) { return width; }

int POST_i_indx(const char *a, const char *b, int a_width, int b_width)
{
    int wa = width_of(a_width), wb = width_of(b_width);
    if (wb > wa)
        return 0;
    for (int i = 0; i + wb <= wa; ++i)
        if (wb == 0 || std::memcmp(a + i, b, static_cast<size_t>(wb)) == 0)
            return i + 1;
    return 0;
}

void strip_(char *text, int32_t *n, md_ftnlen width)
{
    int w = width_of(width);
    int lim = *n < 0 ? 0 : (*n > w ? w : *n);
    int kept = 0;
    for (int i = 0; i < lim; ++i) {
        char c = text[i];
        if (c == '\0')
            break;
        if (c != ' ')
            text[kept++] = c;
    }
    if (kept < w) {
        text[kept] = '\0';
        fill(text + kept + 1, w - kept - 1, ' ');
    }
    *n = kept;
}

void strspc_(char *text, int32_t *n, const int32_t *m, md_ftnlen width)
{
    int w = width_of(width);
    int len = *n < 0 ? 0 : (*n > w ? w : *n);
    int maxrun = *m < 0 ? 0 : *m;
    int from = 0;
    while (from < len && text[from] == ' ')
        ++from;
    if (from == len && len > 0)
        from = len - 1;
    int out = 0, run = 0;
    for (int i = from; i < len; ++i) {
        char c = text[i];
        if (c == ' ') {
            if (run >= maxrun)
                continue;
            ++run;
        } else {
            run = 0;
        }
        text[out++] = c;
    }
    fill(text + out, w - out, ' ');
    *n = out < 1 ? 1 : out;
}

void xintc_(const int32_t *value, char *text, md_ftnlen width)
{
    int w = width_of(width);
    fill(text, w, ' ');
    long long v = *value;
    unsigned long long mag = v < 0 ? static_cast<unsigned long long>(-v) : v;
    char buf[24];
    int p = sizeof buf;
    do {
        buf[--p] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    } while (mag);
    if (v < 0)
        buf[--p] = '-';
    int len = static_cast<int>(sizeof buf) - p;
    if (len > w) {
        fill(text, w, '*');
        return;
    }
    // Written right-aligned, then moved to the left end by strip_; the NUL it leaves is blanked.
    std::memcpy(text + w - len, buf + p, static_cast<size_t>(len));
    int32_t n = w;
    strip_(text, &n, w);
    fill(text + n, w - n, ' ');
}

/*
 * Real to text, with d decimals:
 *   a = |v| + 0.5 * 10^-d;  k = 0;  repeat { k += 1; u = a - 0.1a + 0.1; a = 0.1a } while u >= 1;
 *   '-' for a negative value;  a = 10a;  m = k + d - 1 digits;  '0' first for an exact 0;
 *   while m > 0 { '.' when m = d;  a = 10a;  digit = integer part of a;  a -= digit;  m -= 1 }.
 * No leading zero for magnitudes below 1 (".250"), no point when d = 0.
 */
void xrealc_(const double *value, const int32_t *d_arg, char *text, md_ftnlen width)
{
    int w = width_of(width);
    fill(text, w, ' ');
    double v = *value;
    if (!std::isfinite(v)) {
        fill(text, w, '*');
        return;
    }
    long long d = *d_arg < 0 ? 0 : *d_arg;
    bool negative = v < 0.0;
    double a = std::fabs(v) + 0.5 * md::pow_di(10.0, -d);
    long long k = 0;
    double u;
    do {
        ++k;
        u = a - 0.1 * a + 0.1;
        a = 0.1 * a;
    } while (u >= 1.0);
    int p = 0;
    auto emit = [&](char c) {
        if (p >= w)
            return false;
        text[p++] = c;
        return true;
    };
    bool ok = true;
    if (negative)
        ok = emit('-');
    a = 10.0 * a;
    long long m = k + d - 1;
    if (ok && v == 0.0)
        ok = emit('0');
    while (ok && m > 0) {
        if (m == d && !(ok = emit('.')))
            break;
        a = 10.0 * a;
        double ip = std::trunc(a);
        int digit = ip < 0.0 ? 0 : (ip > 9.0 ? 9 : static_cast<int>(ip));
        a = a - ip;
        ok = emit(static_cast<char>('0' + digit));
        --m;
    }
    if (!ok)
        fill(text, w, '*');
}

void xlchr_(const int32_t *code, char *text, md_ftnlen width)
{
    int w = width_of(width);
    fill(text, w, ' ');
    if (w > 0 && *code >= 0 && *code <= 255)
        text[0] = static_cast<char>(*code);
}

void xlichr_(const char *text, int32_t *code, md_ftnlen width)
{
    *code = width > 0 ? static_cast<unsigned char>(text[0]) : 0;
}

void xintl_(const int32_t *answer, int32_t *logical)
{
    if (*answer == 1)
        *logical = 1;
    else if (*answer == 2)
        *logical = 0;
}

void xlint_(const int32_t *logical, int32_t *answer)
{
    if (*logical == 1)
        *answer = 1;
    else if (*logical == 0)
        *answer = 2;
}

void dtetme_(char *date, char *time, md_ftnlen date_width, md_ftnlen time_width)
{
    static constexpr const char *kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    int32_t hour = 0, minute = 0, second = 0, month = 0, day = 0, year = 0;
    st.clock(&hour, &minute, &second, &month, &day, &year);
    const char *mon = month >= 1 && month <= 12 ? kMonths[month - 1] : "???";
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%02d %s %02d", static_cast<int>(day), mon,
                          static_cast<int>(((year % 100) + 100) % 100));
    put(date, width_of(date_width), buf, n < 0 ? 0 : static_cast<size_t>(n));
    n = std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(hour),
                      static_cast<int>(minute));
    put(time, width_of(time_width), buf, n < 0 ? 0 : static_cast<size_t>(n));
}

xconv_clock_fn xconv_set_clock(xconv_clock_fn fn)
{
    xconv_clock_fn old = st.clock;
    st.clock = fn ? fn : local_clock;
    return old;
}

} // extern "C"

namespace md {

int count_nonblank(std::string_view text)
{
    int n = 0;
    for (char c : text) {
        if (c == '\0')
            break;
        if (c != ' ')
            ++n;
    }
    return n;
}

} // namespace md
