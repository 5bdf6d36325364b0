// The Fortran file manager: the console program's whole sequence end to end, the machine-format
// conversion through a stub converter, the options and parameter routines, the disabled-routine
// hook, the transfer edge cases and the logical units.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <torvo/cfi.h>
#include <torvo/fm.h>
#include <torvo/sys.h>
#include <torvo/wf.h>

#include "files/files_fixture.h"
#include "files/fm_internal.h"
#include "foundation/error_internal.h"
#include "tools/kv_fs_support.h"

namespace {

using namespace filestest;

// The routines take their arguments by address, so constants need named objects.
const int one_ = 1, n_100 = 100, record_7 = 7;

// Gives each test a directory of its own and wraps the calls that most tests share. Starting is
// left to the test, because options and the machine format are read from the environment at the
// start and must be set before it.
class Fm : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = kvtest::tmp_dir();
        // Relative file names in the tests resolve against this directory, so it must be set
        // before the file manager starts.
        setenv("cwd", dir.c_str(), 1);
    }
    void start()
    {
        // The library basics come first, as in every start of the file manager in these tests.
        SYS_init_basics();
        int status = -1;
        fm1900_(&status);
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on with a file manager that did not start.
        ASSERT_EQ(status, 0);
    }
    int open_binary(const std::string &name, int access, int type = 0)
    {
        CMSG n = cm(name);
        int status = 0;
        fm1000_(&n, &access, &type, &status);
        // The status serves two purposes: zero or more is the channel number, a negative value is
        // the error.
        return status;
    }
    // The channel is passed by value, so the caller keeps its number and can ask afterwards
    // whether the channel is really gone. The routine itself works on the local copy.
    int close(int channel, int disposition = 0)
    {
        int status = 1;
        fm1400_(&channel, &disposition, &status);
        // A successful or failed close of an open channel sets the caller's variable to -1; only a
        // channel that was not open is exempt from the check.
        if (status != CFI_FILE_NOT_OPEN) {
            EXPECT_EQ(channel, -1);
        }
        return status;
    }
    std::string path(const std::string &name) { return dir + "/" + name; }
    std::string dir;
};

TEST_F(Fm, ConsoleSequenceEndToEnd)
{
    start();
    // text lines
    CMSG text_name = cm("notes.txt");
    int access = CFI_ACCESS_CREATE, type = 0, status = 0;
    fm1010_(&text_name, &access, &type, &status);
    const int text = status;
    ASSERT_GE(text, 0);
    // Attribute 8 is the room for one line. It is set to 264 before the 200-character line is
    // written, and again on the reading channel.
    const int attribute = 8, width = 264;
    fm1441_(&text, &attribute, &width, &status);
    EXPECT_EQ(status, 0);
    // The empty line matters: it must be stored as a bare newline and come back with length 0, not
    // be skipped or taken for the end of the file.
    const std::string lines[] = {"first line", "", std::string(200, 'x')};
    for (const std::string &l : lines) {
        const int n = static_cast<int>(l.size());
        fm1210_(&text, &n, l.c_str(), &status);
        EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(close(text), 0);
    EXPECT_EQ(read_file(path("notes.txt")), "first line\n\n" + std::string(200, 'x') + "\n");

    access = CFI_ACCESS_READ;
    fm1010_(&text_name, &access, &type, &status);
    const int reader = status;
    ASSERT_GE(reader, 0);
    fm1441_(&reader, &attribute, &width, &status);
    for (const std::string &l : lines) {
        char buffer[300];
        int length = -1;
        fm1110_(&reader, &length, buffer, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), l);
    }
    int length = -1;
    char buffer[300];
    fm1110_(&reader, &length, buffer, &status);
    EXPECT_EQ(status, CFI_END_OF_FILE);
    EXPECT_EQ(length, 0);
    // The second read at the end must repeat the status; a text channel leaves this state only by
    // a rewind or a close.
    fm1110_(&reader, &length, buffer, &status); // stays pending
    EXPECT_EQ(status, CFI_END_OF_FILE);
    int words[4] = {};
    const int one = 1;
    // The channel is open, but not for words, and the refusal uses the same status as a closed
    // channel.
    fm1101_(&reader, &one, words, &status); // not a binary channel
    EXPECT_EQ(status, CFI_FILE_NOT_OPEN);
    EXPECT_EQ(close(reader), 0);

    // words
    const int binary = open_binary("data.mdf", CFI_ACCESS_CREATE, 26);
    ASSERT_GE(binary, 0);
    std::vector<int> out(1000);
    for (int i = 0; i < 1000; ++i)
        out[static_cast<size_t>(i)] = i * 7919 - 5;
    const int n = 1000;
    fm1201_(&binary, &n, out.data(), &status);
    EXPECT_EQ(status, 0);
    // Three halfwords after 1000 words make 4000 + 6 = 4006 bytes, so nothing may be padded to a
    // full word.
    const int16_t halves[3] = {1, -2, 3};
    const int three = 3;
    fm1207_(&binary, &three, halves, &status);
    EXPECT_EQ(close(binary), 0);
    EXPECT_EQ(read_file(path("data.mdf")).size(), 4006u);

    const int in = open_binary("data.mdf", CFI_ACCESS_READ, 26);
    ASSERT_GE(in, 0);
    std::vector<int> back(1000, 0);
    // A read of zero words succeeds and must not move the position; the reads that follow rely on
    // starting at byte 0.
    const int zero = 0;
    fm1101_(&in, &zero, back.data(), &status);
    EXPECT_EQ(status, 0);
    const int part = 600;
    fm1101_(&in, &part, back.data(), &status);
    EXPECT_EQ(status, 0);
    int position[2] = {};
    // The position is a pair of block and byte within the block, with blocks of 512 bytes: 600
    // words are 2400 bytes, which is block 4, byte 352.
    fm1310_(&in, position, &status);
    EXPECT_EQ(position[0], 2400 / 512);
    EXPECT_EQ(position[1], 2400 % 512);
    const int rest = 400;
    // This read continues where the first one stopped, so comparing the whole vector also proves
    // that no byte was lost or repeated between the two.
    fm1101_(&in, &rest, back.data() + 600, &status);
    EXPECT_EQ(back, out);
    int16_t half_back[3] = {};
    fm1107_(&in, &three, half_back, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(half_back[1], -2);
    // The file is now used up exactly, so a read that gets no byte at all reports the end of the
    // file.
    fm1101_(&in, &one, words, &status);
    EXPECT_EQ(status, CFI_END_OF_FILE);
    // back to a word and read it again
    const int at[2] = {0, 8};
    fm1311_(&in, at, &status);
    EXPECT_EQ(status, 0);
    fm1101_(&in, &one, words, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(words[0], out[2]);
    int value = 0;
    const int size_attribute = 6, kind_attribute = 3;
    fm1440_(&in, &size_attribute, &value, &status);
    EXPECT_EQ(value, 4006);
    fm1440_(&in, &kind_attribute, &value, &status);
    EXPECT_EQ(value, CFI_KIND_BINARY);
    CMSG spec{};
    const int spec_attribute = 10;
    fm1440_(&in, &spec_attribute, &spec, &status);
    EXPECT_EQ(str(spec), path("data.mdf"));
    // An unknown attribute number is refused with its own status, distinct from that of a channel
    // that is not open.
    const int bad_attribute = 99;
    fm1440_(&in, &bad_attribute, &value, &status);
    EXPECT_EQ(status, CFI_BAD_PARAMETER);
    EXPECT_EQ(close(in), 0);
    // The helper still passes the old channel number, so this is a true second close and not a
    // close of -1.
    EXPECT_EQ(close(in), CFI_FILE_NOT_OPEN);

    // names and files
    CMSG name = cm("report"), with_extension{};
    // The type supplies the extension: 26 turns "report" into "report.mdf".
    type = 26;
    fm1830_(&name, &type, &with_extension, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(str(with_extension), "report.mdf");
    CMSG directory = cm(dir), file = cm("data.mdf"), merged{};
    type = 0;
    fm1860_(&directory, &type, &file, &merged, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(str(merged), path("data.mdf"));
    CMSG global{};
    fm1840_(&file, &type, &global, &status);
    EXPECT_EQ(status, 0);
    // A name of 31 characters is already too long; it is refused by length alone, as no such file
    // has to exist.
    CMSG long_name = cm(std::string(31, 'a'));
    fm1840_(&long_name, &type, &global, &status);
    EXPECT_EQ(status, -172);
    fm1500_(&merged, &type, &status);
    EXPECT_EQ(status, 0);
    // A missing file in a directory that exists gives the positive status 1, while a missing
    // directory on the way gives a negative error. Callers can thus tell "not there yet" from
    // "cannot be there".
    CMSG absent = cm(path("absent.dat"));
    fm1500_(&absent, &type, &status);
    EXPECT_EQ(status, 1);
    CMSG nowhere = cm(path("no/such/file.dat"));
    fm1500_(&nowhere, &type, &status);
    EXPECT_EQ(status, CFI_DIRECTORY_NOT_FOUND);

    // a listing of the directory
    CMSG pattern = cm("*.mdf");
    const int ignored = 0;
    access = CFI_ACCESS_READ;
    // The listing comes back as a channel in the status, so it has to be closed like any other.
    fm1060_(&directory, &access, &ignored, &pattern, &status);
    ASSERT_GE(status, 0);
    EXPECT_EQ(close(status), 0);
    CMSG long_pattern = cm(std::string(31, 'p'));
    fm1060_(&directory, &access, &ignored, &long_pattern, &status);
    EXPECT_EQ(status, -171);

    // copy: byte-identical, another file
    CMSG copy_name = cm(path("copy.mdf"));
    const int mode = 0, file_type = 26;
    fm1700_(&merged, &copy_name, &mode, &file_type, &file_type, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(path("copy.mdf")), read_file(path("data.mdf")));
    struct stat a {}, b {};
    ASSERT_EQ(stat(path("data.mdf").c_str(), &a), 0);
    ASSERT_EQ(stat(path("copy.mdf").c_str(), &b), 0);
    // Equal contents would also be found if the copy were only a link to the source; device and
    // inode together show that it is a separate file.
    EXPECT_FALSE(a.st_dev == b.st_dev && a.st_ino == b.st_ino);
    // a name that differs only in case is another file
    CMSG upper = cm(path("DATA.MDF"));
    fm1700_(&merged, &upper, &mode, &file_type, &file_type, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(path("DATA.MDF")), read_file(path("data.mdf")));
    // Removed again so that the directory holds only the files the later steps expect.
    ASSERT_EQ(unlink(path("DATA.MDF").c_str()), 0);
    const int bad_mode = 4;
    fm1700_(&merged, &copy_name, &bad_mode, &file_type, &file_type, &status);
    EXPECT_EQ(status, -177);

    // delete
    fm1510_(&copy_name, &file_type, &status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(exists(path("copy.mdf")));

    // the login name
    CMSG user{};
    const int code = 12;
    // For this code the result is a text, so the address passed is that of a CMSG instead of an
    // integer.
    fm1920_(&code, &user, &status);
    EXPECT_EQ(status, 0);
    EXPECT_GT(user.count, 0u);
    EXPECT_LE(user.count, 16u);

    // stop: channels still open are closed (discarded)
    const int left_open = open_binary("scratch.dat", CFI_ACCESS_CREATE);
    ASSERT_GE(left_open, 0);
    fm1901_(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FM__open_control(left_open), nullptr);
    EXPECT_EQ(cfiCom.flags & CFI_OPTION_STARTED, 0);
    // A stop must leave a state from which the file manager can be started again in the same
    // process.
    fm1900_(&status); // starts again
    EXPECT_EQ(status, 0);
    EXPECT_NE(cfiCom.flags & CFI_OPTION_STARTED, 0);
}

// ---- copies onto the source itself, failed saves --------------------------------------------

/* A copy or a move whose destination reaches the source file, by whatever name: refused with
   "File already exists", and nothing changes. */
TEST_F(Fm, CopyOrMoveOntoItselfIsRefused)
{
    start();
    ASSERT_EQ(mkdir(path("w").c_str(), 0700), 0);
    ASSERT_EQ(symlink("w", path("wl").c_str()), 0);               // another name of the directory
    write_file(path("w/src.dat"), "the only copy");
    // The hard link is a second directory entry for the same inode. Writing through it would
    // destroy the source, although the two names have nothing in common.
    ASSERT_EQ(link(path("w/src.dat").c_str(), path("w/hard.dat").c_str()), 0);
    ASSERT_EQ(symlink("src.dat", path("w/soft.dat").c_str()), 0); // another name of the file
    struct stat before {};
    // The inode and contents recorded here are compared after every case, so each case starts from
    // the same untouched source.
    ASSERT_EQ(stat(path("w/src.dat").c_str(), &before), 0);
    const std::set<std::string> names = kvtest::names_in(path("w"));

    const int copy = 0, replace = 1, newer = 2, move = 33, move_replacing = 33 | 1;
    const struct {
        std::string destination;
        int mode;
    } cases[] = {
        {"w/src.dat", copy},        {"w/src.dat", move},
        {"wl/src.dat", copy},       {"wl/src.dat", replace},
        {"wl/src.dat", newer},      {"wl/src.dat", move},
        {"wl/src.dat", move_replacing},
        {"w/hard.dat", replace},    {"w/hard.dat", move_replacing},
        {"w/soft.dat", replace},    {"wl/soft.dat", move_replacing},
        {path("wl/./src.dat"), replace},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.destination + " mode " + std::to_string(c.mode));
        CMSG from = cm("w/src.dat"), to = cm(c.destination);
        const int type = 0;
        // Preset to a value that is neither success nor the expected error, so a call that sets
        // nothing is noticed.
        int status = 1;
        fm1700_(&from, &to, &c.mode, &type, &type, &status);
        EXPECT_EQ(status, CFI_FILE_EXISTS);
        struct stat after {};
        ASSERT_EQ(stat(path("w/src.dat").c_str(), &after), 0);
        // An unchanged inode proves that the source was not replaced by a new file with the same
        // contents.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u); // the hard link still holds
        EXPECT_EQ(read_file(path("w/src.dat")), "the only copy");
        // The set of names would show a working file left behind by a refused copy, or a source
        // renamed away.
        EXPECT_EQ(kvtest::names_in(path("w")), names);
        // Both ends of a copy may be opened before the refusal; no channel may remain in the table
        // afterwards.
        int open_channels = 0;
        for (int i = 0; i < FM__table_length(); ++i)
            open_channels += FM__open_control(i) != nullptr;
        EXPECT_EQ(open_channels, 0);
    }
    // a move to another name does move
    CMSG from = cm("wl/src.dat"), to = cm("w/moved.dat");
    const int type = 0;
    int status = 1;
    fm1700_(&from, &to, &move, &type, &type, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(path("w/moved.dat")), "the only copy");
    EXPECT_FALSE(exists(path("w/src.dat")));
}

/* Writes through the file manager that fail (at a write, or at the close when the last bytes
   are written): the close with keep reports the failure, a new file is gone, an old one is
   intact, and no other file is left. */
TEST_F(Fm, FailedWritesLeaveNoPartialFile)
{
    start();
    // The sizes are chosen against the limit of 500 bytes set below. One line of 800 or two writes
    // of 400 stay buffered and fail at the close; 12000 bytes in all overflow the buffer and fail
    // during a write.
    const struct {
        const char *what;
        bool text;
        size_t chunk;     /* bytes of one line or one write of words */
        size_t chunks;
        bool existing;    /* a file was there before */
        bool write_fails; /* the failure comes at a write, else at the close */
    } cases[] = {
        {"text line, new file", true, 800, 1, false, false},
        {"text line, old file", true, 800, 1, true, false},
        {"text lines past the stream's buffer, old file", true, 3000, 4, true, true},
        {"binary words, new file", false, 400, 2, false, false},
        {"binary words, old file", false, 400, 2, true, false},
        {"binary words past the channel's buffer, new file", false, 400, 30, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = path("save.dat");
        // Clears what an earlier case left, so that "new file" really starts without one.
        unlink(target.c_str());
        if (c.existing)
            write_file(target, "old contents");
        // Taken after the old file is written: the names must be the same at the end, with that
        // file present or absent as it was.
        const std::set<std::string> before = kvtest::names_in(dir);
        CMSG name = cm("save.dat");
        const int access = CFI_ACCESS_REPLACE, type = 0;
        // A channel of -1 makes the assertion after the open fail if the open routine leaves its
        // status alone.
        int channel = -1, status = 0, first_failure = 0;
        (c.text ? fm1010_ : fm1000_)(&name, &access, &type, &channel);
        ASSERT_GE(channel, 0);
        const std::string data(c.chunk, 'x');
        if (c.text) {
            // The room for a line must be raised to the size of the chunk first, so that the
            // failure comes from the file size and not from the line length.
            const int line_length = 8, room = static_cast<int>(c.chunk);
            fm1441_(&channel, &line_length, &room, &status);
        }
        {
            // The limit lives only in this block. The close has to happen inside it, because
            // buffered bytes are written there, and it must be gone before the next case writes
            // its old file.
            kvtest::FileSizeLimit limit(500);
            for (size_t i = 0; i < c.chunks; ++i) {
                if (c.text) {
                    const int n = static_cast<int>(c.chunk);
                    fm1210_(&channel, &n, data.data(), &status);
                } else {
                    // The word count is the number of bytes divided by four: 400 bytes are 100
                    // words.
                    const int words = static_cast<int>(c.chunk / 4);
                    fm1201_(&channel, &words, data.data(), &status);
                }
                // Only the first failure is kept, since later writes on the same channel may go on
                // to change the status.
                if (status < 0 && first_failure == 0)
                    first_failure = status;
            }
            EXPECT_EQ(first_failure != 0, c.write_fails);
            // The close reports -120 even when a write had already failed, so a caller that looks
            // only at the close still learns that the file was not saved.
            EXPECT_EQ(close(channel, 0), -120);
        }
        EXPECT_EQ(kvtest::names_in(dir), before);
        if (c.existing) {
            // The old file survives because the new contents never take its place unless they are
            // complete.
            EXPECT_EQ(read_file(target), "old contents");
        }
    }
}

// ---- machine-format conversion -----------------------------------------------------------

class FmConvert : public Fm {
protected:
    void SetUp() override
    {
        // The base set-up must run first: every path below is built from its directory.
        Fm::SetUp();
        bin = path("bin");
        mkdir(bin.c_str(), 0700);
        // Each run of the stub is appended to this file, which lets the tests count conversions
        // and check their arguments.
        log = path("converter.log");
        // The stub logs its arguments, one a line, then a blank line; it copies IN to OUT,
        // appends " converted" to a TEMPLATE file and fails when STUB_FAIL is set.
        const std::string script = "#!/bin/sh\n"
                                   "for a in \"$@\"; do echo \"$a\" >> '" + log + "'; done\n"
                                   "echo >> '" + log + "'\n"
                                   "[ -n \"$STUB_FAIL\" ] && exit 3\n"
                                   "in=; out=; tpl=\n"
                                   "for a in \"$@\"; do case \"$a\" in\n"
                                   "  -IN:*) in=\"${a#-IN:}\";; -OUT:*) out=\"${a#-OUT:}\";;\n"
                                   "  -TEMPLATE:*) tpl=\"${a#-TEMPLATE:}\";; esac; done\n"
                                   "[ -n \"$in\" ] && cp \"$in\" \"$out\"\n"
                                   "[ -n \"$tpl\" ] && printf ' converted' >> \"$tpl\"\n"
                                   "exit 0\n";
        write_file(bin + "/kv2mcon", script);
        // Without the execute permission the stub could not be started as a command.
        chmod((bin + "/kv2mcon").c_str(), 0755);
        const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        // The stub's directory goes in front so that its name is found there first; the old path
        // stays because the script itself calls cp.
        setenv("PATH", (bin + ":" + old_path).c_str(), 1);
        // This format differs from the local one, which is what makes opens convert. A test that
        // wants no conversion overrides it before calling start().
        setenv("KVII_MACHINE_FORMAT", "DEC", 1);
        setenv("KVII_ROOT_DIR", bin.c_str(), 1);
    }
    // Splits the log into runs. Each argument is a line and a blank line ends the run, so the
    // lines "-FILET:3", "-BATCH" and "" become the one string "-FILET:3 -BATCH".
    std::vector<std::string> runs()
    {
        std::vector<std::string> out;
        std::istringstream in(read_file(log));
        std::string line, run;
        while (std::getline(in, line)) {
            if (line.empty()) {
                out.push_back(run);
                run.clear();
            } else {
                run += (run.empty() ? "" : " ") + line;
            }
        }
        return out;
    }
    // Counts the converter's working directories by the first eight characters of their names,
    // "kv2mcon."; zero means that every one was removed.
    int private_directories()
    {
        int n = 0;
        if (DIR *d = opendir(dir.c_str())) {
            while (const dirent *e = readdir(d))
                n += std::strncmp(e->d_name, "kv2mcon.", 8) == 0;
            closedir(d);
        }
        return n;
    }
    std::string bin, log;
};

TEST_F(FmConvert, ReadOpenConvertsIntoPrivateCopyAndCloseRemovesIt)
{
    start();
    write_file(path("part.mdf"), "machine data");
    // Type 1026 is 1000 more than the 26 used elsewhere for this extension, and the open converts
    // all the same.
    const int channel = open_binary(path("part.mdf"), CFI_ACCESS_READ, 1026);
    ASSERT_GE(channel, 0);
    // The conversion has to be finished when the open returns, because the channel reads the
    // converted copy.
    std::vector<std::string> r = runs();
    ASSERT_EQ(r.size(), 1u);
    CMSG spec{};
    int status = 0;
    const int spec_attribute = 10;
    fm1440_(&channel, &spec_attribute, &spec, &status);
    // The channel's own specification names the private copy, not the file that was asked for;
    // this is how the test learns the path.
    const std::string copy = str(spec);
    EXPECT_EQ(r[0], "-FILET:3 -BATCH -SOURCE:DEC -DEST:ULT -IN:" + path("part.mdf") + " -OUT:" +
                        copy);
    // the copy lives alone in a directory of its own, readable by the user only
    const std::string private_dir = copy.substr(0, copy.rfind('/'));
    EXPECT_NE(private_dir, dir);
    struct stat st {};
    ASSERT_EQ(stat(private_dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    char data[12];
    const int n = 12;
    fm1103_(&channel, &n, data, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(data, 12), "machine data");
    EXPECT_EQ(FM__converted_count(), 1);
    EXPECT_EQ(close(channel), 0);
    // The copy has to go before its directory, which can only be removed when empty.
    EXPECT_FALSE(exists(copy));
    EXPECT_FALSE(exists(private_dir));
    EXPECT_EQ(private_directories(), 0);
    EXPECT_EQ(FM__converted_count(), 0);
    EXPECT_EQ(runs().size(), 1u); // a read channel is not converted back
    EXPECT_EQ(read_file(path("part.mdf")), "machine data");
}

TEST_F(FmConvert, WriteCloseConvertsBackWithTemplate)
{
    start();
    // The file is written in local format under its real name. Nothing runs at the open; the entry
    // made there tells the close to convert.
    const int channel = open_binary(path("out.sbf"), CFI_ACCESS_CREATE, 95);
    ASSERT_GE(channel, 0);
    EXPECT_TRUE(runs().empty());
    // All four bytes of the word are equal, so the file reads "AAAA" whatever the byte order of
    // the machine.
    const int n = 1, word = 0x41414141;
    int status = 0;
    fm1201_(&channel, &n, &word, &status);
    EXPECT_EQ(close(channel), 0);
    std::vector<std::string> r = runs();
    ASSERT_EQ(r.size(), 1u);
    // Source and destination have changed places compared with the reading case, and the file is
    // converted in place through -TEMPLATE instead of -IN and -OUT.
    EXPECT_EQ(r[0], "-FILET:4 -BATCH -DEST:DEC -SOURCE:ULT -TEMPLATE:" + path("out.sbf"));
    // The suffix stands after the data, which proves that the channel's bytes had reached the file
    // before the converter started.
    EXPECT_EQ(read_file(path("out.sbf")), "AAAA converted");
    EXPECT_EQ(FM__converted_count(), 0);
}

TEST_F(FmConvert, ConverterFailureGivesConversionError)
{
    start();
    write_file(path("part.clf"), "abc");
    // The stub inherits this variable and exits with 3 after it has logged its arguments, so a
    // failed run is still counted.
    setenv("STUB_FAIL", "1", 1);
    EXPECT_EQ(open_binary(path("part.clf"), CFI_ACCESS_READ, 21), CFI_CONVERSION_ERROR);
    EXPECT_EQ(FM__converted_count(), 0);
    // The failed open must also give back its place in the channel table, not only the converted
    // entry.
    for (int i = 0; i < FM__table_length(); ++i)
        EXPECT_EQ(FM__open_control(i), nullptr);
    // no private directory is left behind in the temporary directory
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(private_directories(), 0);

    // a write-back that fails: -96 from the close, and the channel is gone
    const int channel = open_binary(path("w.clf"), CFI_ACCESS_CREATE, 21);
    ASSERT_GE(channel, 0);
    // The close reports the failed conversion, yet it still releases the channel and the entry; a
    // caller cannot close a second time to try again.
    EXPECT_EQ(close(channel), CFI_CONVERSION_ERROR);
    EXPECT_EQ(FM__open_control(channel), nullptr);
    EXPECT_EQ(FM__converted_count(), 0);
    EXPECT_TRUE(exists(path("w.clf"))); // left in local format
}

TEST_F(FmConvert, NoConversionCases)
{
    start();
    write_file(path("a.mdf"), "data");
    // access + 100 never converts, nor does the close
    int channel = open_binary(path("a.mdf"), 101, 26);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(close(channel), 0);
    // a type that is not convertible
    channel = open_binary(path("a.mdf"), CFI_ACCESS_READ, 2);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(close(channel), 0);
    // disposition + 100 on a converting write channel drops the entry without converting
    channel = open_binary(path("b.mdf"), CFI_ACCESS_CREATE, 26);
    ASSERT_GE(channel, 0);
    // The entry exists as soon as the file is opened for writing, although the converter would run
    // only at the close.
    EXPECT_EQ(FM__converted_count(), 1);
    EXPECT_EQ(close(channel, 100), 0);
    EXPECT_EQ(FM__converted_count(), 0);
    // a discarded write channel is not converted back
    channel = open_binary(path("c.mdf"), CFI_ACCESS_CREATE, 26);
    EXPECT_EQ(close(channel, 1), 0);
    // One check at the end covers all four channels above: the converter must not have been
    // started for any of them.
    EXPECT_TRUE(runs().empty());
    EXPECT_EQ(read_file(path("a.mdf")), "data");
}

TEST_F(FmConvert, SameRepresentationIsPlainOpen)
{
    // This replaces the format chosen by the fixture, and it has to come before start() to take
    // effect.
    setenv("KVII_MACHINE_FORMAT", "ULT", 1);
    start();
    write_file(path("a.mdf"), "data");
    const int channel = open_binary(path("a.mdf"), CFI_ACCESS_READ, 26);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(FM__converted_count(), 0);
    EXPECT_EQ(close(channel), 0);
    EXPECT_TRUE(runs().empty());
}

TEST_F(FmConvert, ClosedChannelsLeaveNoStaleEntry)
{
    start();
    write_file(path("in.mdf"), "remote");
    const int converted = open_binary(path("in.mdf"), CFI_ACCESS_READ, 26);
    ASSERT_GE(converted, 0);
    CMSG spec{};
    int status = 0;
    const int spec_attribute = 10;
    fm1440_(&converted, &spec_attribute, &spec, &status);
    const std::string copy = str(spec);
    // a close-all closes the unmarked channel: its entry and copy go with it
    fm1410_();
    EXPECT_EQ(FM__open_control(converted), nullptr);
    EXPECT_EQ(FM__converted_count(), 0);
    EXPECT_FALSE(exists(copy));
    // the same channel number, reused by a plain open, closes without conversion or deletion
    write_file(path("local.mdf"), "local");
    const int plain = open_binary(path("local.mdf"), 101, 26);
    // Getting the same number back is a condition of this test: an entry left from the earlier
    // channel would now be applied to the wrong file.
    ASSERT_EQ(plain, converted);
    EXPECT_EQ(close(plain), 0);
    EXPECT_EQ(read_file(path("local.mdf")), "local");
    EXPECT_EQ(runs().size(), 1u);

    // the same through the stop of the file manager
    const int written = open_binary(path("w.mdf"), CFI_ACCESS_CREATE, 26);
    ASSERT_GE(written, 0);
    // Here the entry belongs to a write channel, and the stop discards the channel, so it must
    // drop the entry without running the converter.
    fm1901_(&status);
    EXPECT_EQ(FM__converted_count(), 0);
    fm1900_(&status);
    write_file(path("other.mdf"), "other");
    const int again = open_binary(path("other.mdf"), 101, 26);
    EXPECT_EQ(again, written);
    EXPECT_EQ(close(again), 0);
    // Still the single run of the first read: neither the stop nor the close of the reused number
    // has started another.
    EXPECT_EQ(runs().size(), 1u);
    EXPECT_EQ(read_file(path("other.mdf")), "other");
}

TEST_F(FmConvert, MachineNames)
{
    start();
    // The whole name has to match: "ULTX" is refused although it begins with a known name, while a
    // trailing blank, as in "IBM ", is accepted. On a refusal the row is 0.
    const struct {
        const char *name;
        int row;
        int status;
    } cases[] = {{"DEC", 2, 0}, {"ULTX", 0, -182}, {"", 0, -182}, {"ULT", 7, 0}, {"IBM ", 10, 0}};
    for (const auto &c : cases) {
        CMSG n = cm(c.name);
        int row = -1, status = 1;
        fm1874_(&n, &row, &status);
        EXPECT_EQ(row, c.row) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
    }
    // Left without a value on purpose: the string comparison works only if the routine writes the
    // terminator after its four characters.
    char tag[5];
    // Row 66 is 64 + 2 and gives the same tag as row 2; row 40 has no name and gives question
    // marks.
    const int rows[] = {2, 66, 40};
    const char *tags[] = {"DEC ", "DEC ", "????"};
    for (int i = 0; i < 3; ++i) {
        fm1873_(&rows[i], tag);
        EXPECT_STREQ(tag, tags[i]);
    }
}

// ---- options, parameters, the disabled routine ------------------------------------------

// A scratch file of the run, opened for update and marked, is written in place: the same file
// keeps the words, no second file appears beside it. A replacing open of the same kind of file
// still writes a new file and renames it over. Marking needs an open channel.
TEST_F(Fm, UpdateWritesInPlaceAndReplaceMakesANewFile)
{
    start();
    const struct {
        const char *what;
        int access;
        bool same_file;
    } cases[] = {
        {"update", CFI_ACCESS_UPDATE, true},
        {"replace", CFI_ACCESS_REPLACE, false},
    };
    const int32_t words[] = {7, 1, 42, -5, 0x41424344};
    const int n = static_cast<int>(std::size(words));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = path("scratch.mdf");
        unlink(target.c_str());
        // Both cases begin with an existing empty file, whose inode is the mark by which "in
        // place" and "replaced" are told apart.
        write_file(target, "");
        struct stat before {};
        ASSERT_EQ(stat(target.c_str(), &before), 0);
        const std::set<std::string> names = kvtest::names_in(dir);
        const int channel = open_binary("scratch.mdf", c.access);
        ASSERT_GE(channel, 0);
        int status = 0;
        fm1201_(&channel, &n, words, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(close(channel, 0), 0);
        struct stat after {};
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        // The old file exists until the new one is renamed over it, so a replacement cannot happen
        // to carry the same inode number.
        EXPECT_EQ(after.st_ino == before.st_ino, c.same_file);
        EXPECT_EQ(kvtest::names_in(dir), names);
        // The contents must be the same in both cases; only the way they reach the disk differs.
        EXPECT_EQ(read_file(target),
                  std::string(reinterpret_cast<const char *>(words), sizeof words));
    }
}

TEST_F(Fm, OptionWordsFromEnvironment)
{
    // One string holds several option words. Letter case does not matter, as "PurgeKeep" shows,
    // and an unknown word with a value is passed over without stopping the start.
    setenv("KVII_OPTION", "-prefix=#%&-upper-osedit-PurgeKeep=x1y2-unknown=5", 1);
    start();
    EXPECT_EQ(cfiCom.prefix[0], '#');
    EXPECT_EQ(cfiCom.prefix[1], '%');
    EXPECT_EQ(cfiCom.flags & CFI_OPTION_CASE_MASK, CFI_OPTION_UPPER);
    EXPECT_NE(cfiCom.flags & CFI_OPTION_OSEDIT, 0);
    // Only the digits of the value count: "x1y2" is read as 12.
    EXPECT_EQ(cfiCom.purge_keep, 12);
    EXPECT_EQ(cfiCom.program_code, 2);
    EXPECT_EQ(cfiCom.disabled_routine, 0);
}

TEST_F(Fm, DebugOptionDisablesRoutine)
{
    setenv("KVII_OPTION", "-DEBUG=1400", 1);
    start();
    EXPECT_EQ(cfiCom.disabled_routine, 1400);
    // The cast compares the field as 16 unsigned bits, so the check holds whether the field itself
    // is signed or not.
    EXPECT_EQ(static_cast<uint16_t>(cfiCom.disabled_companion), 65535);
    int channel = open_binary("x.dat", CFI_ACCESS_CREATE);
    const int keep = 0;
    int status = 12345, variable = channel;
    // Called directly and not through the helper, which expects the channel variable to become -1.
    // A disabled routine returns at once and touches neither argument.
    fm1400_(&variable, &keep, &status);
    EXPECT_EQ(status, 12345); // untouched
    EXPECT_EQ(variable, channel);
    EXPECT_NE(FM__open_control(channel), nullptr);
    // fm1940_ moves the hook to another routine
    const int16_t routine = 1441, companion = 0;
    fm1940_(&routine, &companion);
    EXPECT_EQ(close(channel), 0);
    const int attribute = 99, value = 0;
    status = 7;
    // The channel is closed and the attribute is not valid, so a routine that ran would report an
    // error; the 7 shows that it did not run.
    fm1441_(&channel, &attribute, &value, &status);
    EXPECT_EQ(status, 7);
}

TEST_F(Fm, DebugOptionOutOfRangeDoesNothing)
{
    for (const char *value : {"-DEBUG=999", "-DEBUG=3000"}) {
        // The common block is global and keeps its values, so it is reset to stop one pass from
        // influencing the next.
        cfiCom = CFI_com_t{};
        setenv("KVII_OPTION", value, 1);
        int status = 1;
        SYS_init_basics();
        fm1900_(&status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(cfiCom.disabled_routine, 0) << value;
        // Stopped inside the loop so that the next value is read by a real start.
        fm1901_(&status);
    }
}

TEST_F(Fm, StartFailsWhereTheCurrentDirectoryCannotBeTaken)
{
    // a current directory longer than a file specification may be
    std::string deep = dir;
    // Every level adds 31 characters, so the loop ends with a path of more than 140, built from
    // directories that really exist.
    while (deep.size() <= 140) {
        deep += "/" + std::string(30, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    // With the variable gone, the directory has to come from the process itself, which is the long
    // one just entered.
    unsetenv("cwd");
    setenv("KVII_OPTION", "-upper", 1);
    SYS_init_basics();
    int status = 0;
    fm1900_(&status);
    EXPECT_EQ(status, CFI_CANNOT_SET_DIRECTORY);
    EXPECT_EQ(cfiCom.flags & CFI_OPTION_STARTED, 0);
    // The option word was read before the directory failed, so the failure has to take its effect
    // back.
    EXPECT_EQ(cfiCom.flags & CFI_OPTION_CASE_MASK, 0); // cleared for the second attempt
}

TEST_F(Fm, Parameters)
{
    int status = 5;
    // A stop without a start is harmless and reports success.
    fm1901_(&status); // never started
    EXPECT_EQ(status, 0);
    start();
    int value = 0;
    // Code 1010 is 1000 + 10 and reads the same value as 10.
    const struct {
        int code;
        int value;
        int status;
    } reads[] = {{10, 2, 0}, {1010, 2, 0}, {13, 4, 0}, {11, 0, 0}, {14, 253, 0}, {1021, 103, 0}};
    for (const auto &r : reads) {
        // Set before each read so that a value left from the previous code cannot pass for the
        // right answer.
        value = -1;
        fm1920_(&r.code, &value, &status);
        EXPECT_EQ(status, r.status) << r.code;
        EXPECT_EQ(value, r.value) << r.code;
    }
    const int unknown = 99;
    fm1920_(&unknown, &value, &status);
    EXPECT_EQ(status, CFI_INVALID_REQUEST);

    const int case_code = 23;
    const int bad = 96, hi = 256;
    fm1921_(&case_code, &bad, &status);
    EXPECT_EQ(status, CFI_BAD_PARAMETER);
    fm1921_(&case_code, &hi, &status);
    EXPECT_EQ(status, 0);
    fm1920_(&case_code, &value, &status);
    EXPECT_EQ(value, 256);
    // The letter-case setting shares one word with the other flags, so storing it must replace
    // only its own bits and leave the started flag alone.
    EXPECT_NE(cfiCom.flags & CFI_OPTION_STARTED, 0);
    // Parameter 13 keeps the low 16 bits: 0x12345 is accepted and comes back as 0x2345. Adding
    // 1000 to the code, which is allowed for a read, is refused here.
    const int thirteen = 13, big = 0x12345, t1013 = 1013;
    fm1921_(&thirteen, &big, &status);
    EXPECT_EQ(status, 0);
    fm1920_(&thirteen, &value, &status);
    EXPECT_EQ(value, 0x2345);
    fm1921_(&t1013, &big, &status);
    EXPECT_EQ(status, CFI_BAD_PARAMETER);
    // These codes cannot be set, although some of them, such as 11 and 14, can be read above.
    for (int code : {14, 16, 17, 18, 21, 11, 24}) {
        fm1921_(&code, &big, &status);
        EXPECT_EQ(status, CFI_BAD_PARAMETER) << code;
    }
    CMSG text = cm("remembered"), back{};
    const int fifteen = 15, nineteen = 19;
    fm1921_(&fifteen, &text, &status);
    fm1920_(&fifteen, &back, &status);
    EXPECT_EQ(str(back), "remembered");
    fm1921_(&nineteen, &big, &status);
    EXPECT_NE(cfiCom.flags & CFI_OPTION_REQUEST, 0);
}

// ---- transfers and attributes --------------------------------------------------------------

TEST_F(Fm, ShortReadsRecordsAndConversions)
{
    start();
    write_file(path("forty.dat"), std::string(40, 'z'));
    int channel = open_binary("forty.dat", CFI_ACCESS_READ);
    char buffer[100];
    const int hundred = 100;
    int status = 0;
    // A short read returns the number of bytes as a positive status: 100 were asked for and 40
    // were there. A caller must not take every non-zero status for an error.
    fm1109_(&channel, &hundred, buffer, &status);
    EXPECT_EQ(status, 40);
    int pending = 1;
    const int pending_attribute = 5;
    fm1440_(&channel, &pending_attribute, &pending, &status);
    EXPECT_EQ(pending, 0);
    fm1109_(&channel, &hundred, buffer, &status);
    EXPECT_EQ(status, CFI_END_OF_FILE);
    fm1440_(&channel, &pending_attribute, &pending, &status);
    // Here the end of file is reported but not kept pending, unlike on a text channel.
    EXPECT_EQ(pending, 0);
    close(channel);

    // records: count word plus data padded to a word; a short room leaves the rest
    channel = open_binary("records.dat", CFI_ACCESS_CREATE);
    // The count comes first and the data follows at once, the layout in which the record is passed
    // and stored. Five bytes are padded to eight, so with the count word the file has 12 bytes.
    struct {
        int32_t count;
        char data[32];
    } record{5, "abcde"}, long_record{25, "abcdefghijklmnopqrstuvwxy"};
    fm1205_(&channel, &record, &status);
    EXPECT_EQ(status, 0);
    int size = 0;
    const int size_attribute = 6;
    fm1440_(&channel, &size_attribute, &size, &status);
    EXPECT_EQ(size, 12);
    close(channel);
    // append 25 raw bytes after a length word
    write_file(path("records.dat"),
               std::string("\x19\0\0\0", 4) + std::string(long_record.data, 25));
    channel = open_binary("records.dat", CFI_ACCESS_READ);
    // On entry the count states the room for data, here 10 bytes, and on return the number
    // delivered.
    struct {
        int32_t count;
        char data[32];
    } in{10, {}};
    fm1105a_(&channel, &in, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(in.count, 10);
    EXPECT_EQ(std::string(in.data, 10), "abcdefghij");
    // The record holds 25 bytes and 10 were taken, so the next byte in the file is the eleventh,
    // 'k'. The rest of a cut record is not skipped.
    char next = 0;
    fm1103_(&channel, &one_, &next, &status);
    EXPECT_EQ(next, 'k');
    close(channel);

    // big-endian words: the caller's integers are left swapped
    channel = open_binary("unx.dat", CFI_ACCESS_CREATE);
    // The array is not const because the routine swaps it in place: after the write the caller's
    // 0x01020304 reads 0x04030201 and has to be restored before it is used again.
    int words[2] = {0x01020304, 7};
    const int two = 2;
    fm1201u_(&channel, &two, words, &status);
    EXPECT_EQ(words[0], 0x04030201);
    close(channel);
    EXPECT_EQ(read_file(path("unx.dat")), std::string("\1\2\3\4\0\0\0\7", 8));
    channel = open_binary("unx.dat", CFI_ACCESS_READ);
    int back[2] = {};
    // Reading swaps once more, so the words come back in the order the machine uses.
    fm1101u_(&channel, &two, back, &status);
    EXPECT_EQ(back[0], 0x01020304);
    EXPECT_EQ(back[1], 7);
    close(channel);
}

TEST_F(Fm, TextLimitRewindAndBuffer)
{
    start();
    CMSG name = cm("t.txt");
    int access = CFI_ACCESS_CREATE, type = 0, status = 0;
    fm1010_(&name, &access, &type, &status);
    const int text = status;
    std::string long_line(1025, 'q');
    // The longest line allowed is 1024 characters. One more raises an error when the checking
    // level is 1 or higher, and passes without one at level 0.
    const int accepted = 1024, refused = 1025;
    fm1210_(&text, &accepted, long_line.c_str(), &status);
    EXPECT_EQ(status, 0);
    const int code = kv::catch_errors([&] { fm1210_(&text, &refused, long_line.c_str(), &status); });
    if (MACH__checking_level >= 1)
        EXPECT_NE(code, 0);
    else
        EXPECT_EQ(code, 0);
    close(text);

    // rewind clears a pending end of file; a block channel refuses
    access = CFI_ACCESS_READ;
    fm1010_(&name, &access, &type, &status);
    const int reader = status;
    char line[2000];
    int length = 0;
    while (status == 0)
        fm1110_(&reader, &length, line, &status);
    EXPECT_EQ(status, CFI_END_OF_FILE);
    fm1320_(&reader, &status);
    EXPECT_EQ(status, 0);
    // A successful read proves that the rewind cleared the pending state and did not just report
    // success.
    fm1110_(&reader, &length, line, &status);
    EXPECT_EQ(status, 0);
    close(reader);
    fm1020_(&name, &access, &type, &status);
    const int block = status;
    ASSERT_GE(block, 0);
    fm1320_(&block, &status);
    // The two refusals differ: the rewind knows the channel but cannot serve it, while the word
    // positioning treats a block channel as not open.
    EXPECT_EQ(status, CFI_INVALID_REQUEST);
    const int at[2] = {0, 0};
    fm1311_(&block, at, &status);
    EXPECT_EQ(status, CFI_FILE_NOT_OPEN);
    close(block);

    // buffer size of a fresh binary channel
    const int channel = open_binary("buf.dat", CFI_ACCESS_CREATE);
    // The values on both sides of the accepted range, 0 and 17, must be refused.
    for (int blocks : {0, 17}) {
        fm1430_(&channel, &blocks, &status);
        EXPECT_EQ(status, CFI_BAD_PARAMETER);
    }
    const int four = 4, twelve = 12;
    fm1430_(&channel, &four, &status);
    EXPECT_EQ(status, 0);
    // Four blocks of 512 bytes would be 2048, yet the buffer comes out at 4096; twelve blocks give
    // exactly 6144 below.
    EXPECT_EQ(FM__open_control(channel)->buffer_size, 4096);
    fm1430_(&channel, &twelve, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(FM__open_control(channel)->buffer_size, 6144);
    close(channel);
}

TEST_F(Fm, HeaderVersionKeepsThePosition)
{
    start();
    // The version is the halfword at byte 8. In the second case its bytes are swapped, and it
    // still has to be read as 3; in the third the name in the header is wrong, so no version is
    // given.
    const struct {
        std::string bytes;
        int status;
        int version;
    } cases[] = {
        {std::string("\x10\0KVII\0\0\x03\0tail", 14), 0, 3},
        {std::string("\x10\0KVII\0\0\0\x03tail", 14), 0, 3}, // byte-swapped
        {std::string("\x10\0XXXX\0\0\x03\0tail", 14), -150, -1},
    };
    for (const auto &c : cases) {
        write_file(path("h.prt"), c.bytes);
        const int channel = open_binary("h.prt", CFI_ACCESS_READ);
        char first = 0;
        const int one = 1, attribute = 14;
        int status = 0, version = -1;
        // One byte is read first to put the channel at a position other than 0. The query has to
        // look at the start of the file and then return to byte 1.
        fm1103_(&channel, &one, &first, &status);
        fm1440_(&channel, &attribute, &version, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(version, c.version);
        int position = -1;
        fm1310a_(&channel, &position, &status);
        EXPECT_EQ(position, 1);
        close(channel);
    }
}

TEST_F(Fm, ListingsMarksAndCloseAll)
{
    start();
    ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
    CMSG directory = cm(dir), pattern = cm(""), sub = cm("sub");
    const int access = CFI_ACCESS_READ, ignored = 0;
    int status = 0;
    fm1060_(&directory, &access, &ignored, &pattern, &status);
    const int parent = status;
    ASSERT_GE(parent, 0);
    // The child is opened through the parent's channel and a bare name, so it depends on the
    // parent staying open.
    fm1061_(&parent, &sub, &status);
    const int child = status;
    ASSERT_GE(child, 0);
    CMSG spec{}, empty = cm("");
    // An empty name asks for the directory itself, which shows that the child stands on "sub" and
    // not on its parent.
    fm1161_(&child, &empty, &spec, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(str(spec), path("sub"));
    const int not_listing = open_binary("x.dat", CFI_ACCESS_CREATE);
    // An open channel of another kind is refused here as if it were closed.
    fm1061_(&not_listing, &sub, &status);
    EXPECT_EQ(status, CFI_FILE_NOT_OPEN);
    // closing the parent closes its child first
    EXPECT_EQ(close(parent), 0);
    EXPECT_EQ(FM__open_control(child), nullptr);

    // a marked channel outlives the close-all and is kept by the stop
    fm1420_(&not_listing, &status);
    EXPECT_EQ(status, 0);
    const int unmarked = open_binary("y.dat", CFI_ACCESS_CREATE);
    fm1410_();
    EXPECT_EQ(FM__open_control(unmarked), nullptr);
    EXPECT_NE(FM__open_control(not_listing), nullptr);
    // The marked file was never closed by the test, yet the stop keeps it, while the unmarked one
    // was discarded by the close-all.
    fm1901_(&status);
    EXPECT_TRUE(exists(path("x.dat")));
    EXPECT_FALSE(exists(path("y.dat")));
    const int gone = 99;
    fm1420_(&gone, &status);
    EXPECT_EQ(status, CFI_FILE_NOT_OPEN);
}

TEST_F(Fm, FileTypeCodes)
{
    start();
    char code[5] = {};
    // The codes are four characters filled with blanks. A type outside the table gives question
    // marks, but type 0 gives blanks.
    const struct {
        int type;
        const char *code;
    } codes[] = {{4, "TEXT"}, {140, "????"}, {0, "    "}, {26, "MDF "}, {5, "KV  "}};
    for (const auto &c : codes) {
        fm1870_(&c.type, code);
        EXPECT_EQ(std::string(code, 4), c.code) << c.type;
    }
    // Lower case is accepted, and a code of digits is taken as the type number itself: "0125" is
    // 125. A number out of range and an unknown code both give 0.
    const struct {
        const char *code;
        int type;
    } types[] = {{"mdf ", 26}, {"0125", 125}, {"0140", 0}, {"zzzz", 0}};
    for (const auto &t : types) {
        int type = -1;
        fm1871_(t.code, &type);
        EXPECT_EQ(type, t.type) << t.code;
    }
    int kind = 0;
    const int directory_type = 100, bad = 140;
    fm1872_(&directory_type, &kind);
    EXPECT_EQ(kind, 3);
    fm1872_(&bad, &kind);
    EXPECT_EQ(kind, 0);
}

// ---- logical units -------------------------------------------------------------------------

TEST_F(Fm, WorkFileUnits)
{
    start();
    EXPECT_EQ(sys05_(), -1);
    // Slots are counted from 1 by the callers and from 0 in the common block, so slot 1 is slot[0]
    // below.
    const int slot = 1, unit = 16, ignored = 0, mode = 2;
    // An impossible size is preset to show that opening a work file does not report one, in
    // contrast to a disk file.
    int size = -99;
    fm01_(&slot, &unit, &ignored, &mode, &size);
    EXPECT_EQ(size, -99);
    const int id = wfcom.slot[0];
    ASSERT_GT(id, 0);
    // The work file is named after its unit, right-justified in six characters.
    EXPECT_EQ(std::string(wfcom.wf[id].name, 6), "    16");
    EXPECT_EQ(wfcom.wf[id].nints, 512);
    EXPECT_EQ(wfcom.slotFlag[0], 1);
    int data[3] = {1, 2, 3};
    const int three = 3;
    fm21_(&slot, &three, data);
    int flag = 0;
    fm02_(&slot, &flag);
    // Closing a work file sets the flag to 1; for a disk unit the caller's value is left as it
    // was.
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(wfcom.slot[0], -1);
    // reopened with its contents
    fm01_(&slot, &unit, &ignored, &mode, &size);
    int back[3] = {};
    fm11_(&slot, &three, back);
    EXPECT_EQ(back[2], 3);
    fm02_(&slot, &flag);
    // the variable-record open replaces the fixed-record file
    fm01v_(&slot, &unit, &ignored, &mode, &size);
    EXPECT_EQ(wfcom.wf[wfcom.slot[0]].flags & WF_FLAG_FIXED, 0);
    fm02_(&slot, &flag);
}

TEST_F(Fm, DiskUnits)
{
    // The variable with the unit number in its name supplies the file for unit 8. Unit 7 has none,
    // so its open fails with a negative size and leaves the slot free.
    setenv("KVII_08_FILE", path("unit8.dat").c_str(), 1);
    start();
    sys05_();
    const int slot = 2, ignored = 0, create = 2;
    int size = 0;
    const int unset_unit = 7;
    fm01_(&slot, &unset_unit, &ignored, &create, &size);
    EXPECT_LT(size, 0);
    EXPECT_EQ(wfcom.slot[1], -1);

    const int unit = 8;
    fm01_(&slot, &unit, &ignored, &create, &size);
    EXPECT_EQ(size, 0);
    ASSERT_GE(wfcom.slot[1], 0);
    // Each word holds its own index, so a value read later tells directly from which place it
    // came.
    std::vector<int> words(2600);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<int>(i);
    const int n = 2600;
    fm21_(&slot, &n, words.data());
    const int target[2] = {0, 2500}; // word 2500 = byte 10000
    fm05_(&slot, target);
    // The position comes back in blocks of 512 words: 2500 = 4 * 512 + 452. The target was given
    // as block 0, word 2500, so an offset larger than a block is accepted and carried over.
    int position[2] = {};
    fm04_(&slot, position);
    EXPECT_EQ(position[0], 4);
    EXPECT_EQ(position[1], 452);
    // Records count from 1: record 7 of 100 words begins after six records, at word 600, which is
    // 1 * 512 + 88.
    fm06_(&slot, &n_100, &record_7);
    fm04_(&slot, position);
    EXPECT_EQ(position[0], 1);
    EXPECT_EQ(position[1], 88);
    int flag = 9;
    fm02_(&slot, &flag);
    EXPECT_EQ(flag, 9);
    EXPECT_EQ(wfcom.slot[1], -1);

    const int read = 1;
    fm01_(&slot, &unit, &ignored, &read, &size);
    // The file has 2600 words, or 10400 bytes, and the size fits that count in whole units of 1024
    // bytes.
    EXPECT_EQ(size, 10);
    const int word_600[2] = {1, 88};
    fm05_(&slot, word_600);
    int value = 0;
    const int one = 1;
    fm11_(&slot, &one, &value);
    // Block 1, word 88 is the place found for record 7 above, so writing and reading agree on how
    // positions are counted.
    EXPECT_EQ(value, 600);
    fm02_(&slot, &flag);
}

} // namespace
