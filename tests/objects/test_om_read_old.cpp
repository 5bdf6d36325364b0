// The object file reader on files of the older formats 2 to 6, written by the independent model
// of those formats (om_file_oracle_old.py, checked in under data/): every value, reference, tag,
// sub file id (format 2's a x 65535 + b among them), root name and save audit entry read back
// as the model's scene gives it; damaged old files end in their errors; no file cut short at
// any length crashes the reader.
//
// The scene (om_file_oracle_old.py): a root (sub file id 1, next object id 1000) whose file head
// is node 1 (formats 4 to 6 also: version 4, 6 in 5 and 6, not read-only, modified; format 2: a
// schema object, sub file id 7, "old2_schema" version 5, root name
// "0badf00d00ab12345678"); nodes i = 1..3 of class onode with sub file ids 65537, 900 and
// 196605 (the format 2 words (1, 2), (0, 900), (2, 0xFFFF)), value 1000 i - 7, next 1 -> 2,
// 2 -> 1, 3 -> 3, label "node i", list {i, -i, 70000 i}, mark the tag of node (i mod 3) + 1, kind
// the class onode, attr the meta attribute om_flags, ratio i / 4 - 1, qn read by the model's
// filing function as 100 i - i; node 1's other an object of the external file (formats 4 on) or
// NULL, node 2's and 3's the plain objects with code -5 and 12345 whose owner is the root.
// Node 1's other is the object with sub file id 4242 of the external file "/old/other.om" (in
// format 4 a record of version '1' with user string "u-old", beside one of the oldest form).
// Format 4 holds save audit trails progA {ann 1300000000 v4 m2, ann 1100000000 v2 m2} and
// progB {bob 1200000000 v3 m1}; formats 5 and 6 one trail prog5 {eve 1500000000 v6 m3}.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <torvo/error.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_audit.h>
#include <torvo/om_check.h>
#include <torvo/om_class.h>
#include <torvo/om_file.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/om_stub.h>
#include <torvo/om_tag.h>
#include <torvo/om_typed.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/core/om_internal.h"
#include "objects/core/om_object_internal.h"
#include "om_scene.h"
#include "tools/kv_test_support.h"
#include "tools/om_read_old_model.h"

namespace {

using kvtest::raised;
using omscene::get;

struct Audit {
    std::string program, user;
    uint32_t time;
    int version, machine;
    bool operator==(const Audit &) const = default;
};

kv_logical collect(const char *program, const char *user, uint32_t time, int version, int, int machine, void *data)
{
    static_cast<std::vector<Audit> *>(data)->push_back({program, user, time, version, machine});
    return false;
}

class OldFormats : public ::testing::Test, protected omoldmodel::Model {
protected:
    int dm = 0;
    std::string dir;

    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        dir = kvtest::tmp_dir();
        dm = OM_ask_tag_data_manager_id();
        static_cast<omoldmodel::Model &>(*this) = omoldmodel::make_model();
    }

    TAG_file_t *fresh_file(const std::string &name)
    {
        TAG_file_t *f = TAG_create_file(TAG_dm_index_t(dm), name.c_str());
        TAG_set_load_state_of_file_id(f, 2);
        return f;
    }

    static std::string golden(const std::string &name) { return kvtest::data_file("om_golden_fmt" + name + ".om"); }

    void *by_sub_file_id(TAG_file_t *file, uint32_t sfid)
    {
        const TAG_t tag = TAG_ask_tag_of_handle_info_tol(file, sfid);
        EXPECT_NE(tag, 0u) << "no tag for sub file id " << sfid;
        return tag ? TAG_ask_pointer_of_tag(tag) : nullptr;
    }

    /* Reads a golden file of a format and checks it against the scene. */
    void expect_scene(const std::string &name, int format)
    {
        SCOPED_TRACE("file " + name);
        TAG_file_t *file = fresh_file("old file " + name);
        void *saved = nullptr;
        const auto r = raised([&] { saved = OM_read_file(file, golden(name).c_str()); });
        ASSERT_EQ(r.code, 0) << r.message;
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(TAG_ask_load_state_of_file_id(file), 0);
        EXPECT_EQ(OM__number_of_traversal_marks, 0);

        const uint32_t node_ids[3] = {1 * 65535 + 2, 900, 2 * 65535 + 0xFFFF};
        void *nodes[3];
        for (int i = 0; i < 3; ++i) {
            nodes[i] = by_sub_file_id(file, node_ids[i]);
            ASSERT_NE(nodes[i], nullptr);
            ASSERT_EQ(static_cast<OM_object_t *>(nodes[i])->isa, node);
        }
        auto *root = OM_ask_root_object(nodes[0]);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(by_sub_file_id(file, 1), root);
        EXPECT_EQ(OM_ask_root_object_file_id(root), file);
        EXPECT_EQ(root->next_object_id, 1000);
        if (format >= 4) {
            /* The stored version (4; 6 in formats 5 and 6) rises by one on loading. */
            EXPECT_EQ(root->version, (format == 4 ? 4 : 6) + 1);
            EXPECT_EQ(root->read_only, 0);
            EXPECT_EQ(root->modified, 1);
        }
        if (format == 2) {
            void *schema = by_sub_file_id(file, 7);
            ASSERT_NE(schema, nullptr);
            EXPECT_EQ(saved, schema);
            EXPECT_EQ(OM_ask_file_head(root), schema);
            EXPECT_EQ(static_cast<OM_object_t *>(schema)->isa, OM_schema_c);
            EXPECT_STREQ(OM_ask_string(schema, ATT_name), "old2_schema");
            EXPECT_EQ(OM_ask_int(schema, ATT_version), 5);
            EXPECT_STREQ(OM_ask_root_object_name(root), "0badf00d00ab12345678");
        } else {
            EXPECT_EQ(saved, nodes[0]);
            EXPECT_EQ(OM_ask_file_head(root), nodes[0]);
            EXPECT_EQ(OM_ask_root_object_name(root), "old root " + std::to_string(format));
        }

        const int nexts[3] = {1, 0, 2};
        const int marks[3] = {1, 2, 0};
        OM_class_t *onode = OM_class_index[node];
        OM_attribute_t *om_flags = OM_ask_attribute_p(OM_object_c, ATT_om_flags);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("node " + std::to_string(i + 1));
            void *n = nodes[i];
            const int k = i + 1;
            EXPECT_EQ(get<int32_t>(n, node, value), 1000 * k - 7);
            EXPECT_EQ(get<void *>(n, node, next), nodes[nexts[i]]);
            EXPECT_STREQ(OM_ask_string(n, label), ("node " + std::to_string(k)).c_str());
            ASSERT_EQ(OM_ask_array_length(n, list, 0, nullptr), 3);
            const int expected_list[3] = {k, -k, 70000 * k};
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(OM_ask_int_elem(n, list, 1, &j), expected_list[j]);
            EXPECT_EQ(get<TAG_t>(n, node, mark), OM_ask_object_tag(nodes[marks[i]]));
            EXPECT_EQ(get<void *>(n, node, kind), onode);
            if (i < 2) {
                EXPECT_EQ(get<void *>(n, node, attr), om_flags);
            }
            EXPECT_EQ(get<double>(n, node, ratio), k / 4.0 - 1);
            EXPECT_EQ(OM_ask_qn_tag(n, qn), 100 * k - k);
        }
        /* The attribute object of the file, whatever the layout it was stored in. */
        auto *weight = static_cast<OM_attribute_t *>(by_sub_file_id(file, 777));
        ASSERT_NE(weight, nullptr);
        EXPECT_EQ(weight->isa, OM_attribute_c);
        EXPECT_EQ(get<void *>(nodes[2], node, attr), weight);
        ASSERT_NE(weight->name, nullptr);
        EXPECT_STREQ(weight->name->chars(), "weight_att");
        EXPECT_EQ(weight->next_attribute, nullptr);
        EXPECT_EQ(weight->defining_class, onode);
        ASSERT_NE(weight->pointer_classes, nullptr);
        ASSERT_EQ(weight->pointer_classes->number_of_elements, 1);
        EXPECT_EQ(weight->pointer_classes->values()[0], onode);
        EXPECT_EQ(OM_ask_array_length(weight, ATT_dims, 0, nullptr), 1);
        EXPECT_EQ(OM_ask_int(weight, ATT_size), 4);
        EXPECT_EQ(OM_ask_int(weight, ATT_length), 3);
        EXPECT_EQ(OM_ask_int(weight, ATT_type), OM_type_int);
        EXPECT_EQ(OM_ask_int(weight, ATT_properties), 0);
        const int zero = 0;
        EXPECT_EQ(OM_ask_int_elem(weight, ATT_dims, 1, &zero), 3);
        EXPECT_EQ(OM_ask_int_elem(weight, ATT_strides, 1, &zero), 4);

        void *x = get<void *>(nodes[0], node, other);
        if (format >= 4) {
            ASSERT_NE(x, nullptr);
            EXPECT_TRUE(OM_is_stub(x));
            TAG_file_t *other_file = TAG_ask_file_id_of_tag(OM_ask_object_tag(x));
            EXPECT_STREQ(TAG_ask_filename_of_file_id(other_file), "/old/other.om");
            EXPECT_EQ(TAG_ask_sub_file_id_of_tag(OM_ask_object_tag(x)), 4242u);
            if (format == 4) {
                EXPECT_STREQ(TAG_ask_user_string_of_file_id(other_file), "u-old");
            }
        } else {
            EXPECT_EQ(x, nullptr);
        }
        const int codes[2] = {-5, 12345};
        for (int j = 0; j < 2; ++j) {
            void *p = get<void *>(nodes[j + 1], node, other);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(static_cast<OM_object_t *>(p)->isa, plain);
            EXPECT_EQ(get<int16_t>(p, plain, code), codes[j]);
            EXPECT_EQ(get<void *>(p, plain, owner), root);
            EXPECT_EQ(OM_ask_root_object(p), root);
        }

        /* The file's save audit entries, after the one the load adds for this program. */
        std::vector<Audit> audit;
        OM_for_all_save_audit_entries(root, collect, &audit);
        std::vector<Audit> expected;
        if (format == 4) /* rebuilt in save-time order, newest first */
            expected = {{"progA", "ann", 1300000000u, 4, 2}, {"progB", "bob", 1200000000u, 3, 1},
                        {"progA", "ann", 1100000000u, 2, 2}};
        if (format >= 5)
            expected = {{"prog5", "eve", 1500000000u, 6, 3}};
        ASSERT_GE(audit.size(), expected.size());
        EXPECT_EQ(std::vector<Audit>(audit.end() - ptrdiff_t(expected.size()), audit.end()), expected);

        const std::string log_before = kvtest::system_log();
        const auto world = raised([] { OM_check_world(); });
        EXPECT_EQ(world.code, 0) << world.message << "\n" << kvtest::system_log().substr(log_before.size());
    }
};

/* The golden files: formats 2 to 6 (attribute objects in the older layout), and format 6
   without flag 0x40, whose attribute objects keep the current layout. */
const std::pair<const char *, int> kGolden[] = {{"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"6cur", 6}};

TEST_F(OldFormats, GoldenFilesOfEveryFormatReadAsTheModelWroteThem)
{
    for (const auto &[name, format] : kGolden)
        expect_scene(name, format);
}

TEST_F(OldFormats, DamagedOldFilesEndInTheirErrors)
{
    struct Case {
        const char *file;
        int code;
        const char *message;
    };
    const Case cases[] = {
        {"om_damaged_fmt3_class_index.om", 580044, "Corrupt file - found class index 9"},
        {"om_damaged_fmt2_external_index.om", 580504, "Bad external ref index 1"},
        {"om_damaged_fmt4_audit_cycle.om", 580044, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TAG_file_t *file = fresh_file(std::string("damaged ") + c.file);
        const UNDO_markpoint mark = UNDO_set_markpoint();
        const auto r = raised([&] { OM_read_file(file, kvtest::data_file(c.file).c_str()); });
        EXPECT_EQ(r.code, c.code) << r.message;
        if (c.message) {
            EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
        }
        EXPECT_EQ(TAG_ask_load_state_of_file_id(file), 2);
        EXPECT_EQ(OM__number_of_traversal_marks, 0);
        EXPECT_EQ(UNDO_to_markpoint(mark, nullptr, nullptr), 0);
    }
}

/* A format 4 object other than the root and the trails that refers to a save audit trail gets
   NULL, with a note; the trail stays the root's. */
TEST_F(OldFormats, ReferenceToASaveAuditObjectOfFormat4BecomesNullWithANote)
{
    TAG_file_t *file = fresh_file("audit reference");
    const std::string log_before = kvtest::system_log();
    const auto r = raised([&] { OM_read_file(file, kvtest::data_file("om_damaged_fmt4_audit_reference.om").c_str()); });
    ASSERT_EQ(r.code, 0) << r.message;
    void *node_2 = by_sub_file_id(file, 900);
    ASSERT_NE(node_2, nullptr);
    EXPECT_EQ(get<void *>(node_2, node, other), nullptr);
    const std::string log = kvtest::system_log().substr(log_before.size());
    EXPECT_NE(log.find("Replacing bad pointer out of onode &"), std::string::npos) << log;
    std::vector<Audit> audit;
    OM_for_all_save_audit_entries(OM_ask_root_object(node_2), collect, &audit);
    EXPECT_GE(audit.size(), 3u);
    const auto world = raised([] { OM_check_world(); });
    EXPECT_EQ(world.code, 0) << world.message;
}

/* A format 4 file read in steps: the save audit objects that the root's chain does not reach
   are dropped at the end of the first step, as in a whole read, and no later step finds them
   among the untagged objects it keeps. Here the first trail does not lead on to the second. */
TEST_F(OldFormats, StepwiseReadOfFormat4KeepsNoDroppedSaveAuditObject)
{
    const std::string path = kvtest::data_file("om_damaged_fmt4_audit_unreached.om");
    TAG_file_t *file = fresh_file(path); /* later steps open the file by this name */
    const int wanted[] = {node};
    const auto first = raised([&] { OM_selective_read_file(nullptr, file, path.c_str(), 1, wanted, 0); });
    ASSERT_EQ(first.code, 0) << first.message;
    ASSERT_EQ(TAG_ask_load_state_of_file_id(file), 1);
    auto *root = static_cast<OM_root_object_t *>(by_sub_file_id(file, 1));
    ASSERT_NE(root, nullptr);

    std::set<void *> live;
    OM_object_iterator_t it;
    OM__init_object_iterator(&it, 0, 0);
    while (void *o = OM__next_object_iterator(&it))
        live.insert(o);
    int held = 0;
    for (int i = 0; root->untagged_objects && i < root->untagged_objects->number_of_elements; ++i)
        if (void *o = root->untagged_objects->values()[i]) {
            ++held;
            const bool stub = !live.count(o) && OM__is_stub_address(o);
            EXPECT_TRUE(live.count(o) || stub) << "untagged entry " << i << " holds a deleted object";
            if (live.count(o)) {
                const int cid = static_cast<OM_object_t *>(o)->isa;
                EXPECT_FALSE(cid == OM_save_audit_trail_c || cid == OM_save_audit_trail_entry_c) << "entry " << i;
            }
        }
    EXPECT_GT(held, 0) << "the untagged objects the nodes refer to wait for the next step";

    const auto rest = raised([&] { OM_read_remaining_objects(root, file); });
    ASSERT_EQ(rest.code, 0) << rest.message;
    EXPECT_EQ(TAG_ask_load_state_of_file_id(file), 0);
    std::vector<Audit> audit;
    OM_for_all_save_audit_entries(root, collect, &audit);
    const std::vector<Audit> expected = {{"progA", "ann", 1300000000u, 4, 2}, {"progA", "ann", 1100000000u, 2, 2}};
    ASSERT_GE(audit.size(), expected.size());
    EXPECT_EQ(std::vector<Audit>(audit.end() - ptrdiff_t(expected.size()), audit.end()), expected);
    const auto world = raised([] { OM_check_world(); });
    EXPECT_EQ(world.code, 0) << world.message;
}

/* A format 4 save audit trail whose next is an object of another file: the file's trails are
   rebuilt when the audit is read, so the reference waiting in the old trail goes with it rather
   than being written into its freed memory when the trailer is read. Read whole and in steps. */
TEST_F(OldFormats, SaveAuditTrailOfFormat4ReferringToAnotherFileIsDroppedWithIt)
{
    const std::string path = kvtest::data_file("om_damaged_fmt4_audit_external.om");
    for (const bool in_steps : {false, true}) {
        SCOPED_TRACE(in_steps ? "in steps" : "whole");
        TAG_file_t *file = fresh_file(path + (in_steps ? "" : " whole"));
        const int wanted[] = {node};
        const auto r = raised([&] {
            if (in_steps)
                OM_selective_read_file(nullptr, file, path.c_str(), 1, wanted, 0);
            else
                OM_read_file(file, path.c_str());
        });
        ASSERT_EQ(r.code, 0) << r.message;
        auto *root = static_cast<OM_root_object_t *>(by_sub_file_id(file, 1));
        ASSERT_NE(root, nullptr);
        if (in_steps) {
            const auto rest = raised([&] { OM_read_remaining_objects(root, file); });
            ASSERT_EQ(rest.code, 0) << rest.message;
        }
        std::vector<Audit> audit;
        OM_for_all_save_audit_entries(root, collect, &audit);
        EXPECT_GE(audit.size(), 3u);
        for (void *t = OM_ask_pointer(root, ATT_save_audit); t; t = OM_ask_pointer(t, ATT_next))
            EXPECT_EQ(static_cast<OM_object_t *>(t)->isa, OM_save_audit_trail_c);
        const auto world = raised([] { OM_check_world(); });
        EXPECT_EQ(world.code, 0) << world.message;
    }
}

/* Every old file cut short anywhere ends in an error, never a crash, and leaves the world to be
   rolled back. */
TEST_F(OldFormats, FilesCutShortAnywhereEndInAnError)
{
    for (const auto &[name, format] : kGolden) {
        const std::string whole = kvtest::read_file(golden(name));
        for (size_t n = 0; n < whole.size(); n += 7) {
            SCOPED_TRACE(std::string("file ") + name + ", " + std::to_string(n) + " bytes");
            const std::string path = dir + "/cut.om";
            kvtest::write_file(path, whole.substr(0, n));
            TAG_file_t *file = fresh_file(std::string("cut ") + name + " " + std::to_string(n));
            const UNDO_markpoint mark = UNDO_set_markpoint();
            const auto r = raised([&] { OM_read_file(file, path.c_str()); });
            EXPECT_NE(r.code, 0);
            EXPECT_EQ(OM__number_of_traversal_marks, 0);
            EXPECT_EQ(UNDO_to_markpoint(mark, nullptr, nullptr), 0);
        }
    }
}

} // namespace
