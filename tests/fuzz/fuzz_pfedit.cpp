/*
 * Fuzz target of the part file editor's reader: the input is a whole part file. Its header
 * information, partitions, keys and kernel partition streams are read, the file is validated,
 * its referenced parts are listed, and it is copied with the editor: without options the copy
 * must be the input byte for byte; with a name pair it must read again. The same bytes are
 * also read as the part stream of a compound part file. A bad file must get an error, never a
 * crash, and no file may be left open.
 */
#include "fuzz_support.h"

#include <fcntl.h>

#include <cstring>
#include <string>

#include <torvo/cfi.h>
#include <torvo/cfi_storage.h>
#include <torvo/fm.h>
#include <torvo/pfedit.h>
#include <torvo/sm.h>

#include "files/cfi_storage_internal.h"

namespace {

constexpr int kMaxRead = 1 << 22;

void start_files()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    int status = 0;
    fm1900_(&status);
    if (status != 0)
        std::abort();
}

std::string file_bytes(const char *path)
{
    std::string out;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    close(fd);
    return out;
}

void free_pairs(PFEDIT_pair_list_t &list)
{
    for (int i = 0; i < list.count; ++i) {
        SM_free(list.pairs[i].first);
        SM_free(list.pairs[i].second);
    }
    SM_free(list.pairs);
    list = PFEDIT_pair_list_t{};
}

/* Reads everything the editor offers of a part file. */
void read_part(const char *path)
{
    PFEDIT_stream_t *s = PFEDIT_open_part(path);
    const int code = kv::catch_errors([&] {
        SM_free(PFEDIT_ask_header_info(s));
        const int n = PFEDIT_ask_partition_count(s);
        for (int i = 0; i < n; ++i) {
            char *key = PFEDIT_ask_partition_key(s, i);
            if (*key && PFEDIT_partition_lookup(s, key) > i)
                std::abort();
            SM_free(key);
            const int type = PFEDIT_ask_partition_type(s, i);
            if (type != 2 && type != 10 && type != 13 && type != 14)
                continue;
            PFEDIT_partition_stream_t *p = PFEDIT_partition_open(s, i);
            const int c = kv::catch_errors([&] {
                const int size = PFEDIT_partition_size(p);
                char piece[3000];
                int total = 0, got;
                PFEDIT_partition_seek(p, 7, 0);
                total = 7 < size ? 7 : size;
                while (total < kMaxRead && (got = PFEDIT_partition_read(p, sizeof piece,
                                                                        total % 2 ? piece
                                                                                  : nullptr)) > 0)
                    total += got;
                if (total > size)
                    std::abort();
            });
            PFEDIT_partition_close(p);
            if (c != 0)
                ERROR_reraise();
        }
    });
    PFEDIT_close_stream(s);
    if (code != 0)
        ERROR_reraise();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kvfuzz::start_foundation();
    start_files();
    kvfuzz::InputFile input(data, size);
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    kvfuzz::run_reader([&] { read_part(input.path()); });
    PFEDIT_validate_file(input.path());
    kvfuzz::run_reader([&] {
        PFEDIT_pair_list_t parts{};
        const int code = kv::catch_errors([&] { PFEDIT_ask_referenced_parts(input.path(), &parts); });
        free_pairs(parts);
        if (code != 0)
            ERROR_reraise();
    });
    kvfuzz::run_reader([&] {
        PFEDIT_options_t options;
        PFEDIT_init_options(&options);
        if (PFEDIT_edit_part_file(&options, input.path(), "copy.prt") != 0 ||
            file_bytes("copy.prt") != bytes)
            std::abort();
    });
    unlink("copy.prt");
    kvfuzz::run_reader([&] {
        PFEDIT_options_t options;
        PFEDIT_init_options(&options);
        options.upper_case_names = 1;
        PFEDIT_add_name_pair(&options.name_pairs, "wheel", "wheel_v2");
        const int code = kv::catch_errors([&] {
            PFEDIT_edit_part_file(&options, input.path(), "renamed.prt");
            read_part("renamed.prt");
        });
        free_pairs(options.name_pairs);
        if (code != 0)
            ERROR_reraise();
    });
    unlink("renamed.prt");
    /* the same bytes as the part stream of a compound part file */
    kvfuzz::run_reader([&] {
        PFEDIT_storage_file_t *h = PFEDIT_open_storage_file("compound.prt", 2, CFI_ACCESS_REPLACE);
        const int channel = PFEDIT_ask_storage_file_id(h);
        const int n = static_cast<int>(size);
        int status = 0;
        fm1203_(&channel, &n, data, &status);
        if (status != 0 || PFEDIT_close_storage_file(h, 0) != 0)
            std::abort();
        read_part("compound.prt");
    });
    unlink("compound.prt");
    if (CFI__open_storage_files() != 0)
        std::abort();
    return 0;
}
