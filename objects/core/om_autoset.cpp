/*
 * Auto sets: tagged objects holding a tag set that stays true to the tags of its members. A
 * member whose tag is deleted drops out; a member whose tag is re-pointed to another object is
 * taken out before the change and put back after it, so the set then holds the new object.
 *
 * How it works
 *  - Each live auto set has a watch record in persistent storage: the set, an active flag, its
 *    registration for tag events and the number of undo journal entries that still name it.
 *    The event handler acts only while the record is active.
 *  - Making an auto set journals a handler whose backer deactivates the record (going back over
 *    the creation); destroying it deactivates the record and journals a backer that reactivates
 *    it (going back over the deletion). Each journal entry's remover drops one reference; an
 *    inactive record whose last reference goes is unregistered and freed, an active one never.
 *  - Object memory and the journal are undone apart. A set comes back whole only when both can go
 *    back over its deletion. Deleted while no undo mark of object memory is current, it can
 *    never come back: its record forgets it, and going back over the deletion in the journal
 *    leaves the record inactive (it would otherwise watch freed memory). Deleted under an undo
 *    mark while the journal keeps no markpoint, its tag is gone for good and object memory
 *    refuses to go back over the deletion alone (om_mark.cpp): the record forgets it as well.
 *  - The event handler looks at the set only for the events it acts on (the journal raises the
 *    others while it goes back, possibly before object memory has brought the set back), and
 *    only while the set is live and still holds its record: a watch woken by the journal alone
 *    may stand for a set that object memory keeps deleted.
 *  - The set operations forward to the tag set in `tag_set`.
 *
 * Process state: AutoSetState below (the class's descriptor tables and attribute offsets).
 */
#include <torvo/om_autoset.h>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_rog.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_internal.h"

#include <cstdint>

namespace {

using Word = OM_descriptor_word_t;
constexpr int kWord = int(sizeof(Word));
constexpr int kPublicWords = 42, kProtectedWords = 14, kPrivateWords = 24, kInitialiserWords = 2;

struct WatchRecord {
    void *auto_set;
    uint8_t active;
    int registration;
    int references;
};

struct AutoSetState {
    Word pub[kPublicWords] = {}, prot[kProtectedWords] = {}, priv[kPrivateWords] = {}, init[kInitialiserWords] = {};
    bool tables_done = false;
    int tag_set_offset = 0, replace_pending_offset = 0, undo_set_data_offset = 0;
    bool post_load_done = false, destroy_done = false;
    int post_load_n = 0, destroy_n = 0;
    OM_method_fn_t *post_load_fns = nullptr, *destroy_fns = nullptr;
};
AutoSetState autoset;

template <class T>
T &at(void *object, int offset)
{
    return *reinterpret_cast<T *>(static_cast<char *>(object) + offset);
}

void *tag_set_of(void *auto_set) { return at<void *>(auto_set, autoset.tag_set_offset); }

void set_pending(void *auto_set, bool pending)
{
    OM__log_for_write(auto_set);
    at<uint8_t>(auto_set, autoset.replace_pending_offset) = pending;
}

void event_handler(int event, TAG_t tag, void *data)
{
    auto *record = static_cast<WatchRecord *>(data);
    if (!record->active ||
        (event != TAG_EVENT_DELETED && event != TAG_EVENT_BEFORE_REPLACE && event != TAG_EVENT_AFTER_REPLACE))
        return;
    void *auto_set = record->auto_set;
    /* The watch may be awake on a freed set: going back in the journal alone wakes it, and
       object memory may keep the deletion (its mark removed). Only its own live set is read. */
    if (!OM_valid_pointer(auto_set) || !OM_is_subclass(static_cast<OM_object_t *>(auto_set)->isa, OM_auto_set_c) ||
        at<WatchRecord *>(auto_set, autoset.undo_set_data_offset) != record)
        return;
    /* A set being unloaded has lost its tag set (its slot was cleared before the objects of its
       file go) while the unloading still moves tags to stubs: nothing left to keep true. */
    if (!tag_set_of(auto_set))
        return;
    if (TAG_ask_pointer_of_tag(tag)) {
        switch (event) {
        case TAG_EVENT_DELETED:
            OM_delete_from_tag_set(tag_set_of(auto_set), tag);
            break;
        case TAG_EVENT_BEFORE_REPLACE:
            if (OM_delete_from_tag_set(tag_set_of(auto_set), tag))
                set_pending(auto_set, true);
            break;
        case TAG_EVENT_AFTER_REPLACE:
            if (at<uint8_t>(auto_set, autoset.replace_pending_offset)) {
                OM_insert_into_tag_set(tag_set_of(auto_set), tag);
                set_pending(auto_set, false);
            }
            break;
        default:
            break;
        }
    } else if (event == TAG_EVENT_AFTER_REPLACE && at<uint8_t>(auto_set, autoset.replace_pending_offset)) {
        set_pending(auto_set, false);
    }
}

void deactivate(void *data) { static_cast<WatchRecord *>(data)->active = 0; }
/* Going back over a deletion: only a set that can be there again watches again. */
void reactivate(void *data)
{
    auto *record = static_cast<WatchRecord *>(data);
    record->active = record->auto_set != nullptr;
}

void release(void *data)
{
    auto *record = static_cast<WatchRecord *>(data);
    --record->references;
    if (!record->active && record->references <= 0) {
        TAG_unregister_event_cb(record->registration);
        SM_free(record);
    }
}

void init_auto_set(void *auto_set)
{
    auto *record = static_cast<WatchRecord *>(SM_alloc_persistent(int(sizeof(WatchRecord))));
    record->auto_set = auto_set;
    record->active = 1;
    record->registration = TAG_register_event_cb(event_handler, record);
    record->references = 1;
    UNDO_set_handler(record, deactivate, release);
    set_pending(auto_set, false);
    OM__log_for_write(auto_set);
    at<void *>(auto_set, autoset.undo_set_data_offset) = record;
}

void mark_invalid(void *data)
{
    auto *record = static_cast<WatchRecord *>(data);
    record->active = 0;
    ++record->references;
    UNDO_set_handler(record, reactivate, release);
}

void auto_set_post_load(void *auto_set) { init_auto_set(auto_set); }

void auto_set_destroy(void *auto_set)
{
    if (auto *record = at<WatchRecord *>(auto_set, autoset.undo_set_data_offset)) {
        /* Only going back in both object memory and the journal brings the set back. */
        if (OM_ask_latest_undo_mark() <= 0 || UNDO_ask_latest_markpoint() <= 0)
            record->auto_set = nullptr;
        mark_invalid(record);
    }
    void *tags = tag_set_of(auto_set);
    if (!tags)
        return;
    OM_delete_all_from_set(tags);
    OM__log_for_write(auto_set);
    at<void *>(auto_set, autoset.tag_set_offset) = nullptr;
    OM_delete_object(tags);
}

template <int Slot>
void cascade(void *object, bool up, bool &done, int &n, OM_method_fn_t *&fns)
{
    if (!done) {
        OM_init_cascading_method(autoset.pub, 5 * kWord, Slot * kWord, OM_methodic_object_c, up, &n, &fns);
        UNDO_save_bytes(&done, int(sizeof done));
        done = true;
    }
    for (int i = 0; i < n; ++i)
        reinterpret_cast<void (*)(void *)>(fns[i])(object);
}

void post_load_dispatch(void *object)
{
    cascade<3>(object, false, autoset.post_load_done, autoset.post_load_n, autoset.post_load_fns);
}
void destroy_dispatch(void *object)
{
    cascade<5>(object, true, autoset.destroy_done, autoset.destroy_n, autoset.destroy_fns);
}

int offset_of(const char *attribute) { return OM_ask_attribute_offset(OM_auto_set_c, OM_lookup_attribute(attribute)); }

} // namespace

void OM__init_auto_set_descriptor()
{
    UNDO_save_bytes(&autoset.tag_set_offset, int(sizeof(int)) * 3);
    autoset.tag_set_offset = offset_of("tag_set");
    autoset.replace_pending_offset = offset_of("replace_pending");
    autoset.undo_set_data_offset = offset_of("undo_set_data");
    if (autoset.tables_done) {
        OM_set_class_descriptor(OM_auto_set_c, autoset.pub);
        return;
    }
    OM_init_class_descriptor(OM_auto_set_c, OM_lookup_class("OM_tagged_object"), kPublicWords * kWord, autoset.pub,
                             kProtectedWords * kWord, autoset.prot, kPrivateWords * kWord, autoset.priv,
                             kInitialiserWords * kWord, autoset.init, 0, nullptr);
    UNDO_save_bytes(autoset.priv, int(sizeof autoset.priv));
    autoset.priv[2] = reinterpret_cast<Word>(post_load_dispatch);
    autoset.priv[3] = reinterpret_cast<Word>(auto_set_post_load);
    autoset.priv[4] = reinterpret_cast<Word>(destroy_dispatch);
    autoset.priv[5] = reinterpret_cast<Word>(auto_set_destroy);
    UNDO_save_bytes(&autoset.tables_done, int(sizeof autoset.tables_done));
    autoset.tables_done = true;
}

extern "C" {

KV_API void *OM_create_auto_set(const void *near_object)
{
    void *auto_set = nullptr;
    kv::boundary([&] {
        auto_set = OM_create_object(OM_auto_set_c);
        OM_init_tagged_object(auto_set, near_object);
        OM_set_pointer(auto_set, OM_lookup_attribute("tag_set"), OM_create_tag_set(near_object));
        init_auto_set(auto_set);
    });
    return auto_set;
}

KV_API void OM__init_auto_set(void *auto_set)
{
    kv::boundary([&] { init_auto_set(auto_set); });
}

KV_API void OM__mark_auto_set_invalid(void *record)
{
    kv::boundary([&] { mark_invalid(record); });
}

KV_API kv_logical OM_insert_into_auto_set(void *s, TAG_t tag) { return OM_insert_into_tag_set(tag_set_of(s), tag); }
KV_API kv_logical OM_delete_from_auto_set(void *s, TAG_t tag) { return OM_delete_from_tag_set(tag_set_of(s), tag); }
KV_API kv_logical OM_is_member_of_auto_set(void *s, TAG_t tag) { return OM_is_member_of_tag_set(tag_set_of(s), tag); }
KV_API kv_logical OM_for_all_in_auto_set(void *s, OM_tag_set_fn_t function, void *data)
{
    return OM_for_all_in_tag_set(tag_set_of(s), function, data);
}
KV_API kv_logical OM_flatten_auto_set(void *s, int *count, TAG_t **tags)
{
    return OM_flatten_tag_set(tag_set_of(s), count, tags);
}
KV_API TAG_t OM_next_member_of_auto_set(void *s, TAG_t tag) { return OM_next_member_of_tag_set(tag_set_of(s), tag); }
KV_API int OM_sizeof_auto_set(void *s) { return OM_sizeof_set(tag_set_of(s)); }
KV_API void OM_delete_all_from_auto_set(void *s) { OM_delete_all_from_set(tag_set_of(s)); }

} // extern "C"
