/*
 * The shared library's compound-file calls: the private module libtorvo_stg.so, loaded once,
 * when a compound file is first opened or created (the static library links the module's code
 * instead, platform/gsf/stg_gsf_linked.cpp).
 *
 * The module is found in the folder that libtorvo.so itself was loaded from (dladdr of this
 * code), so that the build tree and an installed copy each load their own module, and neither
 * the working directory nor the environment can choose what is loaded: a libtorvo known only by
 * a relative name loads no module. It is loaded RTLD_NOW | RTLD_LOCAL (libgsf and glib stay out
 * of the global scope) and stays loaded. A module that is missing, cannot be loaded or hands out
 * a table of another layout leaves compound files unavailable: the reason goes to the system
 * log once, and platform/stg fails each open (see stg.h).
 */
#include "platform/stg_gsf.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include <torvo/error.h>

namespace {

constexpr char kModuleName[] = "libtorvo_stg.so";
constexpr char kTableName[] = "kv_stg_gsf_table";

struct StgGsfLoadState {
    std::once_flag once;
    const stg_gsf::Table *table = nullptr;
};
StgGsfLoadState gl;

/* The module's path beside this library, or "" when this library's own path is not known. */
std::string module_path()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&module_path), &info) == 0 || !info.dli_fname)
        return "";
    const std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    if (self.empty() || self[0] != '/' || slash == std::string::npos)
        return "";
    return self.substr(0, slash + 1) + kModuleName;
}

void load()
{
    const std::string path = module_path();
    if (path.empty()) {
        ERROR_lprintf("Compound files unavailable: the folder of libtorvo is not known\n");
        return;
    }
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char *why = dlerror();
        ERROR_lprintf("Compound files unavailable: %s\n", why ? why : path.c_str());
        return;
    }
    using Get = const stg_gsf::Table *(*)();
    const auto get = reinterpret_cast<Get>(dlsym(module, kTableName));
    const stg_gsf::Table *t = get ? get() : nullptr;
    if (!t || t->version != stg_gsf::kTableVersion || t->size != sizeof(stg_gsf::Table)) {
        ERROR_lprintf("Compound files unavailable: %s is not this library's module\n",
                      path.c_str());
        dlclose(module);
        return;
    }
    gl.table = t;
}

} // namespace

const stg_gsf::Table *stg_gsf::table()
{
    std::call_once(gl.once, load);
    return gl.table;
}
