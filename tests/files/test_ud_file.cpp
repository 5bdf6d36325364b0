// Operating-system file access: open kinds and access modes, transfer formats, the replace,
// create-new, scratch and print protocols, deletion, renaming, unique names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <torvo/cfi.h>
#include <torvo/error.h>
#include <torvo/posix.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "files/files_fixture.h"
#include "files/ud_internal.h"
#include "tools/kv_fs_support.h"

namespace {

using namespace filestest;

constexpr int kDat = 87; // "DAT"

class UdFile : public FileLayerTest {
protected:
    int open(const std::string &name, int kind, int access, int type = 0)
    {
        CMSG n = cm(name);
        info = CFI_file_info_t{};
        return udOpen(&n, kind * 16 + access, type, &info, &full);
    }
    CFI_file_info_t info{};
    CMSG full{};
};

TEST_F(UdFile, TextLinesRoundTripAndFormat)
{
    int ch = open("lines.txt", CFI_KIND_TEXT, CFI_ACCESS_CREATE);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(std::string(full.text, full.count), dir + "/lines.txt");
    EXPECT_EQ(udWrite(ch, 3, "abc"), 0);
    EXPECT_EQ(udWrite(ch, 4, std::string("x\0y\0", 4).data()), 0); // NULs dropped
    EXPECT_EQ(udWrite(ch, -1, ""), 0);                             // new page
    EXPECT_EQ(udClose(ch, 0), 0);
    EXPECT_EQ(read_file(dir + "/lines.txt"), "abc\nxy\n\f\n");

    write_file(dir + "/crlf.txt", "abc\r\nline two\n" + std::string(200, 'z') + "\nlast");
    ch = open("crlf.txt", CFI_KIND_TEXT, CFI_ACCESS_READ);
    ASSERT_GE(ch, 0);
    char buffer[300];
    EXPECT_EQ(udRead(ch, 132, buffer), 3);
    EXPECT_EQ(std::string(buffer, 4), "abc "); // the line end becomes a blank
    EXPECT_EQ(udRead(ch, 132, buffer), 8);
    EXPECT_EQ(udRead(ch, 132, buffer), 133); // cut at count + 1, rest skipped
    EXPECT_EQ(udRead(ch, 132, buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "last");
    EXPECT_EQ(udRead(ch, 132, buffer), CFI_END_OF_FILE);
    EXPECT_EQ(udClose(ch, 0), 0);
}

TEST_F(UdFile, WideTextLines)
{
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    int ch = open("wide.txt", CFI_KIND_WIDE_TEXT, CFI_ACCESS_CREATE);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(info.block_size, 511);
    const std::string text = "h\xc3\xa9llo \xe6\x97\xa5";
    EXPECT_EQ(udWrite(ch, static_cast<int>(text.size()), text.data()), 0);
    EXPECT_EQ(udWrite(ch, -1, ""), 0);
    EXPECT_EQ(udClose(ch, 0), 0);
    EXPECT_EQ(read_file(dir + "/wide.txt"), text + "\n\f\n");
    ch = open("wide.txt", CFI_KIND_WIDE_TEXT, CFI_ACCESS_READ);
    char buffer[64];
    EXPECT_EQ(udRead(ch, 60, buffer), static_cast<int>(text.size()));
    EXPECT_STREQ(buffer, text.c_str()); // NUL-terminated, multibyte form
    udClose(ch, 0);
}

TEST_F(UdFile, LengthLedRecords)
{
    int ch = open("rec.dat", CFI_KIND_RECORD, CFI_ACCESS_CREATE);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(udWrite(ch, 5, "hello"), 0);
    EXPECT_EQ(udWrite(ch, 2, "ab"), 0);
    EXPECT_EQ(udWrite(ch, 10000, "x"), CFI_BAD_PARAMETER);
    EXPECT_EQ(udClose(ch, 0), 0);
    EXPECT_EQ(read_file(dir + "/rec.dat"), "0005hello0002ab");

    ch = open("rec.dat", CFI_KIND_RECORD, CFI_ACCESS_READ);
    char buffer[16];
    EXPECT_EQ(udRead(ch, 3, buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    EXPECT_EQ(udRead(ch, 10, buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(udRead(ch, 10, buffer), CFI_END_OF_FILE);
    udClose(ch, 0);

    write_file(dir + "/bad.dat", "00a5hello");
    ch = open("bad.dat", CFI_KIND_RECORD, CFI_ACCESS_READ);
    EXPECT_EQ(udRead(ch, 10, buffer), CFI_INVALID_FORMAT);
    udClose(ch, 0);
}

TEST_F(UdFile, FixedRecordsAndBlocks)
{
    CMSG n = cm("fixed.dat");
    info = CFI_file_info_t{};
    info.block_size = 4;
    int ch = udOpen(&n, CFI_KIND_RECORD * 16 + CFI_ACCESS_CREATE, 0, &info, &full);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(info.block_size, 4);
    udWrite(ch, 4, "AAAA");
    udWrite(ch, 4, "BBBB");
    EXPECT_EQ(udNote(ch), 2);
    EXPECT_EQ(udSeek(ch, 1), 0);
    char buffer[8];
    EXPECT_EQ(udRead(ch, 4, buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "BBBB");
    udClose(ch, 0);

    ch = open("block.bin", CFI_KIND_BLOCK, CFI_ACCESS_CREATE);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(info.block_size, 512);
    std::string block(1024, 'q');
    EXPECT_EQ(udWrite(ch, 1024, block.data()), 1024);
    EXPECT_EQ(udSeek(ch, 700), 512); // moved down to the block
    char in[512];
    EXPECT_EQ(udRead(ch, 512, in), 512);
    EXPECT_EQ(udRead(ch, 512, in), CFI_END_OF_FILE);
    udClose(ch, 0);
}

TEST_F(UdFile, CreateNewNeverTouchesAnExistingFile)
{
    write_file(dir + "/keep.txt", "original");
    EXPECT_EQ(open("keep.txt", CFI_KIND_TEXT, CFI_ACCESS_CREATE), CFI_FILE_EXISTS);
    EXPECT_EQ(read_file(dir + "/keep.txt"), "original");
    // discarding a new file removes it
    int ch = open("fresh.txt", CFI_KIND_TEXT, CFI_ACCESS_CREATE);
    udWrite(ch, 1, "x");
    EXPECT_EQ(udClose(ch, 1), 0);
    EXPECT_FALSE(exists(dir + "/fresh.txt"));
}

TEST_F(UdFile, ReplaceLeavesOriginalUntilKeepingClose)
{
    write_file(dir + "/data.txt", "old content\n");
    chmod((dir + "/data.txt").c_str(), 0640);
    int ch = open("data.txt", CFI_KIND_TEXT, CFI_ACCESS_REPLACE);
    ASSERT_GE(ch, 0);
    udWrite(ch, 11, "new content");
    EXPECT_EQ(read_file(dir + "/data.txt"), "old content\n");
    EXPECT_EQ(udClose(ch, 0), 0);
    EXPECT_EQ(read_file(dir + "/data.txt"), "new content\n");
    struct stat st {};
    stat((dir + "/data.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    ch = open("data.txt", CFI_KIND_BINARY, CFI_ACCESS_REPLACE);
    ASSERT_GE(ch, 0);
    udWrite(ch, 5, "bytes");
    EXPECT_EQ(udClose(ch, 1), 0); // discarded: the original stays for good
    EXPECT_EQ(read_file(dir + "/data.txt"), "new content\n");

    // no stray unique files are left behind
    int files = 0;
    for (const char *name : {"data.txt"})
        files += exists(dir + "/" + name);
    EXPECT_EQ(files, 1);
}

/* Where the file to replace lies: its directory as the test makes it, and the name given. */
struct ReplaceCase {
    const char *what;
    std::string directory; /* relative to the test directory; "" for the test directory */
    bool absolute;         /* the name carries the whole path */
    int kind;
    /* symbolic links made in the test directory, each name and where it leads; the name given
       is the first one's */
    std::vector<std::pair<std::string, std::string>> links = {};
};

/* A replace writes its new file beside the file it replaces and renames it over that file,
   which keeps its mode. A name that is a symbolic link is written through: the file the link
   reaches (through any number of links) is replaced in its own directory, and every link stays
   as it was. */
TEST_F(UdFile, ReplaceWritesBesideTheTargetWhereverItLies)
{
    const ReplaceCase cases[] = {
        {"bare name in the current directory", "", false, CFI_KIND_TEXT},
        {"bare name, binary", "", false, CFI_KIND_BINARY},
        {"relative name in another directory", "sub", false, CFI_KIND_TEXT},
        {"full name in another directory", "other/deeper", true, CFI_KIND_BINARY},
        {"through a symbolic link to a file in another directory", "other/deeper", false,
         CFI_KIND_TEXT, {{"link.txt", "other/deeper/data.txt"}}},
        {"through a link to a link", "sub", false, CFI_KIND_BINARY,
         {{"first.txt", "second.txt"}, {"second.txt", "sub/data.txt"}}},
    };
    mkdir((dir + "/sub").c_str(), 0700);
    mkdir((dir + "/other").c_str(), 0700);
    mkdir((dir + "/other/deeper").c_str(), 0700);
    for (const ReplaceCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string where = c.directory.empty() ? dir : dir + "/" + c.directory;
        const std::string target = where + "/data.txt";
        const std::string name = !c.links.empty() ? c.links.front().first
                                 : c.absolute     ? target
                                 : c.directory.empty() ? "data.txt"
                                                       : c.directory + "/data.txt";
        for (const auto &[link, leads] : c.links)
            ASSERT_EQ(symlink(leads.c_str(), (dir + "/" + link).c_str()), 0);
        write_file(target, "old\n");
        chmod(target.c_str(), 0640);
        const std::set<std::string> before = kvtest::names_in(dir);
        const std::set<std::string> there = kvtest::names_in(where);
        const int ch = open(name, c.kind, CFI_ACCESS_REPLACE);
        ASSERT_GE(ch, 0);
        // the new content goes to one new file in the target's own directory
        std::set<std::string> beside = kvtest::names_in(where);
        EXPECT_EQ(beside.size(), there.size() + 1);
        for (const std::string &n : there)
            beside.erase(n);
        ASSERT_EQ(beside.size(), 1u);
        struct stat unique {};
        ASSERT_EQ(stat((where + "/" + *beside.begin()).c_str(), &unique), 0);
        EXPECT_EQ(unique.st_mode & 0777, 0600u); // private until it replaces the target
        if (!c.directory.empty()) {
            EXPECT_EQ(kvtest::names_in(dir), before);
        }
        EXPECT_GE(udWrite(ch, 3, "new"), 0);
        EXPECT_EQ(read_file(target), "old\n");
        EXPECT_EQ(udClose(ch, 0), 0);
        EXPECT_EQ(read_file(target), c.kind == CFI_KIND_TEXT ? "new\n" : "new");
        EXPECT_EQ(kvtest::names_in(where), there);
        struct stat st {};
        ASSERT_EQ(lstat(target.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        if (!c.directory.empty()) {
            EXPECT_EQ(kvtest::names_in(dir), before);
        }
        for (const auto &[link, leads] : c.links) {
            char held[256] = {};
            EXPECT_EQ(readlink((dir + "/" + link).c_str(), held, sizeof held - 1),
                      static_cast<ssize_t>(leads.size()))
                << link;
            EXPECT_EQ(std::string(held), leads);
            unlink((dir + "/" + link).c_str());
        }
    }
}

/* A write that fails at the close (the last buffered bytes do not fit): a new file is removed,
   an old one stays as it was, and nothing else is left. */
TEST_F(UdFile, FailedCloseLeavesNoPartialFile)
{
    const struct {
        const char *what;
        int access;
        const char *old_content; /* null: no file before */
    } cases[] = {
        {"new file", CFI_ACCESS_CREATE, nullptr},
        {"replace of a missing file", CFI_ACCESS_REPLACE, nullptr},
        {"replace of an existing file", CFI_ACCESS_REPLACE, "old\n"},
    };
    const std::string line(300, 'x'); // more than the limit, less than the stream's buffer
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = dir + "/full.txt";
        unlink(target.c_str());
        if (c.old_content)
            write_file(target, c.old_content);
        const std::set<std::string> before = kvtest::names_in(dir);
        const int ch = open("full.txt", CFI_KIND_TEXT, c.access);
        ASSERT_GE(ch, 0);
        int closed = 0;
        {
            kvtest::FileSizeLimit limit(100);
            EXPECT_EQ(udWrite(ch, static_cast<int>(line.size()), line.data()), 0);
            closed = udClose(ch, 0);
        }
        EXPECT_EQ(closed, -120); // "Disk full"
        EXPECT_EQ(kvtest::names_in(dir), before);
        if (c.old_content) {
            EXPECT_EQ(read_file(target), c.old_content);
        }
    }
}

/* Replace and create on another file system than the current directory's, and on a full
   disk: a tmpfs of our own (only where mounting is allowed). */
TEST_F(UdFile, ReplaceAcrossFileSystemsAndOnAFullDisk)
{
    const std::string mnt = dir + "/mnt";
    const kvtest::TmpfsRun run = kvtest::with_tmpfs(mnt, "64k", [&] {
        std::string facts;
        auto note = [&](const std::string &what, const std::string &value) {
            facts += what + ": " + value + "\n";
        };
        auto replace = [&](const std::string &name, const std::string &text) {
            const int ch = open(name, CFI_KIND_TEXT, CFI_ACCESS_REPLACE);
            if (ch < 0)
                return ch;
            const int w = udWrite(ch, static_cast<int>(text.size()), text.data());
            const int c = udClose(ch, w < 0 ? 1 : 0);
            return w < 0 ? w : c;
        };
        auto listing = [&] {
            std::string s;
            for (const std::string &n : kvtest::names_in(mnt))
                s += n + " ";
            return s;
        };
        // the current directory on the tmpfs, a bare name: replaced within the tmpfs
        write_file(mnt + "/here.txt", "old\n");
        if (chdir(mnt.c_str()) != 0)
            return std::string("chdir failed");
        note("bare name on the tmpfs", std::to_string(replace("here.txt", "new")));
        if (chdir(dir.c_str()) != 0)
            return std::string("chdir failed");
        note("content", read_file(mnt + "/here.txt"));
        // a replacement made on another file system: copied beside the original first
        write_file(dir + "/made_elsewhere", "from the disk\n");
        note("replace by a file of another file system",
             std::to_string(CFI_replace_file((mnt + "/here.txt").c_str(),
                                             (dir + "/made_elsewhere").c_str())));
        note("content", read_file(mnt + "/here.txt"));
        note("replacement left", exists(dir + "/made_elsewhere") ? "yes" : "no");
        // a full disk: the old file stays, a new one is never left
        kvtest::fill_file_system(mnt);
        const std::string big(20000, 'b');
        note("replace on a full disk", std::to_string(replace("mnt/here.txt", big)));
        note("new file on a full disk", std::to_string(replace("mnt/new.txt", big)));
        note("content", read_file(mnt + "/here.txt"));
        note("files", listing());
        return facts;
    });
    if (!run.mounted)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(run.report, "bare name on the tmpfs: 0\n"
                          "content: new\n\n"
                          "replace by a file of another file system: 0\n"
                          "content: from the disk\n\n"
                          "replacement left: no\n"
                          "replace on a full disk: -120\n"
                          "new file on a full disk: -120\n"
                          "content: from the disk\n\n"
                          "files: fill here.txt \n");
}

/* No file can take a directory's place, also where a link leads to one, and a link that
   reaches no file names nothing to replace: the replace is refused by the open, with a text that
   says why, and nothing is made in the directory, beside it or where the link leads; the links
   stay. Only a regular file is opened to be written: a FIFO (which would hold the open until a
   reader came) or a device, named directly or through a link, is refused by a replace, an append
   and an update alike, at once. Each open runs under a time limit, so that one that waits is
   reported as such. */
TEST_F(UdFile, AWriteOfADirectoryAFifoOrThroughADanglingLinkIsRefusedByTheOpen)
{
    ASSERT_EQ(mkdir((dir + "/taken").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/elsewhere").c_str(), 0700), 0);
    const std::string not_regular = "Not a regular file";
    const struct {
        const char *what;
        const char *name;
        std::string text;
        int access = CFI_ACCESS_REPLACE;
    } cases[] = {
        {"a directory", "taken", "Is a directory"},
        {"a link to a directory", "to_taken", "Is a directory"},
        {"a link to no file", "dangling", "Dangling symbolic link to elsewhere/none.txt"},
        {"a link to a link to no file", "to_dangling", "Dangling symbolic link to dangling"},
        {"a loop of links", "loop", "Too many levels of symbolic links"},
        {"a FIFO", "pipe", not_regular},
        {"a link to a FIFO", "to_pipe", not_regular},
        {"a FIFO, appended to", "pipe", not_regular, CFI_ACCESS_APPEND},
        {"a link to a FIFO, updated", "to_pipe", not_regular, CFI_ACCESS_UPDATE},
        {"a link to a device", "to_null", not_regular},
        {"a link to a device, appended to", "to_null", not_regular, CFI_ACCESS_APPEND},
    };
    ASSERT_EQ(symlink("taken", (dir + "/to_taken").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere/none.txt", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("dangling", (dir + "/to_dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", (dir + "/loop").c_str()), 0);
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe", (dir + "/to_pipe").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (dir + "/to_null").c_str()), 0);
    const std::set<std::string> before = kvtest::names_in(dir);
    for (const auto &c : cases)
        for (const int kind : {CFI_KIND_TEXT, CFI_KIND_BINARY, CFI_KIND_RECORD}) {
            SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(kind));
            const kvtest::TimedRun run = kvtest::within_seconds(20, [&] {
                const int ch = open(c.name, kind, c.access);
                char *text = CFI_get_error_text(ch);
                const std::string answer = std::to_string(ch) + " " + (text ? text : "(no text)");
                SM_free(text);
                return answer;
            });
            ASSERT_TRUE(run.finished) << "the open still waited after 20 seconds";
            EXPECT_EQ(run.report, std::to_string(CFI_UNKNOWN_SYSTEM_ERROR) + " " + c.text);
            EXPECT_EQ(kvtest::names_in(dir), before);
            EXPECT_TRUE(kvtest::names_in(dir + "/taken").empty());
            EXPECT_TRUE(kvtest::names_in(dir + "/elsewhere").empty());
        }
    char held[64] = {};
    EXPECT_GT(readlink((dir + "/dangling").c_str(), held, sizeof held - 1), 0);
    EXPECT_STREQ(held, "elsewhere/none.txt");
    struct stat st {};
    ASSERT_EQ(lstat((dir + "/pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

/* What a replace puts in the original's place is the file it wrote, over the file it opened: the
   original's mode (and, as root, its owner) go to the new file through the channel's own
   descriptor, never by a name that another may have turned; and the name must still reach, when
   the new file is renamed over it, the file it reached at the open (the same device and inode).
   Each change below is made between the open and the keeping close, through the channel the
   layer keeps: the close refuses with a text that says what changed, the original and every
   other file stay as they were, and the new file is gone (a name put in its place is left). */
TEST_F(UdFile, AReplaceRefusesWhatChangedBetweenTheOpenAndTheRename)
{
    enum Change { kTemporarySwapped, kLinkTurned, kOriginalReplaced, kOriginalRemoved };
    const struct {
        const char *what;
        Change change;
        const char *name;        /* the name given: data.txt, or link.txt leading to it */
        std::string text;        /* the close's text; %T stands for the new file's name */
    } cases[] = {
        {"the new file's name turned into a link to another file", kTemporarySwapped, "data.txt",
         "%T is no longer the file written; data.txt not replaced"},
        {"the same through a link", kTemporarySwapped, "link.txt",
         "%T is no longer the file written; link.txt not replaced"},
        {"the link turned to another file", kLinkTurned, "link.txt",
         "link.txt no longer reaches the file opened; not replaced"},
        {"the file replaced by another under its name", kOriginalReplaced, "data.txt",
         "data.txt no longer reaches the file opened; not replaced"},
        {"the file removed", kOriginalRemoved, "data.txt",
         "data.txt cannot be looked at (No such file or directory); not replaced"},
        {"the file removed, named through a link", kOriginalRemoved, "link.txt",
         "link.txt cannot be looked at (No such file or directory); not replaced"},
    };
    const bool root = geteuid() == 0;
    for (const auto &c : cases)
        for (const int kind : {CFI_KIND_TEXT, CFI_KIND_BINARY}) {
            SCOPED_TRACE(std::string(c.what) + ", kind " + std::to_string(kind));
            const std::string sub = dir + "/case";
            ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
            ASSERT_EQ(chdir(sub.c_str()), 0);
            write_file(sub + "/data.txt", "old\n");
            ASSERT_EQ(chmod((sub + "/data.txt").c_str(), 0640), 0);
            write_file(sub + "/other.txt", "other\n");
            ASSERT_EQ(chmod((sub + "/other.txt").c_str(), 0604), 0);
            ASSERT_EQ(symlink("data.txt", (sub + "/link.txt").c_str()), 0);
            // as root, the original belongs to another user, whose owner a replace gives on
            if (root) {
                ASSERT_EQ(lchown((sub + "/data.txt").c_str(), 65534, 65534), 0);
            }
            struct stat other_before {};
            ASSERT_EQ(stat((sub + "/other.txt").c_str(), &other_before), 0);

            const int ch = open(c.name, kind, CFI_ACCESS_REPLACE);
            ASSERT_GE(ch, 0);
            const UD_channel_t *record = CFI__ask_ud_file_of_channel(ch);
            ASSERT_NE(record, nullptr);
            ASSERT_NE(record->second_name, nullptr);
            const std::string written = record->second_name;
            EXPECT_GE(udWrite(ch, 3, "new"), 0);
            std::set<std::string> after = {"data.txt", "other.txt", "link.txt"};
            switch (c.change) {
            case kTemporarySwapped:
                ASSERT_EQ(unlink(written.c_str()), 0);
                ASSERT_EQ(symlink((sub + "/other.txt").c_str(), written.c_str()), 0);
                after.insert(written.substr(written.rfind('/') + 1));
                break;
            case kLinkTurned:
                ASSERT_EQ(unlink((sub + "/link.txt").c_str()), 0);
                ASSERT_EQ(symlink("other.txt", (sub + "/link.txt").c_str()), 0);
                break;
            case kOriginalReplaced:
                write_file(sub + "/put.txt", "put\n");
                ASSERT_EQ(rename((sub + "/put.txt").c_str(), (sub + "/data.txt").c_str()), 0);
                break;
            case kOriginalRemoved:
                ASSERT_EQ(unlink((sub + "/data.txt").c_str()), 0);
                after.erase("data.txt");
                break;
            }
            const int closed = udClose(ch, 0);
            EXPECT_EQ(closed, CFI_UNKNOWN_SYSTEM_ERROR);
            char *text = CFI_get_error_text(closed);
            std::string want = c.text;
            if (const size_t at = want.find("%T"); at != std::string::npos)
                want.replace(at, 2, written);
            EXPECT_EQ(text ? std::string(text) : "(no text)", want);
            SM_free(text);

            // nothing was replaced, and the other file kept its mode and owner
            EXPECT_EQ(kvtest::names_in(sub), after);
            struct stat st {};
            if (c.change != kOriginalRemoved) {
                ASSERT_EQ(lstat((sub + "/data.txt").c_str(), &st), 0);
                EXPECT_TRUE(S_ISREG(st.st_mode));
                EXPECT_EQ(read_file(sub + "/data.txt"),
                          c.change == kOriginalReplaced ? "put\n" : "old\n");
            }
            ASSERT_EQ(lstat((sub + "/other.txt").c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(read_file(sub + "/other.txt"), "other\n");
            EXPECT_EQ(st.st_mode & 07777, other_before.st_mode & 07777);
            EXPECT_EQ(st.st_uid, other_before.st_uid);
            EXPECT_EQ(st.st_gid, other_before.st_gid);

            ASSERT_EQ(chdir(dir.c_str()), 0);
            for (const std::string &n : kvtest::names_in(sub))
                unlink((sub + "/" + n).c_str());
            ASSERT_EQ(rmdir(sub.c_str()), 0);
        }
}

TEST_F(UdFile, ReplaceOfMissingFileBehavesAsCreate)
{
    int ch = open("missing.txt", CFI_KIND_TEXT, CFI_ACCESS_REPLACE);
    ASSERT_GE(ch, 0);
    udWrite(ch, 1, "x");
    EXPECT_EQ(udClose(ch, 1), 0);
    EXPECT_FALSE(exists(dir + "/missing.txt"));
}

TEST_F(UdFile, ReadOpenFallsBackToNameWithoutExtension)
{
    write_file(dir + "/data", "plain");
    int ch = open("data", CFI_KIND_BINARY, CFI_ACCESS_READ, kDat);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(std::string(full.text, full.count), dir + "/data");
    udClose(ch, 0);
    write_file(dir + "/data.dat", "typed");
    ch = open("data", CFI_KIND_BINARY, CFI_ACCESS_READ, kDat);
    EXPECT_EQ(std::string(full.text, full.count), dir + "/data.dat");
    EXPECT_EQ(info.result, kDat);
    EXPECT_EQ(info.valid, CFI_INFO_OWNER | CFI_INFO_PROTECTION | CFI_INFO_SIZES | CFI_INFO_DATES);
    EXPECT_EQ(info.size, 5);
    udClose(ch, 0);
    EXPECT_EQ(open("nothing", CFI_KIND_BINARY, CFI_ACCESS_READ, kDat), CFI_FILE_NOT_FOUND);
}

TEST_F(UdFile, StandardStreamsStayOpen)
{
    int ch = open("<1", CFI_KIND_TEXT, CFI_ACCESS_CREATE);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(info.block_size, -1);
    EXPECT_EQ(full.count, 0u);
    EXPECT_EQ(udClose(ch, 0), 0);
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
    EXPECT_EQ(fprintf(stdout, "%s", ""), 0);
}

TEST_F(UdFile, ScratchFileLeavesNoName)
{
    int ch = open("", CFI_KIND_BINARY, CFI_ACCESS_SCRATCH);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(udWrite(ch, 3, "abc"), 3);
    EXPECT_EQ(udSeek(ch, 0), 0);
    char b[3];
    EXPECT_EQ(udRead(ch, 3, b), 3);
    udClose(ch, 0);
    // named scratch: removed from its directory at once, and never through a link
    ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/scr").c_str()), 0);
    EXPECT_LT(open("scr", CFI_KIND_BINARY, CFI_ACCESS_SCRATCH), 0);
    EXPECT_FALSE(exists(dir + "/target"));
}

TEST_F(UdFile, PrintHandsFileToQueueWithoutShell)
{
    // a fake lp that records its arguments
    std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0700);
    std::string log = dir + "/lp.log";
    write_file(bin + "/lp", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > " + log +
                                "\ncat \"$4\" >> " + log + "\n");
    chmod((bin + "/lp").c_str(), 0700);
    setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);

    // whatever the queue name holds, it reaches the print command as one argument
    CMSG n = cm("q1; rm -rf x");
    info = CFI_file_info_t{};
    int ch = udOpen(&n, CFI_KIND_TEXT * 16 + CFI_ACCESS_PRINT, 0, &info, &full);
    ASSERT_GE(ch, 0);
    udWrite(ch, 5, "hello");
    EXPECT_EQ(udClose(ch, 0), 0);
    std::string recorded = read_file(log);
    const std::string head = "[-d][q1; rm -rf x][--][";
    EXPECT_EQ(recorded.rfind(head, 0), 0u) << recorded;
    EXPECT_NE(recorded.find("hello\n"), std::string::npos);
    // the temporary print file is gone
    std::string file = recorded.substr(head.size(), recorded.find(']', head.size()) - head.size());
    EXPECT_FALSE(exists(file));
}

TEST_F(UdFile, PrintThatLpDoesNotTakeKeepsTheFileAndSaysWhy)
{
    // lp failing with a message (control characters escaped, only its first line), and no lp
    const std::string bin = dir + "/plbin";
    mkdir(bin.c_str(), 0700);
    const std::string old_path = std::getenv("PATH");
    const struct {
        const char *script; // null: no lp on PATH
        std::string why;
    } cases[] = {
        {"#!/bin/sh\nprintf 'no queue\\033[1m\\nsecond\\n' >&2\nexit 3\n",
         "print command lp ended with exit status 3: no queue\\x1b[1m"},
        {nullptr, "print command lp not found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        unlink((bin + "/lp").c_str());
        if (c.script) {
            write_file(bin + "/lp", c.script);
            chmod((bin + "/lp").c_str(), 0700);
        }
        setenv("PATH", bin.c_str(), 1);
        CMSG n = cm("office");
        info = CFI_file_info_t{};
        const int ch = udOpen(&n, CFI_KIND_TEXT * 16 + CFI_ACCESS_PRINT, 0, &info, &full);
        ASSERT_GE(ch, 0);
        udWrite(ch, 5, "hello");
        const int status = udClose(ch, 0);
        setenv("PATH", old_path.c_str(), 1);
        EXPECT_EQ(status, CFI_UNKNOWN_SYSTEM_ERROR);
        char *text = CFI_get_error_text(status);
        ASSERT_NE(text, nullptr);
        const std::string t = text;
        SM_free(text);
        const std::string head = "Print file ", kept = " kept: " + c.why;
        ASSERT_EQ(t.rfind(head, 0), 0u) << t;
        ASSERT_GT(t.size(), kept.size());
        EXPECT_EQ(t.substr(t.size() - kept.size()), kept) << t;
        const std::string file = t.substr(head.size(), t.size() - head.size() - kept.size());
        EXPECT_EQ(read_file(file), "hello\n");
        unlink(file.c_str());
    }
}

TEST_F(UdFile, CheckDeleteRename)
{
    write_file(dir + "/c.dat", "x");
    CMSG c = cm("c"), missing = cm("m"), gone = cm("nodir/m");
    EXPECT_EQ(udCheck(&c, kDat), 0);
    EXPECT_EQ(udCheck(&missing, kDat), CFI_FILE_NOT_FOUND);
    EXPECT_EQ(udCheck(&gone, kDat), CFI_DIRECTORY_NOT_FOUND);
    CMSG bad = cm("a(b");
    EXPECT_EQ(udCheck(&bad, 0), CFI_INVALID_NAME);

    CMSG to = cm("d.dat");
    EXPECT_EQ(udRename(&c, kDat, &to), 0);
    EXPECT_TRUE(exists(dir + "/d.dat"));
    EXPECT_FALSE(exists(dir + "/c.dat"));

    write_file(dir + "/ro.dat", "x");
    chmod((dir + "/ro.dat").c_str(), 0444);
    CMSG ro = cm("ro");
    EXPECT_EQ(udDelete(&ro, kDat), 0);
    EXPECT_FALSE(exists(dir + "/ro.dat"));
    mkdir((dir + "/sub").c_str(), 0700);
    CMSG sub = cm("sub");
    EXPECT_EQ(udDelete(&sub, 0), 0);
    EXPECT_EQ(udDelete(&sub, 0), CFI_FILE_NOT_FOUND);
}

TEST_F(UdFile, AccessTestsUsePermissionBits)
{
    std::string ro = dir + "/readonly";
    write_file(ro, "x");
    chmod(ro.c_str(), 0444);
    errno = 0;
    EXPECT_EQ(udAccess(ro.c_str(), 2), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(udAccess(ro.c_str(), 0), 0);
    EXPECT_EQ(udAccess((dir + "/none").c_str(), 0), -1);
    // a symbolic link is tested as the file it reaches, which a replace through it writes
    write_file(dir + "/writable", "x");
    ASSERT_EQ(symlink("writable", (dir + "/to_writable").c_str()), 0);
    ASSERT_EQ(symlink("readonly", (dir + "/to_readonly").c_str()), 0);
    EXPECT_EQ(udAccess((dir + "/to_writable").c_str(), 2), 0);
    EXPECT_TRUE(CFI_is_access_permitted((dir + "/to_writable").c_str(), 2));
    errno = 0;
    EXPECT_EQ(udAccess((dir + "/to_readonly").c_str(), 2), -1);
    EXPECT_EQ(errno, EACCES);
    write_file(dir + "/kvs000.tmp", "taken");
    EXPECT_EQ(udAccess(dir.c_str(), 2), 0);
    EXPECT_EQ(read_file(dir + "/kvs000.tmp"), "taken");
    EXPECT_FALSE(exists(dir + "/kvs001.tmp"));
}

TEST_F(UdFile, UniqueNames)
{
    CMSG a{}, b{};
    ASSERT_EQ(udUnique(&a), 0);
    ASSERT_EQ(udUnique(&b), 0);
    std::string sa(a.text, a.count), sb(b.text, b.count);
    EXPECT_NE(sa, sb);
    EXPECT_EQ(sa.substr(0, sa.size() - 4), sb.substr(0, sb.size() - 4));
    EXPECT_EQ(sa.substr(sa.size() - 4), "0001");
    EXPECT_EQ(sb.substr(sb.size() - 4), "0002");
    for (int i = 0; i < 8; ++i)
        udUnique(&b);
    EXPECT_EQ(std::string(b.text + b.count - 4, 4), "000a");
    for (int i = 0; i < 26; ++i)
        udUnique(&b);
    EXPECT_EQ(std::string(b.text + b.count - 4, 4), "0010");
}

TEST_F(UdFile, ClosedOrUnknownChannels)
{
    char b[4];
    EXPECT_EQ(udClose(99, 0), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(udRead(99, 4, b), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(udWrite(-1, 4, b), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(open("x", 7, 1), CFI_BAD_PARAMETER);
    EXPECT_EQ(open("x", CFI_KIND_BINARY, CFI_ACCESS_PRINT), CFI_BAD_PARAMETER);
    // a failed open leaves no channel behind: the next open takes slot 0
    EXPECT_EQ(open("none", CFI_KIND_BINARY, CFI_ACCESS_READ), CFI_FILE_NOT_FOUND);
    write_file(dir + "/f", "x");
    int ch = open("f", CFI_KIND_BINARY, CFI_ACCESS_READ);
    EXPECT_EQ(ch, 0);
    udClose(ch, 0);
}

TEST(CfiErrors, TextsOfCodes)
{
    SYS_init_basics();
    CFI__init_error_decoder();
    const struct {
        int code;
        const char *text;
    } cases[] = {
        {-1, "File not found"},
        {-8, "CFI error: -8"},
        {-187, "Too many symbolic links trying to resolve filename.  KVII_OPTION setting may "
               "cause this."},
        {-59, "Unknown System Error"},
        {-188, "CFI error: unknown error code"},
        {-5000, "CFI error: unknown error code"},
        {-1002, "Structured Storage Error: File not found"},
        {-1514, "Structured Storage Info: TRY OVERWRITE 0x202"},
    };
    for (const auto &c : cases) {
        char *text = CFI_get_error_text(c.code);
        ASSERT_NE(text, nullptr) << c.code;
        EXPECT_STREQ(text, c.text);
        SM_free(text);
    }
    EXPECT_EQ(CFI_get_error_text(0), nullptr);
    EXPECT_EQ(CFI_get_error_text(7), nullptr);
    char *extreme = CFI_get_error_text(INT32_MIN); // no overflow computing its number
    EXPECT_STREQ(extreme, "CFI error: unknown error code");
    SM_free(extreme);
}

TEST(CfiErrors, SystemErrorTranslation)
{
    SYS_init_basics();
    CFI__init_error_decoder();
    errno = ENOSPC;
    EXPECT_EQ(udSysErr(-1), CFI_DISK_FULL);
    EXPECT_EQ(udSysErr(7), 7);
    const struct {
        int error;
        int code;
    } table[] = {{ENOENT, -1}, {ENOMEM, -122}, {EEXIST, -4}, {ENOTDIR, -21}, {EFBIG, -120},
                 {EACCES, -10}, {EROFS, -10},  {EILSEQ, -2}};
    for (const auto &t : table) {
        errno = t.error;
        EXPECT_EQ(udSysErr(-1), t.code) << t.error;
    }
    char *text = CFI_get_error_text(-59);
    EXPECT_STREQ(text, "Unknown System Error");
    SM_free(text);
    int notes0 = 0, e = 0, i = 0;
    ERROR_ask_statistics(&notes0, &e, &i);
    errno = EIO;
    EXPECT_EQ(udSysErr(-1), CFI_UNKNOWN_SYSTEM_ERROR);
    int notes1 = 0;
    ERROR_ask_statistics(&notes1, &e, &i);
    EXPECT_EQ(notes1, notes0 + 1);
    text = CFI_get_error_text(-59);
    EXPECT_STREQ(text, strerror(EIO));
    SM_free(text);
}

TEST(Posix, DosErrorsAndFileModes)
{
    const struct {
        unsigned code;
        int error;
    } cases[] = {{6, EBADF}, {20, EACCES}, {193, ENOEXEC}, {1816, ENOMEM}, {999, EINVAL},
                 {2, ENOENT}, {183, EEXIST}, {145, ENOTEMPTY}};
    for (const auto &c : cases) {
        int *e = POSIX_map_dos_error(c.code);
        EXPECT_EQ(e, &errno);
        EXPECT_EQ(*e, c.error) << c.code;
    }
    std::string dir = kvtest::tmp_dir();
    std::string bat = dir + "/a.BAT";
    write_file(bat, "x");
    chmod(bat.c_str(), 0444);
    struct stat st {};
    ASSERT_EQ(filestat(bat.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, 0x816Du);
    std::string plain = dir + "/p.txt";
    write_file(plain, "x");
    chmod(plain.c_str(), 0644);
    ASSERT_EQ(filestat(plain.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, 0x81B6u); // read and write for all, no execute
    ASSERT_EQ(filestat("/", &st), 0);
    EXPECT_EQ(st.st_mode & 0xF000u, 0x4000u);
    EXPECT_EQ(filestat((dir + "/none").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
