/*
 * Basic storage manager: large blocks of memory straight from the operating system, grouped
 * into named pools, with statistics per pool and in total. The storage manager (sm.h) builds
 * its areas on one pool each; the object manager takes 1 MB multiples from pools of its own.
 *
 * Every operation reports failure by a status number (BSM_STATUS_...) and never raises.
 */
#ifndef TORVO_BSM_H
#define TORVO_BSM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

enum {
    BSM_STATUS_OK = 0,
    BSM_STATUS_NO_MEMORY = 101,   /* system refused, pseudo-VM limit, or undo layer refused */
    BSM_STATUS_RELEASE = 102,     /* the system refused to release a block */
    BSM_STATUS_BAD_ADDRESS = 103, /* BSM_free of an address that starts no block */
    BSM_STATUS_BAD_POOL = 104,    /* id out of range, pool not in use, or pool refused */
    BSM_STATUS_NO_UNDO = 106      /* undo of pools not available */
};

/* Granularity of BSM_pool_alloc_block: 1 MB. */
#define BSM_BLOCK_SIZE 0x100000u

/* One entry of the block table, one per operating-system block. On a 64-bit machine every
   address and size is a full word; the entry is 64 bytes. */
typedef struct BSM_block_s {
    char *start;     /* first byte of the block */
    char *end;       /* start + size */
    void *undo_mask; /* undo layer's record of a block of a backable pool, else null */
    void *user_ptr;  /* free for the owner of the block; null at allocation */
    size_t size;     /* bytes */
    int pool_id;
    int spare_int;
    void *spare[2]; /* neither set nor read here; travel with the entry to the undo hooks */
} BSM_block_t;

/* Global statistics, as BSM_ask_statistics copies them (values above 2^32-1 are shown as
   0xFFFFFFFF). */
typedef struct BSM_statistics_s {
    uint32_t n_allocs;
    uint32_t n_frees;
    uint32_t bytes_in_use;
    uint32_t overhead;
    uint32_t max_bytes_in_use;
    uint32_t watermark;
} BSM_statistics_t;

/* Statistics of one pool, as BSM_ask_pool_statistics copies them. */
typedef struct BSM_pool_statistics_s {
    uint32_t n_allocs;
    uint32_t n_frees;
    uint32_t n_bytes;
    uint32_t max_n_bytes;
    uint32_t n_blocks;
    uint32_t max_n_blocks;
    uint32_t overhead;
} BSM_pool_statistics_t;

/* Iteration over the blocks of one pool. */
typedef struct BSM_pool_iterator_s {
    int pool_id;
    int index;
    char *start;
    size_t size;
} BSM_pool_iterator_t;

typedef void (*BSM_monitor_fn_t)(int pool_id);
typedef kv_logical (*BSM_undo_register_fn_t)(BSM_block_t *entry, int new_block);
typedef void (*BSM_undo_unregister_fn_t)(BSM_block_t *entry);
typedef void (*BSM_undo_exit_fn_t)(void);
typedef void (*BSM_block_fn_t)(BSM_block_t *entry, void *data);
typedef int (*BSM_print_fn_t)(FILE *stream, const char *format, ...);

/* ---- module ---------------------------------------------------------------------------------- */
KV_API void BSM_init_module(void);
KV_API void BSM_exit_module(void);

/* ---- operating-system layer ------------------------------------------------------------------ */
KV_API void *BSM_os_alloc(size_t size, int *status);
KV_API int BSM_os_free(void *address, size_t size);

/* ---- blocks ---------------------------------------------------------------------------------- */
KV_API void *BSM_pool_alloc(int pool_id, size_t size, int *status);
KV_API void *BSM_pool_alloc_block(int pool_id, size_t size, size_t *actual_size, int *status);
KV_API void *BSM_alloc(size_t size, int *status);
KV_API void *BSM_alloc_block(size_t size, size_t *actual_size, int *status);
KV_API int BSM_free(void *address);
KV_API size_t BSM_ask_block_size(void);
KV_API int BSM_pool_locate(const void *address, int *block_index);
KV_API kv_logical BSM_valid_address(const void *address);
KV_API BSM_block_t *BSM__pool_locate_block_p(const void *address);
KV_API void *BSM_ask_block_user_ptr(void *unused, int block_index);
KV_API void BSM_set_block_user_ptr(void *unused, int block_index, void *value);
KV_API int BSM__for_all_blocks(BSM_block_fn_t fn, void *data);

/* ---- pools ----------------------------------------------------------------------------------- */
KV_API int BSM_create_pool(const char *name);
KV_API int BSM_free_pool(int pool_id, kv_logical delete_pool);
KV_API void BSM_pool_free_rest(BSM_pool_iterator_t *iterator);
KV_API const char *BSM_ask_pool_name(int pool_id);
KV_API int BSM_next_pool(int pool_id);
KV_API int BSM_ask_pool_statistics(int pool_id, BSM_pool_statistics_t *out);
KV_API void BSM_ask_statistics(BSM_statistics_t *out);
KV_API uint32_t BSM_reset_watermark(void);

KV_API int BSM_pool_init_iterator(int pool_id, BSM_pool_iterator_t *iterator);
KV_API kv_logical BSM_pool_next_iterator(BSM_pool_iterator_t *iterator);

/* ---- monitor and undo ------------------------------------------------------------------------ */
KV_API BSM_monitor_fn_t BSM_register_monitor(BSM_monitor_fn_t fn);
KV_API void BSM__register_undo_functions(BSM_undo_register_fn_t reg, BSM_undo_unregister_fn_t unreg,
                                         BSM_undo_exit_fn_t exit_fn);
KV_API int BSM_set_pool_backable(int pool_id);
KV_API kv_logical BSM_is_pool_backable(int pool_id);
KV_API void BSM_undo_init(void);
KV_API KV_NORETURN void BSM_set_markpoint(void);

/* ---- printing -------------------------------------------------------------------------------- */
KV_API void BSM_custom_print_statistics(FILE *stream, BSM_print_fn_t print);
KV_API void BSM_print_statistics(void);

KV_END_DECLS

#endif
