// The schema of the object file oracle's reader golden files (tests/objects/om_file_oracle.py,
// reader scenes): schema "gold" version 4, so that the process reading them (the reader's golden
// test and the reader's fuzz target) has every class the files name.
//   gold_node (tagged): flag logical, code char[4], raw byte[3], small short[3], numbers int[6],
//     ratio float[2], values double[10], when date, first pointer, others pointer[4] (to objects
//     of other files), buddy tag[2], part subobject[2] (gold_part), name string, title UTF-8
//     string, list int array, parts subobject array (gold_part), names string array, empty double
//     array, fn function[2].
//   gold_part (subobject): x double, n int, link pointer.
//   gold_plain (storable, untagged): serial int, owner pointer, label string.
// Functions "gold_identity" and "gold_other" are declared for function values.
#ifndef TESTS_TOOLS_OM_GOLDEN_MODEL_H
#define TESTS_TOOLS_OM_GOLDEN_MODEL_H

#include <torvo/om.h>
#include <torvo/om_class.h>
#include <torvo/om_function.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>

namespace omgolden {

inline int gold_identity() { return 1; }
inline int gold_other() { return 2; }

struct Model {
    int node = 0, part = 0, plain = 0;
};

/* Creates the schema in the running object manager. */
inline Model make_model()
{
    Model m;
    auto *schema = OM_create_schema("gold", 4);
    m.node = OM_create_class(schema, OM_tagged_object_c, "gold_node");
    m.part = OM_create_class(schema, OM_subobject_c, "gold_part");
    m.plain = OM_create_class(schema, OM_storable_object_c, "gold_plain");
    const int variable[] = {-1};
    const int two[] = {2}, three[] = {3}, four[] = {4}, six[] = {6}, ten[] = {10};
    const int n = m.node, p = m.part, q = m.plain;
    OM_create_attribute(n, "flag", OM_type_logical, 0, nullptr, 0, -1);
    OM_create_attribute(n, "code", OM_type_char, 1, four, 0, -1);
    OM_create_attribute(n, "raw", OM_type_byte, 1, three, 0, -1);
    OM_create_attribute(n, "small", OM_type_short, 1, three, 0, -1);
    OM_create_attribute(n, "numbers", OM_type_int, 1, six, 0, -1);
    OM_create_attribute(n, "ratio", OM_type_float, 1, two, 0, -1);
    OM_create_attribute(n, "values", OM_type_double, 1, ten, 0, -1);
    OM_create_attribute(n, "when", OM_type_date, 0, nullptr, 0, -1);
    OM_create_attribute(n, "first", OM_type_pointer, 0, nullptr, 0, -1);
    OM_create_attribute(n, "others", OM_type_pointer, 1, four, OM_prop_inter_file, -1);
    OM_create_attribute(n, "buddy", OM_type_tag, 1, two, 0, -1);
    OM_create_attribute(n, "part", OM_type_pointer, 1, two, OM_prop_subobject, p);
    OM_create_attribute(n, "name", OM_type_string, 0, nullptr, 0, -1);
    OM_create_attribute(n, "title", OM_type_utf8_string, 0, nullptr, OM_prop_utf8, -1);
    OM_create_attribute(n, "list", OM_type_int, 1, variable, 0, -1);
    OM_create_attribute(n, "parts", OM_type_pointer, 1, variable, OM_prop_subobject, p);
    OM_create_attribute(n, "names", OM_type_string, 1, variable, 0, -1);
    OM_create_attribute(n, "empty", OM_type_double, 1, variable, 0, -1);
    OM_create_attribute(n, "fn", OM_type_function, 1, two, 0, -1);
    OM_create_attribute(p, "x", OM_type_double, 0, nullptr, 0, -1);
    OM_create_attribute(p, "n", OM_type_int, 0, nullptr, 0, -1);
    OM_create_attribute(p, "link", OM_type_pointer, 0, nullptr, 0, -1);
    OM_create_attribute(q, "serial", OM_type_int, 0, nullptr, 0, -1);
    OM_create_attribute(q, "owner", OM_type_pointer, 0, nullptr, 0, -1);
    OM_create_attribute(q, "label", OM_type_string, 0, nullptr, 0, -1);
    OM_declare_function("gold_identity", reinterpret_cast<OM_fn_t>(gold_identity));
    OM_declare_function("gold_other", reinterpret_cast<OM_fn_t>(gold_other));
    return m;
}

} // namespace omgolden

#endif
