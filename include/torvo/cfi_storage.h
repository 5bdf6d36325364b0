/*
 * Structured-storage part files: compound files opened, walked, copied, read and written
 * through storage handles, and a stream lent to a channel of the file manager.
 *
 * A handle names an open compound file, a storage inside it or a stream. Handles form a tree:
 * every handle opened inside a storage is a child of that storage's handle, and the open files
 * form a process-wide list; a handle is closed before its parent. Mode texts: "R" read (a file
 * is shared with other readers), "W" read and write an existing element, "N" create (an
 * existing element is replaced); a file open with "W" or "N" is open for no one else, in this
 * process or another. A writable file is committed (written to the disk as a whole new file
 * that replaces the old one) when its handle is closed.
 *
 * Failures of the storage service are raised as error numbers 1021000 plus the storage failure
 * code (texts of the file status range); a missing file, a missing path, access denied, write
 * protection, an existing file and an invalid name are raised quietly (ERROR_exception), others
 * as errors. The commit's failure at close is returned, not raised. The CFI__ forms return the
 * failure number instead of raising.
 *
 * Element names are UTF-8 text of at most 31 UTF-16 units; file names at most 132 characters.
 */
#ifndef TORVO_CFI_STORAGE_H
#define TORVO_CFI_STORAGE_H

#include <stdint.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef struct CFI_storage_s CFI_storage_t;

/* A class identifier in its usual text order {data1-data2-data3-data4[0..1]-data4[2..7]}. */
typedef struct CFI_class_id_s {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} CFI_class_id_t;

/* One element of a storage: kind 0 storage, 1 stream; the name with its end mark; the low 32
   bits of a stream's size. */
typedef struct CFI_storage_entry_s {
    int32_t kind;
    char name[32];
    uint32_t size;
} CFI_storage_entry_t;

enum { CFI_STORAGE_ENTRY_STORAGE = 0, CFI_STORAGE_ENTRY_STREAM = 1 };

KV_API CFI_storage_t *CFI_open_storage_file(const char *name, const char *mode);
KV_API kv_logical CFI_is_storage_file(const char *name);
KV_API CFI_storage_t *CFI_open_storage(CFI_storage_t *parent, const char *name,
                                       const char *mode);
KV_API CFI_storage_t *CFI_open_stream(CFI_storage_t *parent, const char *name,
                                      const char *mode);
/* 0, or the failure number of the commit of a writable handle. */
KV_API int CFI_close_storage(CFI_storage_t *handle);
KV_API int CFI_close_stream(CFI_storage_t *handle);

KV_API void CFI_set_storage_class(CFI_storage_t *storage, const CFI_class_id_t *clsid);
/* The number of elements; *entries is a new transient array (SM_free it), null for none. */
KV_API int CFI_ask_storage_contents(CFI_storage_t *storage, CFI_storage_entry_t **entries);
KV_API void CFI_ask_stream_stats(CFI_storage_t *stream, CFI_storage_entry_t *entry);

/* Positions count from the stream's position when it was opened. */
KV_API int CFI_read_from_stream(CFI_storage_t *stream, int count, void *buffer);
KV_API int CFI_write_to_stream(CFI_storage_t *stream, int count, const void *buffer);
KV_API int64_t CFI_ask_stream_current_pos(CFI_storage_t *stream);
KV_API void CFI_set_stream_absolute_pos(CFI_storage_t *stream, int64_t position);
KV_API int64_t CFI_set_stream_relative_pos(CFI_storage_t *stream, int64_t distance);

/* Copies (move 0) or moves (move 1) an element and all it holds into the destination storage
   under the new name, replacing an element of that name there. */
KV_API void CFI_copy_storage_element(CFI_storage_t *source, const char *name,
                                     CFI_storage_t *destination, const char *new_name,
                                     kv_logical move);

/* Lends the stream to a new binary channel of the file manager (read only for a stream opened
   with "R"), whose transfers then read and write the stream; the channel number. */
KV_API int CFI_convert_stream_to_fileid(CFI_storage_t *stream, int type);
/* Flushes the channel and takes it back; a CFI status code. */
KV_API int CFI_release_stream_fileid(CFI_storage_t *stream, int channel);

KV_END_DECLS

#endif
