// Object files end to end: a schema with an attribute of every type (a fixed and a variable array
// of each, subobjects, two-way pointers, shared and private strings, UTF-8 texts, functions,
// dates, qn_tags, and doubles and floats at their edges: -0.0, denormals, infinities, NaNs with
// payloads) filled in two files A and B that refer inside each and across both, with a set, a
// map and an auto set. Each file is saved, unloaded and read back, and a canonical dump of both
// files (every value as its bit pattern, every reference as file name and sub file id, sets and
// maps as their sorted members) made before saving must equal the one made after reading.
// Also: A and B unloaded one after the other, in both orders, or together; loading A alone
// leaves stubs for B that reading B replaces; the reference states after B was saved again; a file saved by another process; what a second save changes; and the
// external files a read names but does not use.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <torvo/bpm.h>
#include <torvo/callback.h>
#include <torvo/error.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_autoset.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_file.h>
#include <torvo/om_function.h>
#include <torvo/om_map.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_rog.h>
#include <torvo/om_set.h>
#include <torvo/om_stub.h>
#include <torvo/om_tag.h>
#include <torvo/om_typed.h>
#include <torvo/om_unload.h>
#include <torvo/om_verify.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_internal.h"
#include "objects/core/om_stub_internal.h"
#include "objects/persistence/om_audit_internal.h"
#include "om_fixture.h"
#include "tools/kv_test_support.h"

extern char **environ;

namespace {

using kvtest::raised;

/* qn_tags have no file form of their own: a client gives them one, here their 32 bits. */
int qn_to_file(void *value, OM_filing_write_fn_t write, void *context) { return write(context, OM_type_int, value); }
int qn_from_file(void *, int, void *value, OM_filing_read_fn_t read, void *context)
{
    return read(context, OM_type_int, value);
}

int rt_first() { return 1; }
int rt_second() { return 2; }

/* The element types that get a fixed array of three and a variable array each. */
struct TypeRow {
    const char *name;
    int type;
    int properties;
};
constexpr TypeRow kTypes[] = {
    {"logical", OM_type_logical, 0},
    {"char", OM_type_char, 0},
    {"short", OM_type_short, 0},
    {"int", OM_type_int, 0},
    {"float", OM_type_float, 0},
    {"double", OM_type_double, 0},
    {"byte", OM_type_byte, 0},
    {"date", OM_type_date, 0},
    /* References are two-way: unloading a file finds the slots of other files that refer into
       it by their back-pointers, and gives those slots stubs. */
    {"tag", OM_type_tag, OM_prop_two_way | OM_prop_inter_file},
    {"pointer", OM_type_pointer, OM_prop_two_way | OM_prop_inter_file},
    {"string", OM_type_string, 0},
    {"shared", OM_type_string, OM_prop_shared},
    {"text", OM_type_utf8_string, OM_prop_utf8},
    {"function", OM_type_function, 0},
    {"qn_tag", OM_type_qn_tag, 0},
};
constexpr int kTypeCount = int(sizeof kTypes / sizeof kTypes[0]);

/* Schema "rtrip": item (tagged) with the arrays of kTypes ("f_<type>" fixed [3], "v_<type>"
   variable) and: sub (a piece), subs (variable array of pieces), pal (two-way, to items), far
   (to items of any file), members (a set), index (a map), watch (an auto set), scratch
   (transient). piece (subobject): x double, link pointer, label string. vitem (versioned): next,
   a pointer to another vitem. */
struct Schema {
    int item = 0, piece = 0;
    int vitem = 0, vnext = 0; /* a versioned object, to tell the versions of references apart */
    int fixed[kTypeCount] = {}, variable[kTypeCount] = {};
    int sub = 0, subs = 0, pal = 0, far = 0, members = 0, index = 0, watch = 0, scratch = 0;
    int px = 0, plink = 0, plabel = 0;

    void make()
    {
        auto *schema = OM_create_schema("rtrip", 1);
        item = OM_create_class(schema, OM_tagged_object_c, "item");
        piece = OM_create_class(schema, OM_subobject_c, "piece");
        vitem = OM_create_class(schema, OM_versioned_object_c, "vitem");
        vnext = OM_create_attribute(vitem, "next", OM_type_pointer, 0, nullptr, 0, vitem);
        const int three[] = {3}, open[] = {-1};
        for (int k = 0; k < kTypeCount; ++k) {
            const std::string f = std::string("f_") + kTypes[k].name, v = std::string("v_") + kTypes[k].name;
            fixed[k] = OM_create_attribute(item, f.c_str(), kTypes[k].type, 1, three, kTypes[k].properties, -1);
            variable[k] = OM_create_attribute(item, v.c_str(), kTypes[k].type, 1, open, kTypes[k].properties, -1);
        }
        sub = OM_create_attribute(item, "sub", OM_type_pointer, 0, nullptr, OM_prop_subobject, piece);
        subs = OM_create_attribute(item, "subs", OM_type_pointer, 1, open, OM_prop_subobject, piece);
        pal = OM_create_attribute(item, "pal", OM_type_pointer, 0, nullptr, OM_prop_two_way | OM_prop_inter_file, item);
        far = OM_create_attribute(item, "far", OM_type_pointer, 0, nullptr, OM_prop_two_way | OM_prop_inter_file, -1);
        members = OM_create_attribute(item, "members", OM_type_pointer, 0, nullptr, 0, -1);
        index = OM_create_attribute(item, "index", OM_type_pointer, 0, nullptr, 0, -1);
        watch = OM_create_attribute(item, "watch", OM_type_pointer, 0, nullptr, 0, -1);
        scratch = OM_create_attribute(item, "scratch", OM_type_int, 0, nullptr, OM_prop_transient, -1);
        px = OM_create_attribute(piece, "x", OM_type_double, 0, nullptr, 0, -1);
        plink = OM_create_attribute(piece, "link", OM_type_pointer, 0, nullptr, OM_prop_two_way | OM_prop_inter_file, -1);
        plabel = OM_create_attribute(piece, "label", OM_type_string, 0, nullptr, 0, -1);
        OM_declare_function("rt_first", reinterpret_cast<OM_fn_t>(rt_first));
        OM_declare_function("rt_second", reinterpret_cast<OM_fn_t>(rt_second));
        OM_set_filing_fns_of_type(OM_type_qn_tag, qn_to_file, qn_from_file);
    }
};

/* ---- element access by the class records ------------------------------------------------------ */

struct Elements {
    char *address = nullptr;
    int count = 0;
    int size = 0;
};

const OM_attribute_t *attribute_record(int class_id, int attribute_id)
{
    return static_cast<const OM_attribute_t *>(OM_ask_attribute_p(class_id, attribute_id));
}

/* The elements of an attribute of an object: in the object for a fixed array, in its array
   object for a variable one (none when it has none). */
Elements elements_of(void *o, const OM_attribute_t *a)
{
    Elements e;
    char *slot = static_cast<char *>(o) + a->offset;
    const bool variable = a->dims && a->dims->number_of_elements > 0 && a->dims->values()[0] == -1;
    if (!variable) {
        e.address = slot;
        e.count = a->length;
        e.size = a->size;
        return e;
    }
    void *array;
    std::memcpy(&array, slot, sizeof array);
    if (!array)
        return e;
    const OM_class_t *c = OM_class_index[static_cast<OM_object_t *>(array)->isa];
    e.address = static_cast<char *>(array) + c->variable_attribute->offset;
    e.count = static_cast<OM_int_vla_t *>(array)->number_of_elements;
    e.size = c->variable_attribute->size;
    return e;
}

/* ---- the canonical dump -------------------------------------------------------------------------- */

std::string hex(const void *p, int n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<const unsigned char *>(p)[i];
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

struct Dumper {
    const Schema &s;
    std::string out;

    std::string file_of(TAG_t t) { return TAG_ask_filename_of_file_id(TAG_ask_file_id_of_tag(t)); }

    /* Members or entries in sorted order, so that the dump does not depend on hash order. */
    static std::string listed(const char *kind, std::vector<std::string> m)
    {
        std::sort(m.begin(), m.end());
        std::string r = std::string(kind) + "{";
        for (const auto &x : m)
            r += x + ",";
        return r + "}";
    }

    std::string tag_ref(TAG_t t)
    {
        if (t == 0)
            return "0";
        if (t == OM_ask_tombstone_tag())
            return "tomb";
        return file_of(t) + ":" + std::to_string(TAG_ask_sub_file_id_of_tag(t));
    }

    std::string ref(void *p)
    {
        if (!p)
            return "null";
        if (p == OM_world->tombstone)
            return "tomb";
        auto *h = static_cast<OM_object_t *>(p);
        /* A set is told by its members, also when it is tagged. */
        if (OM_is_stub(p) || ((h->om_flags & OM_tag_flag) && h->isa != OM_2hash_set_c))
            return tag_ref(OM_ask_object_tag(p));
        if (OM_is_subclass(h->isa, OM_set_c)) {
            std::vector<std::string> m;
            std::pair<Dumper *, std::vector<std::string> *> d(this, &m);
            OM_for_all_in_set(
                p,
                [](void *member, void *data) -> kv_logical {
                    auto *d = static_cast<std::pair<Dumper *, std::vector<std::string> *> *>(data);
                    d->second->push_back(d->first->ref(member));
                    return false;
                },
                &d);
            return listed("set", m);
        }
        if (h->isa == OM_object_map_c) {
            std::vector<std::string> m;
            std::pair<Dumper *, std::vector<std::string> *> d(this, &m);
            OM_for_all_in_map(
                p,
                [](void *key, void *value, void *data) -> kv_logical {
                    auto *d = static_cast<std::pair<Dumper *, std::vector<std::string> *> *>(data);
                    d->second->push_back(d->first->ref(key) + "=>" + d->first->ref(value));
                    return false;
                },
                &d);
            return listed("map", m);
        }
        /* A subobject: its values in place. */
        return "{" + values(p) + "}";
    }

    /* A string or UTF-8 string object: its characters as its class lays them out. */
    std::string text_of(void *string_object)
    {
        if (!string_object)
            return "null";
        const OM_class_t *c = OM_class_index[static_cast<OM_object_t *>(string_object)->isa];
        const int n = static_cast<OM_int_vla_t *>(string_object)->number_of_elements;
        return "\"" + hex(static_cast<char *>(string_object) + c->variable_attribute->offset, n) + "\"";
    }

    std::string element(const OM_attribute_t *a, const char *at, int size)
    {
        void *p;
        switch (a->type) {
        case OM_type_pointer:
            std::memcpy(&p, at, sizeof p);
            return ref(p);
        case OM_type_tag: {
            TAG_t t;
            std::memcpy(&t, at, sizeof t);
            return tag_ref(t);
        }
        case OM_type_string:
        case OM_type_utf8_string:
            std::memcpy(&p, at, sizeof p);
            return text_of(p);
        case OM_type_function: {
            OM_function_t f;
            std::memcpy(&f, at, sizeof f);
            return f.name ? std::string("fn ") + f.name : "fn null";
        }
        default:
            return hex(at, size);
        }
    }

    /* Every persistent attribute of the object's class in schema "rtrip", in flat order. */
    std::string values(void *o)
    {
        const int cid = static_cast<OM_object_t *>(o)->isa;
        const OM_class_t *c = OM_class_index[cid];
        std::string r;
        for (int k = 0; k < c->flat_attributes->number_of_elements; ++k) {
            const auto *a = static_cast<const OM_attribute_t *>(c->flat_attributes->values()[k]);
            const int defining = a->defining_class->id;
            if ((defining != s.item && defining != s.piece) || (a->properties & OM_prop_transient))
                continue;
            r += std::string(a->name->chars()) + "=[";
            const Elements e = elements_of(o, a);
            for (int i = 0; i < e.count; ++i)
                r += element(a, e.address + i * e.size, e.size) + " ";
            r += "] ";
        }
        return r;
    }

    /* The root's file head, and the items and auto sets of its file by sub file id: items with
       their values, auto sets with their sorted members. */
    void file(OM_root_object_s *root)
    {
        void **objects = nullptr;
        const int n = OM_ask_objects_in_file(root, &objects);
        std::map<uint32_t, std::string> lines;
        for (int i = 0; i < n; ++i) {
            void *o = objects[i];
            auto *h = static_cast<OM_object_t *>(o);
            /* Items and auto sets; the object manager's own objects (back-pointer sets among
               them) are not what was saved. */
            if (!(h->om_flags & OM_tag_flag) || (h->isa != s.item && h->isa != OM_auto_set_c))
                continue;
            std::string line = OM_ask_class_name(h->isa) + std::string(" ");
            if (h->isa == s.item) {
                line += values(o);
            } else if (h->isa == OM_auto_set_c) {
                int count = 0;
                TAG_t *tags = nullptr;
                OM_flatten_auto_set(o, &count, &tags);
                std::vector<std::string> m;
                for (int k = 0; k < count; ++k)
                    m.push_back(tag_ref(tags[k]));
                SM_free(tags);
                std::sort(m.begin(), m.end());
                for (const auto &x : m)
                    line += x + ",";
            }
            lines[TAG_ask_sub_file_id_of_tag(OM_ask_object_tag(o))] = line;
        }
        SM_free(objects);
        out += std::string("file ") + TAG_ask_filename_of_file_id(OM_ask_root_object_file_id(root)) + " head " +
               ref(OM_ask_file_head(root)) + "\n";
        for (const auto &[id, line] : lines)
            out += std::to_string(id) + ": " + line + "\n";
    }
};

/* ---- the two files ------------------------------------------------------------------------------- */

double from_bits(uint64_t u)
{
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
float float_bits(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

class RoundTrip : public ::testing::Test {
protected:
    Schema s;
    int dm = 0;
    std::string dir;

    struct Files {
        std::string a_name, b_name;
        OM_root_object_s *a = nullptr, *b = nullptr;
        std::vector<void *> as, bs; /* the items of A and B; as[0] and bs[0] are the heads */
    };

    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        dir = kvtest::tmp_dir();
        s.make();
        dm = OM_ask_tag_data_manager_id();
    }

    std::string path(const std::string &leaf) { return dir + "/" + leaf; }

    void *item(OM_root_object_s *root)
    {
        void *o = OM_create_object(s.item);
        OM_init_tagged_object(o, root);
        return o;
    }

    /* Gives item o the values of seed k in every array attribute, pointing into own and other. */
    void fill(void *o, int k, const std::vector<void *> &own, const std::vector<void *> &other)
    {
        for (int t = 0; t < kTypeCount; ++t)
            for (int variable = 0; variable < 2; ++variable) {
                const int att = variable ? s.variable[t] : s.fixed[t];
                const int n = variable ? 2 + (k + t) % 3 : 3;
                if (variable)
                    OM_set_array_length(o, att, n, 0, nullptr);
                fill_elements(o, att, kTypes[t].type, n, k * 31 + t * 7 + variable, own, other, k % 10 == 0);
            }
    }

    /* edges: the head items take the doubles and floats at their edges (NaNs, infinities,
       denormals, -0.0); the other items finite values (the world check reports every NaN and
       infinite double, and prints its object). */
    void fill_elements(void *o, int att, int type, int n, int seed, const std::vector<void *> &own,
                       const std::vector<void *> &other, bool edges)
    {
        const OM_attribute_t *a = attribute_record(s.item, att);
        switch (type) {
        case OM_type_pointer: {
            std::vector<void *> v;
            for (int i = 0; i < n; ++i) {
                const int pick = (seed + i) % 5;
                v.push_back(pick == 0   ? nullptr
                            : pick == 1 ? OM_world->tombstone
                            : pick == 2 ? other[size_t(seed + i) % other.size()]
                                        : own[size_t(seed + i) % own.size()]);
            }
            OM_set_pointers(o, att, 0, n, v.data());
            return;
        }
        case OM_type_tag: {
            std::vector<TAG_t> v;
            for (int i = 0; i < n; ++i) {
                const int pick = (seed + i) % 4;
                v.push_back(pick == 0   ? 0
                            : pick == 1 ? OM_ask_object_tag(other[size_t(seed + i) % other.size()])
                                        : OM_ask_object_tag(own[size_t(seed + i) % own.size()]));
            }
            OM_set_tags(o, att, 0, n, v.data());
            return;
        }
        case OM_type_string: {
            const char *words[] = {"plain", "", "caf\xc3\xa9 bytes", "shared word", "x"};
            std::vector<const char *> v;
            for (int i = 0; i < n; ++i)
                v.push_back(words[(seed + i) % 5]);
            OM_set_strings(o, att, 0, n, v.data());
            return;
        }
        case OM_type_utf8_string: {
            const char *words[] = {"Gr\xc3\xbc\xc3\x9f" "e", "\xe2\x9c\x93 done", "", "\xf0\x9f\x99\x82", "ascii"};
            std::vector<const char *> v;
            for (int i = 0; i < n; ++i)
                v.push_back(words[(seed + i) % 5]);
            OM_set_texts(o, att, 0, n, v.data());
            return;
        }
        case OM_type_function: {
            std::vector<OM_function_t> v;
            for (int i = 0; i < n; ++i) {
                const int pick = (seed + i) % 3;
                v.push_back(pick == 0 ? OM_function_t{} : OM_lookup_function_t(pick == 1 ? "rt_first" : "rt_second"));
            }
            OM_set_functions(o, att, 0, n, v.data());
            return;
        }
        default:
            break;
        }
        const Elements e = elements_of(o, a);
        ASSERT_EQ(e.count, n);
        OM__log(o);
        for (int i = 0; i < n; ++i) {
            char *at = e.address + i * e.size;
            const int v = seed * 5 + i;
            switch (type) {
            case OM_type_logical: *at = char(v & 1); break;
            case OM_type_char: *at = char('a' + v % 26); break;
            case OM_type_byte: *reinterpret_cast<unsigned char *>(at) = static_cast<unsigned char>(v * 37 + 200); break;
            case OM_type_short: {
                const int16_t x = int16_t(v % 2 ? -v * 1000 - 1 : v * 999);
                std::memcpy(at, &x, 2);
                break;
            }
            case OM_type_int:
            case OM_type_qn_tag: {
                const int32_t x = v % 2 ? int32_t(0x80000000u + uint32_t(v)) : v * 100003;
                std::memcpy(at, &x, 4);
                break;
            }
            case OM_type_float: {
                const float edge[] = {-0.0f, float_bits(0x00001234u), float_bits(0x7FC0ABCDu), INFINITY, -INFINITY,
                                      1.5f, float_bits(0xFFC01234u)};
                const float plain = float(v) * 0.25f;
                std::memcpy(at, edges ? &edge[v % 7] : &plain, 4);
                break;
            }
            case OM_type_double: {
                const double edge[] = {-0.0, from_bits(1), from_bits(0x7FF800000000ABCDull), INFINITY, -INFINITY,
                                       0.1, from_bits(0x000FFFFFFFFFFFFFull), from_bits(0xFFF4000000000001ull)};
                const double plain = double(v) / 3.0;
                std::memcpy(at, edges ? &edge[v % 8] : &plain, 8);
                break;
            }
            case OM_type_date: {
                const uint8_t date[7] = {uint8_t(0xD0 + v % 16), 0x07, uint8_t(v % 12) /* months count from 0 */, uint8_t(1 + v % 28),
                                         uint8_t(v % 24), uint8_t(v % 60), uint8_t((v * 7) % 60)};
                ASSERT_GE(e.size, 7);
                std::memcpy(at, date, 7);
                break;
            }
            default: FAIL() << "type " << type;
            }
        }
    }

    /* A: items a0 (head), a1, a2; B: items b0 (head), b1. Every item holds values of every type
       pointing into its own file and the other one; a0 holds a subobject, two pieces, the set
       {a1, a2, b1}, the map {a1 => a2, a2 => a0} and the auto set {a1, a2, b1}; a1's pal is a2 and b1's
       pal is a0 (two-way, across files); a0 and b0 point at each other's file through far.
       The set's member b1 is a plain pointer with no back-reference: unloading B alone leaves
       a stub of b1 in its cell. */
    Files build(const std::string &suffix)
    {
        Files f;
        f.a_name = "A" + suffix;
        f.b_name = "B" + suffix;
        f.a = OM_create_root_object(nullptr, TAG_create_file(TAG_dm_index_t(dm), f.a_name.c_str()));
        f.b = OM_create_root_object(nullptr, TAG_create_file(TAG_dm_index_t(dm), f.b_name.c_str()));
        for (int i = 0; i < 3; ++i)
            f.as.push_back(item(f.a));
        for (int i = 0; i < 2; ++i)
            f.bs.push_back(item(f.b));
        OM_set_file_head(f.a, f.as[0]);
        OM_set_file_head(f.b, f.bs[0]);
        for (size_t i = 0; i < f.as.size(); ++i)
            fill(f.as[i], int(i), f.as, f.bs);
        for (size_t i = 0; i < f.bs.size(); ++i)
            fill(f.bs[i], int(10 + i), f.bs, f.as);
        void *a0 = f.as[0];
        void *sp = OM_create_object(s.piece);
        omscene_put<double>(sp, s.piece, s.px, -0.0);
        omscene_put<void *>(sp, s.piece, ATT_subobject_owner, a0);
        OM_set_pointer(sp, s.plink, f.bs[1]);
        OM_set_string(sp, s.plabel, "inner");
        omscene_put<void *>(sp, s.piece, ATT_subobject_owner, a0);
        omscene_put<void *>(a0, s.item, s.sub, sp);
        OM_set_array_length(a0, s.subs, 2, 0, nullptr);
        for (int k = 0; k < 2; ++k) {
            void *p = OM_create_object(s.piece);
            omscene_put<double>(p, s.piece, s.px, from_bits(0x7FF8000000000001ull + uint64_t(k)));
            omscene_put<void *>(p, s.piece, ATT_subobject_owner, a0);
            OM_set_pointer(p, s.plink, f.as[size_t(k + 1)]);
            const int at[] = {k};
            OM_set_pointer_elem(a0, s.subs, p, 1, at);
        }
        OM_set_pointer(f.as[1], s.pal, f.as[2]);
        OM_set_pointer(f.bs[1], s.pal, a0);
        OM_set_pointer(a0, s.far, f.bs[0]);
        OM_set_pointer(f.bs[0], s.far, a0);
        omscene_put<int32_t>(a0, s.item, s.scratch, 1234);
        void *set = OM_create_set(a0);
        OM_insert_into_set(set, f.as[1]);
        OM_insert_into_set(set, f.as[2]);
        OM_insert_into_set(set, f.bs[1]);
        omscene_put<void *>(a0, s.item, s.members, set);
        void *map = OM_create_object_map();
        OM_init_storable_object(map, a0);
        OM_insert_into_map(map, f.as[1], f.as[2]);
        OM_insert_into_map(map, f.as[2], a0);
        omscene_put<void *>(a0, s.item, s.index, map);
        void *watch = OM_create_auto_set(a0);
        OM_insert_into_auto_set(watch, OM_ask_object_tag(f.as[1]));
        OM_insert_into_auto_set(watch, OM_ask_object_tag(f.as[2]));
        OM_insert_into_auto_set(watch, OM_ask_object_tag(f.bs[1]));
        omscene_put<void *>(a0, s.item, s.watch, watch);
        return f;
    }

    template <class T>
    void omscene_put(void *o, int cls, int att, T v)
    {
        OM__log(o);
        std::memcpy(static_cast<char *>(o) + OM_ask_attribute_offset(cls, att), &v, sizeof v);
    }

    OM_root_object_s *root_of_file(const std::string &name)
    {
        for (OM_root_object_s *r = OM_next_root_object(nullptr); r; r = OM_next_root_object(r)) {
            TAG_file_t *f = OM_ask_root_object_file_id(r);
            if (f && name == TAG_ask_filename_of_file_id(f))
                return r;
        }
        return nullptr;
    }

    std::string dump(const Files &f)
    {
        Dumper d{s, {}};
        for (const std::string &name : {f.a_name, f.b_name})
            if (OM_root_object_s *r = root_of_file(name))
                d.file(r);
            else
                d.out += "file " + name + " not loaded\n";
        return d.out;
    }

    /* The world passes the object checks and the verification. The checks report every NaN and
       infinite double as a fault, and the files hold some on purpose: a failed world check is
       accepted when each message it logged is one of those (object printouts aside). */
    void expect_clean_world(const char *when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(OM__number_of_traversal_marks, 0);
        std::fflush(ERROR_ask_system_log_stream());
        const std::string log_name = ERROR_ask_system_log();
        const std::streamoff before = std::ifstream(log_name, std::ios::ate | std::ios::binary).tellg();
        const auto check = raised([] { OM_check_world(); });
        if (check.code != 0) {
            std::fflush(ERROR_ask_system_log_stream());
            std::ifstream in(log_name, std::ios::binary);
            in.seekg(before);
            const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(check.message, "OM check world failed - see log file for details");
            EXPECT_EQ(unexpected_check_messages(log), "");
        }
        expect_verified_world(when);
    }

    /* The lines of a world check's log that are neither a message on a NaN or infinite double
       nor part of an object printout. */
    static std::string unexpected_check_messages(const std::string &log)
    {
        static const char *const printout[] = {"CHECK: object &", "Object &", "*** NOTE", "+++ ", ">>> ",
                                               "OM check world failed", "errno=", "*** ERROR code 580098", "*** ERROR code 8 in line", ">>>> last error",
                                               "["}; /* trace-backs of notes written while printing */
        std::string bad;
        size_t at = 0;
        while (at < log.size()) {
            size_t end = log.find('\n', at);
            if (end == std::string::npos)
                end = log.size();
            const std::string line = log.substr(at, end - at);
            at = end + 1;
            if (line.empty() || std::any_of(std::begin(printout), std::end(printout),
                                             [&](const char *p) { return line.rfind(p, 0) == 0; }))
                continue;
            if (line.find("\" is a NaN") != std::string::npos || line.find("\" is +infinity") != std::string::npos ||
                line.find("\" is -infinity") != std::string::npos)
                continue;
            if (line.rfind("CHECK: (from routine", 0) == 0) {
                bad += line + "\n";
                continue;
            }
            /* An attribute line of a printout: a name, then two blanks or more. */
            const size_t blank = line.find(' ');
            if (blank != std::string::npos && blank > 0 && line.compare(blank, 2, "  ") == 0)
                continue;
            bad += line + "\n";
        }
        return bad;
    }

    /* OM_verify_world finds every object connected to the world and every class count as cached:
       it writes nothing (its warnings go to the standard output). */
    void expect_verified_world(const char *when)
    {
        SCOPED_TRACE(when);
        std::fflush(ERROR_ask_system_log_stream());
        const std::string log_name = ERROR_ask_system_log();
        const std::streamoff before = std::ifstream(log_name, std::ios::ate | std::ios::binary).tellg();
        testing::internal::CaptureStdout();
        const auto v = raised([] { OM_verify_world(); });
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(v.code, 0) << v.message;
        std::fflush(ERROR_ask_system_log_stream());
        std::ifstream in(log_name, std::ios::binary);
        in.seekg(before);
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(out, "") << log.substr(0, 4000);
    }

    void save(void *object, const std::string &file, int flags)
    {
        const auto w = raised([&] { OM_write_file(object, file.c_str(), flags); });
        ASSERT_EQ(w.code, 0) << w.message;
    }

    void unload(OM_root_object_s *root)
    {
        const auto u = raised([&] { OM_unload_files(1, &root); });
        ASSERT_EQ(u.code, 0) << u.message;
    }

    /* Unloads the files of the roots in one call. */
    void unload_together(std::vector<OM_root_object_s *> roots)
    {
        const auto u = raised([&] { OM_unload_files(int(roots.size()), roots.data()); });
        ASSERT_EQ(u.code, 0) << u.message;
    }

    /* Reads the file under the TAG file of that name (established again: unloading may have
       deleted it) and returns the saved object. */
    void *load(const std::string &name, const std::string &file)
    {
        TAG_file_t *id = TAG_establish_file(TAG_dm_index_t(dm), name.c_str());
        if (TAG_ask_load_state_of_file_id(id) == 0)
            TAG_set_load_state_of_file_id(id, 2);
        void *head = nullptr;
        const auto r = raised([&] { head = OM_read_file(id, file.c_str()); });
        EXPECT_EQ(r.code, 0) << r.message;
        return head;
    }

    /* Every stub reference of the world's inter-file stubs that lies in an object of root. */
    static int stubs_referenced_from(OM_root_object_s *root)
    {
        int n = 0;
        for (OM_stub_s *st = OM__init_stub_iterator(); st; st = OM__next_stub_iterator())
            for (OM_stub_reference_s *r = st->referencers; r; r = r->next)
                if (OM_ask_root_object(OM_ask_top_object(r->object)) == root)
                    ++n;
        OM__reset_stub_iterator();
        return n;
    }
};

/* Under every flag set of the writer that holds 0x1, A and B are saved, A is unloaded and read
   back: the dump after reading is the dump before saving, and the world stays sound. */
TEST_F(RoundTrip, EveryFlagSetReadsBackBitForBit)
{
    for (int flags = 1; flags < 0x80; flags += 2) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        const Files f = build("_" + std::to_string(flags));
        const std::string before = dump(f);
        ASSERT_NE(before.find("item "), std::string::npos);
        const std::string file_a = path(f.a_name + ".om"), file_b = path(f.b_name + ".om");
        save(f.as[1], file_a, flags);
        save(f.bs[0], file_b, flags);
        if (flags == 1)
            expect_clean_world("after saving");
        unload(f.a);
        void *head = load(f.a_name, file_a);
        ASSERT_NE(head, nullptr);
        /* The saved object comes back: a1, whose root's head is a0. */
        EXPECT_EQ(OM_ask_class_name(static_cast<OM_object_t *>(head)->isa), std::string("item"));
        const std::string after = dump(f);
        EXPECT_EQ(after, before);
        expect_clean_world("after reading A");
    }
}

/* Every object a root's slots name when the root is handed over for deletion is still there
   (the root's deletion reads them). */
struct RootSlots {
    static inline std::vector<std::string> dangling;
    static int on_delete(int, void *call_data, void *)
    {
        OM_root_object_s *root = static_cast<OM_delete_root_object_data_t *>(call_data)->root;
        const OM_class_t *c = OM_class_index[root->isa];
        const int n = c->pointer_offsets->number_of_elements;
        for (int k = 0; k < n; ++k) {
            const int off = c->pointer_offsets->values()[k];
            void *p = nullptr;
            if (off > 0)
                std::memcpy(&p, reinterpret_cast<char *>(root) + off, sizeof p);
            if (p && !OM_valid_pointer(p))
                dangling.push_back(std::string(TAG_ask_filename_of_file_id(root->file_id)) + " offset " + std::to_string(off));
        }
        return 0;
    }
};

/* Linked files unloaded one after the other, in both orders, and together. The file that stays
   after the first unload gets stubs for the other file's objects, and a history of that file in
   its set of file histories: that set is one of its file's objects, deleted before the root
   itself. No root names a freed object when it is deleted, the world stays sound, and both
   files read back as they were saved. */
TEST_F(RoundTrip, LinkedFilesUnloadOneAfterTheOtherOrTogether)
{
    struct Order {
        const char *name;
        int first; /* 0: A first, 1: B first, -1: both in one call */
    };
    const Order orders[] = {{"A then B", 0}, {"B then A", 1}, {"together", -1}};
    CALLBACK_entry *hook = CALLBACK_add_function(OM_delete_root_obj_reason, RootSlots::on_delete, nullptr);
    for (const Order &order : orders) {
        SCOPED_TRACE(order.name);
        const Files f = build("_" + std::to_string(order.first + 1));
        const std::string before = dump(f);
        const std::string file_a = path(f.a_name + ".om"), file_b = path(f.b_name + ".om");
        save(f.as[0], file_a, 0x1);
        save(f.bs[0], file_b, 0x1);
        expect_clean_world("after saving");
        RootSlots::dangling.clear();
        if (order.first < 0) {
            unload_together({f.a, f.b});
        } else {
            OM_root_object_s *first = order.first == 0 ? f.a : f.b, *second = order.first == 0 ? f.b : f.a;
            unload(first);
            EXPECT_NE(second->referenced_save_histories, nullptr) << "the stubs of the file that stays have a history";
            EXPECT_GT(stubs_referenced_from(second), 0);
            expect_clean_world("after the first unload");
            unload(second);
        }
        EXPECT_EQ(RootSlots::dangling, std::vector<std::string>{});
        EXPECT_EQ(root_of_file(f.a_name), nullptr);
        EXPECT_EQ(root_of_file(f.b_name), nullptr);
        expect_clean_world("after unloading both");
        ASSERT_NE(load(f.a_name, file_a), nullptr);
        ASSERT_NE(load(f.b_name, file_b), nullptr);
        EXPECT_EQ(dump(f), before);
        expect_clean_world("after reading both");
    }
    CALLBACK_remove_function(hook);
}

/* The writer without flag 0x1 names classes by kind-5 handles, which the reader refuses. */
TEST_F(RoundTrip, FileWithoutClassHandlesIsRefused)
{
    const Files f = build("");
    const std::string file = path("plain.om");
    save(f.as[0], file, 0);
    TAG_file_t *copy = TAG_create_file(TAG_dm_index_t(dm), "plain copy");
    TAG_set_load_state_of_file_id(copy, 2);
    const auto r = raised([&] { OM_read_file(copy, file.c_str()); });
    EXPECT_EQ(r.code, 580504);
    EXPECT_EQ(r.message, "Unknown type for external reference 5 to class");
    EXPECT_EQ(TAG_ask_load_state_of_file_id(copy), 2);
}

struct StateLog {
    struct Entry {
        void *object;
        int state, version;
    };
    static inline std::vector<Entry> states;
    static void resolved(void *object, int, kv_logical, int state, int version, OM_file_history_s *)
    {
        states.push_back(Entry{object, state, version});
    }
};

/* Both files unloaded: A alone reads with stubs for everything of B; reading B replaces them.
   After B is saved twice more, reading A again resolves its references to B's objects and tells
   the resolved-reference handler their state. a1 and a2 point at two versioned objects of B
   (made before the first save, so of version 1); only a1's target takes a new version while B is
   saved again. */
TEST_F(RoundTrip, StubsForAnUnloadedFileAndTheStatesAfterItWasSavedAgain)
{
    const Files f = build("");
    void *changing = OM_create_object(s.vitem), *steady = OM_create_object(s.vitem);
    OM_init_versioned_object(changing, f.b);
    OM_init_versioned_object(steady, f.b);
    ASSERT_EQ(OM_ask_major_version(changing), 1);
    OM_set_pointer(f.as[1], s.far, changing);
    OM_set_pointer(f.as[2], s.far, steady);
    OM_set_pointer(f.bs[1], s.far, changing); /* B reaches both, so B's file holds them */
    OM_set_pointer(changing, s.vnext, steady);
    auto sub_file_id = [](const void *o) { return TAG_ask_sub_file_id_of_tag(OM_ask_object_tag_noalloc(o)); };
    const uint32_t changing_id = sub_file_id(changing), a1_id = sub_file_id(f.as[1]), a2_id = sub_file_id(f.as[2]);
    const std::string before = dump(f);
    const std::string file_a = path("A.om"), file_b = path("B.om");
    save(f.as[0], file_a, 0x1);
    save(f.bs[0], file_b, 0x1);
    unload(f.a);
    unload(f.b);
    expect_clean_world("after unloading both");
    ASSERT_EQ(root_of_file("A"), nullptr);

    void *a0 = load("A", file_a);
    ASSERT_NE(a0, nullptr);
    OM_root_object_s *a = root_of_file("A");
    ASSERT_NE(a, nullptr);
    void *far = nullptr;
    std::memcpy(&far, static_cast<char *>(a0) + OM_ask_attribute_offset(s.item, s.far), sizeof far);
    ASSERT_NE(far, nullptr);
    EXPECT_TRUE(OM_is_stub(far));
    EXPECT_EQ(std::string(TAG_ask_filename_of_file_id(TAG_ask_file_id_of_tag(OM_ask_object_tag(far)))), "B");
    EXPECT_GT(stubs_referenced_from(a), 0);
    /* The dump names B's objects by file and sub file id, stub or not: only B's own lines are
       missing. */
    const std::string a_only = dump(f);
    EXPECT_EQ(a_only.substr(0, a_only.find("file B")), before.substr(0, before.find("file B")));
    expect_clean_world("after reading A alone");

    void *b0 = load("B", file_b);
    ASSERT_NE(b0, nullptr);
    std::memcpy(&far, static_cast<char *>(a0) + OM_ask_attribute_offset(s.item, s.far), sizeof far);
    EXPECT_EQ(far, b0);
    EXPECT_EQ(stubs_referenced_from(a), 0);
    EXPECT_EQ(stubs_referenced_from(root_of_file("B")), 0);
    EXPECT_EQ(dump(f), before);
    expect_clean_world("after reading B");

    /* B saved twice more, the first time with a1's target changed (it takes B's version);
       both unloaded, B read first: A read again resolves its references to B in B's later
       version. */
    void *changed = TAG_ask_pointer_of_tag(
        TAG_ask_tag_of_handle_info_tol(TAG_ask_file_id_of_tag(OM_ask_object_tag(b0)), changing_id));
    ASSERT_NE(changed, nullptr);
    ASSERT_FALSE(OM_is_stub(changed));
    EXPECT_TRUE(OM_set_major_version(changed));
    EXPECT_GT(OM_ask_major_version(changed), 1);
    save(b0, file_b, 0x1);
    save(b0, file_b, 0x1);
    unload(root_of_file("B"));
    expect_clean_world("after unloading B while A stays");
    unload(a);
    expect_clean_world("after unloading A too");
    ASSERT_NE(load("B", file_b), nullptr);
    OM_ref_handlers_t handlers{nullptr, StateLog::resolved};
    OM_set_ref_handlers(&handlers);
    StateLog::states.clear();
    a0 = load("A", file_a);
    OM_set_ref_handlers(nullptr);
    ASSERT_NE(a0, nullptr);
    /* A was saved while B's objects were loaded: its handles carry their targets' tag
       versions. An item has no versions (its tag's version is 0: nothing to compare, state 2);
       the versioned objects were referenced at version 1: the steady one still is that
       version (2), the changed one is the object referenced in another version (1). */
    ASSERT_FALSE(StateLog::states.empty());
    int versioned = 0;
    for (const StateLog::Entry &e : StateLog::states) {
        const uint32_t from = e.version != 0 ? sub_file_id(e.object) : 0;
        SCOPED_TRACE(from == a1_id ? "a1 to the changed object" : "another reference");
        if (e.version != 0) {
            ++versioned;
            EXPECT_EQ(e.version, 1);
            EXPECT_TRUE(from == a1_id || from == a2_id);
        }
        EXPECT_EQ(e.state, from == a1_id ? 1 : 2);
    }
    EXPECT_EQ(versioned, 2);
    EXPECT_EQ(dump(f), before);
    expect_clean_world("after reading A again");
}

/* Where the parts of a little-endian format 7 file with kind-6 class handles lie, found by
   walking it as the format lays it out. */
struct FileParts {
    std::vector<std::string> class_names; /* by class table index */
    std::vector<int32_t> counts;          /* objects per class */
    std::vector<size_t> offsets;          /* object data by label */
    size_t header_end = 0;                /* end of the header's fixed part (before R, E, offsets) */
    size_t external_table = 0;            /* the external file table offset */
};

FileParts parts_of(const std::string &x)
{
    auto i32 = [&](size_t at) {
        int32_t v;
        std::memcpy(&v, x.data() + at, 4);
        return v;
    };
    auto i16 = [&](size_t at) {
        int16_t v;
        std::memcpy(&v, x.data() + at, 2);
        return v;
    };
    FileParts p;
    size_t at = 19;
    at += 4 + size_t(i32(at));
    at += 4 + size_t(i32(at));
    const int32_t n = i32(at), c = i32(at + 12);
    p.header_end = at + 16;
    p.external_table = size_t(i32(at + 24));
    at += 32 + 2 * size_t(c);
    for (int k = 0; k < c; ++k) {
        at += 1;
        at += 2 + size_t(i16(at));
        at += 4;
        p.class_names.push_back(x.substr(at + 2, size_t(i16(at))));
        at += 2 + size_t(i16(at));
        at += 4;
    }
    for (int k = 0; k < c; ++k)
        p.counts.push_back(i32(at + 4 * size_t(k)));
    at += 4 * size_t(c);
    for (int32_t i = 0; i < n; ++i)
        p.offsets.push_back(size_t(i32(at + 4 * size_t(i))));
    return p;
}

/* Saving again with nothing changed: the header differs only in its save time (and the offsets
   it holds), the root object (label 0, with its version and its save audit trail as subobject)
   may differ, and every other object's data, the external file table and the trailer are the
   same bytes. */
TEST_F(RoundTrip, ResavingChangesOnlySaveTimeVersionAndAudit)
{
    const Files f = build("");
    const std::string file = path("same.om");
    save(f.as[0], file, 0x1);
    const std::string x = kvtest::read_file(file);
    save(f.as[0], file, 0x1);
    const std::string y = kvtest::read_file(file);
    const FileParts px = parts_of(x), py = parts_of(y);
    ASSERT_EQ(px.class_names, py.class_names);
    ASSERT_EQ(px.class_names[0], "OM_root_object");
    ASSERT_EQ(px.counts, py.counts);
    ASSERT_EQ(px.counts[0], 1);
    EXPECT_EQ(x.substr(0, 15), y.substr(0, 15));
    EXPECT_EQ(x.substr(19, px.header_end - 19), y.substr(19, py.header_end - 19)) << "names, counts, labels";
    ASSERT_EQ(px.offsets.size(), py.offsets.size());
    const size_t n = px.offsets.size();
    bool root_differs = false;
    for (size_t label = 0; label < n; ++label) {
        const size_t ex = label + 1 < n ? px.offsets[label + 1] : px.external_table;
        const size_t ey = label + 1 < n ? py.offsets[label + 1] : py.external_table;
        const std::string dx = x.substr(px.offsets[label], ex - px.offsets[label]);
        const std::string dy = y.substr(py.offsets[label], ey - py.offsets[label]);
        if (label == 0)
            root_differs = dx != dy;
        else
            EXPECT_EQ(dx, dy) << "object " << label;
    }
    EXPECT_TRUE(root_differs) << "the version rose";
    EXPECT_EQ(x.substr(px.external_table), y.substr(py.external_table));
    EXPECT_EQ(OM_ask_root_object_version(f.a), 3);
}

/* A and B saved by another process (this program run again) read here into the dump the other
   process wrote before saving. */
TEST_F(RoundTrip, FilesSavedByAnotherProcessReadBack)
{
    const char *child_dir = std::getenv("KV_ROUNDTRIP_CHILD_DIR");
    if (child_dir) {
        /* The other process: build, dump, save. */
        const Files f = build("");
        kvtest::write_file(std::string(child_dir) + "/dump.txt", dump(f));
        save(f.as[0], std::string(child_dir) + "/A.om", 0x5);
        save(f.bs[0], std::string(child_dir) + "/B.om", 0x5);
        return;
    }
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = 0;
    std::string filter = "--gtest_filter=RoundTrip.FilesSavedByAnotherProcessReadBack";
    std::vector<std::string> env_text;
    for (char **e = environ; *e; ++e)
        env_text.emplace_back(*e);
    env_text.push_back("KV_ROUNDTRIP_CHILD_DIR=" + dir);
    std::vector<char *> envp;
    for (auto &e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char *argv[] = {self, filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    Files f;
    f.a_name = "A";
    f.b_name = "B";
    ASSERT_NE(load("A", path("A.om")), nullptr);
    ASSERT_NE(load("B", path("B.om")), nullptr);
    EXPECT_EQ(dump(f), kvtest::read_file(path("dump.txt")));
    expect_clean_world("after reading the other process's files");
}

/* An external file that the read names but makes no tag in, and that holds no tag, is deleted
   with the save history kept for it; one the read made tags in stays. A is saved pointing into
   B and C; the handle into C is then turned into a second handle into B, so C is named by the
   external file table and never used. */
TEST_F(RoundTrip, ExternalFilesTheReadDidNotUseAreDeleted)
{
    const Files f = build("");
    OM_root_object_s *c = OM_create_root_object(nullptr, TAG_create_file(TAG_dm_index_t(dm), "C"));
    void *c0 = item(c);
    OM_set_file_head(c, c0);
    OM_set_pointer(f.as[2], s.far, c0);
    const std::string file_a = path("A.om"), file_b = path("B.om"), file_c = path("C.om");
    save(f.bs[0], file_b, 0x1);
    save(c0, file_c, 0x1);
    save(f.as[0], file_a, 0x1);
    unload(f.a);
    unload(c);
    unload(f.b);
    EXPECT_EQ(TAG_ask_file_id_of_filename_tol(TAG_dm_index_t(dm), "C"), nullptr);
    /* The last handle of the trailer is c0's (met last): kind 5, file index, sub file id,
       version. Point it at B's head. */
    std::string bytes = kvtest::read_file(file_a);
    size_t handle = bytes.size() - 13;
    ASSERT_EQ(bytes[handle], 5);
    int32_t file_index;
    std::memcpy(&file_index, bytes.data() + handle + 1, 4);
    ASSERT_EQ(file_index, 1) << "C is the second external file";
    /* The first handle into B: search backwards for kind 5 with file index 0. */
    size_t b_handle = handle;
    for (size_t i = handle - 13;; i -= 13) {
        int32_t fi;
        std::memcpy(&fi, bytes.data() + i + 1, 4);
        if (bytes[i] == 5 && fi == 0) {
            b_handle = i;
            break;
        }
        ASSERT_GT(i, 13u);
    }
    bytes.replace(handle, 13, bytes, b_handle, 13);
    kvtest::write_file(file_a, bytes);

    void *a0 = load("A", file_a);
    ASSERT_NE(a0, nullptr);
    OM_root_object_s *a = root_of_file("A");
    EXPECT_EQ(TAG_ask_file_id_of_filename_tol(TAG_dm_index_t(dm), "C"), nullptr) << "C was never used";
    TAG_file_t *b = TAG_ask_file_id_of_filename_tol(TAG_dm_index_t(dm), "B");
    ASSERT_NE(b, nullptr) << "B got tags";
    EXPECT_GT(TAG_ask_num_tags_in_file(b), 0u);
    ASSERT_NE(a->referenced_save_histories, nullptr);
    int histories = 0;
    OM_for_all_in_2hash_set(
        a->referenced_save_histories,
        [](void *, void *data) -> kv_logical {
            ++*static_cast<int *>(data);
            return false;
        },
        &histories);
    EXPECT_EQ(histories, 1) << "only B's history is kept";
    EXPECT_NE(OM_lookup_in_2hash_set(a->referenced_save_histories, b), nullptr);
    expect_clean_world("after reading A");
}

} // namespace
