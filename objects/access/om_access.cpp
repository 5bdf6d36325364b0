/*
 * Typed attribute access, the shared frame: the world's data, attribute records by (class,
 * attribute id), and the subscript walk that every typed family uses.
 *
 * The look-up and the holder rule are described in om_access_internal.h. The families
 * (om_number.cpp and the others) check, walk and store through these pieces; every failure
 * raises an error and leaves the attribute as it was.
 */
#include "objects/access/om_access_internal.h"

// Turns an object, an attribute record and a list of subscripts into the address of a value
// together with its holder, and finds attribute records from class and attribute ids. A class id
// is checked before it indexes OM_class_index. The checks rely on KV_RAISE not returning, since
// the statements after it would use the rejected value.
TAG_dm_index_t OM_tag_data_manager_id = 0;

namespace om_access {

void not_in_class(const OM_class_t *cls, int attribute_id)
{
    KV_RAISE(580001, "Attribute \"%s\" not in class \"%s\"\n", OM__attribute_name(attribute_id),
             cls && cls->name ? cls->name->chars() : "");
}

// The printed upper bound is length - 1, so an empty array reads as "0..-1".
void subscript_out_of_range(const OM_attribute_t *att, int subscript, int length, int dimension)
{
    KV_RAISE(580009, "%d out of range 0..%d for dimension %d of attribute \"%s\"", subscript, length - 1, dimension,
             name_of(att));
}

void bad_range(const char *operation, int start, int number, int length)
{
    KV_RAISE(580009, "Bad arguments to %s start = %d number = %d length of attribute = %d", operation, start, number,
             length);
}

void bad_subscript_count(const OM_attribute_t *att, int n_subscripts)
{
    KV_RAISE(580056, "Bad number of subscripts %d for attribute \"%s\"", n_subscripts, name_of(att));
}

// Tests the upper limit alone; a zero or negative count passes, and walk treats it as no
// subscripts.
void check_subscript_count(int n_subscripts)
{
    if (n_subscripts > OM_MAX_SUBSCRIPTS)
        KV_RAISE(580056, "nsubscripts %d is too big", n_subscripts);
}

// Fewer subscripts than dimensions give the start of a sub-array. With fixed dimensions {3, 4},
// strides {32, 8} and subscripts {2, 1}, the result is 2*32 + 1*8 = 72 bytes past the attribute's
// offset.
Place walk(void *object, const OM_attribute_t *att, int count, const int *subscripts)
{
    Place p{static_cast<char *>(object) + att->offset, object};
    if (count <= 0)
        return p;
    const int *dims = dims_of(att);
    const int *strides = strides_of(att);
    for (int d = 0; d < count; ++d) {
        int length = dims[d];
        // A negative dimension marks an array whose length is known only at run time: the walk
        // continues from its values, and the holder changes when enter_array reports a vla.
        if (length < 0) {
            Entered e = enter_array(p.address, att, strides[d]);
            p.address = e.values;
            length = e.length;
            if (e.vla)
                p.holder = e.vla;
        }
        const int s = subscripts[d];
        if (s < 0 || s >= length)
            subscript_out_of_range(att, s, length, d);
        // Widened before multiplying, as a stride of 65536 times subscript 40000 exceeds a 32-bit
        // int.
        p.address += int64_t(strides[d]) * s;
    }
    return p;
}

} // namespace om_access

namespace {

OM_class_t *current_class(int class_id)
{
    // Negative ids are refused even if OM_valid_class_id accepts them, because the id becomes an
    // array index.
    if (!OM_valid_class_id(class_id) || class_id < 0)
        KV_RAISE(580039, "Deleted or invalid class_id %d", class_id);
    return OM_class_index[class_id];
}

OM_attribute_t *attribute_p(int class_id, int attribute_id)
{
    OM_class_t *cls = current_class(class_id);
    if (!OM_valid_attribute_id(attribute_id))
        KV_RAISE(580058, "Deleted or invalid attribute_id %d", attribute_id);
    return om_access::attribute_in_class(cls, attribute_id);
}

} // namespace

extern "C" {

KV_API OM_world_t *OM_ask_world(void) { return OM_world; }

KV_API int OM_ask_number_of_classes(void) { return OM_number_of_classes; }

KV_API int OM_ask_tag_data_manager_id(void) { return OM_tag_data_manager_id; }

KV_API OM_attribute_t *OM_ask_attribute_p(int class_id, int attribute_id)
{
    // Negative class ids go to the conv service when one is installed; OM_ask_attribute_offset
    // refuses them outright.
    if (class_id < 0) {
        if (!OM__services.conv_ask_attribute_p)
            KV_RAISE(580039, "Deleted or invalid class_id %d", class_id);
        return OM__services.conv_ask_attribute_p(class_id, attribute_id);
    }
    return attribute_p(class_id, attribute_id);
}

KV_API int OM_ask_attribute_offset(int class_id, int attribute_id)
{
    if (class_id < 0)
        KV_RAISE(580039, "Bad class id %d", class_id);
    return attribute_p(class_id, attribute_id)->offset;
}

KV_API OM_attribute_t *OM_ask_attribute_p_ne(int class_id, int attribute_id)
{
    // A bad class still raises here, the checking level changing only the text; the attribute id
    // goes to lookup without the validity test attribute_p makes.
    if (class_id < 0 || !OM_valid_class_id(class_id)) {
        if (MACH__checking_level > 0)
            KV_RAISE(580039, "Bad class id %d", class_id);
        KV_RAISE(580039, "Deleted or invalid class_id %d", class_id);
    }
    return om_access::lookup(OM_class_index[class_id], attribute_id);
}

} // extern "C"
