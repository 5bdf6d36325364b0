/*
 * Text memory: slots and blocks, the header and pad byte, the free list, and the checking-mode
 * reports (leaks, double frees, strings freed with SM_free, corrupted strings).
 */
#include "tests/foundation/text_test_support.h"

#include <cstring>
#include <set>
#include <vector>

using namespace text_test;

namespace {

// Adds nothing to TextTest but a suite name of its own, and a base that TextMemoryTraceback
// extends with a different SetUp.
class TextMemory : public TextTest {};

// Copies the header out, so the result is a snapshot. The links in it go stale when a neighbouring
// string is allocated or freed, and a test that wants the new links has to call this again.
TEXT__header_t header_of(char *text)
{
    TEXT__header_t h{};
    TEXT__get_header(text, &h);
    return h;
}

TEST_F(TextMemory, ShortStringsTakeSlotsLongerOnesBlocks)
{
    // The request counts the terminating null but not the pad byte. Requests 128 and 129 both come
    // to 152 bytes, so the size alone cannot tell a slot from a block; the flags do, with 0x02 for
    // the slot and 0x00 for the block.
    struct Case {
        int request;
        int bytes;
        unsigned char flags;
    };
    const Case cases[] = {{1, 152, 0x02}, {128, 152, 0x02}, {129, 152, 0x00}, {200, 224, 0x00},
                          {1000, 1024, 0x00}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(TEXT__mm_block_size(c.request), c.bytes);
        char *t = TEXT__mm_allocate(c.request);
        ASSERT_NE(t, nullptr);
        // For a request of 1 this writes zero characters, leaving just the null at t[0] and the
        // pad at t[1]. For 128 it fills t[0] to t[126], with the null at t[127] and the pad at
        // t[128].
        std::memset(t, 'x', size_t(c.request - 1));
        t[c.request - 1] = '\0';
        // The test fills the raw storage itself, so it must also set the pad byte; at checking
        // level 1 or above, validation rejects a string whose pad is wrong.
        t[c.request] = char(0xFE);
        TEXT__header_t h = header_of(t);
        EXPECT_EQ(h.flags, c.flags);
        EXPECT_EQ(h.marker, 0xFE);
        EXPECT_TRUE(TEXT_mm_validate_string(t));
        TEXT_free(t);
    }
    /* Room for the header, the request and the pad byte in every block. */
    for (int n = 1; n < 600; ++n)
        EXPECT_GE(TEXT__mm_block_size(n), TEXT__MM_HEADER_SIZE + n + 1) << n;
}

TEST_F(TextMemory, EveryTextCarriesItsMarkerAndPad)
{
    // With its null this needs 301 bytes, well past the 128 that still fit a slot, so the loop
    // covers blocks as well as slots. The accented sample has three characters in five bytes,
    // which shows that the pad position follows bytes.
    const std::string long_text(300, 'z');
    const char *samples[] = {"", "a", "\xC3\xA9t\xC3\xA9", long_text.c_str()};
    for (const char *s : samples) {
        Text t(s);
        ASSERT_NE(t.get(), nullptr);
        EXPECT_EQ(static_cast<unsigned char>(t.get()[-1]), 0xFE);
        EXPECT_EQ(pad_byte(t), 0xFE);
        EXPECT_STREQ(t.get(), s);
    }
}

TEST_F(TextMemory, FreeListReusesTheNewestSlot)
{
    /* The first slot block holds 100 slots; the 101st live string comes from a second one. */
    std::vector<TEXT_p_t> live;
    // All 101 strings are live at once, so a set of 101 addresses proves that no slot was handed
    // out twice, also across the step to the second slot block.
    std::set<TEXT_p_t> distinct;
    for (int i = 0; i < 101; ++i) {
        live.push_back(TEXT_init_char('a', 5));
        distinct.insert(live.back());
    }
    EXPECT_EQ(distinct.size(), 101u);
    TEXT_p_t last = live.back();
    // The pointer leaves the list before it is freed, and its successor at the same address is
    // added below; otherwise the closing loop would free that address twice.
    live.pop_back();
    TEXT_free(last);
    TEXT_p_t again = TEXT_init_char('b', 3);
    // The free list gives back the last slot freed first. Other tests here rely on this order to
    // get a known address again.
    EXPECT_EQ(again, last);
    live.push_back(again);
    for (TEXT_p_t t : live)
        TEXT_free(t);
}

TEST_F(TextMemory, LeaksAreReportedAtCheckingLevelOne)
{
    TEXT_p_t kept = TEXT_create_string("kept");
    TEXT_p_t freed = TEXT_create_string("freed");
    TEXT_free(freed);
    // At this point "kept" is live and "freed" is not, so a single string is left to report. At
    // level 0 the same call answers true in spite of the leak.
    kv_logical clean = TEXT_mm_validate_freed();
    if (level() >= 1) {
        EXPECT_FALSE(clean);
        EXPECT_NE(system_log().find("Unfreed TEXT_p_t created at: \nNo traceback asked for\n\n"),
                  std::string::npos);
        // Marking takes the live string out of the leak check without freeing it, which is why it
        // can still be freed normally at the end.
        TEXT_mm_mark_all_persistent();
        EXPECT_TRUE(TEXT_mm_validate_freed());
    } else {
        EXPECT_TRUE(clean);
        EXPECT_EQ(system_log().find("Unfreed TEXT_p_t"), std::string::npos);
    }
    TEXT_free(kept);
}

TEST_F(TextMemory, ReporterSeesEveryUnfreedString)
{
    // Static, because a lambda passed as a plain function pointer cannot capture a local. It keeps
    // its value between runs of the test in one process, hence the reset that follows.
    static int calls;
    calls = 0;
    TEXT_mm_init_warn_fn([](void *, void *, void *flag) {
        ++calls;
        *static_cast<unsigned char *>(flag) = 0;
    });
    TEXT_p_t a = TEXT_create_string("a");
    // With 401 bytes including the null, this string lies in a block, so the persistent mark is
    // tried on a block while "a" sits in a slot.
    TEXT_p_t b = TEXT_create_string(std::string(400, 'b').c_str());
    char *locale = nullptr;
    TEXT_to_locale(&locale, a);
    TEXT_mm_mark_persistent(b);
    EXPECT_EQ(TEXT_mm_validate_freed(), level() >= 1 ? 0 : 1);
    EXPECT_EQ(calls, level() >= 1 ? 2 : 0); /* a and the locale string, not b */
    TEXT_free_locale(locale);
    TEXT_free(a);
    TEXT_free(b);
    // The count still holds the earlier reports, so it is cleared before the check that nothing is
    // reported once everything is freed.
    calls = 0;
    EXPECT_TRUE(TEXT_mm_validate_freed());
    EXPECT_EQ(calls, 0);
}

TEST_F(TextMemory, DoubleFreeIsCaughtAndFreesNothing)
{
    TEXT_p_t t = TEXT_create_string("twice");
    TEXT_free(t);
    // A code of 0 in the result stands for no error raised, which is what level 0 expects: the
    // second free is ignored silently.
    Raised r = raised([&] { TEXT_free(t); });
    if (level() >= 1) {
        EXPECT_EQ(r.code, TEXT_ERR_INVALID_STRUCTURE);
        EXPECT_EQ(r.message, "Did you try to free an OM text string or a pointer into the middle "
                             "of another TEXT_p_t?");
    } else {
        EXPECT_EQ(r.code, 0);
    }
    /* The slot went back once: the next two strings are distinct. */
    TEXT_p_t x = TEXT_create_string("x");
    TEXT_p_t y = TEXT_create_string("y");
    // If the second free had put the slot on the list again, x and y would both get the same
    // address, and writing "y" would overwrite "x".
    EXPECT_NE(x, y);
    EXPECT_STREQ(x, "x");
    EXPECT_STREQ(y, "y");
    TEXT_free(x);
    TEXT_free(y);
}

TEST_F(TextMemory, TextFreedWithSmFreeIsReportedWhenItsAddressComesBack)
{
    /* A string's slot is taken while the pool still holds its address, as after SM_free. */
    TEXT_p_t first = TEXT_create_string("first");
    TEXT_free(first);
    TEXT__mm_log_alloc(first); /* the address is tracked again without a live string */
    TEXT_p_t second = TEXT_create_string("second");
    // This must hold for the rest to mean anything, as the report arises when an address that is
    // still tracked is handed out anew. It depends on the free list returning the newest slot.
    ASSERT_EQ(second, first);
    const std::string report =
        "A TEXT_p_t was detected that was freed with SM_free, use TEXT_free instead.  Created at: "
        "\nNo traceback asked for\n\n";
    if (level() >= 1)
        EXPECT_NE(system_log().find(report), std::string::npos);
    else
        EXPECT_EQ(system_log().find("freed with SM_free"), std::string::npos);
    // One free is enough to leave the leak check satisfied, although the address was logged both
    // by hand and by the creation of "second".
    TEXT_free(second);
    EXPECT_TRUE(TEXT_mm_validate_freed());
}

TEST_F(TextMemory, LocaleStringFreedWithSmFreeIsNoted)
{
    Text t("locale");
    char *locale = nullptr;
    ASSERT_TRUE(TEXT_to_locale(&locale, t));
    EXPECT_STREQ(locale, "locale");
    SM_free(locale); /* misuse: TEXT_free_locale was due */
    // SM_free gives the storage back without telling the text pool, so the address is still
    // tracked and logging it a second time brings out the note.
    TEXT__mm_log_alloc(locale); /* the address comes back for another locale string */
    const std::string note =
        "A TEXT_p_t or locale data was detected that was freed with SM_free, use TEXT_free or "
        "TEXT_free_locale instead.  Originally created at: \nNo traceback asked for\n";
    if (level() >= 1)
        EXPECT_NE(system_log().find(note), std::string::npos);
    else
        EXPECT_EQ(system_log().find("freed with SM_free"), std::string::npos);
    // The entry now has no string behind it and cannot be freed properly, so it is marked
    // persistent to keep a later leak check from reporting it.
    TEXT_mm_mark_persistent(locale);
}

TEST_F(TextMemory, CorruptedStringsFailValidation)
{
    TEXT_p_t t = TEXT_create_string("abc");
    char saved = t[4];
    // "abc" fills t[0] to t[2] and its null is t[3], so t[4] is the pad. 'Q' is 0x51, which is the
    // hexadecimal 51 in the message expected below.
    t[4] = 'Q'; /* the pad byte */
    if (level() >= 1) {
        EXPECT_FALSE(TEXT_mm_validate_string(t));
        EXPECT_FALSE(TEXT_mm_validate_all());
        EXPECT_NE(system_log().find("Invalid TEXT_p_t created at: \nNo traceback asked for\n"),
                  std::string::npos);
        // The refused free leaves the string allocated. That is why the pad can be restored
        // afterwards, the string validated again and then freed for good.
        Raised r = raised([&] { TEXT_free(t); });
        EXPECT_EQ(r.code, TEXT_ERR_INVALID_STRUCTURE);
        EXPECT_NE(system_log().find("Invalid trailing pad byte 51"), std::string::npos);
    } else {
        EXPECT_TRUE(TEXT_mm_validate_string(t));
        EXPECT_TRUE(TEXT_mm_validate_all());
    }
    t[4] = saved;
    EXPECT_TRUE(TEXT_mm_validate_string(t));
    EXPECT_TRUE(TEXT_mm_validate_all());
    TEXT_free(t);
    if (level() >= 1) {
        EXPECT_FALSE(TEXT_mm_validate_string(nullptr));
        EXPECT_NE(system_log().find("Error:NULL pointer"), std::string::npos);
    }
}

TEST_F(TextMemory, InteriorPointersPassOnlyAfterTheyWereHandedOut)
{
    TEXT_p_t t = TEXT_create_string("hello");
    char *inside = t + 2;
    if (level() >= 2) {
        // At level 2 a pointer into the middle is rejected until the library itself has handed one
        // out. Level 1 is left without an expectation here.
        EXPECT_FALSE(TEXT_mm_validate_string(inside));
    }
    TEXT_p_t found = nullptr;
    TEXT_p_t sub = TEXT_create_string("ll");
    ASSERT_TRUE(TEXT_find_string(&found, t, sub));
    EXPECT_EQ(found, inside);
    // At level 2 the search changes the owner's pad from 0xFE to 0xFD, and from then on the
    // interior pointer validates.
    EXPECT_EQ(pad_byte(t), level() >= 2 ? 0xFD : 0xFE);
    EXPECT_TRUE(TEXT_mm_validate_string(inside));
    TEXT_free(sub);
    TEXT_free(t);
}

TEST_F(TextMemory, BadRequestsAndFrees)
{
    Raised r = raised([] { EXPECT_EQ(TEXT__mm_allocate(0), nullptr); });
    Raised n = raised([] { TEXT__mm_free(nullptr); });
    if (level() >= 1) {
        EXPECT_EQ(r.code, TEXT_ERR_INVALID_OPERATION);
        EXPECT_EQ(r.message, "Improper amount of space allocation requested \n");
        EXPECT_EQ(n.code, TEXT_ERR_NULL_POINTER);
        EXPECT_EQ(n.message, "TEXT_p_t is NULL\n");
    } else {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(n.code, 0);
    }
    /* A pointer into another string is never freed. */
    TEXT_p_t t = TEXT_create_string("abcdef");
    Raised m = raised([&] { TEXT_free(t + 2); });
    EXPECT_EQ(m.code, level() >= 1 ? TEXT_ERR_INVALID_STRUCTURE : 0);
    // Whether the bad free raised an error or was ignored, the owner keeps its contents and can
    // still be freed through its real start.
    EXPECT_STREQ(t, "abcdef");
    TEXT_free(t);
}

TEST_F(TextMemory, LiveListFollowsAllocationAndFree)
{
    if (level() < 1)
        GTEST_SKIP() << "the live list is kept at checking level 1 or above";
    TEXT_p_t a = TEXT_create_string("a");
    TEXT_p_t b = TEXT_create_string("b");
    TEXT_p_t c = TEXT_create_string("c");
    // The links hold the start of the neighbour's header, not of its text, so the header size is
    // subtracted. New strings join at the end: b lies between a and c.
    EXPECT_EQ(header_of(b).previous, a - TEXT__MM_HEADER_SIZE);
    EXPECT_EQ(header_of(b).next, c - TEXT__MM_HEADER_SIZE);
    TEXT_free(b);
    // Freeing the middle string joins its neighbours in both directions. The headers are read
    // afresh because header_of returns copies.
    EXPECT_EQ(header_of(a).next, c - TEXT__MM_HEADER_SIZE);
    EXPECT_EQ(header_of(c).previous, a - TEXT__MM_HEADER_SIZE);
    EXPECT_EQ(header_of(c).next, nullptr);
    TEXT_free(a);
    TEXT_free(c);
    EXPECT_TRUE(TEXT_mm_validate_all());
}

class TextMemoryTraceback : public TextMemory {
protected:
    void SetUp() override
    {
        // The variable is set before the base SetUp runs, so that anything started there already
        // finds it. The last argument replaces a value set earlier.
        setenv("KVII_DEBUG", "Text_memory_leak", 1);
        TextMemory::SetUp();
    }
};

TEST_F(TextMemoryTraceback, LeakReportCarriesTheCreationStack)
{
    TEXT_p_t leak = TEXT_create_string("leak");
    TEXT_mm_validate_freed();
    if (level() >= 1) {
        std::string log = system_log();
        size_t at = log.find("Unfreed TEXT_p_t created at: \n");
        ASSERT_NE(at, std::string::npos);
        // The search starts at the leak report, so a phrase from an earlier report in the log
        // cannot spoil the result.
        EXPECT_EQ(log.find("No traceback asked for", at), std::string::npos);
    }
    TEXT_free(leak);
}

} // namespace
