/*
 * Per-user registry store: reader of the REGEDIT4 store file and the key tree it fills.
 *
 * File form. The first line is "REGEDIT4" (a UTF-8 byte-order mark before it and white space
 * or CR after it are allowed); every later line is one of
 *
 *     [ROOT\path\to\key]         starts a key; ROOT is one of the six exact root names
 *     [-ROOT\path]               a deletion line of the import form: ignored, with its values
 *     "name"="text"              string value; \\ and \" stand for \ and "
 *     "name"=hex(2):41,42,00     expandable string: its bytes, one a character, up to the NUL
 *     "name"=dword:0000000a      32-bit number, 1 to 8 hex digits
 *     "name"=hex:..  hex(N):..   any other type, kept as written (hex(1) reads as a string and
 *                                hex(4) of four bytes as a number, as the desktop reads them)
 *     @=...                      the key's default value (the value with the empty name)
 *
 * A hex list may go on over following lines: a line ending in '\' continues on the next, whose
 * leading white space is dropped. Lines starting with ';' and blank lines are comments. Any
 * line that does not parse, a value line before the first valid key line, and the values of a
 * key line that was refused, are skipped: a bad line never stops the reading. The closing quote
 * of a string value is the last '"' of the line, so a text written without escapes reads back
 * whole unless it holds "\\" or "\"". A value or key that appears twice is merged: the later
 * value replaces the earlier one in its place.
 *
 * Bounds: the file is read only up to kMaxFileSize (larger is refused as corrupt); key names,
 * value names and key depth are limited as on the desktop; every other length is bounded by the
 * file's size. Sibling keys and values are indexed by folded name, so reading is n log n.
 *
 * Invariants: a Key's value_index maps the folded name of every one of its values, and no other
 * name, to its position; subkeys are keyed by folded name.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace registry {
namespace {

constexpr const char *kRootNames[kRootCount] = {
    "HKEY_CURRENT_USER", "HKEY_CURRENT_CONFIG", "HKEY_CLASSES_ROOT",
    "HKEY_LOCAL_MACHINE", "HKEY_USERS",        "HKEY_PERFORMANCE_DATA"};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_left(std::string_view s)
{
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view trim_right(std::string_view s)
{
    while (!s.empty() && (is_blank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool starts_with_folded(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[i]) != lower(prefix[i]))
            return false;
    return true;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* The physical lines of a text, without their LF and trailing CR. */
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(std::string_view &line)
    {
        if (pos_ >= text_.size())
            return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos_ = end + 1;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

/* Text with \\ and \" unescaped; any other backslash is kept. */
std::string unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"'))
            ++i;
        out.push_back(s[i]);
    }
    return out;
}

/* A quoted name starting at s[pos] == '"': its unescaped text, pos moved past the closing
   quote; false when the quote is not closed. */
bool read_quoted(std::string_view s, std::size_t &pos, std::string &out)
{
    out.clear();
    for (std::size_t i = pos + 1; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out.push_back(s[++i]);
        } else if (s[i] == '"') {
            pos = i + 1;
            return true;
        } else {
            out.push_back(s[i]);
        }
    }
    return false;
}

/* A comma-separated list of bytes of one or two hex digits each (white space around them and
   one trailing comma allowed); false when anything else is found. */
bool parse_hex_bytes(std::string_view s, std::string &bytes)
{
    bytes.clear();
    s = trim_right(trim_left(s));
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i]))
            ++i;
        int hi = i < s.size() ? hex_value(s[i]) : -1;
        if (hi < 0)
            return false;
        ++i;
        int byte = hi;
        if (i < s.size() && hex_value(s[i]) >= 0)
            byte = hi * 16 + hex_value(s[i++]);
        bytes.push_back(char(byte));
        while (i < s.size() && is_blank(s[i]))
            ++i;
        if (i == s.size())
            break;
        if (s[i] != ',')
            return false;
        ++i;
    }
    return true;
}

/* 1 to 8 hex digits and nothing else. */
bool parse_hex_number(std::string_view s, std::uint32_t &n)
{
    if (s.empty() || s.size() > 8)
        return false;
    n = 0;
    for (char c : s) {
        int v = hex_value(c);
        if (v < 0)
            return false;
        n = n * 16 + std::uint32_t(v);
    }
    return true;
}

/* A text value held as bytes: the bytes up to the first NUL. */
std::string text_of_bytes(const std::string &bytes)
{
    std::size_t nul = bytes.find('\0');
    return nul == std::string::npos ? bytes : bytes.substr(0, nul);
}

/* The data after '=' (continuations joined, trimmed); false when it is not a value form. */
bool parse_data(std::string_view data, Value &value)
{
    if (data.empty())
        return false;
    if (data.front() == '"') {
        if (data.size() < 2 || data.back() != '"')
            return false;
        value.type = Type::string;
        value.text = unescape(data.substr(1, data.size() - 2));
        return true;
    }
    if (starts_with_folded(data, "dword:")) {
        value.type = Type::dword;
        return parse_hex_number(trim_left(data.substr(6)), value.number);
    }
    if (!starts_with_folded(data, "hex"))
        return false;
    std::string_view rest = data.substr(3);
    std::uint32_t kind = 3; /* plain "hex:" is binary data */
    if (!rest.empty() && rest.front() == '(') {
        std::size_t close = rest.find(')');
        if (close == std::string_view::npos || !parse_hex_number(rest.substr(1, close - 1), kind))
            return false;
        rest.remove_prefix(close + 1);
    }
    if (rest.empty() || rest.front() != ':')
        return false;
    std::string bytes;
    if (!parse_hex_bytes(rest.substr(1), bytes))
        return false;
    if (kind == 1 || kind == 2) {
        value.type = kind == 1 ? Type::string : Type::expand_string;
        value.text = text_of_bytes(bytes);
    } else if (kind == 4 && bytes.size() == 4) {
        value.type = Type::dword;
        value.number = 0;
        for (int i = 3; i >= 0; --i)
            value.number = (value.number << 8) | std::uint8_t(bytes[std::size_t(i)]);
    } else {
        value.type = Type::other;
        value.raw = std::string(data);
    }
    return true;
}

/* The key named by a key line's text between its brackets, made when missing; null when the
   line is refused (deletion form, unknown root, bad path). */
Key *key_of_line(Store &store, std::string_view inner)
{
    if (inner.empty() || inner.front() == '-')
        return nullptr;
    std::size_t slash = inner.find('\\');
    std::string_view root_text = inner.substr(0, slash);
    std::string_view path =
        slash == std::string_view::npos ? std::string_view() : inner.substr(slash + 1);
    Root root;
    std::vector<std::string_view> components;
    if (!root_from_name(root_text, root) || !split_key_path(path, components))
        return nullptr;
    if (slash != std::string_view::npos && components.empty())
        return nullptr; /* "[ROOT\]" */
    Key *key = &store.root(root);
    for (std::string_view c : components)
        key = &key->subkey(c);
    return key;
}

} // namespace

bool root_from_name(std::string_view name, Root &root)
{
    for (int i = 0; i < kRootCount; ++i)
        if (name == kRootNames[i]) {
            root = Root(i);
            return true;
        }
    return false;
}

const char *root_name(Root root) { return kRootNames[int(root)]; }

std::string fold(std::string_view name)
{
    std::string out(name);
    for (char &c : out)
        c = lower(c);
    return out;
}

bool split_key_path(std::string_view path, std::vector<std::string_view> &components)
{
    components.clear();
    if (path.empty())
        return true;
    if (path.back() == '\\') {
        path.remove_suffix(1);
        if (path.empty())
            return false;
    }
    while (true) {
        std::size_t slash = path.find('\\');
        std::string_view c = path.substr(0, slash);
        if (c.empty() || c.size() > kMaxKeyNameLength || components.size() >= kMaxKeyDepth)
            return false;
        components.push_back(c);
        if (slash == std::string_view::npos)
            return true;
        path.remove_prefix(slash + 1);
    }
}

const Key *Key::find_subkey(std::string_view name) const
{
    auto it = subkeys.find(fold(name));
    return it == subkeys.end() ? nullptr : it->second.get();
}

const Value *Key::find_value(std::string_view name) const
{
    auto it = value_index.find(fold(name));
    return it == value_index.end() ? nullptr : &values[it->second];
}

Key &Key::subkey(std::string_view name)
{
    std::unique_ptr<Key> &slot = subkeys[fold(name)];
    if (!slot) {
        slot = std::make_unique<Key>();
        slot->name = std::string(name);
    }
    return *slot;
}

void Key::set_value(Value value)
{
    auto [it, added] = value_index.try_emplace(fold(value.name), values.size());
    if (added) {
        values.push_back(std::move(value));
    } else {
        value.name = values[it->second].name; /* the first spelling stays */
        values[it->second] = std::move(value);
    }
}

LoadStatus Store::parse(std::string_view text)
{
    for (Key &r : roots_)
        r = Key();
    Lines lines(text);
    std::string_view line;
    if (!lines.next(line))
        return LoadStatus::corrupt;
    if (line.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        line.remove_prefix(kByteOrderMark.size());
    if (trim_right(line) != kHeader)
        return LoadStatus::corrupt;

    Key *current = nullptr;
    std::string name;
    std::string joined;
    while (lines.next(line)) {
        line = trim_right(trim_left(line));
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            current = line.back() == ']' && line.size() >= 2
                          ? key_of_line(*this, line.substr(1, line.size() - 2))
                          : nullptr;
            continue;
        }
        std::size_t pos = 0;
        if (line.front() == '@') {
            name.clear();
            pos = 1;
        } else if (line.front() != '"' || !read_quoted(line, pos, name)) {
            continue;
        }
        std::string_view data = trim_left(line.substr(pos));
        if (data.empty() || data.front() != '=')
            continue;
        data = trim_left(data.substr(1));
        if (starts_with_folded(data, "hex") && !data.empty() && data.back() == '\\') {
            /* a hex list continued over the following lines */
            joined.assign(data.substr(0, data.size() - 1));
            std::string_view more;
            while (lines.next(more)) {
                more = trim_right(trim_left(more));
                bool again = !more.empty() && more.back() == '\\';
                if (again)
                    more.remove_suffix(1);
                joined.append(more);
                if (!again)
                    break;
            }
            data = joined;
        }
        Value value;
        if (!current || name.size() > kMaxValueNameLength || !parse_data(data, value))
            continue;
        value.name = name;
        current->set_value(std::move(value));
    }
    return LoadStatus::ok;
}

LoadStatus Store::load(const std::string &path, bool *existed)
{
    for (Key &r : roots_)
        r = Key();
    if (existed)
        *existed = false;
    if (path.empty())
        return LoadStatus::no_place;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? LoadStatus::ok : LoadStatus::unreadable;
    if (existed)
        *existed = true;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return LoadStatus::unreadable;
    }
    if (st.st_size < 0 || std::uint64_t(st.st_size) > kMaxFileSize) {
        close(fd);
        return LoadStatus::corrupt;
    }
    std::string text;
    text.resize(std::size_t(st.st_size) + 1); /* one byte more tells a file that grew */
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return LoadStatus::unreadable;
        }
        if (n == 0)
            break;
        got += std::size_t(n);
        if (got == text.size() && text.size() <= kMaxFileSize)
            text.resize(std::min(text.size() * 2, kMaxFileSize + 1));
    }
    close(fd);
    if (got > kMaxFileSize)
        return LoadStatus::corrupt;
    text.resize(got);
    return parse(text);
}

const Key *Store::find_key(Root r, std::string_view path) const
{
    std::vector<std::string_view> components;
    if (!split_key_path(path, components))
        return nullptr;
    const Key *key = &root(r);
    for (std::string_view c : components)
        if (!(key = key->find_subkey(c)))
            return nullptr;
    return key;
}

const Value *Store::find_value(Root r, std::string_view path, std::string_view value_name) const
{
    const Key *key = find_key(r, path);
    return key ? key->find_value(value_name) : nullptr;
}

std::string store_path()
{
    const char *file = std::getenv(kFileVariable);
    if (file && *file)
        return file;
    const char *home = std::getenv("HOME");
    if (!home || !*home)
        return std::string();
    std::string path(home);
    if (path.back() != '/')
        path.push_back('/');
    return path + kHomeRelativePath;
}

std::string expand_environment(std::string_view text)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t open = text.find('%', i);
        if (open == std::string_view::npos)
            break;
        std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos)
            break;
        out.append(text.substr(i, open - i));
        std::string name(text.substr(open + 1, close - open - 1));
        const char *value = nullptr;
        if (!name.empty() && name.find('=') == std::string::npos &&
            name.find('\0') == std::string::npos)
            value = std::getenv(name.c_str());
        if (value)
            out.append(value);
        else
            out.append(text.substr(open, close - open + 1));
        i = close + 1;
    }
    if (i < text.size())
        out.append(text.substr(i));
    return out;
}

} // namespace registry
