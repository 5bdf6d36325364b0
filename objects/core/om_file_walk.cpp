/*
 * The objects of one file: the walks that list a root object's objects or hand each to a
 * function, and the unloading of a root object at the end of unloading its file.
 *
 * How it works
 *  - A file's objects are found by two graph walks from its root object over every pointer (no
 *    property mask). The first marks what belongs to the file and counts it: it stops at objects
 *    already marked, at storable objects of another root object and at stub references (so what
 *    lies only behind a stub reference is never entered); stubs are marked and walked through
 *    but not counted. The second walk reaches exactly the marked objects again, clears each
 *    mark, passes over stubs and stores every other object (in the order the walk meets them) or
 *    hands it to the function. Arrays and strings that objects own are passed through by the
 *    walk itself and never seen here.
 *  - Each walk runs under its own guard. An error in the first walk is kept while the second
 *    still runs to clear the marks (handing nothing out: the file was not fully seen); an error
 *    in the second clears every mark by brute force. Either error is then raised again, the
 *    array of the array form freed. Marks that a function left behind by changing the graph it
 *    was handed are cleared the same way: the walks never leave a mark.
 *  - Unloading a root object asks the functions of "OM: delete root object reason" whether it is
 *    to be kept; it is deleted when none keeps it.
 *
 * The module keeps no process state.
 */
#include "objects/core/om_object_internal.h"

#include <torvo/callback.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"

namespace {

/* One walk over a file's objects: the root, what is counted and handed out. */
struct FileWalk {
    OM_root_object_t *root = nullptr;
    int count = 0;                            /* objects counted by the first walk */
    bool deliver = false;                     /* the second walk hands objects out */
    void **array = nullptr;                   /* array form: the objects, count places */
    int stored = 0;
    OM_file_object_fn_t function = nullptr;   /* function form */
    void *data = nullptr;
    bool stopped = false;                     /* the function answered true */
};

OM_object_t *header(void *object) { return static_cast<OM_object_t *>(object); }

bool derives(const void *object, int class_id)
{
    return class_id > 0 && OM__derives_from(OM__class_record(static_cast<const OM_object_t *>(object)->isa), class_id);
}

bool is_stub(const void *object)
{
    return OM_stub_c > 0 && static_cast<const OM_object_t *>(object)->isa == OM_stub_c;
}

void mark(void *object)
{
    header(object)->om_flags |= OM_visit_flag;
    ++OM__number_of_traversal_marks;
}

void unmark(void *object)
{
    header(object)->om_flags &= uint16_t(~OM_visit_flag);
    --OM__number_of_traversal_marks;
}

kv_logical mark_and_count(void *object, void *data)
{
    auto *w = static_cast<FileWalk *>(data);
    if (header(object)->om_flags & OM_visit_flag)
        return true;
    if (OM_stub_reference_c > 0 && header(object)->isa == OM_stub_reference_c)
        return true;
    if (derives(object, OM_storable_object_c)) {
        const OM_root_object_t *root = OM_ask_root_object(object);
        if (root && root != w->root)
            return true;
    }
    mark(object);
    if (!is_stub(object))
        ++w->count;
    return false;
}

kv_logical unmark_and_hand_out(void *object, void *data)
{
    auto *w = static_cast<FileWalk *>(data);
    if (!(header(object)->om_flags & OM_visit_flag))
        return true;
    unmark(object);
    if (is_stub(object) || !w->deliver)
        return false;
    if (w->array) {
        if (w->stored < w->count)
            w->array[w->stored++] = object;
    } else if (w->function && !w->stopped) {
        w->stopped = w->function(object, w->data) != 0;
    }
    return false;
}

void walk_file(FileWalk &w, bool array_form)
{
    if (!OM_validate_traversal())
        OM_recover_from_traversal_fail(true);
    const int first_failed = kv::catch_errors([&] {
        OM_traverse(w.root, mark_and_count, 0, &w);
        if (array_form && w.count > 0)
            w.array = static_cast<void **>(SM_alloc(w.count * int(sizeof(void *))));
    });
    w.deliver = first_failed == 0;
    const int second_failed = kv::catch_errors([&] { OM_traverse(w.root, unmark_and_hand_out, 0, &w); });
    if (second_failed != 0 || !OM_validate_traversal())
        OM_recover_from_traversal_fail(true);
    if (first_failed != 0 || second_failed != 0) {
        if (w.array)
            SM_free(w.array);
        w.array = nullptr;
        ERROR_reraise();
    }
}

} // namespace

extern "C" {

KV_API int OM_ask_objects_in_file(OM_root_object_t *root, void ***objects)
{
    return kv::boundary([&] {
        FileWalk w;
        w.root = root;
        *objects = nullptr;
        walk_file(w, true);
        *objects = w.stored > 0 ? w.array : nullptr;
        if (w.stored == 0 && w.array)
            SM_free(w.array);
        return w.stored;
    });
}

KV_API void OM_for_all_objects_in_file(OM_root_object_t *root, OM_file_object_fn_t function, void *data)
{
    kv::boundary([&] {
        FileWalk w;
        w.root = root;
        w.function = function;
        w.data = data;
        walk_file(w, false);
    });
}

KV_API kv_logical OM_unload_root_object(OM_root_object_t *root)
{
    OM_delete_root_object_data_t call{root, 0};
    CALLBACK_call_list(OM_delete_root_obj_reason, &call);
    if (!call.keep) {
        OM_delete_object(root);
        return true;
    }
    if (MACH__checking_level >= 1) {
        if (!OM_valid_pointer(root))
            KV_RAISE(580014, "&%p is not a valid OM object", static_cast<void *>(root));
        if (!derives(root, OM_root_object_c))
            KV_RAISE(580014, "Object &%p is of class %s, not of class %s", static_cast<void *>(root),
                     OM_ask_class_name(root->isa), OM_ask_class_name(OM_root_object_c));
    }
    if (root->om_flags & OM_disconnected_flag) {
        OM__log_for_write(root);
        root->file_head = nullptr;
        root->referenced_save_histories = nullptr;
    }
    return false;
}

} // extern "C"
