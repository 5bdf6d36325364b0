/*
 * Machine facts: the checking level, the names of the user, node, machine, program and
 * operating system, memory and page sizes, the stack's extent, type sizes and alignments, the
 * table of data representations, and address helpers.
 *
 * Names are computed on first use and cached. Facts about the running machine come from Linux;
 * the constants that name the original platform (machine name, operating-system symbol, the
 * local machine code 15) stay as they are, since files and configuration rely on them.
 * Conversions of foreign data are in mach_convert.cpp.
 */
#include "foundation/mach_internal.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/error_internal.h"

int MACH__checking_level = 0;

/* Alignment and size of the object manager's attribute types, by type number. The pointer row
   (type 4) is this machine's pointer; every other row is fixed by the files and layouts that
   rely on it. Exported data, complete before any start-up. */
MACH_type_info_t MACH_type_information[MACH_N_TYPES] = {
    {1, 1}, {1, 1}, {2, 2}, {4, 4}, {int(alignof(void *)), int(sizeof(void *))}, {4, 4},
    {8, 8}, {1, 1}, {2, 8}, {4, 4}, {0, 0}, {0, 0},
};
static_assert(sizeof(void *) == 8 && alignof(void *) == 8, "the pointer row is {8, 8}");

/* The largest alignment of the table above; the object manager's chunk alignment (8) must be a
   multiple of it. Not alignof(max_align_t): no attribute type needs 16. */
int MACH_max_alignment = 8;
int MACH_struct_alignment = 1;

namespace {

constexpr MACH_representation_t kRepresentations[MACH_N_REPRESENTATIONS] = {
    {0, 0, 0, 0, "    "}, {0, 0, 0, 0, "UNX "}, {1, 1, 1, 0, "DEC "}, {0, 0, 0, 0, "UNX "},
    {0, 0, 0, 0, "UNX "}, {0, 0, 0, 0, "UNX "}, {0, 0, 0, 0, "UNX "}, {1, 0, 0, 0, "ULT "},
    {0, 0, 0, 0, "UNX "}, {0, 2, 2, 0, "DG  "}, {0, 2, 2, 1, "IBM "}, {0, 0, 0, 0, "UNX "},
    {1, 0, 0, 0, "ULT "}, {1, 0, 0, 0, "ULT "}, {1, 0, 0, 0, "ULT "}, {1, 0, 0, 0, "ULT "},
};

struct MachState {
    bool started;
    MACH_representation_t representations[MACH_N_REPRESENTATIONS];
    const char *stack_base;
    char user_name[257];
    char node_name[256];
    char machine[256];
    char os_version[256];
    char program_name[129];
    char uid_prefix[128];
    unsigned uid_counter;
};

MachState ms = [] {
    MachState s{};
    std::snprintf(s.program_name, sizeof s.program_name, "*** Program name not known ***");
    return s;
}();

const char kMachineName[] = "Intel x86/Windows NT";
const char kOsSymbol[] = "ix86wnt";
const char kOsName[] = "Windows NT";

/* The fields of /proc/cpuinfo named by the texts the lines begin with, as integers (-1 for a
   field that is absent or has no value), from the first line of each, read in one pass: the
   kernel makes the whole file anew at every open. */
template <size_t N> std::array<int, N> cpuinfo_fields(const std::array<const char *, N> &fields)
{
    std::array<int, N> values;
    values.fill(-1);
    FILE *f = std::fopen("/proc/cpuinfo", "r");
    if (!f)
        return values;
    std::array<bool, N> seen{};
    size_t missing = N;
    char line[512];
    while (missing > 0 && std::fgets(line, sizeof line, f)) {
        for (size_t i = 0; i < N; ++i) {
            if (seen[i] || std::strncmp(line, fields[i], std::strlen(fields[i])) != 0)
                continue;
            seen[i] = true;
            --missing;
            if (const char *colon = std::strchr(line, ':'))
                values[i] = std::atoi(colon + 1);
            break;
        }
    }
    std::fclose(f);
    return values;
}

/* A "Name: value kB" line of /proc/meminfo in KB, or 0. */
long meminfo_kb(const char *field)
{
    FILE *f = std::fopen("/proc/meminfo", "r");
    if (!f)
        return 0;
    char line[256];
    long value = 0;
    size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            value = std::atol(line + n + 1);
            break;
        }
    }
    std::fclose(f);
    return value;
}

const char *current_frame() { return static_cast<const char *>(__builtin_frame_address(0)); }

} // namespace

const MACH_type_info_t *MACH__type_information() { return MACH_type_information; }
const MACH_representation_t *MACH__representations() { return ms.representations; }

void MACH__reset_names_for_test()
{
    ms.user_name[0] = ms.node_name[0] = ms.machine[0] = ms.os_version[0] = '\0';
    ms.uid_prefix[0] = '\0';
    ms.uid_counter = 0;
}

extern "C" {

KV_API void MACH_init_module(void)
{
    if (ms.started)
        return;
    std::memcpy(ms.representations, kRepresentations, sizeof kRepresentations);
    /* The stack grows downward here: its base lies above this frame. */
    ms.stack_base = current_frame() + 1996;
    int largest = 0;
    for (const MACH_type_info_t &t : MACH_type_information)
        if (t.alignment > largest)
            largest = t.alignment;
    MACH_max_alignment = largest;
    MACH_set_conversion(&ms.representations[MACH_LOCAL_MACHINE],
                        &ms.representations[MACH_LOCAL_MACHINE]);
    MACH__checking_level = 0;
    ms.started = true;
}

KV_API void MACH_set_checking_from_env(const char *name)
{
    const char *value = name ? std::getenv(name) : nullptr;
    if (!value) {
        MACH__checking_level = 0;
        return;
    }
    if (std::strcmp(value, "0") == 0)
        MACH__checking_level = 0;
    else if (std::strcmp(value, "1") == 0)
        MACH__checking_level = 1;
    else if (std::strcmp(value, "2") == 0)
        MACH__checking_level = 2;
}

KV_API const char *MACH_ask_username(void)
{
    if (ms.user_name[0] == '\0') {
        const char *name = nullptr;
        struct passwd pw {};
        struct passwd *found = nullptr;
        char buffer[4096];
        if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found)
            name = found->pw_name;
        if (!name || !*name)
            name = std::getenv("USER");
        std::snprintf(ms.user_name, sizeof ms.user_name, "%s",
                      name && *name ? name : "Unknown User");
    }
    return ms.user_name;
}

KV_API const char *MACH_ask_nodename(void)
{
    if (ms.node_name[0] == '\0') {
        /* Host names of any length are accepted (up to the system's own limit). */
        struct utsname u {};
        if (uname(&u) == 0)
            std::snprintf(ms.node_name, sizeof ms.node_name, "%s", u.nodename);
        for (char *c = ms.node_name; *c; ++c)
            *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return ms.node_name;
}

KV_API const char *MACH_ask_machine(void)
{
    if (ms.machine[0] == '\0') {
        const auto [level, model, stepping] =
            cpuinfo_fields<3>({"cpu family", "model\t", "stepping"});
        unsigned revision = (static_cast<unsigned>(model < 0 ? 0 : model) << 8) |
                            static_cast<unsigned>(stepping < 0 ? 0 : stepping);
        std::snprintf(ms.machine, sizeof ms.machine, "Intel x86 Level %d Revision 0%x",
                      level < 0 ? 0 : level, revision);
    }
    return ms.machine;
}

KV_API const char *MACH_ask_os_name(void) { return kOsName; }

KV_API const char *MACH_ask_os_version(void)
{
    if (ms.os_version[0] == '\0') {
        struct utsname u {};
        int major = 0, minor = 0, build = 0;
        if (uname(&u) == 0)
            std::sscanf(u.release, "%d.%d.%d", &major, &minor, &build);
        std::snprintf(ms.os_version, sizeof ms.os_version, "%d.%d (Build %d%s%s)", major, minor,
                      build, "", "");
    }
    return ms.os_version;
}

KV_API const char *MACH_ask_machine_name(void) { return kMachineName; }
KV_API const char *MACH_ask_os_symbol(void) { return kOsSymbol; }
KV_API const char *MACH_ask_program_name(void) { return ms.program_name; }

KV_API void MACH_set_program_name(const char *name)
{
    std::snprintf(ms.program_name, sizeof ms.program_name, "%.128s", name ? name : "");
}

KV_API int MACH_ask_page_size(void) { return static_cast<int>(sysconf(_SC_PAGESIZE)); }

/* Linux maps memory at page granularity. */
KV_API int MACH_ask_allocation_size(void) { return static_cast<int>(sysconf(_SC_PAGESIZE)); }

KV_API uint64_t MACH_ask_physical_memory(void)
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(size) : 0;
}

KV_API void MACH_ask_swap_details(int *total_kb, int *available_kb, kv_logical *flag)
{
    /* Sizes in KB, held in 22 bits: larger swap areas report the largest value. */
    constexpr long kMax22 = (1L << 22) - 1;
    long total = meminfo_kb("SwapTotal");
    long free_kb = meminfo_kb("SwapFree");
    if (total_kb)
        *total_kb = static_cast<int>(total > kMax22 ? kMax22 : total);
    if (available_kb)
        *available_kb = static_cast<int>(free_kb > kMax22 ? kMax22 : free_kb);
    if (flag)
        *flag = 0;
}

KV_API int MACH_ask_max_alignment(void) { return MACH_max_alignment; }

KV_API int MACH_ask_local_machine(void) { return MACH_LOCAL_MACHINE; }
KV_API int MACH_ask_local_byte_order(void) { return 1; }

KV_API const MACH_representation_t *MACH_ask_local_representation(void)
{
    return &kRepresentations[MACH_LOCAL_MACHINE];
}

KV_API const MACH_representation_t *MACH_ask_machine_representation(int row)
{
    if (row < 0 || row >= MACH_N_REPRESENTATIONS)
        return nullptr;
    return ms.started ? &ms.representations[row] : &kRepresentations[row];
}

KV_API int MACH_classify_double(const double *value)
{
    uint64_t bits;
    std::memcpy(&bits, value, sizeof bits);
    unsigned exponent = static_cast<unsigned>((bits >> 52) & 0x7ff);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    bool negative = (bits >> 63) != 0;
    if (exponent < 2047)
        return exponent == 0 && fraction != 0 ? 5 : 2;
    if (fraction == 0)
        return negative ? 1 : 3;
    return 4;
}

KV_API unsigned MACH_hash_address_unbounded(const void *address)
{
    auto a = reinterpret_cast<uintptr_t>(address);
    return static_cast<unsigned>(static_cast<uint32_t>(a >> 3) * 0x9E3779B7u);
}

KV_API unsigned MACH_hash_address(const void *address, int modulus)
{
    KV_ASSERT(modulus > 0);
    if (modulus <= 0)
        return 0;
    return MACH_hash_address_unbounded(address) % static_cast<unsigned>(modulus);
}

KV_API kv_logical MACH_test_alignment(const void *address, int power_of_two)
{
    auto a = reinterpret_cast<uintptr_t>(address);
    return power_of_two > 0 && (a & static_cast<uintptr_t>(power_of_two - 1)) == 0;
}

KV_API kv_logical MACH_is_address_on_stack(const void *address)
{
    uintptr_t frame = reinterpret_cast<uintptr_t>(current_frame()) / 2;
    uintptr_t base = reinterpret_cast<uintptr_t>(ms.stack_base) / 2;
    uintptr_t a = reinterpret_cast<uintptr_t>(address) / 2;
    return a > frame && a < base;
}

KV_API kv_logical MACH_is_out_of_scope(const void *frame_address, const void *address)
{
    auto f = reinterpret_cast<uintptr_t>(frame_address);
    auto a = reinterpret_cast<uintptr_t>(address);
    return a < f && f - a < 0x10000;
}

KV_API char *MACH_uid(char *out)
{
    if (ms.uid_prefix[0] == '\0') {
        std::snprintf(ms.uid_prefix, sizeof ms.uid_prefix, "%.10s.%.10s.%ld.0.%ld",
                      MACH_ask_nodename(), MACH_ask_machine(), static_cast<long>(time(nullptr)),
                      static_cast<long>(getpid()));
    }
    std::sprintf(out, "%s.%u", ms.uid_prefix, ms.uid_counter++);
    return out;
}

} // extern "C"
