/*
 * The object manager as a data manager of the tag module: the functions it registers for its
 * tags.
 */
#ifndef TORVO_OM_TAG_H
#define TORVO_OM_TAG_H

#include <torvo/kv_api.h>
#include <torvo/tag.h>

KV_BEGIN_DECLS

/* True when the tag's value is a stub that passes the stub check; false for a null value and
   for any other object. */
KV_API kv_logical OM_is_tag_deleted(TAG_t tag);

KV_END_DECLS

#endif
