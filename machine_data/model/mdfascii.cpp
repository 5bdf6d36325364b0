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
 * Reals are written with 10 decimals and read back as the correctly rounded value of their
 * decimal text, so every value that has a short decimal form survives writing and reading bit
 * for bit; a value within a few units in the last place of its ten-decimal text (unit-conversion
 * noise) is written as that text, so saving again never changes a line; any other value (1/3)
 * gets the shortest text that reads back to its bits. So every built-in default survives. Entry
 * numbers and integers accumulate modulo 2^32; the binary reader checks entry ranges. Joined
 * continuation lines are capped at 528 characters and a text payload at 66 words. A line that is
 * no record is echoed with its control bytes escaped: the file may be anything.
 */
#include "machine_data/model/mdfascii.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "machine_data/model/fmcalls.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/session.h"
#include "machine_data/model/xconv.h"

namespace {

constexpr int kRealDecimals = 10;

struct Parsed {
    int32_t entry = 0;
    std::string_view value; /* after the first comma; empty when there is none */
};

/* Entry number (every character up to the first comma taken as a digit) and the value part. */
Parsed split(const char *line, int len)
{
    Parsed r;
    uint32_t entry = 0;
    int i = 1;
    for (; i < len && line[i] != ','; ++i)
        entry = entry * 10u + static_cast<uint32_t>(static_cast<unsigned char>(line[i]) - '0');
    r.entry = static_cast<int32_t>(entry);
    if (i < len)
        r.value = std::string_view(line + i + 1, static_cast<size_t>(len - i - 1));
    return r;
}

int clamp_len(const int32_t *len, md_ftnlen width)
{
    int n = *len;
    if (n > width)
        n = width;
    return n < 0 ? 0 : n;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/* Drops the bytes of value 128 or more, in place. */
void drop_high(std::string &s)
{
    s.erase(std::remove_if(s.begin(), s.end(),
                           [](char c) { return static_cast<unsigned char>(c) >= 128; }),
            s.end());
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

} // namespace

extern "C" void getint_(const char *line, const int32_t *len, int32_t *entry, int32_t *payload,
                        int32_t *p, md_ftnlen line_width)
{
    const Parsed r = split(line, clamp_len(len, line_width));
    uint32_t v = 0;
    bool negative = false;
    for (char c : r.value) {
        if (is_digit(c))
            v = v * 10u + static_cast<uint32_t>(c - '0');
        else if (c == '-')
            negative = true;
    }
    *entry = r.entry;
    payload[0] = static_cast<int32_t>(negative ? 0u - v : v);
    *p = 1;
}

extern "C" void getrel_(const char *line, const int32_t *len, int32_t *entry, int32_t *payload,
                        int32_t *p, md_ftnlen line_width)
{
    const Parsed r = split(line, clamp_len(len, line_width));
    std::string digits;
    bool point = false, negative = false, nonzero_int = false;
    for (char c : r.value) {
        if (is_digit(c)) {
            digits += c;
            if (!point && c != '0')
                nonzero_int = true;
        } else if (c == '.' && !point) {
            point = true;
            digits += '.';
        } else if (c == '-') {
            negative = true;
        }
    }
    double v = 0.0;
    if (!digits.empty() && digits != ".") {
        if (digits[0] == '.')
            digits.insert(digits.begin(), '0');
        const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                                         std::chars_format::fixed);
        if (res.ec == std::errc::result_out_of_range)
            v = nonzero_int ? HUGE_VAL : 0.0;
    }
    if (negative)
        v = -v;
    *entry = r.entry;
    std::memcpy(payload, &v, sizeof v);
    *p = 2;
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

int TextLines::next(std::string &line)
{
    if (at_ >= text_.size())
        return MDF_EOF;
    size_t end = text_.find('\n', at_);
    if (end == std::string::npos)
        end = text_.size();
    line = text_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    at_ = end + 1;
    return 0;
}

/* Reads a real as getrel_ does. */
double parse_real(const std::string &text)
{
    const std::string line = "R1," + text;
    int32_t entry = 0, p = 0, payload[MDF_PAYLOAD_WORDS] = {};
    const int32_t len = static_cast<int32_t>(line.size());
    getrel_(line.data(), &len, &entry, payload, &p, static_cast<md_ftnlen>(line.size()));
    return unpack_real(payload);
}

namespace {
/* A value within this many units in the last place of its ten-decimal text is that text: the
   difference is rounding noise (a millimetre value taken to inches and back), and writing the
   short form keeps a file saved again without changes the same. */
constexpr double kRealSnapUlps = 4;

double ulp_of(double v)
{
    const double a = std::fabs(v);
    /* Above the largest value there is no next one: its step from below stands for it. */
    if (a >= DBL_MAX)
        return a - std::nextafter(a, 0.0);
    return std::nextafter(a, HUGE_VAL) - a;
}
} // namespace

std::string real_text(double value)
{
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
    const double back = parse_real(s);
    if (!std::isfinite(value) || std::fabs(back - value) <= kRealSnapUlps * ulp_of(value))
        return s;
    // Ten decimals do not hold this value (1/3, a unit conversion of a short decimal): write the
    // shortest decimal text that reads back to the same bits, in the same style (no leading zero
    // before the point, at least one decimal).
    char exact[400];
    const auto res = std::to_chars(exact, exact + sizeof exact, value, std::chars_format::fixed);
    if (res.ec != std::errc() || res.ptr - exact > MDFA_LINE_LENGTH - 16)
        return s;
    std::string e(exact, res.ptr);
    if (e.find('.') == std::string::npos)
        e += ".0";
    const size_t zero = e[0] == '-' ? 1 : 0;
    if (e.compare(zero, 2, "0.") == 0)
        e.erase(zero, 1);
    return e;
}

std::string format_line(const Record &rec, int32_t &version)
{
    char letter = 0;
    int32_t entry = rec.entry;
    std::string value;
    const auto text = [&] { return rec.text_without_nuls(); };
    switch (rec.kind) {
    case MDF_I:
        letter = 'I';
        if (entry == 8005)
            version = rec.payload[0];
        value = std::to_string(rec.payload[0]);
        break;
    case MDF_R:
    case MDF_M:
        letter = rec.kind == MDF_R ? 'R' : 'M';
        value = real_text(unpack_real(rec.payload));
        break;
    case MDF_C:
        if (entry > 1107 && version < 1300) {
            letter = 'H';
            entry -= 1107;
        } else {
            letter = 'C';
        }
        value = text();
        break;
    case MDF_L: {
        const auto *b = reinterpret_cast<const unsigned char *>(rec.payload);
        const auto is = [&](int up) { return b[0] == up || b[0] == up + 32 || b[1] == up || b[1] == up + 32; };
        value.assign(1, is('T') ? 'T' : is('F') ? 'F' : ' ');
        letter = 'L';
        break;
    }
    case MDF_H:
        letter = 'H';
        value = text();
        break;
    default: return {};
    }
    char number[16];
    const auto digits = std::to_chars(number, number + sizeof number, entry);
    std::string line;
    line.reserve(static_cast<size_t>(digits.ptr - number) + value.size() + 6);
    line.append(1, letter).append(number, digits.ptr).append(1, ',').append(value);
    line.erase(line.find_last_not_of(' ') + 1);
    // The character after the comma is kept; a line ending with a comma would draw the next line
    // into it when read, so it keeps a blank after that comma.
    if (line.back() == ',')
        line += ' ';
    line.resize((line.size() + 3) / 4 * 4, ' ');
    return line;
}

int ascii_to_binary(LineSource &in, WordSink &out)
{
    int32_t version = 0;
    std::string line, last;
    std::vector<int32_t> words; /* the record's words, as encode makes them */
    words.reserve(3 + MDF_PAYLOAD_WORDS);
    for (;;) {
        int status = in.next(line);
        if (status == MDF_EOF)
            return 0;
        if (status != 0)
            return status;
        drop_high(line);
        const char letter = line.empty() ? ' ' : line[0];
        if ((letter == 'C' || letter == 'H')) {
            bool continued = line.back() == ',';
            while (continued) {
                status = in.next(last);
                if (status == MDF_EOF)
                    break;
                if (status != 0)
                    return status;
                drop_high(last);
                if (line.size() < MDFA_JOINED_LENGTH)
                    line.append(last, 0, MDFA_JOINED_LENGTH - line.size());
                continued = !last.empty() && last.back() == ',';
            }
        }
        int32_t entry = 0, p = 0, kind = 0;
        int32_t payload[MDF_PAYLOAD_WORDS] = {};
        const int32_t len = static_cast<int32_t>(line.size());
        const md_ftnlen width = static_cast<md_ftnlen>(line.size());
        switch (letter) {
        case 'I':
            getint_(line.data(), &len, &entry, payload, &p, width);
            kind = MDF_I;
            if (entry == 8005)
                version = payload[0];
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
            if (letter == 'C' && entry > 1107 && version < 1300) {
                kind = MDF_H;
                entry -= 1107;
            }
            break;
        case 'L':
            getlgi_(line.data(), &len, &entry, payload, &p, width);
            kind = MDF_L;
            break;
        default:
            if (!all_blank(line))
                std::printf(" %s\n %s %s %s\n", "INVALID RECORD FORMAT IN MDF FILE", "RECORD",
                            console_printable(line).c_str(), "WILL BE IGNORED");
            continue;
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
    for (;;) {
        Record rec;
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
        const int put = out.put(format_line(rec, version));
        if (put != 0)
            return put;
    }
}

} // namespace mdf

namespace {

class ChannelLines : public mdf::LineSource {
public:
    explicit ChannelLines(int32_t channel) : channel_(channel) {}
    int next(std::string &line) override
    {
        char buffer[MDFA_LINE_LENGTH + 1];
        int length = 0, status = 0;
        fm1110_(&channel_, &length, buffer, &status);
        if (status != 0)
            return status;
        if (length < 0 || length > MDFA_LINE_LENGTH)
            length = length < 0 ? 0 : MDFA_LINE_LENGTH;
        line.assign(buffer, static_cast<size_t>(length));
        return 0;
    }

private:
    int32_t channel_;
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
    mdf::ChannelSource src(in);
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

extern "C" void mdfa2b_(const char *ascii, const char *binary, md_ftnlen ascii_width,
                        md_ftnlen binary_width)
{
    const CMSG aname = cmsg_of(ascii, ascii_width);
    const CMSG bname = cmsg_of(binary, binary_width);
    int32_t in = open_channel(true, aname, FM_READ, FM_TYPE_TEXT);
    if (in < 0) {
        std::printf("*********%.*s*********\n **%s**\n", static_cast<int>(aname.count), aname.text,
                    "ASCII MDFA NOT FOUND");
        poster_(&in);
        return;
    }
    int32_t out = open_channel(false, bname, FM_WRITE, FM_TYPE_MDF);
    if (out < 0) {
        std::printf("*********%.*s*********\n **%s**\n", static_cast<int>(bname.count), bname.text,
                    "BINARY MDF OPEN ERROR");
        poster_(&out);
        int32_t ignored = 0;
        close_channel(in, ignored);
        return;
    }
    ChannelLines lines(in);
    ChannelWordSink sink(out);
    int32_t failure = mdf::ascii_to_binary(lines, sink);
    close_channel(in, failure);
    close_channel(out, failure);
    if (failure < 0)
        poster_(&failure);
}
