/*
 * Machine data for the fuzz targets of zarv's readers.
 *
 * A snapshot of the machine data blocks: the defaults of a fresh pass are set once, kept, and put
 * back before each input with a copy of the blocks, which is thousands of times cheaper than
 * setting every default again. And the records of an ASCII machine data file applied to the data
 * as the loader applies them: converted to binary records in memory, read back and applied.
 */
#ifndef TESTS_FUZZ_MD_SNAPSHOT_H
#define TESTS_FUZZ_MD_SNAPSHOT_H

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "machine_data/model/defaults.h"
#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdfascii.h"
#include "machine_data/model/mdfbin.h"

namespace kvfuzz {

/* Every block of the machine data (working arrays, defaults image, run-time blocks). */
inline auto md_blocks()
{
    return std::tie(icomon_, rcomon_, mcomon_, lcomon_, ccomon_, chrcom_, hcomon_, imdfcm_, rmdfcm_,
                    lmdfcm_, cmdfcm_, revcom_, iclrdt_, filenm_, headr1_, headr2_, timdt_, tur1_,
                    tur2_, rppmsc_, ppmsc2_, lppmsc_, isorel_);
}

/* Puts the machine data back to the defaults of a fresh pass (as the loader starts from them). */
inline void fresh_defaults()
{
    using Blocks = std::remove_reference_t<decltype(std::tuple_cat(std::tuple<>(), md_blocks()))>;
    static const Blocks *kept = [] {
        const int32_t mode = 0;
        intdat_(&mode);
        intchr_();
        intmdf_();
        return new Blocks(md_blocks());
    }();
    md_blocks() = *kept;
}

/* Reads the binary records of src one by one and applies each to the working data, as the loader
   does (a rejected record is skipped); each record applied is then handed to then. */
template <class F>
void apply_records(mdf::ByteSource &src, F &&then)
{
    int history = 0;
    for (;;) {
        mdf::Record rec;
        const int status = mdf::read_record(src, rec);
        if (status == MDF_REJECTED)
            continue;
        if (status != 0)
            break;
        mdf::apply_record(rec, history);
        then(rec);
    }
}

/* Applies the records of an ASCII machine data file to the working data, as the loader does: the
   lines become binary records (in memory rather than a temporary file), applied by
   apply_records. */
inline void apply_ascii(const uint8_t *data, size_t size)
{
    struct Bytes : mdf::WordSink {
        std::vector<uint8_t> bytes;
        int put(const std::vector<int32_t> &words) override
        {
            const auto *b = reinterpret_cast<const uint8_t *>(words.data());
            bytes.insert(bytes.end(), b, b + words.size() * 4);
            return 0;
        }
    };
    mdf::TextLines lines(std::string(reinterpret_cast<const char *>(data), size));
    Bytes out;
    const int converted = mdf::ascii_to_binary(lines, out);
    if (converted == MDF_BAD_TEXT)
        return; /* no machine data text: reported, nothing is loaded */
    if (converted != 0)
        std::abort();
    mdf::ByteSource src(std::span<const uint8_t>(out.bytes));
    apply_records(src, [](const mdf::Record &) {});
}

} // namespace kvfuzz

#endif
