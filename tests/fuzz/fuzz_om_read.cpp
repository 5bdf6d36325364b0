/*
 * Fuzz target of the object file reader: OM_read_file reads the input through in-memory file
 * functions (OM_set_io_functions) under a new TAG file id of its own, so that the objects, tags
 * and files of earlier inputs never meet its sub file ids. The process holds the
 * schemas of the reader's tests (tests/tools/om_read_model.h) and of the format model's golden
 * files (tests/tools/om_golden_model.h), so the seeds, files saved by those tests and the golden
 * files written as other machines write them, read whole and mutations of them reach every part
 * of the reader. An error raised is an
 * answer to a bad input; a crash, a sanitizer report, a hang or a leak is a finding.
 */
#include "fuzz_support.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <torvo/om.h>
#include <torvo/om_access.h>
#include <torvo/om_file.h>
#include <torvo/om_object.h>
#include <torvo/tag.h>

#include "tests/tools/om_golden_model.h"
#include "tests/tools/om_read_model.h"

namespace {

/* The input as the one file the in-memory file functions know. */
struct Memory {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool open = false;
};
Memory memory;
constexpr int kDescriptor = 3;

int memory_open(const char *path, int option)
{
    if (option != 0 || std::strcmp(path, "input") != 0 || memory.open)
        return -1;
    memory.open = true;
    memory.at = 0;
    return kDescriptor;
}

int memory_read(int descriptor, void *buffer, unsigned int count)
{
    if (descriptor != kDescriptor || !memory.open) {
        errno = EBADF;
        return -1;
    }
    size_t n = memory.size - memory.at;
    if (n > count)
        n = count;
    if (n > 0)
        std::memcpy(buffer, memory.data + memory.at, n);
    memory.at += n;
    return int(n);
}

int memory_write(int, const void *, unsigned int)
{
    errno = EBADF;
    return -1;
}

int memory_close(int descriptor)
{
    if (descriptor != kDescriptor || !memory.open)
        return -1;
    memory.open = false;
    return 0;
}

int memory_seek(int descriptor, int offset, int origin)
{
    if (descriptor != kDescriptor || !memory.open)
        return -1;
    long long base = origin == 0 ? 0 : origin == 1 ? (long long)memory.at : origin == 2 ? (long long)memory.size : -1;
    if (base < 0)
        return -1;
    const long long to = base + offset;
    if (to < 0 || to > (long long)memory.size)
        return -1;
    memory.at = size_t(to);
    return int(to);
}

int dm = 0;
unsigned inputs = 0;

void start_modules()
{
    OM_init_module();
    omread::make_model();
    omgolden::make_model();
    dm = OM_ask_tag_data_manager_id();
    OM_set_io_functions(memory_open, memory_read, memory_write, memory_close, memory_seek);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start(start_modules);
    memory = Memory{data, size, 0, false};
    const std::string name = "fuzz input " + std::to_string(++inputs);
    TAG_file_t *file = TAG_create_file(TAG_dm_index_t(dm), name.c_str());
    TAG_set_load_state_of_file_id(file, 2);
    kvfuzz::run_reader([file] { OM_read_file(file, "input"); });
    if (TAG_ask_load_state_of_file_id(file) != 0 && TAG_ask_load_state_of_file_id(file) != 2)
        std::abort(); /* loaded, or the state it had before a failure */
    if (memory.open)
        std::abort(); /* the reader closes the file, also after a failure */
    return 0;
}
