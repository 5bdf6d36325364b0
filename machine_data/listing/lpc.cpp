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
 * The module keeps no state of its own: the channel lives in the caller's variable (I(751)).
 */
#include "machine_data/listing/lpc.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include <torvo/env.h>

#include "machine_data/model/fmcalls.h"
#include "machine_data/model/session.h"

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

} // namespace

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
    char buffer[kRecord];
    std::memcpy(buffer, text, static_cast<size_t>(n));
    int status = 0;
    const int channel = *unit;
    fm1210_(&channel, &n, buffer, &status);
    if (status < 0 && !md::Lt(694)) {
        std::fputs(" ERROR WRITING TO LINE PRINTER\n", stdout);
        poster_(&status);
    }
}

void lpccls_(int32_t *unit)
{
    const int disposition = 0;
    int channel = *unit;
    int status = 0;
    fm1400_(&channel, &disposition, &status);
    *unit = -1;
    if (status < 0 && !md::Lt(694)) {
        std::fputs(" ERROR CLOSING LINE PRINTER\n", stdout);
        poster_(&status);
    }
}

} // extern "C"
