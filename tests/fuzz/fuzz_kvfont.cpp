/*
 * Fuzz target of the character font reader: the input is opened as a font file for reading
 * (the checksum test), and when it passes its header, index and first body integers are read;
 * then the same input is read as a font library header and its entry list given back. Sizes
 * come from the input and must never make the reader read or allocate beyond the file.
 */
#include "fuzz_support.h"

#include <vector>

#include <torvo/fm.h>
#include <torvo/kvfont.h>
#include <torvo/sm.h>

namespace {

void close_channel(int channel)
{
    const int keep = 0;
    int status = 0;
    fm1400_(&channel, &keep, &status);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start(kvfuzz::start_file_manager);
    kvfuzz::InputFile input(data, size);
    CMSG name = input.name();
    int channel = -1;
    kvfuzz::run_reader([&] {
        if (KVFONT_open_file(&name, &channel, 'i', 1) != 0)
            return;
        KVFONT_header_t header{};
        MACH_representation_t conversion{};
        if (KVFONT_read_header(channel, &header, &conversion) == 0 && header.index_size >= 0 &&
            header.index_size <= 4096) {
            std::vector<int> index(size_t(2 * header.index_size + 2));
            if (KVFONT_read_index(channel, index.data(), header.index_size, &conversion) == 0) {
                int body[16];
                KVFONT_read_integers(channel, body, 16, &conversion);
            }
        }
    });
    if (channel >= 0)
        close_channel(channel);
    channel = -1;
    kvfuzz::run_reader([&] {
        if (KVFONT_open_file(&name, &channel, 'L', 1) != 0)
            return;
        if (KVFONT_library_t *library = KVFONT_read_lib_header(channel)) {
            while (KVFONT_library_entry_t *e = library->first) {
                library->first = e->next;
                SM_free(e);
            }
            SM_free(library);
        }
    });
    if (channel >= 0)
        close_channel(channel);
    return 0;
}
