/*
 * Object manager: copying objects.
 *
 * A copy starts as the bytes of its source and is then repaired: shared strings gain a
 * reference and private ones are duplicated, owned arrays are copied at their exact length (the
 * capacity mode bits of the source array are not carried over), references to objects of files
 * that are not loaded get stub references of their own, two-way references register their
 * back-pointers for the copy, and a methodic copy is told through its post_copy method.
 *
 *  - OM_copy_object: a shallow copy in object memory. It shares its source's subobjects and
 *    plain references; a tagged copy has no tag.
 *  - OM_deep_copy_object: subobjects are copied too and owned by the copy; the copy is
 *    initialised in the file of the destination object (its root object, may be none).
 *  - OM_sm_copy_object, OM_sm_persistent_copy_object: a shallow copy in storage-manager memory
 *    (transient or persistent), flagged OM_sm_copy_flag: not counted among the world's objects,
 *    keeping its source's tag value, and refused by every write and every object free. Such a
 *    copy is a read-only snapshot: it registers no back-pointers and takes no stub references
 *    (its slots keep the stubs as read). Its arrays are storage-manager blocks of their own, but its
 *    strings stay in object memory (a shared string gains a reference, a private one is
 *    duplicated there): freeing the copy with SM_free leaves them.
 *  - OM_copy_objects: copies every member of a set (deep) as one step: either every copy is made,
 *    re-linked and told, or on any error everything is undone to the state before the call and
 *    the error raised again. References between members and their subobjects lead to the copies
 *    afterwards; references to other objects keep leading to the source objects.
 *
 * Deleting a copy deletes only the subobjects it owns: a shallow copy's shared subobjects live on
 * with their owner.
 */
#ifndef TORVO_OM_COPY_H
#define TORVO_OM_COPY_H

#include <torvo/kv_api.h>

KV_BEGIN_DECLS

struct OM_root_object_s;

/* What the passes of OM_copy_objects share: the root map (old root object -> root object that
   receives the copies, or null), the object map (object -> its copy), the tag map (tag -> its
   copy's tag) and the qn_tag map (an int map from old to new qn_tag values, or null). */
typedef struct OM_copy_context_s {
    void *root_map;
    void *object_map;
    void *tag_map;
    void *qn_tag_map;
} OM_copy_context_t;

KV_API void *OM_copy_object(void *object);
KV_API void *OM_deep_copy_object(void *object, const void *destination_object);
KV_API void *OM_sm_copy_object(void *object);
KV_API void *OM_sm_persistent_copy_object(void *object);
/* Copies the members of object_set. Each of object_map and tag_map may point at a map (used and
   extended), point at null (a new map is made and handed back through it), or be null (the
   correspondences serve the call only; no map object is made for them). An empty set makes no
   map. */
KV_API void OM_copy_objects(void *object_set, void *root_map, void **object_map, void **tag_map,
                            void *qn_tag_map);

KV_END_DECLS

#endif
