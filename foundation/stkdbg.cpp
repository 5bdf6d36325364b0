/*
 * Settings for stack debugging (STKDBG_).
 *
 * One public record, filled once by STKDBG_init_module (the storage manager and the tag module
 * call it at their start): the shredding flag is on when the checking level is above 0. The
 * record is offered to host applications; no module of the library reads it.
 */
#include <torvo/stkdbg.h>

#include <torvo/mach.h>

namespace {

struct StkdbgState {
    bool started;
};
StkdbgState stkdbg;

} // namespace

extern "C" {

KV_API STKDBG_state_t STKDBG__global_state;

KV_API void STKDBG_init_module(void)
{
    if (stkdbg.started)
        return;
    stkdbg.started = true;
    STKDBG__global_state.shredding = MACH__checking_level > 0 ? 1 : 0;
    STKDBG__global_state.setting_a = 512;
    STKDBG__global_state.setting_b = 0;
    STKDBG__global_state.setting_c = 20;
}

KV_API void STKDBG_set_shredding_state(unsigned char on) { STKDBG__global_state.shredding = on; }

} // extern "C"
