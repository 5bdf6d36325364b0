/*
 * Temporary stand-ins for the editors that are being written in their own modules: first-level
 * editors of the edit menu, sub-editors that other editors open and the editors of postprocessor
 * commands. Each says that it is not available and returns, leaving the machine data unchanged;
 * the definition of an editor goes away when its module lands.
 *
 * Four command editors first refuse a machine type they do not serve (COOLNT and SPINDL on a wire
 * EDM, FLUSH and STAN on any other machine): that first step is theirs and is kept here with
 * their stand-ins, so the command menu behaves as it will, until the editors land.
 */
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "machine_data/editors/commands.h"
#include "machine_data/editors/editors.h"
#include "machine_data/model/mdarrays.h"

namespace {

void not_available() { std::fputs(" NOT AVAILABLE IN THIS VERSION\n", stdout); }

constexpr int32_t kWireEdm = 3;

/* The refusal of a command editor: on a wire EDM (or on any other machine) it writes its line,
   sets its word's validity entry to 2 (0: none) and a functional group's validity to 0 (0:
   none), and returns. */
struct Refusal {
    bool on_wire_edm;
    std::string_view message;
    int32_t validity;
    int32_t group;
};
constexpr Refusal kCoolant{true, "COOLNT NOT VALID FOR WIRE EDM - USE FLUSH", 806, 0};
constexpr Refusal kSpindle{true, "SPINDL NOT VALID FOR WIRE EDM - USE POWER", 807, 7};
constexpr Refusal kFlush{false, "FLUSH VALID ONLY FOR WIRE EDM", 760, 0};
constexpr Refusal kStan{false, "STAN VALID ONLY FOR WIRE EDM", 0, 0};

/* True when the editor refuses the machine (and has said so). */
bool refused(const Refusal &r)
{
    if ((md::I(1) == kWireEdm) != r.on_wire_edm)
        return false;
    std::printf("%.*s\n", static_cast<int>(r.message.size()), r.message.data());
    if (r.validity > 0)
        md::I(r.validity) = 2;
    if (r.group > 0)
        md::I(3373 + r.group) = 0;
    return true;
}

void refuse_or_pending(const Refusal &r)
{
    if (!refused(r))
        not_available();
}

} // namespace

extern "C" {
void tur300_(void) { not_available(); }
void cyc500_(void) { not_available(); }
void edm100_(void) { not_available(); }
void prd100_(void) { not_available(); }
void udt100_(void) { not_available(); }

void chk100_(void) { not_available(); }
void clm100_(void) { not_available(); }
void col100_(void) { refuse_or_pending(kCoolant); }
void ccm100_(void) { not_available(); }
void cyc100_(void) { not_available(); }
void dly100_(void) { not_available(); }
void fed100_(void) { not_available(); }
void fed101_(void) { not_available(); }
void fls100_(void) { refuse_or_pending(kFlush); }
void frm100_(void) { not_available(); }
void ldt100_(void) { not_available(); }
void ldw100_(void) { not_available(); }
void mac100_(void) { not_available(); }
void sel100_(void) { not_available(); }
void seq100_(void) { not_available(); }
void set100_(void) { not_available(); }
void slo100_(void) { not_available(); }
void spn100_(void) { refuse_or_pending(kSpindle); }
void stn100_(void) { refuse_or_pending(kStan); }
void thd100_(void) { not_available(); }
void tmk100_(void) { not_available(); }
void tur100_(void) { not_available(); }
void usr100_(void) { not_available(); }
void zro100_(void) { not_available(); }
}
