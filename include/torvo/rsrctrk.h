/*
 * Resource tracking: pools of live resources (any addresses) with the call stack at which each
 * was registered. The storage manager tracks the blocks of an area with it, the text memory its
 * strings, the object manager its objects. A backable pool records its changes with the undo
 * journal, so that undoing an operation also undoes its registrations.
 */
#ifndef TORVO_RSRCTRK_H
#define TORVO_RSRCTRK_H

#include <stdio.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef struct RSRCTRK_pool_s RSRCTRK_pool;
typedef void (*RSRCTRK_resource_fn_t)(RSRCTRK_pool *pool, const void *address, void *user_data);

enum { RSRCTRK_MAX_DEPTH = 32, RSRCTRK_INITIAL_BUCKETS = 2048 };

KV_API RSRCTRK_pool *RSRCTRK_create_pool(const char *name, kv_logical backable, int depth);
KV_API void RSRCTRK_alloc_resource(RSRCTRK_pool *pool, const void *address);
KV_API void RSRCTRK_free_resource(RSRCTRK_pool *pool, const void *address);
KV_API kv_logical RSRCTRK_active_resource(RSRCTRK_pool *pool, const void *address);
KV_API void RSRCTRK_empty_pool(RSRCTRK_pool *pool);
KV_API void RSRCTRK_delete_pool(RSRCTRK_pool *pool);
KV_API void RSRCTRK_for_all_live_resources(RSRCTRK_pool *pool, RSRCTRK_resource_fn_t fn,
                                           void *user_data);
KV_API char *RSRCTRK_ask_creation_site(RSRCTRK_pool *pool, const void *address, char **text_out);
KV_API void RSRCTRK_print_live_resources(RSRCTRK_pool *pool, FILE *stream);

KV_END_DECLS

#endif
