/*
 * Selective and stepwise loading of object files: OM_selective_read_file (the objects of some
 * classes), OM_selective_read_objects (the objects of some tags) and OM_read_remaining_objects
 * (everything not loaded yet). Each sets the options of one read and runs the reader core of
 * om_read.cpp, which calls back here where a selective read differs from a whole one.
 *
 * How it works:
 *  - Load states record how far a file is loaded: a read by classes or tags leaves 1, a whole
 *    read and a read of the remaining objects 0; every entry point returns NULL at once for a
 *    file whose state is 0.
 *  - A pass goes through the class table in order. A read by classes takes the selected classes
 *    (the given ones, with subclasses when asked; without a given root also the root and save
 *    audit classes); a read by tags the tagged classes, looking each sub file id up among the
 *    wanted ones (sorted, binary search) and stopping once every wanted one is met; a read of
 *    the remaining objects every class. An object that is loaded already (its tag points to it,
 *    or for an untagged class the root's untagged_objects array holds it) is not read again: the
 *    slots waiting for its label get it. Otherwise it is read, and replaces the stub that stood
 *    for it: an inter-file stub on its tag, or a local file stub in the untagged objects array.
 *    A read by classes keeps the untagged objects it reads in that array, so that a later read
 *    of the remaining objects finds them and does not read them twice.
 *  - A reference to an object that this pass does not read reaches it at once: the object when
 *    loaded, else a stub (inter-file stub on the target's tag for tagged classes, local file stub
 *    kept in the untagged objects array for untagged ones) with a stub reference for the slot.
 *    The later read that loads the object replaces the stub and so every such slot.
 *  - Stepwise reads read one file in several steps. The first step (file state 2) notes the
 *    object count and the stored bytes of the root object (which hold its save audit, and so the
 *    latest save's cookie); each later step compares them with the file as it is now and refuses
 *    a changed file (580105) rather than mixing objects of two saves. A given root must be the
 *    object of the file's root label (580106).
 *
 * Process state: the notes of the files loaded in part (StepNotes).
 */
#include "objects/persistence/om_read_select_internal.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <torvo/error.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_file.h>
#include <torvo/om_meta.h>
#include <torvo/om_stub.h>
#include <torvo/tag.h>

#include "foundation/error_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"

namespace {

constexpr int kFileChanged = 580105;
constexpr int kNoPartialFile = 580106;
constexpr int kBadArguments = 580107;
constexpr int kZeroSubFileId = 580108;

/* What the first step of a stepwise read noted of its file. */
struct StepNote {
    int32_t n_objects = 0;
    std::vector<uint8_t> root_bytes;
};

/* The notes of the files loaded in part, by TAG file id. */
struct StepNotes {
    std::map<TAG_file_t *, StepNote> files;
};
StepNotes notes;

bool valid_class(int cid) { return cid >= 1 && cid < OM_number_of_classes && OM_class_index[cid]; }

/* Gives a stub the class of the object it stands for (-1 when unknown); stubs are locked. */
void set_stub_class(OM_stub_t *stub, int classp)
{
    const int32_t c = classp > 0 ? classp : -1;
    if (stub->object_class == c)
        return;
    OM_unlock_object(stub);
    OM__log_for_write(stub);
    stub->object_class = c;
    OM_lock_object(stub);
}

/* Runs a read with the given options: NULL at once for a fully loaded file. */
void *run_read(TAG_file_t *file, const char *name, omsel::Selection &selection)
{
    const int state = TAG_ask_load_state_of_file_id(file);
    if (state == 0)
        return nullptr;
    selection.previous_state = state;
    void *result = OM__read_selected(file, name, &selection);
    selection.commit_step(file);
    return result;
}

} // namespace

namespace omsel {

bool Selection::selects(int classp) const
{
    if (classp <= 0)
        return false;
    if (!root && (OM_is_subclass(classp, OM_root_object_c) || OM_is_subclass(classp, OM_save_audit_trail_c) ||
                  OM_is_subclass(classp, OM_save_audit_trail_entry_c)))
        return true;
    for (int c : classes) {
        if (!valid_class(c))
            continue;
        if (classp == c || (include_subclasses && OM_is_subclass(classp, c)))
            return true;
    }
    return false;
}

bool Selection::may_leave_unresolved(int32_t k, const std::vector<int32_t> &supers,
                                     const std::vector<int> &resolved) const
{
    for (size_t j = 0; j < resolved.size(); ++j) {
        if (!resolved[j] || !selects(resolved[j]))
            continue;
        /* Walk j's superclasses; the file's indexes were checked to lie in the table, and a
           chain longer than the table is a cycle. */
        int32_t s = j < supers.size() ? supers[j] : -1;
        for (size_t steps = 0; s >= 0 && steps < supers.size(); ++steps) {
            if (s == k)
                return false;
            s = supers[size_t(s)];
        }
    }
    return true;
}

void Selection::number()
{
    int32_t untagged = 0;
    for (ClassView &v : views) {
        v.selected = mode == Mode::classes && selects(v.classp);
        if (v.classp && !v.tagged) {
            v.first_untagged = untagged;
            untagged += v.count;
        } else {
            v.first_untagged = -1;
        }
    }
    n_untagged = untagged;
}

bool Selection::in_pass(int32_t k) const
{
    switch (mode) {
    case Mode::whole:
    case Mode::remaining: return true;
    case Mode::classes: return views[size_t(k)].selected;
    case Mode::tags: return false;
    }
    return false;
}

void Selection::check_step(Port &port, int32_t n_objects)
{
    if (mode == Mode::whole || previous_state != 1)
        return;
    TAG_file_t *file = port.port_file();
    const auto it = notes.files.find(file);
    if (it == notes.files.end())
        return;
    const char *name = TAG_ask_filename_of_file_id(file);
    if (it->second.n_objects != n_objects)
        KV_RAISE(kFileChanged, "File %s has changed since it was loaded in part: %d objects, not %d", name ? name : "",
                 n_objects, it->second.n_objects);
    if (port.port_object_bytes(0) != it->second.root_bytes)
        KV_RAISE(kFileChanged, "File %s has changed since it was loaded in part: it was saved again",
                 name ? name : "");
}

void Selection::note_step(Port &port, int32_t n_objects)
{
    if (load_state() != 1)
        return;
    step_bytes_ = port.port_object_bytes(0);
    step_objects_ = n_objects;
    step_noted_ = true;
}

void Selection::commit_step(TAG_file_t *file)
{
    if (load_state() == 0) {
        notes.files.erase(file);
    } else if (step_noted_) {
        StepNote &note = notes.files[file];
        note.n_objects = step_objects_;
        note.root_bytes = std::move(step_bytes_);
    }
}

OM_pointer_vla_t *Selection::untagged_array(Port &port, bool create)
{
    OM_root_object_t *r = port.port_root();
    if (!r)
        KV_INTERNAL("Have reference to untagged unloaded object, but we don't have an array");
    if (!r->untagged_objects && create && n_untagged > 0)
        OM_set_array_length(r, ATT_untagged_objects, n_untagged, 0, nullptr);
    OM_pointer_vla_t *a = r->untagged_objects;
    if (a && a->number_of_elements < n_untagged)
        KV_INTERNAL("untagged objects array of root &%p holds %d entries, the file %d", static_cast<void *>(r),
                    a->number_of_elements, n_untagged);
    if (!a && create)
        KV_INTERNAL("Have reference to untagged unloaded object, but we don't have an array");
    return a;
}

Selection::Reached Selection::reach(Port &port, int32_t k, int32_t label, void *holder, int offset,
                                    OM_attribute_s *attribute)
{
    const ClassView &v = views[size_t(k)];
    Reached r;
    if (v.classp && !v.tagged) {
        OM_pointer_vla_t *a = untagged_array(port, true);
        void **entry = a->values() + (v.first_untagged + (label - v.first_label));
        if (!*entry) {
            OM_stub_t *stub = OM__create_local_file_stub(port.port_root(), uint32_t(label));
            OM__log_for_write(a);
            *entry = stub;
        }
        r.object = *entry;
    } else {
        r.tag = port.port_tag_of_label(label);
        r.object = TAG_ask_pointer_of_tag(r.tag);
        if (!r.object) {
            r.object = OM__create_inter_file_stub(r.tag);
            TAG_set_tag_pointer(r.tag, r.object);
        }
    }
    if (OM_is_stub(r.object)) {
        auto *stub = static_cast<OM_stub_t *>(r.object);
        set_stub_class(stub, v.classp);
        OM__create_stub_reference(holder, offset, stub, 0, attribute, nullptr);
    }
    return r;
}

void Selection::run(Port &port)
{
    TAG_file_t *file = port.port_file();
    if (root) {
        /* The given root must be the object of the file's root label. */
        const TAG_t tag = views.empty() || !views[0].tagged
                              ? 0
                              : TAG_ask_tag_of_handle_info_tol(file, port.port_sub_file_id(0));
        if (!tag || TAG_ask_pointer_of_tag(tag) != root)
        {
            const char *name = TAG_ask_filename_of_file_id(file);
            KV_RAISE(kNoPartialFile, "Root object &%p is not the root object of file %s", static_cast<void *>(root),
                     name ? name : "");
        }
    }
    size_t met = 0;
    for (size_t k = 0; k < views.size(); ++k) {
        const ClassView &v = views[k];
        if (mode == Mode::classes && !v.selected)
            continue;
        if (mode == Mode::tags && (!v.classp || !v.tagged))
            continue;
        for (int32_t i = 0; i < v.count; ++i) {
            const int32_t label = v.first_label + i;
            if (mode == Mode::tags) {
                if (met == wanted.size())
                    return;
                if (!std::binary_search(wanted.begin(), wanted.end(), port.port_sub_file_id(label)))
                    continue;
                ++met;
            }
            if (!v.classp) {
                /* A class the running system lacks: nothing to read, and nothing waits on it. */
                port.port_enter(label, nullptr);
                continue;
            }
            void **entry = nullptr;
            void *object;
            if (!v.tagged) {
                OM_pointer_vla_t *a = untagged_array(port, false);
                entry = a ? a->values() + (v.first_untagged + i) : nullptr;
                object = entry ? *entry : nullptr;
            } else {
                const uint32_t sfid = port.port_sub_file_id(label);
                const TAG_t tag = sfid ? TAG_ask_tag_of_handle_info_tol(file, sfid) : 0;
                object = tag ? TAG_ask_pointer_of_tag(tag) : nullptr;
            }
            if (object && !OM_is_stub(object)) {
                port.port_enter(label, object);
                continue;
            }
            void *read = port.port_read(int32_t(k), label);
            if (!v.tagged) {
                if (!entry && mode == Mode::classes) {
                    OM_pointer_vla_t *a = untagged_array(port, true);
                    entry = a->values() + (v.first_untagged + i);
                }
                if (entry) {
                    void *held = *entry;
                    if (held && OM_is_stub(held))
                        OM__replace_stub_with_object(static_cast<OM_stub_t *>(held), read, 0);
                    OM__log_for_write(port.port_root()->untagged_objects);
                    /* The array may have moved: the entry is found again. */
                    void **now = port.port_root()->untagged_objects->values() + (v.first_untagged + i);
                    *now = mode == Mode::remaining ? nullptr : read;
                }
            }
        }
    }
}

void Selection::forget(Port &port, int32_t k, int32_t label, const void *object)
{
    const ClassView &v = views[size_t(k)];
    OM_root_object_t *r = port.port_root();
    if (!object || !v.classp || v.tagged || !r || !r->untagged_objects)
        return;
    const int32_t at = v.first_untagged + (label - v.first_label);
    OM_pointer_vla_t *a = r->untagged_objects;
    if (at < 0 || at >= a->number_of_elements || a->values()[at] != object)
        return;
    OM__log_for_write(a);
    a->values()[at] = nullptr;
}

void Selection::finish(Port &port)
{
    if (mode != Mode::remaining)
        return;
    OM_root_object_t *r = port.port_root();
    if (!r || !r->untagged_objects)
        return;
    OM_pointer_vla_t *a = r->untagged_objects;
    /* Its entries were replaced by their objects; none is given up with the array. */
    OM__log_for_write(a);
    std::memset(static_cast<void *>(a->values()), 0, sizeof(void *) * size_t(a->number_of_elements));
    OM_set_array_length(r, ATT_untagged_objects, 0, 0, nullptr);
}

} // namespace omsel

/* ---- entry points ------------------------------------------------------------------------------ */

KV_API void *OM_selective_read_file(OM_root_object_t *root, TAG_file_t *file, const char *name, int n,
                                    const int *classes, kv_logical include_subclasses)
{
    return kv::boundary([&]() -> void * {
        if (n == 0 || !classes)
            KV_INTERNAL("no classes specified for OM_selective_read_file");
        if (!file || !name)
            KV_INTERNAL("OM_selective_read_file needs a file id and a file name");
        omsel::Selection s;
        s.mode = omsel::Mode::classes;
        s.root = root;
        s.lazy = n < 0;
        const int count = n < 0 ? -n : n;
        s.classes.assign(classes, classes + count);
        s.include_subclasses = include_subclasses != 0;
        return run_read(file, name, s);
    });
}

KV_API void *OM_selective_read_objects(OM_root_object_t *root, TAG_file_t *file, int n, const TAG_t *tags)
{
    return kv::boundary([&]() -> void * {
        if (n < 1 || !tags)
            KV_RAISE(kBadArguments, "bad n_objects (%d) for OM_selective_read_objects", n);
        if (!root)
            KV_RAISE(kNoPartialFile, "No root object given for OM_selective_read_objects");
        if (!file)
            KV_INTERNAL("OM_selective_read_objects needs a file id");
        if (TAG_ask_load_state_of_file_id(file) == 0)
            return nullptr;
        omsel::Selection s;
        s.mode = omsel::Mode::tags;
        s.root = root;
        s.wanted.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const uint32_t sfid = TAG_ask_sub_file_id_of_tag(tags[i]);
            if (sfid == 0)
                KV_RAISE(kZeroSubFileId, "Object %u has a sub file id equal to 0", tags[i]);
            s.wanted.push_back(sfid);
        }
        std::sort(s.wanted.begin(), s.wanted.end());
        s.wanted.erase(std::unique(s.wanted.begin(), s.wanted.end()), s.wanted.end());
        return run_read(file, TAG_ask_filename_of_file_id(file), s);
    });
}

KV_API void *OM_read_remaining_objects(OM_root_object_t *root, TAG_file_t *file)
{
    return kv::boundary([&]() -> void * {
        if (!root)
            KV_RAISE(kNoPartialFile, "No root object given for OM_read_remaining_objects");
        if (!file)
            KV_INTERNAL("OM_read_remaining_objects needs a file id");
        omsel::Selection s;
        s.mode = omsel::Mode::remaining;
        s.root = root;
        return run_read(file, TAG_ask_filename_of_file_id(file), s);
    });
}
