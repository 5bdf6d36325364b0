/*
 * Fuzz target of the ASCII machine data file reader: the input is an ASCII machine data file; it
 * is converted to binary records, which are read back and applied to fresh default data as the
 * loader does. Continuation lines, entry numbers and text lengths from the input must never take
 * the reader outside its buffers or the arrays.
 */
#include "fuzz_support.h"
#include "md_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start_foundation();
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    kvfuzz::fresh_defaults();
    kvfuzz::apply_ascii(data, size);
    return 0;
}
