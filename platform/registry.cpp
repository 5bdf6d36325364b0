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
 * A hex list may go on over following lines: a line ending in '\' continues on the next; white
 * space before the '\' and at the start of the next line is dropped. Lines starting with ';'
 * and blank lines are comments. Any line that does not parse, a value line before the first
 * valid key line, and the values of a key line that was refused, are skipped: a bad line never
 * stops the reading. The closing quote of a string value is the last '"' of the line, so a
 * text written without escapes reads back whole unless it holds "\\" or "\"". A value or key
 * that appears twice is merged: the later value replaces the earlier one in its place.
 *
 * Bounds: the file is read only up to kMaxFileSize (larger is refused as corrupt); key names,
 * value names and key depth are limited as on the desktop; every other length is bounded by the
 * file's size. Sibling keys and values are indexed by folded name, so reading is n log n.
 *
 * Writing. Store::text() writes the tree in the same form, so that reading it back gives the
 * same tree: every key that has values or no subkeys gets a key line (the others are implied
 * by the keys below them), numbers are dword: lines, expandable strings hex(2): lists,
 * strings quoted with \\ and \" escaped (hex(1): when they hold a line feed), values of
 * other types as they were read. Long hex lists go on over continuation lines. update() holds
 * an exclusive advisory lock (flock) on "<store>.lock" while it reads the store afresh, applies
 * the change and replaces the file: the new text is written to an exclusively created file
 * beside it (mode 0600), flushed with fsync and renamed over the old one, so that a failed
 * write leaves the old store intact and concurrent changers never lose each other's values.
 *
 * Invariants: a Key's value_index maps the folded name of every one of its values, and no other
 * name, to its position; subkeys are keyed by folded name.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

/* Text with \ and " escaped, for a quoted name or string. */
std::string escape(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

/* "prefix" followed by the bytes as two-digit hex numbers separated by commas, going on over
   continuation lines ("\" at the end, two blanks at the start of the next) past column 76;
   column is where the value line has got to. */
void append_hex(std::string &out, size_t column, const char *prefix, std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    out += prefix;
    column += std::strlen(prefix);
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = (unsigned char)bytes[i];
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
        column += 2;
        if (i + 1 < bytes.size()) {
            out.push_back(',');
            ++column;
            if (column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
}

void append_value(std::string &out, const Value &v)
{
    size_t start = out.size();
    if (v.name.empty())
        out += '@';
    else
        out += '"' + escape(v.name) + '"';
    out += '=';
    switch (v.type) {
    case Type::dword: {
        char number[16];
        std::snprintf(number, sizeof number, "dword:%08x", unsigned(v.number));
        out += number;
        break;
    }
    case Type::expand_string:
        append_hex(out, out.size() - start, "hex(2):", std::string_view(v.text.c_str(), v.text.size() + 1));
        break;
    case Type::string:
        /* Quoted unless it holds a line feed, which no line can: a carriage return or a NUL
           inside quotes reads back, while a hex list would end the text at its first NUL. */
        if (v.text.find('\n') != std::string::npos)
            append_hex(out, out.size() - start, "hex(1):", std::string_view(v.text.c_str(), v.text.size() + 1));
        else
            out += '"' + escape(v.text) + '"';
        break;
    case Type::other:
        out += v.raw;
        break;
    }
    out += '\n';
}

void append_key(std::string &out, std::string &path, const Key &key, bool is_root)
{
    if (!key.values.empty() || (key.subkeys.empty() && !is_root)) {
        out += '[' + path + "]\n";
        for (const Value &v : key.values)
            append_value(out, v);
        out += '\n';
    }
    for (const auto &[folded, sub] : key.subkeys) {
        size_t length = path.size();
        path += '\\';
        path += sub->name;
        append_key(out, path, *sub, false);
        path.resize(length);
    }
}

UpdateStatus status_of_errno(int error)
{
    return (error == EACCES || error == EPERM || error == EROFS) ? UpdateStatus::denied : UpdateStatus::failed;
}

/* The folder part of a file name ("." for a bare name). */
std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/* Closes a descriptor when it goes out of scope. */
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool write_all(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(size_t(n));
    }
    return true;
}

/* Writes the text beside the file and renames it over the file. */
UpdateStatus replace_file(const std::string &path, const std::string &text)
{
    if (text.size() > kMaxFileSize)
        return UpdateStatus::failed;
    std::string temporary = path + ".XXXXXX";
    Descriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return status_of_errno(errno);
    bool written = fchmod(fd.get(), 0600) == 0 && write_all(fd.get(), text) && fsync(fd.get()) == 0;
    int error = errno;
    if (!written || close(fd.release()) != 0) {
        if (written)
            error = errno;
        unlink(temporary.c_str());
        return status_of_errno(error);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        unlink(temporary.c_str());
        return status_of_errno(error);
    }
    int folder = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return UpdateStatus::ok;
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

Key *Key::find_subkey(std::string_view name)
{
    auto it = subkeys.find(fold(name));
    return it == subkeys.end() ? nullptr : it->second.get();
}

bool Key::remove_value(std::string_view name)
{
    auto it = value_index.find(fold(name));
    if (it == value_index.end())
        return false;
    size_t at = it->second;
    values.erase(values.begin() + std::ptrdiff_t(at));
    value_index.erase(it);
    for (auto &[folded, i] : value_index)
        if (i > at)
            --i;
    return true;
}

bool Key::remove_subkey(std::string_view name) { return subkeys.erase(fold(name)) > 0; }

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
            /* a hex list continued over the following lines; each piece is trimmed as a line
               of its own would be, so the joined data reads the same when written on one */
            joined.assign(trim_right(data.substr(0, data.size() - 1)));
            std::string_view more;
            while (lines.next(more)) {
                more = trim_right(trim_left(more));
                bool again = !more.empty() && more.back() == '\\';
                if (again)
                    more = trim_right(more.substr(0, more.size() - 1));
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

Key *Store::find_key(Root r, std::string_view path)
{
    return const_cast<Key *>(static_cast<const Store *>(this)->find_key(r, path));
}

Key *Store::make_key(Root r, std::string_view path)
{
    std::vector<std::string_view> components;
    if (!split_key_path(path, components))
        return nullptr;
    for (std::string_view c : components)
        if (!valid_key_name(c))
            return nullptr;
    Key *key = &root(r);
    for (std::string_view c : components)
        key = &key->subkey(c);
    return key;
}

std::string Store::text() const
{
    std::string out = std::string(kHeader) + "\n\n";
    std::string path;
    for (int r = 0; r < kRootCount; ++r) {
        path = kRootNames[r];
        append_key(out, path, roots_[r], true);
    }
    return out;
}

const Value *Store::find_value(Root r, std::string_view path, std::string_view value_name) const
{
    const Key *key = find_key(r, path);
    return key ? key->find_value(value_name) : nullptr;
}

bool valid_key_name(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxKeyNameLength && !has_line_break(name) &&
           name.find('\\') == std::string_view::npos;
}

bool valid_value_name(std::string_view name)
{
    return name.size() <= kMaxValueNameLength && !has_line_break(name);
}

UpdateStatus update(const std::string &path, const std::function<bool(Store &)> &change)
{
    if (path.empty())
        return UpdateStatus::no_place;
    std::string folder = folder_of(path);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 && (errno != ENOENT || mkdir(folder.c_str(), 0700) != 0) && errno != EEXIST)
        return UpdateStatus::no_place;
    Descriptor lock(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (lock.get() < 0)
        return status_of_errno(errno);
    while (flock(lock.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return UpdateStatus::failed;
    Store store;
    switch (store.load(path)) {
    case LoadStatus::ok:
        break;
    case LoadStatus::no_place:
        return UpdateStatus::no_place;
    case LoadStatus::unreadable:
        return UpdateStatus::unreadable;
    case LoadStatus::corrupt:
        return UpdateStatus::corrupt;
    }
    if (!change(store))
        return UpdateStatus::ok;
    return replace_file(path, store.text());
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
