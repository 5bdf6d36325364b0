/*
 * Run-time hash tables (RT_HASH_): chained hash tables whose keys and data are values of a
 * few fixed kinds, copied into the table. Keys and data are passed by address (a string key
 * as the string itself) and copied in and out. A table is sized from the number of keys the
 * caller expects and the number of key comparisons a lookup may cost, and doubles itself when
 * lookups stay more expensive than twice that.
 */
#ifndef TORVO_RT_HASH_H
#define TORVO_RT_HASH_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Key types. */
enum {
    RT_HASH_KEY_STRING = 0,   /* NUL-terminated, at most 255 characters */
    RT_HASH_KEY_INT = 1,      /* 32-bit integer */
    RT_HASH_KEY_3FLOATS = 2,  /* three floats */
    RT_HASH_KEY_3DOUBLES = 3, /* three doubles */
    RT_HASH_KEY_POINTER = 4,  /* pointer (full width) */
    RT_HASH_KEY_TAG = 5,      /* unsigned 32-bit tag */
    RT_HASH_KEY_4TAGS = 6     /* four tags */
};

/* Data types. */
enum {
    RT_HASH_DATA_INT = 0,
    RT_HASH_DATA_UINT = 1,
    RT_HASH_DATA_3FLOATS = 2,
    RT_HASH_DATA_3DOUBLES = 3,
    RT_HASH_DATA_POINTER = 4
};

/* Error numbers. */
enum {
    RT_HASH_ERROR_BASE = 1470000,
    RT_HASH_CANT_CREATE = 1470001,
    RT_HASH_CANT_DELETE = 1470002,
    RT_HASH_EXISTING_KEY = 1470003,
    RT_HASH_MISSING_KEY = 1470004,
    RT_HASH_CORRUPT_TABLE = 1470005,
    RT_HASH_VALID_TABLE = 1470006,
    RT_HASH_KEY_TOO_LONG = 1470007,
    RT_HASH_NO_COMPARATOR = 1470008,
    RT_HASH_NOT_INITIALIZED = 1470009,
    RT_HASH_NOT_3DVEC = 1470010
};

/* The longest string key, without its NUL. */
#define RT_HASH_MAX_STRING_KEY 255

typedef struct RT_HASH_table_s *RT_HASH_table_p_t;

/* Returns 0 when the keys are equal, else negative or positive for their order. */
typedef int (*RT_HASH_compare_fn_t)(const void *key_a, const void *key_b);
/* Called with copies of a key and its data as the entry leaves the table. */
typedef void (*RT_HASH_delete_fn_t)(RT_HASH_table_p_t table, const void *key, const void *data,
                                    void *user_data);
/* Called for each entry of a walk with copies of its key and data; the walk goes on while it
   returns 1. */
typedef int (*RT_HASH_iterate_fn_t)(RT_HASH_table_p_t table, const void *key, const void *data,
                                    void *user_data);

KV_API void RT_HASH_init_module(void);

KV_API RT_HASH_table_p_t RT_HASH_create_table(int key_type, int data_type,
                                              RT_HASH_compare_fn_t comparator,
                                              RT_HASH_delete_fn_t delete_callback,
                                              void *callback_user_data, int expected_keys,
                                              int desired_comparisons);
KV_API void RT_HASH_delete_table(RT_HASH_table_p_t table);

KV_API void RT_HASH_add_key(RT_HASH_table_p_t table, const void *key, const void *data);
KV_API void RT_HASH_add_key_quietly(RT_HASH_table_p_t table, const void *key, const void *data);
KV_API void RT_HASH_change_data(RT_HASH_table_p_t table, const void *key, const void *data);
KV_API void RT_HASH_delete_key(RT_HASH_table_p_t table, const void *key);
KV_API void RT_HASH_delete_key_quietly(RT_HASH_table_p_t table, const void *key);
KV_API kv_logical RT_HASH_is_key_present(RT_HASH_table_p_t table, const void *key);
KV_API kv_logical RT_HASH_find_key(RT_HASH_table_p_t table, const void *key, void *data_out);

KV_API void RT_HASH_iterate_table(RT_HASH_table_p_t table, RT_HASH_iterate_fn_t function,
                                  void *user_data);
KV_API void RT_HASH_iterate_sorted_table(RT_HASH_table_p_t table, RT_HASH_iterate_fn_t function,
                                         void *user_data);
KV_API void RT_HASH_rewind_table(RT_HASH_table_p_t table);
KV_API void RT_HASH_get_next(RT_HASH_table_p_t table, void *key_out, void *data_out, int *done);

KV_API int RT_HASH_ask_key_type(RT_HASH_table_p_t table);
KV_API int RT_HASH_ask_data_type(RT_HASH_table_p_t table);
KV_API int RT_HASH_ask_number_of_keys(RT_HASH_table_p_t table);

/* The keys (three doubles each) within radius of centre: *points_out receives an array of
   3 * *count_out doubles that the caller frees with SM_free, or NULL when none. */
KV_API void RT_HASH_ask_3d_ball(RT_HASH_table_p_t table, double radius, const double centre[3],
                                int *count_out, double **points_out);

/* where: 0 standard output, 1 the system log. Both return 1470006. */
KV_API int RT_HASH_print_statistics(RT_HASH_table_p_t table, int where, int detail);
KV_API int RT_HASH_print_all_statistics(int where, int detail);

KV_END_DECLS

#endif
