/*
 * Object manager: stubs and stub references.
 *
 * A stub stands for an object that is not in memory: a local stub for an object of its own file
 * that a partial load has not read yet, an inter-file stub (under the absent object's own tag)
 * for an object of another file. Every slot that points to a stub is recorded as a stub
 * reference, with the version of the target and the save history of the target's file as the
 * referencing side knew it, so that the slot can be set to the real object when it arrives and
 * the object can be told apart from a different or later one.
 */
#ifndef TORVO_OM_STUB_H
#define TORVO_OM_STUB_H

#include <torvo/kv_api.h>
#include <torvo/om_check.h>
#include <torvo/tag.h>

KV_BEGIN_DECLS

struct OM_stub_s;
struct OM_stub_reference_s;
struct OM_file_history_s;
struct OM_attribute_s;
struct OM_root_object_s;

/* What a reference whose target turned out to be another object becomes. */
enum {
    OM_ref_action_leave = 0,     /* the slot is left (or set to the target when it is at hand) */
    OM_ref_action_tombstone = 1, /* the world's tombstone (its tag for a tag slot) */
    OM_ref_action_null = 2       /* null (0 for a tag slot) */
};

/* Reference handlers: told of a reference whose target is not the object referenced (answering
   an action), and of a reference resolved with state 1 or 2. */
typedef int (*OM_ref_deleted_fn_t)(void *object, int offset, kv_logical is_tag, TAG_t tag);
typedef void (*OM_ref_resolved_fn_t)(void *object, int offset, kv_logical is_tag, int state, int version,
                                     struct OM_file_history_s *history);
typedef struct OM_ref_handlers_s {
    OM_ref_deleted_fn_t deleted;
    OM_ref_resolved_fn_t resolved;
} OM_ref_handlers_t;

KV_API kv_logical OM_is_stub(const void *object);
KV_API kv_logical OM__is_inter_file_stub(const void *object);
KV_API int OM_ask_stub_object_class(const void *stub);

/* Stub lists. */
KV_API struct OM_stub_s *OM__create_inter_file_stub(TAG_t tag);
KV_API void OM__delete_inter_file_stub(struct OM_stub_s *stub);
KV_API struct OM_stub_s *OM__create_local_file_stub(struct OM_root_object_s *root, uint32_t number);
KV_API void OM__delete_local_file_stub(struct OM_stub_s *stub);
/* Deletes the unreferenced inter-file stubs (and the TAG files left without tags). */
KV_API void OM__delete_unref_if_stubs(void);

/* Stub references. */
KV_API struct OM_stub_reference_s *OM__create_stub_reference(void *object, int offset, struct OM_stub_s *stub,
                                                             int version, struct OM_attribute_s *attribute,
                                                             struct OM_file_history_s *history);
KV_API struct OM_stub_reference_s *OM__find_stub_reference(struct OM_stub_s *stub, const void *object, int offset);
KV_API int OM_ask_stub_reference_version(void *stub, const void *object, int offset);
KV_API void OM_ask_stub_ref_vers_and_time(void *stub, const void *object, int offset, int *version, int *time);
KV_API void OM_delete_stub_reference_from(void *stub, void *object, int offset);
KV_API void OM_fixup_stub_reference(void *stub, void *old_object, int old_offset, void *new_object,
                                    int new_offset);

/* Save histories and the state of a reference: 0 the target is not the object referenced, 1 it
   is, in another version than the one recorded, 2 it is as recorded (or nothing can tell). */
KV_API int OM__evaluate_ref_state(void *object, struct OM_file_history_s *history, int version, void *target);
KV_API int OM_ask_refd_time_from_history(const struct OM_file_history_s *history, int version);
KV_API int OM_ask_fork_vers_from_history(const void *versioned_object, const struct OM_file_history_s *history);

/* The histories set of a root (keyed by file id), and a copy of a history under a file id
   entered in the root's set. */
KV_API void *OM__create_file_ref_hist_set(void);
KV_API struct OM_file_history_s *OM__copy_file_history(struct OM_root_object_s *root,
                                                       const struct OM_file_history_s *history, void *file_id);

/* Unloading: the stub reference of one slot of a tagged referencer to an object of the target
   root's file (making the stub that takes over the tag), and those of every slot of the
   referencing objects (given by tag) that holds the target or its tag. */
KV_API struct OM_stub_reference_s *OM_create_stub_ref_for_object(void *referencer, void *holder, int offset,
                                                                 struct OM_root_object_s *target_root, TAG_t tag,
                                                                 void *target, struct OM_attribute_s *attribute);
KV_API void OM_create_stubs_for_referencers(TAG_t tag, void *target, struct OM_root_object_s *target_root, int count,
                                            const TAG_t *referencers);
/* Importing a root into another: the histories move to the importing root, which keeps its own
   where it has one for the same file (the references follow). */
KV_API void OM__import_stubs(struct OM_root_object_s *into, struct OM_root_object_s *from);

/* Re-targets the references that a root's objects make through stubs of an old file to the
   objects of the same sub file ids in a new file (the filter, when given, chooses references). */
typedef kv_logical (*OM_transfer_filter_fn_t)(void *top_object, void *object, int offset, kv_logical is_tag,
                                              void *data);
KV_API void OM_transfer_stubs(struct OM_root_object_s *root, TAG_file_t *old_file, TAG_file_t *new_file,
                              OM_transfer_filter_fn_t filter, void *data);
/* Points one reference slot at the object of the same sub file id in the file that a root object
   group gives (nothing when it gives none). */
KV_API void OM_replace_reference(void *object, int attribute_id, TAG_t old_tag, int n_subscripts,
                                 const int *subscripts, void *group);

/* Replaces a stub by the object that arrived (or by nothing), setting every referencing slot. */
KV_API void OM__replace_stub_with_object(struct OM_stub_s *stub, void *object, kv_logical evaluate);

/* Reference handlers (null clears both). */
KV_API void OM_set_ref_handlers(const OM_ref_handlers_t *handlers);
KV_API void OM_ask_ref_handlers(OM_ref_handlers_t *handlers);
KV_API int OM__ref_deleted(void *object, int offset, kv_logical is_tag, TAG_t tag);
KV_API void OM__ref_resolved(void *object, int offset, kv_logical is_tag, int state, int version,
                             struct OM_file_history_s *history);

/* The session's iterator over the inter-file stubs. */
KV_API struct OM_stub_s *OM__init_stub_iterator(void);
KV_API struct OM_stub_s *OM__next_stub_iterator(void);
KV_API void OM__reset_stub_iterator(void);

/* The class checker of OM_stub (status 3 on a fault; local stubs are not checked). */
KV_API OM_check_status_t OM__check_stub(void *stub, const OM_check_sink_t *sink, void *data);

KV_END_DECLS

#endif
