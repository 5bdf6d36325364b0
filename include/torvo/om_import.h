/*
 * Whole-file operations for client programs: merging the objects of one loaded file into
 * another root object, and replacing the NaNs and denormalised values of a file's double
 * attributes by zero.
 */
#ifndef TORVO_OM_IMPORT_H
#define TORVO_OM_IMPORT_H

#include <torvo/om.h>

KV_BEGIN_DECLS

struct OM_root_object_s;

/* Merges the file of root object imported into the file of root object importing: the importing
   root takes the higher of the two versions (and so does its latest real save audit entry),
   every object of the imported file gets the importing root (versioned objects its version),
   every tag of the imported file moves to the importing file with a new sub-file id from the
   importing root's object id counter, and the save histories of referenced files move along.
   The imported root stays as an object of the importing file, for
   OM_delete_imported_root_object. All of it is logged for undo; an error leaves nothing
   changed. */
KV_API void OM_import_file(struct OM_root_object_s *importing, struct OM_root_object_s *imported);

/* Sets every NaN and denormalised element of the double attributes of the objects of the root's
   file (arrays behind their attributes included) to 0.0, logged for undo, writing one line per
   value to the system log. */
KV_API void OM_fixup_reals_in_file(struct OM_root_object_s *root);

KV_END_DECLS

#endif
