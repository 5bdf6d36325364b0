/*
 * Trace back: the call stack at the point of an error, written into the system log, and the
 * routine name of a code address.
 *
 * Frames come from glibc's backtrace(); each code address is named through dladdr() and
 * demangled with the C++ ABI demangler. A routine whose name cannot be demangled keeps its raw
 * name; an address that no loaded module names prints without one.
 */
#include <torvo/traceback.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/error_internal.h"

namespace {

struct TraceState {
    FILE *output;
};
TraceState ts{nullptr};

constexpr int kMaxFrames = 1000;

/* The readable name of the routine at address, or false when none is known. */
bool name_of(const void *address, char *out, size_t size, const char **module)
{
    Dl_info info{};
    out[0] = '\0';
    if (module)
        *module = "";
    if (!address || dladdr(address, &info) == 0)
        return false;
    if (module && info.dli_fname) {
        const char *slash = std::strrchr(info.dli_fname, '/');
        *module = slash ? slash + 1 : info.dli_fname;
    }
    if (!info.dli_sname)
        return false;
    int status = 0;
    char *readable = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::snprintf(out, size, "%s", status == 0 && readable ? readable : info.dli_sname);
    std::free(readable);
    return true;
}

} // namespace

void ERROR__trace_output_default() { ts.output = stderr; }

extern "C" {

KV_API void ERROR_trace_set_output(FILE *stream) { ts.output = stream; }

KV_API void ERROR_trace_back(FILE *stream)
{
    FILE *out = stream ? stream : ts.output;
    if (!out)
        return;
    static void *frames[kMaxFrames];
    int n = backtrace(frames, kMaxFrames);
    /* Frame 0 is the trace back itself and is not printed. */
    for (int i = 1; i < n; ++i) {
        char name[1024];
        const char *module = "";
        /* A return address points after the call; name the call itself. */
        const char *address = static_cast<const char *>(frames[i]) - 1;
        name_of(address, name, sizeof name, &module);
        std::fprintf(out, "[%2d] %08lx  %-50s (%s)\n", i,
                     static_cast<unsigned long>(reinterpret_cast<uintptr_t>(frames[i])), name,
                     module);
    }
    std::fflush(out);
}

KV_API kv_logical ERROR_routine_name(const void *code_address, char *name)
{
    return name_of(code_address, name, 1024, nullptr) ? 0 : 1;
}

} // extern "C"
