/*
 * Object manager: verification of the world, class assertions and leak tracking.
 *
 * OM_verify_world reports objects that nothing in the world reaches any more and per-class
 * object counts that disagree with the world's cached ones. The class assertions stop with error
 * 580014 when an object or a tag is not of the class the caller expects, at the caller's source
 * position. Leak tracking records every live object of a tracked class with the call stack of
 * its creation (at a checking level above 0, where creators report to it).
 */
#ifndef TORVO_OM_VERIFY_H
#define TORVO_OM_VERIFY_H

#include <stdio.h>
#include <torvo/kv_api.h>
#include <torvo/tag.h>

KV_BEGIN_DECLS

KV_API void OM_verify_world(void);

/* The object's class id must be exactly the class id (no subclass passes). */
KV_API void OM_check_object_class(const void *object, int class_id);
/* Reports that the object is not of the class; never returns. */
KV_API KV_NORETURN void OM_class_error(const char *file, int line, const void *object, int class_id);
/* Null, or an object of the class or a subclass; answers the object. */
KV_API void *OM_check_ptr_class(const char *file, int line, const void *object, int class_id);
/* A tag whose object, or the object its stub stands for, is of the class or a subclass; a tag
   that resolves to nothing passes. Answers the tag. */
KV_API TAG_t OM_check_tag_class(const char *file, int line, TAG_t tag, int class_id);

/* Leak tracking of a class; both do nothing when already in that state. */
KV_API void OM_track_class(int class_id);
KV_API void OM_untrack_class(int class_id);
/* Records (delta above 0) or forgets an object of a tracked class. */
KV_API void OM__object_count_changed(void *object, int class_id, int delta);
/* Lists the live objects of a tracked class with their creation call stacks. */
typedef int (*OM_live_print_fn_t)(FILE *stream, const char *format, ...);
KV_API void OM_print_live_objects(FILE *stream, OM_live_print_fn_t print, int class_id);

KV_END_DECLS

#endif
