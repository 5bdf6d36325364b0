/*
 * Text over channels: wide-text lines, text strings in binary files, and whole text lines.
 *
 * Wide-text channels (kind 6) hold lines of wide characters; a line is read into the
 * locale's multibyte form (at most the channel's maximum record length, 511 bytes) and made a
 * text string, and a text string is written as one line through the locale's form. Binary
 * channels carry text strings as UTF-8 bytes in blocks of a multiple of 4 bytes, zero-padded.
 * Text channels (kind 2) give whole lines of up to 1024 characters as new strings.
 *
 * Every function first returns the channel's pending error; a failed line transfer becomes the
 * pending error. Bytes read from a file that are not valid UTF-8 give -96 (conversion error)
 * rather than an error raise.
 */
#include <cstring>

#include <torvo/sm.h>
#include <torvo/text.h>

#include "files/fmfio_internal.h"
#include "files/ud_internal.h"
#include "foundation/error_internal.h"

namespace {

constexpr int kWholeLine = 1024;
constexpr int kConversionError = -96;

FM_file_control_t *channel_of_kind(int channel, int kind)
{
    FM_file_control_t *f = CFI__ask_control_block(channel);
    return f && f->kind == kind ? f : nullptr;
}

int round_up4(int n) { return (n + 3) / 4 * 4; }

/* The bytes form UTF-8 of the text strings: characters of 1 to 3 bytes. */
bool is_text_utf8(const char *bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    while (*s) {
        const int n = *s < 0x80 ? 1 : (*s & 0xE0) == 0xC0 ? 2 : (*s & 0xF0) == 0xE0 ? 3 : 0;
        if (n == 0)
            return false;
        for (int k = 1; k < n; ++k)
            if ((s[k] & 0xC0) != 0x80)
                return false;
        s += n;
    }
    return true;
}

} // namespace

extern "C" {

KV_API int CFI_open_iti_text(const char *name, int access, int type)
{
    if (!name || std::strlen(name) > CMSG_L_SPEC)
        return -172;
    CMSG n{};
    CMSG_convert_c_to_cmsg(name, &n);
    CFI_file_info_t info{};
    return fmOpen(&n, access, type, CFI_KIND_WIDE_TEXT, &info);
}

KV_API int CFI_read_iti_line(int channel, TEXT_p_t *text)
{
    *text = nullptr;
    FM_file_control_t *f = channel_of_kind(channel, CFI_KIND_WIDE_TEXT);
    if (!f)
        return CFI_FILE_NOT_OPEN;
    if (f->pending_error != 0)
        return f->pending_error;
    const int room = f->max_record_length;
    auto *line = static_cast<char *>(SM_alloc(room + 2));
    const int r = udRead(f->ud_channel, room, line);
    if (r < 0) {
        f->pending_error = r;
        SM_free(line);
        return r;
    }
    line[r < room ? r : room] = '\0';
    *text = TEXT_init_string(line);
    SM_free(line);
    return 0;
}

KV_API int CFI_write_iti_line(int channel, TEXT_p_t text)
{
    FM_file_control_t *f = channel_of_kind(channel, CFI_KIND_WIDE_TEXT);
    if (!f)
        return CFI_FILE_NOT_OPEN;
    if (f->pending_error != 0)
        return f->pending_error;
    char *line = nullptr;
    if (!TEXT_to_locale(&line, text) || !line) {
        TEXT_free_locale(line);
        return CFI_OPEN_FOR_READ;
    }
    const int r = udWrite(f->ud_channel, static_cast<int>(std::strlen(line)), line);
    TEXT_free_locale(line);
    if (r < 0) {
        f->pending_error = r;
        return r;
    }
    return 0;
}

KV_API int CFI_read_iti_chars(int channel, int count, TEXT_p_t *text)
{
    *text = nullptr;
    if (count < 0)
        return CFI_BAD_PARAMETER;
    const int n = round_up4(count);
    auto *bytes = static_cast<char *>(SM_alloc(n + 1));
    const int r = fmRead(channel, n, bytes);
    if (r < 0) {
        SM_free(bytes);
        return r;
    }
    bytes[count] = '\0';
    const bool valid = is_text_utf8(bytes) && TEXT_create_string_quiet(text, bytes) != 0;
    SM_free(bytes);
    return valid ? 0 : kConversionError;
}

KV_API int CFI_write_iti_chars(int channel, int count, TEXT_p_t text)
{
    if (count < 0 || !text)
        return CFI_BAD_PARAMETER;
    const int n = round_up4(count);
    auto *bytes = static_cast<char *>(SM_calloc(1, n + 1));
    const size_t length = std::strlen(text);
    std::memcpy(bytes, text, length < static_cast<size_t>(count) ? length : count);
    const int r = fmWrite(channel, n, bytes);
    SM_free(bytes);
    return r;
}

KV_API int CFI_read_whole_text_line(int channel, char **line)
{
    *line = nullptr;
    FM_file_control_t *f = channel_of_kind(channel, CFI_KIND_TEXT);
    if (!f)
        return CFI_FILE_NOT_OPEN;
    if (f->pending_error != 0)
        return f->pending_error;
    char buffer[kWholeLine + 2];
    const int r = udRead(f->ud_channel, kWholeLine, buffer);
    if (r < 0) {
        f->pending_error = r;
        return r;
    }
    const int n = r < kWholeLine ? r : kWholeLine;
    *line = static_cast<char *>(SM_alloc(n + 1));
    std::memcpy(*line, buffer, static_cast<size_t>(n));
    (*line)[n] = '\0';
    return 0;
}

} // extern "C"
