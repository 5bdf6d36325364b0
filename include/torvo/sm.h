/*
 * Storage manager: transient, persistent and created areas, marks, and string helpers.
 * Memory that the libraries hand to a caller comes from here and is freed with SM_free.
 */
#ifndef TORVO_SM_H
#define TORVO_SM_H

#include <stddef.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

typedef void (*SM_error_handler_fn_t)(int error_number, void *block, long extra);

KV_API void SM_init_module(void);
KV_API void SM_exit_module(void);
KV_API kv_logical SM_init(SM_error_handler_fn_t handler);
KV_API kv_logical SM_exit(void);

KV_API void *SM_alloc(int size);
KV_API void *SM_realloc(void *p, int size);
KV_API int SM_set_mark(void);
KV_API void SM_free_to_mark(int mark);
KV_API void SM_free_all_transient(void);

KV_API void *SM_alloc_persistent(int size);
KV_API void *SM_realloc_persistent(void *p, int size);
KV_API int SM_create_area(const char *name, int chunk_size);
KV_API void *SM_alloc_in_area(int area, int size);
KV_API void *SM_realloc_in_area(int area, void *p, int size);
KV_API int SM_free_area(int area);
KV_API void SM_free_all_in_area(int area);

KV_API void SM_free(void *p);
KV_API void SM_free_in_area(int area, void *p);
KV_API int SM_length(const void *p);
KV_API int SM_ask_type(const void *p);
KV_API int SM_ask_area(const void *p);

KV_API void *SM_calloc(int count, int size);
KV_API void *SM_calloc_persistent(int count, int size);
KV_API char *SM_string_copy(const char *text);
KV_API char *SM_string_copy_persistent(const char *text);
KV_API char *SM_string_ncopy(const char *text, int n);
KV_API char *SM_string_ncopy_persistent(const char *text, int n);

KV_END_DECLS

#endif
