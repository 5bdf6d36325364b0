/*
 * Fuzz target of the standard binary file header reader: the input is a whole file, opened as
 * a binary channel for update. Every field is read; when the header is accepted, the fields
 * read are written back and read again, and must come back the same. Whatever the input, the
 * channel must stand where it stood, with no error left pending, and the machine conversion
 * pair must be the one in force before the call.
 */
#include "fuzz_support.h"

#include <cstring>

#include <torvo/cfi.h>
#include <torvo/mach.h>

#include "files/fmfio_internal.h"
#include "files/ud_internal.h"

namespace {

constexpr int kAll = CFI_INFO_MACHINE | CFI_INFO_HEADER_VALUE | CFI_INFO_FIRST_TEXT |
                     CFI_INFO_SECOND_TEXT | CFI_INFO_DATES;

/* The header call must leave the channel and the conversion pair as it found them. */
int checked_call(int channel, int options, bool write, CFI_file_info_t *info)
{
    FM_file_control_t *f = CFI__ask_control_block(channel);
    const int64_t position = f->position;
    int r = write ? CFI_set_part_file_header(channel, options, info)
                  : CFI_get_part_file_header(channel, options, info);
    MACH_representation_t from{}, to{};
    MACH_get_conversion(&from, &to);
    const MACH_representation_t *local = MACH_ask_local_representation();
    if (f->position != position || from.byte_order != local->byte_order ||
        to.byte_order != local->byte_order || (f->pending_error != 0 && !write))
        std::abort();
    if (info->first_text.count > 132 || info->second_text.count > 132)
        std::abort();
    return r;
}

bool same_fields(const CFI_file_info_t &a, const CFI_file_info_t &b)
{
    return a.header_value == b.header_value && a.machine_code == b.machine_code &&
           a.first_text.count == b.first_text.count &&
           std::memcmp(a.first_text.text, b.first_text.text, a.first_text.count) == 0 &&
           a.second_text.count == b.second_text.count &&
           std::memcmp(a.second_text.text, b.second_text.text, a.second_text.count) == 0 &&
           a.created.day == b.created.day && a.created.time == b.created.time;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start([] {
        CFI__init();
        if (udInit() != 0)
            std::abort();
    });
    kvfuzz::InputFile input(data, size);
    kvfuzz::run_reader([&] {
        CMSG name = input.name();
        CFI_file_info_t info{};
        info.block_size = 512;
        const int channel = fmOpen(&name, CFI_ACCESS_UPDATE, 0, CFI_KIND_BINARY, &info);
        if (channel < 0)
            std::abort();
        CFI_file_info_t read{};
        if (checked_call(channel, kAll, false, &read) == 0 && read.valid == kAll) {
            CFI_file_info_t again{};
            if (checked_call(channel, kAll & ~CFI_INFO_MACHINE, true, &read) != 0 ||
                checked_call(channel, kAll, false, &again) != 0 || !same_fields(read, again))
                std::abort();
        }
        fmClose(CFI__ask_control_block(channel), 1); /* rewritten in place, not synced */
    });
    return 0;
}
