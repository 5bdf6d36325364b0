/*
 * Start-up and termination of the foundation modules.
 *
 * SYS_init_basics starts the common modules once, in one fixed order (each module start is
 * itself idempotent and registers its error range); SYS_init_cmain adds the command line, the
 * system log, the file manager and the string module for a program with an ordinary main.
 * Notes raised by the full start before its log exists are held and written into the log when
 * it opens (see syslog.cpp).
 * SYS_terminate runs the registered termination functions, newest first, then stops what the
 * start began and forgets every module's started state, so that a later start runs every
 * module again for real instead of using tables whose storage was given back.
 *
 * The module owns the error range 1040000 (operating-system error numbers) and the hook that
 * turns a termination signal into a normal exit.
 */
#include <torvo/sys.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <torvo/arg.h>
#include <torvo/env.h>
#include <torvo/fm.h>
#include <torvo/kvfpe.h>
#include <torvo/kvsignal.h>
#include <torvo/mach.h>
#include <torvo/om_codeset.h>
#include <torvo/rdebug.h>
#include <torvo/rt_hash.h>
#include <torvo/str.h>
#include <torvo/tc.h>
#include <torvo/text.h>
#include <torvo/sm.h>

#include "foundation/callback.h"
#include "foundation/clock_internal.h"
#include "foundation/config_lookup.h"
#include "foundation/env_internal.h"
#include "foundation/kvfont_internal.h"
#include "foundation/kvfpe_internal.h"
#include "foundation/ldr_internal.h"
#include "foundation/nlm_internal.h"
#include "foundation/rdebug.h"
#include "foundation/rt_hash.h"
#include "foundation/error_internal.h"
#include "foundation/sys_internal.h"
#include "foundation/text_internal.h"
#include "files/cfi_dirmap.h"
#include "files/fm_internal.h"
#include "files/fmfio_internal.h"
#include "files/ud_internal.h"
#include "files/vstack.h"
#include "files/wf.h"
#include "foundation/arg_internal.h"
#include "foundation/cmsg_internal.h"
#include "objects/persistence/om_codeset_internal.h"


namespace {

struct Step {
    const char *name;
    void (*run)();
};

struct SysState {
    bool basics;
    bool variant;
    bool file_manager;
    bool logfile_created;
    SYS_termination_fn_t termination[SYS_MAX_TERMINATION_FNS];
    int n_termination;
    char temp_directory_variable[CMSG_L_SPEC];
    char base_program_name[129];
    std::vector<const char *> steps_run;
};

SysState &sys()
{
    static SysState s = [] {
        SysState state{};
        std::snprintf(state.temp_directory_variable, sizeof state.temp_directory_variable,
                      "KVII_TMP_DIR");
        return state;
    }();
    return s;
}

const char *decode_sys_error(int number, const void *) { return SYS_decode_error(number); }

void register_sys_range()
{
    ERROR_register_decoder_fn(SYS_ERROR_BASE, 5000, decode_sys_error, nullptr);
}

void set_checking_from_env() { MACH_set_checking_from_env("KVII_CHECKING_LEVEL"); }

void set_signal_resetter() { ERROR_set_signal_resetter(fpinit_); }

void start_configuration()
{
    ENV_init_module();
    ENV_kv_init();
}

void start_sockets()
{
    if (tc_init() != 0) {
        std::fputs("Unable to initialize TCP/IP", stderr);
        std::exit(1);
    }
}

void hand_session_codeset() { OM_set_session_codeset(TEXT_cs_get_codeset(nullptr)); }

/* The common module starts, in their order. */
constexpr Step kBasicSteps[] = {
    {"MACH_init_module", MACH_init_module},
    {"MACH_set_checking_from_env", set_checking_from_env},
    {"fpinit_", fpinit_},
    {"ERROR_init_module_no_log_file", ERROR_init_module_no_log_file},
    {"SM_init_module", SM_init_module},
    {"RT_HASH_init_module", RT_HASH_init_module},
    {"RDEBUG_init_module", RDEBUG_init_module},
    {"ENV_init_module", start_configuration},
    {"RDEBUG_init_debug_flags", RDEBUG__apply_configured_flags},
    {"CMSG_init_module", CMSG_init_module},
    {"SYS_register_error_range", register_sys_range},
    {"ERROR_set_signal_resetter", set_signal_resetter},
    {"TEXT_init_module", TEXT_init_module},
    {"OM_set_session_codeset", hand_session_codeset},
    {"tc_init", start_sockets},
};

void run_step(const Step &step)
{
    sys().steps_run.push_back(step.name);
    step.run();
}

} // namespace

bool SYS__claim_logfile_creation()
{
    if (sys().logfile_created)
        return false;
    sys().logfile_created = true;
    return true;
}

const char *SYS__translate_temp_directory()
{
    return KV__config_value(sys().temp_directory_variable);
}

void SYS__print_codeset_to_log() { TEXT_cs_print_codeset(); }

const std::vector<const char *> &SYS__steps_run() { return sys().steps_run; }

extern "C" {

KV_API void SYS_init_basics(void)
{
    SysState &s = sys();
    if (s.basics)
        return;
    s.basics = true;
    for (const Step &step : kBasicSteps)
        run_step(step);
}

KV_API int SYS_init_cmain(int argc, char **argv)
{
    /* Notes of the start go into the log it creates, not on standard error. */
    ERROR__hold_startup_notes();
    SYS_init_basics();
    sys().steps_run.push_back("ARG_init_module");
    ARG_init_module(argc, argv);
    sys().steps_run.push_back("SYS__create_logfile");
    SYS__create_logfile(ARG_get_program_name());
    ERROR__release_startup_notes();
    sys().steps_run.push_back("fm1900_");
    int status = 0;
    fm1900_(&status);
    if (status == 0)
        sys().file_manager = true;
    sys().steps_run.push_back("STR_init_module");
    STR_init_module();
    return status;
}

KV_API int SYS_init_zept(int argc, char **argv)
{
    SysState &s = sys();
    if (s.variant)
        return 0;
    s.variant = true;
    MACH_init_module();
    MACH_set_checking_from_env("KVII_CHECKING_LEVEL");
    ERROR_init_module_no_log_file();
    SM_init_module();
    RT_HASH_init_module();
    RDEBUG_init_module();
    ENV_init_module();
    CMSG_init_module();
    register_sys_range();
    ARG_init_module(argc, argv);
    int status = 0;
    fm1900_(&status);
    STR_init_module();
    return status;
}

KV_API const char *SYS_decode_error(int number)
{
    return std::strerror(number - SYS_ERROR_BASE);
}

KV_API int SYS_register_termination_fn(SYS_termination_fn_t fn)
{
    SysState &s = sys();
    if (s.n_termination >= SYS_MAX_TERMINATION_FNS)
        ERROR_internal(__FILE_NAME__, __LINE__, "too many termination fns");
    s.termination[s.n_termination] = fn;
    return s.n_termination++;
}

KV_API void SYS_remove_termination_fn(int index)
{
    SysState &s = sys();
    if (MACH__checking_level != 0 && (index < 0 || index >= s.n_termination))
        ERROR_internal(__FILE_NAME__, __LINE__, "Assertion failed: %s",
                       "id >= 0 && id < n_termination_fns");
    if (index < 0 || index >= s.n_termination)
        return;
    for (int i = index; i + 1 < s.n_termination; ++i)
        s.termination[i] = s.termination[i + 1];
    --s.n_termination;
}

KV_API void SYS_terminate(void)
{
    SysState &s = sys();
    while (s.n_termination > 0) {
        --s.n_termination;
        s.termination[s.n_termination]();
    }
    if (s.file_manager) {
        s.file_manager = false;
        int status = 0;
        fm1901_(&status);
    }
    if (s.basics) {
        s.basics = false;
        if (SM_exit()) {
            /* Every table in storage-manager memory is gone: the error ranges and each
               module's started state go with it. */
            ERROR_reset_all_decoder_fns();
        }
        ERROR_exit_module();
        ARG__reset_module();
        CMSG__reset_module();
        CLOCK__reset_module();
        KVFPE__reset_module();
        ENV__reset_module();
        RT_HASH__reset_module();
        RDEBUG__reset_module();
        CALLBACK__reset_module();
        WF__reset_module();
        VSTACK__reset_module();
        UD__reset_module();
        FMFIO__reset_module();
        CFI__reset_names();
        CFI__reset_spawn();
        FM__reset_module();
        TEXT__reset_module();
        NLM__reset_module();
        KVFONT__reset_module();
        LDR__reset_module();
        CFI__reset_directory_map();
        OM__reset_session_codeset();
        s.logfile_created = false;
        s.variant = false;
    }
}

KV_API void SYS_set_program_name(const char *suffix)
{
    SysState &s = sys();
    if (s.base_program_name[0] == '\0')
        std::snprintf(s.base_program_name, sizeof s.base_program_name, "%s",
                      MACH_ask_program_name());
    char name[129];
    std::snprintf(name, sizeof name, "%.64s%s", s.base_program_name, suffix ? suffix : "");
    MACH_set_program_name(name);
}

KV_API void sys_ftn_set_temp_directory_(const CMSG *text)
{
    SysState &s = sys();
    size_t n = text->count > 131 ? 131 : text->count;
    std::memcpy(s.temp_directory_variable, text->text, n);
    s.temp_directory_variable[n] = '\0';
}

KV_API int SYS__signal_handler(int signal)
{
    if (signal == 15)
        std::exit(0);
    return 1;
}

KV_API void SYS__handle_kill(void) { ERROR_set_signal_handler(SYS__signal_handler); }

} // extern "C"
