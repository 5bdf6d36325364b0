// Object hash sets on the booted world: growth and shrinking at the table's thresholds, the
// tombstone left in deleted cells and reused by inserts, random operations checked against
// std::unordered_set, walks, flattening and next member in cell order, re-placing members that
// sit in the wrong cells (as after a load), a walk whose callback rebuilds the table, undo, the
// class checker's findings and the argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_ohs.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "objects/core/om_ohs_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;

using Sink = omtest::CheckSink;

// Fixture holding one plain class and a pool of its objects. Tests drive the set through its
// public calls, then compare the result with the raw cells of the table object, so that both the
// answers and the stored layout are checked.
class Ohs : public ::testing::Test {
protected:
    int plain_class = 0;
    std::vector<void *> objects;

    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        plain_class = OM_create_class(nullptr, OM_object_c, "t_plain");
        OM_create_attribute(plain_class, "k", OM_type_int, 0, nullptr, 0, -1);
        // The pool must cover the highest index a test uses. The random test picks from the whole
        // pool, and the walk that grows its own set takes objects from 100 up to 419.
        for (int k = 0; k < 600; ++k)
            objects.push_back(OM_create_object(plain_class));
    }

    static OM_oset_t *make() { return static_cast<OM_oset_t *>(OM_create_oset()); }
    // Number of cells in the table, free and deleted ones included; the number of members is
    // s->size.
    static int space(const OM_oset_t *s) { return s->table_object->number_of_elements; }
    static void **cells(const OM_oset_t *s) { return s->table_object->values(); }

    /* The cell an object's probe sequence starts at, computed from the scheme. */
    static int first_cell(const void *object, int n) { return int(MACH_hash_address_unbounded(object) & unsigned(n - 1)); }

    static std::vector<void *> walk(OM_oset_t *s)
    {
        std::vector<void *> seen;
        // The callback returns 0 each time because a true result would end the walk early. The
        // vector travels through the data pointer, as a lambda with captures could not be passed
        // as a plain function.
        OM_for_all_in_oset(s, [](void *m, void *d) -> kv_logical {
            static_cast<std::vector<void *> *>(d)->push_back(m);
            return 0;
        }, &seen);
        return seen;
    }

    /* Members read straight from the cells, in cell order. */
    static std::vector<void *> in_cells(const OM_oset_t *s)
    {
        std::vector<void *> v;
        // Two kinds of cell hold no member: null for a free one and the tombstone for a deleted
        // one.
        for (int i = 0; i < space(s); ++i)
            if (cells(s)[i] && cells(s)[i] != static_cast<void *>(OM_ask_tombstone()))
                v.push_back(cells(s)[i]);
        return v;
    }

    static void expect_clean(OM_oset_t *s)
    {
        // The checker writes its findings to the sink, so a failure here prints what it found.
        Sink sink;
        EXPECT_EQ(OM__check_oset(s, &sink.sink, nullptr), OM_check_ok) << sink.text();
    }
};

TEST_F(Ohs, GrowsBeforeTheThirteenthCellAndShrinksWhenDeletedCellsPileUp)
{
    OM_oset_t *s = make();
    EXPECT_EQ(space(s), 16);
    EXPECT_EQ(OM_sizeof_oset(s), 0);
    for (int k = 0; k < 12; ++k)
        ASSERT_TRUE(OM_insert_into_oset(s, objects[size_t(k)]));
    EXPECT_EQ(space(s), 16); /* (11 + 1) * 100 / 16 = 75 */
    ASSERT_TRUE(OM_insert_into_oset(s, objects[12]));
    EXPECT_EQ(space(s), 32); /* (12 + 1) * 100 / 16 = 81 */
    EXPECT_EQ(s->size, 13);
    // size counts members, while count also includes deleted cells. With no deletes so far the two
    // agree.
    EXPECT_EQ(s->count, 13);
    expect_clean(s);

    /* Deleting down from 13 members: the rebuild comes once count > 2 * size. */
    for (int k = 0; k < 6; ++k)
        ASSERT_TRUE(OM_delete_from_oset(s, objects[size_t(k)]));
    EXPECT_EQ(s->size, 7);
    EXPECT_EQ(s->count, 13); /* 13 <= 2 * 7 */
    ASSERT_TRUE(OM_delete_from_oset(s, objects[6])); /* 13 > 2 * 6 */
    EXPECT_EQ(s->size, 6);
    EXPECT_EQ(s->count, 6);
    EXPECT_EQ(space(s), 16); /* wanted 2 * 6 - 1 = 11 */
    for (int k = 7; k < 13; ++k)
        EXPECT_TRUE(OM_is_member_of_oset(s, objects[size_t(k)])) << k;
    expect_clean(s);
}

TEST_F(Ohs, InsertTwiceAndDeleteTheOnlyMember)
{
    // Covers the return values: true only when the call really changed the set, so a repeated
    // insert and a delete of a non-member both answer false.
    OM_oset_t *s = make();
    EXPECT_TRUE(OM_insert_into_oset(s, objects[0]));
    EXPECT_FALSE(OM_insert_into_oset(s, objects[0]));
    EXPECT_EQ(OM_sizeof_oset(s), 1);
    EXPECT_FALSE(OM_delete_from_oset(s, objects[1]));
    EXPECT_TRUE(OM_delete_from_oset(s, objects[0]));
    EXPECT_FALSE(OM_delete_from_oset(s, objects[0]));
    EXPECT_EQ(space(s), 16);
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(s->size, 0);
    // The last delete leaves count 1 and size 0. As 1 > 2 * 0, the table is rebuilt, and not even
    // a tombstone remains in the 16 cells.
    EXPECT_EQ(std::count(cells(s), cells(s) + 16, nullptr), 16);
}

TEST_F(Ohs, DeletedCellHoldsTheTombstoneAndIsReused)
{
    OM_oset_t *s = make();
    for (int k = 0; k < 6; ++k)
        OM_insert_into_oset(s, objects[size_t(k)]);
    // This pointer stays good only while the table is not rebuilt. Six members in 16 cells are
    // well under the growth threshold, and the delete below leaves count 6 against 2 * 5 = 10, so
    // neither step triggers a rebuild.
    void **c = cells(s);
    const int at = int(std::find(c, c + 16, objects[3]) - c);
    ASSERT_LT(at, 16);
    ASSERT_TRUE(OM_delete_from_oset(s, objects[3]));
    EXPECT_EQ(c[at], static_cast<void *>(OM_ask_tombstone()));
    // The deleted cell still counts as used; only size drops.
    EXPECT_EQ(s->count, 6);
    EXPECT_EQ(s->size, 5);
    /* A walk and the next-member scan pass over the deleted cell. */
    const std::vector<void *> seen = walk(s);
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), objects[3]), 0);
    /* The object's own probe sequence meets its old cell: the insert takes it back. */
    ASSERT_TRUE(OM_insert_into_oset(s, objects[3]));
    EXPECT_EQ(c[at], objects[3]);
    // Taking over a tombstone adds no used cell, so count stays 6 while size goes from 5 back to
    // 6.
    EXPECT_EQ(s->count, 6);
    expect_clean(s);
}

TEST_F(Ohs, AgreesWithUnorderedSet)
{
    // The fixed seed repeats the same picks and operations on each run, though cell positions
    // still depend on the objects' addresses.
    std::mt19937 rng(4646);
    OM_oset_t *s = make();
    std::unordered_set<void *> ref;
    std::uniform_int_distribution<size_t> pick(0, objects.size() - 1);
    for (int step = 0; step < 20000; ++step) {
        void *o = objects[pick(rng)];
        // Inserts are drawn twice as often as deletes, so membership settles near two thirds of
        // the pool, about 400 objects. That is enough to force several growths while deleted cells
        // keep appearing.
        switch (rng() % 4) {
        case 0:
        case 1:
            ASSERT_EQ(bool(OM_insert_into_oset(s, o)), ref.insert(o).second) << step;
            break;
        case 2:
            ASSERT_EQ(bool(OM_delete_from_oset(s, o)), ref.erase(o) == 1) << step;
            break;
        default:
            ASSERT_EQ(bool(OM_is_member_of_oset(s, o)), ref.count(o) == 1) << step;
        }
        ASSERT_EQ(OM_sizeof_oset(s), int(ref.size()));
        if (step % 2500 == 0) {
            expect_clean(s);
            /* Over 80 % never, and a deleted-cell pile never above twice the members. */
            EXPECT_LE(int64_t(s->count) * 100 / space(s), 80);
        }
    }
    std::vector<void *> seen = walk(s);
    // The first comparison ignores order and checks membership against the reference; the next one
    // requires the walk to follow cell order exactly.
    EXPECT_EQ(std::unordered_set<void *>(seen.begin(), seen.end()), ref);
    EXPECT_EQ(seen, in_cells(s));

    int n = -1;
    void **flat = nullptr;
    // The flattened array belongs to the caller, who releases it with SM_free.
    OM_flatten_oset(s, &n, &flat);
    ASSERT_EQ(n, int(ref.size()));
    EXPECT_EQ(std::vector<void *>(flat, flat + n), seen);
    SM_free(flat);

    std::vector<void *> stepped;
    // Null asks for the first member, and a null answer marks the end.
    for (void *m = OM_next_member_of_oset(s, nullptr); m; m = OM_next_member_of_oset(s, m))
        stepped.push_back(m);
    EXPECT_EQ(stepped, seen);
    expect_clean(s);

    OM_delete_all_from_oset(s);
    // Emptying also brings the table back to its starting 16 cells, whatever size it had grown to.
    EXPECT_EQ(space(s), 16);
    EXPECT_EQ(s->size, 0);
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(OM_next_member_of_oset(s, nullptr), nullptr);
}

TEST_F(Ohs, NextMemberEndsAndWalkStops)
{
    OM_oset_t *s = make();
    for (int k = 0; k < 5; ++k)
        OM_insert_into_oset(s, objects[size_t(k)]);
    std::vector<void *> order = in_cells(s);
    EXPECT_EQ(OM_next_member_of_oset(s, nullptr), order.front());
    EXPECT_EQ(OM_next_member_of_oset(s, order.back()), nullptr);
    // objects[100] was never inserted. Asking for the member after it raises an error, whereas
    // asking after the last member simply answers null.
    kvtest::Raised r = raised([&] { OM_next_member_of_oset(s, objects[100]); });
    EXPECT_EQ(r.code, 580135);
    EXPECT_NE(r.message.find("which should be found in oset"), std::string::npos) << r.message;

    int calls = 0;
    // Carries the call counter and the member at which the callback returns true.
    struct Stop {
        int *calls;
        void *at;
    } stop{&calls, order[2]};
    EXPECT_TRUE(OM_for_all_in_oset(s, [](void *m, void *d) -> kv_logical {
        auto *st = static_cast<Stop *>(d);
        ++*st->calls;
        return m == st->at;
    }, &stop));
    // The walk visits order[0], order[1] and order[2], then stops, and its true result reports the
    // early end.
    EXPECT_EQ(calls, 3);
}

TEST_F(Ohs, MembersInWrongCellsAreRePlaced)
{
    /* As after a load: members sit where other addresses hashed. Shift every member one cell on
       from where it is, so that most are off their probe sequences. */
    OM_oset_t *s = make();
    for (int k = 0; k < 10; ++k)
        OM_insert_into_oset(s, objects[size_t(k)]);
    std::vector<void *> moved(16, nullptr);
    // Every cell's content moves seven places on, wrapping at the end: cell 2 goes to 9, and cell
    // 12 goes to (12 + 7) & 15 = 3.
    for (int i = 0; i < 16; ++i)
        moved[size_t((i + 7) & 15)] = cells(s)[i];
    // The cells are about to be written directly, without a set operation, so the table object is
    // logged by hand first.
    OM__log(reinterpret_cast<OM_object_t *>(s->table_object));
    std::copy(moved.begin(), moved.end(), cells(s));
    Sink broken;
    // The move keeps the number of members and of used cells, so both counts are still right and
    // the checker has only the placement to complain about.
    EXPECT_EQ(OM__check_oset(s, &broken.sink, nullptr), OM_check_failed);
    EXPECT_NE(broken.text().find("failed to refind slot"), std::string::npos) << broken.text();

    OM_rebuild_oset(s);
    EXPECT_EQ(space(s), 16);
    EXPECT_EQ(s->size, 10);
    EXPECT_EQ(s->count, 10);
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(OM_is_member_of_oset(s, objects[size_t(k)])) << k;
    expect_clean(s);
    /* Each member sits on its own probe sequence; one whose first cell is free sits there. */
    for (int i = 0; i < 16; ++i) {
        void *m = cells(s)[i];
        // A member away from its first cell must have been pushed on by a collision, so that first
        // cell cannot be free. A null there would end a lookup before it reached the member.
        if (m && first_cell(m, 16) != i) {
            EXPECT_NE(cells(s)[first_cell(m, 16)], nullptr) << i;
        }
    }
}

TEST_F(Ohs, CheckerFindsBrokenCounts)
{
    OM_oset_t *s = make();
    for (int k = 0; k < 3; ++k)
        OM_insert_into_oset(s, objects[size_t(k)]);
    OM_delete_from_oset(s, objects[0]); /* count 3, size 2: no rebuild (3 <= 4) */
    OM__log(reinterpret_cast<OM_object_t *>(s));
    // Both stored numbers are made wrong at once, to show that the checker counts the cells itself
    // and reports each mismatch separately.
    s->size = 5;
    s->count = 9;
    Sink sink;
    EXPECT_EQ(OM__check_oset(s, &sink.sink, nullptr), OM_check_failed);
    char size_line[96], count_line[96];
    // The message gives the counted size, then the stored one: 2 members found, 5 stored.
    std::snprintf(size_line, sizeof size_line, "oset &%p size is wrong 2 5", static_cast<void *>(s));
    // Here the numbers are members found, deleted cells found and the stored count: 2 and 1 add up
    // to 3, not 9.
    std::snprintf(count_line, sizeof count_line, "oset &%p count is wrong 2 1 9", static_cast<void *>(s));
    EXPECT_NE(sink.text().find(size_line), std::string::npos) << sink.text();
    EXPECT_NE(sink.text().find(count_line), std::string::npos) << sink.text();
}

TEST_F(Ohs, WalkSurvivesACallbackThatRebuildsTheTable)
{
    OM_oset_t *s = make();
    for (int k = 0; k < 12; ++k)
        OM_insert_into_oset(s, objects[size_t(k)]);
    struct Grow {
        OM_oset_t *s;
        std::vector<void *> *objects;
        int next;
    } g{s, &objects, 100};
    // Each callback inserts 40 new objects into the set being walked, so the table is replaced
    // while the walk is still running over it.
    OM_for_all_in_oset(s, [](void *, void *d) -> kv_logical {
        auto *gr = static_cast<Grow *>(d);
        for (int i = 0; i < 40; ++i)
            OM_insert_into_oset(gr->s, (*gr->objects)[size_t(gr->next++)]);
        // Ends the walk once next passes 400. Starting at 100 in steps of 40, that happens after
        // eight calls at 420, which stays inside the pool.
        return gr->next > 400;
    }, &g);
    EXPECT_GT(space(s), 16);
    // The expected size is worked out from g.next, so it holds however many times the callback
    // ran.
    EXPECT_EQ(s->size, 12 + (g.next - 100));
    expect_clean(s);
}

TEST_F(Ohs, ChangesAreUndone)
{
    OM_oset_t *s = make();
    for (int k = 0; k < 5; ++k)
        OM_insert_into_oset(s, objects[size_t(k)]);
    const std::vector<void *> before = in_cells(s);
    // The mark is placed after the first five inserts, so undoing to it must keep those and take
    // back everything later.
    const int mark = OM_place_undo_mark();
    for (int k = 5; k < 60; ++k)
        OM_insert_into_oset(s, objects[size_t(k)]);
    for (int k = 0; k < 3; ++k)
        OM_delete_from_oset(s, objects[size_t(k)]);
    // Makes sure the table really was replaced by a larger one; otherwise the undo would not be
    // tested on a change of table.
    ASSERT_GT(space(s), 16);
    OM_undo(mark);
    EXPECT_EQ(space(s), 16);
    // Compares cell order as well as membership, so the old table's contents have to come back,
    // not just an equal set.
    EXPECT_EQ(in_cells(s), before);
    EXPECT_EQ(s->size, 5);
    EXPECT_EQ(s->count, 5);
    expect_clean(s);

    const int again = OM_place_undo_mark();
    OM_delete_all_from_oset(s);
    EXPECT_EQ(OM_sizeof_oset(s), 0);
    OM_undo(again);
    EXPECT_EQ(in_cells(s), before);
}

TEST_F(Ohs, ArgumentChecks)
{
    if (MACH__checking_level == 0)
        GTEST_SKIP() << "the argument checks run at checking level 1";
    OM_oset_t *s = make();
    void *stone = OM_ask_tombstone();
    // Pairs an expected assertion text with the call that must raise it. std::function is used
    // because some of the lambdas capture the set and others capture nothing.
    struct Case {
        const char *text;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"Assertion failed: oset != NULL", [] { OM_sizeof_oset(nullptr); }},
        {"Assertion failed: OM_ask_object_class(oset) == OM_oset_c", [&] { OM_insert_into_oset(objects[0], objects[1]); }},
        {"Assertion failed: object != NULL", [&] { OM_insert_into_oset(s, nullptr); }},
        {"Assertion failed: object != TOMBSTONE", [&] { OM_insert_into_oset(s, stone); }},
        {"Assertion failed: object != TOMBSTONE", [&] { OM_is_member_of_oset(s, stone); }},
        {"Assertion failed: object != (OM_object_p_t) oset", [&] { OM_is_member_of_oset(s, s); }},
        {"Assertion failed: OM_is_subclass(OM_ask_object_class(object), OM_oset_c)", [&] { OM_rebuild_oset(objects[0]); }},
    };
    for (const Case &c : cases) {
        kvtest::Raised r = raised(c.call);
        EXPECT_NE(r.message.find(c.text), std::string::npos) << c.text << " / " << r.message;
    }
    // None of the refused inserts left anything behind in the set.
    EXPECT_EQ(OM_sizeof_oset(s), 0);
}

} // namespace
