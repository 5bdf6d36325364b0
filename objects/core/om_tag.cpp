/*
 * The object manager's functions for its tags (OM_): the loaded function of its data manager
 * "OM", and the deleted function that the tag module gives its data manager "RM" and that the
 * object manager's own data manager uses.
 *
 * A tag of a deleted object names a stub: an object that stands for one that is gone. Until
 * object files bring stubs into memory no tag's value can be one, so the answer is false for
 * every tag. The value is read straight from the tag page at checking level 0, and through
 * TAG_ask_pointer_of_tag (which checks and reports watched tags) otherwise.
 */
#include <torvo/mach.h>
#include <torvo/om_object.h>
#include <torvo/om_tag.h>

#include "objects/core/om_internal.h"

namespace {

const void *value_of(TAG_t tag)
{
    return MACH__checking_level > 0 ? TAG_ask_pointer_of_tag(tag) : TAG__ask_pointer_inline(tag);
}

} // namespace

extern "C" {

KV_API kv_logical OM_is_tag_loaded(TAG_t tag)
{
    const auto *value = static_cast<const OM_object_t *>(value_of(tag));
    return value && !(OM_stub_c > 0 && value->isa == OM_stub_c);
}

KV_API kv_logical OM_is_tag_deleted(TAG_t tag)
{
    const void *value = value_of(tag);
    if (!value)
        return 0;
    /* A non-null value is an object; no object is a stub yet. */
    return 0;
}

} // extern "C"
