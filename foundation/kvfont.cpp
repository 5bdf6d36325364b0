/*
 * Character font files (KVFONT_).
 *
 * A font file (kind 'i', type 105 "FNX") begins with a 512-byte header: "FONT", a byte-order
 * byte (0: big-endian integers, else little-endian), a three-digit number as text, the total
 * length that the checksum covers, the stored checksum, then 31 integers in the file's byte
 * order (the header values; the index size n at byte 60). An index of 2n + 2 integers follows
 * (n pairs and a pair of zeros), then the body in blocks of 1024 bytes.
 *
 * Checksum test, when a font file is opened for reading: Adler-32 (zlib) over the 124 header
 * bytes from offset 16 as they stand in the file, then the first 2n + 2 bytes of the index and
 * the first 256 bytes of each of the k = (total - 4 (2n + 2 + 256 + 128)) / 1024 body blocks;
 * it must equal the stored checksum. The coverage is odd (parts of the index and of each
 * block only) but it is what the files are written with. The file is outside input: n and the
 * total are checked against the file's size before anything is read or allocated.
 *
 * The font library header is 512 16-bit values: value 0, the font count f, an unused value,
 * then 14 slots of 10 values {four 32-bit integers as pairs, id, extra}. Used slots (id not 0)
 * become entries until f are made; the 14th slot is taken even when its id is 0, as the
 * library writer expects. Too few slots are reported in the system log.
 *
 * The font directory is KVII_CHARACTER_FONT_DIR, else KVII_BASE_DIR/kvii/kvfonts (with a
 * warning, once), found on first use and kept.
 */
#include <torvo/kvfont.h>

#include <zlib.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <torvo/cfi.h>
#include <torvo/fm.h>
#include <torvo/rdebug.h>
#include <torvo/sm.h>

#include "foundation/config_lookup.h"
#include "foundation/error_internal.h"
#include "foundation/kvfont_internal.h"

namespace {

constexpr int kHeaderInts = 128;
constexpr int kHeaderValues = 31;
constexpr int kBodyBlock = 1024;
constexpr int kLibraryValues = 512;
constexpr int kLibrarySlots = 14;
constexpr int kFirstListRoom = 100;
constexpr int kFontType = 105;

struct KvfontState {
    char *directory;
    bool warned;
};
KvfontState fs{};

/* Converts count integers from the file's representation to the local one, leaving the
   conversion set as it was. */
void convert_ints(const MACH_representation_t *file, int *ints, int count)
{
    MACH_representation_t from{}, to{};
    MACH_get_conversion(&from, &to);
    if (MACH_set_conversion(file, MACH_ask_local_representation()) != 0)
        MACH_convert_ints(count, ints);
    MACH_set_conversion(&from, &to);
}

MACH_representation_t file_representation(const unsigned char *header)
{
    MACH_representation_t r = *MACH_ask_local_representation();
    r.byte_order = header[4] == 0 ? 0 : 1;
    return r;
}

int read_ints(int channel, int count, void *buffer)
{
    int status = 0;
    fm1101_(&channel, &count, buffer, &status);
    return status == 0 ? 0 : KVFONT_ERR_READ;
}

int rewind(int channel)
{
    int status = 0;
    fm1320_(&channel, &status);
    return status < 0 ? KVFONT_ERR_READ : 0;
}

/* The checksum test of a font file just opened for reading (see the module comment). */
int checksum_test(int channel)
{
    unsigned char header[4 * kHeaderInts];
    if (read_ints(channel, kHeaderInts, header) != 0)
        return KVFONT_ERR_READ;
    if (std::memcmp(header, "FONT", 4) != 0)
        return KVFONT_ERR_MAGIC;
    const MACH_representation_t file = file_representation(header);
    int first[4];
    std::memcpy(first, header, sizeof first);
    convert_ints(&file, first, 4);
    const int64_t total = first[2];
    const uint32_t stored = uint32_t(first[3]);
    uLong a = adler32(0L, Z_NULL, 0);
    a = adler32(a, header + 16, 124);
    int n = 0;
    std::memcpy(&n, header + 60, sizeof n);
    convert_ints(&file, &n, 1);

    int file_size = 0, status = 0;
    const int attribute_size = 6;
    fm1440_(&channel, &attribute_size, &file_size, &status);
    const int64_t index_bytes = 4 * (2 * int64_t(n) + 2);
    const int64_t body = total - 4 * (2 * int64_t(n) + 2 + 256 + 128);
    if (status < 0 || n < 0 || body < 0 ||
        4 * kHeaderInts + index_bytes + body / kBodyBlock * kBodyBlock > file_size)
        return KVFONT_ERR_READ;
    KV_ASSERT_TEXT(body % kBodyBlock == 0, "font file: checksum length is not whole blocks");

    auto *index = static_cast<unsigned char *>(SM_alloc(int(index_bytes)));
    int result = read_ints(channel, int(index_bytes / 4), index);
    if (result == 0)
        a = adler32(a, index, uInt(2 * n + 2));
    SM_free(index);
    unsigned char block[kBodyBlock];
    for (int64_t k = body / kBodyBlock; result == 0 && k > 0; --k) {
        result = read_ints(channel, kBodyBlock / 4, block);
        if (result == 0)
            a = adler32(a, block, 256);
    }
    if (result != 0)
        return result;
    if (uint32_t(a) != stored)
        return KVFONT_ERR_READ;
    return rewind(channel);
}

} // namespace

void KVFONT__reset_module() { fs = KvfontState{}; }

extern "C" {

KV_API int KVFONT_open_file(const CMSG *name, int *channel, int kind, int access)
{
    int ch = 0;
    const int type = kind;
    switch (kind) {
    case KVFONT_KIND_TEXT:
        fm1010_(name, &access, &type, &ch);
        if (ch < 0)
            return KVFONT_ERR_OPEN_TEXT;
        break;
    case KVFONT_KIND_LIBRARY:
    case KVFONT_KIND_FONT:
        fm1000_(name, &access, &type, &ch);
        if (ch < 0)
            return KVFONT_ERR_OPEN_BINARY;
        break;
    default:
        return KVFONT_ERR_KIND;
    }
    *channel = ch;
    if (kind != KVFONT_KIND_FONT || access != 1)
        return 0;
    /* The test may raise (a failed consistency check); the channel is closed first. */
    int result = 0;
    const int code = kv::catch_errors([&] { result = checksum_test(ch); });
    if (code == 0 && result == 0)
        return 0;
    const int keep = 0;
    int status = 0;
    fm1400_(&ch, &keep, &status);
    *channel = ch;
    if (code != 0)
        ERROR_reraise();
    return KVFONT_ERR_CHECKSUM;
}

KV_API int KVFONT_read_header(int channel, KVFONT_header_t *header,
                              MACH_representation_t *conversion)
{
    if (rewind(channel) != 0)
        return KVFONT_ERR_READ;
    unsigned char raw[4 * kHeaderInts];
    if (read_ints(channel, kHeaderInts, raw) != 0)
        return KVFONT_ERR_READ;
    if (std::memcmp(raw, "FONT", 4) != 0)
        return KVFONT_ERR_MAGIC;
    *conversion = file_representation(raw);
    int values[kHeaderValues];
    std::memcpy(values, raw + 16, sizeof values);
    convert_ints(conversion, values, kHeaderValues);
    char number[4] = {char(raw[5]), char(raw[6]), char(raw[7]), 0};
    header->number = std::atoi(number);
    int *h[] = {&header->h16, &header->h20, &header->h24, &header->h28,
                &header->h32, &header->h36, &header->h40, &header->h44};
    for (int i = 0; i < 8; ++i)
        *h[i] = values[i];
    header->s48 = values[8] * 1e-6;
    header->s52 = values[9] * 1e-6;
    header->s56 = values[10] * 1e-6;
    header->index_size = values[11];
    return 0;
}

KV_API int KVFONT_read_index(int channel, int *array, int n,
                             const MACH_representation_t *conversion)
{
    if (n < 0 || n > (INT32_MAX - 2) / 2)
        return KVFONT_ERR_READ;
    const int count = 2 * n + 2;
    if (read_ints(channel, count, array) != 0)
        return KVFONT_ERR_READ;
    convert_ints(conversion, array, count);
    KV_ASSERT_TEXT(array[count - 2] == 0 && array[count - 1] == 0,
                   "font index does not end with a pair of zeros");
    return 0;
}

KV_API int KVFONT_read_integers(int channel, int *array, int count,
                                const MACH_representation_t *conversion)
{
    if (count < 0 || read_ints(channel, count, array) != 0)
        return KVFONT_ERR_READ;
    convert_ints(conversion, array, count);
    return 0;
}

KV_API KVFONT_library_t *KVFONT_read_lib_header(int channel)
{
    int16_t v[kLibraryValues];
    const int count = kLibraryValues;
    int status = 0;
    fm1107_(&channel, &count, v, &status);
    if (status != 0)
        return nullptr;
    if (MACH__checking_level >= 1 && RDEBUG_ask_flag("arch_text", 1) == RDEBUG_ON)
        ERROR_lprintf("----------------------------------------------------\n");
    auto *library = static_cast<KVFONT_library_t *>(SM_calloc(1, sizeof(KVFONT_library_t)));
    library->value0 = v[0];
    library->font_count = v[1];
    library->unused = v[2];
    KVFONT_library_entry_t **tail = &library->first;
    int made = 0;
    for (int slot = 0; slot < kLibrarySlots && made < library->font_count; ++slot) {
        const int16_t *s = v + 3 + 10 * slot;
        if (s[8] == 0 && slot != kLibrarySlots - 1)
            continue;
        auto *e = static_cast<KVFONT_library_entry_t *>(SM_calloc(1, sizeof(KVFONT_library_entry_t)));
        for (int j = 0; j < 4; ++j)
            e->values[j] = int(uint32_t(uint16_t(s[2 * j])) | uint32_t(uint16_t(s[2 * j + 1])) << 16);
        e->id = s[8];
        e->extra = s[9];
        *tail = e;
        tail = &e->next;
        ++made;
    }
    if (made < library->font_count)
        ERROR_lprintf("WARNING: Font library should have had %d fonts, but only %d were defined\n",
                      library->font_count, made);
    return library;
}

KV_API void KVFONT_ask_font_list(int *count, char ***list, char sort)
{
    *count = 0;
    *list = nullptr;
    const char *directory = KVFONT__get_font_dir();
    CMSG dir{}, pattern{};
    if (!directory || CMSG_convert_c_to_cmsg(directory, &dir) != 0)
        return;
    CMSG_convert_c_to_cmsg("*.fnx", &pattern);
    const int access = 10240, ignored = 0;
    int channel = 0;
    fm1060_(&dir, &access, &ignored, &pattern, &channel);
    if (channel < 0)
        return;
    int room = kFirstListRoom, n = 0;
    auto **names = static_cast<char **>(SM_alloc(room * int(sizeof(char *))));
    CFI_file_info_t info{};
    int r;
    while ((r = CFI_read_next_directory_entry(channel, nullptr, &info)) == 0) {
        char entry[sizeof info.name.text + 1];
        const int length = info.name.count < 0 ? 0
                           : info.name.count > int(sizeof info.name.text) ? int(sizeof info.name.text)
                                                                          : info.name.count;
        std::memcpy(entry, info.name.text, size_t(length));
        entry[length] = '\0';
        char *name = nullptr;
        if (CFI_remove_extension(entry, kFontType, &name) != 0 || !name)
            name = SM_string_copy(entry);
        if (n == room) {
            room += kFirstListRoom;
            names = static_cast<char **>(SM_realloc(names, room * int(sizeof(char *))));
        }
        names[n++] = name;
    }
    const int keep = 0;
    int status = 0;
    fm1400_(&channel, &keep, &status);
    if (r < 0 && MACH__checking_level >= 1) {
        KVFONT_free_font_list(n, names);
        KV_INTERNAL("KVFONT_ask_font_list: reading the font directory failed (%d)", r);
    }
    if (sort && n > 1)
        std::qsort(names, size_t(n), sizeof(char *), [](const void *a, const void *b) {
            return std::strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
        });
    *count = n;
    *list = names;
}

KV_API void KVFONT_free_font_list(int count, char **list)
{
    if (!list)
        return;
    for (int i = 0; i < count; ++i)
        SM_free(list[i]);
    SM_free(list);
}

KV_API const char *KVFONT__get_font_dir(void)
{
    if (fs.directory)
        return fs.directory;
    if (const char *value = KV__config_value("KVII_CHARACTER_FONT_DIR")) {
        fs.directory = SM_string_copy_persistent(value);
        return fs.directory;
    }
    if (!fs.warned) {
        fs.warned = true;
        ERROR_lprintf("### Warning KVII_CHARACTER_FONT_DIR not defined ### \n");
    }
    const char *base = KV__config_value("KVII_BASE_DIR");
    if (!base)
        return nullptr;
    static const char kBelowBase[] = "/kvii/kvfonts";
    const size_t size = std::strlen(base) + sizeof kBelowBase;
    fs.directory = static_cast<char *>(SM_alloc_persistent(int(size)));
    std::snprintf(fs.directory, size, "%s%s", base, kBelowBase);
    return fs.directory;
}

} // extern "C"
