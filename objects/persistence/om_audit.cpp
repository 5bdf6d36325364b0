/*
 * Save audit trail of root objects: who saved a file, when, as which version, on which machine,
 * up to which object id, and a magic cookie that together with the save time names one save.
 *
 * How it works
 *  - The history lives in subobjects of the root: root.save_audit is the newest trail
 *    (OM_save_audit_trail, one per run of saves by one program), trails run newest first
 *    through `next`, and each trail's entries (OM_save_audit_trail_entry) newest first through
 *    `previous_save` from the trail's `saves`. Every store goes through the attribute access
 *    layer, so it is logged for undo and subobject owners follow the links.
 *  - A real entry has a save time or a cookie; an event has neither. root.sorted_entries holds
 *    the real entries oldest first. The latest real entry describes the save the next write
 *    makes: the writer refreshes it before writing and adds the next one afterwards.
 *  - A trail or entry is deleted only after the links it holds to older ones are cleared, since
 *    deleting an object deletes the subobjects it still holds.
 *  - Cookies come from the session's 48-bit generator (RAND_), seeded from the clock when the
 *    first cookie is drawn; a 0 is drawn again.
 *
 * Process state (whether the generator was seeded) sits in one struct.
 */
#include "objects/persistence/om_audit_internal.h"

#include "objects/core/om_object_internal.h"

#include <torvo/clock.h>
#include <torvo/mach.h>
#include <torvo/om_access.h>
#include <torvo/om_meta.h>
#include <torvo/om_pointer.h>
#include <torvo/rand.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct AuditState {
    bool seeded = false; /* the cookie generator has been seeded this session */
};
AuditState state;

constexpr const char *kUnknownUser = "Unknown User";

/* ---- reading the trail ------------------------------------------------------------------------ */

void *trail_of(const OM_root_object_t *root) { return OM_ask_pointer(root, ATT_save_audit); }
void *next_trail(const void *trail) { return OM_ask_pointer(trail, ATT_next); }
void *saves_of(const void *trail) { return OM_ask_pointer(trail, ATT_saves); }
void *previous_of(const void *entry) { return OM_ask_pointer(entry, ATT_previous_save); }

uint32_t save_time_of(const void *entry) { return uint32_t(OM_ask_int(entry, ATT_save_time)); }
int cookie_of(const void *entry) { return OM_ask_int(entry, ATT_magic_cookie); }
int max_id_of(const void *entry) { return OM_ask_int(entry, ATT_max_object_id); }
int version_of(const void *entry) { return OM_ask_int(entry, ATT_version); }

bool is_real(const void *entry) { return save_time_of(entry) != 0 || cookie_of(entry) != 0; }

/* The string object in a string slot, null when the slot holds none (the access layer answers
   "" for both). */
const OM_string_t *string_slot(const void *object, int class_id, int attribute_id)
{
    const int offset = OM_ask_attribute_offset(class_id, attribute_id);
    const OM_string_t *s;
    std::memcpy(&s, static_cast<const char *>(object) + offset, sizeof s);
    return s;
}

/* The user an entry stores itself, or null. */
const char *stored_user(const void *entry)
{
    const OM_string_t *s = string_slot(entry, OM_save_audit_trail_entry_c, ATT_user);
    return s ? const_cast<OM_string_t *>(s)->chars() : nullptr;
}

/* The user of an entry: its own, else that of the nearest earlier entry of its trail that
   stores one, else null. */
const char *effective_user(const void *entry)
{
    for (const void *e = entry; e; e = previous_of(e))
        if (const char *user = stored_user(e))
            return user;
    return nullptr;
}

const char *program_of(const void *trail) { return OM_ask_string(trail, ATT_program_version); }

/* The root's next object id less 1, as the unsigned counter it is. */
int highest_object_id(const OM_root_object_t *root) { return int(uint32_t(root->next_object_id) - 1u); }

struct Found {
    void *trail = nullptr;
    void *entry = nullptr;
};

Found latest_real(const OM_root_object_t *root)
{
    for (void *t = trail_of(root); t; t = next_trail(t))
        for (void *e = saves_of(t); e; e = previous_of(e))
            if (is_real(e))
                return {t, e};
    return {};
}

void *require_latest_real(const OM_root_object_t *root)
{
    void *entry = latest_real(root).entry;
    if (!entry)
        KV_INTERNAL("Could not find save entry for root object &%p", static_cast<const void *>(root));
    return entry;
}

/* ---- sorted_entries --------------------------------------------------------------------------- */

int sorted_length(const OM_root_object_t *root) { return OM_ask_array_length(root, ATT_sorted_entries, 0, nullptr); }

void set_sorted(OM_root_object_t *root, int index, void *entry)
{
    OM_set_pointer_elem(root, ATT_sorted_entries, entry, 1, &index);
}

void *sorted_at(const OM_root_object_t *root, int index)
{
    return OM_ask_pointer_elem(root, ATT_sorted_entries, 1, &index);
}

void append_sorted(OM_root_object_t *root, void *entry)
{
    const int n = sorted_length(root);
    OM_set_array_length(root, ATT_sorted_entries, n + 1, 0, nullptr);
    set_sorted(root, n, entry);
}

/* Takes an entry out of sorted_entries, searching from the newest end. */
void remove_sorted(OM_root_object_t *root, const void *entry)
{
    for (int i = sorted_length(root) - 1; i >= 0; --i)
        if (sorted_at(root, i) == entry) {
            OM_remove_elems(root, ATT_sorted_entries, i, 1, 0, nullptr);
            return;
        }
}

/* ---- making entries --------------------------------------------------------------------------- */

int new_cookie()
{
    if (!state.seeded) {
        RAND_srand48(long(CLOCK_gmt()));
        state.seeded = true;
    }
    long cookie;
    do
        cookie = RAND_lrand48();
    while (cookie == 0);
    return int(cookie);
}

void *new_trail(OM_root_object_t *root, const char *program, void *next)
{
    void *trail = OM_create_object(OM_save_audit_trail_c);
    OM_set_string(trail, ATT_program_version, program);
    OM_set_pointer(trail, ATT_next, next);
    OM_set_pointer(root, ATT_save_audit, trail);
    return trail;
}

/* Links a new entry at the head of a trail. */
void push_entry(void *trail, void *entry)
{
    OM_set_pointer(entry, ATT_previous_save, saves_of(trail));
    OM_set_pointer(trail, ATT_saves, entry);
}

void add_entry(OM_root_object_t *root, bool real, const char *program)
{
    if (!program)
        program = "";
    void *trail = trail_of(root);
    if (trail && std::strcmp(program_of(trail), program) == 0) {
        void *latest = saves_of(trail);
        if (latest && version_of(latest) == root->version && max_id_of(latest) == highest_object_id(root))
            return;
    } else {
        trail = new_trail(root, program, trail);
    }

    void *entry = OM_create_object(OM_save_audit_trail_entry_c);
    OM_set_int(entry, ATT_save_time, real ? int(CLOCK_gmt()) : 0);
    OM_set_int(entry, ATT_magic_cookie, real ? new_cookie() : 0);
    OM_set_int(entry, ATT_max_object_id, highest_object_id(root));
    OM_set_int(entry, ATT_version, root->version);
    OM_set_int(entry, ATT_machine, MACH_ask_local_machine());
    void *newest = saves_of(trail);
    const char *user = MACH_ask_username();
    const char *before = newest ? effective_user(newest) : nullptr;
    if (!newest || (before && std::strcmp(before, user) != 0))
        OM_set_string(entry, ATT_user, user);
    push_entry(trail, entry);
    if (real)
        append_sorted(root, entry);
}

/* Deletes an entry alone (the older entries it links to stay). */
void delete_entry(void *entry)
{
    OM_set_pointer(entry, ATT_previous_save, nullptr);
    OM_delete_object(entry);
}

/* Deletes a trail alone (the older trails it links to stay). */
void delete_trail(void *trail)
{
    OM_set_pointer(trail, ATT_next, nullptr);
    OM_delete_object(trail);
}

} // namespace

void *OM__latest_real_save_entry(const OM_root_object_t *root) { return latest_real(root).entry; }

void OM__add_save_audit_entry(OM_root_object_t *root) { add_entry(root, true, MACH_ask_program_name()); }

void OM__update_save_audit_entry(OM_root_object_t *root)
{
    void *entry = require_latest_real(root);
    if (version_of(entry) != root->version)
        KV_INTERNAL("Entry version %d != root_object->version %d for root_object &%p", version_of(entry),
                    int(root->version), static_cast<void *>(root));
    OM_set_int(entry, ATT_save_time, int(CLOCK_gmt()));
    OM_set_int(entry, ATT_max_object_id, highest_object_id(root));
}

void OM__update_save_audit_object_id(OM_root_object_t *root)
{
    if (void *entry = latest_real(root).entry)
        OM_set_int(entry, ATT_max_object_id, highest_object_id(root));
}

void OM__update_save_audit_version(OM_root_object_t *root)
{
    OM_set_int(require_latest_real(root), ATT_version, root->version);
}

void OM__delete_audit_from_root(OM_root_object_t *root)
{
    void *trail = trail_of(root);
    if (!trail)
        KV_INTERNAL("Audit trail of root object &%p is NULL", static_cast<void *>(root));
    void *latest = saves_of(trail);
    if (latest && previous_of(latest))
        KV_INTERNAL("Audit trail of root object &%p has more than one entry", static_cast<void *>(root));
    OM_set_pointer(root, ATT_save_audit, nullptr);
    OM_delete_object(trail);
    OM_set_array_length(root, ATT_sorted_entries, 0, 0, nullptr);
}

void OM__save_audit_before_write(OM_root_object_t *root, bool no_audit)
{
    if (no_audit)
        OM__delete_audit_from_root(root);
    else
        OM__update_save_audit_entry(root);
}

void OM__save_audit_after_write(OM_root_object_t *root)
{
    OM_set_int(root, ATT_version, root->version + 1);
    OM__add_save_audit_entry(root);
}

void OM__reorder_v4_save_audits(OM_root_object_t *root)
{
    struct Pair {
        void *trail;
        void *entry;
    };
    kv::boundary([&] {
        std::vector<Pair> pairs;
        pairs.reserve(32);
        for (void *t = trail_of(root); t; t = next_trail(t))
            for (void *e = saves_of(t); e; e = previous_of(e))
                pairs.push_back({t, e});
        std::stable_sort(pairs.begin(), pairs.end(),
                         [](const Pair &a, const Pair &b) { return save_time_of(a.entry) < save_time_of(b.entry); });

        const int n = int(pairs.size());
        OM_set_array_length(root, ATT_sorted_entries, 0, 0, nullptr);
        OM_set_array_length(root, ATT_sorted_entries, n, 0, nullptr);
        void *old_trails = trail_of(root);
        void *made = nullptr;
        for (int i = 0; i < n; ++i) {
            const Pair &pair = pairs[size_t(i)];
            const bool same_trail = i > 0 && pairs[size_t(i) - 1].trail == pair.trail;
            if (!same_trail) {
                void *trail = OM_create_object(OM_save_audit_trail_c);
                OM_set_string(trail, ATT_program_version, program_of(pair.trail));
                OM_set_pointer(trail, ATT_next, made);
                made = trail;
            }
            void *entry = OM_create_object(OM_save_audit_trail_entry_c);
            OM_set_int(entry, ATT_save_time, int(save_time_of(pair.entry)));
            const char *user = stored_user(pair.entry);
            const char *previous = same_trail ? stored_user(pairs[size_t(i) - 1].entry) : nullptr;
            if (user && !(previous && std::strcmp(previous, user) == 0))
                OM_set_string(entry, ATT_user, user);
            OM_set_int(entry, ATT_version, version_of(pair.entry));
            OM_set_int(entry, ATT_machine, OM_ask_int(pair.entry, ATT_machine));
            OM_set_int(entry, ATT_magic_cookie, 0);
            OM_set_int(entry, ATT_max_object_id, highest_object_id(root));
            push_entry(made, entry);
            set_sorted(root, i, entry);
        }
        OM_set_pointer(root, ATT_save_audit, made);
        if (old_trails)
            OM_delete_object(old_trails);
    });
}

void OM__save_audit_just_loaded(OM_root_object_t *root)
{
    int count = 0;
    for (void *t = trail_of(root); t; t = next_trail(t))
        for (void *e = saves_of(t); e; e = previous_of(e))
            count += is_real(e) ? 1 : 0;
    OM_set_array_length(root, ATT_sorted_entries, 0, 0, nullptr);
    OM_set_array_length(root, ATT_sorted_entries, count, 0, nullptr);
    int index = count;
    for (void *t = trail_of(root); t; t = next_trail(t))
        for (void *e = saves_of(t); e; e = previous_of(e))
            if (is_real(e))
                set_sorted(root, --index, e);
}

extern "C" {

KV_API void OM_add_save_audit_entry_event(OM_root_object_t *root, const char *program)
{
    add_entry(root, false, program);
}

KV_API void OM_purge_duplicate_save_audit(OM_root_object_t *root)
{
    void *trail = trail_of(root);
    void *latest = trail ? saves_of(trail) : nullptr;
    if (!latest)
        return;
    void *previous = previous_of(latest);
    if (!previous && next_trail(trail))
        previous = saves_of(next_trail(trail));
    if (!previous)
        return;
    if (max_id_of(latest) == max_id_of(previous)) {
        OM_set_pointer(trail, ATT_saves, previous_of(latest));
        if (is_real(latest))
            remove_sorted(root, latest);
        delete_entry(latest);
        if (!saves_of(trail)) {
            OM_set_pointer(root, ATT_save_audit, next_trail(trail));
            delete_trail(trail);
        }
    }
    void *newest = trail_of(root);
    void *entry = newest ? saves_of(newest) : nullptr;
    OM_set_int(root, ATT_version, entry ? version_of(entry) : 0);
}

KV_API kv_logical OM_for_all_save_audit_entries(const OM_root_object_t *root, OM_save_audit_fn_t fn, void *data)
{
    for (void *t = trail_of(root); t; t = next_trail(t)) {
        const char *program = program_of(t);
        for (void *e = saves_of(t); e; e = previous_of(e)) {
            const char *user = effective_user(e);
            if (fn(program, user ? user : kUnknownUser, save_time_of(e), version_of(e), max_id_of(e),
                   OM_ask_int(e, ATT_machine), data))
                return 1;
        }
    }
    return 0;
}

} // extern "C"
