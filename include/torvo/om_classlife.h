/*
 * Object manager: the rest of a class's life after its definition.
 *
 * A class can be renamed, deleted (with its attributes, its class links and its array class)
 * or lose one attribute; an existing object can be moved to another class of the same size.
 * Every change is logged for the object manager's undo marks, so an undo mark placed before
 * takes it back. Class ids are never reused: a deleted class's id stays invalid and the next
 * class gets a new one.
 */
#ifndef TORVO_OM_CLASSLIFE_H
#define TORVO_OM_CLASSLIFE_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

/* Deletes the class record and everything that belongs to it. A class with subclasses, with
   instances or outside a schema is refused before anything changes. */
KV_API void OM_delete_class(int class_id);
/* Deletes the attribute record of the attribute id in the class (the class is uninitialised, so
   it is laid out anew on its next use). */
KV_API void OM_delete_attribute(int class_id, int attribute_id);
/* Gives the class a new name (at most OM_NAME_MAX characters, not the name of a class). */
KV_API void OM_rename_class(int class_id, const char *new_name);
/* Makes the object an instance of another class of the same size, neither with a variable
   attribute; the object's bytes are not touched. Classes of equal size whose reference slots
   differ are the caller's risk: the object's words are read by the new class's layout from then
   on (deletion, traversal and saving follow the new class's pointer slots). */
KV_API void OM_change_class_of_object(void *object, int new_class_id);

KV_END_DECLS

#endif
