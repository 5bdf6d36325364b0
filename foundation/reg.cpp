/*
 * Registry settings (REG_): per-user settings by key path and value name, kept in the per-user
 * registry store of platform/registry.h.
 *
 * Every operation reads the store afresh; a change goes through registry::update, which locks
 * the store, reads it again, changes the tree and rewrites the file atomically, so that two
 * processes never lose each other's changes. Integers are stored as numbers (dword), reals as
 * text written with "%lf" in the C locale, texts as expandable strings without their NUL.
 *
 * Key paths: the root name up to the first backslash (exact), then the subkey path; the first
 * "\@@@\" is replaced by "\<version text>\", the version text being ten times the first number
 * of ENV_ask_version_string ("160" for "V16.0.4.1"). The base key is
 * HKEY_CURRENT_USER\Software\Quorvelland Solutions\KV\<version text>\.
 *
 * Statuses: the store's place, reading and form give 1555000 to 1555002, an unknown root
 * 1555009, a missing key 1555007, a missing value 1555008, a value of another type 1555006, a
 * store that may not be written 1555010, any other failure 1555011. The module starts by itself
 * on first use.
 *
 * The export walks one snapshot of the store: per key the line "[path]", its values in their
 * order (numbers "\"%s\"=dword:%.8x", texts that read completely as one real "\"%s\"=\"%f\"",
 * other texts "\"%s\"=\"%s\""), then its subkeys in case-blind order.
 */
#include <torvo/env.h>
#include <torvo/error.h>
#include <torvo/mach.h>
#include <torvo/rdebug.h>
#include <torvo/reg.h>
#include <torvo/sm.h>

#include <clocale>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error_internal.h"
#include "foundation/kvfpe_internal.h"
#include "platform/registry.h"

namespace {

constexpr const char *kDebugToken = "REGISTRY_DEBUG";
constexpr const char *kBaseKeyFormat = "HKEY_CURRENT_USER\\Software\\Quorvelland Solutions\\KV\\%s\\";
constexpr const char *kSyslogTitle =
    "\n **************************** Registry Settings **************************\n";
constexpr int kDefaultVersion = 160;

constexpr ERROR_text_table_t kTexts[] = {
    {REG_ERR_NO_DIRECTORY, "Unix: Cannot locate directory for Registry File."},
    {REG_ERR_CANNOT_READ, "Unix: Cannot open/read Registry File."},
    {REG_ERR_CORRUPT, "Unix: Cannot open file due to corruption."},
    {REG_ERR_KEY, "Key input is invalid, possibly null "},
    {REG_ERR_VALUE, "Value input is invalid, possibly null "},
    {REG_ERR_RETURN_POINTER, "Return Value ptr on ask function is invalid, possibly null"},
    {REG_ERR_TYPE, "Data type mismatch"},
    {REG_ERR_NOT_IN_REGISTRY, "Not in Registry"},
    {REG_ERR_NO_VALUE, "Found the key, can't find the value"},
    {REG_ERR_BAD_HANDLE, "Initial handle is bad"},
    {REG_ERR_PERMISSION, "Permissions will not allow read/set"},
    {REG_ERR_GENERAL, "General Failure"},
    {0, nullptr},
};

struct State {
    bool started;
    bool suspended;
    int version;
    char version_text[8];
    char base_key[128];     /* with its trailing backslash */
    char base_string[128];  /* "[base key without the trailing backslash]" */
    locale_t c_locale;
};
State reg;

void start()
{
    if (!reg.started)
        REG_init_module();
}

bool debugging() { return RDEBUG_ask_flag(kDebugToken, 1) == RDEBUG_ON; }

/* A debug line, to the system log and to standard output. */
void debug_line(const char *format, ...) KV_PRINTF(1, 2);
void debug_line(const char *format, ...)
{
    if (!debugging())
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    kv::format_bounded(text, sizeof text, format, args);
    va_end(args);
    ERROR_lprintf("%s\n", text);
    std::printf("%s\n", text);
}

void debug_failure(const char *operation, int status)
{
    if (status != 0 && debugging()) {
        const char *text = ERROR_decode(status);
        debug_line("Registry Message from: %s, msg is %s", operation, text ? text : "");
    }
}

/* The debug lines that end an operation: the failure's message, then the status. */
void debug_status(const char *operation, int status)
{
    debug_failure(operation, status);
    debug_line("%s: status is %d", operation, status);
}

locale_t c_locale()
{
    if (!reg.c_locale)
        reg.c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return reg.c_locale;
}

/* "%lf" of a double, independent of the process locale. */
std::string format_real(const char *format, double v)
{
    char text[512];
    locale_t c = c_locale();
    locale_t previous = c ? uselocale(c) : nullptr;
    std::snprintf(text, sizeof text, format, v);
    if (c)
        uselocale(previous);
    return text;
}

/* Reads a real as "%lf" would: leading white space, then a number; completely: nothing
   after it. */
bool read_real(const std::string &text, double *value, bool completely)
{
    const char *start = text.c_str();
    char *end = nullptr;
    locale_t c = c_locale();
    double v;
    {
        kv::QuietFloatingPoint quiet;
        v = c ? strtod_l(start, &end, c) : std::strtod(start, &end);
    }
    if (end == start || (completely && *end != '\0'))
        return false;
    *value = v;
    return true;
}

char *persistent_copy(const char *text) { return text ? SM_string_copy_persistent(text) : nullptr; }

/* A key path resolved: its root and the subkey path with the version put in. */
struct KeyPath {
    registry::Root root = registry::Root::current_user;
    std::string path;     /* below the root */
    std::string full;     /* root name, backslash, path */
};

/* 0, REG_ERR_BAD_HANDLE for an unknown root, REG_ERR_KEY for a path no key can have. */
int resolve(const char *key, KeyPath &out)
{
    std::string text(key);
    std::string marker = "\\@@@\\";
    size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at + 1, 3, reg.version_text);
    out.full = text;
    size_t slash = text.find('\\');
    if (!registry::root_from_name(std::string_view(text).substr(0, slash), out.root))
        return REG_ERR_BAD_HANDLE;
    out.path = slash == std::string::npos ? std::string() : text.substr(slash + 1);
    std::vector<std::string_view> components;
    if (!registry::split_key_path(out.path, components))
        return REG_ERR_KEY;
    for (std::string_view c : components)
        if (!registry::valid_key_name(c))
            return REG_ERR_KEY;
    return 0;
}

int status_of(registry::LoadStatus s)
{
    switch (s) {
    case registry::LoadStatus::ok:
        return 0;
    case registry::LoadStatus::no_place:
        return REG_ERR_NO_DIRECTORY;
    case registry::LoadStatus::unreadable:
        return REG_ERR_CANNOT_READ;
    case registry::LoadStatus::corrupt:
        return REG_ERR_CORRUPT;
    }
    return REG_ERR_GENERAL;
}

int status_of(registry::UpdateStatus s)
{
    switch (s) {
    case registry::UpdateStatus::ok:
        return 0;
    case registry::UpdateStatus::no_place:
        return REG_ERR_NO_DIRECTORY;
    case registry::UpdateStatus::unreadable:
        return REG_ERR_CANNOT_READ;
    case registry::UpdateStatus::corrupt:
        return REG_ERR_CORRUPT;
    case registry::UpdateStatus::denied:
        return REG_ERR_PERMISSION;
    case registry::UpdateStatus::failed:
        return REG_ERR_GENERAL;
    }
    return REG_ERR_GENERAL;
}

/* The argument checks of an operation: internal errors at checking level 1 or more for null
   pointers; statuses at level 0. */
int check_key(const char *operation, const char *key)
{
    if (!key && MACH__checking_level >= 1)
        KV_INTERNAL("%s: key is NULL\n", operation);
    return (!key || !*key) ? REG_ERR_KEY : 0;
}

int check_name(const char *operation, const char *name)
{
    if (!name && MACH__checking_level >= 1)
        KV_INTERNAL("%s: value_name is NULL\n", operation);
    return (!name || !*name || !registry::valid_value_name(name)) ? REG_ERR_VALUE : 0;
}

/* The checks of an operation on a named value: the key, the value's name, then the key's path
   into kp. */
int check_value(const char *operation, const char *key, const char *name, KeyPath &kp)
{
    int status = check_key(operation, key);
    if (status == 0)
        status = check_name(operation, name);
    if (status == 0)
        status = resolve(key, kp);
    return status;
}

bool null_value(const char *operation, const void *value)
{
    if (!value && MACH__checking_level >= 1)
        KV_INTERNAL("%s: value is NULL\n", operation);
    return !value;
}

/* Stores a value: the key is made when missing. */
int store(const char *operation, const char *key, const char *name, registry::Value value)
{
    start();
    KeyPath kp;
    int status = check_value(operation, key, name, kp);
    if (status == 0) {
        value.name = name;
        status = status_of(registry::update(registry::store_path(), [&](registry::Store &s) {
            registry::Key *k = s.make_key(kp.root, kp.path);
            if (!k)
                return false;
            k->set_value(value);
            return true;
        }));
    }
    debug_status(operation, status);
    return status;
}

/* Reads the value of a key into a copy; the read runs under an error guard (an error raised
   inside gives REG_ERR_GENERAL). */
int read_value(const char *operation, const char *key, const char *name, registry::Value &out)
{
    KeyPath kp;
    int status = check_value(operation, key, name, kp);
    if (status != 0)
        return status;
    int raised = kv::catch_errors([&] {
        registry::Store s;
        status = status_of(s.load(registry::store_path()));
        if (status != 0)
            return;
        const registry::Key *k = s.find_key(kp.root, kp.path);
        const registry::Value *v = k ? k->find_value(name) : nullptr;
        if (!k)
            status = REG_ERR_NOT_IN_REGISTRY;
        else if (!v)
            status = REG_ERR_NO_VALUE;
        else
            out = *v;
    });
    if (raised != 0) {
        ERROR_acknowledge_handled();
        status = REG_ERR_GENERAL;
    }
    debug_failure(operation, status);
    return status;
}

bool is_text(const registry::Value &v)
{
    return v.type == registry::Type::string || v.type == registry::Type::expand_string;
}

int kind_of(const registry::Value &v)
{
    double ignored;
    if (v.type == registry::Type::dword)
        return REG_KIND_NUMBER;
    if (is_text(v) && read_real(v.text, &ignored, true))
        return REG_KIND_REAL;
    return REG_KIND_TEXT;
}

/* The key information of a key of a loaded store, its paths below the given path. */
void fill_info(const registry::Key &k, const std::string &path, REG_key_info *info)
{
    std::string prefix = path;
    if (prefix.empty() || prefix.back() != '\\')
        prefix += '\\';
    info->n_subkeys = int(k.subkeys.size());
    info->subkeys = info->n_subkeys ? static_cast<char **>(SM_calloc_persistent(info->n_subkeys, sizeof(char *)))
                                    : nullptr;
    int i = 0;
    for (const auto &[folded, sub] : k.subkeys)
        info->subkeys[i++] = persistent_copy((prefix + sub->name + '\\').c_str());
    info->n_values = int(k.values.size());
    if (info->n_values) {
        info->value_names = static_cast<char **>(SM_calloc_persistent(info->n_values, sizeof(char *)));
        info->value_kinds = static_cast<int *>(SM_calloc_persistent(info->n_values, sizeof(int)));
    }
    for (i = 0; i < info->n_values; ++i) {
        info->value_names[i] = persistent_copy(k.values[size_t(i)].name.c_str());
        info->value_kinds[i] = kind_of(k.values[size_t(i)]);
    }
}

/* ---- export ----------------------------------------------------------------------------------- */

struct Export {
    REG_printer_fn_t printer;
    void *data;
};

void print_line(const Export &e, const std::string &line, bool key_line)
{
    e.printer(line.c_str(), key_line ? 1 : 0, e.data);
}

std::string value_line(const registry::Value &v)
{
    std::string name = "\"" + v.name + "\"=";
    switch (kind_of(v)) {
    case REG_KIND_NUMBER: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%.8x", unsigned(v.number));
        return name + "dword:" + hex;
    }
    case REG_KIND_REAL: {
        double real = 0;
        read_real(v.text, &real, true);
        return name + "\"" + format_real("%f", real) + "\"";
    }
    default:
        return name + "\"" + (is_text(v) ? v.text : std::string()) + "\"";
    }
}

/* Exports one key and its subkeys; false when the export must end. */
bool export_key(const Export &e, const registry::Store &s, const KeyPath &kp, const std::string &path_text)
{
    const registry::Key *k = s.find_key(kp.root, kp.path);
    if (!k) {
        print_line(e, "Error extracting registry " + std::to_string(REG_ERR_NOT_IN_REGISTRY) + "\n", false);
        return false;
    }
    std::string line = path_text;
    if (!line.empty() && line.back() == '\\')
        line.pop_back();
    print_line(e, "[" + line + "]", true);
    for (const registry::Value &v : k->values)
        print_line(e, value_line(v), false);
    for (const auto &[folded, sub] : k->subkeys) {
        KeyPath child = kp;
        child.path = (kp.path.empty() || kp.path.back() == '\\' ? kp.path : kp.path + '\\') + sub->name + '\\';
        std::string child_text =
            (!path_text.empty() && path_text.back() == '\\' ? path_text : path_text + '\\') + sub->name + '\\';
        if (!export_key(e, s, child, child_text))
            return false;
    }
    return true;
}

/* The system-log printer: keys whose line holds "Toolbars" are left out with their values. */
void syslog_printer(const char *line, unsigned char is_key_line, void *data)
{
    bool &on = *static_cast<bool *>(data);
    if (is_key_line)
        on = std::strstr(line, "Toolbars") == nullptr;
    if (!on)
        return;
    size_t n = std::strlen(line);
    ERROR_lprintf(n && line[n - 1] == '\n' ? "%s" : "%s\n", line);
}

} // namespace

extern "C" {

KV_API void REG_init_module(void)
{
    if (reg.started)
        return;
    reg.started = true;
    ERROR_register_decoder_fn(REG_ERR_BASE, 5000, ERROR_decode_in_table, kTexts);
    RDEBUG_register_token(kDebugToken);
    reg.version = kDefaultVersion;
    if (const char *v = ENV_ask_version_string()) {
        const char *digit = v;
        while (*digit && (*digit < '0' || *digit > '9'))
            ++digit;
        if (*digit) {
            long n = std::strtol(digit, nullptr, 10);
            if (n >= 0 && n <= 99)
                reg.version = int(n) * 10;
        }
    }
    std::snprintf(reg.version_text, sizeof reg.version_text, "%03d", reg.version);
    std::snprintf(reg.base_key, sizeof reg.base_key, kBaseKeyFormat, reg.version_text);
    std::snprintf(reg.base_string, sizeof reg.base_string, "[%.*s]", int(std::strlen(reg.base_key)) - 1,
                  reg.base_key);
}

KV_API int REG_store_int(const char *key, const char *value_name, int value)
{
    return kv::boundary([&] {
        registry::Value v;
        v.type = registry::Type::dword;
        v.number = uint32_t(value);
        return store("REG_store_int", key, value_name, v);
    });
}

KV_API int REG_store_double(const char *key, const char *value_name, double value)
{
    return kv::boundary([&] {
        registry::Value v;
        v.type = registry::Type::expand_string;
        v.text = format_real("%lf", value);
        return store("REG_store_double", key, value_name, v);
    });
}

KV_API int REG_store_string(const char *key, const char *value_name, const char *value)
{
    return kv::boundary([&] {
        start();
        if (null_value("REG_store_string", value)) {
            debug_line("REG_store_string: status is %d", REG_ERR_VALUE);
            return int(REG_ERR_VALUE);
        }
        registry::Value v;
        v.type = registry::Type::expand_string;
        v.text = value;
        return store("REG_store_string", key, value_name, v);
    });
}

KV_API int REG_ask_int(const char *key, const char *value_name, int *value, int default_value)
{
    return kv::boundary([&] {
        start();
        if (null_value("REG_ask_int", value))
            return int(REG_ERR_RETURN_POINTER);
        registry::Value v;
        int status = read_value("REG_ask_int", key, value_name, v);
        if (status == 0 && v.type != registry::Type::dword)
            status = REG_ERR_TYPE;
        *value = status == 0 ? int(v.number) : default_value;
        debug_line("REG_ask_int: status is %d, Value is %d", status, *value);
        return status;
    });
}

KV_API int REG_ask_double(const char *key, const char *value_name, double *value, double default_value)
{
    return kv::boundary([&] {
        start();
        if (null_value("REG_ask_double", value))
            return int(REG_ERR_RETURN_POINTER);
        registry::Value v;
        int status = read_value("REG_ask_double", key, value_name, v);
        double real = 0;
        if (status == 0 && !(is_text(v) && read_real(v.text, &real, false)))
            status = REG_ERR_TYPE;
        *value = status == 0 ? real : default_value;
        debug_line("REG_ask_double: status is %d, Value is %f", status, *value);
        return status;
    });
}

KV_API int REG_ask_string(const char *key, const char *value_name, char **value, const char *default_value)
{
    return kv::boundary([&] {
        start();
        if (null_value("REG_ask_string", value))
            return int(REG_ERR_RETURN_POINTER);
        registry::Value v;
        int status = read_value("REG_ask_string", key, value_name, v);
        if (status == 0 && !is_text(v))
            status = REG_ERR_TYPE;
        *value = persistent_copy(status == 0 ? v.text.c_str() : default_value);
        debug_line("REG_ask_string: status is %d, Value is %s", status, *value ? *value : "(null)");
        return status;
    });
}

KV_API int REG_delete_value(const char *key, const char *value_name)
{
    return kv::boundary([&] {
        start();
        const char *operation = "REG_delete_value";
        int status = check_key(operation, key);
        if (status == 0 && value_name && (!*value_name || !registry::valid_value_name(value_name)))
            status = REG_ERR_VALUE;
        KeyPath kp;
        if (status == 0)
            status = resolve(key, kp);
        std::vector<std::string_view> components;
        if (status == 0)
            registry::split_key_path(kp.path, components);
        if (status == 0 && !value_name && components.empty())
            status = REG_ERR_PERMISSION; /* a root key stays */
        if (status == 0) {
            int found = 0;
            status = status_of(registry::update(registry::store_path(), [&](registry::Store &s) {
                registry::Key *k = s.find_key(kp.root, kp.path);
                if (!k) {
                    found = REG_ERR_NOT_IN_REGISTRY;
                    return false;
                }
                if (value_name) {
                    if (!k->remove_value(value_name)) {
                        found = REG_ERR_NO_VALUE;
                        return false;
                    }
                    return true;
                }
                std::string parent_path;
                for (size_t i = 0; i + 1 < components.size(); ++i)
                    parent_path += std::string(components[i]) + '\\';
                registry::Key *parent = s.find_key(kp.root, parent_path);
                return parent && parent->remove_subkey(components.back());
            }));
            if (status == 0)
                status = found;
        }
        debug_status(operation, status);
        return status;
    });
}

KV_API int REG_query_immediate_key_info(const char *key, REG_key_info *info)
{
    return kv::boundary([&] {
        start();
        const char *operation = "REG_query_immediate_key_info";
        int status = check_key(operation, key);
        if (null_value(operation, info))
            return int(REG_ERR_RETURN_POINTER);
        REG_init_info(info);
        KeyPath kp;
        if (status == 0)
            status = resolve(key, kp);
        if (status == 0) {
            registry::Store s;
            status = status_of(s.load(registry::store_path()));
            const registry::Key *k = status == 0 ? s.find_key(kp.root, kp.path) : nullptr;
            if (status == 0 && !k)
                status = REG_ERR_NOT_IN_REGISTRY;
            if (k)
                fill_info(*k, kp.full, info);
        }
        debug_status(operation, status);
        return status;
    });
}

KV_API void REG_init_info(REG_key_info *info)
{
    info->n_subkeys = 0;
    info->subkeys = nullptr;
    info->n_values = 0;
    info->value_names = nullptr;
    info->value_kinds = nullptr;
}

KV_API void REG_free_info(REG_key_info *info)
{
    for (int i = 0; info->subkeys && i < info->n_subkeys; ++i)
        SM_free(info->subkeys[i]);
    for (int i = 0; info->value_names && i < info->n_values; ++i)
        SM_free(info->value_names[i]);
    SM_free(info->subkeys);
    SM_free(info->value_names);
    SM_free(info->value_kinds);
    REG_init_info(info);
}

KV_API void REG_output_registry(int, REG_printer_fn_t printer, void *data)
{
    kv::boundary([&] {
        start();
        bool on = true;
        Export e{printer ? printer : syslog_printer, printer ? data : &on};
        print_line(e, "REGEDIT4\n", false);
        KeyPath kp;
        resolve(reg.base_key, kp);
        registry::Store s;
        int status = status_of(s.load(registry::store_path()));
        if (status != 0) {
            print_line(e, "Error extracting registry " + std::to_string(status) + "\n", false);
            return;
        }
        export_key(e, s, kp, kp.full);
    });
}

KV_API void REG_write_syslog(void)
{
    ERROR_lprintf("%s", kSyslogTitle);
    REG_output_registry(0, nullptr, nullptr);
    ERROR_lprintf("\n");
}

KV_API void REG_ask_current_base_string(char **bracketed, char **key)
{
    start();
    if (bracketed)
        *bracketed = persistent_copy(reg.base_string);
    if (key)
        *key = SM_string_ncopy_persistent(reg.base_key, int(std::strlen(reg.base_key)) - 1);
}

KV_API const char *REG__ask_version_string(void)
{
    start();
    return reg.version_text;
}

KV_API int REG__ask_version_int(void)
{
    start();
    return reg.version;
}

KV_API void REG_suspend(void)
{
    start();
    reg.suspended = true;
    debug_line("REG_suspend");
}

KV_API void REG_flush(void)
{
    start();
    reg.suspended = false;
    debug_line("REG_flush");
}

KV_API void REG_flush_key(void)
{
    start();
    reg.suspended = false;
    debug_line("REG_flush_key");
}

KV_API unsigned char REG_is_suspended(void)
{
    start();
    debug_line("REG_is_suspended");
    return reg.suspended ? 1 : 0;
}

KV_API void REG_add_key_entry(void) {}

KV_API void REG_free_key_tab(void) {}

} // extern "C"
