// Tests of the paged work files: pages and positions of variable- and fixed-length files, index
// growth, records, reads and skips past the end, pointers, and the raised errors with their
// messages.
#include <gtest/gtest.h>

#include <torvo/error.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/wf.h>

#include "files/wf.h"
#include "foundation/error_internal.h"
#include "tools/kv_test_support.h"

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

using kvtest::raised_text;

// Drives the work files through their numbered calls and compares the results with the descriptor
// table wfcom, which the calls share. A file is created and opened by name, and the id it gets
// selects its slot in wfcom.wf for the later transfers, skips and positioning. Each transfer
// starts at the file's current position and moves it on, so most tests rewind with wf243_ between
// writing and reading. Pages hold 4096 words; variable-length files are walked page by page, while
// fixed-length files also have an index from block number to page. The set-up initialises the
// module before each test, so ids start again at 1.
class WorkFiles : public testing::Test {
protected:
    void SetUp() override
    {
        SYS_init_basics();
        WF_init_module();
    }

    // Creates and opens a file through wf101_ and returns its id. Zero for both counts gives a
    // variable-length file; otherwise they are the integers and doubles of one record.
    static int32_t create(const char *name, int32_t ints, int32_t reals)
    {
        int32_t id = -1;
        wf101_(name, &ints, &reals, &id);
        return id;
    }
};

TEST_F(WorkFiles, VariableLengthStreamAcrossPages)
{
    int32_t id = create("VARF  ", 0, 0);
    ASSERT_GE(id, 1);
    // The reference stays bound to the table slot, so the later checks see what each call changed
    // there.
    const WF_descriptor_t &d = wfcom.wf[id];
    EXPECT_EQ(d.flags, WF_FLAG_OPEN | WF_FLAG_EXISTS);
    EXPECT_EQ(d.npages, 1);
    // Only fixed-length files have an index; here pages are reached through their chain.
    EXPECT_EQ(d.index, nullptr);

    std::vector<int32_t> data(5000);
    std::iota(data.begin(), data.end(), 1);
    int32_t n = 5000;
    wf222_(&id, &n, data.data());
    EXPECT_EQ(d.npages, 2);
    // 5000 words fill the first page of 4096 and leave 904 in the second.
    EXPECT_EQ(d.offset, 904);
    int32_t pointer[2];
    wf242_(&id, pointer);
    EXPECT_EQ(pointer[0], 2);
    // A pointer is two words: the page number counted from 1, then the offset in the upper 16 bits
    // and the file id in the lower 16.
    EXPECT_EQ(pointer[1], 904 * 65536 + id);
    // The common block also remembers the file and page last used, and these have to agree with
    // the descriptor.
    EXPECT_EQ(wfcom.fileId, id);
    EXPECT_EQ(wfcom.page, d.curPage);

    wf243_(&id);
    std::vector<int32_t> back(5000, -1);
    wf212_(&id, &n, back.data());
    EXPECT_EQ(back, data);

    // Reading past the written data: the rest of page 2 and a new page 3 read as zeros.
    std::vector<int32_t> beyond(4000, -1);
    n = 4000;
    // The read starts at offset 904 of page 2 and takes the 3192 words left there; the other 808
    // come from the page it appends. A read can therefore make a file longer.
    wf215_(&id, &n, beyond.data());
    EXPECT_EQ(d.npages, 3);
    EXPECT_EQ(std::count(beyond.begin(), beyond.end(), 0), 4000);

    // Writing exactly to the end of a page moves to the next page at offset 0.
    int32_t id2 = create("EXACT ", 0, 0);
    n = WF_PAGE_WORDS;
    wf222_(&id2, &n, data.data());
    EXPECT_EQ(wfcom.wf[id2].npages, 2);
    wf242_(&id2, pointer);
    EXPECT_EQ(pointer[0], 2);
    // With offset 0 the upper half of the word is empty and the pointer's second word is the bare
    // id.
    EXPECT_EQ(pointer[1], id2);
}

TEST_F(WorkFiles, ByteAndDoubleTransfersAndSkips)
{
    int32_t id = create("BYTES ", 0, 0);
    int32_t words[3] = {0x11111111, 0x22222222, 0x33333333};
    int32_t ten = 10;
    wf221_(&id, &ten, words); // 10 bytes are 3 words
    EXPECT_EQ(wfcom.wf[id].offset, 3);
    wf243_(&id);
    int32_t back[3] = {-1, -1, -1}, five = 5;
    // The third word has to keep its -1: the byte count is rounded up to whole words, not further.
    wf211_(&id, &five, back); // 5 bytes are 2 words
    EXPECT_EQ(back[0], 0x11111111);
    EXPECT_EQ(back[1], 0x22222222);
    EXPECT_EQ(back[2], -1);

    double values[2] = {1.25, -7.5}, got[2] = {0, 0};
    int32_t two = 2;
    wf243_(&id);
    // A double takes two words, so this overwrites the three words written before and runs one
    // word past them.
    wf223_(&id, &two, values);
    wf243_(&id);
    wf213_(&id, &two, got);
    EXPECT_EQ(got[0], 1.25);
    EXPECT_EQ(got[1], -7.5);

    struct Skip {
        void (*fn)(const int32_t *, const int32_t *);
        int32_t n, words;
    };
    // Each entry gives a skip call, its count and the words it should move. Five bytes round up to
    // 2 words, five doubles are 10 words, and a negative count leaves the position where it is.
    const Skip skips[] = {{wf231_, 5, 2}, {wf232_, 5, 5}, {wf233_, 5, 10},
                          {wf235_, 5, 5}, {wf246_, 5, 5}, {wf246_, -3, 0}};
    for (const Skip &s : skips) {
        wf243_(&id);
        s.fn(&id, &s.n);
        EXPECT_EQ(wfcom.wf[id].offset, s.words);
    }
    // Skipping past the end appends pages.
    wf243_(&id);
    // The skip of 12295 words passes three whole pages and ends at word 7 of the fourth, so three
    // pages have to be added.
    int32_t far = 3 * WF_PAGE_WORDS + 7;
    wf246_(&id, &far);
    EXPECT_EQ(wfcom.wf[id].npages, 4);
    EXPECT_EQ(wfcom.wf[id].offset, 7);

    int32_t direction = 3, one = 1;
    // An unknown direction must not move the position either; direction 2 writes, and the offset
    // goes from 7 to 8.
    wf300_(&id, &one, &direction, back); // neither read nor write
    EXPECT_EQ(wfcom.wf[id].offset, 7);
    direction = 2;
    wf300_(&id, &one, &direction, words);
    EXPECT_EQ(wfcom.wf[id].offset, 8);
}

TEST_F(WorkFiles, FixedLengthRecordsAndIndex)
{
    int32_t id = create("FIXED ", 512, 0);
    const WF_descriptor_t &d = wfcom.wf[id];
    EXPECT_EQ(d.flags, WF_FLAG_OPEN | WF_FLAG_EXISTS | WF_FLAG_FIXED);
    EXPECT_EQ(d.indexSize, 256);
    // Entry 0 is filled at creation, so block 0 can be found without a search.
    EXPECT_EQ(d.index[0], d.firstPage);
    EXPECT_EQ(d.reclen, 512);

    int32_t record = 9;
    wf245_(&id, &record); // word 4096: the first word of a second page
    EXPECT_EQ(d.lblock, 1);
    EXPECT_EQ(d.offset, 0);
    EXPECT_EQ(d.npages, 2);

    int32_t id2 = create("FIXED2", 512, 0);
    const WF_descriptor_t &e = wfcom.wf[id2];
    record = 20; // word 9728: block 2 of a file of one page
    wf245_(&id2, &record);
    EXPECT_EQ(e.npages, 2);
    EXPECT_EQ(e.index[2], e.lastPage);
    // Positioning on block 2 makes only that block's page. Block 1 stays a hole in the index, and
    // the new page is number 2 because numbers follow the order of creation, not the block.
    EXPECT_EQ(e.index[1], nullptr);
    EXPECT_EQ(e.lastPage->number, 2);
    // Record 20 starts at word 19 x 512 = 9728, which is word 1536 of block 2.
    EXPECT_EQ(e.offset, 9728 % 4096);
}

TEST_F(WorkFiles, RecordsRoundTripAcrossPageBoundaries)
{
    int32_t id = create("RECS  ", 3, 2); // 3 + 2 x 2 = 7 words a record
    EXPECT_EQ(wfcom.wf[id].reclen, 7);
    EXPECT_EQ(wfcom.wf[id].nreals2, 4);
    for (int32_t r = 1; r <= 2000; ++r) {
        int32_t ints[3] = {r, -r, r * 3};
        double reals[2] = {r * 0.5, -r * 0.25};
        wf224_(&id, &r, ints, reals);
    }
    EXPECT_EQ(wfcom.wf[id].npages, 4); // 14000 words
    // The order jumps about so that each read has to position itself. Record 586 starts at word
    // 585 x 7 = 4095, the last of the first page, and record 1171 at word 8190, two words before
    // the end of the second; 585 and 587 are the neighbours that do not cross.
    for (int32_t r : {2000, 1, 585, 586, 587, 1171, 1000}) {
        int32_t ints[3] = {};
        double reals[2] = {};
        wf214_(&id, &r, ints, reals);
        EXPECT_EQ(ints[0], r);
        EXPECT_EQ(ints[1], -r);
        EXPECT_EQ(ints[2], r * 3);
        EXPECT_EQ(reals[0], r * 0.5);
        EXPECT_EQ(reals[1], -r * 0.25);
    }
    // Part of a record: words 3 and 4 of record 2.
    int32_t record = 2, first = 3, count = 2, patch[2] = {77, 88};
    // The first word is counted from 1. A record here is 3 integers and then the doubles, so word
    // 3 is the last integer and word 4 the first half of the first double.
    wf227_(&id, &record, &first, &count, patch);
    int32_t ints[3];
    double reals[2];
    wf218_(&id, &record, ints, reals);
    EXPECT_EQ(ints[2], 77);
    int32_t words[2];
    // The bytes are copied out because the patched double no longer holds a meaningful number;
    // only its first word is compared.
    std::memcpy(words, &reals[0], sizeof words);
    EXPECT_EQ(words[0], 88);
    wf228_(&id, &record, ints, reals); // the write form of wf218_
}

TEST_F(WorkFiles, IndexGrowthAndItsNote)
{
    std::vector<std::string> &notes = kvtest::notes();
    // The note list is shared between tests, so it is emptied before the handler starts to add to
    // it.
    notes.clear();
    ERROR_set_note_handler(kvtest::note_into_notes);
    int32_t id = create("BIG   ", 4096, 0); // one page a record
    const WF_descriptor_t &d = wfcom.wf[id];
    int32_t record = 300;
    wf245_(&id, &record);
    // Block 299 is past the first 256 entries, and one raise of 256 is enough. A single raise
    // gives no note.
    EXPECT_EQ(d.indexSize, 512);
    EXPECT_EQ(d.lblock, 299);
    EXPECT_TRUE(notes.empty());
    record = 1000; // 512 -> 1024 in two raises
    wf245_(&id, &record);
    EXPECT_EQ(d.indexSize, 1024);
    // Pages 2 and 3 stand at entries 299 and 999: the index grows with the block number, the pages
    // only with use.
    EXPECT_EQ(d.index[299]->number, 2);
    EXPECT_EQ(d.index[999]->number, 3);
    // The note is written only when checking is switched on, so both outcomes are accepted
    // according to the level in force.
    if (MACH__checking_level >= 1)
        EXPECT_EQ(notes, std::vector<std::string>{
                             "Virtual file index block bumped excessively: 2 times to 1024 "
                             "blocks.\n"});
    else
        EXPECT_TRUE(notes.empty());
    // The handler is global and would go on collecting notes from later tests.
    ERROR_cancel_note_handler();

    // Writing on from the last entry grows the index by the transfer itself.
    record = 1024;
    // Record 1024 is block 1023, the last entry of the index. The 4097 words fill that block and
    // put one word in block 1024, so the index gains another 256 entries.
    wf245_(&id, &record);
    std::vector<int32_t> data(4097, 5);
    int32_t n = 4097;
    wf222_(&id, &n, data.data());
    EXPECT_EQ(d.indexSize, 1280);
    EXPECT_EQ(d.lblock, 1024);
    EXPECT_EQ(d.offset, 1);

    // A record whose block does not fit the index's byte size raises instead of overflowing.
    record = INT32_MAX;
    EXPECT_EQ(raised_text([&] { wf245_(&id, &record); }), "880005: Memory allocation failure");
}

TEST_F(WorkFiles, PointersOfVariableLengthFiles)
{
    int32_t id = create("PTRS  ", 0, 0);
    std::vector<int32_t> data(3000);
    std::iota(data.begin(), data.end(), 100);
    int32_t n = 3000, marks[3][2];
    for (auto &mark : marks) {
        // The mark is taken before each write, so it points at the first word of that write: words
        // 0, 3000 and 6000 of the file.
        wf242_(&id, mark);
        wf222_(&id, &n, data.data());
    }
    EXPECT_EQ(marks[2][0], 2);
    EXPECT_EQ(marks[2][1], (6000 - 4096) * 65536 + id);
    int32_t back[4];
    int32_t four = 4;
    // Going back to the second mark finds the start of the second copy, whose values begin at 100
    // again.
    wf241_(&id, marks[1]);
    wf212_(&id, &four, back);
    EXPECT_EQ(back[0], 100);
    EXPECT_EQ(back[3], 103);

    // A page the file does not have: no current page; reads give zeros, writes go nowhere.
    const WF_descriptor_t &d = wfcom.wf[id];
    // The 9000 words written take three pages, so page 9 does not exist.
    int32_t missing[2] = {9, 10 * 65536 + id};
    wf241_(&id, missing);
    EXPECT_EQ(d.curPage, nullptr);
    EXPECT_EQ(wfcom.pageFlag, 0);
    wf212_(&id, &four, back);
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[3], 0);
    int32_t pages = d.npages;
    // Without a current page the write must not append one either, so the page count stays the
    // same.
    wf222_(&id, &four, data.data());
    EXPECT_EQ(d.npages, pages);
    // The page exists, but offset 5000 is beyond its 4096 words; this too leaves the file without
    // a current page.
    int32_t out_of_page[2] = {1, 5000 * 65536 + id};
    wf241_(&id, out_of_page);
    EXPECT_EQ(d.curPage, nullptr);

    // The id inside the pointer has to match the file it is used on, so a pointer saved from
    // another file raises instead of moving this one.
    int32_t other[2] = {1, 7};
    EXPECT_EQ(raised_text([&] { wf241_(&id, other); }),
              "880004: Invalid pointer:\n\tptr shows fileid = 7\n\targument shows fileid = " +
                  std::to_string(id));
}

TEST_F(WorkFiles, RaisedErrors)
{
    // Valid ids run from 1 to 99, so 0 and 100 are the nearest values outside on either side.
    int32_t bad = 100, zero = 0, one = 1, ptr[2];
    EXPECT_EQ(raised_text([&] { wf243_(&bad); }), "880006: Invalid file id 100");
    EXPECT_EQ(raised_text([&] { wf242_(&zero, ptr); }), "880006: Invalid file id 0");
    EXPECT_EQ(raised_text([&] { wf212_(&bad, &one, ptr); }), "880006: Invalid file id 100");
    EXPECT_EQ(raised_text([&] { wf131_(&bad); }), "880006: Invalid file id 100");
    int32_t id = -1;
    EXPECT_EQ(raised_text([&] { wf120_("NOPE  ", &id); }), "880002: File not opened: NOPE  ");
    // The message shows the name only as far as it was given, without padding it to six
    // characters.
    EXPECT_EQ(raised_text([&] { wf120_("NO", &id); }), "880002: File not opened: NO");

    int32_t fixed = create("CLOSED", 4, 0), record = 1;
    // Closing keeps the file in the table, so its id is still valid and the error is a different
    // one: not open.
    wf130_(&fixed);
    EXPECT_EQ(raised_text([&] { wf245_(&fixed, &record); }),
              "880007: File " + std::to_string(fixed) + " is not open");
    int32_t ints[4], reals[1];
    EXPECT_EQ(raised_text([&] { wf214_(&fixed, &record, ints, reals); }),
              "880007: File " + std::to_string(fixed) + " is not open");
    // Closing is lenient where deleting is not: wf130_ lets an id out of range pass, while wf131_
    // raised for one above.
    int32_t far = 150;
    wf130_(&far); // ignored

    EXPECT_STREQ(ERROR_decode(WF_ERR_INVALID_ID), "Invalid work file id");
    EXPECT_STREQ(ERROR_decode(WF_ERR_NO_MEMORY), "Memory allocation failure");
}

TEST_F(WorkFiles, NinetyNineFilesAtMost)
{
    int32_t zero = 0;
    for (int k = 1; k <= 98; ++k) {
        char name[7];
        // The format gives exactly six characters, the full length of a name, plus the terminator.
        std::snprintf(name, sizeof name, "F%05d", k);
        wf100_(name, &zero, &zero);
    }
    EXPECT_EQ(create("LAST  ", 0, 0), 99);
    // All 99 slots are in use, so the creation raises and leaves no entry under the new name.
    EXPECT_EQ(raised_text([&] { wf100_("EXTRA!", &zero, &zero); }),
              "880001: File not created: EXTRA!");
    EXPECT_EQ(wf142_("EXTRA!"), 0);
    // Re-creating an existing name replaces it (deleted first, so there is room).
    EXPECT_EQ(create("LAST  ", 0, 0), 99);
    // Slot 0 is never handed out, which lets wf142_ return 0 for a name it does not find.
    EXPECT_EQ(wfcom.wf[0].flags, 0);
}

TEST_F(WorkFiles, NamesCreateRenameDelete)
{
    int32_t id = create("TEMP01", 0, 0);
    int32_t one = 1, value = 42;
    wf222_(&id, &one, &value);
    int32_t again = create("TEMP01", 0, 0); // replaces: the old contents are gone
    int32_t back = -1;
    // The new file has no data written, so the read gives 0 and not the 42 of the file it
    // replaced.
    wf212_(&again, &one, &back);
    EXPECT_EQ(back, 0);
    EXPECT_EQ(wf140_("TEMP01"), 1);
    EXPECT_EQ(wf142_("TEMP01"), again);

    int32_t status = -1;
    wf105_("TEMP01", "OTHER ", &status);
    // Status 0 means renamed. The id stays the same, so callers that hold it are not affected by
    // the new name.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(wf142_("OTHER "), again);
    EXPECT_EQ(wf140_("TEMP01"), 0);
    wf105_("NOSUCH", "NEW   ", &status);
    EXPECT_EQ(status, 1);
    int32_t third = create("THIRD ", 0, 0);
    wf105_("THIRD ", "OTHER ", &status);
    // A name already in use is refused just like a missing source, and neither file is replaced.
    EXPECT_EQ(status, 1);

    // A name ends early at a NUL: "AB" and "AB\0xyz" are the same name.
    int32_t short_id = create("AB", 0, 0);
    EXPECT_EQ(wf142_("AB\0xyz"), short_id);
    // The rest of a short name is filled with NULs, not blanks; six blanks stand for a free slot.
    EXPECT_EQ(std::string(wfcom.wf[short_id].name, 6), std::string("AB\0\0\0\0", 6));

    int32_t created = -1, got = -1;
    int32_t zero = 0;
    // This call opens the file if the name exists and creates it otherwise; the last argument
    // tells the caller which of the two happened.
    wf103_("OTHER ", &zero, &zero, &got, &created);
    EXPECT_EQ(created, 0);
    EXPECT_EQ(got, again);
    wf103_("FRESH ", &zero, &zero, &got, &created);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(wfcom.wf[got].flags & WF_FLAG_OPEN, WF_FLAG_OPEN);

    wf131_(&third);
    EXPECT_EQ(wf140_("THIRD "), 0);
    EXPECT_EQ(std::string(wfcom.wf[third].name, 6), "      ");
    EXPECT_EQ(wfcom.wf[third].npages, 0);
    wf110_("OTHER ");
    EXPECT_EQ(wf140_("OTHER "), 0);
    wf110_("OTHER "); // a name that does not exist: nothing
}

TEST_F(WorkFiles, EmptyingReopeningAndSwitch)
{
    int32_t id = create("FIX   ", 10, 0);
    std::vector<int32_t> data(9000, 3);
    int32_t n = 9000;
    wf222_(&id, &n, data.data());
    EXPECT_EQ(wfcom.wf[id].npages, 3);
    int32_t layout = 1;
    // Emptying drops the file from three pages to one but keeps it fixed-length, with an index of
    // the first size whose entry 0 leads to the page that is left.
    wf371_(&id, &layout);
    const WF_descriptor_t &d = wfcom.wf[id];
    EXPECT_EQ(d.npages, 1);
    EXPECT_EQ(d.indexSize, 256);
    EXPECT_EQ(d.index[0], d.firstPage);
    EXPECT_EQ(d.lblock, 0);
    EXPECT_EQ(d.offset, 0);
    // The remaining page is cleared as well, so the 3 written there before cannot be read again.
    EXPECT_EQ(d.firstPage->data[0], 0);

    // Closing keeps the pages; reopening rewinds.
    int32_t one = 1, value = 9;
    wf222_(&id, &one, &value);
    wf130_(&id);
    EXPECT_EQ(d.flags & WF_FLAG_OPEN, 0);
    int32_t reopened = -1, back = 0;
    wf120_("FIX   ", &reopened);
    EXPECT_EQ(reopened, id);
    // The write left the position at word 1. Reading the 9 from word 0 shows that opening moved
    // back to the start.
    wf212_(&id, &one, &back);
    EXPECT_EQ(back, 9);

    // The first argument of wf906_ selects the action: 0 reads the switch, 1 sets it and 2 clears
    // it.
    int32_t get = 0, set = 1, clear = 2;
    wf906_(&get, &value);
    EXPECT_EQ(value, 0);
    // This deletes the files and also turns the switch on, so the switch tells later code that it
    // has happened.
    wf900_();
    wf906_(&get, &value);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(wf140_("FIX   "), 0);
    EXPECT_EQ(wfcom.wf[id].npages, 0);
    EXPECT_EQ(std::string(wfcom.wf[id].name, 6), "      ");
    wf906_(&clear, &value);
    // Clearing also stores the new state in the caller's variable, which held 1 until here.
    EXPECT_EQ(value, 0);
    wf906_(&set, &value);
    // The switch is set again first, so the 0 read afterwards can only come from this call.
    wf905_();
    wf906_(&get, &value);
    EXPECT_EQ(value, 0);
}

TEST_F(WorkFiles, Statistics)
{
    create("VAR   ", 0, 0);
    int32_t fixed = create("FIXD  ", 2, 3);
    wf130_(&fixed);
    // The test captures standard error, so it has nothing to compare when the output goes to the
    // log file.
    if (ERROR_ask_system_log_stream())
        GTEST_SKIP() << "the statistics go to a system log file";
    testing::internal::CaptureStderr();
    wf_print_statistics_("after setup");
    // A null title has to print as an empty one, with the rest of the heading unchanged.
    wf_print_statistics_(nullptr);
    std::string text = testing::internal::GetCapturedStderr();
    const std::string page = std::to_string(sizeof(WF_page_t));
    // The size of a fixed-length file counts its index as well: one page plus 256 page pointers.
    const std::string with_index =
        std::to_string(sizeof(WF_page_t) + 256 * sizeof(WF_page_t *));
    EXPECT_NE(text.find("wf_print_statistics: after setup\n"), std::string::npos) << text;
    EXPECT_NE(text.find("wf_print_statistics: \n"), std::string::npos) << text;
    EXPECT_NE(text.find("   1 (VAR   )  (open)  using  1 pages (" + page +
                        " bytes) variable length records\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("   2 (FIXD  ) (closed) using  1 pages (" + with_index +
                        " bytes) fixed length records (2 ints, 3 reals)\n"),
              std::string::npos)
        << text;
}

TEST_F(WorkFiles, ResetForgetsEverything)
{
    int32_t id = create("KEEP  ", 0, 0);
    // The page address has to be saved before the reset, which clears the descriptor that holds it
    // and does not free the page.
    WF_page_t *page = wfcom.wf[id].firstPage; // termination frees storage; here the test does
    WF__reset_module();
    SM_free(page);
    EXPECT_EQ(wf140_("KEEP  "), 0);
    for (const WF_descriptor_t &d : wfcom.wf) {
        ASSERT_EQ(std::string(d.name, 6), "      ");
        ASSERT_EQ(d.firstPage, nullptr);
    }
    WF_init_module();
    // The first id is given out again, so no slot is still taken by the forgotten file.
    EXPECT_EQ(create("AGAIN ", 0, 0), 1);
}

} // namespace
