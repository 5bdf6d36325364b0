/*
 * Fuzz target of the summary listing over machine data read from a file: the input is an ASCII
 * machine data file, loaded over fresh defaults as the program loads one (the records applied,
 * millimetre values converted, the MDFA name set, output codes without text made invalid; older
 * data are not upgraded, so that the listing meets the values as they stand), and the complete
 * summary is written to a listing file.
 *
 * Counts, indexes, codes and format numbers from the file must never take a section outside the
 * table it reads, into an endless loop or into a sanitizer report. The target runs at checking
 * level 1, where reading a machine data entry outside its array raises an internal error: any
 * error raised while listing is a finding (as is one raised while loading). The listing file is
 * discarded at its close, which spares each input a sync to disk.
 */
#include "fuzz_support.h"
#include "md_snapshot.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string_view>

#include <torvo/cmsg.h>
#include <torvo/fm.h>

#include "machine_data/listing/dsplay.h"
#include "machine_data/listing/ppio.h"
#include "machine_data/model/mdarrays.h"

namespace {

constexpr int kCodes = 600;
constexpr int kCompleteSummary = 1;

/* What opening a file does after its records are read, but the upgrade of older data (the
   listing must hold for any values, and the upgrade is the loader's own concern). A dimension too
   large to convert to millimetres stays as it is: the conversion would overflow, which is the
   loader's concern too, and the listing must meet such values anyway. */
void opened(std::string_view name)
{
    if (!md::Lt(756))
        for (int n = 1; n <= MD_NM; ++n)
            if (std::fabs(md::M(n)) <= DBL_MAX / 25.4)
                md::M(n) *= 25.4;
    md::c_area(md::c_start(6) + 25, 25).set(name);
    for (int n = 1; n <= kCodes; ++n)
        if (md::I(4073 + n) == 0)
            md::I(3473 + n) = 0;
}

int32_t &listing_channel() { return iclrdt_.w[MD_ICLRDT_LIST_CHANNEL - 1]; }

/* An error was raised where none may be: names it on standard error and stops, leaving the
   input to the fuzzer as a finding. */
[[noreturn]] void finding(const char *where)
{
    char source[ERROR_SOURCE_NAME_SIZE] = {}, message[ERROR_MESSAGE_SIZE] = {};
    int line = 0;
    ERROR_ask_last_error(source, &line, message);
    std::fprintf(stderr, "%s raised an error: %.*s:%d: %.*s\n", where, ERROR_SOURCE_NAME_SIZE,
                 source, line, ERROR_MESSAGE_SIZE, message);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start(kvfuzz::start_file_manager);
    /* The terminal gets a page break before each section: thrown away. */
    static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    if (!quiet)
        std::abort();

    kvfuzz::fresh_defaults();
    kvfuzz::apply_ascii(data, size);
    if (kv::catch_errors([] { opened("input.mdfa"); }) != 0)
        finding("loading");

    /* The summary device: the file summary.lst. */
    md::I(1027) = 3;
    md::C(2).set("summary.lst");
    CMSG name{};
    name.count = 11;
    std::memcpy(name.text, "summary.lst", 11);
    filenm_.listing_name = name;
    const int32_t mode = 1, type = 0;
    int32_t status = 0;
    ppopen_(&mode, &name, &listing_channel(), &status, &type);
    if (status < 0)
        std::abort();

    const int code = kv::catch_errors([] { ds::print_item(kCompleteSummary); });
    if (code != 0)
        finding("the summary");

    const int discard = 1;
    int channel = listing_channel(), closed = 0;
    fm1400_(&channel, &discard, &closed);
    listing_channel() = -1;
    return 0;
}
