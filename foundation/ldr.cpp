/*
 * Shared image loader (LDR_, ldr_, LMLDR_).
 *
 * Search (name, path variable, sub-directory, suffix): an absolute name is name + suffix and is
 * found when that file exists; otherwise the candidates are, in order, the executable's own
 * directory (from /proc/self/exe), each directory of the path variable split at ':' (an empty
 * entry is skipped), and, when a sub-directory is given and KVII_BASE_DIR is set,
 * KVII_BASE_DIR/sub-directory; each followed by name + suffix, with '\' read as '/'. The first
 * candidate that exists wins; a candidate of 1024 characters or more is skipped. Images (kind
 * 0) look for name + ".so" along KVII_LIB_PATH and below KVII_BASE_DIR/kvii, or, for a name
 * "dir/file", for file + ".so" with "dir" as the sub-directory; modules (other kinds) look
 * for the name itself along KVII_SHARE.
 *
 * Records: one persistent storage-manager block per loaded image (with its name), in a doubly
 * linked list whose head is the newest; a record is found by kind and exact name. Loading the
 * same name and kind again only counts a reference; an unload drops one, and the last one (or
 * a forced unload) closes the library and frees the record.
 *
 * Loading runs dlopen with RTLD_NOW, so that a library with unresolved symbols fails at once,
 * as the original platform's loader did. No error may unwind through dlopen: while it runs, the
 * loader's own handler is the newest on the error stack, and an error raised by a library's
 * initialisation ends the process there, after the note "Library loading failed (C++ global
 * constructors likely cause)". A library that dlopen refuses is reported with dlerror's text.
 * The two environment hooks registered by the host are called around every load.
 */
#include <torvo/ldr.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <torvo/cfi.h>
#include <torvo/mach.h>
#include <torvo/sm.h>

#include "foundation/config_lookup.h"
#include "foundation/error_internal.h"
#include "foundation/ldr_internal.h"

namespace {

constexpr int kPathSize = 1024;
constexpr const char *kSuffix = ".so";
constexpr const char *kSource = "lmldr";

struct LdrState {
    LDR_image_t *head;
    bool disabled; /* the ldr_ interface; on unless switched off */
    char error_text[ERROR_MESSAGE_SIZE];
    LMLDR_ask_env_fn_t ask_env;
    LMLDR_set_env_fn_t set_env;
};
LdrState ls{};

LDR_image_t *find(int kind, const char *name)
{
    for (LDR_image_t *r = ls.head; r; r = r->next)
        if (r->kind == kind && std::strcmp(r->name, name) == 0)
            return r;
    return nullptr;
}

bool exists(const char *path) { return CFI_is_access_permitted(path, 0) != 0; }

/* Builds prefix + separator + rest into out (separator only when prefix is not empty and does
   not end in '/'); '\' becomes '/'. False when the candidate does not fit. */
bool candidate(char *out, const char *prefix, const char *sub, const char *name, const char *suffix)
{
    const size_t p = std::strlen(prefix);
    const char *separator = p > 0 && prefix[p - 1] != '/' && prefix[p - 1] != '\\' ? "/" : "";
    int n;
    if (sub)
        n = std::snprintf(out, kPathSize, "%s%s%s/%s%s", prefix, separator, sub, name, suffix);
    else
        n = std::snprintf(out, kPathSize, "%s%s%s%s", prefix, separator, name, suffix);
    if (n < 0 || n >= kPathSize)
        return false;
    for (char *c = out; *c; ++c)
        if (*c == '\\')
            *c = '/';
    return true;
}

/* The directory of the running executable, with its final '/', or the empty text. */
void executable_directory(char *out)
{
    out[0] = '\0';
    ssize_t n = readlink("/proc/self/exe", out, kPathSize - 1);
    if (n <= 0)
        return;
    out[n] = '\0';
    char *slash = std::strrchr(out, '/');
    if (slash)
        slash[1] = '\0';
    else
        out[0] = '\0';
}

/* Finds name + suffix along the search order; the full path goes to out. */
bool search(const char *name, const char *path_variable, const char *sub, const char *suffix,
            char *out)
{
    if (name[0] == '/') {
        const int n = std::snprintf(out, kPathSize, "%s%s", name, suffix);
        return n > 0 && n < kPathSize && exists(out);
    }
    char directory[kPathSize];
    executable_directory(directory);
    if (directory[0] && candidate(out, directory, nullptr, name, suffix) && exists(out))
        return true;
    if (const char *value = KV__config_value(path_variable)) {
        const char *p = value;
        while (*p) {
            const char *colon = std::strchr(p, ':');
            const size_t n = colon ? size_t(colon - p) : std::strlen(p);
            if (n > 0 && n < sizeof directory) {
                std::memcpy(directory, p, n);
                directory[n] = '\0';
                if (candidate(out, directory, nullptr, name, suffix) && exists(out))
                    return true;
            }
            p += n;
            if (*p == ':')
                ++p;
        }
    }
    if (sub) {
        const char *base = KV__config_value("KVII_BASE_DIR");
        if (base && candidate(out, base, sub, name, suffix) && exists(out))
            return true;
    }
    return false;
}

/* An error raised while dlopen runs a library's initialisation: unwinding through dlopen is
   not possible, so the process ends here. */
void initialisation_failed(int, void *)
{
    ERROR_note(kSource, __LINE__, "Library loading failed (C++ global constructors likely cause)\n");
    std::exit(1);
}

/* Loads the library at path and records it under name and kind. Raises 1020001 when dlopen
   refuses it. */
LDR_image_t *load_found(const char *path, const char *name, int kind)
{
    const size_t name_size = std::strlen(name) + 1;
    auto *r = static_cast<LDR_image_t *>(SM_alloc_persistent(int(sizeof(LDR_image_t) + name_size)));
    if (!r)
        ERROR_raise(kSource, __LINE__, LDR_ERR_NO_MEMORY, "Out of memory");
    r->name = reinterpret_cast<char *>(r + 1);
    std::memcpy(r->name, name, name_size);
    r->reference_count = 1;
    r->kind = kind;

    int answer = 1;
    if (ls.ask_env) {
        answer = ls.ask_env();
        if (answer != 1 && ls.set_env)
            ls.set_env(2);
    }
    const int level = ERROR_set_escape_handler(initialisation_failed, nullptr);
    dlerror();
    r->handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ERROR_cancel_handler(level);
    if (ls.set_env)
        ls.set_env(answer);

    if (!r->handle) {
        char message[257];
        const char *text = dlerror();
        std::snprintf(message, sizeof message, "%s", text ? text : "unknown error");
        SM_free(r);
        ERROR_raise(kSource, __LINE__, LDR_ERR_NOT_FOUND, "Failed to load module '%s' - %s", path,
                    message);
    }
    r->previous = nullptr;
    r->next = ls.head;
    if (ls.head)
        ls.head->previous = r;
    ls.head = r;
    if (MACH__checking_level >= 1 && ERROR__log_is_open())
        ERROR_lprintf("Successfully loaded dynamic module %s\n", path);
    return r;
}

void unlink_record(LDR_image_t *r)
{
    if (r->previous)
        r->previous->next = r->next;
    else
        ls.head = r->next;
    if (r->next)
        r->next->previous = r->previous;
}

int disabled_entry() { return 0; }

/* The delay-load notification hook: the handle of the module named by the information. */
void *delay_load_hook(unsigned notification, LDR_delay_load_info_t *info)
{
    if (notification != 1 || !info || !info->library_name)
        return nullptr;
    char name[kPathSize];
    std::snprintf(name, sizeof name, "%s", info->library_name);
    for (char *c = name; *c; ++c) {
        if (*c == '.') {
            *c = '\0';
            break;
        }
        *c = char(std::tolower(static_cast<unsigned char>(*c)));
    }
    LDR_image_t *r = find(1, name);
    return r ? r->handle : nullptr;
}

void set_error_text(const char *format, const char *value)
{
    std::snprintf(ls.error_text, sizeof ls.error_text, format, value);
}

} // namespace

void LDR__reset_module()
{
    ls.head = nullptr;
    ls.error_text[0] = '\0';
}

extern "C" {

KV_API LDR_delay_load_hook_t __pfnDliNotifyHook = delay_load_hook;

KV_API LDR_image_t *LDR_load_image(const char *name, int kind)
{
    if (LDR_image_t *r = find(kind, name)) {
        ++r->reference_count;
        return r;
    }
    char path[kPathSize];
    bool found;
    if (kind == 0) {
        const char *slash = std::strrchr(name, '/');
        if (slash && name[0] != '/') {
            char sub[kPathSize];
            const size_t n = std::min(size_t(slash - name), sizeof sub - 1);
            std::memcpy(sub, name, n);
            sub[n] = '\0';
            found = search(slash + 1, "KVII_LIB_PATH", sub, kSuffix, path);
        } else {
            found = search(name, "KVII_LIB_PATH", "kvii", kSuffix, path);
        }
    } else {
        found = search(name, "KVII_SHARE", nullptr, "", path);
    }
    if (!found)
        ERROR_raise(kSource, __LINE__, LDR_ERR_NOT_FOUND, "Could not find image %s", name);
    return load_found(path, name, kind);
}

KV_API void LDR_unload_image(LDR_image_t *image, int force)
{
    if (!image)
        return;
    --image->reference_count;
    if (image->reference_count > 0 && force == 0)
        return;
    if (image->handle)
        dlclose(image->handle);
    unlink_record(image);
    SM_free(image);
}

KV_API void *LDR_find_symbol(LDR_image_t *image, const char *symbol)
{
    void *address = dlsym(image->handle, symbol);
    if (!address)
        ERROR_raise(kSource, __LINE__, 0, "Symbol %s not found", symbol);
    return address;
}

KV_API int LDR_load_module(const char *name, const char *symbol, int expected_version)
{
    LDR_image_t *image = LDR_load_image(name, 0);
    auto function = reinterpret_cast<LDR_module_fn_t>(LDR_find_symbol(image, symbol));
    int version = 0;
    const int result = function(&version);
    if (version >= expected_version && version / 1000 == expected_version / 1000)
        return result;
    ERROR_raise(kSource, __LINE__, LDR_ERR_OLD_VERSION,
                "Old version (%d) of %s found.  Expected version %d", version, name,
                expected_version);
}

KV_API LMLDR_ask_env_fn_t LMLDR__register_ask_env_fp(LMLDR_ask_env_fn_t function)
{
    ls.ask_env = function;
    return function;
}

KV_API LMLDR_set_env_fn_t LMLDR__register_set_env_fp(LMLDR_set_env_fn_t function)
{
    ls.set_env = function;
    return function;
}

KV_API char ldr_enable(char on)
{
    ls.disabled = on == 0;
    return on;
}

KV_API char ldr_is_enabled(void) { return ls.disabled ? 0 : 1; }

KV_API void *ldr_load(const char *name, const char *symbol, int *status)
{
    *status = 0;
    ls.error_text[0] = '\0';
    if (ls.disabled)
        return reinterpret_cast<void *>(&disabled_entry);
    LDR_image_t *image = find(0, name);
    bool loaded_here = false;
    if (!image) {
        char path[kPathSize];
        if (!search(name, "KVII_SHARE", nullptr, "", path)) {
            set_error_text("Cannot find image '%s'", name);
            *status = LDR_STATUS_NOT_FOUND;
            return nullptr;
        }
        const int code = kv::catch_errors([&] { image = load_found(path, name, 0); });
        if (code != 0) {
            ERROR_ask_last_error(nullptr, nullptr, ls.error_text);
            ERROR_acknowledge_handled();
            *status = LDR_STATUS_LOAD_ERROR;
            return nullptr;
        }
        loaded_here = true;
    }
    void *address = dlsym(image->handle, symbol);
    if (!address) {
        char fortran[kPathSize];
        std::snprintf(fortran, sizeof fortran, "%s_", symbol);
        address = dlsym(image->handle, fortran);
    }
    if (!address) {
        *status = LDR_STATUS_NO_SYMBOL;
        if (loaded_here)
            LDR_unload_image(image, 0);
        return nullptr;
    }
    return address;
}

KV_API int ldr_perror(LDR_perror_fn_t function)
{
    if (ls.error_text[0] == '\0')
        return 0;
    const int result = function(ls.error_text);
    ls.error_text[0] = '\0';
    return result;
}

KV_API void ldr_unload(const char *name)
{
    if (LDR_image_t *image = find(0, name))
        LDR_unload_image(image, 1);
}

KV_API void ldr_unload_module(const char *name) { ldr_unload(name); }

KV_API int ldr_load_module(const char *name, int argument)
{
    LDR_image_t *image = LDR_load_image(name, 0);
    auto function = reinterpret_cast<LDR_init_vtbl_fn_t>(LDR_find_symbol(image, "LDR_init_vtbl"));
    int result = 0;
    function(argument, &result);
    return result;
}

} // extern "C"
