/*
 * Tag module (TAG_): persistent 32-bit names for values of data managers.
 *
 * A tag names one value, an object pointer or an integer, that belongs to a tag file of a data
 * manager. The tag stays valid while its value moves, is unloaded or replaced; what survives in
 * saved files is the triple (data manager, file name, sub-file id), which a handle spells as one
 * string. Tag files can be put in named groups. Every change of the tables is journalled in the
 * undo journal (torvo/undo.h): after a markpoint placed with TAG_place_undo_mark, going back
 * restores tags, pages, files and groups exactly. Registered callbacks hear of every creation,
 * deletion and replacement of a tag, and of each such change being undone or becoming final.
 *
 * A tag's page is tag >> 6 and its entry in the page tag & 63; NULL_TAG (0) is never handed
 * out. Tags, sub-file ids and versions are 32-bit. File ids are the addresses of the files'
 * records: valid for one run only, never written to files.
 *
 * Clients may read a tag's value inline (TAG__ask_pointer_inline): two indexed loads through
 * TAG_all_pages, which moves only inside calls of this module.
 */
#ifndef TORVO_TAG_H
#define TORVO_TAG_H

#include <stdint.h>
#include <stdio.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef uint32_t TAG_t;
#define NULL_TAG ((TAG_t)0)

/* Index of a registered data manager (at most TAG_MAX_DATA_MANAGERS). */
typedef unsigned char TAG_dm_index_t;

/* A tag file; its address is the file id. */
typedef struct TAG_file_s TAG_file_t;
/* A group of tag files; its address is the group id. */
typedef struct TAG_group_s TAG_group_t;
/* What a page keeps per undo markpoint (created and deleted entries). */
typedef struct TAG_mark_record_s TAG_mark_record_t;

enum { TAG_MAX_DATA_MANAGERS = 16, TAG_ENTRIES_PER_PAGE = 64, TAG_MAX_PAGES = 0x3FFFFFF };
#define TAG_FREE_ENTRY 0xFFFFFFFFu

/* Location and identifier type characters of a data manager. */
enum {
    TAG_LOCATION_FILE_BASED = '@',
    TAG_LOCATION_DATABASE = 'A',
    TAG_ID_POINTER = 'B',
    TAG_ID_INTEGER = 'C'
};

/* Error numbers (texts: ERROR_decode). */
enum {
    TAG_ERROR_BASE = 590000,
    TAG_ERR_OUT_OF_SPACE = 590001,
    TAG_ERR_TOO_MANY_DMS = 590002,
    TAG_ERR_DM_TWICE = 590003,
    TAG_ERR_DATABASE_SUB_FILE_ID = 590004,
    TAG_ERR_WRONG_TYPE = 590005,
    TAG_ERR_ALREADY_HASHED = 590006,
    TAG_ERR_ILLEGAL_FILE = 590007,
    TAG_ERR_DELETED_FILE = 590008,
    TAG_ERR_DM_NAME = 590009,
    TAG_ERR_INVALID_TAG = 590010,
    TAG_ERR_UNUSED = 590011,
    TAG_ERR_INVALID_DM = 590012,
    TAG_ERR_NO_FILENAME = 590013,
    TAG_ERR_INVALID_HANDLE = 590014,
    TAG_ERR_FILENAME_NOT_UNIQUE = 590015,
    TAG_ERR_FILE_NOT_REGISTERED = 590016,
    TAG_ERR_FILE_NOT_FOUND = 590017
};

/* Tag events. */
enum {
    TAG_EVENT_CREATED = 0,
    TAG_EVENT_CREATION_UNDONE = 1,
    TAG_EVENT_DELETED = 2,
    TAG_EVENT_DELETION_UNDONE = 3,
    TAG_EVENT_DELETION_FINAL = 4,
    TAG_EVENT_CREATION_FINAL = 5,
    TAG_EVENT_BEFORE_REPLACE = 6,
    TAG_EVENT_AFTER_REPLACE = 7
};

/* Flags of a page. */
enum { TAG_PAGE_LOGGED = 0x01, TAG_PAGE_FULL = 0x02, TAG_PAGE_STACKED = 0x04 };

/* Watch flags. */
enum {
    TAG_WATCH_ALLOCATION = 0x01,
    TAG_WATCH_DELETION = 0x02,
    TAG_WATCH_ASK = 0x04,
    TAG_WATCH_SET = 0x08,
    TAG_WATCH_TRACEBACK = 0x10,
    TAG_WATCH_PRINT = 0x20,
    TAG_WATCH_OBJECT = 0x40
};

/* One tag. While the entry is free, next is the tag of the next free entry of its page (0 ends
   the chain); while it is allocated in a file-based data manager, the next tag of its file's
   sub-file-id chain (0 ends it). file_index names the file of a database data manager's tag, is
   0 for a file-based data manager's (which keep the file in the page) and TAG_FREE_ENTRY while
   the entry is free. A free entry's value is the deleted value. */
typedef struct TAG_tag_entry_s {
    uint32_t next;
    uint32_t sub_file_id;
    uint32_t version;
    uint32_t file_index;
    union {
        void *pointer;
        intptr_t integer;
    } value;
} TAG_tag_entry;

/* One page of 64 tags (an element of TAG_all_pages). */
typedef struct TAG_page_s {
    TAG_file_t *file;          /* owner; null for database data managers and free pages */
    TAG_tag_entry *entries;    /* 64 entries; null until the page is first set up */
    uint8_t flags;             /* TAG_PAGE_* */
    uint8_t data_manager;      /* index of the owning data manager */
    uint16_t first_free;       /* first free entry, while the page is not full */
    TAG_mark_record_t *mark_data; /* record of the current markpoint, or null */
} TAG_page;

/* Stacks of page numbers and of files: an empty stack has capacity 0 and no array. */
typedef struct TAG_page_stack_s {
    int capacity;
    int count;
    uint32_t *stack;
} TAG_page_stack;

typedef struct TAG_file_stack_s {
    int capacity;
    int count;
    TAG_file_t **stack;
} TAG_file_stack;

/* A data manager's hash of file names. */
typedef struct TAG_file_table_s {
    TAG_file_t **buckets;
    uint32_t n_buckets;
    uint32_t n_entries;
    uint8_t growths;
    uint8_t logged;
} TAG_file_table;

typedef kv_logical (*TAG_tag_fn_t)(TAG_t tag);
typedef void (*TAG_file_created_fn_t)(TAG_file_t *file);

/* A data manager (an element of TAG_all_data_managers). */
typedef struct TAG_data_manager_s {
    TAG_page_stack free_pages;   /* pages with free entries and no current use */
    TAG_page_stack logged_pages; /* pages logged since the last undo mark */
    TAG_file_stack logged_files; /* files logged since the last undo mark */
    TAG_file_table file_table;
    char id_type;  /* TAG_ID_POINTER or TAG_ID_INTEGER */
    char location; /* TAG_LOCATION_FILE_BASED or TAG_LOCATION_DATABASE */
    char name[3];
    TAG_tag_fn_t tag_loaded_fn;
    uint32_t allocation;     /* tags allocated */
    uint32_t pages_reserved; /* fresh pages taken */
    TAG_file_t *files;       /* list of its files */
    int32_t current_page;    /* database data managers: the page tags come from, or -1 */
    TAG_tag_fn_t tag_deleted_fn;
    TAG_file_created_fn_t file_created_fn;
} TAG_data_manager;

/* Statistics of a data manager (TAG_tag_statistics); the caller frees the name, the file array
   and the record with SM_free. */
typedef struct TAG_statistics_s {
    char *name;
    int data_manager;
    int pages_reserved;
    uint32_t tags_allocated;
    int pages_free;
    int tags_free;
    int n_files;
    TAG_file_t **files;
    struct TAG_statistics_s *next;
} TAG_statistics_t;

/* Statistics of a data manager's file table (TAG_ask_file_stats). */
typedef struct TAG_file_stats_s {
    double average_chain;
    double fullness; /* percent */
    int table_size;
    int n_entries;
    int longest_chain;
    int n_longest;
    int n_empty;
    int n_growths;
} TAG_file_stats_t;

typedef void (*TAG_event_fn_t)(int event, TAG_t tag, void *data);
typedef kv_logical (*TAG_apply_fn_t)(TAG_t tag, void *data);
typedef uint32_t (*TAG_sub_file_id_fn_t)(void *data);
typedef char *(*TAG_mapping_fn_t)(const char *name, void *data);
typedef void (*TAG_delete_file_fn_t)(TAG_file_t *file, void *data);
typedef void (*TAG_delete_group_fn_t)(TAG_group_t *group);
typedef void (*TAG_watch_object_fn_t)(TAG_t tag, kv_logical on);
typedef void (*TAG_print_object_fn_t)(TAG_t tag);
typedef int (*TAG_print_fn_t)(FILE *stream, const char *format, ...);

/* ---- exported data (read inline by clients) ---------------------------------------------------- */
KV_API extern TAG_page *TAG_all_pages;
KV_API extern uint32_t TAG_last_allocated_page;
KV_API extern TAG_data_manager *TAG_all_data_managers;
KV_API extern uint32_t TAG_registered_data_managers;

/* The value of a tag as a pointer, without checks or counting: 0 for NULL_TAG and for a tag that
   names no entry. */
static inline void *TAG__ask_pointer_inline(TAG_t tag)
{
    uint32_t page = tag >> 6;
    if (page >= TAG_last_allocated_page || !TAG_all_pages[page].entries)
        return 0;
    return TAG_all_pages[page].entries[tag & 63].value.pointer;
}

/* ---- module ------------------------------------------------------------------------------------- */
KV_API void TAG_init_module(void);
KV_API void TAG_exit_module(void);

/* ---- data managers ------------------------------------------------------------------------------ */
KV_API TAG_dm_index_t TAG_register_data_manager(const char *name, char location, char id_type);
KV_API TAG_dm_index_t TAG_ask_dm_of_name(const char *name);
/* buffer holds at least 3 characters. */
KV_API void TAG_ask_name_of_dm(TAG_dm_index_t dm, char *buffer);
KV_API char TAG_ask_location_of_dm(TAG_dm_index_t dm);
KV_API uint32_t TAG_ask_registered_data_mgrs(void);
KV_API void TAG_register_tag_loaded_fn(TAG_dm_index_t dm, TAG_tag_fn_t fn);
KV_API void TAG_register_tag_deleted_fn(TAG_dm_index_t dm, TAG_tag_fn_t fn);
KV_API void TAG_register_create_file_fn(TAG_dm_index_t dm, TAG_file_created_fn_t fn);

/* ---- tags --------------------------------------------------------------------------------------- */
KV_API TAG_t TAG_create_tag_for_pointer(TAG_file_t *file, uint32_t sub_file_id, uint32_t version,
                                        void *pointer);
KV_API TAG_t TAG_create_tag_for_integer(TAG_file_t *file, uint32_t sub_file_id, uint32_t version,
                                        int integer);
KV_API void TAG_delete_tag(TAG_t tag);
KV_API void *TAG_ask_pointer_of_tag(TAG_t tag);
KV_API void *TAG_ask_pointer_of_tag_checked(TAG_t tag);
KV_API int TAG_ask_integer_of_tag(TAG_t tag);
KV_API int TAG_ask_integer_of_tag_checked(TAG_t tag);
KV_API void TAG_set_tag_pointer(TAG_t tag, void *pointer);
KV_API void TAG_set_tag_integer(TAG_t tag, int integer);
KV_API void TAG_replace_tag_pointer(TAG_t tag, void *pointer);
KV_API uint32_t TAG_ask_version_of_tag(TAG_t tag);
KV_API void TAG_set_version_of_tag(TAG_t tag, uint32_t version);
KV_API uint32_t TAG_ask_sub_file_id_of_tag(TAG_t tag);
KV_API TAG_file_t *TAG_ask_file_id_of_tag(TAG_t tag);
KV_API TAG_dm_index_t TAG_ask_dm_of_tag(TAG_t tag);
KV_API kv_logical TAG_ask_tag_loaded(TAG_t tag);
KV_API void TAG_ask_details_of_tag(TAG_t tag, TAG_file_t **file, uint32_t *sub_file_id,
                                   uint32_t *version, kv_logical *loaded);
KV_API kv_logical TAG_allocated_tag(TAG_t tag);
/* The next allocated tag of the file after *cursor (0 to start), stored in *cursor; 0 at the
   end. */
KV_API TAG_t TAG_iterate_allocated_tags(TAG_file_t *file, TAG_t *cursor);
/* Calls fn (tag, data) for every allocated tag of the file until fn answers true. */
KV_API void TAG_apply_to_tags_in_file(TAG_file_t *file, TAG_apply_fn_t fn, void *data);
/* Moves the tags of source into destination (same file-based data manager), each with a new
   sub-file id from fn (data). */
KV_API void TAG_import_file(TAG_file_t *destination, TAG_file_t *source, TAG_sub_file_id_fn_t fn,
                            void *data);

/* ---- undo --------------------------------------------------------------------------------------- */
/* To be called right after every new undo markpoint, for each data manager whose tags change. */
KV_API void TAG_undo_mark_set(TAG_dm_index_t dm);
KV_API int TAG_place_undo_mark(TAG_dm_index_t dm);
KV_API void TAG_undo(int ignored, int markpoint);

/* ---- files -------------------------------------------------------------------------------------- */
KV_API TAG_file_t *TAG_create_file(TAG_dm_index_t dm, const char *name);
KV_API TAG_file_t *TAG_establish_file(TAG_dm_index_t dm, const char *name);
KV_API TAG_file_t *TAG_ask_file_id_of_filename(TAG_dm_index_t dm, const char *name);
KV_API TAG_file_t *TAG_ask_file_id_of_filename_tol(TAG_dm_index_t dm, const char *name);
/* *files: an array from SM_alloc that belongs to the caller (null when there are none). */
KV_API void TAG_list_file_ids_of_dm(TAG_dm_index_t dm, int *count, TAG_file_t ***files);
KV_API TAG_dm_index_t TAG_ask_dm_of_file_id(TAG_file_t *file);
KV_API const char *TAG_ask_filename_of_file_id(TAG_file_t *file);
KV_API uint32_t TAG_ask_num_tags_in_file(TAG_file_t *file);
KV_API TAG_group_t *TAG_ask_group_of_file(TAG_file_t *file);
KV_API int TAG_ask_iuser_data_of_file_id(TAG_file_t *file);
KV_API void TAG_set_iuser_data_of_file_id(TAG_file_t *file, int data);
KV_API const char *TAG_ask_user_string_of_file_id(TAG_file_t *file);
KV_API void TAG_set_user_string_of_file_id(TAG_file_t *file, const char *text);
KV_API int TAG_ask_load_state_of_file_id(TAG_file_t *file);
KV_API void TAG_set_load_state_of_file_id(TAG_file_t *file, int state);
KV_API void TAG_set_filename(TAG_file_t *file, const char *name);
KV_API void TAG_set_filename_unmapped(TAG_file_t *file, const char *name);
KV_API void TAG_delete_file(TAG_file_t *file);
/* fn returns the mapped name in transient storage (the module copies and frees it). */
KV_API void TAG_register_mapping_fn(TAG_mapping_fn_t fn, void *data);
KV_API void TAG_register_delete_file_fn(TAG_delete_file_fn_t fn, void *data);
KV_API void TAG_set_group_of_file(TAG_file_t *file, TAG_group_t *group);

/* ---- groups ------------------------------------------------------------------------------------- */
KV_API TAG_group_t *TAG_establish_group(const char *name);
KV_API TAG_group_t *TAG_ask_group_of_name(const char *name);
KV_API const char *TAG_ask_group_name(TAG_group_t *group);
KV_API void TAG_set_group_name(TAG_group_t *group, const char *name);
KV_API intptr_t TAG_ask_group_user_data(TAG_group_t *group);
KV_API void TAG_set_group_user_data(TAG_group_t *group, intptr_t data);
KV_API void TAG_register_delete_group_fn(TAG_delete_group_fn_t fn);
/* *files: an array from SM_alloc that belongs to the caller (null when there are none). */
KV_API void TAG_ask_files_in_group(TAG_group_t *group, int *count, TAG_file_t ***files);

/* ---- handles and textual tags --------------------------------------------------------------------
   Handles are strings from persistent storage that belong to the caller (SM_free). */
KV_API TAG_t TAG_ask_tag_of_handle_info_tol(TAG_file_t *file, uint32_t sub_file_id);
KV_API char *TAG_ask_handle_of_tag(TAG_t tag);
KV_API char *TAG_compose_handle(TAG_dm_index_t dm, const char *file_name, uint32_t sub_file_id,
                                uint32_t version);
KV_API void TAG_decompose_handle(const char *handle, TAG_dm_index_t *dm, char **file_name,
                                 uint32_t *sub_file_id, uint32_t *version);
KV_API kv_logical TAG_string_is_handle(const char *text);
KV_API TAG_t TAG_ask_tag_of_handle_tol(const char *handle);
KV_API TAG_t TAG_ask_tag_of_handle(const char *handle);
/* *tags: an array from persistent storage that belongs to the caller (null when none). */
KV_API void TAG_ask_all_tags_of_handle_tol(const char *handle, TAG_t **tags, int *count);
KV_API void TAG_ask_all_tags_of_handle(const char *handle, TAG_t **tags, int *count);
KV_API TAG_t TAG_establish_tag_of_handle(const char *handle);
KV_API TAG_t TAG_create_tag_for_handle(const char *handle);
/* buffer holds at least 9 characters; returns it. */
KV_API char *TAG_textual_tag(TAG_t tag, char *buffer);
KV_API kv_logical TAG_tag_from_text(const char *text, TAG_t *tag);

/* ---- events ------------------------------------------------------------------------------------- */
KV_API int TAG_register_event_cb(TAG_event_fn_t fn, void *data);
KV_API kv_logical TAG_unregister_event_cb(int registration);
KV_API void TAG_before_replace_pointer(TAG_t tag);
KV_API void TAG_after_replace_pointer(TAG_t tag);

/* ---- diagnostics -------------------------------------------------------------------------------- */
KV_API void TAG_watch_tag(TAG_t tag, int flags);
KV_API void TAG_unwatch_tag(TAG_t tag);
/* Two arrays from SM_alloc that belong to the caller; 0 and two nulls with no watches. */
KV_API void TAG_list_watched_tags(int *count, TAG_t **tags, int **flags);
KV_API int TAG_ask_watch_activity_of_tag(TAG_t tag);
KV_API void TAG_set_watch_object_fn(TAG_watch_object_fn_t fn);
KV_API void TAG_set_print_object_fn(TAG_print_object_fn_t fn);
/* From the last registered data manager to the first; the caller frees the records. */
KV_API TAG_statistics_t *TAG_tag_statistics(void);
/* A record from SM_alloc that belongs to the caller. */
KV_API TAG_file_stats_t *TAG_ask_file_stats(TAG_dm_index_t dm);
KV_API void TAG_custom_print_statistics(FILE *stream, TAG_print_fn_t print);
KV_API void TAG_print_statistics(void);
KV_API void TAG_validate_world(kv_logical verbose);
KV_API void TAG_list_tags_in_file(TAG_file_t *file);

KV_END_DECLS

#endif
