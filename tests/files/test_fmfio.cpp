// Channels and buffered transfer: open and close, buffered binary reads, writes and seeks
// against an in-memory model of the file, the pending-error rules, block transfers, the
// close-all and the channel listing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <torvo/cfi.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "files/fmfio_internal.h"
#include "files/ud_internal.h"
#include "files/files_fixture.h"
#include "foundation/error_internal.h"

namespace {

using namespace filestest;

// The size comes from the file system, so bytes still waiting in a channel's buffer are not
// counted. A file that does not exist gives -1, which keeps it apart from an empty one.
long disk_size(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The same length and seed give the same bytes, so tests can rebuild the expected data instead of
// storing it. The term i >> 9 makes neighbouring blocks differ: 512 * 131 is a multiple of 256, so
// without it byte 512 would equal byte 0 and a block written to the wrong place could pass
// unnoticed. With it, byte 512 is byte 0 plus one.
std::string pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 9)) & 0xff);
    return s;
}

class Fmfio : public FileLayerTest {
protected:
    // Returns what fmOpen returns: the tests take zero or more as a channel number and anything
    // else as an error code. Only block_size is filled in; the other fields of the file
    // information stay zero.
    int open(const std::string &name, int access, int kind = CFI_KIND_BINARY, int block = 512)
    {
        CMSG n = cm(name);
        CFI_file_info_t info{};
        info.block_size = block;
        return fmOpen(&n, access, 0, kind, &info);
    }
    // Gives null for a free slot. A pointer obtained here must not be used after the channel is
    // closed, so tests ask again after each open.
    FM_file_control_t *block(int channel) { return CFI__ask_control_block(channel); }
    /* Gives a fresh binary channel a buffer of another size (as the file manager may before
       the first transfer). */
    void set_buffer(int channel, int size)
    {
        // The old buffer is dropped without a flush and buffer_position is left as it is, so this
        // is right only while nothing has been transferred.
        FM_file_control_t *f = block(channel);
        udFreBuf(f->buffer);
        void *b = nullptr;
        // The size kept is the one udAlcBuf returns, not the one asked for, and buffer_end is
        // derived from it. Cursor and valid_end both at the start mean an empty buffer.
        f->buffer_size = udAlcBuf(size, &b);
        f->buffer = f->cursor = f->valid_end = static_cast<char *>(b);
        f->buffer_end = f->buffer + f->buffer_size;
    }
};

TEST_F(Fmfio, OpenArgumentsAndRecordLengths)
{
    CMSG n = cm("a.dat");
    // Access 0 and 8 and kind 7 are refused with -174, while a name that is too long has its own
    // code, -172.
    EXPECT_EQ(fmOpen(&n, 0, 0, 1, nullptr), -174);
    EXPECT_EQ(fmOpen(&n, 8, 0, 1, nullptr), -174);
    EXPECT_EQ(fmOpen(&n, 2, 0, 7, nullptr), -174);
    CMSG longer = n;
    // Only the count is raised and the text stays short, so the length has to be refused before
    // the text is used.
    longer.count = 133;
    EXPECT_EQ(fmOpen(&longer, 2, 0, 1, nullptr), -172);
    // a failing open leaves no channel behind
    EXPECT_EQ(open("missing.dat", CFI_ACCESS_READ), CFI_FILE_NOT_FOUND);
    // The table has its ten slots even though no open has succeeded, and each slot must still be
    // empty.
    EXPECT_EQ(FM__table_length(), 10);
    for (int i = 0; i < FM__table_length(); ++i)
        EXPECT_EQ(block(i), nullptr);

    // Each row gives a kind and the block size passed to open, then the two lengths the control
    // block must hold. With size 0 the outcome depends on the kind: text gets -1 and 132, records
    // get 0 and 132, wide text gets 511 for both.
    const struct {
        int kind;
        int given;
        int record_length;
        int max_record;
    } cases[] = {
        {CFI_KIND_BINARY, 512, 512, 512},  {CFI_KIND_TEXT, 0, -1, 132},
        {CFI_KIND_BLOCK, 512, 512, 512},   {CFI_KIND_RECORD, 80, 80, 80},
        {CFI_KIND_RECORD, 0, 0, 132},      {CFI_KIND_WIDE_TEXT, 0, 511, 511},
    };
    int i = 0;
    for (const auto &c : cases) {
        // The files are named k0.dat to k5.dat in table order. The first two, binary and text,
        // stay on disk and are opened again below.
        const std::string name = "k" + std::to_string(i++) + ".dat";
        int ch = open(name, CFI_ACCESS_CREATE, c.kind, c.given);
        ASSERT_GE(ch, 0) << name;
        FM_file_control_t *f = block(ch);
        EXPECT_EQ(f->kind, c.kind);
        EXPECT_EQ(f->record_length, c.record_length) << name;
        EXPECT_EQ(f->max_record_length, c.max_record) << name;
        // Comparing with the mask itself, not just with nonzero, demands every bit of the mask.
        EXPECT_EQ(f->flags & FM_FLAG_WRITING, FM_FLAG_WRITING);
        // Both names start out equal. They are separate fields, and the channel listing prints the
        // second one when they differ.
        EXPECT_EQ(std::string(f->spec.text, f->spec.count), path(name));
        EXPECT_EQ(std::string(f->spec_opened.text, f->spec_opened.count), path(name));
        EXPECT_EQ(fmClose(f, 0), 0);
        // The slot is empty after the close, so f must not be used from here on.
        EXPECT_EQ(block(ch), nullptr);
        EXPECT_TRUE(exists(path(name)));
    }
    int ch = open("k0.dat", CFI_ACCESS_READ);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(block(ch)->flags & FM_FLAG_WRITING, 0);
    // only binary channels transfer through the buffer
    int text = open("k1.dat", CFI_ACCESS_READ, CFI_KIND_TEXT);
    char b[8];
    // A wrong kind of channel gets the same code as one that is not open, and so does 999, which
    // lies outside the table.
    EXPECT_EQ(fmRead(text, 1, b), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(fmWrite(text, 1, b), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(fmSkip(text, 1), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(fmRead(999, 1, b), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(fmClose(block(text), 0), 0);
    EXPECT_EQ(fmClose(block(ch), 0), 0);
}

TEST_F(Fmfio, TableGrowsByTenAndReusesSlots)
{
    std::vector<int> channels;
    // Channels 0 to 9 fill the first ten slots; the eleventh allocation makes the table grow to
    // 20.
    for (int i = 0; i < 11; ++i)
        channels.push_back(FM_allocate_file_control(CFI_ACCESS_READ, CFI_KIND_TEXT));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(channels[i], i);
    EXPECT_EQ(FM__table_length(), 20);
    // Slot 3 is now free along with 11 to 19, and the next allocation must take the lowest number.
    FM_free_file_control(block(3));
    EXPECT_EQ(block(3), nullptr);
    EXPECT_EQ(FM_allocate_file_control(CFI_ACCESS_CREATE, CFI_KIND_BINARY), 3);
    FM_file_control_t *f = block(3);
    // These are the values a binary channel opened for creation starts with. The -1 in ud_channel
    // and parent stands for none, as no file has been opened through this block.
    EXPECT_EQ(f->buffer_size, 4096);
    EXPECT_EQ(f->record_format, 2);
    EXPECT_EQ(f->record_attribute, 105);
    EXPECT_EQ(f->ud_channel, -1);
    EXPECT_EQ(f->parent, -1);
}

TEST(FmfioTrace, ChannelsAreTracedUnderTheDebugToken)
{
    // The variable is set before the initialization, so that whatever reads the environment there
    // finds it. The final 1 replaces a value that is already set.
    setenv("KVII_DEBUG", "file_management", 1);
    SYS_init_basics();
    ::testing::internal::CaptureStdout();
    // The expected text names channel 0, so the first slot must be free at this point.
    const int channel = FM_allocate_file_control(CFI_ACCESS_READ, CFI_KIND_TEXT);
    FM_free_file_control(CFI__ask_control_block(channel));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // With a checking level below 1 no trace may appear at all, even though the token is set.
    if (MACH__checking_level >= 1)
        EXPECT_EQ(out, "fmAlcChn: allocate channel 0\n"
                       "FM_free_file_control: release channel 0\n");
    else
        EXPECT_EQ(out, "");
}

TEST_F(Fmfio, ReadingPastTheEndLeavesEndOfFilePending)
{
    write_file(path("f.dat"), pattern(100, 1));
    int ch = open("f.dat", CFI_ACCESS_READ);
    ASSERT_GE(ch, 0);
    char b[16];
    // Only 5 bytes remain after position 95, so the request for 10 is refused as a whole and not
    // cut to 5.
    ASSERT_EQ(fmSeek(block(ch), 95), 0);
    // The known filler shows whether the refused read touched the caller's area.
    std::memset(b, 'x', sizeof b);
    EXPECT_EQ(fmRead(ch, 10, b), CFI_END_OF_FILE);
    EXPECT_EQ(b[0], 'x'); // nothing transferred
    EXPECT_EQ(block(ch)->pending_error, CFI_END_OF_FILE);
    EXPECT_EQ(fmRead(ch, 1, b), CFI_END_OF_FILE);
    EXPECT_EQ(fmRead(ch, 0, b), CFI_END_OF_FILE); // the pending error comes first
    EXPECT_EQ(fmSeek(block(ch), 0), 0);           // a seek clears it
    EXPECT_EQ(fmRead(ch, 5, b), 0);
    EXPECT_EQ(std::string(b, 5), pattern(100, 1).substr(0, 5));
    // end of file on read does not turn keeping into discarding
    ASSERT_EQ(fmRead(ch, 200, b), CFI_END_OF_FILE);
    // End of file may still be pending here and close returns 0, whereas a pending -157 or -120 is
    // returned by close and spoils the keeping.
    EXPECT_EQ(fmClose(block(ch), 0), 0);
}

TEST_F(Fmfio, LargeWriteGoesStraightToTheFile)
{
    int ch = open("big.dat", CFI_ACCESS_CREATE);
    ASSERT_GE(ch, 0);
    const std::string data = pattern(5000, 2);
    std::vector<char> even(data.begin(), data.end()); // vector storage is aligned
    // 5000 bytes are nine whole blocks, 4608 bytes, which go directly to the file, and 392 bytes
    // that stay in the buffer until the close.
    ASSERT_EQ(fmWrite(ch, 5000, even.data()), 0);
    FM_file_control_t *f = block(ch);
    EXPECT_EQ(disk_size(path("big.dat")), 4608);
    EXPECT_EQ(f->cursor - f->buffer, 392);
    EXPECT_EQ(f->buffer_position, 4608);
    // Size and position count the buffered bytes too: 4608 + 392 = 5000, although the disk holds
    // only 4608.
    EXPECT_EQ(f->size, 5000);
    EXPECT_EQ(f->position, 5000);
    EXPECT_EQ(fmClose(f, 0), 0);
    EXPECT_EQ(read_file(path("big.dat")), data);

    // from an odd address everything passes through the buffer
    ch = open("odd.dat", CFI_ACCESS_CREATE);
    // One spare byte lets the data start one past the aligned beginning of the vector, which gives
    // the odd address.
    std::vector<char> odd(5001);
    std::memcpy(odd.data() + 1, data.data(), 5000);
    ASSERT_EQ(fmWrite(ch, 5000, odd.data() + 1), 0);
    // One full buffer of 4096 bytes has been written; the other 904 wait for the close.
    EXPECT_EQ(disk_size(path("odd.dat")), 4096);
    EXPECT_EQ(fmClose(block(ch), 0), 0);
    EXPECT_EQ(read_file(path("odd.dat")), data);
}

TEST_F(Fmfio, WholeBlockReadsBypassTheBuffer)
{
    const std::string data = pattern(20000, 12);
    write_file(path("r.dat"), data);
    int ch = open("r.dat", CFI_ACCESS_READ);
    ASSERT_GE(ch, 0);
    std::vector<char> even(8192);
    // Eight whole blocks to an even address at a block boundary meet the conditions for a direct
    // transfer.
    ASSERT_EQ(fmRead(ch, 4096, even.data()), 0);
    FM_file_control_t *f = block(ch);
    EXPECT_EQ(f->buffer_position, 4096); // left empty at the new position
    EXPECT_EQ(f->valid_end, f->buffer);
    EXPECT_EQ(std::string(even.data(), 4096), data.substr(0, 4096));
    // 1000 bytes: one block straight, the 488 left through a buffer loaded after it
    ASSERT_EQ(fmRead(ch, 1000, even.data()), 0);
    // The direct block moves the window to 4096 + 512 = 4608. The buffer is then filled with 4096
    // bytes from there, of which 1000 - 512 = 488 are used up.
    EXPECT_EQ(f->buffer_position, 4608);
    EXPECT_EQ(f->cursor - f->buffer, 488);
    EXPECT_EQ(f->valid_end - f->buffer, 4096);
    EXPECT_EQ(std::string(even.data(), 1000), data.substr(4096, 1000));
    EXPECT_EQ(fmClose(f, 0), 0);
}

TEST_F(Fmfio, SeekBeyondTheEndPoisonsTheChannel)
{
    int ch = open("new.dat", CFI_ACCESS_CREATE);
    ASSERT_GE(ch, 0);
    ASSERT_EQ(fmWrite(ch, 10, "0123456789"), 0);
    // The file has 10 bytes, so position 10 would still be allowed and 11 is the first one
    // refused.
    EXPECT_EQ(fmSeek(block(ch), 11), -157);
    char b[4];
    // Unlike end of file, this error is not cleared by a seek: read, write and seek all return it
    // until the channel is closed.
    EXPECT_EQ(fmRead(ch, 1, b), -157);
    EXPECT_EQ(fmWrite(ch, 1, "x"), -157);
    EXPECT_EQ(fmSeek(block(ch), 0), -157);
    // keeping becomes discarding: the new file does not stay
    EXPECT_EQ(fmClose(block(ch), 0), -157);
    EXPECT_FALSE(exists(path("new.dat")));
}

TEST_F(Fmfio, FailedWriteNeverReplacesTheOriginal)
{
    write_file(path("keep.dat"), "original");
    int ch = open("keep.dat", CFI_ACCESS_REPLACE);
    ASSERT_GE(ch, 0);
    ASSERT_EQ(fmWrite(ch, 3, "new"), 0);
    block(ch)->pending_error = -120; // as a failed flush leaves it
    // Close hands back the pending code and, though asked to keep, leaves the old contents under
    // the name.
    EXPECT_EQ(fmClose(block(ch), 0), -120);
    EXPECT_EQ(read_file(path("keep.dat")), "original");
    // and a clean replace does replace it
    ch = open("keep.dat", CFI_ACCESS_REPLACE);
    ASSERT_EQ(fmWrite(ch, 3, "new"), 0);
    EXPECT_EQ(fmClose(block(ch), 0), 0);
    // The three new bytes stand alone; nothing of the longer old contents remains behind them.
    EXPECT_EQ(read_file(path("keep.dat")), "new");
}

TEST_F(Fmfio, WriteInsideAFileKeepsTheRestOfItsBlocks)
{
    const std::string original = pattern(20000, 3);
    write_file(path("u.dat"), original);
    int ch = open("u.dat", CFI_ACCESS_UPDATE);
    ASSERT_GE(ch, 0);
    std::string expected = original;
    // the window starts at the block of the position
    ASSERT_EQ(fmSeek(block(ch), 4000), 0);
    // Position 4000 lies in block 7, which starts at 7 * 512 = 3584. The window of 4096 bytes
    // therefore reaches to 7680.
    EXPECT_EQ(block(ch)->buffer_position, 3584);
    ASSERT_EQ(fmSeek(block(ch), 7500), 0); // inside the window: only the cursor moves
    EXPECT_EQ(block(ch)->buffer_position, 3584);
    // a write across the window's end makes the next window, read in ahead so that it goes
    // back whole
    const std::string patch(300, 'P');
    // 180 bytes fit before the window ends at 7680, and the other 120 go to the start of the next
    // one.
    ASSERT_EQ(fmWrite(ch, 300, patch.data()), 0);
    expected.replace(7500, 300, patch);
    EXPECT_EQ(block(ch)->buffer_position, 7680);
    EXPECT_EQ(block(ch)->valid_end - block(ch)->buffer, 4096);
    // Offset 120 in the buffer is file position 7800, the first byte after the patch. It must hold
    // the file's own data, or writing the window back would destroy what follows the patch.
    EXPECT_EQ(std::string(block(ch)->buffer + 120, 100), original.substr(7800, 100));
    // a small write further on, then a seek back by less than a buffer keeps what is valid
    ASSERT_EQ(fmSeek(block(ch), 9000), 0);
    ASSERT_EQ(fmWrite(ch, 7, "ZZZZZZZ"), 0);
    expected.replace(9000, 7, "ZZZZZZZ");
    // Position 6000 belongs to the block at 5632, so 7680 - 5632 = 2048 bytes are read in and
    // returned as the result: a successful seek may give a positive number. The window now ends at
    // 9728, so the unwritten change at 9000 still lies inside it.
    EXPECT_EQ(fmSeek(block(ch), 6000), 7680 - 5632); // the gap below the window is read in
    EXPECT_EQ(block(ch)->buffer_position, 5632);
    char b[16];
    ASSERT_EQ(fmRead(ch, 16, b), 0);
    EXPECT_EQ(std::string(b, 16), expected.substr(6000, 16));
    EXPECT_EQ(fmClose(block(ch), 0), 0);
    EXPECT_EQ(read_file(path("u.dat")), expected);
}

TEST_F(Fmfio, FileCutShortBehindTheChannel)
{
    write_file(path("cut.dat"), pattern(10000, 11));
    int ch = open("cut.dat", CFI_ACCESS_UPDATE);
    ASSERT_GE(ch, 0);
    // The file loses its tail while the channel is open, so the channel still counts on 10000
    // bytes.
    ASSERT_EQ(truncate(path("cut.dat").c_str(), 4096), 0);
    // the bytes to read in ahead are gone: unexpected end of file, left pending
    std::vector<char> data(4201, 'w');
    // The odd address sends the data through the buffer. After 4096 bytes, 104 are left for a
    // second window, whose old contents can no longer be read.
    EXPECT_EQ(fmWrite(ch, 4200, data.data() + 1), -157);
    EXPECT_EQ(block(ch)->pending_error, -157);
    EXPECT_EQ(fmClose(block(ch), 0), -157);

    write_file(path("cut.dat"), pattern(10000, 11));
    ch = open("cut.dat", CFI_ACCESS_READ);
    ASSERT_EQ(truncate(path("cut.dat").c_str(), 100), 0);
    char b[8];
    // The 8 bytes asked for do exist among the 100 left, but filling the buffer comes up short,
    // and that alone fails the read. The code is -157 and not end of file, so the seek below
    // cannot clear it.
    EXPECT_EQ(fmRead(ch, 8, b), -157);
    EXPECT_EQ(fmSeek(block(ch), 0), -157);
    fmClose(block(ch), 1);
}

TEST_F(Fmfio, HeldBackLastBlock)
{
    int ch = open("h.dat", CFI_ACCESS_CREATE);
    ASSERT_GE(ch, 0);
    // The flag is added with an or, because the open has already set others that must survive.
    block(ch)->flags |= FM_FLAG_HOLD_LAST_BLOCK;
    const std::string data = pattern(4096 + 100, 4);
    std::vector<char> odd(data.size() + 1);
    std::memcpy(odd.data() + 1, data.data(), data.size());
    ASSERT_EQ(fmWrite(ch, 4096, odd.data() + 1), 0);
    FM_file_control_t *f = block(ch);
    // The 4096 bytes fill the buffer exactly. Seven blocks, 3584 bytes, are written, and the last
    // one moves to the start of the buffer, still marked as modified.
    EXPECT_EQ(disk_size(path("h.dat")), 4096 - 512);
    EXPECT_EQ(f->cursor - f->buffer, 512);
    EXPECT_EQ(f->buffer_position, 4096 - 512);
    EXPECT_TRUE(f->flags & FM_FLAG_MODIFIED);
    ASSERT_EQ(fmWrite(ch, 100, odd.data() + 1 + 4096), 0);
    // An explicit flush writes the held block too: 3584 + 512 + 100 = 4196.
    ASSERT_EQ(fmFlush(f), 0);
    EXPECT_EQ(disk_size(path("h.dat")), 4196);
    EXPECT_EQ(fmClose(f, 0), 0);
    EXPECT_EQ(read_file(path("h.dat")), data);

    // a one-block buffer has nothing to hold back
    ch = open("h1.dat", CFI_ACCESS_CREATE);
    // Holding back the only block of such a buffer would leave no room for new data, so the writes
    // must go on despite the flag: 1500 bytes are two full blocks and 476 more.
    set_buffer(ch, 512);
    block(ch)->flags |= FM_FLAG_HOLD_LAST_BLOCK;
    ASSERT_EQ(fmWrite(ch, 1500, odd.data() + 1), 0);
    EXPECT_EQ(fmClose(block(ch), 0), 0);
    EXPECT_EQ(read_file(path("h1.dat")), data.substr(0, 1500));
}

TEST_F(Fmfio, FlushClearsTheRestOfTheBlockInMemoryOnly)
{
    int ch = open("z.dat", CFI_ACCESS_CREATE);
    FM_file_control_t *f = block(ch);
    // The buffer is dirtied beforehand, so zeros found after the flush prove that the flush
    // cleared them.
    std::memset(f->buffer, 'q', 512);
    ASSERT_EQ(fmWrite(ch, 3, "abc"), 0);
    ASSERT_EQ(fmFlush(f), 0);
    EXPECT_FALSE(f->flags & FM_FLAG_MODIFIED);
    // Three bytes on disk show that the 509 cleared ones were not written.
    EXPECT_EQ(disk_size(path("z.dat")), 3);
    EXPECT_EQ(std::string(f->buffer + 3, 509), std::string(509, '\0'));
    EXPECT_EQ(fmFlush(f), 0); // nothing modified: nothing written
    EXPECT_EQ(fmClose(f, 0), 0);
}

TEST_F(Fmfio, BlockTransfers)
{
    int ch = open("blocks.dat", CFI_ACCESS_CREATE, CFI_KIND_BLOCK);
    ASSERT_GE(ch, 0);
    FM_file_control_t *f = block(ch);
    EXPECT_EQ(f->system_position, 0);
    const std::string a = pattern(512, 5), b = pattern(1024, 6);
    // Arguments are the file position, the byte count and the data; the result is the number of
    // bytes moved. Starting at 1024 shows that blocks need not be written in order.
    EXPECT_EQ(fmBlkWrite(f, 1024, 1024, b.data()), 1024);
    EXPECT_EQ(f->system_position, 2048);
    EXPECT_EQ(fmBlkWrite(f, 0, 512, a.data()), 512);
    EXPECT_EQ(f->system_position, 512);
    std::vector<char> got(2048);
    // 2048 bytes are asked for and 1024 exist, which counts as success. Only a transfer that finds
    // nothing, as at 2048 below, gives end of file.
    EXPECT_EQ(fmBlkRead(f, 1024, 2048, got.data()), 1024); // a short last piece
    EXPECT_EQ(std::string(got.data(), 1024), b);
    EXPECT_EQ(f->system_position, 2048);
    EXPECT_EQ(fmBlkRead(f, 2048, 512, got.data()), CFI_END_OF_FILE);
    EXPECT_EQ(f->pending_error, CFI_END_OF_FILE);
    // Cleared by hand, so that the code pending after the next transfer can only be its own.
    f->pending_error = 0;
    // a failing transfer leaves its code pending and the system position unknown
    int ud = f->ud_channel;
    f->ud_channel = 9999;
    EXPECT_EQ(fmBlkRead(f, 0, 512, got.data()), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(f->pending_error, CFI_FILE_NOT_OPEN);
    EXPECT_EQ(f->system_position, -1);
    // The real number must be back before the close, which needs it to close the file.
    f->ud_channel = ud;
    f->pending_error = 0;
    EXPECT_EQ(fmClose(f, 0), 0);
    const std::string disk = read_file(path("blocks.dat"));
    // Bytes 512 to 1023 were never written by this test, so they are left out of the comparison.
    EXPECT_EQ(disk.substr(0, 512), a);
    EXPECT_EQ(disk.substr(1024), b);
}

TEST_F(Fmfio, ResetClosesAllButMarkedChannels)
{
    int plain = open("plain.dat", CFI_ACCESS_CREATE);
    int marked = open("marked.dat", CFI_ACCESS_CREATE);
    ASSERT_GE(plain, 0);
    ASSERT_GE(marked, 0);
    ASSERT_EQ(fmWrite(plain, 4, "data"), 0);
    ASSERT_EQ(fmWrite(marked, 4, "kept"), 0);
    block(marked)->flags |= FM_FLAG_KEEP_OPEN;
    // The argument runs opposite to that of fmClose: fmReset(0) discards and passes over marked
    // channels, fmReset(1) closes those as well and keeps their files, while fmClose(f, 0) keeps.
    EXPECT_EQ(fmReset(0), 0);
    EXPECT_EQ(block(plain), nullptr);
    EXPECT_FALSE(exists(path("plain.dat"))); // discarded
    ASSERT_NE(block(marked), nullptr);
    EXPECT_EQ(fmReset(1), 0);
    EXPECT_EQ(block(marked), nullptr);
    EXPECT_EQ(read_file(path("marked.dat")), "kept"); // closed with keep
}

TEST_F(Fmfio, ResetReportsTheFirstError)
{
    int a = open("a.dat", CFI_ACCESS_CREATE);
    int b = open("b.dat", CFI_ACCESS_CREATE);
    int c = open("c.dat", CFI_ACCESS_CREATE);
    // The two codes differ to show which one is reported. Channel b comes before c in the table,
    // so -120 must win, and c must be closed all the same.
    block(b)->pending_error = -120;
    block(c)->pending_error = -29;
    EXPECT_EQ(fmReset(1), -120);
    EXPECT_EQ(block(a), nullptr);
    EXPECT_EQ(block(c), nullptr);
}

TEST_F(Fmfio, ChannelUsers)
{
    int a = open("one.dat", CFI_ACCESS_CREATE);
    int b = open("two.dat", CFI_ACCESS_CREATE, CFI_KIND_TEXT, 0);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    // Only spec is changed; spec_opened keeps the name used at the open. The listing then adds a
    // second line with that name in brackets.
    CMSG_convert_c_to_cmsg("/elsewhere/renamed.dat", &block(b)->spec);
    std::string out;
    // The result is 10 though only two channels are in use, the same number as the table's
    // starting length.
    EXPECT_EQ(CFI_print_channel_users(&out, kvtest::print_handle), 10);
    EXPECT_EQ(out, "KV File Channels in use:\n"
                        "Channel 0 '" + path("one.dat") + "'\n"
                        "Channel 1 '/elsewhere/renamed.dat'\n"
                        "          ['" + path("two.dat") + "']\n");
}

// The buffered channel against a model: random writes, reads, seeks, skips and flushes of
// random lengths from even and odd addresses, with several buffer sizes and with the last
// block held back, over new and existing files. Every read must give the model's bytes, every
// refusal must be the specified one, and the file must equal the model after a keeping close.
struct ModelCase {
    // Buffer size in bytes; 4096 is what the channel has already, so only other sizes lead to a
    // replacement.
    int buffer;
    bool hold_last;
    // Zero creates a new file; any other value is the length of an existing file opened for
    // update.
    size_t initial;
    // Drives both the starting contents and the sequence of steps, so a failing case can be
    // repeated exactly.
    unsigned seed;
};

// GoogleTest finds this function through the namespace of ModelCase and uses it to print the
// parameter, so the two must stay in the same namespace.
void PrintTo(const ModelCase &c, std::ostream *out)
{
    *out << "buffer " << c.buffer << (c.hold_last ? " held" : "") << " file " << c.initial
         << " seed " << c.seed;
}

class FmfioModel : public Fmfio, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(FmfioModel, MatchesTheModel)
{
    const ModelCase c = GetParam();
    std::mt19937 rng(c.seed);
    std::string model = pattern(c.initial, c.seed);
    int ch;
    if (c.initial > 0) {
        write_file(path("m.dat"), model);
        ch = open("m.dat", CFI_ACCESS_UPDATE);
    } else {
        ch = open("m.dat", CFI_ACCESS_CREATE);
    }
    ASSERT_GE(ch, 0);
    if (c.buffer != 4096)
        set_buffer(ch, c.buffer);
    if (c.hold_last)
        block(ch)->flags |= FM_FLAG_HOLD_LAST_BLOCK;

    // These two follow the channel's own state: where it stands, and whether an end of file is
    // pending that must refuse reads and writes until the next seek or skip.
    int64_t position = 0;
    bool end_pending = false;
    std::vector<char> area(40000);
    // The mix covers tiny lengths including 0, lengths around one block, whole blocks from 512 to
    // 5120, and up to 11999 bytes, which exceeds every buffer size used. The area is large enough
    // for the longest one plus the odd byte.
    auto length = [&] {
        switch (rng() % 4) {
        case 0: return static_cast<int>(rng() % 16);
        case 1: return static_cast<int>(rng() % 600);
        case 2: return static_cast<int>(512 * (1 + rng() % 10));
        default: return static_cast<int>(rng() % 12000);
        }
    };
    for (int step = 0; step < 400; ++step) {
        const int op = static_cast<int>(rng() % 10);
        char *at = area.data() + (rng() % 2); // even or odd address
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
        if (op < 3) { // write
            const int n = length();
            const std::string data = pattern(static_cast<size_t>(n), rng());
            std::memcpy(at, data.data(), data.size());
            const int r = fmWrite(ch, n, at);
            // A pending end of file refuses writes too, even empty ones, and leaves the model and
            // the position unchanged.
            if (end_pending) {
                ASSERT_EQ(r, CFI_END_OF_FILE);
                continue;
            }
            ASSERT_EQ(r, 0);
            // The position never passes the model's size, so a write can extend the file but never
            // leaves a gap.
            if (model.size() < static_cast<size_t>(position) + n)
                model.resize(static_cast<size_t>(position) + n);
            model.replace(static_cast<size_t>(position), data.size(), data);
            position += n;
        } else if (op < 6) { // read
            const int n = length();
            const int r = fmRead(ch, n, at);
            if (end_pending) {
                ASSERT_EQ(r, CFI_END_OF_FILE);
            } else if (n > 0 && position + n > static_cast<int64_t>(model.size())) {
                // The read is refused whole, so the position stays. A length of 0 is excluded
                // above, since an empty read succeeds even at the very end.
                ASSERT_EQ(r, CFI_END_OF_FILE);
                end_pending = true;
            } else {
                ASSERT_EQ(r, 0);
                ASSERT_EQ(std::string(at, static_cast<size_t>(n)),
                          model.substr(static_cast<size_t>(position), static_cast<size_t>(n)));
                position += n;
            }
        } else if (op < 9) { // seek or skip, sometimes just past the end
            const int64_t size = static_cast<int64_t>(model.size());
            // Targets run from 0 to the size inclusive, with the exact end chosen more often
            // because the next read or write there is an edge case.
            int64_t target = rng() % 8 == 0 ? size : static_cast<int64_t>(rng() % (size + 1));
            if (rng() % 3 == 0)
                target -= target % 512; // block starts: whole-block transfers follow
            if (rng() % 2) {
                // The distance may be negative. The check is for zero or more, since moving back
                // may return the number of bytes read in.
                ASSERT_GE(fmSkip(ch, target - position), 0);
            } else {
                ASSERT_GE(fmSeek(block(ch), target), 0);
            }
            position = target;
            end_pending = false;
        } else {
            // Flush must succeed even while an end of file is pending.
            ASSERT_EQ(fmFlush(block(ch)), 0);
        }
        const FM_file_control_t *f = block(ch);
        ASSERT_EQ(f->position, position);
        ASSERT_EQ(f->size, static_cast<int64_t>(model.size()));
        // The window starts on a block boundary, and its start plus the cursor's offset is the
        // position. Checking this after each step finds a fault where it arises and not only at
        // the close.
        ASSERT_EQ(f->buffer_position % 512, 0);
        ASSERT_EQ(f->buffer_position + (f->cursor - f->buffer), f->position);
        ASSERT_LE(f->cursor, f->valid_end);
    }
    EXPECT_EQ(fmSeek(block(ch), static_cast<int64_t>(model.size()) + 1), -157);
    // The refused seek leaves -157 pending, and the close would return it and discard the work, so
    // it is removed by hand.
    block(ch)->pending_error = 0;
    EXPECT_EQ(fmClose(block(ch), 0), 0);
    ASSERT_EQ(read_file(path("m.dat")).size(), model.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files, which can be tens of
    // thousands of bytes long.
    EXPECT_TRUE(read_file(path("m.dat")) == model);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FmfioModel,
    ::testing::Values(ModelCase{4096, false, 0, 1}, ModelCase{4096, false, 20000, 2},
                      ModelCase{512, false, 0, 3}, ModelCase{512, false, 9999, 4},
                      ModelCase{8192, false, 30000, 5}, ModelCase{4096, true, 0, 6},
                      ModelCase{4096, true, 15000, 7}, ModelCase{1024, true, 5000, 8},
                      ModelCase{2048, false, 700, 9}, ModelCase{4096, false, 100, 10}),
    [](const ::testing::TestParamInfo<ModelCase> &info) {
        const ModelCase &c = info.param;
        // GoogleTest accepts only letters, digits and underscores here and needs distinct names,
        // which the differing seeds ensure. The first case becomes buffer4096_file0_seed1.
        return "buffer" + std::to_string(c.buffer) + (c.hold_last ? "_held" : "") + "_file" +
               std::to_string(c.initial) + "_seed" + std::to_string(c.seed);
    });

} // namespace
