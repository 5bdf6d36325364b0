/*
 * Print queue device of the summary listing.
 *
 * The queue name is looked up at open time: the variable KVII_PRINTER first, then the variable
 * that the printer field names, then the field's text itself. The channel is a text channel of
 * the file manager opened for printing (access 6): the lines collect in a private temporary file
 * that the close hands to the print queue as one job, the queue name passed as a single argument
 * of the print command (never through a shell). Failures print their message and the file
 * services' text on standard output (unless L(694) suppresses them) and the listing goes on.
 *
 * One failure, one message: after a write to the print channel fails, the rest of the job's
 * lines are skipped without a word and its close reports nothing more. A close that the print
 * command refuses says what failed and where the listing was kept (the file services' text).
 *
 * The channel lives in the caller's variable (I(751)); the module keeps only which channel it
 * opened and whether a write to it failed.
 */
#include "machine_data/listing/lpc.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string_view>

#include <torvo/env.h>

#include "machine_data/model/fmcalls.h"
#include "machine_data/model/mdnames.h"
#include "machine_data/model/session.h"

using namespace md::names;

namespace {

constexpr int kRecord = 132;
constexpr int kPrintType = 2004;

std::string_view trim(const char *text, int width)
{
    int n = width < 0 ? 0 : width;
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\0'))
        --n;
    return {text, static_cast<size_t>(n)};
}

CMSG cmsg_of(std::string_view text)
{
    CMSG c{};
    const size_t n = text.size() < CMSG_L_SPEC ? text.size() : CMSG_L_SPEC;
    std::memcpy(c.text, text.data(), n);
    c.count = static_cast<uint32_t>(n);
    return c;
}

/* The value of a configuration variable when it is set and fits in 132 characters. */
bool lookup(std::string_view name, CMSG *value)
{
    if (name.empty())
        return false;
    const CMSG n = cmsg_of(name);
    const int capacity = kRecord;
    int status = 0;
    *value = CMSG{};
    env_ftn_translate_variable_(&n, &capacity, value, &status);
    return status == 0;
}

/* The channel lpcopn_ opened and not yet closed (-1: none), and the channels whose write
   failed and was reported. */
struct LpcState {
    int32_t open = -1;
    std::set<int32_t> failed;
};
LpcState st;

} // namespace

bool lpc::is_open(int32_t unit) { return unit >= 0 && unit == st.open; }

extern "C" {

void lpcopn_(int32_t *unit, const char *field, int32_t *flag, md_ftnlen field_width)
{
    CMSG queue{};
    if (!lookup("KVII_PRINTER", &queue)) {
        const std::string_view name = trim(field, field_width);
        if (!lookup(name, &queue))
            queue = cmsg_of(name);
    }
    const int access = FM_PRINT, type = kPrintType;
    int status = 0;
    fm1010_(&queue, &access, &type, &status);
    const int count = static_cast<int>(queue.count);
    if (status >= 0) {
        std::printf("**PRINT QUEUE = %.*s**\n", count, queue.text);
        st.open = status;
        st.failed.erase(status);
        *unit = status;
        *flag = 1;
        return;
    }
    std::printf("**ERROR OPENING %.*s**\n", count, queue.text);
    poster_(&status);
    *unit = -1;
    *flag = 2;
}

void lpcout_(const int32_t *unit, const char *text, const int32_t *count, md_ftnlen text_width)
{
    int n = *count;
    if (n > kRecord)
        n = kRecord;
    if (n > text_width)
        n = text_width;
    if (n < 0)
        n = 0;
    /* The rest of a job whose write failed is skipped. */
    const int channel = *unit;
    if (st.failed.count(channel) != 0)
        return;
    char buffer[kRecord];
    std::memcpy(buffer, text, static_cast<size_t>(n));
    int status = 0;
    fm1210_(&channel, &n, buffer, &status);
    if (status < 0) {
        st.failed.insert(channel);
        if (!md::Lt(kNoErrorOutput)) {
            std::fputs(" ERROR WRITING TO LINE PRINTER\n", stdout);
            poster_(&status);
        }
    }
}

void lpccls_(int32_t *unit)
{
    const int disposition = 0;
    int channel = *unit;
    int status = 0;
    fm1400_(&channel, &disposition, &status);
    const bool reported = st.failed.erase(*unit) != 0;
    if (st.open == *unit)
        st.open = -1;
    *unit = -1;
    if (status < 0 && !reported && !md::Lt(kNoErrorOutput)) {
        std::fputs(" ERROR CLOSING LINE PRINTER\n", stdout);
        poster_(&status);
    }
}

} // extern "C"
