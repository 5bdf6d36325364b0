// Tests of the callbacks and reason tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/sys.h>

#include "tools/kv_test_support.h"
#include "foundation/callback.h"
#include "foundation/error_internal.h"

namespace {

using kvtest::Raised;
using kvtest::raised;

// Each test starts from SYS_init_basics and CALLBACK_init, in that order, so the first reason
// added gets number 1. Most of the work goes through listen, registered with a Listener as its
// user data: it writes its calls to a Log, and the Log can in turn make it remove a registration,
// remove a reason or raise an error in the middle of CALLBACK_call_list.
class Callback : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        CALLBACK_init();
    }
};

/* What the registered functions saw, and what they do to the registrations. */
struct Log {
    std::vector<std::string> calls;
    // This and remove_reason are requests for one use: listen clears them before acting on them,
    // whereas raise stays set until the test clears it.
    CALLBACK_entry *remove_entry = nullptr;
    int remove_reason = 0;
    bool raise = false;
};

struct Listener {
    const char *name;
    int result;
    Log *log;
};

// Writes name:reason:data to the log, carries out the Log's requests, and then raises or returns
// its result. call_data is read as a C string, so a reason may be called with null data just while
// no listen is registered for it.
int listen(int reason, void *call_data, void *user_data)
{
    auto *me = static_cast<Listener *>(user_data);
    me->log->calls.push_back(std::string(me->name) + ":" + std::to_string(reason) + ":" +
                             static_cast<const char *>(call_data));
    if (me->log->remove_entry) {
        CALLBACK_entry *e = me->log->remove_entry;
        // Cleared first, because the next listener in the same call shares this Log, and a second
        // removal of the entry would raise CALLBACK_INVALID_REGISTRATION.
        me->log->remove_entry = nullptr;
        CALLBACK_remove_function(e);
    }
    if (me->log->remove_reason) {
        int r = me->log->remove_reason;
        me->log->remove_reason = 0;
        CALLBACK_remove_reason(r);
    }
    // Tested last, so a removal asked for in the same call has already happened when the error
    // leaves the function.
    if (me->log->raise)
        KV_RAISE(CALLBACK_NOT_AVAILABLE, "listener %s fails", me->name);
    return me->result;
}

TEST_F(Callback, ReasonNumbersAndNames)
{
    EXPECT_STREQ(ERROR_decode(CALLBACK_INVALID_REGISTRATION),
                 "Invalid registration pointer for reason");
    int a = CALLBACK_add_reason("a");
    int b = CALLBACK_add_reason("b");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    CALLBACK_remove_reason(a);
    EXPECT_EQ(CALLBACK_ask_reason_number("a"), 1); // removed reasons keep their number
    EXPECT_EQ(CALLBACK_add_reason("a"), 1);
    // An unknown name gives 0, which cannot be mistaken for a reason since the numbers start at 1.
    EXPECT_EQ(CALLBACK_ask_reason_number("never"), 0);
    char name[CALLBACK_MAX_NAME + 1];
    EXPECT_STREQ(CALLBACK_ask_reason_name(b, name), "b");

    // A name may have up to 31 characters; one more raises, and the message still quotes the whole
    // name.
    std::string longest(31, 'n');
    EXPECT_EQ(CALLBACK_add_reason(longest.c_str()), 3);
    std::string too_long(32, 'n');
    Raised r = raised([&] { CALLBACK_add_reason(too_long.c_str()); });
    EXPECT_EQ(r.code, CALLBACK_NAME_TOO_LONG);
    EXPECT_EQ(r.message, "Name supplied '" + too_long + "'");
    r = raised([] { CALLBACK_add_reason("b"); });
    EXPECT_EQ(r.code, CALLBACK_NAME_IN_USE);
    EXPECT_EQ(r.message, "CALLBACK reason 'b' is already used");
    // Null and "" are treated alike. The cast gives both list elements the same type, which the
    // loop over a braced list needs.
    for (const char *empty : {"", static_cast<const char *>(nullptr)}) {
        r = raised([&] { CALLBACK_add_reason(empty); });
        EXPECT_EQ(r.code, CALLBACK_EMPTY_NAME);
        EXPECT_EQ(r.message, "Invalid empty name");
        EXPECT_EQ(raised([&] { CALLBACK_ask_reason_number(empty); }).code, CALLBACK_EMPTY_NAME);
    }
}

TEST_F(Callback, TableGrowsKeepingReasons)
{
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i) {
        names.push_back("reason_" + std::to_string(i));
        ASSERT_EQ(CALLBACK_add_reason(names.back().c_str()), i + 1);
    }
    Log log;
    Listener l{"L", 5, &log};
    CALLBACK_add_function(3, listen, &l);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(CALLBACK_ask_reason_number(names[size_t(i)].c_str()), i + 1);
    // The call data is passed as a void pointer, hence the cast; listen just reads the text.
    EXPECT_EQ(CALLBACK_call_list(3, const_cast<char *>("x")), 5);
}

TEST_F(Callback, BadReasonNumbers)
{
    int a = CALLBACK_add_reason("a");
    // With one reason defined, 0 and 2 lie just outside the valid range, one on each side.
    Raised r = raised([] { CALLBACK_call_list(0, nullptr); });
    EXPECT_EQ(r.code, CALLBACK_INVALID_NUMBER);
    EXPECT_EQ(r.message, "Reason number 0 not > 0 and less than 1");
    r = raised([] { CALLBACK_add_function(2, listen, nullptr); });
    EXPECT_EQ(r.message, "Reason number 2 not > 0 and less than 1");
    r = raised([&] { CALLBACK_add_function(a, nullptr, nullptr); });
    EXPECT_EQ(r.code, CALLBACK_NULL_FUNCTION);
    EXPECT_EQ(r.message, "No function pointer supplied");
    CALLBACK_remove_reason(a);
    r = raised([&] { CALLBACK_call_list(a, nullptr); });
    EXPECT_EQ(r.code, CALLBACK_REASON_REMOVED);
    EXPECT_EQ(r.message, "Reason number 1 has been removed");
    EXPECT_EQ(raised([&] { CALLBACK_remove_reason(a); }).code, CALLBACK_REASON_REMOVED);
}

TEST_F(Callback, CalledOldestFirstWithReasonAndData)
{
    int a = CALLBACK_add_reason("event");
    Log log;
    EXPECT_EQ(CALLBACK_call_list(a, nullptr), 0); // nothing registered, nothing called
    Listener f{"F", 10, &log}, g{"G", 20, &log};
    CALLBACK_add_function(a, listen, &f);
    CALLBACK_add_function(a, listen, &g);
    // Both listeners run, but the result is that of the last one called: 10, then 20, gives 20.
    EXPECT_EQ(CALLBACK_call_list(a, const_cast<char *>("data")), 20);
    EXPECT_THAT(log.calls, testing::ElementsAre("F:1:data", "G:1:data"));
}

TEST_F(Callback, RemovingRegistrations)
{
    int a = CALLBACK_add_reason("event");
    Log log;
    Listener f{"F", 1, &log}, g{"G", 2, &log};
    CALLBACK_entry *ef = CALLBACK_add_function(a, listen, &f);
    CALLBACK_add_function(a, listen, &g);
    // The same function and user data may be registered twice. The two count separately, so the
    // single removal by user data below leaves one G to be called.
    CALLBACK_add_function(a, listen, &g);
    CALLBACK_remove_function(ef);
    Raised r = raised([&] { CALLBACK_remove_function(ef); });
    EXPECT_EQ(r.code, CALLBACK_INVALID_REGISTRATION);
    EXPECT_EQ(r.message, "Attempt to remove a callback function that does not exist");
    CALLBACK_remove_function(nullptr); // does nothing

    CALLBACK_remove_function_udata(a, listen, &g); // one of the two
    CALLBACK_remove_function_udata(a, listen, &f); // none left: nothing happens
    CALLBACK_call_list(a, const_cast<char *>("d"));
    EXPECT_THAT(log.calls, testing::ElementsAre("G:1:d"));
    if (MACH__checking_level >= 1) {
        r = raised([&] { CALLBACK_remove_function_udata(a, nullptr, nullptr); });
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        EXPECT_EQ(r.message, "Assertion failed: condition");
    }
    // a removed reason takes its registrations with it
    CALLBACK_remove_reason(a);
    EXPECT_EQ(CALLBACK_add_reason("event"), a);
    log.calls.clear();
    EXPECT_EQ(CALLBACK_call_list(a, const_cast<char *>("d")), 0);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(Callback, RemovalDuringACall)
{
    int a = CALLBACK_add_reason("event");
    Log log;
    Listener f{"F", 1, &log}, g{"G", 2, &log}, h{"H", 3, &log};
    CALLBACK_add_function(a, listen, &f);
    CALLBACK_entry *eg = CALLBACK_add_function(a, listen, &g);
    CALLBACK_add_function(a, listen, &h);
    log.remove_entry = eg; // F removes G before G's turn
    // 3 is the result of H; G is passed over although it was still registered when the call began.
    EXPECT_EQ(CALLBACK_call_list(a, const_cast<char *>("x")), 3);
    EXPECT_THAT(log.calls, testing::ElementsAre("F:1:x", "H:1:x"));
    Raised r = raised([&] { CALLBACK_remove_function(eg); });
    EXPECT_EQ(r.code, CALLBACK_INVALID_REGISTRATION);

    // a function that removes itself, then one that removes the whole reason
    log.calls.clear();
    Listener self{"S", 4, &log};
    int b = CALLBACK_add_reason("other");
    CALLBACK_entry *es = CALLBACK_add_function(b, listen, &self);
    // The function removes its own registration while it runs: its result 4 still comes back, and
    // the entry is gone afterwards.
    log.remove_entry = es;
    EXPECT_EQ(CALLBACK_call_list(b, const_cast<char *>("y")), 4);
    EXPECT_EQ(raised([&] { CALLBACK_remove_function(es); }).code, CALLBACK_INVALID_REGISTRATION);
    log.calls.clear();
    log.remove_reason = a;
    // F removes the very reason whose list is being walked, so H is no longer called and the 1
    // from F is the result.
    EXPECT_EQ(CALLBACK_call_list(a, const_cast<char *>("z")), 1);
    EXPECT_THAT(log.calls, testing::ElementsAre("F:1:z"));
}

TEST_F(Callback, ErrorRaisedByAFunctionLeavesTheListUsable)
{
    int a = CALLBACK_add_reason("event");
    Log log;
    Listener f{"F", 1, &log}, g{"G", 2, &log};
    CALLBACK_add_function(a, listen, &f);
    CALLBACK_entry *eg = CALLBACK_add_function(a, listen, &g);
    // F removes G and then raises, so the error leaves CALLBACK_call_list after a removal made
    // during the walk. The second call shows that the list recovers from both: the old G is gone
    // and the newly registered one is called once.
    log.remove_entry = eg;
    log.raise = true;
    Raised r = raised([&] { CALLBACK_call_list(a, const_cast<char *>("x")); });
    EXPECT_EQ(r.code, CALLBACK_NOT_AVAILABLE);
    EXPECT_EQ(r.message, "listener F fails");
    log.raise = false;
    log.calls.clear();
    CALLBACK_entry *eg2 = CALLBACK_add_function(a, listen, &g);
    EXPECT_EQ(CALLBACK_call_list(a, const_cast<char *>("again")), 2);
    EXPECT_THAT(log.calls, testing::ElementsAre("F:1:again", "G:1:again"));
    CALLBACK_remove_function(eg2); // removed outside a call: freed at once
}

TEST_F(Callback, ReasonTable)
{
    KV_REASON_entry rows[] = {{0, "wcs_shown"}, {0, "wcs_hidden"}, {0, "wcs_changed"}};
    CALLBACK_add_reason("earlier");
    KV_REASON_register_table(0, rows, 3);
    EXPECT_EQ(rows[0].number, 2);
    EXPECT_EQ(rows[2].number, 4);
    // The argument is the row's place in the table, not a reason number: "earlier" took 1, the
    // rows got 2, 3 and 4, and so row 2 gives 4.
    EXPECT_EQ(KV_REASON_ask_reason_number(2), 4);
    EXPECT_EQ(CALLBACK_ask_reason_number("wcs_changed"), 4);
    if (MACH__checking_level >= 1) {
        Raised r = raised([] { KV_REASON_ask_reason_number(3); });
        EXPECT_EQ(r.message, "Assertion failed: condition");
        r = raised([] { KV_REASON_ask_reason_number(1002); });
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        r = raised([&] { KV_REASON_register_table(1, rows, 3); });
        EXPECT_EQ(r.message, "Assertion failed: condition");
    } else {
        // Below checking level 1 a bad argument yields 0, which is no reason's number, instead of
        // an assertion.
        EXPECT_EQ(KV_REASON_ask_reason_number(3), 0);
        EXPECT_EQ(KV_REASON_ask_reason_number(1002), 0);
        EXPECT_EQ(KV_REASON_ask_reason_number(-5), 0);
    }
}

TEST_F(Callback, UnregisteredReasonTable)
{
    if (MACH__checking_level >= 1) {
        Raised r = raised([] { KV_REASON_ask_reason_number(2); });
        EXPECT_EQ(r.code, ERROR_INTERNAL);
        EXPECT_EQ(r.message, "Assertion failed: condition");
    } else {
        EXPECT_EQ(KV_REASON_ask_reason_number(2), 0); // names no reason
    }
}

TEST_F(Callback, ResetForgetsEverything)
{
    CALLBACK_add_reason("a");
    // The reset alone is enough to start the numbers at 1 again; no second CALLBACK_init is
    // needed.
    CALLBACK__reset_module();
    EXPECT_EQ(CALLBACK_ask_reason_number("a"), 0);
    EXPECT_EQ(CALLBACK_add_reason("b"), 1);
}

} // namespace
