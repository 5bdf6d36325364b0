/*
 * National language messages (nat..., NLM_).
 *
 * Language file: 512-byte blocks read through the file manager as a block channel (file type
 * 84). Its header (block 0) holds the type 84, a version 0..3, the entry count n, the first
 * block and byte size of the index and of the string pool, and the language name (20 bytes).
 * The index holds n pairs {offset of the English text, offset of its translation} into the
 * pool, sorted by English text in unsigned byte order; the pool holds NUL-terminated texts.
 * All integers are 32-bit little-endian. The file is outside input: every size is checked
 * against the file's size before anything is allocated, every offset against the pool, the
 * pool must end with a NUL (so that every text ends inside it) and the name inside its 20
 * bytes; a file that breaks a rule gives -38 and changes nothing.
 *
 * Table: n entries {English, translation, hit count} in index order, pointing into the pool;
 * both in persistent storage, kept until another file replaces them. A look-up takes the text
 * without its trailing white space (but never past its last newline), finds it by binary
 * search and counts a hit.
 *
 * nat101_ translates a text, or else, when it holds a '-', its two halves NAME- and VALUE
 * apart (at most 131 characters of the text are looked at). In checking mode a text without
 * translation is reported ("NLM FAILURE") when the loaded file marks a detection run (the
 * translation of "OK" begins with '#'), unless it is empty, begins with '#' or is one of the
 * exempt texts.
 *
 * NLM_format_string uses a translated format only when its conversions (letters, length
 * modifiers, stars, in order) equal the English format's; otherwise the English format is used
 * and the mismatch noted, so that a faulty translation can never take the wrong arguments.
 * "%n" writes nothing, and every piece is measured before it is written.
 *
 * At exit the hits writer (registered once, by the first nat000_ that finds a file through
 * KVII_LANGUAGE) lists the entries used, when KVII_NLMHITS asks for it and the file manager is
 * still running; its failures are silent.
 */
#include <torvo/nlm.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <torvo/cfi.h>
#include <torvo/env.h>
#include <torvo/fm.h>
#include <torvo/mach.h>
#include <torvo/sm.h>
#include <torvo/uistubs.h>

#include "foundation/config_lookup.h"
#include "foundation/error_internal.h"
#include "foundation/nlm_internal.h"
#include "foundation/printf_internal.h"

namespace {

constexpr int kBlock = 512;
constexpr int kPiece = 63 * kBlock;
constexpr int kHeaderBytes = 56;
constexpr int kLanguageType = 2084;
constexpr int kHitsType = 60;
constexpr int kNameField = 20;
constexpr int kWorkBuffer = 132;
constexpr int kMaxDirectory = CMSG_L_SPEC;
constexpr int kHitsRecordLength = 256;
constexpr const char *kSource = "nat000";

struct Entry {
    const char *english;
    const char *translation;
    int32_t hits;
};

/* The module's state; hits_registered survives a reset, since an exit handler stays. */
struct NlmState {
    int mode; /* 0 before nat000_, 1 translating, 2 not translating */
    Entry *table;
    char *pool;
    int count;
    char language[kNameField + 1];
    CMSG loaded;
    char program[CMSG_L_SPEC + 1];
    char debug[5];      /* detection, system log, terminal, note, information window */
    int marker;         /* -1 not yet worked out, else 0 or 1 */
    int enable_switch;  /* nat020_ and nat024; consulted by nothing */
};

NlmState initial_state()
{
    NlmState s{};
    std::strcpy(s.language, "ENGLISH");
    s.debug[0] = s.debug[1] = s.debug[2] = 1;
    s.marker = -1;
    s.enable_switch = 1;
    return s;
}

NlmState ns = initial_state();
bool hits_registered = false;

/* The translation's way to the formatted edit (NLM__register_translator_sink); it survives a
   reset as hits_registered does. */
struct TranslatorHandover {
    NLM_translator_sink_fn sink;
    bool pending; /* switched on before a sink was registered */
};
TranslatorHandover handover{};

/* Hands the translation to the formatted edit, or keeps it until the edit registers. */
void switch_translation_on()
{
    if (handover.sink)
        handover.sink(nat111_);
    else
        handover.pending = true;
}

constexpr const char *kExempt[] = {
    "TFR-ISO", "TFR-TRI", "L1",      "L2",     "L4",     "L6",         "L9",
    "Blue",    "Green",   "Cyan",    "Red",    "Magenta", "Yellow",    "White",
    "Olive",   "Pink",    "Brown",   "Orange", "Purple", "Dark-Red",   "Aquamarine",
    "Gray",    "Quorvelland V12.0",  " -"};

/* ---- look-up ------------------------------------------------------------------------------- */

/* The length of a text's key: trailing white space dropped, but never past a newline. */
int key_length(const char *text, int n)
{
    while (n > 0 && std::isspace(static_cast<unsigned char>(text[n - 1])) && text[n - 1] != '\n')
        --n;
    return n;
}

/* Unsigned byte comparison of a counted key with a NUL-terminated text. */
int compare(const char *key, int n, const char *text)
{
    for (int i = 0; i < n; ++i) {
        const unsigned char a = static_cast<unsigned char>(key[i]);
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == 0)
            return 1;
        if (a != b)
            return a < b ? -1 : 1;
    }
    return text[n] == 0 ? 0 : -1;
}

Entry *search(const char *text, int n)
{
    const int k = key_length(text, n);
    int low = 0, high = ns.count - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        const int c = compare(text, k, ns.table[mid].english);
        if (c == 0)
            return &ns.table[mid];
        if (c < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

/* A look-up that counts a hit. */
Entry *lookup(const char *text, int n)
{
    Entry *e = search(text, n);
    if (e)
        ++e->hits;
    return e;
}

/* ---- reports --------------------------------------------------------------------------------- */

bool exempt(const char *key)
{
    for (const char *e : kExempt)
        if (std::strcmp(e, key) == 0)
            return true;
    return false;
}

/* Reports a text without translation (checking level 1 or more, in a detection run). */
void report(const char *text, int n)
{
    if (MACH__checking_level < 1 || !text)
        return;
    if (ns.marker < 0) {
        const Entry *ok = search("OK", 2);
        ns.marker = ok && ok->translation[0] == '#' ? 1 : 0;
    }
    if (!ns.marker || !ns.debug[0])
        return;
    /* The key, in a buffer of its own (no C++ object lives across the output hooks, which may
       raise); a report is cut to the length of a message. A length below zero (a text of more
       than INT_MAX bytes, its length taken as an int) reports nothing. */
    char key[ERROR_MESSAGE_SIZE];
    const int k = std::clamp(key_length(text, n), 0, int(sizeof key) - 1);
    std::memcpy(key, text, size_t(k));
    key[k] = '\0';
    if (k == 0 || key[0] == '#' || exempt(key))
        return;
    static const char kLine[] = "NLM FAILURE: \"%s\"\n";
    if (ns.debug[3])
        ERROR_note(kSource, __LINE__, kLine, key);
    if (ns.debug[1])
        ERROR_lprintf(kLine, key);
    if (ns.debug[2]) {
        std::printf(kLine, key);
        std::fflush(stdout);
    }
    if (ns.debug[4])
        listUIprintf(kLine, key);
}

/* ---- the language file ---------------------------------------------------------------------- */

inline uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

/* Reads size bytes from the block channel, starting at block first, in pieces of 63 blocks. */
int read_pieces(int channel, int64_t first, int64_t size, unsigned char *out)
{
    for (int64_t done = 0; done < size; done += kPiece) {
        const int count = int(std::min<int64_t>(kPiece, size - done));
        const int block = int(first + done / kBlock);
        int status = 0;
        fm1120_(&channel, &block, &count, out + done, &status);
        if (status < 0)
            return status;
        if (status < count)
            return CFI_END_OF_FILE;
    }
    return 0;
}

/* What a successful read of a language file gives. */
struct Loaded {
    Entry *table = nullptr;
    char *pool = nullptr;
    int count = 0;
    char language[kNameField + 1] = "";
};

/* Reads and checks the open language file; 0, or the CFI status (-38 for a file that breaks
   the format), with nothing left allocated on failure. */
int read_language_file(int channel, Loaded &out)
{
    unsigned char header[kBlock];
    const int zero = 0, one_block = kBlock;
    int status = 0;
    fm1120_(&channel, &zero, &one_block, header, &status);
    if (status < 0)
        return status;
    if (status < kHeaderBytes)
        return CFI_INVALID_FORMAT;
    const uint32_t type = le32(header), version = le32(header + 4);
    if (type != 84 || version > 3)
        return CFI_INVALID_FORMAT;
    const int64_t n = int32_t(le32(header + 16));
    const int64_t index_block = int32_t(le32(header + 20));
    const int64_t index_size = int32_t(le32(header + 24));
    const int64_t pool_block = int32_t(le32(header + 28));
    const int64_t pool_size = int32_t(le32(header + 32));
    const char *name = reinterpret_cast<const char *>(header + 36);
    if (!std::memchr(name, '\0', kNameField))
        return CFI_INVALID_FORMAT;

    int file_size = 0;
    const int attribute_size = 6;
    fm1440_(&channel, &attribute_size, &file_size, &status);
    if (status < 0)
        return status;
    if (n < 0 || index_block < 0 || pool_block < 0 || index_size < 8 * n || pool_size < 0 ||
        index_block * kBlock + index_size > file_size || pool_block * kBlock + pool_size > file_size)
        return CFI_INVALID_FORMAT;
    if (n * int64_t(sizeof(Entry)) > INT_MAX || pool_size >= INT_MAX)
        return CFI_OUT_OF_MEMORY;

    unsigned char *index = index_size > 0 ? static_cast<unsigned char *>(SM_alloc(int(index_size)))
                                          : nullptr;
    char *pool = static_cast<char *>(SM_alloc_persistent(int(pool_size) + 1));
    Entry *table = n > 0 ? static_cast<Entry *>(SM_alloc_persistent(int(n * sizeof(Entry))))
                         : nullptr;
    auto give_back = [&] {
        if (index)
            SM_free(index);
        SM_free(pool);
        if (table)
            SM_free(table);
    };
    status = read_pieces(channel, index_block, index_size, index);
    if (status == 0)
        status = read_pieces(channel, pool_block, pool_size,
                             reinterpret_cast<unsigned char *>(pool));
    if (status == 0 && n > 0 && (pool_size == 0 || pool[pool_size - 1] != '\0'))
        status = CFI_INVALID_FORMAT;
    for (int64_t i = 0; status == 0 && i < n; ++i) {
        const uint32_t english = le32(index + 8 * i), translation = le32(index + 8 * i + 4);
        if (english >= pool_size || translation >= pool_size) {
            status = CFI_INVALID_FORMAT;
            break;
        }
        table[i] = Entry{pool + english, pool + translation, 0};
    }
    if (status != 0) {
        give_back();
        return status;
    }
    if (index)
        SM_free(index);
    pool[pool_size] = '\0';
    out.table = table;
    out.pool = pool;
    out.count = int(n);
    std::memcpy(out.language, name, kNameField);
    out.language[kNameField] = '\0';
    return 0;
}

bool same_spec(const CMSG &a, const CMSG &b)
{
    return a.count == b.count && std::memcmp(a.text, b.text, a.count) == 0;
}

/* Loads the language file spec; 0 or a negative CFI status, the earlier state kept. */
int load_file(const CMSG &spec)
{
    if (ns.mode == 1 && same_spec(spec, ns.loaded))
        return 0;
    const int access = 1;
    int channel = 0;
    fm1020_(&spec, &access, &kLanguageType, &channel);
    if (channel < 0)
        return channel;
    Loaded loaded;
    const int status = read_language_file(channel, loaded);
    const int keep = 0;
    int close_status = 0;
    fm1400_(&channel, &keep, &close_status);
    if (status != 0)
        return status;
    if (ns.table)
        SM_free(ns.table);
    if (ns.pool)
        SM_free(ns.pool);
    ns.table = loaded.table;
    ns.pool = loaded.pool;
    ns.count = loaded.count;
    std::memcpy(ns.language, loaded.language, sizeof ns.language);
    ns.loaded = spec;
    ns.mode = 1;
    return 0;
}

/* The language file of the program in a directory, loaded; 0 or a status. */
int load_from(const char *directory)
{
    CMSG dir{}, name{}, spec{};
    CMSG_convert_c_to_cmsg(directory, &dir);
    CMSG_convert_c_to_cmsg(ns.program, &name);
    int status = 0;
    fm1860_(&dir, &kLanguageType, &name, &spec, &status);
    if (status != 0)
        return status;
    return load_file(spec);
}

/* A configuration variable usable as a directory: set and 1..132 characters long, into out.
   Asked without a raise (an unset KVII_ROOT_DIR is only "not given" here). */
const char *directory_variable(const char *name, char *out)
{
    CMSG variable{}, value{};
    CMSG_convert_c_to_cmsg(name, &variable);
    const int capacity = kMaxDirectory;
    int status = 0;
    env_ftn_translate_variable_(&variable, &capacity, &value, &status);
    if (status != 0 || value.count == 0)
        return nullptr;
    std::memcpy(out, value.text, value.count);
    out[value.count] = '\0';
    return out;
}

/* ---- the hits file ---------------------------------------------------------------------------- */

void write_hits_file()
{
    if (ns.mode != 1 || !ns.table || !(cfiCom.flags & CFI_OPTION_STARTED))
        return;
    const char *kind = KV__config_value("KVII_NLMHITS");
    if (!kind)
        return;
    const std::string_view k(kind);
    if (k != "FILE" && k != "TRANS" && k != "COUNT" && k != "ALL")
        return;
    char directory_text[kMaxDirectory + 1];
    const char *directory = directory_variable("KVII_LANGUAGE", directory_text);
    if (!directory)
        return;
    const int code = kv::catch_errors([&] {
        char file[CMSG_L_SPEC + 8];
        std::snprintf(file, sizeof file, "%s.HITS", ns.program);
        CMSG dir{}, name{}, spec{};
        if (CMSG_convert_c_to_cmsg(directory, &dir) != 0 || CMSG_convert_c_to_cmsg(file, &name) != 0)
            return;
        int status = 0;
        fm1860_(&dir, &kHitsType, &name, &spec, &status);
        if (status != 0)
            return;
        const int replace = 3;
        int channel = 0;
        fm1010_(&spec, &replace, &kHitsType, &channel);
        if (channel < 0)
            return;
        const int max_record = 8;
        fm1441_(&channel, &max_record, &kHitsRecordLength, &status);
        for (int i = 0; i < ns.count && status == 0; ++i) {
            const Entry &e = ns.table[i];
            if (e.hits == 0)
                continue;
            const bool same = e.english == e.translation;
            std::string line;
            char count[16];
            std::snprintf(count, sizeof count, "%6d ", e.hits);
            if (k == "COUNT" || k == "ALL")
                line = count;
            line.append(1, '\'').append(e.english).append(1, '\'');
            if ((k == "TRANS" || k == "ALL") && !same)
                line.append(" = '").append(e.translation).append(1, '\'');
            const int n = int(line.size());
            fm1210_(&channel, &n, line.data(), &status);
        }
        const int keep = 0;
        fm1400_(&channel, &keep, &status);
    });
    if (code != 0)
        ERROR_acknowledge_handled();
}

/* ---- formatting ------------------------------------------------------------------------------- */

struct Conversion {
    bool valid = false;
    bool width_star = false, precision_star = false;
    char length[3] = {0, 0, 0};
    char letter = 0;
    const char *end = nullptr; /* the character after the letter */
    long widest = 0;           /* the largest width or precision written in digits */
};

/* The widest field a translation may write in digits: one piece of the output never needs
   more room than this. */
constexpr long kWidestField = 4999;

bool takes_argument(char c) { return c != 0 && std::strchr("diouxXcCeEfFgGaAsSTpn", c) != nullptr; }

/* Scans the conversion that begins at the '%' at p: flags, at most two numeric slots (width,
   then a precision after '.'), at most two stars, length modifiers, the letter. */
Conversion scan(const char *p)
{
    Conversion c;
    const char *q = p + 1;
    int slots = 0, stars = 0;
    long number = 0;
    bool dot = false, in_number = false;
    for (;; ++q) {
        const char ch = *q;
        if (ch == ' ' || ch == '\t' || ch == '+' || ch == '-' || ch == '#' || (ch == '0' && !in_number)) {
            continue;
        } else if (ch >= '0' && ch <= '9') {
            if (!in_number) {
                if (slots == 2)
                    break;
                ++slots;
                in_number = true;
                number = 0;
            }
            number = std::min(number * 10 + (ch - '0'), kWidestField + 1);
            c.widest = std::max(c.widest, number);
        } else if (ch == '*') {
            if (stars == 2 || slots == 2)
                break;
            ++stars;
            ++slots;
            (dot ? c.precision_star : c.width_star) = true;
            in_number = false;
        } else if (ch == '.') {
            if (dot)
                break;
            dot = true;
            in_number = false;
            if (slots == 0)
                slots = 1;
        } else {
            break;
        }
    }
    int n = 0;
    while (n < 2 && *q && std::strchr("hlLqjzt", *q))
        c.length[n++] = *q++;
    c.letter = *q;
    c.end = *q ? q + 1 : q;
    c.valid = takes_argument(c.letter);
    return c;
}

/* Calls f on each conversion of a format (a "%%" is none), in order; f returns false to stop
   the walk. */
template <class F>
void for_each_conversion(const char *format, F f)
{
    for (const char *p = std::strchr(format, '%'); p; p = std::strchr(p, '%')) {
        if (p[1] == '%') {
            p += 2;
            continue;
        }
        const Conversion c = scan(p);
        if (!f(c))
            return;
        p = c.end;
    }
}

/* Whether every conversion of a format writes its width and precision within kWidestField. */
bool modest_fields(const char *format)
{
    bool modest = true;
    for_each_conversion(format, [&](const Conversion &c) {
        modest = !(c.valid && c.widest > kWidestField);
        return modest;
    });
    return modest;
}

/* The arguments a format takes, as a text: per conversion its stars, modifiers and letter. */
std::string signature(const char *format)
{
    std::string s;
    for_each_conversion(format, [&](const Conversion &c) {
        if (c.valid) {
            s += c.width_star ? "*" : "";
            s += c.precision_star ? ".*" : "";
            s += c.length;
            s += c.letter;
            s += ';';
        }
        return true;
    });
    return s;
}

class Formatter : public kv::PrintfPieces {
public:
    explicit Formatter(va_list args) : PrintfPieces(args) {}

    std::string run(const char *format)
    {
        const char *p = format;
        while (*p) {
            const char *percent = std::strchr(p, '%');
            if (!percent) {
                out_ += p;
                break;
            }
            out_.append(p, size_t(percent - p));
            if (percent[1] == '%') {
                out_ += '%';
                p = percent + 2;
                continue;
            }
            const Conversion c = scan(percent);
            piece(c, std::string(percent, size_t(c.end - percent)));
            p = c.end;
        }
        return out_;
    }

private:
    void piece(const Conversion &c, std::string spec)
    {
        if (!c.valid) {
            out_ += spec; /* not a conversion: the text stands */
            return;
        }
        const Stars st = take_stars(c.width_star, c.precision_star, 0, 0);
        const std::string_view len(c.length);
        switch (c.letter) {
        case 'T':
        case 'S':
            if (len == "l" || c.letter == 'S') {
                print_value(st, spec, va_arg(args_, const wchar_t *)); /* %S, %lT: a wide text */
                return;
            }
            /* %T: a text of the program, printed in its translation */
            spec.back() = 's';
            print_value(st, spec, nat110(va_arg(args_, const char *)));
            return;
        case 'C':
            print_value(st, spec, va_arg(args_, wint_t)); /* %C is %lc */
            return;
        default:
            print_standard(st, spec, c.letter, len); /* every other valid letter is standard */
            return;
        }
    }
};

void copy_out(const char *text, int n, int capacity, char *out, int *out_length)
{
    const int k = std::max(0, std::min(n, capacity));
    std::memmove(out, text, size_t(k));
    *out_length = k;
}

} // namespace

void NLM__reset_module() { ns = initial_state(); }

void NLM__register_translator_sink(NLM_translator_sink_fn sink)
{
    handover.sink = sink;
    if (sink && handover.pending) {
        handover.pending = false;
        sink(nat111_);
    }
}

int NLM__load_file(const CMSG *spec) { return load_file(*spec); }

void NLM__discard_file()
{
    if (ns.table)
        SM_free(ns.table);
    if (ns.pool)
        SM_free(ns.pool);
    ns = initial_state();
}

extern "C" {

KV_API int nat000_(const int *mode, const CMSG *program)
{
    const uint32_t n = std::min<uint32_t>(program->count, CMSG_L_SPEC);
    std::memcpy(ns.program, program->text, n);
    ns.program[n] = '\0';
    if (*mode != 1)
        return *mode;
    switch_translation_on();
    if (MACH__checking_level >= 1) {
        if (const char *detect = KV__config_value("KVII_NLM_DETECT")) {
            const std::string_view d(detect);
            auto outputs = [](char log, char terminal, char window) {
                ns.debug[1] = log;
                ns.debug[2] = terminal;
                ns.debug[4] = window;
            };
            if (d == "off")
                ns.debug[0] = 0;
            else if (d == "SYSLOG")
                outputs(1, 0, 0);
            else if (d == "TERM")
                outputs(0, 1, 0);
            else if (d == "INFO_WIN")
                outputs(0, 0, 1);
        }
    }
    char language_text[kMaxDirectory + 1], root_text[kMaxDirectory + 1];
    const char *language = directory_variable("KVII_LANGUAGE", language_text);
    if (language && std::strcmp(language, "ENGLISH") != 0 && load_from(language) == 0) {
        if (hits_registered)
            return 0;
        hits_registered = true;
        return std::atexit(write_hits_file);
    }
    const char *root = directory_variable("KVII_ROOT_DIR", root_text);
    if (root && load_from(root) == 0)
        return 0;
    if (ns.mode != 1)
        ns.mode = 2;
    return 0;
}

KV_API int nat004_(CMSG *language)
{
    CMSG_convert_c_to_cmsg(ns.language, language);
    return 0;
}

KV_API void nat101_(const char *base, const int *offset, const int *length, const int *capacity,
                    char *out, int *out_length)
{
    kv::boundary([&] {
        const char *text = base + *offset;
        const int n = std::max(*length, 0), cap = std::max(*capacity, 0);
        copy_out(text, n, cap, out, out_length);
        if (ns.mode != 1)
            return;
        if (const Entry *e = lookup(text, n)) {
            copy_out(e->translation, int(std::strlen(e->translation)), cap, out, out_length);
            return;
        }
        const std::string work(text, size_t(std::min(n, kWorkBuffer - 1)));
        const size_t dash = work.find('-');
        if (dash == std::string::npos) {
            report(work.c_str(), int(work.size()));
            return;
        }
        const std::string prefix = work.substr(0, dash + 1);
        std::string suffix = work.substr(dash + 1), untranslated_suffix = suffix;
        if (!suffix.empty() && suffix[0] == ' ') {
            const size_t first = suffix.find_first_not_of(' ');
            suffix = first == std::string::npos ? std::string() : suffix.substr(first);
            untranslated_suffix = ' ' + suffix;
        }
        const Entry *s = lookup(suffix.c_str(), int(suffix.size()));
        if (!s)
            report(suffix.c_str(), int(suffix.size()));
        const Entry *p = lookup(prefix.c_str(), int(prefix.size()));
        if (!p)
            report(prefix.c_str(), int(prefix.size()));
        if (!p && !s)
            return;
        std::string result = p ? std::string(p->translation) : prefix;
        result += s ? std::string(s->translation) : untranslated_suffix;
        copy_out(result.data(), int(result.size()), cap, out, out_length);
    });
}

KV_API void nat100_(const CMSG *in, CMSG *out)
{
    const int offset = 0, length = int(std::min<uint32_t>(in->count, CMSG_L_SPEC));
    const int capacity = CMSG_L_SPEC;
    int n = 0;
    CMSG copy = *in; /* in and out may be the same string */
    nat101_(copy.text, &offset, &length, &capacity, out->text, &n);
    out->count = uint32_t(n);
    out->text[n] = '\0';
}

KV_API int nat111_(const CMSG *in, CMSG *out)
{
    const uint32_t n = std::min<uint32_t>(in->count, CMSG_L_SPEC);
    if (out != in) {
        std::memmove(out->text, in->text, n);
        out->count = n;
        out->text[n] = '\0';
    }
    if (ns.mode != 1)
        return 0;
    if (const Entry *e = lookup(in->text, int(n))) {
        const size_t k = std::min(std::strlen(e->translation), size_t(CMSG_L_SPEC));
        std::memcpy(out->text, e->translation, k);
        out->count = uint32_t(k);
        out->text[k] = '\0';
        return 1;
    }
    if (!std::memchr(out->text, '*', n))
        report(out->text, int(n));
    return 0;
}

KV_API int nat020_(const int *flag)
{
    const int previous = ns.enable_switch;
    ns.enable_switch = *flag == 1 ? 1 : 0;
    return previous;
}

KV_API int nat030_(void) { return 1; }

KV_API const char *nat110(const char *text)
{
    if (!text || ns.mode != 1)
        return text;
    const int n = int(std::strlen(text));
    if (const Entry *e = lookup(text, n))
        return e->translation;
    report(text, n);
    return text;
}

KV_API char nat024(int flag)
{
    const int previous = ns.enable_switch;
    ns.enable_switch = flag != 0 ? 1 : 0;
    return char(previous);
}

KV_API char *NLM_format_string(const char *format, ...)
{
    if (!format)
        return nullptr;
    const char *chosen = nat110(format);
    if (chosen != format && signature(chosen) != signature(format)) {
        ERROR_note(kSource, __LINE__,
                   "Translation of \"%s\" takes other arguments than the English text; the "
                   "English text is used\n",
                   format);
        chosen = format;
    } else if (chosen != format && !modest_fields(chosen)) {
        ERROR_note(kSource, __LINE__,
                   "Translation of \"%s\" writes a field wider than %ld characters; the English "
                   "text is used\n",
                   format, kWidestField);
        chosen = format;
    }
    va_list args;
    va_start(args, format);
    char *result = kv::boundary([&] {
        Formatter f(args);
        const std::string text = f.run(chosen);
        return SM_string_ncopy(text.data(), int(text.size()));
    });
    va_end(args);
    return result;
}

KV_API void NLM_set_debug_value(int which, char value)
{
    if (MACH__checking_level >= 1 && which >= 1 && which <= 5)
        ns.debug[which - 1] = value;
}

KV_API char NLM_ask_debug_value(int which)
{
    if (MACH__checking_level < 1 || which < 1 || which > 5)
        return 0;
    return ns.debug[which - 1];
}

} // extern "C"
