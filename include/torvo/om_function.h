/*
 * Named function registry of the object manager.
 *
 * Every function that the object manager keeps in an object (the compare and hash functions of
 * sets, the values of function attributes) is kept with a registered name, since a code address
 * means nothing in another session. A client declares each function once under its name; an
 * object read from a file carries only the name, and the function is found again by name.
 *
 * Names are case-sensitive, at most OM_FUNCTION_NAME_MAX characters, and the registry's copy
 * of a name is its unique address for the whole session. A name may be known before its code
 * (a forward reference): its function is then OM_forward_function_reference until the
 * declaration arrives. Entries are never removed, and nothing here is recorded for undo.
 */
#ifndef TORVO_OM_FUNCTION_H
#define TORVO_OM_FUNCTION_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

enum { OM_FUNCTION_NAME_MAX = 31 };

/* Any function: stored and returned as it is, never called by the registry. */
typedef void (*OM_fn_t)(void);

/* The value of a function attribute: the registered name and the function, null while not
   yet resolved. */
typedef struct OM_function_s {
    const char *name;
    OM_fn_t function;
} OM_function_t;

/* The sentinel that marks a forward reference; calling it is an internal error. */
KV_API extern OM_fn_t OM_forward_function_reference;

/* Declares function under name (580081 for a new name that is too long, 580075 when the name
   is declared with another function); returns the registry's name. */
KV_API const char *OM_declare_function(const char *name, OM_fn_t function);
/* The registry's name, made a forward reference when it is new (580081 when too long). */
KV_API const char *OM_lookup_unique_function_name(const char *name);
/* The declared function, or null for an unknown or only forward-referenced name. */
KV_API OM_fn_t OM_lookup_function(const char *name);
/* The registry's name and function; 580124 for an unknown or only forward-referenced name. */
KV_API OM_function_t OM_lookup_function_t(const char *name);

KV_END_DECLS

#endif
