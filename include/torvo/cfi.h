/*
 * The CFI file interface: status codes and their texts, the operating-system file layer (ud),
 * file specifications and the file type table.
 *
 * Every file-level operation returns a CFI status code: 0 or a non-negative value (a channel,
 * a count, a file type) for success, a negative code for failure. The text of code c is error
 * number 1020000 - c.
 */
#ifndef TORVO_CFI_H
#define TORVO_CFI_H

#include <stdint.h>
#include <torvo/clock.h>
#include <torvo/cmsg.h>
#include <torvo/kv_api.h>
#include <torvo/text.h>

KV_BEGIN_DECLS

enum {
    CFI_ERROR_BASE = 1020000,
    CFI_FILE_NOT_FOUND = -1,
    CFI_OPEN_FOR_READ = -2,
    CFI_FILE_EXISTS = -4,
    CFI_INVALID_NAME = -5,
    CFI_INVALID_PATH = -6,
    CFI_CANNOT_SET_DIRECTORY = -7,
    CFI_NO_READ_ACCESS = -9,
    CFI_NO_WRITE_ACCESS = -10,
    CFI_FILE_NOT_OPEN = -14,
    CFI_NOT_A_DIRECTORY = -21,
    CFI_END_OF_FILE = -23,
    CFI_INVALID_FORMAT = -38,
    CFI_DIRECTORY_NOT_FOUND = -42,
    CFI_UNKNOWN_SYSTEM_ERROR = -59,
    CFI_CONVERSION_ERROR = -96,
    CFI_DISK_FULL = -120,
    CFI_BAD_PARAMETER = -121,
    CFI_OUT_OF_MEMORY = -122,
    CFI_INVALID_REQUEST = -123
};

/* ---- status codes and texts ------------------------------------------------------------------ */
KV_API int CFI__init_error_decoder(void);
KV_API void CFI__set_system_error(int error);
KV_API int udSysErr(int result);
KV_API char *CFI_get_error_text(int code);

/* ---- the file manager's options record --------------------------------------------------- */

/* A count and up to 16 characters. */
typedef struct CFI_short_text_s {
    int32_t count;
    char text[16];
} CFI_short_text_t;

typedef struct CFI_com_s {
    int16_t program_code;
    int16_t disabled_routine;
    int16_t disabled_companion;
    uint16_t flags;            /* CFI_OPTION_... */
    int16_t purge_keep;
    int16_t parameter13;
    CFI_short_text_t parameter12;
    CFI_short_text_t defaults[2];
    CMSG parameter15;
    char prefix[3];            /* the two prefix characters and the special character */
} CFI_com_t;

enum {
    CFI_OPTION_STARTED = 4,
    CFI_OPTION_OSEDIT = 16,
    CFI_OPTION_REQUEST = 32,
    CFI_OPTION_UPPER = 64,
    CFI_OPTION_LOWER = 128,
    CFI_OPTION_HINAME = 256,
    CFI_OPTION_LONAME = 512,
    CFI_OPTION_CASE_MASK = 0x3c0
};

KV_API extern CFI_com_t cfiCom;

/* ---- file types ---------------------------------------------------------------------------- */

enum { CFI_N_FILE_TYPES = 140, CFI_TYPE_DIRECTORY = 100 };

/* One row of the file type table, 55 bytes. */
typedef struct CFI_file_type_s {
    char code[5];            /* four characters, blank-padded */
    char extension[4];       /* three characters, upper case; a blank first: no extension */
    char kind;               /* 0 binary, 1 text, 2 directory or volume */
    char full_extension[12];
    char description[33];
} CFI_file_type_t;

KV_API void CFI__init(void);
const CFI_file_type_t *CFI__file_type(int type);

/* ---- open kinds, access modes and the file info record ------------------------------------ */

enum {
    CFI_KIND_BINARY = 1,
    CFI_KIND_TEXT = 2,
    CFI_KIND_BLOCK = 3,
    CFI_KIND_RECORD = 4,
    CFI_KIND_DIRECTORY = 5,
    CFI_KIND_WIDE_TEXT = 6
};

enum {
    CFI_ACCESS_READ = 1,
    CFI_ACCESS_CREATE = 2,
    CFI_ACCESS_REPLACE = 3,
    CFI_ACCESS_APPEND = 4,
    CFI_ACCESS_UPDATE = 5,
    CFI_ACCESS_PRINT = 6,
    CFI_ACCESS_SCRATCH = 7
};

/* Mode of an open: kind * 16 + access, plus this bit for an open without a status query. */
enum { CFI_OPEN_NO_STATUS = 256 };

/* Valid-field bits of the file info record. */
enum {
    CFI_INFO_OWNER = 1,
    CFI_INFO_PROTECTION = 2,
    CFI_INFO_HEADER_VALUE = 4,
    CFI_INFO_SIZES = 8,
    CFI_INFO_DATES = 16,
    CFI_INFO_FIRST_TEXT = 32,
    CFI_INFO_SECOND_TEXT = 64,
    CFI_INFO_MACHINE = 128
};

typedef struct CFI_file_info_s {
    struct {
        int32_t count;
        char text[31];
    } name;
    int32_t result;
    int32_t valid;
    int32_t block_size;
    int32_t size;
    int32_t header_value;
    struct {
        int32_t count;
        char text[16];
    } owner;
    struct {
        int32_t count;
        char text[17];
    } protection;
    kv_comp created;
    kv_comp modified;
    kv_comp accessed;
    int32_t machine_code;
    CMSG first_text;
    CMSG second_text;
} CFI_file_info_t;

KV_API int CFI_replace_file(const char *original, const char *replacement);

/* ---- file names ---------------------------------------------------------------------------- */

/* New strings handed out here are transient storage-manager blocks: SM_free them. Each out value
   is null unless the result is 0 (or, for CFI_get_simple_name, 0 or more). */
KV_API int CFI_split_filespec(const char *spec, int type, char **directory, char **name);
KV_API int CFI_merge_filespec(const char *directory, const char *name, int type, char **spec);
KV_API int CFI_split_wildcard(const char *spec, int type, char **directory, char **name);
KV_API int CFI_merge_wildcard(const char *directory, const char *name, int type, char **spec);
KV_API int CFI_add_extension(const char *name, int type, char **out);
/* type -1: the name's own type. */
KV_API int CFI_remove_extension(const char *name, int type, char **out);
KV_API int CFI_expand_filename(const char *name, int type, char **out);
KV_API int CFI_get_simple_name(const char *name, int type, char **out);
KV_API int CFI_create_unique_filename(char **out);

KV_API int CFI_get_file_type(const char *name);
KV_API kv_logical CFI_is_part_file_type(const char *name);
KV_API kv_logical CFI_is_flintmoor_file(const char *name);
/* 0 exists, 1 missing in an existing directory, -42 directory missing, or a code. */
KV_API int CFI_ask_file_exist(const char *name);
KV_API int CFI_delete_file(const char *name, int type);
/* Cached for the session; never freed by the caller. Null while KVII_TMP_DIR is unset. */
KV_API const char *CFI_ask_temporary_directory(void);
KV_API char *CFI_ask_full_extension(int type);
KV_API char *CFI_ask_descriptive_name(int type);
KV_API int CFI_ask_type_from_full_extension(const char *text);

/* File system types: 0 unknown, 1 nfs, 2 ntfs, 3 fat, 4 fat32, 5 cd, 6 unix. */
KV_API int CFI_ask_file_system_type(const char *path, int *type);
KV_API int CFI_ask_file_system_type_string(int type, const char **text);

/* ---- text over channels -------------------------------------------------------------------- */

/* Wide-text lines (open kind 6). */
KV_API int CFI_open_iti_text(const char *name, int access, int type);
KV_API int CFI_read_iti_line(int channel, TEXT_p_t *text);
KV_API int CFI_write_iti_line(int channel, TEXT_p_t text);
/* Text strings in binary channels, in blocks of count rounded up to a multiple of 4 bytes. */
KV_API int CFI_read_iti_chars(int channel, int count, TEXT_p_t *text);
KV_API int CFI_write_iti_chars(int channel, int count, TEXT_p_t text);
/* One line of a text channel (open kind 2), at most 1024 characters, as a new string. */
KV_API int CFI_read_whole_text_line(int channel, char **line);

/* ---- channels ------------------------------------------------------------------------------ */

/* A printf-like writer with a handle of its own. */
typedef void (*CFI_print_fn_t)(void *handle, const char *format, ...);

/* Prints the open channels and their specifications; returns the channel table's length. */
KV_API int CFI_print_channel_users(void *handle, CFI_print_fn_t print);

/* ---- standard binary file header ----------------------------------------------------------- */

/* options: CFI_INFO_MACHINE, CFI_INFO_HEADER_VALUE, CFI_INFO_FIRST_TEXT, CFI_INFO_SECOND_TEXT,
   CFI_INFO_DATES. The machine code cannot be written. */
KV_API int CFI_get_part_file_header(int channel, int options, CFI_file_info_t *info);
KV_API int CFI_set_part_file_header(int channel, int options, CFI_file_info_t *info);

/* ---- directories, file facts and access tests ---------------------------------------------- */

/* Called for part-file entries of a listing: full specification, 31, the entry's info. */
typedef int (*CFI_directory_callback_t)(const char *spec, int options, CFI_file_info_t *info);

/* 0 an entry, 2 (1 for a child listing) at the end, or a negative code. */
KV_API int CFI_read_next_directory_entry(int channel, CFI_directory_callback_t callback,
                                         CFI_file_info_t *info);
KV_API int CFI_get_file_header(const char *name, int type, int options, CFI_file_info_t *info);
KV_API int CFI_set_file_header(const char *name, int type, int options,
                               const CFI_file_info_t *info);
/* access: 4 read (existence), 2 write. */
KV_API kv_logical CFI_is_access_permitted(const char *path, int access);

/* ---- directory map file ------------------------------------------------------------------- */

/* The name with its leading directory mapped by the map file (KVII_DIRECTORY_MAP_FILE, read on
   the first call), as a new transient string; null when no entry matches. Raises when the map
   file cannot be read. */
KV_API char *CFI_map_directory_name(const char *name);

KV_API void fm1552_(const CMSG *name, const int *type, int *owner, int *status);
KV_API void fm1553_(const CMSG *name, const int *type, int *status);
KV_API void fm1554_(const CMSG *name, const int *type, int *protection, int *status);
KV_API void fm1555_(const CMSG *name, const int *type, const int *set, const int *clear,
                    int *status);
KV_API void fm1555a_(const CMSG *name, const int *type, const int *access, int *status);
KV_API void fm1555b_(const CMSG *name, const int *type, const int *which, int *value,
                     int *status);

/* ---- process spawning ---------------------------------------------------------------------- */

/* Start mode: hundreds 0 wait, 1 start and forget, 2 start and keep a record; units 1 the name in
   KVII_ROOT_DIR, 2 in KVII_USERFCN, 3 and 4 the name as given, 5 the editor. */
KV_API void fm2300_(const int *mode, const CMSG *name, const CMSG *second, int *pid,
                    int *exit_status, int *status);
KV_API void fm2301_(const int *pid, int *status);
KV_API void fm2310_(int *status);
KV_API void fm2320_(const CMSG *argument, int *status);
KV_API void fm2330_(const CMSG *name, const CMSG *value, int *status);
KV_API void fm2340_(const int *pid, int *exit_status, int *status);
KV_API void fm2341_(const int *pid, int *count);
KV_API void fm2342_(const int *any, int *status);
KV_API void fm2350_(const CMSG *text, int *status);
KV_API void fm2351_(const int *pid, CMSG *text, int *status);
KV_API void fm2360_(const int *any, int *value);
KV_API void fm2361_(const CMSG *name, int *status);
KV_API void fm2370_(int *pid, int *status);
KV_API void CFI_add_argument(const char *text);
KV_API void CFI_add_switch_argument(const char *name, const char *value);
/* Runs a shell command; its exit status (128 + n when killed by signal n), or -1. */
KV_API int CFI_system(const char *command);

KV_END_DECLS

#endif
