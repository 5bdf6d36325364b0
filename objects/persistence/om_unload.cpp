/*
 * Unloading files: OM_unload_files takes the objects of loaded files out of memory.
 *
 * How it works
 *  - Marking. From each root object a cautious graph walk marks (visit flag) what belongs to the
 *    file: storable objects of this root (or of none) are marked and threaded onto the root's
 *    storable_object_list through their root_object slots, the chain ending with the root
 *    itself; subobjects are marked and walked through; inter-file stubs whose tag lies in the
 *    file are marked and threaded onto a stub chain (again through root_object); other
 *    objects met are marked and collected. The walk stops at storable objects of other roots,
 *    at the tombstone and at every stub. A sweep of object memory then finds storable objects
 *    that still name one of the roots but that the walk did not reach, and walks from each of
 *    them the same way, so that no object outlives its deleted root. An error while marking
 *    unthreads the chains, clears every mark and is raised again; nothing else has changed.
 *  - After marking: each chained object (root excluded) is disconnected; the references of each
 *    chained object are cleaned: back-pointers from it to tags are removed and tag and pointer
 *    slots that name another object being unloaded are cleared (the root's own slots excepted),
 *    so that deleting an object never looks at one freed before it (of the root's slots, those
 *    naming a storable object of its file, such as its set of file histories, are cleared);
 *    back-pointers into its tag from objects being unloaded are removed, and when objects that
 *    stay still refer to it, its tag is handed to an inter-file stub with a stub reference for
 *    each referring slot. The stub
 *    chain is cleaned the same way and unthreaded. A sweep of object memory then finds the
 *    pointer slots of objects that stay which still name an object being unloaded (slots with
 *    no back-pointer, such as the member cells of a set or the key cells of an object map, whose
 *    member or entry goes in again under the stub's hash): a tagged target leaves its inter-file stub
 *    there with a stub reference, an untagged one NULL. Then the chained objects are deleted with
 *    the disconnected flag set, each root is handed to OM_unload_root_object (a kept root has
 *    its marks cleared), and the collected objects are deleted.
 *  - Every change is logged for undo before it is made; undo is the caller's business.
 *
 * The module keeps no process state: all working state belongs to one call.
 */
#include <torvo/om_unload.h>

#include "objects/core/om_map_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/core/om_set_internal.h"
#include "objects/core/om_stub_internal.h"

#include <torvo/bpm.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_class.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_stub.h>
#include <torvo/tag.h>

#include "foundation/error_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

OM_object_t *header(const void *object) { return static_cast<OM_object_t *>(const_cast<void *>(object)); }
OM_storable_head_t *storable(void *object) { return static_cast<OM_storable_head_t *>(object); }

bool checking() { return MACH__checking_level > 0; }

bool derives(const void *object, int class_id)
{
    if (class_id <= 0)
        return false;
    const OM_class_t *cls = OM__class_record(header(object)->isa);
    return cls && OM__derives_from(cls, class_id);
}

bool is_marked(const void *object) { return (header(object)->om_flags & OM_visit_flag) != 0; }

void mark(void *object)
{
    header(object)->om_flags |= OM_visit_flag;
    ++OM__number_of_traversal_marks;
}

void unmark(void *object)
{
    if (!is_marked(object))
        return;
    header(object)->om_flags &= uint16_t(~OM_visit_flag);
    --OM__number_of_traversal_marks;
}

/* The TAG tag an object's tag slot holds, or 0 (untagged, or the slot holds an object id). */
TAG_t tag_of(const void *object)
{
    if (!(header(object)->om_flags & OM_tag_flag) || !derives(object, OM_tagged_object_c))
        return 0;
    return static_cast<const OM_tagged_head_t *>(object)->tag;
}

/* A change to a locked stub: unlocked, logged, changed, locked again. */
template <class F>
void change_stub(OM_stub_t *stub, F &&change)
{
    OM_unlock_object(stub);
    OM__log_for_write(stub);
    change();
    OM_lock_object(stub);
}

OM_stub_t *next_in_chain(const OM_stub_t *stub) { return reinterpret_cast<OM_stub_t *>(stub->root_object); }

/* The working state of one call. */
struct Unload {
    int n = 0;
    OM_root_object_t **roots = nullptr;
    OM_root_object_t *current = nullptr; /* the root whose file is being marked */
    TAG_file_t *current_file = nullptr;
    OM_stub_t *stub_chain = nullptr;
    std::vector<void *> collected;
};

kv_logical mark_visit(void *object, void *data)
{
    auto *u = static_cast<Unload *>(data);
    if (is_marked(object))
        return true;
    if (OM_is_stub(object)) {
        auto *stub = static_cast<OM_stub_t *>(object);
        /* Inter-file stubs hold a tag; local stubs hold none. */
        const bool of_this_file = (stub->om_flags & OM_tag_flag) && stub->tag && u->current_file && TAG_ask_file_id_of_tag(stub->tag) == u->current_file;
        if (of_this_file) {
            if (checking() && stub->root_object)
                KV_INTERNAL("Assertion failed: %s", "p->root_object == NULL");
            change_stub(stub, [&] {
                mark(stub);
                stub->root_object = reinterpret_cast<OM_root_object_t *>(u->stub_chain);
                u->stub_chain = stub;
            });
        }
        return true;
    }
    if (derives(object, OM_storable_object_c)) {
        if (OM_world && object == OM_world->tombstone)
            return true;
        OM_storable_head_t *s = storable(object);
        if (s->root_object && s->root_object != u->current)
            return true;
        OM__log_for_write(object);
        OM__log_for_write(u->current);
        mark(object);
        s->root_object = static_cast<OM_root_object_t *>(u->current->storable_object_list);
        u->current->storable_object_list = object;
        return false;
    }
    mark(object);
    if (derives(object, OM_subobject_c) || derives(object, OM_reference_vla_c))
        return false;
    u->collected.push_back(object);
    return true;
}

/* Marking after an error: every chain unthreaded, every mark cleared. */
void undo_marking(Unload &u)
{
    for (int j = 0; j < u.n; ++j) {
        OM_root_object_t *root = u.roots[j];
        void *p = root->storable_object_list;
        while (p) {
            void *next = storable(p)->root_object;
            unmark(p);
            storable(p)->root_object = root;
            p = next;
        }
        root->storable_object_list = nullptr;
    }
    while (OM_stub_t *stub = u.stub_chain) {
        u.stub_chain = next_in_chain(stub);
        change_stub(stub, [&] { stub->root_object = nullptr; });
        unmark(stub);
    }
    for (void *o : u.collected)
        unmark(o);
    u.collected.clear();
    if (!OM_validate_traversal())
        OM_recover_from_traversal_fail(true);
}

/* Storable objects that name one of the roots but were not reached from it. */
void sweep_unreached(Unload &u)
{
    std::vector<void *> found;
    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, 0);
    while (void *object = OM__next_object_iterator(&it)) {
        if (is_marked(object) || OM_is_stub(object) || !derives(object, OM_storable_object_c))
            continue;
        OM_root_object_t *root = storable(object)->root_object;
        if (root && std::find(u.roots, u.roots + u.n, root) != u.roots + u.n)
            found.push_back(object);
    }
    for (void *object : found) {
        if (is_marked(object))
            continue;
        u.current = storable(object)->root_object;
        u.current_file = OM_ask_root_object_file_id(u.current);
        OM__traverse_cautiously(object, mark_visit, 0, &u);
    }
}

void check_chain_end(const void *p, const OM_root_object_t *root)
{
    if (checking() && p != root)
        KV_INTERNAL("Assertion failed: %s", "(OM_root_object_p_t)p == root_objects[j]");
}

void disconnect_all(Unload &u)
{
    for (int j = 0; j < u.n; ++j) {
        OM_root_object_t *root = u.roots[j];
        void *p = root->storable_object_list;
        while (p && p != root) {
            OM_storable_head_t *s = storable(p);
            OM_root_object_t *next = s->root_object;
            OM__log_for_write(p);
            s->root_object = root;
            OM__invoke_disconnect_method(p);
            s->root_object = next;
            p = next;
        }
        check_chain_end(p, root);
    }
}

/* ---- cleaning references ---------------------------------------------------------------------- */

struct Work {
    char *object;
    void *holder;    /* the object back-pointers name: the object, or the owner of an array */
    int owner_props; /* properties of the attribute through which an array was reached */
};

void remove_back_pointers(TAG_t top, void *holder, TAG_t t)
{
    if (top && BPM_has_reference(top, t))
        BPM_remove_reference(top, t);
    if (BPM_has_reference_p(holder, t, nullptr))
        BPM_remove_reference_p(holder, t, nullptr);
}

/* A tag slot naming an object that is going too (not a stub) or the tombstone is cleared. */
bool names_object_going(TAG_t t)
{
    void *target = TAG_ask_pointer_of_tag(t);
    return target && !OM_is_stub(target) && is_marked(target);
}

void bad_tag(void *object)
{
    OM__print(OM_print_object_in_full, object);
    if (kv::catch_errors([&] { KV_INTERNAL("Deleting object &%p during close which has a bad tag in it", object); }))
        ERROR_acknowledge_handled(); /* logged; unloading goes on */
}

/* A pointer to an object that is going too (not a stub): deleting the holder would otherwise
   look at the target, which may already be freed when the holder's turn comes. */
bool points_to_object_going(const void *p) { return !OM_is_stub(p) && is_marked(p); }

void clear_pointer(void *holder, void **slot)
{
    OM__log_for_write(holder);
    *slot = nullptr;
}

/* clear_pointers is false for a root object: it may be kept, and its own slots (the chain being
   walked, the world's list of roots) are not references to clean. */
void clean_references(TAG_t top, void *start, bool clear_pointers)
{
    std::vector<Work> stack;
    stack.push_back(Work{static_cast<char *>(start), start, 0});
    const TAG_t tombstone = OM_world ? OM_world->tombstone_tag : 0;
    while (!stack.empty()) {
        const Work w = stack.back();
        stack.pop_back();
        char *o = w.object;
        OM_class_t *cls = OM__class_record(header(o)->isa);
        if (!cls) {
            if (checking())
                KV_RAISE(580039, "Bad class id %d", int(header(o)->isa));
            continue;
        }
        const bool is_storable = derives(o, OM_storable_object_c);
        const bool is_tagged = derives(o, OM_tagged_object_c);
        /* Arrays (variable objects) are read through their elements only. */
        const OM_int_vla_t *offsets = cls->variable_attribute ? nullptr : cls->pointer_offsets;
        if (offsets) {
            const int count = offsets->number_of_elements;
            const int32_t *offs = const_cast<OM_int_vla_t *>(offsets)->values();
            const int32_t *props = const_cast<OM_int_vla_t *>(cls->pointer_properties)->values();
            for (int k = 0; k < count; ++k) {
                const int off = offs[k];
                if (off > 0) {
                    if (is_storable && off == int(offsetof(OM_storable_head_t, root_object)))
                        continue;
                    void *p = *reinterpret_cast<void **>(o + off);
                    if (!p)
                        continue;
                    if (props[k] & OM_prop_deref)
                        stack.push_back(Work{static_cast<char *>(p), w.holder, props[k]});
                    else if (props[k] & OM_prop_subobject)
                        stack.push_back(Work{static_cast<char *>(p), p, 0});
                    else {
                        if (TAG_t t = tag_of(p))
                            remove_back_pointers(top, w.holder, t);
                        if (clear_pointers && points_to_object_going(p))
                            clear_pointer(o, reinterpret_cast<void **>(o + off));
                    }
                } else if (off < 0) {
                    if (is_tagged && -off == int(offsetof(OM_tagged_head_t, tag)))
                        continue;
                    if (props[k] & OM_prop_deref) {
                        void *array;
                        std::memcpy(&array, o - off, sizeof array);
                        if (array)
                            stack.push_back(Work{static_cast<char *>(array), w.holder, props[k]});
                        continue;
                    }
                    TAG_t t;
                    std::memcpy(&t, o - off, sizeof t);
                    if (!t || t == tombstone)
                        continue;
                    remove_back_pointers(top, w.holder, t);
                    if (!TAG_ask_pointer_of_tag(t)) {
                        bad_tag(o);
                    } else if (names_object_going(t)) {
                        OM__log_for_write(o);
                        const TAG_t zero = 0;
                        std::memcpy(o - off, &zero, sizeof zero);
                    }
                }
            }
        }
        const OM_attribute_t *var = cls->variable_attribute;
        if (!var || (var->type != OM_type_pointer && var->type != OM_type_tag))
            continue;
        const int length = reinterpret_cast<const OM_int_vla_t *>(o)->number_of_elements;
        char *elements = o + cls->size;
        for (int k = 0; k < length; ++k) {
            if (var->type == OM_type_pointer) {
                void *e = reinterpret_cast<void **>(elements)[k];
                if (!e)
                    continue;
                if (w.owner_props & OM_prop_subobject) {
                    stack.push_back(Work{static_cast<char *>(e), e, 0});
                } else {
                    if (TAG_t t = tag_of(e))
                        remove_back_pointers(top, w.holder, t);
                    if (clear_pointers && points_to_object_going(e))
                        clear_pointer(o, reinterpret_cast<void **>(elements) + k);
                }
            } else {
                TAG_t t;
                std::memcpy(&t, elements + k * int(sizeof(TAG_t)), sizeof t);
                if (!t)
                    continue;
                remove_back_pointers(top, w.holder, t);
                if (t == tombstone || names_object_going(t)) {
                    OM__log_for_write(o);
                    const TAG_t zero = 0;
                    std::memcpy(elements + k * int(sizeof(TAG_t)), &zero, sizeof zero);
                }
            }
        }
    }
}

/* The root's own slots that name a storable object of its file (its set of file histories
   above all) are cleared: that object is deleted with the file's objects before the root, and
   the root's deletion would otherwise read it, or a kept root go on naming it. Its chain slots
   and slots naming other roots or stubs stay. */
void clear_root_slots(OM_root_object_t *root)
{
    const OM_class_t *cls = OM__class_record(root->isa);
    if (!cls || !cls->pointer_offsets)
        return;
    const int count = cls->pointer_offsets->number_of_elements;
    const int32_t *offs = const_cast<OM_int_vla_t *>(cls->pointer_offsets)->values();
    const int32_t *props = const_cast<OM_int_vla_t *>(cls->pointer_properties)->values();
    for (int k = 0; k < count; ++k) {
        const int off = offs[k];
        if (off <= 0 || (props[k] & (OM_prop_deref | OM_prop_subobject)) ||
            off == int(offsetof(OM_root_object_t, root_object)) ||
            off == int(offsetof(OM_root_object_t, storable_object_list)))
            continue;
        void **slot = reinterpret_cast<void **>(reinterpret_cast<char *>(root) + off);
        void *p = *slot;
        if (p && points_to_object_going(p) && derives(p, OM_storable_object_c) && !derives(p, OM_root_object_c))
            clear_pointer(root, slot);
    }
}

struct BackReference {
    void *referencer;
    OM_attribute_s *attribute;
};

/* Back-pointers into t from objects being unloaded are removed. When the target is a real
   object and objects that stay still refer to it, its tag is handed to an inter-file stub
   with a reference for each of their slots, so that they keep naming it. */
void clean_back_references(TAG_t t, void *target, OM_root_object_t *root)
{
    std::vector<BackReference> refs;
    BPM_traverse_backreferences_p(
        t,
        [](void *referencer, OM_attribute_s *attribute, void *data) {
            static_cast<std::vector<BackReference> *>(data)->push_back(BackReference{referencer, attribute});
        },
        &refs);
    std::vector<TAG_t> staying;
    for (const BackReference &r : refs) {
        void *top = OM_ask_top_object(r.referencer);
        if (top && is_marked(top)) {
            BPM_remove_reference_p(r.referencer, t, r.attribute);
            continue;
        }
        if (checking() && top && derives(top, OM_storable_object_c)) {
            OM_root_object_t *its_root = OM_ask_root_object(top);
            if (its_root && is_marked(its_root))
                KV_INTERNAL("%s &%p is in root object &%p but unreachable from it, bad data structure design",
                            OM_ask_class_name(header(r.referencer)->isa), r.referencer, static_cast<void *>(its_root));
        }
        if (TAG_t top_tag = top ? OM_ask_object_tag_noalloc(top) : 0)
            staying.push_back(top_tag);
    }
    if (target && !staying.empty())
        OM_create_stubs_for_referencers(t, target, root, int(staying.size()), staying.data());
}

void clean_all(Unload &u)
{
    for (int j = 0; j < u.n; ++j) {
        OM_root_object_t *root = u.roots[j];
        void *p = root->storable_object_list;
        while (p) {
            void *next = storable(p)->root_object;
            /* An object with no TAG tag (untagged, or its tag slot holds an object id) is cleaned
               with no top tag: nothing refers to it by tag, but its own slots still are. */
            const bool clear_pointers = p != root;
            const TAG_t t = tag_of(p);
            clean_references(t, p, clear_pointers);
            if (p == root)
                clear_root_slots(root);
            if (t)
                clean_back_references(t, p, root);
            p = next;
        }
    }
    while (OM_stub_t *stub = u.stub_chain) {
        if (checking() && !OM_is_stub(stub))
            KV_INTERNAL("Assertion failed: %s", "OM_is_stub(data.stub_chain)");
        u.stub_chain = next_in_chain(stub);
        clean_back_references(stub->tag, nullptr, nullptr);
        change_stub(stub, [&] { stub->root_object = nullptr; });
        unmark(stub);
    }
}

/* ---- plain pointers from objects that stay ---------------------------------------------------- */

/* The root being unloaded whose file holds a tag, or NULL. */
OM_root_object_t *root_of_tag(const Unload &u, TAG_t tag)
{
    TAG_file_t *file = TAG_ask_file_id_of_tag(tag);
    for (int j = 0; j < u.n; ++j)
        if (OM_ask_root_object_file_id(u.roots[j]) == file)
            return u.roots[j];
    return nullptr;
}

/* The TAG tag an object being unloaded is known by: its own, or the one already handed to a
   stub; 0 when it has none. */
TAG_t tag_known_by(const void *object)
{
    if (!derives(object, OM_tagged_object_c))
        return 0;
    const TAG_t t = static_cast<const OM_tagged_head_t *>(object)->tag;
    const uint16_t flags = header(object)->om_flags;
    if (flags & OM_tag_flag)
        return t;
    if ((flags & OM_tag_to_stub_flag) && t && TAG_allocated_tag(t) && OM_is_stub(TAG_ask_pointer_of_tag(t)))
        return t;
    return 0;
}

/* Whether an object's pointer slots are references this sweep may re-target: stubs, stub
   references and back-pointer records keep links that their own code maintains, arrays are seen
   through their owners, and objects being unloaded go. */
bool holds_plain_references(const void *object)
{
    if (is_marked(object) || OM_is_stub(object))
        return false;
    const int isa = header(object)->isa;
    if (isa == OM_stub_reference_c || isa == BPM_ask_backpointer_class())
        return false;
    return !derives(object, OM_vla_c);
}

/* One slot of an object that stays naming an object being unloaded: a tagged target leaves an
   inter-file stub of its tag in the slot with a stub reference (the save history of the
   target's file as the referencer's root knows it), an untagged one leaves NULL. In a
   double-hash set the member leaves the set and its stub, if any, goes in under its own hash. */
void stub_slot(const Unload &u, void *object, void *holder, int offset, OM_attribute_t *att, void *target)
{
    const TAG_t tag = derives(target, OM_root_object_c) ? 0 : tag_known_by(target);
    OM_root_object_t *target_root = tag ? root_of_tag(u, tag) : nullptr;
    /* A set's members are placed by hash, and an earlier change may have rebuilt its member
       array: the member is looked up again, and its stub placed under its own hash. */
    const bool set_member = OM__is_2hash_set(object) && att->offset == int(offsetof(OM_2hash_set_t, table_object));
    /* A map's object keys are placed by hash too: the entry moves with its key. */
    const bool map_key = OM__is_object_map_key_slot(object, att);
    if (!tag || !target_root) {
        if (set_member) {
            void *placed = nullptr;
            int at = -1;
            OM__2hash_set_swap_member(object, target, nullptr, &placed, &at);
        } else if (map_key) {
            void *placed = nullptr;
            int at = -1;
            OM__object_map_swap_key(object, target, nullptr, &placed, &at);
        } else if (*reinterpret_cast<void **>(static_cast<char *>(holder) + offset) == target) {
            OM__log_for_write(holder);
            std::memset(static_cast<char *>(holder) + offset, 0, sizeof(void *));
        }
        return;
    }
    if (set_member) {
        OM__2hash_set_swap_member(object, target, OM__stub_of_tag(tag, target), &holder, &offset);
        if (!holder)
            return;
    } else if (map_key) {
        OM__object_map_swap_key(object, target, OM__stub_of_tag(tag, target), &holder, &offset);
        if (!holder)
            return;
    } else if (*reinterpret_cast<void **>(static_cast<char *>(holder) + offset) != target) {
        return;
    }
    void *top = OM_ask_top_object(object);
    if (top && derives(top, OM_tagged_object_c) && OM_ask_root_object(top))
        OM_create_stub_ref_for_object(top, holder, offset, target_root, tag, target, att);
    else
        OM__create_stub_ref_unrooted(holder, offset, tag, target, att);
}

/* A sweep of object memory after the references are cleaned: every pointer slot (fixed, of an
   owned array, of a subobject) of an object that stays and that still names an object being
   unloaded is re-targeted (stub_slot). Slots that named it with a back-pointer hold its stub
   already; these are the slots the target did not know about. Roots are left alone: whether one
   goes is OM_unload_root_object's decision. */
void stub_staying_pointers(const Unload &u)
{
    static const int kPointer[] = {OM_type_pointer};
    struct Slot {
        void *object;
        void *holder;
        int offset;
        OM_attribute_t *att;
        void *target;
    };
    std::vector<Slot> slots;
    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, 0);
    while (void *object = OM__next_object_iterator(&it)) {
        if (!holds_plain_references(object))
            continue;
        const bool subobject = derives(object, OM_subobject_c);
        OM_att_slot_iterator_t si;
        for (void *slot = OM_iter_first_att_slot(object, 1, kPointer, 0, &si); slot; slot = OM_iter_next_att_slot(&si)) {
            void *value;
            std::memcpy(&value, slot, sizeof value);
            if (!value || !OM_valid_pointer(value) || OM_is_stub(value) || !is_marked(value) ||
                derives(value, OM_root_object_c))
                continue;
            auto *att = static_cast<OM_attribute_t *>(si.class_record->flat_attributes->values()[si.attribute_position]);
            char *holder = static_cast<char *>(object);
            if (si.in_array)
                std::memcpy(&holder, static_cast<char *>(object) + att->offset + si.element_position * int(sizeof(void *)),
                            sizeof holder);
            const int offset = int(static_cast<char *>(slot) - holder);
            if (subobject && !si.in_array && offset == int(offsetof(OM_subobject_head_t, subobject_owner)))
                continue;
            slots.push_back(Slot{object, holder, offset, att, value});
        }
    }
    /* Map keys go last: moving an entry moves its value cell, so every value slot is re-targeted
       where it was found first, and its stub reference then follows the entry. */
    for (const int keys : {0, 1})
        for (const Slot &s : slots)
            if (OM__is_object_map_key_slot(s.object, s.att) == bool(keys))
                stub_slot(u, s.object, s.holder, s.offset, s.att, s.target);
}

void delete_all(Unload &u)
{
    for (int j = 0; j < u.n; ++j) {
        OM_root_object_t *root = u.roots[j];
        void *p = root->storable_object_list;
        while (p && p != root) {
            OM_storable_head_t *s = storable(p);
            void *next = s->root_object;
            OM__log_for_write(p);
            s->root_object = root;
            s->om_flags |= OM_disconnected_flag;
            OM_delete_object(p);
            p = next;
        }
        check_chain_end(p, root);
    }
}

kv_logical unmark_below(void *object, void *data)
{
    if (!is_marked(object))
        return true;
    if (object != data && derives(object, OM_root_object_c))
        return true;
    unmark(object);
    return false;
}

void unload_roots(Unload &u)
{
    for (int j = 0; j < u.n; ++j) {
        OM_root_object_t *root = u.roots[j];
        OM__log_for_write(root);
        root->root_object = root;
        root->storable_object_list = nullptr;
        root->om_flags |= OM_disconnected_flag;
        if (!OM_unload_root_object(root)) {
            OM__log_for_write(root);
            root->om_flags &= uint16_t(~OM_disconnected_flag);
            OM_traverse(root, unmark_below, 0, root);
        }
    }
}

void delete_collected(Unload &u)
{
    for (void *o : u.collected)
        if (OM_valid_pointer(o) && is_marked(o))
            OM_delete_object(o);
    u.collected.clear();
}

} // namespace

extern "C" {

KV_API void OM_unload_files(int n, OM_root_object_t **roots)
{
    kv::boundary([&] {
        if (n <= 0 || !roots)
            return;
        if (!OM_validate_traversal())
            OM_recover_from_traversal_fail(true);
        Unload u;
        u.n = n;
        u.roots = roots;
        const int failed = kv::catch_errors([&] {
            for (int j = 0; j < n; ++j) {
                u.current = roots[j];
                u.current_file = OM_ask_root_object_file_id(roots[j]);
                OM__traverse_cautiously(roots[j], mark_visit, 0, &u);
            }
            sweep_unreached(u);
        });
        if (failed) {
            undo_marking(u);
            ERROR_reraise();
        }
        disconnect_all(u);
        clean_all(u);
        stub_staying_pointers(u);
        delete_all(u);
        unload_roots(u);
        delete_collected(u);
        if (!OM_validate_traversal())
            OM_recover_from_traversal_fail(true);
    });
}

} // extern "C"
