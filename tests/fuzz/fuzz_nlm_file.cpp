/*
 * Fuzz target of the language file reader: the input is a whole language file. When it loads,
 * its texts are used the ways a program uses them: look-ups of texts taken from the input,
 * NAME-VALUE texts, and formatting with formats whose translations come from the input (a
 * translation that takes other arguments must never be used). The file is discarded
 * afterwards, so that every input starts from the same state.
 */
#include "fuzz_support.h"

#include <cstring>
#include <string>

#include <torvo/nlm.h>
#include <torvo/sm.h>

#include "foundation/nlm_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start([] {
        kvfuzz::start_file_manager();
        NLM_set_debug_value(3, 0); /* reports go to the (discarded) log only */
    });
    kvfuzz::InputFile input(data, size);
    kvfuzz::run_reader([&] {
        CMSG spec = input.name();
        if (NLM__load_file(&spec) != 0)
            return;
        /* Texts from the input: every NUL-terminated piece of its tail. */
        const std::string bytes(reinterpret_cast<const char *>(data), size);
        for (size_t at = bytes.size() > 512 ? 512 : 0, n = 0; at < bytes.size() && n < 64; ++n) {
            const std::string text = bytes.substr(at, bytes.find('\0', at) - at);
            (void)nat110(text.c_str());
            CMSG in{}, out{};
            in.count = uint32_t(std::min<size_t>(text.size(), CMSG_L_SPEC));
            std::memcpy(in.text, text.data(), in.count);
            nat100_(&in, &out);
            if (out.count > CMSG_L_SPEC)
                std::abort();
            nat111_(&in, &out);
            at += text.size() + 1;
        }
        /* Formats whose translations the input may give, each with its English arguments. */
        int untouched = 7;
        char *made[] = {NLM_format_string("%s items", "x"), NLM_format_string("%d of %s", 3, "x"),
                        NLM_format_string("%T", "OK"),
                        NLM_format_string("%5.2f %c %x", 1.5, 'c', 7u), NLM_format_string("OK"),
                        NLM_format_string("a%nb", &untouched)};
        if (untouched != 7)
            std::abort();
        for (char *s : made)
            SM_free(s);
    });
    NLM__discard_file();
    return 0;
}
