/*
 * Replaceable output hooks: the library writes listings, progress updates and error reports
 * through small hooks that a host program may replace with its own user interface.
 *
 * How it works. One record holds every hook. The list device procedures have defaults (open
 * does nothing, a line goes to standard output, a text line is converted to the locale's code
 * set and printed); the update procedures, the list printer and the three error report methods
 * start empty and are skipped while empty. The Fortran-callable entry points use the same hooks.
 *
 * Invariants: the three list device procedures are never null (setting null restores the
 * default of that procedure). A report of severity 2 always ends the process with status 1.
 */
#include <torvo/uistubs.h>
#include <torvo/text.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void default_open() {}

int default_write(int length, const char *text)
{
    printf("%.*s\n", length < 0 ? 0 : length, text);
    return 0;
}

void default_add_line(UISTUBS_text_t line)
{
    if (!line)
        return;
    char *local = nullptr;
    TEXT_to_locale(&local, line);
    if (local) {
        printf("%s\n", local);
        TEXT_free_locale(local);
    }
}

struct Hooks {
    UISTUBS_open_fn_t open = default_open;
    UISTUBS_write_fn_t write = default_write;
    UISTUBS_add_line_fn_t add_line = default_add_line;
    UISTUBS_update_fn_t update = nullptr;
    UISTUBS_layer_update_fn_t layer_update = nullptr;
    UISTUBS_list_printer_fn_t printer = nullptr;
    TSERR_message_fn_t message = nullptr;
    TSERR_report_fn_t report = nullptr;
    TSERR_first_try_fn_t first_try = nullptr;
};
Hooks hooks;

} // namespace

void UISTUBS_set_list_device_procs(UISTUBS_open_fn_t open, UISTUBS_write_fn_t write,
                                   UISTUBS_add_line_fn_t add_line)
{
    hooks.open = open ? open : default_open;
    hooks.write = write ? write : default_write;
    hooks.add_line = add_line ? add_line : default_add_line;
}

void g511c_(void) { hooks.open(); }

void g514_(const int *length, const char *text, int *status) { *status = hooks.write(*length, text); }

void LISTUI_add_iti_line(UISTUBS_text_t line) { hooks.add_line(line); }

void UISTUBS_set_bui_update_ui(UISTUBS_update_fn_t update, UISTUBS_layer_update_fn_t layer_update)
{
    hooks.update = update;
    hooks.layer_update = layer_update;
}

void bui_ftn_update_ui_(void)
{
    if (hooks.update)
        hooks.update();
}

void bui_ftn_work_layer_update_ui_(const int *layer)
{
    if (hooks.layer_update)
        hooks.layer_update(*layer);
}

int listUIprintf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = hooks.printer ? hooks.printer(format, args) : vprintf(format, args);
    va_end(args);
    return result;
}

void listUIprintf_register(UISTUBS_list_printer_fn_t printer) { hooks.printer = printer; }

void TSERR_register_output_methods(TSERR_message_fn_t message, TSERR_report_fn_t report,
                                   TSERR_first_try_fn_t first_try)
{
    hooks.message = message;
    hooks.report = report;
    hooks.first_try = first_try;
}

int tserr_(const int *severity, const int *length, const char *text,
           [[maybe_unused]] unsigned short text_length)
{
    CMSG message{};
    int n = *length < 0 ? 0 : (*length > CMSG_L_SPEC ? CMSG_L_SPEC : *length);
    memcpy(message.text, text, size_t(n));
    message.text[n] = '\0';
    message.count = uint32_t(n);
    int result = hooks.message ? hooks.message(&message) : 0;
    if (*severity == 2) {
        fflush(nullptr);
        exit(1);
    }
    return result;
}

int TSERR_report_error(int severity, const void *data, int count)
{
    int result = 0;
    bool answered = false;
    if (hooks.first_try) {
        kv_logical first = hooks.first_try(count, data);
        if (first != 0) {
            result = first;
            answered = true;
        }
    }
    if (!answered && hooks.report)
        result = hooks.report(data, count);
    if (severity == 2) {
        fflush(nullptr);
        exit(1);
    }
    return result;
}
