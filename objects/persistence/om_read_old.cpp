/*
 * Object file reader, older formats 2 to 6: the rules by which files of those formats differ
 * from formats 6 and 7, and the fixed layouts in which they keep some objects.
 *
 * How it works:
 *  - The reader core reads every format with one attribute reader; where a format differs it
 *    asks the small rules of om_read_old_internal.h (bytes to skip after an array count or a
 *    qn_tag, before each attribute and each object of format 2, the older layout of class and
 *    attribute objects, renamed meta attributes in trailer handles).
 *  - Root objects of formats 2 to 4, format 2 schema objects and the save audit trails and
 *    entries of format 4 are not stored attribute by attribute: each has a fixed layout, read
 *    here field by field through the core's Host, which applies every check of the core to the
 *    numbers, strings and references of the layout.
 *  - Format 4 keeps save audit trails and entries as labelled objects, the running system keeps
 *    them as subobjects of the root: once they are read their owners are set along the root's
 *    trail chain and the trails are rebuilt in save-time order. Every trail and entry must be
 *    reached once along that chain; one reached twice (a cycle, a shared entry) is refused, and
 *    one not reached at all is deleted, so that no subobject is left without its owner.
 *
 * The module has no process state.
 */
#include "objects/persistence/om_read_old_internal.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <torvo/error.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_pointer.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/str.h>

#include "foundation/error_internal.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/persistence/om_audit_internal.h"

namespace omold {
namespace {

constexpr int kCorrupt = 580044;

template <class T>
void store(void *object, int class_id, int attribute_id, T v)
{
    const int offset = OM_ask_attribute_offset(class_id, attribute_id);
    std::memcpy(static_cast<char *>(object) + offset, &v, sizeof v);
}

/* The fields of a renamed meta attribute: its name in files of formats below 6, its name now. */
struct Renamed {
    const char *old_name;
    const char *name;
};
constexpr Renamed kRenamed[] = {{"flags", "om_flags"}, {"dimension", "number_of_elements"}};

} // namespace

std::string current_attribute_name(int32_t version, const std::string &schema, const std::string &attribute)
{
    if (version < 6 && schema == "OM")
        for (const Renamed &r : kRenamed)
            if (attribute == r.old_name)
                return r.name;
    return attribute;
}

std::string format_2_root_name(int32_t a, int32_t b, int16_t c)
{
    char text[24];
    std::snprintf(text, sizeof text, "%08x%04x%08x", unsigned(b), unsigned(uint16_t(c)), unsigned(a));
    return text;
}

Fixed fixed_layout_of(int32_t version, int class_id)
{
    if (version == 2 && (class_id == OM_schema_c || class_id == OM_root_object_c))
        return Fixed::format_2;
    if (version == 3 && class_id == OM_root_object_c)
        return Fixed::format_3;
    if (version == 4 && (class_id == OM_root_object_c || labelled_audit_class(version, class_id)))
        return Fixed::format_4;
    return Fixed::none;
}

bool labelled_audit_class(int32_t version, int class_id)
{
    return version == 4 && (class_id == OM_save_audit_trail_c || class_id == OM_save_audit_trail_entry_c);
}

bool before_meta_attribute(Host &in, bool class_object, const char *name)
{
    if (class_object) {
        if (std::strcmp(name, "next_class_in_schema") == 0) {
            /* Five byte strings: an int16 length each (compact under 0x4) and its bytes. */
            for (int k = 0; k < 5; ++k) {
                const int16_t n = in.old_short();
                if (n < 0)
                    ERROR_raise("om_read_old", __LINE__, kCorrupt, "Corrupt data found when loading an OM file");
                in.old_skip(size_t(n));
            }
        } else if (std::strcmp(name, "flat_attributes") == 0) {
            in.old_string(nullptr, -1, false);
        }
        return true;
    }
    if (std::strcmp(name, "next_attribute") == 0)
        in.old_string(nullptr, -1, false);
    else if (std::strcmp(name, "pointer_classes") == 0)
        in.old_pointer(nullptr, -1);
    else if (std::strcmp(name, "offset") == 0)
        return false;
    return true;
}

void read_format_2_object(Host &in, void *object, int class_id, std::string &root_name)
{
    in.old_skip(4);
    in.old_tag(object, 0);
    if (class_id == OM_schema_c) {
        in.old_pointer(object, ATT_first_class);
        in.old_string(object, ATT_name, true);
        store<int32_t>(object, class_id, ATT_version, in.old_raw_i32());
        const int32_t a = in.old_raw_i32();
        const int32_t b = in.old_raw_i32();
        const int16_t c = in.old_raw_i16();
        root_name = format_2_root_name(a, b, c);
        return;
    }
    if (class_id != OM_root_object_c)
        ERROR_internal("om_read_old", __LINE__, "unexpcted object class in read_format_2_object");
    in.old_pointer(object, ATT_file_head);
    const auto a = uint16_t(in.old_raw_i16());
    const auto b = uint16_t(in.old_raw_i16());
    store<int32_t>(object, class_id, ATT_next_object_id, int32_t(format_2_sub_file_id(a, b)));
}

void read_format_3_object(Host &in, void *object, int class_id)
{
    if (class_id != OM_root_object_c)
        ERROR_internal("om_read_old", __LINE__, "unexpected object class in read_format_3_object");
    in.old_tag(object, 0);
    in.old_pointer(object, ATT_file_head);
    in.old_string(object, ATT_name, false);
    store<int32_t>(object, class_id, ATT_next_object_id, in.old_raw_i32());
}

void read_format_4_object(Host &in, void *object, int class_id, TAG_t tag)
{
    if (class_id == OM_root_object_c) {
        in.old_tag(object, tag);
        in.old_pointer(object, ATT_file_head);
        in.old_string(object, ATT_name, false);
        in.old_pointer(object, ATT_save_audit);
        in.old_pointer(object, ATT_local_file_stubs);
        store<int32_t>(object, class_id, ATT_next_object_id, in.old_raw_i32());
        store<int16_t>(object, class_id, ATT_version, in.old_raw_i16());
        store<uint8_t>(object, class_id, ATT_read_only, in.old_u8());
        store<uint8_t>(object, class_id, ATT_modified, in.old_u8());
    } else if (class_id == OM_save_audit_trail_c) {
        in.old_string(object, ATT_program_version, true);
        in.old_pointer(object, ATT_next);
        in.old_pointer(object, ATT_saves);
    } else if (class_id == OM_save_audit_trail_entry_c) {
        in.old_string(object, ATT_user, true);
        in.old_pointer(object, ATT_previous_save);
        store<int32_t>(object, class_id, ATT_save_time, in.old_raw_i32());
        store<int16_t>(object, class_id, ATT_version, in.old_raw_i16());
        store<int16_t>(object, class_id, ATT_machine, in.old_raw_i16());
    } else {
        ERROR_internal("om_read_old", __LINE__, "unexpected object class in read_format_4_object");
    }
}

void finish_format_4_audit(OM_root_object_t *root, const std::vector<void *> &audit_objects)
{
    std::unordered_set<void *> reached;
    const auto adopt = [&](void *sub, void *owner) {
        if (!reached.insert(sub).second)
            ERROR_raise("om_read_old", __LINE__, kCorrupt, "Corrupt data found when loading an OM file");
        static_cast<OM_subobject_head_t *>(sub)->subobject_owner = static_cast<OM_object_t *>(owner);
    };
    void *owner = root;
    for (void *t = root->save_audit; t; t = OM_ask_pointer(t, ATT_next)) {
        adopt(t, owner);
        void *entry_owner = t;
        for (void *e = OM_ask_pointer(t, ATT_saves); e; e = OM_ask_pointer(e, ATT_previous_save)) {
            adopt(e, entry_owner);
            entry_owner = e;
        }
        owner = t;
    }
    /* Trails and entries that the chain does not reach hold nothing the root needs. */
    for (void *o : audit_objects)
        if (!reached.count(o)) {
            const int cid = static_cast<OM_object_t *>(o)->isa;
            if (cid == OM_save_audit_trail_c) {
                store<void *>(o, cid, ATT_next, nullptr);
                store<void *>(o, cid, ATT_saves, nullptr);
            } else {
                store<void *>(o, cid, ATT_previous_save, nullptr);
            }
        }
    for (void *o : audit_objects)
        if (!reached.count(o))
            OM_delete_object(o);
    OM__reorder_v4_save_audits(root);
}

} // namespace omold
