/*
 * Shared pieces of the summary's section printers (see dssect.h). Lines go out through the line
 * writers; number texts come from the number converters of the machine data model.
 */
#include "machine_data/listing/dssect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "machine_data/listing/dswr.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace ds {

namespace {

constexpr int kCodes = 600;

md_ftnlen width_of(std::string_view text) { return static_cast<md_ftnlen>(text.size()); }

/* The first n characters of a field, n clamped to the field. */
std::string_view head(const md::Field &f, int32_t n)
{
    // The lengths passed in are machine data entries; without the clamp a negative one would
    // become a huge size_t. A length of -1 gives an empty view, one above f.w the whole field.
    return f.view().substr(0, static_cast<size_t>(std::clamp(n, 0, f.w)));
}

} // namespace

void begin(std::string_view title)
{
    mdfclr_();
    dswr4_(title.data(), width_of(title));
    blank();
}

void blank() { line(" "); }

void line(std::string_view text)
{
    // An empty view, such as choice returns for a number outside its list, may hold a null
    // pointer, so one blank is written in its place.
    if (text.empty())
        text = " ";
    dswr1_(text.data(), width_of(text));
}

void value(std::string_view label, int c, std::string_view v)
{
    const int32_t column = c;
    dswr_(label.data(), &column, v.data(), width_of(label), width_of(v));
}

void three(std::string_view t1, int c2, std::string_view t2, int c3, std::string_view t3)
{
    const int32_t a = c2, b = c3;
    dswr2_(t1.data(), &a, t2.data(), &b, t3.data(), width_of(t1), width_of(t2), width_of(t3));
}

std::string real(double v, int d)
{
    // The buffer starts as 24 blanks and is never shortened, so the result keeps its trailing
    // blanks; compact removes them where the number stands inside a sentence.
    std::string s(kNumber, ' ');
    const int32_t decimals = d;
    xrealc_(&v, &decimals, s.data(), kNumber);
    return s;
}

std::string integer(int v)
{
    std::string s(kNumber, ' ');
    const int32_t value = v;
    xintc_(&value, s.data(), kNumber);
    return s;
}

std::string compact(std::string_view text)
{
    std::string s(text);
    if (s.empty())
        return s;
    // n carries the length in and the remaining length out; the clamp lets resize only shorten the
    // text.
    int32_t n = static_cast<int32_t>(s.size());
    strip_(s.data(), &n, static_cast<md_ftnlen>(s.size()));
    s.resize(static_cast<size_t>(std::clamp<int32_t>(n, 0, static_cast<int32_t>(s.size()))));
    return s;
}

std::string piece(std::string_view text, size_t width)
{
    std::string s(text.substr(0, width));
    s.resize(width, ' ');
    return s;
}

void real_line(std::string_view label, int c, double v, int d) { value(label, c, real(v, d)); }

void integer_line(std::string_view label, int c, int v) { value(label, c, integer(v)); }

std::string_view choice(int n, std::initializer_list<std::string_view> texts)
{
    if (n < 1 || static_cast<size_t>(n) > texts.size())
        return {};
    return texts.begin()[n - 1];
}

static_assert(DSWR_LINE == 132, "a composed line is one summary line");

Line &Line::add(std::string_view text)
{
    // n_ never exceeds kWidth, so the subtraction cannot wrap. Text past the end is dropped: with
    // n_ at 130, a 5-character text adds 2.
    const size_t n = std::min(text.size(), kWidth - n_);
    if (n > 0)
        std::memcpy(s_ + n_, text.data(), n);
    n_ += n;
    return *this;
}

Line &Line::add(std::string_view text, size_t width)
{
    // The piece is cut to the room left before the text is cut to the piece, so n <= w holds for
    // the padding. With n_ at 120, width 40 gives w = 12, and a 5-character text gets 7 blanks.
    const size_t w = std::min(width, kWidth - n_);
    const size_t n = std::min(text.size(), w);
    if (n > 0)
        std::memcpy(s_ + n_, text.data(), n);
    std::memset(s_ + n_ + n, ' ', w - n);
    n_ += w;
    return *this;
}

std::string Line::text() const
{
    // Only the first n_ characters of s_ have been set; the rest is uninitialised and must not be
    // read.
    std::string_view v(s_, n_);
    const size_t end = v.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(v.substr(0, end + 1));
}

void Line::write() const
{
    dswr1_(s_, static_cast<md_ftnlen>(n_));
}

// The range test must come first, as it keeps n from indexing outside the tables.
bool code_valid(int n) { return n >= 1 && n <= kCodes && md::I(kCodeValid + n) == 1; }

std::string_view code_text(int n, bool whole)
{
    if (n < 1 || n > kCodes)
        return {};
    // The result is a view, not a copy, so use it before the entry changes.
    const md::Field text = md::C(kCodeText + n);
    return whole ? text.view() : head(text, md::I(kCodeLength + n));
}

std::string_view address(int n)
{
    if (n < 1 || n > kFormatCount)
        return {};
    return head(md::C(kFmtAddress + n), md::I(kFmtAddressLength + n));
}

bool format_valid(int n) { return n >= 1 && n <= kFormatCount && md::I(kFmtValid + n) == 1; }

} // namespace ds
