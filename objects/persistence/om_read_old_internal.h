/*
 * Object file reader, older formats 2 to 6: what the reader does differently for them, as rules
 * by format and as the fixed layouts in which those formats keep root objects, schemas and save
 * audit objects. The reader core (om_read.cpp) asks these rules where a format differs and hands
 * the fixed layouts a Host, through which they read numbers, strings and references with all of
 * the core's checks.
 */
#ifndef OBJECTS_PERSISTENCE_OM_READ_OLD_INTERNAL_H
#define OBJECTS_PERSISTENCE_OM_READ_OLD_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <torvo/om_file.h>
#include <torvo/tag.h>

namespace omold {

/* ---- differences by format (a rule holds for every format at or below the one it names) ---- */

/* Formats 4 and later have object counts, an offsets table, a sub file id table, the four
   patched header words and an external file table; 2 and 3 have none of them. */
inline bool has_tables(int32_t version) { return version >= 4; }
/* Class and attribute objects are stored in the older layout: formats 2 to 5 always, format 6
   only when its flags word holds 0x40. */
inline bool old_meta_layout(int32_t version, int32_t flags)
{
    return version < 6 || (version == 6 && (flags & OM_write_old_layout) != 0);
}
/* Bytes that follow an array's element count and are skipped. */
inline size_t array_count_padding(int32_t version) { return version <= 5 ? 4 : 0; }
/* Bytes that follow the value of a qn_tag attribute and are skipped. */
inline size_t qn_tag_padding(int32_t version) { return version <= 4 ? 2 : 0; }
/* Bytes before every attribute of a storable object, skipped. */
inline size_t attribute_padding(int32_t version) { return version == 2 ? 4 : 0; }
/* Bytes before each object's class index, skipped. */
inline size_t object_padding(int32_t version) { return version == 2 ? 1 : 0; }
/* A format 2 sub file id: two unsigned 16-bit words a and b. */
inline uint32_t format_2_sub_file_id(uint16_t a, uint16_t b) { return uint32_t(a) * 65535u + b; }
/* The current name of an attribute that a trailer handle of an older format names: files of
   formats below 6 call two attributes of the schema "OM" "flags" and "dimension". */
std::string current_attribute_name(int32_t version, const std::string &schema, const std::string &attribute);
/* The 20-character root name that a format 2 schema object carries as the numbers a, b, c. */
std::string format_2_root_name(int32_t a, int32_t b, int16_t c);

/* Which fixed layout an object of a class takes in a file of this format: none (the attribute
   reader), the format 2 schema or root layout, the format 3 root layout, or the format 4 root and
   save audit layouts. */
enum class Fixed : uint8_t { none, format_2, format_3, format_4 };
Fixed fixed_layout_of(int32_t version, int class_id);
/* Whether objects of this class are stored as labelled objects of a format 4 file although the
   running system keeps them as subobjects (the save audit trails and their entries). */
bool labelled_audit_class(int32_t version, int class_id);

/* ---- the older layout of class and attribute objects ----------------------------------------- */

/* The fields that the older layout holds in front of an attribute of OM_class or OM_attribute,
   read and dropped: five byte strings before next_class_in_schema, a private string before a
   class's flat_attributes and before an attribute's next_attribute, a reference before its
   pointer_classes. Answers false when the attribute itself is not stored (an attribute's
   offset). */
class Host;
bool before_meta_attribute(Host &in, bool class_object, const char *attribute_name);

/* ---- the reader core as the fixed layouts see it --------------------------------------------- */

class Host {
public:
    virtual ~Host() = default;
    virtual int32_t format() const = 0;
    virtual uint8_t old_u8() = 0;
    virtual int16_t old_raw_i16() = 0;
    virtual int32_t old_raw_i32() = 0;
    /* An int16 or int32 in the form of the file's flags (compact under 0x4). */
    virtual int16_t old_short() = 0;
    virtual int32_t old_int() = 0;
    virtual void old_skip(size_t n) = 0;
    /* A reference into the slot of the attribute of holder, with every check of a pointer
       attribute; with attribute_id -1 the reference is read and dropped. */
    virtual void old_pointer(void *holder, int attribute_id) = 0;
    /* A string with a flag byte (0 NULL, 3 a string; any other byte an internal error) into
       the slot of the attribute of holder, shared or private; attribute_id -1 drops it. */
    virtual void old_string(void *holder, int attribute_id, bool shared) = 0;
    /* The object's sub file id read inline (format 2: two int16, format 3: int32) and its tag
       attached; tag given: that tag attached. */
    virtual void old_tag(void *object, TAG_t tag) = 0;
};

/* Fill an object of a fixed layout (fixed_layout_of), its tag first. Format 2 schemas give the
   root name they carry through root_name. */
void read_format_2_object(Host &in, void *object, int class_id, std::string &root_name);
void read_format_3_object(Host &in, void *object, int class_id);
void read_format_4_object(Host &in, void *object, int class_id, TAG_t tag);

/* After a format 4 file's root and save audit objects are read: the trails and entries get their
   owners (they were labelled objects in the file), then the trails are rebuilt in save-time
   order. Trails and entries of the file that the root's chain does not reach are deleted; one
   reached twice is refused (580044). */
void finish_format_4_audit(struct OM_root_object_s *root, const std::vector<void *> &audit_objects);

} // namespace omold

#endif
