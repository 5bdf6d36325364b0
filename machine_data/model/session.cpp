/*
 * The program start and session loop of zarv.
 *
 * run() starts the system services, sets the precision of the mathematics library, reads the
 * command line (help, one file argument, batch output name) and runs passes: each pass starts
 * from the built-in defaults, obtains a file (getmdf_) and either edits it (genmdf_) or, in batch
 * mode, files it once (flemdf_). The main menu is shown when no file argument is pending.
 *
 * End of input at any prompt ends the session as TERMINATE would: a message, the disconnect, and
 * exit status 0; nothing that was not filed is written. An interrupt, termination or hang-up
 * request ends it the same way at the prompt that waits (or the next one; a batch run checks
 * before it writes and at its end), with exit status 128 + the signal.
 */
#include "machine_data/model/mdnames.h"
#include "machine_data/model/session.h"
#include "machine_data/model/filing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <kvmath/acom.h>
#include <torvo/arg.h>
#include <torvo/cfi.h>
#include <torvo/sm.h>
#include <torvo/sys.h>

#include "machine_data/model/defaults.h"
#include "machine_data/model/fmcalls.h"
#include "machine_data/model/locate.h"
#include "machine_data/model/mdfbin.h"
#include "machine_data/model/mdfcnv.h"
#include "machine_data/model/menu.h"
#include "machine_data/model/xconv.h"

using namespace md::names;

namespace {

constexpr int kMenuWidth = 24;
constexpr int kMenuItems = 3;
constexpr int kNameWidth = 132;

/* Main menu: title and items, 24 characters each; the title ends in the version text. */
constexpr std::string_view kMainMenu[kMenuItems + 1] = {
    "     ZARV VERSION ",
    "EDIT AN MDFA/MDF",
    "CREATE NEW MDFA",
    "TERMINATE",
};

constexpr const char *kStars = "****************************************************";

/* Selection codes of a pass. */
enum Sel : int32_t { kSelBatch = -1, kSelArgument = 0, kSelEdit = 1, kSelCreate = 2, kSelEnd = 3 };

struct CommandLine {
    bool help = false;
    bool valid = true;
    bool file = false;
    bool batch = false;
    bool name_too_long = false; /* the file or output name does not fit a name */
    char name[kNameWidth];
    char output[kNameWidth];
};

void blank_fill(char *text, int width, std::string_view value)
{
    std::memset(text, ' ', static_cast<size_t>(width));
    std::memcpy(text, value.data(), value.size() < size_t(width) ? value.size() : size_t(width));
}

CMSG cmsg_of(std::string_view text)
{
    CMSG c{};
    c.count = static_cast<uint32_t>(text.size());
    std::memcpy(c.text, text.data(), text.size());
    return c;
}

/* Present with or without a value (a value cut to the capacity counts as present). */
bool switch_present(int status) { return status != ARG_ERR_SWITCH_NOT_FOUND; }

CommandLine read_command_line()
{
    CommandLine cl;
    CMSG value{};
    const CMSG h = cmsg_of("H");
    const int one = 1;
    const int help_capacity = kNameWidth;
    cl.help = switch_present(arg_ftn_get_switch_(&h, &one, &help_capacity, &value));
    if (cl.help)
        return cl;
    const int files = ARG_get_count();
    const CMSG ou = cmsg_of("OU");
    const int two = 2;
    const int ou_capacity = kNameWidth + 1;
    CMSG out{};
    const int ou_status = arg_ftn_get_switch_(&ou, &two, &ou_capacity, &out);
    const bool ou_given = switch_present(ou_status);
    cl.valid = files == 1 || (files == 0 && !ou_given);
    if (!cl.valid || files != 1)
        return cl;
    CMSG arg{};
    const int first = 1;
    const int capacity = kNameWidth;
    cl.name_too_long = arg_ftn_get_argument_(&first, &capacity, &arg) == ARG_ERR_BUFFER_TOO_SMALL ||
                       ou_status == ARG_ERR_BUFFER_TOO_SMALL;
    blank_fill(cl.name, kNameWidth, {arg.text, arg.count});
    cl.file = true;
    if (ou_status == 0 && out.count > 0) {
        cl.batch = true;
        blank_fill(cl.output, kNameWidth, {out.text, out.count});
    }
    return cl;
}

/* The help box, a line each; "#" stands for the program's version text. It starts with a form
   feed of its own. */
constexpr std::string_view kHelp[] = {
    "\f",
    kStars,
    "* MACHINE DATA FILE GENERATION PROGRAM V#*",
    kStars,
    " ",
    " >zarv -h (provide help on running zarv)",
    " ",
    " >zarv (start zarv session: create/edit mdfa)",
    " ",
    " >zarv millx[.mdf[a]] (start zarv session: create/edit millx.mdf[a])",
    " ",
    " >zarv -ou=mill_#[.mdfa] millx[.mdf[a]]",
    " (write current version mill_#.mdfa using millx.mdf[a])",
    kStars,
    " ",
};

void print_help(std::string_view version)
{
    for (std::string_view line : kHelp) {
        std::string text;
        for (char c : line)
            if (c == '#')
                text.append(version);
            else
                text += c;
        std::printf("%s\n", text.c_str());
    }
}

/* C(1) of the defaults: "POST" with the extension of file type 21. */
void post_name(char *name, md_ftnlen width)
{
    const int32_t type = 21;
    int32_t status = 0;
    uf4569_("POST", &type, name, &status, 4, width);
    if (status < 0)
        poster_(&status);
}

/* The session ends at a prompt: end of input (signal 0) or an interrupt, termination or hang-up
   request. Nothing unsaved is written; the temporary files go with the exit. */
void end_session(int signal)
{
    std::fputs(console_end_message(signal), stdout);
    logoff_();
    std::fflush(stdout);
    std::exit(signal == 0 ? 0 : 128 + signal);
}

/* Shows the main menu until the operator picks an item. */
int32_t main_menu(const char *table, int clear)
{
    const int n = kMenuItems;
    const int def = 0;
    const int width = kMenuWidth;
    int selection = 0;
    do {
        es_(&n, table, &def, &clear, &selection, &width);
    } while (selection < kSelEdit || selection > kSelEnd);
    return selection;
}

} // namespace

extern "C" void poster_(const int32_t *status)
{
    if (*status >= 0 || md::Lt(kNoErrorOutput))
        return;
    /* The machine data reader's own statuses first; every other is a file status. */
    if (const char *own = mdf::status_text(*status)) {
        std::printf(" %s\n", own);
        return;
    }
    char *text = CFI_get_error_text(*status);
    std::printf(" %s\n", text ? text : "");
    SM_free(text);
}

extern "C" void logoff_(void)
{
    int status = 0;
    fm1901_(&status);
    if (status < 0 && !md::Lt(kNoErrorOutput)) {
        std::fputs(" ERROR DISCONNECTING FROM FILE SYSTEM \n", stdout);
        poster_(&status);
    }
}

std::string session::version_text(int32_t version)
{
    std::string digits = std::to_string(version < 0 ? 0 : version);
    if (digits.size() < 2)
        digits.insert(0, 2 - digits.size(), '0');
    const size_t n = digits.size();
    std::string out = digits.substr(0, n - 2);
    out += '.';
    out += digits[n - 2];
    if (digits[n - 1] != '0') {
        out += '.';
        out += digits[n - 1];
    }
    return out;
}

extern "C" void vernum_(char *text, md_ftnlen width)
{
    revcom_.version = MD_PROGRAM_VERSION;
    blank_fill(text, width, session::version_text(revcom_.version));
}

int session::run(int argc, char **argv)
{
    const int started = SYS_init_cmain(argc, argv);
    if (started != 0) {
        poster_(&started);
        std::fflush(stdout);
        return 2;
    }
    console_set_end_of_input(end_session);
    console_catch_stop_signals();
    mdfcnv_set_consistency(mdcons_);
    intdat_set_post_name(post_name);
    acom_.GCA[30] = 1;
    acom_.MEC = 1.0;
    sys21_();

    const int one = 1;
    esclr_(&one);
    md::Field version = md::C(kProgramVersionText);
    vernum_(version.p, version.w);
    char table[(kMenuItems + 1) * kMenuWidth];
    for (int i = 0; i <= kMenuItems; ++i)
        blank_fill(table + i * kMenuWidth, kMenuWidth, kMainMenu[i]);
    char vtext[SESSION_VERSION_WIDTH];
    std::memcpy(vtext, version.p, SESSION_VERSION_WIDTH);
    std::memcpy(table + kMenuWidth - SESSION_VERSION_WIDTH, vtext, SESSION_VERSION_WIDTH);
    int32_t vlen = SESSION_VERSION_WIDTH;
    strip_(vtext, &vlen, SESSION_VERSION_WIDTH);
    const std::string_view vstr(vtext, static_cast<size_t>(vlen));

    CommandLine cl = read_command_line();
    if (cl.help) {
        print_help(vstr);
        std::fflush(stdout);
        return 0;
    }
    if (!cl.valid) {
        std::printf("***INVALID COMMAND LINE, GET HELP (>zarv %ch)\n", '-');
        std::fflush(stdout);
        return 1;
    }
    if (cl.name_too_long) {
        /* A cut name would name another file: refused, as a typed one is. */
        std::fputs("**FILE NAME TOO LONG, CANNOT BE USED**\n", stdout);
        std::fflush(stdout);
        return 1;
    }

    bool loop = true;
    bool pending = cl.file;
    int32_t sel = kSelArgument;
    if (cl.batch) {
        sel = kSelBatch;
        loop = false;
    }
    int clear = 1;
    bool batch_written = false;
    bool batch_skipped = false;
    do {
        if (!pending) {
            sel = main_menu(table, clear);
            if (sel == kSelEnd)
                break;
        }
        pending = false;
        const int32_t mode = 0;
        intdat_(&mode);
        md::Field v = md::C(kProgramVersionText);
        vernum_(v.p, v.w);
        intchr_();
        intmdf_();
        int32_t status = 0;
        getmdf_(&sel, &status, cl.name, kNameWidth);
        if (status == 0) {
            if (sel < 0) {
                console_end_if_stopped(); /* a request during the load: nothing is written */
                int32_t cont = 1;
                flemdf_(&sel, cl.output, &cont, kNameWidth);
                batch_written = filing_last_status() == 0;
                batch_skipped = getmdf_skipped_records() > 0;
            } else {
                genmdf_();
                clear = 1;
            }
        } else if (status == -1) {
            clear = 0;
        }
    } while (loop);
    console_end_if_stopped();
    logoff_();
    std::fflush(stdout);
    /* A batch conversion that wrote nothing fails; one that skipped invalid records says so. */
    if (cl.batch && !batch_written)
        return 3;
    return cl.batch && batch_skipped ? 4 : 0;
}
