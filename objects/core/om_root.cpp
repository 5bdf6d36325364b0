/*
 * Root objects: the top object of every file, its chain in the world, file ids, names, versions
 * and status bits.
 *
 * How it works
 *  - A root object's own root_object slot points to itself; any storable object's root is found
 *    by following root_object links to the object whose link is itself (or null). The walk
 *    stops on a cycle (tortoise and hare, so a chain of any length costs one pass and a half)
 *    with an internal error rather than looping.
 *  - The world's root_objects slot holds the newest root object and each root's world_next the
 *    one made before it.
 *  - Status bits 0 to 31 of status_flags are handed out one at a time for the whole session.
 *  - A new root object is announced to its root object group (the group its public slot 18
 *    answers, through its own method table) by the group's public slot 49.
 *  - Every write to a root object and to the world is logged for the current undo mark first.
 *
 * Process state (the status bits handed out) sits in one struct.
 */
#include "objects/core/om_object_internal.h"

#include "objects/core/om_vla_internal.h"
#include "objects/persistence/om_audit_internal.h"

#include <torvo/mach.h>
#include <torvo/om_method.h>

namespace {

struct RootState {
    int status_bits = 0;       /* bits handed out */
    int text_conv_bit = -1;    /* the text conversion warning flag's bit, once taken */
};
RootState state;

OM_storable_head_t *storable(const void *object)
{
    return static_cast<OM_storable_head_t *>(const_cast<void *>(object));
}

bool derives(const void *object, int class_id)
{
    return class_id > 0 && object &&
           OM__derives_from(OM__class_record(static_cast<const OM_object_t *>(object)->isa), class_id);
}

const OM_storable_head_t *next_root_link(const OM_storable_head_t *o)
{
    return reinterpret_cast<const OM_storable_head_t *>(o->root_object);
}

/* A public slot of a methodic object, read through the object's own method table: null when
   the object has no table or the table ends before the slot. */
OM_descriptor_word_t public_slot(const void *object, int slot)
{
    auto *table = static_cast<OM_descriptor_word_t *>(storable(object)->om_method_descriptor);
    if (!table || reinterpret_cast<intptr_t>(table[0]) <= intptr_t(slot) * intptr_t(sizeof *table))
        return nullptr;
    return table[slot];
}

/* Tells the root's group, when it has one, of the new root (group public slot 49). */
void announce_to_group(OM_root_object_t *root)
{
    auto ask_group = reinterpret_cast<void *(*)(void *)>(public_slot(root, 18));
    void *group = ask_group ? ask_group(root) : nullptr;
    if (!group)
        return;
    auto enter = reinterpret_cast<void (*)(void *, void *)>(public_slot(group, 49));
    if (!enter)
        KV_INTERNAL("Root object group &%p has no method to enter root object &%p", group,
                    static_cast<void *>(root));
    enter(group, root);
}

void check_root_argument(const OM_root_object_t *root, const char *format)
{
    if (MACH__checking_level > 0 && root && (!OM_valid_pointer(root) || !derives(root, OM_root_object_c)))
        KV_INTERNAL(format, static_cast<const void *>(root));
}

} // namespace

const char *OM__root_file_name(const OM_root_object_t *root)
{
    const char *name = root && root->file_id ? TAG_ask_filename_of_file_id(root->file_id) : nullptr;
    return name ? name : "";
}

extern "C" {

KV_API OM_root_object_t *OM_create_root_object(void *file_head, TAG_file_t *file)
{
    if (file_head && storable(file_head)->root_object)
        KV_RAISE(580040, "Attempt to create two root objects for file head &%p", file_head);
    if (file_head && MACH__checking_level > 0 &&
        (!OM_valid_pointer(file_head) || !derives(file_head, OM_storable_object_c)))
        KV_INTERNAL("OM_create_pool_root_object, first arg: &%p is not a storable object", file_head);
    auto *root = static_cast<OM_root_object_t *>(OM_create_object(OM_root_object_c));
    OM__log_for_write(root);
    root->root_object = root;
    root->file_head = file_head;
    root->name = nullptr;
    root->next_object_id = 1;
    root->file_id = file;
    root->version = 1;
    OM__log_for_write(OM_world);
    root->world_next = OM_world->root_objects;
    OM_world->root_objects = root;

    OM_set_object_id(root);
    if (file) {
        TAG_t tag = TAG_create_tag_for_pointer(file, root->tag, 0, root);
        root->tag = tag;
        root->om_flags |= OM_tag_flag;
        TAG_set_load_state_of_file_id(file, 0);
    }
    announce_to_group(root);
    if (file_head) {
        OM__log_for_write(file_head);
        storable(file_head)->root_object = root;
        if (derives(file_head, OM_tagged_object_c))
            OM_set_object_id(file_head);
    }
    /* Every root but the meta schema's starts its save history with the entry of its first save. */
    if (file_head != OM__meta_schema)
        OM__add_save_audit_entry(root);
    return root;
}

KV_API OM_root_object_t *OM_ask_root_object(const void *object)
{
    if (!object)
        return nullptr;
    const OM_storable_head_t *o = storable(object);
    const OM_storable_head_t *hare = o;
    const void *root = nullptr;
    for (;;) {
        const OM_storable_head_t *next = next_root_link(o);
        if (!next)
            break;
        if (next == o) {
            root = o;
            break;
        }
        o = next;
        /* The hare moves two links for each of the walk's one; it stops at the chain's end. */
        for (int step = 0; hare && step < 2; ++step) {
            const OM_storable_head_t *h = next_root_link(hare);
            hare = h && h != hare ? h : nullptr;
        }
        if (hare && hare == o)
            KV_INTERNAL("Assertion failed: the root object chain of &%p has a cycle", object);
    }
    if (MACH__checking_level > 0 && root && !derives(root, OM_root_object_c))
        KV_INTERNAL("Assertion failed: obj == NULL || OM_is_subclass( OM_ask_object_class( obj ), OM_root_object_c )");
    return static_cast<OM_root_object_t *>(const_cast<void *>(root));
}

KV_API void OM_set_root_object(void *object, OM_root_object_t *root)
{
    if (MACH__checking_level > 0 &&
        (!OM_valid_pointer(object) || !derives(object, OM_storable_object_c) ||
         (root && (!OM_valid_pointer(root) || !derives(root, OM_root_object_c))))) {
        OM__print(OM_print_object_in_full, object);
        OM__print(OM_print_object_in_full, root);
        KV_INTERNAL("OM_set_root_object(&%p,&%p)", object, static_cast<void *>(root));
    }
    OM__log_for_write(object);
    storable(object)->root_object = root;
}

KV_API void *OM_ask_file_head(const void *object)
{
    if (!object)
        return nullptr;
    if (MACH__checking_level > 0 && !derives(object, OM_storable_object_c))
        KV_INTERNAL("OM_ask_file_head &%p is not a storable object", object);
    OM_root_object_t *root = OM_ask_root_object(object);
    return root ? root->file_head : nullptr;
}

KV_API void OM_set_file_head(void *object, void *head)
{
    OM_root_object_t *root = OM_ask_root_object(object);
    if (!root)
        KV_INTERNAL("Assertion failed: OM_ask_root_object( obj ) != NULL");
    OM__log_for_write(root);
    root->file_head = head;
}

KV_API TAG_file_t *OM_ask_root_object_file_id(const OM_root_object_t *root) { return root ? root->file_id : nullptr; }

KV_API void OM_set_root_object_file_id(OM_root_object_t *root, TAG_file_t *file)
{
    check_root_argument(root, "OM_set_root_object_file_id invalid file root &%p");
    if (root->file_id && root->file_id != file)
        KV_RAISE(580088, "Cannot set the file_id of root object &%p to &%p, as it already has a file_id &%p\n",
                 static_cast<void *>(root), static_cast<void *>(file), static_cast<void *>(root->file_id));
    OM__log_for_write(root);
    root->file_id = file;
}

KV_API void OM_nullify_root_object_file_id(OM_root_object_t *root)
{
    check_root_argument(root, "OM_set_root_object_file_id invalid file root &%p");
    OM__log_for_write(root);
    root->file_id = nullptr;
}

KV_API void OM_set_root_object_name(void *object, const char *text)
{
    OM_root_object_t *root = OM_ask_root_object(object);
    if (!root)
        KV_INTERNAL("Assertion failed: OM_ask_root_object( obj ) != NULL");
    OM_string_t *old = root->name;
    OM_string_t *name = text ? OM_create_string(text) : nullptr;
    OM__log_for_write(root);
    root->name = name;
    if (old)
        OM_delete_object(old);
}

KV_API const char *OM_ask_root_object_name(const void *object)
{
    OM_root_object_t *root = OM_ask_root_object(object);
    return root && root->name ? root->name->chars() : "";
}

KV_API int OM_ask_root_object_version(const OM_root_object_t *root) { return root->version; }

KV_API void OM_set_root_object_version(OM_root_object_t *root, int version)
{
    if (root->version != 1)
        KV_INTERNAL("OM_set_root_object_version only expected to be used for newly created root_object");
    if (version < 1)
        KV_INTERNAL("OM_set_root_object_version invalid version");
    OM__log_for_write(root);
    root->version = int16_t(version);
}

KV_API OM_root_object_t *OM_next_root_object(const OM_root_object_t *root)
{
    if (!root)
        return OM_world ? OM_world->root_objects : nullptr;
    return root->world_next;
}

KV_API void OM_delete_imported_root_object(OM_root_object_t *root)
{
    OM__log_for_write(root);
    root->file_head = nullptr;
    OM_delete_object(root);
}

KV_API int OM_alloc_root_obj_status_bit(void)
{
    if (state.status_bits >= 32)
        KV_INTERNAL("too many root object status bits asked for");
    return state.status_bits++;
}

KV_API int OM_ask_root_object_status(const void *object, int bit)
{
    if (MACH__checking_level != 0 && !derives(object, OM_storable_object_c))
        KV_INTERNAL("Assertion failed: OM_is_subclass(OM_ask_object_class(object), OM_storable_object_c)");
    OM_root_object_t *root = OM_ask_root_object(object);
    return root && (uint32_t(root->status_flags) >> (bit & 31) & 1u) ? 1 : 0;
}

KV_API void OM_set_root_object_status(void *object, int bit, kv_logical value)
{
    if (MACH__checking_level != 0 && !derives(object, OM_storable_object_c))
        KV_INTERNAL("Assertion failed: OM_is_subclass(OM_ask_object_class(object), OM_storable_object_c)");
    OM_root_object_t *root = OM_ask_root_object(object);
    if (!root)
        KV_INTERNAL("Assertion failed: OM_ask_root_object( obj ) != NULL");
    uint32_t flags = uint32_t(root->status_flags);
    const uint32_t mask = 1u << (bit & 31);
    flags = value ? flags | mask : flags & ~mask;
    OM__log_for_write(root);
    root->status_flags = int32_t(flags);
}

KV_API kv_logical OM_set_text_conv_warning_flag(void *object, kv_logical value)
{
    if (state.text_conv_bit < 0)
        state.text_conv_bit = OM_alloc_root_obj_status_bit();
    kv_logical previous = OM_ask_root_object_status(object, state.text_conv_bit);
    OM_set_root_object_status(object, state.text_conv_bit, value);
    return previous;
}

} // extern "C"
