// Tests of the value stack (strict last-in, first-out, growth in steps of 4096 bytes, the exact
// messages of the pops) and of the work-file reset by its table.
#include <gtest/gtest.h>

#include <torvo/cmsg.h>
#include <torvo/error.h>
#include <torvo/sys.h>
#include <torvo/vstack.h>
#include <torvo/wf.h>

#include "files/vstack.h"
#include "foundation/error_internal.h"
#include "tools/kv_test_support.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using kvtest::raised_text;

// Pushes typed values onto one shared byte stack and checks that the matching pops return them in
// reverse order; the last test resets that stack together with the work files. The calls wf252_ to
// wf257_ push and wf262_ to wf267_ pop, each pop numbered ten above its push. A caller has to pop
// in the exact reverse order and with the counts it pushed. VSTACK__size gives the capacity and
// VSTACK__used the fill, both in bytes, so the tests can follow growth and rounding between calls.
class ValueStack : public testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        WF_init_module();
    }
};

TEST_F(ValueStack, ArraysComeBackInOrderAfterGrowth)
{
    ASSERT_NE(stkcre_(), nullptr);
    EXPECT_EQ(VSTACK__size(), 4096);
    std::vector<double> values(1000);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = double(k) * 1.5 - 7.0;
    int32_t n = 1000;
    wf256_(&n, values.data());
    // The 1000 doubles need 8000 bytes, which one step of 4096 cannot hold, so the capacity
    // becomes two steps.
    EXPECT_EQ(VSTACK__size(), 8192);
    EXPECT_EQ(VSTACK__used(), 8000);
    std::vector<double> back(1000, 0.0);
    wf266_(&n, back.data());
    EXPECT_EQ(back, values);
    EXPECT_EQ(VSTACK__used(), 0);

    // A push on a stack that was never made makes one, then grows by whole steps.
    stkdel_();
    EXPECT_EQ(VSTACK__size(), 0);
    std::vector<char> bytes(9000, 'b');
    int32_t m = 9000;
    wf254_(&m, bytes.data());
    // Two steps hold 8192 bytes, short of 9000, so the new stack takes three.
    EXPECT_EQ(VSTACK__size(), 12288);
}

TEST_F(ValueStack, MixedEntriesLastInFirstOut)
{
    stkcre_();
    int32_t i = 17, ints[3] = {1, 2, 3}, ids[2] = {900, 901}, three = 3, two = 2;
    double d = -2.5;
    CMSG s;
    CMSG_convert_c_to_cmsg("HELLO", &s);
    // The block pushed is the 4-byte count followed by the 5 characters, 9 bytes in all, without a
    // terminator.
    int32_t string_bytes = int32_t(4 + s.count);
    wf252_(&i);
    wf253_(&d);
    wf254_(&string_bytes, &s);
    wf255_(&three, ints);
    wf257_(&two, ids);
    // The 9-byte string takes 12 bytes because entries are rounded up to a multiple of 4; the
    // total is 44.
    EXPECT_EQ(VSTACK__used(), 4 + 8 + 12 + 12 + 8);

    int32_t ids_back[2], ints_back[3], i_back = 0;
    double d_back = 0;
    CMSG s_back;
    std::memset(&s_back, 0, sizeof s_back);
    // The pops run from the last push to the first, each with the count its push was given; the
    // string pop gets 9 again, not the rounded 12.
    wf267_(&two, ids_back);
    wf265_(&three, ints_back);
    wf264_(&string_bytes, &s_back);
    wf263_(&d_back);
    wf262_(&i_back);
    EXPECT_EQ(ids_back[1], 901);
    EXPECT_EQ(ints_back[0], 1);
    EXPECT_EQ(ints_back[2], 3);
    EXPECT_EQ(s_back.count, 5u);
    EXPECT_EQ(std::string(s_back.text, 5), "HELLO");
    EXPECT_EQ(d_back, -2.5);
    EXPECT_EQ(i_back, 17);
    EXPECT_EQ(VSTACK__used(), 0);
}

TEST_F(ValueStack, OddByteCountsAreRoundedButNeverOverrun)
{
    stkcre_();
    char in[5] = {'a', 'b', 'c', 'd', 'e'};
    int32_t five = 5;
    wf254_(&five, in);
    EXPECT_EQ(VSTACK__used(), 8);
    char out[8];
    // The filler shows any byte written past the fifth: the pop takes 8 bytes off the stack but
    // copies only 5 to the caller.
    std::memset(out, '#', sizeof out);
    wf264_(&five, out);
    EXPECT_EQ(VSTACK__used(), 0);
    EXPECT_EQ(std::string(out, 8), "abcde###");
    // Counts of zero or less push nothing, and the null array shows that its address is not read
    // in that case.
    int32_t zero = 0, negative = -4;
    wf254_(&zero, in);
    wf255_(&negative, nullptr);
    EXPECT_EQ(VSTACK__used(), 0);
}

TEST_F(ValueStack, PopsStopWithTheirMessages)
{
    int32_t i = 0, n = 1;
    double d = 0;
    char bytes[4];
    // No stack at all.
    EXPECT_EQ(raised_text([&] { wf262_(&i); }), "65: No entries on stack to pop integer from");
    // An empty stack has to give the same message as a missing one.
    stkcre_();
    EXPECT_EQ(raised_text([&] { wf262_(&i); }), "65: No entries on stack to pop integer from");
    EXPECT_EQ(raised_text([&] { wf263_(&d); }), "65: No entries on stack to pop real from");
    EXPECT_EQ(raised_text([&] { wf264_(&n, bytes); }), "65: No entries on stack to pop KV string from");
    EXPECT_EQ(raised_text([&] { wf265_(&n, &i); }),
              "65: No entries on stack to pop integer array from");
    EXPECT_EQ(raised_text([&] { wf266_(&n, &d); }), "65: No entries on stack to pop real array from");
    EXPECT_EQ(raised_text([&] { wf267_(&n, &i); }),
              "65: No entries on stack to pop entity array from");

    double two[2] = {1.0, 2.0}, three[3] = {0, 0, 0};
    int32_t n2 = 2, n3 = 3;
    wf256_(&n2, two);
    // Three doubles ask for 24 bytes while 16 are held. The pop raises before it copies or removes
    // anything, so the pop with the right count still succeeds afterwards.
    EXPECT_EQ(raised_text([&] { wf266_(&n3, three); }),
              "65: No entries on stack to pop real array from");
    EXPECT_EQ(VSTACK__used(), 16); // left as it was
    EXPECT_EQ(three[0], 0.0);
    wf266_(&n2, three);
    EXPECT_EQ(three[1], 2.0);

    // A push whose size cannot be held fails before allocating anything.
    int32_t huge = INT32_MAX;
    EXPECT_EQ(raised_text([&] { wf256_(&huge, two); }).substr(0, 4), "65: ");
    EXPECT_EQ(VSTACK__used(), 0);
}

TEST_F(ValueStack, ResetByTable)
{
    // Creates and opens a file, fills it with ones and returns its id. With 4096 words to a page,
    // 9000 words take 3 pages and 5000 take 2.
    auto make = [](const char *name, int32_t ints, int32_t words) {
        int32_t zero = 0, id = 0;
        wf101_(name, &ints, &zero, &id);
        std::vector<int32_t> data(size_t(words), 1);
        wf222_(&id, &words, data.data());
        return id;
    };
    int32_t select = make("SELECT", 0, 9000);    // truncated: 3 pages -> 1
    int32_t dimens = make("DIMENS", 16, 9000);   // truncated, fixed-length: keeps an index
    int32_t menfil = make("MENFIL", 0, 9000);    // kept
    int32_t stack = make("STACK ", 0, 10);       // truncated, but one page: left
    int32_t unit = make("    21", 512, 5000);    // kept
    int32_t temp = make("TEMP01", 0, 10);        // not in the table: deleted
    int32_t zero = 0;
    wf100_("NOPEN ", &zero, &zero);              // exists, never opened: deleted
    ASSERT_EQ(wfcom.wf[select].npages, 3);

    int32_t i = 5;
    stkcre_();
    wf252_(&i);
    // One call resets both halves: the integer just pushed is dropped, the stack is back at its
    // first step, and the files are treated by name.
    void *base = sys200_();
    EXPECT_NE(base, nullptr);
    EXPECT_EQ(VSTACK__used(), 0);
    EXPECT_EQ(VSTACK__size(), 4096);

    EXPECT_EQ(wfcom.wf[select].npages, 1);
    EXPECT_EQ(wfcom.wf[select].offset, 0);
    EXPECT_EQ(wfcom.wf[dimens].npages, 1);
    // The index has to lead to the one page that remains; an entry left from before would lead to
    // a page no longer in the file.
    EXPECT_EQ(wfcom.wf[dimens].index[0], wfcom.wf[dimens].firstPage);
    EXPECT_EQ(wfcom.wf[menfil].npages, 3);
    EXPECT_EQ(wfcom.wf[stack].npages, 1);
    EXPECT_EQ(wfcom.wf[unit].npages, 2);
    EXPECT_EQ(wf140_("TEMP01"), 0);
    EXPECT_EQ(wf140_("NOPEN "), 0);
    // The id still addresses the table slot after the deletion; six blanks in the name mark the
    // slot as free.
    EXPECT_EQ(std::string(wfcom.wf[temp].name, 6), "      ");
    EXPECT_EQ(wf142_("MENFIL"), menfil);
}

} // namespace
