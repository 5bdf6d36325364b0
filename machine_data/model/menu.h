/*
 * The console kit of the generator: the line reader, the screen clear, the title printer and
 * the menu routines from which every screen is built, and the value prompts.
 *
 * Menu tables are arrays of fixed-width, blank-padded texts of one width w: element 0 is the
 * title, elements 1..n the items. Every routine takes its numbers by reference and writes the
 * selection into the caller's integer.
 */
#ifndef MACHINE_DATA_MODEL_MENU_H
#define MACHINE_DATA_MODEL_MENU_H

#include <functional>
#include <string>
#include <string_view>

/* What happens when a prompt cannot be answered: standard input ended (signal 0) or an
   interrupt, termination or hang-up request arrived (its signal number, SIGINT, SIGTERM or
   SIGHUP). The session ends as TERMINATE would; the default prints the message below and exits
   with status 0 at the end of input, 128 + the signal after a request. Setting a handler (null:
   the default) returns the one it replaces, so that a caller can put it back. */
using console_end_fn_t = void (*)(int signal);
console_end_fn_t console_set_end_of_input(console_end_fn_t handler);
/* The message that ends the session for that reason (its own leading and trailing newline). */
const char *console_end_message(int signal);

/* Catches interrupt, termination and hang-up requests for the rest of the run: a request never
   interrupts the work under way (it is only recorded, and the reader woken); the prompt that is
   waiting, or the next one, ends the session through the end function instead of reading. A
   request ignored when this runs (the program was started with it ignored) stays ignored. */
void console_catch_stop_signals();
/* The request that arrived (SIGINT, SIGTERM or SIGHUP), or 0. */
int console_stop_signal();
/* Ends the session through the end function when a request has arrived; else returns. For
   the places between prompts where the session must not go on (before a batch save, at the
   end of the run). */
void console_end_if_stopped();

/* What a prompt asks, as an answer source sees it. Every prompt routine of the console kit says
   what it asks (ConsoleAsking) while it reads; a read outside them is a plain line. */
struct ConsoleQuestion {
    enum class Kind {
        line,            /* a line read by an editor itself */
        menu,            /* a numbered menu (es_), valid_ included */
        screen,          /* an editor screen with its current status (esdc_, esdi_, esmdc_, ...) */
        carriage_return, /* "press carriage return to continue" */
        integer,         /* a number prompt (evdi_, evidc_) */
        real,            /* a real prompt (evdr_, evrdc_) */
        text,            /* a text prompt that refuses a blank answer (evdc_) */
        text_or_blank,   /* a text prompt that takes a blank answer (evdcb_) */
    };
    Kind kind = Kind::line;
    int items = 0;                /* menu, screen: the number of items */
    int dflt = 0;                 /* menu, screen: the item an empty answer takes (0: none) */
    const char *table = nullptr;  /* menu, screen: the title and the items, width characters each */
    int width = 0;
    const char *status = nullptr; /* a screen's current status: the values of items 1..n - 1, */
    int status_width = 0;         /* status_width characters each (none: null) */
    std::string_view question;    /* a value prompt: its question */
    std::string_view shown;       /* a value prompt: the current value as it shows it */

    /* A question of that kind alone (a line, a carriage return, a screen shown as a menu). */
    static ConsoleQuestion of(Kind kind)
    {
        ConsoleQuestion q;
        q.kind = kind;
        return q;
    }
    /* A menu or a screen of n items in table (its title first), with its default (one outside
       1..n marks none). */
    static ConsoleQuestion selection(Kind kind, int n, int def, const char *table, int width)
    {
        ConsoleQuestion q = of(kind);
        q.items = n;
        q.dflt = def >= 1 && def <= n ? def : 0;
        q.table = table;
        q.width = width;
        return q;
    }
    /* A value prompt: its question and the current value as it shows it. */
    static ConsoleQuestion prompt(Kind kind, std::string_view question, std::string_view shown)
    {
        ConsoleQuestion q = of(kind);
        q.question = question;
        q.shown = shown;
        return q;
    }
};
/* For its lifetime, the reads are answers to the question (the previous one is put back after). */
class ConsoleAsking {
public:
    explicit ConsoleAsking(const ConsoleQuestion &q);
    ~ConsoleAsking();
    ConsoleAsking(const ConsoleAsking &) = delete;
    ConsoleAsking &operator=(const ConsoleAsking &) = delete;

private:
    const ConsoleQuestion *previous_;
};
/* For tests: an answer source. While one is set, every read takes its line from the source in
   place of standard input (through the same cut and refusal rules); the source is told what is
   asked, fills the line (without its newline) and returns true, or returns false for the end of
   the input. It is a callable with whatever state it carries. Empty: standard input. Returns the
   source it replaces. */
using ConsoleSource = std::function<bool(const ConsoleQuestion &q, std::string &line)>;
ConsoleSource console_set_answer_source(ConsoleSource source);

/* One line of standard input, without its newline (a carriage return before it is dropped) and
   trailing blanks; returns its length. Every read takes one whole line: a line longer than
   size - 1 characters is cut there (never inside a UTF-8 sequence), the rest of that line is
   read and dropped, and the line "ANSWER TOO LONG: CUT TO n CHARACTERS" says so (a rest of
   blanks only is dropped without a word: nothing of the answer is lost). */
int console_read_line(char *buffer, int size);
/* The same, keeping trailing blanks. */
int console_read_line_raw(char *buffer, int size);
/* console_read_line and console_read_line_raw for a text answer that a field of `field` bytes
   then keeps (its first `field` bytes, cut as console_cut_length cuts): the line read is the
   same, and when it was cut, the line that says so names what the field keeps of it, never more
   than is kept. A field of at least size - 1 bytes keeps the whole cut line. */
int console_read_answer(char *buffer, int size, int field);
int console_read_answer_raw(char *buffer, int size, int field);
/* One line read for a numeric answer (a selection, an integer, a real), without its trailing
   blanks. A line longer than size - 1 characters is never cut to a shorter number: it is read
   whole and dropped, "ANSWER TOO LONG: ENTER AT MOST n CHARACTERS" (n = size - 1) says so, the
   buffer is left empty and false is returned (the caller asks again). */
bool console_read_number_line(char *buffer, int size);
/* Whether the line last read was cut. */
bool console_answer_cut();
/* For a file name just read: when its line was cut, prints "**FILE NAME TOO LONG, CANNOT BE
   USED**" and returns true (the caller asks again); a cut name never names a file. */
bool console_name_refused();
/* How many of the first `most` bytes of a text may be kept when it is cut there: `most`, less
   the bytes of a UTF-8 sequence the cut would split (that sequence is left out whole); the
   whole text when it is not longer. Bytes that are not UTF-8 count one by one. */
int console_cut_length(std::string_view text, int most);
/* The number of an answer: leading white space, an optional sign, the digits up to the first
   other character; no digits give 0. False when the number is outside the integer range. */
bool console_number(const char *answer, int *value);
/* A decimal real of an answer, independent of the locale; no digits give 0.0. False when the
   value is outside the range of a real. */
bool console_real(const char *answer, double *value);
/* The decimals with which a number prompt shows a real: the fewest, at least `decimals` (a
   negative count is 0), with which the value written with that many decimals ("%.*f") reads back
   (console_real) as the value itself, so that typing what is shown keeps it. A value that needs
   no more decimals than asked for gets `decimals`; one that is not finite gets `decimals`. */
int console_real_decimals(double value, int decimals);
/* The value written with that many decimals, as "%.*f" writes it (decimals held to 0..400). */
std::string console_real_text(double value, int decimals);

/* Bytes from a file as they may be shown on the terminal: every byte outside printable ASCII
   (control characters, DEL and bytes of 128 or more) becomes \xNN with two lower-case hex
   digits, so no byte of an outside file ever reaches the terminal raw. */
std::string console_printable(std::string_view bytes);
/* A fixed text as a screen shows it: its first `most` bytes, cut between whole characters as
   console_cut_length cuts (a UTF-8 sequence the cut would split is left out whole), less
   trailing blanks, in the printable form above. What is kept is shown whole: the escaped form
   may be wider than `most` columns, and a screen that shows it makes room for it rather than
   cut it. Not padded. */
std::string console_printable_field(std::string_view bytes, int most);

extern "C" {
void esclr_(const int *clear);
void eshedr_(const char *title, const int *width);
void es_(const int *n, const char *table, const int *def, const int *clear, int *selection,
         const int *width);
void esdc_(const int *n, const char *table, const char *status, const int *def, const int *clear,
           int *selection, const int *width, const int *status_width);
void esdi_(const int *n, const char *table, const int *status, const int *def, const int *clear,
           int *selection, const int *width);
void esmdc_(const int *n, const char *table, const char *c1, const char *c2, const char *c3,
            const char *c4, const int *mode, const int *clear, int *selection, const int *width,
            const int *w1, const int *w2, const int *w3, const int *w4);
void esmdc1_(const int *n, const char *table, const char *c1, const char *c2, const char *c3,
             const char *c4, const int *mode, const int *clear, int *selection, const int *width,
             const int *w1, const int *w2, const int *w3, const int *w4);

void evdc_(const char *question, const char *current, char *answer, const int *pw,
           const int *cw, const int *aw);
void evdcb_(const char *question, const char *current, char *answer, const int *pw,
            const int *cw, const int *aw);
void evdi_(const char *question, const int *current, int *answer, const int *pw);
void evidc_(const char *question, const char *current, int *answer, const int *pw,
            const int *cw);
void evdr_(const char *question, const double *current, const int *decimals, double *answer,
           const int *pw);
void evrdc_(const char *question, const char *current, double *answer, const int *pw,
            const int *cw);
void valid_(const char *word, int *code, const int *word_width);
}

#endif
