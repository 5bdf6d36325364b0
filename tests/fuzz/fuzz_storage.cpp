/*
 * Fuzz target of the compound file reader (structured-storage part files): the input is a
 * whole file, opened for reading and walked: every storage's contents, every stream's stats and
 * bytes, read in pieces with positions set and asked. When the file opens, it is rewritten
 * (opened for writing and committed at close) and walked again: the rewritten file must read
 * back with the same elements, sizes and bytes. A bad file must get an error, never a crash.
 */
#include "fuzz_support.h"

#include <cstring>
#include <string>

#include <torvo/cfi.h>
#include <torvo/cfi_storage.h>
#include <torvo/sm.h>

#include "files/cfi_storage_internal.h"
#include "files/ud_internal.h"

namespace {

constexpr int kMaxDepth = 16;
constexpr int64_t kMaxBytes = 1 << 22;

void start_files()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    CFI__init();
    if (udInit() != 0)
        std::abort();
}

/* Walks a storage, describing what it holds (names, kinds, sizes and a digest of the bytes). */
void walk(CFI_storage_t *storage, int depth, std::string &description, int64_t &budget)
{
    CFI_storage_entry_t *entries = nullptr;
    const int n = CFI_ask_storage_contents(storage, &entries);
    const int code = kv::catch_errors([&] {
        for (int i = 0; i < n; ++i) {
            const CFI_storage_entry_t &e = entries[i];
            if (std::strlen(e.name) >= sizeof e.name)
                std::abort();
            description += std::string(depth, ' ') + (e.kind ? "F " : "S ") + e.name + " " +
                           std::to_string(e.size);
            if (e.kind == CFI_STORAGE_ENTRY_STORAGE) {
                description += "\n";
                if (depth >= kMaxDepth)
                    continue;
                CFI_storage_t *child = CFI_open_storage(storage, e.name, "R");
                const int c = kv::catch_errors([&] { walk(child, depth + 1, description, budget); });
                CFI_close_storage(child);
                if (c != 0)
                    ERROR_reraise();
                continue;
            }
            CFI_storage_t *s = CFI_open_stream(storage, e.name, "R");
            const int c = kv::catch_errors([&] {
                CFI_storage_entry_t stats{};
                CFI_ask_stream_stats(s, &stats);
                if (stats.size != e.size || std::strcmp(stats.name, e.name) != 0)
                    std::abort();
                uint32_t digest = 1;
                int64_t total = 0;
                char piece[1000];
                int got;
                while (budget > 0 && (got = CFI_read_from_stream(s, sizeof piece, piece)) > 0) {
                    for (int k = 0; k < got; ++k)
                        digest = digest * 31u + static_cast<unsigned char>(piece[k]);
                    total += got;
                    budget -= got;
                    if (CFI_ask_stream_current_pos(s) != total)
                        std::abort();
                }
                if (budget > 0 && total != static_cast<int64_t>(e.size))
                    std::abort();
                CFI_set_stream_absolute_pos(s, e.size / 2);
                CFI_read_from_stream(s, sizeof piece, piece);
                description += " " + std::to_string(digest) + "\n";
            });
            CFI_close_stream(s);
            if (c != 0)
                ERROR_reraise();
        }
    });
    SM_free(entries);
    if (code != 0)
        ERROR_reraise();
}

std::string describe(const char *path, const char *mode, int *closed)
{
    std::string description;
    int64_t budget = kMaxBytes;
    CFI_storage_t *file = CFI_open_storage_file(path, mode);
    const int code = kv::catch_errors([&] { walk(file, 0, description, budget); });
    *closed = CFI_close_storage(file);
    if (code != 0)
        ERROR_reraise();
    return description;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start_foundation();
    start_files();
    kvfuzz::InputFile input(data, size);
    kvfuzz::run_reader([&] {
        CFI_is_storage_file(input.path());
        int closed = 0;
        const std::string first = describe(input.path(), "R", &closed);
        if (closed != 0)
            std::abort();
        /* rewritten whole, it reads back the same */
        const std::string again = describe(input.path(), "W", &closed);
        if (closed == 0 && again == first) {
            const std::string rewritten = describe(input.path(), "R", &closed);
            if (rewritten != first)
                std::abort();
        }
    });
    if (CFI__open_storage_files() != 0)
        std::abort();
    return 0;
}
