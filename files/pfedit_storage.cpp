/*
 * The part file editor's compound part files, and its entry points for the standard header.
 *
 * A compound part file keeps the part's bytes in a stream "KV_PART" inside a storage "KV_PART"
 * (file type 2), or "KV_UDF" in "KV_UDF" (type 98, user-defined features), next to storages and
 * streams the editor does not interpret (a "Spreadsheets" storage, thumbnails ...). A handle
 * opens such a file:
 *
 *  - access 1: read ("R");
 *  - access 5: update in place ("W");
 *  - access 3: a new version. When the file exists (a compound file or not), the new version is
 *    a new compound file ("N") under a unique name in the file's own directory, linked to a
 *    record of the original; a missing file is created directly ("N").
 *
 * Files opened "W" or "N" get the class identifier {B3C91E61-60FA-11D1-8AD9-0800362FB302}; the
 * part storage and stream are opened in the same mode. The part stream is lent to a channel on
 * first use.
 *
 * Closing a new version that is kept carries over from a compound original every element the
 * copy lacks (of the part storage, then of the file's root), except the part storage or stream
 * itself and "Spreadsheets" (the host that rewrote the part owns that one); then the copy is
 * committed and replaces the original (CFI_replace_file: a rename in the original's directory).
 * A copy discarded, or one whose carrying over or commit failed, is removed and the original
 * stays as it was. A file created directly and discarded is removed.
 */
#include <torvo/pfedit.h>

#include <sys/stat.h>

#include <cstring>

#include <torvo/sm.h>

#include "foundation/error_internal.h"

struct PFEDIT_storage_file_s {
    char *name; /* for a copy: its unique name */
    CFI_storage_t *file;
    CFI_storage_t *part_storage;
    CFI_storage_t *part_stream;
    PFEDIT_storage_file_s *original; /* for a copy: the file it replaces */
    char mode;                       /* 'R', 'W' or 'N' */
    int32_t type;
    int32_t channel;
    bool original_not_compound;
};

namespace {

constexpr int kUdfType = 98;
constexpr const char *kSpreadsheets = "Spreadsheets";
constexpr CFI_class_id_t kPartClass = {
    0xB3C91E61u, 0x60FA, 0x11D1, {0x8A, 0xD9, 0x08, 0x00, 0x36, 0x2F, 0xB3, 0x02}};

const char *part_name(int type) { return type == kUdfType ? "KV_UDF" : "KV_PART"; }

PFEDIT_storage_file_s *new_record(const char *name, char mode, int type)
{
    auto *h = static_cast<PFEDIT_storage_file_s *>(
        SM_calloc_persistent(1, static_cast<int>(sizeof(PFEDIT_storage_file_s))));
    h->name = SM_string_copy_persistent(name);
    h->mode = mode;
    h->type = type;
    h->channel = -1;
    return h;
}

void free_record(PFEDIT_storage_file_s *h)
{
    if (!h)
        return;
    SM_free(h->name);
    SM_free(h);
}

/* Closes what a handle has open, innermost first; the first failure number. */
int close_elements(PFEDIT_storage_file_s *h)
{
    int result = 0;
    CFI_storage_t **open[3] = {&h->part_stream, &h->part_storage, &h->file};
    for (int i = 0; i < 3; ++i) {
        CFI_storage_t *&handle = *open[i];
        if (!handle)
            continue;
        const int r = i == 0 ? CFI_close_stream(handle) : CFI_close_storage(handle);
        handle = nullptr;
        if (r != 0 && result == 0)
            result = r;
    }
    return result;
}

bool holds(const CFI_storage_entry_t *entries, int n, const char *name)
{
    for (int i = 0; i < n; ++i)
        if (std::strcmp(entries[i].name, name) == 0)
            return true;
    return false;
}

/* Copies into the destination every element of the source that the destination lacks,
   except the named ones (null: none). */
void copy_missing(CFI_storage_t *from, CFI_storage_t *to, const char *except1,
                  const char *except2)
{
    CFI_storage_entry_t *have = nullptr, *want = nullptr;
    const int n_have = CFI_ask_storage_contents(to, &have);
    const int n_want = CFI_ask_storage_contents(from, &want);
    const int code = kv::catch_errors([&] {
        for (int i = 0; i < n_want; ++i) {
            const char *name = want[i].name;
            if ((except1 && std::strcmp(name, except1) == 0) ||
                (except2 && std::strcmp(name, except2) == 0) || holds(have, n_have, name))
                continue;
            CFI_copy_storage_element(from, name, to, name, 0);
        }
    });
    SM_free(have);
    SM_free(want);
    if (code != 0)
        ERROR_reraise();
}

/* Carries over from the compound original what a kept copy lacks. */
void carry_over(PFEDIT_storage_file_s *h)
{
    const char *part = part_name(h->type);
    CFI_storage_t *file = CFI_open_storage_file(h->original->name, "R");
    CFI_storage_t *storage = nullptr;
    const int code = kv::catch_errors([&] {
        storage = CFI_open_storage(file, part, "R");
        copy_missing(storage, h->part_storage, part, kSpreadsheets);
        copy_missing(file, h->file, part, kSpreadsheets);
    });
    if (storage)
        CFI_close_storage(storage);
    CFI_close_storage(file);
    if (code != 0)
        ERROR_reraise();
}

/* Opens the file storage and the part storage and stream of a handle. */
void open_elements(PFEDIT_storage_file_s *h)
{
    const char mode[2] = {h->mode, '\0'};
    h->file = CFI_open_storage_file(h->name, mode);
    if (h->mode != 'R')
        CFI_set_storage_class(h->file, &kPartClass);
    h->part_storage = CFI_open_storage(h->file, part_name(h->type), mode);
    h->part_stream = CFI_open_stream(h->part_storage, part_name(h->type), mode);
}

/* The unique name of a copy beside the file. */
char *copy_name(const char *name)
{
    char *directory = nullptr, *unique = nullptr, *merged = nullptr;
    int r = CFI_split_filespec(name, 0, &directory, nullptr);
    if (r != 0)
        KV_RAISE(CFI_ERROR_BASE - r, "Can not get directory from '%s'", name);
    r = CFI_create_unique_filename(&unique);
    if (r != 0) {
        SM_free(directory);
        KV_RAISE(CFI_ERROR_BASE - r, "Can not get temporary filename");
    }
    r = CFI_merge_filespec(directory, unique, 0, &merged);
    SM_free(directory);
    SM_free(unique);
    if (r != 0)
        KV_RAISE(CFI_ERROR_BASE - r, "Can not merge temporary filename with directory");
    return merged;
}

void delete_file(const char *name)
{
    if (CFI_delete_file(name, 0) != 0)
        KV_NOTE("Can not delete temporary file '%s'", name);
}

} // namespace

extern "C" {

KV_API PFEDIT_storage_file_t *PFEDIT_open_storage_file(const char *name, int type, int access)
{
    PFEDIT_storage_file_s *h = nullptr;
    switch (access) {
    case CFI_ACCESS_READ:
        h = new_record(name, 'R', type);
        break;
    case CFI_ACCESS_UPDATE:
        h = new_record(name, 'W', type);
        break;
    case CFI_ACCESS_REPLACE: {
        struct stat s {};
        const bool exists = stat(name, &s) == 0;
        if (!exists) {
            h = new_record(name, 'N', type);
            break;
        }
        char *copy = copy_name(name);
        h = new_record(copy, 'N', type);
        SM_free(copy);
        h->original = new_record(name, 'R', type);
        h->original_not_compound = !CFI_is_storage_file(name);
        break;
    }
    default:
        if (MACH__checking_level >= 1)
            KV_INTERNAL("Unsupported CFI mode '%d'", access);
        return nullptr;
    }
    const int code = kv::catch_errors([&] { open_elements(h); });
    if (code != 0) {
        kv::catch_errors([&] { close_elements(h); });
        if (h->mode == 'N')
            CFI_delete_file(h->name, 0);
        free_record(h->original);
        free_record(h);
        ERROR_reraise();
    }
    return h;
}

KV_API int PFEDIT_ask_storage_file_id(PFEDIT_storage_file_t *h)
{
    if (h->channel < 0)
        h->channel = CFI_convert_stream_to_fileid(h->part_stream, h->type);
    return h->channel;
}

KV_API CFI_storage_t *PFEDIT_ask_storage(PFEDIT_storage_file_t *h) { return h->file; }

KV_API int PFEDIT_close_storage_file(PFEDIT_storage_file_t *h, kv_logical discard)
{
    int result = 0;
    if (h->channel >= 0) {
        const int code =
            kv::catch_errors([&] { CFI_release_stream_fileid(h->part_stream, h->channel); });
        if (code != 0) {
            ERROR_acknowledge_handled();
            result = code;
        }
        h->channel = -1;
    }
    if (h->original && !discard && result == 0 && !h->original_not_compound) {
        const int code = kv::catch_errors([&] { carry_over(h); });
        if (code != 0) {
            ERROR_acknowledge_handled();
            result = code;
        }
    }
    const int closed = close_elements(h);
    if (result == 0)
        result = closed;
    if (!h->original) {
        if (discard && h->mode == 'N')
            delete_file(h->name);
        free_record(h);
        return result;
    }
    PFEDIT_storage_file_s *original = h->original;
    if (!discard && result == 0) {
        const int r = CFI_replace_file(original->name, h->name);
        if (r != 0) {
            char *copy = SM_string_copy(h->name), *target = SM_string_copy(original->name);
            free_record(original);
            free_record(h);
            ERROR_raise(__FILE_NAME__, __LINE__, CFI_ERROR_BASE - r,
                        "Can not replace file '%s' with temporary file '%s'", target, copy);
        }
    } else {
        delete_file(h->name);
    }
    free_record(original);
    free_record(h);
    return result;
}

KV_API void PFEDIT_copy_remaining_storages(PFEDIT_storage_file_t *input,
                                           PFEDIT_storage_file_t *output)
{
    copy_missing(input->part_storage, output->part_storage, nullptr, nullptr);
    copy_missing(input->file, output->file, nullptr, nullptr);
}

KV_API int PFEDIT_get_part_file_header(const char *name, int options, CFI_file_info_t *info)
{
    int status = CFI_get_file_header(name, 0, options, info);
    if (status < 0)
        return status;
    const int type = CFI_get_file_type(name);
    KV_ASSERT_TEXT(type == 2 || type == kUdfType, "not a part file type");
    (void)type;
    PFEDIT_stream_t *s = PFEDIT_open_part(name);
    const int code = kv::catch_errors(
        [&] { status = CFI_get_part_file_header(PFEDIT_ask_stream_file_id(s), options, info); });
    PFEDIT_close_stream(s);
    if (code != 0)
        ERROR_reraise();
    return status;
}

KV_API int PFEDIT_get_part_header_info(const char *name, PFEDIT_header_info_t *info)
{
    PFEDIT_stream_t *s = PFEDIT_open_part(name);
    PFEDIT_header_info_t *got = nullptr;
    const int code = kv::catch_errors([&] { got = PFEDIT_ask_header_info(s); });
    PFEDIT_close_stream(s);
    if (code != 0)
        ERROR_reraise();
    *info = *got;
    SM_free(got);
    return 0;
}

KV_API int PFEDIT_set_part_file_header(const char *name, int options, CFI_file_info_t *info)
{
    const int type = CFI_get_file_type(name);
    KV_ASSERT_TEXT(type == 2 || type == kUdfType, "not a part file type");
    (void)type;
    int status = 0;
    if (options & CFI_INFO_PROTECTION) {
        status = CFI_set_file_header(name, 0, CFI_INFO_PROTECTION, info);
        if (status < 0)
            return status;
    }
    const int fields = options & (CFI_INFO_MACHINE | CFI_INFO_HEADER_VALUE | CFI_INFO_FIRST_TEXT |
                                  CFI_INFO_SECOND_TEXT | CFI_INFO_DATES);
    if (fields == 0)
        return status;
    PFEDIT_stream_t *s = PFEDIT_modify_part(name);
    const int code = kv::catch_errors(
        [&] { status = CFI_set_part_file_header(PFEDIT_ask_stream_file_id(s), fields, info); });
    PFEDIT_close_stream(s);
    if (code != 0)
        ERROR_reraise();
    return status;
}

} // extern "C"
