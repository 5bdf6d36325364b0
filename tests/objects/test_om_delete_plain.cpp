// Deleting plain objects (untagged, owning nothing, holding no pointer), which deletion frees at
// once: such an object is still counted down, freed so that an undo mark brings it back, shown
// to a predeletion hook, and refused when already freed; one that holds only a two-way tag still
// loses that tag's back-pointer, and a tag held without the two-way property leaves them alone.
#include <gtest/gtest.h>

#include <vector>

#include <torvo/bpm.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/sys.h>
#include <torvo/tag.h>

#include "objects/core/om_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

/* item (a plain object, untagged): p two-way pointer, t two-way tag, plain tag, n int;
   node (tagged): what items refer to. */
class PlainDeletion : public ::testing::Test {
protected:
    int item = 0, node = 0, p = 0, t = 0, plain = 0, n = 0;
    OM_root_object_s *root = nullptr;

    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        auto *schema = OM_create_schema("plaindel", 1);
        item = OM_create_class(schema, OM_object_c, "item");
        p = omtest::simple_attribute(item, "p", OM_type_pointer, OM_prop_two_way);
        t = omtest::simple_attribute(item, "t", OM_type_tag, OM_prop_two_way);
        plain = omtest::simple_attribute(item, "plain", OM_type_tag);
        n = omtest::simple_attribute(item, "n", OM_type_int);
        node = OM_create_class(schema, OM_tagged_object_c, "node");
        TAG_file_t *file = omtest::om_file("plain deletion");
        root = OM_create_root_object(nullptr, file);
    }

    void *make() { return OM_create_object(item); }
    TAG_t make_node()
    {
        void *o = OM_create_object(node);
        OM_init_tagged_object(o, root);
        return OM_ask_object_tag(o);
    }
    int count() const { return OM_world->object_counts->values()[item]; }
};

TEST_F(PlainDeletion, CountedDownFreedAndBroughtBackByUndo)
{
    void *o = make();
    OM_set_int(o, n, 41);
    const int before = count();
    const int mark = OM_place_undo_mark();
    OM_delete_object(o);
    EXPECT_EQ(count(), before - 1);
    EXPECT_FALSE(OM_valid_pointer(o));
    EXPECT_EQ(kvtest::raised([&] { OM_delete_object(o); }).code, 580013);
    /* Without the checks of OM_delete_object, the freed object is still refused. */
    const kvtest::Raised r = kvtest::raised([&] { OM__delete(o); });
    if (MACH__checking_level > 0) {
        EXPECT_EQ(r.code, 580039);
    } else {
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        EXPECT_NE(r.message.find("is already deleted, top"), std::string::npos) << r.message;
    }
    EXPECT_EQ(count(), before - 1);
    OM_undo(mark);
    EXPECT_EQ(count(), before);
    ASSERT_TRUE(OM_valid_pointer(o));
    EXPECT_EQ(OM_ask_int(o, n), 41);
}

TEST_F(PlainDeletion, TagsHeldDecideWhichBackPointersGo)
{
    const TAG_t target = make_node();
    void *keeper = make(), *two_way = make(), *one_way = make();
    OM_set_pointer(keeper, p, TAG_ask_pointer_of_tag(target)); /* a back-pointer that must stay */
    OM_set_tag(two_way, t, target);
    OM_set_tag(one_way, plain, target);
    EXPECT_EQ(BPM_count_all_backreferences(target), 2);

    OM_delete_object(one_way);
    EXPECT_EQ(BPM_count_all_backreferences(target), 2);
    OM_delete_object(two_way);
    EXPECT_EQ(BPM_count_all_backreferences(target), 1);
    EXPECT_EQ(BPM_count_references_p(keeper, target), 1);
    EXPECT_TRUE(BPM_check_structures(false, true));
}

TEST_F(PlainDeletion, PredeletionHookSeesEachObject)
{
    void *a = make(), *b = make();
    static std::vector<void *> seen;
    seen.clear();
    OM_set_predeletion_fn([](void *object, void *) { seen.push_back(object); }, nullptr);
    OM_delete_object(a);
    OM_delete_object(b);
    OM_set_predeletion_fn(nullptr, nullptr);
    EXPECT_EQ(seen, (std::vector<void *>{a, b}));
}

} // namespace
