/*
 * Directory map file (CFI_map_directory_name): maps the leading directory of a name written in
 * another platform's slash-separated form to a local directory.
 *
 * The map file, named by KVII_DIRECTORY_MAP_FILE, is read once, on the first call, through the
 * file manager as a text channel. Each line is a comment ('!' or '#' first), empty or blank, or
 * two tokens, "from" and "to", separated by white space with nothing but white space after
 * them. A token runs to the next white space; one that begins with a double or a single quote
 * runs to the same quote, which must come before any white space (so a quoted token holds no
 * white space, and two quotes give an empty token) and be followed by white space or the end.
 *
 * Each entry is put at the head of the list, so the file's last entry is tried first. A name
 * matches an entry when it begins with the entry's "from" text, compared without regard to case
 * (STR_ncompare_i), followed by '/' or the end; the result is the "to" text followed by the
 * rest of the name as it stands (its '/' separators are kept: '/' is the local separator).
 *
 * Loading is marked as done before anything else, so a failed load is never tried again; every
 * failure is raised, and the entries read before it stay in the list. The channel is closed
 * before a bad line is raised. Lines are read up to 1024 characters; a longer line, which the
 * channel would cut short, is a bad line (a cut line would map to a wrong directory).
 */
#include "files/cfi_dirmap.h"

#include <cctype>
#include <cstring>

#include <torvo/cfi.h>
#include <torvo/fm.h>
#include <torvo/sm.h>
#include <torvo/str.h>

#include "foundation/config_lookup.h"
#include "foundation/error_internal.h"

namespace {

constexpr int kLineSize = 1024;

struct MapEntry {
    char *from;
    int from_length;
    char *to;
    int to_length;
    MapEntry *next;
};

struct DirmapState {
    bool loaded;
    MapEntry *head;
};
DirmapState dm{};

inline bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

struct Token {
    const char *text;
    int length;
};

/* Reads one token from p (not at white space or the end); false when it breaks the format. */
bool read_token(const char *&p, const char *end, Token &t)
{
    if (*p == '"' || *p == '\'') {
        const char quote = *p++;
        t.text = p;
        while (p < end && *p != quote) {
            if (is_space(*p))
                return false;
            ++p;
        }
        if (p == end)
            return false;
        t.length = int(p - t.text);
        ++p;
        return p == end || is_space(*p);
    }
    t.text = p;
    while (p < end && !is_space(*p))
        ++p;
    t.length = int(p - t.text);
    return true;
}

enum class Line { kIgnored, kEntry, kBad };

Line parse_line(const char *line, int n, Token &from, Token &to)
{
    if (n > 0 && (line[0] == '!' || line[0] == '#'))
        return Line::kIgnored;
    const char *p = line, *end = line + n;
    while (p < end && is_space(*p))
        ++p;
    if (p == end)
        return Line::kIgnored;
    if (!read_token(p, end, from))
        return Line::kBad;
    const char *gap = p;
    while (p < end && is_space(*p))
        ++p;
    if (p == gap || p == end || !read_token(p, end, to))
        return Line::kBad;
    while (p < end && is_space(*p))
        ++p;
    return p == end ? Line::kEntry : Line::kBad;
}

void add_entry(const Token &from, const Token &to)
{
    auto *e = static_cast<MapEntry *>(SM_alloc_persistent(sizeof(MapEntry)));
    e->from = SM_string_ncopy_persistent(from.text, from.length);
    e->from_length = from.length;
    e->to = SM_string_ncopy_persistent(to.text, to.length);
    e->to_length = to.length;
    e->next = dm.head;
    dm.head = e;
}

void close_channel(int channel, const char *name, bool raise)
{
    const int keep = 0;
    int status = 0;
    fm1400_(&channel, &keep, &status);
    if (raise && status < 0)
        KV_RAISE(CFI_ERROR_BASE - status, "Trouble closing \"%s\"", name);
}

void load()
{
    dm.loaded = true;
    const char *name = KV__config_value("KVII_DIRECTORY_MAP_FILE");
    if (!name)
        return;
    CMSG spec{};
    if (std::strlen(name) > size_t(CMSG_L_SPEC))
        KV_RAISE(0, "map file name \"%s\" is too long", name);
    CMSG_convert_c_to_cmsg(name, &spec);
    const int access = 1, type = 0;
    int channel = 0;
    fm1010_(&spec, &access, &type, &channel);
    if (channel < 0)
        KV_RAISE(CFI_ERROR_BASE - channel, "trouble opening \"%s\"", name);
    /* Lines of up to kLineSize characters; a longer one, which the channel would cut, is a bad
       line rather than a wrong entry. */
    const int max_record = 8;
    int ignored = 0;
    fm1441_(&channel, &max_record, &kLineSize, &ignored);
    char line[kLineSize + 2];
    for (int number = 1;; ++number) {
        int length = 0, status = 0;
        fm1110_(&channel, &length, line, &status);
        if (status == CFI_END_OF_FILE)
            break;
        if (status < 0) {
            close_channel(channel, name, false);
            KV_RAISE(CFI_ERROR_BASE - status, "Trouble reading \"%s\"", name);
        }
        Token from{}, to{};
        switch (length > kLineSize ? Line::kBad : parse_line(line, length, from, to)) {
        case Line::kIgnored:
            break;
        case Line::kEntry:
            add_entry(from, to);
            break;
        case Line::kBad:
            close_channel(channel, name, false);
            KV_RAISE(0, "bad line format on line %d of \"%s\"", number, name);
        }
    }
    close_channel(channel, name, true);
}

} // namespace

void CFI__reset_directory_map() { dm = DirmapState{}; }

void CFI__discard_directory_map()
{
    while (MapEntry *e = dm.head) {
        dm.head = e->next;
        SM_free(e->from);
        SM_free(e->to);
        SM_free(e);
    }
    dm = DirmapState{};
}

extern "C" KV_API char *CFI_map_directory_name(const char *name)
{
    if (!dm.loaded)
        load();
    if (!name)
        return nullptr;
    const int n = int(std::strlen(name));
    for (const MapEntry *e = dm.head; e; e = e->next) {
        if (n < e->from_length || STR_ncompare_i(name, e->from, e->from_length) != 0)
            continue;
        const char after = name[e->from_length];
        if (after != '/' && after != '\0')
            continue;
        const int rest = n - e->from_length;
        auto *result = static_cast<char *>(SM_alloc(e->to_length + rest + 1));
        std::memcpy(result, e->to, size_t(e->to_length));
        std::memcpy(result + e->to_length, name + e->from_length, size_t(rest) + 1);
        return result;
    }
    return nullptr;
}
