// Tag module: data managers, the page table, tags and their reuse, files and groups, handles and
// textual tags, events, undo (exact restoration of every table), diagnostics, and a randomized
// run against a model (std::unordered_map of tags, files and groups) with markpoints gone back
// to and forgotten, the world validated after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/om_tag.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/tag.h>
#include <torvo/undo.h>

#include "objects/core/tag_internal.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;

// Holds one report as the event callback receives it. The tests read the codes this way: 0 a tag
// created, 1 that creation undone, 2 a tag deleted, 3 that deletion undone, 4 a deletion final, 5
// a creation final, 6 and 7 before and after a pointer is replaced. The equality operator lets
// whole sequences be compared in one EXPECT_EQ.
struct Event {
    int event;
    TAG_t tag;
    bool operator==(const Event &o) const { return event == o.event && tag == o.tag; }
};
// Shared by the whole test program, because the callback is a plain function and its user argument
// is not used. Reports pile up until a test clears the vector, so a test that expects an exact
// sequence must know what has been recorded since SetUp.
std::vector<Event> events;
void record_event(int event, TAG_t tag, void *) { events.push_back({event, tag}); }

// Gives the figure behind the leak check: SetUp takes it with the module stopped, and TearDown
// compares it after stopping the module again.
uint32_t persistent_in_use()
{
    SM_statistics_t s;
    SM_ask_statistics(&s);
    return s.persistent_bytes_in_use;
}

// Some argument checks, the watches and the switch against reusing tags work only with a checking
// level above 0. Tests with such expectations branch on this, so they hold at either level; a new
// expectation that rests on a check needs the same branch.
bool checking() { return MACH__checking_level > 0; }

// Makes distinct names for loops, for example prefix "f" and 12 give "f12". The buffer takes 63
// characters and its terminator, and snprintf cuts off what is longer, so long prefixes could make
// two names equal.
std::string numbered(const char *prefix, long n)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s%ld", prefix, n);
    return text;
}

using kvtest::system_log;

// Their contents play no part: the tests store and compare the addresses, which differ from one
// another and from null, so a tag holding the wrong pointer is noticed.
int x1, x2, x3; // addresses to store as values

// Gives each test a freshly started module with the data manager "XX" and an event recorder. A
// test that stops and starts the module itself has to register its managers again, and must leave
// a started module behind, because TearDown validates the world and then stops the module.
class Tag : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        // A first start and exit: what stays registered for good (the error texts) is made,
        // and the module starts again from nothing.
        TAG_init_module();
        TAG_exit_module();
        // Measured between the exit and the second start, so what the second start and the test
        // allocate lies above this figure and has to be given back by the exit in TearDown.
        baseline_ = persistent_in_use();
        TAG_init_module();
        // The vector still holds the reports of the test before this one, so it is emptied before
        // the recorder is registered.
        events.clear();
        TAG_register_event_cb(record_event, nullptr);
        // Gets index 1, since "RM" takes 0 when the module starts. Values of this manager are
        // pointers, so its tags are made with TAG_create_tag_for_pointer.
        dm_ = TAG_register_data_manager("XX", TAG_LOCATION_FILE_BASED, TAG_ID_POINTER);
    }
    void TearDown() override
    {
        // Every test leaves a consistent world, and the module gives back everything it kept.
        kvtest::Raised r = raised([] { TAG_validate_world(0); });
        EXPECT_EQ(r.code, 0) << r.message;
        // Markpoints have to go before the module does. An exit under a markpoint hands the tables
        // to delayed calls instead of freeing them, and the memory comparison below would then
        // count them as still in use. The loop ends because the latest markpoint is -1 when none
        // is left.
        while (UNDO_ask_latest_markpoint() > 0)
            UNDO_forget_markpoint(UNDO_ask_latest_markpoint());
        TAG_exit_module();
        EXPECT_EQ(SM_validate_all(), 0);
        if (check_memory_) {
            EXPECT_EQ(persistent_in_use(), baseline_);
        }
    }

    // Makes a new file in "XX". A name already known there raises 590015, so a test that wants the
    // existing file calls TAG_establish_file instead.
    TAG_file_t *file(const char *name) { return TAG_create_file(dm_, name); }

    uint32_t baseline_ = 0;
    bool check_memory_ = true;
    TAG_dm_index_t dm_ = 0;
};

// ---- data managers ----------------------------------------------------------------------------

TEST_F(Tag, DataManagersRegisterWithEveryErrorAndText)
{
    EXPECT_EQ(TAG_ask_registered_data_mgrs(), 2u); // "RM" from the start, then "XX"
    EXPECT_EQ(TAG_ask_dm_of_name("RM"), 0);
    EXPECT_EQ(TAG_ask_dm_of_name("XX"), dm_);
    // Two letters and the terminator. The question marks ensure that a call that writes nothing
    // fails the comparison below.
    char name[3] = "??";
    TAG_ask_name_of_dm(dm_, name);
    EXPECT_STREQ(name, "XX");
    EXPECT_EQ(TAG_ask_location_of_dm(0), '@');

    struct Case {
        const char *name;
        char location, id_type;
        int code;
        const char *message;
    };
    // Each row has one thing wrong while its other arguments are acceptable, so the code and text
    // can be traced to that one check. The last row is valid except that SetUp has already
    // registered "XX".
    const Case cases[] = {
        {"YY", 'Z', 'B', 590004, "Invalid location"},
        {"YYY", '@', 'B', 590009, "Invalid data manager name"},
        {"Y", 'A', 'C', 590009, "Invalid data manager name"},
        {nullptr, 'A', 'C', 590009, "Invalid data manager name"},
        {"YY", 'A', 'D', 590005, "Invalid identifier type given"},
        {"XX", 'A', 'B', 590003, "Attempt to register data manager XX more than once"},
    };
    for (const Case &c : cases) {
        kvtest::Raised r = raised([&] { TAG_register_data_manager(c.name, c.location, c.id_type); });
        EXPECT_EQ(r.code, c.code) << (c.name ? c.name : "null");
        EXPECT_EQ(r.message, c.message);
    }
    // Up to 16: 14 more fit, the 17th is refused.
    const char names[] = "abcdefghijklmnop";
    for (int i = 0; i < 14; ++i) {
        char n[3] = {'d', names[i], 0};
        // Indices are handed out in order. The first name here gets 2, which also shows that the
        // six refused registrations above took no place; the last, with i at 13, gets 15.
        EXPECT_EQ(TAG_register_data_manager(n, 'A', 'C'), i + 2);
    }
    kvtest::Raised r = raised([] { TAG_register_data_manager("zz", 'A', 'C'); });
    EXPECT_EQ(r.code, 590002);
    EXPECT_EQ(r.message, "Too many data managers registered");

    // Unknown names and indices, with the texts as they stand (the leading blank included).
    r = raised([] { TAG_ask_dm_of_name("QQ"); });
    EXPECT_EQ(r.code, 590009);
    EXPECT_EQ(r.message, " Cannot find data manager for name QQ\n");
    // The valid indices are now 0 to 15, so 16 is the first one out of range.
    r = raised([] { TAG_ask_location_of_dm(16); });
    EXPECT_EQ(r.code, 590012);
    EXPECT_EQ(r.message, " Data manager 16 invalid");
    r = raised([] {
        char b[3];
        TAG_ask_name_of_dm(200, b);
    });
    EXPECT_EQ(r.message, " Data manager 200 invalid");
    EXPECT_STREQ(ERROR_decode(590012), "An invalid data manager id was passed to the tag module.");
    EXPECT_STREQ(ERROR_decode(590011), "TAG: Unused Error Code - 11 !.");
}

TEST_F(Tag, ASecondFunctionRegistrationIsAnInternalErrorAndReplacesTheFirst)
{
    // Static, because the functions to register are plain function pointers: a lambda that
    // converts to one cannot capture, but it can use static variables.
    static int calls_a, calls_b;
    TAG_register_tag_loaded_fn(dm_, [](TAG_t) -> kv_logical { return ++calls_a, 1; });
    // The error is raised and yet the new function takes effect. The two functions give opposite
    // answers and count their calls, so the query below shows which one is in place.
    kvtest::Raised r = raised([&] { TAG_register_tag_loaded_fn(dm_, [](TAG_t) -> kv_logical { return ++calls_b, 0; }); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "Trying to register a tag-loaded-fn for dm XX twice");
    TAG_t t = TAG_create_tag_for_pointer(file("f"), 1, 0, &x1);
    EXPECT_FALSE(TAG_ask_tag_loaded(t)); // the second function answers
    EXPECT_EQ(calls_b, 1);
    EXPECT_EQ(calls_a, 0);
    r = raised([] { TAG_register_tag_deleted_fn(0, OM_is_tag_deleted); }); // "RM" has one
    EXPECT_EQ(r.message, "Trying to register a tag-deleted-fn for dm RM twice");
}

// ---- tags and pages --------------------------------------------------------------------------

TEST_F(Tag, TagsFillPagesInOrderAndNullTagIsNeverHandedOut)
{
    // A tag number is 64 times its page plus its entry in the page. Tag 63 is the last entry of
    // page 0 and tag 64 is entry 0 of page 1. The sub-file ids and versions differ from tag to
    // tag, so an entry read from the wrong place shows up.
    TAG_file_t *f = file("a");
    std::vector<TAG_t> tags;
    for (int i = 0; i < 64; ++i)
        tags.push_back(TAG_create_tag_for_pointer(f, uint32_t(i), uint32_t(100 + i), &x1));
    // Page 0 gives tags 1 to 63 (entry 0 is NULL_TAG); the 64th tag starts page 1.
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(tags[size_t(i)], TAG_t(i + 1));
    EXPECT_EQ(tags[63], 64u);
    // A count, not an index: with pages 0 and 1 in use it is 2, and page 2 is the first one that
    // does not exist.
    EXPECT_EQ(TAG_last_allocated_page, 2u);
    EXPECT_TRUE(TAG_all_pages[0].flags & TAG_PAGE_FULL);
    EXPECT_EQ(TAG_all_pages[1].file, f);
    EXPECT_EQ(TAG_ask_num_tags_in_file(f), 64u);
    EXPECT_EQ(TAG_all_data_managers[dm_].allocation, 64u);
    EXPECT_EQ(TAG_all_data_managers[dm_].pages_reserved, 2u);
    for (int i = 0; i < 64; ++i) {
        TAG_t t = tags[size_t(i)];
        EXPECT_EQ(TAG_ask_pointer_of_tag(t), &x1);
        // The inline read and the function have to give the same answer for the same tag, on a
        // full page as well as on the current one.
        EXPECT_EQ(TAG__ask_pointer_inline(t), &x1);
        EXPECT_EQ(TAG_ask_sub_file_id_of_tag(t), uint32_t(i));
        EXPECT_EQ(TAG_ask_version_of_tag(t), uint32_t(100 + i));
        EXPECT_EQ(TAG_ask_file_id_of_tag(t), f);
        EXPECT_EQ(TAG_ask_dm_of_tag(t), dm_);
    }
    // Tag 0, a tag beyond the pages: 0 without error; the checked read refuses the latter.
    EXPECT_EQ(TAG_ask_pointer_of_tag(NULL_TAG), nullptr);
    // 2 * 64 + 5 is 133, entry 5 of page 2, just past the two pages made above.
    EXPECT_EQ(TAG_ask_pointer_of_tag(2 * 64 + 5), nullptr);
    EXPECT_EQ(TAG_ask_pointer_of_tag_checked(NULL_TAG), nullptr);
    kvtest::Raised r = raised([] { TAG_ask_pointer_of_tag_checked(2 * 64 + 5); });
    EXPECT_EQ(r.code, 590010);
    EXPECT_EQ(r.message, "Invalid tag 133 passed to TAG_ask_pointer_of_tag_checked");
    // NULL_TAG counts as allocated, although it is never handed out and its pointer reads as null.
    EXPECT_TRUE(TAG_allocated_tag(NULL_TAG));
    EXPECT_FALSE(TAG_allocated_tag(2 * 64 + 5));
}

TEST_F(Tag, ADeletedEntryIsReusedFirstAndDeletingItAgainIsRefused)
{
    TAG_file_t *f = file("a");
    TAG_t a = TAG_create_tag_for_pointer(f, 1, 0, &x1);
    TAG_t b = TAG_create_tag_for_pointer(f, 2, 0, &x2);
    TAG_t c = TAG_create_tag_for_pointer(f, 3, 0, &x3);
    // Tags 1, 2 and 3 exist and entry 2 becomes free. The file's count drops to 2 while its
    // neighbours stay allocated.
    TAG_delete_tag(b);
    EXPECT_FALSE(TAG_allocated_tag(b));
    EXPECT_TRUE(TAG_allocated_tag(a));
    EXPECT_EQ(TAG_ask_num_tags_in_file(f), 2u);
    // Deleting it again, at every checking level: unchecked, the entry would enter the free
    // chain twice and the next two creations would both return it.
    kvtest::Raised r = raised([&] { TAG_delete_tag(b); });
    EXPECT_EQ(r.code, 590010);
    EXPECT_EQ(r.message, "Attempt to delete a deleted tag 2");
    // The first creation takes the freed entry 2. The free chain holds nothing more from the
    // deletions, so the second one gets entry 4, the first that was never used. Had the refused
    // second deletion changed the chain, entry 2 would come out twice.
    EXPECT_EQ(TAG_create_tag_for_pointer(f, 9, 0, &x2), b);
    EXPECT_EQ(TAG_create_tag_for_pointer(f, 9, 0, &x2), c + 1);

    r = raised([] { TAG_delete_tag(NULL_TAG); });
    EXPECT_EQ(r.message, "Can't delete tag 0");
    // 64 * 40 is 2560, on page 40, while this test has used just one page.
    r = raised([] { TAG_delete_tag(64 * 40); });
    EXPECT_EQ(r.message, "Invalid tag 2560 passed to TAG_delete_tag");
}

TEST_F(Tag, WritesAndReadsCheckTheirTagAndType)
{
    // The identifier type 'C' makes this a manager of integers. It is registered after "RM" and
    // "XX" and so has index 2, the number that one of the messages below spells out.
    TAG_dm_index_t ints = TAG_register_data_manager("IN", '@', 'C');
    TAG_file_t *fi = TAG_create_file(ints, "i");
    TAG_file_t *fp = file("p");
    TAG_t ti = TAG_create_tag_for_integer(fi, 0, 0, -7);
    TAG_t tp = TAG_create_tag_for_pointer(fp, 0, 0, &x1);
    EXPECT_EQ(TAG_ask_integer_of_tag(ti), -7);
    EXPECT_EQ(TAG_ask_integer_of_tag_checked(ti), -7);
    TAG_set_tag_integer(ti, 12);
    EXPECT_EQ(TAG_ask_integer_of_tag(ti), 12);
    TAG_set_tag_pointer(tp, &x2);
    TAG_set_version_of_tag(tp, 77);
    EXPECT_EQ(TAG_ask_pointer_of_tag(tp), &x2);
    EXPECT_EQ(TAG_ask_version_of_tag(tp), 77u);

    struct Case {
        std::function<void()> call;
        int code;
        std::string message;
    };
    // Each call mixes up the two kinds of manager, passes a tag far beyond the pages, or asks
    // NULL_TAG for something it lacks. The calls capture the tags and files by reference, so these
    // must outlive the loop that runs them.
    std::vector<Case> cases = {
        {[&] { TAG_set_tag_pointer(ti, &x1); }, 590005, "Can't set pointer for DM (IN) managing ints"},
        {[&] { TAG_set_tag_integer(tp, 1); }, 590005, "Can't set integer for DM (XX) managing pointer"},
        {[&] { TAG_ask_pointer_of_tag_checked(ti); }, 590005, "Can't ask pointer for Data Manager managing ints"},
        {[&] { TAG_ask_integer_of_tag_checked(tp); }, 590005, "Can't ask integer for Data Manager managing pointers"},
        {[&] { TAG_ask_integer_of_tag_checked(999999); }, 590010, "Invalid tag 999999 passed to TAG_ask_integer_of_tag_checked"},
        {[&] { TAG_set_tag_pointer(999999, &x1); }, 590010, "Invalid tag 999999 passed to TAG_set_tag_pointer"},
        {[&] { TAG_set_tag_integer(999999, 1); }, 590010, "Invalid tag 999999 passed to TAG_set_tag_integer"},
        {[&] { TAG_ask_version_of_tag(999999); }, 590010, "Invalid tag 999999 passed to TAG_ask_version_of_tag"},
        {[&] { TAG_set_version_of_tag(999999, 1); }, 590010, "Invalid tag 999999 passed to TAG_set_version_of_tag"},
        {[&] { TAG_ask_sub_file_id_of_tag(999999); }, 590010, "Invalid tag 999999 passed to TAG_ask_sub_file_id_of_tag"},
        {[&] { TAG_ask_file_id_of_tag(999999); }, 590010, "Invalid tag 999999 passed to TAG_ask_file_id_of_tag"},
        {[&] { TAG_ask_tag_loaded(999999); }, 590010, "Invalid tag 999999 passed to TAG_ask_tag_loaded"},
        {[&] { TAG_ask_tag_loaded(NULL_TAG); }, 590010, "Did you really mean to ask the loaded state of NULL_TAG?"},
    };
    // These mistakes are looked for only while checking. At level 0 the calls would not raise the
    // expected errors, so they are left out rather than expected to succeed.
    if (checking()) {
        cases.push_back({[&] { TAG_create_tag_for_pointer(fi, 0, 0, &x1); }, 590005, "Can't set pointer for DM (id 2) managing ints"});
        cases.push_back({[&] { TAG_create_tag_for_integer(fp, 0, 0, 1); }, 590005, "Can't set integer for DM managing pointers"});
        cases.push_back({[&] { TAG_set_tag_pointer(NULL_TAG, &x1); }, 590010, "Can't set pointer of NULL_TAG"});
        cases.push_back({[&] { TAG_set_tag_integer(NULL_TAG, 1); }, 590010, "Can't set integer of NULL_TAG"});
        cases.push_back({[&] { TAG_ask_version_of_tag(NULL_TAG); }, 590010, "NULL_TAG doesn't have a version"});
        cases.push_back({[&] { TAG_set_version_of_tag(NULL_TAG, 1); }, 590010, "Cannot set version of NULL_TAG"});
        cases.push_back({[&] { TAG_ask_sub_file_id_of_tag(NULL_TAG); }, 590010, "NULL_TAG doesn't have a sub file id"});
        cases.push_back({[&] { TAG_ask_file_id_of_tag(NULL_TAG); }, 590010, "NULL_TAG doesn't have a sub file id"});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        kvtest::Raised r = raised(cases[i].call);
        // The position in the list is printed on failure, because several cases share a code and
        // the lambdas have no name of their own.
        EXPECT_EQ(r.code, cases[i].code) << i;
        EXPECT_EQ(r.message, cases[i].message) << i;
    }
    // Loaded state: the value (no function registered), and the details together.
    TAG_file_t *file_of = nullptr;
    // The outputs start with values the tag does not have, so one that is left unwritten fails.
    // The version must still be 77, which shows that the refused calls above did not change the
    // entry.
    uint32_t sub = 9, version = 9;
    kv_logical loaded = 0;
    TAG_ask_details_of_tag(tp, &file_of, &sub, &version, &loaded);
    EXPECT_EQ(file_of, fp);
    EXPECT_EQ(sub, 0u);
    EXPECT_EQ(version, 77u);
    EXPECT_TRUE(loaded);
    // With no function registered for the manager, the stored value decides: a null pointer means
    // that the tag is not loaded.
    TAG_set_tag_pointer(tp, nullptr);
    EXPECT_FALSE(TAG_ask_tag_loaded(tp));
}

TEST_F(Tag, DatabaseDataManagersShareTheirPagesAndKeepNoSubFileIds)
{
    // The location 'A' makes this a database manager. Its pages belong to no single file, so the
    // page's file pointer is null and the owner has to be found through the entry. A handle of
    // such a file leads to its tag by sub-file id 0.
    TAG_dm_index_t db = TAG_register_data_manager("DB", 'A', 'B');
    TAG_file_t *f1 = TAG_create_file(db, "one");
    TAG_file_t *f2 = TAG_create_file(db, "two");
    TAG_t t1 = TAG_create_tag_for_pointer(f1, 0, 4, &x1);
    TAG_t t2 = TAG_create_tag_for_pointer(f2, 0, 5, &x2);
    EXPECT_EQ(t2, t1 + 1); // one page for both files
    EXPECT_EQ(TAG_ask_file_id_of_tag(t1), f1);
    EXPECT_EQ(TAG_ask_file_id_of_tag(t2), f2);
    EXPECT_EQ(TAG_ask_sub_file_id_of_tag(t2), 0u);
    EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(f1, 0), t1);
    EXPECT_EQ(TAG_all_pages[t1 / 64].file, nullptr);
    if (checking()) {
        kvtest::Raised r = raised([&] { TAG_create_tag_for_pointer(f1, 3, 0, &x1); });
        EXPECT_EQ(r.code, 590004);
        EXPECT_EQ(r.message, "Attempt to allocate database tag with non zero sub file id");
    }
    // Deleting the file's tag forgets it: the handle no longer leads to a deleted tag.
    TAG_delete_tag(t1);
    EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(f1, 0), NULL_TAG);
    // Composing gives a string that the caller frees. Establishing makes a tag when the file has
    // none and finds the existing one otherwise, so the two calls below must return the same
    // number.
    char *h = TAG_compose_handle(db, "one", 0, 0);
    EXPECT_EQ(TAG_establish_tag_of_handle(h), t1); // a new tag, in the freed entry
    EXPECT_EQ(TAG_establish_tag_of_handle(h), t1);
    SM_free(h);
}

TEST_F(Tag, ThePageTableDoublesWhenFullAndStopsAtItsLimit)
{
    TAG_file_t *f = file("a");
    // Sixteen pages of 64 entries make 1024, less entry 0 of page 0, which is NULL_TAG. The loop
    // therefore makes 1023 tags to fill the table exactly without letting it grow.
    EXPECT_EQ(ts.page_capacity, 16u);
    for (int i = 0; i < 16 * 64 - 1; ++i)
        TAG_create_tag_for_pointer(f, 0, 0, &x1);
    EXPECT_EQ(TAG_last_allocated_page, 16u);
    EXPECT_EQ(ts.page_capacity, 16u);
    TAG_t t = TAG_create_tag_for_pointer(f, 0, 0, &x2); // the 17th page
    // Entry 0 of page 16, counted from 0, is 16 * 64 = 1024. The page needs a place the old table
    // did not have, so the capacity doubles from 16 to 32.
    EXPECT_EQ(t, 16u * 64);
    EXPECT_EQ(ts.page_capacity, 32u);
    EXPECT_EQ(TAG_ask_pointer_of_tag(t), &x2);

    // At the largest table, with the last place in use, no new page can be had.
    uint32_t capacity = ts.page_capacity, last = TAG_last_allocated_page;
    TAG_file_t *g = file("g"); // a file without pages: it needs a fresh one
    // The limit is simulated by moving the two counters, since really filling the largest table
    // would take far too many tags. The pages they claim do not exist, so nothing but the refused
    // creation may run before both are put back.
    ts.page_capacity = TAG_MAX_PAGES;
    TAG_last_allocated_page = TAG_MAX_PAGES;
    kvtest::Raised r = raised([&] { TAG_create_tag_for_pointer(g, 0, 0, &x1); });
    // Put back before anything is compared, so that the later queries and the validation in
    // TearDown see the real table again.
    ts.page_capacity = capacity;
    TAG_last_allocated_page = last;
    EXPECT_EQ(r.code, 590001);
    EXPECT_EQ(r.message, "Run out of free entries in page table");
    EXPECT_EQ(TAG_ask_num_tags_in_file(g), 0u);
}

TEST_F(Tag, WithoutReallocationDeletedTagsStayOutOfUseAndAreDetected)
{
    // The variable is set between an exit and a new start, so that the starting module finds it.
    // The restart also forgets the managers, which is why dm_ is assigned anew.
    TAG_exit_module();
    setenv("TAG_DONT_REALLOCATE_TAGS", "", 1);
    TAG_init_module();
    dm_ = TAG_register_data_manager("XX", '@', 'B');
    TAG_file_t *f = file("a");
    TAG_t a = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    TAG_delete_tag(a);
    EXPECT_FALSE(TAG_allocated_tag(a));
    // Deleting twice is refused at both checking levels, whether or not the freed entry may be
    // used again.
    kvtest::Raised twice = raised([&] { TAG_delete_tag(a); });
    EXPECT_EQ(twice.code, 590010);
    TAG_t b = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    if (!checking()) {
        // The switch counts only at checking level 1 or more: the entry is reused.
        EXPECT_EQ(b, a);
        return;
    }
    EXPECT_EQ(b, a + 1);
    EXPECT_FALSE(TAG_allocated_tag(a));
    kvtest::Raised r = raised([&] { TAG_ask_pointer_of_tag(a); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "TAG_ask_pointer_of_tag called on deleted tag 1");
    TAG_dm_index_t ints = TAG_register_data_manager("IN", '@', 'C');
    TAG_file_t *fi = TAG_create_file(ints, "i");
    // With the switch on, creating a tag in a manager of integers is refused, while the managers
    // of pointers used here go on working.
    r = raised([&] { TAG_create_tag_for_integer(fi, 0, 0, 1); });
    EXPECT_EQ(r.message, "Not reallocating tags doesn't work for integer data managers");
    // A used-up page of a deleted file: every entry created and deleted once.
    TAG_file_t *g = file("g");
    std::vector<TAG_t> all;
    // File f holds page 0, so g fills a page on which all 64 entries can be used. None of them may
    // be handed out a second time, and deleting g leaves a page with no live tag and none to give,
    // which the validation has to accept.
    for (int i = 0; i < 64; ++i)
        all.push_back(TAG_create_tag_for_pointer(g, 0, 0, &x2));
    for (TAG_t t : all)
        TAG_delete_tag(t);
    TAG_delete_file(g);
    TAG_validate_world(0);
}

// ---- events ------------------------------------------------------------------------------------

TEST_F(Tag, WithoutAMarkpointChangesAreFinalAtOnce)
{
    TAG_file_t *f = file("a");
    TAG_t t = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    TAG_replace_tag_pointer(t, &x2);
    TAG_delete_tag(t);
    // Creation is followed at once by its final event (0, 5), the replacement gives its pair (6,
    // 7), and deletion is followed by its own final event (2, 4). With a markpoint set, 4 and 5
    // would wait until it is forgotten.
    EXPECT_EQ(events, (std::vector<Event>{{0, t}, {5, t}, {6, t}, {7, t}, {2, t}, {4, t}}));
}

TEST_F(Tag, EachChangeIsReportedOnceAsUndoneOrAsFinal)
{
    TAG_file_t *f = file("a");
    TAG_t old = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    // The creation of the old tag was final at once and has been reported. Clearing here leaves
    // only what happens after the markpoint.
    events.clear();
    int m = TAG_place_undo_mark(dm_);
    TAG_t fresh = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    TAG_t brief = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    TAG_delete_tag(brief); // created and deleted after one markpoint: 0 and 2 only
    TAG_delete_tag(old);
    EXPECT_EQ(events, (std::vector<Event>{{0, fresh}, {0, brief}, {2, brief}, {2, old}}));
    events.clear();
    // The short-lived tag is not reported again: its deletion had already cancelled its creation
    // under the same markpoint, so there is nothing left to undo for it.
    TAG_undo(0, m);
    // In entry order: old is entry 1, fresh entry 2.
    EXPECT_EQ(events, (std::vector<Event>{{3, old}, {1, fresh}}));
    EXPECT_FALSE(TAG_allocated_tag(fresh));
    EXPECT_TRUE(TAG_allocated_tag(old));

    // The same changes committed: final events, once.
    events.clear();
    m = TAG_place_undo_mark(dm_);
    fresh = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    brief = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    TAG_delete_tag(brief);
    TAG_delete_tag(old);
    // The four reports of the changes themselves were compared in the first half. Clearing them
    // leaves those that forgetting the markpoint produces.
    events.clear();
    UNDO_forget_markpoint(m);
    // Committing reports entry by entry, like going back, and again leaves out the short-lived
    // tag. The old tag's deletion and the fresh tag's creation become final here.
    EXPECT_EQ(events, (std::vector<Event>{{4, old}, {5, fresh}}));
}

TEST_F(Tag, CallbacksAreCalledInRegistrationOrderAndCanBeUnregistered)
{
    static std::vector<int> order;
    int one = TAG_register_event_cb([](int, TAG_t, void *) { order.push_back(1); }, nullptr);
    int two = TAG_register_event_cb([](int, TAG_t, void *) { order.push_back(2); }, nullptr);
    int three = TAG_register_event_cb([](int, TAG_t, void *) { order.push_back(3); }, nullptr);
    EXPECT_EQ(two, one + 1);
    EXPECT_EQ(three, one + 2);
    // A number can be given up once: the second attempt and an unknown number answer false without
    // raising an error. The other callbacks keep their numbers and their order.
    EXPECT_TRUE(TAG_unregister_event_cb(two));
    EXPECT_FALSE(TAG_unregister_event_cb(two));
    EXPECT_FALSE(TAG_unregister_event_cb(999));
    // Calls the callbacks directly, without any tag being made. Before and after have to come as a
    // pair with the same number, or the next report would be refused while checking.
    TAG_before_replace_pointer(5);
    TAG_after_replace_pointer(5);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 1, 3}));
    // More than 16 registrations: the table grows.
    for (int i = 0; i < 20; ++i)
        TAG_register_event_cb(record_event, nullptr);
    events.clear();
    TAG_before_replace_pointer(6);
    // Twenty registrations of the recorder here and the one from SetUp, 21 calls for one report.
    // The same function may be registered many times. The two callbacks that fill the other vector
    // add nothing to this one.
    EXPECT_EQ(events.size(), 21u);
    TAG_after_replace_pointer(6);
}

TEST_F(Tag, BeforeReplaceMustBeFollowedByAfterReplaceOfTheSameTag)
{
    TAG_before_replace_pointer(5);
    kvtest::Raised r = raised([] { TAG_after_replace_pointer(6); });
    if (!checking()) {
        // At level 0 the order is not watched and the mismatched call goes through, so the rest of
        // the test has nothing to look for.
        EXPECT_EQ(r.code, 0);
        return;
    }
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "Last event was TAG_EVENT_BEFORE_REPLACE, but the last tag 5 doesn't match this one 6");
    // The refused call did not end the waiting state, so the matching call for tag 5 still
    // succeeds and a new pair can begin.
    TAG_after_replace_pointer(5); // still waiting for it
    TAG_before_replace_pointer(5);
    r = raised([] { TAG_before_replace_pointer(5); });
    EXPECT_EQ(r.message, "Last event was TAG_EVENT_BEFORE_REPLACE, this event is not TAG_EVENT_AFTER_REPLACE");
    // Closes the open pair, which the refused second start has left in place.
    TAG_after_replace_pointer(5);
}

// ---- files ---------------------------------------------------------------------------------------

TEST_F(Tag, NewFilesHaveTheirDefaultsAndUniqueNames)
{
    // Filled by a lambda that must convert to a plain function pointer and so cannot capture a
    // local vector.
    static std::vector<TAG_file_t *> made;
    TAG_register_create_file_fn(dm_, [](TAG_file_t *file) { made.push_back(file); });
    TAG_file_t *f = file("part.obj");
    EXPECT_EQ(made, std::vector<TAG_file_t *>{f});
    // The defaults of a new file: user integer -1, load state 2, no group, no user string and no
    // tags. The randomized test starts its model of a file from the same values.
    EXPECT_EQ(TAG_ask_iuser_data_of_file_id(f), -1);
    EXPECT_EQ(TAG_ask_load_state_of_file_id(f), 2);
    EXPECT_EQ(TAG_ask_group_of_file(f), nullptr);
    EXPECT_EQ(TAG_ask_user_string_of_file_id(f), nullptr);
    EXPECT_EQ(TAG_ask_num_tags_in_file(f), 0u);
    EXPECT_EQ(TAG_ask_dm_of_file_id(f), dm_);
    EXPECT_STREQ(TAG_ask_filename_of_file_id(f), "part.obj");
    TAG_set_iuser_data_of_file_id(f, 42);
    TAG_set_load_state_of_file_id(f, 7);
    TAG_set_user_string_of_file_id(f, "user");
    EXPECT_EQ(TAG_ask_iuser_data_of_file_id(f), 42);
    EXPECT_EQ(TAG_ask_load_state_of_file_id(f), 7);
    EXPECT_STREQ(TAG_ask_user_string_of_file_id(f), "user");

    EXPECT_EQ(TAG_establish_file(dm_, "part.obj"), f);
    // Establishing an unknown name makes the file. The rename to "other" in the cases below relies
    // on it being taken.
    EXPECT_NE(TAG_establish_file(dm_, "other"), f);
    EXPECT_EQ(TAG_ask_file_id_of_filename(dm_, "part.obj"), f);
    EXPECT_EQ(TAG_ask_file_id_of_filename_tol(dm_, "missing"), nullptr);
    struct Case {
        std::function<void()> call;
        int code;
        const char *message;
    };
    // The tolerant lookup forgives a name it does not know, but not an empty one, and its message
    // carries the name of the strict function. The texts are compared as they stand, so rewording
    // one in the module means changing it here.
    const Case cases[] = {
        {[&] { file("part.obj"); }, 590015, "Attempt to register part.obj more than once"},
        {[&] { TAG_ask_file_id_of_filename(dm_, "missing"); }, 590017, "Haven't heard of file missing before"},
        {[&] { TAG_ask_file_id_of_filename(dm_, ""); }, 590017, "Invalid (EMPTY) name passed to ask TAG_ask_file_id_of_filename"},
        {[&] { TAG_ask_file_id_of_filename(dm_, nullptr); }, 590017, "Invalid (NULL) name passed to ask TAG_ask_file_id_of_filename"},
        {[&] { TAG_ask_file_id_of_filename_tol(dm_, ""); }, 590017, "Invalid (EMPTY) name passed to ask TAG_ask_file_id_of_filename"},
        {[&] { TAG_set_filename(f, nullptr); }, 590007, "NULL filename passed to set filename"},
        {[&] { TAG_set_filename(f, "other"); }, 590015, "Attempt to register other more than once"},
    };
    for (const Case &c : cases) {
        kvtest::Raised r = raised(c.call);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
    // Renaming has to move the file within the name table as well: the old name must lead nowhere
    // and the new one to the same record.
    TAG_set_filename(f, "renamed");
    EXPECT_EQ(TAG_ask_file_id_of_filename_tol(dm_, "part.obj"), nullptr);
    EXPECT_EQ(TAG_ask_file_id_of_filename(dm_, "renamed"), f);
}

TEST_F(Tag, FilesAreListedBucketByBucketAndTheTableGrows)
{
    file("b");
    file("a");
    int n = 0;
    // The listing allocates the array and the caller frees it. The files themselves stay the
    // module's.
    TAG_file_t **files = nullptr;
    TAG_list_file_ids_of_dm(dm_, &n, &files);
    ASSERT_EQ(n, 2);
    // Buckets 'a' (97) and 'b' (98) of 128: "a" first although made second.
    EXPECT_STREQ(TAG_ask_filename_of_file_id(files[0]), "a");
    EXPECT_STREQ(TAG_ask_filename_of_file_id(files[1]), "b");
    SM_free(files);

    // A reference, not a copy, so the comparisons below read the table as it is after the files
    // are made.
    const TAG_file_table &table = TAG_all_data_managers[dm_].file_table;
    EXPECT_EQ(table.n_buckets, 128u);
    // Numbers 2 to 1022 make 1021 files, 1023 together with "a" and "b". That is one short of 8
    // for each of the 128 buckets, so the table has not grown yet; the next file makes it double.
    for (int i = 2; i < 1023; ++i)
        file(numbered("f", i).c_str());
    EXPECT_EQ(table.n_buckets, 128u);
    file("the 1024th");
    EXPECT_EQ(table.n_buckets, 256u);
    EXPECT_EQ(table.n_entries, 1024u);
    EXPECT_EQ(table.growths, 1);
    // Takes samples across the names to see that growing moved the files to buckets where the
    // lookup still finds them.
    for (int i = 2; i < 1023; i += 97)
        EXPECT_NE(TAG_ask_file_id_of_filename_tol(dm_, numbered("f", i).c_str()), nullptr);
    TAG_list_file_ids_of_dm(dm_, &n, &files);
    EXPECT_EQ(n, 1024);
    SM_free(files);
}

TEST_F(Tag, TheMappingFunctionNamesFilesAndHandles)
{
    TAG_register_mapping_fn(
        [](const char *name, void *) {
            // The result is a string allocated by SM_string_copy, a new one for each call, so the
            // name passed in stays unchanged. The cast to unsigned char is needed because
            // std::tolower is undefined for negative values.
            char *lower = SM_string_copy(name);
            for (char *c = lower; *c; ++c)
                *c = char(std::tolower(static_cast<unsigned char>(*c)));
            return lower;
        },
        nullptr);
    TAG_file_t *f = file("Part.OBJ");
    EXPECT_STREQ(TAG_ask_filename_of_file_id(f), "part.obj");
    EXPECT_EQ(TAG_establish_file(dm_, "PART.obj"), f);
    EXPECT_EQ(TAG_ask_file_id_of_filename(dm_, "pArT.oBj"), f);
    TAG_t t = TAG_create_tag_for_pointer(f, 3, 0, &x1);
    // The handle is "XX", the name, then eight digits each for the sub-file id 3 and the version
    // 0. The name part goes through the mapping too, so the upper-case spelling finds the file
    // stored as "part.obj".
    EXPECT_EQ(TAG_ask_tag_of_handle("XXPART.OBJ0000000300000000"), t);
    // Stores the name exactly as given. A lookup still maps its argument, so a file named this way
    // cannot be found by a name that the mapping changes.
    TAG_set_filename_unmapped(f, "Upper");
    EXPECT_STREQ(TAG_ask_filename_of_file_id(f), "Upper");
    EXPECT_EQ(TAG_ask_file_id_of_filename_tol(dm_, "Upper"), nullptr); // looked up as "upper"
    TAG_register_mapping_fn(nullptr, nullptr);
}

TEST_F(Tag, DeletingFiles)
{
    static std::vector<TAG_file_t *> deleted;
    TAG_register_delete_file_fn([](TAG_file_t *f, void *) { deleted.push_back(f); }, nullptr);

    // A file whose tags are gone gives its pages to the data manager; the next file takes them.
    TAG_file_t *a = file("a");
    std::vector<TAG_t> tags;
    // Tags 1 to 63 fill page 0 and the remaining 7 go to page 1, so the deleted file gives back
    // two pages: one that had been full and one still being filled.
    for (int i = 0; i < 70; ++i) // page 0 full, page 1 current
        tags.push_back(TAG_create_tag_for_pointer(a, 0, 0, &x1));
    for (TAG_t t : tags)
        TAG_delete_tag(t);
    TAG_delete_file(a);
    EXPECT_EQ(deleted, std::vector<TAG_file_t *>{a});
    EXPECT_EQ(TAG_ask_file_id_of_filename_tol(dm_, "a"), nullptr);
    EXPECT_EQ(TAG_all_data_managers[dm_].free_pages.count, 2);
    TAG_file_t *b = file("b");
    TAG_t first = TAG_create_tag_for_pointer(b, 0, 0, &x1);
    // The new file's first tag comes from one of those two pages. The page count stays at 2, and
    // the page now names its new owner.
    EXPECT_LT(first / 64, 2u);
    EXPECT_EQ(TAG_last_allocated_page, 2u);
    EXPECT_EQ(TAG_all_pages[first / 64].file, b);

    // A file with tags and no deleted function cannot go.
    kvtest::Raised r = raised([&] { TAG_delete_file(b); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "File b has some active tags (1) which could not be deleted");

    // With every tag reported deleted the file stays, load state 2.
    TAG_dm_index_t gone = TAG_register_data_manager("GG", '@', 'B');
    // The function reports each tag as deleted, so the file does not count as having active tags
    // and the call raises nothing. The tag still belongs to it, however, so the record stays under
    // its name and its load state goes from 5 back to 2.
    TAG_register_tag_deleted_fn(gone, [](TAG_t) -> kv_logical { return 1; });
    TAG_file_t *c = TAG_create_file(gone, "c");
    TAG_create_tag_for_pointer(c, 0, 0, &x1);
    TAG_set_load_state_of_file_id(c, 5);
    TAG_delete_file(c);
    EXPECT_EQ(TAG_ask_file_id_of_filename(gone, "c"), c);
    EXPECT_EQ(TAG_ask_load_state_of_file_id(c), 2);

    // "RM" asks OM_is_tag_deleted, which answers false while there are no stubs.
    TAG_file_t *rm = TAG_create_file(0, "rm");
    TAG_t t = TAG_create_tag_for_pointer(rm, 0, 0, &x1);
    EXPECT_FALSE(OM_is_tag_deleted(t));
    EXPECT_FALSE(OM_is_tag_deleted(NULL_TAG));
    r = raised([&] { TAG_delete_file(rm); });
    EXPECT_EQ(r.message, "File rm has some active tags (1) which could not be deleted");
}

TEST_F(Tag, GroupsKeepTheirFilesInOrderAndGoWithTheLast)
{
    static std::vector<TAG_group_t *> gone;
    TAG_register_delete_group_fn([](TAG_group_t *g) { gone.push_back(g); });
    TAG_group_t *g = TAG_establish_group("assembly");
    EXPECT_EQ(TAG_establish_group("assembly"), g);
    EXPECT_EQ(TAG_ask_group_of_name("assembly"), g);
    EXPECT_STREQ(TAG_ask_group_name(g), "assembly");
    EXPECT_EQ(TAG_ask_group_user_data(g), 0);
    TAG_set_group_user_data(g, 99);
    EXPECT_EQ(TAG_ask_group_user_data(g), 99);
    // Three files added in the order c, a, b, which differs from both the order of their creation
    // and that of their names. A group that sorted its files or put new ones in front would fail
    // the comparison.
    TAG_file_t *a = file("a"), *b = file("b"), *c = file("c");
    TAG_set_group_of_file(c, g);
    TAG_set_group_of_file(a, g);
    TAG_set_group_of_file(b, g);
    EXPECT_EQ(TAG_ask_group_of_file(a), g);
    int n = 0;
    TAG_file_t **files = nullptr;
    TAG_ask_files_in_group(g, &n, &files);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::vector<TAG_file_t *>(files, files + n), (std::vector<TAG_file_t *>{c, a, b}));
    SM_free(files);
    if (checking()) {
        // A file joins one group at a time. While checking, a second assignment is refused even
        // when it names the group the file is already in.
        kvtest::Raised r = raised([&] { TAG_set_group_of_file(a, g); });
        EXPECT_EQ(r.message, "Assertion failed: file_id->tag_file_group == NULL");
    }
    TAG_set_group_name(g, "renamed");
    EXPECT_EQ(TAG_ask_group_of_name("assembly"), nullptr);
    EXPECT_EQ(TAG_ask_group_of_name("renamed"), g);

    // Deleting a file takes it out of its group. The group survives until its last file goes, and
    // then the callback is told and the name is free again.
    TAG_delete_file(a);
    TAG_delete_file(c);
    EXPECT_TRUE(gone.empty());
    TAG_delete_file(b);
    EXPECT_EQ(gone, std::vector<TAG_group_t *>{g});
    EXPECT_EQ(TAG_ask_group_of_name("renamed"), nullptr);

    // The table grows at three quarters of its 128 buckets.
    for (int i = 0; i < 100; ++i)
        TAG_establish_group(numbered("g", i).c_str());
    // Three quarters of 128 is 96, so the 100 groups made here pass the limit once and the table
    // doubles to 256. The lookups that follow sample the moved groups.
    EXPECT_EQ(ts.groups->n_buckets, 256u);
    for (int i = 0; i < 100; i += 9)
        EXPECT_STREQ(TAG_ask_group_name(TAG_ask_group_of_name(numbered("g", i).c_str())),
                     numbered("g", i).c_str());
}

// ---- exact restoration ---------------------------------------------------------------------------

// Everything the module keeps, field by field (names as text: going back gives a file fresh
// copies of its names).
struct World {
    uint32_t last_page = 0;
    // Copies of the page records with their pointers, so a page that came back with a different
    // entry array or mark record is noticed, not just one with other contents.
    std::vector<TAG_page> pages;
    std::vector<std::vector<unsigned char>> entries;
    // The raw bytes of each manager record, pointers and counts included. A field added to the
    // record is compared without a change here, but it then has to come back exactly as well.
    std::vector<std::vector<unsigned char>> dms;
    std::vector<std::vector<uint32_t>> dm_free;
    std::vector<std::vector<TAG_file_t *>> file_buckets;
    // One file as it was. The address identifies it, because going back must bring back the same
    // record and not an equal one elsewhere, as callers keep such pointers.
    struct File {
        TAG_file_t *id;
        TAG_file_s fields;
        std::string name, user;
        std::vector<TAG_t> buckets;
        TAG_sub_file_table table;
        std::vector<uint32_t> free_pages;
    };
    std::vector<File> files;
    // A multiset, because the order in which pages return to the global stack is not part of the
    // promise. The free stacks of managers and files are kept as vectors and compared in order.
    std::multiset<uint32_t> global_free;
    TAG_group_table groups{};
    std::vector<TAG_group_t *> group_buckets;
    struct Group {
        TAG_group_s fields;
        std::string name;
        std::vector<TAG_file_t *> files;
    };
    std::vector<Group> group_records;

    // Copies the tables without calling the module's query functions, so taking a snapshot does
    // not touch its lookup counts or reports. It must run while the module is started, since it
    // follows the live pointers.
    static World take()
    {
        World w;
        w.last_page = TAG_last_allocated_page;
        for (uint32_t p = 0; p < w.last_page; ++p) {
            w.pages.push_back(TAG_all_pages[p]);
            auto *e = reinterpret_cast<unsigned char *>(TAG_all_pages[p].entries);
            w.entries.emplace_back(e, e + 64 * sizeof(TAG_tag_entry));
        }
        for (uint32_t d = 0; d < TAG_registered_data_managers; ++d) {
            const TAG_data_manager &dm = TAG_all_data_managers[d];
            auto *b = reinterpret_cast<const unsigned char *>(&dm);
            w.dms.emplace_back(b, b + sizeof dm);
            w.dm_free.emplace_back(dm.free_pages.stack, dm.free_pages.stack + dm.free_pages.count);
            w.file_buckets.emplace_back(dm.file_table.buckets, dm.file_table.buckets + dm.file_table.n_buckets);
            for (TAG_file_t *f = dm.files; f; f = f->next_in_dm) {
                // The initializers follow the order of the members of File, so a member inserted
                // there needs its place here too. A missing name becomes "<null>", which keeps it
                // apart from an empty one.
                File x{f, *f, f->name ? f->name : "<null>", f->user_string ? f->user_string : "<null>", {}, {}, {}};
                // The addresses of the two strings may differ after going back, so they are
                // cleared here and the texts are compared instead.
                x.fields.name = x.fields.user_string = nullptr;
                // A file may have no sub-file-id table; its copy then stays empty and compares
                // equal to another empty one. The free-page stack has no such test below and is
                // taken to exist for each file.
                if (f->table) {
                    x.table = *f->table;
                    x.buckets.assign(f->table->buckets, f->table->buckets + f->table->n_buckets);
                }
                x.free_pages.assign(f->free_pages->stack, f->free_pages->stack + f->free_pages->count);
                w.files.push_back(x);
            }
        }
        w.global_free.insert(ts.global_free.stack, ts.global_free.stack + ts.global_free.count);
        w.groups = *ts.groups;
        for (uint32_t b = 0; b < ts.groups->n_buckets; ++b) {
            w.group_buckets.push_back(ts.groups->buckets[b]);
            for (TAG_group_t *g = ts.groups->buckets[b]; g; g = g->next) {
                Group x{*g, g->name, {}};
                for (TAG_group_node *n = g->files; n; n = n->next)
                    x.files.push_back(n->file);
                w.group_records.push_back(x);
            }
        }
        return w;
    }
};

// Compares field by field, so padding between the fields does not count. A new field in the page
// record must be added here, or a failure to restore it goes unnoticed.
bool same_page(const TAG_page &a, const TAG_page &b)
{
    return a.file == b.file && a.entries == b.entries && a.flags == b.flags && a.data_manager == b.data_manager &&
           a.first_free == b.first_free && a.mark_data == b.mark_data;
}

// Spells out a page for the failure message, since same_page answers only yes or no.
std::string describe(const TAG_page &pg)
{
    char text[200];
    std::snprintf(text, sizeof text, "{file %p, flags %d, dm %d, first free %d, mark %p}", static_cast<void *>(pg.file),
                  pg.flags, pg.data_manager, pg.first_free, static_cast<void *>(pg.mark_data));
    return text;
}

// Leaves out the two strings, which the caller compares as text. The links to other files, the
// table and the group are compared as addresses and must be the same again.
bool same_file(const TAG_file_s &a, const TAG_file_s &b)
{
    return a.next_in_bucket == b.next_in_bucket && a.next_in_dm == b.next_in_dm && a.dm == b.dm &&
           a.free_pages == b.free_pages && a.tag_file_group == b.tag_file_group && a.table == b.table &&
           a.tag == b.tag && a.iuser_data == b.iuser_data && a.tag_count == b.tag_count &&
           a.current_page == b.current_page && a.load_state == b.load_state && a.flags == b.flags &&
           a.index == b.index;
}

// Unlike a file's name, a group's name must come back at the same address; its text is compared
// separately by the caller.
bool same_group(const TAG_group_s &a, const TAG_group_s &b)
{
    return a.name == b.name && a.next == b.next && a.prev == b.prev && a.files == b.files &&
           a.user_data == b.user_data && a.markpoint == b.markpoint;
}

// The world after going back to a markpoint, against the world taken when it was set: exactly
// the same, except that pages taken fresh since are back on the global free-page stack.
void expect_restored(const World &then)
{
    World now = World::take();
    // The page count does not go down when going back, so pages made since the snapshot may still
    // exist. Only the earlier ones are compared one by one.
    ASSERT_GE(now.last_page, then.last_page);
    for (uint32_t p = 0; p < then.last_page; ++p) {
        EXPECT_TRUE(same_page(now.pages[p], then.pages[p]))
            << "page " << p << ": now " << describe(now.pages[p]) << ", then " << describe(then.pages[p]);
        EXPECT_EQ(now.entries[p], then.entries[p]) << "entries of page " << p;
    }
    std::multiset<uint32_t> expected_global = then.global_free;
    for (uint32_t p = then.last_page; p < now.last_page; ++p) {
        // With 2 pages then and 5 now, pages 2, 3 and 4 must have joined whatever was on the
        // global stack before, and each must be marked as stacked. A page missing there could not
        // be used again.
        expected_global.insert(p);
        EXPECT_TRUE(now.pages[p].flags & TAG_PAGE_STACKED) << "page " << p;
    }
    EXPECT_EQ(now.global_free, expected_global);
    EXPECT_EQ(now.dms, then.dms);
    EXPECT_EQ(now.dm_free, then.dm_free);
    EXPECT_EQ(now.file_buckets, then.file_buckets);
    // The sizes must agree before the loop indexes both lists in step. The same holds for the
    // group records further down.
    ASSERT_EQ(now.files.size(), then.files.size());
    for (size_t i = 0; i < then.files.size(); ++i) {
        const World::File &a = now.files[i], &b = then.files[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_TRUE(same_file(a.fields, b.fields)) << "file " << b.name;
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.user, b.user);
        EXPECT_EQ(a.buckets, b.buckets) << "sub-file ids of " << b.name;
        EXPECT_EQ(a.table.buckets, b.table.buckets);
        EXPECT_EQ(a.table.n_buckets, b.table.n_buckets);
        EXPECT_EQ(a.table.count, b.table.count);
        // Whether the table has been logged for the current markpoint is part of the state: if it
        // stayed set, the next change might go unrecorded.
        EXPECT_EQ(a.table.logged, b.table.logged);
        EXPECT_EQ(a.free_pages, b.free_pages);
    }
    EXPECT_EQ(now.groups.buckets, then.groups.buckets);
    EXPECT_EQ(now.groups.n_buckets, then.groups.n_buckets);
    EXPECT_EQ(now.groups.n_items, then.groups.n_items);
    EXPECT_EQ(now.group_buckets, then.group_buckets);
    ASSERT_EQ(now.group_records.size(), then.group_records.size());
    for (size_t i = 0; i < then.group_records.size(); ++i) {
        EXPECT_TRUE(same_group(now.group_records[i].fields, then.group_records[i].fields)) << then.group_records[i].name;
        EXPECT_EQ(now.group_records[i].name, then.group_records[i].name);
        EXPECT_EQ(now.group_records[i].files, then.group_records[i].files);
    }
}

TEST_F(Tag, GoingBackRestoresEveryTableExactly)
{
    TAG_dm_index_t db = TAG_register_data_manager("DB", 'A', 'B');
    TAG_file_t *a = file("a"), *b = file("b");
    TAG_file_t *d1 = TAG_create_file(db, "d1");
    TAG_group_t *g = TAG_establish_group("g");
    TAG_set_group_of_file(a, g);
    std::vector<TAG_t> tags;
    // Every third tag goes to b, 34 in all, and 66 go to a. The sub-file ids repeat from 0 to 6,
    // so many tags share one. The deletions that follow put 25 entries on the free lists, so that
    // going back also has free chains to rebuild.
    for (int i = 0; i < 100; ++i)
        tags.push_back(TAG_create_tag_for_pointer(i % 3 ? a : b, uint32_t(i % 7), 0, &x1));
    TAG_create_tag_for_pointer(d1, 0, 0, &x3);
    for (int i = 0; i < 100; i += 4)
        TAG_delete_tag(tags[size_t(i)]);

    int m = TAG_place_undo_mark(dm_);
    // Placing the mark names one manager. The database manager is told separately, as it is
    // changed below as well.
    TAG_undo_mark_set(db);
    World then = World::take();
    // Everything at once: tags made, deleted, set; the sub-file-id tables and the file table
    // grown; files made, renamed, deleted; groups made, joined, left, renamed.
    for (int i = 0; i < 200; ++i)
        TAG_create_tag_for_pointer(a, uint32_t(i), uint32_t(i), &x2);
    // Indices 1, 5, 9 and so on, none of which were deleted above. Tags 2 and 3 of the list are in
    // neither set and are still alive for the changes that follow.
    for (int i = 1; i < 100; i += 4)
        TAG_delete_tag(tags[size_t(i)]);
    TAG_set_tag_pointer(tags[2], &x3);
    TAG_set_version_of_tag(tags[3], 12345);
    TAG_set_filename(b, "b2");
    TAG_set_user_string_of_file_id(a, "note");
    TAG_set_iuser_data_of_file_id(a, 3);
    TAG_set_load_state_of_file_id(b, 9);
    // Well over the 1024 files at which the name table doubles, so going back must bring back the
    // old bucket array. The 100 groups further down do the same for the group table.
    for (int i = 0; i < 1100; ++i)
        file(numbered("n", i).c_str());
    TAG_file_t *c = file("c");
    TAG_set_group_of_file(b, g);
    TAG_set_group_of_file(c, TAG_establish_group("h"));
    TAG_delete_file(c); // and group "h" with it
    TAG_set_group_name(g, "g2");
    TAG_set_group_user_data(g, 5);
    for (int i = 0; i < 100; ++i)
        TAG_establish_group(numbered("x", i).c_str());
    TAG_file_t *d2 = TAG_create_file(db, "d2");
    TAG_create_tag_for_pointer(d2, 0, 0, &x1);
    TAG_t other = TAG_create_tag_for_pointer(file("z"), 1, 1, &x1);
    // Leaves a new file with a page but no tag: the file, its page and its free entry all have to
    // disappear again.
    TAG_delete_tag(other);
    // Validated before going back, so that a failure after it can be put down to the undoing and
    // not to the changes.
    TAG_validate_world(0);

    TAG_undo(0, m);
    expect_restored(then);
    EXPECT_EQ(TAG_ask_file_id_of_filename_tol(dm_, "c"), nullptr);
    EXPECT_EQ(TAG_ask_group_of_name("g"), g);
    // Group "h" was both made and deleted after the markpoint, so going back must not bring it to
    // life.
    EXPECT_EQ(TAG_ask_group_of_name("h"), nullptr);
}

TEST_F(Tag, GoingBackOverAFreshPageReturnsItToTheGlobalStack)
{
    TAG_file_t *a = file("a");
    int m = TAG_place_undo_mark(dm_);
    TAG_t t = TAG_create_tag_for_pointer(a, 0, 0, &x1);
    EXPECT_EQ(TAG_last_allocated_page, 1u);
    TAG_undo(0, m);
    EXPECT_FALSE(TAG_allocated_tag(t));
    // The page taken under the markpoint stays in the table but belongs to nobody. It is on the
    // global stack, not on that of the manager that had used it.
    EXPECT_EQ(ts.global_free.count, 1);
    // The next fresh page comes from there, for any data manager.
    TAG_dm_index_t db = TAG_register_data_manager("DB", 'A', 'B');
    TAG_t u = TAG_create_tag_for_pointer(TAG_create_file(db, "d"), 0, 0, &x2);
    // The page is page 0 once more, so the first tag is 1 again, and the table did not have to add
    // a page.
    EXPECT_EQ(u, t);
    EXPECT_EQ(TAG_last_allocated_page, 1u);
    EXPECT_EQ(ts.global_free.count, 0);
}

TEST_F(Tag, GoingBackOverGroupChanges)
{
    TAG_group_t *g = TAG_establish_group("g");
    TAG_file_t *a = file("a"), *b = file("b");
    TAG_set_group_of_file(a, g);
    int m = TAG_place_undo_mark(dm_);
    TAG_set_group_of_file(b, g);
    EXPECT_EQ(TAG_ask_group_of_file(b), g);
    TAG_undo(0, m);
    EXPECT_EQ(TAG_ask_group_of_file(b), nullptr);
    int n = 0;
    TAG_file_t **files = nullptr;
    TAG_ask_files_in_group(g, &n, &files);
    EXPECT_EQ(std::vector<TAG_file_t *>(files, files + n), std::vector<TAG_file_t *>{a});
    SM_free(files);
    // A group deleted with its last file comes back, with the file.
    m = TAG_place_undo_mark(dm_);
    TAG_delete_file(a);
    EXPECT_EQ(TAG_ask_group_of_name("g"), nullptr);
    TAG_undo(0, m);
    EXPECT_EQ(TAG_ask_group_of_name("g"), g);
    EXPECT_EQ(TAG_ask_group_of_file(a), g);
    EXPECT_EQ(TAG_ask_file_id_of_filename(dm_, "a"), a);
}

TEST_F(Tag, SubFileIdTablesGrowAndGoingBackRestoresThem)
{
    TAG_file_t *f = file("f");
    for (int i = 0; i < 31; ++i)
        TAG_create_tag_for_pointer(f, uint32_t(i), 0, &x1);
    // Keeps the address of the small table. Going back must bring back this very array, so the
    // module has to hold on to it while the markpoint stands.
    const TAG_t *eight = f->table->buckets;
    EXPECT_EQ(f->table->n_buckets, 8u);
    int m = TAG_place_undo_mark(dm_);
    TAG_t t32 = TAG_create_tag_for_pointer(f, 31, 0, &x1);
    // The 32nd entry makes 4 for each of the 8 buckets, and the table doubles. All 32 ids must
    // still be found in the larger one, the new one included.
    EXPECT_EQ(f->table->n_buckets, 16u);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_NE(TAG_ask_tag_of_handle_info_tol(f, i), NULL_TAG) << i;
    EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(f, 31), t32);
    TAG_undo(0, m);
    EXPECT_EQ(f->table->n_buckets, 8u);
    EXPECT_EQ(f->table->buckets, eight);
    EXPECT_EQ(f->table->count, 31u);
    EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(f, 31), NULL_TAG);
    // Goes from each id to its tag and back again, which fails if a chain was restored for the
    // wrong bucket.
    for (uint32_t i = 0; i < 31; ++i)
        EXPECT_EQ(TAG_ask_sub_file_id_of_tag(TAG_ask_tag_of_handle_info_tol(f, i)), i);
}

// What making tags leaves in the tables, without the addresses of journal records and bucket
// arrays (two runs that make the same tags allocate those afresh).
struct Made {
    std::vector<TAG_t> tags;
    std::vector<std::vector<unsigned char>> entries;
    // A page without a mark record gets the largest 64-bit value in the third place, which no set
    // of 64 entries with a usable creation could be confused with a zero one: no record and an
    // empty record stay apart.
    std::vector<std::vector<uint64_t>> pages; // flags, first free, tags created under the markpoint
    std::vector<std::vector<TAG_t>> sub_file_ids;
    std::vector<std::vector<uint64_t>> files; // tags, current page, table size and count
    uint32_t allocation = 0;

    // Takes the files to look at from the caller and reads their sub-file-id tables directly, so
    // each of them must have one. Database files are not suitable here.
    static Made take(std::vector<TAG_t> tags, const std::vector<TAG_file_t *> &files, TAG_dm_index_t dm)
    {
        Made w;
        w.tags = std::move(tags);
        for (uint32_t p = 0; p < TAG_last_allocated_page; ++p) {
            const TAG_page &pg = TAG_all_pages[p];
            auto *e = reinterpret_cast<const unsigned char *>(pg.entries);
            w.entries.emplace_back(e, e + 64 * sizeof(TAG_tag_entry));
            w.pages.push_back({pg.flags, pg.first_free, pg.mark_data ? pg.mark_data->created : ~uint64_t(0)});
        }
        for (TAG_file_t *f : files) {
            w.sub_file_ids.emplace_back(f->table->buckets, f->table->buckets + f->table->n_buckets);
            // The current page is signed. Going through a signed 64-bit type keeps a negative
            // value distinct, and the explicit cast is needed because a braced list refuses
            // narrowing conversions.
            w.files.push_back({f->tag_count, uint64_t(int64_t(f->current_page)), f->table->n_buckets, f->table->count});
        }
        w.allocation = TAG_all_data_managers[dm].allocation;
        return w;
    }
};

// Tags made many at once, with nobody watching, against the same tags made one call each from
// the same state: the same tags, entries, free lists, sub-file-id tables and marks of creation,
// and going back over either restores every table exactly. The run reuses free entries of the
// current page, takes not-full pages off the file's free stack, takes fresh pages and grows the
// sub-file-id table twice. (At a checking level above 0 both are one call each.)
TEST_F(Tag, TagsMadeManyAtOnceAreTheTagsOfOneCallEach)
{
    // Takes away the recorder from SetUp. With a callback registered the creation counts as
    // observed, and the call for many tags could not take the path this test is about; the next
    // line makes sure of it.
    ASSERT_TRUE(TAG_unregister_event_cb(ts.events[0].number));
    ASSERT_TRUE(TAG__creation_unobserved());
    TAG_file_t *f = file("f"), *g = file("g");
    std::vector<TAG_t> old;
    // Every fourth tag goes to g, 50 in all, and 150 go to f. Deleting each third one that belongs
    // to f removes 50, which leaves gaps on several pages for the runs to fill.
    for (int i = 0; i < 200; ++i)
        old.push_back(TAG_create_tag_for_pointer(i % 4 ? f : g, uint32_t(i), 0, &x1));
    for (size_t i = 0; i < old.size(); i += 3)
        if (TAG_ask_file_id_of_tag(old[i]) == f)
            TAG_delete_tag(old[i]);
    constexpr size_t kMany = 700;
    std::vector<int> values(kMany);
    std::vector<void *> pointers;
    // Each tag gets the address of a different element, so values that ended up in the wrong order
    // would show. The vector must not change its size while these addresses are in use.
    for (int &v : values)
        pointers.push_back(&v);
    // Far above the ids 0 to 199 used so far, so a lookup by one of the new ids finds one tag and
    // no older one.
    const uint32_t first_id = 5000;

    int m = TAG_place_undo_mark(dm_);
    const World then = World::take();
    const uint32_t buckets_then = f->table->n_buckets;
    // Once one call each, so that both runs below start from the state going back leaves.
    for (size_t k = 0; k < kMany; ++k)
        TAG_create_tag_for_pointer(f, first_id + uint32_t(k), 0, pointers[k]);
    // The new pages of this first run go to the global stack, and the two runs compared below both
    // draw from there. Without it the first would take fresh pages and the second returned ones,
    // and the numbers could differ.
    TAG_undo(0, m);
    expect_restored(then);

    m = TAG_place_undo_mark(dm_);
    std::vector<TAG_t> many(kMany);
    TAG__create_tags_for_pointers(f, first_id, pointers.data(), kMany, many.data());
    // Taken before going back, while the tags still exist; the second run is held against this
    // record later.
    const Made at_once = Made::take(many, {f, g}, dm_);
    // Two doublings make four times the buckets, which confirms that the run went through the
    // growth it is meant to cover.
    EXPECT_GE(f->table->n_buckets, 4 * buckets_then);
    for (size_t k = 0; k < kMany; ++k) {
        EXPECT_EQ(TAG_ask_pointer_of_tag(many[k]), pointers[k]);
        EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(f, first_id + uint32_t(k)), many[k]);
    }
    kvtest::Raised r = raised([] { TAG_validate_world(0); });
    EXPECT_EQ(r.code, 0) << r.message;
    TAG_undo(0, m);
    expect_restored(then);
    EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(f, first_id), NULL_TAG);

    // A new markpoint in the same place as before, so that both runs also leave the same marks of
    // creation on their pages.
    m = TAG_place_undo_mark(dm_);
    std::vector<TAG_t> single;
    for (size_t k = 0; k < kMany; ++k)
        single.push_back(TAG_create_tag_for_pointer(f, first_id + uint32_t(k), 0, pointers[k]));
    const Made one_each = Made::take(single, {f, g}, dm_);
    EXPECT_EQ(at_once.tags, one_each.tags);
    EXPECT_EQ(at_once.entries, one_each.entries);
    EXPECT_EQ(at_once.pages, one_each.pages);
    EXPECT_EQ(at_once.sub_file_ids, one_each.sub_file_ids);
    EXPECT_EQ(at_once.files, one_each.files);
    EXPECT_EQ(at_once.allocation, one_each.allocation);
    TAG_undo(0, m);
    expect_restored(then);

    // Without a markpoint the tags are final at once.
    while (UNDO_ask_latest_markpoint() > 0)
        UNDO_forget_markpoint(UNDO_ask_latest_markpoint());
    // Overwrites just the first 70 places of the result vector. Ids may repeat those used in f,
    // because each file has a table of its own.
    TAG__create_tags_for_pointers(g, first_id, pointers.data(), 70, many.data());
    for (size_t k = 0; k < 70; ++k)
        EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(g, first_id + uint32_t(k)), many[k]);
    EXPECT_EQ(TAG_ask_num_tags_in_file(g), 50u + 70u);
}

TEST_F(Tag, ImportingMovesTagsWithNewSubFileIds)
{
    TAG_file_t *src = file("src"), *dst = file("dst");
    std::vector<TAG_t> moved;
    for (int i = 0; i < 70; ++i)
        moved.push_back(TAG_create_tag_for_pointer(src, uint32_t(i), 0, &x1));
    // This is tag 4, on page 0. The file had moved on to page 1, so page 0 counts as a page with
    // room again, and importing has to hand over that stack as well as the tags.
    TAG_delete_tag(moved[3]); // page 0 now on src's free-page stack
    moved.erase(moved.begin() + 3);
    TAG_create_tag_for_pointer(dst, 500, 0, &x2);
    int m = TAG_place_undo_mark(dm_);
    World then = World::take();
    // Static for the sake of the plain function pointer, and set in a separate statement because a
    // static initializer would run only once if the test is repeated in the same process.
    static uint32_t next_id;
    next_id = 1000;
    TAG_import_file(dst, src, [](void *) { return next_id++; }, nullptr);
    EXPECT_EQ(TAG_ask_num_tags_in_file(src), 0u);
    // Of the 70 tags in the source 69 were left, and the target had one of its own. The manager's
    // total stays at 70, since moving neither makes nor deletes a tag.
    EXPECT_EQ(TAG_ask_num_tags_in_file(dst), 70u);
    EXPECT_EQ(TAG_all_data_managers[dm_].allocation, 70u);
    for (size_t i = 0; i < moved.size(); ++i) {
        EXPECT_EQ(TAG_ask_file_id_of_tag(moved[i]), dst);
        EXPECT_GE(TAG_ask_sub_file_id_of_tag(moved[i]), 1000u);
        // The tag keeps its number, while the handle table of the new file must know it by its new
        // id.
        EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(dst, TAG_ask_sub_file_id_of_tag(moved[i])), moved[i]);
    }
    TAG_validate_world(0);
    TAG_undo(0, m);
    expect_restored(then);
}

TEST_F(Tag, PlacingAMarkAndUndoingRunsTheJournal)
{
    TAG_file_t *f = file("f");
    int m = TAG_place_undo_mark(dm_);
    EXPECT_EQ(m, UNDO_ask_latest_markpoint());
    TAG_create_tag_for_pointer(f, 0, 0, &x1);
    TAG_undo(12345, m); // first argument ignored
    // Going back to a markpoint also removes it, so none is left.
    EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
    EXPECT_EQ(TAG_ask_num_tags_in_file(f), 0u);
}

// Going back over creations made inside a markpoint: the data managers' counts, the page table,
// the free-page stacks and the file list come back so that later calls find a consistent world,
// whether or not the tag module was told of the markpoint.
TEST_F(Tag, GoingBackOverCreationsLeavesAConsistentWorldForLaterCalls)
{
    TAG_dm_index_t db = TAG_register_data_manager("DB", 'A', 'B');
    TAG_file_t *kept = file("kept");
    for (uint32_t i = 0; i < 4; ++i)
        TAG_create_tag_for_pointer(kept, i, 0, &x1);
    struct Case {
        const char *what;
        int new_files; // files made inside the markpoint
        int tags;      // tags made in each (70: a second page)
        bool in_kept;  // tags also made in the file made before the markpoint
        bool database;
    };
    // The rows vary what the undoing has to take away: entries on an old page, whole pages, whole
    // files, or several of these together. For database files one tag is made in each, whatever
    // the column says.
    const Case cases[] = {
        {"one tag in an old file", 0, 1, true, false},
        {"a new page in an old file", 0, 70, true, false},
        {"a new file with one tag", 1, 1, false, false},
        {"new files with new pages", 3, 70, false, false},
        {"both", 2, 130, true, false},
        {"database files", 3, 1, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TAG_dm_index_t dm = c.database ? db : dm_;
        const uint32_t allocation = TAG_all_data_managers[dm_].allocation;
        const uint32_t db_allocation = TAG_all_data_managers[db].allocation;
        // A markpoint set by the journal alone (as object-level clients do) and one placed
        // through the tag module, in turn.
        for (int round = 0; round < 3; ++round) {
            // Rounds 0 and 2 use the journal alone and round 1 the tag module. The third round
            // also starts from the state that a round of the other kind left behind.
            SCOPED_TRACE(round);
            int m;
            if (round == 1) {
                m = TAG_place_undo_mark(dm_);
                TAG_undo_mark_set(db);
            } else {
                m = UNDO_set_markpoint();
            }
            // The addresses of the new files are good until going back frees them. Afterwards the
            // files are looked up by name, and only the kept one is still used.
            std::vector<TAG_file_t *> made;
            for (int k = 0; k < c.new_files; ++k)
                made.push_back(TAG_create_file(dm, numbered("new", k).c_str()));
            if (c.in_kept)
                made.push_back(kept);
            for (TAG_file_t *f : made)
                for (int i = 0; i < (c.database ? 1 : c.tags); ++i)
                    TAG_create_tag_for_pointer(f, c.database ? 0 : uint32_t(100 + i), 0, &x2);
            TAG_undo(0, m);
            kvtest::Raised r = raised([] { TAG_validate_world(0); });
            ASSERT_EQ(r.code, 0) << r.message;
            // The totals are compared for both managers, including the one that this case does not
            // touch.
            EXPECT_EQ(TAG_all_data_managers[dm_].allocation, allocation);
            EXPECT_EQ(TAG_all_data_managers[db].allocation, db_allocation);
            EXPECT_EQ(TAG_ask_num_tags_in_file(kept), 4u);
            for (int k = 0; k < c.new_files; ++k)
                EXPECT_EQ(TAG_ask_file_id_of_filename_tol(dm, numbered("new", k).c_str()), nullptr);
        }
        // After going back the same names and tags can be made again, and are found.
        std::vector<TAG_file_t *> made;
        for (int k = 0; k < c.new_files; ++k)
            made.push_back(TAG_create_file(dm, numbered("new", k).c_str()));
        std::vector<TAG_t> tags;
        for (TAG_file_t *f : made)
            for (int i = 0; i < (c.database ? 1 : c.tags); ++i)
                tags.push_back(TAG_create_tag_for_pointer(f, c.database ? 0 : uint32_t(200 + i), 0, &x3));
        size_t n = 0;
        for (TAG_file_t *f : made) {
            EXPECT_EQ(TAG_ask_file_id_of_filename(dm, TAG_ask_filename_of_file_id(f)), f);
            // The counter n runs on across the files, in the order in which the tags were made, so
            // it pairs each tag with its file.
            for (int i = 0; i < (c.database ? 1 : c.tags); ++i, ++n) {
                EXPECT_EQ(TAG_ask_pointer_of_tag(tags[n]), &x3);
                EXPECT_EQ(TAG_ask_file_id_of_tag(tags[n]), f);
                if (!c.database) {
                    EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(f, uint32_t(200 + i)), tags[n]);
                }
            }
        }
        kvtest::Raised r = raised([] { TAG_validate_world(0); });
        ASSERT_EQ(r.code, 0) << r.message;
        // Tags go before their files, because a file with active tags cannot be deleted. This
        // brings the kept file back to its four tags, which the next case expects.
        for (TAG_t t : tags)
            TAG_delete_tag(t);
        // The kept file is the last element when it is in the list, so counting to the number of
        // new files leaves it alone.
        for (int k = 0; k < c.new_files; ++k)
            TAG_delete_file(made[size_t(k)]);
        r = raised([] { TAG_validate_world(0); });
        ASSERT_EQ(r.code, 0) << r.message;
    }
}

// Files and pages made inside a markpoint set by the journal alone, after the world was built
// without one: going back frees them, and nothing may still name them.
TEST_F(Tag, GoingBackOverNewFilesAndPagesLeavesNothingNamingThem)
{
    for (int k = 0; k < 2; ++k)
        TAG_create_tag_for_pointer(file(numbered("old", k).c_str()), 0, 0, &x1);
    // Runs twice, so that the second round works with the file record, pages and entries that the
    // first one gave up.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int m = UNDO_set_markpoint();
        TAG_file_t *n = file("n");
        for (uint32_t i = 0; i < 70; ++i)
            TAG_create_tag_for_pointer(n, i, 0, &x2);
        TAG_file_t *o = TAG_ask_file_id_of_filename(dm_, "old0");
        // An old file changes as well: its second tag must vanish from its table while its first
        // one stays, which the count of 1 below confirms.
        TAG_create_tag_for_pointer(o, 1, 0, &x2);
        EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), 0);
        EXPECT_EQ(TAG_ask_file_id_of_filename_tol(dm_, "n"), nullptr);
        EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(o, 1), NULL_TAG);
        EXPECT_EQ(TAG_ask_num_tags_in_file(o), 1u);
    }
    // After both rounds the name is free. Seventy tags reach a second page, and each lookup would
    // go wrong if some table still led to a page or file that had been freed.
    TAG_file_t *n = file("n");
    std::vector<TAG_t> tags;
    for (uint32_t i = 0; i < 70; ++i)
        tags.push_back(TAG_create_tag_for_pointer(n, i, 0, &x3));
    for (uint32_t i = 0; i < 70; ++i) {
        EXPECT_EQ(TAG_ask_tag_of_handle_info_tol(n, i), tags[i]);
        EXPECT_EQ(TAG_ask_file_id_of_tag(tags[i]), n);
        EXPECT_EQ(TAG_ask_pointer_of_tag(tags[i]), &x3);
    }
    EXPECT_EQ(TAG_ask_num_tags_in_file(n), 70u);
}

// ---- the journal's hooks ------------------------------------------------------------------------

TEST_F(Tag, JournalMisuseIsAnInternalErrorWithTheMessageAsData)
{
    UNDO_set_markpoint();
    // A local array, whose address the journal must refuse: by the time of going back the function
    // may have returned and its memory may hold something else.
    char on_stack[4] = {};
    kvtest::Raised r = raised([&] { UNDO_save_bytes(on_stack, 4); });
    EXPECT_EQ(r.code, ERROR_INTERNAL);
    EXPECT_EQ(r.message, "UNDO_save_bytes called for an address on the stack");
    char last_source[ERROR_SOURCE_NAME_SIZE] = "";
    ERROR_ask_last_error(last_source, nullptr, nullptr);
    // The error is recorded under the source "tag", even though a journal function found the
    // mistake. The two outputs that are not wanted are passed as null.
    EXPECT_STREQ(last_source, "tag");
}

TEST_F(Tag, AnErrorInABackerIsCaughtAndAbandonsGoingBack)
{
    int m = UNDO_set_markpoint();
    // Registers an undo handler that raises an error when going back runs it. The text is passed
    // as an argument to "%s" and not as the format itself.
    UNDO_set_handler(nullptr, [](void *) { ERROR_raise("test", 1, 777001, "%s", "backer failed"); }, nullptr);
    testing::internal::CaptureStdout();
    UNDO_fn_t responsible = nullptr;
    intptr_t reason = 1;
    // The error does not leave this call. It is caught inside, two lines are printed, and the
    // caller learns of the failure from the returned status.
    int status = UNDO_to_markpoint(m, &responsible, &reason);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, UNDO_STATUS_ALREADY_BACKING);
    EXPECT_EQ(out, "UNDO error catcher caught something\n***** SETTING routine name not available\n");
    // The level of nested catchers must be back at 0, or later errors would be treated as if they
    // were still inside the catcher.
    EXPECT_EQ(ts.catcher_level, 0);
    ERROR_acknowledge_handled();
}

// ---- handles and textual tags ---------------------------------------------------------------------

TEST_F(Tag, HandlesSpellTheDataManagerFileSubFileIdAndVersion)
{
    TAG_dm_index_t om = TAG_register_data_manager("OM", '@', 'B');
    TAG_file_t *f = TAG_create_file(om, "parts.obj");
    TAG_t t = TAG_create_tag_for_pointer(f, 26, 3, &x1);
    char *h = TAG_ask_handle_of_tag(t);
    // Two letters for the manager, the name, then the sub-file id and the version in eight
    // hexadecimal digits each: 26 is 0000001a. With the 9 characters of the name that makes 2 + 9
    // + 16 = 27.
    EXPECT_STREQ(h, "OMparts.obj0000001a00000003");
    EXPECT_EQ(std::strlen(h), 27u);
    EXPECT_EQ(SM_ask_type(h), 1); // persistent, the caller's
    EXPECT_TRUE(TAG_string_is_handle(h));
    EXPECT_EQ(TAG_ask_tag_of_handle(h), t);
    EXPECT_EQ(TAG_ask_tag_of_handle_tol(h), t);
    TAG_dm_index_t dm = 0;
    char *name = nullptr;
    uint32_t sub = 0, version = 0;
    TAG_decompose_handle(h, &dm, &name, &sub, &version);
    EXPECT_EQ(dm, om);
    EXPECT_STREQ(name, "parts.obj");
    EXPECT_EQ(sub, 26u);
    EXPECT_EQ(version, 3u);
    SM_free(name);
    char *composed = TAG_compose_handle(om, "parts.obj", 26, 3);
    EXPECT_STREQ(composed, h);
    SM_free(composed);
    SM_free(h);

    // Digits decode in either case, as TAG_string_is_handle accepts them.
    EXPECT_TRUE(TAG_string_is_handle("OMparts.obj0000001A00000003"));
    EXPECT_EQ(TAG_ask_tag_of_handle("OMparts.obj0000001A00000003"), t);
    // Decomposing reads the text only, so the file "x" need not exist. Nineteen characters are the
    // shortest form, with a name of one letter.
    TAG_decompose_handle("OMx00ABCDEF0000000F", &dm, &name, &sub, &version);
    EXPECT_EQ(sub, 0x00ABCDEFu);
    EXPECT_EQ(version, 15u);
    SM_free(name);
    // Three ways not to be a handle: a character that is no hexadecimal digit, a manager that is
    // not registered, and a file that is unknown. The next line has a proper handle for which
    // there is no tag, and the tolerant lookup answers NULL_TAG.
    EXPECT_FALSE(TAG_string_is_handle("OMparts.obj0000001g00000003"));
    EXPECT_FALSE(TAG_string_is_handle("QQparts.obj0000001a00000003"));
    EXPECT_FALSE(TAG_string_is_handle("OMnofile.obj0000001a00000003"));
    EXPECT_EQ(TAG_ask_tag_of_handle_tol("OMparts.obj0000001b00000003"), NULL_TAG);

    // Eighteen characters are no handle.
    const char *short18 = "OMx000000000000000";
    ASSERT_EQ(std::strlen(short18), 18u);
    EXPECT_FALSE(TAG_string_is_handle(short18));
    EXPECT_EQ(TAG_ask_tag_of_handle_tol(short18), NULL_TAG);
    TAG_t *all = nullptr;
    // Starts at -1, so the 0 expected below must have been written by the call.
    int n = -1;
    TAG_ask_all_tags_of_handle_tol(short18, &all, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(all, nullptr);
    struct Case {
        std::function<void()> call;
        int code;
        std::string message;
    };
    const std::string s18 = short18;
    // The same handle gets a different text from each function, and two messages differ merely in
    // the order of their words. They are compared letter by letter, so take care when changing
    // either side.
    const std::vector<Case> cases = {
        {[&] { TAG_ask_tag_of_handle(short18); }, 590014, "Failed to find tag for handle " + s18},
        {[&] { TAG_ask_all_tags_of_handle(short18, &all, &n); }, 590014, "Failed to find any tags for handle " + s18},
        {[&] { TAG_establish_tag_of_handle(short18); }, 590014, s18 + " is not a valid handle"},
        {[&] { TAG_create_tag_for_handle(short18); }, 590014, s18 + " is not a valid handle"},
        {[&] { TAG_decompose_handle(short18, &dm, &name, &sub, &version); }, 590014, s18 + " is not a valid handle"},
        {[&] { TAG_establish_tag_of_handle("QQparts.obj0000001a00000003"); }, 590012, "Data manager QQ is not registered"},
        {[&] { TAG_decompose_handle("QQparts.obj0000001a00000003", &dm, &name, &sub, &version); }, 590012,
         "Data manager QQ is not registered"},
        {[&] { TAG_establish_tag_of_handle("OMnew.obj0000001a00000003"); }, 590016, "File new.obj has not been registered"},
        {[&] { TAG_create_tag_for_handle("OMnew.obj0000001a00000003"); }, 590016, "File new.obj has been not registered"},
        {[&] { TAG_compose_handle(TAG_dm_index_t(9), "x", 0, 0); }, 590012, "Data manager #9 is not registered"},
        {[&] { TAG_ask_handle_of_tag(64 * 50); }, 590010, "Invalid tag 3200 passed to ask_handle_of_tag"},
    };
    for (const Case &c : cases) {
        kvtest::Raised r = raised(c.call);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
    // A file may be made without a name, but a handle cannot be spelled for its tags. The message
    // names the tag in its textual form, which takes eight digits and a terminator.
    TAG_t unnamed = TAG_create_tag_for_pointer(TAG_create_file(om, nullptr), 1, 0, &x1);
    kvtest::Raised r = raised([&] { TAG_ask_handle_of_tag(unnamed); });
    EXPECT_EQ(r.code, 590013);
    char text[9];
    EXPECT_EQ(r.message, std::string("Can't hash a tag (") + TAG_textual_tag(unnamed, text) +
                             ", DM:OM) until the file it is in has a name");
}

TEST_F(Tag, SharedSubFileIdsAndEstablishingTags)
{
    TAG_file_t *f = file("f");
    TAG_t first = TAG_create_tag_for_pointer(f, 7, 1, &x1);
    TAG_t second = TAG_create_tag_for_pointer(f, 7, 2, &x2);
    TAG_t *all = nullptr;
    int n = 0;
    // The handle carries version 0, while the two tags have 1 and 2. Both are found, so the
    // version plays no part in the lookup; the manager, the file and the sub-file id decide.
    TAG_ask_all_tags_of_handle("XXf0000000700000000", &all, &n);
    ASSERT_EQ(n, 2);
    // Compared as a set, since the order of the answer is not what is tested here.
    EXPECT_EQ(std::set<TAG_t>(all, all + n), (std::set<TAG_t>{first, second}));
    EXPECT_EQ(SM_ask_type(all), 1);
    SM_free(all);
    EXPECT_EQ(TAG_ask_tag_of_handle("XXf0000000700000000"), second); // the one entered last

    // The new tag takes its sub-file id and version from the handle, and its pointer is null until
    // someone sets it.
    TAG_t made = TAG_establish_tag_of_handle("XXf0000000800000005");
    EXPECT_EQ(TAG_establish_tag_of_handle("XXf0000000800000005"), made);
    EXPECT_EQ(TAG_ask_version_of_tag(made), 5u);
    EXPECT_EQ(TAG_ask_pointer_of_tag(made), nullptr);
    // Creating makes another tag even when one exists for the handle, and from then on the lookup
    // returns the newer one.
    TAG_t again = TAG_create_tag_for_handle("XXf0000000800000005");
    EXPECT_NE(again, made);
    EXPECT_EQ(TAG_ask_tag_of_handle("XXf0000000800000005"), again);
    TAG_dm_index_t ints = TAG_register_data_manager("IN", '@', 'C');
    TAG_create_file(ints, "i");
    TAG_t i = TAG_establish_tag_of_handle("INi0000000100000002");
    EXPECT_EQ(TAG_ask_integer_of_tag(i), 0);
    EXPECT_EQ(TAG_ask_sub_file_id_of_tag(i), 1u);
}

TEST_F(Tag, TextualTagsAreEightLowerCaseDigits)
{
    char text[9];
    // 1217 is 4 * 256 + 12 * 16 + 1, hence 4c1, filled up with zeros to eight digits.
    EXPECT_STREQ(TAG_textual_tag(1217, text), "000004c1");
    EXPECT_STREQ(TAG_textual_tag(0xFFFFFFFFu, text), "ffffffff");
    EXPECT_STREQ(TAG_textual_tag(0, text), "00000000");
    struct Case {
        const char *text;
        bool ok;
        TAG_t tag;
    };
    // Reading is stricter than for handles: upper-case digits are refused, and so are blanks, a
    // "0x" in front and any length but eight.
    const Case cases[] = {
        {"000004c1", true, 1217},   {"deadbeef", true, 0xdeadbeefu}, {"000004C1", false, 0},
        {"000004c", false, 0},      {"000004c10", false, 0},         {"0000 4c1", false, 0},
        {"0x0004c1", false, 0},     {"", false, 0},
    };
    for (const Case &c : cases) {
        // 42 is none of the expected answers, so a refused text that still wrote a result would be
        // noticed.
        TAG_t tag = 42;
        EXPECT_EQ(TAG_tag_from_text(c.text, &tag) != 0, c.ok) << c.text;
        EXPECT_EQ(tag, c.ok ? c.tag : 42u) << c.text; // unchanged when refused
    }
}

// ---- diagnostics ---------------------------------------------------------------------------------

TEST_F(Tag, WatchTagsIsReadFromTheEnvironmentAtCheckingLevelOne)
{
    TAG_exit_module();
    // A tag may be written in decimal or with 0x, followed by a colon and letters in either case.
    // Tag 130 has no letters and gets every activity, 0x1F. The flag 0x10 is part of each of the
    // first three results.
    setenv("TAG_WATCH_TAGS", "130 7:ds 0x20:AKxp 12:x", 1);
    TAG_init_module();
    dm_ = TAG_register_data_manager("XX", '@', 'B');
    // The restart has dropped the recorder along with the other registrations.
    TAG_register_event_cb(record_event, nullptr);
    if (!checking()) {
        EXPECT_EQ(TAG_ask_watch_activity_of_tag(130), 0);
        return;
    }
    EXPECT_EQ(TAG_ask_watch_activity_of_tag(130), 0x1F);
    EXPECT_EQ(TAG_ask_watch_activity_of_tag(7), 0x1A);
    EXPECT_EQ(TAG_ask_watch_activity_of_tag(0x20), 0x15); // 'x' ends the letters
    EXPECT_EQ(TAG_ask_watch_activity_of_tag(12), 0);      // reading stopped at "x"
    std::string log = system_log();
    // The log spells out the activities as words and the tag in decimal, so 0x20 appears there as
    // 32.
    EXPECT_NE(log.find("TAG_WATCH_TAGS: setting watch (with traceback) on 130: all\n"), std::string::npos);
    EXPECT_NE(log.find("TAG_WATCH_TAGS: setting watch (with traceback) on 7: deletion set\n"), std::string::npos);
    EXPECT_NE(log.find("TAG_WATCH_TAGS: setting watch (with traceback) on 32: allocation ask\n"), std::string::npos);
}

TEST_F(Tag, AWatchWithNoActivityFlagReportsNothing)
{
    TAG_exit_module();
    setenv("TAG_WATCH_TAGS", "1:x", 1);
    TAG_init_module();
    dm_ = TAG_register_data_manager("XX", '@', 'B');
    TAG_register_event_cb(record_event, nullptr);
    TAG_t t = TAG_create_tag_for_pointer(file("a"), 0, 0, &x1);
    ASSERT_EQ(t, 1u);
    TAG_ask_pointer_of_tag(t);
    TAG_delete_tag(t);
    // The letter is not known, so no activity is set and just 0x10 remains. That is enough to be a
    // watch, but creating, asking and deleting the tag must leave no report.
    EXPECT_EQ(TAG_ask_watch_activity_of_tag(1), checking() ? 0x10 : 0);
    EXPECT_EQ(system_log().find("TAG WATCH POINT"), std::string::npos);
}

TEST_F(Tag, WatchedTagsAreReportedWithTheirAnswers)
{
    static std::vector<std::pair<TAG_t, int>> watched, printed;
    // Records whether watching was turned on or off. The expectation inside runs during the call,
    // when queries on the same tag must not cause reports of their own.
    TAG_set_watch_object_fn([](TAG_t t, kv_logical on) {
        watched.push_back({t, on});
        EXPECT_EQ(TAG_ask_watch_activity_of_tag(t), 0); // held at 0 meanwhile
    });
    TAG_set_print_object_fn([](TAG_t t) { printed.push_back({t, 0}); });
    TAG_file_t *f = file("a");
    // A watch may be set on a number not yet handed out. The object function is then called when
    // the tag is created, which the comparison further down shows for tag 1.
    TAG_watch_tag(1, TAG_WATCH_OBJECT); // before the tag exists: not called
    EXPECT_TRUE(watched.empty());
    TAG_watch_tag(2, TAG_WATCH_ALLOCATION | TAG_WATCH_ASK | TAG_WATCH_SET | TAG_WATCH_PRINT);
    TAG_t t1 = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    TAG_t t2 = TAG_create_tag_for_pointer(f, 0, 0, &x2);
    ASSERT_EQ(t1, 1u);
    ASSERT_EQ(t2, 2u);
    TAG_ask_pointer_of_tag(t2);
    TAG_allocated_tag(t2);
    TAG_ask_version_of_tag(t2);
    TAG_set_tag_pointer(t2, &x3);
    std::string log = system_log();
    if (!checking()) {
        EXPECT_EQ(log.find("TAG WATCH POINT"), std::string::npos);
        EXPECT_TRUE(watched.empty());
        // Both watches are removed at this level as well, so that none is left behind when the
        // test returns early.
        TAG_unwatch_tag(1);
        TAG_unwatch_tag(2);
        return;
    }
    EXPECT_EQ(watched, (std::vector<std::pair<TAG_t, int>>{{1, 1}}));
    EXPECT_EQ(printed.size(), 5u); // creation, three asks, one set
    char pointer[64];
    std::snprintf(pointer, sizeof pointer, "&%p", static_cast<void *>(&x2));
    const std::string expected[] = {
        "TAG WATCH POINT: TAG_create_tag_for_pointer called on tag 2\n",
        "TAG WATCH POINT: TAG_ask_pointer_of_tag called on tag 2\n",
        std::string("TAG WATCH POINT: TAG_ask_pointer_of_tag returns ") + pointer + " for tag 2\n",
        "TAG WATCH POINT: TAG_allocated_tag returns TRUE for tag 2\n",
        "TAG WATCH POINT: TAG_ask_version_of_tag returns 0 for tag 2\n",
        "TAG WATCH POINT: TAG_set_tag_pointer called on tag 2\n",
    };
    // Searches for each line from the place where the one before was found, so the reports must
    // appear in this order, while other text may stand between them.
    size_t at = 0;
    for (const std::string &line : expected) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line;
        if (found != std::string::npos)
            at = found;
    }
    EXPECT_EQ(log.find("called on tag 1"), std::string::npos); // watched for the object only

    // Changing flag 0x40 of a watch on an allocated tag, and unwatching.
    watched.clear();
    TAG_watch_tag(2, TAG_WATCH_OBJECT);
    TAG_watch_tag(2, TAG_WATCH_ASK);
    TAG_unwatch_tag(1);
    TAG_unwatch_tag(99); // not watched: ignored
    // A new watch replaces the flags of the old one. Tag 2 gains the object flag and loses it
    // again with the next call, giving {2, 1} and {2, 0}; unwatching tag 1 ends its object watch
    // with {1, 0}.
    EXPECT_EQ(watched, (std::vector<std::pair<TAG_t, int>>{{2, 1}, {2, 0}, {1, 0}}));
    int n = -1;
    TAG_t *tags = nullptr;
    int *flags = nullptr;
    // The two arrays belong to the caller. With no watches left they are null and the count is 0.
    TAG_list_watched_tags(&n, &tags, &flags);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(tags[0], 2u);
    EXPECT_EQ(flags[0], TAG_WATCH_ASK);
    SM_free(tags);
    SM_free(flags);
    TAG_unwatch_tag(2);
    TAG_list_watched_tags(&n, &tags, &flags);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(tags, nullptr);
    EXPECT_EQ(flags, nullptr);
}

TEST_F(Tag, StatisticsArePrintedInTheirLineFormats)
{
    // A file name longer than any line buffer a printer might use is printed whole.
    const std::string name = "f1" + std::string(600, 'n');
    TAG_file_t *f = file(name.c_str());
    for (int i = 0; i < 3; ++i)
        TAG_create_tag_for_pointer(f, uint32_t(i), 0, &x1);
    // These two reads are the lookups that the last line of the report counts, so any further
    // pointer read before the printing would change the expected text.
    TAG_ask_pointer_of_tag(1);
    TAG_ask_pointer_of_tag(2);

    TAG_file_stats_t *fs = TAG_ask_file_stats(dm_);
    EXPECT_EQ(fs->table_size, 128);
    EXPECT_EQ(fs->n_entries, 1);
    EXPECT_EQ(fs->longest_chain, 1);
    EXPECT_EQ(fs->n_longest, 1);
    EXPECT_EQ(fs->n_empty, 127);
    EXPECT_EQ(fs->n_growths, 0);
    // One file in 128 buckets, empty ones included in the average. Fullness is measured against 8
    // files for each bucket, 8 * 128 = 1024, the number at which the table grows.
    EXPECT_DOUBLE_EQ(fs->average_chain, 1.0 / 128);
    EXPECT_DOUBLE_EQ(fs->fullness, 100.0 / 1024);
    SM_free(fs);

    // The captured text is shared between tests, so what an earlier one printed has to go first.
    kvtest::printed().clear();
    TAG_custom_print_statistics(stdout, kvtest::print_stream);
    // Built when the test runs, because the line contains the address of the file record. The
    // group is printed as a null address, since the file has none.
    const std::string file_line = kvtest::formatted(
        "    file_id &%016" PRIxPTR " (group &0000000000000000) of filename \"%s\" has 3 active tags\n",
        reinterpret_cast<uintptr_t>(f), name.c_str());
    // XX (registered last) first: page 0 holds tags 1 to 3, 60 entries still free.
    const std::string expected = std::string("\n\nTag Manager Statistics\n") + "======================\n" +
                                 "Statistics for XX\n" + "Pages reserved = 1\n" + "Pages free = 1\n" +
                                 "Tags allocated = 3\n" + "Tags free = 60\n" + "\nFile hashing stats\n" +
                                 "Table size = 128\n" + "Total number of entries = 1\n" + "Longest chain = 1\n" +
                                 "Number of chain at max length = 1\n" + "Unused entries = 127\n" +
                                 "Table regrown 0 times\n" + "Average chain length = 0.007812\n" +
                                 "Table is 0.09766% full\n\n" + "Number of active files = 1\n" + file_line + "\n" +
                                 "Statistics for RM\n" + "Pages reserved = 0\n" + "Pages free = 0\n" +
                                 "Tags allocated = 0\n" + "Tags free = 0\n" + "\nFile hashing stats\n" +
                                 "Table size = 128\n" + "Total number of entries = 0\n" + "Longest chain = 0\n" +
                                 "Number of chain at max length = 128\n" + "Unused entries = 128\n" +
                                 "Table regrown 0 times\n" + "Average chain length = 0\n" + "Table is 0% full\n\n" +
                                 "Number of active files = 0\n" + "\n" + "Tag lookups = 2\n";
    EXPECT_EQ(kvtest::printed(), expected);

    // The plain call must print the same text to standard output as the one with its own print
    // function.
    testing::internal::CaptureStdout();
    TAG_print_statistics();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST_F(Tag, ValidationIsSilentOnAFreshSystemAndFindsBrokenCounts)
{
    testing::internal::CaptureStdout();
    TAG_validate_world(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    // The argument 1 asks for a report while validating; with 0 a consistent world prints nothing.
    // With one tag on page 0 the report shows 62 free entries, 63 less 1.
    TAG_validate_world(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Data manager RM, 0 tags allocated\nData manager XX, 0 tags allocated\n");

    TAG_file_t *f = file("f");
    TAG_create_tag_for_pointer(f, 0, 0, &x1);
    testing::internal::CaptureStdout();
    TAG_validate_world(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Data manager RM, 0 tags allocated\nData manager XX, 1 tags allocated\nFile f, 1 tags allocated\n"
              "Page[0]->file == f\nCurrent page for file\nTags free == 62\n");

    // Breaks one total on purpose: the manager now claims 2 tags while its files add up to 1.
    ++TAG_all_data_managers[dm_].allocation;
    kvtest::Raised r = raised([] { TAG_validate_world(0); });
    EXPECT_EQ(r.message, "File allocation (1) and dm->allocation (2) don't match");
    // Now both totals say 2 and agree with each other, so validation has to count the entries
    // themselves to find that there is one.
    ++f->tag_count;
    r = raised([] { TAG_validate_world(0); });
    EXPECT_EQ(r.message, "DM (XX) allocation (2) and actual allocation (1) disagree");
    --f->tag_count;
    --TAG_all_data_managers[dm_].allocation;
    TAG_all_pages[0].flags |= TAG_PAGE_STACKED;
    r = raised([] { TAG_validate_world(0); });
    EXPECT_EQ(r.message, "Page 0 marked as stacked but not on any stack");
    // The cast brings the complement back to the width of the flags, since ~ works on int. This
    // damage and the earlier ones are repaired because TearDown validates the world again.
    TAG_all_pages[0].flags &= uint8_t(~TAG_PAGE_STACKED);
}

TEST_F(Tag, ListingTheTagsOfAFile)
{
    TAG_file_t *f = file("listed");
    TAG_t a = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    TAG_t b = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    TAG_t c = TAG_create_tag_for_pointer(f, 0, 0, &x1);
    TAG_delete_tag(b);
    TAG_list_tags_in_file(f);
    std::string expected = "Listing allocated tags in listed\n    " + std::to_string(a) + "\n    " + std::to_string(c) + "\n";
    EXPECT_NE(system_log().find(expected), std::string::npos);
    // The walk starts from a cursor of 0. The cursor remembers the last tag and is NULL_TAG again
    // at the end, so the same variable can start another walk. The deleted tag between the two is
    // passed over.
    TAG_t cursor = 0;
    EXPECT_EQ(TAG_iterate_allocated_tags(f, &cursor), a);
    EXPECT_EQ(TAG_iterate_allocated_tags(f, &cursor), c);
    EXPECT_EQ(TAG_iterate_allocated_tags(f, &cursor), NULL_TAG);
    EXPECT_EQ(cursor, NULL_TAG);
    // Walks stop at the first true answer; deleting them all empties the file.
    static std::vector<TAG_t> seen;
    // The function answers true for the first tag, so the second one must not be visited.
    TAG_apply_to_tags_in_file(f, [](TAG_t t, void *) -> kv_logical { return seen.push_back(t), 1; }, nullptr);
    EXPECT_EQ(seen, std::vector<TAG_t>{a});
    TAG__delete_tags_in_file(f);
    EXPECT_EQ(TAG_ask_num_tags_in_file(f), 0u);
    EXPECT_FALSE(TAG_allocated_tag(c));
    if (checking()) {
        kvtest::Raised r = raised([&] { TAG_iterate_allocated_tags(nullptr, &cursor); });
        EXPECT_EQ(r.message, "NULL file given to TAG_ask_tags_of_file");
        r = raised([] { TAG_apply_to_tags_in_file(nullptr, nullptr, nullptr); });
        EXPECT_EQ(r.message, "NULL file given to apply_to_tags_in_file");
    }
}

// Another client holds the journal: the module's exit hands its tables to delayed calls, which
// free them once the exit is final.
void exit_under_a_markpoint(TAG_dm_index_t dm, int &m)
{
    // Takes a second hold on the journal, which keeps it and the markpoint alive when the tag
    // module exits. The caller has to give it up again with UNDO_exit_module.
    UNDO_init_module();
    m = TAG_place_undo_mark(dm);
    TAG_file_t *f = TAG_create_file(dm, "f");
    for (int i = 0; i < 100; ++i)
        TAG_create_tag_for_pointer(f, uint32_t(i), 0, &x1);
    TAG_set_group_of_file(f, TAG_establish_group("g"));
    TAG_exit_module();
    // The table pointer is cleared at once, although the memory itself is held until the exit is
    // final or undone.
    EXPECT_EQ(TAG_all_pages, nullptr);
}

// Starts the module from nothing and shows it by the first tag, which is 1 again. It then gives up
// the hold on the journal taken by exit_under_a_markpoint, so the two functions belong together.
void start_again(TAG_dm_index_t &dm)
{
    TAG_init_module();
    dm = TAG_register_data_manager("XX", '@', 'B');
    EXPECT_EQ(TAG_create_tag_for_pointer(TAG_create_file(dm, "f"), 0, 0, &x1), 1u);
    UNDO_exit_module();
}

TEST_F(Tag, AnExitBecomesFinalWithItsMarkpoint)
{
    int m = 0;
    exit_under_a_markpoint(dm_, m);
    EXPECT_EQ(UNDO_forget_markpoint(m), 0); // the tables go; the old records only free themselves
    start_again(dm_);
}

// Counts the areas by name. The walk begins with -1 and ends with a negative number, and each
// comparison adds 0 or 1.
int tag_areas()
{
    int n = 0;
    for (int a = SM_next_area(-1); a >= 0; a = SM_next_area(a))
        n += std::strcmp(SM_ask_area_name(a), "TAG area") == 0;
    return n;
}

// Going back over an exit brings the module back as it was at the markpoint, on its own area:
// no table is left allocated and unused (TearDown finds every byte given back).
TEST_F(Tag, GoingBackOverAnExitBringsTheModuleBackOnItsOwnArea)
{
    const int areas = tag_areas();
    int m = 0;
    exit_under_a_markpoint(dm_, m);
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), 0);
    // The old area is still there and no second one was made for the returning module.
    EXPECT_EQ(tag_areas(), areas);
    ASSERT_NE(TAG_all_pages, nullptr);
    EXPECT_EQ(TAG_ask_dm_of_name("XX"), dm_);
    // The file "f" made after the markpoint is gone, so its name can be used again, and the tag
    // numbers start from 1 as they did then.
    EXPECT_EQ(TAG_create_tag_for_pointer(TAG_create_file(dm_, "f"), 0, 0, &x1), 1u);
    UNDO_exit_module();
}

// A start after the exit makes an area of its own; going back over both frees it and brings the
// old module back.
TEST_F(Tag, GoingBackOverAnExitAndAStartFreesTheNewArea)
{
    const int areas = tag_areas();
    int m = 0;
    exit_under_a_markpoint(dm_, m);
    TAG_init_module();
    TAG_register_data_manager("YY", '@', 'B');
    // The area of the stopped module is still held by the markpoint, so for the moment there is
    // one more.
    EXPECT_EQ(tag_areas(), areas + 1);
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), 0);
    EXPECT_EQ(tag_areas(), areas);
    EXPECT_EQ(TAG_ask_dm_of_name("XX"), dm_);
    // "YY" belonged to the module that was started after the markpoint, and going back must drop
    // it together with that module's area.
    EXPECT_EQ(raised([] { TAG_ask_dm_of_name("YY"); }).code, 590009);
    UNDO_exit_module();
}

TEST_F(Tag, ExitWithoutStartIsAnInternalErrorInCheckingMode)
{
    TAG_exit_module();
    kvtest::Raised r = raised([] { TAG_exit_module(); });
    EXPECT_EQ(r.code, checking() ? ERROR_INTERNAL : 0);
    EXPECT_EQ(r.message, checking() ? "Assertion failed: false" : "");
    // TearDown expects a started module, so one is started again after the exit.
    TAG_init_module();
    TAG_register_data_manager("XX", '@', 'B');
}

// ---- randomized run against a model ---------------------------------------------------------------

struct ModelTag {
    TAG_file_t *file;
    uint32_t sub_file_id;
    uint32_t version;
    intptr_t value;
};
// What the model remembers of one file. An empty group or user text stands for none, and files in
// the same group hold the same group name, so renaming a group has to change each of them.
struct ModelFile {
    std::string name;
    int iuser;
    int load_state;
    std::string group;
    std::string user;
};
// Small enough to be copied whole for each markpoint; going back then simply takes the copy.
struct Model {
    std::unordered_map<TAG_t, ModelTag> tags;
    std::map<TAG_file_t *, ModelFile> files;
};

TEST_F(Tag, RandomChangesMatchAModelThroughMarkpoints)
{
    // The fixed seed repeats the same sequence of raw numbers in each run.
    std::mt19937 rng(20240611);
    // Gives a number from 0 to n - 1 and needs n above 0, because n - 1 would wrap around
    // otherwise. The callers see to it that the collection they pick from is not empty.
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    TAG_dm_index_t db = TAG_register_data_manager("DB", 'A', 'B');
    TAG_dm_index_t ints = TAG_register_data_manager("IN", '@', 'C');
    const TAG_dm_index_t dms[] = {dm_, db, ints};
    static int next_file;
    next_file = 0;
    Model model;
    // Pairs a markpoint with the two things going back is measured against: the model for what
    // callers can ask, and the full copy of the tables for the exact state.
    struct Mark {
        int id;
        Model model;
        World world;
    };
    std::vector<Mark> marks;

    // Needs at least one tag in the model. The steps below keep to that, because a step without
    // any tags is turned into a creation.
    auto random_tag = [&]() -> TAG_t {
        auto it = model.tags.begin();
        std::advance(it, long(pick(model.tags.size())));
        return it->first;
    };
    // The model always has a file to choose: it starts with six, and a file is deleted only when
    // there are at least three.
    auto random_file = [&]() -> TAG_file_t * {
        auto it = model.files.begin();
        std::advance(it, long(pick(model.files.size())));
        return it->first;
    };
    // Compares the module with the model in both directions: each tag and file of the model must
    // answer as remembered, and the total of the managers must not exceed what the model knows.
    // "RM" is left out because this test makes no tags in it.
    auto check_model = [&] {
        EXPECT_EQ(TAG_all_data_managers[dm_].allocation + TAG_all_data_managers[db].allocation +
                      TAG_all_data_managers[ints].allocation,
                  model.tags.size());
        for (const auto &[tag, m] : model.tags) {
            ASSERT_TRUE(TAG_allocated_tag(tag)) << tag;
            EXPECT_EQ(TAG_ask_file_id_of_tag(tag), m.file);
            EXPECT_EQ(TAG_ask_version_of_tag(tag), m.version);
            if (m.file->dm->id_type == TAG_ID_INTEGER)
                EXPECT_EQ(TAG_ask_integer_of_tag(tag), int(m.value));
            else
                EXPECT_EQ(TAG_ask_pointer_of_tag(tag), reinterpret_cast<void *>(m.value));
            // Database tags keep no sub-file id, so the comparison by id and handle is made for
            // file-based managers alone.
            if (TAG__file_based(m.file->dm)) {
                EXPECT_EQ(TAG_ask_sub_file_id_of_tag(tag), m.sub_file_id);
                TAG_t *all = nullptr;
                int n = 0;
                char *h = TAG_ask_handle_of_tag(tag);
                // Several tags may share a sub-file id, so the whole list is asked for and the tag
                // has to be somewhere in it.
                TAG_ask_all_tags_of_handle_tol(h, &all, &n);
                EXPECT_NE(std::find(all, all + n, tag), all + n) << h;
                SM_free(all);
                SM_free(h);
            }
        }
        std::map<TAG_file_t *, uint32_t> counts;
        for (const auto &[tag, m] : model.tags)
            ++counts[m.file];
        for (const auto &[f, m] : model.files) {
            // The count of a file without tags is not in the map; indexing then adds it as 0,
            // which is the number expected.
            EXPECT_EQ(TAG_ask_num_tags_in_file(f), counts[f]);
            EXPECT_EQ(TAG_ask_filename_of_file_id(f), m.name);
            EXPECT_EQ(TAG_ask_file_id_of_filename_tol(TAG_ask_dm_of_file_id(f), m.name.c_str()), f);
            EXPECT_EQ(TAG_ask_iuser_data_of_file_id(f), m.iuser);
            EXPECT_EQ(TAG_ask_load_state_of_file_id(f), m.load_state);
            const char *user = TAG_ask_user_string_of_file_id(f);
            EXPECT_EQ(user ? user : "", m.user);
            TAG_group_t *g = TAG_ask_group_of_file(f);
            EXPECT_EQ(g ? std::string(TAG_ask_group_name(g)) : std::string(), m.group);
        }
        kvtest::Raised r = raised([] { TAG_validate_world(0); });
        ASSERT_EQ(r.code, 0) << r.message;
    };

    // Two files for each of the three managers, with the defaults of a new file in the model. The
    // number in the name goes up throughout the test, so no name comes twice, even after going
    // back.
    for (int i = 0; i < 6; ++i) {
        TAG_dm_index_t d = dms[i % 3];
        std::string name = numbered("file", next_file++);
        model.files[TAG_create_file(d, name.c_str())] = {name, -1, 2, "", ""};
    }
    const int kSteps = 2500;
    for (int step = 0; step < kSteps; ++step) {
        // Out of 100 numbers, 40 create a tag, 25 delete one, 7 change one, 4 change a file, 4
        // make, delete or import files, 8 set a markpoint, 6 go back and 6 forget one. Creations
        // outweigh deletions, so the tables fill up as the run goes on.
        int op = int(pick(100));
        if (op < 40 || model.tags.empty()) { // create
            TAG_file_t *f = random_file();
            bool file_based = TAG__file_based(f->dm);
            // Just 50 different ids, so that tags sharing one are common and the chains of the
            // handle table are put to use.
            uint32_t sub = file_based ? uint32_t(pick(50)) : 0;
            uint32_t version = uint32_t(pick(1000));
            TAG_t t;
            intptr_t value;
            if (!file_based && TAG_ask_num_tags_in_file(f) > 0)
                continue; // a database file holds one tag
            if (f->dm->id_type == TAG_ID_INTEGER) {
                value = intptr_t(pick(100000));
                t = TAG_create_tag_for_integer(f, sub, version, int(value));
            } else {
                value = reinterpret_cast<intptr_t>(&x1 + pick(3));
                t = TAG_create_tag_for_pointer(f, sub, version, reinterpret_cast<void *>(value));
            }
            // The module must not return a number that the model still holds. That would mean an
            // entry had been on a free chain while in use, perhaps after going back.
            ASSERT_EQ(model.tags.count(t), 0u) << "tag handed out twice: " << t;
            model.tags[t] = {f, sub, version, value};
        } else if (op < 65) { // delete
            TAG_t t = random_tag();
            TAG_delete_tag(t);
            model.tags.erase(t);
        } else if (op < 72) { // set value or version
            TAG_t t = random_tag();
            ModelTag &m = model.tags[t];
            if (pick(2)) {
                m.version = uint32_t(pick(1000));
                TAG_set_version_of_tag(t, m.version);
            } else if (m.file->dm->id_type == TAG_ID_INTEGER) {
                m.value = intptr_t(pick(1000));
                TAG_set_tag_integer(t, int(m.value));
            } else {
                m.value = reinterpret_cast<intptr_t>(&x1 + pick(3));
                // Reports the events 6 and 7, whose numbers are compared at the end of the test.
                TAG_replace_tag_pointer(t, reinterpret_cast<void *>(m.value));
            }
        } else if (op < 76) { // file changes
            TAG_file_t *f = random_file();
            ModelFile &m = model.files[f];
            switch (pick(6)) {
            case 0:
                m.name = numbered("file", next_file++);
                TAG_set_filename(f, m.name.c_str());
                break;
            case 1:
                m.iuser = int(pick(100));
                TAG_set_iuser_data_of_file_id(f, m.iuser);
                break;
            case 2:
                m.load_state = int(pick(5));
                TAG_set_load_state_of_file_id(f, m.load_state);
                break;
            case 3:
                m.user = numbered("user", long(pick(100)));
                TAG_set_user_string_of_file_id(f, m.user.c_str());
                break;
            case 4:
                if (!m.group.empty()) { // the group gets a new name, for all its files
                    std::string renamed = numbered("renamed", next_file++);
                    // The call comes first and the model follows. The name of this file is changed
                    // last, because the loop uses the old name to find the other members of the
                    // group.
                    TAG_set_group_name(TAG_ask_group_of_file(f), renamed.c_str());
                    for (auto &[other, mo] : model.files)
                        if (mo.group == m.group && other != f)
                            mo.group = renamed;
                    m.group = renamed;
                }
                break;
            default:
                if (m.group.empty()) {
                    m.group = numbered("group", long(pick(3)));
                    TAG_group_t *g = TAG_ask_group_of_name(m.group.c_str());
                    bool taken = false; // a renamed group keeps its old name free
                    for (const auto &[other, mo] : model.files)
                        taken = taken || mo.group == m.group;
                    if (g && !taken) {
                        m.group.clear();
                        break;
                    }
                    TAG_set_group_of_file(f, TAG_establish_group(m.group.c_str()));
                }
            }
        } else if (op < 80) { // a new file, one without tags deleted, or one imported into another
            size_t choice = pick(5);
            if (choice == 4) {
                TAG_file_t *src = random_file(), *dst = random_file();
                // Importing needs two different file-based files of the same manager. Another
                // choice ends the step without a change, and so without a validation.
                if (src == dst || src->dm != dst->dm || !TAG__file_based(src->dm))
                    continue;
                // The source's tags, in page and entry order (ascending numbers), get 1000, 1001 ...
                std::vector<TAG_t> moved;
                for (const auto &[t, mt] : model.tags)
                    if (mt.file == src)
                        moved.push_back(t);
                // The model's map has no order, so the tags are sorted to match the order in which
                // the import asks for new ids. The tag at position i then has the id 1000 + i.
                std::sort(moved.begin(), moved.end());
                static uint32_t next_id;
                next_id = 1000;
                TAG_import_file(dst, src, [](void *) { return next_id++; }, nullptr);
                for (size_t i = 0; i < moved.size(); ++i)
                    model.tags[moved[i]] = {dst, uint32_t(1000 + i), model.tags[moved[i]].version,
                                            model.tags[moved[i]].value};
            } else if (choice < 2 || model.files.size() < 3) {
                std::string name = numbered("file", next_file++);
                model.files[TAG_create_file(dms[pick(3)], name.c_str())] = {name, -1, 2, "", ""};
            } else {
                TAG_file_t *f = random_file();
                // Files with tags are left alone, since deleting one would raise an error.
                if (TAG_ask_num_tags_in_file(f) == 0) {
                    TAG_delete_file(f);
                    model.files.erase(f);
                }
            }
        } else if (op < 88) { // a markpoint
            if (marks.size() >= 8)
                continue;
            // All three managers are told of the markpoint, as the steps after it may change any
            // of them.
            int id = TAG_place_undo_mark(dm_);
            TAG_undo_mark_set(db);
            TAG_undo_mark_set(ints);
            // Copies the model and every table at this moment. With at most 8 marks the memory and
            // time this takes stay bounded.
            marks.push_back({id, model, World::take()});
        } else if (op < 94) { // go back
            if (marks.empty())
                continue;
            size_t k = pick(marks.size());
            // Any mark may be chosen, not just the latest, so going back can pass over several
            // later ones at once.
            TAG_undo(0, marks[k].id);
            model = marks[k].model;
            SCOPED_TRACE("step " + std::to_string(step));
            expect_restored(marks[k].world);
            // Drops the chosen mark too, because going back has used it up, together with those
            // set after it.
            marks.resize(k);
        } else { // forget (commit)
            if (marks.empty())
                continue;
            size_t k = pick(marks.size());
            ASSERT_EQ(UNDO_forget_markpoint(marks[k].id), 0);
            // Only this mark goes; earlier and later ones stay valid with their copies. Going back
            // to one of them later shows that forgetting a mark in between did not lose its
            // records.
            marks.erase(marks.begin() + long(k));
        }
        // The full comparison is costly, so it runs at every fiftieth step and at the last one;
        // the others that reach this point just validate the tables.
        if (step % 50 == 0 || step == kSteps - 1) {
            check_model();
        } else {
            kvtest::Raised r = raised([] { TAG_validate_world(0); });
            ASSERT_EQ(r.code, 0) << "step " << step << ": " << r.message;
        }
        // A fatal failure inside a helper or lambda ends that function alone. Stopping here keeps
        // one broken step from filling the output with failures that follow from it.
        if (HasFatalFailure())
            return;
    }
    // Makes everything still open final, so that the reports counted below include the final ones.
    // Nothing is undone, and the model must match as it stands.
    while (!marks.empty()) {
        UNDO_forget_markpoint(marks.back().id);
        marks.pop_back();
    }
    check_model();

    // Every change was reported once, as undone or as final: each creation (0) ends as undone
    // (1), final (5), or deleted again after the same markpoint (2 with no 3 or 4 of its own);
    // each deletion (2) as undone (3) or final (4), or undoing a creation of the same mark.
    std::map<int, long> n;
    for (const Event &e : events)
        ++n[e.event];
    // For example, three creations with one undone and one deletion not undone give 3 - 1 - 1 = 1
    // tag alive. The recorder has run since SetUp and is not cleared in this test, so the counts
    // are complete.
    long live = n[0] - n[1] - (n[2] - n[3]);
    EXPECT_EQ(live, long(model.tags.size()));
    // Creations that were neither undone nor made final must have been cancelled by a deletion.
    // Counting the same tags from the side of the deletions has to give the same number.
    long cancelled = n[0] - n[1] - n[5];
    EXPECT_EQ(cancelled, n[2] - n[3] - n[4]);
    EXPECT_GE(cancelled, 0);
    EXPECT_EQ(n[6], n[7]);
}

} // namespace
