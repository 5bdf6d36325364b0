/*
 * Consistency checks of objects: the checker of OM_object (every attribute value of an object),
 * the checks of one object, of everything reachable from the world and of one file's objects,
 * and the two searches for the objects that refer to an object or hold a qn_tag value.
 *
 * How it works
 *  - An attribute value is checked where it lies: a value of an attribute with dimensions is
 *    reached by walking the dimensions from the attribute's slot by its strides; a variable
 *    dimension holds an array, whose elements the walk then enters (the array is the holder of
 *    what lies inside it). The class's variable attribute is checked element by element. Every
 *    finding is one "CHECK: " line on the system log and grades the value as failed; the first
 *    finding ends the check of that value.
 *  - Pointer values are checked for validity, the classes the attribute allows, the stub
 *    reference a stub needs, the root object and the root object group they share with their
 *    referencer, subobject ownership and the back-pointer of a two-way attribute; tag values the
 *    same through the object they resolve to.
 *  - The world and file checks run two graph walks: the first marks and checks each object once,
 *    the second clears the marks (a brute-force sweep clears what a failed walk left), so no
 *    visit mark survives a check, whatever it raises. Only the final grade is raised.
 *  - While the world check walks, the world's state bit 0x1 is set: every two-way reference
 *    found in good order is then counted between root object groups as a check reference, and
 *    the counts are compared with the groups' stored ones afterwards.
 *  - Subobject bookkeeping: the objects of subobject classes met and the subobject references
 *    met are counted; in a sound world each subobject has exactly one such reference.
 *
 * Process state (the subobject counters and the real limit) sits in one struct.
 */
#include "objects/access/om_checks_internal.h"

#include "objects/access/om_access_internal.h"
#include "objects/core/om_object_internal.h"

#include <torvo/bpm.h>
#include <torvo/clock.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_method.h>
#include <torvo/om_pointer.h>
#include <torvo/om_print.h>
#include <torvo/om_refs.h>
#include <torvo/om_rog.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/sm.h>
#include <torvo/tag.h>

#include "foundation/error_internal.h"

#include <cstdio>
#include <string>

namespace {

// Shared by the value checks and the walks. A single object check also adds to the two subobject
// counts, so they mean something only after a walk that began with reset_counters. That function
// leaves the real limits alone, so a limit once set holds from check to check.
OM__check_counters_t counters{};

using om_core::name_of;

constexpr int kTwoWayRefCounting = 0x1; /* world state bit: the world check is walking */
constexpr int kGroupSlot = 18;          /* public method: the object's root object group */
// Either property switches off the root object comparison in check_pointer. The group comparison
// there is switched off by OM_prop_inter_part alone, so an attribute with just OM_prop_inter_file
// must still stay inside one root object group.
constexpr int kNoRootCheck = OM_prop_inter_part | OM_prop_inter_file;

OM_object_t *header(const void *object) { return static_cast<OM_object_t *>(const_cast<void *>(object)); }

OM_class_t *class_of(const void *object) { return OM__class_record(header(object)->isa); }

const char *class_name_of(const void *object) { return OM__class_name(class_of(object)); }

bool derives(const void *object, int class_id)
{
    // A class id variable that is still zero or negative gives false here and is not passed on to
    // OM__derives_from.
    return class_id > 0 && OM__derives_from(class_of(object), class_id);
}

// With OM_stub_c not yet positive no object counts as a stub. The match is on the exact class id,
// so an instance of a class derived from the stub class does not count either.
bool is_stub(const void *object) { return OM_stub_c > 0 && header(object)->isa == OM_stub_c; }

/* A subobject class: the class or one of its superclasses carries class property 0x200 (only the
   built-in subobject classes carry it themselves; client classes derived from them inherit the
   meaning, or every client subobject would be reported). */
bool subobject_class(const OM_class_t *cls)
{
    // The climb follows the first superclass link at each level and gives up after 64 levels, so a
    // cyclic chain of links ends in false and not in an endless loop.
    for (int depth = 0; cls && depth < 64; ++depth) {
        if (cls->properties & OM_class_prop_subobject)
            return true;
        cls = cls->superclass_links ? cls->superclass_links->superclass : nullptr;
    }
    return false;
}

/* The class id check of a checked object (580039 when checking is on). */
OM_class_t *checked_class(const void *object)
{
    OM_class_t *cls = class_of(object);
    // With checking off, a null class can be returned. Both callers cope with that:
    // OM__check_object tests for it, and OM__run_class_checkers grades a null class as ok.
    if (MACH__checking_level > 0 && (!cls || header(object)->isa <= 0))
        KV_RAISE(580039, "Bad class id %d", int(header(object)->isa));
    return cls;
}

/* ---- the system log as the sink --------------------------------------------------------------- */

int log_vprintf(FILE *, const char *format, va_list args)
{
    va_list again;
    // The first vsnprintf uses up args, so the copy is taken before it in case the text must be
    // formatted a second time. Each way out of the function has to end the copy.
    va_copy(again, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(again);
        return n;
    }
    // n excludes the terminating null, so a text of 511 characters still fits the 512 byte buffer,
    // while one of 512 was cut short and takes the path through the string below.
    if (size_t(n) < sizeof small) {
        va_end(again);
        // The finished text is passed as an argument and not as the format, because a percent sign
        // in a printed name or value would otherwise be interpreted again.
        return ERROR_lprintf("%s", small);
    }
    // The extra byte is for the terminating null: vsnprintf gets n + 1 as the size and writes n
    // characters and the null.
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    return ERROR_lprintf("%s", text.c_str());
}

int log_printf(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = log_vprintf(stream, format, args);
    va_end(args);
    return n;
}

/* A suspect object printed on the system log: briefly, bad values only beyond 10 elements. */
void print_bad_object(const void *object) { OM__error_print_bad_object(object); }

/* ---- pointer and tag values ------------------------------------------------------------------- */

/* Whether the class is one the attribute's pointer classes allow (or a subclass of one). */
bool allowed_class(const OM_attribute_t *att, const OM_class_t *cls)
{
    // The list is read without a null test, so callers must have found has_pointer_classes true
    // first. A null entry in the list is passed over.
    const OM_pointer_vla_t *classes = att->pointer_classes;
    if (!cls)
        return false;
    for (int i = 0; i < classes->number_of_elements; ++i) {
        const auto *allowed = static_cast<const OM_class_t *>(const_cast<OM_pointer_vla_t *>(classes)->values()[i]);
        if (allowed && OM__derives_from(cls, allowed->id))
            return true;
    }
    return false;
}

bool has_pointer_classes(const OM_attribute_t *att)
{
    return att->pointer_classes && att->pointer_classes->number_of_elements > 0;
}

/* The class rule: the referenced object's class is allowed, or it is a stub whose object's
   class is unknown or allowed. */
bool class_fits(const OM_attribute_t *att, const void *value)
{
    // An ordinary object is judged by its own class. A stub fails that test unless the attribute
    // allows stubs as such, so it gets a second chance through the class it stands for, where -1
    // means unknown and is accepted.
    if (allowed_class(att, class_of(value)))
        return true;
    if (is_stub(value)) {
        const int object_class = static_cast<const OM_stub_t *>(value)->object_class;
        return object_class == -1 || allowed_class(att, OM__class_record(object_class));
    }
    return false;
}

/* The group of a methodic object that has a method table and a tag, or null. */
void *group_of(const void *object)
{
    // The tests run from the class to the object to its method table, and any miss gives null.
    // Callers read null as "no group known" and skip the comparison, so an object without a tag is
    // not reported for its group.
    const OM_class_t *cls = class_of(object);
    if (!cls || !(cls->state & OM_class_state_methodic) || !(header(object)->om_flags & OM_tag_flag))
        return nullptr;
    auto *table = static_cast<OM_descriptor_word_t *>(static_cast<const OM_storable_head_t *>(object)->om_method_descriptor);
    if (!table || !table[kGroupSlot])
        return nullptr;
    // The table entry is a plain word that holds a function address. It is called with the object
    // itself as its one argument and returns the group.
    return reinterpret_cast<void *(*)(void *)>(table[kGroupSlot])(const_cast<void *>(object));
}

OM_root_object_t *root_of(const void *object)
{
    // Null stands both for an object that is not storable and for one whose root object is not
    // set. In check_pointer either case means there is nothing to compare.
    return derives(object, OM_storable_object_c) ? static_cast<const OM_storable_head_t *>(object)->root_object
                                                  : nullptr;
}

/* One value being checked: the object O, the holder H of its memory, the slot and attribute. */
struct Value {
    // The object stays the same through all dimensions and is the one named in the findings.
    // Holder and slot change together when check_value enters an array, and the slot must lie
    // inside the holder for offset_in_holder to be right.
    const OM_check_sink_t *sink;
    void *object;
    void *holder;
    char *slot;
    const OM_attribute_t *att;
};

// Stub references are looked up by holder and byte offset. For example, element 2 of an array
// whose fixed part is 24 bytes and whose stride is 8 has the offset 24 + 16 = 40 from the array,
// not from the object that owns it.
int offset_in_holder(const Value &v) { return int(v.slot - static_cast<char *>(v.holder)); }

/* The referencer of a two-way reference: O, or the owner of a reference array. */
void *referencer_of(void *object)
{
    // Links of a two-way attribute are recorded for the owner, so a reference array stands in for
    // its owner here. The owner may be null, which check_pointer tests before it asks for a group.
    if (derives(object, OM_reference_vla_c))
        return static_cast<OM_pointer_vla_t *>(object)->reference_vla_owner;
    return object;
}

bool stub_reference_needed(const Value &v, const void *stub)
{
    return !OM__find_stub_reference(static_cast<OM_stub_t *>(const_cast<void *>(stub)), v.holder, offset_in_holder(v));
}

OM_check_status_t check_two_way(const Value &v, void *referencer, const void *referenced, TAG_t tag)
{
    if (!(v.att->properties & OM_prop_two_way))
        return OM_check_ok;
    // The link must be found before the reference is counted below. A reference without one is
    // reported by this message and stays out of the group counts.
    if (!BPM_has_reference_p(referencer, tag, v.att)) {
        OM_check_message(v.sink, "Two way tag reference to %u in attribute \"%s\" of object &%p of class \"%s\" has no BPM link",
                         tag, name_of(v.att), v.object, class_name_of(v.object));
        return OM_check_failed;
    }
    // The bit is set while walk_and_check runs for OM_check_world. Checks of one object or one
    // file therefore leave the groups' check counts as they are.
    if (OM_world->state & kTwoWayRefCounting)
        OM_add_rog_check_ref(referencer, referenced, v.att->id);
    return OM_check_ok;
}

OM_check_status_t check_subobject_reference(const Value &v, void *value)
{
    // These references lie outside the ownership rule. The subobject_owner attribute, for one,
    // points from a subobject up to its owner, so testing it as an owning reference would apply
    // the rule backwards.
    if (derives(v.object, OM_stub_reference_c) || header(v.object)->isa == BPM_ask_backpointer_class() ||
        v.att->id == ATT_subobject_owner)
        return OM_check_ok;
    const OM_class_t *vc = class_of(value);
    const bool subobject_value = subobject_class(vc);
    const bool subobject_att = (v.att->properties & OM_prop_subobject) != 0;
    // The rule works both ways: a subobject may be referenced only by a subobject attribute, and a
    // subobject attribute may reference only subobjects. The same message serves both cases with
    // the words swapped.
    if (subobject_value != subobject_att) {
        OM_check_message(v.sink, "%s &%p (%s) is referenced by %s attribute %s in &%p (%s)",
                         subobject_value ? "Subobject" : "Non-subobject", value, OM__class_name(vc),
                         subobject_att ? "subobject" : "non-subobject", name_of(v.att), v.object,
                         class_name_of(v.object));
        return OM_check_failed;
    }
    // Transient attributes are left out of the count just as check_attributes leaves out transient
    // classes. The two rules must change together, or compare_subobject_counters would find a
    // difference in a sound world.
    if (subobject_att && !(v.att->properties & OM_prop_transient)) {
        // Counted before the owner is compared, so a subobject with the wrong owner gives one
        // finding here and does not also upset the totals.
        ++counters.subobject_refs_seen;
        void *owner = static_cast<OM_subobject_head_t *>(value)->subobject_owner;
        // The expected owner is the holder of the slot. For a reference that lies in a variable
        // dimension this is the array and not the object that has the attribute.
        if (owner != v.holder) {
            OM_check_message(v.sink, "%s &%p has subobject owner &%p not &%p", OM__class_name(vc), value, owner,
                             v.holder);
            return OM_check_failed;
        }
    }
    return OM_check_ok;
}

OM_check_status_t check_pointer(const Value &v)
{
    void *value;
    std::memcpy(&value, v.slot, sizeof value);
    // Null and the world's tombstone are accepted values and leave before any of the rules below
    // can apply to them.
    if (!value || value == static_cast<void *>(OM_world->tombstone))
        return OM_check_ok;
    const char *att_name = name_of(v.att);
    // This test has to come first among the rules: all those below read the value's header or
    // class, which an invalid address does not have.
    if (!OM_valid_pointer(value)) {
        OM_check_message(v.sink, "Pointer attribute \"%s\" of object &%p of class \"%s\" has invalid value &%p", att_name,
                         v.object, class_name_of(v.object), value);
        return OM_check_failed;
    }
    // An attribute that lists no pointer classes skips the stub reference rule as well as the
    // class rule.
    if (has_pointer_classes(v.att)) {
        // The world, root objects and stubs may point at a stub without a stub reference. They are
        // still held to the class rule that follows.
        const bool exempt = v.object == static_cast<void *>(OM_world) || derives(v.object, OM_root_object_c) ||
                            is_stub(v.object);
        if (is_stub(value) && !exempt && stub_reference_needed(v, value)) {
            OM_check_message(v.sink, "Reference &%p to stub in attribute \"%s\" of object &%p of class \"%s\" has no stub reference",
                             value, att_name, v.object, class_name_of(v.object));
            return OM_check_failed;
        }
        if (!class_fits(v.att, value)) {
            OM_check_message(v.sink, "Reference &%p in attribute \"%s\" of object &%p of class \"%s\" is of invalid class (%s)",
                             value, att_name, v.object, class_name_of(v.object), class_name_of(value));
            return OM_check_failed;
        }
    }
    if (!(v.att->properties & kNoRootCheck)) {
        // Two roots are compared only when both are known, so a reference to an object that has no
        // root object yet is not a finding.
        OM_root_object_t *mine = root_of(v.object), *theirs = root_of(value);
        if (mine && theirs && mine != theirs) {
            OM_check_message(v.sink, "&%p (%s) has different root object from reference %s from %p (%s) (&%p vrs &%p)",
                             value, class_name_of(value), att_name, v.object, class_name_of(v.object),
                             static_cast<void *>(theirs), static_cast<void *>(mine));
            return OM_check_failed;
        }
    }
    // For a reference array the group is asked of its owner, while the root object above was asked
    // of the array itself.
    void *referencer = referencer_of(v.object);
    if (!(v.att->properties & OM_prop_inter_part) && referencer) {
        void *mine = group_of(referencer), *theirs = mine ? group_of(value) : nullptr;
        if (mine && theirs && mine != theirs) {
            OM_check_message(v.sink, "&%p (%s) has different root object group from reference %s from %p (%s) (&%p vrs &%p)",
                             value, class_name_of(value), att_name, referencer, class_name_of(referencer), theirs,
                             mine);
            return OM_check_failed;
        }
    }
    // OM_check_ok is zero, so the condition holds for any other grade. The early return keeps a
    // reference that broke the ownership rule from being counted as a good two-way reference.
    if (OM_check_status_t s = check_subobject_reference(v, value))
        return s;
    if (v.att->properties & OM_prop_two_way)
        return check_two_way(v, referencer, value, OM_ask_object_tag_noalloc(value));
    return OM_check_ok;
}

OM_check_status_t check_tag(const Value &v)
{
    uint32_t tag;
    std::memcpy(&tag, v.slot, sizeof tag);
    // The attribute ATT_tag holds the object's own tag and is not a reference, so it is skipped
    // along with the null tag and the tombstone's tag.
    if (v.att->id == ATT_tag || tag == NULL_TAG || tag == OM_world->tombstone_tag)
        return OM_check_ok;
    const char *att_name = name_of(v.att);
    // The tag must be known to be allocated before it is resolved to a pointer or asked for its
    // location below.
    if (!TAG_allocated_tag(tag)) {
        OM_check_message(v.sink, "Tag attribute \"%s\" of object &%p of class \"%s\" is deleted. Tag is %u", att_name,
                         v.object, class_name_of(v.object), tag);
        return OM_check_failed;
    }
    void *target = TAG_ask_pointer_of_tag(tag);
    if (!target) {
        // A tag without an object in memory is in order when its data manager's location is the
        // database, as the object is then simply not loaded. The class and link rules are skipped
        // because there is no object to apply them to.
        if (TAG_ask_location_of_dm(TAG_ask_dm_of_tag(tag)) == TAG_LOCATION_DATABASE)
            return OM_check_ok;
        OM_check_message(v.sink, "Tag attribute \"%s\" of object &%p of class \"%s\" %u resolvs to NULL", att_name,
                         v.object, class_name_of(v.object), tag);
        return OM_check_failed;
    }
    // Unlike the pointer check, this rule does not depend on the attribute listing pointer
    // classes, and its exemption is for back-pointer objects instead of the world, root objects
    // and stubs.
    if (is_stub(target) && !BPM_is_bpm_object(v.object) && stub_reference_needed(v, target)) {
        OM_check_message(v.sink, "Reference &%p to stub in attribute \"%s\" of object &%p of class \"%s\" has no stub reference",
                         target, att_name, v.object, class_name_of(v.object));
        return OM_check_failed;
    }
    if (has_pointer_classes(v.att) && OM_valid_pointer(target) && !class_fits(v.att, target)) {
        OM_check_message(v.sink, "Reference %u in attribute \"%s\" of object &%p of class \"%s\" is of invalid class (%s)",
                         tag, att_name, v.object, class_name_of(v.object), class_name_of(target));
        return OM_check_failed;
    }
    // After the class rule a tag goes straight to the two-way check. The comparisons of root
    // object, group and subobject ownership that check_pointer makes are not made on this path.
    return check_two_way(v, referencer_of(v.object), target, tag);
}

OM_check_status_t check_double(const Value &v)
{
    double x;
    std::memcpy(&x, v.slot, sizeof x);
    const char *att_name = name_of(v.att);
    // The cases follow MACH_classify_double: 1 is minus infinity, 3 is plus infinity and 4 is a
    // NaN, and these fail. Class 2 is compared with the limit, while classes 0 and 5 pass without
    // that comparison.
    switch (MACH_classify_double(&x)) {
    case 1:
        OM_check_message(v.sink, "Real attribute \"%s\" of object &%p of class \"%s\" is -infinity", att_name, v.object,
                         class_name_of(v.object));
        return OM_check_failed;
    case 3:
        OM_check_message(v.sink, "Real attribute \"%s\" of object &%p of class \"%s\" is +infinity", att_name, v.object,
                         class_name_of(v.object));
        return OM_check_failed;
    case 4:
        OM_check_message(v.sink, "Real attribute \"%s\" of object &%p of class \"%s\" is a NaN", att_name, v.object,
                         class_name_of(v.object));
        return OM_check_failed;
    case 2: {
        // A limit of 0 turns the range test off. Otherwise the bounds themselves are allowed: with
        // a limit of 1000, both 1000 and -1000 pass and 1000.5 is reported.
        const double limit = counters.max_valid_real;
        if (limit != 0 && (x > limit || x < -limit)) {
            OM_check_message(v.sink, "Real attribute \"%s\" of object &%p of class \"%s\" %-.17g out of range for real limit %-.17g",
                             att_name, v.object, class_name_of(v.object), x, limit);
            return OM_check_failed;
        }
        return OM_check_ok;
    }
    case 0:
    case 5:
        return OM_check_ok;
    default:
        KV_INTERNAL("Unexpected value from MACH_classify_double");
    }
}

OM_check_status_t check_date(const Value &v)
{
    CLOCK_date d;
    std::memcpy(&d, v.slot, sizeof d);
    // Year 0 passes whatever the other fields hold, so a date that was left zeroed is not a
    // finding.
    if (d.year == 0 || CLOCK_valid_date(&d))
        return OM_check_ok;
    // The month is stored from 0, so one is added for the message: a stored 0 is printed as 1.
    OM_check_message(v.sink, "Date attribute \"%s\" of object &%p has of class \"%s\" invalid value %d/%d/%d %d:%d:%d",
                     name_of(v.att), v.object, class_name_of(v.object), int(d.year), int(d.month) + 1, int(d.day),
                     int(d.hour), int(d.minute), int(d.second));
    return OM_check_failed;
}

OM_check_status_t check_string(const Value &v, int string_class, const char *what)
{
    void *value;
    std::memcpy(&value, v.slot, sizeof value);
    // The class must match exactly. A plain string in a UTF8 attribute is reported, and so is the
    // reverse, because the two attribute types pass different class ids. Validity is tested first
    // since the class is read from the value's header.
    if (!value || (OM_valid_pointer(value) && header(value)->isa == string_class))
        return OM_check_ok;
    OM_check_message(v.sink, "%s attribute \"%s\" of object &%p of class \"%s\" has invalid value &%p", what,
                     name_of(v.att), v.object, class_name_of(v.object), value);
    return OM_check_failed;
}

/* One value at the end of the dimensions, by the attribute's type. */
OM_check_status_t check_single(const Value &v)
{
    switch (v.att->type) {
    case OM_type_logical: {
        // Read as an unsigned byte so that a damaged value such as 0xFF is reported as 255 and not
        // as -1.
        const int b = static_cast<unsigned char>(*v.slot);
        if (b == 0 || b == 1)
            return OM_check_ok;
        OM_check_message(v.sink, "Logical attribute \"%s\" of object &%p of class \"%s\"  has invalid value %d",
                         name_of(v.att), v.object, class_name_of(v.object), b);
        return OM_check_failed;
    }
    // For these types any bit pattern passes. OM_type_u_pointer is among them, so such a pointer
    // is neither validated nor followed.
    case OM_type_char:
    case OM_type_short:
    case OM_type_int:
    case OM_type_float:
    case OM_type_byte:
    case OM_type_function:
    case OM_type_u_pointer:
    case OM_type_qn_tag:
    case OM_type_descriptor:
        return OM_check_ok;
    case OM_type_pointer:
        return check_pointer(v);
    case OM_type_double:
        return check_double(v);
    case OM_type_date:
        return check_date(v);
    case OM_type_tag:
        return check_tag(v);
    case OM_type_string:
        return check_string(v, OM_string_c, "String");
    case OM_type_utf8_string:
        return check_string(v, OM_utf8_string_c, "UTF8 string");
    default:
        // A type outside the list means that the attribute's description is bad and not the value,
        // so it is raised and not logged as a finding. In a walk this ends the first pass, and
        // walk_and_check reports failure.
        KV_RAISE(580500, "Bad type %d in attribute %s in %s &%p (top-object %s &%p)", v.att->type, name_of(v.att),
                 class_name_of(v.holder), v.holder, class_name_of(v.object), v.object);
    }
}

/* The value at dimension d of n, from its slot; the results of a dimension's entries escalated. */
OM_check_status_t check_value(Value v, int d, int n)
{
    // A scalar has n equal to 0 and comes here at once. An attribute with dimensions arrives after
    // one recursion per dimension, with the slot already at the single value.
    if (d >= n)
        return check_single(v);
    const OM_int_vla_t *dims = v.att->dims, *strides = v.att->strides;
    int count = const_cast<OM_int_vla_t *>(dims)->values()[d];
    const int stride = const_cast<OM_int_vla_t *>(strides)->values()[d];
    // A negative entry in dims marks a variable dimension: the slot then holds a pointer to an
    // array and not the values themselves. A null pointer leaves the count at 0, so the loop does
    // nothing and the grade is ok.
    if (count < 0) {
        void *vla;
        std::memcpy(&vla, v.slot, sizeof vla);
        count = 0;
        if (vla) {
            if (!OM_valid_pointer(vla)) {
                OM_check_message(v.sink, "VLA attribute \"%s\" of object &%p of class \"%s\" has invalid value &%p",
                                 name_of(v.att), v.object, class_name_of(v.object), vla);
                return OM_check_failed;
            }
            // A reference array speaks for its owner in the two-way check, so an owner other than
            // this object would have its links looked up under the wrong referencer. The elements
            // are not entered in that case.
            if (derives(vla, OM_reference_vla_c)) {
                void *owner = static_cast<OM_pointer_vla_t *>(vla)->reference_vla_owner;
                if (owner != v.object) {
                    OM_check_message(v.sink, "Reference VLA attribute \"%s\" of object &%p has owner &%p", name_of(v.att),
                                     v.object, owner);
                    return OM_check_failed;
                }
            }
            count = static_cast<OM_int_vla_t *>(vla)->number_of_elements;
            // The array counts units of the attribute's size, while one entry of this dimension
            // may span several. With size 8, stride 24 and 12 elements, 24 / 8 = 3 units make an
            // entry, so the count becomes 4. The test for a positive quotient avoids a division by
            // zero.
            if (stride != v.att->size && v.att->size > 0 && stride / v.att->size > 0)
                count /= stride / v.att->size;
            // Holder and slot must move together, since stub references and subobject owners are
            // matched against the holder. The elements start right after the fixed part of the
            // array's class. v is a copy, so the caller's value does not change.
            v.holder = vla;
            v.slot = static_cast<char *>(vla) + class_of(vla)->size;
        }
    }
    OM_check_status_t status = OM_check_ok;
    // A bad entry does not stop the loop, so the log gets a finding for each bad entry of the
    // dimension. In a fixed 3 by 2 attribute with strides 16 and 8, entry (2, 1) lies at 2 * 16 +
    // 1 * 8 = 40 bytes from the slot.
    for (int i = 0; i < count; ++i) {
        Value e = v;
        e.slot = v.slot + int64_t(stride) * i;
        if (OM_check_status_t s = check_value(e, d + 1, n))
            status = OM_escalate_status(status, s);
    }
    return status;
}

OM_check_status_t check_attributes(const OM_check_sink_t *sink, void *object, OM_class_t *cls)
{
    // One half of the subobject balance; the other is counted in check_subobject_reference. The
    // walks mark an object before checking it, so each is counted once per walk.
    if (subobject_class(cls) && !(cls->properties & OM_class_prop_transient))
        ++counters.subobjects_seen;
    OM_check_status_t status = OM_check_ok;
    const OM_attribute_t *variable = cls->variable_attribute;
    if (const OM_pointer_vla_t *flat = cls->flat_attributes) {
        for (int i = 0; i < flat->number_of_elements; ++i) {
            const auto *att = static_cast<const OM_attribute_t *>(const_cast<OM_pointer_vla_t *>(flat)->values()[i]);
            // The variable attribute can also stand in the flat list. It is passed over here
            // because its values lie behind the fixed part of the object and are checked by the
            // second loop.
            if (!att || att == variable || att->size <= 0)
                continue;
            Value v{sink, object, object, static_cast<char *>(object) + att->offset, att};
            if (OM_check_status_t s = check_value(v, 0, OM__n_dims(att)))
                status = OM_escalate_status(status, s);
        }
    }
    if (variable && variable->size > 0) {
        // The element count is read through the integer array layout, which relies on the count
        // lying at the same place in any object whose class has a variable attribute.
        const int count = static_cast<OM_int_vla_t *>(object)->number_of_elements;
        for (int i = 0; i < count; ++i) {
            // Elements follow the fixed part of the class: with a class size of 16 and elements of
            // 8 bytes, element 3 lies at 16 + 24 = 40.
            Value v{sink, object, object, static_cast<char *>(object) + cls->size + int64_t(variable->size) * i, variable};
            if (OM_check_status_t s = check_single(v))
                status = OM_escalate_status(status, s);
        }
    }
    return status;
}

/* Checks one object: every checker of its class and superclasses once. */
OM_check_status_t check_one_object(void *object, const OM_check_sink_t *sink)
{
    // Arrays are checked through the attribute that holds them, where check_value knows the owner
    // and the attribute's rules. OM_check_object called directly on an array therefore returns
    // without a finding.
    if (derives(object, OM_variable_object_c))
        return OM_check_ok;
    // The generation must rise before the checkers run, as they would otherwise be skipped for
    // carrying the previous object's stamp. New checkers have stamp 0 and the generation starts at
    // 0, so the first check runs as generation 1.
    ++OM__check_generation;
    OM_class_t *cls = checked_class(object);
    return OM__run_class_checkers(object, sink, cls);
}

/* ---- the world and file walks ------------------------------------------------------------------ */

struct CheckWalk {
    OM_check_status_t status = OM_check_ok;
    OM_root_object_t *root = nullptr; /* file check: its root object */
    bool file = false;
};

void mark(void *object)
{
    // Flag and count change together here and in unmark. A change to one without the other would
    // leave the tally of marks out of step with the flags.
    header(object)->om_flags |= OM_visit_flag;
    ++OM__number_of_traversal_marks;
}

const char *tag_file_name(const void *object)
{
    // Null means that the object has no tag and no file line is wanted. A tagged object whose file
    // or file name is unknown gives an empty string, so the line is still printed, with an empty
    // name.
    if (!derives(object, OM_tagged_object_c) || !(header(object)->om_flags & OM_tag_flag))
        return nullptr;
    const TAG_t tag = static_cast<const OM_tagged_head_t *>(object)->tag;
    TAG_file_t *file = tag ? TAG_ask_file_id_of_tag(tag) : nullptr;
    const char *name = file ? TAG_ask_filename_of_file_id(file) : nullptr;
    return name ? name : "";
}

kv_logical mark_and_check(void *object, void *data)
{
    auto *w = static_cast<CheckWalk *>(data);
    // A marked object has been checked already and returns 1. This is what makes cycles end and
    // keeps shared objects from being counted twice.
    if (header(object)->om_flags & OM_visit_flag)
        return 1;
    if (w->file) {
        // The file check leaves out objects that have a different root object, and does not mark
        // them. An object with no root object is taken as part of the file.
        OM_root_object_t *root = root_of(object);
        if (root && root != w->root)
            return 1;
    }
    // Marked before the check, so if the check raises an error the object already has its mark and
    // its place in the count, and the second walk can clear both.
    mark(object);
    const OM_check_status_t s = check_one_object(object, &OM__log_check_sink);
    if (s != OM_check_ok) {
        w->status = OM_escalate_status(w->status, s);
        if (const char *file = tag_file_name(object)) {
            if (w->file)
                ERROR_lprintf("CHECK: object is in file %s\n", file);
            else
                ERROR_lprintf("CHECK: object &%p is in file %s\n", object, file);
        }
        print_bad_object(object);
    }
    // The return is 0 whatever the grade was, so the walk goes on past a bad object and the grade
    // survives in the walk's status.
    return 0;
}

kv_logical unmark(void *object, void *)
{
    // The flag serves as the visit test in reverse: an object without it was either not reached by
    // the first walk or has been cleared already.
    if (!(header(object)->om_flags & OM_visit_flag))
        return 1;
    header(object)->om_flags &= uint16_t(~OM_visit_flag);
    --OM__number_of_traversal_marks;
    return 0;
}

/* Both walks from the start object; true when either failed. No mark is left either way. */
bool walk_and_check(void *start, CheckWalk &w, bool counting_refs)
{
    // Errors are caught and not passed on at once, because the marks and the world's state bit
    // still have to be cleared. The caller learns of the failure from the return value.
    const int first = kv::catch_errors([&] {
        if (counting_refs) {
            OM__log_for_write(OM_world);
            OM_world->state |= kTwoWayRefCounting;
        }
        OM_traverse(start, mark_and_check, 0, &w);
    });
    const int second = kv::catch_errors([&] { OM_traverse(start, unmark, 0, nullptr); });
    // A second walk that raised, or marks that do not balance after it, calls for the recovery,
    // since a mark left behind would make the next check skip that object.
    if (second != 0 || !OM_validate_traversal())
        OM_recover_from_traversal_fail(1);
    // The bit is cleared even when the first walk failed. It is tested first because that walk may
    // have raised before setting it, in which case the world need not be logged and changed.
    if (counting_refs && (OM_world->state & kTwoWayRefCounting)) {
        OM__log_for_write(OM_world);
        OM_world->state &= ~kTwoWayRefCounting;
    }
    return first != 0 || second != 0;
}

OM_check_status_t compare_subobject_counters()
{
    // Only the totals are compared, so the finding cannot name an object. With 5 subobjects met
    // and 4 references to them the check fails, and the objects concerned must be found by other
    // means.
    if (counters.subobjects_seen == counters.subobject_refs_seen)
        return OM_check_ok;
    OM_check_message(&OM__log_check_sink, "%d subobjects are referenced by %d subobject reference attributes",
                     counters.subobjects_seen, counters.subobject_refs_seen);
    return OM_check_failed;
}

void reset_counters()
{
    counters.subobjects_seen = 0;
    counters.subobject_refs_seen = 0;
    // Marks left from an earlier traversal would make mark_and_check treat unvisited objects as
    // done, so they are cleared before a new walk starts.
    if (!OM_validate_traversal())
        OM_recover_from_traversal_fail(1);
}

/* The root object groups' refs, each handed to the function with its group. */
template <class F>
void for_all_group_refs(F &&f)
{
    // Without the group class, the set of groups or the refs attribute there is nothing to visit.
    // The function is then not called at all, and the comparison of counts stays ok.
    if (OM_root_object_group_c <= 0 || !OM_world->root_object_group_set)
        return;
    const int refs_att = OM_lookup_attribute("root_object_group_refs");
    if (refs_att <= 0)
        return;
    int n_groups = 0;
    void **groups = nullptr;
    // The flattened array belongs to this function and is freed at the end. The same holds for the
    // members of each group's set, which are freed before the next group is taken.
    OM_flatten_set(OM_world->root_object_group_set, &n_groups, &groups);
    for (int i = 0; i < n_groups; ++i) {
        void *refs = OM_ask_pointer(groups[i], refs_att);
        if (!refs)
            continue;
        int n_refs = 0;
        void **members = nullptr;
        OM_flatten_set(refs, &n_refs, &members);
        for (int k = 0; k < n_refs; ++k)
            f(groups[i], members[k]);
        if (members)
            SM_free(members);
    }
    if (groups)
        SM_free(groups);
}

OM_check_status_t compare_group_refs()
{
    OM_check_status_t status = OM_check_ok;
    const int rog = OM_lookup_attribute("rog"), stored = OM_lookup_attribute("reference_count"),
              counted = OM_lookup_attribute("check_reference_count");
    // The counted value was built up by check_two_way during the walk just finished, from a start
    // of 0. If 3 references were met and 2 are stored, the line shows calculated 3 and stored 2,
    // and the grade becomes failed, the worst one.
    for_all_group_refs([&](void *group, void *ref) {
        const int c = OM_ask_int(ref, counted), s = OM_ask_int(ref, stored);
        if (c == s)
            return;
        OM_check_message(&OM__log_check_sink, "ROG ref &%p from &%p to &%p calculated ref count %d stored ref count %d", ref,
                         group, OM_ask_pointer(ref, rog), c, s);
        status = OM_check_failed;
    });
    return status;
}

/* ---- searches over the live objects ----------------------------------------------------------- */

struct Found {
    // The capacity must be at least 1 and match the allocation before the first add, because
    // doubling 0 would stay 0. From 1 it grows to 2, 4 and 8, so five objects need three
    // reallocations.
    void **array = nullptr;
    int count = 0;
    int capacity = 0;
    void add(void *object)
    {
        if (count == capacity) {
            capacity *= 2;
            array = static_cast<void **>(SM_realloc(array, capacity * int(sizeof(void *))));
        }
        array[count++] = object;
    }
};

/* Whether the value at dimension d of n refers to the target. */
bool refers(const void *target, char *slot, const OM_attribute_t *att, int d, int n)
{
    if (d >= n) {
        if (att->type == OM_type_tag) {
            uint32_t tag;
            std::memcpy(&tag, slot, sizeof tag);
            // The object's own tag is left out, or a tagged object would be found as a referencer
            // of itself. Other tags are compared through the object they resolve to.
            return tag != NULL_TAG && att->id != ATT_tag && TAG_ask_pointer_of_tag(tag) == target;
        }
        void *value;
        std::memcpy(&value, slot, sizeof value);
        // Only the address is compared and the value is not followed, so any bit pattern in the
        // slot can be tested here.
        return value == target;
    }
    int count = const_cast<OM_int_vla_t *>(att->dims)->values()[d];
    const int stride = const_cast<OM_int_vla_t *>(att->strides)->values()[d];
    if (count < 0) {
        void *vla;
        std::memcpy(&vla, slot, sizeof vla);
        if (!vla)
            return false;
        // The array itself can be the target, and then the object counts as its referencer even
        // when the array has no elements.
        if (vla == target)
            return true;
        count = static_cast<OM_int_vla_t *>(vla)->number_of_elements;
        // Turns units into entries in the same way as check_value. The two walks must agree on the
        // layout, so a change to one belongs in the other too.
        if (stride != att->size && att->size > 0 && stride / att->size > 0)
            count /= stride / att->size;
        slot = static_cast<char *>(vla) + class_of(vla)->size;
    }
    for (int i = 0; i < count; ++i)
        if (refers(target, slot + int64_t(stride) * i, att, d + 1, n))
            return true;
    return false;
}

bool reference_type(const OM_attribute_t *att)
{
    // This type is not expected on an attribute of a live object and raises an error. The searches
    // catch it to free their result array and then raise it again.
    if (att->type == OM_type_class)
        KV_RAISE(580500, "Bad type %d in attribute %s", att->type, name_of(att));
    // Unlike the checks, the searches include OM_type_u_pointer, since comparing an address needs
    // no valid object behind it. Attributes without a size have no slot to look at.
    return att->size > 0 &&
           (att->type == OM_type_pointer || att->type == OM_type_u_pointer || att->type == OM_type_tag);
}

bool object_refers(const void *target, void *object)
{
    OM_class_t *cls = class_of(object);
    if (!cls)
        return false;
    const OM_attribute_t *variable = cls->variable_attribute;
    if (const OM_pointer_vla_t *flat = cls->flat_attributes) {
        for (int i = 0; i < flat->number_of_elements; ++i) {
            const auto *att = static_cast<const OM_attribute_t *>(const_cast<OM_pointer_vla_t *>(flat)->values()[i]);
            // The variable attribute's elements do not lie at its offset, so it is searched
            // separately, after the fixed part.
            if (!att || att == variable || !reference_type(att))
                continue;
            if (refers(target, static_cast<char *>(object) + att->offset, att, 0, OM__n_dims(att)))
                return true;
        }
    }
    if (variable && reference_type(variable)) {
        const int count = static_cast<OM_int_vla_t *>(object)->number_of_elements;
        // Passing 0 for both the dimension and the number of dimensions makes refers compare the
        // element's slot directly.
        for (int i = 0; i < count; ++i)
            if (refers(target, static_cast<char *>(object) + cls->size + int64_t(variable->size) * i, variable, 0, 0))
                return true;
    }
    return false;
}

template <class F>
void for_all_live_objects(F &&f)
{
    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, 0);
    // Entries whose class id is not positive are passed over, because the searches look up the
    // class of what they are handed.
    while (void *object = OM__next_object_iterator(&it))
        if (header(object)->isa > 0)
            f(object);
}

} // namespace

// The stream is null because log_vprintf ignores it and writes to the system log. A checker that
// is given this sink must go through its functions and not use the stream itself.
const OM_check_sink_t OM__log_check_sink = {nullptr, log_printf, log_vprintf};

// The reference is to the live counters and not to a snapshot, so a later check changes the values
// seen through it.
const OM__check_counters_t &OM__check_counters() { return counters; }

// Has the form of a class checker, so OM__run_class_checkers can call it; the data argument is not
// used. It neither raises the generation nor runs other checkers, which is the work of
// check_one_object.
OM_check_status_t OM__check_object(void *object, const OM_check_sink_t *sink, void *)
{
    OM_class_t *cls = checked_class(object);
    if (!cls)
        return OM_check_ok;
    return check_attributes(sink, object, cls);
}

extern "C" {

KV_API void OM_set_max_valid_reals(double limit, double second)
{
    // The limit is applied to both signs and so should not be negative: with -5, any real is above
    // -5 or below 5 and would be reported. 0 switches the test off.
    counters.max_valid_real = limit;
    counters.second_real = second;
}

KV_API void OM_check_object(void *object)
{
    kv::boundary([&] {
        // The class is read from the object's header further down, so a bad pointer is raised here
        // with its own code.
        if (!OM_valid_pointer(object))
            KV_RAISE(580015, "Invalid pointer &%p passed to OM_check_object", object);
        const OM_check_status_t s = check_one_object(object, &OM__log_check_sink);
        // The findings are already on the log by now; the code raised tells the caller only the
        // grade. OM_check_file_structure uses the same three codes, while the world check has its
        // own.
        switch (s) {
        case OM_check_ok:
            return;
        case OM_check_user_warnings:
            KV_RAISE(580130, "Check of object &%p raised user warnings", object);
        case OM_check_development_warnings:
            KV_RAISE(580132, "Check of object &%p raised development warnings", object);
        case OM_check_failed:
            KV_RAISE(580097, "Check of object &%p failed", object);
        default:
            KV_INTERNAL("Unknown value %d for OM_check_status_t returned from OM_check_object\n", s);
        }
    });
}

KV_API void OM_check_world(void)
{
    kv::boundary([&] {
        if (!OM_world)
            KV_INTERNAL("Assertion failed: OM_world != NULL");
        const int counted = OM_lookup_attribute("check_reference_count");
        // The counts are kept in the refs themselves and would add up from one world check to the
        // next. They must be 0 before the walk starts.
        for_all_group_refs([&](void *, void *ref) { OM_set_int(ref, counted, 0); });
        reset_counters();
        CheckWalk w;
        // A walk that raised has seen only part of the world, so its counts prove nothing and the
        // comparisons below are skipped.
        if (walk_and_check(OM_world, w, true))
            KV_RAISE(580098, "OM check world failed - see log file for details");
        OM_check_status_t status = w.status;
        // Both comparisons run even when the walk has already graded the world as failed, so that
        // their findings reach the log as well.
        if (OM_check_status_t s = compare_subobject_counters())
            status = OM_escalate_status(status, s);
        if (OM_check_status_t s = compare_group_refs())
            status = OM_escalate_status(status, s);
        switch (status) {
        case OM_check_ok:
            return;
        case OM_check_user_warnings:
            KV_RAISE(580131, "OM check world raised user warnings - see log file for details");
        case OM_check_development_warnings:
            KV_RAISE(580133, "OM check world raised development warnings - see log file for details");
        case OM_check_failed:
            KV_RAISE(580098, "OM check world failed - see log file for details");
        default:
            KV_INTERNAL("Unknown value %d for OM_check_status_t returned from OM_check_world\n", status);
        }
    });
}

KV_API void OM_check_file_structure(void *object)
{
    kv::boundary([&] {
        if (!OM_valid_pointer(object))
            KV_RAISE(580015, "Invalid pointer &%p passed to OM_check_file_structure", object);
        reset_counters();
        CheckWalk w;
        w.file = true;
        w.root = OM_ask_root_object(object);
        void *root = w.root;
        // No references are counted between groups here, as one file shows only part of them, and
        // so there is no comparison with the stored counts afterwards. The subobject totals are
        // still compared.
        if (walk_and_check(object, w, false))
            KV_RAISE(580097, "Checking objects under root object &%p failed", root);
        OM_check_status_t status = w.status;
        if (OM_check_status_t s = compare_subobject_counters())
            status = OM_escalate_status(status, s);
        switch (status) {
        case OM_check_ok:
            return;
        case OM_check_user_warnings:
            KV_RAISE(580130, "Checking objects under root object &%p raised user warnings", root);
        case OM_check_development_warnings:
            KV_RAISE(580132, "Checking objects under root object &%p raised development warnings", root);
        case OM_check_failed:
            KV_RAISE(580097, "Checking objects under root object &%p failed", root);
        default:
            KV_INTERNAL("Unknown value %d for OM_check_status_t returned from OM_check_file_structure\n", status);
        }
    });
}

KV_API void OM_find_referencers(const void *target, int *count, void ***objects)
{
    kv::boundary([&] {
        Found found;
        // Capacity and allocation start together at one entry, so the caller gets an allocated
        // array even when the count is 0.
        found.capacity = 1;
        found.array = static_cast<void **>(SM_alloc(int(sizeof(void *))));
        const int failed = kv::catch_errors([&] {
            for_all_live_objects([&](void *object) {
                // An object is added once however many of its slots refer to the target, since
                // object_refers stops at the first match. The target itself is listed if it refers
                // to itself.
                if (object_refers(target, object))
                    found.add(object);
            });
        });
        // On failure the array is freed here and the error goes on to the caller, with count and
        // objects not written. On success the array passes to the caller, who has to free it.
        if (failed) {
            SM_free(found.array);
            ERROR_reraise();
        }
        *count = found.count;
        *objects = found.array;
    });
}

KV_API void OM_find_qn_referencers(int32_t value, int *count, void ***objects)
{
    kv::boundary([&] {
        Found found;
        found.capacity = 1;
        found.array = static_cast<void **>(SM_alloc(int(sizeof(void *))));
        const int failed = kv::catch_errors([&] {
            for_all_live_objects([&](void *object) {
                int32_t *values = nullptr;
                const int n = OM_ask_all_qn_tag_references(object, &values, 1);
                // There is no stop at the first match, so an object is added once per matching
                // entry: if values holds 7 twice and 7 is sought, the object appears twice in the
                // result.
                for (int i = 0; i < n; ++i)
                    if (values[i] == value)
                        found.add(object);
                // The array of values is made anew for each object and belongs to this loop, so it
                // is freed before the next object is looked at.
                if (values)
                    SM_free(values);
            });
        });
        // The partial result is dropped before the error is raised again, so a failed search hands
        // nothing to the caller.
        if (failed) {
            SM_free(found.array);
            ERROR_reraise();
        }
        *count = found.count;
        *objects = found.array;
    });
}

} // extern "C"
