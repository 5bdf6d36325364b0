/*
 * Configuration variables: named settings found in the master configuration file (locked
 * values), the process environment and the ordinary configuration file, in that order of
 * precedence, and the files' reader with its references and directives.
 */
#ifndef TORVO_ENV_H
#define TORVO_ENV_H

#include <torvo/cmsg.h>
#include <torvo/kv_api.h>

KV_BEGIN_DECLS

enum {
    ENV_ERR_NO_TRANSLATION = 1035000,
    ENV_ERR_BUFFER_TOO_SMALL = 1035001,
    ENV_ERR_IF_WITHOUT_ENDIF = 1035002,
    ENV_ERR_EXTRA_ENDIF = 1035003,
    ENV_ERR_RECURSIVE_INCLUDE = 1035004,
    ENV_ERR_INCLUDE_MISSING = 1035005,
    ENV_ERR_NOT_INITIALIZED = 1035006,
    ENV_ERR_SYSTEM_ERROR = 1035007,
    ENV_ERR_FILE_MISSING = 1035008,
    ENV_ERR_NULL_POINTER = 1035009,
    ENV_ERR_ROOT_DIR_UNSET = 1035010,
    ENV_ERR_NO_CLOSE_BRACE = 1035011,
    ENV_ERR_NO_CLOSE_QUOTE = 1035012
};

#define ENV_ERROR_BASE 1035000
#define ENV_MASTER_FILE_NAME "kvii_env.master"
#define ENV_FILE_NAME "kvii_env.dat"

/* Which location text ENV_output_location writes. */
enum { ENV_LOCATION_FILE = 0, ENV_LOCATION_MASTER = 1, ENV_LOCATION_BOTH = 2 };

/* Modes of ENV_print_filtered. */
enum {
    ENV_PRINT_UNLOCKED = 0,
    ENV_PRINT_LOCKED = 1,
    ENV_PRINT_ALL = 2,
    ENV_PRINT_SYSTEM = 3
};

/* A filter answers 1 for a name to print; a printer takes a printf format and its values. */
typedef kv_logical (*ENV_filter_fn_t)(const char *name);
typedef int (*ENV_print_fn_t)(const char *format, ...);

KV_API void ENV_init_module(void);
KV_API void ENV_kv_init(void);
KV_API int ENV_load_file(const char *path);

KV_API const char *ENV_translate_variable(const char *name);
KV_API void env_ftn_translate_variable_(const CMSG *name, const int *capacity, CMSG *value,
                                        int *status);
KV_API int ENV_set_variable(const char *name, const char *value);
KV_API char *ENV_expand_name(const char *text, int *status);

KV_API void ENV_output_location(int which);
KV_API void ENV_print_all(void);
KV_API void ENV_print_filtered(ENV_filter_fn_t filter, ENV_print_fn_t print, int mode);

KV_API char *ENV_translate_registry_variable(const char *root_key, const char *key_path,
                                             const char *value_name);

KV_API const char *ENV_ask_version_string(void);
KV_API void ENV_print_version(void);

KV_END_DECLS

#endif
