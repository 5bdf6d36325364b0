/*
 * Unloading files: takes the objects of loaded files out of memory, leaving what other files
 * refer to on inter-file stubs.
 */
#ifndef TORVO_OM_UNLOAD_H
#define TORVO_OM_UNLOAD_H

#include <torvo/om.h>

KV_BEGIN_DECLS

struct OM_root_object_s;

/* Disconnects and deletes everything that belongs to the n root objects (found by a walk from
   each root, plus a sweep for objects of the file no longer reachable from it), cleans the
   back-pointers and the tag slots between them, keeps the inter-file stubs of those files that
   others still reference, and finally hands each root to OM_unload_root_object. */
KV_API void OM_unload_files(int n, struct OM_root_object_s **roots);

KV_END_DECLS

#endif
