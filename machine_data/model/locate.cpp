/*
 * Support file locator.
 *
 * pp02_ resolves a library prefix ('$' for KVII_LIB1, '!' for KVII_LIB2, or the two characters
 * set by "prefix = a b" in KVII_OPTION, read once), then tries, in order: a configuration variable
 * of that name, the name itself, and for a plain name (no '/'): KVII_MDF_DIR for machine data
 * files (only there), KVII_CAM_AUXILIARY_DIR and KVII_BASE_DIR/mach for the files of the
 * postprocessor family, the file services' utility directory and KVII_ROOT_DIR; the whole search
 * is made a second time with ".exe" added.
 *
 * File names follow the POSIX dialect: '/' separates directories and there is no device part.
 * The locator never hands back the running program's own file: a candidate that is the program
 * (same device and inode) counts as not existing, so a typed name can never make the session
 * read or replace its own executable.
 */
#include "machine_data/model/locate.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <string_view>

#include <torvo/env.h>

#include "machine_data/model/fmcalls.h"
#include "machine_data/model/mdftemp.h"

namespace {

constexpr int kNameMax = CMSG_L_SPEC;

int fm_exists(const CMSG &name)
{
    int status = 0;
    const int type = FM_TYPE_ANY;
    fm1500_(&name, &type, &status);
    return status;
}

int fm_join(const CMSG &directory, const CMSG &name, CMSG &out)
{
    int status = 0;
    const int type = FM_TYPE_ANY;
    CMSG dir = directory, file = name;
    fm1860_(&dir, &type, &file, &out, &status);
    return status;
}

int fm_utility(const CMSG &name, CMSG &out)
{
    int status = 0;
    const int type = FM_TYPE_ANY;
    fm1840_(&name, &type, &out, &status);
    return status;
}

constexpr locate::Services kFileManager = {fm_exists, fm_join, fm_utility};

struct LocatorState {
    locate::Services services = kFileManager;
    bool prefixes_read = false;
    char prefix[2] = {'$', '!'};
};
LocatorState state;

std::string_view view(const CMSG &c)
{
    return {c.text, c.count > kNameMax ? size_t(kNameMax) : size_t(c.count)};
}

CMSG cmsg(std::string_view s)
{
    CMSG c{};
    if (s.size() > size_t(kNameMax))
        s = s.substr(0, kNameMax);
    c.count = static_cast<uint32_t>(s.size());
    std::memcpy(c.text, s.data(), s.size());
    return c;
}

/* Value of a configuration variable; empty when it has none. */
std::string variable(std::string_view name, bool *defined = nullptr)
{
    const CMSG n = cmsg(name);
    CMSG value{};
    const int capacity = kNameMax + 1;
    int status = 0;
    env_ftn_translate_variable_(&n, &capacity, &value, &status);
    if (defined)
        *defined = status == 0 || status == 1035001;
    if (status != 0 && status != 1035001)
        return {};
    return std::string(view(value));
}

void read_prefixes()
{
    state.prefixes_read = true;
    bool defined = false;
    const std::string option = variable("KVII_OPTION", &defined);
    if (!defined)
        return;
    size_t at = option.find("prefix");
    if (at == std::string::npos)
        at = option.find("PREFIX");
    if (at == std::string::npos)
        return;
    size_t i = at + 6;
    const auto skip = [&] {
        while (i < option.size() && option[i] == ' ')
            ++i;
    };
    skip();
    if (i >= option.size() || option[i] != '=')
        return;
    ++i;
    skip();
    if (i >= option.size())
        return;
    const char first = option[i++];
    skip();
    if (i >= option.size())
        return;
    state.prefix[0] = first;
    state.prefix[1] = option[i];
}

/* True when the file is the running program: the file the file layer reaches by the name, as the
   existence test found it. */
bool is_own_program(std::string_view name)
{
    struct stat self {}, other {};
    const std::string path = md::layer_path(name, FM_TYPE_ANY);
    return !path.empty() && ::stat("/proc/self/exe", &self) == 0 &&
           ::stat(path.c_str(), &other) == 0 && self.st_dev == other.st_dev &&
           self.st_ino == other.st_ino;
}

/* 0 exists, 1 does not, negative failure; the running program never exists. */
int exists(std::string_view name)
{
    const int status = state.services.exists(cmsg(name));
    if (status == 0 && is_own_program(name))
        return 1;
    return status;
}

/* directory joined with name; false when the join fails. */
bool join(std::string_view directory, std::string_view name, std::string &out)
{
    CMSG joined{};
    if (state.services.join(cmsg(directory), cmsg(name), joined) < 0)
        return false;
    out = std::string(view(joined));
    return true;
}

bool contains_any(std::string_view s, std::initializer_list<std::string_view> words)
{
    for (std::string_view w : words)
        if (s.find(w) != std::string_view::npos)
            return true;
    return false;
}

struct Found {
    int status;
    std::string name;
};

/* One round of the search for L; status 1 when nothing was found and the rounds go on. */
Found search(const std::string &L, bool second)
{
    int status = exists(L);
    if (status == 0)
        return {0, L};
    if (L.find('/') != std::string::npos)
        return {1, L};
    if (!second && contains_any(L, {".mdf", ".MDF"})) {
        const std::string dir = variable("KVII_MDF_DIR");
        if (!dir.empty()) {
            std::string path;
            if (!join(dir, L, path))
                return {LOCATE_NOT_FOUND, L};
            status = exists(path);
            return {status == 0 ? 0 : status < 0 ? status : LOCATE_NOT_FOUND, path};
        }
    }
    const auto try_path = [&](const std::string &path, Found &found) {
        const int s = exists(path);
        if (s == 0) {
            found = {0, path};
            return true;
        }
        if (s < 0 && second) {
            found = {LOCATE_NOT_FOUND, L};
            return true;
        }
        return false;
    };
    Found found{1, L};
    std::string path;
    if (contains_any(L, {"brovnik", "quarne", "BROVNIK", "QUARNE", "pelsad", "PELSAD", "demo.",
                         "zarv", "DEMO.", "ZARV", ".voc", "rvx", ".VOC", "RVX"})) {
        const std::string aux = variable("KVII_CAM_AUXILIARY_DIR");
        if (!aux.empty() && join(aux, L, path) && try_path(path, found))
            return found;
        std::string base = variable("KVII_BASE_DIR");
        if (!base.empty()) {
            if (base.back() != '/')
                base += '/';
            base += "mach";
            if (join(base, L, path) && try_path(path, found))
                return found;
        }
    }
    CMSG utility{};
    if (state.services.utility(cmsg(L), utility) >= 0 && utility.count > 0 &&
        try_path(std::string(view(utility)), found))
        return found;
    const std::string root = variable("KVII_ROOT_DIR");
    if (!root.empty() && join(root, L, path) && try_path(path, found))
        return found;
    return {1, L};
}

} // namespace

namespace locate {

Services set_services(const Services *services)
{
    const Services old = state.services;
    state.services = services ? *services : kFileManager;
    return old;
}

std::string with_library(std::string_view name)
{
    if (!state.prefixes_read)
        read_prefixes();
    std::string L(name);
    const size_t first = L.find_first_not_of(' ');
    if (first == std::string::npos || (L[first] != state.prefix[0] && L[first] != state.prefix[1]))
        return L;
    const char *library = L[first] == state.prefix[0] ? "KVII_LIB1" : "KVII_LIB2";
    bool defined = false;
    const std::string dir = variable(library, &defined);
    if (!defined)
        return L;
    const std::string rest = L.substr(0, first) + L.substr(first + 1);
    std::string joined;
    if (join(dir, rest, joined))
        return joined;
    /* A directory the rest cannot be joined with (too long for a name, say): the name it stands
       for all the same, whole, which the file layer refuses by the rule it breaks. */
    const char *whole = ENV_translate_variable(library);
    std::string stands_for = whole ? whole : dir;
    if (!stands_for.empty() && stands_for.back() != '/')
        stands_for += '/';
    return stands_for + rest;
}

void reset()
{
    state.prefixes_read = false;
    state.prefix[0] = '$';
    state.prefix[1] = '!';
}

} // namespace locate

extern "C" void pp02_(const CMSG *in, CMSG *out, int32_t *status)
{
    const std::string name(view(*in));
    const std::string L = locate::with_library(name);
    if (L.size() > size_t(kNameMax)) {
        /* a library's name too long for a file name: nothing to look for */
        *out = cmsg(name);
        *status = LOCATE_BAD_NAME;
        return;
    }
    *out = cmsg(L);
    size_t end = L.size();
    while (end > 0 && static_cast<unsigned char>(L[end - 1]) <= 32)
        --end;
    if (end == 0 || L[end - 1] == '/') {
        *status = LOCATE_BAD_NAME;
        return;
    }
    bool defined = false;
    const std::string value = variable(name, &defined);
    if (defined && !value.empty() && exists(value) == 0) {
        *out = cmsg(value);
        *status = 0;
        return;
    }
    Found found = search(L, false);
    if (found.status != 1) {
        *out = cmsg(found.name);
        *status = found.status;
        return;
    }
    if (L.find(".exe") != std::string::npos || L.find(".EXE") != std::string::npos) {
        *out = cmsg(L);
        *status = LOCATE_NOT_FOUND;
        return;
    }
    found = search(L + ".exe", true);
    *out = cmsg(found.status == 0 ? found.name : L);
    *status = found.status == 0 ? 0 : LOCATE_NOT_FOUND;
}

extern "C" void uf4569_(const char *name, const int32_t *type, char *spec, int32_t *status,
                        md_ftnlen name_width, md_ftnlen spec_width)
{
    int n = name_width < kNameMax ? name_width : kNameMax;
    while (n > 0 && name[n - 1] == ' ')
        --n;
    const CMSG in = cmsg({name, static_cast<size_t>(n)});
    CMSG out{};
    int s = 0;
    fm1830_(&in, type, &out, &s);
    std::memset(spec, ' ', static_cast<size_t>(spec_width));
    if (s >= 0) {
        const size_t k = std::min<size_t>(view(out).size(), size_t(spec_width));
        std::memcpy(spec, out.text, k);
    }
    *status = s;
}
