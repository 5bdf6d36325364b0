/*
 * Trace back: the call stack at the point of an error, written into the system log, the
 * routine name of a code address, call-stack snapshots for the resource tracker and the address
 * ranges of the loaded modules.
 *
 * How it works. Frames come from glibc's backtrace(). The loaded modules come from
 * dl_iterate_phdr: one record each with its address range and path, built on first use and
 * again after a module is noted as loaded or unloaded. A code address is named from its
 * module's own ELF symbol table (.symtab, else .dynsym), read once per module from the file
 * (mapped read-only for the run, every offset and size checked against the file), so that
 * hidden and static routines have names too; dladdr is the fallback (the vDSO has no file).
 * Names are demangled with abi::__cxa_demangle, then with the decoder of the older scheme
 * (ERROR_cxx_demangle); a name neither can read stays raw. Source files and line numbers are
 * not known (no debug information is read).
 *
 * A saved context (ERROR_save_context, set by the signal entries with the faulting
 * instruction) makes the next trace back start at that instruction, frames numbered from 1,
 * and is cleared by it. When the environment variable USE_KVDEBUG is set and the debugger
 * support library libkvdebug.so is already loaded, its entry points do the printing and naming.
 *
 * Invariants: the module table is either empty-and-stale or a complete snapshot; symbol tables
 * are sorted by address; nothing here raises.
 */
#include <torvo/kvfpe.h>
#include <torvo/traceback.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/error_internal.h"
#include "foundation/traceback_internal.h"

namespace {

constexpr int max_frames = 1000;
constexpr size_t routine_size = 1024;
constexpr size_t module_size = 256;

struct Symbol {
    uintptr_t start; /* run-time address */
    uintptr_t size;
    const char *name; /* inside the module's mapping */
};

struct Module {
    uintptr_t start = 0;
    uintptr_t end = 0;
    uintptr_t bias = 0;
    std::string path;
    bool symbols_read = false;
    std::vector<Symbol> symbols;
    void *mapping = nullptr;
    size_t mapping_size = 0;
};

struct SavedContext {
    const void *code = nullptr;
    const void *frame = nullptr;
    const void *stack = nullptr;
};

struct TraceState {
    FILE *output = nullptr;
    SavedContext saved;
    int kvdebug_state = 0; /* 0 not asked, 1 not available, 2 available */
    void *kvdebug = nullptr;
    bool modules_stale = true;
    std::vector<Module> modules;
};
TraceState ts;

/* ---- modules ---------------------------------------------------------------------------- */

int collect_module(struct dl_phdr_info *info, size_t, void *data)
{
    auto *list = static_cast<std::vector<Module> *>(data);
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        low = std::min<uintptr_t>(low, ph.p_vaddr);
        high = std::max<uintptr_t>(high, ph.p_vaddr + ph.p_memsz);
    }
    if (low == UINTPTR_MAX)
        return 0;
    Module m;
    m.bias = info->dlpi_addr;
    m.start = info->dlpi_addr + low;
    m.end = info->dlpi_addr + high;
    if (info->dlpi_name && info->dlpi_name[0]) {
        m.path = info->dlpi_name;
    } else if (list->empty()) {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0)
            m.path.assign(exe, size_t(n));
    }
    list->push_back(std::move(m));
    return 0;
}

void refresh_modules()
{
    if (!ts.modules_stale)
        return;
    /* Names are copied out at once, so the mappings of the old table can go. */
    for (Module &m : ts.modules)
        if (m.mapping)
            munmap(m.mapping, m.mapping_size);
    ts.modules.clear();
    dl_iterate_phdr(collect_module, &ts.modules);
    ts.modules_stale = false;
}

Module *module_of(uintptr_t address)
{
    refresh_modules();
    for (Module &m : ts.modules)
        if (address >= m.start && address < m.end)
            return &m;
    return nullptr;
}

/* Reads the ELF symbol table of a module file, every offset checked against the file size. */
void read_symbols(Module &m)
{
    m.symbols_read = true;
    if (m.path.empty())
        return;
    int fd = open(m.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < off_t(sizeof(Elf64_Ehdr))) {
        close(fd);
        return;
    }
    size_t size = size_t(st.st_size);
    void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return;
    const auto *base = static_cast<const uint8_t *>(map);
    auto in_file = [size](uint64_t offset, uint64_t length) {
        return offset <= size && length <= size - offset;
    };
    Elf64_Ehdr eh;
    memcpy(&eh, base, sizeof eh);
    if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 ||
        !in_file(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr))) {
        munmap(map, size);
        return;
    }
    auto section = [&](unsigned index) {
        Elf64_Shdr sh;
        memcpy(&sh, base + eh.e_shoff + index * sizeof(Elf64_Shdr), sizeof sh);
        return sh;
    };
    /* Prefer the full table; the dynamic one names exported routines only. */
    for (unsigned wanted : {unsigned(SHT_SYMTAB), unsigned(SHT_DYNSYM)}) {
        for (unsigned i = 0; i < eh.e_shnum; ++i) {
            Elf64_Shdr sh = section(i);
            if (sh.sh_type != wanted || sh.sh_entsize != sizeof(Elf64_Sym) ||
                !in_file(sh.sh_offset, sh.sh_size) || sh.sh_link >= eh.e_shnum)
                continue;
            Elf64_Shdr strtab = section(sh.sh_link);
            if (strtab.sh_type != SHT_STRTAB || !in_file(strtab.sh_offset, strtab.sh_size) ||
                strtab.sh_size == 0)
                continue;
            const char *strings = reinterpret_cast<const char *>(base + strtab.sh_offset);
            if (strings[strtab.sh_size - 1] != '\0')
                continue;
            size_t count = sh.sh_size / sizeof(Elf64_Sym);
            for (size_t k = 0; k < count; ++k) {
                Elf64_Sym sym;
                memcpy(&sym, base + sh.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
                int type = ELF64_ST_TYPE(sym.st_info);
                if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_shndx == SHN_UNDEF ||
                    sym.st_value == 0 || sym.st_name >= strtab.sh_size)
                    continue;
                m.symbols.push_back(Symbol{m.bias + uintptr_t(sym.st_value),
                                           uintptr_t(sym.st_size), strings + sym.st_name});
            }
        }
        if (!m.symbols.empty())
            break;
    }
    if (m.symbols.empty()) {
        munmap(map, size);
        return;
    }
    std::sort(m.symbols.begin(), m.symbols.end(),
              [](const Symbol &a, const Symbol &b) { return a.start < b.start; });
    m.mapping = map;
    m.mapping_size = size;
}

/* The symbol holding an address in a module: the last one starting at or before it whose size
   covers it (a symbol of size 0 only names its own first byte). */
const Symbol *symbol_of(Module &m, uintptr_t address)
{
    if (!m.symbols_read)
        read_symbols(m);
    auto it = std::upper_bound(m.symbols.begin(), m.symbols.end(), address,
                               [](uintptr_t a, const Symbol &s) { return a < s.start; });
    while (it != m.symbols.begin()) {
        --it;
        if (address < it->start + std::max<uintptr_t>(it->size, 1))
            return &*it;
        if (it->size != 0)
            break;
    }
    return nullptr;
}

/* The readable form of a raw routine name. */
std::string readable_name(const char *raw)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && readable) {
        std::string out(readable);
        std::free(readable);
        return out;
    }
    std::free(readable);
    char older[routine_size];
    int kind = 0;
    if (ERROR_cxx_demangle(raw, older, &kind))
        return older;
    return raw;
}

void copy_out(char *out, size_t size, const std::string &text)
{
    size_t n = std::min(text.size(), size - 1);
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

/* The part of a path after its last '/' and before its first '.'. */
std::string short_name(const std::string &path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

/* Symbol information of an address: module short name, raw routine name, offset. */
bool raw_symbol(const void *code_address, std::string &module, std::string &routine,
                uintptr_t &offset)
{
    auto address = reinterpret_cast<uintptr_t>(code_address);
    module.clear();
    routine.clear();
    offset = 0;
    if (!address)
        return false;
    if (Module *m = module_of(address)) {
        module = short_name(m->path);
        if (const Symbol *s = symbol_of(*m, address)) {
            routine = s->name;
            offset = address - s->start;
            return true;
        }
    }
    Dl_info info{};
    if (dladdr(code_address, &info) != 0) {
        if (module.empty() && info.dli_fname)
            module = short_name(info.dli_fname);
        if (info.dli_sname && info.dli_saddr) {
            routine = info.dli_sname;
            offset = address - reinterpret_cast<uintptr_t>(info.dli_saddr);
            return true;
        }
    }
    return false;
}

/* ---- the debugger support library ---------------------------------------------------------- */

using KvPrintFn = int (*)(FILE *, const char *, ...);
using KvPrintTraceback = void (*)(KvPrintFn, FILE *);
using KvGetSymbolName = void (*)(const void *, char *);

void *kvdebug_entry(const char *name)
{
    if (ts.kvdebug_state == 0) {
        ts.kvdebug_state = 1;
        if (getenv("USE_KVDEBUG")) {
            /* Looked up once, never loaded here. */
            ts.kvdebug = dlopen("libkvdebug.so", RTLD_LAZY | RTLD_NOLOAD);
            if (ts.kvdebug)
                ts.kvdebug_state = 2;
        }
    }
    return ts.kvdebug_state == 2 ? dlsym(ts.kvdebug, name) : nullptr;
}

void print_frame(FILE *out, int number, const void *address, bool return_address)
{
    /* A return address points after the call; the call itself names the routine. */
    const void *lookup =
        return_address ? static_cast<const char *>(address) - 1 : address;
    std::string module, routine;
    uintptr_t offset = 0;
    std::string text;
    if (raw_symbol(lookup, module, routine, offset)) {
        text = readable_name(routine.c_str());
        if (return_address)
            offset += 1;
        if (offset != 0) {
            char hex[32];
            snprintf(hex, sizeof hex, " +0x%lx", static_cast<unsigned long>(offset));
            text += hex;
        }
    }
    fprintf(out, "[%2d] %08lx  %-50s (%s)\n", number,
            static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)), text.c_str(),
            module.c_str());
}

/* The index of the frame that returns into the caller of a trace routine (whose own return
   address is given). backtrace() may report frames of its own (an interposed version does) before
   that; without a match the frame after the first is taken. */
int caller_index(void *const *frames, int n, const void *return_address)
{
    for (int i = 0; i < n && i < 8; ++i)
        if (frames[i] == return_address)
            return i;
    return n > 1 ? 1 : n;
}

} // namespace

/* ---- internal ---------------------------------------------------------------------------- */

void ERROR__trace_output_default() { ts.output = stderr; }

void ERROR__trace_prepare()
{
    /* The first backtrace loads the unwinder (a dlopen, which a signal handler must not do);
       done here. glibc loads it before it looks at the size, so no frame is walked: walking
       one would read in the unwind tables of every module a start-up passes through. */
    void *frames[1];
    backtrace(frames, 0);
}

bool ERROR__symbol_of(const void *code_address, std::string &module, std::string &routine,
                      uintptr_t &offset)
{
    return raw_symbol(code_address, module, routine, offset);
}

/* ---- exported ---------------------------------------------------------------------------- */

void ERROR_trace_set_output(FILE *stream) { ts.output = stream; }

__attribute__((noinline)) void ERROR_trace_back(FILE *stream)
{
    FILE *out = stream ? stream : ts.output;
    if (!out)
        return;
    if (auto print = reinterpret_cast<KvPrintTraceback>(kvdebug_entry("KvDebugPrintTracebackWithFn"))) {
        print(fprintf, out);
        return;
    }
    static void *frames[max_frames];
    int n = backtrace(frames, max_frames);
    SavedContext saved = ts.saved;
    ts.saved = SavedContext{};
    int first = caller_index(frames, n, __builtin_return_address(0)), number = 1;
    if (saved.code) {
        /* Start at the saved instruction; the frames above it belong to the signal entry. */
        int at = -1;
        for (int i = 0; i < n; ++i)
            if (frames[i] == saved.code) {
                at = i;
                break;
            }
        print_frame(out, number++, saved.code, false);
        first = at >= 0 ? at + 1 : n;
    }
    for (int i = first; i < n; ++i)
        print_frame(out, number++, frames[i], true);
    fflush(out);
}

void ERROR_save_context(const void *code_address, const void *frame_pointer,
                        const void *stack_pointer)
{
    ts.saved = SavedContext{code_address, frame_pointer, stack_pointer};
}

int ERROR_filter(unsigned exception_code, void *exception)
{
    auto *e = static_cast<KVFPE_exception_t *>(exception);
    if (e && e->context) {
        auto *uc = static_cast<ucontext_t *>(e->context);
        ERROR_save_context(reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RIP]),
                           reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RBP]),
                           reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RSP]));
    }
    if (e) {
        int verdict = kvUnhandledExceptionFilter(e);
        if (verdict != 0)
            return verdict;
    }
    return ERROR_filter_exception(int(exception_code), exception);
}

kv_logical ERROR_routine_name(const void *code_address, char *name)
{
    if (auto get = reinterpret_cast<KvGetSymbolName>(kvdebug_entry("KvDebugGetSymbolName"))) {
        get(code_address, name);
        return 0;
    }
    std::string module, routine;
    uintptr_t offset = 0;
    if (!raw_symbol(code_address, module, routine, offset)) {
        name[0] = '\0';
        return 1;
    }
    copy_out(name, routine_size, readable_name(routine.c_str()));
    return 0;
}

bool ERROR__routine_name_bounded(const void *code_address, char *name, size_t size)
{
    if (size == 0)
        return false;
    if (auto get = reinterpret_cast<KvGetSymbolName>(kvdebug_entry("KvDebugGetSymbolName"))) {
        /* The debugger library writes at most a routine name's full size. */
        char full[routine_size] = "";
        get(code_address, full);
        full[routine_size - 1] = '\0';
        copy_out(name, size, full);
        return name[0] != '\0';
    }
    std::string module, routine;
    uintptr_t offset = 0;
    if (!raw_symbol(code_address, module, routine, offset)) {
        name[0] = '\0';
        return false;
    }
    copy_out(name, size, readable_name(routine.c_str()));
    return name[0] != '\0';
}

kv_logical ERROR_special_routine_name(const void *code_address, char *name)
{
    return ERROR_routine_name(code_address, name);
}

__attribute__((noinline)) kv_logical ERROR_get_stack(FILE *, int maximum, int *count,
                                                     void **addresses)
{
    *count = 0;
    if (maximum <= 1)
        return 1;
    void *frames[max_frames + 8];
    int wanted = std::min(maximum, max_frames) + 7;
    int n = backtrace(frames, wanted);
    /* The record starts with the return address into the caller. */
    int first = caller_index(frames, n, __builtin_return_address(0));
    int k = 0;
    for (int i = first; i < n && k < maximum - 1; ++i)
        addresses[k++] = frames[i];
    *count = k;
    asm volatile("" ::: "memory"); /* keeps this frame a real call frame */
    return 1;
}

__attribute__((noinline)) void *ERROR_address_of_caller(void)
{
    void *frames[10];
    int n = backtrace(frames, 10);
    int at = caller_index(frames, n, __builtin_return_address(0));
    asm volatile("" ::: "memory");
    return at + 1 < n ? frames[at + 1] : nullptr;
}

void ERROR_wnt_get_symbol_info(const void *code_address, char *module, char *source,
                               char *routine, int *line, int *offset)
{
    module[0] = source[0] = routine[0] = '\0';
    *line = 0;
    *offset = 0;
    std::string m, r;
    uintptr_t off = 0;
    bool found = raw_symbol(code_address, m, r, off);
    copy_out(module, module_size, m);
    if (found) {
        copy_out(routine, routine_size, r);
        *offset = static_cast<int>(off);
    }
}

kv_logical ERROR_get_shared_library_range(int index, void **start, void **end, char *path)
{
    refresh_modules();
    if (index < 0 || size_t(index) >= ts.modules.size())
        return 0;
    const Module &m = ts.modules[size_t(index)];
    *start = reinterpret_cast<void *>(m.start);
    *end = reinterpret_cast<void *>(m.end);
    copy_out(path, module_size, m.path);
    return 1;
}

void ERROR_note_module_loaded(void) { ts.modules_stale = true; }

void ERROR_shared_library_unloaded(void) { ts.modules_stale = true; }
