/*
 * Methodic objects: the class descriptors of OM_methodic_object and of the meta classes, their
 * generated initialisers, the cascading dispatchers, and the private methods that the object
 * manager invokes on creation, deletion and unloading.
 *
 * How it works
 *  - Each meta class with tables of its own has a Meta record: its five tables (no creator
 *    table) and a done byte. Its initialiser fills the tables from the superclass's through
 *    OM_init_class_descriptor, writes the class's own functions over the copy, and sets the done
 *    byte (saved in the undo journal first); a second call only stores the public table in the
 *    class record, for a meta schema made again over the same process.
 *  - A cascading dispatcher is a template instance bound to one Cascade record (the defining
 *    class's public table, the implementation slot, the direction, a done byte, a count and the
 *    collected functions). On its first call it collects the implementations from its class up
 *    to OM_methodic_object; every call then runs them in order with its own arguments.
 *  - Reserved slots raise an internal error naming the reserved method, the object's class and
 *    the object. Public slot 17 (the name) raises as well unless a class overrides it.
 *  - A tagged object's destroy asks the callback list "OM: delete tagged object reason" first;
 *    a callback may veto the deletion of the tag, which then only loses its pointer.
 *  - Storable objects speak to their root object (public slots 42 to 44: announce, name,
 *    forget), which forwards to its root object group when it has one; a root object's destroy
 *    takes it off the world's chain and deletes what it owns (stubs, untagged objects, tag, TAG
 *    file, save histories). Class and attribute records are deleted and completed after loading
 *    by the class lifecycle's implementations; a schema's destroy deletes its classes, its table
 *    entry, tag and root object. Loading gives versioned objects' tags their version, schemas
 *    their table entry (a duplicate is refused) and root objects their place on the chain;
 *    double-hash sets rebuild their tables after loading and copying; ordered sets delete
 *    their tree's nodes when destroyed (unless disconnected).
 *  - A class without tables of its own shares its nearest ancestor's; the constrained attribute
 *    installs its own from its module.
 *  - The OM__invoke_* functions call a private slot through the object's own descriptor word
 *    (the class's descriptor when the object has none yet; nothing before descriptors exist).
 *
 * Process state: the Meta and Cascade records below are static; each write to them that installs
 * descriptors is saved in the undo journal first.
 */
#include "objects/core/om_object_internal.h"

#include <torvo/bpm.h>
#include <torvo/callback.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_stub.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_method.h>
#include <torvo/om_object.h>
#include <torvo/om_ohs.h>
#include <torvo/om_set.h>
#include <torvo/om_tag.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"
#include "objects/core/om_b2tree_internal.h"
#include "objects/core/om_classlife_internal.h"
#include "objects/core/om_set_internal.h"

#include <cstddef>
#include <cstdio>
#include <vector>


extern int OM_delete_tagged_obj_reason;

namespace {

using Word = OM_descriptor_word_t;
constexpr int kWord = int(sizeof(Word));

template <class F>
Word fw(F *f)
{
    return reinterpret_cast<Word>(f);
}

const char *class_name_of(const void *object)
{
    return OM_ask_class_name(static_cast<const OM_object_t *>(object)->isa);
}

/* ---- tables and cascades --------------------------------------------------------------------- */

struct Meta {
    Word pub[OM_ROOT_PUBLIC_DESCRIPTOR_WORDS] = {};
    Word prot[OM_PROTECTED_DESCRIPTOR_WORDS] = {};
    Word priv[OM_PRIVATE_DESCRIPTOR_WORDS] = {};
    Word init[OM_INITIALISER_DESCRIPTOR_WORDS] = {};
    bool done = false;
};

struct Cascade {
    Word *table; /* public table of the class defining the dispatcher */
    int sub;     /* word of the sub-table in the public table: 3 public, 5 private */
    int slot;    /* the implementation slot */
    bool up;
    bool done;
    int n;
    OM_method_fn_t *fns;
};

struct Tables {
    Meta methodic, subobject, storable, tagged, versioned, klass, attribute, schema, root, set, hash_set, b2tree_set, oset;
} meta;

template <Cascade &C, class... A>
void dispatch(A... args)
{
    if (!C.done) {
        OM_init_cascading_method(C.table, C.sub * kWord, C.slot * kWord, OM_methodic_object_c, C.up, &C.n, &C.fns);
        UNDO_save_bytes(&C.done, int(sizeof C.done));
        C.done = true;
    }
    for (int i = 0; i < C.n; ++i)
        reinterpret_cast<void (*)(A...)>(C.fns[i])(args...);
}

/* OM_methodic_object's dispatchers. */
Cascade m_pub8{meta.methodic.pub, 3, 9, true, false, 0, nullptr};
Cascade m_pub10{meta.methodic.pub, 3, 11, true, false, 0, nullptr};
Cascade m_pub12{meta.methodic.pub, 3, 13, false, false, 0, nullptr};
Cascade m_pub14{meta.methodic.pub, 3, 15, false, false, 0, nullptr};
Cascade m_post_load{meta.methodic.pub, 5, 3, false, false, 0, nullptr};
Cascade m_destroy{meta.methodic.pub, 5, 5, true, false, 0, nullptr};
Cascade m_unload{meta.methodic.pub, 5, 7, true, false, 0, nullptr};
Cascade m_disconnect{meta.methodic.pub, 5, 9, true, false, 0, nullptr};
Cascade m_post_copy{meta.methodic.pub, 5, 11, false, false, 0, nullptr};
Cascade m_priv13{meta.methodic.pub, 5, 14, false, false, 0, nullptr};
/* The meta classes that override an implementation slot define their own dispatcher. */
Cascade s_pub10{meta.storable.pub, 3, 11, true, false, 0, nullptr};
Cascade s_post_load{meta.storable.pub, 5, 3, false, false, 0, nullptr};
Cascade s_destroy{meta.storable.pub, 5, 5, true, false, 0, nullptr};
Cascade t_destroy{meta.tagged.pub, 5, 5, true, false, 0, nullptr};
Cascade t_unload{meta.tagged.pub, 5, 7, true, false, 0, nullptr};
Cascade v_post_load{meta.versioned.pub, 5, 3, false, false, 0, nullptr};
Cascade c_post_load{meta.klass.pub, 5, 3, false, false, 0, nullptr};
Cascade c_destroy{meta.klass.pub, 5, 5, true, false, 0, nullptr};
Cascade a_post_load{meta.attribute.pub, 5, 3, false, false, 0, nullptr};
Cascade a_destroy{meta.attribute.pub, 5, 5, true, false, 0, nullptr};
Cascade sc_destroy{meta.schema.pub, 5, 5, true, false, 0, nullptr};
Cascade sc_post_load{meta.schema.pub, 5, 3, false, false, 0, nullptr};
Cascade r_post_load{meta.root.pub, 5, 3, false, false, 0, nullptr};
Cascade r_destroy{meta.root.pub, 5, 5, true, false, 0, nullptr};
Cascade set_pub10{meta.set.pub, 3, 11, true, false, 0, nullptr};
Cascade h_post_load{meta.hash_set.pub, 5, 3, false, false, 0, nullptr};
Cascade h_destroy{meta.hash_set.pub, 5, 5, true, false, 0, nullptr};
Cascade h_post_copy{meta.hash_set.pub, 5, 11, false, false, 0, nullptr};
Cascade b_destroy{meta.b2tree_set.pub, 5, 5, true, false, 0, nullptr};
Cascade o_post_load{meta.oset.pub, 5, 3, false, false, 0, nullptr};
Cascade o_post_copy{meta.oset.pub, 5, 11, false, false, 0, nullptr};

/* ---- OM_methodic_object's methods ------------------------------------------------------------ */

using Context = Word *;

void copy_check(void *object, void *, Context context, int *status)
{
    if (OM_is_member_of_set(context[1], object))
        *status = 2;
    else if (*status == 0)
        *status = 1;
}

void copy_collect(void *object, void *, Context context, int *status)
{
    if (!OM_is_subclass(static_cast<OM_object_t *>(object)->isa, OM_subobject_c) &&
        OM_insert_into_set(context[1], object))
        KV_INTERNAL("&%p is already in the copy set", object);
    if (*status == 0)
        *status = 1;
}

void nothing3(void *, void *, void *) {}
void nothing1(void *) {}
void nothing2(void *, void *) {}
intptr_t zero(void *) { return 0; }
kv_logical no(void *) { return 0; }
kv_logical yes(void *) { return 1; }
int two(void *) { return 2; }
void *none(void *) { return nullptr; }

const char *no_name(void *object)
{
    KV_INTERNAL("Objects of class %s do not have a name", class_name_of(object));
    return nullptr;
}

void fixup_xfered(void *object)
{
    KV_INTERNAL("Calling OM_methodic_object::fixup_xfered_object on object &%p of class %s\n", object,
                class_name_of(object));
}

/* A reserved slot: one function per reserved method name. */
template <const char *Name>
void reserved(void *object)
{
    KV_INTERNAL("Attempt to invoke reserved method %s on %s &%p", Name, class_name_of(object), object);
}

#define KV_RESERVED(kind, n) constexpr char kind##_reserved##n##_name[] = #kind "_reserved" #n;
KV_RESERVED(public, 8)
KV_RESERVED(public, 9)
KV_RESERVED(public, 10)
KV_RESERVED(public, 11)
KV_RESERVED(public, 12)
KV_RESERVED(protected, 1)
KV_RESERVED(protected, 2)
KV_RESERVED(protected, 3)
KV_RESERVED(protected, 4)
KV_RESERVED(protected, 5)
KV_RESERVED(protected, 6)
KV_RESERVED(protected, 7)
KV_RESERVED(protected, 8)
KV_RESERVED(protected, 9)
KV_RESERVED(protected, 10)
KV_RESERVED(protected, 11)
KV_RESERVED(protected, 12)
KV_RESERVED(private, 4)
KV_RESERVED(private, 5)
KV_RESERVED(private, 6)
KV_RESERVED(private, 7)
KV_RESERVED(private, 8)
KV_RESERVED(private, 9)
KV_RESERVED(private, 10)
KV_RESERVED(private, 11)
KV_RESERVED(private, 12)
#undef KV_RESERVED

const Word public_reserved[] = {fw(reserved<public_reserved8_name>), fw(reserved<public_reserved9_name>),
                                fw(reserved<public_reserved10_name>), fw(reserved<public_reserved11_name>),
                                fw(reserved<public_reserved12_name>)};
const Word protected_reserved[] = {
    fw(reserved<protected_reserved1_name>), fw(reserved<protected_reserved2_name>),
    fw(reserved<protected_reserved3_name>), fw(reserved<protected_reserved4_name>),
    fw(reserved<protected_reserved5_name>), fw(reserved<protected_reserved6_name>),
    fw(reserved<protected_reserved7_name>), fw(reserved<protected_reserved8_name>),
    fw(reserved<protected_reserved9_name>), fw(reserved<protected_reserved10_name>),
    fw(reserved<protected_reserved11_name>), fw(reserved<protected_reserved12_name>)};
const Word private_reserved[] = {
    fw(reserved<private_reserved4_name>),  fw(reserved<private_reserved5_name>),
    fw(reserved<private_reserved6_name>),  fw(reserved<private_reserved7_name>),
    fw(reserved<private_reserved8_name>),  fw(reserved<private_reserved9_name>),
    fw(reserved<private_reserved10_name>), fw(reserved<private_reserved11_name>),
    fw(reserved<private_reserved12_name>)};

/* ---- overrides ------------------------------------------------------------------------------- */

/* OM_subobject: the root object group of its top object. */
void *subobject_group(void *object)
{
    void *top = OM_ask_top_object(object);
    if (!top || top == object || !OM_is_subclass(static_cast<OM_object_t *>(top)->isa, OM_methodic_object_c))
        return nullptr;
    auto *pub = static_cast<Word *>(static_cast<OM_storable_head_t *>(top)->om_method_descriptor);
    return pub ? reinterpret_cast<void *(*)(void *)>(pub[18])(top) : nullptr;
}

/* A public slot of a methodic object, through its own descriptor (null when it has none). */
Word public_slot(const void *object, int slot)
{
    auto *pub = static_cast<Word *>(static_cast<const OM_storable_head_t *>(object)->om_method_descriptor);
    return pub ? pub[slot] : nullptr;
}

template <class R, class... A>
R call_public(void *object, int slot, R none_value, A... args)
{
    Word fn = public_slot(object, slot);
    return fn ? reinterpret_cast<R (*)(void *, A...)>(fn)(object, args...) : none_value;
}

template <class... A>
void call_public_void(void *object, int slot, A... args)
{
    if (Word fn = public_slot(object, slot))
        reinterpret_cast<void (*)(void *, A...)>(fn)(object, args...);
}

OM_root_object_t *root_of(const void *object)
{
    return static_cast<OM_root_object_t *>(static_cast<const OM_storable_head_t *>(object)->root_object);
}

/* OM_storable_object: its root object's group. */
void *storable_group(void *object)
{
    OM_root_object_t *root = root_of(object);
    return root ? call_public<void *>(root, 18, nullptr) : nullptr;
}

/* OM_storable_object: the copy collection also takes the object's root object (third word). */
void storable_copy_collect(void *object, void *, Context context, int *)
{
    if (OM_root_object_t *root = root_of(object))
        if (context[2])
            OM_insert_into_set(context[2], root);
}

/* OM_storable_object: the name comes from its root object (public slot 43). */
const char *storable_name(void *object, void *argument)
{
    OM_root_object_t *root = root_of(object);
    if (!root)
        return no_name(object);
    return call_public<const char *>(root, 43, nullptr, object, argument);
}

void storable_post_load(void *object)
{
    if (OM_root_object_t *root = root_of(object))
        call_public_void(root, 42, object);
}

void storable_destroy(void *object)
{
    OM_root_object_t *root = root_of(object);
    if (!root)
        return;
    call_public_void(root, 44, object);
    if (root->file_head == object) {
        OM__log_for_write(root);
        root->file_head = nullptr;
    }
}

/* The user data of the TAG group of a file, or null. */
void *group_of_file(TAG_file_t *file)
{
    TAG_group_t *group = file ? TAG_ask_group_of_file(file) : nullptr;
    return group ? reinterpret_cast<void *>(TAG_ask_group_user_data(group)) : nullptr;
}

/* OM_tagged_object: the group of the file of its tag. */
void *tagged_group(void *object)
{
    auto *o = static_cast<OM_tagged_head_t *>(object);
    if (!(o->om_flags & OM_tag_flag) || !o->tag)
        return nullptr;
    return group_of_file(TAG_ask_file_id_of_tag(o->tag));
}

/* The record handed to "OM: delete tagged object reason": a callback vetoes the tag's deletion
   by setting the veto byte. */
struct DeleteTaggedRecord {
    void *object;
    char veto;
};

void tagged_destroy(void *object)
{
    auto *o = static_cast<OM_tagged_head_t *>(object);
    if (!(o->om_flags & OM_tag_flag) || !o->tag)
        return;
    DeleteTaggedRecord record{object, 0};
    if (OM_delete_tagged_obj_reason)
        CALLBACK_call_list(OM_delete_tagged_obj_reason, &record);
    const TAG_t tag = o->tag;
    if (record.veto) {
        TAG_replace_tag_pointer(tag, nullptr); /* between the events before and after replace */
        return;
    }
    /* With checking on, an object that others still refer to is not deleted silently: the
       referrers are printed to the system log before the internal error. */
    if (MACH__checking_level > 0 && BPM_ask_backpointer_class() > 0) {
        const int n = BPM_count_all_backreferences(tag);
        if (n > 0) {
            if (FILE *log = ERROR_ask_system_log_stream()) {
                std::fprintf(log, "Trying to delete object %s &%p (tag %u) which has %d references from the following objects\n",
                             class_name_of(object), object, unsigned(tag), n);
                std::fflush(log);
            }
            BPM_traverse_backreferences_p(
                tag, [](void *referencer, OM_attribute_s *, void *) { OM__print(OM_print_object_in_full, referencer); },
                nullptr);
            KV_INTERNAL("Object %s &%p (tag %u) has %d outstanding back references", class_name_of(object), object,
                        unsigned(tag), n);
        }
    }
    TAG_delete_tag(tag);
}

void tagged_unload(void *object)
{
    auto *o = static_cast<OM_tagged_head_t *>(object);
    if ((o->om_flags & OM_tag_flag) && o->tag)
        TAG_replace_tag_pointer(o->tag, nullptr);
}

/* OM_versioned_object: a loaded object's tag takes its major version. */
void versioned_post_load(void *object)
{
    auto *o = static_cast<OM_versioned_head_t *>(object);
    if ((o->om_flags & OM_tag_flag) && o->tag)
        TAG_set_version_of_tag(o->tag, uint32_t(o->major_version));
}

/* OM_schema: a loaded schema joins the world's schema table unless it is known already. */
void schema_post_load(void *object)
{
    auto *schema = static_cast<OM_schema_t *>(object);
    const char *name = schema->name ? schema->name->chars() : "";
    if (OM_lookup_schema(name, schema->version))
        KV_RAISE(580016, "attempt to load duplicate schema name \"%s\" version %d", name, int(schema->version));
    OM__add_schema_to_global_table(schema);
}

/* OM_schema: deleting a schema deletes its classes (a subclass before its superclass), takes it
   out of the schema table or off the chain of its name's versions, and deletes its tag and its
   root object. */
void schema_destroy(void *object)
{
    auto *schema = static_cast<OM_schema_t *>(object);
    while (OM_class_t *first = schema->first_class) {
        OM_class_t *leaf = nullptr;
        for (OM_class_t *c = first; c && !leaf; c = c->next_class_in_schema)
            if (!c->subclass_links)
                leaf = c;
        /* Without a class free of subclasses the first one is refused by the class deletion. */
        OM_delete_object(leaf ? leaf : first);
    }
    const char *name = schema->name ? schema->name->chars() : "";
    void *table = OM_world->schema_table;
    auto *head = static_cast<OM_schema_t *>(OM_lookup_in_2hash_set(table, name));
    if (!head)
        KV_RAISE(580504, "Schema name not found in table");
    if (head == schema) {
        OM_delete_from_2hash_set(table, schema);
        if (OM_schema_t *next = schema->next)
            OM_insert_into_2hash_set(table, next);
    } else {
        OM_schema_t *previous = head;
        while (previous->next && previous->next != schema)
            previous = previous->next;
        if (!previous->next)
            KV_RAISE(580504, "Schema not hanging off world");
        OM__log_for_write(previous);
        previous->next = schema->next;
    }
    OM__log_for_write(schema);
    schema->next = nullptr;
    if (schema->om_flags & OM_tag_flag)
        OM_clear_object_tag(schema);
    OM_root_object_t *root = root_of(schema);
    if (root && root->file_head == schema)
        OM_delete_object(root);
}

/* OM_root_object: its cached group, else the group of its file (its file id, else its tag's
   file), cached once found. */
void *root_group(void *object)
{
    auto *root = static_cast<OM_root_object_t *>(object);
    if (root->root_object_group)
        return root->root_object_group;
    TAG_file_t *file = root->file_id;
    if (!file && (root->om_flags & OM_tag_flag) && root->tag)
        file = TAG_ask_file_id_of_tag(root->tag);
    void *group = group_of_file(file);
    if (!group)
        return nullptr;
    if (MACH__checking_level > 0) {
        const int group_class = OM_lookup_class("OM_root_object_group");
        if (group_class <= 0 || !OM_valid_pointer(group) ||
            !OM_is_subclass(static_cast<OM_object_t *>(group)->isa, group_class))
            KV_INTERNAL("Assertion failed: OM_is_subclass(group, OM_root_object_group_c)");
    }
    OM__log_for_write(root);
    root->root_object_group = group;
    return group;
}

/* Public slots 42 to 44 of a root object forward to its group's slots 46 to 48. */
void root_announce(void *root, void *object)
{
    if (void *group = root_group(root))
        call_public_void(group, 46, object);
}

const char *root_name_of(void *root, void *object, void *argument)
{
    void *group = root_group(root);
    return group ? call_public<const char *>(group, 47, nullptr, object, argument) : nullptr;
}

void root_forget(void *root, void *object)
{
    if (void *group = root_group(root))
        call_public_void(group, 48, object);
}

void root_post_load(void *object)
{
    auto *root = static_cast<OM_root_object_t *>(object);
    OM__log_for_write(OM_world);
    OM__log_for_write(root);
    root->world_next = OM_world->root_objects;
    OM_world->root_objects = root;
    if (void *group = root_group(root))
        call_public_void(group, 49, object);
}

kv_logical collect_member(void *member, void *data)
{
    static_cast<std::vector<void *> *>(data)->push_back(member);
    return 0; /* go on */
}

void root_destroy(void *object)
{
    auto *root = static_cast<OM_root_object_t *>(object);
    bool on_chain = false;
    for (OM_root_object_t *r = OM_world->root_objects; r && !on_chain; r = r->world_next)
        on_chain = r == root;
    if (!on_chain)
        KV_RAISE(580504, "Root object not hanging off world");
    /* The untagged objects array of a file loaded in part holds local-file stubs, which are all
       on the root's chain below, and objects already read, which belong to the file like its
       other objects: the entries are only cleared, so that nothing is deleted twice. */
    if (OM_pointer_vla_t *untagged = root->untagged_objects) {
        for (int i = 0; i < untagged->number_of_elements; ++i) {
            if (untagged->values()[i]) {
                OM__log_for_write(untagged);
                untagged->values()[i] = nullptr;
            }
        }
    }
    /* Local-file stubs, one by one (a stub's deletion takes it off the chain; stubs are locked,
       so only the stub code changes them). */
    while (OM_stub_t *stub = root->local_file_stubs)
        OM_delete_object(stub);
    if (root->om_flags & OM_tag_flag) {
        const TAG_t tag = root->tag;
        OM__log_for_write(root);
        root->tag = 0;
        root->om_flags &= uint16_t(~OM_tag_flag);
        if (tag)
            TAG_delete_tag(tag);
    }
    if (void *group = root_group(root)) {
        call_public_void(group, 50, object);
        OM__log_for_write(root);
        root->root_object_group = nullptr;
    }
    if (TAG_file_t *file = root->file_id) {
        OM__log_for_write(root);
        root->file_id = nullptr;
        TAG_delete_file(file);
    }
    if (!(root->om_flags & OM_disconnected_flag) && root->referenced_save_histories) {
        void *histories = root->referenced_save_histories;
        std::vector<void *> members;
        OM_for_all_in_set(histories, collect_member, &members);
        for (void *m : members)
            OM_delete_object(m);
        OM__log_for_write(root);
        root->referenced_save_histories = nullptr;
        OM_delete_object(histories);
    }
    /* Off the world's chain (looked up again: deletions above may have changed it). */
    if (OM_world->root_objects == root) {
        OM__log_for_write(OM_world);
        OM_world->root_objects = root->world_next;
    } else {
        for (OM_root_object_t *r = OM_world->root_objects; r; r = r->world_next) {
            if (r->world_next == root) {
                OM__log_for_write(r);
                r->world_next = root->world_next;
                break;
            }
        }
    }
    /* The head of a file loaded in part may be a stub standing for it (locked, no root). */
    if (void *head = root->file_head; head && !OM_is_stub(head)) {
        OM__log_for_write(head);
        static_cast<OM_storable_head_t *>(head)->root_object = nullptr;
    }
}

/* OM_set: the copy collection visits every member with the function in the context's eighth
   word, called as the collection slot is. */
struct SetVisit {
    void *set;
    Context context;
    int *status;
};

kv_logical visit_member(void *member, void *data)
{
    auto *v = static_cast<SetVisit *>(data);
    reinterpret_cast<void (*)(void *, void *, Context, int *)>(v->context[7])(member, v->set, v->context, v->status);
    return 0; /* go on */
}

void set_copy_collect(void *set, void *, Context context, int *status)
{
    if (!context[7])
        return;
    SetVisit v{set, context, status};
    OM_for_all_in_set(set, visit_member, &v);
}

/* OM_2hash_set: destroy empties the set; loading and copying rebuild its hash tables. */
void hash_set_destroy(void *set) { OM_delete_all_from_2hash_set(set); }
void hash_set_rebuild(void *set) { OM__2hash_set_just_loaded(set); }

/* ---- initialisers ---------------------------------------------------------------------------- */

int public_size(int class_id)
{
    return (class_id == OM_root_object_c ? OM_ROOT_PUBLIC_DESCRIPTOR_WORDS : OM_PUBLIC_DESCRIPTOR_WORDS) * kWord;
}

/* Fills a class's tables, then lets the class write its overrides; on a second call only the
   class record is given the table. */
template <class F>
void initialise(Meta &m, int class_id, int superclass_id, F overrides)
{
    if (m.done) {
        OM_set_class_descriptor(class_id, m.pub);
        return;
    }
    OM_init_class_descriptor(class_id, superclass_id, public_size(class_id), m.pub, int(sizeof m.prot), m.prot,
                             int(sizeof m.priv), m.priv, int(sizeof m.init), m.init, 0, nullptr);
    overrides(m);
    UNDO_save_bytes(&m.done, int(sizeof m.done));
    m.done = true;
}

void methodic_overrides(Meta &m)
{
    Word *p = m.pub;
    p[8] = fw(dispatch<m_pub8, void *, void *, Context, int *>);
    p[9] = fw(copy_check);
    p[10] = fw(dispatch<m_pub10, void *, void *, Context, int *>);
    p[11] = fw(copy_collect);
    p[12] = fw(dispatch<m_pub12, void *, void *, void *>);
    p[13] = fw(nothing3);
    p[14] = fw(dispatch<m_pub14, void *, void *, void *>);
    p[15] = fw(nothing3);
    p[16] = fw(zero);
    p[17] = fw(no_name);
    p[18] = fw(none);
    p[19] = fw(nothing1);
    p[20] = fw(fixup_xfered);
    p[21] = fw(no);
    p[22] = fw(two);
    p[23] = fw(no);
    p[24] = fw(nothing1);
    p[25] = fw(yes);
    for (int i = 26; i <= 28; ++i)
        p[i] = fw(no);
    p[29] = p[30] = fw(nothing1);
    for (int i = 31; i <= 33; ++i)
        p[i] = fw(zero);
    for (int i = 34; i <= 36; ++i)
        p[i] = fw(nothing1);
    for (int i = 37; i <= 41; ++i)
        p[i] = public_reserved[i - 37];
    for (int i = 2; i <= 13; ++i)
        m.prot[i] = protected_reserved[i - 2];
    Word *v = m.priv;
    v[2] = fw(dispatch<m_post_load, void *>);
    v[3] = fw(nothing1);
    v[4] = fw(dispatch<m_destroy, void *>);
    v[5] = fw(nothing1);
    v[6] = fw(dispatch<m_unload, void *>);
    v[7] = fw(nothing1);
    v[8] = fw(dispatch<m_disconnect, void *>);
    v[9] = fw(nothing1);
    v[10] = fw(dispatch<m_post_copy, void *>);
    v[11] = fw(nothing1);
    v[12] = fw(nothing1);
    v[13] = fw(dispatch<m_priv13, void *, void *>);
    v[14] = fw(nothing2);
    for (int i = 15; i <= 23; ++i)
        v[i] = private_reserved[i - 15];
}

/* Classes that take another class's public table as their own. */
void share(int class_id, int from_class_id)
{
    if (Word *pub = OM_ask_class_descriptor(from_class_id))
        if (OM_ask_class_descriptor(class_id) != pub)
            OM_set_class_descriptor(class_id, pub);
}

Word *private_table(const void *object)
{
    auto *o = static_cast<const OM_storable_head_t *>(object);
    auto *pub = static_cast<Word *>(o->om_method_descriptor);
    if (!pub && OM_class_index && o->isa > 0 && o->isa < OM_number_of_classes && OM_class_index[o->isa])
        pub = static_cast<Word *>(OM_class_index[o->isa]->class_descriptor);
    return pub ? static_cast<Word *>(pub[5]) : nullptr;
}

void invoke_private(void *object, int slot)
{
    if (!object)
        return;
    if (Word *priv = private_table(object))
        if (priv[slot])
            reinterpret_cast<void (*)(void *)>(priv[slot])(object);
}

/* The tagged-object check: a tag flag needs a tag that TAG holds as in use, that resolves to the
   object, and, for a file-based data manager, that lies in the file of the object's root. */
OM_check_status_t check_tagged_object(void *object, const OM_check_sink_t *sink, void *)
{
    auto *o = static_cast<OM_tagged_head_t *>(object);
    if (!(o->om_flags & OM_tag_flag))
        return OM_check_ok;
    const TAG_t tag = o->tag;
    if (!tag) {
        OM_check_message(sink, "Object &%p has its tag flag set but a NULL tag", object);
        return OM_check_failed;
    }
    if (!TAG_allocated_tag(tag)) {
        OM_check_message(sink, "Object &%p has its tag flag set but TAG doesn't think its tag is in use", object);
        return OM_check_failed;
    }
    void *pointer = TAG_ask_pointer_of_tag(tag);
    if (pointer && pointer != object) {
        OM_check_message(sink, "Object &%p has a tag which resolves to &%p", object, pointer);
        return OM_check_failed;
    }
    if (TAG_ask_location_of_dm(TAG_ask_dm_of_tag(tag)) == TAG_LOCATION_FILE_BASED && !OM_is_subclass(o->isa, OM_stub_c)) {
        OM_root_object_t *root = root_of(object);
        TAG_file_t *om_file = root ? root->file_id : nullptr;
        TAG_file_t *tag_file = TAG_ask_file_id_of_tag(tag);
        if (om_file != tag_file) {
            OM_check_message(sink, "OM (&%p) and TAG (&%p) disagree on the file id of object &%p",
                             static_cast<void *>(om_file), static_cast<void *>(tag_file), object);
            return OM_check_failed;
        }
    }
    return OM_check_ok;
}

} // namespace

extern "C" {

KV_API void OM_init_meta_descriptors(void)
{
    kv::boundary([] {
        initialise(meta.methodic, OM_methodic_object_c, OM_object_c, methodic_overrides);
        initialise(meta.subobject, OM_subobject_c, OM_methodic_object_c, [](Meta &m) { m.pub[18] = fw(subobject_group); });
        initialise(meta.storable, OM_storable_object_c, OM_methodic_object_c, [](Meta &m) {
            m.pub[10] = fw(dispatch<s_pub10, void *, void *, Context, int *>);
            m.pub[11] = fw(storable_copy_collect);
            m.pub[17] = fw(storable_name);
            m.pub[18] = fw(storable_group);
            m.priv[2] = fw(dispatch<s_post_load, void *>);
            m.priv[3] = fw(storable_post_load);
            m.priv[4] = fw(dispatch<s_destroy, void *>);
            m.priv[5] = fw(storable_destroy);
        });
        share(OM_class_link_c, OM_storable_object_c);
        initialise(meta.tagged, OM_tagged_object_c, OM_storable_object_c, [](Meta &m) {
            m.pub[18] = fw(tagged_group);
            m.pub[21] = fw(no);
            m.pub[22] = fw(two);
            m.priv[4] = fw(dispatch<t_destroy, void *>);
            m.priv[5] = fw(tagged_destroy);
            m.priv[6] = fw(dispatch<t_unload, void *>);
            m.priv[7] = fw(tagged_unload);
        });
        initialise(meta.versioned, OM_versioned_object_c, OM_tagged_object_c, [](Meta &m) {
            m.priv[2] = fw(dispatch<v_post_load, void *>);
            m.priv[3] = fw(versioned_post_load);
        });
        initialise(meta.klass, OM_class_c, OM_tagged_object_c, [](Meta &m) {
            m.priv[2] = fw(dispatch<c_post_load, void *>);
            m.priv[3] = fw(OM__class_post_load);
            m.priv[4] = fw(dispatch<c_destroy, void *>);
            m.priv[5] = fw(OM__class_destroy);
        });
        initialise(meta.attribute, OM_attribute_c, OM_tagged_object_c, [](Meta &m) {
            m.priv[2] = fw(dispatch<a_post_load, void *>);
            m.priv[3] = fw(OM__attribute_post_load);
            m.priv[4] = fw(dispatch<a_destroy, void *>);
            m.priv[5] = fw(OM__attribute_destroy);
        });
        initialise(meta.schema, OM_schema_c, OM_tagged_object_c, [](Meta &m) {
            m.priv[2] = fw(dispatch<sc_post_load, void *>);
            m.priv[3] = fw(schema_post_load);
            m.priv[4] = fw(dispatch<sc_destroy, void *>);
            m.priv[5] = fw(schema_destroy);
        });
        initialise(meta.root, OM_root_object_c, OM_tagged_object_c, [](Meta &m) {
            m.pub[18] = fw(root_group);
            m.pub[42] = fw(root_announce);
            m.pub[43] = fw(root_name_of);
            m.pub[44] = fw(root_forget);
            m.priv[2] = fw(dispatch<r_post_load, void *>);
            m.priv[3] = fw(root_post_load);
            m.priv[4] = fw(dispatch<r_destroy, void *>);
            m.priv[5] = fw(root_destroy);
        });
        initialise(meta.set, OM_set_c, OM_tagged_object_c, [](Meta &m) {
            m.pub[10] = fw(dispatch<set_pub10, void *, void *, Context, int *>);
            m.pub[11] = fw(set_copy_collect);
        });
        initialise(meta.hash_set, OM_2hash_set_c, OM_set_c, [](Meta &m) {
            m.priv[2] = fw(dispatch<h_post_load, void *>);
            m.priv[3] = fw(hash_set_rebuild);
            m.priv[4] = fw(dispatch<h_destroy, void *>);
            m.priv[5] = fw(hash_set_destroy);
            m.priv[10] = fw(dispatch<h_post_copy, void *>);
            m.priv[11] = fw(hash_set_rebuild);
        });
        /* OM_b2tree_set: destroy deletes the tree's nodes unless the set was disconnected. */
        initialise(meta.b2tree_set, OM_b2tree_set_c, OM_set_c, [](Meta &m) {
            m.priv[4] = fw(dispatch<b_destroy, void *>);
            m.priv[5] = fw(OM__destroy_b2tree_set);
        });
        /* OM_oset: loading and copying re-place the members by their new addresses. */
        initialise(meta.oset, OM_oset_c, OM_subobject_c, [](Meta &m) {
            m.priv[2] = fw(dispatch<o_post_load, void *>);
            m.priv[3] = fw(OM__oset_just_loaded);
            m.priv[10] = fw(dispatch<o_post_copy, void *>);
            m.priv[11] = fw(OM__oset_just_loaded);
        });
        /* Classes without tables of their own share their nearest ancestor's; the constrained
           attribute installs its own when its module starts. */
        share(OM_b2tree_node_c, OM_storable_object_c);
        share(OM_save_audit_trail_entry_c, OM_subobject_c);
        share(OM_save_audit_trail_c, OM_subobject_c);
        share(OM_stub_c, OM_tagged_object_c);
        share(OM_tombstone_c, OM_tagged_object_c);
        share(OM_value_c, OM_storable_object_c);
        for (int id : {OM_string_value_c, OM_date_value_c, OM_logical_value_c, OM_char_value_c, OM_int_value_c,
                       OM_real_value_c})
            share(id, OM_value_c);
    });
}

KV_API void OM__init_tag_methods(void)
{
    kv::boundary([] { OM_add_class_checker(OM_tagged_object_c, check_tagged_object, nullptr); });
}

KV_API void OM__invoke_post_load_method(void *object) { invoke_private(object, 2); }
KV_API void OM__invoke_destroy_method(void *object) { invoke_private(object, 4); }
KV_API void OM__invoke_unload_method(void *object) { invoke_private(object, 6); }
KV_API void OM__invoke_disconnect_method(void *object) { invoke_private(object, 8); }
KV_API void OM__invoke_post_copy_method(void *object) { invoke_private(object, 10); }
KV_API void OM__invoke_notify_unreferenced(void *object) { invoke_private(object, 12); }

} // extern "C"

bool OM__post_copy_calls_nothing(const void *object)
{
    const Word *priv = private_table(object);
    if (!priv || !priv[10])
        return true;
    if (priv[10] != fw(dispatch<m_post_copy, void *>) || !m_post_copy.done)
        return false;
    for (int i = 0; i < m_post_copy.n; ++i)
        if (fw(m_post_copy.fns[i]) != fw(nothing1))
            return false;
    return true;
}

/* Gives every methodic object of the meta schema's file its method descriptor: the objects the
   meta schema made before descriptors existed. During the boot object memory holds nothing else,
   so the walk is over object memory. The locked tombstone is skipped: it is never deleted,
   unloaded or written through its methods, and a lock refuses the write. */
void OM__set_meta_method_descriptors()
{
    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, 0);
    while (void *object = OM__next_object_iterator(&it)) {
        const auto *o = static_cast<OM_object_t *>(object);
        if (o->isa > 0 && !(o->om_flags & OM_lock_flag) && OM_is_subclass(o->isa, OM_methodic_object_c))
            OM__set_method_descriptor(object);
    }
}
