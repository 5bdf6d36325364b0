// Directories, file facts and access tests: listings with patterns and flags, child listings,
// the channel-level entry reader, owners, protections both ways, dates and access tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <torvo/cfi.h>
#include <torvo/sys.h>

#include "files/files_fixture.h"
#include "files/fmfio_internal.h"
#include "files/ud_internal.h"
#include "foundation/error_internal.h"

namespace {

using namespace filestest;

// A failed stat leaves the zeroed st untouched, so a missing file reads as mode 0. The mask 07777
// keeps the setuid, setgid and sticky bits beside the nine permission bits, so tests can see
// special bits come and go.
unsigned mode_of(const std::string &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Each test starts with a fresh lst directory whose entries each probe one rule: letter case, a
// leading dot, another extension, name length and a subdirectory. Paths are relative, so the base
// SetUp has to run first; results are compared with dir + "/lst".
class UdDir : public FileLayerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FileLayerTest::SetUp());
        ASSERT_EQ(mkdir("lst", 0755), 0);
        write_file("lst/a.prt", "aaaa");
        write_file("lst/B.PRT", "bb");
        write_file("lst/.hidden.prt", "h");
        write_file("lst/notes.txt", "n");
        // 27 + 4 = 31 characters. This name is in none of the expected listings below, while the
        // one of 26 + 4 = 30 is, so 30 is the longest name a listing gives.
        write_file("lst/" + std::string(27, 'x') + ".prt", "31"); // 31 characters
        write_file("lst/" + std::string(26, 'y') + ".prt", "30"); // 30 characters
        ASSERT_EQ(mkdir("lst/sub", 0755), 0);
        write_file("lst/sub/inner.prt", "i");
        write_file("lst/sub/inner.txt", "t");
    }
    /* Every name a listing gives until its end, which must be end_mark. */
    std::set<std::string> names(int channel, int end_mark = 2)
    {
        std::set<std::string> out;
        // The bound keeps a listing that never reports its end from hanging the test. The set
        // makes the comparison independent of the order in which the directory yields its entries.
        for (int i = 0; i < 100; ++i) {
            CFI_file_info_t info{};
            int r = udDirGet(channel, &info);
            if (r != 0) {
                EXPECT_EQ(r, end_mark);
                break;
            }
            out.insert(std::string(info.name.text, info.name.count));
        }
        return out;
    }
    // Opens, drains and closes one listing. A refused open is recorded as a failure and gives an
    // empty set, so names and udDirCls never get a negative channel.
    std::set<std::string> list(const std::string &directory, int flags,
                                const std::string &second = "")
    {
        CMSG d = cm(directory), p = cm(second), full{};
        int ch = udDirOpn(&d, flags, &p, &full);
        EXPECT_GE(ch, 0) << directory;
        if (ch < 0)
            return {};
        auto out = names(ch);
        EXPECT_EQ(udDirCls(ch), 0);
        return out;
    }
    const std::string y30 = std::string(26, 'y') + ".prt";
};

using Names = std::set<std::string>;

// Each row pairs a directory and flags with the exact set expected. Without flags the dot name and
// the 31-character name are left out and subdirectories are given. Patterns ignore letter case, so
// *.prt also takes B.PRT. With both patterns an entry needs to match only one: *.txt gives
// notes.txt and a* gives a.prt. A pattern that matches nothing still opens and gives an empty
// listing.
TEST_F(UdDir, PatternsAndFlags)
{
    const struct {
        const char *directory;
        int flags;
        const char *second;
        Names expected;
    } cases[] = {
        {"lst", 0, "", {"a.prt", "B.PRT", "notes.txt", "sub", y30}},
        {"lst/*.prt", UD_LIST_SPLIT_PATTERN, "", {"a.prt", "B.PRT", y30}},
        {"lst/*.prt", UD_LIST_SPLIT_PATTERN | UD_LIST_FILES_ONLY_PATTERNS, "",
         {"a.prt", "B.PRT", y30, "sub"}},
        {"lst/*.prt", UD_LIST_SPLIT_PATTERN | UD_LIST_DOT_NAMES, "",
         {"a.prt", "B.PRT", y30, ".hidden.prt"}},
        {"lst", UD_LIST_SECOND_PATTERN, "*.PRT", {"a.prt", "B.PRT", y30}},
        {"lst", UD_LIST_SECOND_PATTERN, "?.prt", {"a.prt", "B.PRT"}},
        {"lst/*.txt", UD_LIST_SPLIT_PATTERN | UD_LIST_SECOND_PATTERN, "a*",
         {"a.prt", "notes.txt"}},
        {"lst/z*", UD_LIST_SPLIT_PATTERN, "", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(list(c.directory, c.flags, c.second), c.expected)
            << c.directory << " " << std::hex << c.flags;
}

// The options sit in the global cfiCom, so they act on every open made while they are set, and the
// test puts them back to 0 at its end. The lower-case option drops B.PRT, and the HINAME option
// drops the files with lower-case names.
TEST_F(UdDir, CaseOptionsFilterEntries)
{
    cfiCom.flags = CFI_OPTION_LOWER;
    EXPECT_EQ(list("lst", 0), (Names{"a.prt", "notes.txt", "sub", y30}));
    cfiCom.flags = CFI_OPTION_HINAME;
    EXPECT_EQ(list("lst", 0), (Names{"B.PRT", "sub"})); // directories pass
    cfiCom.flags = CFI_OPTION_UPPER; // the directory's own name is made upper case too
    // Here lst is looked for as LST, which does not exist, so the open itself fails instead of
    // giving an empty listing.
    CMSG d = cm("lst"), p{}, full{};
    EXPECT_EQ(udDirOpn(&d, 0, &p, &full), CFI_FILE_NOT_FOUND);
    cfiCom.flags = 0;
}

TEST_F(UdDir, EntriesAreLookedUp)
{
    CMSG d = cm("lst/*.prt"), p{}, full{};
    // The files-only flag lets sub through although it does not match *.prt, so one listing shows
    // the facts of both a file and a directory.
    int ch = udDirOpn(&d, UD_LIST_SPLIT_PATTERN | UD_LIST_FILES_ONLY_PATTERNS, &p, &full);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(std::string(full.text, full.count), dir + "/lst");
    bool saw_file = false, saw_dir = false;
    for (;;) {
        CFI_file_info_t info{};
        int r = udDirGet(ch, &info);
        if (r == 2)
            break;
        ASSERT_EQ(r, 0);
        const std::string name(info.name.text, info.name.count);
        // The whole mask is compared, not single bits: a successful lookup fills exactly these
        // four groups of facts.
        EXPECT_EQ(info.valid, CFI_INFO_OWNER | CFI_INFO_PROTECTION | CFI_INFO_SIZES |
                                  CFI_INFO_DATES);
        if (name == "a.prt") {
            saw_file = true;
            EXPECT_EQ(info.result, 2);
            EXPECT_EQ(info.size, 4);
            EXPECT_EQ(info.block_size, 512);
            EXPECT_GT(info.modified.day, 19000);
        } else if (name == "sub") {
            saw_dir = true;
            EXPECT_EQ(info.result, CFI_TYPE_DIRECTORY);
        }
    }
    EXPECT_TRUE(saw_file);
    EXPECT_TRUE(saw_dir);
    EXPECT_EQ(udDirGet(ch, nullptr), 2); // the end repeats
    EXPECT_EQ(udDirCls(ch), 0);

    // names only: nothing is looked up
    d = cm("lst");
    ch = udDirOpn(&d, UD_LIST_NAMES_ONLY, &p, &full);
    // The odd starting values tell a field that was written from one left alone. A names-only read
    // sets valid and result to 0 but leaves size at 77, so a caller must not use the size of such
    // an entry.
    CFI_file_info_t info{};
    info.valid = 99;
    info.result = 99;
    info.size = 77;
    ASSERT_EQ(udDirGet(ch, &info), 0);
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.size, 77);
    udDirCls(ch);
}

TEST_F(UdDir, BrokenLinkIsListedWithoutFacts)
{
    ASSERT_EQ(symlink("nowhere.prt", "lst/broken.prt"), 0);
    CMSG d = cm("lst/broken*"), p{}, full{};
    int ch = udDirOpn(&d, UD_LIST_SPLIT_PATTERN, &p, &full);
    ASSERT_GE(ch, 0);
    CFI_file_info_t info{};
    ASSERT_EQ(udDirGet(ch, &info), 0);
    EXPECT_EQ(std::string(info.name.text, info.name.count), "broken.prt");
    EXPECT_EQ(info.result, 2);
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(info.size, 0);
    EXPECT_EQ(info.created.day, -2);
    EXPECT_EQ(info.accessed.time, -2);
    EXPECT_EQ(udDirGet(ch, &info), 2);
    udDirCls(ch);
}

TEST_F(UdDir, ChildListings)
{
    CMSG d = cm("lst/*.prt"), p{}, full{};
    int parent = udDirOpn(&d, UD_LIST_SPLIT_PATTERN, &p, &full);
    ASSERT_GE(parent, 0);
    CMSG sub = cm("sub");
    // The child is opened by its name relative to the parent, and the full name comes back joined:
    // dir/lst and sub give dir/lst/sub. It takes over the parent's flags, with the child flag
    // added.
    int child = udDirOp2(parent, &sub, &full);
    ASSERT_GE(child, 0);
    EXPECT_EQ(std::string(full.text, full.count), dir + "/lst/sub");
    EXPECT_EQ(CFI__ask_ud_file_of_channel(child)->access, UD_LIST_SPLIT_PATTERN | UD_LIST_CHILD);
    // the parent closes first; the child keeps the shared patterns
    EXPECT_EQ(udDirCls(parent), 0);
    // The parent's *.prt still filters here, so inner.txt is missing. A child listing ends with 1
    // where a listing opened by udDirOpn ends with 2, hence the other end mark.
    EXPECT_EQ(names(child, 1), (Names{"inner.prt"}));
    CMSG spec{};
    // Only names are joined and nothing is looked up: lst/sub/sub does not exist, yet the call
    // returns 0. An empty name gives the directory itself, without a trailing slash.
    EXPECT_EQ(udDirSpc(child, &sub, &spec), 0);
    EXPECT_EQ(std::string(spec.text, spec.count), dir + "/lst/sub/sub");
    CMSG empty{};
    EXPECT_EQ(udDirSpc(child, &empty, &spec), 0);
    EXPECT_EQ(std::string(spec.text, spec.count), dir + "/lst/sub");
    EXPECT_EQ(udDirCls(child), 0);
    // only listings have children, names and entries
    EXPECT_EQ(udDirOp2(12345, &sub, &full), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(udDirGet(12345, nullptr), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(udDirSpc(12345, &sub, &spec), CFI_FILE_NOT_OPEN);
}

// Three ways to fail: nothing there, a plain file where a directory is needed (-21, the code
// udSysErr gives for ENOTDIR), and a name that is not valid.
TEST_F(UdDir, MissingDirectoryLeavesNoChannel)
{
    CMSG d = cm("nowhere"), p{}, full{};
    EXPECT_EQ(udDirOpn(&d, 0, &p, &full), CFI_FILE_NOT_FOUND);
    write_file("plain", "x");
    d = cm("plain");
    EXPECT_EQ(udDirOpn(&d, 0, &p, &full), -21);
    d = cm("bad(name");
    EXPECT_EQ(udDirOpn(&d, 0, &p, &full), CFI_INVALID_NAME);
    // Each failed open must give its slot back. Slots are handed out from 0, so a leaked one would
    // show up among the first ten.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(CFI__ask_ud_file_of_channel(i), nullptr);
}

TEST_F(UdDir, OpenAndReadAsAnyChannel)
{
    CMSG d = cm("lst/sub"), full{};
    CFI_file_info_t info{};
    // The mode argument packs two values, the kind times 16 plus the access, so the general open
    // reaches a directory listing too.
    int ch = udOpen(&d, CFI_KIND_DIRECTORY * 16 + CFI_ACCESS_READ, 0, &info, &full);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(info.block_size, 512);
    EXPECT_EQ(info.result, CFI_TYPE_DIRECTORY);
    std::set<std::string> got;
    CFI_file_info_t entry{};
    // A read from a directory channel needs room for a whole CFI_file_info_t. The short count is
    // refused without using up an entry, as the loop that follows still finds both files.
    EXPECT_EQ(udRead(ch, 4, &entry), CFI_BAD_PARAMETER);
    while (udRead(ch, sizeof entry, &entry) == 0)
        got.insert(std::string(entry.name.text, entry.name.count));
    EXPECT_EQ(got, (Names{"inner.prt", "inner.txt"}));
    EXPECT_EQ(udClose(ch, 0), 0);
    EXPECT_EQ(CFI__ask_ud_file_of_channel(ch), nullptr);
}

/* A listing channel of the file manager, as its listing open makes one. */
int open_fm_listing(const std::string &directory, int flags, int parent = -1)
{
    int channel = FM_allocate_file_control(flags, CFI_KIND_DIRECTORY);
    FM_file_control_t *f = CFI__ask_control_block(channel);
    CMSG d = cm(directory), p{};
    f->ud_channel = udDirOpn(&d, flags, &p, &f->spec);
    f->spec_opened = f->spec;
    f->parent = parent;
    return channel;
}

struct Seen {
    std::vector<std::string> specs;
    std::vector<int> options;
};
// The callback has no argument for a context of its own, so remember records its calls in this
// global. A test must empty it before each run that it examines.
Seen seen;

int remember(const char *spec, int options, CFI_file_info_t *)
{
    seen.specs.push_back(spec);
    seen.options.push_back(options);
    return 0;
}

TEST_F(UdDir, ChannelReaderRepeatsTheEnd)
{
    int ch = open_fm_listing("lst/*", UD_LIST_SPLIT_PATTERN);
    ASSERT_GE(CFI__ask_control_block(ch)->ud_channel, 0);
    seen = Seen{};
    int entries = 0;
    CFI_file_info_t info{};
    int r;
    // Five entries are read: a.prt, B.PRT, notes.txt, sub and the 30-character name. The callback
    // runs only for the three .prt files and gets the full path.
    while ((r = CFI_read_next_directory_entry(ch, remember, &info)) == 0)
        ++entries;
    EXPECT_EQ(r, 2);
    EXPECT_EQ(entries, 5);
    // A directory yields its entries in no fixed order, so the paths are sorted before the
    // comparison. The order is by byte value, which puts B.PRT before a.prt.
    std::sort(seen.specs.begin(), seen.specs.end());
    EXPECT_EQ(seen.specs, (std::vector<std::string>{dir + "/lst/B.PRT", dir + "/lst/a.prt",
                                                    dir + "/lst/" + y30}));
    EXPECT_EQ(seen.options, (std::vector<int>{31, 31, 31}));
    // the end stays the answer without reading
    EXPECT_EQ(CFI_read_next_directory_entry(ch, remember, &info), 2);
    // The end is stored in the control block, and this is what later reads answer with until the
    // channel is closed.
    EXPECT_EQ(CFI__ask_control_block(ch)->pending_error, 2);
    EXPECT_EQ(fmClose(CFI__ask_control_block(ch), 0), 0);
    EXPECT_EQ(CFI_read_next_directory_entry(ch, nullptr, &info), CFI_FILE_NOT_OPEN);

    // names only: no callback
    ch = open_fm_listing("lst", UD_LIST_NAMES_ONLY);
    seen = Seen{};
    while (CFI_read_next_directory_entry(ch, remember, &info) == 0) {
    }
    EXPECT_TRUE(seen.specs.empty());
    fmClose(CFI__ask_control_block(ch), 0);

    // A null record raises ERROR_INTERNAL only when the checking level is 1 or higher. Below that
    // no error is raised; the channel is already closed at this point.
    int code = kv::catch_errors([&] { CFI_read_next_directory_entry(ch, nullptr, nullptr); });
    EXPECT_EQ(code, MACH__checking_level >= 1 ? ERROR_INTERNAL : 0);
}

// The parent links form a tree: top has child and borrower, and child has grandchild. Closing top
// must reach all three, while other has no parent and has to survive.
TEST_F(UdDir, ClosingAListingClosesItsChildrenFirst)
{
    int top = open_fm_listing("lst", 0);
    int child = open_fm_listing("lst/sub", UD_LIST_CHILD, top);
    int grandchild = open_fm_listing("lst/sub", UD_LIST_CHILD, child);
    int other = open_fm_listing("lst", 0);
    // a listing that borrows another channel's ud listing leaves it open
    int borrower = FM_allocate_file_control(0, CFI_KIND_DIRECTORY);
    // The borrower shares the ud listing of other, and the flag marks it as not its own. Without
    // the flag, closing the borrower would close the listing under other, which still uses it.
    CFI__ask_control_block(borrower)->ud_channel = CFI__ask_control_block(other)->ud_channel;
    CFI__ask_control_block(borrower)->flags |= FM_FLAG_BORROWED_LISTING;
    CFI__ask_control_block(borrower)->parent = top;
    // The ud channel numbers are saved now because the control blocks that hold them are gone
    // after the close.
    const int ud_child = CFI__ask_control_block(child)->ud_channel;
    const int ud_other = CFI__ask_control_block(other)->ud_channel;

    EXPECT_EQ(fmClose(CFI__ask_control_block(top), 0), 0);
    EXPECT_EQ(CFI__ask_control_block(top), nullptr);
    EXPECT_EQ(CFI__ask_control_block(child), nullptr);
    EXPECT_EQ(CFI__ask_control_block(grandchild), nullptr);
    EXPECT_EQ(CFI__ask_control_block(borrower), nullptr);
    EXPECT_EQ(CFI__ask_ud_file_of_channel(ud_child), nullptr);
    ASSERT_NE(CFI__ask_control_block(other), nullptr);
    EXPECT_NE(CFI__ask_ud_file_of_channel(ud_other), nullptr);
    EXPECT_EQ(fmClose(CFI__ask_control_block(other), 0), 0);
}

// The word has one hex digit per group, from the top: others, group, owner, special bits. In a
// digit read is 1, write is 2 and 8 together, and execute is 4. So 0644 gives 1, 1 and 1 + 10 = B
// for the owner, and the word is 0x11B0. The lowest digit holds setuid as 1, setgid as A and
// sticky as 4.
TEST_F(UdDir, ProtectionWordsBothWays)
{
    const struct {
        unsigned mode;
        unsigned word;
    } cases[] = {
        {0644, 0x11B0}, {0755, 0x55F0}, {0600, 0x00B0}, {0000, 0x0000},
        {0777, 0xFFF0}, {0444, 0x1110}, {0111, 0x4440}, {04000, 0x0001},
        {02000, 0x000A}, {01000, 0x0004}, {07777, 0xFFFF},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UD__protection_from_mode(c.mode), c.word) << std::oct << c.mode;
        // With true the special digit is turned back into mode bits, so the conversion loses
        // nothing. With false that digit is dropped and only the nine permission bits remain.
        EXPECT_EQ(UD__mode_from_protection(c.word, true), c.mode) << std::hex << c.word;
        EXPECT_EQ(UD__mode_from_protection(c.word, false), c.mode & 0777) << std::hex << c.word;
    }
    // either write bit of a group means write
    EXPECT_EQ(UD__mode_from_protection(0x0020, false), unsigned(S_IWUSR));
    EXPECT_EQ(UD__mode_from_protection(0x0080, false), unsigned(S_IWUSR));

    write_file("p.dat", "x");
    chmod("p.dat", 0644);
    CMSG n = cm("p.dat");
    int32_t word = 0;
    EXPECT_EQ(udGetProt(&n, 0, &word), 0);
    EXPECT_EQ(word, 0x11B0);
    // The status starts at 1 so that a 0 proves the call wrote it. The same word must come back
    // through this entry point as through udGetProt.
    int type = 1000, prot = 0, status = 1;
    fm1554_(&n, &type, &prot, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(prot, 0x11B0);
}

TEST_F(UdDir, ModifyingProtectionNeverSetsSpecialBits)
{
    write_file("r.dat", "x");
    chmod("r.dat", 0444);
    CMSG n = cm("r.dat");
    // The third argument holds the bits to set and the fourth the bits to clear. Setting 0x00A0
    // adds owner write, 0444 to 0644. In the next call clearing 0x1000 takes read from others,
    // 0644 to 0640, while the special digit 0x000F to be set has no effect.
    EXPECT_EQ(udModProt(&n, 0, 0x00A0, 0), 0); // owner write
    EXPECT_EQ(mode_of("r.dat"), 0644u);
    EXPECT_EQ(udModProt(&n, 0, 0x000F, 0x1000), 0); // system group set: ignored
    EXPECT_EQ(mode_of("r.dat"), 0640u);
    chmod("r.dat", 04750);
    // Both changes happen in one call: 04750 loses setuid through 0x0001 and gains read for others
    // through 0x1000, which leaves 0754.
    int type = 0, set = 0x1000, clear = 0x0001, status = 1;
    fm1555_(&n, &type, &set, &clear, &status); // the setuid bit can be cleared
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mode_of("r.dat"), 0754u);
    CMSG missing = cm("missing.dat");
    EXPECT_EQ(udModProt(&missing, 0, 0x00A0, 0), CFI_FILE_NOT_FOUND);
}

TEST_F(UdDir, HeadersOfFiles)
{
    write_file("data.dat", "123456");
    chmod("data.dat", 0640);
    CFI_file_info_t info{};
    // The count of 5 going in shows that the call resets it: first_text comes back empty even
    // though it was asked for.
    info.first_text.count = 5;
    ASSERT_EQ(CFI_get_file_header("data", 87, CFI_INFO_FIRST_TEXT, &info), 0);
    EXPECT_EQ(std::string(info.name.text, info.name.count), "data.dat");
    EXPECT_EQ(info.result, 87);
    EXPECT_EQ(info.size, 6);
    EXPECT_EQ(std::string(info.protection.text, info.protection.count), "640");
    EXPECT_EQ(info.first_text.count, 0u);
    EXPECT_EQ(CFI_get_file_header("nothing", 0, 1, &info), CFI_FILE_NOT_FOUND);
    EXPECT_EQ(CFI_get_file_header("bad(name", 0, 1, &info), CFI_INVALID_NAME);
    EXPECT_EQ(CFI_get_file_header(std::string(133, 'a').c_str(), 0, 1, &info), -172);

    // The rows run in order on the same file, and mode is what the file has after the row, so each
    // refused row repeats the mode before it. An owner of 16 characters fails on its length, -143,
    // before the request itself is refused; one of 15 gets as far as that refusal. The text is
    // read as octal, so 69 is a bad parameter.
    const struct {
        int options;
        const char *owner;
        const char *protection;
        int result;
        unsigned mode;
    } cases[] = {
        {CFI_INFO_MACHINE, "", "600", CFI_INVALID_REQUEST, 0640},
        {CFI_INFO_OWNER, "0123456789abcdef", "600", -143, 0640},
        {CFI_INFO_OWNER, "0123456789abcde", "600", CFI_INVALID_REQUEST, 0640},
        {CFI_INFO_PROTECTION, "", "01234567890123456", -143, 0640},
        {CFI_INFO_PROTECTION, "", "600", 0, 0600},
        {CFI_INFO_PROTECTION, "", "4755", 0, 0755}, // no setuid from outside
        {CFI_INFO_PROTECTION, "", "7", 0, 0007},
        {CFI_INFO_PROTECTION, "", "69", CFI_BAD_PARAMETER, 0007},
        {CFI_INFO_PROTECTION, "", "", CFI_BAD_PARAMETER, 0007},
        {CFI_INFO_DATES, "", "", 0, 0007},
    };
    for (const auto &c : cases) {
        CFI_file_info_t m{};
        // The count carries the true length even when it is too long, as that is what the length
        // check must see. The copy is capped at 15 or 16 bytes so that the test does not write
        // past the field.
        m.owner.count = static_cast<int32_t>(std::strlen(c.owner));
        std::memcpy(m.owner.text, c.owner, std::min<size_t>(std::strlen(c.owner), 15));
        m.protection.count = static_cast<int32_t>(std::strlen(c.protection));
        std::memcpy(m.protection.text, c.protection,
                    std::min<size_t>(std::strlen(c.protection), 16));
        EXPECT_EQ(CFI_set_file_header("data", 87, c.options, &m), c.result) << c.protection;
        EXPECT_EQ(mode_of("data.dat"), c.mode) << c.protection;
    }
    CFI_file_info_t m{};
    EXPECT_EQ(CFI_set_file_header("bad(name", 0, 2, &m), CFI_INVALID_NAME);

    int code = kv::catch_errors([&] { CFI_get_file_header("data", 87, 0, &info); });
    EXPECT_EQ(code, MACH__checking_level >= 1 ? ERROR_INTERNAL : 0);
    code = kv::catch_errors([&] { CFI_set_file_header("data", 87, 2, nullptr); });
    EXPECT_EQ(code, MACH__checking_level >= 1 ? ERROR_INTERNAL : 0);
}

TEST_F(UdDir, OwnersDatesAndDirectories)
{
    write_file("o.dat", "x");
    CMSG n = cm("o.dat");
    // The group comes back first and the user second. The -1 values cannot pass for either id.
    int owner[2] = {-1, -1}, type = 2000, status = 1;
    fm1552_(&n, &type, owner, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(owner[0], static_cast<int>(getgid()));
    EXPECT_EQ(owner[1], static_cast<int>(getuid()));
    // Changing the owner is refused for a valid name too, but the name is checked first, so a|b
    // gives the name error instead.
    fm1553_(&n, &type, &status);
    EXPECT_EQ(status, CFI_INVALID_REQUEST);
    CMSG bad = cm("a|b");
    fm1553_(&bad, &type, &status);
    EXPECT_EQ(status, CFI_INVALID_NAME);

    // utimes takes the access time first and the modification time second. Two different values
    // show which one each selector returns: 2 gives the modification time and 3 the access time.
    struct timeval times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(utimes("o.dat", times), 0);
    int value = 0, which = 2;
    fm1555b_(&n, &type, &which, &value, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value, 1200000000);
    which = 3;
    fm1555b_(&n, &type, &which, &value, &status);
    EXPECT_EQ(value, 1000000000);
    which = 1;
    fm1555b_(&n, &type, &which, &value, &status);
    EXPECT_GT(value, 1200000000); // made now (or the modification time without birth times)
    // A selector outside 1 to 3 is not an error: the status is 0 and the value stays as the caller
    // set it, here 42.
    which = 4;
    value = 42;
    fm1555b_(&n, &type, &which, &value, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(value, 42);

    CMSG d = cm("newdir");
    EXPECT_EQ(udCreDir(&d), 0);
    struct stat st {};
    EXPECT_EQ(stat("newdir", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(udCreDir(&d), CFI_FILE_EXISTS);
}

TEST_F(UdDir, AccessTests)
{
    write_file("w.dat", "x");
    write_file("ro.dat", "x");
    chmod("ro.dat", 0444);
    mkdir("d", 0755);
    // Access 4 is read, 2 is write and 6 is both. The status is 0 when permitted, 1 when the file
    // exists but refuses, and -1 when it cannot be found, also when its directory is missing.
    // Writing to ro.dat is expected to be refused whoever runs the test, with no exception for
    // root.
    const struct {
        const char *name;
        int access;
        int status;
    } cases[] = {
        {"w.dat", 4, 0}, {"w.dat", 2, 0}, {"w.dat", 6, 0},   {"ro.dat", 4, 0},
        {"ro.dat", 2, 1}, {"d", 2, 0},    {"gone.dat", 4, -1}, {"no/such/x", 2, -1},
    };
    for (const auto &c : cases) {
        CMSG n = cm(c.name);
        int type = 0, status = 99;
        fm1555a_(&n, &type, &c.access, &status);
        EXPECT_EQ(status, c.status) << c.name << " " << c.access;
        const std::string path = dir + "/" + c.name;
        // This call takes the full path and answers only yes or no, so refused and missing both
        // become 0.
        EXPECT_EQ(CFI_is_access_permitted(path.c_str(), c.access), c.status == 0 ? 1 : 0)
            << c.name;
    }
    // the probe of a directory leaves nothing behind
    EXPECT_EQ(rmdir("d"), 0);
}

} // namespace
