/*
 * Operating-system file access: the ud channels.
 *
 * A ud channel is a small integer indexing a table of open-file records, each holding a
 * descriptor (binary and block files), a stream (text, record and wide-text files) or a
 * listing. Three protocols make the layer more than a wrapper:
 *  - create new (access 2): the file is created exclusively; an existing file gives -4 and is
 *    never touched;
 *  - create or replace (access 3): an existing file is left untouched while the new content is
 *    written beside it under a unique name, in the original's own directory (the current
 *    directory for a bare name) so that the final rename never crosses a file system; a
 *    keeping close commits the new file to the disk and renames it over the original in one
 *    step, a discarding close removes it; a name that is a directory is refused by the open
 *    ("Is a directory"), since no rename can put a file in its place. A name that is a symbolic
 *    link is written through: the file the link reaches (however many links lead there) is the
 *    original, replaced in its own directory, and the link stays as it was; a link that reaches
 *    no file is refused by the open, with a text that says so, and nothing is created. The open
 *    notes the original (its device and inode) and the new file; the keeping close gives the new
 *    file the original's mode (and, as root, its owner) through the channel's own descriptor,
 *    never by a name, and renames it over the original only while the name given still reaches
 *    the file the open found and the new file's name is still the file written: a change of
 *    either (a link turned, the original replaced or removed, the new file's name turned into a
 *    link) refuses the replace with a text that says what changed, leaving the original as it is;
 *  - writing is for regular files only: a replace, an append or an update of a FIFO or a device
 *    (named directly or through a link) is refused by the open ("Not a regular file"), which
 *    never waits for a reader: every such open is made without blocking and the file's type
 *    checked before anything is written;
 *  - print (access 6): lines go to a private temporary file that a close hands to the print
 *    queue as one job (`lp -d QUEUE -- FILE`, started with an argument vector), then removes;
 *    when lp cannot be started or fails, the file is kept where it is and the close's status
 *    (-59) says what failed and names the file.
 * Scratch files (access 7) and unique names are created exclusively, mode 0600, never through
 * a link, and leave the directory at once.
 *
 * No failed write leaves a partial file: a file that a channel made (a new file, or the unique
 * file of a replace) is removed when the channel is discarded, when its open fails after the
 * file was made, or when closing it fails (the last buffered bytes or the commit to the disk);
 * a file that existed before is never touched by a failure.
 *
 * Transfer formats: text lines end with a line feed (a carriage return before it and NUL
 * bytes are dropped on reading); records are either of a fixed length or led by their length
 * in four decimal digits; blocks are 512 bytes. Every interrupted system call is repeated.
 *
 * A binary channel may be lent to a stream of a compound file (files/cfi_storage): reads,
 * writes, seeks and notes then go to the stream, a storage failure becomes the status code
 * whose error number it is (-120 for no disk space), and the channel is given back through the
 * stream, never closed here.
 */
#include "files/ud_internal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdlib.h>
#include <climits>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>

#include <torvo/sm.h>

#include "files/cfi_storage_internal.h"
#include "foundation/config_lookup.h"
#include "foundation/eintr_internal.h"
#include "foundation/error_internal.h"

extern char **environ;

namespace {

constexpr int kGrowth = 10;
constexpr int kBlock = 512;
constexpr int kMaxProbes = 256;
constexpr unsigned kCounterLimit = 36u * 36u * 36u * 36u;

struct UdFileState {
    UD_channel_t **channels;
    int n_channels;
    unsigned stamp;
    bool stamp_set;
    unsigned unique_counter;
};
UdFileState uf{};

using kv::retry_eintr;

int kind_of(int mode) { return (mode & 0xff) / 16; }
int access_of(int mode) { return mode % 16; }

bool exists(const char *path)
{
    struct stat st {};
    return lstat(path, &st) == 0;
}

/* Base-36 digit for the unique-name counter. */
char base36(unsigned d) { return static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10)); }

unsigned process_stamp()
{
    if (!uf.stamp_set) {
        struct timespec ts {};
        if (clock_gettime(CLOCK_REALTIME, &ts) == 0) {
            unsigned long long ticks =
                (static_cast<unsigned long long>(ts.tv_sec) + 11644473600ULL) * 10000000ULL +
                static_cast<unsigned long long>(ts.tv_nsec) / 100ULL;
            uf.stamp = static_cast<unsigned>(ticks & 0xffffffffULL) >> 4;
        } else {
            uf.stamp = static_cast<unsigned>(getpid());
        }
        uf.stamp_set = true;
    }
    return uf.stamp;
}

/* The compressed date of a file time, through local time. */
kv_comp compress(time_t when)
{
    struct tm local {};
    localtime_r(&when, &local);
    CLOCK_date date{};
    date.year = static_cast<int16_t>(local.tm_year + 1900);
    date.month = static_cast<uint8_t>(local.tm_mon);
    date.day = static_cast<uint8_t>(local.tm_mday);
    date.hour = static_cast<uint8_t>(local.tm_hour);
    date.minute = static_cast<uint8_t>(local.tm_min);
    date.second = static_cast<uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    kv_comp c{};
    CLOCK_date_to_kv_comp(&date, &c.day, &c.time);
    return c;
}

void set_count_text(int32_t *count, char *text, size_t room, const char *value)
{
    size_t n = std::strlen(value);
    if (n > room)
        n = room;
    std::memcpy(text, value, n);
    text[n] = '\0';
    *count = static_cast<int32_t>(n);
}

/* Creates a file exclusively (never through a link) and gives its descriptor. */
int create_exclusive(const char *path, int extra_flags, mode_t mode)
{
    return retry_eintr([&] {
        return open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | extra_flags, mode);
    });
}

/* The directory part of a path: what stands before its last '/' ("/" for a name in the root),
   "" for a bare name, which lives in the current directory. */
std::string directory_of(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    if (!slash)
        return "";
    if (slash == path)
        return "/";
    return std::string(path, static_cast<size_t>(slash - path));
}

/* A new file under a unique name in the directory ("" = the current directory), created
   exclusively with mode 0600; its path, in persistent storage, to *out. Returns the descriptor
   or a CFI status code (nothing created). The directory is taken as it is: it comes from a
   specification that has been checked, or from the current directory, which may break the rules
   for typed names. */
int create_unique_in(const std::string &directory, char **out)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        CMSG unique{};
        int r = udUnique(&unique);
        if (r < 0)
            return r;
        std::string path = directory;
        if (!path.empty() && path.back() != '/')
            path += '/';
        path.append(unique.text, unique.count);
        if (path.size() >= PATH_MAX) {
            errno = ENAMETOOLONG;
            return udSysErr(-1);
        }
        int fd = create_exclusive(path.c_str(), 0, 0600);
        if (fd >= 0) {
            *out = SM_string_copy_persistent(path.c_str());
            return fd;
        }
        if (errno != EEXIST)
            return udSysErr(-1);
    }
    errno = EEXIST;
    return udSysErr(-1);
}

/* The bytes as a terminal may show them: every byte outside printable ASCII as \xNN. */
std::string printable(const std::string &bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f) {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[b >> 4];
            shown += kHex[b & 0xf];
        }
    }
    return shown;
}

/* A failure of our own with its text: -59, whose text (CFI_get_error_text) is the given one. */
int refusal(const std::string &text)
{
    CFI__set_system_error_text(text.c_str());
    return CFI_UNKNOWN_SYSTEM_ERROR;
}

/* What is never opened to be written: anything but a regular file (a FIFO, which would hold the
   open until a reader came, a device, a socket). */
int not_regular() { return refusal("Not a regular file"); }

/* Opens an existing file to write it (flags: the access and its options), only when it is a
   regular file: the open itself never waits (a FIFO without a reader, a device that would), and
   the type is looked at through the descriptor before anything is written. The descriptor (in
   blocking mode again), -1 with errno set, or -59 ("Not a regular file"). */
int open_regular(const char *path, int flags)
{
    const int fd = retry_eintr([&] { return open(path, flags | O_NONBLOCK | O_NOCTTY); });
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return not_regular();
    }
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

UD_file_id_t id_of(const struct stat &st) { return {st.st_dev, st.st_ino}; }

bool is_file(const struct stat &st, const UD_file_id_t &id)
{
    return st.st_dev == id.device && st.st_ino == id.inode;
}

/* The file a replacing channel replaces: the file its link reached at the open, else its name. */
const char *original_of(const UD_channel_t *ch) { return ch->reached ? ch->reached : ch->spec.text; }

/* Whether the name of a replacing channel still reaches the file the open found (the same device
   and inode), both as the name given (a link followed) and as the name the rename replaces (never
   followed: a link put there is another file): 0 with the file's status in *now (when given),
   else -59 with a text that names the name given and says what changed. */
int original_unchanged(const UD_channel_t *ch, struct stat *now)
{
    const std::string name = printable(ch->spec.text);
    struct stat named {};
    if ((ch->reached ? stat(ch->spec.text, &named) : lstat(ch->spec.text, &named)) != 0)
        return refusal(name + " cannot be looked at (" + std::strerror(errno) + "); not replaced");
    struct stat replaced = named;
    const bool same = is_file(named, ch->original) &&
                      (!ch->reached || lstat(ch->reached, &replaced) == 0) &&
                      is_file(replaced, ch->original) && S_ISREG(replaced.st_mode);
    if (!same)
        return refusal(name + " no longer reaches the file opened; not replaced");
    if (now)
        *now = replaced;
    return 0;
}

/* Whether the second name of a replacing channel is still the new file the open made and the
   channel wrote (not a link or another file put in its place): 0, else -59 saying so. */
int written_unchanged(const UD_channel_t *ch)
{
    struct stat st {};
    if (lstat(ch->second_name, &st) == 0 && is_file(st, ch->written) && S_ISREG(st.st_mode))
        return 0;
    return refusal(printable(ch->second_name) + " is no longer the file written; " +
                   printable(ch->spec.text) + " not replaced");
}

/* Gives the file open on fd the mode of the original (its permission bits) and, as root, its
   owner, through the descriptor: whatever its name has become meanwhile, nothing else is
   changed. A failure is logged (shown: the file's name) and the replace goes on. */
void take_original_facts(int fd, const struct stat &original, const char *shown)
{
    if (fchmod(fd, original.st_mode & 0777) != 0)
        ERROR_lprintf("CFI_replace_file: could not set file security %d for %s\n", errno, shown);
    if (geteuid() == 0 && fchown(fd, original.st_uid, original.st_gid) != 0)
        ERROR_lprintf("CFI_replace_file: could not set file security %d for %s\n", errno, shown);
}

/* Removes the file a channel made by its name, only while the name is still that file: a
   replace's new file is known by its device and inode, and a name put in its place is left
   alone. 0, or -1 with errno set. */
int remove_made(const UD_channel_t *ch, const char *made)
{
    if (made == ch->second_name && ch->access == CFI_ACCESS_REPLACE) {
        struct stat st {};
        if (lstat(made, &st) == 0 && !is_file(st, ch->written))
            return 0;
    }
    return unlink(made);
}

/* The first line that the print command wrote on its standard error, read to the end, at most
   kMessageLine characters; a carriage return before the line feed is dropped, and every byte
   outside printable ASCII shows as \xNN (the text reaches a terminal). */
constexpr size_t kMessageLine = 200;
std::string first_error_line(int fd)
{
    std::string line;
    bool ended = false;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n && !ended; ++i) {
            if (buffer[i] == '\n')
                ended = true;
            else if (line.size() < kMessageLine)
                line += buffer[i];
        }
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return printable(line);
}

/* Hands a closed print file to the print queue: lp -d QUEUE -- FILE, no shell, its standard
   error caught. 0 when lp took the job. Otherwise the file stays where it is and the result is
   -59, whose text says what failed (lp not found or not started, or its exit status and the
   first line of its standard error) and names the file kept. */
int print_file(const char *queue, const char *file)
{
    const char *argv_queue[] = {"lp", "-d", queue, "--", file, nullptr};
    const char *argv_default[] = {"lp", "--", file, nullptr};
    char *const *argv = const_cast<char *const *>(queue && *queue ? argv_queue : argv_default);
    auto failed = [&](const std::string &what) {
        const std::string text =
            std::string("Print file ") + file + " kept: print command lp " + what;
        CFI__set_system_error_text(text.c_str());
        return CFI_UNKNOWN_SYSTEM_ERROR;
    };
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return failed(std::string("could not be started (") + std::strerror(errno) + ")");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    if (spawned != 0) {
        close(err[0]);
        if (spawned == ENOENT)
            return failed("not found");
        return failed(std::string("could not be started (") + std::strerror(spawned) + ")");
    }
    const std::string message = first_error_line(err[0]);
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return failed(std::string("lost (") + std::strerror(errno) + ")");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return 0;
    std::string what = WIFEXITED(status)
                           ? "ended with exit status " + std::to_string(WEXITSTATUS(status))
                           : "ended by signal " + std::to_string(WTERMSIG(status));
    if (!message.empty())
        what += ": " + message;
    return failed(what);
}

/* The file a channel made and writes: the unique file of a replace or of a print, else the
   file itself; null when the channel made none. */
const char *created_file(const UD_channel_t *ch)
{
    if (!ch->created)
        return nullptr;
    return ch->second_name ? ch->second_name : ch->spec.text;
}

/* Ends a failed open: a file the open made is removed again (an existing file is never
   touched), the channel freed; the code to return. */
int fail_open(int channel, int code, int access)
{
    if (const UD_channel_t *ch = CFI__ask_ud_file_of_channel(channel))
        if (const char *made = created_file(ch))
            unlink(made);
    CFI__free_channel(channel);
    if (access == CFI_ACCESS_READ && code == CFI_NO_WRITE_ACCESS)
        return CFI_NO_READ_ACCESS;
    return code;
}

const char *stream_mode(int access)
{
    switch (access) {
    case CFI_ACCESS_READ: return "r";
    case CFI_ACCESS_APPEND: return "a";
    case CFI_ACCESS_UPDATE: return "r+";
    default: return "w+";
    }
}

/* Opens the platform object of a channel whose specification is set. Returns 0 or -1 with
   errno set (or a CFI code below -1 for failures of our own). */
int open_object(UD_channel_t *ch, int kind, int access)
{
    const char *path = ch->second_name ? ch->second_name : ch->spec.text;
    bool descriptor = kind == CFI_KIND_BINARY || kind == CFI_KIND_BLOCK;
    int fd = -1;
    switch (access) {
    case CFI_ACCESS_READ:
        fd = retry_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC); });
        break;
    case CFI_ACCESS_CREATE:
        fd = create_exclusive(path, 0, 0666);
        ch->created = fd >= 0;
        break;
    case CFI_ACCESS_REPLACE:
        /* the file under its unique name beside the existing one, made by the open */
        fd = ch->fd;
        ch->fd = -1;
        break;
    case CFI_ACCESS_APPEND:
        fd = open_regular(path, O_RDWR | O_APPEND | O_CLOEXEC);
        break;
    case CFI_ACCESS_UPDATE:
        fd = open_regular(path, O_RDWR | O_CLOEXEC);
        break;
    case CFI_ACCESS_SCRATCH:
        fd = ch->fd >= 0 ? ch->fd : create_exclusive(path, 0, 0600);
        ch->fd = -1;
        if (fd >= 0)
            unlink(path);
        break;
    case CFI_ACCESS_PRINT: {
        fd = create_unique_in(UD__temporary_directory(), &ch->second_name);
        if (fd < 0)
            return fd;
        ch->created = true;
        break;
    }
    default:
        errno = EINVAL;
        return -1;
    }
    if (fd < 0)
        return fd < -1 ? fd : -1;
    if (descriptor) {
        ch->fd = fd;
        return 0;
    }
    FILE *f = fdopen(fd, access == CFI_ACCESS_PRINT ? "w" : stream_mode(access));
    if (!f) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    ch->stream = f;
    return 0;
}

void attach_standard(UD_channel_t *ch, int which)
{
    ch->standard_stream = true;
    ch->stream = which == 0 ? stdin : which == 1 ? stdout : stderr;
    ch->fd = -1;
}

int read_text_line_locked(FILE *f, int count, char *buffer, bool wide);

// The stream is locked once for the line, and read byte by byte without taking the lock again.
int read_text_line(FILE *f, int count, char *buffer, bool wide)
{
    if (count < 0)
        return 0;
    flockfile(f);
    int result = read_text_line_locked(f, count, buffer, wide);
    funlockfile(f);
    return result;
}

int read_text_line_locked(FILE *f, int count, char *buffer, bool wide)
{
    int stored = 0;
    if (!wide) {
        // Bytes: NULs dropped, a carriage return kept only when more than the line end follows,
        // the text cut at count + 1 bytes and closed by a blank.
        bool any = false;
        bool pending_cr = false;
        for (;;) {
            int c = getc_unlocked(f);
            if (c == EOF)
                break;
            any = true;
            if (c == '\n')
                break;
            if (c == '\0')
                continue;
            if (pending_cr) {
                if (stored <= count)
                    buffer[stored++] = '\r';
                pending_cr = false;
            }
            if (c == '\r') {
                pending_cr = true;
                continue;
            }
            if (stored <= count)
                buffer[stored++] = static_cast<char>(c);
        }
        if (!any)
            return CFI_END_OF_FILE;
        buffer[stored] = ' ';
        return stored;
    }
    // Wide characters, each stored as its multibyte form, under the same rules, closed by a NUL.
    bool any = false;
    bool pending_cr = false;
    for (;;) {
        char bytes[MB_LEN_MAX];
        int nbytes;
        wint_t wc = fgetwc(f);
        if (wc == WEOF)
            break;
        any = true;
        if (wc == L'\n')
            break;
        mbstate_t state{};
        size_t n = wcrtomb(bytes, static_cast<wchar_t>(wc), &state);
        if (n == static_cast<size_t>(-1))
            return 42;
        nbytes = static_cast<int>(n);
        if (nbytes == 1 && bytes[0] == '\0')
            continue;
        if (pending_cr) {
            if (stored <= count)
                buffer[stored++] = '\r';
            pending_cr = false;
        }
        if (nbytes == 1 && bytes[0] == '\r') {
            pending_cr = true;
            continue;
        }
        for (int i = 0; i < nbytes; ++i)
            if (stored <= count)
                buffer[stored++] = bytes[i];
    }
    if (!any)
        return CFI_END_OF_FILE;
    buffer[stored] = '\0';
    return stored;
}

/* The file that a name that is a symbolic link reaches, for a replace through the link: its path
   (in persistent storage) to *reached, and 0. A link that reaches no file gives -59, whose text
   says so and shows where the link leads; another failure (a loop of links, a directory that
   may not be searched) gives its status code. Nothing is created. */
int reached_by_link(const char *link, char **reached)
{
    char *real = realpath(link, nullptr);
    if (real) {
        *reached = SM_string_copy_persistent(real);
        std::free(real);
        return 0;
    }
    if (errno != ENOENT)
        return udSysErr(-1);
    char target[PATH_MAX];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    const std::string leads = n > 0 ? printable(std::string(target, static_cast<size_t>(n))) : "";
    CFI__set_system_error_text(("Dangling symbolic link to " + leads).c_str());
    return CFI_UNKNOWN_SYSTEM_ERROR;
}

/* Whether the name itself is a symbolic link. */
bool is_symbolic_link(const char *path)
{
    struct stat st {};
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

/* Replaces the original by a copy of the replacement made beside it, for a replacement that
   lies on another file system: the copy (with the replacement's permissions and owner) is
   written under a unique name in the original's directory, committed to the disk and renamed
   over the original. Returns 0 or a CFI status code; on failure the copy is gone and the
   original untouched. The replacement itself is left to the caller. */
int replace_by_copy(const char *original, const char *replacement)
{
    const int in = retry_eintr([&] { return open(replacement, O_RDONLY | O_CLOEXEC); });
    if (in < 0)
        return udSysErr(-1);
    char *copy = nullptr;
    const int out = create_unique_in(directory_of(original), &copy);
    if (out < 0) {
        close(in);
        return out;
    }
    int result = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = retry_eintr([&] { return read(in, buffer, sizeof buffer); });
        if (n < 0) {
            result = udSysErr(-1);
            break;
        }
        if (n == 0)
            break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = retry_eintr(
                [&] { return write(out, buffer + done, static_cast<size_t>(n - done)); });
            if (w <= 0) {
                if (w == 0)
                    errno = EIO;
                break;
            }
            done += w;
        }
        if (done < n) {
            result = udSysErr(-1);
            break;
        }
    }
    struct stat st {};
    if (result == 0 && fstat(in, &st) == 0) {
        if (fchmod(out, st.st_mode & 0777) != 0)
            ERROR_lprintf("CFI_replace_file: could not set file security %d for %s\n", errno,
                          copy);
        if (geteuid() == 0 && fchown(out, st.st_uid, st.st_gid) != 0)
            ERROR_lprintf("CFI_replace_file: could not set file security %d for %s\n", errno,
                          copy);
    }
    if (result == 0 && fsync(out) != 0 && errno != EINVAL)
        result = udSysErr(-1);
    if (close(out) != 0 && result == 0)
        result = udSysErr(-1);
    close(in);
    if (result == 0 && rename(copy, original) != 0)
        result = errno == EACCES || errno == EPERM ? CFI_NO_WRITE_ACCESS : udSysErr(-1);
    if (result != 0)
        unlink(copy);
    SM_free(copy);
    return result;
}

/* Renames the replacement over the original in one step (a copy made beside the original first
   when the two lie on different file systems). 0, or a CFI status code: the original is then
   intact and the replacement removed. */
int rename_into_place(const char *original, const char *replacement)
{
    if (rename(replacement, original) == 0)
        return 0;
    const int e = errno;
    int result = e == EACCES || e == EPERM ? CFI_NO_WRITE_ACCESS : udSysErr(-1);
    if (e == EXDEV)
        result = replace_by_copy(original, replacement);
    unlink(replacement);
    return result;
}

/* The last step of a kept replace, its new file written, committed and closed: renamed over the
   original while its name is still the file written and the name given still reaches the file
   the open found; otherwise -59 with a text that says what changed, the original untouched and
   the new file removed (a name put in its place is left alone). */
int put_in_place(const UD_channel_t *ch)
{
    int result = written_unchanged(ch);
    if (result == 0)
        result = original_unchanged(ch, nullptr);
    if (result != 0) {
        remove_made(ch, ch->second_name);
        return result;
    }
    return rename_into_place(original_of(ch), ch->second_name);
}

} // namespace

/* ---- channel table --------------------------------------------------------------------------- */

void UD__init_channels() { CFI__init_channels(); }

void CFI__init_channels()
{
    uf.channels = nullptr;
    uf.n_channels = 0;
}

int CFI__allocate_channel(int access, int kind)
{
    int slot = -1;
    for (int i = 0; i < uf.n_channels; ++i)
        if (!uf.channels[i]) {
            slot = i;
            break;
        }
    if (slot < 0) {
        int n = uf.n_channels + kGrowth;
        auto **grown = static_cast<UD_channel_t **>(
            SM_realloc_persistent(uf.channels, n * static_cast<int>(sizeof(UD_channel_t *))));
        for (int i = uf.n_channels; i < n; ++i)
            grown[i] = nullptr;
        slot = uf.n_channels;
        uf.channels = grown;
        uf.n_channels = n;
    }
    auto *ch = static_cast<UD_channel_t *>(SM_calloc_persistent(1, sizeof(UD_channel_t)));
    ch->kind = kind;
    ch->access = access;
    ch->fd = -1;
    uf.channels[slot] = ch;
    return slot;
}

UD_channel_t *CFI__ask_ud_file_of_channel(int channel)
{
    if (channel < 0 || channel >= uf.n_channels)
        return nullptr;
    return uf.channels[channel];
}

void CFI__free_channel(int channel)
{
    UD_channel_t *ch = CFI__ask_ud_file_of_channel(channel);
    if (!ch)
        return;
    if (ch->kind == CFI_KIND_DIRECTORY)
        UD__close_listing(ch);
    if (ch->fd >= 0)
        close(ch->fd);
    if (ch->stream && !ch->standard_stream)
        fclose(ch->stream);
    SM_free(ch->second_name);
    SM_free(ch->reached);
    SM_free(ch);
    uf.channels[channel] = nullptr;
}

void CFI__set_ud_file_stream(UD_channel_t *record, void *storage_stream)
{
    record->storage_stream = storage_stream;
}

const char *UD__temporary_directory()
{
    const char *tmp = CFI_ask_temporary_directory();
    if (!tmp || !*tmp)
        tmp = KV__config_value("TMP");
    if (!tmp || !*tmp)
        tmp = std::getenv("TMPDIR");
    if (!tmp || !*tmp)
        tmp = "/tmp";
    return tmp;
}

int UD__file_spec(const CMSG *name, int type, CMSG *spec)
{
    return udSetSpec(name, type, UD_FIND_TYPE | UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, spec,
                     nullptr);
}

bool UD__is_open_file(int channel, const char *path)
{
    const UD_channel_t *ch = CFI__ask_ud_file_of_channel(channel);
    if (!ch)
        return false;
    const int fd = ch->fd >= 0 ? ch->fd : ch->stream ? fileno(ch->stream) : -1;
    struct stat open_file {}, named {};
    if (fd < 0 || fstat(fd, &open_file) != 0 || stat(path, &named) != 0)
        return false;
    return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

/* ---- interface ------------------------------------------------------------------------------- */

extern "C" {

void udSetHdr(const struct stat *st, int options, CFI_file_info_t *info)
{
    if (S_ISDIR(st->st_mode))
        info->result = CFI_TYPE_DIRECTORY;
    info->valid = CFI_INFO_OWNER | CFI_INFO_PROTECTION | CFI_INFO_SIZES | CFI_INFO_DATES;
    info->block_size = kBlock;
    info->size = st->st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st->st_size);
    set_count_text(&info->owner.count, info->owner.text, 15, "");
    char protection[8];
    std::snprintf(protection, sizeof protection, "%o%o%o", (st->st_mode >> 6) & 7,
                  (st->st_mode >> 3) & 7, st->st_mode & 7);
    set_count_text(&info->protection.count, info->protection.text, 16, protection);
    info->created = compress(st->st_ctime);
    info->modified = compress(st->st_mtime);
    info->accessed = compress(st->st_atime ? st->st_atime : st->st_mtime);
    info->machine_code = 0;
    if (options & CFI_INFO_SECOND_TEXT) {
        info->second_text.count = 0;
        info->second_text.text[0] = '\0';
    }
    if (options & (CFI_INFO_FIRST_TEXT | CFI_INFO_SECOND_TEXT)) {
        info->first_text.count = 0;
        info->first_text.text[0] = '\0';
    }
}

int udOpen(const CMSG *name, int mode, int type, CFI_file_info_t *info, CMSG *full_spec)
{
    const int kind = kind_of(mode);
    const int access = access_of(mode);
    if (kind < 1 || kind > 6 || access < 1 || access > 7 ||
        (access == CFI_ACCESS_PRINT && (kind == CFI_KIND_BINARY || kind == CFI_KIND_BLOCK)))
        return CFI_BAD_PARAMETER;
    if (kind == CFI_KIND_DIRECTORY) {
        /* a listing of the named directory, every entry looked up */
        int channel = udDirOpn(name, 0, nullptr, full_spec);
        if (channel >= 0 && info) {
            if (!(mode & CFI_OPEN_NO_STATUS))
                info->result = CFI_TYPE_DIRECTORY;
            info->block_size = kBlock;
        }
        return channel;
    }

    for (int attempt_type = type;; attempt_type = 0) {
        int channel = CFI__allocate_channel(access, kind);
        UD_channel_t *ch = uf.channels[channel];
        int result = 0;
        CMSG n = *name;
        if (n.count > CMSG_L_SPEC)
            return fail_open(channel, CFI_INVALID_NAME, access);
        n.text[n.count] = '\0';

        if (access <= CFI_ACCESS_UPDATE) {
            if (n.count == 2 && n.text[0] == '<' && n.text[1] >= '0' && n.text[1] <= '2') {
                attach_standard(ch, n.text[1] - '0');
                if (info) {
                    info->block_size = -1;
                    info->result = 0;
                    info->valid = 0;
                    info->size = 0;
                }
                if (full_spec) {
                    full_spec->count = 0;
                    full_spec->text[0] = '\0';
                }
                return channel;
            }
            result = UD__file_spec(&n, attempt_type, &ch->spec);
        } else if (access == CFI_ACCESS_PRINT) {
            if (n.count == 0) {
                const CMSG *printer = UD__slot(UD_SLOT_PRINTER);
                if (printer)
                    udCpySpc(&ch->spec, printer);
            } else {
                result = udSetSpec(&n, attempt_type, UD_EXPAND_PREFIXED, &ch->spec, nullptr);
            }
        } else { /* scratch */
            if (n.count == 0) {
                const char *tmp = UD__temporary_directory();
                char path[PATH_MAX];
                std::snprintf(path, sizeof path, "%s/kvXXXXXX", tmp);
                int fd = mkostemp(path, O_CLOEXEC);
                if (fd < 0)
                    return fail_open(channel, udSysErr(-1), access);
                if (CMSG_convert_c_to_cmsg(path, &ch->spec) != 0) {
                    close(fd);
                    unlink(path);
                    return fail_open(channel, CFI_INVALID_NAME, access);
                }
                ch->fd = fd;
            } else {
                result = udSetSpec(&n, attempt_type, UD_EXPAND_PREFIXED, &ch->spec, nullptr);
            }
        }
        if (result < 0)
            return fail_open(channel, result, access);
        if (info && !(mode & CFI_OPEN_NO_STATUS))
            info->result = result;

        int effective = access;
        if (access == CFI_ACCESS_CREATE && exists(ch->spec.text))
            return fail_open(channel, CFI_FILE_EXISTS, access);
        if (access == CFI_ACCESS_REPLACE) {
            if (!exists(ch->spec.text)) {
                effective = CFI_ACCESS_CREATE;
                ch->access = CFI_ACCESS_CREATE;
            } else {
                /* A symbolic link is written through: the original is the file it reaches,
                   and the link stays. One that reaches no file is refused, saying so. */
                if (is_symbolic_link(ch->spec.text)) {
                    const int reached = reached_by_link(ch->spec.text, &ch->reached);
                    if (reached < 0)
                        return fail_open(channel, reached, access);
                }
                const char *original = original_of(ch);
                struct stat found {};
                if (lstat(original, &found) != 0)
                    return fail_open(channel, udSysErr(-1), access);
                /* A directory can never be replaced by a file: refused here, with the
                   system's own reason, rather than by the rename of the close after
                   everything has been written. Nor can anything else but a regular file (a
                   FIFO, a device): looked at before anything opens it, which might wait. */
                if (S_ISDIR(found.st_mode)) {
                    errno = EISDIR;
                    return fail_open(channel, udSysErr(-1), access);
                }
                if (!S_ISREG(found.st_mode))
                    return fail_open(channel, not_regular(), access);
                ch->original = id_of(found);
                if (udAccess(original, 2) != 0)
                    return fail_open(channel, udSysErr(-1), access);
                /* The new content goes to a file beside the original, in its own directory
                   (the current directory for a bare name), so that the rename that replaces
                   it stays within one file system. */
                int fd = create_unique_in(directory_of(original), &ch->second_name);
                if (fd < 0)
                    return fail_open(channel, fd, access);
                ch->fd = fd;
                ch->created = true;
                struct stat made {};
                if (fstat(fd, &made) != 0)
                    return fail_open(channel, udSysErr(-1), access);
                ch->written = id_of(made);
            }
        }

        if (const int opened = open_object(ch, kind, effective); opened != 0) {
            int e = errno;
            if (opened < -1)
                return fail_open(channel, opened, access);
            if (e == ENOENT && access == CFI_ACCESS_READ && attempt_type != 0) {
                CFI__free_channel(channel);
                continue;
            }
            errno = e;
            return fail_open(channel, udSysErr(-1), access);
        }

        if (info) {
            const int given_block_size = info->block_size;
            ch->record_length = kind == CFI_KIND_RECORD ? given_block_size : 0;
            if (!(mode & CFI_OPEN_NO_STATUS) && access != CFI_ACCESS_PRINT &&
                access != CFI_ACCESS_SCRATCH) {
                struct stat st {};
                int fd = ch->fd >= 0 ? ch->fd : fileno(ch->stream);
                if (fstat(fd, &st) != 0)
                    return fail_open(channel, udSysErr(-1), access);
                udSetHdr(&st, 159, info);
            }
            static const int kBlockSizes[7] = {0, kBlock, -1, kBlock, 0, kBlock, 511};
            info->block_size = kind == CFI_KIND_RECORD ? given_block_size : kBlockSizes[kind];
        }
        if (full_spec)
            UD__spec(ch->spec.text, 500, UD_EXPAND, full_spec, nullptr);
        return channel;
    }
}

int udClose(int channel, int discard)
{
    UD_channel_t *ch = CFI__ask_ud_file_of_channel(channel);
    if (!ch || ch->kind == 0)
        return CFI_FILE_NOT_OPEN;
    int result = 0;
    bool keep = !discard;
    /* A kept replace: the new file takes the mode and owner of the file the open found, through
       the channel's own descriptor, while the name still reaches that file; when it no longer
       does, the channel is closed as a discarded one (nothing committed, the new file removed)
       and the result says what changed. */
    if (keep && ch->access == CFI_ACCESS_REPLACE && ch->second_name && !ch->storage_stream &&
        (ch->fd >= 0 || ch->stream)) {
        struct stat original {};
        result = original_unchanged(ch, &original);
        if (result == 0)
            take_original_facts(ch->fd >= 0 ? ch->fd : fileno(ch->stream), original,
                                ch->second_name);
        else
            keep = false;
    }
    if (ch->kind == CFI_KIND_BINARY || ch->kind == CFI_KIND_BLOCK) {
        if (ch->storage_stream)
            KV_RAISE(1020185, "File should be closed via stream");
        if (keep && ch->access >= CFI_ACCESS_CREATE && ch->access <= CFI_ACCESS_UPDATE &&
            fsync(ch->fd) != 0 && errno != EINVAL)
            result = udSysErr(-1);
        int r = close(ch->fd);
        ch->fd = -1;
        if (r != 0 && result == 0 && !(!keep && errno == ENOSPC))
            result = udSysErr(-1);
    } else if (ch->kind == CFI_KIND_DIRECTORY) {
        UD__close_listing(ch);
    } else if (ch->stream) {
        if (ch->access == CFI_ACCESS_PRINT) {
            int r = fclose(ch->stream);
            ch->stream = nullptr;
            if (r != 0)
                result = udSysErr(-1);
            else if (ch->second_name)
                result = print_file(ch->spec.text, ch->second_name);
            /* A job the print command did not take keeps its file (the text of the result
               names it); an incomplete file is removed. */
            if (ch->second_name && (r != 0 || result == 0))
                unlink(ch->second_name);
        } else if (!ch->standard_stream) {
            if (fflush(ch->stream) != 0) {
                if (result == 0 && !(!keep && errno == ENOSPC))
                    result = udSysErr(-1);
            } else if (keep && ch->access >= CFI_ACCESS_CREATE &&
                       ch->access <= CFI_ACCESS_UPDATE && fsync(fileno(ch->stream)) != 0 &&
                       errno != EINVAL) {
                result = udSysErr(-1);
            }
            if (fclose(ch->stream) != 0 && result == 0 && !(!keep && errno == ENOSPC))
                result = udSysErr(-1);
            ch->stream = nullptr;
        }
    }
    /* The files: a kept replace puts its new file in the original's place (in one step; a
       failure there leaves the original); a file the channel made is removed when it is
       discarded or when closing it failed, so that no failed save leaves a partial file. An
       existing file is never touched by a failure. */
    if (ch->access != CFI_ACCESS_PRINT) {
        if (const char *made = created_file(ch)) {
            if (keep && result == 0) {
                if (ch->access == CFI_ACCESS_REPLACE && ch->second_name)
                    result = put_in_place(ch);
            } else if (remove_made(ch, made) != 0 && result == 0) {
                result = udSysErr(-1);
            }
        }
    }
    CFI__free_channel(channel);
    return result;
}

int udRead(int channel, int count, void *buffer)
{
    UD_channel_t *ch = CFI__ask_ud_file_of_channel(channel);
    if (!ch)
        return CFI_FILE_NOT_OPEN;
    auto *out = static_cast<char *>(buffer);
    switch (ch->kind) {
    case CFI_KIND_BINARY:
    case CFI_KIND_BLOCK: {
        if (count < 0)
            return CFI_BAD_PARAMETER;
        if (ch->storage_stream) {
            int got = 0;
            const int failed = CFI__read_from_stream(
                static_cast<CFI_storage_t *>(ch->storage_stream), count, out, &got);
            if (failed != 0)
                return CFI__storage_failure_code(failed);
            return got == 0 ? CFI_END_OF_FILE : got;
        }
        ssize_t n = retry_eintr([&] { return read(ch->fd, out, static_cast<size_t>(count)); });
        if (n < 0)
            return udSysErr(-1);
        return n == 0 ? CFI_END_OF_FILE : static_cast<int>(n);
    }
    case CFI_KIND_TEXT:
        return read_text_line(ch->stream, count, out, false);
    case CFI_KIND_WIDE_TEXT:
        return read_text_line(ch->stream, count, out, true);
    case CFI_KIND_DIRECTORY:
        /* the next entry of a listing, into a CFI file info */
        if (count < static_cast<int>(sizeof(CFI_file_info_t)))
            return CFI_BAD_PARAMETER;
        return udDirGet(channel, static_cast<CFI_file_info_t *>(buffer));
    case CFI_KIND_RECORD: {
        if (count < 0)
            return CFI_BAD_PARAMETER;
        if (ch->record_length > 0) {
            size_t n = fread(out, 1, static_cast<size_t>(ch->record_length < count ? ch->record_length : count), ch->stream);
            if (ch->record_length > count)
                fseek(ch->stream, ch->record_length - count, SEEK_CUR);
            if (n == 0)
                return feof(ch->stream) ? CFI_END_OF_FILE : 42;
            return static_cast<int>(n);
        }
        char digits[4];
        size_t got = fread(digits, 1, 4, ch->stream);
        if (got == 0 && feof(ch->stream))
            return CFI_END_OF_FILE;
        if (got < 4)
            return ferror(ch->stream) ? 42 : CFI_END_OF_FILE;
        int length = 0;
        for (char d : digits) {
            if (d < '0' || d > '9')
                return CFI_INVALID_FORMAT;
            length = length * 10 + (d - '0');
        }
        int take = length < count ? length : count;
        size_t n = fread(out, 1, static_cast<size_t>(take), ch->stream);
        if (static_cast<int>(n) < take && ferror(ch->stream))
            return 2;
        if (length > take)
            fseek(ch->stream, length - take, SEEK_CUR);
        return static_cast<int>(n);
    }
    default:
        return CFI_FILE_NOT_OPEN;
    }
}

int udWrite(int channel, int count, const void *buffer)
{
    UD_channel_t *ch = CFI__ask_ud_file_of_channel(channel);
    if (!ch)
        return CFI_FILE_NOT_OPEN;
    const auto *in = static_cast<const char *>(buffer);
    switch (ch->kind) {
    case CFI_KIND_BINARY:
    case CFI_KIND_BLOCK: {
        if (count < 0)
            return CFI_BAD_PARAMETER;
        if (ch->storage_stream) {
            int written = 0;
            const int failed = CFI__write_to_stream(
                static_cast<CFI_storage_t *>(ch->storage_stream), count, in, &written);
            if (failed != 0)
                return CFI__storage_failure_code(failed);
            return written;
        }
        size_t done = 0;
        while (done < static_cast<size_t>(count)) {
            ssize_t n = retry_eintr(
                [&] { return write(ch->fd, in + done, static_cast<size_t>(count) - done); });
            if (n < 0)
                return udSysErr(-1);
            done += static_cast<size_t>(n);
        }
        return count;
    }
    case CFI_KIND_TEXT:
        if (count == -1) {
            if (fputs("\f\n", ch->stream) == EOF)
                return udSysErr(-1);
            return 0;
        }
        /* The runs between NUL characters, which are not written. */
        for (int i = 0; i < count;) {
            const void *nul = memchr(in + i, '\0', static_cast<size_t>(count - i));
            const int end = nul ? static_cast<int>(static_cast<const char *>(nul) - in) : count;
            const size_t run = static_cast<size_t>(end - i);
            if (run > 0 && fwrite(in + i, 1, run, ch->stream) != run)
                return udSysErr(-1);
            i = end + 1;
        }
        if (putc('\n', ch->stream) == EOF)
            return udSysErr(-1);
        return 0;
    case CFI_KIND_WIDE_TEXT: {
        if (count == -1) {
            if (fputwc(L'\f', ch->stream) == WEOF || fputwc(L'\n', ch->stream) == WEOF)
                return udSysErr(-1);
            return 0;
        }
        mbstate_t state{};
        int i = 0;
        while (i < count) {
            if (in[i] == '\0') {
                ++i;
                continue;
            }
            wchar_t wc;
            size_t n = mbrtowc(&wc, in + i, static_cast<size_t>(count - i), &state);
            if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
                state = mbstate_t{};
                wc = static_cast<unsigned char>(in[i]);
                n = 1;
            }
            if (fputwc(wc, ch->stream) == WEOF)
                return udSysErr(-1);
            i += static_cast<int>(n);
        }
        if (fputwc(L'\n', ch->stream) == WEOF)
            return udSysErr(-1);
        return 0;
    }
    case CFI_KIND_RECORD:
        if (ch->record_length > 0) {
            if (fwrite(in, 1, static_cast<size_t>(ch->record_length), ch->stream) !=
                static_cast<size_t>(ch->record_length))
                return udSysErr(-1);
            return 0;
        }
        if (count < 0 || count > 9999)
            return CFI_BAD_PARAMETER;
        if (fprintf(ch->stream, "%04d", count) < 0 ||
            fwrite(in, 1, static_cast<size_t>(count), ch->stream) != static_cast<size_t>(count))
            return udSysErr(-1);
        return 0;
    default:
        return CFI_FILE_NOT_OPEN;
    }
}

int udSeek(int channel, long position)
{
    UD_channel_t *ch = CFI__ask_ud_file_of_channel(channel);
    if (!ch)
        return CFI_FILE_NOT_OPEN;
    if (ch->storage_stream) {
        /* a stream takes the position as given; the channels only ask for whole blocks */
        KV_ASSERT_TEXT(position % kBlock == 0, "udSeek: stream position not a multiple of 512");
        const int failed = CFI__set_stream_absolute_pos(
            static_cast<CFI_storage_t *>(ch->storage_stream), position);
        if (failed != 0)
            return CFI__storage_failure_code(failed);
        return position > INT32_MAX ? INT32_MAX : static_cast<int>(position);
    }
    if (ch->kind == CFI_KIND_BINARY || ch->kind == CFI_KIND_BLOCK) {
        long aligned = position / kBlock * kBlock;
        if (aligned != position && MACH__checking_level >= 1)
            KV_NOTE("udSeek: position %ld moved to %ld", position, aligned);
        off_t r = lseek(ch->fd, aligned, SEEK_SET);
        if (r < 0)
            return udSysErr(-1);
        return r > INT32_MAX ? INT32_MAX : static_cast<int>(r);
    }
    if (!ch->stream)
        return CFI_FILE_NOT_OPEN;
    long where = ch->kind == CFI_KIND_RECORD && ch->record_length > 0
                     ? position * ch->record_length
                     : position;
    if (fseek(ch->stream, where, SEEK_SET) != 0)
        return udSysErr(-1);
    return 0;
}

long udNote(int channel)
{
    UD_channel_t *ch = CFI__ask_ud_file_of_channel(channel);
    if (!ch)
        return CFI_FILE_NOT_OPEN;
    if (ch->storage_stream) {
        int64_t at = 0;
        const int failed =
            CFI__ask_stream_current_pos(static_cast<CFI_storage_t *>(ch->storage_stream), &at);
        return failed != 0 ? CFI__storage_failure_code(failed) : static_cast<long>(at);
    }
    if (ch->kind == CFI_KIND_BINARY || ch->kind == CFI_KIND_BLOCK)
        return lseek(ch->fd, 0, SEEK_CUR);
    if (!ch->stream)
        return CFI_FILE_NOT_OPEN;
    long where = ftell(ch->stream);
    if (ch->kind == CFI_KIND_RECORD && ch->record_length > 0 && where >= 0)
        return where / ch->record_length;
    return where;
}

int udCheck(const CMSG *name, int type)
{
    CMSG spec{};
    int r = udSetSpec(name, type, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, &spec, nullptr);
    if (r < 0)
        return r;
    struct stat st {};
    if (stat(spec.text, &st) == 0)
        return 0;
    if (errno != ENOENT)
        return udSysErr(-1);
    CMSG directory{}, file{};
    if (udSetSpec(&spec, 500, UD_SPLIT, &directory, &file) < 0)
        return CFI_INVALID_NAME;
    const char *dir = directory.count ? directory.text : ".";
    if (spec.text[0] != '/' && directory.count == 0)
        dir = ".";
    if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode))
        return CFI_FILE_NOT_FOUND;
    return CFI_DIRECTORY_NOT_FOUND;
}

int udDelete(const CMSG *name, int type)
{
    for (int attempt_type = type;; attempt_type = 0) {
        CMSG spec{};
        int r = udSetSpec(name, attempt_type, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, &spec,
                          nullptr);
        if (r < 0)
            return r;
        struct stat st {};
        int rc;
        if (lstat(spec.text, &st) == 0 && S_ISDIR(st.st_mode)) {
            rc = rmdir(spec.text);
        } else {
            rc = unlink(spec.text);
            if (rc != 0 && (errno == EACCES || errno == EPERM) && lstat(spec.text, &st) == 0 &&
                S_ISREG(st.st_mode)) {
                chmod(spec.text, (st.st_mode & 0777) | S_IWUSR);
                rc = unlink(spec.text);
            }
        }
        if (rc == 0)
            return 0;
        if (attempt_type != 0)
            continue;
        return udSysErr(-1);
    }
}

int udPurge(const CMSG *, int) { return 0; }

int udAccess(const char *path, int mode)
{
    struct stat st {};
    if (stat(path, &st) != 0)
        return -1;
    if (!(mode & 2))
        return 0;
    if (!S_ISDIR(st.st_mode)) {
        /* read-only comes from the permission bits */
        if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
            errno = EACCES;
            return -1;
        }
        /* the file a symbolic link reaches, as a replace through it writes that file; never
           waiting for a FIFO's reader */
        int fd = retry_eintr(
            [&] { return open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
        if (fd < 0) {
            errno = EACCES;
            return -1;
        }
        close(fd);
        return 0;
    }
    for (int i = 0; i < kMaxProbes; ++i) {
        char probe[PATH_MAX];
        std::snprintf(probe, sizeof probe, "%s/kvs%03x.tmp", path, i);
        int fd = create_exclusive(probe, 0, 0600);
        if (fd >= 0) {
            unlink(probe);
            close(fd);
            return 0;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

int udUnique(CMSG *out)
{
    char name[16];
    const char *user = UD__user_name();
    int n = 0;
    for (; n < 4 && user[n]; ++n)
        name[n] = user[n];
    unsigned stamp = process_stamp() & 0xffffu;
    static const char hex[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4)
        name[n++] = hex[(stamp >> shift) & 0xf];
    if (++uf.unique_counter >= kCounterLimit)
        uf.unique_counter = 1;
    unsigned c = uf.unique_counter;
    char digits[4];
    for (int i = 3; i >= 0; --i) {
        digits[i] = base36(c % 36);
        c /= 36;
    }
    for (char d : digits)
        name[n++] = d;
    name[n] = '\0';
    CMSG in{};
    CMSG_convert_c_to_cmsg(name, &in);
    int r = udSetSpec(&in, 0, UD_REMOVE_EXTENSION | UD_KEEP_CASE, out, nullptr);
    return r < 0 ? r : 0;
}

int CFI__rename(const char *from, int type, const char *to)
{
    for (int attempt_type = type;; attempt_type = 0) {
        CMSG source{};
        int r = UD__spec(from, attempt_type, UD_EXPAND_PREFIXED | UD_ADD_EXTENSION, &source,
                         nullptr);
        if (r < 0)
            return r;
        CMSG source_dir{}, source_name{}, target_dir{}, target_name{};
        if (udSetSpec(&source, 500, UD_SPLIT, &source_dir, &source_name) < 0)
            return CFI_INVALID_NAME;
        CMSG to_in{};
        if (CMSG_convert_c_to_cmsg(to, &to_in) != 0)
            return CFI_INVALID_NAME;
        if (udSetSpec(&to_in, 500, UD_SPLIT, &target_dir, &target_name) < 0)
            return CFI_INVALID_NAME;
        CMSG target{};
        if (target_dir.count > 0 || to[0] == '/')
            r = udSetSpec(&to_in, attempt_type,
                          UD_EXPAND_PREFIXED | UD_ADD_EXTENSION | UD_EXPAND, &target, nullptr);
        else
            r = udSetSpec(&source_dir, attempt_type,
                          UD_EXPAND_PREFIXED | UD_JOIN | UD_ADD_EXTENSION, &target, &to_in);
        if (r < 0)
            return r;
        if (rename(source.text, target.text) == 0)
            return 0;
        if (attempt_type != 0 && attempt_type % 500 != 0)
            continue;
        return errno == EPERM ? CFI_NO_WRITE_ACCESS : udSysErr(-1);
    }
}

int udRename(const CMSG *from, int type, const CMSG *to)
{
    char f[CMSG_L_SPEC + 1], t[CMSG_L_SPEC + 1];
    if (CMSG_convert_cmsg_to_c(from, f) != 0 || CMSG_convert_cmsg_to_c(to, t) != 0)
        return CFI_INVALID_NAME;
    return CFI__rename(f, type, t);
}

KV_API int CFI_replace_file(const char *original, const char *replacement)
{
    /* The new file takes the original's permissions and owner through a descriptor of its own,
       opened without following a link: a replacement that is not a regular file (a link put in
       its place) is refused, and nothing else is ever changed. Then it replaces the original
       in one step: a failure leaves the original intact and removes the new file. */
    struct stat st {};
    if (stat(original, &st) != 0) {
        ERROR_lprintf("CFI_replace_file: could not get file security %d for %s\n", errno,
                      original);
    } else {
        int fd = retry_eintr([&] {
            return open(replacement, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        });
        if (fd < 0 && errno == EACCES)
            fd = retry_eintr([&] {
                return open(replacement, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            });
        struct stat made {};
        if (fd < 0 && errno == ELOOP)
            return refusal(printable(replacement) + " is not a regular file; " +
                           printable(original) + " not replaced");
        if (fd < 0) {
            ERROR_lprintf("CFI_replace_file: could not set file security %d for %s\n", errno,
                          replacement);
        } else if (fstat(fd, &made) != 0 || !S_ISREG(made.st_mode)) {
            close(fd);
            return refusal(printable(replacement) + " is not a regular file; " +
                           printable(original) + " not replaced");
        } else {
            take_original_facts(fd, st, replacement);
            close(fd);
        }
    }
    return rename_into_place(original, replacement);
}

} // extern "C"
