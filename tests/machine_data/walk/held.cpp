// The ed::Unsettled guards alive (held.h): the guard's constructor and destructor, wrapped by the
// linker (--wrap=_ZN2ed9UnsettledC1Ev, --wrap=_ZN2ed9UnsettledD1Ev), count them and call the
// engine's own.
#include "walk/held.h"

#include "machine_data/editors/consist.h"

namespace {
int alive = 0;
} // namespace

extern "C" {
void __real__ZN2ed9UnsettledC1Ev(ed::Unsettled *guard);
void __real__ZN2ed9UnsettledD1Ev(ed::Unsettled *guard);

void __wrap__ZN2ed9UnsettledC1Ev(ed::Unsettled *guard)
{
    ++alive;
    __real__ZN2ed9UnsettledC1Ev(guard);
}

void __wrap__ZN2ed9UnsettledD1Ev(ed::Unsettled *guard)
{
    --alive;
    __real__ZN2ed9UnsettledD1Ev(guard);
}
}

int walk::guards_alive() { return alive; }
