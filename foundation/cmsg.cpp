/*
 * Counted strings: conversions between NUL-terminated text and CMSG records, and between NUL-
 * terminated text and the bare character arrays held in Fortran integer arrays.
 *
 * A record's count alone gives its length; conversions from C text also store a NUL after the
 * characters. A count above 132 marks a corrupt record.
 */
#include <torvo/cmsg.h>

#include <cstddef>
#include <cstring>

#include "foundation/cmsg_internal.h"
#include "foundation/error_internal.h"

static_assert(sizeof(CMSG) == 140, "CMSG: 32-bit count and 133 bytes, padded to 4");
static_assert(offsetof(CMSG, text) == 4, "CMSG text follows the count");

namespace {

constexpr ERROR_text_table_t kTexts[] = {
    {CMSG_ERR_SOURCE_NULL, "Source pointer points to NULL"},
    {CMSG_ERR_DEST_NULL, "destination pointer points to NULL"},
    {CMSG_ERR_TOO_LONG, "The input string is longer then L_SPEC"},
    {CMSG_ERR_CORRUPT, "The source CMSG struct is corrupt"},
    {0, nullptr},
};

struct CmsgState {
    bool started;
};
CmsgState cm{};

} // namespace

void CMSG__reset_module() { cm.started = false; }

extern "C" {

KV_API void CMSG_init_module(void)
{
    if (cm.started)
        return;
    cm.started = true;
    ERROR_register_decoder_fn(1135000, 5000, ERROR_decode_in_table, kTexts);
}

KV_API int CMSG_convert_c_to_cmsg(const char *text, CMSG *out)
{
    if (!text)
        return CMSG_ERR_SOURCE_NULL;
    if (!out)
        return CMSG_ERR_DEST_NULL;
    size_t n = std::strlen(text);
    if (n > CMSG_L_SPEC)
        return CMSG_ERR_TOO_LONG;
    std::memcpy(out->text, text, n + 1);
    out->count = static_cast<uint32_t>(n);
    return 0;
}

KV_API int CMSG_convert_cmsg_to_c(const CMSG *in, char *out)
{
    if (!in)
        return CMSG_ERR_SOURCE_NULL;
    if (!out)
        return CMSG_ERR_DEST_NULL;
    if (in->count > CMSG_L_SPEC)
        return CMSG_ERR_CORRUPT;
    size_t n = in->count;
    size_t i = 0;
    for (; i < n && in->text[i] != '\0'; ++i)
        out[i] = in->text[i];
    for (; i < n; ++i)
        out[i] = '\0';
    out[n] = '\0';
    return 0;
}

KV_API void CMSG_convert_c_to_int(const char *text, char *out)
{
    size_t n = std::strlen(text);
    std::memcpy(out, text, n);
}

KV_API void CMSG_convert_int_to_c(int n, const char *chars, char *out)
{
    if (n <= 0) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, chars, static_cast<size_t>(n));
    out[n] = '\0';
}

} // extern "C"
