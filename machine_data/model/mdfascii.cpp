/*
 * ASCII machine data file: the record lines, their parsers and the converters to and from the
 * binary form.
 *
 * A line is the record's letter, the entry number, a comma and the value. The writer removes
 * trailing blanks, keeps the character after the comma, and pads to a multiple of four. A C or H
 * line whose last character is a comma is continued by the next line, so a line that would end
 * with a comma gets one blank after it: readers take trailing blanks as part of a text, which the
 * loader cuts to the entry's width, so old and new readers read the text unchanged.
 *
 * Saving is a fixed point. A real is read as the correctly rounded value of its decimal text
 * (std::from_chars, independent of the locale) and written with 10 decimals wherever that text
 * reads back to the same bits, else with the shortest text that does; so every real written
 * reads back bit for bit, and a file converted again is the same file. Only values that fit a
 * real's field (real_fits) are read, so every text written fits its line.
 *
 * The header line "C0,$$ZARV..." documents the file and is read as the record it is; a file
 * without it (made by hand, by another program, or by a release that wrote none) is read line
 * for line like any other. A line is a record of the file when it has a record's form: its
 * letter, the decimal digits of an entry number and a comma (record_form); a file in which no
 * line has that form (a letter, a program source) holds no machine data.
 *
 * Damage is never silent. The reader checks the syntax of every value (integers within 32
 * bits, reals as above), every entry number against its array, and every line's length; such a
 * record is skipped and named with its file and line. Data that are no machine data text stop
 * the conversion as a failure, with one message: empty, a NUL byte or a first line of control
 * bytes that is no record (a binary file), a last line without its end of line (the message says
 * that a complete file needs one: a file cut short and a hand-made file without its final end of
 * line look alike) or cut before its comma, or no record at all. Until the first record is met
 * the skipped lines are held back, so that a file without any record gets its one message and
 * nothing more. Text values (C, H) are kept byte for byte, bytes of 128 and more included.
 * Joined continuation lines are capped at 528 characters and a text payload at 66 words. A line
 * that is echoed has its control bytes escaped: the file may be anything.
 */
#include "machine_data/model/mdfascii.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <unistd.h>

#include <torvo/cfi.h>

#include "machine_data/model/fmcalls.h"
#include "machine_data/model/mdftemp.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/session.h"
#include "machine_data/model/xconv.h"

namespace {

constexpr int kRealDecimals = 10;
/* The letters of the records, one a kind. */
constexpr std::string_view kRecordLetters = "IRCHLM";

struct Parsed {
    int32_t entry = -1; /* -1 when the entry is not a decimal number of 1 to 9 digits */
    bool comma = false;
    std::string_view value; /* after the first comma; empty when there is none */
};

/* The first comma of a line, looked for after its letter; null when there is none. */
const char *first_comma(const char *line, size_t len)
{
    return len > 1 ? static_cast<const char *>(std::memchr(line + 1, ',', len - 1)) : nullptr;
}

/* Entry number (the digits up to the first comma) and the value part. */
Parsed split(const char *line, int len)
{
    Parsed r;
    const char *comma = first_comma(line, len > 0 ? static_cast<size_t>(len) : 0);
    const int i = comma ? static_cast<int>(comma - line) : std::max(len, 1);
    /* The entry: characters 2 to i, all decimal digits, at most nine of them. */
    if (i > 1 && i - 1 <= 9) {
        int32_t e = 0;
        int k = 1;
        for (; k < i && line[k] >= '0' && line[k] <= '9'; ++k)
            e = e * 10 + (line[k] - '0');
        if (k == i)
            r.entry = e;
    }
    if (i < len) {
        r.comma = true;
        r.value = std::string_view(line + i + 1, static_cast<size_t>(len - i - 1));
    }
    return r;
}

int clamp_len(const int32_t *len, md_ftnlen width)
{
    int n = *len;
    if (n > width)
        n = width;
    return n < 0 ? 0 : n;
}

/* True when a line has the form of a record: a record letter, at least one decimal digit (the
   entry) and a comma. Its entry and value may still be invalid: it is then a damaged record. */
bool record_form(std::string_view line)
{
    if (line.empty() || kRecordLetters.find(line[0]) == std::string_view::npos)
        return false;
    size_t k = 1;
    while (k < line.size() && line[k] >= '0' && line[k] <= '9')
        ++k;
    return k > 1 && k < line.size() && line[k] == ',';
}

/* True when a line cut short may be the start of a record: a record letter and a digit. */
bool record_start(std::string_view line)
{
    return line.size() >= 2 && kRecordLetters.find(line[0]) != std::string_view::npos &&
           line[1] >= '0' && line[1] <= '9';
}

bool all_blank(const std::string &s)
{
    for (char c : s)
        if (c != ' ')
            return false;
    return true;
}

CMSG cmsg_of(const char *text, int width)
{
    int n = width < MD_NAME_LEN ? width : MD_NAME_LEN;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0'))
        --n;
    CMSG c{};
    c.count = static_cast<uint32_t>(n);
    std::memcpy(c.text, text, static_cast<size_t>(n));
    return c;
}

/* A number's text without its blanks and sign: the digits (and point), and whether it is
   negative; false when the sign is misplaced or doubled or nothing is left. */
bool unsigned_part(std::string_view text, std::string_view &digits, bool &negative)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    negative = false;
    bool sign = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        sign = true;
        text.remove_prefix(1);
    }
    if (!sign && !text.empty() && text.back() == '-') {
        negative = true;
        text.remove_suffix(1);
    }
    digits = text;
    return !text.empty();
}

/* Entry range of a record letter: the entries its array has. */
bool entry_fits(char letter, int32_t entry)
{
    switch (letter) {
    case 'I': return entry >= 1 && entry <= MD_NI;
    case 'R': return entry >= 1 && entry <= MD_NR;
    case 'C': return entry >= 0 && entry <= 2106;
    case 'L': return entry >= 1 && entry <= MD_NL;
    case 'M': return entry >= 1 && entry <= MD_NM;
    case 'H': return entry >= 1 && entry <= MD_NH;
    default: return false;
    }
}

} // namespace

namespace mdf {

bool parse_int(std::string_view text, int32_t &value)
{
    std::string_view digits;
    bool negative = false;
    if (!unsigned_part(text, digits, negative))
        return false;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    uint64_t v = 0;
    for (char c : digits) {
        v = v * 10u + static_cast<uint64_t>(c - '0');
        if (v > 2147483648ull)
            return false;
    }
    if (!negative && v > 2147483647ull)
        return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    return true;
}

bool parse_real(std::string_view text, double &value)
{
    std::string_view digits;
    bool negative = false;
    if (!unsigned_part(text, digits, negative))
        return false;
    int points = 0, count = 0;
    for (char c : digits) {
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            ++count;
        else
            return false;
    }
    if (points > 1 || count == 0)
        return false;
    std::string number;
    number.reserve(digits.size() + 1);
    if (digits.front() == '.')
        number += '0';
    number.append(digits);
    double v = 0.0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), v,
                                     std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr != number.data() + number.size())
        return false;
    if (negative)
        v = -v;
    if (!real_fits(v))
        return false;
    value = v;
    return true;
}

double parse_real(const std::string &text)
{
    double v = 0.0;
    return parse_real(std::string_view(text), v) ? v : std::numeric_limits<double>::quiet_NaN();
}

} // namespace mdf

extern "C" void getint_(const char *line, const int32_t *len, int32_t *entry, int32_t *payload,
                        int32_t *p, md_ftnlen line_width)
{
    const Parsed r = split(line, clamp_len(len, line_width));
    *entry = r.entry;
    int32_t v = 0;
    const bool ok = mdf::parse_int(r.value, v);
    payload[0] = ok ? v : 0;
    *p = ok ? 1 : 0;
}

extern "C" void getrel_(const char *line, const int32_t *len, int32_t *entry, int32_t *payload,
                        int32_t *p, md_ftnlen line_width)
{
    const Parsed r = split(line, clamp_len(len, line_width));
    *entry = r.entry;
    double v = 0.0;
    const bool ok = mdf::parse_real(r.value, v);
    std::memcpy(payload, &v, sizeof v);
    *p = ok ? 2 : 0;
}

extern "C" void getchr_(const char *line, const int32_t *len, int32_t *entry, int32_t *payload,
                        int32_t *p, md_ftnlen line_width)
{
    const Parsed r = split(line, clamp_len(len, line_width));
    *entry = r.entry;
    std::string_view text = r.value;
    if (text.empty())
        text = "  ";
    if (text.size() > MDF_PAYLOAD_BYTES)
        text = text.substr(0, MDF_PAYLOAD_BYTES);
    const int words = static_cast<int>((text.size() + 3) / 4);
    std::memset(payload, 0, static_cast<size_t>(words) * 4);
    std::memcpy(payload, text.data(), text.size());
    *p = words;
}

extern "C" void getlgi_(const char *line, const int32_t *len, int32_t *entry, int32_t *payload,
                        int32_t *p, md_ftnlen line_width)
{
    const Parsed r = split(line, clamp_len(len, line_width));
    *entry = r.entry;
    payload[0] = 0;
    const std::string_view v = r.value.substr(0, 2);
    char c = 0;
    if (v.find_first_of("Ff") != std::string_view::npos)
        c = 'F';
    else if (v.find_first_of("Tt") != std::string_view::npos)
        c = 'T';
    std::memcpy(payload, &c, 1);
    *p = 1;
}

namespace mdf {

int SplitLines::next(std::string &line)
{
    line.clear();
    facts_ = {};
    bool any = false;
    for (;;) {
        if (at_ == end_) {
            if (done_)
                break;
            const long n = fill(buffer_, sizeof buffer_);
            if (n < 0)
                return static_cast<int>(n);
            if (n == 0) {
                done_ = true;
                break;
            }
            at_ = 0;
            end_ = static_cast<size_t>(n);
        }
        any = true;
        const char *from = buffer_ + at_;
        const void *lf = std::memchr(from, '\n', end_ - at_);
        const size_t take = lf ? static_cast<size_t>(static_cast<const char *>(lf) - from) : end_ - at_;
        if (std::memchr(from, '\0', take))
            facts_.nul = true;
        const size_t room = MDFA_JOINED_LENGTH + 1 - std::min<size_t>(line.size(), MDFA_JOINED_LENGTH + 1);
        line.append(from, std::min(take, room));
        at_ += take;
        if (lf) {
            ++at_;
            finish(line);
            return 0;
        }
    }
    if (!any)
        return MDF_EOF;
    facts_.unterminated = true;
    finish(line);
    return 0;
}

void SplitLines::finish(std::string &line)
{
    if (!line.empty() && line.back() == '\r' && line.size() <= MDFA_JOINED_LENGTH)
        line.pop_back();
    if (line.size() > MDFA_JOINED_LENGTH) {
        facts_.too_long = true;
        line.resize(MDFA_JOINED_LENGTH);
    }
}

long TextLines::fill(char *buffer, size_t size)
{
    const size_t n = std::min(size, text_.size() - at_);
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
}

std::string real_text(double value)
{
    if (value == 0.0)
        return std::signbit(value) ? "-0.0" : "0.0";
    char field[64];
    const int32_t d = kRealDecimals;
    xrealc_(&value, &d, field, static_cast<md_ftnlen>(sizeof field));
    std::string s(field, sizeof field);
    s.erase(s.find_last_not_of(' ') + 1);
    if (s.find('.') != std::string::npos && s.back() == '0') {
        while (s.back() == '0')
            s.pop_back();
        s += '0';
    }
    double back = 0.0;
    if (parse_real(std::string_view(s), back) && std::memcmp(&back, &value, sizeof back) == 0)
        return s;
    // Ten decimals do not hold this value (1/3, 1e7 whose ten decimals end in noise, a value
    // too large for the ten-decimal field): the shortest decimal text that reads back to the
    // same bits, in the same style (no leading zero before the point, at least one decimal).
    char exact[400];
    const auto res = std::to_chars(exact, exact + sizeof exact, value, std::chars_format::fixed);
    if (res.ec != std::errc())
        return s;
    std::string e(exact, res.ptr);
    if (e.find('.') == std::string::npos)
        e += ".0";
    const size_t zero = e[0] == '-' ? 1 : 0;
    if (e.compare(zero, 2, "0.") == 0)
        e.erase(zero, 1);
    return e;
}

void format_line(const Record &rec, int32_t &version, std::string &line)
{
    line.clear();
    char letter = 0;
    int32_t entry = rec.entry;
    switch (rec.kind) {
    case MDF_I:
        letter = 'I';
        if (entry == 8005)
            version = rec.payload[0];
        break;
    case MDF_R: letter = 'R'; break;
    case MDF_M: letter = 'M'; break;
    case MDF_C:
        if (entry > 1107 && version < 1300) {
            letter = 'H';
            entry -= 1107;
        } else {
            letter = 'C';
        }
        break;
    case MDF_L: letter = 'L'; break;
    case MDF_H: letter = 'H'; break;
    default: return;
    }
    char number[16];
    const auto digits = std::to_chars(number, number + sizeof number, entry);
    line.append(1, letter).append(number, digits.ptr).append(1, ',');
    switch (rec.kind) {
    case MDF_I: {
        const auto value = std::to_chars(number, number + sizeof number, rec.payload[0]);
        line.append(number, value.ptr);
        break;
    }
    case MDF_R:
    case MDF_M: line += real_text(unpack_real(rec.payload)); break;
    case MDF_L: {
        const auto *b = reinterpret_cast<const unsigned char *>(rec.payload);
        const auto is = [&](int up) { return b[0] == up || b[0] == up + 32 || b[1] == up || b[1] == up + 32; };
        line += is('T') ? 'T' : is('F') ? 'F' : ' ';
        break;
    }
    default: rec.append_text_without_nuls(line); break; /* C, H */
    }
    line.erase(line.find_last_not_of(' ') + 1);
    // The character after the comma is kept; a line ending with a comma would draw the next line
    // into it when read, so it keeps a blank after that comma.
    if (line.back() == ',')
        line += ' ';
    line.resize((line.size() + 3) / 4 * 4, ' ');
}

std::string format_line(const Record &rec, int32_t &version)
{
    std::string line;
    format_line(rec, version, line);
    return line;
}

namespace {

constexpr const char *kInvalidFormat = "INVALID RECORD FORMAT IN MDF FILE";
constexpr const char *kInvalidEntry = "INVALID ENTRY NUMBER IN MDF FILE";
constexpr const char *kInvalidValue = "INVALID VALUE IN MDF FILE";
constexpr const char *kTooLong = "RECORD TOO LONG IN MDF FILE";
constexpr const char *kEmpty = "MDF FILE IS EMPTY";
constexpr const char *kNotText = "MDF FILE IS NOT TEXT";
constexpr const char *kCut = "LAST LINE OF MDF FILE IS CUT SHORT";
/* A last line without its end of line: a file cut short, or a complete file whose editor left the
   final end of line out, which no reader can tell apart. */
constexpr const char *kNoEnd =
    "LAST LINE OF MDF FILE HAS NO END OF LINE: THE FILE MAY BE CUT SHORT; A COMPLETE FILE ENDS "
    "WITH AN END OF LINE";
constexpr const char *kNoRecord = "MDF FILE HAS NO MACHINE DATA RECORD";

/* The messages of a conversion: the invalid records (the first MDFA_REPORTED_RECORDS one by
   one, then their count) and the one failure that ends it. Each names the file and the line.
   The skipped lines met before the first record are held until a record comes: a failure
   before it is the only message. */
struct Reporter {
    AsciiCheck &check;
    std::string name;
    bool seen = false;   /* a line of a record's form was met */
    std::string pending; /* the messages of the lines skipped before it */

    explicit Reporter(AsciiCheck &c) : check(c), name(console_printable(c.name)) {}
    void skipped(int line_number, const char *why, const std::string &line)
    {
        if (++check.invalid > MDFA_REPORTED_RECORDS)
            return;
        constexpr size_t kShown = 80;
        std::string shown = console_printable(std::string_view(line).substr(0, kShown));
        if (line.size() > kShown)
            shown += "...";
        std::string message = " " + name + " line " + std::to_string(line_number) + ": " + why +
                              "\n RECORD " + shown + " WILL BE IGNORED\n";
        if (seen)
            std::fputs(message.c_str(), stdout);
        else
            pending += message;
    }
    /* A line of a record's form: the lines held back before it are reported. */
    void record()
    {
        if (seen)
            return;
        seen = true;
        std::fputs(pending.c_str(), stdout);
        pending.clear();
        pending.shrink_to_fit();
    }
    int failed(int line_number, const char *why)
    {
        std::printf(" %s line %d: %s\n", name.c_str(), line_number, why);
        return MDF_BAD_TEXT;
    }
    /* The end of a file in which no line has a record's form. */
    int no_record()
    {
        std::printf(" %s: %s\n", name.c_str(), kNoRecord);
        return MDF_BAD_TEXT;
    }
    /* A last line cut short at line_number (why: kCut or kNoEnd), within the record that
       starts with start: damage of a record, unless the file has no record at all. */
    int cut(int line_number, const std::string &start, const char *why)
    {
        if (!seen && !record_start(start))
            return no_record();
        record();
        return failed(line_number, why);
    }
    void finish()
    {
        if (check.invalid > MDFA_REPORTED_RECORDS)
            std::printf(" %s: %d MORE INVALID RECORDS SKIPPED\n", name.c_str(),
                        check.invalid - MDFA_REPORTED_RECORDS);
    }
};

} // namespace

int ascii_to_binary(LineSource &in, WordSink &out)
{
    AsciiCheck check;
    return ascii_to_binary(in, out, check);
}

int ascii_to_binary(LineSource &in, WordSink &out, AsciiCheck &check)
{
    Reporter report(check);
    int32_t version = 0;
    int number = 0; /* lines read so far */
    std::string line, last;
    /* A record without its comma: damaged when it is the last line (cut there), else an
       invalid record. */
    std::string held;
    int held_at = 0;
    std::vector<int32_t> words; /* the record's words, as encode makes them */
    words.reserve(3 + MDF_PAYLOAD_WORDS);
    /* The payload each line's reader fills: its first p words, the only ones taken. */
    int32_t payload[MDF_PAYLOAD_WORDS] = {};
    /* The next line into into, a part of the record that begins with the line start; 0, -23 or
       a failure, the damage of the line reported as a failure. */
    const auto read = [&](std::string &into, bool &too_long, const std::string &start) {
        int status = in.next(into);
        if (status != 0)
            return status;
        ++number;
        const LineFacts f = in.facts();
        if (f.nul)
            return report.failed(number, kNotText);
        if (f.unterminated)
            return report.cut(number, start, kNoEnd);
        too_long = too_long || f.too_long;
        return 0;
    };
    for (;;) {
        bool too_long = false;
        int status = read(line, too_long, line);
        if (held_at != 0 && status != MDF_EOF) {
            report.skipped(held_at, kInvalidFormat, held);
            held_at = 0;
        }
        if (status == MDF_EOF) {
            if (number == 0)
                return report.failed(1, kEmpty);
            if (held_at != 0)
                return report.cut(held_at, held, kCut);
            if (!report.seen)
                return report.no_record();
            report.finish();
            return 0;
        }
        if (status != 0)
            return status;
        const int at = number;
        // A first line of control bytes that is no record: the bytes of a binary file.
        if (at == 1 && !record_form(line) && std::any_of(line.begin(), line.end(), [](char c) {
                const auto b = static_cast<unsigned char>(c);
                return (b < 0x20 && c != '\t') || b == 0x7f;
            }))
            return report.failed(1, kNotText);
        const char letter = line.empty() ? ' ' : line[0];
        if ((letter == 'C' || letter == 'H')) {
            bool continued = line.back() == ',';
            while (continued) {
                status = read(last, too_long, line);
                if (status == MDF_EOF)
                    break;
                if (status != 0)
                    return status;
                if (line.size() < MDFA_JOINED_LENGTH)
                    line.append(last, 0, MDFA_JOINED_LENGTH - line.size());
                continued = !last.empty() && last.back() == ',';
            }
        }
        if (record_form(line))
            report.record();
        if (kRecordLetters.find(letter) == std::string_view::npos) {
            if (too_long)
                report.skipped(at, kTooLong, line);
            else if (!all_blank(line))
                report.skipped(at, kInvalidFormat, line);
            continue;
        }
        if (too_long) {
            report.skipped(at, kTooLong, line);
            continue;
        }
        int32_t entry = 0, p = 0, kind = 0;
        const int32_t len = static_cast<int32_t>(line.size());
        const md_ftnlen width = static_cast<md_ftnlen>(line.size());
        if (!first_comma(line.data(), line.size())) {
            held = line;
            held_at = at;
            continue;
        }
        switch (letter) {
        case 'I':
            getint_(line.data(), &len, &entry, payload, &p, width);
            kind = MDF_I;
            break;
        case 'R':
        case 'M':
            getrel_(line.data(), &len, &entry, payload, &p, width);
            kind = letter == 'R' ? MDF_R : MDF_M;
            break;
        case 'C':
        case 'H':
            getchr_(line.data(), &len, &entry, payload, &p, width);
            kind = letter == 'H' ? MDF_H : MDF_C;
            break;
        default:
            getlgi_(line.data(), &len, &entry, payload, &p, width);
            kind = MDF_L;
            break;
        }
        if (!entry_fits(letter, entry)) {
            report.skipped(at, kInvalidEntry, line);
            continue;
        }
        if (p == 0) {
            report.skipped(at, kInvalidValue, line);
            continue;
        }
        if (kind == MDF_I && entry == 8005)
            version = payload[0];
        if (letter == 'C' && entry > 1107 && version < 1300) {
            kind = MDF_H;
            entry -= 1107;
        }
        words.assign({p + 3, kind, entry});
        words.insert(words.end(), payload, payload + p);
        status = out.put(words);
        if (status != 0)
            return status;
    }
}

int binary_to_ascii(Source &in, LineSink &out)
{
    int32_t version = 0;
    /* One record and one line, filled again for each record: the payload is cleared as far as
       the last read may have filled it (at most its p words). */
    Record rec;
    std::string line;
    for (;;) {
        clear_filled(rec);
        const int status = read_record(in, rec);
        if (status == MDF_EOF)
            return 0;
        if (status == MDF_REJECTED) {
            if (rec.kind < MDF_I || rec.kind > MDF_H)
                std::printf("INVALID RECORD FORMAT IN MDF FILE\nRECORD %d WILL BE IGNORED\n",
                            rec.entry);
            continue;
        }
        if (status != 0)
            return status;
        format_line(rec, version, line);
        const int put = out.put(line);
        if (put != 0)
            return put;
    }
}

} // namespace mdf

namespace {

/* Lines of a file read through its descriptor, so that the damage of its bytes (a NUL, a last
   line without its end) is seen as it is. */
class FileLines : public mdf::SplitLines {
public:
    explicit FileLines(int fd) : fd_(fd) {}
    int error = 0; /* errno of a failed read */

protected:
    long fill(char *buffer, size_t size) override
    {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n >= 0)
                return static_cast<long>(n);
            if (errno != EINTR) {
                error = errno;
                return -1;
            }
        }
    }

private:
    int fd_;
};

class ChannelLineSink : public mdf::LineSink {
public:
    explicit ChannelLineSink(int32_t channel) : channel_(channel) {}
    int put(const std::string &line) override
    {
        int status = 0;
        const int n = static_cast<int>(line.size());
        fm1210_(&channel_, &n, line.data(), &status);
        return status;
    }

private:
    int32_t channel_;
};

class ChannelWordSink : public mdf::WordSink {
public:
    explicit ChannelWordSink(int32_t channel) : channel_(channel) {}
    int put(const std::vector<int32_t> &words) override
    {
        // Count, kind, entry, then the payload, as the record layout is defined: one write of
        // all the words (the file manager buffers them alike, and fails alike).
        int status = 0;
        const int n = static_cast<int>(words.size());
        if (n > 0)
            fm1201_(&channel_, &n, words.data(), &status);
        return status < 0 ? status : 0;
    }

private:
    int32_t channel_;
};

/* Opens a channel; returns the channel or a negative status. */
int open_channel(bool text, const CMSG &name, int access, int type)
{
    int status = 0;
    (text ? fm1010_ : fm1000_)(&name, &access, &type, &status);
    if (status >= 0 && text) {
        // The line reader's buffer holds exactly the maximum line length set here.
        int channel = status, set = 0;
        const int attribute = FM_ATTR_LINE_LENGTH, value = MDFA_LINE_LENGTH;
        fm1441_(&channel, &attribute, &value, &set);
        if (set < 0) {
            const int discard = 1;
            int ignored = 0;
            fm1400_(&channel, &discard, &ignored);
            return set;
        }
    }
    return status;
}

/* Closes a channel, kept unless a failure is already known (a converted file that could not
   be written whole is discarded: a new file is removed, an old one stays as it was); a failing
   close becomes the failure. */
void close_channel(int channel, int32_t &failure)
{
    if (channel < 0)
        return;
    int status = 0;
    const int disposition = failure < 0 ? 1 : 0;
    fm1400_(&channel, &disposition, &status);
    if (status < 0 && failure >= 0)
        failure = status;
}

} // namespace

extern "C" void mdfb2a_(const char *binary, const char *ascii, md_ftnlen binary_width,
                        md_ftnlen ascii_width)
{
    const CMSG bname = cmsg_of(binary, binary_width);
    const CMSG aname = cmsg_of(ascii, ascii_width);
    int32_t in = open_channel(false, bname, FM_READ, FM_TYPE_MDF);
    if (in < 0) {
        std::printf("********* %.*s *********\n", static_cast<int>(bname.count), bname.text);
        std::printf("**BINARY MDF NOT FOUND**\n");
        poster_(&in);
        return;
    }
    int32_t out = open_channel(true, aname, FM_WRITE, FM_TYPE_TEXT);
    if (out < 0) {
        std::printf("********* %.*s *********\n", static_cast<int>(aname.count), aname.text);
        std::printf("**ASCII MDFA OPEN ERROR**\n");
        poster_(&out);
        int32_t ignored = 0;
        close_channel(in, ignored);
        return;
    }
    mdf::ReadAheadSource src(in);
    ChannelLineSink sink(out);
    int32_t failure = mdf::binary_to_ascii(src, sink);
    if (failure == MDF_DAMAGED) {
        std::printf("INVALID RECORD FORMAT IN MDF FILE\n");
        failure = 0;
    }
    close_channel(in, failure);
    close_channel(out, failure);
    if (failure < 0)
        poster_(&failure);
}

namespace {

/* Converts the ASCII file into a binary channel: a new channel of the file that a kept close
   replaces durably, or the open channel of a scratch file, which is left open and rewound for
   reading back. 0, or a negative status after a failure, reported. */
int convert_ascii(const std::string &ascii, const std::string &binary, md::TempMdf *scratch,
                  mdf::AsciiCheck &check)
{
    const CMSG aname = md::to_cmsg(ascii);
    const CMSG bname = md::to_cmsg(binary);
    /* The file the file layer opens for the name (a prefix stands for its library's directory). */
    const std::string path = md::layer_path(ascii, FM_TYPE_TEXT);
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::printf("*********%.*s*********\n **%s**\n", static_cast<int>(aname.count), aname.text,
                    "ASCII MDFA NOT FOUND");
        if (path.empty()) {
            const int32_t invalid = CFI_INVALID_NAME;
            poster_(&invalid);
        } else {
            std::printf(" %s\n", std::strerror(errno));
        }
        return -1;
    }
    int32_t out = scratch ? scratch->open_channel()
                          : open_channel(false, bname, FM_WRITE, FM_TYPE_MDF);
    if (out < 0) {
        ::close(fd);
        std::printf("*********%.*s*********\n **%s**\n", static_cast<int>(bname.count), bname.text,
                    "BINARY MDF OPEN ERROR");
        poster_(&out);
        return out;
    }
    FileLines lines(fd);
    ChannelWordSink sink(out);
    int32_t failure = mdf::ascii_to_binary(lines, sink, check);
    ::close(fd);
    const bool read_failed = failure == -1 && lines.error != 0;
    if (read_failed)
        std::printf("*********%.*s*********\n **%s**\n %s\n", static_cast<int>(aname.count),
                    aname.text, "ASCII MDFA READ ERROR", std::strerror(lines.error));
    const bool reported = failure == MDF_BAD_TEXT || read_failed;
    if (!scratch) {
        close_channel(out, failure);
    } else if (failure >= 0) {
        /* What the channel still holds is written out by the rewind. */
        if (const int32_t status = scratch->rewind_channel(); status < 0)
            failure = status;
    }
    if (failure < 0 && !reported) {
        // Writing the binary file failed (a full disk): a write failure of that file, once.
        std::printf("*********%.*s*********\n **%s**\n", static_cast<int>(bname.count), bname.text,
                    "BINARY MDF WRITE ERROR");
        poster_(&failure);
    }
    return failure < 0 ? failure : 0;
}

} // namespace

int mdf::convert_ascii_file(const std::string &ascii, const std::string &binary,
                            AsciiCheck &check)
{
    return convert_ascii(ascii, binary, nullptr, check);
}

int mdf::convert_ascii_scratch(const std::string &ascii, md::TempMdf &scratch, AsciiCheck &check)
{
    return convert_ascii(ascii, scratch.name(), &scratch, check);
}

extern "C" void mdfa2b_(const char *ascii, const char *binary, md_ftnlen ascii_width,
                        md_ftnlen binary_width)
{
    const CMSG aname = cmsg_of(ascii, ascii_width);
    const CMSG bname = cmsg_of(binary, binary_width);
    mdf::AsciiCheck check;
    check.name = md::from_cmsg(aname);
    mdf::convert_ascii_file(md::from_cmsg(aname), md::from_cmsg(bname), check);
}
