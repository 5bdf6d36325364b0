/*
 * The standard binary file header: read and rewrite its fields on an open binary channel.
 *
 * Layout (byte positions; every 16-bit value in the representation of the machine that the
 * machine code names): 0 header length (more than 268); 2 magic "KVII" and two blanks;
 * 8 version (11 or more); 28 machine code; 30 header value; 32 first text length (0..132) and
 * 34 its 132 characters; 166 second text length and 168 its characters; 300 day number and
 * 302 time of day of the compressed date. The other bytes belong to the part file formats and
 * are never touched here.
 *
 * Machine code: 0 this machine; 1, 2, 4, 8, 16 machines 9, 2, 10, 4, 7; 64 + n machine n. Any
 * other value is one of those stored in the other byte order. The version is read as stored;
 * a value above 255 is byte-swapped, and taken divided by 256.
 *
 * udModPrtHdr works through the channel's own buffered transfers, so a header rewritten in place
 * keeps the representation it was first written in. Every exit, refusals included, puts the
 * channel back where it stood and the machine conversion pair back as it was. Lengths read
 * from the file are checked before use, and no field outside the file is ever reached: a
 * field that lies beyond the end of the file is skipped.
 */
#include <cstring>

#include <torvo/mach.h>

#include "files/fmfio_internal.h"
#include "foundation/error_internal.h"

namespace {

constexpr int kMinHeaderLength = 269;
constexpr int kMinVersion = 11;
constexpr int kTextRoom = 132;

constexpr int kLengthAt = 0;
constexpr int kMachineAt = 28;
constexpr int kValueAt = 30;
constexpr int kFirstTextAt = 32;
constexpr int kSecondTextAt = 166;
constexpr int kDateAt = 300;

enum {
    kFieldMachine = 1,
    kFieldValue = 2,
    kFieldFirstText = 4,
    kFieldSecondText = 8,
    kFieldDate = 16
};

/* Machine codes of the header and the machine numbers they name. */
constexpr struct {
    int code;
    int machine;
} kMachineCodes[] = {{1, 9}, {2, 2}, {4, 10}, {8, 4}, {16, 7}};

/* The machine number of a code as stored, or -1 when no code is meant. */
int machine_of_code(unsigned code)
{
    if (code == 0)
        return MACH_ask_local_machine();
    if (code >= 64 && code < 64 + MACH_N_REPRESENTATIONS)
        return static_cast<int>(code - 64);
    for (const auto &m : kMachineCodes)
        if (static_cast<unsigned>(m.code) == code)
            return m.machine;
    return -1;
}

unsigned swap16(unsigned v) { return ((v & 0xff) << 8) | ((v >> 8) & 0xff); }

/* One call of udModPrtHdr: the channel, where it stood, and the conversion it found. */
struct HeaderAccess {
    FM_file_control_t *f;
    int64_t noted;
    bool conversion_saved = false;
    MACH_representation_t saved_from{};
    MACH_representation_t saved_to{};
    bool last_failed = false;

    /* Positions the channel at a field of n bytes; false (and the field skipped) when the
       field does not start inside the file or positioning fails. */
    bool reach(int at)
    {
        last_failed = at > f->size || fmSeek(f, at) < 0;
        return !last_failed;
    }
    int read(void *buffer, int n)
    {
        int r = fmRead(f->channel, n, buffer);
        last_failed = r < 0;
        return r;
    }
    int write(const void *buffer, int n)
    {
        int r = fmWrite(f->channel, n, buffer);
        last_failed = r < 0;
        return r;
    }
    int read_short(int16_t *value)
    {
        unsigned char b[2];
        int r = read(b, 2);
        if (r < 0)
            return r;
        std::memcpy(value, b, 2);
        MACH_convert_short(value);
        return 0;
    }
    int write_short(int value)
    {
        auto v = static_cast<int16_t>(value);
        MACH_convert_short(&v); /* a 16-bit conversion is its own inverse */
        unsigned char b[2];
        std::memcpy(b, &v, 2);
        return write(b, 2);
    }

    /* Puts the channel and the conversion back; the result of the call. */
    int finish(int result)
    {
        const bool restored = fmSeek(f, noted) >= 0;
        if (conversion_saved)
            MACH_set_conversion(&saved_from, &saved_to);
        if (result < 0)
            return result;
        return last_failed || !restored ? -181 : 0;
    }

    int read_text(int at, CMSG *text, int32_t *valid, int bit)
    {
        if (!reach(at))
            return 0;
        int16_t length = 0;
        int r = read_short(&length);
        if (r < 0)
            return r;
        if (length < 0 || length > kTextRoom)
            return -150;
        char chars[kTextRoom];
        r = read(chars, kTextRoom);
        if (r < 0)
            return r;
        std::memcpy(text->text, chars, static_cast<size_t>(length));
        text->text[length] = '\0';
        text->count = static_cast<uint32_t>(length);
        *valid |= bit;
        return 0;
    }

    int write_text(int at, const CMSG *text)
    {
        if (!reach(at))
            return 0;
        const int length = static_cast<int>(text->count);
        int r = write_short(length);
        if (r < 0)
            return r;
        char chars[kTextRoom];
        std::memset(chars, ' ', sizeof chars);
        std::memcpy(chars, text->text, static_cast<size_t>(length));
        return write(chars, kTextRoom);
    }
};

int modify_header(HeaderAccess &h, int options, bool writing, CFI_file_info_t *info)
{
    FM_file_control_t *f = h.f;
    int r = fmSeek(f, 0);
    if (r < 0)
        return r;
    unsigned char start[8];
    r = h.read(start, 8);
    if (r < 0)
        return r;
    if (std::memcmp(start + 2, "KVII", 4) != 0)
        return -150;
    unsigned char bytes[2];
    r = h.read(bytes, 2);
    if (r < 0)
        return r;
    uint16_t stored = 0;
    std::memcpy(&stored, bytes, 2);
    unsigned version = stored;
    if (version > 255)
        version /= 256; /* stored the other way round */
    if (version < kMinVersion)
        return -183;

    /* the machine code decides the conversion of every other 16-bit value */
    if (f->size < kMachineAt + 2 || !h.reach(kMachineAt))
        return -150;
    uint16_t code = 0;
    r = h.read(&code, 2);
    if (r < 0)
        return r;
    int machine = machine_of_code(code);
    if (machine < 0)
        machine = machine_of_code(swap16(code));
    if (machine < 0)
        return -150;
    MACH_get_conversion(&h.saved_from, &h.saved_to);
    h.conversion_saved = true;
    MACH_set_conversion(MACH_ask_machine_representation(machine),
                        MACH_ask_local_representation());

    int16_t length = 0;
    std::memcpy(&length, start + kLengthAt, 2);
    MACH_convert_short(&length);
    if (length < kMinHeaderLength)
        return -150;

    if (options & kFieldMachine) {
        if (writing)
            return CFI_INVALID_REQUEST;
        info->machine_code = machine;
        info->valid |= CFI_INFO_MACHINE;
    }
    if ((options & kFieldValue) && h.reach(kValueAt)) {
        if (writing) {
            r = h.write_short(info->header_value);
        } else {
            int16_t value = 0;
            r = h.read_short(&value);
            if (r >= 0) {
                info->header_value = value;
                info->valid |= CFI_INFO_HEADER_VALUE;
            }
        }
        if (r < 0)
            return r;
    }
    const struct {
        int bit;
        int at;
        CMSG *text;
        int valid;
    } texts[] = {{kFieldFirstText, kFirstTextAt, &info->first_text, CFI_INFO_FIRST_TEXT},
                 {kFieldSecondText, kSecondTextAt, &info->second_text, CFI_INFO_SECOND_TEXT}};
    for (const auto &t : texts) {
        if (!(options & t.bit))
            continue;
        if (writing) {
            if (t.text->count > kTextRoom)
                return -143;
            r = h.write_text(t.at, t.text);
        } else {
            r = h.read_text(t.at, t.text, &info->valid, t.valid);
        }
        if (r < 0)
            return r;
    }
    if ((options & kFieldDate) && h.reach(kDateAt)) {
        if (writing) {
            r = h.write_short(info->created.day);
            if (r >= 0)
                r = h.write_short(info->created.time);
        } else {
            int16_t day = 0, time = 0;
            r = h.read_short(&day);
            if (r >= 0)
                r = h.read_short(&time);
            if (r >= 0) {
                if (day != 0) {
                    info->created.day = static_cast<uint16_t>(day);
                    info->created.time = static_cast<uint16_t>(time);
                }
                info->valid |= CFI_INFO_DATES;
            }
        }
        if (r < 0)
            return r;
    }
    return 0;
}

/* CFI file info valid-field bits to the header function's own field bits. */
int field_bits(int options)
{
    int bits = 0;
    if (options & CFI_INFO_MACHINE)
        bits |= kFieldMachine;
    if (options & CFI_INFO_HEADER_VALUE)
        bits |= kFieldValue;
    if (options & CFI_INFO_FIRST_TEXT)
        bits |= kFieldFirstText;
    if (options & CFI_INFO_SECOND_TEXT)
        bits |= kFieldSecondText;
    if (options & CFI_INFO_DATES)
        bits |= kFieldDate;
    return bits;
}

} // namespace

extern "C" {

int udModPrtHdr(int channel, int options, int write, CFI_file_info_t *info)
{
    FM_file_control_t *f = CFI__ask_control_block(channel);
    if (!f || f->kind != CFI_KIND_BINARY)
        return CFI_FILE_NOT_OPEN;
    if (write && !(f->flags & FM_FLAG_WRITING))
        return CFI_NO_WRITE_ACCESS;
    HeaderAccess h{f, f->position};
    return h.finish(modify_header(h, options, write != 0, info));
}

KV_API int CFI_get_part_file_header(int channel, int options, CFI_file_info_t *info)
{
    KV_ASSERT_TEXT(info && options >= 1, "CFI_get_part_file_header: bad argument");
    if (!info)
        return CFI_BAD_PARAMETER;
    return udModPrtHdr(channel, field_bits(options), 0, info);
}

KV_API int CFI_set_part_file_header(int channel, int options, CFI_file_info_t *info)
{
    KV_ASSERT_TEXT(info && options >= 1, "CFI_set_part_file_header: bad argument");
    if (!info)
        return CFI_BAD_PARAMETER;
    return udModPrtHdr(channel, field_bits(options), 1, info);
}

} // extern "C"
