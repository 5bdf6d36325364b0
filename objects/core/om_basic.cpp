/*
 * The built-in schema "OM_BASIC" and root object groups: the group class with its methods, the
 * world's set of groups, the counted references between groups and the callbacks run when a
 * group is destroyed.
 *
 * How it works
 *  - The schema's three classes and thirteen attributes are made from the tables below and forced
 *    to their fixed object ids (files and schema comparisons name them by these ids). Every
 *    process-global write (schema pointer, guard bytes, id globals, descriptor tables) is saved
 *    in the undo journal first, so that going back over the schema's making forgets it.
 *  - A group is an object of OM_root_object_group whose method table holds its public slots 42
 *    to 55; its attributes are read and written at the offsets the layout gave them, each
 *    object logged for undo before it changes.
 *  - A group keeps one OM_root_object_group_ref per group its objects point into, in a double
 *    hash set keyed by the referenced group (identity hash of the group pointer); each ref counts
 *    plain and check references. The referenced group keeps the referencing one in its
 *    referencing_rogs set.
 *  - Names are the world's shared strings. named_objects (one-to-many) holds the objects of
 *    each name, object_names each named object's name, waiting_objects (one-to-many) the objects
 *    waiting for an object of a name to appear. Every (string, object) pair in any of the three
 *    maps holds one reference on its string, taken when the pair enters and dropped when it
 *    leaves, so a name's string outlives every entry that uses it (a waiting name included).
 *    Naming an object wakes the objects waiting under the name: each pair is removed, then the
 *    waiting object's public slot 19 is called with (name text, named object). A group without
 *    the maps (one made before it had them) names nothing. An object's deletion reaches its
 *    group's public slot 48, which ends the object's waits in every group as well as its name.
 *    Unloading an object takes the same way (its root object's public slot 44). Slot 47 names
 *    any object in any group, so a deleted or unloaded object then loses its names in every
 *    other group of the world's set; one whose deletion or unloading reaches no group (no root
 *    object, or a root in no group) has its waits ended in every group all the same. Both are
 *    looked for only while some group has a waiter or a name. The subobjects and arrays freed with an object
 *    leave every group of the world's set, their waits (all of them in one walk of each group's
 *    map) and their names alike, looked for only while some group has a waiter or a name. The
 *    objects that group routines delete while changing their maps (busy flag) are not looked
 *    for.
 *  - Destroying a group takes it out of the world's set, runs the functions registered for
 *    "KVII: Delete Root Object Group", clears the group pointer cached in its roots and the user
 *    data of its TAG file group, drops its names and its refs in both directions, and deletes
 *    its sets.
 *
 * Process state: BasicState below and the class-id globals of om_rog.h.
 */
#include <torvo/om_rog.h>

#include <torvo/callback.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_map.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_set.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"
#include "objects/core/om_vla_internal.h"
#include "objects/core/om_builtin_internal.h"
#include "objects/core/om_autoset_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/core/om_rog_internal.h"

#include <cstdint>
#include <unordered_set>
#include <vector>

extern "C" {
KV_API int OM_auto_set_c = -1, OM_root_object_group_ref_c = -1, OM_root_object_group_c = -1;
}

namespace {

using Word = OM_descriptor_word_t;
constexpr int kWord = int(sizeof(Word));

template <class F>
Word fw(F f)
{
    return reinterpret_cast<Word>(f);
}

struct ClassRow {
    const char *name;
    const char *superclass;
    uint32_t number; /* 0: keep the id handed out */
    int *id;
};
const ClassRow kClasses[] = {
    {"OM_auto_set", "OM_tagged_object", 200, &OM_auto_set_c},
    {"OM_root_object_group_ref", "OM_object", 0x80000000u, &OM_root_object_group_ref_c},
    {"OM_root_object_group", "OM_storable_object", 100, &OM_root_object_group_c},
};

constexpr int kRefClassProperty = 0x1000;
constexpr int kWaitingObjectsProperty = 0x2000000;

/* Attribute ids as laid out, and their byte offsets in an object. */
enum Att {
    tag_set, replace_pending, undo_set_data, rog, reference_count, check_reference_count,
    named_objects, waiting_objects, object_names, root_objects, root_object_group_refs,
    tag_file_group, referencing_rogs, kAttCount
};

struct AttributeRow {
    Att att;
    const char *owner;
    const char *name;
    int type;
    int properties;
    const char *pointed; /* null: none */
    uint32_t number;
};
const AttributeRow kAttributes[] = {
    {tag_set, "OM_auto_set", "tag_set", OM_type_pointer, 0, "OM_set", 201},
    {replace_pending, "OM_auto_set", "replace_pending", OM_type_logical, OM_prop_transient, nullptr, 0x8000000Cu},
    {undo_set_data, "OM_auto_set", "undo_set_data", OM_type_u_pointer, OM_prop_transient, nullptr, 0x8000000Du},
    {rog, "OM_root_object_group_ref", "rog", OM_type_pointer, OM_prop_transient, "OM_root_object_group", 0x80000008u},
    {reference_count, "OM_root_object_group_ref", "reference_count", OM_type_int, OM_prop_transient, nullptr, 0x80000009u},
    {check_reference_count, "OM_root_object_group_ref", "check_reference_count", OM_type_int, OM_prop_transient,
     nullptr, 0x8000000Au},
    {named_objects, "OM_root_object_group", "named_objects", OM_type_pointer, 0, "OM_one2many_object_map", 101},
    {waiting_objects, "OM_root_object_group", "waiting_objects", OM_type_pointer, kWaitingObjectsProperty,
     "OM_one2many_object_map", 102},
    {object_names, "OM_root_object_group", "object_names", OM_type_pointer, 0, "OM_object_map", 103},
    {root_objects, "OM_root_object_group", "root_objects", OM_type_pointer, 0, "OM_set", 104},
    {root_object_group_refs, "OM_root_object_group", "root_object_group_refs", OM_type_pointer, OM_prop_transient,
     "OM_set", 0x80000005u},
    {tag_file_group, "OM_root_object_group", "tag_file_group", OM_type_u_pointer, OM_prop_transient, nullptr,
     0x80000006u},
    {referencing_rogs, "OM_root_object_group", "referencing_rogs", OM_type_pointer, OM_prop_transient, "OM_set",
     0x80000007u},
};

/* Descriptor tables of OM_root_object_group, in pointer-sized words. */
constexpr int kPublicWords = 56, kProtectedWords = 14, kPrivateWords = 27, kInitialiserWords = 2;

struct BasicState {
    OM_schema_t *schema = nullptr;
    bool booted = false;
    bool attributes = false;
    bool methods = false;
    int att_id[kAttCount] = {};
    int offset[kAttCount] = {};
    /* The group class's tables and its destroy dispatcher's collected implementations. */
    Word pub[kPublicWords] = {}, prot[kProtectedWords] = {}, priv[kPrivateWords] = {}, init[kInitialiserWords] = {};
    bool tables_done = false;
    bool destroy_done = false;
    int destroy_n = 0;
    OM_method_fn_t *destroy_fns = nullptr;
    /* The callback reason "KVII: Delete Root Object Group" (0 before it is registered). */
    int delete_reason = 0;
    /* Set while a group routine changes its maps: the objects those changes delete (a name's
       containers, a destroyed group's maps) are the maps' own and wait for nothing, so their
       deletion need not look at the maps being changed. */
    bool busy = false;
};
BasicState basic;

using om_builtin::save;
int class_named(const char *name) { return om_builtin::class_named("OM_BASIC", name); }

/* ---- attribute access ------------------------------------------------------------------------ */

template <class T>
T &field(void *object, Att att)
{
    return *reinterpret_cast<T *>(static_cast<char *>(object) + basic.offset[att]);
}

void *get(void *object, Att att) { return field<void *>(object, att); }

template <class T>
void put(void *object, Att att, T value)
{
    OM__log_for_write(object);
    field<T>(object, att) = value;
}

/* ---- the refs set ---------------------------------------------------------------------------- */

int ref_lookup_compare(const void *group, const void *ref) { return get(const_cast<void *>(ref), rog) != group; }
int ref_compare(const void *a, const void *b)
{
    return get(const_cast<void *>(a), rog) != get(const_cast<void *>(b), rog);
}
unsigned ref_key_hash(const void *group) { return OM_hash_identity(group); }
unsigned ref_hash(const void *ref) { return OM_hash_identity(get(const_cast<void *>(ref), rog)); }

constexpr int kRefsInitialSize = 16;

void *create_refs_set(const void *near_object)
{
    return OM_create_2hash_set(near_object, "OM__rog_ref_lookup_compare", ref_lookup_compare, "OM__rog_ref_compare",
                               ref_compare, "OM__rog_ref_key_hash", ref_key_hash, "OM__rog_ref_hash", ref_hash,
                               kRefsInitialSize);
}

void *ref_to(void *from_group, void *to_group)
{
    void *refs = get(from_group, root_object_group_refs);
    return refs ? OM_lookup_in_set(refs, to_group) : nullptr;
}

void *new_ref(void *from_group, void *to_group)
{
    void *ref = OM_create_object(OM_root_object_group_ref_c);
    put(ref, rog, to_group);
    put(ref, reference_count, 0);
    put(ref, check_reference_count, 0);
    OM_insert_into_set(get(from_group, root_object_group_refs), ref);
    return ref;
}

std::vector<void *> members_of(void *set)
{
    std::vector<void *> members;
    if (set)
        OM_for_all_in_set(
            set,
            [](void *member, void *data) -> kv_logical {
                static_cast<std::vector<void *> *>(data)->push_back(member);
                return 0;
            },
            &members);
    return members;
}

/* ---- slots ----------------------------------------------------------------------------------- */

Word *public_table(const void *object)
{
    return static_cast<Word *>(static_cast<const OM_storable_head_t *>(object)->om_method_descriptor);
}

/* Private slot 26: the world's set of groups, made on first need under a root of its own whose
   file head is the set itself. */
void *world_group_set()
{
    if (OM_world->root_object_group_set)
        return OM_world->root_object_group_set;
    OM_root_object_s *root = OM_create_root_object(nullptr, nullptr);
    void *set = OM_create_set(root);
    OM_set_file_head(set, set);
    OM__log_for_write(OM_world);
    OM_world->root_object_group_set = static_cast<OM_set_s *>(set);
    return set;
}

void group_initialise(void *group, void *file_group)
{
    void *set = world_group_set();
    OM_init_storable_object(group, set);
    OM_insert_into_set(set, group);
    put(group, root_objects, OM_create_set(group));
    put(group, named_objects, OM_create_one2many_object_map());
    put(group, object_names, OM_create_object_map());
    put(group, waiting_objects, OM_create_one2many_object_map());
    put(group, root_object_group_refs, create_refs_set(group));
    put(group, referencing_rogs, OM_create_set(group));
    put(group, tag_file_group, file_group);
}

/* ---- names ----------------------------------------------------------------------------------- */

struct Busy {
    bool was = basic.busy;
    Busy() { basic.busy = true; }
    ~Busy() { basic.busy = was; }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;
};

void add_reference(OM_string_t *s)
{
    OM__log_for_write(s);
    ++s->reference_count;
}

/* The shared string of a text while it lives, with one reference of its own (so that a string
   made for it, or one whose last other reference goes meanwhile, stays until the end). */
struct HeldString {
    OM_string_t *s;
    explicit HeldString(const char *text) : s(OM__create_unique_string(text)) { add_reference(s); }
    ~HeldString() { OM__free_string(s); }
    HeldString(const HeldString &) = delete;
    HeldString &operator=(const HeldString &) = delete;
};

/* The shared string of a text when one exists; never makes one. */
OM_string_t *existing_string(const char *text)
{
    if (!text || !OM_world->string_table)
        return nullptr;
    return static_cast<OM_string_t *>(OM_lookup_in_2hash_set(OM_world->string_table, text));
}

/* The one-to-many maps' own operations beyond the common entry points: delete one pair (public
   slot 50) and pair present (51). */
void delete_pair(void *map, const void *key, const void *value)
{
    reinterpret_cast<void (*)(void *, const void *, const void *)>(public_table(map)[50])(map, key, value);
}
bool pair_present(void *map, const void *key, const void *value)
{
    return reinterpret_cast<kv_logical (*)(void *, const void *, const void *)>(public_table(map)[51])(map, key,
                                                                                                       value) != 0;
}

/* A public slot of a methodic object, or null for any other object. */
Word methodic_slot(void *object, int n)
{
    if (!object || !OM_is_subclass(static_cast<OM_object_t *>(object)->isa, OM_methodic_object_c))
        return nullptr;
    Word *pub = public_table(object);
    return pub ? pub[n] : nullptr;
}

/* The group's private slot n. */
Word private_slot(void *group, int n) { return static_cast<Word *>(public_table(group)[5])[n]; }

/* Public slot 43: a new set (the caller's) of the objects of the name; null without the map. */
void *group_lookup_name(void *group, const char *name)
{
    void *named = get(group, named_objects);
    if (!named)
        return nullptr;
    if (OM_string_t *s = existing_string(name))
        return OM_lookup_in_map(named, s);
    return OM_create_set(nullptr);
}

/* Public slot 44: the object waits for an object of the name (once per name). */
void group_add_waiting(void *group, const char *name, void *object)
{
    Busy busy;
    void *waiting = get(group, waiting_objects);
    if (!waiting || !name)
        return;
    HeldString held(name);
    if (pair_present(waiting, held.s, object))
        return;
    add_reference(held.s);
    OM_insert_into_map(waiting, held.s, object);
}

/* Public slot 45: the object no longer waits for the name. */
void group_remove_waiting(void *group, const char *name, void *object)
{
    Busy busy;
    void *waiting = get(group, waiting_objects);
    OM_string_t *s = waiting ? existing_string(name) : nullptr;
    if (!s || !pair_present(waiting, s, object))
        return;
    delete_pair(waiting, s, object);
    OM__free_string(s);
}

/* Private slot 25: every object waiting under the name leaves waiting_objects and is told (its
   public slot 19) that the object of that name is there. A waiter that an earlier one's call
   took out already is not called. */
void group_wake(void *group, OM_string_t *name, void *object)
{
    Busy busy;
    void *waiting = get(group, waiting_objects);
    if (!waiting)
        return;
    void *set = OM_lookup_in_map(waiting, name);
    const std::vector<void *> waiters = members_of(set);
    OM_delete_object(set);
    if (waiters.empty())
        return;
    HeldString held(name->chars());
    for (void *waiter : waiters) {
        if (!pair_present(waiting, name, waiter))
            continue;
        delete_pair(waiting, name, waiter);
        OM__free_string(name);
        if (Word fn = methodic_slot(waiter, 19))
            reinterpret_cast<void (*)(void *, const char *, void *)>(fn)(waiter, name->chars(), object);
    }
}

/* Private slot 24: the object's name becomes the text (no name for null). Its old pair leaves
   named_objects and object_names with the old string's two references; a new name enters both
   with a reference each and wakes the objects waiting for it. The new string is taken before
   the old one is dropped, so a text read from the old name stays readable. */
void group_set_name(void *group, void *object, const char *name)
{
    Busy busy;
    void *named = get(group, named_objects), *names = get(group, object_names);
    if (!named || !names)
        return;
    OM_string_t *fresh = nullptr;
    if (name) {
        fresh = OM__create_unique_string(name);
        add_reference(fresh);
        add_reference(fresh);
    }
    if (auto *old = static_cast<OM_string_t *>(OM_lookup_in_map(names, object))) {
        delete_pair(named, old, object);
        OM_delete_from_map(names, object);
        OM__free_string(old);
        OM__free_string(old);
    }
    if (!fresh)
        return;
    OM_insert_into_map(named, fresh, object);
    OM_insert_into_map(names, object, fresh);
    reinterpret_cast<void (*)(void *, OM_string_t *, void *)>(private_slot(group, 25))(group, fresh, object);
}

void call_set_name(void *group, void *object, const char *name)
{
    reinterpret_cast<void (*)(void *, void *, const char *)>(private_slot(group, 24))(group, object, name);
}

/* Public slot 46: an object that gives itself a name (its public slot 16) is named by it. */
void group_announce(void *group, void *object)
{
    if (!get(group, named_objects))
        return;
    Word fn = methodic_slot(object, 16);
    const char *name = fn ? reinterpret_cast<const char *(*)(void *)>(fn)(object) : nullptr;
    if (name)
        call_set_name(group, object, name);
}

/* Public slot 47 (group, object, name): names the object; answers its name's text now, or null
   when it has none (or the group keeps no names). */
const char *group_name(void *group, void *object, const char *name)
{
    void *names = get(group, object_names);
    if (!get(group, named_objects) || !names)
        return nullptr;
    call_set_name(group, object, name);
    auto *s = static_cast<OM_string_t *>(OM_lookup_in_map(names, object));
    return s ? s->chars() : nullptr;
}

/* The objects whose waits end: one object, or every object of a set. */
struct Leaving {
    const void *object;
    const std::unordered_set<const void *> *objects;
    bool has(const void *o) const { return objects ? objects->count(o) != 0 : o == object; }
};

/* Every wait of the leaving objects in the group's waiting_objects ends, each pair with its
   string reference. An empty map costs one call; one walk of the map serves every object. */
void drop_waits(void *group, const Leaving &leaving)
{
    Busy busy;
    void *waiting = get(group, waiting_objects);
    if (!waiting || OM_map_size(waiting) == 0)
        return;
    struct Walk {
        const Leaving *leaving;
        std::vector<std::pair<OM_string_t *, void *>> pairs;
    } walk{&leaving, {}};
    OM_for_all_in_map(
        waiting,
        [](void *key, void *value, void *data) -> kv_logical {
            auto *w = static_cast<Walk *>(data);
            if (w->leaving->has(value))
                w->pairs.emplace_back(static_cast<OM_string_t *>(key), value);
            return 0;
        },
        &walk);
    for (auto [s, object] : walk.pairs) {
        delete_pair(waiting, s, object);
        OM__free_string(s);
    }
}
void drop_waits(void *group, void *object) { drop_waits(group, Leaving{object, nullptr}); }

/* The leaving objects' waits end in every group of the world's set but one (done already). */
void drop_waits_everywhere(const Leaving &leaving, void *except)
{
    if (void *set = OM_world->root_object_group_set) {
        std::pair<const Leaving *, void *> walk{&leaving, except};
        OM_for_all_in_set(
            set,
            [](void *group, void *data) -> kv_logical {
                auto *w = static_cast<std::pair<const Leaving *, void *> *>(data);
                if (group != w->second)
                    drop_waits(group, *w->first);
                return 0;
            },
            &walk);
    }
}
void drop_waits_everywhere(void *object, void *except) { drop_waits_everywhere(Leaving{object, nullptr}, except); }

/* Public slot 48: the object leaves the group's names. This is the slot an object's deletion
   reaches (its destroy tells its root object, which forwards here), so the object's waits end
   too, in this group and in every other group of the world's set (an object may wait for a name
   in a group other than its own): a wait left behind would have its freed waiter called when
   the name appears. Going back over the deletion brings the waits back with the maps. Taking
   away a name alone is slot 47 with no name. */
void group_forget(void *group, void *object)
{
    if (get(group, named_objects))
        call_set_name(group, object, nullptr);
    drop_waits(group, object);
    drop_waits_everywhere(object, group);
}

void group_add_root(void *group, void *root) { OM_insert_into_set(get(group, root_objects), root); }
void group_remove_root(void *group, void *root) { OM_delete_from_set(get(group, root_objects), root); }
void *group_roots(void *group) { return get(group, root_objects); }
void *group_refs(void *group) { return get(group, root_object_group_refs); }
void group_files(void *group, int *count, TAG_file_t ***files)
{
    TAG_ask_files_in_group(static_cast<TAG_group_t *>(get(group, tag_file_group)), count, files);
}
void *group_referencing(void *group) { return get(group, referencing_rogs); }
void *group_nothing(void *) { return nullptr; }

void group_destroy(void *group)
{
    Busy busy;
    if (void *set = OM_world->root_object_group_set)
        OM_delete_from_set(set, group);
    OM__call_delete_rog_call_list(group);

    /* Nothing keeps pointing at the group: the roots that cached it and the TAG file group
       whose user data it is forget it (both writes journalled), so a later look-up from a root
       or an object of its files finds no group. */
    auto forget_group = [group](OM_root_object_t *root) {
        if (root && root->root_object_group == group) {
            OM__log_for_write(root);
            root->root_object_group = nullptr;
        }
    };
    for (void *root : members_of(get(group, root_objects)))
        forget_group(static_cast<OM_root_object_t *>(root));
    for (OM_root_object_t *root = OM_world->root_objects; root; root = root->world_next)
        forget_group(root);
    if (auto *file_group = static_cast<TAG_group_t *>(get(group, tag_file_group)))
        if (TAG_ask_group_user_data(file_group) == reinterpret_cast<intptr_t>(group))
            TAG_set_group_user_data(file_group, 0);

    /* Names: the maps go with their entries, then each pair's reference on its string. */
    std::vector<OM_string_t *> strings;
    for (Att att : {named_objects, object_names, waiting_objects}) {
        void *map = get(group, att);
        if (!map)
            continue;
        const bool string_keys = att != object_names;
        std::pair<std::vector<OM_string_t *> *, bool> walk{&strings, string_keys};
        OM_for_all_in_map(
            map,
            [](void *key, void *value, void *data) -> kv_logical {
                auto *w = static_cast<std::pair<std::vector<OM_string_t *> *, bool> *>(data);
                w->first->push_back(static_cast<OM_string_t *>(w->second ? key : value));
                return 0;
            },
            &walk);
        put<void *>(group, att, nullptr);
        OM_delete_object(map);
    }
    for (OM_string_t *s : strings)
        OM__free_string(s);

    /* Refs held: each referenced group forgets this one. */
    if (void *refs = get(group, root_object_group_refs)) {
        const std::vector<void *> held = members_of(refs);
        OM_delete_all_from_set(refs);
        for (void *ref : held) {
            if (void *to = get(ref, rog))
                if (void *referencing = get(to, referencing_rogs))
                    OM_delete_from_set(referencing, group);
            OM_delete_object(ref);
        }
        put<void *>(group, root_object_group_refs, nullptr);
        OM_delete_object(refs);
    }

    /* Refs to this group, from every group of the world's set. */
    if (void *set = OM_world->root_object_group_set) {
        for (void *other : members_of(set)) {
            void *refs = get(other, root_object_group_refs);
            if (void *ref = refs ? OM_lookup_in_set(refs, group) : nullptr) {
                OM_delete_from_set(refs, ref);
                OM_delete_object(ref);
            }
        }
    }

    for (Att att : {root_objects, referencing_rogs}) {
        if (void *set = get(group, att)) {
            put<void *>(group, att, nullptr);
            OM_delete_object(set);
        }
    }
}

/* Private slot 4: the destroy implementations from the class up, the class's own first. */
void group_destroy_dispatch(void *group)
{
    if (!basic.destroy_done) {
        OM_init_cascading_method(basic.pub, 5 * kWord, 5 * kWord, OM_methodic_object_c, true, &basic.destroy_n,
                                 &basic.destroy_fns);
        save(basic.destroy_done);
        basic.destroy_done = true;
    }
    for (int i = 0; i < basic.destroy_n; ++i)
        reinterpret_cast<void (*)(void *)>(basic.destroy_fns[i])(group);
}

void init_group_descriptor()
{
    if (basic.tables_done) {
        OM_set_class_descriptor(OM_root_object_group_c, basic.pub);
        return;
    }
    OM_init_class_descriptor(OM_root_object_group_c, OM_storable_object_c, kPublicWords * kWord, basic.pub,
                             kProtectedWords * kWord, basic.prot, kPrivateWords * kWord, basic.priv,
                             kInitialiserWords * kWord, basic.init, 0, nullptr);
    save(basic.pub);
    save(basic.priv);
    Word *pub = basic.pub;
    pub[42] = fw(group_initialise);
    pub[43] = fw(group_lookup_name);
    pub[44] = fw(group_add_waiting);
    pub[45] = fw(group_remove_waiting);
    pub[46] = fw(group_announce);
    pub[47] = fw(group_name);
    pub[48] = fw(group_forget);
    pub[49] = fw(group_add_root);
    pub[50] = fw(group_remove_root);
    pub[51] = fw(group_roots);
    pub[52] = fw(group_refs);
    pub[53] = fw(group_files);
    pub[54] = fw(group_referencing);
    pub[55] = fw(group_nothing);
    basic.priv[4] = fw(group_destroy_dispatch);
    basic.priv[5] = fw(group_destroy);
    basic.priv[24] = fw(group_set_name);
    basic.priv[25] = fw(group_wake);
    basic.priv[26] = fw(world_group_set);
    save(basic.tables_done);
    basic.tables_done = true;
}

/* The group of a methodic object through its public slot 18, or null. */
void *group_of(const void *object)
{
    Word *pub = public_table(object);
    return pub && pub[18] ? reinterpret_cast<void *(*)(void *)>(pub[18])(const_cast<void *>(object)) : nullptr;
}

/* The group a storable object's deletion reaches through its root object (public slot 44 of
   the root, forwarding to the group's slot 48), or null. */
void *forgetting_group(void *object)
{
    if (!OM_world || !OM_world->root_object_group_set ||
        !OM_is_subclass(static_cast<OM_object_t *>(object)->isa, OM_storable_object_c))
        return nullptr;
    void *root = static_cast<OM_storable_head_t *>(object)->root_object;
    return root ? group_of(root) : nullptr;
}

} // namespace

/* ---- counted references (called by the back-pointer entry points) ---------------------------- */

void OM__count_rog_ref(void *from_group, void *to_group, bool check)
{
    void *ref = ref_to(from_group, to_group);
    if (!ref) {
        if (check && MACH__checking_level != 0)
            KV_INTERNAL("Assertion failed: ref_count_att_id == ATT_reference_count");
        ref = new_ref(from_group, to_group);
    }
    const Att counter = check ? check_reference_count : reference_count;
    put(ref, counter, field<int>(ref, counter) + 1);
    OM_insert_into_set(get(to_group, referencing_rogs), from_group);
}

void OM__uncount_rog_ref(const void *a, void *ga, const void *b, void *gb)
{
    void *ref = ref_to(ga, gb);
    if (!ref)
        KV_INTERNAL("Trying to remove an interpart reference from &%p rog &%p to &%p rog &%p that we never knew about",
                    a, ga, b, gb);
    const int count = field<int>(ref, reference_count);
    if (count > 1) {
        put(ref, reference_count, count - 1);
        return;
    }
    OM_delete_from_set(get(ga, root_object_group_refs), ref);
    OM_delete_object(ref);
    OM_delete_from_set(get(gb, referencing_rogs), ga);
}

extern "C" {

KV_API OM_schema_t *OM_BASIC_boot_schema(void)
{
    kv::boundary([] {
        if (basic.booted)
            return;
        save(basic.schema);
        if (!basic.schema)
            basic.schema = OM_create_schema("OM_BASIC", 2);
        for (const ClassRow &c : kClasses) {
            const int id = OM_create_class(basic.schema, class_named(c.superclass), c.name);
            save(*c.id);
            *c.id = id;
            if (c.number)
                OM_force_set_object_id(OM_class_index[id], c.number);
        }
        OM_set_class_property(OM_root_object_group_ref_c, kRefClassProperty);
        save(basic.booted);
        basic.booted = true;
    });
    return basic.schema;
}

KV_API OM_schema_t *OM_BASIC_init_schema(void)
{
    kv::boundary([] {
        OM_BASIC_boot_schema();
        if (basic.attributes)
            return;
        OM_maps_boot_schema();
        save(basic.att_id);
        save(basic.offset);
        for (const AttributeRow &a : kAttributes) {
            const int cls = class_named(a.owner);
            const int id = OM_create_attribute(cls, a.name, a.type, 0, nullptr, a.properties,
                                               a.pointed ? class_named(a.pointed) : -1);
            OM_force_set_object_id(OM_ask_attribute_p(cls, id), a.number);
            basic.att_id[a.att] = id;
        }
        for (const ClassRow &c : kClasses)
            OM_initialise_class(*c.id);
        for (const AttributeRow &a : kAttributes)
            basic.offset[a.att] = OM_ask_attribute_offset(class_named(a.owner), basic.att_id[a.att]);
        save(basic.attributes);
        basic.attributes = true;
        OM_BASIC_init_methods(0);
        if (MACH__checking_level != 0 && !basic.schema)
            KV_INTERNAL("Assertion failed: schema != NULL");
    });
    return basic.schema;
}

KV_API void OM_BASIC_init_ids(void)
{
    kv::boundary([] {
        for (const ClassRow &c : kClasses) {
            save(*c.id);
            *c.id = OM_lookup_class(c.name);
        }
        save(basic.att_id);
        save(basic.offset);
        for (const AttributeRow &a : kAttributes) {
            const int cls = OM_lookup_class(a.owner);
            basic.att_id[a.att] = OM_lookup_attribute(a.name);
            if (cls > 0 && basic.att_id[a.att] > 0)
                basic.offset[a.att] = OM_ask_attribute_offset(cls, basic.att_id[a.att]);
        }
    });
}

KV_API void OM_BASIC_init_methods(kv_logical force)
{
    kv::boundary([force] {
        if (basic.methods && !force)
            return;
        init_group_descriptor();
        OM__init_auto_set_descriptor();
        save(basic.methods);
        basic.methods = true;
    });
}

KV_API void OM__init_root_object_groups(void)
{
    kv::boundary([] {
        if (basic.delete_reason)
            return;
        basic.delete_reason = CALLBACK_add_reason("KVII: Delete Root Object Group");
    });
}

KV_API CALLBACK_entry *OM_register_delete_rog_fn(CALLBACK_function_t function, void *user_data)
{
    CALLBACK_entry *entry = nullptr;
    kv::boundary([&] {
        if (MACH__checking_level > 0 && !basic.delete_reason)
            KV_INTERNAL("Trying to register function when root object groups haven't been initialized");
        entry = CALLBACK_add_function(basic.delete_reason, function, user_data);
    });
    return entry;
}

KV_API void *OM_ask_root_object_group_set(void *object)
{
    void *set = nullptr;
    kv::boundary([&] {
        if (void *group = object ? group_of(object) : nullptr)
            set = get(group, root_objects);
    });
    return set;
}

KV_API void *OM_ask_referenced_rogs(void *group)
{
    void *result = nullptr;
    kv::boundary([&] {
        result = OM_create_set(nullptr);
        for (void *ref : members_of(get(group, root_object_group_refs)))
            OM_insert_into_set(result, get(ref, rog));
    });
    return result;
}

KV_API void OM_merge_rogs(void *from, void *into)
{
    kv::boundary([&] {
        for (void *ref : members_of(get(from, root_object_group_refs))) {
            void *to = get(ref, rog);
            if (to == into)
                continue;
            void *target = ref_to(into, to);
            if (!target)
                target = new_ref(into, to);
            put(target, reference_count, field<int>(target, reference_count) + field<int>(ref, reference_count));
        }
    });
}

KV_API void *OM_rog_ask_referencing_rogs(void *group)
{
    void *set = nullptr;
    kv::boundary([&] { set = get(group, referencing_rogs); });
    return set;
}

KV_API int OM_ask_tag_files_of_obj_grp_ref(void *ref, int *count, TAG_file_t ***files)
{
    kv::boundary([&] { group_files(get(ref, rog), count, files); });
    return count ? *count : 0;
}

KV_API void OM__call_delete_rog_call_list(void *group)
{
    kv::boundary([&] {
        if (basic.delete_reason)
            CALLBACK_call_list(basic.delete_reason, group);
    });
}

} // extern "C"

/* An object is about to be deleted (before its destroy method): true when its deletion reaches
   its group's slot 48 through its root object, which then ends its name and its waits
   everywhere. No group is walked: the walk that follows the methods tells whether anything is
   left to end. */
bool OM__group_forgets(void *object) { return forgetting_group(object) != nullptr; }

/* A deleted or unloaded object may still be named in groups other than the one its going
   reached (slot 47 names any object in any group), and, when it reached none, may still wait in
   any group: those names and waits end. Nothing but one walk of the world's set is looked at
   while no group has a waiter or a name. */
void OM__leave_other_groups(void *object, bool waits_ended)
{
    if (OM__parts_may_be_in_groups())
        OM__parts_leave_groups({object}, waits_ended ? 1 : 0);
}

/* True while some group of the world's set has a waiter or a named object (two size looks per
   group). */
bool OM__parts_may_be_in_groups()
{
    void *set = OM_world ? OM_world->root_object_group_set : nullptr;
    if (!set || basic.busy || OM_sizeof_set(set) == 0)
        return false;
    bool any = false;
    OM_for_all_in_set(
        set,
        [](void *group, void *data) -> kv_logical {
            for (Att att : {waiting_objects, object_names}) {
                void *map = get(group, att);
                if (map && OM_map_size(map) > 0)
                    *static_cast<bool *>(data) = true;
            }
            return *static_cast<bool *>(data);
        },
        &any);
    return any;
}

/* Objects freed with another (the subobjects and arrays its deletion or unloading frees) leave
   every group of the world's set: their waits end (one walk of each group's waiting map for all
   of them, from the waits_from'th object on) and their names go as slot 48 takes a name away
   (one look-up in each group's object_names per object, only in groups that name something). */
void OM__parts_leave_groups(const std::vector<void *> &objects, size_t waits_from)
{
    void *set = OM_world ? OM_world->root_object_group_set : nullptr;
    if (objects.empty() || !set)
        return;
    if (waits_from < objects.size()) {
        const std::unordered_set<const void *> leaving(objects.begin() + std::ptrdiff_t(waits_from), objects.end());
        drop_waits_everywhere(Leaving{nullptr, &leaving}, nullptr);
    }
    for (void *group : members_of(set)) {
        void *names = get(group, object_names);
        if (!get(group, named_objects) || !names || OM_map_size(names) == 0)
            continue;
        for (void *object : objects)
            if (OM_lookup_in_map(names, object))
                call_set_name(group, object, nullptr);
    }
}

/* An object is unloaded: it leaves the group its deletion would reach (name and waits, through
   its root object's public slot 44, as its deletion does), then its names in every other group,
   and its waits end everywhere. While no group has a waiter or a name there is nothing to
   leave: one walk of the world's set and nothing else. */
void OM__leave_groups_on_unload(void *object)
{
    if (!OM__parts_may_be_in_groups())
        return;
    const bool through_group = forgetting_group(object) != nullptr;
    if (through_group) {
        void *root = static_cast<OM_storable_head_t *>(object)->root_object;
        if (Word fn = public_table(root)[44])
            reinterpret_cast<void (*)(void *, void *)>(fn)(root, object);
    }
    OM__parts_leave_groups({object}, through_group ? 1 : 0);
}
