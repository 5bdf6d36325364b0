/*
 * The maps built on the common object and tag maps: the object bimap, the three one-to-many
 * maps and the two string maps of the "OM_maps" schema.
 *
 * How it works
 *  - Every class gets its class descriptor here, filled once after the common map classes'
 *    (OM_maps_init_methods calls OM__maps_init_derived_methods). What a class inherits it reaches
 *    through its superclass's public table, so the common map code stays the only one that
 *    touches an index.
 *  - Bimap: the object map is the forward direction; backward_map, a second object map made with
 *    the bimap and deleted with it, holds each value's key. An insert checks the backward
 *    direction first and changes nothing when either direction would refuse it. Deleting
 *    backwards removes the forward entry only while the key still maps to that value, so a
 *    value replaced earlier never takes the key's present entry with it.
 *  - One-to-many maps store a key's single value as such and, from the second value on, a
 *    container set holding them all (for tag values a tag set, stored by its tag). A stored
 *    value is a container exactly when it is (its tag resolves to) a set, so a set given as a
 *    value is always wrapped. Look-ups hand out a new set the caller owns.
 *  - String maps keep an inner object map (a bimap for the string bimap) keyed by the world's
 *    shared strings, and hold one reference on each key's string; each operation takes a
 *    temporary reference on the string of its text and drops it at its end.
 *
 * Process state: DerivedState below (descriptor tables, guard bytes, attribute ids).
 */
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_copy.h>
#include <torvo/om_map.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_set.h>
#include <torvo/sm.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"
#include "objects/core/om_vla_internal.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_map_internal.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Word = OM_descriptor_word_t;
using Key = intptr_t; /* keys and values pass through the slots as one word */
using WalkFn = kv_logical (*)(Key, Key, void *);
constexpr int kWord = int(sizeof(Word));

template <class F>
Word fw(F f)
{
    return reinterpret_cast<Word>(f);
}

/* The descriptor tables of one class, sized in pointer-sized slots. */
struct Tables {
    Word pub[53] = {};
    Word prot[18] = {};
    Word priv[OM_PRIVATE_DESCRIPTOR_WORDS] = {};
    Word init[3] = {};
    Word creator[3] = {};
    bool done = false;
    /* the class's cascading destroy, collected on first use */
    bool destroy_collected = false;
    int n_destroy = 0;
    OM_method_fn_t *destroy = nullptr;
};

enum Derived { kBimap, kO2mObject, kO2mTag, kO2mTagObject, kStringMap, kStringBimap, kDerivedCount };

struct DerivedState {
    Tables tables[kDerivedCount];
    int backward_map_att = 0;
    int map_att = 0;
};
DerivedState derived;

Word *public_table(void *object)
{
    auto *table = static_cast<Word *>(static_cast<OM_tagged_head_t *>(object)->om_method_descriptor);
    return table ? table : OM_ask_class_descriptor(static_cast<OM_storable_head_t *>(object)->isa);
}
Word *untagged_table(void *object) { return OM_ask_class_descriptor(static_cast<OM_storable_head_t *>(object)->isa); }

/* A public slot of a class (the inherited operation), or of the object's own class. */
template <class R, class... A>
R super_call(int class_id, int slot, void *object, A... args)
{
    return reinterpret_cast<R (*)(void *, A...)>(OM_ask_class_descriptor(class_id)[slot])(object, args...);
}
template <class R, class... A>
R own_call(void *object, int slot, A... args)
{
    return reinterpret_cast<R (*)(void *, A...)>(public_table(object)[slot])(object, args...);
}

template <Derived D>
void destroy_dispatch(void *object)
{
    Tables &t = derived.tables[D];
    if (!t.destroy_collected) {
        OM_init_cascading_method(t.pub, 5 * kWord, 5 * kWord, OM_methodic_object_c, 1, &t.n_destroy, &t.destroy);
        UNDO_save_bytes(&t.destroy_collected, int(sizeof t.destroy_collected));
        t.destroy_collected = true;
    }
    for (int i = 0; i < t.n_destroy; ++i)
        reinterpret_cast<void (*)(void *)>(t.destroy[i])(object);
}

bool is_set(void *object)
{
    return object && OM_is_subclass(static_cast<OM_storable_head_t *>(object)->isa, OM_set_c);
}

/* The class assertion of checked code: null, or a valid object of the class or a subclass;
   anything else raises 580014. */
void *check_ptr_class(void *object, int class_id)
{
    if (!object)
        return object;
    if (!OM_valid_pointer(object))
        KV_RAISE(580014, "&%p is not a valid OM object", object);
    const int isa = static_cast<OM_storable_head_t *>(object)->isa;
    if (!OM_is_subclass(isa, class_id))
        KV_RAISE(580014, "Object &%p is of class %s, not of class %s", object, OM_ask_class_name(isa),
                 OM_ask_class_name(class_id));
    return object;
}

/* ---- object bimap ---------------------------------------------------------------------------- */

void *backward_of(void *bimap) { return OM_ask_pointer(bimap, derived.backward_map_att); }

void bimap_init(void *bimap)
{
    reinterpret_cast<void (*)(void *)>(static_cast<Word *>(OM_ask_class_descriptor(OM_object_map_c)[6])[2])(bimap);
    OM_set_pointer(bimap, derived.backward_map_att, OM_create_object_map());
}
/* Refuses a value associated with another key before anything changes, then inserts both ways;
   the forward insert raises on its own when the key holds another value. */
void bimap_insert(void *bimap, Key key, Key value)
{
    void *backward = backward_of(bimap);
    const Key present = Key(OM_lookup_in_map(backward, reinterpret_cast<void *>(value)));
    if (present && present != key)
        OM_insert_into_map(backward, reinterpret_cast<void *>(value), reinterpret_cast<void *>(key));
    super_call<void>(OM_object_map_c, 44, bimap, key, value);
    OM_insert_into_map(backward, reinterpret_cast<void *>(value), reinterpret_cast<void *>(key));
}
void bimap_replace(void *bimap, Key key, Key value)
{
    super_call<void>(OM_object_map_c, 45, bimap, key, value);
    OM_replace_in_map(backward_of(bimap), reinterpret_cast<void *>(value), reinterpret_cast<void *>(key));
}
void bimap_delete(void *bimap, Key key)
{
    const Key value = own_call<Key>(bimap, 46, key);
    if (!value)
        return;
    super_call<void>(OM_object_map_c, 47, bimap, key);
    OM_delete_from_map(backward_of(bimap), reinterpret_cast<void *>(value));
}
Key bimap_lookup_backwards(void *bimap, Key value)
{
    return Key(OM_lookup_in_map(backward_of(bimap), reinterpret_cast<void *>(value)));
}
kv_logical bimap_value_present(void *bimap, Key value) { return own_call<kv_logical>(backward_of(bimap), 43, value); }
/* The forward entry goes only while the key still maps to the value: after a replace the
   backward map still names the key for the old value, and the key's present entry stays. */
void bimap_delete_backwards(void *bimap, Key value)
{
    void *backward = backward_of(bimap);
    const Key key = Key(OM_lookup_in_map(backward, reinterpret_cast<void *>(value)));
    if (!key)
        return;
    if (own_call<Key>(bimap, 46, key) == value)
        super_call<void>(OM_object_map_c, 47, bimap, key);
    OM_delete_from_map(backward, reinterpret_cast<void *>(value));
}
void bimap_destroy(void *bimap)
{
    if (void *backward = backward_of(bimap)) {
        OM_set_pointer(bimap, derived.backward_map_att, nullptr);
        OM_delete_object(backward);
    }
}

/* ---- one-to-many maps ------------------------------------------------------------------------ */

struct O2m {
    int *super;      /* the common map class beneath */
    bool tag_values; /* values and containers travel as tags */
    bool near_root;  /* containers are made near the meta schema's root object */
};
const O2m kO2m[] = {
    {&OM_object_map_c, false, false},    /* OM_one2many_object_map */
    {&OM_tag_map_c, true, true},         /* OM_one2many_tag_map */
    {&OM_tag_object_map_c, false, true}, /* OM_one2many_tag_object_map */
};
constexpr const O2m *kTagObjectMap = &kO2m[2];
const O2m &o2m_of(void *map)
{
    const int isa = static_cast<OM_storable_head_t *>(map)->isa;
    if (OM_is_subclass(isa, OM_one2many_tag_map_c))
        return kO2m[1];
    if (OM_is_subclass(isa, OM_one2many_tag_object_map_c))
        return kO2m[2];
    return kO2m[0];
}
const void *container_near(const O2m &m, void *map)
{
    return m.near_root ? static_cast<const void *>(OM__meta_schema_file_root) : map;
}
void *object_of(const O2m &m, Key stored)
{
    if (!stored)
        return nullptr;
    return m.tag_values ? TAG_ask_pointer_of_tag(TAG_t(stored)) : reinterpret_cast<void *>(stored);
}
/* The container set a stored value stands for, or null for a single value. The tag-object map
   checks (checking level above 0) that a stored value is an object and a container a set, and
   that a value it is given is an object. */
void *container_of(const O2m &m, Key stored)
{
    void *object = object_of(m, stored);
    const bool checked = &m == kTagObjectMap && MACH__checking_level > 0;
    if (checked)
        check_ptr_class(object, OM_object_c);
    if (!is_set(object))
        return nullptr;
    return checked ? check_ptr_class(object, OM_set_c) : object;
}
Key word_of(const O2m &m, void *object)
{
    return m.tag_values ? Key(uint32_t(OM_ask_object_tag(object))) : Key(object);
}
void container_add(const O2m &m, void *set, Key value)
{
    if (m.tag_values)
        OM_insert_into_tag_set(set, TAG_t(value));
    else
        OM_insert_into_set(set, reinterpret_cast<void *>(value));
}
kv_logical container_has(const O2m &m, void *set, Key value)
{
    return m.tag_values ? OM_is_member_of_tag_set(set, TAG_t(value))
                        : OM_is_member_of_set(set, reinterpret_cast<void *>(value));
}
void container_remove(const O2m &m, void *set, Key value)
{
    if (m.tag_values)
        OM_delete_from_tag_set(set, TAG_t(value));
    else
        OM_delete_from_set(set, reinterpret_cast<void *>(value));
}
/* A new container: a tag set for tag values and for a set that opens a key of the tag-object map. */
void *new_container(const O2m &m, void *map, bool first_is_set)
{
    if (m.tag_values || (first_is_set && &m == kTagObjectMap))
        return OM_create_tag_set(container_near(m, map));
    return OM_create_set(container_near(m, map));
}

Key o2m_stored(const O2m &m, void *map, Key key) { return super_call<Key>(*m.super, 46, map, key); }

void o2m_add(void *map, Key key, Key value)
{
    const O2m &m = o2m_of(map);
    if (&m == kTagObjectMap && MACH__checking_level > 0)
        check_ptr_class(reinterpret_cast<void *>(value), OM_object_c);
    const Key stored = o2m_stored(m, map, key);
    if (!stored) {
        if (is_set(object_of(m, value))) {
            void *set = new_container(m, map, true);
            container_add(m, set, value);
            super_call<void>(*m.super, 44, map, key, word_of(m, set));
        } else {
            super_call<void>(*m.super, 44, map, key, value);
        }
        return;
    }
    if (void *set = container_of(m, stored)) {
        if (!container_has(m, set, value))
            container_add(m, set, value);
        return;
    }
    void *set = new_container(m, map, false);
    container_add(m, set, stored);
    container_add(m, set, value);
    super_call<void>(*m.super, 45, map, key, word_of(m, set));
}
void o2m_delete(void *map, Key key)
{
    const O2m &m = o2m_of(map);
    const Key stored = o2m_stored(m, map, key);
    super_call<void>(*m.super, 47, map, key);
    if (void *set = container_of(m, stored))
        OM_delete_object(set);
}
void o2m_replace(void *map, Key key, Key value)
{
    o2m_delete(map, key);
    o2m_add(map, key, value);
}
struct CopyInto {
    const O2m *m;
    void *set;
};
kv_logical copy_member(void *member, void *data)
{
    auto *c = static_cast<CopyInto *>(data);
    container_add(*c->m, c->set, word_of(*c->m, member));
    return 0;
}
/* Always a new set the caller owns: empty, a copy of the container, or holding the one value. The
   container is copied whole (OM_copy_object) when it is of the kind handed back, and the copy
   placed where a new result set would be; a tag-object map's tag-set container is copied member by
   member into an object set. */
Key o2m_lookup(void *map, Key key)
{
    const O2m &m = o2m_of(map);
    const Key stored = o2m_stored(m, map, key);
    const void *near = m.tag_values || m.near_root ? static_cast<const void *>(OM__meta_schema_file_root) : nullptr;
    void *container = container_of(m, stored);
    if (container && &m != &kO2m[2]) {
        void *copy = OM_copy_object(container);
        if (near != container_near(m, map))
            OM_init_storable_object(copy, near);
        return word_of(m, copy);
    }
    void *set = m.tag_values ? OM_create_tag_set(near) : OM_create_set(near);
    if (container) {
        CopyInto c{&m, set};
        OM_for_all_in_set(container, copy_member, &c);
    } else if (stored) {
        container_add(m, set, stored);
    }
    return word_of(m, set);
}
struct O2mWalk {
    const O2m *m;
    WalkFn function;
    void *data;
    Key key;
};
kv_logical walk_member(void *member, void *data)
{
    auto *w = static_cast<O2mWalk *>(data);
    return w->function(w->key, word_of(*w->m, member), w->data);
}
kv_logical walk_entry(Key key, Key stored, void *data)
{
    auto *w = static_cast<O2mWalk *>(data);
    if (void *set = container_of(*w->m, stored)) {
        w->key = key;
        return OM_for_all_in_set(set, walk_member, w);
    }
    return w->function(key, stored, w->data);
}
kv_logical o2m_walk(void *map, WalkFn function, void *data)
{
    const O2m &m = o2m_of(map);
    O2mWalk w{&m, function, data, 0};
    return super_call<kv_logical>(*m.super, 48, map, WalkFn(walk_entry), static_cast<void *>(&w));
}
int o2m_flatten(void *map, Key **keys, Key **values)
{
    if (values || !keys)
        KV_INTERNAL("NYI");
    return super_call<int>(*o2m_of(map).super, 49, map, keys, static_cast<Key **>(nullptr));
}
void o2m_delete_pair(void *map, Key key, Key value)
{
    const O2m &m = o2m_of(map);
    const Key stored = o2m_stored(m, map, key);
    if (stored == value) {
        super_call<void>(*m.super, 47, map, key);
        return;
    }
    if (void *set = container_of(m, stored)) {
        container_remove(m, set, value);
        if (OM_sizeof_set(set) == 0) {
            super_call<void>(*m.super, 47, map, key);
            OM_delete_object(set);
        }
    }
}
kv_logical o2m_pair_present(void *map, Key key, Key value)
{
    const O2m &m = o2m_of(map);
    const Key stored = o2m_stored(m, map, key);
    if (!stored)
        return 0;
    if (stored == value)
        return 1;
    void *set = container_of(m, stored);
    return set ? container_has(m, set, value) : 0;
}
kv_logical gather_container(Key, Key stored, void *data)
{
    auto *w = static_cast<std::pair<const O2m *, std::vector<void *> *> *>(data);
    if (void *set = container_of(*w->first, stored))
        w->second->push_back(set);
    return 0;
}
/* Deletes every container; the members stay. */
void o2m_destroy(void *map)
{
    const O2m &m = o2m_of(map);
    std::vector<void *> sets;
    std::pair<const O2m *, std::vector<void *> *> w{&m, &sets};
    super_call<kv_logical>(*m.super, 48, map, WalkFn(gather_container), static_cast<void *>(&w));
    for (void *set : sets)
        OM_delete_object(set);
}

/* ---- string maps ----------------------------------------------------------------------------- */

void *inner_of(void *map) { return OM_ask_pointer(map, derived.map_att); }

void add_reference(OM_string_t *s)
{
    UNDO_save_bytes(&s->reference_count, int(sizeof s->reference_count));
    ++s->reference_count;
}
/* The shared string of a text with a temporary reference the caller drops with OM__free_string. */
OM_string_t *string_of(const char *text)
{
    OM_string_t *s = OM__create_unique_string(text);
    add_reference(s);
    return s;
}
/* Holds a temporary reference for the length of one operation. */
struct Temporary {
    OM_string_t *s;
    explicit Temporary(const char *text) : s(string_of(text)) {}
    ~Temporary() { OM__free_string(s); }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;
    Key key() const { return Key(s); }
};

void string_map_init(void *map)
{
    OM_init_storable_object(map, nullptr);
    void *inner = OM_is_subclass(static_cast<OM_storable_head_t *>(map)->isa, OM_string_object_bimap_c)
                      ? OM_create_object_bimap()
                      : OM_create_object_map();
    OM_set_pointer(map, derived.map_att, inner);
}
void string_insert(void *map, const char *text, Key value)
{
    Temporary t(text);
    void *inner = inner_of(map);
    const bool fresh = !own_call<kv_logical>(inner, 43, t.key());
    own_call<void>(inner, 44, t.key(), value);
    if (fresh)
        add_reference(t.s);
}
void string_replace(void *map, const char *text, Key value)
{
    Temporary t(text);
    void *inner = inner_of(map);
    const bool fresh = !own_call<Key>(inner, 46, t.key());
    own_call<void>(inner, 45, t.key(), value);
    if (fresh)
        add_reference(t.s);
}
Key string_lookup(void *map, const char *text)
{
    Temporary t(text);
    return own_call<Key>(inner_of(map), 46, t.key());
}
kv_logical string_key_present(void *map, const char *text)
{
    Temporary t(text);
    return own_call<kv_logical>(inner_of(map), 43, t.key());
}
void string_delete(void *map, const char *text)
{
    Temporary t(text);
    void *inner = inner_of(map);
    if (!own_call<Key>(inner, 46, t.key()))
        return;
    own_call<void>(inner, 47, t.key());
    OM__free_string(t.s);
}
using StringWalkFn = kv_logical (*)(const char *, Key, void *);
struct StringWalk {
    StringWalkFn function;
    void *data;
};
kv_logical string_walk_entry(Key key, Key value, void *data)
{
    auto *w = static_cast<StringWalk *>(data);
    return w->function(reinterpret_cast<OM_string_t *>(key)->chars(), value, w->data);
}
kv_logical string_walk(void *map, StringWalkFn function, void *data)
{
    StringWalk w{function, data};
    return own_call<kv_logical>(inner_of(map), 48, WalkFn(string_walk_entry), static_cast<void *>(&w));
}
/* The texts go into one new transient block of pointers followed by the characters. */
int string_flatten(void *map, char ***keys, Key **values)
{
    Key *strings = nullptr;
    const int n = own_call<int>(inner_of(map), 49, &strings, values);
    if (keys) {
        size_t bytes = sizeof(char *) * size_t(n > 0 ? n : 1);
        for (int i = 0; i < n; ++i)
            bytes += std::strlen(reinterpret_cast<OM_string_t *>(strings[i])->chars()) + 1;
        auto **texts = static_cast<char **>(SM_alloc(int(bytes)));
        char *at = reinterpret_cast<char *>(texts + (n > 0 ? n : 1));
        for (int i = 0; i < n; ++i) {
            const char *c = reinterpret_cast<OM_string_t *>(strings[i])->chars();
            const size_t len = std::strlen(c) + 1;
            std::memcpy(at, c, len);
            texts[i] = at;
            at += len;
        }
        *keys = texts;
    }
    SM_free(strings);
    return n;
}
void string_map_destroy(void *map)
{
    void *inner = inner_of(map);
    if (!inner)
        return;
    Key *strings = nullptr;
    const int n = own_call<int>(inner, 49, &strings, static_cast<Key **>(nullptr));
    OM_set_pointer(map, derived.map_att, nullptr);
    OM_delete_object(inner);
    for (int i = 0; i < n; ++i)
        OM__free_string(reinterpret_cast<OM_string_t *>(strings[i]));
    SM_free(strings);
}
void *string_inner_bimap(void *map)
{
    void *inner = inner_of(map);
    if (MACH__checking_level > 0 && !OM_is_subclass(static_cast<OM_storable_head_t *>(inner)->isa, OM_object_bimap_c))
        KV_INTERNAL("OM_check_ptr_class: &%p is not an OM_object_bimap", inner);
    return inner;
}
const char *string_lookup_backwards(void *map, Key value)
{
    auto *s = reinterpret_cast<OM_string_t *>(own_call<Key>(string_inner_bimap(map), 50, value));
    return s ? s->chars() : nullptr;
}
kv_logical string_value_present(void *map, Key value)
{
    return own_call<kv_logical>(string_inner_bimap(map), 51, value);
}
void string_delete_backwards(void *map, Key value)
{
    void *inner = string_inner_bimap(map);
    auto *s = reinterpret_cast<OM_string_t *>(own_call<Key>(inner, 50, value));
    if (!s)
        return;
    const bool owned = own_call<kv_logical>(inner, 43, Key(s)) && own_call<Key>(inner, 46, Key(s)) == value;
    own_call<void>(inner, 52, value);
    if (owned)
        OM__free_string(s);
}

/* ---- descriptors and creators ---------------------------------------------------------------- */

template <Derived D, int *ClassId>
void *create_derived()
{
    void *map = OM_create_object(*ClassId);
    reinterpret_cast<void (*)(void *)>(static_cast<Word *>(untagged_table(map)[6])[2])(map);
    return map;
}

void *create_of(int class_id) { return OM__create_map_of_class(class_id); }

template <class F>
void fill(Derived d, int class_id, int superclass_id, int pub_bytes, int prot_bytes, F overrides)
{
    Tables &t = derived.tables[d];
    if (t.done) {
        OM_set_class_descriptor(class_id, t.pub);
        return;
    }
    OM_init_class_descriptor(class_id, superclass_id, pub_bytes / 4 * kWord, t.pub, prot_bytes / 4 * kWord, t.prot,
                             int(sizeof t.priv), t.priv, 3 * kWord, t.init, 3 * kWord, t.creator);
    overrides(t);
    UNDO_save_bytes(&t.done, int(sizeof t.done));
    t.done = true;
}

} // namespace

void OM__maps_init_derived_methods()
{
    derived.backward_map_att = OM_lookup_attribute("backward_map");
    derived.map_att = OM_lookup_attribute("map");
    fill(kBimap, OM_object_bimap_c, OM_object_map_c, 212, 72, [](Tables &t) {
        t.pub[44] = fw(bimap_insert);
        t.pub[45] = fw(bimap_replace);
        t.pub[47] = fw(bimap_delete);
        t.pub[50] = fw(bimap_lookup_backwards);
        t.pub[51] = fw(bimap_value_present);
        t.pub[52] = fw(bimap_delete_backwards);
        t.priv[4] = fw(destroy_dispatch<kBimap>);
        t.priv[5] = fw(bimap_destroy);
        t.init[2] = fw(bimap_init);
        t.creator[2] = fw(create_derived<kBimap, &OM_object_bimap_c>);
    });
    auto o2m = [](Derived d, void *(*creator)()) {
        return [d, creator](Tables &t) {
            t.pub[44] = fw(o2m_add);
            t.pub[45] = fw(o2m_replace);
            t.pub[46] = fw(o2m_lookup);
            t.pub[47] = fw(o2m_delete);
            t.pub[48] = fw(o2m_walk);
            t.pub[49] = fw(o2m_flatten);
            t.pub[50] = fw(o2m_delete_pair);
            t.pub[51] = fw(o2m_pair_present);
            t.priv[4] = fw(d == kO2mObject ? destroy_dispatch<kO2mObject>
                           : d == kO2mTag  ? destroy_dispatch<kO2mTag>
                                           : destroy_dispatch<kO2mTagObject>);
            t.priv[5] = fw(o2m_destroy);
            t.creator[2] = fw(creator);
        };
    };
    fill(kO2mObject, OM_one2many_object_map_c, OM_object_map_c, 208, 72,
         o2m(kO2mObject, create_derived<kO2mObject, &OM_one2many_object_map_c>));
    fill(kO2mTag, OM_one2many_tag_map_c, OM_tag_map_c, 208, 72,
         o2m(kO2mTag, create_derived<kO2mTag, &OM_one2many_tag_map_c>));
    fill(kO2mTagObject, OM_one2many_tag_object_map_c, OM_tag_object_map_c, 208, 72,
         o2m(kO2mTagObject, create_derived<kO2mTagObject, &OM_one2many_tag_object_map_c>));
    fill(kStringMap, OM_string_object_map_c, OM_storable_object_c, 196, 72, [](Tables &t) {
        t.pub[42] = fw(string_insert);
        t.pub[43] = fw(string_replace);
        t.pub[44] = fw(string_lookup);
        t.pub[45] = fw(string_delete);
        t.pub[46] = fw(string_walk);
        t.pub[47] = fw(string_flatten);
        t.pub[48] = fw(string_key_present);
        t.prot[14] = fw(+[](void *, const char *text) { return string_of(text); });
        t.prot[15] = fw(+[](void *, OM_string_t *s) { OM__free_string(s); });
        t.prot[16] = fw(+[](void *, OM_string_t *s) { add_reference(s); });
        t.prot[17] = fw(+[](void *, OM_string_t *s) { OM__free_string(s); });
        t.priv[4] = fw(destroy_dispatch<kStringMap>);
        t.priv[5] = fw(string_map_destroy);
        t.init[2] = fw(string_map_init);
        t.creator[2] = fw(create_derived<kStringMap, &OM_string_object_map_c>);
    });
    fill(kStringBimap, OM_string_object_bimap_c, OM_string_object_map_c, 208, 72, [](Tables &t) {
        t.pub[49] = fw(string_lookup_backwards);
        t.pub[50] = fw(string_value_present);
        t.pub[51] = fw(string_delete_backwards);
        t.init[2] = fw(string_map_init);
        t.creator[2] = fw(create_derived<kStringBimap, &OM_string_object_bimap_c>);
    });
}

extern "C" {

KV_API void *OM_create_object_bimap(void) { return create_of(OM_object_bimap_c); }
KV_API void *OM_create_bimap(void) { return create_of(OM_object_bimap_c); }
KV_API void *OM_create_one2many_object_map(void)
{
    OM_maps_init_schema();
    return create_of(OM_one2many_object_map_c);
}
KV_API void *OM_create_one2many_tag_map(void)
{
    OM_maps_init_schema();
    return create_of(OM_one2many_tag_map_c);
}
KV_API void *OM_create_one2many_tag_object_map(void)
{
    OM_maps_init_schema();
    return create_of(OM_one2many_tag_object_map_c);
}
KV_API void *OM_create_string_object_map(void) { return create_of(OM_string_object_map_c); }
KV_API void *OM_create_string_object_bimap(void) { return create_of(OM_string_object_bimap_c); }

KV_API void *OM_lookup_in_bimap_backwards(void *bimap, void *value)
{
    return reinterpret_cast<void *>(own_call<Key>(bimap, 50, Key(value)));
}
KV_API void OM_delete_from_bimap_backwards(void *bimap, void *value) { own_call<void>(bimap, 52, Key(value)); }

} // extern "C"
