/*
 * Fuzz target of the object file reader: the input is read through in-memory file functions
 * (OM_set_io_functions) under a new TAG file id of its own, so that the objects, tags and files
 * of earlier inputs never meet its sub file ids. The input's last byte chooses the entry point:
 * OM_read_file, a selective read by classes (eager or lazy), or steps of a stepwise read (by
 * classes, then by a tag whose sub file id the input gives, then the remaining objects), so that
 * the seeds reach each of them as they are; the values 250 to 255 choose OM_read_schema_file
 * (with class initialisation for the even ones), whose read is rolled back afterwards, so that
 * the schemas and classes of one input never meet the next. The process holds the schemas of
 * the reader's tests (tests/tools/om_read_model.h), of the format model's golden files
 * (tests/tools/om_golden_model.h) and of the older formats' golden files
 * (tests/tools/om_read_old_model.h), so the seeds, files saved by those tests and the golden files
 * written as other machines and older writers write them, read whole and mutations of them reach
 * every part of the reader. After a read that succeeds, every attribute of every object the
 * file's root object holds (for a schema file read with class initialisation: of one new object
 * of each class it brought) is read and written back element by element at the corners of its
 * dimensions, so that a class laid out otherwise than its attributes say is found. An error
 * raised is an answer to a bad input; a crash, a sanitizer report, a hang or a leak is a finding.
 */
#include "fuzz_support.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_file.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_typed.h>
#include <torvo/sm.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/core/om_class_internal.h"
#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"
#include "tests/tools/om_golden_model.h"
#include "tests/tools/om_read_model.h"
#include "tests/tools/om_read_old_model.h"

namespace {

/* The input as the one file the in-memory file functions know. */
struct Memory {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool open = false;
    std::string name; /* the TAG file's name, under which later steps open the input */
};
Memory memory;
constexpr int kDescriptor = 3;

int memory_open(const char *path, int option)
{
    if (option != 0 || (std::strcmp(path, "input") != 0 && memory.name != path) || memory.open)
        return -1;
    memory.open = true;
    memory.at = 0;
    return kDescriptor;
}

int memory_read(int descriptor, void *buffer, unsigned int count)
{
    if (descriptor != kDescriptor || !memory.open) {
        errno = EBADF;
        return -1;
    }
    size_t n = memory.size - memory.at;
    if (n > count)
        n = count;
    if (n > 0)
        std::memcpy(buffer, memory.data + memory.at, n);
    memory.at += n;
    return int(n);
}

int memory_write(int, const void *, unsigned int)
{
    errno = EBADF;
    return -1;
}

int memory_close(int descriptor)
{
    if (descriptor != kDescriptor || !memory.open)
        return -1;
    memory.open = false;
    return 0;
}

int memory_seek(int descriptor, int offset, int origin)
{
    if (descriptor != kDescriptor || !memory.open)
        return -1;
    /* The origins of the file function table alone: 0 and 1, and 99 (no physical offset). */
    if (origin == 99)
        return -1;
    long long base = origin == 0 ? 0 : origin == 1 ? (long long)memory.at : -1;
    if (base < 0)
        return -1;
    const long long to = base + offset;
    if (to < 0 || to > (long long)memory.size)
        return -1;
    memory.at = size_t(to);
    return int(to);
}

int dm = 0;
unsigned inputs = 0;
/* The last byte values from which on the input is read as a schema file. */
constexpr int kSchemaModes = 250;
omread::Model model;

void start_modules()
{
    OM_init_module();
    model = omread::make_model();
    omgolden::make_model();
    omoldmodel::make_model();
    dm = OM_ask_tag_data_manager_id();
    OM_set_io_functions(memory_open, memory_read, memory_write, memory_close, memory_seek);
}

} // namespace

/* The root object read into a file id by a first step, or null. */
OM_root_object_s *root_of(TAG_file_t *file)
{
    for (OM_root_object_s *r = OM_world->root_objects; r; r = r->world_next)
        if (OM_ask_root_object_file_id(r) == file)
            return r;
    return nullptr;
}

/* A step of a stepwise read: the load state afterwards is the one the step gives, or the one
   before it after a failure, and the file is closed either way. */
template <class F>
void step(TAG_file_t *file, F &&read)
{
    const int before = TAG_ask_load_state_of_file_id(file);
    const int code = kvfuzz::run_reader(std::forward<F>(read));
    const int after = TAG_ask_load_state_of_file_id(file);
    if (code != 0 && after != before)
        std::abort(); /* the state it had before a failure */
    if (after < 0 || after > 2)
        std::abort();
    if (memory.open)
        std::abort(); /* the reader closes the file, also after a failure */
}

/* Reads one element of an attribute and writes the value read back, through the typed access of
   its type; an error raised (a limit, a type the access refuses) is an answer. */
void touch_element(void *object, const OM_attribute_t *a, int n, const int *subscripts)
{
    const int id = a->id;
    kvfuzz::run_reader([&] {
        switch (a->type) {
        case OM_type_int:
        case OM_type_short:
        case OM_type_byte: OM_set_int_elem(object, id, OM_ask_int_elem(object, id, n, subscripts), n, subscripts); break;
        case OM_type_double:
        case OM_type_float:
            OM_set_real_elem(object, id, OM_ask_real_elem(object, id, n, subscripts), n, subscripts);
            break;
        case OM_type_char: OM_set_char_elem(object, id, OM_ask_char_elem(object, id, n, subscripts), n, subscripts); break;
        case OM_type_logical:
            OM_set_logical_elem(object, id, OM_ask_logical_elem(object, id, n, subscripts), n, subscripts);
            break;
        case OM_type_date:
            OM_set_date_elem(object, id, OM_ask_date_elem(object, id, n, subscripts), n, subscripts);
            break;
        case OM_type_pointer: (void)OM_ask_pointer_elem(object, id, n, subscripts); break;
        case OM_type_tag: (void)OM_ask_tag_elem(object, id, n, subscripts); break;
        default: break;
        }
    });
}

/* Every attribute of the object that its fixed part holds, at each corner of its dimensions (the
   first and the last subscript of each; both ends of at most 8 dimensions, else the first and
   the last element only). */
void touch_object(void *object)
{
    const int cid = static_cast<OM_object_t *>(object)->isa;
    if (cid < 1 || cid >= OM_number_of_classes || !OM_class_index[cid])
        return;
    OM_pointer_vla_t *flat = OM_class_index[cid]->flat_attributes;
    for (int k = 0; flat && k < flat->number_of_elements; ++k) {
        const auto *a = static_cast<const OM_attribute_t *>(flat->values()[k]);
        if (!a || a->id <= 0 || (a->properties & (OM_prop_deref | OM_prop_classvar)) || a->length <= 0)
            continue;
        const int n = OM__n_dims(a);
        bool fixed = true;
        for (int d = 0; d < n; ++d)
            fixed = fixed && a->dims->values()[d] > 0;
        if (!fixed)
            continue;
        const unsigned corners = n <= 8 ? 1u << n : 2u;
        for (unsigned corner = 0; corner < corners; ++corner) {
            std::vector<int> subscripts(static_cast<size_t>(n));
            for (int d = 0; d < n; ++d) {
                const bool last = n <= 8 ? ((corner >> d) & 1u) != 0 : corner != 0;
                subscripts[size_t(d)] = last ? a->dims->values()[d] - 1 : 0;
            }
            touch_element(object, a, n, subscripts.data());
        }
    }
}

/* The objects of the file read into file id, if its root object is there. */
void touch_file(TAG_file_t *file)
{
    OM_root_object_s *root = root_of(file);
    if (!root)
        return;
    void **objects = nullptr;
    int n = 0;
    if (kvfuzz::run_reader([&] { n = OM_ask_objects_in_file(root, &objects); }) != 0)
        return;
    for (int i = 0; i < n; ++i)
        touch_object(objects[i]);
    if (objects)
        SM_free(objects);
}

/* One new object of each class of a schema read with class initialisation, touched as an object
   read; classes of the object manager's own kinds (root objects, schemas, classes, attributes)
   are left out. */
void touch_schema(OM_schema_t *schema)
{
    int n = 0;
    for (const OM_class_t *c = schema ? schema->first_class : nullptr; c && n < 1000; c = c->next_class_in_schema, ++n) {
        const int cid = c->id;
        if (cid < 1 || cid >= OM_number_of_classes || OM_class_index[cid] != c || c->variable_attribute ||
            OM_is_subclass(cid, OM_root_object_c) || OM_is_subclass(cid, OM_schema_c) ||
            OM_is_subclass(cid, OM_class_c) || OM_is_subclass(cid, OM_attribute_c))
            continue;
        void *object = nullptr;
        if (kvfuzz::run_reader([&] { object = OM_create_object(cid); }) == 0 && object)
            touch_object(object);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start(start_modules);
    const std::string name = "fuzz input " + std::to_string(++inputs);
    memory = Memory{data, size, 0, false, name};
    TAG_file_t *file = TAG_create_file(TAG_dm_index_t(dm), name.c_str());
    TAG_set_load_state_of_file_id(file, 2);
    const int last = size > 0 ? data[size - 1] : 0;
    if (last >= kSchemaModes) {
        /* A schema file, rolled back whatever the read answered. */
        const UNDO_markpoint markpoint = UNDO_set_markpoint();
        const int mark = OM_place_undo_mark();
        OM_schema_t *schema = nullptr;
        step(file, [&] { schema = OM_read_schema_file(file, name.c_str(), last % 2 == 0, 0, nullptr); });
        if (schema && last % 2 == 0)
            touch_schema(schema);
        if (!OM_undo(mark) || UNDO_to_markpoint(markpoint, nullptr, nullptr) != 0)
            std::abort();
        return 0;
    }
    const int mode = last % 5;
    const int node_class[] = {model.node};
    const int part_class[] = {model.part};
    switch (mode) {
    case 0: step(file, [&] { OM_read_file(file, "input"); }); break;
    case 1: step(file, [&] { OM_selective_read_file(nullptr, file, name.c_str(), 1, node_class, 1); }); break;
    case 2: step(file, [&] { OM_selective_read_file(nullptr, file, name.c_str(), -1, part_class, 0); }); break;
    default: {
        step(file, [&] { OM_selective_read_file(nullptr, file, name.c_str(), 1, part_class, 0); });
        OM_root_object_s *root = root_of(file);
        if (!root)
            break;
        if (mode == 4 && size >= 5) {
            uint32_t sfid;
            std::memcpy(&sfid, data + size - 5, 4);
            sfid = sfid % 64 + 1;
            TAG_t tag = TAG_ask_tag_of_handle_info_tol(file, sfid);
            if (!tag)
                tag = TAG_create_tag_for_pointer(file, sfid, 0, nullptr);
            step(file, [&] { OM_selective_read_objects(root, file, 1, &tag); });
        }
        step(file, [&] { OM_read_remaining_objects(root, file); });
        break;
    }
    }
    touch_file(file);
    return 0;
}
