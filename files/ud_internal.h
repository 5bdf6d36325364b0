/*
 * Library-internal interface of the operating-system file layer (ud): specifications, the
 * directory slots, the channel table and file access.
 */
#ifndef FILES_UD_INTERNAL_H
#define FILES_UD_INTERNAL_H

#include <torvo/cfi.h>
#include <torvo/ud.h>

#include <sys/stat.h>

#include <cstdio>

enum {
    UD_INVALID = -5,
    UD_N_SLOTS = 5,
    UD_SLOT_DEFAULT = 0,
    UD_SLOT_LIB1 = 1,
    UD_SLOT_LIB2 = 2,
    UD_SLOT_UTILITY = 3,
    UD_SLOT_PRINTER = 4
};

/* One word of KVII_OPTION as udParse finds it: offsets into the text. */
struct UD_option_word_t {
    int word_start;
    int word_length;
    int value_start;
    int value_length;
};

extern "C" {
void udEnableCharacterChecking(int flag);
int udValid(const CMSG *name, int type, int check);
int udSplit(const CMSG *spec, int type, CMSG *directory, CMSG *name);
int udMerge(const CMSG *directory, int type, const CMSG *name, CMSG *spec);
int udExten(const CMSG *name, int type, CMSG *out);
int udNoexten(const CMSG *name, int type, CMSG *out);
int udGlobl(const CMSG *name, int type, CMSG *out);
int udExpand(const CMSG *name, int type, CMSG *out);
int udSimple(const CMSG *spec, int type, CMSG *name);
int udGetType(const CMSG *name, int type);
int udMatch(const CMSG *pattern, const CMSG *name);
int udSetDef(int kind, const CMSG *directory);
int udGetDef(int kind, CMSG *directory);
void udCpySpc(CMSG *destination, const CMSG *source);
void udParse(char *text, int *position, UD_option_word_t *word);
void udSetPrefix(int character, char *holder);
int udQuery(int code, void *value);
int udChkPriv(int privilege);
int udAlcMem(int size, void **block);
int udFreMem(void *block);
int udInit(void);
}

extern "C" {
int udOpen(const CMSG *name, int mode, int type, CFI_file_info_t *info, CMSG *full_spec);
int udClose(int channel, int discard);
int udRead(int channel, int count, void *buffer);
int udWrite(int channel, int count, const void *buffer);
int udSeek(int channel, long position);
long udNote(int channel);
int udCheck(const CMSG *name, int type);
int udDelete(const CMSG *name, int type);
int udPurge(const CMSG *name, int type);
int udAccess(const char *path, int mode);
int udUnique(CMSG *out);
int udRename(const CMSG *from, int type, const CMSG *to);
void udSetHdr(const struct stat *st, int options, CFI_file_info_t *info);
int CFI__rename(const char *from, int type, const char *to);
}

/* One open ud channel. */
struct UD_channel_t {
    int kind; /* 0: free */
    int access;
    int record_length;
    int fd;
    FILE *stream;
    bool standard_stream;
    void *directory;       /* listings */
    void *entries_head;
    void *entries_cursor;
    CMSG spec;
    CMSG *second_name;     /* unique name of a replacing open, or the print file */
    void *storage_stream;
};

int CFI__allocate_channel(int access, int kind);
UD_channel_t *CFI__ask_ud_file_of_channel(int channel);
void CFI__free_channel(int channel);
void CFI__set_ud_file_stream(UD_channel_t *record, void *storage_stream);
void CFI__init_channels();
/* The temporary directory of the file layer (no trailing separator), or null. */
const char *UD__temporary_directory();

/* The directory slot's value, or null before udInit. */
const CMSG *UD__slot(int slot);
/* The login name, at most 31 characters, cached. */
const char *UD__user_name();
/* udSetSpec on a plain string. */
int UD__spec(const char *in, int type, int flags, CMSG *out, CMSG *second);
/* Empties the channel table. */
void UD__init_channels();
void UD__reset_module();

#endif
