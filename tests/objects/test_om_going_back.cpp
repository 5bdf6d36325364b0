// Going back in object memory is safe or refused: past a commit of the undo journal, from inside
// a walk to a mark placed before the walk, and between the steps of an iterator.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <torvo/om.h>
#include <torvo/om_b2tree.h>
#include <torvo/om_function.h>
#include <torvo/om_map.h>
#include <torvo/om_ohs.h>
#include <torvo/om_object.h>
#include <torvo/om_rog.h>
#include <torvo/om_set.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;

int by_address(const void *a, const void *b) { return a < b ? -1 : a > b ? 1 : 0; }

class GoingBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        root = OM_create_root_object(nullptr, omtest::om_file("going back"));
        OM_declare_function("t_by_address", reinterpret_cast<OM_fn_t>(by_address));
    }
    static UNDO_markpoint journal_mark()
    {
        return TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    }
    /* A tagged object of the file (a set) and its tag. */
    void *tagged() { return OM_create_set(root); }
    void *ordered_set()
    {
        return OM_create_b2tree_set(root, OM_lookup_function_t("t_by_address"), OM_lookup_function_t("t_by_address"));
    }
    OM_root_object_s *root = nullptr;
};

// ---- the undo journal committed while object memory goes back past it -----------------------

TEST_F(GoingBack, ObjectMemoryRefusesToGoBackPastACommitOfTheJournal)
{
    // Each row deletes a tagged object under an undo mark with the journal in some state, then
    // goes back in object memory. Going back is refused (and changes nothing) exactly when the
    // journal made final a change made after the mark.
    struct Row {
        const char *name;
        std::function<void(void *victim)> run; /* places the mark (returned through mark) and acts */
        bool refused;
    };
    int mark = 0;
    const Row rows[] = {
        {"markpoint before the mark, committed",
         [&](void *victim) {
             const UNDO_markpoint j = journal_mark();
             mark = OM_place_undo_mark();
             OM_delete_object(victim);
             ASSERT_EQ(UNDO_forget_markpoint(j), UNDO_STATUS_OK);
         },
         true},
        {"markpoint after the mark, committed",
         [&](void *victim) {
             mark = OM_place_undo_mark();
             const UNDO_markpoint j = journal_mark();
             OM_delete_object(victim);
             ASSERT_EQ(UNDO_forget_markpoint(j), UNDO_STATUS_OK);
         },
         true},
        {"markpoint dropped at the limit",
         [&](void *victim) {
             const int limit = UNDO_set_markpoint_limit(1);
             mark = OM_place_undo_mark();
             journal_mark();
             OM_delete_object(victim);
             journal_mark(); // the first markpoint's changes become final
             UNDO_set_markpoint_limit(limit);
         },
         true},
        {"journal gone back first",
         [&](void *victim) {
             const UNDO_markpoint j = journal_mark();
             mark = OM_place_undo_mark();
             OM_delete_object(victim);
             ASSERT_EQ(UNDO_to_markpoint(j, nullptr, nullptr), UNDO_STATUS_OK);
         },
         false},
        {"newer markpoint forgotten into an older live one",
         [&](void *victim) {
             journal_mark();
             mark = OM_place_undo_mark();
             const UNDO_markpoint j = journal_mark();
             OM_delete_object(victim);
             ASSERT_EQ(UNDO_forget_markpoint(j), UNDO_STATUS_OK);
         },
         false},
        {"commit of changes made before the mark only",
         [&](void *victim) {
             const UNDO_markpoint j = journal_mark();
             tagged();
             mark = OM_place_undo_mark();
             ASSERT_EQ(UNDO_forget_markpoint(j), UNDO_STATUS_OK);
             OM__log(victim);
         },
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        void *victim = tagged();
        const TAG_t tag = OM_ask_object_tag(victim);
        row.run(victim);
        const kvtest::Raised r = raised([&] { OM_undo(mark); });
        if (row.refused) {
            EXPECT_EQ(r.code, 580046);
            EXPECT_NE(r.message.find("the undo journal has made changes since it final"), std::string::npos)
                << r.message;
            EXPECT_TRUE(OM_is_valid_undo_mark(mark));
            EXPECT_FALSE(OM_is_at_undo_mark()); // nothing was rolled back
            OM_remove_undo_mark(mark);
        } else {
            EXPECT_EQ(r.code, 0) << r.message;
            EXPECT_FALSE(OM_is_valid_undo_mark(mark));
            if (UNDO_ask_latest_markpoint() > 0)
                UNDO_to_markpoint(UNDO_ask_latest_markpoint(), nullptr, nullptr);
            EXPECT_EQ(TAG_ask_pointer_of_tag(tag), victim);
        }
        while (UNDO_ask_latest_markpoint() > 0)
            UNDO_forget_markpoint(UNDO_ask_latest_markpoint());
        while (OM_ask_latest_undo_mark() > 0)
            OM_remove_undo_mark(OM_ask_latest_undo_mark());
    }
}

// ---- walks -----------------------------------------------------------------------------------

struct WalkCall {
    std::function<void()> inside; /* run by the walk's callback, once */
    bool pass_on = false;         /* an error of inside leaves the walk */
    bool ran = false;
    kvtest::Raised raised;
};

/* The first call runs the body and lets the walk go on (a traversal then pushes the start
   object); later calls end the walk (or, in a traversal, follow nothing further). */
kv_logical once(WalkCall &call)
{
    if (call.ran)
        return 1;
    call.ran = true;
    if (call.pass_on)
        call.inside();
    else
        call.raised = raised(call.inside);
    return 0;
}

TEST_F(GoingBack, AWalkRefusesGoingBackToAMarkPlacedBeforeIt)
{
    // Every kind of walk, over a collection made after the mark: going back to the mark from
    // the walk's callback would free what the walk stands on. It is refused, the walk ends with
    // the refusal and everything stays; a mark placed inside the walk can be gone back to.
    struct Row {
        const char *name;
        std::function<void *()> make;
        std::function<void(void *, WalkCall &)> walk;
    };
    const Row rows[] = {
        {"OM_traverse",
         [&] {
             void *s = tagged();
             for (int i = 0; i < 4; ++i)
                 OM_insert_into_set(s, tagged());
             return s;
         },
         [](void *s, WalkCall &c) {
             OM_traverse(
                 s, [](void *, void *d) { return once(*static_cast<WalkCall *>(d)); }, 0, &c);
         }},
        {"set walk",
         [&] {
             void *s = tagged();
             for (int i = 0; i < 4; ++i)
                 OM_insert_into_set(s, tagged());
             return s;
         },
         [](void *s, WalkCall &c) {
             OM_for_all_in_set(
                 s, [](void *, void *d) { return once(*static_cast<WalkCall *>(d)); }, &c);
         }},
        {"ordered set walk",
         [&] {
             void *s = ordered_set();
             for (int i = 0; i < 4; ++i)
                 OM_insert_into_b2tree_set(s, tagged());
             return s;
         },
         [](void *s, WalkCall &c) {
             OM_for_all_in_b2tree_set(
                 s, [](void *, void *d) { return once(*static_cast<WalkCall *>(d)); }, &c);
         }},
        {"oset walk",
         [&] {
             void *s = OM_create_oset();
             for (int i = 0; i < 4; ++i)
                 OM_insert_into_oset(s, tagged());
             return s;
         },
         [](void *s, WalkCall &c) {
             OM_for_all_in_oset(
                 s, [](void *, void *d) { return once(*static_cast<WalkCall *>(d)); }, &c);
         }},
        {"map walk",
         [&] {
             void *m = OM_create_map();
             for (int i = 0; i < 4; ++i)
                 OM_insert_into_map(m, tagged(), tagged());
             return m;
         },
         [](void *m, WalkCall &c) {
             OM_for_all_in_map(
                 m, [](void *, void *, void *d) { return once(*static_cast<WalkCall *>(d)); }, &c);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const int mark = OM_place_undo_mark();
        void *collection = row.make();

        WalkCall inner;
        inner.inside = [] {
            const int own = OM_place_undo_mark();
            OM_create_set(nullptr);
            if (!OM_undo(own))
                ADD_FAILURE() << "the walk's own mark was not gone back to";
        };
        row.walk(collection, inner);
        EXPECT_TRUE(inner.ran);
        EXPECT_EQ(inner.raised.code, 0) << inner.raised.message;

        WalkCall back;
        back.inside = [&] { OM_undo(mark); };
        const kvtest::Raised r = raised([&] { row.walk(collection, back); });
        EXPECT_TRUE(back.ran);
        EXPECT_EQ(back.raised.code, 580046);
        EXPECT_NE(back.raised.message.find("from inside a walk that started after it"), std::string::npos)
            << back.raised.message;
        EXPECT_EQ(r.code, 0) << r.message;
        EXPECT_TRUE(OM_valid_pointer(collection));
        EXPECT_TRUE(OM_is_valid_undo_mark(mark));

        // A walk left by an error is no longer listed: outside it the same going back is done.
        WalkCall leaving;
        leaving.pass_on = true;
        leaving.inside = [] { OM_undo(OM_ask_latest_undo_mark()); };
        EXPECT_EQ(raised([&] { row.walk(collection, leaving); }).code, 580046);
        EXPECT_TRUE(OM_undo(mark));
    }
}

// ---- iterators ---------------------------------------------------------------------------------

TEST_F(GoingBack, AnIteratorRefusesToStepAfterGoingBackPastItsLastStep)
{
    struct Row {
        const char *name;
        std::function<void *()> make;
        std::function<void(void *, void *)> insert;
    };
    const Row rows[] = {
        {"double-hash set", [&] { return tagged(); }, [](void *s, void *m) { OM_insert_into_set(s, m); }},
        {"ordered set", [&] { return ordered_set(); }, [](void *s, void *m) { OM_insert_into_b2tree_set(s, m); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Going back to a mark placed after the last step changes nothing the iterator holds
        // (an older mark stays current meanwhile).
        const int outer = OM_place_undo_mark();
        void *s = row.make();
        for (int i = 0; i < 4; ++i)
            row.insert(s, tagged());
        OM_set_iterator_t *it = OM_create_set_iterator(s);
        ASSERT_NE(OM_next_member_of_set(it), nullptr);
        // Also after many such undos.
        for (int i = 0; i < 50; ++i) {
            const int after_step = OM_place_undo_mark();
            tagged();
            ASSERT_TRUE(OM_undo(after_step));
        }
        int seen = 1;
        while (OM_next_member_of_set(it))
            ++seen;
        EXPECT_EQ(seen, 4);
        OM_delete_set_iterator(it);
        OM_remove_undo_mark(outer);

        // Going back to a mark placed before it: the set itself is gone.
        const int before = OM_place_undo_mark();
        void *fresh = row.make();
        for (int i = 0; i < 4; ++i)
            row.insert(fresh, tagged());
        it = OM_create_set_iterator(fresh);
        ASSERT_NE(OM_next_member_of_set(it), nullptr);
        ASSERT_TRUE(OM_undo(before));
        const kvtest::Raised r = raised([&] { OM_next_member_of_set(it); });
        EXPECT_EQ(r.code, 580093);
        EXPECT_NE(r.message.find("after going back to an earlier undo mark"), std::string::npos) << r.message;
        OM_delete_set_iterator(it);
    }
}

} // namespace
