// The saved scene shared by the object file writer's and reader's tests: raw slot access to an
// object's attributes (logged before writing, as a writer does) and the fill of the head node's
// fixed values, one in every kind of attribute, so that both tests save the same values.
#ifndef TESTS_OBJECTS_OM_SCENE_H
#define TESTS_OBJECTS_OM_SCENE_H

#include <cstdint>
#include <cstring>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>

#include "objects/core/om_internal.h"

namespace omscene {

/* Writes element k of an attribute straight into its slot, logging the object first. */
template <class T>
void put(void *o, int cls, int att, T v, int k = 0)
{
    OM__log(o);
    std::memcpy(static_cast<char *>(o) + OM_ask_attribute_offset(cls, att) + k * int(sizeof(T)), &v, sizeof v);
}

/* Reads element k of an attribute straight from its slot. */
template <class T>
T get(const void *o, int cls, int att, int k = 0)
{
    T v;
    std::memcpy(&v, static_cast<const char *>(o) + OM_ask_attribute_offset(cls, att) + k * int(sizeof(T)), sizeof v);
    return v;
}

/* A new tagged object of a class in a root object. */
inline void *make_tagged(int class_id, OM_root_object_s *root)
{
    void *o = OM_create_object(class_id);
    OM_init_tagged_object(o, root);
    return o;
}

/* The node class's attributes that hold the head node's fixed values. */
struct NodeValueIds {
    int node, value, weight, small, flag, code, raw, ratio, when, name, list;
};

/* Gives the head node its fixed values: value -77, weight 0.1, small {8191, -8193, -1}, flag 1,
   code "wxyz", raw {0, 255}, ratio 1.5, when 2024-<month>-15 04:05:06, name <text>, list
   {1, -2, 300000}. */
inline void fill_head_values(void *n0, const NodeValueIds &ids, uint8_t month, const char *text)
{
    const int node = ids.node;
    put<int32_t>(n0, node, ids.value, -77);
    put<double>(n0, node, ids.weight, 0.1);
    put<int16_t>(n0, node, ids.small, 8191);
    put<int16_t>(n0, node, ids.small, -8193, 1);
    put<int16_t>(n0, node, ids.small, -1, 2);
    put<uint8_t>(n0, node, ids.flag, 1);
    for (int k = 0; k < 4; ++k)
        put<char>(n0, node, ids.code, "wxyz"[k], k);
    put<uint8_t>(n0, node, ids.raw, 0, 0);
    put<uint8_t>(n0, node, ids.raw, 255, 1);
    put<float>(n0, node, ids.ratio, 1.5f);
    const uint8_t date[7] = {0xE8, 0x07, month, 15, 4, 5, 6};
    OM__log(n0);
    std::memcpy(static_cast<char *>(n0) + OM_ask_attribute_offset(node, ids.when), date, 7);
    OM_set_string(n0, ids.name, text);
    const int numbers[] = {1, -2, 300000};
    OM_set_array_length(n0, ids.list, 3, 0, nullptr);
    OM_set_ints(n0, ids.list, 0, 3, numbers);
}

} // namespace omscene

#endif
