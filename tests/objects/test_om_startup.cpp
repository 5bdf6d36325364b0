// The complete start-up of the object manager: every step of OM_init_module in order, a second
// call that rebuilds nothing, leak tracking of the classes named in OM_LEAK_CHECKING; and a
// whole session on the started world (a schema, objects, sets, maps and tags changed under both
// undo mechanisms and taken back) after which the world passes its checks, its verification and
// the tag table's validation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_map.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_set.h>
#include <torvo/om_verify.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_boot_internal.h"
#include "objects/core/om_class_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised_text;

std::vector<std::string> &steps()
{
    static std::vector<std::string> seen;
    return seen;
}

void record_step(const char *step) { steps().push_back(step); }

bool tracked(const char *class_name)
{
    const int id = OM_lookup_class(class_name);
    return id > 0 && (OM_ask_class_of_class_id(id)->state & OM_class_state_tracked);
}

using omtest::live_listing;

TEST(Startup, EveryStepRunsOnceInItsOrder)
{
    SYS_init_basics();
    OM__boot_step_hook = record_step;
    OM_init_module();
    /* The foundation services, the journal and the tag table; the object manager's own steps;
       the class checkers, the callback reasons; the back-pointer manager once booted; then the
       built-in schemas with the class-version hook between them, root object groups and leak
       checking. Besides the steps every start-up
       names, the object manager fills its service table first, installs the meta classes'
       method tables after the meta schema and declares its methodic actions after the file
       functions. */
    const std::vector<std::string> expected = {
        "OM_boot_module",
        "OM__init_object_services",
        "ERROR_init_module",
        "MACH_init_module",
        "SM_init_module",
        "UNDO_init_module",
        "TAG_init_module",
        "CALLBACK_init",
        "CONV_init_module",
        "OM__init_tags",
        "OM__init_storage",
        "OM__init_functions",
        "OM__create_meta_schema",
        "OM_init_meta_descriptors",
        "OM__init_filing_fns",
        "OM__init_error_table",
        "OM_set_default_io_functions",
        "METH__init_actions",
        "OM_add_class_checker OM_object",
        "OM_add_class_checker OM_subobject",
        "OM_add_class_checker OM_versioned_object",
        "OM_add_class_checker OM_stub",
        "OM_add_class_checker OM_attribute",
        "CALLBACK_add_reason",
        "BPM_init_module",
        "OM_maps_init_schema",
        "OM__set_create_class_version_fn",
        "OM_BASIC_init_schema",
        "OM__init_root_object_groups",
        "leak checking",
    };
    EXPECT_EQ(steps(), expected);

    /* What the steps leave: the data manager "OM" of object pointers, two distinct reasons, the
       built-in schemas, and the object checker at work. */
    const auto dm = TAG_dm_index_t(OM_ask_tag_data_manager_id());
    char dm_name[64] = "";
    TAG_ask_name_of_dm(dm, dm_name);
    EXPECT_STREQ(dm_name, "OM");
    EXPECT_NE(OM_delete_tagged_obj_reason, 0);
    EXPECT_NE(OM_delete_root_obj_reason, 0);
    EXPECT_NE(OM_delete_tagged_obj_reason, OM_delete_root_obj_reason);
    EXPECT_NE(OM_lookup_current_schema("OM_maps"), nullptr);
    EXPECT_NE(OM_lookup_current_schema("OM_BASIC"), nullptr);
    EXPECT_NE(OM_lookup_current_schema("BPM"), nullptr);
    EXPECT_EQ(raised_text([] { OM_check_world(); }), "no error");
    OM__boot_step_hook = nullptr;
}

TEST(Startup, ASecondStartRebuildsNothingAndDoesNotFail)
{
    SYS_init_basics();
    OM_init_module();
    OM_schema_s *maps = OM_lookup_current_schema("OM_maps"), *basic = OM_lookup_current_schema("OM_BASIC");
    const int classes = OM_number_of_classes;
    OM_statistics_t before;
    OM_ask_statistics(&before);

    OM__boot_step_hook = record_step;
    EXPECT_EQ(raised_text([] { OM_init_module(); }), "no error");
    OM__boot_step_hook = nullptr;
    const std::vector<std::string> expected = {"OM_boot_module", "OM_maps_init_schema",
                                               "OM__set_create_class_version_fn", "OM_BASIC_init_schema",
                                               "OM__init_root_object_groups", "leak checking"};
    EXPECT_EQ(steps(), expected) << "the boot's own steps do not run again";
    EXPECT_EQ(OM_lookup_current_schema("OM_maps"), maps);
    EXPECT_EQ(OM_lookup_current_schema("OM_BASIC"), basic);
    EXPECT_EQ(OM_number_of_classes, classes);
    OM_statistics_t after;
    OM_ask_statistics(&after);
    EXPECT_EQ(after.n_allocs, before.n_allocs) << "no object was made";

    /* Ending the object manager does nothing, however often. */
    OM_exit_module();
    OM_exit_module();
    EXPECT_EQ(OM_lookup_current_schema("OM_maps"), maps);
    EXPECT_EQ(raised_text([] { OM_check_world(); }), "no error");
}

TEST(Startup, LeakCheckingTracksTheNamedClasses)
{
    const struct {
        const char *value;
        std::vector<const char *> tracked, untracked;
        std::string lines;
    } rows[] = {
        {"OM_class OM_schema", {"OM_class", "OM_schema"}, {}, "Tracking objects of class OM_class\nTracking objects of class OM_schema\n"},
        {"nosuch OM_class", {"OM_class"}, {"OM_schema"}, "Unable to find class of nosuch to track\nTracking objects of class OM_class\n"},
        {"OM_class  OM_schema", {"OM_class"}, {"OM_schema"}, "Tracking objects of class OM_class\n"},
        {"", {}, {"OM_class", "OM_schema"}, ""},
    };
    /* Each row starts the object manager in a process of its own. */
    {
        for (int i = 0; i < int(std::size(rows)); ++i) {
            SCOPED_TRACE(rows[i].value);
            EXPECT_EXIT(
                {
                    setenv("OM_LEAK_CHECKING", rows[i].value, 1);
                    SYS_init_basics();
                    const size_t from = kvtest::system_log().size();
                    OM_init_module();
                    std::string log = kvtest::system_log().substr(from);
                    bool ok = log.find(rows[i].lines) != std::string::npos;
                    for (const char *c : rows[i].tracked)
                        ok = ok && tracked(c);
                    for (const char *c : rows[i].untracked)
                        ok = ok && !tracked(c);
                    /* Named classes stay tracked through a second start, with one pool each. */
                    OM_init_module();
                    for (const char *c : rows[i].tracked)
                        ok = ok && tracked(c) &&
                             live_listing(OM_lookup_class(c)).find("is not being tracked") == std::string::npos;
                    if (MACH__checking_level > 0 && !rows[i].tracked.empty()) {
                        /* A class made from now on is recorded in the pool of OM_class. */
                        OM_create_class(nullptr, -1, "tracked_probe");
                        ok = ok && live_listing(OM_class_c).find("Live objects of class OM_class") != std::string::npos;
                    }
                    std::exit(ok ? 0 : 1);
                },
                ::testing::ExitedWithCode(0), "");
        }
    }
}

/* ---- a whole session ------------------------------------------------------------------------- */

TEST(Startup, ASessionChangedAndTakenBackUnderBothUndoMechanismsLeavesASoundWorld)
{
    SYS_init_basics();
    OM_init_module();
    auto *schema = OM_create_schema("session", 1);
    const int node = OM_create_class(schema, OM_tagged_object_c, "node");
    const int variable[] = {-1};
    const int value = omtest::simple_attribute(node, "value", OM_type_int);
    const int label = omtest::simple_attribute(node, "label", OM_type_string);
    const int next = omtest::simple_attribute(node, "next", OM_type_pointer);
    const int items = OM_create_attribute(node, "items", OM_type_pointer, 1, variable, 0, -1);
    const int members = omtest::simple_attribute(node, "members", OM_type_pointer);
    const int index = omtest::simple_attribute(node, "index", OM_type_pointer);
    const int link = omtest::simple_attribute(node, "link", OM_type_tag, OM_prop_two_way);
    TAG_file_t *file = omtest::om_file("session file");
    OM_root_object_s *root = OM_create_root_object(nullptr, file);
    auto make = [&](int v) {
        void *o = OM_create_object(node);
        OM_init_tagged_object(o, root);
        OM_set_int(o, value, v);
        return o;
    };
    void *head = make(0);
    OM_set_file_head(head, head);
    void *set = OM_create_set(head);
    OM_set_pointer(head, members, set);
    void *map = OM_create_int_object_map();
    OM_set_pointer(head, index, map);
    std::vector<void *> nodes;
    for (int i = 1; i <= 20; ++i) {
        void *o = make(i);
        OM_set_string(o, label, ("node " + std::to_string(i)).c_str());
        OM_replace_pointer_elems(head, items, i - 1, 0, 1, &o, 0, nullptr);
        OM_insert_into_set(set, o);
        OM_insert_into_map(map, reinterpret_cast<void *>(intptr_t(i)), o);
        if (!nodes.empty()) {
            OM_set_pointer(nodes.back(), next, o);
            OM_set_tag(o, link, OM_ask_object_tag(nodes.back()));
        }
        nodes.push_back(o);
    }
    auto sound = [] {
        testing::internal::CaptureStdout();
        const std::string checked = raised_text([] { OM_check_world(); });
        const std::string verified = raised_text([] { OM_verify_world(); });
        const std::string validated = raised_text([] { TAG_validate_world(0); });
        const std::string out = testing::internal::GetCapturedStdout();
        return checked + " | " + verified + " | " + validated + " | " + out;
    };
    const std::string clean = "no error | no error | no error | ";
    ASSERT_EQ(sound(), clean) << "the session before the changes";
    OM_statistics_t before;
    OM_ask_statistics(&before);
    const TAG_t tag5 = OM_ask_object_tag(nodes[5]);

    /* Changes under both mechanisms: objects, strings, arrays, set, map, tags and a class. */
    const int om_mark = OM_place_undo_mark();
    const int tag_mark = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    const int extra = OM_create_class(schema, OM_tagged_object_c, "late_node");
    omtest::simple_attribute(extra, "weight", OM_type_double);
    void *late = OM_create_object(extra);
    OM_init_tagged_object(late, root);
    OM_ask_object_tag(late);
    OM_replace_pointer_elems(head, items, 0, 0, 1, &late, 0, nullptr);
    for (int i = 0; i < 20; i += 2)
        OM_set_int(nodes[size_t(i)], value, 100 + i);
    OM_set_string(nodes[3], label, "renamed");
    OM_delete_from_set(set, nodes[7]);
    OM_delete_from_map(map, reinterpret_cast<void *>(intptr_t(8)));
    OM_insert_into_map(map, reinterpret_cast<void *>(intptr_t(99)), late);
    OM_set_tag(nodes[10], link, OM_ask_object_tag(late));
    OM_set_pointer(nodes[18], next, nullptr);
    OM_replace_pointer_elems(head, items, 20, 1, 0, nullptr, 0, nullptr); /* the last node leaves the array */
    OM_delete_from_set(set, nodes[19]);
    OM_delete_from_map(map, reinterpret_cast<void *>(intptr_t(20)));
    OM_set_tag(nodes[19], link, NULL_TAG);
    OM_delete_object(nodes[19]);
    EXPECT_EQ(sound(), clean) << "the changed session";

    TAG_undo(0, tag_mark);
    OM_undo(om_mark);
    EXPECT_EQ(sound(), clean) << "the session taken back";
    OM_statistics_t after;
    OM_ask_statistics(&after);
    EXPECT_EQ(after.nbytes_in_use, before.nbytes_in_use);
    EXPECT_EQ(OM_lookup_class("late_node"), -1);
    EXPECT_EQ(OM_sizeof_set(set), 20);
    EXPECT_EQ(OM_map_size(map), 20);
    EXPECT_EQ(OM_ask_int(nodes[0], value), 1);
    EXPECT_STREQ(OM_ask_string(nodes[3], label), "node 4");
    EXPECT_EQ(OM_ask_pointer(nodes[18], next), nodes[19]);
    EXPECT_EQ(TAG_ask_pointer_of_tag(tag5), nodes[5]);
}

} // namespace
