// The world of the object file reader's tests (not of the fuzz target, which keeps to the model):
// the object manager started with the reader's model, two tag files with a root object each, and
// the test's folder.
#ifndef TESTS_TOOLS_OM_READ_WORLD_H
#define TESTS_TOOLS_OM_READ_WORLD_H

#include <torvo/om_tag.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include <string>

#include "tools/kv_test_support.h"
#include "tools/om_read_model.h"

namespace omread {

/* The world of the reader's tests: the object manager started with the model's schema, two tag
   files ("saved file" and "other file") with a root object each, and the test's folder. */
struct World : Model {
    int dm = 0;
    TAG_file_t *file_a = nullptr, *file_b = nullptr;
    OM_root_object_s *a = nullptr, *b = nullptr;
    std::string dir;

    void start_world()
    {
        SYS_init_basics();
        OM_init_module();
        dir = kvtest::tmp_dir();
        static_cast<Model &>(*this) = make_model();
        dm = OM_ask_tag_data_manager_id();
        file_a = TAG_create_file(TAG_dm_index_t(dm), "saved file");
        file_b = TAG_create_file(TAG_dm_index_t(dm), "other file");
        a = OM_create_root_object(nullptr, file_a);
        b = OM_create_root_object(nullptr, file_b);
    }

    /* A new file id named name, marked as being read (load state 2): the file a read fills. */
    TAG_file_t *fresh_file(const std::string &name) const
    {
        TAG_file_t *f = TAG_create_file(TAG_dm_index_t(dm), name.c_str());
        TAG_set_load_state_of_file_id(f, 2);
        return f;
    }
};

} // namespace omread

#endif
