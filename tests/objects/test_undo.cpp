// Undo journal: handlers and delayed calls with and without a markpoint, going back, forgetting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/undo.h>

#include "objects/core/undo_internal.h"

namespace {

std::vector<std::string> calls;
std::vector<std::string> reports;

void backer(void *data) { calls.push_back(std::string("back ") + static_cast<const char *>(data)); }
void remover(void *data) { calls.push_back(std::string("remove ") + static_cast<const char *>(data)); }
void delayed(void *data) { calls.push_back(std::string("delayed ") + static_cast<const char *>(data)); }

class Undo : public ::testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        UNDO_init_module();
        calls.clear();
        reports.clear();
        UNDO_change_error_routine([](const char *m) { reports.push_back(m); });
    }
    void TearDown() override { UNDO_exit_module(); }
};

char a[] = "a", b[] = "b", c[] = "c", d[] = "d";

TEST_F(Undo, WithoutMarkpointNothingIsKept)
{
    EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
    EXPECT_EQ(UNDO_set_handler(a, backer, remover), nullptr);
    EXPECT_EQ(UNDO_set_handler(b, backer, nullptr), nullptr);
    EXPECT_EQ(UNDO_set_delayed_call(c, delayed, remover), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"remove a", "delayed c", "remove c"}));
}

TEST_F(Undo, GoingBackRunsBackersNewestFirstAndCancelsDelayedCalls)
{
    UNDO_markpoint m1 = UNDO_set_markpoint();
    UNDO_set_handler(a, backer, remover);
    UNDO_markpoint m2 = UNDO_set_markpoint();
    EXPECT_EQ(m2, m1 + 1);
    UNDO_set_delayed_call(b, delayed, remover);
    EXPECT_NE(UNDO_set_handler(c, backer, nullptr), nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(UNDO_to_markpoint(m1, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(calls, (std::vector<std::string>{"back c", "remove b", "back a", "remove a"}));
    EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
    EXPECT_EQ(UNDO_to_markpoint(m2, nullptr, nullptr), UNDO_STATUS_NO_SUCH_MARKPOINT);
}

TEST_F(Undo, ForgettingTheOldestMakesChangesFinal)
{
    UNDO_markpoint m1 = UNDO_set_markpoint();
    UNDO_set_delayed_call(a, delayed, nullptr);
    UNDO_markpoint m2 = UNDO_set_markpoint();
    UNDO_set_delayed_call(b, delayed, nullptr);
    UNDO_set_handler(c, backer, remover);
    EXPECT_EQ(UNDO_forget_markpoint(m2), UNDO_STATUS_OK); /* passes to m1 */
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(UNDO_ask_latest_markpoint(), m1);
    EXPECT_EQ(UNDO_forget_markpoint(m1), UNDO_STATUS_OK); /* oldest first */
    EXPECT_EQ(calls, (std::vector<std::string>{"delayed a", "delayed b", "remove c"}));
}

TEST_F(Undo, EleventhMarkpointDropsTheFirst)
{
    UNDO_markpoint first = UNDO_set_markpoint();
    UNDO_set_delayed_call(a, delayed, nullptr);
    for (int i = 0; i < 9; ++i)
        UNDO_set_markpoint();
    EXPECT_TRUE(calls.empty());
    UNDO_markpoint eleventh = UNDO_set_markpoint();
    EXPECT_EQ(eleventh, first + 10);
    EXPECT_EQ(calls, (std::vector<std::string>{"delayed a"}));
    EXPECT_EQ(UNDO_to_markpoint(first, nullptr, nullptr), UNDO_STATUS_NO_SUCH_MARKPOINT);
}

TEST_F(Undo, MisuseIsReported)
{
    UNDO_markpoint m = UNDO_set_markpoint();
    UNDO_set_handler(d, [](void *) {
        UNDO_set_handler(a, backer, nullptr);
        intptr_t reason = 0;
        EXPECT_EQ(UNDO_to_markpoint(1, nullptr, &reason), UNDO_STATUS_ALREADY_BACKING);
        EXPECT_STREQ(reinterpret_cast<const char *>(reason), "already backing");
    }, nullptr);
    void *transient = SM_alloc(8);
    UNDO_set_handler(transient, nullptr, SM_free);
    int local = 0;
    UNDO_set_handler(&local, nullptr, nullptr);
    EXPECT_EQ(UNDO_to_markpoint(m, nullptr, nullptr), UNDO_STATUS_OK);
    EXPECT_EQ(reports, (std::vector<std::string>{"transient SM pointer given for arguments, should be persistent",
                                                 "UNDO: trying to set backer while inside backing routine",
                                                 "UNDO_ to markpoint called while inside backing routine"}));
    reports.clear();
    UNDO_set_markpoint();
    UNDO_set_handler(&local, nullptr, SM_free);
    EXPECT_EQ(reports, (std::vector<std::string>{"invalid SM pointer given for arguments, but remover is SM_free"}));
    UNDO__reset_module(); /* the record must never run */
}

} // namespace
