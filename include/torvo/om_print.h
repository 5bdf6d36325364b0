/*
 * Object manager: diagnostic printers of objects, classes, structures and statistics.
 *
 * Every printer writes through a printf-like print function on a stream, so that one body serves
 * the standard output (fprintf on stdout), the system log and any client sink. The object printer
 * is safe on damaged objects: it validates every pointer it follows and prints what is wrong
 * instead of failing. Its flags choose what is shown:
 *   OM_PRINT_BRIEF         values that are zero, null, false or empty are left out
 *   OM_PRINT_ADDRESSES     variable dimensions are not entered, only their array's address shown;
 *                          strings show their address beside the text
 *   OM_PRINT_BAD_ONLY      only values found bad are shown (qn_tag values and texts still are)
 *   OM_PRINT_LIMIT_ARRAYS  at most 10 elements of each array level, then "..."
 *   OM_PRINT_CONTINUE_BAD  with LIMIT_ARRAYS: the rest of the level is walked in bad-only mode
 */
#ifndef TORVO_OM_PRINT_H
#define TORVO_OM_PRINT_H

#include <stdio.h>
#include <torvo/kv_api.h>
#include <torvo/tag.h>

KV_BEGIN_DECLS

/* A printf-like function writing on the given stream. */
typedef int (*OM_print_function)(FILE *stream, const char *format, ...);

enum {
    OM_PRINT_BRIEF = 0x1,
    OM_PRINT_ADDRESSES = 0x2,
    OM_PRINT_BAD_ONLY = 0x4,
    OM_PRINT_LIMIT_ARRAYS = 0x8,
    OM_PRINT_CONTINUE_BAD = 0x10
};

/* Objects: brief (flags 1) or in full (flags 0) on standard output. */
KV_API void OM_print_object(const void *object);
KV_API void OM_print_object_in_full(const void *object);
/* The object of a tag, briefly; a null or unallocated tag is reported first. */
KV_API void OM_print_tagged_object(TAG_t tag);
/* The same on the caller's stream through the caller's print function. */
KV_API void OM_custom_print_object(FILE *stream, OM_print_function print, const void *object);
KV_API void OM_custom_print_object_in_full(FILE *stream, OM_print_function print, const void *object);
/* On the system log, which is flushed afterwards. */
KV_API void OM_error_print_object(const void *object);
KV_API void OM_error_print_object_in_full(const void *object);
/* A suspect object on the system log: brief, 10 elements an array level, then bad values only. */
KV_API void OM__error_print_bad_object(const void *object);
/* Brief with addresses, on standard output. */
KV_API void OM__debug_print_object(const void *object);
/* The one body of the object printers (flags are the OM_PRINT_ bits). */
KV_API void OM__print_object_with_flags(FILE *stream, OM_print_function print, const void *object,
                                        int flags);

/* A class: its links, sizes, properties, own attributes, layout and reference slots. */
KV_API void OM_print_class(int class_id);
KV_API void OM_custom_print_class(FILE *stream, OM_print_function print, int class_id);
/* The class's own pointer and tag attributes with their actions; nothing when it has none. */
KV_API void OM_custom_print_class_refs(FILE *stream, OM_print_function print, int class_id);

/* Every object reachable from the object, briefly, on standard output. */
KV_API void OM_print_structure(const void *object);
/* Every object reachable from the object that belongs to the same root object. */
KV_API void OM_print_file_structure(const void *object);
KV_API void OM_custom_print_file_structure(FILE *stream, OM_print_function print, const void *object);

/* The object manager's memory statistics, per class and of the free blocks. */
KV_API void OM_print_statistics(void);
KV_API void OM_custom_print_statistics(FILE *stream, OM_print_function print);

KV_END_DECLS

#endif
