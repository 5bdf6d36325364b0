/*
 * What each editor derives: the entries an editor writes, when it is confirmed (entered and left
 * with the answers it shows), from what it shows rather than from an answer that changes a value
 * (a functional group's validity, a format's largest number, a working copy, the mark that a
 * screen was answered). Every other entry keeps its value when an editor is only confirmed; the
 * test suite's confirm walk holds each editor to its declaration.
 *
 * Each editor file declares its rows beside its code, in a table of its own (the opening comment
 * says why each entry is derived); the registry (derived.cpp) lists the tables. A row names a
 * routine, the entries it derives, optionally the machines on which it derives them, and the
 * routines it opens whose derivations it takes along (a menu and the editors of its items).
 */
#ifndef MACHINE_DATA_EDITORS_DERIVED_H
#define MACHINE_DATA_EDITORS_DERIVED_H

#include <cstdint>
#include <span>

#include "machine_data/editors/editors.h"
#include "machine_data/editors/visit.h"

namespace ed {

/* A row: the routine, the entries it derives (on the machines `on` accepts; null: all), and the
   routines it opens, listed or as the editors of a menu (editors.h). A row without a routine is
   a field editor's, whose derivations hold in every editor that opens it. */
struct Derives {
    Routine routine;
    std::span<const Entries> entries;
    bool (*on)() = nullptr;
    std::span<const Routine> opens = {};
    std::span<const Offered> (*menu)() = nullptr;
};

/* Whether the routine, or one it opens (and so on), derives the entry ('I', 'R', 'M', 'L' or 'C'
   and its number) on the machine the working data describe. */
bool derives(Routine routine, char array, int32_t entry);

/* Whether the routine has a row of its own. */
bool declared(Routine routine);

/* The tables of the editor files, each defined in its file. */
extern constinit const std::span<const Derives> codcmd_derived, col100_derived, commds_derived,
    cyc100_derived, cyc200_derived, cyc500_derived, fed100_derived, fldedt_derived, fmt100_derived,
    ldt100_derived, ldt220_derived, mchtyp_derived, mot100_derived, mot200_derived, mot210_derived,
    mot220_derived, runtim_derived, seq100_derived, spn100_derived, spn220_derived, spn230_derived,
    stn100_derived, thd100_derived, tmk100_derived, tur100_derived;

} // namespace ed

#endif
