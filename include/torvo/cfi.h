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

KV_END_DECLS

#endif
