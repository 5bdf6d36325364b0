// The standard binary file header: reading and rewriting its fields in both byte orders, the
// refusals with their statuses, and that the channel's position, pending state and the
// machine conversion pair are always put back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <torvo/cfi.h>
#include <torvo/mach.h>
#include <torvo/sys.h>

#include "files/files_fixture.h"
#include "files/fmfio_internal.h"
#include "files/ud_internal.h"
#include "foundation/error_internal.h"

namespace {

using namespace filestest;

// Marks a first_length that was not set, so that bytes() stores the real length of the first text.
// The value lies outside the 16-bit range, so it can't clash with a length a test wants to store,
// such as 133 or -2.
constexpr int kOwnLength = 1 << 20;

/* A header image: every 16-bit value in the given byte order. */
struct Header {
    // Affects the 16-bit values alone; the magic, the texts and the filler bytes are the same in
    // both orders.
    bool big_endian = false;
    int length = 540;
    std::string magic = "KVII  ";
    int version = 19;
    int machine = 0;
    int value = -7;
    std::string first = "first text";
    std::string second = "the second";
    // Setting this makes the stored count disagree with the text, which is how the refusal of a
    // bad count is tested.
    int first_length = kOwnLength;
    int day = 20000;
    int time = 4321;
    // Bytes in the image. A small size cuts the header short, while the default leaves 60 bytes
    // after offset 540 for the position checks.
    size_t size = 600;

    // Builds the image from zeros, so bytes that no field covers stay 0. The fields written here
    // are the layout that the tests expect: counts at 32 and 166, each followed by 132 bytes of
    // text, then the date at 300 and the time at 302.
    std::string bytes() const
    {
        std::string b(size, '\0');
        auto put = [&](size_t at, int v) {
            // A value that would cross the end is dropped whole, whereas a text is cut at the end.
            // With size 5 only the length at offset 0 and the first three characters of the magic
            // are stored.
            if (at + 2 > b.size())
                return;
            // Negative values go in as two's complement: -7 becomes 0xFFF9, stored as F9 FF
            // little-endian and FF F9 big-endian.
            const auto u = static_cast<uint16_t>(v);
            b[at] = static_cast<char>(big_endian ? u >> 8 : u & 0xff);
            b[at + 1] = static_cast<char>(big_endian ? u & 0xff : u >> 8);
        };
        auto put_text = [&](size_t at, const std::string &t) {
            // Texts are padded with blanks to 132 bytes, so the rewrite test can compare whole
            // files, padding included.
            for (size_t i = 0; i < 132 && at + i < b.size(); ++i)
                b[at + i] = i < t.size() ? t[i] : ' ';
        };
        put(0, length);
        // Reads six characters of the magic, so a test that replaces it has to keep it six
        // characters long.
        for (size_t i = 0; i < 6 && 2 + i < b.size(); ++i)
            b[2 + i] = magic[i];
        put(8, version);
        put(28, machine);
        put(30, value);
        put(32, first_length != kOwnLength ? first_length : static_cast<int>(first.size()));
        put_text(34, first);
        put(166, static_cast<int>(second.size()));
        put_text(168, second);
        put(300, day);
        put(302, time);
        // Each byte after the header holds the low byte of its own offset, which lets a one-byte
        // read prove where the channel stands.
        for (size_t i = 540; i < b.size(); ++i)
            b[i] = static_cast<char>(i);
        return b;
    }
};

constexpr int kAll = CFI_INFO_MACHINE | CFI_INFO_HEADER_VALUE | CFI_INFO_FIRST_TEXT |
                     CFI_INFO_SECOND_TEXT | CFI_INFO_DATES;

class CfiHeader : public FileLayerTest {
protected:
    // Replaces h.prt with the given image and opens it, returning the channel, negative on
    // failure. The stream is a temporary that closes at the end of its statement, so the bytes are
    // in the file before fmOpen looks at it. The caller closes the channel.
    int open(const Header &h, int access = CFI_ACCESS_UPDATE)
    {
        std::ofstream("h.prt", std::ios::binary) << h.bytes();
        CMSG n{};
        CMSG_convert_c_to_cmsg("h.prt", &n);
        CFI_file_info_t info{};
        info.block_size = 512;
        return fmOpen(&n, access, 0, CFI_KIND_BINARY, &info);
    }
    /* Reads the header with the channel standing at 555 and a foreign conversion pair in
       force; both must be as they were afterwards. */
    int read_keeping_state(int channel, int options, CFI_file_info_t *info)
    {
        FM_file_control_t *f = CFI__ask_control_block(channel);
        EXPECT_EQ(fmSeek(f, 555), 0);
        // Rows 2 and 9 differ in float format (1 and 2), so the checks below notice a pair that
        // was lost as well as one put back the wrong way round.
        MACH_set_conversion(MACH_ask_machine_representation(2),
                            MACH_ask_machine_representation(9));
        int r = CFI_get_part_file_header(channel, options, info);
        MACH_representation_t from{}, to{};
        MACH_get_conversion(&from, &to);
        EXPECT_EQ(from.float_format, 1); // row 2
        EXPECT_EQ(to.float_format, 2);   // row 9
        EXPECT_EQ(f->position, 555);
        EXPECT_EQ(f->pending_error, 0);
        char b = 0;
        EXPECT_EQ(fmRead(channel, 1, &b), 0); // still readable where it stood
        // Offset 555 is 0x22B, so the byte there is 0x2B. Reading it shows that the channel really
        // stands there, beyond what the position field says.
        EXPECT_EQ(b, static_cast<char>(555));
        // Puts the local pair back, so that later reads in the same process are not converted by
        // the foreign one.
        MACH_set_conversion(MACH_ask_local_representation(), MACH_ask_local_representation());
        return r;
    }
};

TEST_F(CfiHeader, ReadsEveryFieldInEitherByteOrder)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Header h;
        h.big_endian = big;
        // The stored code has to suit the byte order: 8 names machine 4, whose values are
        // big-endian, and 0 stands for the local machine.
        h.machine = big ? 8 : 0;
        int ch = open(h);
        ASSERT_GE(ch, 0);
        CFI_file_info_t info{};
        ASSERT_EQ(read_keeping_state(ch, kAll, &info), 0);
        EXPECT_EQ(info.valid, kAll);
        EXPECT_EQ(info.machine_code, big ? 4 : MACH_ask_local_machine());
        EXPECT_EQ(info.header_value, -7);
        EXPECT_EQ(std::string(info.first_text.text, info.first_text.count), "first text");
        EXPECT_EQ(std::string(info.second_text.text, info.second_text.count), "the second");
        EXPECT_EQ(info.created.day, 20000);
        EXPECT_EQ(info.created.time, 4321);
        fmClose(CFI__ask_control_block(ch), 0);
    }
}

TEST_F(CfiHeader, MachineCodesAndVersions)
{
    // The values above 255 are codes seen with their bytes swapped and must give the same machine
    // as the plain code: 1 and 0x0100 both give 9, 65 (0x41) and 0x4100 both give 1. In the rows
    // from 64 to 79 the machine is the code less 64.
    const struct {
        int stored; /* as the file holds it, read little-endian */
        int machine;
    } codes[] = {{0, MACH_LOCAL_MACHINE}, {1, 9},      {2, 2},      {4, 10},   {8, 4},
                 {16, 7},                 {64, 0},     {65, 1},     {79, 15},  {0x0100, 9},
                 {0x0800, 4},             {0x4100, 1}, {0x1000, 7}};
    for (const auto &c : codes) {
        Header h;
        h.machine = c.stored;
        // a code stored the other way round means the whole header is
        h.big_endian = c.stored > 255;
        // Swaps the code back, because bytes() will store it big-endian. For 0x0100 the machine
        // becomes 1, written as 00 01, which read little-endian is 0x0100 again.
        if (h.big_endian)
            h.machine = ((c.stored & 0xff) << 8) | (c.stored >> 8);
        int ch = open(h);
        CFI_file_info_t info{};
        EXPECT_EQ(CFI_get_part_file_header(ch, CFI_INFO_MACHINE | CFI_INFO_HEADER_VALUE, &info),
                  0)
            << c.stored;
        EXPECT_EQ(info.machine_code, c.machine) << c.stored;
        // The header value is compared only where the machine's byte order (0 big-endian, 1
        // little-endian) is the one the image was written in. Some rows pair a code with the other
        // order, and there -7 is not expected back.
        if (MACH_ask_machine_representation(c.machine)->byte_order == (h.big_endian ? 0 : 1)) {
            EXPECT_EQ(info.header_value, -7) << c.stored;
        }
        fmClose(CFI__ask_control_block(ch), 0);
    }
}

TEST_F(CfiHeader, Refusals)
{
    // Pairs such as version 10 and 11, or length 268 and 269, pin the exact limits. The length
    // -540 is stored as 0xFDE4, which taken as unsigned would be 64996 and pass the lower limit. A
    // file ending inside the magic gives the end-of-file status, but one that ends after the
    // version and before the machine code is refused as a bad header.
    const struct {
        const char *what;
        Header h;
        int status;
    } cases[] = {
        {"magic", [] { Header h; h.magic = "KVIZ  "; return h; }(), -150},
        {"version 10", [] { Header h; h.version = 10; return h; }(), -183},
        {"version 10 swapped", [] { Header h; h.version = 0x0A00; return h; }(), -183},
        {"version 11", [] { Header h; h.version = 11; return h; }(), 0},
        {"length 268", [] { Header h; h.length = 268; return h; }(), -150},
        {"length 269", [] { Header h; h.length = 269; return h; }(), 0},
        {"negative length", [] { Header h; h.length = -540; return h; }(), -150},
        {"machine code", [] { Header h; h.machine = 3; return h; }(), -150},
        {"text length", [] { Header h; h.first_length = 133; return h; }(), -150},
        {"negative text length", [] { Header h; h.first_length = -2; return h; }(), -150},
        {"ends in the magic", [] { Header h; h.size = 5; return h; }(), CFI_END_OF_FILE},
        {"ends before the machine", [] { Header h; h.size = 20; return h; }(), -150},
    };
    for (const auto &c : cases) {
        int ch = open(c.h);
        ASSERT_GE(ch, 0) << c.what;
        CFI_file_info_t info{};
        FM_file_control_t *f = CFI__ask_control_block(ch);
        // A position other than 0, so that a missing restore shows; the five-byte file needs a
        // smaller one to stay inside its data.
        const int64_t stand = c.h.size >= 10 ? 7 : 2;
        ASSERT_EQ(fmSeek(f, stand), 0);
        EXPECT_EQ(CFI_get_part_file_header(ch, kAll, &info), c.status) << c.what;
        EXPECT_EQ(f->position, stand) << c.what;
        EXPECT_EQ(f->pending_error, 0) << c.what;
        MACH_representation_t from{}, to{};
        MACH_get_conversion(&from, &to);
        // A refusal must not leave a byte-swapping conversion in force, even when it comes partway
        // through the header.
        EXPECT_EQ(from.byte_order, to.byte_order) << c.what;
        fmClose(f, 0);
    }
}

TEST_F(CfiHeader, FieldsBeyondTheEndAreSkipped)
{
    Header h;
    h.size = 200; // holds the first text, not the date
    int ch = open(h);
    // The second text is left out because it starts at 168 and would run past byte 200, which is a
    // failure and not a skip. The date at 300 lies wholly beyond the end.
    const int asked = CFI_INFO_MACHINE | CFI_INFO_HEADER_VALUE | CFI_INFO_FIRST_TEXT |
                      CFI_INFO_DATES;
    CFI_file_info_t info{};
    // Recognisable values, to show that a skipped date leaves the caller's structure untouched.
    info.created = kv_comp{1, 2};
    EXPECT_EQ(CFI_get_part_file_header(ch, asked, &info), -181); // the last field was skipped
    EXPECT_EQ(info.valid, asked & ~CFI_INFO_DATES);
    EXPECT_EQ(info.created.day, 1);
    EXPECT_EQ(std::string(info.first_text.text, info.first_text.count), "first text");
    info = CFI_file_info_t{};
    // The same short file gives 0 here, since the status reports only on fields that were asked
    // for.
    EXPECT_EQ(CFI_get_part_file_header(ch, CFI_INFO_FIRST_TEXT, &info), 0);
    // a field that starts inside the file and runs past its end is a failed transfer
    EXPECT_EQ(CFI_get_part_file_header(ch, CFI_INFO_SECOND_TEXT, &info), CFI_END_OF_FILE);
    EXPECT_EQ(CFI__ask_control_block(ch)->pending_error, 0);
    EXPECT_EQ(CFI__ask_control_block(ch)->position, 0);
    fmClose(CFI__ask_control_block(ch), 0);

    // a date of day 0 is read but leaves the info's date alone
    h = Header{};
    h.day = 0;
    ch = open(h);
    info.created = kv_comp{5, 6};
    info.valid = 0;
    EXPECT_EQ(CFI_get_part_file_header(ch, CFI_INFO_DATES, &info), 0);
    // The valid bit is set even though the date was not stored, so the bit alone does not tell a
    // caller that the date is new.
    EXPECT_EQ(info.valid, CFI_INFO_DATES);
    EXPECT_EQ(info.created.day, 5);
    EXPECT_EQ(info.created.time, 6);
    fmClose(CFI__ask_control_block(ch), 0);
}

TEST_F(CfiHeader, RewritesKeepTheFilesByteOrder)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Header h;
        h.big_endian = big;
        h.machine = big ? 8 : 0;
        const std::string before = h.bytes();
        int ch = open(h);
        CFI_file_info_t info{};
        // The two bytes differ, so a value written in the wrong order would come back as 0x3412.
        info.header_value = 0x1234;
        CMSG_convert_c_to_cmsg("new first", &info.first_text);
        CMSG_convert_c_to_cmsg("", &info.second_text);
        info.created = kv_comp{21000, 14399};
        ASSERT_EQ(fmSeek(CFI__ask_control_block(ch), 100), 0);
        // The machine code is left out of the options because a request to set it is refused.
        ASSERT_EQ(CFI_set_part_file_header(ch, kAll & ~CFI_INFO_MACHINE, &info), 0);
        EXPECT_EQ(CFI__ask_control_block(ch)->position, 100);
        CFI_file_info_t back{};
        ASSERT_EQ(CFI_get_part_file_header(ch, kAll, &back), 0);
        EXPECT_EQ(back.header_value, 0x1234);
        EXPECT_EQ(std::string(back.first_text.text, back.first_text.count), "new first");
        EXPECT_EQ(back.second_text.count, 0u);
        EXPECT_EQ(back.created.day, 21000);
        EXPECT_EQ(back.created.time, 14399);
        // The channel is closed before the file is compared, so anything written as late as the
        // close is included.
        ASSERT_EQ(fmClose(CFI__ask_control_block(ch), 0), 0);

        Header expected = h;
        expected.value = 0x1234;
        expected.first = "new first";
        expected.second = "";
        expected.day = 21000;
        expected.time = 14399;
        const std::string after = read_file(dir + "/h.prt");
        // Compares every byte, so the shorter first text must have its old tail blanked and the
        // empty second text must be 132 blanks with a count of 0.
        EXPECT_EQ(after, expected.bytes());
        EXPECT_EQ(after.substr(0, 30), before.substr(0, 30)); // untouched bytes stay
        EXPECT_EQ(after.substr(304), before.substr(304));
    }
}

TEST_F(CfiHeader, WritesThatAreRefused)
{
    Header h;
    int ch = open(h);
    CFI_file_info_t info{};
    EXPECT_EQ(CFI_set_part_file_header(ch, CFI_INFO_MACHINE, &info), CFI_INVALID_REQUEST);
    info.first_text.count = 133;
    // 133 is one more than the 132 bytes the field holds. The request must fail before anything is
    // written, as the comparison after the close confirms.
    EXPECT_EQ(CFI_set_part_file_header(ch, CFI_INFO_FIRST_TEXT, &info), -143);
    EXPECT_EQ(CFI__ask_control_block(ch)->position, 0);
    fmClose(CFI__ask_control_block(ch), 0);
    EXPECT_EQ(read_file(dir + "/h.prt"), h.bytes());

    ch = open(h, CFI_ACCESS_READ);
    info = CFI_file_info_t{};
    EXPECT_EQ(CFI_set_part_file_header(ch, CFI_INFO_DATES, &info), CFI_NO_WRITE_ACCESS);
    EXPECT_EQ(CFI_get_part_file_header(999, CFI_INFO_DATES, &info), CFI_FILE_NOT_OPEN);
    // asking for nothing only checks the header
    EXPECT_EQ(udModPrtHdr(ch, 0, 0, &info), 0);
    EXPECT_EQ(info.valid, 0);
    // The public call treats an empty request as a caller's mistake, unlike udModPrtHdr above, but
    // raises the error only when the checking level is at least 1. The expected code therefore
    // follows the level in force.
    int code = kv::catch_errors([&] { CFI_get_part_file_header(ch, 0, &info); });
    EXPECT_EQ(code, MACH__checking_level >= 1 ? ERROR_INTERNAL : 0);
    code = kv::catch_errors([&] { CFI_set_part_file_header(ch, CFI_INFO_DATES, nullptr); });
    EXPECT_EQ(code, MACH__checking_level >= 1 ? ERROR_INTERNAL : 0);
    fmClose(CFI__ask_control_block(ch), 0);
}

} // namespace
