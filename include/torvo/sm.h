/*
 * Storage manager: transient, persistent and created areas, marks, checks, statistics and the
 * string helpers. Memory that the libraries hand to a caller comes from here and is freed with
 * SM_free.
 *
 * Blocks are 8-aligned. Area 0 is the transient area (blocks freed by the caller or together
 * with every newer transient block back to a mark), area 1 the persistent area (marks never
 * touch it), areas 2 and up are created by subsystems (freed block by block or all at once).
 * Failures are reported through the error handler (the standard one raises errors 901 to 926)
 * and the operation then returns null, -1 or 0.
 */
#ifndef TORVO_SM_H
#define TORVO_SM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef void (*SM_error_handler_fn_t)(int error_number, void *block, long extra);
typedef int (*SM_print_fn_t)(FILE *stream, const char *format, ...);

/* Error numbers of the storage manager (texts: ERROR_decode). */
enum {
    SM_ERR_INVALID_ADDRESS = 901,
    SM_ERR_BAD_SIZE = 902,
    SM_ERR_NO_MEMORY = 903,
    SM_ERR_ALREADY_FREE = 904,
    SM_ERR_BAD_MARK = 905,
    SM_ERR_BAD_TRAILER = 906,
    SM_ERR_OVERWRITTEN = 907,
    SM_ERR_FREE_BLOCK = 908,
    SM_ERR_BAD_TYPE = 909,
    SM_ERR_NOT_TRANSIENT = 910,
    SM_ERR_TRANSIENT = 911,
    SM_ERR_BAD_STATE = 912,
    SM_ERR_ZERO_SIZE = 913,
    SM_ERR_CORRUPTED = 914,
    SM_ERR_NOT_INITIALISED = 915,
    SM_ERR_INIT_FAILED = 916,
    SM_ERR_MORE_TRANSIENT = 917,
    SM_ERR_MORE_PERSISTENT = 918,
    SM_ERR_FREE_CHAIN = 919,
    SM_ERR_INVALID_AREA = 920,
    SM_ERR_SYSTEM_AREA = 921,
    SM_ERR_WRONG_AREA = 922,
    SM_ERR_BAD_OPTION = 923,
    SM_ERR_ASSERTION = 924,
    SM_ERR_FREE_DISABLED = 925,
    SM_ERR_INCONSISTENT_AREA = 926
};

/* Areas of the system and options. */
enum { SM_TRANSIENT_AREA = 0, SM_PERSISTENT_AREA = 1, SM_ANY_AREA = -2 };
enum { SM_OPTION_CHECK = 0, SM_OPTION_PAD = 1, SM_OPTION_FILL = 2 };

/* Statistics record: words 1 to 7 describe the non-transient areas, words 8 to 14 the transient
   area. Values above 2^32-1 are shown as 0xFFFFFFFF. */
typedef struct SM_statistics_s {
    uint32_t persistent_bytes_in_use;
    uint32_t persistent_bytes_with_overhead;
    uint32_t persistent_bytes_from_bsm;
    uint32_t persistent_allocs;
    uint32_t persistent_frees;
    uint32_t persistent_max_bytes_in_use;
    uint32_t persistent_max_bytes_from_bsm;
    uint32_t transient_bytes_in_use;
    uint32_t transient_bytes_with_overhead;
    uint32_t transient_bytes_from_bsm;
    uint32_t transient_allocs;
    uint32_t transient_frees;
    uint32_t transient_max_bytes_in_use;
    uint32_t transient_max_bytes_from_bsm;
} SM_statistics_t;

/* ---- start and stop -------------------------------------------------------------------------- */
KV_API void SM_init_module(void);
KV_API void SM_exit_module(void);
KV_API kv_logical SM_init(SM_error_handler_fn_t handler);
KV_API kv_logical SM_exit(void);
KV_API SM_error_handler_fn_t SM_change_error_handler(SM_error_handler_fn_t handler);

/* ---- transient blocks and marks -------------------------------------------------------------- */
KV_API void *SM_alloc(int size);
KV_API void *SM_realloc(void *p, int size);
KV_API int SM_set_mark(void);
KV_API void SM_free_to_mark(int mark);
KV_API void SM_free_all_transient(void);
KV_API void SM_attach_to_same_mark(void *p, void *q);
KV_API void SM_attach_to_mark(void *p, int mark);
KV_API void SM_attach_to_previous_mark(void *p, int mark);

/* ---- persistent blocks and created areas ----------------------------------------------------- */
KV_API void *SM_alloc_persistent(int size);
KV_API void *SM_realloc_persistent(void *p, int size);
KV_API int SM_create_area(const char *name, int chunk_size);
KV_API void *SM_alloc_in_area(int area, int size);
KV_API void *SM_realloc_in_area(int area, void *p, int size);
KV_API void *SM_memalign(int area, int alignment, int size);
KV_API int SM_free_area(int area);
KV_API void SM_free_all_in_area(int area);
KV_API void SM_enable_general_free(int area, kv_logical flag);
KV_API const char *SM_ask_area_name(int area);
KV_API int SM_ask_bsm_pool(int area);
KV_API int SM_next_area(int area);
KV_API void *SM__ask_area_internal_data(int area, int *record_size, void **heads, int *heads_size);

/* ---- any block ------------------------------------------------------------------------------- */
KV_API void SM_free(void *p);
KV_API void SM_free_in_area(int area, void *p);
KV_API int SM_length(const void *p);
KV_API int SM_ask_type(const void *p);
KV_API int SM_ask_area(const void *p);
KV_API kv_logical SM_is_transient(const void *p);

/* ---- options and checks ---------------------------------------------------------------------- */
KV_API void SM_set_option(int option, int value);
KV_API int SM_ask_option(int option);
KV_API kv_logical SM_set_check_on_free(kv_logical flag);
KV_API kv_logical SM_ask_check_on_free(void);
KV_API int SM_validate(const void *p);
KV_API int SM_validate_all(void);

/* ---- statistics ------------------------------------------------------------------------------ */
KV_API void SM_ask_statistics(SM_statistics_t *out);
KV_API void SM_ask_area_statistics(int area, SM_statistics_t *out);

/* ---- resource tracking of areas -------------------------------------------------------------- */
KV_API void SM_start_resource_tracking(int area);
KV_API void SM_stop_resource_tracking(int area);
KV_API kv_logical SM_ask_resource_tracking(int area);
KV_API kv_logical SM_ask_tracking_allowed(int area);
KV_API void SM_area_forbid_tracking(int area);
KV_API void SM_zero_allocators(int kind);
KV_API void SM_zero_area_allocators(int area);

/* ---- usage histograms, top allocators and reports --------------------------------------------- */

/* The most sites a site table of one area holds; SM_ask_top_allocators_in_area writes up to
   this many entries whatever n is, so its three arrays must have room for this many. */
#define SM_MAX_TOP_SITES 200

/* Histogram of block sizes: counts[i] is the number of blocks whose size lies from bounds[i]
   up to (not including) bounds[i+1] (the last bucket is open); bounds ascend. The size of a
   block in use is its length (SM_length), of a free block its payload. kind: 1 the
   non-transient areas, 2 the transient area, 4 all; which: 1 blocks in use, 2 free blocks, 3
   both. largest receives the largest size, 0 without blocks, -1 after a bad kind (909) or
   which (912), or an invalid area (920). */
KV_API void SM_ask_current_usage(int n, const int *bounds, long *counts, long *largest, int kind, int which);
KV_API void SM_ask_area_current_usage(int area, int n, const int *bounds, long *counts, long *largest,
                                      int which);
/* Top allocating call sites of a tracked area, largest bytes first: the first n entries are
   cleared, then every site of the area's table is written, up to SM_MAX_TOP_SITES entries
   WHATEVER n IS, so sites, counts and bytes must each have room for SM_MAX_TOP_SITES entries.
   Each site text is a persistent block that the caller frees with SM_free. */
KV_API void SM_ask_top_allocators_in_area(int n, char **sites, int *counts, int *bytes, int area);
/* The n largest sites over all tracked areas of a kind (4 all, 2 transient, 1 the others);
   arrays of n entries; each site text is a persistent block that the caller frees with SM_free. */
KV_API void SM_ask_top_allocators(int n, char **sites, int *counts, int *bytes, int kind);
/* Reports. The custom ones write every line through print(stream, ...); SM_print_statistics
   writes to standard output; the others to standard output and to the system log. */
KV_API void SM_custom_print_statistics(FILE *stream, SM_print_fn_t print);
KV_API void SM_print_statistics(void);
KV_API void SM_custom_print_area_statistics(FILE *stream, SM_print_fn_t print, int area);
KV_API void SM_print_terse_statistics(void);
KV_API void SM_print_top_allocators(int kind);
KV_API void SM_print_top_allocators_in_area(int area);
KV_API void SM_print_top_transient_users(int n);

/* ---- zeroing, resizing and strings ----------------------------------------------------------- */
KV_API void *SM_calloc(int count, int size);
KV_API void *SM_calloc_persistent(int count, int size);
KV_API void *SM_calloc_in_area(int area, int count, int size);
KV_API void *SM_crealloc(void *p, int count, int size);
KV_API void *SM_crealloc_persistent(void *p, int count, int size);
KV_API void *SM_crealloc_in_area(int area, void *p, int count, int size);
KV_API char *SM_string_copy(const char *text);
KV_API char *SM_string_copy_persistent(const char *text);
KV_API char *SM_string_copy_in_area(int area, const char *text);
KV_API char *SM_string_ncopy(const char *text, int n);
KV_API char *SM_string_ncopy_persistent(const char *text, int n);
KV_API char *SM_string_append(char *s, const char *t);
KV_API char *SM_string_nappend(char *s, const char *t, int n);

/* ---- undo entry points ----------------------------------------------------------------------- */
KV_API int SM_set_area_backable(int area);
KV_API KV_NORETURN void SM_set_markpoint(void);

KV_END_DECLS

#endif
