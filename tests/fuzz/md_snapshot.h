/*
 * A snapshot of the machine data blocks for the fuzz targets of zarv's readers: the defaults of a
 * fresh pass are set once, kept, and put back before each input with a copy of the blocks, which
 * is thousands of times cheaper than setting every default again.
 */
#ifndef TESTS_FUZZ_MD_SNAPSHOT_H
#define TESTS_FUZZ_MD_SNAPSHOT_H

#include <tuple>

#include "machine_data/model/defaults.h"
#include "machine_data/model/mdarrays.h"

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

} // namespace kvfuzz

#endif
