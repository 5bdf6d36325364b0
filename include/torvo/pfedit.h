/*
 * The part file editor: reads a part file as a sequence of partitions without loading its
 * objects, lists and opens the modelling kernel's partitions as readable streams (inflating
 * compressed ones), answers header questions, validates a file, and copies a part file while
 * renaming the parts it references and changing their directories. Part files that are
 * compound files (a storage "KV_PART" holding a stream "KV_PART", or "KV_UDF" for user-defined
 * feature files) are opened through the compound part file functions below, which lend the
 * part stream to a channel; the editor itself always works on channels.
 *
 * Failures are raised: channel failures as the error number of their CFI status code with
 * "cfi error %d - %s", format errors as 1780001 (bad structure), 1780002 ("not a part file")
 * and 1780003 (version below 19), errors of the kernel partition streams as internal errors.
 *
 * Records handed out (header information, partition keys) are new transient storage-manager
 * blocks: SM_free them. Pair texts added to the option lists are persistent storage-manager
 * copies, like the lists' arrays; PFEDIT_init_options clears an options record without freeing
 * anything, so its owner frees the texts and arrays with SM_free.
 */
#ifndef TORVO_PFEDIT_H
#define TORVO_PFEDIT_H

#include <stdint.h>
#include <torvo/cfi.h>
#include <torvo/cfi_storage.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

enum {
    PFEDIT_ERR_FORMAT = 1780001,      /* bad partition structure */
    PFEDIT_ERR_NOT_PART_FILE = 1780002,
    PFEDIT_ERR_OLD_VERSION = 1780003
};

typedef struct PFEDIT_stream_s PFEDIT_stream_t;
typedef struct PFEDIT_partition_stream_s PFEDIT_partition_stream_t;
typedef struct PFEDIT_storage_file_s PFEDIT_storage_file_t;

/* A pair of texts: (old directory, new directory), (old name, new name) or (part name,
   directory). */
typedef struct PFEDIT_pair_s {
    char *first;
    char *second;
} PFEDIT_pair_t;

typedef struct PFEDIT_pair_list_s {
    int32_t count;
    PFEDIT_pair_t *pairs;
} PFEDIT_pair_list_t;

typedef struct PFEDIT_options_s {
    int32_t keep_directories;
    int32_t upper_case_names;
    int32_t lower_case_names;
    int32_t lower_case_directories;
    PFEDIT_pair_list_t directory_pairs;
    PFEDIT_pair_list_t name_pairs;
    PFEDIT_pair_list_t part_directories;
} PFEDIT_options_t;

/* Header information: the version, the format kind (2 chained partitions, 0 and 1 the two
   kinds with a partition directory, -1 unknown), the two header texts (0 to 132 characters,
   ended), the header value (bytes 30-31) and the 16-bit values at bytes 410 and 20. */
typedef struct PFEDIT_header_info_s {
    int32_t version;
    int32_t format;
    char first_text[133];
    char second_text[133];
    int32_t header_value;
    int32_t value_410;
    int32_t value_20;
} PFEDIT_header_info_t;

/* ---- editor streams ---------------------------------------------------------------------- */
KV_API PFEDIT_stream_t *PFEDIT_open_part(const char *name);
KV_API PFEDIT_stream_t *PFEDIT_modify_part(const char *name);
KV_API void PFEDIT_close_stream(PFEDIT_stream_t *stream);
KV_API int PFEDIT_ask_stream_file_id(PFEDIT_stream_t *stream);
KV_API PFEDIT_header_info_t *PFEDIT_ask_header_info(PFEDIT_stream_t *stream);

/* ---- partitions -------------------------------------------------------------------------- */
KV_API int PFEDIT_ask_partition_count(PFEDIT_stream_t *stream);
KV_API int PFEDIT_ask_partition_type(PFEDIT_stream_t *stream, int index);
/* "BHASSY", "BODY<n>", "SHEET<n>", "TOOL<n>" or "" (n the partition's number). */
KV_API char *PFEDIT_ask_partition_key(PFEDIT_stream_t *stream, int index);
/* The index of the first partition whose key is exactly the text, else -1. */
KV_API int PFEDIT_partition_lookup(PFEDIT_stream_t *stream, const char *key);

/* ---- kernel partition streams ------------------------------------------------------------ */
KV_API PFEDIT_partition_stream_t *PFEDIT_partition_open(PFEDIT_stream_t *stream, int index);
/* The bytes delivered; a null buffer skips them. */
KV_API int PFEDIT_partition_read(PFEDIT_partition_stream_t *partition, int count, void *buffer);
/* whence 0: absolute, 1: relative; forward only. The new position. */
KV_API int PFEDIT_partition_seek(PFEDIT_partition_stream_t *partition, int position,
                                 int whence);
KV_API int PFEDIT_partition_size(PFEDIT_partition_stream_t *partition);
KV_API void PFEDIT_partition_close(PFEDIT_partition_stream_t *partition);

/* ---- editing ------------------------------------------------------------------------------ */
KV_API void PFEDIT_init_options(PFEDIT_options_t *options);
KV_API int PFEDIT_add_name_pair(PFEDIT_pair_list_t *list, const char *first, const char *second);
KV_API int PFEDIT_add_part_dir(PFEDIT_pair_list_t *list, const char *first, const char *second);
/* Copies the input to the output (none: only reads) while editing; the number of changes. */
KV_API int PFEDIT_edit_part_file(const PFEDIT_options_t *options, const char *input,
                                 const char *output);
/* Adds each part the file references, with its directory, to the list; returns 0. */
KV_API int PFEDIT_ask_referenced_parts(const char *name, PFEDIT_pair_list_t *parts);
KV_API kv_logical PFEDIT_validate_file(const char *name);

/* ---- compound part files and header access ---------------------------------------------- */
/* type 2 part file, 98 user-defined feature file; access 1 read, 3 new version (written under a
   unique name beside the file, replacing it when kept), 5 update in place. */
KV_API PFEDIT_storage_file_t *PFEDIT_open_storage_file(const char *name, int type, int access);
KV_API int PFEDIT_ask_storage_file_id(PFEDIT_storage_file_t *file);
KV_API CFI_storage_t *PFEDIT_ask_storage(PFEDIT_storage_file_t *file);
/* 0, or the first storage failure number. */
KV_API int PFEDIT_close_storage_file(PFEDIT_storage_file_t *file, kv_logical discard);
KV_API void PFEDIT_copy_remaining_storages(PFEDIT_storage_file_t *input,
                                           PFEDIT_storage_file_t *output);
KV_API int PFEDIT_get_part_file_header(const char *name, int options, CFI_file_info_t *info);
KV_API int PFEDIT_get_part_header_info(const char *name, PFEDIT_header_info_t *info);
KV_API int PFEDIT_set_part_file_header(const char *name, int options, CFI_file_info_t *info);

KV_END_DECLS

#endif
