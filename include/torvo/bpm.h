/*
 * Back-pointer manager: for a tagged object (the referencee, named by its tag) the objects that
 * refer to it and through which attribute, so that the referrers of an object are found without
 * scanning memory.
 *
 * Clients record every reference they make (add) and drop (remove). The records are objects of
 * the object manager's schema "BPM" (never saved in files), so going back over an undo mark
 * restores them together with the references themselves. A referencee's back-pointers are kept
 * newest first; the same referencer may be recorded several times. Each reference is also
 * counted between the root object groups of the two objects.
 *
 * Errors: 620001 removing or replacing a reference that is not recorded, 620002 checking before
 * start-up, 620003 and 620004 negative arguments of BPM_ask_backreferences.
 */
#ifndef TORVO_BPM_H
#define TORVO_BPM_H

#include <stdio.h>
#include <torvo/kv_api.h>
#include <torvo/tag.h>

KV_BEGIN_DECLS

struct OM_attribute_s;

enum {
    BPM_ERROR_BASE = 620000,
    BPM_ERR_NO_SUCH_REFERENCE = 620001,
    BPM_ERR_NOT_INITIALISED = 620002,
    BPM_ERR_NEGATIVE_OFFSET = 620003,
    BPM_ERR_NEGATIVE_MAXIMUM = 620004,
    BPM_ERR_UNKNOWN_REFERENCE_TYPE = 620005,
    BPM_ERR_GENERAL_REFERENCE_TYPE = 620006
};

/* Watch flags: activities, the role of the watched tag, and reports with a trace back. */
enum {
    BPM_WATCH_ADD = 0x01,
    BPM_WATCH_REMOVE = 0x02,
    BPM_WATCH_ASK = 0x04,
    BPM_WATCH_TRAVERSE = 0x08,
    BPM_WATCH_AS_REFERENCER = 0x10,
    BPM_WATCH_AS_REFERENCEE = 0x20,
    BPM_WATCH_TRACEBACK = 0x40
};

typedef struct BPM_statistics_s {
    int total_backpointers;    /* back-pointers stored */
    int longest_list;          /* most back-pointers of one referencee */
    int entry_count;           /* referencees with back-pointers */
    int table_size;            /* slots of the hash table */
    int longest_chain;         /* most entries in one slot */
    int number_of_growths;     /* times the table grew */
} BPM_statistics_t;

typedef void (*BPM_tag_fn_t)(TAG_t tag, void *data);
typedef void (*BPM_backpointer_fn_t)(void *referencer, struct OM_attribute_s *attribute, void *data);
typedef int (*BPM_print_fn_t)(FILE *stream, const char *format, ...);

/* Once, while the manager has no root object: schema "BPM", its root object, the table of 4096
   slots and the error texts. The object manager's start-up calls it last. */
KV_API void BPM_init_module(void);
/* Frees the watch list and forgets the root object (its objects stay). */
KV_API void BPM_exit_module(void);
KV_API kv_logical BPM_is_bpm_object(const void *object);
KV_API int BPM_ask_backpointer_class(void);

KV_API void BPM_add_reference(TAG_t referencer, TAG_t referencee);
KV_API void BPM_add_reference_p(void *referencer, TAG_t referencee, struct OM_attribute_s *attribute);
/* Removes the newest back-pointer from the referencer (with the attribute, when one is given). */
KV_API void BPM_remove_reference_p(void *referencer, TAG_t referencee, struct OM_attribute_s *attribute);
KV_API void BPM_remove_reference(TAG_t referencer, TAG_t referencee);
/* The newest back-pointer from the old referencer names the new one; the root object group
   count moves with it. */
KV_API void BPM_replace_referencer(TAG_t old_referencer, TAG_t new_referencer, TAG_t referencee);

KV_API int BPM_count_references_p(const void *referencer, TAG_t referencee);
KV_API int BPM_count_references(TAG_t referencer, TAG_t referencee);
KV_API kv_logical BPM_has_reference_p(const void *referencer, TAG_t referencee,
                                      const struct OM_attribute_s *attribute);
KV_API kv_logical BPM_has_reference(TAG_t referencer, TAG_t referencee);
KV_API int BPM_count_all_backreferences(TAG_t referencee);

/* Newest first: the tag of each referencer's top object. */
KV_API void BPM_traverse_backreferences(TAG_t referencee, BPM_tag_fn_t function, void *data);
/* Newest first: each referencer and its attribute. */
KV_API void BPM_traverse_backreferences_p(TAG_t referencee, BPM_backpointer_fn_t function, void *data);
/* Every back-pointer from the referencer, by a walk of the whole table: the referencee's tag. */
KV_API void BPM_traverse_forward_references(TAG_t referencer, BPM_tag_fn_t function, void *data);
/* The top objects' tags of the back-pointers at positions offset .. maximum - 1 (newest first)
   into tags[position - offset]; *count receives the number of back-pointers. The fourth and
   sixth arguments are not read. */
KV_API void BPM_ask_backreferences(TAG_t referencee, int maximum, int offset, int ignored, TAG_t *tags,
                                   int ignored_too, int *count);

KV_API kv_logical BPM_check_structures(kv_logical quiet, kv_logical check_tags);
KV_API void BPM_ask_statistics(BPM_statistics_t *statistics);
KV_API void BPM_custom_print_statistics(FILE *stream, BPM_print_fn_t print);

KV_API void BPM_watch_tag(TAG_t tag, int flags);
KV_API void BPM_unwatch_tag(TAG_t tag);
/* Arrays from SM_alloc in list order (newest first), 0 and two nulls when nothing is watched. */
KV_API void BPM_list_watched_tags(int *count, TAG_t **tags, int **flags);

KV_END_DECLS

#endif
