/*
 * Common support of the libFuzzer targets of the file readers.
 *
 * A target is one file tests/fuzz/fuzz_<reader>.cpp that defines LLVMFuzzerTestOneInput and
 * uses the helpers below: the foundation modules are started once per process as in a real run
 * (quietly: reports go to a log that is thrown away, without trace backs, at checking level 1
 * unless KVII_CHECKING_LEVEL says otherwise), then the modules the reader stands on (the file
 * manager, for most), and the process moves into a private empty folder;
 * the input is handed to the reader as the regular file "input" there, so that names a reader
 * finds in its input (includes, for example) resolve inside that folder; an error that the
 * reader raises is an expected answer to a bad input and is acknowledged. A crash, a sanitizer
 * report, a hang or a leak is a finding.
 *
 * Seeds live in tests/fuzz/corpus/fuzz_<reader>/ and an optional dictionary in
 * tests/fuzz/fuzz_<reader>.dict; scripts/fuzz.sh builds and runs every target.
 */
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H
#define TESTS_FUZZ_FUZZ_SUPPORT_H

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <torvo/cmsg.h>
#include <torvo/error.h>
#include <torvo/fm.h>
#include <torvo/sys.h>

#include "foundation/error_internal.h"

namespace kvfuzz {

/* Starts the foundation modules and moves into a private folder, once; later calls do
   nothing. */
inline void start_foundation()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    static std::string folder;
    folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
             "/kvfuzz-input.XXXXXX";
    if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0)
        std::abort();
    std::atexit([] { rmdir(folder.c_str()); });
    setenv("KVII_TMP_DIR", folder.c_str(), 1);
    setenv("KVII_CHECKING_LEVEL", "1", 0);
    SYS_init_basics();
    if (FILE *sink = std::fopen("/dev/null", "w"))
        ERROR_system_log = sink;
    ERROR_set_traceback(0);
}

/* Starts the file manager, on which the readers open their files; a failure ends the run. */
inline void start_file_manager()
{
    int status = -1;
    fm1900_(&status);
    if (status != 0)
        std::abort();
}

/* Starts a target once per process; later calls do nothing: first what must be in place before
   the foundation starts (settings it reads), when given, then the foundation modules
   (start_foundation), then the modules the reader stands on. */
inline void start(void (*modules)(), void (*before)() = nullptr)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (before)
        before();
    start_foundation();
    modules();
}

/* The input as the file "input" of the private folder, removed again afterwards. */
class InputFile {
public:
    InputFile(const uint8_t *data, size_t size)
    {
        int fd = open(path(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            std::abort();
        for (size_t done = 0; done < size;) {
            ssize_t n = write(fd, data + done, size - done);
            if (n <= 0)
                std::abort();
            done += size_t(n);
        }
        close(fd);
    }
    ~InputFile() { unlink(path()); }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    const char *path() const { return "input"; }
    /* The file's name as the file functions take it. */
    CMSG name() const
    {
        CMSG n{};
        CMSG_convert_c_to_cmsg(path(), &n);
        return n;
    }
};

/* Runs a reader on one input. Returns 0, or the failure code of the error it raised (which is
   acknowledged). */
template <class F>
int run_reader(F &&reader)
{
    int code = kv::catch_errors(std::forward<F>(reader));
    if (code != 0)
        ERROR_acknowledge_handled();
    return code;
}

} // namespace kvfuzz

#endif
