/*
 * Command-line arguments: the program's argument vector (held by reference), switches found by
 * an abbreviated name compared without case, with a value after "=" or ":", ordinary arguments
 * by position, and the program name (the first argument after its last '/').
 */
#include <torvo/arg.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include <torvo/rdebug.h>
#include <torvo/sm.h>

#include "foundation/arg_internal.h"
#include "foundation/error_internal.h"

namespace {

// Works from one shared record, as, which ARG_init_module fills once and every lookup then scans
// afresh. Lookups return pointers into the caller's own argument strings, so those must stay alive
// and unchanged while results are in use. The arg_ftn_ entry points wrap the same lookups and copy
// the result into a CMSG through copy_out. Before initialisation and after ARG__reset_module the
// count is 0, so searches find nothing and the program name is "unknown".
constexpr ERROR_text_table_t kTexts[] = {
    {ARG_ERR_SWITCH_NOT_FOUND, "Switch not found on command line"},
    {ARG_ERR_BUFFER_TOO_SMALL, "Fortran Buffer too Small for value"},
    {ARG_ERR_ARGUMENT_NOT_FOUND, "Argument not found on command line"},
    {0, nullptr},
};

/* The debug token of the argument module. */
bool ARG__debug_token_on() { return RDEBUG_ask_flag("arch_arg", 1) == RDEBUG_ON; }

struct ArgState {
    bool started;
    int argc;
    char **argv;
    const char *program_name = "unknown";
};
ArgState as;

/* Whether the debug token of the argument module is on (checking level 1 or more). */
bool debugging()
{
    // The level is tested first, so the token is not asked for when checking is off.
    return MACH__checking_level >= 1 && ARG__debug_token_on();
}

/* Copies text into a counted string for a caller buffer of the given capacity; a text that
   does not fit is cut to capacity - 1 characters. A capacity above what a CMSG holds counts as
   the CMSG's own, so the record is never overrun. */
int copy_out(const char *text, int capacity, bool whole_fits_at_capacity, CMSG *out)
{
    size_t n = std::strlen(text);
    // The two modes differ in whether capacity includes the terminator. With capacity 5, "abcde"
    // is copied whole when whole_fits_at_capacity is true, but becomes "abcd" with count 4 when it
    // is false. The second limit is one higher so that both modes allow CMSG_L_SPEC characters at
    // most.
    int limit = whole_fits_at_capacity ? CMSG_L_SPEC : CMSG_L_SPEC + 1;
    size_t cap = static_cast<size_t>(capacity < 1 ? 1 : (capacity > limit ? limit : capacity));
    bool too_long = whole_fits_at_capacity ? n > cap : n >= cap;
    if (too_long) {
        std::memcpy(out->text, text, cap - 1);
        out->text[cap - 1] = '\0';
        out->count = static_cast<uint32_t>(cap - 1);
        return ARG_ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(out->text, text, n + 1);
    out->count = static_cast<uint32_t>(n);
    return 0;
}

void empty(CMSG *out)
{
    out->count = 0;
    out->text[0] = '\0';
}

} // namespace

void ARG__reset_module()
{
    // Clearing this lets the next ARG_init_module take a new vector; until then calls to it are
    // ignored.
    as.started = false;
    as.argc = 0;
    as.argv = nullptr;
    as.program_name = "unknown";
}

extern "C" {

KV_API void ARG_init_module(int argc, char **argv)
{
    if (as.started)
        return;
    as.started = true;
    ERROR_register_decoder_fn(1045000, 5000, ERROR_decode_in_table, kTexts);
    as.argc = argc;
    as.argv = argv;
    // Without a usable first argument the name stays "unknown". Otherwise "/usr/bin/tool" gives
    // "tool".
    if (argc > 0 && argv && argv[0]) {
        const char *slash = std::strrchr(argv[0], '/');
        as.program_name = SM_string_copy_persistent(slash ? slash + 1 : argv[0]);
    }
    if (debugging()) {
        std::printf("Argument count is %d\n", argc);
        std::printf("Program name is :%s:\n", as.program_name);
        for (int i = 0; i < argc; ++i)
            std::printf("Argument %d is :%s:\n", i, argv[i]);
    }
}

KV_API int ARG_get_count(void)
{
    int count = 0;
    // Starts at 1 to leave out the program name. Anything beginning with '-' counts as a switch,
    // even "-5" or a lone "-".
    for (int i = 1; i < as.argc; ++i)
        if (as.argv[i][0] != '-')
            ++count;
    if (debugging())
        std::printf("Argument count ignoring switches is %d\n", count);
    return count;
}

KV_API const char *ARG_get_switch(const char *name, int minimum, int *status)
{
    bool debug = debugging();
    if (debug)
        std::printf("Argument module looking for switch :%s:\n", name);
    size_t name_length = std::strlen(name);
    for (int i = 1; i < as.argc; ++i) {
        const char *arg = as.argv[i];
        if (arg[0] != '-')
            continue;
        if (debug)
            std::printf("   Argument module checking switch :%s:\n", arg);
        const char *p = arg + 1;
        size_t matched = 0;
        // Counts the leading characters shared with name. The casts matter because tolower is
        // undefined for negative char values.
        while (matched < name_length && p[matched] != '\0' &&
               std::tolower(static_cast<unsigned char>(p[matched])) ==
                   std::tolower(static_cast<unsigned char>(name[matched])))
            ++matched;
        if (static_cast<int>(matched) < minimum)
            continue;
        // The abbreviation must end exactly where the match does. For name "schema" and minimum 3,
        // "-sch=part" gives "part", "-sc" is too short, and "-schx" stops at 'x' and is passed
        // over. The first argument that qualifies wins.
        char next = p[matched];
        if (next == '\0') {
            if (debug)
                std::printf("   Argument module found switch :%s:\n", arg);
            *status = 1;
            // Null with status 1 means present without a value, whereas "-sch=" returns an empty
            // string with status 0.
            return nullptr;
        }
        if (next == '=' || next == ':') {
            if (debug)
                std::printf("   Argument module found switch %s value :%s:\n", arg, p + matched + 1);
            *status = 0;
            return p + matched + 1;
        }
    }
    *status = ARG_ERR_SWITCH_NOT_FOUND;
    return nullptr;
}

KV_API const char *ARG_get_argument(int n)
{
    int index = 0;
    for (int i = 0; i < as.argc; ++i) {
        // The program name is exempt from the switch test, so n = 0 yields it. For "prog -v a b",
        // n = 1 gives "a"; a negative or too large n gives null.
        if (i > 0 && as.argv[i][0] == '-')
            continue;
        if (index == n) {
            if (debugging())
                std::printf("Argument %d is :%s:\n", n, as.argv[i]);
            return as.argv[i];
        }
        ++index;
    }
    return nullptr;
}

KV_API void ARG_get_argv(int *argc, char ***argv)
{
    if (argc)
        *argc = as.argc;
    if (argv)
        *argv = as.argv;
}

KV_API const char *ARG_get_program_name(void) { return as.program_name; }

KV_API int arg_ftn_get_switch_(const CMSG *name, const int *minimum, const int *capacity,
                               CMSG *value)
{
    char text[CMSG_L_SPEC + 1];
    // The name arrives counted, so it is clamped and terminated here for ARG_get_switch.
    size_t n = name->count > CMSG_L_SPEC ? CMSG_L_SPEC : name->count;
    std::memcpy(text, name->text, n);
    text[n] = '\0';
    int status = 0;
    const char *found = ARG_get_switch(text, *minimum, &status);
    // A switch without a value also ends here, returning 1 with an empty value.
    if (status != 0 || !found) {
        empty(value);
        return status;
    }
    return copy_out(found, *capacity, true, value);
}

KV_API int arg_ftn_get_argument_(const int *n, const int *capacity, CMSG *value)
{
    const char *found = ARG_get_argument(*n);
    if (!found) {
        empty(value);
        return ARG_ERR_ARGUMENT_NOT_FOUND;
    }
    // Here capacity includes the terminator, unlike in arg_ftn_get_switch_.
    return copy_out(found, *capacity, false, value);
}

} // extern "C"
