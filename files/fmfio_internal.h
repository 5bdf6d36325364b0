/*
 * Library-internal interface of the channels (fmfio): the FM file control of an open channel,
 * open and close, buffered binary transfer, block transfer and the close-all.
 */
#ifndef FILES_FMFIO_INTERNAL_H
#define FILES_FMFIO_INTERNAL_H

#include <stdint.h>

#include <torvo/cfi.h>

/* Flags of an FM file control. */
enum {
    FM_FLAG_MODIFIED = 2,         /* the buffer holds bytes not yet written */
    FM_FLAG_WRITING = 4,          /* opened for writing (any access but read) */
    FM_FLAG_KEEP_OPEN = 8,        /* kept open (and kept) by a partial close-all */
    FM_FLAG_HOLD_LAST_BLOCK = 32, /* a full buffer keeps its last block after a flush */
    FM_FLAG_BORROWED_LISTING = 0x40000 /* the ud listing belongs to another channel */
};

enum {
    FM_BLOCK = 512,
    FM_DEFAULT_BUFFER = 4096,
    FM_DEFAULT_RECORD = 132
};

/* One open channel. Positions and sizes are byte offsets in the file; the buffer (binary
   channels only) mirrors the file from buffer_position on: bytes [buffer, valid_end) are the
   file's bytes there (or newer ones, when FM_FLAG_MODIFIED), cursor is the next byte to
   transfer, and position == buffer_position + (cursor - buffer) whenever the buffer is in use.
   buffer_position is always a multiple of 512. */
struct FM_file_control_t {
    int32_t kind;               /* CFI open kind; 0 unused */
    int32_t channel;            /* its own index in the table */
    int32_t record_format;      /* 2 */
    int32_t access;             /* CFI access mode, or the listing flags of a listing */
    int32_t spec_result;        /* the open's result: type from the extension, 100 directory */
    int32_t record_attribute;   /* 105 */
    int32_t record_length;      /* the file info's block size after the open */
    int32_t flags;              /* FM_FLAG_... */
    char *buffer;
    char *cursor;
    char *buffer_end;
    char *valid_end;
    int32_t buffer_size;        /* a multiple of 512 */
    int32_t max_record_length;  /* the info's block size when positive, else 132 */
    int32_t ud_channel;         /* -1 until opened; a listing's ud listing */
    int64_t position;
    int64_t buffer_position;
    int64_t system_position;    /* where the ud channel stands; -1 unknown */
    int64_t size;
    int32_t pending_error;      /* 0, or the code a failed transfer left */
    int32_t parent;             /* listings: the parent listing channel, -1 none */
    kv_comp created;
    kv_comp modified;
    kv_comp accessed;
    CMSG spec;                  /* the current full specification */
    CMSG spec_opened;           /* the specification as opened */
};

extern "C" {
int fmOpen(const CMSG *name, int access, int type, int kind, CFI_file_info_t *info);
int fmClose(FM_file_control_t *fcb, int disposition);
int fmRead(int channel, int count, void *buffer);
int fmWrite(int channel, int count, const void *buffer);
int fmSeek(FM_file_control_t *fcb, int64_t position);
int fmSkip(int channel, int64_t distance);
int fmFlush(FM_file_control_t *fcb);
int fmReset(int all);
int fmBlkRead(FM_file_control_t *fcb, int64_t position, int count, void *buffer);
int fmBlkWrite(FM_file_control_t *fcb, int64_t position, int count, const void *buffer);
int FM_allocate_file_control(int access, int kind);
void FM_free_file_control(FM_file_control_t *fcb);
FM_file_control_t *CFI__ask_control_block(int channel);
/* Closes a listing channel and, first, every listing channel whose parent it is. */
int fmDirClose(FM_file_control_t *fcb);
}

extern "C" {
/* Reads (write 0) or rewrites (write 1) the fields of the standard binary file header of a
   binary channel; options: 1 machine code, 2 header value, 4 first text, 8 second text,
   16 date. */
int udModPrtHdr(int channel, int options, int write, CFI_file_info_t *info);
}

/* Number of slots in the file control table (open or free). */
int FM__table_length();
/* Forgets the table, whose storage a terminating run has freed. */
void FMFIO__reset_module();

#endif
