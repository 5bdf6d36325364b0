/*
 * Verification of the world, class assertions and leak tracking.
 *
 * How it works
 *  - OM_verify_world marks everything the world reaches with one graph walk (each object the
 *    walk offers is marked together with the strings and arrays it owns, recursively, since the
 *    walk passes through those without offering them), then sweeps object memory: each live
 *    object is counted for its class and either unmarked (reached) or reported as not connected.
 *    The sweep unmarks everything it meets, so no mark survives; a failed walk, or the error at
 *    the limits, clears the marks by brute force first. Per-class counts that disagree with the
 *    world's cached counts are reported. Reports are never raised.
 *  - Disconnected objects: the standard output gets one warning per call; the system log one
 *    line per object, with the object printed and its creation site while fewer than 200 were
 *    met in this call and fewer than 6000 in the whole process; at exactly either limit the line
 *    is short and, at a checking level above 0, the call ends with an internal error; beyond,
 *    the short line only.
 *  - The class assertions raise 580014 at their caller's source position (OM_check_object_class
 *    at its own, negated so that it is always logged).
 *  - Leak tracking keeps one resource-tracker pool per tracked class in a table indexed by class
 *    id. The pools are backable and every change of the table (its pointer and length, each
 *    entry) is saved in the undo journal first, so going back over a step undoes the tracking it
 *    started or stopped and the objects it recorded. A grown table replaces the old one: the new
 *    table is freed if the step is undone, the old one once the step can no longer be undone.
 *    Creators and destroyers of objects report a tracked class's objects through the object
 *    services (at a checking level above 0).
 *
 * Process state (the pool table and the process-wide count of disconnected objects) sits in one
 * struct.
 */
#include <torvo/om_verify.h>

#include "objects/access/om_checks_internal.h"
#include "objects/core/om_class_internal.h"

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om_class.h>
#include <torvo/om_print.h>
#include <torvo/om_stub.h>
#include <torvo/rsrctrk.h>
#include <torvo/sm.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"

#include <cstdio>

namespace {

struct VerifyState {
    RSRCTRK_pool **pools = nullptr; /* by class id; null where the class is not tracked */
    int n_pools = 0;
    int disconnected = 0; /* objects reported as not connected, by all calls together */
};
VerifyState vs;

constexpr int kCallLimit = 200;
constexpr int kProcessLimit = 6000;
constexpr int kTraceDepth = 12;

OM_object_t *header(const void *object) { return static_cast<OM_object_t *>(const_cast<void *>(object)); }
OM_class_t *class_of(const void *object) { return OM__class_record(header(object)->isa); }
const char *class_name_of(const void *object) { return OM__class_name(class_of(object)); }

/* A disconnected object printed briefly on the system log. */
void print_to_log(const void *object) { OM_error_print_object(object); }

OM_class_t *checked_class_record(int class_id)
{
    OM_class_t *cls = OM__class_record(class_id);
    if (!cls)
        KV_RAISE(580039, "Bad class id %d", class_id);
    return cls;
}

/* ---- verification ------------------------------------------------------------------------------ */

void mark(void *object)
{
    header(object)->om_flags |= OM_visit_flag;
    ++OM__number_of_traversal_marks;
}

/* Marks the strings and arrays an object owns, and theirs. */
void mark_owned(void *object, int depth)
{
    OM_class_t *cls = class_of(object);
    if (!cls || depth > 64)
        return;
    if (const OM_int_vla_t *offsets = cls->pointer_offsets) {
        const int32_t *offs = const_cast<OM_int_vla_t *>(offsets)->values();
        const int32_t *props = const_cast<OM_int_vla_t *>(cls->pointer_properties)->values();
        for (int k = 0; k < offsets->number_of_elements; ++k) {
            if (offs[k] <= 0 || !(props[k] & OM_prop_deref))
                continue;
            void *p;
            std::memcpy(&p, static_cast<char *>(object) + offs[k], sizeof p);
            if (p && OM_valid_pointer(p) && !(header(p)->om_flags & OM_visit_flag)) {
                mark(p);
                mark_owned(p, depth + 1);
            }
        }
    }
    /* The elements of an array that owns them: the objects of a pointer array with Deref, the
       strings of a string or UTF-8 string array (their attributes carry Deref too). */
    const OM_attribute_t *var = cls->variable_attribute;
    const bool holds_objects = var && (var->type == OM_type_pointer || var->type == OM_type_string ||
                                       var->type == OM_type_utf8_string);
    if (holds_objects && (var->properties & OM_prop_deref)) {
        const int count = static_cast<OM_int_vla_t *>(object)->number_of_elements;
        void **elements = reinterpret_cast<void **>(static_cast<char *>(object) + cls->size);
        for (int k = 0; k < count; ++k) {
            void *e = elements[k];
            if (e && OM_valid_pointer(e) && !(header(e)->om_flags & OM_visit_flag)) {
                mark(e);
                mark_owned(e, depth + 1);
            }
        }
    }
}

kv_logical mark_connected(void *object, void *)
{
    if (MACH__checking_level > 0 && !class_of(object))
        KV_RAISE(580039, "Bad class id %d", int(header(object)->isa));
    if (header(object)->om_flags & OM_visit_flag)
        return 1;
    mark(object);
    mark_owned(object, 0);
    return 0;
}

RSRCTRK_pool *pool_of(int class_id)
{
    return class_id >= 0 && class_id < vs.n_pools ? vs.pools[class_id] : nullptr;
}

void report_disconnected(void *object, int &in_call)
{
    if (in_call == 0) {
        std::fputs("WARNING: Some objects are not connected to the world - see system log\n", stdout);
        std::fflush(stdout);
    }
    ++vs.disconnected;
    ++in_call;
    if (vs.disconnected == kProcessLimit || in_call == kCallLimit) {
        ERROR_lprintf("WARNING: %s &%p is not connected to the world\n", class_name_of(object), object);
        if (MACH__checking_level > 0) {
            if (!OM_validate_traversal())
                OM_recover_from_traversal_fail(1);
            KV_INTERNAL("Too many disconnected objects");
        }
        return;
    }
    if (vs.disconnected > kProcessLimit || in_call > kCallLimit) {
        ERROR_lprintf("WARNING: %s &%p is not connected to the world\n", class_name_of(object), object);
        return;
    }
    ERROR_lprintf("WARNING: %s &%p is not connected to the world (this warning will be escalated to an error soon):\n",
                  class_name_of(object), object);
    print_to_log(object);
    const OM_class_t *cls = class_of(object);
    if (cls && (cls->state & OM_class_state_tracked)) {
        if (RSRCTRK_pool *pool = pool_of(cls->id)) {
            ERROR_lprintf("Object allocated at:\n");
            if (char *text = RSRCTRK_ask_creation_site(pool, object, nullptr)) {
                ERROR_lprintf("%s", text);
                SM_free(text);
            }
        }
    }
}

void verify_world()
{
    if (!OM_world)
        KV_INTERNAL("Assertion failed: OM_world != NULL");
    if (!OM_validate_traversal())
        OM_recover_from_traversal_fail(1);
    if (kv::catch_errors([] { OM_traverse(OM_world, mark_connected, 0, nullptr); }) != 0) {
        OM_recover_from_traversal_fail(1);
        ERROR_reraise();
    }
    const int n_classes = OM_world->number_of_classes;
    int *counts = static_cast<int *>(SM_alloc(int(sizeof(int)) * (n_classes > 0 ? n_classes : 1)));
    std::memset(counts, 0, sizeof(int) * size_t(n_classes > 0 ? n_classes : 1));
    int in_call = 0;
    const int failed = kv::catch_errors([&] {
        OM_object_iterator_t it;
        OM__init_object_iterator(&it, 0, 0);
        while (void *object = OM__next_object_iterator(&it)) {
            const int isa = header(object)->isa;
            if (isa > 0 && isa < n_classes)
                ++counts[isa];
            if (header(object)->om_flags & OM_visit_flag) {
                header(object)->om_flags &= uint16_t(~OM_visit_flag);
                --OM__number_of_traversal_marks;
                continue;
            }
            report_disconnected(object, in_call);
        }
    });
    if (failed) {
        SM_free(counts);
        if (!OM_validate_traversal())
            OM_recover_from_traversal_fail(1);
        ERROR_reraise();
    }
    const OM_int_vla_t *cached = OM_world->object_counts;
    const int n_cached = cached ? cached->number_of_elements : 0;
    for (int id = 1; id < n_classes; ++id) {
        const int c = id < n_cached ? const_cast<OM_int_vla_t *>(cached)->values()[id] : 0;
        if (counts[id] == c)
            continue;
        const char *name = OM__class_name(OM__class_record(id));
        ERROR_lprintf("%s: count mismatch actual %d cached %d\n", name, counts[id], c);
        std::printf("%s: count mismatch actual %d cached %d\n", name, counts[id], c);
    }
    std::fflush(stdout);
    SM_free(counts);
}

/* ---- class assertions ------------------------------------------------------------------------ */

bool of_class(const void *object, int class_id)
{
    return OM__derives_from(class_of(object), class_id);
}

/* The object printed briefly on the system log before a wrong-class error, when a log is open. */
void print_wrong_object(const void *object)
{
    if (FILE *log = ERROR_ask_system_log_stream())
        OM_custom_print_object(log, std::fprintf, object);
}

/* ---- leak tracking --------------------------------------------------------------------------- */

void free_table(void *table) { SM_free(table); }

/* Makes room for the class id in the pool table. */
void grow_table(int class_id)
{
    int n = OM_world ? OM_world->number_of_classes : 0;
    if (n < 2 * vs.n_pools)
        n = 2 * vs.n_pools;
    if (n <= class_id)
        n = class_id + 1;
    auto *table = static_cast<RSRCTRK_pool **>(SM_alloc_persistent(int(sizeof(RSRCTRK_pool *)) * n));
    for (int i = 0; i < n; ++i)
        table[i] = i < vs.n_pools ? vs.pools[i] : nullptr;
    UNDO_set_handler(table, free_table, nullptr);
    if (vs.pools)
        UNDO_set_delayed_call(vs.pools, free_table, nullptr);
    UNDO_save_bytes(&vs.n_pools, int(sizeof vs.n_pools));
    UNDO_save_bytes(&vs.pools, int(sizeof vs.pools));
    vs.pools = table;
    vs.n_pools = n;
}

void set_tracked(OM_class_t *cls, bool tracked)
{
    OM__log_for_write(cls);
    if (tracked)
        cls->state |= OM_class_state_tracked;
    else
        cls->state &= ~OM_class_state_tracked;
}

void count_changed(void *object, int class_id, int delta) { OM__object_count_changed(object, class_id, delta); }

} // namespace

void OM__install_leak_tracking() { OM__services.object_count_changed = count_changed; }

extern "C" {

KV_API void OM_verify_world(void)
{
    kv::boundary([] { verify_world(); });
}

KV_API void OM_check_object_class(const void *object, int class_id)
{
    kv::boundary([&] {
        if (!object)
            KV_RAISE(-580014, "NULL object");
        if (!OM_valid_pointer(object))
            KV_RAISE(-580014, "&%p is not a valid OM object", object);
        if (header(object)->isa == class_id)
            return;
        OM_print_object(object);
        print_wrong_object(object);
        KV_RAISE(-580014, "That (&%p) is not an object of class %s", object, OM_ask_class_name(class_id));
    });
}

KV_API void OM_class_error(const char *file, int line, const void *object, int class_id)
{
    kv::boundary([&] {
        if (!object)
            ERROR_internal(file, line, "OM_class_error: NULL object");
        if (!OM_valid_pointer(object))
            ERROR_raise(file, line, 580014, "&%p is not a valid OM object", object);
        print_wrong_object(object);
        ERROR_raise(file, line, 580014, "Object &%p is of class %s, not of class %s", object, class_name_of(object),
                    OM_ask_class_name(class_id));
    });
    __builtin_unreachable();
}

KV_API void *OM_check_ptr_class(const char *file, int line, const void *object, int class_id)
{
    return kv::boundary([&]() -> void * {
        if (!object)
            return nullptr;
        if (!OM_valid_pointer(object))
            ERROR_raise(file, line, 580014, "&%p is not a valid OM object", object);
        if (!of_class(object, class_id)) {
            print_wrong_object(object);
            ERROR_raise(file, line, 580014, "Object &%p is of class %s, not of class %s", object,
                        class_name_of(object), OM_ask_class_name(class_id));
        }
        return const_cast<void *>(object);
    });
}

KV_API TAG_t OM_check_tag_class(const char *file, int line, TAG_t tag, int class_id)
{
    return kv::boundary([&]() -> TAG_t {
        void *object = tag != NULL_TAG ? TAG_ask_pointer_of_tag(tag) : nullptr;
        if (!object)
            return tag;
        if (OM_is_stub(object) && !OM_is_subclass(class_id, OM_stub_c)) {
            /* A stub stands for an object of another file: that object's class is asked for. */
            const int object_class = static_cast<const OM_stub_t *>(object)->object_class;
            if (object_class == -1 || OM_is_subclass(object_class, class_id))
                return tag;
            ERROR_raise(file, line, 580014, "Stub %u is for an object of class %s, not of class %s", tag,
                        OM_ask_class_name(object_class), OM_ask_class_name(class_id));
        }
        if (!OM_valid_pointer(object))
            ERROR_raise(file, line, 580014, "%u resolves to &%p which is not a valid OM object", tag, object);
        if (!of_class(object, class_id)) {
            print_wrong_object(object);
            ERROR_raise(file, line, 580014, "Tag %u resolves to object &%p which is of class %s, not of class %s", tag,
                        object, class_name_of(object), OM_ask_class_name(class_id));
        }
        return tag;
    });
}

KV_API void OM_track_class(int class_id)
{
    kv::boundary([&] {
        OM_class_t *cls = checked_class_record(class_id);
        if (cls->state & OM_class_state_tracked)
            return;
        if (class_id >= vs.n_pools)
            grow_table(class_id);
        if (vs.pools[class_id])
            KV_INTERNAL("class %s already has non-NULL RSRCTRK pool", OM__class_name(cls));
        UNDO_save_bytes(&vs.pools[class_id], int(sizeof(RSRCTRK_pool *)));
        vs.pools[class_id] = RSRCTRK_create_pool(OM__class_name(cls), 1, kTraceDepth);
        OM__install_leak_tracking();
        set_tracked(cls, true);
    });
}

KV_API void OM_untrack_class(int class_id)
{
    kv::boundary([&] {
        OM_class_t *cls = checked_class_record(class_id);
        if (!(cls->state & OM_class_state_tracked))
            return;
        if (MACH__checking_level > 0 && class_id >= vs.n_pools)
            KV_INTERNAL("Assertion failed: classp->id < n_rsrctrk_pools");
        if (class_id < vs.n_pools && vs.pools[class_id]) {
            RSRCTRK_delete_pool(vs.pools[class_id]);
            UNDO_save_bytes(&vs.pools[class_id], int(sizeof(RSRCTRK_pool *)));
            vs.pools[class_id] = nullptr;
        }
        set_tracked(cls, false);
    });
}

KV_API void OM__object_count_changed(void *object, int class_id, int delta)
{
    kv::boundary([&] {
        OM_class_t *cls = MACH__checking_level > 0 ? checked_class_record(class_id) : OM__class_record(class_id);
        if (!cls || !(cls->state & OM_class_state_tracked))
            return;
        if (class_id >= vs.n_pools) {
            if (MACH__checking_level > 0)
                KV_INTERNAL("Assertion failed: classp->id < n_rsrctrk_pools");
            return;
        }
        RSRCTRK_pool *pool = vs.pools[class_id];
        if (!pool)
            return;
        if (delta > 0)
            RSRCTRK_alloc_resource(pool, object);
        else
            RSRCTRK_free_resource(pool, object);
    });
}

KV_API void OM_print_live_objects(FILE *stream, OM_live_print_fn_t print, int class_id)
{
    kv::boundary([&] {
        OM_class_t *cls = checked_class_record(class_id);
        RSRCTRK_pool *pool = (cls->state & OM_class_state_tracked) ? pool_of(class_id) : nullptr;
        if (!pool) {
            print(stream, "Class %s is not being tracked for leaks\n", OM__class_name(cls));
            return;
        }
        struct Listing {
            FILE *stream;
            OM_live_print_fn_t print;
            const char *name;
            int n;
        } listing{stream, print, OM__class_name(cls), 0};
        RSRCTRK_for_all_live_resources(
            pool,
            [](RSRCTRK_pool *p, const void *address, void *data) {
                auto *l = static_cast<Listing *>(data);
                if (l->n++ == 0) {
                    l->print(l->stream, "Live objects of class %s were allocated at:\n", l->name);
                    l->print(l->stream, "-------------------------------------------\n");
                }
                l->print(l->stream, "Object &%p\n", address);
                l->print(l->stream, "================\n");
                char *text = RSRCTRK_ask_creation_site(p, address, nullptr);
                l->print(l->stream, "%s\n", text ? text : "");
                if (text)
                    SM_free(text);
            },
            &listing);
        if (listing.n == 0)
            print(stream, "No live objects of class %s known about.\n", listing.name);
    });
}

} // extern "C"
