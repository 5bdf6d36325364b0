/*
 * Shared image loader: finds shared libraries by a short name along a fixed search order,
 * loads them with dlopen, keeps one reference-counted record per loaded image and finds
 * symbols in them.
 *
 * Two interfaces: the LDR_ functions raise errors (1020001 not found or not loadable, 1020122
 * no memory, 1021260 wrong version, the internal error for a missing symbol); the older ldr_
 * functions return status numbers (1 error while loading, 2 symbol missing, 4 not found) and
 * keep an error text for ldr_perror.
 *
 * Search order for a name: an absolute name as it stands; the executable's directory; each
 * directory of the path variable (KVII_LIB_PATH for images, KVII_SHARE for modules and for
 * ldr_load), split at ':' with empty entries skipped; then, for images, KVII_BASE_DIR with a
 * sub-directory. Images get the suffix ".so".
 */
#ifndef TORVO_LDR_H
#define TORVO_LDR_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

enum {
    LDR_ERR_NOT_FOUND = 1020001,
    LDR_ERR_NO_MEMORY = 1020122,
    LDR_ERR_OLD_VERSION = 1021260
};

/* Statuses of the ldr_ interface. */
enum { LDR_STATUS_LOAD_ERROR = 1, LDR_STATUS_NO_SYMBOL = 2, LDR_STATUS_NOT_FOUND = 4 };

/* One loaded image; the records form a list, newest first. */
typedef struct LDR_image_s {
    struct LDR_image_s *next;     /* older */
    struct LDR_image_s *previous; /* newer */
    void *handle;                 /* dlopen's handle */
    int reference_count;
    int kind; /* 0 image, otherwise module */
    char *name; /* as given; stored with the record */
} LDR_image_t;

typedef int (*LDR_module_fn_t)(int *version);
typedef void (*LDR_init_vtbl_fn_t)(int argument, int *result);
typedef int (*LMLDR_ask_env_fn_t)(void);
typedef void (*LMLDR_set_env_fn_t)(int value);
typedef int (*LDR_perror_fn_t)(const char *text);

KV_API LDR_image_t *LDR_load_image(const char *name, int kind);
KV_API void LDR_unload_image(LDR_image_t *image, int force);
KV_API void *LDR_find_symbol(LDR_image_t *image, const char *symbol);
KV_API int LDR_load_module(const char *name, const char *symbol, int expected_version);
KV_API LMLDR_ask_env_fn_t LMLDR__register_ask_env_fp(LMLDR_ask_env_fn_t function);
KV_API LMLDR_set_env_fn_t LMLDR__register_set_env_fp(LMLDR_set_env_fn_t function);

KV_API char ldr_enable(char on);
KV_API char ldr_is_enabled(void);
KV_API void *ldr_load(const char *name, const char *symbol, int *status);
KV_API int ldr_perror(LDR_perror_fn_t function);
KV_API void ldr_unload(const char *name);
KV_API void ldr_unload_module(const char *name);
KV_API int ldr_load_module(const char *name, int argument);

/* The delayed-import notification of the original platform's linker support. An ELF linker
   never calls it; it stays exported for code written against it. Notification 1 (before a
   delayed library is loaded) answers the handle of the module of that name, else null. */
typedef struct LDR_delay_load_info_s {
    unsigned size;
    const void *descriptor;
    void **import_address;
    const char *library_name;
    struct {
        int by_name;
        const char *procedure_name;
    } procedure;
    void *module_handle;
    void *procedure_address;
    unsigned last_error;
} LDR_delay_load_info_t;

typedef void *(*LDR_delay_load_hook_t)(unsigned notification, LDR_delay_load_info_t *info);
KV_API extern LDR_delay_load_hook_t __pfnDliNotifyHook;

KV_END_DECLS

#endif
