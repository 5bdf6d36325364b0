/*
 * Formats that more than one setting outputs (holders.h): one row per setting that holds a
 * format, read in order; the first row whose format matches, whose owner is not the editor that
 * asks and whose setting is in use names the holder. The CSS rows take their format from the
 * CSS predicate of the data (mdnames.h), since the start-up format is a number of the data (I(683)).
 */
#include "machine_data/model/holders.h"

#include <cstdio>

#include "machine_data/model/mdarrays.h"
#include "machine_data/model/mdnames.h"

using namespace md::names;

namespace {

using hold::By;
using md::I;

/* The settings that hold formats besides their editors' own: the owner is the editor whose
   settings they are (none of the asking editors for the machine kinds' own meanings). */
enum class Owner : uint8_t { none, cycle, punch, thread, cutcom };

bool owns(Owner o, By by)
{
    switch (o) {
    case Owner::cycle: return by == By::cycle;
    case Owner::punch: return by == By::punch;
    case Owner::thread: return by == By::thread;
    case Owner::cutcom: return by == By::cutcom;
    case Owner::none: return false;
    }
    return false;
}

bool wire_height(int32_t) { return wire_height_format(); }
bool step_modifier(int32_t) { return I(kCycleValid) == 1 && (I(kCycleStep) == 2 || I(kCycleStep) == 3); }
bool css(int32_t k) { return css_uses_format(k); }
bool edm_axes(int32_t) { return is_wire_edm() && I(kEdmAxes) != 0; }
bool atangl(int32_t) { return punch_cycles(); }
bool thread_fine(int32_t) { return I(kThreadValid) == 1 && I(kFineWord) == 1; }
bool thread_lead(int32_t) { return I(kThreadValid) == 1 && (I(kDecrWord) == 1 || I(kIncrWord) == 1); }
bool cutcom_type(int32_t type) { return I(kCutcomValid) == 1 && I(kCutcomType) == type; }
bool cutcom_startup(int32_t) { return cutcom_type(2); }
bool cutcom_vectors(int32_t) { return cutcom_type(3); }
bool cutcom_p_code(int32_t) { return cutcom_type(5); }
bool radius_angle(int32_t) { return punch_radius_angle(); }
bool cycle_bore(int32_t) { return I(kCycleValid) == 1 && (I(kNodragOutput) == 1 || I(kBackOutput) == 1); }

struct Hold {
    int32_t k; /* the format; 0: any format the predicate names */
    std::string_view name;
    Owner owner;
    bool (*in_use)(int32_t k);
};

constexpr Hold kHolds[] = {
    {14, "WIRE HEIGHT DISTANCE PARAMETER", Owner::none, wire_height},
    {14, "CYCLE STEP MODIFIER", Owner::cycle, step_modifier},
    {0, "CONSTANT SURFACE SPEED", Owner::none, css},
    {21, "EDM SECONDARY AXES", Owner::none, edm_axes},
    {22, "EDM SECONDARY AXES", Owner::none, edm_axes},
    {22, "PUNCH CYCLE PARAMETER ATANGL", Owner::punch, atangl},
    {21, "THREAD FINE MODIFIER", Owner::thread, thread_fine},
    {22, "THREAD VARIABLE LEAD", Owner::thread, thread_lead},
    {21, "CUTCOM I,J STARTUP", Owner::cutcom, cutcom_startup},
    {22, "CUTCOM I,J STARTUP", Owner::cutcom, cutcom_startup},
    {21, "CUTCOM P,Q VECTORS", Owner::cutcom, cutcom_vectors},
    {22, "CUTCOM P,Q VECTORS", Owner::cutcom, cutcom_vectors},
    {21, "CUTCOM P CODE", Owner::cutcom, cutcom_p_code},
    {16, "PUNCH DIAMETER", Owner::punch, radius_angle},
    {16, "CYCLE BORE PARAMETERS", Owner::cycle, cycle_bore},
    {4, "PUNCH NIBBLE RADIUS", Owner::punch, radius_angle},
    {5, "PUNCH NIBBLE START ANGLE", Owner::punch, radius_angle},
    {6, "PUNCH NIBBLE DELTA ANGLE", Owner::punch, radius_angle},
};

constexpr std::string_view editor_name(By by)
{
    switch (by) {
    case By::cycle: return "CYCLE";
    case By::punch: return "PUNCH CYCLES";
    case By::thread: return "THREAD";
    case By::cutcom: return "CUTCOM";
    case By::axes: return "COORDINATE AXES";
    case By::edm: return "EDM SET-UP";
    case By::circular: return "CIRCULAR INTERPOLATION";
    case By::motion: return "MOTION CONTROL";
    }
    return "";
}

} // namespace

namespace hold {

void say_in_use(int32_t k, std::string_view holder, std::string_view editor)
{
    std::printf("\n  FORMAT %d IS IN USE FOR %.*s; %.*s LEAVES IT UNCHANGED\n\n", static_cast<int>(k),
                static_cast<int>(holder.size()), holder.data(), static_cast<int>(editor.size()), editor.data());
}

std::string_view holder(int32_t k, By by)
{
    for (const Hold &h : kHolds)
        if ((h.k == 0 || h.k == k) && !owns(h.owner, by) && h.in_use(k))
            return h.name;
    return {};
}

bool may_take(int32_t k, By by)
{
    const std::string_view h = holder(k, by);
    if (h.empty())
        return true;
    say_in_use(k, h, editor_name(by));
    return false;
}

} // namespace hold
