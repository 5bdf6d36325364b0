/*
 * Value prompts.
 *
 * An editor asks for a new value with one of six prompts: two for text, two for integers, two
 * for reals. Each shows the question beside the current value under "CURRENT STATUS", then the
 * input prompt on a line of its own. The prompts never check ranges; the editor does and asks
 * again. valid_ is the small menu that sets a vocabulary word's validity.
 *
 * A text answer is stored byte for byte, cut to its field without splitting a UTF-8 sequence
 * and blank-padded. A line longer than the prompt reads is cut, and the line that says so names
 * what the field keeps of it (the field's width or less), not what the reader took. evdc_ shows at most 76 characters of the current text and escapes them
 * itself (console_printable): the cut falls between characters of the text, and what is kept
 * is shown whole, however wide its escapes make it. The other prompts show the current text as
 * the caller hands it (escaped by the caller when it comes from outside).
 *
 * A real answer must be a value a machine data file holds (mdf::real_fits: 0, or a magnitude
 * from 1E-200 to below 1E200; the file writes reals as plain decimals, with no exponent, in
 * lines of at most 264 characters). Any other answer, one beyond the range of a double
 * included, is refused with a line that gives the limits, and asked again: an answer is never
 * taken that a save would then have to refuse.
 *
 * A numeric answer longer than the input line (131 characters) is refused and asked again, never
 * cut to the number its first characters make.
 *
 * A number prompt shows the value it keeps: evdr_ writes the current real with the decimals it is
 * given, or with more where those would show another value (0.2 asked with none), the fewest with
 * which the text typed back gives the value itself (console_real_decimals). A value that needs no
 * more decimals than given is shown as before.
 */
#include "machine_data/model/menu.h"
#include "machine_data/model/mdfbin.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int kPiece = 50;
constexpr int kMaxCurrent = 76;
constexpr int kLine = 132;
/* The shortest fixed text of any double, and the decimals a prompt shows at most. */
constexpr int kShortest = 400;
constexpr int kMostDecimals = 400;
/* The line that refuses a real a machine data file cannot hold. */
constexpr const char *kRealLimits = "OUT OF RANGE: ENTER 0 OR A MAGNITUDE FROM 1E-200 TO BELOW 1E200\n";

bool is_blank(char c) { return c == ' ' || c == '\0'; }

int significant(const char *text, int n)
{
    while (n > 0 && is_blank(text[n - 1]))
        --n;
    return n;
}

bool all_blank(const char *text, int n)
{
    for (int i = 0; i < n; ++i)
        if (!is_blank(text[i]))
            return false;
    return true;
}

/* The further pieces of a question longer than 50 characters. */
void continuation(const char *question, int pw, const char *indent)
{
    for (int start = kPiece; start < pw; start += kPiece) {
        int len = pw - start < kPiece ? pw - start : kPiece;
        if (!all_blank(question + start, len))
            std::printf("%s%.*s\n", indent, len, question + start);
    }
}

int first_piece(int pw) { return pw < kPiece ? pw : kPiece; }

/* The answer field: the text byte for byte, cut to the field (never inside a UTF-8 sequence),
   blank-padded. */
void fill(char *answer, int aw, const char *text, int n)
{
    std::memset(answer, ' ', static_cast<size_t>(aw));
    const int kept = console_cut_length(std::string_view(text, static_cast<size_t>(n)), aw);
    std::memcpy(answer, text, static_cast<size_t>(kept));
}

int read_number(const char *prompt)
{
    for (;;) {
        std::fputs(prompt, stdout);
        char line[kLine];
        int v = 0;
        if (console_read_number_line(line, sizeof line) && console_number(line, &v))
            return v;
    }
}

double read_real()
{
    for (;;) {
        std::fputs("ENTER NUMERIC VALUE:\n", stdout);
        char line[kLine];
        if (!console_read_number_line(line, sizeof line))
            continue; /* too long: refused, and said so */
        double v = 0.0;
        if (console_real(line, &v) && mdf::real_fits(v))
            return v;
        std::fputs(kRealLimits, stdout);
    }
}

} // namespace

int console_real_decimals(double value, int decimals)
{
    const int asked = decimals < 0 ? 0 : decimals;
    if (!std::isfinite(value))
        return asked;
    /* the shortest text that gives the value back has the fewest decimals that can; the count
       is then checked as the prompt prints it (correctly rounded), one more where that misses */
    char shortest[kShortest];
    const auto r = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::fixed);
    int d = asked;
    if (r.ec == std::errc()) {
        const std::string_view t(shortest, static_cast<size_t>(r.ptr - shortest));
        const size_t point = t.find('.');
        if (point != std::string_view::npos && static_cast<int>(t.size() - point - 1) > d)
            d = static_cast<int>(t.size() - point - 1);
    }
    for (; d < kMostDecimals; ++d) {
        double back = 0.0;
        if (console_real(console_real_text(value, d).c_str(), &back) && back == value)
            return d;
    }
    return d;
}

std::string console_real_text(double value, int decimals)
{
    /* the digits of the largest double, its point and sign, and the most decimals */
    char text[kShortest + kMostDecimals + 8];
    const int d = decimals < 0 ? 0 : (decimals > kMostDecimals ? kMostDecimals : decimals);
    const int n = std::snprintf(text, sizeof text, "%.*f", d, value);
    const int kept = n < 0 ? 0 : (n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1);
    return std::string(text, static_cast<size_t>(kept));
}

extern "C" {

void evdc_(const char *question, const char *current, char *answer, const int *pw,
           const int *cw, const int *aw)
{
    std::printf("%69s\n", "CURRENT STATUS");
    int q = significant(question, first_piece(*pw));
    const int c = significant(current, *cw);
    const std::string shown =
        console_printable_field(std::string_view(current, static_cast<size_t>(c)), kMaxCurrent);
    std::printf("      %-51.*s%s\n", q, question, shown.c_str());
    continuation(question, *pw, "      ");
    std::fputs("\n", stdout);
    fill(answer, *aw, "", 0);
    const ConsoleQuestion asked = ConsoleQuestion::prompt(
        ConsoleQuestion::Kind::text, std::string_view(question, static_cast<size_t>(*pw)),
        shown);
    const ConsoleAsking asking(asked);
    for (;;) {
        std::fputs("ENTER CHARACTER VALUE:\n", stdout);
        char line[kLine + 1];
        int n = console_read_answer(line, sizeof line, *aw);
        fill(answer, *aw, line, n);
        if (*aw > 0 && answer[0] != ' ')
            return;
    }
}

void evdcb_(const char *question, const char *current, char *answer, const int *pw,
            const int *cw, const int *aw)
{
    std::printf("\n%69s\n", "CURRENT STATUS");
    std::printf("     %.*s %.*s\n", first_piece(*pw), question, *cw, current);
    continuation(question, *pw, "     ");
    std::fputs("\n", stdout);
    fill(answer, *aw, "", 0);
    const ConsoleQuestion asked = ConsoleQuestion::prompt(
        ConsoleQuestion::Kind::text_or_blank, std::string_view(question, static_cast<size_t>(*pw)),
        std::string_view(current, static_cast<size_t>(significant(current, *cw))));
    const ConsoleAsking asking(asked);
    std::fputs("ENTER CHARACTER VALUE: \n", stdout);
    char line[kLine];
    int n = console_read_answer_raw(line, sizeof line, *aw);
    fill(answer, *aw, line, n);
}

void evdi_(const char *question, const int *current, int *answer, const int *pw)
{
    std::printf("%69s\n", "CURRENT STATUS");
    std::printf("    %.*s %5d\n", first_piece(*pw), question, *current);
    continuation(question, *pw, "    ");
    std::fputs("\n", stdout);
    *answer = 0;
    const std::string shown = std::to_string(*current);
    const ConsoleQuestion asked = ConsoleQuestion::prompt(
        ConsoleQuestion::Kind::integer, std::string_view(question, static_cast<size_t>(*pw)),
        shown);
    const ConsoleAsking asking(asked);
    *answer = read_number("ENTER NUMERIC VALUE:\n");
}

void evidc_(const char *question, const char *current, int *answer, const int *pw,
            const int *cw)
{
    std::fputs("\nCURRENT STATUS\n", stdout);
    std::printf("    %.*s %.*s\n", first_piece(*pw), question, *cw, current);
    continuation(question, *pw, "");
    std::fputs("\n", stdout);
    *answer = 0;
    const ConsoleQuestion asked = ConsoleQuestion::prompt(
        ConsoleQuestion::Kind::integer, std::string_view(question, static_cast<size_t>(*pw)),
        std::string_view(current, static_cast<size_t>(significant(current, *cw))));
    const ConsoleAsking asking(asked);
    *answer = read_number("ENTER VALUE:\n");
}

void evdr_(const char *question, const double *current, const int *decimals, double *answer,
           const int *pw)
{
    std::printf("\n%69s\n", "CURRENT STATUS");
    const int d = console_real_decimals(*current, *decimals > 40 ? 40 : *decimals);
    std::string shown(static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", d, *current)), ' ');
    std::snprintf(shown.data(), shown.size() + 1, "%.*f", d, *current);
    std::printf("     %.*s %s\n", first_piece(*pw), question, shown.c_str());
    continuation(question, *pw, "     ");
    std::fputs("\n", stdout);
    const ConsoleQuestion asked = ConsoleQuestion::prompt(
        ConsoleQuestion::Kind::real, std::string_view(question, static_cast<size_t>(*pw)),
        shown);
    const ConsoleAsking asking(asked);
    *answer = read_real();
}

void evrdc_(const char *question, const char *current, double *answer, const int *pw,
            const int *cw)
{
    std::printf("\n%69s\n", "CURRENT STATUS");
    std::printf("     %.*s %.*s\n", first_piece(*pw), question, *cw, current);
    continuation(question, *pw, "     ");
    std::fputs("\n", stdout);
    const ConsoleQuestion asked = ConsoleQuestion::prompt(
        ConsoleQuestion::Kind::real, std::string_view(question, static_cast<size_t>(*pw)),
        std::string_view(current, static_cast<size_t>(significant(current, *cw))));
    const ConsoleAsking asking(asked);
    *answer = read_real();
}

void valid_(const char *word, int *code, const int *word_width)
{
    static const char kItems[] = "VALID VOCABULARY WORD"
                                 "                             "
                                 "INVALID VOCABULARY WORD, GIVE WARNING"
                                 "             "
                                 "INVALID VOCABULARY WORD, NO WARNING"
                                 "               ";
    static_assert(sizeof kItems - 1 == 3 * kPiece, "three items of 50 characters");
    std::string table = "     VOCABULARY WORD " + std::string(word, static_cast<size_t>(*word_width));
    table.resize(kPiece, ' ');
    table += kItems;
    const int n = 3, clear = 1, width = kPiece;
    int def = *code >= 1 && *code <= 3 ? *code : 0;
    int selection = 0;
    es_(&n, table.c_str(), &def, &clear, &selection, &width);
    if (selection >= 1 && selection <= 3)
        *code = selection;
}

} // extern "C"
