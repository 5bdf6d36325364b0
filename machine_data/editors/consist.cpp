/*
 * The derivations that make the working data consistent (consist.h), in the order they run: a
 * derivation that reads what another derives runs after it. Each is the function its editor
 * calls when an answer changes its sources.
 */
#include "machine_data/editors/consist.h"

#include <iterator>

namespace {

using Derivation = void (*)();

constexpr Derivation kDerivations[] = {
    nullptr,
};

} // namespace

void ed::make_consistent()
{
    for (Derivation d : kDerivations)
        if (d)
            d();
}

extern "C" void mdcons_(void) { ed::make_consistent(); }
