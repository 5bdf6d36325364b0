// The back-pointer manager on the booted object manager, checked against a model of its own
// (a std::unordered_multimap from referencee tag to {referencer, attribute, sequence number},
// newest = highest number), its error codes, windows, growth, statistics and undo; and the
// pointer and tag stores: the subobject check, subobject owners, two-way back-references moved
// on replace and removed on deletion, tombstone exemptions, the tag class check, and the
// element, range and replace forms of both families.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <torvo/bpm.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_class.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/core/om_class_internal.h"
#include "objects/om_fixture.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;

// Failed assertions of different kinds all raise this one code, so the tests that expect it also
// search the message text to tell which check fired.
constexpr int kInternalError = 65;

/* A schema of test classes on the booted world:
     thing (tagged)  p pointer, p2 two-way pointer, sub subobject pointer, ps two-way pointer
                     array (variable), pf pointer[4], u u_pointer, t two-way tag, ts two-way tag
                     array (variable), tf tag[4], tc tag restricted to thing, n int
     part (subobject of nothing else)
     other (tagged, unrelated to thing) */
class World : public ::testing::Test {
protected:
    // Class and attribute ids are handed out at run time, so they are filled in again by SetUp for
    // each test; zero only marks them as not yet created.
    int thing = 0, part = 0, other = 0;
    int p = 0, p2 = 0, sub = 0, ps = 0, pf = 0, u = 0, t = 0, ts = 0, tf = 0, tc = 0, n = 0;
    OM_root_object_s *root = nullptr;
    // Objects get their tags from this file by way of root. An object that is never attached to
    // root belongs to no file and cannot be given a tag, which one of the store tests relies on.
    TAG_file_t *file = nullptr;

    // Runs before every test. The basics come up before the object manager, and the schema before
    // its classes. All three classes exist before the attributes are made, because tc names thing
    // as the class its values must have. The file comes before the root object that is created in
    // it.
    void SetUp() override
    {
        SYS_init_basics();
        OM_init_module();
        auto *schema = OM_create_schema("ptrtest", 1);
        thing = OM_create_class(schema, OM_tagged_object_c, "thing");
        part = OM_create_class(schema, OM_subobject_c, "part");
        other = OM_create_class(schema, OM_tagged_object_c, "other");
        // A dimension of -1 makes the attribute a variable-length array whose slot holds a
        // separate array object, while 4 makes a fixed array with subscripts 0 to 3 inside the
        // object itself.
        const int variable[] = {-1}, four[] = {4};
        p = omtest::simple_attribute(thing, "p", OM_type_pointer);
        p2 = omtest::simple_attribute(thing, "p2", OM_type_pointer, OM_prop_two_way);
        sub = omtest::simple_attribute(thing, "sub", OM_type_pointer, OM_prop_subobject);
        ps = OM_create_attribute(thing, "ps", OM_type_pointer, 1, variable, OM_prop_two_way, -1);
        pf = OM_create_attribute(thing, "pf", OM_type_pointer, 1, four, 0, -1);
        u = omtest::simple_attribute(thing, "u", OM_type_u_pointer);
        t = omtest::simple_attribute(thing, "t", OM_type_tag, OM_prop_two_way);
        ts = OM_create_attribute(thing, "ts", OM_type_tag, 1, variable, OM_prop_two_way, -1);
        tf = OM_create_attribute(thing, "tf", OM_type_tag, 1, four, 0, -1);
        tc = omtest::simple_attribute(thing, "tc", OM_type_tag, 0, thing);
        n = omtest::simple_attribute(thing, "n", OM_type_int);
        file = omtest::om_file("pointer tests");
        root = OM_create_root_object(nullptr, file);
    }

    // Creation alone gives an object without a home. Initialising it against root places it in the
    // file, and only then can tag() be asked of it or a two-way attribute refer to it.
    void *make(int class_id)
    {
        void *o = OM_create_object(class_id);
        OM_init_tagged_object(o, root);
        return o;
    }
    void *make() { return make(thing); }
    // A part is not attached to root. It learns its owner when it is stored in the sub attribute.
    void *make_part() { return OM_create_object(part); }

    static TAG_t tag(const void *o) { return OM_ask_object_tag(o); }
    OM_attribute_s *att(int id) { return OM_ask_attribute_p(thing, id); }
    /* The array held by a variable attribute's slot. */
    void *read_vla(const void *o, int id)
    {
        // The slot is copied out raw instead of going through the ask functions, because the tests
        // want the array object itself and not its elements. The offset is looked up in thing, so
        // the object passed in must be of that class.
        void *v;
        std::memcpy(&v, static_cast<const char *>(o) + OM_ask_attribute_offset(thing, id), sizeof v);
        return v;
    }

    /* The referencers of a referencee, newest first, as the manager walks them. */
    static std::vector<std::pair<void *, OM_attribute_s *>> walk(TAG_t referencee)
    {
        // The callback has no captures, so that it converts to a plain function pointer; the
        // vector travels through the data argument instead. The pairs come out in the order the
        // manager visits them, which lets callers compare order as well as content.
        std::vector<std::pair<void *, OM_attribute_s *>> v;
        BPM_traverse_backreferences_p(
            referencee,
            [](void *r, OM_attribute_s *a, void *data) {
                static_cast<std::vector<std::pair<void *, OM_attribute_s *>> *>(data)->emplace_back(r, a);
            },
            &v);
        return v;
    }

    static BPM_statistics_t statistics()
    {
        BPM_statistics_t s;
        BPM_ask_statistics(&s);
        return s;
    }
};

/* ---- the back-pointer manager ---------------------------------------------------------------- */

using Bpm = World;

TEST_F(Bpm, SchemaHasItsFixedIdsAndTransientClasses)
{
    OM_schema_s *schema = OM_lookup_schema("BPM", 1);
    ASSERT_NE(schema, nullptr);
    // The ids are the object ids of the class and attribute objects within their schema, not the
    // run-time ids that the lookup functions return. The test fails if a definition is inserted or
    // reordered so that these numbers shift.
    const struct {
        const char *name;
        uint32_t id;
        std::vector<std::pair<const char *, uint32_t>> attributes;
    } rows[] = {
        {"BPM_module_root", 10,
         {{"hash_table", 13}, {"current_table_size", 14}, {"hash_mask", 15}, {"current_entry_count", 16},
          {"number_of_growths", 17}}},
        {"BPM_hash_table_entry", 11, {{"next", 18}, {"backpointers", 19}, {"tag_hashed", 20}}},
        {"BPM_backpointer", 12, {{"next", 21}, {"att", 22}, {"referencer", 23}}},
    };
    for (const auto &r : rows) {
        const int cls = OM_lookup_class(r.name);
        ASSERT_GT(cls, 0) << r.name;
        EXPECT_EQ(OM_ask_class_schema(cls), static_cast<void *>(schema));
        EXPECT_EQ(OM_ask_object_id_of_object(OM_ask_class_of_class_id(cls)), r.id) << r.name;
        EXPECT_TRUE(OM_ask_class_of_class_id(cls)->properties & OM_class_prop_transient) << r.name;
        for (const auto &[name, id] : r.attributes) {
            // The name "next" occurs in two of the classes, with ids 18 and 21. The lookup by name
            // gives one attribute id for both, and asking for that id within the class picks out
            // the right attribute object.
            const int a = OM_lookup_attribute(name);
            EXPECT_EQ(OM_ask_object_id_of_object(OM_ask_attribute_p(cls, a)), id) << r.name << "." << name;
            EXPECT_TRUE(OM_ask_attribute_properties(cls, a) & OM_prop_transient) << name;
        }
    }
    EXPECT_EQ(BPM_ask_backpointer_class(), OM_lookup_class("BPM_backpointer"));
}

TEST_F(Bpm, StatisticsOfTheFreshTable)
{
    char *text = nullptr;
    size_t size = 0;
    // The memory stream sets text and size reliably only once it is flushed or closed, so it is
    // closed before the text is read. The buffer belongs to the caller and is released with free.
    FILE *stream = open_memstream(&text, &size);
    BPM_custom_print_statistics(stream, fprintf);
    std::fclose(stream);
    EXPECT_EQ(std::string(text), "\n\nBackpointer Manager Statistics\n"
                                 "==============================\n"
                                 "Number of backreferences stored 0\n"
                                 "Most backreferences from a single tag 0\n"
                                 "Number of tags with backreferences 0\n"
                                 "Hashtable size 4096\n"
                                 "Longest hashtable chain 0\n"
                                 "Number of times hashtable grown 0\n");
    std::free(text);
}

TEST_F(Bpm, DuplicatesAreKeptAndRemovedNewestFirst)
{
    void *a = make(), *b = make(), *target = make();
    const TAG_t x = tag(target);
    // Three records are added for one referencee, two of them from the same referencer with
    // different attributes. Reading newest first gives a by t, then b with no attribute, then a by
    // p2.
    BPM_add_reference_p(a, x, att(p2));
    BPM_add_reference_p(b, x, nullptr);
    BPM_add_reference_p(a, x, att(t));
    EXPECT_EQ(BPM_count_references_p(a, x), 2);
    EXPECT_EQ(BPM_count_all_backreferences(x), 3);
    using V = std::vector<std::pair<void *, OM_attribute_s *>>;
    EXPECT_EQ(walk(x), (V{{a, att(t)}, {b, nullptr}, {a, att(p2)}}));

    /* With an attribute only a back-pointer of that attribute goes; without one the newest. */
    BPM_remove_reference_p(a, x, att(p2));
    // Asking for p2 passed over the newer record of a by t and took the oldest of the three, so
    // the attribute narrows the search before newness decides.
    EXPECT_EQ(walk(x), (V{{a, att(t)}, {b, nullptr}}));
    BPM_remove_reference_p(b, x, nullptr);
    EXPECT_TRUE(BPM_has_reference_p(a, x, att(t)));
    EXPECT_FALSE(BPM_has_reference_p(a, x, att(p2)));
    EXPECT_EQ(statistics().entry_count, 1);
    // The tag form names no attribute, so it takes whichever record from this referencer is
    // newest, here the one for t. It is also the last record for x, so the table entry for x goes
    // with it and the entry count falls from 1 to 0.
    BPM_remove_reference(tag(a), x);
    EXPECT_EQ(BPM_count_all_backreferences(x), 0);
    EXPECT_EQ(statistics().entry_count, 0);
    EXPECT_TRUE(BPM_check_structures(false, true));
}

TEST_F(Bpm, TagFormsResolveTheReferencer)
{
    void *a = make(), *b = make(), *target = make();
    const TAG_t x = tag(target);
    // The tag forms record no attribute, so the two records are identical and only their number
    // and position can be checked.
    BPM_add_reference(tag(a), x);
    BPM_add_reference(tag(a), x);
    EXPECT_EQ(BPM_count_references(tag(a), x), 2);
    EXPECT_TRUE(BPM_has_reference(tag(a), x));
    EXPECT_FALSE(BPM_has_reference(tag(b), x));

    // Only one of the two records moves from a to b. Had the replacement been a removal followed
    // by an addition, the walk could not tell it apart here, as the newest record is at the front
    // either way; the random test below covers records further back.
    BPM_replace_referencer(tag(a), tag(b), x);
    EXPECT_EQ(BPM_count_references(tag(a), x), 1);
    EXPECT_EQ(BPM_count_references(tag(b), x), 1);
    using V = std::vector<std::pair<void *, OM_attribute_s *>>;
    EXPECT_EQ(walk(x), (V{{b, nullptr}, {a, nullptr}})) << "the newest back-pointer changed referencer in place";
}

TEST_F(Bpm, TraversalsBothWays)
{
    void *a = make(), *b = make(), *x = make(), *y = make();
    // Object a refers to x once and to y twice, while b refers to x once. The double reference to
    // y must show up twice in the forward walk.
    BPM_add_reference_p(a, tag(x), nullptr);
    BPM_add_reference_p(b, tag(x), nullptr);
    BPM_add_reference_p(a, tag(y), nullptr);
    BPM_add_reference_p(a, tag(y), nullptr);

    std::vector<TAG_t> got;
    auto collect = [](TAG_t tg, void *data) { static_cast<std::vector<TAG_t> *>(data)->push_back(tg); };
    BPM_traverse_backreferences(tag(x), collect, &got);
    EXPECT_EQ(got, (std::vector<TAG_t>{tag(b), tag(a)}));

    got.clear();
    BPM_traverse_forward_references(tag(a), collect, &got);
    // Both sides are sorted because the test promises no order for forward references. The
    // backward walk above is compared unsorted, since newest first is part of its contract.
    std::sort(got.begin(), got.end());
    std::vector<TAG_t> expected{tag(x), tag(y), tag(y)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);

    /* A referencer inside a pointer array is named by the array's top object. */
    void *owner = make();
    // The temporary vector lives until the end of the full statement, so its data pointer stays
    // valid during the call. This store adds the newest back-pointer to x, which is why the owner
    // is expected at the front.
    OM_set_pointer_elem(owner, ps, x, 1, std::vector<int>{0}.data());
    got.clear();
    BPM_traverse_backreferences(tag(x), collect, &got);
    EXPECT_EQ(got.front(), tag(owner));

    /* A function that removes each back-pointer it is handed while the walk runs. */
    struct Ctx {
        TAG_t referencee;
        int calls;
    } ctx{tag(x), 0};
    // Three records stand at this point, from owner, b and a. Those of a and b have no attribute,
    // so their removal takes the newest record from that referencer, which is the one just handed
    // over because each refers to x only once. The walk must therefore reach the next record
    // without relying on the one the callback has removed.
    BPM_traverse_backreferences_p(
        tag(x),
        [](void *r, OM_attribute_s *a, void *data) {
            auto *c = static_cast<Ctx *>(data);
            ++c->calls;
            BPM_remove_reference_p(r, c->referencee, a);
        },
        &ctx);
    EXPECT_EQ(ctx.calls, 3);
    EXPECT_EQ(BPM_count_all_backreferences(tag(x)), 0);
}

TEST_F(Bpm, AskBackreferencesWindows)
{
    void *target = make();
    std::vector<void *> referencers;
    for (int i = 0; i < 5; ++i) {
        referencers.push_back(make());
        BPM_add_reference_p(referencers.back(), tag(target), nullptr);
    }
    /* Position i (newest first) holds referencers[4 - i]. */
    const struct {
        int maximum, offset;
        std::vector<int> positions;
    } rows[] = {{4, 2, {2, 3}}, {4, 4, {}}, {5, 0, {0, 1, 2, 3, 4}}, {9, 3, {3, 4}}, {0, 0, {}}};
    for (const auto &r : rows) {
        // The array is longer than any window and filled with a marker value, so a write past the
        // expected tags shows up. The count must be the full 5 each time, however small the
        // window.
        std::vector<TAG_t> tags(8, 0xdead);
        int count = -1;
        BPM_ask_backreferences(tag(target), r.maximum, r.offset, 0, tags.data(), 0, &count);
        EXPECT_EQ(count, 5);
        for (size_t k = 0; k < tags.size(); ++k) {
            const TAG_t want = k < r.positions.size() ? tag(referencers[size_t(4 - r.positions[k])]) : 0xdead;
            EXPECT_EQ(tags[k], want) << "maximum " << r.maximum << " offset " << r.offset << " slot " << k;
        }
    }
    int count = -1;
    // A referencee without records gives a count of 0, and the null array is accepted because
    // there is nothing to write into it.
    BPM_ask_backreferences(tag(make()), 3, 0, 0, nullptr, 0, &count);
    EXPECT_EQ(count, 0);
}

TEST_F(Bpm, Errors)
{
    void *a = make(), *b = make(), *target = make();
    const TAG_t x = tag(target);
    char text[200];
    std::snprintf(text, sizeof text, "There is no BPM reference from thing &%p to thing %u", a, x);
    // The row for the negative maximum also passes a negative offset, which fixes the order of the
    // checks: the maximum is reported first. The expected text holds the address of a and the tag
    // of x, so it is formatted once and shared by the first three rows.
    const omtest::ExpectedError rows[] = {
        {"remove", [&] { BPM_remove_reference_p(a, x, nullptr); }, 620001, text},
        {"remove by tag", [&] { BPM_remove_reference(tag(a), x); }, 620001, text},
        {"replace", [&] { BPM_replace_referencer(tag(a), tag(b), x); }, 620001, text},
        {"negative maximum", [&] { int c; BPM_ask_backreferences(x, -1, -2, 0, nullptr, 0, &c); }, 620004,
         "Negative maximum number of returned references (-1) forbidden"},
        {"negative offset", [&] { int c; BPM_ask_backreferences(x, 1, -2, 0, nullptr, 0, &c); }, 620003,
         "Negative offset (-2) forbidden"},
    };
    omtest::expect_errors(rows);
    /* A reference from another referencer or with another attribute is not the one asked for. */
    BPM_add_reference_p(b, x, att(p2));
    // The only record for x comes from b by p2. The first call has the wrong referencer and the
    // second the right referencer with the wrong attribute; both must fail and leave the record in
    // place.
    EXPECT_EQ(raised([&] { BPM_remove_reference_p(a, x, nullptr); }).code, 620001);
    EXPECT_EQ(raised([&] { BPM_remove_reference_p(b, x, att(t)); }).code, 620001);
    EXPECT_EQ(BPM_count_all_backreferences(x), 1) << "nothing changed by the failures";

    EXPECT_STREQ(ERROR_decode(620001), "An attempt was made to remove or replace a non-existent reference");
    EXPECT_STREQ(ERROR_decode(620006), "The general reference type was used where forbidden");

    // This comes last because the manager cannot be used in this test once it has been shut down.
    BPM_exit_module();
    const kvtest::Raised r = raised([] { BPM_check_structures(true, false); });
    EXPECT_EQ(r.code, 620002);
    EXPECT_EQ(r.message, "The BPM has not been initialised");
}

TEST_F(Bpm, CheckingModeAssertions)
{
    if (MACH__checking_level == 0)
        GTEST_SKIP() << "assertions run only with checking on";
    void *a = make();
    const struct {
        std::function<void()> f;
        const char *message;
    } rows[] = {
        {[&] { BPM_add_reference_p(nullptr, tag(a), nullptr); }, "Assertion failed: referencer_p != NULL"},
        {[&] { BPM_add_reference_p(a, 0, nullptr); }, "Assertion failed: referencee != null_tag"},
        {[&] { BPM_add_reference(0, tag(a)); }, "Assertion failed: referencer != null_tag"},
        {[&] { BPM_add_reference_p(a, 0x7ffff00u, nullptr); }, "Assertion failed: TAG_allocated_tag(referencee)"},
    };
    // The assertion text is searched for rather than compared whole, because the raised message
    // may carry more than the failed condition.
    for (const auto &r : rows) {
        const kvtest::Raised got = raised(r.f);
        EXPECT_EQ(got.code, kInternalError) << r.message;
        EXPECT_NE(got.message.find(r.message), std::string::npos) << got.message;
    }
}

/* Random adds, removes and replaces against the model; then everything is undone. */
TEST_F(Bpm, AgreesWithAMultimapModelAndUndoRestoresIt)
{
    // The sequence number stands in for the position in the manager's list. A multimap promises
    // nothing useful about newness among equal keys, so the highest number decides which record is
    // newest.
    struct Record {
        void *referencer;
        OM_attribute_s *att;
        long seq;
    };
    std::unordered_multimap<TAG_t, Record> model;
    std::vector<void *> referencers, referencees;
    for (int i = 0; i < 12; ++i)
        referencers.push_back(make());
    for (int i = 0; i < 40; ++i)
        referencees.push_back(make());
    OM_attribute_s *atts[] = {nullptr, att(p2), att(t)};

    /* The model's newest record from a referencer (and attribute), or end. */
    auto newest = [&](TAG_t x, void *r, OM_attribute_s *a) {
        auto [lo, hi] = model.equal_range(x);
        auto best = model.end();
        for (auto it = lo; it != hi; ++it)
            if (it->second.referencer == r && (!a || it->second.att == a) &&
                (best == model.end() || it->second.seq > best->second.seq))
                best = it;
        return best;
    };
    // Compares the walk order, the count for each pair and the overall total. The total is summed
    // over the known referencees only, so it also shows that the manager holds no back-pointers
    // for other tags. The structure check then covers the table itself.
    auto agree = [&](const char *when) {
        size_t total = 0;
        for (void *o : referencees) {
            const TAG_t x = tag(o);
            std::vector<Record> want;
            auto [lo, hi] = model.equal_range(x);
            for (auto it = lo; it != hi; ++it)
                want.push_back(it->second);
            std::sort(want.begin(), want.end(), [](const Record &l, const Record &r) { return l.seq > r.seq; });
            std::vector<std::pair<void *, OM_attribute_s *>> expected;
            for (const Record &r : want)
                expected.emplace_back(r.referencer, r.att);
            ASSERT_EQ(walk(x), expected) << when;
            for (void *r : referencers)
                ASSERT_EQ(BPM_count_references_p(r, x),
                          std::count_if(want.begin(), want.end(), [&](const Record &w) { return w.referencer == r; }))
                    << when;
            total += want.size();
        }
        ASSERT_EQ(size_t(statistics().total_backpointers), total) << when;
        ASSERT_TRUE(BPM_check_structures(false, true)) << when;
    };

    // The seed is fixed and the generator's output is defined by the standard, so a failure comes
    // back with the same steps.
    std::mt19937 rng(44);
    long seq = 0;
    auto run = [&](int steps) {
        for (int step = 0; step < steps; ++step) {
            const TAG_t x = tag(referencees[rng() % referencees.size()]);
            void *r = referencers[rng() % referencers.size()];
            OM_attribute_s *a = atts[rng() % 3];
            // Of ten equally likely values, 0 to 4 add, 5 to 7 remove and 8 and 9 replace.
            // Additions outnumber removals, so the lists grow, while requests for absent records
            // still occur and exercise the error path.
            const int op = int(rng() % 10);
            if (op < 5) {
                BPM_add_reference_p(r, x, a);
                model.emplace(x, Record{r, a, ++seq});
            } else if (op < 8) {
                // The model is consulted before the manager is called and changed only afterwards,
                // when a record was there. A failed call therefore has to leave the manager as it
                // was, or the next comparison fails.
                auto it = newest(x, r, a);
                const int code = raised([&] { BPM_remove_reference_p(r, x, a); }).code;
                ASSERT_EQ(code, it == model.end() ? 620001 : 0);
                if (it != model.end())
                    model.erase(it);
            } else {
                void *r2 = referencers[rng() % referencers.size()];
                auto it = newest(x, r, nullptr);
                const int code = raised([&] { BPM_replace_referencer(tag(r), tag(r2), x); }).code;
                ASSERT_EQ(code, it == model.end() ? 620001 : 0);
                // Only the referencer changes. The sequence number and attribute stay, which says
                // that a replaced record keeps its place in the list even when newer ones stand
                // before it. The new referencer may also be the same as the old one.
                if (it != model.end())
                    it->second.referencer = r2;
            }
        }
    };
    run(1500);
    agree("after the first run");
    const auto before = model;
    const BPM_statistics_t stats_before = statistics();

    // The mark lies between the two runs, so undoing takes back the second run alone and must
    // restore list order as well as membership. The model is simply reset to the copy taken before
    // the mark.
    const int mark = OM_place_undo_mark();
    run(1500);
    agree("after the second run");
    OM_undo(mark);
    model = before;
    agree("after undo");
    const BPM_statistics_t s = statistics();
    // The bytes of the whole structure are compared, so each statistic must return to its earlier
    // value, including chain length and growth count.
    EXPECT_EQ(std::memcmp(&s, &stats_before, sizeof s), 0);
}

/* 8 x 4096 referenced tags make the table grow four-fold; undo takes the growth back. */
TEST_F(Bpm, GrowsFromFourThousandSlotsAndUndoShrinksIt)
{
    void *r = make();
    std::vector<TAG_t> tags;
    for (int i = 0; i < 8 * 4096; ++i)
        tags.push_back(tag(make()));
    // The objects and their tags are made before the mark, so that undo takes back only the
    // references and the growth of the table.
    const int mark = OM_place_undo_mark();
    for (int i = 0; i < 8 * 4096 - 1; ++i)
        BPM_add_reference_p(r, tags[size_t(i)], nullptr);
    // The threshold is exact: with 32767 referenced tags the table still has 4096 slots, and the
    // 32768th, at eight per slot, makes it grow to 16384.
    EXPECT_EQ(statistics().table_size, 4096);
    BPM_add_reference_p(r, tags.back(), nullptr);
    BPM_statistics_t s = statistics();
    EXPECT_EQ(s.table_size, 16384);
    EXPECT_EQ(s.number_of_growths, 1);
    EXPECT_EQ(s.entry_count, 8 * 4096);
    EXPECT_EQ(s.total_backpointers, 8 * 4096);
    // After growth the average is 32768 / 16384 = 2 entries per slot. The bound of 16 leaves room
    // for uneven hashing but catches entries left crowded in their old slots.
    EXPECT_LE(s.longest_chain, 16);
    EXPECT_TRUE(BPM_check_structures(false, true));
    // Steps of 997 sample 33 tags spread over the whole list, which shows that entries can still
    // be found after they were moved to the larger table.
    for (size_t i = 0; i < tags.size(); i += 997)
        EXPECT_EQ(BPM_count_references_p(r, tags[i]), 1);
    OM_undo(mark);
    s = statistics();
    EXPECT_EQ(s.table_size, 4096);
    EXPECT_EQ(s.number_of_growths, 0);
    EXPECT_EQ(s.entry_count, 0);
    EXPECT_TRUE(BPM_check_structures(false, true));
}

TEST_F(Bpm, WatchesReportAtCheckingLevelOne)
{
    void *a = make(), *target = make();
    // The third call names a again with one flag more, so it replaces the flags of the first watch
    // instead of adding another. The list therefore has two watches, with target before a.
    BPM_watch_tag(tag(a), BPM_WATCH_AS_REFERENCER | BPM_WATCH_ADD);
    BPM_watch_tag(tag(target), BPM_WATCH_AS_REFERENCEE | BPM_WATCH_REMOVE);
    BPM_watch_tag(tag(a), BPM_WATCH_AS_REFERENCER | BPM_WATCH_ADD | BPM_WATCH_ASK);
    int count = 0;
    TAG_t *tags = nullptr;
    int *flags = nullptr;
    BPM_list_watched_tags(&count, &tags, &flags);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(tags[0], tag(target)) << "newest first; a replaced watch keeps its place";
    EXPECT_EQ(flags[1], BPM_WATCH_AS_REFERENCER | BPM_WATCH_ADD | BPM_WATCH_ASK);
    // Both arrays were allocated for the caller, who must free them. With nothing watched, as
    // further down, the tag pointer comes back null.
    SM_free(tags);
    SM_free(flags);

    // The addition matches the watch on a as referencer, and the removal matches the watch on
    // target as referencee. Each report names both ends, whichever of them was watched.
    BPM_add_reference_p(a, tag(target), nullptr);
    BPM_remove_reference_p(a, tag(target), nullptr);
    BPM_unwatch_tag(tag(a));
    BPM_unwatch_tag(tag(target));
    BPM_list_watched_tags(&count, &tags, &flags);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(tags, nullptr);

    const std::string log = kvtest::system_log();
    char add[160], remove[160];
    std::snprintf(add, sizeof add, "BPM WATCH POINT: BPM_add_reference_p called on referencer %u and referencee %u\n",
                  tag(a), tag(target));
    std::snprintf(remove, sizeof remove,
                  "BPM WATCH POINT: BPM_remove_reference_p called on referencer %u and referencee %u\n", tag(a),
                  tag(target));
    // Both lines must be in the log when checking is on and both must be absent when it is off, so
    // the test holds in either setting.
    const bool on = MACH__checking_level > 0;
    EXPECT_EQ(log.find(add) != std::string::npos, on) << log;
    EXPECT_EQ(log.find(remove) != std::string::npos, on) << log;
}

/* ---- pointer and tag stores ------------------------------------------------------------------ */

using Stores = World;

// The subscripts live in one static vector, so each call overwrites the previous result. Use the
// pointer within the call it is passed to and do not hold two results at once.
const int *subs(std::initializer_list<int> l)
{
    static std::vector<int> v;
    v.assign(l);
    return v.data();
}

/* Whether the referencer has a back-pointer to the object for the attribute. */
bool refers(const void *referencer, const void *object, OM_attribute_s *a)
{
    return BPM_has_reference_p(referencer, OM_ask_object_tag(object), a);
}

TEST_F(Stores, SubobjectPropertyMustMatchTheValueAndLeavesTheSlotOnRefusal)
{
    // The two rows try both mismatches: an ordinary object in the subobject attribute, and a
    // subobject in the plain pointer. Each slot is given a valid value first, so that a refused
    // store can be seen to leave it alone.
    void *o = make(), *plain = make(), *piece = make_part(), *kept = make_part();
    OM_set_pointer(o, sub, kept);
    OM_set_pointer(o, p, plain);
    const struct {
        int attribute;
        void *value;
        void *kept;
        const char *attribute_name, *value_class;
    } rows[] = {{sub, plain, kept, "sub", "thing"}, {p, piece, plain, "p", "part"}};
    for (const auto &r : rows) {
        char message[200];
        std::snprintf(message, sizeof message, "Attribute \"%s\" in \"thing\" &%p can not refer \"%s\" &%p",
                      r.attribute_name, o, r.value_class, r.value);
        const kvtest::Raised got = raised([&] { OM_set_pointer(o, r.attribute, r.value); });
        EXPECT_EQ(got.code, 580142);
        EXPECT_EQ(got.message, message);
        EXPECT_EQ(OM_ask_pointer(o, r.attribute), r.kept);
    }
    /* A subobject stored learns its holder as owner; the one it replaced is not deleted. */
    OM_set_pointer(o, sub, piece);
    EXPECT_EQ(OM_ask_subobject_owner(piece), o);
    EXPECT_TRUE(OM_valid_pointer(kept));
}

TEST_F(Stores, TwoWayPointersMoveTheirBackReference)
{
    void *o = make(), *x = make(), *y = make();
    // Each store has to release the back-pointer of the old value and record the new one. Going
    // from x to y leaves x with none and y with exactly one, and storing null later releases y
    // too.
    OM_set_pointer(o, p2, x);
    EXPECT_TRUE(refers(o, x, att(p2)));
    OM_set_pointer(o, p2, y);
    EXPECT_EQ(BPM_count_all_backreferences(tag(x)), 0);
    EXPECT_TRUE(refers(o, y, att(p2)));
    EXPECT_EQ(BPM_count_all_backreferences(tag(y)), 1);

    /* The same value again logs nothing and changes no back-pointer. */
    const int mark = OM_place_undo_mark();
    OM_set_pointer(o, p2, y);
    // The mark opens a fresh undo step, so the logged flag would show on the object if the store
    // had saved it for undo. A clear flag means that the repeated value was recognised before any
    // logging.
    EXPECT_EQ(static_cast<OM_object_t *>(o)->om_flags & OM_logged_flag, 0);
    EXPECT_EQ(BPM_count_all_backreferences(tag(y)), 1);
    OM_undo(mark);

    OM_set_pointer(o, p2, nullptr);
    EXPECT_EQ(BPM_count_all_backreferences(tag(y)), 0);
    /* A plain pointer records nothing. */
    OM_set_pointer(o, p, x);
    EXPECT_EQ(BPM_count_all_backreferences(tag(x)), 0);
}

TEST_F(Stores, ArrayElementsAreReferencedByTheArraysOwner)
{
    void *o = make(), *x = make(), *y = make(), *z = make();
    OM_set_pointer_elem(o, ps, x, 1, subs({0}));
    // Subscript 1 equals the current length, so this store lengthens the array by one element.
    // Only a subscript beyond that is refused.
    OM_set_pointer_elem(o, ps, y, 1, subs({1}));
    auto *vla = static_cast<OM_pointer_vla_t *>(read_vla(o, ps));
    ASSERT_NE(vla, nullptr);
    // The array is a separate object but it names o as its owner, and back-pointers are recorded
    // for that owner. Anyone walking from x thus reaches o, and the array itself has none.
    EXPECT_EQ(static_cast<void *>(vla->reference_vla_owner), o);
    EXPECT_TRUE(refers(o, x, att(ps)));
    EXPECT_FALSE(BPM_has_reference_p(vla, tag(x), nullptr));
    OM_set_pointer_elem(o, ps, z, 1, subs({0}));
    EXPECT_EQ(BPM_count_all_backreferences(tag(x)), 0);
    EXPECT_TRUE(refers(o, z, att(ps)));

    /* start 1, number 3 on two elements: element 0 stays, element 1 is released, the array holds
       four elements from position 1 on the new values. */
    void *a = make(), *b = make(), *c = make();
    void *values[] = {a, b, c};
    OM_set_pointers(o, ps, 1, 3, values);
    void *got[4] = {};
    OM_ask_pointers(o, ps, 0, 4, got);
    EXPECT_EQ(std::vector<void *>(got, got + 4), (std::vector<void *>{z, a, b, c}));
    EXPECT_EQ(OM_ask_array_length(o, ps, 0, nullptr), 4);
    EXPECT_EQ(BPM_count_all_backreferences(tag(y)), 0);
    for (void *v : {z, a, b, c})
        EXPECT_EQ(BPM_count_references_p(o, tag(v)), 1);

    /* Replace two elements by one; shrinking to nothing releases every element. */
    void *one[] = {x};
    OM_replace_pointer_elems(o, ps, 1, 2, 1, one, 0, nullptr);
    void *after[3] = {};
    OM_ask_pointers(o, ps, 0, 3, after);
    EXPECT_EQ(std::vector<void *>(after, after + 3), (std::vector<void *>{z, x, c}));
    EXPECT_EQ(BPM_count_all_backreferences(tag(a)) + BPM_count_all_backreferences(tag(b)), 0);
    // Setting the length to zero has to release the elements that remain, z, x and c, and not just
    // drop the array.
    OM_set_array_length(o, ps, 0, 0, nullptr);
    for (void *v : {z, x, c})
        EXPECT_EQ(BPM_count_all_backreferences(tag(v)), 0);
    EXPECT_TRUE(BPM_check_structures(false, true));
}

TEST_F(Stores, TagsMoveBackReferencesAndSkipTheTombstone)
{
    void *o = make(), *x = make(), *y = make();
    const TAG_t dead = OM_ask_tombstone_tag();
    ASSERT_NE(dead, 0u);
    OM_set_tag(o, t, tag(x));
    EXPECT_TRUE(refers(o, x, att(t)));
    // Moving to the tombstone releases x but records nothing for the tombstone, so the next store,
    // to y, must not try to remove a back-pointer that was never made.
    OM_set_tag(o, t, dead);
    EXPECT_EQ(BPM_count_all_backreferences(tag(x)), 0);
    EXPECT_EQ(BPM_count_all_backreferences(dead), 0);
    OM_set_tag(o, t, tag(y));
    EXPECT_EQ(OM_ask_tag(o, t), tag(y));
    EXPECT_TRUE(refers(o, y, att(t)));

    /* The tombstone passes the class check of a restricted attribute. */
    OM_set_tag(o, tc, dead);
    EXPECT_EQ(OM_ask_tag(o, tc), dead);

    /* Tag arrays: the first element on an empty dimension makes a one-element array owned by
       the object; a subscript past the length is refused. */
    EXPECT_EQ(raised([&] { OM_set_tag_elem(o, ts, tag(x), 1, subs({1})); }).code, 580055);
    OM_set_tag_elem(o, ts, tag(x), 1, subs({0}));
    auto *vla = static_cast<OM_pointer_vla_t *>(read_vla(o, ts));
    ASSERT_NE(vla, nullptr);
    EXPECT_EQ(vla->number_of_elements, 1);
    EXPECT_EQ(static_cast<void *>(vla->reference_vla_owner), o);
    EXPECT_TRUE(refers(o, x, att(ts)));
    const TAG_t three[] = {tag(y), dead, tag(x)};
    OM_set_tags(o, ts, 0, 3, three);
    TAG_t got[3] = {};
    OM_ask_tags(o, ts, 0, 3, got);
    EXPECT_EQ(std::vector<TAG_t>(got, got + 3), std::vector<TAG_t>(three, three + 3));
    // Element 0 changed from x to y, which released one reference to x, and element 2 then
    // recorded a new one, leaving 1. The tag y is held by t and by element 0, which makes 2.
    EXPECT_EQ(BPM_count_references_p(o, tag(x)), 1) << "ts[2]";
    EXPECT_EQ(BPM_count_references_p(o, tag(y)), 2) << "t and ts[0]";
}

TEST_F(Stores, TagClassCheckWithCheckingOn)
{
    void *o = make(), *stranger = make(other), *friend_ = make();
    OM_set_tag(o, tc, tag(friend_));
    const kvtest::Raised got = raised([&] { OM_set_tag(o, tc, tag(stranger)); });
    // The class check runs only with checking on. Without it the store goes through and the
    // stranger is what the slot holds afterwards.
    if (MACH__checking_level == 0) {
        EXPECT_EQ(got.code, 0);
        EXPECT_EQ(OM_ask_tag(o, tc), tag(stranger));
        return;
    }
    char message[250];
    std::snprintf(message, sizeof message,
                  "Setting tag attribute \"tc\" of object &%p of class \"thing\" to tag (%u) of invalid class \"other\"",
                  o, tag(stranger));
    EXPECT_EQ(got.code, kInternalError);
    EXPECT_NE(got.message.find(message), std::string::npos) << got.message;
    EXPECT_EQ(OM_ask_tag(o, tc), tag(friend_));
}

TEST_F(Stores, ARefusedNewValueLeavesTheOldReference)
{
    void *o = make(), *x = make();
    OM_set_pointer(o, p2, x);
    // A two-way store needs the tag of the new value for the back-pointer. That step fails here,
    // so it has to come before the old back-pointer is removed or the slot is written.
    void *homeless = OM_create_object(thing); /* in no file: it cannot get a tag */
    EXPECT_EQ(raised([&] { OM_set_pointer(o, p2, homeless); }).code, 580025);
    EXPECT_EQ(OM_ask_pointer(o, p2), x);
    EXPECT_TRUE(refers(o, x, att(p2)));

    OM_set_tag(o, t, tag(x));
    // The tag exists but was made for a null pointer, so the failure comes when it is resolved,
    // not from an unknown tag. The error is expected at every checking level.
    const TAG_t nowhere = TAG_create_tag_for_pointer(file, 900000, 0, nullptr);
    const kvtest::Raised r = raised([&] { OM_set_tag(o, t, nowhere); });
    EXPECT_EQ(r.code, kInternalError);
    char message[200];
    std::snprintf(message, sizeof message, "new tag value %u for attribute \"t\" in object &%p resolves to NULL",
                  nowhere, o);
    EXPECT_NE(r.message.find(message), std::string::npos) << r.message;
    EXPECT_EQ(OM_ask_tag(o, t), tag(x));
    // The object x is held by both p2 and t, each with its own back-pointer, and neither refused
    // store has disturbed them.
    EXPECT_EQ(BPM_count_references_p(o, tag(x)), 2);
}

TEST_F(Stores, DeletionRemovesEveryTwoWayBackReference)
{
    void *o = make(), *x = make(), *y = make();
    OM_set_pointer(o, p2, x);
    OM_set_pointer_elem(o, ps, y, 1, subs({0}));
    OM_set_pointer_elem(o, ps, x, 1, subs({1}));
    OM_set_tag(o, t, tag(y));
    OM_set_tag_elem(o, ts, tag(x), 1, subs({0}));
    OM_set_tag_elem(o, ts, OM_ask_tombstone_tag(), 1, subs({1}));
    // The three for x come from p2, ps[1] and ts[0], and the two for y from ps[0] and t. The
    // tombstone in ts[1] adds nothing, so deletion has to skip it when it removes the
    // back-pointers.
    EXPECT_EQ(BPM_count_all_backreferences(tag(x)), 3);
    EXPECT_EQ(BPM_count_all_backreferences(tag(y)), 2);
    /* Both undo systems: the object's tag goes with it. */
    const UNDO_markpoint journal = TAG_place_undo_mark(TAG_dm_index_t(OM_ask_tag_data_manager_id()));
    const int mark = OM_place_undo_mark();
    OM_delete_object(o);
    EXPECT_EQ(BPM_count_all_backreferences(tag(x)), 0);
    EXPECT_EQ(BPM_count_all_backreferences(tag(y)), 0);
    EXPECT_TRUE(BPM_check_structures(false, true));
    /* Undo brings the object and its back-pointers back together. */
    ASSERT_TRUE(OM_undo(mark));
    ASSERT_EQ(UNDO_to_markpoint(journal, nullptr, nullptr), UNDO_STATUS_OK);
    // The address from before the deletion is used again, so undo must bring the object back in
    // the same place and not only with the same contents.
    EXPECT_EQ(OM_ask_pointer(o, p2), x);
    EXPECT_EQ(BPM_count_references_p(o, tag(x)), 3);
    EXPECT_EQ(BPM_count_references_p(o, tag(y)), 2);
}

TEST_F(Stores, FormsAndTheirErrors)
{
    void *o = make(), *x = make();
    // Many rows pass null for the values, so the type, range and subscript checks must come before
    // any element is touched. The fixed range starting at 2 with 3 elements would end at 5, past
    // the length of 4. The attribute first_class exists but belongs to another class. For it the
    // pointer form's message ends in a newline and the tag form's does not, and the rows keep that
    // difference.
    const omtest::ExpectedError rows[] = {
        {"pointer on int", [&] { OM_set_pointer(o, n, x); }, 580005, "Attribute \"n\" is not of pointer type"},
        {"tag on pointer", [&] { OM_ask_tag(o, p); }, 580007, "Attribute \"p\" is not of tag type"},
        {"pointer not in class", [&] { OM_ask_pointer(x, OM_lookup_attribute("first_class")); }, 580001,
         "Attribute \"first_class\" not in class \"thing\"\n"},
        {"tag not in class", [&] { OM_ask_tag(x, OM_lookup_attribute("first_class")); }, 580001,
         "Attribute \"first_class\" not in class \"thing\""},
        {"pointer fixed subscript", [&] { OM_set_pointer_elem(o, pf, x, 1, subs({4})); }, 580009,
         "4 out of range 0..3 for dimension 0 of attribute \"pf\""},
        {"tag fixed subscript", [&] { OM_set_tag_elem(o, tf, tag(x), 1, subs({4})); }, 580009,
         "4 out of range 0..3 for dimension 0 of attribute \"tf\""},
        {"simple form on array", [&] { OM_set_pointer(o, pf, x); }, 580056, "Attribute \"pf\" is not simple"},
        {"range on simple", [&] { OM_ask_tags(o, t, 0, 1, nullptr); }, 580056,
         "Attribute \"t\" is not single dimensional"},
        {"fixed range", [&] { OM_set_pointers(o, pf, 2, 3, nullptr); }, 580009,
         "Bad arguments to OM_set_pointers start = 2 number = 3 length of attribute = 4"},
        {"fixed tag range", [&] { OM_ask_tags(o, tf, -1, 1, nullptr); }, 580009,
         "Bad arguments to OM_ask_tags start = -1 number = 1 length of attribute = 4"},
        {"replace wrong type", [&] { OM_replace_pointer_elems(o, ts, 0, 0, 0, nullptr, 0, nullptr); }, 580069,
         "Incorrect replace routine called for attribute \"ts\""},
        {"replace fixed", [&] { OM_replace_tag_elems(o, tf, 0, 0, 0, nullptr, 0, nullptr); }, 580018,
         "Dimension 0 of attribute \"tf\" is not variable length"},
        {"replace subscripts", [&] { OM_replace_tag_elems(o, ts, 0, 0, 0, nullptr, 1, subs({0})); }, 580056,
         "Bad number of subscripts 1 for attribute \"ts\""},
        {"pointer replace not in class", [&] { OM_replace_pointer_elems(x, OM_lookup_attribute("first_class"), 0, 0, 0, nullptr, 0, nullptr); },
         580001, "Attribute \"first_class\" not in class \"thing\""},
    };
    omtest::expect_errors(rows);
    /* Fixed arrays: elements 0..3 through the element and range forms. */
    OM_vset_pointer_elem(o, pf, x, 1, 3);
    EXPECT_EQ(OM_vask_pointer_elem(o, pf, 1, 3), x);
    /* u_pointer: any word, no bookkeeping. */
    int local = 0;
    // The address of a local variable is no managed object, yet it is stored and read back
    // unchanged, because the class and subobject checks do not apply to this attribute type.
    OM_set_pointer(o, u, &local);
    EXPECT_EQ(OM_ask_pointer(o, u), &local);
}

TEST_F(Stores, ReferenceValueKeepsOnlyBackPointers)
{
    void *o = make(), *x = make();
    OM_attribute_s *tatt = att(t), *patt = att(p2);
    const int t_offset = OM_ask_attribute_offset(thing, t), p_offset = OM_ask_attribute_offset(thing, p2);
    // The value is given as an object pointer for both kinds of attribute. For a tag attribute the
    // slot receives the object's tag, and the tombstone object likewise turns into the tombstone
    // tag, with the back-pointer to x released on the way.
    OM__set_reference_value(o, t_offset, tatt, x);
    EXPECT_EQ(OM_ask_tag(o, t), tag(x));
    EXPECT_TRUE(refers(o, x, tatt));
    OM__set_reference_value(o, t_offset, tatt, OM_ask_tombstone());
    EXPECT_EQ(OM_ask_tag(o, t), OM_ask_tombstone_tag());
    EXPECT_EQ(BPM_count_all_backreferences(tag(x)), 0);
    OM__set_reference_value(o, p_offset, patt, x);
    EXPECT_EQ(OM_ask_pointer(o, p2), x);
    EXPECT_TRUE(refers(o, x, patt));
    OM__set_reference_value(o, p_offset, patt, nullptr);
    EXPECT_EQ(BPM_count_all_backreferences(tag(x)), 0);
}

/* A tag of a stub: with checking on, the class the stub stands for is tried against the
   attribute's pointer classes (-1 passes); a stub that passes is still never stored by a tag
   store, which refers to stubs only through stub references. */
TEST_F(Stores, TagOfAStubIsClassCheckedThenRefused)
{
    void *o = make(), *friend_ = make();
    OM_set_tag(o, tc, tag(friend_));
    // The stub for thing and the one with class -1 pass the class check and are stopped by the
    // later refusal. The one for other fails the class check when checking is on, and otherwise
    // reaches the same refusal as the rest.
    const struct {
        int object_class;
        bool wrong_class;
    } rows[] = {{thing, false}, {-1, false}, {other, true}};
    uint32_t id = 800000;
    for (const auto &r : rows) {
        auto *stub = static_cast<OM_stub_t *>(OM__alloc_stub_object(OM_stub_c));
        stub->object_class = r.object_class;
        // Each stub gets a fresh id, so the three tags stay distinct within the file.
        const TAG_t st = TAG_create_tag_for_pointer(file, ++id, 0, stub);
        const kvtest::Raised got = raised([&] { OM_set_tag(o, tc, st); });
        EXPECT_EQ(got.code, kInternalError) << r.object_class;
        const bool class_error = r.wrong_class && MACH__checking_level > 0;
        // Both failures raise the same code, so the message alone shows which of the two checks
        // stopped the store.
        EXPECT_NE(got.message.find(class_error ? "of invalid class \"other\"" : "creating ref to stub"),
                  std::string::npos)
            << got.message;
        EXPECT_EQ(OM_ask_tag(o, tc), tag(friend_)) << "the slot keeps its value";
    }
}

} // namespace
