// Character font files: the three kinds and their open failures, the checksum test exactly as
// the files are written, headers in either byte order, the index and body reads, the font
// library header with its slots, the font list of a directory and the font directory itself.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <torvo/fm.h>
#include <torvo/kvfont.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "foundation/kvfont_internal.h"
#include "tests/tools/kv_test_support.h"

namespace {

// An array, not a literal, because the elements of argv are pointers to writable characters.
char program[] = "fonttest";
char *test_argv[] = {program, nullptr};

/* A font file as the writer makes it. */
struct FontFile {
    bool big_endian = false;
    std::string number = "042";
    // Written from byte 16 on, so value i lies at byte 16 + 4i: n, values[11], is at byte 60, and
    // the last value ends at byte 139.
    std::vector<int32_t> values = std::vector<int32_t>(31, 0); // values[11]: n
    std::vector<int32_t> index;                                // 2n integers
    int blocks = 2;

    FontFile()
    {
        // Gives each value a distinct number, such as 4003 for values[3], so that a field read
        // from the wrong offset does not compare equal.
        for (int i = 0; i < 31; ++i)
            values[size_t(i)] = 1000 * (i + 1) + i;
        values[8] = 2500000; // s48 = 2.5
        values[9] = -125;    // s52
        index = {7, -8, 65536, 0x01020304, 11, 12};
        // Six integers make n = 3. This must follow the loop above, which fills values[11] too.
        values[11] = int32_t(index.size() / 2);
    }

    // Gives the four bytes of v in the file's order: 0x01020304 becomes 01 02 03 04 when
    // big-endian and 04 03 02 01 otherwise. The shift works on the unsigned value, so negative
    // numbers keep their two's complement bytes.
    std::string put(int32_t v) const
    {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[size_t(big_endian ? 3 - i : i)] = char(uint32_t(v) >> (8 * i));
        return s;
    }

    // Lays out a 512-byte header, the index with its two closing zeros, and the blocks. The count
    // n comes from values[11] and not from the size of the index, so a test can make the header
    // claim something the index does not hold.
    std::string bytes() const
    {
        const int n = values[11];
        std::string header = "FONT";
        header += char(big_endian ? 0 : 1);
        header += number.substr(0, 3);
        // This is not the length of the file: with n = 3 and two blocks it is 4 * 392 + 2048 =
        // 3616, while the file has 512 + 32 + 2048 = 2592 bytes.
        const int32_t total = 4 * (2 * n + 2 + 256 + 128) + 1024 * blocks;
        header += put(total);
        header += put(0); // checksum, below
        for (int32_t v : values)
            header += put(v);
        header.resize(512, '\0');
        std::string idx;
        for (int32_t v : index)
            idx += put(v);
        idx += put(0) + put(0);
        std::string body;
        // The pattern repeats after 256 bytes, so the blocks are alike, but neighbouring bytes
        // differ and a wrong byte order shows.
        for (int b = 0; b < blocks * 1024; ++b)
            body += char((b * 7 + 3) & 0xff);
        // Adler-32 of the header bytes 16..139, the first 2n + 2 bytes of the index and the
        // first 256 bytes of each block.
        uLong a = adler32(0L, Z_NULL, 0);
        a = adler32(a, reinterpret_cast<const Bytef *>(header.data()) + 16, 124);
        // The length counts bytes, not integers: with n = 3 it takes 8 of the 32 bytes of the
        // index.
        a = adler32(a, reinterpret_cast<const Bytef *>(idx.data()), uInt(2 * n + 2));
        for (int b = 0; b < blocks; ++b)
            a = adler32(a, reinterpret_cast<const Bytef *>(body.data()) + 1024 * b, 256);
        // The sum starts at byte 16, so putting it into bytes 12 to 15 does not change it.
        header.replace(12, 4, put(int32_t(a)));
        return header + idx + body;
    }
};

// Starts each test with neither font variable set and with a directory to write its files in.
class Kvfont : public testing::Test {
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so a value from the shell or from an
        // earlier test would otherwise decide which directory is found.
        unsetenv("KVII_CHARACTER_FONT_DIR");
        unsetenv("KVII_BASE_DIR");
        SYS_init_cmain(1, test_argv);
        dir_ = kvtest::make_dir("fonts");
    }

    // Returns the full path, so that a call can stand directly as the argument of open.
    std::string write(const std::string &name, const std::string &bytes)
    {
        kvtest::write_file(dir_ + "/" + name, bytes);
        return dir_ + "/" + name;
    }

    static int open(const std::string &path, int kind, int access, int *channel)
    {
        CMSG name{};
        CMSG_convert_c_to_cmsg(path.c_str(), &name);
        return KVFONT_open_file(&name, channel, kind, access);
    }

    // The status is dropped, so a close that fails goes unnoticed by the tests.
    static void close(int channel)
    {
        const int keep = 0;
        int status = 0;
        fm1400_(&channel, &keep, &status);
    }

    // Asks for a property of the channel and looks at the status alone; the value itself does not
    // matter.
    static bool is_open(int channel)
    {
        const int kind = 3;
        int value = 0, status = 0;
        fm1440_(&channel, &kind, &value, &status);
        return status == 0;
    }

    std::string dir_;
};

TEST_F(Kvfont, KindsAndTheirOpenFailures)
{
    int channel = -1;
    EXPECT_EQ(open(dir_ + "/none.fnt", 'C', 1, &channel), KVFONT_ERR_OPEN_TEXT);
    EXPECT_EQ(open(dir_ + "/none.bin", 'L', 1, &channel), KVFONT_ERR_OPEN_BINARY);
    EXPECT_EQ(open(dir_ + "/none.fnx", 'i', 1, &channel), KVFONT_ERR_OPEN_BINARY);
    // No file x.fnx exists either, so this code shows that an unknown kind is reported ahead of a
    // failure to open.
    EXPECT_EQ(open(dir_ + "/x.fnx", 'x', 1, &channel), KVFONT_ERR_KIND);
    // The failed opens above must leave the caller's channel as it was.
    EXPECT_EQ(channel, -1);
    write("text.fnt", "a text font\n");
    ASSERT_EQ(open(dir_ + "/text.fnt", 'C', 1, &channel), 0);
    EXPECT_TRUE(is_open(channel));
    close(channel);
}

TEST_F(Kvfont, ChecksumCoversExactlyWhatTheWriterCovers)
{
    const FontFile font;
    const std::string good = font.bytes();
    int channel = -1;
    ASSERT_EQ(open(write("good.fnx", good), 'i', 1, &channel), 0);
    EXPECT_TRUE(is_open(channel));
    close(channel);

    // With n = 3 the index starts at byte 512 and the body at 512 + 32 = 544.
    const int n = font.values[11];
    const size_t index_at = 512, body_at = 512 + 4 * size_t(2 * n + 2);
    struct Case {
        const char *what;
        size_t byte;
        bool covered;
    };
    // The cases change bytes on both sides of the limits of the sum. In the second block, which
    // starts at 1568, byte 1823 is the last one covered and 1824 the first that is not.
    const Case cases[] = {
        {"header value", 20, true},
        {"header tail, beyond byte 140", 300, false},
        {"first index bytes", index_at + 1, true},
        {"index beyond its first 2n + 2 bytes", index_at + size_t(2 * n + 2) + 1, false},
        {"first 256 bytes of a block", body_at + 1024 + 255, true},
        {"rest of a block", body_at + 1024 + 256, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        // Exclusive or with a nonzero constant changes the byte whatever it held.
        bytes[c.byte] = char(bytes[c.byte] ^ 0x5a);
        const std::string path = write("changed.fnx", bytes);
        channel = -1;
        EXPECT_EQ(open(path, 'i', 1, &channel), c.covered ? KVFONT_ERR_CHECKSUM : 0);
        if (c.covered) {
            EXPECT_FALSE(is_open(channel)) << "a failed check closes the channel";
        } else {
            close(channel);
        }
        // Opened other than for reading, no check is made.
        ASSERT_EQ(open(path, 'i', 5, &channel), 0);
        close(channel);
    }

    // Sizes that the file does not hold are refused before anything is read.
    std::string bytes = good;
    // Byte 60 holds n. With this value 2n + 2 is 0x80000000, one more than a signed 32-bit integer
    // can hold.
    bytes.replace(60, 4, font.put(0x3fffffff));
    EXPECT_EQ(open(write("huge_index.fnx", bytes), 'i', 1, &channel), KVFONT_ERR_CHECKSUM);
    bytes = good;
    // Byte 8 holds the total, here the largest multiple of 1024 that fits a signed 32-bit integer.
    bytes.replace(8, 4, font.put(0x7ffffc00));
    EXPECT_EQ(open(write("huge_total.fnx", bytes), 'i', 1, &channel), KVFONT_ERR_CHECKSUM);
    // 700 bytes hold the header and the whole index, but only 156 bytes of the first block, short
    // of the 256 that the sum needs.
    EXPECT_EQ(open(write("short.fnx", good.substr(0, 700)), 'i', 1, &channel),
              KVFONT_ERR_CHECKSUM);
    bytes = good;
    // The magic lies outside the summed bytes, so the sum still agrees. An open for reading
    // reports the wrong magic with the checksum code, whereas KVFONT_read_header has a code of its
    // own for it, tested below.
    bytes[0] = 'f';
    EXPECT_EQ(open(write("magic.fnx", bytes), 'i', 1, &channel), KVFONT_ERR_CHECKSUM);
}

TEST_F(Kvfont, HeaderIndexAndBodyInEitherByteOrder)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        FontFile font;
        font.big_endian = big;
        int channel = -1;
        ASSERT_EQ(open(write("font.fnx", font.bytes()), 'i', 1, &channel), 0);
        KVFONT_header_t h{};
        MACH_representation_t conversion{};
        // Must come before the index and body reads: it fills in the conversion that they are
        // given.
        ASSERT_EQ(KVFONT_read_header(channel, &h, &conversion), 0);
        EXPECT_EQ(conversion.byte_order, big ? 0 : 1);
        EXPECT_EQ(h.number, 42);
        // The fields h16 to h44 are named after their byte offsets and match values[0] to
        // values[7].
        const int hs[] = {h.h16, h.h20, h.h24, h.h28, h.h32, h.h36, h.h40, h.h44};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(hs[i], font.values[size_t(i)]);
        EXPECT_EQ(h.s48, 2.5);
        EXPECT_EQ(h.s52, -125 * 1e-6);
        // values[10] is 11 * 1000 + 10 = 11010, which gives 0.01101.
        EXPECT_EQ(h.s56, font.values[10] * 1e-6);
        EXPECT_EQ(h.index_size, 3);

        // Room for the three pairs and the two closing zeros. Filling with -1 proves that the
        // zeros compared below were read and not left over.
        std::vector<int> index(2 * 3 + 2, -1);
        ASSERT_EQ(KVFONT_read_index(channel, index.data(), 3, &conversion), 0);
        std::vector<int> want(font.index.begin(), font.index.end());
        want.push_back(0);
        want.push_back(0);
        EXPECT_EQ(index, want);

        int body[4];
        ASSERT_EQ(KVFONT_read_integers(channel, body, 4, &conversion), 0);
        // The body's first bytes are (7b + 3) & 255, read as integers in the file's order.
        const unsigned char b0 = 3, b1 = 10, b2 = 17, b3 = 24;
        // The bytes 03 0a 11 18 give 0x030a1118 in a big-endian file and 0x18110a03 in a
        // little-endian one.
        const uint32_t first = big ? uint32_t(b0) << 24 | uint32_t(b1) << 16 | b2 << 8 | b3
                                   : uint32_t(b3) << 24 | uint32_t(b2) << 16 | b1 << 8 | b0;
        EXPECT_EQ(uint32_t(body[0]), first);
        // The body has 512 integers and four are already read, so 1024 more cannot be had and the
        // read must fail.
        int rest[1024];
        EXPECT_EQ(KVFONT_read_integers(channel, rest, 1024, &conversion), KVFONT_ERR_READ);
        close(channel);
    }

    FontFile odd;
    odd.number = "7a ";
    int channel = -1;
    ASSERT_EQ(open(write("odd.fnx", odd.bytes()), 'i', 1, &channel), 0);
    KVFONT_header_t h{};
    MACH_representation_t conversion{};
    ASSERT_EQ(KVFONT_read_header(channel, &h, &conversion), 0);
    EXPECT_EQ(h.number, 7); // atoi stops at the first byte that is not a digit
    close(channel);

    // An index that does not end with two zeros is an internal error in checking mode.
    FontFile bad = odd;
    bad.values[11] = 2; // the index claims two pairs: its last pair is {11, 12}
    // Access 5 makes no checksum test, so the reads below are reached although the header and the
    // index disagree.
    ASSERT_EQ(open(write("bad_index.fnx", bad.bytes()), 'i', 5, &channel), 0);
    ASSERT_EQ(KVFONT_read_header(channel, &h, &conversion), 0);
    std::vector<int> index(6);
    kvtest::Raised r = kvtest::raised([&] {
        EXPECT_EQ(KVFONT_read_index(channel, index.data(), 2, &conversion), 0);
    });
    // Error 65 is expected only from checking level 1 up. Below that nothing is raised, and the
    // read inside the lambda has to return 0.
    EXPECT_EQ(r.code, MACH__checking_level >= 1 ? 65 : 0);
    close(channel);

    std::string no_magic = odd.bytes();
    no_magic.replace(0, 4, "FONX");
    // Opened with access 5, because access 1 would already refuse the file and the header read
    // would not be reached.
    ASSERT_EQ(open(write("no_magic.fnx", no_magic), 'i', 5, &channel), 0);
    EXPECT_EQ(KVFONT_read_header(channel, &h, &conversion), KVFONT_ERR_MAGIC);
    close(channel);
}

/* 512 16-bit values: value 0, the count, unused, then 14 slots of ten values. */
std::string library_header(int count, const std::vector<std::pair<int, int>> &used)
{
    std::vector<int16_t> v(512, 0);
    v[0] = 99;
    v[1] = int16_t(count);
    for (const auto &[slot, id] : used) {
        int16_t *s = &v[size_t(3 + 10 * (slot - 1))];
        // Four 32-bit values, each as two halves with the low one first. Slot 3 with j = 1 gives
        // 0x30003 + 0x20000 = 0x50003, stored as 3 and 5.
        for (int j = 0; j < 4; ++j) {
            const uint32_t value = uint32_t(slot) * 0x10001u + uint32_t(j) * 0x20000u;
            s[2 * j] = int16_t(value & 0xffff);
            s[2 * j + 1] = int16_t(value >> 16);
        }
        s[8] = int16_t(id);
        // The negated slot number lets the test tell from an entry which slot it came from.
        s[9] = int16_t(-slot);
    }
    return std::string(reinterpret_cast<const char *>(v.data()), v.size() * 2);
}

TEST_F(Kvfont, LibraryHeaderSlots)
{
    struct Case {
        int count;
        std::vector<std::pair<int, int>> used;
        std::vector<int> slots; // the slots that become entries
        bool warning;
    };
    // Slots are taken in order until the count is reached: a count of 1 stops at slot 2 and leaves
    // slot 5 out. A count of 3 with two used slots is met by the empty 14th, so there is no
    // warning; a count of 4 still finds three and warns.
    const Case cases[] = {
        {2, {{1, 5}, {3, 7}}, {1, 3}, false},
        {3, {{1, 5}, {3, 7}}, {1, 3, 14}, false}, // the 14th slot is taken even when empty
        {4, {{1, 5}, {3, 7}}, {1, 3, 14}, true},
        {1, {{2, 9}, {5, 4}}, {2}, false},
        {0, {{1, 1}}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        const std::string path = write("fonts.bin", library_header(c.count, c.used));
        int channel = -1;
        ASSERT_EQ(open(path, 'L', 1, &channel), 0);
        // The log grows from case to case, so only the text added after this point is searched.
        const size_t log_before = kvtest::read_file(ERROR_ask_system_log()).size();
        KVFONT_library_t *library = KVFONT_read_lib_header(channel);
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(library->value0, 99);
        EXPECT_EQ(library->font_count, c.count);
        std::vector<int> slots;
        KVFONT_library_entry_t *e = library->first;
        while (e) {
            // An empty slot has extra 0, and the 14th is the only one taken when empty. Its values
            // are zero and are not compared below.
            const int slot = e->extra == 0 ? 14 : -e->extra;
            slots.push_back(slot);
            if (slot != 14) {
                for (int j = 0; j < 4; ++j)
                    EXPECT_EQ(uint32_t(e->values[j]), uint32_t(slot) * 0x10001u + uint32_t(j) * 0x20000u);
            }
            // The caller owns the entries and the library. The link has to be read before its
            // entry is freed.
            KVFONT_library_entry_t *next = e->next;
            SM_free(e);
            e = next;
        }
        SM_free(library);
        EXPECT_EQ(slots, c.slots);
        const std::string log = kvtest::read_file(ERROR_ask_system_log()).substr(log_before);
        const std::string warning = "WARNING: Font library should have had " +
                                    std::to_string(c.count) + " fonts, but only " +
                                    std::to_string(c.slots.size()) + " were defined\n";
        EXPECT_EQ(log.find(warning) != std::string::npos, c.warning) << log;
        // Nothing left to read: a second header cannot be read.
        EXPECT_EQ(KVFONT_read_lib_header(channel), nullptr);
        close(channel);
    }
}

TEST_F(Kvfont, FontListOfTheDirectory)
{
    setenv("KVII_CHARACTER_FONT_DIR", dir_.c_str(), 1);
    std::vector<std::string> names;
    // Written from f249 down to f000, so that the order of creation is not the sorted order.
    for (int i = 0; i < 250; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d", 249 - i);
        names.push_back(name);
        write(std::string(name) + ".fnx", "x");
    }
    for (const char *name : {"B", "a", "Z", "b"}) {
        names.push_back(name);
        write(std::string(name) + ".fnx", "x");
    }
    // Files with other extensions must not appear in the list.
    write("other.fnt", "x");
    write("notes.txt", "x");
    std::sort(names.begin(), names.end()); // byte order: upper case first

    int count = 0;
    char **list = nullptr;
    KVFONT_ask_font_list(&count, &list, 1);
    ASSERT_EQ(count, int(names.size()));
    // Copies the names, because the list is freed before they are used again.
    std::vector<std::string> got(list, list + count);
    EXPECT_EQ(got, names);
    EXPECT_EQ(got[0], "B");
    KVFONT_free_font_list(count, list);

    // With 0 as the last argument no order is relied on, so the test sorts the names itself before
    // comparing.
    KVFONT_ask_font_list(&count, &list, 0);
    got.assign(list, list + count);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, names);
    KVFONT_free_font_list(count, list);

    // The directory is kept once found, so without the reset the new value of the variable would
    // have no effect.
    KVFONT__reset_module();
    setenv("KVII_CHARACTER_FONT_DIR", (dir_ + "/missing").c_str(), 1);
    KVFONT_ask_font_list(&count, &list, 1);
    // Both variables still hold the results of the call before, so this also shows that a missing
    // directory sets them to zero and null.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
}

TEST_F(Kvfont, FontDirectoryFoundOnceWithOneWarning)
{
    const std::string warning = "### Warning KVII_CHARACTER_FONT_DIR not defined ### \n";
    // Counts the warnings in the whole log, so a repeated one shows as 2.
    auto warnings = [&] {
        const std::string log = kvtest::read_file(ERROR_ask_system_log());
        size_t n = 0;
        for (size_t at = log.find(warning); at != std::string::npos; at = log.find(warning, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(KVFONT__get_font_dir(), nullptr); // neither variable set
    EXPECT_EQ(KVFONT__get_font_dir(), nullptr);
    EXPECT_EQ(warnings(), 1u);
    // Failing to find a directory is not kept: the next call looks again and builds the path from
    // the base directory.
    setenv("KVII_BASE_DIR", "/opt/base", 1);
    EXPECT_STREQ(KVFONT__get_font_dir(), "/opt/base/kvii/kvfonts");
    setenv("KVII_CHARACTER_FONT_DIR", "/fonts", 1);
    EXPECT_STREQ(KVFONT__get_font_dir(), "/opt/base/kvii/kvfonts"); // kept once found
    EXPECT_EQ(warnings(), 1u);

    // After the reset both variables are set, and the font directory variable wins over the base
    // directory and is used as it stands.
    KVFONT__reset_module();
    EXPECT_STREQ(KVFONT__get_font_dir(), "/fonts");
}

} // namespace
