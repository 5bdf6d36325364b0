// The schema of the older-format golden files (tests/objects/om_file_oracle_old.py), shared by the
// old-format reader tests and the reader's fuzz target, whose seeds include those files: schema
// "OLDFMT" version 1 with
//   onode (tagged): value int, next pointer, label string, list int array, mark tag, kind and
//     attr pointers (inter-file: a class and an attribute record), other pointer (inter-file),
//     ratio double, qn qn_tag;
//   oplain (storable, untagged): code short, owner pointer;
// and filing functions for qn_tag values: an int32 q and an int16 n in the file, 100 q + n in
// the object.
#ifndef TESTS_TOOLS_OM_READ_OLD_MODEL_H
#define TESTS_TOOLS_OM_READ_OLD_MODEL_H

#include <cstdint>
#include <cstring>

#include <torvo/om.h>
#include <torvo/om_class.h>
#include <torvo/om_file.h>
#include <torvo/om_meta.h>

namespace omoldmodel {

inline int qn_from_file(void *, int, void *value, OM_filing_read_fn_t read, void *context)
{
    int32_t q = 0;
    int16_t n = 0;
    read(context, OM_type_int, &q);
    read(context, OM_type_short, &n);
    const auto v = int32_t(uint32_t(q) * 100u + uint32_t(int32_t(n))); /* wraps for any input */
    std::memcpy(value, &v, sizeof v);
    return 0;
}
inline int qn_to_file(void *, OM_filing_write_fn_t, void *) { return 0; }

struct Model {
    int node = 0, plain = 0;
    int value = 0, next = 0, label = 0, list = 0, mark = 0, kind = 0, attr = 0, other = 0, ratio = 0, qn = 0;
    int code = 0, owner = 0;
};

/* Creates the schema in the running object manager. */
inline Model make_model()
{
    Model m;
    auto *schema = OM_create_schema("OLDFMT", 1);
    m.node = OM_create_class(schema, OM_tagged_object_c, "onode");
    m.plain = OM_create_class(schema, OM_storable_object_c, "oplain");
    const int variable[] = {-1};
    const int node = m.node;
    m.value = OM_create_attribute(node, "value", OM_type_int, 0, nullptr, 0, -1);
    m.next = OM_create_attribute(node, "next", OM_type_pointer, 0, nullptr, 0, -1);
    m.label = OM_create_attribute(node, "label", OM_type_string, 0, nullptr, 0, -1);
    m.list = OM_create_attribute(node, "list", OM_type_int, 1, variable, 0, -1);
    m.mark = OM_create_attribute(node, "mark", OM_type_tag, 0, nullptr, 0, -1);
    m.kind = OM_create_attribute(node, "kind", OM_type_pointer, 0, nullptr, OM_prop_inter_file, -1);
    m.attr = OM_create_attribute(node, "attr", OM_type_pointer, 0, nullptr, OM_prop_inter_file, -1);
    m.other = OM_create_attribute(node, "other", OM_type_pointer, 0, nullptr, OM_prop_inter_file, -1);
    m.ratio = OM_create_attribute(node, "ratio", OM_type_double, 0, nullptr, 0, -1);
    m.qn = OM_create_attribute(node, "qn", OM_type_qn_tag, 0, nullptr, 0, -1);
    m.code = OM_create_attribute(m.plain, "code", OM_type_short, 0, nullptr, 0, -1);
    m.owner = OM_create_attribute(m.plain, "owner", OM_type_pointer, 0, nullptr, 0, -1);
    OM_set_filing_fns_of_type(OM_type_qn_tag, qn_to_file, qn_from_file);
    return m;
}

} // namespace omoldmodel

#endif
