/*
 * Registry settings: integers, reals and texts stored and asked by key path and value name,
 * values and key trees deleted, a key's contents listed and a key tree exported in the
 * REGEDIT4 form. The settings live in the per-user registry store (KVII_REGISTRY_FILE, else
 * $HOME/.kvii/registry.reg), read afresh by every operation; a change rewrites the store.
 *
 * A key path is a root key name (HKEY_CURRENT_USER, HKEY_CURRENT_CONFIG, HKEY_CLASSES_ROOT,
 * HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA, exact), a backslash and the subkey
 * path; the first "@@@" standing between two backslashes is replaced by the version text.
 * Subkey and value names compare without regard to case.
 *
 * Every operation returns 0 or a status of the range below. At checking level 1 or more a
 * null key, value name or value pointer is an internal error; at level 0 an empty or null key
 * gives REG_ERR_KEY, an empty or null value name REG_ERR_VALUE and a null result pointer
 * REG_ERR_RETURN_POINTER.
 */
#ifndef TORVO_REG_H
#define TORVO_REG_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

enum {
    REG_ERR_BASE = 1555000,
    REG_ERR_NO_DIRECTORY = 1555000,   /* no place for the store */
    REG_ERR_CANNOT_READ = 1555001,    /* the store cannot be read */
    REG_ERR_CORRUPT = 1555002,        /* the store is not a REGEDIT4 file */
    REG_ERR_KEY = 1555003,
    REG_ERR_VALUE = 1555004,
    REG_ERR_RETURN_POINTER = 1555005,
    REG_ERR_TYPE = 1555006,
    REG_ERR_NOT_IN_REGISTRY = 1555007,
    REG_ERR_NO_VALUE = 1555008,
    REG_ERR_BAD_HANDLE = 1555009,     /* no such root key */
    REG_ERR_PERMISSION = 1555010,
    REG_ERR_GENERAL = 1555011
};

/* Kinds of the values of a key. */
enum { REG_KIND_NUMBER = 0, REG_KIND_REAL = 1, REG_KIND_TEXT = 2 };

/* What REG_query_immediate_key_info lists of a key; every part is a persistent block. Subkey
   paths are the key path, a backslash, the subkey name and a backslash; subkeys come in
   case-blind name order, values in the order they were made. */
typedef struct REG_key_info_s {
    int n_subkeys;
    char **subkeys;
    int n_values;
    char **value_names;
    int *value_kinds; /* REG_KIND_ */
} REG_key_info;

/* Receives each line of an export: the text and whether it is a key line. */
typedef void (*REG_printer_fn_t)(const char *line, unsigned char is_key_line, void *data);

KV_API void REG_init_module(void);

KV_API int REG_store_int(const char *key, const char *value_name, int value);
KV_API int REG_store_double(const char *key, const char *value_name, double value);
KV_API int REG_store_string(const char *key, const char *value_name, const char *value);

/* On any failure the default (for a string a new persistent copy of it, or null) and the
   failure status. A string asked is a new persistent copy each time. */
KV_API int REG_ask_int(const char *key, const char *value_name, int *value, int default_value);
KV_API int REG_ask_double(const char *key, const char *value_name, double *value, double default_value);
KV_API int REG_ask_string(const char *key, const char *value_name, char **value, const char *default_value);

/* Deletes the value; a null value name deletes the key with all its subkeys (a root key
   cannot be deleted: REG_ERR_PERMISSION). */
KV_API int REG_delete_value(const char *key, const char *value_name);

KV_API int REG_query_immediate_key_info(const char *key, REG_key_info *info);
KV_API void REG_init_info(REG_key_info *info);
KV_API void REG_free_info(REG_key_info *info);

/* Exports the base key's tree: "REGEDIT4\n", then per key its line "[path]" and its value
   lines, then its subkeys. The flag is not used; a null printer writes to the system log,
   leaving out keys whose path holds "Toolbars" and everything below them. */
KV_API void REG_output_registry(int flag, REG_printer_fn_t printer, void *data);
KV_API void REG_write_syslog(void);

/* Persistent copies of "[base key]" and of the base key path. */
KV_API void REG_ask_current_base_string(char **bracketed, char **key);
KV_API const char *REG__ask_version_string(void);
KV_API int REG__ask_version_int(void);

KV_API void REG_suspend(void);
KV_API void REG_flush(void);
KV_API void REG_flush_key(void);
KV_API unsigned char REG_is_suspended(void);
KV_API void REG_add_key_entry(void);
KV_API void REG_free_key_tab(void);

KV_END_DECLS

#endif
