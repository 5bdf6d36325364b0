/*
 * Character font files (KVFONT_): the font files of a font directory ("*.fnx"), each a 512-byte
 * header, an index and a body of 1024-byte blocks protected by an Adler-32 checksum, and the
 * font library header that lists up to 14 fonts.
 *
 * Files are opened and read through the file manager's channels; the caller closes them with
 * fm1400_. Integers are converted from the byte order recorded in the file. Every function
 * returns 0 or one of the status numbers below (they are returned, never raised).
 */
#ifndef TORVO_KVFONT_H
#define TORVO_KVFONT_H

#include <torvo/cmsg.h>
#include <torvo/kv_api.h>
#include <torvo/mach.h>

KV_BEGIN_DECLS

enum {
    KVFONT_ERR_OPEN_TEXT = 1790002,   /* a 'C' file could not be opened */
    KVFONT_ERR_OPEN_BINARY = 1790003, /* an 'L' or 'i' file could not be opened */
    KVFONT_ERR_READ = 1790004,        /* a read or rewind failed, or the checksum differs */
    KVFONT_ERR_KIND = 1790007,        /* unknown file kind */
    KVFONT_ERR_MAGIC = 1790008,       /* the file does not begin with "FONT" */
    KVFONT_ERR_CHECKSUM = 1855004     /* the checksum test failed when opening */
};

/* File kinds: the letter is also the file type number. */
enum { KVFONT_KIND_TEXT = 'C', KVFONT_KIND_LIBRARY = 'L', KVFONT_KIND_FONT = 'i' };

typedef struct KVFONT_header_s {
    int number; /* the decimal text at byte 5 */
    int h16, h20, h24, h28, h32, h36, h40, h44;
    double s48, s52, s56; /* the integers at those offsets times 1e-6 */
    int index_size;       /* n: the index holds 2n + 2 integers */
} KVFONT_header_t;

typedef struct KVFONT_library_entry_s {
    struct KVFONT_library_entry_s *next;
    int values[4];
    short id;
    short extra;
} KVFONT_library_entry_t;

/* A zeroed storage-manager block, as are its entries; the caller frees them with SM_free. */
typedef struct KVFONT_library_s {
    int value0;
    int font_count;
    int unused;
    KVFONT_library_entry_t *first;
} KVFONT_library_t;

KV_API int KVFONT_open_file(const CMSG *name, int *channel, int kind, int access);
/* Fills the header and the conversion record (the local representation with the file's byte
   order), which the other read functions take. */
KV_API int KVFONT_read_header(int channel, KVFONT_header_t *header,
                              MACH_representation_t *conversion);
KV_API int KVFONT_read_index(int channel, int *array, int n,
                             const MACH_representation_t *conversion);
KV_API int KVFONT_read_integers(int channel, int *array, int count,
                                const MACH_representation_t *conversion);
KV_API KVFONT_library_t *KVFONT_read_lib_header(int channel);
/* The font names (file names without extension) of the font directory, in new storage-manager
   strings; sort non-zero sorts them in byte order. */
KV_API void KVFONT_ask_font_list(int *count, char ***list, char sort);
KV_API void KVFONT_free_font_list(int count, char **list);
KV_API const char *KVFONT__get_font_dir(void);

KV_END_DECLS

#endif
