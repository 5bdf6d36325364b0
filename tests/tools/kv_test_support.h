// Helpers shared by the test programs.
#ifndef TESTS_TOOLS_KV_TEST_SUPPORT_H
#define TESTS_TOOLS_KV_TEST_SUPPORT_H

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include <torvo/error.h>

#include "foundation/error_internal.h"

namespace kvtest {

/* A file of the build or of the tests' data, by the absolute path the build gave it. A test run
   as an unprivileged user may not be able to enter the build tree (a clone under /root): the
   runner then copies those files into a tree that mirrors their paths below KV_TEST_STAGE. */
inline std::string staged(const std::string &path)
{
    const char *stage = std::getenv("KV_TEST_STAGE");
    return stage && *stage ? stage + path : path;
}

#ifdef KV_TEST_DATA_DIR
/* A file of the test program's data folder (tests/<folder>/data), in the staged copy when there
   is one. */
inline std::string data_file(const std::string &name)
{
    return staged(std::string(KV_TEST_DATA_DIR) + "/" + name);
}
#endif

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
