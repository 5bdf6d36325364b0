/*
 * Binary machine data file records.
 *
 * A record is N (the word count, header included), kind, entry and N-3 payload words, written in
 * the writer's byte order. Files of early releases use 16-bit units instead; the reader tells
 * them by a first word above 32767 (count and non-zero kind share it) and converts their
 * payload to the word form.
 *
 * Invariants of the reader: it never stores more than the 66-word payload buffer; a record whose
 * payload would not fit, or that fails the entry range test of its kind, is skipped whole
 * (-9999), and so is a real that does not fit its field (a NaN, whose arithmetic would trap
 * later, an infinity, a magnitude whose text would not fit a line); a count below the three
 * header words cannot be skipped and ends the read as a damaged file (-9998); a record cut short
 * by the end of the file is the end of the file (-23). Texts are kept byte for byte: a byte of
 * 128 or more belongs to the text (UTF-8), and removing it would shift the rest of the field.
 */
#include "machine_data/model/mdfbin.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "machine_data/model/fmcalls.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

constexpr int kLegacyMaxUnits = MDF_PAYLOAD_WORDS * 2;

struct StatusText {
    int32_t status;
    const char *text;
};

/* The reader's own statuses, as the file status texts read. */
constexpr StatusText kStatusTexts[] = {
    {MDF_REJECTED, "Invalid MDF record (kind, entry or length out of range)"},
    {MDF_DAMAGED, "Damaged MDF file (record shorter than its header)"},
    {MDF_BAD_TEXT, "Damaged MDFA file (empty, not text, cut short or without a record)"},
    {MDF_UNHOLDABLE, "Real out of the range of an MDF file (0, or 1E-200 <= magnitude < 1E200)"},
};

/* Entry range of a kind; false for an unknown kind. */
bool entry_in_range(int32_t kind, int32_t entry)
{
    switch (kind) {
    case MDF_I: return entry >= 1 && entry <= MD_NI;
    case MDF_R: return entry >= 1 && entry <= MD_NR;
    case MDF_C: return entry >= 0 && entry <= 2106;
    case MDF_L: return entry >= 1 && entry <= MD_NL;
    case MDF_M: return entry >= 1 && entry <= MD_NM;
    case MDF_H: return entry >= 1 && entry <= MD_NH;
    default: return false;
    }
}

bool is_text_kind(int32_t kind) { return kind == MDF_C || kind == MDF_L || kind == MDF_H; }

/* Whether a real payload is not a number, told from its bits: no floating-point operation
   touches it, since comparing a signalling (or, ordered, any) NaN traps under the foundation's
   floating-point set-up. */
bool not_a_number(const int32_t *payload)
{
    uint64_t bits;
    std::memcpy(&bits, payload, sizeof bits);
    return (bits & 0x7ff0000000000000ull) == 0x7ff0000000000000ull && (bits & 0x000fffffffffffffull) != 0;
}

/* Reads and drops n words (or units); 0, -23 or a failure. */
int skip(mdf::Source &src, int n, bool legacy)
{
    int32_t scratch[64];
    while (n > 0) {
        const int chunk = std::min(n, legacy ? 128 : 64);
        const int status = legacy ? src.units(chunk, reinterpret_cast<int16_t *>(scratch))
                                  : src.words(chunk, scratch);
        if (status != 0)
            return status;
        n -= chunk;
    }
    return 0;
}

} // namespace

namespace mdf {

int ByteSource::take(size_t n, void *out)
{
    if (bytes_.size() - at_ < n)
        return MDF_EOF;
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
    return 0;
}

int ByteSource::words(int n, int32_t *out) { return take(static_cast<size_t>(n) * 4, out); }
int ByteSource::units(int n, int16_t *out) { return take(static_cast<size_t>(n) * 2, out); }

int ChannelSource::words(int n, int32_t *out)
{
    int status = 0;
    fm1101_(&channel_, &n, out, &status);
    return status;
}

int ChannelSource::units(int n, int16_t *out)
{
    int status = 0;
    fm1107_(&channel_, &n, out, &status);
    return status;
}

namespace {
/* Bytes read ahead at a time: far more than any request (a record's payload, a skip's piece). */
constexpr size_t kReadAhead = 32768;
} // namespace

ReadAheadSource::ReadAheadSource(int32_t channel) : channel_(channel) {}

int ReadAheadSource::words(int n, int32_t *out) { return take(n, 4, out); }
int ReadAheadSource::units(int n, int16_t *out) { return take(n, 2, out); }

int ReadAheadSource::take(int n, int size, void *out)
{
    if (failure_ != 0)
        return failure_; /* as the channel's pending status */
    if (n < 1)
        return 0;
    const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(size);
    if (bytes > end_ - at_) {
        /* What is left moves to the front; the rest of the piece is read ahead. */
        const size_t capacity = std::max(kReadAhead, bytes);
        if (capacity > capacity_) {
            auto grown = std::make_unique_for_overwrite<uint8_t[]>(capacity);
            md::make_present(grown.get(), capacity);
            if (end_ > at_)
                std::memcpy(grown.get(), piece_.get() + at_, end_ - at_);
            piece_ = std::move(grown);
            capacity_ = capacity;
        } else {
            std::memmove(piece_.get(), piece_.get() + at_, end_ - at_);
        }
        end_ -= at_;
        at_ = 0;
        while (end_ < bytes && !end_of_file_) {
            const int want = static_cast<int>(capacity_ - end_);
            int status = 0;
            fm1109_(&channel_, &want, piece_.get() + end_, &status);
            if (status == MDF_EOF) {
                end_of_file_ = true;
            } else if (status < 0) {
                failure_ = status;
                return status;
            } else {
                end_ += static_cast<size_t>(status);
                end_of_file_ = status < want;
            }
        }
        if (bytes > end_) {
            failure_ = MDF_EOF; /* fewer bytes remain than asked for: nothing is given */
            return failure_;
        }
    }
    /* Most requests are a record's first word, its next two or a real's two: copies of a known
       size are a move or two, where a call to memcpy would cost more than the copy. */
    const uint8_t *from = piece_.get() + at_;
    switch (bytes) {
    case 4: std::memcpy(out, from, 4); break;
    case 8: std::memcpy(out, from, 8); break;
    default: std::memcpy(out, from, bytes); break;
    }
    at_ += bytes;
    return 0;
}

std::string_view Record::text() const
{
    const int n = std::clamp(p, 0, MDF_PAYLOAD_WORDS) * 4;
    return {reinterpret_cast<const char *>(payload), static_cast<size_t>(n)};
}

std::string Record::text_without_nuls() const
{
    std::string t;
    t.reserve(text().size());
    append_text_without_nuls(t);
    return t;
}

void Record::append_text_without_nuls(std::string &to) const
{
    const std::string_view bytes = text();
    for (size_t at = 0; at < bytes.size();) {
        size_t nul = bytes.find('\0', at);
        if (nul == std::string_view::npos)
            nul = bytes.size();
        to.append(bytes, at, nul - at);
        at = nul + 1;
    }
}

int read_record(Source &src, Record &rec)
{
    int32_t first = 0;
    int status = src.words(1, &first);
    if (status != 0)
        return status;
    const bool legacy = first > MDF_MAX_COUNT;
    int32_t count = 0;
    if (!legacy) {
        int32_t head[2] = {0, 0};
        status = src.words(2, head);
        if (status != 0)
            return status;
        count = first;
        rec.kind = head[0];
        rec.entry = head[1];
    } else {
        int16_t u[2];
        std::memcpy(u, &first, sizeof u);
        int16_t entry = 0;
        status = src.units(1, &entry);
        if (status != 0)
            return status;
        count = u[0];
        rec.kind = u[1];
        rec.entry = entry;
    }
    if (count < 3)
        return MDF_DAMAGED;
    const int p = count - 3;
    rec.p = p;
    const int capacity = legacy ? kLegacyMaxUnits : MDF_PAYLOAD_WORDS;
    if (!entry_in_range(rec.kind, rec.entry) || p < 1 || p > capacity) {
        status = skip(src, p, legacy);
        return status != 0 ? status : MDF_REJECTED;
    }
    if (!legacy) {
        status = src.words(p, rec.payload);
        if (status != 0)
            return status;
    } else {
        int16_t units[kLegacyMaxUnits];
        status = src.units(p, units);
        if (status != 0)
            return status;
        if (rec.kind == MDF_I) {
            rec.payload[0] = units[0];
            rec.p = 1;
        } else if (rec.kind == MDF_R || rec.kind == MDF_M) {
            std::memcpy(rec.payload, units, static_cast<size_t>(std::min(p, 4)) * 2);
            rec.p = 2;
        } else {
            int n = p;
            while (n > 0 && units[n - 1] == 0)
                --n;
            std::memcpy(rec.payload, units, static_cast<size_t>(n) * 2);
            rec.p = (2 * n + 3) / 4;
        }
    }
    if ((rec.kind == MDF_R || rec.kind == MDF_M) &&
        (not_a_number(rec.payload) || !real_fits(unpack_real(rec.payload))))
        return MDF_REJECTED;
    return 0;
}

std::vector<int32_t> encode(int32_t kind, int32_t entry, std::span<const int32_t> payload)
{
    std::vector<int32_t> w;
    w.reserve(payload.size() + 3);
    w.push_back(static_cast<int32_t>(payload.size() + 3));
    w.push_back(kind);
    w.push_back(entry);
    w.insert(w.end(), payload.begin(), payload.end());
    return w;
}

std::vector<int32_t> pack_text(std::string_view text)
{
    std::vector<int32_t> w((text.size() + 3) / 4, 0);
    if (!text.empty())
        std::memcpy(w.data(), text.data(), text.size());
    return w;
}

std::vector<int32_t> pack_real(double value)
{
    std::vector<int32_t> w(2);
    std::memcpy(w.data(), &value, sizeof value);
    return w;
}

double unpack_real(const int32_t *payload)
{
    double v;
    std::memcpy(&v, payload, sizeof v);
    return v;
}

bool real_fits(double value)
{
    constexpr double kLow = 1e-200, kHigh = 1e200;
    const double a = std::fabs(value);
    return a == 0.0 || (a >= kLow && a < kHigh);
}

bool record_fits(std::span<const int32_t> words)
{
    if (words.size() < 3 || (words[1] != MDF_R && words[1] != MDF_M))
        return true;
    return words.size() >= 5 && real_fits(unpack_real(&words[3]));
}

std::string real_shown(double value)
{
    char text[32];
    const auto res = std::to_chars(text, text + sizeof text, value);
    std::string shown(text, res.ptr);
    std::replace(shown.begin(), shown.end(), 'e', 'E');
    return shown;
}

std::string header_text()
{
    std::string h = "$$ZARV REL = ";
    h += md::C(kDataVersionText).trimmed();
    h += inches() ? ", DATA UNITS = inches" : ", DATA UNITS = millimeters";
    return h;
}

void each_record(const std::function<void(const std::vector<int32_t> &)> &visit)
{
    // The words of encode(kind, entry, payload), built in one buffer: a save visits thousands of
    // records, each of which would otherwise cost two allocations.
    std::vector<int32_t> w;
    w.reserve(3 + MDF_PAYLOAD_WORDS);
    const auto head = [&](int32_t kind, int32_t entry, size_t payload_words) {
        w.assign(3 + payload_words, 0);
        w[0] = static_cast<int32_t>(payload_words + 3);
        w[1] = kind;
        w[2] = entry;
    };
    const auto word = [&](int32_t kind, int32_t entry, int32_t v) {
        head(kind, entry, 1);
        w[3] = v;
        visit(w);
    };
    const auto real = [&](int32_t kind, int32_t entry, double v) {
        head(kind, entry, 2);
        std::memcpy(w.data() + 3, &v, sizeof v);
        visit(w);
    };
    const auto text = [&](int32_t kind, int32_t entry, std::string_view t) {
        head(kind, entry, (t.size() + 3) / 4);
        if (!t.empty())
            std::memcpy(w.data() + 3, t.data(), t.size());
        visit(w);
    };
    text(MDF_C, 0, header_text());
    for (int n = 1; n <= MD_NI; ++n)
        if (md::I(n) != md::DI(n))
            word(MDF_I, n, md::I(n));
    const auto differs = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) != 0; };
    for (int n = 1; n <= MD_NR; ++n)
        if (differs(md::R(n), md::DR(n)))
            real(MDF_R, n, md::R(n));
    /* A text as a load gives it back: the file holds no NUL (a code text made from a number
       keeps one after its characters), and the loader pads with blanks. A text that only
       differs from its default that way is not written, so saving what was just loaded
       writes the same records. */
    const auto as_loaded = [](std::string_view t) {
        std::string r;
        r.reserve(t.size());
        for (char c : t)
            if (c != '\0')
                r += c;
        r.resize(t.size(), ' ');
        return r;
    };
    for (int n = 1; n <= MD_NC; ++n)
        if (n == 111 || (md::C(n).view() != md::DC(n).view() &&
                         as_loaded(md::C(n).view()) != md::DC(n).view()))
            text(MDF_C, n, md::C(n).view());
    for (int n = 1; n <= MD_NL; ++n)
        if (md::L(n) != md::DL(n))
            word(MDF_L, n, md::Lt(n) ? 'T' : 'F');
    for (int n = 1; n <= MD_NM; ++n)
        if (differs(md::M(n), md::DM(n)))
            real(MDF_M, n, md::M(n));
    for (int n = 1; n <= MD_NH; ++n) {
        const md::Field h = md::H(n);
        if (static_cast<unsigned char>(h.p[0]) <= 32)
            break;
        text(MDF_H, n, h.view());
    }
}

std::vector<std::vector<int32_t>> collect_records()
{
    std::vector<std::vector<int32_t>> out;
    each_record([&](const std::vector<int32_t> &words) { out.push_back(words); });
    return out;
}

void apply_record(const Record &rec, int &history)
{
    std::string text;
    if (is_text_kind(rec.kind))
        text = rec.text_without_nuls();
    const auto add_history = [&] {
        if (history < MD_NH)
            md::H(++history).set(text);
    };
    switch (rec.kind) {
    case MDF_I: md::I(rec.entry) = rec.payload[0]; break;
    case MDF_R: md::R(rec.entry) = unpack_real(rec.payload); break;
    case MDF_M: md::M(rec.entry) = unpack_real(rec.payload); break;
    case MDF_C:
        if (rec.entry == 0 || rec.entry == 111)
            break;
        if (rec.entry >= 1108 && rec.entry <= 2106 && md::I(kDataVersion) < 1300)
            add_history();
        else if (rec.entry >= 1 && rec.entry <= MD_NC)
            md::C(rec.entry).set(text);
        break;
    case MDF_L: {
        const auto *b = reinterpret_cast<const unsigned char *>(rec.payload);
        const auto is = [&](char up) { return b[0] == up || b[0] == up + 32 || b[1] == up || b[1] == up + 32; };
        if (is('T'))
            md::set_L(rec.entry, true);
        else if (is('F'))
            md::set_L(rec.entry, false);
        break;
    }
    case MDF_H: add_history(); break;
    default: break;
    }
}

const char *status_text(int32_t status)
{
    for (const StatusText &t : kStatusTexts)
        if (t.status == status)
            return t.text;
    return nullptr;
}

} // namespace mdf

extern "C" void redmdf_(int32_t *channel, int32_t *p, int32_t *kind, int32_t *entry,
                        int32_t *payload, int32_t *status)
{
    mdf::ChannelSource src(*channel);
    mdf::Record rec;
    *status = mdf::read_record(src, rec);
    *p = rec.p;
    *kind = rec.kind;
    *entry = rec.entry;
    if (*status == 0)
        std::memcpy(payload, rec.payload, sizeof rec.payload);
}
