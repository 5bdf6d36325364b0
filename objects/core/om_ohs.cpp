/*
 * Object hash sets (OM_oset): unordered sets of object pointers by identity.
 *
 * How it works
 *  - An oset is a subobject holding an owned pointer array (table_object, the cells), its member
 *    count (size) and its used-cell count (count: members plus deleted cells). A cell is null
 *    (empty), the world's tombstone (deleted) or a member. Nothing but the pointer is stored: the
 *    hash is that of the address (MACH_hash_address_unbounded), so a set read from a file or
 *    copied has to re-place its members by their new addresses (OM__oset_just_loaded, run by the
 *    class's post_load and post_copy methods).
 *  - Probing, growth and shrinking follow the object manager's one hash-table scheme
 *    (om_hash_internal.h): growth before an insert that would make the table more than 80 %
 *    used, a rebuild after a delete when deleted cells outnumber twice the members.
 *  - Every write to the oset or its table is logged for undo first.
 *  - A rebuild makes a new table, places the members in cell order and deletes the old one; a
 *    member that is a stub takes its stub reference along to its new cell, so that the reference
 *    never names a cell of a deleted table.
 *  - Walks re-read the table and its length at every step: a callback that changes the oset (and
 *    so maybe rebuilds the table) never makes the walk read outside the current table.
 */
#include "objects/core/om_vla_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_hash_internal.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_ohs_internal.h"

#include <torvo/mach.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_ohs.h>
#include <torvo/om_stub.h>
#include <torvo/sm.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

using om_hash::Cell;

struct OsetState {
    bool checker_added = false;
} ohs;

OM_check_status_t check_oset(void *object, const OM_check_sink_t *sink, void *);

void add_checker_once()
{
    if (ohs.checker_added)
        return;
    OM_add_class_checker(OM_oset_c, check_oset, nullptr);
    ohs.checker_added = true;
}

uint32_t hash_of(const void *object) { return MACH_hash_address_unbounded(object); }
void *tombstone() { return OM_ask_tombstone(); }

/* Byte offset of cell i within a table object. */
int place_of(int i) { return int(sizeof(OM_pointer_vla_t) + size_t(i) * sizeof(void *)); }

int space_of(const OM_oset_t *s) { return s->table_object ? s->table_object->number_of_elements : 0; }

Cell state_of(const void *cell, const void *stone)
{
    return !cell ? Cell::Empty : cell == stone ? Cell::Deleted : Cell::Live;
}

om_hash::Probe probe(OM_oset_t *s, const void *object)
{
    void **cells = s->table_object->values();
    const void *stone = tombstone();
    return om_hash::probe(hash_of(object), space_of(s), [&](int i) { return state_of(cells[i], stone); },
                          [&](int i, bool) { return cells[i] == object; });
}

OM_oset_t *checked(void *oset)
{
    if (MACH__checking_level != 0) {
        if (!oset)
            KV_INTERNAL("Assertion failed: oset != NULL");
        if (static_cast<OM_object_t *>(oset)->isa != OM_oset_c)
            KV_INTERNAL("Assertion failed: OM_ask_object_class(oset) == OM_oset_c");
    }
    return static_cast<OM_oset_t *>(oset);
}

void check_object(const OM_oset_t *s, const void *object, bool membership)
{
    if (MACH__checking_level == 0)
        return;
    if (membership && object == s)
        KV_INTERNAL("Assertion failed: object != (OM_object_p_t) oset");
    if (!membership && !object)
        KV_INTERNAL("Assertion failed: object != NULL");
    if (object && object == tombstone())
        KV_INTERNAL("Assertion failed: object != TOMBSTONE");
}

/* Moves a stub member's reference from one cell to another, when it has one. */
void move_stub_reference(void *member, void *old_table, int old_cell, void *new_table, int new_cell)
{
    if (!OM_is_stub(member) || (old_table == new_table && old_cell == new_cell))
        return;
    if (!OM__find_stub_reference(static_cast<OM_stub_s *>(member), old_table, place_of(old_cell)))
        return;
    OM_fixup_stub_reference(member, old_table, place_of(old_cell), new_table, place_of(new_cell));
}

void set_counts(OM_oset_t *s, int size, int count)
{
    OM__log_for_write(s);
    s->size = size;
    s->count = count;
}

/* Rebuilds into a new table that holds at least wanted members: members in old cell order go to
   the first empty cell of their probe sequence. */
void rebuild(OM_oset_t *s, int64_t wanted)
{
    kv::boundary([&] {
        OM_pointer_vla_t *old_table = s->table_object;
        const int old_space = space_of(s);
        std::vector<void *> old(old_table->values(), old_table->values() + old_space);
        const int space = om_hash::rebuilt_space(wanted, int64_t(s->size) + 1);
        auto *table = static_cast<OM_pointer_vla_t *>(OM__create_simple_vla(OM_type_pointer, space));
        OM__set_vla_pointer(s, &s->table_object, table);
        const void *stone = tombstone();
        int placed = 0;
        for (int i = 0; i < old_space; ++i) {
            void *member = old[size_t(i)];
            if (state_of(member, stone) != Cell::Live)
                continue;
            void **cells = table->values();
            const int cell = om_hash::first_empty(hash_of(member), space, [&](int j) { return state_of(cells[j], stone); });
            if (cell < 0)
                om_hash::no_free_cell(space, placed, placed);
            OM__log_for_write(table);
            cells[cell] = member;
            ++placed;
            move_stub_reference(member, old_table, i, table, cell);
        }
        set_counts(s, placed, placed);
        OM__log_for_write(old_table);
        std::memset(old_table->values(), 0, size_t(old_space) * sizeof(void *));
        OM__delete_owned_object(old_table);
    });
}

/* The cell holding the object, or -1. */
int cell_of(OM_oset_t *s, const void *object) { return object ? probe(s, object).found : -1; }

void just_loaded(OM_oset_t *s)
{
    kv::boundary([&] {
        const int space = space_of(s);
        const void *stone = tombstone();
        OM_pointer_vla_t *table = s->table_object;
        std::vector<void *> old;
        if (table)
            old.assign(table->values(), table->values() + space);
        int members = 0;
        for (void *cell : old)
            members += state_of(cell, stone) == Cell::Live;
        /* A table that cannot be refilled in place (its length broken, or no room for an empty
           cell) is replaced by a rebuilt one. */
        if (!table || space < om_hash::kMinSpace || (space & (space - 1)) != 0 || members >= space) {
            if (!table) {
                auto *fresh = static_cast<OM_pointer_vla_t *>(OM__create_simple_vla(OM_type_pointer, om_hash::kMinSpace));
                OM__set_vla_pointer(s, &s->table_object, fresh);
                set_counts(s, 0, 0);
                return;
            }
            set_counts(s, members, space);
            rebuild(s, int64_t(members) + members / 4 + 1);
            return;
        }
        OM__log_for_write(table);
        void **cells = table->values();
        std::memset(cells, 0, size_t(space) * sizeof(void *));
        set_counts(s, 0, 0);
        int placed = 0;
        for (int i = 0; i < space; ++i) {
            void *member = old[size_t(i)];
            if (state_of(member, stone) != Cell::Live)
                continue;
            const int cell = om_hash::first_empty(hash_of(member), space, [&](int j) { return state_of(cells[j], stone); });
            if (cell < 0)
                om_hash::no_free_cell(space, placed, placed);
            cells[cell] = member;
            ++placed;
            move_stub_reference(member, table, i, table, cell);
        }
        set_counts(s, placed, placed);
    });
    add_checker_once();
}

OM_check_status_t check_oset(void *object, const OM_check_sink_t *sink, void *)
{
    auto *s = static_cast<OM_oset_t *>(object);
    OM_check_status_t status = OM_check_ok;
    const int space = space_of(s);
    const void *stone = tombstone();
    unsigned members = 0, deleted = 0, empty = 0;
    for (int i = 0; i < space; ++i) {
        void *cell = s->table_object->values()[i];
        switch (state_of(cell, stone)) {
        case Cell::Empty:
            ++empty;
            break;
        case Cell::Deleted:
            ++deleted;
            break;
        case Cell::Live:
            ++members;
            if (cell_of(s, cell) != i) {
                OM_check_message(sink, "oset &%p failed to refind slot %u", object, unsigned(i));
                status = OM_check_failed;
            }
            break;
        }
    }
    if (empty == 0) {
        OM_check_message(sink, "oset &%p has no empty cell", object);
        status = OM_check_failed;
    }
    if (int(members) != s->size) {
        OM_check_message(sink, "oset &%p size is wrong %u %d", object, members, s->size);
        status = OM_check_failed;
    }
    if (int(members + deleted) != s->count) {
        OM_check_message(sink, "oset &%p count is wrong %u %u %d", object, members, deleted, s->count);
        status = OM_check_failed;
    }
    return status;
}

} // namespace

extern "C" {

KV_API void *OM_create_oset(void)
{
    return kv::boundary([] {
        add_checker_once();
        auto *s = static_cast<OM_oset_t *>(OM_create_object(OM_oset_c));
        auto *table = static_cast<OM_pointer_vla_t *>(OM__create_simple_vla(OM_type_pointer, om_hash::kMinSpace));
        OM__set_vla_pointer(s, &s->table_object, table);
        set_counts(s, 0, 0);
        return static_cast<void *>(s);
    });
}

KV_API kv_logical OM_is_member_of_oset(void *oset, void *object)
{
    OM_oset_t *s = checked(oset);
    check_object(s, object, true);
    return cell_of(s, object) >= 0 ? 1 : 0;
}

KV_API kv_logical OM_insert_into_oset(void *oset, void *object)
{
    OM_oset_t *s = checked(oset);
    check_object(s, object, false);
    return kv::boundary([&]() -> kv_logical {
        if (om_hash::must_grow(s->count, space_of(s)))
            rebuild(s, 2 * int64_t(s->size) - 1);
        const om_hash::Probe p = probe(s, object);
        if (p.found >= 0)
            return 0;
        if (p.free < 0)
            om_hash::no_free_cell(space_of(s), s->count, s->size);
        void **cells = s->table_object->values();
        const bool reused = cells[p.free] != nullptr;
        OM__log_for_write(s->table_object);
        cells[p.free] = object;
        set_counts(s, s->size + 1, reused ? s->count : s->count + 1);
        return 1;
    });
}

KV_API kv_logical OM_delete_from_oset(void *oset, void *object)
{
    OM_oset_t *s = checked(oset);
    return kv::boundary([&]() -> kv_logical {
        const int cell = cell_of(s, object);
        if (cell < 0)
            return 0;
        OM__log_for_write(s->table_object);
        s->table_object->values()[cell] = tombstone();
        set_counts(s, s->size - 1, s->count);
        if (om_hash::must_shrink(s->count, s->size))
            rebuild(s, 2 * int64_t(s->size) - 1);
        return 1;
    });
}

KV_API kv_logical OM_for_all_in_oset(void *oset, OM_oset_fn_t function, void *data)
{
    OM_oset_t *s = checked(oset);
    return kv::boundary([&]() -> kv_logical {
        OM__WalkScope listed;
        for (int i = 0; i < space_of(s); ++i) {
            void *cell = s->table_object->values()[i];
            if (state_of(cell, tombstone()) == Cell::Live && function(cell, data))
                return 1;
        }
        return 0;
    });
}

KV_API void OM_delete_all_from_oset(void *oset)
{
    OM_oset_t *s = checked(oset);
    kv::boundary([&] {
        OM__log_for_write(s->table_object);
        std::memset(s->table_object->values(), 0, size_t(space_of(s)) * sizeof(void *));
        set_counts(s, 0, 0);
        rebuild(s, om_hash::kMinSpace);
    });
}

KV_API void OM_flatten_oset(void *oset, int *count, void ***array)
{
    OM_oset_t *s = checked(oset);
    const int size = s->size;
    auto **out = static_cast<void **>(SM_alloc(int(size_t(size > 0 ? size : 1) * sizeof(void *))));
    int j = 0;
    bool more = false;
    for (int i = 0; i < space_of(s); ++i) {
        void *cell = s->table_object->values()[i];
        if (state_of(cell, tombstone()) != Cell::Live)
            continue;
        if (j == size) {
            more = true;
            break;
        }
        out[j++] = cell;
    }
    if (more || j != size) {
        SM_free(out);
        KV_INTERNAL("Assertion failed: j == oset->size");
    }
    *count = size;
    *array = out;
}

KV_API int OM_sizeof_oset(void *oset) { return checked(oset)->size; }

KV_API void *OM_next_member_of_oset(void *oset, void *object)
{
    OM_oset_t *s = checked(oset);
    int from = 0;
    if (object) {
        const int cell = cell_of(s, object);
        if (cell < 0)
            KV_RAISE(580135, "object &%p which should be found in oset &%p is not", object, oset);
        from = cell + 1;
    }
    for (int i = from; i < space_of(s); ++i) {
        void *cell = s->table_object->values()[i];
        if (state_of(cell, tombstone()) == Cell::Live)
            return cell;
    }
    return nullptr;
}

KV_API void OM_rebuild_oset(void *object)
{
    if (MACH__checking_level != 0 &&
        (!object || !OM_is_subclass(static_cast<OM_object_t *>(object)->isa, OM_oset_c)))
        KV_INTERNAL("Assertion failed: OM_is_subclass(OM_ask_object_class(object), OM_oset_c)");
    just_loaded(static_cast<OM_oset_t *>(object));
}

KV_API void OM__oset_just_loaded(void *oset) { just_loaded(static_cast<OM_oset_t *>(oset)); }

KV_API OM_check_status_t OM__check_oset(void *oset, const OM_check_sink_t *sink, void *data)
{
    return check_oset(oset, sink, data);
}

} // extern "C"
