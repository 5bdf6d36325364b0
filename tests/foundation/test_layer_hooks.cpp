// The hooks the higher layers hand down to the foundation at their start: the resets the storage
// manager runs when it stops (the undo journal's), and the way the national language module hands
// its translation to the formatted edit, whichever of the two comes first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <torvo/cmsg.h>
#include <torvo/nlm.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/undo.h>

#include "foundation/nlm_internal.h"
#include "foundation/sm_internal.h"

namespace {

std::vector<std::string> ran;

void reset_a() { ran.push_back("a"); }
void reset_b() { ran.push_back("b"); }

TEST(SmExitResets, RunOnceEachInTheirOrderOnlyWhenTheManagerStopsAndOutliveIt)
{
    SM__register_exit_reset(reset_a);
    SM__register_exit_reset(reset_b);
    SM__register_exit_reset(reset_a); // again: changes nothing
    ASSERT_EQ(SM_init(nullptr), 1);
    ASSERT_EQ(SM_init(nullptr), 0); // a second start: the first exit does not stop the manager
    EXPECT_EQ(SM_exit(), 0);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(SM_exit(), 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    // The registrations stay for the next start.
    ran.clear();
    ASSERT_EQ(SM_init(nullptr), 1);
    EXPECT_EQ(SM_exit(), 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
}

TEST(SmExitResets, TheUndoJournalIsForgottenWithTheStorageItLivedIn)
{
    UNDO_init_module(); // the first start of the storage manager too
    UNDO_markpoint first = UNDO_set_markpoint();
    UNDO_set_markpoint();
    ASSERT_GT(first, 0);
    ASSERT_EQ(UNDO_set_markpoint_limit(3), UNDO_DEFAULT_MARKPOINT_LIMIT);
    EXPECT_EQ(SM_exit(), 1); // stops the manager under the journal
    // The journal starts again for real: one default context, no markpoint, the default limit.
    UNDO_init_module();
    EXPECT_EQ(UNDO_ask_latest_markpoint(), -1);
    EXPECT_EQ(UNDO_ask_markpoint_limit(), UNDO_DEFAULT_MARKPOINT_LIMIT);
    UNDO_markpoint again = UNDO_set_markpoint();
    EXPECT_GT(again, 0);
    EXPECT_EQ(UNDO_ask_latest_markpoint(), again);
    UNDO_exit_module();
}

std::vector<NLM_translator_fn> handed;

void sink(NLM_translator_fn translator) { handed.push_back(translator); }

int switch_translation_on()
{
    const int mode = 1;
    CMSG program{};
    CMSG_convert_c_to_cmsg("hooktest", &program);
    return nat000_(&mode, &program);
}

TEST(NlmTranslatorSink, ATranslationSwitchedOnEarlierIsHandedOverOnceAtRegistration)
{
    SYS_init_basics();
    switch_translation_on();
    EXPECT_TRUE(handed.empty());
    NLM__reset_module(); // what is pending survives a reset
    NLM__register_translator_sink(sink);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], &nat111_);
    NLM__register_translator_sink(sink);
    EXPECT_EQ(handed.size(), 1u);
}

TEST(NlmTranslatorSink, ARegisteredSinkIsHandedTheTranslationWhenItIsSwitchedOn)
{
    SYS_init_basics();
    NLM__register_translator_sink(sink);
    EXPECT_TRUE(handed.empty());
    switch_translation_on();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], &nat111_);
    const int off = 0;
    CMSG program{};
    CMSG_convert_c_to_cmsg("hooktest", &program);
    nat000_(&off, &program); // a program without translation hands nothing
    EXPECT_EQ(handed.size(), 1u);
}

} // namespace
