/*
 * The object manager's functions for its tags (OM_): the loaded function of its data manager
 * "OM", and the deleted function that the tag module gives its data manager "RM" and that the
 * object manager's own data manager uses.
 *
 * A tag of an object that is not in memory names a stub, an object that stands for it; such a
 * tag counts as deleted when the stub passes the stub checker. The value is read straight from the tag page at checking level 0, and through
 * TAG_ask_pointer_of_tag (which checks and reports watched tags) otherwise.
 */
#include <torvo/mach.h>
#include <torvo/om_object.h>
#include <torvo/om_tag.h>

#include "objects/core/om_internal.h"
#include "objects/core/om_stub_internal.h"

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
    return OM__tag_value_is_sound_stub(value);
}

} // extern "C"
