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

/* A file as the system knows it, whatever its names: its device and inode. */
struct UD_file_id_t {
    dev_t device;
    ino_t inode;
};

/* One open ud channel. */
struct UD_channel_t {
    int kind; /* 0: free */
    int access;
    int record_length;
    int fd;
    FILE *stream;
    bool standard_stream;
    void *directory;       /* listings: the platform directory */
    void *entries_head;    /* listings: the shared pattern list */
    void *entries_cursor;
    CMSG spec;
    char *second_name;     /* unique file of a replacing open, or the print file (persistent) */
    char *reached;         /* replace through a symbolic link: the file the link reaches, which
                              the keeping close replaces (persistent); null: spec itself */
    UD_file_id_t original; /* replace of an existing file: the file the open found to replace */
    UD_file_id_t written;  /* replace of an existing file: the new file under the second name */
    bool created;          /* the open made the file written: the second name, else spec */
    void *storage_stream;
};

/* Listing flags of a ud channel of kind 5 (held in its access field). */
enum {
    UD_LIST_FILES_ONLY_PATTERNS = 0x400, /* patterns apply to files: directories always listed */
    UD_LIST_SECOND_PATTERN = 0x800,      /* a second pattern argument is given */
    UD_LIST_SPLIT_PATTERN = 0x1000,      /* the directory argument ends in a pattern */
    UD_LIST_NAMES_ONLY = 0x2000,         /* entries are not looked up */
    UD_LIST_DOT_NAMES = 0x4000,          /* names beginning with '.' are listed too */
    UD_LIST_CHILD = 0x8000               /* child listing: shares its parent's patterns */
};

extern "C" {
int udDirOpn(const CMSG *directory, int flags, const CMSG *pattern, CMSG *full_spec);
int udDirOp2(int parent_channel, const CMSG *name, CMSG *full_spec);
int udDirGet(int channel, CFI_file_info_t *info);
int udDirSpc(int channel, const CMSG *name, CMSG *spec);
int udDirCls(int channel);
int udGetHdr(const char *name, int type, int options, CFI_file_info_t *info);
int udModHdr(const char *name, int type, int options, const CFI_file_info_t *info);
int udGetOwner(const CMSG *name, int type, int32_t owner[2]);
int udModOwner(const CMSG *name, int type);
int udGetProt(const CMSG *name, int type, int32_t *protection);
int udModProt(const CMSG *name, int type, int set, int clear);
int udGetOSDate(const CMSG *name, int type, int which, int32_t *value);
int udCreDir(const CMSG *name);
}

/* Closes the platform directory of a listing and lets go of its pattern list. */
void UD__close_listing(UD_channel_t *ch);
/* The protection word of permission bits, and the permission bits of a protection word
   (the setuid, setgid and sticky bits only when special_bits is set). */
unsigned UD__protection_from_mode(unsigned mode);
unsigned UD__mode_from_protection(unsigned word, bool special_bits);

int CFI__allocate_channel(int access, int kind);
UD_channel_t *CFI__ask_ud_file_of_channel(int channel);
void CFI__free_channel(int channel);
void CFI__set_ud_file_stream(UD_channel_t *record, void *storage_stream);
void CFI__init_channels();
/* The specification under which udOpen opens a name for access 1 to 5 (prefixed names
   expanded, the type's extension added, the type found): its result code. */
int UD__file_spec(const CMSG *name, int type, CMSG *spec);
/* True when the path, links followed, reaches the file open on the ud channel (same device and
   inode); false when either cannot be looked at. */
bool UD__is_open_file(int channel, const char *path);
/* The temporary directory of the file layer: CFI_ask_temporary_directory's answer, else TMP,
   else TMPDIR, else /tmp. */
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
/* Makes text the text of -59 until the next system error or text replaces it. */
void CFI__set_system_error_text(const char *text);
/* Forgets the cached temporary directory. */
void CFI__reset_names();
/* Forgets the argument list and the child records. */
void CFI__reset_spawn();

#endif
