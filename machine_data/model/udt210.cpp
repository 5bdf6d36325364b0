/*
 * Output order of the user-defined text blocks of one event.
 *
 * The 60 text slots live in the machine data arrays: slot s has its event I(1755+s), its
 * placement I(1875+s) (0 BEFORE, 1 WITH, 2 AFTER) and its order key I(1995+s). The blocks of an
 * event are written BEFORE, WITH and AFTER the event's own output, each group by ascending key;
 * a stable sort keeps equal keys in slot order.
 */
#include "machine_data/model/udt210.h"

#include <algorithm>

#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {
constexpr int kSlots = 60;
constexpr int kPlacements = 3;
} // namespace

extern "C" void udt210_(const int32_t *event, int32_t *list, int32_t *count)
{
    int32_t n = 0;
    for (int32_t placement = 0; placement < kPlacements; ++placement) {
        const int32_t first = n;
        for (int32_t s = 1; s <= kSlots; ++s)
            if (md::I(kUserEvent + s) == *event && md::I(kUserPlacement + s) == placement)
                list[n++] = s;
        std::stable_sort(list + first, list + n, [](int32_t a, int32_t b) {
            return md::I(kUserOrder + a) < md::I(kUserOrder + b);
        });
    }
    *count = n;
}
