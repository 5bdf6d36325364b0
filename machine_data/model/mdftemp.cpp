/*
 * The session's file names and the temporary binary machine data file (see mdftemp.h).
 */
#include "machine_data/model/mdftemp.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <torvo/cfi.h>
#include <torvo/env.h>
#include <torvo/ud.h>

#include "machine_data/model/fmcalls.h"
#include "machine_data/model/locate.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/menu.h"

namespace {

/* The rules of file names that the screen can name, in its words. The file layer alone decides
   whether it takes a name; these only say which of its rules a refused name visibly breaks. The
   limits are the file layer's own. */
std::string longer_than_spec()
{
    return "FILE NAME LONGER THAN " + std::to_string(CMSG_L_SPEC) + " CHARACTERS";
}
std::string long_part()
{
    return "NAME PART LONGER THAN " + std::to_string(UD_L_COMPONENT) + " CHARACTERS";
}
std::string long_tail()
{
    return "NAME PART AFTER ITS LAST POINT LONGER THAN " + std::to_string(UD_L_TAIL) + " CHARACTERS";
}
constexpr const char *kBadCharacter = "CHARACTER NOT ALLOWED IN A FILE NAME";
constexpr const char *kWildcard = "WILDCARD NOT ALLOWED IN A FILE NAME";
constexpr const char *kEmptyPart = "NAME ENDS IN AN EMPTY PART";
constexpr const char *kNoName = "NO FILE NAME";
constexpr const char *kNoFileReached = "NAME IS A LINK THAT REACHES NO FILE";
constexpr const char *kInvalidName = "INVALID FILE NAME";

/* The text as a counted string; false when it does not fit in one. */
bool to_cmsg(std::string_view text, CMSG *m)
{
    if (text.size() > CMSG_L_SPEC)
        return false;
    *m = CMSG{};
    m->count = static_cast<uint32_t>(text.size());
    std::memcpy(m->text, text.data(), text.size());
    return true;
}

/* Whether the file layer takes the text with the flags (as a name of no particular type). */
bool layer_takes(std::string_view text, int flags, int32_t type = 0)
{
    CMSG in, out{};
    return to_cmsg(text, &in) && udSetSpec(&in, type, flags, &out, nullptr) >= 0;
}

/* Which rule of the file layer a name it refused as the name of a file of the type breaks, in
   the screen's words. Each character is put to the layer on its own behind a plain letter (so
   that a prefix character counts as any other): one the layer refuses even where wildcards are
   allowed is no name character, one it takes only there is a wildcard. */
std::string refusal_reason(std::string_view name, int32_t type)
{
    if (name.size() > CMSG_L_SPEC)
        return longer_than_spec();
    size_t part_start = 0;
    for (size_t i = 0; i <= name.size(); ++i)
        if (i == name.size() || name[i] == '/') {
            if (i - part_start > UD_L_COMPONENT)
                return long_part();
            part_start = i + 1;
        }
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '/')
            continue;
        const char probe[] = {'a', c};
        const std::string_view p(probe, 2);
        // A name's first character may also be a prefix that stands for a directory.
        const char first[] = {c, 'a'};
        const bool prefix = i == 0 && layer_takes(std::string_view(first, 2), UD_EXPAND_PREFIXED);
        if (!prefix && !layer_takes(p, UD_WILDCARDS))
            return kBadCharacter;
        if (!prefix && !layer_takes(p, 0))
            return kWildcard;
    }
    if (name.size() >= 2 && name.substr(name.size() - 2) == "//")
        return kEmptyPart;
    if (name.empty() || name.back() == '/')
        return kNoName;
    const std::string_view last = name.substr(name.rfind('/') + 1);
    const size_t point = last.rfind('.');
    if ((point == std::string_view::npos ? last.size() : last.size() - point - 1) > UD_L_TAIL)
        return long_tail();
    // What is left of the layer's rules is the length of the full file name, once a prefixed
    // name stands for its directory and the type's extension is added.
    if (!layer_takes(name, UD_EXPAND_PREFIXED) || !layer_takes(name, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, type))
        return longer_than_spec();
    return kInvalidName;
}

/* The name as the file layer resolves it, for saying which rule it breaks: a first character that
   is one of the layer's two prefixes stands for the directory of KVII_LIB1 or KVII_LIB2 (whole,
   from the current directory when it is relative) while that variable is set, as the layer
   expands it; any other name is the name itself. */
std::string as_the_layer_resolves(std::string_view name)
{
    const char c = name.empty() ? '\0' : name[0];
    const char *variable = c == '\0'              ? nullptr
                           : c == cfiCom.prefix[0] ? "KVII_LIB1"
                           : c == cfiCom.prefix[1] ? "KVII_LIB2"
                                                   : nullptr;
    const char *directory = variable ? ENV_translate_variable(variable) : nullptr;
    if (!directory)
        return std::string(name);
    std::string resolved = directory;
    if (resolved.empty() || resolved[0] != '/') {
        char current[PATH_MAX];
        if (::getcwd(current, sizeof current))
            resolved = std::string(current) + (resolved.empty() ? "" : "/") + resolved;
    }
    if (resolved.empty() || resolved.back() != '/')
        resolved += '/';
    return resolved.append(name.substr(1));
}

/* The directory part of a path: what stands before its last '/' ("/" for a name in the root),
   "" for a bare name, which lives in the current directory. */
std::string directory_of(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/* Deletes a scratch file by its own name, the one the system gave it (the file layer's rules are
   for the names of a user's files), and only while that name is still the file that the
   descriptor made: a file put in its place is left alone. */
void remove_by_name(const std::string &name, int fd)
{
    struct stat made {}, named {};
    if (::fstat(fd, &made) == 0 && ::lstat(name.c_str(), &named) == 0 &&
        made.st_dev == named.st_dev && made.st_ino == named.st_ino)
        ::unlink(name.c_str());
}

/* The temporary files alive now, each with the descriptor that made it; removed at process exit
   too, so that an exit from inside a dialogue (end of input) leaves none behind. */
struct LiveTemp {
    std::string name;
    int fd;
};
struct TempState {
    std::vector<LiveTemp> live;
    bool exit_hook = false;
};
TempState temps;

void remove_live_at_exit()
{
    for (const LiveTemp &t : temps.live)
        remove_by_name(t.name, t.fd);
    temps.live.clear();
}

void forget(const std::string &name)
{
    for (size_t i = 0; i < temps.live.size(); ++i)
        if (temps.live[i].name == name) {
            temps.live.erase(temps.live.begin() + static_cast<long>(i));
            return;
        }
}

} // namespace

namespace md {

std::string login_name()
{
    CMSG value{};
    int32_t code = 12, status = 0;
    fm1920_(&code, &value, &status);
    std::string name;
    if (status >= 0) {
        uint32_t n = value.count > 16 ? 16 : value.count;
        name.assign(value.text, n);
    }
    for (char &c : name)
        if (static_cast<unsigned char>(c) <= 32)
            c = '_';
    if (name.empty())
        name = "user";
    return name;
}

CMSG to_cmsg(std::string_view text)
{
    CMSG m{};
    size_t n = text.size() > CMSG_L_SPEC ? CMSG_L_SPEC : text.size();
    std::memcpy(m.text, text.data(), n);
    m.text[n] = '\0';
    m.count = static_cast<uint32_t>(n);
    return m;
}

std::string from_cmsg(const CMSG &m)
{
    uint32_t n = m.count > CMSG_L_SPEC ? CMSG_L_SPEC : m.count;
    return std::string(m.text, n);
}

std::string fixed132(std::string_view text)
{
    std::string s(text.substr(0, MD_NAME_LEN));
    s.resize(MD_NAME_LEN, ' ');
    return s;
}

std::string without_blanks(std::string_view text)
{
    std::string s;
    for (char c : text) {
        if (c == '\0')
            break;
        if (c != ' ')
            s += c;
    }
    return s;
}

bool name_refused(std::string_view name, int32_t type, bool located)
{
    // A name that the locator finds is checked as the locator hands it on: its own library
    // prefixes, which the file layer need not know, stand for their directories.
    const std::string used = located ? locate::with_library(name) : std::string(name);
    // The layer's own check, with the flags of its open, test and delete of a file of the type.
    if (!layer_path(used, type).empty())
        return false;
    std::printf("**%s**\n**%s, CANNOT BE USED**\n", console_printable(name).c_str(),
                refusal_reason(as_the_layer_resolves(used), type).c_str());
    return true;
}

bool no_file_name_refused(std::string_view name)
{
    if (name.empty()) {
        std::printf("**%s, CANNOT BE USED**\n", kNoName);
        return true;
    }
    if (name.back() != '/')
        return false;
    std::printf("**%s**\n**%s, CANNOT BE USED**\n", console_printable(name).c_str(), kNoName);
    return true;
}

bool reaches_no_file(std::string_view name, int32_t type)
{
    const std::string path = layer_path(name, type);
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return false;
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR || errno == ELOOP);
}

bool write_refused(std::string_view name, int32_t type, const char *cannot)
{
    std::string written = layer_path(name, type);
    if (written.empty())
        return false;
    std::string reason;
    struct stat st {};
    if (::lstat(written.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (reaches_no_file(name, type)) {
            reason = kNoFileReached;
        } else if (char *reached = ::realpath(written.c_str(), nullptr)) {
            written = reached;
            std::free(reached);
        }
    }
    if (reason.empty()) {
        std::string directory = directory_of(written);
        if (directory.empty() || directory[0] != '/') {
            char current[PATH_MAX];
            if (::getcwd(current, sizeof current))
                directory = directory.empty() ? std::string(current) : current + ("/" + directory);
        }
        const std::string shown = console_printable(directory);
        if (::stat(directory.c_str(), &st) != 0 ? errno == ENOENT || errno == ENOTDIR
                                                 : !S_ISDIR(st.st_mode))
            reason = "DIRECTORY " + shown + " DOES NOT EXIST";
        else if (::access(directory.c_str(), W_OK | X_OK) != 0 &&
                 (errno == EACCES || errno == EROFS || errno == EPERM))
            reason = "NO WRITE ACCESS TO DIRECTORY " + shown;
    }
    if (reason.empty())
        return false;
    std::printf("**%s**\n**%s, CANNOT %s**\n", console_printable(name).c_str(), reason.c_str(),
                cannot);
    return true;
}

std::string layer_path(std::string_view name, int32_t type)
{
    CMSG in{}, spec{};
    if (!::to_cmsg(name, &in) ||
        udSetSpec(&in, type, UD_FIND_TYPE | UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, &spec, nullptr) < 0)
        return {};
    return from_cmsg(spec);
}

size_t find_extension(std::string_view name, bool ascii)
{
    size_t slash = name.rfind('/');
    size_t base = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view b = name.substr(base);
    size_t upper = b.find(ascii ? ".MDFA" : ".MDF");
    size_t lower = b.find(ascii ? ".mdfa" : ".mdf");
    size_t at = upper < lower ? upper : lower;
    return at == std::string_view::npos ? at : base + at;
}

std::string ascii_name() { return from_cmsg(imdfcm_.ascii_name); }
std::string binary_name() { return from_cmsg(imdfcm_.binary_name); }

void set_ascii_name(std::string_view name)
{
    imdfcm_.ascii_name = to_cmsg(name);
    std::string f = fixed132(name);
    std::memcpy(cmdfcm_.ascii_name, f.data(), MD_NAME_LEN);
}

void set_binary_name(std::string_view name)
{
    imdfcm_.binary_name = to_cmsg(name);
    std::string f = fixed132(name);
    std::memcpy(cmdfcm_.binary_name, f.data(), MD_NAME_LEN);
}

namespace {
LoadedFile loaded;
} // namespace

const LoadedFile &loaded_file() { return loaded; }

void set_loaded_file(std::string_view name, int32_t type)
{
    loaded.name.assign(name);
    loaded.type = type;
}

bool TempMdf::create()
{
    remove();
    /* The directory's name whole, however long: it is the system's, not a name the user typed. */
    const char *named = ENV_translate_variable("KVII_TMP_DIR");
    if (!named || !*named)
        named = std::getenv("TMPDIR");
    const std::string directory = named && *named ? named : "/tmp";
    std::string path = directory;
    if (path.back() != '/')
        path += '/';
    path += login_name() + "_tmpmd_XXXXXX.mdf";
    std::string buffer = path;
    /* O_CREAT|O_EXCL (never through a link), mode 0600; kept open until remove(). */
    int fd = mkostemps(buffer.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        failure_ = directory + ": " + std::strerror(errno);
        return false;
    }
    failure_.clear();
    fd_ = fd;
    name_ = buffer;
    made_ = true;
    if (!temps.exit_hook)
        temps.exit_hook = std::atexit(remove_live_at_exit) == 0;
    temps.live.push_back({name_, fd_});
    return true;
}

int32_t TempMdf::open_channel()
{
    if (channel_ >= 0)
        return channel_;
    if (!made_)
        return -1; /* nothing to open */
    /* The file is opened through the descriptor that made it: a name of the file layer's own
       rules wherever the temporary directory is and whatever the user's name, which reaches
       this very file (never another one put in its place under its name). Where the system
       has no such names, the file is opened by its own name. */
    const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd_);
    struct stat made {}, named {};
    const bool through_descriptor = ::fstat(fd_, &made) == 0 &&
                                    ::stat(by_descriptor.c_str(), &named) == 0 &&
                                    made.st_dev == named.st_dev && made.st_ino == named.st_ino;
    CMSG m = to_cmsg(through_descriptor ? by_descriptor : name_);
    /* Update in place, and never in another machine's format (+100): only this run reads it.
       The name through the descriptor is taken as it is (type 500: no extension, no case
       change). */
    int32_t access = FM_UPDATE + 100, type = through_descriptor ? 500 : FM_TYPE_MDF, status = 0;
    fm1000_(&m, &access, &type, &status);
    if (status >= 0) {
        channel_ = status;
        /* The largest buffer a channel takes (16 blocks): half the transfers of the default.
           Should it be refused, the default one serves as well. */
        int32_t blocks = 16, ignored = 0;
        fm1430_(&channel_, &blocks, &ignored);
    }
    return status;
}

int32_t TempMdf::rewind_channel()
{
    int32_t status = 0;
    fm1320_(&channel_, &status);
    return status;
}

void TempMdf::remove()
{
    if (channel_ >= 0) {
        /* Not kept: nothing to commit; the update channel leaves the file for the delete. */
        int32_t discard = 101, ignored = 0;
        fm1400_(&channel_, &discard, &ignored);
        channel_ = -1;
    }
    if (!made_)
        return;
    made_ = false;
    forget(name_);
    remove_by_name(name_, fd_);
    ::close(fd_);
    fd_ = -1;
}

} // namespace md
