/*
 * Callbacks and reason tables (CALLBACK_, KV_REASON_): named callback reasons with small
 * numbers, lists of registered functions called with a reason and the event's data, and
 * reason tables that map a module's fixed reason codes (table * 1000 + row) to callback
 * reason numbers registered at run time.
 */
#ifndef TORVO_CALLBACK_H
#define TORVO_CALLBACK_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

enum {
    CALLBACK_ERROR_BASE = 750000,
    CALLBACK_NAME_TOO_LONG = 750000,
    CALLBACK_EMPTY_NAME = 750001,
    CALLBACK_NAME_IN_USE = 750002,
    CALLBACK_INVALID_NUMBER = 750003,
    CALLBACK_REASON_REMOVED = 750004,
    CALLBACK_NULL_FUNCTION = 750005,
    CALLBACK_INVALID_REGISTRATION = 750006,
    CALLBACK_CORRUPT_FUNCTION = 750007,
    CALLBACK_NOT_AVAILABLE = 750008
};

/* The longest reason name, without its NUL. */
#define CALLBACK_MAX_NAME 31

typedef int (*CALLBACK_function_t)(int reason, void *call_data, void *user_data);

/* One registration; the pointer is the handle of the registration. */
typedef struct CALLBACK_entry_s CALLBACK_entry;

/* One row of a reason table. */
typedef struct KV_REASON_entry_s {
    int number;       /* callback reason number, filled in at registration */
    const char *name; /* reason name */
} KV_REASON_entry;

KV_API void CALLBACK_init(void);
KV_API int CALLBACK_add_reason(const char *name);
KV_API void CALLBACK_remove_reason(int number);
KV_API int CALLBACK_ask_reason_number(const char *name);
/* out must hold CALLBACK_MAX_NAME + 1 bytes. */
KV_API char *CALLBACK_ask_reason_name(int number, char *out);
KV_API CALLBACK_entry *CALLBACK_add_function(int number, CALLBACK_function_t function,
                                             void *user_data);
KV_API void CALLBACK_remove_function(CALLBACK_entry *entry);
KV_API void CALLBACK_remove_function_udata(int number, CALLBACK_function_t function,
                                           void *user_data);
KV_API int CALLBACK_call_list(int number, void *call_data);

KV_API void KV_REASON_register_table(int table, KV_REASON_entry *rows, int count);
KV_API int KV_REASON_ask_reason_number(int code);

KV_END_DECLS

#endif
