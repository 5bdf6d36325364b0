/*
 * Pieces shared by the object manager's built-in schemas ("OM_maps", "OM_BASIC"): their state
 * is saved in the undo journal before it changes, and the classes they build on are found by
 * name, a missing one being an internal error that names the schema.
 */
#ifndef KV_OBJECTS_CORE_OM_BUILTIN_INTERNAL_H
#define KV_OBJECTS_CORE_OM_BUILTIN_INTERNAL_H

#include <torvo/om_class.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"

namespace om_builtin {

template <class T>
void save(T &v)
{
    UNDO_save_bytes(&v, int(sizeof v));
}

inline int class_named(const char *schema, const char *name)
{
    const int id = OM_lookup_class(name);
    if (id < 0)
        KV_INTERNAL("%s: class %s is missing", schema, name);
    return id;
}

} // namespace om_builtin

#endif
