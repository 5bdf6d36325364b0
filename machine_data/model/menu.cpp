/*
 * Console menus.
 *
 * Every screen of the generator is a numbered menu: a title, numbered items, optionally a
 * status column, and the prompt "ENTER SELECTION:". Answers are read line by line from standard
 * input; an answer is a decimal integer, and 0 or an empty answer selects the default (a
 * default outside the items marks none and gives 0, the caller then changes nothing). A screen
 * is cleared by a form feed. Standard output is flushed before every read, and the end of
 * standard input ends the session as TERMINATE would (never an endless re-asking).
 */
#include "machine_data/model/menu.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kPiece = 50;
constexpr int kTitleLine = 70;
constexpr int kMultiPiece = 33;

void default_end_of_input()
{
    std::fputs("\n END OF INPUT - SESSION TERMINATED\n", stdout);
    std::fflush(stdout);
    std::exit(0);
}

struct ConsoleState {
    console_end_fn_t end_of_input = default_end_of_input;
};
ConsoleState console;

bool is_blank(char c) { return c == ' ' || c == '\0'; }

bool all_blank(const char *text, int n)
{
    for (int i = 0; i < n; ++i)
        if (!is_blank(text[i]))
            return false;
    return true;
}

/* Number of characters up to the last non-blank one. */
int significant(const char *text, int n)
{
    while (n > 0 && is_blank(text[n - 1]))
        --n;
    return n;
}

/* Reads one raw line; false at end of input. */
bool read_raw(char *buffer, int size)
{
    std::fflush(stdout);
    buffer[0] = '\0';
    if (size < 2)
        return true;
    if (!std::fgets(buffer, size, stdin))
        return false;
    size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') {
        buffer[--n] = '\0';
        if (n > 0 && buffer[n - 1] == '\r')
            buffer[--n] = '\0';
    }
    return true;
}

/* Prints an item of width w as a numbered 50-character line and its further pieces. */
void print_item_pieces(const char *item, int w, int piece, const char *numbered_format, int number,
                       const char *tail_format = nullptr, const char *tail = nullptr,
                       int tail_width = 0)
{
    int first = w < piece ? w : piece;
    if (tail_format)
        std::printf(numbered_format, number, first, item, tail_width, tail);
    else
        std::printf(numbered_format, number, first, item);
    for (int start = piece; start < w; start += piece) {
        int len = w - start < piece ? w - start : piece;
        if (!all_blank(item + start, len))
            std::printf("     %.*s\n", len, item + start);
    }
}

/* The selection dialogue: asks until 0 <= v <= n; 0 gives the default when it names an item
   (1..n), else 0. A default outside 1..n (a value from a file, say) thus marks no item and an
   empty answer leaves the caller's choice open: the caller changes nothing for 0. */
int select_item(int n, int def)
{
    for (;;) {
        std::fputs("ENTER SELECTION:\n", stdout);
        char answer[132];
        console_read_line(answer, sizeof answer);
        int v = 0;
        if (!console_number(answer, &v) || v < 0 || v > n)
            continue;
        if (v != 0)
            return v;
        return def >= 1 && def <= n ? def : 0;
    }
}

/* A 50-character field of an item (blank-padded when the item is narrower). */
std::string field50(const char *item, int w)
{
    std::string f(item, static_cast<size_t>(w < kPiece ? w : kPiece));
    f.resize(kPiece, ' ');
    return f;
}

void wait_for_return()
{
    for (;;) {
        std::fputs("(press carriage return to continue)", stdout);
        char answer[132];
        console_read_line(answer, sizeof answer);
        int v = 0;
        if (console_number(answer, &v) && v == 0)
            return;
    }
}

} // namespace

void console_set_end_of_input(console_end_fn_t handler)
{
    console.end_of_input = handler ? handler : default_end_of_input;
}

int console_read_line_raw(char *buffer, int size)
{
    if (!read_raw(buffer, size)) {
        console.end_of_input();
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<int>(std::strlen(buffer));
}

int console_read_line(char *buffer, int size)
{
    int n = console_read_line_raw(buffer, size);
    while (n > 0 && buffer[n - 1] == ' ')
        buffer[--n] = '\0';
    return n;
}

bool console_number(const char *answer, int *value)
{
    const char *p = answer;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long v = 0;
    bool any = false;
    while (*p >= '0' && *p <= '9') {
        any = true;
        v = v * 10 + (*p++ - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (!any) {
        *value = 0;
        return true;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    *value = static_cast<int>(v);
    return true;
}

bool console_real(const char *answer, double *value)
{
    const char *p = answer;
    while (*p == ' ' || *p == '\t' || *p == '\r')
        ++p;
    const char *start = p;
    if (*p == '+')
        start = ++p;
    else if (*p == '-')
        ++p;
    /* digits with an optional point: at least one digit */
    const char *q = p;
    while (*q >= '0' && *q <= '9')
        ++q;
    bool digits = q > p;
    if (*q == '.') {
        ++q;
        while (*q >= '0' && *q <= '9') {
            ++q;
            digits = true;
        }
    }
    if (!digits) {
        *value = 0.0;
        return true;
    }
    const char *end = start + std::strlen(start);
    double v = 0.0;
    auto r = std::from_chars(start, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        return false;
    if (r.ec != std::errc() || !std::isfinite(v)) {
        *value = 0.0;
        return true;
    }
    *value = v;
    return true;
}

extern "C" {

void esclr_(const int *clear)
{
    if (*clear == 1)
        std::fputc('\f', stdout);
}

void eshedr_(const char *title, const int *width)
{
    int last = significant(title, *width);
    if (last == 0)
        return;
    if (last <= kTitleLine) {
        std::printf("\n%.*s\n\n", last, title);
        return;
    }
    std::fputs("\n", stdout);
    for (int start = 0; start < last; start += kTitleLine) {
        int len = last - start < kTitleLine ? last - start : kTitleLine;
        std::printf("%.*s\n", len, title + start);
    }
    std::fputs("\n", stdout);
}

void es_(const int *n, const char *table, const int *def, const int *clear, int *selection,
         const int *width)
{
    const int w = *width;
    esclr_(clear);
    eshedr_(table, width);
    for (int i = 1; i <= *n; ++i) {
        const char *item = table + static_cast<size_t>(i) * static_cast<size_t>(w);
        const char *format = i == *def ? "%3d.>%.*s\n" : "%3d. %.*s\n";
        if (w < kPiece)
            std::printf(format, i, w, item);
        else
            print_item_pieces(item, w, kPiece, format, i);
    }
    std::fputs("\n", stdout);
    *selection = select_item(*n, *def);
}

void esdc_(const int *n, const char *table, const char *status, const int *def, const int *clear,
           int *selection, const int *width, const int *status_width)
{
    const int w = *width;
    const int sw = *status_width;
    esclr_(clear);
    eshedr_(table, width);
    std::printf("%69s\n\n", "CURRENT STATUS");
    for (int i = 1; i <= *n; ++i) {
        const char *item = table + static_cast<size_t>(i) * static_cast<size_t>(w);
        std::string f = field50(item, w);
        const bool marked = i == *def;
        if (i == *n) {
            std::printf(marked ? " %3d.>%.*s\n" : " %3d. %.*s\n", i, kPiece, f.c_str());
        } else {
            const char *st = status + static_cast<size_t>(i - 1) * static_cast<size_t>(sw);
            std::printf(marked ? " %3d.>%.*s %.*s\n" : " %3d. %.*s %.*s\n", i, kPiece, f.c_str(),
                        sw, st);
        }
        for (int start = kPiece; start < w; start += kPiece) {
            int len = w - start < kPiece ? w - start : kPiece;
            if (!all_blank(item + start, len))
                std::printf("     %.*s\n", len, item + start);
        }
    }
    std::fputs("\n", stdout);
    *selection = select_item(*n, *def);
}

void esdi_(const int *n, const char *table, const int *status, const int *def, const int *clear,
           int *selection, const int *width)
{
    const int w = *width;
    esclr_(clear);
    eshedr_(table, width);
    std::printf("%69s\n", "CURRENT STATUS");
    for (int i = 1; i <= *n; ++i) {
        const char *item = table + static_cast<size_t>(i) * static_cast<size_t>(w);
        std::string f = field50(item, w);
        const bool marked = i == *def;
        if (i == *n)
            std::printf(marked ? "%3d.>%.*s\n" : "%3d. %.*s\n", i, kPiece, f.c_str());
        else
            std::printf(marked ? "%3d.>%.*s %d\n" : "%3d. %.*s %d\n", i, kPiece, f.c_str(),
                        status[i - 1]);
        for (int start = kPiece; start < w; start += kPiece) {
            int len = w - start < kPiece ? w - start : kPiece;
            if (!all_blank(item + start, len))
                std::printf("     %.*s\n", len, item + start);
        }
    }
    std::fputs("\n", stdout);
    *selection = select_item(*n, *def);
}

void esmdc_(const int *n, const char *table, const char *c1, const char *c2, const char *c3,
            const char *c4, const int *mode, const int *clear, int *selection, const int *width,
            const int *w1, const int *w2, const int *w3, const int *w4)
{
    const int w = *width;
    esclr_(clear);
    eshedr_(table, width);
    std::printf("%55sCURRENT STATUS\n\n", "");
    for (int i = 1; i <= *n; ++i) {
        const char *item = table + static_cast<size_t>(i) * static_cast<size_t>(w);
        const char *r1 = c1 + static_cast<size_t>(i - 1) * static_cast<size_t>(*w1);
        const char *r2 = c2 + static_cast<size_t>(i - 1) * static_cast<size_t>(*w2);
        const char *r3 = c3 + static_cast<size_t>(i - 1) * static_cast<size_t>(*w3);
        const char *r4 = c4 + static_cast<size_t>(i - 1) * static_cast<size_t>(*w4);
        const bool bare = *mode == 1 && i == *n;
        if (w < kMultiPiece) {
            std::string f = field50(item, w);
            if (bare)
                std::printf("%d. %s\n", i, f.c_str());
            else
                std::printf("%d. %s %.*s %.*s %.*s %.*s\n", i, f.c_str(), *w1, r1, *w2, r2, *w3,
                            r3, *w4, r4);
            continue;
        }
        if (bare)
            std::printf("%d. %.*s\n", i, kMultiPiece, item);
        else
            std::printf("%d. %.*s %.*s %.*s %.*s %.*s\n", i, kMultiPiece, item, *w1, r1, *w2, r2,
                        *w3, r3, *w4, r4);
        for (int start = kMultiPiece; start < w; start += kMultiPiece) {
            int len = w - start < kMultiPiece ? w - start : kMultiPiece;
            if (!all_blank(item + start, len))
                std::printf("     %.*s\n", len, item + start);
        }
    }
    std::fputs("\n", stdout);
    if (*mode == 1) {
        for (;;) {
            std::fputs("ENTER SELECTION:\n", stdout);
            char answer[132];
            console_read_line(answer, sizeof answer);
            int v = 0;
            if (console_number(answer, &v) && v >= 1 && v <= *n) {
                *selection = v;
                return;
            }
        }
    }
    wait_for_return();
    *selection = 0;
}

void esmdc1_(const int *n, const char *table, const char *c1, const char *c2, const char *c3,
             const char *c4, const int *mode, const int *clear, int *selection, const int *width,
             const int *w1, const int *w2, const int *w3, const int *w4)
{
    const int w = *width;
    const int m = *mode;
    const int count = *n;
    int def = 0;
    esclr_(clear);
    eshedr_(table, width);
    std::fputs("\n", stdout);
    for (int i = 1; i <= count; ++i) {
        const char *item = table + static_cast<size_t>(i) * static_cast<size_t>(w);
        if (i == count && m != 0) {
            std::string first(item, static_cast<size_t>(w < 24 ? w : 24));
            std::printf("%2d. %.24s\n", i, first.c_str());
        } else if (i == count - 1 && m == 2) {
            std::printf("%2d. PREVIOUS MENU\n", i);
        } else if (i == count - 1 && m == 4) {
            std::printf("%2d.>PREVIOUS MENU\n", i);
            def = i;
        } else if (i == count - 2 && m == 2) {
            std::printf("%2d.>NEXT MENU\n", i);
            def = i;
        } else if (i == count - 1 && m == 3) {
            std::printf("%2d.>NEXT MENU\n", i);
            def = i;
        } else {
            std::string first(item, static_cast<size_t>(w < 24 ? w : 24));
            first.resize(24, ' ');
            const size_t row = static_cast<size_t>(i - 1);
            std::printf("%2d. %.24s %.*s %.*s %.*s %.*s\n", i, first.c_str(), *w1,
                        c1 + row * static_cast<size_t>(*w1), *w2,
                        c2 + row * static_cast<size_t>(*w2), *w3,
                        c3 + row * static_cast<size_t>(*w3), *w4,
                        c4 + row * static_cast<size_t>(*w4));
        }
    }
    std::fputs("\n", stdout);
    if (m == 0) {
        wait_for_return();
        *selection = 0;
        return;
    }
    *selection = select_item(count, def);
}

} // extern "C"
