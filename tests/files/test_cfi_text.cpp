// Text over channels: wide-text lines, text strings in binary files and whole text lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <torvo/cfi.h>
#include <torvo/sm.h>
#include <torvo/sys.h>
#include <torvo/text.h>

#include "files/files_fixture.h"
#include "files/fmfio_internal.h"
#include "files/ud_internal.h"

namespace {

using namespace filestest;

// Fixture for the channel tests, which adds an opener for binary channels to the shared file
// fixture. The tests hold a channel number and go through CFI__ask_control_block to close the
// channel or look at its pending error.
class CfiText : public FileLayerTest {
protected:
    // Hands back the result of fmOpen unchanged, so a caller must check that it is not negative
    // before using it as a channel.
    int open_binary(const std::string &name, int access)
    {
        CMSG n{};
        CMSG_convert_c_to_cmsg(name.c_str(), &n);
        CFI_file_info_t info{};
        info.block_size = 512;
        return fmOpen(&n, access, 0, CFI_KIND_BINARY, &info);
    }
};

TEST_F(CfiText, WideLinesRoundTrip)
{
    int ch = CFI_open_iti_text("wide.txt", CFI_ACCESS_CREATE, 0);
    ASSERT_GE(ch, 0);
    EXPECT_EQ(CFI__ask_control_block(ch)->max_record_length, 511);
    // The empty line and the one with outer blanks show that lines are neither dropped nor
    // trimmed.
    const char *lines[] = {"first line", "", "  spaced  "};
    for (const char *l : lines) {
        TEXT_p_t t = TEXT_create_string(l);
        EXPECT_EQ(CFI_write_iti_line(ch, t), 0);
        TEXT_free(t);
    }
    EXPECT_EQ(fmClose(CFI__ask_control_block(ch), 0), 0);
    // Each write adds one newline, so the empty string leaves a bare newline in the file.
    EXPECT_EQ(read_file(dir + "/wide.txt"), "first line\n\n  spaced  \n");

    ch = CFI_open_iti_text("wide.txt", CFI_ACCESS_READ, 0);
    ASSERT_GE(ch, 0);
    for (const char *l : lines) {
        TEXT_p_t t = nullptr;
        ASSERT_EQ(CFI_read_iti_line(ch, &t), 0);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t, l);
        TEXT_free(t);
    }
    // The pointer starts as a non-null dummy, so the null check below proves that the failing read
    // itself clears it. It must never be freed.
    TEXT_p_t t = reinterpret_cast<TEXT_p_t>(1);
    EXPECT_EQ(CFI_read_iti_line(ch, &t), CFI_END_OF_FILE);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(CFI__ask_control_block(ch)->pending_error, CFI_END_OF_FILE);
    // The end of file stays pending on the channel, so a repeated read reports it again.
    EXPECT_EQ(CFI_read_iti_line(ch, &t), CFI_END_OF_FILE);
    TEXT_p_t x = TEXT_create_string("x");
    EXPECT_EQ(CFI_write_iti_line(ch, x), CFI_END_OF_FILE); // the pending error comes first
    EXPECT_EQ(fmClose(CFI__ask_control_block(ch), 0), 0);

    // only wide-text channels
    int bin = open_binary("b.dat", CFI_ACCESS_CREATE);
    EXPECT_EQ(CFI_read_iti_line(bin, &t), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(CFI_write_iti_line(bin, x), CFI_FILE_NOT_OPEN);
    EXPECT_EQ(CFI_write_iti_line(999, x), CFI_FILE_NOT_OPEN);
    TEXT_free(x);
    // Bad arguments come back as negative codes, not channels: -172 for the 133-character name,
    // -174 for access 9.
    EXPECT_EQ(CFI_open_iti_text(std::string(133, 'a').c_str(), CFI_ACCESS_CREATE, 0), -172);
    EXPECT_EQ(CFI_open_iti_text("w.txt", 9, 0), -174);
    fmClose(CFI__ask_control_block(bin), 0);
}

TEST_F(CfiText, TextOutsideTheLocaleIsRefused)
{
    int ch = CFI_open_iti_text("u.txt", CFI_ACCESS_CREATE, 0);
    ASSERT_GE(ch, 0);
    // the C locale has no form for these characters
    TEXT_p_t t = TEXT_create_string("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac");
    // The literal above is split after \x9f because the following e would otherwise be read as
    // another hex digit. The refusal leaves no pending error behind.
    EXPECT_EQ(CFI_write_iti_line(ch, t), CFI_OPEN_FOR_READ);
    EXPECT_EQ(CFI__ask_control_block(ch)->pending_error, 0);
    TEXT_free(t);
    EXPECT_EQ(fmClose(CFI__ask_control_block(ch), 0), 0);
    // Even the leading "Gr", which the locale can express, does not reach the file.
    EXPECT_EQ(read_file(dir + "/u.txt"), "");
}

TEST_F(CfiText, TextInBinaryBlocks)
{
    int ch = open_binary("chars.dat", CFI_ACCESS_CREATE);
    ASSERT_GE(ch, 0);
    TEXT_p_t t = TEXT_create_string("h\xc3\xa9llo"); // 6 bytes
    EXPECT_EQ(CFI_write_iti_chars(ch, 6, t), 0);      // 8 bytes, zero-padded
    EXPECT_EQ(CFI_write_iti_chars(ch, 3, t), 0);      // cut to 3 bytes, padded to 4
    EXPECT_EQ(CFI_write_iti_chars(ch, -1, t), CFI_BAD_PARAMETER);
    EXPECT_EQ(fmClose(CFI__ask_control_block(ch), 0), 0);
    // The length 12 is 8 + 4 and must be given, since the literal holds NULs that would end it
    // early.
    EXPECT_EQ(read_file(dir + "/chars.dat"), std::string("h\xc3\xa9llo\0\0h\xc3\xa9\0", 12));

    ch = open_binary("chars.dat", CFI_ACCESS_READ);
    TEXT_p_t back = nullptr;
    // Reads repeat the byte counts of the writes: asking for 6 also steps over the two padding
    // bytes, so the next read starts at the second block.
    ASSERT_EQ(CFI_read_iti_chars(ch, 6, &back), 0);
    EXPECT_STREQ(back, t);
    TEXT_free(back);
    ASSERT_EQ(CFI_read_iti_chars(ch, 3, &back), 0);
    EXPECT_STREQ(back, "h\xc3\xa9");
    TEXT_free(back);
    EXPECT_EQ(CFI_read_iti_chars(ch, 1, &back), CFI_END_OF_FILE);
    EXPECT_EQ(back, nullptr);
    fmClose(CFI__ask_control_block(ch), 0);
    TEXT_free(t);

    // bytes that are not UTF-8 are a conversion error, not a raise
    std::ofstream("bad.dat", std::ios::binary) << std::string("\xff\xfe\x80\x41", 4);
    // The output stream above is a temporary, so the file is flushed and closed before the channel
    // opens it.
    ch = open_binary("bad.dat", CFI_ACCESS_READ);
    EXPECT_EQ(CFI_read_iti_chars(ch, 4, &back), -96);
    EXPECT_EQ(back, nullptr);
    fmClose(CFI__ask_control_block(ch), 0);
}

TEST_F(CfiText, WholeTextLines)
{
    // Three line forms: one ended by CR LF, one longer than the limit, and a last one without a
    // newline.
    std::ofstream("lines.txt", std::ios::binary)
        << "short\r\n" << std::string(2000, 'L') << "\n" << "last";
    CMSG n{};
    CMSG_convert_c_to_cmsg("lines.txt", &n);
    CFI_file_info_t info{};
    int ch = fmOpen(&n, CFI_ACCESS_READ, 0, CFI_KIND_TEXT, &info);
    ASSERT_GE(ch, 0);
    char *line = nullptr;
    ASSERT_EQ(CFI_read_whole_text_line(ch, &line), 0);
    EXPECT_STREQ(line, "short");
    SM_free(line);
    ASSERT_EQ(CFI_read_whole_text_line(ch, &line), 0);
    EXPECT_EQ(std::string(line), std::string(1024, 'L')); // at most 1024 characters
    SM_free(line);
    // The remaining 976 of the 2000 characters were discarded by the previous read, so this one
    // starts at the next line.
    ASSERT_EQ(CFI_read_whole_text_line(ch, &line), 0);
    EXPECT_STREQ(line, "last");
    SM_free(line);
    EXPECT_EQ(CFI_read_whole_text_line(ch, &line), CFI_END_OF_FILE);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(CFI__ask_control_block(ch)->pending_error, CFI_END_OF_FILE);
    EXPECT_EQ(CFI_read_whole_text_line(ch, &line), CFI_END_OF_FILE);
    fmClose(CFI__ask_control_block(ch), 0);
    int wide = CFI_open_iti_text("w.txt", CFI_ACCESS_CREATE, 0);
    EXPECT_EQ(CFI_read_whole_text_line(wide, &line), CFI_FILE_NOT_OPEN);
    fmClose(CFI__ask_control_block(wide), 0);
}

} // namespace
