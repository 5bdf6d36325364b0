/*
 * Reader hooks, library-internal: the calls of the object file reader into the hooks that client
 * libraries register (text conversion of strings read, rewriting of referenced file names,
 * resolution of references to other files). Every text a hook returns is a storage-manager
 * block that the reader frees; at checking level 1 each is checked to be one before use.
 */
#ifndef OBJECTS_PERSISTENCE_OM_READ_HOOKS_INTERNAL_H
#define OBJECTS_PERSISTENCE_OM_READ_HOOKS_INTERNAL_H

#include <cstdint>
#include <string>

#include <torvo/tag.h>

struct OM_root_object_s;

namespace omhooks {

/* The UTF-8 string object for 8-bit text read into an attribute with the UTF-8 property, made
   by the string conversion hook (null when the hook answers null). Without the hook: the
   internal error "no text conversion function registered". */
void *utf8_from_8bit(OM_root_object_s *root, const char *text);
/* A UTF-8 string object just read, passed through the Korean conversion hook when one is set:
   the string itself, or a new one holding the hook's text (the first is deleted). */
void *korean(void *utf8_string);
/* Lets the tag-file post-read hook rewrite an external file's name and user string. */
void tag_file_post_read(const char *name_prefix, std::string &file_name, std::string &user_string);
/* Asks the resolve-reference hook for the tag of an external reference: 0 when the hook is not
   set or leaves the lookup to the reader; with a tag, *state gets the hook's reference state. */
TAG_t resolve_ref(TAG_file_t *file, uint32_t sub_file_id, int version, int *state);

} // namespace omhooks

#endif
