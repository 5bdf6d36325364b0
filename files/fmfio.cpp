/*
 * Channels and buffered transfer (fmfio).
 *
 * A channel is an index into the file control table; each open channel owns one FM file
 * control over one ud channel. Binary sequential channels (kind 1) carry a buffer of whole
 * 512-byte blocks through which reads and writes pass, so that the operating system sees only
 * transfers that start on a multiple of 512 (except the tail of the file): small transfers are
 * gathered in the buffer, large ones from an even address bypass it when it holds nothing, and
 * a seek back by less than a buffer keeps the bytes that are still valid.
 *
 * Invariants of a binary channel (see FM_file_control_t): buffer_position is a multiple of
 * 512; [buffer, valid_end) mirrors the file from buffer_position on (newer than the file while
 * FM_FLAG_MODIFIED is set); buffer <= cursor <= valid_end <= buffer_end; position ==
 * buffer_position + (cursor - buffer); size is the file's size including bytes still in the
 * buffer.
 *
 * Pending error: a failed transfer (read, write, seek, flush, block transfer) stores its code
 * in the channel, and every later read or write returns it without transferring until it is
 * cleared. End of file on read (-23) is milder: a seek clears it, and it does not turn a
 * keeping close into a discarding one. Any other pending error makes a keeping close discard,
 * so a file whose writing failed is never kept (and never replaces its original).
 */
#include "files/fmfio_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <torvo/rdebug.h>
#include <torvo/sm.h>

#include "files/ud_internal.h"
#include "foundation/error_internal.h"

namespace {

constexpr int kGrowth = 10;

struct FmfioState {
    FM_file_control_t **table;
    int length;
    bool token_registered;
};
FmfioState fm{};

bool valid_access(int access) { return access >= 1 && access <= 7; }
bool valid_kind(int kind) { return kind >= 1 && kind <= 6; }

/* With the checking level at 1 or more and the debug token "file_management" on, a line to
   the system log and to standard output. */
void trace_channel(const char *format, int channel)
{
    if (MACH__checking_level < 1)
        return;
    if (!fm.token_registered) {
        RDEBUG_init_module();
        RDEBUG_register_token("file_management");
        fm.token_registered = true;
    }
    if (RDEBUG_ask_flag("file_management", 1) != RDEBUG_ON)
        return;
    ERROR_lprintf(format, channel);
    ERROR_lprintf("\n");
    std::printf(format, channel);
    std::printf("\n");
}

int64_t valid_length(const FM_file_control_t *f) { return f->valid_end - f->buffer; }

/* Writes the first count bytes of the buffer at its file position. */
int write_buffer(FM_file_control_t *f, int count)
{
    if (count <= 0)
        return 0;
    int r = fmBlkWrite(f, f->buffer_position, count, f->buffer);
    return r < 0 ? r : 0;
}

/* Reads count bytes at position into dest; a short read means that the file lost data the
   channel counts on: -157 is left pending. */
int read_expected(FM_file_control_t *f, int64_t position, int count, char *dest)
{
    if (count <= 0)
        return 0;
    int r = fmBlkRead(f, position, count, dest);
    if (r == CFI_END_OF_FILE || (r >= 0 && r < count)) {
        f->pending_error = -157;
        return -157;
    }
    return r < 0 ? r : 0;
}

/* Loads the buffer with the file's bytes around position: the window starts at the block that
   holds position, and the cursor points at position. */
int load_window(FM_file_control_t *f, int64_t position)
{
    const int64_t base = position - position % FM_BLOCK;
    const int n = static_cast<int>(std::min<int64_t>(f->size - base, f->buffer_size));
    f->buffer_position = base;
    f->cursor = f->valid_end = f->buffer;
    int r = read_expected(f, base, n, f->buffer);
    if (r < 0)
        return r;
    f->valid_end = f->buffer + n;
    f->cursor = f->buffer + (position - base);
    f->position = position;
    return 0;
}

} // namespace

int FM__table_length() { return fm.length; }

void FMFIO__reset_module() { fm = FmfioState{}; }

extern "C" {

FM_file_control_t *CFI__ask_control_block(int channel)
{
    if (channel < 0 || channel >= fm.length)
        return nullptr;
    return fm.table[channel];
}

int FM_allocate_file_control(int access, int kind)
{
    int slot = -1;
    for (int i = 0; i < fm.length; ++i)
        if (!fm.table[i]) {
            slot = i;
            break;
        }
    if (slot < 0) {
        const int n = fm.length + kGrowth;
        auto **grown = static_cast<FM_file_control_t **>(
            SM_realloc_persistent(fm.table, n * static_cast<int>(sizeof(FM_file_control_t *))));
        for (int i = fm.length; i < n; ++i)
            grown[i] = nullptr;
        slot = fm.length;
        fm.table = grown;
        fm.length = n;
    }
    auto *f = static_cast<FM_file_control_t *>(
        SM_calloc_persistent(1, static_cast<int>(sizeof(FM_file_control_t))));
    f->kind = kind;
    f->channel = slot;
    f->record_format = 2;
    f->access = access;
    f->record_attribute = 105;
    f->record_length = FM_BLOCK;
    f->flags = access == CFI_ACCESS_READ ? 0 : FM_FLAG_WRITING;
    f->buffer_size = FM_DEFAULT_BUFFER;
    if (kind == CFI_KIND_BINARY) {
        void *block = nullptr;
        f->buffer_size = udAlcBuf(FM_DEFAULT_BUFFER, &block);
        f->buffer = static_cast<char *>(block);
        f->cursor = f->valid_end = f->buffer;
        f->buffer_end = f->buffer + f->buffer_size;
    }
    f->max_record_length = FM_DEFAULT_RECORD;
    f->ud_channel = -1;
    f->parent = -1;
    fm.table[slot] = f;
    trace_channel("fmAlcChn: allocate channel %d", slot);
    return slot;
}

void FM_free_file_control(FM_file_control_t *f)
{
    if (!f)
        return;
    const int channel = f->channel;
    trace_channel("FM_free_file_control: release channel %d", channel);
    if (f->buffer)
        udFreBuf(f->buffer);
    SM_free(f);
    if (channel >= 0 && channel < fm.length && fm.table[channel] == f)
        fm.table[channel] = nullptr;
}

int fmOpen(const CMSG *name, int access, int type, int kind, CFI_file_info_t *info)
{
    const int open_kind = kind & 15;
    if (!valid_access(access) || !valid_kind(open_kind))
        return -174;
    if (name->count > CMSG_L_SPEC)
        return -172;
    CFI_file_info_t local{};
    if (!info)
        info = &local;
    const int channel = FM_allocate_file_control(access, open_kind);
    FM_file_control_t *f = fm.table[channel];
    const int mode = open_kind * 16 + access + ((kind & 16) ? CFI_OPEN_NO_STATUS : 0);
    const int r = udOpen(name, mode, type % 1000, info, &f->spec);
    if (r < 0) {
        FM_free_file_control(f);
        return r;
    }
    f->spec_opened = f->spec;
    f->ud_channel = r;
    f->size = info->size;
    f->spec_result = info->result;
    f->record_length = info->block_size;
    f->max_record_length = info->block_size > 0 ? info->block_size : FM_DEFAULT_RECORD;
    f->created = info->created;
    f->modified = info->modified;
    f->accessed = info->accessed;
    return channel;
}

int fmClose(FM_file_control_t *f, int disposition)
{
    if (f->kind == CFI_KIND_DIRECTORY)
        return fmDirClose(f);
    bool keep = disposition == 0;
    if (keep && f->kind == CFI_KIND_BINARY)
        fmFlush(f); /* a failure stays pending */
    const int pending = f->pending_error == CFI_END_OF_FILE ? 0 : f->pending_error;
    if (pending != 0)
        keep = false;
    int closed = 0;
    if (f->ud_channel >= 0)
        closed = udClose(f->ud_channel, keep ? 0 : 1);
    FM_free_file_control(f);
    if (closed < 0)
        return closed;
    return pending;
}

int fmFlush(FM_file_control_t *f)
{
    if (!f->buffer || !(f->flags & FM_FLAG_MODIFIED))
        return 0;
    f->flags &= ~FM_FLAG_MODIFIED;
    /* the rest of the last block is cleared in memory; only the valid bytes are written */
    const int64_t valid = valid_length(f);
    const int64_t block_end = std::min<int64_t>((valid + FM_BLOCK - 1) / FM_BLOCK * FM_BLOCK,
                                                f->buffer_size);
    std::memset(f->valid_end, 0, static_cast<size_t>(block_end - valid));
    return write_buffer(f, static_cast<int>(valid));
}

int fmRead(int channel, int count, void *buffer)
{
    FM_file_control_t *f = CFI__ask_control_block(channel);
    if (!f || f->kind != CFI_KIND_BINARY)
        return CFI_FILE_NOT_OPEN;
    if (f->pending_error != 0)
        return f->pending_error;
    if (count < 1)
        return 0;
    if (f->position + count > f->size) {
        f->pending_error = CFI_END_OF_FILE;
        return CFI_END_OF_FILE;
    }
    auto *dest = static_cast<char *>(buffer);
    int64_t remaining = count;
    while (remaining > 0) {
        const int64_t waiting = f->valid_end - f->cursor;
        if (waiting > 0) {
            const int64_t n = std::min(waiting, remaining);
            std::memcpy(dest, f->cursor, static_cast<size_t>(n));
            f->cursor += n;
            f->position += n;
            dest += n;
            remaining -= n;
            continue;
        }
        /* the buffer is used up */
        int r = fmFlush(f);
        if (r < 0)
            return r;
        const bool odd = (reinterpret_cast<uintptr_t>(dest) & 1) != 0;
        if (remaining < FM_BLOCK || odd || f->position % FM_BLOCK != 0) {
            r = load_window(f, f->position);
            if (r < 0)
                return r;
        } else {
            const int64_t blocks = remaining - remaining % FM_BLOCK;
            r = read_expected(f, f->position, static_cast<int>(blocks), dest);
            if (r < 0)
                return r;
            f->position += blocks;
            dest += blocks;
            remaining -= blocks;
            f->buffer_position = f->position;
            f->cursor = f->valid_end = f->buffer;
        }
    }
    return 0;
}

namespace {

/* The general write: any count, through the buffer or in whole blocks straight to the file. */
[[gnu::noinline]] int write_through(FM_file_control_t *f, int count, const void *buffer)
{
    const auto *src = static_cast<const char *>(buffer);
    int64_t remaining = count > 0 ? count : 0;
    while (remaining > 0) {
        const bool empty = f->cursor == f->buffer && f->valid_end == f->buffer;
        const bool even = (reinterpret_cast<uintptr_t>(src) & 1) == 0;
        if (remaining >= FM_BLOCK && even && empty && f->position % FM_BLOCK == 0) {
            /* whole blocks straight from the caller */
            const int64_t blocks = remaining - remaining % FM_BLOCK;
            int r = fmBlkWrite(f, f->position, static_cast<int>(blocks), src);
            if (r < 0)
                return r;
            f->position += blocks;
            src += blocks;
            remaining -= blocks;
            f->buffer_position = f->position;
            continue;
        }
        const int64_t n = std::min<int64_t>(remaining, f->buffer_end - f->cursor);
        std::memcpy(f->cursor, src, static_cast<size_t>(n));
        f->cursor += n;
        f->position += n;
        src += n;
        remaining -= n;
        f->flags |= FM_FLAG_MODIFIED;
        if (f->cursor > f->valid_end)
            f->valid_end = f->cursor;
        if (f->cursor < f->buffer_end)
            continue;

        /* the buffer is full: write it out */
        if ((f->flags & FM_FLAG_HOLD_LAST_BLOCK) && f->buffer_size > FM_BLOCK) {
            /* the last block stays, still modified, at the start of the buffer */
            int r = write_buffer(f, f->buffer_size - FM_BLOCK);
            if (r < 0)
                return r;
            std::memmove(f->buffer, f->buffer_end - FM_BLOCK, FM_BLOCK);
            f->cursor = f->valid_end = f->buffer + FM_BLOCK;
            f->buffer_position = f->position - FM_BLOCK;
        } else {
            int r = fmFlush(f);
            if (r < 0)
                return r;
            f->cursor = f->valid_end = f->buffer;
            f->buffer_position = f->position;
        }
        /* Inside the file, read in ahead what the buffer will cover and the rest of this write
           does not cover in whole blocks, so that writing the buffer back keeps those bytes. */
        if (f->position < f->size) {
            const int64_t blocks = remaining - remaining % FM_BLOCK;
            const int64_t want =
                std::min<int64_t>(f->size - f->position, f->buffer_end - f->cursor) - blocks;
            if (want > 0) {
                int r = read_expected(f, f->position + blocks, static_cast<int>(want),
                                      f->cursor + blocks);
                if (r < 0)
                    return r;
                f->valid_end = f->cursor + blocks + want;
            }
        }
    }
    if (f->position > f->size)
        f->size = f->position;
    return 0;
}

} // namespace

int fmWrite(int channel, int count, const void *buffer)
{
    FM_file_control_t *f = CFI__ask_control_block(channel);
    if (!f || f->kind != CFI_KIND_BINARY)
        return CFI_FILE_NOT_OPEN;
    if (f->pending_error != 0)
        return f->pending_error;
    /* A few bytes that fit the buffer with room to spare (words written one record at a time):
       copied, and nothing else happens. */
    if (count > 0 && count < FM_BLOCK && count < f->buffer_end - f->cursor) {
        if (count == 4) /* a word: a move, not a call */
            std::memcpy(f->cursor, buffer, 4);
        else
            std::memcpy(f->cursor, buffer, static_cast<size_t>(count));
        f->cursor += count;
        f->position += count;
        f->flags |= FM_FLAG_MODIFIED;
        if (f->cursor > f->valid_end)
            f->valid_end = f->cursor;
        if (f->position > f->size)
            f->size = f->position;
        return 0;
    }
    return write_through(f, count, buffer);
}

int fmSeek(FM_file_control_t *f, int64_t position)
{
    if (!f->buffer)
        return CFI_FILE_NOT_OPEN;
    if (f->pending_error == CFI_END_OF_FILE)
        f->pending_error = 0;
    if (f->pending_error != 0)
        return f->pending_error;
    if (position < 0)
        return CFI_BAD_PARAMETER;
    if (position > f->size) {
        f->pending_error = -157;
        return -157;
    }
    const int64_t window_end = f->buffer_position + valid_length(f);
    if ((position >= f->buffer_position && position < window_end) ||
        (position == f->size && position == window_end)) {
        f->cursor = f->buffer + (position - f->buffer_position);
        f->position = position;
        return 0;
    }
    const int64_t base = position - position % FM_BLOCK;
    const int64_t shift = f->buffer_position - base;
    if (shift > 0 && shift < f->buffer_size) {
        /* a short way back: the valid bytes move up, the gap is read in */
        const int64_t valid = valid_length(f);
        const int64_t kept = std::min(valid, f->buffer_size - shift);
        if ((f->flags & FM_FLAG_MODIFIED) && valid > kept) {
            int r = fmBlkWrite(f, f->buffer_position + kept, static_cast<int>(valid - kept),
                               f->buffer + kept);
            if (r < 0)
                return r;
        }
        std::memmove(f->buffer + shift, f->buffer, static_cast<size_t>(kept));
        f->valid_end = f->buffer + shift + kept;
        f->buffer_position = base;
        f->cursor = f->buffer;
        f->position = base;
        int r = read_expected(f, base, static_cast<int>(shift), f->buffer);
        if (r < 0) {
            /* nothing of the gap is valid */
            f->flags &= ~FM_FLAG_MODIFIED;
            f->valid_end = f->buffer;
            return r;
        }
        f->cursor = f->buffer + (position - base);
        f->position = position;
        return static_cast<int>(shift);
    }
    int r = fmFlush(f);
    if (r < 0)
        return r;
    return load_window(f, position);
}

int fmSkip(int channel, int64_t distance)
{
    FM_file_control_t *f = CFI__ask_control_block(channel);
    if (!f || f->kind != CFI_KIND_BINARY)
        return CFI_FILE_NOT_OPEN;
    return fmSeek(f, f->position + distance);
}

int fmBlkRead(FM_file_control_t *f, int64_t position, int count, void *buffer)
{
    if (count <= 0)
        return 0;
    if (position != f->system_position) {
        int r = udSeek(f->ud_channel, static_cast<long>(position));
        if (r < 0) {
            f->pending_error = r;
            f->system_position = -1;
            return r;
        }
    }
    auto *dest = static_cast<char *>(buffer);
    int got = 0;
    while (got < count) {
        int r = udRead(f->ud_channel, count - got, dest + got);
        if (r == CFI_END_OF_FILE)
            break;
        if (r < 0) {
            f->pending_error = r;
            f->system_position = -1;
            return r;
        }
        got += r;
    }
    f->system_position = position + got;
    if (got == 0) {
        f->pending_error = CFI_END_OF_FILE;
        return CFI_END_OF_FILE;
    }
    return got;
}

int fmBlkWrite(FM_file_control_t *f, int64_t position, int count, const void *buffer)
{
    if (count <= 0)
        return 0;
    if (position != f->system_position) {
        int r = udSeek(f->ud_channel, static_cast<long>(position));
        if (r < 0) {
            f->pending_error = r;
            f->system_position = -1;
            return r;
        }
    }
    int r = udWrite(f->ud_channel, count, buffer);
    if (r < 0) {
        f->pending_error = r;
        f->system_position = -1;
        return r;
    }
    f->system_position = position + r;
    return r;
}

int fmReset(int all)
{
    int first_error = 0;
    int last = 0;
    for (int i = 0; i < fm.length; ++i) {
        FM_file_control_t *f = fm.table[i];
        if (!f || f->kind == 0)
            continue;
        const bool marked = (f->flags & FM_FLAG_KEEP_OPEN) != 0;
        if (!all && marked)
            continue;
        last = fmClose(f, marked ? 0 : 1);
        if (last < 0 && first_error == 0)
            first_error = last;
    }
    return first_error != 0 ? first_error : last;
}

KV_API int CFI_print_channel_users(void *handle, CFI_print_fn_t print)
{
    print(handle, "KV File Channels in use:\n");
    for (int i = 0; i < fm.length; ++i) {
        const FM_file_control_t *f = fm.table[i];
        if (!f || f->kind == 0)
            continue;
        const int n = static_cast<int>(std::min<uint32_t>(f->spec.count, CMSG_L_SPEC));
        print(handle, "Channel %d '%.*s'\n", i, n, f->spec.text);
        const int m = static_cast<int>(std::min<uint32_t>(f->spec_opened.count, CMSG_L_SPEC));
        if (n != m || std::memcmp(f->spec.text, f->spec_opened.text, static_cast<size_t>(n)) != 0)
            print(handle, "          ['%.*s']\n", m, f->spec_opened.text);
    }
    return fm.length;
}

} // extern "C"
