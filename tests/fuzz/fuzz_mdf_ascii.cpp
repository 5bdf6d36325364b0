/*
 * Fuzz target of the ASCII machine data file reader: the input is an ASCII machine data file; it
 * is converted to binary records, which are read back and applied to fresh default data as the
 * loader does. Continuation lines, entry numbers and text lengths from the input must never take
 * the reader outside its buffers or the arrays.
 */
#include "fuzz_support.h"
#include "md_snapshot.h"

#include <span>
#include <string>
#include <vector>

#include "machine_data/model/mdfascii.h"
#include "machine_data/model/mdfbin.h"

namespace {
struct Bytes : mdf::WordSink {
    std::vector<uint8_t> bytes;
    int put(const std::vector<int32_t> &words) override
    {
        const auto *b = reinterpret_cast<const uint8_t *>(words.data());
        bytes.insert(bytes.end(), b, b + words.size() * 4);
        return 0;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start_foundation();
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    kvfuzz::fresh_defaults();
    mdf::TextLines lines(std::string(reinterpret_cast<const char *>(data), size));
    Bytes out;
    if (mdf::ascii_to_binary(lines, out) != 0)
        std::abort();
    mdf::ByteSource src(std::span<const uint8_t>(out.bytes));
    int history = 0;
    for (;;) {
        mdf::Record rec;
        const int status = mdf::read_record(src, rec);
        if (status == MDF_REJECTED)
            continue;
        if (status != 0)
            break;
        mdf::apply_record(rec, history);
    }
    return 0;
}
