/*
 * Consistency checks: the registry of class checkers, the grading of findings and the form of
 * a finding.
 *
 * How it works
 *  - The checker table holds one list head per class id in persistent storage, grown to the
 *    world's number of classes when a checker is registered for a class beyond it. Checkers are
 *    appended, so each class's list is in registration order; registrations are for the life of
 *    the process and are not undone.
 *  - Checking an object raises OM__check_generation by one; running a class's checkers first
 *    runs those of its superclasses (so those of the root class run first), then the class's
 *    own. Each checker notes the generation in its stamp before it runs and is skipped when the
 *    stamp already equals it, so that no checker runs twice on one object.
 *  - Grades: 0 ok, 1 user warnings, 2 development warnings, 3 failed; two grades combine to the
 *    worse, except that user and development warnings together give development warnings.
 */
#include <torvo/om_check.h>
#include <torvo/sm.h>
#include <torvo/traceback.h>

#include "foundation/traceback_internal.h"
#include "objects/access/om_access_internal.h"

namespace {

struct CheckerTable {
    OM_class_checker_t **heads = nullptr;
    int length = 0;
};
constinit CheckerTable ct{};

} // namespace

int OM__check_generation = 0;

OM_check_status_t OM__run_class_checkers(void *object, const OM_check_sink_t *sink, const OM_class_t *cls)
{
    OM_check_status_t status = OM_check_ok;
    if (!cls)
        return status;
    for (const OM_class_link_t *l = cls->superclass_links; l; l = l->next_superclass_link) {
        OM_check_status_t s = OM__run_class_checkers(object, sink, l->superclass);
        if (s != OM_check_ok)
            status = OM_escalate_status(status, s);
    }
    if (cls->id <= 0 || cls->id >= ct.length)
        return status;
    for (OM_class_checker_t *c = ct.heads[cls->id]; c; c = c->next) {
        if (c->stamp == OM__check_generation)
            continue;
        c->stamp = OM__check_generation;
        OM_check_status_t s = c->function(object, sink, c->data);
        if (s != OM_check_ok)
            status = OM_escalate_status(status, s);
    }
    return status;
}

extern "C" {

KV_API OM_class_checker_t *OM_add_class_checker(int class_id, OM_class_checker_fn_t function, void *data)
{
    const int n_classes = OM_world ? OM_world->number_of_classes : 0;
    if (class_id <= 0 || class_id >= n_classes)
        KV_INTERNAL("Bad class id %d passed to OM_add_class_checker", class_id);
    if (class_id >= ct.length) {
        ct.heads = static_cast<OM_class_checker_t **>(
            SM_crealloc_persistent(ct.heads, n_classes, int(sizeof(OM_class_checker_t *))));
        ct.length = n_classes;
    }
    auto *c = static_cast<OM_class_checker_t *>(SM_alloc_persistent(int(sizeof(OM_class_checker_t))));
    *c = OM_class_checker_t{nullptr, function, data, 0};
    OM_class_checker_t **tail = &ct.heads[class_id];
    while (*tail)
        tail = &(*tail)->next;
    *tail = c;
    return c;
}

KV_API OM_check_status_t OM_escalate_status(OM_check_status_t a, OM_check_status_t b)
{
    if (b == OM_check_ok)
        return a;
    if (MACH__checking_level > 0 && (b < OM_check_user_warnings || b > OM_check_failed))
        KV_INTERNAL("Unrecognised OM_check_status %d passed to OM_escalate_status\n", b);
    if (a == OM_check_ok)
        return b;
    if (a == OM_check_failed || b == OM_check_failed)
        return OM_check_failed;
    if (a == OM_check_user_warnings && b == OM_check_user_warnings)
        return OM_check_user_warnings;
    return OM_check_development_warnings;
}

KV_API __attribute__((noinline)) void OM_check_message(const OM_check_sink_t *sink, const char *format, ...)
{
    /* The routine that reported the finding: the caller of this function. */
    char routine[256] = "";
    void *caller = ERROR_address_of_caller();
    if (caller && ERROR__routine_name_bounded(caller, routine, sizeof routine))
        sink->printf_fn(sink->stream, "CHECK: (from routine %s) ", routine);
    else
        sink->printf_fn(sink->stream, "CHECK: ");
    va_list args;
    va_start(args, format);
    sink->vprintf_fn(sink->stream, format, args);
    va_end(args);
    sink->printf_fn(sink->stream, "\n");
}

} // extern "C"
