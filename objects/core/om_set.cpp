/*
 * Sets: the generic set interface, double-hash sets and tag sets.
 *
 * How it works
 *  - The generic operations look at the set's class: an OM_2hash_set (or a subclass) goes to
 *    the double-hash code here, any other set to the ordered sets through their service table.
 *  - A double-hash set keeps its cells in two owned arrays, the stored hashes (table_hash) and
 *    the members (table_object, whose owner is the set), with space cells, count used cells and
 *    size members; the table itself is the double-hash table of om_hash_internal.h, run on the
 *    set through SetHost, which logs the set and its arrays for undo before every write. A rebuild
 *    makes two new arrays and gives the old ones up (the member cells cleared first).
 *  - Its four functions are function values: a registered name and a pointer that caches the
 *    name's function. A pointer that is null (a set read from a file) is found by name on first
 *    use and stored back into the set (logged); a name that is not declared then raises 580082.
 *    Lookups by key use key_hash and lookup_compare, everything else object_hash and
 *    object_compare; a member is the object itself or compares 0 with it.
 *  - A tag set is a double-hash set of tagged objects whose keys are addresses of tags: the key
 *    hash and the member hash are OM_hash_int of the tag, and a key matches the member whose
 *    tag slot holds it.
 *  - Walks and iterators go through the cells in index order. A walk whose callback changes the
 *    set's size ends in an internal error once the callback returns; it reads the set's tables
 *    anew for every cell, so a callback that rebuilt the table is never followed into freed
 *    memory. An iterator holds its cell index in a persistent record and refuses (580093) to go
 *    on when the set's size changed since it was made, or when object memory went back since
 *    its last step to the mark that was current then or an older one (the set or the member it
 *    holds may be gone); the record starts with its watch on going back (om_mark.cpp), as an
 *    ordered set's iterator position does.
 */
#include "objects/core/om_set_internal.h"

#include "objects/core/om_vla_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_hash_internal.h"

#include <torvo/om_check.h>
#include <torvo/om_function.h>
#include <torvo/om_stub.h>
#include <torvo/sm.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using om_hash::stored;

/* A stub member whose stub reference lies in the cells a rebuild gives up: the reference
   follows the member into the new cells. */
struct MovingStub {
    void *stub;
    int old_offset;
};

/* Byte offset of cell i in a member array (the slot a stub reference records). */
int cell_offset(int i) { return int(sizeof(OM_pointer_vla_t) + size_t(i) * sizeof(void *)); }

/* The set and its arrays as the double-hash table's host. */
struct SetHost {
    OM_2hash_set_t *set;
    /* While a rebuild moves the members: the member array given up, and its stub members. */
    mutable OM_pointer_vla_t *old_cells = nullptr;
    mutable std::vector<MovingStub> moving{};

    int space() const { return set->space; }
    int count() const { return set->count; }
    int size() const { return set->size; }
    uint32_t hash(int i) const { return uint32_t(set->table_hash->values()[i]); }
    void *object(int i) const { return set->table_object->values()[i]; }

    void set_cell(int i, uint32_t h, void *object) const
    {
        OM__log_for_write(set->table_hash);
        set->table_hash->values()[i] = int32_t(h);
        OM__log_for_write(set->table_object);
        set->table_object->values()[i] = object;
        if (!moving.empty() && object)
            follow_stub(i, object);
    }
    /* A stub member placed into cell i by a rebuild takes its stub reference along. */
    void follow_stub(int i, void *object) const
    {
        for (size_t k = 0; k < moving.size(); ++k)
            if (moving[k].stub == object) {
                OM_fixup_stub_reference(object, old_cells, moving[k].old_offset, set->table_object, cell_offset(i));
                moving.erase(moving.begin() + std::ptrdiff_t(k));
                return;
            }
    }
    void set_counts(int count, int size) const
    {
        OM__log_for_write(set);
        set->count = count;
        set->size = size;
    }
    void new_cells(int space) const
    {
        OM_int_vla_t *old_hashes = set->table_hash;
        OM_pointer_vla_t *old_objects = set->table_object;
        auto *objects = static_cast<OM_pointer_vla_t *>(OM__create_simple_vla(OM_type_pointer, space));
        auto *hashes = static_cast<OM_int_vla_t *>(OM__create_simple_vla(OM_type_int, space));
        OM__set_vla_pointer(set, &set->table_object, objects);
        OM__set_vla_pointer(set, &set->table_hash, hashes);
        OM__log_for_write(set);
        set->space = space;
        OM__delete_owned_object(old_hashes);
        moving.clear();
        old_cells = old_objects;
        if (old_objects)
            for (int i = 0; i < old_objects->number_of_elements; ++i) {
                void *member = old_objects->values()[i];
                if (member && OM_is_stub(member) &&
                    OM__find_stub_reference(static_cast<OM_stub_s *>(member), old_objects, cell_offset(i)))
                    moving.push_back(MovingStub{member, cell_offset(i)});
            }
        if (old_objects) {
            OM__log_for_write(old_objects);
            std::memset(old_objects->values(), 0, size_t(old_objects->number_of_elements) * sizeof(void *));
            OM__delete_owned_object(old_objects);
        }
    }
};
using Table = om_hash::DoubleHash<SetHost>;

OM_2hash_set_t *as_2hash(void *set) { return static_cast<OM_2hash_set_t *>(set); }

/* The function of a function value: its cached pointer, else the name's registered function,
   stored back (580082 when there is none). */
template <class F>
F resolve(OM_2hash_set_t *set, OM_function_t &f)
{
    if (f.function && f.function != OM_forward_function_reference)
        return reinterpret_cast<F>(f.function);
    OM_fn_t fn = f.name ? OM_lookup_function(f.name) : nullptr;
    if (!fn)
        KV_RAISE(580082, "No function \"%s\" found to call", f.name ? f.name : "(null)");
    OM__log_for_write(set);
    f.function = fn;
    return reinterpret_cast<F>(fn);
}

/* A member equal to an object: the object itself, or one that compares 0. */
struct Same {
    OM_set_compare_fn_t compare;
    bool operator()(const void *object, const void *member) const { return object == member || compare(object, member) == 0; }
};

struct ObjectFns {
    uint32_t hash;
    Same same;
};
ObjectFns object_fns(OM_2hash_set_t *s, const void *object)
{
    auto hash = resolve<OM_set_hash_fn_t>(s, s->object_hash);
    auto compare = resolve<OM_set_compare_fn_t>(s, s->object_compare);
    return ObjectFns{stored(hash(object)), Same{compare}};
}

int cell_of_member(OM_2hash_set_t *s, void *object, bool first_by_compare)
{
    ObjectFns f = object_fns(s, object);
    return Table::cell_of(SetHost{s}, object, f.hash, f.same, first_by_compare);
}

/* The first cell from i on that holds a member, or -1. */
int next_live(const OM_2hash_set_t *s, int i)
{
    for (; i < s->space; ++i)
        if (uint32_t(s->table_hash->values()[i]) > om_hash::kDeletedHash)
            return i;
    return -1;
}

const OM_class_t *class_of_set(const void *set)
{
    const int id = static_cast<const OM_object_t *>(set)->isa;
    if (MACH__checking_level > 0 && (id <= 0 || id >= OM_number_of_classes || !OM_class_index[id]))
        KV_RAISE(580039, "Bad class id %d", id);
    return OM__class_record(id);
}

bool class_is_2hash(int class_id, const OM_class_t *cls)
{
    if (OM_2hash_set_c > 0 && class_id == OM_2hash_set_c)
        return true;
    return cls && OM_2hash_set_c > 0 && OM__derives_from(cls, OM_2hash_set_c);
}

const OM__ordered_set_ops_t &ordered()
{
    return *OM__service(OM__services.ordered_sets, "Ordered sets");
}

/* The function names a set keeps: the registry's own copy, valid for the whole session. */
const char *kept_name(const char *name) { return name ? OM_lookup_unique_function_name(name) : nullptr; }

OM_function_t value_of(const char *name, void (*fn)())
{
    return OM_function_t{kept_name(name), fn};
}

void *create_set(const void *near_object, const char *lookup, const char *object, const char *key_hash,
                 const char *object_hash)
{
    OM_function_t l = OM_lookup_function_t(lookup), o = OM_lookup_function_t(object);
    OM_function_t k = OM_lookup_function_t(key_hash), h = OM_lookup_function_t(object_hash);
    return OM_create_2hash_set(near_object, l.name, reinterpret_cast<OM_set_compare_fn_t>(l.function), o.name,
                               reinterpret_cast<OM_set_compare_fn_t>(o.function), k.name,
                               reinterpret_cast<OM_set_hash_fn_t>(k.function), h.name,
                               reinterpret_cast<OM_set_hash_fn_t>(h.function), 0);
}

/* ---- tag sets -------------------------------------------------------------------------------- */

TAG_t tag_of_member(const void *member) { return static_cast<const OM_tagged_head_t *>(member)->tag; }

int tag_set_lookup_compare(const void *key, const void *member)
{
    return *static_cast<const TAG_t *>(key) == tag_of_member(member) ? 0 : 1;
}
unsigned tag_set_key_hash(const void *key) { return OM_hash_int(int(*static_cast<const TAG_t *>(key))); }
unsigned tag_set_object_hash(const void *member) { return OM_hash_int(int(tag_of_member(member))); }

[[noreturn]] void tag_resolves_to_null(TAG_t tag) { KV_INTERNAL("Tag %u resolves to NULL", tag); }

struct TagWalk {
    OM_tag_set_fn_t function;
    void *data;
};
kv_logical call_with_tag(void *member, void *data)
{
    auto *w = static_cast<TagWalk *>(data);
    return w->function(tag_of_member(member), w->data);
}

template <class T>
struct Filler {
    T *out;
    int room;
    int n;
};
kv_logical fill_member(void *member, void *data)
{
    auto *f = static_cast<Filler<void *> *>(data);
    if (f->n < f->room)
        f->out[f->n++] = member;
    return 0;
}
kv_logical fill_tag(void *member, void *data)
{
    auto *f = static_cast<Filler<TAG_t> *>(data);
    if (f->n < f->room)
        f->out[f->n++] = tag_of_member(member);
    return 0;
}

} // namespace

/* ---- internal -------------------------------------------------------------------------------- */

bool OM__is_2hash_set(const void *set)
{
    const int id = static_cast<const OM_object_t *>(set)->isa;
    return class_is_2hash(id, class_of_set(set));
}

void OM__collect_set_members(void *set, std::vector<void *> &out)
{
    if (!OM__is_2hash_set(set)) {
        ordered().for_all(
            set,
            [](void *member, void *data) -> kv_logical {
                static_cast<std::vector<void *> *>(data)->push_back(member);
                return 0;
            },
            &out);
        return;
    }
    const OM_2hash_set_t *s = as_2hash(set);
    out.reserve(out.size() + size_t(std::max(s->size, 0)));
    const int32_t *hashes = s->table_hash->values();
    void *const *members = s->table_object->values();
    for (int i = 0; i < s->space; ++i)
        if (uint32_t(hashes[i]) > om_hash::kDeletedHash)
            out.push_back(members[i]);
}

void OM__register_object_set_fns()
{
    OM_declare_function("OM_hash_identity", reinterpret_cast<OM_fn_t>(OM_hash_identity));
    OM_declare_function("OM_set_compare_identity", reinterpret_cast<OM_fn_t>(OM_set_compare_identity));
    OM_declare_function("OM_set_lookup_identity", reinterpret_cast<OM_fn_t>(OM_set_lookup_identity));
}

void OM__register_tag_set_fns()
{
    OM_declare_function("OM__tag_set_key_hash", reinterpret_cast<OM_fn_t>(tag_set_key_hash));
    OM_declare_function("OM__tag_set_object_hash", reinterpret_cast<OM_fn_t>(tag_set_object_hash));
    OM_declare_function("OM__tag_set_lookup_compare", reinterpret_cast<OM_fn_t>(tag_set_lookup_compare));
}

void OM__register_2hash_set_fns() { OM_add_class_checker(OM_2hash_set_c, OM__check_2hash_set, nullptr); }

void OM__2hash_set_just_loaded(void *set)
{
    OM_2hash_set_t *s = as_2hash(set);
    auto hash = resolve<OM_set_hash_fn_t>(s, s->object_hash);
    SetHost host{s};
    for (int i = 0; i < s->space; ++i)
        if (uint32_t(s->table_hash->values()[i]) > om_hash::kDeletedHash)
            host.set_cell(i, stored(hash(host.object(i))), host.object(i));
    Table::rebuild(host, int64_t(s->size) + s->size / 5);
}

void OM__2hash_set_cell_replaced(void *holder, int offset)
{
    void *owner = OM__pointer_vla_owner(holder);
    if (!owner || !OM__is_2hash_set(owner))
        return;
    OM_2hash_set_t *s = as_2hash(owner);
    const int first = cell_offset(0);
    if (s->table_object != holder || offset < first || (offset - first) % int(sizeof(void *)) != 0)
        return;
    const int i = (offset - first) / int(sizeof(void *));
    SetHost host{s};
    if (i >= s->space || host.hash(i) <= om_hash::kDeletedHash)
        return;
    void *member = host.object(i);
    if (member && OM_is_stub(member))
        return; /* its stub reference names this cell: it stays */
    /* The member's hash may depend on its address: a cell whose stored hash no longer matches
       gives its member up and the member goes in again; a cleared cell is a member removed. */
    if (member && object_fns(s, member).hash == host.hash(i))
        return;
    host.set_cell(i, om_hash::kDeletedHash, nullptr);
    host.set_counts(s->count, s->size - 1);
    if (member) {
        ObjectFns f = object_fns(s, member);
        Table::insert(host, member, f.hash, f.same);
    }
}

void OM__2hash_set_swap_member(void *set, void *member, void *replacement, void **new_holder, int *new_offset)
{
    OM_2hash_set_t *s = as_2hash(set);
    *new_holder = nullptr;
    *new_offset = -1;
    const int cell = cell_of_member(s, member, false);
    if (cell < 0)
        return;
    SetHost host{s};
    Table::remove_at(host, cell);
    if (!replacement)
        return;
    ObjectFns f = object_fns(s, replacement);
    Table::insert(host, replacement, f.hash, f.same);
    const int at = cell_of_member(s, replacement, false);
    if (at >= 0) {
        *new_holder = s->table_object;
        *new_offset = cell_offset(at);
    }
}

OM_check_status_t OM__check_2hash_set(void *set, const OM_check_sink_t *sink, void *)
{
    OM_2hash_set_t *s = as_2hash(set);
    OM_fn_t cached = s->object_hash.function;
    if (!cached || cached == OM_forward_function_reference)
        cached = s->object_hash.name ? OM_lookup_function(s->object_hash.name) : nullptr;
    if (!cached)
        KV_RAISE(580082, "No function object_hash found to call");
    auto hash = reinterpret_cast<OM_set_hash_fn_t>(cached);

    OM_check_status_t status = OM_check_ok;
    const int hash_length = s->table_hash ? s->table_hash->number_of_elements : 0;
    const int object_length = s->table_object ? s->table_object->number_of_elements : 0;
    if (s->space != hash_length || s->space != object_length) {
        OM_check_message(sink, "hash set &%p has incorrect space value %d %d %d", set, s->space, hash_length,
                         object_length);
        return OM_check_failed;
    }
    int members = 0, deleted = 0, empty = 0;
    const auto n = uint32_t(s->space);
    for (int i = 0; i < s->space; ++i) {
        const uint32_t h = uint32_t(s->table_hash->values()[i]);
        void *member = s->table_object->values()[i];
        if (h == om_hash::kEmptyHash) {
            ++empty;
            if (member) {
                OM_check_message(sink, "hash set &%p slot %d is empty but object is &%p", set, i, member);
                status = OM_check_failed;
            }
            continue;
        }
        if (h == om_hash::kDeletedHash) {
            ++deleted;
            if (member) {
                OM_check_message(sink, "hash set &%p slot %d is deleted but object is &%p", set, i, member);
                status = OM_check_failed;
            }
            continue;
        }
        ++members;
        const uint32_t expected = stored(hash(member));
        if (h != expected) {
            OM_check_message(sink, "hash set &%p slot %d has bad hash value %d %u", set, i, int(h), expected);
            status = OM_check_failed;
        }
        if (!OM_is_member_of_2hash_set(set, member)) {
            OM_check_message(sink, "hash set &%p failed to refind slot %d", set, i);
            status = OM_check_failed;
        }
        const uint32_t step = om_hash::step(h, n);
        uint32_t j = (uint32_t(i) + step) & (n - 1);
        for (uint32_t k = 1; k < n && uint32_t(s->table_hash->values()[j]) == h; ++k, j = (j + step) & (n - 1)) {
            if (s->table_object->values()[j] == member) {
                OM_check_message(sink, "hash set &%p slot %d contains same object &%p as slot %d", set, int(j), member, i);
                status = OM_check_failed;
            }
        }
    }
    if (empty == 0) {
        OM_check_message(sink, "hash set &%p has no empty cell", set);
        status = OM_check_failed;
    }
    if (members != s->size) {
        OM_check_message(sink, "hash set &%p size is wrong %d %d", set, members, s->size);
        status = OM_check_failed;
    }
    if (members + deleted != s->count) {
        OM_check_message(sink, "hash set &%p count is wrong %d %d %d", set, members, deleted, s->count);
        status = OM_check_failed;
    }
    return status;
}

extern "C" {

/* ---- double-hash sets ------------------------------------------------------------------------ */

KV_API void *OM_create_2hash_set(const void *near_object, const char *lookup_compare_name,
                                 OM_set_compare_fn_t lookup_compare, const char *object_compare_name,
                                 OM_set_compare_fn_t object_compare, const char *key_hash_name,
                                 OM_set_hash_fn_t key_hash, const char *object_hash_name, OM_set_hash_fn_t object_hash,
                                 int initial_size)
{
    void *set = OM__service(OM__services.create_object, "Object creation")(OM_2hash_set_c);
    OM_init_2hash_set(set, near_object, lookup_compare_name, lookup_compare, object_compare_name, object_compare,
                      key_hash_name, key_hash, object_hash_name, object_hash, initial_size);
    return set;
}

KV_API void OM_init_2hash_set(void *set, const void *near_object, const char *lookup_compare_name,
                              OM_set_compare_fn_t lookup_compare, const char *object_compare_name,
                              OM_set_compare_fn_t object_compare, const char *key_hash_name, OM_set_hash_fn_t key_hash,
                              const char *object_hash_name, OM_set_hash_fn_t object_hash, int initial_size)
{
    OM_2hash_set_t *s = as_2hash(set);
    OM_init_tagged_object(s, near_object);
    OM__log_for_write(s);
    s->lookup_compare = value_of(lookup_compare_name, reinterpret_cast<OM_fn_t>(lookup_compare));
    s->object_compare = value_of(object_compare_name, reinterpret_cast<OM_fn_t>(object_compare));
    s->key_hash = value_of(key_hash_name, reinterpret_cast<OM_fn_t>(key_hash));
    s->object_hash = value_of(object_hash_name, reinterpret_cast<OM_fn_t>(object_hash));
    const int space = om_hash::rebuilt_space(initial_size, 0);
    s->space = space;
    s->count = 0;
    s->size = 0;
    s->table_object = nullptr;
    s->table_hash = nullptr;
    OM__set_vla_pointer(s, &s->table_object, OM__create_simple_vla(OM_type_pointer, space));
    OM__set_vla_pointer(s, &s->table_hash, OM__create_simple_vla(OM_type_int, space));
}

KV_API void *OM_lookup_in_2hash_set(void *set, const void *key)
{
    OM_2hash_set_t *s = as_2hash(set);
    auto hash = resolve<OM_set_hash_fn_t>(s, s->key_hash);
    auto compare = resolve<OM_set_compare_fn_t>(s, s->lookup_compare);
    return Table::find(SetHost{s}, stored(hash(key)), [&](const void *member) { return compare(key, member) == 0; });
}

KV_API kv_logical OM_is_member_of_2hash_set(void *set, void *object)
{
    return cell_of_member(as_2hash(set), object, false) >= 0;
}

KV_API void *OM_insert_into_2hash_set(void *set, void *object)
{
    OM_2hash_set_t *s = as_2hash(set);
    ObjectFns f = object_fns(s, object);
    SetHost host{s};
    return Table::insert(host, object, f.hash, f.same);
}

KV_API kv_logical OM_delete_from_2hash_set(void *set, void *object)
{
    OM_2hash_set_t *s = as_2hash(set);
    const int cell = cell_of_member(s, object, true);
    if (cell < 0)
        return 0;
    SetHost host{s};
    Table::remove_at(host, cell);
    return 1;
}

KV_API kv_logical OM_for_all_in_2hash_set(void *set, OM_set_fn_t function, void *data)
{
    OM_2hash_set_t *s = as_2hash(set);
    return kv::boundary([&]() -> kv_logical {
        OM__WalkScope listed;
        const int size = s->size;
        for (int i = 0; i < s->space; ++i) {
            if (uint32_t(s->table_hash->values()[i]) > om_hash::kDeletedHash) {
                if (function(s->table_object->values()[i], data))
                    return 1;
            }
            if (s->size != size)
                KV_INTERNAL("OM_2hash_set &%p changed size from %d to %d inside a OM_for_all_in_2hash_set", set, size,
                            s->size);
        }
        return 0;
    });
}

KV_API void OM_delete_all_from_2hash_set(void *set)
{
    OM_2hash_set_t *s = as_2hash(set);
    /* Stub members give up their stub references first: the cells that record them are cleared. */
    for (int i = 0; i < s->space; ++i) {
        void *member = s->table_object->values()[i];
        if (member && OM_is_stub(member) &&
            OM__find_stub_reference(static_cast<OM_stub_s *>(member), s->table_object, cell_offset(i)))
            OM_delete_stub_reference_from(member, s->table_object, cell_offset(i));
    }
    OM__log_for_write(s->table_object);
    std::memset(s->table_object->values(), 0, size_t(s->space) * sizeof(void *));
    OM__log_for_write(s->table_hash);
    std::memset(s->table_hash->values(), 0, size_t(s->space) * sizeof(int32_t));
    OM__log_for_write(s);
    s->count = 0;
    s->size = 0;
}

KV_API void *OM_next_member_of_2hash_obj(void *set, void *object)
{
    OM_2hash_set_t *s = as_2hash(set);
    int from = 0;
    if (object) {
        const int cell = cell_of_member(s, object, false);
        if (cell < 0)
            KV_RAISE(580135, "object &%p which should be found in set &%p is not", object, set);
        from = cell + 1;
    }
    const int next = next_live(s, from);
    return next >= 0 ? s->table_object->values()[next] : nullptr;
}

} // extern "C"

void OM__check_iterator_watch(const OM__undo_watch *watch)
{
    if (watch && watch->gone_back)
        KV_RAISE(580093, "An iterator has been used after going back to an earlier undo mark\n");
}

extern "C" {

KV_API void OM_init_2hash_iterator(OM_set_iterator_t *iterator)
{
    OM_2hash_set_t *s = as_2hash(iterator->set);
    const int first = next_live(s, 0);
    auto *p = static_cast<HashPosition *>(SM_alloc_persistent(int(sizeof(HashPosition))));
    p->cell = first;
    OM__watch_going_back(&p->watch);
    iterator->position = p;
    iterator->current = first >= 0 ? s->table_object->values()[first] : nullptr;
}

KV_API void OM_step_2hash_iterator(OM_set_iterator_t *iterator)
{
    auto *p = static_cast<HashPosition *>(iterator->position);
    OM__check_iterator_watch(p ? &p->watch : nullptr);
    if (!p || p->cell < 0) {
        iterator->current = nullptr;
        return;
    }
    OM_2hash_set_t *s = as_2hash(iterator->set);
    const int next = next_live(s, p->cell + 1);
    p->cell = next;
    OM__watch_step(&p->watch);
    iterator->current = next >= 0 ? s->table_object->values()[next] : nullptr;
}

KV_API void OM_delete_2hash_iterator(OM_set_iterator_t *iterator)
{
    if (auto *p = static_cast<HashPosition *>(iterator->position))
        OM__unwatch_going_back(&p->watch);
    SM_free(iterator->position);
    iterator->position = nullptr;
}

/* ---- generic sets ---------------------------------------------------------------------------- */

KV_API void *OM_create_set(const void *near_object)
{
    return create_set(near_object, "OM_set_lookup_identity", "OM_set_compare_identity", "OM_hash_identity",
                      "OM_hash_identity");
}

KV_API void OM_init_set(void *set, const void *near_object)
{
    auto *s = static_cast<OM_set_t *>(set);
    OM__log_for_write(s);
    s->size = 0;
    OM_init_tagged_object(s, near_object);
}

KV_API void *OM_lookup_in_set(void *set, const void *key)
{
    return OM__is_2hash_set(set) ? OM_lookup_in_2hash_set(set, key) : ordered().lookup(set, key);
}

KV_API void *OM_insert_into_set(void *set, void *object)
{
    return OM__is_2hash_set(set) ? OM_insert_into_2hash_set(set, object) : ordered().insert(set, object);
}

KV_API kv_logical OM_is_member_of_set(void *set, void *object)
{
    return OM__is_2hash_set(set) ? OM_is_member_of_2hash_set(set, object) : ordered().is_member(set, object);
}

KV_API kv_logical OM_delete_from_set(void *set, void *object)
{
    return OM__is_2hash_set(set) ? OM_delete_from_2hash_set(set, object) : ordered().remove(set, object);
}

KV_API kv_logical OM_for_all_in_set(void *set, OM_set_fn_t function, void *data)
{
    return OM__is_2hash_set(set) ? OM_for_all_in_2hash_set(set, function, data) : ordered().for_all(set, function, data);
}

KV_API int OM_sizeof_set(void *set)
{
    class_of_set(set);
    return static_cast<const OM_set_t *>(set)->size;
}

KV_API void OM_delete_all_from_set(void *set)
{
    if (OM__is_2hash_set(set))
        OM_delete_all_from_2hash_set(set);
    else
        ordered().delete_all(set);
    auto *s = static_cast<OM_set_t *>(set);
    OM__log_for_write(s);
    s->size = 0;
}

KV_API kv_logical OM_are_sets_identical(void *a, void *b)
{
    if (OM_sizeof_set(a) != OM_sizeof_set(b))
        return 0;
    struct Test {
        void *b;
        static kv_logical missing(void *member, void *data)
        {
            return !OM_is_member_of_set(static_cast<Test *>(data)->b, member);
        }
    } test{b};
    return !OM_for_all_in_set(a, Test::missing, &test);
}

KV_API kv_logical OM_flatten_set(void *set, int *count, void ***members)
{
    const int n = OM_sizeof_set(set);
    *count = n;
    *members = n > 0 ? static_cast<void **>(SM_alloc(int(size_t(n) * sizeof(void *)))) : nullptr;
    Filler<void *> filler{*members, n, 0};
    return OM_for_all_in_set(set, fill_member, &filler);
}

KV_API void *OM_next_member_of_set_obj(void *set, void *object)
{
    return OM__is_2hash_set(set) ? OM_next_member_of_2hash_obj(set, object) : ordered().next_member(set, object);
}

KV_API OM_set_iterator_t *OM_create_set_iterator(void *set)
{
    const bool hashed = OM__is_2hash_set(set);
    auto *it = static_cast<OM_set_iterator_t *>(SM_alloc_persistent(int(sizeof(OM_set_iterator_t))));
    *it = OM_set_iterator_t{set, nullptr, nullptr, static_cast<const OM_set_t *>(set)->size,
                            static_cast<const OM_object_t *>(set)->isa};
    if (hashed)
        OM_init_2hash_iterator(it);
    else
        ordered().init_iterator(it);
    return it;
}

KV_API void *OM_next_member_of_set(OM_set_iterator_t *iterator)
{
    OM__check_iterator_watch(static_cast<const OM__undo_watch *>(iterator->position));
    if (static_cast<const OM_set_t *>(iterator->set)->size != iterator->size_when_made)
        KV_RAISE(580093, "An iterator has been used on a modified set\n");
    void *member = iterator->current;
    if (!member)
        return nullptr;
    if (class_is_2hash(iterator->class_id, OM__class_record(iterator->class_id)))
        OM_step_2hash_iterator(iterator);
    else
        ordered().step_iterator(iterator);
    return member;
}

KV_API void OM_delete_set_iterator(OM_set_iterator_t *iterator)
{
    if (!iterator)
        return;
    if (class_is_2hash(iterator->class_id, OM__class_record(iterator->class_id)))
        OM_delete_2hash_iterator(iterator);
    else
        ordered().delete_iterator(iterator);
    SM_free(iterator);
}

/* ---- tag sets -------------------------------------------------------------------------------- */

KV_API void *OM_create_tag_set(const void *near_object)
{
    return create_set(near_object, "OM__tag_set_lookup_compare", "OM_set_compare_identity", "OM__tag_set_key_hash",
                      "OM__tag_set_object_hash");
}

KV_API kv_logical OM_is_member_of_tag_set(void *set, TAG_t tag) { return OM_lookup_in_set(set, &tag) != nullptr; }

KV_API kv_logical OM_insert_into_tag_set(void *set, TAG_t tag)
{
    void *object = TAG_ask_pointer_of_tag(tag);
    if (!object)
        tag_resolves_to_null(tag);
    return OM_insert_into_set(set, object) == nullptr;
}

KV_API kv_logical OM_delete_from_tag_set(void *set, TAG_t tag)
{
    void *object = TAG_ask_pointer_of_tag(tag);
    return object ? OM_delete_from_set(set, object) : 0;
}

KV_API kv_logical OM_for_all_in_tag_set(void *set, OM_tag_set_fn_t function, void *data)
{
    TagWalk walk{function, data};
    return OM_for_all_in_set(set, call_with_tag, &walk);
}

KV_API kv_logical OM_flatten_tag_set(void *set, int *count, TAG_t **tags)
{
    const int n = OM_sizeof_set(set);
    *count = n;
    *tags = n > 0 ? static_cast<TAG_t *>(SM_alloc(int(size_t(n) * sizeof(TAG_t)))) : nullptr;
    Filler<TAG_t> filler{*tags, n, 0};
    return OM_for_all_in_set(set, fill_tag, &filler);
}

KV_API TAG_t OM_next_member_of_tag_set(void *set, TAG_t tag)
{
    void *object = nullptr;
    if (tag != NULL_TAG) {
        object = TAG_ask_pointer_of_tag(tag);
        if (!object && MACH__checking_level > 0)
            tag_resolves_to_null(tag);
    }
    void *next = OM_next_member_of_set_obj(set, object);
    return next ? tag_of_member(next) : NULL_TAG;
}

} // extern "C"
