/*
 * The language batch launcher.
 *
 * l0721_ turns the batch settings block vrakba_ (exported data that the host fills) into a
 * detached start of the language tool: it empties the process argument list, adds the
 * switches in a fixed order (directory, mode, listing device and its file, log, listing), the
 * file name and the optional second name, and starts the tool pemt (modes 1, 2, 4; start mode
 * 103: the name as given, not waited for) or the program named by KV_IMAGE (mode 3; start mode
 * 101: the name in KVII_ROOT_DIR, not waited for). The spawn layer starts it with an argument
 * vector, never through a shell, and reaps the intermediate process, so no zombie is left.
 *
 * Names of the block are counted strings of up to 264 characters; a count outside 0..264, or
 * a name too long for the file manager's counted strings (132), gives -121 and starts nothing.
 *
 * The tool's image is KVII_BASE_DIR followed by "/kvopen/pemt.exe". A KVII_BASE_DIR of more
 * than 116 characters would not fit the 132-character name: the answer is then -172 with an
 * empty name, never a cut path.
 */
#include <torvo/vrak.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

#include <torvo/cfi.h>
#include <torvo/env.h>
#include <torvo/fm.h>

#include "foundation/config_lookup.h"

static_assert(sizeof(VRAK_name_t) == 268, "a name: count and 264 characters");
static_assert(offsetof(VRAK_batch_t, file_name) == 4);
static_assert(offsetof(VRAK_batch_t, log_mode) == 272);
static_assert(offsetof(VRAK_batch_t, log_file_name) == 276);
static_assert(offsetof(VRAK_batch_t, device) == 544);
static_assert(offsetof(VRAK_batch_t, device_file_name) == 548);
static_assert(offsetof(VRAK_batch_t, mode) == 820, "the mode at offset 820");
static_assert(offsetof(VRAK_batch_t, extra_arguments) == 828);
static_assert(offsetof(VRAK_batch_t, second_name_flag) == 1096);
static_assert(offsetof(VRAK_batch_t, second_name) == 1100);
static_assert(sizeof(VRAK_batch_t) == 1368, "the settings block is 1,368 bytes");

KV_API VRAK_batch_t vrakba_ = {};

namespace {

constexpr int kNameRoom = 264;
constexpr int kBaseDirLimit = 116;
constexpr const char *kImageTail = "/kvopen/pemt.exe";
constexpr int kRunStart = 101;  /* forget; the name in KVII_ROOT_DIR */
constexpr int kToolStart = 103; /* forget; the name as given */
constexpr int kImageCapacity = 131;

/* Device switch values, by listing device. */
struct Device {
    int device;
    const char *value;
    bool needs_file;
};
constexpr Device kDevices[] = {
    {1, "LP", false},     {2, "REMOTE", true}, {3, "KVFILE", true},
    {4, "OSFILE", true},  {9, "NULL", false},  {11, "LOGFILE", false},
};

void set(CMSG *out, const char *text, size_t n)
{
    std::memcpy(out->text, text, n);
    out->text[n] = '\0';
    out->count = static_cast<uint32_t>(n);
}

/* A name of the block as a counted string; false (status -121) when it cannot be one. */
bool name_of(const VRAK_name_t &name, CMSG *out, int *status)
{
    if (name.count < 0 || name.count > kNameRoom || name.count > CMSG_L_SPEC) {
        *status = CFI_BAD_PARAMETER;
        return false;
    }
    set(out, name.text, static_cast<size_t>(name.count));
    return true;
}

CMSG text(const char *t)
{
    CMSG c{};
    set(&c, t, std::strlen(t));
    return c;
}

/* Adds a switch with a value (none when empty); false when the status says no. */
bool add_switch(const char *name, const CMSG &value, int *status)
{
    const CMSG n = text(name);
    fm2330_(&n, &value, status);
    return *status == 0;
}

bool add_switch(const char *name, const char *value, int *status)
{
    return add_switch(name, text(value), status);
}

/* Adds the switches of the block in their order; false when nothing is to be started. */
bool add_switches(const VRAK_batch_t &b, const CMSG &directory, int *status)
{
    if (!add_switch("dir", directory, status))
        return false;
    switch (b.mode) {
    case 1:
        if (!add_switch("comp", "", status))
            return false;
        break;
    case 2:
        if (!add_switch("link", "", status))
            return false;
        break;
    case 4:
        if (!add_switch("comp", "", status) || !add_switch("link", "", status))
            return false;
        break;
    case 3:
        if (!add_switch("run", "", status))
            return false;
        break;
    default: break;
    }
    for (const Device &d : kDevices) {
        if (d.device != b.device)
            continue;
        if (!add_switch("dev", d.value, status))
            return false;
        if (d.needs_file) {
            CMSG file{};
            if (!name_of(b.device_file_name, &file, status))
                return false;
            if (file.count == 0) {
                *status = 1;
                return false;
            }
            if (!add_switch("name", file, status))
                return false;
        }
    }
    if (b.log_mode == 2 && !add_switch("log", "vrakbatch.log", status))
        return false;
    if (b.log_mode == 3) {
        CMSG log{};
        if (!name_of(b.log_file_name, &log, status) || !add_switch("log", log, status))
            return false;
    }
    if (b.list_flag == 2 && !add_switch("list", "", status))
        return false;
    return true;
}

} // namespace

extern "C" {

KV_API void vrak_ftn_find_pemt_image_(CMSG *image, int *status)
{
    const char *base = KV__config_value("KVII_BASE_DIR");
    if (!base)
        base = "";
    const size_t n = std::strlen(base);
    if (n > kBaseDirLimit) {
        set(image, "", 0);
        *status = -172;
        return;
    }
    set(image, base, n);
    std::memcpy(image->text + n, kImageTail, std::strlen(kImageTail) + 1);
    image->count = static_cast<uint32_t>(n + std::strlen(kImageTail));
    const int type = 0;
    fm1500_(image, &type, status);
}

KV_API void l0721_(int *pid, int *status)
{
    *pid = 0;
    *status = 0;
    const VRAK_batch_t &b = vrakba_;
    CMSG file{};
    if (!name_of(b.file_name, &file, status))
        return;
    if (file.count == 0) {
        *status = 1;
        return;
    }
    CMSG directory{};
    const int code = 1;
    fm1600_(&code, &directory, status);
    if (*status != 0)
        return;
    fm2310_(status);
    if (!add_switches(b, directory, status))
        return;
    fm2320_(&file, status);
    if (*status != 0)
        return;
    if (b.second_name_flag == 2) {
        CMSG second{};
        if (!name_of(b.second_name, &second, status))
            return;
        fm2320_(&second, status);
        if (*status != 0)
            return;
    }
    CMSG program{}, extra{};
    if (!name_of(b.extra_arguments, &extra, status))
        return;
    int start = kToolStart;
    if (b.mode == 3) {
        const CMSG variable = text("KV_IMAGE");
        int found = 0;
        env_ftn_translate_variable_(&variable, &kImageCapacity, &program, &found);
        if (found != 0 || program.count == 0) {
            *status = 1;
            return;
        }
        start = kRunStart;
    } else {
        int exists = 0;
        vrak_ftn_find_pemt_image_(&program, &exists);
        if (exists < 0) {
            *status = exists;
            return;
        }
    }
    int child = 0, exit_status = 0, started = 0;
    fm2300_(&start, &program, &extra, &child, &exit_status, &started);
    if (started < 0) {
        *status = started;
        return;
    }
    *pid = child;
    if (exit_status > 1)
        *status = 2;
}

KV_API void delay_(const int *milliseconds)
{
    if (*milliseconds <= 0)
        return;
    struct timespec left {
        *milliseconds / 1000, static_cast<long>(*milliseconds % 1000) * 1000000L
    };
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // extern "C"
