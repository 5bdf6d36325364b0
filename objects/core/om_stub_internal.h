/*
 * Object manager, library-internal: the file history record, and the small interface through
 * which stubs read a root object's save history.
 *
 * A root's saves are the entries of its sorted_entries array (the real save audit entries,
 * oldest first); stubs need of each only the save time, the magic cookie, the version and the
 * highest object id it covered, read here through the typed access of the entries' attributes.
 */
#ifndef OBJECTS_CORE_OM_STUB_INTERNAL_H
#define OBJECTS_CORE_OM_STUB_INTERNAL_H

#include <torvo/om_stub.h>

#include "objects/core/om_object_internal.h"

struct OM_file_history_s {
    int16_t isa;
    uint16_t om_flags;
    OM_int_vla_t *save_time;
    OM_int_vla_t *magic_cookie;
    void *file_id;
};
using OM_file_history_t = OM_file_history_s;
static_assert(offsetof(OM_file_history_t, magic_cookie) == 16 && sizeof(OM_file_history_t) == 32);

/* One save of a root object's file. */
struct OM__save_record {
    int32_t save_time;
    int32_t magic_cookie;
    uint32_t max_object_id;
    int32_t version;
};

/* The number of saves recorded for the root (0 when it has none), and save n (from 0, oldest
   first); n must be below the count. */
int OM__count_saves(const OM_root_object_t *root);
OM__save_record OM__ask_nth_save(const OM_root_object_t *root, int n);

/* Whether a tag's value is a stub that passes the stub checker (findings go to the system
   log). */
kv_logical OM__tag_value_is_sound_stub(const void *value);

/* The destroy of a stub (what deleting or unloading one does): it leaves its list, its
   references are freed, and its tag goes with it while it owns one (with the TAG file when no
   tag is left there). */
void OM__destroy_stub(OM_stub_t *stub);

/* The inter-file stub of a tag: the one the tag names, or a new one that takes the tag over from
   target (the object the tag names, when given). */
OM_stub_t *OM__stub_of_tag(TAG_t tag, void *target);

/* A stub reference for a slot whose referencer belongs to no file (so no save history): the
   slot gets the stub of the tag (made, taking the tag over from the target, when there is
   none). Used when a file is unloaded under a slot that knew its target only by pointer. */
OM_stub_reference_s *OM__create_stub_ref_unrooted(void *holder, int offset, TAG_t tag, void *target,
                                                  OM_attribute_s *attribute);

/* Declares the histories sets' compare and hash functions by name (the boot calls it). */
void OM__init_stubs();

/* The referenced save histories set of a root object (keyed by file id), made when it has none. */
void *OM__referenced_histories_of(OM_root_object_t *root);

/* A history's length (its cookies) and its pair k (k below the length). */
int OM__history_length(const OM_file_history_t *history);
int32_t OM__history_cookie(const OM_file_history_t *history, int k);
int32_t OM__history_time(const OM_file_history_t *history, int k);

#endif
