/*
 * The object manager's functions for its tags (OM_): the deleted function that the tag module
 * gives its data manager "RM" and that the object manager's own data manager uses.
 *
 * A tag of a deleted object names a stub: an object that stands for one that is gone. Until
 * object files bring stubs into memory no tag's value can be one, so the answer is false for
 * every tag. The value is read straight from the tag page at checking level 0, and through
 * TAG_ask_pointer_of_tag (which checks and reports watched tags) otherwise.
 */
#include <torvo/mach.h>
#include <torvo/om_tag.h>

extern "C" {

KV_API kv_logical OM_is_tag_deleted(TAG_t tag)
{
    const void *value = MACH__checking_level > 0 ? TAG_ask_pointer_of_tag(tag) : TAG__ask_pointer_inline(tag);
    if (!value)
        return 0;
    /* A non-null value is an object; no object is a stub yet. */
    return 0;
}

} // extern "C"
