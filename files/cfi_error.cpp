/*
 * File status codes and their texts.
 *
 * Every failing system call of the file layers passes through udSysErr, which turns errno into
 * a CFI status code by a fixed table; an errno that the table does not know is saved, noted in
 * the system log and reported as -59, whose text then becomes the system's own message for the
 * saved number. A failure that is not a system call's (handing a file to the print command) sets
 * its own description as the text of -59 in the same way, until the next one replaces it. The
 * texts are registered with the error system as the range 1020000..1024999
 * (error number = 1020000 - code), so a code can be raised or logged like any error.
 */
#include <torvo/cfi.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <torvo/sm.h>

#include "files/ud_internal.h"
#include "foundation/error_internal.h"

namespace {

constexpr int kGenericFirst = 1;
constexpr int kGenericLast = 187;
constexpr int kStorageRows = 36;

struct CodeText {
    int code;
    const char *text;
};

constexpr CodeText kNamedCodes[] = {
    {-1, "File not found"},
    {-2, "Open for read access"},
    {-3, "Open for write access"},
    {-4, "File already exists"},
    {-5, "Invalid file name"},
    {-6, "Invalid path name"},
    {-7, "Cannot set current directory"},
    {-9, "No read access"},
    {-10, "No write access"},
    {-11, "No supervisor access"},
    {-13, "Privilege violation"},
    {-14, "File not open"},
    {-15, "Directory not empty"},
    {-16, "File in use"},
    {-20, "Directory not open"},
    {-21, "File is not a directory"},
    {-22, "Too many files open"},
    {-23, "End of file on read"},
    {-29, "Disk I/O system error"},
    {-37, "Invalid string length"},
    {-38, "Invalid file format"},
    {-39, "Already initialized"},
    {-42, "Directory not found. Check KVII_OPTION setting."},
    {-44, "Level too deep"},
    {-59, "Unknown System Error"},
    {-70, "Stale NFS handle"},
    {-71, "Network timed out"},
    {-96, "Conversion error"},
    {-120, "Disk full"},
    {-121, "Bad parameter"},
    {-122, "Out of memory"},
    {-123, "Invalid request"},
    {-142, "Not initialized"},
    {-143, "Parameter too big"},
    {-149, "Not a text file"},
    {-150, "Not a part file"},
    {-151, "No write access"},
    {-153, "Editor file not initialized."},
    {-157, "Unexpected end of file"},
    {-158, "No more records"},
    {-171, "Filename out of range"},
    {-172, "Filespec out of range"},
    {-174, "Invalid open mode"},
    {-177, "Invalid copy mode"},
    {-178, "Cannot get process id"},
    {-179, "Cannot set return status"},
    {-180, "Cannot get return status"},
    {-181, "Operation failed"},
    {-182, "Illegal format"},
    {-183, "Part file is a pre-V9 file"},
    {-184, "Could not set to file position"},
    {-185, "Incorrect call used to close file"},
    {-186, "Structured Storage not available"},
    {-187, "Too many symbolic links trying to resolve filename.  KVII_OPTION setting may cause "
           "this."},
};

constexpr ERROR_text_table_t kStorageTexts[kStorageRows] = {
    {1021001, "Unable to perform requested operation"},
    {1021002, "Structured Storage Error: File not found"},
    {1021003, "Structured Storage Error: Path could not be found"},
    {1021004, "There are insufficient resources to open another file"},
    {1021005, "Structured Storage Error: Access denied"},
    {1021006, "Structured Storage Error: Operation on invalid object"},
    {1021008, "There is insufficient memory available to complete this operation"},
    {1021009, "Structured Storage Error: Invalid pointer"},
    {1021018, "There are no more entries to return"},
    {1021019, "Structured Storage Error: Write-protected"},
    {1021025, "An error occurred during a seek operation"},
    {1021032, "Structured Storage Error: A share violation occurred"},
    {1021029, "A disk error occurred during a write operation"},
    {1021030, "A disk error occurred during a read operation"},
    {1021033, "Structured Storage Error: A lock violation occurred"},
    {1021080, "Structured Storage Error: File already exists"},
    {1021087, "Structured Storage Error: Invalid parameter"},
    {1021112, "There is insufficient disk space to complete operation"},
    {1021250, "Structured Storage Error: Abnormal exit from API"},
    {1021251, "Structured Storage Error: Not a valid compound file"},
    {1021252, "Structured Storage Error: Name is not valid"},
    {1021253, "Structured Storage Error: Unexpected error"},
    {1021254, "Structured Storage Error: Function not implemented"},
    {1021255, "Structured Storage Error: Invalid flag"},
    {1021256, "Structured Storage Error: Object is busy"},
    {1021257, "The storage has been changed since last commit"},
    {1021258, "Attempted to use an object that has ceased to exist"},
    {1021259, "Structured Storage Error: Can not save"},
    {1021260, "Structured Storage Error: File has invalid version"},
    {1021261, "Structured Storage Error: File was created by newer version"},
    {1021262, "Share.exe or equivalent required for operation"},
    {1021263, "Illegal operation called on non-file based storage"},
    {1021265, "Structured Storage Error: File is corrupt"},
    {1021512, "Structured Storage Info: CONVERTED 0x200"},
    {1021513, "Structured Storage Info: BUFFER OVERFLOW 0x201"},
    {1021514, "Structured Storage Info: TRY OVERWRITE 0x202"},
};

constexpr int kTableRows = (kGenericLast - kGenericFirst + 1) + kStorageRows + 1;
static_assert(kTableRows == 224, "187 codes, 36 storage rows and the end row");

/* The text table: one row per code -1..-187 (generic "CFI error: -n" where no text of its own),
   the structured-storage rows, and the end row. The generic texts live in one buffer. */
struct TextTable {
    char generic[kGenericLast][16];
    ERROR_text_table_t rows[kTableRows];
};

const TextTable &text_table()
{
    static const TextTable table = [] {
        TextTable t{};
        int r = 0;
        for (int n = kGenericFirst; n <= kGenericLast; ++n, ++r) {
            const char *text = nullptr;
            for (const CodeText &c : kNamedCodes)
                if (c.code == -n)
                    text = c.text;
            if (!text) {
                std::snprintf(t.generic[n - 1], sizeof t.generic[n - 1], "CFI error: -%d", n);
                text = t.generic[n - 1];
            }
            t.rows[r] = {CFI_ERROR_BASE + n, text};
        }
        for (const ERROR_text_table_t &s : kStorageTexts)
            t.rows[r++] = s;
        t.rows[r] = {0, nullptr};
        return t;
    }();
    return table;
}

struct ErrnoCode {
    short error;
    short code;
};

/* Searched in order; the names are binding, the values are this system's own. */
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, -1}, {ENOMEM, -122}, {EEXIST, -4}, {ENOTDIR, -21}, {EFBIG, -120},
    {ENOSPC, -120}, {EACCES, -10}, {EROFS, -10}, {EILSEQ, -2}, {0, 0},
};

/* The text of -59: the saved system error number's message, or a description set as it is
   (then the number is 0); the last one set wins. */
struct CfiErrorState {
    int saved_system_error;
    std::string saved_text;
};
CfiErrorState ce{};

char *copy_text(const char *text)
{
    return SM_string_copy(text);
}

} // namespace

extern "C" {

KV_API int CFI__init_error_decoder(void)
{
    return ERROR_register_decoder_fn(CFI_ERROR_BASE, 5000, ERROR_decode_in_table,
                                     text_table().rows);
}

KV_API void CFI__set_system_error(int error)
{
    ce.saved_system_error = error;
    ce.saved_text.clear();
}

KV_API int udSysErr(int result)
{
    if (result >= 0)
        return result;
    int error = errno;
    for (const ErrnoCode *e = kErrnoCodes; e->error != 0; ++e)
        if (e->error == error)
            return e->code;
    CFI__set_system_error(error);
    ERROR_note(__FILE_NAME__, __LINE__, "CFI -59 - system error %d", error);
    return CFI_UNKNOWN_SYSTEM_ERROR;
}

KV_API char *CFI_get_error_text(int code)
{
    /* A non-negative value is a success, never an error: no text. */
    if (code >= 0)
        return nullptr;
    if (code == CFI_UNKNOWN_SYSTEM_ERROR && !ce.saved_text.empty())
        return copy_text(ce.saved_text.c_str());
    if (code == CFI_UNKNOWN_SYSTEM_ERROR && ce.saved_system_error >= 1)
        return copy_text(std::strerror(ce.saved_system_error));
    long number = static_cast<long>(CFI_ERROR_BASE) - code;
    const char *text = number <= INT32_MAX ? ERROR_decode(static_cast<int>(number)) : nullptr;
    if (text)
        return copy_text(text);
    ERROR_note(__FILE_NAME__, __LINE__, "Unknown CFI error code %d", code);
    return copy_text("CFI error: unknown error code");
}

} // extern "C"

void CFI__set_system_error_text(const char *text)
{
    ce.saved_system_error = 0;
    ce.saved_text = text ? text : "";
}
