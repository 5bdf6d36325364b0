// The schema of the object file reader's tests and fuzz target: schema "rtest" version 2, so
// that files saved by the tests (the fuzz target's seeds among them) name classes the reading
// process has.
//   node (tagged): value int, weight double, next pointer, ghost pointer, mark tag, small
//     short[3], flag logical, code char[4], raw byte[2], ratio float, when date, name string,
//     list int array, sub subobject (part), fn function, texts string array, scratch int
//     (transient), pal pointer (two-way, to nodes), other pointer (to objects of other files).
//   part (subobject): x double, n int, link pointer.
// The function "marker_function" is declared for function values.
#ifndef TESTS_TOOLS_OM_READ_MODEL_H
#define TESTS_TOOLS_OM_READ_MODEL_H

#include <torvo/om.h>
#include <torvo/om_class.h>
#include <torvo/om_function.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>

namespace omread {

inline int marker_function() { return 7; }

struct Model {
    int node = 0, part = 0;
    int value = 0, weight = 0, next = 0, ghost = 0, mark = 0, small = 0, flag = 0, code = 0, raw = 0, ratio = 0,
        when = 0, name = 0, list = 0, sub = 0, fn = 0, texts = 0, scratch = 0, pal = 0, other = 0;
    int px = 0, pn = 0, plink = 0;
};

/* Creates the schema in the running object manager. */
inline Model make_model()
{
    Model m;
    auto *schema = OM_create_schema("rtest", 2);
    m.node = OM_create_class(schema, OM_tagged_object_c, "node");
    m.part = OM_create_class(schema, OM_subobject_c, "part");
    const int variable[] = {-1};
    const int three[] = {3}, four[] = {4}, two[] = {2};
    const int node = m.node, part = m.part;
    m.value = OM_create_attribute(node, "value", OM_type_int, 0, nullptr, 0, -1);
    m.weight = OM_create_attribute(node, "weight", OM_type_double, 0, nullptr, 0, -1);
    m.next = OM_create_attribute(node, "next", OM_type_pointer, 0, nullptr, 0, -1);
    m.ghost = OM_create_attribute(node, "ghost", OM_type_pointer, 0, nullptr, 0, -1);
    m.mark = OM_create_attribute(node, "mark", OM_type_tag, 0, nullptr, 0, -1);
    m.small = OM_create_attribute(node, "small", OM_type_short, 1, three, 0, -1);
    m.flag = OM_create_attribute(node, "flag", OM_type_logical, 0, nullptr, 0, -1);
    m.code = OM_create_attribute(node, "code", OM_type_char, 1, four, 0, -1);
    m.raw = OM_create_attribute(node, "raw", OM_type_byte, 1, two, 0, -1);
    m.ratio = OM_create_attribute(node, "ratio", OM_type_float, 0, nullptr, 0, -1);
    m.when = OM_create_attribute(node, "when", OM_type_date, 0, nullptr, 0, -1);
    m.name = OM_create_attribute(node, "name", OM_type_string, 0, nullptr, 0, -1);
    m.list = OM_create_attribute(node, "list", OM_type_int, 1, variable, 0, -1);
    m.sub = OM_create_attribute(node, "sub", OM_type_pointer, 0, nullptr, OM_prop_subobject, part);
    m.fn = OM_create_attribute(node, "fn", OM_type_function, 0, nullptr, 0, -1);
    m.texts = OM_create_attribute(node, "texts", OM_type_string, 1, variable, 0, -1);
    m.scratch = OM_create_attribute(node, "scratch", OM_type_int, 0, nullptr, OM_prop_transient, -1);
    m.pal = OM_create_attribute(node, "pal", OM_type_pointer, 0, nullptr, OM_prop_two_way, node);
    m.other = OM_create_attribute(node, "other", OM_type_pointer, 0, nullptr, OM_prop_inter_file, -1);
    m.px = OM_create_attribute(part, "x", OM_type_double, 0, nullptr, 0, -1);
    m.pn = OM_create_attribute(part, "n", OM_type_int, 0, nullptr, 0, -1);
    m.plink = OM_create_attribute(part, "link", OM_type_pointer, 0, nullptr, 0, -1);
    OM_declare_function("marker_function", reinterpret_cast<OM_fn_t>(marker_function));
    return m;
}

} // namespace omread

#endif
