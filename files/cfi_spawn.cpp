/*
 * Process spawning and system commands.
 *
 * A program is chosen from a start mode (hundreds: how to start; units: which program) and a
 * name, and started with posix_spawn and an argument vector: entry 0 is the program, then
 * every argument added since the list was last cleared, each reaching the program as exactly
 * one argument. No shell is involved (CFI_system alone runs a shell command: that is its job).
 * The child inherits the caller's environment, directory and standard streams, and no other
 * descriptor.
 *
 *  - mode 0xx: start and wait; the child shares the terminal.
 *  - mode 1xx: start detached (own session, no standard input) and forget: the child is started
 *    through a short-lived intermediate process that is reaped at once, so the forgotten child
 *    is adopted by the system and never left as a zombie.
 *  - mode 2xx: start detached and keep a child record for a later wait, poll or removal.
 *
 * A child record keeps the process id, the exit code and the state (1 running, 0 ended). The
 * exit status reported for an ended child is 1 for exit code 0, -2 when the low 8 bits are 0
 * and the next 8 are not, else -1; it is the same however often it is asked. A child killed by
 * signal n has exit code 128 + n.
 *
 * Return status: a child hands a text back to its parent through the file spawn_<pid>.tmp in a
 * private directory (<platform temporary directory>/kvii_spawn_<uid>, mode 0700, owned by the
 * user and never a link; any other state of that name is refused), written with a 32-bit count
 * and the text padded with zeros to a multiple of 4 bytes.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <torvo/sm.h>

#include "files/fmfio_internal.h"
#include "files/ud_internal.h"
#include "foundation/config_lookup.h"
#include "foundation/eintr_internal.h"
#include "foundation/error_internal.h"

extern char **environ;

namespace {

constexpr int kMaxArguments = 128;
constexpr int kMaxArgumentText = 130;
constexpr int kReturnType = 80 + 500; /* no extension, names kept as they are */
constexpr int kUnknownProcess = -178;
constexpr int kCannotRemove = -181;
constexpr int kCannotSetReturn = -179;
constexpr int kCannotGetReturn = -180;

struct ChildRecord {
    pid_t pid;
    int exit_code;
    int state; /* 1 running, 0 ended */
    ChildRecord *next;
};

struct SpawnState {
    char *arguments[kMaxArguments];
    int count;      /* entries in use, entry 0 included; 1 when empty */
    bool overflow;  /* an argument was refused because the list was full */
    ChildRecord *children;
};
SpawnState sp{};

int argument_count() { return sp.count < 1 ? 1 : sp.count; }

void add_argument(const char *text)
{
    const int n = argument_count();
    if (n >= kMaxArguments) {
        KV_NOTE("spawn: argument list full, \"%s\" refused", text);
        sp.overflow = true;
        return;
    }
    sp.arguments[n] = SM_string_copy_persistent(text);
    sp.count = n + 1;
}

int exit_status_of(int code)
{
    if (code == 0)
        return 1;
    if ((code & 0xff) == 0 && ((code >> 8) & 0xff) != 0)
        return -2;
    return -1;
}

int exit_code_of(int wait_status)
{
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status))
        return 128 + WTERMSIG(wait_status);
    return -1;
}

ChildRecord *find_child(pid_t pid)
{
    for (ChildRecord *c = sp.children; c; c = c->next)
        if (c->pid == pid)
            return c;
    return nullptr;
}

/* Waits for a running child; its exit status and the status to report. */
void wait_child(ChildRecord *c, int *exit_status, int *status)
{
    *status = 0;
    if (c->state == 1) {
        int wait_status = 0;
        const pid_t r = kv::retry_eintr([&] { return waitpid(c->pid, &wait_status, 0); });
        if (r == c->pid) {
            c->exit_code = exit_code_of(wait_status);
            c->state = 0;
        } else if (r < 0 && errno == ECHILD) {
            /* no such child any more: it has ended, with nothing known of its exit */
            c->exit_code = -1;
            c->state = 0;
        } else {
            *exit_status = 0;
            return;
        }
    }
    *exit_status = exit_status_of(c->exit_code);
}

/* Looks whether a running child has ended; true while it runs. */
bool poll_child(ChildRecord *c)
{
    if (c->state == 0)
        return false;
    int wait_status = 0;
    pid_t r = waitpid(c->pid, &wait_status, WNOHANG);
    if (r == c->pid) {
        c->exit_code = exit_code_of(wait_status);
        c->state = 0;
    } else if (r < 0 && errno == ECHILD) {
        c->exit_code = -1;
        c->state = 0;
    }
    return c->state == 1;
}

/* The text of a counted string, NUL-terminated. */
void text_of(const CMSG *c, char *out)
{
    const uint32_t n = c->count > CMSG_L_SPEC ? CMSG_L_SPEC : c->count;
    std::memcpy(out, c->text, n);
    out[n] = '\0';
}

void set_cmsg(CMSG *out, const char *text, int n)
{
    std::memcpy(out->text, text, static_cast<size_t>(n));
    out->text[n] = '\0';
    out->count = static_cast<uint32_t>(n);
}

/* The value of a configuration variable, or null. KVII_ROOT_DIR is one the configuration
   module refuses to leave unset (it raises); here an unset one only means "not given". */
const char *config_value(const char *name)
{
    const char *value = nullptr;
    if (kv::catch_errors([&] { value = KV__config_value(name); }) != 0) {
        ERROR_acknowledge_handled();
        return nullptr;
    }
    return value;
}

/* Chooses the program of a start; 0 and a new persistent string, or a code. */
int choose_program(int units, const char *name, char **program)
{
    const char *directory_variable = units == 1 ? "KVII_ROOT_DIR" : "KVII_USERFCN";
    switch (units) {
    case 1:
    case 2: {
        const char *directory = config_value(directory_variable);
        char *joined = nullptr;
        int r = CFI_merge_filespec(directory ? directory : directory_variable, name, 0, &joined);
        if (r != 0)
            return r;
        *program = SM_string_copy_persistent(joined);
        SM_free(joined);
        return 0;
    }
    case 3:
    case 4: *program = SM_string_copy_persistent(name); return 0;
    case 5: {
        const char *editor = *name ? name : config_value("KVII_EDITOR");
        *program = SM_string_copy_persistent(editor && *editor ? editor : "notepad");
        return 0;
    }
    default: return CFI_BAD_PARAMETER;
    }
}

/* Starts argv[0] with the argument vector; detached starts get their own session and no
   standard input. */
int start_program(char *const *argv, bool detached, pid_t *pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (detached) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    }
    const bool path_search = std::strchr(argv[0], '/') == nullptr;
    int r = path_search ? posix_spawnp(pid, argv[0], &actions, &attributes, argv, environ)
                        : posix_spawn(pid, argv[0], &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

/* Starts a program that nobody waits for: an intermediate process starts it and ends at once,
   so that the system adopts it. 0 when it was started. */
int start_forgotten(char *const *argv)
{
    pid_t middle = fork();
    if (middle < 0)
        return errno;
    if (middle == 0) {
        pid_t pid = 0;
        _exit(start_program(argv, true, &pid) == 0 ? 0 : 127);
    }
    int wait_status = 0;
    const pid_t r = kv::retry_eintr([&] { return waitpid(middle, &wait_status, 0); });
    if (r != middle || !WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0)
        return ECHILD;
    return 0;
}

/* The private directory of return-status files, created when missing; false when the name is
   taken by anything but the user's own private directory. */
bool return_directory(char *out, size_t size)
{
    const char *base = std::getenv("TMPDIR");
    if (!base || !*base)
        base = "/tmp";
    const uid_t user = geteuid();
    std::snprintf(out, size, "%s/kvii_spawn_%u", base, static_cast<unsigned>(user));
    if (mkdir(out, 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (lstat(out, &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & 077) == 0;
}

bool return_file(pid_t pid, CMSG *name)
{
    char directory[PATH_MAX];
    if (!return_directory(directory, sizeof directory))
        return false;
    char path[PATH_MAX];
    int n = std::snprintf(path, sizeof path, "%s/spawn_%d.tmp", directory, static_cast<int>(pid));
    if (n < 0 || n > CMSG_L_SPEC)
        return false;
    set_cmsg(name, path, n);
    return true;
}

} // namespace

void CFI__reset_spawn() { sp = SpawnState{}; }

extern "C" {

KV_API void fm2300_(const int *mode, const CMSG *name, const CMSG *second, int *pid,
                    int *exit_status, int *status)
{
    (void)second; /* read by detached starts of the original, never used */
    const int hundreds = *mode / 100;
    const int units = *mode % 100;
    if (*mode < 1 || hundreds > 2 || units > 5 || name->count > CMSG_L_SPEC || units == 0) {
        *status = CFI_BAD_PARAMETER;
        return;
    }
    char text[CMSG_L_SPEC + 1];
    text_of(name, text);
    char *program = nullptr;
    int r = choose_program(units, text, &program);
    if (r != 0) {
        *status = r;
        return;
    }
    SM_free(sp.arguments[0]);
    sp.arguments[0] = program;
    if (sp.count < 1)
        sp.count = 1;
    if (sp.overflow) {
        *status = CFI_BAD_PARAMETER;
        return;
    }
    std::fflush(nullptr);

    char *argv[kMaxArguments + 1];
    const int n = argument_count();
    for (int i = 0; i < n; ++i)
        argv[i] = sp.arguments[i];
    argv[n] = nullptr;

    if (hundreds == 1) {
        *status = start_forgotten(argv) == 0 ? 0 : CFI_UNKNOWN_SYSTEM_ERROR;
        *pid = 0;
        return;
    }
    pid_t child = 0;
    if (start_program(argv, hundreds == 2, &child) != 0) {
        *status = CFI_UNKNOWN_SYSTEM_ERROR;
        return;
    }
    auto *record = static_cast<ChildRecord *>(SM_calloc_persistent(1, sizeof(ChildRecord)));
    record->pid = child;
    record->state = 1;
    record->next = sp.children;
    sp.children = record;
    *pid = static_cast<int>(child);
    if (hundreds == 2) {
        *exit_status = 0;
        *status = 0;
        return;
    }
    wait_child(record, exit_status, status);
}

KV_API void fm2340_(const int *pid, int *exit_status, int *status)
{
    if (*pid < 0) {
        *status = kUnknownProcess;
        return;
    }
    if (*pid > 0) {
        ChildRecord *c = find_child(*pid);
        if (!c) {
            *status = kUnknownProcess;
            return;
        }
        wait_child(c, exit_status, status);
        return;
    }
    *status = 0;
    for (ChildRecord *c = sp.children; c; c = c->next)
        if (c->state == 1)
            wait_child(c, exit_status, status);
}

KV_API void fm2341_(const int *pid, int *count)
{
    if (*pid < 0) {
        *count = kUnknownProcess;
        return;
    }
    if (*pid == 0) {
        int running = 0;
        for (ChildRecord *c = sp.children; c; c = c->next)
            if (poll_child(c))
                ++running;
        *count = running;
        return;
    }
    ChildRecord *c = find_child(*pid);
    *count = c ? (poll_child(c) ? 1 : 0) : kUnknownProcess;
}

KV_API void fm2301_(const int *pid, int *status)
{
    *status = 0;
    for (ChildRecord **link = &sp.children; *link; link = &(*link)->next) {
        ChildRecord *c = *link;
        if (c->pid != *pid)
            continue;
        if (poll_child(c)) {
            *status = kCannotRemove;
            return;
        }
        *link = c->next;
        SM_free(c);
        return;
    }
}

KV_API void fm2342_(const int *any, int *status)
{
    (void)any;
    *status = kCannotRemove;
}

KV_API void fm2310_(int *status)
{
    for (int i = 0; i < kMaxArguments; ++i) {
        SM_free(sp.arguments[i]);
        sp.arguments[i] = nullptr;
    }
    sp.count = 1;
    sp.overflow = false;
    *status = 0;
}

KV_API void fm2320_(const CMSG *argument, int *status)
{
    if (argument->count > kMaxArgumentText || argument_count() >= kMaxArguments) {
        *status = CFI_BAD_PARAMETER;
        return;
    }
    char text[CMSG_L_SPEC + 1];
    text_of(argument, text);
    add_argument(text);
    *status = 0;
}

KV_API void CFI_add_argument(const char *text)
{
    KV_ASSERT_TEXT(text != nullptr, "CFI_add_argument: null argument");
    if (text)
        add_argument(text);
}

KV_API void CFI_add_switch_argument(const char *name, const char *value)
{
    KV_ASSERT_TEXT(name != nullptr, "CFI_add_switch_argument: null switch name");
    if (!name)
        return;
    const size_t n = std::strlen(name) + (value ? std::strlen(value) + 1 : 0) + 2;
    auto *text = static_cast<char *>(SM_alloc(static_cast<int>(n)));
    std::snprintf(text, n, value ? "-%s:%s" : "-%s", name, value);
    add_argument(text);
    SM_free(text);
}

KV_API void fm2330_(const CMSG *name, const CMSG *value, int *status)
{
    if (name->count + value->count + 3 > CMSG_L_SPEC) {
        *status = CFI_BAD_PARAMETER;
        return;
    }
    char n[CMSG_L_SPEC + 1], v[CMSG_L_SPEC + 1];
    text_of(name, n);
    text_of(value, v);
    CFI_add_switch_argument(n, value->count > 0 ? v : nullptr);
    *status = 0;
}

KV_API void fm2350_(const CMSG *text, int *status)
{
    *status = kCannotSetReturn;
    CMSG name{};
    if (text->count > CMSG_L_SPEC || !return_file(getpid(), &name))
        return;
    CFI_file_info_t info{};
    info.block_size = FM_BLOCK;
    const int channel = fmOpen(&name, CFI_ACCESS_REPLACE, kReturnType, CFI_KIND_BINARY, &info);
    if (channel < 0)
        return;
    /* the count, then the text padded with zeros to a multiple of 4 bytes */
    unsigned char record[4 + CMSG_L_SPEC + 4] = {};
    const int32_t count = static_cast<int32_t>(text->count);
    std::memcpy(record, &count, 4);
    std::memcpy(record + 4, text->text, text->count);
    const int length = 4 + (count + 3) / 4 * 4;
    const int written = fmWrite(channel, length, record);
    const int closed = fmClose(CFI__ask_control_block(channel), written < 0 ? 1 : 0);
    if (written >= 0 && closed >= 0)
        *status = 0;
}

KV_API void fm2351_(const int *pid, CMSG *text, int *status)
{
    set_cmsg(text, "", 0);
    ChildRecord *c = find_child(*pid);
    if (!c) {
        *status = kUnknownProcess;
        return;
    }
    *status = 0;
    if (c->state == 1) {
        int exit_status = 0, wait = 0;
        wait_child(c, &exit_status, &wait);
        if (c->state == 1)
            return; /* it did not end: nothing to read */
    }
    CMSG name{};
    if (!return_file(c->pid, &name)) {
        *status = kCannotGetReturn;
        return;
    }
    CFI_file_info_t info{};
    info.block_size = FM_BLOCK;
    const int channel = fmOpen(&name, CFI_ACCESS_READ, kReturnType, CFI_KIND_BINARY, &info);
    if (channel == CFI_FILE_NOT_FOUND)
        return;
    if (channel < 0) {
        *status = kCannotGetReturn;
        return;
    }
    int32_t length = 0;
    int r = fmRead(channel, 4, &length);
    char chars[CMSG_L_SPEC];
    const int take = length < 0 ? 0 : length > CMSG_L_SPEC ? CMSG_L_SPEC : length;
    if (r >= 0 && length >= 0)
        r = fmRead(channel, take, chars);
    fmClose(CFI__ask_control_block(channel), 0);
    unlink(name.text);
    if (r < 0 || length < 0) {
        *status = kCannotGetReturn;
        return;
    }
    set_cmsg(text, chars, take);
}

KV_API void fm2360_(const int *any, int *value)
{
    (void)any;
    *value = 1;
}

KV_API void fm2361_(const CMSG *name, int *status)
{
    if (name->count > CMSG_L_SPEC) {
        *status = -172;
        return;
    }
    const int r = udCheck(name, 0);
    *status = r == CFI_FILE_NOT_FOUND ? 1 : r;
}

KV_API void fm2370_(int *pid, int *status)
{
    *pid = static_cast<int>(getpid());
    *status = 0;
}

KV_API int CFI_system(const char *command)
{
    std::fflush(nullptr);
    const int r = std::system(command);
    if (!command || r == -1)
        return r;
    if (WIFEXITED(r))
        return WEXITSTATUS(r);
    if (WIFSIGNALED(r))
        return 128 + WTERMSIG(r);
    return -1;
}

} // extern "C"
