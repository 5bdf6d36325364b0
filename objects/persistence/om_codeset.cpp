/*
 * The session code set of the object file reader and writer. The start-up hands it over once;
 * until then it holds -2, and asking for it is an internal error at checking level 1 or more.
 */
#include <torvo/om_codeset.h>

#include "foundation/error_internal.h"

namespace {

struct OmCodesetState {
    int session_codeset = -2;
};
OmCodesetState oc;

} // namespace

void OM__reset_session_codeset() { oc.session_codeset = -2; }

extern "C" {

KV_API void OM_set_session_codeset(int codeset) { oc.session_codeset = codeset; }

KV_API int OM_ask_session_codeset(void)
{
    if (MACH__checking_level >= 1 && oc.session_codeset == -2)
        ERROR_internal("om_8bit_text", __LINE__, "Assertion failed: %s", "condition");
    return oc.session_codeset;
}

} // extern "C"
