/*
 * System log and error output.
 *
 * Each run writes one text file, the system log, in the temporary directory: every report of
 * the error system, every trace back and whatever a module prints with ERROR_lprintf. The log
 * is named <program><hex>.syslog from a time stamp and is created exclusively (never following
 * a link, mode 0600); a name already taken gets the next time stamp, and no file found there is
 * ever deleted. At the end of the run the log is kept or deleted by the policy chosen at
 * start-up (status 1 keep, 2 keep after notes or errors, 3 keep after errors) and the user gets
 * a short summary on standard error.
 *
 * Writes are flushed one by one so that the log is complete when the process dies. A write
 * failure after the header rewinds the log to byte 1536 and marks it; a failure while writing
 * the header stops the start-up.
 *
 * Start-up notes. A program's full start raises its first notes (the text module's word on the
 * locale's code set, for one) before the log exists. While the start holds them, whatever is
 * written for the log goes to a stream in memory, in order; when the log opens it is copied in
 * after the header between two marker lines, so a normal start prints nothing on standard
 * error. Errors keep their place on standard error: an error raised, a collapse or an exit while
 * the notes are held first writes the banner and the held text there, and standard error
 * becomes the log stream as it does for a program that never starts the system.
 *
 * A note raised where no log will open (a program that starts only the basic modules) is one
 * line on standard error, marked as a note, without the banner and without a trace: a note is
 * no error.
 */
#include "foundation/config_lookup.h"
#include "foundation/error_internal.h"
#include "foundation/sys_internal.h"
#include "platform/msgbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <torvo/mach.h>
#include <torvo/sys.h>

FILE *ERROR_system_log = nullptr;

namespace {

constexpr int kMaxCollapseRoutines = 5;
constexpr long kRewindPosition = 1536;

struct LogState {
    char name[256];
    int status; /* 0 no open log, 1 keep, 2 keep after notes or errors, 3 keep after errors */
    bool status_set;
    bool header;
    int rewinds;
    bool traceback = true;
    ERROR_collapse_fn_t collapse_routines[kMaxCollapseRoutines];
    int n_collapse_routines;
    int collapse_depth;
    int trace_depth;
    bool stderr_banner_shown;
    int precreated_fd = -1;     /* the log file made by the start-up, ready to be opened */
    bool created_at_startup;
    FILE *held = nullptr;       /* start-up notes kept in memory until the log opens */
    char *held_text = nullptr;  /* the memory of held */
    size_t held_size = 0;
};
LogState ls;

void separator_underscores()
{
    std::fputs("\n", stderr);
    for (int i = 0; i < 80; ++i)
        std::fputc('_', stderr);
    std::fputs("\n\n", stderr);
}

void line_of(char c, int n)
{
    for (int i = 0; i < n; ++i)
        std::fputc(c, stderr);
    std::fputc('\n', stderr);
}

/* The local date and time in the 24-character calendar form, with its own newline. */
void calendar_now(char *out, size_t size)
{
    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char buf[64];
    if (!asctime_r(&local, buf))
        std::snprintf(buf, sizeof buf, "??? ??? ?? ??:??:?? ????\n");
    std::snprintf(out, size, "%s", buf);
}

/* Opens the log file as "w+" would, without following a link at its name. */
FILE *open_log_file(const char *name)
{
    int fd;
    if (ls.precreated_fd >= 0) {
        fd = ls.precreated_fd;
        ls.precreated_fd = -1;
        struct stat st {};
        if ((fstat(fd, &st) != 0 || st.st_size != 0) && ftruncate(fd, 0) != 0) {
            close(fd);
            return nullptr;
        }
    } else {
        fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return nullptr;
    }
    FILE *f = fdopen(fd, "w+");
    if (!f)
        close(fd);
    return f;
}

void write_header()
{
    char when[64];
    calendar_now(when, sizeof when);
    ERROR_lprintf("*** system log created by %s on %s\n", MACH_ask_username(), when);
    ERROR_lprintf("Node Name    :- %s\n", MACH_ask_nodename());
    ERROR_lprintf("Machine type :- %s\n", MACH_ask_machine());
    ERROR_lprintf("OS           :- %s %s\n", MACH_ask_os_name(), MACH_ask_os_version());
}

void use_stderr_with_banner(const char *banner)
{
    std::fputs(banner, stderr);
    ERROR_system_log = stderr;
}

constexpr const char *kNeverInitialised =
    "*** ERROR system never initialised, sending output to stderr ***\n";

/* Ends the holding of start-up notes; returns what was held (empty when nothing was). */
std::string take_held()
{
    std::string text;
    if (!ls.held)
        return text;
    std::fclose(ls.held); /* fixes held_text and held_size */
    ls.held = nullptr;
    if (ls.held_text)
        text.assign(ls.held_text, ls.held_size);
    std::free(ls.held_text);
    ls.held_text = nullptr;
    ls.held_size = 0;
    return text;
}

/* The stream a write for the log goes to: the log, the held start-up notes, or (after the
   banner, once) standard error. */
FILE *log_stream_for_write(const char *banner)
{
    if (ERROR_system_log)
        return ERROR_system_log;
    if (ls.held)
        return ls.held;
    use_stderr_with_banner(banner);
    return ERROR_system_log;
}

/* Copies the held start-up notes into the log just opened, between marker lines. */
void write_held_into_log()
{
    const std::string text = take_held();
    if (text.empty())
        return;
    ERROR_lprintf("*** start-up notes, raised before this log was opened:\n");
    ERROR_lprintf("%s", text.c_str());
    if (text.back() != '\n')
        ERROR_lprintf("\n");
    ERROR_lprintf("*** end of start-up notes\n");
}

/* The low 32 bits of the time in 100-nanosecond units since 1 January 1601. */
unsigned log_time_stamp()
{
    struct timespec ts {};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0)
        return 0;
    unsigned long long ticks =
        (static_cast<unsigned long long>(ts.tv_sec) + 11644473600ULL) * 10000000ULL +
        static_cast<unsigned long long>(ts.tv_nsec) / 100ULL;
    return static_cast<unsigned>(ticks & 0xffffffffULL);
}

/* The operating system's temporary directory, with its trailing separator. */
void os_temp_directory(char *out, size_t size)
{
    const char *tmp = std::getenv("TMPDIR");
    if (!tmp || !*tmp)
        tmp = "/tmp";
    size_t n = std::strlen(tmp);
    std::snprintf(out, size, "%s%s", tmp, tmp[n - 1] == '/' ? "" : "/");
}

/* Creates <directory>/<program><hex>.syslog exclusively; a taken name gets the next stamp.
   Leaves the descriptor ready for the log's opening. */
void create_log_name(const char *directory, const char *program, unsigned stamp, char *name,
                     size_t size)
{
    for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
        std::snprintf(name, size, "%s/%s%x.syslog", directory, program, stamp);
        int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (ls.precreated_fd >= 0)
                close(ls.precreated_fd);
            ls.precreated_fd = fd;
            return;
        }
        if (errno != EEXIST)
            return; /* the opening reports the failure */
    }
}

void create_logfile_in(const char *directory, const char *program)
{
    char name[1024];
    const char *keep = KV__config_value("KVII_KEEP_SYSTEM_LOG");
    bool keep_set = keep != nullptr;
    if (ls.status == 1) {
        keep_set = true;
    } else {
        create_log_name(directory, program, log_time_stamp(), name, sizeof name);
        ERROR_set_system_log(name);
    }
    ERROR_init_module();
    ls.traceback = true;
    int status = keep_set ? 1 : (MACH__checking_level >= 1 ? 2 : 3);
    ERROR_set_log_file_status(status);
    SYS__print_codeset_to_log();
}

} // namespace

/* ---- library-internal interface ------------------------------------------------------------ */

bool ERROR__has_console()
{
    /* A program without a console has no standard error to write to. */
    return fcntl(STDERR_FILENO, F_GETFD) != -1;
}

void ERROR__read_traceback_switch()
{
    const char *value = std::getenv("TRACEBACK");
    if (!value)
        return;
    if (std::strcmp(value, "ON") == 0 || std::strcmp(value, "on") == 0)
        ls.traceback = true;
    else if (std::strcmp(value, "OFF") == 0 || std::strcmp(value, "off") == 0)
        ls.traceback = false;
}

bool ERROR__log_is_open() { return ls.status != 0; }

void ERROR__create_log_name(const char *directory, const char *program, unsigned stamp,
                            char *name, size_t size)
{
    create_log_name(directory, program, stamp, name, size);
}

void ERROR__open_system_log()
{
    if (ls.name[0] == '\0')
        std::snprintf(ls.name, sizeof ls.name, "system_log");
    FILE *f = open_log_file(ls.name);
    if (!f) {
        separator_underscores();
        std::fprintf(stderr, "Failed to open the log file \"%s\".\n", ls.name);
        std::fputs("This could be because the file name is invalid, the directory\n"
                   "does not exist or the access rights on the directory\n"
                   "will not allow files to be created by you or the file already\n"
                   "exists and is not owned by you.\n",
                   stderr);
        separator_underscores();
        if (std::strcmp(ls.name, "system_log") == 0)
            std::exit(1);
        std::snprintf(ls.name, sizeof ls.name, "system_log");
        f = open_log_file(ls.name);
        if (!f) {
            separator_underscores();
            std::fputs("Tried to open the default named system log instead,\n", stderr);
            std::fprintf(stderr, "but failed (default log file was \"%s\").\n", ls.name);
            std::fputs("This is probably because the access rights on the current directory\n"
                       "will not allow files to be created by you.\n",
                       stderr);
            separator_underscores();
            std::exit(1);
        }
    }
    ls.status = 1;
    ERROR_system_log = f;
    ls.header = true;
    write_header();
    ls.header = false;
    ERROR_lprintf("error was compiled with CHECKING_COMPILE = %d\n", 1);
    ERROR_trace_set_output(f);
    write_held_into_log();
}

void ERROR__hold_startup_notes()
{
    if (ls.held || ERROR_system_log)
        return;
    ls.held = open_memstream(&ls.held_text, &ls.held_size);
}

void ERROR__release_startup_notes()
{
    if (!ls.held)
        return;
    const std::string text = take_held();
    if (ERROR_system_log) {
        if (!text.empty())
            ERROR_lprintf("%s", text.c_str());
        return;
    }
    use_stderr_with_banner(kNeverInitialised);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void ERROR__report(const char *title, const char *source_name, int line, const char *message)
{
    char text[ERROR_MESSAGE_SIZE];
    std::snprintf(text, sizeof text, "%s", message ? message : "");
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        text[n - 1] = '\0';
    if ((ERROR_system_log == nullptr || ERROR_system_log == stderr) && !ERROR__has_console() &&
        std::strncmp(title, "NOT", 3) != 0) {
        char box[ERROR_MESSAGE_SIZE + 512];
        char box_title[128];
        std::snprintf(box, sizeof box, "Line %d of %s\n%s", line, source_name, text);
        std::snprintf(box_title, sizeof box_title, "Initialization - %s", title);
        PLAT_message_box(box, box_title, PLAT_MB_OK);
        return;
    }
    ERROR_lprintf("*** %s in line %d of %s\n", title, line, source_name);
    ERROR_lprintf("+++ %s\n", text);
}

bool ERROR__note_without_log(const char *message)
{
    if (ls.held || (ERROR_system_log && ERROR_system_log != stderr))
        return false;
    char text[ERROR_MESSAGE_SIZE];
    std::snprintf(text, sizeof text, "%s", message ? message : "");
    for (char *c = text; *c; ++c)
        if (*c == '\n')
            *c = ' ';
    std::fprintf(stderr, "*** NOTE:: %s\n", text);
    std::fflush(stderr);
    return true;
}

void ERROR__trace_to_log()
{
    FILE *log = log_stream_for_write(
        "*** ERROR system log never initialised, sending output to stderr ***\n");
    if (ls.trace_depth > 0) {
        std::fprintf(log, "**** Recursive call to trace back - level %d ****\n", ls.trace_depth);
        return;
    }
    ++ls.trace_depth;
    ERROR_trace_back(log);
    std::fflush(log);
    --ls.trace_depth;
}

void ERROR__exit_on_unhandled()
{
    if (ERROR__has_console()) {
        line_of('=', 52);
        std::fputs("Failed to handle error condition correctly - exiting\n", stderr);
        line_of('=', 52);
    } else {
        PLAT_message_box("Unable to recover from error\nExiting program", "Error handling failed",
                         PLAT_MB_ICON_STOP);
    }
    ERROR_exit_module();
    std::exit(1);
}

void ERROR__unix_error(const char *format, ...)
{
    int err = errno;
    char prefix[512];
    const char *description = std::strerror(err);
    if (description)
        std::snprintf(prefix, sizeof prefix, "UNIX ERROR: errno %d: %s", err, description);
    else
        std::snprintf(prefix, sizeof prefix, "UNIX ERROR: errno %d", err);
    char rest[ERROR_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    kv::format_bounded(rest, sizeof rest, format, args);
    va_end(args);
    ERROR_internal(__FILE_NAME__, __LINE__, "%s%s", prefix, rest);
}


/* ---- exported interface ---------------------------------------------------------------------- */

extern "C" {

KV_API void ERROR_set_system_log(const char *name)
{
    if (!name)
        return;
    size_t n = std::strlen(name);
    if (n < 1 || n > 254)
        return;
    std::memcpy(ls.name, name, n + 1);
}

KV_API const char *ERROR_ask_system_log(void) { return ls.name; }
KV_API FILE *ERROR_ask_system_log_stream(void) { return ERROR_system_log; }

KV_API void ERROR_set_log_file_status(int status)
{
    ls.status = status;
    ls.status_set = true;
}

KV_API int ERROR_ask_log_file_status(void) { return ls.status; }

KV_API int ERROR_lprintf(const char *format, ...)
{
    FILE *log = log_stream_for_write(kNeverInitialised);
    va_list args;
    va_start(args, format);
    int result = std::vfprintf(log, format, args);
    va_end(args);
    std::fflush(log);
    if (log == ls.held)
        return result;
    if (std::ferror(log)) {
        if (ls.header) {
            std::fclose(log);
            ERROR_system_log = nullptr;
            ls.status = 0;
            line_of('=', 52);
            std::fputs("Error writing the header information to the log file\n", stderr);
            std::fprintf(stderr, "\"%s\" even though the file could be\n", ls.name);
            std::fputs("opened. This could be because there is no disk space\n"
                       "available. Startup aborted.\n",
                       stderr);
            line_of('=', 52);
            std::exit(1);
        }
        std::clearerr(log);
        ++ls.rewinds;
        std::fseek(log, kRewindPosition, SEEK_SET);
        std::fputs("\n", log);
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 53; ++j)
                std::fputc('*', log);
            std::fputc('\n', log);
        }
        std::fprintf(log, "** Log file rewound on error (disk full?) %d time%s **\n", ls.rewinds,
                     ls.rewinds == 1 ? "" : "s");
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 53; ++j)
                std::fputc('*', log);
            std::fputc('\n', log);
        }
        std::fflush(log);
        std::clearerr(log);
    }
    return result;
}

KV_API void ERROR_set_traceback(kv_logical on) { ls.traceback = on != 0; }
KV_API kv_logical ERROR_ask_traceback(void) { return ls.traceback ? 1 : 0; }

KV_API void ERROR_vcollapse(const char *source_name, int line, const char *format, va_list args)
{
    ERROR__release_startup_notes();
    ++ls.collapse_depth;
    if (ls.collapse_depth == 2) {
        ERROR_system_log = stderr;
        std::fputs("ERROR: recursive call to ERROR_vcollapse\n", stderr);
        std::fputs("ERROR: sending output to stderr\n", stderr);
    } else if (ls.collapse_depth >= 3) {
        std::_Exit(1);
    }
    ERROR__count_error_from_collapse();
    char message[ERROR_MESSAGE_SIZE];
    kv::format_bounded(message, sizeof message, format, args);
    ERROR__report("COLLAPSE::", source_name ? source_name : "", line, message);
    ERROR__trace_to_log();
    std::fputs("====================\n", stderr);
    std::fputs("Fatal error detected\n", stderr);
    std::fputs("====================\n", stderr);
    if (!ERROR__has_console())
        PLAT_message_box("Fatal error detected unable to continue", "Fatal error", PLAT_MB_OK);
    for (int i = ls.n_collapse_routines - 1; i >= 0; --i)
        ls.collapse_routines[i]();
    std::exit(1);
}

KV_API void ERROR_collapse(const char *source_name, int line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ERROR_vcollapse(source_name, line, format, args);
}

KV_API int ERROR_set_collapse_routine(ERROR_collapse_fn_t routine)
{
    if (ls.n_collapse_routines >= kMaxCollapseRoutines)
        ERROR_internal(__FILE_NAME__, __LINE__, "Too many collapse functions - please recompile error");
    ls.collapse_routines[ls.n_collapse_routines++] = routine;
    return ls.n_collapse_routines;
}

KV_API int ERROR_log_file_to_stream(int bytes, FILE *stream)
{
    FILE *log = ERROR_system_log;
    if (!log || log == stderr || !stream)
        return -1;
    long where = std::ftell(log);
    if (where < 0 || std::fseek(log, 0, SEEK_END) != 0)
        return -1;
    long end = std::ftell(log);
    long start = bytes >= 0 && end > bytes ? end - bytes : 0;
    std::fseek(log, start, SEEK_SET);
    char piece[1024];
    while (std::fgets(piece, sizeof piece, log))
        std::fputs(piece, stream);
    std::clearerr(log);
    std::fseek(log, where, SEEK_SET);
    std::fflush(stream);
    return 0;
}

KV_API int ERROR_log_file_to_stdout(void) { return ERROR_log_file_to_stream(4000, stdout); }

KV_API void ERROR_exit_module(void)
{
    /* An exit during start-up: the notes held so far are not lost. */
    ERROR__release_startup_notes();
    if (ERROR__module_state() == 0 || ls.status == 0)
        return;
    int notes = 0, errors = 0, internals = 0;
    ERROR_ask_statistics(&notes, &errors, &internals);
    bool keep;
    switch (ls.status) {
    case 1: keep = true; break;
    case 2: keep = notes >= 1 || errors >= 1; break;
    case 3: keep = errors >= 1; break;
    default: keep = true; break;
    }
    ls.status = 0;
    FILE *log = ERROR_system_log;
    if (keep) {
        if (log) {
            char when[64];
            calendar_now(when, sizeof when);
            std::fprintf(log, "@@@ End of session %s\n", when);
            std::fflush(log);
            if (log != stderr)
                std::fclose(log);
        }
        if (ls.status_set && notes + errors >= 1) {
            line_of('=', 50);
            std::fprintf(stderr, "There were %d note%s and %d error%s during this run\n", notes,
                         notes == 1 ? "" : "s", errors, errors == 1 ? "" : "s");
            std::fprintf(stderr, "Please see log file in %s\n", ls.name);
            line_of('=', 50);
        }
    } else {
        if (log && log != stderr)
            std::fclose(log);
        unlink(ls.name);
    }
    ERROR_system_log = nullptr;
    ERROR_trace_set_output(stderr);
    ERROR__set_module_state(0);
}

KV_API void SYS__create_logfile(const char *program_name)
{
    if (!SYS__claim_logfile_creation())
        return;
    char directory[1024];
    const char *configured = SYS__translate_temp_directory();
    if (configured && *configured)
        std::snprintf(directory, sizeof directory, "%s", configured);
    else
        os_temp_directory(directory, sizeof directory);
    create_logfile_in(directory, program_name ? program_name : "unknown");
}

KV_API void SYS_create_zept_syslog(const char *directory)
{
    char dir[1024];
    if (directory)
        std::snprintf(dir, sizeof dir, "%s", directory);
    else
        os_temp_directory(dir, sizeof dir);
    create_logfile_in(dir, MACH_ask_program_name());
}

} // extern "C"
