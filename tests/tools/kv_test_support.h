// Helpers shared by the test programs.
#ifndef TESTS_TOOLS_KV_TEST_SUPPORT_H
#define TESTS_TOOLS_KV_TEST_SUPPORT_H

#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include <torvo/error.h>

#include "foundation/error_internal.h"

namespace kvtest {

/* The failure code and message of an error raised by a piece of code (code 0 when none). */
struct Raised {
    int code = 0;
    std::string message;
};

/* Runs f under a guard; an error it raises is caught and, unless asked otherwise,
   acknowledged so that it does not count against the run. */
template <class F>
Raised raised(F &&f, bool acknowledge = true)
{
    Raised r;
    r.code = kv::catch_errors(std::forward<F>(f));
    if (r.code != 0) {
        char message[ERROR_MESSAGE_SIZE] = "";
        ERROR_ask_last_error(nullptr, nullptr, message);
        r.message = message;
        if (acknowledge)
            ERROR_acknowledge_handled();
    }
    return r;
}

/* The whole content of a file ("" when it cannot be read). */
inline std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/* Writes a file with the given bytes, replacing it. */
inline void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

} // namespace kvtest

#endif
