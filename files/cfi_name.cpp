/*
 * File names of the CFI file interface: the name functions, the file type queries, the
 * temporary directory and the file system type.
 *
 * The name functions take plain strings, check their lengths first (a specification holds at
 * most 132 characters: -172; a file name 1 to 30: -171), build the name through udSetSpec and
 * hand back new transient storage-manager strings that the caller frees with SM_free; every
 * out value is set to null before anything is checked. Only CFI_delete_file,
 * CFI_ask_file_exist, CFI_get_file_type and CFI_create_unique_filename look at the file
 * system. A file type argument may carry multiples of 1000, which are ignored.
 *
 * The temporary directory is the configuration variable KVII_TMP_DIR, copied once into
 * persistent storage and kept for the session (the caller never frees it); while the variable
 * is unset the answer is null and the variable is asked again at the next call.
 */
#include <sys/vfs.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <torvo/nlm.h>
#include <torvo/sm.h>

#include "files/ud_internal.h"
#include "foundation/config_lookup.h"
#include "foundation/error_internal.h"

namespace {

constexpr int kMaxName = 30;

struct CfiNameState {
    char *temporary_directory;
};
CfiNameState cn{};

/* File systems by the magic number statfs reports, and the type numbers they give. */
struct FileSystem {
    unsigned long magic;
    int type;
};
constexpr FileSystem kFileSystems[] = {
    {0x6969, 1},       /* NFS */
    {0x5346544e, 2},   /* NTFS (both kernel drivers) */
    {0x4d44, 3},       /* FAT (FAT12, FAT16 and FAT32 alike) */
    {0x9660, 5},       /* ISO 9660 */
    {0x15013346, 5},   /* UDF */
    {0xEF53, 6},       /* ext2, ext3, ext4 */
    {0x58465342, 6},   /* XFS */
    {0x9123683E, 6},   /* Btrfs */
    {0x01021994, 6},   /* tmpfs */
    {0x858458f6, 6},   /* ramfs */
    {0x794c7630, 6},   /* overlay */
    {0xF2F52010, 6},   /* F2FS */
    {0x52654973, 6},   /* ReiserFS */
    {0x3153464a, 6},   /* JFS */
    {0x2fc12fc1, 6},   /* ZFS */
    {0x73717368, 6},   /* SquashFS */
    {0x3434, 6},       /* NILFS */
};

constexpr const char *kFileSystemNames[] = {"unknown", "nfs", "ntfs", "fat", "fat32", "cd",
                                            "unix"};

/* A new transient copy of n characters of text. */
char *copy_out(const char *text, int n)
{
    auto *s = static_cast<char *>(SM_alloc(n + 1));
    std::memcpy(s, text, static_cast<size_t>(n));
    s[n] = '\0';
    return s;
}

char *copy_out(const CMSG &c) { return copy_out(c.text, static_cast<int>(c.count)); }

/* The plain string as a counted string; false when it is null or longer than 132. */
bool to_cmsg(const char *text, CMSG *out)
{
    if (!text || std::strlen(text) > CMSG_L_SPEC)
        return false;
    CMSG_convert_c_to_cmsg(text, out);
    return true;
}

void clear(char **out)
{
    if (out)
        *out = nullptr;
}

/* The trimmed short extension of a row. */
std::string short_extension(const CFI_file_type_t *row)
{
    std::string e(row->extension, 3);
    while (!e.empty() && e.back() == ' ')
        e.pop_back();
    return e;
}

std::string full_extension(int type)
{
    const CFI_file_type_t *row = CFI__file_type(type);
    if (!row)
        return "";
    if (row->full_extension[0] != '\0')
        return row->full_extension;
    if (row->extension[0] != ' ')
        return short_extension(row);
    return "";
}

/* One name operation of the specification layer on a plain string: the result is a new
   storage-manager string in out (null on failure). */
int name_operation(const char *name, int type, int (*operation)(const CMSG *, int, CMSG *),
                   char **out)
{
    clear(out);
    CMSG in{}, o{};
    if (!to_cmsg(name, &in))
        return -172;
    int r = operation(&in, type, &o);
    if (r != 0)
        return r;
    *out = copy_out(o);
    return 0;
}

} // namespace

void CFI__reset_names() { cn.temporary_directory = nullptr; }

extern "C" {

KV_API int CFI_split_filespec(const char *spec, int type, char **directory, char **name)
{
    clear(directory);
    clear(name);
    CMSG in{}, d{}, n{};
    if (!to_cmsg(spec, &in))
        return -172;
    int r = udSplit(&in, type % 1000, &d, &n);
    if (r != 0)
        return r;
    if (directory)
        *directory = copy_out(d);
    if (name)
        *name = copy_out(n);
    return 0;
}

KV_API int CFI_merge_filespec(const char *directory, const char *name, int type, char **spec)
{
    clear(spec);
    CMSG d{}, n{}, out{};
    if (!to_cmsg(directory, &d))
        return -172;
    if (!name || std::strlen(name) < 1 || std::strlen(name) > kMaxName)
        return -171;
    CMSG_convert_c_to_cmsg(name, &n);
    int r = udMerge(&d, type % 1000, &n, &out);
    if (r != 0)
        return r;
    *spec = copy_out(out);
    return 0;
}

KV_API int CFI_split_wildcard(const char *spec, int type, char **directory, char **name)
{
    clear(directory);
    clear(name);
    CMSG in{}, d{}, n{};
    if (!to_cmsg(spec, &in))
        return -172;
    int r = udSetSpec(&in, type % 1000, UD_WILDCARDS | UD_SPLIT | UD_ADD_EXTENSION, &d, &n);
    if (r < 0)
        return r;
    if (directory)
        *directory = copy_out(d);
    if (name)
        *name = copy_out(n);
    return 0;
}

KV_API int CFI_merge_wildcard(const char *directory, const char *name, int type, char **spec)
{
    clear(spec);
    CMSG d{}, n{}, out{};
    if (!to_cmsg(directory, &d))
        return -172;
    if (!name || std::strlen(name) < 1 || std::strlen(name) > kMaxName)
        return -171;
    CMSG_convert_c_to_cmsg(name, &n);
    int r = udSetSpec(&d, type % 1000, UD_WILDCARDS | UD_JOIN | UD_ADD_EXTENSION, &out, &n);
    if (r < 0)
        return r;
    *spec = copy_out(out);
    return 0;
}

KV_API int CFI_add_extension(const char *name, int type, char **out)
{
    return name_operation(name, type % 1000, udExten, out);
}

KV_API int CFI_remove_extension(const char *name, int type, char **out)
{
    return name_operation(name, type == -1 ? CFI_get_file_type(name) : type % 1000, udNoexten, out);
}

KV_API int CFI_expand_filename(const char *name, int type, char **out)
{
    return name_operation(name, type % 1000, udExpand, out);
}

KV_API int CFI_get_simple_name(const char *name, int type, char **out)
{
    clear(out);
    CMSG in{}, o{};
    if (!to_cmsg(name, &in))
        return -172;
    int r = udSimple(&in, type % 1000, &o);
    if (r < 0)
        return r;
    *out = copy_out(o);
    return r;
}

KV_API int CFI_create_unique_filename(char **out)
{
    clear(out);
    CMSG o{};
    int r = udUnique(&o);
    if (r < 0)
        return r;
    *out = copy_out(o);
    return 0;
}

KV_API int CFI_get_file_type(const char *name)
{
    CMSG in{};
    if (!to_cmsg(name, &in))
        return 0;
    int r = udGetType(&in, 500);
    return r < 0 ? 0 : r;
}

KV_API kv_logical CFI_is_part_file_type(const char *name)
{
    switch (CFI_get_file_type(name)) {
    case 2:
    case 98:
    case 106:
    case 107:
    case 112: return 1;
    default: return 0;
    }
}

KV_API kv_logical CFI_is_flintmoor_file(const char *name)
{
    const int type = CFI_get_file_type(name);
    return type == 106 || type == 107 ? 1 : 0;
}

KV_API int CFI_ask_file_exist(const char *name)
{
    CMSG in{};
    if (!to_cmsg(name, &in))
        return -172;
    int r = udCheck(&in, 0);
    return r == CFI_FILE_NOT_FOUND ? 1 : r;
}

KV_API int CFI_delete_file(const char *name, int type)
{
    CMSG in{};
    if (!to_cmsg(name, &in))
        return -172;
    return udDelete(&in, type % 1000);
}

KV_API const char *CFI_ask_temporary_directory(void)
{
    if (!cn.temporary_directory) {
        const char *value = KV__config_value("KVII_TMP_DIR");
        if (value && *value)
            cn.temporary_directory = SM_string_copy_persistent(value);
    }
    return cn.temporary_directory;
}

KV_API char *CFI_ask_full_extension(int type)
{
    std::string e = full_extension(type);
    return copy_out(e.c_str(), static_cast<int>(e.size()));
}

KV_API char *CFI_ask_descriptive_name(int type)
{
    const CFI_file_type_t *row = CFI__file_type(type);
    KV_ASSERT_TEXT(row != nullptr, "CFI_ask_descriptive_name: file type out of range");
    if (!row)
        return copy_out("", 0);
    std::string text = row->description[0] != '\0'
                           ? std::string(nat110(row->description))
                           : full_extension(type) + " " + nat110("File");
    return copy_out(text.c_str(), static_cast<int>(text.size()));
}

KV_API int CFI_ask_type_from_full_extension(const char *text)
{
    if (!text)
        return 0;
    std::string wanted(text);
    for (char &c : wanted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int type = 1; type < CFI_N_FILE_TYPES; ++type) {
        const CFI_file_type_t *row = CFI__file_type(type);
        if (row->full_extension[0] != '\0') {
            if (wanted == row->full_extension)
                return type;
        } else if (row->extension[0] != ' ' && wanted == short_extension(row)) {
            return type;
        }
    }
    return 0;
}

KV_API int CFI_ask_file_system_type(const char *path, int *type)
{
    *type = 0;
    /* the volume that holds the path: the path itself, else its nearest existing parent */
    char where[PATH_MAX];
    std::snprintf(where, sizeof where, "%s", path && *path ? path : ".");
    struct statfs fs {};
    while (statfs(where, &fs) != 0) {
        if (std::strcmp(where, "/") == 0 || std::strcmp(where, ".") == 0)
            return 0;
        char *slash = std::strrchr(where, '/');
        if (!slash)
            std::strcpy(where, ".");
        else if (slash == where)
            where[1] = '\0';
        else
            *slash = '\0';
    }
    const auto magic = static_cast<unsigned long>(fs.f_type) & 0xffffffffUL;
    for (const FileSystem &f : kFileSystems) {
        if (f.magic == magic) {
            *type = f.type;
            return 0;
        }
    }
    char name[32];
    std::snprintf(name, sizeof name, "0x%lx", magic);
    ERROR_lprintf("Unknown filing system type %s\n", name);
    return 0;
}

KV_API int CFI_ask_file_system_type_string(int type, const char **text)
{
    constexpr int n = static_cast<int>(sizeof kFileSystemNames / sizeof kFileSystemNames[0]);
    *text = type >= 0 && type < n ? kFileSystemNames[type] : "???";
    return 0;
}

} // extern "C"
