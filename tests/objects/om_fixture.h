// A small world built by hand in object memory for the object manager's own tests, until the
// meta schema builds the real one: class records for the classes object memory and undo meet
// (class, attribute, string, the arrays, world, stubs) under their meta schema ids, and three
// test classes:
//   test_bytes  a variable class: an 8-byte fixed part {isa, om_flags, count} and count chars,
//               so an object of any size from 8 up can be made;
//   test_point  a fixed class laid out by hand by the layout rule (offsets in kPoint*);
//   test_ghost  an uninstantiable class.
// Every record is an object of object memory (so that logging and undo treat it as any object);
// its layout is written here from the layout rule, not taken from the code under test.
#ifndef TESTS_OBJECTS_OM_FIXTURE_H
#define TESTS_OBJECTS_OM_FIXTURE_H

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_verify.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_vla_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/core/om_internal.h"
#include "tools/kv_test_support.h"

namespace omtest {

/* Ids of the test classes (after the 54 meta classes). */
constexpr int kBytesClass = 55;
constexpr int kPointClass = 56;
constexpr int kGhostClass = 57;
constexpr int kClassCount = 58;

/* test_point: the layout rule's result for its attributes (double first, then the pointer-like
   slots, then the ints): x double @8, p pointer @16, arr int own array @24, name string @32,
   n int @40, flags int[3] @44; size 56. */
constexpr int kPointX = 8, kPointP = 16, kPointArr = 24, kPointName = 32, kPointN = 40,
              kPointFlags = 44, kPointSize = 56;

struct PointAttributes {
    int x, p, arr, name, n, flags;
};

/* Writes a value into an object as a writer does: logged first unless already logged. */
template <class T>
void write_at(void *object, int offset, T value)
{
    if (!(static_cast<OM_object_t *>(object)->om_flags & OM_logged_flag))
        OM__log(object);
    std::memcpy(static_cast<char *>(object) + offset, &value, sizeof value);
}

template <class T>
T read_at(const void *object, int offset)
{
    T value;
    std::memcpy(&value, static_cast<const char *>(object) + offset, sizeof value);
    return value;
}

class World {
public:
    PointAttributes point{};

    void build()
    {
        OM_object_c = 2;
        OM_methodic_object_c = 3;
        OM_class_link_c = 6;
        OM_class_c = 9;
        OM_vla_c = 11;
        OM_string_c = 13;
        OM_attribute_c = 15;
        OM_pointer_vla_c = 16;
        OM_int_vla_c = 17;
        OM_attribute_data_c = 18;
        OM_attribute_level_index_c = 19;
        OM_world_c = 20;
        OM_stub_c = 29;
        OM_stub_reference_c = 30;

        world_ = static_cast<OM_world_t *>(object(OM_world_c, sizeof(OM_world_t)));
        OM_pointer_vla_t *classes = pointer_vla(kClassCount);
        world_->class_index = classes;
        world_->attribute_index = pointer_vla(32);
        world_->level_index = pointer_vla(32);
        world_->number_of_classes = kClassCount;
        world_->number_of_attribute_ids = 1;
        OM_world = world_;

        /* Meta classes: fixed sizes from the records, variable classes with their values. */
        add_class(OM_vla_c, "OM_vla", 8, nullptr, -1, OM_class_prop_uninstantiable);
        add_class(OM_object_c, "OM_object", 4, nullptr, -1, OM_class_prop_uninstantiable);
        add_class(OM_methodic_object_c, "OM_methodic_object", 16, nullptr, OM_object_c, OM_class_prop_uninstantiable);
        add_class(OM_class_link_c, "OM_class_link", sizeof(OM_class_link_t), nullptr);
        add_class(OM_class_c, "OM_class", sizeof(OM_class_t), nullptr);
        add_class(OM_attribute_c, "OM_attribute", sizeof(OM_attribute_t), nullptr);
        add_class(OM_string_c, "OM_string", 12, values_attribute(OM_type_char, 1));
        add_class(OM_pointer_vla_c, "OM_pointer_vla", 16, values_attribute(OM_type_pointer, 8), OM_vla_c);
        add_class(OM_int_vla_c, "OM_int_vla", 8, values_attribute(OM_type_int, 4), OM_vla_c);
        add_class(OM_attribute_data_c, "OM_attribute_data", 16, values_attribute(OM_type_pointer, 8), OM_vla_c);
        add_class(OM_attribute_level_index_c, "OM_attribute_level_index", 8,
                  values_attribute(OM_type_pointer, 8), OM_vla_c);
        add_class(OM_world_c, "OM_world", sizeof(OM_world_t), nullptr);
        add_class(OM_stub_c, "OM_stub", sizeof(OM_stub_t), nullptr);
        add_class(OM_stub_reference_c, "OM_stub_reference", sizeof(OM_stub_reference_t), nullptr);

        /* Test classes. */
        add_class(kBytesClass, "test_bytes", 8, values_attribute(OM_type_char, 1));
        add_class(kGhostClass, "test_ghost", 16, nullptr, -1, OM_class_prop_uninstantiable);
        OM_class_t *pc = add_class(kPointClass, "test_point", kPointSize, nullptr);
        pc->level = 0;
        pc->index = 0;
        pc->alignment = 8;
        std::vector<OM_attribute_t *> flat;
        flat.push_back(attribute(pc, "isa", OM_type_short, 2, 1, 0, OM_prop_transient));
        flat.push_back(attribute(pc, "om_flags", OM_type_short, 2, 1, 2, OM_prop_transient));
        flat.push_back(attribute(pc, "x", OM_type_double, 8, 1, kPointX, 0));
        flat.push_back(attribute(pc, "p", OM_type_pointer, 8, 1, kPointP, 0));
        flat.push_back(attribute(pc, "arr", OM_type_int, 4, 1, kPointArr, OM_prop_deref));
        flat.push_back(attribute(pc, "name", OM_type_string, 8, 1, kPointName, OM_prop_deref));
        flat.push_back(attribute(pc, "n", OM_type_int, 4, 1, kPointN, 0));
        flat.push_back(attribute(pc, "flags", OM_type_int, 4, 3, kPointFlags, 0));
        OM_pointer_vla_t *list = pointer_vla(int(flat.size()));
        for (size_t i = 0; i < flat.size(); ++i)
            list->values()[i] = flat[i];
        pc->flat_attributes = list;
        point = PointAttributes{flat[2]->id, flat[3]->id, flat[4]->id, flat[5]->id, flat[6]->id, flat[7]->id};

        OM_number_of_classes = kClassCount;
        OM__reload_class_indices();
    }

    /* A new object of test_bytes with count characters (all set to fill). */
    static void *bytes(int count, unsigned char fill = 0)
    {
        auto *o = static_cast<OM_int_vla_t *>(OM__alloc(8 + count));
        o->isa = kBytesClass;
        o->om_flags &= OM_logged_flag | OM_allocated_flag;
        o->number_of_elements = count;
        std::memset(o->values(), fill, size_t(count));
        return o;
    }

    static void free_bytes(void *o) { OM__free(o, OM__sizeof_object(o), false); }

    /* A new test_point, all slots zero. */
    static void *new_point() { return object(kPointClass, kPointSize); }

    OM_int_vla_t *int_array(int count)
    {
        auto *a = static_cast<OM_int_vla_t *>(object(OM_int_vla_c, 8 + 4 * count));
        a->number_of_elements = count;
        return a;
    }

    OM_string_t *string(const char *text)
    {
        int n = int(std::strlen(text)) + 1;
        auto *s = static_cast<OM_string_t *>(object(OM_string_c, 12 + n));
        s->number_of_elements = n;
        s->reference_count = 1;
        std::memcpy(s->chars(), text, size_t(n));
        return s;
    }

    OM_class_t *class_record(int id) { return OM_class_index[id]; }

    /* A class record at its id (of a variable class when variable is given), laid out by hand. */
    OM_class_t *add_class(int id, const char *name, int size, OM_attribute_t *variable, int superclass = -1,
                          int properties = 0)
    {
        auto *c = static_cast<OM_class_t *>(object(OM_class_c, sizeof(OM_class_t)));
        c->name = string(name);
        c->id = id;
        c->size = size;
        c->properties = properties;
        c->variable_attribute = variable;
        c->level = -1;
        c->index = -1;
        c->state = OM_class_state_initialised;
        if (variable) {
            variable->defining_class = c;
            variable->offset = size;
        }
        if (superclass >= 0) {
            auto *link = static_cast<OM_class_link_t *>(object(OM_class_link_c, sizeof(OM_class_link_t)));
            link->subclass = c;
            link->superclass = static_cast<OM_class_t *>(world_->class_index->values()[superclass]);
            c->superclass_links = link;
        }
        world_->class_index->values()[id] = c;
        return c;
    }

    /* The variable attribute "values" of an array class: elements of the type and size. */
    OM_attribute_t *values_attribute(int type, int size, int properties = 0)
    {
        auto *a = static_cast<OM_attribute_t *>(object(OM_attribute_c, sizeof(OM_attribute_t)));
        a->name = string("values");
        a->type = type;
        a->size = size;
        a->length = -1;
        a->properties = properties;
        return a;
    }

private:
    OM_world_t *world_ = nullptr;

    static void *object(int class_id, int size)
    {
        void *o = OM__alloc(size);
        auto *h = static_cast<OM_object_t *>(o);
        uint16_t flags = h->om_flags;
        std::memset(o, 0, size_t(size));
        h->isa = int16_t(class_id);
        h->om_flags = flags;
        return o;
    }

    OM_pointer_vla_t *pointer_vla(int count)
    {
        auto *v = static_cast<OM_pointer_vla_t *>(object(OM_pointer_vla_c, 16 + 8 * count));
        v->number_of_elements = count;
        return v;
    }

    /* An attribute of cls with the next attribute id, entered in the level index for cls. */
    OM_attribute_t *attribute(OM_class_t *cls, const char *name, int type, int size, int length,
                              int offset, int properties)
    {
        auto *a = static_cast<OM_attribute_t *>(object(OM_attribute_c, sizeof(OM_attribute_t)));
        a->name = string(name);
        a->defining_class = cls;
        a->type = type;
        a->size = size;
        a->length = length;
        a->offset = offset;
        a->properties = properties;
        int id = world_->number_of_attribute_ids++;
        a->id = id;
        world_->attribute_index->values()[id] = a->name;
        auto *levels = static_cast<OM_attribute_level_index_t *>(object(OM_attribute_level_index_c, 8 + 8));
        levels->number_of_elements = 1;
        auto *data = static_cast<OM_attribute_data_t *>(object(OM_attribute_data_c, 16 + 8));
        data->number_of_elements = 1;
        data->first_index = cls->index;
        data->values()[0] = a;
        levels->values()[0] = data;
        world_->level_index->values()[id] = levels;
        return a;
    }
};

using kvtest::system_log;

inline std::string pointer_text(const void *p)
{
    char text[64];
    std::snprintf(text, sizeof text, "&%p", p);
    return text;
}

/* A simple attribute (no dimensions) of a test class. */
inline int simple_attribute(int class_id, const char *name, int type, int properties = 0, int pointed_class = -1)
{
    return OM_create_attribute(class_id, name, type, 0, nullptr, properties, pointed_class);
}

/* A new file of the object manager's data manager. */
inline TAG_file_t *om_file(const char *name)
{
    return TAG_create_file(TAG_dm_index_t(OM_ask_tag_data_manager_id()), name);
}

/* A class record of the booted world as the object file reader leaves it: transient fields zero,
   near and in the schema, with a link to its superclass that the superclass's chain does not
   hold yet. */
inline OM_class_t *loaded_class(OM_schema_t *in, const char *name, OM_class_t *super, int state, int properties)
{
    auto *c = static_cast<OM_class_t *>(OM__new_meta_object(OM_class_c, int(sizeof(OM_class_t))));
    c->name = OM__create_unique_string(name);
    OM__log(c->name);
    ++c->name->reference_count;
    OM_init_storable_object(c, in);
    c->state = state;
    c->properties = properties;
    OM__log(in);
    c->next_class_in_schema = in->first_class;
    in->first_class = c;
    auto *l = static_cast<OM_class_link_t *>(OM__new_meta_object(OM_class_link_c, int(sizeof(OM_class_link_t))));
    OM_init_storable_object(l, c);
    l->superclass = super;
    l->subclass = c;
    c->superclass_links = l;
    return c;
}

/* An attribute record of a loaded class as read: id and offset as stored (0), or a stale
   offset; appended to the class's own attributes. */
inline OM_attribute_t *loaded_attribute(OM_class_t *c, const char *name, int type, int stale_offset)
{
    auto *a = static_cast<OM_attribute_t *>(OM__new_meta_object(OM_attribute_c, int(sizeof(OM_attribute_t))));
    a->name = OM__create_unique_string(name);
    OM__log(a->name);
    ++a->name->reference_count;
    OM_init_storable_object(a, c);
    a->defining_class = c;
    a->type = type;
    a->length = 1;
    a->size = -1;
    a->offset = stale_offset;
    OM__log(c);
    OM_attribute_t **at = &c->attributes;
    while (*at)
        at = &(*at)->next_attribute;
    *at = a;
    return a;
}

/* A call expected to raise: what it tries, the call, the error number and the text. */
struct ExpectedError {
    const char *what;
    std::function<void()> call;
    int code;
    std::string message;
};

/* Runs each call, expecting exactly its error number and text. */
template <size_t N>
void expect_errors(const ExpectedError (&cases)[N])
{
    for (const ExpectedError &c : cases) {
        SCOPED_TRACE(c.what);
        const kvtest::Raised r = kvtest::raised(c.call);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.message);
    }
}

/* A check sink writing to a temporary stream whose text is read back. */
struct CheckSink {
    FILE *stream = std::tmpfile();
    OM_check_sink_t sink{stream, std::fprintf, std::vfprintf};
    CheckSink() = default;
    CheckSink(const CheckSink &) = delete;
    CheckSink &operator=(const CheckSink &) = delete;
    ~CheckSink() { std::fclose(stream); }
    /* Everything written so far. */
    std::string text()
    {
        std::fflush(stream);
        std::rewind(stream);
        std::string s;
        for (int c; (c = std::fgetc(stream)) != EOF;)
            s += char(c);
        return s;
    }
};

/* What OM_print_live_objects says of a class. */
inline std::string live_listing(int class_id)
{
    FILE *f = std::tmpfile();
    OM_print_live_objects(f, std::fprintf, class_id);
    std::fflush(f);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;)
        s += char(c);
    std::fclose(f);
    return s;
}

/* Starts the object manager whole (meta schema, built-in classes) and creates a schema of the
   test's own for its classes. */
class SchemaTest : public ::testing::Test {
protected:
    OM_schema_t *schema = nullptr;

    void start(const char *name, int version)
    {
        SYS_init_basics();
        const kvtest::Raised r = kvtest::raised([] { OM_init_module(); });
        ASSERT_EQ(r.code, 0) << r.message;
        schema = OM_create_schema(name, version);
    }
};

/* Starts the foundation with a system log, object memory and the hand-built world. */
class OmTest : public ::testing::Test {
protected:
    World world;

    void SetUp() override
    {
        SYS_init_basics();
        ERROR_init_module();
        OM__init_storage();
        world.build();
    }
};

/* Runs f in a child process (which starts the object manager itself unless start is false); fails
   the test unless the child ends without an error. */
template <class F>
void in_child(F f, bool start = true)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const auto r = kvtest::raised([&] {
            if (start)
                OM_init_module();
            f();
        });
        if (r.code != 0)
            std::fprintf(stderr, "child failed: %d %s\n", r.code, r.message.c_str());
        std::fflush(nullptr);
        _exit(r.code == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed";
}

} // namespace omtest

#endif
