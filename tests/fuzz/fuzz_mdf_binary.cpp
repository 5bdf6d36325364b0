/*
 * Fuzz target of the binary machine data file reader: the input is a binary machine data file;
 * every record is read, applied to fresh default data as the loader does, and written back as an
 * ASCII line. The reader must stay inside its 66-word buffer and the arrays whatever the counts,
 * kinds and entries say, and every input must end.
 */
#include "fuzz_support.h"
#include "md_snapshot.h"

#include <span>

#include "machine_data/model/mdfascii.h"
#include "machine_data/model/mdfbin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start_foundation();
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    kvfuzz::fresh_defaults();
    mdf::ByteSource src(std::span<const uint8_t>(data, size));
    int32_t version = 0;
    kvfuzz::apply_records(src, [&](const mdf::Record &rec) { (void)mdf::format_line(rec, version); });
    return 0;
}
