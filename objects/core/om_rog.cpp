/*
 * Counted references between root object groups: the entry points that the back-pointer
 * manager calls for every reference it records or drops.
 *
 * How it works
 *  - Only references between two methodic objects are counted. Each object's group is what its
 *    class's public method 18 answers (a methodic object without a method table, or whose table
 *    has no such method, is in no group).
 *  - A reference inside one group, or from or to an object in no group, is not counted.
 *  - The counting itself (the refs of the referencing group and the referenced group's set of
 *    referencing groups) is done by the root object group module.
 */
#include "objects/core/om_rog_internal.h"

#include "objects/core/om_class_internal.h"

#include <torvo/mach.h>
#include <torvo/om_method.h>

namespace {

constexpr int kGroupSlot = 18; /* public method: the object's root object group */

/* A methodic object: of a class derived from OM_methodic_object (such classes are marked when
   laid out, which makes this test one load). */
bool is_methodic(const void *object)
{
    if (!object || OM_methodic_object_c <= 0)
        return false;
    const OM_class_t *cls = OM__class_record(static_cast<const OM_object_t *>(object)->isa);
    return cls && (cls->state & OM_class_state_methodic);
}

void check_pointer(const void *object)
{
    if (!OM_valid_pointer(object))
        KV_RAISE(580014, "&%p is not a valid OM object", object);
}

/* The group of a methodic object through its public method 18, or null. */
void *group_of(const void *object)
{
    struct Methodic {
        int16_t isa;
        uint16_t om_flags;
        OM_descriptor_word_t *om_method_descriptor;
    };
    OM_descriptor_word_t *table = static_cast<const Methodic *>(object)->om_method_descriptor;
    if (!table || !table[kGroupSlot])
        return nullptr;
    auto method = reinterpret_cast<void *(*)(void *)>(table[kGroupSlot]);
    return method(const_cast<void *>(object));
}

/* The two groups of a counted reference, or false when it is not counted. */
bool groups(const void *a, const void *b, void *&ga, void *&gb)
{
    if (!is_methodic(a) || !is_methodic(b))
        return false;
    if (MACH__checking_level > 0) {
        check_pointer(a);
        check_pointer(b);
    }
    ga = group_of(a);
    gb = group_of(b);
    return ga && gb && ga != gb;
}

} // namespace

bool OM__may_count_rog_ref(const void *referencing)
{
    return is_methodic(referencing) && group_of(referencing) != nullptr;
}

extern "C" {

KV_API void OM_add_rog_ref(const void *referencing, const void *referenced, int)
{
    kv::boundary([&] {
        void *ga = nullptr, *gb = nullptr;
        if (groups(referencing, referenced, ga, gb))
            OM__count_rog_ref(ga, gb, false);
    });
}

KV_API void OM_add_rog_check_ref(const void *referencing, const void *referenced, int)
{
    kv::boundary([&] {
        void *ga = nullptr, *gb = nullptr;
        if (groups(referencing, referenced, ga, gb))
            OM__count_rog_ref(ga, gb, true);
    });
}

KV_API void OM_remove_rog_ref(const void *referencing, const void *referenced)
{
    kv::boundary([&] {
        void *ga = nullptr, *gb = nullptr;
        if (referencing && referenced && groups(referencing, referenced, ga, gb))
            OM__uncount_rog_ref(referencing, ga, referenced, gb);
    });
}

} // extern "C"
