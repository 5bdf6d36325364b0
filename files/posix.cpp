/*
 * POSIX additions of the file layer.
 *
 * The C library supplies opendir, readdir, closedir, pipe, popen, pclose and sleep; this module
 * keeps what the file layer adds on top of them:
 *  - POSIX_map_dos_error: the table that turns an error code of the original platform (as file
 *    headers and older callers still carry them) into an errno value;
 *  - filestat: file facts whose mode word follows the system's own rules (directory 0x4040 or
 *    regular 0x8000; read always, write unless the owner may not write, execute for the
 *    executable extensions; the owner's bits copied to group and others), with the access and
 *    change times falling back to the modification time when unknown.
 */
#include <torvo/posix.h>

#include <fcntl.h>
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace {

struct DosErrno {
    unsigned short code;
    short error;
};

/* Searched in order; the first match wins (code 6 stands twice, the first row decides). */
constexpr DosErrno kDosErrors[] = {
    {1, EINVAL},    {2, ENOENT},    {3, ENOENT},    {4, EMFILE},    {5, EACCES},
    {6, EBADF},     {7, ENOMEM},    {8, ENOMEM},    {9, ENOMEM},    {10, E2BIG},
    {11, ENOEXEC},  {12, EINVAL},   {13, EINVAL},   {15, ENOENT},   {16, EACCES},
    {17, EXDEV},    {18, ENOENT},   {33, EACCES},   {53, ENOENT},   {65, EACCES},
    {67, ENOENT},   {80, EEXIST},   {82, EACCES},   {83, EACCES},   {87, EINVAL},
    {89, EAGAIN},   {108, EACCES},  {109, EPIPE},   {112, ENOSPC},  {114, EBADF},
    {6, EINVAL},    {128, ECHILD},  {129, ECHILD},  {130, EBADF},   {131, EINVAL},
    {132, EACCES},  {145, ENOTEMPTY}, {158, EACCES}, {161, ENOENT}, {164, EAGAIN},
    {167, EACCES},  {183, EEXIST},  {206, ENOENT},  {215, EAGAIN},  {1816, ENOMEM},
};
static_assert(sizeof kDosErrors / sizeof kDosErrors[0] == 45);

struct PosixState {
    unsigned dos_error;
};
PosixState px{};

bool executable_extension(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    const char *dot = std::strrchr(slash ? slash : path, '.');
    if (!dot)
        return false;
    for (const char *ext : {".exe", ".cmd", ".bat", ".com"})
        if (strcasecmp(dot, ext) == 0)
            return true;
    return false;
}

} // namespace

unsigned POSIX__ask_dos_error() { return px.dos_error; }

extern "C" {

KV_API int *POSIX_map_dos_error(unsigned code)
{
    px.dos_error = code;
    int error = EINVAL;
    bool found = false;
    for (const DosErrno &d : kDosErrors) {
        if (d.code == code) {
            error = d.error;
            found = true;
            break;
        }
    }
    if (!found) {
        if (code >= 19 && code <= 36)
            error = EACCES;
        else if (code >= 188 && code <= 202)
            error = ENOEXEC;
    }
    errno = error;
    return &errno;
}

KV_API int filestat(const char *path, struct stat *st)
{
    struct stat raw {};
    if (stat(path, &raw) != 0)
        return -1;
    *st = raw;
    bool directory = S_ISDIR(raw.st_mode);
    unsigned mode = directory ? 0x4040u : 0x8000u;
    mode |= 0x100u;
    if (raw.st_mode & S_IWUSR)
        mode |= 0x80u;
    if (!directory && executable_extension(path))
        mode |= 0x40u;
    unsigned owner = mode & 0x1c0u;
    mode |= (owner >> 3) | (owner >> 6);
    st->st_mode = static_cast<mode_t>(mode);
    st->st_nlink = 1;
    if (st->st_atime == 0)
        st->st_atim = st->st_mtim;
    struct statx sx {};
    if (statx(AT_FDCWD, path, 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) &&
        sx.stx_btime.tv_sec != 0) {
        st->st_ctim.tv_sec = sx.stx_btime.tv_sec;
        st->st_ctim.tv_nsec = sx.stx_btime.tv_nsec;
    } else {
        st->st_ctim = st->st_mtim;
    }
    return 0;
}

} // extern "C"
