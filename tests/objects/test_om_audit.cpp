// The save audit trail of root objects on the booted object manager: the first entry of a new
// root, saves as the writer makes them (refresh before, entry after), trails per program, the
// user stored only when it changes, cookies against the C library's lrand48 for one seed,
// events, purging, deleting a single-entry trail, the format-4 rebuild and the rebuild of
// sorted_entries after loading.
//
// Expected histories are written out from each test's own steps; the C library's
// srand48/lrand48 is the independent reference for cookies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <torvo/clock.h>
#include <torvo/mach.h>
#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_audit.h>
#include <torvo/om_meta.h>
#include <torvo/om_object.h>
#include <torvo/om_pointer.h>
#include <torvo/rand.h>
#include <torvo/sys.h>

#include "objects/core/om_vla_internal.h"
#include "objects/core/om_object_internal.h"
#include "objects/persistence/om_audit_internal.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;

constexpr int kInternalError = 65;

/* One entry as OM_for_all_save_audit_entries reports it. */
struct Seen {
    std::string program, user;
    uint32_t time;
    int version, max_id, machine;
};

std::vector<Seen> history(const OM_root_object_t *root)
{
    std::vector<Seen> seen;
    OM_for_all_save_audit_entries(
        root,
        [](const char *program, const char *user, uint32_t time, int version, int max_id, int machine,
           void *data) -> kv_logical {
            static_cast<std::vector<Seen> *>(data)->push_back({program, user, time, version, max_id, machine});
            return 0;
        },
        &seen);
    return seen;
}

std::vector<int> versions(const std::vector<Seen> &seen)
{
    std::vector<int> v;
    for (const Seen &s : seen)
        v.push_back(s.version);
    return v;
}

std::vector<std::string> users(const std::vector<Seen> &seen)
{
    std::vector<std::string> v;
    for (const Seen &s : seen)
        v.push_back(s.user);
    return v;
}

void *trail_of(const void *root) { return OM_ask_pointer(root, ATT_save_audit); }
void *next_trail(const void *trail) { return OM_ask_pointer(trail, ATT_next); }
void *saves_of(const void *trail) { return OM_ask_pointer(trail, ATT_saves); }
void *previous_of(const void *entry) { return OM_ask_pointer(entry, ATT_previous_save); }
int cookie_of(const void *entry) { return OM_ask_int(entry, ATT_magic_cookie); }
uint32_t time_of(const void *entry) { return uint32_t(OM_ask_int(entry, ATT_save_time)); }

/* Every entry of a root, trails newest first, entries newest first. */
std::vector<void *> entries(const void *root)
{
    std::vector<void *> all;
    for (void *t = trail_of(root); t; t = next_trail(t))
        for (void *e = saves_of(t); e; e = previous_of(e))
            all.push_back(e);
    return all;
}

int trail_count(const void *root)
{
    int n = 0;
    for (void *t = trail_of(root); t; t = next_trail(t))
        ++n;
    return n;
}

std::vector<void *> sorted_entries(const void *root)
{
    std::vector<void *> all;
    const int n = OM_ask_array_length(root, ATT_sorted_entries, 0, nullptr);
    for (int i = 0; i < n; ++i)
        all.push_back(OM_ask_pointer_elem(root, ATT_sorted_entries, 1, &i));
    return all;
}

/* Whether an entry holds a user string of its own (the access layer answers "" for none). */
bool stores_user(const void *entry)
{
    const int offset = OM_ask_attribute_offset(OM_save_audit_trail_entry_c, ATT_user);
    void *slot;
    std::memcpy(&slot, static_cast<const char *>(entry) + offset, sizeof slot);
    return slot != nullptr;
}

/* Leaves an entry without a user string of its own, as one read from a file without it (the
   string store takes no null text for a shared string). */
void clear_user(void *entry)
{
    const int offset = OM_ask_attribute_offset(OM_save_audit_trail_entry_c, ATT_user);
    OM_string_t *old;
    std::memcpy(&old, static_cast<char *>(entry) + offset, sizeof old);
    OM__log_for_write(entry);
    OM_string_t *none = nullptr;
    std::memcpy(static_cast<char *>(entry) + offset, &none, sizeof none);
    OM__free_string(old);
}

class Audit : public ::testing::Test {
protected:
    uint32_t boot_started = 0, boot_ended = 0;
    std::string me;

    void SetUp() override
    {
        boot_started = CLOCK_gmt();
        SYS_init_basics();
        OM_init_module();
        boot_ended = CLOCK_gmt();
        MACH_set_program_name("prog A");
        me = MACH_ask_username();
    }

    OM_root_object_t *new_root() { return OM_create_root_object(nullptr, nullptr); }

    /* A save as the object file writer makes it; the history the file would hold is what the
       trail reports between the two steps. */
    std::vector<Seen> save(OM_root_object_t *root, bool no_audit = false)
    {
        OM__save_audit_before_write(root, no_audit);
        std::vector<Seen> written = history(root);
        OM__save_audit_after_write(root);
        return written;
    }

    /* Numbers n more objects in the root, as creating objects there would. */
    void number_objects(OM_root_object_t *root, int n)
    {
        OM_set_int(root, ATT_next_object_id, OM_ask_int(root, ATT_next_object_id) + n);
    }

    int highest_id(const OM_root_object_t *root) { return OM_ask_int(root, ATT_next_object_id) - 1; }
};

TEST_F(Audit, NewRootStartsWithOneRealEntryAndTheMetaSchemaRootWithNone)
{
    const uint32_t before = CLOCK_gmt();
    OM_root_object_t *root = new_root();
    const uint32_t after = CLOCK_gmt();

    ASSERT_EQ(trail_count(root), 1);
    EXPECT_STREQ(OM_ask_string(trail_of(root), ATT_program_version), "prog A");
    const std::vector<void *> all = entries(root);
    ASSERT_EQ(all.size(), 1u);
    void *e = all[0];
    EXPECT_EQ(OM_ask_int(e, ATT_version), 1);
    EXPECT_NE(cookie_of(e), 0);
    EXPECT_GE(time_of(e), before);
    EXPECT_LE(time_of(e), after);
    EXPECT_EQ(OM_ask_int(e, ATT_max_object_id), highest_id(root));
    EXPECT_EQ(OM_ask_int(e, ATT_machine), MACH_ask_local_machine());
    EXPECT_TRUE(stores_user(e));
    EXPECT_EQ(sorted_entries(root), all);
    EXPECT_EQ(OM_ask_subobject_owner(trail_of(root)), root);
    EXPECT_EQ(OM_ask_subobject_owner(e), trail_of(root));

    ASSERT_NE(OM__meta_schema_file_root, nullptr);
    EXPECT_EQ(trail_of(OM__meta_schema_file_root), nullptr);
    EXPECT_TRUE(sorted_entries(OM__meta_schema_file_root).empty());
    EXPECT_FALSE(OM_for_all_save_audit_entries(
        OM__meta_schema_file_root, [](const char *, const char *, uint32_t, int, int, int, void *) -> kv_logical { return 1; },
        nullptr));
}

TEST_F(Audit, ThreeSavesGiveFourEntriesAndTheFileOfTheThirdListsThreeWithRealTimes)
{
    OM_root_object_t *root = new_root();
    std::vector<int> ids_at_save;
    std::vector<Seen> third;
    for (int s = 1; s <= 3; ++s) {
        number_objects(root, s); /* the file grows between saves */
        ids_at_save.push_back(highest_id(root));
        /* A stale time on the entry that the save must refresh. */
        OM_set_int(OM__latest_real_save_entry(root), ATT_save_time, 1);
        const uint32_t before = CLOCK_gmt();
        std::vector<Seen> written = save(root);
        ASSERT_FALSE(written.empty());
        EXPECT_GE(written[0].time, before) << "save " << s;
        EXPECT_EQ(written[0].max_id, ids_at_save.back()) << "save " << s;
        EXPECT_EQ(written[0].version, s) << "save " << s;
        if (s == 3)
            third = written;
    }

    EXPECT_EQ(OM_ask_root_object_version(root), 4);
    EXPECT_EQ(trail_count(root), 1);
    const std::vector<Seen> now = history(root);
    EXPECT_EQ(versions(now), (std::vector<int>{4, 3, 2, 1}));
    std::vector<void *> oldest_first = entries(root);
    std::reverse(oldest_first.begin(), oldest_first.end());
    EXPECT_EQ(sorted_entries(root), oldest_first);

    /* The third file: versions 3, 2, 1, each with its save's time and highest object id. */
    EXPECT_EQ(versions(third), (std::vector<int>{3, 2, 1}));
    for (size_t k = 0; k < third.size(); ++k) {
        EXPECT_NE(third[k].time, 0u) << k;
        EXPECT_EQ(third[k].max_id, ids_at_save[2 - k]) << k;
        EXPECT_EQ(third[k].program, "prog A");
    }
    std::vector<int> cookies;
    for (void *e : entries(root))
        cookies.push_back(cookie_of(e));
    std::sort(cookies.begin(), cookies.end());
    EXPECT_EQ(std::adjacent_find(cookies.begin(), cookies.end()), cookies.end()) << "one cookie per save";
    EXPECT_NE(cookies.front(), 0);
}

TEST_F(Audit, CookiesFollowTheGeneratorSeededOnceFromTheClock)
{
    /* Boot made the first schema roots and so drew the session's first cookie: the generator
       was seeded then with a time inside the boot. The oldest root with a trail holds it. */
    OM_root_object_t *oldest = nullptr;
    for (OM_root_object_t *r = OM_next_root_object(nullptr); r; r = OM_next_root_object(r))
        if (trail_of(r))
            oldest = r;
    ASSERT_NE(oldest, nullptr);
    const std::vector<void *> first = entries(oldest);
    ASSERT_FALSE(first.empty());
    bool matched = false;
    for (uint32_t t = boot_started; t <= boot_ended && !matched; ++t) {
        srand48(long(t));
        long c;
        do
            c = lrand48();
        while (c == 0);
        matched = c == cookie_of(first.back());
    }
    EXPECT_TRUE(matched) << "first cookie of the session";

    /* From a known seed on, every cookie is the next non-zero lrand48; events draw none, and a
       second session seed is never taken. */
    RAND_srand48(20261215);
    srand48(20261215);
    auto next_cookie = [] {
        long c;
        do
            c = lrand48();
        while (c == 0);
        return int(c);
    };
    OM_root_object_t *a = new_root();
    EXPECT_EQ(cookie_of(entries(a)[0]), next_cookie());
    OM_add_save_audit_entry_event(a, "an event");
    OM_root_object_t *b = new_root();
    EXPECT_EQ(cookie_of(entries(b)[0]), next_cookie());
    for (int s = 0; s < 3; ++s) {
        save(a);
        EXPECT_EQ(cookie_of(OM__latest_real_save_entry(a)), next_cookie()) << "save " << s;
    }
}

TEST_F(Audit, EachProgramGetsItsOwnTrailReportedNewestFirst)
{
    OM_root_object_t *root = new_root();
    save(root);
    MACH_set_program_name("prog B");
    save(root);
    save(root);
    MACH_set_program_name("prog A");
    save(root);

    ASSERT_EQ(trail_count(root), 3);
    void *newest = trail_of(root);
    void *middle = next_trail(newest);
    void *oldest = next_trail(middle);
    EXPECT_STREQ(OM_ask_string(newest, ATT_program_version), "prog A");
    EXPECT_STREQ(OM_ask_string(middle, ATT_program_version), "prog B");
    EXPECT_STREQ(OM_ask_string(oldest, ATT_program_version), "prog A");
    EXPECT_EQ(OM_ask_subobject_owner(middle), newest);

    const std::vector<Seen> seen = history(root);
    std::vector<std::string> programs;
    for (const Seen &s : seen)
        programs.push_back(s.program);
    EXPECT_EQ(programs, (std::vector<std::string>{"prog A", "prog B", "prog B", "prog A", "prog A"}));
    EXPECT_EQ(versions(seen), (std::vector<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(sorted_entries(root).size(), 5u);
    /* Each trail's first entry stores the user; the rest inherit it. */
    std::vector<bool> stored;
    for (void *e : entries(root))
        stored.push_back(stores_user(e));
    EXPECT_EQ(stored, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_EQ(users(seen), std::vector<std::string>(5, me));
}

TEST_F(Audit, TheUserIsStoredOnlyWhenItChanges)
{
    OM_root_object_t *root = new_root();
    save(root);                                                              /* v2: same user */
    OM_set_string(OM__latest_real_save_entry(root), ATT_user, "someone else"); /* v2 by another */
    save(root);                                                              /* v3: changes back */
    save(root);                                                              /* v4: same */

    std::vector<bool> stored;
    for (void *e : entries(root))
        stored.push_back(stores_user(e));
    EXPECT_EQ(stored, (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(users(history(root)), (std::vector<std::string>{me, me, "someone else", me}));

    /* A trail none of whose entries stores a user reports "Unknown User" and stores none. */
    for (void *e : entries(root))
        clear_user(e);
    ASSERT_FALSE(stores_user(entries(root)[1]));
    save(root);
    EXPECT_FALSE(stores_user(entries(root)[0]));
    EXPECT_EQ(users(history(root)), std::vector<std::string>(5, "Unknown User"));
}

TEST_F(Audit, EventsStayOutOfSortedEntriesAndAreDroppedWhenNothingChanged)
{
    OM_root_object_t *root = new_root();
    save(root);
    const size_t before = entries(root).size();

    /* Named as the trail's program with nothing changed since the save: nothing is added. */
    OM_add_save_audit_entry_event(root, "prog A");
    EXPECT_EQ(entries(root).size(), before);

    /* Another name: a trail of its own, time 0, cookie 0, outside sorted_entries. */
    OM_add_save_audit_entry_event(root, "checker");
    ASSERT_EQ(trail_count(root), 2);
    EXPECT_STREQ(OM_ask_string(trail_of(root), ATT_program_version), "checker");
    void *event = saves_of(trail_of(root));
    EXPECT_EQ(time_of(event), 0u);
    EXPECT_EQ(cookie_of(event), 0);
    EXPECT_EQ(OM_ask_int(event, ATT_version), 2);
    EXPECT_EQ(sorted_entries(root).size(), before);

    /* The same program's event after a change joins its trail, still as an event. */
    number_objects(root, 2);
    OM_add_save_audit_entry_event(root, "checker");
    EXPECT_EQ(trail_count(root), 2);
    EXPECT_EQ(time_of(saves_of(trail_of(root))), 0u);
    EXPECT_EQ(OM_ask_int(saves_of(trail_of(root)), ATT_max_object_id), highest_id(root));

    /* The next save refreshes the latest real entry (not an event) and adds to a new trail. */
    void *latest = OM__latest_real_save_entry(root);
    EXPECT_EQ(OM_ask_int(latest, ATT_version), 2);
    save(root);
    EXPECT_EQ(OM_ask_int(latest, ATT_max_object_id), highest_id(root));
    EXPECT_EQ(trail_count(root), 3);
    EXPECT_EQ(versions(history(root)), (std::vector<int>{3, 2, 2, 2, 1}));
    const std::vector<void *> sorted = sorted_entries(root);
    ASSERT_EQ(sorted.size(), 3u);
    for (void *e : sorted)
        EXPECT_NE(time_of(e), 0u);
}

TEST_F(Audit, PurgeRemovesTheNewestEntryOnlyWhenItAddsNoObjects)
{
    struct Case {
        const char *name;
        int objects_after_save; /* numbered between the save and the purge's new entry */
        bool removed;
    };
    const Case cases[] = {{"same highest id", 0, true}, {"objects added", 3, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OM_root_object_t *root = new_root();
        save(root); /* v1 refreshed, v2 added with the same highest id */
        if (c.objects_after_save) {
            number_objects(root, c.objects_after_save);
            save(root); /* v2 refreshed to the new id, v3 added with it */
            number_objects(root, 1);
            OM__update_save_audit_object_id(root); /* v3 moves on: no longer a duplicate */
        }
        const size_t n = entries(root).size();
        void *newest = entries(root)[0];
        OM_purge_duplicate_save_audit(root);
        EXPECT_EQ(entries(root).size(), c.removed ? n - 1 : n);
        EXPECT_EQ(sorted_entries(root).size(), c.removed ? n - 1 : n);
        EXPECT_EQ(entries(root)[0] == newest, !c.removed);
        EXPECT_EQ(OM_ask_root_object_version(root), c.removed ? 1 : 3);
    }
}

TEST_F(Audit, PurgeUnlinksAnEmptiedTrailAndKeepsSortedEntriesForAnEvent)
{
    OM_root_object_t *root = new_root();
    void *first = entries(root)[0];
    OM_add_save_audit_entry_event(root, "checker"); /* same highest id as the root's entry */
    ASSERT_EQ(trail_count(root), 2);
    void *older = next_trail(trail_of(root));

    OM_purge_duplicate_save_audit(root);
    EXPECT_EQ(trail_count(root), 1);
    EXPECT_EQ(trail_of(root), older);
    EXPECT_EQ(OM_ask_subobject_owner(older), root);
    EXPECT_EQ(entries(root), std::vector<void *>{first});
    EXPECT_EQ(sorted_entries(root), std::vector<void *>{first}) << "the event was never in it";
    EXPECT_EQ(OM_ask_root_object_version(root), 1);

    /* A single entry has no predecessor: nothing more goes. */
    OM_purge_duplicate_save_audit(root);
    EXPECT_EQ(entries(root), std::vector<void *>{first});
}

TEST_F(Audit, SavingWithoutAuditDeletesASingleEntryTrailOnly)
{
    OM_root_object_t *fresh = new_root();
    OM__save_audit_before_write(fresh, true);
    EXPECT_EQ(trail_of(fresh), nullptr);
    EXPECT_TRUE(sorted_entries(fresh).empty());
    OM_purge_duplicate_save_audit(fresh); /* nothing to purge */
    EXPECT_EQ(trail_of(fresh), nullptr);
    EXPECT_FALSE(OM_for_all_save_audit_entries(
        fresh, [](const char *, const char *, uint32_t, int, int, int, void *) -> kv_logical { return 1; }, nullptr));

    OM_root_object_t *saved = new_root();
    save(saved);
    struct Case {
        const char *name;
        OM_root_object_t *root;
        std::string message;
    };
    char text[2][128];
    std::snprintf(text[0], sizeof text[0], "Audit trail of root object &%p has more than one entry",
                  static_cast<void *>(saved));
    std::snprintf(text[1], sizeof text[1], "Audit trail of root object &%p is NULL", static_cast<void *>(fresh));
    const Case cases[] = {{"saved once", saved, text[0]}, {"no trail", fresh, text[1]}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const kvtest::Raised r = raised([&] { OM__save_audit_before_write(c.root, true); });
        EXPECT_EQ(r.code, kInternalError);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }
    EXPECT_EQ(entries(saved).size(), 2u) << "the refused trail stays";
}

TEST_F(Audit, RefreshingNeedsARealEntryOfTheRootsVersion)
{
    OM_root_object_t *mismatched = new_root();
    OM_set_int(mismatched, ATT_version, 7);
    OM_root_object_t *events_only = new_root();
    OM__delete_audit_from_root(events_only);
    OM_add_save_audit_entry_event(events_only, "checker");

    char text[2][160];
    std::snprintf(text[0], sizeof text[0], "Entry version 1 != root_object->version 7 for root_object &%p",
                  static_cast<void *>(mismatched));
    std::snprintf(text[1], sizeof text[1], "Could not find save entry for root object &%p",
                  static_cast<void *>(events_only));
    struct Case {
        const char *name;
        std::function<void()> f;
        const char *message;
    };
    const Case cases[] = {
        {"version differs", [&] { OM__update_save_audit_entry(mismatched); }, text[0]},
        {"only events", [&] { OM__update_save_audit_entry(events_only); }, text[1]},
        {"version of only events", [&] { OM__update_save_audit_version(events_only); }, text[1]},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const kvtest::Raised r = raised(c.f);
        EXPECT_EQ(r.code, kInternalError);
        EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    }

    /* The object id refresh passes over a root without real entry; the version refresh mends
       the mismatch. */
    void *event = saves_of(trail_of(events_only));
    const int event_id = OM_ask_int(event, ATT_max_object_id);
    number_objects(events_only, 4);
    OM__update_save_audit_object_id(events_only);
    EXPECT_EQ(OM_ask_int(event, ATT_max_object_id), event_id);
    OM__update_save_audit_version(mismatched);
    EXPECT_EQ(OM_ask_int(OM__latest_real_save_entry(mismatched), ATT_version), 7);
    EXPECT_EQ(raised([&] { OM__update_save_audit_entry(mismatched); }).code, 0);
}

TEST_F(Audit, AFormat4HistoryIsRebuiltInSaveTimeOrder)
{
    /* Trails as read: A {v1 100 ann, v2 110 ann}, then B {v3 150 bob}, then A again {v4 140 cy}. */
    OM_root_object_t *root = new_root();
    save(root);
    MACH_set_program_name("prog B");
    save(root);
    MACH_set_program_name("prog A");
    save(root);
    struct Old {
        int version;
        int time;
        const char *user;
    };
    const Old old[] = {{4, 140, "cy"}, {3, 150, "bob"}, {2, 110, "ann"}, {1, 100, "ann"}};
    const std::vector<void *> read = entries(root);
    ASSERT_EQ(read.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(OM_ask_int(read[k], ATT_version), old[k].version);
        OM_set_int(read[k], ATT_save_time, old[k].time);
        OM_set_string(read[k], ATT_user, old[k].user);
        OM_set_int(read[k], ATT_machine, 10 + old[k].version);
    }
    number_objects(root, 9);

    OM__reorder_v4_save_audits(root);

    /* Sorted: v1 100, v2 110 (one trail: same old trail), v4 140, v3 150. */
    ASSERT_EQ(trail_count(root), 3);
    const std::vector<Seen> seen = history(root);
    ASSERT_EQ(seen.size(), 4u);
    const Seen expected[] = {{"prog B", "bob", 150, 3, 0, 13},
                             {"prog A", "cy", 140, 4, 0, 14},
                             {"prog A", "ann", 110, 2, 0, 12},
                             {"prog A", "ann", 100, 1, 0, 11}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k].program, expected[k].program);
        EXPECT_EQ(seen[k].user, expected[k].user);
        EXPECT_EQ(seen[k].time, expected[k].time);
        EXPECT_EQ(seen[k].version, expected[k].version);
        EXPECT_EQ(seen[k].max_id, highest_id(root));
        EXPECT_EQ(seen[k].machine, expected[k].machine);
    }
    const std::vector<void *> now = entries(root);
    for (void *e : now)
        EXPECT_EQ(cookie_of(e), 0);
    EXPECT_FALSE(stores_user(now[2])) << "same user as the one before in its trail";
    EXPECT_TRUE(stores_user(now[3]));
    const std::vector<void *> sorted = sorted_entries(root);
    EXPECT_EQ(sorted, (std::vector<void *>{now[3], now[2], now[1], now[0]}));
}

TEST_F(Audit, SortedEntriesAreRebuiltAfterLoadingOldestFirstWithoutEvents)
{
    OM_root_object_t *root = new_root();
    save(root);
    OM_add_save_audit_entry_event(root, "checker");
    save(root);
    number_objects(root, 1);
    OM_add_save_audit_entry_event(root, "prog A"); /* an event inside a program's trail */
    std::vector<void *> real;
    for (void *e : entries(root))
        if (time_of(e) != 0)
            real.insert(real.begin(), e);
    ASSERT_EQ(real.size(), 3u);

    OM_set_array_length(root, ATT_sorted_entries, 0, 0, nullptr); /* as read: transient, empty */
    OM__save_audit_just_loaded(root);
    EXPECT_EQ(sorted_entries(root), real);
}

TEST_F(Audit, TheWalkStopsWhenTheFunctionAsks)
{
    OM_root_object_t *root = new_root();
    save(root);
    save(root);
    struct Stop {
        int calls = 0;
        int at = 0;
    };
    const int stops[] = {1, 2, 3};
    for (int at : stops) {
        Stop s{0, at};
        const kv_logical r = OM_for_all_save_audit_entries(
            root,
            [](const char *, const char *, uint32_t, int, int, int, void *data) -> kv_logical {
                auto *st = static_cast<Stop *>(data);
                return ++st->calls == st->at;
            },
            &s);
        EXPECT_TRUE(r) << at;
        EXPECT_EQ(s.calls, at);
    }
    Stop never{0, 99};
    EXPECT_FALSE(OM_for_all_save_audit_entries(
        root,
        [](const char *, const char *, uint32_t, int, int, int, void *data) -> kv_logical {
            return ++static_cast<Stop *>(data)->calls == 99;
        },
        &never));
    EXPECT_EQ(never.calls, 3);
}

} // namespace

namespace {

TEST_F(Audit, GoingBackToAMarkpointRestoresTheHistory)
{
    OM_root_object_t *root = new_root();
    save(root);
    const std::vector<void *> kept = entries(root);
    const std::vector<void *> kept_sorted = sorted_entries(root);
    const int mark = OM_place_undo_mark();
    MACH_set_program_name("prog B");
    save(root);
    save(root);
    OM_add_save_audit_entry_event(root, "checker");
    OM_purge_duplicate_save_audit(root);
    ASSERT_EQ(OM_ask_root_object_version(root), 4);

    EXPECT_TRUE(OM_undo(mark));
    EXPECT_EQ(OM_ask_root_object_version(root), 2);
    EXPECT_EQ(entries(root), kept);
    EXPECT_EQ(sorted_entries(root), kept_sorted);
    EXPECT_EQ(trail_count(root), 1);
    EXPECT_EQ(versions(history(root)), (std::vector<int>{2, 1}));
}

} // namespace
