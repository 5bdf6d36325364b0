/*
 * File functions and filing functions of object files.
 *
 * The object manager never calls the operating system's file interface itself: every object
 * file is opened, read, written, positioned and closed through one table of five replaceable
 * functions, so that a client can route object files through storage of its own. The defaults
 * are POSIX descriptor calls:
 *  - open: OM_unix_open, open(2) with O_CLOEXEC; option 1 creates with mode 0666 (less the
 *    umask) or truncates.
 *  - read and write loop over short counts and EINTR until the whole count is done, the file
 *    ends (read) or an error occurs, so that a caller may take any count other than the one it
 *    asked for as a failure. An error after part of the count answers -1 with errno.
 *  - seek: lseek(2); origin 99 (where inside the physical file the object data lies) answers -1.
 *    Object files address their bytes with 32-bit offsets, so a position beyond 2^31 - 1 is an
 *    error: seek answers -1 with EOVERFLOW and write refuses to go there with EFBIG.
 *
 * Filing functions: for each attribute type without a built-in file form (codes 12 to 19) a
 * client may register a to-file function, which the writer calls for each value of the type,
 * and a from-file function, which the reader calls. The table is empty at start-up. The two
 * checks of the invoke operations (a type outside 12 to 19; no function registered) hold at
 * every checking level, since failing them would call through a null pointer or index outside
 * the table.
 */
#include "objects/persistence/om_io_internal.h"

#include <cerrno>
#include <climits>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/eintr_internal.h"
#include "foundation/error_internal.h"

namespace {

constexpr int kFirstFiledType = 12; /* the first type above the machine types */
constexpr int kLastFiledType = 19;  /* the highest type code in use */
constexpr int kFiledTypes = kLastFiledType - kFirstFiledType + 1;
constexpr int kInvalidOption = 580504;
constexpr const char *kSource = "om_filing_functions";

int default_read(int descriptor, void *buffer, unsigned int count);
int default_write(int descriptor, const void *buffer, unsigned int count);
int default_close(int descriptor);
int default_seek(int descriptor, int offset, int origin);

constexpr OM__io_functions_t kDefaults = {OM_unix_open, default_read, default_write, default_close,
                                          default_seek};

struct FilingFunctions {
    OM_to_file_fn_t to_file;
    OM_from_file_fn_t from_file;
};

struct OmIoState {
    OM__io_functions_t io = kDefaults;
    FilingFunctions filing[kFiledTypes] = {};
};
OmIoState io;

int default_read(int descriptor, void *buffer, unsigned int count)
{
    if (count > unsigned(INT_MAX)) {
        errno = EINVAL;
        return -1;
    }
    auto *p = static_cast<char *>(buffer);
    unsigned int done = 0;
    while (done < count) {
        ssize_t n = ::read(descriptor, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break; /* end of file */
        done += unsigned(n);
    }
    return int(done);
}

int default_write(int descriptor, const void *buffer, unsigned int count)
{
    if (count > unsigned(INT_MAX)) {
        errno = EINVAL;
        return -1;
    }
    off_t position = ::lseek(descriptor, 0, SEEK_CUR);
    if (position >= 0 && position + off_t(count) > off_t(INT32_MAX)) {
        errno = EFBIG;
        return -1;
    }
    const auto *p = static_cast<const char *>(buffer);
    unsigned int done = 0;
    while (done < count) {
        ssize_t n = ::write(descriptor, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0) {
            errno = EIO; /* no progress: a failure, never a loop */
            return -1;
        }
        done += unsigned(n);
    }
    return int(done);
}

int default_close(int descriptor)
{
    /* A close interrupted by a signal has released the descriptor on Linux: never retried. */
    return ::close(descriptor) == 0 ? 0 : -1;
}

int default_seek(int descriptor, int offset, int origin)
{
    if (origin == 99)
        return -1;
    off_t position = ::lseek(descriptor, off_t(offset), origin);
    if (position < 0)
        return -1;
    if (position > off_t(INT32_MAX)) {
        errno = EOVERFLOW;
        return -1;
    }
    return int(position);
}

/* The table entry of a filed type; anything outside 12 to 19 is an internal error. */
FilingFunctions &entry_of(int type)
{
    if (type < kFirstFiledType || type > kLastFiledType)
        ERROR_internal(kSource, __LINE__, "%s",
                       "Assertion failed: type > MACH_type_max && type <= OM_type_max_used");
    return io.filing[type - kFirstFiledType];
}

} // namespace

const OM__io_functions_t &OM__io_functions() { return io.io; }

int64_t OM__default_file_size(int descriptor)
{
    if (io.io.open != kDefaults.open || io.io.read != kDefaults.read || io.io.seek != kDefaults.seek)
        return -1;
    struct stat st{};
    if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

void OM__init_filing_functions()
{
    for (FilingFunctions &f : io.filing)
        f = {};
    io.io = kDefaults;
}

int OM__invoke_to_file_fn_of_type(int type, void *value_address, OM_filing_write_fn_t write,
                                  void *writer_context)
{
    OM_to_file_fn_t function = entry_of(type).to_file;
    if (!function)
        ERROR_internal(kSource, __LINE__, "%s", "Assertion failed: function != NULL");
    return function(value_address, write, writer_context);
}

int OM__invoke_from_file_fn_of_type(int type, void *object, int offset, void *value_address,
                                    OM_filing_read_fn_t read, void *reader_context)
{
    OM_from_file_fn_t function = entry_of(type).from_file;
    if (!function)
        ERROR_internal(kSource, __LINE__, "%s", "Assertion failed: function != NULL");
    return function(object, offset, value_address, read, reader_context);
}

extern "C" {

KV_API int OM_unix_open(const char *path, int option)
{
    int flags;
    if (option == 0)
        flags = O_RDONLY | O_CLOEXEC;
    else if (option == 1)
        flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    else
        ERROR_raise(__FILE_NAME__, __LINE__, kInvalidOption, "Invalid option %d to OM_unix_open", option);
    return kv::retry_eintr([&] { return ::open(path, flags, 0666); });
}

KV_API void OM_set_io_functions(OM_open_fn_t open_fn, OM_read_fn_t read_fn, OM_write_fn_t write_fn,
                                OM_close_fn_t close_fn, OM_seek_fn_t seek_fn)
{
    io.io = {open_fn, read_fn, write_fn, close_fn, seek_fn};
}

KV_API void OM_ask_io_functions(OM_open_fn_t *open_fn, OM_read_fn_t *read_fn,
                                OM_write_fn_t *write_fn, OM_close_fn_t *close_fn,
                                OM_seek_fn_t *seek_fn)
{
    if (open_fn)
        *open_fn = io.io.open;
    if (read_fn)
        *read_fn = io.io.read;
    if (write_fn)
        *write_fn = io.io.write;
    if (close_fn)
        *close_fn = io.io.close;
    if (seek_fn)
        *seek_fn = io.io.seek;
}

KV_API void OM_set_default_io_functions(void) { io.io = kDefaults; }

KV_API void OM_set_filing_fns_of_type(int type, OM_to_file_fn_t to_file, OM_from_file_fn_t from_file)
{
    entry_of(type) = {to_file, from_file};
}

} // extern "C"
