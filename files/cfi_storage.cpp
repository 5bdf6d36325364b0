/*
 * Structured-storage part files: storage handles over the platform's compound files
 * (platform/stg), and streams lent to channels of the file manager.
 *
 * A handle (persistent record) is a file, a storage or a stream; it keeps a persistent copy of
 * its name, the platform object, its place in the handle tree (parent, first child, next
 * sibling; the open files in one process-wide list), the stream's base position (its position
 * when opened: every position asked or set counts from it), the channel lent to the stream
 * (-1 when none) and whether it is writable. Closing a writable handle commits it first; for a
 * file that writes the whole file anew beside the old one and renames it over (platform/stg).
 *
 * Exclusion. "R" is shared, "W" and "N" are exclusive: within this process by comparing the
 * file that a name reaches (device and inode) with the open files (error 1021256), across
 * processes by the platform's advisory lock (a share violation).
 *
 * Failures. A failing platform result of the storage facility becomes error number 1021000
 * plus its low 12 bits. The expected failures (1021002 file not found, 1021003 path not found,
 * 1021005 access denied, 1021019 write-protected, 1021080 file exists, 1021252 invalid name)
 * are logged as "Structured storage exception: ..." and raised quietly; every other failure is
 * raised as an error "Structured storage failed <what> <name>".
 *
 * A lent channel: a ud channel of kind 1 (access 1 for a read-only stream, 2 for a writable
 * one) with the stream attached, under an FM file control of the same kind and access whose
 * size is the stream's size, whose specification result is the file type and whose
 * specification is the name of the file holding the stream. The ud layer reads, writes and
 * positions the stream through the CFI__ forms below; closing that channel through udClose is
 * refused, it is given back with CFI_release_stream_fileid.
 */
#include "files/cfi_storage_internal.h"

#include <sys/stat.h>

#include <cstddef>

#include <cstring>
#include <vector>

#include <torvo/cfi.h>
#include <torvo/sm.h>

#include "files/fmfio_internal.h"
#include "files/ud_internal.h"
#include "foundation/error_internal.h"
#include "platform/stg.h"

static_assert(sizeof(CFI_storage_entry_t) == 40, "storage entry: kind, 32-byte name, size");
static_assert(offsetof(CFI_storage_entry_t, name) == 4);
static_assert(offsetof(CFI_storage_entry_t, size) == 36);
static_assert(sizeof(CFI_class_id_t) == 16);

struct CFI_storage_s {
    char *name;                 /* persistent copy of the name given at open */
    stg::Storage *storage;      /* files and storages */
    stg::Stream *stream;        /* streams */
    CFI_storage_s *next_sibling;
    CFI_storage_s *first_child;
    CFI_storage_s *parent;      /* null for a file */
    int64_t base;               /* streams: position at open */
    int32_t channel;            /* lent channel, -1 when none */
    bool writable;
};

namespace {

constexpr int kStorageErrorBase = 1021000;
constexpr int kMaxFileName = CMSG_L_SPEC;
constexpr int kEntryGrowth = 16;
constexpr int kNoDiskSpace = kStorageErrorBase + 112;

struct CfiStorageState {
    CFI_storage_s *files; /* the open files, oldest first */
};
CfiStorageState cs{};

int failure_number(stg::Result r)
{
    if (stg::facility(r) == stg::kStorageFacility)
        return kStorageErrorBase + static_cast<int>(static_cast<uint32_t>(r) & 0xfff);
    return r;
}

bool expected_failure(int number)
{
    switch (number - kStorageErrorBase) {
    case 2:   /* file not found */
    case 3:   /* path not found */
    case 5:   /* access denied */
    case 19:  /* write-protected */
    case 80:  /* file already exists */
    case 252: /* name not valid */
        return true;
    default:
        return false;
    }
}

[[noreturn]] void fail(stg::Result r, const char *what, const char *name)
{
    const int number = failure_number(r);
    if (!name)
        name = "";
    if (expected_failure(number)) {
        ERROR_lprintf("Structured storage exception: %d %s %s\n", number, what, name);
        KV_EXCEPTION(number, "Structured storage exception: %d %s %s", number, what, name);
    }
    KV_RAISE(number, "Structured storage failed %s %s", what, name);
}

/* Raises a failure; a success of the storage facility other than 0 is noted as a warning. */
void check(stg::Result r, const char *what, const char *name)
{
    if (r < 0)
        fail(r, what, name);
    if (r > 0) {
        if (stg::facility(r) == stg::kStorageFacility) {
            const char *text = ERROR_decode(failure_number(r));
            KV_NOTE("%s\nWarning from %s: 0x%x", text ? text : "", what,
                    static_cast<unsigned>(r));
        } else {
            KV_NOTE("Warning from %s: 0x%x", what, static_cast<unsigned>(r));
        }
    }
}

stg::Mode mode_of(const char *mode)
{
    switch (mode ? mode[0] : '\0') {
    case 'R': return stg::Mode::read;
    case 'W': return stg::Mode::write;
    case 'N': return stg::Mode::create;
    default: KV_RAISE(1021255, "Invalid options '%s'", mode ? mode : "");
    }
}

CFI_storage_s *new_handle(const char *name, bool writable)
{
    auto *h = static_cast<CFI_storage_s *>(
        SM_calloc_persistent(1, static_cast<int>(sizeof(CFI_storage_s))));
    h->name = SM_string_copy_persistent(name);
    h->channel = -1;
    h->writable = writable;
    return h;
}

void append(CFI_storage_s **list, CFI_storage_s *h)
{
    while (*list)
        list = &(*list)->next_sibling;
    *list = h;
}

void unlink_handle(CFI_storage_s *h)
{
    CFI_storage_s **list = h->parent ? &h->parent->first_child : &cs.files;
    for (; *list; list = &(*list)->next_sibling)
        if (*list == h) {
            *list = h->next_sibling;
            break;
        }
    for (CFI_storage_s *c = h->first_child; c; c = c->next_sibling)
        c->parent = nullptr; /* orphans of a parent closed too early */
}

/* The handle of the file that holds a handle. */
const CFI_storage_s *file_of(const CFI_storage_s *h)
{
    while (h->parent)
        h = h->parent;
    return h;
}

void check_storage(const CFI_storage_s *h)
{
    KV_ASSERT_TEXT(h && h->storage, "not a storage handle");
    if (!h || !h->storage)
        KV_RAISE(kStorageErrorBase + 6, "Structured storage failed %s %s", "using a storage",
                 "");
}

void check_stream(const CFI_storage_s *h)
{
    KV_ASSERT_TEXT(h && h->stream, "not a stream handle");
    if (!h || !h->stream)
        KV_RAISE(kStorageErrorBase + 6, "Structured storage failed %s %s", "using a stream",
                 "");
}

/* Closes a handle: commit when writable, then release; the commit's failure number. */
int close_handle(CFI_storage_s *h)
{
    KV_ASSERT_TEXT(!h->first_child, "storage closed before the elements opened in it");
    if (h->stream && h->channel >= 0) {
        KV_ASSERT_TEXT(h->channel < 0, "stream closed while its channel is lent");
        CFI_release_stream_fileid(h, h->channel);
    }
    int result = 0;
    if (h->storage) {
        if (h->writable) {
            const stg::Result r = stg::commit(h->storage);
            if (r < 0)
                result = failure_number(r);
        }
        stg::release(h->storage);
    } else {
        stg::release(h->stream);
    }
    unlink_handle(h);
    SM_free(h->name);
    SM_free(h);
    return result;
}

void set_entry(CFI_storage_entry_t *e, const stg::Entry &from)
{
    e->kind = from.stream ? CFI_STORAGE_ENTRY_STREAM : CFI_STORAGE_ENTRY_STORAGE;
    /* at most 31 bytes, cut on a character boundary */
    size_t n = std::min<size_t>(from.name.size(), sizeof e->name - 1);
    while (n > 0 && n < from.name.size() &&
           (static_cast<unsigned char>(from.name[n]) & 0xc0) == 0x80)
        --n;
    std::memcpy(e->name, from.name.data(), n);
    std::memset(e->name + n, 0, sizeof e->name - n);
    e->size = static_cast<uint32_t>(from.size & 0xffffffffu);
}

} // namespace

int CFI__open_storage_files()
{
    int n = 0;
    for (const CFI_storage_s *h = cs.files; h; h = h->next_sibling)
        ++n;
    return n;
}

int CFI__storage_failure_code(int number)
{
    if (number == kNoDiskSpace)
        return CFI_DISK_FULL;
    if (number > kStorageErrorBase && number < kStorageErrorBase + 4000)
        return CFI_ERROR_BASE - number;
    return CFI_UNKNOWN_SYSTEM_ERROR;
}

int CFI__read_from_stream(CFI_storage_t *h, int count, void *buffer, int *read)
{
    *read = 0;
    if (count <= 0)
        return 0;
    uint32_t done = 0;
    const stg::Result r = stg::read(h->stream, buffer, static_cast<uint32_t>(count), &done);
    if (r < 0)
        return failure_number(r);
    *read = static_cast<int>(done);
    return 0;
}

int CFI__write_to_stream(CFI_storage_t *h, int count, const void *buffer, int *written)
{
    *written = 0;
    if (count <= 0)
        return 0;
    uint32_t done = 0;
    const stg::Result r = stg::write(h->stream, buffer, static_cast<uint32_t>(count), &done);
    if (r < 0)
        return failure_number(r);
    *written = static_cast<int>(done);
    return 0;
}

int CFI__ask_stream_current_pos(CFI_storage_t *h, int64_t *position)
{
    uint64_t at = 0;
    const stg::Result r = stg::seek(h->stream, 0, 1, &at);
    if (r < 0)
        return failure_number(r);
    *position = static_cast<int64_t>(at) - h->base;
    return 0;
}

int CFI__set_stream_absolute_pos(CFI_storage_t *h, int64_t position)
{
    const stg::Result r = stg::seek(h->stream, h->base + position, 0, nullptr);
    return r < 0 ? failure_number(r) : 0;
}

extern "C" {

KV_API CFI_storage_t *CFI_open_storage_file(const char *name, const char *mode)
{
    KV_ASSERT_TEXT(name && mode && std::strlen(name) <= kMaxFileName,
                   "CFI_open_storage_file: bad argument");
    return kv::boundary([&]() -> CFI_storage_t * {
        const stg::Mode m = mode_of(mode);
        if (!name || !*name || std::strlen(name) > kMaxFileName)
            fail(stg::kInvalidName, "converting filename", name);
        struct stat s {};
        if (stat(name, &s) == 0) {
            for (const CFI_storage_s *h = cs.files; h; h = h->next_sibling) {
                dev_t device = 0;
                ino_t inode = 0;
                stg::file_identity(h->storage, &device, &inode);
                if (device == s.st_dev && inode == s.st_ino &&
                    (h->writable || m != stg::Mode::read))
                    fail(stg::kInUse, "opening file as file already open", name);
            }
        }
        stg::Storage *root = nullptr;
        check(stg::open_file(name, m, &root), "opening storage file", name);
        CFI_storage_s *h = new_handle(name, m != stg::Mode::read);
        h->storage = root;
        append(&cs.files, h);
        return h;
    });
}

KV_API kv_logical CFI_is_storage_file(const char *name)
{
    return name && stg::is_storage_file(name) ? 1 : 0;
}

KV_API CFI_storage_t *CFI_open_storage(CFI_storage_t *parent, const char *name,
                                       const char *mode)
{
    return kv::boundary([&]() -> CFI_storage_t * {
        check_storage(parent);
        const stg::Mode m = mode_of(mode);
        if (!stg::valid_name(name))
            fail(stg::kInvalidName, "converting storage name", name);
        stg::Storage *s = nullptr;
        check(stg::open_storage(parent->storage, name, m, &s), "opening storage", name);
        CFI_storage_s *h = new_handle(name, m != stg::Mode::read);
        h->storage = s;
        h->parent = parent;
        append(&parent->first_child, h);
        return h;
    });
}

KV_API CFI_storage_t *CFI_open_stream(CFI_storage_t *parent, const char *name, const char *mode)
{
    return kv::boundary([&]() -> CFI_storage_t * {
        check_storage(parent);
        const stg::Mode m = mode_of(mode);
        if (!stg::valid_name(name))
            fail(stg::kInvalidName, "converting stream name", name);
        stg::Stream *s = nullptr;
        check(stg::open_stream(parent->storage, name, m, &s), "opening stream", name);
        CFI_storage_s *h = new_handle(name, m != stg::Mode::read);
        h->stream = s;
        h->parent = parent;
        uint64_t at = 0;
        stg::seek(s, 0, 1, &at);
        h->base = static_cast<int64_t>(at);
        append(&parent->first_child, h);
        return h;
    });
}

KV_API int CFI_close_storage(CFI_storage_t *handle)
{
    check_storage(handle);
    return close_handle(handle);
}

KV_API int CFI_close_stream(CFI_storage_t *handle)
{
    check_stream(handle);
    return close_handle(handle);
}

KV_API void CFI_set_storage_class(CFI_storage_t *storage, const CFI_class_id_t *clsid)
{
    check_storage(storage);
    unsigned char bytes[16];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(clsid->data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) {
        bytes[4 + i] = static_cast<unsigned char>(clsid->data2 >> (8 * i));
        bytes[6 + i] = static_cast<unsigned char>(clsid->data3 >> (8 * i));
    }
    std::memcpy(bytes + 8, clsid->data4, 8);
    check(stg::set_class(storage->storage, bytes), "setting storage class", storage->name);
}

KV_API int CFI_ask_storage_contents(CFI_storage_t *storage, CFI_storage_entry_t **entries)
{
    check_storage(storage);
    *entries = nullptr;
    return kv::boundary([&] {
        std::vector<stg::Entry> list;
        check(stg::list(storage->storage, list), "enquiring storage contents", storage->name);
        CFI_storage_entry_t *array = nullptr;
        int n = 0, room = 0;
        for (const stg::Entry &e : list) {
            if (n == room) {
                room += kEntryGrowth;
                array = static_cast<CFI_storage_entry_t *>(SM_realloc(
                    array, room * static_cast<int>(sizeof(CFI_storage_entry_t))));
            }
            set_entry(&array[n++], e);
        }
        *entries = array;
        return n;
    });
}

KV_API void CFI_ask_stream_stats(CFI_storage_t *stream, CFI_storage_entry_t *entry)
{
    check_stream(stream);
    kv::boundary([&] {
        stg::Entry e;
        check(stg::stat(stream->stream, e), "getting stream stats", stream->name);
        set_entry(entry, e);
    });
}

KV_API int CFI_read_from_stream(CFI_storage_t *stream, int count, void *buffer)
{
    check_stream(stream);
    int read = 0;
    const int n = CFI__read_from_stream(stream, count, buffer, &read);
    if (n != 0)
        fail(stg::failure(static_cast<uint32_t>(n - kStorageErrorBase)), "reading from stream",
             stream->name);
    return read;
}

KV_API int CFI_write_to_stream(CFI_storage_t *stream, int count, const void *buffer)
{
    check_stream(stream);
    int written = 0;
    const int n = CFI__write_to_stream(stream, count, buffer, &written);
    if (n != 0)
        fail(stg::failure(static_cast<uint32_t>(n - kStorageErrorBase)), "writing to stream",
             stream->name);
    if (count > 0 && written != count)
        KV_NOTE("IStream_Write returned count %u not %u", static_cast<unsigned>(written),
                static_cast<unsigned>(count));
    return count;
}

KV_API int64_t CFI_ask_stream_current_pos(CFI_storage_t *stream)
{
    check_stream(stream);
    int64_t at = 0;
    const int n = CFI__ask_stream_current_pos(stream, &at);
    if (n != 0)
        fail(stg::failure(static_cast<uint32_t>(n - kStorageErrorBase)),
             "asking current stream position", stream->name);
    return at;
}

KV_API void CFI_set_stream_absolute_pos(CFI_storage_t *stream, int64_t position)
{
    check_stream(stream);
    const int n = CFI__set_stream_absolute_pos(stream, position);
    if (n != 0)
        fail(stg::failure(static_cast<uint32_t>(n - kStorageErrorBase)),
             "setting absolute stream position", stream->name);
}

KV_API int64_t CFI_set_stream_relative_pos(CFI_storage_t *stream, int64_t distance)
{
    check_stream(stream);
    uint64_t at = 0;
    check(stg::seek(stream->stream, distance, 1, &at), "setting relative stream position",
          stream->name);
    return static_cast<int64_t>(at) - stream->base;
}

KV_API void CFI_copy_storage_element(CFI_storage_t *source, const char *name,
                                     CFI_storage_t *destination, const char *new_name,
                                     kv_logical move)
{
    check_storage(source);
    check_storage(destination);
    if (!stg::valid_name(name))
        fail(stg::kInvalidName, "converting name", name);
    if (!stg::valid_name(new_name))
        fail(stg::kInvalidName, "converting new name", new_name);
    check(stg::copy_element(source->storage, name, destination->storage, new_name, move != 0),
          "copying a stream or storage", name);
}

KV_API int CFI_convert_stream_to_fileid(CFI_storage_t *stream, int type)
{
    check_stream(stream);
    KV_ASSERT_TEXT(stream->channel < 0, "stream already lent to a channel");
    const int access = stream->writable ? CFI_ACCESS_CREATE : CFI_ACCESS_READ;
    const int ud = CFI__allocate_channel(access, CFI_KIND_BINARY);
    UD_channel_t *record = CFI__ask_ud_file_of_channel(ud);
    CFI__set_ud_file_stream(record, stream);
    const char *file_name = file_of(stream)->name;
    CMSG_convert_c_to_cmsg(file_name, &record->spec);
    const int channel = FM_allocate_file_control(access, CFI_KIND_BINARY);
    FM_file_control_t *f = CFI__ask_control_block(channel);
    f->ud_channel = ud;
    stg::Entry e;
    stg::stat(stream->stream, e);
    f->size = static_cast<int64_t>(e.size) - stream->base;
    f->spec_result = type;
    f->system_position = -1; /* the stream stands wherever it stood */
    CMSG_convert_c_to_cmsg(file_name, &f->spec);
    f->spec_opened = f->spec;
    stream->channel = channel;
    return channel;
}

KV_API int CFI_release_stream_fileid(CFI_storage_t *stream, int channel)
{
    check_stream(stream);
    KV_ASSERT_TEXT(stream->channel >= 0 && stream->channel == channel,
                   "channel not lent by this stream");
    FM_file_control_t *f = CFI__ask_control_block(channel);
    if (!f || stream->channel != channel)
        return CFI_FILE_NOT_OPEN;
    const int r = fmFlush(f);
    if (r < 0)
        KV_RAISE(CFI_ERROR_BASE - r, "Could not flush channel %d", channel);
    UD_channel_t *record = CFI__ask_ud_file_of_channel(f->ud_channel);
    if (record)
        CFI__set_ud_file_stream(record, nullptr);
    CFI__free_channel(f->ud_channel);
    FM_free_file_control(f);
    stream->channel = -1;
    return 0;
}

} // extern "C"
