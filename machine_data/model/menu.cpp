/*
 * Console menus.
 *
 * Every screen of the generator is a numbered menu: a title, numbered items, optionally a
 * status column, and the prompt "ENTER SELECTION:". Answers are read line by line from standard
 * input; an answer is a decimal integer, and 0 or an empty answer selects the default (a
 * default outside the items marks none and gives 0, the caller then changes nothing). A screen
 * is cleared by a form feed. Standard output is flushed before every read, and the end of
 * standard input ends the session as TERMINATE would (never an endless re-asking).
 *
 * One reader serves every answer of the program (menus, prompts, name questions, the editors
 * that read lines themselves), and every read takes exactly one line: a line longer than the
 * reader's size is cut there, never inside a UTF-8 sequence, the rest of that line is read and
 * dropped, and one line on the screen says the answer was cut. So the rest of an answer never
 * answers the next question; callers that take a file name refuse a cut one. A numeric answer
 * (a selection, an integer, a real) is never cut to another number: an over-long one is refused
 * with a line that says so, and asked again.
 *
 * Interrupt, termination and hang-up requests take the same road. Once caught, a request is only
 * recorded (nothing is raised or thrown from the signal): by the error system's signal hook for
 * an interrupt or a termination request, by a handler of the console's own for a hang-up, which
 * the error system leaves alone. Either notes the signal and writes a byte into a pipe of its
 * own. The reader waits with poll() on standard input and that pipe whenever the input buffer of
 * stdin is empty, and looks at the note before every wait, so a request that arrives at any
 * moment ends the session at the prompt that waits or the next one, never in the middle of a
 * save. A request that the program was started with ignored (nohup, the background of a shell
 * without job control) stays ignored: the error system leaves an ignored interrupt or
 * termination request alone, and the console an ignored hang-up.
 *
 * Every prompt routine says what it asks while it reads (a menu or an editor screen with its
 * items and default, a value prompt with its question and the value it shows). A test may set an
 * answer source in place of standard input: each line the reader takes is then asked of the
 * source, told what is asked, and goes through the same cut and refusal rules as a typed line.
 */
#include "machine_data/model/menu.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <torvo/kvsignal.h>

namespace {

constexpr int kPiece = 50;
constexpr int kTitleLine = 70;
constexpr int kMultiPiece = 33;
constexpr int kCodeColumn = 24; /* the item column of the paged multi-column screen */

struct EndMessage {
    int signal;
    const char *text;
};

/* Why the session ends at a prompt, and what it says. */
constexpr EndMessage kEndMessages[] = {
    {0, "\n END OF INPUT - SESSION TERMINATED\n"},
    {SIGINT, "\n INTERRUPTED - SESSION TERMINATED\n"},
    {SIGTERM, "\n TERMINATION REQUESTED - SESSION TERMINATED\n"},
    {SIGHUP, "\n HANG-UP - SESSION TERMINATED\n"},
};

void default_end(int signal)
{
    std::fputs(console_end_message(signal), stdout);
    std::fflush(stdout);
    std::exit(signal == 0 ? 0 : 128 + signal);
}

struct ConsoleState {
    console_end_fn_t end = default_end;
    volatile sig_atomic_t stop_signal = 0; /* the request noted by the hook */
    int wake[2] = {-1, -1};                /* the hook writes into wake[1] */
    ERROR_signal_handler_fn_t previous_hook = nullptr;
    bool cut = false; /* the line last read was cut */
    ConsoleSource source;                      /* an answer source in place of stdin (tests) */
    const ConsoleQuestion *asking = nullptr;   /* what the prompt that reads asks */
    std::string pending;                       /* the source's line and its newline */
    size_t taken = 0;                          /* of pending */
    bool source_ended = false;                 /* the source has no more lines */
};
ConsoleState console;

/* Notes a stop request (the first one counts) and wakes the reader. Async-signal-safe. */
void note_request(int signal)
{
    if (console.stop_signal == 0)
        console.stop_signal = signal;
    const int saved = errno;
    const char byte = 0;
    if (console.wake[1] >= 0 && ::write(console.wake[1], &byte, 1) < 0) {
        /* A full pipe already wakes the reader. */
    }
    errno = saved;
}

/* The error system's signal hook while requests are caught: interrupt (2) and termination
   request (15), in the system's numbering which is Linux's for these two, are noted and
   consumed; every other signal goes on as before. Async-signal-safe. */
int note_stop_request(int number)
{
    if (number != SIGINT && number != SIGTERM)
        return console.previous_hook ? console.previous_hook(number) : 1;
    note_request(number);
    return 0;
}

/* The hang-up, which the error system does not catch: noted as the other requests are. */
void note_hang_up(int) { note_request(SIGHUP); }

/* Whether stdin's buffer holds bytes that a read takes without asking the system (glibc's
   FILE keeps the unread part of its buffer between these two pointers). */
bool stdin_buffered() { return stdin->_IO_read_ptr < stdin->_IO_read_end; }

/* Waits until standard input can be read without blocking; false when a stop request came
   first (or comes while waiting). */
bool wait_for_input()
{
    if (console.stop_signal != 0)
        return false;
    if (stdin_buffered() || console.wake[0] < 0)
        return true;
    pollfd fds[2] = {{fileno(stdin), POLLIN, 0}, {console.wake[0], POLLIN, 0}};
    for (;;) {
        const int r = ::poll(fds, 2, -1);
        if (console.stop_signal != 0)
            return false;
        if (r > 0 || errno != EINTR)
            return true; /* readable, at its end or failing: the read tells which */
    }
}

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

enum class Read { line, end, stopped };

/* The next byte of standard input: a byte, EOF at its end (or on a failure other than an
   interruption), or kStopped when a stop request came first. */
constexpr int kStopped = EOF - 1;
int next_byte()
{
    if (console.source) {
        if (console.taken < console.pending.size())
            return static_cast<unsigned char>(console.pending[console.taken++]);
        return EOF;
    }
    for (;;) {
        if (!wait_for_input())
            return kStopped;
        const int c = std::getc(stdin);
        if (c == EOF && std::ferror(stdin) && errno == EINTR) {
            std::clearerr(stdin);
            continue;
        }
        return c;
    }
}

bool is_continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

/* The length of the UTF-8 sequence a lead byte starts (1 for any other byte). */
int sequence_length(unsigned char b)
{
    if (b >= 0xf0 && b < 0xf8)
        return 4;
    if (b >= 0xe0)
        return b < 0xf0 ? 3 : 1;
    if (b >= 0xc0)
        return 2;
    return 1;
}

/* The cut point at k of bytes whose byte k (the first left out) is `next`: k, or the start of
   the UTF-8 sequence that the cut would split. */
int cut_point(const char *bytes, int k, unsigned char next)
{
    if (k <= 0 || !is_continuation(next))
        return k;
    int lead = k - 1;
    while (lead > 0 && k - lead < 4 && is_continuation(static_cast<unsigned char>(bytes[lead])))
        --lead;
    const int len = sequence_length(static_cast<unsigned char>(bytes[lead]));
    return len > 1 && k - lead < len ? lead : k;
}

/* Reads one line and keeps at most size - 1 characters of it, without its newline and a
   carriage return before it. The rest of a longer line is read and dropped; when it holds more
   than blanks (and a carriage return) the answer was cut: the cut is moved back to the start of
   a UTF-8 sequence it would split, one line says so, and console.cut is set. */
Read read_raw(char *buffer, int size)
{
    std::fflush(stdout);
    console.cut = false;
    if (size < 1)
        return Read::line;
    buffer[0] = '\0';
    if (console.source && console.taken >= console.pending.size()) {
        /* the source's next line: what is asked, then the answer and its newline */
        static const ConsoleQuestion plain_line;
        console.pending.clear();
        console.taken = 0;
        if (!console.source_ended &&
            console.source(console.asking ? *console.asking : plain_line, console.pending))
            console.pending += '\n';
        else
            console.source_ended = true;
    }
    const int keep = size - 1;
    int n = 0;
    bool ended = false; /* the newline (or the end of input) came within the kept part */
    while (n < keep) {
        const int c = next_byte();
        if (c == kStopped)
            return Read::stopped;
        if (c == EOF && n == 0)
            return Read::end;
        if (c == EOF || c == '\n') {
            ended = true;
            break;
        }
        buffer[n++] = static_cast<char>(c);
    }
    if (!ended) {
        int first = EOF; /* the first byte left out */
        bool lost = false;
        for (;;) {
            const int c = next_byte();
            if (c == kStopped)
                return Read::stopped;
            if (c == EOF || c == '\n')
                break;
            if (first == EOF)
                first = c;
            if (c != ' ' && c != '\r')
                lost = true;
        }
        ended = first == EOF;
        if (lost) {
            n = cut_point(buffer, n, static_cast<unsigned char>(first));
            console.cut = true;
        }
    }
    buffer[n] = '\0';
    if (ended && n > 0 && buffer[n - 1] == '\r')
        buffer[--n] = '\0';
    return Read::line;
}

/* Reads one line (read_raw); at the end of input or after a stop request the session ends
   through the end function, and the buffer is left empty. False when the line was cut: what the
   caller does with a cut line (take it or refuse it) is its own. */
bool read_or_end(char *buffer, int size)
{
    const Read r = read_raw(buffer, size);
    if (r == Read::line)
        return !console.cut;
    console.end(r == Read::stopped ? console.stop_signal : 0);
    if (size > 0)
        buffer[0] = '\0';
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
        int v = 0;
        if (!console_read_number_line(answer, sizeof answer) || !console_number(answer, &v) ||
            v < 0 || v > n)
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
    static const ConsoleQuestion q = ConsoleQuestion::of(ConsoleQuestion::Kind::carriage_return);
    const ConsoleAsking asking(q);
    for (;;) {
        std::fputs("(press carriage return to continue)", stdout);
        char answer[132];
        int v = 0;
        if (console_read_number_line(answer, sizeof answer) && console_number(answer, &v) &&
            v == 0)
            return;
    }
}

} // namespace

ConsoleAsking::ConsoleAsking(const ConsoleQuestion &q) : previous_(console.asking)
{
    console.asking = &q;
}

ConsoleAsking::~ConsoleAsking() { console.asking = previous_; }

ConsoleSource console_set_answer_source(ConsoleSource source)
{
    ConsoleSource previous = std::move(console.source);
    console.source = std::move(source);
    console.pending.clear();
    console.taken = 0;
    console.source_ended = false;
    return previous;
}

console_end_fn_t console_set_end_of_input(console_end_fn_t handler)
{
    const console_end_fn_t previous = console.end;
    console.end = handler ? handler : default_end;
    return previous;
}

const char *console_end_message(int signal)
{
    for (const EndMessage &m : kEndMessages)
        if (m.signal == signal)
            return m.text;
    return kEndMessages[0].text;
}

void console_catch_stop_signals()
{
    if (console.wake[0] >= 0)
        return;
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        console.wake[0] = wake[0];
        console.wake[1] = wake[1];
    }
    console.previous_hook = ERROR_ask_signal_handler();
    ERROR_set_signal_handler(note_stop_request);
    /* Started with the hang-up ignored (nohup), the session is not ended by it. */
    struct sigaction inherited {};
    const bool hang_up_ignored = ::sigaction(SIGHUP, nullptr, &inherited) == 0 &&
                                 !(inherited.sa_flags & SA_SIGINFO) &&
                                 inherited.sa_handler == SIG_IGN;
    if (!hang_up_ignored) {
        struct sigaction hang_up {};
        hang_up.sa_handler = note_hang_up;
        sigemptyset(&hang_up.sa_mask);
        ::sigaction(SIGHUP, &hang_up, nullptr);
    }
}

std::string console_printable(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f) {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xf];
        }
    }
    return out;
}

std::string console_printable_field(std::string_view bytes, int most)
{
    std::string_view kept = bytes.substr(0, static_cast<size_t>(console_cut_length(bytes, most)));
    while (!kept.empty() && kept.back() == ' ')
        kept.remove_suffix(1);
    return console_printable(kept);
}

int console_stop_signal() { return console.stop_signal; }

void console_end_if_stopped()
{
    if (console.stop_signal != 0)
        console.end(console.stop_signal);
}

int console_read_line_raw(char *buffer, int size)
{
    return console_read_answer_raw(buffer, size, size);
}

int console_read_answer_raw(char *buffer, int size, int field)
{
    if (!read_or_end(buffer, size)) {
        /* the line says what the answer keeps: the cut line, or as much of it as its field
           holds */
        const std::string_view line(buffer);
        const int kept = field < 0 || static_cast<size_t>(field) >= line.size()
                             ? static_cast<int>(line.size())
                             : console_cut_length(line, field);
        std::printf("ANSWER TOO LONG: CUT TO %d CHARACTERS\n", kept);
    }
    return size > 0 ? static_cast<int>(std::strlen(buffer)) : 0;
}

int console_read_answer(char *buffer, int size, int field)
{
    int n = console_read_answer_raw(buffer, size, field);
    while (n > 0 && buffer[n - 1] == ' ')
        buffer[--n] = '\0';
    return n;
}

bool console_read_number_line(char *buffer, int size)
{
    if (read_or_end(buffer, size)) {
        int n = size > 0 ? static_cast<int>(std::strlen(buffer)) : 0;
        while (n > 0 && buffer[n - 1] == ' ')
            buffer[--n] = '\0';
        return true;
    }
    std::printf("ANSWER TOO LONG: ENTER AT MOST %d CHARACTERS\n", size - 1);
    buffer[0] = '\0';
    return false;
}

bool console_answer_cut() { return console.cut; }

bool console_name_refused()
{
    if (!console.cut)
        return false;
    std::fputs("**FILE NAME TOO LONG, CANNOT BE USED**\n", stdout);
    return true;
}

int console_cut_length(std::string_view text, int most)
{
    if (most < 0)
        return 0;
    if (text.size() <= static_cast<size_t>(most))
        return static_cast<int>(text.size());
    return cut_point(text.data(), most, static_cast<unsigned char>(text[static_cast<size_t>(most)]));
}

int console_read_line(char *buffer, int size)
{
    return console_read_answer(buffer, size, size);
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
    /* an editor screen shown as a plain menu says so (a screen question without its table) */
    const bool screen = console.asking && console.asking->kind == ConsoleQuestion::Kind::screen &&
                        !console.asking->table;
    const ConsoleQuestion q = ConsoleQuestion::selection(
        screen ? ConsoleQuestion::Kind::screen : ConsoleQuestion::Kind::menu, *n, *def, table, w);
    const ConsoleAsking asking(q);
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
    ConsoleQuestion q = ConsoleQuestion::selection(ConsoleQuestion::Kind::screen, *n, *def, table, w);
    q.status = status;
    q.status_width = sw;
    const ConsoleAsking asking(q);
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
    const ConsoleQuestion q = ConsoleQuestion::selection(ConsoleQuestion::Kind::screen, *n, *def, table, w);
    const ConsoleAsking asking(q);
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
        const ConsoleQuestion q = ConsoleQuestion::selection(ConsoleQuestion::Kind::screen, *n, 0, table, w);
        const ConsoleAsking asking(q);
        for (;;) {
            std::fputs("ENTER SELECTION:\n", stdout);
            char answer[132];
            int v = 0;
            if (console_read_number_line(answer, sizeof answer) && console_number(answer, &v) &&
                v >= 1 && v <= *n) {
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
            /* The first 24 characters of the item; an item that goes on beyond them (a code
               text shown escaped) is shown whole. */
            const int shown = std::max(w < kCodeColumn ? w : kCodeColumn, significant(item, w));
            std::string first(item, static_cast<size_t>(shown));
            first.resize(std::max(first.size(), static_cast<size_t>(kCodeColumn)), ' ');
            const size_t row = static_cast<size_t>(i - 1);
            std::printf("%2d. %.*s %.*s %.*s %.*s %.*s\n", i, static_cast<int>(first.size()),
                        first.c_str(), *w1,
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
    const ConsoleQuestion q = ConsoleQuestion::selection(ConsoleQuestion::Kind::screen, count, def, table, w);
    const ConsoleAsking asking(q);
    *selection = select_item(count, def);
}

} // extern "C"
