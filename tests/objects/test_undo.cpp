// Undo journal: contexts, the markpoint ring, saved bytes, every record kind, client functions
// that raise, every misuse text, and a model test of random sets, saves, going back and
// forgetting against a stack of snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <torvo/error.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/undo.h>

#include "foundation/error_internal.h"
#include "objects/core/undo_internal.h"

namespace {

using Log = std::vector<std::string>;
// Client functions append here as they run, and tests compare the whole vector, so a call that is
// missing, extra or out of order fails the comparison.
Log calls;
// Collects the texts passed to the journal's error routine. Tests that install a fresh routine
// after a restart push into this same log.
Log reports;

// Client functions that note what ran; their data is a text naming the record.
const char *text(void *data) { return static_cast<const char *>(data); }
void backer(void *data) { calls.push_back(std::string("back ") + text(data)); }
void remover(void *data) { calls.push_back(std::string("remove ") + text(data)); }
void delayed(void *data) { calls.push_back(std::string("delayed ") + text(data)); }
void aborter(void *data) { calls.push_back(std::string("abort ") + text(data)); }
// A checker or db handler answers 0 for success; any other value stops going back and comes out as
// the reason.
intptr_t agree(void *data)
{
    calls.push_back(std::string("check ") + text(data));
    return 0;
}
// The 77 has no meaning of its own: CheckersCanRefuse looks for it in the reason, to show that the
// checker's own answer reaches the caller.
intptr_t refuse(void *data)
{
    calls.push_back(std::string("refuse ") + text(data));
    return 77;
}
intptr_t db_done(void *data)
{
    calls.push_back(std::string("db ") + text(data));
    return 0;
}
// Like refuse, but for the database pass; 99 differs from 77, so a reason can be traced to the
// function that gave it.
intptr_t db_fails(void *data)
{
    calls.push_back(std::string("db fails ") + text(data));
    return 99;
}
// Logs before raising, because ERROR_raise leaves the function: the entry is the proof that the
// call was made.
void raises(void *data)
{
    calls.push_back(std::string("raise ") + text(data));
    ERROR_raise(__FILE_NAME__, __LINE__, 777001, "%s", "client function failed");
}
// Gives the raise the signature of a checker. The return is there for the compiler; raises has
// already left through the error system.
intptr_t check_raises(void *data)
{
    raises(data);
    return 0;
}
// Leaves by an escape instead of an error. The journal has to tidy up and let it travel on, where
// an error would be absorbed.
void escapes(void *data)
{
    calls.push_back(std::string("escape ") + text(data));
    ERROR_escape(__FILE_NAME__, __LINE__, ERROR_INTERRUPT);
}

// The journal hands over run, which calls the db handlers, and takes the result of the routine as
// the verdict. Logging first puts "database" ahead of the "db" entries.
kv_logical database_agrees(UNDO_run_fn_t run)
{
    calls.push_back("database");
    return run();
}
// Answers 0 without calling run, so no db handler is reached and the pass counts as failed.
kv_logical database_refuses(UNDO_run_fn_t) { return 0; }

// The error handler hook of a client: it installs an error handler that comes back to the
// journal's recovery point with hook_code.
int hook_code = 2;
std::vector<int> hook_levels; // per arming: the handler's level, 0 once it has run
// The level is zeroed before UNDO_recover, since control goes back to the recovery point from
// there. The later disarming call then sees 0 and does not cancel a handler that has already run.
void hook_handler(int, void *point)
{
    hook_levels.back() = 0;
    ERROR_acknowledge_handled();
    UNDO_recover(static_cast<UNDO_recovery_point *>(point), hook_code);
}
// Called with a point to arm and with null to disarm. Levels are kept as a stack, so an arming
// inside another one is undone in reverse order, and TearDown can check that each arming was
// matched.
void hook(UNDO_recovery_point *point)
{
    if (point) {
        hook_levels.push_back(ERROR_set_handler(hook_handler, point));
        return;
    }
    // On an empty stack the assertion returns from hook, which keeps back() and pop_back() from
    // touching an empty vector.
    ASSERT_FALSE(hook_levels.empty());
    int level = hook_levels.back();
    hook_levels.pop_back();
    if (level)
        ERROR_cancel_handler(level);
}

// Bytes currently held in persistent memory. The fixture compares two readings to find what the
// journal failed to give back.
uint32_t persistent_in_use()
{
    SM_statistics_t s;
    SM_ask_statistics(&s);
    return s.persistent_bytes_in_use;
}

// A running count of allocations. Only differences between two readings mean anything, as the
// journal and earlier tests also add to it.
uint32_t persistent_allocs()
{
    SM_statistics_t s;
    SM_ask_statistics(&s);
    return s.persistent_allocs;
}

// Arrays and not literals, because the data argument is a plain void pointer and a literal is
// const. Each array's text is its own name, which is what appears in the log.
char a[] = "a", b[] = "b", c[] = "c", d[] = "d", e[] = "e";

class Undo : public ::testing::Test {
protected:
    // The baseline is read before the journal starts, so memory allocated by starting it has to be
    // returned by TearDown as well. The logs and hook_code are globals and would otherwise carry
    // over from the previous test.
    void SetUp() override
    {
        SYS_init_basics();
        baseline_ = persistent_in_use();
        UNDO_init_module();
        calls.clear();
        reports.clear();
        hook_levels.clear();
        hook_code = 2;
        UNDO_change_error_routine([](const char *m) { reports.push_back(m); });
    }
    // Leaving the module comes first, because the memory checks make sense only once the journal
    // has dropped its records. Records still held at that point may run their removers, so calls
    // can change here.
    void TearDown() override
    {
        UNDO_exit_module();
        EXPECT_TRUE(hook_levels.empty());
        // Everything the journal kept went back to the storage manager, exactly once.
        EXPECT_EQ(SM_validate_all(), 0);
        EXPECT_EQ(persistent_in_use(), baseline_);
    }

    // Gives the ids newest first, as the journal lists them. The two arrays belong to the caller
    // and are freed once copied; with no live markpoint n is 0 and the vector is empty.
    std::vector<int> live_ids()
    {
        int n = 0;
        int *ids = nullptr;
        char **names = nullptr;
        UNDO_ask_available_markpoints(&n, &ids, &names);
        std::vector<int> v(ids, ids + n);
        SM_free(ids);
        SM_free(names);
        return v;
    }

    uint32_t baseline_ = 0;
};

// ---- nothing kept without a live markpoint -------------------------------------------------

static_assert(std::is_void_v<decltype(UNDO_set_handler(nullptr, nullptr, nullptr))>);
static_assert(std::is_void_v<decltype(UNDO_set_delayed_call(nullptr, nullptr, nullptr))>);

// Going through the states in a loop shows that all three are treated alike, with the same log
// each time.
TEST_F(Undo, WithoutALiveMarkpointRegistrationsRunAtOnce)
{
    // The three ways to have no live markpoint: none set, limit 0, every markpoint gone back.
    const std::vector<std::function<void()>> states = {
        [] {},
        [] { UNDO_set_markpoint_limit(0); },
        [] {
            // Going back to the older of two markpoints removes both, so markpoint records exist
            // but none is live.
            UNDO_markpoint m = UNDO_set_markpoint();
            UNDO_set_markpoint();
            UNDO_to_markpoint(m, nullptr, nullptr);
        },
    };
    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        states[i]();
        calls.clear();
        EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
        EXPECT_FALSE(UNDO_ask_am_i_at_markpoint());
        UNDO_set_handler(a, backer, remover);
        UNDO_set_absolute_handler(b, backer, nullptr);
        UNDO_set_delayed_call(c, delayed, remover);
        UNDO_set_checker(d, refuse, remover);
        UNDO_set_db_handler(e, db_done, remover);
        // With nothing to go back to, a change is final at once: the delayed call happens,
        // removers run, and no backer, checker or db handler is called. Record b has no remover
        // and so leaves no trace.
        EXPECT_EQ(calls, (Log{"remove a", "delayed c", "remove c", "remove d", "remove e"}));
        // The second state leaves the limit at 0, which would turn the third state into a repeat
        // of it.
        UNDO_set_markpoint_limit(UNDO_DEFAULT_MARKPOINT_LIMIT);
    }
    // Setting the limit returns the previous one.
    EXPECT_EQ(UNDO_set_markpoint_limit(0), UNDO_DEFAULT_MARKPOINT_LIMIT);
    // With limit 0 no markpoint is made and the answer is 0, which is not an id because ids start
    // at 1. This is ordinary use, so nothing is reported.
    EXPECT_EQ(UNDO_set_markpoint(), 0);
    EXPECT_TRUE(reports.empty());
}

TEST_F(Undo, BeforeTheJournalStartsNothingIsKept)
{
    UNDO_exit_module(); // balances SetUp: not initialised now
    // Leaving the module drops the error routine, so it is installed again to catch reports.
    UNDO_change_error_routine([](const char *m) { reports.push_back(m); });
    UNDO_set_handler(a, backer, remover);
    UNDO_set_delayed_call(b, delayed, nullptr);
    UNDO_save_bytes(&calls, 8);
    EXPECT_EQ(calls, (Log{"remove a", "delayed b"}));
    EXPECT_FALSE(UNDO_is_backing());
    UNDO_init_module(); // for TearDown
}

// ---- contexts -----------------------------------------------------------------------------

TEST_F(Undo, ContextsAreSeparateAndLimited)
{
    // Context 0 is the default one. Two more can be made, and the third request gets -1 and a
    // report.
    int one = UNDO_create_context();
    int two = UNDO_create_context();
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, 2);
    EXPECT_EQ(UNDO_create_context(), -1);
    EXPECT_EQ(reports, (Log{"Requesting too many contexts"}));

    // Ids count from 1 in each context; registrations go to the current context.
    EXPECT_EQ(UNDO_set_markpoint(), 1);
    // This stays pending in context 0 for the rest of the test. The log after forgetting context
    // two holds only "remove b", which shows that the other journal was left alone.
    UNDO_set_delayed_call(a, delayed, nullptr);
    UNDO_push_context(two);
    EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
    EXPECT_EQ(UNDO_set_markpoint(), 1);
    EXPECT_EQ(UNDO_set_markpoint(), 2);
    UNDO_set_handler(b, backer, remover);
    UNDO_pop_context();
    EXPECT_EQ(UNDO_ask_latest_markpoint(), 1);

    // Forgetting a context makes its changes final; its slot is made again next.
    UNDO_forget_context(two);
    EXPECT_EQ(calls, (Log{"remove b"}));
    // Context one still holds its slot, so the freed slot 2 is the one given out. Its markpoint
    // ids start again from 1.
    EXPECT_EQ(UNDO_create_context(), two);
    UNDO_push_context(two);
    EXPECT_EQ(UNDO_set_markpoint(), 1);
    UNDO_pop_context();

    reports.clear();
    UNDO_forget_context(0);
    UNDO_forget_context(5);
    UNDO_push_context(7);
    // The illegal push of 7 was refused and left nothing on the stack, so this pop is a misuse
    // too.
    UNDO_pop_context();
    EXPECT_EQ(reports, (Log{"Can't forget the default context", "Illegal context given to forget context",
                            "Illegal context given to stack context", "POP context on empty stack"}));
    reports.clear();
    // One push fewer than the stack size fits; the next one is refused. Alternating between two
    // contexts shows that the same one may be stacked many times.
    for (int i = 1; i < UNDO_CONTEXT_STACK_SIZE; ++i)
        UNDO_push_context(i % 2 ? one : 0);
    EXPECT_TRUE(reports.empty());
    UNDO_push_context(one);
    EXPECT_EQ(reports, (Log{"Stacking too many contexts"}));
    // Matches the accepted pushes only: the refused push added nothing to take off.
    for (int i = 1; i < UNDO_CONTEXT_STACK_SIZE; ++i)
        UNDO_pop_context();
    EXPECT_EQ(UNDO_ask_latest_markpoint(), 1); // context 0 again
}

TEST_F(Undo, AForgottenContextLeavesTheStack)
{
    int one = UNDO_create_context();
    UNDO_push_context(one);
    UNDO_set_markpoint();
    // The context is both current and on the stack here. It must vanish from the stack too, or the
    // later pop would return to a context that no longer exists.
    UNDO_forget_context(one);
    // Context 0 is current again; a pop finds only the default context.
    EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
    EXPECT_EQ(UNDO_set_markpoint(), 1);
    UNDO_pop_context();
    EXPECT_EQ(reports, (Log{"POP context on empty stack"}));
}

// ---- the markpoint ring -------------------------------------------------------------------

TEST_F(Undo, TheEleventhMarkpointDropsTheOldest)
{
    UNDO_markpoint first = UNDO_set_markpoint();
    EXPECT_EQ(first, 1);
    UNDO_set_delayed_call(a, delayed, remover);
    UNDO_set_handler(b, backer, remover);
    // Fills the ring to its limit of 10 with ids 1 to 10. Nothing may become final yet, so the log
    // has to stay empty.
    for (int i = 2; i <= UNDO_DEFAULT_MARKPOINT_LIMIT; ++i)
        EXPECT_EQ(UNDO_set_markpoint(), i);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(UNDO_set_markpoint(), 11);
    // Oldest first: the delayed call happens, every remover runs, no backer.
    EXPECT_EQ(calls, (Log{"delayed a", "remove a", "remove b"}));
    // A dropped markpoint is answered by a status, not by a report to the error routine.
    EXPECT_EQ(UNDO_to_markpoint(first, nullptr, nullptr), UNDO_STATUS_NO_SUCH_MARKPOINT);
    std::vector<int> expected;
    for (int id = 11; id >= 2; --id)
        expected.push_back(id);
    EXPECT_EQ(live_ids(), expected);
}

TEST_F(Undo, FreeRecordsAreReusedBeforeTheRingGrows)
{
    UNDO_set_markpoint_limit(3);
    UNDO_markpoint m1 = UNDO_set_markpoint();
    UNDO_set_delayed_call(a, delayed, nullptr);
    UNDO_markpoint m2 = UNDO_set_markpoint();
    UNDO_set_markpoint();
    // Frees the records of markpoints 2 and 3 and leaves 1 live, so the ring holds one live and
    // two free records at a limit of 3.
    EXPECT_EQ(UNDO_to_markpoint(m2, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(UNDO_ask_latest_markpoint(), m1);
    EXPECT_EQ(live_ids(), (std::vector<int>{1}));
    // Ids are never reused; the two free records are: the ring does not grow.
    EXPECT_EQ(UNDO_set_markpoint(), 4);
    EXPECT_EQ(UNDO_set_markpoint(), 5);
    EXPECT_TRUE(calls.empty());
    // Now three records are live: the next one drops markpoint 1.
    EXPECT_EQ(UNDO_set_markpoint(), 6);
    EXPECT_EQ(calls, (Log{"delayed a"}));
    EXPECT_EQ(live_ids(), (std::vector<int>{6, 5, 4}));
}

TEST_F(Undo, LoweringTheLimitDropsFreeRecordsThenTheOldest)
{
    UNDO_set_markpoint();
    UNDO_set_delayed_call(a, delayed, nullptr);
    UNDO_set_markpoint();
    UNDO_set_delayed_call(b, delayed, nullptr);
    // Markpoints 1, 2 and 3 each own one delayed call, so the log tells which of them were made
    // final and in what order.
    UNDO_markpoint m3 = UNDO_set_markpoint();
    UNDO_set_delayed_call(c, delayed, nullptr);
    UNDO_set_markpoint();
    UNDO_set_markpoint();
    EXPECT_EQ(UNDO_to_markpoint(m3 + 1, nullptr, nullptr), UNDO_STATUS_OK); // 4 and 5 free
    // A negative value is reported and changes nothing: the call still returns the current limit,
    // and so does the next one.
    EXPECT_EQ(UNDO_set_markpoint_limit(-2), UNDO_DEFAULT_MARKPOINT_LIMIT);
    EXPECT_EQ(reports, (Log{"UNDO_set_markpoint_limit called with -ve value"}));
    // Five records, limit 2: the two free records go, then markpoint 1.
    EXPECT_EQ(UNDO_set_markpoint_limit(2), UNDO_DEFAULT_MARKPOINT_LIMIT);
    EXPECT_EQ(calls, (Log{"delayed a"}));
    EXPECT_EQ(live_ids(), (std::vector<int>{3, 2}));
    EXPECT_EQ(UNDO_ask_markpoint_limit(), 2);
    // Limit 0 makes the remaining markpoints 2 and 3 final, oldest first. The log was not cleared,
    // so b and c follow the earlier a.
    EXPECT_EQ(UNDO_set_markpoint_limit(0), 2);
    EXPECT_EQ(calls, (Log{"delayed a", "delayed b", "delayed c"}));
    EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
}

TEST_F(Undo, MarkpointNames)
{
    UNDO_set_markpoint();
    UNDO_set_markpoint_name("first");
    UNDO_set_markpoint();
    UNDO_set_markpoint();
    std::string name = "second";
    UNDO_set_markpoint_name(name.c_str());
    // The pointer handed over is no longer valid after this assignment, so the name can only
    // survive if the journal took its own copy.
    name = "changed by the caller";
    // A name already given is kept and the call is silently ignored; UNDO_reset_markpoint_name
    // further down is the call that replaces it.
    UNDO_set_markpoint_name("ignored: the first name stays");
    int n = 0;
    int *ids = nullptr;
    char **names = nullptr;
    UNDO_ask_available_markpoints(&n, &ids, &names);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::vector<int>(ids, ids + 3), (std::vector<int>{3, 2, 1}));
    EXPECT_STREQ(names[0], "second");
    EXPECT_STREQ(names[1], "<anon>");
    EXPECT_STREQ(names[2], "first");
    EXPECT_EQ(SM_ask_type(ids), 2); // transient: the caller's
    // Only the two arrays are freed. The name texts they point to are not the caller's to free.
    SM_free(ids);
    SM_free(names);
    UNDO_reset_markpoint_name("third");
    UNDO_ask_available_markpoints(&n, &ids, &names);
    EXPECT_STREQ(names[0], "third");
    SM_free(ids);
    SM_free(names);
    EXPECT_TRUE(reports.empty());
}

// ---- saved bytes --------------------------------------------------------------------------

struct Buffer {
    // The bytes live in persistent memory because the journal refuses stack addresses. Each test
    // that uses a Buffer goes back to its first markpoint before the buffer is freed, so no saved
    // range outlives it.
    unsigned char *bytes = static_cast<unsigned char *>(SM_alloc_persistent(64));
    Buffer() { std::memset(bytes, 0, 64); }
    ~Buffer() { SM_free(bytes); }
    // Saving has to come before the write: the copy is what going back will restore, so a copy
    // taken later would hold the new bytes.
    void write(int at, int n, unsigned char v)
    {
        UNDO_save_bytes(bytes + at, n);
        std::memset(bytes + at, v, size_t(n));
    }
    std::vector<unsigned char> get() const { return {bytes, bytes + 64}; }
};

TEST_F(Undo, ARangeIsSavedOncePerMarkpointAndSize)
{
    Buffer buf;
    UNDO_markpoint m = UNDO_set_markpoint();
    uint32_t before = persistent_allocs();
    buf.write(8, 8, 1);
    uint32_t one_copy = persistent_allocs() - before;
    EXPECT_EQ(one_copy, 2u); // the copy and its journal record
    // The same address and size under the same markpoint needs no second copy. The first one, with
    // zeros, is the state to restore, and a newer copy would hold ones.
    buf.write(8, 8, 2);
    EXPECT_EQ(persistent_allocs() - before, one_copy);
    EXPECT_FALSE(UNDO_ask_am_i_at_markpoint());
    // Another size is another range, with a copy of its own (taken now, after the writes).
    buf.write(8, 4, 3);
    EXPECT_EQ(persistent_allocs() - before, 2 * one_copy);
    // A write with no save before it is still undone, because the range already has a copy under
    // this markpoint.
    std::memset(buf.bytes + 8, 9, 8);
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), UNDO_STATUS_OK);
    // Restoring runs newest first: the 4-byte copy puts back the value 2, then the 8-byte copy
    // puts back zeros over it. In the other order bytes 8 to 11 would end up as 2.
    EXPECT_EQ(buf.get(), std::vector<unsigned char>(64, 0));
}

TEST_F(Undo, GoingBackRestoresNewestFirstOverSeveralMarkpoints)
{
    Buffer buf;
    std::vector<std::vector<unsigned char>> at;
    std::vector<UNDO_markpoint> ms;
    for (int i = 0; i < 4; ++i) {
        // The state is noted just before markpoint i is set, so at[i] is what going back to ms[i]
        // must give.
        at.push_back(buf.get());
        ms.push_back(UNDO_set_markpoint());
        buf.write(4 * i, 16, static_cast<unsigned char>(10 + i)); // overlapping ranges
        // For i = 1 the first save covers bytes 4 to 19 and holds 20 at bytes 4 to 15; this one
        // covers 0 to 15 and holds 11 there. Restoring oldest first would leave 11 behind, so the
        // order matters.
        buf.write(0, 16, static_cast<unsigned char>(20 + i));
    }
    EXPECT_EQ(UNDO_to_markpoint(ms[2], nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(buf.get(), at[2]);
    // Starts from a journal that has already been cut back once, so only the changes under
    // markpoints ms[0] and ms[1] are left to undo.
    EXPECT_EQ(UNDO_to_markpoint(ms[0], nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(buf.get(), at[0]);
}

TEST_F(Undo, ForgettingMergesIntoTheOlderMarkpoint)
{
    Buffer buf;
    UNDO_markpoint m1 = UNDO_set_markpoint();
    buf.write(0, 8, 1);
    UNDO_markpoint m2 = UNDO_set_markpoint();
    buf.write(0, 8, 2);  // markpoint 1 has its own copy: this one goes at the forget
    buf.write(16, 8, 3); // markpoint 1 has none: this one passes to it
    SM_statistics_t before, after;
    SM_ask_statistics(&before);
    // Where both markpoints hold a copy of a range, the older copy must win. For bytes 0 to 7 that
    // copy holds zeros, while markpoint 2's holds ones, which is not the state markpoint 1
    // promises.
    EXPECT_EQ(UNDO_forget_markpoint(m2), UNDO_STATUS_OK);
    SM_ask_statistics(&after);
    // Freed: markpoint 2's record, and the dropped copy with its journal record.
    EXPECT_EQ(after.persistent_frees - before.persistent_frees, 3u);
    EXPECT_EQ(UNDO_ask_latest_markpoint(), m1);
    // The copy that passed now belongs to markpoint 1: saving the range again keeps it.
    uint32_t allocs = persistent_allocs();
    buf.write(16, 8, 4);
    EXPECT_EQ(persistent_allocs(), allocs);
    EXPECT_EQ(UNDO_to_markpoint(m1, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(buf.get(), std::vector<unsigned char>(64, 0));
}

// A stack variable may be gone by the time the journal goes back, and restoring would then write
// over whatever has taken its place.
TEST_F(Undo, StackAddressesAreRefused)
{
    UNDO_markpoint m = UNDO_set_markpoint();
    unsigned char local[8] = {};
    UNDO_save_bytes(local, 8);
    EXPECT_EQ(reports, (Log{"UNDO_save_bytes called for an address on the stack"}));
    // Nothing was recorded for the refused call, so the journal still counts as standing exactly
    // at the markpoint.
    EXPECT_TRUE(UNDO_ask_am_i_at_markpoint());
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), UNDO_STATUS_OK);
}

// ---- record kinds --------------------------------------------------------------------------

TEST_F(Undo, GoingBackRunsBackersNewestFirstAndCancelsDelayedCalls)
{
    UNDO_markpoint m1 = UNDO_set_markpoint();
    UNDO_set_handler(a, backer, remover);
    UNDO_markpoint m2 = UNDO_set_markpoint();
    UNDO_set_delayed_call(b, delayed, remover);
    UNDO_set_checker(c, agree, remover);
    UNDO_set_handler(d, backer, nullptr);
    EXPECT_TRUE(calls.empty());
    // The two outputs start with values that are not neutral, so the test can tell that success
    // clears them and does not merely leave them alone.
    UNDO_fn_t responsible = backer;
    intptr_t reason = 5;
    EXPECT_EQ(UNDO_to_markpoint(m1, &responsible, &reason), UNDO_STATUS_OK);
    EXPECT_EQ(responsible, nullptr);
    EXPECT_EQ(reason, 0);
    // The check pass runs first, before anything is backed. Then the records are undone newest
    // first: d has only a backer, the checker c and the delayed call b get only their removers,
    // and b itself never happens.
    EXPECT_EQ(calls, (Log{"check c", "back d", "remove c", "remove b", "back a", "remove a"}));
    EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
    // Going back to markpoint 1 also removed the newer markpoint 2.
    EXPECT_EQ(UNDO_to_markpoint(m2, nullptr, nullptr), UNDO_STATUS_NO_SUCH_MARKPOINT);
}

TEST_F(Undo, ForgettingTheOldestMakesChangesFinal)
{
    UNDO_markpoint m1 = UNDO_set_markpoint();
    UNDO_set_delayed_call(a, delayed, nullptr);
    UNDO_markpoint m2 = UNDO_set_markpoint();
    UNDO_set_delayed_call(b, delayed, nullptr);
    UNDO_set_handler(c, backer, remover);
    UNDO_set_absolute_handler(d, backer, remover);
    EXPECT_EQ(UNDO_forget_markpoint(m2), UNDO_STATUS_OK); // passes to m1, absolute ones dropped
    // Merging runs no delayed call: b and c only change owner, and wait until markpoint 1 becomes
    // final. The absolute handler d does not pass on, so its remover runs now.
    EXPECT_EQ(calls, (Log{"remove d"}));
    EXPECT_EQ(UNDO_ask_latest_markpoint(), m1);
    EXPECT_EQ(UNDO_forget_markpoint(m1), UNDO_STATUS_OK); // oldest first
    // Making changes final goes in the order of registration, the reverse of going back. Handler c
    // gets its remover but not its backer.
    EXPECT_EQ(calls, (Log{"remove d", "delayed a", "delayed b", "remove c"}));
    EXPECT_EQ(UNDO_forget_markpoint(m1), UNDO_STATUS_NO_SUCH_MARKPOINT);
    EXPECT_EQ(UNDO_forget_markpoint(0), UNDO_STATUS_NO_SUCH_MARKPOINT);
}

TEST_F(Undo, ToAfterMarkpointKeepsAbsoluteRecords)
{
    UNDO_set_markpoint();
    UNDO_markpoint m2 = UNDO_set_markpoint();
    UNDO_set_absolute_handler(a, backer, remover);
    UNDO_set_handler(b, backer, remover);
    UNDO_set_absolute_checker(c, agree, remover);
    UNDO_set_markpoint();
    UNDO_set_absolute_handler(d, backer, remover);
    // Markpoint 2 stays live and everything newer goes. Absolute records of markpoint 2 itself are
    // run but kept; d is absolute as well, yet it belongs to markpoint 3 and is removed with it.
    EXPECT_EQ(UNDO_to_after_markpoint(m2, nullptr, nullptr), UNDO_STATUS_OK);
    // Only d and b show a remover. The absolute records c and a ran without one, which is the sign
    // that they were kept.
    EXPECT_EQ(calls, (Log{"check c", "back d", "remove d", "back b", "remove b", "back a"}));
    EXPECT_EQ(UNDO_ask_latest_markpoint(), m2);
    EXPECT_EQ(live_ids(), (std::vector<int>{2, 1}));
    EXPECT_FALSE(UNDO_ask_am_i_at_markpoint()); // the kept records
    // The kept records run once more when markpoint 2 is finally gone back over.
    calls.clear();
    EXPECT_EQ(UNDO_to_markpoint(m2, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(calls, (Log{"check c", "remove c", "back a", "remove a"}));
}

TEST_F(Undo, CheckersCanRefuse)
{
    UNDO_markpoint m1 = UNDO_set_markpoint();
    UNDO_set_checker(a, refuse, remover);
    UNDO_set_markpoint();
    UNDO_set_handler(b, backer, nullptr);
    UNDO_set_absolute_checker(c, agree, nullptr);
    EXPECT_FALSE(UNDO_sure_to_go_to_markpoint(m1));
    // Being sure means that no checker stands in the way at all. Only agree lies on this path, and
    // the answer is still no.
    EXPECT_FALSE(UNDO_sure_to_go_to_markpoint(m1 + 1));
    UNDO_fn_t responsible = nullptr;
    intptr_t reason = 0;
    // Asking runs the checkers for real but backs nothing, which is why the log is cleared before
    // the attempt that follows.
    EXPECT_EQ(UNDO_could_i_go_to_markpoint(m1, &responsible, &reason), UNDO_STATUS_REFUSED);
    // The function pointer goes through the general routine type to reach the type of the output.
    // It is compared for identity and not called through this type.
    EXPECT_EQ(responsible, reinterpret_cast<UNDO_fn_t>(reinterpret_cast<UNDO_routine_t>(refuse)));
    EXPECT_EQ(reason, 77);
    calls.clear();
    EXPECT_EQ(UNDO_to_markpoint(m1, &responsible, &reason), UNDO_STATUS_REFUSED);
    // Checkers run newest first: c agrees, then a refuses with 77. Since the check pass is
    // complete before any backing starts, b has not run and both markpoints are still live.
    EXPECT_EQ(calls, (Log{"check c", "refuse a"})); // nothing backed
    EXPECT_EQ(UNDO_ask_latest_markpoint(), m1 + 1);
    // The refusing checker belongs to m1, and going back to the newer markpoint does not pass it.
    EXPECT_EQ(UNDO_could_i_go_to_markpoint(m1 + 1, &responsible, &reason), UNDO_STATUS_OK);
    EXPECT_EQ(UNDO_could_i_go_to_markpoint(m1 + 5, &responsible, &reason), UNDO_STATUS_NO_SUCH_MARKPOINT);
    EXPECT_FALSE(UNDO_is_backing());

    UNDO_markpoint m3 = UNDO_set_markpoint();
    UNDO_set_handler(d, backer, nullptr);
    EXPECT_TRUE(UNDO_sure_to_go_to_markpoint(m3));
    EXPECT_TRUE(reports.empty());
}

TEST_F(Undo, DbHandlersNeedTheDatabaseRoutine)
{
    UNDO_markpoint m = UNDO_set_markpoint();
    UNDO_set_handler(a, backer, nullptr);
    UNDO_set_db_handler(b, db_done, remover);
    EXPECT_TRUE(UNDO_sure_to_go_to_markpoint(m)); // pending: not on the way yet
    UNDO_assert_no_uncommitted_db();
    // Pending db handlers already count as a change since the markpoint, and asking while some are
    // pending is reported as well.
    EXPECT_FALSE(UNDO_ask_am_i_at_markpoint());
    EXPECT_EQ(reports, (Log{"UNDO_assert_no_uncommitted_db called when there are some",
                            "UNDO_ask_am_i_at_markpoint called with uncommitted db handlers"}));
    reports.clear();
    UNDO_commit_db_handlers();
    UNDO_assert_no_uncommitted_db();
    EXPECT_TRUE(reports.empty());
    // Committing moves the handler into the journal of the markpoint. It now lies on the way back
    // and can fail, so the answer is no longer sure.
    EXPECT_FALSE(UNDO_sure_to_go_to_markpoint(m));

    UNDO_fn_t responsible = backer;
    intptr_t reason = 1;
    // The need for a database routine is found before any backer runs, so the failure leaves the
    // markpoint and its records untouched for the next attempts.
    EXPECT_EQ(UNDO_to_markpoint(m, &responsible, &reason), UNDO_STATUS_NO_DATABASE_ROUTINE);
    EXPECT_EQ(responsible, nullptr);
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(reports, (Log{"want to undo a db handler, but no current_context->database_routine defined"}));
    EXPECT_TRUE(calls.empty());

    // Returns the routine it replaces, which is null the first time.
    EXPECT_EQ(UNDO_change_database_routine(database_refuses), nullptr);
    EXPECT_EQ(UNDO_to_markpoint(m, &responsible, &reason), UNDO_STATUS_DATABASE_FAILED);
    EXPECT_TRUE(calls.empty()); // nothing backed
    EXPECT_EQ(UNDO_ask_latest_markpoint(), m);

    EXPECT_EQ(UNDO_change_database_routine(database_agrees), database_refuses);
    UNDO_set_markpoint();
    UNDO_set_db_handler(c, db_fails, nullptr);
    UNDO_commit_db_handlers();
    EXPECT_EQ(UNDO_to_markpoint(m, &responsible, &reason), UNDO_STATUS_DATABASE_FAILED);
    // The newest db handler runs first and fails, so b is not reached and the plain backer a does
    // not run.
    EXPECT_EQ(calls, (Log{"database", "db fails c"}));
    EXPECT_EQ(responsible, reinterpret_cast<UNDO_fn_t>(reinterpret_cast<UNDO_routine_t>(db_fails)));
    EXPECT_EQ(reason, 99);
}

TEST_F(Undo, DbHandlersRunInTheDatabasePass)
{
    UNDO_change_database_routine(database_agrees);
    UNDO_markpoint m = UNDO_set_markpoint();
    UNDO_set_handler(a, backer, nullptr);
    UNDO_set_db_handler(b, db_done, remover);
    UNDO_set_db_handler(c, db_done, remover);
    UNDO_set_db_abort_handler(d, aborter, remover);
    UNDO_commit_db_handlers(); // the abort handler is discarded: its remover runs
    EXPECT_EQ(calls, (Log{"remove d"}));
    calls.clear();
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), UNDO_STATUS_OK);
    // The database pass comes before ordinary backing and runs the db handlers newest first. Their
    // removers wait until the ordinary pass, so a failing database would leave these records
    // complete.
    EXPECT_EQ(calls, (Log{"database", "db c", "db b", "remove c", "remove b", "back a"}));
}

TEST_F(Undo, CancellingDbHandlersRunsTheAbortHandlers)
{
    UNDO_set_markpoint();
    UNDO_set_db_handler(a, db_done, remover);
    UNDO_set_db_abort_handler(b, aborter, remover);
    UNDO_set_db_abort_handler(c, aborter, nullptr);
    UNDO_cancel_db_handlers();
    // Pending db handlers are dropped with only their removers, then the abort handlers run newest
    // first. The call db_done does not happen, as the work it would undo was never committed.
    EXPECT_EQ(calls, (Log{"remove a", "abort c", "abort b", "remove b"}));
    UNDO_assert_no_uncommitted_db();
    // Cancelled handlers leave nothing in the journal, so the markpoint is as good as new.
    EXPECT_TRUE(UNDO_ask_am_i_at_markpoint());
    EXPECT_FALSE(UNDO_is_backing());
    EXPECT_TRUE(reports.empty());
}

TEST_F(Undo, CommittingWithNoLiveMarkpointMakesDbHandlersFinal)
{
    UNDO_markpoint m = UNDO_set_markpoint();
    UNDO_set_db_handler(a, db_done, remover);
    EXPECT_EQ(UNDO_forget_markpoint(m), UNDO_STATUS_OK);
    UNDO_commit_db_handlers();
    // By the commit no markpoint is live, so the handler could not be undone any more. Its remover
    // runs and db_done does not.
    EXPECT_EQ(calls, (Log{"remove a"}));
    UNDO_assert_no_uncommitted_db();
    // Nothing was kept: a new markpoint starts empty.
    UNDO_set_markpoint();
    EXPECT_TRUE(UNDO_ask_am_i_at_markpoint());
    EXPECT_TRUE(reports.empty());
}

TEST_F(Undo, InsideTheEngineTheJournalRefusesAndAnswers)
{
    UNDO_markpoint m = UNDO_set_markpoint();
    // The lambdas below must turn into plain function pointers and so cannot capture; a static is
    // how the markpoint id reaches them.
    static UNDO_markpoint target;
    target = m;
    UNDO_set_handler(a, [](void *) {
        EXPECT_TRUE(UNDO_is_backing());
        // Refused with a report and not recorded, so "back b" does not appear in the log.
        UNDO_set_handler(b, backer, nullptr);
        intptr_t reason = 0;
        UNDO_fn_t responsible = backer;
        EXPECT_EQ(UNDO_to_markpoint(target, &responsible, &reason), UNDO_STATUS_ALREADY_BACKING);
        EXPECT_EQ(responsible, nullptr);
        // For this status alone in these tests, the reason carries a pointer to a text and not a
        // number from a checker.
        EXPECT_STREQ(reinterpret_cast<const char *>(reason), "already backing");
        // A real function as the starting value, so that a null afterwards shows that the journal
        // wrote to it. The plus sign turns the lambda into a plain pointer.
        UNDO_routine_t setter = +[] {};
        UNDO_who_was_responsible(&setter);
        EXPECT_EQ(setter, nullptr);
    }, nullptr);
    // A checker runs while the markpoint is still live: a db abort handler is kept then.
    UNDO_set_checker(e, [](void *) -> intptr_t {
        UNDO_set_db_abort_handler(c, aborter, remover);
        return 0;
    }, nullptr);
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(reports, (Log{"UNDO: trying to set backer while inside backing routine",
                            "UNDO_ to markpoint called while inside backing routine"}));
    // The abort handler set by the checker was still pending after its markpoint had gone, and it
    // is run here.
    UNDO_cancel_db_handlers();
    EXPECT_EQ(calls, (Log{"abort c", "remove c"}));
}

// ---- client functions that raise ----------------------------------------------------------

TEST_F(Undo, ARaisingBackerDroppedWithCodeOne)
{
    UNDO_change_error_handler(hook);
    // Code 1 means that the failing record is dropped and the pass continues. With code 2 the rest
    // of the pass is abandoned.
    hook_code = 1;
    UNDO_markpoint m = UNDO_set_markpoint();
    UNDO_set_handler(a, backer, remover);
    UNDO_set_handler(b, raises, remover); // dropped: its remover does not run
    UNDO_set_handler(c, backer, raises);
    UNDO_set_handler(d, backer, remover);
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), UNDO_STATUS_OK);
    // In c the backer succeeds and the remover raises; in b the backer raises, so its remover is
    // skipped. In both cases the pass goes on, down to a.
    EXPECT_EQ(calls, (Log{"back d", "remove d", "back c", "raise c", "raise b", "back a", "remove a"}));
    EXPECT_FALSE(UNDO_is_backing());
    EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
}

TEST_F(Undo, ARaisingBackerAbandonsGoingBack)
{
    // With the hook answering 2, and with no hook at all.
    for (bool with_hook : {true, false}) {
        SCOPED_TRACE(with_hook);
        UNDO_change_error_handler(with_hook ? hook : nullptr);
        calls.clear();
        UNDO_markpoint m1 = UNDO_set_markpoint();
        UNDO_set_handler(a, backer, remover);
        UNDO_set_delayed_call(e, delayed, remover);
        UNDO_markpoint m2 = UNDO_set_markpoint();
        UNDO_set_handler(b, backer, remover);
        UNDO_set_handler(c, raises, remover);
        UNDO_markpoint m3 = UNDO_set_markpoint();
        UNDO_set_handler(d, backer, remover);
        UNDO_fn_t responsible = nullptr;
        intptr_t reason = 5;
        // This status also reports a going back that was abandoned halfway. It is not limited to
        // calls made from inside a backer.
        EXPECT_EQ(UNDO_to_markpoint(m1, &responsible, &reason), UNDO_STATUS_ALREADY_BACKING);
        // A raise has no answer to pass on, so the failed backer is named and the reason is 0.
        EXPECT_EQ(responsible, raises);
        EXPECT_EQ(reason, 0);
        // Markpoint 3 was backed; 2's journal failed and the rest of it was dropped unrun.
        EXPECT_EQ(calls, (Log{"back d", "remove d", "raise c"}));
        EXPECT_FALSE(UNDO_is_backing());
        // 3 and 2 are free, the current record is free: no live markpoint.
        EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
        EXPECT_EQ(UNDO_to_markpoint(m2, nullptr, nullptr), UNDO_STATUS_NO_SUCH_MARKPOINT);
        EXPECT_EQ(UNDO_to_markpoint(m3, nullptr, nullptr), UNDO_STATUS_NO_SUCH_MARKPOINT);
        // The journal works on: new markpoints reuse the free records.
        UNDO_markpoint m4 = UNDO_set_markpoint();
        UNDO_set_handler(a, backer, nullptr);
        calls.clear();
        EXPECT_EQ(UNDO_to_markpoint(m4, nullptr, nullptr), UNDO_STATUS_OK);
        EXPECT_EQ(calls, (Log{"back a"}));
        // Markpoint 1 was left live behind the free ones; dropping everything finishes it.
        calls.clear();
        UNDO_set_markpoint_limit(0);
        // These records of markpoint 1 survived the abandoned pass. They are finished as final
        // changes: a gets its remover without its backer, and the delayed call happens.
        EXPECT_EQ(calls, (Log{"remove a", "delayed e", "remove e"}));
        // The loop runs twice in the same journal, and the second round needs a limit above 0 to
        // set markpoints.
        UNDO_set_markpoint_limit(UNDO_DEFAULT_MARKPOINT_LIMIT);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(Undo, ARaisingCheckerAbandonsTheCheckPass)
{
    UNDO_change_error_handler(hook);
    UNDO_markpoint m = UNDO_set_markpoint();
    UNDO_set_checker(a, check_raises, remover);
    UNDO_set_handler(b, backer, remover);
    UNDO_fn_t responsible = backer;
    intptr_t reason = 3;
    EXPECT_EQ(UNDO_to_markpoint(m, &responsible, &reason), UNDO_STATUS_ALREADY_BACKING);
    // Unlike a raising backer, a raising checker is not named.
    EXPECT_EQ(responsible, nullptr);
    EXPECT_EQ(reason, 0);
    EXPECT_FALSE(UNDO_is_backing());
    EXPECT_EQ(UNDO_ask_latest_markpoint(), m); // nothing backed
    // With code 1 the checker is dropped and going back goes on.
    hook_code = 1;
    calls.clear();
    EXPECT_EQ(UNDO_to_markpoint(m, &responsible, &reason), UNDO_STATUS_OK);
    // The dropped checker does not get its remover, but record b is backed and removed as usual.
    EXPECT_EQ(calls, (Log{"raise a", "back b", "remove b"}));
}

TEST_F(Undo, ARaisingDelayedCallWhileDiscarding)
{
    UNDO_change_error_handler(hook);
    UNDO_markpoint m = UNDO_set_markpoint();
    UNDO_set_delayed_call(a, delayed, remover);
    UNDO_set_delayed_call(b, raises, remover);
    UNDO_set_delayed_call(c, delayed, remover);
    // The status stays OK even though a delayed call failed: the markpoint is gone either way, and
    // the failure goes to the error routine.
    EXPECT_EQ(UNDO_forget_markpoint(m), UNDO_STATUS_OK);
    // Oldest first; the failure drops the rest of the journal and is reported at the end.
    EXPECT_EQ(calls, (Log{"delayed a", "remove a", "raise b"}));
    EXPECT_EQ(reports, (Log{"UNDO: could not flush old journals"}));
    EXPECT_FALSE(UNDO_is_backing());
    EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);

    // Code 1: only the failed record is dropped.
    hook_code = 1;
    calls.clear();
    reports.clear();
    m = UNDO_set_markpoint();
    UNDO_set_delayed_call(a, raises, remover);
    UNDO_set_delayed_call(b, delayed, raises);
    UNDO_set_delayed_call(c, delayed, remover);
    EXPECT_EQ(UNDO_forget_markpoint(m), UNDO_STATUS_OK);
    // The raise comes from a's call and from b's remover. Each costs only what was left of its own
    // record, so c still completes.
    EXPECT_EQ(calls, (Log{"raise a", "delayed b", "raise b", "delayed c", "remove c"}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(Undo, ARaisingAbortHandlerWhileCancelling)
{
    UNDO_change_error_handler(hook);
    UNDO_set_markpoint();
    UNDO_set_db_abort_handler(a, aborter, remover);
    UNDO_set_db_abort_handler(b, raises, remover);
    UNDO_set_db_abort_handler(c, aborter, remover);
    UNDO_cancel_db_handlers();
    // The hook answers 2, so b's remover and the whole of a are dropped. In contrast to a failed
    // flush on forgetting, this is not reported.
    EXPECT_EQ(calls, (Log{"abort c", "remove c", "raise b"}));
    EXPECT_FALSE(UNDO_is_backing());
    UNDO_assert_no_uncommitted_db();
    EXPECT_TRUE(reports.empty());
}

TEST_F(Undo, ARaisingDbHandlerFailsTheDatabasePass)
{
    UNDO_change_error_handler(hook);
    UNDO_change_database_routine(database_agrees);
    UNDO_markpoint m = UNDO_set_markpoint();
    UNDO_set_handler(a, backer, nullptr);
    UNDO_set_db_handler(b, reinterpret_cast<UNDO_check_fn_t>(reinterpret_cast<UNDO_routine_t>(check_raises)),
                        remover);
    UNDO_commit_db_handlers();
    UNDO_fn_t responsible = nullptr;
    intptr_t reason = 4;
    EXPECT_EQ(UNDO_to_markpoint(m, &responsible, &reason), UNDO_STATUS_DATABASE_FAILED);
    // The raise is taken as a failure of the database pass, so the backer a never starts. No
    // handler returned a value, hence the reason 0.
    EXPECT_EQ(calls, (Log{"database", "raise b"}));
    EXPECT_EQ(reason, 0);
    EXPECT_FALSE(UNDO_is_backing());
}

TEST_F(Undo, AnEscapeLeavesTheJournalWholeAndPassesOn)
{
    UNDO_change_error_handler(hook);
    hook_code = 1; // an escape abandons whatever the hook would say
    UNDO_markpoint m = UNDO_set_markpoint();
    UNDO_set_handler(a, backer, remover);
    UNDO_set_handler(b, escapes, remover);
    UNDO_set_handler(c, backer, remover);
    // A marker that is overwritten only if the call returns normally.
    int status = -7;
    int code = kv::catch_errors([&] { status = UNDO_to_markpoint(m, nullptr, nullptr); }, ERROR_KIND_ESCAPE);
    EXPECT_EQ(code, ERROR_INTERRUPT);
    EXPECT_EQ(ERROR_ask_exception_type(), ERROR_KIND_ESCAPE);
    EXPECT_EQ(status, -7); // the escape went on to the caller
    // Despite hook code 1 the pass does not go on after the escape: b's remover and record a are
    // dropped, and no markpoint stays live.
    EXPECT_EQ(calls, (Log{"back c", "remove c", "escape b"}));
    EXPECT_FALSE(UNDO_is_backing());
    EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
}

// ---- every misuse text ----------------------------------------------------------------------

TEST_F(Undo, EveryMisuseIsReportedWithItsText)
{
    struct Case {
        std::function<void()> provoke;
        const char *text;
    };
    // Holds the call to try. The backer must be a plain function pointer without captures, so it
    // finds the call through this static.
    static std::function<void()> inside;
    // Runs a call from inside a backer, where the journal is backing.
    auto while_backing = [](std::function<void()> f) {
        // The returned function sets a markpoint, registers a backer that runs f, and goes back,
        // so f runs while the journal is backing. It keeps its own copy of f because it is called
        // long after this line.
        return [f] {
            inside = f;
            UNDO_markpoint m = UNDO_set_markpoint();
            UNDO_set_handler(nullptr, [](void *) { inside(); }, nullptr);
            UNDO_to_markpoint(m, nullptr, nullptr);
        };
    };
    int *ids = nullptr;
    char **names = nullptr;
    int n = 0;
    const std::vector<Case> cases = {
        {while_backing([] { UNDO_exit_module(); }), "UNDO_exit module called while inside backing routine"},
        {[while_backing] {
             // The context is pushed first, so the backer runs in the very context it tries to
             // forget.
             static int one;
             one = UNDO_create_context();
             UNDO_push_context(one);
             while_backing([] { UNDO_forget_context(one); })();
         },
         "UNDO_forget_context called while inside backing routine"},
        {while_backing([] { UNDO_change_error_routine(nullptr); }),
         "UNDO_change error routine called while inside backing routine"},
        {while_backing([] { UNDO_change_error_handler(nullptr); }),
         "UNDO_change error handler called while inside backing routine"},
        {while_backing([] { UNDO_change_database_routine(nullptr); }),
         "UNDO_change database_routine called while inside backing routine"},
        {while_backing([] { UNDO_set_markpoint(); }), "UNDO_set_markpoint called whilst backing"},
        {while_backing([] { UNDO_set_markpoint_limit(3); }),
         "UNDO_set_markpoint_limit called while inside backing routine"},
        {while_backing([] { UNDO_ask_markpoint_limit(); }),
         "UNDO_ask_markpoint_limit called while inside backing routine"},
        {while_backing([] { UNDO_could_i_go_to_markpoint(1, nullptr, nullptr); }),
         "UNDO_could i go to markpoint called while inside backing routine"},
        {while_backing([] { UNDO_to_after_markpoint(1, nullptr, nullptr); }),
         "UNDO_ to markpoint called while inside backing routine"},
        {while_backing([] { UNDO_sure_to_go_to_markpoint(1); }),
         "UNDO_sure to go to markpoint called while inside backing routine"},
        {while_backing([] {
             // Static, so the address is not on the stack and the report can only concern backing.
             static char byte;
             UNDO_save_bytes(&byte, 1);
         }),
         "UNDO_save_bytes called while inside backing routine"},
        {while_backing([] { UNDO_set_checker(nullptr, agree, nullptr); }),
         "UNDO: trying to set backer while inside backing routine"},
        {while_backing([] { UNDO_forget_markpoint(1); }), "UNDO_forget_markpoint called while inside backing routine"},
        {[] { UNDO_set_markpoint_limit(-1); }, "UNDO_set_markpoint_limit called with -ve value"},
        {[] { UNDO_sure_to_go_to_markpoint(1); }, "bad markpoint passed to sure_to_go_to_markpoint"},
        {[] {
             // An id that was once valid and then forgotten gets a text of its own, different from
             // the one for an id that was never given out.
             UNDO_markpoint m = UNDO_set_markpoint();
             UNDO_set_markpoint();
             UNDO_forget_markpoint(m);
             UNDO_sure_to_go_to_markpoint(m);
         },
         "bad (old and thrown away) markpoint passed to sure_to_go_to_markpoint"},
        {[] { UNDO_set_markpoint_name("x"); }, "UNDO_set_markpoint_name called with no markpoint set"},
        {[] { UNDO_reset_markpoint_name("x"); }, "UNDO_reset_markpoint_name called with no markpoint set"},
        {[] {
             UNDO_routine_t setter;
             UNDO_who_was_responsible(&setter);
         },
         "UNDO_who_was_responsible called while outside backing routine"},
        {[] { UNDO_set_handler(SM_alloc(8), nullptr, SM_free); },
         "transient SM pointer given for arguments, should be persistent"},
        {[] {
             // As in the system, the error routine raises: the registration stops there.
             UNDO_change_error_routine([](const char *m) {
                 reports.push_back(m);
                 ERROR_raise(__FILE_NAME__, __LINE__, 777002, "%s", m);
             });
             // An address in static memory, inside an array that the storage manager did not hand
             // out. No markpoint is live, so going on with the registration would call SM_free on
             // it at once; the raise prevents that.
             static char not_a_block[16];
             EXPECT_EQ(kv::catch_errors([] { UNDO_set_handler(not_a_block + 8, nullptr, SM_free); }), 777002);
             ERROR_acknowledge_handled();
         },
         "invalid SM pointer given for arguments, but remover is SM_free"},
        {[] {
             static char big;
             // A live markpoint is needed, since without one nothing is saved and no allocation is
             // tried. The size is far beyond the one real byte, so the allocation has to fail
             // before any copying.
             UNDO_set_markpoint();
             UNDO_save_bytes(&big, INT32_MAX);
         },
         "SM_alloc persistent returns NULL"},
        {[] {
             // Moves the id counter to its largest value, so the next markpoint would overflow it.
             UNDO__set_last_markpoint_id(INT32_MAX);
             UNDO_set_markpoint();
         },
         "Ran out of markpoint space in the UNDO system"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        // Each case starts with a fresh journal, because several leave contexts, markpoints,
        // routines or a used-up id counter behind.
        UNDO_exit_module();
        UNDO_init_module();
        UNDO_change_error_routine([](const char *m) { reports.push_back(m); });
        reports.clear();
        k.provoke();
        ASSERT_FALSE(reports.empty());
        // Only the first report is compared, as a provoked call may lead to further ones.
        EXPECT_EQ(reports.front(), k.text);
    }
    // Uninitialised: every call that checks says so with its own text.
    UNDO_exit_module();
    reports.clear();
    UNDO_change_error_routine([](const char *m) { reports.push_back(m); });
    UNDO_ask_markpoint_limit();
    UNDO_set_markpoint_limit(4);
    UNDO_forget_markpoint(1);
    UNDO_set_markpoint();
    UNDO_ask_available_markpoints(&n, &ids, &names);
    UNDO_set_markpoint_name("x");
    UNDO_reset_markpoint_name("x");
    UNDO_ask_latest_markpoint();
    UNDO_ask_am_i_at_markpoint();
    UNDO_could_i_go_to_markpoint(1, nullptr, nullptr);
    UNDO_to_markpoint(1, nullptr, nullptr);
    // Eleven calls give eleven texts in order. UNDO_to_markpoint reports with the text of
    // could_i_go_to_markpoint, so the last text appears twice.
    EXPECT_EQ(reports, (Log{"UNDO_ask_markpoint_limit called for uninitialised UNDO system",
                            "UNDO_set_markpoint_limit called for uninitialised UNDO system",
                            "UNDO_forget_markpoint called for uninitialised UNDO system",
                            "UNDO_set_markpoint called for uninitialised UNDO system",
                            "UNDO_ask_available_markpoint called for uninitialised UNDO system",
                            "UNDO_set_markpoint_name called for uninitialised UNDO system",
                            "UNDO_reset_markpoint_name called for uninitialised UNDO system",
                            "UNDO_ask_latest_markpoint called for uninitialised UNDO system",
                            "UNDO_ask_am_i_at_markpoint called for uninitialised UNDO system",
                            "could_i_go_to_markpoint called for uninitialised UNDO system",
                            "could_i_go_to_markpoint called for uninitialised UNDO system"}));
    // The outputs still have their starting values, so there is nothing to free here.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ids, nullptr);
    // Gives TearDown a started module to leave.
    UNDO_init_module();
}

// ---- model test -----------------------------------------------------------------------------

// Random sets, saves with writes, creations and delayed frees of blocks, going back (to and
// to after), forgetting and limit changes, compared with a stack of snapshots. Blocks are freed
// only through delayed calls, so under the sanitizer a restore never writes freed memory.
class UndoModel : public Undo {
protected:
    static constexpr int kCells = 96;
    static constexpr int kSlots = 6;
    static constexpr int kBlock = 32;

    // The memory under test: plain bytes and pointers to blocks. Both are changed only after
    // saving, so going back must restore the pointers as well as the contents.
    struct State {
        unsigned char cells[kCells];
        unsigned char *slots[kSlots];
    };
    // A deep copy that includes the contents of each block. Comparing it also compares the
    // pointers, so a restored slot must point to the same block and not just to equal bytes.
    struct Snapshot {
        std::vector<unsigned char> cells;
        std::vector<unsigned char *> slots;
        std::vector<std::vector<unsigned char>> blocks;
        bool operator==(const Snapshot &) const = default;
    };

    State *state_ = nullptr;

    // Serves both as a backer, to undo a creation, and as a delayed call, to carry out a deletion.
    static void free_block(void *p) { SM_free(p); }

    // An empty slot gives an empty vector, which keeps blocks in step with slots. Reading through
    // each pointer also touches every block that should still be allocated.
    Snapshot snap() const
    {
        Snapshot s;
        s.cells.assign(state_->cells, state_->cells + kCells);
        for (unsigned char *p : state_->slots) {
            s.slots.push_back(p);
            s.blocks.push_back(p ? std::vector<unsigned char>(p, p + kBlock) : std::vector<unsigned char>());
        }
        return s;
    }

    // Applies each random step to the journal and to a small model made of marks, records and
    // limit, then compares the two. A failed assertion returns from this function only, so the
    // next seed still runs.
    void run(unsigned seed, int steps)
    {
        // A fresh journal for each sequence: ids from 1, the default limit.
        UNDO_exit_module();
        UNDO_init_module();
        UNDO_change_error_routine([](const char *m) { reports.push_back(m); });
        std::mt19937 rng(seed);
        // Gives 0 to n - 1, so n must be above 0. Plain modulo on mt19937 makes a seed give the
        // same choices with every standard library.
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        state_ = static_cast<State *>(SM_calloc_persistent(1, int(sizeof(State))));
        struct Mark {
            UNDO_markpoint id;
            Snapshot at;
        };
        std::vector<Mark> marks; // oldest first
        int limit = UNDO_DEFAULT_MARKPOINT_LIMIT;
        int records = 0; // markpoint records, live and free
        int last_id = 0;
        static const int sizes[] = {1, 2, 4, 8, 16};
        // Picks any position where the range still fits: for 96 cells and size 16 that is 0 to 80.
        // Ranges of different sizes overlap freely, which tests the order of restoring.
        auto write = [&](unsigned char *base, int length) {
            int size = sizes[pick(5)];
            size = std::min(size, length);
            int at = pick(length - size + 1);
            UNDO_save_bytes(base + at, size);
            for (int i = 0; i < size; ++i)
                base[at + i] = static_cast<unsigned char>(rng());
        };
        // Saves the pointer itself, not the block it points to.
        auto set_slot = [&](int i, unsigned char *p) {
            UNDO_save_bytes(&state_->slots[i], int(sizeof p));
            state_->slots[i] = p;
        };
        for (int step = 0; step < steps; ++step) {
            int op = pick(100);
            // The number picks the kind of step. Steps 75 to 85 need a live markpoint; when there
            // is none they fall through to the limit change, which helps a sequence get out of
            // limit 0.
            if (op < 15) {
                UNDO_markpoint id = UNDO_set_markpoint();
                if (limit == 0) {
                    ASSERT_EQ(id, 0);
                    continue;
                }
                ASSERT_EQ(id, ++last_id); // ids only grow
                // No free record is left when every record is live. The ring then grows while
                // below the limit, and at the limit the oldest markpoint goes. If a free record
                // exists it is reused and the count stays the same.
                if (records == int(marks.size())) {
                    if (records < limit)
                        ++records;
                    else
                        marks.erase(marks.begin());
                }
                marks.push_back({id, snap()});
            } else if (op < 52) {
                write(state_->cells, kCells);
            } else if (op < 63) {
                int i = pick(kSlots);
                if (state_->slots[i])
                    write(state_->slots[i], kBlock);
            } else if (op < 69) {
                int i = pick(kSlots);
                // An occupied slot is left alone, since overwriting its pointer would lose the
                // block.
                if (!state_->slots[i]) {
                    auto *p = static_cast<unsigned char *>(SM_alloc_persistent(kBlock));
                    for (int k = 0; k < kBlock; ++k)
                        p[k] = static_cast<unsigned char>(rng());
                    // Registered before the slot and the block are written to. Going back runs
                    // newest first, so saved bytes and the old pointer are restored before the
                    // block is freed.
                    UNDO_set_handler(p, free_block, nullptr); // going back undoes the creation
                    set_slot(i, p);
                }
            } else if (op < 75) {
                int i = pick(kSlots);
                if (unsigned char *p = state_->slots[i]) {
                    // The slot is emptied before the free is registered, because with no live
                    // markpoint the free happens at once. Otherwise going back cancels the free
                    // and restores a pointer to a block that still exists.
                    set_slot(i, nullptr);
                    UNDO_set_delayed_call(p, free_block, nullptr); // freed once final
                }
            } else if (op < 81 && !marks.empty()) {
                size_t k = size_t(pick(int(marks.size())));
                bool after = pick(3) == 0;
                int status = after ? UNDO_to_after_markpoint(marks[k].id, nullptr, nullptr)
                                   : UNDO_to_markpoint(marks[k].id, nullptr, nullptr);
                ASSERT_EQ(status, UNDO_STATUS_OK);
                // Both ways of going back must give the state noted at the markpoint; they differ
                // only in whether the markpoint itself survives.
                ASSERT_TRUE(snap() == marks[k].at) << "step " << step;
                // With five marks and k = 2, going to the markpoint leaves two and going to after
                // it leaves three. The records become free but are kept, so the count of records
                // does not change.
                marks.erase(marks.begin() + long(k) + (after ? 1 : 0), marks.end());
            } else if (op < 86 && !marks.empty()) {
                size_t k = size_t(pick(int(marks.size())));
                ASSERT_EQ(UNDO_forget_markpoint(marks[k].id), UNDO_STATUS_OK);
                // Only this mark goes. The older ones can still be restored, because the changes
                // passed to the markpoint before it.
                marks.erase(marks.begin() + long(k));
                // A forgotten markpoint gives its record back to the storage manager, unlike one
                // that was gone back over.
                --records;
            } else if (op < 88) {
                int n = pick(UNDO_DEFAULT_MARKPOINT_LIMIT + 1);
                ASSERT_EQ(UNDO_set_markpoint_limit(n), limit);
                if (n < limit && n < records) {
                    // Free records go first, then the oldest live ones. With 5 records, 3 of them
                    // live, and a new limit of 2, the surplus is 3: two free records cover part of
                    // it and one live markpoint is dropped.
                    int surplus = records - n;
                    int free_records = records - int(marks.size());
                    int live_dropped = std::max(0, surplus - free_records);
                    marks.erase(marks.begin(), marks.begin() + live_dropped);
                    records = n;
                }
                limit = n;
            } else {
                std::vector<int> expected;
                // Marks are kept oldest first while the journal lists newest first, so the
                // comparison walks them backwards.
                for (auto it = marks.rbegin(); it != marks.rend(); ++it)
                    expected.push_back(it->id);
                ASSERT_EQ(live_ids(), expected) << "step " << step;
            }
        }
        // Forget everything: the remaining delayed frees happen; then free what is live.
        UNDO_set_markpoint_limit(0);
        // With the limit at 0 each delayed call runs at once, so this frees the blocks directly.
        // The slot is set to null before its block is freed.
        for (unsigned char *&p : state_->slots)
            if (p)
                UNDO_set_delayed_call(std::exchange(p, nullptr), free_block, nullptr);
        // Freed last, once no slot is needed and the journal holds no saved range inside it.
        SM_free(state_);
        EXPECT_TRUE(reports.empty());
    }
};

// Fixed seeds make a failure repeatable. TearDown then adds the memory check: a block that was
// never freed shows as persistent bytes above the baseline.
TEST_F(UndoModel, RandomSequencesMatchTheSnapshots)
{
    for (unsigned seed : {1u, 2u, 3u, 4u})
        run(seed, 3000);
}

} // namespace
