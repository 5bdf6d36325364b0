/*
 * Fuzz target of the directory map file reader: the input is a map file, loaded (or refused
 * with an error) and then used to map names taken from its own lines. The list is given back
 * afterwards, so that every input starts from the same state.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <string>

#include <torvo/cfi.h>
#include <torvo/sm.h>
#include <torvo/str.h>

#include "files/cfi_dirmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start([] {
        kvfuzz::start_file_manager();
        STR_init_module();
    });
    kvfuzz::InputFile input(data, size);
    setenv("KVII_DIRECTORY_MAP_FILE", input.path(), 1);
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    kvfuzz::run_reader([&] {
        size_t at = 0;
        for (int n = 0; n < 32 && at <= bytes.size(); ++n) {
            size_t end = bytes.find_first_of("\n \t", at);
            if (end == std::string::npos)
                end = bytes.size();
            std::string name = bytes.substr(at, end - at);
            name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
            if (char *mapped = CFI_map_directory_name((name + "/x").c_str()))
                SM_free(mapped);
            at = end + 1;
        }
    });
    CFI__discard_directory_map();
    return 0;
}
