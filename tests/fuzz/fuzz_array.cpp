/*
 * Fuzz target of the array file readers: the input is one file of arrays as ARRAY_write_area
 * and ARRAY16_write_area write them, read through a binary channel of the file manager in a
 * fixed sequence of shapes (ARRAY of 4-byte elements, ARRAY16 of 2-byte elements, ARRAY of
 * 8-byte elements, ARRAY16 of 4-byte elements, ...) until a read fails. Storage is capped, so
 * that a header asking for more than the cap ends in the storage manager's out-of-memory
 * error, an expected answer. Every input must end with arrays whose counts fit their storage.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <cstring>

#include <torvo/array.h>
#include <torvo/cmsg.h>
#include <torvo/cfi.h>
#include <torvo/fm.h>
#include <torvo/sm.h>

namespace {

/* Touches every byte an array claims, so that a count beyond its storage is seen. */
void touch(const void *data, long bytes)
{
    volatile unsigned char sum = 0;
    for (long i = 0; i < bytes; ++i)
        sum = sum + static_cast<const unsigned char *>(data)[i];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start(kvfuzz::start_file_manager,
                  [] { setenv("BSM_PSEUDO_VM_LIMIT", "0x800000", 1); /* 8 MB */ });
    kvfuzz::InputFile input(data, size);
    CMSG name = input.name();
    int access = CFI_ACCESS_READ, type = 0, channel = -1;
    fm1000_(&name, &access, &type, &channel);
    if (channel < 0)
        return 0;
    kvfuzz::run_reader([&] {
        for (int step = 0; step < 16; ++step) {
            if (step % 2 == 0) {
                int element = step % 4 == 0 ? 4 : 8;
                ARRAY a{};
                int status = ARRAY_read_area(-1, &a, element, channel);
                if (a.data) {
                    if (a.length < 0 || a.length > a.capacity || SM_length(a.data) < long(a.capacity) * element)
                        std::abort();
                    touch(a.data, long(a.length) * element);
                }
                ARRAY_chg_siz_area(-1, &a, 0, element);
                if (status < 0)
                    break;
            } else {
                int element = step % 4 == 1 ? 2 : 4;
                ARRAY16 a{};
                int status = ARRAY16_read_area(-1, &a, element, channel);
                if (a.data) {
                    if (a.count > a.capacity || SM_length(a.data) < long(a.capacity - 1) * element)
                        std::abort();
                    touch(a.data, long(a.count - 1) * element);
                }
                ARRAY16_chg_siz_area(-1, &a, 0, element);
                if (status < 0)
                    break;
            }
        }
    });
    int keep = 0, status = 0;
    fm1400_(&channel, &keep, &status);
    return 0;
}
