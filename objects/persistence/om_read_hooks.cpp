/*
 * Reader hooks: the slots through which client libraries take part in reading object files.
 * Each is one process-wide slot, empty at start; registering replaces the previous value.
 *  - string conversion (OM_set_string_conversion_fn): turns 8-bit text read into an attribute
 *    with the UTF-8 property into UTF-8;
 *  - Korean conversion (OM_set_korean_conversion_fn): rewrites every UTF-8 string read;
 *  - tag-file post-read (OM_register_tag_file_post_read): rewrites the name and user string of
 *    each file that the file being read refers to;
 *  - resolve reference (OM_add_resolve_ref_callback, OM_remove_resolve_ref_callback): finds the
 *    tag of a reference to an object of another file before the reader looks it up.
 *
 * Texts that hooks return are storage-manager blocks, which the reader frees once it has copied
 * them; at checking level 1 every such text is checked with SM_ask_type first (internal error
 * otherwise), so that a hook handing back static or malloc'ed text is caught where it happens
 * rather than when the storage manager is given a block it never made.
 *
 * Process state: the four slots (ReaderHookSlots).
 */
#include "objects/persistence/om_read_hooks_internal.h"

#include <cstring>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_file.h>
#include <torvo/om_object.h>
#include <torvo/sm.h>

#include "foundation/error_internal.h"
#include "objects/core/om_vla_internal.h"

namespace {

struct ReaderHookSlots {
    OM_string_conversion_fn_t string_conversion = nullptr;
    OM_korean_conversion_fn_t korean_conversion = nullptr;
    OM_tag_file_post_read_fn_t tag_file_post_read = nullptr;
    OM_resolve_ref_fn_t resolve_ref = nullptr;
};
ReaderHookSlots slots;

/* A hook's text must be a storage-manager block (checked at checking level 1). */
void check_text(const char *text, const char *hook)
{
    if (!text || MACH__checking_level <= 0)
        return;
    /* The storage manager reports a block it does not know as an error of its own. */
    int type = 0;
    if (kv::catch_errors([&] { type = SM_ask_type(text); }) != 0) {
        ERROR_acknowledge_handled();
        type = 0;
    }
    if (type != 1 && type != 2)
        KV_INTERNAL("Text &%p from the %s hook is not storage-manager memory", static_cast<const void *>(text), hook);
}

} // namespace

namespace omhooks {

void *utf8_from_8bit(OM_root_object_s *root, const char *text)
{
    if (!slots.string_conversion)
        KV_INTERNAL("no text conversion function registered");
    char *converted = slots.string_conversion(root, text);
    if (!converted)
        return nullptr;
    check_text(converted, "string conversion");
    void *s = OM_create_utf8_string(converted);
    SM_free(converted);
    return s;
}

void *korean(void *utf8_string)
{
    if (!slots.korean_conversion || !utf8_string)
        return utf8_string;
    char *converted = slots.korean_conversion(static_cast<const char *>(utf8_string) + 10);
    if (!converted)
        return utf8_string;
    check_text(converted, "Korean conversion");
    void *s = OM_create_utf8_string(converted);
    SM_free(converted);
    OM_delete_object(utf8_string);
    return s;
}

void tag_file_post_read(const char *name_prefix, std::string &file_name, std::string &user_string)
{
    if (!slots.tag_file_post_read)
        return;
    char *name = SM_string_copy(file_name.c_str());
    char *user = SM_string_copy(user_string.c_str());
    char *const given_name = name, *const given_user = user;
    slots.tag_file_post_read(name_prefix, &name, &user);
    /* A replaced text is the hook's block: copied and freed; the reader's own are freed too. */
    const auto take = [](char *text, char *given, std::string &out) {
        if (text != given) {
            check_text(text, "tag-file post-read");
            out = text ? text : "";
            if (text)
                SM_free(text);
        } else {
            out = given;
        }
        SM_free(given);
    };
    take(name, given_name, file_name);
    take(user, given_user, user_string);
}

TAG_t resolve_ref(TAG_file_t *file, uint32_t sub_file_id, int version, int *state)
{
    if (!slots.resolve_ref)
        return 0;
    int s = 0;
    const TAG_t tag = slots.resolve_ref(file, sub_file_id, version, &s);
    if (tag)
        *state = s;
    return tag;
}

} // namespace omhooks

KV_API void OM_set_string_conversion_fn(OM_string_conversion_fn_t function) { slots.string_conversion = function; }
KV_API void OM_set_korean_conversion_fn(OM_korean_conversion_fn_t function) { slots.korean_conversion = function; }
KV_API void OM_register_tag_file_post_read(OM_tag_file_post_read_fn_t function) { slots.tag_file_post_read = function; }
KV_API void OM_add_resolve_ref_callback(OM_resolve_ref_fn_t function) { slots.resolve_ref = function; }
KV_API void OM_remove_resolve_ref_callback(void) { slots.resolve_ref = nullptr; }
