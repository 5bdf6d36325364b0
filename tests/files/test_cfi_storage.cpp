// Structured-storage part files: compound files written here are read back by an independent
// reader (python3-olefile): paths, sizes, bytes and the root class identifier; modes, the
// handle tree, contents, positions, copy and move, the expected failures raised quietly,
// exclusion within the process and across processes, commit failures returned with the old
// file intact, and a stream lent to a channel of the file manager.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <torvo/cfi.h>
#include <torvo/cfi_storage.h>
#include <torvo/error.h>
#include <torvo/fm.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "files/cfi_storage_internal.h"
#include "files/files_fixture.h"
#include "files/fmfio_internal.h"
#include "files/ud_internal.h"
#include "tools/kv_fs_support.h"
#include "tools/kv_test_support.h"

namespace {

using kvtest::raised;
using kvtest::read_file;
using kvtest::write_file;

// An absolute path, so the reader does not depend on PATH.
constexpr const char *kPython = "/usr/bin/python3";

/* What the independent reader found: "S path" for storages, "F path size" for streams, in
   its listing order, then "CLSID <root class id>"; the bytes of each stream are written to
   <out>/<path with '/' as '__'>. */
const char *kOleReader = R"PY(
import sys, os
import olefile
ole = olefile.OleFileIO(sys.argv[1])
out = sys.argv[2]
for path in ole.listdir(streams=True, storages=True):
    name = '/'.join(path)
    if ole.get_type(path) == olefile.STGTY_STORAGE:
        print('S', name)
    else:
        data = ole.openstream(path).read()
        print('F', name, len(data))
        with open(os.path.join(out, '__'.join(path)), 'wb') as f:
            f.write(data)
print('CLSID', ole.root.clsid)
)PY";

// Gives repeatable bytes, so a test can compare what it reads with what it wrote. The arithmetic
// wraps at 32 bits, and bits 16 to 23 are used because the low bits of such a generator repeat
// quickly. Seed 1 gives x = 1103527590 and the first byte 0xC6.
std::string pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    unsigned x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

// Turns a storage's contents into texts such as "F notes 100" or "S tree 0", so that kind, name,
// size and order are compared in one step. The entries come as one block and are released by one
// SM_free, after the names have been copied.
std::vector<std::string> entry_names(CFI_storage_t *storage)
{
    CFI_storage_entry_t *entries = nullptr;
    const int n = CFI_ask_storage_contents(storage, &entries);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(std::string(entries[i].kind == 1 ? "F " : "S ") + entries[i].name + " " +
                        std::to_string(entries[i].size));
    SM_free(entries);
    return names;
}

// Writes a whole stream and closes it, creating it unless another mode is given. The parent must
// stay open meanwhile. A failed ASSERT ends this helper only, not the test that called it.
void write_stream(CFI_storage_t *parent, const char *name, const std::string &bytes,
                  const char *mode = "N")
{
    CFI_storage_t *s = CFI_open_stream(parent, name, mode);
    ASSERT_EQ(CFI_write_to_stream(s, static_cast<int>(bytes.size()), bytes.data()),
              static_cast<int>(bytes.size()));
    EXPECT_EQ(CFI_close_stream(s), 0);
}

// Takes the size from the stream's statistics and reads that many bytes in one call. This gives
// the whole stream because a newly opened one stands at position 0.
std::string read_stream(CFI_storage_t *parent, const char *name)
{
    CFI_storage_t *s = CFI_open_stream(parent, name, "R");
    CFI_storage_entry_t stats{};
    CFI_ask_stream_stats(s, &stats);
    std::string bytes(stats.size, '\0');
    EXPECT_EQ(CFI_read_from_stream(s, static_cast<int>(bytes.size()), bytes.data()),
              static_cast<int>(bytes.size()));
    EXPECT_EQ(CFI_close_stream(s), 0);
    return bytes;
}

// Names the log file that log_text reads back, and adds the independent reader as a second opinion
// on files written here.
class CfiStorage : public filestest::FileManagerTest {
protected:
    CfiStorage() : FileManagerTest("storage.log") {}
    /* The independent reader's listing of a file, its streams' bytes by path. */
    std::string ole_listing(const std::string &file, std::map<std::string, std::string> *bytes)
    {
        // A directory of its own for the stream bytes. It is emptied and removed below, so the
        // function can be called again and the directory does not appear among the test's files.
        const std::string out = path("ole_out");
        mkdir(out.c_str(), 0700);
        int status = -1;
        const std::string listing = kvtest::run_program({kPython, "-c", kOleReader, file, out}, &status);
        // The listing is added to the failure message, since it is the only output at hand when
        // the reader fails.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << listing;
        // The keys are the reader's file names, with "__" in place of '/', as in "KV_PART__notes".
        if (bytes)
            for (const std::string &n : kvtest::names_in(out))
                (*bytes)[n] = read_file(out + "/" + n);
        for (const std::string &n : kvtest::names_in(out))
            unlink((out + "/" + n).c_str());
        rmdir(out.c_str());
        return listing;
    }
    static std::string log_text() { return read_file("storage.log"); }
};

TEST_F(CfiStorage, WrittenFileReadsBackWithAnIndependentReader)
{
    const std::string file = path("part.prt");
    // The sizes lie on both sides of the format's limit of 4096 bytes. Shorter streams are packed
    // into the small-sector area, so 100 goes there, while 4096 itself and 9000 use ordinary
    // sectors.
    const std::string big = pattern(9000, 1), small = pattern(100, 2), thumb = pattern(4096, 3);
    CFI_storage_t *f = CFI_open_storage_file(file.c_str(), "N");
    const CFI_class_id_t clsid = {0xB3C91E61u, 0x60FA, 0x11D1,
                                  {0x8A, 0xD9, 0x08, 0x00, 0x36, 0x2F, 0xB3, 0x02}};
    CFI_set_storage_class(f, &clsid);
    // The storage and the stream inside it share a name, which is allowed because names need to
    // differ only within one parent.
    CFI_storage_t *part = CFI_open_storage(f, "KV_PART", "N");
    write_stream(part, "KV_PART", big);
    write_stream(part, "notes", small);
    // Each child handle is closed before its parent, and the file handle goes last, which is when
    // its contents are committed.
    EXPECT_EQ(CFI_close_storage(part), 0);
    CFI_storage_t *thumbs = CFI_open_storage(f, "Thumbnails", "N");
    write_stream(thumbs, "t1", thumb);
    CFI_storage_t *empty = CFI_open_storage(thumbs, "empty", "N");
    EXPECT_EQ(CFI_close_storage(empty), 0);
    EXPECT_EQ(CFI_close_storage(thumbs), 0);
    // A stream without any bytes still has to appear in the directory.
    write_stream(f, "zz", "");
    EXPECT_EQ(CFI_close_storage(f), 0);
    // Counts the files that are still open, so a handle that was not given back would show here.
    EXPECT_EQ(CFI__open_storage_files(), 0);

    EXPECT_TRUE(CFI_is_storage_file(file.c_str()));
    std::map<std::string, std::string> bytes;
    const std::string listing = ole_listing(file, &bytes);
    EXPECT_EQ(listing, "S KV_PART\n"
                       "F KV_PART/KV_PART 9000\n"
                       "F KV_PART/notes 100\n"
                       "S Thumbnails\n"
                       "S Thumbnails/empty\n"
                       "F Thumbnails/t1 4096\n"
                       "F zz 0\n"
                       "CLSID B3C91E61-60FA-11D1-8AD9-0800362FB302\n");
    EXPECT_EQ(bytes["KV_PART__KV_PART"], big);
    EXPECT_EQ(bytes["KV_PART__notes"], small);
    EXPECT_EQ(bytes["Thumbnails__t1"], thumb);

    // and our own reader: the format's order (shorter names first), sizes, bytes
    f = CFI_open_storage_file(file.c_str(), "R");
    // The two readers list in different orders. Here the length of the name decides first: "zz"
    // has 2 characters, "KV_PART" 7 and "Thumbnails" 10. In the same way "notes" precedes
    // "KV_PART" below.
    EXPECT_EQ(entry_names(f),
              (std::vector<std::string>{"F zz 0", "S KV_PART 0", "S Thumbnails 0"}));
    part = CFI_open_storage(f, "kv_part", "R"); // found without regard to case
    EXPECT_EQ(entry_names(part), (std::vector<std::string>{"F notes 100", "F KV_PART 9000"}));
    EXPECT_EQ(read_stream(part, "KV_PART"), big);
    CFI_close_storage(part);
    thumbs = CFI_open_storage(f, "Thumbnails", "R");
    empty = CFI_open_storage(thumbs, "empty", "R");
    // Starts non-null, so the null checked below must have been written by the call. An empty
    // storage gives a count of 0 and no block.
    CFI_storage_entry_t *entries = reinterpret_cast<CFI_storage_entry_t *>(1);
    EXPECT_EQ(CFI_ask_storage_contents(empty, &entries), 0);
    EXPECT_EQ(entries, nullptr);
    CFI_close_storage(empty);
    CFI_close_storage(thumbs);
    EXPECT_EQ(CFI_close_storage(f), 0);
}

TEST_F(CfiStorage, LargeStreamNeedsTheTableExtensionSectors)
{
    // beyond 109 allocation-table sectors (about 7 MB) the table continues in extension sectors
    const std::string file = path("large.prt");
    // 8 MB fill 16384 sectors of 512 bytes. One table sector describes 128 of them, so 128 table
    // sectors are needed, more than the 109 the file header can list.
    const std::string data = pattern(8u << 20, 7);
    CFI_storage_t *f = CFI_open_storage_file(file.c_str(), "N");
    write_stream(f, "data", data);
    ASSERT_EQ(CFI_close_storage(f), 0);
    std::map<std::string, std::string> bytes;
    // The stream's line is 15 characters long; the class identifier line after it is left out of
    // the comparison.
    EXPECT_EQ(ole_listing(file, &bytes).substr(0, 15), "F data 8388608\n");
    EXPECT_EQ(bytes["data"], data);
    // Reading the file here as well shows that both the writer and the reader follow the extension
    // sectors.
    f = CFI_open_storage_file(file.c_str(), "R");
    EXPECT_EQ(read_stream(f, "data"), data);
    CFI_close_storage(f);
}

TEST_F(CfiStorage, PositionsReadsAndWritesInPlace)
{
    const std::string file = path("pos.prt");
    CFI_storage_t *f = CFI_open_storage_file(file.c_str(), "N");
    write_stream(f, "s", "0123456789");
    CFI_close_storage(f);

    f = CFI_open_storage_file(file.c_str(), "W");
    CFI_storage_t *s = CFI_open_stream(f, "s", "W");
    EXPECT_EQ(CFI_ask_stream_current_pos(s), 0);
    // The position goes from 4 to 6 by reading two bytes, back by 3 to 3, and to 6 again by
    // writing three. Reads and writes share one position.
    CFI_set_stream_absolute_pos(s, 4);
    char two[2];
    EXPECT_EQ(CFI_read_from_stream(s, 2, two), 2);
    EXPECT_EQ(std::string(two, 2), "45");
    EXPECT_EQ(CFI_set_stream_relative_pos(s, -3), 3);
    // Overwrites the bytes 3 to 5 in place; the "6789" behind them stays.
    CFI_write_to_stream(s, 3, "abc");
    EXPECT_EQ(CFI_ask_stream_current_pos(s), 6);
    CFI_set_stream_absolute_pos(s, 12); // past the end: the gap reads as zeros
    // The stream was 10 bytes long, so the bytes 10 and 11 become the gap and this one lands at
    // 12, making 13 in all.
    CFI_write_to_stream(s, 1, "Z");
    char rest[8];
    // At the end of the stream a read gives 0 bytes and raises nothing.
    EXPECT_EQ(CFI_read_from_stream(s, 8, rest), 0);
    CFI_close_stream(s);
    EXPECT_EQ(CFI_close_storage(f), 0);

    f = CFI_open_storage_file(file.c_str(), "R");
    // The length 13 is given because the expected text contains NUL bytes.
    EXPECT_EQ(read_stream(f, "s"), std::string("012abc6789\0\0Z", 13));
    CFI_close_storage(f);
}

TEST_F(CfiStorage, CopyAndMoveElements)
{
    const std::string a = path("a.prt"), b = path("b.prt");
    CFI_storage_t *fa = CFI_open_storage_file(a.c_str(), "N");
    CFI_storage_t *tree = CFI_open_storage(fa, "tree", "N");
    write_stream(tree, "leaf", "green");
    CFI_close_storage(tree);
    write_stream(fa, "doc", "text");
    CFI_close_storage(fa);

    fa = CFI_open_storage_file(a.c_str(), "R");
    CFI_storage_t *fb = CFI_open_storage_file(b.c_str(), "N");
    // Puts a stream in the way so that the copy below has something to replace.
    write_stream(fb, "copy", "old bytes");
    // The last argument chooses between copying, 0, and moving, 1. A storage is copied with
    // everything in it, so "leaf" goes along.
    CFI_copy_storage_element(fa, "tree", fb, "tree", 0);
    CFI_copy_storage_element(fa, "doc", fb, "copy", 0); // replaces
    // moving needs a writable source
    EXPECT_EQ(raised([&] { CFI_copy_storage_element(fa, "doc", fb, "x", 1); }).code, 1021005);
    EXPECT_EQ(raised([&] { CFI_copy_storage_element(fa, "none", fb, "x", 0); }).code, 1021002);
    CFI_close_storage(fa);
    // Source and target are the same storage, so the move acts as a rename: "copy" is gone and
    // "moved" holds its 4 bytes.
    CFI_copy_storage_element(fb, "copy", fb, "moved", 1);
    EXPECT_EQ(entry_names(fb), (std::vector<std::string>{"S tree 0", "F moved 4"}));
    EXPECT_EQ(CFI_close_storage(fb), 0);

    std::map<std::string, std::string> bytes;
    // No class identifier was set on this file, so the reader prints an empty one.
    EXPECT_EQ(ole_listing(b, &bytes), "F moved 4\nS tree\nF tree/leaf 5\n"
                                      "CLSID \n");
    EXPECT_EQ(bytes["tree__leaf"], "green");
    EXPECT_EQ(bytes["moved"], "text");
    // the source is unchanged
    EXPECT_EQ(ole_listing(a, nullptr), "F doc 4\nS tree\nF tree/leaf 5\nCLSID \n");
}

TEST_F(CfiStorage, ExpectedFailuresAreRaisedQuietlyAfterTheirLogLine)
{
    // This file has no signature and is reported as not being a compound file, 1021251. The next
    // one has the signature but only zeros behind it, so it gets past that test and fails as
    // damaged, 1021265.
    write_file(path("plain.prt"), std::string(2048, 'x'));
    std::string damaged(4096, '\0');
    const unsigned char signature[8] = {0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1};
    std::memcpy(damaged.data(), signature, 8);
    write_file(path("damaged.prt"), damaged);
    const std::string missing = path("missing.prt"), nodir = path("nodir/x.prt");
    const struct {
        const char *name;
        std::string file;
        const char *mode;
        int number;
        // Quiet cases are failures a caller may well expect. They are raised with the same kind of
        // code, but are not counted as errors and leave one line in the log.
        bool quiet;
    } cases[] = {
        {"missing file", missing, "R", 1021002, true},
        {"missing file to update", missing, "W", 1021002, true},
        {"missing directory", nodir, "R", 1021003, true},
        {"new file in a missing directory", nodir, "N", 1021003, true},
        {"not a compound file", path("plain.prt"), "R", 1021251, false},
        {"damaged compound file", path("damaged.prt"), "R", 1021265, false},
    };
    for (const auto &c : cases) {
        int notes = 0, errors_before = 0, internal = 0, errors_after = 0;
        // The counters run for the whole process, so only the difference around the call means
        // anything.
        ERROR_ask_statistics(&notes, &errors_before, &internal);
        const kvtest::Raised r =
            raised([&] { CFI_open_storage_file(c.file.c_str(), c.mode); }, false);
        ERROR_ask_statistics(&notes, &errors_after, &internal);
        EXPECT_EQ(r.code, c.number) << c.name;
        EXPECT_EQ(errors_after - errors_before, c.quiet ? 0 : 1) << c.name;
        const std::string line = "Structured storage exception: " + std::to_string(c.number) +
                                 " opening storage file " + c.file + "\n";
        // Checks both directions: the line must be in the log for the quiet cases and must be
        // absent for the others.
        EXPECT_EQ(log_text().find(line) != std::string::npos, c.quiet) << c.name;
        if (!c.quiet) {
            EXPECT_EQ(r.message, "Structured storage failed opening storage file " + c.file)
                << c.name;
            ERROR_acknowledge_handled();
        }
    }
    // Opening with "R" or "W" must not create the missing file.
    EXPECT_FALSE(kvtest::names_in(dir).count("missing.prt"));
    EXPECT_EQ(CFI__open_storage_files(), 0);

    // The file is missing too, yet the mode is reported: the options are checked before the file
    // is looked for.
    const kvtest::Raised bad = raised([&] { CFI_open_storage_file(missing.c_str(), "X"); });
    EXPECT_EQ(bad.code, 1021255);
    EXPECT_EQ(bad.message, "Invalid options 'X'");

    // elements: missing, opened twice, written through a read-only handle, bad names
    CFI_storage_t *f = CFI_open_storage_file(path("e.prt").c_str(), "N");
    CFI_storage_t *s = CFI_open_stream(f, "s", "N");
    EXPECT_EQ(raised([&] { CFI_open_stream(f, "s", "W"); }).code, 1021005);
    EXPECT_EQ(raised([&] { CFI_open_stream(f, "t", "R"); }).code, 1021002);
    EXPECT_EQ(raised([&] { CFI_open_storage(f, "s", "R"); }).code, 1021002); // a stream
    EXPECT_EQ(raised([&] { CFI_open_stream(f, "a:b", "N"); }).code, 1021252);
    // The format leaves room for 31 characters and a terminator in a name, so 32 is the first
    // length refused.
    EXPECT_EQ(raised([&] { CFI_open_stream(f, std::string(32, 'n').c_str(), "N"); }).code,
              1021252);
    EXPECT_EQ(raised([&] { CFI_open_storage(f, "x", "Q"); }).code, 1021255);
    CFI_close_stream(s);
    CFI_close_storage(f);
    // The same file again, now read-only. Both writing to a stream and creating one are denied
    // with 1021005.
    f = CFI_open_storage_file(path("e.prt").c_str(), "R");
    s = CFI_open_stream(f, "s", "R");
    EXPECT_EQ(raised([&] { CFI_write_to_stream(s, 1, "x"); }).code, 1021005);
    EXPECT_EQ(raised([&] { CFI_open_stream(f, "n", "N"); }).code, 1021005);
    CFI_close_stream(s);
    CFI_close_storage(f);
}

// Reads four bytes, lowest first, whatever the byte order of the machine. Going through unsigned
// char keeps a byte of 0x80 or more from being sign-extended over the higher bits. The caller must
// make sure that at + 3 lies within the text.
uint32_t le32(const std::string &b, size_t at)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// The counterpart of le32: it overwrites four bytes in place, lowest first, so 4000 is stored as
// A0 0F 00 00. The text keeps its length.
void set32(std::string &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

TEST_F(CfiStorage, DamagedFilesAreRefused)
{
    const std::string file = path("good.prt");
    CFI_storage_t *f = CFI_open_storage_file(file.c_str(), "N");
    // 5000 bytes are above the 4096 limit, so this stream has a chain in the main allocation
    // table, which several of the damages below alter.
    write_stream(f, "big", pattern(5000, 4));
    write_stream(f, "tiny", "t");
    ASSERT_EQ(CFI_close_storage(f), 0);
    // The undamaged bytes serve as the source for each damaged copy.
    const std::string good = read_file(file);
    // where things are, from the format (512-byte sectors: sector n at (n + 1) * 512)
    const size_t directory = (le32(good, 48) + 1) * 512;
    size_t big = 0;
    // Directory entries are 128 bytes long and begin with the name in two-byte characters. "big"
    // and its terminator make the 8 bytes compared here, which keeps longer names that start the
    // same from matching.
    for (size_t e = directory; e + 128 <= good.size(); e += 128)
        if (good.compare(e, 8, std::string("b\0i\0g\0\0\0", 8)) == 0)
            big = e;
    ASSERT_NE(big, 0u);
    // Offset 76 of the header is the first item in its list of allocation-table sectors. Each
    // sector's entry there takes 4 bytes and names the next sector of the chain.
    const size_t fat = (le32(good, 76) + 1) * 512;
    // Offset 116 of a directory entry holds the stream's first sector, the start of the chain to
    // be damaged.
    const uint32_t first = le32(good, big + 116);
    // Within a directory entry, offset 72 is the right sibling, 76 the child and 120 the size. Ten
    // sectors hold the 5000 bytes, far too few for the size of 50000 written in one case. Byte 30
    // of the header is the sector size as a power of two, so 10 means 1024 instead of 512.
    const struct {
        const char *name;
        std::function<void(std::string &)> damage;
    } cases[] = {
        {"the root with a sibling", [&](std::string &b) { set32(b, directory + 72, 1); }},
        {"a child index beyond the directory",
         [&](std::string &b) { set32(b, directory + 76, 4000); }},
        {"a stream longer than its chain", [&](std::string &b) { set32(b, big + 120, 50000); }},
        {"a chain that loops", [&](std::string &b) { set32(b, fat + 4 * first, first); }},
        {"a chain beyond the file", [&](std::string &b) { set32(b, fat + 4 * first, 9999); }},
        {"an unknown sector size", [&](std::string &b) { b[30] = 10; }},
        {"cut short", [&](std::string &b) { b.resize(b.size() / 2); }},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh copy, so the damages do not add up.
        std::string bytes = good;
        c.damage(bytes);
        write_file(path("bad.prt"), bytes);
        // Opening alone has to find the damage, even in a stream's chain; no stream is opened
        // here.
        EXPECT_EQ(raised([&] { CFI_open_storage_file(path("bad.prt").c_str(), "R"); }).code,
                  1021265)
            << c.name;
    }
    EXPECT_EQ(CFI__open_storage_files(), 0);
    // Also shows that the refusals above come from the damage and not from the file they started
    // from.
    f = CFI_open_storage_file(file.c_str(), "R"); // and the good one opens
    CFI_close_storage(f);
}

TEST_F(CfiStorage, OneWriterInTheProcessAndAcrossProcesses)
{
    const std::string file = path("shared.prt");
    // Creates an empty compound file and closes it at once, so the opens below find one.
    CFI_close_storage(CFI_open_storage_file(file.c_str(), "N"));

    CFI_storage_t *r1 = CFI_open_storage_file(file.c_str(), "R");
    CFI_storage_t *r2 = CFI_open_storage_file(file.c_str(), "R"); // "R" twice is allowed
    // A writer is refused while readers have the file open, and further down a reader is refused
    // while a writer has it.
    kvtest::Raised busy = raised([&] { CFI_open_storage_file(file.c_str(), "W"); });
    EXPECT_EQ(busy.code, 1021256);
    EXPECT_EQ(busy.message, "Structured storage failed opening file as file already open " + file);
    CFI_close_storage(r1);
    CFI_close_storage(r2);

    CFI_storage_t *w = CFI_open_storage_file(file.c_str(), "W");
    EXPECT_EQ(raised([&] { CFI_open_storage_file(file.c_str(), "W"); }).code, 1021256);
    EXPECT_EQ(raised([&] { CFI_open_storage_file(file.c_str(), "R"); }).code, 1021256);
    // the same file under another name is the same file
    symlink(file.c_str(), path("link.prt").c_str());
    EXPECT_EQ(raised([&] { CFI_open_storage_file(path("link.prt").c_str(), "N"); }).code,
              1021256);

    // across processes, the advisory lock of the file: another process's own lock attempt
    auto other_may_lock = [&](int how) {
        // A separate process has to try, because opens within this one are already refused by the
        // check that gives 1021256.
        const pid_t pid = fork();
        if (pid == 0) {
            // Opens the file anew. A descriptor inherited through fork would share the parent's
            // lock, and the attempt would prove nothing.
            const int fd = open(file.c_str(), O_RDONLY);
            // LOCK_NB makes a refused lock fail at once instead of hanging the test, and _exit
            // keeps the child from running on into the remaining tests.
            _exit(fd >= 0 && flock(fd, how | LOCK_NB) == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // Even a shared lock is refused, so the writer holds an exclusive one. Closing gives it up, as
    // the next check shows.
    EXPECT_FALSE(other_may_lock(LOCK_SH));
    CFI_close_storage(w);
    EXPECT_TRUE(other_may_lock(LOCK_EX));
    r1 = CFI_open_storage_file(file.c_str(), "R");
    // A reader holds a shared lock: others may share it, but nobody can lock exclusively.
    EXPECT_TRUE(other_may_lock(LOCK_SH));
    EXPECT_FALSE(other_may_lock(LOCK_EX));
    CFI_close_storage(r1);

    // and another process's lock refuses this one: a share violation
    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const int fd = open(file.c_str(), O_RDONLY);
        const char ok = fd >= 0 && flock(fd, LOCK_SH) == 0 ? 'y' : 'n';
        (void)!write(go[1], &ok, 1);
        // Blocks until the parent writes, which keeps the lock held for as long as the checks need
        // it.
        char c;
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char ok = 0;
    // Waits for the report, so the open below cannot run before the lock is in place.
    ASSERT_EQ(read(go[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    // A lock held by another process gives 1021032, which a caller can tell from the 1021256 for a
    // file already open in this one.
    EXPECT_EQ(raised([&] { CFI_open_storage_file(file.c_str(), "W"); }).code, 1021032);
    r1 = CFI_open_storage_file(file.c_str(), "R"); // readers share
    CFI_close_storage(r1);
    (void)!write(done[1], "x", 1);
    int status = 0;
    // The holder is waited for before the pipes are closed, so no child process is left over for
    // later tests.
    waitpid(holder, &status, 0);
    for (int fd : {go[0], go[1], done[0], done[1]})
        close(fd);
    EXPECT_EQ(CFI__open_storage_files(), 0);
}

TEST_F(CfiStorage, FailedCommitIsReturnedAndLeavesTheOldFile)
{
    const std::string file = path("keep.prt");
    CFI_storage_t *f = CFI_open_storage_file(file.c_str(), "N");
    write_stream(f, "s", "original");
    ASSERT_EQ(CFI_close_storage(f), 0);
    const std::string before = read_file(file);
    // The list of names is kept to detect a temporary file left behind by the failed commit.
    const std::set<std::string> names = kvtest::names_in(dir);

    f = CFI_open_storage_file(file.c_str(), "W");
    // Writing the megabyte succeeds; the limit is set only around the close, so it is the commit
    // that fails.
    write_stream(f, "big", pattern(1u << 20, 5));
    int closed = 0;
    {
        // The limit ends with this block, so the checks and the log are not affected by it. The
        // commit needs more than 1 MB and is allowed 64 KB.
        kvtest::FileSizeLimit limit(64 * 1024);
        closed = CFI_close_storage(f);
    }
    EXPECT_EQ(closed, 1021112); // no disk space, returned and not raised
    EXPECT_EQ(read_file(file), before);
    EXPECT_EQ(kvtest::names_in(dir), names); // no partial file left

    // a new file whose first write fails is not left behind either
    {
        // With a limit of 0 not even the first byte can be written. Opening with "N" already
        // writes, so the failure is raised here, whereas closing returns it.
        kvtest::FileSizeLimit limit(0);
        EXPECT_EQ(raised([&] { CFI_open_storage_file(path("new.prt").c_str(), "N"); }).code,
                  1021112);
    }
    EXPECT_EQ(kvtest::names_in(dir), names);
}

TEST_F(CfiStorage, StreamLentToAChannel)
{
    const std::string file = path("lent.prt");
    const std::string data = pattern(3000, 9);
    CFI_storage_t *f = CFI_open_storage_file(file.c_str(), "N");
    CFI_storage_t *s = CFI_open_stream(f, "KV_PART", "N");
    // Lends the stream to a channel, so code that works on channel numbers can write into the
    // compound file. The stream handle still owns it: release the channel first, then close the
    // stream.
    const int ch = CFI_convert_stream_to_fileid(s, 2);
    ASSERT_GE(ch, 0);
    const int n = static_cast<int>(data.size());
    int status = -1;
    // The calls of this family take their arguments by address, which is why the count needs a
    // variable of its own.
    fm1203_(&ch, &n, data.data(), &status); // bytes
    EXPECT_EQ(status, 0);
    int type = 0;
    const int attribute = 1;
    fm1440_(&ch, &attribute, &type, &status);
    EXPECT_EQ(type, 2);
    // the channel is given back through the stream, never closed directly
    int copy = ch, keep = 0;
    // The refused close leaves the channel in use, so it can still be released properly on the
    // next line.
    EXPECT_EQ(raised([&] { fm1400_(&copy, &keep, &status); }).code, 1020185);
    // Releasing flushes what the channel still buffers. Only after that does the stream hold all
    // the bytes, so it must come before the stream is closed.
    EXPECT_EQ(CFI_release_stream_fileid(s, ch), 0);
    CFI_close_stream(s);
    EXPECT_EQ(CFI_close_storage(f), 0);
    std::map<std::string, std::string> bytes;
    ole_listing(file, &bytes);
    EXPECT_EQ(bytes["KV_PART"], data);

    // read back through a read-only channel: the bytes, then -23 at the end
    f = CFI_open_storage_file(file.c_str(), "R");
    s = CFI_open_stream(f, "KV_PART", "R");
    const int in = CFI_convert_stream_to_fileid(s, 2);
    std::string got(data.size(), '\0');
    // fmRead returns a status and not a count: 0 means that all n bytes arrived.
    EXPECT_EQ(fmRead(in, n, got.data()), 0);
    EXPECT_EQ(got, data);
    char one;
    EXPECT_EQ(fmRead(in, 1, &one), CFI_END_OF_FILE);
    // positions of the channel are those of the stream
    FM_file_control_t *control = CFI__ask_control_block(in);
    ASSERT_GE(fmSeek(control, 1024), 0);
    char b4[4];
    EXPECT_EQ(fmRead(in, 4, b4), 0);
    EXPECT_EQ(std::string(b4, 4), data.substr(1024, 4));
    // a write through a read-only stream fails at the flush: the storage failure's own code
    EXPECT_EQ(fmWrite(in, 4, "abcd"), 0);
    // The release has to write the buffer out, and there the read-only stream refuses. The channel
    // is not given back by this failed call.
    const kvtest::Raised flush = raised([&] { CFI_release_stream_fileid(s, in); });
    EXPECT_EQ(flush.code, 1021005);
    EXPECT_EQ(flush.message, "Could not flush channel " + std::to_string(in));
    // The storage failure number is first mapped to a code of this layer, and the text is looked
    // up for that. The text has to be freed by the caller.
    char *text = CFI_get_error_text(CFI__storage_failure_code(1021005));
    EXPECT_STREQ(text, "Structured Storage Error: Access denied");
    SM_free(text);
    // A full disk maps to the ordinary CFI_DISK_FULL, so callers need no separate case for storage
    // files.
    EXPECT_EQ(CFI__storage_failure_code(1021112), CFI_DISK_FULL);
    // With the flag cleared there is nothing left to flush, so the second release succeeds.
    // Without this step it would try the same write again.
    control->flags &= ~FM_FLAG_MODIFIED; // give the channel back without its bytes
    EXPECT_EQ(CFI_release_stream_fileid(s, in), 0);
    CFI_close_stream(s);
    CFI_close_storage(f);
    EXPECT_EQ(CFI__open_storage_files(), 0);
}

} // namespace
